// The Bullets and Numbering dialog, its level-text box, the Bullet Picture Size
// dialog and the List Gallery editor of its lower half.
#include "panels/ListForm.h"

#include "panels/EditStyleForm.h"

#include "commands/Command.h"
#include "commands/FormatCommandServices.h"
#include "commands/GridMenuWindow.h"
#include "commands/ToolbarManager.h"
#include "document/Doc.h"
#include "document/Formats.h"
#include "document/Par.h"
#include "document/PasteData.h"
#include "document/Services.h"
#include "document/Shape.h"
#include "document/Styles.h"
#include "document/UndoSteps.h"
#include "foundation/Colors.h"
#include "foundation/Files.h"
#include "foundation/FontManager.h"
#include "foundation/MsgBox.h"
#include "foundation/NumEditControlsW.h"
#include "foundation/NumberWords.h"
#include "foundation/Options.h"
#include "foundation/ServiceBitmap.h"
#include "foundation/Units.h"
#include "panels/FontFormatForm.h"
#include "panels/FontFormatLogic.h"
#include "panels/InsertSymbolForm.h"
#include "panels/ListGallery.h"
#include "shell/ExOpenDlg.h"
#include "shell/FloatingToolbarForm.h"
#include "shell/MainForm.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTabBar>
#include <QToolButton>

#include <algorithm>

namespace qv {

namespace {

// The coordinates are unscaled dialog units. Each of the four is scaled to the UI font separately,
// so callers pass plain layout numbers; a value that has already been through ScaleToUIFont would
// be enlarged twice.
void LfPlace(QWidget* W, int X, int Y, int Width, int Height) {
    W->setGeometry(ScaleToUIFont(X), ScaleToUIFont(Y), ScaleToUIFont(Width), ScaleToUIFont(Height));
}

// With a Buddy, Qt turns the "&" letter of Text into a shortcut that focuses that control; without
// one the label is plain text. The default height of 16 suits one line, so the two-line "Insert
// level number" label passes 32. The parent widget owns the label.
QLabel* LfLabel(QWidget* Parent, const char* Text, int X, int Y, int W, QWidget* Buddy, int H = 16) {
    auto* L = new QLabel(QString::fromUtf8(Text), Parent);
    LfPlace(L, X, Y, W, H);
    if (Buddy) L->setBuddy(Buddy);
    return L;
}

QColor LfQColor(TColor C) { return QColor(GetRValue(C), GetGValue(C), GetBValue(C)); }

// The page colour the previews are painted on. White stands in both when no colour manager exists
// yet and when the page background is set to automatic, because AutoColor is a marker and not a
// colour that can be filled with.
TColor LfBackground() {
    if (!ColorManagerExists()) return RGB(255, 255, 255);
    const TColor C = (*ColorManager().Current)[crPageBackground];
    return C == AutoColor ? RGB(255, 255, 255) : C;
}

// The note texts of the no-list panel.
const char* const LfNoteNoList =
    "The current choice is \"no list\".\r\r\rIf desired, you can define a list format manually.\rPlease, click "
    "the relevant tab above.\r\r\rYou can also load a preset list format from the Quenvale List Gallery below.";
const char* const LfNoteMixed =
    "The document selection contains multiple lists or a mix of lists\rand unlisted text.\r\r\rIf desired, you can "
    "define a list format manually.\rPlease, click the relevant tab above.\r\r\rYou can also load a preset list format "
    "from the Quenvale List Gallery below.";
const char* const LfNoteStyle =
    "This style currently has no list-formatting properties.\r\rList-formatting properties can be specified for this "
    "style in two ways:\r\r\r1) Click the relevant tab above and specify the desired properties manually.\r\r\r2) Load "
    "a preset list format from the Quenvale List Gallery below.";
const char* const LfNoteStyleControlled =
    "This style currently has no list-formatting properties.\rList-formatting properties can be specified for this "
    "style in three ways:\r\r1) Click the relevant tab above and specify the desired properties manually.\r\r2) Load a "
    "preset list format from the Quenvale List Gallery below.\r\r3) Choose a list format from the \"Style-controlled "
    "list formats\" available below and associate it with the current style. From now on, the list-formatting "
    "properties of the current style will automatically be used in combination with those of any other style(s) "
    "already associated with the chosen list format.";
const char* const LfStyleNote =
    "Note: It is of paramount importance to specify which level of the list format is to be associated with the "
    "current style (use the Level box).";
// The "%s" takes the target style's name, put in by LfFormat when command 9520 has made the
// association.
const char* const LfAssociated =
    "A word of caution. You have associated the \"%s\" style with the highlighted list format. From now on, the "
    "list-formatting properties of the target style will automatically be used in combination with those of any "
    "other style(s) already associated with the chosen list format.\r\rOf course, you can use the top panel in this "
    "dialog to make changes to any level belonging to this list format. But be aware that such changes might affect "
    "other styles already associated with this list format.\r\rIf you want to adjust the list formatting options of "
    "the target style without affecting other related styles, you must first dissociate the target style from the "
    "highlighted list format. Use the dedicated buttons on the right (bottom half of this dialog).";

// The note texts use carriage returns as line breaks, but QLabel breaks lines at a line feed, so
// they are exchanged here.
QString LfText(const char* Text) { return QString::fromUtf8(Text).replace(QLatin1Char('\r'), QLatin1Char('\n')); }

// Puts Value in place of the first "%s" and leaves later ones alone; Value itself is not searched
// again. A pattern without "%s" comes back unchanged, which is why MakeButton can run the hints of
// plain commands through it as well.
std::string LfFormat(const std::string& Pattern, const std::string& Value) {
    std::string Out = Pattern;
    const size_t At = Out.find("%s");
    if (At != std::string::npos) Out.replace(At, 2, Value);
    return Out;
}

// A null style gives an empty name, which is what the command hints receive when the dialog is not
// editing a style.
std::string LfStyleName(const TStyle* Style) {
    return Style ? WideToUtf8(AnsiToWide(Style->DisplayName)) : std::string();
}

// One button of the lower half. Id links the table row with its button in CommandButtons, its
// condition in GalleryCommandEnabled and its action in RunGalleryCommand, so a new command needs
// an entry in all of these.
struct TLfCommand {
    int32_t Id;
    const char* Hint;
    const char* Caption;
};
// Ids below 9520 belong to the List Gallery tab and those from 9520 to the tab of style-controlled
// formats; LstBxClick shows and hides the buttons by that boundary.
const TLfCommand LfCommands[] = {
    {9500, "Add to List Gallery", "+"},
    {9501, "Load highlighted list format", "\u2191"},
    {9502, "Add new list format", "New"},
    {9503, "Edit highlighted list format", "Edit"},
    {9504, "Delete highlighted list format", "\u2715"},
    {9505, "Move highlighted item left", "\u2190"},
    {9506, "Move highlighted item right", "\u2192"},
    {9507, "Set highlighted list format as default", "D"},
    {9508, "Restore default List Gallery", "\u21BA"},
    {9520, "Associate style \"%s\" with highlighted list format", "\u2713"},
    {9521, "Dissociate style \"%s\" from its associated list format", "\u2717"},
};

// Returns null for an id outside the table. MakeButton uses the result directly, so an id handed
// to it must have a row in LfCommands.
const TLfCommand* LfCommandOf(int32_t Id) {
    for (const auto& C : LfCommands)
        if (C.Id == Id) return &C;
    return nullptr;
}

} // namespace

// ---------------------------------------------------------------------------
// TLevelTextEdit

TLevelTextEdit::TLevelTextEdit(QWidget* Parent) : QWidget(Parent) {
    setFocusPolicy(Qt::StrongFocus);
    // Without input methods, typed characters arrive as the text of key events, and keyPressEvent
    // is the one place that has to filter and insert them.
    setAttribute(Qt::WA_InputMethodEnabled, false);
    QFont F(QStringLiteral("Arial"));
    F.setPointSize(9);
    setFont(F);
    setCursor(Qt::IBeamCursor);
}

// Codes below 32 are not characters but placeholders for the number of a level, code 0 being the
// first level. When no PlaceholderText is set, the level's own digit is shown: code 2 gives u'1' +
// 2, which is "3".
QString TLevelTextEdit::ItemText(char16_t C) const {
    if (C < 32) {
        const WideString T = PlaceholderText ? PlaceholderText(C) : WideString(1, char16_t(u'1' + C));
        return QString::fromStdU16String(T);
    }
    return QString(QChar(C));
}

// At least one pixel, so that a placeholder whose text comes out empty still takes up room and the
// caret moves visibly when it passes it.
int TLevelTextEdit::ItemWidth(char16_t C) const { return std::max(1, fontMetrics().horizontalAdvance(ItemText(C))); }

// Replaces the contents without calling OnChange, so RefreshControls and PrevLvlNumChosen can load
// text from the model without it being written back as a user's edit. Text beyond
// MaxLevelTextLength is cut off, and the caret is clamped to what remains.
void TLevelTextEdit::SetItems(const WideString& Items, int32_t Caret) {
    FItems = Items.substr(0, MaxLevelTextLength);
    FCaret = std::clamp(Caret, 0, int32_t(FItems.size()));
    // Scrolling starts again from the left; KeepCaretVisible then moves it right just as far as
    // the caret needs.
    FFirstVisible = 0;
    KeepCaretVisible();
    update();
}

// The clamp is what lets the arrow keys pass FCaret - 1 and FCaret + 1 unchecked: at either end
// the caret simply stays where it is.
void TLevelTextEdit::SetCaret(int32_t Caret) {
    FCaret = std::clamp(Caret, 0, int32_t(FItems.size()));
    KeepCaretVisible();
    update();
}

// Scrolls by whole items. The view first moves left if the caret lies before it, then drops items
// on the left until those up to the caret fit in width() - 8. With a width of 100, items 20 wide
// and the caret at 6, the sums are 120, 100 and 80 against a limit of 92, so item 2 becomes the
// first visible one. Afterwards FFirstVisible is not greater than FCaret, which paintEvent relies
// on.
void TLevelTextEdit::KeepCaretVisible() {
    FFirstVisible = std::min(FFirstVisible, FCaret);
    auto WidthFrom = [&](int32_t From) {
        int W = 0;
        for (int32_t I = From; I < FCaret; ++I) W += ItemWidth(FItems[size_t(I)]);
        return W;
    };
    while (FFirstVisible < FCaret && WidthFrom(FFirstVisible) > width() - 8) ++FFirstVisible;
}

// Runs after edits by the user, not after SetItems or SetCaret. OnChange comes last, so its
// handler already finds the new items and caret in place.
void TLevelTextEdit::Changed() {
    KeepCaretVisible();
    update();
    if (OnChange) OnChange();
}

// Inserts clipboard text at the caret and stops at the first control character or when the text is
// full. A multi-line clipboard therefore gives its first line only, and no pasted code below 32
// can pass for a level placeholder. OnChange runs once for the whole paste, and not at all if
// nothing went in.
void TLevelTextEdit::Paste() {
    const QString Text = QApplication::clipboard()->text();
    bool Any = false;
    for (int I = 0; I < Text.size() && I < int(MaxLevelTextLength); ++I) {
        const char16_t C = Text[I].unicode();
        if (C < 32 || FItems.size() >= MaxLevelTextLength) break;
        FItems.insert(size_t(FCaret), 1, C);
        ++FCaret;
        Any = true;
    }
    if (Any) Changed();
}

// Placeholders are single items here, so Backspace, Delete and the arrows treat the number of a
// level as one character, however wide its shown text is.
void TLevelTextEdit::keyPressEvent(QKeyEvent* Event) {
    const int Key = Event->key();
    const bool Ctrl = Event->modifiers() & Qt::ControlModifier;
    const bool Shift = Event->modifiers() & Qt::ShiftModifier;
    switch (Key) {
    case Qt::Key_Backspace:
        if (FCaret > 0) {
            FItems.erase(size_t(--FCaret), 1);
            Changed();
        } else {
            QApplication::beep();
        }
        return;
    case Qt::Key_Delete:
        if (FCaret < int32_t(FItems.size())) {
            FItems.erase(size_t(FCaret), 1);
            Changed();
        } else {
            QApplication::beep();
        }
        return;
    case Qt::Key_Home: SetCaret(0); return;
    case Qt::Key_End: SetCaret(int32_t(FItems.size())); return;
    case Qt::Key_Left: SetCaret(FCaret - 1); return;
    case Qt::Key_Right: SetCaret(FCaret + 1); return;
    // Insert without Shift is swallowed, as the box has no overwrite mode.
    case Qt::Key_Insert:
        if (Shift) Paste();
        return;
    case Qt::Key_V:
        if (Ctrl) {
            Paste();
            return;
        }
        break;
    default: break;
    }
    const QString Text = Event->text();
    // Ctrl combinations and keys without printable text, such as Tab, Enter and Escape, go on to
    // the base class, which passes them to the dialog. The test for codes below 32 also keeps a
    // typed control character from becoming a level placeholder.
    if (Ctrl || Text.isEmpty() || Text[0].unicode() < 32) {
        QWidget::keyPressEvent(Event);
        return;
    }
    bool Any = false;
    // One key event can carry several characters. Those that still fit are kept, the first that
    // does not causes a beep, and OnChange runs once for the lot.
    for (QChar C : Text) {
        if (FItems.size() >= MaxLevelTextLength) {
            QApplication::beep();
            break;
        }
        FItems.insert(size_t(FCaret), 1, char16_t(C.unicode()));
        ++FCaret;
        Any = true;
    }
    if (Any) Changed();
}

// Puts the caret at the item boundary nearest to the click, by comparing with the middle of each
// item. With items 10 wide starting at 3, a click at 7 is left of 8 and lands before the first
// item, while a click at 9 lands after it. The start of 3 has to match the one in paintEvent.
void TLevelTextEdit::mousePressEvent(QMouseEvent* Event) {
    setFocus();
    int X = 3;
    int32_t I = FFirstVisible;
    const int Click = int(Event->position().x());
    for (; I < int32_t(FItems.size()); ++I) {
        const int W = ItemWidth(FItems[size_t(I)]);
        if (Click < X + W / 2) break;
        X += W;
    }
    SetCaret(I);
}

// The caret is drawn only while the box has the focus, so gaining or losing the focus needs a
// repaint.
void TLevelTextEdit::focusInEvent(QFocusEvent*) { update(); }
void TLevelTextEdit::focusOutEvent(QFocusEvent*) { update(); }

void TLevelTextEdit::paintEvent(QPaintEvent*) {
    QPainter P(this);
    const QRect R = rect();
    P.fillRect(R, isEnabled() ? palette().base() : palette().window());
    P.setPen(QColor(0x80, 0x80, 0x80));
    P.drawLine(R.topLeft(), R.topRight());
    P.drawLine(R.topLeft(), R.bottomLeft());
    P.setPen(QColor(0xC0, 0xC0, 0xC0));
    P.drawLine(R.bottomLeft(), R.bottomRight());
    P.drawLine(R.topRight(), R.bottomRight());
    const QFontMetrics M = fontMetrics();
    const int Top = (height() - M.height()) / 2;
    int X = 3;
    int CaretX = 3;
    const TColor Window = RGB(255, 255, 255);
    for (int32_t I = FFirstVisible; I < int32_t(FItems.size()); ++I) {
        const char16_t C = FItems[size_t(I)];
        const int W = ItemWidth(C);
        // An item that does not fit whole is left out together with what follows. The item before
        // the caret is still drawn: KeepCaretVisible allows width() - 8 up to the caret, which
        // added to the start of 3 ends at width() - 5, inside this limit.
        if (X + W > width() - 3) break;
        // A placeholder gets a coloured background, so that the number "1" of a level can be told
        // from a typed "1".
        if (C < 32) {
            const TColor Back = PlaceholderColor ? PlaceholderColor(C) : ListLevelPlaceholderColor(C);
            P.fillRect(QRect(X, Top, W, M.height()), LfQColor(VisibleColorOn(Back, Window)));
        }
        P.setPen(palette().text().color());
        P.drawText(QRect(X, Top, W, M.height()), Qt::AlignCenter, ItemText(C));
        X += W;
        // The caret stands at the right edge of the item before it. When it is at the first
        // visible item there is no such item, and it stays at the left margin.
        if (I + 1 == FCaret) CaretX = X;
    }
    if (FCaret == FFirstVisible) CaretX = 3;
    if (hasFocus()) {
        P.setPen(palette().text().color());
        P.drawLine(CaretX, Top, CaretX, Top + M.height() - 1);
    }
}

// ---------------------------------------------------------------------------
// TListPreviewBox

TListPreviewBox::TListPreviewBox(QWidget* Parent) : QWidget(Parent) {}

// Draws through an off-screen bitmap: background first, then the owner's Paint callback, then the
// frame on top. Changes to the model do not reach the box by themselves; whoever changes it has to
// call update().
void TListPreviewBox::paintEvent(QPaintEvent*) {
    const int W = width(), H = height();
    // With two pixels or fewer the rectangle inside the one-pixel frame would be empty.
    if (W <= 2 || H <= 2) return;
    TServiceBitmap Bitmap(W, H);
    Bitmap.AllocateBits();
    Bitmap.FillArea(0, 0, W, H, LfBackground());
    if (Paint) Paint(Bitmap, TRect{1, 1, W - 1, H - 1});
    Bitmap.DC.Flush();
    if (Framed) Bitmap.FrameBox(0, 0, W, H, RGB(0xA0, 0xA0, 0xA0));
    QPainter P(this);
    // The QImage wraps the bitmap's own memory and copies nothing, so Bitmap has to live until
    // drawImage returns. A row is W * 4 bytes, four per pixel: 240 bytes for a width of 60.
    P.drawImage(0, 0, QImage(reinterpret_cast<const uchar*>(Bitmap.Bits()), W, H, W * 4, QImage::Format_RGB32));
}

// ---------------------------------------------------------------------------
// TListForm

namespace {

// Unscaled sizes. The constructor adds 40 below them for the dialog's buttons: 330 + 230 + 40 =
// 600 high with the gallery, 370 without. BuildLower places its controls from LfUpperHeight down.
constexpr int LfWidth = 600;
constexpr int LfUpperHeight = 330;
constexpr int LfLowerHeight = 230;

// The gallery list's items draw their previews.
class TLfGalleryDelegate : public QAbstractItemDelegate {
public:
    // The form is the Qt parent, so it frees the delegate. FForm is the same form, kept to reach
    // PaintGalleryItem.
    explicit TLfGalleryDelegate(TListForm* Form) : QAbstractItemDelegate(Form), FForm(Form) {}
    // The whole cell is filled with the highlight or base colour and the preview is painted three
    // pixels inside it, so the selection shows as the border left around the preview. For a cell
    // of 118 by 150 the preview runs from 3 to 115 and from 3 to 147. The grey frame is drawn
    // last, over the outermost pixel.
    void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
        const QRect R = Option.rect;
        if (R.width() <= 6 || R.height() <= 6) return;
        TServiceBitmap Bitmap(R.width(), R.height());
        Bitmap.AllocateBits();
        const bool Selected = Option.state & QStyle::State_Selected;
        const QColor Frame = Selected ? Option.palette.highlight().color() : Option.palette.base().color();
        Bitmap.FillArea(0, 0, R.width(), R.height(), RGB(Frame.red(), Frame.green(), Frame.blue()));
        FForm->PaintGalleryItem(Index.row(), Bitmap, TRect{3, 3, R.width() - 3, R.height() - 3});
        Bitmap.DC.Flush();
        Bitmap.FrameBox(0, 0, R.width(), R.height(), RGB(0xD0, 0xD0, 0xD0));
        Painter->drawImage(R.topLeft(), QImage(reinterpret_cast<const uchar*>(Bitmap.Bits()), R.width(), R.height(),
                                               R.width() * 4, QImage::Format_RGB32));
    }
    // The same size RebuildGalleryList sets on its items. The two have to stay equal, since the
    // list is told that its items have uniform sizes.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        return QSize(ScaleToUIFont(118), ScaleToUIFont(150));
    }

private:
    TListForm* FForm;
};

} // namespace

// Prepares the options and the lists of other styles, opens the model, builds the controls and
// then fills them with RefreshControls. The model has to be open before the controls are built and
// filled, because the lower half asks it for the associated list. Doc is kept by reference and
// must outlive the form.
TListForm::TListForm(TDoc& Doc, TAutoList* List, int32_t Level, const std::string& Caption, uint8_t Flags,
                     const TGenerateListPreviewOptions* Options, QWidget* Owner)
    : TStdDlgForm(Owner, LfWidth, LfUpperHeight + ((Flags & lfoGallery) ? LfLowerHeight : 0) + 40), FDoc(Doc),
      FFlags(Flags), FOptions(TGenerateListPreviewOptions::Create(Options)) {
    SetHelpTopic(15010);
    setWindowTitle(QString::fromStdString(Caption));
    // Has to come before the lower half is filled, as RebuildGalleryList and GalleryCommandEnabled
    // read the gallery.
    LoadListGallery(false);
    // Choosing what the changes apply to makes sense only for an existing list, so the flag is
    // dropped for "no list" and for a mixed selection. Code that later tests Flags() sees the
    // dropped state.
    if (!IsRealList(List)) FFlags &= uint8_t(~lfoApplyTo);
    // The style-controlled list formats: the lists other styles of the sheet use.
    if (FOptions.Style && !FOptions.AssociatedList && FDoc.Styles) {
        for (const auto& S : FDoc.Styles->Items) {
            TAutoList* L = S->List();
            if (S.get() == FOptions.Style || !L) continue;
            if (std::find(FStyleLists.begin(), FStyleLists.end(), L) == FStyleLists.end()) FStyleLists.push_back(L);
        }
        // The style counts as associated only if another style uses the same list. A list that
        // belongs to this style alone stays out of FStyleLists and is edited like any other.
        if (TAutoList* Own = FOptions.Style->List();
            Own && std::find(FStyleLists.begin(), FStyleLists.end(), Own) != FStyleLists.end())
            Model.AssociatedList = Own;
    }
    Model.Open(Doc, List, Level);
    BuildUpper();
    if (FFlags & lfoGallery) BuildLower();
    // With a fixed kind the tabs of the two other kinds are disabled and hidden, so the user can
    // change the list's levels but not turn it into another kind. A bulleted list, kind 0, loses
    // tabs 2 and 1.
    if (FFlags & lfoFixedKind && IsRealList(List))
        for (int K = 2; K >= 0; --K)
            if (K != List->Kind()) TabCtrl1->setTabEnabled(K, false), TabCtrl1->setTabVisible(K, false);
    if (FFlags & lfoApplyTo) {
        FApplyTo = GetApplyToChoices(Doc, List);
        for (const std::string& Item : FApplyTo.Items) ApplyToCmbBx->addItem(QString::fromStdString(Item));
        ApplyToCmbBx->setCurrentIndex(FApplyTo.Selected);
        ApplyToCmbBx->setEnabled(FApplyTo.Enabled);
    } else {
        ApplyToLbl->hide();
        ApplyToCmbBx->hide();
    }
    Buttons->OnClick = [this](QObject* Sender) { ButtonClick(Sender); };
    // The handlers that test FGuard ignore signals while it is false. RefreshControls clears it
    // for its own run and sets it again at its end.
    FGuard = true;
    RefreshControls();
    RegisterPreviewProviders();
}

// The main window and PreviewProviders() refer to the providers by plain pointer, and the
// providers' callbacks capture this form. Both registrations must be gone before FProviders frees
// them. The second removal runs even when there is no main window.
TListForm::~TListForm() {
    auto& Providers = PreviewProviders();
    for (auto& P : FProviders) {
        if (TMainForm* Main = MainForm()) Main->RemovePreviewProvider(P.get());
        Providers.erase(std::remove(Providers.begin(), Providers.end(), P.get()), Providers.end());
    }
}

// Registers one provider for the upper preview and, if the lower half exists, one for the
// gallery's viewport. They let a preview that was cut off be shown in full in a window of its own.
void TListForm::RegisterPreviewProviders() {
    for (bool Gallery : {false, true}) {
        QWidget* Control = Gallery ? (LstBx ? LstBx->viewport() : nullptr) : PreviewPntBx;
        if (!Control) continue;
        auto P = std::make_unique<TPreviewProvider>();
        P->Control = Control;
        // Gallery is captured by value, so each provider keeps its own meaning after the loop has
        // moved on.
        P->HitTest = [this, Gallery](const TPoint& Mouse, TPoint& ButtonPos, TPreviewItem& Item, TPoint& Anchor) {
            return PreviewHitTest(Gallery, Mouse, ButtonPos, Item, Anchor);
        };
        P->Paint = [this](QWidget* Window, QPainter& Painter, const TPreviewItem& Item) {
            const QRect Inner = Window->rect().adjusted(1, 1, -1, -1);
            if (Inner.width() <= 0 || Inner.height() <= 0) return;
            TServiceBitmap Bitmap(Inner.width(), Inner.height());
            Bitmap.AllocateBits();
            Bitmap.FillArea(0, 0, Inner.width(), Inner.height(), LfBackground());
            PaintFullPreview(Bitmap, Item);
            Bitmap.DC.Flush();
            Painter.drawImage(Inner.topLeft(), QImage(reinterpret_cast<const uchar*>(Bitmap.Bits()), Inner.width(),
                                                      Inner.height(), Inner.width() * 4, QImage::Format_RGB32));
        };
        if (TMainForm* Main = MainForm()) Main->AddPreviewProvider(P.get());
        // Moving the unique_ptr leaves the provider at the same address, so the pointer just given
        // to the main window stays valid.
        FProviders.push_back(std::move(P));
    }
}

// Says whether the mouse is over a preview that did not fit, and describes the full version.
// FMetrics holds the upper preview in record 0 and gallery row N in record N + 1; the painting
// code fills them in, so a preview not painted yet counts as not truncated unless its record says
// so.
bool TListForm::PreviewHitTest(bool Gallery, const TPoint& Mouse, TPoint& ButtonPos, TPreviewItem& Item,
                               TPoint& Anchor) {
    QRect R;
    QWidget* Control = nullptr;
    size_t Record = 0;
    int32_t Index = -1;
    if (Gallery) {
        if (!LstBx) return false;
        Control = LstBx->viewport();
        QListWidgetItem* Under = LstBx->itemAt(Control->mapFromGlobal(QPoint(Mouse.X, Mouse.Y)));
        if (!Under) return false;
        Index = LstBx->row(Under);
        Record = size_t(Index) + 1;
        R = LstBx->visualItemRect(Under);
    } else {
        Control = PreviewPntBx;
        R = PreviewPntBx->rect();
    }
    if (Record >= FMetrics.size() || !FMetrics[Record].Truncated) return false;
    // QRect::bottomRight() is the last pixel inside the rectangle, hence the added 1. The button
    // is put 32 scaled units in from that corner: for a box of 182 by 170 at scale 1 it starts at
    // 150, 138 relative to the box.
    const QPoint Corner = Control->mapToGlobal(R.bottomRight() + QPoint(1, 1));
    ButtonPos = TPoint{Corner.x() - ScaleToUIFont(32), Corner.y() - ScaleToUIFont(32)};
    const QPoint Origin = Control->mapToGlobal(R.topLeft());
    Anchor = TPoint{Origin.x(), Origin.y()};
    const TListPreviewMetrics& M = FMetrics[Record];
    Item.Rect = TRect{0, 0, M.NeededWidth, M.NeededHeight};
    Item.VertOffset = M.FirstLevelOffset;
    // Data1 carries the gallery row, or -1 for the upper preview, and Data2 tells the two apart.
    // PaintFullPreview reads them back.
    Item.Data1 = Index;
    Item.Data2 = Gallery ? 1 : 0;
    return true;
}

// Paints what PreviewHitTest described. Neither branch writes to FMetrics: the gallery branch
// passes FullSize and the other passes null metrics. Otherwise the full-size result, which is not
// truncated, would replace the record of the small preview.
void TListForm::PaintFullPreview(TServiceBitmap& Bitmap, const TPreviewItem& Item) {
    const TRect R{0, 0, Bitmap.Width, Bitmap.Height};
    if (Item.Data2) {
        // The row is checked again because the gallery list can have been rebuilt or shortened
        // since the hit test.
        if (LstBx && Item.Data1 >= 0 && Item.Data1 < LstBx->count()) PaintGalleryItem(Item.Data1, Bitmap, R, true);
        return;
    }
    TGenerateListPreviewOptions O = TGenerateListPreviewOptions::Create(&FOptions);
    CollectStyleNames(FOptions.Style ? Model.Current : FOptions.List, O);
    DrawListPreview(Model.Current, Model.Level, &FDoc, LfBackground(), nullptr, &O, 0, AutoPreviewLines, R, Bitmap);
}

// Button 0 is OK and button 1 Cancel, as the IsDlgButton(Sender, 0) tests also assume.
QPushButton* TListForm::CancelButton() const { return Buttons->Buttons[1]; }

// Makes a length box that works in hundredths of the current measure unit. The limits are 31680
// twips either way; in inches that is 22.00, held as 2200. The step is 144 twips, a tenth of an
// inch, and falls back to 10 hundredths if the conversion rounds to nothing.
TUpDownEdit* TListForm::LengthBox(QWidget* Parent) {
    auto* Edit = new TUpDownEdit(Parent);
    Edit->SetSepDigits(2);
    Edit->SetTailString(MeasureUnitSuffix());
    Edit->Min = -TwipsToHundredthsUnit(31680);
    Edit->Max = TwipsToHundredthsUnit(31680);
    Edit->Increment = TwipsToHundredthsUnit(144) > 0 ? TwipsToHundredthsUnit(144) : 10;
    Edit->OnValChange = [this](TValEdit* Sender) { ControlChange(Sender); };
    return Edit;
}

// The item data holds the number style's code, and the rest of the form works with that code and
// not with the row: row 0 is 255 and the last row is 22. Items can be reordered as long as their
// data goes with them.
void TListForm::FillNumberStyles() {
    NumStyleCmbBx->addItem(QStringLiteral("(None)"), 255);
    NumStyleCmbBx->addItem(QStringLiteral("1, 2, 3, ..."), 0);
    NumStyleCmbBx->addItem(QStringLiteral("I, II, III, ..."), 1);
    NumStyleCmbBx->addItem(QStringLiteral("i, ii, iii, ..."), 2);
    NumStyleCmbBx->addItem(QStringLiteral("A, B, C, ..."), 3);
    NumStyleCmbBx->addItem(QStringLiteral("a, b, c, ..."), 4);
    // The language at the end of the paragraph that holds the selection start.
    uint16_t Lang = 1033;
    if (TPar* P = FDoc.Par(FDoc.Caret.Par)) {
        // Takes the language of the paragraph's last character; the max covers an empty paragraph.
        // Without a paragraph or with an unset language, 1033 stays.
        const int32_t L = FDoc.GetParCharFormat(P->Index, std::max(0, P->Length() - 1))[csLanguage];
        if (L != UnsetInt32 && L > 0) Lang = uint16_t(L);
    }
    // The low ten bits of a language id are its primary language, so regional variants share their
    // sample texts: 1033 becomes 9.
    const uint16_t Primary = uint16_t(Lang & 0x3FF);
    // Builds a sample such as the first three ordinals by asking Text for 1, 2 and 3 in the
    // primary language.
    auto Three = [&](AnsiString (*Text)(int32_t, uint16_t)) {
        return QString::fromStdU16String(AnsiToWide(Text(1, Primary) + ", " + Text(2, Primary) + ", " +
                                                    Text(3, Primary) + ", ..."));
    };
    NumStyleCmbBx->addItem(Three(OrdinalNumberText), 5);
    NumStyleCmbBx->addItem(Three(NumberToWords), 6);
    NumStyleCmbBx->addItem(Three(NumberToOrdinalWords), 7);
    NumStyleCmbBx->addItem(QStringLiteral("01, 02, 03, ..."), 22);
}

// Creates the upper half once. BulPanel and NumPanel lie on the same spot, and RefreshControls
// decides which of them is visible. The row order of several boxes is the stored value itself, so
// items of the "follow with" and alignment boxes must not be reordered.
void TListForm::BuildUpper() {
    TabCtrl1 = new QTabBar(this);
    TabCtrl1->addTab(QStringLiteral("   Simple bulleted   "));
    TabCtrl1->addTab(QStringLiteral("   Simple numbered   "));
    TabCtrl1->addTab(QStringLiteral("      Outline      "));
    TabCtrl1->setDrawBase(true);
    LfPlace(TabCtrl1, 8, 8, 420, 24);
    // tabBarClicked reports clicks by the user but not setCurrentIndex, so RefreshControls can
    // select a tab without choosing a new kind. A click beside the tabs gives -1 and is ignored.
    connect(TabCtrl1, &QTabBar::tabBarClicked, this, [this](int I) {
        if (FGuard && I >= 0) TabCtrl1Change(I);
    });

    NoListLbl = new QLabel(this);
    NoListLbl->setWordWrap(true);
    NoListLbl->setAlignment(Qt::AlignCenter);
    LfPlace(NoListLbl, 8, 40, 392, 240);

    LevelPanel = new QWidget(this);
    LfPlace(LevelPanel, 8, 36, 76, 250);
    LevelLstBx = new QListWidget(LevelPanel);
    for (int I = 1; I <= 9; ++I) LevelLstBx->addItem(QString::number(I));
    LfPlace(LevelLstBx, 0, 18, 40, 180);
    LfLabel(LevelPanel, "&Level:", 0, 0, 60, LevelLstBx);
    // Unlike the clicked and activated signals used for the buttons and combo boxes,
    // currentRowChanged also fires when the program sets the row; ControlChange drops those calls
    // through FGuard.
    connect(LevelLstBx, &QListWidget::currentRowChanged, this, [this] { ControlChange(LevelLstBx); });
    BulletedRBtn = new QRadioButton(QStringLiteral("&bulleted"), LevelPanel);
    NumberedRBtn = new QRadioButton(QStringLiteral("&numbered"), LevelPanel);
    LfPlace(BulletedRBtn, 0, 204, 76, 18);
    LfPlace(NumberedRBtn, 0, 224, 76, 18);
    connect(BulletedRBtn, &QRadioButton::clicked, this, [this] { ControlChange(BulletedRBtn); });
    connect(NumberedRBtn, &QRadioButton::clicked, this, [this] { ControlChange(NumberedRBtn); });

    // The bullet panel.
    BulPanel = new QWidget(this);
    LfPlace(BulPanel, 86, 36, 318, 250);
    BulPntBx = new TListPreviewBox(BulPanel);
    LfPlace(BulPntBx, 0, 18, 60, 60);
    // Draws just the current level's bullet, one centred line. The check matters because
    // Model.Current can be null or the mixed marker, which must not be drawn as a list.
    BulPntBx->Paint = [this](TServiceBitmap& B, const TRect& R) {
        if (IsRealList(Model.Current))
            DrawListPreview(Model.Current, Model.Level, &FDoc, LfBackground(), nullptr, &FOptions, lpfCentred, 1, R, B);
    };
    LfLabel(BulPanel, "Bullet:", 0, 0, 60, nullptr);
    BulSymbolBtn = new QPushButton(QStringLiteral("&Symbol..."), BulPanel);
    BulPicBtn = new QPushButton(QStringLiteral("&Picture..."), BulPanel);
    BulFntBtn = new QPushButton(QStringLiteral("&Font Properties..."), BulPanel);
    BulPicSizeBtn = new QPushButton(QStringLiteral("Picture Si&ze..."), BulPanel);
    LfPlace(BulSymbolBtn, 70, 18, 110, 24);
    LfPlace(BulPicBtn, 70, 48, 110, 24);
    LfPlace(BulFntBtn, 190, 18, 130, 24);
    LfPlace(BulPicSizeBtn, 190, 48, 130, 24);
    connect(BulSymbolBtn, &QPushButton::clicked, this, [this] { BulSymbolBtnClick(); });
    connect(BulPicBtn, &QPushButton::clicked, this, [this] { BulPicBtnClick(); });
    connect(BulFntBtn, &QPushButton::clicked, this, [this] { FntBtnClick(); });
    connect(BulPicSizeBtn, &QPushButton::clicked, this, [this] { BulPicSizeBtnClick(); });
    BulFollowCmbBx = new QComboBox(BulPanel);
    // Rows 0, 1 and 2 are the values stored in the level's Follow field.
    BulFollowCmbBx->addItems({QStringLiteral("Tab"), QStringLiteral("Space"), QStringLiteral("Nothing")});
    LfPlace(BulFollowCmbBx, 170, 100, 100, 22);
    LfLabel(BulPanel, "Follo&w bullet with:", 0, 103, 165, BulFollowCmbBx);
    connect(BulFollowCmbBx, &QComboBox::activated, this, [this] { ControlChange(BulFollowCmbBx); });
    BulPosEdt = LengthBox(BulPanel);
    LfPlace(BulPosEdt, 170, 132, 100, 21);
    LfLabel(BulPanel, "&Indent bullet at:", 0, 135, 165, BulPosEdt);
    BulTextEdt = LengthBox(BulPanel);
    LfPlace(BulTextEdt, 170, 162, 100, 21);
    LfLabel(BulPanel, "Indent te&xt at:", 0, 165, 165, BulTextEdt);

    // The number panel.
    NumPanel = new QWidget(this);
    LfPlace(NumPanel, 86, 36, 318, 250);
    NumStyleCmbBx = new QComboBox(NumPanel);
    LfPlace(NumStyleCmbBx, 100, 0, 140, 22);
    LfLabel(NumPanel, "Number st&yle:", 0, 3, 98, NumStyleCmbBx);
    FillNumberStyles();
    connect(NumStyleCmbBx, &QComboBox::activated, this, [this] { ControlChange(NumStyleCmbBx); });
    NumFntBtn = new QPushButton(QStringLiteral("&Font..."), NumPanel);
    LfPlace(NumFntBtn, 248, 0, 76, 24);
    connect(NumFntBtn, &QPushButton::clicked, this, [this] { FntBtnClick(); });
    StartEdt = new TUpDownEdit(NumPanel);
    StartEdt->SetSepDigits(0);
    StartEdt->Min = 0;
    StartEdt->Max = 32767;
    StartEdt->Increment = 1;
    StartEdt->OnValChange = [this](TValEdit* Sender) { ControlChange(Sender); };
    LfPlace(StartEdt, 100, 28, 70, 21);
    LfLabel(NumPanel, "&Start at:", 0, 31, 98, StartEdt);
    LevelTextEdt = new TLevelTextEdit(NumPanel);
    // Shows a placeholder as the start number of the level it stands for. Code 1 in an outline
    // whose second level starts at 3 in style 3 asks for number 3 in that style. Levels with
    // bullets or no number style are shown in decimal, since they have no number text of their
    // own. A single-level list uses level 0 whatever the code is.
    LevelTextEdt->PlaceholderText = [this](char16_t C) {
        if (!IsRealList(Model.Current)) return WideString(1, char16_t(u'1' + C));
        std::vector<std::pair<WideString, int32_t>> Parts;
        const int32_t L = Model.Current->SingleLevel ? 0 : int32_t(C);
        const TListLevel& Of = Model.Current->Levels[size_t(L)];
        return FDoc.ParNumberText(0, Of.StartNumber, IsBulletStyle(Of.NumberStyle) || Of.NumberStyle == nsNone
                                                           ? int32_t(nsDecimal)
                                                           : Of.NumberStyle);
    };
    LevelTextEdt->OnChange = [this] { LevelTextChanged(); };
    TextLbl = LfLabel(NumPanel, "&Text:", 0, 59, 98, LevelTextEdt);
    // This box, the "follow with" box and the level text get their places in RefreshControls,
    // because an outline arranges them differently.
    PrevLvlNumCmbBx = new QComboBox(NumPanel);
    PrevLvlNumLbl = LfLabel(NumPanel, "Insert\nlevel numb&er:", 254, 48, 64, PrevLvlNumCmbBx, 32);
    connect(PrevLvlNumCmbBx, &QComboBox::activated, this, [this](int I) { PrevLvlNumChosen(I); });
    NumFollowCmbBx = new QComboBox(NumPanel);
    NumFollowCmbBx->addItems({QStringLiteral("Tab"), QStringLiteral("Space"), QStringLiteral("Nothing")});
    connect(NumFollowCmbBx, &QComboBox::activated, this, [this] { ControlChange(NumFollowCmbBx); });
    NumFollowLbl = LfLabel(NumPanel, "Follo&w text with:", 0, 0, 165, NumFollowCmbBx);
    RestartChkBx = new QCheckBox(QStringLiteral("&Restart after higher level"), NumPanel);
    connect(RestartChkBx, &QCheckBox::clicked, this, [this] { ControlChange(RestartChkBx); });
    LegalChkBx = new QCheckBox(QStringLiteral("Le&gal style numbering"), NumPanel);
    connect(LegalChkBx, &QCheckBox::clicked, this, [this] { ControlChange(LegalChkBx); });
    NumAlignCmbBx = new QComboBox(NumPanel);
    NumAlignCmbBx->addItems({QStringLiteral("Number left-aligned at:"), QStringLiteral("Number center-aligned at:"),
                             QStringLiteral("Number right-aligned at:")});
    connect(NumAlignCmbBx, &QComboBox::activated, this, [this] { ControlChange(NumAlignCmbBx); });
    NumPosEdt = LengthBox(NumPanel);
    ParTextEdt = LengthBox(NumPanel);
    LfPlace(NumAlignCmbBx, 0, 190, 168, 22);
    LfPlace(NumPosEdt, 170, 190, 100, 21);
    LfPlace(ParTextEdt, 170, 220, 100, 21);
    LfLabel(NumPanel, "Indent paragraph te&xt at:", 0, 223, 168, ParTextEdt);

    PreviewPntBx = new TListPreviewBox(this);
    LfPlace(PreviewPntBx, 410, 36, 182, 170);
    // Style names are collected into a copy, so FOptions keeps what the caller passed. FMetrics
    // can still be empty here, as without a gallery RebuildGalleryList does not size it; record 0
    // receives the metrics PreviewHitTest uses for this box.
    PreviewPntBx->Paint = [this](TServiceBitmap& B, const TRect& R) {
        TGenerateListPreviewOptions O = TGenerateListPreviewOptions::Create(&FOptions);
        CollectStyleNames(FOptions.Style ? Model.Current : FOptions.List, O);
        if (FMetrics.empty()) FMetrics.resize(1);
        DrawListPreview(Model.Current, Model.Level, &FDoc, LfBackground(), &FMetrics[0], &O, 0, AutoPreviewLines, R, B);
    };
    StyleNoteLbl = new QLabel(LfText(LfStyleNote), this);
    StyleNoteLbl->setWordWrap(true);
    LfPlace(StyleNoteLbl, 410, 210, 182, 70);
    ApplyToCmbBx = new QComboBox(this);
    LfPlace(ApplyToCmbBx, 130, 296, 170, 22);
    ApplyToLbl = LfLabel(this, "&Apply changes to:", 8, 299, 120, ApplyToCmbBx);
}

// Builds the gallery list and its command buttons. The second tab exists only when other styles
// use lists, so a current index of 1 means the style-controlled formats throughout the form.
void TListForm::BuildLower() {
    const int Top = LfUpperHeight;
    TabCtrl2 = new QTabBar(this);
    TabCtrl2->addTab(QStringLiteral("   List Gallery   "));
    if (!FStyleLists.empty()) TabCtrl2->addTab(QStringLiteral("   Style-controlled list formats  "));
    LfPlace(TabCtrl2, 8, Top, 420, 24);
    connect(TabCtrl2, &QTabBar::currentChanged, this, [this] {
        if (FGuard) RefreshControls();
    });
    LstBx = new QListWidget(this);
    LstBx->setViewMode(QListView::IconMode);
    LstBx->setFlow(QListView::LeftToRight);
    LstBx->setWrapping(true);
    LstBx->setResizeMode(QListView::Adjust);
    LstBx->setMovement(QListView::Static);
    LstBx->setUniformItemSizes(true);
    LstBx->setSpacing(0);
    LstBx->setItemDelegate(new TLfGalleryDelegate(this));
    LfPlace(LstBx, 8, Top + 26, 500, 190);
    // A change of row counts as the user's pick only when the list has the focus and is not being
    // rebuilt. Without this, refilling the list would make OK load whichever entry happened to be
    // selected.
    connect(LstBx, &QListWidget::currentRowChanged, this, [this] {
        if (!FRebuildingGallery && LstBx->hasFocus()) FGalleryPick = true;
        LstBxClick();
    });
    // Clicking the row that is already current changes no row, so the pick has to be noted here
    // too.
    connect(LstBx, &QListWidget::itemClicked, this, [this] { FGalleryPick = true; });
    // The command for a double click is stored in the "qvTag" property by RebuildGalleryList: 9501
    // loads a gallery entry, 9520 associates the style.
    connect(LstBx, &QListWidget::itemDoubleClicked, this, [this] {
        const int32_t Id = LstBx->property("qvTag").toInt();
        if (GalleryCommandEnabled(Id)) RunGalleryCommand(Id);
    });
    auto MakeButton = [this](int32_t Id, int X, int Y) {
        auto* B = new QToolButton(this);
        const TLfCommand* C = LfCommandOf(Id);
        B->setText(QString::fromUtf8(C->Caption));
        B->setToolTip(QString::fromStdString(LfFormat(C->Hint, LfStyleName(FOptions.Style))));
        B->setAutoRaise(true);
        LfPlace(B, X, Y, 36, 22);
        // The condition is tested again at the click, so the command does not depend on how
        // recently LstBxClick updated the button.
        connect(B, &QToolButton::clicked, this, [this, Id] {
            if (GalleryCommandEnabled(Id)) RunGalleryCommand(Id);
        });
        CommandButtons[Id] = B;
    };
    MakeButton(9500, 432, Top + 2);
    int Y = Top + 26 + 22;
    // Stacks the gallery commands in a column. 9501 is followed by a wider gap, and 9505 does not
    // move Y, so 9506 lands beside it, 38 to the right. With Top = 330 the rows are at 378, 408,
    // 432, 456, 480 and 504, and Y ends at 528.
    for (int32_t Id : {9501, 9502, 9503, 9504, 9507, 9505, 9506}) {
        MakeButton(Id, 514 + ((Id == 9505 || Id == 9506) ? (Id == 9506 ? 38 : 0) : 0), Y);
        if (Id != 9505) Y += Id == 9501 ? 30 : 24;
    }
    // Set a little apart from the commands above, and clear of the dialog's buttons.
    MakeButton(9508, 514, Y + 4);
    // These two take the same column as the gallery commands; they do not collide because
    // LstBxClick shows one group at a time.
    MakeButton(9520, 514, Top + 26 + 22);
    MakeButton(9521, 514, Top + 26 + 48);
    // Comes after the list and buttons are made, as the tab's change signal can run
    // RefreshControls, which uses them.
    if (Model.AssociatedList && TabCtrl2->count() > 1) TabCtrl2->setCurrentIndex(1);
}

void TListForm::ShowNote(const std::string& Text) {
    NoListLbl->setText(LfText(Text.c_str()));
    NoListLbl->setVisible(!Text.empty());
}

// Fills O with pairs of style name and level, which the preview shows beside the levels. For a
// single-level list the other styles are put at level 0, whatever level they carry.
void TListForm::CollectStyleNames(const TAutoList* List, TGenerateListPreviewOptions& O) {
    O.StyleNames.clear();
    if (!IsRealList(List) || !FDoc.Styles) return;
    // Reads the level from the style's effective format, so an inherited level counts too. An
    // unset level is taken as 0, and the result is kept within 0 to 8.
    auto LevelOf = [](const TStyle& S) {
        TParFormat P = ClearParFormat;
        S.GetEffectiveFormats(nullptr, &P, 0);
        const int32_t L = GetParFormatField(P, paListLevel);
        return L == UnsetInt32 ? 0 : std::clamp(L, 0, 8);
    };
    // The target style has not been given the list yet, so it is added by hand at the level being
    // edited. Model.Current can be a working copy no style refers to; the styles of the associated
    // list are therefore counted as its users as well.
    if (FOptions.Style) {
        if (List == Model.Current)
            O.StyleNames.emplace_back(LfStyleName(FOptions.Style), FOptions.UseStartLevel ? Model.StartLevel : Model.Level);
        for (const auto& S : FDoc.Styles->Items) {
            if (S.get() == FOptions.Style) continue;
            const TAutoList* L = S->List();
            if (L && (L == List || (List == Model.Current && (L == Model.AssociatedList || L == FOptions.AssociatedList))))
                O.StyleNames.emplace_back(LfStyleName(S.get()), List->SingleLevel ? 0 : LevelOf(*S));
        }
    } else {
        for (const auto& S : FDoc.Styles->Items)
            if (S->List() == List) O.StyleNames.emplace_back(LfStyleName(S.get()), List->SingleLevel ? 0 : LevelOf(*S));
    }
}

// Brings the controls in line with the model and is the single place that decides which panels are
// visible. It must not be left early: FGuard is cleared at the top and set again in the last line,
// and an early return would leave the handlers that test it deaf.
void TListForm::RefreshControls() {
    FGuard = false;
    TAutoList* L = Model.Current;
    const bool Real = IsRealList(L);
    TListLevel* Lv = Model.CurrentLevel();
    const bool Outline = Real && !L->SingleLevel;
    const bool Bullet = Lv && IsBulletStyle(Lv->NumberStyle);
    if (Real) {
        ShowNote("");
        LevelLstBx->setCurrentRow(Outline ? Model.Level : 0);
        BulletedRBtn->setChecked(Bullet);
        NumberedRBtn->setChecked(!Bullet);
        if (!Bullet) {
            // A style code that is not in the box gives -1, which leaves the box with no choice
            // instead of a wrong one.
            const int Style = NumStyleCmbBx->findData(Lv->NumberStyle);
            NumStyleCmbBx->setCurrentIndex(Style);
            NumStyleCmbBx->setEnabled(!(Outline && Lv->Legal));
            // Styles 1 to 7 are given a minimum of 1. A stored start number of 0 is then shown as
            // 1, while the level itself keeps its 0. The minimum has to be set before SetValue,
            // whose argument is clamped to it.
            const bool Min1 = Lv->NumberStyle >= 1 && Lv->NumberStyle <= 7;
            StartEdt->Min = Min1 ? 1 : 0;
            // The box shows the start number in the level's own style for codes 0 to 4 and 22; for
            // the others it falls back to plain decimal.
            StartEdt->SetNumberStyle(Lv->NumberStyle <= 4 || Lv->NumberStyle == 22 ? Lv->NumberStyle : 0);
            StartEdt->SetValue(std::clamp(Min1 && Lv->StartNumber == 0 ? 1 : Lv->StartNumber, StartEdt->Min, StartEdt->Max));
            StartEdt->setEnabled(Lv->NumberStyle != nsNone);
            // The caret goes to the level's own number, or to the start if the text does not
            // contain it.
            const char16_t Own = OwnPlaceholder(*L, Model.Level);
            const size_t At = Lv->LevelText.find(Own);
            LevelTextEdt->SetItems(Lv->LevelText, At == WideString::npos ? 0 : int32_t(At));
            // An outline level can refer to itself and to the levels above it: with Model.Level =
            // 2 the box offers Level 1 to Level 3. The colours match those of the placeholders in
            // the text. No item stays selected, as the box works like a menu.
            PrevLvlNumCmbBx->clear();
            for (int I = 0; I <= (Outline ? Model.Level : 0); ++I) {
                PrevLvlNumCmbBx->addItem(QStringLiteral("Level %1").arg(I + 1));
                PrevLvlNumCmbBx->setItemData(I, LfQColor(ListLevelPlaceholderColor(I)), Qt::BackgroundRole);
            }
            PrevLvlNumCmbBx->setCurrentIndex(-1);
            NumFollowCmbBx->setCurrentIndex(std::min<int>(Lv->Follow, 2));
            // The check box has the opposite sense of the stored flag; ControlChange turns it
            // round again.
            RestartChkBx->setChecked(Lv->NoRestart == 0);
            LegalChkBx->setChecked(Lv->Legal != 0);
            NumAlignCmbBx->setCurrentIndex(std::min<int>(Lv->Alignment, 2));
            ParTextEdt->SetValue(std::clamp(TwipsToHundredthsUnit(LevelTextIndent(*Lv)), ParTextEdt->Min, ParTextEdt->Max));
            NumPosEdt->SetValue(std::clamp(TwipsToHundredthsUnit(LevelNumberPosition(*Lv)), NumPosEdt->Min, NumPosEdt->Max));
        } else {
            BulPntBx->update();
            BulFntBtn->setEnabled(!Lv->PictureBullet);
            BulPicSizeBtn->setEnabled(Lv->PictureBullet != nullptr);
            BulFollowCmbBx->setCurrentIndex(std::min<int>(Lv->Follow, 2));
            BulTextEdt->SetValue(std::clamp(TwipsToHundredthsUnit(LevelTextIndent(*Lv)), BulTextEdt->Min, BulTextEdt->Max));
            BulPosEdt->SetValue(std::clamp(TwipsToHundredthsUnit(LevelNumberPosition(*Lv)), BulPosEdt->Min, BulPosEdt->Max));
        }
        StyleNoteLbl->setVisible(Outline && FOptions.Style && !FOptions.AssociatedList);
    } else {
        std::string Note;
        // The mixed marker is tested first, as it applies with or without a style. For a style the
        // longer note appears when there are style-controlled formats to choose from.
        if (L == MixedListValue()) Note = LfNoteMixed;
        else if (!FOptions.Style) Note = LfNoteNoList;
        else Note = FStyleLists.empty() ? LfNoteStyle : LfNoteStyleControlled;
        ShowNote(Note);
        StyleNoteLbl->hide();
    }
    LevelPanel->setVisible(Outline);
    BulPanel->setVisible(Real && Bullet);
    NumPanel->setVisible(Real && !Bullet);
    PrevLvlNumCmbBx->setVisible(Outline);
    PrevLvlNumLbl->setVisible(Outline);
    LegalChkBx->setVisible(Outline);
    RestartChkBx->setVisible(Outline && Model.Level > 0);
    // The level text beside the level-number list in an outline, across the panel otherwise.
    if (Outline) {
        LfPlace(LevelTextEdt, 100, 56, 150, 22);
        LfPlace(PrevLvlNumCmbBx, 254, 82, 62, 22);
        LfPlace(NumFollowCmbBx, 170, 110, 100, 22);
        LfPlace(NumFollowLbl, 0, 113, 165, 16);
    } else {
        LfPlace(LevelTextEdt, 100, 56, 216, 22);
        LfPlace(NumFollowCmbBx, 170, 86, 100, 22);
        LfPlace(NumFollowLbl, 0, 89, 165, 16);
    }
    LfPlace(RestartChkBx, 0, 140, 250, 18);
    LfPlace(LegalChkBx, 0, 162, 250, 18);
    if (LstBx) {
        // A one-time request by command 9501: after loading an entry the gallery keeps its present
        // items, instead of shrinking to those of the loaded kind.
        if (FSkipRebuild) FSkipRebuild = false;
        else RebuildGalleryList();
        // The visibility of 9500 is decided here, because it depends on the current list as well
        // as on the tab; LstBxClick leaves it out for that reason.
        CommandButtons[9500]->setVisible(TabCtrl2->currentIndex() == 0 && Real);
    } else {
        // Without a gallery there is no other way to obtain a list, so OK waits until a kind has
        // been chosen, unless the kind was fixed from the start.
        Buttons->Buttons[0]->setEnabled((FFlags & lfoFixedKind) || Real);
    }
    const int Tab = (FFlags & lfoFixedKind) && Real ? L->Kind() : Real ? L->Kind() : -1;
    TabCtrl1->setCurrentIndex(Tab);
    PreviewPntBx->update();
    FGuard = true;
}

// The common handler of the upper half. It writes the sender's value straight into the model's
// current level, then either refreshes the whole form, when other controls depend on the value, or
// just repaints the previews.
void TListForm::ControlChange(QObject* Sender) {
    if (!FGuard) return;
    FGalleryPick = false;   // what the upper half now shows is the choice
    TListLevel* Lv = Model.CurrentLevel();
    if (!Lv) return;
    const char16_t Own = OwnPlaceholder(*Model.Current, Model.Level);
    bool Rebuild = false;
    auto Twips = [](TValEdit* E) { return E->GetTwips(); };
    if (Sender == LevelLstBx) {
        Model.Level = std::max(0, LevelLstBx->currentRow());
        Rebuild = true;
    } else if (Sender == BulletedRBtn || Sender == NumberedRBtn) {
        Model.SetLevelType(Sender == BulletedRBtn);
        // A length that is not valid yet, for instance while it is being typed, is not stored; the
        // level keeps its last good value.
        Rebuild = true;
    } else if ((Sender == BulTextEdt || Sender == ParTextEdt) && static_cast<TValEdit*>(Sender)->IsValid()) {
        SetLevelTextIndent(*Lv, Twips(static_cast<TValEdit*>(Sender)));
    } else if ((Sender == BulPosEdt || Sender == NumPosEdt) && static_cast<TValEdit*>(Sender)->IsValid()) {
        SetLevelNumberPosition(*Lv, Twips(static_cast<TValEdit*>(Sender)));
    } else if (Sender == BulFollowCmbBx || Sender == NumFollowCmbBx) {
        Lv->Follow = uint8_t(static_cast<QComboBox*>(Sender)->currentIndex());
    } else if (Sender == NumStyleCmbBx) {
        SetLevelNumberStyle(*Lv, NumStyleCmbBx->currentData().toInt(), Own);
        Rebuild = true;
    } else if (Sender == StartEdt) {
        if (!StartEdt->IsValid()) return;
        Lv->StartNumber = StartEdt->Value;
        // The level text displays placeholders as start numbers, so it has to be redrawn with the
        // rest.
        Rebuild = true;
    } else if (Sender == RestartChkBx) {
        Lv->NoRestart = RestartChkBx->isChecked() ? 0 : 1;
    } else if (Sender == LegalChkBx) {
        Lv->Legal = LegalChkBx->isChecked() ? 1 : 0;
        Rebuild = true;
    } else if (Sender == NumAlignCmbBx) {
        Lv->Alignment = uint8_t(NumAlignCmbBx->currentIndex());
    }
    if (Rebuild) {
        RefreshControls();
    } else {
        PreviewPntBx->update();
        BulPntBx->update();
        // The second tab draws the associated list from the working copy, so its item changes with
        // the upper half.
        if (LstBx && TabCtrl2->currentIndex() == 1) LstBx->viewport()->update();
    }
}

// When LevelTextEdited reports true, the style box goes to "(None)" and the start box is disabled.
// This is done by hand because RefreshControls would reload the text and move the caret away from
// where the user is typing.
void TListForm::LevelTextChanged() {
    if (!FGuard) return;
    TListLevel* Lv = Model.CurrentLevel();
    if (!Lv) return;
    if (LevelTextEdited(*Lv, LevelTextEdt->Items(), OwnPlaceholder(*Model.Current, Model.Level))) {
        FGuard = false;
        NumStyleCmbBx->setCurrentIndex(NumStyleCmbBx->findData(255));
        StartEdt->setEnabled(false);
        FGuard = true;
    }
    PreviewPntBx->update();
}

// Caret goes into InsertLevelPlaceholder as the place of insertion and comes back as the new
// position, which the text box then takes over. If the call reports that the level got a number
// style, the style box shows decimal, code 0, and the start box opens again.
void TListForm::PrevLvlNumChosen(int Index) {
    TListLevel* Lv = Model.CurrentLevel();
    if (!Lv || Index < 0) return;
    int32_t Caret = LevelTextEdt->Caret();
    const bool Styled = InsertLevelPlaceholder(*Lv, Index, Caret, OwnPlaceholder(*Model.Current, Model.Level));
    FGuard = false;
    LevelTextEdt->SetItems(Lv->LevelText, Caret);
    if (Styled) {
        NumStyleCmbBx->setCurrentIndex(NumStyleCmbBx->findData(0));
        StartEdt->setEnabled(true);
    }
    PrevLvlNumCmbBx->setCurrentIndex(-1);
    FGuard = true;
    // The user can go on typing right after the inserted number.
    LevelTextEdt->setFocus();
    PreviewPntBx->update();
}

// Tab indexes equal list kinds. Clicking the tab of the present kind does nothing; otherwise the
// kind would be chosen anew over the edited list.
void TListForm::TabCtrl1Change(int Index) {
    if (IsRealList(Model.Current) && Model.Current->Kind() == Index) return;
    Model.ChooseKind(Index);
    RefreshControls();
}

// Lets the user pick a character, starting from the level's present font and first character, or
// Arial and a space when there is none. Level stays untouched on Cancel; on success the whole
// level text becomes the one chosen character.
bool ChooseBulletSymbol(TListLevel& Level) {
    std::string Font = "Arial";
    const int32_t F = Level.CharFormat[csFont];
    if (F != UnsetInt32 && FontManagerExists())
        if (const TRegFont* R = FontManager().Font(F)) Font = R->GetFaceName();
    const uint32_t Char = Level.LevelText.empty() ? 32u : uint32_t(Level.LevelText[0]);
    const uint32_t Chosen = PickSymbol(Font, Char, nullptr, PickSymbolChangeFont);
    // 0 means Cancel. Characters above 0xFFFF are refused, because the text takes the bullet as
    // one 16-bit unit: 0x2022 passes, 0x1F600 does not.
    if (Chosen == 0 || Chosen > 0xFFFF) return false;
    Level.LevelText = WideString(1, char16_t(Chosen));
    // PickSymbol may have changed Font, so the level's font is set from the returned name.
    if (FontManagerExists()) Level.CharFormat[csFont] = FontManager().FindOrAddFont(Font, int32_t(0x80000000), true);
    // A level shows either a symbol or a picture, so the picture has to go for the symbol to take
    // effect.
    Level.PictureBullet = nullptr;
    return true;
}

bool TListForm::BulSymbolBtnClick() {
    TListLevel* Lv = Model.CurrentLevel();
    if (!Lv || !ChooseBulletSymbol(*Lv)) return false;
    RefreshControls();
    return true;
}

// Borrows the program's shared picture dialog. Its options and file name and the process's current
// directory are saved first and put back on every way out after that, so other users of the dialog
// do not notice.
bool ChoosePictureBullet(TListLevel& Level, TDoc& Doc) {
    TExOpenDialog* Dialog = MainFileDialogs().OpenPicDlg.get();
    if (!Dialog) return false;
    const TOpenOptions SavedOptions = Dialog->Options;
    const std::string SavedName = Dialog->FileName;
    const std::string SavedDir = QDir::currentPath().toStdString();
    std::string& Last = Options.Internal.LastBulPic;
    // A remembered picture that no longer exists is forgotten, and the folder choice below then
    // applies.
    if (!Last.empty() && !FileExists(Last)) Last.clear();
    Dialog->Options = TOpenOptions(Dialog->Options & ~ofAllowMultiSelect);
    Dialog->FileName = Last;
    // With no remembered file, the picture bullet folder is offered if it holds any files.
    // Otherwise the dialog keeps the folder it has, and only a dialog without one is sent to the
    // user's pictures folder.
    if (Last.empty()) {
        const std::string Bullets = PictureBulletFolder();
        std::vector<std::string> Files;
        if (!Bullets.empty() && FolderExists(Bullets)) ListFilesInTree(Bullets, "*.*", Files, false);
        if (!Files.empty()) Dialog->SetInitialDir(Bullets);
        else if (Dialog->InitialDir().empty())
            Dialog->SetInitialDir(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation).toStdString());
    }
    bool Changed = false;
    if (Dialog->Execute()) {
        Last = Dialog->FileName;
        // FilterIndex counts from 1 and the picture type from 0, so the third filter gives type 2.
        // If the file cannot be turned into a picture, the level stays as it was and the result is
        // false, though the file name is still remembered.
        if (TShape* Shape = Doc.CreatePictureFromFile(Dialog->FileName, uint8_t(Dialog->FilterIndex - 1), 0)) {
            Level.PictureBullet = Shape;
            Changed = true;
        }
    }
    QDir::setCurrent(QString::fromStdString(SavedDir));
    Dialog->Options = SavedOptions;
    Dialog->FileName = SavedName;
    return Changed;
}

bool TListForm::BulPicBtnClick() {
    TListLevel* Lv = Model.CurrentLevel();
    if (!Lv || !ChoosePictureBullet(*Lv, FDoc)) return false;
    RefreshControls();
    return true;
}

// Serves the font buttons of both panels. FontPreviewText is shared with the font dialog, so it is
// set before the call and cleared after it on Cancel too. The dialog works on a copy, and the
// level changes only on OK.
void TListForm::FntBtnClick() {
    TListLevel* Lv = Model.CurrentLevel();
    if (!Lv) return;
    FontPreviewText = FDoc.ListLevelSampleText(*Model.Current, Model.Level);
    TCharFormat F = Lv->CharFormat;
    if (RunFontFormatDialog(F, fdoAllowUndefined | fdoNoHighlight, 9000)) {
        Lv->CharFormat = F;
        RefreshControls();
    }
    FontPreviewText.clear();
}

void TListForm::BulPicSizeBtnClick() {
    if (!IsRealList(Model.Current)) return;
    if (RunBulletPictureSizeDialog(*Model.Current, Model.Level, FDoc, &FOptions, lpfCentred)) {
        PreviewPntBx->update();
        BulPntBx->update();
    }
}

// Checks the boxes of the visible panel in their order on screen, reports the first bad one and
// stops. Disabled boxes are skipped, such as the start number of a level without a number style.
// Without a current level there is nothing to check.
bool TListForm::ValidateLevelBoxes() {
    TListLevel* Lv = Model.CurrentLevel();
    if (!Lv) return true;
    std::vector<TValEdit*> Order;
    if (IsBulletStyle(Lv->NumberStyle)) Order = {BulPosEdt, BulTextEdt};
    else Order = {StartEdt, NumPosEdt, ParTextEdt};
    for (TValEdit* E : Order)
        if (E->isEnabled() && !E->IsValid()) {
            E->ReportInvalid();
            return false;
        }
    return true;
}

// The picked gallery item is loaded first and the boxes are checked afterwards, so the check sees
// the values that will be returned. If 9501 is not available, for example because the item equals
// the current list, the load is skipped.
void TListForm::ButtonClick(QObject* Sender) {
    // A gallery item clicked once and then OK: the item is what the user chose.
    if (IsDlgButton(Sender, 0) && FGalleryPick && TabCtrl2 && TabCtrl2->currentIndex() == 0 &&
        GalleryCommandEnabled(9501))
        RunGalleryCommand(9501);
    if (IsDlgButton(Sender, 0) && !ValidateLevelBoxes()) {
        // Keeps the dialog open, so the user can correct the reported box.
        SetModalResult(mrNone);
        return;
    }
    TStdDlgForm::ButtonClick(Sender);
}

// RunListFormatDialog asks after the dialog has closed, when no control is visible any more; the
// flag test is what makes the choice available then. Without the flag the result is 0.
int32_t TListForm::ApplyTo() const { return ApplyToCmbBx->isVisible() || (FFlags & lfoApplyTo) ? ApplyToCmbBx->currentIndex() : 0; }

// ---------------------------------------------------------------------------
// The lower half: the List Gallery editor

int32_t TListForm::GalleryOffset() const { return (FFlags & lfoNoListItem) ? 1 : 0; }

// Null has two meanings: no such row, or the "no list" row. Callers that must tell them apart
// compare the row with GalleryOffset().
TAutoList* TListForm::ItemList(int32_t Item) const {
    if (!LstBx || Item < 0 || Item >= LstBx->count()) return nullptr;
    return static_cast<TAutoList*>(LstBx->item(Item)->data(Qt::UserRole).value<void*>());
}

// Refills the list for the current tab. Items hold plain pointers to the lists, so it has to run
// again after entries are added, moved or discarded, before an old item is used.
void TListForm::RebuildGalleryList() {
    if (!LstBx) return;
    // Clears the flag on leaving the function by any path. While it is set, row changes caused by
    // refilling do not count as the user's pick.
    struct TRebuilding {
        bool& Flag;
        explicit TRebuilding(bool& F) : Flag(F) { Flag = true; }
        ~TRebuilding() { Flag = false; }
    } Rebuilding(FRebuildingGallery);
    const int Selected = LstBx->currentRow();
    LstBx->clear();
    auto Add = [this](TAutoList* L) {
        auto* Item = new QListWidgetItem(LstBx);
        Item->setData(Qt::UserRole, QVariant::fromValue(static_cast<void*>(L)));
        Item->setSizeHint(QSize(ScaleToUIFont(118), ScaleToUIFont(150)));
    };
    const bool StyleTab = TabCtrl2->currentIndex() == 1;
    if (StyleTab) {
        for (TAutoList* L : FStyleLists) Add(L);
        const auto It = std::find(FStyleLists.begin(), FStyleLists.end(), Model.AssociatedList);
        if (It != FStyleLists.end()) LstBx->setCurrentRow(int(It - FStyleLists.begin()));
        LstBx->setProperty("qvTag", 9520);
    } else {
        if (FFlags & lfoNoListItem) Add(nullptr);
        // With a real current list the tab is narrowed to the gallery entries of its kind;
        // otherwise the whole gallery is offered. GalleryCommandEnabled repeats this distinction
        // when it works out the rows of a kind.
        if (IsRealList(Model.Current))
            for (TAutoList* L : ListGallery().Kinds[size_t(std::clamp(Model.Current->Kind(), 0, 2))]) Add(L);
        else
            for (const auto& L : ListGallery().Doc->Lists) Add(L.get());
        LstBx->setProperty("qvTag", 9501);
        // Restores the row number, not the entry, so callers that moved or added an entry set the
        // row themselves afterwards.
        if (Selected >= 0 && Selected < LstBx->count()) LstBx->setCurrentRow(Selected);
    }
    // One record more than there are rows, as record 0 belongs to the upper preview: 5 rows need 6
    // records.
    FMetrics.resize(size_t(LstBx->count()) + 1);
    LstBxClick();
}

// Draws one gallery row. The small version also stores its metrics for PreviewHitTest; the
// full-size version leaves them alone. A null list, the "no list" row, is passed on to
// DrawListPreview as it is.
void TListForm::PaintGalleryItem(int32_t Item, TServiceBitmap& Bitmap, const TRect& Rect, bool FullSize) {
    TGenerateListPreviewOptions O = TGenerateListPreviewOptions::Create(&FOptions);
    const bool StyleTab = TabCtrl2 && TabCtrl2->currentIndex() == 1;
    TAutoList* L = ItemList(Item);
    if (Item < GalleryOffset() && !StyleTab) L = nullptr;
    if (StyleTab) {
        CollectStyleNames(L, O);
    } else {
        CollectStyleNames(FOptions.List ? FOptions.List : (IsRealList(Model.Current) ? Model.Current : nullptr), O);
        O.HideStyleNames = true;
    }
    // The associated list is drawn from the working copy, so changes made in the upper half show
    // up before OK writes them into the list itself.
    const TAutoList* Drawn = Model.AssociatedList && L == Model.AssociatedList ? Model.Current : L;
    if (FullSize) {
        DrawListPreview(Drawn, Model.Level, &FDoc, LfBackground(), nullptr, &O,
                        IsListGalleryDefault(L) ? lpfDefaultMarker : 0, AutoPreviewLines, Rect, Bitmap);
        return;
    }
    // A repaint can come before RebuildGalleryList has sized the records. Row 4 uses record 5 and
    // so needs 6 of them.
    if (FMetrics.size() <= size_t(Item) + 1) FMetrics.resize(size_t(Item) + 2);
    DrawListPreview(Drawn, Model.Level, &FDoc, LfBackground(), &FMetrics[size_t(Item) + 1], &O,
                    IsListGalleryDefault(L) ? lpfDefaultMarker : 0, AutoPreviewLines, Rect, Bitmap);
    FMetrics[size_t(Item) + 1].ItemIndex = Item;
}

// The one place that holds the conditions of the commands. The buttons, the double click and the
// OK button consult it before RunGalleryCommand, which repeats just some of the checks.
bool TListForm::GalleryCommandEnabled(int32_t Id) {
    if (!LstBx) return false;
    const int32_t T = TabCtrl2->currentIndex();
    const int32_t Sel = LstBx->currentRow();
    const int32_t O = GalleryOffset();
    TAutoList* L = Sel >= O || T == 1 ? ItemList(Sel) : nullptr;
    const bool Real = IsRealList(Model.Current);
    switch (Id) {
    case 9500: case 9502: return T == 0;
    case 9501:
        if (T != 0 || Sel < 0) return false;
        // The "no list" row can be loaded whenever there is something to replace, the mixed marker
        // included.
        if (O == 1 && Sel == 0) return Model.Current != nullptr;
        return Sel >= O && L && (!Real || !L->SameFormat(*Model.Current, 0));
    case 9503: case 9504: return T == 0 && Sel >= O && L;
    case 9505: case 9506: {
        if (T != 0 || Sel < O || !L) return false;
        // First: the item of the first entry of L's kind.
        int32_t First = 0;
        // Unless the list is narrowed to one kind, the rows of L's kind begin further down. This
        // counts on entries of one kind standing together in the gallery.
        if (!Real) First = std::max(0, ListGalleryIndexOf(ListGallery().Kinds[size_t(std::clamp(L->Kind(), 0, 2))].front()));
        const int32_t Count = int32_t(ListGallery().Kinds[size_t(std::clamp(L->Kind(), 0, 2))].size());
        // Left needs a row above the first of its kind, right one below the last. With First = 3,
        // Count = 4 and a "no list" row, the kind fills rows 4 to 7: left works from 5 on, right
        // up to 6. Without that row it fills 3 to 6, and right works up to 5.
        return Id == 9505 ? Sel > First + O : Sel < First + Count - (1 - O);
    }
    case 9507: return T == 0 && Sel >= O && L && !IsListGalleryDefault(L);
    case 9508: return ListGalleryChanged();
    case 9520: return T == 1 && Sel >= 0 && L && L != Model.AssociatedList;
    case 9521: return T == 1 && Model.AssociatedList != nullptr;
    default: return false;
    }
}

// Updates the command buttons to the tab and selected row. It has to be called after changes to
// the gallery that do not change the row, since no signal comes then.
void TListForm::LstBxClick() {
    if (!LstBx) return;
    const bool StyleTab = TabCtrl2->currentIndex() == 1;
    for (auto& [Id, B] : CommandButtons) {
        const bool OnTab = Id == 9500 ? !StyleTab : (Id >= 9520) == StyleTab;
        if (Id != 9500) B->setVisible(OnTab);
        B->setEnabled(GalleryCommandEnabled(Id));
    }
    const int32_t Sel = LstBx->currentRow();
    TAutoList* L = Sel >= GalleryOffset() ? ItemList(Sel) : nullptr;
    // With an entry selected the hint names its kind, because there is a separate default for each
    // kind.
    CommandButtons[9507]->setToolTip(L ? QString::fromStdString(LfFormat("Set as default %s list format",
                                                                         ListKindName(L->Kind())))
                                       : QStringLiteral("Set highlighted list format as default"));
}

// Gallery changes take effect at once and closing the dialog does not take them back, so the
// second button is renamed from Cancel to Close.
void TListForm::MarkGalleryChanged() {
    SetListGalleryChanged(true);
    if (QPushButton* Cancel = CancelButton()) Cancel->setText(QStringLiteral("Close"));
}

// The place of the new entry is up to InsertListGalleryEntry, so after the rebuild its row is
// found by comparing pointers.
void TListForm::InsertIntoGallery(const TAutoList& List) {
    TAutoList* Added = InsertListGalleryEntry(List);
    MarkGalleryChanged();
    FGuard = false;
    RebuildGalleryList();
    for (int I = 0; I < LstBx->count(); ++I)
        if (ItemList(I) == Added) LstBx->setCurrentRow(I);
    FGuard = true;
    LstBxClick();
}

// Runs the same dialog, without its gallery, on a list for the gallery. On OK the result ends up
// in List: if the dialog produced a new object it is copied over, and Owned frees that object on
// return. False means Cancel or a result that is not a real list.
bool TListForm::RunNested(TAutoList& List, const char* Caption, uint8_t NestedFlags) {
    TGenerateListPreviewOptions O = TGenerateListPreviewOptions::Create(&FOptions);
    O.HideStyleNames = true;
    O.UseStartLevel = true;
    O.AssociatedList = Model.AssociatedList;
    TAutoList* InOut = &List;
    int32_t Level = Model.Level;
    std::unique_ptr<TAutoList> Owned;
    if (!RunListFormatDialog(InOut, Level, FDoc, Caption, nullptr, &O, NestedFlags, &Owned)) return false;
    if (!IsRealList(InOut)) return false;
    if (InOut != &List) List.Assign(*InOut);
    return true;
}

// Carries out a command that GalleryCommandEnabled has allowed. Loading, associating and
// dissociating change this form's model; the others change the shared gallery at once.
void TListForm::RunGalleryCommand(int32_t Id) {
    FGalleryPick = false;
    const int32_t Sel = LstBx->currentRow();
    const int32_t O = GalleryOffset();
    TAutoList* L = ItemList(Sel);
    switch (Id) {
    case 9500: {
        // The list in the upper half is what gets added, so its boxes must hold valid values
        // first.
        if (!IsRealList(Model.Current) || !ValidateLevelBoxes()) return;
        // An entry with the same format is highlighted before the question appears, so the user
        // can see which one it is.
        if (TAutoList* Same = FindListGalleryEntry(*Model.Current)) {
            for (int I = 0; I < LstBx->count(); ++I)
                if (ItemList(I) == Same) {
                    LstBx->setCurrentRow(I);
                    LstBx->scrollToItem(LstBx->item(I));
                }
            LstBxClick();
            if (ShowMessageBox("The List Gallery already contains a list with identical formatting. Adding this list "
                               "would create a duplicate entry in the List Gallery. Do you still want to add this list "
                               "to the List Gallery?",
                               mkConfirmation, mbsYesNo) != mrYes)
                return;
        }
        InsertIntoGallery(*Model.Current);
        return;
    }
    case 9501:
        if (Sel < O) {
            Model.LoadEntry(nullptr);
        } else if (L) {
            Model.LoadEntry(L);
            if (!Model.AssociatedList) FSkipRebuild = true;
        }
        RefreshControls();
        return;
    case 9502: {
        const int32_t Kind = IsRealList(Model.Current) ? Model.Current->Kind() : 0;
        TAutoList New;
        // A new format starts from the gallery's default for the kind. Its pictures are copied
        // into this document, because the nested dialog works with this document and not with the
        // gallery's.
        if (const TAutoList* D = ListGalleryDefaultEntry(Kind)) New.AssignCopyingPictures(*D, FDoc);
        if (RunNested(New, "New List Format", IsRealList(Model.Current) ? lfoFixedKind : 0)) InsertIntoGallery(New);
        return;
    }
    case 9503: {
        if (!L) return;
        // The user edits a copy, so Cancel leaves the gallery entry alone. Pictures go into this
        // document for editing and on OK back into the gallery's own document, which must not
        // depend on this one.
        TAutoList Copy;
        Copy.AssignCopyingPictures(*L, FDoc);
        if (!RunNested(Copy, "Edit List Format", lfoFixedKind)) return;
        L->AssignCopyingPictures(Copy, *ListGallery().Doc);
        MarkGalleryChanged();
        LstBx->viewport()->update();
        LstBxClick();
        return;
    }
    case 9504: {
        if (!L) return;
        // A default entry cannot be deleted, so a kind that has a default does not lose it this
        // way; another entry has to be made the default first.
        if (IsListGalleryDefault(L)) {
            ShowInfoBox(LfFormat("The selected list cannot be deleted because it is the default %s list in the List Gallery.",
                                 ListKindName(L->Kind())));
            return;
        }
        if (ShowMessageBox("Are you sure that you want to delete the selected list from the List Gallery?", mkConfirmation,
                           mbsYesNo) != mrYes)
            return;
        if (!DeleteListGalleryEntry(L)) return;
        MarkGalleryChanged();
        FGuard = false;
        // takeItem hands over the item, which therefore has to be deleted. The selection stays on
        // the same row, or moves to the new last one: after deleting row 5 of 0 to 5, five items
        // remain and row 4 is selected.
        delete LstBx->takeItem(Sel);
        LstBx->setCurrentRow(std::min(Sel, LstBx->count() - 1));
        FGuard = true;
        LstBxClick();
        return;
    }
    case 9505: case 9506: {
        if (!L || !MoveListGalleryEntry(L, Id == 9505 ? -1 : 1)) return;
        MarkGalleryChanged();
        FGuard = false;
        RebuildGalleryList();
        // The rebuild has restored the old row number, which now belongs to the neighbour; the
        // selection follows the moved entry.
        LstBx->setCurrentRow(Sel + (Id == 9505 ? -1 : 1));
        FGuard = true;
        LstBxClick();
        return;
    }
    case 9507:
        if (!L) return;
        SetListGalleryDefault(L);
        MarkGalleryChanged();
        LstBx->viewport()->update();
        LstBxClick();
        return;
    case 9508:
        if (ShowMessageBox("Are you sure that you want to restore the default List Gallery?", mkConfirmation, mbsYesNo) !=
            mrYes)
            return;
        // The list items still point at the discarded entries until RefreshControls rebuilds them.
        // The button text is set directly, because MarkGalleryChanged would also mark the gallery
        // as changed.
        DiscardListGallery();
        if (QPushButton* Cancel = CancelButton()) Cancel->setText(QStringLiteral("Close"));
        RefreshControls();
        return;
    case 9520: {
        if (!L) return;
        // The chosen list is copied into the working list of its kind and edited there. The
        // document's list stays as it is until TakeResult writes the copy back on OK.
        Model.AssociatedList = L;
        const int32_t K = std::clamp(L->Kind(), 0, 2);
        Model.Working[size_t(K)]->Assign(*L);
        Model.Current = Model.Working[size_t(K)].get();
        Model.KindChosen = true;
        // The levels of an outline also become the bullet or number templates of their positions,
        // each according to its own style.
        if (!L->SingleLevel)
            for (int32_t I = 0; I < ListLevelCount; ++I) {
                const TListLevel& Lv = L->Levels[size_t(I)];
                (IsBulletStyle(Lv.NumberStyle) ? Model.Templates.Bullet : Model.Templates.Number)[size_t(I)] = Lv;
            }
        RefreshControls();
        ShowOptionalMessageBox(LfFormat(LfAssociated, LfStyleName(FOptions.Style)), mkInformation, 35);
        return;
    }
    case 9521:
        // Only the link is removed. The working copy keeps its format, so the style can go on with
        // a separate list that looks the same.
        Model.AssociatedList = nullptr;
        TabCtrl2->setCurrentIndex(0);
        RefreshControls();
        return;
    default: return;
    }
}

// Turns the model's state into the list to use after OK. Null means "no list", Given means nothing
// was chosen, and the mixed marker can come back as well. A working list is released from the
// model, so its new owner must free it. Call it once, while the form still exists.
TAutoList* TListForm::TakeResult(TAutoList* Given) {
    if (Model.NoListLoaded && !IsRealList(Model.Current)) return nullptr;
    if (!Model.KindChosen) return Given;
    if (!IsRealList(Model.Current)) return Model.Current;
    if (Model.AssociatedList) {
        // Writes the edits into the shared list itself, so the other styles that use it take them
        // on too.
        Model.AssociatedList->Assign(*Model.Current);
        return Model.AssociatedList;
    }
    for (auto& W : Model.Working)
        if (W.get() == Model.Current) return W.release();
    return Model.Current;
}

// ---------------------------------------------------------------------------

bool RunListFormatDialog(TAutoList*& List, int32_t& Level, TDoc& Doc, const std::string& Caption, uint8_t* ApplyTo,
                         const TGenerateListPreviewOptions* Options, uint8_t Flags, std::unique_ptr<TAutoList>* Owned) {
    // Runs the dialog and hands its result back through List. On Cancel List and Level keep their
    // values. On OK List may be null or the mixed marker, so callers test IsRealList before using
    // it as a list.
    TAutoList* Given = List;
    if (!IsRealList(Given) && ApplyTo) *ApplyTo = 0;
    TListForm Form(Doc, Given, std::max(0, Level), Caption, Flags, Options);
    if (Form.ShowModal() != mrOk) return false;
    TAutoList* Result = Form.TakeResult(Given);
    // A list that is neither the one passed in nor the associated one came out of the form's
    // working lists and belongs to the caller. Owned takes it over; a caller that passes no Owned
    // gets it through List alone and has to free it.
    const bool New = IsRealList(Result) && Result != Given && Result != Form.Model.AssociatedList;
    if (New && Owned) Owned->reset(Result);
    List = Result;
    if (IsRealList(Result)) Level = Result->SingleLevel ? 0 : Form.Model.Level;
    // The form's own flags are asked, as its constructor drops lfoApplyTo when the given list is
    // not a real one.
    if (ApplyTo && (Form.Flags() & lfoApplyTo)) *ApplyTo = uint8_t(Form.ApplyTo());
    return true;
}

bool RunStyleListFormatDialog(TAutoList& List, bool StyleHasList, int32_t& Level, TDoc& Doc, const std::string& Caption,
                              bool& NoList) {
    // The dialog starts with "no list" unless the style has one. The result is copied into the
    // caller's List, and Owned frees the dialog's object on return. NoList is set only when true
    // is returned; List then keeps its old contents if NoList is true.
    TAutoList* Chosen = StyleHasList ? &List : nullptr;
    std::unique_ptr<TAutoList> Owned;
    if (!RunListFormatDialog(Chosen, Level, Doc, Caption, nullptr, nullptr, lfoGallery | lfoNoListItem, &Owned)) return false;
    if (Chosen == MixedListValue()) return false;
    NoList = !IsRealList(Chosen);
    if (!NoList && Chosen != &List) List.Assign(*Chosen);
    return true;
}

// ---------------------------------------------------------------------------
// The Bullet Picture Size dialog

int32_t ProposedBulletPictureSize(int32_t PictureHeightTwips) {
    // Finds the smallest whole point size whose font height is at least the picture's height in
    // pixels. The size is doubled to half-points and reduced to 85 percent: for I = 12 it tests 85
    // percent of 24 half-points. Font heights are negative, hence the minus sign. If even 2000 is
    // too small, the picture's height in points is returned.
    const int32_t Pixels = TwipsToPixels(PictureHeightTwips);
    for (int32_t I = 2; I <= 2000; ++I)
        if (-HalfPointsToFontHeight(ScaleByPercent(2 * I, 85)) >= Pixels) return I;
    return TwipsToHundredthsPt(PictureHeightTwips) / 100;
}

namespace {

// Edits the size of one level's picture bullet without changing the list;
// RunBulletPictureSizeDialog stores Result() after OK. Sizes are whole points in the dialog and
// half-points in the level's format, and 0x80000000 stands for a size that follows the paragraph.
class TBulPicSizeFrm : public TStdDlgForm {
public:
    TBulPicSizeFrm(TAutoList& List, int32_t Level, TDoc& Doc, const TGenerateListPreviewOptions* Options)
        : TStdDlgForm(nullptr, 470, 190), FList(List), FLevel(List.SingleLevel ? 0 : Level), FDoc(Doc),
          FOptions(TGenerateListPreviewOptions::Create(Options)) {
        setWindowTitle(QStringLiteral("Bullet Picture Size"));
        TListLevel& Lv = FList.Levels[size_t(FLevel)];
        FSaved = Lv.CharFormat[csSize];
        VarSizeRadBtn = new QRadioButton(
            QStringLiteral("&Variable size (relative to font size of corresponding paragraph end mark)"), this);
        LfPlace(VarSizeRadBtn, 8, 8, 454, 20);
        FixedSizeRadBtn = new QRadioButton(QStringLiteral("&Fixed size:"), this);
        LfPlace(FixedSizeRadBtn, 8, 36, 100, 20);
        SizeUpDnEdt = new TUpDownEdit(this);
        SizeUpDnEdt->SetSepDigits(0);
        SizeUpDnEdt->Min = 2;
        SizeUpDnEdt->Max = 2000;
        SizeUpDnEdt->Increment = 1;
        SizeUpDnEdt->SetTailString(" pt");
        LfPlace(SizeUpDnEdt, 110, 36, 80, 21);
        Preview = new TListPreviewBox(this);
        LfPlace(Preview, 250, 36, 212, 110);
        // The preview function reads the size from the list, so the tried size is written there
        // for the drawing and the old one is put back right after. The list is thus unchanged
        // between repaints and on Cancel.
        Preview->Paint = [this](TServiceBitmap& B, const TRect& R) {
            TListLevel& L = FList.Levels[size_t(FLevel)];
            const int32_t Keep = L.CharFormat[csSize];
            L.CharFormat[csSize] = FixedSizeRadBtn->isChecked() ? FSize * 2 : int32_t(0x80000000);
            DrawListPreview(&FList, FLevel, &FDoc, LfBackground(), nullptr, &FOptions, lpfCentred, 1, R, B);
            L.CharFormat[csSize] = Keep;
        };
        if (FSaved == int32_t(0x80000000)) {
            VarSizeRadBtn->setChecked(true);
            // With a variable size the box still gets a proposal that suits the picture's height,
            // ready for switching to a fixed size; 12 is used when there is no picture.
            FSize = Lv.PictureBullet ? ProposedBulletPictureSize(Lv.PictureBullet->Props.GoalHeight) : 12;
        } else {
            FixedSizeRadBtn->setChecked(true);
            // Half-points to points: 24 gives 12, and an odd 25 also gives 12.
            FSize = FSaved / 2;
        }
        SizeUpDnEdt->SetValue(std::clamp(FSize, 2, 2000));
        SizeUpDnEdt->setEnabled(FixedSizeRadBtn->isChecked());
        // Connected after the first SetValue, so filling the box does not trigger it. While the
        // typed text is not valid, FSize keeps the last good value for the preview.
        SizeUpDnEdt->OnValChange = [this](TValEdit*) {
            if (SizeUpDnEdt->IsValid()) FSize = SizeUpDnEdt->Value;
            Preview->update();
        };
        for (QRadioButton* B : {VarSizeRadBtn, FixedSizeRadBtn})
            connect(B, &QRadioButton::toggled, this, [this] {
                SizeUpDnEdt->setEnabled(FixedSizeRadBtn->isChecked());
                Preview->update();
            });
        Buttons->OnClick = [this](QObject* Sender) { ButtonClick(Sender); };
    }
    void ButtonClick(QObject* Sender) override {
        // The number matters only for a fixed size, so a bad entry does not stop OK when the
        // variable size is chosen.
        if (IsDlgButton(Sender, 0) && FixedSizeRadBtn->isChecked() && !SizeUpDnEdt->IsValid()) {
            SizeUpDnEdt->ReportInvalid();
            SetModalResult(mrNone);
            return;
        }
        TStdDlgForm::ButtonClick(Sender);
    }
    int32_t Result() const { return VarSizeRadBtn->isChecked() ? int32_t(0x80000000) : FSize * 2; }

    QRadioButton* VarSizeRadBtn;
    QRadioButton* FixedSizeRadBtn;
    TUpDownEdit* SizeUpDnEdt;
    TListPreviewBox* Preview;

private:
    TAutoList& FList;
    int32_t FLevel;
    TDoc& FDoc;
    TGenerateListPreviewOptions FOptions;
    int32_t FSaved = 0;
    int32_t FSize = 12;
};

} // namespace

bool RunBulletPictureSizeDialog(TAutoList& List, int32_t Level, TDoc& Doc, const TGenerateListPreviewOptions* Options,
                                uint32_t) {
    TBulPicSizeFrm Form(List, Level, Doc, Options);
    if (Form.ShowModal() != mrOk) return false;
    // The level is narrowed down as in the form, 0 for a single-level list, so that the size goes
    // to the level the user saw.
    List.Levels[size_t(List.SingleLevel ? 0 : std::clamp(Level, 0, 8))].CharFormat[csSize] = Form.Result();
    return true;
}

} // namespace qv

// ---------------------------------------------------------------------------
// Start-up: the dialog behind the List command and a style's list format

namespace qv {

namespace {

// The selection's list: nil for none, MixedListValue() for several.
TAutoList* LfSelectionList(TDoc& Doc, int32_t& Level) {
    // Looks at the format the selected paragraphs have in common. An unset list reference means
    // they differ, which gives the mixed marker; 0 means they agree on having no list. An unset
    // level is reported as 0.
    TPooledFragment Target = Doc.SelectionOrCaretPar();
    const TParFormat F = Doc.GetCommonParFormat(*Target);
    const int32_t Ref = GetParFormatField(F, paList);
    Level = GetParFormatField(F, paListLevel);
    if (Level == UnsetInt32) Level = 0;
    if (Ref == UnsetInt32) return MixedListValue();
    return Ref == 0 ? nullptr : ListOfRef(Ref);
}

// Shows the dialog for the selection and turns its result into at most one edit. Nothing is
// recorded when the result equals the list already there.
void LfListCommand() {
    TDoc* Doc = CurrentDoc();
    if (!Doc || !Doc->CanFormatListDirectly()) return;
    int32_t Level = 0;
    TAutoList* Given = LfSelectionList(*Doc, Level);
    TAutoList* List = Given;
    uint8_t ApplyTo = 0;
    std::unique_ptr<TAutoList> Owned;
    if (!RunListFormatDialog(List, Level, *Doc, "List", &ApplyTo, nullptr, lfoGallery | lfoNoListItem | lfoApplyTo,
                             &Owned))
        return;
    if (!List) {
        // Removing a list is an edit only if there was something to remove; for a mixed selection
        // Given is the marker, not null, so it counts.
        if (Given) Doc->PerformEdit(52, {});
        return;
    }
    if (!IsRealList(List)) return;
    TAutoList* Result = Owned ? Owned.get() : List;
    if (IsRealList(Given) && ApplyTo == 1) {
        // The whole list takes the new definition: one edit.
        if (!Given->SameFormat(*Result, 0)) Doc->PerformEdit(58, {Given, Result});
        return;
    }
    if (IsRealList(Given) && Given->SameFormat(*Result, 0)) return;
    // The dialog's result is not part of the document and is freed on return, so a list is added
    // to the document and given the same contents before the edit refers to it.
    TAutoList* Use = Doc->AddList();
    Use->Assign(*Result);
    Doc->PerformEdit(51, {Use});
}

void LfEditStyleListFormat(TDoc& Doc, int32_t StyleIndex) {
    TStyle* Style = Doc.Styles->At(StyleIndex);
    if (!Style) return;
    TGenerateListPreviewOptions Options;
    Options.Style = Style;
    Options.StyleIndex = StyleIndex;
    TAutoList* List = Style->List();
    // The style's own level, not an inherited one; when it is unset the dialog opens on the first
    // level.
    const int32_t OwnLevel = GetParFormatField(Style->ParFormat, paListLevel);
    int32_t Level = OwnLevel == UnsetInt32 ? 0 : OwnLevel;
    std::unique_ptr<TAutoList> Owned;
    const std::string Caption = "\"" + LfStyleName(Style) + "\" Style - List Format";
    if (!RunListFormatDialog(List, Level, Doc, Caption, nullptr, &Options, lfoGallery | lfoNoListItem, &Owned)) return;
    if (List == MixedListValue()) return;
    auto Info = std::make_unique<TFormatStyleListInfo>();
    // The change is made on a copy of the whole style sheet, and the edit receives the old state's
    // replacement in one piece. The document's own styles are not touched here.
    Info->NewStyles = std::make_unique<TStyleList>(&Doc);
    Info->NewStyles->AssignStyles(*Doc.Styles);
    TStyle* Changed = Info->NewStyles->At(StyleIndex);
    int32_t Ref = 0;
    // A new list has to be added to the document first, because a style refers to its list by
    // Ref(). Otherwise the existing list's reference is used, and 0 remains for "no list".
    if (Owned) {
        TAutoList* Added = Doc.AddList();
        Added->Assign(*Owned);
        Ref = Added->Ref();
    } else if (IsRealList(List)) {
        Ref = List->Ref();
    }
    SetParFormatField(Changed->ParFormat, paList, Ref);
    // A level means something only together with a list, so without one it is unset and not left
    // at its old value.
    if (Ref) SetParFormatField(Changed->ParFormat, paListLevel, Level);
    else UnsetParFormatField(Changed->ParFormat, paListLevel);
    Info->ChangedStyles.push_back(StyleIndex);
    // release() gives Info to the edit; it must not be used or freed here afterwards.
    Doc.PerformEdit(10, {Info.release()});
}

// The drop-down galleries of the Bullets, Numbering and Outline buttons.
void LfDrawDropDownItem(int Kind, size_t Index, void* Canvas) {
    // The hook passes the canvas as a plain pointer, so its type is restored here. An index beyond
    // the gallery's entries for the kind draws nothing.
    auto* C = static_cast<TMenuItemCanvas*>(Canvas);
    const auto& List = ListGallery().Kinds[size_t(std::clamp(Kind, 0, 2))];
    if (!C || !C->Painter || Index >= List.size()) return;
    const int W = C->Rect.Width(), H = C->Rect.Height();
    if (W <= 4 || H <= 4) return;
    TServiceBitmap Bitmap(W, H);
    Bitmap.AllocateBits();
    const QColor Frame = C->Selected ? QApplication::palette().highlight().color() : QApplication::palette().window().color();
    Bitmap.FillArea(0, 0, W, H, RGB(Frame.red(), Frame.green(), Frame.blue()));
    TDoc* Doc = CurrentDoc();
    // Outline previews depend on the level of the selection; for bullets and numbering, and
    // without a document, NoListLevel is passed.
    int32_t Level = NoListLevel;
    if (Doc && Kind == 2) LfSelectionList(*Doc, Level);
    // Bullets are drawn as a single line, the other kinds with the automatic number of lines.
    DrawListPreview(List[Index], Level, Doc, LfBackground(), nullptr, nullptr,
                    IsListGalleryDefault(List[Index]) ? lpfDefaultMarker : 0, Kind == 0 ? 1 : AutoPreviewLines,
                    TRect{2, 2, W - 2, H - 2}, Bitmap);
    Bitmap.DC.Flush();
    C->Painter->drawImage(C->Rect.Left, C->Rect.Top,
                          QImage(reinterpret_cast<const uchar*>(Bitmap.Bits()), W, H, W * 4, QImage::Format_RGB32));
}

// Applies a gallery entry to the selection. Index SIZE_MAX is the "no list" item, which removes an
// existing list and does nothing where there is none.
void LfUseDropDownItem(int Kind, size_t Index) {
    TDoc* Doc = CurrentDoc();
    if (!Doc || !Doc->CanFormatListDirectly()) return;
    if (Index == SIZE_MAX) {
        int32_t Level = 0;
        if (LfSelectionList(*Doc, Level)) Doc->PerformEdit(52, {});
        return;
    }
    const auto& List = ListGallery().Kinds[size_t(std::clamp(Kind, 0, 2))];
    if (Index >= List.size()) return;
    // A list of the document with the same format is reused, start numbers aside, so repeated use
    // of one button does not pile up equal lists. Otherwise the entry is copied in together with
    // its pictures.
    TAutoList* Use = nullptr;
    for (const auto& L : Doc->Lists)
        if (L->SameFormat(*List[Index], lcIgnoreStartNumbers)) {
            Use = L.get();
            break;
        }
    if (!Use) {
        Use = Doc->AddList();
        Use->AssignCopyingPictures(*List[Index], *Doc);
    }
    Doc->PerformEdit(51, {Use});
}

} // namespace

bool ChooseBulletForSelection(TDoc& Doc, const std::function<bool(TListLevel& Level)>& Choose) {
    int32_t Unused = 0;
    TAutoList* List = LfSelectionList(Doc, Unused);
    // A selection without a list, or with several, has no single bullet to change.
    if (!IsRealList(List) || !Choose) return false;
    // The level of the first selected paragraph.
    TPooledFragment Target = Doc.SelectionOrCaretPar();
    TDocRange Extent;
    Target->GetExtent(Extent);
    const TPar* First = Doc.Par(Extent.Start.Par);
    int32_t Level = First ? GetParFormatField(First->ParFormat, paListLevel) : 0;
    // An unset level counts as the first, and a single-level list has no other; the clamp below
    // keeps the index inside Levels.
    if (Level == UnsetInt32 || List->SingleLevel) Level = 0;
    Level = std::clamp(Level, 0, ListLevelCount - 1);
    // Choose works on a copy, so if it returns false the document's list has not been changed.
    auto Copy = std::make_unique<TAutoList>();
    Copy->Assign(*List);
    if (!Choose(Copy->Levels[size_t(Level)])) return false;
    // When the whole list is selected at this level, its definition is changed in place. Otherwise
    // the selected paragraphs get a new list, so that the unselected ones keep their old bullet.
    if (Doc.ListWhollySelected(List, Level)) {
        Doc.PerformEdit(58, {List, Copy.get()});
    } else {
        TAutoList* Added = Doc.AddList();
        Added->Assign(*Copy);
        Doc.PerformEdit(51, {Added});
    }
    Doc.Repaint();
    RequestUIUpdate();
    return true;
}

// Connects the dialog to the command, style and toolbar code, which call it only through these
// hooks. It has to run at start-up, before any of those commands is used.
void InstallListFormatDialog() {
    FormatCommandServices().ListFormatCommand = LfListCommand;
    FormatCommandServices().ChooseBulletForSelection = [](TDoc& Doc, bool Picture) {
        if (Picture) ChooseBulletForSelection(Doc, [&Doc](TListLevel& Level) { return ChoosePictureBullet(Level, Doc); });
        else ChooseBulletForSelection(Doc, [](TListLevel& Level) { return ChooseBulletSymbol(Level); });
    };
    SetStyleListFormatEditor(LfEditStyleListFormat);
    ToolbarManagerHooks().DrawListGalleryItem = LfDrawDropDownItem;
    ToolbarManagerHooks().UseListGalleryItem = LfUseDropDownItem;
}

} // namespace qv
