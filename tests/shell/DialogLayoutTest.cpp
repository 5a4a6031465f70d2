// Every dialog of the program, opened as a user opens it: through its command in
// the running program, with a document holding text, a bookmark, a footnote, a
// list, a picture and a table, or through the button of the dialog it belongs
// to. Each window is checked as it is shown: it lies inside the screen's work
// area, no two shown controls overlap or reach out of their container, every
// label, check box, radio button, button and group title shows its whole text in
// its font, it has a default button, and Escape closes it. Every page of a page
// control is looked at. The ctest entry gives the offscreen screen 1280 x 900.
#include "tests/shell/ShellTestSupport.h"

#include "commands/Command.h"
#include "document/Doc.h"
#include "document/Par.h"
#include "files/rtf/RtfWords.h"
#include "foundation/Files.h"
#include "foundation/PNG.h"
#include "foundation/Utils.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSizeGrip>
#include <QStackedWidget>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

#include <cxxabi.h>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <typeinfo>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace qv::test {
namespace QV_FILE_NS {

// ---------------------------------------------------------------------------
// The checks of one shown window

std::string DlClassName(const QObject* O) {
    // typeid of the object itself gives its real class, even where the class has no meta-object of
    // its own and className() would name a base. The demangled form, such as "qv::TZoomForm", is
    // also the key of DlSubDialogs. The demangler allocates its result, hence the free; when it
    // fails, the raw name is used.
    int Status = 0;
    char* Name = abi::__cxa_demangle(typeid(*O).name(), nullptr, nullptr, &Status);
    std::string Out = Status == 0 && Name ? Name : typeid(*O).name();
    std::free(Name);
    return Out;
}

// Names a control for the report by class, object name and up to 40 characters of its text.
// DlCheckWindow recognises repeated problems by their text, so the name must come out the same on
// each pass.
std::string DlName(const QWidget* W) {
    std::string Text;
    if (auto* L = qobject_cast<const QLabel*>(W)) Text = L->text().toStdString();
    else if (auto* B = qobject_cast<const QAbstractButton*>(W)) Text = B->text().toStdString();
    else if (auto* G = qobject_cast<const QGroupBox*>(W)) Text = G->title().toStdString();
    std::string Name = DlClassName(W);
    if (!W->objectName().isEmpty()) Name += " " + W->objectName().toStdString();
    if (!Text.empty()) Name += " \"" + Text.substr(0, 40) + "\"";
    return Name;
}

std::string DlRect(const QRect& R) {
    return std::to_string(R.x()) + "," + std::to_string(R.y()) + " " + std::to_string(R.width()) + "x" +
           std::to_string(R.height());
}

// Containers whose children stand where the form's code put them.
bool DlPlainContainer(const QWidget* W) {
    // Exact names are compared because a cast to QWidget or QFrame would also accept controls such
    // as labels, whose insides are not placed by the form.
    const char* Name = W->metaObject()->className();
    return qstrcmp(Name, "QWidget") == 0 || qstrcmp(Name, "QFrame") == 0 || qobject_cast<const QGroupBox*>(W);
}

// A group box or frame drawn behind the controls inside it, and the size grip
// that stands in a resizable window's corner over whatever is there.
bool DlHolds(const QWidget* Frame, const QWidget* C) {
    // The frame must enclose the whole control. A control that crosses the border of a group box
    // is still reported as an overlap.
    if (qobject_cast<const QSizeGrip*>(Frame)) return true;
    return (qobject_cast<const QGroupBox*>(Frame) || qstrcmp(Frame->metaObject()->className(), "QFrame") == 0) &&
           Frame->geometry().contains(C->geometry());
}

int DlTextWidth(const QWidget* W, const QString& Text) {
    // With the mnemonic flag the ampersand of "&Default..." takes no width, as on the screen. For
    // a text of several lines the result is the widest line.
    return QFontMetrics(W->font()).size(Qt::TextShowMnemonic, Text).width();
}

// The width the control's text takes with the least room the style gives it
// (the indicator of a check box, the frame of a button); -1 for no text.
int DlTextNeed(const QWidget* C, int& Room) {
    // Room starts as the full width of the control and is narrowed for labels alone; for the other
    // kinds the space taken by the style is added to the need instead.
    const QStyle* S = C->style();
    Room = C->width();
    if (auto* L = qobject_cast<const QLabel*>(C)) {
        // A wrapped label has no single width to compare; DlCheckText measures its height instead.
        if (L->text().isEmpty() || !L->pixmap().isNull() || L->wordWrap()) return -1;
        Room = L->contentsRect().width() - 2 * L->margin();
        // Font metrics would count the tags of rich text as characters, so the label's own size
        // hint is taken. The frame and margin are subtracted from it, because Room leaves them out
        // too.
        if (Qt::mightBeRichText(L->text()) && L->textFormat() != Qt::PlainText)
            return L->sizeHint().width() - (L->width() - Room);
        return DlTextWidth(L, L->text());
    }
    if (auto* B = qobject_cast<const QCheckBox*>(C)) {
        if (B->text().isEmpty()) return -1;
        // With an indicator of 13 px, a spacing of 6 px and a text of 80 px the need is 99 px; a
        // box 95 px wide would be reported.
        return S->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, C) +
               S->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, C) + DlTextWidth(C, B->text());
    }
    if (auto* B = qobject_cast<const QRadioButton*>(C)) {
        if (B->text().isEmpty()) return -1;
        return S->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, C) +
               S->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, nullptr, C) + DlTextWidth(C, B->text());
    }
    if (auto* B = qobject_cast<const QPushButton*>(C)) {
        if (B->text().isEmpty()) return -1;
        const int Icon = B->icon().isNull() ? 0 : B->iconSize().width() + 4;
        return DlTextWidth(C, B->text()) + Icon + 2 * S->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, C);
    }
    if (auto* B = qobject_cast<const QToolButton*>(C)) {
        if (B->text().isEmpty() || B->toolButtonStyle() == Qt::ToolButtonIconOnly) return -1;
        return DlTextWidth(C, B->text()) + 2 * S->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, C);
    }
    if (auto* G = qobject_cast<const QGroupBox*>(C)) {
        if (G->title().isEmpty()) return -1;
        // A checkable group box draws a check box before its title. Two average characters are
        // added as space around the title.
        const int Box = G->isCheckable() ? S->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, C) : 0;
        return DlTextWidth(C, G->title()) + Box + 2 * QFontMetrics(C->font()).averageCharWidth();
    }
    // Other controls, such as edits and lists, may show part of their content. As -1 is less than
    // a real width, DlCheckText reports nothing for them.
    return -1;
}

void DlCheckText(const QWidget* C, std::vector<std::string>& Problems) {
    // At a fixed width a wrapped text grows downwards, so what can be cut off is its last lines.
    if (auto* L = qobject_cast<const QLabel*>(C); L && L->wordWrap() && !L->text().isEmpty()) {
        const int Need = L->heightForWidth(L->width());
        if (Need > L->height())
            Problems.push_back(DlName(C) + ": wrapped text needs " + std::to_string(Need) + " px of height, has " +
                               std::to_string(L->height()));
        return;
    }
    int Room = 0;
    const int Need = DlTextNeed(C, Room);
    if (Need > Room)
        Problems.push_back(DlName(C) + ": text needs " + std::to_string(Need) + " px, shows " + std::to_string(Room));
}

// Header columns (the file dialogs' lists) show their titles whole.
void DlCheckHeader(const QHeaderView* H, std::vector<std::string>& Problems) {
    if (!H->model()) return;
    const QFontMetrics Metrics(H->font());
    for (int I = 0; I < H->count(); ++I) {
        // A hidden column or one of width zero shows no title that could be cut.
        if (H->isSectionHidden(I) || H->sectionSize(I) == 0) continue;
        const QString Title = H->model()->headerData(I, H->orientation()).toString();
        const int Need = Metrics.horizontalAdvance(Title) + 8;
        // The part of the column inside the viewport. A column at 350 with width 100 in a viewport
        // of 400 shows min(450, 400) - 350 = 50 px. One that starts beyond the edge gives a
        // negative number, which the message prints as 0.
        const int Visible = std::min(H->sectionViewportPosition(I) + H->sectionSize(I), H->viewport()->width()) -
                            std::max(H->sectionViewportPosition(I), 0);
        if (Visible < Need)
            Problems.push_back("column \"" + Title.toStdString() + "\" shows " + std::to_string(std::max(0, Visible)) +
                               " px of " + std::to_string(Need));
    }
}

// Checks the direct children of W against its area and against one another, then goes down into
// containers and the current pages of stacks and page controls. The parts inside other compound
// controls are arranged by Qt or by the control itself and are not entered.
void DlCheckContainer(QWidget* W, std::vector<std::string>& Problems) {
    std::vector<QWidget*> Shown;
    for (QObject* O : W->children()) {
        auto* C = qobject_cast<QWidget*>(O);
        // A dialog owned by this one is a child object too, but it stands on the screen by itself
        // and gets its own inspection.
        if (C && !C->isWindow() && C->isVisible()) Shown.push_back(C);
    }
    // Children's geometry is relative to W, so the area to compare with starts at 0,0 and not at
    // W's own position.
    const QRect Inside(QPoint(0, 0), W->size());
    for (size_t I = 0; I < Shown.size(); ++I) {
        const QRect A = Shown[I]->geometry();
        if (!Inside.contains(A))
            Problems.push_back(DlName(Shown[I]) + " at " + DlRect(A) + " reaches out of " + DlName(W) + " (" +
                               DlRect(Inside) + ")");
        // Starting at I + 1 compares a pair once. DlHolds is asked both ways, because either of
        // the two may be the frame around the other.
        for (size_t J = I + 1; J < Shown.size(); ++J)
            if (A.intersects(Shown[J]->geometry()) && !DlHolds(Shown[I], Shown[J]) && !DlHolds(Shown[J], Shown[I]))
                Problems.push_back(DlName(Shown[I]) + " at " + DlRect(A) + " overlaps " + DlName(Shown[J]) + " at " +
                                   DlRect(Shown[J]->geometry()));
        DlCheckText(Shown[I], Problems);
        if (DlPlainContainer(Shown[I])) DlCheckContainer(Shown[I], Problems);
        else if (auto* Stack = qobject_cast<QStackedWidget*>(Shown[I]); Stack && Stack->currentWidget())
            DlCheckContainer(Stack->currentWidget(), Problems);
        else if (auto* Tabs = qobject_cast<QTabWidget*>(Shown[I]); Tabs && Tabs->currentWidget())
            DlCheckContainer(Tabs->currentWidget(), Problems);
    }
    // findChildren searches the whole depth. The test H->window() == W holds just when W is the
    // window itself, so the nested calls of this function skip the headers and do not report them
    // again.
    for (QHeaderView* H : W->findChildren<QHeaderView*>())
        if (H->isVisible() && H->orientation() == Qt::Horizontal && H->window() == W) DlCheckHeader(H, Problems);
}

// All checks but Escape, once for every page of every page control.
std::vector<std::string> DlCheckWindow(QWidget* Window) {
    std::vector<std::string> Problems;
    // The frame geometry includes the title bar and borders, so a title pushed above the work area
    // is caught even if the content fits.
    const QRect Area = QGuiApplication::primaryScreen()->availableGeometry();
    if (!Area.contains(Window->frameGeometry()))
        Problems.push_back("window at " + DlRect(Window->frameGeometry()) + " leaves the work area " + DlRect(Area));
    std::vector<QTabWidget*> PageControls;
    for (QTabWidget* Tabs : Window->findChildren<QTabWidget*>())
        if (Tabs->isVisible()) PageControls.push_back(Tabs);
    // Controls outside the pages are checked again with each page. Seen keeps a problem from being
    // listed a second time, so it stands under the page where it first appeared, or without a page
    // if the first pass found it.
    std::set<std::string> Seen;
    auto CheckNow = [&](const std::string& Where) {
        std::vector<std::string> Found;
        DlCheckContainer(Window, Found);
        for (const std::string& F : Found)
            if (Seen.insert(F).second) Problems.push_back(Where + F);
    };
    CheckNow("");
    for (QTabWidget* Tabs : PageControls) {
        const int Current = Tabs->currentIndex();
        for (int I = 0; I < Tabs->count(); ++I) {
            // The current page was covered by the first pass, and a disabled tab cannot be opened
            // by the user.
            if (I == Current || !Tabs->isTabEnabled(I)) continue;
            Tabs->setCurrentIndex(I);
            // Pending layout and show events must run before the page's controls have the
            // positions and visibility to be measured.
            QApplication::processEvents();
            CheckNow("page \"" + Tabs->tabText(I).toStdString() + "\": ");
        }
        // The page first shown comes back, so the next page control and the sub-dialogs meet the
        // window as it opened.
        Tabs->setCurrentIndex(Current);
    }
    bool HasDefault = false;
    // The window comparison leaves out buttons of dialogs that are children of this one.
    for (QPushButton* B : Window->findChildren<QPushButton*>())
        if (B->isDefault() && B->isVisible() && B->window() == Window) HasDefault = true;
    if (!HasDefault) Problems.push_back("no default button");
    return Problems;
}

// ---------------------------------------------------------------------------
// The walk

struct TDlWindow {
    std::string Class, Title, OpenedBy;
    std::vector<std::string> Problems;
    std::vector<std::string> Notes;   // what the walk could not do there
};

// Brings the page that holds the control to the front of its page control.
void DlShowPageOf(QWidget* Control) {
    // A QTabWidget keeps its pages in an inner QStackedWidget, so a page is a widget whose parent
    // is a stack and whose grandparent is a tab widget. The climb goes on to the window, which
    // also brings up the outer page when page controls are nested.
    for (QWidget* W = Control; W && !W->isWindow(); W = W->parentWidget())
        if (auto* Stack = qobject_cast<QStackedWidget*>(W->parentWidget()))
            if (auto* Tabs = qobject_cast<QTabWidget*>(Stack->parentWidget())) {
                Tabs->setCurrentWidget(W);
                QApplication::processEvents();
            }
}

// Watches every dialog the program shows; each is checked once the event loop
// runs it, its own dialogs are opened through their buttons, and Escape closes it.
class TDlInspector : public QObject {
public:
    std::vector<TDlWindow> Windows;
    std::string OpenedBy;
    // Buttons (by caption) that open a dialog of the dialog, by dialog class.
    std::map<std::string, std::vector<QString>> SubDialogs;
    // Escape answers Yes to the question a dialog may ask before it closes ("Are
    // you sure that you want to cancel...?"); other questions get Cancel.
    std::function<void(bool Yes)> AnswerYes;

    // Only observes: it returns false on each path, so the event goes on to its target. The zero
    // timer delays the inspection until an event loop runs. For a modal dialog that is the
    // dialog's own loop, which is how it gets inspected and closed while ExecuteCommand is still
    // waiting. The QPointer covers a dialog destroyed before the timer fires.
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        if (Event->type() != QEvent::Show || !Watched->isWidgetType()) return false;
        auto* W = static_cast<QWidget*>(Watched);
        if (!W->isWindow() || !qobject_cast<QDialog*>(W)) return false;
        QPointer<QWidget> Window(W);
        QTimer::singleShot(0, this, [this, Window] {
            if (Window && Window->isVisible()) Inspect(Window);
        });
        return false;
    }

    // Can run nested: clicking a button below may open a modal dialog, whose own loop calls this
    // function again before click() returns.
    void Inspect(QWidget* Window) {
        TDlWindow Record{DlClassName(Window), Window->windowTitle().toStdString(), OpenedBy, DlCheckWindow(Window), {}};
        // An index and not a reference, because a nested call appends to Windows and may move its
        // elements.
        const size_t Index = Windows.size();
        Windows.push_back(Record);
        const std::string Parent = OpenedBy;
        // A class without an entry gets an empty list, so no button is tried. A nested call may
        // add entries during this loop; a std::map leaves its existing elements in place.
        for (const QString& Caption : SubDialogs[Record.Class]) {
            QAbstractButton* Button = nullptr;
            // The caption is compared with its ampersands, exactly as the program sets it.
            for (QAbstractButton* B : Window->findChildren<QAbstractButton*>())
                if (B->text() == Caption && B->window() == Window) Button = B;
            // A button on a page at the back is not visible, so its page has to come forward
            // before the test below.
            if (Button) DlShowPageOf(Button);
            if (!Button || !Button->isVisible() || !Button->isEnabled()) {
                // A note, not a problem: it appears in the report without making the window count
                // as bad.
                Windows[Index].Notes.push_back("its button \"" + Caption.toStdString() + "\" is not there to click");
                continue;
            }
            OpenedBy = Record.Class + " > " + Caption.toStdString();
            Button->click();
            QApplication::processEvents();
        }
        // The clicks changed the origin. It is restored so that a later dialog of the same command
        // is not booked under the last button.
        OpenedBy = Parent;
        QPointer<QWidget> Guard(Window);
        QKeyEvent Press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        // The key goes where a user's key would go, to the focused control. If that control
        // ignores it, Qt passes it up to the dialog.
        QWidget* Target = Window->focusWidget() ? Window->focusWidget() : Window;
        // Yes is in place just while Escape is handled, so questions at other moments still get
        // the default answer.
        if (AnswerYes) AnswerYes(true);
        QApplication::sendEvent(Target, &Press);
        if (AnswerYes) AnswerYes(false);
        for (int I = 0; I < 3 && Guard && Guard->isVisible(); ++I) QApplication::processEvents();
        if (Guard && Guard->isVisible()) {
            Windows[Index].Problems.push_back("Escape does not close it");
            // Hiding a modal dialog ends its loop. Without this a dialog that ignores Escape would
            // keep the command from returning and stop the walk.
            Guard->hide();
        }
    }
};

// A picture: an 8 x 8 PNG.
std::string DlPictureRtf() {
    TPNGImage Png;
    // The left four columns are black and the right four are coloured, so the picture is not one
    // plain area.
    Png.SetSize(8, 8, 24);
    for (int32_t Y = 0; Y < 8; ++Y)
        for (int32_t X = 0; X < 8; ++X) Png.SetPixelColor(X, Y, X < 4 ? 0x000000 : 0x3060C0);
    TMemory Bytes;
    Png.SaveToStream(Bytes);
    const std::string Raw = Bytes.AsText();
    // Two digits for each byte. The string gets its full size beforehand, because RtfBytesToHex
    // writes into the buffer it is handed.
    std::string Hex(Raw.size() * 2, '0');
    RtfBytesToHex(reinterpret_cast<const uint8_t*>(Raw.data()), int32_t(Raw.size()), Hex.data());
    return "{\\pict\\pngblip\\picwgoal720\\pichgoal720 " + Hex + "}";
}

std::string DlFixture() {
    // The texts serve as landmarks: DlPlaceCaret finds its paragraphs by "Plain text", "First
    // item", "Picture: " and "Cell one", so a change here must be made there too.
    return "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}"
           "{\\*\\listtable{\\list\\listhybrid{\\listlevel\\levelnfc0\\levelstartat1{\\leveltext\\'02\\'00.;}"
           "{\\levelnumbers\\'01;}\\fi-360\\li720}\\listid1}}"
           "{\\*\\listoverridetable{\\listoverride\\listid1\\listoverridecount0\\ls1}}"
           "{\\stylesheet{\\s0 Normal;}{\\s1\\outlinelevel0 heading 1;}}"
           "\\pard\\s1\\outlinelevel0 {\\*\\bkmkstart alpha}Heading{\\*\\bkmkend alpha}\\par"
           "\\pard Plain text with a note{\\super\\chftn{\\footnote\\pard{\\super\\chftn} The note.}} "
           "and a link to {\\field{\\*\\fldinst HYPERLINK \"http://example.org/\"}{\\fldrslt the site}}.\\par"
           "\\pard\\ls1\\ilvl0 First item\\par"
           "\\pard\\ls1\\ilvl0 Second item\\par"
           "\\pard Picture: " +
           DlPictureRtf() +
           "\\par"
           "\\pard\\trowd\\cellx2000\\cellx4000\\intbl Cell one\\cell Cell two\\cell\\row"
           "\\trowd\\cellx2000\\cellx4000\\intbl Cell three\\cell Cell four\\cell\\row"
           "\\pard The end.\\par}";
}

// Where the caret or selection stands when a command runs.
enum TDlPlace { dpText, dpTable, dpPicture, dpList, dpLink };

// Returns the first paragraph that contains the text at any position, or -1. The text is built
// with an explicit length, so it does not depend on a zero at its end.
int32_t DlFindPar(TDoc& Doc, const std::string& Start) {
    for (int32_t I = 0; I < Doc.ParCount(); ++I) {
        const TPar* P = Doc.Par(I);
        const std::string Text(reinterpret_cast<const char*>(P->TextBytes().Data), size_t(P->Length()));
        if (Text.find(Start) != std::string::npos) return I;
    }
    return -1;
}

void DlPlaceCaret(TDoc& Doc, TDlPlace Place) {
    switch (Place) {
    // Offsets 2 to 7 select "ain t", so the commands find a selection and not just a caret.
    case dpText: Doc.SelectRange(DlFindPar(Doc, "Plain text"), 2, DlFindPar(Doc, "Plain text"), 7, 0); break;
    case dpTable: Doc.SelectRange(DlFindPar(Doc, "Cell one"), 1, DlFindPar(Doc, "Cell one"), 1, 0); break;
    case dpList: Doc.SelectRange(DlFindPar(Doc, "First item"), 1, DlFindPar(Doc, "First item"), 1, 0); break;
    case dpPicture: {
        const int32_t Par = DlFindPar(Doc, "Picture: ");
        // "Picture: " has 9 characters, so the picture is the character at offset 9 and the range
        // from 9 to 10 selects exactly it.
        Doc.SelectRange(Par, 9, Par, 10, 0);
        break;
    }
    case dpLink: {
        const int32_t Par = DlFindPar(Doc, "Plain text");
        const TPar* P = Doc.Par(Par);
        const std::string Text(reinterpret_cast<const char*>(P->TextBytes().Data), size_t(P->Length()));
        // The note's mark stands before the link in this paragraph, so the position is searched
        // for and not counted by hand. Two characters further the caret is well inside the link's
        // text.
        const int32_t At = int32_t(Text.find("the site"));
        Doc.SelectRange(Par, At + 2, Par, At + 2, 0);
        break;
    }
    }
}

struct TDlCommand {
    int32_t Id;
    const char* Name;
    // Rows without a place run with part of the plain paragraph selected; a row names another
    // place when its command needs a table, list, picture or link.
    TDlPlace Place = dpText;
};

// The dialogs' own dialogs, opened with the button the user clicks.
std::map<std::string, std::vector<QString>> DlSubDialogs() {
    // The keys are class names as DlClassName returns them. In the captions a single ampersand
    // marks the access key and a double one is a visible ampersand.
    return {
        {"qv::TZoomForm", {QStringLiteral("&Default...")}},
        {"qv::TFootnoteFrm", {QStringLiteral("Con&vert...")}},
        {"qv::TOptionsEditorForm",
         {QStringLiteral("Font Si&zes..."), QStringLiteral("Option&al Messages..."), QStringLiteral("Address &Books..."),
          QStringLiteral("Te&xt Cursor Options..."), QStringLiteral("Plain &Text Files...")}},
        {"qv::TBackupFilesForm", {QStringLiteral("&Delete Backup Files...")}},
        {"qv::TParFormatForm", {QStringLiteral("&Borders && Shading..."), QStringLiteral("&Default...")}},
        {"qv::TBorderForm", {QStringLiteral("Border &Spacing...")}},
        {"qv::TEditTabsForm", {QStringLiteral("&Add...")}},
        {"qv::TEditStyleListForm", {QStringLiteral("&New..."), QStringLiteral("&Modify...")}},
        {"qv::TPageFormatForm", {QStringLiteral("&Default..."), QStringLiteral("Line &Numbers...")}},
        {"qv::TDateTimeForm", {QStringLiteral("&Edit...")}},
        {"qv::TPrintDlg", {QStringLiteral("Op&tions...")}},
        {"qv::THyphOptForm", {QStringLiteral("&Manual..."), QStringLiteral("C&ustomize...")}},
        {"qv::TFontFormatForm", {QStringLiteral("&Default...")}},
        {"qv::THRForm", {QStringLiteral("&Default...")}},
        {"qv::TAutocorrectOptionsForm",
         {QStringLiteral("Except&ions..."), QStringLiteral("Rules..."), QStringLiteral("Ordi&nals..."),
          QStringLiteral("Supp&orted File Extensions..."), QStringLiteral("Other E&xceptions..."),
          QStringLiteral("More Options...")}},
    };
}

class DialogLayoutWideScreenIsolated : public TStartUpFixture {};

TEST_F(DialogLayoutWideScreenIsolated, EveryDialogFitsItsTextsAndTheScreen) {
    const std::string File = Scratch.File("walk.rtf");
    WriteFile(File, DlFixture());
    // Run from top to bottom in one program session, so what an earlier dialog changes is still
    // there for the later ones. The names serve the report; the numbers select the command.
    const TDlCommand Commands[] = {
        {105, "File > New > Create From Template..."},
        {120, "File > Open..."},
        {122, "File > View Backups..."},
        {123, "File > Backup Options..."},
        {125, "File > Document Templates..."},
        {200, "File > Save As..."},
        {202, "File > Save As Zip..."},
        {203, "File > Save Copy As..."},
        {205, "File > Save As Template..."},
        {225, "File > Save All As Zip..."},
        {230, "File > Save As Web Page..."},
        {231, "File > Save As eBook..."},
        {233, "File > Batch Conversion..."},
        {240, "File > Properties..."},
        {260, "File > Page Settings..."},
        {280, "File > Print..."},
        {600, "Tools > Word Count..."},
        {620, "Tools > Quick Personalization..."},
        {640, "Tools > Options..."},
        {641, "Tools > Customize > Sounds..."},
        {642, "Tools > Customize > Hot Keys..."},
        {643, "File > New > Formats & Templates..."},
        {644, "Tools > Customize > Status Bar..."},
        {645, "Tools > Customize > Toolbars..."},
        {647, "Tools > Factory Settings..."},
        {650, "Tools > File Associations..."},
        {800, "Tools > Spellcheck..."},
        {822, "Spellcheck Dialog..."},
        {850, "Tools > AutoCorrect..."},
        {860, "Tools > AutoCorrect Options..."},
        {863, "Tools > Zuzed Irud..."},
        {870, "Tools > Hyphenation..."},
        {880, "Thesaurus..."},
        {890, "Tools > Overused Words..."},
        {1200, "Tools > Envelopes..."},
        {1270, "File > Organize Favorites..."},
        {1428, "Save As Document Project..."},
        {3400, "Edit > Paste Special..."},
        {3520, "Insert > Date & Time..."},
        {3580, "Insert > Symbol..."},
        {3590, "Insert > Horizontal Line..."},
        {3595, "Format > Drop Cap..."},
        {3600, "Insert > Picture..."},
        {3620, "Insert > File..."},
        {3630, "Insert > Field..."},
        {3640, "Edit > Find..."},
        {3680, "Save Selection As..."},
        {4500, "Edit > Go To..."},
        {4531, "Insert > Bookmark..."},
        {4540, "Insert > Hyperlink...", dpLink},
        {4600, "Insert > Table Of Contents..."},
        {5050, "Insert > Footnote & Endnote..."},
        {5100, "Insert > Addresses..."},
        {5250, "Add to Clip Library..."},
        {5295, "Insert > Index..."},
        {6200, "View > Zoom..."},
        {9000, "Format > Paragraph..."},
        {9280, "Format > Tabs..."},
        {9300, "Format > Style..."},
        {9315, "Format > List...", dpList},
        {12000, "Format > Font..."},
        {12440, "Tools > Language..."},
        {12445, "Tools > Default Language..."},
        {15000, "Format > Picture...", dpPicture},
        {15600, "Format > Columns..."},
        {15750, "Insert > Page Numbers..."},
        {15900, "Table > Insert Table..."},
        {15930, "Table > Insert Cells...", dpTable},
        {16000, "Table > Table Properties...", dpTable},
        {16111, "Table > Split Cells...", dpTable},
        {16160, "Table > Convert Table to Text...", dpTable},
        {101220, "Help > About..."},
    };
    TDlInspector Inspector;
    Inspector.SubDialogs = DlSubDialogs();
    Inspector.AnswerYes = [this](bool Yes) {
        // The old script is destroyed before the new one is made; a plain assignment would create
        // the new one first. The new script starts without answers and gets a single Yes when
        // Escape is about to be sent.
        Script.reset();
        Script = std::make_unique<TMessageBoxScript>(std::initializer_list<TMessageBoxAnswer>{});
        if (Yes) Script->Add(mrYes);
    };
    std::vector<std::string> NotRun;
    bool Walked = false;
    // Set before RunProgram, which calls it during its run. The locals it captures by reference
    // therefore still exist while the walk goes on.
    ProgramParts().StartupDone = [&] {
        TDoc* Doc = CurrentDoc();
        if (!Doc) return;
        Walked = true;
        // Something to paste, for Paste Special.
        QApplication::clipboard()->setText(QStringLiteral("Pasted words"));
        // A filter on the application object sees the events of its windows, including dialogs
        // created later. It is removed after the walk, so windows shown while the program closes
        // are not inspected.
        qApp->installEventFilter(&Inspector);
        for (const TDlCommand& C : Commands) {
            // Fetched anew for each command, because an earlier one may have changed which
            // document is current.
            TDoc* Active = CurrentDoc();
            if (!Active) break;
            DlPlaceCaret(*Active, C.Place);
            // The commands' states follow the selection once the program is idle.
            for (int I = 0; I < 3; ++I) QApplication::processEvents();
            if (!CommandManager().IsEnabled(C.Id)) {
                // A disabled command is recorded with its reason and the caret's place. It does
                // not fail the test, but shows in the report that its dialog went unchecked.
                NotRun.push_back(std::string(C.Name) + " (" + std::to_string(C.Id) + "): disabled, reason " +
                                 std::to_string(CommandManager().Reason()) + ", caret in paragraph " +
                                 std::to_string(Active->Caret.Par) + (Active->IsTablePar(Active->Caret.Par) ? " (a table's)" : ""));
                continue;
            }
            Inspector.OpenedBy = C.Name;
            // Compared after the command has run: an unchanged count means that no dialog was
            // inspected for it.
            const size_t Before = Inspector.Windows.size();
            CommandManager().ExecuteCommand(C.Id);
            // A dialog that is not modal returns from ExecuteCommand at once, so its delayed
            // inspection runs in these rounds.
            for (int I = 0; I < 4; ++I) QApplication::processEvents();
            if (Inspector.Windows.size() == Before) NotRun.push_back(std::string(C.Name) + ": opened no dialog");
        }
        qApp->removeEventFilter(&Inspector);
    };
    RunProgram({File, "-dls", "-dss", "-sd"});
    ASSERT_TRUE(Walked) << "the program started with the document";

    std::ostringstream Report;
    // The font and the work area come first because the measured widths depend on them; reports
    // from different machines can be compared with that in view.
    Report << "font " << QApplication::font().family().toStdString() << " " << QApplication::font().pointSize()
           << " pt; work area " << DlRect(QGuiApplication::primaryScreen()->availableGeometry()) << "\n";
    int Bad = 0;
    for (const TDlWindow& W : Inspector.Windows) {
        Report << (W.Problems.empty() ? "ok   " : "FAIL ") << W.Class << " \"" << W.Title << "\" <- " << W.OpenedBy
               << "\n";
        for (const std::string& P : W.Problems) Report << "       " << P << "\n";
        for (const std::string& N : W.Notes) Report << "       (" << N << ")\n";
        // Counts windows with problems, not single problems. Notes and commands that opened
        // nothing are listed but leave the count alone.
        if (!W.Problems.empty()) ++Bad;
    }
    for (const std::string& N : NotRun) Report << "not opened: " << N << "\n";
    // Printed on success too, so that the commands that opened no dialog can be seen in a passing
    // run.
    std::cout << Report.str();
    EXPECT_EQ(Bad, 0) << Report.str();
}

} // namespace QV_FILE_NS
} // namespace qv::test
