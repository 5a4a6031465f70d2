/*
 * Checks the page, section, number-text and list code on values built in memory, with no layout or
 * file reading. Page parameters are initialised, pushed out of range and clamped, then column
 * positions are computed from a section format and page parameters. Number texts are compared with
 * literal strings and with lengths derived from the cap. List levels are compared directly, under
 * flags, and after a copy into another document. Inside a test the objects carry over from step to
 * step, so moving or removing an assignment changes what later checks see.
 */
#include "document/Doc.h"
#include "document/Fields.h"
#include "document/Lists.h"
#include "document/Sections.h"
#include "document/Shape.h"

#include <gtest/gtest.h>

namespace qv {
namespace QV_FILE_NS {

TEST(PageParams, DefaultsAreALetterPageWithInchMargins) {
    TPageParams P;
    InitPageParams(P);
    EXPECT_EQ(P.PageWidth, 12240);
    EXPECT_EQ(P.PageHeight, 15840);
    EXPECT_EQ(P.TextWidth, 9360);
    EXPECT_EQ(P.HeaderDistance, 720);
    EXPECT_EQ(P.LineNumberStart, 1);
    EXPECT_EQ(P.LineNumberCountBy, 0);
}

TEST(PageParams, ClampKeepsTheTextAreaOnThePage) {
    TPageParams P;
    InitPageParams(P);
    P.PageWidth = 1000;
    P.PageHeight = 99999;
    ClampPageParams(P);
    EXPECT_EQ(P.PageWidth, 1440);
    EXPECT_EQ(P.PageHeight, 31680);

    // Starts afresh, because the first clamp has already changed the page size that the margin
    // limits depend on.
    InitPageParams(P);
    P.LeftMargin = 20000;
    P.TopMargin = -5;
    P.HeaderDistance = 99999;
    ClampPageParams(P);
    // The left margin stops 180 short of the page width, 12240 - 180 = 12060, and the right margin
    // gives way down to 0 to keep that strip of text.
    EXPECT_EQ(P.LeftMargin, 12060);
    EXPECT_EQ(P.RightMargin, 0);
    EXPECT_EQ(P.TopMargin, 0);
    EXPECT_EQ(P.HeaderDistance, 15840 * 40 / 100);
}

TEST(Sections, DefaultsAssignAndColumns) {
    TDoc Doc(true);
    // Sections holds smart pointers, so this reference stays valid when AddSection grows the
    // container.
    TSection& A = *Doc.Sections[0];
    EXPECT_EQ(A.SectFormat.BreakKind, sbNewPage);
    EXPECT_EQ(A.PageNumberStart, -1);
    EXPECT_EQ(A.FootnoteSettings.Placement, 1);
    EXPECT_EQ(A.EndnoteSettings.Placement, 3);
    EXPECT_EQ(A.EndnoteSettings.NumberStyle, 2);

    TSection* B = Doc.AddSection(0);
    TField* Header = Doc.AddField(fkStory);
    B->HeaderFooters[hfHeader] = Header;
    A.SectFormat.ColumnCount = 3;
    A.PageParams.LeftMargin = 1000;
    B->Assign(A);
    EXPECT_EQ(B->SectFormat.ColumnCount, 3);
    EXPECT_EQ(B->PageParams.LeftMargin, 1000);
    EXPECT_EQ(B->HeaderFooters[hfHeader], Header);   // headers and footers stay

    TSectionFormat F = DefaultSectionFormat;
    TPageParams P;
    InitPageParams(P);
    TColumnPosition C;
    GetColumnPosition(F, P, 0, C);
    EXPECT_EQ(C.Width, 9360);
    EXPECT_EQ(C.AreaRight, 9360);

    F.ColumnCount = 2;
    GetColumnPosition(F, P, 1, C);
    EXPECT_EQ(C.Width, (9360 - 720) / 2);
    EXPECT_EQ(C.Left, 4320 + 720);
    // Inner edges of a column's area lie halfway into the gap: the second column starts at 5040,
    // and half of 720 is 360. The outer edge has no gap and ends with the text at 9360.
    EXPECT_EQ(C.AreaLeft, 5040 - 360);
    EXPECT_EQ(C.AreaRight, 5040 + 4320);

    // The space between equal columns is limited to 70 % of the width per gap.
    F.ColumnSpacing = 9000;
    GetColumnPosition(F, P, 0, C);
    EXPECT_EQ(C.SpaceAfter, 9360 * 7 / 10);

    F.EqualColumns = 0;
    F.ColumnCount = 3;
    F.Columns[0] = {0, 2000, 500, 0, 0};
    F.Columns[1] = {0, 3000, 300, 0, 0};
    F.Columns[2] = {0, 1000, 0, 0, 0};
    GetColumnPosition(F, P, 2, C);
    // Unequal columns add up the widths and gaps before them: 2000 + 500 + 3000 + 300 = 5800. The
    // area reaches back by half of the preceding gap, 300 / 2 = 150.
    EXPECT_EQ(C.Left, 5800);
    EXPECT_EQ(C.Width, 1000);
    EXPECT_EQ(C.AreaLeft, 5800 - 150);
    EXPECT_EQ(C.AreaRight, 6800);

    F.ColumnCount = 100000;   // a count from a damaged file
    GetColumnPosition(F, P, 99999, C);
    EXPECT_EQ(C.Width, 0);
}

TEST(NumberTexts, StylesAndSymbolSequence) {
    struct TCase {
        int32_t Number, Style;
        const char* Text;
    };
    // Letters repeat rather than count in base 26: 28 is the second letter, (28 - 1) % 26 = 1,
    // written 27 / 26 + 1 = 2 times. Style 9 does the same with a cycle of four symbols, so 5 is
    // the first one doubled. Zero gives an empty text in both.
    const TCase ListCases[] = {
        {27, nsDecimal, "27"},    {27, nsUpperRoman, "XXVII"}, {1994, nsLowerRoman, "mcmxciv"},
        {27, nsUpperLetter, "AA"}, {53, nsUpperLetter, "AAA"}, {28, nsLowerLetter, "bb"},
        {0, nsLowerLetter, ""},   {1, 9, "*"},                 {4, 9, "\xA7"},
        {5, 9, "**"},             {6, 9, "\x86\x86"},          {0, 9, ""},
    };
    for (const auto& C : ListCases) EXPECT_EQ(ListNumberText(C.Number, C.Style), C.Text) << C.Number << "/" << C.Style;

    EXPECT_EQ(NumberToStyledText(4, ntArabic), "4");
    EXPECT_EQ(NumberToStyledText(4, ntLowerLetters), "d");
    EXPECT_EQ(NumberToStyledText(4, ntUpperLetters), "D");
    EXPECT_EQ(NumberToStyledText(4, ntLowerRoman), "iv");
    EXPECT_EQ(NumberToStyledText(4, ntUpperRoman), "IV");

    // Numbers from files are capped before letters and numerals are built.
    EXPECT_EQ(ListNumberText(2000000000, nsUpperLetter).size(), size_t((MaxStyledNumber - 1) / 26 + 1));
    // Uncapped, INT32_MAX would need over two million M's for its thousands alone.
    EXPECT_LT(NumberToStyledText(INT32_MAX, ntUpperRoman).size(), 64u);
    EXPECT_EQ(ListNumberText(INT32_MAX, 9).size(), size_t((MaxStyledNumber + 3) / 4));
}

TEST(Lists, LevelKindsAndSingleLevelLists) {
    TAutoList L;
    EXPECT_EQ(L.Levels[8].StartNumber, 1);
    EXPECT_EQ(L.Levels[3].CharFormat[csBold], UnsetInt32);
    EXPECT_TRUE(ParFormatIsClear(L.Levels[3].ParFormat));
    EXPECT_EQ(L.Kind(), 2);

    L.SingleLevel = 1;
    EXPECT_TRUE(L.IsNumberLevel(5));   // level 0 answers for every level
    EXPECT_EQ(L.Kind(), 1);
    EXPECT_FALSE(L.IsBulletOnly());
    // With SingleLevel set, only level 0 counts, so the decimal style put on level 5 below changes
    // nothing.
    L.Levels[0].NumberStyle = 23;
    L.Levels[5].NumberStyle = nsDecimal;
    EXPECT_TRUE(L.IsBulletLevel(5));
    EXPECT_EQ(L.Kind(), 0);
    EXPECT_TRUE(L.IsBulletOnly());
    EXPECT_TRUE(IsNumberStyle(nsNone));
}

TEST(Lists, SameFormatFlags) {
    TDoc Doc(true);
    TAutoList A, B;
    A.Levels[2].StartNumber = 5;
    EXPECT_FALSE(A.SameFormat(B, 0));
    EXPECT_TRUE(A.SameFormat(B, lcIgnoreStartNumbers));

    // Evens out the start numbers, leaving the level text as the only difference for the next
    // checks.
    B.Levels[2].StartNumber = 5;
    B.Levels[4].LevelText = u"\x04)";
    EXPECT_FALSE(A.SameFormat(B, 0));
    EXPECT_TRUE(A.SameFormat(B, lcNumberStylesOnly));
    B.Levels[4].NumberStyle = nsLowerRoman;
    EXPECT_FALSE(A.SameFormat(B, lcNumberStylesOnly));

    // Picture bullets compare by their bytes.
    TShape* P1 = Doc.AddShape();
    TShape* P2 = Doc.AddShape();
    P1->Picture->StoreData({}, "png!", 4);
    P2->Picture->StoreData({}, "png!", 4);
    EXPECT_TRUE(SamePictureBullet(P1, P2));
    EXPECT_FALSE(SamePictureBullet(P1, nullptr));
    EXPECT_TRUE(SamePictureBullet(nullptr, nullptr));
    P2->Picture->StoreData({}, "gif!", 4);
    EXPECT_FALSE(SamePictureBullet(P1, P2));

    TAutoList C;
    C.SingleLevel = 1;
    C.Levels[0].PictureBullet = P1;
    TDoc Other(true);
    TAutoList D;
    D.AssignCopyingPictures(C, Other);
    ASSERT_NE(D.Levels[0].PictureBullet, nullptr);
    // The copy is a separate shape owned by the target document, so the pointers differ, yet
    // SameFormat still holds because pictures are compared by content.
    EXPECT_NE(D.Levels[0].PictureBullet, P1);
    EXPECT_EQ(D.Levels[0].PictureBullet->Doc, &Other);
    EXPECT_TRUE(D.SameFormat(C, 0));
}

} // namespace
} // namespace qv
