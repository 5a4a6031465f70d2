// The status bar while a DOC file loads: after the loader's byte count, the bar
// counts the characters read, paragraph by paragraph and picture by picture.
#include "foundation/Feedback.h"
#include "tests/TestSupport.h"
#include "tests/files/FilesTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace qv {
namespace QV_FILE_NS {

struct TWrpEvents {
    struct TBegin {
        int64_t Maximum;
        std::string Message;
        size_t PositionsBefore;
    };
    std::vector<TBegin> Begins;
    std::vector<int64_t> Positions;
    int Ends = 0;
};

class WordReaderProgress : public testing::Test {
protected:
    TWrpEvents Events;
    TFeedbackHandlers Old;
    void SetUp() override {
        TFeedbackHandlers H;
        H.BeginProgress = [this](int64_t Maximum, const std::string& Message) {
            Events.Begins.push_back({Maximum, Message, Events.Positions.size()});
        };
        H.ProgressPosition = [this](int64_t Position) { Events.Positions.push_back(Position); };
        H.EndProgress = [this](bool) { ++Events.Ends; };
        Old = SetFeedbackHandlers(H);
    }
    void TearDown() override { SetFeedbackHandlers(Old); }
};

TEST_F(WordReaderProgress, TheBarCountsCharactersReadFromAFile) {
    const std::string Source = test::CorpusPath("doc/prodlst.doc");
    if (!std::filesystem::exists(Source)) GTEST_SKIP() << "no shared corpus";
    test::TScratchFolder Folder;
    const std::string Path = Folder.File("Product list.doc");
    std::filesystem::copy_file(Source, Path);
    bool Ok = false;
    auto Doc = test::OpenFileAs(dfDetect, Path, &Ok);
    ASSERT_TRUE(Ok);
    ASSERT_EQ(Doc->Shapes.size(), 3u);

    // The loader's bar of file bytes, then the reader's of characters.
    ASSERT_GE(Events.Begins.size(), 2u);
    const auto& Chars = Events.Begins.back();
    EXPECT_EQ(Chars.Message, "Loading document \"Product list.doc\" ...");
    EXPECT_GT(Chars.Maximum, 0);
    const std::vector<int64_t> Read(Events.Positions.begin() + std::ptrdiff_t(Chars.PositionsBefore), Events.Positions.end());
    // A step at least for each paragraph of the main text and each picture.
    EXPECT_GE(Read.size(), size_t(Doc->StoryParCounts[stMain]) + Doc->Shapes.size() - 1);
    for (size_t I = 1; I < Read.size(); ++I) EXPECT_LE(Read[I - 1], Read[I]) << "the bar went back at step " << I;
    ASSERT_FALSE(Read.empty());
    EXPECT_LE(Read.back(), Chars.Maximum);
    EXPECT_GT(Read.back(), Chars.Maximum / 2);
    EXPECT_EQ(Events.Ends, 1);
}

TEST_F(WordReaderProgress, NoBarForADocumentReadFromMemory) {
    const std::string Source = test::CorpusPath("doc/prodlst.doc");
    if (!std::filesystem::exists(Source)) GTEST_SKIP() << "no shared corpus";
    bool Ok = false;
    auto Doc = test::ReadBytesAs(dfDoc, test::ReadFile(Source), {}, &Ok);
    ASSERT_TRUE(Ok);
    EXPECT_TRUE(Events.Begins.empty());
    EXPECT_TRUE(Events.Positions.empty());
}

} // namespace QV_FILE_NS
} // namespace qv
