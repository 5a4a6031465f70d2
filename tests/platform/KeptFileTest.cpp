#include "platform/KeptFile.h"

#include "tests/TestSupport.h"

#include <gtest/gtest.h>

namespace qv {
namespace QV_FILE_NS {

TEST(KeptFileTest, LocksFollowTheSharingRules) {
    test::TScratchFolder Folder;
    const std::string Path = Folder.File("a.txt");
    test::WriteFile(Path, "0123456789");

    TKeptFile Writer;
    ASSERT_TRUE(Writer.Open(Path, true));
    EXPECT_EQ(Writer.Size(), 10);
    char Buffer[4] = {};
    EXPECT_TRUE(Writer.Seek(6));
    EXPECT_EQ(Writer.Read(Buffer, 8), 4);
    EXPECT_EQ(std::string(Buffer, 4), "6789");

    // Another description cannot read-lock or write-lock a file held for writing.
    TKeptFile Reader;
    EXPECT_FALSE(Reader.Open(Path, false));
    EXPECT_EQ(Reader.LastError(), TKeptFileError::SharingViolation);
    EXPECT_FALSE(Reader.IsOpen());
    Writer.Close();

    // Readers share; a writer is kept out while one reads.
    TKeptFile First, Second, Late;
    EXPECT_TRUE(First.Open(Path, false));
    EXPECT_TRUE(Second.Open(Path, false));
    EXPECT_FALSE(Late.Open(Path, true));
    EXPECT_EQ(Late.LastError(), TKeptFileError::SharingViolation);
    First.Close();
    Second.Close();
    EXPECT_TRUE(Late.Open(Path, true));
}

TEST(KeptFileTest, ErrorsOfOpening) {
    test::TScratchFolder Folder;
    TKeptFile File;
    EXPECT_FALSE(File.Open(Folder.File("missing"), false));
    EXPECT_EQ(File.LastError(), TKeptFileError::NotFound);
    EXPECT_FALSE(File.Open(Folder.Path(), false));   // a folder is not a document
    EXPECT_EQ(File.Size(), -1);
}

} // namespace
} // namespace qv
