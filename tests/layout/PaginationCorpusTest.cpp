// Real documents written by other programs (and damaged ones that still open) are
// paginated to the end: no crash, at least one page, and everything placed.
#include "files/DocOpen.h"
#include "foundation/MsgBox.h"
#include "document/TableRow.h"
#include "layout/Pagination.h"
#include "tests/layout/LayoutTestSupport.h"

#include <filesystem>
#include <map>
#include <vector>

namespace qv {
namespace QV_FILE_NS {

class PaginationCorpus : public test::LayoutTest {};

namespace {

// A corpus file opened as the program opens it, read-only and without questions.
bool OpenReadOnly(TDoc& Doc, const std::filesystem::path& Path) {
    TDocOpeningOptions Options;
    Options.FileName = Path.string();
    TOpenFlags Flags;
    Flags.NoPrompts = true;
    Flags.ReadOnly = true;
    Flags.NoCopyQuestion = true;   // a copy when another test process holds the shared file
    return OpenDocument(Doc, Options, Flags);
}

} // namespace

TEST_F(PaginationCorpus, EveryOpeningFilePaginatesToTheEnd) {
    int32_t Count = 0;
    MessageBoxesSuppressed = true;
    for (const char* Folder : {"rtf", "malformed"}) {
        const std::filesystem::path Root = test::CorpusPath(Folder);
        if (!std::filesystem::exists(Root)) continue;
        for (const auto& Entry : std::filesystem::recursive_directory_iterator(Root)) {
            if (!Entry.is_regular_file()) continue;
            TDoc Doc(true);
            if (!OpenReadOnly(Doc, Entry.path())) continue;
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

// The x positions of every line on the pages, keyed by paragraph and line.
using TLinePositions = std::map<std::pair<int32_t, int32_t>, std::vector<int32_t>>;
TLinePositions PagePositions(TDoc& Doc, int32_t* Released = nullptr) {
    TLinePositions Out;
    for (TPage* Page : Doc.PageList)
        for (TLine* L : Page->CollectLines(0)) {
            if (!L->Par || (L->Par->Flags & pflAuxiliary)) continue;
            if (Released && L->XPosReleased()) {
                ++*Released;
                EXPECT_EQ(L->XPos, nullptr);
            }
            L->EnsureXPos();
            std::vector<int32_t>& X = Out[{L->Par->Index, L->Index}];
            for (int32_t K = 0; L->XPos && K <= L->Length; ++K) X.push_back(L->X(K));
        }
    return Out;
}

struct TKeptLines {
    int64_t Saved = LinesKeepingXPos;
    explicit TKeptLines(int64_t Lines) { LinesKeepingXPos = Lines; }
    ~TKeptLines() { LinesKeepingXPos = Saved; }
};

// Pages past the kept lines give back their lines' x positions as they are built
// (a 200 MB text file's would take several times its size); a line measured again
// for painting or the caret gets exactly the positions line breaking gave it.
TEST_F(PaginationCorpus, LinesPastTheKeptPagesGiveBackTheirPositionsAndGetTheSameAgain) {
    int32_t Files = 0, Released = 0;
    MessageBoxesSuppressed = true;
    for (const char* Folder : {"rtf", "odt", "txt"}) {
        const std::filesystem::path Root = test::CorpusPath(Folder);
        if (!std::filesystem::exists(Root)) continue;
        for (const auto& Entry : std::filesystem::recursive_directory_iterator(Root)) {
            if (!Entry.is_regular_file()) continue;
            TDoc Doc(true);
            if (!OpenReadOnly(Doc, Entry.path())) continue;
            TLinePositions Kept, Again;
            int32_t Pages = 0;
            {
                TKeptLines All(INT64_MAX);
                Doc.PaginateAll();
                Pages = Doc.PageCount();
                Kept = PagePositions(Doc);
            }
            {
                TKeptLines None(0);
                Doc.FreePages();
                Doc.InvalidateAllLines();
                Doc.PaginateAll();
                EXPECT_EQ(Doc.PageCount(), Pages) << Entry.path();
                Again = PagePositions(Doc, &Released);
            }
            ASSERT_EQ(Again.size(), Kept.size()) << Entry.path();
            int32_t Differ = 0;
            for (const auto& [Key, X] : Kept)
                if (Again[Key] != X && Differ++ < 3)
                    ADD_FAILURE() << Entry.path() << " paragraph " << Key.first << " line " << Key.second;
            EXPECT_EQ(Differ, 0) << Entry.path();
            ++Files;
            Doc.FreePages();
        }
    }
    MessageBoxesSuppressed = false;
    if (Files == 0) GTEST_SKIP() << "no corpus";
    EXPECT_GT(Released, 1000);
}

// Centred, right-aligned and justified lines, on the kept first page and past it
// (the pages after the first hold at least one line each):
// the caret's and painting's x of every character is the same whether the line
// kept its positions or measured them again.
TEST_F(PaginationCorpus, ALineMeasuredAgainGivesTheCaretTheSameX) {
    auto Owned = test::MakeEditableDoc();
    TDoc& Doc = *Owned;
    const std::string Words = "Wide words and narrow ones, iii and WWW, stand in a line that goes on; ";
    for (int32_t I = 0; I < 120; ++I) {
        TPar& P = I == 0 ? *Doc.Pars[0] : *Doc.AddPar(stMain);
        std::string Text;
        for (int32_t K = 0; K <= I % 5; ++K) Text += Words;
        test::SetParContent(Doc, P.Index, test::Styled(test::ArialFont(), 20 + 2 * (I % 7)).Run(Text).Mark());
        SetParFormatField(P.ParFormat, paAlignment, I % 4);
    }
    auto CaretXs = [&](int32_t* Released) {
        std::vector<int32_t> Xs;
        for (TPage* Page : Doc.PageList)
            for (TLine* L : Page->CollectLines(0)) {
                if (Released && L->XPosReleased()) ++*Released;
                for (int32_t K = 0; K <= L->Length; ++K) Xs.push_back(L->OffsetToX(K));
            }
        return Xs;
    };
    std::vector<int32_t> Kept, Again;
    {
        TKeptLines All(INT64_MAX);
        Doc.PaginateAll();
        Kept = CaretXs(nullptr);
    }
    ASSERT_GT(Doc.PageCount(), 2);
    int32_t Released = 0, OnFirstPage = 0;
    {
        TKeptLines First(1);
        Doc.FreePages();
        Doc.InvalidateAllLines();
        Doc.PaginateAll();
        for (TLine* L : Doc.PageList[0]->CollectLines(0)) OnFirstPage += L->XPos != nullptr;
        Again = CaretXs(&Released);
    }
    EXPECT_GT(OnFirstPage, 0);
    EXPECT_GT(Released, 0);
    EXPECT_EQ(Again, Kept);
    Doc.FreePages();
}

} // namespace
} // namespace qv
