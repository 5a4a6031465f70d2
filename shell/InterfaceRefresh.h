#pragma once
// The interface refresh: menus, command bars, panels and the status bar are
// never updated at the moment something changes. A change requests a refresh
// (RequestUIUpdate); the idle hook runs RefreshUI once, which brings every piece
// of the frame in line with the active document and the options.
//
// The decisions (which bars of the band show, whether the band hides, where the
// Document Bar and the Control Board stand) are plain functions here; the
// frame's pieces are reached through TRefreshTarget, which the main window
// implements.
#include "platform/Types.h"

#include <array>
#include <cstdint>
#include <vector>

namespace qv {

class TDoc;

constexpr int BandBarCount = 32;
constexpr uint32_t ContextBarsMask = 0x3FFFFC00;   // bars 10-29
// Bars of the band by index (the bit of the visibility mask); "\r" breaks a caption.
extern const std::array<const char*, BandBarCount> BandBarNames;
enum TBandBar : int {
    bbFile = 0, bbCustom1 = 7, bbHyperlinkHistory = 10, bbHyperlink = 11, bbTableOfContents = 12, bbIndex = 13,
    bbDocumentProject = 14, bbHeaderFooter = 15, bbBulletedList = 16, bbNumberedList = 17, bbSideBySide = 18,
    bbTable = 19, bbPicture = 20, bbHorizontalLine = 21, bbFootnote = 22, bbEndnote = 23, bbFootnoteEndnote = 24,
    bbSectionBreak = 25, bbSpotlight = 26, bbSplit = 27, bbDropCap = 28, bbPrintPreview = 29, bbHelp = 30,
    bbDocumentBar = 31
};

// What decides the visibility mask of the band.
struct TBandMaskInput {
    uint8_t ToolbarStyle = 0;            // 0 tool bands, 1 classic toolbars
    bool Customizing = false;
    bool CustomizeContextBars = false;   // the customise dialog includes the context bars
    bool ProjectOpen = false;
    bool DocBarOn = false;
    uint8_t DocBarAlign = 0;             // 0 inside the band
    bool DocBarOnlyWithSeveral = false;  // "View" flags bit 8
    int32_t OpenDocuments = 0;
    // The state of the current document (all false without one).
    bool HasDocument = false;
    bool HeaderFooterEditing = false;
    uint8_t ListKind = 0;                // 0 none, 1 bullet level, 2 numbered level
    bool SideBySide = false;
    bool SelectionInOneTable = false;
    bool PicturesSelected = false;
    bool HorizontalLinesSelected = false;
    bool TouchesTableOfContents = false;
    bool TouchesIndex = false;
    bool TouchesHyperlink = false;
    bool FootnotesSelected = false;
    bool EndnotesSelected = false;
    bool SectionBreakSelected = false;   // command 15640 enabled
    bool Spotlight = false;
    bool Split = false;
    bool PrintPreview = false;
    bool HyperlinkHistory = false;       // command 4546 or 4547 enabled
    bool DropCap = false;
    std::vector<int> DisabledBars;       // of the active toolbar settings
};
uint32_t ComputeBandMask(const TBandMaskInput& Input);
// The highest bar from 10 up that the new mask shows and the old one did not;
// -1 when none.
int NewestShownBar(uint32_t OldMask, uint32_t NewMask);

// "Toolbars" 0 hidden, 1 shown, 2 auto-hide; "FS_GUI" bit 1 keeps the toolbars
// in full-screen mode.
bool BandAutoHides(bool Customizing, int32_t ToolbarsOption, bool FullScreen, uint32_t FsGui);
// Whether an auto-hiding band may be hidden now. Rectangles and the mouse are
// in screen pixels; Client is the frame's client area (where the documents are).
struct TBandHideInput {
    bool Customizing = false;
    bool JustShown = false;          // the band was shown by the last refresh
    bool Starting = false;
    bool ApplicationInactive = false;
    bool FrameDisabled = false;      // a modal dialog is up
    bool Tracking = false;           // the active document follows the mouse
    int32_t ToolbarAlign = 0;        // 0 top, 1 left, 2 right
    TRect Client{};
    TPoint Mouse{};
    bool BandHidden = true;
    TRect Band{};
    bool CanAutoHide = true;         // no expanded bar, menu mode or focus in the band
    int32_t FrameBorder = 4;         // the sizing border's width
};
bool BandMayHide(const TBandHideInput& Input);

// Layout flags of a bar: "ToolbarAlign" 0 top, 1 left, 2 right.
uint8_t BandBarLayoutFlags(int32_t ToolbarAlign, bool Floating);

struct TDocBarInput {
    bool DocBarOn = false;
    bool OnlyWithSeveral = false;        // "View" flags bit 8
    int32_t OpenDocuments = 0;
    bool Customizing = false;
    uint8_t DocBarAlign = 0;             // 0 inside the band
    int32_t ToolbarsOption = 1;
    bool FullScreen = false;
    uint32_t FsGui = 0;
    bool HasActiveDocument = false;
};
bool DocBarShown(const TDocBarInput& Input);

struct TControlBoardInput {
    bool Customizing = false;
    bool ControlBoardOn = false;
    bool HasActiveDocument = false;
    bool PrintPreview = false;
    bool FullScreen = false;
    uint32_t FsGui = 0;
};
bool ControlBoardShown(const TControlBoardInput& Input);
// The width of a newly created board: never more than half the screen.
int32_t NewControlBoardWidth(int32_t ScreenWidth, int32_t MinimumWidth, int32_t StoredWidth);

// The pieces of the frame that RefreshUI brings up to date, in its order.
class TRefreshTarget {
public:
    virtual ~TRefreshTarget() = default;
    // The refresh does nothing while this answers true (interface updates
    // locked, a document operation in progress).
    virtual bool RefreshLocked() { return false; }
    virtual void CollectSelectionFields(TDoc& Doc) {}
    virtual void HoldRealignment(bool Hold) {}
    virtual void UpdateMainMenu() {}
    virtual void RefreshCommandBars() {}
    virtual void PlaceBand() {}
    virtual void UpdateFloatingToolbar(TDoc& Doc) {}
    virtual void RefreshControlBoard() {}
    virtual void RefreshStatusTexts() {}
    virtual void RefreshDocBar() {}
    virtual void RefreshGoToWindow() {}
    virtual void EnforceDockingOrder() {}
};

// The refresh: the active document is the command target throughout (pushed
// and popped also when a step raises), the realignment is held back until the
// end, and the steps run in order.
void RunInterfaceRefresh(TRefreshTarget& Target, TDoc* ActiveDocument);

} // namespace qv
