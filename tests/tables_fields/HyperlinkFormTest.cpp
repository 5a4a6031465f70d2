// The Hyperlink dialog driven through its form object: what it takes from the
// selection, the checks of the target, and the hyperlinks it makes or changes.
#include "tables_fields/HyperlinkForm.h"

#include "commands/EditCommands.h"
#include "document/Fields.h"
#include "foundation/ControlsW.h"
#include "foundation/MsgBox.h"
#include "foundation/Options.h"
#include "tests/commands/CommandTestSupport.h"
#include "tests/document/FieldTestSupport.h"

#include <QCheckBox>
#include <QPushButton>

#include <gtest/gtest.h>

namespace qv {
namespace QV_FILE_NS {

using test::TFieldDoc;

// Runs the form without showing it: a test fills the edit fields, calls the click handler through
// Ok and then looks at the document. The form's services and the option flags are global, so SetUp
// saves them and TearDown puts them back, whatever a test changed.
class HyperlinkDialog : public ::testing::Test {
protected:
    THyperlinkFormServices Saved;
    int32_t SavedFlags = 0;
    std::vector<std::string> Chooser;   // documents the bookmark chooser ran on
    void SetUp() override {
        Saved = HyperlinkFormServices();
        SavedFlags = Options.Internal.Flags;
        // Replaces the real chooser with one that picks the name "Picked" at once. Each run adds
        // one entry, so the size of Chooser counts the runs. The lambda holds this, so it must not
        // stay installed after the fixture is gone.
        HyperlinkFormServices().ChooseBookmark = [this](TDoc&, std::string& Name) {
            Chooser.push_back("chooser");
            Name = "Picked";
            return true;
        };
    }
    void TearDown() override {
        HyperlinkFormServices() = Saved;
        Options.Internal.Flags = SavedFlags;
    }
    // The modal result is set first, as a pressed OK button would leave it, and the handler then
    // runs its checks. A refused target takes mrOk away again, so false means the form stays open.
    // Buttons[0] is OK and Buttons[1] is Cancel.
    static bool Ok(THyperlinkForm& F) {
        F.SetModalResult(mrOk);
        F.ButtonClick(F.Buttons->Buttons[0]);
        return F.ModalResult() == mrOk;
    }
    static std::string Target(THyperlinkForm& F) { return WideToAnsi(F.TargetEdt->GetWideText()); }
    static std::string Shown(THyperlinkForm& F) { return WideToAnsi(F.TextEdt->GetWideText()); }
    // Gives nullptr both for no hyperlink and for more than one, so a test that gets a field also
    // knows that no second link was made. The index is rebuilt first because the search walks
    // FieldOrder.
    static TField* OnlyLink(TDoc& Doc) {
        Doc.RebuildFieldIndex();
        TField* Found = nullptr;
        int Count = 0;
        for (TField* F : Doc.FieldOrder)
            if (F->Kind == fkField && F->FieldType == ftHyperlink) Found = F, ++Count;
        return Count == 1 ? Found : nullptr;
    }
};

TEST_F(HyperlinkDialog, AnAddressAtTheCaretBecomesTheTargetAndCancelGivesTheCaretBack) {
    TFieldDoc D("see http://example.com/x now", {});
    TDoc& Doc = *D.Doc;
    // Offset 10 lies inside the address, which starts at 4 after "see " and is 20 characters long.
    // The form therefore selects 4 to 24.
    MakePos(0, 10, Doc.Caret);
    THyperlinkForm F(Doc, 4540);
    EXPECT_EQ(F.windowTitle().toStdString(), "Insert Hyperlink");
    EXPECT_TRUE(F.RmvBtn->isHidden());
    EXPECT_EQ(Target(F), "http://example.com/x");
    EXPECT_EQ(Shown(F), "http://example.com/x");
    ASSERT_TRUE(Doc.HasSelection());
    EXPECT_EQ(Doc.Selection->GetRange(0)->Start.Offset, 4);
    EXPECT_EQ(Doc.Selection->GetRange(0)->End.Offset, 24);
    F.SetModalResult(mrCancel);
    F.ButtonClick(F.Buttons->Buttons[1]);
    // Cancel drops the selection the form made itself. The caret ends up behind the address at 24,
    // not at 10 where it stood before.
    EXPECT_FALSE(Doc.HasSelection());
    EXPECT_EQ(Doc.Caret.Offset, 24);
    EXPECT_EQ(OnlyLink(Doc), nullptr);
}

TEST_F(HyperlinkDialog, ASelectionEndingWithItsParagraphEndIsShortened) {
    TFieldDoc D("Intro|next", {});
    TDoc& Doc = *D.Doc;
    // The selection runs over the full paragraph length, yet the link must cover "Intro" alone.
    // With the paragraph end left outside, the selection stays within one paragraph and its text
    // can be edited.
    Doc.Selection->SetSingleRange(0, 0, 0, Doc.ParLength(0));
    THyperlinkForm F(Doc, 4540);
    EXPECT_FALSE(F.TextLocked);
    EXPECT_EQ(Shown(F), "Intro");
    F.TargetEdt->SetWideText(u"http://a.example/");
    ASSERT_TRUE(Ok(F));
    TField* Link = OnlyLink(Doc);
    ASSERT_NE(Link, nullptr);
    EXPECT_EQ(WideToAnsi(Link->CodeText), "HYPERLINK \"http://a.example/\"");
    // The new link is not among the named fields of D, and the dump shows it under the letter a.
    EXPECT_EQ(test::FieldText(Doc, D.Named), "<aIntroa>|next");
}

TEST_F(HyperlinkDialog, ASelectionOverTwoParagraphsLocksTheDisplayText) {
    TFieldDoc D("one|two", {});
    TDoc& Doc = *D.Doc;
    // Covers "ne", the paragraph break and "tw".
    Doc.Selection->SetSingleRange(0, 1, 1, 2);
    THyperlinkForm F(Doc, 4540);
    EXPECT_TRUE(F.TextLocked);
    EXPECT_FALSE(F.TextEdt->isEnabled());
    EXPECT_EQ(Shown(F), "<<< Current document selection >>>");
    F.TargetEdt->SetWideText(u"http://a.example/");
    ASSERT_TRUE(Ok(F));
    ASSERT_NE(OnlyLink(Doc), nullptr);
    // The placeholder in the display text is never written to the document: the link is put around
    // the selected text as it stands.
    EXPECT_EQ(test::FieldText(Doc, D.Named), "o<ane|twa>o");
}

TEST_F(HyperlinkDialog, AMissingBookmarkAsksAndNoOpensTheChooser) {
    TFieldDoc D("ab", {});
    TDoc& Doc = *D.Doc;
    Doc.Selection->SetSingleRange(0, 0, 0, 2);
    THyperlinkForm F(Doc, 4540);
    EXPECT_FALSE(F.BookmarkBtn->isEnabled()) << "the document has no bookmarks";
    F.TargetEdt->SetWideText(u"#Intro");
    {
        // Cancel only returns to the form: no chooser runs and no link is made. Each attempt has
        // its own script, so Questions holds just the boxes of that attempt.
        TMessageBoxScript Script({mrCancel});
        EXPECT_FALSE(Ok(F));
        ASSERT_EQ(Script.Questions.size(), 1u);
        EXPECT_EQ(Script.Questions[0].OptionalId, 32);
        EXPECT_NE(Script.Questions[0].Text.find("The \"Intro\" bookmark could not be found"), std::string::npos);
        EXPECT_TRUE(Chooser.empty());
    }
    {
        // No runs the chooser and puts its name into the target behind a "#", but this click still
        // does not accept the form; the user has to press OK again.
        TMessageBoxScript Script({mrNo});
        EXPECT_FALSE(Ok(F));
        EXPECT_EQ(Chooser.size(), 1u);
        EXPECT_EQ(Target(F), "#Picked");
    }
    F.TargetEdt->SetWideText(u"#Intro");
    // Yes accepts a bookmark that does not exist. The target has no file part, so the code
    // consists of the \l switch alone.
    TMessageBoxScript Script({mrYes});
    ASSERT_TRUE(Ok(F));
    TField* Link = OnlyLink(Doc);
    ASSERT_NE(Link, nullptr);
    EXPECT_EQ(WideToAnsi(Link->CodeText), "HYPERLINK \\l \"Intro\"");
}

TEST_F(HyperlinkDialog, FileNameChecksOfTheTarget) {
    struct TCase {
        const char* Target;
        bool Asks;
        const char* Question;   // a part of it
        const char* Code;       // after Yes
    };
    // A target is split at "#" into a file and a bookmark, and backslashes are doubled in the
    // field code. The full path with "#" asks before splitting, while "report.doc#intro" is split
    // without a question. A "%20" asks in a file path but not in a web address, and after Yes it
    // is kept as typed.
    const TCase Cases[] = {
        {"C:\\docs\\a#b.txt", true, "bookmark named \"b.txt\" within a document called \"C:\\docs\\a\"",
         "HYPERLINK \"C:\\\\docs\\\\a\" \\l \"b.txt\""},
        {"report.doc#intro", false, "", "HYPERLINK \"report.doc\" \\l \"intro\""},
        {"C:\\My%20Files\\x.doc", true, "hexadecimal format (\"%20\")", "HYPERLINK \"C:\\\\My%20Files\\\\x.doc\""},
        {"http://x.example/a%20b", false, "", "HYPERLINK \"http://x.example/a%20b\""},
    };
    for (const TCase& C : Cases) {
        // A new document for each case keeps OnlyLink from counting the link of the case before.
        TFieldDoc D("ab", {});
        TDoc& Doc = *D.Doc;
        Doc.Selection->SetSingleRange(0, 0, 0, 2);
        THyperlinkForm F(Doc, 4540);
        F.TargetEdt->SetWideText(AnsiToWide(C.Target));
        if (C.Asks) {
            // No must leave the document without a link and the form usable, because the same form
            // is accepted with Yes below.
            TMessageBoxScript No({mrNo});
            EXPECT_FALSE(Ok(F)) << C.Target;
            ASSERT_EQ(No.Questions.size(), 1u) << C.Target;
            EXPECT_NE(No.Questions[0].Text.find(C.Question), std::string::npos) << No.Questions[0].Text;
            EXPECT_EQ(OnlyLink(Doc), nullptr);
        }
        // The script is set up for the silent cases too, so that the count of 0 below proves that
        // no box came up.
        TMessageBoxScript Yes({mrYes});
        ASSERT_TRUE(Ok(F)) << C.Target;
        EXPECT_EQ(Yes.Questions.size(), C.Asks ? 1u : 0u) << C.Target;
        TField* Link = OnlyLink(Doc);
        ASSERT_NE(Link, nullptr) << C.Target;
        EXPECT_EQ(WideToAnsi(Link->CodeText), C.Code);
    }
}

TEST_F(HyperlinkDialog, EmptyTargetIsRefusedAndEmptyDisplayTextTakesTheTarget) {
    TFieldDoc D("ab", {});
    TDoc& Doc = *D.Doc;
    MakePos(0, 2, Doc.Caret);
    {
        THyperlinkForm F(Doc, 4540);
        TMessageBoxScript Script({mrOk});
        // The target is still empty, so OK shows the message and the form is not accepted.
        EXPECT_FALSE(Ok(F));
        ASSERT_EQ(Script.Questions.size(), 1u);
        EXPECT_EQ(Script.Questions[0].Text,
                  "Please specify the file or Web page name you want to associate your hyperlink with.");
    }
    THyperlinkForm F(Doc, 4540);
    F.TargetEdt->SetWideText(u"http://www.example.com/");
    ASSERT_TRUE(Ok(F));
    // The display text was left empty, so OK filled it with the target, and that text was inserted
    // at the caret.
    EXPECT_EQ(Shown(F), "http://www.example.com/");
    EXPECT_EQ(test::FieldText(Doc, D.Named), "ab<ahttp://www.example.com/a>");

    // A bookmark target shows the bookmark's name.
    TFieldDoc B("x<1y1>z", {{'1', fkBookmark, 0, u"Intro"}});
    MakePos(0, 0, B.Doc->Caret);
    THyperlinkForm G(*B.Doc, 4540);
    EXPECT_TRUE(G.BookmarkBtn->isEnabled());
    G.TargetEdt->SetWideText(u"#Intro");
    ASSERT_TRUE(Ok(G));
    // The "#" marks the target as a bookmark and is not part of the text shown.
    EXPECT_EQ(Shown(G), "Intro");
}

TEST_F(HyperlinkDialog, EditingKeepsTheResultWhenTheDisplayTextIsTheAddress) {
    TFieldDoc D("a<1http://a.example/1>b", {{'1', fkField, ftHyperlink, u"HYPERLINK \"http://a.example/\""}});
    TDoc& Doc = *D.Doc;
    // Offset 5 is inside the result, which starts at 1, so the form finds this link and edits it.
    MakePos(0, 5, Doc.Caret);
    THyperlinkForm F(Doc, 4541);
    EXPECT_EQ(F.windowTitle().toStdString(), "Edit Hyperlink");
    EXPECT_FALSE(F.RmvBtn->isHidden());
    EXPECT_EQ(F.Link, D['1']);
    EXPECT_EQ(Target(F), "http://a.example/");
    // An empty field here stands for an unchanged result. On OK the address stays in the document,
    // whereas a new link with an empty display text would be given its target as text.
    EXPECT_EQ(Shown(F), "") << "display text equal to the address";
    F.TipEdt->SetWideText(u"Go");
    ASSERT_TRUE(Ok(F));
    EXPECT_EQ(WideToAnsi(D['1']->CodeText), "HYPERLINK \"http://a.example/\" \\o \"Go\"");
    EXPECT_EQ(test::FieldText(Doc, D.Named), "a<1http://a.example/1>b");

    // A new display text is typed over the result; one undo takes back both changes.
    THyperlinkForm G(Doc, 4541);
    G.TextEdt->SetWideText(u"site");
    G.TargetEdt->SetWideText(u"http://b.example/");
    ASSERT_TRUE(Ok(G));
    // The tip was not touched in this form, yet \o "Go" survives: it was read from the old code
    // and written back with the new target.
    EXPECT_EQ(WideToAnsi(D['1']->CodeText), "HYPERLINK \"http://b.example/\" \\o \"Go\"");
    EXPECT_EQ(test::FieldText(Doc, D.Named), "a<1site1>b");
    Doc.Undo(false);
    EXPECT_EQ(WideToAnsi(D['1']->CodeText), "HYPERLINK \"http://a.example/\" \\o \"Go\"");
    EXPECT_EQ(test::FieldText(Doc, D.Named), "a<1http://a.example/1>b");
}

TEST_F(HyperlinkDialog, DeactivateAndTheRelativePathOption) {
    TFieldDoc D("a<1xy1>b", {{'1', fkField, ftHyperlink, u"HYPERLINK \"http://a.example/\""}});
    TDoc& Doc = *D.Doc;
    MakePos(0, 2, Doc.Caret);
    // Must be set before the form is made, since the check box takes its state from this flag.
    Options.Internal.Flags |= 0x80;
    THyperlinkForm F(Doc, 4540);
    EXPECT_TRUE(F.RelPathChkBx->isChecked());
    F.RelPathChkBx->click();
    EXPECT_FALSE(Options.Internal.Flags & 0x80) << "the option changes at once";
    // Relative paths are taken from the folder of this file. With the box off, the path comes back
    // unchanged; with it on, "/home/u/docs/" is cut off and "sub/x.pdf" remains.
    Doc.DocFileName = "/home/u/docs/main.rtf";
    EXPECT_EQ(F.TargetPath("/home/u/docs/sub/x.pdf"), "/home/u/docs/sub/x.pdf");
    F.RelPathChkBx->click();
    EXPECT_EQ(F.TargetPath("/home/u/docs/sub/x.pdf"), "sub/x.pdf");
    // Removing the link also closes the form with mrOk, without a press of the OK button.
    F.RmvBtnClick();
    EXPECT_EQ(OnlyLink(Doc), nullptr);
    EXPECT_EQ(F.ModalResult(), mrOk);
}

// Tests the commands apart from the form. The edit commands are installed once the base fixture is
// set up, and the services and the active document, both global, are cleared before it is torn
// down.
class HyperlinkCommands : public test::TCommandFixture {
protected:
    void SetUp() override {
        TCommandFixture::SetUp();
        InstallEditCommands();
    }
    void TearDown() override {
        EditCommandServices() = TEditCommandServices{};
        SetActiveDoc(nullptr);
        TCommandFixture::TearDown();
    }
};

TEST_F(HyperlinkCommands, InsertAndEditRunTheDialog) {
    TFieldDoc D("a<1xy1>b", {{'1', fkField, ftHyperlink, u"HYPERLINK \"http://a.example/\""}});
    TDoc& Doc = *D.Doc;
    SetActiveDoc(&Doc);
    MakePos(0, 0, Doc.Caret);
    // Insert needs only a ShowHyperlinkDialog service. Edit needs a hyperlink at the caret as
    // well, so it stays disabled at offset 0 and is enabled at offset 2, between "x" and "y".
    EXPECT_FALSE(CommandManager().IsEnabled(4540)) << "without the dialog";
    std::vector<int32_t> Shown;
    // Records the command number instead of opening a form, which shows that each command passes
    // its own number on and in which order they ran.
    EditCommandServices().ShowHyperlinkDialog = [&Shown](TDoc&, int32_t Id) { Shown.push_back(Id); };
    EXPECT_TRUE(CommandManager().IsEnabled(4540));
    EXPECT_FALSE(CommandManager().IsEnabled(4541)) << "no hyperlink at the caret";
    MakePos(0, 2, Doc.Caret);
    EXPECT_TRUE(CommandManager().IsEnabled(4541));
    CommandManager().ExecuteCommand(4541);
    CommandManager().ExecuteCommand(4540);
    EXPECT_EQ(Shown, (std::vector<int32_t>{4541, 4540}));
}

} // namespace QV_FILE_NS
} // namespace qv
