// Edit kinds 24, 46, 47 and 49 as undoable edits, and the manual hyphenation run.
#include "document/Doc.h"
#include "document/Par.h"
#include "document/Sections.h"
#include "foundation/FontManager.h"
#include "foundation/MsgBox.h"
#include "tests/document/EditTestSupport.h"

#include <gtest/gtest.h>

namespace qv {
namespace QV_FILE_NS {

std::unique_ptr<TDoc> EkDoc(const std::vector<std::string>& Pars) {
    auto Doc = test::MakeEditableDoc();
    Doc->InitNew();
    for (size_t I = 0; I < Pars.size(); ++I) test::SetParContent(*Doc, int32_t(I), test::TextPar(Pars[I]));
    return Doc;
}

TEST(DocEditKinds, DefaultLanguageIsAnUndoableEdit) {
    auto Doc = EkDoc({"text"});
    const int32_t Before = Doc->DefaultLanguage;
    int32_t French = 1036;
    Doc->PerformEdit(24, {&French});
    EXPECT_TRUE(Doc->Switch(dsEditCommitted));
    EXPECT_EQ(Doc->DefaultLanguage, 1036);
    Doc->PerformEdit(24, {&French});   // the same language records nothing
    EXPECT_FALSE(Doc->Switch(dsEditCommitted));
    Doc->Undo(false);
    EXPECT_EQ(Doc->DefaultLanguage, Before);
    Doc->ChangeDefaultLanguage(1031);   // outside an operation: nothing
    EXPECT_EQ(Doc->DefaultLanguage, Before);
}

TEST(DocEditKinds, PageNumbersAndHyphenationOptions) {
    auto Doc = EkDoc({"one", "two"});
    TSection& S = *Doc->Sections[0];
    const int32_t OldStyle = S.PageNumberStyle, OldStart = S.PageNumberStart;
    int32_t Style = 3, Start = 7;
    Doc->PerformEdit(47, {&Style, &Start});
    EXPECT_EQ(S.PageNumberStyle, 3);
    EXPECT_EQ(S.PageNumberStart, 7);
    Doc->Undo(false);
    EXPECT_EQ(S.PageNumberStyle, OldStyle);
    EXPECT_EQ(S.PageNumberStart, OldStart);

    // The first value carries automatic hyphenation (low byte) and capitals (next byte).
    struct TCase {
        int32_t Flags;
        uint8_t Auto, Caps;
    };
    for (const TCase C : {TCase{1, 1, 0}, TCase{0x100, 0, 1}, TCase{0x101, 1, 1}, TCase{0, 0, 0}}) {
        SCOPED_TRACE(C.Flags);
        Doc->HyphenateAuto = 0;
        Doc->HyphenateCaps = 1;
        int32_t Auto = C.Flags, Zone = 500, Limit = 3;
        Doc->PerformEdit(49, {&Auto, &Zone, &Limit});
        EXPECT_EQ(Doc->HyphenateAuto, C.Auto);
        EXPECT_EQ(Doc->HyphenateCaps, C.Caps);
        EXPECT_EQ(Doc->HyphenationZone, 500);
        EXPECT_EQ(Doc->HyphenationLimit, 3);
        Doc->Undo(false);
        EXPECT_EQ(Doc->HyphenateAuto, 0);
        EXPECT_EQ(Doc->HyphenateCaps, 1);
        EXPECT_EQ(Doc->HyphenationZone, 360);
        Doc->Redo();
        EXPECT_EQ(Doc->HyphenateAuto, C.Auto);
        EXPECT_EQ(Doc->HyphenateCaps, C.Caps);
        Doc->Undo(false);
    }
}

// The symbol lands at the caret in its own font, as an 8-bit code of the code
// page or as a UTF-16 unit; the text around it and the typing format keep the
// font they had, and one undo takes it all back.
TEST(DocEditKinds, InsertSymbolPastesTheCharacterInItsFont) {
    CreateSharedGraphics();
    struct TCase {
        int32_t Character;
        uint8_t CharIs8Bit;
        char16_t Expected;
    };
    for (const TCase& C : {TCase{0x80, 1, u'\u20AC'}, TCase{0x03A9, 0, u'\u03A9'}}) {
        auto Doc = EkDoc({"ab"});
        MakePos(0, 1, Doc->Caret);
        Doc->SelectionChanged();
        Doc->UpdateTypingFormats(Doc->Caret, true);
        const std::string Before = test::DumpDoc(*Doc);
        const int32_t FontBefore = Doc->GetCharFormatAt(TDocPos{0, 1, 0, 0})[csFont];
        int32_t Character = C.Character;
        AnsiString Font = "Symbol";
        uint8_t Flag = C.CharIs8Bit;
        Doc->PerformEdit(46, {&Character, &Font, &Flag});
        ASSERT_TRUE(Doc->Switch(dsEditCommitted)) << C.Character;
        EXPECT_FALSE(Doc->Switch(dsInsertingSymbol));
        TDocRange All;
        RangeFromOffsets(0, 0, 0, Doc->ParLength(0) - 1, All);
        EXPECT_EQ(Doc->GetRangeTextW(All, 0), WideString(u"a") + C.Expected + u"b") << C.Character;
        // The symbol's font is a member of the named family (its character set may differ).
        const TRegFont* SymbolFont = FontManager().Font(Doc->GetCharFormatAt(TDocPos{0, 2, 0, 0})[csFont]);
        ASSERT_TRUE(SymbolFont);
        EXPECT_EQ(SymbolFont->GetFaceName(), "Symbol") << C.Character;
        EXPECT_EQ(Doc->GetCharFormatAt(TDocPos{0, 3, 0, 0})[csFont], FontBefore) << C.Character;
        EXPECT_EQ(Doc->TypingFormat[csFont], FontBefore) << C.Character;
        Doc->Undo(false);
        EXPECT_EQ(test::DumpDoc(*Doc), Before) << C.Character;
    }
}

struct THyphenationScope {
    THyphenationQueries Saved = HyphenationQueries();
    ~THyphenationScope() { HyphenationQueries() = Saved; }
};

TEST(ManualHyphenation, ParagraphsThatMayNotBeHyphenatedAreCounted) {
    THyphenationScope Scope;
    int32_t Asked = 0;
    HyphenationQueries().CandidateAtLine = [&Asked](TDoc&, int32_t, int32_t, THyphenationCandidate& W) {
        ++Asked;
        W.Start = 0;
        W.Length = 4;
        return true;
    };
    auto Doc = EkDoc({"alpha", "beta"});
    for (auto& P : Doc->Pars) SetParFormatField(P->ParFormat, paNoHyphenation, 1);
    const std::string Before = test::DocText(*Doc);
    Doc->SelectRange(0, 0, 1, 4, 0);
    TMessageBoxScript Script({mrOk});
    Doc->HyphenateManually(0, 360, 0);
    EXPECT_EQ(Asked, 0);
    EXPECT_EQ(test::DocText(*Doc), Before);
    ASSERT_EQ(Script.Questions.size(), 1u);
    EXPECT_EQ(Script.Questions[0].Text.rfind("Hyphenation is complete.\r\rQuenvale skipped over 2 paragraph(s)", 0), 0u)
        << Script.Questions[0].Text;
}

TEST(ManualHyphenation, ChosenHyphensAreTypedAndCancelStopsTheRun) {
    THyphenationScope Scope;
    // Every paragraph's first line offers its first word; the user hyphenates
    // after three letters until told to cancel.
    bool CancelNext = false;
    HyphenationQueries().CandidateAtLine = [](TDoc& Doc, int32_t Par, int32_t Line, THyphenationCandidate& W) {
        if (Line != 0) return false;
        W.Start = 0;
        W.Length = int32_t(Doc.GetWordAt(TDocPos{Par, 0, 0, 0}).Count);
        W.Points = {3};
        return W.Length > 4;
    };
    HyphenationQueries().AskHyphenPosition = [&CancelNext](TDoc&, const THyphenationCandidate&, int32_t& Position) {
        Position = 3;
        return !CancelNext;
    };
    auto Doc = EkDoc({"extraordinary", "wonderful"});
    const int32_t Operations = int32_t(Doc->UndoList.size());
    {
        TMessageBoxScript Script({mrOk});
        Doc->HyphenateManually(0, 360, 0);
        ASSERT_EQ(Script.Questions.size(), 1u);
        EXPECT_EQ(Script.Questions[0].Text, "Hyphenation is complete.");
    }
    EXPECT_EQ(test::DocText(*Doc), "ext<15>raordinary<2>|won<15>derful<2>|");
    // The options and each word are steps of their own, chained: one Undo takes
    // back the whole run.
    EXPECT_EQ(int32_t(Doc->UndoList.size()), Operations + 3);
    Doc->Undo(false);
    EXPECT_EQ(test::DocText(*Doc), "extraordinary<2>|wonderful<2>|");

    CancelNext = true;
    TMessageBoxScript Script;
    Doc->HyphenateManually(0, 360, 0);
    EXPECT_TRUE(Script.Questions.empty());   // no completion message after a cancel
}

} // namespace
} // namespace qv
