// The font group (12000-14999): every command ends in at most one undoable edit
// of the current document, or, in Format Brush mode, changes the brush's
// character format.
#include "commands/FontCommands.h"

#include "commands/CheckedState.h"
#include "commands/Command.h"
#include "commands/FormatCommandServices.h"
#include "commands/ToolbarManager.h"
#include "document/Doc.h"
#include "document/FormattingEdits.h"
#include "document/Services.h"
#include "foundation/DialogSupport.h"
#include "foundation/KeyboardLayouts.h"
#include "foundation/Options.h"

#include <algorithm>
#include <memory>

namespace qv {

namespace {

// Runs the character-format commands and decides when they may run. TFontGroup::IsEnabled checks
// the document, brush mode and services; Execute then works with two records: Base, the format
// compared against, and New, the slots the command sets. Bodies that fill New leave the switch
// with break and share one tail, which either stores New in the Format Brush or applies what
// differs from Base as one edit. Bodies that step a value, open a dialog elsewhere or change the
// language finish on their own and return.
constexpr int32_t FtcNoColor = int32_t(0xFF000000);

// In Format Brush mode these ids write to the brush and leave the document alone. A new command
// that sets a brush slot must be named here, or Execute carries it on to PerformEdit.
bool FtcIsBrushCommand(int32_t Id) {
    switch (Id) {
    case 12000: case 12120: case 12140: case 12150: case 12170: case 12171: case 12180: case 12200: case 12210:
    case 12215: case 12285: case 12520:
        return true;
    default: return Id >= 12160 && Id <= 12169;
    }
}

// The slot a switch command toggles, with the slots turning it on sets to 0.
struct TFtcSwitch {
    int32_t Id;
    int Slot;
    int Partners[2];
    int PartnerCount;
};
// Single and double strike exclude each other, as do small and all capitals, while shadow clears
// emboss and engrave. The zeros that pad Partners are filler: PartnerCount bounds the loop in
// Execute, so a row with count 0 clears nothing.
constexpr TFtcSwitch FtcSwitches[] = {
    {12120, csBold, {0, 0}, 0},
    {12140, csItalic, {0, 0}, 0},
    {12170, csStrike, {csDoubleStrike, 0}, 1},
    {12171, csDoubleStrike, {csStrike, 0}, 1},
    {12210, csSmallCaps, {csAllCaps, 0}, 1},
    {12215, csAllCaps, {csSmallCaps, 0}, 1},
    {12285, csShadow, {csEmboss, csEngrave}, 2},
};

const TFtcSwitch* FtcSwitchOf(int32_t Id) {
    for (const TFtcSwitch& S : FtcSwitches)
        if (S.Id == Id) return &S;
    return nullptr;
}

// The format of the selection as the commands compare with it: the common
// format of the selected text, or the format new text at the caret would take.
TCharFormat FtcSelectionFormat(TDoc& Doc) {
    if (Doc.HasSelection()) return Doc.GetCommonCharFormat(*Doc.Selection);
    TCharFormat F = Doc.SelectionCharFormat;
    if (Doc.Switch(dsCaretFormatChanged)) CharFormatOverwriteSet(F, Doc.TypingFormat);
    return F;
}

uint32_t FtcCurrentColor(bool Highlight) {
    if (!ToolbarManagerExists()) return Highlight ? 0x00FFFFu : 0x0000FFu;
    return Highlight ? ToolbarManager().CurrentHighlightColor : ToolbarManager().CurrentFontColor;
}

// The ids of the group that have a row of their own.
bool FtcKnownId(int32_t Id) {
    // Besides the ten underline styles the range takes in 12170 and 12171, the two strike
    // switches. An id of the group that is not listed here is refused by IsEnabled as not
    // available.
    if (Id >= 12160 && Id <= 12171) return true;
    switch (Id) {
    case 12000: case 12001: case 12002: case 12020: case 12040: case 12060: case 12080: case 12120: case 12140:
    case 12150: case 12180: case 12200: case 12210: case 12215: case 12220: case 12240: case 12260: case 12280: case 12285:
    case 12300: case 12310: case 12320: case 12340: case 12360: case 12380: case 12400: case 12440: case 12441:
    case 12442: case 12445: case 12500: case 12520: case 12600:
        return true;
    default: return false;
    }
}

bool FtcServiceInstalled(int32_t Id) {
    if (!FtcKnownId(Id)) return false;
    const TFormatCommandServices& S = FormatCommandServices();
    switch (Id) {
    // An empty std::function converts to false, so a dialog command stays disabled until its
    // service is installed. This check is what lets Execute call ShowDefaultLanguageDialog and
    // EditFindFormat without testing them.
    case 12000: return bool(S.RunFontFormatDialog);
    case 12001: case 12002: case 12441: case 12442: return bool(S.EditFindFormat);
    case 12060: case 12080: return bool(S.DropDownCommand);
    case 12300: return bool(S.RunScaleFontDialog);
    case 12440: return bool(S.RunChooseLangDialog);
    case 12445: return bool(S.ShowDefaultLanguageDialog);
    default: return true;
    }
}

class TFontGroup : public TCommandGroup {
public:
    bool IsEnabled(int32_t Id) override;
    void Execute(int32_t Id) override;
};

bool TFontGroup::IsEnabled(int32_t Id) {
    if (Id == 12600) return true;
    TDoc* Doc = nullptr;
    if (!FormatCommandDocReady(Doc, true, true)) return false;
    const bool Brush = FormatBrushModeOn();
    TCommandManager& M = CommandManager();
    switch (Id) {
    case 12020:
        if (Brush) { M.SetReason(23); return false; }
        break;
    case 12040:
        if (Brush) { M.SetReason(23); return false; }
        if (!FormatBrushState().CharLoaded) { M.SetReason(21); return false; }
        break;
    case 12220: case 12240: case 12260: case 12280: case 12300: case 12320: case 12340: case 12360: case 12380:
    case 12400:
        if (Brush) { M.SetReason(23); return false; }
        break;
    case 12310:
        if (Doc->ViewMode != 0 || Doc->PrintPreview) { M.SetReason(3); return false; }
        // The page count is taken as final once pagination is complete; before that the command
        // stays enabled whatever the count.
        if (Doc->Switch(dsPaginationComplete) && Doc->PageCount() <= 1) { M.SetReason(4); return false; }
        break;
    default: break;
    }
    // Comes last, so that a refusal by the state checks above keeps its own reason instead of the
    // one FormatServiceMissing records.
    if (!FtcServiceInstalled(Id)) return FormatServiceMissing();
    return true;
}

void TFontGroup::Execute(int32_t Id) {
    TDoc* DocPtr = CurrentDoc();
    TFormatCommandServices& S = FormatCommandServices();
    if (Id == 12600) {
        LangManager().History.clear();
        OptionsHolder().LangHistory.clear();
        FormatCommandRefresh();
        return;
    }
    // The underline colour is chosen in the colour window its bar button opens;
    // the command itself does nothing.
    if (!DocPtr || Id == 12150) return;
    TDoc& Doc = *DocPtr;
    FormatCommandStart(Doc);
    const bool BrushMode = FormatBrushModeOn();
    const bool Brushed = BrushMode && FtcIsBrushCommand(Id);
    TFormatBrush& Brush = FormatBrush();
    const TCharFormat Base = BrushMode ? Brush.CharFormat : FtcSelectionFormat(Doc);
    TCharFormat New;
    CharFormatClear(New);
    // A brushed command starts from the whole brush format, so the slots it does not touch survive
    // the assignment at the end. Otherwise New starts clear and holds nothing but the changes.
    if (Brushed) New = Brush.CharFormat;
    uint8_t EditFlags = 0;

    auto StepEdit = [&Doc](int32_t Slot, int32_t Step) { Doc.PerformEdit(3, {&Slot, &Step}); };

    if (const TFtcSwitch* Sw = FtcSwitchOf(Id)) {
        const int32_t B = Base[Sw->Slot];
        int32_t V;
        // A mixed slot turns on. Otherwise bit 0 flips and the bits from 0x80 up are kept: 1 gives
        // 0, 0 gives 1, 0x81 gives 0x80. In brush mode 0 becomes unset instead, so repeated clicks
        // run unset, 1, 0, unset.
        if (B == UnsetInt32) V = 1;
        else if (BrushMode && B == 0) V = UnsetInt32;
        else V = (B & ~0x7F) | ((B & 0x7F) ^ 1);
        New[Sw->Slot] = V;
        if (V == 1)
            for (int I = 0; I < Sw->PartnerCount; ++I) New[Sw->Partners[I]] = 0;
        if (Id == 12120) PlayEventSound(4200);
        if (Id == 12140) PlayEventSound(4220);
    } else if (Id >= 12160 && Id <= 12169) {
        const int32_t Kind = UnderlineKindOfCommand(Id);
        const int32_t B = Base[csUnderline];
        // The same style again removes the underline and another style replaces it: Kind 3 over 3
        // gives 0, over 1 it gives 3. The brush has the extra step from 0 back to unset.
        if (B == UnsetInt32) New[csUnderline] = Kind;
        else if (BrushMode && B == 0) New[csUnderline] = UnsetInt32;
        else New[csUnderline] = B == Kind ? 0 : Kind;
        PlayEventSound(4240);
    } else {
        switch (Id) {
        case 12000: {
            TCharFormat F = Base;
            // The language stays out of the dialog's format, and the shared tail drops it as well;
            // 12440 applies it with an edit of its own.
            F[csLanguage] = UnsetInt32;
            if (!S.RunFontFormatDialog || !S.RunFontFormatDialog(F, BrushMode, BrushMode ? 9100 : 9000)) return;
            if (Brushed) {
                New = F;   // what the dialog left unset the brush no longer carries
                break;
            }
            for (int Slot = 0; Slot < CharFormatSlotCount; ++Slot)
                if (F[Slot] != UnsetInt32) New[Slot] = F[Slot];
            break;
        }
        case 12020:
            Brush.CharFormat = FtcSelectionFormat(Doc);
            FormatBrushState().CharLoaded = true;
            DropBrushName();
            if (S.RepaintFormatPaletteList) S.RepaintFormatPaletteList();
            FormatCommandRefresh();
            return;
        // The whole brush format goes to the shared tail, which leaves out the language and what
        // the selection already has.
        case 12040: New = Brush.CharFormat; break;
        case 12060: case 12080:
            if (S.DropDownCommand) S.DropDownCommand(Id == 12060 ? cmFont : cmFontSize);
            return;
        case 12180: case 12200: {
            const int32_t Own = Id == 12180 ? 1 : 2;
            const int32_t B = Base[csScript];
            if (BrushMode && B == 0) New[csScript] = UnsetInt32;
            else New[csScript] = B == Own ? 0 : Own;
            break;
        }
        case 12220: StepEdit(csSize, -2); FormatCommandRefresh(); return;
        case 12240: StepEdit(csSize, 2); FormatCommandRefresh(); return;
        case 12260: StepEdit(csSize, -2000); FormatCommandRefresh(); return;
        case 12280: StepEdit(csSize, 2000); FormatCommandRefresh(); return;
        case 12300: {
            int32_t Percent = 100;
            // The edit gets 2000 plus the percentage, so 150 is sent as 2150. Refusing 0 and less
            // keeps the sum above the plain 2000 that 12280 sends, and 100 would change nothing.
            if (S.RunScaleFontDialog && S.RunScaleFontDialog(Percent) && Percent != 100 && Percent > 0)
                StepEdit(csSize, Percent + 2000);
            FormatCommandRefresh();
            return;
        }
        case 12310:
            if (Doc.EditedHeaderFooter) CommandManager().ExecuteCommand(cmHeaderFooter);
            Doc.PerformEdit(5, {});
            FormatCommandRefresh();
            return;
        case 12320: {
            uint8_t Characters = 1;
            Doc.PerformEdit(7, {nullptr, nullptr, &Characters});
            FormatCommandRefresh();
            return;
        }
        case 12340: StepEdit(csSpacing, -2); FormatCommandRefresh(); return;
        case 12360: StepEdit(csSpacing, 2); FormatCommandRefresh(); return;
        case 12380: StepEdit(csOffset, 1); FormatCommandRefresh(); return;
        case 12400: StepEdit(csOffset, -1); FormatCommandRefresh(); return;
        case 12440: {
            const int32_t Old = Base[csLanguage];
            int32_t Language = Old;
            if (!S.RunChooseLangDialog || !S.RunChooseLangDialog(Language, 16000) || Language == Old ||
                Language == UnsetInt32)
                return;
            TCharFormat F;
            CharFormatClear(F);
            F[csLanguage] = Language;
            Doc.PerformEdit(2, {nullptr, nullptr, &F, &EditFlags});
            FormatCommandRefresh();
            return;
        }
        case 12445: S.ShowDefaultLanguageDialog(); return;
        case 12001: case 12002: case 12441: case 12442:
            // The Find/Replace window's formats: no edit of the document.
            S.EditFindFormat(Id);
            return;
        case 12500: {
            const int32_t Color = int32_t(FtcCurrentColor(true));
            // Choosing the colour the whole selection already has takes it off by putting
            // FtcNoColor in its place. At a bare caret the current colour is set in either case.
            New[csHighlight] = Doc.HasSelection() && Base[csHighlight] == Color ? FtcNoColor : Color;
            EditFlags = 1;
            break;
        }
        case 12520: {
            const int32_t Color = int32_t(FtcCurrentColor(false));
            New[csTextColor] = Doc.HasSelection() && Base[csTextColor] == Color ? FtcNoColor : Color;
            EditFlags = Doc.HasSelection() ? 0 : 1;
            break;
        }
        default: return;   // ids of the range without a body of their own
        }
    }

    if (Brushed) {
        // The brush takes the new state; what the brush does not carry stays unset.
        Brush.CharFormat = New;
        FormatBrushState().CharLoaded = true;
        FormatCommandRefresh();
        RepaintFormatBars();
        DropBrushName();
        return;
    }
    // New may end up empty here, for instance after pasting a format the selection already has.
    // Then no edit is made and no empty undo step is left.
    CharFormatUnsetEqual(New, Base);
    New[csLanguage] = UnsetInt32;
    if (CharFormatIsClear(New)) {
        FormatCommandRefresh();
        return;
    }
    Doc.PerformEdit(2, {nullptr, nullptr, &New, &EditFlags});
    FormatCommandRefresh();
}

} // namespace

void InstallFontCommands() { CommandManager().SetGroup(cmgFont, std::make_unique<TFontGroup>()); }

} // namespace qv
