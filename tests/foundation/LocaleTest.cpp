/*
 * Checks the conversions between UTF-16, UTF-8 and the code pages, and the tables that tie
 * languages to charsets, pages and names. Many tests work by agreement or round trip: one function
 * chooses a page or converts, and another must confirm or reverse it. The language tests depend on
 * process-wide defaults, which are derived from the user language by a separate call. The fixture
 * therefore puts that language, the defaults and the special-character switch back around each
 * test.
 */
#include "foundation/Locale.h"

#include "platform/CodePages.h"
#include "platform/Locale.h"

#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace qv {
namespace QV_FILE_NS {

// The lowest 32-bit integer cannot be mistaken for a page number. It is passed as the fallback
// here, and WideToCodePageRuns reports it by itself for characters without a page.
constexpr int32_t NoPage = int32_t(0x80000000);

class LocaleTest : public testing::Test {
protected:
    // The language has to be set before InitLocaleDefaults, which computes the default page,
    // charset and encoding from it.
    void SetUp() override {
        SetUserDefaultLangID(1033);
        InitLocaleDefaults();
        NeutralSpecialChars = false;
    }
    // Repeats the setup because some tests switch the language or the flag, and later suites in
    // the process would inherit that.
    void TearDown() override {
        SetUserDefaultLangID(1033);
        InitLocaleDefaults();
        NeutralSpecialChars = false;
    }
};

TEST_F(LocaleTest, CodePageForCharPicksThePageThatHoldsTheCharacter) {
    struct Case {
        char16_t Char;
        int32_t Page;
    };
    // A character held by several pages goes to 1252 first, as é does. The block alone does not
    // decide: 0x0416 gives 1251, but 0x040D in the same Cyrillic block has no page.
    const Case Cases[] = {
        {u'A', 1252},      {0x00E9, 1252},    {0x20AC, 1252},    {0x0152, 1252},    {0x0110, 1252},
        {0x0151, 1250},    {0x0104, 1250},    {0x017B, 1250},    {0x02C7, 1250},    {0x0100, 1257},
        {0x0117, 1257},    {0x016B, 1257},    {0x011E, 1254},    {0x0131, 1254},    {0x03B1, 1253},
        {0x0386, 1253},    {0x0416, 1251},    {0x0491, 1251},    {0x05D0, 1255},    {0x0628, 1256},
        {0x06D2, 1256},    {0x0109, NoPage},  {0x014A, NoPage},  {0x4E2D, NoPage},  {0x0E01, NoPage},
        {0x040D, NoPage},  {0x0114, NoPage},
    };
    for (const auto& C : Cases) EXPECT_EQ(CodePageForChar(C.Char, NoPage), C.Page) << std::hex << int(C.Char);

    // Dashes and the no-break space belong to 1252 except while DOCX text is read.
    EXPECT_EQ(CodePageForChar(0x00A0, 7), 1252);
    NeutralSpecialChars = true;
    // 7 is merely a recognisable fallback. With the switch on, the no-break space and 0x0096
    // return it, while é still gets 1252.
    EXPECT_EQ(CodePageForChar(0x00A0, 7), 7);
    EXPECT_EQ(CodePageForChar(0x0096, 7), 7);
    EXPECT_EQ(CodePageForChar(0x00E9, 7), 1252);
}

// A run converted with the page CodePageForChar chose never turns into "?".
TEST_F(LocaleTest, EveryCharacterHasAByteInThePageChosenForIt) {
    // The counter is wider than char16_t, which would wrap from 0xFFFF to 0 and never end the
    // loop.
    for (uint32_t C = 0; C <= 0xFFFF; ++C) {
        if (C == 0x03A2) continue;   // not a character: a gap in the Greek block
        int32_t Page = CodePageForChar(char16_t(C), NoPage);
        if (Page != NoPage) EXPECT_GE(WideCharToSingleByte(Page, char16_t(C)), 0) << std::hex << C << " " << std::dec << Page;
    }
}

TEST_F(LocaleTest, DominantCodePageCountsCharactersAboveAscii) {
    std::u16string Latin(50, u'a');
    // One Greek letter outweighs fifty ASCII letters, because ASCII is ignored as soon as
    // something above it has a page. Only plain ASCII text is counted itself, giving 1252 and 50.
    std::u16string Greek = Latin + u"\u03B1";
    int Count = -1;
    EXPECT_EQ(DominantCodePage(Greek.data(), int(Greek.size()), 99, &Count), 1253);
    EXPECT_EQ(Count, 1);
    EXPECT_EQ(DominantCodePage(Latin.data(), int(Latin.size()), 99, &Count), 1252);
    EXPECT_EQ(Count, 50);
    // Neither character has a page, so the fallback 99 comes back with a count of 0.
    std::u16string Chinese = u"\u4E2D\u6587";
    EXPECT_EQ(DominantCodePage(Chinese.data(), int(Chinese.size()), 99, &Count), 99);
    EXPECT_EQ(Count, 0);
    // A tie goes to the lower page number.
    std::u16string Mixed = u"\u0416\u03B1";
    EXPECT_EQ(DominantCodePage(Mixed.data(), int(Mixed.size()), 99), 1251);
}

TEST_F(LocaleTest, WideToCodePageRunsKeepsPositions) {
    std::u16string Text = u"abc\u0416\u0416\u4E2D\u00E9";
    // The target needs one byte per UTF-16 unit, which is what keeps offsets in the text and in
    // the bytes equal.
    std::string Target(Text.size(), '\0');
    // The leftover values show that both lists are emptied first, even when the length is 0.
    std::vector<int32_t> Pages{1}, Ends{1};
    WideToCodePageRuns(Text.data(), Target.data(), int(Text.size()), Pages, Ends);
    EXPECT_EQ(Pages, (std::vector<int32_t>{1252, 1251, NoPage, 1252}));
    // Each end is exclusive and is the start of the next run: abc fills 0 to 3, the two Cyrillic
    // letters 3 to 5, the Chinese one 5 to 6 and é 6 to 7.
    EXPECT_EQ(Ends, (std::vector<int32_t>{3, 5, 6, 7}));
    EXPECT_EQ(Target, std::string("abc\xC6\xC6?\xE9"));

    WideToCodePageRuns(Text.data(), Target.data(), 0, Pages, Ends);
    EXPECT_TRUE(Pages.empty());
    EXPECT_TRUE(Ends.empty());
}

// The whole-text conversion the readers use gives, unit by unit, the byte the
// one-character conversion gives ("?" where it has none), surrogates included.
TEST_F(LocaleTest, WholeTextConversionAgreesWithTheOneCharacterOne) {
    std::u16string Every(0x10000, u'\0');
    for (uint32_t C = 0; C <= 0xFFFF; ++C) Every[C] = char16_t(C);
    // Page 932 is double-byte, yet it too must yield exactly one byte per unit here.
    for (int32_t Page : {1250, 1251, 1252, 1253, 1255, 874, 932, 42}) {
        std::string Bytes(Every.size(), '\0');
        ASSERT_TRUE(WideToSingleBytePerUnit(Page, Every.data(), Bytes.data(), int(Every.size()))) << Page;
        for (uint32_t C = 0; C <= 0xFFFF; ++C) {
            const int B = WideCharToSingleByte(Page, char16_t(C));
            // B is 0 to 255 while a plain char may be signed, so B is cast before comparing;
            // otherwise bytes from 0x80 up could differ by sign alone.
            ASSERT_EQ(Bytes[C], B >= 0 ? char(B) : '?') << Page << " " << std::hex << C;
        }
    }
    char Untouched = 'x';
    // An unknown page is refused before anything is written to the target.
    EXPECT_FALSE(WideToSingleBytePerUnit(12345, u"a", &Untouched, 1));
    EXPECT_EQ(Untouched, 'x');
}

TEST_F(LocaleTest, WideToAnsiAutoUsesTheDominantPage) {
    std::u16string Text = u"x\u03B1\u03B2";
    std::string Target(3, '\0');
    // The return value is the page that was used, which the caller needs to read the bytes back:
    // in 1253 alpha is 0xE1 and beta 0xE2.
    EXPECT_EQ(WideToAnsiAuto(Text.data(), Target.data(), 3), 1253);
    EXPECT_EQ(Target, "x\xE1\xE2");
}

TEST_F(LocaleTest, LanguageIdFromText) {
    struct Case {
        const char* Text;
        int32_t Id;
    };
    // Digits are taken as the id unless letters follow or the number does not fit. An unknown
    // region falls back to the language, so de-XX gives 1031, and kok must not be cut to ko, which
    // is 1042.
    const Case Cases[] = {
        {"", 0},           {"1031", 1031},    {"12ab", 0},       {"99999999999", 0}, {"en-US", 1033},
        {"de-XX", 1031},   {"de", 1031},      {"xx", 0},         {"ko-KR", 1042},    {"kok-IN", 1111},
        {"es-ES-ts", 1034}, {"sr-SP-Latn", 2074}, {"zh-TW", 1028}, {"-de", 0},        {"no", 1044},
    };
    for (const auto& C : Cases) EXPECT_EQ(LanguageIdFromText(C.Text), C.Id) << C.Text;
}

TEST_F(LocaleTest, CultureNamesAndDisplayNames) {
    EXPECT_EQ(CultureNameOfLanguage(1033), "en-US");
    EXPECT_EQ(CultureNameOfLanguage(2092), "az-AZ-Cyrl");
    EXPECT_EQ(CultureNameOfLanguage(1111), "kok-IN");
    // An id without a row is written as its digits, a form that LanguageIdFromText also accepts.
    EXPECT_EQ(CultureNameOfLanguage(4242), "4242");
    // Every row reads back as its own id.
    for (const auto& R : CultureNames) EXPECT_EQ(LanguageIdFromText(R.Text), R.Code) << R.Text;

    EXPECT_EQ(GetLanguageDisplayName(1031), "German (Germany)");
    EXPECT_EQ(GetLanguageDisplayName(1034), "Spanish (Spain, Traditional Sort)");
    EXPECT_EQ(GetLanguageDisplayName(0x7777), "");
}

TEST_F(LocaleTest, CharsetsAndCodePages) {
    // Each pair is checked in both directions, so no charset and no page may occur twice in this
    // list.
    const std::pair<int32_t, int32_t> Pairs[] = {
        {ANSI_CHARSET, 1252},   {EASTEUROPE_CHARSET, 1250}, {RUSSIAN_CHARSET, 1251}, {GREEK_CHARSET, 1253},
        {TURKISH_CHARSET, 1254}, {HEBREW_CHARSET, 1255},    {ARABIC_CHARSET, 1256},  {BALTIC_CHARSET, 1257},
        {VIETNAMESE_CHARSET, 1258}, {THAI_CHARSET, 874},    {SHIFTJIS_CHARSET, 932}, {GB2312_CHARSET, 936},
        {HANGEUL_CHARSET, 949}, {CHINESEBIG5_CHARSET, 950}, {SYMBOL_CHARSET, 42},    {OEM_CHARSET, 437},
        {MAC_CHARSET, 10000},
    };
    for (auto [Charset, Page] : Pairs) {
        EXPECT_EQ(CharsetToCodePage(Charset), Page);
        EXPECT_EQ(CodePageToCharset(Page), Charset);
    }
    // This charset has no fixed page; it follows the current default, and an unknown page likewise
    // gives the default charset.
    EXPECT_EQ(CharsetToCodePage(DEFAULT_CHARSET), DefaultCodePage);
    EXPECT_EQ(CodePageToCharset(12345), DefaultCharset);

    EXPECT_EQ(GetLocaleCodePage(1049), 1251);
    EXPECT_EQ(GetLocaleCodePage(1081), 0);   // Hindi is written in Unicode only
    EXPECT_EQ(GetLocaleCodePage(0x7777), 0);
    EXPECT_EQ(LanguageCharset(1049, false), RUSSIAN_CHARSET);
    EXPECT_EQ(LanguageCharset(1081, false), ANSI_CHARSET);
    SetUserDefaultLangID(1049);
    // A language without a code page takes the user's charset only when the second argument is
    // true. InitLocaleDefaults was not called after the switch, so the user language is read
    // directly here.
    EXPECT_EQ(LanguageCharset(1081, true), RUSSIAN_CHARSET);
    EXPECT_EQ(LanguageCharset(1081, false), ANSI_CHARSET);
}

TEST_F(LocaleTest, DefaultsFollowTheUserLanguage) {
    EXPECT_EQ(DefaultCodePage, 1252);
    EXPECT_EQ(DefaultCharset, ANSI_CHARSET);
    EXPECT_EQ(DefaultEncodingId, 6);
    SetUserDefaultLangID(1049);
    // Changing the user language does not refresh the defaults; this call does.
    InitLocaleDefaults();
    EXPECT_EQ(DefaultCodePage, 1251);
    EXPECT_EQ(DefaultCharset, RUSSIAN_CHARSET);
    EXPECT_EQ(DefaultEncodingId, 5);
    SetUserDefaultLangID(1041);
    InitLocaleDefaults();
    EXPECT_EQ(DefaultCodePage, 932);
    EXPECT_EQ(DefaultCharset, SHIFTJIS_CHARSET);
    // Encoding 6 is also the value for 1252, so the id cannot tell the two pages apart.
    EXPECT_EQ(DefaultEncodingId, 6);
}

TEST_F(LocaleTest, Utf8Encoding) {
    struct Case {
        std::u16string Wide;
        std::string Utf8;
    };
    const Case Cases[] = {
        {u"A", "A"},
        {u"\u00E9", "\xC3\xA9"},
        {u"\u20AC", "\xE2\x82\xAC"},
        {u"\U0001F600", "\xF0\x9F\x98\x80"},
        {std::u16string(1, char16_t(0xD800)) + u"x", "\xEF\xBF\xBDx"},   // unpaired surrogate
    };
    for (const auto& C : Cases) EXPECT_EQ(WideToUtf8(C.Wide), C.Utf8);

    // The target size is never passed, and a character is never cut in half.
    char Buffer[5] = {'#', '#', '#', '#', '#'};
    std::u16string Text = u"a\u20AC\u20AC";
    // The text needs 1 + 3 + 3 bytes. With 4 the letter and one euro sign fit; with 3 only two
    // bytes are left after the letter, so the euro is left out and 1 is returned.
    EXPECT_EQ(Utf16ToUtf8Buffer(Text.data(), int(Text.size()), Buffer, 4), 4);
    EXPECT_EQ(std::string(Buffer, 5), "a\xE2\x82\xAC#");
    EXPECT_EQ(Utf16ToUtf8Buffer(Text.data(), int(Text.size()), Buffer, 3), 1);
}

TEST_F(LocaleTest, Utf8Decoding) {
    struct Case {
        std::string Utf8;
        std::u16string Wide;
    };
    // The first literal is split because B would be read as another hex digit of the escape. The
    // last string passes its length, since otherwise the constructor would stop at the zero byte
    // before the decoder saw it.
    const Case Cases[] = {
        {"A\xF0\x9F\x98\x80" "B", u"A\U0001F600B"},
        {"\xC3\xA9\xE2\x82\xAC", u"\u00E9\u20AC"},
        {"\xE9t\xE9", u"\uFFFDt\uFFFD"},          // Latin-1 bytes: one character each
        {"\x80x", u"\uFFFDx"},                    // stray continuation byte
        {"\xE2\x82x", u"\uFFFDx"},                // broken three-byte sequence
        {"\xC0\xAF", u"\uFFFD\uFFFD"},            // overlong form
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},  // encoded surrogate
        {"\xF5\x80", u"\uFFFD\uFFFD"},            // above U+10FFFF
        {"ab\xE2\x82", u"ab\uFFFD"},              // cut short by the end
        {std::string("ab\0cd", 5), u"ab"},        // stops at a zero byte
    };
    for (const auto& C : Cases) EXPECT_EQ(Utf8ToWide(C.Utf8), C.Wide) << C.Utf8;

    std::u16string All;
    // The values sit at the edges of the encoded lengths, with U+FFFD included to show that a
    // genuine one survives.
    for (char32_t C : {U'a', U'\u00FF', U'\u0800', U'\uFFFD', U'\U00010000', U'\U0010FFFF'}) {
        if (C >= 0x10000) {
            // For U+10FFFF the offset is 0xFFFFF: its upper ten bits give 0xDBFF and its lower ten
            // 0xDFFF, the last surrogate pair.
            All.push_back(char16_t(0xD800 + ((C - 0x10000) >> 10)));
            All.push_back(char16_t(0xDC00 + ((C - 0x10000) & 0x3FF)));
        } else {
            All.push_back(char16_t(C));
        }
    }
    EXPECT_EQ(Utf8ToWide(WideToUtf8(All)), All);
}

// Every character a code page holds converts to its bytes and back unchanged.
TEST_F(LocaleTest, EveryCodePageRoundTripsItsCharacters) {
    const int32_t Pages[] = {437, 874, 932, 936, 949, 950, 1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258, 10000, 42};
    for (int32_t Page : Pages) {
        std::u16string Chars;
        std::string SingleBytes;
        for (int B = 0x20; B < 0x100; ++B) {
            std::u16string W = CodePageToWide(std::string(1, char(B)), Page);
            // Bytes that are unassigned or only begin a double-byte character are skipped, because
            // they have no single character to bring back.
            if (W.size() == 1 && W[0] != 0xFFFD && CodePageHasChar(Page, W[0])) {
                Chars += W;
                SingleBytes.push_back(char(B));
            }
        }
        if (IsDoubleByteCodePage(Page)) {
            for (int Lead = 0x81; Lead <= 0xFE; ++Lead)
                for (int Trail = 0x40; Trail <= 0xFE; ++Trail) {
                    std::u16string W = CodePageToWide(std::string{char(Lead), char(Trail)}, Page);
                    if (W.size() == 1 && W[0] != 0xFFFD && CodePageHasChar(Page, W[0])) Chars += W;
                }
            // Guards against an empty test: if the filter rejected nearly every pair, the round
            // trip below would pass without proving much.
            EXPECT_GT(Chars.size(), 5000u) << Page;
        } else {
            // Only single-byte pages are also checked from bytes to bytes. A double-byte page such
            // as 932 can hold one character under two codes, so there only the characters are
            // compared.
            EXPECT_EQ(WideToCodePage(CodePageToWide(SingleBytes, Page), Page), SingleBytes) << Page;
        }
        // Starts as true so that the conversion has to clear it.
        bool Unmapped = true;
        std::string Bytes = WideToCodePage(Chars, Page, &Unmapped);
        EXPECT_FALSE(Unmapped) << Page;
        EXPECT_EQ(CodePageToWide(Bytes, Page), Chars) << Page;
    }
}

TEST_F(LocaleTest, CharactersOutsideACodePageAreReported) {
    struct Case {
        std::u16string Text;
        int32_t Page;
        std::string Bytes;
        bool Unmapped;
    };
    // A lookalike still counts as unmapped, because the text would not come back the same. In 936
    // the Cyrillic letter is a real entry and takes two bytes; in page 42, U+F041 maps to its low
    // byte 0x41.
    const Case Cases[] = {
        {u"\u00E9", 1252, "\xE9", false},
        {u"\u0416", 1252, "?", true},
        {u"\u0101", 1252, "a", true},                 // a letter without its accent
        {u"\u0301", 1252, "\xB4", true},              // combining acute as the spacing accent
        {u"\uFF21", 1252, "A", true},                 // full-width letter
        {u"\U0001F600", 1252, "?", true},             // one "?" for the pair
        {u"\u4E2D", 1252, "?", true},
        {u"\u4E2D", 936, "\xD6\xD0", false},
        {u"a\u0416", 936, "a\xA7\xA8", false},
        {u"\u0E01", 874, "\xA1", false},
        {u"\u00E9", 1251, "e", true},
        {u"\uF041", 42, "A", false},
    };
    for (const auto& C : Cases) {
        // Starts as the opposite of the expected value, so a call that leaves it alone fails.
        bool Unmapped = !C.Unmapped;
        EXPECT_EQ(WideToCodePage(C.Text, C.Page, &Unmapped), C.Bytes) << C.Page;
        EXPECT_EQ(Unmapped, C.Unmapped) << C.Page;
    }
    // A page we cannot convert with is taken as the default page.
    EXPECT_EQ(WideToCodePage(u"\u00E9", 1361), "\xE9");
    EXPECT_EQ(CodePageToWide("\xE9", 777), u"\u00E9");
    EXPECT_EQ(CodePageToWide("\xA4\xA4\xA4", 950).size(), 2u);   // one double-byte character and a lone lead byte
    // 65001 is UTF-8, where 0xE9 only begins a sequence, so it is not read as é.
    EXPECT_EQ(CodePageToWide("\xE9", 65001), u"\uFFFD");
}

// Real text files written in those code pages read without a replacement
// character and write back byte for byte.
TEST_F(LocaleTest, RealTextFilesRoundTrip) {
    const std::pair<const char*, int32_t> Files[] = {
        {"txt/chardet_Big5_ude_1.txt", 950},
        {"txt/chardet_SHIFT_JIS_ude_1.txt", 932},
        {"txt/chardet_SHIFT_JIS_ude_2.txt", 932},
        {"txt/chardet_windows-1250-czech_ude_1.txt", 1250},
        {"txt/chardet_windows-1250-hungarian_ude_1.txt", 1250},
        {"txt/chardet_windows-1251-russian_ude_1.txt", 1251},
        {"txt/chardet_windows-1252_ude_1.txt", 1252},
        {"txt/chardet_windows-1254-turkish_ude_1.txt", 1254},
        {"txt/chardet_windows-1255-hebrew_ude_he1.txt", 1255},
        {"txt/chardet_utf-8_ude_1.txt", 65001},
        {"txt/chardet_utf-8_ude_he2.txt", 65001},
    };
    for (const auto& [Name, Page] : Files) {
        std::string Bytes = test::ReadFile(test::CorpusPath(Name));
        // An empty result would pass both checks below without testing anything.
        ASSERT_FALSE(Bytes.empty()) << Name;
        WideString Text = CodePageToWide(Bytes, Page);
        EXPECT_EQ(Text.find(u'\uFFFD'), WideString::npos) << Name;
        EXPECT_EQ(WideToCodePage(Text, Page), Bytes) << Name;
    }
    // Every text file, damaged ones included, goes through every page.
    for (const auto& Entry : std::filesystem::directory_iterator(test::CorpusPath("txt"))) {
        std::string Bytes = test::ReadFile(Entry.path().string());
        for (int32_t Page : {1252, 1251, 874, 932, 936, 949, 950, 437, 10000, 65001}) {
            WideString Text = CodePageToWide(Bytes, Page);
            // A byte yields at most one UTF-16 unit; even a four-byte UTF-8 sequence gives just
            // two. The conversion back is run without comparing, as damaged text cannot be
            // expected to return unchanged.
            EXPECT_LE(Text.size(), Bytes.size());
            WideToCodePage(Text, Page);
        }
    }
}

TEST_F(LocaleTest, MacRomanTableAgreesWithTheMacPage) {
    for (int B = 128; B < 256; ++B) {
        uint8_t Source = uint8_t(B), Target = 0;
        // Each byte is converted alone, then both sides are compared as characters, since the same
        // character has different byte values in the two pages.
        MacRomanToAnsiBytes(&Source, &Target, 1);
        // 0xDB was the currency sign before Mac Roman gave it to the euro.
        if (Target == Source || B == 0xDB) continue;
        EXPECT_EQ(CodePageToWide(std::string(1, char(Source)), 10000), CodePageToWide(std::string(1, char(Target)), 1252))
            << B;
    }
    uint8_t Text[] = {'a', 0x80, 0x8E, 0xD2, 0xCE, 0xAD};
    // Source and target are the same buffer, so the conversion must work in place.
    MacRomanToAnsiBytes(Text, Text, 6);
    // Curly quotes and the OE ligature have bytes of their own in the ANSI page;
    // the not-equal sign has none and stays.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(Text), 6), "a\xC4\xE9\x93\x8C\xAD");
}

} // namespace
} // namespace qv
