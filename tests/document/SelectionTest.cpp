// The multi-range selection, its normalisation over tables, the selection and
// format queries, and the selected objects.
#include "document/Doc.h"
#include "document/Fields.h"
#include "document/Par.h"
#include "document/Shape.h"
#include "document/TableRow.h"
#include "tests/document/EditTestSupport.h"

#include <gtest/gtest.h>

namespace qv {
namespace QV_FILE_NS {

using test::MakeEditableDoc;
using test::SetParContent;
using test::TextPar;
using test::TStreamBuilder;

std::string Ranges(const TCompoundFragment& F) {
    std::string Out;
    for (int32_t I = 0; I < F.RangeCount(); ++I) {
        const TDocRange& R = *F.GetRange(I);
        Out += std::to_string(R.Start.Par) + ":" + std::to_string(R.Start.Offset) + "-" + std::to_string(R.End.Par) +
               ":" + std::to_string(R.End.Offset) + " ";
    }
    return Out;
}

// Plain paragraph 0, then Rows rows of Cells one-paragraph cells (edges 1440
// twips apart, rows numbered), then a plain paragraph.
std::unique_ptr<TDoc> TableDoc(int32_t Rows, int32_t Cells) {
    auto Doc = MakeEditableDoc();
    SetParContent(*Doc, 0, TextPar("before"));
    for (int32_t R = 0; R < Rows; ++R) {
        TTableRow* Row = Doc->AddTableRow();
        Row->RowNumber = R;
        for (int32_t C = 0; C < Cells; ++C) {
            TPar* P = Doc->AddPar(stMain);
            SetParFormatField(P->ParFormat, paTableLevel, 1);
            TStreamBuilder B;
            B.Run("cell" + std::to_string(R) + std::to_string(C)).Item(icCellEnd, 0);
            P->SetContent(B.Data(), B.Size());
            Row->Cells.push_back(TTableCell{1440 * (C + 1)});
        }
        TPar* End = Doc->AddPar(stMain);
        SetParFormatField(End->ParFormat, paTableLevel, 1);
        TStreamBuilder B;
        B.Item(icRowEnd, Row->Ref());
        End->SetContent(B.Data(), B.Size());
    }
    TPar* After = Doc->AddPar(stMain);
    TStreamBuilder B;
    B.Run("after").Mark();
    After->SetContent(B.Data(), B.Size());
    return Doc;
}

TEST(Selection, SelectingOrdersClampsAndJoins) {
    auto Doc = MakeEditableDoc();
    for (int32_t I = 0; I < 4; ++I) SetParContent(*Doc, I, TextPar("para" + std::to_string(I)));
    Doc->SelectRange(3, 0, 2, 5, 2);
    EXPECT_EQ(Ranges(*Doc->Selection), "2:5-2:6 ");
    EXPECT_EQ(Doc->SelectionAnchor.Par, 3);
    EXPECT_EQ(Doc->Selection->GetRange(0)->Start.Line, 0x7FFFFFFF);

    // Two ranges that meet at a paragraph boundary become one.
    Doc->Selection->SetRangeCount(2);
    RangeFromOffsets(0, 1, 0, 6, *Doc->Selection->GetRange(0));
    RangeFromOffsets(1, 0, 1, 2, *Doc->Selection->GetRange(1));
    Doc->NormalizeSelection();
    EXPECT_EQ(Ranges(*Doc->Selection), "0:1-1:2 ");

    // Adding to a base selection of two ranges gives three.
    Doc->BaseSelection->SetRangeCount(2);
    RangeFromOffsets(0, 0, 0, 2, *Doc->BaseSelection->GetRange(0));
    RangeFromOffsets(2, 0, 2, 2, *Doc->BaseSelection->GetRange(1));
    Doc->SelectRange(1, 1, 1, 3, 4);
    EXPECT_EQ(Ranges(*Doc->Selection), "0:0-0:2 1:1-1:3 2:0-2:2 ");
    EXPECT_EQ(Doc->Selection->RangeCount(), 3);

    Doc->ClearSelection(0);
    EXPECT_FALSE(Doc->HasSelection());
    const TDocRange Zero{};
    EXPECT_TRUE(RangesEqual(*Doc->Selection->GetRange(0), Zero));
    Doc->ClearSelection(0);   // nothing to clear
    EXPECT_FALSE(Doc->HasSelection());
}

TEST(Selection, TablesShapeTheSelection) {
    auto Doc = TableDoc(2, 3);   // paragraphs: 0 plain, 1-3 cells, 4 row end, 5-7 cells, 8 row end, 9 plain
    // From plain text into the middle of a row: to the end of that row.
    Doc->SelectRange(0, 2, 2, 3, 0);
    EXPECT_EQ(Ranges(*Doc->Selection), "0:2-4:1 ");
    // A range that ends after a cell's end mark covers the whole cell.
    Doc->SelectRange(2, 2, 2, 7, 0);
    EXPECT_EQ(Ranges(*Doc->Selection), "2:0-2:7 ");
    // Across rows and columns: a block of the cells of the columns spanned, one range per row.
    Doc->SelectRange(1, 2, 7, 2, 0);
    EXPECT_EQ(Ranges(*Doc->Selection), "1:0-3:7 5:0-7:7 ");
    EXPECT_TRUE(Doc->FragmentIsWholeCells(*Doc->Selection));
    EXPECT_FALSE(Doc->SelectionIsOneBlock());

    // Splitting at cells leaves no range across a cell boundary.
    Doc->Selection->SetSingleRange(1, 2, 3, 3);
    Doc->SplitSelectionAtCells();
    EXPECT_EQ(Ranges(*Doc->BaseSelection), "1:2-1:7 2:0-2:7 3:0-3:3 ");

    TDocRange Cell, Row, Table;
    Doc->GetCellRange(6, Cell);
    Doc->GetRowRange(6, Row);
    Doc->GetTableRange(6, Table);
    EXPECT_EQ(Cell.Start.Par, 6);
    EXPECT_EQ(Row.Start.Par, 5);
    EXPECT_EQ(Row.End.Par, 8);
    EXPECT_EQ(Table.Start.Par, 1);
    EXPECT_EQ(Table.End.Par, 8);
    int32_t Left, Right;
    Doc->GetCellEdges(6, Left, Right);
    EXPECT_EQ(Left, 1440);
    EXPECT_EQ(Right, 2880);

    // A selection of row-end marks only; its common paragraph format is the default.
    Doc->Selection->SetSingleRange(4, 0, 4, 1);
    Doc->SelectionChanged();
    EXPECT_TRUE(ParFormatsEqual(Doc->GetCommonParFormat(*Doc->Selection), DefaultParFormat));
    // The caret on a row end is the row context.
    Doc->Selection->Clear();
    Doc->MoveCaretTo(4, 0, 0, 0);
    Doc->SelectionChanged();
    EXPECT_TRUE(Doc->IsTableRowContext());
    EXPECT_TRUE(Doc->SelectionInOneTable());
}

TEST(Selection, ComplementAndAnchor) {
    auto Doc = MakeEditableDoc();
    SetParContent(*Doc, 0, TextPar("abcdef"));
    Doc->Selection->SetSingleRange(0, 2, 0, 4);
    Doc->InvertSelection();
    EXPECT_EQ(Ranges(*Doc->Selection), "0:0-0:2 0:4-0:7 ");
    Doc->SelectionAnchor.Offset = 5;
    Doc->SnapAnchorToSelection();   // strictly inside 4..7: to the nearer end
    EXPECT_EQ(Doc->SelectionAnchor.Offset, 4);
    Doc->SelectionAnchor.Offset = 3;   // in no range: the first range's start
    Doc->SnapAnchorToSelection();
    EXPECT_EQ(Doc->SelectionAnchor.Offset, 0);
}

TEST(Selection, FormatQueries) {
    auto Doc = MakeEditableDoc();
    TField* Link = Doc->AddField(fkField, ftHyperlink);
    TField* Note = Doc->AddField(fkNoteRef);
    SetParContent(*Doc, 0,
                  TStreamBuilder().Run("ab").Item(icFieldStart, Link->Ref()).Item(csUnderline, 1).Item(csTextColor, 255)
                      .Run("link").Item(csUnderline, 0).Item(csTextColor, ColorAutomatic).Item(icFieldEnd, Link->Ref())
                      .Run("x").Item(icFieldStart, Note->Ref()).Item(csScript, 1).Run("1").Item(csScript, 0)
                      .Item(icFieldEnd, Note->Ref()).Item(csBold, 1).Run("yz").Mark());
    TDocPos P;
    MakePos(0, 6, P);   // right after the link
    const TCharFormat AfterLink = Doc->GetCharFormatAt(P);
    EXPECT_EQ(AfterLink[csUnderline], 0);
    EXPECT_EQ(AfterLink[csTextColor], ColorAutomatic);
    MakePos(0, 8, P);   // right after the note reference
    EXPECT_EQ(Doc->GetCharFormatAt(P)[csScript], 0);
    {
        TStateSwitchGuard Stored(*Doc, dsStoredFormat, true);
        EXPECT_EQ(Doc->GetCharFormatAt(P)[csScript], 1);
    }
    MakePos(0, 0, P);
    EXPECT_EQ(Doc->GetCharFormatAt(P)[csUnderline], 0);   // offset 0: the first character's format
    MakePos(0, 4, P);
    EXPECT_EQ(Doc->GetCharFormatAt(P)[csUnderline], 1);   // the fourth character, inside the link

    TDocRange Mixed;
    RangeFromOffsets(0, 7, 0, 10, Mixed);   // "1" raised, "y" bold
    const TCharFormat Common = Doc->GetCommonCharFormat(Mixed);
    EXPECT_EQ(Common[csBold], UnsetInt32);
    EXPECT_EQ(Common[csScript], UnsetInt32);
    EXPECT_EQ(Common[csItalic], DefaultCharFormat[csItalic]);

    // The typing format after a note reference is not raised.
    Doc->MoveCaretTo(0, 8, 0, 0);
    Doc->SelectionChanged();
    Doc->UpdateTypingFormats(Doc->Caret, false);
    EXPECT_EQ(Doc->TypingFormatAfter[csScript], 0);
}

TEST(Selection, StoryAndContentQueries) {
    auto Doc = MakeEditableDoc();
    SetParContent(*Doc, 0, TextPar("one two"));
    SetParContent(*Doc, 1, TextPar("three"));
    TPar* Note = Doc->AddPar(stFootnotes);
    TStreamBuilder B;
    B.Run("note").Mark();
    Note->SetContent(B.Data(), B.Size());
    Doc->Selection->SetRangeCount(2);
    RangeFromOffsets(0, 0, 0, 3, *Doc->Selection->GetRange(0));
    RangeFromOffsets(2, 0, 2, 2, *Doc->Selection->GetRange(1));
    EXPECT_EQ(Doc->SelectionStory() & 0xFF, 255);
    EXPECT_TRUE(Doc->SelectionInNotes());
    Doc->Selection->Clear();
    Doc->MoveCaretTo(1, 2, 0, 0);
    EXPECT_EQ(Ranges(*Doc->SelectionOrCaretPar()), "1:0-1:6 ");
    EXPECT_EQ(Doc->SelectionStory(), stMain);

    struct TCase {
        int32_t P1, O1, P2, O2;
        bool Control, WholeWords;
    };
    for (const TCase& C : {TCase{0, 0, 1, 0, true, true}, TCase{0, 0, 0, 3, false, true}, TCase{0, 1, 0, 3, false, false},
                           TCase{0, 4, 0, 7, false, true}}) {
        TDocRange R;
        RangeFromOffsets(C.P1, C.O1, C.P2, C.O2, R);
        EXPECT_EQ(Doc->RangeContainsControlChar(R), C.Control) << C.O1 << ".." << C.O2;
        EXPECT_EQ(Doc->RangeIsWholeWords(R), C.WholeWords) << C.O1 << ".." << C.O2;
    }
    const TDocRange Stories = Doc->GetTextStoriesRange();
    EXPECT_EQ(Stories.End.Par, 2);
    EXPECT_EQ(Doc->GetMainTextRange().End.Par, 1);
}

TEST(Selection, SelectedObjects) {
    auto Doc = MakeEditableDoc();
    TShape* Pictures[3] = {Doc->AddShape(), Doc->AddShape(), Doc->AddShape()};
    TShape* Floating = Doc->AddShape();
    Floating->Props.WrapKind = 1;
    SetParContent(*Doc, 0,
                  TStreamBuilder().Run("a").Item(icShape, Pictures[0]->Ref()).Item(icShape, Pictures[1]->Ref()).Run("b")
                      .Item(icShape, Pictures[2]->Ref()).Mark());
    SetParContent(*Doc, 1, TextPar("next"));
    Doc->Selection->SetSingleRange(0, 0, 0, 5);
    Doc->ShapeSelection.push_back(Floating);
    std::vector<TShape*> List;
    TPooledFragment Objects(AcquireFragment());
    EXPECT_EQ(Doc->CollectSelectedObjects(&List, Objects.get(), 1), 4);
    EXPECT_EQ(List.size(), 4u);
    EXPECT_EQ(Ranges(*Objects), "0:1-0:2 0:2-0:3 0:4-0:5 ");
    EXPECT_TRUE(Doc->HasAnchoredShapes());

    TDocRange One;
    RangeFromOffsets(0, 1, 0, 2, One);
    EXPECT_TRUE(Doc->IsSingleObjectRange(One));
    RangeFromOffsets(0, 4, 0, 6, One);   // the picture and the paragraph mark
    EXPECT_FALSE(Doc->IsSingleObjectRange(One));
    Doc->Selection->SetSingleRange(0, 0, 0, 6);
    EXPECT_TRUE(Doc->ParWhollySelected(0));
    EXPECT_FALSE(Doc->ParWhollySelected(1));

    // The locked-selection layer trades places with the selection and back.
    Doc->LockedSelection->SetSingleRange(1, 0, 1, 2);
    Doc->SwapLockedSelection();
    EXPECT_EQ(Ranges(*Doc->Selection), "1:0-1:2 ");
    EXPECT_TRUE(Doc->Switch(dsPaintingSelectionLayer));
    Doc->SwapLockedSelection();
    EXPECT_EQ(Ranges(*Doc->Selection), "0:0-0:6 ");

    // Zero of zero items are both all in view and all out of it.
    Doc->Selection->Clear();
    Doc->ShapeSelection.clear();
    EXPECT_TRUE(Doc->IsSelectionFullyInView());
    EXPECT_TRUE(Doc->IsSelectionOutOfView());
}

} // namespace
} // namespace qv
