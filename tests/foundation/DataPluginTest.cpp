/*
 * Writes small plugin files byte by byte and checks how TDataPlugin opens them. A file is a
 * four-byte magic followed by elements, and an element's data can itself be a run of elements,
 * read by laying a TDPElementList over its range. The fixture collects reported errors in Errors,
 * so a test can check both the result of Open and the exact message. The last test covers where a
 * plugin path leads once its folder is gone.
 */
#include "foundation/DataPlugin.h"
#include "foundation/Feedback.h"
#include "foundation/Files.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace qv {
namespace QV_FILE_NS {

constexpr uint32_t SoundMagic = 0xAFE54C04;

// Lowest byte first, whatever the machine's own order: 0xAFE54C04 becomes 04 4C E5 AF. This is why
// the two bytes 04 4C in a later case are a true start of the magic, cut short.
std::string Le32(uint32_t V) { return {char(V), char(V >> 8), char(V >> 16), char(V >> 24)}; }

// The stored length counts the kind byte, the name length byte, the name and the data, but not its
// own four bytes. An element of kind 1 named "EVENT" with data "x" stores 2 + 5 + 1 = 8.
std::string Element(uint8_t Kind, const std::string& Name, const std::string& Data) {
    return Le32(uint32_t(2 + Name.size() + Data.size())) + char(Kind) + char(Name.size()) + Name + Data;
}

class DataPlugin : public ::testing::Test {
protected:
    test::TScratchFolder Scratch;
    std::vector<std::string> Errors;
    TFeedbackHandlers Old;
    void SetUp() override {
        TFeedbackHandlers H;
        H.Error = [this](const std::string& Text) { Errors.push_back(Text); };
        // The handler captures this fixture, so TearDown must put the former set back before the
        // fixture is gone.
        Old = SetFeedbackHandlers(H);
    }
    void TearDown() override { SetFeedbackHandlers(Old); }
    std::string Write(const std::string& Bytes) {
        std::string Path = Scratch.File("scheme.dat");
        test::WriteFile(Path, Bytes);
        return Path;
    }
};

TEST_F(DataPlugin, ElementsAndNestedElementsAreReadOnDemand) {
    // The explicit count of 7 keeps the leading zero byte, at which a plain C string would end.
    std::string Sound1 = Element(1, "EVENT", "Program start") + Element(2, "WAVE", std::string("\0\1\2wave", 7));
    std::string Sound2 = Element(1, "EVENT", "Program exit");
    std::string Path = Write(Le32(SoundMagic) + Element(7, "SOUND", Sound1) + Element(7, "SOUND", Sound2) + Element(0, "", ""));
    TDataPlugin Plugin;
    ASSERT_TRUE(Plugin.Open(Path, SoundMagic));
    ASSERT_EQ(Plugin.Elements->Items.size(), 3u);
    TDPElement* First = Plugin.Elements->Find("SOUND");
    EXPECT_EQ(First, Plugin.Elements->Items[0].get());   // the first of two with one name
    EXPECT_EQ(First->Kind, 7);
    // The list takes its bytes from the open Plugin, so Plugin must outlive it and the elements
    // found in it.
    TDPElementList Inside(First->DataStart, First->DataEnd, &Plugin);
    EXPECT_EQ(Inside.ReadText("EVENT", "?"), "Program start");
    EXPECT_EQ(Inside.ReadText("event", "none"), "none");
    TDPElement* Wave = Inside.Find("WAVE");
    ASSERT_NE(Wave, nullptr);
    std::string Data(size_t(Wave->Size()), '\0');
    Wave->Read(Data.data());
    EXPECT_EQ(Data, std::string("\0\1\2wave", 7));
    EXPECT_EQ(Plugin.Elements->Items[2]->Size(), 0);
    EXPECT_TRUE(Errors.empty());
}

TEST_F(DataPlugin, MagicAloneIsAnEmptyPlugin) {
    TDataPlugin Plugin;
    ASSERT_TRUE(Plugin.Open(Write(Le32(SoundMagic)), SoundMagic));
    EXPECT_TRUE(Plugin.Elements->Items.empty());
}

TEST_F(DataPlugin, DamagedFilesAreRefusedWhole) {
    std::string Good = Element(1, "EVENT", "x");
    // Two cases put a sound element before the broken one, so one readable element does not save
    // the file. In the name case the length is 3, while a five-letter name needs at least 2 + 5 =
    // 7.
    struct TCase {
        const char* What;
        std::string Bytes;
    } Cases[] = {
        {"wrong magic", Le32(0x12345678) + Good},
        {"shorter than the magic", "\x04\x4C"},
        {"length past the end", Le32(SoundMagic) + Good + Le32(100) + "\1\1N"},
        {"length too small for the name", Le32(SoundMagic) + Le32(3) + "\1\5NAMEX"},
        {"element head cut off", Le32(SoundMagic) + Good + "\1\0"},
        {"huge length", Le32(SoundMagic) + Le32(0xFFFFFFFF) + "\1\1N"},
    };
    for (const auto& C : Cases) {
        Errors.clear();
        std::string Path = Write(C.Bytes);
        TDataPlugin Plugin;
        EXPECT_FALSE(Plugin.Open(Path, SoundMagic)) << C.What;
        EXPECT_EQ(Errors, (std::vector<std::string> {"File \"" + Path + "\" is not a valid data plugin"})) << C.What;
    }
    Errors.clear();
    TDataPlugin Plugin;
    EXPECT_FALSE(Plugin.Open(Scratch.File("missing.dat"), SoundMagic));
    EXPECT_EQ(Errors, (std::vector<std::string> {"Cannot open file \"" + Scratch.File("missing.dat") + "\"."}));
}

TEST_F(DataPlugin, PathsFallBackToTheDataFolder) {
    const char* OldData = std::getenv("XDG_DATA_HOME");
    // Copied before setenv, which may invalidate the pointer that getenv returned.
    std::string Saved = OldData ? OldData : "";
    setenv("XDG_DATA_HOME", Scratch.File("data").c_str(), 1);
    ResetDataFolders();
    test::WriteFile(GetDataFolder(0) + "Classic.qds", "x");
    test::WriteFile(Scratch.File("Local.qds"), "x");
    EXPECT_EQ(ResolveDataPluginPath(Scratch.File("Local.qds")), Scratch.File("Local.qds"));
    EXPECT_EQ(ResolveDataPluginPath("/gone/Classic.qds"), GetDataFolder(0) + "Classic.qds");
    EXPECT_EQ(ResolveDataPluginPath("/gone/Other.qds"), "/gone/Other.qds");
    if (OldData) setenv("XDG_DATA_HOME", Saved.c_str(), 1);
    else unsetenv("XDG_DATA_HOME");
    ResetDataFolders();
}

} // namespace
} // namespace qv
