/*
 * Shows a language's date and time formats as they print at one moment and lets the user pick one,
 * set defaults, and edit or restore format strings; a second, smaller dialog edits a single
 * string. The handlers of the main dialog change Work, a copy of the program-wide settings,
 * through Entry() and then call Refresh, which rebuilds the rows, marks and button states from it.
 * Items runs parallel to the list rows and turns a row into a preset index. ButtonClick copies
 * Work back and commits it once the result is mrOk, so a cancelled dialog leaves the program's
 * formats alone.
 */
#include "tables_fields/DateTimeForm.h"

#include "document/Doc.h"
#include "document/Services.h"
#include "foundation/Constants.h"
#include "foundation/ControlsW.h"
#include "foundation/FontManager.h"
#include "foundation/KeyboardLayouts.h"
#include "foundation/Locale.h"
#include "foundation/MsgBox.h"
#include "foundation/Units.h"
#include "platform/Gdi.h"
#include "platform/Locale.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFont>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QToolTip>

#include <algorithm>

namespace qv {

namespace {

int DtS(int Pixels) { return ScaleToUIFont(Pixels); }

// Holds the preset index of a row. The delegate and HintAt use it to tell presets 0 and 1, which
// come from the system's regional settings, from the others.
constexpr int DtPresetRole = Qt::UserRole + 1;
constexpr int DtMarkRole = Qt::UserRole + 2;   // 1 default date, 2 default time

const char* const DtCaseNames[5] = {"Original case", "Uppercase", "Lowercase", "First capital", "Title case"};

// Characters below 256 are looked up in WordSeparators; above that only U+2000 to U+206F and the
// ideographic space U+3000 separate words. The typographic apostrophe U+2019 falls in that range,
// so title case turns "o’clock" into "O’Clock".
bool DtDelimiter(char16_t C) {
    if (C < 256) return WordSeparators.Contains(uint8_t(C));
    return (C >= 0x2000 && C <= 0x206F) || C == 0x3000;
}

// Draws a format: the bold default mark, the system picture and the text.
class TDtItemDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Paints the whole row without calling the base class, so background and selection colours are
    // set here too. The columns start at 2 (mark), 13 (picture) and 27 (text) unscaled pixels;
    // HintAt tests the same positions, so the two must change together.
    void paint(QPainter* P, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
        const bool Selected = Option.state & QStyle::State_Selected;
        const QPalette& Pal = Option.palette;
        P->fillRect(Option.rect, Selected ? Pal.highlight() : Pal.base());
        P->setPen(Selected ? Pal.highlightedText().color() : Pal.text().color());
        const int Mark = Index.data(DtMarkRole).toInt();
        if (Mark) {
            QFont Bold = Option.font;
            Bold.setBold(true);
            P->setFont(Bold);
            P->drawText(Option.rect.adjusted(ScaleToUIFont(2), 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft,
                        Mark == 1 ? QStringLiteral("D") : QStringLiteral("T"));
            // Without this the picture text that follows would be drawn in the bold font of the
            // mark.
            P->setFont(Option.font);
        }
        if (Index.data(DtPresetRole).toInt() < 2) {
            // The two formats of the system's regional settings.
            const int Side = ScaleToUIFont(11);
            const QRect Box(Option.rect.left() + ScaleToUIFont(13), Option.rect.top() + (Option.rect.height() - Side) / 2,
                            Side, Side);
            // A one-pixel pen draws a rectangle one pixel wider and higher than its size, so the
            // box is shrunk by one to stay within its 11 units.
            P->drawRect(Box.adjusted(0, 0, -1, -1));
            P->drawLine(Box.left() + 2, Box.top() + Side / 2, Box.right() - 2, Box.top() + Side / 2);
            P->drawLine(Box.left() + Side / 2, Box.top() + 2, Box.left() + Side / 2, Box.bottom() - 2);
        }
        P->drawText(Option.rect.adjusted(ScaleToUIFont(27), 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft,
                    Index.data(Qt::DisplayRole).toString());
    }
};

// The face the format list draws with: "Arial" when it has the character set,
// else the first installed face that has it ("Arial" when none has).
QString DtListFace(int32_t Charset) {
    // Remembers the first face with the character set while the loop goes on, since "Arial" may
    // come later in the enumeration and takes precedence.
    std::string First;
    for (const TEnumFontRecord& R : EnumFontFamiliesEx()) {
        if (R.CharSet != Charset) continue;
        if (R.FaceName == "Arial") return QStringLiteral("Arial");
        if (First.empty()) First = R.FaceName;
    }
    return First.empty() ? QStringLiteral("Arial") : QString::fromStdString(First);
}

// Places a button in the right-hand column. Top is in unscaled pixels; the parent owns the button
// and deletes it.
QPushButton* DtButton(QWidget* Parent, const char* Caption, int Top) {
    auto* B = new QPushButton(QString::fromUtf8(Caption), Parent);
    B->setGeometry(DtS(330), DtS(Top), DtS(110), DtS(23));
    return B;
}

} // namespace

WideString ApplyDateTimeCase(const WideString& Text, uint8_t Case, uint16_t Lang) {
    switch (Case) {
    case 1: return UpperCaseText(Text, Lang);
    case 2: return LowerCaseText(Text, Lang);
    case 3:
        if (Text.empty()) return Text;
        // Only the first character changes; the rest keeps the case the format gave it, unlike
        // title case below.
        return UpperCaseText(Text.substr(0, 1), Lang) + Text.substr(1);
    case 4: {
        // Lowering the whole text first makes capitals inside a word disappear: "MONDAY, MAY"
        // becomes "monday, may" and then "Monday, May".
        const WideString Lower = LowerCaseText(Text, Lang);
        WideString Out;
        bool InWord = false;
        for (char16_t C : Lower) {
            const bool Word = !DtDelimiter(C);
            // A character is raised only at the step from a separator to a word. InWord starts
            // false, so a word at the very beginning counts as well.
            Out += Word && !InWord ? UpperCaseText(WideString(1, C), Lang) : WideString(1, C);
            InWord = Word;
        }
        return Out;
    }
    // Case 0 and any value above 4 leave the text as it is.
    default: return Text;
    }
}

WideString DateTimeLegend(bool TimeOnly) {
    struct TCode {
        const char* Code;
        const char* Meaning;
    };
    static const TCode DateCodes[] = {
        {"d", "Day of month as digits with no leading zero for single-digit days (2, 27)"},
        {"dd", "Day of month as digits with leading zero for single-digit days (02, 27)"},
        {"ddd", "Day of week as a three-letter abbreviation (Tue, Sat)"},
        {"dddd", "Day of week as its full name (Tuesday, Saturday)"},
        {"M", "Month as digits with no leading zero for single-digit months (2, 11)"},
        {"MM", "Month as digits with leading zero for single-digit months (02, 11)"},
        {"MMM", "Month as a three-letter abbreviation (Feb, Nov)"},
        {"MMMM", "Month as its full name (February, November)"},
        {"y", "Year as last two digits, but with no leading zero for years less than 10 (4, 17)"},
        {"yy", "Year as last two digits, but with leading zero for years less than 10 (04, 17)"},
        {"yyyy", "Year represented by full four digits (2008, 2017)"},
    };
    static const TCode TimeCodes[] = {
        {"h", "Hours with no leading zero for single-digit hours; 12-hour clock (2, 11)"},
        {"hh", "Hours with leading zero for single-digit hours; 12-hour clock (02, 11)"},
        {"H", "Hours with no leading zero for single-digit hours; 24-hour clock (2, 23)"},
        {"HH", "Hours with leading zero for single-digit hours; 24-hour clock (02, 23)"},
        {"m", "Minutes with no leading zero for single-digit minutes (7, 42)"},
        {"mm", "Minutes with leading zero for single-digit minutes (07, 42)"},
        {"s", "Seconds with no leading zero for single-digit seconds (5, 35)"},
        {"ss", "Seconds with leading zero for single-digit seconds (05, 35)"},
        {"t", "One character time marker string, such as A or P"},
        {"tt", "Multicharacter time marker string, such as AM or PM"},
    };
    std::string Text;
    // Puts the blank line before an entry, and only when something precedes it, so the legend
    // neither starts nor ends with one. The tab between code and meaning lines up at the tab stop
    // the format editor sets on its memo.
    auto Add = [&Text](const TCode& C) {
        if (!Text.empty()) Text += "\r\n\r\n";
        Text += std::string(C.Code) + "\t" + C.Meaning;
    };
    if (!TimeOnly)
        for (const TCode& C : DateCodes) Add(C);
    for (const TCode& C : TimeCodes) Add(C);
    Text += "\r\n\r\nNote that the elements must be in uppercase or lowercase as shown.";
    Text += "\r\n\r\nCharacters that are enclosed in single quotation marks will appear in the same location and "
            "unchanged in the final date/time string.";
    return AnsiToWide(Text);
}

// ---------------------------------------------------------------------------
// The Date & Time dialog

TDateTimeForm::TDateTimeForm(uint16_t CaretLang, TDateTime At, QWidget* Owner)
    : TStdDlgForm(Owner, 450, 330), Moment(At != 0 ? At : NowDateTime()) {
    setWindowTitle(QStringLiteral("Date & Time"));
    SetHelpTopic(8000);
    // The copy must be made before the case list and the check box are set below, since both take
    // their state from it.
    Work.Assign(DateTimeFormatInfo());
    // Kept as a replaceable function, so the Edit button can be driven without showing the real
    // editor; EditBtnClick does nothing when it is empty.
    RunEditor = [](std::string& Format, bool TimeOnly, uint32_t Lang) {
        return EditDateTimeFormat(Format, TimeOnly, Lang);
    };

    auto* LangLbl = new QLabel(QStringLiteral("&Language:"), this);
    LangLbl->setGeometry(DtS(8), DtS(8), DtS(120), DtS(16));
    LangCmbBx = new QComboBox(this);
    LangCmbBx->setGeometry(DtS(8), DtS(26), DtS(314), DtS(22));
    LangLbl->setBuddy(LangCmbBx);
    auto* FmtLbl = new QLabel(QStringLiteral("&Available formats:"), this);
    FmtLbl->setGeometry(DtS(8), DtS(54), DtS(200), DtS(16));
    FmtLstBx = new QListWidget(this);
    FmtLstBx->setGeometry(DtS(8), DtS(72), DtS(314), DtS(210));
    FmtLstBx->setFont(QFont(QStringLiteral("Arial"), 9));
    FmtLstBx->setItemDelegate(new TDtItemDelegate(FmtLstBx));
    // Without tracking, mouse moves would arrive only while a button is held, and the hints could
    // not follow the pointer. The events go to the viewport rather than the list itself, so the
    // filter is installed there.
    FmtLstBx->setMouseTracking(true);
    FmtLstBx->viewport()->installEventFilter(this);
    FmtLbl->setBuddy(FmtLstBx);
    auto* CaseLbl = new QLabel(QStringLiteral("&Case:"), this);
    CaseLbl->setGeometry(DtS(330), DtS(150), DtS(110), DtS(16));
    CaseLstBx = new QListWidget(this);
    CaseLstBx->setGeometry(DtS(330), DtS(168), DtS(110), DtS(84));
    for (const char* Name : DtCaseNames) CaseLstBx->addItem(QString::fromUtf8(Name));
    CaseLbl->setBuddy(CaseLstBx);
    UpdChkBx = new QCheckBox(QStringLiteral("&Update automatically"), this);
    UpdChkBx->setGeometry(DtS(8), DtS(290), DtS(200), DtS(19));
    DefDateFmtBtn = DtButton(this, "Default &Date", 26);
    DefTimeFmtBtn = DtButton(this, "Default &Time", 54);
    EditBtn = DtButton(this, "&Edit...", 82);
    RestoreBtn = DtButton(this, "&Restore...", 110);

    // The language at the caret, else the user's, else the first listed.
    const auto& Langs = LangManager().Languages;
    int Row = -1, UserRow = -1;
    for (size_t I = 0; I < Langs.size(); ++I) {
        LangCmbBx->addItem(QString::fromStdString(Langs[I].first), Langs[I].second);
        // A CaretLang of 0 means no language, so it must not match an entry. When an id is listed
        // twice, the last one wins, here and for the user's language.
        if (CaretLang != 0 && Langs[I].second == CaretLang) Row = int(I);
        if (Langs[I].second == GetUserDefaultLangID()) UserRow = int(I);
    }
    // With no languages listed, one entry for the user's language keeps the combo box from being
    // empty, so Language() still finds data in it.
    if (Langs.empty()) LangCmbBx->addItem(QString::fromStdString(LangManager().GetLanguageName(GetUserDefaultLangID())),
                                          int(GetUserDefaultLangID()));
    // UserRow is -1 when the user's language isn't listed; max turns that into row 0.
    LangCmbBx->setCurrentIndex(Row >= 0 ? Row : std::max(0, UserRow));
    // The stored case is a byte and may exceed the five rows; anything above 4 selects the last
    // one.
    CaseLstBx->setCurrentRow(std::min<int>(Work.CaseFormat, 4));
    UpdChkBx->setChecked(Work.UpdateFields);

    // Connected after the initial values are set, so that setting them doesn't run the handlers on
    // a dialog whose list isn't filled yet.
    connect(FmtLstBx, &QListWidget::currentRowChanged, this, [this] { FmtLstBxClick(); });
    connect(FmtLstBx, &QListWidget::itemDoubleClicked, this, [this] { ButtonClick(FmtLstBx); });
    connect(LangCmbBx, &QComboBox::currentIndexChanged, this, [this] { LangCmbBxChange(); });
    connect(CaseLstBx, &QListWidget::currentRowChanged, this, [this] { CaseLstBxClick(); });
    connect(DefDateFmtBtn, &QPushButton::clicked, this, [this] { DefDateFmtBtnClick(); });
    connect(DefTimeFmtBtn, &QPushButton::clicked, this, [this] { DefTimeFmtBtnClick(); });
    connect(EditBtn, &QPushButton::clicked, this, [this] { EditBtnClick(); });
    connect(RestoreBtn, &QPushButton::clicked, this, [this] { RestoreBtnClick(); });

    // The first Refresh fills Items, which SelectPreset has to search; the second brings the
    // buttons in line with the row it chose.
    Refresh();
    SelectPreset(Entry().LastDateFmt);
    Refresh();
}

// The language id is the data of the current combo entry. With no current entry the data is
// invalid, and the user's default language stands in.
uint16_t TDateTimeForm::Language() const {
    const QVariant V = LangCmbBx->currentData();
    return V.isValid() ? uint16_t(V.toInt()) : GetUserDefaultLangID();
}

// Looks up the entry anew on each call, so it follows the language box. The reference points into
// Work: writing through it changes the working copy, not the program-wide formats.
TLangDateTimeFormatInfo& TDateTimeForm::Entry() { return *Work.LangInfo(Language()); }

// Goes from row to preset through Items, because the two differ when a language lists no system
// formats: row 0 may then be preset 2. The bounds test covers both no current row (-1) and a row
// Items doesn't have.
int TDateTimeForm::SelectedPreset() const {
    const int Row = FmtLstBx->currentRow();
    return Row >= 0 && size_t(Row) < Items.size() ? Items[size_t(Row)].Index : -1;
}

std::vector<WideString> TDateTimeForm::ItemTexts() const {
    std::vector<WideString> Out;
    for (int I = 0; I < FmtLstBx->count(); ++I) Out.push_back(FmtLstBx->item(I)->text().toStdU16String());
    return Out;
}

// Does nothing when the preset isn't listed, so the current row stays. Choosing another row fires
// currentRowChanged and thereby runs Refresh.
void TDateTimeForm::SelectPreset(int Preset) {
    // Another language than the user's lists no system formats.
    if (Preset < 2 && !Items.empty() && Items.front().Index >= 2) Preset = 2;
    for (size_t I = 0; I < Items.size(); ++I)
        if (Items[I].Index == Preset) {
            FmtLstBx->setCurrentRow(int(I));
            return;
        }
}

// Redraws every row from Work and the current choices. Changing the list's rows or current row
// here emits currentRowChanged, whose handler calls Refresh again; FUpdating makes that inner call
// return at once. Existing rows are reused rather than rebuilt, so the current row survives a
// change of case or default.
void TDateTimeForm::Refresh() {
    if (FUpdating) return;
    FUpdating = true;
    TLangDateTimeFormatInfo& E = Entry();
    const uint16_t Lang = Language();
    // With no row chosen in the case list, currentRow is -1 and becomes 0, the original case.
    const uint8_t Case = uint8_t(std::max(0, CaseLstBx->currentRow()));
    const int32_t Charset = LanguageCharset(Lang, false);
    // The face is searched only when the character set changes, as the search goes through the
    // installed fonts. ListCharset starts at 0, so for character set 0 the list keeps the Arial
    // set in the constructor.
    if (Charset != ListCharset) {
        ListCharset = Charset;
        FmtLstBx->setFont(QFont(DtListFace(Charset), 9));
    }
    Items = ListDateTimeFormats(E, 3, false, Moment);
    const int Group = DateTimePresetGroup(Lang);
    // The same substitution as in SelectPreset: if the default is preset 0 or 1 but the list
    // starts at 2, the mark goes on preset 2, so that some row still carries it. The stored
    // default isn't changed.
    const int DefDate = E.DefDateFmt < 2 && !Items.empty() && Items.front().Index >= 2 ? 2 : E.DefDateFmt;
    for (size_t I = 0; I < Items.size(); ++I) {
        // Formats are stored as code page text. They are widened first, then filled in with
        // Moment, and the case is applied last, to the finished text; applied to the format itself
        // it would turn codes such as "MM" into "mm".
        const WideString Text = ApplyDateTimeCase(
            FormatDateTimeLocaleW(CodePageToWide(Items[I].Format, DefaultCodePage), Lang, Moment), Case, Lang);
        // Rows that already exist are overwritten, and new ones are added only beyond the present
        // count; surplus rows are removed after the loop.
        QListWidgetItem* Item = int(I) < FmtLstBx->count() ? FmtLstBx->item(int(I)) : nullptr;
        if (!Item) {
            Item = new QListWidgetItem;
            FmtLstBx->addItem(Item);
        }
        Item->setText(QString::fromStdU16String(Text));
        Item->setData(DtPresetRole, Items[I].Index);
        // The date mark is tested first, so a row matching both defaults would show "D".
        Item->setData(DtMarkRole, Items[I].Index == DefDate ? 1 : Items[I].Index == E.DefTimeFmt ? 2 : 0);
    }
    while (FmtLstBx->count() > int(Items.size())) delete FmtLstBx->takeItem(FmtLstBx->count() - 1);
    // A newly filled or just cleared list has no current row; the first is taken so that the
    // buttons have a format to act on.
    if (FmtLstBx->currentRow() < 0 && FmtLstBx->count() > 0) FmtLstBx->setCurrentRow(0);
    const int Preset = SelectedPreset();
    // Date presets come before time presets, so the number of date formats is the index of the
    // first time preset: with 10 date formats, 9 is a date and 10 a time.
    TimeSelected = Preset >= DateFormatCount(Group);
    DefDateFmtBtn->setEnabled(Preset >= 0 && !TimeSelected);
    DefTimeFmtBtn->setEnabled(Preset >= 0 && TimeSelected);
    // Presets 0 and 1 belong to the system's settings and can't be edited.
    EditBtn->setEnabled(Preset > 1);
    // An empty string means the preset has no override. The size of the vector proves nothing,
    // since EditBtnClick pads it with empty strings and RestoreBtnClick clears strings without
    // shrinking it.
    RestoreBtn->setEnabled(std::any_of(E.Overrides.begin(), E.Overrides.end(),
                                       [](const std::string& S) { return !S.empty(); }));
    FmtLstBx->viewport()->update();
    FUpdating = false;
}

// The buttons depend on the current row, so a new row needs a Refresh as well.
void TDateTimeForm::FmtLstBxClick() { Refresh(); }
void TDateTimeForm::CaseLstBxClick() { Refresh(); }

// Clearing the list drops the current row of the previous language, which would otherwise carry
// over to an unrelated format. After the first Refresh has filled Items, the format last used with
// the new language is selected.
void TDateTimeForm::LangCmbBxChange() {
    FmtLstBx->clear();
    Refresh();
    SelectPreset(Entry().LastDateFmt);
    Refresh();
    FmtLstBx->setFocus();
}

// Repeats the condition that enables the button, since the handler is public and can be called
// directly. Like the other handlers that change an entry, it sets Stored along with the change.
void TDateTimeForm::DefDateFmtBtnClick() {
    const int Preset = SelectedPreset();
    if (Preset < 0 || TimeSelected) return;
    Entry().DefDateFmt = Preset;
    Entry().Stored = true;
    Refresh();
}

void TDateTimeForm::DefTimeFmtBtnClick() {
    const int Preset = SelectedPreset();
    if (Preset < 0 || !TimeSelected) return;
    Entry().DefTimeFmt = Preset;
    Entry().Stored = true;
    Refresh();
}

// Edits a copy of the current text, so cancelling, or confirming an unchanged text, leaves the
// entry alone and creates no override.
void TDateTimeForm::EditBtnClick() {
    const int Preset = SelectedPreset();
    if (Preset < 2 || !RunEditor) return;
    TLangDateTimeFormatInfo& E = Entry();
    const std::string Old = E.FormatAt(Preset);
    std::string Format = Old;
    if (!RunEditor(Format, TimeSelected, Language()) || Format == Old) return;
    // Overrides grows only when needed: for preset 7 and an empty vector it becomes 8 long, with 0
    // to 6 empty and so without an override.
    if (E.Overrides.size() <= size_t(Preset)) E.Overrides.resize(size_t(Preset) + 1);
    E.Overrides[size_t(Preset)] = Format;
    E.Stored = true;
    Refresh();
}

// Empties the overrides of the chosen language in Work only, so cancelling the dialog still brings
// them back. The default and last-used presets are kept.
void TDateTimeForm::RestoreBtnClick() {
    if (ShowMessageBox("Do you want to restore the original date/time formats for the selected language?",
                       mkConfirmation, mbsYesNo) != mrYes)
        return;
    TLangDateTimeFormatInfo& E = Entry();
    for (std::string& S : E.Overrides) S.clear();
    E.Stored = true;
    Refresh();
}

// Reached from the dialog's buttons and, with the list as Sender, from a double click, which sets
// mrOk itself because no button did.
void TDateTimeForm::ButtonClick(QObject* Sender) {
    if (Sender == FmtLstBx) {
        if (SelectedPreset() < 0) return;
        SetModalResult(mrOk);
    }
    if (ModalResult() != mrOk) return;
    const int Preset = SelectedPreset();
    if (Preset < 0) {
        // OK without a selected format is withdrawn, since there would be no preset to store.
        SetModalResult(mrNone);
        return;
    }
    TLangDateTimeFormatInfo& E = Entry();
    // Takes the chosen preset whether it is a date or a time; the constructor and LangCmbBxChange
    // select it again later.
    E.LastDateFmt = Preset;
    E.Stored = true;
    Work.CaseFormat = uint8_t(std::clamp(CaseLstBx->currentRow(), 0, 4));
    Work.UpdateFields = UpdChkBx->isChecked();
    // Everything has to be in Work before this copy, and the copy has to be made before the
    // commit, which takes no argument.
    DateTimeFormatInfo().Assign(Work);
    CommitDateTimeFormats();
    if (Sender == FmtLstBx) CheckModalResult();
}

// X below 13 is the mark column and 13 to 24 the picture, which is 11 wide from 13 on. A Row of
// -1, as for the space below the last row, gives no hint.
std::string TDateTimeForm::HintAt(int Row, int X) const {
    if (Row < 0 || Row >= FmtLstBx->count()) return {};
    QListWidgetItem* Item = FmtLstBx->item(Row);
    const int Mark = Item->data(DtMarkRole).toInt();
    const int Preset = Item->data(DtPresetRole).toInt();
    if (X < 13) {
        if (Mark == 1) return "Default date format for the selected language";
        if (Mark == 2) return "Default time format for the selected language";
    } else if (X <= 24 && Preset < 2) {
        return std::string(Preset == 0 ? "\"Short Date\"" : "\"Long Date\"") +
               " format from the system's regional settings";
    }
    return {};
}

bool TDateTimeForm::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == FmtLstBx->viewport() &&
        (Event->type() == QEvent::MouseMove || Event->type() == QEvent::ToolTip)) {
        const QPoint At = Event->type() == QEvent::MouseMove ? static_cast<QMouseEvent*>(Event)->position().toPoint()
                                                             : static_cast<QHelpEvent*>(Event)->pos();
        const int Row = FmtLstBx->row(FmtLstBx->itemAt(At));
        // Turns the scaled position back into the unscaled pixels HintAt expects: if 100 scales to
        // 150, x = 30 gives 3000 / 150 = 20, inside the picture column. The max keeps the divisor
        // from being 0.
        const int X = At.x() * 100 / std::max(1, ScaleToUIFont(100));
        const std::string Hint = HintAt(Row, X);
        // A hint already on show with the same text is left alone, so small mouse moves don't keep
        // restarting it.
        if (Hint.empty()) QToolTip::hideText();
        else if (QToolTip::text() != QString::fromStdString(Hint) || !QToolTip::isVisible())
            QToolTip::showText(FmtLstBx->viewport()->mapToGlobal(At), QString::fromStdString(Hint), FmtLstBx);
        // The tooltip event ends here, so that the list's own handling can't replace the hint;
        // mouse moves go on to the base class.
        if (Event->type() == QEvent::ToolTip) return true;
    }
    return TStdDlgForm::eventFilter(Watched, Event);
}

// Without a document the caret language is 0 and the dialog starts with the user's language. Lang
// is written only on OK.
bool ChooseDateTimeFormat(TDoc* Doc, uint16_t& Lang) {
    TDateTimeForm Form(Doc ? Doc->LanguageAtCaret() : 0);
    if (Form.ShowModal() != mrOk) return false;
    Lang = Form.Language();
    return true;
}

// ---------------------------------------------------------------------------
// The format editor

TEditDateFmtForm::TEditDateFmtForm(const std::string& Format, bool TimeOnly, uint32_t Language, TDateTime At,
                                   QWidget* Owner)
    : TStdDlgForm(Owner, 420, 330), Lang(Language), Moment(At != 0 ? At : NowDateTime()) {
    setWindowTitle(QStringLiteral("Edit Date/Time Format"));
    auto* FmtLbl = new QLabel(QStringLiteral("&Format:"), this);
    FmtLbl->setGeometry(DtS(8), DtS(8), DtS(200), DtS(16));
    FormatEdt = new TEditW(this);
    FormatEdt->setMaxLength(100);
    FormatEdt->setGeometry(DtS(8), DtS(26), DtS(404), DtS(21));
    FmtLbl->setBuddy(FormatEdt);
    auto* PrevLbl = new QLabel(QStringLiteral("Preview:"), this);
    PrevLbl->setGeometry(DtS(8), DtS(54), DtS(200), DtS(16));
    PreviewEdt = new QLineEdit(this);
    PreviewEdt->setReadOnly(true);
    PreviewEdt->setFont(QFont(QStringLiteral("Arial"), 9));
    PreviewEdt->setGeometry(DtS(8), DtS(72), DtS(404), DtS(21));
    LegendMemo = new QPlainTextEdit(this);
    LegendMemo->setReadOnly(true);
    // Sets the column where DateTimeLegend's tabs place the meanings, clear of the codes.
    LegendMemo->setTabStopDistance(DtS(40));
    LegendMemo->setGeometry(DtS(8), DtS(102), DtS(404), DtS(190));
    LegendMemo->setPlainText(QString::fromStdU16String(DateTimeLegend(TimeOnly)));
    FormatEdt->OnChange = [this] { FormatEdtChange(); };
    FormatEdt->SetWideText(CodePageToWide(Format, DefaultCodePage));
    // Called directly as well, so the preview is filled at the start without relying on
    // SetWideText to report a change.
    FormatEdtChange();
}

// An empty format shows an empty preview and isn't handed to the formatter.
void TEditDateFmtForm::FormatEdtChange() {
    const WideString Format = FormatEdt->GetWideText();
    PreviewEdt->setText(Format.empty() ? QString()
                                       : QString::fromStdU16String(FormatDateTimeLocaleW(Format, Lang, Moment)));
}

// Only dialog button 0 is checked. For an empty format the result goes back to mrNone and the
// focus returns to the edit, so EditDateTimeFormat never sees mrOk with an empty text.
void TEditDateFmtForm::ButtonClick(QObject* Sender) {
    if (!IsDlgButton(Sender, 0)) return;
    if (FormatEdt->GetWideText().empty()) {
        ShowInfoBox("Please specify a non-blank format.");
        FormatEdt->setFocus();
        SetModalResult(mrNone);
    }
}

bool EditDateTimeFormat(std::string& Format, bool TimeOnly, uint32_t Lang) {
    TEditDateFmtForm Form(Format, TimeOnly, Lang);
    if (Form.ShowModal() != mrOk) return false;
    // Converted back with the code page the constructor used for reading, which is also the one
    // Refresh widens stored formats with.
    Format = WideToCodePage(Form.FormatEdt->GetWideText(), DefaultCodePage);
    return true;
}

} // namespace qv
