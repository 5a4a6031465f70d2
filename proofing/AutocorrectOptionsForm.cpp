/*
 * Builds and runs two modal dialogs for automatic text correction: one for the switches and
 * replacement pairs, one for the spacing around punctuation signs. In the first, a change of a
 * control goes through ControlChange, which writes the data and then calls SetControls to bring
 * check boxes, buttons and list selection back in line with it. Edits of the pairs change the
 * language's options first, after which FillList rebuilds the rows. The flags Updating,
 * ListClicking and SearchByWith keep the fields and the list from driving each other in circles.
 * RunAutocorrectOptions surrounds all this with a snapshot that it puts back unless the dialog
 * ends with OK.
 */
#include "proofing/AutocorrectOptionsForm.h"

#include "commands/ToolsCommands.h"
#include "foundation/CommonDlg.h"
#include "foundation/Constants.h"
#include "foundation/ControlsW.h"
#include "foundation/Locale.h"
#include "foundation/MsgBox.h"
#include "foundation/Options.h"
#include "foundation/SharedDialogs.h"
#include "foundation/StrLstEditForm.h"
#include "foundation/Units.h"
#include "panels/InsertSymbolForm.h"
#include "platform/Locale.h"
#include "proofing/Autocorrect.h"
#include "proofing/LangSpecificFlagsForm.h"
#include "proofing/SpellcheckManager.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QFontMetrics>
#include <QStyledItemDelegate>
#include <QToolButton>

#include <algorithm>
#include <memory>

namespace qv {

namespace {

QString AoQ(const WideString& Text) { return QString::fromUtf16(Text.data(), qsizetype(Text.size())); }
int AoS(int V) { return ScaleToUIFont(V); }

constexpr int32_t AoHelpOptions = 20150, AoHelpRules = 20175, AoHelpOrdinals = 20200;

// The list's lines: the replace text at the left edge, the replacement from the
// middle, "^s^" shown as a degree sign and the part after "^^" one point smaller
// and a little higher.
class TAoPairDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* P, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
        QStyleOptionViewItem O = Option;
        initStyleOption(&O, Index);
        const QString Replace = O.text;
        // The style draws the item with an empty text, so it paints just the background and the
        // selection. Left in place, the replace text would appear twice, once from the style and
        // once from the drawText below.
        O.text.clear();
        QApplication::style()->drawControl(QStyle::CE_ItemViewItem, &O, P, O.widget);
        P->save();
        P->setPen(O.palette.color(O.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
        P->setFont(O.font);
        const QRect R = O.rect.adjusted(2, 0, -2, 0);
        P->drawText(QRect(R.left(), R.top(), R.width() / 2 - 4, R.height()), Qt::AlignVCenter | Qt::AlignLeft, Replace);
        QString With = Index.data(Qt::UserRole).toString();
        // This must come before the search for "^^". In "^s^^s^" the two marks touch and form a
        // "^^" at position 2; replaced first, they become two degree signs and no split is found.
        With.replace(QStringLiteral("^s^"), QString(QChar(0xB0)));
        const int Mid = R.left() + O.rect.width() / 2;
        const qsizetype Split = With.indexOf(QStringLiteral("^^"));
        const QString Before = Split >= 0 ? With.left(Split) : With;
        P->drawText(QRect(Mid, R.top(), R.right() - Mid, R.height()), Qt::AlignVCenter | Qt::AlignLeft, Before);
        if (Split >= 0) {
            QFont Small = O.font;
            // pointSizeF gives -1 for a font sized in pixels, and Qt requires a point size above
            // 0, so the lower limit of 1 covers that case too.
            Small.setPointSizeF(std::max(1.0, Small.pointSizeF() - 1));
            // The raised part starts where the normal part ends, measured in the normal font and
            // not in the smaller one.
            const int X = Mid + QFontMetrics(O.font).horizontalAdvance(Before);
            P->setFont(Small);
            P->drawText(QRect(X, R.top() - 2, std::max(0, R.right() - X), R.height()), Qt::AlignVCenter | Qt::AlignLeft,
                        With.mid(Split + 2));
        }
        P->restore();
    }
};

QToolButton* AoCharMapButton(QWidget* Parent, int X, int Y, int Size) {
    auto* B = new QToolButton(Parent);
    B->setGeometry(X, Y, Size, Size);
    B->setText(QString(QChar(0x03A9)));
    B->setToolTip("Character map");
    return B;
}

// The separators the Smart Space dialog can show: visible codes, with the em and
// en dash standing for the codes 13 and 14.
char16_t AoShownOf(int Code) {
    if (Code == 13) return 0x2014;
    if (Code == 14) return 0x2013;
    return Cp1252ToWide(std::string(1, char(Code)))[0];
}

// The space, code 32, is left out along with the control codes because it is the gap between the
// signs in the displayed text. The two form methods and the two conversion functions that go
// through the codes all rely on this test.
bool AoShowable(int Code) { return (Code == 13 || Code == 14 || Code >= 33) && Code < 256 && WordSeparators.Contains(uint8_t(Code)); }

} // namespace

// The set works the other way round from what one may expect: 0 means the sign is listed, any
// other value means it is not. With 0 at 40 and 91 alone among the showable codes, the result is
// "( [". Signs come out in code order, so the dashes of 13 and 14 stand first.
WideString SpacingSetDisplayText(const std::array<uint8_t, 256>& Set) {
    WideString Out;
    for (int Code = 1; Code < 256; ++Code) {
        if (!AoShowable(Code) || Set[size_t(Code)] != 0) continue;
        if (!Out.empty()) Out += u' ';
        Out += AoShownOf(Code);
    }
    return Out;
}

void SpacingSetFromDisplayText(const WideString& Text, std::array<uint8_t, 256>& Set) {
    // This gives 0 to the codes that the second loop passes over. Codes 13 and 14 lie below 33, so
    // they are not cleared here and get their value in that loop.
    for (int Code = 33; Code < 256; ++Code) Set[size_t(Code)] = 0;
    for (int Code = 1; Code < 256; ++Code) {
        if (!AoShowable(Code)) continue;
        // The dashes' own codes are handled through 13 and 14.
        if (Code == 150 || Code == 151) continue;
        // The sign is looked for anywhere in the text, so order, repeated signs and missing spaces
        // between them make no difference. Where "(" is a separator, "([" and "[ (" both give 0 at
        // 40, and a text without it gives 1.
        Set[size_t(Code)] = Text.find(AoShownOf(Code)) == WideString::npos ? 1 : 0;
    }
}

// "approx." and "e.g." pass, the latter because a full stop is also allowed inside; "." is too
// short and "approx" has no closing sign. CapSentExceptBtnClick hands this function to the list
// editor as its check.
bool IsValidCapSentException(const std::string& Entry) {
    if (Entry.size() < 2) return false;
    const char Last = Entry.back();
    if (Last != '.' && Last != '!' && Last != '?') return false;
    for (size_t I = 0; I + 1 < Entry.size(); ++I) {
        // Without the cast, letters above 127 would be negative where char is signed, and the test
        // for codes below 32 would refuse them.
        const uint8_t C = uint8_t(Entry[I]);
        if (C != '-' && C != '.' && (C < 32 || WordSeparators.Contains(C))) return false;
    }
    return true;
}

// "txt" passes and ".txt" does not. FileExtsBtnClick adds its own test for "||" on top of this
// one.
bool IsValidFileExtension(const std::string& Entry) { return !Entry.empty() && Entry[0] != '.'; }

// ---------------------------------------------------------------------------
// TAutocorrectOptionsForm

TAutocorrectOptionsForm::TAutocorrectOptionsForm(TAutocorrectLangOptions& InOptions, QWidget* Owner)
    : TStdDlgForm(Owner, 692, 431), Options(&InOptions) {
    setObjectName("AutocorrectOptionsForm");
    SetHelpTopic(AoHelpOptions);
    // ControlChange reads all the switches again whichever one changed, so they must all exist
    // before the first toggle is handled. Nothing is checked while the controls are being created;
    // SetControls does that later, with Updating on.
    auto Check = [this](const char* Caption, int X, int Y, int W) {
        auto* C = new QCheckBox(QString::fromUtf8(Caption), this);
        C->setGeometry(AoS(X), AoS(Y), AoS(W), AoS(18));
        connect(C, &QCheckBox::toggled, this, [this, C] { ControlChange(C); });
        return C;
    };
    auto Button = [this](const char* Caption, int X, int Y, int W) {
        auto* B = new QPushButton(QString::fromUtf8(Caption), this);
        B->setGeometry(AoS(X), AoS(Y), AoS(W), AoS(22));
        return B;
    };
    // The left column: the letter-case and spacing switches.
    AsYouTypeChkBx = Check("Autocorrect as you &type", 8, 6, 330);
    InitCapsChkBx = Check("Correct TWo INitial CApita&ls", 8, 28, 330);
    CapSentChkBx = Check("Capitalize first letter of &sentences", 8, 50, 252);
    CapSentExceptBtn = Button("Except&ions...", 262, 48, 80);
    CapsLockChkBx = Check("Correct accidental use of &cAPS LOCK key", 8, 72, 330);
    RmvSpacesChkBx = Check("Smart space mana&gement", 8, 94, 252);
    RulesBtn = Button("Rules...", 262, 92, 80);
    RplcQuotesChkBx = Check("Replace \"&quotes\" with", 8, 116, 160);
    auto Radio = [this](const char* Caption, int X) {
        auto* R = new QRadioButton(QString::fromUtf8(Caption), this);
        R->setGeometry(AoS(X), AoS(116), AoS(44), AoS(18));
        R->setFont(QFont("Times New Roman"));
        // Choosing a radio button also sends toggled from the one that goes off. Reacting to the
        // switched-on button alone gives one ControlChange for each choice.
        connect(R, &QRadioButton::toggled, this, [this, R](bool On) {
            if (On) ControlChange(R);
        });
        return R;
    };
    SmartQuotesRadBtn = Radio("“ ”", 166);
    FrQuotesRadBtn = Radio("« »", 210);
    GerQuotesRadBtn = Radio("„ “", 254);
    GerGuillQuotesRadBtn = Radio("» «", 298);
    // The right column: formatting switches and the lists.
    FmtUrlChkBx = Check("Format Internet addresses with &hyperlinks", 350, 6, 338);
    OrdinalChkBx = Check("Format ordinals (&1st, 2nd, etc) with superscript", 350, 28, 338);
    OrdinalBtn = Button("Ordi&nals...", 546, 48, 90);
    FileExtsBtn = Button("Supp&orted File Extensions...", 350, 48, 190);
    FractChkBx = Check("Format fractions (1/2) with s&uperscript and subscript (½)", 350, 72, 338);
    OtherExBtn = Button("Other E&xceptions...", 350, 92, 190);
    NumberingChkBx = Check("Replace manual &bulleting or numbering with automatic", 350, 116, 338);
    HRChkBx = Check("Replace h&yphens with horizontal line", 350, 138, 338);
    RplcChkBx = Check("R&eplace text", 8, 140, 280);

    RplcGrpBx = new QGroupBox(this);
    RplcGrpBx->setGeometry(AoS(8), AoS(160), AoS(676), AoS(206));
    auto* RplcLbl = new QLabel("&Replace:", RplcGrpBx);
    RplcLbl->setGeometry(AoS(8), AoS(8), AoS(120), AoS(16));
    auto* WithLbl = new QLabel("&With:", RplcGrpBx);
    WithLbl->setGeometry(AoS(136), AoS(8), AoS(120), AoS(16));
    const QFont Arial("Arial");
    RplcEdt = new TEditW(RplcGrpBx);
    RplcEdt->setGeometry(AoS(8), AoS(26), AoS(120), AoS(22));
    // RunAutocorrectOptions cuts the text it puts into this field to the same 32 characters; the
    // two limits have to change together.
    RplcEdt->setMaxLength(32);
    RplcEdt->setFont(Arial);
    RplcLbl->setBuddy(RplcEdt);
    const int CharMapSize = AoS(22);
    const int WithRight = AoS(562);
    CharMapBtn = AoCharMapButton(RplcGrpBx, WithRight - CharMapSize, AoS(26), CharMapSize);
    WithEdt = new TEditW(RplcGrpBx);
    // The field fills the room up to the character map button, less a gap of 3. In unscaled units
    // that is 562 - 22 - 3 - 136 = 401.
    WithEdt->setGeometry(AoS(136), AoS(26), WithRight - CharMapSize - AoS(3) - AoS(136), AoS(22));
    WithEdt->setFont(Arial);
    WithLbl->setBuddy(WithEdt);
    RplcLstBx = new QListWidget(RplcGrpBx);
    RplcLstBx->setGeometry(AoS(8), AoS(54), AoS(554), AoS(144));
    RplcLstBx->setFont(Arial);
    // setItemDelegate does not take ownership, so the list is passed as the delegate's parent to
    // have it deleted with the list.
    RplcLstBx->setItemDelegate(new TAoPairDelegate(RplcLstBx));
    RplcLstBx->setUniformItemSizes(true);
    auto GroupButton = [this](const char* Caption, int Y) {
        auto* B = new QPushButton(QString::fromUtf8(Caption), RplcGrpBx);
        B->setGeometry(AoS(570), AoS(Y), AoS(98), AoS(22));
        return B;
    };
    AddBtn = GroupButton("&Add", 26);
    RplcBtn = GroupButton("Re&place", 52);
    DelBtn = GroupButton("&Delete", 78);
    LoadBtn = GroupButton("Load Fro&m File...", 118);
    SaveBtn = GroupButton("Sa&ve To File...", 144);
    RestoreBtn = GroupButton("Restore De&fault...", 176);
    SplchkChkBx = Check("Spellchec&ker's \"Change All\" automatically adds associated words to this list", 8, 372, 460);
    MoreOptBtn = Button("More Options...", 8, 400, 110);

    RplcEdt->OnChange = [this] {
        // Set before ControlChange, because SetControls reads it there to decide which field the
        // list selection follows.
        SearchByWith = false;
        ControlChange(RplcEdt);
    };
    WithEdt->OnChange = [this] {
        // The With text leads the search only while the Replace field is empty. Otherwise, typing
        // a new replacement for an existing pair would move the selection to some other pair.
        SearchByWith = RplcEdt->text().isEmpty();
        ControlChange(WithEdt);
    };
    RplcEdt->installEventFilter(this);
    connect(RplcLstBx, &QListWidget::itemClicked, this, [this] { RplcLstBxClick(); });
    // Moves by keyboard arrive here, while a click on the row that is already current arrives
    // through itemClicked alone. FillList and SetControls move the row with Updating on, and then
    // the fields must stay as they are.
    connect(RplcLstBx, &QListWidget::currentRowChanged, this, [this] {
        if (!Updating) RplcLstBxClick();
    });
    connect(AddBtn, &QPushButton::clicked, this, [this] { AddBtnClick(); });
    connect(RplcBtn, &QPushButton::clicked, this, [this] { RplcBtnClick(); });
    connect(DelBtn, &QPushButton::clicked, this, [this] { DelBtnClick(); });
    connect(LoadBtn, &QPushButton::clicked, this, [this] { LoadBtnClick(); });
    connect(SaveBtn, &QPushButton::clicked, this, [this] { SaveBtnClick(); });
    connect(RestoreBtn, &QPushButton::clicked, this, [this] { RestoreBtnClick(); });
    connect(CapSentExceptBtn, &QPushButton::clicked, this, [this] { CapSentExceptBtnClick(); });
    connect(OtherExBtn, &QPushButton::clicked, this, [this] { OtherExBtnClick(); });
    connect(OrdinalBtn, &QPushButton::clicked, this, [this] { OrdinalBtnClick(); });
    connect(FileExtsBtn, &QPushButton::clicked, this, [this] { FileExtsBtnClick(); });
    connect(MoreOptBtn, &QPushButton::clicked, this, [this] { MoreOptBtnClick(); });
    connect(RulesBtn, &QPushButton::clicked, this, [this] { RulesBtnClick(); });
    connect(CharMapBtn, &QToolButton::clicked, this, [this] { CharMapBtnClick(); });

    setWindowTitle(QString::fromStdString(
        FormatMessage("AutoCorrect Options: %s", GetLanguageDisplayName(Options->Lang | 0x400))));
    // The rows must exist before SetControls searches them. RplcLstBxClick then finds nothing
    // selected and empties both fields, so a text to start with can be put in only after
    // construction, as RunAutocorrectOptions does.
    FillList(-1);
    SetControls();
    RplcLstBxClick();
    CenterWindowOnWorkArea(this);
}

// A list can have a current row that is not selected, and such a row does not count: the result is
// then -1. The row serves directly as an index into Options->Pairs, since FillList adds one row
// for each pair in the same order.
int32_t TAutocorrectOptionsForm::SelectedPair() const {
    const int Row = RplcLstBx->currentRow();
    return RplcLstBx->currentItem() && RplcLstBx->currentItem()->isSelected() ? Row : -1;
}

// Has to run after each change to the pairs, or rows and pair indexes no longer agree. The
// replacement is kept under Qt::UserRole, where the delegate and the search in SetControls read
// it. A Select outside the list, such as -1, leaves no row selected.
void TAutocorrectOptionsForm::FillList(int32_t Select) {
    // The old value is put back at the end, not simply false, so that a call made while an outer
    // method has Updating on does not end that protection early.
    const bool Was = Updating;
    Updating = true;
    RplcLstBx->clear();
    for (size_t I = 0; I < Options->Pairs.size(); ++I) {
        const TReplaceText_Pair P = Options->GetPair(int32_t(I));
        auto* Item = new QListWidgetItem(AoQ(Cp1252ToWide(P.Replace)), RplcLstBx);
        Item->setData(Qt::UserRole, AoQ(P.With));
    }
    if (Select >= 0 && Select < RplcLstBx->count()) {
        RplcLstBx->setCurrentRow(Select);
        RplcLstBx->scrollToItem(RplcLstBx->item(Select));
    } else {
        RplcLstBx->setCurrentRow(-1);
        RplcLstBx->clearSelection();
    }
    Updating = Was;
}

void TAutocorrectOptionsForm::SetControls() {
    const bool Was = Updating;
    Updating = true;
    // Inside this class, plain Options is the member pointing to one language's settings; the
    // program-wide options need the qv:: prefix.
    const uint16_t F = qv::Options.AutocorrectFlags;
    AsYouTypeChkBx->setChecked(F & 0x1);
    InitCapsChkBx->setChecked(F & 0x2);
    CapSentChkBx->setChecked(F & 0x4);
    CapSentExceptBtn->setEnabled(F & 0x4);
    CapsLockChkBx->setChecked(F & 0x8);
    RmvSpacesChkBx->setChecked(F & 0x10);
    RulesBtn->setEnabled(F & 0x10);
    RplcChkBx->setChecked(F & 0x20);
    OrdinalChkBx->setChecked(F & 0x40);
    FractChkBx->setChecked(F & 0x80);
    FmtUrlChkBx->setChecked(F & 0x100);
    NumberingChkBx->setChecked(F & 0x200);
    SplchkChkBx->setChecked(F & 0x400);
    HRChkBx->setChecked(F & 0x1000);
    RplcQuotesChkBx->setChecked(Options->AllowQuotes);
    QRadioButton* const Quotes[4] = {SmartQuotesRadBtn, FrQuotesRadBtn, GerQuotesRadBtn, GerGuillQuotesRadBtn};
    for (int I = 0; I < 4; ++I) {
        Quotes[I]->setEnabled(Options->AllowQuotes);
        // Masking with 3 keeps the stored value within the four buttons, so 5 would check the
        // button at index 1.
        Quotes[I]->setChecked(I == (Options->Quotes & 3));
    }
    // With no ordinal endings there is nothing to format, so the switch is greyed. Its flag bit
    // keeps its value, as ControlChange reads the checked state and not whether the box is
    // enabled.
    OrdinalChkBx->setEnabled(!Options->Ordinals.empty());
    OrdinalBtn->setVisible(Options->OrdinalsFromSettings);
    MoreOptBtn->setVisible(Options->ExtraIndex >= 0);
    // The list follows the fields, unless the list itself is filling them.
    if (!ListClicking) {
        int32_t Select = -1;
        // Picks the row whose replacement shares the longest beginning with the typed text. For
        // "abc", a row "abcx" (3 in common) beats "abd" (2). On a tie the earlier row stays, and
        // with nothing in common no row is selected.
        if (SearchByWith) {
            const QString With = WithEdt->text();
            qsizetype Best = 0;
            for (int I = 0; I < RplcLstBx->count() && !With.isEmpty(); ++I) {
                const QString Stored = RplcLstBx->item(I)->data(Qt::UserRole).toString();
                qsizetype Common = 0;
                while (Common < With.size() && Common < Stored.size() && With[Common] == Stored[Common]) ++Common;
                if (Common > Best) {
                    Best = Common;
                    Select = I;
                }
            }
        } else {
            // An exact match is tried over the whole list before case is ignored. With rows "teh"
            // and "Teh", typing "Teh" selects the second; if just "teh" exists, the second loop
            // finds it.
            const QString Replace = RplcEdt->text();
            for (int I = 0; I < RplcLstBx->count() && Select < 0; ++I)
                if (RplcLstBx->item(I)->text() == Replace) Select = I;
            for (int I = 0; I < RplcLstBx->count() && Select < 0 && !Replace.isEmpty(); ++I)
                if (RplcLstBx->item(I)->text().compare(Replace, Qt::CaseInsensitive) == 0) Select = I;
        }
        if (Select >= 0) {
            // Updating is on here, so the move does not run RplcLstBxClick, which would overwrite
            // what the user is typing with the stored pair.
            RplcLstBx->setCurrentRow(Select);
            RplcLstBx->scrollToItem(RplcLstBx->item(Select));
        } else {
            RplcLstBx->setCurrentRow(-1);
            RplcLstBx->clearSelection();
        }
    }
    const std::string Replace = RplcEdt->GetText();
    // Add is for a replace text not yet stored, Replace for a stored one whose replacement differs
    // from the With field. When both fields match a stored pair, both buttons are off. ButtonClick
    // also relies on the state of Add.
    const int32_t Existing = Replace.empty() ? -1 : Options->IndexOfReplace(Replace);
    AddBtn->setEnabled(!Replace.empty() && Existing < 0);
    RplcBtn->setEnabled(Existing >= 0 && Options->GetPair(Existing).With != WithEdt->GetWideText());
    // This must follow the search above, which may have changed the selection.
    DelBtn->setEnabled(SelectedPair() >= 0);
    Updating = Was;
}

void TAutocorrectOptionsForm::ControlChange(QObject* Sender) {
    (void)Sender;
    if (Updating) return;
    // Keeps the bits that have no check box in this dialog, together 0xE800, and rebuilds the
    // other 0x17FF from the controls. Flags of 0x0825 become 0x0821 when the box for 0x4 is
    // cleared. A new check box needs its bit taken out of this mask, a line below and a matching
    // line in SetControls.
    uint16_t F = uint16_t(qv::Options.AutocorrectFlags & (0x800 | 0xE000));
    auto Bit = [&F](QCheckBox* C, uint16_t B) {
        if (C->isChecked()) F |= B;
    };
    Bit(AsYouTypeChkBx, 0x1);
    Bit(InitCapsChkBx, 0x2);
    Bit(CapSentChkBx, 0x4);
    Bit(CapsLockChkBx, 0x8);
    Bit(RmvSpacesChkBx, 0x10);
    Bit(RplcChkBx, 0x20);
    Bit(OrdinalChkBx, 0x40);
    Bit(FractChkBx, 0x80);
    Bit(FmtUrlChkBx, 0x100);
    Bit(NumberingChkBx, 0x200);
    Bit(SplchkChkBx, 0x400);
    Bit(HRChkBx, 0x1000);
    qv::Options.AutocorrectFlags = F;
    Options->AllowQuotes = RplcQuotesChkBx->isChecked();
    QRadioButton* const Quotes[4] = {SmartQuotesRadBtn, FrQuotesRadBtn, GerQuotesRadBtn, GerGuillQuotesRadBtn};
    // If none of the four is checked, the stored quote style stays as it was.
    for (uint8_t I = 0; I < 4; ++I)
        if (Quotes[I]->isChecked()) Options->Quotes = I;
    // Needed even when just a field was edited: this call enables the dependent buttons and moves
    // the list selection to the pair typed.
    SetControls();
}

void TAutocorrectOptionsForm::RplcLstBxClick() {
    // Tells SetControls to leave the selection alone. It would otherwise search for the fields'
    // text and could land on a different row from the one the user chose.
    ListClicking = true;
    const bool Was = Updating;
    Updating = true;
    const int32_t Row = SelectedPair();
    if (Row >= 0) {
        const TReplaceText_Pair P = Options->GetPair(Row);
        RplcEdt->SetWideText(Cp1252ToWide(P.Replace));
        WithEdt->SetWideText(P.With);
    } else {
        RplcEdt->clear();
        WithEdt->clear();
    }
    Updating = Was;
    // The fields' change handlers set this flag before ControlChange tests Updating, so filling or
    // clearing the With field can leave it true. It is reset here, after the fields are done.
    SearchByWith = false;
    SetControls();
    ListClicking = false;
    RplcEdt->setFocus();
    RplcEdt->selectAll();
}

void TAutocorrectOptionsForm::AddBtnClick() {
    if (!AddBtn->isEnabled()) return;
    const std::string Replace = RplcEdt->GetText();
    if (!Options->SetPair(Replace, WithEdt->GetWideText())) {
        ShowErrorBox("A replace text cannot contain \"||\" or a tab: it could not be stored and read back as it is.");
        return;
    }
    // Where the new pair ended up is not known here, so its index is looked up after storing. The
    // fields keep their text, and SetControls then turns Add off because the pair exists.
    FillList(Options->IndexOfReplace(Replace));
    SetControls();
}

void TAutocorrectOptionsForm::RplcBtnClick() {
    if (!RplcBtn->isEnabled()) return;
    const std::string Replace = RplcEdt->GetText();
    // The index is valid only until the pairs are next changed or sorted, which is why it is used
    // for the write below and looked up afresh for FillList.
    const int32_t At = Options->IndexOfReplace(Replace);
    if (At < 0) return;
    const std::string Entry = TAutocorrectLangOptions::PairEntry(Replace, WithEdt->GetWideText());
    // Tested before the write, so a refused entry leaves the stored pair untouched. "||" is the
    // mark that would make the entry ambiguous when read back.
    if (Replace.find("||") != std::string::npos) {
        ShowErrorBox("A replace text cannot contain \"||\" or a tab: it could not be stored and read back as it is.");
        return;
    }
    Options->Pairs[size_t(At)] = Entry;
    Options->SortPairs();
    FillList(Options->IndexOfReplace(Replace));
    RplcLstBx->viewport()->update();
    SetControls();
}

void TAutocorrectOptionsForm::DelBtnClick() {
    const int32_t Row = SelectedPair();
    if (Row < 0 || size_t(Row) >= Options->Pairs.size()) return;
    Options->Pairs.erase(Options->Pairs.begin() + Row);
    // The erase moves all later pairs down by one, so the lookup index has to be rebuilt before
    // anything uses it.
    Options->RebuildPairIndex();
    // The pair that followed takes over the selection. After deleting row 1 of 5, row 1 is
    // selected again; after deleting row 4, the last, it is min(4, 3) = 3. When the list becomes
    // empty, the value is -1 and RplcLstBxClick empties the fields.
    FillList(std::min(Row, int32_t(Options->Pairs.size()) - 1));
    RplcLstBxClick();
}

void TAutocorrectOptionsForm::LoadBtnClick() {
    TOpenDialog Dlg(this);
    Dlg.Title = "Load From File";
    Dlg.Filter = "Text files (*.txt)|*.txt|All files (*.*)|*.*";
    Dlg.DefaultExt = "txt";
    Dlg.Options = ofHideReadOnly | ofPathMustExist | ofFileMustExist;
    Dlg.SetInitialDir(StringListFolder());
    if (!Dlg.Execute()) return;
    TPairFileResult Result;
    if (!LoadPairFile(*Options, Dlg.FileName, Result)) {
        ShowErrorBoxFmt("Cannot open file \"%s\".", Dlg.FileName);
        return;
    }
    // Loading can change any row, so the list is built anew without a selection, and the next call
    // empties the fields. The changed pairs are still subject to Cancel like other edits.
    FillList(-1);
    RplcLstBxClick();
    if (Result.Refused > 0)
        ShowWarningBox(FormatMessage("%d line(s) of the file hold \"||\" in the replace text and were left out: "
                                     "such a pair could not be stored and read back as it is.",
                                     std::to_string(Result.Refused)));
}

void TAutocorrectOptionsForm::SaveBtnClick() {
    TSaveDialog Dlg(this);
    Dlg.Title = "Save To File";
    Dlg.Filter = "Text files (*.txt)|*.txt";
    Dlg.DefaultExt = "txt";
    Dlg.Options = ofHideReadOnly | ofOverwritePrompt;
    Dlg.SetInitialDir(StringListFolder());
    Dlg.FileName = StringListFileName(windowTitle().toStdString());
    if (!Dlg.Execute()) return;
    // Writes the pairs as they stand in the dialog, including changes not yet confirmed with OK. A
    // later Cancel restores the options but does not touch the file.
    if (!SavePairFile(*Options, Dlg.FileName)) ShowErrorBoxFmt("Error writing file \"%s\".", Dlg.FileName);
}

void TAutocorrectOptionsForm::RestoreBtnClick() {
    if (ShowMessageBox("Do you want to restore the default \"Replace With\" pairs?", mkConfirmation, mbsYesNo) != mrYes)
        return;
    // Replaces the pairs in the options being edited, so Cancel in the dialog still brings back
    // the earlier ones.
    Options->RestoreDefaultPairs();
    FillList(-1);
    RplcLstBxClick();
}

void TAutocorrectOptionsForm::CapSentExceptBtnClick() {
    // The editor works on a copy, so leaving it without accepting changes nothing. On acceptance
    // the stored list is emptied first, as entries deleted in the editor would otherwise remain,
    // and then filled through AddException.
    std::vector<std::string> List = Options->CapSentEx;
    if (EditStringList(List, nullptr, "AutoCorrect Exceptions", "Do&n't capitalize after:", uint16_t(Options->Lang),
                       0, false, IsValidCapSentException)) {
        Options->CapSentEx.clear();
        for (const std::string& E : List) TAutocorrectLangOptions::AddException(Options->CapSentEx, E, Options->Lang);
    }
}

void TAutocorrectOptionsForm::OtherExBtnClick() {
    std::vector<std::string> List = Options->OtherEx;
    if (EditStringList(List, nullptr, "AutoCorrect Exceptions", "Do&n't correct:", uint16_t(Options->Lang), 0, false)) {
        Options->OtherEx.clear();
        for (const std::string& E : List) TAutocorrectLangOptions::AddException(Options->OtherEx, E, Options->Lang);
    }
}

void TAutocorrectOptionsForm::OrdinalBtnClick() {
    std::vector<std::string> List = Options->Ordinals;
    if (EditStringList(List, nullptr, "AutoCorrect Ordinals", "&Superscript ordinals terminated with:",
                       uint16_t(Options->Lang), AoHelpOrdinals, false)) {
        // "||" joins the stored lines: such an entry could not be read back.
        List.erase(std::remove_if(List.begin(), List.end(),
                                  [](const std::string& E) { return E.find("||") != std::string::npos || E.empty(); }),
                   List.end());
        Options->Ordinals = List;
        // The list now has the order of the editor, so the mark that it is sorted must not
        // survive.
        Options->OrdinalsSorted = false;
    }
    // Emptying or filling the list decides whether the ordinals check box is enabled, and that is
    // worked out in SetControls.
    SetControls();
}

void TAutocorrectOptionsForm::FileExtsBtnClick() {
    // These extensions belong to the program and not to the language, so the language snapshot
    // does not cover them. RunAutocorrectOptions saves and restores them separately.
    std::vector<std::string> List = qv::Options.FileExts;
    if (EditStringList(List, nullptr, "Supported File Extensions", "File e&xtensions:", uint16_t(Options->Lang), 0,
                       false, [](const std::string& E) { return IsValidFileExtension(E) && E.find("||") == std::string::npos; })) {
        std::stable_sort(List.begin(), List.end(), StringListLess);
        qv::Options.FileExts = List;
    }
}

void TAutocorrectOptionsForm::MoreOptBtnClick() {
    if (Options->ExtraIndex < 0 || size_t(Options->ExtraIndex) >= AutocorrectExtraLangs.size()) return;
    const TAutocorrectExtraLang& E = AutocorrectExtraLangs[size_t(Options->ExtraIndex)];
    TLangFlagNames Table;
    Table.Language = E.Lang | 0x400;
    // At most three captions are read. A null one goes in as an empty name, which keeps the
    // captions after it in their positions.
    for (int32_t I = 0; I < E.Count && I < 3; ++I) Table.Names.push_back(E.Captions[I] ? E.Captions[I] : "");
    uint32_t Flags = Options->Flags;
    if (RunLangSpecificFlagsDialog("AutoCorrect - Additional Options", Table, Flags)) Options->Flags = Flags;
}

// The result is not needed: no control of this form shows the spacing settings. Changes accepted
// there are still undone if this form is cancelled.
void TAutocorrectOptionsForm::RulesBtnClick() { RunSmartSpaceDialog(*Options); }

void TAutocorrectOptionsForm::CharMapBtnClick() {
    std::string Font = "Arial";
    const uint32_t Char = PickSymbol(Font, 0, nullptr, PickSymbolFixedFont);
    // The With field takes one UTF-16 unit here, so a character above 0xFFFF, which would need
    // two, is not inserted.
    if (Char == 0 || Char > 0xFFFF) return;
    WithEdt->SetSelTextW(WideString(1, char16_t(Char)));
    WithEdt->setFocus();
}

void TAutocorrectOptionsForm::ButtonClick(QObject* Sender) {
    if (!IsDlgButton(Sender, 0)) return;
    // A pair typed but not added would be lost without a word.
    if (AddBtn->isEnabled()) {
        const std::string Question = FormatMessage(OptionalMessages[42].Text, WideToUtf8(RplcEdt->GetWideText()));
        if (ShowOptionalMessageBox(Question, mkConfirmation, 42) != mrYes) SetModalResult(mrNone);
    }
}

bool TAutocorrectOptionsForm::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == RplcEdt && Event->type() == QEvent::KeyPress) {
        const int Key = static_cast<QKeyEvent*>(Event)->key();
        if (Key == Qt::Key_PageUp || Key == Qt::Key_PageDown || Key == Qt::Key_Up || Key == Qt::Key_Down) {
            // The first press selects the pair named in the field; later ones move through the list.
            const int32_t Named = RplcEdt->text().isEmpty() ? -1 : Options->IndexOfReplace(RplcEdt->GetText());
            // Updating is off here, so the change of row runs RplcLstBxClick and the fields take
            // over the pair. The moves in the other branch work the same way.
            if (Named >= 0 && SelectedPair() != Named) {
                RplcLstBx->setCurrentRow(Named);
            } else {
                // The rows that fit in the visible area: a height of 144 with rows of 16 gives 9.
                // The inner limit prevents a division by zero or by a negative height, the outer
                // one makes a page at least one row.
                const int Page = std::max(1, RplcLstBx->viewport()->height() / std::max(1, RplcLstBx->sizeHintForRow(0)));
                // This is -1 when no row is current. Down then leads to row 0, and Up gives -2,
                // which the limit below raises to 0 in a filled list.
                int Row = RplcLstBx->currentRow();
                if (Key == Qt::Key_Up) Row -= 1;
                else if (Key == Qt::Key_Down) Row += 1;
                else if (Key == Qt::Key_PageUp) Row -= Page;
                else Row += Page;
                Row = std::clamp(Row, 0, RplcLstBx->count() - 1);
                if (RplcLstBx->count() > 0) RplcLstBx->setCurrentRow(Row);
            }
            // The key is used up here, so the edit field does not act on it as well.
            return true;
        }
    }
    return TStdDlgForm::eventFilter(Watched, Event);
}

// ---------------------------------------------------------------------------
// TAutocorrectRulesForm

TAutocorrectRulesForm::TAutocorrectRulesForm(TAutocorrectLangOptions& InOptions, QWidget* Owner)
    : TStdDlgForm(Owner, 380, 219), Options(&InOptions) {
    setObjectName("AutocorrectRulesForm");
    setWindowTitle("Smart Space Management");
    SetHelpTopic(AoHelpRules);
    const QFont Times("Times New Roman", 10);
    auto Row = [this, &Times](const char* Caption, int Y, TEditW*& Edit, QToolButton*& MapBtn) {
        auto* L = new QLabel(QString::fromUtf8(Caption), this);
        L->setGeometry(AoS(8), AoS(Y), AoS(360), AoS(16));
        Edit = new TEditW(this);
        Edit->setGeometry(AoS(8), AoS(Y + 18), AoS(330), AoS(22));
        Edit->setFont(Times);
        L->setBuddy(Edit);
        MapBtn = AoCharMapButton(this, AoS(344), AoS(Y + 18), AoS(22));
        // A copy of the pointer for the click handler, so that each button stays tied to its own
        // field without depending on the lambda's reference parameter.
        TEditW* E = Edit;
        connect(MapBtn, &QToolButton::clicked, this, [this, E] { CharMapClick(E); });
    };
    Row("Space &BEFORE the following punctuation signs:", 8, RightAdjEdt, RightCharMapBtn);
    Row("Space &AFTER the following punctuation signs:", 56, LeftAdjEdt, LeftCharMapBtn);
    TwoSpacesChkBx = new QCheckBox("Allow double &space between sentences", this);
    TwoSpacesChkBx->setGeometry(AoS(8), AoS(108), AoS(360), AoS(18));
    NonbrSpcsChkBx = new QCheckBox("Use &nonbreaking spaces when required", this);
    NonbrSpcsChkBx->setGeometry(AoS(8), AoS(132), AoS(360), AoS(18));
    // The BEFORE field goes with SepR and the AFTER field with SepL. ButtonClick writes them back
    // in the same pairing, so the two places must agree.
    RightAdjEdt->SetWideText(SpacingSetDisplayText(Options->SepR));
    LeftAdjEdt->SetWideText(SpacingSetDisplayText(Options->SepL));
    TwoSpacesChkBx->setChecked(Options->TwoSentSpcs);
    NonbrSpcsChkBx->setChecked(Options->NonbrSpcs);
    CenterWindowOnWorkArea(this);
}

void TAutocorrectRulesForm::CharMapClick(TEditW* Edit) {
    std::vector<uint32_t> Offered;
    for (int Code = 1; Code < 256; ++Code)
        if (AoShowable(Code) && Code != 150 && Code != 151) Offered.push_back(AoShownOf(Code));
    std::string Font = "Times New Roman";
    const uint32_t Char = PickSymbol(Font, 0, &Offered, PickSymbolFixedFont);
    if (Char < 33 || Char > 0xFFFF) return;
    WideString Text = Edit->GetWideText();
    // When nothing is found, npos turns into -1 in the signed type, which the next test relies on.
    const qsizetype At = qsizetype(Text.find(char16_t(Char)));
    if (At < 0) {
        if (!Text.empty()) Text += u' ';
        Text += char16_t(Char);
        Edit->SetWideText(Text);
    }
    // The sign is selected whether it was just added or already there, so picking a listed sign
    // shows where it is instead of adding it again. Adding "{" to "( [" gives "( [ {" with
    // position 4 selected.
    const int Found = Edit->text().indexOf(QChar(char16_t(Char)));
    Edit->setSelection(Found, 1);
}

// The options are written at this point and not while the user edits, which is why
// RunSmartSpaceDialog needs no copy of them. Typed characters that are not showable separators
// have no effect on the sets.
void TAutocorrectRulesForm::ButtonClick(QObject* Sender) {
    if (!IsDlgButton(Sender, 0)) return;
    SpacingSetFromDisplayText(RightAdjEdt->GetWideText(), Options->SepR);
    SpacingSetFromDisplayText(LeftAdjEdt->GetWideText(), Options->SepL);
    Options->TwoSentSpcs = TwoSpacesChkBx->isChecked();
    Options->NonbrSpcs = NonbrSpcsChkBx->isChecked();
}

bool RunSmartSpaceDialog(TAutocorrectLangOptions& Options) {
    TAutocorrectRulesForm F(Options);
    return F.ShowModal() == mrOk;
}

void RunAutocorrectOptions(int32_t LangId, const std::string& ReplaceText) {
    // The manager has to exist before the next line asks it for the language's options. That line
    // yields a reference, so the dialog works on the manager's own object.
    CreateAutocorrectManager();
    TAutocorrectLangOptions& Lang = AutocorrectManager()->GetLangOptions(uint32_t(LangId));
    // The three snapshots cover what the dialog can change and must be taken before it opens. If
    // it comes to edit another setting, that needs a copy here and a restore in both places below.
    const std::unique_ptr<TAutocorrectLangOptions> Copy = TAutocorrectLangOptions::CreateCopy(Lang);
    const uint16_t Flags = qv::Options.AutocorrectFlags;
    const std::vector<std::string> Exts = qv::Options.FileExts;
    int Result = mrCancel;
    try {
        TAutocorrectOptionsForm F(Lang);
        if (!ReplaceText.empty()) {
            // Code page 1252 uses one byte per character, so 32 bytes are exactly the 32
            // characters the field accepts.
            F.RplcEdt->SetWideText(Cp1252ToWide(ReplaceText.substr(0, 32)));
            F.WithEdt->setFocus();
        }
        Result = F.ShowModal();
    } catch (...) {
        // An exception leaves half-made edits in the live objects, so they are rolled back as for
        // Cancel before it is passed on.
        Lang.Assign(*Copy);
        qv::Options.AutocorrectFlags = Flags;
        qv::Options.FileExts = Exts;
        throw;
    }
    if (Result == mrOk) {
        // The exception lists also decide what spelling accepts.
        if (SpellcheckManagerExists()) SpellcheckManager().ReloadUserLexicons();
        return;
    }
    Lang.Assign(*Copy);
    qv::Options.AutocorrectFlags = Flags;
    qv::Options.FileExts = Exts;
}

void InstallAutocorrectOptions() {
    // The command code reaches the dialog through this function pointer or object, so it can be
    // called only between installation and removal.
    ToolsCommandServices().RunAutocorrectOptions = [](int32_t Language, const std::string& Word) {
        RunAutocorrectOptions(Language, Word);
    };
}

void RemoveAutocorrectOptions() { ToolsCommandServices().RunAutocorrectOptions = nullptr; }

} // namespace qv
