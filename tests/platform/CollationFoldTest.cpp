// The classes of characters that a search compares with case and accents
// ignored, worked out a block of 256 characters at a time.
#include "platform/CollationFold.h"

#include <gtest/gtest.h>

#include <unordered_map>

namespace qv {
namespace QV_FILE_NS {

// Whatever order the blocks are met in, the classes are those of the whole
// table; a class with a member below 256 keeps its lowest member as its entry
// (the search's own space, dash and quote classes are built on those entries).
TEST(CollationFoldTest, BlocksMetInAnyOrderGiveTheWholeTablesClasses) {
    const std::vector<char16_t> Whole = BuildPrimaryFoldTable(1033);
    TPrimaryFoldBlocks Blocks(1033);
    std::vector<char16_t> Met(65536);
    // From the top down, so that the later blocks meet their classes first.
    for (int32_t B = 255; B >= 0; --B) Blocks.Fill(uint32_t(B), &Met[size_t(B) << 8]);
    std::unordered_map<char16_t, char16_t> WholeToMet, MetToWhole;
    int32_t Mismatches = 0;
    for (uint32_t U = 0; U < 65536; ++U) {
        const char16_t W = Whole[U], M = Met[U];
        const bool Same = WholeToMet.emplace(W, M).first->second == M && MetToWhole.emplace(M, W).first->second == W;
        if (!Same || (W < 256 && W != M)) ++Mismatches;
    }
    EXPECT_EQ(Mismatches, 0);
    // A block asked for again gives the same entries.
    std::vector<char16_t> Again(256);
    Blocks.Fill(0xFF, Again.data());
    EXPECT_TRUE(std::equal(Again.begin(), Again.end(), Met.begin() + 0xFF00));

    // Case and accents are ignored, letters stay apart.
    EXPECT_EQ(Met[u'A'], Met[u'a']);
    EXPECT_EQ(Met[u'\u00e9'], Met[u'e']);
    EXPECT_EQ(Met[u'\uff21'], Met[u'a']);            // the full-width A
    EXPECT_EQ(Met[u'\u1f71'], Met[u'\u03b1']);       // Greek alphas of two blocks
    EXPECT_NE(Met[u'a'], Met[u'b']);
    EXPECT_NE(Met[u'\u03b1'], Met[u'\u03b2']);
}

} // namespace QV_FILE_NS
} // namespace qv
