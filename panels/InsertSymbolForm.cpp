/*
 * Runs the window that inserts symbols by font and code, or special characters by command, and
 * serves as a modal symbol picker too. The code box is the meeting point: a click in either grid
 * or typed digits end up there, and CurrentSymbol and ValidateCode match its number with the
 * active grid to get the font. Updating is set while code changes the controls, so that their
 * handlers ignore changes the user did not make. One window is kept and reused; Pick rearranges it
 * for a choice and puts it back. InstallSymbolsWindow must run before the window is first made,
 * because the constructor reads the favourites it loads.
 */
#include "panels/InsertSymbolWindow.h"
#include "panels/ListPaneRefresh.h"

#include "commands/Command.h"
#include "commands/EditCommands.h"
#include "commands/HotKeyForm.h"
#include "commands/HotKeys.h"
#include "document/Doc.h"
#include "document/Services.h"
#include "files/DocFormats.h"
#include "files/SaveCommands.h"
#include "foundation/FontManager.h"
#include "foundation/Files.h"
#include "foundation/MsgBox.h"
#include "foundation/Options.h"
#include "foundation/Units.h"
#include "platform/CodePages.h"
#include "platform/Screen.h"

#include <QApplication>
#include <QMoveEvent>
#include <QPainter>
#include <QStyledItemDelegate>

#include <algorithm>
#include <cstdio>

namespace qv {

// Each row holds a Windows-1252 byte drawn as a sample, a name and the command that does the
// insertion. The byte is for display only: both hyphens show 0x2D and all the spaces 0x20, and
// only the command tells them apart. The row number in the list is the index here, and the bounds
// checks elsewhere repeat the size 22.
const TSpecSymbol SpecSymbols[22] = {
    {0x97, "Long Dash", 3011},           {0x96, "Short Dash", 3012},         {0x2D, "Nonbreaking Hyphen", 3008},
    {0x2D, "Optional Hyphen", 3009},     {0x20, "Nonbreaking Space", 3007},  {0x20, "Em Space", 3025},
    {0x20, "En Space", 3026},            {0x20, "1/4 Em Space", 3027},       {0xA9, "Copyright", 3004},
    {0xAE, "Registered", 3005},          {0x99, "Trademark", 3006},          {0xA7, "Section", 3023},
    {0xB6, "Paragraph", 3024},           {0x85, "Dots", 3010},               {0x91, "Left Quote", 3014},
    {0x92, "Right Quote", 3015},         {0x93, "Left Double Quote", 3016},  {0x94, "Right Double Quote", 3017},
    {0xAB, "Left French Quote", 3018},   {0xBB, "Right French Quote", 3019}, {0x84, "Left German Quote", 3020},
    {0x93, "Right German Quote", 3021},
};

namespace {

// Bit of Options.Internal.Flags: when set, codes are both shown and read as hexadecimal.
constexpr int32_t HexCodesFlag = 0x100000;
// The one window, made at first need by IsfEnsureForm and null before that and after its
// destruction.
TInsertSymbolForm* TheInsertSymbolForm = nullptr;

// The special characters' rows: the character, the name, the command's first hot key.
class TIsfSpecialDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* P, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
        const int Row = Index.row();
        if (Row < 0 || Row >= 22) return;
        const bool Selected = Option.state & QStyle::State_Selected;
        const QPalette& Pal = Option.palette;
        P->fillRect(Option.rect, Pal.color(Selected ? QPalette::Highlight : QPalette::Base));
        P->setPen(Pal.color(Selected ? QPalette::HighlightedText : QPalette::Text));
        std::u16string Wide;
        // The sample byte is converted from code page 1252, so 0x97 is drawn as U+2014, the long
        // dash.
        MultiByteToWide(1252, std::string(1, char(SpecSymbols[Row].Shown)), Wide);
        QFont Times(QStringLiteral("Times New Roman"));
        Times.setPixelSize(std::max(8, Option.rect.height() - 3));
        // The pen was set before save, so restore brings back only the list's own font for the
        // name and the hot key, while the selection colour stays in force.
        P->save();
        P->setFont(Times);
        P->drawText(QRect(Option.rect.left(), Option.rect.top(), ScaleToUIFont(50), Option.rect.height()),
                    Qt::AlignCenter, QString::fromStdU16String(Wide));
        P->restore();
        P->drawText(QRect(Option.rect.left() + ScaleToUIFont(50), Option.rect.top(), ScaleToUIFont(230),
                          Option.rect.height()),
                    Qt::AlignVCenter | Qt::AlignLeft, QString::fromLatin1(SpecSymbols[Row].Name));
        // The keys are looked up at each paint, so a changed hot key appears with the next
        // repaint. A command without a key leaves the column blank.
        const std::vector<uint32_t> Keys = HotKeyManager().KeysOfCommand(SpecSymbols[Row].Command);
        if (!Keys.empty())
            P->drawText(QRect(Option.rect.left() + ScaleToUIFont(280), Option.rect.top(),
                              Option.rect.width() - ScaleToUIFont(280), Option.rect.height()),
                        Qt::AlignVCenter | Qt::AlignLeft,
                        QString::fromStdString(THotKeyManager::KeyCodeToText(Keys.front())));
    }
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        return QSize(ScaleToUIFont(400), ScaleToUIFont(16));
    }
};

// Reads one stored favourite, a font name and a decimal code with exactly one tab between them:
// "Symbol", tab, "183" gives Symbol and 183. Font and Code may already be changed when the result
// is false, so callers use them only on true.
bool IsfParseFavorite(const std::string& Line, std::string& Font, uint32_t& Code) {
    const size_t Tab = Line.find('\t');
    if (Tab == std::string::npos || Line.find('\t', Tab + 1) != std::string::npos) return false;
    Font = Line.substr(0, Tab);
    const std::string Number = Line.substr(Tab + 1);
    // At most six digits and nothing else reach stoul, so it can neither throw nor overflow; the
    // range test below then turns down codes such as 31 or 70000.
    if (Font.empty() || Number.empty() || Number.size() > 6 ||
        !std::all_of(Number.begin(), Number.end(), [](char C) { return C >= '0' && C <= '9'; }))
        return false;
    Code = uint32_t(std::stoul(Number));
    return Code >= 32 && Code <= 65535;
}

// Without a font manager every font counts as not installed.
bool IsfFontInstalled(const std::string& Name) {
    return FontManagerExists() && FontManager().IndexOfFamily(Name) >= 0;
}

} // namespace

// The hooks live in a static made at the first call. ChooseHotKey and ClipLibraryChanged are
// tested before use, since InstallSymbolsWindow has to fill them first.
TInsertSymbolServices& InsertSymbolServices() {
    static TInsertSymbolServices Services;
    return Services;
}

// Builds a file name from font and code: "A/B" with code 65 gives "A_B (#00065).rtf". Characters
// that Windows forbids in names become underscores, while bytes above 127 pass through, which
// keeps UTF-8 names whole. An empty font name gives "_" as its part.
std::string SymbolClipFileName(const std::string& FontName, uint32_t Code) {
    std::string Safe;
    for (unsigned char C : FontName) {
        const bool Bad = C < 32 || C == 127 || C == '/' || C == '\\' || C == ':' || C == '*' || C == '?' ||
                         C == '"' || C == '<' || C == '>' || C == '|';
        Safe += Bad ? '_' : char(C);
    }
    // A name of dots alone would name a folder.
    if (Safe.find_first_not_of('.') == std::string::npos) Safe = "_" + Safe;
    char Buffer[32];
    std::snprintf(Buffer, sizeof Buffer, " (#%.5u).rtf", unsigned(Code));
    return Safe + Buffer;
}

// ---------------------------------------------------------------------------

TInsertSymbolForm::TInsertSymbolForm(QWidget* Owner) : TFloatingNonModalForm(Owner) {
    setWindowTitle(QStringLiteral("Symbols & Characters"));
    SetHelpTopic(1580);
    auto S = [](int V) { return ScaleToUIFont(V); };
    // The large preview is a window without a parent, so the form has to own it here and hide it
    // in hideEvent.
    LargePreview = std::make_unique<TSymbolLargePreviewForm>(nullptr);

    PageCtrl = new QTabWidget(this);
    CharMapPage = new QWidget;
    SpecialPage = new QWidget;
    PageCtrl->addTab(CharMapPage, QStringLiteral("Character &Map"));
    PageCtrl->addTab(SpecialPage, QStringLiteral("S&pecial Characters"));

    FontLbl = new QLabel(QStringLiteral("&Font:"), CharMapPage);
    FontLbl->setGeometry(S(8), S(11), S(40), S(16));
    FontCmbBx = new QComboBox(CharMapPage);
    FontCmbBx->setMaxVisibleItems(20);
    FontCmbBx->setGeometry(S(50), S(8), S(220), S(22));
    FontLbl->setBuddy(FontCmbBx);
    SubsetLbl = new QLabel(QStringLiteral("&Subset:"), CharMapPage);
    SubsetLbl->setGeometry(S(282), S(11), S(50), S(16));
    SubsetCmbBx = new QComboBox(CharMapPage);
    SubsetCmbBx->setMaxVisibleItems(20);
    SubsetCmbBx->setGeometry(S(334), S(8), S(180), S(22));
    SubsetLbl->setBuddy(SubsetCmbBx);

    // Both grids get this form as their owner and call back into it, which is why the destructor
    // has to clear that pointer.
    CharMap = new TCharMap(CharMapPage, this);
    CharMap->move(S(8), S(36));
    FavLbl = new QLabel(QStringLiteral("Fa&vorite symbols:"), CharMapPage);
    FavLbl->setGeometry(S(8), S(36) + CharMap->height() + S(10), S(200), S(16));
    AddToFavBtn = new QToolButton(CharMapPage);
    AddToFavBtn->setText(QStringLiteral("\u25BC"));
    AddToFavBtn->setToolTip(QStringLiteral("Add to Favorite symbols"));
    DelFavBtn = new QToolButton(CharMapPage);
    DelFavBtn->setText(QStringLiteral("\u2715"));
    DelFavBtn->setToolTip(QStringLiteral("Delete Favorite symbol"));
    FavCharMap = new TCharMap(CharMapPage, this, true);
    // The row count comes before ArrangeSize, because the code row and all that follows are placed
    // from this grid's height.
    FavCharMap->VisibleRows = 1;
    FavCharMap->ArrangeSize();
    FavCharMap->UpdateScrollRange();
    const int FavTop = FavLbl->y() + S(20);
    FavCharMap->move(S(8), FavTop);
    AddToFavBtn->setGeometry(S(8) + CharMap->width() - S(50), FavLbl->y() - S(4), S(24), S(22));
    DelFavBtn->setGeometry(S(8) + CharMap->width() - S(24), FavLbl->y() - S(4), S(24), S(22));
    FavLbl->setBuddy(FavCharMap);

    const int CodeTop = FavTop + FavCharMap->height() + S(8);
    CodeLbl = new QLabel(QStringLiteral("&Code:"), CharMapPage);
    CodeLbl->setGeometry(S(8), CodeTop + S(3), S(40), S(16));
    CodeEdt = new QLineEdit(CharMapPage);
    CodeEdt->setGeometry(S(50), CodeTop, S(70), S(22));
    CodeLbl->setBuddy(CodeEdt);
    DecRadBtn = new QRadioButton(QStringLiteral("&decimal"), CharMapPage);
    DecRadBtn->setGeometry(S(130), CodeTop + S(2), S(80), S(18));
    HexRadBtn = new QRadioButton(QStringLiteral("&hexadecimal"), CharMapPage);
    HexRadBtn->setGeometry(S(212), CodeTop + S(2), S(110), S(18));
    HotKeyLbl = new QLabel(QStringLiteral("Hot &key:"), CharMapPage);
    HotKeyLbl->setGeometry(S(8), CodeTop + S(33), S(50), S(16));
    HotKeyEdt = new QLineEdit(CharMapPage);
    HotKeyEdt->setReadOnly(true);
    HotKeyEdt->setGeometry(S(60), CodeTop + S(30), S(200), S(22));
    HotKeyEdt->setStyleSheet(QStringLiteral("QLineEdit { background: palette(button); }"));
    HotKeyLbl->setBuddy(HotKeyEdt);
    HotKeyBtn = new QPushButton(QStringLiteral("Cha&nge..."), CharMapPage);
    HotKeyBtn->setGeometry(S(268), CodeTop + S(29), S(90), S(24));

    SpecSymbLstBx = new QListWidget(SpecialPage);
    SpecSymbLstBx->setItemDelegate(new TIsfSpecialDelegate(SpecSymbLstBx));
    SpecSymbLstBx->setUniformItemSizes(true);
    // The items must keep the table's order: the delegate and RunSpecialRow go by row number, not
    // by the item's text.
    for (const TSpecSymbol& Row : SpecSymbols) SpecSymbLstBx->addItem(QString::fromLatin1(Row.Name));
    // The page height leaves room for the code row and the hot-key row; the tab control, the
    // buttons and the fixed window size all follow from it.
    const int PageHeight = CodeTop + S(62);
    SpecSymbLstBx->setGeometry(S(8), S(8), CharMap->width(), PageHeight - S(16));

    PageCtrl->setGeometry(S(8), S(8), CharMap->width() + S(22), PageHeight + PageCtrl->tabBar()->sizeHint().height());
    const int ButtonTop = PageCtrl->geometry().bottom() + S(8);
    ClipBtn = new QPushButton(QStringLiteral("Add to Clip Li&brary"), this);
    ClipBtn->setGeometry(S(8), ButtonTop, S(130), S(24));
    CopyBtn = new QPushButton(QStringLiteral("S&end to Clipboard"), this);
    CopyBtn->setGeometry(S(144), ButtonTop, S(120), S(24));
    CloseBtn = new QPushButton(QStringLiteral("Close"), this);
    CloseBtn->setProperty("CancelRole", true);   // Escape
    CloseBtn->setGeometry(PageCtrl->geometry().right() - S(80), ButtonTop, S(80), S(24));
    InsertBtn = new QPushButton(QStringLiteral("Insert"), this);
    InsertBtn->setGeometry(CloseBtn->x() - S(86), ButtonTop, S(80), S(24));
    InsertBtn->setDefault(true);
    InsertBtn->setAutoDefault(true);
    setFixedSize(PageCtrl->geometry().right() + S(9), ButtonTop + S(32));

    // Favourites, in the stored order; lines that do not parse are skipped.
    for (const std::string& Line : HotKeyManager().FavoriteSymbols) {
        std::string Font;
        uint32_t Code = 0;
        if (IsfParseFavorite(Line, Font, Code)) FavCharMap->AddFavorite(Code, Font);
    }
    if (!FavCharMap->IsEmpty()) FavCharMap->SelectChar(FavCharMap->Characters[0], FavCharMap->CellFonts[0], -1, false);

    const bool Hex = Options.Internal.Flags & HexCodesFlag;
    HexRadBtn->setChecked(Hex);
    DecRadBtn->setChecked(!Hex);
    SpecSymbLstBx->setCurrentRow(0);

    // The stored font may have been removed since. Symbol takes its place even if it is not
    // installed either, since FillFontCombo lists the map's current font in any case.
    std::string Font = Options.Internal.InsertSymbol.InsSymbol_Font;
    if (!IsfFontInstalled(Font)) Font = "Symbol";
    FActiveGrid = CharMap;
    // The font combo is still empty at this point, so SelectFontAndChar leaves it alone.
    // FillFontCombo follows because it takes the entry to select from the font the map has just
    // been given.
    SelectFontAndChar(Font, uint32_t(Options.Internal.InsertSymbol.InsSymbol_Symbol));
    FillFontCombo();

    // The signals are connected after the combos have been filled, so building the window does not
    // count as a choice by the user.
    connect(FontCmbBx, &QComboBox::currentIndexChanged, this, [this](int) { FontChanged(); });
    connect(SubsetCmbBx, &QComboBox::currentIndexChanged, this, [this](int) { SubsetChanged(); });
    // textEdited fires for the user's typing only. With textChanged, each SetCodeText would come
    // back into CodeEdited.
    connect(CodeEdt, &QLineEdit::textEdited, this, [this](const QString&) { CodeEdited(); });
    connect(DecRadBtn, &QRadioButton::clicked, this, [this] { NotationClicked(); });
    connect(HexRadBtn, &QRadioButton::clicked, this, [this] { NotationClicked(); });
    connect(AddToFavBtn, &QToolButton::clicked, this, [this] { AddToFavClick(); });
    connect(DelFavBtn, &QToolButton::clicked, this, [this] { DelFavClick(); });
    connect(HotKeyBtn, &QPushButton::clicked, this, [this] { HotKeyClick(); });
    connect(ClipBtn, &QPushButton::clicked, this, [this] { ExportSymbol(true); });
    connect(CopyBtn, &QPushButton::clicked, this, [this] { ExportSymbol(false); });
    connect(InsertBtn, &QPushButton::clicked, this, [this] { InsertClick(); });
    // As a picker the button ends the modal loop. Otherwise the window is only hidden, so its
    // font, selection and favourites are still there when it is shown again.
    connect(CloseBtn, &QPushButton::clicked, this, [this] {
        if (ChoosingMode) SetModalResult(mrCancel);
        else hide();
    });
    connect(SpecSymbLstBx, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem*) { InsertClick(); });
    CharMap->OnDblClick = [this] { InsertClick(); };
    FavCharMap->OnDblClick = [this] { InsertClick(); };
    UpdateFontControls();
    Updating = false;
}

TInsertSymbolForm::~TInsertSymbolForm() {
    // The window can also be deleted through its Qt parent, so the global pointer is cleared here
    // and not only in FreeInsertSymbolForm.
    if (TheInsertSymbolForm == this) TheInsertSymbolForm = nullptr;
    // The grids outlive this part of the window (Qt deletes them later) and must
    // not call back into it.
    CharMap->Owner = nullptr;
    FavCharMap->Owner = nullptr;
}

bool TInsertSymbolForm::HexCodes() const { return Options.Internal.Flags & HexCodesFlag; }

// The active grid decides which font a code belongs to when both grids could supply it, so both
// are repainted when it changes.
void TInsertSymbolForm::SetActiveGrid(TCharMap* Grid) {
    if (FActiveGrid == Grid) return;
    FActiveGrid = Grid;
    RepaintGrids();
}

void TInsertSymbolForm::SetCodeText(const std::string& Text) {
    const QString New = QString::fromStdString(Text);
    // Setting equal text would still move the cursor to the end and drop the undo history, which
    // would disturb someone typing in the box.
    if (CodeEdt->text() != New) CodeEdt->setText(New);
}

void TInsertSymbolForm::FillSubsets(const std::vector<std::string>& Names) {
    // The old value is put back instead of false, since this can run inside a caller that has set
    // Updating itself. Clearing and filling the combo would otherwise fire SubsetChanged and
    // scroll the map.
    const bool Was = Updating;
    Updating = true;
    SubsetCmbBx->clear();
    for (const std::string& Name : Names) SubsetCmbBx->addItem(QString::fromStdString(Name));
    Updating = Was;
}

void TInsertSymbolForm::SelectSubset(const std::string& Name) {
    const bool Was = Updating;
    Updating = true;
    // A name that is not in the list gives index -1, which leaves the combo with nothing selected.
    SubsetCmbBx->setCurrentIndex(SubsetCmbBx->findText(QString::fromStdString(Name)));
    Updating = Was;
}

void TInsertSymbolForm::RepaintGrids() {
    CharMap->update();
    FavCharMap->update();
}

// Reads the code box in the current notation: "41" is 41 in decimal, but 4 * 16 + 1 = 65 in
// hexadecimal. Signs and prefixes such as "0x" are refused. Code is written only on success.
bool TInsertSymbolForm::ParseCode(uint32_t& Code) const {
    const std::string Text = CodeEdt->text().trimmed().toStdString();
    // Eight digits fit easily into the 64-bit sum, so the loop cannot overflow before the test
    // against 0x10FFFF, the highest Unicode code point.
    if (Text.empty() || Text.size() > 8) return false;
    const bool Hex = HexCodes();
    uint64_t Value = 0;
    for (char C : Text) {
        int Digit = -1;
        if (C >= '0' && C <= '9') Digit = C - '0';
        else if (Hex && C >= 'a' && C <= 'f') Digit = C - 'a' + 10;
        else if (Hex && C >= 'A' && C <= 'F') Digit = C - 'A' + 10;
        if (Digit < 0) return false;
        Value = Value * (Hex ? 16 : 10) + uint64_t(Digit);
    }
    if (Value > 0x10FFFF) return false;
    Code = uint32_t(Value);
    return true;
}

// Finds the font for the number in the box. A favourite wins only while its grid is active and its
// selected code is that number; otherwise the code must exist in the map's font. The outputs are
// left alone on false.
bool TInsertSymbolForm::CurrentSymbol(uint32_t& Code, std::string& Font) const {
    uint32_t Typed = 0;
    if (!ParseCode(Typed)) return false;
    if (FActiveGrid == FavCharMap && !FavCharMap->IsEmpty() && FavCharMap->SelectedCode == Typed) {
        Code = Typed;
        Font = FavCharMap->SelectedFont;
        return true;
    }
    if (CharMap->HasCode(Typed)) {
        Code = Typed;
        Font = CharMap->FontName;
        return true;
    }
    return false;
}

void TInsertSymbolForm::UpdateHotKeyDisplay() {
    uint32_t Code = 0;
    std::string Font;
    // A code the font lacks, or text that is no number, has no hot key to show or change, so the
    // button is disabled as well.
    if (!CurrentSymbol(Code, Font)) {
        HotKeyEdt->clear();
        HotKeyBtn->setEnabled(false);
        return;
    }
    int32_t Line = -1;
    // Key 0 means that no hot key is set for this font and code. The line number is needed only by
    // HotKeyClick.
    const uint32_t Key = HotKeyManager().FindSymbolKey(int32_t(Code), Font, Line);
    HotKeyEdt->setText(Key ? QString::fromStdString(THotKeyManager::KeyCodeToText(Key)) : QStringLiteral("(None)"));
    HotKeyBtn->setEnabled(true);
}

void TInsertSymbolForm::FillFontCombo() {
    const bool Was = Updating;
    Updating = true;
    FontCmbBx->clear();
    TNameList List;
    if (FontManagerExists()) FontManager().FillFontNameList(List);
    // MatchFixedString ignores case, so names that differ only in case are listed once.
    for (const auto& Entry : List)
        if (FontCmbBx->findText(QString::fromStdString(Entry.first), Qt::MatchFixedString) < 0)
            FontCmbBx->addItem(QString::fromStdString(Entry.first));
    // A face the system lacks (Symbol on most desktops) is still offered: the grid
    // shows it through the face that stands in for it.
    const QString Current = QString::fromStdString(CharMap->FontName);
    if (!Current.isEmpty() && FontCmbBx->findText(Current, Qt::MatchFixedString) < 0) FontCmbBx->insertItem(0, Current);
    FontCmbBx->setCurrentIndex(FontCmbBx->findText(Current, Qt::MatchFixedString));
    Updating = Was;
}

void TInsertSymbolForm::ReloadFonts() { FillFontCombo(); }

void TInsertSymbolForm::UpdateFontControls() {
    FontLbl->setVisible(ChoosingMode != PickSymbolFixedFont);
    FontCmbBx->setVisible(ChoosingMode != PickSymbolFixedFont);
    // Subsets make sense only for a Unicode map with more than one of them, and not while Pick
    // limits the grid to given characters.
    const bool Subsets = SubsetCmbBx->count() > 1 && CharMap->UnicodeMap && CharMap->RestrictTo.empty();
    SubsetLbl->setVisible(Subsets);
    SubsetCmbBx->setVisible(Subsets);
    AddToFavBtn->setEnabled(!CharMap->IsEmpty());
    DelFavBtn->setEnabled(!FavCharMap->IsEmpty());
}

// Shows a font and a character in the map and makes the map the active grid. The font is loaded
// only if it differs or the grid is empty, so a caller that changes RestrictTo must call SetFont
// itself, as Pick does.
void TInsertSymbolForm::SelectFontAndChar(const std::string& Font, uint32_t Code) {
    const bool Was = Updating;
    Updating = true;
    if (CharMap->FontName != Font || CharMap->IsEmpty()) {
        CharMap->SelectedCode = Code;
        CharMap->SetFont(Font);
    }
    FActiveGrid = CharMap;
    CharMap->SelectChar(Code, std::string(), -1, false);
    // The text comes from the map's selection and not from Code, so the box shows what the grid
    // really selected.
    SetCodeText(CharMap->IsEmpty() ? std::string() : FormatSymbolCode(CharMap->SelectedCode, HexCodes()));
    const int Index = FontCmbBx->findText(QString::fromStdString(Font), Qt::MatchFixedString);
    // A font missing from a filled combo is added by filling it again. An empty combo is left
    // alone, as the constructor fills it next.
    if (Index >= 0) FontCmbBx->setCurrentIndex(Index);
    else if (FontCmbBx->count() > 0) FillFontCombo();
    PageCtrl->setCurrentWidget(CharMapPage);
    UpdateHotKeyDisplay();
    UpdateFontControls();
    RepaintGrids();
    Updating = Was;
}

void TInsertSymbolForm::FontChanged() {
    if (Updating) return;
    std::string Font = FontCmbBx->currentText().toStdString();
    if (Font.empty()) Font = "Symbol";
    // Loading a font can refill the subset combo and change the selection, so the handlers are
    // held off until it is done.
    Updating = true;
    CharMap->SetFont(Font);
    FavCharMap->update();
    UpdateFontControls();
    Updating = false;
}

void TInsertSymbolForm::SubsetChanged() {
    if (Updating) return;
    const int32_t Index = CharMap->FirstIndexOfSubset(SubsetCmbBx->currentText().toStdString());
    if (Index < 0) return;
    Updating = true;
    // The subset's first character at the top, with as much of it as fits below.
    CharMap->TopRow = std::clamp(Index / CharMap->Columns, 0, CharMap->Rows - CharMap->VisibleRows);
    CharMap->SelectChar(CharMap->Characters[size_t(Index)], std::string(), Index, false);
    CharMap->update();
    Updating = false;
}

void TInsertSymbolForm::CodeEdited() {
    if (Updating) return;
    uint32_t Code = 0;
    const bool Number = ParseCode(Code);
    Updating = true;
    // A typed code always refers to the map's font, even if a favourite was active before.
    FActiveGrid = CharMap;
    const QString Typed = CodeEdt->text();
    // A code that the font lacks leaves the map's selection where it was. The text stays too, and
    // UpdateHotKeyDisplay then clears the hot key.
    if (Number && CharMap->HasCode(Code)) CharMap->SelectChar(Code, std::string(), -1, false);
    // What the user typed stays as typed ("065" is not rewritten to "65").
    if (CodeEdt->text() != Typed) CodeEdt->setText(Typed);
    UpdateHotKeyDisplay();
    RepaintGrids();
    Updating = false;
}

void TInsertSymbolForm::NotationClicked() {
    const bool WasHex = HexCodes();
    const bool Hex = HexRadBtn->isChecked();
    if (WasHex == Hex) return;
    uint32_t Code = 0;
    // The text has to be read before the flag changes, because ParseCode follows the flag: decimal
    // 65 must stay character 65 and not be read as 0x65, which is 101.
    const bool Valid = ParseCode(Code);
    if (Hex) Options.Internal.Flags |= HexCodesFlag;
    else Options.Internal.Flags &= ~HexCodesFlag;
    // Text that is no number, or a code outside 32-65535, is left as typed and read in the new
    // notation from then on.
    if (Valid && Code >= 32 && Code <= 65535) {
        Updating = true;
        SetCodeText(FormatSymbolCode(Code, Hex));
        Updating = false;
    }
    FavCharMap->update();
}

// Checks the code box before an insertion, a choice or an export. It is stricter than
// CurrentSymbol: the grid's selected code must equal the typed one. Grid is set even on failure.
// After a successful font search the result is still false, so the user sees the new font and has
// to press the button again.
bool TInsertSymbolForm::ValidateCode(TCharMap*& Grid, uint32_t& Code) {
    const bool Number = ParseCode(Code);
    Grid = FActiveGrid == FavCharMap && !FavCharMap->IsEmpty() && Number && FavCharMap->SelectedCode == Code
               ? FavCharMap
               : CharMap;
    if (Number && !Grid->IsEmpty() && Grid->SelectedCode == Code) return true;
    const std::string Text = CodeEdt->text().toStdString();
    if (!Number) {
        ShowInfoBox("The specified number is invalid.");
        CodeEdt->setFocus();
        return false;
    }
    // With a fixed font the caller wants no other, so no search is offered.
    if (ChoosingMode == PickSymbolFixedFont) {
        ShowInfoBoxFmt("The selected font has no character with code %s.", Text);
        return false;
    }
    const std::string Question = FormatMessage(
        "The selected font has no character with code %s.\rWould you like Quenvale to search for a character with "
        "same code in your installed fonts?",
        Text);
    if (ShowMessageBox(Question, mkConfirmation, mbsYesNo) != mrYes) return false;
    std::string Found;
    // PickFontForChar takes one UTF-16 unit, so a code above 0xFFFF is not searched for; the cast
    // would cut it down to another character.
    if (TDoc* Doc = ActiveDoc(); Doc && Code <= 0xFFFF) {
        Doc->UpdateTypingFormats(Doc->Caret, true);
        // The search uses the typing format at the caret, with the map's font put into this local
        // format in place of its own.
        TCharFormat Format = Doc->TypingFormat;
        if (FontManagerExists()) Format[csFont] = FontManager().FindOrAddFont(CharMap->FontName, int32_t(0x80000000), false);
        Found = Doc->PickFontForChar(char16_t(Code), Format);
    }
    // A font that the combo does not list counts as not found, since it could not be shown as
    // selected.
    if (!Found.empty() && FontCmbBx->findText(QString::fromStdString(Found), Qt::MatchFixedString) >= 0) {
        SelectFontAndChar(Found, Code);
        FontCmbBx->setCurrentIndex(FontCmbBx->findText(QString::fromStdString(Found), Qt::MatchFixedString));
    } else {
        ShowInfoBoxFmt("No font on your system has a character with code %s.", Text);
    }
    return false;
}

// Serves the Insert button, its OK role in a choice, and double clicks in both grids and the
// special list.
void TInsertSymbolForm::InsertClick() {
    if (PageCtrl->currentWidget() == SpecialPage) {
        if (ChoosingMode) return;
        if (TDoc* Doc = ActiveDoc()) RunSpecialRow(*Doc, SpecSymbLstBx->currentRow());
        return;
    }
    TCharMap* Grid = nullptr;
    uint32_t Code = 0;
    if (!ValidateCode(Grid, Code)) return;
    // In a choice nothing is inserted. The grid is recorded as the active one, because Pick reads
    // the code and the font from there after the modal loop ends.
    if (ChoosingMode) {
        Chosen = true;
        FActiveGrid = Grid;
        SetModalResult(mrOk);
        return;
    }
    TDoc* Doc = ActiveDoc();
    if (!Doc) return;
    // Edit 46 gets its arguments as untyped pointers, so their order and exact types matter:
    // int32_t, AnsiString, uint8_t. ExportSymbol and the hot-key hook make the same call and must
    // be kept in step.
    int32_t Character = int32_t(Code);
    AnsiString Font = Grid->SelectionFont();
    uint8_t Flag = 0;   // the code is a UTF-16 unit
    Doc->PerformEdit(46, {&Character, &Font, &Flag});
}

void TInsertSymbolForm::RunSpecialRow(TDoc& Doc, int Row) {
    if (Row < 0 || Row >= 22) return;
    // Commands work on the current document, so Doc is made current for the call. That lets
    // ExportSymbol run the same command on a document of its own.
    TCurrentDocScope Current(&Doc);
    CommandManager().ExecuteCommand(SpecSymbols[Row].Command);
}

void TInsertSymbolForm::AddToFavClick() {
    if (CharMap->IsEmpty()) return;
    // The returned index is used for the selection, so the right cell is selected wherever the
    // grid keeps the entry.
    const int32_t Index = FavCharMap->AddFavorite(CharMap->SelectedCode, CharMap->FontName);
    FActiveGrid = FavCharMap;
    FavCharMap->SelectChar(FavCharMap->Characters[size_t(Index)], FavCharMap->CellFonts[size_t(Index)], Index, false);
    SetCodeText(FormatSymbolCode(FavCharMap->SelectedCode, HexCodes()));
    UpdateHotKeyDisplay();
    UpdateFontControls();
    RepaintGrids();
}

void TInsertSymbolForm::DelFavClick() {
    if (FavCharMap->IsEmpty()) return;
    const int32_t Index = FavCharMap->SelectedIndex;
    FavCharMap->DeleteAt(Index);
    // With no favourites left, the map has to become the active grid again and its code goes back
    // into the box.
    if (FavCharMap->IsEmpty()) {
        FavCharMap->SelectedCode = 0;
        FavCharMap->SelectedFont.clear();
        FActiveGrid = CharMap;
        CharMap->setFocus();
        SetCodeText(CharMap->IsEmpty() ? std::string() : FormatSymbolCode(CharMap->SelectedCode, HexCodes()));
    } else {
        // The next favourite moves into the freed place, or the previous one is taken at the end:
        // deleting index 4 of five leaves four, and min(4, 3) selects index 3.
        const size_t At = size_t(std::min(Index, int32_t(FavCharMap->Characters.size()) - 1));
        FavCharMap->SelectedCode = UINT32_MAX;   // reselect in full
        FavCharMap->SelectChar(FavCharMap->Characters[At], FavCharMap->CellFonts[At], int32_t(At), false);
    }
    UpdateHotKeyDisplay();
    UpdateFontControls();
    RepaintGrids();
}

void TInsertSymbolForm::HotKeyClick() {
    uint32_t Code = 0;
    std::string Font;
    if (!CurrentSymbol(Code, Font)) return;
    auto& Choose = InsertSymbolServices().ChooseHotKey;
    if (!Choose) {
        ShowInfoBox("Choosing a hot key is not available in this version yet.");
        return;
    }
    THotKeyManager& Keys = HotKeyManager();
    // FindSymbolKey gives both the present key and its line in SymbolHotKeyList; a negative line
    // means that there is no entry yet.
    int32_t Line = -1;
    uint32_t Key = Keys.FindSymbolKey(int32_t(Code), Font, Line);
    char Title[320];
    std::snprintf(Title, sizeof Title, "'%s' symbol #%u", Font.c_str(), unsigned(Code));
    if (!Choose(Title, Key)) return;
    // An entry is font, code and key with tabs between them, always in decimal: key 0x4100 for
    // code 183 is stored as "183", tab, "16640". A known line is replaced in place, so a symbol
    // does not gain a second entry; key 0 removes the line.
    if (Key) {
        const std::string Text = Font + "\t" + std::to_string(Code) + "\t" + std::to_string(Key);
        if (Line >= 0 && size_t(Line) < Keys.SymbolHotKeyList.size()) Keys.SymbolHotKeyList[size_t(Line)] = Text;
        else Keys.SymbolHotKeyList.push_back(Text);
    } else if (Line >= 0 && size_t(Line) < Keys.SymbolHotKeyList.size()) {
        Keys.SymbolHotKeyList.erase(Keys.SymbolHotKeyList.begin() + Line);
    }
    UpdateHotKeyDisplay();
}

// Puts the symbol into a temporary document, the same way as a normal insertion, and then saves
// that document as a clip or sends it to the clipboard. The user's own document is not edited.
void TInsertSymbolForm::ExportSymbol(bool ToClipLibrary) {
    std::string Folder;
    if (ToClipLibrary) {
        if (Options.ClipLib.ClipLibFolder.empty()) return;
        Folder = AddTrailingBackslash(Options.ClipLib.ClipLibFolder) + "Symbols";
        if (!FolderExists(Folder)) CreateFolderTree(Folder);
    }
    auto Doc = std::make_unique<TDoc>(true);
    Doc->InitNew();
    Doc->FormatId = dfRtf;
    std::string Name;
    if (PageCtrl->currentWidget() == SpecialPage) {
        const int Row = SpecSymbLstBx->currentRow();
        if (Row < 0 || Row >= 22) return;
        RunSpecialRow(*Doc, Row);
        Name = SpecSymbols[Row].Name;
        // A slash would be taken as a folder separator, so "1/4 Em Space" is saved as "1_4 Em
        // Space.rtf".
        std::replace(Name.begin(), Name.end(), '/', '_');
        Name += ".rtf";
    } else {
        TCharMap* Grid = nullptr;
        uint32_t Code = 0;
        if (CharMap->IsEmpty() || !ValidateCode(Grid, Code)) return;
        int32_t Character = int32_t(Code);
        AnsiString Font = Grid->SelectionFont();
        uint8_t Flag = 0;   // the code is a UTF-16 unit
        Doc->PerformEdit(46, {&Character, &Font, &Flag});
        Name = SymbolClipFileName(Font, Code);
    }
    if (ToClipLibrary) {
        const std::string Path = AddTrailingBackslash(Folder) + Name;
        DocSaveToPath(*Doc, Path, false);
        // The clip is recorded as recent and the list told to refresh only if the file is there
        // after saving.
        if (FileExists(Path)) {
            Options.ClipLib.RecentClip = Path;
            if (InsertSymbolServices().ClipLibraryChanged) InsertSymbolServices().ClipLibraryChanged();
            RequestUIUpdate();
        }
    } else {
        // The range is selected before the command runs, as the command gets nothing but the
        // current document. Current is declared after Doc and so ends first, before the temporary
        // document is destroyed.
        Doc->SelectRange(0, 0, 0, 1, 0);
        TCurrentDocScope Current(Doc.get());
        CommandManager().ExecuteCommand(3340);
    }
}

// Writes the favourites in the form IsfParseFavorite reads, with decimal codes whatever notation
// is shown. The loop stops at the shorter of the two lists.
std::vector<std::string> TInsertSymbolForm::FavoriteLines() const {
    std::vector<std::string> Lines;
    for (size_t I = 0; I < FavCharMap->Characters.size() && I < FavCharMap->CellFonts.size(); ++I)
        Lines.push_back(FavCharMap->CellFonts[I] + "\t" + std::to_string(FavCharMap->Characters[I]));
    return Lines;
}

void TInsertSymbolForm::moveEvent(QMoveEvent* Event) {
    TFloatingNonModalForm::moveEvent(Event);
    // The magnifier does not follow the window: the grids drop it.
    for (TCharMap* Grid : {CharMap, FavCharMap})
        if (Grid && Grid->MagnifierShown) Grid->SelectChar(Grid->SelectedCode, Grid->SelectedFont, -1, false);
}

void TInsertSymbolForm::hideEvent(QHideEvent* Event) {
    TFloatingNonModalForm::hideEvent(Event);
    // The preview has no parent and would stay on the screen when this window is hidden.
    if (LargePreview) LargePreview->hide();
}

// Moves the code row and the buttons up and shrinks the window by the same amount, to close the
// gap left by hidden controls. Calling it again with both values negated undoes it, so Pick must
// use the same two numbers both times.
void TInsertSymbolForm::ShiftForChoosing(int Delta, int GridDelta) {
    for (QWidget* W : std::initializer_list<QWidget*>{CodeLbl, CodeEdt, DecRadBtn, HexRadBtn})
        W->move(W->x(), W->y() - Delta);
    for (QWidget* W : std::initializer_list<QWidget*>{ClipBtn, CopyBtn, InsertBtn, CloseBtn})
        W->move(W->x(), W->y() - Delta);
    CharMap->move(CharMap->x(), CharMap->y() - GridDelta);
    PageCtrl->resize(PageCtrl->width(), PageCtrl->height() - Delta);
    setFixedSize(width(), height() - Delta);
}

// Borrows the window for a modal choice: saves its state, changes flags, texts and layout, runs it
// and restores everything. Returns 0 on Cancel and changes FontName only on OK. Char 0 keeps the
// map's current character, an empty FontName its current font. The window is left hidden
// afterwards, even if it was open before.
uint32_t TInsertSymbolForm::Pick(std::string& FontName, uint32_t Char, const std::vector<uint32_t>* RestrictTo,
                                 int Mode) {
    hide();
    const QPoint Place = pos();
    const bool WasOnTop = windowFlags() & Qt::WindowStaysOnTopHint;
    const Qt::WindowFlags OldFlags = windowFlags();
    // Qt::Tool contains the bits of Qt::Dialog, so masking it out removes both and Dialog has to
    // be added back.
    setWindowFlags((OldFlags & ~(Qt::Tool | Qt::WindowStaysOnTopHint)) | Qt::Dialog);
    const std::string OldFont = CharMap->FontName;
    const uint32_t OldCode = CharMap->SelectedCode;
    const int OldMode = ChoosingMode;
    TCharMap* OldActive = FActiveGrid;
    const TInsertSymbolFormState SavedSetting = Options.Internal.InsertSymbol;
    ChoosingMode = Mode == PickSymbolFixedFont ? PickSymbolFixedFont : PickSymbolChangeFont;
    Chosen = false;
    InsertBtn->setText(QStringLiteral("OK"));
    CloseBtn->setText(QStringLiteral("Cancel"));

    Updating = true;
    const bool Restricted = RestrictTo && !RestrictTo->empty();
    // The restriction must be in place before SetFont. SetFont is called directly because
    // SelectFontAndChar skips loading when the font is unchanged, and the grid would then keep its
    // old characters.
    CharMap->RestrictTo = Restricted ? *RestrictTo : std::vector<uint32_t>{};
    const std::string Font = FontName.empty() ? OldFont : FontName;
    CharMap->SelectedCode = Char ? Char : OldCode;
    CharMap->SetFont(Font);
    SelectFontAndChar(Font, Char ? Char : CharMap->SelectedCode);
    if (FontCmbBx->findText(QString::fromStdString(Font), Qt::MatchFixedString) < 0) FillFontCombo();
    FActiveGrid = CharMap;
    Updating = false;

    const int SpecialIndex = PageCtrl->indexOf(SpecialPage);
    PageCtrl->setTabVisible(SpecialIndex, false);
    PageCtrl->setCurrentWidget(CharMapPage);
    const std::initializer_list<QWidget*> Hidden{FavLbl, FavCharMap, AddToFavBtn, DelFavBtn, HotKeyLbl,
                                                 HotKeyEdt, HotKeyBtn, ClipBtn, CopyBtn};
    for (QWidget* W : Hidden) W->hide();
    // Both distances are worked out once and used again for the way back: 70 and 15 units for a
    // fixed font with given characters, otherwise 55 and 0.
    const int Delta = ScaleToUIFont(Mode == PickSymbolFixedFont && Restricted ? 70 : 55);
    const int GridDelta = Mode == PickSymbolFixedFont && Restricted ? ScaleToUIFont(15) : 0;
    ShiftForChoosing(Delta, GridDelta);
    UpdateFontControls();
    const TRect Work = GetScreenInfo().WorkArea;
    // Centres the window in the work area: in one 1920 wide starting at 0, a window 560 wide goes
    // to (1920 - 560) / 2 = 680.
    move(Work.Left + (Work.Right - Work.Left - width()) / 2, Work.Top + (Work.Bottom - Work.Top - height()) / 2);
    CharMap->setFocus();

    const int Result = ShowModal();
    uint32_t Answer = 0;
    // Chosen is set only by InsertClick after the code was checked, so mrOk from elsewhere gives
    // no answer.
    if (Result == mrOk && Chosen && FActiveGrid && !FActiveGrid->IsEmpty()) {
        Answer = FActiveGrid->SelectedCode;
        FontName = FActiveGrid->SelectionFont();
    }

    // Everything back as it was.
    hide();
    ShiftForChoosing(-Delta, -GridDelta);
    for (QWidget* W : Hidden) W->show();
    PageCtrl->setTabVisible(SpecialIndex, true);
    InsertBtn->setText(QStringLiteral("Insert"));
    CloseBtn->setText(QStringLiteral("Close"));
    setWindowFlags(OldFlags);
    if (WasOnTop) setWindowFlag(Qt::WindowStaysOnTopHint, true);
    move(Place);
    // The mode goes back before the font is selected again, since UpdateFontControls reads it to
    // decide whether the font combo is visible.
    ChoosingMode = OldMode;
    Updating = true;
    // As on the way in, the grid must be loaded again explicitly, because the font may be the same
    // and only the restriction has changed.
    CharMap->RestrictTo.clear();
    CharMap->SelectedCode = OldCode;
    CharMap->SetFont(OldFont);
    SelectFontAndChar(OldFont, OldCode);
    FillFontCombo();
    // SelectFontAndChar makes the map active, so the former grid can be put back only after it.
    FActiveGrid = OldActive;
    Updating = false;
    Options.Internal.InsertSymbol = SavedSetting;
    UpdateFontControls();
    return Answer;
}

// ---------------------------------------------------------------------------

TInsertSymbolForm* InsertSymbolForm() { return TheInsertSymbolForm; }

namespace {

// Makes the window on first use, with the main window as its parent if one exists. Parentage means
// that Qt may delete it, which the destructor allows for.
TInsertSymbolForm& IsfEnsureForm() {
    if (!TheInsertSymbolForm) {
        QWidget* Main = nullptr;
        for (QWidget* W : QApplication::topLevelWidgets())
            if (W->inherits("QMainWindow")) Main = W;
        TheInsertSymbolForm = new TInsertSymbolForm(Main);
    }
    return *TheInsertSymbolForm;
}

} // namespace

void ShowInsertSymbolForm() {
    TInsertSymbolForm& Form = IsfEnsureForm();
    if (Form.isVisible()) {
        Form.raise();
        Form.activateWindow();
        return;
    }
    Form.ShowFloating(true);
    Form.raise();
}

// Shows the window first and then selects, which also brings the Character Map page to the front
// if the special characters were open.
void ShowInsertSymbolFormFor(const std::string& Font, uint32_t Code) {
    ShowInsertSymbolForm();
    TInsertSymbolForm& Form = IsfEnsureForm();
    Form.SelectFontAndChar(Font, Code);
    Form.CharMap->setFocus();
}

uint32_t PickSymbol(std::string& FontName, uint32_t Char, const std::vector<uint32_t>* RestrictTo, int Mode) {
    return IsfEnsureForm().Pick(FontName, Char, RestrictTo, Mode);
}

void FreeInsertSymbolForm() {
    TInsertSymbolForm* Form = TheInsertSymbolForm;
    if (!Form) return;
    // The pointer is cleared before the deletion, so hooks that run meanwhile find no window
    // instead of one half destroyed.
    TheInsertSymbolForm = nullptr;
    delete Form;
}

void InstallSymbolsWindow() {
    HotKeyManager().FavoriteSymbols = OptionsHolder().FavSymbols;
    EditCommandServices().ShowInsertSymbolForm = [] { ShowInsertSymbolForm(); };
    InsertSymbolServices().ChooseHotKey = [](const std::string& Title, uint32_t& Key) {
        return EditHotKey(Key, Title, /*AllowChords=*/true);
    };
    // The Clip Library pane lists the new symbol clip at its next refresh.
    InsertSymbolServices().ClipLibraryChanged = [] { PaneChangeMarks().ClipLibraryChanged = true; };
    // A symbol's hot key inserts through this hook without the window. The code and the font are
    // copied because PerformEdit takes pointers to variables it may write to.
    HotKeyHooks().InsertSymbol = [](TDoc& Doc, int32_t Code, const AnsiString& Font) {
        int32_t Character = Code;
        AnsiString Name = Font;
        uint8_t Flag = 0;   // the code is a UTF-16 unit
        Doc.PerformEdit(46, {&Character, &Name, &Flag});
    };
    // Without a window there is nothing to reload; the constructor fills the font list when one is
    // made.
    ReloadInsertSymbolFontsHook = [] {
        if (TheInsertSymbolForm) TheInsertSymbolForm->ReloadFonts();
    };
    // The window's settings are stored only when it was made.
    auto Previous = std::move(OptionsHolder().Hooks.BeforeSave);
    // The earlier hook is moved into this one and runs first, so other parts' save steps are kept.
    // Each further call of InstallSymbolsWindow would add another layer.
    OptionsHolder().Hooks.BeforeSave = [Previous = std::move(Previous)] {
        if (Previous) Previous();
        TInsertSymbolForm* Form = TheInsertSymbolForm;
        if (!Form) return;
        HotKeyManager().FavoriteSymbols = Form->FavoriteLines();
        OptionsHolder().FavSymbols = HotKeyManager().FavoriteSymbols;
        if (!Form->CharMap->FontName.empty()) Options.Internal.InsertSymbol.InsSymbol_Font = Form->CharMap->FontName;
        // Only codes that the window can show again are stored; a selection of 0, for example,
        // leaves the previous setting as it was.
        if (Form->CharMap->SelectedCode >= 32 && Form->CharMap->SelectedCode <= 65535)
            Options.Internal.InsertSymbol.InsSymbol_Symbol = int32_t(Form->CharMap->SelectedCode);
    };
}

} // namespace qv
