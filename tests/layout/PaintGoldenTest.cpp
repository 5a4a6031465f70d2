// Golden images of painting: small documents built in code, laid out in the
// Liberation faces at 96 ppi, stacked on a hand-made page and painted as the view
// paints a page; each image was reviewed by eye and is compared within a small
// tolerance (tests/layout/golden/*.png, QV_UPDATE_GOLDEN=1 rewrites them).
#include "document/BorderSets.h"
#include "document/Fields.h"
#include "document/TableRow.h"
#include "foundation/Colors.h"
#include "foundation/Options.h"
#include "layout/HoverPreview.h"
#include "tests/layout/PaintTestSupport.h"

#include <vector>

namespace qv {
namespace QV_FILE_NS {

using test::ExpectGoldenImage;
using test::PixelAt;
using test::RenderToBitmap;
using test::SetParContent;
using test::StackOnPage;
using test::Styled;

// Sizes are in twips, 1440 to the inch. At 96 ppi a pixel is 15 twips, so the page is 384 by 288
// pixels, the margin is 24 pixels and the text area between the margins is 5040 twips wide.
constexpr int32_t GoldenPageW = 5760, GoldenPageH = 4320, GoldenMargin = 360;

// Shared between a test and the tab callback, which is a plain function and so cannot capture the
// fixture. TearDown removes the callback but leaves these stops in place, so a test that uses tabs
// assigns them afresh before it renders.
std::vector<uint32_t> PaintStops;
// Answers for table 1 alone, which is why the tests set paTabs to 1. For another table it returns
// false and leaves Stops untouched.
bool PaintTabSource(const TDoc&, int32_t Table, std::vector<uint32_t>& Stops) {
    if (Table != 1) return false;
    Stops = PaintStops;
    return true;
}

// Fixture for tests that build paragraphs in Doc, lay them out on one page and paint it. It holds
// a single page at a time, and since Options is global it puts the view options back after each
// test.
class PaintGolden : public test::LayoutTest {
protected:
    void SetUp() override {
        LayoutTest::SetUp();
        SavedView = Options.View;
        Doc.Zoom = 100;
    }
    // Page must be null or still live here. A test that releases its page in the middle must
    // render again or set the pointer to null, or the page would be released twice.
    void TearDown() override {
        Options.View = SavedView;
        SetTabTableSource(nullptr);
        if (Page) ReleaseBox(Page);
    }
    TDoc Doc{true};
    TPage* Page = nullptr;
    TViewOptions SavedView;

    test::TContent Arial(int32_t HalfPoints = 20) { return Styled(test::ArialFont(), HalfPoints); }
    TPar& Par(int32_t I, const test::TContent& C) { return SetParContent(Doc, I, C); }
    // Lays out and paints in one go, leaving the page in Page for TearDown. The old pointer is
    // overwritten without a release, so a test that renders twice has to release the first page
    // itself.
    std::unique_ptr<TServiceBitmap> Render() {
        Page = StackOnPage(Doc, GoldenPageW, GoldenPageH, GoldenMargin);
        return RenderToBitmap(Doc, *Page);
    }
    // Switches bit 0x40 of the view flags and keeps the other bits, which matter to tests that
    // have set their own options. The cast is needed because the bit operators widen the 16-bit
    // flags to int.
    void MarksOn(bool On) { Options.View.Flags = uint16_t(On ? (Options.View.Flags | 0x40) : (Options.View.Flags & ~0x40)); }
};

TEST_F(PaintGolden, CharacterEffects) {
    MarksOn(false);
    // Each property is switched off again after its run, since an item stays in force for the text
    // that follows. ColorAutomatic and HighlightNone are the values that end a colour and a
    // highlight.
    Par(0, Arial().Run("plain ").Item(csBold, 1).Run("bold ").Item(csBold, 0).Item(csItalic, 1).Run("italic ")
               .Item(csItalic, 0).Item(csTextColor, int32_t(RGB(200, 0, 0))).Run("red ").Item(csTextColor, ColorAutomatic)
               .Item(csHighlight, int32_t(RGB(255, 255, 0))).Run("highlight").Item(csHighlight, HighlightNone).Mark());
    Par(1, Arial(28).Item(csShadow, 1).Run("shadow ").Item(csShadow, 0).Item(csOutline, 1).Run("outline ")
               .Item(csOutline, 0).Item(csEmboss, 1).Run("emboss ").Item(csEmboss, 0).Item(csEngrave, 1).Run("engrave")
               .Mark());
    Par(2, Arial().Item(csStrike, 1).Run("strike ").Item(csStrike, 0).Item(csDoubleStrike, 1).Run("double")
               .Item(csDoubleStrike, 0).Run(" ").Item(csSmallCaps, 1).Run("Small Caps ").Item(csSmallCaps, 0)
               .Item(csAllCaps, 1).Run("all caps").Item(csAllCaps, 0).Mark());
    Par(3, Arial().Run("x").Item(csScript, 1).Run("super").Item(csScript, 2).Run("sub").Item(csScript, 0).Run(" end").Mark());
    // Strike-through stops before the paragraph mark of the last line.
    Par(4, Arial().Item(csStrike, 1).Run("struck to the end").Mark());
    auto Bitmap = Render();
    ExpectGoldenImage("paint-effects", *Bitmap);
}

TEST_F(PaintGolden, UnderlineStyles) {
    MarksOn(false);
    const int32_t Styles[] = {ulSingle, ulWords, ulDouble, ulDotted, ulThick, ulDash, ulDotDash, ulDotDotDash,
                              ulWave, ulThickDotted, ulThickDash, ulHeavyWave, ulLongDash, ulDoubleWave};
    test::TContent C = Arial(18);
    // Each sample prints the number of its own style, so a difference in the image can be traced
    // to a style. Breaks come after indices 2, 5, 8 and 11, which puts the 14 samples on four
    // lines of three and a last one of two.
    for (size_t I = 0; I < std::size(Styles); ++I) {
        C.Item(csUnderline, Styles[I]).Run("under " + std::to_string(Styles[I])).Item(csUnderline, 0).Run("  ");
        if (I % 3 == 2) C.Item(icSpecialChar, tcLineBreak);
    }
    Par(0, C.Mark());
    // Two runs of one dotted underline in different colours: separate segments on one grid.
    Par(1, Arial().Item(csUnderline, ulDotted).Run("joined ").Item(csTextColor, int32_t(RGB(0, 0, 200))).Run("blue")
               .Item(csTextColor, ColorAutomatic).Run(" words").Mark());
    auto Bitmap = Render();
    ExpectGoldenImage("paint-underlines", *Bitmap);
}

TEST_F(PaintGolden, BordersShadingAndTabLeaders) {
    MarksOn(false);
    TBorderSet Borders;
    // Every record gets the same line first, then the inside one is replaced by a blue line. The
    // order matters, as the loop covers bsInside too.
    for (TBorderRecord& B : Borders.Borders) B = TBorderRecord{20, btSingle, int32_t(0xFF000000), 40};
    Borders.Borders[bsInside] = TBorderRecord{10, btSingle, int32_t(RGB(0, 0, 255)), 0};
    // The three paragraphs below refer to the set by this one index and have equal indents, so
    // they differ in nothing but their text.
    const int32_t BorderIndex = FindOrAddBorderSet(Borders);
    for (int I = 0; I < 3; ++I) {
        TPar& P = Par(I, Arial().Run("Bordered paragraph " + std::to_string(I + 1)).Mark());
        SetParFormatField(P.ParFormat, paBorders, BorderIndex);
        SetParFormatField(P.ParFormat, paLeftIndent, 200);
        SetParFormatField(P.ParFormat, paRightIndent, 200);
    }
    TPar& Shaded = Par(3, Arial().Run("A shaded paragraph").Mark());
    SetParFormatField(Shaded.ParFormat, paShading, int32_t(RGB(200, 220, 255)));
    SetParFormatField(Shaded.ParFormat, paSpaceBefore, 120);
    // The stops ascend and lie within the 5040 twips of text: 2880 is 192 pixels from the left of
    // the text area, 4320 is 288 and 4800 is 320. The paragraph has two tab characters, for "12"
    // and "mid"; the bar stop has none of its own.
    PaintStops = {PackTabStop(2880, tkRight, 1), PackTabStop(4320, tkCenter, 2), PackTabStop(4800, tkBar, 0)};
    SetTabTableSource(PaintTabSource);
    TPar& Leaders = Par(4, Arial().Run("Dots").Item(icSpecialChar, tcTab).Run("12").Item(icSpecialChar, tcTab).Run("mid").Mark());
    SetParFormatField(Leaders.ParFormat, paTabs, 1);
    auto Bitmap = Render();
    ExpectGoldenImage("paint-borders", *Bitmap);
}

TEST_F(PaintGolden, FormattingMarks) {
    MarksOn(true);
    // Turns on the low eight bits, each a kind of mark, so that what shows depends on the text and
    // not on the options left by the user or another test.
    Options.View.SpecSymbTypesEx = 255;
    PaintStops = {PackTabStop(2160, tkLeft, 0)};
    SetTabTableSource(PaintTabSource);
    TPar& P = Par(0, Arial().Run("tab").Item(icSpecialChar, tcTab).Run("and spaces").Item(icSpecialChar, tcLineBreak)
                         .Run("no").Item(icSpecialChar, tcNoBreakSpace).Run("break").Item(icSpecialChar, tcSoftHyphen)
                         .Run("soft").Mark());
    SetParFormatField(P.ParFormat, paTabs, 1);
    SetParFormatField(P.ParFormat, paKeepWithNext, 1);
    Par(1, Arial().Run("page").Item(icSpecialChar, tcPageBreak).Mark());
    Par(2, Arial().Run("last").Mark());
    auto Bitmap = Render();
    ExpectGoldenImage("paint-marks", *Bitmap);
}

TEST_F(PaintGolden, SelectionFieldShadingAndSpellingMarks) {
    MarksOn(false);
    Options.View.FldShading = 2;
    TField* F = Doc.AddField(fkField, ftPage);
    Par(0, Arial().Run("Page ").Item(icFieldStart, F->Ref()).Run("12").Item(icFieldEnd, F->Ref()).Run(" of the text").Mark());
    TPar& Spelled = Par(1, Arial().Run("A mispeled word here").Mark());
    Par(2, Arial().Run("Selected words on this line").Mark());
    // Comes after the paragraphs are in place, because the index has to see both the start and the
    // end item of the field.
    Doc.RebuildFieldIndex();
    // "A " takes offsets 0 and 1 and "mispeled" has eight letters, so the word begins at 2 and 10
    // is the offset just past it.
    Spelled.Side().SpellMarks.push_back({2, 10, int32_t(RGB(255, 0, 0))});
    Doc.Selection->SetRangeCount(1);
    // "Selected words" is 8 + 1 + 5 = 14 characters, so the selection ends before the space that
    // follows.
    RangeFromOffsets(2, 0, 2, 14, *Doc.Selection->GetRange(0));
    // Layout and painting are separate steps here instead of a call to Render, because the shading
    // flag is set by hand on lines that exist only once the layout is done.
    Page = StackOnPage(Doc, GoldenPageW, GoldenPageH, GoldenMargin);
    for (TLine* L : Doc.Par(0)->Lines) L->Flags |= lfFieldShading;
    auto Bitmap = RenderToBitmap(Doc, *Page);
    ExpectGoldenImage("paint-selection", *Bitmap);
}

TEST_F(PaintGolden, ZoomScalesTheWholePage) {
    MarksOn(false);
    // The zoom and the resolutions derived from it are set together by hand and have to agree: 96
    // ppi at 150 % is 144.
    Doc.Zoom = Doc.EffectiveZoom = 150;
    Doc.ZoomedDpiX = Doc.ZoomedDpiY = 144;
    Par(0, Arial().Run("Zoomed to one and a half").Mark());
    auto Bitmap = Render();
    // The page is 1.5 times as wide as at 100 % (4 inches at 144 ppi), plus the border.
    EXPECT_EQ(Bitmap->Width, 576 + 20);
    ExpectGoldenImage("paint-zoom150", *Bitmap);
}

// ---------------------------------------------------------------------------
// Behaviour checked by pixels rather than images.

int32_t InkPixels(TServiceBitmap& B) {
    int32_t N = 0;
    for (int32_t Y = 0; Y < B.Height; ++Y)
        for (int32_t X = 0; X < B.Width; ++X) {
            const TColor C = PixelAt(B, X, Y);
            // All three channels must be dark, so black text counts but pure red or blue does not.
            // Smoothed edge pixels count when they are darker than half grey.
            if (GetRValue(C) < 128 && GetGValue(C) < 128 && GetBValue(C) < 128) ++N;
        }
    return N;
}

// Pixels of a rectangle of the bitmap that pass a test.
template <class TTest>
int32_t PixelsWhere(TServiceBitmap& B, const TRect& R, TTest Test) {
    int32_t N = 0;
    // Right and Bottom are exclusive. The rectangle is clipped to the bitmap, so a part that
    // sticks out is ignored and an empty rectangle gives 0.
    for (int32_t Y = std::max(0, R.Top); Y < std::min(B.Height, R.Bottom); ++Y)
        for (int32_t X = std::max(0, R.Left); X < std::min(B.Width, R.Right); ++X)
            if (Test(PixelAt(B, X, Y))) ++N;
    return N;
}

TEST_F(PaintGolden, FieldShadingStopsAtTheTextAreasRightEdge) {
    // A table of contents: the entry's page number at a right tab on the margin,
    // the field running on past the paragraph's mark.
    MarksOn(false);
    Options.View.FldShading = 2;
    const int32_t TextWidth = GoldenPageW - 2 * GoldenMargin;
    // Stops are measured from the left of the text area, so a right stop at 5760 - 720 = 5040
    // makes the page number end exactly on the right margin.
    PaintStops = {PackTabStop(TextWidth, tkRight, 0)};
    SetTabTableSource(PaintTabSource);
    TField* F = Doc.AddField(fkField, ftTOC);
    TPar& Entry = Par(0, Arial().Item(icFieldStart, F->Ref()).Run("Heading one").Item(icSpecialChar, tcTab).Run("3").Mark());
    SetParFormatField(Entry.ParFormat, paTabs, 1);
    Par(1, Arial().Run("Heading two").Item(icFieldEnd, F->Ref()).Mark());
    Doc.RebuildFieldIndex();
    Page = StackOnPage(Doc, GoldenPageW, GoldenPageH, GoldenMargin);
    // As pagination makes it: the lines box spans the page, its text inset by the margins.
    TBox& Box = *Page->Children.front();
    Box.Rect = TRect{0, GoldenMargin, GoldenPageW, GoldenPageH - GoldenMargin};
    Box.Insets.Left = Box.Insets.Right = GoldenMargin;
    // The box was changed in twips after the layout, so the pixel rectangles must be worked out
    // again before painting.
    Page->UpdatePixelRects();
    for (TLine* L : Doc.Par(0)->Lines) L->Flags |= lfFieldShading;
    auto Bitmap = RenderToBitmap(Doc, *Page);
    const TLine& Line = *Doc.Par(0)->Lines.front();
    const int32_t Top = 10 + Doc.TwipsToPixelsY(GoldenMargin), Bottom = Top + Line.PixelHeight();
    // The rendered bitmap has a border of 10 pixels around the page, hence the 10 in each
    // position. Here the edge is 10 + (5760 - 360) / 15 = 370.
    const int32_t Edge = 10 + Doc.TwipsToPixelsX(GoldenPageW - GoldenMargin);
    auto Grey = [](TColor C) { return GetRValue(C) == 0xC0 && GetGValue(C) == 0xC0 && GetBValue(C) == 0xC0; };
    EXPECT_GT(PixelsWhere(*Bitmap, TRect{Edge - 20, Top, Edge, Bottom}, Grey), 0) << "shaded up to the edge";
    // The probe starts at 371, so the pixel column at the edge itself is left unchecked and a
    // rounding of one pixel does not fail the test.
    EXPECT_EQ(PixelsWhere(*Bitmap, TRect{Edge + 1, Top, Edge + 30, Bottom}, Grey), 0) << "and not past it";
}

TEST_F(PaintGolden, AHeadingsCollapseBoxShowsWhileTheMouseIsOverIt) {
    MarksOn(false);
    TPar& Heading = Par(0, Arial(28).Run("A heading").Mark());
    SetParFormatField(Heading.ParFormat, paOutlineLevel, 0);
    SetParFormatField(Heading.ParFormat, paLeftIndent, 360);
    Par(1, Arial().Run("Its text").Mark());
    // Without a paragraph that can be collapsed the hover check below would have no box to find,
    // so the test stops here.
    ASSERT_TRUE(Doc.CanCollapsePar(0));
    auto Red = [](TColor C) { return GetRValue(C) > 200 && GetGValue(C) < 80 && GetBValue(C) < 80; };
    // Covers the page margin and the heading's indent down past its line: 10 + 720 / 15 = 58
    // pixels wide and 10 + 960 / 15 = 74 high. The heading's text begins to the right of it.
    const TRect Margin{0, 0, 10 + Doc.TwipsToPixelsX(GoldenMargin + 360), 10 + Doc.TwipsToPixelsY(GoldenMargin + 600)};
    Doc.HoveredHeadingPar = -1;
    auto Away = Render();
    EXPECT_EQ(PixelsWhere(*Away, Margin, Red), 0) << "an open heading shows no box while the mouse is elsewhere";
    ReleaseBox(Page);
    Page = nullptr;
    Doc.HoveredHeadingPar = 0;
    auto Over = Render();
    EXPECT_GT(PixelsWhere(*Over, Margin, Red), 8) << "the box in front of the heading under the mouse";
    Doc.HoveredHeadingPar = -1;
}

TEST_F(PaintGolden, ParagraphMarkOnlyWithItsMarkKind) {
    MarksOn(true);
    Par(0, Arial().Run("x").Mark());
    // Clears bit 4 alone, leaving 251, so any extra ink in the second render comes from that one
    // kind of mark.
    Options.View.SpecSymbTypesEx = 255 & ~4;
    auto Without = Render();
    ReleaseBox(Page);
    Options.View.SpecSymbTypesEx = 255;
    auto With = Render();
    EXPECT_GT(InkPixels(*With), InkPixels(*Without));
    ReleaseBox(Page);
    Page = nullptr;
    // Print preview shows no marks at all.
    Doc.PrintPreview = true;
    // The marks flag and all eight kinds are still on, so print preview alone must account for the
    // ink falling back to the count without the mark.
    auto Preview = Render();
    EXPECT_EQ(InkPixels(*Preview), InkPixels(*Without));
}

TEST_F(PaintGolden, EmptySelectionStillShowsTwoPixels) {
    // Only an optional hyphen inside the line is selected: it has no width, the selection still shows.
    Par(0, Arial().Run("ab").Item(icSpecialChar, tcSoftHyphen).Run("cd").Mark());
    Doc.Selection->SetRangeCount(1);
    // "a" and "b" are offsets 0 and 1 and the hyphen is 2, so the range from 2 to 3 holds the
    // hyphen and nothing else.
    RangeFromOffsets(0, 2, 0, 3, *Doc.Selection->GetRange(0));
    Page = StackOnPage(Doc, GoldenPageW, GoldenPageH, GoldenMargin);
    // The painting is set up by hand because the test reads the overlay regions gathered in Paint,
    // which a finished bitmap would not give. The size is the page in pixels plus the border: 404
    // by 308.
    TServiceBitmap Bitmap(GoldenPageW / 15 + 20, GoldenPageH / 15 + 20);
    Bitmap.AllocateBits();
    TViewPaint Paint;
    Paint.Doc = &Doc;
    Paint.Bitmap = &Bitmap;
    {
        // PaintBox takes no TViewPaint argument, so the scope must be open around the call for the
        // selection to be gathered in Paint.
        TViewPaintScope Scope(Paint);
        PaintBox(*Page, Bitmap.DC, 10, nullptr, 10);
    }
    const TRect Box = Paint.Overlays[opSelection].BoundingRect();
    EXPECT_EQ(Box.Right - Box.Left, 2);
    EXPECT_GT(Box.Bottom - Box.Top, 10);
}

// The pixels where two renders of the same page differ.
std::vector<TPoint> DifferingPixels(TServiceBitmap& A, TServiceBitmap& B) {
    std::vector<TPoint> Out;
    // Only the area common to both bitmaps is compared, so a difference in size goes unnoticed.
    // The points are bitmap positions and include the 10 pixel border.
    for (int32_t Y = 0; Y < std::min(A.Height, B.Height); ++Y)
        for (int32_t X = 0; X < std::min(A.Width, B.Width); ++X)
            if (PixelAt(A, X, Y) != PixelAt(B, X, Y)) Out.push_back(TPoint{X, Y});
    return Out;
}

// Tests of the overlays by comparing whole renders of one line of text: a change of state between
// two renders must show up as differing pixels in the right places.
class PaintOverlayPasses : public PaintGolden {
protected:
    void TearDown() override {
        // A test's query may capture the fixture, so it has to be removed before the fixture is
        // destroyed.
        SetFindPanelHighlightQuery(nullptr);
        PaintGolden::TearDown();
    }
    TDocRange Range(int32_t From, int32_t To) {
        TDocRange R;
        RangeFromOffsets(0, From, 0, To, R);
        return R;
    }
    // "cat dog cat dog cat" with the first "cat" selected.
    void Build() {
        MarksOn(false);
        Par(0, Arial().Run("cat dog cat dog cat").Mark());
        // The text has "cat" at offsets 0 to 3, 8 to 11 and 16 to 19 and "dog" at 4 to 7 and 12 to
        // 15, the end being exclusive. The ranges in the tests below are built on these numbers.
        Doc.Selection->SetSingleRange(0, 0, 0, 3);
    }
    std::unique_ptr<TServiceBitmap> Paint() {
        // Each call lays the page out anew, so lines fetched from an earlier render must not be
        // used after it.
        if (Page) ReleaseBox(Page);
        return Render();
    }
    // The occurrence search has finished with the three "cat"s.
    void OccurrencesFound() {
        // Writes the result straight into the highlight state instead of running the search, which
        // keeps the tests free of its timing. The selected "cat" is among the three ranges, as
        // painting is expected to leave it out.
        THighlightState& S = HighlightState(Doc);
        S.Occurrences->SetRangeCount(3);
        *S.Occurrences->GetRange(0) = Range(0, 3);
        *S.Occurrences->GetRange(1) = Range(8, 11);
        *S.Occurrences->GetRange(2) = Range(16, 19);
        S.SearchCursor = -2;
    }
    // Right edge of the selected word as painted (where the selection changes pixels).
    int32_t SelectedRight(TServiceBitmap& WithSelection) {
        // Renders once more with an empty selection and then puts the selection back for the
        // caller. If nothing differs the result is 0, which the caller's check against the 10
        // pixel border catches.
        Doc.Selection->SetSingleRange(0, 0, 0, 0);
        auto Plain = Paint();
        Doc.Selection->SetSingleRange(0, 0, 0, 3);
        int32_t Right = 0;
        for (TPoint P : DifferingPixels(*Plain, WithSelection)) Right = std::max(Right, P.X);
        return Right;
    }
};

TEST_F(PaintOverlayPasses, OtherOccurrencesOfTheSelectedWordShowAsACheckerboard) {
    Build();
    auto Base = Paint();
    // Measured before the occurrences are added, so that the two renders differ by the selection
    // alone.
    const int32_t Right = SelectedRight(*Base);
    ASSERT_GT(Right, 10);
    OccurrencesFound();
    ASSERT_TRUE(Doc.WordOccurrencesVisible());
    auto With = Paint();
    const std::vector<TPoint> Diff = DifferingPixels(*Base, *With);
    ASSERT_GT(Diff.size(), 50u);
    for (TPoint P : Diff) {
        // Only odd document pixels change, and the selected occurrence is left to the selection.
        EXPECT_EQ((P.X + P.Y) & 1, 1) << P.X << "," << P.Y;
        EXPECT_GT(P.X, Right) << P.X << "," << P.Y;
    }
}

TEST_F(PaintOverlayPasses, FindHitsShowWhileThePanelHighlightsThemAndHideTheOccurrences) {
    Build();
    OccurrencesFound();
    auto Occurrences = Paint();
    // Handed over out of order: both hits still show.
    SetFindHits(Doc, {Range(16, 19), Range(4, 7)});
    // Hits alone must change nothing: until the query says that the panel highlights this
    // document, the occurrences stay on show.
    auto NoPanel = Paint();
    EXPECT_EQ(DifferingPixels(*NoPanel, *Occurrences).size(), 0u);
    SetFindPanelHighlightQuery([this](const TDoc& D) { return &D == &Doc; });
    auto Hits = Paint();
    const std::vector<TPoint> Diff = DifferingPixels(*Occurrences, *Hits);
    ASSERT_FALSE(Diff.empty());
    // The first "dog" turns into a hit; the middle "cat" is no longer marked as an occurrence.
    TDoc& D = Doc;
    TLine& L = *D.Par(0)->Lines[0];
    // Border, margin and the zoomed distance within the line add up to a bitmap position. Offsets
    // 4 and 7 enclose the first "dog"; 8 and 11 below enclose the middle "cat".
    const int32_t DogLeft = 10 + D.TwipsToPixelsX(GoldenMargin) + D.ZoomScale(L.OffsetToX(4));
    const int32_t DogRight = 10 + D.TwipsToPixelsX(GoldenMargin) + D.ZoomScale(L.OffsetToX(7));
    const int32_t CatLeft = 10 + D.TwipsToPixelsX(GoldenMargin) + D.ZoomScale(L.OffsetToX(8));
    const int32_t CatRight = 10 + D.TwipsToPixelsX(GoldenMargin) + D.ZoomScale(L.OffsetToX(11));
    bool DogChanged = false, CatChanged = false;
    for (TPoint P : Diff) {
        EXPECT_EQ((P.X + P.Y) & 1, 1) << P.X << "," << P.Y;
        // The strict comparisons leave out the edge columns, so a pixel of a neighbouring range
        // cannot count as a change of this word.
        DogChanged |= P.X > DogLeft && P.X < DogRight;
        CatChanged |= P.X > CatLeft && P.X < CatRight;
    }
    EXPECT_TRUE(DogChanged);
    EXPECT_TRUE(CatChanged);
}

TEST_F(PaintOverlayPasses, ABlinkingHoverPreviewOutlinesTheWidenedSelection) {
    Build();
    auto Plain = Paint();
    HighlightState(Doc).Stage = 3;
    auto Framed = Paint();
    const TColor Outline = PaintPalette()[crRulerNewTabPosition];
    // Starts with an impossible span, so Right stays at -1 when no outline pixel is found and the
    // check after the loop fails. Pixels that already have the colour in the plain render are
    // skipped.
    int32_t Left = Framed->Width, Right = -1;
    for (int32_t Y = 0; Y < Framed->Height; ++Y)
        for (int32_t X = 0; X < Framed->Width; ++X)
            if (PixelAt(*Framed, X, Y) == Outline && PixelAt(*Plain, X, Y) != Outline) {
                Left = std::min(Left, X);
                Right = std::max(Right, X);
            }
    ASSERT_GE(Right, 0);
    // Two pixels wider on each side than the selection of the word, whose left edge is the text's.
    EXPECT_EQ(Left, 10 + Doc.TwipsToPixelsX(GoldenMargin) - 2);
    // Stages without the frame draw no outline.
    HighlightState(Doc).Stage = 4;
    auto Unframed = Paint();
    for (int32_t Y = 0; Y < Unframed->Height; ++Y)
        for (int32_t X = 0; X < Unframed->Width; ++X)
            ASSERT_FALSE(PixelAt(*Unframed, X, Y) == Outline && PixelAt(*Plain, X, Y) != Outline) << X << "," << Y;
    HighlightState(Doc).Stage = 0;
}

TEST(PaintOverlay, BlendOfALightSelectionColour) {
    // White becomes the colour; black loses 170 in each channel.
    const uint8_t C = 200;
    EXPECT_EQ(BlendOverlayChannel(C, 255, false), C);
    EXPECT_EQ(BlendOverlayChannel(C, 0, false), 30);
    // 100 - 170 would be below zero, so the channel is held at 0 instead of wrapping round.
    EXPECT_EQ(BlendOverlayChannel(100, 0, false), 0);
    // A dark colour lightens what it covers.
    EXPECT_EQ(BlendOverlayChannel(40, 255, true), 40);
    EXPECT_EQ(BlendOverlayChannel(40, 0, true), 255);
    // The channels 0 and 120 both rise to 208, while 255 is already lighter and stays.
    EXPECT_EQ(LightenOverlayColor(RGB(0, 120, 255)), RGB(208, 208, 255));
}

TEST(PaintOverlay, LockedStripesStayPutWhileScrolling) {
    EnsureLayoutGraphics();
    TServiceBitmap Bitmap(12, 4);
    Bitmap.AllocateBits();
    Bitmap.FillArea(0, 0, 12, 4, RGB(255, 255, 255));
    TViewPaint Paint;
    AddRectToRegion(TRect{0, 0, 12, 4}, Paint.Overlays[opLocked]);
    // The region is in bitmap pixels while the stripes follow the document. With a scroll of 3 the
    // coloured columns of row 0 are 3, 4, 9 and 10; without it they would be 0, 1, 6 and 7.
    BlendOverlays(Bitmap, Paint, TPoint{3, 0}, true, false, false);
    // With the view scrolled by 3, bitmap x is document x - 3: stripes where (x + 3 + y) mod 6 < 2.
    for (int32_t X = 0; X < 12; ++X) {
        const bool Coloured = PixelAt(Bitmap, X, 0) != RGB(255, 255, 255);
        EXPECT_EQ(Coloured, (X + 3) % 6 < 2) << X;
    }
}

TEST(PaintView, TheFirstPaintPaginatesAndDrawsThePageWithItsText) {
    EnsureLayoutGraphics();
    auto Doc = test::MakeEditableDoc();
    Doc->SetSwitch(dsHasWindow, true);
    Doc->SetSwitch(dsViewNotReady, false);
    Doc->ViewMode = vmPrintLayout;
    Doc->ViewSize = TSize{900, 700};
    Doc->UpdatePagePixelSizes();
    SetParContent(*Doc, 0, Styled(test::ArialFont(), 48).Run("Painted from its page").Mark());
    // No pages exist yet, so the page found after painting must have been made by the paint
    // itself.
    ASSERT_EQ(Doc->PageCount(), 0);
    TServiceBitmap Bitmap(900, 700);
    Bitmap.AllocateBits();
    // Paint draws on the global bitmap, so the test puts its own there to read the pixels
    // afterwards. The old pointer is restored before the next ASSERT, which could leave the
    // function while the global still pointed to a local.
    TServiceBitmap* const Shared = ServiceBitmap;
    ServiceBitmap = &Bitmap;
    Doc->Paint(nullptr, nullptr);
    ServiceBitmap = Shared;
    ASSERT_EQ(Doc->PageCount(), 1);
    TRect R;
    Doc->GetPageRect(0, R);
    ASSERT_GT(R.Bottom - R.Top, 100);
    EXPECT_EQ(PixelAt(Bitmap, R.Left - 1, R.Top + 50), PaintPalette()[crPageBorder]);
    EXPECT_EQ(PixelAt(Bitmap, R.Left + 5, R.Top + 5), PaintPalette()[crPageBackground]);
    int32_t Ink = 0;
    // The page can be taller than the 700 pixel view, so the rows are limited to the bitmap.
    for (int32_t Y = R.Top; Y < std::min(R.Bottom, Bitmap.Height); ++Y)
        for (int32_t X = R.Left; X < R.Right; ++X) {
            const TColor C = PixelAt(Bitmap, X, Y);
            if (GetRValue(C) < 128 && GetGValue(C) < 128 && GetBValue(C) < 128) ++Ink;
        }
    EXPECT_GT(Ink, 100);
    Doc->FreePages();
}

TEST(PaintMargins, CornerColourMovesEachChannelByFour) {
    EXPECT_EQ(MarginCornerColor(RGB(255, 255, 255)), RGB(255, 255, 255));
    // 200 and 64 go down by 4 and 10 goes up by 4, while the white above stays as it is.
    EXPECT_EQ(MarginCornerColor(RGB(200, 10, 64)), RGB(196, 14, 60));
}

} // namespace
} // namespace qv

namespace qv {
namespace QV_FILE_NS {

// Two cells side by side in a table box on a hand-made page.
class PaintTable : public test::LayoutTest {
protected:
    void SetUp() override {
        LayoutTest::SetUp();
        SavedView = Options.View;
        Doc.Zoom = 100;
        // The cells must have their final count before the boxes below take pointers to them; a
        // later resize could move them and leave those pointers dangling.
        Row.Cells.resize(2);
        Row.Cells[0].RightEdge = 1440;
        Row.Cells[1].RightEdge = 2880;
        Page = CreatePage(&Doc);
        Page->Rect = TRect{0, 0, 4320, 1440};
        Table = static_cast<TTableBox*>(CreateBox(bkTableBox, Page, &Doc));
        Page->Children.push_back(Table);
        Table->Flags = bfTableBox | bfTableStarts | bfTableEnds;
        Table->Rect = TRect{360, 360, 3240, 1080};
        for (int I = 0; I < 2; ++I) {
            auto* C = static_cast<TCellBox*>(CreateBox(bkCellBox, Table, &Doc));
            Table->Children.push_back(C);
            C->Flags = bfCellBox | bfCellStart | bfComplete | bfFirstRow;
            C->Cell = &Row.Cells[size_t(I)];
            C->Row = &Row;
            // Cell rectangles are relative to the table box, not to the page: 0 to 1440 and 1440
            // to 2880. With the table at 360, the shared edge lies at 1800 twips, or 24 + 96 = 120
            // pixels, on the page.
            C->Rect = TRect{1440 * I, 0, 1440 * (I + 1), 720};
        }
        Page->UpdatePixelRects();
    }
    void TearDown() override {
        Options.View = SavedView;
        ReleaseBox(Page);
    }
    // Dark pixels along the row through the middle of the cells, x from 24 + 90 to 24 + 102.
    int32_t DarkAcrossTheSharedEdge() {
        auto Bitmap = test::RenderToBitmap(Doc, *Page);
        const int32_t Y = 10 + 24 + 24;
        int32_t N = 0;
        // In the bitmap the shared edge is at 10 + 120 = 130, and the loop looks at the 17 columns
        // from 122 to 138. The comparison adds 1 for each dark one, judged by its red channel.
        for (int32_t X = 10 + 24 + 88; X <= 10 + 24 + 104; ++X) N += GetRValue(PixelAt(*Bitmap, X, Y)) < 100;
        return N;
    }
    TDoc Doc{true};
    TTableRow Row;
    TPage* Page = nullptr;
    TTableBox* Table = nullptr;
    TViewOptions SavedView;
};

TEST_F(PaintTable, TouchingBordersDrawOnlyTheStrongerOne) {
    // Border 2 of the left cell and border 0 of the right cell lie on the same edge. At 15 twips
    // to the pixel the wider line is 60 / 15 = 4 pixels, and the narrower one must add nothing to
    // that.
    Row.Cells[0].Format.Borders[2] = TBorderLine{20, 1, ColorAutomatic, 0};   // 1 point
    Row.Cells[1].Format.Borders[0] = TBorderLine{60, 1, ColorAutomatic, 0};   // 3 points: 4 pixels
    EXPECT_EQ(DarkAcrossTheSharedEdge(), 4);
}

TEST_F(PaintTable, GridlinesOnlyWithTheirOption) {
    Options.View.Flags = uint16_t(Options.View.Flags & ~0x04);
    EXPECT_EQ(DarkAcrossTheSharedEdge(), 0);
    Options.View.Flags = uint16_t(Options.View.Flags | 0x04);
    auto Bitmap = test::RenderToBitmap(Doc, *Page);
    int32_t Grey = 0;
    // Walks down the shared edge, column 130, through the 48 rows of the cells. Neither cell has a
    // border set here, so a pixel that is not white belongs to the gridline.
    for (int32_t Y = 10 + 24; Y < 10 + 24 + 48; ++Y) Grey += PixelAt(*Bitmap, 10 + 24 + 96, Y) != RGB(255, 255, 255);
    EXPECT_GT(Grey, 5);
    EXPECT_LT(Grey, 48);   // dotted, not solid
}

} // namespace
} // namespace qv
