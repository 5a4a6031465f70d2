// The ruler model: its scale, parts, hints, and drags that end in one undoable
// edit each (margins, indents, tab stops, columns).
#include "document/Sections.h"
#include "document/TabManager.h"
#include "foundation/MsgBox.h"
#include "foundation/Options.h"
#include "foundation/ServiceBitmap.h"
#include "layout/Ruler.h"
#include "tests/layout/LayoutTestSupport.h"

#include <algorithm>

namespace qv {
namespace QV_FILE_NS {

// A Letter page at 100%: the page strip starts at x 10, the text (core) runs
// from x 106 to 730; one inch is 96 pixels.
class RulerModel : public test::LayoutTest {
protected:
    std::unique_ptr<TDoc> Doc;
    std::unique_ptr<TRuler> Ruler;
    uint8_t SavedUnit = 0;

    void SetUp() override {
        LayoutTest::SetUp();
        InitRulerMetrics(96);
        SetNewTabKind(tkLeft);
        SavedUnit = Options.General.Measurements;
        Options.General.Measurements = 1;   // inches: the snap grid is 1/16 inch (90 twips)
        Doc = test::MakeEditableDoc();
        test::SetParContent(*Doc, 0, test::TextPar("one"));
        test::SetParContent(*Doc, 1, test::TextPar("two"));
        Doc->Selection->SetSingleRange(0, 1, 0, 1);
        MakePos(0, 1, Doc->Caret);
        Ruler = std::make_unique<TRuler>(*Doc, false);
        Ruler->Width = 900;
        Ruler->Height = 26;
        Ruler->Refresh();
    }
    void TearDown() override { Options.General.Measurements = SavedUnit; }

    void Drag(TPoint From, TPoint To, bool Alt = false) {
        Ruler->MouseDown(From, Alt);
        Ruler->MouseMove(TPoint{(From.X + To.X) / 2, (From.Y + To.Y) / 2}, Alt, true);
        Ruler->MouseMove(To, Alt, true);
        Ruler->MouseUp(To, Alt);
    }
    int32_t Attr(int32_t P, int N) { return GetParFormatField(Doc->Pars[size_t(P)]->ParFormat, N); }
    std::vector<int32_t> Stops(int32_t P) {
        std::vector<int32_t> Out;
        const int32_t Set = Attr(P, paTabs);
        if (const TTabTable* List = TabManager().TabList(Set == UnsetInt32 ? 0 : Set))
            for (uint32_t S : List->Stops) Out.push_back(TabStopPosition(S));
        return Out;
    }
};

TEST(RulerScale, MajorStepAndSubdivisionsFollowTheZoom) {
    EnsureLayoutGraphics();
    auto Doc = std::make_unique<TDoc>(true);
    struct TCase {
        uint8_t Unit;
        int32_t Zoom, MajorStep, Subdivisions;
    } Cases[] = {
        {1, 100, 100, 8},    // 96 px an inch: eighths are 12 px apart
        {1, 25, 100, 4},     // 24 px: eighths too close, quarters 6 px
        {1, 10, 200, 2},     // 9.6 px an inch: two inches a label, halves
        {0, 100, 100, 4},    // 38 px a centimetre
        {0, 25, 200, 2},
        {2, 100, 3600, 6},   // 36 points = 48 px
        {4, 100, 2000, 10},  // 20 mm = 76 px
        {4, 50, 2000, 5},
    };
    for (const TCase& C : Cases) {
        Doc->SetZoom(C.Zoom);
        const TRulerScale S = ComputeRulerScale(*Doc, C.Unit);
        EXPECT_EQ(S.MajorStep, C.MajorStep) << int(C.Unit) << " at " << C.Zoom;
        EXPECT_EQ(S.Subdivisions, C.Subdivisions) << int(C.Unit) << " at " << C.Zoom;
        EXPECT_GE(S.MajorStepPixels, RulerUnitInfo(C.Unit).LeastLabelDistance);
    }
}

TEST(RulerMetricsTest, ScaledForTheScreen) {
    InitRulerMetrics(96);
    EXPECT_EQ(RulerMetrics().IndentMarkerWidth, 9);
    EXPECT_EQ(RulerMetrics().MarkerHeight, 8);
    EXPECT_EQ(RulerMetrics().FirstLineMarkerTop, 2);
    InitRulerMetrics(192);
    const TRulerMetrics& M = RulerMetrics();
    EXPECT_EQ(M.IndentMarkerWidth, 15);   // 14 made odd
    EXPECT_EQ(M.StripHeight, 26);
    EXPECT_EQ(M.TabMarkWidth[tkCenter], 16);
    EXPECT_EQ(M.TabMarkOffset[tkCenter], 7);
    EXPECT_EQ(M.TabMarkOffset[tkRight], 10);
    EXPECT_EQ(M.TabMarkWidth[tkBar], 4);
    InitRulerMetrics(96);
}

TEST_F(RulerModel, PartsOfTheHorizontalRuler) {
    EXPECT_EQ(Ruler->Core.Left, 106);
    EXPECT_EQ(Ruler->Core.Right, 730);
    struct TCase {
        TPoint Point;
        int32_t Part;
    } Cases[] = {
        {{5, 5}, rpSelector},       {{50, 10}, rpLeftMargin},         {{104, 10}, rpLeftMarginEdge},
        {{400, 10}, rpCore},        {{731, 10}, rpRightMarginEdge},   {{780, 10}, rpRightMargin},
        {{400, 24}, rpCoreStrip},   {{106, 4}, rpFirstLineIndent},    {{106, 14}, rpHangingIndent},
        {{106, 21}, rpLeftIndentBox}, {{730, 14}, rpRightIndent},
    };
    for (const TCase& C : Cases) EXPECT_EQ(Ruler->HitTest(C.Point).Part, C.Part) << C.Point.X << "," << C.Point.Y;
}

TEST_F(RulerModel, HintsNameThePartAndItsValue) {
    EXPECT_EQ(Ruler->HintAt({5, 5}), "Tab selector switch");
    EXPECT_EQ(Ruler->HintAt({50, 10}), "Page left margin (1\")");
    EXPECT_EQ(Ruler->HintAt({104, 10}), "Change page left margin");
    EXPECT_EQ(Ruler->HintAt({106, 14}), "Left indent (0\")");
    EXPECT_EQ(Ruler->HintAt({730, 14}), "Right indent (0\")");
    // Mirrored margins on the first page: the left edge is the inside one.
    Doc->Sections[0]->PageParams.MirrorMargins = 1;
    Ruler->Refresh();
    EXPECT_EQ(Ruler->HintAt({50, 10}), "Page outside margin (1\")");
    EXPECT_EQ(Ruler->HintAt({731, 10}), "Change page inside margin");
    // Paragraphs that differ: the first one's value, and the note.
    Doc->Sections[0]->PageParams.MirrorMargins = 0;
    SetParFormatField(Doc->Pars[0]->ParFormat, paLeftIndent, 720);
    SetParFormatField(Doc->Pars[0]->ParFormat, paFirstIndent, -360);
    Doc->Selection->SetSingleRange(0, 0, 1, 2);
    Ruler->Refresh();
    EXPECT_EQ(Ruler->State.IndentsDiffer, 3);
    EXPECT_EQ(Ruler->HintAt({106 + 48, 14}),
              "Left indent (0.5\") (selected paragraphs have not the same value of left indent each)");
    EXPECT_EQ(Ruler->HintAt({106 + 48 - 24, 4}),
              "First line outdent (0.25\") (selected paragraphs have not the same value of first line indent/outdent each)");
}

TEST_F(RulerModel, MarginDragIsOneUndoableEditAndKeepsTheTextWidth) {
    // Grab the left edge one pixel left of the text and move it half an inch right.
    Drag({105, 10}, {105 + 48, 10});
    EXPECT_EQ(Doc->Sections[0]->PageParams.LeftMargin, 1440 + 720);
    EXPECT_EQ(Doc->Sections[0]->PageParams.RightMargin, 1440);
    Doc->Undo(false);
    EXPECT_EQ(Doc->Sections[0]->PageParams.LeftMargin, 1440);
    // Towards the right margin it stops 180 twips before it.
    Ruler->Refresh();
    Drag({105, 10}, {880, 10});
    EXPECT_EQ(Doc->Sections[0]->PageParams.LeftMargin, 12240 - 1440 - 180);
    Doc->Undo(false);
    // Ending where it started commits nothing.
    Ruler->Refresh();
    Doc->SetSwitch(dsEditCommitted, false);
    const int32_t Ops = Doc->UndoIndex;
    Drag({105, 10}, {105, 10});
    EXPECT_EQ(Doc->UndoIndex, Ops);
}

TEST_F(RulerModel, VerticalRulerDragsTheTopMargin) {
    TRuler Vertical(*Doc, true);
    Vertical.Width = 26;
    Vertical.Height = 1200;
    Vertical.Refresh();
    EXPECT_EQ(Vertical.Core.Top, 10 + 96);
    EXPECT_EQ(Vertical.HitTest({10, 105}).Part, rpTopMarginEdge);
    EXPECT_EQ(Vertical.HitTest({10, 50}).Part, rpTopMargin);
    EXPECT_EQ(Vertical.HintAt({10, 50}), "Top margin (1\")");
    Vertical.MouseDown({10, 106}, false);
    Vertical.MouseMove({10, 106 - 48}, false, true);
    EXPECT_EQ(Vertical.DragValueText(), "0.5\"");
    Vertical.MouseUp({10, 106 - 48}, false);
    EXPECT_EQ(Doc->Sections[0]->PageParams.TopMargin, 720);
    Doc->Undo(false);
    EXPECT_EQ(Doc->Sections[0]->PageParams.TopMargin, 1440);
}

TEST_F(RulerModel, IndentDragsSetOnlyTheirIndents) {
    // The hanging marker moves the left indent; the first line stays.
    Drag({106, 14}, {106 + 48, 14});
    EXPECT_EQ(Attr(0, paLeftIndent), 720);
    EXPECT_EQ(Attr(0, paLeftIndent) + Attr(0, paFirstIndent), 0);
    EXPECT_EQ(Attr(1, paLeftIndent), 0);   // not selected
    // The box moves both.
    Ruler->Refresh();
    Drag({154, 21}, {154 + 24, 21});
    EXPECT_EQ(Attr(0, paLeftIndent), 1080);
    EXPECT_EQ(Attr(0, paFirstIndent), -720);
    // The first-line marker cannot go left of the page edge.
    Ruler->Refresh();
    Drag({130, 4}, {0, 4});
    EXPECT_EQ(Attr(0, paLeftIndent) + Attr(0, paFirstIndent), -1440);
    EXPECT_EQ(Attr(0, paLeftIndent), 1080);
    // The right indent is measured from the text's right edge.
    Ruler->Refresh();
    Drag({730, 14}, {730 - 96, 14});
    EXPECT_EQ(Attr(0, paRightIndent), 1440);
    // Each drag is one edit: four undos give back the start.
    for (int I = 0; I < 4; ++I) Doc->Undo(false);
    EXPECT_EQ(Attr(0, paLeftIndent), 0);
    EXPECT_EQ(Attr(0, paFirstIndent), 0);
    EXPECT_EQ(Attr(0, paRightIndent), 0);
}

TEST_F(RulerModel, TabStopsAreAddedMovedAndRemoved) {
    // A click on the core adds a stop of the current kind at the snapped place.
    Ruler->MouseDown({106 + 96, 10}, false);
    Ruler->MouseUp({106 + 96, 10}, false);
    ASSERT_EQ(Stops(0), std::vector<int32_t>{1440});
    // Dragging it along moves it (Alt: unsnapped).
    Ruler->Refresh();
    Drag({106 + 96, 16}, {106 + 96 + 50, 16}, true);
    EXPECT_EQ(Stops(0), std::vector<int32_t>{1440 + 750});
    // Dragged off the ruler, it goes.
    Ruler->Refresh();
    Drag({106 + 146, 16}, {106 + 146, 60});
    EXPECT_TRUE(Stops(0).empty());
    Doc->Undo(false);
    EXPECT_EQ(Stops(0), std::vector<int32_t>{1440 + 750});
    // The selector changes the kind of new stops, wrapping from bar to left.
    Ruler->Refresh();
    for (int I = 0; I < 2; ++I) Ruler->MouseDown({5, 5}, false);
    EXPECT_EQ(NewTabKind(), tkRight);
    for (int I = 0; I < 3; ++I) Ruler->MouseDown({5, 5}, false);
    EXPECT_EQ(NewTabKind(), tkLeft);
}

TEST_F(RulerModel, AFiftyFirstStopIsRefused) {
    TTabTable Full;
    for (int32_t I = 1; I <= MaxTabStops; ++I) TabListAddStop(Full, PackTabStop(I * 90, tkLeft, tlNone));
    SetParFormatField(Doc->Pars[0]->ParFormat, paTabs, TabManager().InternTabList(Full));
    Ruler->Refresh();
    TMessageBoxScript Script({mrOk});
    Ruler->MouseDown({106 + 600, 10}, true);
    Ruler->MouseUp({106 + 600, 10}, true);
    ASSERT_EQ(Script.Questions.size(), 1u);
    EXPECT_EQ(Script.Questions[0].Text, "Too many tab stops.");
    EXPECT_EQ(int32_t(Stops(0).size()), MaxTabStops);
}

TEST_F(RulerModel, EqualColumnSpacingFollowsTheDraggedEdge) {
    TSectionFormat& F = Doc->Sections[0]->SectFormat;
    F.ColumnCount = 2;
    F.EqualColumns = 1;
    F.ColumnSpacing = 720;
    Ruler->Refresh();
    // The gap: columns of (9360 - 720) / 2 = 4320 twips = 288 px.
    EXPECT_EQ(Ruler->HitTest({106 + 288, 6}).Part, rpColumnLeftEdge);
    EXPECT_EQ(Ruler->HitTest({106 + 312, 10}).Part, rpColumnGap);
    EXPECT_EQ(Ruler->HintAt({106 + 312, 10}), "Column spacing: 0.5\"");
    // Moving the left edge 24 px left widens the gap to one inch.
    Drag({106 + 288, 6}, {106 + 264, 6});
    EXPECT_EQ(Doc->Sections[0]->SectFormat.ColumnSpacing, 1440);
    Doc->Undo(false);
    EXPECT_EQ(Doc->Sections[0]->SectFormat.ColumnSpacing, 720);
}

TEST_F(RulerModel, GuidesFollowTheSnappedValueNotThePointer) {
    auto Positions = [&] {
        std::vector<int32_t> Out;
        for (const TRulerGuide& G : Ruler->DragGuides()) Out.push_back(G.Sparse ? -G.Position : G.Position);
        return Out;
    };
    EXPECT_TRUE(Positions().empty());
    // Left margin edge and hanging indent, both moved 50 px: the value snaps to
    // half an inch (48 px), and so does the guide.
    struct TCase {
        TPoint From;
        std::vector<int32_t> Guides;
    } Cases[] = {{{105, 10}, {106 + 48}}, {{106, 14}, {106 + 48}}};
    for (const TCase& C : Cases) {
        Ruler->MouseDown(C.From, false);
        Ruler->MouseMove({C.From.X + 50, C.From.Y}, false, true);
        EXPECT_EQ(Positions(), C.Guides) << C.From.X << "," << C.From.Y;
        Ruler->CancelMode();
        EXPECT_TRUE(Positions().empty());
    }
    // A tab stop dragged off the ruler is being removed: no guide.
    Drag({106 + 192, 10}, {106 + 192, 10});
    Ruler->Refresh();
    Ruler->MouseDown({106 + 192, 16}, false);
    Ruler->MouseMove({106 + 200, 80}, false, true);
    EXPECT_TRUE(Positions().empty());
    Ruler->CancelMode();
    // A column edge shows both edges of the gap as sparse lines: one inch of
    // spacing leaves columns of (9360 - 1440) / 2 = 3960 twips.
    TSectionFormat& F = Doc->Sections[0]->SectFormat;
    F.ColumnCount = 2;
    F.EqualColumns = 1;
    F.ColumnSpacing = 720;
    Ruler->Refresh();
    Ruler->MouseDown({106 + 288, 6}, false);
    Ruler->MouseMove({106 + 264, 6}, false, true);
    EXPECT_EQ(Positions(), (std::vector<int32_t>{-(106 + 264), -(106 + 264 + 96)}));
    Ruler->CancelMode();
}

TEST_F(RulerModel, DoubleClicksOpenTheMatchingDialog) {
    std::vector<int32_t> Commands;
    Ruler->Hooks.ExecuteCommand = [&](int32_t Id, int32_t) { Commands.push_back(Id); };
    for (TPoint P : {TPoint{400, 10}, TPoint{106, 14}, TPoint{50, 10}}) Ruler->DoubleClick(P);
    EXPECT_EQ(Commands, (std::vector<int32_t>{209100, 9000, 260}));
}

TEST_F(RulerModel, PaintsWithoutLeavingTheBitmap) {
    // The ruler is narrower than the page it shows, and the bitmap is larger
    // than the ruler: everything the ruler paints stays inside its own width
    // and height, and it leaves none of that area unpainted.
    constexpr uint32_t Untouched = 0xFF123456;
    constexpr int32_t BitmapW = 1000, BitmapH = 40;
    for (int32_t Width : {900, 300}) {
        TServiceBitmap Bitmap(BitmapW, BitmapH);
        Bitmap.AllocateBits();
        std::fill(Bitmap.Bits(), Bitmap.Bits() + size_t(BitmapW) * BitmapH, Untouched);
        Ruler->Width = Width;
        Ruler->NewTabShown = true;
        Ruler->NewTabPos = 720;
        Ruler->Refresh();
        Ruler->Paint(Bitmap);
        GdiFlush();
        int32_t Outside = 0, Unpainted = 0;
        for (int32_t Y = 0; Y < BitmapH; ++Y)
            for (int32_t X = 0; X < BitmapW; ++X) {
                const bool Inside = X < Ruler->Width && Y < Ruler->Height;
                const bool Painted = Bitmap.Bits()[size_t(Y) * BitmapW + X] != Untouched;
                if (!Inside && Painted) ++Outside;
                if (Inside && !Painted) ++Unpainted;
            }
        EXPECT_EQ(Outside, 0) << "ruler width " << Width;
        EXPECT_EQ(Unpainted, 0) << "ruler width " << Width;
        // The core is painted in its own colour, the margins in theirs.
        const uint32_t Core = Bitmap.Bits()[size_t(10) * BitmapW + 200];
        const uint32_t Margin = Bitmap.Bits()[size_t(10) * BitmapW + 50];
        EXPECT_NE(Core, Margin) << "ruler width " << Width;
    }
}

} // namespace
} // namespace qv
