/*
 * Decides which bars the toolbar band shows, when the band may hide and whether the Document Bar
 * and Control Board appear, then runs the refresh steps on the frame. The decision functions
 * depend only on their arguments and keep no state, so the same input gives the same answer. Bar
 * sets travel between them as 32-bit masks with one bit per bar index. RunInterfaceRefresh calls
 * none of these functions itself; it fixes the order of the target's steps and what holds around
 * them.
 */
#include "shell/InterfaceRefresh.h"

#include "commands/Command.h"

#include <algorithm>

namespace qv {

// The position is the bar index, so the order must match TBandBar; a missing entry would shift the
// later captions and leave a null pointer at the end.
const std::array<const char*, BandBarCount> BandBarNames = {
    "File",          "Edit",        "Font",           "Paragraph",         "Insert",         "View",
    "Tools",         "Custom 1",    "Custom 2",       "Custom 3",          "Hyperlink\rHistory",
    "Hyperlink",     "Table of\rContents",            "Index",             "Document\rProject",
    "Header &\rFooter",             "Bulleted List",  "Numbered List",     "View Side\rBy Side",
    "Table",         "Picture",     "Horizontal\rLine", "Footnote",        "Endnote",
    "Footnote &\rEndnote",          "Section\rBreak", "Spotlight",         "Split",
    "Drop Cap",      "Print\rPreview", "Help",        "Document Bar"};

namespace {

// The unsigned 1 matters for bar 31, the top bit. Bar must be 0 to 31, as a wider shift is
// undefined.
constexpr uint32_t BandBarBit(int Bar) { return 1u << Bar; }

} // namespace

uint32_t ComputeBandMask(const TBandMaskInput& In) {
    // Bit 31 is in neither starting mask, so the Document Bar appears only through its own test
    // below.
    uint32_t Mask = In.ToolbarStyle == 0 ? 0x7FFFFFFFu : (ContextBarsMask | BandBarBit(bbCustom1));
    if (!(In.Customizing && In.CustomizeContextBars))
        Mask &= ~ContextBarsMask;
    // Bar 14 lies inside ContextBarsMask, so this must come after the clearing above.
    if (In.ProjectOpen && !In.Customizing)
        Mask |= BandBarBit(bbDocumentProject);
    if (In.DocBarOn && In.DocBarAlign == 0 &&
        (!In.DocBarOnlyWithSeveral || In.OpenDocuments > 1 || In.Customizing))
        Mask |= BandBarBit(bbDocumentBar);
    if (In.HasDocument && !In.Customizing) {
        auto Add = [&Mask](bool When, int Bar) {
            if (When)
                Mask |= BandBarBit(Bar);
        };
        Add(In.HeaderFooterEditing, bbHeaderFooter);
        Add(In.ListKind == 1, bbBulletedList);
        Add(In.ListKind == 2, bbNumberedList);
        Add(In.SideBySide, bbSideBySide);
        Add(In.SelectionInOneTable, bbTable);
        Add(In.PicturesSelected, bbPicture);
        Add(In.HorizontalLinesSelected, bbHorizontalLine);
        Add(In.TouchesTableOfContents, bbTableOfContents);
        Add(In.TouchesIndex, bbIndex);
        Add(In.TouchesHyperlink, bbHyperlink);
        // The two footnote flags select one of three bars, so a mixed selection shows only the
        // combined one.
        Add(In.FootnotesSelected && !In.EndnotesSelected, bbFootnote);
        Add(In.EndnotesSelected && !In.FootnotesSelected, bbEndnote);
        Add(In.FootnotesSelected && In.EndnotesSelected, bbFootnoteEndnote);
        Add(In.SectionBreakSelected, bbSectionBreak);
        Add(In.Spotlight, bbSpotlight);
        Add(In.Split, bbSplit);
        Add(In.PrintPreview, bbPrintPreview);
        Add(In.HyperlinkHistory, bbHyperlinkHistory);
        Add(In.DropCap, bbDropCap);
    }
    // Runs last so that a disabled bar stays out whatever added it; indexes out of range are
    // skipped before they reach the shift.
    for (int Bar : In.DisabledBars)
        if (Bar >= 0 && Bar < BandBarCount)
            Mask &= ~BandBarBit(Bar);
    return Mask;
}

int NewestShownBar(uint32_t OldMask, uint32_t NewMask) {
    // Bits set now but not before: if bars 19 and 20 both appear, the result is 20.
    const uint32_t Appeared = NewMask & ~OldMask;
    for (int Bar = BandBarCount - 1; Bar >= 10; --Bar)
        if (Appeared & BandBarBit(Bar))
            return Bar;
    return -1;
}

bool BandAutoHides(bool Customizing, int32_t ToolbarsOption, bool FullScreen, uint32_t FsGui) {
    if (Customizing)
        return false;
    return ToolbarsOption == 2 || (FullScreen && ToolbarsOption == 1 && !(FsGui & 0x02));
}

// The order of the tests is the priority: customising or a band just shown wins over everything,
// and the next four states hide it wherever the mouse is.
bool BandMayHide(const TBandHideInput& In) {
    if (In.Customizing || In.JustShown) return false;
    if (In.Starting || In.ApplicationInactive || In.FrameDisabled || In.Tracking) return true;
    const TPoint M = In.Mouse;
    const TRect& C = In.Client;
    bool AtEdge;
    switch (In.ToolbarAlign) {
    case 1:
        // With Left 0 and a border of 4, X up to 6 counts as the edge.
        AtEdge = M.X < C.Left + In.FrameBorder + 3 && M.Y >= C.Top - 10 && M.Y < C.Bottom + 10;
        break;
    case 2:
        AtEdge = M.X >= C.Right - In.FrameBorder - 3 && M.Y >= C.Top - 10 && M.Y < C.Bottom + 10;
        break;
    default:
        AtEdge = M.Y < C.Top + 3 && M.X >= C.Left - 10 && M.X < C.Right + 10;
        break;
    }
    if (AtEdge) return false;
    // A hidden band stays hidden away from the edge, so its rectangle is not consulted.
    if (In.BandHidden) return true;
    const TRect& B = In.Band;
    const bool Near = M.X >= B.Left - 10 && M.X < B.Right + 10 && M.Y >= B.Top - 10 && M.Y < B.Bottom + 10;
    return !Near && In.CanAutoHide;
}

uint8_t BandBarLayoutFlags(int32_t ToolbarAlign, bool Floating) {
    switch (ToolbarAlign) {
    case 1: return 14;
    case 2: return 13;
    default: return Floating ? 11 : 3;
    }
}

bool DocBarShown(const TDocBarInput& In) {
    if (!In.DocBarOn || !In.HasActiveDocument)
        return false;
    if (In.OnlyWithSeveral && In.OpenDocuments <= 1 && !In.Customizing)
        return false;
    const bool InBand = In.DocBarAlign == 0;
    if (In.Customizing && !InBand)
        return false;
    // Inside the band the bar follows the toolbars option, and full screen is not considered here.
    if (InBand)
        return In.ToolbarsOption != 0;
    return !(In.FullScreen && !(In.FsGui & 0x20));
}

bool ControlBoardShown(const TControlBoardInput& In) {
    return !In.Customizing && In.ControlBoardOn && In.HasActiveDocument && !In.PrintPreview &&
           !(In.FullScreen && !(In.FsGui & 0x10));
}

int32_t NewControlBoardWidth(int32_t ScreenWidth, int32_t MinimumWidth, int32_t StoredWidth) {
    // StoredWidth is added to the minimum: on a 1920 screen, 200 + 300 gives 500, while 200 + 900
    // is cut to 960.
    return std::min(ScreenWidth / 2, MinimumWidth + StoredWidth);
}

namespace {

// Holds the frame's realignment back for the refresh, also when a step raises.
class TRealignmentHold {
public:
    explicit TRealignmentHold(TRefreshTarget& Target) : FTarget(Target) { FTarget.HoldRealignment(true); }
    ~TRealignmentHold() { FTarget.HoldRealignment(false); }
    // A copy would release the hold a second time when destroyed.
    TRealignmentHold(const TRealignmentHold&) = delete;
    TRealignmentHold& operator=(const TRealignmentHold&) = delete;

private:
    TRefreshTarget& FTarget;
};

} // namespace

void RunInterfaceRefresh(TRefreshTarget& Target, TDoc* ActiveDocument) {
    if (Target.RefreshLocked())
        return;
    TCurrentDocScope Current(ActiveDocument);
    if (ActiveDocument)
        Target.CollectSelectionFields(*ActiveDocument);
    // Declared after Current, so it is destroyed first: realignment is released while the active
    // document is still the command target.
    TRealignmentHold Hold(Target);
    Target.UpdateMainMenu();
    Target.RefreshCommandBars();
    Target.PlaceBand();
    if (ActiveDocument)
        Target.UpdateFloatingToolbar(*ActiveDocument);
    Target.RefreshControlBoard();
    Target.RefreshStatusTexts();
    Target.RefreshDocBar();
    Target.RefreshGoToWindow();
    Target.EnforceDockingOrder();
}

} // namespace qv
