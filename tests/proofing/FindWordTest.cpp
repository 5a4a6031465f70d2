// Finding the unit a spellchecker judges, with the real English lexicons of the
// build (and the system's French Hunspell dictionary for elisions).
#include "proofing/SpellcheckManager.h"

#include "document/Doc.h"
#include "document/Fields.h"
#include "document/Par.h"
#include "foundation/Constants.h"
#include "foundation/Options.h"
#include "tests/document/DocumentTestSupport.h"
#include "tests/proofing/ProofingTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

namespace qv {
namespace QV_FILE_NS {

using test::TStreamBuilder;
using test::WriteFile;

// Asks the spellcheck manager which stretch of text it would judge at a given offset, and compares
// that stretch, its language and its address flag with the expected ones. The fixture first fills
// the manager's folder with lexicons and a descriptor, and only then scans it and looks up the
// spellchecker. A test fills the document's first paragraph, and Unit cuts the found span out of
// its plain text. The options and spellcheck globals are shared state, so they are saved and put
// back. Two tests stand apart from the fixture: one for the cutting function alone, one for French
// with its own manager.
class FindWord : public testing::Test {
protected:
    test::TManagerFixture F;
    uint16_t SavedFlags = Options.SpellcheckFlags2;
    std::unique_ptr<TDoc> Doc = std::make_unique<TDoc>(true);
    // Kept for comparison, not for restoring: TearDown fails the test if the shared table differs
    // from this copy.
    TCharClass SavedSeparators = WordSeparators;
    TSpellcheckGlobals SavedGlobals = SpellcheckGlobals();

    void SetUp() override {
        // copy_file throws if the target exists, so the folder must not hold these lexicons yet.
        for (const char* Name : {"english.zlx", "us.zlx"})
            std::filesystem::copy_file(test::ShippedLexicons() + Name, F.Path(Name));
        // This entry makes "well-known" a listed word in its own right. The table below expects it
        // back whole, while the misspelt "well-knwon" is split.
        WriteFile(F.Path("user.tlx"), "well-known\r\nQuenvalia\r\n");
        // The descriptor ties user.tlx to language 1033, the number that FindSpellchecker is asked
        // for. It has to be on disk before ScanDescriptors runs.
        WriteFile(F.Path("en-US.qsp"),
                  "[General]\r\nLanguage=1033\r\n[Editable Lexicons]\r\nCount=1\r\nLexicon1=user.tlx\r\n");
        F.Manager->ScanDescriptors();
        // A fatal failure in SetUp makes the test framework skip the test body, so no test runs
        // without a spellchecker.
        ASSERT_NE(F.Manager->FindSpellchecker(1033, true), nullptr);
        // This gives 0x1E0: bit 0x10, which has addresses found as units, starts off, and the
        // address test turns it on itself.
        Options.SpellcheckFlags2 = 0x1F0 & ~0x10;
    }
    void TearDown() override {
        Options.SpellcheckFlags2 = SavedFlags;
        SpellcheckGlobals() = SavedGlobals;
        // The finder works on copies of the separator table, never on the table itself.
        EXPECT_EQ(WordSeparators.Table, SavedSeparators.Table);
    }
    void SetText(const std::string& Text, uint16_t Lang = 1033) {
        TStreamBuilder B;
        // The language item comes before the text, so the whole run carries it.
        B.Item(csLanguage, Lang).Run(Text).Mark();
        SetBytes(B);
    }
    void SetBytes(const TStreamBuilder& B) {
        const std::string Bytes = B.Bytes();
        Doc->Pars[0]->SetContent(reinterpret_cast<const uint8_t*>(Bytes.data()), int32_t(Bytes.size()));
    }
    // The unit's text found at Offset, with its language.
    std::string Unit(int32_t Offset, uint16_t* Language = nullptr, bool* Address = nullptr) {
        TDocPos Pos;
        MakePos(0, Offset, Pos);
        TWordSpan Span;
        uint16_t Lang = 0;
        F.Manager->FindWordFrom(*Doc, Pos, Span, Lang);
        if (Language) *Language = Lang;
        if (Address) *Address = Span.IsAddress;
        const TPar& P = *Doc->Pars[0];
        // The span counts bytes of the paragraph's plain text. A length of zero gives an empty
        // string, which is how the tests see that there is nothing to judge.
        return std::string(reinterpret_cast<const char*>(P.TextBytes().Data) + Span.Offset, size_t(Span.Length));
    }
    std::string UnitIn(const std::string& Text, int32_t Offset) {
        SetText(Text);
        return Unit(Offset);
    }
};

TEST_F(FindWord, TableOfUnits) {
    struct TRow {
        const char* Text;
        int32_t Offset;
        const char* Unit;
    };
    // Offsets count from zero and may fall on punctuation: offset 5 in "see e.g. here" is the
    // first dot. Dots stay inside abbreviations, but a run of them separates words and a final one
    // is dropped. A comma between letters keeps "hello,world" together, while the one in "1,000"
    // ends the unit.
    const TRow Rows[] = {
        {"a well-known man", 4, "well-known"},
        {"a well-knwon man", 3, "well"},        // both parts judged apart: only "knwon" is wrong
        {"a well-knwon man", 9, "knwon"},
        {"color-like", 2, "color"},              // English "-like" with correct parts is split
        {"color-like", 8, "like"},
        {"see e.g. here", 5, "e.g."},
        {"the U.S.A. team", 6, "U.S.A."},
        {"the end word.", 10, "word"},
        {"wait...what", 2, "wait"},
        {"wait...what", 9, "what"},
        {"I don't know", 3, "don't"},
        {"say hello,world now", 5, "hello,world"},
        {"the book(s) here", 5, "book"},
        {"it cost 1,000 now", 8, "1"},
        {"chapter XIV here", 9, "XIV"},
        {"'quoted' word", 2, "quoted"},
        {"--", 1, ""},
    };
    for (const TRow& R : Rows) EXPECT_EQ(UnitIn(R.Text, R.Offset), R.Unit) << R.Text << " @" << R.Offset;
}

// A paragraph whose text stream is kept in its content gives the same words and
// keeps no copy afterwards: spelling finds the words of every paragraph.
TEST_F(FindWord, AParagraphWithItsTextInItsContentGetsNoCopy) {
    const std::string Text = "the glued,words and book(s) here";
    // The offsets are the first letters of "glued", "words", "book" and "here", so glued words and
    // a bracketed ending are both looked up.
    for (int32_t Offset : {4, 10, 20, 28}) {
        SetText(Text);
        TDocPos Pos;
        MakePos(0, Offset, Pos);
        TWordSpan Own, Shared;
        uint16_t Lang = 0;
        F.Manager->FindWordFrom(*Doc, Pos, Own, Lang);
        // The paragraph is filled again so that sharing starts from fresh content and not from
        // whatever the first lookup left behind.
        SetText(Text);
        TPar& P = *Doc->Pars[0];
        P.ShareTextWithContent();
        // Without this check the test could compare two lookups of the same kind and prove nothing
        // about shared text.
        ASSERT_TRUE(P.TextInContent());
        F.Manager->FindWordFrom(*Doc, Pos, Shared, Lang);
        EXPECT_EQ(Shared.Offset, Own.Offset) << Offset;
        EXPECT_EQ(Shared.Length, Own.Length) << Offset;
        EXPECT_TRUE(P.TextInContent()) << Offset;
    }
}

TEST_F(FindWord, AddressesAreFlaggedOnlyWithTheOption) {
    SetText("go to http://example.com/page now");
    bool Address = false;
    // With the option off, the colon and slashes cut the address into ordinary words, and offset
    // 15 lies in the host name.
    EXPECT_EQ(Unit(15), "example.com");
    // The text is not set again, so the different result below comes from the option alone.
    Options.SpellcheckFlags2 |= 0x10;
    EXPECT_EQ(Unit(15, nullptr, &Address), "http://example.com/page");
    EXPECT_TRUE(Address);
    // The document's path finder ends a path at its separators: the file name with
    // its listed extension is the address.
    SetText("open C:\\dir\\file.txt now");
    EXPECT_EQ(Unit(14, nullptr, &Address), "file.txt");
    EXPECT_TRUE(Address);
    Options.SpellcheckFlags2 &= ~0x10;
    EXPECT_EQ(Unit(14, nullptr, &Address), "file.txt");
    // Address still holds true from the lookup before, so false here shows that the flag is
    // written for an ordinary word as well.
    EXPECT_FALSE(Address);
}

TEST_F(FindWord, RomanNumeralInAPageFieldIsSkipped) {
    TField* Page = Doc->AddField(fkField, ftPage);
    TStreamBuilder B;
    // The two field items enclose only the first numeral. The second one, in the next run, is
    // ordinary text.
    B.Item(csLanguage, 1033).Run("Page ").Item(icFieldStart, Page->Ref()).Run("XIV").Item(icFieldEnd, Page->Ref());
    B.Run(" of XIV").Mark();
    SetBytes(B);
    // The field marks came in as raw content, so the index is marked stale and rebuilt before any
    // lookup depends on it.
    Doc->SetSwitch(dsFieldIndexStale, true);
    Doc->RebuildFieldIndex();
    const TPar& P = *Doc->Pars[0];
    const std::string Plain(reinterpret_cast<const char*>(P.TextBytes().Data), size_t(P.Length()));
    // The places are searched for rather than counted, so the test need not know how much room the
    // field items take in the plain text.
    const size_t Inside = Plain.find("XIV"), Outside = Plain.rfind("XIV");
    ASSERT_NE(Inside, Outside);
    // One past the start lies inside the numeral. The same three letters give no unit within the
    // page field and a normal one outside it.
    EXPECT_EQ(Unit(int32_t(Inside) + 1), "");
    EXPECT_EQ(Unit(int32_t(Outside) + 1), "XIV");
    EXPECT_EQ(Unit(1), "Page");
}

TEST_F(FindWord, AWordIsJudgedInTheLanguageOfItsFirstCharacter) {
    TStreamBuilder B;
    B.Item(csLanguage, 1033).Run("hello ").Item(csLanguage, 1036).Run("ab").Item(csLanguage, 1033).Run("cd").Mark();
    SetBytes(B);
    uint16_t Language = 0;
    // "abcd" takes up offsets 6 to 9, so 10 is the place just after it and still finds the word.
    // The language is that of the "a", although "cd" next to the offset is marked 1033.
    EXPECT_EQ(Unit(10, &Language), "abcd");
    EXPECT_EQ(Language, 1036);
    EXPECT_EQ(Unit(2, &Language), "hello");
    EXPECT_EQ(Language, 1033);
}

TEST_F(FindWord, HyphenatedVerdictsAreCachedAndLongCompoundsStayBounded) {
    TSpellchecker& S = *F.Manager->FindSpellchecker(1033, true);
    EXPECT_EQ(UnitIn("a well-knwon man", 9), "knwon");
    // The whole compound is remembered, not the part that was returned. The second lookup below
    // must give the same part with this entry in place.
    EXPECT_EQ(S.HyphenCaches[1], std::vector<std::string>{"well-knwon"});
    EXPECT_EQ(UnitIn("a well-knwon man", 9), "knwon");
    // The result has 1001 pieces in 2001 characters, and offset 500 falls on one of the letters.
    std::string Long = "a";
    for (int I = 0; I < 1000; ++I) Long += "-a";
    // The time limit guards against work that grows out of hand with the number of pieces. A
    // steady clock is not moved by changes to the system time.
    const auto Start = std::chrono::steady_clock::now();
    EXPECT_EQ(UnitIn(Long, 500), Long) << "too many pieces: judged whole";
    EXPECT_LT(std::chrono::steady_clock::now() - Start, std::chrono::seconds(5));
}

TEST(CutWord, ThePieceThatHoldsTheOffset) {
    struct TRow {
        int32_t Offset;
        const char* Piece;
    };
    // The apostrophe at offset 1 belongs to the piece on its left, and offset 7, just past the
    // end, to the last piece.
    for (const TRow& R : {TRow{0, "l"}, TRow{1, "l"}, TRow{2, "homme"}, TRow{7, "homme"}}) {
        std::string Text = "l'homme";
        // One entry per byte of Text, holding the byte's place in the uncut word. The cut must
        // shorten both together, or units would be mapped back to the wrong place.
        std::vector<int32_t> Offsets{0, 1, 2, 3, 4, 5, 6};
        CutWordAtSeparators(Text, Offsets, R.Offset, [](uint8_t B) { return B == '\''; });
        EXPECT_EQ(Text, R.Piece) << R.Offset;
        ASSERT_EQ(Offsets.size(), Text.size());
        // "homme" begins at 2 because the apostrophe at 1 is dropped.
        if (!Offsets.empty()) EXPECT_EQ(Offsets[0], Text == "l" ? 0 : 2);
    }
}

// French elisions through the system's Hunspell dictionary.
TEST(FindWordFrench, ElisionIsCutAtTheApostropheByPosition) {
    test::TScratchFolder Folder;
    TSpellcheckPlaces Places{Folder.Path(), test::ShippedLexicons(), {"/usr/share/hunspell/"}};
    std::string Remembered;
    // The folder has to be set up before the manager scans it for descriptors.
    SetUpSpellcheckFolder(Places, Remembered);
    TSpellcheckManager Manager(Folder.Path());
    Manager.ScanDescriptors();
    TSpellchecker* S = Manager.FindSpellchecker(1036, true);
    if (!S) {
        GTEST_SKIP() << "no French Hunspell dictionary installed";
    }
    // Makes sure that the verdicts below come from Hunspell and not from another kind of lexicon.
    ASSERT_TRUE(S->Hunspell);
    // CheckWord returns 0 for a correct word and 2 for the misspelt one.
    EXPECT_EQ(S->CheckWord("homme", nullptr, true, nullptr, 1036), 0);
    EXPECT_EQ(S->CheckWord("hommme", nullptr, true, nullptr, 1036), 2);
    auto Doc = std::make_unique<TDoc>(true);
    TStreamBuilder B;
    // 0x92 is the curly apostrophe in Windows-1252. The literal is split because the "a" of "ami"
    // would otherwise be read as another hex digit.
    B.Item(csLanguage, 1036).Run("l'homme est l\x92" "ami").Mark();
    const std::string Bytes = B.Bytes();
    Doc->Pars[0]->SetContent(reinterpret_cast<const uint8_t*>(Bytes.data()), int32_t(Bytes.size()));
    // The document is captured by reference, so the lambda sees each new content set below. It
    // also checks the language at every lookup.
    auto Unit = [&](int32_t Offset) {
        TDocPos Pos;
        MakePos(0, Offset, Pos);
        TWordSpan Span;
        uint16_t Lang = 0;
        Manager.FindWordFrom(*Doc, Pos, Span, Lang);
        EXPECT_EQ(Lang, 1036);
        const TPar& P = *Doc->Pars[0];
        return std::string(reinterpret_cast<const char*>(P.TextBytes().Data) + Span.Offset, size_t(Span.Length));
    };
    EXPECT_EQ(Unit(0), "l");
    EXPECT_EQ(Unit(1), "l");
    EXPECT_EQ(Unit(4), "homme");
    // Offset 14 is the "a" after the curly apostrophe, which cuts just as the straight one does.
    EXPECT_EQ(Unit(14), "ami");
    // The elided article is a unit of its own, so it has to pass the check too, or every elision
    // would be marked as an error.
    EXPECT_EQ(S->CheckWord("l", nullptr, true, nullptr, 1036), 0);
    // No elision: one word.
    TStreamBuilder B2;
    B2.Item(csLanguage, 1036).Run("aujourd'hui").Mark();
    const std::string Today = B2.Bytes();
    Doc->Pars[0]->SetContent(reinterpret_cast<const uint8_t*>(Today.data()), int32_t(Today.size()));
    EXPECT_EQ(Unit(2), "aujourd'hui");
    // A misspelt word after an elision is cut just the same.
    TStreamBuilder B3;
    B3.Item(csLanguage, 1036).Run("l'hommme").Mark();
    const std::string Typo = B3.Bytes();
    Doc->Pars[0]->SetContent(reinterpret_cast<const uint8_t*>(Typo.data()), int32_t(Typo.size()));
    EXPECT_EQ(Unit(4), "hommme");
}

} // namespace QV_FILE_NS
} // namespace qv
