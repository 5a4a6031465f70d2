// Every edit undoes exactly on real documents: corpus RTF files opened as the
// program opens them, then seeded random edits of every kind through the edit
// entry, each checked against the whole-document dump (see EditOracle.h). The
// longer run is the fuzz target UndoOracle.
#include "document/ContentStream.h"
#include "document/Doc.h"
#include "document/Fields.h"
#include "document/Par.h"
#include "files/DocFormats.h"
#include "files/DocOpen.h"
#include "foundation/SharedDialogs.h"
#include "tests/TestSupport.h"
#include "tests/document/EditOracle.h"
#include "tests/document/EditTestSupport.h"
#include "tests/document/TableTestSupport.h"
#include "tests/files/FilesTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace qv {
namespace QV_FILE_NS {

// The bytes of a recorded run's choices, written two hex digits a byte.
std::vector<uint8_t> BytesOfHex(const std::string& Hex) {
    std::vector<uint8_t> Bytes;
    for (size_t I = 0; I + 1 < Hex.size(); I += 2) Bytes.push_back(uint8_t(std::stoi(Hex.substr(I, 2), nullptr, 16)));
    return Bytes;
}

// Replays a recorded run's edits, each checked by the oracle, until its choices
// run out.
void ReplayRecordedRun(test::TEditOracle& Oracle, test::TByteChoices& Choices) {
    for (int32_t K = 0; K < 64 && !Choices.Exhausted(); ++K) {
        const std::string Fault = Oracle.CheckRandom();
        ASSERT_EQ(Fault, "") << "edit " << K;
    }
}

// Opens a corpus file into a document that keeps its undo history.
std::unique_ptr<TDoc> OpenForEditing(const std::string& Path) {
    auto Doc = std::make_unique<TDoc>(true);
    TDocOpeningOptions Options;
    Options.Format = dfRtf;
    Options.FileName = Path;
    TOpenFlags Flags;
    Flags.NoPrompts = true;
    Flags.NoCopyQuestion = true;   // a copy when another test process holds the shared file
    if (!OpenDocument(*Doc, Options, Flags)) return nullptr;
    Doc->SetSwitch(dsHeadless, false);
    return Doc;
}

TEST(UndoOracle, CorpusDocumentsUndoAndRedoEveryEditExactly) {
    // Notes, sections with styles, headers and footers, lists: a few files and a
    // fixed seed keep this to seconds (the fuzz target adds tables and more).
    const char* const Files[] = {"footnotes.rtf", "sections_with_named_styles.rtf", "headers_footers.rtf", "lists.rtf", "paragraphs_in_tables.rtf", "merged_cells.rtf", "formfields.rtf", "nested_tables.rtf", "table_in_header.rtf"};
    std::vector<int32_t> Committed(test::OracleEditCount, 0);
    uint32_t Seed = 20261215;
    for (const char* Name : Files) {
        SCOPED_TRACE(Name);
        auto Doc = OpenForEditing(std::string(QV_SHARED_CORPUS) + "/rtf/" + Name);
        ASSERT_TRUE(Doc);
        ASSERT_EQ(test::DocInvariantError(*Doc), "");
        test::TSeededChoices Choices(Seed++);
        test::TEditOracle Oracle(*Doc, Choices);
        for (int32_t Round = 0; Round < 1; ++Round)
            for (int32_t Edit = 0; Edit < test::OracleEditCount; ++Edit) {
                const std::string Fault = Oracle.Check(Edit);
                ASSERT_EQ(Fault, "") << "edit " << Round * test::OracleEditCount + Edit;
            }
        for (int32_t K = 0; K < 30; ++K) {
            const std::string Fault = Oracle.CheckRandom();
            ASSERT_EQ(Fault, "") << "random edit " << K;
        }
        for (int32_t E = 0; E < test::OracleEditCount; ++E) Committed[size_t(E)] += Oracle.Committed[size_t(E)];
        // Everything taken back leaves the document as it was opened.
        Doc->UndoAll();
        EXPECT_EQ(test::DocInvariantError(*Doc), "");
    }
    std::string Kinds;
    for (int32_t E = 0; E < test::OracleEditCount; ++E)
        Kinds += std::string(test::OracleEditName(E)) + " " + std::to_string(Committed[size_t(E)]) + "; ";
    RecordProperty("committed", Kinds);
}

TEST(UndoOracle, ReplacingInNoteTextKeepsEachNoteBodyWhole) {
    // Edits recorded from a run that ended in a replace over an empty note's
    // paragraph up to the start of a note of two paragraphs: the new text went in
    // while the empty note's start was taken out, and putting the notes in the
    // order of their references then moved one paragraph of the longer note away
    // from its end.
    const std::string Hex =
        "0206010e0104000015040001220e00000103000103090001070400060203010002150901020000032508000206010100"
        "030001000202020200071606002507020100250500000701000002040106250301010100010303030302020202071500"
        "010200010200060004020202000500090203010001160101080200060304020504030203090305000403010302250201"
        "000101250800001607030201040700070100020303020201020100020001030103030003160405250300010803010300"
        "0a0009010c030202000302010101030701010001010605";
    const std::vector<uint8_t> Bytes = BytesOfHex(Hex);
    auto Doc = QV_FILE_NS::OpenForEditing(std::string(QV_SHARED_CORPUS) + "/rtf/noteref.rtf");
    ASSERT_TRUE(Doc);
    test::TByteChoices Choices(Bytes.data(), Bytes.size());
    test::TEditOracle Oracle(*Doc, Choices);
    Oracle.CheckTables = Oracle.CheckPages = false;
    ASSERT_NO_FATAL_FAILURE(ReplayRecordedRun(Oracle, Choices));
    EXPECT_EQ(test::DocInvariantError(*Doc), "");
}

TEST(UndoOracle, RedoAfterAPasteIntoAHeaderGivesBackThePageFieldResultsUndoTookAway) {
    // Edits recorded from a run that ended in a copy of main text holding page
    // references and author fields pasted into a header: laying the pages out
    // wrote the fields' results, one beside the other, out of any edit. Redo gave
    // back the results as the paste had left them, and with them other format
    // items around the results than undo had taken away.
    const std::string Hex =
        "5bad53ea4a9cb04f22cb7c74d2997565544e79469c8b8ac58c5513f294497734c88b2e19ef4062b014b1a16a6cc9f2dc"
        "3228ea08fd6cfef169221b29dd63653ba6e71faeae168d6225744c47b851f3a935f98eba803f99c09e545eb66b3d75df"
        "45c883db37b569ce9b081159208f14101c7eafb14f1bd59767a03ba42fc4c93d98473569977b3188e80b9359623b3d43"
        "7652f0476d7ada1f960c6d9d3d1944e986031dff61c626ffce7980db88a09ae990a948be705dda5853ca91f4ade2593a"
        "466bc3aade30414f5c077f7c55aae81a34237560ff956cedab14ad62afa2f9eba0d182138b8008c59a9bae6d6dd73f57"
        "6270349ebcadf7e2925d79144f267a115b97908e459ba964dfae848c7fa2aca37bdf0a1b40535a696a7c86f8d5562caa"
        "09e49b0a183635389d091476d2a70122844674a0ed36b5102f5df9d84c9ec6349644c5ceaae59209b45cf6186ee2f280"
        "7a380141ff0d8f536ad5fc321077daaf5a58953390401f1889c074d87280be40afd3b801747e8c30cdf25f1331befe15"
        "394b94892b90cc4b2c1264a9b01c5b0e02bcbf8644d03ee6a65f92";
    const std::vector<uint8_t> Bytes = BytesOfHex(Hex);
    auto Doc = QV_FILE_NS::OpenForEditing(std::string(QV_SHARED_CORPUS) + "/rtf/noteref.rtf");
    ASSERT_TRUE(Doc);
    test::TByteChoices Choices(Bytes.data(), Bytes.size());
    test::TByteChoices Extra(Bytes.data() + Bytes.size(), 0);
    test::TEditOracle Oracle(*Doc, Choices);
    Oracle.Extra = &Extra;
    ASSERT_NO_FATAL_FAILURE(ReplayRecordedRun(Oracle, Choices));
    EXPECT_EQ(test::DocInvariantError(*Doc), "");
}

TEST(UndoOracle, TableCellEditsOnTablesFromFilesUndoExactly) {
    // Columns, cells, merges, splits and conversions over real tables.
    const char* const Files[] = {"paragraphs_in_tables.rtf", "merged_cells.rtf", "nested_tables.rtf",
                                 "table_different_cell_widths.rtf", "table_empty_row.rtf"};
    int32_t Committed = 0;
    uint32_t Seed = 61;
    for (const char* Name : Files) {
        SCOPED_TRACE(Name);
        auto Doc = OpenForEditing(std::string(QV_SHARED_CORPUS) + "/rtf/" + Name);
        ASSERT_TRUE(Doc);
        test::TSeededChoices Choices(Seed++);
        test::TEditOracle Oracle(*Doc, Choices);
        for (int32_t K = 0; K < 40; ++K) {
            const std::string Fault = Oracle.Check(test::oeTableCells);
            ASSERT_EQ(Fault, "") << "table edit " << K;
        }
        Committed += Oracle.Committed[size_t(test::oeTableCells)];
        Doc->UndoAll();
        EXPECT_EQ(test::DocInvariantError(*Doc), "");
    }
    EXPECT_GT(Committed, 25);
}

TEST(UndoOracle, ABookmarkOverTwoHeadersEndsInTheOneItStartsIn) {
    // Each header is a story of its own: a bookmark reaching into the next one
    // would cross that header's own marks, and later edits found its end before
    // its start.
    auto Doc = OpenForEditing(std::string(QV_SHARED_CORPUS) + "/rtf/headers_footers.rtf");
    ASSERT_TRUE(Doc);
    const int32_t First = Doc->FirstParOfStory(stHeadersFooters);
    ASSERT_GT(Doc->StoryParCounts[stHeadersFooters], 1);
    TDocRange Holder;
    Doc->EditedHeaderFooter = Doc->FindFieldAt(TDocPos{First, 0, 0, 0}, &Holder, 255, fkStory);
    ASSERT_TRUE(Doc->EditedHeaderFooter);
    ASSERT_EQ(Holder.End.Par, First);
    Doc->Selection->SetSingleRange(First, 2, First + 1, 3);
    MakePos(First, 2, Doc->Caret);
    const std::string Before = test::DumpWholeDoc(*Doc);
    AnsiString Name = "crossing";
    Doc->PerformEdit(28, {&Name});
    TField* Bookmark = Doc->FindBookmark(Name);
    ASSERT_TRUE(Bookmark);
    TDocRange Range;
    Doc->GetFieldRange(*Bookmark, Range);
    EXPECT_EQ(Range.Start.Par, First);
    EXPECT_EQ(Range.End.Par, First);
    EXPECT_EQ(test::DocInvariantError(*Doc), "");
    Doc->Undo(true);
    EXPECT_EQ(test::DumpWholeDoc(*Doc), Before);
}

// Enters the header holding the table cell whose text has Word, as a user does
// before editing it, and puts the caret at the cell's fifth character.
bool EnterHeaderCell(TDoc& Doc, const WideString& Word) {
    for (int32_t P = Doc.FirstParOfStory(stHeadersFooters); P < Doc.ParCount(); ++P) {
        if (Doc.ParDisplayText(P).find(Word) == WideString::npos) continue;
        TDocPos At;
        MakePos(P, 0, At);
        TDocRange Holder;
        Doc.EditedHeaderFooter = Doc.FindFieldAt(At, &Holder, 255, fkStory);
        Doc.ClearSelection(0);
        Doc.Caret = TDocPos{P, 5};
        return Doc.EditedHeaderFooter != nullptr;
    }
    return false;
}

TEST(UndoOracle, APageFieldTypedIntoAnEditedHeaderUndoesExactly) {
    // The header's page fields show each page's values as the pages are laid out
    // again after the edit; undo starts from the results the edit left, and the
    // fields keep nothing of that.
    auto Doc = OpenForEditing(std::string(QV_SHARED_CORPUS) + "/rtf/table_in_header.rtf");
    ASSERT_TRUE(Doc);
    ASSERT_TRUE(EnterHeaderCell(*Doc, u"center"));
    const std::string Before = test::DumpDoc(*Doc);
    for (uint8_t Type : {uint8_t(ftPage), uint8_t(ftNumPages)}) {
        SCOPED_TRACE(int(Type));
        WideString Upper = u"\\* Upper";
        Doc->PerformEdit(40, {&Type, &Upper});
        const std::string After = test::DumpDoc(*Doc);
        Doc->Undo(true);
        EXPECT_EQ(test::DumpDoc(*Doc), Before);
        Doc->Redo();
        EXPECT_EQ(test::DumpDoc(*Doc), After);
        Doc->Undo(true);
    }
}

TEST(UndoOracle, PageNumbersInTheFootersUndoAfterThePagesShowTheirNumbers) {
    // Page numbers go into the odd and the even footer while only one of them is
    // edited. Laying out twelve pages writes "12" into the other one's field, out
    // of any edit: undo failed there ("The field's mark is not where the field
    // index says.") and the numbers stayed.
    auto Doc = test::ReadRtfText("{\\rtf1 1\\page 2\\page 3\\page 4\\page 5\\page 6\\page 7\\page 8\\page "
                                 "9\\page 10\\page 11\\page 12}");
    ASSERT_TRUE(Doc);
    Doc->SetSwitch(dsHeadless, false);
    Doc->EnsureFirstSectionStories();
    Doc->PaginateAll();
    const std::string Before = test::DumpDoc(*Doc);
    TPageNumberPlacement Placement;
    Placement.Position = 1;    // footers
    Placement.Alignment = 3;   // inside: the odd and the even footer
    Doc->InsertPageNumbers(Placement);
    const std::string After = test::DumpDoc(*Doc);
    Doc->FreePages();
    Doc->PaginateAll();
    std::vector<WideString> Shown;
    for (const auto& F : Doc->Fields)
        if (F->Kind == fkField && F->FieldType == ftPage) {
            TDocRange R;
            Doc->GetFieldRange(*F, R);
            Shown.push_back(Doc->GetRangeTextW(R, 0));
        }
    EXPECT_EQ(Shown.size(), 2u);
    EXPECT_NE(std::find(Shown.begin(), Shown.end(), u"12"), Shown.end());

    ASSERT_NO_THROW(Doc->Undo(true));
    EXPECT_EQ(test::DocInvariantError(*Doc), "");
    EXPECT_EQ(test::DumpDoc(*Doc), Before);
    Doc->PaginateAll();
    ASSERT_NO_THROW(Doc->Redo());
    EXPECT_EQ(test::DumpDoc(*Doc), After);
}

TEST(UndoOracle, TextPutIntoAHeaderPageFieldUndoesWithTheResultsFormats) {
    // The page count's result in its own size; text of another size goes in at
    // its start. Laying the pages out shows the page's count (text of the first
    // character's look); undo puts the result back as the edit left it, formats
    // and all, before taking the text out again.
    auto Doc = OpenForEditing(std::string(QV_SHARED_CORPUS) + "/rtf/table_in_header.rtf");
    ASSERT_TRUE(Doc);
    ASSERT_TRUE(EnterHeaderCell(*Doc, u"center"));
    const int32_t Cell = Doc->Caret.Par;
    uint8_t Type = ftNumPages;
    WideString Switches;
    Doc->PerformEdit(40, {&Type, &Switches});
    TField* Count = nullptr;
    for (const auto& F : Doc->Fields)
        if (F->Kind == fkField && F->FieldType == ftNumPages) Count = F.get();
    ASSERT_TRUE(Count);
    TDocRange Result;
    Doc->GetFieldRange(*Count, Result);
    ASSERT_EQ(Result.Start.Par, Cell);
    TCharFormat Big = ClearCharFormat;
    Big[csSize] = 54;
    uint8_t Mode = 0;
    Doc->PerformEdit(2, {nullptr, &Result, &Big, &Mode});
    const std::string Before = Doc->Pars[size_t(Cell)]->Content.AsText();
    ASSERT_NE(Before.find(std::string("\0\x01\x36", 3)), std::string::npos);

    Doc->ClearSelection(0);
    Doc->Caret = Result.Start;
    TMemory Stream;
    AppendContentItem(Stream, csSize, 20);
    for (char C : std::string("new ")) Stream.AppendByte(uint8_t(C));
    int32_t Breaks = 0, Flags = 0;
    Doc->PerformEdit(12, {&Stream, &Breaks, &Flags});
    ASSERT_NE(Doc->Pars[size_t(Cell)]->Content.AsText(), Before);
    Doc->Undo(true);
    Doc->Pars[size_t(Cell)]->Normalize();
    EXPECT_EQ(Doc->Pars[size_t(Cell)]->Content.AsText(), Before);
}

TEST(UndoOracle, ALinkOverAHeaderWordCountRedoesWithTheSameFormatsAfterIt) {
    // A link given over exactly a header's word count and shown as "link" ends
    // where the count ends, its look's end right behind both ends. Laying the
    // pages out writes the count in and puts the format items after the ends in
    // another order than redo (with no pages) does: the same formats, and the
    // page shows the same either way.
    auto Doc = test::ReadRtfText("{\\rtf1{\\header {\\b {\\field{\\*\\fldinst NUMWORDS}{\\fldrslt 9}}}"
                                 "\\fs20\\par}one two three\\par}");
    ASSERT_TRUE(Doc);
    Doc->SetSwitch(dsHeadless, false);
    TField* Count = nullptr;
    for (const auto& F : Doc->Fields)
        if (F->Kind == fkField && F->FieldType == ftNumWords) Count = F.get();
    ASSERT_TRUE(Count);
    TDocRange Range;
    Doc->GetFieldRange(*Count, Range);
    Doc->Selection->SetSingleRange(Range.Start.Par, Range.Start.Offset, Range.End.Par, Range.End.Offset);
    Doc->Caret = Range.End;
    Doc->SelectionChanged();
    WideString Code = BuildHyperlinkFieldCode("", "bm", u"");
    WideString Shown = u"link";
    // No pages while editing: the count keeps the shown text until they come.
    Doc->FreePages();
    Doc->SetSwitch(dsNoPostEditRepaint, true);
    Doc->PerformEdit(35, {&Code, &Shown});
    ASSERT_TRUE(Doc->Switch(dsEditCommitted));
    Doc->PaginateAll();
    const std::string After = test::DumpDoc(*Doc);
    Doc->FreePages();
    Doc->Undo(true);
    Doc->FreePages();
    Doc->Redo();
    EXPECT_EQ(test::DumpDoc(*Doc), After);
}

TEST(UndoOracle, APasteIntoAHeaderWhosePageFieldHoldsANoteMarkUndoesExactly) {
    // A note pasted into a header goes, its mark stays in the page count's result.
    // Laid out, the count shows the pages; undo put the result back as text, which
    // has no such mark, and took the paste out one character too far.
    auto Doc = test::ReadRtfText("{\\rtf1{\\header new\\par}body\\par}");
    ASSERT_TRUE(Doc);
    Doc->SetSwitch(dsHeadless, false);
    const int32_t Header = Doc->FirstParOfStory(stHeadersFooters);
    ASSERT_GE(Header, 0);
    TDocRange Holder;
    Doc->EditedHeaderFooter = Doc->FindFieldAt(TDocPos{Header, 0, 0, 0}, &Holder, 255, fkStory);
    ASSERT_TRUE(Doc->EditedHeaderFooter);
    Doc->ClearSelection(0);
    MakePos(Header, 0, Doc->Caret);
    const std::string Before = test::DumpDoc(*Doc);
    TPasteData Data;
    const std::string Rtf = "{\\rtf1 x {\\field{\\*\\fldinst NUMPAGES}{\\fldrslt 7{\\super\\chftn}"
                            "{\\footnote\\pard{\\super\\chftn} note} ab}}}";
    Data.Buffer.Append(Rtf.data(), int32_t(Rtf.size()));
    Data.Kind = 2;
    Doc->PerformEdit(14, {&Data});
    ASSERT_TRUE(Doc->Switch(dsEditCommitted));
    const std::string After = test::DumpDoc(*Doc);
    Doc->PaginateAll();
    Doc->FreePages();
    Doc->Undo(true);
    EXPECT_EQ(test::DumpDoc(*Doc), Before);
    Doc->PaginateAll();
    Doc->FreePages();
    Doc->Redo();
    EXPECT_EQ(test::DumpDoc(*Doc), After);
}

} // namespace
// A field put in over text that ends where a note reference starts: the update
// that writes its first result put its end back after every mark at the result's
// end, past the reference's start, and the two fields crossed (a header such a
// field was copied into later undid into leftover text).
TEST(UndoOracle, AFieldInsertedOverTextEndingWhereANoteReferenceStartsStaysOutsideIt) {
    auto Doc = QV_FILE_NS::OpenForEditing(std::string(QV_SHARED_CORPUS) + "/rtf/noteref.rtf");
    ASSERT_TRUE(Doc);
    Doc->Selection->SetSingleRange(1, 13, 2, 36);
    Doc->Caret = TDocPos{1, 13};
    Doc->SelectionChanged();
    const std::string Before = test::DumpDoc(*Doc);
    uint8_t Type = ftSection;
    Doc->PerformEdit(40, {&Type});
    ASSERT_TRUE(Doc->Switch(dsEditCommitted));
    Doc->RebuildFieldIndex();
    TField* Added = nullptr;
    for (TField* F : Doc->FieldOrder)
        if (F->Kind == fkField && F->FieldType == ftSection) Added = F;
    ASSERT_TRUE(Added);
    TDocRange Range;
    Doc->GetFieldRange(*Added, Range);
    EXPECT_EQ(Doc->GetRangeTextW(Range, 0), u"1");
    // The new field (the third in the dump) ends before the reference and its
    // number start.
    const std::string After = test::DumpDoc(*Doc);
    EXPECT_NE(After.find("Notere{start F3}1{end F3}{start F4}{start F5}"), std::string::npos) << After;
    Doc->Undo(true);
    EXPECT_EQ(test::DumpDoc(*Doc), Before);
    Doc->Redo();
    EXPECT_EQ(test::DumpDoc(*Doc), After);
}

// The layout fits a percent-wide row, its left edge too, to the column it stands
// in when it next reaches it: an edit whose layout reaches the row first changes
// its edges, and a page shows the fitted row whether that edit is undone or not.
// The oracle lays such rows out before the edit and takes no fit for a fault.
TEST(UndoOracle, APercentWideRowFittedByAnEditsLayoutIsNoFault) {
    auto Doc = test::MakeEditableDoc();
    test::TTableDocBuilder B{*Doc};
    TTableRow* Wide = B.Row({4000, 8000}, {"a", "b"});
    B.Row({4000, 8000}, {"c", "d"}, "", -108);
    B.Text("after");
    Wide->PercentWidth = 5000;
    Wide->FittedWidth = 1;   // fitted last to another width
    SetParFormatField(Doc->Pars[0]->ParFormat, paAlignment, 1);
    // Cells of two rows selected: the selection made again after the edit lays
    // the table out.
    Doc->Selection->SetSingleRange(0, 0, 3, 1);
    // Every choice its lowest: the first cell's text aligned left again.
    const uint8_t None = 0;
    test::TByteChoices Choices(&None, 0);
    test::TEditOracle Oracle(*Doc, Choices);
    Oracle.CheckPages = false;   // no page laid out but by the edit
    EXPECT_EQ(Oracle.Check(test::oeFormatParagraphs), "");
    EXPECT_EQ(Oracle.Committed[test::oeFormatParagraphs], 1);
}

} // namespace qv
