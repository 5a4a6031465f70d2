// Memory pressure in a real start-up: above the heap limit the housekeeping timer
// makes the open documents' paragraphs drop their width caches (layout rebuilds
// them); below it they stay. A whole program run, so a process of its own.
#include "tests/shell/ShellTestSupport.h"

#include "document/Doc.h"
#include "document/Par.h"
#include "foundation/Memory.h"
#include "shell/IdleWork.h"
#include "shell/Main.h"

namespace qv::test {
namespace QV_FILE_NS {

class MemoryPressureStartUpIsolated : public test::TStartUpFixture {};

TEST_F(MemoryPressureStartUpIsolated, PressureDropsTheWidthCachesOfOpenDocuments) {
    int32_t Paragraphs = 0, KeptBelow = 0, KeptAbove = -1;
    ProgramParts().StartupDone = [&] {
        TDoc* Doc = CurrentDoc();
        if (!Doc) return;
        for (int I = 0; I < 20; ++I) {
            Doc->TypeText(WideString(u"some words"), 0);
            Doc->TypeText(WideString(u"\r"), 0);
        }
        Paragraphs = Doc->ParCount();
        // Every paragraph holds a width cache, as after painting.
        for (int32_t I = 0; I < Doc->ParCount(); ++I)
            if (!Doc->Par(I)->WidthCache) Doc->Par(I)->WidthCache = std::make_unique<TMemory>();
        auto Count = [Doc] {
            int32_t N = 0;
            for (int32_t I = 0; I < Doc->ParCount(); ++I) N += Doc->Par(I)->WidthCache != nullptr;
            return N;
        };
        TIdleWork& Work = IdleWork();
        auto Saved = Work.HeapBytes;
        int64_t Heap = MemoryPressureBytes;
        Work.HeapBytes = [&Heap] { return Heap; };
        Work.WMTimer(tmHousekeeping);
        KeptBelow = Count();
        Heap += 1;
        Work.WMTimer(tmHousekeeping);
        KeptAbove = Count();
        Work.HeapBytes = Saved;
    };
    RunProgram({"-dls", "-dss", "-sd"});
    ASSERT_GT(Paragraphs, 20);
    EXPECT_EQ(KeptBelow, Paragraphs);
    // 1,024 random picks over about twenty paragraphs leave none out.
    EXPECT_EQ(KeptAbove, 0);
}

} // namespace QV_FILE_NS
} // namespace qv::test
