// The view group (6000-8999): view settings, the side panel's panes, zoom,
// full screen, header and footer editing, view modes, white space, Spotlight
// and the split view.
#include "commands/ViewCommands.h"

#include "commands/CheckedState.h"
#include "commands/Command.h"
#include "commands/CommandBarParts.h"
#include "commands/ZoomCommands.h"
#include "document/Doc.h"
#include "document/Sections.h"
#include "document/Services.h"
#include "document/ViewState.h"
#include "foundation/DialogSupport.h"
#include "foundation/MsgBox.h"
#include "foundation/Options.h"
#include "foundation/SystemServices.h"
#include "layout/SplitView.h"
#include "layout/Spotlight.h"
#include "shell/DocDisp.h"
#include "shell/MainForm.h"

#include <algorithm>
#include <map>
#include <memory>
#include <set>

namespace qv {

namespace {

// View flag bits ("Flags" of "View").
constexpr uint16_t VfHideWhiteSpace = 0x08;
constexpr uint16_t VfMarginBorders = 0x20;
constexpr uint16_t VfSpecialSymbols = 0x40;
constexpr uint16_t VfDocBarExtensions = 0x80;
constexpr uint16_t VfDocBarOnlyWithSeveral = 0x100;
constexpr uint16_t VfSortDocBar = 0x400;
constexpr uint16_t VfHorizontalCaptions = 0x800;
constexpr uint16_t VfDimInactivePane = 0x2000;
constexpr uint16_t VfFollowLinksIntoPane = 0x4000;
// "FS_GUI": what stays in full screen.
constexpr int32_t FsToolbars = 0x02, FsRulers = 0x04, FsScrollBars = 0x08, FsControlBoard = 0x10, FsDocBar = 0x20,
                  FsStatusBar = 0x40;
// "Spotlight": the settings were never chosen.
constexpr uint16_t SpotlightUnchosen = 0x80;

constexpr uint8_t VcSameAsPreviousMessage = 20;
const char* const VcSameAsPreviousText =
    "Do you want to remove this header/footer and use that of the previous section instead?";

bool VcRefuse(uint8_t Reason) {
    CommandManager().SetReason(Reason);
    return false;
}

bool VcFullScreen() { return MainForm() && MainForm()->FullScreen; }

// The window element may show: outside full screen, or "FS_GUI" keeps it.
bool VcElementAllowed(int32_t Bit) { return !VcFullScreen() || (Options.View.FS_GUI & Bit) != 0; }

void VcRefreshUI() {
    if (MainForm()) MainForm()->RefreshUI();
    else RequestUIUpdate();
}

void VcRebuildDocBar() {
    if (ViewCommandServices().RebuildDocBar) ViewCommandServices().RebuildDocBar();
}

std::vector<TDoc*> VcOpenDocs() { return DocDispatcher() ? DocDispatcher()->Documents() : std::vector<TDoc*>{}; }

void VcRelayoutAll() {
    if (DocDispatcher()) DocDispatcher()->RelayoutAll();
}

bool VcWindowMaximized(TDoc& Doc) { return MainForm() && MainForm()->IsDocWindowMaximized(Doc); }

void VcPublishElementSet(TDoc* Doc) {
    if (Doc && Doc->PrintPreview) {
        const TViewSettings& P = OptionsHolder().PreviewView;
        Options.View.Ruler = P.Ruler;
        Options.View.VerRuler = P.VerRuler;
        Options.View.ScrollBars = P.ScrollBars;
        Options.View.StatusBar = P.StatusBar;
        return;
    }
    TViewSettings& N = OptionsHolder().NormalView;
    N.Ruler = Options.View.Ruler;
    N.VerRuler = Options.View.VerRuler;
    N.ScrollBars = Options.View.ScrollBars;
    N.StatusBar = Options.View.StatusBar;
}

// Flips one element of the set the current mode uses. The editing set lives in
// TOptions (the windows read it there); the preview set in the holder.
void VcFlipElement(TDoc* Doc, uint8_t TViewSettings::*Member, uint8_t Mask, uint8_t TViewOptions::*Shown) {
    if (Doc && Doc->PrintPreview) {
        TViewSettings& P = OptionsHolder().PreviewView;
        P.*Member = uint8_t(P.*Member ^ Mask);
        VcPublishElementSet(Doc);
        return;
    }
    Options.View.*Shown = uint8_t(Options.View.*Shown ^ Mask);
    VcPublishElementSet(Doc);
}

bool VcDocBarCommandEnabled(TDoc* Doc) {
    if (!Doc) return false;
    if ((Options.View.Flags & VfDocBarOnlyWithSeveral) && VcOpenDocs().size() < 2) return false;
    if (VcFullScreen() && !(Options.View.FS_GUI & FsDocBar) && Options.View.DocBarAlign != 0) return VcRefuse(27);
    return true;
}

bool VcHeaderFooterEdited(TDoc* Doc) {
    if (!Doc) return false;
    if (!Doc->EditedHeaderFooter) return VcRefuse(93);
    return true;
}

bool VcSplitOpen(TDoc* Doc) {
    if (!Doc) return false;
    if (!SplitOpen(*Doc)) return VcRefuse(106);
    return true;
}

bool VcDocMapCheck(TDoc* Doc, int32_t Id) {
    if (!Doc) return false;
    TViewCommandServices& S = ViewCommandServices();
    if (!S.DocMapExists || !S.DocMapExists() || !S.DocMapCommandEnabled) return VcRefuse(0);
    if (!S.DocMapCommandEnabled(6570)) {
        const int32_t Levels = Options.View.DocMap_Lvls;
        return VcRefuse(Levels == 0 ? 59 : Levels == 1 ? 60 : 61);
    }
    if ((Id == 6582 || Id == 6583) && !S.DocMapCommandEnabled(Id)) return VcRefuse(Id == 6582 ? 62 : 63);
    return true;
}

// ---- Per-document records ----------------------------------------------------

struct TVcPlacementRecord {
    TDoc* Doc;
    TDocWindowPlacement Placement;
};
// The command manager's placement block of full screen.
std::vector<TVcPlacementRecord>& VcPlacements() {
    static std::vector<TVcPlacementRecord> Records;
    return Records;
}

// ---- Header and footer -------------------------------------------------------

// The position of a page within its section (0 for the section's first page).
int32_t VcPageInSection(TDoc& Doc, int32_t Page) {
    TSection* S = Doc.PageSection(Page);
    int32_t N = 0;
    while (Page - N - 1 >= 0 && Doc.PageSection(Page - N - 1) == S) ++N;
    return N;
}

// Show previous (7400) and Show next (7401) header or footer.
void VcShowNeighbourHeaderFooter(TDoc& Doc, bool Next) {
    TField* Edited = Doc.EditedHeaderFooter;
    if (!Edited) return;
    const int32_t P = Doc.HeaderFooterEditPage;
    TSection* S = Doc.PageSection(P);
    const bool Header = Doc.PageHeaderField(P) == Edited;
    auto Qualifies = [&](int32_t Page) -> TField* {
        TField* Field = Header ? Doc.PageHeaderField(Page) : Doc.PageFooterField(Page);
        if (!Field) return nullptr;
        TSection* Section = Doc.PageSection(Page);
        if (Section == S && Field == Edited) return nullptr;
        int32_t Switches = 0;
        if (Section) Switches = (Section->PageParams.TitlePage ? 1 : 0) + (Section->PageParams.FacingPages ? 1 : 0);
        if (VcPageInSection(Doc, Page) > Switches) return nullptr;
        return Field;
    };
    auto Edit = [&](TField* Field, int32_t Page) { Doc.EditHeaderFooter(Field, Page); };
    if (!Next) {
        for (int32_t Page = P - 1; Page >= 0; --Page)
            if (TField* Field = Qualifies(Page)) return Edit(Field, Page);
        return;
    }
    for (int32_t Page = P + 1;; ++Page) {
        // The walk goes on to the end, laying out further pages while the
        // document is not paginated completely.
        while (Page >= Doc.PageCount() && !Doc.Switch(dsPaginationComplete)) {
            const int32_t Before = Doc.PageCount();
            Doc.Paginate(std::max(0, Before - 1), Before + 2);
            if (Doc.PageCount() <= Before) break;
        }
        if (Page >= Doc.PageCount()) return;
        if (TField* Field = Qualifies(Page)) return Edit(Field, Page);
    }
}

// ---- White space and Spotlight ---------------------------------------------

void VcToggleWhiteSpace() {
    Options.View.Flags ^= VfHideWhiteSpace;
    for (TDoc* Doc : VcOpenDocs()) {
        TDoc& D = *Doc;
        D.PushStateOn(dsNoRepaint);
        D.PushStateOn(dsViewChanging);
        D.PushStateOn(dsKeepView);
        D.PushStateOn(dsKeepShapeSelection);
        struct TPop {
            TDoc& D;
            ~TPop() { D.PopStates(4); }
        } Pop{D};
        const int32_t OldScroll = D.ScrollOrigin.Y;
        const int32_t Page = D.PageCount() > 0 ? D.LastVisiblePage() : -1;
        TRect Before{};
        if (Page >= 0) D.GetPageRect(Page, Before);
        D.RelayoutAll();
        if (Page < 0) continue;
        while (D.PageCount() <= Page && !D.Switch(dsPaginationComplete)) {
            const int32_t Count = D.PageCount();
            D.Paginate(std::max(0, Count - 1), Page + 1);
            if (D.PageCount() <= Count) break;
        }
        if (D.PageCount() <= Page) continue;
        TRect After{};
        D.GetPageRect(Page, After);
        D.ScrollVertTo(After.Top + OldScroll - Before.Top);
    }
    for (TDoc* Doc : VcOpenDocs()) Doc->Repaint();
}

// A document's Spotlight on or off (8120, 8122), after the first-use dialog.
void VcToggleSpotlight(TDoc& Doc) {
    TViewCommandServices& S = ViewCommandServices();
    if (Options.View.Spotlight & SpotlightUnchosen) {
        uint16_t Settings = Options.View.Spotlight;
        int32_t Height = Options.View.SpotlightH;
        const bool Ok = S.RunSpotlightDialog && S.RunSpotlightDialog(Settings, Height);
        if (!Ok) return;
        Options.View.Spotlight = Settings;
        Options.View.SpotlightH = Height;
    }
    const bool On = !Doc.SpotlightActive();
    SetSpotlightOn(Doc, On);
    if (Options.View.Spotlight & slCentre) {
        const int32_t Scroll = Doc.ScrollOrigin.Y;
        Doc.ArrangePages();
        if (On) {
            Doc.RequestSpotlightRefresh();
        } else {
            TStateSwitchGuard Hold(Doc, dsViewChanging, true);
            Doc.ScrollVertTo(Scroll - ScreenHeight / 2);
        }
    }
    Doc.Repaint();
}

void VcRunSpotlightSettings() {
    TViewCommandServices& S = ViewCommandServices();
    uint16_t Settings = Options.View.Spotlight;
    int32_t Height = Options.View.SpotlightH;
    const bool Ok = S.RunSpotlightDialog && S.RunSpotlightDialog(Settings, Height);
    if (!Ok) return;
    Options.View.Spotlight = Settings;
    Options.View.SpotlightH = Height;
    for (TDoc* Doc : VcOpenDocs()) {
        if (!Doc->SpotlightActive()) continue;
        Doc->ArrangePages();
        Doc->RequestSpotlightRefresh();
        Doc->Repaint();
    }
}

// ---- Zoom ------------------------------------------------------------------

void VcZoomStep(TDoc& Doc, bool In) {
    TZoomStepParams Step;
    Step.ZoomIn = In ? 1 : 0;
    Step.Step = 10;
    Step.Anchor.WindowPoint = TPoint{Doc.ViewSize.Cx / 2, Doc.ViewSize.Cy / 2};
    Step.Anchor.DocPoint = TPoint{Doc.ScrollOrigin.X + Doc.ViewSize.Cx / 2, Doc.ScrollOrigin.Y + Doc.ViewSize.Cy / 2};
    CommandManager().ExecuteValuedCommand(cmZoomByStep, &Step);
    if (ViewCommandServices().RefreshDocWindow) ViewCommandServices().RefreshDocWindow(Doc);
}

// ---- The special symbols -------------------------------------------------------

void VcToggleSpecialSymbols() {
    Options.View.Flags ^= VfSpecialSymbols;
    TDoc* Active = ActiveDoc();
    const bool All = !Active || !VcWindowMaximized(*Active);
    for (TDoc* Doc : VcOpenDocs()) {
        if (SplitOpen(*Doc)) Doc->SetSwitch(dsInactivePaneStale, true);
        if (All || Doc == Active) Doc->Repaint();
    }
    TViewCommandServices& S = ViewCommandServices();
    if (S.ClipLibraryPaneExists && S.ClipLibraryPaneExists() && S.MarkClipLibraryRefresh) S.MarkClipLibraryRefresh();
}

void VcOpenOrHideVizo() {
    TDocDispatcher* D = DocDispatcher();
    if (!D) return;
    TDoc* Vizo = D->Hooks.VizoBankDoc ? D->Hooks.VizoBankDoc() : nullptr;
    if (Vizo && D->Contains(Vizo)) {
        D->RemoveDoc(Vizo, false);
        return;
    }
    D->OpenDoc(VizoBankMarkerPath, 7, 0);
}

class TViewGroup : public TCommandGroup {
public:
    bool IsEnabled(int32_t Id) override { return IsViewCommandEnabled(Id); }
    void Execute(int32_t Id) override { ExecuteViewCommand(Id); }
};

} // namespace

std::function<void(int32_t)>& ContextMenuControlHandler() {
    static std::function<void(int32_t)> Handler;
    return Handler;
}

TViewCommandServices& ViewCommandServices() {
    static TViewCommandServices Services;
    return Services;
}

TSideBySideRestore& SideBySideRestore() {
    static TSideBySideRestore Restore;
    return Restore;
}

bool DocTextHidden(const TDoc& Doc) { return Doc.Switch(dsMainTextHidden); }

void ForgetDocInViewCommands(const TDoc& Doc) {
    auto& Records = VcPlacements();
    Records.erase(std::remove_if(Records.begin(), Records.end(),
                                 [&Doc](const TVcPlacementRecord& R) { return R.Doc == &Doc; }),
                  Records.end());
    TSideBySideRestore& R = SideBySideRestore();
    if (R.First == &Doc || R.Second == &Doc) R = TSideBySideRestore{};
}

bool IsViewCommandEnabled(int32_t Id) {
    TDoc* Doc = CurrentDoc();
    TCommandManager& M = CommandManager();
    if ((Id >= 6420 && Id <= 6430) || (Id >= 6450 && Id <= 6460)) return true;
    if (Id >= 6070 && Id <= 6072) return VcElementAllowed(FsToolbars) || VcRefuse(27);
    if (Id >= 6075 && Id <= 6077)
        return Options.View.Toolbars != 0 && M.IsEnabled(6071) && Options.View.ToolbarStyle == 0;
    if (Id == 6078 || Id == 6079) return Options.View.Toolbars != 0 && M.IsEnabled(6071);
    if (Id >= 6120 && Id <= 6124) return VcDocBarCommandEnabled(Doc) && Options.View.DocBar != 0;
    if (Id >= 6505 && Id <= 6507) return Options.View.ControlBoard != 0 && M.IsEnabled(6500);
    if ((Id >= 6570 && Id <= 6575) || (Id >= 6580 && Id <= 6583)) {
        if (Id == 6572 || Id == 6573 || Id == 6574) return Doc != nullptr;
        return VcDocMapCheck(Doc, Id);
    }
    switch (Id) {
    case 6140: return VcElementAllowed(FsStatusBar) || VcRefuse(27);
    case 6400: {
        // The Varodu Vizo opens only where the program holds one.
        TDocDispatcher* D = DocDispatcher();
        return (D && D->Hooks.VizoBankDoc) || VcRefuse(drNotAvailableYet);
    }
    case 6501: case 6502: case 7000: case 8121: return true;
    default: break;
    }
    if (!Doc) return false;
    switch (Id) {
    case 6000:
        if (Doc->PrintPreview) return VcRefuse(26);
        return true;
    case 6020:
        if (Doc->PrintPreview) return VcRefuse(26);
        if (Doc->ViewMode != 0) return VcRefuse(3);
        return true;
    case 6060: case 6065:
        if (Doc->ViewMode == 2) return VcRefuse(28);
        if (!VcElementAllowed(FsRulers)) return VcRefuse(27);
        if (Id == 6065 && Doc->ViewMode != 0) return VcRefuse(3);
        return true;
    case 6080: {
        if (!VcElementAllowed(FsScrollBars)) return VcRefuse(27);
        if (Doc->FitMode == 1 || Doc->FitMode == 2 || Doc->ViewMode == 2) return false;
        if (Doc->FitMode == 0) {
            Doc->UpdateMaxPageSizes();
            return Doc->ViewSize.Cx < Doc->MaxPageSizes.ZoomedWidth + 20;
        }
        return true;
    }
    case 6081: return VcElementAllowed(FsScrollBars) || VcRefuse(27);
    case 6100: return VcDocBarCommandEnabled(Doc);
    case 6131: case 6132: return VcDocBarCommandEnabled(Doc) && Options.View.DocBar != 0;
    case 6133:
        return VcDocBarCommandEnabled(Doc) && Options.View.DocBar != 0 &&
               (Options.View.DocBarAlign == 3 || Options.View.DocBarAlign == 4);
    case 6170: case 6172: case 6173:
        if (Doc->ViewMode != 0) return VcRefuse(3);
        return true;
    case 6171:
        if (Doc->ViewMode == 2) return VcRefuse(28);
        return true;
    case 6500:
        if (Doc->PrintPreview) return VcRefuse(26);
        return VcElementAllowed(FsControlBoard) || VcRefuse(27);
    case 6550: case 6551: {
        TViewCommandServices& S = ViewCommandServices();
        if (!S.DocMapExists || !S.DocMapExists() || !S.DocMapCommandEnabled) return false;
        return Options.View.DocMap_Lvls > 0 && S.DocMapCommandEnabled(6570);
    }
    case 7300: case 7350: case 7400: case 7401: case 7410: return VcHeaderFooterEdited(Doc);
    case 7340: {
        if (!VcHeaderFooterEdited(Doc)) return false;
        TSection* S = Doc->PageCount() > 0 ? Doc->PageSection(Doc->HeaderFooterEditPage) : nullptr;
        if (!S || Doc->SectionIndexOf(S) <= 0) return VcRefuse(33);
        return true;
    }
    case 8050: {
        if (!Doc->HasSelection() && !Doc->ActiveShape && !Doc->SelectionIsSingleObject()) return VcRefuse(7);
        if (Doc->HasSelection()) {
            TDocRange Whole{Doc->Selection->GetRange(0)->Start,
                            Doc->Selection->GetRange(Doc->Selection->RangeCount() - 1)->End};
            if (Doc->IsRangeVisible(Whole)) return VcRefuse(10);
        }
        return true;
    }
    case 8100: case 8101: case 8102: case 8120:
        if (Doc->PrintPreview) return VcRefuse(26);
        return true;
    case 8110:
        if (Doc->PrintPreview) return VcRefuse(26);
        if (Doc->ViewMode != 0) return VcRefuse(3);
        return true;
    case 8122:
        if (!Doc->SpotlightActive()) return VcRefuse(104);
        return true;
    case 8126: case 8127: case 8128: case 8129: case 8130: case 8131: case 8132: case 8133: return VcSplitOpen(Doc);
    default: return true;
    }
}

void ExecuteViewCommand(int32_t Id) {
    TDoc* Doc = CurrentDoc();
    TViewCommandServices& S = ViewCommandServices();
    TViewOptions& V = Options.View;
    if ((Id >= 6420 && Id <= 6430) || (Id >= 6450 && Id <= 6460) || (Id >= 6500 && Id <= 6507) || Id == 6510) {
        if (S.RunControlBoardCommand) S.RunControlBoardCommand(Id);
        VcRefreshUI();
        return;
    }
    if ((Id >= 6520 && Id <= 6528) || (Id >= 6560 && Id <= 6564) || Id == 6550 || Id == 6551 || Id == 6570 ||
        Id == 6571 || Id == 6575 || (Id >= 6580 && Id <= 6583) || Id == 6585) {
        if (Id >= 6520 && Id <= 6528) V.DocMap_Lvls = Id - 6520;
        if (Id >= 6560 && Id <= 6564) V.DocMap_FntSize = uint8_t(Id - 6560);
        if (S.RunDocMapCommand) S.RunDocMapCommand(Id);
        VcRefreshUI();
        return;
    }
    switch (Id) {
    case 6000: VcToggleSpecialSymbols(); break;
    case 6020:
        V.Flags ^= VfMarginBorders;
        if (Doc && VcWindowMaximized(*Doc)) Doc->Repaint();
        else VcRelayoutAll();
        break;
    case 6060: VcFlipElement(Doc, &TViewSettings::Ruler, 1, &TViewOptions::Ruler); VcRelayoutAll(); break;
    case 6065: VcFlipElement(Doc, &TViewSettings::VerRuler, 1, &TViewOptions::VerRuler); VcRelayoutAll(); break;
    case 6080: VcFlipElement(Doc, &TViewSettings::ScrollBars, 1, &TViewOptions::ScrollBars); VcRelayoutAll(); break;
    case 6081: VcFlipElement(Doc, &TViewSettings::ScrollBars, 2, &TViewOptions::ScrollBars); VcRelayoutAll(); break;
    case 6140: VcFlipElement(Doc, &TViewSettings::StatusBar, 1, &TViewOptions::StatusBar); break;
    case 6070: case 6071: case 6072:
        if ((V.Toolbars == 2 || Id == 6072) && S.BandVisible && S.BandVisible() && S.InvalidateBand) S.InvalidateBand();
        V.Toolbars = uint8_t(Id - 6070);
        VcRebuildDocBar();
        break;
    case 6075: case 6076: case 6077: V.ToolbarAlign = uint8_t(Id - 6075); break;
    case 6078: case 6079:
        V.ToolbarStyle = uint8_t(Id - 6078);
        ApplyInterfaceColor();
        break;
    case 6100: V.DocBar = V.DocBar ? 0 : 1; VcRebuildDocBar(); break;
    case 6120: case 6121: case 6122: case 6123: case 6124:
        V.DocBarAlign = uint8_t(Id - 6120);
        VcRebuildDocBar();
        break;
    case 6131: V.Flags ^= VfDocBarExtensions; VcRebuildDocBar(); break;
    case 6132:
        V.Flags ^= VfSortDocBar;
        if ((V.Flags & VfSortDocBar) && DocDispatcher()) DocDispatcher()->SortDocsByName();
        VcRebuildDocBar();
        break;
    case 6133: V.Flags ^= VfHorizontalCaptions; VcRebuildDocBar(); break;
    case 6160: {
        const bool Band = (S.BandVisible && S.BandVisible()) || V.Toolbars == 2;
        if (!Band || !BandDropDownCommand(cmZoom)) ExecuteViewCommand(6200);
        return;
    }
    case 6170: case 6171: case 6172: case 6173: case 6174: {
        static const int32_t Values[5] = {0x10000, 0x20000, 0x30000, 0x40000, 100};
        const int32_t Value = Values[Id - 6170];
        CommandManager().ExecuteValuedCommand(cmZoom, &Value);
        break;
    }
    case 6195: case 6196: if (Doc) VcZoomStep(*Doc, Id == 6196); break;
    case 6200:
        if (S.RunZoomDialog) S.RunZoomDialog();
        return;
    case 6400: VcOpenOrHideVizo(); break;
    case 6590: case 6591:
        // The control whose menu is open takes them; run otherwise (a hot key,
        // a bar), they open or close the Reveal Formatting groups.
        if (const auto& Handler = ContextMenuControlHandler()) Handler(Id);
        else HyperBoxMenuCommand(Id);
        return;
    case 7000: ToggleFullScreen(); return;
    case 7200:
        if (!Doc) break;
        if (V.Flags & VfHideWhiteSpace) VcToggleWhiteSpace();
        Doc->ToggleHeaderFooterEditing(nullptr, 0, TDocPos{UnsetInt32, 0, 0, 0});
        break;
    case 7300:
        if (!Doc) break;
        Doc->SetSwitch(dsMainTextHidden, !Doc->Switch(dsMainTextHidden));
        Doc->Repaint();
        break;
    case 7340: {
        if (!Doc) break;
        const bool Checked = CommandHooks().IsChecked && CommandHooks().IsChecked(7340) == 1;
        if (!Checked && ShowOptionalMessageBox(VcSameAsPreviousText, mkConfirmation, VcSameAsPreviousMessage) != mrYes)
            break;
        void* const Params[1] = {nullptr};
        Doc->PerformEdit(44, Params, -1);
        break;
    }
    case 7350: {
        if (!Doc || !Doc->EditedHeaderFooter) break;
        const int32_t Page = Doc->HeaderFooterEditPage;
        TCurrentDocScope Current(Doc);
        TField* Other = Doc->PageHeaderField(Page) == Doc->EditedHeaderFooter ? Doc->PageFooterField(Page)
                                                                                 : Doc->PageHeaderField(Page);
        if (Other) Doc->EditHeaderFooter(Other, Page);
        break;
    }
    case 7400: case 7401:
        if (Doc) {
            TCurrentDocScope Current(Doc);
            VcShowNeighbourHeaderFooter(*Doc, Id == 7401);
        }
        break;
    case 7410: ExecuteViewCommand(7200); return;
    case 8050: if (Doc) Doc->ScrollSelectionIntoView(); break;
    case 8100: if (Doc) Doc->SetViewMode(1); break;
    case 8101: if (Doc) Doc->SetViewMode(0); break;
    case 8102: if (Doc) Doc->SetViewMode(2); break;
    case 8110: VcToggleWhiteSpace(); break;
    case 8120: case 8122:
        if (Doc) {
            TCurrentDocScope Current(Doc);
            VcToggleSpotlight(*Doc);
        }
        break;
    case 8121: VcRunSpotlightSettings(); break;
    case 8125: case 8128: if (Doc) Doc->ToggleSplitView(); break;
    case 8126: if (Doc) Doc->SwapPanes(); break;
    case 8127: BandDropDownCommand(8127); break;
    case 8129: case 8130:
        if (!Doc) break;
        SplitState(*Doc).Vertical = Id == 8130;
        if (S.RefreshDocWindow) S.RefreshDocWindow(*Doc);
        else if (SplitViewHooks().RefreshLayout) SplitViewHooks().RefreshLayout(*Doc);
        OptionsHolder().StoreSplitOrientation();
        break;
    case 8131: V.Flags ^= VfDimInactivePane; VcRelayoutAll(); break;
    case 8132: V.Flags ^= VfFollowLinksIntoPane; break;
    case 8133: if (Doc) Doc->SwitchPane(false); break;
    default: break;
    }
    VcRefreshUI();
}

void ToggleFullScreen() {
    TMainForm* Form = MainForm();
    if (!Form) return;
    TViewCommandServices& S = ViewCommandServices();
    PlayEventSound(3020);
    if (S.CloseOverflowBars) S.CloseOverflowBars();
    const std::vector<TDoc*> Windows = S.DocWindows ? S.DocWindows() : std::vector<TDoc*>{};
    if (S.RefreshDocWindow)
        for (TDoc* Doc : Windows) S.RefreshDocWindow(*Doc);

    Form->FullScreen = !Form->FullScreen;
    const bool On = Form->FullScreen;
    DisableWindowAnimation();
    struct TAnimation {
        ~TAnimation() { RestoreWindowAnimation(); }
    } Animation;
    TDocDispatcher* D = DocDispatcher();
    const bool SideBySideWasOn = D && D->SideBySideOn();
    if (On) {
        if (SideBySideWasOn) {
            SideBySideRestore() = TSideBySideRestore{false, D->SideBySideFirst(), D->SideBySideSecond()};
            D->SideBySide(nullptr, nullptr);
        }
        auto& Records = VcPlacements();
        Records.clear();
        for (TDoc* Doc : Windows) {
            TDocWindowPlacement P;
            Form->GetDocWindowPlacement(*Doc, P.ShowState, P.Normal);
            Records.push_back({Doc, P});
        }
    }
    {
        // One maximised window stays maximised across the frame's change.
        const bool OneMaximised = Windows.size() == 1 && Form->IsDocWindowMaximized(*Windows[0]);
        if (S.SetFrameFullScreen) S.SetFrameFullScreen(On);
        if (OneMaximised) {
            TDocWindowPlacement P;
            Form->GetDocWindowPlacement(*Windows[0], P.ShowState, P.Normal);
            Form->SetDocWindowPlacement(*Windows[0], 2, P.Normal);
        }
        const std::vector<TDoc*> Now = S.DocWindows ? S.DocWindows() : std::vector<TDoc*>{};
        if (On) {
            if (SideBySideWasOn) {
                SideBySideRestore().Pending = true;
            } else if (TDoc* Active = Form->ActiveChildDoc()) {
                TDocWindowPlacement P;
                Form->GetDocWindowPlacement(*Active, P.ShowState, P.Normal);
                Form->SetDocWindowPlacement(*Active, 2, P.Normal);
            }
        } else {
            // Windows closed meanwhile have no record left to put back.
            for (const TVcPlacementRecord& R : VcPlacements())
                if (std::find(Now.begin(), Now.end(), R.Doc) != Now.end())
                    Form->SetDocWindowPlacement(*R.Doc, R.Placement.ShowState, R.Placement.Normal);
            VcPlacements().clear();
            if (SideBySideWasOn) {
                SideBySideRestore() = TSideBySideRestore{true, D->SideBySideFirst(), D->SideBySideSecond()};
            } else if (TDoc* Current = CurrentDoc()) {
                Form->ActivateDocWindow(*Current);
            }
        }
    }
    if (On && !(Options.View.FS_GUI & FsControlBoard) && Form->MouseMode == 6) CommandManager().ExecuteCommand(700);
    VcRebuildDocBar();
    Form->RefreshUI();
    if (S.InvalidateBand) S.InvalidateBand();
    if (S.RepaintFrame) S.RepaintFrame();
}

void InstallViewCommands() {
    CommandManager().SetGroup(cmgView, std::make_unique<TViewGroup>());
    TCheckedStateHooks& Checked = CheckedStateHooks();
    Checked.HideTextWhileHeaderFooter = [](TDoc& Doc) { return DocTextHidden(Doc); };
    // Checked while the page shows a header or footer of an earlier section.
    Checked.HeaderFooterFromPreviousSection = [](TDoc& Doc) {
        if (!Doc.EditedHeaderFooter || Doc.PageCount() == 0) return false;
        TSection* S = Doc.PageSection(Doc.HeaderFooterEditPage);
        if (!S) return false;
        const auto& Own = S->HeaderFooters;
        return std::find(Own.begin(), Own.end(), Doc.EditedHeaderFooter) == Own.end();
    };
    Checked.SplitView = [](TDoc& Doc) { return SplitOpen(Doc); };
    Checked.SplitDirection = [](TDoc& Doc) -> uint8_t { return SplitOpen(Doc) && SplitState(Doc).Vertical ? 1 : 0; };
}

} // namespace qv
