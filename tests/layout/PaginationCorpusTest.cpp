// Real documents written by other programs (and damaged ones that still open) are
// paginated to the end: no crash, at least one page, and everything placed.
#include "files/DocOpen.h"
#include "foundation/MsgBox.h"
#include "document/TableRow.h"
#include "layout/Pagination.h"
#include "tests/layout/LayoutTestSupport.h"

#include <filesystem>

namespace qv {
namespace QV_FILE_NS {

class PaginationCorpus : public test::LayoutTest {};

TEST_F(PaginationCorpus, EveryOpeningFilePaginatesToTheEnd) {
    int32_t Count = 0;
    MessageBoxesSuppressed = true;
    for (const char* Folder : {"rtf", "malformed"}) {
        const std::filesystem::path Root = test::CorpusPath(Folder);
        if (!std::filesystem::exists(Root)) continue;
        for (const auto& Entry : std::filesystem::recursive_directory_iterator(Root)) {
            if (!Entry.is_regular_file()) continue;
            TDoc Doc(true);
            TDocOpeningOptions Options;
            Options.FileName = Entry.path().string();
            TOpenFlags Flags;
            Flags.NoPrompts = true;
            Flags.ReadOnly = true;
            Flags.NoCopyQuestion = true;   // a copy when another test process holds the shared file
            if (!OpenDocument(Doc, Options, Flags)) continue;
            Doc.PaginateAll();
            EXPECT_GE(Doc.PageCount(), 1) << Entry.path();
            EXPECT_TRUE(IsLayoutComplete(Doc)) << Entry.path();
            ++Count;
        }
    }
    MessageBoxesSuppressed = false;
    if (Count == 0) GTEST_SKIP() << "no corpus";
}

// A row whose definition has cells but whose paragraphs hold none (only its row
// end) places nothing: the rows around it are laid out and the layout ends,
// rather than starting the table over for ever.
TEST_F(PaginationCorpus, ARowWithoutCellsIsPassedOver) {
    auto Owned = test::MakeEditableDoc();
    TDoc& Doc = *Owned;
    bool First = true;
    auto Next = [&]() -> TPar& {
        if (First) {
            First = false;
            return *Doc.Pars[0];
        }
        return *Doc.AddPar(stMain);
    };
    auto AddRow = [&](const std::vector<std::string>& Cells, int32_t Definitions) {
        TTableRow* R = Doc.AddTableRow();
        for (int32_t I = 0; I < Definitions; ++I) {
            TTableCell C;
            C.RightEdge = 1440 * (I + 1);
            R->Cells.push_back(C);
        }
        for (const std::string& Text : Cells) {
            TPar& P = Next();
            test::SetParContent(Doc, P.Index, test::Styled(test::ArialFont(), 20).Run(Text).Item(icCellEnd, 0));
            SetParFormatField(P.ParFormat, paTableLevel, 1);
        }
        TPar& End = Next();
        test::SetParContent(Doc, End.Index, test::TContent().Item(icRowEnd, R->Ref()));
        SetParFormatField(End.ParFormat, paTableLevel, 1);
    };
    AddRow({"a"}, 1);
    AddRow({}, 2);
    AddRow({"b"}, 1);
    TPar& After = Next();
    test::SetParContent(Doc, After.Index, test::Styled(test::ArialFont(), 20).Run("after").Mark());
    Doc.PaginateAll();
    EXPECT_TRUE(IsLayoutComplete(Doc));
    EXPECT_EQ(Doc.PageCount(), 1);
    for (int32_t Par : {0, 3, 5}) EXPECT_TRUE(IsParPlacedToEnd(Doc, Par)) << Par;
    Doc.FreePages();
}

} // namespace
} // namespace qv
