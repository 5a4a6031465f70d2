// Section, header/footer and note edits through the edit entry: each is one
// operation that undoes exactly, alone and mixed at random with the others.
#include "document/Doc.h"
#include "document/EditEntry.h"
#include "document/Fields.h"
#include "document/NoteEdits.h"
#include "document/Par.h"
#include "document/Sections.h"
#include "document/Services.h"
#include "document/Styles.h"
#include "document/UndoSteps.h"
#include "foundation/MsgBox.h"
#include "foundation/SharedDialogs.h"
#include "tests/document/EditTestSupport.h"
#include "tests/document/TableSoundness.h"
#include "tests/files/FilesTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace qv {
namespace QV_FILE_NS {

using test::DocText;
using test::DumpDoc;
using test::MakeEditableDoc;
using test::SetParContent;
using test::TStreamBuilder;

// The paragraphs and, per section, what the section edits change.
std::string DumpSections(TDoc& Doc) {
    // The dump is what the undo checks compare, so a property that is written neither here nor by
    // DumpDoc can differ without failing a test. Add new section properties here when an edit
    // starts to change them.
    std::string Out = DumpDoc(Doc);
    // FirstPar and LastPar are printed below, so the section ranges are brought up to date before
    // the loop.
    Doc.UpdateSectionRanges();
    for (auto& S : Doc.Sections) {
        const TSectionFormat& F = S->SectFormat;
        Out += "S" + std::to_string(S->FirstPar) + "-" + std::to_string(S->LastPar) + " b" + std::to_string(F.BreakKind) +
               " c" + std::to_string(F.ColumnCount) + " e" + std::to_string(F.EqualColumns) + " l" +
               std::to_string(F.LineBetween) + " w" + std::to_string(F.Columns[0].Width) + " m" +
               std::to_string(S->PageParams.LeftMargin) + " f" + std::to_string(S->FootnoteSettings.NumberStyle) +
               std::to_string(S->FootnoteSettings.StartNumber) + " h";
        // A slot is written as the reference number of its field, or "-" when it is null. A
        // section linked to the previous one therefore reads differently from one that holds its
        // own copy of the same text.
        for (TField* H : S->HeaderFooters) Out += H ? std::to_string(H->Ref()) + "," : "-,";
        Out += "\n";
    }
    // The mark format belongs to the document and not to a section, so it is written once after
    // the loop.
    for (int I = 0; I < CharFormatSlotCount; ++I) Out += std::to_string(Doc.FootnoteRefFormat[I]) + ",";
    return Out;
}

// A document of Count paragraphs "p0".. with a section break after each listed one.
std::unique_ptr<TDoc> BreakDoc(int32_t Count, std::initializer_list<int32_t> Breaks) {
    // BreakDoc(4, {1}) gives p0 and p1 in a first section and p2 and p3 in a second. The text
    // after the last break falls to the section the document already had.
    auto Doc = MakeEditableDoc();
    for (int32_t I = 0; I < Count; ++I) {
        TStreamBuilder B;
        B.Run("p" + std::to_string(I));
        if (std::find(Breaks.begin(), Breaks.end(), I) != Breaks.end()) {
            // The break item carries the reference of the section it ends, and it stands in place
            // of the paragraph mark: such a paragraph has one or the other.
            TSection* S = Doc->AddSection(int32_t(Doc->Sections.size()) - 1);
            B.Item(icSectionBreak, S->Ref());
        } else {
            B.Mark();
        }
        SetParContent(*Doc, I, B);
    }
    // The tests index Sections by position, so the list is put in document order once the breaks
    // stand in their paragraphs.
    Doc->OrderSections();
    return Doc;
}

// Before has to be the dump taken just ahead of a single undoable edit. An edit that changed
// nothing would pass the undo check trivially, so the dumps must differ first. The document is
// left redone, with the edit in place; a caller that wants the old state undoes once more.
void ExpectUndoRedoExact(TDoc& Doc, const std::string& Before) {
    const std::string After = DumpSections(Doc);
    ASSERT_NE(After, Before);
    Doc.Undo(false);
    EXPECT_EQ(DumpSections(Doc), Before);
    Doc.Redo();
    EXPECT_EQ(DumpSections(Doc), After);
}

// A request can leave a property alone: UnsetInt32 for the column count, 0x80 for equal columns
// and 255 for the break kind. Here only LineBetween is really asked for.
TEST(SectionEdits, ColumnSettingsKeepWhatIsNotAsked) {
    auto Doc = BreakDoc(4, {1});
    TSection* A = Doc->SectionOfPar(0);
    TSection* B = Doc->SectionOfPar(3);
    // The counts differ between the sections, so writing any one count over both would show in at
    // least one of them.
    A->SectFormat.ColumnCount = 2;
    B->SectFormat.ColumnCount = 3;
    const std::string Before = DumpSections(*Doc);
    TSectionFormat Ask = DefaultSectionFormat;
    Ask.ColumnCount = UnsetInt32;
    Ask.EqualColumns = 0x80;
    Ask.LineBetween = 1;
    Ask.BreakKind = 255;
    // The main text range touches both sections, so the one edit has to reach each of them.
    TDocRange R = Doc->GetMainTextRange();
    Doc->PerformEdit(27, {&R, &Ask});
    EXPECT_EQ(A->SectFormat.LineBetween, 1);
    EXPECT_EQ(B->SectFormat.LineBetween, 1);
    EXPECT_EQ(A->SectFormat.ColumnCount, 2);
    EXPECT_EQ(B->SectFormat.ColumnCount, 3);
    EXPECT_EQ(A->SectFormat.BreakKind, sbNewPage);
    ExpectUndoRedoExact(*Doc, Before);
}

// Turning equal columns off must write out the widths that were implied before. Two columns with a
// gap of 720 fill 4320 + 720 + 4320 = 9360, so nothing moves on the page.
TEST(SectionEdits, EqualColumnsTurnedOffStayWhereTheyWere) {
    auto Doc = BreakDoc(2, {});
    Doc->Sections[0]->SectFormat.ColumnCount = 2;
    TSectionFormat Ask = DefaultSectionFormat;
    Ask.ColumnCount = UnsetInt32;
    Ask.EqualColumns = 0;
    Ask.LineBetween = UnsetInt32;
    Ask.BreakKind = 255;
    TDocRange R = Doc->GetMainTextRange();
    Doc->PerformEdit(27, {&R, &Ask});
    const TSectionFormat& F = Doc->Sections[0]->SectFormat;
    EXPECT_EQ(F.EqualColumns, 0);
    EXPECT_EQ(F.Columns[0].Width, 4320);
    EXPECT_EQ(F.Columns[0].SpaceAfter, 720);
    EXPECT_EQ(F.Columns[1].Width, 4320);
}

TEST(SectionEdits, BreakKindsAndMerging) {
    auto Doc = BreakDoc(4, {1});
    const std::string Before = DumpSections(*Doc);
    int32_t Par = 1;
    uint8_t Kind = sbNewPage;   // already that kind: nothing is recorded
    Doc->PerformEdit(43, {&Par, &Kind});
    // The switch tells whether the last edit was committed; it stays off because the section
    // breaks as a new page already.
    EXPECT_FALSE(Doc->Switch(dsEditCommitted));
    Kind = sbOddPage;
    Doc->PerformEdit(43, {&Par, &Kind});
    // Paragraph 1 holds the break, and the kind is stored in the section that this break ends, the
    // one of paragraph 0.
    EXPECT_EQ(Doc->SectionOfPar(0)->SectFormat.BreakKind, sbOddPage);
    ExpectUndoRedoExact(*Doc, Before);
    // The check above leaves the edit redone, so it is undone here to start the merge from the
    // original break kind.
    Doc->Undo(false);

    TSection* A = Doc->SectionOfPar(3);
    TSection* B = Doc->SectionOfPar(0);
    // Set directly and before the dump, so it is part of the state that undo must return to. The
    // value marks which section's settings survive the merge.
    B->PageParams.LeftMargin = 2222;
    const std::string BeforeMerge = DumpSections(*Doc);
    // The settings of the second argument win: the merged section has the left margin 2222 of B,
    // although A is the section at the end of the text.
    Doc->PerformEdit(45, {&A, &B});
    EXPECT_EQ(Doc->Sections.size(), 1u);
    // The section break of p1, shown as <3> while it stands, has become an ordinary paragraph mark
    // <2>; the text itself is untouched.
    EXPECT_EQ(DocText(*Doc), "p0<2>|p1<2>|p2<2>|p3<2>|");
    EXPECT_EQ(Doc->Sections[0]->PageParams.LeftMargin, 2222);
    ExpectUndoRedoExact(*Doc, BeforeMerge);
}

// The section after a continuous break shares a page with the one before it, and one page cannot
// have two setups. Changing the later section therefore also changes the break kind kept in the
// earlier one.
TEST(SectionEdits, PageSetupOnAContinuousSectionMakesItsBreakANewPage) {
    auto Doc = BreakDoc(4, {1});
    Doc->SectionOfPar(0)->SectFormat.BreakKind = sbContinuous;
    // No range is passed to FormatSections, so the caret in paragraph 3 decides that the second
    // section is meant.
    MakePos(3, 0, Doc->Caret);
    TSectionSettingsRequest Q;
    Q.PageParams = Doc->Sections[1]->PageParams;
    Q.PageParams.LeftMargin = 1000;
    // The text width follows from the page width and both margins, so it is worked out again: a
    // left margin of 1000 instead of 1440 makes it 440 wider.
    Q.PageParams.TextWidth = Q.PageParams.PageWidth - 1000 - Q.PageParams.RightMargin;
    const std::string Before = DumpSections(*Doc);
    EXPECT_TRUE(Doc->FormatSections(atThisSection, nullptr, Q, ssPageSetup));
    EXPECT_EQ(Doc->SectionOfPar(0)->SectFormat.BreakKind, sbNewPage);
    EXPECT_EQ(Doc->SectionOfPar(3)->PageParams.LeftMargin, 1000);
    EXPECT_EQ(Doc->SectionOfPar(0)->PageParams.LeftMargin, 1440);
    // Undo has to give back both sections, the margin of the second and the break kind of the
    // first.
    ExpectUndoRedoExact(*Doc, Before);
}

TEST(SectionEdits, ThisPointForwardSplitsTheParagraph) {
    auto Doc = BreakDoc(3, {});
    // The caret stands between "p" and "1", so the new section has to begin inside the paragraph.
    MakePos(1, 1, Doc->Caret);
    TSectionSettingsRequest Q;
    Q.SectFormat = DefaultSectionFormat;
    Q.SectFormat.ColumnCount = 2;
    Q.SectFormat.BreakKind = 255;
    const std::string Before = DumpSections(*Doc);
    EXPECT_TRUE(Doc->FormatSections(atThisPointForward, nullptr, Q, ssColumns));
    // The paragraph is split at the caret: "p" now ends in a section break <3>, and "1" keeps the
    // old mark <2>. Paragraph numbers after it move up by one, so p2 is paragraph 3 below.
    EXPECT_EQ(DocText(*Doc), "p0<2>|p<3>|1<2>|p2<2>|");
    EXPECT_EQ(Doc->SectionOfPar(0)->SectFormat.ColumnCount, 1);
    EXPECT_EQ(Doc->SectionOfPar(3)->SectFormat.ColumnCount, 2);
    EXPECT_EQ(Doc->UndoList.size(), 1u);   // one operation
    ExpectUndoRedoExact(*Doc, Before);
}

TEST(SectionEdits, NoteSettingsAndMarkFormats) {
    auto Doc = BreakDoc(2, {});
    TInsertNote_Options O;
    // The footnote goes in at offset 1 and the endnote at offset 0 afterwards, so the second
    // insertion does not disturb the position used for the first.
    MakePos(0, 1, Doc->Caret);
    Doc->PerformEdit(59, {&O});
    O.NoteKind = nkEndnote;
    MakePos(0, 0, Doc->Caret);
    Doc->PerformEdit(59, {&O});
    TSectionSettingsRequest Q;
    // The request carries full settings for both kinds of note, so it starts from the document's
    // own values. Anything left at another value would count as a change and break the check that
    // equal settings record nothing.
    Q.FootnoteSettings = Doc->Sections[0]->FootnoteSettings;
    Q.EndnoteSettings = Doc->Sections[0]->EndnoteSettings;
    Q.FootnoteRefFormat = Doc->FootnoteRefFormat;
    Q.EndnoteRefFormat = Doc->EndnoteRefFormat;
    // The same settings record nothing.
    EXPECT_FALSE(Doc->FormatSections(atWholeDocument, nullptr, Q, ssNoteSettings));
    const std::string Before = DumpSections(*Doc);
    Q.FootnoteSettings.NumberStyle = 2;
    Q.FootnoteSettings.StartNumber = 3;
    Q.FootnoteRefFormat[csBold] = 1;
    EXPECT_TRUE(Doc->FormatSections(atWholeDocument, nullptr, Q, ssNoteSettings));
    EXPECT_EQ(Doc->Sections[0]->FootnoteSettings.StartNumber, 3);
    EXPECT_EQ(Doc->FootnoteRefFormat[csBold], 1);
    // The footnote's reference and its number mark are bold; the endnote's reference
    // and number mark are not.
    std::vector<TField*> Refs;
    int32_t Marks = 0;
    for (const auto& F : Doc->Fields) {
        if (F->Kind == fkNoteRef) Refs.push_back(F.get());
        // Two kinds of field show a note's number: the reference in the body and the number mark
        // in the note's own text. Other fields are passed over.
        if (F->Kind != fkNoteRef && F->Kind != fkNoteNumber) continue;
        TDocRange R;
        Doc->GetFieldRange(*F, R);
        // A reference learns its kind from the note body it is linked to. A number mark is judged
        // by the story it stands in.
        const bool Footnote = F->Kind == fkNoteRef ? F->LinkedField->IsEndnote == 0 : Doc->StoryOfPar(R.Start.Par) == stFootnotes;
        ++Marks;
        // The format read at an offset is that of the character before it, so Start.Offset + 1
        // gives the first character of the field.
        EXPECT_EQ(Doc->GetParCharFormat(R.Start.Par, R.Start.Offset + 1)[csBold] == 1, Footnote) << int(F->Kind);
    }
    // One footnote and one endnote, each with a reference and a number mark, make 4. The count
    // also shows that the loop did not pass by finding no fields.
    EXPECT_EQ(Marks, 4);
    // Numbers follow the settings: lower roman from 3.
    for (TField* F : Refs)
        if (F->Kind == fkNoteRef && !F->LinkedField->IsEndnote) {
            F->SetNoteNumber(*Doc->SectionOfPar(0), Doc->Sections[0]->FootnoteSettings.StartNumber);
            EXPECT_EQ(F->NoteNumberText, "iii");
        }
    ExpectUndoRedoExact(*Doc, Before);
}

// Typed at the very start of a note's text, before its number: the text stands
// in front of the number mark, upright, so a new mark format raises and bolds
// the number alone.
TEST(SectionEdits, TextTypedBeforeANotesNumberStaysOutOfItsMark) {
    auto Doc = BreakDoc(1, {});
    MakePos(0, 1, Doc->Caret);
    TInsertNote_Options O;
    Doc->PerformEdit(59, {&O});
    const int32_t Note = Doc->FirstParOfStory(stFootnotes);
    // Inserting the note left the caret behind the number, so it is moved to offset 0, in front of
    // the number mark.
    Doc->MoveCaretTo(Note, 0, 0, 0);
    Doc->SelectionChanged();
    AnsiString Text = "X";
    int32_t Flags = 0;
    test::EditAndCheckUndo(*Doc, 13, {&Text, &Flags});
    // "X" stands before the number item <16>, which is followed by the space and paragraph mark
    // that the note began with.
    EXPECT_EQ(DocText(*Doc), "p<16>0<2>|X<16> <2>|");
    TDocPos Number;
    // Offset 1 lies right behind "X". The mark found there must span 1 to 2; a start of 0 would
    // mean that it had swallowed the typed letter.
    MakePos(Note, 1, Number);
    TDocRange Mark;
    const TField* NumberMark = Doc->FindFieldAt(Number, &Mark, 255, fkNoteNumber);
    EXPECT_TRUE(NumberMark && Mark.Start.Offset == 1 && Mark.End.Offset == 2) << "the mark holds the number alone";
    TSectionSettingsRequest Q;
    Q.FootnoteSettings = Doc->Sections[0]->FootnoteSettings;
    Q.EndnoteSettings = Doc->Sections[0]->EndnoteSettings;
    Q.FootnoteRefFormat = Doc->FootnoteRefFormat;
    Q.EndnoteRefFormat = Doc->EndnoteRefFormat;
    Q.FootnoteRefFormat[csBold] = 1;
    ASSERT_TRUE(Doc->FormatSections(atWholeDocument, nullptr, Q, ssNoteSettings));
    TStateSwitchGuard Stored(*Doc, dsStoredFormat, true);
    // Each offset reads the character before it: 1 gives the typed "X" and 2 gives the number. The
    // guard above keeps its switch set for both reads and restores it when the test ends.
    const TCharFormat Typed = Doc->GetParCharFormat(Note, 1), Numbered = Doc->GetParCharFormat(Note, 2);
    EXPECT_EQ(Typed[csScript], 0);
    EXPECT_NE(Typed[csBold], 1);
    EXPECT_EQ(Numbered[csScript], 1);
    EXPECT_EQ(Numbered[csBold], 1);
}

TEST(SectionEdits, InsertedFootnoteGetsAnAutomaticNumberAndTheCaret) {
    auto Doc = BreakDoc(2, {});
    // Offset 2 is behind the two letters of "p0" and before its mark, so the reference is appended
    // to the word.
    MakePos(0, 2, Doc->Caret);
    const std::string Before = DumpSections(*Doc);
    TInsertNote_Options O;
    Doc->PerformEdit(59, {&O});
    ASSERT_EQ(Doc->StoryParCounts[stFootnotes], 1);
    // The notes story follows the body text: the last paragraph is the note, made of its number, a
    // space and the paragraph mark.
    EXPECT_EQ(DocText(*Doc), "p0<16><2>|p1<2>|<16> <2>|");
    const int32_t Note = Doc->FirstParOfStory(stFootnotes);
    EXPECT_EQ(Doc->Caret.Par, Note);
    // The number item and the space take one offset each, so 2 is the place where typing the
    // note's text starts.
    EXPECT_EQ(Doc->Caret.Offset, 2);
    // The pointer is used again further down, after an undo and a redo, so the test relies on the
    // same field object coming back.
    TField* Body = Doc->FindFieldAt(Doc->Caret, nullptr, 255, fkNoteText);
    ASSERT_NE(Body, nullptr);
    // A paragraph in the notes story counts as part of the section that holds the reference.
    EXPECT_EQ(Doc->SectionOfPar(Note), Doc->Sections[0].get());
    ExpectUndoRedoExact(*Doc, Before);

    // A second note before the first goes before it in the notes story.
    MakePos(0, 0, Doc->Caret);
    // A custom mark is plain text in place of the automatic number, so "*" shows both at the
    // reference and at the start of the note.
    O.CustomMark = u"*";
    Doc->PerformEdit(59, {&O});
    EXPECT_EQ(DocText(*Doc), "*p0<16><2>|p1<2>|* <2>|<16> <2>|");

    // Converting the first footnote into an endnote moves its text.
    std::vector<TField*> Notes{Body};
    Doc->PerformEdit(60, {&Notes});
    EXPECT_EQ(Doc->StoryParCounts[stFootnotes], 1);
    EXPECT_EQ(Doc->StoryParCounts[stEndnotes], 1);
    EXPECT_EQ(Body->IsEndnote, 1);
    // The dump reads the same as before the conversion: the converted note was the last footnote,
    // and the endnotes follow the footnotes. The story counts and the story of paragraph 3 are
    // what show the move.
    EXPECT_EQ(DocText(*Doc), "*p0<16><2>|p1<2>|* <2>|<16> <2>|");
    EXPECT_EQ(Doc->StoryOfPar(3), stEndnotes);
}

TEST(SectionEdits, HeaderStoriesAreMadeOnceAndSameAsPreviousTogglesACopy) {
    auto Doc = BreakDoc(4, {1});
    const std::string Before = DumpSections(*Doc);
    // The caret is put in the second section at a position that can be recognised when header
    // editing ends and the caret returns to it.
    MakePos(3, 1, Doc->Caret);
    Doc->ToggleHeaderFooterEditing(nullptr, 0, Doc->Caret);
    TSection* First = Doc->Sections[0].get();
    ASSERT_EQ(Doc->UndoList.size(), 1u);
    for (TField* H : First->HeaderFooters) EXPECT_NE(H, nullptr);
    // Entering header editing fills the six slots of the first section with one paragraph each,
    // all in a single undo step.
    EXPECT_EQ(Doc->StoryParCounts[stHeadersFooters], 6);
    // Without pages the header of the first section is edited.
    TField* Header = First->HeaderFooters[hfHeader];
    Doc->EditHeaderFooter(Header, 0);
    EXPECT_EQ(Doc->EditedHeaderFooter, Header);
    EXPECT_EQ(Doc->StoryOfPar(Doc->Caret.Par), stHeadersFooters);

    // The second section links to the first one's header; toggling gives it a copy.
    // Without pages the section of the body caret (the second) is the one toggled;
    // with pages it would be the section of the page the header is edited on.
    Doc->FreePages();
    TSection* Second = Doc->Sections[1].get();
    // Taken while the second section's slot is still null, which means it uses the first section's
    // header.
    const std::string Linked = DumpSections(*Doc);
    Doc->PerformEdit(44, {nullptr});
    ASSERT_NE(Second->HeaderFooters[hfHeader], nullptr);
    EXPECT_NE(Second->HeaderFooters[hfHeader], Header);
    EXPECT_EQ(Doc->EditedHeaderFooter, Second->HeaderFooters[hfHeader]);
    // The copy adds its own paragraph to the six, and editing moves from the shared header to the
    // copy.
    EXPECT_EQ(Doc->StoryParCounts[stHeadersFooters], 7);
    // The edit paginated again: the second toggle is made without pages as well.
    Doc->FreePages();
    Doc->PerformEdit(44, {nullptr});
    // Toggling back empties the slot again, and the editing has to return to the header that is
    // now in effect instead of staying in a removed story.
    EXPECT_EQ(Second->HeaderFooters[hfHeader], nullptr);
    EXPECT_EQ(Doc->EditedHeaderFooter, Header);
    EXPECT_EQ(DumpSections(*Doc), Linked);

    // Leaving returns the caret.
    Doc->ToggleHeaderFooterEditing(nullptr, 0, TDocPos{UnsetInt32, 0, 0, 0});
    EXPECT_EQ(Doc->EditedHeaderFooter, nullptr);
    EXPECT_EQ(Doc->Caret.Par, 3);
    EXPECT_EQ(Doc->Caret.Offset, 1);
    // Takes back the toggles and the making of the stories alike, down to a document without
    // headers.
    Doc->UndoAll();
    EXPECT_EQ(DumpSections(*Doc), Before);
}

TEST(SectionEdits, NewStoriesTakeTheHeaderAndFooterStylesOfAnyCase) {
    for (const char* Name : {"header", "FOOTER"}) {
        SCOPED_TRACE(Name);
        auto Doc = BreakDoc(2, {});
        FillStandardStyles(*Doc->Styles);
        // New paragraphs must not match the added style by accident: with "Normal" at index 0, the
        // style added at the end has a different index from the default one.
        ASSERT_EQ(Doc->Styles->IndexOfName("Normal"), 0);
        Doc->Styles->Add(Name)->CharFormat[csBold] = 1;
        const int32_t Style = Doc->Styles->Count() - 1;
        const std::string Before = DumpSections(*Doc);
        MakePos(0, 0, Doc->Caret);
        ASSERT_NO_THROW(Doc->ToggleHeaderFooterEditing(nullptr, 0, Doc->Caret));
        TSection* First = Doc->Sections[0].get();
        ASSERT_EQ(Doc->StoryParCounts[stHeadersFooters], 6);
        const bool Header = Name[0] == 'h';
        for (int32_t Slot = 0; Slot < HeaderFooterSlotCount; ++Slot) {
            TDocRange R;
            Doc->GetFieldRange(*First->HeaderFooters[size_t(Slot)], R);
            // Each style belongs to three of the six slots. For "FOOTER", Header is false, so
            // hfHeader gives true == false, not styled, while hfFooter gives false == false,
            // styled.
            const bool Styled = (Slot == hfHeader || Slot == hfEvenHeader || Slot == hfFirstHeader) == Header;
            EXPECT_EQ(GetParFormatField(Doc->Pars[size_t(R.Start.Par)]->ParFormat, paStyle) == Style, Styled) << Slot;
        }
        Doc->ToggleHeaderFooterEditing(nullptr, 0, TDocPos{UnsetInt32, 0, 0, 0});
        Doc->UndoAll();
        EXPECT_EQ(DumpSections(*Doc), Before);
    }
}

TEST(SectionEdits, NotesGetTheirTextStyleAddedWhenMissing) {
    auto Doc = BreakDoc(2, {});
    // The test proves something only if both styles are missing at the start, so that is asserted
    // before the note is inserted.
    ASSERT_LT(Doc->Styles->IndexOfBuiltIn(FootnoteTextStyleId), 0);
    ASSERT_LT(Doc->Styles->IndexOfBuiltIn(EndnoteTextStyleId), 0);
    MakePos(0, 2, Doc->Caret);
    const std::string Before = DumpSections(*Doc);
    TInsertNote_Options O;
    Doc->PerformEdit(59, {&O});
    const int32_t Footnote = Doc->Styles->IndexOfBuiltIn(FootnoteTextStyleId);
    ASSERT_GE(Footnote, 0);
    EXPECT_EQ(Doc->Styles->At(Footnote)->Name, "Footnote Text");
    const int32_t Note = Doc->FirstParOfStory(stFootnotes);
    EXPECT_EQ(GetParFormatField(Doc->Pars[size_t(Note)]->ParFormat, paStyle), Footnote);
    ExpectUndoRedoExact(*Doc, Before);

    // Converting it when "Endnote Text" exists already applies that one.
    Doc->Styles->Add("Endnote Text");
    // The style was added by name alone; matching gives it its built-in identity, by which the
    // conversion looks it up.
    StyleManager().MatchBuiltInStyles(*Doc->Styles);
    const int32_t Endnote = Doc->Styles->IndexOfBuiltIn(EndnoteTextStyleId);
    ASSERT_GE(Endnote, 0);
    // The caret is in the note again after the undo and redo above, so the note's body is found
    // from it.
    TField* Body = Doc->FindFieldAt(Doc->Caret, nullptr, 255, fkNoteText);
    ASSERT_NE(Body, nullptr);
    const std::string Footnoted = DumpSections(*Doc);
    std::vector<TField*> Notes{Body};
    ASSERT_NO_THROW(Doc->PerformEdit(60, {&Notes}));
    // Asserted first because the next line uses the story's first paragraph as an index.
    ASSERT_EQ(Doc->StoryParCounts[stEndnotes], 1);
    EXPECT_EQ(GetParFormatField(Doc->Pars[size_t(Doc->FirstParOfStory(stEndnotes))]->ParFormat, paStyle), Endnote);
    ExpectUndoRedoExact(*Doc, Footnoted);
}

TEST(SectionEdits, PageNumbersRefuseOtherTextAndFillTheSlots) {
    auto Doc = BreakDoc(2, {});
    TPageNumberPlacement Placement;
    Placement.Position = 1;
    // An inside number changes sides between odd and even pages, so the insertion has to turn
    // facing pages on. Showing it on the first page leaves the separate title page off.
    Placement.Alignment = 3;   // inside
    Placement.ShowOnFirstPage = 1;
    Doc->InsertPageNumbers(Placement);
    TSection* S = Doc->Sections[0].get();
    EXPECT_EQ(S->PageParams.FacingPages, 1);
    EXPECT_EQ(S->PageParams.TitlePage, 0);
    // Finds the paragraph of a slot's story, checks that a PAGE field starts in it and returns the
    // paragraph's alignment.
    auto AlignmentOf = [&](int32_t Slot) {
        TDocRange R;
        Doc->GetFieldRange(*S->HeaderFooters[size_t(Slot)], R);
        // The story's paragraph holds a PAGE field.
        bool HasPage = false;
        for (const auto& F : Doc->Fields) HasPage |= F->FieldType == ftPage && F->Range.Start.Par == R.Start.Par;
        EXPECT_TRUE(HasPage);
        return GetParFormatField(Doc->Pars[size_t(R.Start.Par)]->ParFormat, paAlignment);
    };
    // The odd footer is aligned 0 and the even footer 2, mirrored so that both numbers stand at
    // the inside edge.
    EXPECT_EQ(AlignmentOf(hfFooter), 0);
    EXPECT_EQ(AlignmentOf(hfEvenFooter), 2);
    // Inserting again over page numbers only is allowed; text elsewhere refuses.
    const size_t Operations = Doc->UndoList.size();
    // The first page's footer is filled too, even with the title page off, so its story exists and
    // can be given foreign text.
    TDocRange R;
    Doc->GetFieldRange(*S->HeaderFooters[hfFirstFooter], R);
    // The new content keeps the start and end items of the story's own field around it; without
    // them the slot would point to a field with no place in the text.
    SetParContent(*Doc, R.Start.Par,
                  TStreamBuilder().Item(icFieldStart, S->HeaderFooters[hfFirstFooter]->Ref()).Run("text").Mark()
                      .Item(icFieldEnd, S->HeaderFooters[hfFirstFooter]->Ref()));
    // The paragraph was replaced without an edit, so the field index is marked stale to have the
    // field positions found anew.
    Doc->SetSwitch(dsFieldIndexStale, true);
    TMessageBoxScript Answers({TMessageBoxAnswer(mrOk)});
    Doc->InsertPageNumbers(Placement);
    // A refused insertion shows its message and adds no undo step, so the count stays at what the
    // first insertion left.
    EXPECT_EQ(Doc->UndoList.size(), Operations);
    ASSERT_EQ(Answers.Questions.size(), 1u);
    EXPECT_NE(Answers.Questions[0].Text.find("nonempty headers or footers"), std::string::npos);
}

// The numbers go into every slot of the position, the first page's last: the
// caret stays in the story being edited, after its number, and so does the
// editing (a caret left in the first page's footer ended it, and the caret
// went back to the document's start).
TEST(SectionEdits, PageNumbersLeaveTheEditedStoryBeingEdited) {
    // Position 0 puts the numbers in the headers and 1 in the footers; both are run, each on a new
    // document.
    for (uint8_t Position : {uint8_t(0), uint8_t(1)}) {
        SCOPED_TRACE(Position);
        auto Doc = BreakDoc(2, {});
        MakePos(1, 2, Doc->Caret);
        TPageNumberPlacement Placement;
        Placement.Position = Position;
        Placement.Alignment = 2;
        Placement.ShowOnFirstPage = 1;
        Doc->InsertPageNumbers(Placement);
        TField* Chosen = Doc->Sections[0]->HeaderFooters[size_t(Position == 0 ? hfHeader : hfFooter)];
        ASSERT_NE(Chosen, nullptr);
        EXPECT_EQ(Doc->EditedHeaderFooter, Chosen);
        TDocRange Range;
        Doc->GetFieldRange(*Chosen, Range);
        // The closed test counts the end of the story as inside, since the caret may stand right
        // behind its last item.
        EXPECT_TRUE(RangeContainsPosClosed(Doc->Caret, Range));
        TDocRange Number;
        TDocPos Start;
        MakePos(Range.Start.Par, 0, Start);
        // The number starts its paragraph, so looking at offset 0 finds the field and gives the
        // range whose end the caret must have reached.
        ASSERT_NE(Doc->FindFieldAt(Start, &Number, ftPage, fkField), nullptr);
        EXPECT_EQ(Doc->Caret.Par, Number.End.Par);
        EXPECT_GE(Doc->Caret.Offset, Number.End.Offset);
    }
}

// ---------------------------------------------------------------------------
// Random section, header and note edits, undone and redone whole.

void BreakKindAtCaret(TEditCall& Call) { Call.Doc.InsertSectionBreakAt(Call.Doc.Caret); }

TEST(SectionEdits, RandomEditsUndoAndRedoExactly) {
    InitDocumentEngine();   // the engine's own kinds first, then the test's
    // For as long as Break lives, edit 12 inserts a section break at the caret, so the random
    // steps can make sections through the normal edit entry.
    TEditKindOverride Break(12, BreakKindAtCaret);
    // The seed is fixed, so a failing round comes back the same on each run with the same standard
    // library.
    std::mt19937 Rng(20261214);
    auto Int = [&](int32_t Lo, int32_t Hi) { return std::uniform_int_distribution<int32_t>(Lo, Hi)(Rng); };
    for (int32_t Round = 0; Round < 8; ++Round) {
        auto Doc = BreakDoc(6, {2});
        const std::string Start = DumpSections(*Doc);
        for (int32_t K = 0; K < 40; ++K) {
            const int32_t Main = Doc->LastParOfStory(stMain);
            const int32_t P = Int(0, Main);
            // The distribution needs a lower bound that does not exceed the upper one; std::max
            // keeps the range valid when ParLength gives 0.
            MakePos(P, Int(0, std::max(0, Doc->ParLength(P) - 1)), Doc->Caret);
            // The edits below are meant to act at the caret, so no selection from an earlier step
            // may remain.
            Doc->Selection->Clear();
            switch (Int(0, 5)) {
            case 0:
                // The very start of the document is left out, as a break there would have no text
                // before it.
                if (Doc->Caret.Par > 0 || Doc->Caret.Offset > 0) Doc->PerformEdit(12, {nullptr});
                break;
            case 1: {
                Doc->UpdateSectionRanges();
                if (Doc->Sections.size() < 2) break;
                const size_t I = size_t(Int(0, int32_t(Doc->Sections.size()) - 2));
                TSection* A = Doc->Sections[I + 1].get();
                TSection* B = Doc->Sections[I].get();
                if (Int(0, 1)) std::swap(A, B);
                Doc->PerformEdit(45, {&A, &B});
                break;
            }
            case 2: {
                TSectionFormat Ask = DefaultSectionFormat;
                Ask.ColumnCount = Int(1, 4);
                Ask.EqualColumns = uint8_t(Int(0, 1));
                Ask.LineBetween = Int(0, 1);
                Ask.BreakKind = 255;
                TDocRange R;
                // An empty range at the start of P is enough to name the section to change.
                RangeFromOffsets(P, 0, P, 0, R);
                Doc->PerformEdit(27, {&R, &Ask});
                break;
            }
            case 3: {
                TInsertNote_Options O;
                O.NoteKind = uint8_t(Int(1, 2));
                Doc->PerformEdit(59, {&O});
                break;
            }
            case 4: {
                std::vector<TField*> Bodies;
                for (const auto& F : Doc->Fields)
                    if (F->Kind == fkNoteText) Bodies.push_back(F.get());
                // Without notes there is nothing to convert or delete, so the step does nothing.
                if (Bodies.empty()) break;
                TField* Body = Bodies[size_t(Int(0, int32_t(Bodies.size()) - 1))];
                if (Int(0, 1)) {
                    std::vector<TField*> One{Body};
                    Doc->PerformEdit(60, {&One});
                } else {
                    // Deleting the reference deletes the note.
                    TDocRange Ref;
                    // The link runs both ways: the LinkedField of a note's body is its reference
                    // in the text.
                    Doc->GetFieldRange(*Body->LinkedField, Ref);
                    Doc->PerformEdit(16, {nullptr, &Ref.Start, &Ref.End, nullptr});
                }
                break;
            }
            default: {
                // Ends on the last paragraph of the main text with a section break. -1 means there
                // is none, which happens once merges have removed them all.
                int32_t Par = -1;
                for (int32_t I = 0; I <= Main; ++I)
                    if (Doc->Pars[size_t(I)]->SectionBreak()) Par = I;
                if (Par < 0) break;
                uint8_t Kind = uint8_t(Int(0, 3));
                Doc->PerformEdit(43, {&Par, &Kind});
                break;
            }
            }
            // Checked after each step, so an edit that leaves a critical change open is caught at
            // once and not by a later dump.
            ASSERT_EQ(CriticalChangeDepth(), 0);
        }
        const std::string End = DumpSections(*Doc);
        // All the steps of a round are undone together, so each undo has to work on the state that
        // the later edits' undo left behind.
        Doc->UndoAll();
        ASSERT_EQ(DumpSections(*Doc), Start) << "round " << Round;
        Doc->RedoAll();
        ASSERT_EQ(DumpSections(*Doc), End) << "round " << Round;
    }
}

// A note whose text holds a table, converted to the other kind: the note text
// style goes on every paragraph and the cells stay cells (the reset of the
// paragraph formats took their table level, and the cell ends stood outside any
// table).
TEST(SectionEdits, AConvertedNoteKeepsTheTableInItsText) {
    // The note holds a line of text, a row of two cells and a closing paragraph, so the conversion
    // meets paragraphs inside and outside a table.
    auto Doc = test::ReadRtfText("{\\rtf1 text{\\super\\chftn}{\\footnote\\pard{\\super\\chftn} note\\par"
                                 "\\trowd\\cellx1000\\cellx2000\\pard\\intbl a\\cell b\\cell\\row\\pard after}\\par}");
    ASSERT_TRUE(Doc);
    Doc->SetSwitch(dsHeadless, false);
    const int32_t First = Doc->FirstParOfStory(stFootnotes);
    int32_t Cells = 0;
    // The paragraph that ends a row counts as a table paragraph too, so it is left out to count
    // only the two cells.
    for (int32_t P = First; P <= Doc->LastParOfStory(stFootnotes); ++P) Cells += Doc->IsTablePar(P) && !Doc->IsRowEnd(P);
    // Confirms that the reader really built the table inside the note; otherwise the checks after
    // the conversion would hold without testing it.
    ASSERT_EQ(Cells, 2) << DocText(*Doc);
    ASSERT_EQ(test::TableStructureError(*Doc), "");
    TField* Body = Doc->FindFieldAt(TDocPos{First, 0, 0, 0}, nullptr, 255, fkNoteText);
    ASSERT_NE(Body, nullptr);
    const std::string Before = DumpDoc(*Doc);
    std::vector<TField*> Notes{Body};
    Doc->PerformEdit(60, {&Notes});
    ASSERT_EQ(Doc->StoryParCounts[stFootnotes], 0);
    EXPECT_EQ(test::TableStructureError(*Doc), "");
    EXPECT_EQ(test::DocInvariantError(*Doc), "");
    const int32_t Endnote = Doc->Styles->IndexOfBuiltIn(EndnoteTextStyleId);
    // Visits each paragraph of the moved note, cells included. Row ends are skipped because they
    // hold no text to style.
    for (int32_t P = Doc->FirstParOfStory(stEndnotes); P <= Doc->LastParOfStory(stEndnotes); ++P)
        if (!Doc->IsRowEnd(P)) EXPECT_EQ(GetParFormatField(Doc->Pars[size_t(P)]->ParFormat, paStyle), Endnote) << P;
    Doc->Undo(true);
    EXPECT_EQ(DumpDoc(*Doc), Before);
}

// A delete that takes two section breaks takes the headers of the sections that
// go: a header of several paragraphs went but for its last paragraph, which kept
// the end of the header's holder after its start had gone.
TEST(SectionEdits, TheHeaderTextOfASectionThatGoesGoesAndItsHolderStaysWhole) {
    // Three sections with a header each. The middle one has three paragraphs, so removing it has
    // to take its first, middle and last paragraph together.
    auto Doc = test::ReadRtfText("{\\rtf1 {\\header h1\\par}one\\par\\sect{\\header a\\par b\\par c\\par}two\\par\\sect"
                                 "{\\header h3\\par}three\\par}");
    ASSERT_TRUE(Doc);
    Doc->SetSwitch(dsHeadless, false);
    ASSERT_EQ(Doc->Sections.size(), 3u);
    // Makes sure that the middle section has a header of its own, as a linked one would leave
    // nothing to remove.
    ASSERT_TRUE(std::any_of(Doc->Sections[1]->HeaderFooters.begin(), Doc->Sections[1]->HeaderFooters.end(),
                            [](const TField* F) { return F != nullptr; })) << DocText(*Doc);
    ASSERT_EQ(test::DocInvariantError(*Doc), "");
    const std::string Before = DumpDoc(*Doc);
    // From inside "one" to the start of "three": both breaks go.
    int32_t Three = 0;
    while (Three < Doc->StoryParCounts[stMain] && test::ShowText(Doc->Pars[size_t(Three)]->TextBytes()).rfind("three", 0) != 0) ++Three;
    ASSERT_LT(Three, Doc->StoryParCounts[stMain]) << DocText(*Doc);
    TDocPos A{0, 1, 0, 0}, B{Three, 0, 0, 0};
    int32_t Flags = 0;
    // Edit 16 deletes from A to B. Both section breaks lie between them, so the text joins and one
    // section remains.
    Doc->PerformEdit(16, {nullptr, &A, &B, &Flags});
    ASSERT_EQ(Doc->Sections.size(), 1u);
    EXPECT_EQ(test::DocInvariantError(*Doc), "");
    // "b" is the middle paragraph of the removed header, so its absence shows that the story's
    // text went with its section.
    EXPECT_EQ(DocText(*Doc).find("b<2>"), std::string::npos) << DocText(*Doc);
    const std::string After = DumpDoc(*Doc);
    Doc->Undo(true);
    EXPECT_EQ(DumpDoc(*Doc), Before);
    Doc->Redo();
    EXPECT_EQ(DumpDoc(*Doc), After);
}

} // namespace
} // namespace qv
