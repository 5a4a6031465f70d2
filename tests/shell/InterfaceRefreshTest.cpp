// The decisions of the interface refresh and the order of its steps.
#include "shell/InterfaceRefresh.h"

#include "commands/Command.h"
#include "document/Doc.h"
#include "document/Services.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace qv {
namespace QV_FILE_NS {

// Checks the interface refresh in two layers. The first tests fill plain input structs and compare
// what the decision functions answer for the toolbar mask, the hiding of the band and the
// visibility of the panels, so they need no window. The last test runs RunInterfaceRefresh against
// a target that writes down each step, which shows the order, the document that is current
// meanwhile and the clean-up after an exception. Bar constants are bit positions, turned into
// masks by Bit.
constexpr uint32_t Bit(int Bar) { return 1u << Bar; }

TEST(BandMask, ContextBarsFollowTheDocument) {
    TBandMaskInput In;
    In.HasDocument = true;
    const uint32_t Plain = ComputeBandMask(In);
    // Bits 0 to 30 stand for the bars and bit 31 stays clear. With a document but no special
    // state, just the context bars are missing.
    EXPECT_EQ(Plain, 0x7FFFFFFFu & ~ContextBarsMask);
    // Entering a table shows the "Table" bar; leaving it hides it again.
    In.SelectionInOneTable = true;
    EXPECT_EQ(ComputeBandMask(In), Plain | Bit(bbTable));
    In.SelectionInOneTable = false;
    EXPECT_EQ(ComputeBandMask(In), Plain);

    struct TCase {
        const char* Name;
        void (*Set)(TBandMaskInput&);
        uint32_t Bars;
    };
    // The lambdas capture nothing, so they convert to the plain function pointer in TCase. With
    // both kinds of notes selected the combined bar is expected in place of the two single ones,
    // not in addition to them.
    const TCase Cases[] = {
        {"header", [](TBandMaskInput& I) { I.HeaderFooterEditing = true; }, Bit(bbHeaderFooter)},
        {"bullets", [](TBandMaskInput& I) { I.ListKind = 1; }, Bit(bbBulletedList)},
        {"numbers", [](TBandMaskInput& I) { I.ListKind = 2; }, Bit(bbNumberedList)},
        {"footnotes", [](TBandMaskInput& I) { I.FootnotesSelected = true; }, Bit(bbFootnote)},
        {"endnotes", [](TBandMaskInput& I) { I.EndnotesSelected = true; }, Bit(bbEndnote)},
        {"both notes", [](TBandMaskInput& I) { I.FootnotesSelected = I.EndnotesSelected = true; },
         Bit(bbFootnoteEndnote)},
        {"history", [](TBandMaskInput& I) { I.HyperlinkHistory = true; }, Bit(bbHyperlinkHistory)},
        {"preview and split", [](TBandMaskInput& I) { I.PrintPreview = I.Split = true; },
         Bit(bbPrintPreview) | Bit(bbSplit)},
    };
    for (const TCase& Case : Cases) {
        // A fresh input for each case keeps the bars of earlier cases out of the mask.
        TBandMaskInput Each;
        Each.HasDocument = true;
        Case.Set(Each);
        EXPECT_EQ(ComputeBandMask(Each), Plain | Case.Bars) << Case.Name;
        // The same state without a document must add nothing, even for print preview and split.
        Each.HasDocument = false;
        EXPECT_EQ(ComputeBandMask(Each), Plain) << Case.Name << " without a document";
    }
}

TEST(BandMask, ClassicStyleCustomisingDocBarAndDisabledBars) {
    TBandMaskInput In;
    In.ToolbarStyle = 1;
    In.HasDocument = true;
    In.SelectionInOneTable = true;
    // In classic style only "Custom 1" and the context bars that apply show.
    EXPECT_EQ(ComputeBandMask(In), Bit(bbCustom1) | Bit(bbTable));

    // While customising, the selection in a table and the open project don't bring up their bars;
    // CustomizeContextBars alone decides between no context bars and the full mask.
    TBandMaskInput Customize;
    Customize.Customizing = true;
    Customize.HasDocument = true;
    Customize.SelectionInOneTable = true;
    Customize.ProjectOpen = true;
    EXPECT_EQ(ComputeBandMask(Customize), 0x7FFFFFFFu & ~ContextBarsMask);
    Customize.CustomizeContextBars = true;
    EXPECT_EQ(ComputeBandMask(Customize), 0x7FFFFFFFu);

    TBandMaskInput Bar;
    Bar.DocBarOn = true;
    Bar.DocBarOnlyWithSeveral = true;
    Bar.OpenDocuments = 1;
    EXPECT_FALSE(ComputeBandMask(Bar) & Bit(bbDocumentBar));
    Bar.OpenDocuments = 2;
    EXPECT_TRUE(ComputeBandMask(Bar) & Bit(bbDocumentBar));
    Bar.DocBarAlign = 1;   // on its own at the top
    EXPECT_FALSE(ComputeBandMask(Bar) & Bit(bbDocumentBar));
    Bar.DocBarAlign = 0;
    // An open project adds its own bar to the mask, while a disabled bar loses its bit although it
    // is no context bar.
    Bar.ProjectOpen = true;
    Bar.DisabledBars = {bbDocumentBar, bbFile};
    EXPECT_EQ(ComputeBandMask(Bar), (0x7FFFFFFFu & ~ContextBarsMask & ~Bit(bbFile)) | Bit(bbDocumentProject));

    // The first mask is the state before, the second the state after. The file bar is new in both
    // calls but is not reported: with the table bar already shown, the answer is -1.
    EXPECT_EQ(NewestShownBar(0, Bit(bbTable) | Bit(bbHyperlink) | Bit(bbFile)), bbTable);
    EXPECT_EQ(NewestShownBar(Bit(bbTable), Bit(bbTable) | Bit(bbFile)), -1);
}

TEST(BandPlacement, AutoHideAndLayoutFlags) {
    // A second argument of 2 hides the band by itself; 1 does so only if the third argument is
    // true and bit 0x02 of the last is clear. A true first argument prevents hiding.
    EXPECT_TRUE(BandAutoHides(false, 2, false, 0));
    EXPECT_FALSE(BandAutoHides(true, 2, false, 0));
    EXPECT_TRUE(BandAutoHides(false, 1, true, 0));
    EXPECT_FALSE(BandAutoHides(false, 1, true, 0x02));
    EXPECT_FALSE(BandAutoHides(false, 1, false, 0));
    EXPECT_EQ(BandBarLayoutFlags(0, false), 3);
    // The second argument adds 8 to the flags: 3 + 8 = 11.
    EXPECT_EQ(BandBarLayoutFlags(0, true), 11);
    EXPECT_EQ(BandBarLayoutFlags(2, false), 13);
    EXPECT_EQ(BandBarLayoutFlags(1, false), 14);
}

TEST(BandPlacement, AutoHiddenBandShowsAtTheFrameEdgeAndHidesAwayFromIt) {
    // Client area 100..900 x 100..700; a top band 100..900 x 100..130 when shown.
    TBandHideInput Base;
    Base.Client = TRect{100, 100, 900, 700};
    Base.Band = TRect{100, 100, 900, 130};
    Base.FrameBorder = 4;
    struct TCase {
        const char* Name;
        int32_t Align;
        bool Hidden;
        TPoint Mouse;
        bool MayHide;
    };
    // Most cases come in pairs, the last pixel that keeps the band and the first that lets it
    // hide. At the top the strip is 3 px deep, so 102 keeps and 103 hides. At the sides it is
    // border + 3 = 7 px: 106 keeps and 107 hides on the left, 893 and 892 on the right. A shown
    // band ending at 130 keeps a margin of 10 px, so 139 keeps and 140 hides.
    const TCase Cases[] = {
        {"top edge, 2 px into the client", 0, true, {500, 102}, false},
        {"top edge, on the menu above the client", 0, true, {500, 80}, false},
        {"top, 3 px into the client", 0, true, {500, 103}, true},
        {"top edge, 10 px left of the client", 0, true, {90, 101}, false},
        {"top edge, 11 px left of the client", 0, true, {89, 101}, true},
        {"shown band, mouse on it", 0, false, {500, 120}, false},
        {"shown band, 9 px below it", 0, false, {500, 139}, false},
        {"shown band, 10 px below it", 0, false, {500, 140}, true},
        {"left edge within border + 3", 1, true, {106, 400}, false},
        {"left, 7 px into the client", 1, true, {107, 400}, true},
        {"right edge within border + 3", 2, true, {893, 400}, false},
        {"right, 8 px from the edge", 2, true, {892, 400}, true},
    };
    for (const TCase& C : Cases) {
        TBandHideInput In = Base;
        In.ToolbarAlign = C.Align;
        In.BandHidden = C.Hidden;
        In.Mouse = C.Mouse;
        // The side cases need an upright band 30 px wide at their own edge; the top cases keep the
        // one from Base.
        if (C.Align != 0) In.Band = C.Align == 1 ? TRect{100, 100, 130, 700} : TRect{870, 100, 900, 700};
        EXPECT_EQ(BandMayHide(In), C.MayHide) << C.Name;
    }
    // The mouse is far from band and edge, so hiding is the normal answer. Each flag is put back
    // before the next one is tried, which proves that each prevents hiding alone.
    TBandHideInput Away = Base;
    Away.BandHidden = false;
    Away.Mouse = TPoint{500, 500};
    EXPECT_TRUE(BandMayHide(Away));
    Away.CanAutoHide = false;   // an open drop-down or an expanded bar keeps it
    EXPECT_FALSE(BandMayHide(Away));
    Away.CanAutoHide = true;
    Away.JustShown = true;
    EXPECT_FALSE(BandMayHide(Away));
    Away.JustShown = false;
    Away.Customizing = true;
    EXPECT_FALSE(BandMayHide(Away));
    // An inactive program hides the band even with the mouse at the edge.
    TBandHideInput Inactive = Base;
    // One pixel into the client lies within the top strip, so the position alone would keep the
    // band.
    Inactive.Mouse = TPoint{500, 101};
    Inactive.ApplicationInactive = true;
    EXPECT_TRUE(BandMayHide(Inactive));
}

TEST(PanelVisibility, DocumentBarAndControlBoard) {
    TDocBarInput Bar;
    Bar.DocBarOn = true;
    Bar.HasActiveDocument = true;
    EXPECT_TRUE(DocBarShown(Bar));
    Bar.ToolbarsOption = 0;   // inside a hidden band
    EXPECT_FALSE(DocBarShown(Bar));
    Bar.DocBarAlign = 2;      // on its own at the bottom
    EXPECT_TRUE(DocBarShown(Bar));
    Bar.FullScreen = true;
    EXPECT_FALSE(DocBarShown(Bar));
    // Bit 0x20 lets the document bar stay in full screen; the control board below has 0x10 for the
    // same purpose.
    Bar.FsGui = 0x20;
    EXPECT_TRUE(DocBarShown(Bar));
    Bar.Customizing = true;   // while customising only inside the band
    EXPECT_FALSE(DocBarShown(Bar));
    // Starts afresh, since the full-screen, alignment and customising values set above would
    // otherwise still decide the answer.
    Bar = {};
    Bar.DocBarOn = true;
    Bar.HasActiveDocument = true;
    Bar.OnlyWithSeveral = true;
    Bar.OpenDocuments = 1;
    EXPECT_FALSE(DocBarShown(Bar));
    Bar.OpenDocuments = 2;
    EXPECT_TRUE(DocBarShown(Bar));

    TControlBoardInput Board;
    Board.ControlBoardOn = true;
    Board.HasActiveDocument = true;
    EXPECT_TRUE(ControlBoardShown(Board));
    Board.PrintPreview = true;
    EXPECT_FALSE(ControlBoardShown(Board));
    // Cleared again so that full screen alone accounts for the next result.
    Board.PrintPreview = false;
    Board.FullScreen = true;
    EXPECT_FALSE(ControlBoardShown(Board));
    Board.FsGui = 0x10;
    EXPECT_TRUE(ControlBoardShown(Board));
    // Never wider than half the screen when first made.
    EXPECT_EQ(NewControlBoardWidth(1000, 200, 400), 500);
    // 200 + 100 = 300 stays below the limit of 1000 / 2; above, 200 + 400 = 600 was cut to 500.
    EXPECT_EQ(NewControlBoardWidth(1000, 200, 100), 300);
}

// Stands in for the real window: each step adds its name to Steps, and the two switches make the
// refresh meet a lock or a failing step. Asking for the lock is not recorded, so a locked run
// leaves Steps empty.
class TRecordingTarget : public TRefreshTarget {
public:
    std::vector<std::string> Steps;
    TDoc* CurrentAtMenu = nullptr;
    bool Locked = false;
    bool FailInBars = false;
    bool RefreshLocked() override { return Locked; }
    void CollectSelectionFields(TDoc&) override { Steps.push_back("fields"); }
    void HoldRealignment(bool Hold) override { Steps.push_back(Hold ? "hold" : "release"); }
    void UpdateMainMenu() override {
        // Has to be read during the run, because the previous current document is back once the
        // refresh returns.
        CurrentAtMenu = CurrentDoc();
        Steps.push_back("menu");
    }
    void RefreshCommandBars() override {
        // Recorded before the throw, so the list also shows the step that failed.
        Steps.push_back("bars");
        if (FailInBars)
            throw std::runtime_error("bars");
    }
    void PlaceBand() override { Steps.push_back("band"); }
    void UpdateFloatingToolbar(TDoc&) override { Steps.push_back("floating"); }
    void RefreshControlBoard() override { Steps.push_back("board"); }
    void RefreshStatusTexts() override { Steps.push_back("status"); }
    void RefreshDocBar() override { Steps.push_back("docbar"); }
    void RefreshGoToWindow() override { Steps.push_back("goto"); }
    void EnforceDockingOrder() override { Steps.push_back("docking"); }
};

TEST(InterfaceRefreshOrder, StepsRunInOrderOnTheActiveDocument) {
    TDoc Active(true), Other(true);
    // Another document is the active one, so the test can tell whether the refresh switches to the
    // document it was given and back.
    SetActiveDoc(&Other);
    TRecordingTarget Target;
    RunInterfaceRefresh(Target, &Active);
    // The whole list is compared: the fields are collected before realignment is held, and the
    // release comes after the last step.
    EXPECT_EQ(Target.Steps, (std::vector<std::string>{"fields", "hold", "menu", "bars", "band", "floating", "board",
                                                      "status", "docbar", "goto", "docking", "release"}));
    EXPECT_EQ(Target.CurrentAtMenu, &Active);
    EXPECT_EQ(CurrentDoc(), &Other);

    // A failing step still releases the hold and the command target.
    TRecordingTarget Failing;
    Failing.FailInBars = true;
    EXPECT_THROW(RunInterfaceRefresh(Failing, &Active), std::runtime_error);
    // The release follows the failed step even though the exception leaves the refresh.
    EXPECT_EQ(Failing.Steps.back(), "release");
    EXPECT_EQ(CurrentDoc(), &Other);

    TRecordingTarget Locked;
    Locked.Locked = true;
    RunInterfaceRefresh(Locked, &Active);
    EXPECT_TRUE(Locked.Steps.empty());
    // Both documents are locals of this test; the global pointer must not outlive them.
    SetActiveDoc(nullptr);
}

} // namespace
} // namespace qv
