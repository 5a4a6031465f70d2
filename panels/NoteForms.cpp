/*
 * Runs the dialogs for line numbering, page number format, footnotes and endnotes, and note
 * conversion. The settings forms edit their own copy of the values: a change handler writes one
 * control's value into the copy, then RefreshControls sets the controls from it, with FUpdating
 * keeping the signals this causes from coming back as user input. The Run...Dialog functions of
 * these forms hand the copy back only when the form ends with mrOk. The command functions bring
 * the section ranges up to date, read the section at the caret, run the dialog and pass the
 * outcome to the document as an edit. The conversion form differs: it performs its edit itself
 * while it is still open.
 */
#include "panels/NoteForms.h"

#include "document/Doc.h"
#include "document/Fields.h"
#include "foundation/MsgBox.h"
#include "foundation/NumEditControlsW.h"
#include "foundation/Units.h"
#include "panels/FontFormatForm.h"
#include "panels/InsertSymbolForm.h"
#include "panels/PageSetupLogic.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRadioButton>

#include <algorithm>

namespace qv {

namespace {

// Position and size are design units scaled to the UI font. They count from the parent widget's
// corner, so a control inside a group box is placed relative to that box.
void NfPlace(QWidget* W, int X, int Y, int Width, int Height) {
    W->setGeometry(ScaleToUIFont(X), ScaleToUIFont(Y), ScaleToUIFont(Width), ScaleToUIFont(Height));
}

// The buddy is what makes the caption's & shortcut move the focus to the edit or list beside it.
// The parent owns the label, so callers may drop the pointer.
QLabel* NfCaption(QWidget* Parent, const char* Text, int X, int Y, int W, QWidget* Buddy) {
    auto* Label = new QLabel(QString::fromUtf8(Text), Parent);
    NfPlace(Label, X, Y, W, 16);
    if (Buddy) Label->setBuddy(Buddy);
    return Label;
}

// Blank text is refused whatever IsValid says of it, so clearing a box to type a new number leaves
// the stored one alone.
bool NfBoxValid(TValEdit* Edit) { return !Edit->text().trimmed().isEmpty() && Edit->IsValid(); }

// "Auto" (any case) is a distance of 0.
bool NfParseAuto(const std::string& Text, int32_t& Value) {
    std::string T;
    // Spaces are dropped wherever they stand, so " AUTO " and "au to" both match.
    for (char C : Text)
        if (C != ' ') T += char(std::tolower(static_cast<unsigned char>(C)));
    // Value is left untouched on a mismatch, so the caller can go on with its own reading of the
    // text.
    if (T != "auto") return false;
    Value = 0;
    return true;
}

} // namespace

// ---- Line numbering -------------------------------------------------------------

TLineNumbering LineNumberingOf(const TPageParams& P) {
    // Brings stored values into the ranges the dialog's boxes accept: a count of 250 becomes 100,
    // a negative count becomes 0 (numbering off), and a start of 0 becomes 1. The distance is in
    // twips, at most 31680, which is 22 inches.
    TLineNumbering N;
    N.CountBy = std::clamp(P.LineNumberCountBy, 0, 100);
    N.Distance = std::clamp(P.LineNumberDistance, 0, 31680);
    N.Start = std::clamp(P.LineNumberStart, 1, 32767);
    // The restart mode is unsigned, so only the upper end needs a limit; 7 becomes 2, continuous.
    N.Restart = std::min<uint8_t>(P.LineNumberRestart, 2);
    return N;
}

// Writes the values as they are, without clamping. The ranges are kept by LineNumberingOf and by
// the limits of the dialog's boxes.
void SetLineNumbering(TPageParams& P, const TLineNumbering& N) {
    P.LineNumberCountBy = N.CountBy;
    P.LineNumberDistance = N.Distance;
    P.LineNumberStart = N.Start;
    P.LineNumberRestart = N.Restart;
}

TLineNumForm::TLineNumForm(const TLineNumbering& Numbering, QWidget* Owner)
    : TStdDlgForm(Owner, 260, 210), FNumbering(Numbering) {
    setWindowTitle(QStringLiteral("Line Numbers"));
    SetHelpTopic(207100);
    FUpdating = true;
    EnableChkBx = new QCheckBox(QStringLiteral("&Enable line numbering"), this);
    NfPlace(EnableChkBx, 10, 8, 240, 19);
    StartAtEdt = new TUpDownEdit(this);
    StartAtEdt->SetSepDigits(0);
    StartAtEdt->Min = 1;
    StartAtEdt->Max = 32767;
    NfPlace(StartAtEdt, 130, 34, 100, 21);
    NfCaption(this, "Start &at:", 24, 37, 100, StartAtEdt);
    DistEdt = new TUpDownEdit(this);
    DistEdt->SetSepDigits(2);
    DistEdt->SetTailString(MeasureUnitSuffix());
    DistEdt->Min = 0;
    // The box works in hundredths of the measurement unit because of its two decimals, so the
    // limit in twips has to be converted: with inches it is 22.00, held as 2200.
    DistEdt->Max = TwipsToHundredthsUnit(31680);
    // RefreshControls writes "Auto" for a distance of 0, so the box must also be able to read that
    // word back.
    DistEdt->OnParseText = [](const std::string& Text, int32_t& Value) { return NfParseAuto(Text, Value); };
    NfPlace(DistEdt, 130, 62, 100, 21);
    NfCaption(this, "From &text:", 24, 65, 100, DistEdt);
    ModEdt = new TUpDownEdit(this);
    ModEdt->SetSepDigits(0);
    ModEdt->Min = 1;
    ModEdt->Max = 100;
    NfPlace(ModEdt, 130, 90, 100, 21);
    NfCaption(this, "Count &by:", 24, 93, 100, ModEdt);
    auto* Group = new QGroupBox(QStringLiteral("Numbering"), this);
    NfPlace(Group, 16, 116, 230, 58);
    PageRadBtn = new QRadioButton(QStringLiteral("Restart each &page"), Group);
    NfPlace(PageRadBtn, 8, 14, 200, 14);
    SectRadBtn = new QRadioButton(QStringLiteral("Restart each &section"), Group);
    NfPlace(SectRadBtn, 8, 28, 200, 14);
    ContRadBtn = new QRadioButton(QStringLiteral("&Continuous"), Group);
    NfPlace(ContRadBtn, 8, 42, 200, 14);
    connect(EnableChkBx, &QCheckBox::toggled, this, [this] { ControlChange(EnableChkBx); });
    // A change of choice toggles two buttons, the one left and the one chosen. Only the chosen one
    // is reported, so Restart is set once.
    for (QRadioButton* B : {PageRadBtn, SectRadBtn, ContRadBtn})
        connect(B, &QRadioButton::toggled, this, [this, B](bool On) { if (On) ControlChange(B); });
    for (TUpDownEdit* E : {StartAtEdt, DistEdt, ModEdt}) {
        // A new box shows 0, outside the start's and the count's range: empty, the
        // first refresh fills it from the record.
        E->setText(QString());
        E->OnValChange = [this](TValEdit* S) { ControlChange(S); };
    }
    FUpdating = false;
    // No box is named as the one being typed in, so all three are filled.
    RefreshControls();
}

// A box with blank or invalid text matches no branch: the record keeps its last good value, and
// the refresh still runs. Sender is passed on so that the box under the user's cursor is not
// rewritten.
void TLineNumForm::ControlChange(QObject* Sender) {
    if (FUpdating) return;
    if (Sender == EnableChkBx) {
        // CountBy doubles as the on/off state, so the former count is lost when numbering is
        // turned off: a count of 5 comes back as 1 after off and on.
        FNumbering.CountBy = EnableChkBx->isChecked() ? 1 : 0;
    } else if (Sender == StartAtEdt && NfBoxValid(StartAtEdt)) {
        FNumbering.Start = StartAtEdt->Value;
    } else if (Sender == DistEdt && NfBoxValid(DistEdt)) {
        FNumbering.Distance = DistEdt->GetTwips();
    } else if (Sender == ModEdt && NfBoxValid(ModEdt)) {
        // Without this test a number arriving while numbering is off would turn it on, since any
        // count above 0 means on.
        if (FNumbering.CountBy > 0) FNumbering.CountBy = ModEdt->Value;
    } else if (Sender == PageRadBtn || Sender == SectRadBtn || Sender == ContRadBtn) {
        // 0 restarts on each page, 1 in each section, 2 never; RefreshControls reads the same
        // codes.
        FNumbering.Restart = Sender == PageRadBtn ? 0 : Sender == SectRadBtn ? 1 : 2;
    }
    RefreshControls(Sender);
}

void TLineNumForm::RefreshControls(QObject* Typing) {
    // setChecked and the box setters below can fire the change handlers; the flag makes
    // ControlChange ignore them, which also prevents endless recursion.
    FUpdating = true;
    const bool On = FNumbering.CountBy > 0;
    EnableChkBx->setChecked(On);
    for (QWidget* W : std::initializer_list<QWidget*>{StartAtEdt, DistEdt, ModEdt, PageRadBtn, SectRadBtn, ContRadBtn})
        W->setEnabled(On);
    // Boxes that hold text the user is not typing are rewritten; an invalid text stays.
    if (StartAtEdt != Typing && (StartAtEdt->text().isEmpty() || StartAtEdt->IsValid())) StartAtEdt->SetValue(FNumbering.Start);
    if (DistEdt != Typing && (DistEdt->text().isEmpty() || DistEdt->IsValid())) {
        if (FNumbering.Distance == 0) DistEdt->setText(QStringLiteral("Auto"));
        else DistEdt->SetTwips(FNumbering.Distance);
    }
    // While numbering is off CountBy is 0, below the box's minimum, so the box shows 1, the count
    // that enabling would set.
    if (ModEdt != Typing && (ModEdt->text().isEmpty() || ModEdt->IsValid())) ModEdt->SetValue(std::max(1, FNumbering.CountBy));
    // Qt does not let the checked button of an exclusive group be unchecked directly. The one call
    // with true moves the mark and the other two do no harm, so their order does not matter.
    PageRadBtn->setChecked(FNumbering.Restart == 0);
    SectRadBtn->setChecked(FNumbering.Restart == 1);
    ContRadBtn->setChecked(FNumbering.Restart == 2);
    FUpdating = false;
}

// The boxes are checked only when the dialog is accepted with numbering on; while it is off they
// are disabled and their text does not count.
void TLineNumForm::ButtonClick(QObject* Sender) {
    if (IsDlgButton(Sender, 0) && FNumbering.CountBy > 0) {
        for (TUpDownEdit* E : {StartAtEdt, DistEdt, ModEdt}) {
            if (E->IsValid() && !E->text().trimmed().isEmpty()) continue;
            // The first bad box is reported and the loop ends there. mrNone and the early return
            // keep the dialog open, because the base class never sees the click.
            E->ReportInvalid();
            SetModalResult(mrNone);
            return;
        }
    }
    TStdDlgForm::ButtonClick(Sender);
}

// Numbering is untouched unless the dialog is accepted. True means accepted, not that a value
// differs.
bool RunLineNumbersDialog(TLineNumbering& Numbering) {
    TLineNumForm Form(Numbering);
    if (Form.ShowModal() != mrOk) return false;
    Numbering = Form.Numbering();
    return true;
}

// ---- Page numbering format ------------------------------------------------------

TPgnFmtForm::TPgnFmtForm(int32_t Format, int32_t Start, QWidget* Owner)
    : TStdDlgForm(Owner, 280, 150), FFormat(std::clamp(Format & 0xFF, 0, 4)), FStart(Start < 0 ? -1 : std::min(Start, 32766)) {
    // FFormat holds just the low byte of the caller's format, limited to 0-4, so 0x0107 gives 4.
    // FStart is -1 for any negative start, meaning that numbering continues from the previous
    // section; otherwise it is 0 to 32766.
    setWindowTitle(QStringLiteral("Page Numbering Format"));
    FUpdating = true;
    NumFmtCmbBx = new QComboBox(this);
    // Items are added in the order of the format codes, so the list index is the code itself and
    // needs no table.
    for (int32_t F = 0; F <= 4; ++F) NumFmtCmbBx->addItem(QString::fromStdString(PageNumberFormatSample(F)));
    NfPlace(NumFmtCmbBx, 120, 10, 150, 22);
    NfCaption(this, "Default &format:", 10, 13, 108, NumFmtCmbBx);
    auto* Group = new QGroupBox(QStringLiteral("Page numbering"), this);
    NfPlace(Group, 10, 42, 260, 66);
    ContRadBtn = new QRadioButton(QStringLiteral("&Continue from previous section"), Group);
    NfPlace(ContRadBtn, 8, 16, 240, 19);
    RestartRadBtn = new QRadioButton(QStringLiteral("Start &at:"), Group);
    NfPlace(RestartRadBtn, 8, 40, 90, 19);
    InitNumUpDnEdt = new TUpDownEdit(Group);
    InitNumUpDnEdt->SetSepDigits(0);
    InitNumUpDnEdt->Min = 0;
    InitNumUpDnEdt->Max = 32766;
    NfPlace(InitNumUpDnEdt, 100, 38, 90, 21);
    // activated fires only for a choice by the user, not for setCurrentIndex, so this handler
    // needs no FUpdating test.
    connect(NumFmtCmbBx, QOverload<int>::of(&QComboBox::activated), this, [this](int I) {
        FFormat = I;
        RefreshControls();
    });
    connect(ContRadBtn, &QRadioButton::toggled, this, [this](bool On) {
        if (FUpdating || !On) return;
        FStart = -1;
        RefreshControls();
    });
    connect(RestartRadBtn, &QRadioButton::toggled, this, [this](bool On) {
        if (FUpdating || !On) return;
        // "Start at" begins with 1. The refresh writes that into the box before the focus moves
        // there.
        FStart = 1;
        RefreshControls();
        InitNumUpDnEdt->setFocus();
    });
    // Typing a valid number also selects "Start at": FStart is then 0 or more, and the refresh
    // checks the button from it. The button's own handler is held off by FUpdating, so it does not
    // put FStart back to 1.
    InitNumUpDnEdt->OnValChange = [this](TValEdit* S) {
        if (FUpdating || !NfBoxValid(S)) return;
        FStart = S->Value;
        RefreshControls(S);
    };
    FUpdating = false;
    RefreshControls();
}

void TPgnFmtForm::RefreshControls(QObject* Typing) {
    FUpdating = true;
    NumFmtCmbBx->setCurrentIndex(FFormat);
    ContRadBtn->setChecked(FStart < 0);
    RestartRadBtn->setChecked(FStart >= 0);
    if (InitNumUpDnEdt != Typing) {
        // The box is blank while numbering continues, since -1 is no page number to show.
        if (FStart < 0) InitNumUpDnEdt->setText(QString());
        else InitNumUpDnEdt->SetValue(FStart);
    }
    FUpdating = false;
}

void TPgnFmtForm::ButtonClick(QObject* Sender) {
    // With FStart at -1 the box plays no part, so its text is not checked.
    if (IsDlgButton(Sender, 0) && FStart >= 0 && !InitNumUpDnEdt->IsValid()) {
        InitNumUpDnEdt->ReportInvalid();
        SetModalResult(mrNone);
        return;
    }
    TStdDlgForm::ButtonClick(Sender);
}

bool RunPageNumberFormatDialog(int32_t& Format, int32_t& Start) {
    TPgnFmtForm Form(Format, Start);
    if (Form.ShowModal() != mrOk) return false;
    if (Form.Format() != (Format & 0xFF) || Form.Start() != Start) {
        // Only the low byte is replaced and the higher bits of the caller's value survive: 0x0102
        // with format 3 chosen becomes 0x0103.
        Format = (Format & ~0xFF) | Form.Format();
        Start = Form.Start();
    }
    return true;
}

bool RunPageNumberFormatCommand(TDoc& Doc) {
    // The ranges are refreshed before the lookup so that the caret's paragraph is matched against
    // current sections.
    Doc.UpdateSectionRanges();
    TSection* S = Doc.SectionOfPar(Doc.Caret.Par);
    if (!S) return false;
    int32_t Format = S->PageNumberStyle, Start = S->PageNumberStart;
    if (!RunPageNumberFormatDialog(Format, Start)) return false;
    // An accepted dialog without a difference still counts as success but makes no edit.
    if (Format == S->PageNumberStyle && Start == S->PageNumberStart) return true;
    // The edit receives the addresses of these two locals, which are valid only until this
    // function returns.
    Doc.PerformEdit(47, {&Format, &Start});
    return true;
}

// ---- Footnote & Endnote ---------------------------------------------------------

uint8_t TFootnoteFrm::RememberedKind = nkFootnote;
// The choices below last as long as the program runs and are shared by all instances of the form.
// 255 stands until a dialog outside pane mode has been confirmed; the constructor offers the value
// to FillApplyToList as its proposal.
uint8_t TFootnoteFrm::RememberedApplyTo = 255;
std::string TFootnoteFrm::LastSymbolFont;
// 0 means that no symbol has been picked yet.
uint32_t TFootnoteFrm::LastSymbolChar = 0;

namespace {

// A kind button whose double click inserts when Insert is available.
class TNoteKindButton : public QRadioButton {
public:
    TNoteKindButton(const QString& Text, QWidget* Parent, TFootnoteFrm* Form) : QRadioButton(Text, Parent), FForm(Form) {}

protected:
    // The first click of the pair has already chosen the kind through toggled, so the note
    // inserted is of the kind clicked. In pane and options mode Insert is hidden, and the double
    // click only selects.
    void mouseDoubleClickEvent(QMouseEvent* Event) override {
        QRadioButton::mouseDoubleClickEvent(Event);
        if (FForm->InsertBtn->isVisible() && FForm->InsertBtn->isEnabled()) FForm->InsertClick();
    }

private:
    TFootnoteFrm* FForm;
};

// Position of a format in NoteNumberFormats, which is also its position in the format list. An
// unknown format gives 0, the first entry.
int NfFormatIndex(int32_t Format) {
    for (int I = 0; I < 6; ++I)
        if (NoteNumberFormats[I] == Format) return I;
    return 0;
}

// True when the caret is outside the main text or a header or footer is being edited; the form
// then disables inserting and the custom mark.
bool NfCaretInNoteOrHeader(TDoc& Doc) {
    const int32_t Story = Doc.StoryOfPar(Doc.Caret.Par);
    return Story != stMain || Doc.EditedHeaderFooter != nullptr;
}

} // namespace

TFootnoteFrm::TFootnoteFrm(TDoc& Doc, const TNoteSettings& Footnotes, const TNoteSettings& Endnotes, bool OptionsMode,
                           bool PaneMode, const TInsertNote_Options& Options, QWidget* Owner)
    : TStdDlgForm(Owner, 316, 330, "12"), FDoc(Doc), FFootnotes(Footnotes),
      FEndnotes(Endnotes), FOptions(Options), FPaneMode(PaneMode) {
    setWindowTitle(QStringLiteral("Footnote & Endnote"));
    SetHelpTopic(37600);
    FUpdating = true;
    // Values a file brought are kept inside what the lists offer.
    FFootnotes.Placement = FFootnotes.Placement == 2 ? 2 : 1;
    // Footnotes use placement codes 1 and 2, endnotes 0 and 3. Anything else falls back to the
    // kind's first choice, so an endnote placement of 2 becomes 0.
    FEndnotes.Placement = FEndnotes.Placement == 3 ? 3 : 0;
    for (TNoteSettings* S : {&FFootnotes, &FEndnotes}) {
        // Going to an index and back replaces a format that the list lacks with the first one.
        S->NumberStyle = NoteNumberFormats[NfFormatIndex(S->NumberStyle)];
        S->StartNumber = std::clamp(S->StartNumber, 1, 16383);
        // Endnotes have no restart on each page, so a stored 2 becomes 1, restart each section.
        S->RestartMode = std::clamp(S->RestartMode & 0xFF, 0, S == &FFootnotes ? 2 : 1);
    }
    auto* Location = new QGroupBox(QStringLiteral("Location"), this);
    NfPlace(Location, 8, 6, 300, 70);
    FootRadBtn = new TNoteKindButton(QStringLiteral("&Footnotes:"), Location, this);
    NfPlace(FootRadBtn, 8, 18, 100, 19);
    EndRadBtn = new TNoteKindButton(QStringLiteral("&Endnotes:"), Location, this);
    NfPlace(EndRadBtn, 8, 44, 100, 19);
    FootLocatCmbBx = new QComboBox(Location);
    FootLocatCmbBx->addItems({QStringLiteral("Bottom of page"), QStringLiteral("Below text")});
    NfPlace(FootLocatCmbBx, 112, 16, 160, 22);
    EndLocatCmbBx = new QComboBox(Location);
    EndLocatCmbBx->addItems({QStringLiteral("End of section"), QStringLiteral("End of document")});
    NfPlace(EndLocatCmbBx, 112, 42, 160, 22);

    auto* Format = new QGroupBox(QStringLiteral("Format"), this);
    NfPlace(Format, 8, 82, 300, 160);
    NumFmtCmbBx = new QComboBox(Format);
    NumFmtCmbBx->setFont(QFont(QStringLiteral("Arial")));
    for (int32_t F : NoteNumberFormats) NumFmtCmbBx->addItem(QString::fromStdString(NoteNumberFormatSample(F)));
    NfPlace(NumFmtCmbBx, 112, 16, 160, 22);
    NfCaption(Format, "Number for&mat:", 8, 19, 100, NumFmtCmbBx);
    CustomMarkEdtW = new QLineEdit(Format);
    NfPlace(CustomMarkEdtW, 112, 44, 80, 21);
    auto* MarkLbl = NfCaption(Format, "&Custom mark:", 8, 47, 100, CustomMarkEdtW);
    SymbBtn = new QPushButton(QStringLiteral("&Symbol..."), Format);
    NfPlace(SymbBtn, 196, 43, 76, 23);
    StartAtUpDnEdt = new TUpDownEdit(Format);
    StartAtUpDnEdt->SetSepDigits(0);
    StartAtUpDnEdt->Min = 1;
    StartAtUpDnEdt->Max = 16383;
    StartAtUpDnEdt->setFont(QFont(QStringLiteral("Arial")));
    // The edit's arrows stand at its right: both end before the Font button.
    NfPlace(StartAtUpDnEdt, 112, 72, 64, 21);
    NfCaption(Format, "S&tart at:", 8, 75, 100, StartAtUpDnEdt);
    FntBtn = new QPushButton(QStringLiteral("F&ont..."), Format);
    NfPlace(FntBtn, 196, 71, 76, 23);
    NumberingCmbBx = new QComboBox(Format);
    NfPlace(NumberingCmbBx, 112, 100, 160, 22);
    NfCaption(Format, "&Numbering:", 8, 103, 100, NumberingCmbBx);

    ApplyCmbBx = new QComboBox(this);
    NfPlace(ApplyCmbBx, 120, 250, 188, 22);
    ApplyLbl = NfCaption(this, "Appl&y changes to:", 8, 253, 110, ApplyCmbBx);

    InsertBtn = new QPushButton(QStringLiteral("&Insert"), this);
    NfPlace(InsertBtn, 8, 300, 64, 22);
    ConvertBtn = new QPushButton(QStringLiteral("Con&vert..."), this);
    NfPlace(ConvertBtn, 76, 300, 70, 22);
    if (Buttons->Buttons[2]) Buttons->Buttons[2]->setText(PaneMode ? QStringLiteral("OK") : QStringLiteral("&Apply"));
    // Insert is hidden in these two modes, so Enter goes to this button instead.
    if (Buttons->Buttons[2]) Buttons->Buttons[2]->setDefault(PaneMode || OptionsMode);

    const bool Restricted = NfCaretInNoteOrHeader(Doc);
    if (PaneMode || OptionsMode) {
        InsertBtn->hide();
        CustomMarkEdtW->hide();
        MarkLbl->hide();
        SymbBtn->hide();
    }
    // Pane mode offers no choice of sections: the list stays empty and ApplyTo answers with this
    // section.
    if (PaneMode) {
        ConvertBtn->hide();
        ApplyCmbBx->hide();
        ApplyLbl->hide();
        setFixedHeight(ScaleToUIFont(285));
        Buttons->CreateButtons();
    } else {
        CustomMarkEdtW->setEnabled(!Restricted);
        SymbBtn->setEnabled(!Restricted);
        InsertBtn->setEnabled(!Restricted);
        // Conversion is on offer only if the document has at least one linked note of either kind.
        ConvertBtn->setEnabled(!NoteBodies(Doc, true, true).empty());
        uint8_t Proposed = RememberedApplyTo;
        Doc.FillApplyToList(ssNoteSettings, FCodes, Proposed);
        Proposed = NoteApplyToDefault(Proposed, FCodes);
        // The codes on offer vary with FCodes, so an item's position says nothing about its
        // meaning; each item carries its code as data for ApplyTo to read.
        for (uint8_t Code : FCodes) ApplyCmbBx->addItem(QString::fromLatin1(ApplyToText(Code)), int(Code));
        const int Index = ApplyCmbBx->findData(int(Proposed));
        // findData gives -1 when the proposed code is not in the list; the first entry is taken
        // then.
        ApplyCmbBx->setCurrentIndex(Index >= 0 ? Index : 0);
    }
    if (!FOptions.CustomMark.empty()) {
        CustomMarkEdtW->setText(QString::fromStdU16String(FOptions.CustomMark));
        // A font name along with the mark is the sign of a symbol mark; Close clears the name for
        // plain text to keep that rule.
        if (!FOptions.MarkFontName.empty()) {
            FMarkIsSymbol = true;
            FSymbolFont = FOptions.MarkFontName;
            FSymbolChar = FOptions.CustomMark.front();
            CustomMarkEdtW->setFont(QFont(QString::fromStdString(FSymbolFont)));
        }
    }

    connect(FootRadBtn, &QRadioButton::toggled, this, [this](bool On) { if (On) ControlChange(FootRadBtn); });
    connect(EndRadBtn, &QRadioButton::toggled, this, [this](bool On) { if (On) ControlChange(EndRadBtn); });
    for (QComboBox* Box : {FootLocatCmbBx, EndLocatCmbBx, NumFmtCmbBx, NumberingCmbBx})
        connect(Box, QOverload<int>::of(&QComboBox::activated), this, [this, Box] { ControlChange(Box); });
    StartAtUpDnEdt->OnValChange = [this](TValEdit* S) { ControlChange(S); };
    // textEdited fires for typing but not for setText. Typing therefore turns a symbol mark into
    // plain text in the form's font, while SymbolClick can fill the box without losing the symbol
    // state.
    connect(CustomMarkEdtW, &QLineEdit::textEdited, this, [this] {
        FMarkIsSymbol = false;
        CustomMarkEdtW->setFont(font());
    });
    connect(SymbBtn, &QPushButton::clicked, this, [this] { SymbolClick(); });
    connect(FntBtn, &QPushButton::clicked, this, [this] { FontClick(); });
    connect(InsertBtn, &QPushButton::clicked, this, [this] { InsertClick(); });
    connect(ConvertBtn, &QPushButton::clicked, this, [this] { ConvertClick(); });
    FUpdating = false;
    // This must come last: the numbering list is still empty here, and the refresh inside SetKind
    // fills it and the other controls.
    SetKind(FOptions.NoteKind == nkEndnote);
}

bool TFootnoteFrm::Endnotes() const { return EndRadBtn->isChecked(); }

void TFootnoteFrm::SetKind(bool Endnote) {
    // Both buttons change under the flag, so the controls are refreshed once, after the kind is
    // settled.
    FUpdating = true;
    EndRadBtn->setChecked(Endnote);
    FootRadBtn->setChecked(!Endnote);
    FUpdating = false;
    FOptions.NoteKind = Endnote ? nkEndnote : nkFootnote;
    RefreshControls();
}

uint8_t TFootnoteFrm::ApplyTo() const {
    if (FPaneMode) return atThisSection;
    const QVariant V = ApplyCmbBx->currentData();
    // An empty list has no current data; the whole document is the answer then.
    return V.isValid() ? uint8_t(V.toInt()) : uint8_t(atWholeDocument);
}

void TFootnoteFrm::ControlChange(QObject* Sender) {
    if (FUpdating) return;
    // The record is picked by the kind checked now, so format, restart and start number go to the
    // kind on display. Each kind keeps its own values when the user switches back and forth.
    TNoteSettings& S = Endnotes() ? FEndnotes : FFootnotes;
    if (Sender == FootRadBtn || Sender == EndRadBtn) {
        FOptions.NoteKind = Endnotes() ? nkEndnote : nkFootnote;
    } else if (Sender == FootLocatCmbBx) {
        FFootnotes.Placement = FootLocatCmbBx->currentIndex() == 1 ? 2 : 1;
    } else if (Sender == EndLocatCmbBx) {
        FEndnotes.Placement = EndLocatCmbBx->currentIndex() == 1 ? 3 : 0;
    } else if (Sender == NumFmtCmbBx) {
        S.NumberStyle = NoteNumberFormats[std::clamp(NumFmtCmbBx->currentIndex(), 0, 5)];
    } else if (Sender == NumberingCmbBx) {
        // The index equals the code in the low byte: 0 continuous, 1 each section, 2 each page. An
        // index of -1, no selection, counts as 0.
        S.RestartMode = (S.RestartMode & ~0xFF) | std::max(0, NumberingCmbBx->currentIndex());
    } else if (Sender == StartAtUpDnEdt) {
        if (NfBoxValid(StartAtUpDnEdt)) S.StartNumber = StartAtUpDnEdt->Value;
    }
    RefreshControls(Sender);
}

void TFootnoteFrm::RefreshControls(QObject* Typing) {
    FUpdating = true;
    const bool End = Endnotes();
    const TNoteSettings& S = End ? FEndnotes : FFootnotes;
    // Both placements stay visible, but only the one of the chosen kind can be changed.
    FootLocatCmbBx->setEnabled(!End);
    EndLocatCmbBx->setEnabled(End);
    FootLocatCmbBx->setCurrentIndex(FFootnotes.Placement == 2 ? 1 : 0);
    EndLocatCmbBx->setCurrentIndex(FEndnotes.Placement == 3 ? 1 : 0);
    NumFmtCmbBx->setCurrentIndex(NfFormatIndex(S.NumberStyle));
    // The box gets the number format before the value, so the start number can show in the chosen
    // format.
    StartAtUpDnEdt->SetNumberStyle(S.NumberStyle);
    if (StartAtUpDnEdt != Typing) StartAtUpDnEdt->SetValue(S.StartNumber);
    // "Restart each page" is for footnotes only.
    const int Items = End ? 2 : 3;
    // The list is rebuilt only when the kind changes its length, three items for footnotes and two
    // for endnotes. Clearing it loses the selection, which is set again below.
    if (NumberingCmbBx->count() != Items) {
        NumberingCmbBx->clear();
        NumberingCmbBx->addItems({QStringLiteral("Continuous"), QStringLiteral("Restart each section")});
        if (!End) NumberingCmbBx->addItem(QStringLiteral("Restart each page"));
    }
    NumberingCmbBx->setCurrentIndex(std::clamp(S.RestartMode & 0xFF, 0, Items - 1));
    FUpdating = false;
}

void TFootnoteFrm::SymbolClick() {
    // The picker opens on this form's own symbol, else on the last one picked in an earlier
    // dialog, else on the Symbol font. Typed text does not erase FSymbolChar, so the picker can
    // still return to it.
    std::string Font = FSymbolChar ? FSymbolFont : LastSymbolFont;
    if (Font.empty()) Font = "Symbol";
    const uint32_t Char = PickSymbol(Font, FSymbolChar ? FSymbolChar : LastSymbolChar, nullptr, PickSymbolChangeFont);
    // 0 means nothing was picked; mark, font and remembered symbol all stay as they were.
    if (Char == 0) return;
    LastSymbolFont = FSymbolFont = Font;
    LastSymbolChar = FSymbolChar = Char;
    FMarkIsSymbol = true;
    CustomMarkEdtW->setFont(QFont(QString::fromStdString(Font)));
    CustomMarkEdtW->setText(QString(QChar(char16_t(Char))));
}

void TFootnoteFrm::FontClick() {
    // The format changed is the one for the checked kind, inside the form's options. The document
    // gets it only through ApplyNoteDialogResult.
    TCharFormat& Format = Endnotes() ? FOptions.EndnoteRefFormat : FOptions.FootnoteRefFormat;
    RunFontFormatDialog(Format, 1, 14000);
}

// Shared last step of Insert and Apply. It checks the start number, collects the mark and
// remembers the choices, but does not end the dialog: the callers do that when it returns true. On
// false nothing has been stored.
bool TFootnoteFrm::Close(int Result) {
    if (!StartAtUpDnEdt->IsValid() || StartAtUpDnEdt->text().trimmed().isEmpty()) {
        StartAtUpDnEdt->ReportInvalid();
        return false;
    }
    FResult = Result;
    if (FMarkIsSymbol && FSymbolChar) {
        FOptions.CustomMark = std::u16string(1, char16_t(FSymbolChar));
        FOptions.MarkFontName = FSymbolFont;
        FOptions.MarkCharset = 2;   // the symbol character set
    } else {
        FOptions.CustomMark = CustomMarkEdtW->text().toStdU16String();
        FOptions.MarkFontName.clear();
        FOptions.MarkCharset = 0;
    }
    RememberedKind = FOptions.NoteKind;
    // Pane mode always answers with this section; remembering that would overwrite the user's last
    // real choice.
    if (!FPaneMode) RememberedApplyTo = ApplyTo();
    return true;
}

// Insert ends the dialog with the same mrOk as Apply. FResult tells the two apart, so the modal
// result is set and checked here only after Close has stored it.
void TFootnoteFrm::InsertClick() {
    if (!Close(nfrInsert)) return;
    SetModalResult(mrOk);
    CheckModalResult();
}

void TFootnoteFrm::ConvertClick() {
    // A conversion is already in the document and leaving this dialog does not take it back, so
    // the cancel button is renamed to Close.
    if (RunConvertNotesDialog(FDoc) && Buttons->Buttons[1]) Buttons->Buttons[1]->setText(QStringLiteral("Close"));
    ConvertBtn->setEnabled(!NoteBodies(FDoc, true, true).empty());
}

void TFootnoteFrm::ButtonClick(QObject* Sender) {
    if (IsDlgButton(Sender, 2) || IsDlgButton(Sender, 0)) {
        if (!Close(nfrApply)) {
            SetModalResult(mrNone);
            return;
        }
    }
    TStdDlgForm::ButtonClick(Sender);
}

// Request is written only when the form ends with mrOk. The return value then says whether to
// apply or to apply and insert.
int RunFootnoteDialog(TDoc& Doc, TNoteDialogRequest& Request, bool OptionsMode, bool PaneMode) {
    TFootnoteFrm Form(Doc, Request.Footnotes, Request.Endnotes, OptionsMode, PaneMode, Request.Options);
    if (Form.ShowModal() != mrOk) return nfrCancel;
    Request.Footnotes = Form.Settings(false);
    Request.Endnotes = Form.Settings(true);
    Request.Options = Form.Options();
    Request.ApplyTo = Form.ApplyTo();
    return Form.Result();
}

void RunNoteCommand(TDoc& Doc, bool OptionsMode) {
    Doc.UpdateSectionRanges();
    TSection* S = Doc.SectionOfPar(Doc.Caret.Par);
    if (!S) return;
    TNoteDialogRequest R;
    R.Footnotes = S->FootnoteSettings;
    R.Endnotes = S->EndnoteSettings;
    // The reference formats belong to the document as a whole, unlike the settings above, which
    // come from the caret's section.
    R.Options.FootnoteRefFormat = Doc.FootnoteRefFormat;
    R.Options.EndnoteRefFormat = Doc.EndnoteRefFormat;
    R.Options.NoteKind = TFootnoteFrm::RememberedKind;
    // R is passed by reference and the dialog finishes before the outer call starts, so the values
    // applied are those the dialog wrote.
    ApplyNoteDialogResult(Doc, R, RunFootnoteDialog(Doc, R, OptionsMode, false));
}

void ApplyNoteDialogResult(TDoc& Doc, const TNoteDialogRequest& R, int Result) {
    if (Result == nfrCancel) return;
    TSectionSettingsRequest Q;
    Q.FootnoteSettings = R.Footnotes;
    Q.EndnoteSettings = R.Endnotes;
    Q.FootnoteRefFormat = R.Options.FootnoteRefFormat;
    Q.EndnoteRefFormat = R.Options.EndnoteRefFormat;
    // The settings go in before the note. The result, whether anything changed, decides below how
    // the insertion is recorded.
    const bool Changed = Doc.FormatSections(R.ApplyTo, nullptr, Q, ssNoteSettings);
    if (Result != nfrInsert) return;
    // With changed settings the note goes in chained to them: one Undo takes both back.
    TInsertNote_Options Options = R.Options;
    if (Changed) Doc.PerformChainedEdit(59, {&Options});
    else Doc.PerformEdit(59, {&Options});
}

// ---- Convert Notes ----------------------------------------------------------------

std::vector<TField*> NoteBodies(TDoc& Doc, bool Footnotes, bool Endnotes) {
    // FieldOrder is rebuilt before it is read. The pointers returned refer to the document's own
    // fields, so fetch a new list after an edit, as ConvertClick does.
    Doc.RebuildFieldIndex();
    std::vector<TField*> Out;
    for (TField* F : Doc.FieldOrder)
        if (F && F->Kind == fkNoteText && F->LinkedField && (F->IsEndnote ? Endnotes : Footnotes)) Out.push_back(F);
    return Out;
}

TConvertNotesForm::TConvertNotesForm(TDoc& Doc, QWidget* Owner) : TStdDlgForm(Owner, 280, 110), FDoc(Doc) {
    setWindowTitle(QStringLiteral("Convert Notes"));
    F2ERadBtn = new QRadioButton(QStringLiteral("Convert all &footnotes to endnotes"), this);
    NfPlace(F2ERadBtn, 12, 10, 260, 19);
    E2FRadBtn = new QRadioButton(QStringLiteral("Convert all &endnotes to footnotes"), this);
    NfPlace(E2FRadBtn, 12, 32, 260, 19);
    SwapRadBtn = new QRadioButton(QStringLiteral("&Swap footnotes and endnotes"), this);
    NfPlace(SwapRadBtn, 12, 54, 260, 19);
    const bool Foot = !NoteBodies(Doc, true, false).empty(), End = !NoteBodies(Doc, false, true).empty();
    F2ERadBtn->setEnabled(Foot);
    E2FRadBtn->setEnabled(End);
    SwapRadBtn->setEnabled(Foot && End);
    // Footnotes to endnotes is preselected when there are footnotes, else the reverse. With no
    // notes at all nothing is checked.
    if (Foot) F2ERadBtn->setChecked(true);
    else if (End) E2FRadBtn->setChecked(true);
}

void TConvertNotesForm::ButtonClick(QObject* Sender) {
    if (IsDlgButton(Sender, 0)) {
        const bool F2E = F2ERadBtn->isChecked(), E2F = E2FRadBtn->isChecked(), Swap = SwapRadBtn->isChecked();
        // A swap is simply both kinds in one list: the edit gets the notes without a direction.
        std::vector<TField*> Notes = NoteBodies(FDoc, F2E || Swap, E2F || Swap);
        if (Notes.empty()) {
            // With nothing to convert no edit is made and the dialog stays open.
            SetModalResult(mrNone);
            return;
        }
        FDoc.PerformEdit(60, {&Notes});
    }
    TStdDlgForm::ButtonClick(Sender);
}

// True means that the conversion has been carried out, since accepting the form performs the edit
// before it closes.
bool RunConvertNotesDialog(TDoc& Doc) {
    TConvertNotesForm Form(Doc);
    return Form.ShowModal() == mrOk;
}

} // namespace qv
