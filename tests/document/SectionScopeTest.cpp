// Sections of paragraphs, pages and selections, the "Apply to" choices, and the
// continuous break that splits a section.
#include "document/Doc.h"
#include "document/EditEntry.h"
#include "document/Fields.h"
#include "document/Par.h"
#include "document/Sections.h"
#include "tests/document/EditTestSupport.h"
#include "tests/document/TableSoundness.h"
#include "tests/files/FilesTestSupport.h"

#include <gtest/gtest.h>

namespace qv {
namespace QV_FILE_NS {

using test::DocText;
using test::DumpDoc;
using test::MakeEditableDoc;
using test::SetParContent;
using test::TextPar;
using test::TStreamBuilder;

// Paragraphs "p0".."p<n-1>"; a section break of the given kind ends each listed paragraph.
std::unique_ptr<TDoc> SectionDoc(int32_t Count, std::initializer_list<std::pair<int32_t, uint8_t>> Breaks) {
    auto Doc = MakeEditableDoc();
    for (int32_t I = 0; I < Count; ++I) {
        TStreamBuilder B;
        B.Run("p" + std::to_string(I));
        bool Break = false;
        for (auto [At, Kind] : Breaks) {
            if (At != I) continue;
            TSection* S = Doc->AddSection(int32_t(Doc->Sections.size()) - 1);
            S->SectFormat.BreakKind = Kind;
            B.Item(icSectionBreak, S->Ref());
            Break = true;
        }
        if (!Break) B.Mark();
        SetParContent(*Doc, I, B);
    }
    Doc->OrderSections();
    return Doc;
}

// Undo gives back the document as it was before the edit, byte for byte, and
// Redo the document the edit made.
void ExpectUndoAndRedoExact(TDoc& Doc, const std::string& Before) {
    const std::string After = DumpDoc(Doc);
    Doc.Undo(true);
    EXPECT_EQ(DumpDoc(Doc), Before);
    Doc.Redo();
    EXPECT_EQ(DumpDoc(Doc), After);
}

// Two equal columns, the break kind left as it is, the first section's page setup.
TSectionSettingsRequest TwoColumns(TDoc& Doc) {
    TSectionSettingsRequest Request;
    Request.SectFormat = DefaultSectionFormat;
    Request.SectFormat.ColumnCount = 2;
    Request.SectFormat.EqualColumns = 1;
    Request.SectFormat.BreakKind = 255;
    Request.PageParams = Doc.Sections.front()->PageParams;
    return Request;
}

TEST(SectionScope, OneSectionHoldsTheWholeMainText) {
    auto Doc = SectionDoc(4, {});
    TSection* S = Doc->SectionOfPar(2);
    EXPECT_EQ(S, Doc->Sections[0].get());
    EXPECT_EQ(S->Number, 0);
    EXPECT_EQ(S->FirstPar, 0);
    EXPECT_EQ(S->LastPar, 3);
    EXPECT_EQ(Doc->SectionOfPage(7), S);   // no pages: the first section
}

TEST(SectionScope, RangesFollowTheBreaksAndPageSetupGoesBackOverContinuousOnes) {
    auto Doc = SectionDoc(6, {{1, sbContinuous}, {3, sbNewPage}});
    ASSERT_EQ(Doc->Sections.size(), 3u);
    TSection* A = Doc->SectionOfPar(0);
    TSection* B = Doc->SectionOfPar(2);
    TSection* C = Doc->SectionOfPar(5);
    EXPECT_EQ(A->LastPar, 1);
    EXPECT_EQ(B->FirstPar, 2);
    EXPECT_EQ(B->LastPar, 3);
    EXPECT_EQ(B->Number, 1);
    EXPECT_EQ(C->FirstPar, 4);
    EXPECT_EQ(C->Number, 2);
    EXPECT_EQ(Doc->PageSectionOfPar(2), A);
    EXPECT_EQ(Doc->PageSectionOfPar(4), C);

    TDocRange R;
    RangeFromOffsets(2, 1, 2, 2, R);
    const TDocRange Expanded = Doc->ExpandRangeToSections(R);
    EXPECT_EQ(Expanded.Start.Par, 0);
    EXPECT_EQ(Expanded.End.Par, 3);
    EXPECT_EQ(Expanded.Start.Offset, 1);
    RangeFromOffsets(0, 0, 0, 1, R);
    EXPECT_EQ(Doc->ExpandRangeToSections(R).End.Par, 3);   // on over the continuous break

    RangeFromOffsets(1, 0, 4, 0, R);
    EXPECT_EQ(Doc->SectionsOfRange(R), (std::vector<TSection*>{A, B, C}));
    TPooledFragment F(AcquireFragment());
    F->SetSingleRange(4, 0, 4, 1);
    TDocRange Second;
    RangeFromOffsets(0, 0, 0, 1, Second);
    F->InsertRange(1, Second);
    EXPECT_EQ(Doc->SectionsOfFragment(*F), (std::vector<TSection*>{C, A}));
}

TEST(SectionScope, SelectionSectionFormatUnsetsWhatDiffers) {
    auto Doc = SectionDoc(4, {{1, sbNewPage}});
    TSection* A = Doc->SectionOfPar(0);
    TSection* B = Doc->SectionOfPar(3);
    A->SectFormat.ColumnCount = 2;
    B->SectFormat.ColumnCount = 2;
    B->SectFormat.LineBetween = 1;
    Doc->Selection->SetSingleRange(0, 0, 0, 1);
    TSectionFormat F;
    Doc->GetSelSectionFormat(F);
    EXPECT_EQ(F.ColumnCount, 2);
    EXPECT_EQ(F.LineBetween, 0);
    Doc->Selection->SetSingleRange(0, 0, 3, 1);
    Doc->GetSelSectionFormat(F);
    EXPECT_EQ(F.ColumnCount, 2);              // same setup
    EXPECT_EQ(F.LineBetween, UnsetInt32);     // differs
    B->SectFormat.ColumnSpacing = 360;
    Doc->GetSelSectionFormat(F);
    EXPECT_EQ(F.ColumnCount, UnsetInt32);
    Doc->Selection->Clear();
    MakePos(3, 0, Doc->Caret);
    Doc->GetSelSectionFormat(F);
    EXPECT_EQ(F.LineBetween, 1);
}

std::vector<uint8_t> Choices(TDoc& Doc, uint8_t What, uint8_t& Default) {
    std::vector<uint8_t> Out;
    Doc.FillApplyToList(What, Out, Default);
    return Out;
}

TEST(SectionScope, ApplyToChoices) {
    using V = std::vector<uint8_t>;
    auto One = SectionDoc(3, {});
    uint8_t Default = 0;
    EXPECT_EQ(Choices(*One, ssColumns, Default), (V{atWholeDocument}));   // caret at the very start
    EXPECT_EQ(Default, 0);
    MakePos(1, 1, One->Caret);
    Default = 255;
    EXPECT_EQ(Choices(*One, ssColumns, Default), (V{atWholeDocument, atThisPointForward}));
    EXPECT_EQ(Default, atWholeDocument);
    MakePos(2, 2, One->Caret);   // at the last position of the main text
    EXPECT_EQ(Choices(*One, ssColumns, Default), (V{atWholeDocument}));
    One->Selection->SetSingleRange(0, 1, 1, 1);
    Default = 0;
    EXPECT_EQ(Choices(*One, ssColumns, Default), (V{atSelectedText, atWholeDocument}));
    EXPECT_EQ(Default, atSelectedText);
    *One->Selection->GetRange(0) = One->GetMainTextRange();
    EXPECT_EQ(Choices(*One, ssColumns, Default), (V{atWholeDocument}));

    auto Two = SectionDoc(4, {{1, sbNewPage}});
    MakePos(2, 1, Two->Caret);
    Default = 0;
    EXPECT_EQ(Choices(*Two, ssPageSetup, Default), (V{atThisSection, atWholeDocument, atThisPointForward}));
    EXPECT_EQ(Default, atThisSection);
    Two->Selection->SetSingleRange(2, 0, 3, 1);   // inside one section
    EXPECT_EQ(Choices(*Two, ssPageSetup, Default), (V{atSelectedText, atThisSection, atWholeDocument}));
    Two->Selection->SetSingleRange(0, 1, 3, 1);   // across sections
    EXPECT_EQ(Choices(*Two, ssColumns, Default), (V{atSelectedSections, atSelectedText, atWholeDocument}));
    TDocRange More;
    RangeFromOffsets(3, 0, 3, 1, More);
    Two->Selection->SetSingleRange(0, 0, 0, 1);
    Two->Selection->InsertRange(1, More);
    EXPECT_EQ(Choices(*Two, ssColumns, Default), (V{atSelectedSections, atSelectedText, atWholeDocument}));
    EXPECT_EQ(Choices(*Two, ssPageSetup, Default), (V{atWholeDocument}));
    TField* Header = Two->AddField(fkStory);
    Two->EditedHeaderFooter = Header;
    EXPECT_EQ(Choices(*Two, ssPageSetup, Default), (V{atThisSection, atWholeDocument}));
    Two->Selection->Clear();
    EXPECT_EQ(Choices(*Two, ssPageSetup, Default), (V{atThisSection, atWholeDocument}));
    EXPECT_STREQ(ApplyToText(atThisPointForward), "This point forward");
}

void BreakAtCaretKind(TEditCall& Call) { Call.Doc.InsertSectionBreakAt(Call.Doc.Caret); }

TEST(SectionScope, ContinuousBreakSplitsAParagraphAndUndoesExactly) {
    InitDocumentEngine();   // the engine's own kinds first, then the test's
    TEditKindOverride Kind(27, BreakAtCaretKind);
    struct TCase {
        int32_t Par, Offset;
        const char* Text;
    };
    const TCase Cases[] = {
        {1, 1, "p0<2>|p<3>|1<2>|p2<2>|"},   // inside a paragraph
        {1, 0, "p0<3>|p1<2>|p2<2>|"},       // at a paragraph start: the previous paragraph ends with it
        {1, 2, "p0<2>|p1<3>|p2<2>|"},       // at its mark: no empty paragraph after the break
    };
    for (const TCase& C : Cases) {
        auto Doc = SectionDoc(3, {});
        Doc->Sections[0]->PageParams.LeftMargin = 2000;
        const std::string Before = DumpDoc(*Doc);
        MakePos(C.Par, C.Offset, Doc->Caret);
        Doc->PerformEdit(27, {nullptr});
        SCOPED_TRACE(C.Text);
        EXPECT_EQ(DocText(*Doc), C.Text);
        ASSERT_EQ(Doc->Sections.size(), 2u);
        TSection* First = Doc->SectionOfPar(0);
        EXPECT_EQ(First->SectFormat.BreakKind, sbContinuous);
        EXPECT_EQ(First->PageParams.LeftMargin, 2000);   // a copy of the section it split
        EXPECT_EQ(Doc->PageSectionOfPar(Doc->ParCount() - 1), First);
        Doc->Undo(false);
        EXPECT_EQ(DumpDoc(*Doc), Before);
        EXPECT_EQ(Doc->Sections.size(), 1u);
        Doc->Redo();
        EXPECT_EQ(DocText(*Doc), C.Text);
        EXPECT_EQ(Doc->Sections.size(), 2u);
    }
}

TEST(SectionScope, ABreakAtAParagraphsMarkKeepsTheEndOfAFieldAfterIt) {
    // A table of contents ends after its last paragraph's mark. Columns applied
    // from this point forward with the caret before that mark put the break in
    // the mark's place; the field still ends, in the paragraph the break ends.
    auto Doc = MakeEditableDoc();
    TField* Toc = Doc->AddField(fkField, ftTOC);
    Toc->CodeText = u"TOC \\o";
    SetParContent(*Doc, 0, TStreamBuilder().Item(icFieldStart, Toc->Ref()).Run("entry").Mark());
    SetParContent(*Doc, 1, TStreamBuilder().Run("last").Mark().Item(icFieldEnd, Toc->Ref()));
    SetParContent(*Doc, 2, TextPar("after"));
    Doc->SetSwitch(dsFieldIndexStale, true);
    Doc->RebuildFieldIndex();
    const std::string Before = DumpDoc(*Doc);
    MakePos(1, 4, Doc->Caret);
    const TSectionSettingsRequest Request = TwoColumns(*Doc);
    Doc->FormatSections(atThisPointForward, nullptr, Request, ssColumns);
    ASSERT_EQ(Doc->Sections.size(), 2u);
    EXPECT_EQ(DocText(*Doc), "entry<2>|last<3>|after<2>|");
    EXPECT_EQ(test::DocInvariantError(*Doc), "");
    TDocRange Range;
    Doc->GetFieldRange(*Toc, Range);
    EXPECT_EQ(Range.End.Par, 1);
    ExpectUndoAndRedoExact(*Doc, Before);
}

TEST(SectionScope, PageSetupOfOneSectionUndoesTheFacingPagesOfEveryOther) {
    // Facing pages and mirrored margins hold for the whole document: page setup
    // of one section sets them in every section, and undo gives each section
    // what it held, also one whose setting differed from the edited one's.
    auto Doc = SectionDoc(3, {{0, sbNewPage}});
    ASSERT_EQ(Doc->Sections.size(), 2u);
    TSection* Edited = Doc->SectionOfPar(0);
    TSection* Other = Doc->SectionOfPar(2);
    Edited->PageParams.FacingPages = 1;
    Other->PageParams.MirrorMargins = 1;
    const std::string Before = DumpDoc(*Doc);
    MakePos(0, 1, Doc->Caret);
    TSectionSettingsRequest Request;
    Request.SectFormat = DefaultSectionFormat;
    Request.SectFormat.BreakKind = 255;
    Request.PageParams = Edited->PageParams;
    Request.PageParams.LeftMargin = 2000;
    ASSERT_TRUE(Doc->FormatSections(atThisSection, nullptr, Request, ssPageSetup));
    for (TSection* S : {Edited, Other}) {
        EXPECT_EQ(S->PageParams.FacingPages, 1);
        EXPECT_EQ(S->PageParams.MirrorMargins, 0);
    }
    ExpectUndoAndRedoExact(*Doc, Before);
}

TEST(SectionScope, ThisPointForwardBelowARowOfContinuationsPartsTheTableInFrontOfTheCaretsRow) {
    // The caret's row continues a merge; a row above holds nothing but
    // continuations. Parting the table cuts the merge and tidies the table, which
    // takes that row out: the break went in where the caret's row had started,
    // now three paragraphs into the row below it, and cut that row in two.
    auto Doc = test::ReadRtfText(
        "{\\rtf1 before\\par"
        "\\trowd\\clvmgf\\cellx1000\\clvmgf\\cellx2000\\intbl a\\cell b\\cell\\row"
        "\\trowd\\clvmrg\\cellx1000\\clvmrg\\cellx2000\\intbl\\cell\\cell\\row"
        "\\trowd\\clvmrg\\cellx1000\\cellx2000\\intbl\\cell c\\cell\\row"
        "\\trowd\\cellx1000\\cellx2000\\cellx3000\\intbl d\\cell e\\cell f\\cell\\row"
        "\\pard after\\par}");
    ASSERT_TRUE(Doc);
    Doc->SetSwitch(dsHeadless, false);
    ASSERT_EQ(test::TableStructureError(*Doc), "");
    int32_t Caret = -1;   // the paragraph of "c"
    for (int32_t P = 0; P < Doc->ParCount() && Caret < 0; ++P)
        if (Doc->ParDisplayText(P).find(u'c') != WideString::npos && Doc->IsTablePar(P)) Caret = P;
    ASSERT_GT(Caret, 0);
    const std::string Before = DumpDoc(*Doc);
    MakePos(Caret, 0, Doc->Caret);
    const TSectionSettingsRequest Request = TwoColumns(*Doc);
    ASSERT_TRUE(Doc->FormatSections(atThisPointForward, nullptr, Request, ssColumns));
    EXPECT_EQ(test::TableStructureError(*Doc), "");
    ASSERT_EQ(Doc->Sections.size(), 2u);
    // The break ends the paragraph in front of the caret's row, and the rows
    // below it begin the new section.
    const int32_t Break = Doc->Sections.front()->LastPar;
    EXPECT_FALSE(Doc->IsTablePar(Break));
    ASSERT_TRUE(Doc->IsTablePar(Break + 1));
    EXPECT_EQ(Doc->ParDisplayText(Break + 2).substr(0, 1), u"c");
    ExpectUndoAndRedoExact(*Doc, Before);
}

} // namespace
} // namespace qv
