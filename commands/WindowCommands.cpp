// The window group (90000-92999): arranging, minimising and activating the
// document windows, and View Side by Side.
#include "commands/WindowCommands.h"

#include "commands/CheckedState.h"
#include "commands/Command.h"
#include "document/Doc.h"
#include "document/Services.h"
#include "foundation/Options.h"
#include "foundation/SystemServices.h"
#include "layout/ViewScrolling.h"
#include "shell/DocDisp.h"
#include "shell/MainForm.h"

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

namespace qv {

namespace {

// Commands reach this code through TWindowGroup, which hands the enabled check to
// IsWindowCommandEnabled and the work to ExecuteWindowCommand. The work then goes to the main form
// for window states, to the document dispatcher for activation and the side-by-side pair, or to
// optional service callbacks for dialogs and tiling. Minimise all and its undo share a map that
// remembers each window's earlier state. Nothing is connected until InstallWindowCommands has run,
// which also fills the hooks that report on minimised windows and the pair.
constexpr int32_t WcSyncScrollBit = 0x1000;
constexpr int32_t WcHorizontalPairBit = 0x80000;

// The minimised-by-command mark of each window, with the state it had before.
std::map<const TDoc*, int32_t>& WcMinimizedMarks() {
    // Keys serve only as addresses. An entry has to go when its document does, or a later document
    // at the same address would inherit the mark.
    static std::map<const TDoc*, int32_t> Marks;
    return Marks;
}

// Keeps the dispatcher's order but only documents that have a window in the frame; empty without a
// main form or dispatcher.
std::vector<TDoc*> WcDocWindows() {
    TMainForm* Form = MainForm();
    TDocDispatcher* D = DocDispatcher();
    if (!Form || !D) return {};
    const std::vector<TDoc*> Shown = Form->DocWindowDocs();
    std::vector<TDoc*> List;
    for (TDoc* Doc : D->Documents())
        if (std::find(Shown.begin(), Shown.end(), Doc) != Shown.end()) List.push_back(Doc);
    return List;
}

// Answers 0 (normal) when there is no main form.
int32_t WcWindowState(TDoc& Doc) {
    int32_t State = 0;
    TRect Normal{};
    if (MainForm()) MainForm()->GetDocWindowPlacement(Doc, State, Normal);
    return State;
}

// The placement is read first so that the normal rectangle goes back unchanged and only the state
// differs.
void WcSetWindowState(TDoc& Doc, int32_t State) {
    if (!MainForm()) return;
    int32_t Now = 0;
    TRect Normal{};
    MainForm()->GetDocWindowPlacement(Doc, Now, Normal);
    MainForm()->SetDocWindowPlacement(Doc, State, Normal);
}

void WcRefreshUI() {
    if (MainForm()) MainForm()->RefreshUI();
    else RequestUIUpdate();
}

// Holds window animation off for a scope; the destructor restores it on early returns too.
struct TWcAnimationOff {
    TWcAnimationOff() { DisableWindowAnimation(); }
    ~TWcAnimationOff() { RestoreWindowAnimation(); }
};

// Always returns false, so in "condition || WcRefuse(n)" the reason is set only when the condition
// fails.
bool WcRefuse(uint8_t Reason) {
    CommandManager().SetReason(Reason);
    return false;
}

class TWindowGroup : public TCommandGroup {
public:
    bool IsEnabled(int32_t Id) override { return IsWindowCommandEnabled(Id); }
    void Execute(int32_t Id) override { ExecuteWindowCommand(Id); }
};

} // namespace

// The callbacks are empty until filled, and calling an empty std::function throws, so callers test
// each one first.
TWindowCommandServices& WindowCommandServices() {
    static TWindowCommandServices Services;
    return Services;
}

void ForgetDocInWindowCommands(const TDoc& Doc) { WcMinimizedMarks().erase(&Doc); }

bool IsWindowCommandEnabled(int32_t Id) {
    TDoc* Doc = CurrentDoc();
    TDocDispatcher* D = DocDispatcher();
    const int32_t Open = D ? D->DocumentCount() : 0;
    switch (Id) {
    case 90060: return AnyDocWindowNotMinimized() || WcRefuse(84);
    case 90080: return HasMinimizedByCommand() || WcRefuse(85);
    case 90400: return Open >= 2 || WcRefuse(29);
    default: break;
    }
    // The id carries a one-based document number: 90107 is the third, so it needs 3 open
    // documents.
    if (Id >= 90105 && Id <= 90113) return Open >= Id - 90105 + 1 || WcRefuse(105);
    // The commands decided above do not depend on a current document; the rest are refused here
    // without setting a reason.
    if (!Doc) return false;
    // Arranging, swapping and closing act on the pair: none while side by side is off.
    if (Id >= 90405 && Id <= 90407 && !(D && D->SideBySideOn())) return WcRefuse(drSideBySideOff);
    // The offset is the state itself, so 90162 means 2 (maximised) and is disabled while the
    // active window is already in that state.
    if (Id >= 90160 && Id <= 90162) {
        TDoc* Active = MainForm() ? MainForm()->ActiveChildDoc() : nullptr;
        return Active && WcWindowState(*Active) != Id - 90160;
    }
    return true;
}

void ExecuteWindowCommand(int32_t Id) {
    TWindowCommandServices& S = WindowCommandServices();
    TDocDispatcher* D = DocDispatcher();
    if (Id >= 90105 && Id <= 90113) {
        // The offset is a zero-based index here, 90105 giving 0, and is checked against the count
        // again before use.
        if (D && Id - 90105 < D->DocumentCount()) D->ActivateDoc(*D->Documents()[size_t(Id - 90105)]);
        return;
    }
    if (Id >= 90160 && Id <= 90162) {
        SetActiveDocumentWindowState(Id - 90160);
        return;
    }
    // The pair's commands have nothing to act on while side by side is off.
    const bool PairOn = D && D->SideBySideOn();
    switch (Id) {
    case 90000: if (S.CascadeWindows) S.CascadeWindows(); break;
    case 90020: if (S.TileWindows) S.TileWindows(true); break;
    case 90040: if (S.TileWindows) S.TileWindows(false); break;
    case 90060: MinimizeAllDocuments(); break;
    case 90080: UndoMinimizeAll(); break;
    case 90100: ActivateDocumentFromList(); break;
    case 90400: ToggleSideBySide(); break;
    case 90401:
        if (!PairOn) break;
        // The flag is flipped first, then its new value is passed on, so option and scrolling
        // agree.
        Options.Internal.Flags ^= WcSyncScrollBit;
        SetSynchronisedScrolling((Options.Internal.Flags & WcSyncScrollBit) != 0);
        WcRefreshUI();
        break;
    case 90402: case 90403:
        // The option holds for the next pair too; a pair there is now arranged by it.
        if (Id == 90402) Options.Internal.Flags |= WcHorizontalPairBit;
        else Options.Internal.Flags &= ~WcHorizontalPairBit;
        if (PairOn) D->SideBySide(D->SideBySideFirst(), D->SideBySideSecond());
        else WcRefreshUI();
        break;
    case 90405: if (PairOn) D->SideBySide(D->SideBySideFirst(), D->SideBySideSecond()); break;
    case 90406: if (PairOn) SwapSideBySide(); break;
    // Toggling with no pair would start one, hence the test.
    case 90407: if (PairOn) ToggleSideBySide(); break;
    default: break;
    }
}

void MinimizeAllDocuments() {
    TWcAnimationOff Quiet;
    std::vector<TDoc*> Listed;
    for (TDoc* Doc : WcDocWindows()) {
        const int32_t State = WcWindowState(*Doc);
        // Skipping minimised windows protects marks from an earlier run: a maximised window marked
        // 2 keeps 2 when the command runs twice, so undo can still maximise it.
        if (State == 1) continue;
        WcMinimizedMarks()[Doc] = State;
        Listed.push_back(Doc);
    }
    if (Listed.empty()) return;
    // Changes start only after all states are recorded, and run from the last window to the first.
    for (auto It = Listed.rbegin(); It != Listed.rend(); ++It) WcSetWindowState(**It, 1);
    WcRefreshUI();
}

void UndoMinimizeAll() {
    TWcAnimationOff Quiet;
    std::vector<std::pair<TDoc*, int32_t>> Listed;
    const std::vector<TDoc*> Windows = WcDocWindows();
    for (TDoc* Doc : Windows) {
        auto It = WcMinimizedMarks().find(Doc);
        if (It == WcMinimizedMarks().end()) continue;
        // Copied out because erasing the entry invalidates the iterator.
        const int32_t Before = It->second;
        WcMinimizedMarks().erase(It);
        // A window the user restored meanwhile keeps its present state.
        if (WcWindowState(*Doc) == 1 && Before != 1) Listed.emplace_back(Doc, Before);
    }
    // Also drops marks of documents without a window in the frame, so one undo uses up the whole
    // record.
    WcMinimizedMarks().clear();
    for (auto It = Listed.rbegin(); It != Listed.rend(); ++It) WcSetWindowState(*It->first, It->second);
    WcRefreshUI();
}

void ActivateDocumentFromList() {
    TWindowCommandServices& S = WindowCommandServices();
    if (!S.ChooseDocumentFromList) return;
    TDoc* Chosen = S.ChooseDocumentFromList("Activate Window", nullptr, 35000);
    // Cancel gives null, and a document the dispatcher does not hold is ignored.
    if (Chosen && DocDispatcher() && DocDispatcher()->Contains(Chosen)) DocDispatcher()->ActivateDoc(*Chosen);
}

// Acts on the frame's active child rather than CurrentDoc(), as the enabled check does.
void SetActiveDocumentWindowState(int32_t State) {
    TDoc* Active = MainForm() ? MainForm()->ActiveChildDoc() : nullptr;
    if (!Active) return;
    TWcAnimationOff Quiet;
    WcSetWindowState(*Active, State);
}

void ToggleSideBySide() {
    TDocDispatcher* D = DocDispatcher();
    TDoc* Doc = CurrentDoc();
    if (!D) return;
    // Ending a pair comes first, so it works even without a current document.
    if (D->SideBySideOn()) {
        D->SideBySide(nullptr, nullptr);
        return;
    }
    if (!Doc) return;
    TDoc* Second = nullptr;
    // With exactly two documents the partner is the other one and no dialog is needed; any other
    // count asks, leaving the current document out of the list.
    if (D->DocumentCount() == 2) {
        Second = D->Documents()[0] == Doc ? D->Documents()[1] : D->Documents()[0];
    } else {
        TWindowCommandServices& S = WindowCommandServices();
        if (!S.ChooseDocumentFromList) return;
        Second = S.ChooseDocumentFromList("View Side by Side With ...", Doc, 0);
        if (!Second || !D->Contains(Second)) return;
    }
    D->SideBySide(Doc, Second);
}

void SwapSideBySide() {
    if (DocDispatcher()) DocDispatcher()->SwapSideBySide();
}

void InstallWindowCommands() {
    CommandManager().SetGroup(cmgWindow, std::make_unique<TWindowGroup>());
    TCommandHooks& H = CommandHooks();
    H.AnyDocWindowNotMinimized = [] {
        for (TDoc* Doc : WcDocWindows())
            if (WcWindowState(*Doc) != 1) return true;
        return false;
    };
    // Counts only marks whose document has a window in the frame, the same list UndoMinimizeAll
    // walks.
    H.HasMinimizedByCommand = [] {
        const std::vector<TDoc*> Windows = WcDocWindows();
        for (const auto& Mark : WcMinimizedMarks())
            if (std::find(Windows.begin(), Windows.end(), Mark.first) != Windows.end()) return true;
        return false;
    };
    TCheckedStateHooks& Checked = CheckedStateHooks();
    Checked.SideBySide = [] { return DocDispatcher() && DocDispatcher()->SideBySideOn(); };
}

} // namespace qv
