// Plain text: encodings and line breaks written and read back, the encoding
// detection, the conversion question, and the special characters of both ways.
#include "document/Formats.h"
#include "document/Lists.h"
#include "document/Services.h"
#include "files/DocOpen.h"
#include "files/TextReader.h"
#include "files/TextWriter.h"
#include "foundation/FontManager.h"
#include "foundation/MsgBox.h"
#include "platform/CodePages.h"
#include "tests/TestSupport.h"
#include "tests/files/FilesTestSupport.h"
#include "tests/files/WriterTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace qv {
namespace QV_FILE_NS {

using test::ItemsOf;
using test::MainText;
using test::TStreamBuilder;

std::unique_ptr<TDoc> ReadTextBytes(const std::string& Bytes, bool* Ok = nullptr) {
    return test::ReadBytesAs(dfText, Bytes, {}, Ok);
}

std::unique_ptr<TDoc> OpenTextFile(const std::string& Path, bool* Ok = nullptr, TOpenResult* Result = nullptr) {
    return test::OpenFileAs(dfText, Path, Ok, Result);
}

// The text of each main-text paragraph in UTF-16, without its mark.
std::vector<std::u16string> ParagraphTexts(TDoc& Doc) {
    std::vector<std::u16string> Out;
    for (int32_t I = 0; I < Doc.StoryParCounts[stMain]; ++I) {
        TPar& P = *Doc.Pars[size_t(I)];
        P.EnsureUnicodeText();
        std::u16string T = P.Side().UnicodeText;
        if (!T.empty() && T.back() == tcParMark) T.pop_back();
        Out.push_back(T);
    }
    return Out;
}

int32_t WriteTextFile(TDoc& Doc, const std::string& Path, int32_t Encoding, uint8_t LineBreaks) {
    TDocSavingOptions R;
    R.Format = dfText;
    R.Encoding = Encoding;
    R.LineBreaks = LineBreaks;
    R.Flags = dsfCopy;
    R.Range = Doc.GetMainTextRange();
    Doc.DocFileName = Path;
    return WriteDocument(Doc, R);
}

std::string WriteTextMemory(TDoc& Doc, int32_t Encoding, uint8_t Flags = 0) {
    TMemory Out;
    TDocSavingOptions R;
    R.ToMemory = 1;
    R.Output = &Out;
    R.Format = dfText;
    R.Encoding = Encoding;
    R.Flags = Flags;
    R.Range = Doc.GetMainTextRange();
    EXPECT_EQ(WriteDocument(Doc, R), WriteSucceeded);
    return Out.AsText();
}

// Answers the conversion question of loading, as the user would, and remembers
// what it was asked.
struct TConversionAnswer {
    int32_t Asked = -1;
    int32_t Answer = -1;   // -1: cancel
    int32_t Count = 0;
    std::string Preview;
    TConversionAnswer() {
        ForgetConfirmedTextEncoding();
        TextReaderServices().RunConversionDialogForLoading = [this](TTextConversionRequest& R) {
            ++Count;
            Asked = R.Encoding;
            Preview = R.PreviewBytes;
            if (Answer < 0) return false;
            R.Encoding = Answer;
            return true;
        };
    }
    ~TConversionAnswer() {
        TextReaderServices().RunConversionDialogForLoading = nullptr;
        ForgetConfirmedTextEncoding();
    }
};

class PlainText : public testing::Test {
protected:
    void SetUp() override { CreateSharedGraphics(); }
};

// A sample each code page holds whole.
const char16_t* const CodePageSamples[8] = {
    u"Za\u017c\u00f3\u0142\u0107 g\u0119\u015bl\u0105 ja\u017a\u0144",
    u"\u041f\u0440\u0438\u0432\u0435\u0442 \u043c\u0438\u0440",
    u"Caf\u00e9 \u00fcber \u00e0 \u00e7a \u20ac",
    u"\u039a\u03b1\u03bb\u03b7\u03bc\u03ad\u03c1\u03b1 \u03ba\u03cc\u03c3\u03bc\u03b5",
    u"\u0130stanbul \u011f\u00fc\u015f\u0131",
    u"\u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd",
    u"\u0645\u0631\u062d\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645",
    u"\u0105\u010d\u0119\u0117\u012f\u0161\u0173\u016b\u017e",
};

TEST_F(PlainText, EveryEncodingAndLineBreakStyleRoundTrips) {
    test::TScratchFolder Folder;
    for (int32_t Encoding = 0; Encoding < TextEncodingCount; ++Encoding) {
        // Unicode encodings carry every sample, one beyond the 16-bit range and one
        // no Windows code page holds; a code page only its own sample.
        std::u16string Sample;
        if (Encoding < teFirstWindowsCodePage) {
            for (const char16_t* S : CodePageSamples) Sample += std::u16string(S) + u" ";
            Sample += u"\U0001F600 \u4E2D";
        } else {
            Sample = CodePageSamples[Encoding - teFirstWindowsCodePage];
        }
        const std::string Utf8 = "\xEF\xBB\xBF" + WideToUtf8(Sample) + "\r\n\r\nlast\tline";
        auto Source = ReadTextBytes(Utf8);
        const std::vector<std::u16string> Expected = ParagraphTexts(*Source);
        ASSERT_EQ(Expected.size(), 3u);
        ASSERT_EQ(Expected[0], Sample);
        for (uint8_t Style = 0; Style < 4; ++Style) {
            const std::string Path = Folder.File("e" + std::to_string(Encoding) + "s" + std::to_string(Style) + ".txt");
            ASSERT_EQ(WriteTextFile(*Source, Path, Encoding, Style), WriteSucceeded);
            TConversionAnswer Answer;
            Answer.Answer = Encoding;
            bool Ok = false;
            auto Read = OpenTextFile(Path, &Ok);
            ASSERT_TRUE(Ok) << Encoding << "/" << int(Style);
            EXPECT_EQ(ParagraphTexts(*Read), Expected) << Encoding << "/" << int(Style);
            EXPECT_EQ(Read->TextEncoding, Encoding) << int(Style);
            EXPECT_EQ(Read->LineBreakStyle, Style) << Encoding;
        }
    }
}

TEST_F(PlainText, EncodingIsSettledByMarksSevenBitsAndLetterScores) {
    int32_t Bom = -1;
    EXPECT_EQ(GuessTextEncoding(reinterpret_cast<const uint8_t*>("plain\ttext\r\n"), 12, Bom), teUtf8);
    EXPECT_EQ(GuessTextEncoding(reinterpret_cast<const uint8_t*>("\xFF\xFE" "a\0"), 4, Bom), teUtf16LE);
    EXPECT_EQ(Bom, 2);
    EXPECT_EQ(GuessTextEncoding(reinterpret_cast<const uint8_t*>("\xFE\xFF\0a"), 4, Bom), teUtf16BE);
    // An odd number of bytes is no UTF-16 text.
    EXPECT_NE(GuessTextEncoding(reinterpret_cast<const uint8_t*>("\xFF\xFE" "a"), 3, Bom), teUtf16LE);

    const struct {
        int32_t Encoding;
        std::u16string Text;
    } Cases[] = {
        {5, u"\u0412 \u043d\u0430\u0447\u0430\u043b\u0435 \u0431\u044b\u043b\u043e \u0441\u043b\u043e\u0432\u043e, "
            u"\u0438 \u0441\u043b\u043e\u0432\u043e \u0431\u044b\u043b\u043e \u0443 \u0411\u043e\u0433\u0430"},
        {6, u"Le c\u0153ur a ses raisons que la raison ne conna\u00eet point. \u00c9t\u00e9 d\u00e9j\u00e0 pass\u00e9."},
        {7, u"\u0395\u03bd \u03b1\u03c1\u03c7\u03ae \u03b7\u03bd \u03bf \u03bb\u03cc\u03b3\u03bf\u03c2, "
            u"\u03ba\u03b1\u03b9 \u03bf \u03bb\u03cc\u03b3\u03bf\u03c2 \u03b7\u03bd"},
        {9, u"\u05d1\u05e8\u05d0\u05e9\u05d9\u05ea \u05d1\u05e8\u05d0 \u05d0\u05dc\u05d4\u05d9\u05dd \u05d0\u05ea "
            u"\u05d4\u05e9\u05de\u05d9\u05dd \u05d5\u05d0\u05ea \u05d4\u05d0\u05e8\u05e5"},
        {10, u"\u0641\u064a \u0627\u0644\u0628\u062f\u0621 \u0643\u0627\u0646 \u0627\u0644\u0643\u0644\u0645\u0629 "
             u"\u0648\u0627\u0644\u0643\u0644\u0645\u0629 \u0643\u0627\u0646 \u0639\u0646\u062f \u0627\u0644\u0644\u0647"},
    };
    for (const auto& Case : Cases) {
        std::string Bytes;
        ASSERT_TRUE(WideToMultiByte(TextEncodingCodePage(Case.Encoding), Case.Text, Bytes));
        EXPECT_EQ(GuessTextEncoding(reinterpret_cast<const uint8_t*>(Bytes.data()), int32_t(Bytes.size()), Bom),
                  Case.Encoding);
        EXPECT_EQ(Bom, 0);
    }
    // Upper and lower case weigh the same; only letters weigh.
    EXPECT_EQ(TextEncodingWeight(6, 'E'), 19310);
    EXPECT_EQ(TextEncodingWeight(6, 'e'), 19310);
    EXPECT_EQ(TextEncodingWeight(5, 0xC0), TextEncodingWeight(5, 0xE0));
    EXPECT_EQ(TextEncodingWeight(6, '7'), 0);
    EXPECT_EQ(TextEncodingWeight(5, 'a'), 0);   // below the Cyrillic page's threshold
    EXPECT_EQ(TextEncodingScore(6, reinterpret_cast<const uint8_t*>("123"), 3), 0);
}

// A short Western text with a few accented letters: the letter scores choose the
// Western page, and the reader shows the words as written.
TEST_F(PlainText, ShortWesternTextIsReadAsWestern) {
    const std::string Bytes = "Caf\xE9 cr\xE8me br\xFBl\xE9" "e, na\xEFve fa\xE7" "ade.\r\nSecond line \xE0 la carte.\r\n";
    int32_t Bom = -1;
    ASSERT_GT(TextEncodingScore(6, reinterpret_cast<const uint8_t*>(Bytes.data()), int32_t(Bytes.size())),
              TextEncodingScore(4, reinterpret_cast<const uint8_t*>(Bytes.data()), int32_t(Bytes.size())));
    EXPECT_EQ(GuessTextEncoding(reinterpret_cast<const uint8_t*>(Bytes.data()), int32_t(Bytes.size()), Bom), 6);
    auto Doc = ReadTextBytes(Bytes);
    EXPECT_EQ(Doc->TextEncoding, 6);
    const std::vector<std::u16string> Texts = ParagraphTexts(*Doc);
    ASSERT_GE(Texts.size(), 2u);
    EXPECT_EQ(Texts[0], u"Caf\u00e9 cr\u00e8me br\u00fbl\u00e9e, na\u00efve fa\u00e7ade.");
    EXPECT_EQ(Texts[1], u"Second line \u00e0 la carte.");
}

TEST_F(PlainText, WellFormedUtf8WithoutAMarkIsUtf8) {
    int32_t Bom = -1;
    const std::string Cyrillic = "\xD0\x92 \xD0\xB3\xD0\xB8\xD0\xBC\xD0\xBD\xD0\xB5";   // "В гимне"
    const std::string Chinese = "\xE4\xB8\xAD\xE6\x96\x87";
    for (const std::string& Text : {Cyrillic, Chinese, std::string("caf\xC3\xA9"), Cyrillic + "\xD0" /* cut off by the block */}) {
        EXPECT_EQ(GuessTextEncoding(reinterpret_cast<const uint8_t*>(Text.data()), int32_t(Text.size()), Bom), teUtf8)
            << Text;
        EXPECT_EQ(Bom, 0);
    }
    // A stray continuation byte, an overlong form or a surrogate is no UTF-8.
    for (const std::string& Text : {std::string("caf\xE9 au lait"), std::string("\xC0\xAF"), std::string("a\xED\xA0\x80" "b")})
        EXPECT_NE(GuessTextEncoding(reinterpret_cast<const uint8_t*>(Text.data()), int32_t(Text.size()), Bom), teUtf8)
            << Text;
    // Read without a question, the letters whole.
    TConversionAnswer Answer;
    auto Doc = ReadTextBytes(Cyrillic);
    EXPECT_EQ(Doc->TextEncoding, teUtf8);
    EXPECT_EQ(ParagraphTexts(*Doc), std::vector<std::u16string>{u"\u0412 \u0433\u0438\u043c\u043d\u0435"});
}

TEST_F(PlainText, Utf16WithoutAMarkIsUtf16) {
    const std::u16string Text = u"Dat\u00e9 \u0412 \u043d\u0430\u0447\u0430\u043b\u0435\r\n12:00 \u03b1\u03b2 last";
    std::string Le, Be;
    for (const char16_t C : Text) {
        Le += char(C & 0xFF), Le += char(C >> 8);
        Be += char(C >> 8), Be += char(C & 0xFF);
    }
    for (const auto& [Bytes, Encoding] : {std::pair{Le, teUtf16LE}, std::pair{Be, teUtf16BE}}) {
        int32_t Bom = -1;
        EXPECT_EQ(GuessTextEncoding(reinterpret_cast<const uint8_t*>(Bytes.data()), int32_t(Bytes.size()), Bom),
                  Encoding);
        EXPECT_EQ(Bom, 0);
        auto Doc = ReadTextBytes(Bytes);
        EXPECT_EQ(Doc->TextEncoding, Encoding);
        EXPECT_EQ(ParagraphTexts(*Doc),
                  (std::vector<std::u16string>{u"Dat\u00e9 \u0412 \u043d\u0430\u0447\u0430\u043b\u0435",
                                               u"12:00 \u03b1\u03b2 last"}));
    }
    // UTF-32 (zero units) and 8-bit text are no UTF-16.
    int32_t Bom = 0;
    const std::string Utf32("a\0\0\0b\0\0\0 \0\0\0c\0\0\0", 16);
    EXPECT_NE(GuessTextEncoding(reinterpret_cast<const uint8_t*>(Utf32.data()), 16, Bom), teUtf16LE);
    const std::string Western = "caf\xE9 cr\xE8me br\xFBl\xE9" "e";
    EXPECT_EQ(GuessTextEncoding(reinterpret_cast<const uint8_t*>(Western.data()), int32_t(Western.size()), Bom), 6);

    // The corpus file keeps all its words.
    const std::string Path = test::CorpusPath("txt") + "/nobom-utf16le.txt";
    ASSERT_TRUE(std::filesystem::exists(Path)) << "the corpus of real documents is missing: " << Path;
    bool Ok = false;
    auto Doc = OpenTextFile(Path, &Ok);
    ASSERT_TRUE(Ok);
    EXPECT_EQ(Doc->TextEncoding, teUtf16LE);
    const std::string Bytes = test::ReadFile(Path);
    std::u16string Expected;
    for (size_t I = 0; I + 1 < Bytes.size(); I += 2) {
        const char16_t C = char16_t(uint8_t(Bytes[I]) | (uint8_t(Bytes[I + 1]) << 8));
        if (C != u'\r' && C != u'\n') Expected += C;
    }
    std::u16string Read;
    for (const std::u16string& Par : ParagraphTexts(*Doc)) Read += Par;
    EXPECT_EQ(Read, Expected);
}

TEST_F(PlainText, Koi8AndDosCyrillicAreReadIntoTheWindowsCyrillicPage) {
    const std::u16string Expected =
        u"\u0412 \u043d\u0430\u0447\u0430\u043b\u0435 \u0431\u044b\u043b\u043e \u0441\u043b\u043e\u0432\u043e, "
        u"\u0438 \u0441\u043b\u043e\u0432\u043e \u0431\u044b\u043b\u043e \u0443 \u0411\u043e\u0433\u0430, "
        u"\u0438 \u0441\u043b\u043e\u0432\u043e \u0431\u044b\u043b\u043e \u0411\u043e\u0433. "
        u"\u041e\u043d\u043e \u0431\u044b\u043b\u043e \u0432 \u043d\u0430\u0447\u0430\u043b\u0435 \u0443 "
        u"\u0411\u043e\u0433\u0430.";
    const struct {
        int32_t CodePage;
        std::string Bytes;
    } Cases[] = {
        {CP_KOI8R, "\xF7 \xCE\xC1\xDE\xC1\xCC\xC5 \xC2\xD9\xCC\xCF \xD3\xCC\xCF\xD7\xCF, \xC9 \xD3\xCC\xCF\xD7\xCF "
                   "\xC2\xD9\xCC\xCF \xD5 \xE2\xCF\xC7\xC1, \xC9 \xD3\xCC\xCF\xD7\xCF \xC2\xD9\xCC\xCF \xE2\xCF\xC7. "
                   "\xEF\xCE\xCF \xC2\xD9\xCC\xCF \xD7 \xCE\xC1\xDE\xC1\xCC\xC5 \xD5 \xE2\xCF\xC7\xC1."},
        {CP_DOS_CYRILLIC, "\x82 \xAD\xA0\xE7\xA0\xAB\xA5 \xA1\xEB\xAB\xAE \xE1\xAB\xAE\xA2\xAE, \xA8 \xE1\xAB\xAE\xA2\xAE "
                          "\xA1\xEB\xAB\xAE \xE3 \x81\xAE\xA3\xA0, \xA8 \xE1\xAB\xAE\xA2\xAE \xA1\xEB\xAB\xAE \x81\xAE\xA3. "
                          "\x8E\xAD\xAE \xA1\xEB\xAB\xAE \xA2 \xAD\xA0\xE7\xA0\xAB\xA5 \xE3 \x81\xAE\xA3\xA0."},
    };
    for (const auto& Case : Cases) {
        int32_t Bom = -1, Source = -1;
        EXPECT_EQ(GuessTextEncoding(reinterpret_cast<const uint8_t*>(Case.Bytes.data()), int32_t(Case.Bytes.size()),
                                    Bom, &Source),
                  5);
        EXPECT_EQ(Source, Case.CodePage);
        auto Doc = ReadTextBytes(Case.Bytes + "\r\n\xB0");
        EXPECT_EQ(Doc->TextEncoding, 5);
        const std::vector<std::u16string> Texts = ParagraphTexts(*Doc);
        ASSERT_EQ(Texts.size(), 2u);
        EXPECT_EQ(Texts[0], Expected) << Case.CodePage;
        // A character the Windows page lacks (a box-drawing piece) is kept as it is.
        EXPECT_EQ(Texts[1], std::u16string(1, LegacySingleByteTable(Case.CodePage)[0xB0]));
        // Saved in the document's encoding: the Windows Cyrillic page.
        std::string Windows;
        ASSERT_TRUE(WideToMultiByte(1251, Expected, Windows));
        EXPECT_EQ(WriteTextMemory(*Doc, 5).substr(0, Windows.size()), Windows);
    }
    std::string Windows;
    ASSERT_TRUE(WideToMultiByte(1251, Expected, Windows));
    {
        // From a file the question previews the text as it will be read; another
        // encoding chosen there reads the bytes as they stand.
        MessageBoxesSuppressed = true;
        test::TScratchFolder Folder;
        const std::string Path = Folder.File("koi8.txt");
        test::WriteFile(Path, Cases[0].Bytes);
        TConversionAnswer Answer;
        Answer.Answer = 5;
        auto Doc = OpenTextFile(Path);
        EXPECT_EQ(Answer.Asked, 5);
        EXPECT_EQ(Answer.Preview, Windows);
        EXPECT_EQ(ParagraphTexts(*Doc), std::vector<std::u16string>{Expected});
        ForgetConfirmedTextEncoding();
        Answer.Answer = 6;
        Doc = OpenTextFile(Path);
        std::u16string Western;
        ASSERT_TRUE(MultiByteToWide(1252, Cases[0].Bytes, Western));
        EXPECT_EQ(ParagraphTexts(*Doc), std::vector<std::u16string>{Western});
        MessageBoxesSuppressed = false;
    }
    // A Windows Cyrillic text stays one, with no other page to decode through.
    int32_t Bom = 0, Source = -1;
    EXPECT_EQ(GuessTextEncoding(reinterpret_cast<const uint8_t*>(Windows.data()), int32_t(Windows.size()), Bom, &Source), 5);
    EXPECT_EQ(Source, 0);
}

TEST_F(PlainText, CorpusTextsAreReadInTheirCodePage) {
    const std::string Folder = test::CorpusPath("txt");
    ASSERT_TRUE(std::filesystem::exists(Folder)) << "the corpus of real documents is missing: " << Folder;
    // The letter scores decide: Central European and Turkish texts, whose letters
    // are mostly those of Western text, score highest as Western; the conversion
    // dialog that a text of an 8-bit page always shows is where their page is chosen.
    const struct {
        const char* Prefix;
        int32_t Encoding;
    } Cases[] = {
        {"chardet_utf-8_", teUtf8},        {"chardet_windows-1250-", 6}, {"chardet_windows-1251-", 5},
        {"chardet_windows-1252_", 6},      {"chardet_windows-1255-", 9}, {"chardet_iso-8859-7-", 7},
        {"chardet_windows-1254-", 6},      {"chardet_iso-8859-2-", 6},   {"chardet_KOI8-R_", 5},
        {"chardet_IBM866_", 5},
    };
    int32_t Checked = 0;
    for (const auto& Entry : std::filesystem::directory_iterator(Folder)) {
        const std::string Name = Entry.path().filename().string();
        for (const auto& Case : Cases) {
            if (Name.rfind(Case.Prefix, 0) != 0) continue;
            const std::string Bytes = test::ReadFile(Entry.path().string());
            int32_t Bom = 0, Source = -1;
            EXPECT_EQ(GuessTextEncoding(reinterpret_cast<const uint8_t*>(Bytes.data()), int32_t(Bytes.size()), Bom,
                                        &Source),
                      Case.Encoding)
                << Name;
            // The Russian texts of the DOS and KOI8 pages are read through their own page.
            const int32_t WantedSource = Name.rfind("chardet_KOI8", 0) == 0 ? CP_KOI8R
                                         : Name.rfind("chardet_IBM866", 0) == 0 ? CP_DOS_CYRILLIC
                                                                                : 0;
            EXPECT_EQ(Source, WantedSource) << Name;
            ++Checked;
        }
    }
    EXPECT_GT(Checked, 10);
}

TEST_F(PlainText, LineBreakStyleIsTheOneMet) {
    const struct {
        std::string Bytes;
        uint8_t Style;
        std::string Text;
    } Cases[] = {
        {"a\rb\rc", lbCr, "a<2>|b<2>|c"},
        {"a\nb\n", lbLf, "a<2>|b<2>"},
        {"a\n\rb", lbLfCr, "a<2>|b"},
        {"a\r\nb\nc", lbCrLf, "a<2>|b<2>|c"},
        {"a\r\n\r\nb", lbCrLf, "a<2>|<2>|b"},
        {"a\r\rb", lbCr, "a<2>|<2>|b"},
    };
    for (const auto& Case : Cases) {
        auto Doc = ReadTextBytes(Case.Bytes);
        EXPECT_EQ(Doc->LineBreakStyle, Case.Style) << Case.Text;
        EXPECT_EQ(MainText(*Doc), Case.Text);
        EXPECT_EQ(Doc->TextEncoding, teUtf8);
    }
}

TEST_F(PlainText, CharactersBecomeCodePageTextUnicodeItemsAndSpecials) {
    // A Cyrillic letter switches to the Cyrillic variant of the font and is stored
    // in its code page; CJK, which no Windows page holds, is a Unicode item.
    auto Doc = ReadTextBytes("\xEF\xBB\xBF" "a\xD0\x96" "b\xE4\xB8\xAD\t\xC2\xA0\x0C");
    const TCharFormat Cyrillic = test::CharFormatOf(*Doc, 0, 1);
    const TCharFormat Latin = test::CharFormatOf(*Doc, 0, 2);
    ASSERT_NE(FontManager().Font(Cyrillic[csFont]), nullptr);
    EXPECT_EQ(FontManager().Font(Cyrillic[csFont])->Charset, 204);
    EXPECT_NE(Cyrillic[csFont], Latin[csFont]);
    EXPECT_EQ(MainText(*Doc), "a\xC6" "b<17><9><11><8>");
    EXPECT_EQ(Doc->TextEncoding, teUtf8Bom);

    // A stray byte costs one character; a four-byte sequence is one character.
    Doc = ReadTextBytes("\xEF\xBB\xBF" "x\x80y\xF0\x9F\x98\x80z\xE4");
    std::vector<std::u16string> Texts = ParagraphTexts(*Doc);
    ASSERT_EQ(Texts.size(), 1u);
    EXPECT_EQ(Texts[0], u"x?y\U0001F600z?");

    // In a Windows code page the en dash, em dash and no-break space are the
    // document's special characters, as RTF reads them, so that saving as RTF and
    // reading again keeps the same characters.
    Doc = ReadTextBytes("one\xA0two\x96three\x97" "four");
    EXPECT_EQ(MainText(*Doc), "one<11>two<14>three<13>four");

    // A zero ends the text; other control characters are dropped.
    Doc = ReadTextBytes("ab\x01" "c\0def");
    EXPECT_EQ(MainText(*Doc), "abc");

    // A UTF-16 text handed over by its caller needs no mark.
    auto Wide = std::make_unique<TDoc>(true);
    const char Utf16[] = "h\0i\0\r\0\n\0\x16\x04";
    TDocOpeningOptions Options;
    Options.FromMemory = 1;
    Options.Format = dfText;
    Options.Data = reinterpret_cast<const uint8_t*>(Utf16);
    Options.Size = 10;
    TOpenFlags Flags;
    Flags.HoldsUtf16Text = true;
    ASSERT_TRUE(OpenDocument(*Wide, Options, Flags));
    EXPECT_EQ(ParagraphTexts(*Wide), (std::vector<std::u16string>{u"hi", u"\u0416"}));
}

// A long text keeps its paragraphs' streams no larger than they are, and a plain
// paragraph no second copy of its characters: the slack of growing the streams,
// or the copy, would double a big file's cost in memory.
TEST_F(PlainText, ReadParagraphsKeepNoSlack) {
    auto Doc = ReadTextBytes(std::string(300, 'a') + "\r\n" + std::string(70, 'b') + "\r\n");
    ASSERT_GE(Doc->ParCount(), 2);
    for (int32_t I = 0; I < 2; ++I) {
        const TPar& P = *Doc->Pars[size_t(I)];
        EXPECT_EQ(P.Content.Capacity, P.Content.Size) << I;
        EXPECT_TRUE(P.TextInContent() || P.Text.Capacity == P.Text.Size) << I;
    }
    // The last paragraph takes the items of the empty one after it; the others
    // are plain.
    EXPECT_TRUE(Doc->Pars[0]->TextInContent());
    EXPECT_EQ(Doc->Pars[0]->Text.Capacity, 0);
    EXPECT_EQ(Doc->Pars[0]->Length(), 301);
}

// The codes of a paragraph's positions as CharAt reads them.
std::string CodesOf(const TPar& P) {
    std::string Out;
    for (int32_t I = 0; I < P.Length(); ++I) Out.push_back(char(P.CharAt(I)));
    return Out;
}

// A plain paragraph that holds its text once reads, saves, edits and undoes as
// one with a copy of its own; a paragraph with a code in it keeps its copy.
TEST_F(PlainText, PlainParagraphsHoldTheirTextOnce) {
    const std::string File = "one two\r\na\tb\r\nlast line\r\n";
    auto Doc = ReadTextBytes(File);
    auto Copied = ReadTextBytes(File);
    ASSERT_GE(Doc->ParCount(), 3);
    TPar& First = *Doc->Pars[0];
    EXPECT_TRUE(First.TextInContent());
    EXPECT_FALSE(Doc->Pars[1]->TextInContent());   // the tab is an item
    EXPECT_EQ(CodesOf(First), "one two\x02");
    EXPECT_EQ(CodesOf(*Doc->Pars[1]), "a\tb\x02");
    for (int32_t I = 0; I < Doc->ParCount(); ++I) {
        std::string Error;
        EXPECT_TRUE(Doc->Pars[size_t(I)]->CheckInvariants(&Error)) << I << ": " << Error;
    }
    EXPECT_EQ(ParagraphTexts(*Doc), ParagraphTexts(*Copied));

    // The bytes made on demand are the codes; the copy then stays.
    for (const auto& P : Copied->Pars) P->TextBytes();
    EXPECT_FALSE(Copied->Pars[0]->TextInContent());
    EXPECT_EQ(Copied->Pars[0]->TextBytes().AsText(), "one two\x02");
    EXPECT_EQ(WriteTextMemory(*Doc, teUtf8), WriteTextMemory(*Copied, teUtf8));

    Doc->SetSwitch(dsHeadless, false);   // a document with a window keeps its history
    TDocPos At;
    MakePos(0, 3, At);
    Doc->PlaceCaret(At, 0);
    AnsiString Typed("X");
    int32_t Flags = 0;
    Doc->PerformEdit(13, {&Typed, &Flags});
    EXPECT_EQ(CodesOf(*Doc->Pars[0]), "oneX two\x02");
    EXPECT_EQ(Doc->Pars[0]->TextBytes().AsText(), "oneX two\x02");
    ASSERT_GE(Doc->UndoIndex, 0);
    Doc->Undo(true);
    EXPECT_EQ(CodesOf(*Doc->Pars[0]), "one two\x02");
    std::string Error;
    EXPECT_TRUE(Doc->Pars[0]->CheckInvariants(&Error)) << Error;
    EXPECT_EQ(CodesOf(*Doc->Pars[2]), "last line\x02");
}

// A text file starts in the format at the start of the template of new text
// documents: its font (in the variant for the text's character set), its size
// and its first paragraph's format, on every paragraph.
TEST_F(PlainText, TextStartsInTheFormatOfItsTemplate) {
    test::TScratchFolder Folder;
    const std::string Western = Folder.File("western.txt"), Cyrillic = Folder.File("cyrillic.txt");
    test::WriteFile(Western, "first line\r\nsecond line\r\n");
    test::WriteFile(Cyrillic, "\xcf\xf0\xe8\xe2\xe5\xf2 \xec\xe8\xf0\r\n");
    DispatcherQueries().TemplateDoc = [](const std::string&, bool& Owned) {
        Owned = true;
        return test::ReadRtfText("{\\rtf1\\ansi{\\fonttbl{\\f0 Courier New;}}\\qc\\f0\\fs22\\par}").release();
    };
    TConversionAnswer Answer;
    Answer.Answer = 5;
    auto Text = OpenTextFile(Western);
    auto Russian = OpenTextFile(Cyrillic);
    DispatcherQueries().TemplateDoc = nullptr;
    const int32_t Courier = FontManager().IndexOfFontName("Courier New");
    ASSERT_GE(Courier, 0);
    ASSERT_EQ(Text->StoryParCounts[stMain], 2);
    for (int32_t I = 0; I < 2; ++I) {
        SCOPED_TRACE(I);
        EXPECT_EQ(test::CharFormatOf(*Text, I, 0)[csFont], Courier);
        EXPECT_EQ(test::CharFormatOf(*Text, I, 0)[csSize], 22);
        EXPECT_EQ(GetParFormatField(Text->Pars[size_t(I)]->ParFormat, paAlignment), 1);
    }
    EXPECT_EQ(Russian->TextEncoding, 5);
    const TRegFont* Variant = FontManager().Font(test::CharFormatOf(*Russian, 0, 0)[csFont]);
    ASSERT_NE(Variant, nullptr);
    EXPECT_EQ(Variant->FaceId, FontManager().Font(Courier)->FaceId);
    EXPECT_EQ(Variant->Charset, 204);
    EXPECT_EQ(test::CharFormatOf(*Russian, 0, 0)[csSize], 22);
}

TEST_F(PlainText, FilesOutsideUtf8AskTheConversionQuestion) {
    MessageBoxesSuppressed = true;
    test::TScratchFolder Folder;
    const std::string Unicode = Folder.File("wide.txt");
    test::WriteFile(Unicode, std::string("\xFF\xFE" "a\0b\0", 6));
    {
        // Unicode is offered; the answer is taken and remembered for the same file.
        TConversionAnswer Answer;
        Answer.Answer = teUtf16LE;
        auto Doc = OpenTextFile(Unicode);
        EXPECT_EQ(Answer.Asked, teUtf16LE);
        EXPECT_EQ(ParagraphTexts(*Doc)[0], u"ab");
        OpenTextFile(Unicode);
        EXPECT_EQ(Answer.Count, 1);
    }
    {
        // Cancel: nothing read and no error message.
        TConversionAnswer Answer;
        bool Ok = true;
        TOpenResult Result;
        OpenTextFile(Unicode, &Ok, &Result);
        EXPECT_FALSE(Ok);
        EXPECT_TRUE(Result.ErrorMessage.empty()) << Result.ErrorMessage;
        EXPECT_EQ(ConfirmedTextEncoding().Encoding, -1);
    }
    {
        // Seven-bit text and UTF-8 with its mark are never asked about.
        TConversionAnswer Answer;
        const std::string Plain = Folder.File("plain.txt");
        test::WriteFile(Plain, "just\ttext\r\n");
        bool Ok = false;
        OpenTextFile(Plain, &Ok);
        EXPECT_TRUE(Ok);
        test::WriteFile(Plain, "\xEF\xBB\xBF\xC3\xA9");
        OpenTextFile(Plain, &Ok);
        EXPECT_TRUE(Ok);
        EXPECT_EQ(Answer.Count, 0);
    }
    MessageBoxesSuppressed = false;
}

TEST_F(PlainText, WriterTurnsSpecialCharactersIntoPlainOnes) {
    // Em dash in code page 1252, and as a hyphen-minus for memory use.
    auto Doc = test::TextDoc("a");
    {
        TStreamBuilder B;
        B.AppendFormats().Run("a").Item(icSpecialChar, tcEmDash).Run("b").Item(icSpecialChar, tcTab)
            .Item(icSpecialChar, tcNoBreakSpace).Item(icSpecialChar, tcLineBreak).Run("c").Mark();
        Doc->Pars[0]->SetContent(B.Data(), B.Size());
    }
    EXPECT_EQ(WriteTextMemory(*Doc, 6), "a\x97" "b\t \r\nc\r\n");
    EXPECT_EQ(WriteTextMemory(*Doc, 6, dsfPlainForMemory), "a-b   c ");

    // Big-endian UTF-16 with LF CR breaks; the final mark is not written to a file.
    test::TScratchFolder Folder;
    const std::string Path = Folder.File("be.txt");
    ASSERT_EQ(WriteTextFile(*Doc, Path, teUtf16BE, lbLfCr), WriteSucceeded);
    EXPECT_EQ(test::ReadFile(Path), std::string("\xFE\xFF\0a\x20\x14\0b\0\t\0 \0\n\0\r\0c", 18));
}

TEST_F(PlainText, TableCellsAndListNumbersAreWrittenAsText) {
    auto Doc = test::ReadRtfText("{\\rtf1 \\trowd\\cellx1000\\cellx2000\\intbl One\\cell Two\\cell\\row After\\par}");
    test::TScratchFolder Folder;
    const std::string Path = Folder.File("table.txt");
    ASSERT_EQ(WriteTextFile(*Doc, Path, teUtf8, lbLf), WriteSucceeded);
    EXPECT_EQ(test::ReadFile(Path), "One\tTwo\nAfter");

    auto Listed = test::TextDoc("Point");
    TAutoList* List = Listed->AddList();
    List->Levels[0].NumberStyle = nsFirstBullet;
    SetParFormatField(Listed->Pars[0]->ParFormat, paList, List->Ref());
    ASSERT_EQ(WriteTextFile(*Listed, Path, teUtf8, lbLf), WriteSucceeded);
    EXPECT_EQ(test::ReadFile(Path), "* Point");
    // Not in front of text written for memory use.
    EXPECT_EQ(WriteTextMemory(*Listed, teUtf8), "Point\r\n");
}

TEST_F(PlainText, CorpusTextFilesOpen) {
    const std::string Folder = test::CorpusPath("txt");
    ASSERT_TRUE(std::filesystem::exists(Folder)) << "the corpus of real documents is missing: " << Folder;
    MessageBoxesSuppressed = true;
    int32_t Opened = 0;
    for (const auto& Entry : std::filesystem::directory_iterator(Folder)) {
        bool Ok = false;
        auto Doc = OpenTextFile(Entry.path().string(), &Ok);
        EXPECT_TRUE(Ok) << Entry.path();
        if (!Ok) continue;
        ++Opened;
        EXPECT_EQ(test::FirstBrokenParagraph(*Doc), "") << Entry.path();
    }
    MessageBoxesSuppressed = false;
    EXPECT_GT(Opened, 0);
}

} // namespace
} // namespace qv
