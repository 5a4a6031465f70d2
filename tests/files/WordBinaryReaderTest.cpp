// DOC files (Word 6.0/95 and Word 97-2003): detection in the compound file, the FIB,
// the piece table and the text of the main document, and damaged structures.
#include "files/DocOpen.h"
#include "foundation/FontManager.h"
#include "foundation/Locale.h"
#include "platform/CompoundFile.h"
#include "tests/TestSupport.h"
#include "tests/files/FilesTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace qv {
namespace QV_FILE_NS {

void Put16(std::string& S, size_t At, uint32_t V) {
    if (S.size() < At + 2) S.resize(At + 2, '\0');
    S[At] = char(V & 0xFF);
    S[At + 1] = char((V >> 8) & 0xFF);
}
void Put32(std::string& S, size_t At, uint32_t V) {
    Put16(S, At, V & 0xFFFF);
    Put16(S, At + 2, V >> 16);
}
void PutBytes(std::string& S, size_t At, const std::string& Bytes) {
    if (S.size() < At + Bytes.size()) S.resize(At + Bytes.size(), '\0');
    S.replace(At, Bytes.size(), Bytes);
}
std::string Utf16(std::u16string_view Text) {
    std::string Out;
    for (char16_t C : Text) {
        Out += char(C & 0xFF);
        Out += char(C >> 8);
    }
    return Out;
}

struct TPieceSpec {
    uint32_t Cp;
    uint32_t Fc;  // as stored: bit 30 for 8-bit text at half the offset
};

// A Word 97 file: a FIB of the usual sizes, the text in the "WordDocument" stream and
// a CLX (one property list, then the piece table) in "1Table".
struct TWord97Builder {
    std::string Word = std::string(1024, '\0');
    std::vector<TPieceSpec> Pieces;
    uint32_t CpEnd = 0;
    uint32_t CcpText = 0;
    uint16_t Flags = 0x0200;  // the table stream is "1Table"
    uint16_t NFib = 193;
    int64_t ClxLcbOverride = -1;

    // Adds 8-bit text at byte offset At.
    void Add8(size_t At, const std::string& Text) {
        PutBytes(Word, At, Text);
        Pieces.push_back({CpEnd, uint32_t(At * 2) | 0x40000000u});
        CpEnd += uint32_t(Text.size());
    }
    void Add16(size_t At, std::u16string_view Text) {
        PutBytes(Word, At, Utf16(Text));
        Pieces.push_back({CpEnd, uint32_t(At)});
        CpEnd += uint32_t(Text.size());
    }

    std::string Save(const char* ExtraStream = nullptr) {
        Put16(Word, 0, 0xA5EC);
        Put16(Word, 2, NFib);
        Put16(Word, 0x0A, Flags);
        Put16(Word, 0x20, 14);
        Put16(Word, 0x3E, 22);
        Put32(Word, 0x40 + 4 * 3, CcpText ? CcpText : CpEnd);
        Put16(Word, 0x98, 93);
        std::string Clx("\x01\x02\x00\x55\x66", 5);  // a property list to pass over
        std::string Plc;
        for (const TPieceSpec& P : Pieces) Put32(Plc, Plc.size(), P.Cp);
        Put32(Plc, Plc.size(), CpEnd);
        for (const TPieceSpec& P : Pieces) {
            const size_t At = Plc.size();
            Put16(Plc, At, 0);
            Put32(Plc, At + 2, P.Fc);
            Put16(Plc, At + 6, 0);
        }
        Clx += '\x02';
        Put32(Clx, Clx.size(), ClxLcbOverride >= 0 ? uint32_t(ClxLcbOverride) : uint32_t(Plc.size()));
        Clx += Plc;
        Put32(Word, 0x9A + 33 * 8, 0);
        Put32(Word, 0x9A + 33 * 8 + 4, uint32_t(Clx.size()));
        TCompoundFileWriter W;
        W.AddStream("WordDocument", Word);
        W.AddStream("1Table", Clx);
        if (ExtraStream) W.AddStream(ExtraStream, "x");
        return W.Save();
    }
};

// A Word 6 file saved in full: its text is one 8-bit piece from fcMin.
std::string Word6File(const std::string& Text, uint16_t Ident = 0xA5DC, uint16_t NFib = 104) {
    std::string Word(1024, '\0');
    Put16(Word, 0, Ident);
    Put16(Word, 2, NFib);
    Put32(Word, 0x18, 1024);
    Put32(Word, 0x34, uint32_t(Text.size()));
    Word += Text;
    TCompoundFileWriter W;
    W.AddStream("WordDocument", Word);
    return W.Save();
}

// Opens a file as the format found, without any message box.
std::unique_ptr<TDoc> OpenQuietly(const std::string& Path, bool* Ok) {
    auto Doc = std::make_unique<TDoc>(true);
    TDocOpeningOptions Options;
    Options.Format = dfDetect;
    Options.FileName = Path;
    TOpenFlags Flags;
    Flags.NoPrompts = true;
    Flags.ReadOnly = true;
    Flags.NoCopyQuestion = true;   // a copy when another test process holds the shared file
    Flags.SuppressOpenError = true;
    *Ok = OpenDocument(*Doc, Options, Flags);
    return Doc;
}

class WordBinaryReader : public testing::Test {
protected:
    void SetUp() override {
        CreateSharedGraphics();
        FOldCodePage = DefaultCodePage;
        DefaultCodePage = 1252;
    }
    void TearDown() override { DefaultCodePage = FOldCodePage; }

    std::string Read(const std::string& Bytes, bool* Ok) {
        TOpenFlags Flags;
        Flags.SuppressOpenError = true;
        auto Doc = test::ReadBytesAs(dfDoc, Bytes, Flags, Ok);
        EXPECT_EQ(test::FirstBrokenParagraph(*Doc), "");
        return test::MainText(*Doc);
    }

private:
    int32_t FOldCodePage = 0;
};

TEST_F(WordBinaryReader, PiecesOfBothWidthsGiveTheMainText) {
    TWord97Builder B;
    // An 8-bit piece with a field whose code is left out and whose result is kept.
    B.Add8(1024, "Hello \x13 PAGE \x14" "1\x15\r");
    // A UTF-16 piece: a letter of the ANSI page, an en dash, a no-break hyphen, an
    // ideograph without an 8-bit form, a tab and a paragraph end.
    B.Add16(1100, u"W\u00f6rld \u2013\u2011\u4e00\t!\r");
    bool Ok = false;
    EXPECT_EQ(Read(B.Save(), &Ok), "Hello 1<2>|W\xf6rld <14><12><17><9>!<2>");
    EXPECT_TRUE(Ok);
}

TEST_F(WordBinaryReader, Word6FileIsOnePieceFromFcMin) {
    bool Ok = false;
    EXPECT_EQ(Read(Word6File("Word six\rsecond\x96line\r"), &Ok), "Word six<2>|second<14>line<2>");
    EXPECT_TRUE(Ok);
}

TEST_F(WordBinaryReader, DamagedPieceTablesAreNotTrusted) {
    {
        SCOPED_TRACE("CLX beyond its stream");
        TWord97Builder B;
        B.Add8(1024, "abc\r");
        std::string File = B.Save();
        // Point the CLX far past the end of "1Table".
        TCompoundFile Storage(File);
        std::string Word = Storage.ReadStream("WordDocument");
        Put32(Word, 0x9A + 33 * 8 + 4, 0xFFFFFFF0);
        TCompoundFileWriter W;
        W.AddStream("WordDocument", Word);
        W.AddStream("1Table", Storage.ReadStream("1Table"));
        bool Ok = true;
        Read(W.Save(), &Ok);
        EXPECT_FALSE(Ok);
    }
    {
        SCOPED_TRACE("piece table of fewer than 4 bytes");
        TWord97Builder B;
        B.Add8(1024, "abc\r");
        B.ClxLcbOverride = 3;
        bool Ok = false;
        EXPECT_EQ(Read(B.Save(), &Ok), "");
        EXPECT_TRUE(Ok);
    }
    {
        SCOPED_TRACE("CPs that fall back");
        TWord97Builder B;
        B.Add8(1024, "one\r");
        B.Add8(1040, "two\r");
        B.Pieces[1].Cp = B.CpEnd + 1;  // the second piece would end before it starts
        bool Ok = false;
        EXPECT_EQ(Read(B.Save(), &Ok), "one<2>");
        EXPECT_TRUE(Ok);
    }
    {
        SCOPED_TRACE("piece past the end of the stream, main text longer than the pieces");
        TWord97Builder B;
        B.Add8(1024, "ok\r");
        B.Pieces.push_back({B.CpEnd, 0x3FFFFFF0});
        B.CpEnd += 1000;
        B.CcpText = 0x7FFFFFFF;
        bool Ok = false;
        EXPECT_EQ(Read(B.Save(), &Ok), "ok<2>");
        EXPECT_TRUE(Ok);
    }
    {
        SCOPED_TRACE("encrypted");
        TWord97Builder B;
        B.Add8(1024, "secret\r");
        B.Flags |= 0x0100;
        bool Ok = true;
        Read(B.Save(), &Ok);
        EXPECT_FALSE(Ok);
    }
}

TEST_F(WordBinaryReader, DetectionLooksIntoTheCompoundFile) {
    test::TScratchFolder Folder;
    TWord97Builder Word97;
    Word97.Add8(1024, "x\r");
    TWord97Builder Encrypted;
    Encrypted.Add8(1024, "x\r");
    TCompoundFileWriter Other;
    Other.AddStream("Contents", "WordDocument");
    struct TCase {
        const char* Name;
        std::string Bytes;
        int32_t Format;
    };
    const TCase Cases[] = {
        {"word97", Word97.Save(), dfDoc},
        {"word95", Word6File("x\r"), dfDoc},
        {"nfib 100", Word6File("x\r", 0xA5DC, 100), dfText},
        {"other ident", Word6File("x\r", 0xA59B, 104), dfText},
        {"no WordDocument", Other.Save(), dfText},
        {"encrypted package", Encrypted.Save("EncryptedPackage"), dfDoc},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        const std::string Path = Folder.File(std::string(C.Name) + ".doc");
        test::WriteFile(Path, C.Bytes);
        const auto* Data = reinterpret_cast<const uint8_t*>(C.Bytes.data());
        EXPECT_EQ(DetectFormat(Data, int32_t(C.Bytes.size()), int64_t(C.Bytes.size()), Path), C.Format);
    }
    // The encrypted package is refused rather than read as text.
    bool Ok = true;
    OpenQuietly(Folder.File("encrypted package.doc"), &Ok);
    EXPECT_FALSE(Ok);
    auto Doc = OpenQuietly(Folder.File("word97.doc"), &Ok);
    EXPECT_TRUE(Ok);
    EXPECT_EQ(test::MainText(*Doc), "x<2>");
}

TEST_F(WordBinaryReader, CorpusFilesOpenWithoutCrashing) {
    for (const char* Folder : {"doc", "malformed/doc"}) {
        const std::string Path = test::CorpusPath(Folder);
        if (!std::filesystem::is_directory(Path)) GTEST_SKIP() << "no shared corpus";
        for (const auto& Entry : std::filesystem::directory_iterator(Path)) {
            SCOPED_TRACE(Entry.path().string());
            bool Ok = false;
            auto Doc = OpenQuietly(Entry.path().string(), &Ok);
            EXPECT_EQ(test::FirstBrokenParagraph(*Doc), "");
        }
    }
    bool Ok = false;
    auto Doc = OpenQuietly(test::CorpusPath("doc/Bug47286.doc"), &Ok);
    EXPECT_TRUE(Ok);
    EXPECT_EQ(Doc->FormatId, dfDoc);
    EXPECT_GT(Doc->StoryParCounts[stMain], 1);
}

} // namespace QV_FILE_NS
} // namespace qv
