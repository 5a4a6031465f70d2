/*
 * Exports the document as an EPUB book through a form that collects its details, cover, margins
 * and font handling. SaveAsEbookCommand asks for the target file, fills the form from details
 * remembered for the document or from guesses, applies the chosen cover to the document, writes
 * the book, and remembers the details once it is written. Margin, font and note settings go
 * straight into Options.LoadSave while the form is open, so that command keeps a copy and puts it
 * back on Cancel. The preview applies the cover too, writes a temporary book and then undoes the
 * change.
 */
#include "shell/EbookForm.h"

#include "commands/EditUnits.h"
#include "commands/FileCommands.h"
#include "document/ContentStream.h"
#include "document/Doc.h"
#include "document/Fields.h"
#include "document/Operations.h"
#include "document/Par.h"
#include "document/PasteData.h"
#include "document/DocGraphic.h"
#include "document/Shape.h"
#include "foundation/Files.h"
#include "foundation/FontManager.h"
#include "foundation/Locale.h"
#include "foundation/MsgBox.h"
#include "foundation/Options.h"
#include "foundation/Units.h"
#include "foundation/Utils.h"
#include "platform/Dib.h"
#include "platform/Folders.h"
#include "platform/Gdi.h"
#include "platform/GdiQt.h"
#include "platform/Locale.h"
#include "platform/Shell.h"
#include "platform/WinApi.h"
#include "shell/DocDisp.h"
#include "shell/ExOpenDlg.h"

#include <QCheckBox>
#include <QDir>
#include <QStandardPaths>
#include <QComboBox>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>

#include <algorithm>
#include <cstdio>

namespace qv {

// When set, these stand in for the dialogs. The first one serves the eBook form as well as the
// margin and exceptions forms, through EfRun, and its result is compared with mrOk; the two file
// runners answer an empty string for a cancelled choice.
std::function<int(TStdDlgForm& Form)> EbookDialogRunner;
std::function<std::string(const std::string& Suggested)> EbookSaveDialogRunner;
std::function<std::string()> EbookPictureDialogRunner;

namespace {

int EfRun(TStdDlgForm& Form) { return EbookDialogRunner ? EbookDialogRunner(Form) : Form.ShowModal(); }

QString EfText(const WideString& S) { return QString::fromUtf16(S.data(), qsizetype(S.size())); }
WideString EfWide(const QString& S) { return WideString(reinterpret_cast<const char16_t*>(S.utf16()), size_t(S.size())); }

// The position in this table is what EbookMargUnit stores, 4 for "pt" for example, so the order
// must stay as it is.
const char* const EfUnits[6] = {"%", "in", "cm", "em", "pt", "px"};

// The side of a cover thumbnail's square, in pixels.
int EfThumbnailSide() { return ScaleToUIFont(66) - 4; }

// A picture scaled to fit a square two pixels inside Side, its proportions kept,
// centred on a square of Side filled with the list's colour; an empty tile when
// the picture cannot be drawn.
QPixmap EfThumbnail(TDocGraphic* Picture, int Side, const QColor& Back) {
    QPixmap Tile(Side, Side);
    Tile.fill(Back);
    if (!Picture) return Tile;
    const TDib Dib = Picture->GetBitmap();
    if (Dib.Width <= 0 || Dib.Height <= 0) return Tile;
    const HBITMAP Bitmap = DibToGdiBitmap(Dib);
    if (!Bitmap) return Tile;
    QImage Image = BitmapImage(*Bitmap);
    // With Side 62 the room is 58, so a 200 by 100 picture becomes 58 by 29 and lands at 2, 16.
    // The lower bound of 1 avoids scaling to an empty image in a tiny tile.
    const int Room = std::max(1, Side - 4);
    Image = Image.scaled(Room, Room, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QPainter Painter(&Tile);
    Painter.drawImage((Side - Image.width()) / 2, (Side - Image.height()) / 2, Image);
    return Tile;
}

} // namespace

TEbookForm::TEbookForm(TDoc& Document, QWidget* Owner) : TStdDlgForm(Owner, 460, 516), Doc(Document) {
    setWindowTitle(QStringLiteral("Save As eBook"));
    SetHelpTopic(37610);
    auto S = [](int V) { return ScaleToUIFont(V); };
    auto* Intro = new QLabel(QStringLiteral("Please specify basic information about your eBook.\nAll fields are optional except for the \"Book title\"."), this);
    Intro->setGeometry(S(8), S(6), S(444), S(32));
    static const char* const Captions[EbookFieldCount] = {"Book &title:", "&Author:", "&Subject:", "&Description:",
                                                          "&Publisher:", "Ide&ntifier:", "&Coverage:", "&Rights:",
                                                          "Pr&ice:", "Publication dat&e:"};
    static const char* const Hints[EbookFieldCount] = {
        "", "", "", "", "", "A unique identifier for the book, such as an ISBN", "Scope of the publication",
        "A statement about rights", "Example: USD 2.99",
        "Date as YYYY, YYYY-MM, or YYYY-MM-DD.\n\nExamples:\n1995\n2002-05\n2012-07-31"};
    // Rows are 26 units apart: the edits start at 42, 68, 94 and so on, each label two units
    // lower. The position in Edits is the field number given to EbookOptionField, so captions,
    // hints and edits must keep that order.
    for (int I = 0; I < EbookFieldCount; ++I) {
        auto* L = new QLabel(QString::fromUtf8(Captions[I]), this);
        L->setGeometry(S(8), S(44 + I * 26), S(120), S(20));
        if (I == 0) {
            QFont F = L->font();
            F.setBold(true);
            L->setFont(F);
        }
        auto* E = new QLineEdit(this);
        E->setGeometry(S(130), S(42 + I * 26), S(322), S(22));
        if (Hints[I][0]) E->setToolTip(QString::fromUtf8(Hints[I]));
        L->setBuddy(E);
        Edits.push_back(E);
    }
    TitleEdt = Edits[0];
    DateEdt = Edits[9];
    int Y = 44 + EbookFieldCount * 26 + 4;
    auto* CoverLbl = new QLabel(QStringLiteral("Co&ver image:"), this);
    CoverLbl->setGeometry(S(8), S(Y), S(120), S(20));
    // Each picture of the list shows as a thumbnail beside its name.
    const int Side = EfThumbnailSide();
    CoverCmbBx = new QComboBox(this);
    CoverCmbBx->setIconSize(QSize(Side, Side));
    CoverCmbBx->setGeometry(S(130), S(Y - 2), S(322), Side + 6);
    CoverLbl->setBuddy(CoverCmbBx);
    Covers = ListAvailableCovers(Doc);
    const QColor Back = palette().color(QPalette::Base);
    const QPixmap Blank = EfThumbnail(nullptr, Side, Back);
    // The list holds "(None)" at 0, Covers[I] at I + 1, later perhaps a picture file, and the load
    // command at the end. ApplyCoverChoice and FileItem rely on this layout.
    CoverCmbBx->addItem(QIcon(Blank), QStringLiteral("(None)"));
    // ChosenItem is the cover the document has now; ApplyCoverChoice compares with it to see
    // whether anything must change.
    ChosenItem = 0;
    for (size_t I = 0; I < Covers.size(); ++I) {
        TDocGraphic* Picture = Covers[I].Picture ? Covers[I].Picture->Picture.get() : nullptr;
        CoverCmbBx->addItem(QIcon(EfThumbnail(Picture, Side, Back)),
                            QStringLiteral("Picture %1 (paragraph %2)").arg(I + 1).arg(Covers[I].Par + 1));
        if (Covers[I].Chosen) ChosenItem = int(I) + 1;
    }
    CoverCmbBx->addItem(QIcon(Blank), QStringLiteral("Load from file..."));
    CoverCmbBx->setCurrentIndex(ChosenItem);
    PreviousItem = ChosenItem;
    Y += 30 + 46;   // the list is 46 units taller than a line for its thumbnails
    MargChkBx = new QCheckBox(QStringLiteral("Save page mar&gins"), this);
    MargChkBx->setGeometry(S(8), S(Y), S(200), S(20));
    MargSetupBtn = new QPushButton(QStringLiteral("Set&up..."), this);
    MargSetupBtn->setGeometry(S(210), S(Y - 2), S(80), S(22));
    Y += 28;
    auto* FntLbl = new QLabel(QStringLiteral("&Fonts:"), this);
    FntLbl->setGeometry(S(8), S(Y), S(60), S(20));
    FntCmbBx = new QComboBox(this);
    FntCmbBx->addItems({QStringLiteral("Don't save"), QStringLiteral("Save, but don't embed"), QStringLiteral("Save and embed")});
    FntCmbBx->setGeometry(S(70), S(Y - 2), S(180), S(22));
    FntLbl->setBuddy(FntCmbBx);
    EmbedExBtn = new QPushButton(QStringLiteral("E&xceptions..."), this);
    EmbedExBtn->setGeometry(S(256), S(Y - 2), S(90), S(22));
    Y += 28;
    NoteContNumChkBx = new QCheckBox(QStringLiteral("Nu&mber notes continuously"), this);
    NoteContNumChkBx->setGeometry(S(8), S(Y), S(300), S(20));
    Y += 24;
    EncloseNoteRefChkBx = new QCheckBox(QStringLiteral("Enclose note references in curly &brackets"), this);
    EncloseNoteRefChkBx->setGeometry(S(8), S(Y), S(320), S(20));
    PreviewBtn = new QPushButton(QStringLiteral("Previe&w in eBook Reader..."), this);
    PreviewBtn->setGeometry(S(8), S(Y + 20), S(180), S(22));
    if (TDlgButton* Ok = Buttons->Buttons[0]) Ok->setText(QStringLiteral("Save"));

    TLoadSaveOptions& L = Options.LoadSave;
    // Bit 0x400 keeps the margins, 0x800 numbers notes continuously and 0x1000 encloses note
    // references. Set from code, a check box or combo box emits neither clicked nor activated, so
    // the two handlers are called by hand to bring the dependent buttons in line.
    MargChkBx->setChecked((L.Flags & 0x400) != 0);
    MargChkBxClick();
    // A stored value outside the three entries is brought into range, and FntCmbBxClick then
    // writes the corrected value back to the options.
    FntCmbBx->setCurrentIndex(std::clamp(L.EbookFntSave, 0, 2));
    FntCmbBxClick();
    NoteContNumChkBx->setChecked((L.Flags & 0x800) != 0);
    EncloseNoteRefChkBx->setChecked((L.Flags & 0x1000) != 0);
    connect(MargChkBx, &QCheckBox::clicked, this, [this] { MargChkBxClick(); });
    connect(MargSetupBtn, &QPushButton::clicked, this, [] { EditEbookPageMargins(); });
    connect(FntCmbBx, qOverload<int>(&QComboBox::activated), this, [this](int) { FntCmbBxClick(); });
    connect(EmbedExBtn, &QPushButton::clicked, this, [] { EditEbookEmbedExceptions(); });
    connect(NoteContNumChkBx, &QCheckBox::clicked, this, [](bool On) {
        Options.LoadSave.Flags = uint16_t(On ? Options.LoadSave.Flags | 0x800 : Options.LoadSave.Flags & ~0x800);
    });
    connect(EncloseNoteRefChkBx, &QCheckBox::clicked, this, [](bool On) {
        Options.LoadSave.Flags = uint16_t(On ? Options.LoadSave.Flags | 0x1000 : Options.LoadSave.Flags & ~0x1000);
    });
    connect(PreviewBtn, &QPushButton::clicked, this, [this] { PreviewBtnClick(); });
    connect(CoverCmbBx, qOverload<int>(&QComboBox::activated), this, [this](int Item) { CoverCmbBxChange(Item); });
}

// The picture file, once there is one, stands just before the load command: with "(None)", three
// pictures, the file and the command, the count is 6 and the answer 4. Before that the answer is
// -1, which matches no selected item.
int TEbookForm::FileItem() const { return CoverFile.empty() ? -1 : CoverCmbBx->count() - 2; }

// Handles a choice made by the user in the cover list. The last item is a command and not a cover,
// so any other choice is just remembered in PreviousItem.
void TEbookForm::CoverCmbBxChange(int Item) {
    if (Item != CoverCmbBx->count() - 1) {
        PreviousItem = Item;
        return;
    }
    // Going back first means a cancelled dialog or an unreadable picture leaves the earlier cover
    // selected.
    CoverCmbBx->setCurrentIndex(PreviousItem);
    std::string File;
    const QString SavedDir = QDir::currentPath();
    if (EbookPictureDialogRunner) {
        File = EbookPictureDialogRunner();
    } else if (TExOpenDialog* Dialog = MainFileDialogs().OpenPicDlg.get()) {
        // The dialog object belongs to the main file dialogs and outlives this call, so multiple
        // selection is switched off for this one use and its options are restored.
        const TOpenOptions SavedOptions = Dialog->Options;
        Dialog->Options = TOpenOptions(Dialog->Options & ~ofAllowMultiSelect);
        if (Dialog->FileName.empty())
            Dialog->SetInitialDir(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation).toStdString());
        if (Dialog->Execute()) File = Dialog->FileName;
        Dialog->Options = SavedOptions;
    }
    QDir::setCurrent(SavedDir);
    if (File.empty()) return;
    // The picture must load; it is made in the document only to be sure of that.
    TShape* Picture = Doc.CreatePictureFromFile(File, pfkRecognise, 0);
    if (!Picture) return;
    const QIcon Thumbnail(EfThumbnail(Picture->Picture.get(), EfThumbnailSide(), palette().color(QPalette::Base)));
    Doc.RemoveShape(Picture);
    const QString Caption = QStringLiteral("File: %1").arg(QString::fromStdString(ExtractFileName(File)));
    // An empty CoverFile means the list has no file item yet, so one is inserted before the load
    // command. It goes behind the document's pictures, so ChosenItem and their numbers stay right.
    // A second file reuses the item.
    if (CoverFile.empty()) {
        CoverCmbBx->insertItem(CoverCmbBx->count() - 1, Thumbnail, Caption);
    } else {
        CoverCmbBx->setItemText(FileItem(), Caption);
        CoverCmbBx->setItemIcon(FileItem(), Thumbnail);
    }
    // Set before FileItem is asked again, since that answers -1 while CoverFile is empty.
    CoverFile = File;
    CoverCmbBx->setCurrentIndex(FileItem());
    PreviousItem = FileItem();
}

void TEbookForm::SetOptions(const TSaveDocAsEbook_Options& O) {
    for (int I = 0; I < EbookFieldCount; ++I) {
        Edits[size_t(I)]->setText(EfText(EbookOptionField(O, I)));
        // A long subject or description shows its beginning, not its end.
        Edits[size_t(I)]->setCursorPosition(0);
    }
}

TSaveDocAsEbook_Options TEbookForm::GetOptions() const {
    TSaveDocAsEbook_Options O;
    for (int I = 0; I < EbookFieldCount; ++I) EbookOptionField(O, I) = EfWide(Edits[size_t(I)]->text());
    return O;
}

void TEbookForm::MargChkBxClick() {
    const bool On = MargChkBx->isChecked();
    Options.LoadSave.Flags = uint16_t(On ? Options.LoadSave.Flags | 0x400 : Options.LoadSave.Flags & ~0x400);
    MargSetupBtn->setEnabled(On);
}

void TEbookForm::FntCmbBxClick() {
    Options.LoadSave.EbookFntSave = std::max(0, FntCmbBx->currentIndex());
    EmbedExBtn->setVisible(Options.LoadSave.EbookFntSave == 2);
}

// Runs before saving and before a preview. The checks stop at the first failure, show one message
// and, for title and date, put the focus on the field concerned.
bool TEbookForm::ValidateInput() {
    if (TitleEdt->text().trimmed().isEmpty()) {
        ShowInfoBox("Please specify book title.");
        TitleEdt->setFocus(Qt::OtherFocusReason);
        return false;
    }
    if (!ebook::IsValidEbookDate(EfWide(DateEdt->text()))) {
        ShowInfoBox("Publication date must be in the form YYYY, YYYY-MM, or YYYY-MM-DD.");
        DateEdt->setFocus(Qt::OtherFocusReason);
        return false;
    }
    // The file loaded when it was picked but may have been removed since. With no picture file
    // FileItem is -1 and this check is skipped.
    if (CoverCmbBx->currentIndex() == FileItem() && !FileExists(CoverFile)) {
        ShowErrorBox("Cannot open file \"" + CoverFile + "\".");
        return false;
    }
    return true;
}

// Makes the document itself carry the chosen cover, since the export takes it from there. True
// means that one operation was committed, which tells PreviewBtnClick there is something to undo;
// false means the choice was unchanged or the picture file could not be loaded, and the document's
// text was not edited.
bool TEbookForm::ApplyCoverChoice() {
    const int Item = CoverCmbBx->currentIndex();
    if (Item == ChosenItem) return false;
    TShape* Picture = nullptr;
    if (Item == FileItem()) {
        Picture = Doc.CreatePictureFromFile(CoverFile, pfkRecognise, pcfNoMessages);
        if (!Picture) return false;
        Picture->Props.FitToPage = true;
    }
    LeaveHeaderFooterEditing(Doc);
    Doc.RebuildFieldIndex();
    Doc.ClearSelection(0);
    Doc.MoveCaretTo(0, 0, 0, 0x7FFFFFFF);
    // One operation, so that one Undo takes the whole choice back.
    constexpr uint8_t FormatPictureName = 36;   // "format picture"
    auto Operation = std::make_unique<TOperation>(Doc, FormatPictureName);
    Doc.BeginOperation(Operation.get());
    try {
        // The old mark goes in every case: a new one replaces it below, and with a picture file no
        // bookmark must be left to name another cover.
        if (TField* Old = Doc.FindBookmark("_ebook_cover")) Doc.RemoveField(Old);
        if (Picture) {
            // The picture goes alone into a new, centred first paragraph of the
            // Normal style, fitted to the text area: the default rule makes it the cover.
            TMemory Content;
            AppendContentItem(Content, icShape, Picture->Ref());
            AppendContentItem(Content, icSpecialChar, tcParMark);
            Content.AppendByte(29);   // the end of the stream's paragraph
            TDocPos Start;
            MakePos(0, 0, Start);
            Doc.InsertStream(Content, Start, 1, 0, 0);
            TDocRange First;
            MakeRange(Start, Start, First);
            Doc.ApplyStyle(nullptr, &First, nullptr, nullptr, true, 0);
            TParFormat Centred = ClearParFormat;
            SetParFormatField(Centred, paAlignment, 1);
            Doc.FormatParagraphs(nullptr, &First, Centred);
            const TSize Area = Doc.GetTextAreaSize();
            FitPictureToArea(*Picture, Area.Cx, Area.Cy);
        } else {
            // "(None)": an empty bookmark at the start; a picture: the bookmark over it.
            TDocRange R{};
            // Item 2 means Covers[1], and the range spans one character, from its Offset to Offset
            // + 1. For "(None)" R stays all zero, an empty range at the start of the document.
            if (Item > 0 && size_t(Item - 1) < Covers.size()) {
                R.Start = TDocPos{Covers[size_t(Item - 1)].Par, Covers[size_t(Item - 1)].Offset};
                R.End = TDocPos{R.Start.Par, R.Start.Offset + 1};
            }
            Doc.Selection->InsertRange(0, R);
            Doc.NormalizeSelection();
            Doc.SelectionChanged();
            Doc.InsertBookmark("_ebook_cover");
            Doc.ClearSelection(0);
        }
    } catch (...) {
        // The operation is closed and committed on failure too, so the steps already done remain
        // undoable and no operation stays open.
        Doc.EndOperation();
        Doc.CommitOperation(std::move(Operation));
        throw;
    }
    Doc.EndOperation();
    Doc.PostEditUpdate();
    Doc.CommitOperation(std::move(Operation));
    Doc.ClearSelection(0);
    Doc.MoveCaretTo(0, 0, 0, 0x7FFFFFFF);
    ChosenItem = Item;
    return true;
}

void TEbookForm::PreviewBtnClick() {
    if (!ValidateInput()) return;
    const std::string File = MakeTempFileName(".epub");
    if (File.empty()) {
        ShowErrorBox("Error writing file \"" + File + "\".");
        return;
    }
    // The book shows the cover chosen now; the document gets its own choice back.
    const int Chosen = ChosenItem;
    const bool Changed = ApplyCoverChoice();
    std::string Error;
    bool Written = false;
    try {
        Written = SaveDocAsEbook(Doc, File, GetOptions(), &Error);
    } catch (...) {
        if (Changed) UndoCoverChoice(Chosen);
        throw;
    }
    if (Changed) UndoCoverChoice(Chosen);
    if (!Written) {
        ShowErrorBox(Error.empty() ? "Error writing file \"" + File + "\"." : Error);
        return;
    }
    // The file stays in the program's temporary folder until the program ends.
    ShellOpenFileOrReport(File, [] {
        ShowInfoBox("Sorry, but Quenvale cannot detect an EPUB reader in your system, or there are problems with running it.");
    });
}

// Undoes the one operation of ApplyCoverChoice and drops it from redo, so that the trial leaves no
// step behind. ChosenItem goes back as well; without that a later Save would take the cover for
// already applied and skip it.
void TEbookForm::UndoCoverChoice(int Chosen) {
    Doc.Undo(true);
    Doc.DiscardRedoSteps();
    ChosenItem = Chosen;
}

// Button 0 is Save. When the input is not accepted the result is reset to mrNone, which keeps the
// form open; Cancel is not checked.
void TEbookForm::ButtonClick(QObject* Sender) {
    if (IsDlgButton(Sender, 0) && !ValidateInput()) {
        SetModalResult(mrNone);
        return;
    }
    TStdDlgForm::ButtonClick(Sender);
}

// ---------------------------------------------------------------------------

TEbookPgMargForm::TEbookPgMargForm(QWidget* Owner) : TStdDlgForm(Owner, 260, 200) {
    setWindowTitle(QStringLiteral("Page margins"));
    auto S = [](int V) { return ScaleToUIFont(V); };
    auto Field = [&](const char* Caption, int Y) {
        auto* L = new QLabel(QString::fromUtf8(Caption), this);
        L->setGeometry(S(8), S(Y + 2), S(70), S(20));
        auto* E = new QLineEdit(this);
        E->setGeometry(S(80), S(Y), S(80), S(22));
        L->setBuddy(E);
        return E;
    };
    TopEdt = Field("&Top:", 8);
    LeftEdt = Field("&Left:", 36);
    RightEdt = Field("&Right:", 64);
    BottomEdt = Field("&Bottom:", 92);
    auto* UnitLbl = new QLabel(QStringLiteral("&Units:"), this);
    UnitLbl->setGeometry(S(8), S(122), S(70), S(20));
    UnitCmbBx = new QComboBox(this);
    for (const char* U : EfUnits) UnitCmbBx->addItem(QString::fromUtf8(U));
    UnitCmbBx->setGeometry(S(80), S(120), S(80), S(22));
    UnitLbl->setBuddy(UnitCmbBx);
    const TLoadSaveOptions& L = Options.LoadSave;
    UnitCmbBx->setCurrentIndex(std::clamp(L.EbookMargUnit, 0, 5));
    // Margins are stored with a point and shown with the user's decimal separator: "1.5" reads
    // "1,5" where that is a comma.
    auto Show = [](std::string T) {
        std::replace(T.begin(), T.end(), '.', LocaleDecimalSeparator());
        return QString::fromStdString(T);
    };
    TopEdt->setText(Show(L.EbookMargT));
    LeftEdt->setText(Show(L.EbookMargL));
    RightEdt->setText(Show(L.EbookMargR));
    BottomEdt->setText(Show(L.EbookMargB));
}

void TEbookPgMargForm::ButtonClick(QObject* Sender) {
    // Each margin must be a number of zero or more and nothing else: "0" and "15" pass, while an
    // empty field, "-1" and "2cm" do not. The first wrong one gets the focus and the form stays
    // open.
    if (IsDlgButton(Sender, 0))
        for (QLineEdit* E : {TopEdt, LeftEdt, RightEdt, BottomEdt}) {
            std::string T = E->text().trimmed().toStdString();
            std::replace(T.begin(), T.end(), LocaleDecimalSeparator(), '.');
            char* End = nullptr;
            const double V = T.empty() ? -1 : std::strtod(T.c_str(), &End);
            // strtod stops at the first character it cannot use, so anything but the closing zero
            // there means trailing text. The test !(V >= 0) is also true for a NaN, which V < 0
            // would let through.
            if (T.empty() || !End || *End != 0 || !(V >= 0)) {
                ShowMessageBox("The specified number is invalid.", mkWarning, mbsOK);
                E->setFocus(Qt::OtherFocusReason);
                SetModalResult(mrNone);
                return;
            }
        }
    TStdDlgForm::ButtonClick(Sender);
}

// Called after the form closed with mrOk, so the texts have passed ButtonClick. A decimal comma is
// turned into a point, the stored form.
void TEbookPgMargForm::Store() {
    TLoadSaveOptions& L = Options.LoadSave;
    auto Text = [](QLineEdit* E) {
        std::string T = E->text().trimmed().toStdString();
        std::replace(T.begin(), T.end(), ',', '.');
        return T;
    };
    L.EbookMargUnit = std::max(0, UnitCmbBx->currentIndex());
    L.EbookMargT = Text(TopEdt);
    L.EbookMargL = Text(LeftEdt);
    L.EbookMargR = Text(RightEdt);
    L.EbookMargB = Text(BottomEdt);
}

// Opened from the eBook form, the margins stored here are still provisional: cancelling that form
// restores the whole of Options.LoadSave.
bool EditEbookPageMargins() {
    TEbookPgMargForm Form;
    if (EfRun(Form) != mrOk) return false;
    Form.Store();
    return true;
}

TEbookEmbedForm::TEbookEmbedForm(QWidget* Owner) : TStdDlgForm(Owner, 300, 320) {
    setWindowTitle(QStringLiteral("Font Embedding Exceptions"));
    auto* L = new QLabel(QStringLiteral("Check the boxes for the &fonts that should never be embedded in your eBooks:"), this);
    L->setWordWrap(true);
    L->setGeometry(ScaleToUIFont(8), ScaleToUIFont(6), ScaleToUIFont(284), ScaleToUIFont(32));
    LstBx = new QListWidget(this);
    LstBx->setGeometry(ScaleToUIFont(8), ScaleToUIFont(40), ScaleToUIFont(284), ScaleToUIFont(240));
    L->setBuddy(LstBx);
    // The list joins the installed fonts with the stored exceptions, so an exception for a font
    // missing here is still shown and survives Store.
    std::vector<std::string> Names;
    if (FontManagerExists()) {
        TNameList List;
        FontManager().FillFontNameList(List);
        for (const auto& [Name, Value] : List) Names.push_back(Name);
    }
    std::vector<std::string> Stored;
    const std::string Lines = BarListToLines(Options.LoadSave.EbookFntEmbedEx);
    // Splits at either line-end character and skips empty pieces: in "A\r\nB" the first piece ends
    // at 1, the search from 2 meets "\n" at once and adds nothing, and "B" starts at 3.
    for (size_t Start = 0; Start < Lines.size();) {
        size_t End = Lines.find_first_of("\r\n", Start);
        if (End == std::string::npos) End = Lines.size();
        if (End > Start) Stored.push_back(Lines.substr(Start, End - Start));
        Start = End + 1;
    }
    for (const std::string& S : Stored)
        if (std::find(Names.begin(), Names.end(), S) == Names.end()) Names.push_back(S);
    std::sort(Names.begin(), Names.end());
    Names.erase(std::unique(Names.begin(), Names.end()), Names.end());
    for (const std::string& N : Names) {
        auto* Item = new QListWidgetItem(QString::fromStdString(N), LstBx);
        Item->setFlags(Item->flags() | Qt::ItemIsUserCheckable);
        Item->setCheckState(std::find(Stored.begin(), Stored.end(), N) != Stored.end() ? Qt::Checked : Qt::Unchecked);
    }
}

void TEbookEmbedForm::Store() {
    std::string Lines;
    for (int I = 0; I < LstBx->count(); ++I)
        if (LstBx->item(I)->checkState() == Qt::Checked) Lines += LstBx->item(I)->text().toStdString() + "\r\n";
    Options.LoadSave.EbookFntEmbedEx = LinesToBarList(Lines);
}

bool EditEbookEmbedExceptions() {
    TEbookEmbedForm Form;
    if (EfRun(Form) != mrOk) return false;
    Form.Store();
    return true;
}

// ---------------------------------------------------------------------------

std::string EbookMetaKey(const TDoc& Doc) { return Doc.FileState.VizoBank ? std::string("Varodu Vizo") : Doc.DocFileName; }

// Details remembered under this key win and are returned as they are. Otherwise the document's
// properties are used, with fallbacks for an empty title or author, then today's date, then
// publisher and rights from the book saved last.
TSaveDocAsEbook_Options PrefillEbookOptions(const TDoc& Doc, const std::string& Key, const std::string& ChosenFile) {
    TSaveDocAsEbook_Options O;
    auto& List = OptionsHolder().EbookMeta;
    for (const TEbookMetaEntry& E : List)
        if (E.Path == Key) {
            UnpackEbookMetaBlock(E.Data, O);
            return O;
        }
    O.Title = Doc.DocProps.Title;
    if (O.Title.empty()) O.Title = Utf8ToWide(RemoveFileExt(ExtractFileName(ChosenFile)));
    O.Author = Doc.DocProps.Author;
    if (O.Author.empty()) O.Author = Utf8ToWide(Options.General.UsrName);
    O.Subject = Doc.DocProps.Subject;
    O.Description = Doc.DocProps.Comments;
    const TLocalTime Now = GetLocalNow();
    char Date[16];
    // Padding with zeros gives the YYYY-MM-DD form that ValidateInput asks for; a month of 3
    // becomes "03".
    std::snprintf(Date, sizeof Date, "%04d-%02d-%02d", Now.Year, Now.Month, Now.Day);
    O.Date = Utf8ToWide(Date);
    const std::string& Last = Options.LoadSave.Ebook_LastSavedDoc;
    if (!Last.empty())
        for (const TEbookMetaEntry& E : List)
            if (E.Path == Last) {
                const std::vector<int> Taken = {4, 7};   // publisher and rights
                UnpackEbookMetaBlock(E.Data, O, &Taken);
            }
    return O;
}

// Keeps one entry per key: a known one gets new data, an unknown one is added at the end. The
// iterator is taken again after push_back, which may move the elements.
void RememberEbookOptions(const std::string& Key, const TSaveDocAsEbook_Options& O) {
    auto& List = OptionsHolder().EbookMeta;
    auto It = std::find_if(List.begin(), List.end(), [&](const TEbookMetaEntry& E) { return E.Path == Key; });
    if (It == List.end()) {
        List.push_back(TEbookMetaEntry{});
        It = List.end() - 1;
        It->Path = Key;
    }
    It->Data = PackEbookMetaBlock(O);
    Options.LoadSave.Ebook_LastSavedDoc = Key;
}

void SaveAsEbookCommand(TDoc& Doc) {
    // Bit 0x80 puts the suggestion in the default files folder; otherwise it goes beside the
    // document, so that "/d/a.txt" gives "/d/a.epub".
    std::string Suggested = (Options.LoadSave.Flags & 0x80) ? GetDefaultFilesFolder() + ExtractFileName(Doc.DocFileName)
                                                               : Doc.DocFileName;
    // A document without a name yet gets a default one, or the suggestion would be just an
    // extension.
    if (ExtractFileName(Suggested).empty()) Suggested += Doc.MakeDefaultFileName();
    Suggested = RemoveFileExt(Suggested) + ".epub";
    std::string File;
    if (EbookSaveDialogRunner) {
        File = EbookSaveDialogRunner(Suggested);
    } else {
        TExSaveDialog& Dialog = *MainFileDialogs().SaveAsEbookDlg;
        Dialog.FileName = Suggested;
        Dialog.SetInitialDir(std::string());
        if (Dialog.Execute()) File = Dialog.FileName;
    }
    if (File.empty()) return;
    // Copied before the form is made, since its constructor already writes to Options.LoadSave.
    const TLoadSaveOptions Saved = Options.LoadSave;
    TEbookForm Form(Doc);
    const std::string Key = EbookMetaKey(Doc);
    Form.SetOptions(PrefillEbookOptions(Doc, Key, File));
    if (EfRun(Form) != mrOk) {
        Options.LoadSave = Saved;   // the options the dialog changed at once
        return;
    }
    // Unlike in the preview, the cover stays in the document, as one step the user can undo.
    Form.ApplyCoverChoice();
    const TSaveDocAsEbook_Options O = Form.GetOptions();
    std::string Error;
    std::vector<std::string> Skipped;
    if (!SaveDocAsEbook(Doc, File, O, &Error, &Skipped)) {
        ShowErrorBox(Error.empty() ? "Error writing file \"" + File + "\"." : Error);
        return;
    }
    // Not reached when writing failed, so a failed save leaves the remembered details unchanged.
    RememberEbookOptions(Key, O);
    if (!Skipped.empty()) {
        std::string Names;
        for (const std::string& N : Skipped) Names += (Names.empty() ? "" : ", ") + N;
        ShowInfoBox("These pictures could not be converted and were left out of the book: " + Names);
    }
    // Comes last because it is given the finished EPUB file.
    ConvertEpubToMobi(File);
}

void InstallEbookExport() { FileCommandServices().SaveAsEbook = [](TDoc& Doc) { SaveAsEbookCommand(Doc); }; }

} // namespace qv
