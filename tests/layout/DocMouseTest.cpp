// Mouse sequences on a laid-out document: clicks, double and triple clicks and
// drags select by characters, words, sentences, lines, paragraphs, cells, columns,
// rows and column blocks; a drag of selected text moves it with one undo; losing
// the focus ends a drag; the cursor follows what lies under the pointer.
#include "document/Doc.h"
#include "document/Operations.h"
#include "document/Par.h"
#include "foundation/Options.h"
#include "layout/DocMouse.h"
#include "layout/DocHints.h"
#include "document/TableRow.h"
#include "platform/WinApi.h"
#include "tests/layout/HitTestSupport.h"

#include <algorithm>
#include <string>
#include <vector>

namespace qv {
namespace QV_FILE_NS {

class TTestHost : public TDocMouseHost {
public:
    uint32_t Now = 1000;
    uint8_t Mode = mmNormal;
    std::vector<int32_t> Commands;
    std::vector<std::string> Status;
    uint32_t TickCount() const override { return Now; }
    void ShowStatusMessage(const std::string& Text) override { Status.push_back(Text); }
    uint8_t MouseMode() const override { return Mode; }
    bool ExecuteCommand(int32_t Id) override {
        Commands.push_back(Id);
        return true;
    }
};

class MouseInput : public test::HitFixture {
protected:
    TTestHost Host;
    TDocMouse Mouse{Doc, Host};

    void SetUp() override {
        HitFixture::SetUp();
        Doc.ViewSize = TSize{800, 2000};
        SavedEditFlags = Options.Edit.Flags;
    }
    void TearDown() override {
        Options.Edit.Flags = SavedEditFlags;
        HitFixture::TearDown();
    }
    int32_t SavedEditFlags = 0;

    TPoint At(int32_t Par, int32_t Offset, int32_t Line = 0) {
        TLine& L = LineOf(Par, Line);
        return TPoint{BoundaryX(L, Offset - L.StartOffset) + 1, LineMidY(L)};
    }
    void Click(TPoint P, uint32_t Keys = mkLeft, bool Alt = false) {
        Mouse.LeftButtonDown(Keys, P, Alt);
        Mouse.LeftButtonUp(Keys & ~uint32_t(mkLeft), P, Alt);
        Host.Now += 10;
    }
    void DoubleClick(TPoint P, uint32_t Keys = mkLeft) {
        Click(P, Keys);
        Mouse.LeftButtonDoubleClick(Keys, P, false);
        Mouse.LeftButtonUp(Keys & ~uint32_t(mkLeft), P, false);
        Host.Now += 10;
    }
    void Drag(TPoint From, TPoint To, uint32_t Keys = mkLeft, bool Alt = false) {
        Mouse.LeftButtonDown(Keys, From, Alt);
        Mouse.MouseMove(Keys, TPoint{(From.X + To.X) / 2, (From.Y + To.Y) / 2}, Alt);
        Mouse.MouseMove(Keys, To, Alt);
        Mouse.LeftButtonUp(Keys & ~uint32_t(mkLeft), To, Alt);
        Host.Now += 10;
    }
    std::string Selected() {
        std::string Out;
        for (int32_t I = 0; I < Doc.Selection->RangeCount(); ++I) {
            const TDocRange& R = *Doc.Selection->GetRange(I);
            if (I) Out += "|";
            Out += std::to_string(R.Start.Par) + ":" + std::to_string(R.Start.Offset) + "-" + std::to_string(R.End.Par) + ":" +
                   std::to_string(R.End.Offset);
        }
        return Doc.HasSelection() ? Out : "none";
    }
};

TEST_F(MouseInput, ClickPlacesTheCaretAndADragSelectsCharacters) {
    Text(0, "The quick brown fox jumps.");
    Layout();
    Click(At(0, 4));
    EXPECT_EQ(Doc.Caret.Offset, 4);
    EXPECT_EQ(Selected(), "none");
    EXPECT_FALSE(Host.Captured);
    Drag(At(0, 4), At(0, 9));
    EXPECT_EQ(Selected(), "0:4-0:9");
    EXPECT_EQ(Doc.Caret.Offset, 9);
    EXPECT_EQ(Doc.MouseTrackingState & ObjectOperationMask, 0u);
    // Shift+click extends from the anchor.
    Click(At(0, 16), mkLeft | mkShift);
    EXPECT_EQ(Selected(), "0:4-0:16");
}

TEST_F(MouseInput, DoubleClickSelectsAWordAndTheThirdClickTheParagraph) {
    Text(0, "One sentence here. Another one follows.");
    Text(1, "Second paragraph.");
    Layout();
    DoubleClick(At(0, 5));
    EXPECT_EQ(Selected(), "0:4-0:12");
    // The third click within the double-click time.
    Click(At(0, 5));
    EXPECT_EQ(Selected(), "0:0-0:" + std::to_string(Doc.ParLength(0)));
    // A drag after a double click extends by whole words.
    Click(At(1, 3));
    Host.Now += 1000;
    Mouse.LeftButtonDown(mkLeft, At(0, 20), false);
    Mouse.LeftButtonUp(0, At(0, 20), false);
    Mouse.LeftButtonDoubleClick(mkLeft, At(0, 20), false);
    Mouse.MouseMove(mkLeft, At(0, 29), false);
    Mouse.LeftButtonUp(0, At(0, 29), false);
    EXPECT_EQ(Selected(), "0:19-0:30");
}

TEST_F(MouseInput, CtrlClickSelectsTheSentence) {
    Text(0, "First sentence. Second sentence is here. Third.");
    Layout();
    Click(At(0, 20), mkLeft | mkControl);
    EXPECT_EQ(Selected(), "0:16-0:40");
}

TEST_F(MouseInput, TheSelectionBarSelectsLinesAndTheTripleClickTheStory) {
    Text(0, "A line of text");
    Text(1, "Another line");
    Layout();
    TLine& L = LineOf(1, 0);
    const TPoint Bar{BoundaryX(L, 0) - 20, LineMidY(L)};
    Click(Bar);
    EXPECT_EQ(Selected(), "1:0-1:" + std::to_string(L.Length));
    // Dragging in the bar extends by lines.
    TLine& First = LineOf(0, 0);
    Drag(Bar, TPoint{BoundaryX(First, 0) - 20, LineMidY(First)});
    EXPECT_EQ(Selected(), "0:0-1:" + std::to_string(L.Length));
    // Double click selects the paragraph; a third click at once the whole story.
    Host.Now += 1000;
    DoubleClick(Bar);
    Click(Bar);
    EXPECT_EQ(Selected(), "0:0-1:" + std::to_string(Doc.ParLength(1)));
    // Moving 2 pixels between the double click and the third click makes it a single click.
    Host.Now += 1000;
    DoubleClick(Bar);
    Mouse.MouseMove(0, TPoint{Bar.X, Bar.Y + 2}, false);
    Click(Bar);
    EXPECT_EQ(Selected(), "1:0-1:" + std::to_string(L.Length));
}

TEST_F(MouseInput, AltDragMakesAColumnBlock) {
    for (int32_t I = 0; I < 3; ++I) Text(I, "abcdefghijkl");
    Layout();
    Drag(At(0, 2), At(2, 6), mkLeft, true);
    EXPECT_EQ(Selected(), "0:2-0:6|1:2-1:6|2:2-2:6");
    EXPECT_EQ(Doc.Selection->ColumnBlock, 1);
}

TEST_F(MouseInput, CellColumnAndRowBandsSelectTableParts) {
    Row({1440, 2880}, {"a1", "b1"});
    Row({1440, 2880}, {"a2", "b2"});
    Text(NextPar()->Index, "after");
    Layout();
    auto CellRect = [&](int32_t Par) { return ViewRectOf(*LineOf(Par, 0).Box->EnclosingCellBox()); };
    const TRect B1 = CellRect(1), A1 = CellRect(0);
    Click(TPoint{B1.Left + 3, (B1.Top + B1.Bottom) / 2});
    EXPECT_EQ(Selected(), "1:0-1:" + std::to_string(Doc.ParLength(1)));
    Host.Now += 1000;
    Click(TPoint{(B1.Left + B1.Right) / 2, B1.Top + 2});
    EXPECT_EQ(Selected(), "1:0-1:" + std::to_string(Doc.ParLength(1)) + "|4:0-4:" + std::to_string(Doc.ParLength(4)));
    Host.Now += 1000;
    Doc.ClearSelection(0);
    Mouse.LeftButtonDown(mkLeft, TPoint{A1.Left - 8, (A1.Top + A1.Bottom) / 2}, false);
    EXPECT_EQ(Selected(), "0:0-1:" + std::to_string(Doc.ParLength(1)));
    Mouse.LeftButtonUp(0, TPoint{A1.Left - 8, (A1.Top + A1.Bottom) / 2}, false);
    EXPECT_EQ(Selected(), "0:0-1:" + std::to_string(Doc.ParLength(1)));
}

TEST(ColumnBorder, ModesMoveOneBoundaryTheRestOrScaleBothSides) {
    // Left edge 0, cells ending at 1440, 2880 and 4320 (merge words 0).
    const std::vector<int32_t> Row{0, 0, 3, 1440, 0, 2880, 0, 4320, 0};
    auto Edges = [](const std::vector<int32_t>& W) {
        std::vector<int32_t> E{W[0]};
        for (size_t K = 3; K < W.size(); K += 2) E.push_back(W[K]);
        return E;
    };
    EXPECT_EQ(Edges(ColumnBorderMoved(Row, 1441, 450, 0)), (std::vector<int32_t>{0, 1890, 2880, 4320}));
    EXPECT_EQ(Edges(ColumnBorderMoved(Row, 1440, 450, 1)), (std::vector<int32_t>{0, 1890, 3330, 4770}));
    // Ctrl keeps the outer edges: 0..1440 grows to 0..1890, 1440..4320 shrinks to 1890..4320.
    EXPECT_EQ(Edges(ColumnBorderMoved(Row, 1440, 450, 2)), (std::vector<int32_t>{0, 1890, 3105, 4320}));
    // The left edge with Shift moves the whole row; a row without the boundary stays.
    EXPECT_EQ(Edges(ColumnBorderMoved(Row, 0, -100, 1)), (std::vector<int32_t>{-100, 1340, 2780, 4220}));
    EXPECT_EQ(ColumnBorderMoved(Row, 2000, 450, 0), Row);
}

TEST_F(MouseInput, DraggingACellBorderChangesTheRowsWithOneUndo) {
    TTableRow* R1 = Row({1440, 2880, 4320}, {"a", "b", "c"});
    TTableRow* R2 = Row({1440, 2880, 4320}, {"d", "e", "f"});
    Text(NextPar()->Index, "after");
    Layout();
    const TRect A1 = ViewRectOf(*LineOf(0, 0).Box->EnclosingCellBox());
    const TPoint Border{A1.Right, (A1.Top + A1.Bottom) / 2};
    const int32_t Dpi = Doc.ZoomedDpiX;
    // A press without a move changes nothing.
    const int32_t Undo = Doc.UndoIndex;
    Click(Border);
    EXPECT_EQ(Doc.UndoIndex, Undo);
    // 20 pixels right (Alt: no snapping): both rows' first boundary moves, the others stay.
    Drag(Border, TPoint{Border.X + 20, Border.Y}, mkLeft, true);
    const int32_t Moved = 1440 + MulDiv(20, 1440, Dpi);
    EXPECT_EQ(R1->Cells[0].RightEdge, Moved);
    EXPECT_EQ(R2->Cells[0].RightEdge, Moved);
    EXPECT_EQ(R1->Cells[1].RightEdge, 2880);
    EXPECT_EQ(Doc.UndoIndex, Undo + 1);
    Doc.Undo(true);
    EXPECT_EQ(R1->Cells[0].RightEdge, 1440);
    EXPECT_EQ(R2->Cells[0].RightEdge, 1440);
    // Far to the right the boundary stops 180 twips before the next one.
    Layout();
    const TRect Again = ViewRectOf(*LineOf(0, 0).Box->EnclosingCellBox());
    const TPoint Border2{Again.Right, (Again.Top + Again.Bottom) / 2};
    Drag(Border2, TPoint{Border2.X + 300, Border2.Y}, mkLeft, true);
    EXPECT_EQ(R1->Cells[0].RightEdge, 2880 - 180);
    EXPECT_EQ(R1->Cells[2].RightEdge, 4320);
}

TEST_F(MouseInput, HintsNameTheLinkTargetAndTheWhiteSpaceBand) {
    Text(0, "a link here");
    Layout();
    TDocHitInfo H;
    H.Pos = TDocPos{0, 3, 0, 0};
    TField Link(fkField, 88);
    H.HyperlinkField = &Link;
    struct TCase {
        const char16_t* Code;
        bool CtrlFollows;
        const char* Hint;
    };
    const TCase Cases[] = {
        {u"HYPERLINK \"http://example.org/\" \\o \"The tip\"", false, "The tip"},
        {u"HYPERLINK \"http://example.org/\"", false, "http://example.org/"},
        {u"HYPERLINK \"http://example.org/\" \\l \"part\"", false, "http://example.org/#part"},
        {u"HYPERLINK \\l \"nowhere\"", false, "#nowhere"},
        {u"HYPERLINK \"http://example.org/\"", true, "http://example.org/\r\rUse Ctrl+Click to follow hyperlink"},
    };
    for (const TCase& C : Cases) {
        Link.CodeText = C.Code;
        const TDocHint Hint = DocHintAt(Doc, H, C.CtrlFollows, false);
        EXPECT_EQ(Hint.Text, C.Hint);
        EXPECT_EQ(Hint.ReshowMs, 50);
    }
    // With a selection a link has no hint; plain text never has one.
    Doc.SelectRange(0, 0, 0, 2, 0);
    EXPECT_EQ(DocHintAt(Doc, H, false, false).Text, "");
    Doc.ClearSelection(0);
    H.HyperlinkField = nullptr;
    EXPECT_EQ(DocHintAt(Doc, H, false, false).Text, "");
    // The band above a page.
    TDocHitInfo Band;
    Band.InPageTopBand = true;
    EXPECT_EQ(DocHintAt(Doc, Band, false, false).Text, "Double-click to hide white space");
    const TDocHint Shown = DocHintAt(Doc, Band, false, true);
    EXPECT_EQ(Shown.Text, "Double-click to show white space");
    EXPECT_EQ(Shown.ReshowMs, 200);
}

TEST_F(MouseInput, DraggingSelectedTextMovesItWithOneUndo) {
    Options.Edit.Flags |= 0x1;
    Options.Edit.Flags &= ~int32_t(0x10);
    Options.Edit.Flags |= 0x20;   // Smart Cut & Paste: one space where the text lands
    Text(0, "alpha beta gamma");
    Layout();
    Doc.SelectRange(0, 0, 0, 6, 0);
    const std::string Before = test::DocText(Doc);
    const int32_t UndoBefore = Doc.UndoIndex;
    Drag(At(0, 2), At(0, 16));
    EXPECT_EQ(test::DocText(Doc), "beta gamma alpha<2>|");
    EXPECT_EQ(Doc.UndoIndex, UndoBefore + 1);
    // The prompt showed while dragging and is gone once the text is dropped.
    EXPECT_NE(std::find(Host.Status.begin(), Host.Status.end(), "Move to where?   Hold the Ctrl key down to copy."),
              Host.Status.end());
    ASSERT_FALSE(Host.Status.empty());
    EXPECT_EQ(Host.Status.back(), "");
    Doc.Undo(true);
    EXPECT_EQ(test::DocText(Doc), Before);
}

TEST_F(MouseInput, PressingOnTheSelectionWithoutMovingClearsIt) {
    Options.Edit.Flags |= 0x1;
    Text(0, "alpha beta gamma");
    Layout();
    Doc.SelectRange(0, 6, 0, 10, 0);
    const std::string Before = test::DocText(Doc);
    Click(At(0, 8));
    EXPECT_EQ(Selected(), "none");
    EXPECT_EQ(Doc.Caret.Offset, 8);
    EXPECT_EQ(test::DocText(Doc), Before);
    // With drag-and-drop editing off the selection goes at once, at button-down.
    Options.Edit.Flags &= ~int32_t(0x1);
    Doc.SelectRange(0, 6, 0, 10, 0);
    Mouse.LeftButtonDown(mkLeft, At(0, 8), false);
    EXPECT_EQ(Selected(), "none");
    Mouse.LeftButtonUp(0, At(0, 8), false);
}

TEST_F(MouseInput, LosingTheFocusEndsADragSelection) {
    Text(0, "The quick brown fox");
    Layout();
    Mouse.LeftButtonDown(mkLeft, At(0, 2), false);
    Mouse.MouseMove(mkLeft, At(0, 8), false);
    ASSERT_TRUE(Mouse.Has(msDragSelect));
    Mouse.FocusLost();
    EXPECT_FALSE(Mouse.Has(msDragSelect));
    EXPECT_FALSE(Host.Captured);
    const std::string Kept = Selected();
    Mouse.MouseMove(mkLeft, At(0, 15), false);
    EXPECT_EQ(Selected(), Kept);
    // A drag that has left the window keeps its state.
    Doc.MouseTrackingState = msOleDragOut | msTextDragPending;
    Mouse.FocusLost();
    EXPECT_TRUE(Mouse.Has(msTextDragPending));
    Doc.MouseTrackingState = 0;
}

TEST_F(MouseInput, TheCursorFollowsWhatLiesUnderThePointer) {
    test::TContent C = test::Styled(test::ArialFont(), 20);
    C.Run("upright ").Item(csItalic, 1).Run("italic").Item(csItalic, 0).Mark();
    test::SetParContent(Doc, 0, C);
    Layout();
    TDocHitInfo H;
    struct TCase {
        uint8_t Mode;
        TPoint P;
        int32_t Cursor;
    };
    TLine& L = LineOf(0, 0);
    const TPoint Upright = At(0, 2), Italic = At(0, 10), Bar{BoundaryX(L, 0) - 20, LineMidY(L)};
    for (const TCase& T : {TCase{mmNormal, Upright, crIBeam}, TCase{mmNormal, Italic, crItCar},
                           TCase{mmFormatBrush, Italic, crFBrItCar}, TCase{mmHighlight, Upright, crHltNormCar},
                           TCase{mmNormal, Bar, crSelLine}, TCase{mmHighlight, Bar, crHltSelLine},
                           TCase{mmEasyHand, Upright, crHand}, TCase{mmMagnifier, Upright, crMagnGlass},
                           TCase{mmNormal, TPoint{2, 2}, crArrow}}) {
        Host.Mode = T.Mode;
        Mouse.HitTest(T.P, H, 0);
        EXPECT_EQ(Mouse.ChooseCursor(H, 0), T.Cursor) << int(T.Mode) << " at " << T.P.X << "," << T.P.Y;
    }
}

// The receiving document pastes the dragged text and the source deletes its
// selection: undoing either undoes both, and closing one unlinks the other.
TEST_F(MouseInput, AMoveIntoAnotherDocumentUndoesAsOneLinkedChange) {
    Options.Edit.Flags |= 0x1;
    Text(0, "move these words");
    Layout();
    auto Other = test::MakeEditableDoc();
    test::SetParContent(*Other, 0, test::TextPar("target"));
    class TDragHost : public TTestHost {
    public:
        TDoc* Source = nullptr;
        TDoc* Target = nullptr;
        TDropEffect RunOutsideDrag(bool) override {
            // The receiver pastes the text and answers with the move effect.
            AnsiString Text = "these ";
            int32_t Flags = 0;
            Target->PerformEdit(13, {&Text, &Flags});
            NoteDropOperation(*Target);
            return deMove;
        }
        bool ExecuteCommand(int32_t Id) override {
            if (Id != 3200) return false;
            TPooledFragment F(CloneFragment(*Source->Selection));
            int32_t Flags = 0;
            Source->PerformEdit(16, {F.get(), nullptr, nullptr, &Flags});
            return true;
        }
    } DragHost;
    DragHost.Source = &Doc;
    DragHost.Target = Other.get();
    TDocMouse DragMouse(Doc, DragHost);
    Doc.SelectRange(0, 5, 0, 11, 0);
    DragMouse.LeftButtonDown(mkLeft, At(0, 7), false);
    DragMouse.MouseMove(mkLeft, TPoint{-50, -50}, false);
    DragMouse.LeftButtonUp(0, TPoint{-50, -50}, false);
    EXPECT_EQ(test::DocText(Doc), "move words<2>|");
    EXPECT_EQ(test::DocText(*Other), "these target<2>|");
    ASSERT_NE(Other->NewestOperation(), nullptr);
    EXPECT_EQ(Other->NewestOperation()->LinkedOperation, Doc.NewestOperation());
    Other->Undo(true);
    EXPECT_EQ(test::DocText(Doc), "move these words<2>|");
    EXPECT_EQ(test::DocText(*Other), "target<2>|");
    Other->Redo();
    EXPECT_EQ(test::DocText(Doc), "move words<2>|");
    // Closing the receiving document leaves the source's operation unlinked.
    Other.reset();
    ASSERT_NE(Doc.NewestOperation(), nullptr);
    EXPECT_EQ(Doc.NewestOperation()->LinkedOperation, nullptr);
    EXPECT_EQ(OleDragSource().SourceDoc, nullptr);
}

TEST(AutoScroll, TheStepGrowsWithTheDistanceOut) {
    EXPECT_EQ(AutoScrollStep(90), 50);
    EXPECT_EQ(AutoScrollStep(16), 9);
    EXPECT_EQ(AutoScrollStep(-90), -50);
}

// A pointer held still 90 pixels beyond the bottom margin while drag-selecting
// scrolls the same 50 pixels at every tick, and the selection follows the text
// under the pointer. (Each tick used to carry the pointer's point further out,
// so the steps grew by half again each time and the view shot to the end.)
TEST_F(MouseInput, AStillPointerBelowTheViewScrollsEvenlyWhileDragSelecting) {
    for (int32_t I = 0; I < 120; ++I) Text(I, "Line number " + std::to_string(I) + " of a long document.");
    Layout();
    Doc.ViewSize = TSize{800, 200};
    Doc.SetScrollPos(TPoint{0, 0});
    Mouse.LeftButtonDown(mkLeft, At(0, 2), false);
    const TPoint Below{100, 200 - 16 + 90};
    Mouse.MouseMove(mkLeft, Below, false);
    std::vector<int32_t> Steps;
    int32_t Last = Doc.ScrollOrigin.Y;
    for (int I = 0; I < 8; ++I) {
        Host.Now += 16;
        ASSERT_TRUE(Mouse.AutoScrollTick()) << "tick " << I;
        Steps.push_back(Doc.ScrollOrigin.Y - Last);
        Last = Doc.ScrollOrigin.Y;
    }
    EXPECT_EQ(Steps, std::vector<int32_t>(8, 50));
    // The selection reaches the text now under the pointer, not the end.
    const TDocRange& R = *Doc.Selection->GetRange(0);
    EXPECT_EQ(R.Start.Par, 0);
    EXPECT_GT(R.End.Par, 10);
    EXPECT_LT(R.End.Par, 60);
    Mouse.LeftButtonUp(0, Below, false);
}

} // namespace
} // namespace qv
