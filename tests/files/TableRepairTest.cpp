// Tables as the open routine leaves them: every file of the corpus (and of the
// malformed corpus) that opens has tables that keep the table rules; new tables
// take their rows and cell formats from "Default Table.rtf".
#include "tests/files/FilesTestSupport.h"
#include "tests/TestSupport.h"
#include "tests/document/EditTestSupport.h"
#include "tests/document/TableTestSupport.h"

#include "document/BorderSets.h"
#include "document/TableRow.h"
#include "files/DocFormats.h"
#include "foundation/Constants.h"
#include "foundation/Files.h"
#include "foundation/MsgBox.h"
#include "foundation/Options.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

namespace qv {
namespace QV_FILE_NS {

using test::TScratchFolder;
using test::WriteFile;

struct TMessagesOff {
    bool Saved = MessageBoxesSuppressed;
    TMessagesOff() { MessageBoxesSuppressed = true; }
    ~TMessagesOff() { MessageBoxesSuppressed = Saved; }
};

TEST(TableRepair, EveryCorpusFileThatOpensHasSoundTables) {
    TMessagesOff Off;
    int32_t Opened = 0, WithTables = 0;
    for (const char* Folder : {"rtf", "html", "malformed"}) {
        const std::filesystem::path Root = test::CorpusPath(Folder);
        if (!std::filesystem::exists(Root)) continue;
        for (const auto& Entry : std::filesystem::recursive_directory_iterator(Root)) {
            if (!Entry.is_regular_file()) continue;
            // A document as a window holds it: runs without a row end are repaired.
            auto Doc = test::MakeEditableDoc();
            TDocOpeningOptions Options;
            Options.FileName = Entry.path().string();
            TOpenFlags Flags;
            Flags.NoPrompts = true;
            Flags.ReadOnly = true;
            Flags.NoCopyQuestion = true;
            if (!OpenDocument(*Doc, Options, Flags)) continue;
            ++Opened;
            if (Doc->HasTables()) ++WithTables;
            EXPECT_EQ(test::TableInvariantProblems(*Doc), "") << Entry.path() << "\n" << test::AllTablesDump(*Doc);
        }
    }
    if (Opened == 0) GTEST_SKIP() << "no corpus";
    EXPECT_GT(WithTables, 0);
}

TEST(TableRepair, RowRecordsGetAsManyCellsAsTheirRowsHaveCellEnds) {
    struct TCase {
        const char* Name;
        const char* Rtf;
        std::vector<int32_t> Edges;
    };
    const TCase Cases[] = {
        {"more cell edges than cells", "{\\rtf1\\trowd\\cellx1000\\cellx2000\\cellx3000\\intbl a\\cell b\\cell\\row\\pard\\par}",
         {1000, 2000}},
        {"fewer cell edges than cells", "{\\rtf1\\trowd\\cellx1000\\cellx2500\\intbl a\\cell b\\cell c\\cell\\row\\pard\\par}",
         {1000, 2500, 3220}},   // the reader gives the extra cell its default width
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        auto Doc = test::ReadRtfText(C.Rtf);
        ASSERT_TRUE(Doc);
        TTableRow* Row = Doc->GetTableRow(0);
        ASSERT_NE(Row, nullptr);
        std::vector<int32_t> Edges;
        for (const TTableCell& Cell : Row->Cells) Edges.push_back(Cell.RightEdge);
        EXPECT_EQ(Edges, C.Edges);
        EXPECT_EQ(test::TableInvariantProblems(*Doc), "");
    }
}

// A cell border that names its style but no width is a thin line, as other
// programs draw it; one that names no style is none.
TEST(TableRepair, ACellBorderWithoutAWidthIsAThinLine) {
    auto Doc = test::ReadRtfText("{\\rtf1\\trowd\\trgaph120\\clbrdrb\\brdrs\\cellx4320\\clbrdrt\\cellx8640"
                                 "\\intbl Code\\cell Error\\cell\\row\\pard\\par}");
    ASSERT_TRUE(Doc);
    TTableRow* Row = Doc->GetTableRow(0);
    ASSERT_NE(Row, nullptr);
    ASSERT_EQ(Row->Cells.size(), 2u);
    EXPECT_EQ(Row->Cells[0].Format.Borders[3].Style, 1);
    EXPECT_EQ(Row->Cells[0].Format.Borders[3].Width, 10);
    EXPECT_EQ(Row->Cells[1].Format.Borders[1].Style, 255);
    EXPECT_EQ(test::TableInvariantProblems(*Doc), "");
}

// A cell end outside every table and a row end with no cell before it (as a
// damaged file or a text box's rows read into the body leave them) end no cell
// and no row: they become paragraph marks, and the text after them stays in the
// document's flow, headless or in a window.
TEST(TableRepair, CellAndRowEndsOutsideATableBecomeParagraphMarks) {
    const char* Rtf = "{\\rtf1\\ansi\\pard First\\par\\pard A\\cell\\pard\\intbl\\row\\pard Body\\par More\\par}";
    TScratchFolder Folder;
    const std::string Path = Folder.File("stray.rtf");
    WriteFile(Path, Rtf);
    auto Headless = test::ReadRtfText(Rtf);
    auto Window = test::MakeEditableDoc();
    TDocOpeningOptions Options;
    Options.FileName = Path;
    TOpenFlags Flags;
    Flags.NoPrompts = true;
    Flags.NoCopyQuestion = true;
    ASSERT_TRUE(OpenDocument(*Window, Options, Flags));
    for (TDoc* Doc : {Headless.get(), Window.get()}) {
        ASSERT_TRUE(Doc);
        EXPECT_EQ(test::TableInvariantProblems(*Doc), "");
        EXPECT_FALSE(Doc->HasTables());
        ASSERT_GE(Doc->ParCount(), 5);
        for (int32_t P = 0; P < 5; ++P) {
            const TPar& Par = *Doc->Pars[size_t(P)];
            ASSERT_GT(Par.Text.Size, 0);
            EXPECT_EQ(Par.TextBytes().Data[Par.Text.Size - 1], tcParMark) << "p" << P;
        }
    }
}

TEST(TableRepair, NewTablesTakeTheRowsAndCellsOfTheDefaultTable) {
    TScratchFolder Folder;
    const std::string SavedProgramFolder = ProgramFolder;
    const bool SavedPortable = PortableMode;
    struct TRestore {
        std::string SavedFolder;
        bool SavedPortable;
        ~TRestore() {
            ProgramFolder = SavedFolder;
            PortableMode = SavedPortable;
            ResetDataFolders();
        }
    } Restore{SavedProgramFolder, SavedPortable};
    ProgramFolder = Folder.Path();
    PortableMode = true;
    ResetDataFolders();
    // Three rows told apart by their heights; the first cell of each row shaded,
    // the middle cells with a bold first paragraph.
    WriteFile(DefaultTableFileName(),
              "{\\rtf1\\trowd\\trrh100\\trleft50\\clcbpat1\\cellx2000\\cellx4000\\cellx6000"
              "\\intbl a\\cell \\b b\\b0\\cell c\\cell\\row"
              "\\trowd\\trrh200\\cellx2000\\cellx4000\\cellx6000\\intbl a\\cell b\\cell c\\cell\\row"
              "\\trowd\\trrh300\\cellx2000\\cellx4000\\cellx6000\\intbl a\\cell b\\cell c\\cell\\row"
              "\\pard\\par}");
    ASSERT_EQ(LoadDefaultTableRows(nullptr).size(), 3u);
    auto Doc = test::MakeEditableDoc();
    test::TTableDocBuilder B(*Doc);
    B.Text("");
    MakePos(0, 0, Doc->Caret);
    Doc->UpdateTypingFormats(Doc->Caret, true);
    int32_t Rows = 5, Columns = 4;
    Doc->PerformEdit(61, {&Rows, &Columns});
    std::vector<TTableRow*> New;
    TDocRange Table;
    Doc->GetTableRows(0, New, Table);
    ASSERT_EQ(New.size(), 5u);
    // Template rows 0, 1, 1, 1, 2.
    std::vector<int32_t> Heights;
    for (const TTableRow* R : New) Heights.push_back(R->Format.Height);
    EXPECT_EQ(Heights, (std::vector<int32_t>{100, 200, 200, 200, 300}));
    // The left edge comes from the template's first row; the layout makes equal
    // columns of the edges.
    EXPECT_EQ(New[3]->LeftEdge, 50);
    const int32_t Width = New[0]->Cells[0].RightEdge - 50;
    EXPECT_GT(Width, 0);
    for (size_t C = 1; C < 4; ++C)
        EXPECT_NEAR(New[0]->Cells[C].RightEdge - New[0]->Cells[C - 1].RightEdge, Width, 1);
    // Cells take the character format of the template cell chosen for them: the
    // middle cells that of the bold second cell, the first and last not.
    std::vector<int32_t> Bold;
    for (int32_t P = 0; P < 4; ++P) Bold.push_back(Doc->GetParCharFormat(P, 0)[csBold] == 1 ? 1 : 0);
    EXPECT_EQ(Bold, (std::vector<int32_t>{0, 1, 1, 0}));
    EXPECT_EQ(test::TableInvariantProblems(*Doc), "");
}

} // namespace QV_FILE_NS
} // namespace qv
