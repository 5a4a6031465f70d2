/*
 * Checks the byte streams that hold paragraph content, from single items up to several paragraphs
 * in one buffer. Plain text bytes stand in a stream as they are, while formats, special characters
 * and object references are seven-byte items that open with a zero byte. The first tests build
 * items in bare memory; the later ones share a fixture document, because field, list and section
 * items carry reference numbers that must resolve to objects alive in it. Damage is expected to
 * surface in two ways: validation returns false with a message, and splitting throws.
 */
#include "document/ContentStream.h"
#include "document/Doc.h"
#include "document/Fields.h"
#include "document/Lists.h"
#include "document/Par.h"
#include "document/Sections.h"
#include "platform/Exception.h"
#include "tests/document/DocumentTestSupport.h"

#include <gtest/gtest.h>

namespace qv {
namespace QV_FILE_NS {

using test::ShowText;
using test::TStreamBuilder;

// An item is a zero byte, the code, the value in four bytes with the lowest first, and a closing
// 1. So 0x20AC under code 24 becomes 0, 24, AC, 20, 0, 0, 1.
TEST(ContentItems, WritersProduceTheSevenByteForm) {
    TMemory M;
    AppendContentItem(M, icUnicodeChar, 0x20AC);
    const uint8_t Expected[] = {0, 24, 0xAC, 0x20, 0, 0, 1};
    ASSERT_EQ(M.Size, 7);
    EXPECT_EQ(std::memcmp(M.Data, Expected, 7), 0);
    EXPECT_TRUE(ItemEndsAt(M.Data, 7));

    // The text takes offsets 7 and 8. Inserting at 7 must shift it by a whole item, which puts the
    // new code at 8 and moves 'a' to 14.
    M.AppendText("ab");
    InsertContentItem(M, 7, csBold, 1);
    EXPECT_EQ(M.Data[8], csBold);
    EXPECT_EQ(M.Data[14], 'a');

    // A full character format takes one item per slot, so 23 slots give 161 bytes. Slot 1 begins
    // at byte 7, and its code is the byte after the opening zero.
    TMemory Formats;
    AppendCharFormatItems(Formats, DefaultCharFormat);
    ASSERT_EQ(Formats.Size, 23 * 7);
    EXPECT_EQ(Formats.Data[1 * 7 + 1], csSize);
    EXPECT_EQ(ItemValueAt(Formats.Data + 1 * 7), 24);

    // The record is two marker bytes followed by the raw 40 bytes of the paragraph format, 42 in
    // all, not a seven-byte item.
    TMemory End;
    AppendParEndRecord(End, DefaultParFormat);
    ASSERT_EQ(End.Size, 42);
    EXPECT_EQ(End.Data[0], StreamParEnd);
    EXPECT_EQ(End.Data[1], StreamParFormat);
    EXPECT_EQ(std::memcmp(End.Data + 2, DefaultParFormat.Bytes, 40), 0);
}

// These scans see one-byte text codes, not items. When there is no zero byte, the search returns
// the length it was given, as the 3 for the last three bytes shows. The shorter lengths leave the
// break codes at the end out of the scan.
TEST(ContentItems, ScansOverTextCodes) {
    const uint8_t Text[] = {'a', 0, 'b', tcLineBreak, tcSectionBreak};
    EXPECT_EQ(FindZeroByte(Text, 5), 1);
    EXPECT_EQ(FindZeroByte(Text + 2, 3), 3);
    EXPECT_TRUE(TextHasLineBreakChar(Text, 5));
    EXPECT_FALSE(TextHasLineBreakChar(Text, 3));
    EXPECT_TRUE(TextHasHardBreak(Text + 4, 1));
    EXPECT_FALSE(TextHasHardBreak(Text, 4));   // a line break is not a hard break
}

// Two code points can share one code, as 0x2013 and 0x0096 both give 14. The answer 255 means that
// the character has no special code, which holds for ordinary letters too.
TEST(ContentItems, UnicodeToSpecialCodeTable) {
    const std::pair<char16_t, uint8_t> Cases[] = {
        {0x0009, 9},  {0x2013, 14}, {0x0096, 14}, {0x2014, 13}, {0x0097, 13}, {0x00A0, 11},
        {0x00AD, 15}, {0x2002, 18}, {0x2003, 19}, {0x2005, 20}, {0x2011, 12}, {0x2012, 255},
        {u'a', 255},  {0x000D, 255},
    };
    for (auto [Char, Code] : Cases) EXPECT_EQ(UnicodeToSpecialCode(Char), Code) << int(Char);
}

class ContentValidation : public testing::Test {
protected:
    TDoc Doc{true};
};

// Format items may follow the paragraph mark, though text may not. In the derived text, format and
// field items leave nothing, the Unicode character becomes the single byte 17 and the mark becomes
// 2.
TEST_F(ContentValidation, AcceptsWellFormedParagraphsAndPieces) {
    TField* Link = Doc.AddField(fkField, ftHyperlink);
    TStreamBuilder S;
    S.Item(csBold, 1).Run("Hello ").Item(icFieldStart, Link->Ref()).Run("world").Item(icFieldEnd, Link->Ref());
    S.Item(icUnicodeChar, 0x263A).Mark().Item(csBold, 0);
    std::string Error;
    EXPECT_TRUE(ValidateContent(S.Data(), S.Size(), TContentShape::Paragraph, &Error)) << Error;

    TMemory Text;
    DeriveTextStream(S.Data(), S.Size(), Text);
    EXPECT_EQ(ShowText(Text), "Hello world<17><2>");

    // The two shapes differ over the mark: a piece passes without one, a paragraph does not.
    TStreamBuilder Piece;
    Piece.Item(csItalic, 1).Run("abc");
    EXPECT_TRUE(ValidateContent(Piece.Data(), Piece.Size(), TContentShape::Piece));
    EXPECT_FALSE(ValidateContent(Piece.Data(), Piece.Size(), TContentShape::Paragraph));
}

TEST_F(ContentValidation, RejectsDamagedStreamsNamingTheFault) {
    // These objects are alive, so the cases using them fail for what the object is or holds, not
    // for a dead reference: the list stands where a field is due, the field where a shape is due,
    // and the section has a break kind outside 0..3.
    TSection* Bad = Doc.AddSection(0);
    Bad->SectFormat.BreakKind = 7;
    TField* Field = Doc.AddField(fkBookmark);
    TAutoList* List = Doc.AddList();
    struct TCase {
        const char* Name;
        std::string Bytes;
        const char* Says;
    };
    // Returns a copy, so the bytes outlive the temporary builder. A std::string keeps its length,
    // which matters because every item contains zero bytes.
    auto Of = [](const TStreamBuilder& B) { return B.Bytes(); };
    const TCase Cases[] = {
        {"cut item", Of(TStreamBuilder().Run("ab").Mark()).substr(0, 6), "cut short"},
        {"missing closing 1", Of(TStreamBuilder().Mark()).substr(0, 6) + "\x02", "does not end with 1"},
        {"unknown code", Of(TStreamBuilder().Item(31, 0).Mark()), "unknown item code 31"},
        {"control byte in a run", Of(TStreamBuilder().Run("a\x05").Mark()), "byte 5 in a text run"},
        {"bad special code", Of(TStreamBuilder().Item(icSpecialChar, 17).Mark()), "special character 17"},
        {"unicode out of range", Of(TStreamBuilder().Item(icUnicodeChar, 0x10000).Mark()), "out of range"},
        {"dangling field", Of(TStreamBuilder().Item(icFieldStart, 999999).Mark()), "refers to no field"},
        {"list as field", Of(TStreamBuilder().Item(icFieldStart, List->Ref()).Mark()), "refers to no field"},
        {"field as shape", Of(TStreamBuilder().Item(icShape, Field->Ref()).Mark()), "refers to no shape"},
        {"row end without row", Of(TStreamBuilder().Item(icRowEnd, 0)), "no table row"},
        {"section break kind", Of(TStreamBuilder().Item(icSectionBreak, Bad->Ref())), "kind 7 is not 0..3"},
        {"text after the mark", Of(TStreamBuilder().Mark().Run("x")), "after the paragraph end"},
        {"two marks", Of(TStreamBuilder().Mark().Mark()), "after the paragraph end"},
        {"no mark", Of(TStreamBuilder().Run("x")), "no paragraph end"},
    };
    // The message only has to contain the expected words, so the text around them may change
    // without breaking a case.
    for (const auto& C : Cases) {
        std::string Error;
        EXPECT_FALSE(ValidateContent(reinterpret_cast<const uint8_t*>(C.Bytes.data()), int32_t(C.Bytes.size()),
                                     TContentShape::Paragraph, &Error))
            << C.Name;
        EXPECT_NE(Error.find(C.Says), std::string::npos) << C.Name << ": " << Error;
    }
}

TEST_F(ContentValidation, MultiParagraphStreamRoundTrips) {
    TPar* Second = Doc.AddPar(stMain);
    TStreamBuilder One;
    One.Run("One").Mark();
    Doc.Pars[0]->SetContent(One.Data(), One.Size());
    TParFormat Centred = DefaultParFormat;
    SetParFormatField(Centred, paAlignment, 1);
    Second->ParFormat = Centred;
    TStreamBuilder Two;
    Two.Item(csBold, 1).Run("Two").Mark();
    Second->SetContent(Two.Data(), Two.Size());

    TMemory Stream;
    // The arguments are the first paragraph and a count: 0 and 2 write both paragraphs, while 1
    // and 1 further down write only "Two".
    WriteParStream(Doc, 0, 2, true, Stream);
    Stream.AppendText("tail");   // a trailing piece of a paragraph

    // The tail has no paragraph end after it, yet it comes back as a third entry, with
    // EndsParagraph false.
    const auto Read = ReadParStream(Doc, Stream.Data, Stream.Size, DefaultParFormat);
    ASSERT_EQ(Read.size(), 3u);
    EXPECT_EQ(ShowText(Read[0].Par->TextBytes()), "One<2>");
    EXPECT_EQ(ShowText(Read[1].Par->TextBytes()), "Two<2>");
    EXPECT_TRUE(ParFormatsEqual(Read[1].Par->ParFormat, Centred));
    EXPECT_TRUE(Read[1].EndsParagraph && Read[1].HasParFormat);
    EXPECT_EQ(ShowText(Read[2].Par->TextBytes()), "tail");
    EXPECT_FALSE(Read[2].EndsParagraph);

    // Without formats the reader takes the fallback format.
    TMemory Plain;
    WriteParStream(Doc, 1, 1, false, Plain);
    const auto Single = ReadParStream(Doc, Plain.Data, Plain.Size, DefaultTableParFormat);
    ASSERT_EQ(Single.size(), 1u);
    EXPECT_FALSE(Single[0].HasParFormat);
    EXPECT_TRUE(ParFormatsEqual(Single[0].Par->ParFormat, DefaultTableParFormat));
}

TEST_F(ContentValidation, DamagedMultiParagraphStreamsAreRefused) {
    // A paragraph end byte inside an item's value is not a paragraph end.
    TField* F = Doc.AddField(fkBookmark);
    // The size value 29 equals StreamParEnd, so a splitter must step over items whole; a search
    // for the bare byte would cut inside this one. The real end closes the stream and leaves no
    // empty piece behind it.
    TStreamBuilder Fine;
    Fine.Item(csSize, 29).Run("a").Mark().Byte(StreamParEnd);
    EXPECT_EQ(SplitParStream(Fine.Data(), Fine.Size()).size(), 1u);

    const std::string Damaged[] = {
        TStreamBuilder().Run("a").Byte(StreamParEnd).Bytes(),                               // 29 without a mark
        TStreamBuilder().Run("a").Mark().Byte(StreamParEnd).Byte(StreamParFormat).Run("xy").Bytes(),  // format cut short
        TStreamBuilder().Run("a").Mark().Run("b").Byte(StreamParEnd).Bytes(),               // text after the mark
        TStreamBuilder().Run("a").Byte(StreamParFormat).Bytes(),                            // 30 without 29
        TStreamBuilder().Run("a").Mark().Bytes(),                                           // last piece holds a mark
        TStreamBuilder().Item(icFieldEnd, F->Ref() + 1000).Mark().Byte(StreamParEnd).Bytes(),
    };
    // Splitting also validates each piece: the last case is laid out correctly and fails only
    // because its field reference resolves to nothing.
    for (size_t I = 0; I < std::size(Damaged); ++I)
        EXPECT_THROW(SplitParStream(reinterpret_cast<const uint8_t*>(Damaged[I].data()), int32_t(Damaged[I].size())),
                     Exception)
            << "case " << I;

    // Trailing paragraphs taken out of the document may close with the text's
    // last paragraph, kept without its mark: allowed there, and only last.
    auto Split = [](const std::string& B, bool LastMayLackEnd) {
        return SplitParStream(reinterpret_cast<const uint8_t*>(B.data()), int32_t(B.size()), LastMayLackEnd);
    };
    // The first paragraph is complete, while "b" has its end byte but no mark. That end byte is
    // what still makes the second piece count as ending a paragraph.
    const std::string Unmarked = TStreamBuilder().Run("a").Mark().Byte(StreamParEnd).Run("b").Byte(StreamParEnd).Bytes();
    const auto Pieces = Split(Unmarked, true);
    ASSERT_EQ(Pieces.size(), 2u);
    EXPECT_TRUE(Pieces[1].EndsParagraph);
    EXPECT_THROW(Split(Unmarked, false), Exception);
    // Here the unmarked paragraph comes first, so the allowance does not cover it.
    EXPECT_THROW(Split(TStreamBuilder().Run("b").Byte(StreamParEnd).Run("a").Mark().Byte(StreamParEnd).Bytes(), true),
                 Exception);
    // The allowance waives only the missing mark. Text behind a mark within the same paragraph is
    // still refused.
    EXPECT_THROW(Split(TStreamBuilder().Run("b").Mark().Run("c").Byte(StreamParEnd).Bytes(), true), Exception);
}

} // namespace
} // namespace qv
