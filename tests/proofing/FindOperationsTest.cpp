// The search operations with scripted answers: Find Next and its wrap questions,
// Replace, Replace All (each hit replaced once, one Undo), Find and Select All
// with its limit, group moves that keep formatting, format-only replacement,
// the checks of the boxes and the histories.
#include "proofing/FindOperations.h"

#include "document/Doc.h"
#include "document/Par.h"
#include "document/SearchScope.h"
#include "document/Services.h"
#include "foundation/Locale.h"
#include "foundation/MsgBox.h"
#include "foundation/Options.h"
#include "tests/files/FilesTestSupport.h"

#include <gtest/gtest.h>

namespace qv {
namespace QV_FILE_NS {

constexpr const char* FoHead = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}";

class FindOperationsTest : public testing::Test {
protected:
    TFindReplaceOps& Ops = FindReplaceOps();
    uint8_t SavedOptions = FindState().OptionByte;
    int32_t SavedDocsToKeep = Options.General.DocsToKeep;
    std::unique_ptr<TDoc> Doc;

    void SetUp() override {
        Ops.Host = TFindHost{};
        Ops.FindHistory.clear();
        Ops.ReplaceHistory.clear();
        Ops.FindFormatChecked = Ops.ReplaceFormatChecked = false;
        Ops.OptionsShown = false;
        Ops.FindNextRan = Ops.ReplaceRan = false;
        FindState().OptionByte = 0;
        FindState().FindFormat.Clear();
        FindState().ReplaceFormat.Clear();
    }
    void TearDown() override {
        FindState().OptionByte = SavedOptions;
        FindState().FindFormat.Clear();
        FindState().ReplaceFormat.Clear();
        Options.General.DocsToKeep = SavedDocsToKeep;
        Ops.Host = TFindHost{};
    }
    void Open(const std::string& Body) {
        Doc = test::ReadRtfText(std::string(FoHead) + Body + "}");
        ASSERT_TRUE(Doc);
        Doc->SetSwitch(dsHeadless, false);
        Doc->MoveCaretTo(0, 0, 0, 0);
    }
    std::string Text(int32_t Par = 0) {
        TPar* P = Doc->Par(Par);
        P->EnsureUnicodeText();
        std::string Out;
        for (char16_t C : P->Side().UnicodeText)
            if (C >= 32) Out += WideToUtf8(WideString(1, C));
        return Out;
    }
    void Set(const std::string& Find, const std::string& Replace = "", uint8_t Options = 0) {
        Ops.FindText = Utf8ToWide(Find);
        Ops.ReplaceText = Utf8ToWide(Replace);
        FindState().OptionByte = Options;
    }
    TDocRange Selected() { return *Doc->Selection->GetRange(0); }
};

TEST_F(FindOperationsTest, ReplaceAllReplacesEachHitOnceAndUndoesAsOne) {
    Open("a ba ca\\par");
    Set("a", "aa");
    TMessageBoxScript Script({mrNo});
    EXPECT_TRUE(Ops.FindAll(*Doc, true, false));
    EXPECT_EQ(Text(), "aa baa caa");
    ASSERT_EQ(Script.Questions.size(), 2u);
    EXPECT_EQ(Script.Questions[0].OptionalId, WrapDocumentMessageId);
    EXPECT_EQ(Script.Questions[1].Text, "Search complete. Replaced 3 occurrence(s).");
    Doc->Undo(true);
    EXPECT_EQ(Text(), "a ba ca");
}

TEST_F(FindOperationsTest, ReplaceAllAfterAWrapStopsWhereItBegan) {
    Open("a ba ca\\par");
    Doc->MoveCaretTo(0, 3, 0, 0);   // before "a" of "ba"
    Set("a", "aa");
    TMessageBoxScript Script({mrYes, mrYes});
    Ops.FindAll(*Doc, true, false);
    EXPECT_EQ(Text(), "aa baa caa");
    ASSERT_EQ(Script.Questions.size(), 2u);
    EXPECT_EQ(Script.Questions[0].OptionalId, WrapDocumentMessageId);
    EXPECT_EQ(Script.Questions[1].Text, "Search complete. Replaced 3 occurrence(s).");
    // Both parts go with one Undo.
    Doc->Undo(true);
    EXPECT_EQ(Text(), "a ba ca");
}

TEST_F(FindOperationsTest, GroupsMoveWithTheirFormatting) {
    Open("x {\\b a}{\\i b} y\\par");
    Set("(a)(b)", "\\2\\1", foWildcards);
    TMessageBoxScript Script;
    Ops.FindAll(*Doc, true, false);
    EXPECT_EQ(Text(), "x ba y");
    EXPECT_EQ(Doc->GetParCharFormat(0, 3)[csItalic], 1);   // "b" at offset 2
    EXPECT_EQ(Doc->GetParCharFormat(0, 3)[csBold], 0);
    EXPECT_EQ(Doc->GetParCharFormat(0, 4)[csBold], 1);     // "a" at offset 3
    EXPECT_EQ(Doc->GetParCharFormat(0, 4)[csItalic], 0);
}

TEST_F(FindOperationsTest, FormatOnlyReplacementOnlyFormats) {
    Open("one two one\\par");
    Set("one", "");
    FindState().ReplaceFormat.CharFormat[csBold] = 1;
    TMessageBoxScript Script;
    Ops.FindAll(*Doc, true, false);
    EXPECT_EQ(Text(), "one two one");
    EXPECT_EQ(Doc->GetParCharFormat(0, 1)[csBold], 1);
    EXPECT_EQ(Doc->GetParCharFormat(0, 5)[csBold], 0);
    EXPECT_EQ(Doc->GetParCharFormat(0, 9)[csBold], 1);
}

TEST_F(FindOperationsTest, FindNextAtTheEndAsksAndNoRestores) {
    Open("foo bar\\par second\\par");
    Doc->MoveCaretTo(0, 5, 0, 0);
    Set("foo");
    {
        TMessageBoxScript Script({mrNo});
        Ops.FindNext(*Doc);
        ASSERT_GE(Script.Questions.size(), 1u);
        EXPECT_EQ(Script.Questions[0].OptionalId, WrapDocumentMessageId);
        EXPECT_EQ(Script.Questions[0].Text, WrapDocumentMessage);
        EXPECT_FALSE(Doc->HasSelection());
        EXPECT_EQ(Doc->Caret.Offset, 5);
        EXPECT_EQ(SearchStateOf(*Doc).Scope, 0);
    }
    {
        TMessageBoxScript Script({mrYes});
        Ops.FindNext(*Doc);
        ASSERT_TRUE(Doc->HasSelection());
        EXPECT_EQ(Selected().Start.Offset, 0);
        EXPECT_EQ(Selected().End.Offset, 3);
        EXPECT_EQ(SearchStateOf(*Doc).FoundItem, 1);
    }
}

TEST_F(FindOperationsTest, SelectionThenRestThenWholeDocument) {
    Open("cat one\\par two three four five six seven\\par cat\\par");
    // A long selection over two paragraphs is the scope.
    Doc->SelectRange(0, 3, 1, 10, 0);
    Set("cat");
    TMessageBoxScript Script({mrYes, mrYes});
    Ops.FindNext(*Doc);
    ASSERT_GE(Script.Questions.size(), 1u);
    EXPECT_EQ(Script.Questions[0].OptionalId, WrapSelectionMessageId);
    EXPECT_EQ(Script.Questions[0].Text, WrapSelectionMessage);
    // The rest of the document: the "cat" at its start.
    ASSERT_TRUE(Doc->HasSelection());
    EXPECT_EQ(Selected().Start.Par, 0);
    EXPECT_EQ(SearchStateOf(*Doc).Scope, 2);
    Ops.FindNext(*Doc);
    EXPECT_EQ(Selected().Start.Par, 2);
}

TEST_F(FindOperationsTest, MoreThanFifteenWrapsEndTheQuestions) {
    Open("abc\\par def\\par");
    Set("zzz", "y");
    Ops.WrapCounter = 0;
    TMessageBoxScript Script;
    for (int I = 0; I < 60; ++I) Script.Add(mrYes);
    // Replace All keeps counting the wraps of the window; after 15 it asks no more.
    for (int I = 0; I < 20; ++I) {
        Doc->MoveCaretTo(0, 1, 0, 0);
        Ops.FindAll(*Doc, true, false);
    }
    int Wraps = 0;
    for (const auto& Q : Script.Questions) Wraps += Q.OptionalId == WrapDocumentMessageId;
    EXPECT_EQ(Wraps, 16);
    EXPECT_EQ(Script.Questions.back().Text, NotFoundMessage);
}

TEST_F(FindOperationsTest, ReplaceOnASelectionThatIsNoMatchMovesOn) {
    Open("foo bar foo\\par");
    Doc->SelectRange(0, 4, 0, 7, 0);
    Set("foo", "X");
    TMessageBoxScript Script;
    Ops.Replace(*Doc, false);
    EXPECT_EQ(Text(), "foo bar foo");
    ASSERT_TRUE(Doc->HasSelection());
    EXPECT_EQ(Selected().Start.Offset, 8);
    // Now the selection is a found item: Replace replaces it and goes on.
    Ops.Replace(*Doc, false);
    EXPECT_EQ(Text(), "foo bar X");
}

TEST_F(FindOperationsTest, SelectAllStopsAtTheLimit) {
    Open(std::string(33000, 'a') + "\\par");
    Set("a");
    TMessageBoxScript Script;
    Ops.FindAll(*Doc, false, false);
    EXPECT_EQ(Doc->Selection->RangeCount(), 32767);
    ASSERT_EQ(Script.Questions.size(), 1u);
    EXPECT_EQ(Script.Questions[0].Text,
              "Quenvale found too many items. They cannot all be selected together.\rOnly the first 32767 items "
              "were actually selected.");
}

TEST_F(FindOperationsTest, SelectAllCountsAndTooComplexPatterns) {
    Open("one two one three one\\par");
    Set("one");
    {
        TMessageBoxScript Script;
        Ops.FindAll(*Doc, false, false);
        EXPECT_EQ(Doc->Selection->RangeCount(), 3);
        ASSERT_EQ(Script.Questions.size(), 1u);
        EXPECT_EQ(Script.Questions[0].Text, "Search complete. Quenvale found and selected 3 occurrence(s).");
    }
    {
        const int64_t Saved = FindState().StepBudget;
        FindState().StepBudget = 1000;
        Set("?@?@?@?@x", "", foWildcards);
        TMessageBoxScript Script;
        Ops.FindAll(*Doc, false, false);
        FindState().StepBudget = Saved;
        ASSERT_EQ(Script.Questions.size(), 1u);
        EXPECT_EQ(Script.Questions[0].Text, PatternTooComplexMessage);
        EXPECT_TRUE(Ops.LastTooComplex);
    }
}

TEST_F(FindOperationsTest, ChecksOfTheBoxes) {
    Set("");
    {
        TMessageBoxScript Script;
        EXPECT_FALSE(Ops.CheckFind(false));
        ASSERT_EQ(Script.Questions.size(), 1u);
        EXPECT_EQ(Script.Questions[0].Text, "Please specify text to find.");
        Ops.OptionsShown = true;
        EXPECT_FALSE(Ops.CheckFind(false));
        EXPECT_EQ(Script.Questions[1].Text, SpecifyTextOrCheckFormatMessage);
        Ops.FindFormatChecked = true;
        EXPECT_FALSE(Ops.CheckFind(false));
        EXPECT_EQ(Script.Questions[2].Text, SpecifyTextOrFormatMessage);
        EXPECT_FALSE(Ops.CheckFind(true));
        EXPECT_EQ(Script.Questions.size(), 3u);
        FindState().FindFormat.CharFormat[csBold] = 1;
        EXPECT_TRUE(Ops.CheckFind(false));
    }
    {
        TMessageBoxScript Script;
        Set("(a", "", foWildcards);
        EXPECT_FALSE(Ops.CheckFind(false));
        EXPECT_EQ(Script.Questions[0].Text, "The \"Find what\" pattern is invalid.\r\rMissing closing bracket \")\".");
        Set("(a)", "\\2", foWildcards);
        ASSERT_TRUE(Ops.CheckFind(false));
        EXPECT_FALSE(Ops.CheckReplace());
        EXPECT_EQ(Script.Questions[1].Text, "The \"Replace with\" pattern is invalid.\r\r\"\\2\" is not allowed.");
    }
}

TEST_F(FindOperationsTest, HistoriesKeepTheRecentDocumentsCount) {
    Options.General.DocsToKeep = 3;
    for (const char* T : {"one", "two", "three", "four"}) Ops.AddToHistory(0, Utf8ToWide(T));
    ASSERT_EQ(Ops.FindHistory.size(), 3u);
    EXPECT_EQ(Ops.FindHistory[0], u"four");
    EXPECT_EQ(Ops.FindHistory[2], u"two");
    Ops.AddToHistory(0, u"TWO");   // the same text in other case moves to the top
    ASSERT_EQ(Ops.FindHistory.size(), 3u);
    EXPECT_EQ(Ops.FindHistory[0], u"TWO");
    EXPECT_EQ(Ops.FindHistory[1], u"four");
    Ops.AddToHistory(0, u"");
    EXPECT_EQ(Ops.FindHistory.size(), 3u);
}

} // namespace QV_FILE_NS
} // namespace qv

namespace qv {
namespace QV_FILE_NS {

// A search with a font, paragraph or language condition finds only the text that
// carries it (with a text and without one), and a replacement with a format
// gives that format to what it replaced.
class FindFormatSearchTest : public FindOperationsTest {
protected:
    // "plain" three times in plain text, once each in Courier, in a centred
    // paragraph and marked French.
    void OpenSample() {
        Doc = test::ReadRtfText(
            "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}{\\f1 Courier New;}}"
            "\\pard plain {\\f1 plain} x\\par\\pard\\qc plain\\par\\pard {\\lang1036 plain} plain\\par}");
        ASSERT_TRUE(Doc);
        Doc->SetSwitch(dsHeadless, false);
        Doc->MoveCaretTo(0, 0, 0, 0);
        Courier = Doc->GetParCharFormat(0, 7)[csFont];
    }
    // The selected ranges after Find and Select All, as paragraph:offset-offset.
    std::vector<std::string> Found() {
        TMessageBoxScript Script;
        Ops.FindAll(*Doc, false, false);
        std::vector<std::string> Out;
        for (int32_t I = 0; I < Doc->Selection->RangeCount(); ++I) {
            const TDocRange& R = *Doc->Selection->GetRange(I);
            Out.push_back(std::to_string(R.Start.Par) + ":" + std::to_string(R.Start.Offset) + "-" +
                          std::to_string(R.End.Offset));
        }
        return Out;
    }
    int32_t Courier = 0;
};

TEST_F(FindFormatSearchTest, FindSideTable) {
    struct TCase {
        const char* Name;
        const char* Text;
        int Kind;   // 0 font, 1 paragraph, 2 language
        std::vector<std::string> Hits;
    };
    const TCase Cases[] = {
        {"font with text", "plain", 0, {"0:6-11"}},
        {"font alone", "", 0, {"0:6-11"}},
        {"paragraph with text", "plain", 1, {"1:0-5"}},
        {"paragraph alone", "", 1, {"1:0-6"}},
        {"language with text", "plain", 2, {"2:0-5"}},
        {"language alone", "", 2, {"2:0-5"}},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        OpenSample();
        Set(C.Text);
        Ops.OptionsShown = Ops.FindFormatChecked = true;
        TFindFormat& F = FindState().FindFormat;
        F.Clear();
        if (C.Kind == 0) F.CharFormat[csFont] = Courier;
        if (C.Kind == 1) SetParFormatField(F.ParFormat, paAlignment, 1);
        if (C.Kind == 2) F.CharFormat[csLanguage] = 1036;
        EXPECT_EQ(Found(), C.Hits);
    }
}

TEST_F(FindFormatSearchTest, ReplaceSideTable) {
    struct TCase {
        const char* Name;
        const char* Replace;
        int Kind;   // 0 font, 1 paragraph, 2 language
        const char* Text;   // of paragraph 0 afterwards
    };
    const TCase Cases[] = {
        {"font with text", "word", 0, "word word x"},
        {"font alone", "", 0, "plain plain x"},
        {"paragraph with text", "word", 1, "word word x"},
        {"paragraph alone", "", 1, "plain plain x"},
        {"language with text", "word", 2, "word word x"},
        {"language alone", "", 2, "plain plain x"},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        OpenSample();
        Set("plain", C.Replace);
        Ops.OptionsShown = Ops.ReplaceFormatChecked = true;
        TFindFormat& F = FindState().ReplaceFormat;
        F.Clear();
        if (C.Kind == 0) F.CharFormat[csFont] = Courier;
        if (C.Kind == 1) SetParFormatField(F.ParFormat, paAlignment, 2);
        if (C.Kind == 2) F.CharFormat[csLanguage] = 1031;
        {
            TMessageBoxScript Script({mrNo});
            Ops.FindAll(*Doc, true, false);
        }
        EXPECT_EQ(Text(0), C.Text);
        // Every replaced word carries the format; the text around it does not.
        const int32_t Word = int32_t(std::string(C.Text).find(' '));
        for (int32_t Off : {0, Word - 1, Word + 1, 2 * Word}) {
            const TCharFormat Got = Doc->GetParCharFormat(0, Off + 1);
            if (C.Kind == 0) EXPECT_TRUE(SameFontFamily(Got[csFont], Courier)) << Off;
            if (C.Kind == 2) EXPECT_EQ(Got[csLanguage], 1031) << Off;
        }
        const TCharFormat X = Doc->GetParCharFormat(0, 2 * Word + 3);   // "x"
        if (C.Kind == 0) EXPECT_FALSE(SameFontFamily(X[csFont], Courier));
        if (C.Kind == 2) EXPECT_NE(X[csLanguage], 1031);
        if (C.Kind == 1)
            for (int32_t P = 0; P < 3; ++P)
                EXPECT_EQ(GetParFormatField(Doc->Par(P)->ParFormat, paAlignment), 2) << P;
        // One Undo takes the whole replacement back.
        Doc->Undo(true);
        EXPECT_EQ(Text(0), "plain plain x");
        EXPECT_EQ(GetParFormatField(Doc->Par(0)->ParFormat, paAlignment), 0);
    }
}


// Find and Select All skips to the characters that can start a hit: whatever
// the case, the options or where the hits stand, it selects what trying every
// position selects.
TEST_F(FindOperationsTest, SelectAllFindsEveryHitWhateverItsCaseOrPlace) {
    struct TCase {
        const char* Pattern;
        uint8_t Options;
        int32_t Hits;
    };
    const TCase Cases[] = {
        {"chapter", 0, 4},             // any case, one at the paragraph's start and one at its end
        {"Chapter", foExactMatch, 1},  // this case only
        {"CHAPTER", 0, 4},
        {"^?hapter", 0, 4},            // a pattern that starts with any character
        {"pter o", 0, 1},
        {"zq", 0, 0},
    };
    for (const TCase& C : Cases) {
        Open("chapter one, Chapter two, CHAPTER\\par three cHaPtEr\\par");
        Set(C.Pattern, "", C.Options);
        TMessageBoxScript Script;
        Ops.FindAll(*Doc, false, false);
        EXPECT_EQ(Ops.LastHits, C.Hits) << C.Pattern;
        if (C.Hits > 0) {
            EXPECT_EQ(Doc->Selection->RangeCount(), C.Hits) << C.Pattern;
        }
    }
}

} // namespace QV_FILE_NS
} // namespace qv

namespace qv {
namespace QV_FILE_NS {

// Find and Select All rules out most candidates on their first characters
// before it runs the matcher, and reads paragraphs that keep no text of their
// own into buffers: what it selects is each hit whole, whatever the case,
// options, formatting runs, optional hyphens, character classes of other
// blocks, or paragraph ends in the way.
TEST_F(FindOperationsTest, SelectAllSelectsTheSameHitsThroughItsShortcuts) {
    struct TCase {
        const char* Pattern;
        uint8_t Options;
        const char* Hits;   // "par:start-end" each
    };
    const TCase Cases[] = {
        // Any case; one split by a bold run, one with an optional hyphen, one
        // just before a paragraph mark.
        {"chapter", 0, "0:0-7 0:13-20 0:26-33 0:36-44 1:9-16"},
        {"chapter", foWholeWords, "0:0-7 0:13-20 0:36-44 1:9-16"},
        {"Chapter", foExactMatch, "0:0-7 0:36-44"},
        {"^$hapter", 0, "0:0-7 0:13-20 0:26-33 0:36-44 1:9-16"},   // starts with a class
        {"[Cc]hapter", foWildcards, "0:0-7 0:13-20 0:26-33 0:36-44 1:9-16"},
        {"cafe", 0, "1:0-4"},                 // the accent ignored
        {"\"x\"", 0, "1:5-8"},                // curly quotes, from another block, are quotes
        {"r^pc", 0, "0:43-1:1"},              // across a paragraph end
        {"(ya^13)b\\1", foWildcards, "2:1-3:4"},   // a group's text in one paragraph, its copy in the next
        {"zq", 0, ""},
    };
    for (const TCase& C : Cases) {
        Open("Chapter one, chap{\\b te}r two, CHAPTERS, Chap\\-ter\\par "
             "caf\\'e9 \\ldblquote x\\rdblquote  chapter\\par xya\\par bya\\par");
        Set(C.Pattern, "", C.Options);
        TMessageBoxScript Script;
        Ops.FindAll(*Doc, false, false);
        std::string Hits;
        if (Ops.LastHits > 0)
            for (int32_t I = 0; I < Doc->Selection->RangeCount(); ++I) {
                const TDocRange& R = *Doc->Selection->GetRange(I);
                Hits += (Hits.empty() ? "" : " ") + std::to_string(R.Start.Par) + ":" + std::to_string(R.Start.Offset) +
                        "-" + (R.End.Par != R.Start.Par ? std::to_string(R.End.Par) + ":" : "") +
                        std::to_string(R.End.Offset);
            }
        EXPECT_EQ(Hits, C.Hits) << C.Pattern;
        // The paragraphs were read into the search's buffers, not given copies.
        for (int32_t P = 0; P < 4; ++P) EXPECT_FALSE(Doc->Par(P)->Flags & pflUnicodeValid) << C.Pattern << " " << P;
    }
}

} // namespace QV_FILE_NS
} // namespace qv
