// Real documents written by other programs (and damaged ones that still open) are
// paginated to the end: no crash, at least one page, and everything placed.
#include "files/DocOpen.h"
#include "foundation/MsgBox.h"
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

} // namespace
} // namespace qv
