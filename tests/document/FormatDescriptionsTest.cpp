/*
 * Checks the text that DescribeFormatting builds from a character format and a paragraph format.
 * Each test fills slots of the fixture's two formats and compares the whole string, with parts
 * joined by "; ". Unset slots add nothing, and the flags add parts for switched-off attributes,
 * no-break spaces or a colour prefix. Lengths follow the global measurement unit, which the
 * fixture fixes before a test and restores after it.
 */
#include "document/BorderSets.h"
#include "document/Doc.h"
#include "document/FormatDescriptions.h"
#include "document/Lists.h"
#include "document/TabManager.h"
#include "foundation/Options.h"

#include <gtest/gtest.h>

namespace qv {
namespace QV_FILE_NS {

// GoogleTest builds a new fixture object for each test, so SavedUnit is read before SetUp changes
// the option, and TearDown can put it back even if a test has chosen another unit.
class Describe : public ::testing::Test {
protected:
    TCharFormat C;
    TParFormat P = ClearParFormat;
    uint8_t SavedUnit = Options.General.Measurements;
    void SetUp() override {
        CharFormatClear(C);
        Options.General.Measurements = 0;   // centimetres
    }
    void TearDown() override { Options.General.Measurements = SavedUnit; }
    AnsiString Text(int32_t Flags = 0) {
        // The output starts with old text, so an empty or exact result proves that the call
        // replaces the string and does not append to it.
        AnsiString Out = "stale";
        DescribeFormatting(C, P, "; ", Out, Flags);
        return Out;
    }
};

TEST_F(Describe, NothingSetSaysNothing) { EXPECT_EQ(Text(), ""); }

TEST_F(Describe, CharacterSlots) {
    // The values show the units: size 21 is in half points, 10.5 pt, and spacing 30 is in
    // twentieths, 1.5 pt, while -3 is -0.15 and is shown as -0.2. Kerning 25 is cut down to 12 pt.
    // Character style and language give no text.
    struct Case { int Slot; int32_t Value; const char* Expected; } Cases[] = {
        {csSize, 21, "font size: 10.5 pt"},     {csBold, 0, "not bold"},
        {csItalic, 1, "italic"},                {csUnderline, ulDouble, "double underline"},
        {csUnderline, 55, "thick long dash underline"},
        {csSmallCaps, 0, "no small caps"},      {csEngrave, 1, "engrave"},
        {csHighlight, HighlightAny, "highlight color: (Any)"},
        {csHighlight, HighlightNone, "highlight color: (None)"},
        {csScript, 2, "subscript"},             {csScript, 0, "no scripts"},
        {csScale, 100, "no character scaling"}, {csScale, 150, "character scale: 150%"},
        {csSpacing, -3, "character spacing: -0.2 pt"}, {csSpacing, 30, "character spacing: 1.5 pt"},
        {csSpacing, 0, "normal character spacing"},
        {csOffset, -3, "vertical offset down: 3 pt"}, {csOffset, 2, "vertical offset up: 2 pt"},
        {csKerning, 0, "no kerning"},           {csKerning, 25, "kerning: 12 pt and greater"},
        {csCharStyle, 3, ""},                   {csLanguage, 1033, ""},
    };
    for (const auto& K : Cases) {
        // Without this the slots of earlier cases would stay set and add their own parts to the
        // string.
        CharFormatClear(C);
        C[K.Slot] = K.Value;
        EXPECT_EQ(Text(), K.Expected) << int(K.Slot);
    }
}

TEST_F(Describe, StrikeAndDoubleStrikeDependOnEachOther) {
    C[csStrike] = 0;
    C[csDoubleStrike] = 0;
    EXPECT_EQ(Text(), "not strike");
    EXPECT_EQ(Text(dfSwitchedOff), "not strike; not double strike");
    C[csDoubleStrike] = 1;
    EXPECT_EQ(Text(), "double strike");
    EXPECT_EQ(Text(dfSwitchedOff), "not strike; double strike");
}

TEST_F(Describe, ParagraphIndentsInTheUsersUnit) {
    SetParFormatField(P, paFirstIndent, -360);
    SetParFormatField(P, paLeftIndent, 720);
    // The left indent shown is that of the leftmost line: 720 - 360 = 360 twips, or 0.635 cm,
    // shown as 0.64. With no outdent the full 720 gives 1.27 cm.
    EXPECT_EQ(Text(), "first line outdent: 0.64 cm; left indent: 0.64 cm");
    // The literal is split because "c" is a hex digit and would otherwise be taken into the \xA0
    // escape.
    EXPECT_EQ(Text(dfNoBreakSpaces), "first line outdent: 0.64\xA0" "cm; left indent: 0.64\xA0" "cm");
    SetParFormatField(P, paFirstIndent, 0);
    EXPECT_EQ(Text(), "no first line indent/outdent; left indent: 1.27 cm");
}

TEST_F(Describe, SpacingAlignmentAndToggles) {
    struct Case { int Attr; int32_t Value; const char* Expected; } Cases[] = {
        {paAlignment, 1, "centered alignment"}, {paAlignment, 3, "justified alignment"},
        {paKeepWithNext, 0, "do not keep with next paragraph"}, {paWidowControl, 1, "widow/orphan control"},
        {paNoHyphenation, 0, "\"do not hyphenate\" turned off"},
        {paSpaceBefore, -20, "spacing before: Auto"}, {paSpaceAfter, 120, "spacing after: 6 pt"},
        {paContextualSpacing, 1, "don't add space between paragraphs of the same style"},
        {paNoLineNumbers, 0, "don't suppress line numbers"},
        {paOutlineLevel, 9, "outline level: body text"}, {paOutlineLevel, 2, "outline level: 3"},
        {paShading, -1, "no paragraph shading"}, {paBorders, 0, "no paragraph borders"},
        {paStyle, 4, ""}, {paListLevel, 2, ""},
    };
    for (const auto& K : Cases) {
        P = ClearParFormat;
        SetParFormatField(P, K.Attr, K.Value);
        EXPECT_EQ(Text(), K.Expected) << int(K.Attr);
    }
    P = ClearParFormat;
    SetParFormatField(P, paLineSpacing, 360);
    SetParFormatField(P, paLineRule, 1);
    // With line rule 1 the spacing counts 240 to a line, so 360 is 1.5. With rule 0 a negative
    // value is an exact height in twentieths of a point: -240 is 12 pt.
    EXPECT_EQ(Text(), "1.5 lines spacing");
    SetParFormatField(P, paLineSpacing, -240);
    SetParFormatField(P, paLineRule, 0);
    EXPECT_EQ(Text(), "line spacing exactly: 12 pt");
    SetParFormatField(P, paLineSpacing, 300);
    SetParFormatField(P, paLineRule, 1);
    EXPECT_EQ(Text(), "single line spacing multiple: 1.25");
    // Line spacing can't be read without its rule, so the value 300 alone gives no text.
    UnsetParFormatField(P, paLineRule);
    EXPECT_EQ(Text(), "");
}

TEST_F(Describe, TabsBordersAndLists) {
    Options.General.Measurements = 1;   // inches
    TTabTable Tabs{{PackTabStop(720, tkLeft, 0), PackTabStop(1440, tkDecimal, 0)}};
    SetParFormatField(P, paTabs, TabManager().InternTabList(Tabs));
    EXPECT_EQ(Text(), "tab stops: 0.5\", 1\" decimal");
    SetParFormatField(P, paTabs, 0);
    EXPECT_EQ(Text(), "");
    EXPECT_EQ(Text(dfSwitchedOff), "no tab stops");

    P = ClearParFormat;
    TBorderSet Set;
    InitBorderSet(Set);
    Set.Borders[bsTop].Type = btSingle;
    Set.Borders[bsTop].Width = 15;
    Set.Borders[bsTop].Color = 0x0000FF;
    Set.Borders[bsBottom].Type = btDouble;
    Set.Borders[bsBottom].Width = 30;
    Set.Borders[bsLeft].Type = btSingle;
    Set.Borders[bsLeft].Width = 7;
    SetParFormatField(P, paBorders, FindOrAddBorderSet(Set));
    // The sides come in a fixed order, whatever order they were set in. Widths are in twentieths
    // of a point: 15 is 3/4 pt, 30 is 1 1/2 pt, and 7 has no such fraction and is shown as 0.35.
    EXPECT_EQ(Text(), "paragraph borders: left - 0.35 pt auto, top - 3/4 pt red, right - no border, "
                      "bottom - 1 1/2 pt auto, inside - no border");

    P = ClearParFormat;
    TDoc Doc(true);
    TAutoList* Outline = Doc.AddList();
    SetParFormatField(P, paList, Outline->Ref());
    SetParFormatField(P, paListLevel, 2);
    EXPECT_EQ(Text(), "outline list (level 3)");
    Outline->SingleLevel = 1;
    Outline->Levels[0].NumberStyle = 23;
    // The paragraph is still at level 2, but a single-level list is named without a level.
    EXPECT_EQ(Text(), "simple bulleted list");
}

TEST_F(Describe, ColourPrefixForSwatches) {
    C[csTextColor] = 0x0000FF;
    EXPECT_EQ(Text(), "font color: red");
    // The prefix holds the colour value in decimal, 0x0000FF as 255, between \x13 characters. The
    // literal is split so that the digits don't join the escape.
    EXPECT_EQ(Text(dfColorPrefix), "font color: \x13" "255\x13 red");
    C[csTextColor] = ColorAutomatic;
    EXPECT_EQ(Text(dfColorPrefix), "font color: auto");
}

} // namespace
} // namespace qv
