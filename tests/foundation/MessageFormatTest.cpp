#include "foundation/MessageFormat.h"

#include <gtest/gtest.h>

namespace qv {
namespace QV_FILE_NS {

// Every character is 10 pixels wide, 12 in bold: layout decisions are plain sums.
class TFixedMeasurer : public TMessageMeasurer {
public:
    int32_t TextWidth(const std::string& Text, const TMessageFormat& Format) override {
        return int32_t(Text.size()) * (Format.Bold ? 12 : 10);
    }
    int32_t TextHeight(const std::string&, const TMessageFormat&) override { return 14; }
};

std::vector<std::string> MessageLineTexts(const std::string& Text, int32_t Width) {
    TFixedMeasurer Measurer;
    std::vector<std::string> Result;
    for (const TMessageLine& Line : LayoutMessageText(Text, Width, TMessageFormat{}, Measurer))
        Result.push_back(StripMessageFormatCodes(Text.substr(size_t(Line.Start), size_t(Line.Length))));
    return Result;
}

TEST(MessageFormat, CodesSwitchStylesAndColours) {
    std::string Text = "^bword^d plain ^R^ired^A^i";
    TFixedMeasurer Measurer;
    auto Lines = LayoutMessageText(Text, 1000, TMessageFormat{}, Measurer);
    ASSERT_EQ(Lines.size(), 1u);
    auto Runs = MessageLineRuns(Text, Lines[0], TMessageFormat{});
    ASSERT_EQ(Runs.size(), 3u);
    EXPECT_EQ(Runs[0].Text, "word");
    EXPECT_EQ(Runs[0].Format.Bold, 1);
    EXPECT_EQ(Runs[1].Text, " plain ");
    EXPECT_EQ(Runs[1].Format, TMessageFormat{});
    EXPECT_EQ(Runs[2].Text, "red");
    EXPECT_EQ(Runs[2].Format.ColorIndex, 6);
    EXPECT_EQ(Runs[2].Format.Italic, 1);
    EXPECT_EQ(MessageFormatColor(6, RGB(1, 2, 3)), RGB(255, 0, 0));
    EXPECT_EQ(MessageFormatColor(9, RGB(1, 2, 3)), RGB(100, 149, 237));
    EXPECT_EQ(MessageFormatColor(5, RGB(1, 2, 3)), RGB(1, 2, 3));
}

TEST(MessageFormat, UnknownCodesAndCaretsVanish) {
    EXPECT_EQ(MessageLineTexts("ab^xcd", 1000), std::vector<std::string>{"abcd"});
    EXPECT_EQ(MessageLineTexts("a^^b", 1000), std::vector<std::string>{"ab"});
    EXPECT_EQ(StripMessageFormatCodes("end^"), "end");
    TMessageFormat Format;
    EXPECT_FALSE(ApplyMessageFormatCode('x', Format, TMessageFormat{}));
    EXPECT_EQ(Format, TMessageFormat{});
}

TEST(MessageFormat, LineBreaksAndWrapping) {
    // Two letters separated by two breaks: the letter, an empty line, the letter.
    EXPECT_EQ(MessageLineTexts("a^p^pb", 1000), (std::vector<std::string>{"a", "", "b"}));
    // Words wrap at blanks; a run that just fits stays.
    EXPECT_EQ(MessageLineTexts("aa bb cc", 60), (std::vector<std::string>{"aa bb ", "cc"}));
    // A word longer than the width stands alone and overflows; the next word wraps.
    EXPECT_EQ(MessageLineTexts("abcdefgh ij", 50), (std::vector<std::string>{"abcdefgh ", "ij"}));
    // A one-letter word reaching past the edge stays at the end of the line.
    EXPECT_EQ(MessageLineTexts("abc d e", 45), (std::vector<std::string>{"abc d ", "e"}));
    // Lines tile the text, codes included, and each keeps the format at its start.
    std::string Text = "^bone two^d three";
    TFixedMeasurer Measurer;
    auto Lines = LayoutMessageText(Text, 60, TMessageFormat{}, Measurer);
    ASSERT_EQ(Lines.size(), 3u);   // "one ", "two ", "three"
    for (size_t I = 1; I < Lines.size(); ++I) EXPECT_EQ(Lines[I - 1].Start + Lines[I - 1].Length, Lines[I].Start);
    EXPECT_EQ(Lines.back().Start + Lines.back().Length, int32_t(Text.size()));
    EXPECT_EQ(Lines[1].StartFormat.Bold, 1);
    EXPECT_EQ(Lines[2].StartFormat.Bold, 0);
}

TEST(MessageFormat, NarrowerNeverHasFewerLines) {
    std::string Text = "By checking the ^bDo not ask again^d box you have instructed the program not to ask "
                       "this question again.^p^pCaution!";
    size_t Previous = 0;
    for (int32_t Width = 400; Width >= 20; Width -= 5) {
        size_t Count = MessageLineTexts(Text, Width).size();
        EXPECT_GE(Count, Previous) << Width;
        Previous = Count;
    }
    // Even narrower than a character, every line takes at least one and layout ends.
    EXPECT_EQ(MessageLineTexts("abc", 1).size(), 1u);
    EXPECT_EQ(MessageLineTexts("a b c", 1).size(), 3u);
}

} // namespace
} // namespace qv
