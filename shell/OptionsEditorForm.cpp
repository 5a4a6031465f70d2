/*
 * Runs the six-page Options dialog on a working copy of the program's options. The constructor
 * takes the copy and builds the pages; from then on ShowOptions carries values from the copy to
 * the controls and ControlChange carries them back, with ControlsReady keeping the two from
 * setting each other off. Colours, optional-message answers, font sizes and spellchecker files
 * change in the running program while the dialog is still open. RunOptionsDialog therefore saves
 * their state first, puts it back on Cancel, and on OK installs the result and refreshes what
 * depends on it.
 */
#include "shell/OptionsEditorForm.h"

#include "panels/DocFmtAssocForm.h"
#include "printing/AddrBookFrm.h"

#include "commands/CheckedState.h"
#include "commands/ColorPalForm.h"
#include "commands/Command.h"
#include "commands/ToolbarManager.h"
#include "commands/ToolbarSettings.h"
#include "document/Doc.h"
#include "document/Services.h"
#include "foundation/Constants.h"
#include "foundation/FontManager.h"
#include "foundation/MsgBox.h"
#include "foundation/NumEditControlsW.h"
#include "foundation/StrEditForm.h"
#include "foundation/StrLstEditForm.h"
#include "foundation/SystemServices.h"
#include "foundation/Files.h"
#include "foundation/ScrollControlsW.h"
#include "foundation/Units.h"
#include "proofing/SpellcheckBackup.h"
#include "proofing/SpellcheckEditForm.h"
#include "shell/BackupFilesForm.h"
#include "shell/DocDisp.h"
#include "shell/MainForm.h"
#include "shell/SmallOptionsForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QAbstractItemView>
#include <QComboBox>
#include <QEvent>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QTabWidget>

#include <algorithm>
#include <exception>

namespace qv {

// The size of this table splits the joined scheme list: indexes 0 to 16 are built in and can be
// neither deleted nor overwritten, and the user's schemes start at 17. The code takes the border
// from size(), so a new entry needs only the array's length changed here.
const std::array<TBuiltinColorScheme, 17> BuiltinColorSchemes = {{
    {"Standard", ""},
    {"Deep Blue", "00FFFF0000FFCC9900FFFFFF0080000000E0C1B800F1A99400FFFFFF00CA0E0400B8941600C4B65500FD1C540000FFFF00808080FFFFFFFF"},
    {"Mustard Mood", "00FF0000FFFFFFFF00FFFF000099C6C8006262620000800000C0C0C000ABB72000BBE16A00D9D373000000FFFFFFFFFF0000FFFFFFFFFFFF"},
    {"Tomato Rhapsody", "00D6D66DFFFFFFFF00FFFFFF000404DB00FFFFFF000000800000FFFF0031B5CC003AB14D0097CC80000112E2000000000000FFFF00FFFF00"},
    {"Cucumber Paradise", "00800000FFFFFFFF008000000094B8270000FFFF00EEC41C00808000007ABB4F006488700086DF6C008000000000000000808080000000FF"},
    {"Titanic Silence", "00800000FFFFFFFF0080000000C0C0C00040404000DDDFDB008080000097919100B3ACAC00CBC9C90068686800FF000000FFFFFF000000FF"},
    {"Lilac Mist", "FFFFFFFFFFFFFFFFFFFFFFFF00F1C5C60049370C00EB7A9E00CD3A6A00E3C99DFFFFFFFF00C5B127FFFFFFFFFFFFFFFF00FFFF00"},
    {"Pacific Wind", "FFFFFFFFFFFFFFFFFFFFFFFF00E4DF0EFFFFFFFF0096833400FF000000DAC52C00B8AB34FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF"},
    {"Sleepwalker's Fantasy", "00E4E4E40080000000908070000000000080808000484848008B8B8B00808080005B5B5B0091919100B3DEF500FFFFFF"},
    {"Arctic Kiss", "00000000FFFFFFFF00FF000000FCF3E40026151100F1C29400CD917E00FD8E8800E7BE3400FFFFFF00FD1C540000000000C0C0C0FFFFFFFF"},
    {"Desert Soul", "00455EA5FFFFFFFF001313D700D1F8FC006800D000A4AA55FFFFFFFF00B7C0E100788CC700C9F3F5"},
    {"Shark Mouth", "00B12E79FFFFFFFF000000FF00D0CCB0000606FF00BFCCFDFFFFFFFF00D5ACB500FFFFFF007791F7FFFFFFFFFFFFFFFFFFFFFFFF00FFFF00"},
    {"Green Dream", "00000000FFFFFFFF0000000000E4FFD90080800000D2D1BDFFFFFFFF000BE005003AA63500FFFFFFFFFFFFFFFFFFFFFFFFFFFFFF000000FF"},
    {"Coconut Nature", "00FFCC9900CC99FF00FFFFFF0040008000DCABDE007B8E8100FFFFFF00007DC80000B1EC"},
    {"Last Day of Pompeii", "FFFFFFFFFFFFFFFF000000CA00ADB0CD002D2D5E00B0D8FFFFFFFFFF000E25F300DBFFFF00B1B7FE00C5254500000000"},
    {"Simply Pink", "003F4594FFFFFFFF00FF000000EBD7FF003D67E700B4B4CD001C768C0033BBFD00007AF400FFFFFF0000000000000000"},
    {"Plum Aroma", "00D9D9FF00FFFFCC0000FF00009E6F0C0011F10500C5B57E007B063500FF9C3900D96C0000EAD2C80000000000000000"},
}};

// Translates a row of the colour item list into a colour role. BuildColors adds the rows in this
// order and the other methods look the role up by row number, so the list must not be sorted or
// filtered on its own.
const std::array<int, ColorRoleCount> ColorItemOrder = {crAutoText,        crSelection,       crSpecialSymbol,
                                                       crPageBackground,  crPageMargin,      crPageMarginBorder,
                                                       crInterpageSpace,  crPageBorder,      crRulerBackground,
                                                       crRulerMargin,     crRulerCore,       crRulerText,
                                                       crRulerTabPosition, crRulerGrayedTabPosition, crRulerNewTabPosition};

// True only while RunOptionsDialog has the dialog on screen.
bool OptionsDialogShowing = false;

namespace {

// The numbers in the Build methods are design units; this scales them with the interface font, so
// the layout grows along with its text.
int32_t Oe(int32_t V) { return ScaleToUIFont(V); }

// Remembered for the rest of the run.
int OeLastPage = 0;
int OeLastColorItem = 0;

// Red is the lowest byte and blue the third: 0x000080FF gives red 255, green 128, blue 0. The top
// byte is ignored, so special values that use it have to be resolved to a real colour beforehand.
QColor OeQColor(uint32_t C) { return QColor(int(C & 0xFF), int((C >> 8) & 0xFF), int((C >> 16) & 0xFF)); }

// The option words differ in type, so the 32-bit result is cast back to the word's own. Other bits
// keep their value: clearing 0x4 in 0x5 leaves 0x1.
template <class T>
void OeSetBit(T& Word, uint32_t Bit, bool On) {
    Word = On ? T(Word | Bit) : T(Word & ~Bit);
}

// The options words of the check boxes.
enum TOeWord { owGeneral, owSymbols, owFsGui, owView, owEdit, owLoadSave, owSpell };

// Reads the word a check box belongs to. OeSetWordBit is its counterpart and needs the same cases:
// a word missing here would show its boxes as unset, one missing there would ignore clicks.
uint32_t OeGetWord(const TOptions& O, int W) {
    switch (TOeWord(W)) {
    case owGeneral: return O.General.Flags;
    case owSymbols: return O.View.SpecSymbTypesEx;
    case owFsGui: return uint32_t(O.View.FS_GUI);
    case owView: return O.View.Flags;
    case owEdit: return uint32_t(O.Edit.Flags);
    case owLoadSave: return O.LoadSave.Flags;
    case owSpell: return O.SpellcheckFlags2;
    }
    return 0;
}

void OeSetWordBit(TOptions& O, int W, uint32_t Bit, bool On) {
    switch (TOeWord(W)) {
    case owGeneral: OeSetBit(O.General.Flags, Bit, On); break;
    case owSymbols: OeSetBit(O.View.SpecSymbTypesEx, Bit, On); break;
    case owFsGui: OeSetBit(O.View.FS_GUI, Bit, On); break;
    case owView: OeSetBit(O.View.Flags, Bit, On); break;
    case owEdit: OeSetBit(O.Edit.Flags, Bit, On); break;
    case owLoadSave: OeSetBit(O.LoadSave.Flags, Bit, On); break;
    case owSpell: OeSetBit(O.SpellcheckFlags2, Bit, On); break;
    }
}

// The documents, bars and lists show the colours now in force.
void OeRepaintAll() {
    // The documents repaint themselves through their own method. For widgets update() only queues
    // a paint event, so several requests in a row end in one painting.
    if (DocDispatcher())
        for (TDoc* Doc : DocDispatcher()->Documents()) Doc->Repaint();
    for (QWidget* W : QApplication::topLevelWidgets()) {
        W->update();
        for (QWidget* Child : W->findChildren<QWidget*>()) Child->update();
    }
}

// FileName is both the proposal and the result, and it stays untouched when the user cancels.
// Saving starts at the proposed file, or at the default settings name when none is given; loading
// starts in the data folder.
bool OeChooseFile(bool Save, std::string& FileName) {
    const QString Start = QString::fromStdString(FileName.empty() ? GetDataFolder(4) + DefaultSettingsFileName : FileName);
    const QString Filter = QStringLiteral("INI files (*.ini)");
    const QString Chosen =
        Save ? QFileDialog::getSaveFileName(QApplication::activeWindow(), QStringLiteral("Save Settings to File..."), Start,
                                            Filter, nullptr, QFileDialog::DontUseNativeDialog)
             : QFileDialog::getOpenFileName(QApplication::activeWindow(), QStringLiteral("Load Settings from File..."),
                                            QString::fromStdString(GetDataFolder(4)), Filter, nullptr,
                                            QFileDialog::DontUseNativeDialog);
    if (Chosen.isEmpty()) return false;
    FileName = Chosen.toStdString();
    // A name typed without an extension gets one: "mine" becomes "mine.ini", while "mine.txt"
    // stays as it is.
    if (Save && ExtractFileExt(FileName).empty()) FileName += ".ini";
    return true;
}

// The font-preview hint beside the open list of the favourite-fonts editor: the
// highlighted font's name drawn in that font.
class TOeFontHint : public QWidget {
public:
    explicit TOeFontHint(QWidget* Owner) : QWidget(Owner, Qt::ToolTip | Qt::FramelessWindowHint) {
        // The hint must not become the active window when it appears, as that would take
        // activation away from the open font list.
        setAttribute(Qt::WA_ShowWithoutActivating);
        resize(ScaleToUIFont(220), ScaleToUIFont(44));
    }
    std::string Font;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter P(this);
        P.fillRect(rect(), Qt::white);
        TComboPreview Preview;
        Preview.Command = cmFontCombo;
        Preview.Item = Font;
        DrawComboPreview(&P, TRect{0, 0, width(), height()}, Preview);
        // With a one-pixel pen drawRect reaches one pixel past the given width and height, so the
        // rectangle is made smaller by one to keep the right and bottom lines inside the widget.
        P.setPen(QColor(0x80, 0x80, 0x80));
        P.drawRect(rect().adjusted(0, 0, -1, -1));
    }
};

// Follows the list of Box: shown beside the highlighted item, hidden with the list.
class TOeFontHintFilter : public QObject {
public:
    // The box is the filter's parent and deletes it. The open list is a window of its own, so the
    // filter is set on that window and not on the box.
    TOeFontHintFilter(QComboBox* Box, TOeFontHint* Hint) : QObject(Box), FBox(Box), FHint(Hint) {
        QObject::connect(Box, QOverload<int>::of(&QComboBox::highlighted), this, [this](int Index) { Show(Index); });
        Box->view()->window()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* Event) override {
        // Only watches: false lets the event go on to the list, which still has to handle its own
        // hiding.
        if (Event->type() == QEvent::Hide) FHint->hide();
        return false;
    }

private:
    void Show(int Index) {
        if (Index < 0) {
            FHint->hide();
            return;
        }
        FHint->Font = FBox->itemText(Index).toStdString();
        const QWidget* List = FBox->view()->window();
        // Places the hint two pixels to the right of the list, level with its top edge.
        FHint->move(List->mapToGlobal(QPoint(List->width() + 2, 0)));
        FHint->show();
        // The hint may already be visible with the previous font, in which case show() does
        // nothing and the new name needs a repaint.
        FHint->update();
    }
    QComboBox* FBox;
    TOeFontHint* FHint;
};

} // namespace

// Built-in schemes come first and the user's follow in stored order. The dialog relies on this: a
// scheme's index alone tells whether it may be changed, and ResultOptions stores what lies behind
// the built-in ones.
std::vector<TColorScheme> AllColorSchemes() {
    std::vector<TColorScheme> Out;
    for (const TBuiltinColorScheme& B : BuiltinColorSchemes) {
        TColorScheme S;
        S.Name = B.Name;
        S.FromHex(B.Colors);
        Out.push_back(S);
    }
    for (const TUserColorScheme& U : Options.ColorScheme.UserSchemes) {
        TColorScheme S;
        S.Name = U.Name;
        S.FromHex(U.Data);
        Out.push_back(S);
    }
    return Out;
}

TOptionsEditorForm::TOptionsEditorForm(QWidget* Owner) : TStdDlgForm(Owner, 411, 318) {
    setWindowTitle(QStringLiteral("Options"));
    SetHelpTopic(24000);
    // The dialog's working state is taken before the pages are built, because BuildColors already
    // fills its list from Schemes. Colours and favourite fonts are kept beside Opt and handed over
    // separately at the end.
    Opt = Options;
    if (FontManagerExists()) FavoriteFonts = FontManager().FavoriteFonts();
    EditedScheme = CurrentColorScheme;
    Schemes = AllColorSchemes();
    PageControl = new QTabWidget(this);
    PageControl->setGeometry(Oe(6), Oe(6), Oe(399), Oe(270));
    BuildGeneral();
    BuildView();
    BuildEdit();
    BuildLoadSave();
    BuildColors();
    BuildSpellcheck();
    SaveToFileBtn = new QPushButton(QStringLiteral("Save to File..."), this);
    SaveToFileBtn->setGeometry(Oe(6), Oe(288), Oe(100), Oe(22));
    LoadFromFileBtn = new QPushButton(QStringLiteral("Load from File..."), this);
    LoadFromFileBtn->setGeometry(Oe(110), Oe(288), Oe(100), Oe(22));
    connect(SaveToFileBtn, &QPushButton::clicked, this, [this] { SaveToFileClick(); });
    connect(LoadFromFileBtn, &QPushButton::clicked, this, [this] { LoadFromFileClick(); });
    ChooseSaveFile = [](std::string& F) { return OeChooseFile(true, F); };
    ChooseLoadFile = [](std::string& F) { return OeChooseFile(false, F); };
    BrowseFolder = [](const std::string& Title, std::string& Folder) { return BrowseForFolder(Title, Folder); };
    // Has to be set before ShowOptions, which puts back the value it found. The other way round it
    // would stay false and ControlChange would ignore the user's input.
    ControlsReady = true;
    ShowOptions();
}

QCheckBox* TOptionsEditorForm::Box(QWidget* Page, const char* Caption, int X, int Y, int W) {
    auto* B = new QCheckBox(QString::fromUtf8(Caption), Page);
    B->setGeometry(Oe(X), Oe(Y), Oe(W), Oe(19));
    // clicked comes only from the user, not from setChecked, so ShowOptions can set the boxes
    // without being answered by ControlChange.
    connect(B, &QCheckBox::clicked, this, [this, B] { ControlChange(B); });
    return B;
}

void TOptionsEditorForm::BuildGeneral() {
    auto* P = new QWidget;
    PageControl->addTab(P, QStringLiteral("General"));
    auto& Bits = BitBoxes;
    NewDocAtStartUpChkBx = Box(P, "Create a &new document at startup", 8, 8, 250);
    ShowTemplChkBx = Box(P, "Always show tem&plates window", 8, 28, 250);
    ContNumChkBx = Box(P, "&Continuous numeration", 8, 48, 250);
    FullPathsChkBx = Box(P, "Show &full paths", 8, 68, 250);
    FavFntChkBx = Box(P, "Use M&y Favorite Fonts only", 8, 88, 250);
    UpdateFldsChkBx = Box(P, "&Update fields on print", 8, 108, 250);
    // The bit follows from the place in the list: the first box gets 0x1, the fifth, favourite
    // fonts only, 0x10, the sixth 0x20. Changing the order would change the meaning of stored
    // options, and FavoriteFontsClick relies on the 0x10.
    int Bit = 1;
    for (QCheckBox* B : {NewDocAtStartUpChkBx, ShowTemplChkBx, ContNumChkBx, FullPathsChkBx, FavFntChkBx, UpdateFldsChkBx}) {
        Bits.push_back({B, owGeneral, uint32_t(Bit), false});
        Bit <<= 1;
    }
    auto* HistLbl = new QLabel(QStringLiteral("Number of items in the &histories:"), P);
    HistLbl->setGeometry(Oe(8), Oe(134), Oe(200), Oe(18));
    HistEdt = new TValEdit(P);
    HistEdt->SetSepDigits(0);
    HistEdt->Min = 0;
    HistEdt->Max = 30;
    HistEdt->setGeometry(Oe(210), Oe(132), Oe(40), Oe(21));   // ends before the buttons above
    HistLbl->setBuddy(HistEdt);
    HistEdt->OnValChange = [this](TValEdit*) { ControlChange(HistEdt); };
    auto* MeasLbl = new QLabel(QStringLiteral("&Measurement system:"), P);
    MeasLbl->setGeometry(Oe(8), Oe(160), Oe(130), Oe(18));
    MeasSysCmbBx = new QComboBox(P);
    for (const char* N : {"Centimeters", "Inches", "Points", "Picas", "Millimeters"}) MeasSysCmbBx->addItem(QString::fromUtf8(N));
    MeasSysCmbBx->setGeometry(Oe(140), Oe(158), Oe(120), Oe(22));
    MeasLbl->setBuddy(MeasSysCmbBx);
    // activated, like textEdited below, reports only what the user does, so filling the controls
    // from Opt doesn't come back as a change.
    connect(MeasSysCmbBx, QOverload<int>::of(&QComboBox::activated), this, [this] { ControlChange(MeasSysCmbBx); });
    auto* UserLbl = new QLabel(QStringLiteral("U&ser name:"), P);
    UserLbl->setGeometry(Oe(8), Oe(188), Oe(130), Oe(18));
    UserNameEdt = new QLineEdit(P);
    UserNameEdt->setGeometry(Oe(140), Oe(186), Oe(248), Oe(21));
    UserLbl->setBuddy(UserNameEdt);
    connect(UserNameEdt, &QLineEdit::textEdited, this, [this] { ControlChange(UserNameEdt); });
    auto Button = [this, P](const char* Caption, int Y) {
        auto* B = new QPushButton(QString::fromUtf8(Caption), P);
        B->setGeometry(Oe(254), Oe(Y), Oe(134), Oe(22));
        return B;
    };
    FavFnt = Button("My Fa&vorite Fonts...", 8);
    FntSizesBtn = Button("Font Si&zes...", 34);
    OptMsgsBtn = Button("Option&al Messages...", 60);
    FormatsBtn = Button("F&ormats && Templates...", 86);
    AddrBooksBtn = Button("Address &Books...", 112);
    connect(FormatsBtn, &QPushButton::clicked, this, [this] { RunDocFmtAssocDialog(Opt.General.DefDocTemplates); });
    connect(AddrBooksBtn, &QPushButton::clicked, this, [] { ShowManageAddrBooks(); });
    connect(FavFnt, &QPushButton::clicked, this, [this] { FavoriteFontsClick(); });
    connect(FntSizesBtn, &QPushButton::clicked, this, [this] {
        TFontSizesForm Form(this);
        // The sizes form leaves its result in the program's own options. Copying it into Opt keeps
        // OK from writing the old sizes over it; Cancel is covered by the copy RunOptionsDialog
        // took at the start.
        if (Form.ShowModal() == mrOk) Opt.General.FontSizes = Options.General.FontSizes;
    });
    connect(OptMsgsBtn, &QPushButton::clicked, this, [this] {
        std::vector<uint8_t> Block = Options.Internal.OptMsgs;
        if (!RunOptionalMessagesDialog(Block)) return;
        // The answers count at once (the dialog's own questions use them);
        // Cancel of the Options dialog puts the saved ones back.
        Options.Internal.OptMsgs = Block;
        Opt.Internal.OptMsgs = Block;
    });
}

void TOptionsEditorForm::BuildView() {
    auto* P = new QWidget;
    PageControl->addTab(P, QStringLiteral("View"));
    auto& Bits = BitBoxes;
    auto* Symb = new QGroupBox(QStringLiteral("Special symbols"), P);
    Symb->setGeometry(Oe(6), Oe(4), Oe(190), Oe(190));
    const std::array<const char*, 7> SymbCaptions = {"&Tab characters", "&Spaces", "&Paragraph end marks", "Optional h&yphens",
                                                     "Book&mark delimiters", "F&ootnote/endnote automatic marks",
                                                     "Inde&x entries"};
    // The boxes take bits 0x1 to 0x40 in caption order, together 0x7F, the mask by which the All
    // box is judged.
    for (size_t I = 0; I < 7; ++I) {
        ViewSymbChkBxs[I] = Box(Symb, SymbCaptions[I], 8, 18 + int(I) * 20, 178);
        Bits.push_back({ViewSymbChkBxs[I], owSymbols, 1u << I, false});
    }
    // Stands for seven bits at once and so has no entry in BitBoxes; ControlChange and ShowOptions
    // treat it separately.
    ViewAllSymbChkBx = Box(Symb, "&All", 8, 160, 178);
    auto* Fs = new QGroupBox(QStringLiteral("\"Full Screen\" mode hides:"), P);
    Fs->setGeometry(Oe(200), Oe(4), Oe(188), Oe(190));
    const std::array<const char*, 8> FsCaptions = {"Main m&enu", "Too&lbars", "&Rulers", "Scroll&bars", "&Control Board",
                                                   "Docume&nt Bar", "Stat&us bar", "&Taskbar"};
    // These boxes are inverted: a set bit keeps the part on screen and a tick hides it. Ticking
    // Taskbar, the eighth, clears 0x80.
    for (size_t I = 0; I < 8; ++I) {
        FSChkBxs[I] = Box(Fs, FsCaptions[I], 8, 18 + int(I) * 20, 170);
        Bits.push_back({FSChkBxs[I], owFsGui, 1u << I, true});
    }
    auto* ShLbl = new QLabel(QStringLiteral("&Field shading:"), P);
    ShLbl->setGeometry(Oe(8), Oe(200), Oe(90), Oe(18));
    FieldShadingCmbBx = new QComboBox(P);
    for (const char* N : {"Never", "When the \"Special Symbols\" mode is on", "Always"}) FieldShadingCmbBx->addItem(QString::fromUtf8(N));
    FieldShadingCmbBx->setGeometry(Oe(100), Oe(198), Oe(200), Oe(22));
    ShLbl->setBuddy(FieldShadingCmbBx);
    connect(FieldShadingCmbBx, QOverload<int>::of(&QComboBox::activated), this, [this] { ControlChange(FieldShadingCmbBx); });
    PicPlchldChkBx = Box(P, "Placehol&ders instead of pictures", 8, 224, 190);
    CentDraftChkBx = Box(P, "Centered Draft &view", 200, 224, 190);
    HideDocBarChkBx = Box(P, "&Hide Document Bar for single document", 8, 244, 300);
    Bits.push_back({PicPlchldChkBx, owView, 0x1, false});
    Bits.push_back({CentDraftChkBx, owView, 0x2, false});
    Bits.push_back({HideDocBarChkBx, owView, 0x100, false});
}

void TOptionsEditorForm::BuildEdit() {
    auto* P = new QWidget;
    PageControl->addTab(P, QStringLiteral("Edit"));
    auto& Bits = BitBoxes;
    struct TItem {
        QCheckBox** Box;
        const char* Caption;
        uint32_t Bit;
        bool Inverted;
    };
    // The last two boxes are inverted, because their bits switch the feature off. Box holds the
    // address of the form's member, which the loop below fills. The bits are not consecutive:
    // 0x1000 and 0x2000 of the same word are handled in ControlChange.
    const TItem Items[] = {{&DragDropChkBx, "&Drag && Drop", 0x1, false},
                           {&GrpUndoChkBx, "&Group undo", 0x2, false},
                           {&UndoAfterSaveChkBx, "Undo &after save", 0x4, false},
                           {&FindWordAtCursorChkBx, "&Find word at cursor", 0x8, false},
                           {&SelWholeWordsChkBx, "Select &whole words automatically", 0x10, false},
                           {&SmartCutChkBx, "&Smart Cut && Paste", 0x20, false},
                           {&DiscreteScrollChkBx, "A&nticipatory scrolling", 0x40, false},
                           {&FrmtWithoutSelChkBx, "F&ormat without selection", 0x80, false},
                           {&URLsAsWordsChkBx, "&Treat Internet addresses as words", 0x100, false},
                           {&TabLstLvlChkBx, "Tab and &Backspace change list levels", 0x400, false},
                           {&ClprdHstrChkBx, "Clipboard &History", 0x800, false},
                           {&CtrlClkHLinkChkBx, "Us&e Ctrl+Click to follow hyperlink", 0x8000, false},
                           {&SelInstancesChkBx, "H&ighlight instances of selected text", 0x10000, true},
                           {&FastNavChkBx, "Fast na&vigation", 0x100000, true}};
    // The first eight boxes go in the left column and the rest in the right one, 20 units apart.
    // The box with I = 9 lands at x 200, y 6 + 1 * 20 = 26.
    int I = 0;
    for (const TItem& It : Items) {
        *It.Box = Box(P, It.Caption, I < 8 ? 8 : 200, 6 + (I < 8 ? I : I - 8) * 20, 190);
        Bits.push_back({*It.Box, owEdit, It.Bit, It.Inverted});
        ++I;
    }
    auto* Link = new QGroupBox(QStringLiteral("Default formatting for hyperlinks"), P);
    Link->setGeometry(Oe(200), Oe(130), Oe(188), Oe(70));
    auto* ColLbl = new QLabel(QStringLiteral("Color:"), Link);
    ColLbl->setGeometry(Oe(8), Oe(22), Oe(40), Oe(18));
    HLinkColCmbBx = new TColorPalComboBox(Link);
    HLinkColCmbBx->setGeometry(Oe(50), Oe(20), Oe(120), Oe(22));
    HLinkColCmbBx->Palette()->Specials[0].Shown = true;
    HLinkColCmbBx->Palette()->Specials[0].Value = 0xFF000000u;
    HLinkColCmbBx->Palette()->Specials[0].Caption = "Auto";
    HLinkColCmbBx->OnChange = [this] { ControlChange(HLinkColCmbBx); };
    HLinkULineChkBx = Box(Link, "&Underline", 8, 46, 170);
    CaretOptBtn = new QPushButton(QStringLiteral("Te&xt Cursor Options..."), P);
    CaretOptBtn->setGeometry(Oe(8), Oe(172), Oe(160), Oe(22));
    connect(CaretOptBtn, &QPushButton::clicked, this, [this] {
        TEditOptions& E = Opt.Edit;
        // The cursor dialog works on a record of its own, and its values reach Opt only after it
        // was accepted. The initialiser goes by position, so it has to follow the order of the
        // record's fields.
        TCaretRecord R{E.CaretFlags, E.CaretCX, E.CaretCol, E.CaretOvrCX, E.CaretOvrCol, E.CaretIndCX, E.CaretIndCol};
        if (!RunTextCursorOptionsDialog(R)) return;
        E.CaretFlags = uint8_t(R.Flags);
        E.CaretCX = R.CX;
        E.CaretCol = R.Col;
        E.CaretOvrCX = R.OvrCX;
        E.CaretOvrCol = R.OvrCol;
        E.CaretIndCX = R.IndCX;
        E.CaretIndCol = R.IndCol;
    });
}

void TOptionsEditorForm::BuildLoadSave() {
    auto* P = new QWidget;
    PageControl->addTab(P, QStringLiteral("Load/Save"));
    auto& Bits = BitBoxes;
    CompactRTFChkBx = Box(P, "Save s&upercompact RTF documents", 8, 6, 300);
    FileNameFromDocChkBx = Box(P, "E&xtract file name from document", 8, 26, 300);
    OfferDocPropChkBx = Box(P, "Offer document prop&erties on saving", 8, 46, 300);
    SaveCaretPosChkBx = Box(P, "Save cursor &position", 8, 66, 300);
    ReloadDocsChkBx = Box(P, "Re&load open documents at startup", 8, 86, 300);
    HLinkChkBx = Box(P, "Open &hyperlinks to supported documents in Quenvale", 8, 106, 370);
    LoadImgChkBx = Box(P, "Download images from the &Web", 8, 126, 300);
    UseDocFldrChkBx = Box(P, "Suggest saving &documents to:", 8, 150, 300);
    // 0x10 and 0x20 have no box on this page, and clicks on these boxes leave them as they are.
    // 0x80 also decides whether the folder field and its button are enabled.
    const std::pair<QCheckBox*, uint32_t> Map[] = {{CompactRTFChkBx, 0x1},   {FileNameFromDocChkBx, 0x2},
                                                   {OfferDocPropChkBx, 0x4}, {SaveCaretPosChkBx, 0x8},
                                                   {ReloadDocsChkBx, 0x40},  {UseDocFldrChkBx, 0x80},
                                                   {HLinkChkBx, 0x100},      {LoadImgChkBx, 0x200}};
    for (const auto& M : Map) Bits.push_back({M.first, owLoadSave, M.second, false});
    DocFldrEdt = new QLineEdit(P);
    DocFldrEdt->setReadOnly(true);
    // The field is read-only, so it takes the window's colour as its background and doesn't look
    // open for typing; the folder is changed through Browse.
    QPalette Face = DocFldrEdt->palette();
    Face.setColor(QPalette::Base, Face.color(QPalette::Window));
    DocFldrEdt->setPalette(Face);
    DocFldrEdt->setGeometry(Oe(26), Oe(172), Oe(270), Oe(21));
    BrowseFldrBtn = new QPushButton(QStringLiteral("B&rowse..."), P);
    BrowseFldrBtn->setGeometry(Oe(300), Oe(171), Oe(80), Oe(23));
    connect(BrowseFldrBtn, &QPushButton::clicked, this, [this] { BrowseFolderClick(); });
    SafeguardChkBx = Box(P, "&Safeguard every", 8, 202, 120);
    SafeguardIntEdt = new TValEdit(P);
    SafeguardIntEdt->SetSepDigits(0);
    SafeguardIntEdt->Min = 0;
    SafeguardIntEdt->Max = 120;
    SafeguardIntEdt->setGeometry(Oe(130), Oe(200), Oe(40), Oe(21));
    SafeguardIntEdt->OnValChange = [this](TValEdit*) { ControlChange(SafeguardIntEdt); };
    auto* Minutes = new QLabel(QStringLiteral("minutes (against system failure & crashes)"), P);
    Minutes->setGeometry(Oe(176), Oe(202), Oe(210), Oe(18));
    BackupFilesBtn = new QPushButton(QStringLiteral("&Backup Files..."), P);
    BackupFilesBtn->setGeometry(Oe(8), Oe(228), Oe(120), Oe(22));
    TxtSettingsBtn = new QPushButton(QStringLiteral("Plain &Text Files..."), P);
    TxtSettingsBtn->setGeometry(Oe(134), Oe(228), Oe(120), Oe(22));
    // Works on the copy, so changes made from here are dropped when the Options dialog is
    // cancelled.
    connect(BackupFilesBtn, &QPushButton::clicked, this, [this] { RunBackupFilesDialog(Opt.LoadSave); });
    connect(TxtSettingsBtn, &QPushButton::clicked, this, [this] {
        RunPlainTextOptionsDialog(Opt.LoadSave.TxtEncoding, Opt.LoadSave.TxtLineEnd);
    });
}

void TOptionsEditorForm::BuildColors() {
    auto* P = new QWidget;
    PageControl->addTab(P, QStringLiteral("Colors"));
    auto* SchLbl = new QLabel(QStringLiteral("Color &Scheme:"), P);
    SchLbl->setGeometry(Oe(8), Oe(8), Oe(200), Oe(18));
    ColSchemeCmbBx = new QComboBox(P);
    ColSchemeCmbBx->setGeometry(Oe(8), Oe(26), Oe(200), Oe(22));
    SchLbl->setBuddy(ColSchemeCmbBx);
    // An entry's index in the box is its index in Schemes. Adding and deleting must change both
    // together.
    for (const TColorScheme& S : Schemes) ColSchemeCmbBx->addItem(QString::fromStdString(S.Name));
    SaveColSchemeBtn = new QPushButton(QStringLiteral("Sa&ve As..."), P);
    SaveColSchemeBtn->setGeometry(Oe(214), Oe(25), Oe(80), Oe(23));
    DelColSchemeBtn = new QPushButton(QStringLiteral("&Delete"), P);
    DelColSchemeBtn->setGeometry(Oe(298), Oe(25), Oe(80), Oe(23));
    auto* ItemLbl = new QLabel(QStringLiteral("&Items:"), P);
    ItemLbl->setGeometry(Oe(8), Oe(56), Oe(200), Oe(18));
    ColItemLstBx = new QListWidget(P);
    ColItemLstBx->setGeometry(Oe(8), Oe(74), Oe(230), Oe(166));
    ItemLbl->setBuddy(ColItemLstBx);
    for (int Role : ColorItemOrder) ColItemLstBx->addItem(QString::fromUtf8(ColorRoleNames[size_t(Role)]));
    // Done before the row signal is connected below. Otherwise it would call ShowOptions now,
    // while the controls of the Spellcheck page don't exist yet.
    ColItemLstBx->setCurrentRow(0);
    auto* ColLbl = new QLabel(QStringLiteral("&Color:"), P);
    ColLbl->setGeometry(Oe(246), Oe(74), Oe(100), Oe(18));
    ColCmbBx = new TColorPalComboBox(P);
    ColCmbBx->setGeometry(Oe(246), Oe(92), Oe(134), Oe(22));
    ColLbl->setBuddy(ColCmbBx);
    ColCmbBx->Palette()->Specials[0].Shown = true;
    ColCmbBx->Palette()->Specials[0].Value = 0xFFFFFFFFu;
    ColCmbBx->Palette()->Specials[0].Caption = "System Color";
    connect(ColSchemeCmbBx, QOverload<int>::of(&QComboBox::activated), this, [this](int I) { SelectScheme(I); });
    connect(SaveColSchemeBtn, &QPushButton::clicked, this, [this] { SaveSchemeAs(); });
    connect(DelColSchemeBtn, &QPushButton::clicked, this, [this] { DeleteScheme(); });
    // Another row changes no option; ShowOptions only loads that item's colour into the colour
    // box.
    connect(ColItemLstBx, &QListWidget::currentRowChanged, this, [this] { ShowOptions(); });
    ColCmbBx->OnChange = [this] { ColorItemChanged(); };
}

void TOptionsEditorForm::BuildSpellcheck() {
    auto* P = new QWidget;
    PageControl->addTab(P, QStringLiteral("Spellcheck"));
    auto& Bits = BitBoxes;
    SplChkAsYouTypeChkBx = Box(P, "Spellcheck As-You-&Type", 8, 8, 300);
    UlineSpellMistChkBx = Box(P, "&Underline misspellings", 26, 28, 280);
    CapWordsChkBx = Box(P, "Ignore &capitalized words", 8, 56, 300);
    AllCapsWordsChkBx = Box(P, "Ignore &all-caps words", 8, 76, 300);
    WordsWithNumsChkBx = Box(P, "Ignore words with &numbers", 8, 96, 300);
    MixedCaseChkBx = Box(P, "Ignore words with &mixed case", 8, 116, 300);
    URLsChkBx = Box(P, "Ignore &Internet and file addresses", 8, 136, 300);
    DbldWordsChkBx = Box(P, "Report &doubled words", 8, 156, 300);
    // Bit 0x20 of this word has no box; ControlChange sets it with any change. 0x80, checking
    // while typing, also enables the underline box.
    const std::pair<QCheckBox*, uint32_t> Map[] = {{SplChkAsYouTypeChkBx, 0x80}, {UlineSpellMistChkBx, 0x100},
                                                   {CapWordsChkBx, 0x1},         {AllCapsWordsChkBx, 0x2},
                                                   {WordsWithNumsChkBx, 0x4},    {MixedCaseChkBx, 0x8},
                                                   {URLsChkBx, 0x10},            {DbldWordsChkBx, 0x40}};
    for (const auto& M : Map) Bits.push_back({M.first, owSpell, M.second, false});
    SpellcheckersBtn = new QPushButton(QStringLiteral("&Spellcheckers && Dictionaries..."), P);
    SpellcheckersBtn->setGeometry(Oe(8), Oe(190), Oe(200), Oe(23));
    connect(SpellcheckersBtn, &QPushButton::clicked, this, [] { RunSpellcheckEditDialog(); });
}

// Brings the controls in line with Opt and EditedScheme. ControlsReady is off meanwhile, so value
// changes made here aren't taken for the user's, and is then put back to what it was, which lets
// callers that have switched it off call this too.
void TOptionsEditorForm::ShowOptions() {
    const bool Ready = ControlsReady;
    ControlsReady = false;
    for (const TOptionBitBox& B : BitBoxes) {
        const bool Set = (OeGetWord(Opt, B.Word) & B.Bit) != 0;
        // For an inverted box a set bit means no tick: with FS_GUI bit 0x80 set, Taskbar is shown
        // unticked.
        B.Box->setChecked(B.Inverted ? !Set : Set);
    }
    // Ticked only when the seven symbol bits are on: 0xFF passes, 0xBF lacks 0x40 and doesn't.
    ViewAllSymbChkBx->setChecked((Opt.View.SpecSymbTypesEx & 0x7F) == 0x7F);
    // The editor being typed into is left alone, or its text would be rewritten under the user's
    // hands. Stored values outside 0 to 30 are shown at the nearest limit.
    if (FChanging != HistEdt) HistEdt->SetValue(std::clamp(Opt.General.DocsToKeep, 0, 30));
    MeasSysCmbBx->setCurrentIndex(std::clamp<int>(Opt.General.Measurements, 0, 4));
    if (FChanging != UserNameEdt) UserNameEdt->setText(QString::fromStdString(Opt.General.UsrName));
    FieldShadingCmbBx->setCurrentIndex(std::clamp<int>(Opt.View.FldShading, 0, 2));
    HLinkColCmbBx->SetValue(uint32_t(Opt.Edit.HLinkColor));
    HLinkULineChkBx->setChecked(Opt.Edit.HLinkULine != 0);
    const bool DocFolder = (Opt.LoadSave.Flags & 0x80) != 0;
    DocFldrEdt->setEnabled(DocFolder);
    BrowseFldrBtn->setEnabled(DocFolder);
    // The folder is stored with a closing separator but shown without it: "/home/docs/" appears as
    // "/home/docs". The length test keeps the root "/" from becoming empty.
    std::string Folder = Opt.LoadSave.DocFolder;
    while (Folder.size() > 1 && Folder.back() == '/') Folder.pop_back();
    DocFldrEdt->setText(QString::fromStdString(Folder));
    DocFldrEdt->setToolTip(QString::fromStdString(Folder));
    SafeguardChkBx->setChecked(Opt.LoadSave.AutoSave != 0);
    if (FChanging != SafeguardIntEdt) {
        // An interval of 0 means no safeguarding, so the field is shown without a value and not as
        // 0.
        if (Opt.LoadSave.AutoSave != 0) SafeguardIntEdt->SetValue(std::clamp(Opt.LoadSave.AutoSave, 0, 120));
        else SafeguardIntEdt->SetUndefined(true);
    }
    UlineSpellMistChkBx->setEnabled((Opt.SpellcheckFlags2 & 0x80) != 0);
    // The scheme box follows the colours: the first scheme with the same ones, or none.
    int Sel = ColSchemeCmbBx->currentIndex();
    // The present choice is tested before the search. Two schemes may have equal colours, and one
    // just saved or chosen has to stay selected instead of giving way to an earlier twin.
    if (Sel < 0 || Sel >= int(Schemes.size()) || !TColorManager::SameColors(Schemes[size_t(Sel)], EditedScheme)) {
        Sel = -1;
        for (size_t I = 0; I < Schemes.size() && Sel < 0; ++I)
            if (TColorManager::SameColors(Schemes[I], EditedScheme)) Sel = int(I);
        ColSchemeCmbBx->setCurrentIndex(Sel);
    }
    // Filled only for one of the user's schemes, from index 17 on; SaveSchemeAs then offers that
    // name for overwriting. For a built-in scheme, or with Sel at -1, it is empty and a new name
    // is made up.
    CustomSchemeName = Sel >= int(BuiltinColorSchemes.size()) ? Schemes[size_t(Sel)].Name : std::string();
    DelColSchemeBtn->setEnabled(Sel >= 0);
    const int Item = std::max(0, ColItemLstBx->currentRow());
    const int Role = ColorItemOrder[size_t(Item)];
    // The swatch beside System Color shows what that choice leads to: for the page margin the
    // edited scheme's page background, for other roles the default scheme's colour.
    ColCmbBx->Palette()->Specials[0].Swatch =
        Role == crPageMargin ? uint32_t(EditedScheme.GetColor(crPageBackground)) : uint32_t(DefaultColorScheme().GetColor(Role));
    ColCmbBx->SetValue(uint32_t(EditedScheme.Colors[size_t(Role)]));
    PaintColorItems();
    ControlsReady = Ready;
}

void TOptionsEditorForm::PaintColorItems() {
    const int Side = std::max(4, ColItemLstBx->fontMetrics().height() - 2);
    for (int I = 0; I < ColItemLstBx->count(); ++I) {
        // The pixmap is wider than the painted square by a transparent strip, which keeps the
        // swatch apart from the item's text.
        QPixmap Swatch(Side + Oe(7), Side);
        Swatch.fill(Qt::transparent);
        QPainter P(&Swatch);
        // GetColor supplies the colour to be painted, while the colour box above is given the raw
        // entry of Colors, so that System Color stays recognisable there.
        P.fillRect(QRect(0, 0, Side, Side), OeQColor(uint32_t(EditedScheme.GetColor(ColorItemOrder[size_t(I)]))));
        P.setPen(Qt::black);
        P.drawRect(QRect(0, 0, Side - 1, Side - 1));
        // Painting has to be finished before the pixmap is copied into the icon.
        P.end();
        ColItemLstBx->item(I)->setIcon(QIcon(Swatch));
    }
    ColItemLstBx->setIconSize(QSize(Side + Oe(7), Side));
}

// Takes one change by the user into Opt and then shows the result again, since one option may
// enable or alter other controls. ControlsReady stays off until the work is done, so changes made
// to controls here, or while a question is open, don't start it again.
void TOptionsEditorForm::ControlChange(QObject* Sender) {
    if (!ControlsReady) return;
    ControlsReady = false;
    FChanging = Sender;
    if (Sender == ViewAllSymbChkBx) {
        // Ticking sets the whole byte; unticking clears the seven symbol bits and leaves 0x80
        // alone.
        Opt.View.SpecSymbTypesEx = ViewAllSymbChkBx->isChecked() ? 255 : uint8_t((Opt.View.SpecSymbTypesEx & ~0x7F) | 0x80);
    } else {
        // The comparison turns the tick round for inverted boxes: ticking Fast navigation gives
        // true != true, so bit 0x100000 is cleared.
        for (const TOptionBitBox& B : BitBoxes)
            if (B.Box == Sender) OeSetWordBit(Opt, B.Word, B.Bit, B.Box->isChecked() != B.Inverted);
    }
    // These two bits are set with any change, whichever control sent it; no box shows them.
    Opt.View.SpecSymbTypesEx |= 0x80;
    Opt.SpellcheckFlags2 |= 0x20;
    // Tells RunOptionsDialog that the font boxes of the command bars have to be filled again after
    // OK.
    if (Sender == FavFntChkBx) FavoritesChanged = true;
    // A half-typed or impossible number leaves the last good value in Opt. ButtonClick tests the
    // field once more before the dialog may close.
    if (Sender == HistEdt && HistEdt->IsValid()) Opt.General.DocsToKeep = HistEdt->Value;
    // Typing 0 is valid and switches safeguarding off: ShowOptions then unticks the box, while the
    // field keeps its text because it is the one being changed.
    if (Sender == SafeguardIntEdt && SafeguardIntEdt->IsValid()) Opt.LoadSave.AutoSave = SafeguardIntEdt->Value;
    if (Sender == SafeguardChkBx) {
        // Ticking the box starts with 3 minutes, which ShowOptions then writes into the empty
        // field.
        Opt.LoadSave.AutoSave = SafeguardChkBx->isChecked() ? 3 : 0;
        if (!SafeguardChkBx->isChecked()) SafeguardIntEdt->SetUndefined(true);
    }
    // The remaining controls are read whoever the sender is, as they already show what Opt holds.
    // A list without a choice reports -1 and is stored as 0.
    Opt.General.Measurements = uint8_t(std::max(0, MeasSysCmbBx->currentIndex()));
    Opt.View.FldShading = uint8_t(std::max(0, FieldShadingCmbBx->currentIndex()));
    Opt.General.UsrName = UserNameEdt->text().toStdString();
    Opt.Edit.HLinkColor = int32_t(HLinkColCmbBx->Value());
    Opt.Edit.HLinkULine = HLinkULineChkBx->isChecked() ? 1 : 0;
    if (Sender == SplChkAsYouTypeChkBx) {
        // 0x2000 remembers that 0x1000 was switched off here. From 0x1000, unticking and answering
        // Yes gives 0x2000; ticking again and answering Yes returns to 0x1000. Neither question is
        // asked when the bits give no reason for it. Answering other than Yes to the first sets
        // 0x80 again, so the box comes back ticked.
        int32_t& Edit = Opt.Edit.Flags;
        if (SplChkAsYouTypeChkBx->isChecked()) {
            if (!(Edit & 0x1000) && (Edit & 0x2000) &&
                ShowOptionalMessageBox(OptionalMessages[41].Text, mkConfirmation, 41) == mrYes)
                Edit = (Edit | 0x1000) & ~0x2000;
        } else if (Edit & 0x1000) {
            if (ShowOptionalMessageBox(OptionalMessages[40].Text, mkConfirmation, 40) == mrYes)
                Edit = (Edit & ~0x1000) | 0x2000;
            else Opt.SpellcheckFlags2 |= 0x80;
        }
    }
    ControlsReady = true;
    // The field being typed into keeps its text.
    ShowOptions();
    // Cleared only after ShowOptions, which needs it to know which field to leave alone.
    FChanging = nullptr;
}

void TOptionsEditorForm::SelectScheme(int Index) {
    if (Index < 0 || Index >= int(Schemes.size())) return;
    EditedScheme.AssignColors(Schemes[size_t(Index)]);
    ShowOptions();
    ApplySchemeLive();
}

void TOptionsEditorForm::ColorItemChanged() {
    // ShowOptions sets the colour box too; this test keeps such a change from being stored and
    // applied as if the user had made it.
    if (!ControlsReady) return;
    const int Item = std::max(0, ColItemLstBx->currentRow());
    // The chosen value is stored as it is, so System Color goes in as 0xFFFFFFFF, which is -1 in
    // the signed entry, and not as the colour it stands for at present.
    EditedScheme.Colors[size_t(ColorItemOrder[size_t(Item)])] = int32_t(ColCmbBx->Value());
    ShowOptions();
    ApplySchemeLive();
}

// Puts the edited colours into effect in the running program before OK, so the user sees them in
// the documents. SchemeApplied records this, and RunOptionsDialog brings the earlier scheme back
// on Cancel when it is set.
void TOptionsEditorForm::ApplySchemeLive() {
    CurrentColorScheme.AssignColors(EditedScheme);
    if (ColorManagerExists()) {
        ColorManager().ApplyScheme();
        ColorManager().UseSchemePalette();
    }
    OeRepaintAll();
    SchemeApplied = true;
}

void TOptionsEditorForm::SaveSchemeAs() {
    std::string Name = CustomSchemeName;
    // With one of the user's schemes selected its own name is offered and the loop is skipped.
    // Otherwise the first free number is taken: if "Color Scheme 1" and "Color Scheme 2" exist,
    // the proposal is "Color Scheme 3".
    for (int N = 1; Name.empty(); ++N) {
        const std::string Try = "Color Scheme " + std::to_string(N);
        if (std::none_of(Schemes.begin(), Schemes.end(), [&Try](const TColorScheme& S) { return S.Name == Try; })) Name = Try;
    }
    // Returning false refuses the text. Names are compared exactly, so one that differs from a
    // built-in name only in case is accepted.
    auto Check = [](const std::string& Text) {
        if (Text.empty()) {
            ShowWarningBox("Please specify name for the color scheme.");
            return false;
        }
        for (const TBuiltinColorScheme& B : BuiltinColorSchemes)
            if (Text == B.Name) {
                ShowWarningBox(FormatMessage("\"%s\" is the name of a built-in color scheme of Quenvale.\rYou cannot modify "
                                             "built-in color schemes.",
                                             Text));
                return false;
            }
        return true;
    };
    if (!EditStringDialog(Name, "Save Color Scheme As", Check)) return;
    int Index = -1;
    // The search starts behind the built-in schemes, whose names were refused above. A match has
    // its colours replaced; a new name is added at the end of Schemes and of the box, so the
    // indexes still agree.
    for (size_t I = BuiltinColorSchemes.size(); I < Schemes.size(); ++I)
        if (Schemes[I].Name == Name) Index = int(I);
    if (Index < 0) {
        TColorScheme S = EditedScheme;
        S.Name = Name;
        Schemes.push_back(S);
        ColSchemeCmbBx->addItem(QString::fromStdString(Name));
        Index = int(Schemes.size()) - 1;
    } else {
        Schemes[size_t(Index)].AssignColors(EditedScheme);
    }
    // Selected before ShowOptions, which keeps the current entry when its colours match, even if
    // an earlier scheme has the same ones.
    ColSchemeCmbBx->setCurrentIndex(Index);
    ShowOptions();
}

void TOptionsEditorForm::DeleteScheme() {
    const int Sel = ColSchemeCmbBx->currentIndex();
    if (Sel < 0) return;
    if (Sel < int(BuiltinColorSchemes.size())) {
        ShowWarningBox("The built-in color schemes of Quenvale cannot be deleted.");
        return;
    }
    // Only the entry goes: the edited colours stay in force. The selection is cleared because the
    // box may have moved it to a neighbour, and ShowOptions then looks for another scheme with
    // these colours.
    Schemes.erase(Schemes.begin() + Sel);
    ColSchemeCmbBx->removeItem(Sel);
    ColSchemeCmbBx->setCurrentIndex(-1);
    ShowOptions();
}

void TOptionsEditorForm::BrowseFolderClick() {
    std::string Folder = Opt.LoadSave.DocFolder;
    // The stored folder is created first if need be, so that the folder dialog can start in it.
    if (!Folder.empty()) CreateFolderTree(Folder);
    if (!BrowseFolder("Choose a home folder for your Quenvale documents:", Folder)) return;
    // Stored with a closing separator, so a file name can be appended directly; ShowOptions takes
    // it off for display.
    Opt.LoadSave.DocFolder = AddTrailingBackslash(Folder);
    ShowOptions();
}

void TOptionsEditorForm::FavoriteFontsClick() {
    std::vector<std::string> Installed;
    if (FontManagerExists()) {
        // Every installed family is offered, also while "favourites only" is on.
        const uint8_t Saved = Options.General.Flags;
        // The font list obeys the option in force, not the dialog's copy, so the bit is cleared in
        // Options itself and put back right after the list is filled.
        Options.General.Flags &= uint8_t(~0x10);
        TNameList Names;
        FontManager().FillFontNameList(Names);
        Options.General.Flags = Saved;
        for (const auto& N : Names) Installed.push_back(N.first);
    }
    // The editor gets a copy, so cancelling it leaves the dialog's favourites as they were.
    std::vector<std::string> List = FavoriteFonts;
    auto Setup = [](TStrLstEditForm* Editor) {
        if (!Editor->PredefCmbBx) return;
        // Nobody keeps these pointers: the hint belongs to the editor window and the filter to its
        // combo box, and they are deleted with them.
        auto* Hint = new TOeFontHint(Editor);
        new TOeFontHintFilter(Editor->PredefCmbBx, Hint);
    };
    if (!EditStringList(List, &Installed, "Favorite Fonts", "&Favorite Fonts:", 0, 0, false, nullptr, nullptr, Setup))
        return;
    FavoriteFonts = List;
    FavoritesChanged = true;
}

// Joins Opt with what is edited beside it. The present colours and the user's schemes go back to
// their stored text form, and the built-in ones, indexes 0 to 16, are left out because
// AllColorSchemes adds them from the table. Both OK and Save to File use this.
TOptions TOptionsEditorForm::ResultOptions() const {
    TOptions R = Opt;
    R.ColorScheme.Colors2 = EditedScheme.ToHex();
    R.ColorScheme.UserSchemes.clear();
    for (size_t I = BuiltinColorSchemes.size(); I < Schemes.size(); ++I)
        R.ColorScheme.UserSchemes.push_back({Schemes[I].Name, Schemes[I].ToHex()});
    return R;
}

void TOptionsEditorForm::SaveToFileClick() {
    // The file receives the dialog's present state, including changes not yet confirmed with OK;
    // the program's own options are not touched by saving.
    if (!ValidateEdits()) return;
    std::string FileName = ResolveDataFileName(DefaultSettingsFileName);
    if (!ChooseSaveFile(FileName)) return;
    try {
        OptionsHolder().SaveToIniFile(ResultOptions(), FileName);
    } catch (const std::exception& E) {
        ShowErrorBox(E.what());
    }
}

void TOptionsEditorForm::LoadFromFileClick() {
    std::string FileName;
    if (!ChooseLoadFile(FileName)) return;
    if (ShowMessageBox(FormatMessage("Do you want to load the settings from \"%s\", and restart Quenvale?", FileName),
                       mkConfirmation, mbsYesNo) != mrYes)
        return;
    // Nothing is loaded here. The program to start and its arguments are left for later, the
    // dialog ends as cancelled so that its changes are undone, and RunOptionsDialog issues the
    // closing command once it has finished.
    PendingProgram = ProgramFileName;
    PendingProgramParams.clear();
    PendingProgramArgs = {"-lsi", "-sfn", FileName};
    SetModalResult(mrCancel);
    CheckModalResult();
}

void TOptionsEditorForm::ButtonClick(QObject* Sender) {
    if (IsDlgButton(Sender, 0)) {
        TValEdit* Bad = nullptr;
        // The interval counts only while its box is ticked; otherwise the field has no value and
        // would fail the test for no reason.
        if (!HistEdt->IsValid()) Bad = HistEdt;
        else if (SafeguardChkBx->isChecked() && !SafeguardIntEdt->IsValid()) Bad = SafeguardIntEdt;
        if (Bad) {
            Bad->ReportInvalid();
            // Withdraws the button's result, so the dialog stays open at the field just reported.
            SetModalResult(mrNone);
            return;
        }
        Opt.General.DocsToKeep = HistEdt->Value;
        if (SafeguardChkBx->isChecked()) Opt.LoadSave.AutoSave = SafeguardIntEdt->Value;
    }
    TStdDlgForm::ButtonClick(Sender);
}

// Shows the dialog and settles its outcome. The copies at the top are taken before the form
// exists, because its buttons may change those live values; FS_GUI is kept only to see whether it
// changed. A negative Page opens the page used last.
void RunOptionsDialog(int32_t Page) {
    const std::vector<int32_t> SavedSizes = Options.General.FontSizes;
    const std::vector<uint8_t> SavedAnswers = Options.Internal.OptMsgs;
    const int32_t SavedFsGui = Options.View.FS_GUI;
    const TColorScheme SavedScheme = CurrentColorScheme;
    TOptionsEditorForm Form(MainForm() ? MainForm()->Widget() : nullptr);
    // -1 gives the remembered page, and a number beyond the last is limited: 9 opens page 5,
    // Spellcheck.
    Form.PageControl->setCurrentIndex(std::clamp(Page < 0 ? OeLastPage : Page, 0, 5));
    Form.ColItemLstBx->setCurrentRow(OeLastColorItem);
    OptionsDialogShowing = true;
    const bool Ok = Form.ShowModal() == mrOk;
    OptionsDialogShowing = false;
    if (Ok) {
        if (FontManagerExists()) FontManager().FavoriteFonts() = Form.FavoriteFonts;
        // The assignment below replaces the whole options record with one copied when the dialog
        // opened. This list is carried across it, so it keeps its present content and not the one
        // from that time.
        const std::vector<uint8_t> Overused = Options.OverusedWords.LangCustomData;
        Options = Form.ResultOptions();
        Options.OverusedWords.LangCustomData = Overused;
        TDoc* Active = ActiveDoc();
        // Preview and normal view have separate settings, and the four values go to the set of the
        // mode the active document is in. This comes before ApplyOptions, so that it finds both
        // records in agreement.
        TViewSettings& Set = Active && Active->PrintPreview ? OptionsHolder().PreviewView : OptionsHolder().NormalView;
        Set.Ruler = Options.View.Ruler;
        Set.VerRuler = Options.View.VerRuler;
        Set.ScrollBars = Options.View.ScrollBars;
        Set.StatusBar = Options.View.StatusBar;
        CurrentColorScheme.AssignColors(Form.EditedScheme);
        OptionsHolder().ApplyOptions();
        if (DocDispatcher()) {
            // Both bits switch a feature off, so what it left behind is dealt with here: marked
            // words in the open documents for the first, the navigation slots for the second.
            if (Options.Edit.Flags & 0x10000)
                for (TDoc* Doc : DocDispatcher()->Documents()) Doc->ClearWordHighlight();
            if (Options.Edit.Flags & 0x100000) DocDispatcher()->ValidateFastNavSlots();
        }
        // Refilling the font boxes is put off to the next interface refresh and asked for only
        // when the favourites or the sizes may differ.
        if (Form.FavoritesChanged || Options.General.FontSizes != SavedSizes) {
            CommandBarFontBoxesStale = true;
            RequestUIUpdate();
        }
        if (ReloadInsertSymbolFontsHook) ReloadInsertSymbolFontsHook();
        const auto& Hooks = CheckedStateHooks();
        // The full screen command runs twice, out and in again, so that the new choice of hidden
        // parts takes effect. Outside full screen there is nothing to redo.
        if (Options.View.FS_GUI != SavedFsGui && Hooks.FullScreen && Hooks.FullScreen()) {
            CommandManager().ExecuteCommand(7000);
            CommandManager().ExecuteCommand(7000);
        }
        // The Drag & Drop option also governs whether the main window takes dropped files.
        if (MainForm() && MainForm()->Widget()) MainForm()->Widget()->setAcceptDrops((Options.Edit.Flags & 1) != 0);
    } else {
        // The spellchecker files go back to what they were when the dialog opened.
        RestoreSpellcheckFiles();
        // On Cancel only what was changed outside the working copy needs restoring; the rest of
        // Options was never written.
        Options.General.FontSizes = SavedSizes;
        Options.Internal.OptMsgs = SavedAnswers;
        if (Form.SchemeApplied) {
            CurrentColorScheme.AssignColors(SavedScheme);
            if (ColorManagerExists()) ColorManager().ApplyScheme();
            OeRepaintAll();
        }
    }
    // Needed after either outcome, and only here, because the Cancel branch still restores from
    // the backup.
    DiscardSpellcheckBackup();
    // The page and colour item are remembered after Cancel as well, for the next opening in this
    // run.
    OeLastPage = Form.PageControl->currentIndex();
    OeLastColorItem = std::max(0, Form.ColItemLstBx->currentRow());
    // Comes last, when a cancelled dialog has put everything back. LoadFromFileClick fills these
    // variables when settings are to be loaded by a fresh start.
    if (!PendingProgram.empty() || !PendingProgramArgs.empty()) CommandManager().ExecuteCommand(360);
}

} // namespace qv
