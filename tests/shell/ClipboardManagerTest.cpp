// The clipboard manager: what a clipboard or a drop offers, the HTML Format
// header, change detection, and copies through the desktop's clipboard (the
// offscreen platform keeps one inside the test process).
#include "shell/ClipboardManager.h"

#include "document/Doc.h"
#include "document/Par.h"
#include "platform/Clipboard.h"
#include "tests/document/EditTestSupport.h"
#include "tests/TestSupport.h"
#include "tests/files/FilesTestSupport.h"
#include "tests/files/WriterTestSupport.h"

#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace qv::test {
namespace QV_FILE_NS {

// Tests what the clipboard manager makes of offered formats and what it puts out on a copy. For
// the first part, TClipDropScope makes a TClipboardSource filled in memory the manager's
// DataObject, so no real clipboard is involved. For the second, the ClipboardCopy tests send a
// selection to the system clipboard or to a ClipboardSink callback that keeps the data for
// inspection. The manager is one shared object, so the scope and the fixture close it and clear
// what they set. The header and source address tests call free functions and need no manager.
class TClipDropScope {
public:
    // The manager is closed first in case it is still open on something else, and DataObject is
    // set before Open so that Open works on the drop. Just the address is stored, so Drop must
    // outlive the scope; the tests declare it earlier for that reason.
    explicit TClipDropScope(const TClipboardSource& Drop) {
        ClipboardManager().Close();
        ClipboardManager().DataObject = &Drop;
        EXPECT_TRUE(ClipboardManager().Open(0));
    }
    ~TClipDropScope() {
        ClipboardManager().Close();
        ClipboardManager().DataObject = nullptr;
    }
};

TClipboardSource ClipOf(const std::vector<int32_t>& Formats) {
    TClipboardSource S;
    // The content is a dummy, as these cases depend on which formats are present and not on their
    // data.
    for (int32_t F : Formats) S.SetData(F, "x");
    return S;
}

TEST(ClipboardManager, ContentKindAndPreferredFormatFollowTheListedOrder) {
    TClipboardManager& M = ClipboardManager();
    struct TCase {
        std::vector<int32_t> Formats;
        uint8_t Kind;
        int32_t Preferred;
    };
    // Pictures and files are paired with text in both orders, which shows that the order of
    // offering does not decide. The last row offers a format that is no content by itself: the
    // preferred format is then CF_METAFILEPICT although the source lacks it, so that value alone
    // does not mean something can be pasted.
    const TCase Cases[] = {
        {{CF_UNICODETEXT, CF_BITMAP}, ckPicture, CF_BITMAP},
        {{CF_BITMAP, CF_UNICODETEXT}, ckPicture, CF_BITMAP},
        {{CF_HDROP, CF_TEXT}, ckFiles, CF_HDROP},
        {{CF_TEXT, CF_HDROP}, ckFiles, CF_HDROP},
        {{CF_TEXT}, ckPlainText, CF_TEXT},
        {{CF_TEXT, CF_UNICODETEXT}, ckPlainText, CF_UNICODETEXT},
        {{CF_TEXT, M.HtmlFormat, M.RtfFormat}, ckRichText, M.RtfFormat},
        {{CF_TEXT, M.HtmlFormat}, ckHtml, M.HtmlFormat},
        {{CF_DIB}, ckPicture, CF_DIB},
        {{M.ColumnBlockFormat}, ckNothing, CF_METAFILEPICT},
    };
    for (const TCase& C : Cases) {
        const TClipboardSource Drop = ClipOf(C.Formats);
        TClipDropScope Scope(Drop);
        EXPECT_EQ(M.GetContentKind(), C.Kind) << C.Formats.size() << " formats, first " << C.Formats[0];
        EXPECT_EQ(M.GetPreferredFormat(), C.Preferred) << "first " << C.Formats[0];
        EXPECT_EQ(M.CanPaste(), C.Kind != ckNothing);
    }
}

TEST(ClipboardManager, DroppedFileDescriptorsCountOnlyForOneLink) {
    TClipboardManager& M = ClipboardManager();
    // Builds the first 8 bytes of the descriptor block, lowest byte first: the count in bytes 0 to
    // 3 and the flags in bytes 4 to 7. A count of 2 gives 02 00 00 00.
    auto Descriptor = [](uint32_t Count, uint32_t Flags) {
        std::string B(8, '\0');
        for (int K = 0; K < 4; ++K) {
            B[size_t(K)] = char((Count >> (8 * K)) & 0xFF);
            B[size_t(4 + K)] = char((Flags >> (8 * K)) & 0xFF);
        }
        return B;
    };
    {
        TClipboardSource Drop;
        Drop.SetData(M.FileGroupDescriptorFormat, Descriptor(1, FD_LINKUI));
        TClipDropScope Scope(Drop);
        EXPECT_EQ(M.GetContentKind(), ckPlainText);
        EXPECT_EQ(M.GetTextFormat(), M.FileGroupDescriptorFormat);
    }
    // Three blocks that must not count: two items, one item without the link flag, and a block of
    // 2 bytes that ends inside the count. The explicit length keeps the zero byte in the last one.
    for (const std::string& Block : {Descriptor(2, FD_LINKUI), Descriptor(1, 0), std::string("\x01\x00", 2)}) {
        TClipboardSource Drop;
        Drop.SetData(M.FileGroupDescriptorFormat, Block);
        TClipDropScope Scope(Drop);
        // The source does hold this format, so HasFormat has to look into the data and not just at
        // the list.
        EXPECT_FALSE(M.HasFormat(M.FileGroupDescriptorFormat));
        EXPECT_EQ(M.GetContentKind(), ckNothing);
    }
}

TEST(ClipboardManager, LocaleGetsItsDefaultSublanguage) {
    // A language identifier keeps the sublanguage above its low 10 bits. 9 has sublanguage 0 and
    // gets 1, the default: (1 << 10) + 9 = 0x409. 0x0C07 already has sublanguage 3 and stays as it
    // is.
    for (const auto& [Value, Expected] : std::vector<std::pair<uint32_t, uint16_t>>{{9, 0x409}, {0x0C07, 0x0C07}}) {
        TClipboardSource Drop;
        Drop.SetData(CF_LOCALE, std::string{char(Value & 0xFF), char(Value >> 8), 0, 0});
        TClipDropScope Scope(Drop);
        EXPECT_EQ(ClipboardManager().GetLocale(), Expected);
    }
    // One byte is too short for a locale value, and the answer is 0 instead of a guess from the
    // part that is there.
    TClipboardSource Short;
    Short.SetData(CF_LOCALE, "\x09");
    TClipDropScope Scope(Short);
    EXPECT_EQ(ClipboardManager().GetLocale(), 0);
}

TEST(ClipboardManager, SameTextIsNoChangeButFilesAlwaysAre) {
    TClipboardManager& M = ClipboardManager();
    TClipboardSource Text;
    // "hi" in two-byte characters, a two-byte zero, then leftover bytes such as a larger memory
    // block may carry: 10 bytes in all, given explicitly because of the zeros inside.
    Text.SetData(CF_UNICODETEXT, std::string("h\0i\0\0\0junk", 10));
    TClipboardSource SameText;
    SameText.SetData(CF_UNICODETEXT, std::string("h\0i\0", 4));
    TClipboardSource Files;
    Files.SetData(CF_HDROP, std::string("/tmp/a\0", 7));
    auto Changed = [&M](const TClipboardSource& S) {
        TClipDropScope Scope(S);
        return M.ContentChanged();
    };
    // The result is dropped on purpose: this call gives the manager a known content to compare the
    // next one with. The checks below depend on their order in the same way.
    Changed(Files);
    EXPECT_TRUE(Changed(Text));
    EXPECT_FALSE(Changed(SameText)) << "the text is compared up to its terminating zero";
    EXPECT_TRUE(Changed(Files));
    EXPECT_TRUE(Changed(Files));
}

TEST(ClipboardManager, HtmlFormatHeaderPointsAtTheFragment) {
    const std::string Page = "<html><body>\r\n<!--StartFragment-->\r\n\r\n<b>bold</b>\r\n<!--EndFragment-->\r\n</body></html>";
    const std::string Block = MakeHtmlFormatBlock(Page);
    // Reads the ten characters after the key. With a fixed number of digits the header's length
    // does not depend on the offsets written into it.
    auto Number = [&Block](const std::string& Key) {
        const size_t At = Block.find(Key);
        EXPECT_NE(At, std::string::npos) << Key;
        const std::string Digits = Block.substr(At + Key.size(), 10);
        EXPECT_EQ(Digits.find_first_not_of("0123456789"), std::string::npos) << Key << " has ten digits";
        return std::stol(Digits);
    };
    // The header's length: 13 bytes for the version line, then 22, 20, 26 and 24 for the four
    // offset lines with their ten digits and line break, 105 together.
    EXPECT_EQ(Number("StartHTML:"), 105);
    EXPECT_EQ(size_t(Number("EndHTML:")), Block.size());
    EXPECT_EQ(Block.substr(105, 6), "<html>");
    const long Start = Number("StartFragment:"), End = Number("EndFragment:");
    // Two line breaks follow the start marker and one precedes the end marker. The fragment leaves
    // out one at each side, so a single line break remains before the bold text.
    EXPECT_EQ(Block.substr(size_t(Start), size_t(End - Start)), "\r\n<b>bold</b>");
    EXPECT_EQ(MakeHtmlFormatBlock(""), "");
}

TEST(ClipboardManager, SourceUrlStopsAtTheFirstCharacterOutsideAUrl) {
    EXPECT_EQ(HtmlSourceUrl("Version:0.9\r\nSourceURL: https://example.com/a?b=1\r\n<html>"), "https://example.com/a?b=1");
    EXPECT_EQ(HtmlSourceUrl("SourceURL:http://x.test/a|b {c}"), "http://x.test/a");
    EXPECT_EQ(HtmlSourceUrl("<html>no source</html>"), "");
}

// ---------------------------------------------------------------------------
// Copies through the desktop clipboard

class ClipboardCopy : public ::testing::Test {
protected:
    // Runs after the test body's locals are gone. The sinks capture such locals by reference, so
    // the sink must not stay installed for the next test.
    void TearDown() override {
        ClipboardManager().Close();
        ClipboardManager().ClipboardSink = nullptr;
        ClipboardManager().PlainCopy = false;
    }
};

TEST_F(ClipboardCopy, CopyPutsRtfHtmlAndTextThatOtherProgramsRead) {
    auto Doc = MakeEditableDoc();
    SetParContent(*Doc, 0, TextPar("Hello brave world"));
    Doc->SelectRange(0, 6, 0, 11, 0);
    TClipboardManager& M = ClipboardManager();
    ASSERT_TRUE(M.Open(10000));
    ASSERT_TRUE(M.CopySelection(*Doc));
    // Closed before the clipboard is read back through the platform's own function, independently
    // of the manager.
    M.Close();

    auto Read = ReadSystemClipboard();
    ASSERT_TRUE(Read);
    // Five characters of two bytes each, with no terminating zero in what is read back.
    EXPECT_EQ(Read->GetData(CF_UNICODETEXT), std::string("b\0r\0a\0v\0e\0", 10));
    EXPECT_NE(Read->GetData(M.RtfFormat).find("brave"), std::string::npos);
    const std::string Block = Read->GetData(M.HtmlFormat);
    const size_t Start = Block.find("<!--StartFragment-->"), End = Block.find("<!--EndFragment-->");
    ASSERT_LT(Start, End);
    const std::string Fragment = Block.substr(Start, End - Start);
    EXPECT_NE(Fragment.find("brave"), std::string::npos);
    EXPECT_EQ(Fragment.find("Hello"), std::string::npos) << Fragment;
    EXPECT_FALSE(Read->HasFormat(M.NonWholeWordsFormat)) << "a whole word was copied";

    ASSERT_TRUE(M.Open(0));
    EXPECT_EQ(M.GetContentKind(), ckRichText);
    EXPECT_EQ(M.LastCopySourceFormat, Doc->FormatId);
}

TEST_F(ClipboardCopy, PartOfAWordIsMarkedAndPlainCopyLeavesOutTheRichForms) {
    auto Doc = MakeEditableDoc();
    SetParContent(*Doc, 0, TextPar("Hello world"));
    // Offsets 1 to 4 select "ell" inside "Hello", so both ends cut a word and the copy must carry
    // NonWholeWordsFormat.
    Doc->SelectRange(0, 1, 0, 4, 0);
    TClipboardManager& M = ClipboardManager();
    TClipboardSource Put;
    // The sink receives the data in place of the system clipboard. It copies the source, since the
    // reference is not kept beyond the call, and returns true to report success.
    M.ClipboardSink = [&Put](const TClipboardSource& S) {
        Put = S;
        return true;
    };
    M.PlainCopy = true;
    ASSERT_TRUE(M.CopySelection(*Doc));
    EXPECT_EQ(Put.Formats, (std::vector<int32_t>{CF_UNICODETEXT, M.NonWholeWordsFormat, CF_LOCALE}));
    EXPECT_EQ(Put.GetData(CF_LOCALE).size(), 4u);
}

TEST_F(ClipboardCopy, HtmlPicturesStayInTheRunsOwnFolderUntilExit) {
    QImage Image(4, 3, QImage::Format_RGB32);
    Image.fill(Qt::blue);
    // The picture goes into the RTF as hexadecimal text, so the PNG is first written to memory.
    QByteArray Png;
    QBuffer Buffer(&Png);
    Buffer.open(QIODevice::WriteOnly);
    Image.save(&Buffer, "PNG");
    auto Doc = ReadRtfText("{\\rtf1 a{\\pict\\pngblip\\picw4\\pich3\\picwgoal240\\pichgoal180 " + Png.toHex().toStdString() +
                           "} b\\par}");
    Doc->SelectAll();
    TScratchFolder Scratch;
    TClipboardManager& M = ClipboardManager();
    const std::string Kept = M.HTMLClipFolder;
    M.HTMLClipFolder = Scratch.Path() + "clip/";
    TClipboardSource Put;
    M.ClipboardSink = [&Put](const TClipboardSource& S) {
        Put = S;
        return true;
    };
    ASSERT_TRUE(M.CopySelection(*Doc));
    const std::string Block = Put.GetData(M.HtmlFormat);
    EXPECT_TRUE(Has(Block, "src=\"file://" + M.HTMLClipFolder + "Img")) << Block;
    std::vector<std::string> Files;
    for (const auto& E : std::filesystem::directory_iterator(M.HTMLClipFolder)) Files.push_back(E.path().filename().string());
    ASSERT_EQ(Files.size(), 1u) << "the picture stays, \"clip.htm\" does not";
    EXPECT_TRUE(Has(Block, Files[0]));
    // CanClose has a side effect besides its answer: it removes the folder with the pictures,
    // which had to stay while the copied HTML referred to them.
    EXPECT_TRUE(M.CanClose());
    EXPECT_FALSE(std::filesystem::exists(M.HTMLClipFolder));
    M.HTMLClipFolder = Kept;
}

TEST_F(ClipboardCopy, TextOfOtherProgramsIsRecognised) {
    TClipboardManager& M = ClipboardManager();
    TClipboardSource Plain;
    Plain.SetData(CF_UNICODETEXT, std::string("o\0k\0", 4));
    // Written past the manager, so the content looks like a copy made by another program.
    ASSERT_TRUE(WriteSystemClipboard(Plain));
    ASSERT_TRUE(M.Open(0));
    EXPECT_TRUE(M.HasPlainTextOnly());
    EXPECT_EQ(M.GetTextFormat(), CF_UNICODETEXT);
    M.Close();

    TClipboardSource Html;
    Html.SetData(M.HtmlFormat, MakeClipboardHtml("<i>web</i>"));
    ASSERT_TRUE(WriteSystemClipboard(Html));
    ASSERT_TRUE(M.Open(0));
    EXPECT_EQ(M.GetContentKind(), ckHtml);
    M.ReadHTMLSource();
    EXPECT_NE(M.HTMLText.find("<i>web</i>"), std::string::npos);
}

} // namespace
} // namespace qv::test
