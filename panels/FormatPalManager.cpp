/*
 * Carries out the format palette's commands: adding, editing, deleting, moving and restoring
 * entries, and putting an entry on the selection or into the format brush. Selected and the Item
 * parameters count from 0 while the palette counts its entries from 1, hence the + 1 and - 1 at
 * the calls between them. CommandEnabled decides whether a command may run and RunCommand
 * dispatches it to the methods here. InstallFormatPalette connects both, along with the hot key
 * lookups and saving, to the rest of the program through hooks.
 */
#include "panels/FormatPalManager.h"

#include "commands/CheckedState.h"
#include "commands/Command.h"
#include "commands/FormatCommandServices.h"
#include "commands/FormatObjectCommands.h"
#include "commands/HotKeyForm.h"
#include "commands/HotKeys.h"
#include "commands/MenuBar.h"
#include "commands/ToolbarManager.h"
#include "document/Doc.h"
#include "document/FormattingEdits.h"
#include "document/Services.h"
#include "document/Styles.h"
#include "foundation/MsgBox.h"
#include "foundation/Options.h"
#include "foundation/StrEditForm.h"
#include "panels/ControlBoard.h"
#include "panels/FontFormatForm.h"
#include "panels/FormatPalette.h"
#include "panels/ListPaneRefresh.h"
#include "panels/ParFormatForm.h"
#include "shell/Main.h"

#include <QCursor>
#include <QMenu>

#include <algorithm>

namespace qv {

namespace {

constexpr int32_t FPMaxNameLength = 255;

void FPFocusDocument() {
    if (ControlBoardHost().FocusDocument) ControlBoardHost().FocusDocument();
}

bool FPAsk(const std::string& Text) { return ShowMessageBox(Text, mkConfirmation, mbsYesNo) == mrYes; }

} // namespace

TFormatPalManager& FormatPalManager() {
    static TFormatPalManager Manager;
    return Manager;
}

// For changes to the list of entries itself. Edits inside one entry set FormatPaletteRepaint and
// call OnRepaint instead.
void TFormatPalManager::Changed() {
    PaneChangeMarks().FormatPaletteChanged = true;
    if (OnChange) OnChange();
    RequestUIUpdate();
}

int32_t TFormatPalManager::AddFormat(const TCharFormat* Format) {
    TFormatPalette& P = FormatPalette();
    // AddEntry's result is taken as a number counted from 1, so a result of 3 selects index 2.
    Selected = P.AddEntry(Format) - 1;
    P.Custom = true;
    Changed();
    return Selected;
}

bool TFormatPalManager::ValidateFormatName(const std::string& Name, int32_t Item) const {
    if (Name.empty()) {
        ShowInfoBox("Format name cannot be blank.");
        return false;
    }
    // The limit applies to the size of the stored string in bytes: 255 passes, 256 is refused.
    if (int32_t(Name.size()) > FPMaxNameLength) {
        ShowInfoBox(FormatMessage("Format name cannot be longer than %d characters.", std::to_string(FPMaxNameLength)));
        return false;
    }
    const TFormatPalette& P = FormatPalette();
    bool Accepted = true;
    for (int32_t I = 1; I <= P.EntryCount(); ++I) {
        if (I == Item + 1) continue;
        if (CompareTextInUserLocale(AnsiToWide(P.Entry(I)->Name), AnsiToWide(Name), true) != 0) continue;
        ShowInfoBox(FormatMessage("The Format Palette already includes a format with the \"%s\" name.\rPlease choose "
                                  "another name.",
                                  Name));
        Accepted = false;
    }
    return Accepted;
}

// Each case lets its dialog work on a copy and writes the entry only on OK, so cancelling leaves
// the entry and the Custom flag untouched. The steps after the switch are shared by all four
// edits.
void TFormatPalManager::EditFormat(int32_t Command) {
    TFormatPalette& P = FormatPalette();
    TStyle* E = P.Entry(Selected + 1);
    if (!E) return;
    bool Ok = false;
    switch (Command) {
    case 15811: {
        TCharFormat F = E->CharFormat;
        Ok = RunFontFormatDialog(F, fdoAllowUndefined, 9100);
        if (Ok) E->CharFormat = F;
        break;
    }
    case 15812: {
        TParFormat F = E->ParFormat;
        Ok = RunParagraphFormatDialog(F, pdoAllowUndefined, 10100);
        if (Ok) {
            // The style field always gets the entry's own number, counted from 1, whatever the
            // dialog left in it.
            SetParFormatField(F, paStyle, Selected + 1);
            E->ParFormat = F;
        }
        break;
    }
    case 15813: {
        std::string Name = E->Name;
        // The index is captured by value, so the name check keeps skipping the entry the dialog
        // was opened for, even if Selected changes meanwhile.
        const int32_t Item = Selected;
        Ok = EditStringDialog(Name, "Format Name",
                              [this, Item](const std::string& Text) { return ValidateFormatName(Text, Item); });
        if (Ok) E->Name = E->DisplayName = Name;
        break;
    }
    case 15814: {
        uint32_t Key = E->HotKey;
        Ok = EditHotKey(Key, FormatMessage("Format Palette item (%s)", E->Name), /*AllowChords=*/false);
        if (Ok) E->HotKey = Key;
        break;
    }
    default: return;
    }
    if (!Ok) return;
    // Custom is what enables the restore command 15825 in CommandEnabled.
    P.Custom = true;
    PaneChangeMarks().FormatPaletteRepaint = true;
    if (OnRepaint) OnRepaint();
    RequestUIUpdate();
}

void TFormatPalManager::DeleteFormat() {
    TFormatPalette& P = FormatPalette();
    if (!P.Entry(Selected + 1)) return;
    if (!FPAsk("Are you sure that you want to delete the highlighted format?")) return;
    P.DeleteEntry(Selected + 1);
    // The selection stays at the same index, or moves to the new last entry. Deleting index 4 of
    // five entries leaves four, and min(4, 3) selects 3. For an empty palette this line gives 0,
    // which the next one turns into -1, meaning no selection.
    Selected = std::max(0, std::min(Selected, P.EntryCount() - 1));
    if (P.EntryCount() == 0) Selected = -1;
    P.Custom = true;
    Changed();
}

void TFormatPalManager::RestoreDefault() {
    if (!FPAsk("Are you sure that you want to restore the default Format Palette?")) return;
    FormatPalette().LoadDefault();
    Selected = FormatPalette().EntryCount() > 0 ? 0 : -1;
    Changed();
}

// Exchanges the selected entry with the one Step places away, and the selection follows it. A
// target outside the list is ignored: with three entries, index 2 and Step 1 give 3, and nothing
// happens.
void TFormatPalManager::MoveFormat(int32_t Step) {
    TFormatPalette& P = FormatPalette();
    const int32_t Target = Selected + Step;
    if (Selected < 0 || Target < 0 || Target >= P.EntryCount()) return;
    P.ExchangeEntries(Selected + 1, Target + 1);
    Selected = Target;
    P.Custom = true;
    Changed();
}

// Applies an entry by way of the format brush: both its character and paragraph stores are filled
// first, then command 15550 pastes them. The brush contents from before are overwritten and not
// put back.
void TFormatPalManager::ApplyFormat(int32_t Item) {
    const TStyle* E = FormatPalette().Entry(Item + 1);
    if (!E) return;
    FormatBrush().CharFormat = E->CharFormat;
    // The character format comes from a palette entry, so a style name left from an earlier use of
    // the brush must not stay with it.
    FormatBrush().StyleName.clear();
    FormatBrushState().CharLoaded = true;
    LoadBrushParagraphFormat(E->ParFormat, E->Name);
    // Both stores are pasted, and the caret stays where the selection was.
    PaletteApplyRunning = true;
    // The destructor clears the flag on every way out, including an exception. Reset lives to the
    // end of the method, so the flag is still set while the focus goes back to the document.
    struct TReset {
        ~TReset() { PaletteApplyRunning = false; }
    } Reset;
    CommandManager().ExecuteCommand(15550);
    FPFocusDocument();
}

void TFormatPalManager::LoadFormatIntoBrush(int32_t Item) {
    const TStyle* E = FormatPalette().Entry(Item + 1);
    if (!E) return;
    // Brush mode is switched on before the stores are filled, so they end up with the entry's
    // formats whatever the command does to them.
    if (!FormatBrushModeOn()) CommandManager().ExecuteCommand(702);
    FormatBrush().CharFormat = E->CharFormat;
    FormatBrush().StyleName.clear();
    FormatBrushState().CharLoaded = true;
    LoadBrushParagraphFormat(E->ParFormat, E->Name);
    PaneChangeMarks().FormatPaletteRepaint = true;
    if (OnRepaint) OnRepaint();
    RequestUIUpdate();
    FPFocusDocument();
}

// Returns false if no entry has the key, so the caller can tell that it was not handled. With a
// selection and the brush off the entry is applied at once; otherwise it is loaded into the brush.
// The index found counts from 1: 3 becomes Item 2.
bool TFormatPalManager::RunHotKey(uint32_t Key) {
    const int32_t Index = FormatPalette().IndexOfHotKey(Key);
    if (Index < 0) return false;
    TDoc* Doc = CurrentDoc();
    if (Doc && Doc->HasSelection() && !FormatBrushModeOn()) ApplyFormat(Index - 1);
    else LoadFormatIntoBrush(Index - 1);
    return true;
}

// Also corrects Selected before returning it: 6 with four entries becomes 3, -1 with entries
// present becomes 0, and an empty palette gives -1.
int32_t TFormatPalManager::Highlighted() {
    const int32_t Count = FormatPalette().EntryCount();
    Selected = Count > 0 ? std::clamp(Selected, 0, Count - 1) : -1;
    return Selected;
}

bool TFormatPalManager::CommandEnabled(int32_t Id) {
    TCommandManager& M = CommandManager();
    const bool Brush = FormatBrushModeOn();
    const bool Empty = FormatPalette().EntryCount() == 0;
    // Records why the command is disabled and returns false. Brush mode is tested before the empty
    // palette, so its reason wins when both hold.
    auto Refuse = [&M](uint8_t Reason) {
        M.SetReason(Reason);
        return false;
    };
    switch (Id) {
    case 15800: return Brush ? Refuse(23) : true;
    case 15810: case 15811: case 15812: case 15813: case 15814: case 15820:
        if (Brush) return Refuse(23);
        return Empty ? Refuse(74) : true;
    case 15835: {
        if (Brush) return Refuse(23);
        if (Empty) return Refuse(74);
        TDoc* Doc = CurrentDoc();
        if (!Doc) return Refuse(0);
        if (SelectionHasObjects(*Doc)) return Refuse(108);
        return true;
    }
    // Brush mode does not refuse this command, because RunCommand then executes command 700
    // instead of loading an entry.
    case 15830: return Empty ? Refuse(74) : true;
    case 15825:
        if (Brush) return Refuse(23);
        return FormatPalette().Custom ? true : Refuse(75);
    default: return Refuse(drNotAvailableYet);
    }
}

void TFormatPalManager::RunCommand(int32_t Id) {
    switch (Id) {
    case 15800: AddFormat(nullptr); return;
    case 15810: {
        auto& Drop = FormatCommandServices().DropDownCommand;
        // A true result means the drop-down was handled there; otherwise the menu is opened below.
        if (Drop && Drop(15810)) return;
        // Run from a key rather than from its button on a bar: the edit menu
        // opens where the mouse is.
        if (!ToolbarManagerExists()) return;
        if (TMenu* Items = ToolbarManager().DropDownMenuFor(15810)) {
            QMenu* Menu = BuildQtPopupMenu(CommandManager(), *Items, nullptr);
            // The menu deletes itself once closed, so the pointer must not be used after exec.
            Menu->setAttribute(Qt::WA_DeleteOnClose);
            Menu->exec(QCursor::pos());
        }
        return;
    }
    // Highlighted is called for its side effect: it brings Selected into range before the method
    // that reads it.
    case 15811: case 15812: case 15813: case 15814: Highlighted(); EditFormat(Id); return;
    case 15820: Highlighted(); DeleteFormat(); return;
    case 15835: ApplyFormat(Highlighted()); return;
    case 15830:
        if (FormatBrushModeOn()) CommandManager().ExecuteCommand(700);
        else LoadFormatIntoBrush(Highlighted());
        return;
    case 15825: RestoreDefault(); return;
    default: return;
    }
}

void InstallFormatPalette() {
    OptionsHolder().Hooks.SaveFormatPalette = [](TSettingsStorage& Storage, bool Force) {
        // Without Force, a palette that does not exist yet is not saved.
        if (Force || FormatPaletteExists()) FormatPalette().SaveToSettings(Storage);
    };
    HotKeyHooks().FormatPaletteHasKey = [](uint32_t Key) { return FormatPalette().IndexOfHotKey(Key) >= 0; };
    HotKeyHooks().RunFormatPaletteKey = [](uint32_t Key) { return FormatPalManager().RunHotKey(Key); };
    THotKeyOwnerHooks& Owners = HotKeyOwnerHooks();
    Owners.FormatPaletteItemOfKey = [](uint32_t Key, std::string& Name) {
        // The null check below also covers a key that belongs to no entry.
        TStyle* E = FormatPalette().Entry(FormatPalette().IndexOfHotKey(Key));
        if (!E) return false;
        Name = E->Name;
        return true;
    };
    Owners.ClearFormatPaletteKey = [](uint32_t Key) {
        TFormatPalette& P = FormatPalette();
        TStyle* E = P.Entry(P.IndexOfHotKey(Key));
        if (!E) return;
        E->HotKey = 0;
        P.Custom = true;
        // Only the mark is set here; OnRepaint is not called, unlike after an edit in EditFormat.
        PaneChangeMarks().FormatPaletteRepaint = true;
    };
    Owners.FormatPaletteKeys = [] {
        std::vector<std::pair<uint32_t, std::string>> List;
        TFormatPalette& P = FormatPalette();
        // A HotKey of 0 means that the entry has no key, so such entries are left out of the list.
        for (int32_t I = 1; I <= P.EntryCount(); ++I)
            if (TStyle* E = P.Entry(I); E && E->HotKey) List.emplace_back(E->HotKey, E->Name);
        return List;
    };
    TFormatCommandServices& S = FormatCommandServices();
    S.FormatPaletteCommandEnabled = [](int32_t Id) { return FormatPalManager().CommandEnabled(Id); };
    S.RunFormatPaletteCommand = [](int32_t Id) { FormatPalManager().RunCommand(Id); };
    ProgramParts().FreeFormatPalette = [] { FreeFormatPalette(); };
}

} // namespace qv
