// The text and paragraph steps: each Swap applies or takes back exactly its change.
#include "document/Doc.h"
#include "document/Fields.h"
#include "document/ObjectRefs.h"
#include "document/Par.h"
#include "document/Sections.h"
#include "document/UndoSteps.h"
#include "platform/Exception.h"
#include "tests/document/EditTestSupport.h"

#include <gtest/gtest.h>

namespace qv {
namespace QV_FILE_NS {

using test::DocText;
using test::DumpDoc;
using test::MakeEditableDoc;
using test::SetParContent;
using test::ShowText;
using test::TextPar;
using test::TStreamBuilder;

// MakePos fills an out parameter; returning the position instead lets the tests build one inside a
// call.
TDocPos Pos(int32_t Par, int32_t Offset) {
    TDocPos P;
    MakePos(Par, Offset, P);
    return P;
}

// Bytes is raw stream content, so besides characters it may hold items and paragraph ends. Breaks
// has to equal the number of paragraph ends in it, or Swap throws. Building the step leaves the
// document alone: the first Swap inserts, the second takes the text out again, the third puts it
// back.
std::unique_ptr<TInsDelOperation> InsertText(TDoc& Doc, TDocPos At, const std::string& Bytes, int32_t Breaks = 0) {
    return TInsDelOperation::Insertion(Doc, At, reinterpret_cast<const uint8_t*>(Bytes.data()), int32_t(Bytes.size()),
                                       Breaks);
}

// Offset 2 lies before, between and after the two marks of an empty field alike. The step picks
// the place after both, so the bookmark stays empty and does not grow around the new text.
TEST(UndoSteps, InsertionAtAnEmptyFieldGoesAfterItsMarks) {
    auto Doc = MakeEditableDoc();
    TField* Field = Doc->AddField(fkBookmark);
    // Offsets count characters and not items, so the field's start and end both stand at offset 2,
    // between "b" and "c".
    SetParContent(*Doc, 0, TStreamBuilder().Run("ab").Item(icFieldStart, Field->Ref()).Item(icFieldEnd, Field->Ref()).Run("cd").Mark());
    const std::string Before = DumpDoc(*Doc);
    auto Step = InsertText(*Doc, Pos(0, 2), "XY");
    Step->Swap();
    EXPECT_EQ(Doc->Pars[0]->Content.AsText(),
              TStreamBuilder().Run("ab").Item(icFieldStart, Field->Ref()).Item(icFieldEnd, Field->Ref()).Run("XYcd").Mark().Bytes());
    // The step remembers the two marks it passed over. Its end is 2 + 2 inserted characters =
    // offset 4, again without counting the marks.
    ASSERT_TRUE(Step->KeptFieldMarks);
    EXPECT_EQ(Step->KeptFieldMarks->size(), 2u);
    EXPECT_EQ(Step->EndPar, 0);
    EXPECT_EQ(Step->EndOffset, 4);
    Step->Swap();
    EXPECT_EQ(DumpDoc(*Doc), Before);
    // Taking the text out must leave the field object in the document, not only its marks in the
    // paragraph.
    EXPECT_EQ(Doc->Fields.size(), 1u);
    Step->Swap();
    EXPECT_EQ(ShowText(Doc->Pars[0]->TextBytes()), "abXYcd<2>");
}

// Formats are items in the stream that hold for the text after them, so cutting characters alone
// could change the look of what remains. Both cases remove the characters 0 to 2, "ab".
TEST(UndoSteps, RemovalKeepsTheFormatOfTheTextAfterIt) {
    struct TCase {
        const char* Name;
        std::string Content;
        std::string After;
        std::string Held;   // the removed text carries the items of its own format
    };
    // In the first case the bold on and bold off items both leave the paragraph, since "cd" was
    // plain, and the step holds "ab" with its bold item. In the second the bold item belongs to
    // "cd" and stays, so the step holds bare "ab".
    const TCase Cases[] = {
        {"bold start removed", TStreamBuilder().Item(csBold, 1).Run("ab").Item(csBold, 0).Run("cd").Mark().Bytes(),
         TStreamBuilder().Run("cd").Mark().Bytes(), TStreamBuilder().Item(csBold, 1).Run("ab").Bytes()},
        {"bold tail kept", TStreamBuilder().Run("ab").Item(csBold, 1).Run("cd").Mark().Bytes(),
         TStreamBuilder().Item(csBold, 1).Run("cd").Mark().Bytes(), "ab"},
    };
    for (const TCase& C : Cases) {
        auto Doc = MakeEditableDoc();
        SetParContent(*Doc, 0, C.Content);
        const std::string Before = DumpDoc(*Doc);
        auto Step = TInsDelOperation::Removal(*Doc, Pos(0, 0), Pos(0, 2));
        Step->Swap();
        // The content is compared byte for byte, so it is brought to its normal form first. The
        // Swap that follows therefore also has to restore the document from a normalized
        // paragraph.
        Doc->Pars[0]->Normalize();
        EXPECT_EQ(Doc->Pars[0]->Content.AsText(), C.After) << C.Name;
        EXPECT_EQ(Step->Stream.AsText(), C.Held) << C.Name;
        Step->Swap();
        EXPECT_EQ(DumpDoc(*Doc), Before) << C.Name;
    }
}

// Two paragraph ends put in at offset 4 turn one paragraph into three: "head" takes "one", "two"
// stands alone, and "three" is joined by "tail" with the old paragraph's end.
TEST(UndoSteps, InsertingParagraphEndsSplitsAndUndoGivesTheParagraphBack) {
    auto Doc = MakeEditableDoc();
    TPar& P = SetParContent(*Doc, 0, TStreamBuilder().Run("head").Item(csItalic, 1).Run("tail").Mark());
    SetParFormatField(P.ParFormat, paAlignment, 2);
    const std::string Before = DumpDoc(*Doc);
    TStreamBuilder Stream;
    // Inside a stream a paragraph is closed by its mark and then StreamParEnd. Two such pairs give
    // the 2 passed as Breaks, and "three" stays open to run on into "tail".
    Stream.Run("one").Mark().Byte(StreamParEnd).Run("two").Mark().Byte(StreamParEnd).Run("three");
    auto Step = InsertText(*Doc, Pos(0, 4), Stream.Bytes(), 2);
    Step->Swap();
    ASSERT_EQ(Doc->ParCount(), 3);
    EXPECT_EQ(DocText(*Doc), "headone<2>|two<2>|threetail<2>|");
    EXPECT_EQ(Doc->StoryParCounts[stMain], 3);
    EXPECT_EQ(GetParFormatField(Doc->Pars[2]->ParFormat, paAlignment), 2);   // the split paragraph's format
    // In "threetail" offset 6 falls in "tail" and offset 1 in "three": the inserted text must not
    // pick up the italics that begin where it went in.
    EXPECT_EQ(Doc->GetCharFormatAt(Pos(2, 6))[csItalic], 1);                 // "tail" kept its italics
    EXPECT_EQ(Doc->GetCharFormatAt(Pos(2, 1))[csItalic], 0);
    TDocPos End = Step->EndPosition();
    EXPECT_EQ(End.Par, 2);
    EXPECT_EQ(End.Offset, 5);
    Step->Swap();
    EXPECT_EQ(DumpDoc(*Doc), Before);
    Step->Swap();
    EXPECT_EQ(DocText(*Doc), "headone<2>|two<2>|threetail<2>|");
}

TEST(UndoSteps, AppendingAfterTheLastParagraphAndRemovingTrailingParagraphs) {
    auto Doc = MakeEditableDoc();
    SetParContent(*Doc, 0, TextPar("first"));
    const std::string Before = DumpDoc(*Doc);
    TStreamBuilder Stream;
    Stream.Run("x").Mark().Byte(StreamParEnd).Run("y").Mark().Byte(StreamParEnd);
    // Paragraph 1 does not exist yet: the position one past the last paragraph, at offset 0, means
    // appending. The stream closes both its paragraphs, so nothing is split and the end is again
    // one past the last, now 3.
    auto Step = InsertText(*Doc, Pos(1, 0), Stream.Bytes(), 2);
    Step->Swap();
    EXPECT_EQ(DocText(*Doc), "first<2>|x<2>|y<2>|");
    const TDocPos End = Step->EndPosition();
    EXPECT_EQ(End.Par, 3);
    EXPECT_EQ(End.Offset, 0);
    Step->Swap();
    EXPECT_EQ(DumpDoc(*Doc), Before);

    // The last paragraph of a document never goes.
    auto All = TInsDelOperation::Removal(*Doc, Pos(0, 0), Pos(1, 0));
    // The refusal comes from Swap, not from building the step, and it must come before any change,
    // as the dump shows.
    EXPECT_THROW(All->Swap(), Exception);
    EXPECT_EQ(DumpDoc(*Doc), Before);
}

TEST(UndoSteps, SectionsComeAndGoWithTheirBreaks) {
    auto Doc = MakeEditableDoc();
    // The new section goes in front of the one the document already has, which makes two.
    TSection* First = Doc->AddSection(0);
    const int32_t Ref = First->Ref();
    SetParContent(*Doc, 0, TStreamBuilder().Run("one").Item(icSectionBreak, Ref).Bytes());
    SetParContent(*Doc, 1, TextPar("two"));
    const std::string Before = DumpDoc(*Doc);
    const int32_t Live = LiveRefCount();
    {
        // The range runs from behind the "o" of "one" to behind the "t" of "two", so the section
        // break lies inside it and its section leaves the list with it.
        auto Step = TInsDelOperation::Removal(*Doc, Pos(0, 1), Pos(1, 1));
        Step->Swap();
        EXPECT_EQ(Doc->Sections.size(), 1u);
        EXPECT_NE(LookUpRef(Ref, TRefKind::Section), nullptr);   // held by the step
        Step->Swap();
        EXPECT_EQ(Doc->Sections.size(), 2u);
        EXPECT_EQ(Doc->Sections.front()->Ref(), Ref);   // back in document order
        EXPECT_EQ(DumpDoc(*Doc), Before);
        // This third Swap leaves the section in the step's hands as the scope ends, so the step's
        // destructor has to free it. Live was counted with the section alive, hence one less
        // below.
        Step->Swap();
    }
    // A step freed while it holds content frees the objects it names.
    EXPECT_EQ(LookUpRef(Ref, TRefKind::Section), nullptr);
    EXPECT_EQ(LiveRefCount(), Live - 1);
}

TEST(UndoSteps, ADamagedStreamIsRefusedBeforeAnythingChanges) {
    auto Doc = MakeEditableDoc();
    SetParContent(*Doc, 0, TextPar("text"));
    const std::string Before = DumpDoc(*Doc);
    // The last string is given with its length because it starts with a zero byte, which would
    // otherwise end it at once.
    for (const std::string& Bad : {std::string("a\x05z"), TStreamBuilder().Mark().Bytes(), std::string("\0\x17", 2)}) {
        auto Step = InsertText(*Doc, Pos(0, 1), Bad);
        EXPECT_THROW(Step->Swap(), Exception);
        EXPECT_EQ(DumpDoc(*Doc), Before);
    }
    // This stream is well formed but holds one paragraph end where Breaks says 2. The removal
    // below fails for its range: offset 9 lies beyond "text" and its mark.
    auto Wrong = InsertText(*Doc, Pos(0, 1), TStreamBuilder().Run("a").Mark().Byte(StreamParEnd).Bytes(), 2);
    EXPECT_THROW(Wrong->Swap(), Exception);
    auto Outside = TInsDelOperation::Removal(*Doc, Pos(0, 2), Pos(0, 9));
    EXPECT_THROW(Outside->Swap(), Exception);
    EXPECT_EQ(DumpDoc(*Doc), Before);
}

TEST(UndoSteps, FastReplacements) {
    auto Doc = MakeEditableDoc();
    SetParContent(*Doc, 0, TStreamBuilder().Run("ab").Item(csBold, 1).Run("cd").Item(icSpecialChar, tcLineBreak).Mark());
    const std::string Before = DumpDoc(*Doc);
    // Three characters replace three, "bcd", across the bold item, so no offset shifts. Swap
    // trades the texts: afterwards the step holds the old one, ready to go back.
    TFastReplaceTextOperation Text(*Doc, 0, 1, "XYZ");
    Text.Swap();
    EXPECT_EQ(ShowText(Doc->Pars[0]->TextBytes()), "aXYZ<7><2>");
    EXPECT_EQ(Doc->GetCharFormatAt(Pos(0, 3))[csBold], 1);   // items stay where they were
    EXPECT_EQ(Text.Text, "bcd");
    // This step trades the code of a single special character: the line break at offset 4, shown
    // as <7>, becomes a page break, shown as <8>.
    TFastReplaceTextOperation2 Code(*Doc, 0, 4, tcPageBreak);
    Code.Swap();
    EXPECT_EQ(ShowText(Doc->Pars[0]->TextBytes()), "aXYZ<8><2>");
    Code.Swap();
    Text.Swap();
    EXPECT_EQ(DumpDoc(*Doc), Before);
    std::string Error;
    EXPECT_TRUE(Doc->Pars[0]->CheckInvariants(&Error)) << Error;
}

TEST(UndoSteps, SortingParagraphs) {
    auto Doc = MakeEditableDoc();
    SetParContent(*Doc, 0, TextPar("b"));
    SetParContent(*Doc, 1, TextPar("a"));
    SetParContent(*Doc, 2, TextPar("c"));
    TSortParsOperation Sort(*Doc, 0, 2, false);
    Sort.Swap();
    EXPECT_EQ(DocText(*Doc), "a<2>|b<2>|c<2>|");
    Sort.Swap();
    EXPECT_EQ(DocText(*Doc), "b<2>|a<2>|c<2>|");
    Sort.Swap();
    EXPECT_EQ(DocText(*Doc), "a<2>|b<2>|c<2>|");
    TSortParsOperation Down(*Doc, 0, 2, true);
    Down.Swap();
    EXPECT_EQ(DocText(*Doc), "c<2>|b<2>|a<2>|");
    // Each paragraph stores its own place in the list, which has to follow when the paragraphs are
    // reordered.
    for (int32_t I = 0; I < 3; ++I) EXPECT_EQ(Doc->Pars[size_t(I)]->Index, I);

    // Cells trade their texts; each cell end stays in its slot.
    auto Table = MakeEditableDoc();
    // Only the middle paragraph closes with a cell end, shown as <4>. Sorting z, y, x trades the
    // outer two texts around it.
    SetParContent(*Table, 0, TStreamBuilder().Run("z").Mark().Bytes());
    SetParContent(*Table, 1, TStreamBuilder().Run("y").Item(icCellEnd, 0).Bytes());
    SetParContent(*Table, 2, TStreamBuilder().Run("x").Mark().Bytes());
    TSortParsOperation Cells(*Table, 0, 2, false);
    Cells.Swap();
    EXPECT_EQ(DocText(*Table), "x<2>|y<4>|z<2>|");
    Cells.Swap();
    EXPECT_EQ(DocText(*Table), "z<2>|y<4>|x<2>|");
    for (int32_t I = 0; I < 3; ++I) EXPECT_TRUE(Table->Pars[size_t(I)]->CheckInvariants());
}

TEST(UndoSteps, MovingParagraphsBetweenPlacesAndStories) {
    auto Doc = MakeEditableDoc();
    for (int32_t I = 0; I < 4; ++I) SetParContent(*Doc, I, TextPar(std::string(1, char('a' + I))));
    // Two paragraphs from 0 go before paragraph 3, counted in the order before the move: "a" and
    // "b" land between "c" and "d".
    TMoveParsOperation Down(*Doc, 0, 2, 3);
    Down.Swap();
    EXPECT_EQ(DocText(*Doc), "c<2>|a<2>|b<2>|d<2>|");
    Down.Swap();
    EXPECT_EQ(DocText(*Doc), "a<2>|b<2>|c<2>|d<2>|");

    Doc->AddPar(stFootnotes);
    const auto Counts = Doc->StoryParCounts;
    // Paragraphs 2 and 3 already stand right before 4, the footnote paragraph, so the order stays
    // the same. What changes is the story they count for: the main text goes from 4 to 2, the
    // footnotes from 1 to 3.
    TMoveParsOperation ToNotes(*Doc, 2, 2, 4, true, false, stMain, stFootnotes);
    ToNotes.Swap();
    EXPECT_EQ(Doc->StoryParCounts[stMain], 2);
    EXPECT_EQ(Doc->StoryParCounts[stFootnotes], 3);
    ToNotes.Swap();
    EXPECT_EQ(Doc->StoryParCounts, Counts);
    EXPECT_EQ(DocText(*Doc), "a<2>|b<2>|c<2>|d<2>||");
}

TEST(UndoSteps, MarksForTheViewAndTheMultiSelectionMode) {
    auto Doc = MakeEditableDoc();
    TNullOperation Null(*Doc, 7);
    // With no operation being recorded, the page given to the step arrives in the document's own
    // PostActions.
    Null.Swap();
    EXPECT_EQ(Doc->PostActions->FirstPage, 7);
    Doc->SetSwitch(dsOvertypeMultiSelection, true);
    TDeactivate_OvertypeMulSelection_Operation Off(*Doc);
    Off.Swap();
    EXPECT_FALSE(Doc->Switch(dsOvertypeMultiSelection));
    TMemory Text;
    TStreamBuilder Stream;
    // Items that stand for a character come out as one code each, the cell end as <4> and the
    // shape as <10>. The bold item is only a format and leaves nothing in the text.
    Stream.Run("a").Item(icCellEnd, 0).Item(csBold, 1).Item(icShape, 0);
    StreamToText(Stream.Data(), Stream.Size(), Text);
    EXPECT_EQ(ShowText(Text), "a<4><10>");
}

} // namespace
} // namespace qv
