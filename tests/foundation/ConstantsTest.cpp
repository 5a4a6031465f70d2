/*
 * Checks the global values that InitConstants derives from the command line, the user's language
 * and the screen, and the lookups for shape properties and date presets. InitConstants reads the
 * language and the screen when it is called, so a test has to set those first and then call it. It
 * can be called repeatedly, and the document list and mode then describe the latest arguments. The
 * character tables are global too and keep their state after a test.
 */
#include "foundation/Constants.h"
#include "foundation/Files.h"
#include "platform/Locale.h"
#include "platform/Screen.h"

#include <gtest/gtest.h>

namespace qv {
namespace QV_FILE_NS {

class CommandLine : public testing::Test {
protected:
    // Language 1033 and a default screen give the tests the same start on any machine.
    void SetUp() override {
        SetUserDefaultLangID(1033);
        SetScreenInfoForTests(TScreenInfo{});
    }
    void TearDown() override { ResetScreenInfo(); }
};

// One leading "/" or "-" is taken off and the rest is compared with the short and long names.
// "--p" leaves "-p", which matches neither.
TEST_F(CommandLine, SwitchNamesMatchShortOrLongInAnyCase) {
    struct Case {
        const char* Argument;
        uint8_t Expected;
    } Cases[] = {
        {"/PRINT", clsPrint},         {"-p", clsPrint},           {"--p", clsNone},
        {"-Pt", clsPrintTo},          {"/printto", clsPrintTo},   {"-npd", clsNoPrintDialog},
        {"/LSI", clsLoadSettingsFromIni}, {"-savesettingstoreg", clsSaveSettingsToReg},
        {"-sfn", clsSettingsFileName}, {"/Uninstall", clsUninstall}, {"-unknown", clsNone},
        {"p", clsPrint},   // without a leading mark the whole text is compared
    };
    for (const auto& C : Cases) EXPECT_EQ(SwitchIndexOf(C.Argument), C.Expected) << C.Argument;
}

TEST_F(CommandLine, DocumentsAndValuesFromTheNextArgument) {
    // "-sfn" takes the next argument as its value, so my.ini is not counted among the documents.
    InitConstants({"a.rtf", "-sfn", "my.ini", "b.rtf"});
    ASSERT_EQ(CommandLineFiles.size(), 2u);
    EXPECT_EQ(CommandLineFiles[0], ShellNormalizePath("a.rtf"));
    EXPECT_EQ(CommandLineFiles[1], ShellNormalizePath("b.rtf"));
    // The switch text keeps the switch as typed and adds its value as a quoted, normalised path,
    // with a blank in front.
    EXPECT_EQ(CommandLineSwitchText, " -sfn \"" + ShellNormalizePath("my.ini") + "\"");
    EXPECT_EQ(CommandLineSwitchValue(clsSettingsFileName, "def"), ShellNormalizePath("my.ini"));
    // Mode 1 means documents without printing; 0 is an empty command line and 2 is printing.
    EXPECT_EQ(CommandLineMode, 1);
    EXPECT_TRUE(HasCommandLineSwitch(clsSettingsFileName));
    EXPECT_FALSE(HasCommandLineSwitch(clsPrint));
}

TEST_F(CommandLine, ValueSwitchLastGivesTheDefault) {
    // With no argument after it, the switch has no value and the caller's default is returned.
    InitConstants({"x.rtf", "/SettingsFileName"});
    EXPECT_EQ(CommandLineSwitchValue(clsSettingsFileName, "def"), "def");
    EXPECT_EQ(CommandLineSwitchText, " /SettingsFileName");
    // Arguments are counted from 1.
    EXPECT_EQ(FindSwitchArgument("settingsfilename"), 2);
}

TEST_F(CommandLine, PrintToTakesOnlyTheSecondArgument) {
    // The document follows the switch. The printer and driver names after it must not be opened as
    // documents, and nothing goes into the switch text.
    InitConstants({"-pt", "doc.rtf", "Office Printer", "driver"});
    ASSERT_EQ(CommandLineFiles.size(), 1u);
    EXPECT_EQ(CommandLineFiles[0], ShellNormalizePath("doc.rtf"));
    EXPECT_EQ(CommandLineMode, 2);
    EXPECT_EQ(CommandLineSwitchText, "");
}

TEST_F(CommandLine, ModesAndDoubleHyphens) {
    InitConstants({});
    EXPECT_EQ(CommandLineMode, 0);
    InitConstants({"--p", "a.rtf"});
    EXPECT_EQ(CommandLineFiles.size(), 1u);   // "--p" is no switch and no document
    EXPECT_FALSE(HasCommandLineSwitch(clsPrint));
    EXPECT_EQ(CommandLineMode, 1);
    InitConstants({"/Print", "a.rtf"});
    EXPECT_EQ(CommandLineMode, 2);
    // An absolute path also begins with "/": it is a document unless a switch name follows.
    InitConstants({"/home/p.rtf", "/p", "/tmp/dls"});
    // Two documents, not three, shows that the list was started afresh and that "/p" was taken as
    // a switch.
    ASSERT_EQ(CommandLineFiles.size(), 2u);
    EXPECT_EQ(CommandLineFiles[0], "/home/p.rtf");
    EXPECT_TRUE(HasCommandLineSwitch(clsPrint));
    EXPECT_FALSE(HasCommandLineSwitch(clsDontLoadSettings));
}

// The panels depend on the width converted to 96 ppi: 2880 * 96 / 192 = 1440. The menu width fits
// half the unconverted width held between 300 and 800: 1280 gives 640, 1920 gives 960 and is cut
// to 800, and 500 gives 250 and is raised to 300.
TEST_F(CommandLine, ScreenWidthWidensStatusBarAndMenuPaths) {
    struct Case {
        int Width, Dpi;
        uint32_t Panels;
        int MenuWidth;
    } Cases[] = {
        {1024, 96, 0x7C075, 512},
        {1280, 96, 0x7C075 | 0x20A, 640},
        {1920, 96, 0x7C075 | 0x20A | 0x1A0A, 800},
        {2880, 192, 0x7C075 | 0x20A | 0x1A0A, 800},   // 1440 at 96 ppi
        {500, 96, 0x7C075, 300},
    };
    for (const auto& C : Cases) {
        TScreenInfo S;
        S.Width = C.Width;
        S.PixelsPerInchX = C.Dpi;
        SetScreenInfoForTests(S);
        InitConstants({});
        EXPECT_EQ(DefaultStatusBarPanels, C.Panels) << C.Width;
        EXPECT_EQ(MenuPathWidth, C.MenuWidth) << C.Width;
    }
}

TEST_F(CommandLine, CharacterClasses) {
    InitConstants({});
    EXPECT_TRUE(WordSeparators[' ']);
    EXPECT_TRUE(WordSeparators[2]);
    EXPECT_FALSE(WordSeparators[15]);
    EXPECT_FALSE(WordSeparators[17]);
    EXPECT_TRUE(WordSeparators[187]);
    EXPECT_FALSE(WordSeparators['a']);
    EXPECT_FALSE(WordSeparators[161]);
    EXPECT_FALSE(WordSeparatorsNoBlanks[' ']);
    EXPECT_FALSE(WordSeparatorsNoBlanks[11]);
    EXPECT_TRUE(WordSeparatorsNoBlanks['.']);
    EXPECT_TRUE(OpeningContextCharsNarrow['(']);
    EXPECT_FALSE(OpeningContextCharsNarrow['$']);
    EXPECT_TRUE(OpeningContextChars['$']);
    // A backslash starts a control word in RTF, so it cannot be copied out as plain text.
    EXPECT_FALSE(RtfPlainChars['\\']);
    EXPECT_FALSE(RtfPlainChars[160]);
    EXPECT_TRUE(RtfPlainChars['a']);
    EXPECT_TRUE(LineBreakChars['-']);
    EXPECT_EQ(SpecialCodeGlyphs[2], 182);
    // Zero stands for a code that has no glyph.
    EXPECT_EQ(SpecialCodeGlyphs[3], 0);
    EXPECT_EQ(ForeignCharToSpecialCode[160], 11);
    EXPECT_EQ(ForeignCharToSpecialCode[31], 15);
    EXPECT_EQ(HexDigitValues['f'], 15);
    // 0 is the value of a real digit, so 255 marks a character that is not a hex digit.
    EXPECT_EQ(HexDigitValues['g'], 255);
    EXPECT_EQ(LatinLetterLowerMap['Q'], 'q');
    // The map gives 0 for a character that is not a Latin letter, not the character itself.
    EXPECT_EQ(LatinLetterLowerMap['1'], 0);
}

TEST_F(CommandLine, SpanishAddsInvertedPunctuation) {
    SetUserDefaultLangID(0x0C0A);
    InitConstants({});
    EXPECT_TRUE(WordSeparators[161]);
    EXPECT_TRUE(WordSeparators[191]);
    EXPECT_TRUE(OpeningContextChars[191]);
    // The tables are rebuilt for language 1033 so that the Spanish additions do not reach later
    // tests.
    SetUserDefaultLangID(1033);
    InitConstants({});
}

TEST_F(CommandLine, ApostrophesSplitWordsOnlyWhenAsked) {
    InitConstants({});
    EXPECT_FALSE(WordSeparators['\'']);
    TreatApostrophesAsSeparators();
    // The straight apostrophe, the backtick and the two curly single quotes of Windows-1252 change
    // together, in both tables.
    for (uint8_t C : {uint8_t(39), uint8_t(96), uint8_t(145), uint8_t(146)}) {
        EXPECT_TRUE(WordSeparators[C]);
        EXPECT_TRUE(WordSeparatorsNoBlanks[C]);
    }
    TreatApostrophesAsLetters();
    EXPECT_FALSE(WordSeparators['\'']);
    EXPECT_FALSE(WordSeparatorsNoBlanks[146]);
}

TEST(ShapeProps, LookupByNameIdAndDefault) {
    // Names are matched without regard to case, and an unknown one gives -1.
    EXPECT_EQ(ShapePropIdByName("FILLCOLOR"), 385);
    EXPECT_EQ(ShapePropIdByName("pWrapPolygonVertices"), 899);
    EXPECT_EQ(ShapePropIdByName("alignhr"), 916);
    EXPECT_EQ(ShapePropIdByName("shapetype"), 1);
    EXPECT_EQ(ShapePropIdByName("nonesuch"), -1);
    EXPECT_EQ(ShapePropNameById(948), "fHorizRule");
    EXPECT_EQ(ShapePropNameById(7), "");
    EXPECT_EQ(ShapePropDefault(900), 114305);
    EXPECT_EQ(ShapePropDefault(385), 0xFFFFFF);
    EXPECT_EQ(ShapePropDefault(912), 2);
    EXPECT_EQ(ShapePropDefault(944), 1);
    EXPECT_EQ(ShapePropDefault(954), 0);
    // INT32_MIN means that there is no default, since 0 is a real default, as for 954 above.
    EXPECT_EQ(ShapePropDefault(260), INT32_MIN);
}

// The round trip fails if a number has no name, or if its name leads to another number.
TEST(ShapeProps, EveryNameFindsItsOwnNumber) {
    for (int Id : {916, 917, 918, 900, 902, 903, 901, 954, 443, 948, 385, 944, 508, 120, 947, 946, 915, 260, 911,
                   912, 914, 913, 899, 1})
        EXPECT_EQ(ShapePropIdByName(ShapePropNameById(Id)), Id) << Id;
}

TEST(Constants, DateTimePresetGroup) {
    // Both French identifiers share the primary language 0x0C (0x40C and 0xC0C). The English ones,
    // 0x409 and 0x809, also share theirs but fall in different groups, so the language part alone
    // does not decide.
    EXPECT_EQ(DateTimePresetGroup(1036), 2);   // French (France)
    EXPECT_EQ(DateTimePresetGroup(3084), 2);   // French (Canada)
    EXPECT_EQ(DateTimePresetGroup(1033), 1);
    EXPECT_EQ(DateTimePresetGroup(2057), 0);   // British English
}

} // namespace
} // namespace qv
