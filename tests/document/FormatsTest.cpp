#include "document/Formats.h"
#include "document/Services.h"

#include <gtest/gtest.h>

namespace qv {
namespace QV_FILE_NS {

TEST(ParFormat, AttributesReadSignExtendedWithWidthMarkers) {
    TParFormat F = DefaultParFormat;
    SetParFormatField(F, paAlignment, 3);
    SetParFormatField(F, paFirstIndent, -360);
    EXPECT_EQ(GetParFormatField(F, paAlignment), 3);
    EXPECT_EQ(GetParFormatField(F, paFirstIndent), -360);
    UnsetParFormatField(F, paAlignment);
    EXPECT_EQ(F.Bytes[10], 0x80);
    EXPECT_EQ(GetParFormatField(F, paAlignment), UnsetInt32);
    EXPECT_TRUE(IsParFormatFieldUnset(F, paAlignment));

    // The tab attribute is 2 bytes: unset writes 0x8000, a large value keeps its low 16 bits.
    SetParFormatField(F, paTabs, UnsetInt32);
    EXPECT_EQ(F.Bytes[25], 0x00);
    EXPECT_EQ(F.Bytes[26], 0x80);
    SetParFormatField(F, paTabs, 70000);
    EXPECT_EQ(GetParFormatField(F, paTabs), int32_t(int16_t(70000 & 0xFFFF)));
    // Neighbours of the packed attributes are untouched.
    EXPECT_EQ(GetParFormatField(F, paOutlineLevel), 9);
    EXPECT_EQ(GetParFormatField(F, paList), 0);

    // 4-byte attributes come back as stored.
    SetParFormatField(F, paShading, 0x00123456);
    EXPECT_EQ(GetParFormatField(F, paShading), 0x00123456);
    EXPECT_EQ(GetParFormatField(DefaultParFormat, paShading), int32_t(0xFF000000));
}

TEST(ParFormat, AttributeTablePacksFortyBytesWithoutGaps) {
    int32_t Next = 0;
    for (const auto& A : ParAttrTable) {
        EXPECT_EQ(A.Offset, Next);
        Next += A.Width;
    }
    EXPECT_EQ(Next, ParFormatSize);
}

TEST(ParFormat, MergeFunctionsWorkAttributeByAttribute) {
    TParFormat Partial = ClearParFormat;
    SetParFormatField(Partial, paLeftIndent, 720);
    SetParFormatField(Partial, paAlignment, 1);

    TParFormat Full = DefaultParFormat;
    ParFormatOverwriteSet(Full, Partial);
    EXPECT_EQ(GetParFormatField(Full, paLeftIndent), 720);
    EXPECT_EQ(GetParFormatField(Full, paAlignment), 1);
    EXPECT_EQ(GetParFormatField(Full, paLineSpacing), 240);

    TParFormat Filled = Partial;
    ParFormatFillUnset(Filled, DefaultParFormat);
    EXPECT_TRUE(ParFormatsEqual(Filled, Full));
    EXPECT_FALSE(ParFormatIsClear(Partial));
    EXPECT_TRUE(ParFormatIsClear(ClearParFormat));

    TParFormat Common = Full;
    ParFormatIntersect(Common, DefaultParFormat);
    EXPECT_TRUE(IsParFormatFieldUnset(Common, paLeftIndent));
    EXPECT_TRUE(IsParFormatFieldUnset(Common, paAlignment));
    EXPECT_EQ(GetParFormatField(Common, paLineSpacing), 240);
}

TEST(ParFormat, UnsetEqualTreatsIndentsAndSpacingAsPairs) {
    struct TCase {
        int32_t First, Left, BaseFirst, BaseLeft;
        bool FirstUnset, LeftUnset;
    };
    const TCase Cases[] = {
        {0, 720, 0, 360, true, false},      // different left indents, both first lines 0
        {0, 720, 360, 360, false, false},   // first lines 0 and 360: neither
        {-360, 720, -360, 720, true, true}, // both equal: both
    };
    for (const auto& C : Cases) {
        TParFormat F = DefaultParFormat, Base = DefaultParFormat;
        SetParFormatField(F, paFirstIndent, C.First);
        SetParFormatField(F, paLeftIndent, C.Left);
        SetParFormatField(Base, paFirstIndent, C.BaseFirst);
        SetParFormatField(Base, paLeftIndent, C.BaseLeft);
        ParFormatUnsetEqual(F, Base);
        EXPECT_EQ(IsParFormatFieldUnset(F, paFirstIndent), C.FirstUnset) << C.First << "/" << C.Left;
        EXPECT_EQ(IsParFormatFieldUnset(F, paLeftIndent), C.LeftUnset) << C.First << "/" << C.Left;
    }
    // Line spacing goes only as a pair; the other attributes one by one.
    TParFormat F = DefaultParFormat, Base = DefaultParFormat;
    SetParFormatField(F, paLineSpacing, 360);
    SetParFormatField(F, paSpaceAfter, 120);
    ParFormatUnsetEqual(F, Base);
    EXPECT_EQ(GetParFormatField(F, paLineSpacing), 360);
    EXPECT_EQ(GetParFormatField(F, paLineRule), 1);
    EXPECT_EQ(GetParFormatField(F, paSpaceAfter), 120);
    EXPECT_TRUE(IsParFormatFieldUnset(F, paOutlineLevel));
    EXPECT_TRUE(IsParFormatFieldUnset(F, paShading));
}

// Two entries of one face in two character sets: 4 and 5 share family 40.
int32_t FamilyOfTestFont(int32_t Font) { return Font == 4 || Font == 5 ? 40 : Font; }

class CharFormatWithFontTable : public testing::Test {
protected:
    TFontTableQueries Saved;
    void SetUp() override {
        Saved = InstalledFontTableQueries();
        TFontTableQueries Q;
        Q.Family = FamilyOfTestFont;
        SetFontTableQueries(Q);
    }
    void TearDown() override { SetFontTableQueries(Saved); }
};

TEST_F(CharFormatWithFontTable, FontsOfOneFamilyCountAsTheSameFontWhenMerging) {
    TCharFormat A = DefaultCharFormat, B = DefaultCharFormat;
    A[csFont] = 4;
    B[csFont] = 5;
    EXPECT_FALSE(CharFormatsEqual(A, B));   // equality is exact

    TCharFormat Common = A;
    CharFormatIntersect(Common, B);
    EXPECT_EQ(Common[csFont], 4);
    EXPECT_FALSE(CharFormatHasUnset(Common));

    B[csFont] = 6;
    B[csBold] = 1;
    Common = A;
    CharFormatIntersect(Common, B);
    EXPECT_EQ(Common[csFont], UnsetInt32);
    EXPECT_EQ(Common[csBold], UnsetInt32);
    EXPECT_EQ(Common[csSize], 24);

    TCharFormat Own = A;
    TCharFormat Base = DefaultCharFormat;
    Base[csFont] = 5;
    Own[csItalic] = 1;
    CharFormatUnsetEqual(Own, Base);
    EXPECT_EQ(Own[csFont], UnsetInt32);
    EXPECT_EQ(Own[csItalic], 1);
    EXPECT_EQ(Own[csSize], UnsetInt32);
}

TEST(CharFormat, ClearFillAndOverwrite) {
    TCharFormat F;
    CharFormatClear(F);
    EXPECT_TRUE(CharFormatIsClear(F));
    F[csBold] = 1;
    F[csSize] = 30;
    EXPECT_FALSE(CharFormatIsClear(F));
    EXPECT_TRUE(CharFormatHasUnset(F));

    TCharFormat Full = DefaultCharFormat;
    CharFormatOverwriteSet(Full, F);
    EXPECT_EQ(Full[csBold], 1);
    EXPECT_EQ(Full[csSize], 30);
    EXPECT_EQ(Full[csScale], 100);

    CharFormatFillUnset(F, DefaultCharFormat);
    EXPECT_TRUE(CharFormatsEqual(F, Full));
}

TEST(FormatConstants, TheStartUpLanguageReachesEveryDerivedFormat) {
    // The constants are built again for the user's language at start-up; the
    // formats derived from the default must follow it, while the writers' base
    // leaves the language out so that every run states its own.
    struct TRestore {
        ~TRestore() { InitFormatConstants(1033); }
    } Restore;
    InitFormatConstants(1031);
    EXPECT_EQ(DefaultCharFormat[csLanguage], 1031);
    EXPECT_EQ(LayoutBaseCharFormat[csLanguage], 1031);
    EXPECT_EQ(BoldCharFormat[csLanguage], 1031);
    EXPECT_EQ(BoldCharFormat[csBold], 1);
    EXPECT_EQ(WriterBaseCharFormat[csLanguage], 0);
    EXPECT_EQ(WriterBaseCharFormat[csFont], UnsetInt32);
    // Text typed into a new document is 12-point automatic colour without a character style.
    TCharFormat Typed = ClearCharFormat;
    CharFormatFillUnset(Typed, DefaultCharFormat);
    EXPECT_EQ(Typed[csSize], 24);
    EXPECT_EQ(Typed[csTextColor], ColorAutomatic);
    EXPECT_EQ(Typed[csCharStyle], -1);
    // A paragraph of a table differs from the default only by its level; the
    // DOC writer's base keeps widow control that RTF states explicitly.
    TParFormat Table = DefaultTableParFormat;
    SetParFormatField(Table, paTableLevel, 0);
    EXPECT_TRUE(ParFormatsEqual(Table, DefaultParFormat));
    EXPECT_EQ(GetParFormatField(DocWriterBaseParFormat, paWidowControl), 1);
    EXPECT_EQ(GetParFormatField(RtfWriterBaseParFormat, paWidowControl), 0);
    EXPECT_TRUE(IsParFormatFieldUnset(DocWriterBaseParFormat, paAlignment));
}

} // namespace
} // namespace qv
