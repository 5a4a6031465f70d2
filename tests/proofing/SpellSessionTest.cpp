// The spelling session with the real English lexicons of the build, driven by a
// scripted spelling dialog and scripted message boxes: where it starts and ends,
// the questions it asks, Change All with its change list, the report's count,
// one Undo for every replacement, and the language question; then the
// capitalisation of words added to a user dictionary.
#include "proofing/SpellcheckManager.h"

#include "commands/ViewCommands.h"
#include "document/Doc.h"
#include "document/Fields.h"
#include "document/Par.h"
#include "document/Services.h"
#include "files/DocOpen.h"
#include "foundation/Constants.h"
#include "foundation/MsgBox.h"
#include "foundation/Options.h"
#include "proofing/LexiconCompare.h"
#include "tests/document/EditTestSupport.h"
#include "tests/proofing/ProofingTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace qv {
namespace QV_FILE_NS {

using test::TStreamBuilder;

// What the scripted dialog saw of one finding.
struct TSeen {
    std::string Finding;
    std::string Replacement;
    bool Doubled = false;
};

class SpellSession : public testing::Test {
protected:
    test::TManagerFixture F;
    TSpellcheckManager& M = *F.Manager;
    uint16_t SavedFlags = Options.SpellcheckFlags2;
    TSpellcheckGlobals SavedGlobals = SpellcheckGlobals();
    const TProofingQueries SavedQueries = ProofingQueries();
    std::unique_ptr<TDoc> Doc = test::MakeEditableDoc();
    std::vector<TSeen> Seen;
    // The answer to each finding: 0 ignore, 1 change, 2 Change All, 3 cancel.
    std::function<int(const TSeen&)> Answer = [](const TSeen&) { return 0; };

    void SetUp() override {
        ProofingQueries().ChangeCounter = [this] { return uint32_t(M.ChangeCounter); };
        for (const char* Name : {"english.zlx", "us.zlx"})
            std::filesystem::copy_file(test::ShippedLexicons() + Name, F.Path(Name));
        test::WriteFile(F.Path("en-US.qsp"), "[General]\r\nLanguage=1033\r\n");
        M.ScanDescriptors();
        ASSERT_NE(M.FindSpellchecker(1033, true), nullptr);
        Options.SpellcheckFlags2 = 0x1F0 & ~0x10;
        M.Hooks.ShowSpellingDialog = [this](TSpellchecker& S, const std::string& Finding, std::string& Replacement,
                                            const std::vector<std::string>&, bool Doubled) {
            Seen.push_back({Finding, Replacement, Doubled});
            const int A = Answer(Seen.back());
            if (A == 2) {
                // As the dialog's Change All does.
                S.AddToChangeList(Finding, Replacement);
                return 1;
            }
            return A;
        };
    }
    void TearDown() override {
        ProofingQueries() = SavedQueries;
        Options.SpellcheckFlags2 = SavedFlags;
        SpellcheckGlobals() = SavedGlobals;
    }
    void SetPars(const std::vector<std::string>& Texts, uint16_t Lang = 1033) {
        for (size_t I = 0; I < Texts.size(); ++I) {
            TStreamBuilder B;
            B.Item(csLanguage, Lang).Run(Texts[I]).Mark();
            test::SetParContent(*Doc, int32_t(I), B);
        }
    }
    std::string Findings() const {
        std::string Out;
        for (const TSeen& S : Seen) Out += (Out.empty() ? "" : "|") + S.Finding;
        return Out;
    }
    // The paragraph's text without its mark.
    std::string Text(int32_t P) const {
        const TPar& Par = *Doc->Pars[size_t(P)];
        return std::string(reinterpret_cast<const char*>(Par.TextBytes().Data), size_t(std::max(0, Par.Length() - 1)));
    }
    TDocPos At(int32_t P, int32_t O) {
        TDocPos Pos;
        MakePos(P, O, Pos);
        return Pos;
    }
    static std::string Report(int Changes, bool Caution = false) {
        std::string Text = "Spellchecking complete.\r" + std::to_string(Changes) + " change(s) made.";
        if (Caution) Text += "\r\rCaution!";
        return Text;
    }
};

TEST_F(SpellSession, MidDocumentStartGoesToTheEndThenRoundToTheCaret) {
    SetPars({"Frist line here.", "The secnod line.", "And a thrid one."});
    Doc->PlaceCaret(At(1, 0), 0);
    TMessageBoxScript Script({mrOk});
    M.Spellcheck(*Doc, smSession);
    EXPECT_EQ(Findings(), "secnod|thrid|Frist");
    // No question: only the report.
    ASSERT_EQ(Script.Questions.size(), 1u);
    EXPECT_EQ(Script.Questions[0].Text, Report(0));
    EXPECT_EQ(Script.Questions[0].OptionalId, 48);
    // The caret is back where the session began.
    EXPECT_EQ(Doc->Caret.Par, 1);
    EXPECT_EQ(Doc->Caret.Offset, 0);
}

TEST_F(SpellSession, ASelectionAsksBeforeTheRestAndNoEndsWithTheReport) {
    SetPars({"Frist line here.", "The secnod line.", "And a thrid one."});
    Doc->SelectRange(1, 0, 1, 16, 0);
    {
        TMessageBoxScript Script({mrNo, mrOk});
        M.Spellcheck(*Doc, smSession);
        EXPECT_EQ(Findings(), "secnod");
        ASSERT_EQ(Script.Questions.size(), 2u);
        EXPECT_EQ(Script.Questions[0].OptionalId, 14);
        EXPECT_EQ(Script.Questions[1].Text, Report(0));
    }
    // Yes checks the rest: after the selection, then before it.
    Seen.clear();
    Doc->SelectRange(1, 0, 1, 16, 0);
    TMessageBoxScript Script({mrYes, mrOk});
    M.Spellcheck(*Doc, smSession);
    EXPECT_EQ(Findings(), "secnod|Frist|thrid");
}

// From the body the session goes on, on Yes, through every header and footer with
// the program's own header and footer commands, and leaves their editing at the end.
TEST_F(SpellSession, HeadersAndFootersAreVisitedChangedAndCounted) {
    ASSERT_TRUE(OpenRtfText(*Doc, "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\lang1033 "
                                  "{\\header \\pard\\lang1033 The heder line\\par}"
                                  "{\\footer \\pard\\lang1033 The footr line\\par}"
                                  "\\pard\\lang1033 The body is right.\\par}"));
    Doc->SetSwitch(dsHeadless, false);
    Doc->PaginateAll();
    ASSERT_NE(Doc->PageHeaderField(0), nullptr);
    SetActiveDoc(Doc.get());
    M.Hooks.RunCommand = [](int32_t Id) { ExecuteViewCommand(Id); };
    auto StoryText = [this](TField* Story) {
        TDocRange R;
        Doc->GetFieldRange(*Story, R);
        return std::string(reinterpret_cast<const char*>(Doc->Pars[size_t(R.Start.Par)]->TextBytes().Data),
                           size_t(std::max(0, Doc->ParLength(R.Start.Par) - 1)));
    };
    TField* Header = Doc->PageHeaderField(0);
    TField* Footer = Doc->PageFooterField(0);
    Doc->PlaceCaret(At(0, 0), 0);
    Answer = [](const TSeen&) { return 1; };
    {
        TMessageBoxScript Script({mrYes, mrOk});
        M.Spellcheck(*Doc, smSession);
        EXPECT_EQ(Findings(), "heder|footr");
        ASSERT_EQ(Seen.size(), 2u);
        EXPECT_EQ(StoryText(Header), "The " + Seen[0].Replacement + " line");
        EXPECT_EQ(StoryText(Footer), "The " + Seen[1].Replacement + " line");
        ASSERT_EQ(Script.Questions.size(), 2u);
        EXPECT_EQ(Script.Questions[0].OptionalId, 30);
        EXPECT_EQ(Script.Questions[1].Text, Report(2));
        EXPECT_EQ(Doc->EditedHeaderFooter, nullptr) << "the session left header and footer editing";
    }
    // Entering header editing made the first section's missing stories (a step of
    // its own); the replacements are one more.
    Doc->Undo(true);
    EXPECT_EQ(StoryText(Header), "The heder line") << "one Undo for every replacement";
    EXPECT_EQ(StoryText(Footer), "The footr line");
    SetActiveDoc(nullptr);
}

TEST_F(SpellSession, ChangeAllReplacesLaterOccurrencesAndOneUndoTakesEverythingBack) {
    SetPars({"Put teh cat on teh mat.", "Then teh dog, and a wrod."});
    Doc->PlaceCaret(At(0, 0), 0);
    const std::string Before = test::DocText(*Doc);
    Answer = [](const TSeen& S) { return S.Finding == "teh" ? 2 : 1; };
    {
        TMessageBoxScript Script({mrOk});
        M.Spellcheck(*Doc, smSession);
        // The dialog saw "teh" once; the change list did the rest without asking.
        EXPECT_EQ(Findings(), "teh|wrod");
        EXPECT_EQ(Text(0), "Put the cat on the mat.");
        EXPECT_EQ(Text(1), "Then the dog, and a word.");
        // Every replacement counts, those of the change list too.
        ASSERT_EQ(Script.Questions.size(), 1u);
        EXPECT_EQ(Script.Questions[0].Text, Report(4));
    }
    Doc->Undo(true);
    EXPECT_EQ(test::DocText(*Doc), Before);
    // The change list lived for that session only: a new one stops at each again.
    Seen.clear();
    Answer = [](const TSeen&) { return 0; };
    // Undo left the restored word selected.
    Doc->ClearSelection(0);
    Doc->PlaceCaret(At(0, 0), 0);
    TMessageBoxScript Script({mrOk});
    M.Spellcheck(*Doc, smSession);
    EXPECT_EQ(Findings(), "teh|teh|teh|wrod");
    EXPECT_EQ(Script.Questions.back().Text, Report(0));
}

TEST_F(SpellSession, CancelStopsWithoutAReportAndDoubledPairsOfferTheSingleWord) {
    SetPars({"We saw the the house and teh garden."});
    Doc->PlaceCaret(At(0, 0), 0);
    Answer = [](const TSeen& S) { return S.Doubled ? 1 : 3; };
    TMessageBoxScript Script;
    M.Spellcheck(*Doc, smSession);
    ASSERT_EQ(Seen.size(), 2u);
    EXPECT_TRUE(Seen[0].Doubled);
    EXPECT_EQ(Seen[0].Finding, "the the");
    EXPECT_EQ(Seen[0].Replacement, "the");
    EXPECT_EQ(Seen[1].Finding, "teh");
    EXPECT_EQ(Text(0), "We saw the house and teh garden.");
    EXPECT_TRUE(Script.Questions.empty());
}

TEST_F(SpellSession, TextWithoutLanguageAsksForOneAndTheSessionRunsAgain) {
    SetPars({"Some teh words.", "More words."}, 1024);
    Doc->PlaceCaret(At(0, 0), 0);
    int32_t Offered = 0;
    M.Hooks.ChooseLanguage = [&Offered](int32_t& Language) {
        Offered = Language;
        Language = 1033;
        return true;
    };
    TMessageBoxScript Script({mrOk, mrOk});
    M.Spellcheck(*Doc, smSession);
    ASSERT_GE(Script.Questions.size(), 1u);
    EXPECT_EQ(Script.Questions[0].Text.rfind("No specific language coding could be found", 0), 0u);
    EXPECT_NE(Offered, 0);
    // The text now carries the language, and the second run found the word.
    EXPECT_EQ(Doc->GetCharFormatAt(At(0, 6))[csLanguage], 1033);
    EXPECT_EQ(Findings(), "teh");
    EXPECT_EQ(Script.Questions.back().Text, Report(0));
}

TEST_F(SpellSession, SkippedTextWithoutLanguageAddsTheCautionToTheReport) {
    TStreamBuilder B;
    B.Item(csLanguage, 1033).Run("Good words ").Item(csLanguage, 1024).Run("xyzzy").Mark();
    test::SetParContent(*Doc, 0, B);
    Doc->PlaceCaret(At(0, 0), 0);
    TMessageBoxScript Script({mrOk});
    M.Spellcheck(*Doc, smSession);
    ASSERT_EQ(Script.Questions.size(), 1u);
    EXPECT_EQ(Script.Questions[0].Text.rfind(Report(0, true), 0), 0u);
}

TEST_F(SpellSession, QuietSessionAsksNothingAndReportsNothing) {
    SetPars({"Frist line here.", "The secnod line."});
    M.Hooks.SessionQuiet = [] { return true; };
    Doc->SelectRange(1, 4, 1, 10, 0);
    TMessageBoxScript Script;
    M.Spellcheck(*Doc, smSession);
    EXPECT_EQ(Findings(), "secnod");
    EXPECT_TRUE(Script.Questions.empty());
}

// ---------------------------------------------------------------------------
// Capitalisation of words added to a user dictionary

TEST(WordCapitalization, FormsOfferedAndThePreselectedOne) {
    struct TRow {
        const char* Word;
        bool Ask;
        const char* Capitalized;
        int Preselected;
    };
    const TRow Rows[] = {
        {"NASA", true, "Nasa", 2},
        {"Paris", true, "Paris", 1},
        {"Jean-Pierre", true, "Jean-Pierre", 1},
        {"JEAN-PIERRE", true, "Jean-Pierre", 2},
        {"O'Neil", true, "O'Neil", 1},
        {"McDonald", false, "", 1},
        {"paris", false, "", 1},
        {"X", false, "", 1},
    };
    for (const TRow& R : Rows) {
        const TWordCaseForms F = WordCaseForms(R.Word, 1033);
        EXPECT_EQ(F.Ask, R.Ask) << R.Word;
        if (!R.Ask) continue;
        EXPECT_EQ(F.Capitalized, R.Capitalized) << R.Word;
        EXPECT_EQ(F.Preselected, R.Preselected) << R.Word;
        EXPECT_EQ(F.Lower, TLexiconCollator::Of(1033).Lower(R.Word)) << R.Word;
    }
    // Outside English, French and Italian an apostrophe starts no capital.
    EXPECT_EQ(WordCaseForms("D'Art", 1031).Capitalized, "D'art");
}

TEST_F(SpellSession, TheChosenCapitalisationGoesIntoTheDictionaryAndCancelAddsNothing) {
    TSpellchecker& S = *M.FindSpellchecker(1033, true);
    int Choice = 0;
    std::string Offered;
    M.Hooks.AskWordCapitalization = [&](const std::string&, const std::string& Capitalized, const std::string&,
                                        int Preselected, uint32_t) {
        Offered = Capitalized + "/" + std::to_string(Preselected);
        return Choice;
    };
    ASSERT_TRUE(S.AddToUserDictionary("Quenvalix", -1));
    EXPECT_EQ(Offered, "Quenvalix/1");
    EXPECT_EQ(S.CheckWord("quenvalix", nullptr, false, nullptr, 1033), wcCorrect);
    Choice = -1;
    EXPECT_FALSE(S.AddToUserDictionary("Zorblax", 0));
    EXPECT_NE(S.CheckWord("Zorblax", nullptr, false, nullptr, 1033), wcCorrect);
    // Words without capitals go in without the question.
    Offered.clear();
    EXPECT_TRUE(S.AddToUserDictionary("blorptic", 0));
    EXPECT_TRUE(Offered.empty());
}

} // namespace QV_FILE_NS
} // namespace qv
