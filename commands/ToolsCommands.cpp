// The tools commands (600-899, 1200) and the mouse modes with the Format Brush.
#include "commands/ToolsCommands.h"

#include "commands/CheckedState.h"
#include "commands/Command.h"
#include "commands/FormatCommandServices.h"
#include "commands/Menus.h"
#include "commands/ToolbarManager.h"
#include "document/Doc.h"
#include "document/FormattingEdits.h"
#include "document/Par.h"
#include "document/Services.h"
#include "foundation/Constants.h"
#include "foundation/KeyboardLayouts.h"
#include "foundation/MsgBox.h"
#include "foundation/Options.h"
#include "foundation/SystemServices.h"

#include <algorithm>

namespace qv {

namespace {

// Holds a mode from 0 to 6. SetMouseMode and SetMainMouseModeValue write it; ApplyMouseModeFormat,
// the test for command 706 and the callbacks set in InstallToolsCommands read it.
uint8_t TlcMouseMode = 0;

// This bit and the underline bit below belong to Options.SpellcheckFlags2, while the two Zuzed
// Irud bits belong to Options.Edit.Flags, so the two pairs must not be tested on the same word.
constexpr uint16_t TlcSpellAsYouTypeBit = 0x80;
constexpr uint16_t TlcUnderlineBit = 0x100;
constexpr int32_t TlcZuzedIrudOnBit = 0x1000;
// Remembers that the On bit was cleared because spelling as you type was turned off, so turning
// spelling back on can offer it again.
constexpr int32_t TlcZuzedIrudOfferBit = 0x2000;

TToolsCommandServices& Tls() { return ToolsCommandServices(); }

// Whether the selection crosses a paragraph end: some range spans two
// paragraphs or reaches its paragraph's end.
bool TlcSelectionCrossesParEnd(TDoc& Doc) {
    if (!Doc.HasSelection()) return false;
    for (int32_t I = 0; I < Doc.Selection->RangeCount(); ++I) {
        const TDocRange& R = *Doc.Selection->GetRange(I);
        if (R.Start.Par != R.End.Par) return true;
        // The comparison includes the end position: in a paragraph of length 5, a range ending at
        // offset 5 counts and one ending at 4 does not.
        if (R.End.Offset >= Doc.ParLength(R.End.Par)) return true;
    }
    return false;
}

// Fills the shared brush from the selection, or from the caret's format when nothing is selected.
// Paragraph formatting is taken only when the selection crosses a paragraph end, so copying a few
// words never carries their paragraph's layout.
void TlcCaptureBrush(TDoc& Doc) {
    TFormatBrush& Brush = FormatBrush();
    ClearFormatBrush();
    Brush.CharFormat = Doc.HasSelection() ? Doc.GetCommonCharFormat(*Doc.Selection) : Doc.SelectionCharFormat;
    TPooledFragment Target = Doc.SelectionOrCaretPar();
    if (TlcSelectionCrossesParEnd(Doc)) {
        LoadBrushParagraphFormat(Doc.GetCommonParFormat(*Target), std::string());
    } else {
        // Only character formatting is carried.
        Brush.ParFormat = ClearParFormat;
        FormatBrushState().ParLoaded = 0;
    }
    Brush.StyleName.clear();
    FormatBrushState().CharLoaded = true;
    if (Doc.HasSelection() && Doc.FragmentIsWholeCells(*Doc.Selection)) {
        // Keeps the low seven bits of the selection kind, so 0x83 would be stored as 0x03.
        Brush.TableCapture = uint8_t(Doc.GetTableSelectionKind() & 0x7F);
        CaptureBrushTableRows(Doc, *Doc.Selection);
    }
}

void TlcRefresh() { RequestUIUpdate(); }

bool TlcNeedsDoc(int32_t Id, bool CheckObjects) {
    TDoc* Doc = nullptr;
    return FormatCommandDocReady(Doc, CheckObjects, false) && (void(Id), true);
}

// Each id is matched with the callbacks ExecuteToolsCommand calls for it without testing them,
// since calling an empty std::function throws. Ids that need no callback, such as 600, 700-706,
// 825 and 875, fall to the default. A new command that calls a service needs its case here too.
bool TlcServiceInstalled(int32_t Id) {
    const TToolsCommandServices& S = Tls();
    switch (Id) {
    case 620: return bool(S.RunQuickPersonalization);
    case 640: case 831: return bool(S.RunOptionsDialog);
    case 642: return bool(S.RunHotKeysDialog);
    case 643: return bool(S.RunDocFormatsDialog);
    case 644: return bool(S.RunCustomizeStatusBar);
    case 645: case 646: return bool(S.RunCustomizeToolbars);
    // TlcFactorySettings calls both callbacks unchecked, so one alone is not enough.
    case 647: return S.RunFactorySettingsDialog && S.CloseMainWindow;
    case 650: return bool(S.RunFileAssociations);
    case 660: return bool(S.RunInstallDialog);
    case 850: return bool(S.AutocorrectSelection);
    case 860: return bool(S.RunAutocorrectOptions);
    case 890: return bool(S.ShowOverusedWords);
    case 1200: return bool(S.RunEnvelopes);
    case 800: case 813: case 814: case 816: case 817: case 822: case 840: case 845:
        return bool(S.RunSpellingCommand);
    case 819: return S.RunSpellingCommand && S.RunAutocorrectOptions;
    case 863: case 864: return bool(S.RunZuzedIrudCommand);
    // The order matters: ThesaurusReady is tested for presence before it is called, and its answer
    // then decides.
    case 880: return S.RunThesaurus && S.ThesaurusReady && S.ThesaurusReady();
    case 870: return bool(S.RunHyphenationDialog);
    default: return true;
    }
}

void TlcSpellAsYouType() {
    int32_t& Edit = Options.Edit.Flags;
    const bool On = (Options.SpellcheckFlags2 & TlcSpellAsYouTypeBit) != 0;
    // Spelling is about to go off while Zuzed Irud is on, so the user is asked before anything
    // changes. Any answer but Yes returns with both option words untouched.
    if (On && (Edit & TlcZuzedIrudOnBit)) {
        const std::string Text = OptionalMessages[40].Text;
        if (ShowOptionalMessageBox(Text, mkConfirmation, 40) != mrYes) return;
        // Swaps the On bit for the offer bit in one step: flags of 0x1000 become 0x2000, with the
        // other bits kept.
        Edit = (Edit & ~TlcZuzedIrudOnBit) | TlcZuzedIrudOfferBit;
    }
    Options.SpellcheckFlags2 ^= TlcSpellAsYouTypeBit;
    if (Tls().ResetSpellMarks) Tls().ResetSpellMarks();
    if (Tls().RelayoutAll) Tls().RelayoutAll();
    const bool NowOn = (Options.SpellcheckFlags2 & TlcSpellAsYouTypeBit) != 0;
    // Runs after the toggle and relayout, so spelling is already on whatever the answer. On No the
    // offer bit stays set and the question returns the next time spelling is turned on.
    if (NowOn && !(Edit & TlcZuzedIrudOnBit) && (Edit & TlcZuzedIrudOfferBit)) {
        const std::string Text = OptionalMessages[41].Text;
        if (ShowOptionalMessageBox(Text, mkConfirmation, 41) == mrYes)
            Edit = (Edit | TlcZuzedIrudOnBit) & ~TlcZuzedIrudOfferBit;
    }
}

void TlcFactorySettings() {
    TToolsCommandServices& S = Tls();
    // Nothing is queued until the dialog and the closing of the main window have both succeeded;
    // backing out of either leaves the pending program as it was.
    if (!S.RunFactorySettingsDialog()) return;
    // This program starts again once the main window agreed to close.
    if (!S.CloseMainWindow()) return;
    PendingProgram = ProgramFileName;
    PendingProgramParams.clear();
    PendingProgramArgs = FactorySettingsRestartArguments();
}

void TlcInstall() {
    // Nothing asks for administrator rights here: the Install window runs at once.
    Tls().RunInstallDialog();
}

void TlcFileAssociations() {
    TToolsCommandServices& S = Tls();
    // Without an IsPortableCopy callback the copy is treated as not portable and the dialog opens.
    if (S.IsPortableCopy && S.IsPortableCopy()) {
        ShowInfoBox(FormatMessage("The \"%s\" operation is not possible when Quenvale is used on a removable drive.",
                                  CommandManager().GetHint(650, false, true, false)));
        return;
    }
    S.RunFileAssociations();
}

void TlcHyphenation(TDoc& Doc) {
    TToolsCommandServices::THyphenationSettings H;
    H.Auto = Doc.HyphenateAuto;
    H.Caps = Doc.HyphenateCaps;
    H.Zone = Doc.HyphenationZone;
    H.Limit = Doc.HyphenationLimit;
    int32_t Language = Doc.HasSelection() ? Doc.GetCommonCharFormat(*Doc.Selection)[csLanguage] : UnsetInt32;
    // A selection of mixed languages has no common value, and without a selection there is none
    // either. Both cases take the language at the caret, so the caption has one language to name.
    if (Language == UnsetInt32) Language = Doc.GetCharFormatAt(Doc.Caret)[csLanguage];
    const std::string Caption = "Hyphenation: " + std::string(LangManager().GetLanguageName(Language));
    H.Language = Language;
    const int Result = Tls().RunHyphenationDialog(H, Caption);
    // The dialog's numbers are bounded before either use below: a zone of 100 becomes 144, and a
    // negative limit becomes 0.
    H.Zone = std::clamp(H.Zone, 144, 31680);
    H.Limit = std::max(0, H.Limit);
    // The edit's first value carries both switches: automatic, then capitals in the second byte.
    int32_t Flags = (H.Auto ? 1 : 0) | ((H.Caps ? 1 : 0) << 8);
    // Result 0 stores the settings as an edit and 2 starts manual hyphenation with the same
    // values; any other result, such as Cancel, changes nothing.
    if (Result == 0) Doc.PerformEdit(49, {&Flags, &H.Zone, &H.Limit});
    else if (Result == 2) Doc.HyphenateManually(Flags, H.Zone, H.Limit);
}

} // namespace

TToolsCommandServices& ToolsCommandServices() {
    // The one object is created on the first call and returned by reference, so callbacks assigned
    // through it are seen by later callers.
    static TToolsCommandServices Services;
    return Services;
}

uint8_t MainMouseMode() { return TlcMouseMode; }
void SetMainMouseModeValue(uint8_t Mode) { TlcMouseMode = Mode; }

std::vector<std::string> FactorySettingsRestartArguments() {
    std::vector<std::string> Args{"-dls"};
    if (HasCommandLineSwitch(clsSaveSettingsToIni)) {
        Args.push_back("-ssi");
        Args.push_back("-sfn");
        Args.push_back(CommandLineSwitchValue(clsSettingsFileName, DefaultSettingsFileName));
    }
    return Args;
}

void SetMouseMode(int32_t Id) {
    // Ids outside 700-706 are pulled into range: 703 gives 3, 650 gives 0 and 720 gives 6.
    const uint8_t Requested = uint8_t(std::clamp(Id - 700, 0, 6));
    const uint8_t Before = TlcMouseMode;
    TDoc* Doc = CurrentDoc();
    // While the Format Brush is on, Highlight and Font color do not change the mode. They take
    // that colour out of the captured format, and the brush stays active.
    if (Before == 2 && (Requested == 4 || Requested == 5)) {
        int32_t& Slot = FormatBrush().CharFormat[Requested == 4 ? csHighlight : csTextColor];
        if (Slot != UnsetInt32) {
            Slot = UnsetInt32;
            TlcRefresh();
            RepaintFormatBars();
            DropBrushName();
        }
        return;
    }
    // Choosing the active mode again turns it off: 704 in mode 4 gives 0.
    uint8_t Mode = Before == Requested ? 0 : Requested;
    if (Mode == 2 && Doc) TlcCaptureBrush(*Doc);
    if ((Mode == 4 || Mode == 5) && Doc && Doc->HasSelection()) {
        // Over a selection the colour is applied at once and no mode stays on.
        TlcMouseMode = 0;
        // The name applies to the edit the next command makes. It is set back to 255 afterwards so
        // that a later, unrelated edit cannot pick it up.
        Doc->NextOperationName = Mode == 4 ? 11 : 12;
        CommandManager().ExecuteCommand(Mode == 4 ? cmHighlightLastColor : cmFontColorLastColor);
        Doc->NextOperationName = 255;   // unused when nothing changed
        // The function carries on with mode 0, so the callback and the view's remembered mode
        // below also learn that no mode is on.
        Mode = 0;
        RepaintFormatBars();
    }
    TlcMouseMode = Mode;
    if (Tls().MouseModeChanged) Tls().MouseModeChanged(Mode);
    // Print preview and the normal view remember their modes separately; without a document the
    // normal view's is set.
    if (Doc && Doc->PrintPreview) OptionsHolder().PreviewView.MouseMode = Mode;
    else OptionsHolder().NormalView.MouseMode = Mode;
    TlcRefresh();
    if (Before == 2 || Mode == 2) RepaintFormatBars();
}

void ApplyMouseModeFormat() {
    TDoc* Doc = CurrentDoc();
    if (!Doc || !Doc->HasSelection()) return;
    // Modes 0, 1, 3 and 6 format nothing. The colour cases name their edits as SetMouseMode does,
    // 11 for highlight and 12 for font colour.
    switch (TlcMouseMode) {
    case 2: CommandManager().ExecuteCommand(15550); break;
    case 4:
        Doc->NextOperationName = 11;
        CommandManager().ExecuteCommand(cmHighlightLastColor);
        Doc->NextOperationName = 255;
        break;
    case 5:
        Doc->NextOperationName = 12;
        CommandManager().ExecuteCommand(cmFontColorLastColor);
        Doc->NextOperationName = 255;
        break;
    default: break;
    }
}

void SetLanguageItem(int32_t Language, bool FromControl) {
    TDoc* Doc = CurrentDoc();
    // Accepts 1 to 0xFFFF; anything else returns before the document or the recent languages are
    // touched.
    if (!Doc || Language <= 0 || Language > 0xFFFF) return;
    TCharFormat F;
    // The format is cleared first and only the language slot filled, so the edit carries no other
    // character attribute.
    CharFormatClear(F);
    F[csLanguage] = Language;
    uint8_t Flags = 0;
    Doc->NextOperationName = 39;
    {
        // The word at the caret takes the language as "Format without selection" would.
        TStateSwitchGuard Word(*Doc, dsLanguageCommand, !FromControl);
        Doc->PerformEdit(2, {nullptr, nullptr, &F, &Flags});
    }
    Doc->NextOperationName = 255;
    LangManager().AddToHistory(Language);
    TlcRefresh();
}

// Unchecking never asks. The caller must show the returned value, which differs from the click
// when the user declines.
bool ZuzedIrudEnableClicked(bool Checked) {
    if (Checked && !(Options.SpellcheckFlags2 & TlcSpellAsYouTypeBit)) {
        if (ShowOptionalMessageBox(OptionalMessages[39].Text, mkConfirmation, 39) == mrYes) {
            Options.SpellcheckFlags2 |= TlcSpellAsYouTypeBit;
            if (Tls().ResetSpellMarks) Tls().ResetSpellMarks();
            if (Tls().RelayoutAll) Tls().RelayoutAll();
            TlcRefresh();
        } else {
            // Falls through to the code below, which then clears the On bit.
            Checked = false;
        }
    }
    if (Checked) Options.Edit.Flags |= TlcZuzedIrudOnBit;
    else Options.Edit.Flags &= ~TlcZuzedIrudOnBit;
    return Checked;
}

// Id 641 is left out although it lies inside the range, and 1200 is added from outside it.
bool IsToolsCommand(int32_t Id) { return (Id >= 600 && Id <= 899 && Id != 641) || Id == 1200; }

// Tests the document and the command's own conditions first and the installed services last.
// Several refusals record a reason number through SetReason before returning false. Ids without a
// case, such as 640, need no document.
bool ToolsCommandEnabled(int32_t Id) {
    TCommandManager& M = CommandManager();
    bool Ready = true;
    switch (Id) {
    case 600: case 647: case 700: case 701: case 703: case 817: case 819: case 822: case 825:
    case 831: case 840: case 875:
        Ready = TlcNeedsDoc(Id, false);
        break;
    case 702: case 704: case 705: case 800: case 850: case 860: case 863: case 870: case 880:
    case 890:
        Ready = TlcNeedsDoc(Id, true);
        break;
    case 864: {
        if (!TlcNeedsDoc(Id, true)) return false;
        TDoc& Doc = *CurrentDoc();
        if (!Doc.HasSelection()) {
            M.SetReason(7);
            return false;
        }
        // The list belongs to one language's spellchecker.
        if (Doc.GetCommonCharFormat(*Doc.Selection)[csLanguage] == UnsetInt32) {
            M.SetReason(80);
            return false;
        }
        break;
    }
    case 706:
        if (TlcMouseMode == 2) {
            M.SetReason(23);
            return false;
        }
        break;
    case 810: case 811: return false;
    // Clearing the ignored words needs some to clear (the menus show the item
    // only then).
    case 814: {
        if (!TlcNeedsDoc(Id, false)) return false;
        // The ignored words are asked about only when the hook is set; without it the command
        // stays available.
        const auto& Ignored = MenuStateHooks().HasIgnoredWords;
        if (Ignored && !Ignored()) {
            M.SetReason(drNoIgnoredWords);
            return false;
        }
        break;
    }
    // Ignore All and Add to Dictionary act on the misspelt word at the caret.
    case 813: case 816:
        if (!TlcNeedsDoc(Id, true)) return false;
        if (Tls().SpellingWordMarked && !Tls().SpellingWordMarked()) {
            M.SetReason(79);
            return false;
        }
        break;
    case 828:
        // Command 828 toggles the underline bit, which it allows only while spelling as you type
        // is on.
        if (!(Options.SpellcheckFlags2 & TlcSpellAsYouTypeBit)) return false;
        break;
    case 845:
        if (!TlcNeedsDoc(Id, true)) return false;
        if (CurrentDoc()->PrintPreview) {
            M.SetReason(26);
            return false;
        }
        break;
    default: break;
    }
    if (!Ready) return false;
    if (!TlcServiceInstalled(Id)) return FormatServiceMissing();
    return true;
}

// Relies on ToolsCommandEnabled having returned true for the id, because most callbacks are called
// here without a test. The document may still be null, so the cases that use it check it.
void ExecuteToolsCommand(int32_t Id) {
    TToolsCommandServices& S = Tls();
    TDoc* Doc = CurrentDoc();
    switch (Id) {
    case 600:
        if (Doc) Doc->ShowStatistics();
        break;
    case 620: S.RunQuickPersonalization(); break;
    case 640: S.RunOptionsDialog(-1); break;
    case 642: S.RunHotKeysDialog(); break;
    case 643: S.RunDocFormatsDialog(); break;
    case 644: S.RunCustomizeStatusBar(); break;
    case 645: case 646: S.RunCustomizeToolbars(); break;
    case 647: TlcFactorySettings(); break;
    case 650: TlcFileAssociations(); break;
    case 660: TlcInstall(); break;
    // Returns at once because SetMouseMode does its own refresh.
    case 700: case 701: case 702: case 703: case 704: case 705: case 706: SetMouseMode(Id); return;
    case 800: case 813: case 814: case 816: case 817: case 819: case 822: case 840: case 845:
        S.RunSpellingCommand(Id);
        break;
    case 825: TlcSpellAsYouType(); break;
    case 828:
        Options.SpellcheckFlags2 ^= TlcUnderlineBit;
        if (S.RelayoutAll) S.RelayoutAll();
        break;
    case 831: S.RunOptionsDialog(5); break;
    case 850:
        if (Doc) S.AutocorrectSelection(*Doc);
        break;
    case 860:
        if (Doc) {
            const int32_t Language =
                Doc->HasSelection() ? Doc->GetCommonCharFormat(*Doc->Selection)[csLanguage] : Doc->SelectionCharFormat[csLanguage];
            S.RunAutocorrectOptions(Language, std::string());
        }
        break;
    case 875:
        if (Doc) {
            // The capitals switch rides in the second byte and stays as it is.
            int32_t Auto = (Doc->HyphenateAuto ? 0 : 1) | ((Doc->HyphenateCaps ? 1 : 0) << 8);
            int32_t Zone = Doc->HyphenationZone;
            int32_t Limit = Doc->HyphenationLimit;
            Doc->PerformEdit(49, {&Auto, &Zone, &Limit});
        }
        break;
    case 870:
        if (Doc) TlcHyphenation(*Doc);
        break;
    case 880:
        if (Doc) S.RunThesaurus(*Doc);
        break;
    case 863: case 864:
        if (Doc) S.RunZuzedIrudCommand(*Doc, Id);
        break;
    case 890: S.ShowOverusedWords(); break;
    case 1200: S.RunEnvelopes(); break;
    default: break;
    }
    TlcRefresh();
}

void InstallToolsCommands() {
    // The lambdas read the variable at each call, so later mode changes show without installing
    // them again.
    CommandHooks().MouseMode = [] { return TlcMouseMode; };
    ToolbarManagerHooks().MouseMode = [] { return TlcMouseMode; };
}

} // namespace qv
