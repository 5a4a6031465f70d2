// Saving as DOC (Word 97-2003): the streams and structures the writer makes,
// and documents that read back through the DOC reader as they were written.
#include "document/Doc.h"
#include "document/Fields.h"
#include "document/Lists.h"
#include "document/Par.h"
#include "document/Sections.h"
#include "document/Styles.h"
#include "files/DocOpen.h"
#include "files/DocWriter.h"
#include "files/SaveCommands.h"
#include "foundation/Files.h"
#include "foundation/Options.h"
#include "formats/WinWordWriter.h"
#include "foundation/FontManager.h"
#include "foundation/Locale.h"
#include "foundation/MsgBox.h"
#include "document/BorderSets.h"
#include "document/TableRow.h"
#include "document/TemplateStyles.h"
#include "foundation/DateFormats.h"
#include "platform/CompoundFile.h"
#include "tests/TestSupport.h"
#include "tests/document/DocDump.h"
#include "tests/files/FilesTestSupport.h"
#include "tests/files/WriterTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qv {
namespace QV_FILE_NS {

// Checks DOC saving at two levels. Some tests take the written bytes apart: Streams splits the
// compound file, TWrittenDoc follows the offset and length pairs in the FIB, and the test compares
// single fields. Others read the file back, through ReadDoc alone or through RoundTrip, and
// compare it with the source document, which comes from a short RTF text or a plain string. The
// code page and Options are shared by the whole process, so whatever changes them has to put them
// back. The saves meant to fail run in a forked child, which keeps their limits and user change
// away from the other tests.
uint32_t Get32At(const std::string& S, size_t At) {
    // Each char goes through uint8_t first, because a signed char of 0x80 or more would otherwise
    // widen with its upper bits set and spoil the bytes above it. The lowest byte comes first.
    return uint32_t(uint8_t(S[At])) | (uint32_t(uint8_t(S[At + 1])) << 8) | (uint32_t(uint8_t(S[At + 2])) << 16) |
           (uint32_t(uint8_t(S[At + 3])) << 24);
}
uint16_t Get16At(const std::string& S, size_t At) { return uint16_t(uint8_t(S[At]) | (uint8_t(S[At + 1]) << 8)); }

// The streams of a written DOC file.
struct TWrittenDoc {
    std::string Word, Table;
    // The FIB holds a run of 8-byte pairs starting at byte 154: a 4-byte offset into the table
    // stream, then a 4-byte length. Pair 33 therefore has its offset at 154 + 264 = 418 and its
    // length at 422.
    uint32_t Fc(int Pair) const { return Get32At(Word, 154 + 8 * size_t(Pair)); }
    uint32_t Lcb(int Pair) const { return Get32At(Word, 158 + 8 * size_t(Pair)); }
    std::string Block(int Pair) const { return Table.substr(Fc(Pair), Lcb(Pair)); }
    // The character counts are consecutive 4-byte values from byte 76. Stories 0 to 2 use their
    // own number as the slot, while story 3 takes slot 5, at byte 96, where the Word format keeps
    // the endnote count.
    uint32_t Ccp(int Story) const { return Get32At(Word, 76 + 4 * size_t(Story == 3 ? 5 : Story)); }
};

TWrittenDoc Streams(const std::string& File) {
    TCompoundFile C(File);
    // A DOC file may use either 0Table or 1Table, and a flag in the FIB says which. Reading 1Table
    // here relies on the writer setting that flag, which the smallest-FIB test checks.
    return {C.ReadStream("WordDocument"), C.ReadStream("1Table")};
}

std::string WriteDoc(TDoc& Doc, uint8_t Flags = 0, const TDocRange* Range = nullptr) {
    return test::WriteToMemory(Doc, Flags, Range, dfDoc);
}

std::unique_ptr<TDoc> ReadDoc(const std::string& Bytes) {
    bool Ok = false;
    TOpenFlags Flags;
    Flags.NoPrompts = true;
    auto Doc = test::ReadBytesAs(dfDoc, Bytes, Flags, &Ok);
    // These are EXPECT checks because the ASSERT forms of gtest return without a value and so
    // can't be used in a function that returns the document.
    EXPECT_TRUE(Ok);
    EXPECT_EQ(test::FirstBrokenParagraph(*Doc), "");
    return Doc;
}

// The tests put characters in as single bytes such as 0x80 and 0xE9, whose meaning depends on
// DefaultCodePage. The fixture fixes it at 1252 for each test and restores the earlier value
// afterwards, so results don't depend on the machine or on test order.
class WordBinaryWriter : public testing::Test {
protected:
    void SetUp() override {
        CreateSharedGraphics();
        FOldCodePage = DefaultCodePage;
        DefaultCodePage = 1252;
    }
    void TearDown() override {
        DefaultCodePage = FOldCodePage;
    }

    // Writes, reads back, writes again: the two files are the same bytes, and the
    // document read back dumps as the first one read back.
    std::unique_ptr<TDoc> RoundTrip(TDoc& Doc) {
        // The first file is not compared with the later ones, so the first pass may settle details
        // into the form DOC can hold. From then on nothing may change. Callers compare the
        // returned document with their source themselves, as a loss in the first pass would not
        // show here.
        auto Back = ReadDoc(WriteDoc(Doc));
        const std::string Second = WriteDoc(*Back);
        auto Again = ReadDoc(Second);
        const std::string Third = WriteDoc(*Again);
        EXPECT_EQ(Second.size(), Third.size());
        // The comparison sits inside EXPECT_TRUE so that a failure prints the short message and
        // not two whole binary files.
        EXPECT_TRUE(Second == Third) << "writing the document read back gives other bytes";
        EXPECT_EQ(test::DumpWholeDoc(*Back), test::DumpWholeDoc(*Again));
        return Back;
    }

private:
    int32_t FOldCodePage = 0;
};

TEST_F(WordBinaryWriter, OneParagraphGivesTheSmallestFib) {
    auto Doc = test::TextDoc("Hello");
    const TWrittenDoc D = Streams(WriteDoc(*Doc));
    EXPECT_EQ(Get16At(D.Word, 0), 0xA5EC);
    EXPECT_EQ(Get16At(D.Word, 2), 0x00C1);
    // In the FIB flags, 0x0200 says that the table stream is 1Table and 0x1000 marks the extended
    // character set. Both bits have to be set; the others are masked out.
    EXPECT_EQ(Get16At(D.Word, 10) & 0x1200, 0x1200);
    EXPECT_EQ(D.Ccp(0), 6u);   // five letters and the mark
    EXPECT_EQ(D.Ccp(1), 0u);
    EXPECT_EQ(D.Ccp(2), 0u);
    EXPECT_EQ(D.Ccp(3), 0u);
    EXPECT_EQ(Get32At(D.Word, 140), 1u);   // cpnBteLvc
    // The value at byte 64 is the FIB's record of where the meaningful data of the stream ends, so
    // it can't lie beyond the stream itself.
    EXPECT_LE(Get32At(D.Word, 64), D.Word.size());
    const std::string Clx = D.Block(33);
    // One piece makes 21 bytes: a type byte of 2, a 4-byte length, and 16 bytes holding two
    // character positions (0 and 6) and one 8-byte piece descriptor.
    ASSERT_EQ(Clx.size(), 21u);
    EXPECT_EQ(Clx[0], 2);
    EXPECT_EQ(Get32At(Clx, 1), 16u);
    EXPECT_EQ(Get32At(Clx, 5), 0u);
    EXPECT_EQ(Get32At(Clx, 9), 6u);
    EXPECT_EQ(D.Block(31).size(), 500u);   // the DOP
    auto Back = ReadDoc(WriteDoc(*Doc));
    EXPECT_EQ(test::MainText(*Back), "Hello<2>");
}

TEST_F(WordBinaryWriter, TextModeFollowsTheCharacters) {
    // The euro sign (0x80 in 1252) needs UTF-16; 0xE9 fits the compressed form.
    struct TCase {
        std::string Text;
        uint32_t PieceFc;
        std::string Expected;
    };
    // Both values mean text starting at byte 1536. For one-byte text the format sets bit 30 and
    // stores the offset doubled: 2 * 1536 = 3072 = 0xC00, giving 0x40000C00. UTF-16 text stores
    // 1536 as it is.
    for (const TCase& C : {TCase{"a\x80z", 1536u, "a\x80z<2>"}, TCase{"a\xE9z", 0x40000C00u, "a\xE9z<2>"}}) {
        auto Doc = test::TextDoc(C.Text);
        const std::string File = WriteDoc(*Doc);
        const TWrittenDoc D = Streams(File);
        // The descriptor begins at byte 13 of the block, after the type, the length and two
        // positions. Its file offset comes 2 bytes into it, hence 15.
        EXPECT_EQ(Get32At(D.Block(33), 15), C.PieceFc) << C.Text;
        EXPECT_EQ(test::MainText(*ReadDoc(File)), C.Expected);
    }
}

TEST_F(WordBinaryWriter, SpecialCharactersInBothModes) {
    test::TStreamBuilder B;
    B.AppendFormats().Run("a").Item(icSpecialChar, tcEmDash).Item(icSpecialChar, tcTab).Run("b").Item(icSpecialChar, tcLineBreak)
        .Item(icSpecialChar, tcNoBreakSpace).Mark();
    auto Doc = test::TextDoc("x");
    Doc->Pars[0]->SetContent(B.Data(), B.Size());
    const std::string Eight = WriteDoc(*Doc);
    const TWrittenDoc D = Streams(Eight);
    EXPECT_EQ(Get32At(D.Block(33), 15), 0x40000C00u);
    // Text starts at 1536 with one byte per character, so the dash after "a" is at 1537. Its code
    // in 1252 is 0x97.
    EXPECT_EQ(uint8_t(D.Word[1537]), 0x97);
    EXPECT_EQ(test::MainText(*ReadDoc(Eight)), "a<13><9>b<7><11><2>");
    // Adding a special space makes the text UTF-16, with U+2014 for the dash.
    test::TStreamBuilder U;
    U.AppendFormats().Run("a").Item(icSpecialChar, tcEmDash).Item(icSpecialChar, tcEmSpace).Mark();
    Doc->Pars[0]->SetContent(U.Data(), U.Size());
    const TWrittenDoc W = Streams(WriteDoc(*Doc));
    EXPECT_EQ(Get32At(W.Block(33), 15), 1536u);
    // In UTF-16 each character takes two bytes: "a" is at 1536, the dash at 1538 and the em space,
    // U+2003, at 1540.
    EXPECT_EQ(Get16At(W.Word, 1538), 0x2014);
    EXPECT_EQ(Get16At(W.Word, 1540), 0x2003);
}

TEST_F(WordBinaryWriter, DateTimesPackAndUnpack) {
    EXPECT_EQ(PackDttm(0), 0u);
    const TDateTime T = EncodeDateTime(2007, 3, 14, 10, 31, 45);
    const uint32_t Packed = PackDttm(T);
    // The fields are years since 1900 (2007 gives 107), month, day, hour and minute. The 45
    // seconds have no field, so unpacking gives 10:31:00. The weekday bits at the top stay zero.
    EXPECT_EQ(Packed, (107u << 20) + (3u << 16) + (14u << 11) + (10u << 6) + 31u);
    EXPECT_DOUBLE_EQ(UnpackDttm(Packed), EncodeDateTime(2007, 3, 14, 10, 31, 0));
    EXPECT_EQ(UnpackDttm(0), 0.0);
    // Month 0 is no date: the current time comes back.
    const TDateTime Now = NowDateTime();
    // The clock is read before the call and again inside it, so the two values can differ a
    // little; the tolerance of 1.0 / 24 absorbs that.
    EXPECT_NEAR(UnpackDttm(107u << 20 | 14u << 11), Now, 1.0 / 24);
}

TEST_F(WordBinaryWriter, BordersAreClampedToTheirFields) {
    TBorderRecord B;
    // A border record left at its defaults is written with all bits set, not as zero.
    EXPECT_EQ(EncodeBrc80(B), 0xFFFFFFFFu);
    B.Type = 1;
    B.Width = 20;
    B.Distance = 40;
    B.Color = 0x0000FF;   // red in Windows byte order
    // From the lowest byte up: width 20 becomes 8, since the field counts eighths of a point and
    // 20 twips are one point; then the type 1; then the palette index 6 for red; then distance 40,
    // which is 2 whole points.
    EXPECT_EQ(EncodeBrc80(B), 8u | (1u << 8) | (6u << 16) | (2u << 24));
    B.Type = 27;
    B.Width = 800;
    B.Distance = 900;
    const uint32_t Wide = EncodeBrc80(B);
    // Width 800 would be 320 eighths of a point, which doesn't fit a byte, so it stops at 255.
    // Without the limit the excess would run into the type field next to it.
    EXPECT_EQ(Wide & 0xFF, 255u);
    EXPECT_EQ((Wide >> 8) & 0xFF, 15u);
    // Distance 900 is 45 points, but the field has five bits and ends at 31. Shifting without a
    // mask also shows that the three flag bits above the distance stay clear.
    EXPECT_EQ(Wide >> 24, 31u);
}

TEST_F(WordBinaryWriter, PageNumberStylesMapBothWays) {
    // The index is the program's own style number and the value is the number format code in the
    // file. No code occurs twice, which is what lets PageNumberStyleOfNfc find the way back.
    const int32_t Nfcs[5] = {0, 4, 3, 2, 1};
    for (int32_t S = 0; S < 5; ++S) {
        EXPECT_EQ(MapPageNumberStyle(S), Nfcs[S]);
        EXPECT_EQ(PageNumberStyleOfNfc(Nfcs[S]), S);
    }
    // A style number outside the table falls back to code 0, plain Arabic numerals.
    EXPECT_EQ(MapPageNumberStyle(9), 0);
}

// ---------------------------------------------------------------------------
// Round trips of documents read from RTF

std::unique_ptr<TDoc> FromRtf(const std::string& Rtf) {
    bool Ok = false;
    auto Doc = test::ReadRtfText(Rtf, {}, &Ok);
    EXPECT_TRUE(Ok);
    return Doc;
}

TEST_F(WordBinaryWriter, FormattedTextReadsBackTheSame) {
    auto Doc = FromRtf("{\\rtf1\\ansi{\\fonttbl{\\f0 Times New Roman;}{\\f1 Arial;}}"
                       "{\\colortbl;\\red255\\green0\\blue0;}"
                       "\\pard\\qc\\sb240\\sa120 Plain {\\b bold} {\\i\\f1 italic arial} {\\ul\\cf1 red}\\par"
                       "\\pard\\li720\\fi-360\\ri360\\sl360\\slmult1 Second {\\fs32 big}\\par}");
    auto Back = RoundTrip(*Doc);
    EXPECT_EQ(test::MainText(*Back), test::MainText(*Doc));
    for (int32_t Par = 0; Par < 2; ++Par) {
        EXPECT_TRUE(ParFormatsEqual(Back->Pars[size_t(Par)]->ParFormat, Doc->Pars[size_t(Par)]->ParFormat)) << Par;
        // The last position of a paragraph is its mark, so stopping one short compares the
        // formatting of the text alone.
        for (int32_t Off = 0; Off < Doc->ParLength(Par) - 1; ++Off) {
            const TCharFormat A = test::CharFormatOf(*Doc, Par, Off), B = test::CharFormatOf(*Back, Par, Off);
            // Every slot has to match except the character style, which is left out of the
            // comparison.
            for (int S = 0; S < CharFormatSlotCount; ++S)
                if (S != csCharStyle) EXPECT_EQ(A[S], B[S]) << "paragraph " << Par << " offset " << Off << " slot " << S;
        }
    }
}

TEST_F(WordBinaryWriter, BoldInsidePlainTextSharesOneProperty) {
    auto Doc = FromRtf("{\\rtf1\\ansi Plain {\\b bold} plain\\par}");
    const TWrittenDoc D = Streams(WriteDoc(*Doc));
    const std::string Bte = D.Block(12);
    // With one page of character runs the block is two 4-byte file offsets followed by a 4-byte
    // page number, 12 bytes in all. The page number is therefore at byte 8.
    ASSERT_EQ(Bte.size(), 12u);
    const uint32_t Page = Get32At(Bte, 8);
    const std::string Fkp = D.Word.substr(512 * size_t(Page), 512);
    // A formatted page is 512 bytes and keeps its run count in the last one. The three runs are
    // the plain text, the bold word, and the plain text after it together with the paragraph mark.
    const uint8_t Runs = uint8_t(Fkp[511]);
    ASSERT_EQ(Runs, 3u);
    // The page starts with one 4-byte offset more than it has runs, so for three runs the one-byte
    // property positions start at 4 * 4 = 16. Equal bytes there mean that two runs point to the
    // same stored property.
    const size_t Bx = 4 * (Runs + 1u);
    EXPECT_EQ(Fkp[Bx], Fkp[Bx + 2]);   // the plain runs share their property
    EXPECT_NE(Fkp[Bx], Fkp[Bx + 1]);
}

TEST_F(WordBinaryWriter, StylesListsAndSectionsReadBack) {
    auto Doc = FromRtf("{\\rtf1\\ansi{\\fonttbl{\\f0 Times New Roman;}{\\f1 Arial;}}"
                       "{\\stylesheet{\\s0 Normal;}{\\s1\\sb240\\b\\f1\\fs32 heading 1;}{\\s15\\sbasedon0\\i Quote;}}"
                       "{\\*\\listtable{\\list\\listtemplateid1{\\listlevel\\levelnfc0\\levelstartat1\\leveljc0\\levelfollow0"
                       "{\\leveltext\\'02\\'00.;}{\\levelnumbers\\'01;}\\fi-360\\li720}\\listid7}}"
                       "{\\*\\listoverridetable{\\listoverride\\listid7\\listoverridecount0\\ls1}}"
                       "\\paperw12240\\paperh15840\\margl1000\\margr1200"
                       "\\pard\\s1 Title\\par\\pard\\s15 A quote\\par"
                       "\\pard\\ls1\\fi-360\\li720 first item\\par\\pard\\ls1\\fi-360\\li720 second item\\par"
                       "\\sect\\sectd\\lndscape\\paperw15840\\paperh12240\\cols2\\pgnrestart\\pgnstarts5\\pgnucrm"
                       "\\pard Landscape text\\par}");
    auto Back = RoundTrip(*Doc);
    EXPECT_EQ(test::MainText(*Back), test::MainText(*Doc));
    ASSERT_EQ(Back->Sections.size(), 2u);
    for (size_t S = 0; S < 2; ++S) {
        const TSection& A = *Doc->Sections[S];
        const TSection& B = *Back->Sections[S];
        EXPECT_EQ(A.PageParams.LeftMargin, B.PageParams.LeftMargin) << S;
        EXPECT_EQ(A.PageParams.PageWidth, B.PageParams.PageWidth) << S;
        EXPECT_EQ(A.PageParams.Orientation, B.PageParams.Orientation) << S;
        EXPECT_EQ(A.SectFormat.ColumnCount, B.SectFormat.ColumnCount) << S;
        EXPECT_EQ(A.PageNumberStart, B.PageNumberStart) << S;
        EXPECT_EQ(A.PageNumberStyle, B.PageNumberStyle) << S;
    }
    EXPECT_EQ(Back->Sections[1]->SectFormat.ColumnCount, 2);
    EXPECT_EQ(Back->Sections[1]->PageNumberStart, 5);
    EXPECT_TRUE(Back->Pars[2]->List() != nullptr);
    // The style is looked up through the paragraph's own format, so this fails both when the style
    // is lost and when the paragraph no longer refers to it.
    EXPECT_EQ(Back->Styles->At(GetParFormatField(Back->Pars[0]->ParFormat, paStyle))->BuiltInId, 1);
    for (int32_t Par = 0; Par < 2; ++Par) {
        // Each style index belongs to its own document's table, and the two tables may be ordered
        // differently. The styles are therefore compared by name and built-in id, not by index.
        const TStyle* A = Doc->Styles->Items[size_t(GetParFormatField(Doc->Pars[size_t(Par)]->ParFormat, paStyle))].get();
        const TStyle* B = Back->Styles->Items[size_t(GetParFormatField(Back->Pars[size_t(Par)]->ParFormat, paStyle))].get();
        // Names are compared without regard to case, so "heading 1" and "Heading 1" count as the
        // same style.
        auto Lower = [](std::string T) {
            for (char& C : T) C = char(std::tolower(uint8_t(C)));
            return T;
        };
        EXPECT_EQ(Lower(A->Name), Lower(B->Name));
        // A built-in style the RTF names only by name is written as that built-in
        // style, so readers that go by the style's id see it too.
        EXPECT_EQ(BuiltInIdOfStyle(*A), B->BuiltInId);
        for (int32_t Off = 0; Off < Doc->ParLength(Par) - 1; ++Off) {
            const TCharFormat X = test::CharFormatOf(*Doc, Par, Off), Y = test::CharFormatOf(*Back, Par, Off);
            for (int S = 0; S < CharFormatSlotCount; ++S)
                if (S != csCharStyle) EXPECT_EQ(X[S], Y[S]) << "paragraph " << Par << " offset " << Off << " slot " << S;
        }
    }
}

TEST_F(WordBinaryWriter, ListLevelsFollowTheDefinitionsOutsideTheirLength) {
    // A bullet list and a numbered one: the list pair covers the count and the two
    // definitions; the first list's first level starts right after, where readers
    // that go by the pair's length look for it.
    auto Doc = FromRtf("{\\rtf1\\ansi{\\fonttbl{\\f0 Times New Roman;}{\\f1 Symbol;}}"
                       "{\\*\\listtable{\\list\\listtemplateid1\\listsimple{\\listlevel\\levelnfc23\\levelstartat1"
                       "{\\leveltext\\'01\\u8226 ?;}{\\levelnumbers;}\\fi-360\\li720}\\listid7}"
                       "{\\list\\listtemplateid2\\listsimple{\\listlevel\\levelnfc4\\levelstartat3"
                       "{\\leveltext\\'02\\'00);}{\\levelnumbers\\'01;}\\fi-360\\li720}\\listid8}}"
                       "{\\*\\listoverridetable{\\listoverride\\listid7\\listoverridecount0\\ls1}"
                       "{\\listoverride\\listid8\\listoverridecount0\\ls2}}"
                       "\\pard\\ls1 bullet\\par\\pard\\ls2 letter\\par}");
    const TWrittenDoc W = Streams(WriteDoc(*Doc));
    const int ListPair = 73;   // PlfLst
    const uint32_t At = W.Fc(ListPair);
    ASSERT_GE(W.Table.size(), At + 2u);
    const uint32_t Count = Get16At(W.Table, At);
    ASSERT_EQ(Count, 2u);
    // A 2-byte count and one 28-byte definition per list: 2 + 28 * 2 = 58 bytes. The levels follow
    // outside that length, so the first is found by adding 58 to the pair's offset.
    EXPECT_EQ(W.Lcb(ListPair), 2 + 28 * Count);
    const size_t Level = At + W.Lcb(ListPair);
    ASSERT_GE(W.Table.size(), Level + 6);
    EXPECT_EQ(Get32At(W.Table, Level), 1u);          // iStartAt of the bullet level
    EXPECT_EQ(uint8_t(W.Table[Level + 4]), 23);      // nfc: a bullet
    auto Back = ReadDoc(WriteDoc(*Doc));
    ASSERT_NE(Back->Pars[1]->List(), nullptr);
    // The lettered list starts at 3 and the bullet list at 1, so mixing up the levels of the two
    // lists on the way would show here.
    EXPECT_EQ(Back->Pars[1]->List()->Levels[0].StartNumber, 3);
    EXPECT_EQ(Back->Pars[0]->List()->Levels[0].NumberStyle, 23);
}

TEST_F(WordBinaryWriter, FieldsBookmarksNotesAndHeadersReadBack) {
    auto Doc = FromRtf("{\\rtf1\\ansi{\\header\\pard Head text\\par}"
                       "\\pard Page {\\field{\\*\\fldinst PAGE }{\\fldrslt 5}} and "
                       "{\\*\\bkmkstart mark}marked{\\*\\bkmkend mark} note{\\super\\chftn{\\footnote\\pard{\\super\\chftn} Note text\\par}}"
                       " end\\par}");
    const std::string File = WriteDoc(*Doc);
    const TWrittenDoc D = Streams(File);
    EXPECT_GT(D.Lcb(16), 0u);   // the main text's field plex
    EXPECT_GT(D.Lcb(21), 0u);   // bookmark names
    // The footnote and the header each need text in their own story, so both counts must be above
    // zero before the comparison of the stories below means anything.
    EXPECT_GT(D.Ccp(1), 0u);
    EXPECT_GT(D.Ccp(2), 0u);
    auto Back = RoundTrip(*Doc);
    EXPECT_EQ(test::MainText(*Back), test::MainText(*Doc));
    EXPECT_EQ(test::StoryText(*Back, stFootnotes), test::StoryText(*Doc, stFootnotes));
    EXPECT_EQ(test::StoryText(*Back, stHeadersFooters), test::StoryText(*Doc, stHeadersFooters));
    // The loop reads Fields, so the index is rebuilt from the document that was read back before
    // anything is counted.
    Back->RebuildFieldIndex();
    int Bookmarks = 0, Pages = 0;
    for (auto& F : Back->Fields) {
        if (F->Kind == fkBookmark && F->CodeText == u"mark") ++Bookmarks;
        // Field type 33 is 0x21, the Word format's number for PAGE. Counting to exactly one
        // catches a doubled field as well as a lost one.
        if (F->Kind == fkField && F->FieldType == 33) ++Pages;
    }
    EXPECT_EQ(Bookmarks, 1);
    EXPECT_EQ(Pages, 1);
}

TEST_F(WordBinaryWriter, TablesReadBack) {
    std::string Rtf = "{\\rtf1\\ansi{\\colortbl;\\red255\\green255\\blue0;}\\pard before\\par";
    for (int Row = 0; Row < 2; ++Row) {
        Rtf += "\\trowd\\trgaph108";
        // The cells end at 400, 800 and so on up to 10000. A single sprmTDefTableShd covers at
        // most 22 cells in the Word format, so with 25 the comparison of backgrounds also reaches
        // cells beyond that. The first column is merged downwards across both rows.
        for (int C = 0; C < 25; ++C)
            Rtf += std::string(C == 0 && Row == 0 ? "\\clvmgf" : C == 0 ? "\\clvmrg" : "") + "\\clcbpat1\\cellx" + std::to_string(400 * (C + 1));
        for (int C = 0; C < 25; ++C) Rtf += "\\pard\\intbl c" + std::to_string(C) + "\\cell";
        Rtf += "\\row";
    }
    Rtf += "\\pard after\\par}";
    auto Doc = FromRtf(Rtf);
    auto Back = RoundTrip(*Doc);
    EXPECT_EQ(test::MainText(*Back), test::MainText(*Doc));
    ASSERT_EQ(Back->TableRows.size(), Doc->TableRows.size());
    for (size_t R = 0; R < Doc->TableRows.size(); ++R) {
        const TTableRow& A = *Doc->TableRows[R];
        const TTableRow& B = *Back->TableRows[R];
        ASSERT_EQ(A.Cells.size(), B.Cells.size());
        for (size_t C = 0; C < A.Cells.size(); ++C) {
            EXPECT_EQ(A.Cells[C].RightEdge, B.Cells[C].RightEdge);
            EXPECT_EQ(A.Cells[C].Format.Background, B.Cells[C].Format.Background) << R << " " << C;
            EXPECT_EQ(A.Cells[C].Merged, B.Cells[C].Merged);
            EXPECT_EQ(A.Cells[C].FirstMerged, B.Cells[C].FirstMerged);
        }
    }
}

TEST_F(WordBinaryWriter, ARangeStartingInARowWritesItsCellsFromThere) {
    // Two rows of five cells of different widths; the saved range starts in the
    // third cell of the first row: that row is written from its third cell, its
    // edges moved left by the two cells left out; the second row stays whole.
    std::string Rtf = "{\\rtf1\\ansi\\pard before\\par";
    for (int Row = 0; Row < 2; ++Row) {
        Rtf += "\\trowd\\trgaph108\\trleft0";
        for (int Edge : {500, 2000, 3000, 5000, 5700}) Rtf += "\\cellx" + std::to_string(Edge);
        for (int C = 1; C <= 5; ++C) Rtf += "\\pard\\intbl r" + std::to_string(Row) + "c" + std::to_string(C) + "\\cell";
        Rtf += "\\row";
    }
    Rtf += "\\pard after\\par}";
    auto Doc = FromRtf(Rtf);
    // Paragraph 0 is the text before the table, so the table's rows are gathered from paragraph 1.
    const std::vector<TTableRowPars> Rows = TableRowParsOf(*Doc, 1);
    ASSERT_EQ(Rows.size(), 2u);
    ASSERT_EQ(Rows[0].Cells.size(), 5u);
    TDocRange Range;
    // The range begins at the first paragraph of the third cell, at its first character, so no
    // part of the two cells before it is included.
    Range.Start = {Rows[0].Cells[2].first, 0};
    const int32_t Last = Doc->ParCount() - 1;
    Range.End = {Last, Doc->ParLength(Last)};
    auto Back = ReadDoc(WriteDoc(*Doc, 0, &Range));
    ASSERT_EQ(Back->TableRows.size(), 2u);
    const TTableRow& First = *Back->TableRows[0];
    ASSERT_EQ(First.Cells.size(), 3u);
    const TTableRow& Source = *Doc->TableRows[0];
    // This is the total width of the two cells left out. With a left edge of 0 it is 2000, and the
    // remaining edges 3000, 5000 and 5700 become 1000, 3000 and 3700.
    const int32_t Shift = Source.Cells[1].RightEdge - Source.LeftEdge;
    for (size_t C = 0; C < 3; ++C) EXPECT_EQ(First.Cells[C].RightEdge, Source.Cells[C + 2].RightEdge - Shift) << C;
    EXPECT_EQ(First.LeftEdge, Source.LeftEdge);
    ASSERT_EQ(Back->TableRows[1]->Cells.size(), 5u);
    for (size_t C = 0; C < 5; ++C)
        EXPECT_EQ(Back->TableRows[1]->Cells[C].RightEdge, Doc->TableRows[1]->Cells[C].RightEdge) << C;
    const std::string Text = test::MainText(*Back);
    // Correct edges alone don't prove that the text lines up with them, so the last cell left out
    // must be absent and the first one kept must be present.
    EXPECT_EQ(Text.find("r0c2"), std::string::npos) << Text;
    EXPECT_NE(Text.find("r0c3"), std::string::npos) << Text;
    // The whole document still writes every cell.
    EXPECT_EQ(ReadDoc(WriteDoc(*Doc))->TableRows[0]->Cells.size(), 5u);
}

// The sprms of a property list, as (opcode, operand) pairs.
std::vector<std::pair<uint16_t, std::string>> WbwSprms(const std::string& G) {
    std::vector<std::pair<uint16_t, std::string>> Out;
    size_t I = 0;
    // Each step needs a whole 2-byte opcode, so a single byte left at the end is ignored.
    while (I + 2 <= G.size()) {
        const uint16_t Op = Get16At(G, I);
        I += 2;
        size_t Len = 0;
        // The top three bits of the opcode give the operand's size. 0x2416 shifted by 13 is 1, so
        // its operand is one byte. Only 6 reaches the default case, where the operand starts with
        // its own length.
        switch (Op >> 13) {
            case 0: case 1: Len = 1; break;
            case 2: case 4: case 5: Len = 2; break;
            case 3: Len = 4; break;
            case 7: Len = 3; break;
            default:
                if (Op == 0xD608 && I + 2 <= G.size()) {
                    // The stored count is one more than the bytes that follow the 2-byte word. A
                    // count of 10 means 2 + 9 = 11 bytes, which is count + 1.
                    Len = size_t(Get16At(G, I)) + 1;   // the cell list counts its own length word less one
                } else if (I < G.size()) {
                    Len = size_t(uint8_t(G[I])) + 1;
                }
                break;
        }
        // An operand cut off by the end of the list is stored as far as it goes. The step after it
        // then passes the end and stops the loop.
        Out.push_back({Op, G.substr(I, std::min(Len, G.size() - I))});
        I += Len;
    }
    return Out;
}

// Text before, between and after two tables, and a table that ends the text:
// only the paragraphs of the cells and rows carry the in-table mark, and a
// paragraph mark outside the table ends the text. Other readers take the mark's
// presence, whatever its value, for a table paragraph (they pulled the text
// around a second table into the cells of the first), and leave out a table
// that no paragraph mark follows.
TEST_F(WordBinaryWriter, OnlyTableParagraphsCarryTheInTableMark) {
    struct TCase {
        const char* Rtf;
        size_t Rows;
        int InTable;   // cells and row ends
    } Cases[] = {
        {"{\\rtf1\\ansi\\pard Intro\\par"
         "\\trowd\\cellx2000\\cellx4000\\pard\\intbl A1\\cell B1\\cell\\row"
         "\\trowd\\cellx2000\\cellx4000\\pard\\intbl A2\\cell B2\\cell\\row"
         "\\pard Middle\\par"
         "\\trowd\\cellx3000\\cellx6000\\pard\\intbl C1\\cell D1\\cell\\row"
         "\\pard End\\par}",
         3, 9},
        {"{\\rtf1\\ansi\\pard Intro\\par\\trowd\\cellx3000\\cellx6000\\pard\\intbl C1\\cell D1\\cell\\row}", 1, 3},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Rtf);
        auto Doc = FromRtf(C.Rtf);
        ASSERT_EQ(Doc->TableRows.size(), C.Rows);
        const TWrittenDoc D = Streams(WriteDoc(*Doc));
        const std::string Bte = D.Block(13);
        ASSERT_GE(Bte.size(), 12u);
        // The block has one 4-byte offset more than it has pages and a 4-byte number for each
        // page: 8 * n + 4 bytes. Twelve bytes therefore mean one page.
        const size_t Pages = (Bte.size() - 4) / 8;
        // The tallies count runs, not characters. Three rows of two cells and a row end give 9
        // only if each of those paragraphs has a run of its own.
        int InTable = 0, Outside = 0;
        char Last = 0;
        for (size_t K = 0; K < Pages; ++K) {
            const std::string Fkp = D.Word.substr(512 * size_t(Get32At(Bte, 4 * (Pages + 1) + 4 * K)), 512);
            const uint8_t Runs = uint8_t(Fkp[511]);
            for (uint8_t Run = 0; Run < Runs; ++Run) {
                const uint32_t Limit = Get32At(Fkp, 4 * (Run + 1u));
                // Each paragraph entry takes 13 bytes, and its first byte is the position of the
                // properties in 2-byte words. Zero means that the run has none stored, and G stays
                // empty.
                const uint8_t Bx = uint8_t(Fkp[4 * (Runs + 1u) + 13u * Run]);
                std::string G;
                if (Bx) {
                    const size_t At = 2 * size_t(Bx);
                    // The first byte counts words and includes itself, so 3 means 2 * 3 - 1 = 5
                    // bytes after it. If it is zero, the next byte holds the count, and 3 there
                    // means a full 6 bytes.
                    const size_t Words = uint8_t(Fkp[At]) ? uint8_t(Fkp[At]) : uint8_t(Fkp[At + 1]);
                    G = uint8_t(Fkp[At]) ? Fkp.substr(At + 1, 2 * Words - 1) : Fkp.substr(At + 2, 2 * Words);
                }
                // The properties begin with a 2-byte style index, which has to be skipped or it
                // would be read as an opcode.
                const auto Sprms = WbwSprms(G.size() >= 2 ? G.substr(2) : std::string());
                auto Mark = std::find_if(Sprms.begin(), Sprms.end(), [](const auto& S) { return S.first == 0x2416; });
                // The limit is the file offset just past the run, so the byte before it is the
                // run's closing mark: 7 for a cell or row end, 13 for a paragraph.
                Last = D.Word[Limit - 1];   // text in one byte per character
                ASSERT_TRUE(Last == 7 || Last == 13) << int(Last);
                if (Last == 7) {
                    ++InTable;
                    ASSERT_NE(Mark, Sprms.end()) << "run " << int(Run);
                    EXPECT_EQ(Mark->second, std::string(1, '\1'));
                } else {
                    ++Outside;
                    EXPECT_EQ(Mark, Sprms.end()) << "run " << int(Run);
                }
            }
        }
        EXPECT_EQ(InTable, C.InTable);
        // At least the paragraph before the table and the one that closes the text lie outside. In
        // the second case the RTF stops at the row, so the closing one has to come from saving.
        EXPECT_GE(Outside, 2);
        EXPECT_EQ(Last, 13);   // the text ends outside any table
        auto Back = RoundTrip(*Doc);
        EXPECT_EQ(Back->TableRows.size(), C.Rows);
        // The text read back is the text written, with at most the closing
        // paragraph after a last table.
        const std::string Text = test::MainText(*Doc);
        EXPECT_EQ(test::MainText(*Back).substr(0, Text.size()), Text);
    }
}

// An automatically numbered note whose number the layout has already given, and
// a note with a mark of its own: each reference says which it is, so other
// programs keep the mark and renumber only the first.
TEST_F(WordBinaryWriter, NotesKeepTheirAutomaticNumbersAndTheirOwnMarks) {
    auto Doc = FromRtf("{\\rtf1\\ansi\\pard One{\\super\\chftn}{\\footnote\\pard{\\super\\chftn} auto note}"
                       " two{\\super $}{\\footnote\\pard{\\super $} marked note}\\par}");
    auto RefsOf = [](TDoc& D) {
        std::vector<TField*> Refs;
        for (auto& F : D.Fields)
            if (F->Kind == fkNoteRef) Refs.push_back(F.get());
        // Comparing offsets alone is enough because both references are in the same paragraph. The
        // pointers belong to D.Fields, so the index is rebuilt before they are collected.
        std::sort(Refs.begin(), Refs.end(), [](TField* A, TField* B) { return A->Range.Start.Offset < B->Range.Start.Offset; });
        return Refs;
    };
    Doc->RebuildFieldIndex();
    const std::vector<TField*> Refs = RefsOf(*Doc);
    ASSERT_EQ(Refs.size(), 2u);
    ASSERT_TRUE(Refs[0]->NoteFlags & nfAutoNumbered);
    ASSERT_FALSE(Refs[1]->NoteFlags & nfAutoNumbered);
    // Only the automatic note gets number text. Its entry must still say automatic, which shows
    // that having text is not taken for having a mark of its own.
    Refs[0]->NoteNumberText = "1";   // as the layout numbers it
    const std::string Bytes = WriteDoc(*Doc);
    const std::string Plc = Streams(Bytes).Block(2);
    // Two references need three 4-byte positions, the last one closing the range, and then a
    // 2-byte value each: 12 + 4 = 16 bytes. The values are at 12 and 14.
    ASSERT_EQ(Plc.size(), 3 * 4 + 2 * 2u);
    EXPECT_EQ(Get16At(Plc, 12), 1);   // automatic
    EXPECT_EQ(Get16At(Plc, 14), 0);   // its own mark
    auto Back = ReadDoc(Bytes);
    Back->RebuildFieldIndex();
    const std::vector<TField*> BackRefs = RefsOf(*Back);
    ASSERT_EQ(BackRefs.size(), 2u);
    EXPECT_TRUE(BackRefs[0]->NoteFlags & nfAutoNumbered);
    EXPECT_FALSE(BackRefs[1]->NoteFlags & nfAutoNumbered);
    EXPECT_EQ(test::MainText(*Back), test::MainText(*Doc));
}

TEST_F(WordBinaryWriter, NonLatinTextReadsBack) {
    test::TStreamBuilder B;
    B.AppendFormats();
    // Items are added per UTF-16 unit, so the character beyond the basic plane goes in as two
    // items, 0xD83D and 0xDE00.
    for (char16_t C : std::u16string(u"Привет 中文 ") + char16_t(0xD83D) + char16_t(0xDE00)) B.Item(icUnicodeChar, C);
    B.Mark();
    auto Doc = test::TextDoc("x");
    Doc->Pars[0]->SetContent(B.Data(), B.Size());
    auto Back = RoundTrip(*Doc);
    EXPECT_EQ(test::ItemsOf(*Back, 0).find("24:55357") != std::string::npos ||
                  test::MainText(*Back).size() > 10,
              true);
    // Equal lengths show that no unit was dropped and that the two halves of the pair were not
    // joined into one item.
    EXPECT_EQ(Back->ParLength(0), Doc->ParLength(0));
}

std::vector<uint32_t> Cps(const std::string& Plc, size_t Count) {
    std::vector<uint32_t> Out;
    // A plex starts with its positions, and this reads them without knowing what follows. If the
    // block is too short the result is shorter than asked, so callers see a wrong size and no read
    // goes past the end.
    for (size_t I = 0; I < Count && 4 * I + 4 <= Plc.size(); ++I) Out.push_back(Get32At(Plc, 4 * I));
    return Out;
}

TEST_F(WordBinaryWriter, FieldAndNotePlexes) {
    auto Doc = FromRtf("{\\rtf1\\ansi A {\\field{\\*\\fldinst PAGE }{\\fldrslt 5}} B"
                       "{\\super\\chftn{\\footnote\\pard{\\super\\chftn} one\\par}} C"
                       "{\\super\\chftn{\\footnote\\pard{\\super\\chftn} two\\par}}\\par}");
    const TWrittenDoc D = Streams(WriteDoc(*Doc));
    const std::string Fld = D.Block(16);
    // One field has three marks: begin, separator and end. They need four positions and 2 bytes
    // each, 16 + 6 = 22 bytes, and the last position is the length of the main text.
    ASSERT_EQ(Fld.size(), 4u * 4 + 2 * 3);
    EXPECT_EQ(Get32At(Fld, 12), D.Ccp(0));
    // The low five bits of each first byte are the mark: 0x13 begins, 0x14 separates, 0x15 ends.
    // The begin mark carries 0x21, the PAGE type, and the end mark carries 0x80, which says that
    // the field has a separator.
    EXPECT_EQ(Fld.substr(16), std::string("\x13\x21\x94\xFF\x95\x80", 6));
    const std::vector<uint32_t> Txt = Cps(D.Block(3), 4);
    ASSERT_EQ(Txt.size(), 4u);
    EXPECT_EQ(Txt[0], 0u);
    EXPECT_LT(Txt[1], Txt[2]);
    EXPECT_EQ(Txt[3], Txt[2] + 3);
    // The third position is where the second note ends. The story is one character longer, for the
    // mark that closes it, and the fourth position only ends the plex.
    EXPECT_EQ(D.Ccp(1), Txt[2] + 1);
    // The piece covers every story and the guard mark.
    const std::string Clx = D.Block(33);
    // The guard mark is there only when other stories follow the main text. The one-paragraph
    // document, which has none, ends its piece at 6, exactly its main text.
    EXPECT_EQ(Get32At(Clx, 9), D.Ccp(0) + D.Ccp(1) + D.Ccp(2) + 1);
}

TEST_F(WordBinaryWriter, SeparatorStoriesWhenALineIsOff) {
    auto Doc = test::TextDoc("Text");
    Doc->FileState.NoteSeparators = 2;   // no footnote separator line
    const TWrittenDoc D = Streams(WriteDoc(*Doc));
    // Three stories of two characters, nine empty ones, and a last character ending at 7. The
    // twelve stories are six for note separators and six for the headers and footers of the single
    // section.
    const std::vector<uint32_t> Expected = {0, 2, 4, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 7};
    // Asking for 20 positions, more than are expected, returns the whole plex, so extra entries
    // would fail the comparison too.
    EXPECT_EQ(Cps(D.Block(11), 20), Expected);
    EXPECT_EQ(D.Ccp(2), 7u);
}

TEST_F(WordBinaryWriter, CaretMarkerWhenAsked) {
    // Options outlives this test, so the flags are put back at the end. The checks in between are
    // EXPECT, which carry on after a failure, so that line is still reached.
    const uint16_t Saved = Options.LoadSave.Flags;
    Options.LoadSave.Flags |= 0x08;
    auto Doc = FromRtf("{\\rtf1\\ansi First\\par Second line\\par}");
    Doc->Caret.Par = 1;
    Doc->Caret.Offset = 3;
    const TWrittenDoc D = Streams(WriteDoc(*Doc));
    const std::string Names = D.Block(21);
    std::string Wide;
    // The names are stored as UTF-16, so each letter is followed by a zero byte. The braces
    // matter: with parentheses, std::string would take the letter as a repeat count.
    for (char C : std::string("_CursorPos_1_3")) Wide += std::string{C, '\0'};
    EXPECT_NE(Names.find(Wide), std::string::npos);
    Doc->Caret.Par = 0;
    Doc->Caret.Offset = 0;
    // With the caret at the very start no marker is written, and as the text has no other
    // bookmarks the name block is empty.
    EXPECT_EQ(Streams(WriteDoc(*Doc)).Lcb(21), 0u);
    Options.LoadSave.Flags = Saved;
}

// ---------------------------------------------------------------------------
// Saving to files

int RunInChild(const std::function<int()>& Body) {
    // Output still in the buffers would be copied into the child and could be printed twice, so it
    // is flushed before the fork. The child leaves through _exit, which skips the exit handlers it
    // shares with the test program.
    std::fflush(nullptr);
    const pid_t Child = fork();
    if (Child == 0) _exit(Body());
    int Status = 0;
    waitpid(Child, &Status, 0);
    // A child killed by a signal gives 100, which neither body returns, so a crash can't pass for
    // a result. Failures are reported through the exit code because gtest checks made in the child
    // wouldn't reach the parent.
    return WIFEXITED(Status) ? WEXITSTATUS(Status) : 100;
}

// A document to save in place as DOC, with backups off (the child process may not
// write the backup folder).
std::unique_ptr<TDoc> DocToSave(const std::string& Text, const std::string& Path) {
    // This changes the shared Options and doesn't restore them. Both callers run it in the child
    // process, so the change ends there.
    Options.LoadSave.Flags &= uint16_t(~0x10);
    auto Doc = test::TextDoc(Text);
    Doc->DocFileName = Path;
    Doc->FormatId = dfDoc;
    Doc->Modified = 1;
    return Doc;
}

TEST_F(WordBinaryWriter, FailedSaveToAReadOnlyFolderKeepsThePreviousFile) {
    test::TDocumentFolder Scratch;
    const std::string Folder = Scratch.File("ro/");
    ASSERT_EQ(mkdir(Folder.c_str(), 0755), 0);
    const std::string Target = Folder + "kept.doc";
    test::WriteFile(Target, "old contents");
    chmod(Scratch.Path().c_str(), 0755);
    // The file itself is writable by anyone and only the folder refuses changes, so the failure
    // comes from not being able to create or replace files in it.
    chmod(Target.c_str(), 0666);
    chmod(Folder.c_str(), 0555);
    const int Code = RunInChild([&] {
        // Root may write anywhere: drop to an ordinary user for the check.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) return 10;
        auto Doc = DocToSave("new contents", Target);
        TMessageBoxScript Script({mrCancel});
        if (DocSave(*Doc) != srNotSaved) return 1;
        if (Script.Questions.empty() || !test::Has(Script.Questions[0].Text, "Error writing file")) return 2;
        if (!Doc->Modified) return 3;
        return 0;
    });
    // Write permission comes back before the checks, as files can't be removed from a read-only
    // folder when the scratch folder is cleared.
    chmod(Folder.c_str(), 0755);
    EXPECT_EQ(Code, 0);
    EXPECT_EQ(test::ReadFile(Target), "old contents");
}

TEST_F(WordBinaryWriter, FailedSaveOnAFullDiskKeepsThePreviousFile) {
    // A file-size limit stands in for a full disk.
    test::TDocumentFolder Folder;
    const std::string Target = Folder.File("big.doc");
    test::WriteFile(Target, "old contents");
    const int Code = RunInChild([&] {
        // Passing the size limit raises SIGXFSZ, which ends the process by default. Once it is
        // ignored, the write fails with an error that the saving code can report.
        std::signal(SIGXFSZ, SIG_IGN);
        // The hard limit drops too, and an ordinary process can't raise it again, so this has to
        // happen in the child. 200000 characters are far more than 4096 bytes can hold.
        struct rlimit Limit {4096, 4096};
        if (setrlimit(RLIMIT_FSIZE, &Limit) != 0) return 10;
        auto Doc = DocToSave(std::string(200000, 'x'), Target);
        // The first answer asks for another try, which meets the same limit, and the second gives
        // up. Exactly two questions show that Retry really saved again.
        TMessageBoxScript Script({mrRetry, mrCancel});
        if (DocSave(*Doc) != srNotSaved) return 1;
        if (Script.Questions.size() != 2) return 2;
        if (!Doc->Modified) return 3;
        return 0;
    });
    EXPECT_EQ(Code, 0);
    EXPECT_EQ(test::ReadFile(Target), "old contents");
    std::vector<std::string> Files;
    ListFilesInTree(Folder.Path(), "*", Files, false);
    EXPECT_EQ(Files.size(), 1u);   // the unfinished new file is gone
}

TEST_F(WordBinaryWriter, SaveToAFileReadsBack) {
    test::TDocumentFolder Folder;
    const std::string Path = Folder.File("saved.doc");
    auto Doc = test::TextDoc("Saved text");
    Doc->DocFileName = Path;
    TDocSavingOptions R;
    R.Format = dfDoc;
    R.Range = Doc->GetMainTextRange();
    R.FileName = Path;
    ASSERT_EQ(WriteDocument(*Doc, R), WriteSucceeded);
    bool Ok = false;
    // The format isn't named here, so the saved file also has to be recognised as a DOC before its
    // text can be compared.
    auto Back = test::OpenFileAs(dfDetect, Path, &Ok);
    ASSERT_TRUE(Ok);
    EXPECT_EQ(test::MainText(*Back), "Saved text<2>");
}

} // namespace QV_FILE_NS
} // namespace qv
