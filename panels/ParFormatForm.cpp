/*
 * Edits a paragraph format record through a tabbed dialog. ControlChange writes a changed control
 * into FFormat, and RefreshControls then shows the whole record again, so that linked controls
 * such as the line rule and its value stay in step. FUpdating keeps the second from setting off
 * the first. Each control carries its field number as a property, and an unset field shows as an
 * empty box, a list without a choice or a half-checked box. RunParagraphFormatDialog writes the
 * caller's record only after OK.
 */
#include "panels/ParFormatForm.h"

#include "commands/CheckedState.h"
#include "document/Doc.h"
#include "document/FormattingEdits.h"
#include "foundation/NumEditControlsW.h"
#include "foundation/Units.h"
#include "panels/FontFormatForm.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QTabWidget>

#include <algorithm>
#include <cstdlib>

namespace qv {

TParFormatMoreDialogs& ParFormatMoreDialogs() {
    // The entries have to be filled in before a form is built, because the constructor reads them
    // once to enable the More menu's items.
    static TParFormatMoreDialogs Dialogs;
    return Dialogs;
}

int TParFormatForm::RememberedPage = 0;

namespace {

const char* const AttrProperty = "qvAttr";

// Gives -1 for a null control or one without the property; ClearAttrOf relies on this to ignore
// such controls.
int AttrOf(const QObject* Control) {
    const QVariant V = Control ? Control->property(AttrProperty) : QVariant();
    return V.isValid() ? V.toInt() : -1;
}

void PlaceAt(QWidget* W, int X, int Y, int Width, int Height) {
    W->setGeometry(ScaleToUIFont(X), ScaleToUIFont(Y), ScaleToUIFont(Width), ScaleToUIFont(Height));
}

QLabel* ParCaption(QWidget* Parent, const char* Text, int X, int Y, int W, QWidget* Buddy) {
    auto* Label = new QLabel(QString::fromLatin1(Text), Parent);
    PlaceAt(Label, X, Y, W, 16);
    // The buddy is what lets the caption's & letter move the focus to the control.
    if (Buddy) Label->setBuddy(Buddy);
    return Label;
}

TUpDownEdit* LengthEdit(QWidget* Parent, int Attr, int32_t MinTwips, int32_t MaxTwips) {
    auto* Edit = new TUpDownEdit(Parent);
    Edit->SetSepDigits(2);
    Edit->SetTailString(MeasureUnitSuffix());
    // The box counts in hundredths of the user's measuring unit, so limits given in twips are
    // converted. Unit and suffix are read once, when the box is made.
    Edit->Min = TwipsToHundredthsUnit(MinTwips);
    Edit->Max = TwipsToHundredthsUnit(MaxTwips);
    Edit->setProperty(AttrProperty, Attr);
    return Edit;
}

TUpDownEdit* SpacingEdit(QWidget* Parent, int Attr) {
    auto* Edit = new TUpDownEdit(Parent);
    Edit->SetSepDigits(2);
    Edit->SetTailString(" pt");
    // The lower limit is the automatic-spacing marker itself, so that this value passes the range
    // check and the box can hold it.
    Edit->Min = TwipsToHundredthsPt(ParAutoSpacing);
    Edit->Max = TwipsToHundredthsPt(ParMaxIndent);
    // Values are hundredths of a point, so one step is 6 pt.
    Edit->Increment = 600;
    Edit->OnParseText = [](const std::string& Text, int32_t& Value) { return ParseAutoSpacingText(Text.c_str(), Value); };
    Edit->setProperty(AttrProperty, Attr);
    return Edit;
}

QCheckBox* Check(QWidget* Parent, const char* Text, int Attr, int X, int Y) {
    auto* Box = new QCheckBox(QString::fromLatin1(Text), Parent);
    PlaceAt(Box, X, Y, 364, 19);
    Box->setProperty(AttrProperty, Attr);
    return Box;
}

// Tells whether a box holds something to store. ControlChange asks this first, so a blank or
// half-typed text does not overwrite the record.
bool BoxHasValue(TValEdit* Edit) { return !Edit->text().trimmed().isEmpty() && Edit->IsValid(); }

} // namespace

TParFormatForm::TParFormatForm(const TParFormat& Format, uint32_t Options, int32_t HelpTopic, QWidget* Owner)
    : TStdDlgForm(Owner, 400, 330), FFormat(Format), FOptions(Options) {
    setWindowTitle(QStringLiteral("Paragraph Format"));
    if (HelpTopic) SetHelpTopic(HelpTopic);
    // Stays set until the controls exist and are wired up, so that setting them up does not write
    // defaults into FFormat.
    FUpdating = true;
    const bool AllowUndefined = (Options & pdoAllowUndefined) != 0;

    Pages = new QTabWidget(this);
    PlaceAt(Pages, 8, 8, 384, 270);
    auto* Spacing = new QWidget;
    auto* Breaks = new QWidget;
    Pages->addTab(Spacing, QStringLiteral("&Indents and Spacing"));
    Pages->addTab(Breaks, QStringLiteral("Line and &Page Breaks"));

    AlignBx = new QComboBox(Spacing);
    AlignBx->addItems({QStringLiteral("Left"), QStringLiteral("Centered"), QStringLiteral("Right"), QStringLiteral("Justified")});
    AlignBx->setProperty(AttrProperty, int(paAlignment));
    PlaceAt(AlignBx, 100, 10, 110, 22);
    ParCaption(Spacing, "Ali&gnment:", 8, 13, 90, AlignBx);
    OutlineBx = new QComboBox(Spacing);
    // The stored level differs from the list position: body text comes first but is 9, and Level 1
    // is 0. Use the item's data, not its index.
    OutlineBx->addItem(QStringLiteral("Body text"), 9);
    for (int N = 1; N <= 9; ++N) OutlineBx->addItem(QStringLiteral("Level %1").arg(N), N - 1);
    OutlineBx->setProperty(AttrProperty, int(paOutlineLevel));
    PlaceAt(OutlineBx, 260, 10, 110, 22);
    ParCaption(Spacing, "&Outline:", 214, 13, 46, OutlineBx);

    LIEdt = LengthEdit(Spacing, paLeftIndent, -ParMaxIndent, ParMaxIndent);
    PlaceAt(LIEdt, 100, 50, 90, 21);
    ParCaption(Spacing, "&Left:", 8, 53, 90, LIEdt);
    RIEdt = LengthEdit(Spacing, paRightIndent, -ParMaxIndent, ParMaxIndent);
    PlaceAt(RIEdt, 100, 78, 90, 21);
    ParCaption(Spacing, "&Right:", 8, 81, 90, RIEdt);
    FIBx = new QComboBox(Spacing);
    FIBx->addItems({QStringLiteral("(none)"), QStringLiteral("Indent"), QStringLiteral("Outdent")});
    FIBx->setProperty(AttrProperty, int(paFirstIndent));
    PlaceAt(FIBx, 214, 50, 76, 22);
    ParCaption(Spacing, "&First line:", 214, 33, 76, FIBx);
    // This box and the list beside it share one field. The box takes only the size, from 0 up;
    // indent or outdent comes from the list.
    FIEdt = LengthEdit(Spacing, paFirstIndent, 0, ParMaxIndent);
    PlaceAt(FIEdt, 294, 50, 58, 21);
    ParCaption(Spacing, "B&y:", 294, 33, 58, FIEdt);

    SBEdt = SpacingEdit(Spacing, paSpaceBefore);
    PlaceAt(SBEdt, 100, 126, 90, 21);
    ParCaption(Spacing, "&Before:", 8, 129, 90, SBEdt);
    SAEdt = SpacingEdit(Spacing, paSpaceAfter);
    PlaceAt(SAEdt, 100, 154, 90, 21);
    ParCaption(Spacing, "Aft&er:", 8, 157, 90, SAEdt);
    LSpBx = new QComboBox(Spacing);
    LSpBx->addItems({QStringLiteral("Single"), QStringLiteral("1.5 lines"), QStringLiteral("Double"), QStringLiteral("At least"),
                     QStringLiteral("Exactly"), QStringLiteral("Multiple")});
    LSpBx->setProperty(AttrProperty, int(paLineRule));
    PlaceAt(LSpBx, 214, 126, 76, 22);
    ParCaption(Spacing, "Li&ne spacing:", 214, 109, 76, LSpBx);
    LSpEdt = new TUpDownEdit(Spacing);
    LSpEdt->SetSepDigits(2);
    LSpEdt->setProperty(AttrProperty, int(paLineSpacing));
    PlaceAt(LSpEdt, 294, 126, 58, 21);
    ParCaption(Spacing, "&At:", 294, 109, 58, LSpEdt);
    ContextBx = Check(Spacing, "&Don't add space between paragraphs of the same style", paContextualSpacing, 8, 190);

    KWNChkBx = Check(Breaks, "Keep with ne&xt", paKeepWithNext, 8, 12);
    IntactBx = Check(Breaks, "&Keep lines together", paKeepTogether, 8, 34);
    BreakBx = Check(Breaks, "Page &break before", paPageBreakBefore, 8, 56);
    WOBx = Check(Breaks, "&Widow/Orphan control", paWidowControl, 8, 78);
    HyphBx = Check(Breaks, "Don't &hyphenate", paNoHyphenation, 8, 100);
    NumBx = Check(Breaks, "&Suppress line numbers", paNoLineNumbers, 8, 122);

    CopyBtn = new QPushButton(QStringLiteral("&Copy"), this);
    PlaceAt(CopyBtn, 8, 300, 50, 22);
    PasteBtn = new QPushButton(QStringLiteral("&Paste"), this);
    PlaceAt(PasteBtn, 60, 300, 50, 22);
    DefBtn = new QPushButton(QStringLiteral("&Default..."), this);
    PlaceAt(DefBtn, 112, 300, 64, 22);
    // Without a template service there is nothing to store defaults in, so the button stays
    // disabled.
    DefBtn->setEnabled(bool(FormatDialogServices().ChangeTemplate));
    MoreBtn = new QPushButton(QStringLiteral("&More"), this);
    PlaceAt(MoreBtn, 178, 300, 40, 22);
    MoreMenu = new QMenu(this);
    TabMItem = MoreMenu->addAction(QStringLiteral("&Tabs..."));
    BrdMItem = MoreMenu->addAction(QStringLiteral("&Borders && Shading..."));
    TabMItem->setEnabled(bool(ParFormatMoreDialogs().EditTabs));
    BrdMItem->setEnabled(bool(ParFormatMoreDialogs().EditBorders));
    connect(TabMItem, &QAction::triggered, this, [this] { TabsClick(); });
    connect(BrdMItem, &QAction::triggered, this, [this] { BordersClick(); });
    connect(MoreBtn, &QPushButton::clicked, this,
            [this] { MoreMenu->popup(MoreBtn->mapToGlobal(QPoint(0, MoreBtn->height()))); });
    connect(CopyBtn, &QPushButton::clicked, this, [this] { CopyClick(); });
    connect(PasteBtn, &QPushButton::clicked, this, [this] { PasteClick(); });
    connect(DefBtn, &QPushButton::clicked, this, [this] { DefClick(); });

    // Lines mode, 3.00 lines, until the record says otherwise.
    SetLineSpacingMode(false);
    LSpEdt->SetValue(300);

    for (QCheckBox* Box : {ContextBx, KWNChkBx, IntactBx, BreakBx, WOBx, HyphBx, NumBx}) {
        // The third state is offered when the caller allows undefined fields, and also for a field
        // that arrives unset, so that the user can return to it.
        Box->setTristate(AllowUndefined || IsParFormatFieldUnset(FFormat, AttrOf(Box)));
        connect(Box, &QCheckBox::stateChanged, this, [this, Box] { ControlChange(Box); });
    }
    // The activated signal comes only from a choice by the user, not from setCurrentIndex, and
    // also when the same item is picked again.
    for (QComboBox* Box : {AlignBx, OutlineBx, FIBx, LSpBx})
        connect(Box, QOverload<int>::of(&QComboBox::activated), this, [this, Box] { ControlChange(Box); });
    for (TUpDownEdit* Edit : {LIEdt, RIEdt, FIEdt, SBEdt, SAEdt, LSpEdt})
        Edit->OnValChange = [this](TValEdit* Sender) { ControlChange(Sender); };

    // Only with undefined fields allowed does a right click offer Clear, which replaces the edit
    // boxes' usual context menu as well.
    if (AllowUndefined) {
        UndefMenu = new QMenu(this);
        QAction* Clear = UndefMenu->addAction(QStringLiteral("&Clear"));
        for (QWidget* Control :
             std::initializer_list<QWidget*>{AlignBx, OutlineBx, LIEdt, RIEdt, FIBx, FIEdt, SBEdt, SAEdt, LSpBx, LSpEdt}) {
            Control->setContextMenuPolicy(Qt::CustomContextMenu);
            connect(Control, &QWidget::customContextMenuRequested, this, [this, Control, Clear](const QPoint& At) {
                if (UndefMenu->exec(Control->mapToGlobal(At)) == Clear) ClearAttrOf(Control);
            });
        }
    }
    // The remembered tab is forced into the range of existing tabs.
    Pages->setCurrentIndex(std::clamp(RememberedPage, 0, Pages->count() - 1));
    FUpdating = false;
    RefreshControls();
}

// Switches the line spacing box between points and lines. Only limits, step and suffix change, so
// the caller has to set a value that fits the new mode afterwards.
void TParFormatForm::SetLineSpacingMode(bool Points) {
    // The flag is put back to its former value, not to false: RefreshControls calls this while its
    // own guard is on and must keep it.
    const bool Saved = FUpdating;
    FUpdating = true;
    FPointsMode = Points;
    if (Points) {
        LSpEdt->Min = TwipsToHundredthsPt(1);
        LSpEdt->Max = TwipsToHundredthsPt(ParMaxIndent);
        LSpEdt->Increment = 100;
        LSpEdt->SetTailString(" pt");
    } else {
        // Lines are counted in hundredths too: 0.10 to 20.00 lines in steps of 0.50.
        LSpEdt->Min = 10;
        LSpEdt->Max = 2000;
        LSpEdt->Increment = 50;
        LSpEdt->SetTailString("");
    }
    FUpdating = Saved;
}

void TParFormatForm::ControlChange(QObject* Sender) {
    // Ignores changes made by the form itself; without this, each refresh would write the shown,
    // possibly clamped values back into the record.
    if (FUpdating || !Sender) return;
    TParFormat& F = FFormat;
    if (Sender == AlignBx) {
        SetParFormatField(F, paAlignment, AlignBx->currentIndex());
    } else if (Sender == OutlineBx) {
        SetParFormatField(F, paOutlineLevel, OutlineBx->currentData().toInt());
    } else if (Sender == LIEdt) {
        // A blank or invalid text leaves the last good value in the record, and returning skips
        // the refresh, so the typing is not disturbed.
        if (!BoxHasValue(LIEdt)) return;
        // The box shows ParShownLeft, which can differ from the stored left indent, so the value
        // goes back through the matching setter and not straight into the field.
        ParSetShownLeft(F, LIEdt->GetTwips());
    } else if (Sender == RIEdt) {
        if (!BoxHasValue(RIEdt)) return;
        SetParFormatField(F, paRightIndent, RIEdt->GetTwips());
    } else if (Sender == FIBx) {
        // The helper is told whether the size box holds a value, because the 0 passed for an empty
        // box would otherwise look like a typed 0.
        ParSetFirstKind(F, FIBx->currentIndex(), BoxHasValue(FIEdt), BoxHasValue(FIEdt) ? FIEdt->GetTwips() : 0);
    } else if (Sender == FIEdt) {
        if (!BoxHasValue(FIEdt)) return;
        // A typed size can change the kind, so the list takes over the index that comes back.
        const int Kind = ParSetFirstValue(F, FIBx->currentIndex(), FIEdt->GetTwips());
        const bool Saved = FUpdating;
        FUpdating = true;
        FIBx->setCurrentIndex(Kind);
        FUpdating = Saved;
    } else if (Sender == SBEdt || Sender == SAEdt) {
        auto* Edit = static_cast<TUpDownEdit*>(Sender);
        if (!BoxHasValue(Edit)) return;
        // One branch serves both boxes, since the property tells before from after.
        SetParFormatField(F, AttrOf(Edit), ParSpacingFromHundredths(Edit->Value));
    } else if (Sender == LSpBx) {
        ParSetLineSpacingPreset(F, LSpBx->currentIndex());
    } else if (Sender == LSpEdt) {
        if (!BoxHasValue(LSpEdt)) return;
        // List index 3 is "At least". It is passed on because the number in the box does not say
        // which rule it belongs to.
        ParSetLineSpacingBox(F, FPointsMode, LSpBx->currentIndex() == 3, LSpEdt->Value);
    } else if (auto* Box = qobject_cast<QCheckBox*>(Sender)) {
        const Qt::CheckState S = Box->checkState();
        // A half-checked box stores the unset marker, so the field is left undefined and not
        // switched off.
        SetParFormatField(F, AttrOf(Box), S == Qt::PartiallyChecked ? UnsetInt32 : S == Qt::Checked ? 1 : 0);
    } else {
        return;
    }
    // The sender is passed on so that RefreshControls leaves its text alone; otherwise a number
    // would be reformatted under the user's fingers.
    RefreshControls(Sender);
}

// Makes one control's field undefined. Controls that share a field, such as the first-line list
// and its size box, are cleared together.
void TParFormatForm::ClearAttrOf(QWidget* Control) {
    const int Attr = AttrOf(Control);
    if (Attr < 0 || Attr >= ParAttrCount) return;
    // With an outdent (kind 2) the shown left edge is stored as the left indent first, so that the
    // Left box does not jump. This has to happen while the first-line indent is still set, as
    // ParShownLeft works from the record.
    if (Attr == paFirstIndent && ParFirstKind(FFormat) == 2 && !IsParFormatFieldUnset(FFormat, paLeftIndent))
        SetParFormatField(FFormat, paLeftIndent, ParShownLeft(FFormat));
    UnsetParFormatField(FFormat, Attr);
    // A line spacing value cannot be read without its rule, so it goes too. Clearing only the
    // value leaves the rule in place.
    if (Attr == paLineRule) UnsetParFormatField(FFormat, paLineSpacing);
    RefreshControls();
}

void TParFormatForm::ShowSpacing(TUpDownEdit* Edit, int Attr) {
    if (IsParFormatFieldUnset(FFormat, Attr)) {
        Edit->SetUndefined(true);
        return;
    }
    const int32_t Twips = GetParFormatField(FFormat, Attr);
    // For example, 240 twips become 1200, shown as 12.00 pt.
    Edit->SetValue(std::clamp(TwipsToHundredthsPt(Twips), Edit->Min, Edit->Max));
    if (Twips == ParAutoSpacing) {
        // The marker is set as the value first, then its number is covered by the word.
        // Notifications are off meanwhile, so that the new text is not taken for typing.
        Edit->NotifyChanges = false;
        Edit->setText(QStringLiteral("Auto"));
        Edit->NotifyChanges = true;
    }
}

// Shows the record in all controls, except that the edit box or first-line list named by Typing
// keeps what it shows. Values are clamped for display only; FFormat is not changed here.
void TParFormatForm::RefreshControls(QObject* Typing) {
    const bool Saved = FUpdating;
    FUpdating = true;
    const TParFormat& F = FFormat;
    auto Attr = [&F](int N) { return GetParFormatField(F, N); };
    auto Unset = [&F](int N) { return IsParFormatFieldUnset(F, N); };
    // Index -1 leaves the list without a choice, which is how an unset field looks. The outline
    // list does the same for a level it does not contain.
    AlignBx->setCurrentIndex(Unset(paAlignment) ? -1 : std::clamp(Attr(paAlignment), 0, 3));
    OutlineBx->setCurrentIndex(Unset(paOutlineLevel) ? -1 : OutlineBx->findData(Attr(paOutlineLevel)));
    OutlineBx->setEnabled(!(FOptions & pdoFixedOutline));
    auto ShowLength = [](TUpDownEdit* Edit, int32_t Twips) {
        // UnsetInt32 is tested before the conversion, as it is a marker and not a length.
        if (Twips == UnsetInt32) Edit->SetUndefined(true);
        else Edit->SetValue(std::clamp(TwipsToHundredthsUnit(Twips), Edit->Min, Edit->Max));
    };
    if (Typing != LIEdt) ShowLength(LIEdt, ParShownLeft(F));
    if (Typing != RIEdt) ShowLength(RIEdt, Unset(paRightIndent) ? UnsetInt32 : Attr(paRightIndent));
    if (Typing != FIBx) FIBx->setCurrentIndex(ParFirstKind(F));
    if (Typing != FIEdt) {
        // A first-line indent of 0 leaves the size box empty, just like an unset one. Other values
        // show without their sign: -360 appears as the length of 360 twips.
        if (Unset(paFirstIndent) || Attr(paFirstIndent) == 0) FIEdt->SetUndefined(true);
        else ShowLength(FIEdt, std::abs(Attr(paFirstIndent)));
    }
    if (Typing != SBEdt) ShowSpacing(SBEdt, paSpaceBefore);
    if (Typing != SAEdt) ShowSpacing(SAEdt, paSpaceAfter);
    // The list's present index is an input to the view, so it has to be read before the list is
    // changed.
    const TLineSpacingView View = ParLineSpacingView(F, LSpBx->currentIndex());
    LSpBx->setCurrentIndex(View.ListIndex);
    if (Typing != LSpEdt) {
        // The mode comes before the value, because the clamp below uses the limits that it sets.
        SetLineSpacingMode(View.PointsMode);
        if (View.BoxUndefined) LSpEdt->SetUndefined(true);
        else LSpEdt->SetValue(std::clamp(View.BoxValue, LSpEdt->Min, LSpEdt->Max));
    }
    for (QCheckBox* Box : {ContextBx, KWNChkBx, IntactBx, BreakBx, WOBx, HyphBx, NumBx}) {
        const int N = AttrOf(Box);
        // Once a box has the third state, nothing in the form takes it away again.
        if (Unset(N)) Box->setTristate(true);
        Box->setCheckState(Unset(N) ? Qt::PartiallyChecked : Attr(N) == 1 ? Qt::Checked : Qt::Unchecked);
    }
    // Follows the format brush, so Paste becomes available as soon as Copy or another part of the
    // program has loaded a paragraph format.
    PasteBtn->setEnabled(FormatBrushState().ParLoaded != 0);
    FUpdating = Saved;
}

void TParFormatForm::CopyClick() {
    // Nothing is copied while an edit box fails validation, since FFormat would then lack what the
    // user sees there.
    if (!ValidateEdits()) return;
    LoadBrushParagraphFormat(FFormat, std::string());
    RefreshControls();
}

void TParFormatForm::PasteClick() {
    if (!FormatBrushState().ParLoaded) return;
    ParPasteFormat(FFormat, FormatBrush().ParFormat);
    RefreshControls();
}

// Offers the current settings as the template's defaults. The function handed to the service
// applies them to the template document.
void TParFormatForm::DefClick() {
    if (!FormatDialogServices().ChangeTemplate || !ValidateEdits()) return;
    // The settings are captured by value, so later changes in the dialog do not reach the
    // function.
    const TParFormat Apply = ParTemplateFormat(FFormat);
    FormatDialogServices().ChangeTemplate(
        "Do you want the current paragraph settings to become the default paragraph settings?", [Apply](TDoc& Template) {
            TParFormat F = Apply;
            TDocRange All;
            // The range runs to the end of the last paragraph of story 0; with 5 paragraphs that
            // is index 4.
            const int32_t Last = Template.StoryParCounts[0] - 1;
            All.End.Par = Last;
            All.End.Offset = Template.ParLength(Last);
            // All and F are locals, so the addresses handed over are good only during this call.
            Template.PerformEdit(1, {nullptr, &All, &F});
        });
}

void TParFormatForm::TabsClick() {
    if (!ParFormatMoreDialogs().EditTabs) return;
    // The tabs dialog starts from table 0 when the field is unset. The record changes only if the
    // dialog is accepted.
    int32_t Table = IsParFormatFieldUnset(FFormat, paTabs) ? 0 : GetParFormatField(FFormat, paTabs);
    if (ParFormatMoreDialogs().EditTabs(Table)) SetParFormatField(FFormat, paTabs, Table);
    RefreshControls();
}

void TParFormatForm::BordersClick() {
    if (!ParFormatMoreDialogs().EditBorders) return;
    int32_t Borders = GetParFormatField(FFormat, paBorders), Shading = GetParFormatField(FFormat, paShading);
    // On acceptance both fields are written, even if only one was changed.
    if (ParFormatMoreDialogs().EditBorders(Borders, Shading, (FOptions & pdoAllowUndefined) != 0)) {
        SetParFormatField(FFormat, paBorders, Borders);
        SetParFormatField(FFormat, paShading, Shading);
    }
    RefreshControls();
}

void TParFormatForm::ButtonClick(QObject* Sender) {
    // Only button 0 checks the edits. Other buttons go straight to the base class, so a bad entry
    // does not keep the user from cancelling.
    if (IsDlgButton(Sender, 0)) {
        if (!ValidateEdits()) {
            // Clearing the result and skipping the base class keeps the dialog open for a
            // correction.
            SetModalResult(mrNone);
            return;
        }
        // Stored only after the edits pass; the next form opened in this run starts on this tab.
        RememberedPage = Pages->currentIndex();
    }
    TStdDlgForm::ButtonClick(Sender);
}

bool RunParagraphFormatDialog(TParFormat& Format, uint32_t Options, int32_t HelpTopic) {
    // The form works on its own copy, so on a false return Format is exactly as passed in.
    TParFormatForm Form(Format, Options, HelpTopic);
    if (Form.ShowModal() != mrOk) return false;
    Format = Form.Format();
    return true;
}

} // namespace qv
