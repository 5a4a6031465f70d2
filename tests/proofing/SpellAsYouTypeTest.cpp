// Spelling as you type with the real English lexicons of the build: the marks the
// driver leaves in the paragraph caches (range checks, background slices, the
// word being typed, doubled words, text no spellchecker covers), the next
// misspelling, the word at the caret and the replacement by a suggestion.
#include "proofing/SpellcheckManager.h"

#include "document/Doc.h"
#include "document/Par.h"
#include "document/Services.h"
#include "foundation/Constants.h"
#include "foundation/Options.h"
#include "tests/document/EditTestSupport.h"
#include "tests/proofing/ProofingTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace qv {
namespace QV_FILE_NS {

using test::TStreamBuilder;

// Each test gets a scratch data folder, a manager over it and an editable document of its own. The
// spelling options, the spellcheck globals and the proofing queries are shared by the whole
// process, so the member initialisers copy them before SetUp changes them and TearDown puts the
// copies back.
class SpellAsYouType : public testing::Test {
protected:
    test::TManagerFixture F;
    // Refers to the manager that F owns, so F has to be declared first.
    TSpellcheckManager& M = *F.Manager;
    uint16_t SavedFlags = Options.SpellcheckFlags2;
    TSpellcheckGlobals SavedGlobals = SpellcheckGlobals();
    const TProofingQueries SavedQueries = ProofingQueries();
    std::unique_ptr<TDoc> Doc = test::MakeEditableDoc();

    void SetUp() override {
        // The paragraph caches follow this manager's change counter.
        ProofingQueries().ChangeCounter = [this] { return uint32_t(M.ChangeCounter); };
        // The name is appended without a separator, so the folder string must end in one.
        for (const char* Name : {"english.zlx", "us.zlx"})
            std::filesystem::copy_file(test::ShippedLexicons() + Name, F.Path(Name));
        // A made-up word found only here: the range check row with "Quenvalia" stays unmarked
        // because of this file.
        test::WriteFile(F.Path("user.tlx"), "Quenvalia\r\n");
        // The descriptor names the user dictionary alone; the two compiled lexicons are just
        // copied beside it.
        test::WriteFile(F.Path("en-US.qsp"),
                        "[General]\r\nLanguage=1033\r\n[Editable Lexicons]\r\nCount=1\r\nLexicon1=user.tlx\r\n");
        // The scan comes after the files are written, because it works from what the folder holds.
        M.ScanDescriptors();
        ASSERT_NE(M.FindSpellchecker(1033, true), nullptr);
        // Clears bit 0x10, which leaves 0x1E0. The range check test masks its rows the same way.
        Options.SpellcheckFlags2 = 0x1F0 & ~0x10;
    }
    void TearDown() override {
        // The function set in SetUp captures this fixture, so leaving it in place would keep a
        // pointer to a destroyed object.
        ProofingQueries() = SavedQueries;
        Options.SpellcheckFlags2 = SavedFlags;
        SpellcheckGlobals() = SavedGlobals;
    }
    // One paragraph per text, in the language given.
    void SetPars(const std::vector<std::string>& Texts, uint16_t Lang = 1033) {
        for (size_t I = 0; I < Texts.size(); ++I) {
            TStreamBuilder B;
            B.Item(csLanguage, Lang).Run(Texts[I]).Mark();
            test::SetParContent(*Doc, int32_t(I), B);
        }
    }
    void CheckPar(int32_t P) {
        TDocRange R;
        RangeFromOffsets(P, 0, P, Doc->ParLength(P), R);
        M.Spellcheck(*Doc, smRange, &R);
    }
    // The marked texts of a paragraph, "|"-separated; "?" before a no-spellchecker mark.
    std::string Marks(int32_t P) {
        const TPar& Par = *Doc->Pars[size_t(P)];
        std::string Out;
        // Key1 is the first byte of the marked text and Key2 the one after its last. In "This is
        // teh test" the mark runs from 8 to 11, which gives the three bytes "teh".
        for (const TSpellMark& K : Par.Side().SpellMarks) {
            if (!Out.empty()) Out += "|";
            if (K.Value == SpellMarkValueWord) Out += "?";
            Out.append(reinterpret_cast<const char*>(Par.TextBytes().Data) + K.Key1, size_t(K.Key2 - K.Key1));
        }
        return Out;
    }
    TDocPos At(int32_t P, int32_t O) {
        TDocPos Pos;
        MakePos(P, O, Pos);
        return Pos;
    }
};

TEST_F(SpellAsYouType, RangeCheckMarksMisspeltWordsAndCoversTheParagraph) {
    struct TRow {
        const char* Text;
        uint16_t Flags;
        const char* Marked;
    };
    // The rows share one document and one manager, so their order matters. QWXZT is tried with bit
    // 0x2 on, off and on again: a verdict kept from the row before would fail the next.
    const TRow Rows[] = {
        {"This is teh test of a recieve word.", 0x1F0, "teh|recieve"},
        {"Correct words, Quenvalia and 1998 stay clean.", 0x1F0, ""},
        // The second word of a doubled pair, only with doubled words reported.
        {"We saw the the house.", 0x1F0, "the"},
        {"We saw the the house.", 0x1F0 & ~0x40, ""},
        {"A number 12 12 is no pair.", 0x1F0, ""},
        // The ignore options still hold.
        {"QWXZT is shouted.", 0x1F0 | 0x2, ""},
        {"QWXZT is shouted.", 0x1F0, "QWXZT"},
        {"QWXZT is shouted.", 0x1F0 | 0x2, ""},
    };
    for (const TRow& R : Rows) {
        // Both sides are without bit 0x10. A row of 0x1F0 becomes 0x1E0 and matches SetUp's value,
        // so nothing is reset; the row without 0x40 becomes 0x1A0 and differs.
        if (Options.SpellcheckFlags2 != (R.Flags & ~0x10)) {
            // As the options dialog does: every remembered verdict goes.
            Options.SpellcheckFlags2 = R.Flags & ~0x10;
            M.OptionsChanged();
        }
        SetPars({R.Text});
        CheckPar(0);
        EXPECT_EQ(Marks(0), R.Marked) << R.Text;
        // Coverage is kept apart from the marks: a paragraph with no misspelling must count as
        // checked too, or it would be checked again and again.
        EXPECT_TRUE(Doc->Pars[0]->SpellRangeIsChecked(0, Doc->ParLength(0))) << R.Text;
        // SpellMarkCount carries flag bits, and this one has to agree with whether the row expects
        // a mark. The first character of an empty string is 0, which stands for none.
        EXPECT_EQ((Doc->Pars[0]->Side().SpellMarkCount & SpellMarkHasOtherValue) != 0, *R.Marked != 0) << R.Text;
    }
}

TEST_F(SpellAsYouType, TextNoSpellcheckerCoversIsMarkedApart) {
    TStreamBuilder B;
    // One paragraph in three languages, of which only 1033 has a spellchecker in this folder.
    B.Item(csLanguage, 1033).Run("Good teh ").Item(csLanguage, 1031).Run("Haus ").Item(csLanguage, 1024).Run("xyzzy").Mark();
    test::SetParContent(*Doc, 0, B);
    CheckPar(0);
    // "Haus" in 1031 gets the mark for uncovered text, while "xyzzy" in 1024 gets no mark at all
    // and shows up in RunNoLanguage below.
    EXPECT_EQ(Marks(0), "teh|?Haus");
    const uint32_t Count = Doc->Pars[0]->Side().SpellMarkCount;
    EXPECT_TRUE(Count & SpellMarkHasOtherValue);
    EXPECT_TRUE(Count & SpellMarkHasWordValue);
    EXPECT_TRUE(M.RunUnchecked);
    EXPECT_EQ(M.RunNoLanguage, 1);
}

TEST_F(SpellAsYouType, SlicesCheckTheDocumentAsOneRangeCheckDoes) {
    std::vector<std::string> Texts;
    for (int I = 0; I < 40; ++I)
        Texts.push_back(I % 3 == 0 ? "A paragraph with a mispeled word and some more text to pass a slice."
                                   : "A clean paragraph.");
    SetPars(Texts);
    // Starts with no scan position, so the slices depend only on the paragraph they are given.
    Doc->SpellScanPos = At(UnsetInt32, 0);
    // The bound keeps a slice that makes no progress from hanging the test; the loop below then
    // reports the paragraphs left unchecked.
    for (int I = 0; I < 1000; ++I) {
        // Looks for the first paragraph not fully covered on each pass, so one that needs several
        // slices is offered again until it is done.
        int32_t P = 0;
        while (P < Doc->ParCount() && Doc->Pars[size_t(P)]->SpellRangeIsChecked(0, Doc->ParLength(P))) ++P;
        if (P == Doc->ParCount()) break;
        M.SpellSlice(*Doc, P);
    }
    for (int32_t P = 0; P < Doc->ParCount(); ++P) {
        EXPECT_TRUE(Doc->Pars[size_t(P)]->SpellRangeIsChecked(0, Doc->ParLength(P))) << P;
        EXPECT_EQ(Marks(P), P % 3 == 0 ? "mispeled" : "") << P;
    }
}

TEST_F(SpellAsYouType, TheWordBeingTypedIsMarkedOnlyOnceChecked) {
    SetPars({"Now teh"});
    // Offset 7 is right behind "teh", where the caret stands while the word is being typed.
    Doc->PlaceCaret(At(0, 7), 0);
    // Has to come before the range check, which leaves out the word recorded here.
    M.RecordPendingWord(*Doc);
    ASSERT_TRUE(Doc->MisspeltWordKnown);
    CheckPar(0);
    EXPECT_EQ(Marks(0), "") << "the word being typed is left alone";
    // Checks the recorded word and forgets it, so the mark that the range check held back now
    // appears.
    M.CheckPendingWord(*Doc, false);
    EXPECT_FALSE(Doc->MisspeltWordKnown);
    EXPECT_EQ(Marks(0), "teh");
}

TEST_F(SpellAsYouType, NextMisspellingWrapsAndSkipsTheWordAtTheCaret) {
    SetPars({"One baad word here.", "Then a clean one.", "Last wurd"});
    Doc->PlaceCaret(At(1, 3), 0);
    // The search starts inside "Then" and moves forward, so "baad" in the paragraph before is not
    // the first hit.
    ASSERT_TRUE(M.Spellcheck(*Doc, smNextMisspelling));
    EXPECT_EQ(Doc->Caret.Par, 2);
    EXPECT_EQ(Doc->Caret.Offset, 9);   // after "wurd"
    // From the end of "wurd" (the word just typed) the search wraps to "baad".
    ASSERT_TRUE(M.Spellcheck(*Doc, smNextMisspelling));
    EXPECT_EQ(Doc->Caret.Par, 0);
    EXPECT_EQ(Doc->Caret.Offset, 8);
    // Three texts again, to overwrite both misspellings; with nothing to find the search returns
    // false.
    SetPars({"All is well.", "Then a clean one.", "Last one"});
    EXPECT_FALSE(M.Spellcheck(*Doc, smNextMisspelling));
}

TEST_F(SpellAsYouType, WordAtCaretGivesFlagsAndWhatTheMenuOffers) {
    SetPars({"A teh word and the the pair and wrdz."});
    Doc->PlaceCaret(At(0, 3), 0);
    EXPECT_TRUE(M.CheckWordAtCaret(Doc.get()));
    EXPECT_EQ(M.WordAtCaret.Word, "teh");
    EXPECT_FALSE(M.WordAtCaret.Doubled);
    // Offset 20 lies in the second "the", which spans 19 to 22; the finding covers the pair.
    Doc->PlaceCaret(At(0, 20), 0);
    EXPECT_TRUE(M.CheckWordAtCaret(Doc.get()));
    EXPECT_TRUE(M.WordAtCaret.Doubled);
    EXPECT_EQ(M.WordAtCaret.DoubledText, "the the");
    Doc->PlaceCaret(At(0, 8), 0);
    // A correct word returns false, yet WordAtCaret is still filled in.
    EXPECT_FALSE(M.CheckWordAtCaret(Doc.get()));
    EXPECT_EQ(M.WordAtCaret.Word, "word");
}

TEST_F(SpellAsYouType, ReplacingTheSelectionUndoesInOneStep) {
    SetPars({"A teh word."});
    const std::string Before = test::DocText(*Doc);
    Doc->SelectRange(0, 2, 0, 5, 0);
    const std::string With = "the";
    ASSERT_TRUE(M.Spellcheck(*Doc, smReplace, nullptr, &With));
    // Only the 11 characters of the sentence are compared, as the document text goes on after
    // them.
    EXPECT_EQ(test::DocText(*Doc).substr(0, 11), "A the word.");
    Doc->Undo(true);
    EXPECT_EQ(test::DocText(*Doc), Before);
}

TEST_F(SpellAsYouType, ChangedDictionariesVoidEveryMark) {
    SetPars({"Find Zorblax here."});
    CheckPar(0);
    EXPECT_EQ(Marks(0), "Zorblax");
    ASSERT_TRUE(M.FindSpellchecker(1033, true)->AddToUserDictionary("Zorblax", 0));
    // The paragraph was not edited. Its coverage is void because the added word moved the change
    // counter that SetUp connected to the caches.
    EXPECT_FALSE(Doc->Pars[0]->SpellRangeIsChecked(0, 1));
    CheckPar(0);
    EXPECT_EQ(Marks(0), "");
}


TEST_F(SpellAsYouType, SuggestionsForCommonSlips) {
    TSpellchecker& S = *M.FindSpellchecker(1033, true);
    auto Suggest = [&S](const std::string& Word) {
        std::vector<std::string> List;
        // Each word tried must be a finding, and its list may hold six suggestions at most.
        EXPECT_NE(S.CheckWord(Word, nullptr, false, &List, 1033), wcCorrect) << Word;
        EXPECT_LE(List.size(), 6u) << Word;
        return List;
    };
    auto Has = [](const std::vector<std::string>& List, const std::string& S) {
        return std::find(List.begin(), List.end(), S) != List.end();
    };
    // The one row where rank counts: the capitalised form must come first. For the others any
    // place in the list will do.
    EXPECT_EQ(Suggest("paris").at(0), "Paris");
    const struct {
        const char* Word;
        const char* Offered;
    } Rows[] = {{"recieve", "receive"},       {"basicly", "basically"},   {"inpossible", "impossible"},
                {"thecat", "the cat"},        {"end.Start", "end. Start"}, {"RECIEVE", "RECEIVE"},
                {"antiinflammatory", "anti-inflammatory"},
                // One letter away each way: dropped (insertion), doubled (deletion),
                // wrong (substitution), the same letter dropped twice over.
                {"mispelled", "misspelled"},  {"misspeled", "misspelled"}, {"misspellled", "misspelled"},
                {"missprlled", "misspelled"}, {"Mispelled", "Misspelled"}};
    for (const auto& R : Rows) EXPECT_TRUE(Has(Suggest(R.Word), R.Offered)) << R.Word;
    // Suggestions for a word in capitals are in capitals too, so upper-casing them changes
    // nothing.
    for (const std::string& W : Suggest("RECIEVE")) EXPECT_EQ(W, TLexiconCollator::Of(1033).Upper(W));
    // The hyphen offered for "antiinflammatory" must not be offered after every prefix.
    for (const std::string& W : Suggest("reentre")) EXPECT_EQ(W.find('-'), std::string::npos) << W;
}

} // namespace QV_FILE_NS
} // namespace qv
