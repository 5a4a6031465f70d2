// Document statistics over small documents: the full count, the quick count that
// must agree with it, selections, notes, tables and the shown message.
#include "document/Doc.h"
#include "document/Fields.h"
#include "document/Par.h"
#include "foundation/MsgBox.h"
#include "tests/document/EditTestSupport.h"

#include <gtest/gtest.h>

namespace qv {
namespace QV_FILE_NS {

using test::TStreamBuilder;

// A paragraph in English; '\t' is a tab, '~' a no-break space, '_' an em dash.
std::string StPar(const std::string& Text) {
    // Each ordinary character becomes a run of its own, so words here are spread over several runs
    // and the counter has to join them: "Hello" arrives as five runs and must still count as one
    // word.
    TStreamBuilder B;
    B.Item(csLanguage, 1033);
    for (char C : Text) {
        if (C == '\t') B.Item(icSpecialChar, tcTab);
        else if (C == '~') B.Item(icSpecialChar, tcNoBreakSpace);
        else if (C == '_') B.Item(icSpecialChar, tcEmDash);
        else B.Run(std::string(1, C));
    }
    // The mark ends the paragraph, so an empty Text still gives a paragraph that holds nothing but
    // its mark. The first counting case relies on this: no words, one paragraph.
    return B.Mark().Bytes();
}

std::unique_ptr<TDoc> StDoc(const std::vector<std::string>& Pars) {
    auto Doc = std::make_unique<TDoc>(true);
    for (size_t I = 0; I < Pars.size(); ++I) test::SetParContent(*Doc, int32_t(I), StPar(Pars[I]));
    return Doc;
}

// Runs the full count over the document, or over its selection if there is one. A nonzero Switch
// is on just for the one call and is cleared afterwards, so the same document can be counted again
// in another mode. Zero means no switch. A switch that was already on before the call would be off
// after it.
TDocStatistics Count(TDoc& Doc, uint8_t Switch = 0) {
    TDocStatistics S;
    if (Switch) Doc.SetSwitch(Switch, true);
    Doc.GetStatistics(false, S);
    if (Switch) Doc.SetSwitch(Switch, false);
    return S;
}

// The expected numbers for one document. The cases fill this by position, so the order of the
// fields matters.
struct TStCase {
    std::vector<std::string> Pars;
    int32_t Words, Sentences, WithoutSpaces, WithSpaces, Paragraphs;
};

TEST(Statistics, CountsOfSmallDocuments) {
    // Paragraph marks are not counted as characters: "A b" and "c" give 3 and 4. A paragraph's end
    // closes a sentence even without a full stop, while the "1." that opens a paragraph does not
    // end one. In "a\tb~c_d" the tab, the no-break space and the dash each part two words, giving
    // 4. In the last case the empty paragraph adds a paragraph and a line but no sentence: 25 + 4
    // = 29 characters, and 33 with the four blanks.
    const TStCase Cases[] = {
        {{""}, 0, 0, 0, 0, 1},
        {{"Hello world."}, 2, 1, 11, 12, 1},
        {{"One. Two three."}, 3, 2, 13, 15, 1},
        {{"A b", "c"}, 3, 2, 3, 4, 2},
        {{"a\tb~c_d"}, 4, 1, 5, 6, 1},
        {{"1. First item"}, 3, 1, 11, 13, 1},
        {{"It costs ten dollars. Really?", "", "Yes!"}, 6, 3, 29, 33, 3},
    };
    for (const auto& C : Cases) {
        auto Doc = StDoc(C.Pars);
        const TDocStatistics S = Count(*Doc);
        const std::string Name = C.Pars[0];
        EXPECT_EQ(S.Counts[scWords], C.Words) << Name;
        EXPECT_EQ(S.Counts[scSentences], C.Sentences) << Name;
        EXPECT_EQ(S.Counts[scCharsWithoutSpaces], C.WithoutSpaces) << Name;
        EXPECT_EQ(S.Counts[scCharsWithSpaces], C.WithSpaces) << Name;
        EXPECT_EQ(S.Counts[scParagraphs], C.Paragraphs) << Name;
        EXPECT_EQ(S.Counts[scLines], C.Paragraphs) << Name;   // every paragraph here fits one line

        // The quick count gives the same words and characters and nothing else.
        const TDocStatistics Q = Count(*Doc, dsQuickWordCount);
        EXPECT_EQ(Q.Counts[scWords], C.Words) << Name;
        EXPECT_EQ(Q.Counts[scCharsWithoutSpaces], C.WithoutSpaces) << Name;
        EXPECT_EQ(Q.Counts[scCharsWithSpaces], C.WithSpaces) << Name;
        for (int32_t K : {scPages, scSentences, scParagraphs, scLines, scFootnotes, scEndnotes, scTables})
            EXPECT_EQ(Q.Counts[size_t(K)], 0) << Name << " count " << K;
    }
}

TEST(Statistics, SkippingStructureCountsKeepsWords) {
    auto Doc = StDoc({"One. Two three."});
    // Words are still counted with this switch; the sentence, paragraph and line counts stay at
    // zero.
    const TDocStatistics S = Count(*Doc, dsSkipStructureCounts);
    EXPECT_EQ(S.Counts[scWords], 3);
    EXPECT_EQ(S.Counts[scSentences], 0);
    EXPECT_EQ(S.Counts[scParagraphs], 0);
    EXPECT_EQ(S.Counts[scLines], 0);
}

TEST(Statistics, SelectionCountsWordsItOverlapsOnce) {
    auto Doc = StDoc({"Hello big world", "second line"});
    // A selection inside "Hello" and through "big" counts both words.
    Doc->SelectRange(0, 2, 0, 7, 0);
    EXPECT_EQ(Count(*Doc).Counts[scWords], 2);
    // Offsets 2 to 7 cover "llo b", five characters with the blank. Characters are cut exactly at
    // the selection's ends, while a word that is touched counts whole.
    EXPECT_EQ(Count(*Doc).Counts[scCharsWithSpaces], 5);
    // Starting on the blank after "Hello" leaves it out, in both counts.
    Doc->SelectRange(0, 5, 1, 6, 0);
    // The selection takes " big world" and "second", so three words, and it touches both
    // paragraphs.
    EXPECT_EQ(Count(*Doc).Counts[scWords], 3);
    EXPECT_EQ(Count(*Doc, dsQuickWordCount).Counts[scWords], 3);
    EXPECT_EQ(Count(*Doc).Counts[scParagraphs], 2);
}

TEST(Statistics, TablesAndNotes) {
    auto Doc = StDoc({"Before", "cell one", "cell two", "After"});
    // Two neighbouring paragraphs at table level 1 make one table, not two.
    for (int32_t P : {1, 2}) SetParFormatField(Doc->Pars[size_t(P)]->ParFormat, paTableLevel, 1);
    EXPECT_EQ(Count(*Doc).Counts[scTables], 1);

    // A footnote reference in the main text and an endnote reference.
    TField* Foot = Doc->AddField(fkNoteRef);
    TField* End = Doc->AddField(fkNoteRef);
    // Both references have the same field kind; this flag alone decides which of the two note
    // counts the field goes to.
    End->IsEndnote = 1;
    TStreamBuilder B;
    // Each reference is a start and an end item around its number, and both items must carry the
    // same field's Ref.
    B.Run("x").Item(icFieldStart, Foot->Ref()).Run("1").Item(icFieldEnd, Foot->Ref());
    B.Item(icFieldStart, End->Ref()).Run("i").Item(icFieldEnd, End->Ref()).Mark();
    test::SetParContent(*Doc, 3, B);
    const TDocStatistics S = Count(*Doc);
    EXPECT_EQ(S.Counts[scFootnotes], 1);
    EXPECT_EQ(S.Counts[scEndnotes], 1);
}

TEST(Statistics, MessageNamesTheCountsAndTheCaption) {
    auto Doc = StDoc({"Hello world."});
    Doc->SetSwitch(dsUntitled, true);
    Doc->ViewMode = 1;
    {
        // The script answers the message box and records what was asked. The inner block ends it
        // before the second script is made further down.
        TMessageBoxScript Script({mrOk});
        Doc->ShowStatistics();
        ASSERT_EQ(Script.Questions.size(), 1u);
        const std::string& Text = Script.Questions[0].Text;
        // Searching backwards from position 0 can match only at the start, so this tests a prefix.
        // The text after "Created: " is left out of the comparison.
        EXPECT_EQ(Text.rfind("Words: 2\rSentences: 1\rChar. (without spaces): 11\rChar. (with spaces): 12\r"
                             "Paragraphs: 1\rLines: 1\rFootnotes: 0\rEndnotes: 0\rTables: 0\rPictures: 0\r\r\r"
                             "File size: (unsaved document)\rFormat: Rich Text Format\r\rCreated: ",
                             0),
                  0u)
            << Text;
        EXPECT_EQ(Script.Questions[0].Caption, "Document Statistics");
        EXPECT_EQ(Script.Questions[0].Kind, mkPlain);
    }
    Doc->ViewMode = 0;
    // With a selection the message opens with the number of fragments and takes another caption.
    // In view mode 0 it has a page count, which the message in view mode 1 above does not start
    // with.
    Doc->SelectRange(0, 0, 0, 5, 0);
    TMessageBoxScript Script({mrOk});
    Doc->ShowStatistics();
    ASSERT_EQ(Script.Questions.size(), 1u);
    EXPECT_EQ(Script.Questions[0].Text.rfind("Selected fragments: 1\rPages: ", 0), 0u) << Script.Questions[0].Text;
    EXPECT_EQ(Script.Questions[0].Caption, "Selection Statistics");
}

} // namespace
} // namespace qv
