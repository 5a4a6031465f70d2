/*
 * Runs the dialogs that save a document as a web page and draws the background preview shown in
 * them. SaveAsWebPage holds the page layout, asks for a file name, fills the form through Setup
 * and writes the page once the form ends with OK. The controls for picture folder, colour and
 * background picture write straight into Options.SaveAsWeb, and Refresh reads the colour and
 * picture back from there. The text edits reach the options and Fields only through Validate,
 * which therefore has to run before SaveTo. Cancel is handled by putting back a copy of the
 * options taken before the form was built.
 */
#include "formats/SaveAsWebForm.h"

#include "commands/FileCommands.h"
#include "document/Doc.h"
#include "foundation/CommonDlg.h"
#include "foundation/Files.h"
#include "foundation/MsgBox.h"
#include "foundation/Options.h"
#include "foundation/ServiceBitmap.h"
#include "foundation/Units.h"
#include "platform/Gdi.h"
#include "platform/Locale.h"
#include "platform/Shell.h"
#include "shell/ExOpenDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSignalBlocker>

#include <algorithm>
#include <filesystem>

namespace qv {

std::function<int(TSaveAsWebForm&)> SaveAsWebDialogScript;
std::function<std::string(const std::string& Offered)> WebPageFileDialogScript;

namespace {

// Marks "(None)" in the colour list's item data. An RGB value fills only the low 24 bits, so no
// real colour can equal it. The options store UnsetInt32 for the same state, and SwOptionColor and
// BkColorCmbBxChange convert between the two.
constexpr int32_t SwNoColor = int32_t(0x80000000);

std::string SwPreviewFolder;   // the last browser preview's folder, for the run

QRect SwRect(int X, int Y, int W, int H) { return QRect(ScaleToUIFont(X), ScaleToUIFont(Y), ScaleToUIFont(W), ScaleToUIFont(H)); }

// Goes channel by channel because a Windows colour value keeps red in its low byte, while Qt's
// packed colours keep blue there; passing the number on directly would swap the two.
QColor SwQColor(TColor C) { return QColor(GetRValue(C), GetGValue(C), GetBValue(C)); }

// The length is passed explicitly and counts UTF-16 units, so a character outside the basic plane
// counts as two.
WideString SwWide(const QString& S) { return WideString(reinterpret_cast<const char16_t*>(S.utf16()), size_t(S.size())); }

// The colours of the list after "(None)".
struct TSwColor {
    const char* Name;
    TColor Color;
};
// The entries appear in this order, and the colour value is the key by which Setup and Refresh
// find an entry. Each colour must therefore occur once: with a duplicate, the first entry would be
// shown as chosen for both.
const TSwColor SwColors[] = {
    {"Black", RGB(0, 0, 0)},         {"Maroon", RGB(128, 0, 0)},   {"Green", RGB(0, 128, 0)},
    {"Olive", RGB(128, 128, 0)},     {"Navy", RGB(0, 0, 128)},     {"Purple", RGB(128, 0, 128)},
    {"Teal", RGB(0, 128, 128)},      {"Gray", RGB(128, 128, 128)}, {"Silver", RGB(192, 192, 192)},
    {"Red", RGB(255, 0, 0)},         {"Lime", RGB(0, 255, 0)},     {"Yellow", RGB(255, 255, 0)},
    {"Blue", RGB(0, 0, 255)},        {"Fuchsia", RGB(255, 0, 255)}, {"Aqua", RGB(0, 255, 255)},
    {"White", RGB(255, 255, 255)},   {"Cream", RGB(255, 251, 240)}, {"Light Yellow", RGB(255, 255, 224)},
    {"Light Blue", RGB(224, 240, 255)}, {"Light Green", RGB(224, 255, 224)},
};

QIcon SwSwatch(QColor Color) {
    QPixmap P(ScaleToUIFont(16), ScaleToUIFont(12));
    P.fill(Color);
    QPainter G(&P);
    // A one-pixel pen covers one pixel more than the size given to drawRect, hence the size less
    // one; otherwise the right and bottom edges would fall outside the swatch.
    G.setPen(Qt::black);
    G.drawRect(0, 0, P.width() - 1, P.height() - 1);
    return QIcon(P);
}

// Folds the unset value and any other negative number into SwNoColor, so callers compare with one
// value. Zero is kept, as it is black.
int32_t SwOptionColor() {
    const int32_t C = Options.SaveAsWeb.BkClr;
    return C == UnsetInt32 || C < 0 ? SwNoColor : C;
}

} // namespace

// Paints in layers: the colour, the tiled picture over it, then the sample text and the frame. A
// side below 1 is raised to 1, because a painter cannot work on an empty image. A picture that is
// missing or cannot be decoded is passed over, leaving the plain colour.
QImage DrawWebBackgroundPreview(int Width, int Height, double Zoom) {
    QImage Image(std::max(1, Width), std::max(1, Height), QImage::Format_RGB32);
    const int32_t Color = SwOptionColor();
    const TColor WindowColor = GetSysColor(COLOR_WINDOW);
    const TColor Back = Color == SwNoColor ? WindowColor : TColor(Color);
    Image.fill(SwQColor(Back));
    QPainter G(&Image);
    bool PictureShown = false;
    const std::string& Picture = Options.SaveAsWeb.BkImg;
    if (!Picture.empty() && FileExists(Picture)) {
        QImage Tile(QString::fromStdString(Picture));
        if (!Tile.isNull()) {
            // The page is 12240 twips wide; the preview shows it at the document's zoom.
            const double Scale = Width / (12240.0 / 1440.0 * 96.0 * std::max(0.01, Zoom));
            // At 96 pixels an inch the page is 816 pixels wide, so a preview 150 wide at zoom 1.0
            // has a scale of about 0.184, and a tile 400 wide becomes 74. A larger zoom gives
            // smaller tiles. The minimum of 2 also keeps the loops below moving: a tile rounded to
            // 0 would make them step by nothing and never end.
            const int W = std::max(2, int(Tile.width() * Scale + 0.5));
            const int H = std::max(2, int(Tile.height() * Scale + 0.5));
            const QImage Scaled = Tile.scaled(W, H, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            for (int Y = 0; Y < Image.height(); Y += H)
                for (int X = 0; X < Image.width(); X += W) G.drawImage(X, Y, Scaled);
            PictureShown = true;
        }
    }
    const TColor WindowText = GetSysColor(COLOR_WINDOWTEXT);
    // Back is hidden once a picture covers it, so the text colour is matched to Back only when no
    // picture was drawn.
    const TColor Text = PictureShown ? WindowText : VisibleColorOn(WindowText, Back);
    QFont Font(QStringLiteral("Arial"));
    Font.setPointSize(8);
    G.setFont(Font);
    G.setPen(SwQColor(Text));
    const int LineHeight = G.fontMetrics().height();
    const int TextWidth = G.fontMetrics().horizontalAdvance(QStringLiteral("Preview"));
    for (int I = 0; I < 6; ++I) {
        // Odd lines are moved 5 pixels to the right, so the samples do not all lie over the same
        // columns of the background.
        const int X = (Image.width() - TextWidth) / 2 + (I % 2 ? 5 : 0);
        const int Y = 5 + I * LineHeight;
        G.drawText(QRect(X, Y, TextWidth + 2, LineHeight), Qt::AlignLeft | Qt::AlignTop, QStringLiteral("Preview"));
    }
    G.setBrush(Qt::NoBrush);
    G.drawRect(0, 0, Image.width() - 1, Image.height() - 1);
    return Image;
}

// FileName is both the offer and the answer. Cancel leaves it as it was, so a caller may go on
// using the old name.
bool RunWebPageFileDialog(std::string& FileName) {
    if (WebPageFileDialogScript) {
        const std::string Chosen = WebPageFileDialogScript(FileName);
        if (Chosen.empty()) return false;
        FileName = Chosen;
        return true;
    }
    // The main window's web-page dialog, with its preview and folder history.
    TExSaveDialog& Dialog = *MainFileDialogs().SaveAsWebDlg;
    // The dialog object is shared with the main window, so folder and name are set on each call
    // rather than taken from its last use.
    Dialog.SetInitialDir(ExtractFilePath(FileName));
    Dialog.FileName = ExtractFileName(FileName);
    if (!Dialog.Execute()) return false;
    FileName = Dialog.FileName;
    return !FileName.empty();
}

const std::string& WebPreviewFolder() { return SwPreviewFolder; }

// Only builds and connects the controls; no option is read here, so Setup has to run before the
// form is shown. Places are given in unscaled units that SwRect scales to the UI font.
TSaveAsWebForm::TSaveAsWebForm(TDoc& Document, QWidget* Owner) : TStdDlgForm(Owner, 440, 336), Doc(Document) {
    setWindowTitle(QStringLiteral("Save As Web Page"));
    SetHelpTopic(3100);
    auto Label = [this](const char* Text, QRect Place, QWidget* Buddy) {
        auto* L = new QLabel(QString::fromUtf8(Text), this);
        L->setGeometry(Place);
        if (Buddy) L->setBuddy(Buddy);
        return L;
    };
    HTMLFileNameEdt = new QLineEdit(this);
    HTMLFileNameEdt->setReadOnly(true);
    HTMLFileNameEdt->setGeometry(SwRect(90, 10, 308, 22));
    Label("&Filename:", SwRect(8, 12, 80, 18), HTMLFileNameEdt);
    ChangeFileNameBtn = new QPushButton(QStringLiteral("..."), this);
    ChangeFileNameBtn->setGeometry(SwRect(402, 10, 30, 22));
    QFont Bold = ChangeFileNameBtn->font();
    Bold.setBold(true);
    ChangeFileNameBtn->setFont(Bold);
    TitleEdt = new QLineEdit(this);
    TitleEdt->setGeometry(SwRect(90, 40, 342, 22));
    Label("&Title:", SwRect(8, 42, 80, 18), TitleEdt);
    KeywordsEdt = new QLineEdit(this);
    KeywordsEdt->setGeometry(SwRect(90, 68, 342, 22));
    Label("&Keywords:", SwRect(8, 70, 80, 18), KeywordsEdt);
    AuthorEdt = new QLineEdit(this);
    AuthorEdt->setGeometry(SwRect(90, 96, 342, 22));
    Label("&Author:", SwRect(8, 98, 80, 18), AuthorEdt);
    SepFldrChkBx = new QCheckBox(QStringLiteral("Store pictures in a &separate folder"), this);
    SepFldrChkBx->setGeometry(SwRect(90, 124, 342, 20));

    auto* Group = new QGroupBox(QStringLiteral("Background"), this);
    Group->setGeometry(SwRect(8, 150, 424, 140));
    auto* PreviewLbl = new QLabel(QStringLiteral("Preview:"), Group);
    PreviewLbl->setGeometry(SwRect(10, 20, 120, 18));
    BkPreviewImage = new QLabel(Group);
    BkPreviewImage->setGeometry(SwRect(10, 40, 150, 90));
    BkColorCmbBx = new QComboBox(Group);
    BkColorCmbBx->setGeometry(SwRect(240, 30, 174, 22));
    auto* ColorLbl = new QLabel(QStringLiteral("&Color:"), Group);
    ColorLbl->setGeometry(SwRect(176, 32, 60, 18));
    ColorLbl->setBuddy(BkColorCmbBx);
    PictEdit = new QLineEdit(Group);
    PictEdit->setReadOnly(true);
    PictEdit->setGeometry(SwRect(240, 62, 174, 22));
    auto* PictLbl = new QLabel(QStringLiteral("&Picture:"), Group);
    PictLbl->setGeometry(SwRect(176, 64, 60, 18));
    PictLbl->setBuddy(PictEdit);
    BrowsePictBtn = new QPushButton(QStringLiteral("&Browse..."), Group);
    BrowsePictBtn->setGeometry(SwRect(240, 94, 84, 24));
    ClearPictBtn = new QPushButton(QStringLiteral("Cl&ear"), Group);
    ClearPictBtn->setGeometry(SwRect(330, 94, 84, 24));

    PagePreviewBtn = new QPushButton(QStringLiteral("Preview in Bro&wser..."), this);
    PagePreviewBtn->setGeometry(SwRect(8, 306, 150, 24));
    // Button 0 is the one ButtonClick validates; only its caption changes, and it still ends the
    // form with mrOk.
    if (TDlgButton* Ok = Buttons->Buttons[0]) Ok->setText(QStringLiteral("Save"));

    QObject::connect(ChangeFileNameBtn, &QPushButton::clicked, this, [this] { ChangeFileNameBtnClick(); });
    // The clicked signal comes from the user alone, so the setChecked call in Setup does not write
    // the option.
    QObject::connect(SepFldrChkBx, &QCheckBox::clicked, this, [this] { SepFldrChkBxClick(); });
    QObject::connect(BrowsePictBtn, &QPushButton::clicked, this, [this] { BrowsePictBtnClick(); });
    QObject::connect(ClearPictBtn, &QPushButton::clicked, this, [this] { ClearPictBtnClick(); });
    QObject::connect(PagePreviewBtn, &QPushButton::clicked, this, [this] { PagePreviewBtnClick(); });
    // This signal also comes when code changes the index, which is why Setup and Refresh block it
    // while they work on the list.
    QObject::connect(BkColorCmbBx, &QComboBox::currentIndexChanged, this, [this] { BkColorCmbBxChange(); });
    CenterWindowOnWorkArea(this);
}

// Fills the controls from the options. The title is the exception: it is suggested afresh from the
// document's text each time, as the options keep none.
void TSaveAsWebForm::Setup(const std::string& FileName) {
    HTMLFileNameEdt->setText(QString::fromStdString(FileName));
    const std::u16string Title = Cp1252ToWide(Doc.SuggestFileNameFromText(std::string(), true));
    TitleEdt->setText(QString::fromUtf16(Title.data(), qsizetype(Title.size())));
    KeywordsEdt->setText(QString::fromStdString(Options.SaveAsWeb.KWrds));
    AuthorEdt->setText(QString::fromStdString(Options.SaveAsWeb.Author));
    SepFldrChkBx->setChecked(Options.SaveAsWeb.SepFldr != 0);
    // Adding the first item to an empty list makes it current. Unblocked, that would run
    // BkColorCmbBxChange and replace the saved colour with "(None)" before it was read below.
    QSignalBlocker Block(BkColorCmbBx);
    BkColorCmbBx->clear();
    BkColorCmbBx->addItem(SwSwatch(SwQColor(GetSysColor(COLOR_WINDOW))), QStringLiteral("(None)"), QVariant(SwNoColor));
    for (const TSwColor& C : SwColors)
        BkColorCmbBx->addItem(SwSwatch(SwQColor(C.Color)), QString::fromUtf8(C.Name), QVariant(int32_t(C.Color)));
    const int32_t Current = SwOptionColor();
    // A saved colour outside the table, such as RGB(1, 2, 3), gets an entry of its own, so that
    // opening the dialog neither loses nor misreports it.
    if (BkColorCmbBx->findData(QVariant(Current)) < 0)
        BkColorCmbBx->addItem(SwSwatch(SwQColor(TColor(Current))), QStringLiteral("Custom"), QVariant(Current));
    Refresh();
}

// Brings the colour list, picture name, Clear button and preview in line with the options.
// Handlers change the option first and then call this.
void TSaveAsWebForm::Refresh() {
    {
        QSignalBlocker Block(BkColorCmbBx);
        // findData gives -1 for an unknown colour; the max turns that into entry 0, "(None)".
        BkColorCmbBx->setCurrentIndex(std::max(0, BkColorCmbBx->findData(QVariant(SwOptionColor()))));
    }
    const std::string& Picture = Options.SaveAsWeb.BkImg;
    PictEdit->setText(Picture.empty() ? QStringLiteral("(None)") : QString::fromStdString(ExtractFileName(Picture)));
    ClearPictBtn->setEnabled(!Picture.empty());
    BkPreviewImage->setPixmap(QPixmap::fromImage(
        DrawWebBackgroundPreview(BkPreviewImage->width(), BkPreviewImage->height(), Doc.Zoom / 100.0)));
}

std::string TSaveAsWebForm::FileName() const { return HTMLFileNameEdt->text().toStdString(); }

// Runs for the Save button and before a browser preview. Keywords and author go into the options
// as well as into Fields, even when the check below fails; a later Cancel takes the options back.
// The one ground for refusal is a background picture whose file no longer exists.
bool TSaveAsWebForm::Validate() {
    Options.SaveAsWeb.KWrds = KeywordsEdt->text().toStdString();
    Options.SaveAsWeb.Author = AuthorEdt->text().toStdString();
    Fields.Title = SwWide(TitleEdt->text());
    Fields.Keywords = SwWide(KeywordsEdt->text());
    Fields.Author = SwWide(AuthorEdt->text());
    const std::string& Picture = Options.SaveAsWeb.BkImg;
    if (!Picture.empty() && !FileExists(Picture)) {
        ShowErrorBox(FormatMessage("Cannot open file \"%s\".", Picture));
        PictEdit->setFocus();
        return false;
    }
    return true;
}

// Writes the Fields of the last Validate, not the current text of the edits.
int32_t TSaveAsWebForm::SaveTo(const std::string& Path) { return WriteWebPage(Doc, Path, Fields); }

void TSaveAsWebForm::ChangeFileNameBtnClick() {
    std::string Name = FileName();
    if (RunWebPageFileDialog(Name)) HTMLFileNameEdt->setText(QString::fromStdString(Name));
}

void TSaveAsWebForm::SepFldrChkBxClick() { Options.SaveAsWeb.SepFldr = SepFldrChkBx->isChecked() ? 1 : 0; }

void TSaveAsWebForm::BkColorCmbBxChange() {
    const int32_t Color = BkColorCmbBx->currentData().toInt();
    // The list's own mark must not reach the options, which use UnsetInt32 for no colour.
    Options.SaveAsWeb.BkClr = Color == SwNoColor ? UnsetInt32 : Color;
    Refresh();
}

void TSaveAsWebForm::BrowsePictBtnClick() {
    // The main window's picture dialog, one picture at a time.
    TExOpenDialog& Dialog = *MainFileDialogs().OpenPicDlg;
    // The picture dialog belongs to the main window, so its options are put back before the first
    // return below, whether or not a picture was chosen.
    const TOpenOptions SavedOptions = Dialog.Options;
    Dialog.Options = TOpenOptions(Dialog.Options & ~ofAllowMultiSelect);
    const std::string& Current = Options.SaveAsWeb.BkImg;
    if (!Current.empty()) {
        Dialog.SetInitialDir(ExtractFilePath(Current));
        Dialog.FileName = ExtractFileName(Current);
    } else {
        Dialog.SetInitialDir(GetShellFolderPath(39));
        // Without this the shared dialog would offer the name left from its last use.
        Dialog.FileName.clear();
    }
    PushCurrentFolder();
    const bool Chosen = Dialog.Execute();
    PopCurrentFolder();
    Dialog.Options = SavedOptions;
    if (!Chosen || Dialog.FileName.empty()) return;
    Options.SaveAsWeb.BkImg = Dialog.FileName;
    Refresh();
}

void TSaveAsWebForm::ClearPictBtnClick() {
    Options.SaveAsWeb.BkImg.clear();
    Refresh();
}

void TSaveAsWebForm::PagePreviewBtnClick() {
    if (!Validate()) return;
    // The folder is remembered outside the form, so a later dialog also clears the preview of an
    // earlier one. The last preview stays on disk after the form closes, because the browser may
    // still be reading it.
    if (!SwPreviewFolder.empty()) DeleteFolderTree(SwPreviewFolder);
    SwPreviewFolder = CreateTempFolder();
    if (SwPreviewFolder.empty()) return;
    // The preview bears the chosen page's file name but lies in the temporary folder, so trying it
    // does not touch the file the user is about to save.
    const std::string Page = AddTrailingBackslash(SwPreviewFolder) + ExtractFileName(FileName());
    if (SaveTo(Page) != 0) return;
    // A page the program has just made at the user's request, shown in the browser.
    ShellOpenFileOrReport(Page, [Page] { ShowErrorBox(FormatMessage("Cannot open file \"%s\".", Page)); });
}

void TSaveAsWebForm::ButtonClick(QObject* Sender) {
    // Setting mrNone keeps the form open after a failed check, so the user can change or clear the
    // picture. Other buttons skip the check, so Cancel works even with a missing picture.
    if (IsDlgButton(Sender, 0) && !Validate()) SetModalResult(mrNone);
}

void SaveAsWebPage(TDoc& Doc) {
    // Made first and kept to the end of the function, so the browser preview and the final save
    // see the same note numbers and open headings. Its destructor restores the document on each
    // way out, cancelled dialogs included.
    TWebPageLayout Layout(Doc);
    std::string Name = OfferedWebPageName(Doc);
    if (!RunWebPageFileDialog(Name)) return;
    const TSaveAsWebOptions Kept = Options.SaveAsWeb;
    TSaveAsWebForm Form(Doc);
    Form.Setup(Name);
    // A script gets the form after Setup, but Fields stays empty until Validate has run, so a
    // script that answers mrOk has to see to that itself.
    const int Result = SaveAsWebDialogScript ? SaveAsWebDialogScript(Form) : Form.ShowModal();
    if (Result != mrOk) {
        // Cancel undoes every change made in the dialog.
        Options.SaveAsWeb = Kept;
        return;
    }
    // The name is read from the form again, since the user may have picked another one there after
    // the first file dialog.
    Form.SaveTo(Form.FileName());
}

void InstallSaveAsWebPage() { FileCommandServices().SaveAsWebPage = [](TDoc& Doc) { SaveAsWebPage(Doc); }; }

} // namespace qv
