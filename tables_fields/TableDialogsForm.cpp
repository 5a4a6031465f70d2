/*
 * Builds the small modal forms for the table commands and hooks them into FormatCommandServices.
 * ConnectTableDialogs stores lambdas that create a form on the stack, run ShowModal and copy the
 * fields back into the caller's arguments after OK. For a text conversion, SelectedParagraphParts
 * gathers the selected text, GuessTableSeparator and GuessTableColumns propose a layout from it,
 * and ControlChange keeps rows and columns in step while the user edits. The ButtonClick overrides
 * hold back an OK with bad input before the base class sees it. The default table document is
 * recognised by its file name alone.
 */
#include "tables_fields/TableDialogsForm.h"

#include "commands/FileCommands.h"
#include "commands/FormatCommandServices.h"
#include "document/ContentStream.h"
#include "document/Doc.h"
#include "document/Par.h"
#include "document/Services.h"
#include "document/TableCells.h"
#include "document/TableInsert.h"
#include "document/TableRow.h"
#include "foundation/MsgBox.h"
#include "foundation/NumEditControlsW.h"
#include "foundation/Options.h"
#include "foundation/Units.h"
#include "foundation/Files.h"
#include "tables_fields/TablePropsForm.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPalette>
#include <QRadioButton>
#include <QToolButton>

#include <algorithm>
#include <cstdio>
#include <map>

namespace qv {

// Shared by the two forms with an Other field, so both refuse an empty one in the same words.
const char* const SeparatorMissingMessage = "Please specify character to separate cells.";

namespace {

// Coordinates in these forms are design pixels; passing them through here makes the layout follow
// the UI font.
int32_t Td(int32_t Pixels) { return ScaleToUIFont(Pixels); }

QRadioButton* TdRadio(QWidget* Parent, const char* Caption, int32_t X, int32_t Y, int32_t W = 170) {
    auto* B = new QRadioButton(QString::fromUtf8(Caption), Parent);
    B->setGeometry(Td(X), Td(Y), Td(W), Td(18));
    return B;
}

// The accepted range starts at 1, so zero rows or columns fail IsValid. The buddy link lets the &
// shortcut in the caption move the focus to the edit.
TUpDownEdit* TdNumber(QWidget* Parent, const char* Caption, int32_t Y, int32_t Max) {
    auto* L = new QLabel(QString::fromUtf8(Caption), Parent);
    L->setGeometry(Td(8), Td(Y + 3), Td(130), Td(16));
    auto* E = new TUpDownEdit(Parent);
    E->SetSepDigits(0);
    E->Min = 1;
    E->Max = Max;
    E->Increment = 1;
    E->setGeometry(Td(140), Td(Y), Td(70), Td(21));
    L->setBuddy(E);
    return E;
}

// An edit that is on only while its choice is: window colour, else button face.
void TdEnableEdit(QLineEdit* E, bool On) {
    E->setEnabled(On);
    QPalette P = E->palette();
    P.setColor(QPalette::Base, E->palette().color(On ? QPalette::Base : QPalette::Button));
    E->setPalette(P);
}

// A hyphen also counts the three related dash codes, so "a-b" and the same text with an en dash
// both give 1. Reading bytes as unsigned keeps codes above 127 comparable with the uint8_t
// separator.
int32_t TdCount(const std::string& Part, uint8_t Separator) {
    int32_t N = 0;
    for (unsigned char C : Part)
        if (C == Separator || (Separator == '-' && (C == tcNoBreakHyphen || C == tcEmDash || C == tcEnDash))) ++N;
    return N;
}

} // namespace

// Tabs are tried before commas: for "a(tab)b,c" and "d(tab)e" the tab counts are 1 and 1, so tab
// wins although the first part holds a comma too. An empty paragraph in the selection counts 0 for
// each candidate and so leads to paragraph marks.
uint8_t GuessTableSeparator(const std::vector<std::string>& Parts) {
    // Parts.front() below needs at least one part.
    if (Parts.empty()) return SeparatorParagraph;
    for (uint8_t Candidate : {uint8_t(SeparatorTab), uint8_t(SeparatorComma), uint8_t('-')}) {
        const int32_t First = TdCount(Parts.front(), Candidate);
        if (First == 0) continue;
        if (std::all_of(Parts.begin(), Parts.end(), [&](const std::string& P) { return TdCount(P, Candidate) == First; }))
            return Candidate;
    }
    return SeparatorParagraph;
}

// The part with the fewest separators decides: parts with 3 and 1 commas give 2 columns, not 4.
// Starting the minimum at MaxCellsPerRow also caps the result at what a row can hold.
int32_t GuessTableColumns(const std::vector<std::string>& Parts, uint8_t Separator) {
    if (Separator == SeparatorParagraph) return 1;
    int32_t Columns = MaxCellsPerRow;
    for (const std::string& P : Parts) Columns = std::min(Columns, TdCount(P, Separator) + 1);
    return std::max(1, Columns);
}

// Paragraphs inside the selection are taken whole, the first and last cut at the selection's
// offsets. Without a selection the result is empty.
std::vector<std::string> SelectedParagraphParts(TDoc& Doc) {
    std::vector<std::string> Parts;
    if (!Doc.HasSelection()) return Parts;
    // The span runs from the start of range 0 to the end of LastRange, whatever lies between them.
    const TDocPos Start = Doc.Selection->GetRange(0)->Start, End = Doc.Selection->LastRange->End;
    for (int32_t P = Start.Par; P <= End.Par && P < Doc.ParCount(); ++P) {
        const TPar& Par = *Doc.Pars[size_t(P)];
        const int32_t From = P == Start.Par ? Start.Offset : 0;
        int32_t To = P == End.Par ? End.Offset : Par.Length();
        // A selection that ends at the very start of a later paragraph takes nothing from it;
        // without this stop it would add an empty part and so an extra row.
        if (P == End.Par && P > Start.Par && End.Offset == 0) break;
        // Leaves the last byte of the paragraph out even when the selection reaches past it.
        To = std::min(To, std::max(0, Par.Length() - 1));
        // From can lie beyond the shortened To; the min keeps the pointer inside the text and the
        // max turns the length into 0, giving an empty part.
        Parts.emplace_back(reinterpret_cast<const char*>(Par.TextBytes().Data) + std::min(From, To), size_t(std::max(0, To - From)));
    }
    return Parts;
}

// ---------------------------------------------------------------------------
// Insert Table

TInsTableForm::TInsTableForm(int32_t Mode, const std::vector<std::string>& Parts, bool IsDefaultTableDoc, QWidget* Owner)
    : TStdDlgForm(Owner, 250, Mode == 1 ? 250 : 130), Mode(Mode), FParts(Parts) {
    // Mode 1 needs the taller form because it shows the separator choices above the size fields.
    setWindowTitle(QStringLiteral("%1").arg(Mode == 1 ? "Convert Text to Table" : "Insert Table"));
    // Created in both modes, so the radio buttons and OtherEdt are valid pointers for Separator
    // and ButtonClick even when the panel is hidden.
    SeparatePanel = new QWidget(this);
    SeparatePanel->setGeometry(0, 0, Td(250), Td(120));
    auto* SepLabel = new QLabel(QStringLiteral("Separate text at:"), SeparatePanel);
    SepLabel->setGeometry(Td(8), Td(8), Td(200), Td(16));
    ParRadBtn = TdRadio(SeparatePanel, "&Paragraph end marks", 16, 28);
    TabRadBtn = TdRadio(SeparatePanel, "&Tab characters", 16, 50);
    CommaRadBtn = TdRadio(SeparatePanel, "Co&mmas", 16, 72);
    OtherRadBtn = TdRadio(SeparatePanel, "&Other:", 16, 94, 70);
    OtherEdt = new QLineEdit(QStringLiteral("-"), SeparatePanel);
    // The separator travels as a single byte, so one character is all the field may hold.
    OtherEdt->setMaxLength(1);
    OtherEdt->setGeometry(Td(90), Td(92), Td(30), Td(21));
    SizePanel = new QWidget(this);
    SizePanel->setGeometry(0, 0, Td(230), Td(60));
    ColEdt = TdNumber(SizePanel, "Number of &columns:", 4, MaxCellsPerRow);
    RowEdt = TdNumber(SizePanel, "Number of &rows:", 32, 16384);
    DefBtn = new QToolButton(this);
    DefBtn->setText(QStringLiteral("Default Properties"));
    DefMenu = new QMenu(DefBtn);
    DefMenuItem1 = DefMenu->addAction(QStringLiteral("Edit"));
    DefMenuItem2 = DefMenu->addAction(QStringLiteral("Restore"));
    DefBtn->setMenu(DefMenu);
    DefBtn->setPopupMode(QToolButton::InstantPopup);
    // Off while the document at hand is the default table document itself.
    DefBtn->setEnabled(!IsDefaultTableDoc);
    // Restore has something to remove only when a default table file exists.
    DefMenuItem2->setEnabled(FileExists(DefaultTableFileName()));
    connect(DefMenuItem1, &QAction::triggered, this, [this] { DefMenuItem1Click(); });
    connect(DefMenuItem2, &QAction::triggered, this, [this] { DefMenuItem2Click(); });
    if (Mode == 1) {
        // The size panel at the bottom of the separator panel; the guess first.
        SizePanel->move(Td(10), Td(124));
        DefBtn->setGeometry(Td(8), Td(190), Td(120), Td(22));
        // The row count is computed from the number of paragraphs here, which may pass the 16384
        // allowed for a typed number.
        RowEdt->Max = 0x7FFFFFFF;
        // Being disabled also exempts the field from the validity check in ButtonClick.
        RowEdt->setEnabled(false);
        QPalette P = RowEdt->palette();
        P.setColor(QPalette::Base, P.color(QPalette::Button));
        RowEdt->setPalette(P);
        FChanging = true;
        const uint8_t Guess = GuessTableSeparator(FParts);
        if (Guess == SeparatorTab) TabRadBtn->setChecked(true);
        else if (Guess == SeparatorComma) CommaRadBtn->setChecked(true);
        else if (Guess == '-') OtherRadBtn->setChecked(true);
        else ParRadBtn->setChecked(true);
        FChanging = false;
        // A sender other than ColEdt makes ControlChange fill in both columns and rows; one other
        // than OtherRadBtn keeps it from moving the focus while the form is still being built.
        ControlChange(ParRadBtn);
    } else {
        SeparatePanel->hide();
        SizePanel->move((Td(250) - SizePanel->width()) / 2, Td(8));
        DefBtn->setGeometry(Td(8), Td(72), Td(120), Td(22));
        // The remembered sizes come from the options, so they are brought into the fields' ranges
        // first.
        ColEdt->SetValue(std::clamp(Options.Internal.InsTableCols, 1, MaxCellsPerRow));
        RowEdt->SetValue(std::clamp(Options.Internal.InsTableRows, 1, 16384));
    }
    // The handlers are attached last, so the initial values set above do not run them.
    for (QRadioButton* B : {ParRadBtn, TabRadBtn, CommaRadBtn, OtherRadBtn})
        connect(B, &QRadioButton::toggled, this, [this, B](bool On) {
            // Switching the choice toggles two buttons, one off and one on; reacting to the one
            // going on gives a single recalculation.
            if (On) ControlChange(B);
        });
    connect(OtherEdt, &QLineEdit::textChanged, this, [this] { ControlChange(OtherEdt); });
    ColEdt->OnValChange = [this](TValEdit*) { ControlChange(ColEdt); };
}

int32_t TInsTableForm::Columns() const { return ColEdt->Value; }
int32_t TInsTableForm::Rows() const { return RowEdt->Value; }
// The explicit call brings the row count in line with the new column count without relying on
// SetValue to report the change.
void TInsTableForm::SetColumns(int32_t Value) {
    ColEdt->SetValue(Value);
    ControlChange(ColEdt);
}
int32_t TInsTableForm::MaxColumns() const { return ColEdt->Max; }
int32_t TInsTableForm::MaxRows() const { return RowEdt->Max; }
bool TInsTableForm::RowsEnabled() const { return RowEdt->isEnabled(); }

// With no button checked, as in plain insertion, the answer is the paragraph mark value.
uint8_t TInsTableForm::Separator() const {
    if (TabRadBtn->isChecked()) return SeparatorTab;
    if (CommaRadBtn->isChecked()) return SeparatorComma;
    if (OtherRadBtn->isChecked()) {
        // Narrowed to Latin-1 because the result is one byte. An empty field reads as paragraph
        // marks here, but ButtonClick does not let OK through in that state.
        const QByteArray Text = OtherEdt->text().toLatin1();
        // A control character is never stored as a separator.
        return Text.isEmpty() || uint8_t(Text[0]) < 32 ? SeparatorParagraph : uint8_t(Text[0]);
    }
    return SeparatorParagraph;
}

// The sender decides what is recomputed: a new separator resets columns and rows from the guess,
// while a new column count changes at most the rows. FChanging turns away calls that come back in
// while the fields are being set.
void TInsTableForm::ControlChange(QObject* Sender) {
    if (Mode != 1 || FChanging) return;
    // A half-typed or out-of-range column count leaves the rows as they were.
    if (Sender == ColEdt && !ColEdt->IsValid()) return;
    FChanging = true;
    TdEnableEdit(OtherEdt, OtherRadBtn->isChecked());
    // The edit was enabled just above; a disabled one could not take the focus.
    if (Sender == OtherRadBtn && OtherRadBtn->isChecked()) OtherEdt->setFocus();
    const uint8_t Sep = Separator();
    // An empty selection still counts as one paragraph, so the row count never drops to 0.
    const int32_t Pars = std::max<int32_t>(1, int32_t(FParts.size()));
    if (Sender != ColEdt) {
        // With a separator chosen, each paragraph becomes one row, and paragraph marks give a
        // single column, so the row count is the paragraph count either way.
        ColEdt->SetValue(GuessTableColumns(FParts, Sep));
        RowEdt->SetValue(Pars);
    } else if (Sep == SeparatorParagraph) {
        // With paragraph marks each paragraph fills one cell, so the rows are the quotient rounded
        // up: 7 paragraphs in 3 columns give (7 + 2) / 3 = 3 rows. With a character separator the
        // rows stay one per paragraph.
        const int32_t Columns = std::max(1, ColEdt->Value);
        RowEdt->SetValue((Pars + Columns - 1) / Columns);
    }
    FChanging = false;
}

// Failed checks set mrNone and return before the base handler, so the user can correct the entry.
// Other buttons skip the checks.
void TInsTableForm::ButtonClick(QObject* Sender) {
    if (IsDlgButton(Sender, 0)) {
        // Disabled fields are passed over, which leaves out the computed row count of a
        // conversion.
        for (TUpDownEdit* E : {ColEdt, RowEdt})
            if (E->isEnabled() && !E->IsValid()) {
                E->ReportInvalid();
                SetModalResult(mrNone);
                return;
            }
        if (Mode == 1 && OtherRadBtn->isChecked() && OtherEdt->text().isEmpty()) {
            ShowInfoBox(SeparatorMissingMessage);
            OtherEdt->setFocus();
            SetModalResult(mrNone);
            return;
        }
    }
    TStdDlgForm::ButtonClick(Sender);
}

// The flag must be set before the modal loop ends: RunInsertTableDialog reads it after ShowModal
// and returns it when the result is not mrOk.
void TInsTableForm::DefMenuItem1Click() {
    // Closes like Cancel; the command then opens the default table for editing.
    EditDefaultTable = true;
    SetModalResult(mrCancel);
}

void TInsTableForm::DefMenuItem2Click() {
    if (ShowMessageBox("Do you want to revert to the built-in default properties for new tables?", mkConfirmation,
                       mbsYesNo) != mrYes)
        return;
    const std::string Name = DefaultTableFileName();
    // The default table document is closed before its file goes.
    TFileCommandServices& Files = FileCommandServices();
    // Both services are optional and are tested before use. Documents are matched by file name.
    if (Files.OpenDocuments && Files.RemoveDoc)
        for (TDoc* D : Files.OpenDocuments())
            if (D && D->DocFileName == Name) Files.RemoveDoc(*D, true);
    std::remove(Name.c_str());
    DefMenuItem2->setEnabled(false);
}

// ---------------------------------------------------------------------------
// Split Cells

TSplitCellsForm::TSplitCellsForm(int32_t Columns, int32_t Rows, const std::vector<std::pair<int32_t, int32_t>>& CellCounts,
                                 QWidget* Owner)
    : TStdDlgForm(Owner, 230, 100), FCellCounts(CellCounts) {
    setWindowTitle(QStringLiteral("Split Cells"));
    ColEdt = TdNumber(this, "Number of &columns:", 10, MaxCellsPerRow);
    RowEdt = TdNumber(this, "Number of &rows:", 38, MaxCellsPerRow);
    // Clamping lets the form open with valid fields whatever numbers the caller passes.
    ColEdt->SetValue(std::clamp(Columns, 1, MaxCellsPerRow));
    RowEdt->SetValue(std::clamp(Rows, 1, MaxCellsPerRow));
}

int32_t TSplitCellsForm::Columns() const { return ColEdt->Value; }
int32_t TSplitCellsForm::Rows() const { return RowEdt->Value; }
int32_t TSplitCellsForm::MaxColumns() const { return ColEdt->Max; }

// Checks the two numbers first, then whether the affected rows have room for the new cells.
void TSplitCellsForm::ButtonClick(QObject* Sender) {
    if (IsDlgButton(Sender, 0)) {
        for (TUpDownEdit* E : {ColEdt, RowEdt})
            if (!E->IsValid()) {
                E->ReportInvalid();
                SetModalResult(mrNone);
                return;
            }
        // Splitting a cell into n columns adds n - 1 cells to its row, so one column needs no
        // test. With a limit of 63, a row of 60 cells with 2 selected may go to 2 columns (62) but
        // not to 3 (64). The 64-bit sum cannot overflow.
        if (ColEdt->Value >= 2)
            for (const auto& [Count, Selected] : FCellCounts)
                if (int64_t(Count) + int64_t(ColEdt->Value - 1) * Selected >= MaxCellsPerRow + 1) {
                    ShowWarningBox(TooManyColumnsMessage);
                    SetModalResult(mrNone);
                    return;
                }
    }
    TStdDlgForm::ButtonClick(Sender);
}

// ---------------------------------------------------------------------------
// Delete Cells, Insert Cells

TDelCellsForm::TDelCellsForm(bool ShiftLeft, QWidget* Owner) : TStdDlgForm(Owner, 200, 86) {
    // Radio buttons with the same parent exclude each other, so reading LeftRadBtn alone after OK
    // tells which way to shift.
    setWindowTitle(QStringLiteral("Delete Cells"));
    LeftRadBtn = TdRadio(this, "Shift cells &left", 12, 8);
    UpRadBtn = TdRadio(this, "Shift cells &up", 12, 30);
    (ShiftLeft ? LeftRadBtn : UpRadBtn)->setChecked(true);
}

// ShiftDown picks the initial choice; the two buttons exclude each other, so DnRadBtn alone
// carries the answer back.
TInsCellsForm::TInsCellsForm(bool ShiftDown, QWidget* Owner) : TStdDlgForm(Owner, 200, 86) {
    setWindowTitle(QStringLiteral("Insert Cells"));
    RightRadBtn = TdRadio(this, "Shift cells &right", 12, 8);
    DnRadBtn = TdRadio(this, "Shift cells &down", 12, 30);
    (ShiftDown ? DnRadBtn : RightRadBtn)->setChecked(true);
}

// ---------------------------------------------------------------------------
// Convert Table to Text

TTableToTextForm::TTableToTextForm(uint8_t Separator, QWidget* Owner) : TStdDlgForm(Owner, 230, 152) {
    setWindowTitle(QStringLiteral("Convert Table to Text"));
    auto* L = new QLabel(QStringLiteral("Separate cell text with:"), this);
    L->setGeometry(Td(8), Td(8), Td(200), Td(16));
    ParRadBtn = TdRadio(this, "&Paragraph end marks", 16, 28);
    TabRadBtn = TdRadio(this, "&Tab characters", 16, 50);
    CommaRadBtn = TdRadio(this, "&Commas", 16, 72);
    OtherRadBtn = TdRadio(this, "&Other:", 16, 94, 70);
    Edt = new QLineEdit(QStringLiteral("-"), this);
    Edt->setMaxLength(1);
    Edt->setGeometry(Td(90), Td(92), Td(30), Td(21));
    // Paragraph marks are tested before the range below 32 because their value, 2, falls in it. So
    // 9 selects tabs and 59 selects Other with a semicolon.
    if (Separator == SeparatorParagraph) ParRadBtn->setChecked(true);
    else if (Separator == SeparatorComma) CommaRadBtn->setChecked(true);
    else if (Separator < 32) TabRadBtn->setChecked(true);
    else {
        OtherRadBtn->setChecked(true);
        Edt->setText(QString(QChar::fromLatin1(char(Separator))));
    }
    // Called directly to set the edit's initial state, since the buttons are connected only
    // afterwards.
    RadBtnClick();
    for (QRadioButton* B : {ParRadBtn, TabRadBtn, CommaRadBtn, OtherRadBtn})
        connect(B, &QRadioButton::toggled, this, [this](bool On) {
            if (On) RadBtnClick();
        });
}

// An unusable Other character falls back to a tab here, whereas TInsTableForm falls back to
// paragraph marks.
uint8_t TTableToTextForm::Separator() const {
    if (ParRadBtn->isChecked()) return SeparatorParagraph;
    if (CommaRadBtn->isChecked()) return SeparatorComma;
    if (OtherRadBtn->isChecked()) {
        const QByteArray Text = Edt->text().toLatin1();
        return Text.isEmpty() || uint8_t(Text[0]) < 32 ? SeparatorTab : uint8_t(Text[0]);
    }
    return SeparatorTab;
}

// The edit has to be enabled before it can take the focus.
void TTableToTextForm::RadBtnClick() {
    TdEnableEdit(Edt, OtherRadBtn->isChecked());
    if (OtherRadBtn->isChecked()) Edt->setFocus();
}

void TTableToTextForm::ButtonClick(QObject* Sender) {
    if (IsDlgButton(Sender, 0) && OtherRadBtn->isChecked() && Edt->text().isEmpty()) {
        ShowInfoBox(SeparatorMissingMessage);
        Edt->setFocus();
        SetModalResult(mrNone);
        return;
    }
    TStdDlgForm::ButtonClick(Sender);
}

// ---------------------------------------------------------------------------
// The services

namespace {

// A null document is not the default one, so callers may pass on the result of ActiveDoc()
// unchecked.
bool TdIsDefaultTableDoc(const TDoc* Doc) { return Doc && Doc->DocFileName == DefaultTableFileName(); }

// Every row with selected cells: its cell count and how many are selected.
std::vector<std::pair<int32_t, int32_t>> TdSelectedCellCounts(TDoc& Doc) {
    // Keyed by the first paragraph of the row, so selected cells of one row meet in one entry: a
    // row of 5 cells with 2 selected ends as {5, 2}.
    std::map<int32_t, std::pair<int32_t, int32_t>> Rows;
    for (int32_t P : Doc.GetSelectedCellStarts()) {
        TDocRange Row;
        Doc.GetRowRange(P, Row);
        const TTableRow* R = Doc.GetTableRow(P);
        auto& E = Rows[Row.Start.Par];
        // A position without a table row counts as 0 cells.
        E.first = R ? int32_t(R->Cells.size()) : 0;
        ++E.second;
    }
    std::vector<std::pair<int32_t, int32_t>> Out;
    for (const auto& [Start, E] : Rows) Out.push_back(E);
    return Out;
}

} // namespace

// The lambdas capture nothing and so may stay installed until DisconnectTableDialogs. The bool
// they return tells the command whether to go on; on a plain Cancel the caller's sizes, directions
// and separator keep their values.
void ConnectTableDialogs() {
    TFormatCommandServices& S = FormatCommandServices();
    S.RunInsertTableDialog = [](TFormatCommandServices::TInsertTableRequest& R) {
        TDoc* Doc = R.Doc ? R.Doc : ActiveDoc();
        // The text is gathered only for a conversion; a plain insertion has nothing to guess from.
        const std::vector<std::string> Parts = R.Convert && Doc ? SelectedParagraphParts(*Doc) : std::vector<std::string>{};
        TInsTableForm Form(R.Convert ? 1 : 0, Parts, TdIsDefaultTableDoc(Doc));
        const int Result = Form.ShowModal();
        // Copied before the result is tested, because choosing Edit ends the form with mrCancel.
        // The command then gets true with DefaultProperties set, and Columns, Rows and Separator
        // untouched.
        R.DefaultProperties = Form.EditDefaultTable;
        if (Result != mrOk) return Form.EditDefaultTable;
        R.Columns = Form.ColEdt->Value;
        R.Rows = Form.RowEdt->Value;
        R.Separator = Form.Separator();
        return true;
    };
    S.RunSplitCellsDialog = [](int32_t& Columns, int32_t& Rows) {
        TDoc* Doc = ActiveDoc();
        // Without an active document the list of counts is empty, and the form then checks just
        // the two numbers.
        TSplitCellsForm Form(Columns, Rows, Doc ? TdSelectedCellCounts(*Doc) : std::vector<std::pair<int32_t, int32_t>>{});
        if (Form.ShowModal() != mrOk) return false;
        Columns = Form.ColEdt->Value;
        Rows = Form.RowEdt->Value;
        return true;
    };
    S.RunDelCellsDialog = [](bool& ShiftLeft) {
        TDelCellsForm Form(ShiftLeft);
        if (Form.ShowModal() != mrOk) return false;
        ShiftLeft = Form.LeftRadBtn->isChecked();
        return true;
    };
    S.RunInsCellsDialog = [](bool& ShiftDown) {
        TInsCellsForm Form(ShiftDown);
        if (Form.ShowModal() != mrOk) return false;
        ShiftDown = Form.DnRadBtn->isChecked();
        return true;
    };
    S.RunTableToTextDialog = [](uint8_t& Separator) {
        TTableToTextForm Form(Separator);
        if (Form.ShowModal() != mrOk) return false;
        Separator = Form.Separator();
        return true;
    };
    S.EditDefaultTable = [] {
        const std::string Name = DefaultTableFileName();
        TFileCommandServices& Files = FileCommandServices();
        // An existing default table is opened as it is; a new document is made only when there is
        // no file.
        if (FileExists(Name)) {
            if (Files.OpenFile) Files.OpenFile(Name);
            return;
        }
        // No default table yet: a new document holding a table of the built-in format.
        if (!Files.NewDocument) return;
        TDoc* Doc = Files.NewDocument(0, std::string(), 0);
        if (!Doc) return;
        // Naming the document after the default table file is what lets TdIsDefaultTableDoc and
        // DefMenuItem2Click recognise it later.
        Doc->DocFileName = Name;
        // The edit takes its arguments by address, so the numbers need variables that live through
        // the call.
        int32_t Rows = 2, Columns = 2;
        Doc->PerformEdit(61, {&Rows, &Columns});
    };
    S.RunTablePropertiesDialog = [](TDoc& Doc) { return RunTablePropertiesCommand(Doc); };
}

// Clears the same services ConnectTableDialogs sets; a service added there needs its line here
// too.
void DisconnectTableDialogs() {
    TFormatCommandServices& S = FormatCommandServices();
    S.RunInsertTableDialog = nullptr;
    S.RunSplitCellsDialog = nullptr;
    S.RunDelCellsDialog = nullptr;
    S.RunInsCellsDialog = nullptr;
    S.RunTableToTextDialog = nullptr;
    S.EditDefaultTable = nullptr;
    S.RunTablePropertiesDialog = nullptr;
}

} // namespace qv
