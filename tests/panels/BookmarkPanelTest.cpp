// Bookmarks: the name rules (separators, the reserved name, a digit first, a
// name taken), the row chosen after a delete, type-ahead, the dialog's OK, and
// renaming and deleting through the pane with the hyperlinks that pointed there.
#include "panels/BookmarkPanel.h"

#include "document/Doc.h"
#include "document/Fields.h"
#include "files/DocOpen.h"
#include "foundation/MsgBox.h"
#include "foundation/Options.h"
#include "tests/document/EditTestSupport.h"
#include "tests/files/WriterTestSupport.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <gtest/gtest.h>

namespace qv {
namespace QV_FILE_NS {

// Checks bookmark naming, row choice and editing on a small document read from RTF: two bookmarks,
// alpha and beta, and a hyperlink whose field code names beta. The name and row functions are fed
// plain lists, while the editing cases write the document to memory before the change and compare
// that text again after one undo. TMessageBoxScript answers message boxes from its list and
// records their texts, so it must be alive around the call that asks. After edits and undos
// RebuildFieldIndex runs before bookmarks or fields are looked up again.
std::unique_ptr<TDoc> MarkedDoc() {
    auto Doc = test::MakeEditableDoc();
    EXPECT_TRUE(OpenRtfText(*Doc, "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 "
                                  "{\\*\\bkmkstart alpha}one{\\*\\bkmkend alpha} "
                                  "{\\*\\bkmkstart beta}two{\\*\\bkmkend beta} "
                                  "{\\field{\\*\\fldinst HYPERLINK \\\\l \"beta\"}{\\fldrslt link}}\\par}"));
    Doc->SetSwitch(dsHeadless, false);
    Doc->RebuildFieldIndex();
    return Doc;
}

TEST(BookmarkNames, SanitisingAndValidation) {
    EXPECT_EQ(SanitizeBookmarkName(u"a-b"), u"a_b");
    // The blank and both curly quotes turn into one underscore apiece, so the blank and the
    // opening quote together give the double one.
    EXPECT_EQ(SanitizeBookmarkName(u"say \u201Chi\u201D"), u"say__hi_");
    const std::vector<WideString> Items = {u"alpha", u"Beta", u"gamma"};
    struct TCase {
        const char16_t* Name;
        bool Accepted;
        const char* Message;
    };
    // Names are compared without regard to case: BETA clashes with Beta and the message repeats
    // the spelling typed, whereas the reserved name is shown in its own spelling. A separator as
    // in "a-b" is no reason to refuse a name.
    const TCase Cases[] = {
        {u"", false, "Please specify a name for the bookmark."},
        {u"_picturebullets", false, "\"_PictureBullets\" is a reserved bookmark name. Please choose another name."},
        {u"2nd", false, "Bookmark names must begin with a letter."},
        {u"BETA", false, "Bookmark \"BETA\" already exists. Please choose another name."},
        {u"alpha", true, nullptr},   // its own name
        {u"a-b", true, nullptr},
    };
    for (const TCase& C : Cases) {
        TMessageBoxScript Script({mrOk});
        // The 0 is the row of the bookmark being named; it exempts "alpha", which stands in row 0,
        // from the check for a taken name.
        EXPECT_EQ(ValidateBookmarkName(C.Name, Items, 0), C.Accepted) << QString::fromStdU16String(C.Name).toStdString();
        if (C.Message) {
            ASSERT_EQ(Script.Questions.size(), 1u);
            EXPECT_EQ(Script.Questions[0].Text, C.Message);
        } else {
            // An accepted name must not raise a box at all; the script is new for each case, so
            // the count starts from nothing.
            EXPECT_TRUE(Script.Questions.empty());
        }
    }
}

// The row returned is counted as the list stood before the delete: with rows 1 and 2 gone the
// answer is still 3, not 1. The caller has to allow for the removed rows.
TEST(BookmarkNames, AfterDeleteAndTypeAhead) {
    // Five rows; the last three selected with the current row among them: the second stays.
    EXPECT_EQ(BookmarkAfterDelete({false, false, true, true, true}, 3), 1);
    // The second and third, current on the second: the fourth.
    EXPECT_EQ(BookmarkAfterDelete({false, true, true, false, false}, 1), 3);
    // With no row left over there is nothing to choose, which is reported as -1.
    EXPECT_EQ(BookmarkAfterDelete({true, true}, 0), -1);

    const std::vector<WideString> Items = {u"apple", u"chair", u"Chapter", u"xray"};
    // The typed prefix is kept by the caller and grows from call to call, so these calls depend on
    // their order.
    WideString Prefix;
    EXPECT_EQ(BookmarkTypeAhead(Prefix, u'c', Items, 0), 1);
    // "ch" still fits "chair", so the selection stays there instead of moving on to "Chapter".
    EXPECT_EQ(BookmarkTypeAhead(Prefix, u'h', Items, 1), 1);
    EXPECT_EQ(BookmarkTypeAhead(Prefix, u'a', Items, 1), 1);   // "cha": the selected row already fits
    EXPECT_EQ(Prefix, u"cha");
    EXPECT_EQ(BookmarkTypeAhead(Prefix, u'p', Items, 1), 2);
    // "chapx" fits no row, so the prefix starts again with the new character alone and finds
    // "xray".
    EXPECT_EQ(BookmarkTypeAhead(Prefix, u'x', Items, 2), 3);
    EXPECT_EQ(Prefix, u"x");
}

TEST(BookmarkDialog, OkNeedsANameOfTheList) {
    auto Doc = MarkedDoc();
    TBookmarkForm Form(*Doc);
    ASSERT_EQ(Form.NameLstBx->count(), 2);
    Form.NameEdt->setText(QStringLiteral("nothere"));
    {
        TMessageBoxScript Script({mrOk});
        Form.Buttons->Buttons[0]->Click();
        // mrNone means the dialog stays open, so the same form can go on with a better name.
        EXPECT_EQ(Form.ModalResult(), mrNone);
        ASSERT_EQ(Script.Questions.size(), 1u);
        EXPECT_EQ(Script.Questions[0].Text, "The \"nothere\" bookmark could not be found in this document.");
    }
    Form.NameEdt->setText(QStringLiteral("be"));
    // The change handler is called directly. A part of a name is enough to move the list to the
    // row that begins with it.
    Form.NameChange();
    EXPECT_EQ(Form.NameLstBx->currentItem()->text().toStdString(), "beta");
    Form.NameEdt->setText(QStringLiteral("beta"));
    Form.Buttons->Buttons[0]->Click();
    EXPECT_EQ(Form.ModalResult(), mrOk);
    EXPECT_EQ(Form.ChosenName, "beta");
}

TEST(BookmarkEdits, RenameRepointsLinksAndDeleteUndoesInOneStep) {
    auto Doc = MarkedDoc();
    TField* Beta = Doc->FindBookmark("beta");
    ASSERT_NE(Beta, nullptr);
    const std::string Before = test::WriteToMemory(*Doc);
    {
        TMessageBoxScript Script({mrYes});
        // The new name is sanitised on the way in: "be-ta" is stored as "be_ta", which is the name
        // to look for afterwards.
        ASSERT_TRUE(RenameBookmark(*Doc, Beta, u"be-ta"));
        ASSERT_EQ(Script.Questions.size(), 1u);
    }
    EXPECT_NE(Doc->FindBookmark("be_ta"), nullptr);
    TField* Link = nullptr;
    // The loop keeps the last hyperlink it meets; the document has just one, so that is the link
    // to beta.
    for (TField* F : Doc->FieldOrder)
        if (F->Kind == fkField && F->FieldType == ftHyperlink) Link = F;
    ASSERT_NE(Link, nullptr);
    AnsiString Address, Mark;
    ParseHyperlinkFieldCode(Link->CodeText, Address, Mark, nullptr);
    EXPECT_EQ(Mark, "be_ta");
    // One undo has to take back both the new name and the changed link, or the written text would
    // differ.
    Doc->Undo(true);
    Doc->RebuildFieldIndex();
    EXPECT_EQ(test::WriteToMemory(*Doc), Before);

    {
        // The link to "beta" is broken now: the document offers to deal with it.
        TMessageBoxScript Script({mrNo});
        // Both bookmarks are looked up afresh after the undo rather than through the pointer taken
        // before the rename. They go in one call, so a single undo brings both back.
        DeleteBookmarks(*Doc, {Doc->FindBookmark("alpha"), Doc->FindBookmark("beta")});
        EXPECT_EQ(Script.Questions.size(), 1u);
    }
    EXPECT_TRUE(Doc->Bookmarks.empty());
    Doc->Undo(true);
    Doc->RebuildFieldIndex();
    EXPECT_EQ(Doc->Bookmarks.size(), 2u);
    EXPECT_EQ(test::WriteToMemory(*Doc), Before);
}

TEST(BookmarkEdits, HyperlinkToTheBookmarkUndoesAtOnce) {
    auto Doc = MarkedDoc();
    const std::string Before = test::WriteToMemory(*Doc);
    Doc->SelectRange(0, 0, 0, 3, 0);
    MakeHyperlinkToBookmark(*Doc, Doc->FindBookmark("beta"));
    Doc->RebuildFieldIndex();
    int Links = 0;
    // The comparison adds 1 for a hyperlink field and 0 for other fields; the expected 2 are the
    // link from the RTF and the new one.
    for (TField* F : Doc->FieldOrder) Links += F->Kind == fkField && F->FieldType == ftHyperlink;
    EXPECT_EQ(Links, 2);
    Doc->Undo(true);
    EXPECT_EQ(test::WriteToMemory(*Doc), Before);
}

} // namespace QV_FILE_NS
} // namespace qv
