// AutoCorrect as the user types: key events through the document window's typing
// path with the English (and French) lists, each correction undone by one Undo.
#include "commands/Command.h"
#include "commands/CommandIds.h"
#include "commands/EditCommands.h"
#include "document/Doc.h"
#include "document/EditEntry.h"
#include "document/Fields.h"
#include "document/Operations.h"
#include "document/Par.h"
#include "document/PasteData.h"
#include <iostream>
#include "document/Services.h"
#include "foundation/Options.h"
#include "foundation/Feedback.h"
#include "document/Lists.h"
#include "document/DocGraphic.h"
#include "document/Shape.h"
#include "foundation/PNG.h"
#include "document/TableRow.h"
#include "foundation/NumberStyleCodes.h"
#include "layout/DocForm.h"
#include "proofing/Autocorrect.h"
#include "proofing/AutocorrectEngine.h"
#include "proofing/AutocorrectReview.h"
#include "proofing/AutocorrectForm.h"
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include "foundation/MsgBox.h"
#include "tests/layout/DocFormTestSupport.h"
#include "tests/layout/LayoutTestSupport.h"

#include <QApplication>
#include <QKeyEvent>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace qv {
namespace QV_FILE_NS {

using test::SetParContent;
using test::Styled;

// What the fake Caps Lock State hook reports: -1 when the lock can't be read, 0 for off, 1 for on.
// The hooks in SetUp capture nothing, so this and the counter live at namespace scope and are
// reset for each test.
int CapsLockOn = -1;
// Counts calls to the fake SwitchOff, which also sets CapsLockOn to 0, so words typed after a
// correction see the lock off until a test sets it again.
int CapsLockSwitchOffs = 0;

// Drives corrections through real key events: Open builds a document and its form, Type sends keys
// to the form, the AfterTypedCharacter hook passes each completed character to
// AutocorrectAfterTyping, and Text reads back the result. The manager, edit kinds, hooks and
// options are program-wide, so SetUp saves what it replaces and TearDown puts it back.
class AutocorrectTyping : public test::LayoutTest {
protected:
    // Must outlive Form, which is built over it. Open replaces the document, so a test that opens
    // a second one deletes Form first.
    std::unique_ptr<TDoc> Doc;
    // Deleted by hand. It is either set to null after the delete or replaced by the next Open, so
    // the delete in TearDown never meets a stale pointer.
    TDocForm* Form = nullptr;
    bool SavedSuppressed = false;
    // Whether edit kind 25 was registered before SetUp. TearDown unregisters 25 and 26 only when
    // it was not, leaving an earlier registration in place.
    bool HadKinds = false;
    uint16_t SavedFlags = 0;
    bool MadeManager = false;
    decltype(TDocFormHooks::AfterTypedCharacter) SavedHook = nullptr;
    TCapsLockAccess SavedCaps;

    void SetUp() override {
        LayoutTest::SetUp();
        SavedFlags = Options.AutocorrectFlags;
        SavedSuppressed = MessageBoxesSuppressed;
        Options.AutocorrectFlags = 0x1BFF;
        // Read before the create call; afterwards there would be no telling whether the manager
        // was here already, and TearDown frees it only if this fixture made it.
        MadeManager = AutocorrectManager() == nullptr;
        CreateAutocorrectManager();
        HadKinds = EditKindAvailable(25);
        RegisterAutocorrectEditKinds();
        SavedHook = DocFormHooks().AfterTypedCharacter;
        // Stands in for the program's own wiring. Characters reported with Done false never reach
        // AutoCorrect.
        DocFormHooks().AfterTypedCharacter = [](TDoc& D, uint8_t Char, bool Done) {
            if (Done) AutocorrectAfterTyping(D, Char);
        };
        // A copy of the whole access record, taken before its two functions are replaced, so that
        // TearDown can assign it back in one step.
        SavedCaps = CapsLockAccess();
        CapsLockOn = -1;
        CapsLockSwitchOffs = 0;
        CapsLockAccess().State = [] { return CapsLockOn; };
        CapsLockAccess().SwitchOff = [] {
            ++CapsLockSwitchOffs;
            CapsLockOn = 0;
        };
        // Clears the record of the last correction, so nothing left by an earlier test affects the
        // first characters typed here.
        AutocorrectLast() = TAutocorrectLast{};
    }
    // The order matters: the form goes before the document it shows, and the derived fixtures
    // remove their own hooks before calling this.
    void TearDown() override {
        delete Form;
        Form = nullptr;
        Doc.reset();
        SetActiveDoc(nullptr);
        MessageBoxesSuppressed = SavedSuppressed;
        DocFormHooks().AfterTypedCharacter = SavedHook;
        CapsLockAccess() = SavedCaps;
        Options.AutocorrectFlags = SavedFlags;
        if (MadeManager) FreeAutocorrectManager();
        if (!HadKinds) {
            RegisterEditKind(25, nullptr);
            RegisterEditKind(26, nullptr);
        }
        // Type calls InstallEditCommands for Enter and Tab; clearing the insert group keeps those
        // commands out of later tests.
        CommandManager().SetGroup(cmgEditInsert, nullptr);
    }

    // One paragraph of 12-point Times text in the language, the caret at its end.
    void Open(const std::string& Text, int32_t Language = 1033) {
        // Assigning here destroys the previous document, which is why callers delete the old Form
        // before opening again.
        Doc = test::MakeEditableDoc();
        // The size is in half-points, so 24 is 12 points. The language item decides which
        // AutoCorrect list applies: 1033 is US English, 1036 French.
        auto Content = Styled(test::TimesFont(), 24).Item(csLanguage, Language);
        if (!Text.empty()) Content.Run(Text);
        SetParContent(*Doc, 0, Content.Mark());
        MessageBoxesSuppressed = true;
        Form = test::ShowFocusedDocForm(*Doc, 600, 300);
        ASSERT_TRUE(Form->hasFocus());
        // The offset is a count of UTF-8 bytes, which equals the character offset only for ASCII
        // text, as all callers pass.
        Form->SetCaretPos(TDocPos{0, int32_t(Text.size()), 0, 0});
    }

    // sendEvent delivers synchronously, so a correction caused by the key is already in the
    // document when this returns. No Shift is sent even for capitals; the character comes from the
    // event's text.
    void Send(int K, const QString& Text) {
        QKeyEvent Press(QEvent::KeyPress, K, Qt::NoModifier, Text);
        QApplication::sendEvent(Form, &Press);
        QKeyEvent Release(QEvent::KeyRelease, K, Qt::NoModifier, Text);
        QApplication::sendEvent(Form, &Release);
    }
    // Characters as their keys give them; "\r" is Enter through the edit commands.
    void Type(const std::string& Text) {
        // Decoded first, so that a non-ASCII character arrives as one key event per UTF-16 unit
        // instead of one per byte.
        const QString All = QString::fromUtf8(Text.data(), int(Text.size()));
        for (QChar C : All) {
            if (C == u'\r') {
                InstallEditCommands();
                Send(Qt::Key_Return, QString());
                continue;
            }
            if (C == u'\t') {
                InstallEditCommands();
                Send(Qt::Key_Tab, QStringLiteral("\t"));
                continue;
            }
            const ushort U = C.unicode();
            // Qt names letter keys by their capitals, so 'a' (97) is sent as key 65 with the text
            // still "a". Other characters use their own code as the key.
            const int Key = (U >= 'a' && U <= 'z') ? int(U - 32) : int(U);
            Send(Key, QString(C));
        }
    }
    // Paragraph I's characters without its mark, as UTF-8.
    std::string Text(int32_t I = 0) {
        TDocRange R;
        // ParLength counts the paragraph mark, so the range stops one short of it; an empty
        // paragraph gives an empty string.
        RangeFromOffsets(I, 0, I, Doc->ParLength(I) - 1, R);
        return WideToUtf8(Doc->GetRangeTextW(R, 0));
    }
    // GetParCharFormat counts characters from 1 here while Offset counts from 0. In the tests
    // below 1 is superscript and 2 is subscript.
    int32_t Script(int32_t Par, int32_t Offset) { return Doc->GetParCharFormat(Par, Offset + 1)[csScript]; }
    void UndoOnce() { Doc->Undo(true); }
};

// Typed text, the text AutoCorrect leaves, and the text one Undo gives back.
struct TTypedCase {
    const char* Name;
    const char* Typed;
    const char* Expected;
    const char* AfterUndo;   // nullptr: nothing was corrected
};

// Each row gets a fresh document, so no row depends on the caret, text or undo steps of the one
// before.
TEST_F(AutocorrectTyping, TypedTextIsCorrectedAndOneUndoRestoresIt) {
    // A pair that only fixes the letter case.
    TAutocorrectLangOptions& English = AutocorrectManager()->GetLangOptions(1033);
    // A copy of the whole list, because the "monday" pair is added to the shared manager's list
    // and would otherwise remain for later tests.
    const std::vector<std::string> Pairs = English.Pairs;
    ASSERT_TRUE(English.SetPair("monday", u"Monday"));
    const TTypedCase Cases[] = {
        {"pair", "I saw teh ", "I saw the ", "I saw teh "},
        {"pair capitalised", "I saw Teh ", "I saw The ", "I saw Teh "},
        {"pair in capitals", "I saw TEH ", "I saw THE ", "I saw TEH "},
        {"case-only pair", "I saw monday ", "I saw Monday ", "I saw monday "},
        {"case-only pair left in capitals", "I saw MONDAY ", "I saw MONDAY ", nullptr},
        {"sentence start", "the end. now ", "The end. Now ", "The end. now "},
        {"two initial capitals", "I saw THis ", "I saw This ", "I saw THis "},
        {"quote after a letter", "say x\" ", "Say x” ", nullptr},
        {"quote after a bracket", "a (\"", "A (“", "A (\""},
        {"apostrophe", "I don't ", "I don’t ", nullptr},
        {"symbol pair", "I (c)", "I ©", "I (c)"},
    };
    for (const TTypedCase& C : Cases) {
        Open("");
        Type(C.Typed);
        EXPECT_EQ(Text(), C.Expected) << C.Name;
        if (C.AfterUndo) {
            // Only the latest correction is taken back. For "the end. now " both sentence capitals
            // were made, but one Undo gives "The end. now ": the first capital is a step of its
            // own and stays.
            UndoOnce();
            EXPECT_EQ(Text(), C.AfterUndo) << C.Name;
        }
        delete Form;
        Form = nullptr;
    }
    English.Pairs = Pairs;
    // Pairs was assigned directly, past SetPair, so the index built over it has to be rebuilt to
    // match the restored list.
    English.RebuildPairIndex();
}

// The offsets follow from the text: in "take 1/2 " the numerator is at 5, the slash at 6 and the
// denominator at 7. The slash is asked for as 7 because GetParCharFormat is called directly,
// without the adjustment in Script.
TEST_F(AutocorrectTyping, FractionsAndOrdinalsAreFormattedOnlyWhereTheyStandAlone) {
    Open("");
    Type("take 1/2 ");
    EXPECT_EQ(Script(0, 5), 1) << "numerator";
    EXPECT_EQ(Script(0, 7), 2) << "denominator";
    EXPECT_EQ(Doc->GetParCharFormat(0, 7)[csItalic], 1) << "slash";
    UndoOnce();
    EXPECT_NE(Script(0, 5), 1);

    // A zero numerator, and a fraction joined to a letter, must both stay plain.
    for (const char* Typed : {"take 0/5 ", "take a1/2 "}) {
        delete Form;
        Open("");
        Type(Typed);
        // The digit just before the slash: offset 5 in "take 0/5 " and 6 in "take a1/2 ".
        const int32_t Digit = std::string(Typed).find('/') - 1;
        EXPECT_NE(Script(0, Digit), 1) << Typed;
        // The sentence capital still applies, so the expected text is the typed text with its
        // first letter changed to "T".
        EXPECT_EQ(Text(), std::string("T") + (Typed + 1)) << Typed;
    }

    delete Form;
    Open("");
    Type("the 21st and 11st ");
    // In "the 21st and 11st " the first suffix covers offsets 6 and 7 and the second starts at 15.
    // 11 takes "th" in English, so "11st" is no ordinal and is left alone.
    EXPECT_EQ(Script(0, 6), 1) << "21st";
    EXPECT_EQ(Script(0, 7), 1);
    EXPECT_NE(Script(0, 15), 1) << "11st";
    EXPECT_NE(Script(0, 5), 1) << "the number stays";
}

// All three words go into one paragraph, so each expected text also shows that the earlier words
// were not revisited once the lock state changed.
TEST_F(AutocorrectTyping, CapsLockWordsAreFixedOnlyWhereTheLockCanBeRead) {
    Open("");
    CapsLockOn = -1;   // offscreen: nothing can be read
    Type("say hELLO ");
    EXPECT_EQ(Text(), "Say hELLO ");
    CapsLockOn = 0;
    Type("hELLO ");
    EXPECT_EQ(Text(), "Say hELLO hELLO ");
    CapsLockOn = 1;
    Type("wORLD ");
    EXPECT_EQ(Text(), "Say hELLO hELLO World ");
    // The correction also turns the lock off, once; with the lock left on, the next word would
    // come out inverted again.
    EXPECT_EQ(CapsLockSwitchOffs, 1);
    UndoOnce();
    EXPECT_EQ(Text(), "Say hELLO hELLO wORLD ");
}

TEST_F(AutocorrectTyping, HyphensAndEnterMakeAHorizontalLine) {
    Open("");
    Type("---\r");
    ASSERT_GE(Doc->ParCount(), 2);
    EXPECT_EQ(Text(0).find('-'), std::string::npos) << Text(0);
    EXPECT_EQ(Doc->Par(0)->CharAt(0), 10) << test::DocText(*Doc);
    UndoOnce();
    // Two of the hyphens had already become an en dash during typing. That is a separate undo
    // step, so undoing the line brings back the dash and a hyphen, not three hyphens.
    EXPECT_EQ(Text(0), "–-");

    delete Form;
    Open("");
    // The space breaks the run of hyphens, so Enter only starts a new paragraph.
    Type("-- -\r");
    EXPECT_NE(Doc->Par(0)->CharAt(0), 10);
}

TEST_F(AutocorrectTyping, TypedBulletsAndNumbersBecomeListsAndOneUndoRestoresThem) {
    struct TCase {
        const char* Typed;
        const char* Left;      // paragraph 0 after the Enter
        // -2 stands for a bullet list; for those rows the bullet level is checked and Start is not
        // compared.
        int32_t Style;         // the list's first-level style; -1 no list
        int32_t Start;
    } Cases[] = {
        {"1. first\r", "first", nsDecimal, 1},
        {"a) first\r", "first", nsLowerLetter, 1},
        {"i) first\r", "first", nsLowerRoman, 1},
        {"I. first\r", "first", nsUpperRoman, 1},
        {"> first\r", "first", -2, 0},
        {"- first\r", "first", -2, 0},
        {"2. first\r", "2. first", -1, 0},    // no list to continue, and 2 starts none
        {"1.first\r", "1.first", -1, 0},      // no separator after the number
        {"- \r", "- ", -1, 0},                // no text after the bullet
    };
    // Only the list rule: the pairs and sentence capitals would change the markers typed.
    Options.AutocorrectFlags = 0x1BFF & ~0x24;
    for (const TCase& C : Cases) {
        Open("");
        Type(C.Typed);
        // Enter adds a paragraph whether or not a list was made, and the checks below read
        // paragraph 1.
        ASSERT_GE(Doc->ParCount(), 2) << C.Typed;
        EXPECT_EQ(Text(0), C.Left) << C.Typed;
        const TAutoList* List = Doc->Par(0)->List();
        if (C.Style == -1) {
            EXPECT_EQ(List, nullptr) << C.Typed;
        } else {
            ASSERT_NE(List, nullptr) << C.Typed;
            if (C.Style >= 0) {
                EXPECT_EQ(List->Levels[0].NumberStyle, C.Style) << C.Typed;
                EXPECT_EQ(List->Levels[0].StartNumber, C.Start) << C.Typed;
            } else {
                EXPECT_TRUE(List->IsBulletLevel(0)) << C.Typed;
            }
            // Pointers are compared: both paragraphs must share one list object, not hold two
            // lists that look alike.
            EXPECT_EQ(Doc->Par(1)->List(), List) << "the new paragraph goes on with the list: " << C.Typed;
            UndoOnce();
            EXPECT_EQ(Doc->Par(0)->List(), nullptr) << C.Typed;
            // Comparing two characters is enough to show that the typed marker is back, for
            // example "1." or "> ".
            EXPECT_EQ(Text(0).substr(0, 2), std::string(C.Typed).substr(0, 2)) << C.Typed;
        }
        delete Form;
        Form = nullptr;
    }
}

TEST_F(AutocorrectTyping, ASmallPictureTypedAsABulletBecomesAPictureBulletList) {
    Options.AutocorrectFlags = 0x1BFF & ~0x24;
    struct TCase {
        // There are 1440 twips to an inch, so 240 is a sixth of an inch, the height of a 12-point
        // line, and 2000 is about 1.4 inches.
        int32_t Width;           // twips
        const char* After;       // what follows the picture
        bool List;
    } Cases[] = {
        {240, " Tick", true},
        {240, "Tick", true},
        {2000, " Tick", false},  // wider than an inch: a picture, not a bullet
        {240, " -", false},      // no letter or digit after it
    };
    for (const TCase& C : Cases) {
        Open("");
        // Built by hand because a picture can't be typed: a tiny PNG is stored in a shape, and the
        // goal sizes, not its 2 by 2 pixels, set how large it counts as.
        TShape* Shape = Doc->AddShape();
        TPNGImage Png;
        Png.SetSize(2, 2, 24);
        TMemory Bytes;
        Png.SaveToStream(Bytes);
        const std::string Data = Bytes.AsText();
        Shape->Picture->StoreData({}, Data.data(), int32_t(Data.size()));
        Shape->Picture->Kind = pkPng;
        Shape->Props.GoalWidth = C.Width;
        Shape->Props.GoalHeight = 240;
        SetParContent(*Doc, 0, Styled(test::TimesFont(), 24).Item(csLanguage, 1033).Item(icShape, Shape->Ref()).Run(C.After).Mark());
        // Open left the caret at offset 0 of an empty paragraph. After the content is replaced it
        // has to go to the end, just before the mark, for Enter to act as if the text had been
        // typed.
        Form->SetCaretPos(TDocPos{0, Doc->ParLength(0) - 1, 0, 0});
        // Read before Enter, so that it includes whatever character the picture contributes; the
        // later checks compare against it.
        const std::string Typed = Text(0);
        Type("\r");
        const TAutoList* List = Doc->Par(0)->List();
        if (!C.List) {
            EXPECT_EQ(List, nullptr) << C.Width << C.After;
            EXPECT_EQ(Text(0), Typed) << C.Width << C.After;
        } else {
            ASSERT_NE(List, nullptr) << C.After;
            EXPECT_EQ(Text(0), "Tick") << "the picture and its separator go";
            ASSERT_NE(List->Levels[0].PictureBullet, nullptr);
            EXPECT_EQ(List->Levels[0].PictureBullet->Props.GoalWidth, 240);
            EXPECT_EQ(Doc->Par(1)->List(), List);
            UndoOnce();
            EXPECT_EQ(Doc->Par(0)->List(), nullptr);
            EXPECT_EQ(Text(0), Typed) << "one Undo gives the picture back";
            EXPECT_NE(Doc->ShapeAtPos(TDocPos{0, 0, 0, 0}), nullptr);
        }
        delete Form;
        Form = nullptr;
    }
}

// "2. " alone starts no list, as the marker test above shows. Here paragraph 0 is already in a
// list that begins at 1, so the same marker joins it.
TEST_F(AutocorrectTyping, ASecondTypedNumberContinuesTheListAbove) {
    Options.AutocorrectFlags = 0x1BFF & ~0x24;
    Open("");
    Type("1. one\r");
    ASSERT_NE(Doc->Par(0)->List(), nullptr);
    TAutoList* List = Doc->Par(0)->List();
    // The list is taken off the new paragraph; typing the next number goes on with it.
    {
        TDocRange R;
        RangeFromOffsets(1, 0, 1, Doc->ParLength(1), R);
        // Starts from the cleared format and sets only the list field, to 0, so the call removes
        // the list without laying down other paragraph settings.
        TParFormat F = ClearParFormat;
        SetParFormatField(F, paList, 0);
        Doc->FormatParagraphs(nullptr, &R, F);
    }
    ASSERT_EQ(Doc->Par(1)->List(), nullptr);
    Type("2. two\r");
    EXPECT_EQ(Text(1), "two");
    // The same list object as paragraph 0, not a second list that happens to start at 2.
    EXPECT_EQ(Doc->Par(1)->List(), List);
}

// The plus signs and the closing bar mark column edges, so three marks give two cells. Paragraphs
// 0 and 1 are the cells, 2 is the row end and 3 is the paragraph after the table.
TEST_F(AutocorrectTyping, ARowOfPlusSignsAndTabsBecomesATable) {
    Open("");
    Type("+\t+\t\t|\r");
    ASSERT_TRUE(Doc->IsTablePar(0)) << test::DocText(*Doc);
    TTableRow* Row = Doc->GetTableRow(2);
    ASSERT_NE(Row, nullptr);
    ASSERT_EQ(Row->Cells.size(), 2u);
    // Each tab reaches the next (default) stop: the second column spans two of them.
    const int32_t First = Row->Cells[0].RightEdge - Row->LeftEdge;
    EXPECT_GE(First, 360);
    EXPECT_EQ(Row->Cells[1].RightEdge - Row->Cells[0].RightEdge, 2 * First);
    for (const TTableCell& Cell : Row->Cells)
        for (const TBorderLine& B : Cell.Format.Borders) {
            EXPECT_EQ(B.Width, 10);
            EXPECT_EQ(B.Style, 1);
        }
    EXPECT_EQ(Doc->Caret.Par, 0);
    EXPECT_EQ(Doc->Caret.Offset, 0);
    EXPECT_FALSE(Doc->IsTablePar(3)) << "the paragraph after the table";
    EXPECT_EQ(Doc->ParCount(), 4) << "two cells, the row end and one paragraph: " << test::DocText(*Doc);
    UndoOnce();
    EXPECT_FALSE(Doc->IsTablePar(0));
    EXPECT_EQ(Text(0), "+\t+\t\t|");

    // A letter among the marks, a tab at the end, no tabs at all, and a leading bar with a
    // trailing space: none of these counts as a table row.
    for (const char* No : {"+\tx+\r", "+\t+\t\r", "+++\r", "|\t+ \r"}) {
        delete Form;
        Open("");
        Type(No);
        EXPECT_FALSE(Doc->IsTablePar(0)) << No;
    }
}

TEST_F(AutocorrectTyping, WebAndMailAddressesBecomeLinksOtherSchemesStayText) {
    struct TLinkCase {
        const char* Typed;
        const char* Address;   // nullptr: no link
    } Cases[] = {
        {"see www.example.org ", "http://www.example.org"},
        {"mail ann@example.org ", "mailto:ann@example.org"},
        {"see file:///etc/passwd ", nullptr},
        {"see telnet://example.org ", nullptr},
    };
    for (const TLinkCase& C : Cases) {
        Open("");
        Type(C.Typed);
        // Doc->Fields is read directly, so it is brought up to date after the typing and again
        // after the Undo. Link points into it and is not used past the second rebuild.
        Doc->RebuildFieldIndex();
        const TField* Link = nullptr;
        for (const auto& F : Doc->Fields)
            if (F->Kind == fkField && F->FieldType == ftHyperlink) Link = F.get();
        if (!C.Address) {
            EXPECT_EQ(Link, nullptr) << C.Typed;
        } else {
            ASSERT_NE(Link, nullptr) << C.Typed;
            AnsiString Address, Bookmark;
            ParseHyperlinkFieldCode(Link->CodeText, Address, Bookmark, nullptr);
            EXPECT_EQ(Address, C.Address);
            UndoOnce();
            Doc->RebuildFieldIndex();
            EXPECT_TRUE(std::none_of(Doc->Fields.begin(), Doc->Fields.end(),
                                     [](const auto& F) { return F->Kind == fkField && F->FieldType == ftHyperlink; }))
                << C.Typed;
        }
        delete Form;
        Form = nullptr;
    }
}

TEST_F(AutocorrectTyping, NothingChangesWithAutoCorrectAsYouTypeOff) {
    // Clears bit 0 and leaves the other rules on (0x1BFF becomes 0x1BFE), so the test shows that
    // this one bit switches off all correction of typed text.
    Options.AutocorrectFlags &= uint16_t(~1);
    Open("");
    Type("I saw teh ");
    EXPECT_EQ(Text(), "I saw teh ");
}

// Calls the check directly, with no document. The scheme is matched without regard to case, and
// the colon in "example.org:8080" introduces a port, so it must not be read as an unknown scheme.
TEST(AutocorrectLinks, OnlyWebAndMailSchemesBecomeLinks) {
    for (const char* Yes : {"www.example.org", "http://a.b", "HTTPS://a.b", "ftp://a.b", "mailto:a@b.c", "a@b.c",
                            "example.org:8080"})
        EXPECT_TRUE(IsLinkableAddress(Yes)) << Yes;
    for (const char* No : {"file:///etc/passwd", "telnet://a.b", "news:comp.lang", "javascript:alert(1)", "gopher://a"})
        EXPECT_FALSE(IsLinkableAddress(No)) << No;
}

} // namespace QV_FILE_NS
} // namespace qv

namespace qv {
namespace QV_FILE_NS {

// The whole-document run with scripted answers in place of the review window.
class AutocorrectDocumentRun : public AutocorrectTyping {
protected:
    // Hides the base fixture's Script method inside this class. An entry applies each time its
    // text is asked; texts without an entry, or with answer 0, are accepted.
    std::vector<std::pair<WideString, int>> Script;   // the review text asked and the answer
    // Review texts in the order asked. CheckOnly calls are left out, so counts here are counts of
    // real questions.
    std::vector<WideString> Asked;
    void SetUp() override {
        AutocorrectTyping::SetUp();
        // The hook captures this fixture, so TearDown resets it before the fixture is destroyed.
        AutocorrectReviewHooks().Ask = [this](TDoc&, const WideString& Text, const WideString&, uint16_t, bool CheckOnly) {
            if (CheckOnly) return 0;
            Asked.push_back(Text);
            for (auto& S : Script)
                if (S.first == Text && S.second) return S.second;
            return int(raAccept);
        };
    }
    void TearDown() override {
        AutocorrectReviewHooks() = TAutocorrectReviewHooks{};
        AutocorrectTyping::TearDown();
    }
    // Boxes are let through only during the run, so that the caller's Messages script, which must
    // already exist, can answer them. Returns the last box's text, or an empty string if none was
    // shown.
    std::string Run(TMessageBoxScript& Messages) {
        MessageBoxesSuppressed = false;
        AutocorrectDocument(*Doc);
        MessageBoxesSuppressed = true;
        return Messages.Questions.empty() ? std::string() : Messages.Questions.back().Text;
    }
};

TEST_F(AutocorrectDocumentRun, RejectAllOfAPairRejectsOnlyThatPairAndOneUndoTakesBackTheRun) {
    Open("teh cat adn teh dog adn hELLO.");
    Script.push_back({u"Replace\r\"teh\" with\r\"the\"", raRejectAll});
    TMessageBoxScript Messages({TMessageBoxAnswer{mrOk}});
    const std::string Final = Run(Messages);
    // The rejected "teh" still gets its sentence capital, since the rejection covers only the
    // pair. "hELLO" is corrected although the lock reads -1, so unlike typing, the document run
    // does not need the lock state.
    EXPECT_EQ(Text(), "Teh cat and teh dog and Hello.");
    // Two "adn", the sentence capital and the Caps Lock word; the rejected pair is asked once.
    EXPECT_EQ(std::count(Asked.begin(), Asked.end(), WideString(u"Replace\r\"teh\" with\r\"the\"")), 1);
    EXPECT_EQ(Final, "AutoCorrect complete.\r4 change(s) made.");
    Doc->Undo(true);
    EXPECT_EQ(Text(), "teh cat adn teh dog adn hELLO.");
}

TEST_F(AutocorrectDocumentRun, AutoCorrectAllKeepsEarlierRejectAllAndCancelEndsWithoutAMessage) {
    Open("adn teh adn teh");
    Script.push_back({u"Replace\r\"adn\" with\r\"and\"", raRejectAll});
    Script.push_back({u"Replace\r\"teh\" with\r\"the\"", raAutoCorrectAll});
    TMessageBoxScript Messages({TMessageBoxAnswer{mrOk}});
    // The three changes are the sentence capital on the first "adn" and both "teh". Answering
    // AutoCorrect All at "teh" does not bring back the "adn" pair rejected before it.
    EXPECT_EQ(Run(Messages), "AutoCorrect complete.\r3 change(s) made.");
    EXPECT_EQ(Text(), "Adn the adn the");

    delete Form;
    Open("adn teh");
    Script.clear();
    Script.push_back({u"Replace\r\"teh\" with\r\"the\"", raCancel});
    // Has no answers ready, because a cancelled run must not show a closing message.
    TMessageBoxScript None;
    EXPECT_EQ(Run(None), "");
    EXPECT_EQ(Text(), "And teh") << "the change on display is undone, the earlier one stays";
}

TEST_F(AutocorrectDocumentRun, FrenchExclamationMarkGetsANonBreakingSpace) {
    Open("Quelle surprise!", 1036);
    TMessageBoxScript Messages({TMessageBoxAnswer{mrOk}});
    Run(Messages);
    // 16 typed characters, one inserted space and the paragraph mark make 18. "Quelle surprise"
    // fills offsets 0 to 14, so the space is at 15, where the document stores it as character 11.
    ASSERT_EQ(Doc->ParLength(0), 18) << Text();
    EXPECT_EQ(Doc->Par(0)->CharAt(15), 11) << "a non-breaking space before the mark";
}

} // namespace QV_FILE_NS
} // namespace qv

namespace qv {
namespace QV_FILE_NS {

TEST(AutocorrectPairFiles, RoundTripInUtf8AndBadLinesAreDroppedOrRefused) {
    test::TScratchFolder Folder;
    TAutocorrectLangOptions English(9, nullptr);
    English.Pairs.clear();
    ASSERT_TRUE(English.SetPair("euro", u"\u20AC"));
    ASSERT_TRUE(English.SetPair("smile", u"\U0001F600"));   // outside Windows-1252 and the BMP
    ASSERT_TRUE(English.SetPair("omega", u"\u03A9 sign"));
    const std::string Path = Folder.File("pairs.txt");
    ASSERT_TRUE(SavePairFile(English, Path));
    TAutocorrectLangOptions Loaded(9, nullptr);
    TPairFileResult Result;
    ASSERT_TRUE(LoadPairFile(Loaded, Path, Result));
    EXPECT_EQ(Result.Pairs, 3);
    EXPECT_EQ(Loaded.Pairs, English.Pairs);
    EXPECT_EQ(Loaded.GetPair(Loaded.IndexOfReplace("smile")).With, u"\U0001F600");

    // Six lines behind a UTF-8 byte order mark, which must not become part of the first replace
    // text. The literal is split after \xFF because the "b" of "byte" would otherwise be read as
    // another hex digit.
    const std::string Text = "\xEF\xBB\xBF" "teh\tthe\r\n\tstarts with a tab\r\nno tab\r\na||b\tx\r\n" + std::string(70, 'x') +
                             "\ty\r\nbad\xFF" "byte\tz\n";
    std::vector<std::string> Entries = ReadPairFileText(Text, Result);
    // Result still holds the 3 pairs of the earlier load, so 2 also shows that each read starts
    // its counts afresh. Two kept, three dropped and one refused account for all six lines.
    EXPECT_EQ(Result.Pairs, 2);
    EXPECT_EQ(Result.Dropped, 3) << "a leading TAB, no TAB, a replace text too long to match";
    EXPECT_EQ(Result.Refused, 1) << "\"||\" could not reload as saved";
    ASSERT_EQ(Entries.size(), 2u);
    // The entries are raw list strings; putting them in a list lets GetPair split them back into
    // their two halves.
    TAutocorrectLangOptions Check(9, nullptr);
    Check.Pairs = Entries;
    EXPECT_EQ(Check.GetPair(0).Replace, "teh");
    EXPECT_EQ(Check.GetPair(1).Replace, "bad?byte") << "a bad sequence costs one character";
}

} // namespace QV_FILE_NS
} // namespace qv

namespace qv {
namespace QV_FILE_NS {

// The review window itself: its buttons answer, and a document that closes while
// it waits ends the run without touching the document again. The window and the
// disabled top-level windows are program-wide: these run in a process of their own.
class AutocorrectReviewWindowIsolated : public AutocorrectTyping {
protected:
    void SetUp() override {
        AutocorrectTyping::SetUp();
        InstallAutocorrectReviewWindow();
    }
    void TearDown() override {
        RemoveAutocorrectReviewWindow();
        // The closing test installs a lambda that refers to its local variables, which are gone by
        // now, so it must not stay installed.
        DispatcherQueries().FindBySerial = nullptr;
        AutocorrectTyping::TearDown();
    }
};

TEST_F(AutocorrectReviewWindowIsolated, ButtonsAnswerAndTheWindowShowsTheChange) {
    Open("I saw teh cat adn");
    std::vector<QString> Shown;
    QTimer Clicker;
    int Clicks = 0;
    // AutocorrectDocument does not return until the review is answered, so the clicks have to come
    // from a timer that fires while the window waits.
    QObject::connect(&Clicker, &QTimer::timeout, [&] {
        TAutocorrectForm* F = AutocorrectReviewForm();
        // A tick may come before the window is up, between two changes, or while an earlier answer
        // is still being taken. Skipping those ticks gives exactly one click per change.
        if (!F || !F->isVisible() || F->Answer != 0 || !F->AcceptBtn->isEnabled()) return;
        Shown.push_back(F->Correct2Lbl->text());
        (Clicks++ == 0 ? F->RejectBtn : F->AcceptBtn)->click();
    });
    Clicker.start(20);
    MessageBoxesSuppressed = false;
    TMessageBoxScript Messages({TMessageBoxAnswer{mrOk}});
    AutocorrectDocument(*Doc);
    MessageBoxesSuppressed = true;
    // The first click rejects "teh" and the second accepts "adn", which also accounts for the
    // count of one change in the final message.
    EXPECT_EQ(Text(), "I saw teh cat and");
    ASSERT_EQ(Shown.size(), 2u);
    EXPECT_EQ(Shown[0], QString("Replace\r\"teh\" with\r\"the\""));
    EXPECT_TRUE(AutocorrectReviewForm()->windowTitle().startsWith("AutoCorrect: "));
    ASSERT_EQ(Messages.Questions.size(), 1u);
    EXPECT_EQ(Messages.Questions[0].Text, "AutoCorrect complete.\r1 change(s) made.");
    EXPECT_FALSE(AutocorrectReviewForm()->isVisible());
}

TEST_F(AutocorrectReviewWindowIsolated, TheChangeBlinksAndShowsProgress) {
    Open("I saw teh cat");
    int Maximum = -1;
    std::vector<bool> Selected;
    TFeedbackHandlers Mine;
    Mine.BeginProgress = [&](int64_t Max, const std::string& Message) {
        Maximum = int(Max);
        EXPECT_EQ(Message, "Performing AutoCorrect ...");
    };
    Mine.ProgressPosition = [](int64_t) {};
    Mine.EndProgress = [](bool) {};
    // Returns the handlers in force before. They are put back after the run because the new ones
    // refer to this test's local variables.
    const TFeedbackHandlers SavedFeedback = SetFeedbackHandlers(Mine);
    QTimer Clicker;
    QObject::connect(&Clicker, &QTimer::timeout, [&] {
        TAutocorrectForm* F = AutocorrectReviewForm();
        if (!F || !F->isVisible() || F->Answer != 0 || !F->AcceptBtn->isEnabled()) return;
        EXPECT_TRUE(Options.View.Flags & 0x40) << "formatting marks on during the run";
        EXPECT_EQ(F->BlinkTimer->interval(), 200);
        EXPECT_TRUE(F->BlinkTimer->isActive());
        // Stops the real timer and restarts the count, so the ticks below are the only ones and
        // the result does not depend on timing.
        F->BlinkTimer->stop();
        F->BlinkCount = 0;
        Selected.push_back(Doc->HasSelection());
        // The change is selected at the start and still after five ticks; the sixth hides it and
        // the seventh shows it again. That is the true, true, false, true checked at the end.
        for (int I = 0; I < 5; ++I) F->BlinkTick();
        Selected.push_back(Doc->HasSelection());
        F->BlinkTick();
        Selected.push_back(Doc->HasSelection());
        F->BlinkTick();
        Selected.push_back(Doc->HasSelection());
        F->BlinkTick();
        F->BlinkTick();
        F->BlinkTick();
        F->BlinkTick();
        F->BlinkTick();
        F->BlinkTick();   // hidden again when the answer comes
        F->AcceptBtn->click();
    });
    Clicker.start(20);
    const uint16_t View = Options.View.Flags;
    // Turned off beforehand, so that seeing the flag set during the review proves the run set it,
    // and seeing it clear afterwards proves the run restored it.
    Options.View.Flags = uint16_t(View & ~0x40);
    MessageBoxesSuppressed = false;
    TMessageBoxScript Messages({TMessageBoxAnswer{mrOk}});
    AutocorrectDocument(*Doc);
    MessageBoxesSuppressed = true;
    SetFeedbackHandlers(SavedFeedback);
    EXPECT_FALSE(Options.View.Flags & 0x40) << "the marks go off again";
    Options.View.Flags = View;
    EXPECT_EQ(Maximum, 1);
    EXPECT_EQ(Selected, (std::vector<bool>{true, true, false, true}));
    EXPECT_EQ(Text(), "I saw the cat");
}

TEST_F(AutocorrectReviewWindowIsolated, ClosingTheDocumentWhileTheReviewWaitsEndsTheRun) {
    Open("I saw teh cat adn");
    bool Closed = false;
    // Closing is simulated: the lookup stops finding the document, but Doc itself stays alive, so
    // its undo list can still be examined after the run.
    DispatcherQueries().FindBySerial = [&](int32_t) { return Closed ? nullptr : Doc.get(); };
    // Fires while the review window waits for an answer that no one gives, so only the failed
    // lookup can end the run.
    QTimer::singleShot(100, [&] { Closed = true; });
    TMessageBoxScript Messages;
    AutocorrectDocument(*Doc);
    EXPECT_TRUE(Messages.Questions.empty()) << "no final message";
    EXPECT_FALSE(AutocorrectReviewForm()->isVisible());
    EXPECT_EQ(Doc->UndoList.size(), 1u) << "the run stopped at its first change";
}

} // namespace QV_FILE_NS
} // namespace qv
