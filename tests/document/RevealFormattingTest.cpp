// Revealed formatting and the selection of similarly formatted text.
#include "document/Doc.h"
#include "document/Fields.h"
#include "document/Par.h"
#include "foundation/MsgBox.h"
#include "tests/document/EditTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace qv {
namespace QV_FILE_NS {

using test::TStreamBuilder;

// Spans the document from offset 0 of paragraph 0 to the far end of its last paragraph; the end
// offset comes from ParLength, so the closing item is not cut off by a fixed number.
TDocRange Whole(TDoc& Doc) {
    TDocRange R;
    const int32_t Last = Doc.ParCount() - 1;
    RangeFromOffsets(0, 0, Last, Doc.ParLength(Last), R);
    return R;
}

// Wraps R in a pooled fragment with a single range and passes it on for collecting. Nothing is
// returned: the tests read the outcome from the Revealed members of Doc.
void Collect(TDoc& Doc, const TDocRange& R, uint32_t Flags = 0) {
    TPooledFragment F = AcquirePooledFragment();
    F->SetSingleRange(R.Start.Par, R.Start.Offset, R.End.Par, R.End.Offset);
    Doc.CollectRevealedFormattingWith(*F, Flags);
}

// Both paragraphs carry font index 5, so the collector has to join their runs over the paragraph
// boundary. The joined range runs from paragraph 0 to paragraph 1 under a single csFont entry.
TEST(RevealFormatting, OneFontAcrossTwoParagraphsIsOneRange) {
    auto Doc = std::make_unique<TDoc>(true);
    test::SetParContent(*Doc, 0, TStreamBuilder().Item(csFont, 5).Run("first").Mark());
    test::SetParContent(*Doc, 1, TStreamBuilder().Item(csFont, 5).Run("second").Mark());
    Collect(*Doc, Whole(*Doc));
    // One font entry (its value is the family's first font index).
    const auto& Kinds = Doc->RevealedChars.Kinds;
    ASSERT_EQ(std::count(Kinds.begin(), Kinds.end(), int32_t(csFont)), 1);
    // Kinds and Fragments run in parallel: the index of csFont in Kinds also picks its ranges in
    // Fragments. The count asserted above guarantees that the search finds an entry.
    const int32_t Entry = int32_t(std::find(Kinds.begin(), Kinds.end(), int32_t(csFont)) - Kinds.begin());
    const TCompoundFragment& F = *Doc->RevealedChars.Fragments[size_t(Entry)];
    ASSERT_EQ(F.RangeCount(), 1);
    EXPECT_EQ(F.GetRange(0)->Start.Par, 0);
    EXPECT_EQ(F.GetRange(0)->End.Par, 1);
    EXPECT_EQ(Doc->RevealedChars.Find(csCharStyle, DefaultCharFormat[csCharStyle]), -1);   // never revealed

    // The same fragment again is not collected anew; an edit forgets it.
    EXPECT_TRUE(Doc->RevealedFragment);
}

TEST(RevealFormatting, SpecialsTablesAndParagraphAttributes) {
    auto Doc = std::make_unique<TDoc>(true);
    // The "b" between the two tabs keeps them from touching, so they are expected as two ranges
    // under one tab entry.
    test::SetParContent(*Doc, 0, TStreamBuilder().Run("a").Item(icSpecialChar, tcTab).Run("b").Item(icSpecialChar, tcTab).Mark());
    test::SetParContent(*Doc, 1, test::TextPar("cell"));
    test::SetParContent(*Doc, 2, test::TextPar("cell"));
    test::SetParContent(*Doc, 3, test::TextPar("after"));
    for (int32_t P : {1, 2}) SetParFormatField(Doc->Pars[size_t(P)]->ParFormat, paTableLevel, 1);
    SetParFormatField(Doc->Pars[0]->ParFormat, paLeftIndent, 720);
    SetParFormatField(Doc->Pars[0]->ParFormat, paFirstIndent, -360);

    TDocRange R;
    // The range stops at offset 2 of the first table paragraph. The table is still expected to
    // reach paragraph 2, so it is collected whole and not clipped to the range asked for.
    RangeFromOffsets(0, 0, 1, 2, R);
    Collect(*Doc, R);
    // Find looks up a kind and a value and gives -1 when there is no entry, so the index is
    // asserted before it is used on Fragments.
    const int32_t Tabs = Doc->RevealedSpecials.Find(tcTab, tcTab);
    ASSERT_GE(Tabs, 0);
    EXPECT_EQ(Doc->RevealedSpecials.Fragments[size_t(Tabs)]->RangeCount(), 2);
    ASSERT_EQ(Doc->RevealedTables->RangeCount(), 1);
    EXPECT_EQ(Doc->RevealedTables->GetRange(0)->Start.Par, 1);
    EXPECT_EQ(Doc->RevealedTables->GetRange(0)->End.Par, 2);
    EXPECT_GE(Doc->RevealedPars.Find(paLeftIndent, 720), 0);
    EXPECT_EQ(Doc->RevealedPars.Find(paTableLevel, 0), -1);   // the table level is not a revealed attribute
}

TEST(RevealFormatting, ReferencesToMissingBookmarksAreBroken) {
    auto Doc = std::make_unique<TDoc>(true);
    TField* Mark = Doc->AddField(fkBookmark);
    Mark->CodeText = u"here";
    TField* Good = Doc->AddField(fkField, ftPageRef);
    Good->CodeText = u"PAGEREF here \\h";
    TField* Broken = Doc->AddField(fkField, ftPageRef);
    Broken->CodeText = u"PAGEREF gone \\h";
    TField* Link = Doc->AddField(fkField, ftHyperlink);
    Link->CodeText = u"HYPERLINK \"https://example.com\"";
    TStreamBuilder B;
    // The bookmark is a field too: its CodeText is the name that PAGEREF refers to, and it needs
    // its start and end items in the text like the others.
    B.Item(icFieldStart, Mark->Ref()).Run("x").Item(icFieldEnd, Mark->Ref());
    for (TField* F : {Good, Broken, Link}) B.Item(icFieldStart, F->Ref()).Run("1").Item(icFieldEnd, F->Ref());
    test::SetParContent(*Doc, 0, B.Mark());
    Collect(*Doc, Whole(*Doc));
    // The bookmark counts as a revealed field beside the two page references and the hyperlink,
    // which makes 4.
    EXPECT_EQ(Doc->RevealedFields.size(), 4u);
    ASSERT_EQ(Doc->RevealedBrokenRefs.size(), 1u);
    // Only "gone" matches no bookmark. The hyperlink names an outside target and is not taken for
    // a broken reference.
    EXPECT_EQ(Doc->RevealedBrokenRefs[0], Broken);
}

// Bold is switched on before the first run and off before the second, so the bold part spans
// offsets 0 to Bold.size(); "bold" gives 0 to 4.
std::string BoldLine(const std::string& Bold, const std::string& Plain) {
    return TStreamBuilder().Item(csBold, 1).Run(Bold).Item(csBold, 0).Run(Plain).Mark().Bytes();
}

TEST(RevealFormatting, SelectingSimilarFormatting) {
    auto Doc = std::make_unique<TDoc>(true);
    test::SetParContent(*Doc, 0, BoldLine("bold", " plain"));
    test::SetParContent(*Doc, 1, test::TextPar("nothing here"));
    test::SetParContent(*Doc, 2, BoldLine("more", " text"));
    // Selects exactly the four bold characters of "bold", so the sample to match has one uniform
    // format.
    Doc->SelectRange(0, 0, 0, 4, 0);
    {
        // The script answers the message box with mrOk and keeps its text. The braces end it
        // before the second script of this test is set up.
        TMessageBoxScript Script({mrOk});
        Doc->SelectSimilarFormatting(true, false);
        ASSERT_EQ(Script.Questions.size(), 1u);
        EXPECT_EQ(Script.Questions[0].Text, "2 similarly formatted fragment(s) found.");
    }
    // The 2 fragments include the selected one itself: range 0 stays on "bold" and range 1 is
    // "more", offsets 0 to 4 of paragraph 2.
    ASSERT_EQ(Doc->Selection->RangeCount(), 2);
    EXPECT_EQ(Doc->Selection->GetRange(1)->Start.Par, 2);
    EXPECT_EQ(Doc->Selection->GetRange(1)->End.Offset, 4);
    EXPECT_FALSE(Doc->RevealedFragment);

    // Takes away the only other bold text. The selection is then made afresh, since the first
    // search left it with two ranges.
    test::SetParContent(*Doc, 2, test::TextPar("no more bold"));
    Doc->SelectRange(0, 0, 0, 4, 0);
    TMessageBoxScript Script({mrOk});
    Doc->SelectSimilarFormatting(true, false);
    ASSERT_EQ(Script.Questions.size(), 1u);
    EXPECT_EQ(Script.Questions[0].Text, "The document contains no fragments formatted similarly to the current selection.");
    EXPECT_EQ(Doc->Selection->RangeCount(), 1);
}

} // namespace
} // namespace qv
