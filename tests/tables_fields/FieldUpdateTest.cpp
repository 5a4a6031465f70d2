// Update Fields: results written in place or replaced whole with the old
// result's format, the result rules (256 characters, cut at a carriage return,
// "(None)"), nested fields, Unicode results, PAGEREF, STYLEREF and NOTEREF
// messages, and runs that change nothing.
#include "document/Doc.h"
#include "document/Editing.h"
#include "document/Fields.h"
#include "document/Par.h"
#include "document/Sections.h"
#include "files/DocFormats.h"
#include "files/DocOpen.h"
#include "tables_fields/FieldEvaluation.h"
#include "tables_fields/IndexEntries.h"
#include "tests/document/FieldTestSupport.h"
#include "tests/files/FilesTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace qv {
namespace QV_FILE_NS {

using test::FieldText;
using test::TFieldDoc;

// Holds the clock of DATE and TIME fixed for a test.
struct TFixedClock {
    TFieldClock Previous;
    explicit TFixedClock(TDateTime When) { Previous = SetFieldClock([When] { return When; }); }
    ~TFixedClock() { SetFieldClock(std::move(Previous)); }
};

void UpdateAll(TDoc& Doc, const TTypeSet& Types = AutoUpdateTypes()) {
    TDocRange R;
    const int32_t Last = Doc.ParCount() - 1;
    RangeFromOffsets(0, 0, Last, Doc.ParLength(Last), R);
    uint8_t Set[12];
    std::copy(std::begin(Types.Bits), std::end(Types.Bits), Set);
    Doc.PerformEdit(41, {nullptr, &R, Set});
}

WideString ResultOf(TDoc& Doc, TField* F) {
    TDocRange R;
    Doc.GetFieldRange(*F, R);
    return Doc.GetMultiParRangeTextW(R, 0);
}

void FormatChar(TDoc& Doc, int32_t Par, int32_t Offset, int Slot, int32_t Value) {
    TCharFormat F = ClearCharFormat;
    F[Slot] = Value;
    TDocRange R;
    RangeFromOffsets(Par, Offset, Par, Offset + 1, R);
    TOperationGuard Unrecorded(Doc, nullptr);
    Doc.FormatFont(nullptr, &R, F, 0);
}

TEST(UpdateFields, APageBreakTypedAtAFieldsStartOutlivesTheUpdate) {
    // A line holding only a page count: Home, Ctrl+Enter, then Update Fields.
    TFieldDoc D("<1x1>", {{'1', fkField, ftNumPages, u"NUMPAGES"}});
    TDoc& Doc = *D.Doc;
    Doc.Caret = D.Pos(0, 0);
    WideString Break = u"\x0C";
    int32_t Flags = isUnicodeText;
    Doc.PerformEdit(13, {&Break, &Flags});
    ASSERT_EQ(Doc.Pars[0]->TextBytes().Data[0], tcPageBreak);
    Doc.PaginateAll();
    UpdateAll(Doc);
    EXPECT_EQ(Doc.Pars[0]->TextBytes().Data[0], tcPageBreak) << FieldText(Doc, D.Named);
    EXPECT_EQ(ResultOf(Doc, D['1']), u"2");
    EXPECT_EQ(Doc.PageCount(), 2);
}

TEST(UpdateFields, SameLengthDigitsAreWrittenInPlaceKeepingEachFormat) {
    TFieldDoc D("x<1ab1>y", {{'1', fkField, ftTitle, u"TITLE"}});
    TDoc& Doc = *D.Doc;
    Doc.DocProps.Title = u"34";
    UpdateAll(Doc);
    ASSERT_EQ(ResultOf(Doc, D['1']), u"34");
    FormatChar(Doc, 0, 1, csBold, 1);
    FormatChar(Doc, 0, 2, csItalic, 1);
    const std::string Before = test::DumpDoc(Doc);
    Doc.DocProps.Title = u"12";
    UpdateAll(Doc);
    Doc.DocProps.Title = u"34";
    EXPECT_EQ(FieldText(Doc, D.Named), "x<1121>y");
    EXPECT_EQ(Doc.GetParCharFormat(0, 2)[csBold], 1) << "each digit keeps its format";
    EXPECT_EQ(Doc.GetParCharFormat(0, 3)[csItalic], 1);
    EXPECT_NE(Doc.GetParCharFormat(0, 3)[csBold], 1);
    Doc.Undo(true);
    EXPECT_EQ(test::DumpDoc(Doc), Before);

    // "12" over "1." is replaced as a whole, in the format of the first character.
    Doc.DocProps.Title = u"1.";
    UpdateAll(Doc);
    ASSERT_EQ(ResultOf(Doc, D['1']), u"1.");
    FormatChar(Doc, 0, 1, csBold, 1);
    Doc.DocProps.Title = u"12";
    UpdateAll(Doc);
    EXPECT_EQ(ResultOf(Doc, D['1']), u"12");
    EXPECT_EQ(Doc.GetParCharFormat(0, 3)[csBold], 1);
}

TEST(UpdateFields, ResultRules) {
    TFixedClock Clock(EncodeDateTime(2026, 12, 15, 7, 30, 0));
    const std::string Long(300, 'a');
    const WideString LongPicture = u"DATE \\@ \"'" + WideString(Long.begin(), Long.end()) + u"'\"";
    TFieldDoc D("<1?1> <2?2> <3?3> <4?4> <5old5>",
                {{'1', fkField, ftDate, LongPicture}, {'2', fkField, ftTitle, u"TITLE"},
                 {'3', fkField, ftSubject, u"SUBJECT"}, {'4', fkField, ftDate, u"DATE \\@ \"yyyy-MM-dd\""},
                 {'5', fkField, ftKeywords, u"KEYWORDS \\* Upper"}});
    TDoc& Doc = *D.Doc;
    Doc.DocProps.Title = u"first\rsecond";
    Doc.DocProps.Subject = u"";
    Doc.DocProps.Keywords = u"words";
    UpdateAll(Doc);
    // The date formatter gives at most 255 characters: a long picture ends there.
    EXPECT_EQ(ResultOf(Doc, D['1']).size(), 255u);
    EXPECT_EQ(ResultOf(Doc, D['2']), u"first") << "cut at the carriage return";
    EXPECT_EQ(ResultOf(Doc, D['3']), u"(None)");
    EXPECT_EQ(ResultOf(Doc, D['4']), u"2026-12-15");
    EXPECT_EQ(ResultOf(Doc, D['5']), u"WORDS");
    // A longer property is cut to 256 characters.
    Doc.DocProps.Keywords = WideString(Long.begin(), Long.end());
    UpdateAll(Doc);
    EXPECT_EQ(ResultOf(Doc, D['5']).size(), MaxFieldResultLength);
    EXPECT_EQ(test::FieldIndexError(Doc), "");

    // With the clock held, a second run finds nothing to change and records nothing.
    const uint32_t Serial = Doc.LastOperationSerial();
    const std::string After = test::DumpDoc(Doc);
    UpdateAll(Doc);
    EXPECT_EQ(Doc.LastOperationSerial(), Serial);
    EXPECT_EQ(test::DumpDoc(Doc), After);
}

// A date picture with control characters (as a file may hold one) gives a
// result of plain text: no breaks or objects end up inside the field.
TEST(UpdateFields, ControlCharactersOfAResultAreLeftOut) {
    TFixedClock Clock(EncodeDateTime(2026, 12, 15, 7, 30, 0));
    WideString Code = u"DATE \\@ \"MM";
    Code += char16_t(0);
    Code += char16_t(12);
    Code += char16_t(3);
    Code += u"yy\"";
    TFieldDoc D("a <1x1> b", {{'1', fkField, ftDate, Code}});
    TDoc& Doc = *D.Doc;
    UpdateAll(Doc);
    EXPECT_EQ(ResultOf(Doc, D['1']), u"1226");
    EXPECT_EQ(FieldText(Doc, D.Named), "a <112261> b") << "the field is whole, in one paragraph";
}

TEST(UpdateFields, NestedFieldsAreWrittenWithTheirOuterField) {
    TFieldDoc D("a<1b<2c2>d1>e", {{'1', fkField, ftTitle, u"TITLE"}, {'2', fkField, ftSubject, u"SUBJECT"}});
    TDoc& Doc = *D.Doc;
    Doc.DocProps.Title = u"T";
    Doc.DocProps.Subject = u"S";
    UpdateAll(Doc);
    EXPECT_EQ(FieldText(Doc, D.Named), "a<1T1>e");
    EXPECT_EQ(test::FieldIndexError(Doc), "");
}

// A result written inside one paragraph refreshes that paragraph's marks only:
// a field that starts there and ends in a later paragraph keeps its end, and
// one that starts earlier and ends there takes its new end.
TEST(UpdateFields, AFieldReachingOutOfTheRefreshedParagraphKeepsItsOtherEnd) {
    TFieldDoc D("a<9b<1x1>c|d9>e|f<8g|h<2y2>j8>i",
                {{'9', fkBookmark, 0, u"after"}, {'1', fkField, ftTitle, u"TITLE"},
                 {'8', fkBookmark, 0, u"before"}, {'2', fkField, ftSubject, u"SUBJECT"}});
    TDoc& Doc = *D.Doc;
    Doc.DocProps.Title = u"longer";
    Doc.DocProps.Subject = u"much longer";
    UpdateAll(Doc);
    EXPECT_EQ(FieldText(Doc, D.Named), "a<9b<1longer1>c|d9>e|f<8g|h<2much longer2>j8>i");
    TDocRange R;
    Doc.GetFieldRange(*D['9'], R);
    EXPECT_EQ(R.End.Par, 1);
    EXPECT_EQ(R.End.Offset, 1);
    Doc.GetFieldRange(*D['8'], R);
    EXPECT_EQ(R.End.Par, 3);
    EXPECT_EQ(R.End.Offset, 13);
    EXPECT_EQ(test::FieldIndexError(Doc), "");
}

TEST(UpdateFields, OnlyTheAskedTypesChange) {
    // A table of contents updated for its page references: the PAGEREF inside
    // changes, the TOC field around it stays.
    TFieldDoc D("<1Intro <2x2>1>|<9Intro9>", {{'1', fkField, ftTOC, u"TOC \\o \"1-3\""},
                                            {'2', fkField, ftPageRef, u"PAGEREF intro"},
                                            {'9', fkBookmark, 0, u"intro"}});
    TDoc& Doc = *D.Doc;
    UpdateAll(Doc, TTypeSet{ftPageRef});
    EXPECT_EQ(FieldText(Doc, D.Named), "<1Intro <212>1>|<9Intro9>");
    // A set without the type leaves it alone.
    D['2']->CodeText = u"PAGEREF nowhere";
    UpdateAll(Doc, TTypeSet{ftTitle});
    EXPECT_EQ(ResultOf(Doc, D['2']), u"1");
    UpdateAll(Doc, TTypeSet{ftPageRef});
    EXPECT_EQ(ResultOf(Doc, D['2']), u"?");
}

TEST(UpdateFields, UnicodeResultsKeepTheirCharacters) {
    // Results replayed from stored texts (as undo in a header does) are Unicode.
    TFieldDoc D("<1A11>|<2x2>", {{'1', fkField, ftTitle, u"TITLE"}, {'2', fkField, ftTitle, u"TITLE"}});
    TDoc& Doc = *D.Doc;
    D['1']->StoredResult = u"\u01411";   // "Ł1" over "A1": not written in place
    D['2']->StoredResult = u"\U0001F600";
    {
        TStateSwitchGuard Stored(Doc, dsStoredFieldResults, true);
        UpdateAll(Doc);
    }
    EXPECT_EQ(ResultOf(Doc, D['1']), u"\u01411");
    EXPECT_EQ(ResultOf(Doc, D['2']), u"\U0001F600") << "both units of the surrogate pair survive";
    EXPECT_FALSE(ResultsReplaceInPlace(u"A1", u"\u01411"));
    EXPECT_FALSE(ResultsReplaceInPlace(u"A1", u"\u01C11"));
    EXPECT_TRUE(ResultsReplaceInPlace(u"A1", u"B2"));
}

TEST(UpdateFields, ReferenceMessagesAndPages) {
    TFieldDoc D("<1?1> <2?2> <3?3> <9bm9>", {{'1', fkField, ftPageRef, u"PAGEREF missing"},
                                              {'2', fkField, ftNoteRef, u"NOTEREF missing"},
                                              {'3', fkField, ftStyleRef, u"STYLEREF \"No Such Style\""},
                                              {'9', fkBookmark, 0, u"bm"}});
    TDoc& Doc = *D.Doc;
    UpdateAll(Doc);
    EXPECT_EQ(ResultOf(Doc, D['1']), u"?");
    EXPECT_EQ(ResultOf(Doc, D['2']), u"Note reference not found!");
    EXPECT_EQ(ResultOf(Doc, D['3']), u"No paragraph with style \"No Such Style\" could be found!");
}

// Word processors write "STYLEREF 1" for the nearest heading of level 1: the result is
// that heading's text, whether its style is the built-in heading or one of the file's
// own at that outline level; not the message that no paragraph has style "1".
TEST(UpdateFields, AStyleReferenceByLevelShowsTheHeading) {
    auto Doc = test::ReadRtfText(
        "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}{\\stylesheet{\\s0 Normal;}{\\s1 heading 1;}{\\s5\\outlinelevel1 Chapter;}}"
        "\\pard\\s1\\f0 Chapter one\\par"
        "\\pard\\s0 {\\field{\\*\\fldinst STYLEREF  1 \\\\* MERGEFORMAT}{\\fldrslt Error!}}\\par"
        "\\pard\\s5\\outlinelevel1 Section two\\par"
        "\\pard\\s0\\outlinelevel0 Part three\\par"
        "\\pard\\s0 {\\field{\\*\\fldinst STYLEREF 1}{\\fldrslt x}} {\\field{\\*\\fldinst STYLEREF 2}{\\fldrslt x}}"
        " {\\field{\\*\\fldinst STYLEREF 3}{\\fldrslt x}}\\par}");
    ASSERT_TRUE(Doc);
    UpdateAll(*Doc);
    const std::string Text = test::DocText(*Doc);
    EXPECT_NE(Text.find("|Chapter one"), std::string::npos) << Text;
    EXPECT_NE(Text.find("Part three<2>|Part three Section two No paragraph with style \"3\" could be found!"),
              std::string::npos)
        << Text;
}

TEST(UpdateFields, PageFieldsOnLaidOutPages) {
    auto Doc = test::ReadRtfText(
        "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\paperw5760\\paperh4320\\margl720\\margr720\\margt720\\margb720"
        "\\pard\\f0\\fs20 {\\field{\\*\\fldinst PAGEREF later \\\\p}{\\fldrslt x}} "
        "{\\*\\bkmkstart two}second{\\*\\bkmkend two} on one {\\*\\bkmkstart later}L{\\*\\bkmkend later}\\par"
        "{\\field{\\*\\fldinst PAGEREF two \\\\p}{\\fldrslt x}} {\\field{\\*\\fldinst NUMPAGES}{\\fldrslt x}}"
        " {\\field{\\*\\fldinst PAGE}{\\fldrslt x}}\\par\\page third"
        " {\\field{\\*\\fldinst PAGEREF two \\\\p}{\\fldrslt x}} {\\field{\\*\\fldinst PAGE \\\\* ROMAN}{\\fldrslt x}}"
        " {\\field{\\*\\fldinst SECTIONPAGES}{\\fldrslt x}} {\\field{\\*\\fldinst SECTION}{\\fldrslt x}}\\par}");
    ASSERT_TRUE(Doc);
    Doc->SetSwitch(dsHeadless, false);
    UpdateAll(*Doc);
    ASSERT_EQ(Doc->PageCount(), 2);
    // The bookmark stands higher on the same page: "above"; seen from the next page: its number.
    const std::string Text = test::DocText(*Doc);
    EXPECT_EQ(Text.substr(0, 38), "below second on one L<2>|above 2 1<2>|") << Text;
    EXPECT_NE(Text.find("third on page 1 II 2 1"), std::string::npos) << Text;
}

// Page numbers come from pages: a draft view is switched to pages for the run
// and back afterwards.
TEST(UpdateFields, PageFieldsInTheDraftViewTakeTheirPages) {
    auto Doc = test::ReadRtfText(
        "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\paperw5760\\paperh4320\\margl720\\margr720\\margt720\\margb720"
        "\\pard\\f0\\fs20 one {\\field{\\*\\fldinst NUMPAGES}{\\fldrslt x}}\\par\\page two"
        " {\\field{\\*\\fldinst PAGE}{\\fldrslt x}}\\par}");
    ASSERT_TRUE(Doc);
    Doc->SetSwitch(dsHeadless, false);
    Doc->SetViewMode(1);
    UpdateAll(*Doc);
    EXPECT_EQ(Doc->ViewMode, 1) << "the draft view comes back";
    EXPECT_FALSE(Doc->Switch(dsTempViewModeActive));
    const std::string Text = test::DocText(*Doc);
    EXPECT_EQ(Text.substr(0, 6), "one 2<") << Text;
    EXPECT_NE(Text.find("two 2"), std::string::npos) << Text;
}

TEST(IndexEntries, InDocumentOrderOrSortedByText) {
    TFieldDoc D("<1x1><2x2><3x3><4x4>", {{'1', fkField, ftXE, u"XE \"beta\""}, {'2', fkField, ftXE, u"XE \"Alpha\""},
                                        {'3', fkField, ftXE, u"XE \"alpha\""}, {'4', fkField, ftPage, u"PAGE"}});
    TDoc& Doc = *D.Doc;
    EXPECT_EQ(UpdateIndexEntryList(Doc, false), (std::vector<TField*>{D['1'], D['2'], D['3']}));
    // Case counts only between texts that are otherwise equal.
    const auto Sorted = UpdateIndexEntryList(Doc, true);
    ASSERT_EQ(Sorted.size(), 3u);
    EXPECT_EQ(Sorted[2], D['1']);
    EXPECT_LT(CompareIndexEntryFields(Doc, *D['3'], *D['1']), 0);
}

TEST(IndexEntries, TheListIsKeptUntilTheFieldIndexChanges) {
    TFieldDoc D("<1x1><2x2><3x3>", {{'1', fkField, ftXE, u"XE \"b\""}, {'2', fkField, ftXE, u"XE \"c\""},
                                   {'3', fkField, ftPage, u"PAGE"}});
    TDoc& Doc = *D.Doc;
    const std::vector<TField*>* First = &UpdateIndexEntryList(Doc, true);
    EXPECT_EQ(*First, (std::vector<TField*>{D['1'], D['2']}));
    // A code changed behind the index's back is not seen: the list is kept.
    D['2']->CodeText = u"XE \"a\"";
    EXPECT_EQ(&UpdateIndexEntryList(Doc, true), First);
    EXPECT_EQ(UpdateIndexEntryList(Doc, true), (std::vector<TField*>{D['1'], D['2']}));
    // The other order, or an invalidation, makes it again.
    EXPECT_EQ(UpdateIndexEntryList(Doc, false), (std::vector<TField*>{D['1'], D['2']}));
    InvalidateIndexEntryList(Doc);
    EXPECT_EQ(UpdateIndexEntryList(Doc, true), (std::vector<TField*>{D['2'], D['1']}));
    // A code edit and a type change are edits of the index.
    WideString Code = u"XE \"z\"";
    TField* Second = D['2'];
    Doc.PerformEdit(32, {&Second, &Code});
    EXPECT_EQ(UpdateIndexEntryList(Doc, true), (std::vector<TField*>{D['1'], D['2']}));
    std::vector<TField*> Page{D['3']};
    uint8_t Xe = ftXE;
    WideString Text = u"\"a\"";
    Doc.PerformEdit(50, {&Page, &Xe, &Text});
    EXPECT_EQ(UpdateIndexEntryList(Doc, true), (std::vector<TField*>{D['3'], D['1'], D['2']}))
        << "a field that became an index entry is listed";
    Doc.Undo(false);
    EXPECT_EQ(UpdateIndexEntryList(Doc, true), (std::vector<TField*>{D['1'], D['2']})) << "and is gone after undo";
}

// Update Fields over the whole main text of every corpus file that opens: no
// fault, a consistent index, and a second run with the clock held changes nothing.
TEST(UpdateFields, CorpusFilesUpdateTwiceTheSame) {
    TFixedClock Clock(EncodeDateTime(2026, 12, 15, 7, 30, 0));
    int32_t Updated = 0;
    for (const auto& Entry : std::filesystem::directory_iterator(std::string(QV_SHARED_CORPUS) + "/rtf")) {
        const std::string Path = Entry.path().string();
        bool Ok = false;
        auto Doc = test::OpenFileAs(dfRtf, Path, &Ok);
        if (!Doc || !Ok || Doc->Fields.empty()) continue;
        SCOPED_TRACE(Path);
        Doc->SetSwitch(dsHeadless, false);
        Doc->UpdateFieldsInRange(nullptr, Doc->GetMainTextRange());
        ASSERT_EQ(test::FieldIndexError(*Doc), "");
        const uint32_t Serial = Doc->LastOperationSerial();
        const std::string After = test::DumpDoc(*Doc);
        Doc->UpdateFieldsInRange(nullptr, Doc->GetMainTextRange());
        EXPECT_EQ(Doc->LastOperationSerial(), Serial) << "the second run recorded a change";
        EXPECT_EQ(test::DumpDoc(*Doc), After);
        ++Updated;
    }
    EXPECT_GT(Updated, 5);
}

} // namespace QV_FILE_NS
} // namespace qv
