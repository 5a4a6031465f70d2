// The dispatcher's work on the views of all open documents: two documents side
// by side, re-layout and re-formatting of every window, the Find highlights,
// the palette, the view elements of a view, and fast navigation.
#include "shell/DocDisp.h"

#include "commands/Command.h"
#include "document/Doc.h"
#include "document/Fields.h"
#include "document/Services.h"
#include "foundation/Colors.h"
#include "foundation/Options.h"
#include "layout/ViewScrolling.h"

#include <algorithm>

namespace qv {

namespace {

// Internal option bits of side-by-side viewing.
constexpr int32_t SideBySideHorizontalBit = 0x80000;   // one above the other
constexpr int32_t SideBySideSyncScrollBit = 0x1000;    // the second follows the first's scroll position

class TSoundsHeld {
public:
    explicit TSoundsHeld(const TDispatcherWindowHooks& Hooks) : FHooks(Hooks) {
        if (FHooks.SuspendSounds) FHooks.SuspendSounds(true);
    }
    ~TSoundsHeld() {
        if (FHooks.SuspendSounds) FHooks.SuspendSounds(false);
    }
    TSoundsHeld(const TSoundsHeld&) = delete;
    TSoundsHeld& operator=(const TSoundsHeld&) = delete;

private:
    const TDispatcherWindowHooks& FHooks;
};

TDocWindowPlacement PlacementOf(const TDispatcherWindowHooks& Hooks, TDoc& Doc) {
    return Hooks.GetWindowPlacement ? Hooks.GetWindowPlacement(Doc) : TDocWindowPlacement{};
}

void Place(const TDispatcherWindowHooks& Hooks, TDoc& Doc, const TDocWindowPlacement& P) {
    if (Hooks.SetWindowPlacement) Hooks.SetWindowPlacement(Doc, P);
}

// Normal state keeping the window's own rectangle.
void MakeNormal(const TDispatcherWindowHooks& Hooks, TDoc& Doc) {
    TDocWindowPlacement P = PlacementOf(Hooks, Doc);
    P.ShowState = 0;
    Place(Hooks, Doc, P);
}

} // namespace

// ---------------------------------------------------------------------------
// Side by side

void TDocDispatcher::ApplySideBySideZoom(TDoc& Doc, int32_t Percent, int32_t Kind) {
    // What the valued zoom command does for the document made current.
    TCurrentDocScope Current(&Doc);
    Doc.Zoom = std::clamp(Percent, 10, 500);
    Doc.SetZoomMode(std::clamp(Kind, 0, 4));
}

void TDocDispatcher::SideBySide(TDoc* First, TDoc* Second) {
    TSideBySideState& S = FSideBySide;
    if (First && Second && First != Second && Contains(First) && Contains(Second)) {
        Second->SetViewMode(First->ViewMode);
        const bool WasOn = S.On;
        S.First = First;
        S.Second = Second;
        Flags |= ddfSideBySide;
        if (!WasOn) {
            S.WasActive = ActiveDoc();
            S.Placement[0] = PlacementOf(Hooks, *First);
            S.Placement[1] = PlacementOf(Hooks, *Second);
            // The second comes back maximised when the first was (the frame
            // shows all children maximised or none).
            if (S.Placement[0].ShowState == 2) S.Placement[1].ShowState = 2;
            S.Zoom[0] = First->Zoom;
            S.ZoomKind[0] = First->FitMode;
            S.Zoom[1] = Second->Zoom;
            S.ZoomKind[1] = Second->FitMode;
        }
        if (TDoc* Active = ActiveDoc(); Active && Contains(Active)) MakeNormal(Hooks, *Active);
        MakeNormal(Hooks, *First);
        MakeNormal(Hooks, *Second);

        TSize Area = Hooks.DocumentArea ? Hooks.DocumentArea() : TSize{};
        Area.Cx -= 4;
        Area.Cy -= 4;
        TDocWindowPlacement A, B;
        if (Options.Internal.Flags & SideBySideHorizontalBit) {
            A.Normal = TRect{0, 0, Area.Cx, Area.Cy / 2};
            B.Normal = TRect{0, Area.Cy / 2, Area.Cx, Area.Cy / 2 + Area.Cy / 2};
        } else {
            A.Normal = TRect{0, 0, Area.Cx / 2, Area.Cy};
            B.Normal = TRect{Area.Cx / 2, 0, Area.Cx / 2 + Area.Cx / 2, Area.Cy};
        }
        Place(Hooks, *First, A);
        Place(Hooks, *Second, B);

        const int32_t Zoom = std::clamp(Options.Internal.SideBySide_Zoom, 10, 500);
        const int32_t Kind = std::clamp<int32_t>(Options.Internal.SideBySide_ZoomKind, 0, 4);
        ApplySideBySideZoom(*First, Zoom, Kind);
        ApplySideBySideZoom(*Second, Zoom, Kind);

        if (Hooks.BringWindowToFront) Hooks.BringWindowToFront(*Second);
        {
            TSoundsHeld Quiet(Hooks);
            ActivateDoc(*First);
        }
        if (!WasOn && (Options.Internal.Flags & SideBySideSyncScrollBit)) Second->SetScrollPos(First->ScrollOrigin);
        // The view's scrolling keeps the pair's offset when synchronised scrolling is on.
        SetSideBySidePair(First, Second);
        SetSynchronisedScrolling((Options.Internal.Flags & SideBySideSyncScrollBit) != 0);
        S.On = true;
        RequestUIUpdate();
        return;
    }
    if (First || Second) return;   // a pair needs two different open documents
    EndSideBySide(nullptr);
}

void TDocDispatcher::SwapSideBySide() {
    TSideBySideState& S = FSideBySide;
    if (!S.On || !S.First || !S.Second) return;
    const TDocWindowPlacement A = PlacementOf(Hooks, *S.First), B = PlacementOf(Hooks, *S.Second);
    std::swap(S.First, S.Second);
    std::swap(S.Placement[0], S.Placement[1]);
    std::swap(S.Zoom[0], S.Zoom[1]);
    std::swap(S.ZoomKind[0], S.ZoomKind[1]);
    // Each window takes the other's place: the new first stands where the old one stood.
    Place(Hooks, *S.First, A);
    Place(Hooks, *S.Second, B);
    SetSideBySidePair(S.First, S.Second);
    RequestUIUpdate();
}

void TDocDispatcher::EndSideBySide(TDoc* Leaving) {
    TSideBySideState& S = FSideBySide;
    // The view's scrolling forgets the pair before either document can go.
    SetSideBySidePair(nullptr, nullptr);
    Flags &= uint16_t(~ddfSideBySide);
    TDoc* const Pair[2] = {S.First, S.Second};
    for (int I = 1; I >= 0; --I) {
        TDoc* Doc = Pair[I];
        // A document on its way out is not put back: placing its window would
        // change the state of the one that stays (document windows are
        // maximised together or not at all).
        if (!Doc || Doc == Leaving || !Contains(Doc)) continue;
        Place(Hooks, *Doc, S.Placement[I]);
        ApplySideBySideZoom(*Doc, S.Zoom[I], S.ZoomKind[I]);
    }
    if (S.WasActive && S.WasActive != Leaving && Contains(S.WasActive)) {
        TSoundsHeld Quiet(Hooks);
        ActivateDoc(*S.WasActive);
    }
    S = TSideBySideState{};
    RequestUIUpdate();
}

// ---------------------------------------------------------------------------
// All documents

void TDocDispatcher::RelayoutAll() {
    for (TDoc* Doc : FDocuments) {
        if (Hooks.IsWindowMinimized && Hooks.IsWindowMinimized(*Doc)) continue;
        if (DocWindowHooks().ArrangeControls) DocWindowHooks().ArrangeControls(*Doc);
        {
            // No caret or status updates while the zoom is applied again.
            TStateSwitchGuard Held(*Doc, dsCaretUpdates, false);
            Doc->SetZoom(Doc->Zoom);
        }
        if (DocWindowHooks().RecreateCaret) DocWindowHooks().RecreateCaret(*Doc);
    }
    if (Hooks.RefreshUI) Hooks.RefreshUI();
}

void TDocDispatcher::ReformatAll() {
    for (TDoc* Doc : FDocuments) Doc->RelayoutAll();
}

void TDocDispatcher::ClearFindHighlights() {
    for (auto It = FDocuments.rbegin(); It != FDocuments.rend(); ++It) (*It)->ClearFindHighlight();
    RequestUIUpdate();
}

void TDocDispatcher::SelectPalette(TDoc* Doc) {
    if (!Doc) return;
    if (Doc->PrintPreview) ColorManager().UseDefaultPalette();
    else ColorManager().UseSchemePalette();
}

void ApplyViewElementsFor(TDoc* Doc) {
    if (!Doc) return;
    TCurrentDocScope Current(Doc);
    const bool Preview = Doc->PrintPreview;
    // The rulers, scroll bars and status bar: the view options are the normal
    // view's live set (the view commands change them there), and a window in
    // print preview arranges itself by the preview set (TDocForm::ArrangeControls),
    // so neither is copied over the other here; what is left is the mouse mode.
    const uint8_t Wanted = Preview ? uint8_t(std::min<int>(OptionsHolder().PreviewView.MouseMode, 6)) : 0;
    const auto& MouseMode = CommandHooks().MouseMode;
    const uint8_t Now = MouseMode ? MouseMode() : 0;
    if (Now != Wanted) CommandManager().ExecuteCommand(700 + Wanted);
}

// ---------------------------------------------------------------------------
// Fast navigation

bool TDocDispatcher::GoToFastNavSlot(int32_t Slot) {
    if (Slot < 0 || Slot > 9) return false;
    ValidateFastNavSlots();
    TFastNavSlot& S = FastNavSlot(Slot);
    if (!S.Doc) return false;

    TReturnPlace& Back = DispatcherReturnPlace();
    if (!Back.Doc) {
        if (TDoc* From = ActiveDoc()) {
            Back.Doc = From;
            Back.Caret = From->Caret;
            Back.Selection = TPooledFragment(CloneFragment(*From->Selection));
        }
    }

    TDoc& D = *S.Doc;
    ActivateDoc(D);
    if (D.EditedHeaderFooter) D.ToggleHeaderFooterEditing(D.EditedHeaderFooter, D.HeaderFooterEditPage, D.SavedCaret);

    TPooledFragment Ranges = AcquirePooledFragment();
    Ranges->SetRangeCount(0);
    bool AllEmpty = true;
    for (TField* Mark : S.Marks) {
        TDocRange R{};
        D.GetFieldRange(*Mark, R);
        Ranges->InsertRange(Ranges->RangeCount(), R);
        if (R.Start.Par != R.End.Par || R.Start.Offset != R.End.Offset) AllEmpty = false;
    }
    {
        TStateSwitchGuard KeepView(D, dsKeepView, true);
        if (Ranges->RangeCount() > 0) {
            const TDocPos& Start = Ranges->GetRange(0)->Start;
            D.MoveCaretTo(Start.Par, Start.Offset, 0, Start.Line);
        }
        if (AllEmpty) D.ClearSelection(0);
        else D.Selection->AssignMemory(*Ranges);
        D.SelectionChanged();
    }
    {
        TStateSwitchGuard Changing(D, dsViewChanging, true);
        D.ScrollCaretIntoView(1);
    }
    RequestUIUpdate();
    D.Repaint();
    return true;
}

} // namespace qv
