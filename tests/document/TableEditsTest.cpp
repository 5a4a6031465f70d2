// Tables that hold together: the structure queries stop at their story and at
// damaged runs, the table-range cache, the classification of table selections,
// row formats with exact undo, normalisation, even distribution, new tables and
// rows, Tab between cells and the split of a table. Every edit here is followed
// by the invariant check; table dumps are compared with golden files.
#include "document/Doc.h"
#include "document/Fields.h"
#include "document/NoteEdits.h"
#include "document/Par.h"
#include "document/RowFormats.h"
#include "document/TableInsert.h"
#include "document/TableRow.h"
#include "platform/Exception.h"
#include "tests/document/EditTestSupport.h"
#include "tests/document/TableTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <random>

namespace qv {
namespace QV_FILE_NS {

using test::TTableDocBuilder;

class Tables : public ::testing::Test {
protected:
    std::unique_ptr<TDoc> Doc = test::MakeEditableDoc();
    TTableDocBuilder B{*Doc};

    std::vector<int32_t> Edges(const TTableRow& Row) {
        std::vector<int32_t> E{Row.LeftEdge};
        for (const TTableCell& C : Row.Cells) E.push_back(C.RightEdge);
        return E;
    }
    std::vector<TTableRow*> RowsOf(int32_t P) {
        std::vector<TTableRow*> Rows;
        TDocRange Table;
        Doc->GetTableRows(P, Rows, Table);
        return Rows;
    }
    void ExpectSound() { EXPECT_EQ(test::TableInvariantProblems(*Doc), ""); }
    std::string Whole() { return test::TDocDumper(*Doc).Dump(); }
    void Select(int32_t P1, int32_t O1, int32_t P2, int32_t O2) {
        Doc->Selection->SetSingleRange(P1, O1, P2, O2);
        MakePos(P1, O1, Doc->Caret);
    }
    void Caret(int32_t P, int32_t O = 0) {
        Doc->Selection->Clear();
        MakePos(P, O, Doc->Caret);
    }
    // Three rows of three cells "a".."i" between "before" and "after".
    void ThreeByThree() {
        B.Text("before");
        B.Row({1000, 2000, 3000}, {"a", "b", "c"});
        B.Row({1000, 2000, 3000}, {"d", "e", "f"});
        B.Row({1000, 2000, 3000}, {"g", "h", "i"});
        B.Text("after");
    }
};

// ---- Queries ------------------------------------------------------------------

TEST_F(Tables, CellsRowsAndTablesAreFoundFromTheirParagraphs) {
    ThreeByThree();   // p1..p4 row 0, p5..p8 row 1, p9..p12 row 2
    TDocRange R;
    // The last cell of the last row ends at its cell end, not at the row end.
    Doc->GetCellRange(11, R);
    EXPECT_EQ(R.Start.Par, 11);
    EXPECT_EQ(R.End.Par, 11);
    // The row-end paragraph: the cell count, edges 0x3fffffff, itself alone.
    EXPECT_EQ(Doc->CellIndexInRow(4), 3);
    int32_t L = 0, Rt = 0;
    Doc->GetCellEdges(4, L, Rt);
    EXPECT_EQ(L, 0x3fffffff);
    EXPECT_EQ(Rt, 0x3fffffff);
    Doc->GetCellRange(4, R);
    EXPECT_EQ(R.Start.Par, 4);
    EXPECT_EQ(R.End.Offset, 1);
    Doc->GetCellEdges(6, L, Rt);
    EXPECT_EQ(L, 1000);
    EXPECT_EQ(Rt, 2000);
    Doc->GetNthCellRange(2, 3, R);   // from "b" three cells on: over the row end to "e"
    EXPECT_EQ(R.Start.Par, 6);
    Doc->GetRowRange(6, R);
    EXPECT_EQ(R.Start.Par, 5);
    EXPECT_EQ(R.End.Par, 8);
    EXPECT_EQ(R.End.Offset, 1);
    Doc->GetTableRange(6, R);
    EXPECT_EQ(R.Start.Par, 1);
    EXPECT_EQ(R.End.Par, 12);
    EXPECT_EQ(RowsOf(7).size(), 3u);
    EXPECT_TRUE(IsEmptyCellRange(TDocRange{{3, 0}, {3, 1}}));
    EXPECT_FALSE(IsEmptyCellRange(TDocRange{{3, 0}, {3, 2}}));
}

TEST_F(Tables, TwoTablesApartAndATableAtTheEndOfAStoryStayApart) {
    B.Row({1000}, {"a"});
    B.Text("between");
    B.NextTable();
    B.Row({1000}, {"b"});
    TDocRange R;
    Doc->GetTableRange(0, R);
    EXPECT_EQ(R.End.Par, 1);
    Doc->GetTableRange(3, R);
    EXPECT_EQ(R.Start.Par, 3);
    // A footnote story that begins with a table paragraph is another table.
    TPar* Note = Doc->AddPar(stFootnotes);
    TTableDocBuilder::TableMark(*Note);
    Doc->ClearTableCache();
    Doc->GetTableRange(4, R);
    EXPECT_EQ(R.End.Par, 4);
    Doc->GetTableRange(5, R);
    EXPECT_EQ(R.Start.Par, 5);
}

// Damaged runs from files: no query reads past its story or past a row's cells.
TEST_F(Tables, DamagedRunsGiveNoRowInsteadOfReadingOn) {
    struct TCase {
        const char* Name;
        void (*Build)(TDoc&, TTableDocBuilder&);
        int32_t Par;
    };
    const TCase Cases[] = {
        {"no closing row end before the story ends",
         [](TDoc& D, TTableDocBuilder& Bd) {
             Bd.Text("x");
             TPar& P = *D.Pars[0];
             TTableDocBuilder::TableMark(P);
             // The footnote story holds a whole row that must not be found.
             TPar* Note = D.AddPar(stFootnotes);
             TTableRow* Row = D.AddTableRow();
             Row->Cells.push_back(TTableCell{1000});
             test::TStreamBuilder End;
             End.Item(icRowEnd, Row->Ref());
             Note->SetContent(End.Data(), End.Size());
             TTableDocBuilder::TableMark(*Note);
         },
         0},
        {"a row end holding text",
         [](TDoc& D, TTableDocBuilder& Bd) {
             Bd.Row({1000}, {"a"});
             test::TStreamBuilder Junk;
             Junk.Run("junk").Item(icRowEnd, D.GetTableRow(0)->Ref());
             D.Pars[1]->SetContent(Junk.Data(), Junk.Size());
             Bd.Text("after");
         },
         0},
        {"a row record with fewer cells than cell ends",
         [](TDoc& D, TTableDocBuilder& Bd) {
             TTableRow* Row = Bd.Row({1000, 2000, 3000}, {"a", "b", "c"});
             Row->Cells.resize(1);
             Bd.Text("after");
             (void)D;
         },
         2},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        auto D = test::MakeEditableDoc();
        TTableDocBuilder Bd(*D);
        C.Build(*D, Bd);
        TDocRange R;
        D->GetRowRange(C.Par, R);
        D->GetTableRange(C.Par, R);
        EXPECT_EQ(D->StoryOfPar(R.End.Par), D->StoryOfPar(C.Par));
        int32_t L, Rt;
        D->GetCellEdges(C.Par, L, Rt);
        D->GetCellRange(C.Par, R);
        (void)D->IsMergedCellContinuation(C.Par);
        (void)D->GetMergedCellOrigin(C.Par);
        (void)D->CellIndexInRow(C.Par);
        if (std::string(C.Name).rfind("no closing", 0) == 0) {
            EXPECT_EQ(D->GetTableRow(C.Par), nullptr);
            EXPECT_TRUE(TableRowParsOf(*D, C.Par).empty());
        }
    }
}

TEST_F(Tables, ColumnBoundariesAndTheEdgeTolerance) {
    EXPECT_TRUE(WithinTolerance(1000, 1003));
    EXPECT_FALSE(WithinTolerance(1000, 1004));
    EXPECT_EQ(DiffBeyondTolerance(1004, 1000), 4);
    EXPECT_EQ(DiffBeyondTolerance(1003, 1000), 0);
    EXPECT_EQ(SnapToNearValue(1002, {1000, 2000}), 1000);
    EXPECT_EQ(SnapToNearValue(1004, {1000, 2000}), 1004);
    // 1000, 1002, 1004 once each: the pair (1002, 1004) keeps its left one.
    B.Row({1002}, {"a"}, "", 1000);
    B.Row({1004}, {"b"}, "", 1000);
    B.Text("after");
    EXPECT_EQ(Doc->GetColumnBoundaries(0, nullptr, true), (std::vector<int32_t>{1000, 1002}));
    EXPECT_EQ(Doc->GetColumnBoundaries(0, nullptr, false), (std::vector<int32_t>{1000, 1002, 1004}));
}

TEST_F(Tables, TheTableRangeCacheAnswersRepeatedQueriesAndEmptiesOnEdits) {
    ThreeByThree();
    TDocRange R;
    Doc->GetTableRange(2, R);
    const int64_t Misses = Doc->TableCacheMisses;
    for (int32_t P = 1; P <= 12; ++P) {
        Doc->GetTableRange(P, R);
        EXPECT_EQ(R.Start.Par, 1);
    }
    std::vector<TTableRow*> Rows;
    Doc->GetTableRows(5, Rows, R);
    EXPECT_EQ(Rows.size(), 3u);
    EXPECT_EQ(Doc->TableCacheMisses, Misses);
    // An edit that adds a paragraph empties it, so the next query walks again.
    MakePos(13, 0, Doc->Caret);
    Doc->UpdateTypingFormats(Doc->Caret, true);
    Doc->InsertText(AnsiString("\r"), Doc->Caret, 0);
    Doc->GetTableRange(2, R);
    EXPECT_EQ(Doc->TableCacheMisses, Misses + 1);
    EXPECT_EQ(R.End.Par, 12);
}

TEST_F(Tables, MergedCellsFindTheirOriginAndTheCellsBelow) {
    B.Row({1000, 2000}, {"a", "b"}, "o-");
    B.Row({1000, 2000}, {"", "c"}, "c-");
    B.Row({1000, 2000}, {"", "d"}, "c-");
    B.Row({1000, 2000}, {"e", "f"});
    B.Text("after");
    EXPECT_FALSE(Doc->IsMergedCellContinuation(0));
    EXPECT_TRUE(Doc->IsMergedCellContinuation(3));
    EXPECT_EQ(Doc->GetMergedCellOrigin(3), 0);
    EXPECT_EQ(Doc->GetMergedCellOrigin(6), 0);
    EXPECT_EQ(Doc->GetMergedCellOrigin(4), 4);
    EXPECT_EQ(Doc->GetMergedCellsBelow(0), (std::vector<int32_t>{0, 0}));
    EXPECT_TRUE(Doc->GetMergedCellsBelow(1).empty());
}

// Once the table is laid out (and no edit runs), the layout's drawing decides: a
// covered cell with nothing above it to join is drawn as a cell and counts as
// one, and a covered cell's origin is the one the layout drew over it.
TEST_F(Tables, LaidOutMergesAreAnsweredAsTheLayoutDrewThem) {
    B.Row({1000, 2000}, {"", "x"}, "c-");   // p0-p2: covered, with no cell above
    B.Row({1000, 2000}, {"a", "b"}, "o-");  // p3-p5
    B.Row({1000, 2000}, {"", "c"}, "c-");   // p6-p8
    B.Row({1000, 2000}, {"", "d"}, "c-");   // p9-p11
    B.Text("after");
    // From the row records alone.
    EXPECT_TRUE(Doc->IsMergedCellContinuation(0));
    EXPECT_EQ(Doc->GetMergedCellOrigin(0), 0);
    EXPECT_EQ(Doc->GetMergedCellOrigin(9), 3);
    Doc->PaginateAll();
    ASSERT_TRUE(Doc->Par(9)->IsLaidOut());
    EXPECT_FALSE(Doc->IsMergedCellContinuation(0));
    EXPECT_EQ(Doc->GetMergedCellOrigin(0), 0);
    EXPECT_TRUE(Doc->IsMergedCellContinuation(6));
    EXPECT_EQ(Doc->GetMergedCellOrigin(6), 3);
    // The walk up stops at a row whose edge no longer matches; the drawing still
    // names the origin it drew.
    Doc->GetTableRow(6)->Cells[0].RightEdge = 1500;
    EXPECT_EQ(Doc->GetMergedCellOrigin(9), 3);
    // An origin that is no origin any more is not answered.
    Doc->GetTableRow(3)->Cells[0].FirstMerged = 0;
    EXPECT_EQ(Doc->GetMergedCellOrigin(9), 0);
}

TEST_F(Tables, TextNeverGoesIntoARowEnd) {
    B.Row({1000, 2000}, {"a", "b"}, "o-");   // p0..p2
    B.Row({1000, 2000}, {"", "c"}, "c-");    // p3..p5
    B.Text("after");
    // On the first row's end the caret moves on past the covered cell below.
    Caret(2);
    Doc->SkipRowEndAtCaret();
    EXPECT_EQ(Doc->Caret.Par, 4);
    // Typing on the last row end puts the text in the paragraph after the table.
    Caret(5);
    Doc->UpdateTypingFormats(Doc->Caret, true);
    AnsiString Key("x");
    int32_t Flags = 0;
    Doc->PerformEdit(13, {&Key, &Flags});
    EXPECT_EQ(test::TableParText(*Doc, 5), "⏎");
    EXPECT_EQ(test::TableParText(*Doc, 6), "xafter¶");
    ExpectSound();
}

TEST_F(Tables, TextTypedOnTheRowEndOfACoveredLastRowGoesIntoTheCellItShows) {
    // The table ends the document with a row whose cells the merges above cover
    // (left so by earlier edits; the repair would take it out): no cell of that
    // row shows, so the text goes into the cell its last cell continues. In the
    // row end, in front of the mark, it made the row no row, and a page lost it.
    B.Row({1000, 2000}, {"a", "b"}, "oo");   // p0..p2
    B.Row({1000, 2000}, {"", ""}, "cc");     // p3..p5
    const std::string Problems = test::TableInvariantProblems(*Doc);
    for (const bool OverTheMark : {false, true}) {
        SCOPED_TRACE(OverTheMark ? "typed over the row mark" : "typed at the row mark");
        const std::string Start = Whole();
        const std::string RowEnd = Doc->Pars[5]->Content.AsText();
        Caret(5);
        if (OverTheMark) Doc->Selection->SetSingleRange(5, 0, 5, 1);
        Doc->UpdateTypingFormats(Doc->Caret, true);
        AnsiString Key("x");
        int32_t Flags = 0;
        Doc->PerformEdit(13, {&Key, &Flags});
        ASSERT_GE(Doc->UndoIndex, 0);
        EXPECT_EQ(Doc->Pars[5]->Content.AsText(), RowEnd);
        EXPECT_TRUE(Doc->IsRowEnd(5));
        EXPECT_EQ(test::TableParText(*Doc, 1).substr(0, 2), "bx");
        EXPECT_EQ(test::TableInvariantProblems(*Doc), Problems);
        EXPECT_EQ(test::DocInvariantError(*Doc), "");
        Doc->Undo(true);
        EXPECT_EQ(Whole(), Start);
    }
}

TEST(TableRowEnds, ContentPutAtARowEndGoesWhereAPageShowsIt) {
    // Typed text, a field, a note or a symbol with the caret on the last row end:
    // after a table they start the next paragraph; a table that ends the document
    // takes them at the end of its last cell. The row end keeps only its mark.
    enum { Type, Field, Note, Symbol };
    for (const bool TextAfter : {true, false})
        for (const int Edit : {Type, Field, Note, Symbol}) {
            SCOPED_TRACE(std::to_string(Edit) + (TextAfter ? " with text after" : " ending the document"));
            auto Doc = test::MakeEditableDoc();
            TTableDocBuilder B{*Doc};
            B.Text("before");
            B.Row({1000, 2000}, {"a", "b"});   // p1..p3
            if (TextAfter) B.Text("after");
            MakePos(3, 0, Doc->Caret);
            const std::string Before = test::TDocDumper(*Doc).Dump();
            const std::string RowEnd = Doc->Pars[3]->Content.AsText();
            switch (Edit) {
            case Type: {
                AnsiString Key("x");
                int32_t Flags = 0;
                Doc->PerformEdit(13, {&Key, &Flags});
                break;
            }
            case Field: {
                uint8_t Kind = ftNumPages;
                WideString Switches;
                Doc->PerformEdit(40, {&Kind, &Switches});
                break;
            }
            case Note: {
                TInsertNote_Options O;
                Doc->PerformEdit(59, {&O});
                break;
            }
            case Symbol: {
                int32_t Code = 'S';
                AnsiString Font;
                uint8_t Is8Bit = 1;
                Doc->PerformEdit(46, {&Code, &Font, &Is8Bit});
                break;
            }
            }
            ASSERT_GE(Doc->UndoIndex, 0);
            EXPECT_EQ(Doc->Pars[3]->Content.AsText(), RowEnd);
            EXPECT_EQ(test::DocInvariantError(*Doc), "");
            EXPECT_EQ(test::TableInvariantProblems(*Doc), "");
            // The content's place: the paragraph after the table, or the last cell.
            if (TextAfter) EXPECT_GT(Doc->ParLength(4), 6) << test::TableParText(*Doc, 4);
            else EXPECT_GT(Doc->ParLength(2), 2) << test::TableParText(*Doc, 2);
            Doc->Undo(true);
            EXPECT_EQ(test::TDocDumper(*Doc).Dump(), Before);
        }
}

TEST(TableRowEnds, ReplacingAtARowEndLeavesItsMarksThere) {
    // A bookmark starts on a row end and ends in the cell below that a merge
    // covers, around a field there. Text put in over the row end (an empty range
    // or its whole paragraph) goes to the next cell a page shows, past the covered
    // one; the marks stay in their order where the range was.
    auto Doc = test::MakeEditableDoc();
    TTableDocBuilder B{*Doc};
    B.Text("before");
    TTableRow* First = B.Row({1000, 2000}, {"a", "b"}, "o-");   // p1..p3
    B.Row({1000, 2000}, {"", "c"}, "c-");                       // p4..p6
    B.Text("after");
    TField* Held = Doc->AddField(fkBookmark);
    Held->CodeText = u"held";
    TField* Inner = Doc->AddField(fkField, ftNumWords);
    Inner->CodeText = u"NUMWORDS";
    test::SetParContent(*Doc, 3, test::TStreamBuilder().AppendFormats().Item(icFieldStart, Held->Ref()).Item(icRowEnd, First->Ref()));
    test::SetParContent(*Doc, 4, test::TStreamBuilder()
                                     .AppendFormats()
                                     .Item(icFieldStart, Inner->Ref())
                                     .Run("1")
                                     .Item(icFieldEnd, Inner->Ref())
                                     .Item(icFieldEnd, Held->Ref())
                                     .Item(icCellEnd, 0));
    for (int32_t P : {3, 4}) TTableDocBuilder::TableMark(*Doc->Pars[size_t(P)]);
    Doc->SetSwitch(dsFieldIndexStale, true);
    Doc->RebuildFieldIndex();
    ASSERT_EQ(test::DocInvariantError(*Doc), "");
    const std::string Before = test::TDocDumper(*Doc).Dump();
    for (const int32_t EndOffset : {0, 1})
        for (const char* Text : {"x", "x\ry"}) {
            SCOPED_TRACE(std::string(Text) + " to 3." + std::to_string(EndOffset));
            TDocPos A, Z;
            MakePos(3, 0, A);
            MakePos(3, EndOffset, Z);
            Doc->Caret = A;
            Doc->UpdateTypingFormats(A, true);
            AnsiString New(Text);
            int32_t Flags = 0;
            Doc->PerformEdit(17, {&A, &Z, &New, &Flags});
            ASSERT_GE(Doc->UndoIndex, 0);
            EXPECT_EQ(test::DocInvariantError(*Doc), "");
            EXPECT_EQ(test::TableInvariantProblems(*Doc), "");
            TDocRange Range;
            Doc->GetFieldRange(*Held, Range);
            EXPECT_EQ(Range.Start.Par, 3);
            EXPECT_EQ(Range.End.Par, 4);
            EXPECT_EQ(test::TableParText(*Doc, 5).substr(0, 1), "x");
            Doc->Undo(true);
            EXPECT_EQ(test::TDocDumper(*Doc).Dump(), Before);
        }
}

TEST(TableRowEnds, ANoteOverASelectedRowEndGoesAfterIt) {
    // The row end, selected alone, is not deleted; the note's reference goes
    // where it would go from a caret there.
    auto Doc = test::MakeEditableDoc();
    TTableDocBuilder B{*Doc};
    B.Text("before");
    B.Row({1000, 2000}, {"a", "b"});   // p1..p3
    B.Text("after");
    Doc->Selection->SetSingleRange(3, 0, 3, 1);
    MakePos(3, 0, Doc->Caret);
    TInsertNote_Options O;
    Doc->PerformEdit(59, {&O});
    ASSERT_GE(Doc->UndoIndex, 0);
    EXPECT_EQ(test::TableParText(*Doc, 3), "⏎");
    int32_t References = 0;
    for (const auto& F : Doc->Fields) {
        if (F->Kind != fkNoteRef) continue;
        TDocRange Range;
        Doc->GetFieldRange(*F, Range);
        EXPECT_EQ(Range.Start.Par, 4);
        ++References;
    }
    EXPECT_EQ(References, 1);
    EXPECT_EQ(test::DocInvariantError(*Doc), "");
    EXPECT_EQ(test::TableInvariantProblems(*Doc), "");
}

TEST(TableRowEnds, ASymbolInsertedAfterACellsTextStaysInItsParagraph) {
    // The symbol goes in as cell contents; they hold no row, so no paragraph
    // break comes before them as before a pasted table.
    auto Doc = test::MakeEditableDoc();
    TTableDocBuilder B{*Doc};
    B.Text("before");
    B.Row({1000, 2000}, {"a", "bc"});
    B.Text("after");
    MakePos(2, 1, Doc->Caret);
    int32_t Code = 'S';
    AnsiString Font;
    uint8_t Is8Bit = 1;
    Doc->PerformEdit(46, {&Code, &Font, &Is8Bit});
    EXPECT_EQ(test::TableParText(*Doc, 2), "bSc¤");
    EXPECT_EQ(test::TableParText(*Doc, 3), "⏎");
    EXPECT_EQ(test::TableInvariantProblems(*Doc), "");
}

TEST_F(Tables, SelectedCellStartsComeOncePerCellInOrder) {
    ThreeByThree();
    Caret(6);
    EXPECT_EQ(Doc->GetSelectedCellStarts(), (std::vector<int32_t>{6}));
    Select(2, 0, 6, 1);   // from "b" to inside "e", over the row end of row 0
    EXPECT_EQ(Doc->GetSelectedCellStarts(), (std::vector<int32_t>{2, 3, 5, 6}));
}

// ---- Selections -----------------------------------------------------------------

TEST_F(Tables, SelectionsSplitAtRowsAndClassify) {
    ThreeByThree();
    // From the middle of "b" (row 0) to the middle of "h" (row 2): three pieces,
    // the middle one all of row 1 without its row end.
    TCompoundFragment F;
    F.SetSingleRange(2, 1, 10, 0);
    TPooledFragment Pieces = Doc->SplitFragmentAtRows(F);
    ASSERT_EQ(Pieces->RangeCount(), 3);
    EXPECT_EQ(Pieces->GetRange(1)->Start.Par, 5);
    EXPECT_EQ(Pieces->GetRange(1)->Start.Offset, 0);
    EXPECT_EQ(Pieces->GetRange(1)->End.Par, 7);
    EXPECT_EQ(Pieces->GetRange(1)->End.Offset, Doc->ParLength(7));
    // Only row ends: no pieces.
    F.SetSingleRange(4, 0, 4, 1);
    EXPECT_TRUE(IsFragmentEmpty(Doc->SplitFragmentAtRows(F).get()));
}

TEST_F(Tables, SelectionKindsOfTablesOfOneAndTwoRows) {
    B.Text("x");
    B.Row({1000, 2000}, {"a", "b"});
    B.Text("y");
    B.NextTable();
    B.Row({1000}, {"c"});
    B.Row({1000}, {"d"});
    B.Text("z");
    Doc->SelectionChanged();
    struct TCase {
        int32_t P1, O1, P2, O2;
        uint8_t Kind;
    };
    // Whole one-row table; one row of two; the two-row table whole.
    for (const TCase& C : {TCase{1, 0, 3, 1, 3}, TCase{5, 0, 6, 1, 2}, TCase{5, 0, 8, 1, 3}, TCase{1, 0, 1, 1, 0}}) {
        SCOPED_TRACE(C.P1 * 100 + C.P2);
        Select(C.P1, C.O1, C.P2, C.O2);
        Doc->SelectionChanged();
        EXPECT_EQ(Doc->GetTableSelectionKind(), C.Kind);
    }
    // The caret alone: a row of one cell is a row (the table when it is the only
    // row); in a row of two cells it is nothing.
    for (const auto& [P, Kind] : std::vector<std::pair<int32_t, uint8_t>>{{5, 2}, {1, 0}}) {
        Caret(P);
        Doc->SelectionChanged();
        EXPECT_EQ(Doc->GetTableSelectionKind(), Kind);
    }
}

TEST_F(Tables, ColumnSelectionsClassifyAsColumnsUnlessAWiderCellCrossesThem) {
    B.Row({1000, 2000, 3000}, {"a", "b", "c"});   // p0..p3
    B.Row({1000, 2000, 3000}, {"d", "e", "f"});   // p4..p7
    B.Row({1000, 3000}, {"g", "wide"});           // p8..p10
    B.Row({1000, 2000, 3000}, {"i", "j", "k"});   // p11..p14
    B.Text("after");
    auto SelectCells = [&](std::vector<int32_t> Pars) {
        Doc->Selection->SetRangeCount(0);
        for (int32_t P : Pars)
            Doc->Selection->InsertRange(Doc->Selection->RangeCount(), TDocRange{{P, 0}, {P, Doc->ParLength(P)}});
        MakePos(Pars.front(), 0, Doc->Caret);
        Doc->SelectionChanged();
    };
    // The middle column over the first two rows only, then with the wide cell and
    // the last row: a column.
    SelectCells({1, 5, 9, 12});
    EXPECT_EQ(Doc->GetTableSelectionKind(), 1);
    // The narrow cells above and below the wide one without it: cells, not a column.
    SelectCells({1, 5, 12});
    EXPECT_EQ(Doc->GetTableSelectionKind(), 0);
}

// ---- Row formats and normalisation -------------------------------------------------

TEST_F(Tables, FormatRowsUndoAndRedoRestoreTheRowsExactly) {
    ThreeByThree();
    std::vector<TTableRow*> Rows = RowsOf(1);
    std::vector<TRowFormatBlock> Before;
    for (TTableRow* R : Rows) Before.push_back(RowFormatOf(*R));
    TRowFormatRequest Request;
    Request.TablePar = 1;
    Request.Rows = Rows;
    for (TTableRow* R : Rows) {
        TRowFormatBlock Bk = RowFormatOf(*R);
        Bk.Cells[1].RightEdge = 2500;
        Bk.Cells[0].Format.Borders[2] = TBorderLine{15, 1, 0x123456, 0};
        Bk.Format.Height = -400;
        Bk.Format.KeepTogether = 1;
        Request.NewBlocks.push_back(Bk);
    }
    const std::string Start = Whole();
    const int32_t Undo = Doc->UndoIndex;
    Doc->PerformEdit(63, {&Request});
    EXPECT_EQ(Doc->UndoIndex, Undo + 1);
    ExpectSound();
    const std::string Done = Whole();
    EXPECT_EQ(Rows[0]->Cells[1].RightEdge, 2500);
    Doc->Undo(true);
    for (size_t I = 0; I < Rows.size(); ++I) EXPECT_TRUE(RowFormatOf(*Rows[I]) == Before[I]) << I;
    EXPECT_EQ(Whole(), Start);
    Doc->Redo();
    EXPECT_EQ(Whole(), Done);
    // Two twips off a boundary snaps back: nothing differs, no step.
    TRowFormatRequest Same;
    Same.TablePar = 1;
    Same.Rows = {Rows[0]};
    TRowFormatBlock Near = RowFormatOf(*Rows[0]);
    Near.Cells[0].RightEdge += 2;
    Same.NewBlocks = {Near};
    const int32_t After = Doc->UndoIndex;
    Doc->PerformEdit(63, {&Same});
    EXPECT_EQ(Doc->UndoIndex, After);
    // More than 63 cells is refused.
    TRowFormatBlock Wide = RowFormatOf(*Rows[0]);
    Wide.Cells.resize(64);
    Same.NewBlocks = {Wide};
    EXPECT_THROW(Doc->PerformEdit(63, {&Same}), Exception);
}

TEST_F(Tables, NormalizationRepairsMergesHeadersAndDeletesCoveredRows) {
    struct TCase {
        const char* Name;
        void (*Build)(TTableDocBuilder&);
    };
    const TCase Cases[] = {
        {"rows of only continuation cells go",
         [](TTableDocBuilder& Bd) {
             Bd.Row({1000, 2000}, {"a", "b"}, "oo");
             Bd.Row({1000, 2000}, {"", ""}, "cc");
             Bd.Row({1000, 2000}, {"", ""}, "cc");
             Bd.Row({1000, 2000}, {"c", "d"});
         }},
        {"a header row's merge makes the row below a header; a lone header flag goes",
         [](TTableDocBuilder& Bd) {
             TTableRow* H = Bd.Row({1000, 2000}, {"a", "b"}, "o-");
             H->Format.HeaderRow = 1;
             Bd.Row({1000, 2000}, {"", "c"}, "c-");
             TTableRow* X = Bd.Row({1000, 2000}, {"d", "e"});
             (void)X;
             TTableRow* Y = Bd.Row({1000, 2000}, {"f", "g"});
             Y->Format.HeaderRow = 1;
         }},
        {"a continuation with text starts a merge; an origin with nothing below loses it",
         [](TTableDocBuilder& Bd) {
             Bd.Row({1000, 2000}, {"a", "b"}, "-o");
             Bd.Row({1000, 2000}, {"x", "c"}, "c-");
             Bd.Row({1000, 2000}, {"", "d"}, "c-");
         }},
        {"edges near a boundary snap to it, margins follow the first row",
         [](TTableDocBuilder& Bd) {
             TTableRow* A = Bd.Row({1000, 2000}, {"a", "b"});
             A->Format.Paddings = {108, 0, 108, 0};
             A->Format.Paddings = {108, 0, 108, 0};
             Bd.Row({1000, 2000}, {"c", "d"});
             Bd.Row({1002, 2001}, {"e", "f"});
         }},
    };
    std::string Golden;
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        Doc = test::MakeEditableDoc();
        TTableDocBuilder Bd(*Doc);
        C.Build(Bd);
        Bd.Text("after");
        const std::string Start = Whole();
        Golden += std::string("# ") + C.Name + "\n";
        {
            // Normalisation runs inside an edit of its own here (the table commands
            // call it inside theirs).
            TEditKindOverride Kind(63, [](TEditCall& Call) { Call.Doc.NormalizeTable(0); });
            Doc->PerformEdit(63, {nullptr});
        }
        ExpectSound();
        Golden += test::AllTablesDump(*Doc);
        Doc->Undo(true);
        EXPECT_EQ(Whole(), Start);
    }
    test::ExpectGolden("normalize", Golden);
}

TEST_F(Tables, ACoveredLastRowThatEndsTheStoryGoesAndLeavesAnOrdinaryParagraph) {
    // The table ends the document with a row whose cells the merges above cover.
    // A column inserted on the left makes the repair take that row out: its row
    // end, the story's last mark, stays as an empty paragraph, not a row end
    // whose record still has cells.
    B.Row({1000, 2000}, {"a", "b"}, "oo");   // p0..p2
    B.Row({1000, 2000}, {"", ""}, "cc");     // p3..p5
    const std::string Start = Whole();
    Caret(0);
    Doc->PerformEdit(73, {});
    ASSERT_GE(Doc->UndoIndex, 0);
    ExpectSound();
    EXPECT_EQ(test::DocInvariantError(*Doc), "");
    EXPECT_EQ(RowsOf(0).size(), 1u);
    const int32_t Last = Doc->ParCount() - 1;
    EXPECT_EQ(Last, 4);
    EXPECT_FALSE(Doc->IsTablePar(Last));
    Doc->Undo(true);
    EXPECT_EQ(Whole(), Start);
}

TEST_F(Tables, DistributingColumnsAndRowsEvenly) {
    B.Row({1000, 1500, 4000}, {"a", "b", "c"});
    B.Row({1000, 1500, 4000}, {"d", "e", "f"});
    B.Text("after");
    TRowFormatBlock Out;
    DistributeCellsEvenly(RowFormatOf(*RowsOf(0)[0]), 0, -1, Out);
    EXPECT_EQ(Out.Cells[0].RightEdge, 1333);
    EXPECT_EQ(Out.Cells[1].RightEdge, 2667);
    EXPECT_EQ(Out.Cells[2].RightEdge, 4000);
    Caret(0);
    const std::string Start = Whole();
    Doc->PerformEdit(69, {});
    ExpectSound();
    EXPECT_EQ(Edges(*RowsOf(0)[1]), (std::vector<int32_t>{0, 1333, 2667, 4000}));
    Doc->Undo(true);
    EXPECT_EQ(Whole(), Start);
    // Rows laid out at 300, 500 and 700 twips.
    auto Measure = [](int64_t Content) {
        std::vector<TRowMeasure> M{{300, 200, 1}, {500, 300, 1}, {700, Content, 1}};
        return EvenRowHeight(M);
    };
    EXPECT_EQ(Measure(400), 500);
    EXPECT_EQ(Measure(600), 600);
    EXPECT_EQ(EvenRowHeight({}), 0);
}

// Column distribution over a selection: pieces of one row apart only by covered
// cells join, a selected merge origin brings its covered cells, and with merges
// every piece must have the first piece's columns.
TEST_F(Tables, TheEvenColumnsBlockJoinsOverCoveredCellsAndKeepsMergesWhole) {
    B.Row({1000, 2000, 4000}, {"a", "b", "c"}, "-o-");   // p0-p3
    B.Row({1000, 2000, 4000}, {"d", "", "f"}, "-c-");    // p4-p7
    B.Row({1000, 2000, 4000}, {"g", "h", "i"});          // p8-p11
    B.Text("after");
    using TRanges = std::vector<std::array<int32_t, 2>>;   // first and last paragraph of each range
    struct TCase {
        const char* Name;
        TRanges Selected;
        TRanges Block;
    };
    const TCase Cases[] = {
        {"a row with its origin, and the cells beside the covered one", {{0, 2}, {4, 4}, {6, 6}}, {{0, 2}, {4, 6}}},
        {"an origin without the cells below it beside", {{0, 1}}, {}},
        {"a first piece holding a covered cell", {{4, 6}}, {}},
        {"a row without merges", {{8, 10}}, {{8, 10}}},
        {"one cell", {{8, 8}}, {}},
        {"rows apart", {{0, 2}, {8, 10}}, {}},
    };
    for (const TCase& C : Cases) {
        Doc->Selection->SetRangeCount(0);
        for (const auto& R : C.Selected) {
            TDocRange Range;
            RangeFromOffsets(R[0], 0, R[1], Doc->ParLength(R[1]), Range);
            Doc->Selection->InsertRange(Doc->Selection->RangeCount(), Range);
        }
        MakePos(C.Selected.front()[0], 0, Doc->Caret);
        TDocRange Table;
        Doc->GetTableRange(0, Table);
        TPooledFragment Block = Doc->GetEvenColumnsBlock(Table);
        TRanges Got;
        if (!IsFragmentEmpty(Block.get()))
            for (int32_t K = 0; K < Block->RangeCount(); ++K) {
                const TDocRange& R = *Block->GetRange(K);
                EXPECT_EQ(R.Start.Offset, 0) << C.Name;
                EXPECT_EQ(R.End.Offset, Doc->ParLength(R.End.Par)) << C.Name;
                Got.push_back({R.Start.Par, R.End.Par});
            }
        EXPECT_EQ(Got, C.Block) << C.Name;
    }
    // Distributing over the first block evens both rows of the merge, not the third.
    Doc->Selection->SetRangeCount(0);
    for (const auto& R : TRanges{{0, 2}, {4, 4}, {6, 6}}) {
        TDocRange Range;
        RangeFromOffsets(R[0], 0, R[1], Doc->ParLength(R[1]), Range);
        Doc->Selection->InsertRange(Doc->Selection->RangeCount(), Range);
    }
    const std::string Start = Whole();
    Doc->PerformEdit(69, {});
    ExpectSound();
    EXPECT_EQ(Edges(*RowsOf(0)[0]), (std::vector<int32_t>{0, 1333, 2667, 4000}));
    EXPECT_EQ(Edges(*RowsOf(0)[1]), (std::vector<int32_t>{0, 1333, 2667, 4000}));
    EXPECT_EQ(Edges(*RowsOf(0)[2]), (std::vector<int32_t>{0, 1000, 2000, 4000}));
    Doc->Undo(true);
    EXPECT_EQ(Whole(), Start);
}

TEST_F(Tables, DistributingRowsMeasuresTheLaidOutRows) {
    TTableRow* A = B.Row({2000, 4000}, {"a", "b"});
    TTableRow* Bm = B.Row({2000, 4000}, {"c", "d"});
    TTableRow* C = B.Row({2000, 4000}, {"e", "f"});
    B.Text("after");
    A->Format.Height = 300;
    Bm->Format.Height = 500;
    C->Format.Height = -700;   // exactly
    Doc->PaginateAll();
    Caret(0);
    const std::string Start = Whole();
    Doc->PerformEdit(68, {});
    ExpectSound();
    // One height for all, between the shortest and the tallest; the exact row stays exact.
    EXPECT_EQ(A->Format.Height, Bm->Format.Height);
    EXPECT_EQ(C->Format.Height, -A->Format.Height);
    EXPECT_GT(A->Format.Height, 300);
    EXPECT_LT(A->Format.Height, 700);
    Doc->Undo(true);
    EXPECT_EQ(Whole(), Start);
}

// ---- New tables --------------------------------------------------------------------

TEST_F(Tables, NewTablesGoWhereTheCaretIsAndKeepTheirNeighboursApart) {
    struct TCase {
        const char* Name;
        void (*Build)(TTableDocBuilder&);
        int32_t Par, Offset;
    };
    const TCase Cases[] = {
        {"in the middle of a paragraph", [](TTableDocBuilder& Bd) { Bd.Text("abcdef"); }, 0, 3},
        {"right after a table",
         [](TTableDocBuilder& Bd) {
             Bd.Row({1000}, {"a"});
             Bd.Text("next");
         },
         2, 0},
        {"in the last, empty paragraph", [](TTableDocBuilder& Bd) { Bd.Text(""); }, 0, 0},
    };
    std::string Golden;
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        Doc = test::MakeEditableDoc();
        TTableDocBuilder Bd(*Doc);
        C.Build(Bd);
        const std::string Start = Whole();
        MakePos(C.Par, C.Offset, Doc->Caret);
        int32_t Rows = 2, Columns = 3;
        Doc->PerformEdit(61, {&Rows, &Columns});
        ExpectSound();
        Golden += std::string("# ") + C.Name + "\n";
        for (int32_t P = 0; P < Doc->ParCount(); ++P)
            Golden += "p" + std::to_string(P) + (Doc->IsTablePar(P) ? " t " : "   ") + test::TableParText(*Doc, P) + "\n";
        Golden += test::AllTablesDump(*Doc);
        EXPECT_TRUE(Doc->IsTablePar(Doc->Caret.Par));
        EXPECT_EQ(Doc->CellIndexInRow(Doc->Caret.Par), 0);
        EXPECT_FALSE(Doc->IsTablePar(Doc->ParCount() - 1));
        Doc->Undo(true);
        EXPECT_EQ(Whole(), Start);
    }
    test::ExpectGolden("insert-table", Golden);
}

TEST_F(Tables, ANewTableWithoutTemplateHasEqualColumnsSingleBordersAndDefaultMargins) {
    B.Text("");
    Caret(0);
    int32_t Rows = 1, Columns = 4;
    // No template file is installed for the document tests.
    ASSERT_TRUE(LoadDefaultTableRows(nullptr).empty());
    Doc->PerformEdit(61, {&Rows, &Columns});
    std::vector<TTableRow*> New = RowsOf(0);
    ASSERT_EQ(New.size(), 1u);
    const TTableRow& R = *New[0];
    EXPECT_EQ(R.Format.Paddings[0], 108);
    EXPECT_EQ(R.Format.Paddings[2], 108);
    EXPECT_EQ(R.PercentWidth, 5000);
    for (const TTableCell& C : R.Cells)
        for (const TBorderLine& L : C.Format.Borders) {
            EXPECT_EQ(L.Width, 10);
            EXPECT_EQ(L.Style, 1);
            EXPECT_EQ(L.Color, int32_t(0xFF000000));
        }
    // The layout resolves the unknown edges into equal columns over the width.
    DistributeCellWidths(New, 9000, false);
    EXPECT_EQ(Edges(R), (std::vector<int32_t>{0, 2250, 4500, 6750, 9000}));
    // Limits: 1..63 columns, 1..16384 rows.
    Columns = 64;
    EXPECT_THROW(Doc->PerformEdit(61, {&Rows, &Columns}), Exception);
    Columns = 2;
    Rows = 0;
    EXPECT_THROW(Doc->PerformEdit(61, {&Rows, &Columns}), Exception);
}

TEST_F(Tables, GivenRowFormatsAreUsedAsTheyAre) {
    B.Text("");
    Caret(0);
    TRowFormatBlock F;
    F.LeftEdge = 100;
    F.Cells = {TTableCell{1100}, TTableCell{2100}};
    F.Format.HeaderRow = 1;
    std::vector<TRowFormatBlock> Formats{F, F};
    bool Joined = false;
    int32_t Zero = 0;
    Doc->PerformEdit(61, {&Zero, &Zero, &Joined, &Formats});
    ExpectSound();
    const std::vector<TTableRow*> Rows = RowsOf(0);
    ASSERT_EQ(Rows.size(), 2u);
    EXPECT_EQ(Edges(*Rows[1]), (std::vector<int32_t>{100, 1100, 2100}));
    EXPECT_EQ(Rows[1]->Format.HeaderRow, 1);
}

// ---- Tab and rows ---------------------------------------------------------------

TEST_F(Tables, TabMovesThroughTheCellsAndAppendsARowAtTheEnd) {
    ThreeByThree();
    // "i" becomes an empty cell.
    test::TStreamBuilder Empty;
    Empty.AppendFormats();
    Empty.Item(icCellEnd, 0);
    Doc->Pars[11]->SetContent(Empty.Data(), Empty.Size());
    // In a cell: the next cell's text is selected.
    Caret(2);
    Doc->PerformEdit(62, {});
    EXPECT_EQ(Doc->Caret.Par, 3);
    ASSERT_TRUE(Doc->HasSelection());
    EXPECT_EQ(Doc->Selection->GetRange(0)->End.Offset, 1);
    // The last cell of a row: the first cell of the next row.
    Caret(3);
    Doc->PerformEdit(62, {});
    EXPECT_EQ(Doc->Caret.Par, 5);
    // Shift+Tab goes back, over the row end; never before the first cell.
    Caret(5);
    Doc->GoToPrevCell(5);
    EXPECT_EQ(Doc->Caret.Par, 3);
    Caret(1);
    Doc->GoToPrevCell(1);
    EXPECT_EQ(Doc->Caret.Par, 1);
    // Into the empty cell: the caret at its start, nothing selected.
    Caret(10);
    Doc->PerformEdit(62, {});
    EXPECT_EQ(Doc->Caret.Par, 11);
    EXPECT_FALSE(Doc->HasSelection());
    // The table's last cell: a new row, merges cleared, caret in its first cell;
    // one undo takes it back.
    RowsOf(1)[2]->Cells[0].Merged = 1;
    const std::string Start = Whole();
    const int32_t Undo = Doc->UndoIndex;
    Caret(11);
    Doc->PerformEdit(62, {});
    EXPECT_EQ(Doc->UndoIndex, Undo + 1);
    ExpectSound();
    const std::vector<TTableRow*> Rows = RowsOf(1);
    ASSERT_EQ(Rows.size(), 4u);
    EXPECT_EQ(Rows[3]->Cells[0].Merged, 0);
    EXPECT_EQ(Doc->Caret.Par, 13);
    EXPECT_EQ(Doc->CellIndexInRow(13), 0);
    test::ExpectGolden("tab-append", test::AllTablesDump(*Doc));
    Doc->Undo(true);
    EXPECT_EQ(Whole(), Start);
}

TEST_F(Tables, TabIntoACoveredCellLandsInItsOriginAndGoesOnInTheRowItCameFrom) {
    B.Row({1000, 2000, 3000}, {"a", "b", "c"}, "-o-");   // p0..p3
    B.Row({1000, 2000, 3000}, {"d", "", "f"}, "-c-");    // p4..p7
    B.Text("after");
    Caret(4);
    Doc->PerformEdit(62, {});
    EXPECT_EQ(Doc->Caret.Par, 1);   // the origin of the covered cell
    Doc->PerformEdit(62, {});
    EXPECT_EQ(Doc->Caret.Par, 6);   // on in the second row
    // Shift+Tab from "f" goes to the origin too.
    Caret(6);
    Doc->GoToPrevCell(6);
    EXPECT_EQ(Doc->Caret.Par, 1);
}

TEST_F(Tables, RowsGoAboveAndBelowTheSelectedRowsAndEnterCopiesARow) {
    ThreeByThree();
    // Rows 0 and 2 selected (one cell each): one copy above each.
    Doc->Selection->SetRangeCount(0);
    Doc->Selection->InsertRange(0, TDocRange{{1, 0}, {1, 2}});
    Doc->Selection->InsertRange(1, TDocRange{{9, 0}, {9, 2}});
    MakePos(1, 0, Doc->Caret);
    const std::string Start = Whole();
    Doc->PerformEdit(71, {});
    ExpectSound();
    std::string Golden = "# above rows 0 and 2\n" + test::AllTablesDump(*Doc);
    EXPECT_EQ(RowsOf(1).size(), 5u);
    Doc->Undo(true);
    EXPECT_EQ(Whole(), Start);
    Caret(6);
    Doc->PerformEdit(72, {});
    ExpectSound();
    Golden += "# below row 1\n" + test::AllTablesDump(*Doc);
    Doc->Undo(true);
    EXPECT_EQ(Whole(), Start);
    // Enter on the row end of row 1: a copy of it goes in before row 2.
    Caret(8);
    Doc->PerformEdit(70, {nullptr});
    ExpectSound();
    Golden += "# enter on row 1's end\n" + test::AllTablesDump(*Doc);
    Doc->Undo(true);
    EXPECT_EQ(Whole(), Start);
    test::ExpectGolden("insert-rows", Golden);
}

TEST_F(Tables, SplittingATableCutsItsMergesAndPartsTheRows) {
    B.Row({1000, 2000}, {"a", "b"}, "o-");   // p0..p2
    B.Row({1000, 2000}, {"", "c"}, "c-");    // p3..p5
    B.Row({1000, 2000}, {"", "d"}, "c-");    // p6..p8
    B.Text("after");
    const std::string Start = Whole();
    Caret(4);
    Doc->PerformEdit(66, {});
    ExpectSound();
    EXPECT_FALSE(Doc->IsTablePar(3));
    EXPECT_EQ(Doc->Caret.Par, 3);
    test::ExpectGolden("split-table", test::AllTablesDump(*Doc));
    Doc->Undo(true);
    EXPECT_EQ(Whole(), Start);
    // At the first row: an ordinary paragraph opens above the table.
    Caret(1);
    Doc->PerformEdit(66, {});
    ExpectSound();
    EXPECT_FALSE(Doc->IsTablePar(0));
    EXPECT_TRUE(Doc->IsTablePar(1));
    EXPECT_EQ(Doc->Caret.Par, 0);
    Doc->Undo(true);
    EXPECT_EQ(Whole(), Start);
}

TEST_F(Tables, PastedRowsAreLinedUpWithTheTableAbove) {
    struct TCase {
        const char* Name;
        std::vector<int32_t> Upper, NewA, NewB;
        std::vector<int32_t> Want;   // edges of the new rows afterwards (empty: unchanged)
    };
    const TCase Cases[] = {
        {"same cells, a little narrower", {2000, 4000}, {1950, 3900}, {1950, 3900}, {0, 2000, 4000}},
        {"other cells, within 10 %", {2000, 4000}, {1000, 2000, 3700}, {1000, 2000, 3700}, {0, 1081, 2162, 4000}},
        {"other cells, 10 % narrower", {2000, 4000}, {1000, 2000, 3600}, {1000, 2000, 3600}, {}},
        {"new rows that differ", {2000, 4000}, {1950, 3900}, {1900, 3900}, {}},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        Doc = test::MakeEditableDoc();
        TTableDocBuilder Bd(*Doc);
        Bd.Row(C.Upper, std::vector<std::string>(C.Upper.size(), "u"));
        const int32_t First = Bd.Next();
        TTableRow* A = Bd.Row(C.NewA, std::vector<std::string>(C.NewA.size(), "n"));
        TTableRow* Bn = Bd.Row(C.NewB, std::vector<std::string>(C.NewB.size(), "m"));
        Bd.Text("after");
        const std::vector<int32_t> Old = Edges(*A);
        int32_t P = First;
        Doc->PerformEdit(76, {&P});
        if (C.Want.empty()) {
            EXPECT_EQ(Edges(*A), Old);
            continue;
        }
        EXPECT_EQ(Edges(*A), C.Want);
        EXPECT_EQ(Edges(*Bn), C.Want);
        ExpectSound();
    }
}

// ---- Random sequences with undo --------------------------------------------------

TEST_F(Tables, RandomTableEditsUndoToTheStartExactly) {
    for (uint32_t Seed = 1; Seed <= 6; ++Seed) {
        SCOPED_TRACE(Seed);
        Doc = test::MakeEditableDoc();
        TTableDocBuilder Bd(*Doc);
        Bd.Text("before");
        Bd.Row({1000, 2000, 3000}, {"a", "b", "c"});
        Bd.Row({1000, 2000, 3000}, {"d", "e|ee", "f"});
        Bd.Row({1000, 2000, 3000}, {"g", "h", "i"});
        Bd.Text("after");
        const std::string Start = Whole();
        std::mt19937 Random(Seed);
        int32_t Done = 0;
        for (int32_t Step = 0; Step < 12; ++Step) {
            Doc->ClearTableCache();
            TDocRange Table;
            Doc->GetTableRange(1, Table);
            const int32_t Par = 1 + int32_t(Random() % uint32_t(std::max(1, Table.End.Par)));
            if (!Doc->IsTablePar(Par)) continue;
            Caret(Par);
            const int32_t Before = Doc->UndoIndex;
            switch (Random() % 7) {
            case 5: Doc->PerformEdit(66, {}); break;
            case 0: Doc->PerformEdit(62, {}); break;
            case 1: Doc->PerformEdit(71, {}); break;
            case 2: Doc->PerformEdit(72, {}); break;
            case 3: Doc->PerformEdit(69, {}); break;
            case 4: {
                TRowFormatRequest R;
                R.TablePar = Par;
                R.Rows = {Doc->GetTableRow(Par)};
                if (!R.Rows[0]) continue;
                TRowFormatBlock Bk = RowFormatOf(*R.Rows[0]);
                Bk.Format.Height = int32_t(Random() % 900);
                Bk.Format.HeaderRow = 0;
                R.NewBlocks = {Bk};
                Doc->PerformEdit(63, {&R});
                break;
            }
            default:
                if (Doc->IsRowEnd(Par)) Doc->PerformEdit(70, {nullptr});
                break;
            }
            EXPECT_EQ(test::TableInvariantProblems(*Doc), "");
            Done += Doc->UndoIndex - Before;
        }
        for (int32_t K = 0; K < Done; ++K) Doc->Undo(true);
        EXPECT_EQ(Whole(), Start);
    }
}

} // namespace QV_FILE_NS
} // namespace qv
