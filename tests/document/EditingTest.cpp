// Inserting, deleting, replacing and typing: what each edit leaves in the
// document, the rules at paragraph marks, tables, notes, sections and fields, and
// that every edit made through the edit entry undoes to the bytes it started from.
#include "document/Doc.h"
#include "document/Editing.h"
#include "document/Fields.h"
#include "document/Lists.h"
#include "document/Par.h"
#include "document/Sections.h"
#include "document/Styles.h"
#include "document/TableRow.h"
#include "document/UndoSteps.h"
#include "tests/document/DocDump.h"
#include "tests/document/EditTestSupport.h"
#include "tests/files/FilesTestSupport.h"

#include <gtest/gtest.h>

namespace qv {
namespace QV_FILE_NS {

using test::DocText;
using test::DumpDoc;
using test::EditAndCheckUndo;
using test::MakeEditableDoc;
using test::SetParContent;
using test::TextPar;
using test::TStreamBuilder;

TDocPos At(int32_t Par, int32_t Offset) {
    TDocPos P;
    MakePos(Par, Offset, P);
    return P;
}

std::unique_ptr<TDoc> DocOf(std::initializer_list<const char*> Texts) {
    auto Doc = MakeEditableDoc();
    int32_t I = 0;
    for (const char* T : Texts) SetParContent(*Doc, I++, TextPar(T));
    return Doc;
}

// A two-by-two table after paragraph "before" and before paragraph "after":
// paragraphs 1, 2 cells, 3 row end, 4, 5 cells, 6 row end.
std::unique_ptr<TDoc> DocWithTable() {
    auto Doc = MakeEditableDoc();
    SetParContent(*Doc, 0, TextPar("before"));
    int32_t I = 1;
    for (int32_t Row = 0; Row < 2; ++Row) {
        // The row record is created before its paragraphs because the row-end item written below
        // refers to it by number.
        TTableRow* Record = Doc->AddTableRow();
        for (const char* Text : {"ab", "cd"}) {
            TPar& P = SetParContent(*Doc, I++, TStreamBuilder().Run(Text).Item(icCellEnd, 0));
            SetParFormatField(P.ParFormat, paTableLevel, 1);
            // The size is read before the push, so the two cells of a row get 1440 and 2880.
            Record->Cells.push_back(TTableCell{1440 * int32_t(Record->Cells.size() + 1)});
        }
        // The row end is a paragraph of its own whose only item points at the row's record. It
        // needs the table level as the cells do, set on the next line.
        TPar& End = SetParContent(*Doc, I++, TStreamBuilder().Item(icRowEnd, Record->Ref()));
        SetParFormatField(End.ParFormat, paTableLevel, 1);
    }
    SetParContent(*Doc, I, TextPar("after"));
    return Doc;
}

// Kind 16 takes a fragment of ranges, two positions and the flags; with a null fragment the
// positions give the range. The helper ends with a redo, so the caller sees the document after the
// deletion. When the edit commits nothing, the undo check is skipped, so a test of a refused
// deletion must compare the document itself.
void Delete(TDoc& Doc, TDocPos A, TDocPos B, int32_t Flags = 0) {
    EditAndCheckUndo(Doc, 16, {nullptr, &A, &B, &Flags});
}

// ---------------------------------------------------------------------------
// Inserting text

TEST(Inserting, LineEndsControlCodesAndSectionBreaks) {
    struct TCase {
        const char* Name;
        std::string Text;
        std::string Expected;
    };
    // In the expected text <2> is the paragraph mark, and "x" is the text that was there before,
    // pushed behind what is inserted at offset 0. The controls case maps nine input bytes to nine
    // codes in the same order, for instance 0x0b to 7, 0x0c to 8 and 0x0f to 6.
    const TCase Cases[] = {
        {"CR LF is one break", "a\r\nb", "a<2>|bx<2>|"},
        {"LF CR is one break", "a\n\rb", "a<2>|bx<2>|"},
        {"CR CR is two", "a\r\rb", "a<2>|<2>|bx<2>|"},
        {"controls", std::string("\t\x0b\x0c\x0f\x10\x1f\x96\x97\xa0", 9), "<9><7><8><6><12><15><14><13><11>x<2>|"},
        {"others dropped", std::string("a\x01\x02z", 4), "azx<2>|"},
    };
    for (const TCase& C : Cases) {
        auto Doc = DocOf({"x"});
        Doc->InsertText(C.Text, At(0, 0), 0);
        EXPECT_EQ(DocText(*Doc), C.Expected) << C.Name;
    }
    // In a table, page and column breaks become line breaks.
    auto Table = DocWithTable();
    // The same two bytes gave <8> and <6> in the plain paragraph above; inside a cell both give
    // <7>.
    Table->InsertText(AnsiString("\x0c\x0f"), At(1, 0), 0);
    EXPECT_EQ(test::ShowText(Table->Pars[1]->TextBytes()), "<7><7>ab<4>");

    // Nothing that takes a position: no step at all.
    auto Doc = MakeEditableDoc();
    // The edit entry is used from here on rather than InsertText, because only an edit made
    // through it sets the committed switch and adds an undo step. Kind 13 takes just the text and
    // the flags; the place is the caret or the selection.
    SetParContent(*Doc, 0, TextPar("x"));
    int32_t Flags = 0;
    AnsiString Controls("\x01\x02", 2);
    Doc->PerformEdit(13, {&Controls, &Flags});
    EXPECT_FALSE(Doc->Switch(dsEditCommitted));
    EXPECT_TRUE(Doc->UndoList.empty());
}

TEST(Inserting, FormFeedZeroKindMakesASectionThatTakesTheHeaders) {
    auto Doc = MakeEditableDoc();
    // The test needs a section to start from: the next lines hang a header on the document's last
    // one.
    Doc->InitNew();
    SetParContent(*Doc, 0, TextPar("onetwo"));
    TSection* Old = Doc->Sections.back().get();
    TField* Header = Doc->AddField(fkStory);
    Old->HeaderFooters[hfHeader] = Header;
    const std::string Before = DumpDoc(*Doc);
    // The length is given because the text holds a zero byte, at which a plain C string would end.
    // The third byte is the kind of break, here 2, which must come out as sbEvenPage.
    AnsiString Text("\x0c\x00\x02", 3);
    Doc->PlaceCaret(At(0, 3), 0);
    int32_t Flags = 0;
    Doc->PerformEdit(13, {&Text, &Flags});
    ASSERT_EQ(Doc->Sections.size(), 2u);
    // The new section governs the text before the break, so it goes in front of the old one, which
    // keeps the text after it. Since the header was shown from the start of the document, it has
    // to move to the new section.
    TSection* New = Doc->Sections.front().get();
    EXPECT_EQ(New->SectFormat.BreakKind, sbEvenPage);
    EXPECT_EQ(New->HeaderFooters[hfHeader], Header);
    EXPECT_EQ(Old->HeaderFooters[hfHeader], nullptr);
    EXPECT_EQ(DocText(*Doc), "one<3>|two<2>|");
    Doc->Undo(true);
    EXPECT_EQ(DumpDoc(*Doc), Before);
    // The same section object must survive the edit and its undo, with the header pointer back in
    // place.
    EXPECT_EQ(Old->HeaderFooters[hfHeader], Header);

    // A kind outside 0..3 is no section break.
    auto Other = DocOf({"x"});
    // With 7 as the kind the three bytes are read one by one: the form feed becomes a page break,
    // and the zero and the 7 are dropped as other controls are.
    Other->InsertText(AnsiString("\x0c\x00\x07", 3), At(0, 0), 0);
    EXPECT_EQ(DocText(*Other), "<8>x<2>|");
    EXPECT_EQ(Other->Sections.size(), 1u);
}

TEST(Inserting, UnicodeTextMapsSpecialCharacters) {
    auto Doc = DocOf({"x"});
    // The no-break space and the no-break hyphen get the codes 11 and 12, the same ones that the
    // bytes 0xa0 and 0x10 give in 8-bit text. The em space becomes 19.
    Doc->InsertText(WideString(u"a\u00a0b\u2011c\u2003"), At(0, 0), 0);
    EXPECT_EQ(DocText(*Doc), "a<11>b<12>c<19>x<2>|");
    // A character no 8-bit page holds is kept as a Unicode item.
    auto Wide = DocOf({""});
    // The item shows as the single code 17 in the paragraph's text, so the character still takes
    // one position.
    Wide->InsertText(WideString(u"\u4e2d"), At(0, 0), 0);
    EXPECT_EQ(DocText(*Wide), "<17><2>|");
}

TEST(Inserting, TheTextAfterKeepsItsFormat) {
    auto Doc = MakeEditableDoc();
    SetParContent(*Doc, 0, TStreamBuilder().Item(csBold, 1).Run("ab").Item(csBold, 0).Run("cd").Mark());
    // InsertText takes its format from the typing formats the document holds, so they must be
    // brought to offset 2, the border between bold "ab" and plain "cd", before the insertion.
    Doc->UpdateTypingFormats(At(0, 2), true);
    Doc->InsertText(AnsiString("XY"), At(0, 2), 0);
    EXPECT_EQ(DocText(*Doc), "abXYcd<2>|");
    // The format at a position is that of the character before it. After the insertion offset 4
    // follows "Y" and offset 5 follows "c", so these two lines look at the last new character and
    // the first old one.
    EXPECT_EQ(Doc->GetCharFormatAt(At(0, 4))[csBold], 1);   // typed in the format before
    EXPECT_EQ(Doc->GetCharFormatAt(At(0, 5))[csBold], 0);   // "c" stays plain
}

// Two spaces after a sentence end, for the spacing tests.
void TwoSentenceSpaces(uint16_t, TSpacingOptions& Options) { Options.TwoSentSpcs = true; }

TEST(Inserting, SmartSpacingAtTheEdges) {
    struct TCase {
        const char* Name;
        const char* Start;
        int32_t Offset;
        const char* Text;
        const char* Expected;
        bool TwoSpaces;
        uint16_t Language;
    };
    // Each case inserts at one edge of the old text and shows what the spacing rule adds or takes
    // away. In "end.  " plus "Next" without the option, one of the two existing spaces goes; in
    // "hello " plus a comma, the only space goes. The colon rule depends on the language and on
    // what surrounds it: "mot" gets a space before the colon, while ":30" after "12" does not.
    const TCase Cases[] = {
        {"word after word", "hello", 5, "world", "hello world<2>|", false, 1033},
        {"word before word", "world", 0, "hello", "hello world<2>|", false, 1033},
        {"comma after a space", "hello ", 6, ",", "hello,<2>|", false, 1033},
        {"two spaces kept", "end.  ", 6, "Next", "end.  Next<2>|", true, 1033},
        {"one space without the option", "end.  ", 6, "Next", "end. Next<2>|", false, 1033},
        {"French colon gets a space", "mot", 3, ":", "mot :<2>|", false, 1036},
        {"no space in a time", "12", 2, ":30", "12:30<2>|", false, 1033},
    };
    for (const TCase& C : Cases) {
        auto Doc = DocOf({C.Start});
        // The language has to be in the typing formats, for the new text, as well as in the
        // paragraph, for the old text. That is why the paragraph DocOf made is written again below
        // with a language item in front.
        TCharFormat F = DefaultCharFormat;
        F[csLanguage] = C.Language;
        Doc->TypingFormat = Doc->TypingFormatAfter = F;
        SetParContent(*Doc, 0, TStreamBuilder().Item(csLanguage, C.Language).Run(C.Start).Mark());
        SetSpacingOptionsReader(C.TwoSpaces ? TwoSentenceSpaces : nullptr);
        Doc->InsertText(AnsiString(C.Text), At(0, C.Offset), isSmartSpacing);
        // The reader is set for the whole program, not for one document, so it is taken out again
        // before the next case and the next test.
        SetSpacingOptionsReader(nullptr);
        EXPECT_EQ(DocText(*Doc), C.Expected) << C.Name;
    }
}

TEST(Inserting, HyperlinkAddressFollowsItsText) {
    auto Doc = MakeEditableDoc();
    TField* Link = Doc->AddField(fkField, ftHyperlink);
    // The address and the tooltip both start equal to the text shown, and both are expected to
    // follow the text when it changes.
    Link->CodeText = BuildHyperlinkFieldCode("www.a.com", "", u"www.a.com");
    SetParContent(*Doc, 0, TStreamBuilder().Run("go ").Item(icFieldStart, Link->Ref()).Run("www.a.com")
                               .Item(icFieldEnd, Link->Ref()).Mark());
    Doc->InsertText(AnsiString("bc"), At(0, 8), 0);
    AnsiString Address, Bookmark;
    WideString Tooltip;
    ParseHyperlinkFieldCode(Link->CodeText, Address, Bookmark, &Tooltip);
    EXPECT_EQ(Address, "www.abc.com");
    EXPECT_EQ(Tooltip, u"www.abc.com");
}

// ---------------------------------------------------------------------------
// Deleting

TEST(Deleting, ParagraphMarksAndTheEndOfTheStory) {
    // A merge keeps the first paragraph's format.
    auto Doc = DocOf({"one", "two", "three"});
    // The alignments differ so that the check after the merge can tell whose format was kept.
    SetParFormatField(Doc->Pars[0]->ParFormat, paAlignment, 1);
    SetParFormatField(Doc->Pars[1]->ParFormat, paAlignment, 2);
    // The range takes "ne", the first mark and "t", leaving "o" and "wo" in one paragraph that
    // ends with the second paragraph's mark.
    Delete(*Doc, At(0, 1), At(1, 1));
    EXPECT_EQ(DocText(*Doc), "owo<2>|three<2>|");
    EXPECT_EQ(GetParFormatField(Doc->Pars[0]->ParFormat, paAlignment), 1);

    // Deleting only the mark between two differently formatted paragraphs.
    auto Marks = DocOf({"one", "two"});
    SetParFormatField(Marks->Pars[0]->ParFormat, paAlignment, 1);
    SetParFormatField(Marks->Pars[1]->ParFormat, paAlignment, 2);
    // "one" fills offsets 0 to 2, so 3 to 4 is the mark alone.
    Delete(*Marks, At(0, 3), At(0, 4));
    EXPECT_EQ(DocText(*Marks), "onetwo<2>|");
    EXPECT_EQ(GetParFormatField(Marks->Pars[0]->ParFormat, paAlignment), 1);

    // To the end of the story: the last mark stays.
    auto Tail = DocOf({"one", "two"});
    // Offset 4 lies behind the mark of "two", so the range asks for that mark too, and the check
    // shows that one mark is left to close "o".
    Delete(*Tail, At(0, 1), At(1, 4));
    EXPECT_EQ(DocText(*Tail), "o<2>|");
    // Whole trailing paragraphs with dfAllowFinalMark go with their marks.
    auto Trailing = DocOf({"one", "two", "three"});
    Delete(*Trailing, At(1, 0), At(2, 6), dfAllowFinalMark);
    EXPECT_EQ(DocText(*Trailing), "one<2>|");
    auto Kept = DocOf({"one", "two", "three"});
    // The same range without the flag: one mark has to stay, which leaves an empty paragraph after
    // "one".
    Delete(*Kept, At(1, 0), At(2, 6));
    EXPECT_EQ(DocText(*Kept), "one<2>|<2>|");
    // An opened document's last paragraph may have no mark: taken whole, it
    // comes back as it was on undo (its content holds no paragraph end).
    auto Unmarked = DocOf({"one", "two"});
    const std::string Two = TStreamBuilder().Run("two").Bytes();
    // The content has no paragraph end, so it is set as a piece, and the paragraph's end is at
    // offset 3 rather than 4.
    Unmarked->Pars[1]->SetContent(reinterpret_cast<const uint8_t*>(Two.data()), int32_t(Two.size()), TContentShape::Piece);
    Delete(*Unmarked, At(1, 0), At(1, 3), dfAllowFinalMark);
    EXPECT_EQ(DocText(*Unmarked), "one<2>|");
}

TEST(Deleting, SmartSpacingClosesTheGap) {
    struct TCase {
        const char* Text;
        int32_t From, To;
        const char* Expected;
    };
    // Taking "two" out of the first text would leave two spaces side by side, and one is dropped.
    // In the second a space would be left before the comma, and it goes. Between the brackets
    // there is no space to close, and the ones outside them stay.
    const TCase Cases[] = {
        {"one two three", 4, 7, "one three<2>|"},
        {"one two, three", 4, 7, "one, three<2>|"},
        {"one (two) three", 5, 8, "one () three<2>|"},
    };
    for (const TCase& C : Cases) {
        auto Doc = DocOf({C.Text});
        // DocOf sets no language, so the paragraph is written again with one for the spacing rules
        // to work from.
        SetParContent(*Doc, 0, TStreamBuilder().Item(csLanguage, 1033).Run(C.Text).Mark());
        Delete(*Doc, At(0, C.From), At(0, C.To), isSmartSpacing);
        EXPECT_EQ(DocText(*Doc), C.Expected) << C.Text;
    }
}

TEST(Deleting, MultipleRangesGoFromTheLast) {
    auto Doc = DocOf({"abcdef", "ghij"});
    TPooledFragment Ranges(AcquireFragment());
    Ranges->SetRangeCount(2);
    // Range 0 is "bc" in the first paragraph and range 1 is "h" in the second. Working from the
    // last range back keeps the positions of the earlier ranges valid while text disappears behind
    // them.
    RangeFromOffsets(0, 1, 0, 3, *Ranges->GetRange(0));
    RangeFromOffsets(1, 1, 1, 2, *Ranges->GetRange(1));
    TDocPos None;
    int32_t Flags = 0;
    // The ranges come from the fragment here, so both position arguments are left unset.
    EditAndCheckUndo(*Doc, 16, {Ranges.get(), &None, &None, &Flags});
    EXPECT_EQ(DocText(*Doc), "adef<2>|gij<2>|");
    // The caret ends where the first range began, since that range is deleted last.
    EXPECT_EQ(Doc->Caret.Par, 0);
    EXPECT_EQ(Doc->Caret.Offset, 1);
}

TEST(Deleting, TableCellsRowsAndBoundaries) {
    {
        // From inside a cell's last paragraph through its mark: nothing happens.
        auto Doc = DocWithTable();
        // These deletions go straight to DeleteFragment, so nothing checks undo for them;
        // comparing the dump with the one taken here shows that the document was left as it was.
        const std::string Before = DumpDoc(*Doc);
        // "ab" fills offsets 0 and 1 and the cell mark sits at 2, so offset 3 is behind the mark.
        Doc->DeleteFragment(nullptr, At(1, 1), At(1, 3), 0);
        EXPECT_EQ(DumpDoc(*Doc), Before);
        // From the paragraph before into the table: refused.
        Doc->DeleteFragment(nullptr, At(0, 2), At(1, 1), 0);
        EXPECT_EQ(DumpDoc(*Doc), Before);
        // From a paragraph start into the middle of a row: refused too.
        Doc->DeleteFragment(nullptr, At(0, 0), At(2, 1), 0);
        EXPECT_EQ(DumpDoc(*Doc), Before);
    }
    {
        // The delete command's cell-by-cell switch: a whole cell is emptied and stays.
        auto Doc = DocWithTable();
        // The guard holds the switch on for this block, and both deletions below depend on it.
        TStateSwitchGuard CellByCell(*Doc, dsDeleting, true);
        Doc->DeleteFragment(nullptr, At(1, 0), At(1, 3), 0);
        EXPECT_EQ(test::ShowText(Doc->Pars[1]->TextBytes()), "<4>");
        // Two whole cells: both emptied, the table kept.
        Doc->DeleteFragment(nullptr, At(4, 0), At(5, 3), 0);
        // Paragraph 1 was already emptied by the first deletion. The row ends, shown as <5>, are
        // untouched, and "cd" in paragraph 2 was in neither range.
        EXPECT_EQ(DocText(*Doc), "before<2>|<4>|cd<4>|<5>|<4>|<4>|<5>|after<2>|");
    }
    {
        // Whole rows go together with the paragraph before them.
        auto Doc = DocWithTable();
        // The range ends at the start of the second row, so it covers "before", both cells of the
        // first row and its row end. The record of that row must go as well, which the count of
        // one checks.
        Delete(*Doc, At(0, 0), At(4, 0));
        EXPECT_EQ(DocText(*Doc), "ab<4>|cd<4>|<5>|after<2>|");
        EXPECT_EQ(Doc->TableRows.size(), 1u);
    }
}

TEST(Deleting, NoteBodiesGoWithTheirReferences) {
    for (const bool KeepNotes : {false, true}) {
        auto Doc = MakeEditableDoc();
        TField* Ref = Doc->AddField(fkNoteRef);
        TField* Body = Doc->AddField(fkNoteText);
        // Reference and note text point at each other. The deletion meets only the reference in
        // its range and has to find the body through this link.
        Ref->LinkedField = Body;
        Body->LinkedField = Ref;
        SetParContent(*Doc, 0, TStreamBuilder().Run("text").Item(icFieldStart, Ref->Ref()).Item(icSpecialChar, tcAutoNoteNumber)
                                   .Item(icFieldEnd, Ref->Ref()).Run(" more").Mark());
        TPar* Note = Doc->AddPar(stFootnotes);
        TStreamBuilder NoteText;
        NoteText.Item(icFieldStart, Body->Ref()).Run("the note").Item(icFieldEnd, Body->Ref()).Mark();
        Note->SetContent(NoteText.Data(), NoteText.Size());
        // "text" fills offsets 0 to 3, the note number is 4 and the space after it 5. Offsets 2 to
        // 6 therefore take "xt", the whole reference and the space, and leave "te" and "more".
        Delete(*Doc, At(0, 2), At(0, 6), KeepNotes ? dfNoNotesAndHeaders : 0);
        EXPECT_EQ(test::ShowText(Doc->Pars[0]->TextBytes()), "temore<2>");
        // The note's paragraph goes with it, and with it the note story's last one.
        EXPECT_EQ(DocText(*Doc), KeepNotes ? "temore<2>|the note<2>|" : "temore<2>|");
        // The paragraph count of the story has to drop along with the paragraph, because the
        // counts tell where each story begins.
        EXPECT_EQ(Doc->StoryParCounts[stFootnotes], KeepNotes ? 1 : 0);
    }
}

TEST(Deleting, ANoteGoesWithItsParagraphsWhenItsReferenceGoes) {
    // Footnotes, endnotes and a header: the footnote story ends where the endnotes
    // begin, the endnote story where the header begins. A note's text kept its last
    // paragraph (empty, with the note's marks, tied to a reference no longer in the
    // document and laid out on no page) for every note whose reference went.
    const std::string Rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs20{\\header head\\par}intro\\par "
                            "ref0{\\super\\chftn}{\\footnote\\pard{\\super\\chftn} fn0}\\par "
                            "ref1{\\super\\chftn}{\\footnote\\pard{\\super\\chftn} fn1\\par\\pard fn1b}\\par "
                            "ref2{\\super\\chftn}{\\footnote\\ftnalt\\pard{\\super\\chftn} en0}\\par "
                            "mid{\\super\\chftn}{\\footnote\\ftnalt\\pard{\\super\\chftn} en1} word\\par end\\par}";
    struct TCase {
        const char* Name;
        int32_t Sp, So, Ep, Eo;   // the deleted range, as a selection
        const char* Notes;        // the note stories and the header afterwards
        std::array<int32_t, StoryCount> Counts;
    };
    // The main text has six paragraphs, 0 "intro" to 5 "end", followed by three of footnotes, two
    // of endnotes and one of the header. The counts are listed in that order: removing paragraphs
    // 1 and 2 gives 4, 0, 2, 1. In the last two cases the range in "mid" takes the "d", the note
    // number, the space and the "w", so the main text keeps its six paragraphs and only the second
    // endnote goes.
    const TCase Cases[] = {
        // Both footnotes, the last one ending the story: the story is left empty.
        {"whole paragraphs", 1, 0, 3, 0, "<16> en0<2>|<16> en1<2>|head<2>|", {4, 0, 2, 1}},
        // Only the first endnote: the second one follows it in the story.
        {"one whole paragraph", 3, 0, 4, 0, "<16> fn0<2>|<16> fn1<2>|fn1b<2>|<16> en1<2>|head<2>|", {5, 3, 1, 1}},
        // A selection inside a paragraph, deleted as Delete and Cut delete it.
        {"inside a paragraph", 4, 2, 4, 6, "<16> fn0<2>|<16> fn1<2>|fn1b<2>|<16> en0<2>|head<2>|", {6, 3, 1, 1}},
        // The same selection typed over.
        {"typed over", 4, 2, 4, 6, "<16> fn0<2>|<16> fn1<2>|fn1b<2>|<16> en0<2>|head<2>|", {6, 3, 1, 1}},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        auto Doc = test::ReadRtfText(Rtf);
        // The document was read from a file text rather than made by MakeEditableDoc, so the
        // switch is cleared here for the edit to be recorded.
        Doc->SetSwitch(dsHeadless, false);
        // The expected counts in the table hold only if the reader built these stories, so the
        // test stops here if it did not.
        ASSERT_EQ(Doc->StoryParCounts[stFootnotes], 3);
        ASSERT_EQ(Doc->StoryParCounts[stEndnotes], 2);
        ASSERT_EQ(Doc->StoryParCounts[stHeadersFooters], 1);
        // The range travels in a copy of the selection, and the document's own selection stays as
        // it was.
        TPooledFragment Selection(CloneFragment(*Doc->Selection));
        Selection->SetRangeCount(1);
        RangeFromOffsets(C.Sp, C.So, C.Ep, C.Eo, *Selection->GetRange(0));
        if (std::string(C.Name) == "typed over") {
            // Typing takes its range from the document's selection, so this case has to select it
            // for real instead of passing a fragment.
            Doc->SelectRange(C.Sp, C.So, C.Ep, C.Eo, 0);
            const AnsiString Typed("x");
            int32_t Flags = 0;
            EditAndCheckUndo(*Doc, 13, {const_cast<AnsiString*>(&Typed), &Flags});
        } else {
            TDocPos None;
            int32_t Flags = dfAllowFinalMark | dfDeleteSelectedShapes;
            EditAndCheckUndo(*Doc, 16, {Selection.get(), &None, &None, &Flags});
        }
        const std::string Text = DocText(*Doc);
        std::string Notes;
        // The paragraphs lie in story order in one list, so the main story's count is the index of
        // the first note paragraph.
        for (int32_t P = Doc->StoryParCounts[stMain]; P < Doc->ParCount(); ++P)
            Notes += test::ShowText(Doc->Pars[size_t(P)]->TextBytes()) + "|";
        EXPECT_EQ(Notes, C.Notes) << Text;
        for (int S = 0; S < StoryCount; ++S) EXPECT_EQ(Doc->StoryParCounts[size_t(S)], C.Counts[size_t(S)]) << "story " << S;
        EXPECT_EQ(test::DocInvariantError(*Doc), "");
        // Every note text left belongs to a reference of the document.
        auto InDoc = [&Doc](const TField* F) {
            return std::any_of(Doc->Fields.begin(), Doc->Fields.end(), [F](const auto& G) { return G.get() == F; });
        };
        for (const auto& F : Doc->Fields)
            if (F->Kind == fkNoteText) EXPECT_TRUE(F->LinkedField && InDoc(F->LinkedField)) << Text;
    }
}

TEST(Deleting, ASectionBreakHandsItsHeaderOn) {
    auto Doc = MakeEditableDoc();
    Doc->InitNew();
    // The new section goes in at index 0, ahead of the one InitNew made, so that one is still the
    // last and governs "two".
    TSection* First = Doc->AddSection(0);
    TSection* Second = Doc->Sections.back().get();
    // The section break stands in place of the paragraph mark, so it is a single code at offset 3,
    // and deleting 3 to 4 joins the two paragraphs.
    SetParContent(*Doc, 0, TStreamBuilder().Run("one").Item(icSectionBreak, First->Ref()).Bytes());
    SetParContent(*Doc, 1, TextPar("two"));
    TField* Header = Doc->AddField(fkStory);
    First->HeaderFooters[hfHeader] = Header;
    Delete(*Doc, At(0, 3), At(0, 4), dfNoNotesAndHeaders);
    EXPECT_EQ(DocText(*Doc), "onetwo<2>|");
    ASSERT_EQ(Doc->Sections.size(), 1u);
    // The section that remains is the second one, which had no header of its own and must now hold
    // the first one's, as the joined text starts with "one".
    EXPECT_EQ(Second->HeaderFooters[hfHeader], Header);
}

TEST(Deleting, AHeaderNeverRunsIntoTheNextHeaderOrFooter) {
    auto Doc = MakeEditableDoc();
    SetParContent(*Doc, 0, TextPar("main"));
    TField* Header = Doc->AddField(fkStory);
    TField* Footer = Doc->AddField(fkStory);
    // Each story is a single paragraph wrapped in its field, and the field's end item comes after
    // the paragraph mark. A deletion that ran past the mark would take that end item and join the
    // header to the footer.
    for (TField* Story : {Header, Footer}) {
        TPar* P = Doc->AddPar(stHeadersFooters);
        TStreamBuilder B;
        B.Item(icFieldStart, Story->Ref()).Run(Story == Header ? "head" : "foot").Mark().Item(icFieldEnd, Story->Ref());
        P->SetContent(B.Data(), B.Size());
    }
    // The field items were written straight into the paragraphs, so the field index has to be told
    // that it is out of date.
    Doc->SetSwitch(dsFieldIndexStale, true);
    const std::string Before = DumpDoc(*Doc);
    // Through the header's last mark: the mark stays, as a story's last one does.
    const int32_t HeadEnd = Doc->ParLength(1);
    AnsiString Text("new");
    TDocPos A = At(1, 2), B = At(1, HeadEnd);
    int32_t Flags = 0;
    // Kind 17 replaces the text between two positions; its arguments are the positions, the new
    // text and the flags.
    EditAndCheckUndo(*Doc, 17, {&A, &B, &Text, &Flags});
    EXPECT_EQ(test::DocInvariantError(*Doc), "");
    EXPECT_EQ(Doc->ParCount(), 3);
    EXPECT_NE(test::ShowText(Doc->Pars[1]->TextBytes()).find("new"), std::string::npos);
    EXPECT_NE(test::ShowText(Doc->Pars[2]->TextBytes()).find("foot"), std::string::npos);
    // EditAndCheckUndo leaves the edit redone, so this undo brings back the starting document for
    // the next part.
    Doc->Undo(true);
    EXPECT_EQ(DumpDoc(*Doc), Before);
    // A range from the header into the footer is refused; replaced, it stops at the
    // header's mark.
    Delete(*Doc, At(1, 2), At(2, 2));
    // A refused deletion commits no edit, so the helper checked nothing and this comparison is the
    // real test.
    EXPECT_EQ(DumpDoc(*Doc), Before);
    B = At(2, 2);
    // Only the end of the range has changed, now two characters into the footer. The footer's text
    // must still be whole afterwards.
    EditAndCheckUndo(*Doc, 17, {&A, &B, &Text, &Flags});
    EXPECT_EQ(test::DocInvariantError(*Doc), "");
    EXPECT_EQ(Doc->ParCount(), 3);
    EXPECT_NE(test::ShowText(Doc->Pars[2]->TextBytes()).find("foot"), std::string::npos);
}

TEST(Deleting, ABookmarkInsideTheRangeGoesOneReachingOutStartsAtTheDeletionPoint) {
    auto Doc = MakeEditableDoc();
    TField* Mark = Doc->AddField(fkBookmark);
    TField* Outer = Doc->AddField(fkBookmark);
    // The offsets skip the bookmark items: a is 0, b 1, c 2, d 3, e 4 and f 5. The outer bookmark
    // spans "bcde" and the inner one "cd".
    SetParContent(*Doc, 0, TStreamBuilder().Run("a").Item(icFieldStart, Outer->Ref()).Run("b").Item(icFieldStart, Mark->Ref())
                               .Run("cd").Item(icFieldEnd, Mark->Ref()).Run("e").Item(icFieldEnd, Outer->Ref()).Run("f").Mark());
    Delete(*Doc, At(0, 1), At(0, 4));   // "bcd": the outer bookmark's start and all of the inner one
    EXPECT_EQ(DocText(*Doc), "aef<2>|");
    EXPECT_FALSE(Doc->FieldInDocument(Mark));
    EXPECT_TRUE(Doc->FieldInDocument(Outer));
    // The ranges kept in the fields are only as fresh as the index, so it is rebuilt before they
    // are read.
    Doc->SetSwitch(dsFieldIndexStale, true);
    Doc->RebuildFieldIndex();
    // Of the outer bookmark only "e" is left, now at offset 1, so it spans 1 to 2.
    EXPECT_EQ(Outer->Range.Start.Offset, 1);
    EXPECT_EQ(Outer->Range.End.Offset, 2);
}

// ---------------------------------------------------------------------------
// Replacing

TEST(Replacing, WholeHyperlinkTextBecomesPlainText) {
    auto Doc = MakeEditableDoc();
    TField* Link = Doc->AddField(fkField, ftHyperlink);
    Link->CodeText = BuildHyperlinkFieldCode("www.a.com", "", u"");
    // The link has its own underline and colour, unlike the text on both sides of it. That
    // difference lets the test see whether the new text took the link's look or that of its
    // surroundings.
    SetParContent(*Doc, 0, TStreamBuilder().Item(csUnderline, ulDouble).Run("go ").Item(icFieldStart, Link->Ref())
                               .Item(csUnderline, ulSingle).Item(csTextColor, 0xFF0000).Run("link")
                               .Item(icFieldEnd, Link->Ref()).Item(csUnderline, ulDouble).Item(csTextColor, ColorAutomatic)
                               .Run(" x").Mark());
    AnsiString Text("site");
    // "go " fills offsets 0 to 2 and "link" 3 to 6, so the range is exactly the link's text.
    TDocPos A = At(0, 3), B = At(0, 7);
    int32_t Flags = 0;
    EditAndCheckUndo(*Doc, 17, {&A, &B, &Text, &Flags});
    EXPECT_EQ(DocText(*Doc), "go site x<2>|");
    EXPECT_TRUE(Doc->Fields.empty());
    // Offset 5 lies inside "site", after its "i", so the format read is that of the new text and
    // not of its neighbours.
    EXPECT_EQ(Doc->GetCharFormatAt(At(0, 5))[csUnderline], ulDouble);
    EXPECT_EQ(Doc->GetCharFormatAt(At(0, 5))[csTextColor], ColorAutomatic);
}

TEST(Replacing, TypingOverASelectionThatEndsInAFieldKeepsTheField) {
    auto Doc = MakeEditableDoc();
    TField* Field = Doc->AddField(fkField, ftPage);
    SetParContent(*Doc, 0, TStreamBuilder().Run("page ").Item(icFieldStart, Field->Ref()).Run("12")
                               .Item(icFieldEnd, Field->Ref()).Run(".").Mark());
    // "page " fills offsets 0 to 4 and "12" 5 and 6. The selection thus takes "ge " and the "1",
    // ending inside the field with the "2" left over.
    Doc->SelectRange(0, 2, 0, 6, 0);
    AnsiString Text("X");
    int32_t Flags = 0;
    EditAndCheckUndo(*Doc, 13, {&Text, &Flags});
    EXPECT_EQ(DocText(*Doc), "paX2.<2>|");
    ASSERT_EQ(Doc->Fields.size(), 1u);
    Doc->SetSwitch(dsFieldIndexStale, true);
    Doc->RebuildFieldIndex();
    // The start mark stood inside the replaced text: it follows the new text;
    // the end stays where it was.
    EXPECT_EQ(Field->Range.Start.Offset, 3);
    EXPECT_EQ(Field->Range.End.Offset, 4);
    for (auto& P : Doc->Pars) EXPECT_TRUE(P->CheckInvariants());
}

// ---------------------------------------------------------------------------
// Typing

void Type(TDoc& Doc, const char* Text) {
    // Kind 13 types at the caret or over the selection. After the check the typing stands redone,
    // so one call can build on the one before, as the overtype test does.
    AnsiString T(Text);
    int32_t Flags = 0;
    EditAndCheckUndo(Doc, 13, {&T, &Flags});
}

TEST(Typing, AtTheCaretAndInOvertype) {
    auto Doc = DocOf({"abc"});
    Doc->PlaceCaret(At(0, 1), 0);
    Type(*Doc, "X");
    EXPECT_EQ(DocText(*Doc), "aXbc<2>|");
    EXPECT_EQ(Doc->Caret.Offset, 2);
    // The mode is set for the program and not for this document, which is why the test sets it
    // back to 0 at its end.
    SetTypingMode(1);
    Type(*Doc, "Y");   // replaces "b"
    EXPECT_EQ(DocText(*Doc), "aXYc<2>|");
    // The caret stands before "c", which overtyping a normal character would have replaced; the
    // break goes in and "c" stays.
    Type(*Doc, "\x0b");   // a line break inserts
    EXPECT_EQ(DocText(*Doc), "aXY<7>c<2>|");
    // Offset 5 is right before the paragraph mark. Replacing the next code here would take the
    // mark and join paragraphs, so the text is inserted.
    Doc->PlaceCaret(At(0, 5), 0);
    Type(*Doc, "Z");   // at the paragraph's end: inserted
    EXPECT_EQ(DocText(*Doc), "aXY<7>cZ<2>|");
    SetTypingMode(0);
}

TEST(Typing, OverOneWholeCellKeepsTheCell) {
    auto Doc = DocWithTable();
    // The selection reaches behind the cell mark at offset 2, yet the mark must stay, or the row
    // would lose a cell.
    Doc->SelectRange(1, 0, 1, 3, 0);
    Type(*Doc, "new");
    EXPECT_EQ(test::ShowText(Doc->Pars[1]->TextBytes()), "new<4>");
    // Eight is the number DocWithTable builds: six for the table and one on each side.
    EXPECT_EQ(Doc->ParCount(), 8);
}

TEST(Typing, EnterAppliesTheNextStyleAndEndsAnEmptyListItem) {
    auto Doc = DocOf({"Title"});
    TStyleList& Styles = *Doc->Styles;
    // Styles are referred to by index, so the list is cleared to make Normal 0, Heading 1 and Body
    // 2.
    Styles.Items.clear();
    Styles.Add("Normal");
    // Heading is followed by Normal, so Enter at its end gives the new paragraph style 0. Body
    // names itself, so Enter keeps style 2.
    Styles.Add("Heading")->NextStyle = 0;
    Styles.Add("Body")->NextStyle = 2;
    SetParFormatField(Doc->Pars[0]->ParFormat, paStyle, 1);
    Doc->PlaceCaret(At(0, 5), 0);
    Type(*Doc, "\r");
    EXPECT_EQ(GetParFormatField(Doc->Pars[1]->ParFormat, paStyle), 0);
    SetParFormatField(Doc->Pars[1]->ParFormat, paStyle, 2);
    Doc->PlaceCaret(At(1, 0), 0);
    Type(*Doc, "\r");
    EXPECT_EQ(GetParFormatField(Doc->Pars[2]->ParFormat, paStyle), 2);

    // Both paragraphs belong to the list and the second is empty, which is the case where Enter
    // leaves the list.
    auto Listed = DocOf({"item", ""});
    TAutoList* List = Listed->AddList();
    for (auto& P : Listed->Pars) SetParFormatField(P->ParFormat, paList, List->Ref());
    Listed->PlaceCaret(At(1, 0), 0);
    Type(*Listed, "\r");
    // Enter still adds a paragraph here; both the old empty item and the new one are out of the
    // list, and the item with text stays in.
    EXPECT_EQ(Listed->ParCount(), 3);
    EXPECT_EQ(Listed->Pars[1]->List(), nullptr);
    EXPECT_EQ(Listed->Pars[2]->List(), nullptr);
    EXPECT_NE(Listed->Pars[0]->List(), nullptr);
}

TEST(Typing, MultipleSelectionLeavesMarkersWhereTheRangesWere) {
    auto Doc = DocOf({"abcdef", "ghij"});
    Doc->Selection->SetRangeCount(2);
    // The ranges are "bc" and "hi", one in each paragraph. Range number and paragraph number are
    // therefore the same, which the check on the markers uses.
    RangeFromOffsets(0, 1, 0, 3, *Doc->Selection->GetRange(0));
    RangeFromOffsets(1, 1, 1, 3, *Doc->Selection->GetRange(1));
    const std::string Before = DumpDoc(*Doc);
    Doc->PerformEdit(83, {nullptr});
    EXPECT_EQ(DocText(*Doc), "adef<2>|gj<2>|");
    // The markers' ranges are read from the field index, so it has to be rebuilt first.
    Doc->RebuildFieldIndex();
    ASSERT_EQ(Doc->Fields.size(), 2u);
    for (const auto& F : Doc->Fields) {
        EXPECT_EQ(F->NoteFlags, 6);
        EXPECT_TRUE(IsRangeEmpty(F->Range));
        // The second character of the marker's code is the digit of its range: "0" gives 0 and
        // must sit in paragraph 0, at offset 1 where the deleted text began.
        const int32_t Number = F->CodeText[1] - u'0';
        EXPECT_EQ(F->Range.Start.Par, Number);
        EXPECT_EQ(F->Range.Start.Offset, 1);
    }
    // Typing at each marker in turn, as the keyboard handler does.
    Doc->SetSwitch(dsOvertypeMultiSelection, true);
    // The two markers are in different paragraphs, so inserting at one does not shift the stored
    // position of the other.
    for (const auto& F : Doc->Fields) Doc->InsertText(AnsiString("X"), F->Range.Start, 0);
    EXPECT_EQ(DocText(*Doc), "aXdef<2>|gXj<2>|");
    Doc->Undo(true);   // the insertions were not recorded: undo takes the deletion back
    // Undo must also clear the switch, or later typing would still be handled as typing over
    // several ranges.
    EXPECT_FALSE(Doc->Switch(dsOvertypeMultiSelection));
}

TEST(Typing, FastNavigationMarksSkipNamesInUse) {
    auto Doc = DocOf({"abcdef"});
    TField* Taken = Doc->AddField(fkBookmark);
    Taken->CodeText = u"__fastnav1";
    // The bookmark has to stand in the text, not just in the field list, to be a name in use. It
    // is empty and takes no offset, so "abcdef" still starts at 0.
    SetParContent(*Doc, 0, TStreamBuilder().Item(icFieldStart, Taken->Ref()).Item(icFieldEnd, Taken->Ref()).Run("abcdef").Mark());
    Doc->Selection->SetRangeCount(2);
    RangeFromOffsets(0, 0, 0, 1, *Doc->Selection->GetRange(0));
    RangeFromOffsets(0, 3, 0, 4, *Doc->Selection->GetRange(1));
    int32_t Slot = 2;
    // Kind 84 takes the slot number and sets one mark for each range of the selection. The
    // numbering passes over 1, which is taken, so the two marks get 2 and 3.
    Doc->PerformEdit(84, {&Slot});
    const TFastNavSlot& Set = FastNavSlot(2);
    EXPECT_EQ(Set.Doc, Doc.get());
    ASSERT_EQ(Set.Marks.size(), 2u);
    EXPECT_EQ(Set.Marks[0]->CodeText, u"__fastnav2");
    EXPECT_EQ(Set.Marks[1]->CodeText, u"__fastnav3");
    EXPECT_EQ(Set.Marks[0]->NoteFlags, 10);
    // The slots live outside the document and point into it, so destroying the document has to
    // clear the slot's pointer.
    Doc.reset();
    EXPECT_EQ(FastNavSlot(2).Doc, nullptr);
}


} // namespace
} // namespace qv
