// DOC files (Word 6.0/95 and Word 97-2003): detection in the compound file, the FIB,
// the piece table and the text of the main document, and damaged structures.
#include "files/DocOpen.h"
#include "foundation/FontManager.h"
#include "foundation/Locale.h"
#include "document/Doc.h"
#include "document/Styles.h"
#include "document/Sections.h"
#include "document/TableRow.h"
#include "document/Fields.h"
#include "document/Lists.h"
#include "document/BorderSets.h"
#include "document/Par.h"
#include "document/Shape.h"
#include "foundation/PNG.h"
#include "platform/CompoundFile.h"
#include "tests/TestSupport.h"
#include "tests/document/EditTestSupport.h"
#include "tests/files/FilesTestSupport.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <filesystem>
#include <map>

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
    uint32_t CcpFtn = 0, CcpHdd = 0, CcpTxbx = 0;
    uint16_t Flags = 0x0200;  // the table stream is "1Table"
    uint16_t NFib = 193;
    int64_t ClxLcbOverride = -1;
    // Formatting runs: FC range and property bytes (PAPX: the style number, then sprms).
    struct TRun {
        uint32_t First, Lim;
        std::string Props;
    };
    std::vector<TRun> ChpRuns, PapRuns;
    std::map<int, std::string> Pairs;   // further fc/lcb pairs of the table stream, by index
    std::map<int, uint32_t> LcbOverride;
    std::string Data;
    bool HasData = false;
    std::map<std::string, std::string> Streams;   // further streams of the storage
    uint8_t CrunOverride = 0;           // written into the character FKP when not 0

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
        Put32(Word, 0x40 + 4 * 4, CcpFtn);
        Put32(Word, 0x40 + 4 * 5, CcpHdd);
        Put32(Word, 0x40 + 4 * 9, CcpTxbx);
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
        std::string Table = Clx;
        auto AddFkp = [&](const std::vector<TRun>& Runs, bool Pap, uint32_t PageNumber, int Pair) {
            if (Runs.empty()) return;
            if (Word.size() < (PageNumber + 1) * 512) Word.resize((PageNumber + 1) * 512, '\0');
            std::string Page(512, '\0');
            const size_t Crun = Runs.size(), Bx = Pap ? 13 : 1;
            for (size_t I = 0; I < Crun; ++I) Put32(Page, 4 * I, Runs[I].First);
            Put32(Page, 4 * Crun, Runs.back().Lim);
            size_t Free = 511;
            for (size_t I = 0; I < Crun; ++I) {
                std::string Rec;
                if (Pap) {
                    std::string Content = Runs[I].Props;
                    if (Content.size() % 2) Content += '\0';
                    Rec = std::string(1, char(Content.size() / 2)) + Content;
                } else {
                    if (Runs[I].Props.empty()) continue;
                    Rec = std::string(1, char(Runs[I].Props.size())) + Runs[I].Props;
                }
                Free = (Free - Rec.size()) & ~size_t(1);
                PutBytes(Page, Free, Rec);
                Page[4 * (Crun + 1) + I * Bx] = char(Free / 2);
            }
            Page[511] = char(!Pap && CrunOverride ? CrunOverride : Crun);
            PutBytes(Word, PageNumber * 512, Page);
            std::string Bte;
            Put32(Bte, 0, Runs.front().First);
            Put32(Bte, 4, Runs.back().Lim);
            Put32(Bte, 8, PageNumber);
            Pairs[Pair] = Bte;
        };
        AddFkp(ChpRuns, false, 8, 12);
        AddFkp(PapRuns, true, 9, 13);
        for (const auto& [Index, Bytes] : Pairs) {
            Put32(Word, 0x9A + Index * 8, uint32_t(Table.size()));
            Put32(Word, 0x9A + Index * 8 + 4, LcbOverride.count(Index) ? LcbOverride[Index] : uint32_t(Bytes.size()));
            Table += Bytes;
        }
        TCompoundFileWriter W;
        W.AddStream("WordDocument", Word);
        W.AddStream("1Table", Table);
        if (HasData) W.AddStream("Data", Data);
        if (ExtraStream) W.AddStream(ExtraStream, "x");
        for (const auto& [Name, Bytes] : Streams) W.AddStream(Name, Bytes);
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

// A Word 97 sprm: its 16-bit code and operand.
std::string Sprm(uint16_t Code, std::initializer_list<int> Operand) {
    std::string S;
    Put16(S, 0, Code);
    for (int B : Operand) S += char(B);
    return S;
}
std::string Sprm16(uint16_t Code, int Value) { return Sprm(Code, {Value & 0xFF, (Value >> 8) & 0xFF}); }
std::string Istd(int N) { return std::string{char(N & 0xFF), char(N >> 8)}; }

// A style sheet entry.
struct TStdSpec {
    int Sti;                // 4094 for a user style
    int Sgc;                // 1 paragraph, 2 character
    int Base;               // 4095 for none
    int Next;
    std::u16string Name;
    std::string Papx;       // sprms of the paragraph style
    std::string Chpx;
};

// The STSH: an 18-byte STSHI (default font Ftc), then the entries.
std::string StyleSheet(const std::vector<TStdSpec>& Styles, int Ftc = 0) {
    std::string S;
    Put16(S, 0, 18);
    Put16(S, 2, uint16_t(Styles.size()));
    Put16(S, 4, 10);
    Put16(S, 14, uint16_t(Ftc));
    S.resize(20, '\0');
    for (const TStdSpec& St : Styles) {
        std::string Std;
        Put16(Std, 0, uint16_t(St.Sti));
        Put16(Std, 2, uint16_t(St.Sgc | (St.Base << 4)));
        Put16(Std, 4, uint16_t((St.Sgc == 1 ? 2 : 1) | (St.Next << 4)));
        Put32(Std, 6, 0);
        Put16(Std, 10, uint16_t(St.Name.size()));
        Std += Utf16(St.Name);
        Std += std::string(2, '\0');
        auto Upx = [&](const std::string& Bytes) {
            if (Std.size() % 2) Std += '\0';
            Put16(Std, Std.size(), uint16_t(Bytes.size()));
            Std += Bytes;
        };
        if (St.Sgc == 1) Upx(Istd(0) + St.Papx);
        Upx(St.Chpx);
        Put16(S, S.size(), uint16_t(Std.size()));
        S += Std;
    }
    return S;
}

// Opens the built file as the program opens a Word file, its errors kept quiet,
// and checks that every paragraph came out sound; no document when it does not open.
std::unique_ptr<TDoc> ReadSoundWordFile(TWord97Builder& B) {
    TOpenFlags Flags;
    Flags.SuppressOpenError = true;
    bool Ok = false;
    auto Doc = test::ReadBytesAs(dfDoc, B.Save(), Flags, &Ok);
    if (!Ok || !Doc) return nullptr;
    EXPECT_EQ(test::FirstBrokenParagraph(*Doc), "");
    return Doc;
}

// The font table: one FFN per name (character set 0).
std::string FontTable(const std::vector<std::u16string>& Names) {
    std::string S;
    Put16(S, 0, uint16_t(Names.size()));
    Put16(S, 2, 0);
    for (const std::u16string& Name : Names) {
        std::string Ffn(40, '\0');
        Ffn += Utf16(Name) + std::string(2, '\0');
        Ffn[0] = char(Ffn.size() - 1);
        S += Ffn;
    }
    return S;
}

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

// The character format of character Offset of paragraph Par.
TCharFormat CharAt(TDoc& Doc, int32_t Par, int32_t Offset) { return Doc.GetParCharFormat(Par, Offset + 1); }

TEST_F(WordBinaryReader, CharacterRunsAndToggles) {
    TWord97Builder B;
    B.Add8(1024, "plain bold 129 twice cited kept big\r");
    // Style 0 (Normal) is bold; style 1 is a character style that sets italic.
    B.Pairs[1] = StyleSheet({{0, 1, 4095, 0, u"Normal", "", Sprm(0x0835, {1})},
                             {4094, 2, 4095, 0, u"Slanted", "", Sprm(0x0836, {1})}});
    B.Pairs[15] = FontTable({u"Courier New", u"Arial"});
    B.ChpRuns = {{1024, 1030, Sprm(0x0835, {0}) + Sprm16(0x4A4F, 1)},   // "plain ": not bold, Arial
                 {1030, 1035, ""},                                       // "bold ": the style's bold
                 {1035, 1039, Sprm(0x0835, {129}) + Sprm16(0x4A30, 1)},  // "129 ": the opposite, italic style
                 {1039, 1045, Sprm(0x0835, {129}) + Sprm(0x0835, {129})},// "twice ": twice is as the style
                 // After a character style, 129 is the opposite of that style's value
                 // and 128 that value (an italic citation style made upright).
                 {1045, 1051, Sprm16(0x4A30, 1) + Sprm(0x0836, {129})},  // "cited ": upright
                 {1051, 1056, Sprm16(0x4A30, 1) + Sprm(0x0836, {128})},  // "kept ": italic
                 {1056, 1060, Sprm16(0x4A43, 48) + Sprm(0x2A42, {6})}};  // "big\r": 24 pt, red
    B.PapRuns = {{1024, 1060, Istd(0)}};
    bool Ok = false;
    TOpenFlags Flags;
    Flags.SuppressOpenError = true;
    auto Doc = test::ReadBytesAs(dfDoc, B.Save(), Flags, &Ok);
    ASSERT_TRUE(Ok);
    EXPECT_EQ(test::MainText(*Doc), "plain bold 129 twice cited kept big<2>");
    const TCharFormat Plain = CharAt(*Doc, 0, 0), Bold = CharAt(*Doc, 0, 6), Opposite = CharAt(*Doc, 0, 11),
                      Twice = CharAt(*Doc, 0, 15), Cited = CharAt(*Doc, 0, 21), Kept = CharAt(*Doc, 0, 27),
                      Big = CharAt(*Doc, 0, 32);
    EXPECT_EQ(Plain[csBold], 0);
    EXPECT_EQ(Plain[csFont], FontManager().FindOrAddFont("Arial", 0, false));
    EXPECT_EQ(Plain[csSize], 20);
    EXPECT_EQ(Bold[csBold], 1);
    EXPECT_EQ(Bold[csFont], FontManager().FindOrAddFont("Courier New", 0, false));
    EXPECT_EQ(Opposite[csBold], 0);
    EXPECT_EQ(Opposite[csItalic], 1);
    EXPECT_EQ(Opposite[csCharStyle], 1);
    EXPECT_EQ(Twice[csBold], 1);
    EXPECT_EQ(Twice[csItalic], 0);
    EXPECT_EQ(Cited[csItalic], 0);
    EXPECT_EQ(Cited[csBold], 1);
    EXPECT_EQ(Cited[csCharStyle], 1);
    EXPECT_EQ(Kept[csItalic], 1);
    EXPECT_EQ(Big[csSize], 48);
    EXPECT_EQ(Big[csTextColor], 0x0000FF);
}

// Tracked deletions are left out, whichever form the toggle's operand takes; a
// run that only says "as the style" or "not deleted" stays.
TEST_F(WordBinaryReader, TrackedDeletionsAreLeftOut) {
    TWord97Builder B;
    B.Add8(1024, "keep one gone129 as128 zero0 end\r");
    B.Pairs[1] = StyleSheet({{0, 1, 4095, 0, u"Normal", "", ""}});
    B.Pairs[15] = FontTable({u"Arial"});
    B.ChpRuns = {{1024, 1029, ""},                                  // "keep "
                 {1029, 1033, Sprm(0x0800, {1})},                   // "one ": deleted
                 {1033, 1041, Sprm(0x0800, {129})},                 // "gone129 ": deleted (opposite of the style)
                 {1041, 1047, Sprm(0x0800, {128})},                 // "as128 ": as the style, kept
                 {1047, 1053, Sprm(0x0800, {0})},                   // "zero0 ": kept
                 {1053, 1057, ""}};                                 // "end\r"
    B.PapRuns = {{1024, 1057, Istd(0)}};
    bool Ok = false;
    TOpenFlags Flags;
    Flags.SuppressOpenError = true;
    auto Doc = test::ReadBytesAs(dfDoc, B.Save(), Flags, &Ok);
    ASSERT_TRUE(Ok);
    EXPECT_EQ(test::MainText(*Doc), "keep as128 zero0 end<2>");
}

TEST_F(WordBinaryReader, ParagraphStylesAndProperties) {
    TWord97Builder B;
    B.Add8(1024, "Title\rBody\rPlain\r");
    // Normal; a user style "Heading Style,HS" based on it, centred, keep with
    // next, 14 pt; a built-in Heading 1 (sti 1) whose stored name is not used.
    B.Pairs[1] = StyleSheet({{0, 1, 4095, 0, u"Normal", "", ""},
                             {4094, 1, 0, 0, u"Heading Style,HS", Sprm(0x2403, {1}) + Sprm(0x2406, {1}), Sprm16(0x4A43, 28)},
                             {1, 1, 1, 0, u"whatever", Sprm16(0xA413, 240), ""}});
    B.PapRuns = {{1024, 1030, Istd(1) + Sprm(0x2461, {4}) + Sprm16(0x840F, 720)},  // distributed: left
                 {1030, 1035, Istd(2) + Sprm(0x6412, {0x68, 0x01, 0x00, 0x00})},  // exactly 18 pt
                 {1035, 1041, Istd(7) + Sprm(0x6426, {8, 1, 6, 1})}};  // no such style: Normal; a bottom border
    bool Ok = false;
    TOpenFlags Flags;
    Flags.SuppressOpenError = true;
    auto Doc = test::ReadBytesAs(dfDoc, B.Save(), Flags, &Ok);
    ASSERT_TRUE(Ok);
    EXPECT_EQ(test::MainText(*Doc), "Title<2>|Body<2>|Plain<2>");
    const TStyleList& Styles = *Doc->Styles;
    ASSERT_GE(Styles.Count(), 3);
    EXPECT_EQ(Styles.Items[1]->Name, "Heading Style");
    EXPECT_EQ(Styles.Items[1]->BasedOn, 0);
    EXPECT_EQ(Styles.Items[2]->Name, "Heading 1");
    EXPECT_EQ(Styles.Items[2]->BasedOn, 1);
    const TParFormat& Title = Doc->Pars[0]->ParFormat;
    EXPECT_EQ(GetParFormatField(Title, paStyle), 1);
    EXPECT_EQ(GetParFormatField(Title, paAlignment), 0);
    EXPECT_EQ(GetParFormatField(Title, paKeepWithNext), 1);
    EXPECT_EQ(GetParFormatField(Title, paLeftIndent), 720);
    EXPECT_EQ(GetParFormatField(Title, paWidowControl), 1);
    EXPECT_EQ(CharAt(*Doc, 0, 0)[csSize], 28);
    const TParFormat& Body = Doc->Pars[1]->ParFormat;
    EXPECT_EQ(GetParFormatField(Body, paStyle), 2);
    EXPECT_EQ(GetParFormatField(Body, paAlignment), 1);   // from its base
    EXPECT_EQ(GetParFormatField(Body, paSpaceBefore), 240);
    EXPECT_EQ(GetParFormatField(Body, paLineSpacing), 360);
    EXPECT_EQ(GetParFormatField(Body, paLineRule), 0);
    EXPECT_EQ(CharAt(*Doc, 1, 0)[csSize], 28);
    EXPECT_EQ(GetParFormatField(Doc->Pars[2]->ParFormat, paStyle), 0);
    const TBorderRecord Bottom = GetBorderSet(GetParFormatField(Doc->Pars[2]->ParFormat, paBorders)).Borders[bsBottom];
    EXPECT_EQ(Bottom.Width, 20);
    EXPECT_EQ(Bottom.Type, btSingle);
    EXPECT_EQ(Bottom.Color, 0x0000FF);
    EXPECT_EQ(Bottom.Distance, 20);
    EXPECT_EQ(GetParFormatField(Doc->Pars[1]->ParFormat, paBorders), 0);
    EXPECT_EQ(CharAt(*Doc, 2, 0)[csSize], 20);
}

TEST_F(WordBinaryReader, DamagedFormattingIsBounded) {
    {
        SCOPED_TRACE("a run count beyond the page and a property list past its end");
        TWord97Builder B;
        B.Add8(1024, "abc\r");
        B.ChpRuns = {{1024, 1028, Sprm(0x0835, {1})}};
        B.CrunOverride = 255;
        bool Ok = false;
        EXPECT_EQ(Read(B.Save(), &Ok), "abc<2>");
        EXPECT_TRUE(Ok);
    }
    {
        SCOPED_TRACE("bin table and style sheet beyond the table stream");
        TWord97Builder B;
        B.Add8(1024, "abc\r");
        B.ChpRuns = {{1024, 1028, Sprm(0x0835, {1})}};
        std::string File = B.Save();
        TCompoundFile Storage(File);
        std::string Word = Storage.ReadStream("WordDocument");
        Put32(Word, 0x9A + 12 * 8 + 4, 0xFFFFFFF0);
        Put32(Word, 0x9A + 1 * 8, 0x7FFFFFF0);
        Put32(Word, 0x9A + 1 * 8 + 4, 0x7FFFFFF0);
        TCompoundFileWriter W;
        W.AddStream("WordDocument", Word);
        W.AddStream("1Table", Storage.ReadStream("1Table"));
        bool Ok = false;
        EXPECT_EQ(Read(W.Save(), &Ok), "abc<2>");
        EXPECT_TRUE(Ok);
    }
    {
        SCOPED_TRACE("a huge property list that names another one, and one without a Data stream");
        TWord97Builder B;
        B.Add8(1024, "one\rtwo\r");
        // In the data stream at 0: right alignment and a huge list pointing at itself.
        std::string Inner = Sprm(0x2461, {2}) + Sprm(0x6646, {0, 0, 0, 0});
        Put16(B.Data, 0, uint16_t(Inner.size()));
        B.Data += Inner;
        B.HasData = true;
        B.PapRuns = {{1024, 1028, Istd(0) + Sprm(0x6646, {0, 0, 0, 0})}, {1028, 1032, Istd(0) + Sprm(0x6646, {0, 0x10, 0, 0})}};
        bool Ok = false;
        TOpenFlags Flags;
        Flags.SuppressOpenError = true;
        auto Doc = test::ReadBytesAs(dfDoc, B.Save(), Flags, &Ok);
        ASSERT_TRUE(Ok);
        EXPECT_EQ(test::MainText(*Doc), "one<2>|two<2>");
        EXPECT_EQ(GetParFormatField(Doc->Pars[0]->ParFormat, paAlignment), 2);
        EXPECT_EQ(GetParFormatField(Doc->Pars[1]->ParFormat, paAlignment), 0);
        B.HasData = false;
        Doc = test::ReadBytesAs(dfDoc, B.Save(), Flags, &Ok);
        ASSERT_TRUE(Ok);
        EXPECT_EQ(GetParFormatField(Doc->Pars[0]->ParFormat, paAlignment), 0);
    }
}

// sprmTDefTable for cells with these boundaries; Merge: the TC flags of each cell.
// Without cell descriptors when WithTcs is false.
std::string DefTable(const std::vector<int>& Centers, const std::vector<int>& Flags, bool WithTcs = true) {
    std::string Data(1, char(Centers.size() - 1));
    for (int C : Centers) Put16(Data, Data.size(), uint16_t(int16_t(C)));
    for (size_t I = 0; WithTcs && I + 1 < Centers.size(); ++I) {
        std::string Tc(20, '\0');
        Put16(Tc, 0, uint16_t(I < Flags.size() ? Flags[I] : 0));
        Put32(Tc, 4, 0x00010808);  // a single black top border, 1 pt
        Data += Tc;
    }
    std::string S;
    Put16(S, 0, 0xD608);
    Put16(S, 2, uint16_t(Data.size() + 1));
    return S + Data;
}

TEST_F(WordBinaryReader, TableRowsFromRowEndMarks) {
    TWord97Builder B;
    B.Add8(1024, "a\x07" "b\x07" "\x07" "after\r");
    const std::string InTable = Istd(0) + Sprm(0x2416, {1});
    // The second cell starts a vertical merge (bits 5 and 6 of its flags).
    B.PapRuns = {{1024, 1026, InTable},
                 {1026, 1028, InTable},
                 {1028, 1029, InTable + Sprm(0x2417, {1}) + Sprm16(0x9602, 108) + Sprm16(0x9407, -400) +
                                  DefTable({-108, 2000, 4000}, {0, 0x60})},
                 {1029, 1035, Istd(0)}};
    bool Ok = false;
    TOpenFlags Flags;
    Flags.SuppressOpenError = true;
    auto Doc = test::ReadBytesAs(dfDoc, B.Save(), Flags, &Ok);
    ASSERT_TRUE(Ok);
    EXPECT_EQ(test::MainText(*Doc), "a<4>|b<4>|<5>|after<2>");
    ASSERT_EQ(Doc->TableRows.size(), 1u);
    const TTableRow& Row = *Doc->TableRows[0];
    EXPECT_EQ(Row.LeftEdge, -108);
    ASSERT_EQ(Row.Cells.size(), 2u);
    EXPECT_EQ(Row.Cells[0].RightEdge, 2000);
    EXPECT_EQ(Row.Cells[1].RightEdge, 4000);
    EXPECT_EQ(Row.Cells[1].FirstMerged, 1);
    EXPECT_EQ(Row.Cells[0].Format.Borders[1].Width, 20);
    EXPECT_EQ(Row.Format.Height, -400);
    EXPECT_EQ(Row.Format.Paddings[0], 108);
    EXPECT_EQ(GetParFormatField(Doc->Pars[0]->ParFormat, paTableLevel), 1);
    EXPECT_EQ(GetParFormatField(Doc->Pars[3]->ParFormat, paTableLevel), 0);
}

TEST_F(WordBinaryReader, PageAndColumnBreaksInCellsEndOnlyTheLine) {
    // A page break opening a table's first cell (a file's way of starting the table
    // on a new page) and a column break inside a cell become line breaks; the page
    // break after the table stays one.
    TWord97Builder B;
    B.Add8(1024, "\x0c" "a\x07" "b\x0e" "c\x07" "\x07" "x\x0c" "y\r");
    const std::string InTable = Istd(0) + Sprm(0x2416, {1});
    B.PapRuns = {{1024, 1027, InTable},
                 {1027, 1031, InTable},
                 {1031, 1032, InTable + Sprm(0x2417, {1}) + DefTable({0, 2000, 4000}, {0, 0})},
                 {1032, 1036, Istd(0)}};
    bool Ok = false;
    TOpenFlags Flags;
    Flags.SuppressOpenError = true;
    auto Doc = test::ReadBytesAs(dfDoc, B.Save(), Flags, &Ok);
    ASSERT_TRUE(Ok);
    EXPECT_EQ(test::MainText(*Doc), "<7>a<4>|b<7>c<4>|<5>|x<8>y<2>");
}

TEST_F(WordBinaryReader, HorizontallyMergedCellsBecomeOneWiderCell) {
    // Four cells: the second continues the first (empty), the fourth continues the
    // third and holds text of its own.
    TWord97Builder B;
    B.Add8(1024, "a\x07" "\x07" "c\x07" "d\x07" "\x07" "after\r");
    const std::string InTable = Istd(0) + Sprm(0x2416, {1});
    B.PapRuns = {{1024, 1026, InTable},
                 {1026, 1027, InTable},
                 {1027, 1029, InTable},
                 {1029, 1031, InTable},
                 {1031, 1032, InTable + Sprm(0x2417, {1}) + DefTable({0, 1000, 2000, 3000, 4000}, {1, 2, 1, 2})},
                 {1032, 1038, Istd(0)}};
    bool Ok = false;
    TOpenFlags Flags;
    Flags.SuppressOpenError = true;
    auto Doc = test::ReadBytesAs(dfDoc, B.Save(), Flags, &Ok);
    ASSERT_TRUE(Ok);
    EXPECT_EQ(test::FirstBrokenParagraph(*Doc), "");
    EXPECT_EQ(test::MainText(*Doc), "a<4>|c<2>|d<4>|<5>|after<2>");
    ASSERT_EQ(Doc->TableRows.size(), 1u);
    const TTableRow& Row = *Doc->TableRows[0];
    ASSERT_EQ(Row.Cells.size(), 2u);
    EXPECT_EQ(Row.Cells[0].RightEdge, 2000);
    EXPECT_EQ(Row.Cells[1].RightEdge, 4000);
}

TEST_F(WordBinaryReader, CellMarksBeyondTheRowsLimitStayInTheLastCell) {
    TWord97Builder B;
    std::string Text;
    for (int I = 0; I < 65; ++I) Text += "x\x07";
    Text += "\x07";
    B.Add8(1024, Text);
    std::vector<int> Centers;
    for (int I = 0; I <= 70; ++I) Centers.push_back(I * 100);
    // A row definition of more cells than a row can hold is cut to the limit.
    B.PapRuns = {{1024, uint32_t(1024 + Text.size() - 1), Istd(0) + Sprm(0x2416, {1})},
                 {uint32_t(1024 + Text.size() - 1), uint32_t(1024 + Text.size()),
                  Istd(0) + Sprm(0x2416, {1}) + Sprm(0x2417, {1}) + DefTable(Centers, {}, false)}};
    bool Ok = false;
    TOpenFlags Flags;
    Flags.SuppressOpenError = true;
    auto Doc = test::ReadBytesAs(dfDoc, B.Save(), Flags, &Ok);
    ASSERT_TRUE(Ok);
    EXPECT_EQ(test::FirstBrokenParagraph(*Doc), "");
    ASSERT_EQ(Doc->TableRows.size(), 1u);
    EXPECT_LE(Doc->TableRows[0]->Cells.size(), size_t(MaxCellsPerRow));
    // Every x is kept.
    int32_t Xs = 0;
    for (const auto& P : Doc->Pars)
        for (int32_t I = 0; I < P->Text.Size; ++I) Xs += P->TextBytes().Data[I] == 'x';
    EXPECT_EQ(Xs, 65);
}

TEST_F(WordBinaryReader, CellsWhoseRowNeverEndsLeaveTheTable) {
    TWord97Builder B;
    B.Add8(1024, "a\x07" "b\x07" "more\r");
    B.PapRuns = {{1024, 1028, Istd(0) + Sprm(0x2416, {1})}, {1028, 1033, Istd(0)}};
    bool Ok = false;
    TOpenFlags Flags;
    Flags.SuppressOpenError = true;
    auto Doc = test::ReadBytesAs(dfDoc, B.Save(), Flags, &Ok);
    ASSERT_TRUE(Ok);
    EXPECT_EQ(test::MainText(*Doc), "a<2>|b<2>|more<2>");
    EXPECT_TRUE(Doc->TableRows.empty());
    for (int32_t I = 0; I < Doc->ParCount(); ++I) EXPECT_EQ(GetParFormatField(Doc->Pars[size_t(I)]->ParFormat, paTableLevel), 0);
}

TEST_F(WordBinaryReader, SectionsFromTheSectionTable) {
    TWord97Builder B;
    B.Add8(1024, "Page one\x0cLandscape\r");
    // Two section property lists in the WordDocument stream.
    std::string Sep1 = Sprm16(0xB021, 1440);
    std::string Sep2 = Sprm(0x301D, {2}) + Sprm16(0xB01F, 15840) + Sprm16(0xB020, 12240) + Sprm16(0x500B, 1) +
                       Sprm(0x3009, {0});
    std::string Sepx1, Sepx2;
    Put16(Sepx1, 0, uint16_t(Sep1.size()));
    Put16(Sepx2, 0, uint16_t(Sep2.size()));
    PutBytes(B.Word, 3072, Sepx1 + Sep1);
    PutBytes(B.Word, 3200, Sepx2 + Sep2);
    std::string Plc;
    for (uint32_t Cp : {0u, 9u, 19u}) Put32(Plc, Plc.size(), Cp);
    for (uint32_t Fc : {3072u, 3200u}) {
        const size_t At = Plc.size();
        Put16(Plc, At, 0);
        Put32(Plc, At + 2, Fc);
        Put16(Plc, At + 6, 0);
        Put32(Plc, At + 8, 0xFFFFFFFF);
    }
    B.Pairs[6] = Plc;
    bool Ok = false;
    TOpenFlags Flags;
    Flags.SuppressOpenError = true;
    auto Doc = test::ReadBytesAs(dfDoc, B.Save(), Flags, &Ok);
    ASSERT_TRUE(Ok);
    EXPECT_EQ(test::MainText(*Doc), "Page one<3>|Landscape<2>");
    ASSERT_EQ(Doc->Sections.size(), 2u);
    const TSection& First = *Doc->Sections[0];
    const TSection& Second = *Doc->Sections[1];
    EXPECT_EQ(First.PageParams.LeftMargin, 1440);
    EXPECT_EQ(First.PageParams.Orientation, 0);
    EXPECT_EQ(First.SectFormat.BreakKind, sbContinuous);   // the kind the next section's properties give
    EXPECT_EQ(Second.PageParams.Orientation, 1);
    EXPECT_EQ(Second.PageParams.PageWidth, 15840);
    EXPECT_EQ(Second.PageParams.LeftMargin, 1800);
    EXPECT_EQ(Second.SectFormat.ColumnCount, 2);
}

std::string Cps(const std::vector<uint32_t>& Values, const std::string& Data = "") {
    std::string S;
    for (uint32_t V : Values) Put32(S, S.size(), V);
    return S + Data;
}

// The text of the paragraphs of a story, "|" between paragraphs.
std::string StoryText(TDoc& Doc, int Story) {
    std::string Out;
    for (int32_t I = Doc.FirstParOfStory(Story); I <= Doc.LastParOfStory(Story); ++I) {
        if (!Out.empty()) Out += "|";
        const TPar& P = *Doc.Pars[size_t(I)];
        for (int32_t K = 0; K < P.Text.Size; ++K) {
            const uint8_t B = P.TextBytes().Data[K];
            Out += B < 32 ? "<" + std::to_string(B) + ">" : std::string(1, char(B));
        }
    }
    return Out;
}

TEST_F(WordBinaryReader, FootnotesAndHeaders) {
    TWord97Builder B;
    // Main text, the footnote story with its closing mark, the header story
    // (an odd-page header with its closing mark, then the story's own end).
    B.Add8(1024, std::string("Note\x02\r") + "\x02 text\r\r" + "Head\r\r\r");
    B.CcpText = 6;
    B.CcpFtn = 8;
    B.CcpHdd = 7;
    const std::string Special = Sprm(0x0855, {1});
    B.ChpRuns = {{1024, 1028, ""}, {1028, 1029, Special}, {1029, 1030, ""}, {1030, 1031, Special}, {1031, 1045, ""}};
    B.Pairs[2] = Cps({4, 6}, std::string("\x01\x00", 2));   // one automatically numbered reference at CP 4
    B.Pairs[3] = Cps({0, 7, 8});
    B.Pairs[11] = Cps({0, 0, 0, 0, 0, 0, 0, 0, 6, 6, 6, 6, 6});
    bool Ok = false;
    TOpenFlags Flags;
    Flags.SuppressOpenError = true;
    auto Doc = test::ReadBytesAs(dfDoc, B.Save(), Flags, &Ok);
    ASSERT_TRUE(Ok);
    EXPECT_EQ(StoryText(*Doc, stMain), "Note<16><2>");
    EXPECT_EQ(StoryText(*Doc, stFootnotes), "<16> text<2>");
    EXPECT_EQ(StoryText(*Doc, stHeadersFooters), "Head<2>");
    const TField* Ref = nullptr;
    for (const auto& F : Doc->Fields)
        if (F && F->Kind == fkNoteRef) Ref = F.get();
    ASSERT_NE(Ref, nullptr);
    EXPECT_TRUE(Ref->NoteFlags & nfAutoNumbered);
    ASSERT_NE(Ref->LinkedField, nullptr);
    EXPECT_EQ(Ref->LinkedField->Kind, fkNoteText);
    EXPECT_NE(Doc->Sections[0]->HeaderFooters[hfHeader], nullptr);
    EXPECT_EQ(Doc->Sections[0]->HeaderFooters[hfEvenHeader], nullptr);
}

// A note's own number run in the footnote reference character style: the number
// is the note's number mark, so text typed right before it or right after it is
// not raised with it, and the style gives the document its mark format.
TEST_F(WordBinaryReader, ANotesOwnNumberInTheReferenceStyleIsItsNumberMark) {
    TWord97Builder B;
    B.Add8(1024, std::string("Note\x02\r") + "\x02 text\r\r");
    B.CcpText = 6;
    B.CcpFtn = 8;
    B.Pairs[1] = StyleSheet({{0, 1, 4095, 0, u"Normal", "", ""},
                             {38, 2, 4095, 0, u"footnote reference", "", Sprm(0x2A48, {1}) + Sprm(0x0835, {1})}});
    const std::string Mark = Sprm(0x0855, {1}) + Sprm16(0x4A30, 1);
    B.ChpRuns = {{1024, 1028, ""}, {1028, 1029, Mark}, {1029, 1030, ""}, {1030, 1031, Mark}, {1031, 1038, ""}};
    B.Pairs[2] = Cps({4, 6}, std::string("\x01\x00", 2));
    B.Pairs[3] = Cps({0, 7, 8});
    bool Ok = false;
    TOpenFlags Flags;
    Flags.SuppressOpenError = true;
    auto Doc = test::ReadBytesAs(dfDoc, B.Save(), Flags, &Ok);
    ASSERT_TRUE(Ok);
    Doc->SetSwitch(dsHeadless, false);   // an undo history, as with a window
    ASSERT_EQ(StoryText(*Doc, stFootnotes), "<16> text<2>");
    EXPECT_EQ(Doc->FootnoteRefFormat[csBold], 1);
    const int32_t Note = Doc->FirstParOfStory(stFootnotes);
    TDocPos Number;
    MakePos(Note, 0, Number);
    TDocRange Range;
    const TField* NumberMark = Doc->FindFieldAt(Number, &Range, 255, fkNoteNumber);
    EXPECT_TRUE(NumberMark && Range.End.Offset == 1) << "the number alone is the note's number mark";
    // The format as it stands in the text, before the corrections at the mark's edges.
    auto Stored = [&](int32_t Offset) {
        TStateSwitchGuard Guard(*Doc, dsStoredFormat, true);
        return CharAt(*Doc, Note, Offset);
    };
    ASSERT_EQ(Stored(0)[csScript], 1);
    // Typed before the number and after it: the text stands where the caret was,
    // upright, the number stays raised, and Undo and Redo give each state back.
    for (const int32_t At : {0, 1}) {
        SCOPED_TRACE(At);
        Doc->MoveCaretTo(Note, At, 0, 0);
        Doc->SelectionChanged();
        AnsiString Text = "X";
        int32_t TypeFlags = 0;
        test::EditAndCheckUndo(*Doc, 13, {&Text, &TypeFlags});
        EXPECT_EQ(test::ParText(*Doc, Note), At == 0 ? "X<16> text<2>" : "<16>X text<2>");
        EXPECT_EQ(Stored(At)[csScript], 0);
        EXPECT_EQ(Stored(1 - At)[csScript], 1);
        Doc->Undo(true);
    }
}

// An LVL: start number, number style, the paragraph sprms and the number text.
std::string Lvl(int Start, int Nfc, const std::string& Papx, std::u16string Text) {
    std::string L(28, '\0');
    Put32(L, 0, uint32_t(Start));
    L[4] = char(Nfc);
    L[25] = char(Papx.size());
    L += Papx;
    Put16(L, L.size(), uint16_t(Text.size()));
    return L + Utf16(Text);
}

// A list table of one simple (one-level) list definition with the given id; its
// levels follow it in the caller's bytes.
std::string OneSimpleListDefinition(uint32_t Id) {
    std::string Lst;
    Put16(Lst, 0, 1);
    std::string Lstf(28, '\0');
    Put32(Lstf, 0, Id);
    Lstf[26] = 1;
    return Lst + Lstf;
}

TEST_F(WordBinaryReader, ListsFromDefinitionsAndOverrides) {
    TWord97Builder B;
    B.Add8(1024, "one\rtwo\rthree\rfour\rfive\r");
    // A simple list (one level: decimal from 3, indented) and three overrides: two
    // without changes share one list, the third starts at 7 and gets its own.
    const std::string Lst = OneSimpleListDefinition(4242);
    const std::string Levels = Lvl(3, 0, Sprm16(0x840F, 720), std::u16string(u"\x00.", 2));
    std::string Lfo;
    Put32(Lfo, 0, 3);
    for (int I = 0; I < 3; ++I) {
        std::string Rec(16, '\0');
        Put32(Rec, 0, 4242);
        Rec[12] = char(I == 2 ? 1 : 0);
        Lfo += Rec;
    }
    Lfo += std::string(4, '\xFF') + std::string(4, '\xFF');
    Lfo += std::string(4, '\xFF');
    Put32(Lfo, Lfo.size(), 7);
    Put32(Lfo, Lfo.size(), 0x10);  // level 0, start at
    // The levels lie after the definitions, outside the PlfLst's own length.
    B.Pairs[73] = Lst + Levels;
    B.LcbOverride[73] = uint32_t(Lst.size());
    B.Pairs[74] = Lfo;
    B.PapRuns = {{1024, 1028, Istd(0) + Sprm16(0x460B, 1)},
                 {1028, 1032, Istd(0) + Sprm16(0x460B, 2)},
                 {1032, 1038, Istd(0) + Sprm16(0x460B, 3)},
                 // An indent set after the list's sprm is the paragraph's own, even
                 // when it is the style's value; one set before it gives way.
                 {1038, 1043, Istd(0) + Sprm16(0x460B, 1) + Sprm16(0x840F, 0)},
                 {1043, 1048, Istd(0) + Sprm16(0x840F, 360) + Sprm16(0x460B, 1)}};
    bool Ok = false;
    TOpenFlags Flags;
    Flags.SuppressOpenError = true;
    auto Doc = test::ReadBytesAs(dfDoc, B.Save(), Flags, &Ok);
    ASSERT_TRUE(Ok);
    ASSERT_EQ(Doc->Lists.size(), 2u);
    const int32_t First = GetParFormatField(Doc->Pars[0]->ParFormat, paList);
    EXPECT_EQ(First, Doc->Lists[0]->Ref());
    EXPECT_EQ(GetParFormatField(Doc->Pars[1]->ParFormat, paList), First);
    EXPECT_EQ(GetParFormatField(Doc->Pars[2]->ParFormat, paList), Doc->Lists[1]->Ref());
    EXPECT_EQ(GetParFormatField(Doc->Pars[0]->ParFormat, paLeftIndent), 720);
    EXPECT_EQ(GetParFormatField(Doc->Pars[3]->ParFormat, paLeftIndent), 0);
    EXPECT_EQ(GetParFormatField(Doc->Pars[3]->ParFormat, paList), First);
    EXPECT_EQ(GetParFormatField(Doc->Pars[4]->ParFormat, paLeftIndent), 720);
    EXPECT_EQ(Doc->Lists[0]->Levels[0].StartNumber, 3);
    EXPECT_EQ(Doc->Lists[0]->Levels[0].LevelText, std::u16string(u"\x00.", 2));
    EXPECT_EQ(Doc->Lists[1]->Levels[0].StartNumber, 7);
    EXPECT_EQ(Doc->Lists[0]->SingleLevel, 1);
}

// A paragraph whose own list override is 0 is in no list, although its style
// numbers its paragraphs: headings that carry their number as text keep only that.
TEST_F(WordBinaryReader, ListOverrideZeroTakesTheParagraphOutOfItsStylesList) {
    TWord97Builder B;
    B.Add8(1024, "numbered\r1.1 typed\r");
    const std::string Lst = OneSimpleListDefinition(77);
    std::string Lfo;
    Put32(Lfo, 0, 1);
    std::string Rec(16, '\0');
    Put32(Rec, 0, 77);
    Lfo += Rec + std::string(4, '\xFF');
    B.Pairs[73] = Lst + Lvl(1, 0, "", std::u16string(u"\x00.", 2));
    B.LcbOverride[73] = uint32_t(Lst.size());
    B.Pairs[74] = Lfo;
    B.Pairs[1] = StyleSheet({{0, 1, 4095, 0, u"Normal", "", ""},
                             {4094, 1, 0, 1, u"Numbered", Sprm16(0x460B, 1), ""}});
    B.PapRuns = {{1024, 1033, Istd(1)}, {1033, 1043, Istd(1) + Sprm16(0x460B, 0)}};
    bool Ok = false;
    TOpenFlags Flags;
    Flags.SuppressOpenError = true;
    auto Doc = test::ReadBytesAs(dfDoc, B.Save(), Flags, &Ok);
    ASSERT_TRUE(Ok);
    ASSERT_EQ(Doc->Lists.size(), 1u);
    EXPECT_EQ(GetParFormatField(Doc->Pars[0]->ParFormat, paList), Doc->Lists[0]->Ref());
    EXPECT_EQ(GetParFormatField(Doc->Pars[1]->ParFormat, paList), 0);
    EXPECT_EQ(GetParFormatField(Doc->Pars[1]->ParFormat, paStyle), GetParFormatField(Doc->Pars[0]->ParFormat, paStyle));
}

TEST_F(WordBinaryReader, DocumentSettingsBookmarksAndSymbols) {
    TWord97Builder B;
    B.Add8(1024, "mark (\r");
    // A DOP of only 12 bytes: facing pages and a half-inch default tab; the
    // fields beyond it read as zero.
    std::string Dop(12, '\0');
    Dop[0] = 1;
    Put16(Dop, 0x0A, 360);
    B.Pairs[31] = Dop;
    // Associated strings: the title and the author.
    std::string Assoc;
    Put16(Assoc, 0, 0xFFFF);
    Put16(Assoc, 2, 7);
    Put16(Assoc, 4, 0);
    for (std::u16string Text : {u"", u"", u"The Title", u"", u"", u"", u"Ann Author"}) {
        Put16(Assoc, Assoc.size(), uint16_t(Text.size()));
        Assoc += Utf16(Text);
    }
    B.Pairs[32] = Assoc;
    // A bookmark "here" over "mark", and a bookmark whose end index lies beyond the ends.
    B.Pairs[22] = Cps({0, 1, 7}, std::string("\x00\x00\x00\x00\x09\x00\x00\x00", 8));
    B.Pairs[23] = Cps({4, 7});
    std::string Names;
    Put16(Names, 0, 0xFFFF);
    Put16(Names, 2, 2);
    Put16(Names, 4, 0);
    for (std::u16string Name : {u"here", u"broken"}) {
        Put16(Names, Names.size(), uint16_t(Name.size()));
        Names += Utf16(Name);
    }
    B.Pairs[21] = Names;
    // The "(" is a symbol of the second font.
    B.Pairs[15] = FontTable({u"Arial", u"Symbol"});
    B.ChpRuns = {{1024, 1029, ""}, {1029, 1030, Sprm(0x6A09, {1, 0, 0x41, 0xF0})}, {1030, 1031, ""}};
    bool Ok = false;
    TOpenFlags Flags;
    Flags.SuppressOpenError = true;
    auto Doc = test::ReadBytesAs(dfDoc, B.Save(), Flags, &Ok);
    ASSERT_TRUE(Ok);
    EXPECT_EQ(test::MainText(*Doc), "mark A<2>");
    EXPECT_EQ(CharAt(*Doc, 0, 5)[csFont], FontManager().FindOrAddFont("Symbol", 0, false));
    EXPECT_EQ(Doc->DefaultTab, 360);
    EXPECT_EQ(Doc->Sections[0]->PageParams.FacingPages, 1);
    EXPECT_EQ(Doc->Zoom, 100);
    EXPECT_EQ(Doc->DocProps.Title, u"The Title");
    EXPECT_EQ(Doc->DocProps.Author, u"Ann Author");
    std::vector<std::u16string> Bookmarks;
    for (const auto& F : Doc->Fields)
        if (F && F->Kind == fkBookmark) Bookmarks.push_back(F->CodeText);
    EXPECT_EQ(Bookmarks, std::vector<std::u16string>{u"here"});
}

// A bookmark that ends just after a cell mark puts its end behind the cell's end
// (the next paragraph is still empty): when the cell leaves the table it is the
// cell end, not the bookmark's end, that becomes the paragraph mark.
TEST_F(WordBinaryReader, ACellEndFollowedByABookmarkEndBecomesAWholeParagraphMark) {
    struct TCase {
        const char* Name;
        std::string Text;
        uint32_t BookmarkEnd;
        bool RowEnds;
    } Cases[] = {
        {"row never ends", "a\x07" "b\x07" "more\r", 2, false},
        {"cells past the row's limit", "", 2 * (MaxCellsPerRow - 1) + 2, true},
    };
    for (int I = 0; I < 65; ++I) Cases[1].Text += "x\x07";
    Cases[1].Text += "\x07";
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        TWord97Builder B;
        B.Add8(1024, C.Text);
        const uint32_t Length = uint32_t(C.Text.size()), End = 1024 + Length;
        if (C.RowEnds) {
            std::vector<int> Centers;
            for (int I = 0; I <= 70; ++I) Centers.push_back(I * 100);
            B.PapRuns = {{1024, End - 1, Istd(0) + Sprm(0x2416, {1})},
                         {End - 1, End, Istd(0) + Sprm(0x2416, {1}) + Sprm(0x2417, {1}) + DefTable(Centers, {}, false)}};
        } else {
            B.PapRuns = {{1024, End - 5, Istd(0) + Sprm(0x2416, {1})}, {End - 5, End, Istd(0)}};
        }
        B.Pairs[22] = Cps({0, Length}, std::string(4, '\0'));
        B.Pairs[23] = Cps({C.BookmarkEnd, Length});
        std::string Names;
        Put16(Names, 0, 0xFFFF);
        Put16(Names, 2, 1);
        Put16(Names, 4, 0);
        Put16(Names, 6, 4);
        Names += Utf16(u"cell");
        B.Pairs[21] = Names;
        bool Ok = false;
        TOpenFlags Flags;
        Flags.SuppressOpenError = true;
        auto Doc = test::ReadBytesAs(dfDoc, B.Save(), Flags, &Ok);
        ASSERT_TRUE(Ok);
        EXPECT_EQ(test::FirstBrokenParagraph(*Doc), "");
        const TPar& First = *Doc->Pars[C.RowEnds ? size_t(MaxCellsPerRow - 1) : 0];
        EXPECT_EQ(First.TextBytes().Data[First.Text.Size - 1], tcParMark);
        ASSERT_GE(First.Content.Size, 2 * ContentItemSize);
        EXPECT_EQ(First.Content.Data[First.Content.Size - ContentItemSize + 1], icFieldEnd);   // the bookmark's end stays
    }
}

TEST_F(WordBinaryReader, Word6HeadersFollowTheStoryMasks) {
    // A Word 6 file saved in full: the main text, then the header story: one
    // separator story (the document's mask names only the first), the section's
    // odd-page header (its mask names only that slot), the story's closing mark.
    const std::string Main = "Body\r", Headers = std::string("-\r") + "Head\r\r" + "\r";
    std::string Word(1024, '\0');
    Put16(Word, 0, 0xA5DC);
    Put16(Word, 2, 104);
    Put32(Word, 0x18, 1024);
    Put32(Word, 0x34, uint32_t(Main.size()));
    Put32(Word, 0x3C, uint32_t(Headers.size()));
    Word += Main + Headers;
    auto Pair = [&](int Index, size_t At, const std::string& Bytes) {
        PutBytes(Word, At, Bytes);
        Put32(Word, 0x58 + 8 * Index, uint32_t(At));
        Put32(Word, 0x58 + 8 * Index + 4, uint32_t(Bytes.size()));
    };
    std::string Dop(84, '\0');
    Dop[1] = 0x01;
    Pair(31, 2048, Dop);
    Pair(11, 2200, Cps({0, 2, 8}));
    std::string Sepx;
    Put16(Sepx, 0, 2);
    Sepx += std::string("\x99\x02", 2);  // sprm 153: the odd-page header only
    PutBytes(Word, 2400, Sepx);
    std::string Sed;
    Put16(Sed, 0, 0);
    Put32(Sed, 2, 2400);
    Put16(Sed, 6, 0);
    Put32(Sed, 8, 0xFFFFFFFF);
    Pair(6, 2300, Cps({0, uint32_t(Main.size())}, Sed));
    TCompoundFileWriter W;
    W.AddStream("WordDocument", Word);
    bool Ok = false;
    TOpenFlags Flags;
    Flags.SuppressOpenError = true;
    auto Doc = test::ReadBytesAs(dfDoc, W.Save(), Flags, &Ok);
    ASSERT_TRUE(Ok);
    EXPECT_EQ(StoryText(*Doc, stMain), "Body<2>");
    EXPECT_EQ(StoryText(*Doc, stHeadersFooters), "Head<2>");
    EXPECT_NE(Doc->Sections[0]->HeaderFooters[hfHeader], nullptr);
    EXPECT_EQ(Doc->Sections[0]->HeaderFooters[hfEvenHeader], nullptr);
}

TEST_F(WordBinaryReader, DropCapJoinsTheNextParagraph) {
    TWord97Builder B;
    B.Add8(1024, "D\rrop cap\r");
    // A capital dropped over three lines, 144 twips from the text.
    B.PapRuns = {{1024, 1026, Istd(0) + Sprm16(0x442C, (3 << 3) | 1) + Sprm16(0x842F, 144)}, {1026, 1034, Istd(0)}};
    bool Ok = false;
    TOpenFlags Flags;
    Flags.SuppressOpenError = true;
    auto Doc = test::ReadBytesAs(dfDoc, B.Save(), Flags, &Ok);
    ASSERT_TRUE(Ok);
    EXPECT_EQ(test::MainText(*Doc), "Drop cap<2>");
    const TField* Drop = nullptr;
    for (const auto& F : Doc->Fields)
        if (F && F->Kind == fkDropCap) Drop = F.get();
    ASSERT_NE(Drop, nullptr);
    ASSERT_NE(Drop->DropCapData, nullptr);
    ASSERT_GE(Drop->DropCapData->Size, 4);
    EXPECT_EQ(Drop->DropCapData->Data[0], 1);
    EXPECT_EQ(Drop->DropCapData->Data[1], 3);
    EXPECT_EQ(Drop->DropCapData->Data[2] | (Drop->DropCapData->Data[3] << 8), 144);
}

TEST_F(WordBinaryReader, Word6RunsBeyondTheBinTableComeFromTheNextPage) {
    // Two character FKP pages, but the bin table lists only the first: the run of
    // the second page is found by trying the page after the one read last.
    std::string Word(4096, '\0');
    Put16(Word, 0, 0xA5DC);
    Put16(Word, 2, 104);
    Put32(Word, 0x18, 1024);
    Put32(Word, 0x34, 3);
    PutBytes(Word, 1024, "ab\r");
    auto Page = [&](uint32_t First, uint32_t Lim, uint8_t Sprm) {
        std::string P(512, '\0');
        Put32(P, 0, First);
        Put32(P, 4, Lim);
        P[500] = 2;
        P[501] = char(Sprm);
        P[502] = 1;
        P[8] = char(500 / 2);
        P[511] = 1;
        return P;
    };
    Word += Page(1024, 1025, 85) + Page(1025, 1028, 86);  // pages 8 (bold) and 9 (italic)
    std::string Bte;
    Put32(Bte, 0, 1024);
    Put32(Bte, 4, 1025);
    Put16(Bte, 8, 8);
    PutBytes(Word, 1100, Bte);
    Put32(Word, 0x58 + 12 * 8, 1100);
    Put32(Word, 0x58 + 12 * 8 + 4, uint32_t(Bte.size()));
    TCompoundFileWriter W;
    W.AddStream("WordDocument", Word);
    bool Ok = false;
    TOpenFlags Flags;
    Flags.SuppressOpenError = true;
    auto Doc = test::ReadBytesAs(dfDoc, W.Save(), Flags, &Ok);
    ASSERT_TRUE(Ok);
    EXPECT_EQ(test::MainText(*Doc), "ab<2>");
    EXPECT_EQ(CharAt(*Doc, 0, 0)[csBold], 1);
    EXPECT_EQ(CharAt(*Doc, 0, 1)[csBold], 0);
    EXPECT_EQ(CharAt(*Doc, 0, 1)[csItalic], 1);
}

TEST_F(WordBinaryReader, Word6NumberingMakesOneListPerNumbering) {
    // Three paragraphs: two with the same numbering "(3)", "(4)", bold; one whose
    // numbering level says it has no number.
    std::string Anld(52, '\0');
    Anld[1] = 1;                   // one character before the number
    Anld[2] = 1;                   // one after it
    Anld[3] = 0x10;                // the bold setting is given
    Anld[4] = 0x08;                // bold
    Put16(Anld, 10, 3);            // starting at 3
    Anld[20] = '(';
    Anld[21] = ')';
    const std::string Numbered = std::string("\x0C") + char(Anld.size()) + Anld;
    std::string Word(4096, '\0');
    Put16(Word, 0, 0xA5DC);
    Put16(Word, 2, 104);
    Put32(Word, 0x18, 1024);
    const std::string Text = "One\rTwo\rNone\r";
    Put32(Word, 0x34, uint32_t(Text.size()));
    PutBytes(Word, 1024, Text);
    std::string Page(512, '\0');
    const std::vector<std::pair<uint32_t, std::string>> Runs = {{1024, Numbered}, {1032, Numbered + "\x0D\x0C"}};
    Put32(Page, 0, 1024);
    Put32(Page, 4, 1032);
    Put32(Page, 8, 1037);
    size_t Free = 500;
    for (size_t I = 0; I < Runs.size(); ++I) {
        std::string Content = std::string(2, '\0') + Runs[I].second;
        if (Content.size() % 2) Content += '\0';
        const std::string Papx = std::string(1, char(Content.size() / 2)) + Content;
        Free = (Free - Papx.size()) & ~size_t(1);
        PutBytes(Page, Free, Papx);
        Page[12 + 7 * I] = char(Free / 2);
    }
    Page[511] = 2;
    Word += Page;   // page 8
    std::string Bte;
    Put32(Bte, 0, 1024);
    Put32(Bte, 4, 1037);
    Put16(Bte, 8, 8);
    PutBytes(Word, 1100, Bte);
    Put32(Word, 0x58 + 13 * 8, 1100);
    Put32(Word, 0x58 + 13 * 8 + 4, uint32_t(Bte.size()));
    TCompoundFileWriter W;
    W.AddStream("WordDocument", Word);
    bool Ok = false;
    TOpenFlags Flags;
    Flags.SuppressOpenError = true;
    auto Doc = test::ReadBytesAs(dfDoc, W.Save(), Flags, &Ok);
    ASSERT_TRUE(Ok);
    EXPECT_EQ(test::MainText(*Doc), "One<2>|Two<2>|None<2>");
    ASSERT_GE(Doc->Pars.size(), 3u);
    const TAutoList* List = Doc->Pars[0]->List();
    ASSERT_NE(List, nullptr);
    EXPECT_EQ(Doc->Pars[1]->List(), List);
    EXPECT_EQ(Doc->Pars[2]->List(), nullptr);
    EXPECT_EQ(List->SingleLevel, 1);
    const TListLevel& Level = List->Levels[0];
    EXPECT_EQ(Level.StartNumber, 3);
    EXPECT_EQ(Level.NumberStyle, nsDecimal);
    EXPECT_EQ(Level.LevelText, WideString(u"(\u0000)", 3));
    EXPECT_EQ(Level.CharFormat[csBold], 1);
    EXPECT_EQ(Level.CharFormat[csItalic], UnsetInt32);
}

TEST_F(WordBinaryReader, Word6BytesAreOfTheirFontsCharacterSet) {
    // Word 6 text is 8-bit in the character set of each run's font: Cyrillic
    // (204), Western (0), Greek (161), Shift-JIS (128, two bytes a character)
    // and a symbol face whose bytes stay as they are. A field code in the
    // Cyrillic face is read through the same page.
    struct TRun {
        int Ftc;
        std::string Bytes;
    };
    const std::vector<TRun> Runs = {
        {1, "\xcf\xf0\xe8\xe2\xe5\xf2\x96"},        // "Привет" and an en dash
        {0, " caf\xe9 "},
        {2, "\xe1\xe2\xe3 "},                        // "αβγ"
        {3, "\x93\xfa\x96\x7b"},                     // two Shift-JIS characters
        {4, "\xb7"},                                 // a symbol face's bullet byte
        {1, "\x13 QUOTE \xe8\xec\xff \x14\xe8\xec\xff\x15\r"},
    };
    std::string Text;
    for (const TRun& R : Runs) Text += R.Bytes;
    std::string Word(4096, '\0');
    Put16(Word, 0, 0xA5DC);
    Put16(Word, 2, 104);
    Put16(Word, 6, 0x409);   // the file says English: the fonts decide
    Put32(Word, 0x18, 1024);
    Put32(Word, 0x34, uint32_t(Text.size()));
    PutBytes(Word, 1024, Text);
    auto Pair = [&](int Index, size_t At, const std::string& Bytes) {
        PutBytes(Word, At, Bytes);
        Put32(Word, 0x58 + 8 * Index, uint32_t(At));
        Put32(Word, 0x58 + 8 * Index + 4, uint32_t(Bytes.size()));
    };
    // The Word 6 font table: its length, then per face cbFfnM1, ff, weight, the
    // character set, the alternative's place and the 8-bit name.
    std::string Fonts(2, '\0');
    for (const auto& [Name, Charset] : std::vector<std::pair<std::string, int>>{
             {"Times New Roman", 0}, {"Times New Roman Cyr", 204}, {"Arial Greek", 161}, {"MS Mincho", 128},
             {"Symbol", 2}}) {
        std::string Ffn = std::string("\0\x12\x90\x01", 4) + char(Charset) + '\0' + Name + '\0';
        Ffn[0] = char(Ffn.size() - 1);
        Fonts += Ffn;
    }
    Put16(Fonts, 0, uint16_t(Fonts.size()));
    Pair(15, 1400, Fonts);
    // One character FKP page (page 4): a run per font, each setting its ftc (sprm 93).
    std::string Page(512, '\0');
    uint32_t Fc = 1024;
    size_t Free = 500;
    for (size_t I = 0; I < Runs.size(); ++I) {
        Put32(Page, 4 * I, Fc);
        Fc += uint32_t(Runs[I].Bytes.size());
        const std::string Chpx = std::string("\x03\x5d", 2) + char(Runs[I].Ftc) + '\0';
        Free = (Free - Chpx.size()) & ~size_t(1);
        PutBytes(Page, Free, Chpx);
        Page[4 * (Runs.size() + 1) + I] = char(Free / 2);
    }
    Put32(Page, 4 * Runs.size(), Fc);
    Page[511] = char(Runs.size());
    PutBytes(Word, 2048, Page);
    std::string Bte;
    Put32(Bte, 0, 1024);
    Put32(Bte, 4, Fc);
    Put16(Bte, 8, 4);
    Pair(12, 1300, Bte);
    TCompoundFileWriter W;
    W.AddStream("WordDocument", Word);
    bool Ok = false;
    TOpenFlags Flags;
    Flags.SuppressOpenError = true;
    auto Doc = test::ReadBytesAs(dfDoc, W.Save(), Flags, &Ok);
    ASSERT_TRUE(Ok);
    EXPECT_EQ(test::FirstBrokenParagraph(*Doc), "");
    ASSERT_GE(Doc->Pars.size(), 1u);
    TPar& P = *Doc->Pars[0];
    P.EnsureUnicodeText();
    EXPECT_EQ(P.Side().UnicodeText.substr(0, 6), u"\u041f\u0440\u0438\u0432\u0435\u0442");
    EXPECT_EQ(P.CharAt(6), tcEnDash);
    EXPECT_EQ(P.Side().UnicodeText.substr(7, 6), u" caf\u00e9 ");
    EXPECT_EQ(P.Side().UnicodeText.substr(13, 4), u"\u03b1\u03b2\u03b3 ");
    EXPECT_EQ(P.Side().UnicodeText.substr(17, 2), u"\u65e5\u672c");
    // The Cyrillic letters keep their bytes in the Cyrillic face, as the file has them.
    EXPECT_EQ(FontManager().Font(CharAt(*Doc, 0, 0)[csFont])->Charset, 204);
    EXPECT_EQ(CharAt(*Doc, 0, 19)[csFont], FontManager().FindOrAddFont("Symbol", 2, false));
    EXPECT_EQ(P.CharAt(19), 0xb7);
    std::u16string Code;
    for (const auto& F : Doc->Fields)
        if (F && F->Kind == fkField) Code = F->CodeText;
    EXPECT_EQ(Code, u"QUOTE \u0438\u043c\u044f");
    EXPECT_EQ(P.Side().UnicodeText.substr(20, 3), u"\u0438\u043c\u044f");

    // A face of the ANSI set holds bytes of the user's own code page.
    DefaultCodePage = 1251;
    auto InCyrillicLocale = test::ReadBytesAs(dfDoc, W.Save(), Flags, &Ok);
    ASSERT_TRUE(Ok);
    TPar& Q = *InCyrillicLocale->Pars[0];
    Q.EnsureUnicodeText();
    EXPECT_EQ(Q.Side().UnicodeText.substr(0, 13), u"\u041f\u0440\u0438\u0432\u0435\u0442\x0e caf\u0439 ");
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
        // A Word document's stream in a form this reader does not read is refused
        // with a message, never shown as text.
        {"nfib 100", Word6File("x\r", 0xA5DC, 100), dfDoc},
        {"other ident", Word6File("x\r", 0xA59B, 104), dfDoc},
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
    TOpenResult Refused;
    TMessageBoxScript NoBoxes({mrOk});
    test::OpenFileAs(dfDetect, Folder.File("encrypted package.doc"), &Ok, &Refused);
    EXPECT_FALSE(Ok);
    EXPECT_NE(Refused.ErrorMessage.find("\"encrypted package.doc\" cannot be opened because it is encrypted."), std::string::npos)
        << Refused.ErrorMessage;
    auto Doc = OpenQuietly(Folder.File("word97.doc"), &Ok);
    EXPECT_TRUE(Ok);
    EXPECT_EQ(test::MainText(*Doc), "x<2>");
    TOpenResult OtherVersion;
    test::OpenFileAs(dfDetect, Folder.File("other ident.doc"), &Ok, &OtherVersion);
    EXPECT_FALSE(Ok);
    EXPECT_NE(OtherVersion.ErrorMessage.find("doesn't support this version of MS Word documents."), std::string::npos)
        << OtherVersion.ErrorMessage;
}

// A Word 95 document (nFib 104) whose summary names code page 950, written with a
// directory whose tree of names leaves the "WordDocument" stream out: it is still
// found and read as a Word document, its text in Big5.
TEST_F(WordBinaryReader, AWord95DocumentOfCodePage950IsReadInItsCodePage) {
    const std::string Path = test::DataPath("readers/word95-cp950.doc");
    const std::string Bytes = test::ReadFile(Path);
    const auto* Data = reinterpret_cast<const uint8_t*>(Bytes.data());
    EXPECT_EQ(DetectFormat(Data, int32_t(Bytes.size()), int64_t(Bytes.size()), Path), dfDoc);
    bool Ok = false;
    auto Doc = OpenQuietly(Path, &Ok);
    ASSERT_TRUE(Ok);
    EXPECT_EQ(Doc->FormatId, dfDoc);
    TPar& First = *Doc->Pars[1];
    First.EnsureUnicodeText();
    EXPECT_EQ(First.Side().UnicodeText.substr(0, 7), u"\u4e2d\u6587EMENT");
}

// Word for Windows 1.x and 2.0 files are no compound files: they are recognised
// by their header and refused with a message, never read as text.
TEST_F(WordBinaryReader, WordForWindows2FilesAreRefusedWithAMessage) {
    const std::string Path = test::DataPath("readers/winword2.doc");
    const std::string Bytes = test::ReadFile(Path);
    const auto* Data = reinterpret_cast<const uint8_t*>(Bytes.data());
    EXPECT_EQ(DetectFormat(Data, int32_t(Bytes.size()), int64_t(Bytes.size()), Path), dfDoc);
    bool Ok = true;
    TOpenResult Refused;
    TMessageBoxScript NoBoxes({mrOk});
    test::OpenFileAs(dfDetect, Path, &Ok, &Refused);
    EXPECT_FALSE(Ok);
    EXPECT_NE(Refused.ErrorMessage.find("\"winword2.doc\" cannot be opened because Quenvale doesn't support MS Word "
                                        "for Windows 1.x and 2.0 documents."),
              std::string::npos)
        << Refused.ErrorMessage;
}

// ---- Pictures, drawing objects and text boxes -------------------------------

// An OfficeArt record: version and instance, type, the data.
std::string ArtRecord(uint16_t Type, uint16_t Version, uint16_t Instance, const std::string& Data) {
    std::string R;
    Put16(R, 0, uint32_t(Version | (Instance << 4)));
    Put16(R, 2, Type);
    Put32(R, 4, uint32_t(Data.size()));
    return R + Data;
}
std::string ArtPng(int32_t Width, int32_t Height) {
    TPNGImage Png;
    Png.SetSize(Width, Height, 24);
    for (int32_t Y = 0; Y < Height; ++Y)
        for (int32_t X = 0; X < Width; ++X) Png.SetPixelColor(X, Y, uint32_t(X * 7919 + Y * 104729) & 0xFFFFFF);
    TMemory Bytes;
    Png.SaveToStream(Bytes);
    return std::string(reinterpret_cast<const char*>(Bytes.Data), size_t(Bytes.Size));
}
// BLIPs with one identifier (and the tag byte for bitmaps).
std::string PngBlip(const std::string& Png) { return ArtRecord(0xF01E, 0, 0x6E0, std::string(17, '\0') + Png); }
std::string DibBlip(const std::string& Dib) { return ArtRecord(0xF01F, 0, 0x7A8, std::string(17, '\0') + Dib); }
std::string EmfBlip(const std::string& Emf, bool Deflated, uint32_t DeclaredSize = 0) {
    std::string Saved = Emf;
    if (Deflated) {
        uLongf Size = compressBound(uLong(Emf.size()));
        Saved.assign(Size, '\0');
        compress(reinterpret_cast<Bytef*>(Saved.data()), &Size, reinterpret_cast<const Bytef*>(Emf.data()), uLong(Emf.size()));
        Saved.resize(Size);
    }
    std::string Header(34, '\0');
    Put32(Header, 0, DeclaredSize ? DeclaredSize : uint32_t(Emf.size()));
    Put32(Header, 28, uint32_t(Saved.size()));
    Header[32] = Deflated ? '\0' : char(0xFE);
    return ArtRecord(0xF01A, 0, 0x3D4, std::string(16, '\0') + Header + Saved);
}
std::string Fbse(const std::string& Blip) {
    std::string D(36, '\0');
    Put32(D, 20, uint32_t(Blip.size()));
    return ArtRecord(0xF007, 2, 6, D + Blip);
}
std::string Fopt(const std::vector<std::pair<uint16_t, uint32_t>>& Props) {
    std::string D;
    for (const auto& [Id, Value] : Props) {
        Put16(D, D.size(), Id);
        Put32(D, D.size(), Value);
    }
    return ArtRecord(0xF00B, 3, uint16_t(Props.size()), D);
}
std::string Fsp(uint32_t Spid, uint16_t Type) {
    std::string D;
    Put32(D, 0, Spid);
    Put32(D, 4, 0xA00);
    return ArtRecord(0xF00A, 2, Type, D);
}
// A PICF in the data stream: mapping mode, goal size and scales, then Body.
std::string Picf(int Mm, int GoalW, int GoalH, int Mx, int My, const std::string& Body) {
    std::string P(68, '\0');
    Put32(P, 0, uint32_t(68 + Body.size()));
    Put16(P, 4, 68);
    Put16(P, 6, uint32_t(Mm));
    Put16(P, 28, uint32_t(GoalW));
    Put16(P, 30, uint32_t(GoalH));
    Put16(P, 32, uint32_t(Mx));
    Put16(P, 34, uint32_t(My));
    return P + Body;
}
std::string Sprm32(uint16_t Code, uint32_t Value) {
    return Sprm(Code, {int(Value & 0xFF), int((Value >> 8) & 0xFF), int((Value >> 16) & 0xFF), int(Value >> 24)});
}

// One special character 1 in "a?b" whose run points at Picture in the data stream.
std::unique_ptr<TDoc> ReadInline(const std::string& Picture, const std::string& ExtraSprms = "", bool* Ok = nullptr) {
    TWord97Builder B;
    B.Add8(1024, "a\x01" "b\r");
    B.ChpRuns = {{1024, 1025, ""}, {1025, 1026, Sprm(0x0855, {1}) + Sprm32(0x6A03, 16) + ExtraSprms}, {1026, 1028, ""}};
    B.HasData = true;
    B.Data = std::string(16, '\0') + Picture;
    TOpenFlags Flags;
    Flags.SuppressOpenError = true;
    bool Read = false;
    auto Doc = test::ReadBytesAs(dfDoc, B.Save(), Flags, &Read);
    if (Ok) *Ok = Read;
    EXPECT_EQ(test::FirstBrokenParagraph(*Doc), "");
    return Doc;
}

// Form check boxes and drop-downs keep what they show in their form data, not
// in a result: the reader makes the result from it, so that they are drawn.
TEST_F(WordBinaryReader, FormCheckBoxesAndDropDownsShowWhatTheirDataSays) {
    auto Xstz = [](std::u16string_view Text) {
        std::string S;
        Put16(S, 0, uint16_t(Text.size()));
        return S + Utf16(Text) + std::string(2, '\0');
    };
    // The data: a picture-like header of 68 bytes, then the form data.
    auto FormData = [&](int Kind, int Res, int Default, const std::vector<std::u16string>& Entries) {
        std::string D;
        Put32(D, 0, 0xFFFFFFFF);
        Put16(D, 4, uint16_t(Kind | (Res << 2)));
        Put16(D, 6, 0);
        Put16(D, 8, 20);
        D += Xstz(u"Field1");
        Put16(D, D.size(), uint16_t(Default));
        for (int I = 0; I < 5; ++I) D += Xstz(u"");
        if (Kind == 2) {
            Put16(D, D.size(), 0xFFFF);
            Put16(D, D.size(), uint16_t(Entries.size()));
            Put16(D, D.size(), 0);
            for (const std::u16string& E : Entries) {
                Put16(D, D.size(), uint16_t(E.size()));
                D += Utf16(E);
            }
        }
        std::string H(68, '\0');
        Put32(H, 0, uint32_t(68 + D.size()));
        Put16(H, 4, 68);
        return H + D;
    };
    const std::vector<std::u16string> Cities = {u"Hobart", u"Z\u00fcrich", u"Oslo"};
    struct TCase {
        const char* What;
        const char* Code;
        std::string Data;
        std::u16string Shown;
    };
    const std::vector<TCase> Cases = {
        {"ticked box", "FORMCHECKBOX", FormData(1, 1, 0, {}), u"\u2612"},
        {"empty box", "FORMCHECKBOX", FormData(1, 0, 1, {}), u"\u2610"},
        {"box as its default says", "FORMCHECKBOX", FormData(1, 25, 1, {}), u"\u2612"},
        {"chosen entry", "FORMDROPDOWN", FormData(2, 1, 0, Cities), u"Z\u00fcrich"},
        {"default entry", "FORMDROPDOWN", FormData(2, 25, 2, Cities), u"Oslo"},
        {"damaged data", "FORMDROPDOWN", FormData(2, 1, 0, Cities).substr(0, 100), u""},
        {"no data", "FORMCHECKBOX", "", u""},
    };
    // Without a result, with an empty one (as other programs write them), and with
    // a result of its own, which it keeps.
    struct TForm {
        const char* What;
        std::string Result;
    };
    const std::vector<TForm> Forms = {{"no separator", ""}, {"empty result", "\x14"}, {"stored result", "\x14x"}};
    for (const TForm& Form : Forms) {
        for (const TCase& C : Cases) {
            SCOPED_TRACE(std::string(Form.What) + ", " + C.What);
            TWord97Builder B;
            const std::string Code = std::string("\x13 ") + C.Code + " ";
            B.Add8(1024, "a" + Code + "\x01" + Form.Result + "\x15" "b\r");
            const uint32_t Mark = uint32_t(1024 + 1 + Code.size());
            const uint32_t End = uint32_t(Mark + 4 + Form.Result.size());
            B.ChpRuns = {{1024, Mark, ""}, {Mark, Mark + 1, Sprm(0x0855, {1}) + Sprm32(0x6A03, 16)}, {Mark + 1, End, ""}};
            B.HasData = !C.Data.empty();
            B.Data = std::string(16, '\0') + C.Data;
            auto Doc = ReadSoundWordFile(B);
            ASSERT_TRUE(Doc);
            TPar& P = *Doc->Pars[0];
            P.EnsureUnicodeText();
            // A box or list that shows nothing shows one space, as every empty result.
            const std::u16string Shown = Form.Result.size() > 1 ? u"x" : C.Shown.empty() ? u" " : C.Shown;
            EXPECT_EQ(P.Side().UnicodeText.substr(0, P.Side().UnicodeText.size() - 1), u"a" + Shown + u"b");
            const TField* Field = nullptr;
            for (const auto& F : Doc->Fields)
                if (F && F->Kind == fkField) Field = F.get();
            ASSERT_NE(Field, nullptr);
            EXPECT_EQ(Field->FieldType, C.Code[4] == 'C' ? 71 : 83);
        }
    }
}

// A field's type is the one its field plex names, so that a code written in the
// language of the program that saved it (a French page count, "NBPAGES") is the
// field it is; without a plex entry the code's first word decides.
TEST_F(WordBinaryReader, FieldsTakeTheTypeTheirPlexNames) {
    struct TCase {
        const char* What;
        std::string Code;
        bool Plex;
        int Type;   // -1: no field, the result stays plain text
        std::u16string CodeText;
    };
    const std::vector<TCase> Cases = {
        {"French page count", " NBPAGES ", true, 26, u"NUMPAGES"},
        {"French page reference", " RENVOIPAGE _Toc1 \\h ", true, 37, u"PAGEREF _Toc1 \\h"},
        {"English name, no plex", " NUMPAGES ", false, 26, u"NUMPAGES"},
        {"unknown name, no plex", " NBPAGES ", false, -1, u""},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.What);
        TWord97Builder B;
        const std::string Text = "x\x13" + C.Code + "\x14" "7\x15y\r";
        B.Add8(1024, Text);
        const uint32_t Begin = 1, Separator = uint32_t(Text.find('\x14')), End = uint32_t(Text.find('\x15'));
        if (C.Plex) {
            std::string Flds;
            for (int Byte : {0x13, C.Type, 0x14, 0xFF, 0x15, 0x80}) Flds += char(Byte);
            B.Pairs[16] = Cps({Begin, Separator, End, End + 1}, Flds);
        }
        TOpenFlags Flags;
        Flags.SuppressOpenError = true;
        bool Ok = false;
        auto Doc = test::ReadBytesAs(dfDoc, B.Save(), Flags, &Ok);
        ASSERT_TRUE(Ok);
        const TField* Field = nullptr;
        for (const auto& F : Doc->Fields)
            if (F && F->Kind == fkField) Field = F.get();
        if (C.Type < 0) {
            EXPECT_EQ(Field, nullptr);
            EXPECT_EQ(test::MainText(*Doc), "x7y<2>");
            continue;
        }
        ASSERT_NE(Field, nullptr);
        EXPECT_EQ(Field->FieldType, C.Type);
        EXPECT_EQ(Field->CodeText, C.CodeText);
    }
}

// The only field in a document.
const TField* OnlyField(const TDoc& Doc) {
    const TField* Field = nullptr;
    for (const auto& F : Doc.Fields)
        if (F && F->Kind == fkField) Field = F.get();
    return Field;
}

// A field written without a result, or with an empty one, shows one space, so
// that it can be seen and selected; an index entry shows nothing. A result that
// ends with a paragraph mark keeps the field's end in that paragraph.
TEST_F(WordBinaryReader, FieldsWithAnEmptyResultShowOneSpace) {
    struct TCase {
        const char* What;
        std::string Field;
        std::string Text;   // the main text
        int32_t Type;
        int32_t EndPar, ResultLength;
    };
    const std::vector<TCase> Cases = {
        {"page number without a separator", "\x13 PAGE \x15", "a b<2>", ftPage, 0, 1},
        {"page number with an empty result", "\x13 PAGE \x14\x15", "a b<2>", ftPage, 0, 1},
        {"page number with a result", "\x13 PAGE \x14" "7\x15", "a7b<2>", ftPage, 0, 1},
        {"index entry", "\x13 XE \"x\" \x15", "ab<2>", ftXE, 0, 0},
        {"result ending with a paragraph", "\x13 TOC \x14one\r\x15", "aone<2>|b<2>", ftTOC, 0, -1},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.What);
        TWord97Builder B;
        B.Add8(1024, "a" + C.Field + "b\r");
        auto Doc = ReadSoundWordFile(B);
        ASSERT_TRUE(Doc);
        EXPECT_EQ(test::MainText(*Doc), C.Text);
        const TField* Field = OnlyField(*Doc);
        ASSERT_NE(Field, nullptr);
        EXPECT_EQ(Field->FieldType, C.Type);
        EXPECT_EQ(Field->Range.Start.Par, 0);
        EXPECT_EQ(Field->Range.End.Par, C.EndPar);
        if (C.ResultLength >= 0) EXPECT_EQ(Field->Range.End.Offset - Field->Range.Start.Offset, C.ResultLength);
    }
}

// A SYMBOL field the field plex names, written without a result, shows its
// character in the font its code names; the text after it is in the run's font.
TEST_F(WordBinaryReader, SymbolFieldsWithoutAResultShowTheirCharacter) {
    struct TCase {
        const char* What;
        std::string Code;
        std::string Text;        // the paragraph's text
        std::string Face;        // of the character; empty: the run's font
        int32_t Unicode;         // the character's Unicode item, 0 for none
    };
    const std::vector<TCase> Cases = {
        {"byte of a symbol font", " SYMBOL 183 \\f \"Symbol\" \\s 10 ", "a\xB7" "b<2>", "Symbol", 0},
        {"character beyond a byte", " SYMBOL 8364 \\f \"Arial\" \\u ", "a<17>b<2>", "Arial", 8364},
        {"no character code", " SYMBOL ", "a?b<2>", "", 0},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.What);
        TWord97Builder B;
        const std::string Text = "a\x13" + C.Code + "\x15" "b\r";
        B.Add8(1024, Text);
        B.Pairs[15] = FontTable({u"Times New Roman"});
        const uint32_t Begin = 1, End = uint32_t(Text.find('\x15'));
        std::string Flds;
        for (int Byte : {0x13, int(ftSymbol), 0x15, 0x80}) Flds += char(Byte);
        B.Pairs[16] = Cps({Begin, End, End + 1}, Flds);
        auto Doc = ReadSoundWordFile(B);
        ASSERT_TRUE(Doc);
        EXPECT_EQ(test::ParText(*Doc, 0), C.Text);
        const TField* Field = OnlyField(*Doc);
        ASSERT_NE(Field, nullptr);
        EXPECT_EQ(Field->FieldType, ftSymbol);
        EXPECT_EQ(Field->Range.End.Offset - Field->Range.Start.Offset, 1);
        const int32_t RunFont = test::CharFormatOf(*Doc, 0, 0)[csFont];
        const int32_t Font = test::CharFormatOf(*Doc, 0, 1)[csFont];
        if (C.Face.empty()) EXPECT_EQ(Font, RunFont);
        else {
            ASSERT_NE(FontManager().Font(Font), nullptr);
            EXPECT_EQ(FontManager().Font(Font)->FaceName, C.Face);
        }
        EXPECT_EQ(test::CharFormatOf(*Doc, 0, 2)[csFont], RunFont);
        if (C.Unicode)
            EXPECT_NE(test::ItemsOf(*Doc, 0).find(std::to_string(icUnicodeChar) + ":" + std::to_string(C.Unicode)),
                      std::string::npos);
    }
}

TEST_F(WordBinaryReader, InlinePicturesFromTheDataStream) {
    const std::string Png = ArtPng(5, 4);
    const std::string Emf = test::ReadFile(test::DataPath("metafile-chart.emf"));
    const std::string Wmf = test::ReadFile(test::DataPath("metafile-word.wmf"));
    // A bottom-up 2 x 1 24-bit DIB.
    std::string Dib(40, '\0');
    Put32(Dib, 0, 40);
    Put32(Dib, 4, 2);
    Put32(Dib, 8, 1);
    Put16(Dib, 12, 1);
    Put16(Dib, 14, 24);
    Dib += std::string("\x00\x00\xFF\x00\xFF\x00\x00\x00", 8);
    const std::string Shape = ArtRecord(0xF004, 15, 0, Fsp(1025, 75) + Fopt({{127, 0x00800080}, {385, 0x123456}, {901, 7}}));
    struct TCase {
        const char* Name;
        std::string Picf;
        uint8_t Kind;
        std::string Data;   // the picture's bytes when they are the file's own
    };
    const std::vector<TCase> Cases = {
        {"PNG in OfficeArt records", Picf(100, 1440, 720, 500, 1000, Shape + Fbse(PngBlip(Png))), pkPng, Png},
        {"packed EMF", Picf(100, 1440, 720, 1000, 1000, Fbse(EmfBlip(Emf, true))), pkMetafile, Emf},
        {"unpacked EMF", Picf(100, 1440, 720, 1000, 1000, Fbse(EmfBlip(Emf, false))), pkMetafile, Emf},
        {"Windows metafile", Picf(8, 1440, 720, 1000, 1000, Wmf), pkMetafile, Wmf},
        {"DIB", Picf(100, 30, 15, 1000, 1000, Fbse(DibBlip(Dib))), pkPng, ""},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        bool Ok = false;
        auto Doc = ReadInline(C.Picf, "", &Ok);
        ASSERT_TRUE(Ok);
        EXPECT_EQ(test::MainText(*Doc), "a<10>b<2>");
        ASSERT_EQ(Doc->Shapes.size(), 1u);
        const TShape& S = *Doc->Shapes[0];
        EXPECT_EQ(S.Picture->Kind, C.Kind);
        if (!C.Data.empty()) EXPECT_EQ(S.Picture->ReadData(), C.Data);
        EXPECT_FALSE(S.Picture->Unloaded);
        EXPECT_EQ(S.Props.GoalWidth, std::string(C.Name) == "DIB" ? 30 : 1440);
        EXPECT_EQ(S.Props.WrapKind, 0);
    }
    auto First = ReadInline(Cases[0].Picf);
    ASSERT_EQ(First->Shapes.size(), 1u);
    const TShape& S = *First->Shapes[0];
    EXPECT_EQ(S.Props.ScaleX, 50);
    EXPECT_EQ(S.Props.ScaleY, 100);
    EXPECT_EQ(S.Props.GetProp(spLockAspectRatio), 1);
    EXPECT_EQ(S.Props.GetProp(spFillColor), 0x123456);
    EXPECT_EQ(S.Props.GetProp(spDyWrapDistTop, ShapePropUnset), ShapePropUnset);   // floating shapes keep it, inline ones not
    // A horizontal line as the program's own writer stores it comes back as one.
    auto Rule = ReadInline(Picf(100, 1440, 720, 1000, 1000,
                                ArtRecord(0xF004, 15, 0, Fsp(1025, 75) + Fopt({{915, 1000}, {948, 1}})) + Fbse(PngBlip(ArtPng(1, 1)))));
    ASSERT_EQ(Rule->Shapes.size(), 1u);
    EXPECT_TRUE(Rule->Shapes[0]->IsHorizontalRule());
    EXPECT_EQ(Rule->Shapes[0]->Props.GetProp(spDxHeightHR), 30);
    auto Wmf8 = ReadInline(Cases[3].Picf);
    ASSERT_EQ(Wmf8->Shapes.size(), 1u);
    EXPECT_TRUE(Wmf8->Shapes[0]->Picture->FromWindowsMetafile);
    EXPECT_EQ(Wmf8->Shapes[0]->Picture->MappingMode, 8);
}

TEST_F(WordBinaryReader, PicturesThatGiveNothing) {
    const std::string Png = ArtPng(2, 2);
    std::string Huge = Picf(100, 1440, 720, 1000, 1000, Fbse(PngBlip(Png)));
    Put32(Huge, 0, 0xFFFFFFF0u);   // an lcb far past the data stream
    // A packed EMF that says it is 100 bytes long inflates to no more than that
    // (and so is no metafile).
    const std::string Emf = test::ReadFile(test::DataPath("metafile-chart.emf"));
    const std::vector<std::pair<const char*, std::pair<std::string, std::string>>> Cases = {
        {"an OLE object", {Picf(100, 1440, 720, 1000, 1000, Fbse(PngBlip(Png))), Sprm(0x080A, {1})}},
        {"a linked picture", {Picf(99, 1440, 720, 1000, 1000, Fbse(PngBlip(Png))), ""}},
        {"an lcb past the stream", {Huge, ""}},
        {"a PNG that is none", {Picf(100, 1440, 720, 1000, 1000, Fbse(PngBlip("not a png"))), ""}},
        {"a capped inflation", {Picf(100, 1440, 720, 1000, 1000, Fbse(EmfBlip(Emf, true, 100))), ""}},
        {"a BLIP record longer than its FBSE", {Picf(100, 1440, 720, 1000, 1000, Fbse(PngBlip(Png)).substr(0, 60)), ""}},
        {"a location past the data stream", {"", Sprm32(0x6A03, 0x7FFFFFF0)}},
    };
    for (const auto& [Name, Case] : Cases) {
        SCOPED_TRACE(Name);
        bool Ok = false;
        auto Doc = ReadInline(Case.first, Case.second, &Ok);
        ASSERT_TRUE(Ok);
        EXPECT_EQ(test::MainText(*Doc), "ab<2>");
        EXPECT_TRUE(Doc->Shapes.empty());
    }
}

// A drawing group of a picture frame (shape 1025) and a text-box frame (1026,
// text box 0).
std::string DrawingGroup(const std::string& Png) {
    return ArtRecord(0xF000, 15, 0, ArtRecord(0xF001, 15, 1, Fbse(PngBlip(Png)))) +
           ArtRecord(0xF002, 15, 1,
                     ArtRecord(0xF003, 15, 0,
                               ArtRecord(0xF004, 15, 0, Fsp(1025, 75) + Fopt({{0x4000 | 260, 1}, {900, 12700}})) +
                                   ArtRecord(0xF004, 15, 0, Fsp(1026, 202) + Fopt({{128, 0x10000}}))));
}
std::string Fspa(uint32_t Spid, int32_t Left, int32_t Top, uint16_t Flags) {
    std::string F;
    Put32(F, 0, Spid);
    Put32(F, 4, uint32_t(Left));
    Put32(F, 8, uint32_t(Top));
    Put32(F, 12, uint32_t(Left + 2880));
    Put32(F, 16, uint32_t(Top + 1440));
    Put16(F, 20, Flags);
    Put32(F, 22, 0);
    return F;
}

// Main text with drawing-object characters at CPs 1, 3 and 13 (the last inside a
// SHAPE field) and a text-box story of one text box.
struct TDrawingFile {
    TWord97Builder B;
    std::string Main = std::string("x\x08y\x08z\x13SHAPE \x14\x08\x15\r");
    std::string Box = "Boxed\r\r";
    uint16_t FirstFlags = uint16_t((3 << 5) | (2 << 9) | (1 << 1) | 0x4000);   // no wrap, right side, page-relative, below the text
    std::string Picture = ArtPng(3, 3);
    int Damage = -1;

    std::string Save() {
        B.Add8(1024, Main + Box);
        B.CcpText = uint32_t(Main.size());
        B.CcpTxbx = uint32_t(Box.size());
        const std::string Special = Sprm(0x0855, {1});
        B.ChpRuns = {{1024, 1025, ""}, {1025, 1026, Special}, {1026, 1027, ""}, {1027, 1028, Special},
                     {1028, 1037, ""}, {1037, 1038, Special}, {1038, uint32_t(1024 + Main.size() + Box.size()), ""}};
        // The picture frame is named by a shape id 1024 above its own; the text box
        // frame is a text-box shape.
        B.Pairs[40] = Cps({1, 3, 13, uint32_t(Main.size())},
                          Fspa(2049, 100, 200, FirstFlags) + Fspa(1026, 0, 0, 0) + Fspa(1025, 0, 0, 0));
        B.Pairs[50] = "\x01\x02" + DrawingGroup(Picture);   // bytes that start no record are passed over
        B.Pairs[56] = Cps({0, 6, 7}, std::string(44, '\0'));
        if (Damage == 0) B.LcbOverride[50] = 40;
        if (Damage == 1) B.Pairs.erase(56);
        if (Damage == 2) B.Pairs[50] = ArtRecord(0xF000, 15, 0, "") + std::string("\x0F\x00\x02\xF0\xFF\xFF\xFF\x7F", 8);
        return B.Save();
    }
};

TEST_F(WordBinaryReader, FloatingPicturesAndTextBoxes) {
    TDrawingFile File;
    bool Ok = false;
    TOpenFlags Flags;
    Flags.SuppressOpenError = true;
    auto Doc = test::ReadBytesAs(dfDoc, File.Save(), Flags, &Ok);
    ASSERT_TRUE(Ok);
    EXPECT_EQ(test::FirstBrokenParagraph(*Doc), "");
    // The text box's paragraph joins the anchor's; the rest of it goes on after.
    EXPECT_EQ(test::MainText(*Doc), "xyBoxed<2>|z<10><2>");
    ASSERT_EQ(Doc->Shapes.size(), 2u);
    const TShape& Floating = *Doc->Shapes[0];
    EXPECT_EQ(Floating.Picture->Kind, pkPng);
    EXPECT_EQ(Floating.Picture->ReadData(), File.Picture);
    EXPECT_EQ(Floating.Props.WrapKind, 3);
    EXPECT_EQ(Floating.Props.WrapSide, 2);
    EXPECT_EQ(Floating.Props.StoredRect.Left, 100);
    EXPECT_EQ(Floating.Props.StoredRect.Bottom, 1640);
    EXPECT_EQ(Floating.Props.GoalWidth, 2880);
    EXPECT_EQ(Floating.Props.ScaleX, 100);
    EXPECT_EQ(Floating.Props.GetProp(spBehindDocument), 1);
    EXPECT_EQ(Floating.Props.GetProp(spPosRelH), 1);
    EXPECT_EQ(Floating.Props.GetProp(spDxWrapDistLeft), 12700);
    const TField* Anchor = nullptr;
    for (const auto& F : Doc->Fields)
        if (F && F->Kind == fkAnchored) Anchor = F.get();
    ASSERT_NE(Anchor, nullptr);
    EXPECT_EQ(Anchor->FieldObject, &Floating);
    // Inside the SHAPE field the same picture stays inline.
    EXPECT_EQ(Doc->Shapes[1]->Props.WrapKind, 0);
}

// A drawing of four labelled rectangles in one group, anchored in a document whose
// only text they are: their labels stand where the drawing is, in drawing order.
TEST_F(WordBinaryReader, TextOfDrawnShapesStandsWhereTheyAreAnchored) {
    auto Shape = [](uint32_t Spid, uint16_t Type, uint32_t Flags, const std::string& Opt) {
        std::string D;
        Put32(D, 0, Spid);
        Put32(D, 4, Flags);
        return ArtRecord(0xF004, 15, 0, ArtRecord(0xF00A, 2, Type, D) + Opt);
    };
    std::string Members = Shape(1025, 0, 0x201, "");   // the group's own shape
    for (uint32_t I = 0; I < 4; ++I) Members += Shape(1026 + I, 1, 0xA02, Fopt({{128, 0x10000 * (I + 1)}}));
    const std::string Drawing =
        ArtRecord(0xF000, 15, 0, "") + ArtRecord(0xF002, 15, 1, ArtRecord(0xF003, 15, 0, Members));
    TWord97Builder B;
    const std::string Main = "\x08\r";
    const std::string Boxes = "North\rEast\rSouth\rWest\r\r";
    B.Add8(1024, Main + Boxes);
    B.CcpText = uint32_t(Main.size());
    B.CcpTxbx = uint32_t(Boxes.size());
    B.ChpRuns = {{1024, 1025, Sprm(0x0855, {1})}, {1025, uint32_t(1024 + Main.size() + Boxes.size()), ""}};
    B.Pairs[40] = Cps({0, uint32_t(Main.size())}, Fspa(1025, 0, 0, 0));
    B.Pairs[50] = Drawing;
    B.Pairs[56] = Cps({0, 6, 11, 17, 22, 23}, std::string(5 * 22, '\0'));
    bool Ok = false;
    TOpenFlags Flags;
    Flags.SuppressOpenError = true;
    auto Doc = test::ReadBytesAs(dfDoc, B.Save(), Flags, &Ok);
    ASSERT_TRUE(Ok);
    EXPECT_EQ(test::FirstBrokenParagraph(*Doc), "");
    EXPECT_EQ(test::MainText(*Doc), "North<2>|East<2>|South<2>|West<2>|<2>");
}

TEST_F(WordBinaryReader, CellsOfATextBoxBecomeParagraphsAtItsAnchor) {
    // A text box holding a table of two rows, anchored in a table cell of the main
    // text: its cells are read as paragraphs, each row's end adds nothing, and the
    // second row's cell mark still ends its paragraph.
    std::string D;
    Put32(D, 0, 1025);
    Put32(D, 4, 0xA00);
    const std::string Drawing = ArtRecord(0xF000, 15, 0, "") +
                                ArtRecord(0xF002, 15, 1,
                                          ArtRecord(0xF003, 15, 0,
                                                    ArtRecord(0xF004, 15, 0, ArtRecord(0xF00A, 2, 1, D) + Fopt({{128, 0x10000}}))));
    TWord97Builder B;
    const std::string Main = "\x08\x07\x07" "after\r";
    const std::string Box = "a\x07" "b\x07" "\x07" "c\x07" "\x07" "\r";
    B.Add8(1024, Main + Box + "\r");
    B.CcpText = uint32_t(Main.size());
    B.CcpTxbx = uint32_t(Box.size() + 1);
    const std::string InTable = Istd(0) + Sprm(0x2416, {1});
    const std::string RowEnd = InTable + Sprm(0x2417, {1}) + DefTable({0, 2000, 4000}, {0, 0});
    const std::string OneCellRowEnd = InTable + Sprm(0x2417, {1}) + DefTable({0, 4000}, {0});
    const uint32_t M = 1024, X = uint32_t(1024 + Main.size());
    B.PapRuns = {{M, M + 2, InTable},        {M + 2, M + 3, OneCellRowEnd}, {M + 3, X, Istd(0)},
                 {X, X + 2, InTable},        {X + 2, X + 4, InTable},       {X + 4, X + 5, RowEnd},
                 {X + 5, X + 7, InTable},    {X + 7, X + 8, RowEnd},        {X + 8, X + 10, Istd(0)}};
    B.ChpRuns = {{M, M + 1, Sprm(0x0855, {1})}, {M + 1, X + 10, ""}};
    B.Pairs[40] = Cps({0, uint32_t(Main.size())}, Fspa(1025, 0, 0, 0));
    B.Pairs[50] = Drawing;
    B.Pairs[56] = Cps({0, uint32_t(Box.size()), uint32_t(Box.size() + 1)}, std::string(2 * 22, '\0'));
    bool Ok = false;
    TOpenFlags Flags;
    Flags.SuppressOpenError = true;
    auto Doc = test::ReadBytesAs(dfDoc, B.Save(), Flags, &Ok);
    ASSERT_TRUE(Ok);
    EXPECT_EQ(test::FirstBrokenParagraph(*Doc), "");
    EXPECT_EQ(test::MainText(*Doc), "a<2>|b<2>|c<2>|<2>|<4>|<5>|after<2>");
    EXPECT_EQ(Doc->TableRows.size(), 1u);
}

TEST_F(WordBinaryReader, HeaderPicturesAreFoundByTheirHeaderStoryPlace) {
    // The header plex counts from the start of the header story: the anchor at its
    // CP 0 is the picture character at document CP 2.
    TWord97Builder B;
    B.Add8(1024, std::string("x\r") + "\x08" "A\r\r" + "\r");
    B.CcpText = 2;
    B.CcpHdd = 5;
    const std::string Special = Sprm(0x0855, {1});
    B.ChpRuns = {{1024, 1026, ""}, {1026, 1027, Special}, {1027, 1031, ""}};
    B.Pairs[11] = Cps({0, 0, 0, 0, 0, 0, 0, 0, 4, 4, 4, 4, 4});
    B.Pairs[41] = Cps({0, 5}, Fspa(1025, 0, 0, uint16_t(2 << 5)));
    B.Pairs[40] = Cps({0, 2}, Fspa(1026, 0, 0, 0));   // the main text's plex does not serve the header
    B.Pairs[50] = DrawingGroup(ArtPng(2, 2));
    bool Ok = false;
    TOpenFlags Flags;
    Flags.SuppressOpenError = true;
    auto Doc = test::ReadBytesAs(dfDoc, B.Save(), Flags, &Ok);
    ASSERT_TRUE(Ok);
    EXPECT_EQ(test::FirstBrokenParagraph(*Doc), "");
    EXPECT_EQ(StoryText(*Doc, stHeadersFooters), "A<2>");
    ASSERT_EQ(Doc->Shapes.size(), 1u);
    EXPECT_EQ(Doc->Shapes[0]->StoryKind, HeaderFooterStoryKind);
    EXPECT_EQ(Doc->Shapes[0]->Props.WrapKind, 2);
}

TEST_F(WordBinaryReader, FloatingPicturesInFootnotesStayInline) {
    TWord97Builder B;
    B.Add8(1024, std::string("Note\x02\r") + "\x02 \x08\r\r");
    B.CcpText = 6;
    B.CcpFtn = 5;
    const std::string Special = Sprm(0x0855, {1});
    B.ChpRuns = {{1024, 1028, ""}, {1028, 1029, Special}, {1029, 1030, ""}, {1030, 1031, Special},
                 {1031, 1032, ""}, {1032, 1033, Special}, {1033, 1035, ""}};
    B.Pairs[2] = Cps({4, 6}, std::string("\x01\x00", 2));
    B.Pairs[3] = Cps({0, 4, 5});
    B.Pairs[40] = Cps({8, 11}, Fspa(1025, 0, 0, uint16_t(2 << 5)));
    B.Pairs[50] = DrawingGroup(ArtPng(2, 2));
    bool Ok = false;
    TOpenFlags Flags;
    Flags.SuppressOpenError = true;
    auto Doc = test::ReadBytesAs(dfDoc, B.Save(), Flags, &Ok);
    ASSERT_TRUE(Ok);
    EXPECT_EQ(test::FirstBrokenParagraph(*Doc), "");
    EXPECT_EQ(StoryText(*Doc, stFootnotes), "<16> <10><2>");
    ASSERT_EQ(Doc->Shapes.size(), 1u);
    EXPECT_EQ(Doc->Shapes[0]->Props.WrapKind, 0);
}

TEST_F(WordBinaryReader, DamagedDrawingsLoseOnlyWhatIsDamaged) {
    struct TCase {
        int Damage;
        const char* Text;
        size_t Shapes;
    };
    // 0: the drawing group cut short; 1: no text-box plex (the frame names a text
    // box that is not there); 2: a drawing container that claims more than the
    // group holds. A SHAPE field whose drawing is lost is left with an empty
    // result, which shows one space.
    for (const TCase& C : {TCase{0, "xyz <2>", 0}, TCase{1, "xyz<10><2>", 2}, TCase{2, "xyz <2>", 0}}) {
        SCOPED_TRACE(C.Damage);
        TDrawingFile File;
        File.Damage = C.Damage;
        bool Ok = false;
        TOpenFlags Flags;
        Flags.SuppressOpenError = true;
        auto Doc = test::ReadBytesAs(dfDoc, File.Save(), Flags, &Ok);
        ASSERT_TRUE(Ok);
        EXPECT_EQ(test::FirstBrokenParagraph(*Doc), "");
        EXPECT_EQ(test::MainText(*Doc), C.Text);
        EXPECT_EQ(Doc->Shapes.size(), C.Shapes);
    }
}

TEST_F(WordBinaryReader, DocumentPropertiesFromThePropertySets) {
    auto Text = [](const std::string& Bytes) {
        TPropertyValue V;
        V.Type = PropertyTypeString;
        V.Bytes = Bytes;
        return V;
    };
    auto Number = [](int32_t N) {
        TPropertyValue V;
        V.Type = PropertyTypeI4;
        V.Number = N;
        return V;
    };
    // The associated strings: a title (index 2) the property sets replace when
    // their code page is taken.
    std::string Assoc;
    Put16(Assoc, 0, 0xFFFF);
    Put16(Assoc, 2, 3);
    Put16(Assoc, 4, 0);
    Assoc += std::string(4, '\0');
    Put16(Assoc, Assoc.size(), 11);
    Assoc += Utf16(u"Assoc title");
    for (int Page : {1251, 932}) {
        SCOPED_TRACE(Page);
        TPropertySet Summary;
        Summary.CodePage = Page;
        Summary.Values[2] = Text("\xCE\xF2\xF7\xE5\xF2");   // "Отчет" in 1251
        Summary.Values[4] = Text("Ann");
        Summary.Values[9] = Text("7");
        Summary.Values[15] = Number(42);
        Summary.Values[16] = Text("not a count");   // a value of another type is left
        TPropertySet Documents;
        Documents.CodePage = 65001;
        Documents.Values[15] = Text("Caf\xC3\xA9");
        Documents.Values[29] = Text("3.5");
        TWord97Builder B;
        B.Add8(1024, "x\r");
        B.Pairs[32] = Assoc;
        B.Streams["\005SummaryInformation"] = WritePropertySet(SummaryInformationId, Summary);
        B.Streams["\005DocumentSummaryInformation"] = WritePropertySet(DocumentSummaryInformationId, Documents);
        bool Ok = false;
        TOpenFlags Flags;
        Flags.SuppressOpenError = true;
        DefaultCodePage = 1251;
        auto Doc = test::ReadBytesAs(dfDoc, B.Save(), Flags, &Ok);
        DefaultCodePage = 1252;
        ASSERT_TRUE(Ok);
        const TDocProps& P = Doc->DocProps;
        if (Page == 1251) {
            EXPECT_EQ(P.Title, u"\u041E\u0442\u0447\u0435\u0442");
            EXPECT_EQ(P.Author, u"Ann");
            EXPECT_EQ(P.RevisionNumber, 7);
            EXPECT_EQ(P.Words, 42);
            EXPECT_EQ(P.Characters, 0);
        } else {
            EXPECT_EQ(P.Title, u"Assoc title");
            EXPECT_EQ(P.Author, u"");
            EXPECT_EQ(P.Words, 0);
        }
        // UTF-8 whole, whatever the program's code page (1251 has no e acute).
        EXPECT_EQ(P.Company, u"Caf\u00E9");
        EXPECT_EQ(P.Version, 3);
    }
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
    // Pictures of both forms: a floating PNG of a Word 97 file, the inline
    // metafiles of a Word 6 file.
    const std::vector<std::tuple<const char*, uint8_t, int32_t, size_t>> Pictures = {{"doc/PngPicture.doc", pkPng, 2, 1},
                                                                                    {"doc/prodlst.doc", pkMetafile, 0, 3}};
    for (const auto& [Name, Kind, Wrap, Count] : Pictures) {
        SCOPED_TRACE(Name);
        auto WithPictures = OpenQuietly(test::CorpusPath(Name), &Ok);
        EXPECT_TRUE(Ok);
        ASSERT_EQ(WithPictures->Shapes.size(), Count);
        for (const auto& Shape : WithPictures->Shapes) {
            EXPECT_EQ(Shape->Picture->Kind, Kind);
            EXPECT_EQ(Shape->Props.WrapKind != 0, Wrap != 0);
        }
    }
}

} // namespace QV_FILE_NS
} // namespace qv
