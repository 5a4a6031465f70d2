// The field index (order, candidates, the innermost field at a position), the
// field edits (wrapping, removing, codes, inserting a field of a type) and how
// field marks keep their places through typing, deleting and replacing.
#include "document/Doc.h"
#include "document/EditEntry.h"
#include "document/FieldMarks.h"
#include "document/Fields.h"
#include "document/NoteEdits.h"
#include "document/Par.h"
#include "files/DocFormats.h"
#include "files/DocWriter.h"
#include "tests/document/EditOracle.h"
#include "tests/document/FieldTestSupport.h"

#include <gtest/gtest.h>

namespace qv {
namespace QV_FILE_NS {

using test::FieldIndexError;
using test::FieldText;
using test::TFieldDoc;

TEST(FieldIndex, OrderNestingAndBookmarkNames) {
    // Two bookmarks at one position: the one whose start mark comes first is the
    // outer one and comes first in the list.
    TFieldDoc D("ab<1<2cd2>ef1>g|h<3i3>", {{'1', fkBookmark, 0, u"outer"}, {'2', fkBookmark, 0, u"inner"},
                                          {'3', fkBookmark, 0, u"hidden"}});
    D['3']->NoteFlags |= nfHiddenBookmark;
    D.Doc->SetSwitch(dsFieldIndexStale, true);
    TDoc& Doc = *D.Doc;
    Doc.RebuildFieldIndex();
    ASSERT_EQ(Doc.FieldOrder.size(), 3u);
    EXPECT_EQ(Doc.FieldOrder[0], D['1']);
    EXPECT_EQ(Doc.FieldOrder[1], D['2']);
    EXPECT_EQ(D['2']->StartParent, D['1']);
    EXPECT_EQ(D['2']->EndParent, D['1']);
    EXPECT_EQ(Doc.FindBookmark("OUTER"), D['1']);
    EXPECT_EQ(Doc.FindBookmark("hidden"), nullptr) << "an internal bookmark has no name to find";
    EXPECT_EQ(Doc.FindFieldAt(D.Pos(1, 1), nullptr, 255, fkBookmark), D['3']) << "but it is found by position";
    EXPECT_EQ(Doc.FindFieldAt(D.Pos(0, 3), nullptr, 255, fkBookmark), D['2']) << "the innermost";
    EXPECT_EQ(Doc.Bookmarks, (std::vector<TField*>{D['1'], D['2']}));
}

TEST(FieldIndex, FindFieldAtKindsAndEnds) {
    TFieldDoc D("a<1bc1>d<2ef2>g<3h3>", {{'1', fkField, ftPage, u"PAGE"}, {'2', fkBookmark, 0, u"b"},
                                         {'3', fkLocked}});
    TDoc& Doc = *D.Doc;
    // Kind 255 never gives a bookmark, note body, story, locked range or drop cap.
    EXPECT_EQ(Doc.FindFieldAt(D.Pos(0, 4), nullptr), nullptr);
    EXPECT_EQ(Doc.FindFieldAt(D.Pos(0, 6), nullptr), nullptr);
    EXPECT_EQ(Doc.FindFieldAt(D.Pos(0, 1), nullptr), D['1']);
    // At the field's end only with field ends counted inside.
    EXPECT_EQ(Doc.FindFieldAt(D.Pos(0, 3), nullptr), nullptr);
    {
        TStateSwitchGuard Ends(Doc, dsFieldEndsInside, true);
        EXPECT_EQ(Doc.FindFieldAt(D.Pos(0, 3), nullptr), D['1']);
    }
    // An excluded type is passed over.
    const TTypeSet Pages{ftPage};
    EXPECT_EQ(Doc.FindFieldAtExcluding(D.Pos(0, 1), nullptr, &Pages, 255, 255), nullptr);

    // Note bodies and stories count their end as inside.
    TFieldDoc N("x<1y|z1>", {{'1', fkNoteText}});
    TDocRange R;
    EXPECT_EQ(N.Doc->FindFieldAt(N.Pos(1, 1), &R, 255, fkNoteText), N['1']);
    EXPECT_EQ(R.End.Offset, 1);
}

TEST(FieldIndex, CandidatesOfARangeHoldEveryOverlappingField) {
    // Nested, overlapping and neighbouring fields: every field that overlaps a
    // range is among its candidates, whatever the range.
    TFieldDoc D("<1a<2b<3c3>d2>e<4f1>g4>h<5i5>|j<6k|l6>m",
                {{'1', fkField, ftTOC}, {'2', fkBookmark}, {'3', fkField, ftPageRef}, {'4', fkBookmark},
                 {'5', fkField, ftPage}, {'6', fkBookmark}});
    TDoc& Doc = *D.Doc;
    for (int32_t SP = 0; SP < 2; ++SP)
        for (int32_t SO = 0; SO <= Doc.ParLength(SP) - 1; ++SO)
            for (int32_t EP = SP; EP < 2; ++EP)
                for (int32_t EO = EP == SP ? SO : 0; EO <= Doc.ParLength(EP) - 1; ++EO) {
                    TDocRange R{D.Pos(SP, SO), D.Pos(EP, EO)};
                    std::vector<TField*> C;
                    Doc.GetFieldsInRange(R, C);
                    for (TField* F : Doc.FieldOrder) {
                        const bool Overlaps = IsRangeEmpty(R) ? RangeContainsPosClosed(R.Start, F->Range)
                                                              : ComparePos(F->Range.Start, R.End) < 0 &&
                                                                    ComparePos(F->Range.End, R.Start) > 0;
                        if (Overlaps)
                            EXPECT_NE(std::find(C.begin(), C.end(), F), C.end())
                                << SP << ":" << SO << "-" << EP << ":" << EO << " misses " << int(F->FieldType);
                    }
                }
}

TEST(FieldIndex, SelectionListsCountATocOrIndexTheSelectionTouches) {
    TFieldDoc D("ab<1cd1>ef|g<2hi2>|<3j3>k",
                {{'1', fkField, ftTOC, u"TOC"}, {'2', fkField, ftIndex, u"INDEX"}, {'3', fkField, ftIndex, u"INDEX"}});
    TDoc& Doc = *D.Doc;
    struct TCase {
        int32_t P1, O1, P2, O2;
        std::vector<char> Tocs, Indexes;
    } Cases[] = {
        {0, 0, 0, 3, {'1'}, {}},                 // from before the TOC into it
        {0, 0, 1, 2, {'1'}, {'2'}},              // over the TOC into the index
        {1, 2, 2, 1, {}, {'2', '3'}},            // from inside one index over the next
        {0, 5, 1, 1, {}, {}},                    // between them
        {1, 0, 1, 1, {}, {}},                    // up to the index's start
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(std::to_string(C.P1) + ":" + std::to_string(C.O1) + ".." + std::to_string(C.P2) + ":" +
                     std::to_string(C.O2));
        Doc.SelectRange(C.P1, C.O1, C.P2, C.O2, 0);
        Doc.CollectSelectionFields(255);
        std::vector<TField*> Tocs, Indexes;
        for (char Id : C.Tocs) Tocs.push_back(D[Id]);
        for (char Id : C.Indexes) Indexes.push_back(D[Id]);
        EXPECT_EQ(Doc.SelTocs, Tocs);
        EXPECT_EQ(Doc.SelIndexes, Indexes);
    }
    // The one holding the selection's start comes first.
    Doc.SelectRange(1, 2, 2, 1, 0);
    Doc.CollectSelectionFields(255);
    ASSERT_FALSE(Doc.SelIndexes.empty());
    EXPECT_EQ(Doc.SelIndexes.front(), D['2']);
}

TEST(FieldIndex, KeywordsAndAliases) {
    EXPECT_EQ(FieldTypeOfKeyword("toc"), ftTOC);
    EXPECT_EQ(FieldTypeKeyword(ftTOC), "TOC");
    EXPECT_EQ(FieldTypeOfKeyword("EX"), ftXE);
    EXPECT_EQ(FieldTypeOfKeyword("E"), ftXE);
    EXPECT_EQ(FieldTypeOfKeyword("bookmark"), 2);
    EXPECT_TRUE(AutoUpdateTypes().Has(ftNoteRef));
    EXPECT_FALSE(AutoUpdateTypes().Has(ftTOC));
    EXPECT_TRUE(PageDependentTypes().Intersects(TTypeSet{ftNumPages}));
}

TEST(FieldEdits, WrapRemoveAndCodeUndoExactly) {
    TFieldDoc D("ab<1cd1>ef", {{'1', fkBookmark, 0, u"b"}});
    TDoc& Doc = *D.Doc;
    const std::string Before = test::DumpDoc(Doc);
    // A locked range around the bookmark's text encloses it: its start goes
    // before the marks there, its end after them.
    Doc.Selection->SetSingleRange(0, 2, 0, 4);
    Doc.PerformEdit(81, {nullptr});
    EXPECT_EQ(FieldText(Doc, D.Named), "ab<a<1cd1>a>ef");
    EXPECT_EQ(Doc.LockedRanges.size(), 1u);
    EXPECT_FALSE(Doc.HasSelection());
    // Locking the same range again creates no second one.
    Doc.Selection->SetSingleRange(0, 2, 0, 4);
    Doc.PerformEdit(81, {nullptr});
    Doc.RebuildFieldIndex();
    EXPECT_EQ(Doc.LockedRanges.size(), 1u);

    WideString Code = u"REF b";
    TField* Field = D['1'];
    Doc.PerformEdit(32, {&Field, &Code});
    EXPECT_EQ(D['1']->CodeText, u"REF b");
    std::vector<TField*> Unlock = Doc.LockedRanges;
    Doc.PerformEdit(81, {&Unlock});
    EXPECT_EQ(FieldText(Doc, D.Named), "ab<1cd1>ef");
    EXPECT_EQ(FieldIndexError(Doc), "");
    Doc.UndoAll();
    EXPECT_EQ(test::DumpDoc(Doc), Before);
    EXPECT_EQ(D['1']->CodeText, u"b");
}

TEST(FieldEdits, LockingTwoRangesTwiceMakesTwoLockedRanges) {
    TFieldDoc D("abcdef|ghijkl", {});
    TDoc& Doc = *D.Doc;
    for (int Round = 0; Round < 2; ++Round) {
        Doc.Selection->SetRangeCount(2);
        RangeFromOffsets(0, 1, 0, 3, *Doc.Selection->GetRange(0));
        RangeFromOffsets(1, 2, 1, 4, *Doc.Selection->GetRange(1));
        Doc.PerformEdit(81, {nullptr});
    }
    Doc.RebuildFieldIndex();
    EXPECT_EQ(Doc.LockedRanges.size(), 2u);
    // A range that only overlaps a locked one is locked on its own.
    Doc.Selection->SetSingleRange(0, 2, 0, 5);
    Doc.PerformEdit(81, {nullptr});
    Doc.RebuildFieldIndex();
    EXPECT_EQ(Doc.LockedRanges.size(), 3u);
    const std::string Text = test::DocText(Doc);
    std::vector<TField*> All = Doc.LockedRanges;
    Doc.PerformEdit(81, {&All});
    Doc.RebuildFieldIndex();
    EXPECT_TRUE(Doc.LockedRanges.empty());
    EXPECT_EQ(test::DocText(Doc), Text) << "unlocking leaves the text";
}

TEST(FieldMarks, TypingAtAFieldsStartGoesInsideUnlessUpdatesWriteItsResult) {
    struct TCase {
        uint8_t Kind, Type;
        const char16_t* Code;
        const char* AtStart;
    };
    const TCase Cases[] = {
        // A field whose result updates write: the next update would take typed
        // text inside it away, so it goes in front.
        {fkField, ftPage, u"PAGE", "abX<1cd1>ef"},
        {fkField, ftNumPages, u"NUMPAGES", "abX<1cd1>ef"},
        // A bookmark or a link grows with what is typed at its start.
        {fkBookmark, 0, u"b", "ab<1Xcd1>ef"},
        {fkField, ftHyperlink, u"HYPERLINK \"x\"", "ab<1Xcd1>ef"},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.AtStart);
        TFieldDoc D("ab<1cd1>ef", {{'1', C.Kind, C.Type, C.Code}});
        TDoc& Doc = *D.Doc;
        const std::string Before = test::DumpDoc(Doc);
        Doc.Caret = D.Pos(0, 2);
        AnsiString X = "X";
        int32_t Flags = 0;
        Doc.PerformEdit(13, {&X, &Flags});
        EXPECT_EQ(FieldText(Doc, D.Named), C.AtStart);
        // Typing right after its end never extends it.
        Doc.Caret = D.Pos(0, 5);
        AnsiString Y = "Y";
        Doc.PerformEdit(13, {&Y, &Flags});
        std::string AfterEnd = C.AtStart;
        AfterEnd.insert(AfterEnd.size() - 2, "Y");
        EXPECT_EQ(FieldText(Doc, D.Named), AfterEnd);
        EXPECT_EQ(FieldIndexError(Doc), "");
        Doc.UndoAll();
        EXPECT_EQ(test::DumpDoc(Doc), Before);
    }
}

TEST(FieldMarks, ReplacingKeepsOrRemovesBookmarks) {
    struct TCase {
        const char* Text;
        int32_t From, To;
        const char* After;
    };
    const TCase Cases[] = {
        // A replaced range that covers the whole bookmark takes it.
        {"ab<1cd1>ef", 1, 5, "aXYf"},
        // One that covers only its end keeps it, ending after the new text.
        {"ab<1cd1>ef", 3, 5, "ab<1cXY1>f"},
        // One that covers only its start keeps it, starting after the new text.
        {"ab<1cd1>ef", 1, 3, "aXY<1d1>ef"},
        // One that starts where the bookmark starts keeps the new text inside it.
        {"ab<1cd1>ef", 2, 3, "ab<1XYd1>ef"},
        // A range inside it leaves both marks.
        {"ab<1cdef1>g", 3, 4, "ab<1cXYef1>g"},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Text);
        TFieldDoc D(C.Text, {{'1', fkBookmark, 0, u"b"}});
        TDoc& Doc = *D.Doc;
        const std::string Before = test::DumpDoc(Doc);
        TDocPos A = D.Pos(0, C.From), B = D.Pos(0, C.To);
        WideString New = u"XY";
        int32_t Flags = isUnicodeText;
        Doc.PerformEdit(17, {&A, &B, &New, &Flags});
        EXPECT_EQ(FieldText(Doc, D.Named), C.After);
        EXPECT_EQ(FieldIndexError(Doc), "");
        Doc.Undo(true);
        EXPECT_EQ(test::DumpDoc(Doc), Before);
    }
}

TEST(FieldMarks, AnEndMarkNeverStartsAParagraph) {
    // New text that ends with a paragraph break leaves the field's end at the end
    // of the paragraph before.
    TFieldDoc D("ab<1cd1>ef", {{'1', fkField, ftPage, u"PAGE"}});
    TDoc& Doc = *D.Doc;
    TDocPos A = D.Pos(0, 3), B = D.Pos(0, 4);
    WideString New = u"X\r";
    int32_t Flags = isUnicodeText;
    Doc.PerformEdit(17, {&A, &B, &New, &Flags});
    const std::string Text = FieldText(Doc, D.Named);
    EXPECT_EQ(Text.find("|1>"), std::string::npos) << Text;
    EXPECT_EQ(FieldIndexError(Doc), "");
}

TEST(FieldEdits, InsertFieldOfTypeShowsItsPlaceholderAndUndoesAsOne) {
    auto Doc = test::MakeEditableDoc();
    test::SetParContent(*Doc, 0, test::TextPar("abc"));
    Doc->Caret.Offset = 1;
    const std::string Before = test::DumpDoc(*Doc);
    // Without Update Fields the placeholders stay.
    {
        TEditKindOverride NoUpdate(41, nullptr);
        for (uint8_t Type : {uint8_t(ftNumWords), uint8_t(ftAuthor)}) {
            Doc->PerformEdit(40, {&Type});
        }
        EXPECT_EQ(test::DocText(*Doc), "aa?bc<2>|");
        Doc->UndoAll();
        EXPECT_EQ(test::DumpDoc(*Doc), Before);
    }
    uint8_t Type = ftNumChars;
    Doc->PerformEdit(40, {&Type});
    Doc->RebuildFieldIndex();
    ASSERT_EQ(Doc->FieldOrder.size(), 1u);
    TField* F = Doc->FieldOrder[0];
    EXPECT_EQ(F->CodeText, u"NUMCHARS");
    TDocRange R;
    Doc->GetFieldRange(*F, R);
    EXPECT_EQ(Doc->GetRangeTextW(R, 0), u"4") << "the chained update counts the characters, its own among them";
    EXPECT_TRUE(SamePos(Doc->Caret, R.End));
    Doc->Undo(true);
    EXPECT_EQ(test::DumpDoc(*Doc), Before) << "one undo takes back the field and its update";
}

TEST(FieldMarks, SortingParagraphsKeepsFieldsOverSeveralParagraphsWhole) {
    // A bookmark from "c" into "a" and a locked range over the last two: the
    // paragraphs holding their marks keep their places, the others are sorted.
    TFieldDoc D("d|<1c|y|x|a1>|f|<2e|g2>", {{'1', fkBookmark, 0, u"span"}, {'2', fkLocked}});
    TDoc& Doc = *D.Doc;
    int32_t First = 0, Last = 7, Descending = 0;
    test::EditAndCheckUndo(Doc, 21, {&First, &Last, &Descending});
    EXPECT_EQ(FieldIndexError(Doc), "");
    EXPECT_EQ(FieldText(Doc, D.Named), "d|<1c|x|y|a1>|f|<2e|g2>");
}

// Random typing, deleting, pasting and replacing over nested fields, bookmarks,
// a note and a drop cap: after every step the index equals a fresh scan and
// undo gives the exact bytes back (the oracle checks that).
TEST(FieldMarks, RandomEditsKeepTheIndexAndUndoExactly) {
    TFieldDoc D("Dr<1op<2 a1> b<3c2>3> def|gh<4i<5jk5>l4>m|no<6p6>q",
                {{'1', fkBookmark, 0, u"one"}, {'2', fkField, ftPage, u"PAGE"}, {'3', fkField, ftHyperlink, u"HYPERLINK \"x\""},
                 {'4', fkField, ftTOC, u"TOC"}, {'5', fkField, ftPageRef, u"PAGEREF one"}, {'6', fkBookmark, 0, u"six"}});
    TDoc& Doc = *D.Doc;
    uint8_t Settings[4] = {1, 3, 0, 0};
    Doc.Caret = D.Pos(0, 0);
    Doc.PerformEdit(86, {nullptr, Settings, nullptr});
    const int32_t Edits[] = {test::oeType, test::oeDelete, test::oeReplace, test::oePaste, test::oeInsertStream,
                             test::oeJoin, test::oeDrag};
    test::TSeededChoices Choices(4620261215u);
    test::TEditOracle Oracle(Doc, Choices);
    for (int32_t Step = 0; Step < 60; ++Step) {
        const int32_t Edit = Edits[Step % (sizeof(Edits) / sizeof(Edits[0]))];
        ASSERT_EQ(Oracle.Check(Edit), "") << "step " << Step;
        ASSERT_EQ(FieldIndexError(Doc), "") << "step " << Step << " " << test::OracleEditName(Edit);
    }
}

TEST(FieldMarks, ANoteInsertedAtAFieldsStartGoesBeforeItAndUndoesExactly) {
    // A note reference opens outside every other field: put in after the field's
    // start, normalising moved its own start in front of it and the two crossed,
    // and undoing the note took the field's start with it.
    TFieldDoc D("<a1a><b1b>", {{'a', fkField, ftNumPages, u"NUMPAGES"}, {'b', fkField, ftNumPages, u"NUMPAGES"}});
    TDoc& Doc = *D.Doc;
    Doc.SetSwitch(dsFieldIndexStale, true);
    const std::string Before = test::DumpDoc(Doc);
    MakePos(0, 0, Doc.Caret);
    TInsertNote_Options O;
    O.NoteKind = nkEndnote;
    Doc.PerformEdit(59, {&O});
    ASSERT_GE(Doc.UndoIndex, 0);
    EXPECT_EQ(test::DocInvariantError(Doc), "");
    Doc.RebuildFieldIndex();
    TField* Field = D.Named['a'];
    EXPECT_EQ(Field->Range.Start.Offset, 1) << "the note's reference comes before the field";
    const std::string After = test::DumpDoc(Doc);
    Doc.Undo(true);
    EXPECT_EQ(test::DumpDoc(Doc), Before);
    Doc.Redo();
    EXPECT_EQ(test::DumpDoc(Doc), After);
}

TEST(FieldMarks, AFieldSelectedFromItsFirstCharacterGoesWithACopyOrAMove) {
    // The selection starts at the field's first character: its start mark is in
    // front of that character, inside the selection, as deleting it shows.
    struct TCase {
        const char* Text;
        int32_t From, To, Drop, Flags;
        const char* Expected;
    };
    const TCase Cases[] = {
        {"<1E1> <2B2>o<3*3>", 0, 4, 5, 0x4000, "<3*3><aEa> <bBb>o"},
        {"y<1E1> <2B2>o<3*3>x", 1, 5, 6, 0x4000, "y<3*3><aEa> <bBb>ox"},
        {"<1E1> <2B2>o<3*3>", 0, 4, 5, 0, "<1E1> <2B2>o<3*3><aEa> <bBb>o"},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Text);
        TFieldDoc D(C.Text, {{'1', fkField, ftPage, u"PAGE"}, {'2', fkField, ftPage, u"PAGE"}, {'3', fkField, ftPage, u"PAGE"}});
        TDoc& Doc = *D.Doc;
        TDocPos A = D.Pos(0, C.From), B = D.Pos(0, C.To), To = D.Pos(0, C.Drop);
        int32_t Flags = C.Flags | isSmartSpacing;
        test::EditAndCheckUndo(Doc, 18, {nullptr, &A, &B, &To, &Flags});
        EXPECT_EQ(FieldIndexError(Doc), "");
        EXPECT_EQ(FieldText(Doc, D.Named), C.Expected);
    }
}

TEST(FieldMarks, ANoteInsertedWhereAnotherNoteReferenceStartsGoesBeforeIt) {
    // A note reference and a bookmark start at the caret: the new reference goes
    // in front of both, never inside the other reference, and undoes exactly.
    TFieldDoc D("<1ab1>c", {{'1', fkBookmark, 0, u"kept"}});
    TDoc& Doc = *D.Doc;
    Doc.Caret = D.Pos(0, 0);
    TInsertNote_Options O;
    O.NoteKind = uint8_t(nkEndnote);
    Doc.PerformEdit(59, {&O});
    ASSERT_EQ(test::DocInvariantError(Doc), "");
    Doc.ClearSelection(0);
    Doc.Caret = D.Pos(0, 0);
    test::EditAndCheckUndo(Doc, 59, {&O});
    EXPECT_EQ(test::DocInvariantError(Doc), "");
    EXPECT_EQ(FieldIndexError(Doc), "");
    Doc.RebuildFieldIndex();
    std::vector<TField*> Refs;
    for (TField* F : Doc.FieldOrder)
        if (F->Kind == fkNoteRef) Refs.push_back(F);
    ASSERT_EQ(Refs.size(), 2u);
    EXPECT_LE(ComparePos(Refs[0]->Range.End, Refs[1]->Range.Start), 0) << "one reference after the other";
}

TEST(FieldMarks, ABookmarkLeftByADeletionBeforeANoteReferenceKeepsItsOrder) {
    // The note's start stands first among the marks there; the empty bookmark at
    // the deletion's start, put back beside it, must still open before it closes.
    TFieldDoc D("<11>xBo", {{'1', fkBookmark, 0, u"kept"}});
    TDoc& Doc = *D.Doc;
    Doc.Caret = D.Pos(0, 3);
    TInsertNote_Options O;
    O.NoteKind = uint8_t(nkFootnote);
    O.CustomMark = u"*";
    Doc.PerformEdit(59, {&O});
    ASSERT_EQ(FieldIndexError(Doc), "");
    TDocPos A = D.Pos(0, 0), B = D.Pos(0, 3);
    int32_t Flags = 0;
    test::EditAndCheckUndo(Doc, 16, {nullptr, &A, &B, &Flags});
    EXPECT_EQ(FieldIndexError(Doc), "");
    EXPECT_EQ(test::DocInvariantError(Doc), "");
    ASSERT_TRUE(Doc.FieldInDocument(D.Named['1']));
    TDocRange Kept;
    Doc.GetFieldRange(*D.Named['1'], Kept);
    EXPECT_TRUE(IsRangeEmpty(Kept));
}

TEST(FieldMarks, RemovingABookmarkBetweenEndsAndReplacingOverItUndoInTheirOrder) {
    // The bookmark keeps the field's end after the note reference's end; without
    // it the paragraph's order puts a field's end in front of a note's. Undo puts
    // every mark back where it stood, whatever took the bookmark away.
    const std::string Text = "<1a<2x2><31>3>b|c";
    const std::vector<test::TFieldSpec> Specs{{'1', fkField, ftIndex, u"INDEX"}, {'2', fkNoteRef}, {'3', fkBookmark, 0, u"Mark"}};
    {
        TFieldDoc D(Text, Specs);
        ASSERT_EQ(FieldText(*D.Doc, D.Named), "<1a<2x2><31>3>b|c");
        AnsiString Name = "Mark";
        test::EditAndCheckUndo(*D.Doc, 29, {&Name});
        EXPECT_FALSE(D.Doc->FieldInDocument(D['3']));
        D.Doc->Undo(true);
        EXPECT_EQ(FieldText(*D.Doc, D.Named), "<1a<2x2><31>3>b|c");
    }
    {
        TFieldDoc D(Text, Specs);
        D.Doc->Selection->SetSingleRange(0, 2, 1, 0);
        D.Doc->Caret = D.Pos(0, 2);
        AnsiString Typed = "y";
        int32_t Flags = 0;
        test::EditAndCheckUndo(*D.Doc, 13, {&Typed, &Flags});
        D.Doc->Undo(true);
        EXPECT_EQ(FieldText(*D.Doc, D.Named), "<1a<2x2><31>3>b|c");
    }
}

TEST(FieldMarks, DeletingBesideMarksThatComeBackInOrderKeepsTheIndexCurrent) {
    // Deleting spaces in front of a mark takes the mark out and puts it back: a
    // whole-document rescan of the marks for each such change made AutoCorrect
    // over a long document slower than linear. Where the marks come back in their
    // order the index stays current; where the order changes it is rebuilt.
    struct TCase {
        const char* Text;
        int32_t FromPar, FromOffset, ToPar, ToOffset;
        const char* After;
        bool KeptCurrent;
    };
    const TCase Cases[] = {
        {"ab  <1cd1>ef", 0, 2, 0, 4, "ab<1cd1>ef", true},
        // A field reaching into the next paragraph keeps its end there.
        {"ab  <1cd|ef1>g", 0, 2, 0, 4, "ab<1cd|ef1>g", true},
        // Marks at both ends of the span, one field inside another.
        {"x<1a  <2b2>1>c|<3d3>", 0, 2, 0, 4, "x<1a<2b2>1>c|<3d3>", true},
        // Several marks where the span ends, an empty field among them.
        {"ab  <1<22><3c1>d3>", 0, 2, 0, 4, "ab<1<22><3c1>d3>", true},
        // A field wholly inside goes: the index is rebuilt.
        {"a <1b1> c|d", 0, 1, 0, 4, "ac|d", false},
        // Over a paragraph's end: the marks of the next paragraph move up.
        {"ab  |<1cd1>", 0, 2, 1, 0, "ab<1cd1>", false},
    };
    const std::vector<test::TFieldSpec> All = {
        {'1', fkBookmark, 0, u"one"}, {'2', fkField, ftPage, u"PAGE"}, {'3', fkBookmark, 0, u"three"}};
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Text);
        std::vector<test::TFieldSpec> Used;
        for (const test::TFieldSpec& F : All)
            if (std::string(C.Text).find(F.Id) != std::string::npos) Used.push_back(F);
        {
            // The deletion alone, without the updates after an edit (which
            // would rebuild a stale index anyway).
            TFieldDoc D(C.Text, Used);
            ASSERT_FALSE(D.Doc->Switch(dsFieldIndexStale));
            D.Doc->DeleteFragment(nullptr, D.Pos(C.FromPar, C.FromOffset), D.Pos(C.ToPar, C.ToOffset), 0);
            EXPECT_EQ(FieldText(*D.Doc, D.Named), C.After);
            EXPECT_EQ(!D.Doc->Switch(dsFieldIndexStale), C.KeptCurrent);
            EXPECT_EQ(FieldIndexError(*D.Doc), "");
        }
        TFieldDoc D(C.Text, Used);
        TDoc& Doc = *D.Doc;
        const std::string Before = test::DumpDoc(Doc);
        TDocPos A = D.Pos(C.FromPar, C.FromOffset), B = D.Pos(C.ToPar, C.ToOffset);
        int32_t Flags = 0;
        Doc.PerformEdit(16, {nullptr, &A, &B, &Flags});
        EXPECT_EQ(FieldText(Doc, D.Named), C.After);
        EXPECT_EQ(FieldIndexError(Doc), "");
        Doc.Undo(true);
        EXPECT_EQ(test::DumpDoc(Doc), Before);
        EXPECT_EQ(FieldIndexError(Doc), "");
    }
}

TEST(FieldMarks, UndoingANoteInsertedAtAnEmptyFieldKeepsTheField) {
    // The reference goes in front of the empty range; taking it back must not
    // take the range with it.
    for (uint8_t Kind : {uint8_t(fkLocked), uint8_t(fkBookmark)}) {
        TFieldDoc D("<11>word", {{'1', Kind, 0, u"empty"}});
        TDoc& Doc = *D.Doc;
        Doc.Caret = D.Pos(0, 0);
        TInsertNote_Options O;
        O.NoteKind = uint8_t(nkFootnote);
        O.CustomMark = u"*";
        test::EditAndCheckUndo(Doc, 59, {&O});
        EXPECT_EQ(FieldIndexError(Doc), "") << int(Kind);
        EXPECT_EQ(test::DocInvariantError(Doc), "") << int(Kind);
    }
}

TEST(FieldMarks, ANoteInsertedOverASelectionKeepsTheFieldsReachingOutOfIt) {
    // The selection holds a whole note reference and the start of another field:
    // the new note takes the selection's place as a deletion would, so the field
    // keeps its start.
    TFieldDoc D("B<1*1><2122>o", {{'1', fkField, ftPage, u"PAGE"}, {'2', fkField, ftPage, u"PAGE"}});
    TDoc& Doc = *D.Doc;
    Doc.Caret = D.Pos(0, 1);
    TInsertNote_Options Old;
    Old.NoteKind = uint8_t(nkEndnote);
    Old.CustomMark = u"*";
    Doc.PerformEdit(59, {&Old});
    ASSERT_EQ(test::DocInvariantError(Doc), "");
    Doc.RebuildFieldIndex();
    TDocRange Field2;
    Doc.GetFieldRange(*D.Named['2'], Field2);
    // From the old reference's start into the middle of field 2's result.
    Doc.SelectRange(0, 1, 0, Field2.Start.Offset + 1, 0);
    TInsertNote_Options O;
    O.NoteKind = uint8_t(nkFootnote);
    test::EditAndCheckUndo(Doc, 59, {&O});
    EXPECT_EQ(FieldIndexError(Doc), "");
    EXPECT_EQ(test::DocInvariantError(Doc), "");
    Doc.RebuildFieldIndex();
    TDocRange Kept;
    Doc.GetFieldRange(*D.Named['2'], Kept);
    EXPECT_LE(ComparePos(Kept.Start, Kept.End), 0) << "field 2 keeps its start in front of its end";
    int32_t Footnotes = 0;
    for (const auto& F : Doc.Fields)
        if (F->Kind == fkNoteText && !F->IsEndnote) ++Footnotes;
    EXPECT_EQ(Footnotes, 1);
}

// ---- Field marks through replacing and deleting: which fields go with the
// replaced text, where the marks of the others end up, what the state switches
// change, and that undo gives back the exact document, its RTF too.
std::string FmtRtf(TDoc& Doc) {
    TMemory Out;
    TDocSavingOptions Request;
    Request.ToMemory = 1;
    Request.Output = &Out;
    Request.Format = dfRtf;
    Request.Range = Doc.GetMainTextRange();
    EXPECT_EQ(WriteDocument(Doc, Request), WriteSucceeded);
    return std::string(reinterpret_cast<const char*>(Out.Data), size_t(Out.Size));
}

struct TMarkCase {
    const char* Text;   // "<1" start, "1>" end of field 1
    uint8_t Kind;
    int32_t From, To;   // offsets in the first paragraph
    const char* New;    // nullptr: a plain deletion
    int32_t Switch;     // a state switch held on during the edit, or -1
    const char* After;
};

void FmtRunCases(const TMarkCase* Cases, size_t Count) {
    for (size_t I = 0; I < Count; ++I) {
        const TMarkCase& C = Cases[I];
        SCOPED_TRACE(std::string(C.Text) + " " + std::to_string(C.From) + ".." + std::to_string(C.To) + " " +
                     (C.New ? C.New : "(delete)") + " switch " + std::to_string(C.Switch));
        std::vector<test::TFieldSpec> Specs;
        for (char Id : {'1', '2'}) {
            if (std::string(C.Text).find(Id) == std::string::npos) continue;
            const uint8_t Kind = Id == '1' ? C.Kind : uint8_t(fkField);
            Specs.push_back({Id, Kind, uint8_t(Kind == fkField ? ftPage : 0), Kind == fkField ? u"PAGE" : u"m"});
        }
        TFieldDoc D(C.Text, Specs);
        TDoc& Doc = *D.Doc;
        const std::string Before = test::DumpDoc(Doc), BeforeRtf = FmtRtf(Doc);
        TDocPos A = D.Pos(0, C.From), B = D.Pos(0, C.To);
        int32_t Flags = isUnicodeText;
        {
            const uint8_t Id = C.Switch >= 0 ? uint8_t(C.Switch) : uint8_t(dsFindRunning);
            TStateSwitchGuard On(Doc, Id, C.Switch >= 0 || Doc.Switch(Id));
            if (C.New) {
                WideString New = AnsiToWide(C.New);
                Doc.PerformEdit(17, {&A, &B, &New, &Flags});
            } else {
                Flags = 0;
                Doc.PerformEdit(16, {nullptr, &A, &B, &Flags});
            }
        }
        EXPECT_EQ(FieldText(Doc, D.Named), C.After);
        EXPECT_EQ(FieldIndexError(Doc), "");
        const std::string After = test::DumpDoc(Doc);
        Doc.Undo(true);
        EXPECT_EQ(test::DumpDoc(Doc), Before);
        EXPECT_EQ(FmtRtf(Doc), BeforeRtf);
        EXPECT_EQ(FieldIndexError(Doc), "");
        Doc.Redo();
        EXPECT_EQ(test::DumpDoc(Doc), After);
    }
}

TEST(FieldMarks, ReplacingAcrossEachMark) {
    const TMarkCase Cases[] = {
        // The whole field inside the replaced text: it goes.
        {"ab<1cd1>ef", fkField, 1, 5, "XY", -1, "aXYf"},
        {"ab<1cd1>ef", fkBookmark, 1, 5, "XY", -1, "aXYf"},
        {"ab<1cd1>ef", fkLocked, 1, 5, "XY", -1, "aXYf"},
        // Exactly the field: it goes, unless the field is to enclose the new text.
        {"ab<1cd1>ef", fkField, 2, 4, "XY", -1, "abXYef"},
        {"ab<1cd1>ef", fkBookmark, 2, 4, "XY", dsFieldEnclosesReplacement, "ab<1XY1>ef"},
        // Its end inside: the end follows the new text.
        {"ab<1cd1>ef", fkField, 3, 5, "XY", -1, "ab<1cXY1>f"},
        {"ab<1cd1>ef", fkBookmark, 3, 5, "XY", -1, "ab<1cXY1>f"},
        // Its start inside: the start follows the new text.
        {"ab<1cd1>ef", fkField, 1, 3, "XY", -1, "aXY<1d1>ef"},
        // From its start: the new text is inside.
        {"ab<1cd1>ef", fkBookmark, 2, 3, "XY", -1, "ab<1XYd1>ef"},
        // Up to its end: the new text is inside.
        {"ab<1cd1>ef", fkField, 3, 4, "XY", -1, "ab<1cXY1>ef"},
        // Inside it: both marks stay.
        {"ab<1cdef1>g", fkField, 3, 4, "XY", -1, "ab<1cXYef1>g"},
        // A field ending where the range starts stays in front of the new text,
        // one starting where it ends stays behind it.
        {"<1ab1>cd", fkField, 2, 3, "XY", -1, "<1ab1>XYd"},
        {"ab<1cd1>", fkField, 0, 2, "XY", -1, "XY<1cd1>"},
        // An empty field at the start stays there; one at the end stays there too;
        // one inside goes.
        {"ab<11>cd", fkBookmark, 2, 3, "XY", -1, "ab<11>XYd"},
        {"ab<11>cd", fkField, 1, 2, "XY", -1, "aXY<11>cd"},
        {"a<11>bc", fkBookmark, 0, 2, "XY", -1, "XYc"},
        // Clearing a story takes the empty field at the start too.
        {"ab<11>cd", fkBookmark, 2, 3, "XY", dsClearingStory, "abXYd"},
        // Nested fields inside go together; an outer one reaching out keeps both
        // ends around the new text.
        {"a<1b<2c2>d1>e", fkField, 1, 4, "XY", -1, "aXYe"},
        {"a<1b<2c2>d1>e", fkBookmark, 2, 3, "XY", -1, "a<1bXYd1>e"},
        // A note-free deletion follows the same rules.
        {"ab<1cd1>ef", fkBookmark, 1, 5, nullptr, -1, "af"},
        {"ab<1cd1>ef", fkField, 3, 5, nullptr, -1, "ab<1c1>f"},
        {"ab<1cd1>ef", fkField, 1, 3, nullptr, -1, "a<1d1>ef"},
        {"ab<11>cd", fkBookmark, 2, 3, nullptr, -1, "ab<11>d"},
        {"ab<11>cd", fkLocked, 0, 3, nullptr, -1, "d"},
        {"ab<1cd1>ef", fkLocked, 0, 3, nullptr, -1, "<1d1>ef"},
    };
    FmtRunCases(Cases, sizeof(Cases) / sizeof(Cases[0]));
}

TEST(FieldMarks, ReplacingOverParagraphs) {
    // The end that lands after a paragraph break closes the paragraph before it
    // instead; a field starting in an earlier paragraph keeps its start.
    TFieldDoc D("a<1bc|de1>f", {{'1', fkBookmark, 0, u"span"}});
    TDoc& Doc = *D.Doc;
    const std::string Before = test::DumpDoc(Doc);
    TDocPos A = D.Pos(0, 2), B = D.Pos(1, 2);
    WideString New = u"X\r";
    int32_t Flags = isUnicodeText;
    Doc.PerformEdit(17, {&A, &B, &New, &Flags});
    EXPECT_EQ(FieldText(Doc, D.Named), "a<1bX1>|f");
    EXPECT_EQ(FieldIndexError(Doc), "");
    Doc.Undo(true);
    EXPECT_EQ(test::DumpDoc(Doc), Before);

    // A whole paragraph deleted through its mark takes the field inside it; a
    // deletion that ends at a paragraph's end counts that end as the next
    // paragraph's start.
    TFieldDoc E("ab|c<1d1>e|<2f2>g", {{'1', fkField, ftPage, u"PAGE"}, {'2', fkField, ftPage, u"PAGE"}});
    TDoc& Doc2 = *E.Doc;
    const std::string Before2 = test::DumpDoc(Doc2);
    A = E.Pos(1, 0);
    B = E.Pos(1, Doc2.ParLength(1));
    Flags = 0;
    Doc2.PerformEdit(16, {nullptr, &A, &B, &Flags});
    EXPECT_EQ(FieldText(Doc2, E.Named), "ab|<2f2>g");
    EXPECT_EQ(FieldIndexError(Doc2), "");
    Doc2.Undo(true);
    EXPECT_EQ(test::DumpDoc(Doc2), Before2);
}

// The recording rules, seen through the record list of one detach: which marks
// of a span (or at a point, for an insertion) are taken out, which fields go as a
// whole, under each state switch.
struct TFmProbe {
    int32_t From = 0, To = 0;
    bool Insertion = false;
    std::string Taken;
    TFieldDoc* Doc = nullptr;
} FmProbe;

void FmDetachAndPutBack(TEditCall& Call) {
    TDocPos From, To;
    MakePos(0, FmProbe.From, From);
    MakePos(0, FmProbe.To, To);
    TDetachedMarks Marks = DetachFieldMarks(Call.Doc, From, To, FmProbe.Insertion);
    FmProbe.Taken.clear();
    for (const TDetachedMark& M : Marks.Marks)
        for (const auto& [Id, F] : FmProbe.Doc->Named)
            if (F == M.Field) FmProbe.Taken += std::string(M.StartMark ? "<" : ">") + Id;
    ReattachFieldMarks(Call.Doc, Marks, From, To);
}

TEST(FieldMarks, TheSwitchesDecideWhichMarksAreTakenOut) {
    struct TCase {
        const char* Text;
        uint8_t Kind;   // of field 1; the others are a PAGE field 3, a bookmark 2, an XE 4, a locked range 5
        int32_t From, To;
        bool Insertion;
        int32_t Switch;
        const char* Taken;
        bool Kept;      // field 1 is still in the document
    } Cases[] = {
        // At a point where content goes in: the end of field 1, an empty bookmark
        // 2, the starts of field 3 and index entry 4, an empty locked range 5.
        {"<1a1><22><3<4<55>b4>3>c", fkField, 1, 1, true, -1, "<3", true},
        {"<1a1><22><3<4<55>b4>3>c", fkField, 1, 1, true, dsMarksAroundParBreaks, "<2>2<3<4", true},
        {"<1a1><22><3<4<55>b4>3>c", fkField, 1, 1, true, dsInsertingStory, "<2<3<4<5", true},
        // Replaced text: every mark, and the fields wholly inside go.
        {"ab<1cd1>ef", fkField, 1, 5, false, -1, "", false},
        {"ab<1cd1>ef", fkField, 3, 5, false, -1, ">1", true},
        {"ab<11>cd", fkBookmark, 2, 3, false, -1, "<1>1", true},
        {"ab<11>cd", fkBookmark, 2, 3, false, dsClearingStory, "", false},
        {"ab<1cd1>ef", fkBookmark, 2, 4, false, dsFieldEnclosesReplacement, "<1>1", true},
        // Paragraphs moving: only note bodies and story holders.
        {"ab<1cd1>ef", fkField, 3, 5, false, dsFieldIndexNotesMove, "", true},
        {"ab<1cd1>ef", fkStory, 3, 5, false, dsFieldIndexNotesMove, ">1", true},
        // An anchor stays with a paragraph that goes whole, and moves with the
        // text of one that stays.
        {"ab<11>cd", fkAnchored, 1, 3, false, -1, "<1>1", true},
        {"ab<11>cd", fkAnchored, 0, 4, false, -1, "", true},
        {"ab<11>cd", fkAnchored, 1, 3, false, dsClearingStory, "", true},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(std::string(C.Text) + " " + std::to_string(C.From) + ".." + std::to_string(C.To) + " switch " +
                     std::to_string(C.Switch));
        std::vector<test::TFieldSpec> Specs;
        for (const test::TFieldSpec& S : std::vector<test::TFieldSpec>{
                 {'1', C.Kind, uint8_t(C.Kind == fkField ? ftPage : 0), u"PAGE"},
                 {'2', fkBookmark, 0, u"two"},
                 {'3', fkField, ftPage, u"PAGE"},
                 {'4', fkField, ftXE, u"XE \"x\""},
                 {'5', fkLocked}})
            if (std::string(C.Text).find(S.Id) != std::string::npos) Specs.push_back(S);
        TFieldDoc D(C.Text, Specs);
        FmProbe.From = C.From;
        FmProbe.To = C.To;
        FmProbe.Insertion = C.Insertion;
        FmProbe.Doc = &D;
        TDoc& Doc = *D.Doc;
        const std::string Before = test::DumpDoc(Doc);
        {
            TEditKindOverride Body(16, FmDetachAndPutBack);
            const uint8_t Id = C.Switch >= 0 ? uint8_t(C.Switch) : uint8_t(dsFindRunning);
            TStateSwitchGuard On(Doc, Id, C.Switch >= 0 || Doc.Switch(Id));
            Doc.PerformEdit(16, {nullptr});
        }
        FmProbe.Doc = nullptr;
        EXPECT_EQ(FmProbe.Taken, C.Taken);
        EXPECT_EQ(Doc.FieldInDocument(D['1']), C.Kept);
        EXPECT_EQ(FieldIndexError(Doc), "");
        if (C.Insertion) EXPECT_EQ(test::DumpDoc(Doc), Before) << "put back in the order they stood in";
        Doc.Undo(true);
        EXPECT_EQ(test::DumpDoc(Doc), Before);
    }
}

} // namespace QV_FILE_NS
} // namespace qv
