// Hover previews (shown, blinking, restored exactly), the highlight of the other
// occurrences of a selected word, and the Find panel's hits.
#include "foundation/Options.h"
#include "layout/HoverPreview.h"
#include "tests/layout/LayoutTestSupport.h"

namespace qv {
namespace QV_FILE_NS {

using test::SetParContent;
using test::TextPar;

// Drives hover previews, word occurrences and Find hits on a five-paragraph document whose
// selection, caret and scroll position are known. A preview is begun at stage 1, shown by
// AdvanceHoverPreview from stage 2 on, and then either ended, which restores the saved state, or
// accepted, which keeps the new place. Word searches start from the selection and run in slices
// until the cursor turns negative. Sel writes the selection as text, so one comparison checks all
// its ranges. The view flags and the Find panel query are shared with other tests and are reset in
// TearDown.
class HoverPreview : public test::LayoutTest {
protected:
    std::unique_ptr<TDoc> Doc;
    uint16_t SavedFlags = 0;

    void SetUp() override {
        LayoutTest::SetUp();
        SavedFlags = Options.View.Flags;
        Options.View.Flags &= uint16_t(~0x40);
        Doc = test::MakeEditableDoc();
        // The one-letter word "a" stands alone four times: at 1:6, 2:5, 4:5 and 4:8, written as
        // paragraph and offset. The letters inside "alpha" and "beta" are there to be passed over.
        const char* Texts[] = {"Heading", "alpha a beta", "body a", "Second", "x -- a, a"};
        for (int32_t I = 0; I < 5; ++I) SetParContent(*Doc, I, TextPar(Texts[I]));
        Select(1, 2, 1, 4);
        Doc->ScrollOrigin = TPoint{0, 30};
    }
    void TearDown() override {
        Options.View.Flags = SavedFlags;
        // The query set by a test captures that test's fixture, so it must not stay behind.
        SetFindPanelHighlightQuery(nullptr);
    }
    void Select(int32_t P1, int32_t O1, int32_t P2, int32_t O2) {
        Doc->Selection->SetSingleRange(P1, O1, P2, O2);
        MakePos(P2, O2, Doc->Caret);
    }
    // Each range is written as start and end with a trailing space, such as "1:2-1:4 ", so
    // expected strings end in a space too.
    std::string Sel() {
        std::string Out;
        for (int32_t I = 0; I < Doc->Selection->RangeCount(); ++I) {
            const TDocRange& R = *Doc->Selection->GetRange(I);
            Out += std::to_string(R.Start.Par) + ":" + std::to_string(R.Start.Offset) + "-" + std::to_string(R.End.Par) + ":" +
                   std::to_string(R.End.Offset) + " ";
        }
        return Out;
    }
    // Only begins the preview. The selection stays as it is until AdvanceHoverPreview is called.
    void Preview(int32_t P1, int32_t O1, int32_t P2, int32_t O2, bool Marks = false) {
        TDocRange R;
        RangeFromOffsets(P1, O1, P2, O2, R);
        Doc->BeginHoverPreview(nullptr, &R, Marks);
    }
    uint8_t Stage() { return HighlightState(*Doc).Stage; }
};

TEST_F(HoverPreview, ShowsTheItemAndRestoresEverythingAfterRetargeting) {
    Preview(2, 0, 2, 4);
    EXPECT_EQ(Stage(), 1);
    EXPECT_EQ(Sel(), "1:2-1:4 ");   // nothing shown before the mouse rests
    Doc->AdvanceHoverPreview();
    EXPECT_EQ(Stage(), 2);
    EXPECT_EQ(Sel(), "2:0-2:4 ");
    EXPECT_EQ(Doc->Caret.Par, 2);
    EXPECT_EQ(Doc->Caret.Offset, 4);
    // Another item: the state saved by the first preview stays.
    Doc->ScrollOrigin = TPoint{0, 90};
    // The view was scrolled to 90 while the first preview was showing. If this second preview
    // saved the state again, ending it would restore 90 and paragraph 2 instead of 30 and
    // paragraph 1.
    Preview(3, 0, 3, 6);
    EXPECT_EQ(Stage(), 1);
    Doc->AdvanceHoverPreview();
    EXPECT_EQ(Sel(), "3:0-3:6 ");
    Doc->EndHoverPreview();
    EXPECT_EQ(Stage(), 0);
    EXPECT_EQ(Sel(), "1:2-1:4 ");
    EXPECT_EQ(Doc->Caret.Par, 1);
    EXPECT_EQ(Doc->Caret.Offset, 4);
    EXPECT_EQ(Doc->ScrollOrigin.Y, 30);
    // Ending again changes nothing.
    Select(0, 0, 0, 1);
    // The selection was changed after the preview ended, so a second restore would show up as
    // 1:2-1:4.
    Doc->EndHoverPreview();
    EXPECT_EQ(Sel(), "0:0-0:1 ");
}

TEST_F(HoverPreview, TheFrameBlinksEveryOtherStage) {
    Preview(2, 0, 2, 4);
    std::string Frames;
    for (int I = 0; I < 7; ++I) {
        Doc->AdvanceHoverPreview();
        Frames += std::to_string(Stage()) + (HoverFrameShown(*Doc) ? "F " : " ");
    }
    // Stages run from 2 to 6 and wrap to 2, not to 1, so the preview stays shown while it blinks.
    // The frame appears at stages 3 and 5.
    EXPECT_EQ(Frames, "2 3F 4 5F 6 2 3F ");
    // The idle step waits 500 ms between stages.
    const uint32_t Since = HighlightState(*Doc).StageTime;
    // The time is passed in, so the test need not wait. Exactly 500 ms is not enough and leaves
    // stage 3, and 501 moves on to 4.
    EXPECT_FALSE(RunHoverPreviewStep(*Doc, Since + 500));
    EXPECT_TRUE(RunHoverPreviewStep(*Doc, Since + 501));
    EXPECT_EQ(Stage(), 4);
}

TEST_F(HoverPreview, AcceptingKeepsThePreviewedPlace) {
    Preview(3, 1, 3, 4);
    Doc->AdvanceHoverPreview();
    // With false the previewed range stays selected. With true, below, the selection is dropped
    // and the caret goes to the start of the range, offset 0, although the preview had put it at
    // the end, offset 4.
    Doc->AcceptHoverPreview(false);
    EXPECT_EQ(Stage(), 0);
    EXPECT_EQ(Sel(), "3:1-3:4 ");
    Preview(2, 0, 2, 4);
    Doc->AdvanceHoverPreview();
    Doc->AcceptHoverPreview(true);
    EXPECT_FALSE(Doc->HasSelection());
    EXPECT_EQ(Doc->Caret.Par, 2);
    EXPECT_EQ(Doc->Caret.Offset, 0);
}

TEST_F(HoverPreview, FormattingMarksShownForThePreviewAndRestored) {
    Preview(2, 0, 2, 4, true);
    Doc->AdvanceHoverPreview();
    EXPECT_TRUE(Options.View.Flags & 0x40);
    Doc->EndHoverPreview();
    EXPECT_FALSE(Options.View.Flags & 0x40);
    // Marks the user had on stay on.
    Options.View.Flags |= 0x40;
    // A preview that does not ask for marks must not turn them off either, whether while shown or
    // when ended.
    Preview(2, 0, 2, 4, false);
    Doc->AdvanceHoverPreview();
    EXPECT_TRUE(Options.View.Flags & 0x40);
    Doc->EndHoverPreview();
    EXPECT_TRUE(Options.View.Flags & 0x40);
}

TEST_F(HoverPreview, AHeadingInsideACollapsedPartIsPreviewedAtItsVisibleHeading) {
    // Paragraph 0 becomes a collapsed heading at level 0 and paragraph 3 a deeper one at level 1,
    // so 3 is hidden under 0. The others get level 9 and do not end the collapsed part.
    for (int32_t I = 0; I < 5; ++I) SetParFormatField(Doc->Pars[size_t(I)]->ParFormat, paOutlineLevel, 9);
    SetParFormatField(Doc->Pars[0]->ParFormat, paOutlineLevel, 0);
    SetParFormatField(Doc->Pars[3]->ParFormat, paOutlineLevel, 1);
    SetParFormatField(Doc->Pars[0]->ParFormat, paCollapsed, 1);
    // The formats were written directly into the paragraphs, so the list of collapsed parts has to
    // be marked stale to take them into account.
    Doc->SetSwitch(dsCollapsedListStale, true);
    Preview(3, 0, 3, 6);
    Doc->AdvanceHoverPreview();
    // "Heading" has seven letters, so the range 7 to 8 lies just behind the visible heading's
    // text.
    EXPECT_EQ(Sel(), "0:7-0:8 ");
}

TEST_F(HoverPreview, WordOccurrencesAreSearchedForWholeWordsOnly) {
    struct TCase {
        int32_t Par, From, To;
        int32_t Found;   // -1: no search
    } Cases[] = {
        {1, 6, 7, 4},     // "a": one letter is enough; "alpha" and "beta" do not count
        {1, 0, 5, 1},     // "alpha" occurs once only
        {4, 2, 4, -1},    // "--" has no letter or digit
        {1, 0, 3, -1},    // "alp" is not a whole word
    };
    for (const TCase& C : Cases) {
        Select(C.Par, C.From, C.Par, C.To);
        Doc->UpdateWordHighlight();
        THighlightState& S = HighlightState(*Doc);
        if (C.Found < 0) {
            EXPECT_EQ(S.SearchCursor, -1) << C.Par << ":" << C.From;
            continue;
        }
        ASSERT_GE(S.SearchCursor, 0);
        // The search works in slices, and SliceTime is reset before each one so that the loop can
        // run on at once. A cursor of -2 means the search is finished, while -1 means there is
        // none.
        while (S.SearchCursor >= 0) {
            S.SliceTime = 0;
            RunWordOccurrenceSearch(*Doc, 1000);
        }
        EXPECT_EQ(S.SearchCursor, -2);
        EXPECT_EQ(S.FoundCount, C.Found) << C.Par << ":" << C.From;
        // The selected word counts as a hit itself, so a single hit such as "alpha" leaves nothing
        // else to highlight.
        EXPECT_EQ(Doc->WordOccurrencesVisible(), C.Found >= 2);
    }
    // Several ranges selected: no search.
    Select(1, 6, 1, 7);
    TDocRange Second;
    RangeFromOffsets(2, 5, 2, 6, Second);
    Doc->Selection->InsertRange(1, Second);
    Doc->UpdateWordHighlight();
    EXPECT_EQ(HighlightState(*Doc).SearchCursor, -1);
    // A word longer than 1024 characters is not searched.
    SetParContent(*Doc, 2, TextPar(std::string(1025, 'w')));
    Select(2, 0, 2, 1025);
    Doc->UpdateWordHighlight();
    EXPECT_EQ(HighlightState(*Doc).SearchCursor, -1);
}

TEST_F(HoverPreview, OccurrencesBecomeTheSelectionAndSwapBack) {
    Select(1, 6, 1, 7);
    Doc->UpdateWordHighlight();
    THighlightState& S = HighlightState(*Doc);
    while (S.SearchCursor >= 0) {
        S.SliceTime = 0;
        RunWordOccurrenceSearch(*Doc, 1000);
    }
    Doc->SwapWordOccurrences();
    // The swap selects the three other places and leaves out the original 1:6-1:7, which the
    // second swap brings back.
    EXPECT_EQ(Sel(), "2:5-2:6 4:5-4:6 4:8-4:9 ");
    Doc->SwapWordOccurrences();
    EXPECT_EQ(Sel(), "1:6-1:7 ");
    Doc->SelectWordOccurrences();
    // Unlike the swap, this selects all four places including the original, and it resets the
    // search cursor to -1.
    EXPECT_EQ(Sel(), "1:6-1:7 2:5-2:6 4:5-4:6 4:8-4:9 ");
    EXPECT_EQ(S.SearchCursor, -1);
}

TEST_F(HoverPreview, FindHitsShowOnlyWhileThePanelHighlightsThem) {
    TDocRange Hit;
    RangeFromOffsets(1, 0, 1, 5, Hit);
    SetFindHits(*Doc, {Hit});
    EXPECT_FALSE(Doc->FindHitsVisible());   // no Find panel
    // Hits are stored per document, but they show only if this query says that the panel
    // highlights them in that document.
    SetFindPanelHighlightQuery([&](const TDoc& D) { return &D == Doc.get(); });
    EXPECT_TRUE(Doc->FindHitsVisible());
    Doc->PrintPreview = true;
    EXPECT_FALSE(Doc->FindHitsVisible());
    // Print preview hides the hits. It is switched off again so that the last check depends on
    // ClearFindHighlight alone.
    Doc->PrintPreview = false;
    Doc->ClearFindHighlight();
    EXPECT_FALSE(Doc->FindHitsVisible());
}

} // namespace
} // namespace qv
