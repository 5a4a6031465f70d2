#include "platform/Registry.h"

#include "platform/Exception.h"
#include "tests/TestSupport.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace qv {
namespace QV_FILE_NS {

TEST(Registry, ValuesSurviveAFlushWithTheirTypes) {
    test::TScratchFolder Dir;
    std::string Hive = Dir.File("Quenvale/Registry");
    {
        TRegistry R(Hive);
        ASSERT_TRUE(R.OpenKey("\\Software\\Quenvale Word Processor\\General\\", true));
        R.WriteInteger("Flags", -2);
        R.WriteString("Name", std::string("quote \" back\\slash\ttab\r\nline\x7f") + '\0' + "after");
        R.WriteBinary("Blob", std::string("\x00\x0a\xff", 3));
        R.Flush();
    }
    struct stat St {};
    ASSERT_EQ(stat(Hive.c_str(), &St), 0);
    EXPECT_EQ(St.st_mode & 0777, 0600u);   // a new store is the user's alone

    TRegistry R(Hive);
    // Keys and value names compare ignoring case, as the settings expect.
    EXPECT_TRUE(R.KeyExists("software\\QUENVALE WORD PROCESSOR\\general"));
    ASSERT_TRUE(R.OpenKey("Software\\Quenvale Word Processor\\General", false));
    ASSERT_NE(R.GetValue("FLAGS"), nullptr);
    EXPECT_EQ(R.GetValue("flags")->Type, TRegValueType::Integer);
    EXPECT_EQ(R.GetValue("flags")->Data, std::string("\xfe\xff\xff\xff", 4));
    EXPECT_EQ(R.GetValue("Name")->Data, std::string("quote \" back\\slash\ttab\r\nline\x7f") + '\0' + "after");
    EXPECT_EQ(R.GetValue("Blob")->Type, TRegValueType::Binary);
    EXPECT_EQ(R.GetValue("Blob")->Data, std::string("\x00\x0a\xff", 3));
    EXPECT_FALSE(R.OpenKey("Software\\Missing", false));
    EXPECT_FALSE(R.HasCurrentKey());
    EXPECT_FALSE(R.WriteInteger("x", 1));   // no key open: dropped
    EXPECT_FALSE(R.OpenKey("bad\x01key", true));
}

TEST(Registry, DamagedLinesAreSkipped) {
    TRegHive Hive = TRegHive::FromText(
        "\"Orphan\"=dword:1\n"   // before any key
        "[Software\\A]\r\n"
        "\"Good\"=dword:0000002a\r\n"
        "\"TooLong\"=dword:123456789\n"
        "\"OddHex\"=hex:abc\n"
        "\"Unclosed=\"x\"\n"
        "\"BadEscape\"=\"a\\x4\"\n"
        "\"NoType\"=17\n"
        "[Software\\B\n"          // header without its bracket: no key
        "\"Lost\"=\"x\"\n"
        "[]\n"
        "\"Text\"=\"ok\"\n");
    const TRegKey* A = Hive.Find("software\\a");
    ASSERT_NE(A, nullptr);
    ASSERT_EQ(A->Values.size(), 1u);
    EXPECT_EQ(A->Find("good")->Data, std::string("\x2a\0\0\0", 4));
    EXPECT_EQ(Hive.Keys.size(), 1u);
    // What is left round-trips through the text form unchanged.
    EXPECT_EQ(TRegHive::FromText(Hive.ToText()).ToText(), Hive.ToText());
}

TEST(Registry, TwoWritersKeepEachOthersValues) {
    test::TScratchFolder Dir;
    std::string Hive = Dir.File("Registry");
    TRegistry First(Hive), Second(Hive);
    First.OpenKey("K", true);
    Second.OpenKey("K", true);
    First.WriteString("A", "first");
    Second.WriteString("B", "second");
    First.Flush();
    Second.Flush();   // merges onto what First wrote instead of replacing it
    EXPECT_FALSE(Second.Modified());
    TRegistry Check(Hive);
    Check.OpenKey("K", false);
    ASSERT_NE(Check.GetValue("A"), nullptr);
    ASSERT_NE(Check.GetValue("B"), nullptr);
    EXPECT_EQ(Check.GetValue("A")->Data, "first");
}

TEST(Registry, DeletionsReachTheFileWithoutUndoingAnotherWriter) {
    test::TScratchFolder Dir;
    const std::string Hive = Dir.File("Registry");
    {
        TRegistry R(Hive);
        ASSERT_TRUE(R.OpenKey("A\\Kept", true));
        R.WriteString("Gone", "1");
        R.WriteString("Stays", "2");
        ASSERT_TRUE(R.OpenKey("A\\Tree\\Deep", true));
        R.WriteString("x", "3");
        ASSERT_TRUE(R.OpenKey("A\\Treehouse", true));
        R.Flush();
    }
    TRegistry Late(Hive);   // read before the deletions, written after them
    TRegistry R(Hive);
    ASSERT_TRUE(R.OpenKey("a\\kept", false));
    EXPECT_TRUE(R.DeleteValue("GONE"));
    EXPECT_FALSE(R.DeleteValue("GONE"));
    ASSERT_TRUE(R.OpenKey("A\\Tree\\Deep", false));
    EXPECT_TRUE(R.DeleteKey("a\\tree"));
    EXPECT_FALSE(R.HasCurrentKey());   // the open key went with its parent
    EXPECT_FALSE(R.DeleteKey("A\\Tree"));
    R.Flush();
    ASSERT_TRUE(Late.OpenKey("A\\Other", true));
    Late.WriteString("y", "4");
    Late.Flush();

    TRegistry Check(Hive);
    EXPECT_FALSE(Check.KeyExists("A\\Tree"));
    EXPECT_FALSE(Check.KeyExists("A\\Tree\\Deep"));
    EXPECT_TRUE(Check.KeyExists("A\\Treehouse"));   // a sibling whose name only begins the same
    EXPECT_TRUE(Check.KeyExists("A\\Other"));
    ASSERT_TRUE(Check.OpenKey("A\\Kept", false));
    EXPECT_FALSE(Check.ValueExists("Gone"));
    EXPECT_TRUE(Check.ValueExists("Stays"));
}

TEST(Registry, FailedFlushKeepsTheChangesAndTheOldFile) {
    test::TScratchFolder Dir;
    // The store's name is taken by a folder that is not empty: it cannot be replaced.
    std::string Hive = Dir.File("Registry");
    std::filesystem::create_directories(Hive + "/inside");
    TRegistry R(Hive);
    R.OpenKey("K", true);
    R.WriteInteger("V", 1);
    EXPECT_THROW(R.Flush(), Exception);
    EXPECT_TRUE(R.Modified());
    EXPECT_TRUE(std::filesystem::is_directory(Hive + "/inside"));
    // No temporary file is left behind.
    int Entries = 0;
    for (const auto& E : std::filesystem::directory_iterator(Dir.Path()))
        if (E.path().filename() != "Registry" && E.path().filename() != "Registry.lock") ++Entries;
    EXPECT_EQ(Entries, 0);
}

} // namespace
} // namespace qv
