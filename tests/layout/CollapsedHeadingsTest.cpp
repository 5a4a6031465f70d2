// Collapsed headings: which paragraphs a collapsed heading hides and opening them.
#include "document/Doc.h"
#include "document/Par.h"
#include "tests/document/EditTestSupport.h"

#include <gtest/gtest.h>

namespace qv {
namespace QV_FILE_NS {

using test::SetParContent;
using test::TextPar;

// Paragraphs with the given outline levels (9 body text); 't' marks a table paragraph.
std::unique_ptr<TDoc> Outline(const std::string& Levels) {
    auto Doc = std::make_unique<TDoc>(true);
    Doc->SetSwitch(dsHeadless, false);
    for (int32_t I = 0; I < int32_t(Levels.size()); ++I) {
        TPar& P = SetParContent(*Doc, I, TextPar("p" + std::to_string(I)));
        const char C = Levels[size_t(I)];
        SetParFormatField(P.ParFormat, paOutlineLevel, C == 't' ? 9 : C - '0');
        SetParFormatField(P.ParFormat, paTableLevel, C == 't' ? 1 : 0);
    }
    return Doc;
}

void Collapse(TDoc& Doc, int32_t Par) {
    SetParFormatField(Doc.Pars[size_t(Par)]->ParFormat, paCollapsed, 1);
    Doc.SetSwitch(dsCollapsedListStale, true);
}

std::string Ranges(TDoc& Doc) {
    std::string Out;
    Doc.CollapsedRangeCount();
    for (const auto& [A, B] : Doc.CollapsedRanges) Out += std::to_string(A) + "-" + std::to_string(B) + " ";
    return Out;
}

TEST(CollapsedHeadings, RangesRunToTheNextHeadingOfTheSameLevel) {
    auto Doc = Outline("0919909919");
    Collapse(*Doc, 0);
    EXPECT_EQ(Ranges(*Doc), "1-4 ");   // hides the level-1 heading and its text
    Collapse(*Doc, 5);
    EXPECT_EQ(Ranges(*Doc), "1-4 6-9 ");
    int32_t First, Last;
    Doc->FindCollapsedRange(3, First, Last);
    EXPECT_EQ(First, 1);
    EXPECT_EQ(Last, 4);
    EXPECT_TRUE(Doc->IsParHidden(4));
    EXPECT_FALSE(Doc->IsParHidden(5));
    EXPECT_EQ(Doc->VisibleParAtOrBefore(3), 0);
    TDocPos Pos, Visible;
    MakePos(8, 1, Pos);
    Doc->VisiblePosAtOrBefore(Pos, Visible);
    EXPECT_EQ(Visible.Par, 5);
    EXPECT_EQ(Visible.Offset, Doc->ParLength(5));
    // A headless document arranges no pages: nothing is hidden there.
    Doc->SetSwitch(dsHeadless, true);
    Doc->FindCollapsedRange(3, First, Last);
    EXPECT_EQ(First, -1);
}

TEST(CollapsedHeadings, EmptyRangesTablesAndTheLastParagraph) {
    auto Doc = Outline("0019");
    Collapse(*Doc, 0);   // directly followed by a heading of the same level
    EXPECT_EQ(Ranges(*Doc), "");
    auto Tables = Outline("09tt90");
    Collapse(*Tables, 0);
    EXPECT_EQ(Ranges(*Tables), "1-4 ");   // whole tables go with it
    EXPECT_TRUE(Tables->CanCollapsePar(0));
    EXPECT_FALSE(Tables->CanCollapsePar(5));   // the last paragraph
    EXPECT_FALSE(Tables->CanCollapsePar(2));   // in a table
    EXPECT_FALSE(Doc->CanCollapsePar(0));      // the next one is not deeper
}

TEST(CollapsedHeadings, OpeningWhatAFragmentNeeds) {
    auto Doc = Outline("0191099");
    Collapse(*Doc, 0);
    Collapse(*Doc, 1);
    EXPECT_EQ(Ranges(*Doc), "1-3 ");   // the nested heading hides within the outer range
    TPooledFragment F = AcquirePooledFragment();
    F->SetSingleRange(2, 0, 2, 1);
    EXPECT_TRUE(Doc->ExpandCollapsedIn(F.get()));
    // Both the outer and the nested heading opened.
    EXPECT_EQ(Ranges(*Doc), "");
    EXPECT_EQ(GetParFormatField(Doc->Pars[0]->ParFormat, paCollapsed), 0);
    EXPECT_EQ(GetParFormatField(Doc->Pars[1]->ParFormat, paCollapsed), 0);
    EXPECT_FALSE(Doc->ExpandCollapsedIn(F.get()));
}

} // namespace
} // namespace qv
