// Reshaping tables: columns and cells inserted and deleted, cells merged and
// split, tables turned into text and back. Every edit is checked against the
// invariant check, undo and redo must give back the document exactly, and the
// tables must come back the same from RTF.
#include "document/Doc.h"
#include "document/Par.h"
#include "document/RowFormats.h"
#include "document/TabManager.h"
#include "document/TableCells.h"
#include "document/TableInsert.h"
#include "document/TableRow.h"
#include "files/DocOpen.h"
#include "foundation/MsgBox.h"
#include "foundation/Options.h"
#include "platform/Exception.h"
#include "tests/document/DocDump.h"
#include "tests/document/EditTestSupport.h"
#include "tests/document/TableSoundness.h"
#include "tests/document/TableTestSupport.h"
#include "tests/files/FilesTestSupport.h"
#include "tests/files/WriterTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace qv {
namespace QV_FILE_NS {

using test::TTableDocBuilder;

class TableCells : public ::testing::Test {
protected:
    std::unique_ptr<TDoc> Doc = test::MakeEditableDoc();
    TTableDocBuilder B{*Doc};

    std::string Whole() { return test::TDocDumper(*Doc).Dump(); }
    void Select(int32_t P1, int32_t O1, int32_t P2, int32_t O2) {
        Doc->Selection->SetSingleRange(P1, O1, P2, O2);
        MakePos(P1, O1, Doc->Caret);
        Doc->SelectionChanged();
    }
    void Caret(int32_t P, int32_t O = 0) {
        Doc->Selection->Clear();
        MakePos(P, O, Doc->Caret);
        Doc->SelectionChanged();
    }
    // A paragraph of plain text whose characters below 32 are special characters.
    void Line(const std::string& Text) {
        test::TStreamBuilder S;
        S.AppendFormats();
        std::string Run;
        for (char Ch : Text) {
            if (uint8_t(Ch) >= 32) {
                Run += Ch;
                continue;
            }
            if (!Run.empty()) S.Run(Run);
            Run.clear();
            S.Item(icSpecialChar, uint8_t(Ch));
        }
        if (!Run.empty()) S.Run(Run);
        S.Mark();
        test::SetParContent(*Doc, FLine++, S.Bytes());
    }
    int32_t FLine = 0;
    // Selects the cells First..Last of the row that starts at paragraph RowFirst.
    void SelectCells(int32_t AnyPar, int32_t Row, int32_t First, int32_t Last) {
        const auto Rows = TableRowParsOf(*Doc, AnyPar);
        const auto& R = Rows[size_t(Row)];
        const int32_t End = R.Cells[size_t(Last)].second;
        Select(R.Cells[size_t(First)].first, 0, End, Doc->ParLength(End));
    }
    // The table as rows of cells: a cell's paragraphs joined by "+", cells by "|".
    std::string Grid(int32_t AnyPar) {
        std::string Out;
        for (const TTableRowPars& R : TableRowParsOf(*Doc, AnyPar)) {
            if (!Out.empty()) Out += " / ";
            for (size_t C = 0; C < R.Cells.size(); ++C) {
                if (C) Out += "|";
                for (int32_t P = R.Cells[C].first; P <= R.Cells[C].second; ++P) {
                    if (P > R.Cells[C].first) Out += "+";
                    std::string T = test::TableParText(*Doc, P);
                    for (const char* Mark : {"¶", "¤"})
                        if (const size_t At = T.rfind(Mark); At != std::string::npos && At + std::strlen(Mark) == T.size())
                            T.erase(At);
                    Out += T;
                }
            }
        }
        return Out;
    }
    std::vector<int32_t> Edges(int32_t AnyPar, int32_t Row) {
        const auto Rows = TableRowParsOf(*Doc, AnyPar);
        std::vector<int32_t> E{Rows[size_t(Row)].Row->LeftEdge};
        for (const TTableCell& C : Rows[size_t(Row)].Row->Cells) E.push_back(C.RightEdge);
        return E;
    }
    std::string Merges(int32_t AnyPar) {
        std::string Out;
        for (const TTableRowPars& R : TableRowParsOf(*Doc, AnyPar)) {
            if (!Out.empty()) Out += "/";
            for (const TTableCell& C : R.Row->Cells) Out += C.FirstMerged ? 'o' : C.Merged ? 'c' : '-';
        }
        return Out;
    }
    // Runs the edit; the table stays sound, undo gives back the start exactly
    // and redo the result (a split evens out its rows in the same step).
    void Edit(uint8_t Kind, std::initializer_list<void*> Params) {
        const std::string Start = Whole();
        const int32_t Undo = Doc->UndoIndex;
        Doc->PerformEdit(Kind, Params);
        EXPECT_EQ(test::TableInvariantProblems(*Doc), "");
        const int32_t Steps = Doc->UndoIndex - Undo;
        ASSERT_GE(Steps, 1) << "an undo step";
        ASSERT_EQ(Steps, 1) << "one undo step";
        const std::string After = Whole();
        for (int32_t K = 0; K < Steps; ++K) Doc->Undo(true);
        EXPECT_EQ(Whole(), Start) << "undo";
        for (int32_t K = 0; K < Steps; ++K) Doc->Redo();
        EXPECT_EQ(Whole(), After) << "redo";
        EXPECT_EQ(test::TableInvariantProblems(*Doc), "");
        // Saved as RTF and read again, the tables are the same and sound.
        auto Again = test::MakeEditableDoc();
        ASSERT_TRUE(OpenRtfText(*Again, test::WriteToMemory(*Doc)));
        EXPECT_EQ(test::AllTablesDump(*Again), test::AllTablesDump(*Doc)) << "read back from RTF";
        EXPECT_EQ(test::TableInvariantProblems(*Again), "");
    }
    void ThreeByThree() {
        B.Text("before");
        B.Row({1000, 2000, 3000}, {"a", "b", "c"});
        B.Row({1000, 2000, 3000}, {"d", "e", "f"});
        B.Row({1000, 2000, 3000}, {"g", "h", "i"});
        B.Text("after");
    }
    void Wide(int32_t Cells) {
        std::vector<int32_t> E;
        std::vector<std::string> T;
        for (int32_t C = 0; C < Cells; ++C) {
            E.push_back(200 * (C + 1));
            T.push_back("x");
        }
        B.Text("before");
        B.Row(E, T);
        B.Text("after");
    }
};

// ---- Columns ----------------------------------------------------------------------

TEST_F(TableCells, ColumnsGoLeftOfTheSelectedCellsOrAfterTheRowEnds) {
    ThreeByThree();
    SelectCells(1, 0, 0, 1);   // a and b
    Edit(73, {});
    EXPECT_EQ(Grid(1), "||a|b|c / ||d|e|f / ||g|h|i");
    EXPECT_EQ(Edges(1, 0), (std::vector<int32_t>{0, 1000, 2000, 3000, 4000, 5000}));
    EXPECT_FALSE(Doc->HasSelection());

    Doc = test::MakeEditableDoc();
    TTableDocBuilder Bd(*Doc);
    Bd.Text("before");
    Bd.Row({1000, 3000}, {"a", "b"});
    Bd.Row({1000, 3000}, {"c", "d"});
    Bd.Text("after");
    Caret(3);   // the first row's end: one cell after the last in every row
    Edit(74, {});
    EXPECT_EQ(Grid(1), "a|b| / c|d|");
    EXPECT_EQ(Edges(1, 1), (std::vector<int32_t>{0, 1000, 3000, 5000}));
}

TEST_F(TableCells, RowsWithoutTheBoundaryTakeNoColumn) {
    B.Text("before");
    B.Row({1000, 2000, 3000}, {"a", "b", "c"});
    B.Row({1500, 3000}, {"d", "e"});
    B.Text("after");
    Caret(2);   // b: its right neighbour's boundary is at 2000
    Edit(74, {});
    EXPECT_EQ(Grid(1), "a|b||c / d|e");
}

TEST_F(TableCells, ARowOf62CellsTakesOneMoreColumnAndARowOf63Refuses) {
    Wide(62);
    Caret(1);
    Edit(73, {});
    EXPECT_EQ(TableRowParsOf(*Doc, 1)[0].Row->Cells.size(), 63u);
    const std::string Full = Whole();
    TMessageBoxScript Answers{TMessageBoxAnswer(mrOk)};
    const int32_t Undo = Doc->UndoIndex;
    Caret(1);
    Doc->PerformEdit(73, {});
    ASSERT_EQ(Answers.Questions.size(), 1u);
    EXPECT_EQ(Answers.Questions[0].Text, "This operation would exceed the maximum number of columns in a table row.");
    EXPECT_EQ(Doc->UndoIndex, Undo);
    EXPECT_EQ(Whole(), Full);
    // Insert cells shifting right refuses the same way; so does splitting.
    Answers.Add(TMessageBoxAnswer(mrOk));
    uint8_t Right = 0;
    Doc->PerformEdit(75, {&Right});
    EXPECT_EQ(Answers.Questions.size(), 2u);
    int32_t C = 2, R = 1;
    EXPECT_THROW(Doc->PerformEdit(65, {&C, &R}), Exception);
    EXPECT_EQ(Whole(), Full);
}

TEST_F(TableCells, TheInsertHandleBetweenTwoSelectedColumnsShrinksThemForTheNewOne) {
    B.Text("before");
    B.Row({2000, 4000, 6000}, {"a", "b", "c"});
    B.Row({2000, 4000, 6000}, {"d", "e", "f"});
    B.Text("after");
    // The first two columns selected whole, the handle at their left boundary.
    const auto Rows = TableRowParsOf(*Doc, 1);
    Doc->Selection->SetRangeCount(0);
    for (const auto& R : Rows)
        for (size_t C = 0; C < 2; ++C) {
            TDocRange Cell;
            RangeFromOffsets(R.Cells[C].first, 0, R.Cells[C].second, Doc->ParLength(R.Cells[C].second), Cell);
            Doc->Selection->InsertRange(Doc->Selection->RangeCount(), Cell);
        }
    MakePos(1, 0, Doc->Caret);
    Doc->SelectionChanged();
    ASSERT_EQ(Doc->GetTableSelectionKind(), 1);
    TTableInsertMarker M;
    M.Kind = imColumn;
    M.TablePar = 1;
    M.Boundary = 0;
    Edit(70, {&M});
    EXPECT_EQ(Grid(1), "|a|b|c / |d|e|f");
    // 4000 div 3 = 1333 for the new column; each selected one gives up 667.
    EXPECT_EQ(Edges(1, 0), (std::vector<int32_t>{0, 1333, 2666, 3999, 5999}));
}

// ---- Insert cells -------------------------------------------------------------------

TEST_F(TableCells, InsertedCellsPushTheOthersRightOrDown) {
    ThreeByThree();
    Caret(6);   // e
    uint8_t Right = 0;
    Edit(75, {&Right});
    EXPECT_EQ(Grid(1), "a|b|c / d||e|f / g|h|i");

    Doc = test::MakeEditableDoc();
    TTableDocBuilder Bd(*Doc);
    Bd.Text("before");
    Bd.Row({1000, 2000, 3000}, {"a", "b", "c"});
    Bd.Row({1000, 2000, 3000}, {"d", "e", "f"});
    Bd.Row({1000, 2000, 3000}, {"g", "h", "i"});
    Bd.Text("after");
    Caret(2);   // b
    uint8_t Down = 1;
    Edit(75, {&Down});
    EXPECT_EQ(Grid(1), "a||c / d|b|f / g|e|i / |h|");
}

TEST_F(TableCells, CellsPushedDownInATableOfANoteStayInTheNote) {
    // An endnote's text holds a table and a paragraph after it, and a second
    // endnote follows. Where the table opens the note, the first cell holds the
    // note's start: moved down without the rest it left the row before it in no
    // note, and the notes' bodies were put in order again around it, which took
    // the new row's end past the second note. That move is refused; after a
    // paragraph of the note's own, the cells move as in any table.
    for (const bool Opens : {true, false}) {
        SCOPED_TRACE(Opens ? "the table opens the note" : "a paragraph before the table");
        Doc = test::ReadRtfText(std::string("{\\rtf1\\ansi\\enddoc\\aenddoc x{\\super\\chftn{\\footnote\\ftnalt"
                                            "{\\super\\chftn}") +
                                (Opens ? "" : " intro\\par ") +
                                "\\trowd\\cellx2000\\intbl a\\cell\\row\\pard tail\\par}}"
                                " y{\\super\\chftn{\\footnote\\ftnalt{\\super\\chftn} second}}\\par}");
        ASSERT_TRUE(Doc);
        Doc->SetSwitch(dsHeadless, false);
        int32_t Cell = -1;
        for (int32_t P = 0; P < Doc->ParCount() && Cell < 0; ++P)
            if (Doc->IsTablePar(P)) Cell = P;
        ASSERT_GE(Cell, 0);
        ASSERT_EQ(Doc->StoryOfPar(Cell), stEndnotes);
        Caret(Cell);
        uint8_t Down = 1;
        if (Opens) {
            const std::string Full = Whole();
            const int32_t Undo = Doc->UndoIndex;
            EXPECT_THROW(Doc->PerformEdit(75, {&Down}), Exception);
            EXPECT_EQ(Doc->UndoIndex, Undo);
            EXPECT_EQ(Whole(), Full);
        } else {
            Edit(75, {&Down});
            EXPECT_EQ(test::DocText(*Doc), "x<16> y<16><2>|<16> intro<2>|<4>|<5>|a<4>|<5>|tail<2>|<16> second<2>|");
        }
        EXPECT_EQ(test::TableStructureError(*Doc), "");
        EXPECT_EQ(test::DocInvariantError(*Doc), "");
    }
}

// Cells pushed down or pulled up move their paragraphs past the others: a
// bookmark that reaches out of a moving cell over the cells it passes would end
// before it starts, so the edit is refused and the bookmark keeps its place, and
// the caret and the selection theirs (the caret stood in the next row).
TEST_F(TableCells, ShiftingCellsOutFromUnderABookmarkIsRefused) {
    struct TCase {
        const char* Name;
        uint8_t Kind;
        int32_t Arg;
    };
    for (const TCase& Case : {TCase{"insert cells shifting down", 75, 1}, TCase{"delete cells shifting up", 67, 0}}) {
        SCOPED_TRACE(Case.Name);
        Doc = test::MakeEditableDoc();
        TTableDocBuilder Bd(*Doc);
        Bd.Text("before");
        Bd.Row({1000, 2000, 3000}, {"a", "b", "c"});
        Bd.Row({1000, 2000, 3000}, {"d", "e", "f"});
        Bd.Row({1000, 2000, 3000}, {"g", "h", "i"});
        Bd.Text("after");
        // Pushing b down it passes c: the bookmark runs from b into c. Pulling e
        // up it passes d: the bookmark runs from d into e.
        const int32_t From = Case.Kind == 75 ? 2 : 5;
        Select(From, 0, From + 1, 1);
        AnsiString Name = "mark";
        Doc->PerformEdit(28, {&Name});
        ASSERT_EQ(Doc->Bookmarks.size(), 1u);
        const std::string Full = Whole();
        const int32_t Undo = Doc->UndoIndex;
        TMessageBoxScript Answers{TMessageBoxAnswer(mrOk)};
        if (Case.Kind == 75) {
            Caret(2);   // b
            uint8_t Down = uint8_t(Case.Arg);
            try { Doc->PerformEdit(75, {&Down}); } catch (const Exception&) {}
        } else {
            Select(2, 0, 2, 1);   // b: the cells below, e and h, come up
            int32_t Mode = Case.Arg;
            try { Doc->PerformEdit(67, {&Mode}); } catch (const Exception&) {}
        }
        EXPECT_EQ(test::DocInvariantError(*Doc), "");
        EXPECT_EQ(Doc->UndoIndex, Undo);
        EXPECT_EQ(Whole(), Full);
        EXPECT_EQ(test::TableInvariantProblems(*Doc), "");
        // The caret and the selection stay where they were.
        EXPECT_EQ(Doc->Caret.Par, 2);
        EXPECT_EQ(Doc->Caret.Offset, 0);
        if (Case.Kind == 75) {
            EXPECT_FALSE(Doc->HasSelection());
        } else {
            ASSERT_EQ(Doc->Selection->RangeCount(), 1);
            const TDocRange& R = *Doc->Selection->GetRange(0);
            EXPECT_EQ(std::vector<int32_t>({R.Start.Par, R.Start.Offset, R.End.Par, R.End.Offset}),
                      std::vector<int32_t>({2, 0, 2, 1}));
        }
    }
}

// ---- Delete cells -------------------------------------------------------------------

TEST_F(TableCells, DeletingCellsColumnsRowsAndTables) {
    struct TCase {
        const char* Name;
        int32_t Mode;
        int32_t Row, First, Last;   // the selected cells; Row -1: the caret in e
        const char* Want;
    };
    const TCase Cases[] = {
        {"shift left", 1, 1, 1, 1, "a|b|c / d|f / g|h|i"},
        {"shift up", 0, 0, 1, 1, "a|e|c / d|h|f / g||i"},
        {"a whole row, shifting left", 1, 1, 0, 2, "a|b|c / g|h|i"},
        {"a whole row, shifting up", 0, 1, 0, 2, "a|b|c / g|h|i"},
        {"rows", 2, -1, 0, 0, "a|b|c / g|h|i"},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        Doc = test::MakeEditableDoc();
        TTableDocBuilder Bd(*Doc);
        Bd.Text("before");
        Bd.Row({1000, 2000, 3000}, {"a", "b", "c"});
        Bd.Row({1000, 2000, 3000}, {"d", "e", "f"});
        Bd.Row({1000, 2000, 3000}, {"g", "h", "i"});
        Bd.Text("after");
        if (C.Row < 0) Caret(6);
        else SelectCells(1, C.Row, C.First, C.Last);
        int32_t Mode = C.Mode;
        Edit(67, {&Mode});
        EXPECT_EQ(Grid(1), C.Want);
    }
    // The whole table.
    int32_t Mode = 3;
    Caret(2);
    Edit(67, {&Mode});
    EXPECT_FALSE(Doc->IsTablePar(1));
    EXPECT_EQ(test::TableParText(*Doc, 0), "before¶");
    EXPECT_EQ(test::TableParText(*Doc, 1), "after¶");
}

TEST_F(TableCells, ATableThatEndsTheDocumentDeletedLeavesAnEmptyParagraph) {
    // The story keeps its last paragraph; when the table was all that ended it,
    // that paragraph is an ordinary one, not a row end of no row.
    struct TCase {
        const char* Name;
        bool TextBefore;
        int32_t Mode;   // 3: the table; 2: every row
    };
    const TCase Cases[] = {{"the table after text", true, 3},  {"every row after text", true, 2},
                           {"the table alone", false, 3},      {"every row alone", false, 2}};
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        Doc = test::MakeEditableDoc();
        TTableDocBuilder Bd(*Doc);
        if (C.TextBefore) Bd.Text("before");
        const int32_t First = Bd.Next();
        Bd.Row({1000, 2000}, {"a", "b"});
        Bd.Row({1000, 2000}, {"c", "d"});
        if (C.Mode == 2) Select(First, 0, First + 4, 1);
        else Caret(First);
        int32_t Mode = C.Mode;
        Edit(67, {&Mode});
        ASSERT_EQ(Doc->ParCount(), First + 1);
        EXPECT_FALSE(Doc->IsTablePar(First));
        EXPECT_EQ(test::TableParText(*Doc, First), "¶");
        if (C.TextBefore) {
            EXPECT_EQ(test::TableParText(*Doc, 0), "before¶");
        }
    }
}

TEST_F(TableCells, ShiftingCellsUpInAColumnOfOneCellEmptiesIt) {
    B.Text("before");
    B.Row({1000, 2000}, {"a", "b|bb"});
    B.Row({1000}, {"c"});
    B.Text("after");
    Caret(2);
    int32_t Up = 0;
    Edit(67, {&Up});
    EXPECT_EQ(Grid(1), "a| / c");
}

// ---- Merge ------------------------------------------------------------------------------

TEST_F(TableCells, TheMergeCheckGivesItsReasons) {
    ThreeByThree();
    TMergeCheckResult R;
    Select(2, 0, 2, 1);   // text of one cell
    EXPECT_FALSE(Doc->CheckMergeCells(R));
    EXPECT_EQ(R.Reason, 49);
    Select(4, 0, 4, 1);   // a row end only
    EXPECT_FALSE(Doc->CheckMergeCells(R));
    EXPECT_EQ(R.Reason, 8);
    // a and e: not a rectangle.
    Doc->Selection->SetRangeCount(0);
    TDocRange A, E;
    RangeFromOffsets(1, 0, 1, 2, A);
    RangeFromOffsets(6, 0, 6, 2, E);
    Doc->Selection->InsertRange(0, A);
    Doc->Selection->InsertRange(1, E);
    Doc->SelectionChanged();
    EXPECT_FALSE(Doc->CheckMergeCells(R));
    EXPECT_EQ(R.Reason, 50);
    SelectCells(1, 0, 1, 2);
    EXPECT_TRUE(Doc->CheckMergeCells(R));
    EXPECT_EQ(R.Left, 1000);
    EXPECT_EQ(R.Right, 3000);
}

TEST_F(TableCells, MergingABlockMakesOneCellWithTheContentsInReadingOrder) {
    ThreeByThree();
    // b, c, e, f: a 2 x 2 block.
    Doc->Selection->SetRangeCount(0);
    TDocRange Top, Bottom;
    RangeFromOffsets(2, 0, 3, 2, Top);
    RangeFromOffsets(6, 0, 7, 2, Bottom);
    Doc->Selection->InsertRange(0, Top);
    Doc->Selection->InsertRange(1, Bottom);
    MakePos(2, 0, Doc->Caret);
    Doc->SelectionChanged();
    TMergeCheckResult R;
    ASSERT_TRUE(Doc->CheckMergeCells(R));
    EXPECT_EQ(R.FirstRow, 0);
    EXPECT_EQ(R.LastRow, 1);
    Edit(64, {});
    EXPECT_EQ(Grid(1), "a|b+c+e+f / d| / g|h|i");
    EXPECT_EQ(Merges(1), "-o/-c/---");
    EXPECT_EQ(Edges(1, 0), (std::vector<int32_t>{0, 1000, 3000}));
    EXPECT_EQ(Edges(1, 1), (std::vector<int32_t>{0, 1000, 3000}));

    // Within one row: "a", empty, "b" give one cell "a" + "b"; empty cells give one empty cell.
    Doc = test::MakeEditableDoc();
    TTableDocBuilder Bd(*Doc);
    Bd.Text("before");
    Bd.Row({1000, 2000, 3000}, {"a", "", "b"});
    Bd.Row({1000, 2000, 3000}, {"", "", ""});
    Bd.Text("after");
    SelectCells(1, 0, 0, 2);
    Edit(64, {});
    SelectCells(1, 1, 0, 2);
    Edit(64, {});
    EXPECT_EQ(Grid(1), "a+b / ");
    EXPECT_EQ(Merges(1), "-/-");
}

TEST_F(TableCells, ABlockNotStartingAtOneBoundaryInEveryRowIsRefused) {
    B.Text("before");
    B.Row({1000, 2000}, {"a", "b"});
    B.Row({1000, 2000}, {"c", "d"}, "", 2);
    B.Text("after");
    Select(1, 0, 6, 2);
    TMergeCheckResult R;
    EXPECT_FALSE(Doc->CheckMergeCells(R));
    EXPECT_EQ(R.Reason, 50);
}

// ---- Split ------------------------------------------------------------------------------

TEST_F(TableCells, SplittingIntoColumnsDividesTheWidthTheFirstTakingTheRest) {
    struct TCase {
        int32_t Width;
        std::vector<int32_t> Want;
    };
    for (const TCase& C : {TCase{3000, {0, 750, 1500, 2250, 3000}}, TCase{3001, {0, 751, 1501, 2251, 3001}}}) {
        SCOPED_TRACE(C.Width);
        Doc = test::MakeEditableDoc();
        TTableDocBuilder Bd(*Doc);
        Bd.Text("before");
        Bd.Row({C.Width}, {"p|q|r|s|t"});
        Bd.Text("after");
        Caret(1);
        int32_t Columns = 4, Rows = 1;
        Edit(65, {&Columns, &Rows});
        EXPECT_EQ(Edges(1, 0), C.Want);
        EXPECT_EQ(Grid(1), "p+q|r|s|t");
    }
}

TEST_F(TableCells, SplittingIntoRowsAddsARowAndSharesTheParagraphs) {
    B.Text("before");
    B.Row({1000, 2000}, {"x", "1|2|3|4|5"});
    B.Row({1000, 2000}, {"y", "z"});
    B.Text("after");
    Caret(2);
    int32_t Columns = 1, Rows = 2;
    Edit(65, {&Columns, &Rows});
    EXPECT_EQ(Grid(1), "x|1+2+3 / |4+5 / y|z");
    EXPECT_EQ(Merges(1), "o-/c-/--");
}

TEST_F(TableCells, SplittingACellThatSpansMoreRowsAddsNone) {
    B.Text("before");
    B.Row({1000, 2000}, {"a", "b"}, "o-");
    B.Row({1000, 2000}, {"", "c"}, "c-");
    B.Row({1000, 2000}, {"", "d"}, "c-");
    B.Text("after");
    Caret(1);
    int32_t Columns = 1, Rows = 2;
    Edit(65, {&Columns, &Rows});
    EXPECT_EQ(TableRowParsOf(*Doc, 1).size(), 3u);
    EXPECT_EQ(Merges(1), "o-/c-/--");
}

TEST_F(TableCells, ASplitIsOneUndoStepAndSelectsItsPieces) {
    ThreeByThree();
    SelectCells(1, 1, 1, 2);   // e, f
    const std::string Start = Whole();
    const int32_t Undo = Doc->UndoIndex;
    int32_t Columns = 2, Rows = 1;
    Doc->PerformEdit(65, {&Columns, &Rows});
    EXPECT_EQ(Doc->UndoIndex, Undo + 1);
    EXPECT_EQ(Grid(1), "a|b|c / d|e||f| / g|h|i");
    const auto R = TableRowParsOf(*Doc, 1)[1];
    ASSERT_EQ(Doc->Selection->RangeCount(), 1);
    EXPECT_EQ(Doc->Selection->GetRange(0)->Start.Par, R.Cells[1].first);
    EXPECT_EQ(Doc->Selection->GetRange(0)->End.Par, R.Cells[4].second);
    EXPECT_EQ(Doc->Caret.Par, R.Cells[1].first);
    Doc->Undo(true);
    EXPECT_EQ(Whole(), Start);
}

TEST_F(TableCells, ASplitEvensItsRowsByWhatTheyHoldAfterTheSplit) {
    // A laid-out cell of four paragraphs split into two rows: the split cell's row
    // now holds two lines, so it gets the height a table built that way gets when
    // its rows are evened, not the height of the four-line row it came from.
    auto Built = test::MakeEditableDoc();
    {
        TTableDocBuilder R{*Built};
        R.Text("before");
        R.Row({3000}, {"1|2"});
        R.Row({3000}, {"3|4"});
        R.Text("after");
        Built->PaginateAll();
        MakePos(1, 0, Built->Caret);
        Built->SelectionChanged();
        Built->PerformEdit(68, {});
    }
    const auto BuiltRows = TableRowParsOf(*Built, 1);
    ASSERT_EQ(BuiltRows.size(), 2u);
    const int32_t Even = BuiltRows[0].Row->Format.Height;
    ASSERT_GT(Even, 0);
    ASSERT_EQ(BuiltRows[1].Row->Format.Height, Even);

    B.Text("before");
    B.Row({3000}, {"1|2|3|4"});
    B.Text("after");
    Doc->PaginateAll();
    const int32_t Tall = LaidOutCellHeight(*Doc, 1);
    ASSERT_GT(Tall, Even) << "the unsplit row is taller than the even height";
    Caret(1);
    int32_t Columns = 1, Rows = 2;
    Edit(65, {&Columns, &Rows});
    EXPECT_EQ(Grid(1), "1+2 / 3+4");
    const auto Split = TableRowParsOf(*Doc, 1);
    ASSERT_EQ(Split.size(), 2u);
    EXPECT_EQ(Split[0].Row->Format.Height, Even);
}

TEST_F(TableCells, MergingDownKeepsTheHeightOfARowOfMergedCellsOnly) {
    // The second row's other cell starts a merge of its own: once its first
    // cell is covered too, the row holds merged cells only.
    B.Text("before");
    B.Row({1000, 2000}, {"a|a2|a3", "x"});
    B.Row({1000, 2000}, {"b|b2", "y"}, "-o");
    B.Row({1000, 2000}, {"c", ""}, "-c");
    B.Text("after");
    Doc->Selection->SetRangeCount(0);
    TDocRange Top, Bottom;
    RangeFromOffsets(1, 0, 3, 3, Top);
    RangeFromOffsets(6, 0, 7, 3, Bottom);
    Doc->Selection->InsertRange(0, Top);
    Doc->Selection->InsertRange(1, Bottom);
    MakePos(1, 0, Doc->Caret);
    Doc->SelectionChanged();
    TMergeCheckResult R;
    ASSERT_TRUE(Doc->CheckMergeCells(R));
    Doc->EnsureParLaidOut(13);
    const int32_t Second = LaidOutCellHeight(*Doc, 6);
    ASSERT_GT(Second, 0);
    Edit(64, {});
    EXPECT_EQ(Merges(1), "o-/co/-c");
    const auto Rows = TableRowParsOf(*Doc, 1);
    ASSERT_EQ(Rows.size(), 3u);
    EXPECT_EQ(Rows[1].Row->Format.Height, Second) << "not the height every merged row gets";
    EXPECT_EQ(Rows[0].Row->Format.Height, 0) << "a row with an unmerged cell stays automatic";
}

// ---- Table and text ---------------------------------------------------------------

TEST_F(TableCells, TextMadeIntoATableLosesItsSectionBreaks) {
    test::TStreamBuilder First;
    First.AppendFormats();
    First.Run("a,b");
    TSection* S = Doc->AddSection(0);
    First.Item(icSectionBreak, S->Ref());
    test::SetParContent(*Doc, 0, First.Bytes());
    FLine = 1;
    Line("c,d");
    Line("after");
    Doc->OrderSections();
    ASSERT_EQ(Doc->Sections.size(), 2u);
    Select(0, 0, 1, 3);
    int32_t Columns = 2, Rows = 2;
    uint8_t Comma = 44;
    Edit(78, {&Columns, &Rows, &Comma});
    EXPECT_EQ(Grid(0), "a|b / c|d");
    EXPECT_EQ(Doc->Sections.size(), 1u);
}

// ---- Table and text ---------------------------------------------------------------

TEST_F(TableCells, ATableBecomesTabSeparatedParagraphsWithStopsAtTheCellEdges) {
    B.Text("before");
    B.Row({1000, 2000, 3000}, {"a", "b", "c"});
    B.Row({1000, 2000, 3000}, {"d", "e", "f"});
    B.Text("after");
    Caret(2);
    uint8_t Tab = 9;
    Edit(77, {&Tab});
    ASSERT_EQ(Doc->ParCount(), 4);
    EXPECT_EQ(test::TableParText(*Doc, 1), "a?b?c¶");
    EXPECT_EQ(test::TableParText(*Doc, 2), "d?e?f¶");
    EXPECT_FALSE(Doc->IsTablePar(1));
    const TTabTable* Stops = TabManager().TabList(GetParFormatField(Doc->Pars[1]->ParFormat, paTabs));
    ASSERT_NE(Stops, nullptr);
    std::vector<int32_t> At;
    for (uint32_t S : Stops->Stops) At.push_back(TabStopPosition(S));
    EXPECT_EQ(At, (std::vector<int32_t>{1000, 2000, 3000}));
    // With paragraph marks every cell is a paragraph; a comma joins the cells.
    Doc->Undo(true);
    uint8_t Par = 2;
    Caret(2);
    Edit(77, {&Par});
    EXPECT_EQ(Doc->ParCount(), 8);
    Doc->Undo(true);
    Doc = test::MakeEditableDoc();
    TTableDocBuilder Bd(*Doc);
    Bd.Text("before");
    Bd.Row({1000, 2000}, {"a|aa", "b"});
    Bd.Text("after");
    Caret(1);
    uint8_t Comma = 44;
    Edit(77, {&Comma});
    EXPECT_EQ(test::TableParText(*Doc, 1), "a¶");
    EXPECT_EQ(test::TableParText(*Doc, 2), "aa,b¶");
}

TEST_F(TableCells, TheMiddleRowTurnedToTextLeavesTwoTables) {
    ThreeByThree();
    Select(5, 0, 8, 1);   // the whole middle row
    ASSERT_EQ(Doc->GetTableSelectionKind(), 2);
    uint8_t Tab = 9;
    Edit(77, {&Tab});
    EXPECT_EQ(Grid(1), "a|b|c");
    EXPECT_EQ(test::TableParText(*Doc, 5), "d?e?f¶");
    EXPECT_EQ(Grid(6), "g|h|i");
}

TEST_F(TableCells, TextBecomesATableSplitAtItsSeparators) {
    struct TCase {
        const char* Name;
        std::vector<const char*> Pars;
        int32_t Columns;
        uint8_t Separator;
        const char* Want;
    };
    const TCase Cases[] = {
        {"commas, an empty third cell", {"a,b,c", "d,e"}, 3, 44, "a|b|c / d|e|"},
        {"more commas than columns", {"a,b,c,d"}, 2, 44, "a|b,c,d"},
        {"two tabs give an empty cell", {"a\t\tb"}, 3, 9, "a||b"},
        {"paragraphs", {"a", "b", "c"}, 2, 2, "a|b / c|"},
        {"dashes count as hyphens", {"a-b\x0c" "c"}, 3, '-', "a|b|c"},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        Doc = test::MakeEditableDoc();
        FLine = 0;
        for (const char* T : C.Pars) Line(T);
        const int32_t Last = int32_t(C.Pars.size()) - 1;
        Select(0, 0, Last, Doc->ParLength(Last));
        int32_t Columns = C.Columns, Rows = C.Separator == 2 ? 2 : int32_t(C.Pars.size());
        uint8_t Sep = C.Separator;
        Edit(78, {&Columns, &Rows, &Sep});
        EXPECT_EQ(Grid(0), C.Want);
        // The story keeps an ordinary paragraph after the table.
        EXPECT_FALSE(Doc->IsTablePar(Doc->ParCount() - 1));
    }
}

TEST_F(TableCells, TextBelowATableJoinsItWithItsRowFormat) {
    B.Row({1000, 3000}, {"a", "b"});
    B.Text("c,d");
    B.Text("after");
    Select(3, 0, 3, 3);
    int32_t Columns = 2, Rows = 1;
    uint8_t Comma = 44;
    Edit(78, {&Columns, &Rows, &Comma});
    EXPECT_EQ(Grid(0), "a|b / c|d");
    EXPECT_EQ(Edges(0, 1), (std::vector<int32_t>{0, 1000, 3000}));
}

TEST(TableCellPieces, PiecesShareParagraphsTheFirstTakingTheRest) {
    EXPECT_EQ(SplitPieceSize(5, 2, 0), 3);
    EXPECT_EQ(SplitPieceSize(5, 2, 1), 2);
    EXPECT_EQ(SplitPieceSize(1, 3, 2), 1);   // never less than one
    EXPECT_EQ(SplitPieceSize(7, 0, 0), 7);   // no division by zero
}

} // namespace QV_FILE_NS
} // namespace qv
