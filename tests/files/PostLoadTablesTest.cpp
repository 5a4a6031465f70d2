#include "document/BorderSets.h"
#include "document/Doc.h"
#include "document/Fields.h"
#include "document/Par.h"
#include "document/TableRow.h"
#include "files/PostLoadTables.h"
#include "document/Sections.h"
#include "foundation/FontManager.h"
#include "tests/document/EditTestSupport.h"
#include "tests/files/FilesTestSupport.h"

#include <gtest/gtest.h>


namespace qv {
namespace QV_FILE_NS {
using namespace test;

TPar& TableCellPar(TDoc& Doc, const std::string& Text) {
    TPar* P = Doc.AddPar(stMain);
    SetParFormatField(P->ParFormat, paTableLevel, 1);
    TStreamBuilder B;
    B.Run(Text).Item(icCellEnd, 0);
    P->SetContent(B.Data(), B.Size());
    return *P;
}

TPar& TableRowEndPar(TDoc& Doc, TTableRow* Row, const TStreamBuilder* Tail = nullptr) {
    TPar* P = Doc.AddPar(stMain);
    SetParFormatField(P->ParFormat, paTableLevel, 1);
    TStreamBuilder B;
    B.Item(icRowEnd, Row->Ref());
    if (Tail) {
        // What a reader may leave behind, past the checks of SetContent.
        B.M.AppendMemory(Tail->M);
        P->Content.Assign(B.Data(), B.Size());
        P->ContentChanged();
    } else {
        P->SetContent(B.Data(), B.Size());
    }
    return *P;
}

// A row of cells with these right edges (one paragraph per cell).
TTableRow* AddRow(TDoc& Doc, int32_t Left, std::initializer_list<int32_t> Edges) {
    TTableRow* Row = Doc.AddTableRow();
    Row->LeftEdge = Left;
    for (int32_t Edge : Edges) {
        TableCellPar(Doc, "c");
        TTableCell Cell;
        Cell.RightEdge = Edge;
        Row->Cells.push_back(Cell);
    }
    TableRowEndPar(Doc, Row);
    return Row;
}

TBorderLine Border(int32_t Style, int32_t Width) {
    TBorderLine B;
    B.Style = Style;
    B.Width = Width;
    return B;
}


TEST(PostLoadTables, BordersTakeTheTwoDrawnForms) {
    struct TCase {
        TBorderLine In;
        bool WithDefault;
        int32_t Style, Width;
    };
    const TBorderLine Default = Border(7, 40);
    const TCase Cases[] = {
        {Border(0, 30), false, 255, 0},    // no style: none
        {Border(0, 30), true, 1, 40},      // no style takes the default, then becomes single
        {Border(255, 15), true, 255, 15},  // none stays
        {Border(1, 3), false, 1, 10},      // too thin
        {Border(3, 200), false, 1, 120},   // double and too wide
        {Border(1, 5), false, 1, 5},       // the thinnest kept
        {Border(6, 120), false, 1, 120},
    };
    for (const TCase& C : Cases) {
        TBorderLine B = C.In;
        NormalizeBorder(B, C.WithDefault ? &Default : nullptr);
        EXPECT_EQ(B.Style, C.Style) << C.In.Style << "/" << C.In.Width;
        EXPECT_EQ(B.Width, C.Width) << C.In.Style << "/" << C.In.Width;
    }
}

TEST(PostLoadTables, ColumnBoundariesMergeNearEdges) {
    auto Doc = MakeEditableDoc();
    std::vector<TTableRow*> Rows;
    auto MakeRow = [&](int32_t Left, std::initializer_list<int32_t> Edges) {
        auto* Row = Doc->AddTableRow();
        Row->LeftEdge = Left;
        for (int32_t E : Edges) Row->Cells.push_back(TTableCell{E});
        Rows.push_back(Row);
    };
    MakeRow(0, {1440, 2880});
    MakeRow(0, {1440, 2881});
    MakeRow(2, {1443, 2881});
    EXPECT_EQ(Doc->GetColumnBoundaries(0, &Rows, false), (std::vector<int32_t>{0, 2, 1440, 1443, 2880, 2881}));
    // 2881 occurs twice, 2880 once; 0 and 1440 win their ties and counts.
    EXPECT_EQ(Doc->GetColumnBoundaries(0, &Rows, true), (std::vector<int32_t>{0, 1440, 2881}));
}

TEST(PostLoadTables, RunsWithoutRowEndsStopBeingTables) {
    auto Doc = MakeEditableDoc();
    SetParContent(*Doc, 0, TextPar("before"));
    TableCellPar(*Doc, "a");
    TableCellPar(*Doc, "b");
    SetParContent(*Doc, 3, TextPar("after"));
    FixTablesAfterLoad(*Doc);
    EXPECT_FALSE(Doc->IsTablePar(1));
    EXPECT_FALSE(Doc->IsTablePar(2));

    // A run that begins with a row end is no table either.
    auto Starts = MakeEditableDoc();
    SetParContent(*Starts, 0, TextPar("before"));
    TableRowEndPar(*Starts, Starts->AddTableRow());
    TableCellPar(*Starts, "a");
    FixTablesAfterLoad(*Starts);
    EXPECT_FALSE(Starts->IsTablePar(1));
    EXPECT_FALSE(Starts->IsTablePar(2));

    // Without a window (a paste's source) too: pasted, such cells would join
    // the row they land in.
    TDoc Headless(true);
    TableCellPar(Headless, "a");
    FixTablesAfterLoad(Headless);
    EXPECT_FALSE(Headless.IsTablePar(1));
}

TEST(PostLoadTables, RowEndsAreMadeProper) {
    auto Doc = MakeEditableDoc();
    SetParContent(*Doc, 0, TextPar("before"));
    TField* Mark = Doc->AddField(fkBookmark);
    Mark->CodeText = u"here";
    TTableRow* First = Doc->AddTableRow();
    First->Cells.push_back(TTableCell{1440});
    {
        TPar* P = Doc->AddPar(stMain);
        SetParFormatField(P->ParFormat, paTableLevel, 1);
        TStreamBuilder B;
        B.Item(icFieldStart, Mark->Ref()).Run("a").Item(icCellEnd, 0);
        P->SetContent(B.Data(), B.Size());
    }
    // A row end with a stray character after it and the bookmark's end behind it.
    TStreamBuilder Tail;
    Tail.Run("x").Item(icFieldEnd, Mark->Ref());
    TableRowEndPar(*Doc, First, &Tail);
    // The story's last paragraph is a row end.
    TTableRow* Second = AddRow(*Doc, 0, {1440});

    FixTablesAfterLoad(*Doc);

    EXPECT_EQ(MainText(*Doc), "before<2>|a<4>|<5>|<2>|c<4>|<5>|<2>");
    EXPECT_EQ(Doc->StoryParCounts[stMain], 7);
    EXPECT_EQ(Doc->GetTableRow(2), First);
    EXPECT_EQ(Doc->GetTableRow(5), Second);
    EXPECT_FALSE(Doc->IsTablePar(3));
    EXPECT_FALSE(Doc->IsTablePar(6));
    // The bookmark's end moved with the new paragraph.
    Doc->RebuildFieldIndex();
    EXPECT_EQ(Mark->Range.Start.Par, 1);
    EXPECT_EQ(Mark->Range.End.Par, 3);
}

TEST(PostLoadTables, RowsAreMadeConsistentWithTheFirst) {
    auto Doc = MakeEditableDoc();
    SetParContent(*Doc, 0, TextPar("before"));
    TTableRow* R0 = AddRow(*Doc, 0, {1440, 2880});
    TTableRow* R1 = AddRow(*Doc, 0, {1440, 2881});
    TTableRow* R2 = AddRow(*Doc, 0, {1440, 2880});
    TTableRow* R3 = AddRow(*Doc, 1, {1440, 2000});
    SetParContent(*Doc, Doc->ParCount(), TextPar("after"));

    R0->Format.Paddings = {108, 10, 108, 20};
    R0->Format.PreferredWidth = 2880;
    R0->Format.WidthUnit = 3;
    R0->Format.HeaderRow = 1;
    R0->Format.Borders[1] = Border(1, 3);     // top
    R0->Format.Borders[3] = Border(3, 200);   // bottom
    R0->Format.Borders[4] = Border(1, 15);    // inside horizontal
    R0->Format.Borders[5] = Border(1, 20);    // inside vertical
    R0->Format.Shading = 10000;
    R0->Format.PatternColor = 0x0000FF;
    R0->Cells[0].FirstMerged = R0->Cells[0].Merged = 1;
    R0->Cells[0].Format.Shading = 10000;
    R0->Cells[0].Format.PatternColor = 0x00FF00;

    // Row 1 continues the merge in its first cell: it becomes a header row too.
    R1->Cells[0].Merged = 1;
    R1->Cells[0].Format.Borders[3] = Border(1, 50);
    R1->Format.Borders = R0->Format.Borders;
    // Row 2: every cell starts a merge of its own, automatic height.
    for (TTableCell& C : R2->Cells) C.Merged = C.FirstMerged = 1;
    R2->Format.Borders = R0->Format.Borders;
    // Row 3 says it is a header row below one that is not.
    R3->Format.HeaderRow = 1;
    R3->Format.Borders = R0->Format.Borders;

    FixTablesAfterLoad(*Doc);

    for (TTableRow* R : {R1, R2, R3}) EXPECT_EQ(R->Format.Paddings, R0->Format.Paddings);
    EXPECT_EQ(R1->Cells[1].RightEdge, 2880);     // snapped to the boundary it is near
    EXPECT_EQ(R3->LeftEdge, 0);
    EXPECT_EQ(R1->Format.HeaderRow, 1);
    EXPECT_EQ(R2->Format.HeaderRow, 0);
    EXPECT_EQ(R3->Format.HeaderRow, 0);
    EXPECT_EQ(R2->Format.Height, 180);
    EXPECT_EQ(R0->Format.Height, 0);
    EXPECT_EQ(R0->Format.Background, 0x0000FF);
    EXPECT_EQ(R0->Cells[0].Format.Background, 0x00FF00);
    EXPECT_EQ(R0->Format.Borders[1].Width, 10);
    EXPECT_EQ(R0->Format.Borders[3].Width, 120);
    EXPECT_EQ(R0->Format.Borders[3].Style, 1);
    // Cell borders without style took the row's: top of the first row, inside
    // vertical between cells.
    EXPECT_EQ(R0->Cells[1].Format.Borders[1].Width, 10);
    EXPECT_EQ(R0->Cells[1].Format.Borders[0].Width, 20);
    EXPECT_EQ(R0->Cells[0].Format.Borders[0].Style, 255);   // the row has no left border
    // The merge's start carries the bottom border of its last cell, and the
    // continuing cell all four borders of the start.
    EXPECT_EQ(R0->Cells[0].Format.Borders[3].Width, 50);
    EXPECT_EQ(R1->Cells[0].Format.Borders[3].Width, 50);
    EXPECT_EQ(R1->Cells[0].Format.Borders[1].Width, R0->Cells[0].Format.Borders[1].Width);
    // Rows as wide as the first take its preferred width.
    EXPECT_EQ(R1->Format.PreferredWidth, 2880);
    EXPECT_EQ(R1->Format.WidthUnit, 3);
    EXPECT_EQ(R3->Format.PreferredWidth, 0);
}

// A table read with a width in per cent follows the width it is laid out in; one
// read with a width in twips keeps its edges.
TEST(PostLoadTables, PercentWideTablesFollowTheWidthTheyAreLaidOutIn) {
    CreateSharedGraphics();
    auto Doc = ReadRtfText("{\\rtf1\\trowd\\trftsWidth2\\trwWidth2500\\cellx1000\\cellx3000\\intbl a\\cell b\\cell\\row"
                           "\\pard between\\par"
                           "\\trowd\\trftsWidth3\\trwWidth3000\\cellx1000\\cellx3000\\intbl c\\cell d\\cell\\row\\pard end\\par}");
    ASSERT_TRUE(Doc);
    TTableRow* Percent = Doc->GetTableRow(0);
    TTableRow* Twips = Doc->GetTableRow(4);
    ASSERT_TRUE(Percent && Twips);
    EXPECT_EQ(Percent->PercentWidth, 2500);
    EXPECT_EQ(Twips->PercentWidth, 0);
    Doc->PaginateAll();
    const int32_t Half = Doc->Sections[0]->PageParams.TextWidth / 2;
    ASSERT_GT(Half, 3000);
    EXPECT_NEAR(Percent->Cells[1].RightEdge - Percent->LeftEdge, Half, 4);
    // The cells keep their proportions: the first a third of the row.
    EXPECT_NEAR(Percent->Cells[0].RightEdge - Percent->LeftEdge, Half / 3, 4);
    EXPECT_EQ(Twips->Cells[0].RightEdge, 1000);
    EXPECT_EQ(Twips->Cells[1].RightEdge, 3000);
    Doc->FreePages();
}

} // namespace
} // namespace qv
