// Bookmarks and hyperlinks: proposed names, numbered bookmarks over several
// ranges, stepping through bookmarks with wrapping, links made and deactivated,
// their addresses shown, links to missing bookmarks, following links (never
// running anything) and the back and forward history.
#include "document/Doc.h"
#include "document/EditEntry.h"
#include "document/Fields.h"
#include "document/Par.h"
#include "foundation/Links.h"
#include "foundation/MsgBox.h"
#include "foundation/Options.h"
#include "platform/Shell.h"
#include "tests/TestSupport.h"
#include "tests/document/DocDump.h"
#include "tests/document/FieldTestSupport.h"
#include "tests/files/FilesTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace qv {
namespace QV_FILE_NS {

using test::EditAndCheckUndo;
using test::FieldText;
using test::TFieldDoc;

TDocRange RangeOf(int32_t P1, int32_t O1, int32_t P2, int32_t O2) {
    TDocRange R;
    RangeFromOffsets(P1, O1, P2, O2, R);
    return R;
}

void SelectRanges(TDoc& Doc, const std::vector<TDocRange>& Ranges) {
    Doc.Selection->SetRangeCount(0);
    for (const TDocRange& R : Ranges) Doc.Selection->InsertRange(Doc.Selection->RangeCount(), R);
    Doc.NormalizeSelection();
    Doc.Caret = Ranges.front().Start;
}

std::vector<std::string> BookmarkNames(TDoc& Doc) {
    Doc.RebuildFieldIndex();
    std::vector<std::string> Out;
    for (TField* B : Doc.Bookmarks) Out.push_back(WideToAnsi(B->CodeText));
    return Out;
}

TEST(Bookmarks, ProposedNamesAreValidAndFree) {
    TFieldDoc D("2020|'Intro'||Table Of Contents: \"x\"", {});
    TDoc& Doc = *D.Doc;
    EXPECT_EQ(Doc.ProposeBookmarkName(RangeOf(0, 0, 0, 4)), "_2020");
    EXPECT_EQ(Doc.ProposeBookmarkName(RangeOf(1, 0, 1, 7)), "_Intro");
    EXPECT_EQ(Doc.ProposeBookmarkName(RangeOf(3, 0, 3, 22)), "Table_Of_Contents___x");
    // Once the name is taken, the first free number follows it.
    Doc.Caret = D.Pos(1, 0);
    AnsiString Intro = "_Intro";
    Doc.PerformEdit(28, {&Intro});
    EXPECT_EQ(Doc.ProposeBookmarkName(RangeOf(1, 0, 1, 7)), "_Intro_1");
    // No text and no list number: "Bookmark_" and the first free number.
    Doc.Caret = D.Pos(2, 0);
    EXPECT_EQ(Doc.ProposeBookmarkName(RangeOf(2, 0, 2, 0)), "Bookmark_1");
    AnsiString First = "Bookmark_1";
    Doc.PerformEdit(28, {&First});
    EXPECT_EQ(Doc.ProposeBookmarkName(RangeOf(2, 0, 2, 0)), "Bookmark_2");
    EXPECT_TRUE(Doc.BookmarkExists("Bookmark_1"));
    EXPECT_FALSE(Doc.BookmarkExists("Bookmark_2"));
}

TEST(Bookmarks, SeveralRangesGetNumberedNamesAndRemovalKeepsTheText) {
    TFieldDoc D("one two three four", {});
    TDoc& Doc = *D.Doc;
    SelectRanges(Doc, {RangeOf(0, 0, 0, 3), RangeOf(0, 4, 0, 7), RangeOf(0, 8, 0, 13)});
    AnsiString Name = "A";
    EditAndCheckUndo(Doc, 28, {&Name});
    EXPECT_EQ(BookmarkNames(Doc), (std::vector<std::string>{"A", "A_2", "A_3"}));
    EXPECT_EQ(FieldText(Doc, D.Named), "<aonea> <btwob> <cthreec> four");
    // Kind 29 removes one by name; its text stays, and undo brings it back.
    AnsiString Second = "A_2";
    EditAndCheckUndo(Doc, 29, {&Second});
    EXPECT_EQ(BookmarkNames(Doc), (std::vector<std::string>{"A", "A_3"}));
    // A new "A" over three ranges again skips the numbers in use.
    SelectRanges(Doc, {RangeOf(0, 1, 0, 2), RangeOf(0, 14, 0, 15), RangeOf(0, 16, 0, 17)});
    Doc.PerformEdit(28, {&Name});
    // "A" moves to the first range; the others take the free numbers 2 and 4.
    EXPECT_EQ(BookmarkNames(Doc), (std::vector<std::string>{"A", "A_3", "A_2", "A_4"}));
}

TEST(Bookmarks, PreviousAndNextWrapAround) {
    TFieldDoc D("ab<1cd1>ef<2gh2>ij", {{'1', fkBookmark, 0, u"First"}, {'2', fkBookmark, 0, u"Second"}});
    TDoc& Doc = *D.Doc;
    struct TCase {
        int32_t Caret;
        bool Next;
        std::string Expected;
    } Cases[] = {{0, false, "Second"}, {0, true, "First"}, {5, true, "Second"}, {9, true, "First"},
                 {9, false, "Second"}, {6, false, "First"}};
    for (const TCase& C : Cases) {
        SCOPED_TRACE(std::to_string(C.Caret) + (C.Next ? " next" : " previous"));
        Doc.ClearSelection(0);
        Doc.Caret = D.Pos(0, C.Caret);
        if (C.Next) Doc.GoToNextBookmark();
        else Doc.GoToPreviousBookmark();
        EXPECT_EQ(Doc.LastBookmarkGoneTo, C.Expected);
        EXPECT_TRUE(SamePos(Doc.Caret, Doc.FindBookmark(C.Expected)->Range.Start));
    }
    // Unknown names change nothing.
    Doc.Caret = D.Pos(0, 1);
    Doc.GoToBookmark("Nowhere", true, nullptr);
    EXPECT_EQ(Doc.Caret.Offset, 1);
}

TEST(Hyperlinks, InsertOverTwoRangesDeactivateAndShowAddresses) {
    TFieldDoc D("alpha beta gamma|delta", {});
    TDoc& Doc = *D.Doc;
    SelectRanges(Doc, {RangeOf(0, 0, 0, 5), RangeOf(0, 6, 0, 10)});
    WideString Code = BuildHyperlinkFieldCode("http://example.invalid/", "", WideString());
    EditAndCheckUndo(Doc, 35, {&Code, nullptr});
    EXPECT_EQ(FieldText(Doc, D.Named), "<aalphaa> <bbetab> gamma|delta");
    EXPECT_FALSE(Doc.HasSelection());
    EXPECT_EQ(Doc.GetParCharFormat(0, 7)[csUnderline], Options.Edit.HLinkULine);
    EXPECT_EQ(Doc.GetParCharFormat(0, 7)[csTextColor], Options.Edit.HLinkColor);
    // A display text over an empty range becomes the link's text.
    Doc.ClearSelection(0);
    Doc.Caret = D.Pos(1, 5);
    WideString Shown = u" here";
    EditAndCheckUndo(Doc, 35, {&Code, &Shown});
    Doc.RebuildFieldIndex();
    EXPECT_EQ(Doc.GetMultiParRangeTextW(Doc.FieldOrder.back()->Range, 0), u" here");

    // Deactivating in mid-paragraph: the look of the text before it.
    Doc.Caret = D.Pos(0, 7);
    EditAndCheckUndo(Doc, 33, {nullptr});
    EXPECT_EQ(Doc.GetParCharFormat(0, 7)[csUnderline], Doc.GetParCharFormat(0, 5)[csUnderline]);
    EXPECT_NE(Doc.GetParCharFormat(0, 7)[csTextColor], Options.Edit.HLinkColor);
    // At the paragraph start: the look of the text after it.
    Doc.Caret = D.Pos(0, 1);
    EditAndCheckUndo(Doc, 33, {nullptr});
    EXPECT_EQ(Doc.GetParCharFormat(0, 1)[csTextColor], Doc.GetParCharFormat(0, 6)[csTextColor]);
    Doc.RebuildFieldIndex();
    ASSERT_EQ(Doc.FieldOrder.size(), 1u);

    // Showing the address replaces the text and keeps the field around it.
    Doc.SelectAll();
    EditAndCheckUndo(Doc, 36, {nullptr});
    Doc.RebuildFieldIndex();
    ASSERT_EQ(Doc.FieldOrder.size(), 1u);
    EXPECT_EQ(Doc.GetMultiParRangeTextW(Doc.FieldOrder[0]->Range, 0), u"http://example.invalid/");
}

TEST(Hyperlinks, AShownTextTypedOverABookmarkedRangeStaysInsideTheBookmark) {
    // The bookmark spans exactly the selection the link's text replaces: it goes
    // around the new text; one that only starts there keeps its end.
    TFieldDoc D("a<1bc1>d <2ef g2>h", {{'1', fkBookmark, 0, u"one"}, {'2', fkBookmark, 0, u"two"}});
    TDoc& Doc = *D.Doc;
    SelectRanges(Doc, {RangeOf(0, 1, 0, 3)});
    WideString Code = BuildHyperlinkFieldCode("http://example.invalid/", "", WideString());
    WideString Shown = u"XYZ";
    EditAndCheckUndo(Doc, 35, {&Code, &Shown});
    TDocRange One;
    ASSERT_TRUE(Doc.FieldInDocument(D['1']));
    Doc.GetFieldRange(*D['1'], One);
    EXPECT_TRUE(RangesEqual(One, RangeOf(0, 1, 0, 4))) << FieldText(Doc, D.Named);
    EXPECT_EQ(test::FieldIndexError(Doc), "");
    SelectRanges(Doc, {RangeOf(0, 6, 0, 8)});
    EditAndCheckUndo(Doc, 35, {&Code, &Shown});
    EXPECT_EQ(FieldText(Doc, D.Named).substr(FieldText(Doc, D.Named).find("d ")), "d <2<bXYZb> g2>h");
    EXPECT_EQ(test::FieldIndexError(Doc), "");
}

TEST(Hyperlinks, ALinkOverASelectionIntoTheNextNoteEndsWithItsOwnNote) {
    // Selected from the first endnote into the second, the link ran from one
    // note into the other; moving "one" below "two" then put the notes the other
    // way round and the link ended before it started. It keeps to the note it
    // starts in, as a bookmark does.
    auto Doc = test::ReadRtfText("{\\rtf1 one{\\chftn{\\footnote\\ftnalt first\\par}}\\par "
                                 "two{\\chftn{\\footnote\\ftnalt second\\par}}\\par three\\par}");
    ASSERT_TRUE(Doc);
    Doc->SetSwitch(dsHeadless, false);
    ASSERT_EQ(Doc->StoryParCounts[stEndnotes], 2);
    const int32_t Notes = Doc->FirstParOfStory(stEndnotes);
    SelectRanges(*Doc, {RangeOf(Notes, 2, Notes + 1, 3)});
    WideString Code = BuildHyperlinkFieldCode("", "bm", WideString());
    EditAndCheckUndo(*Doc, 35, {&Code, nullptr});
    Doc->RebuildFieldIndex();
    const TField* Link = nullptr;
    for (const TField* F : Doc->FieldOrder)
        if (F->Kind == fkField && F->FieldType == ftHyperlink) Link = F;
    ASSERT_TRUE(Link);
    EXPECT_EQ(Link->Range.End.Par, Notes);
    EXPECT_EQ(Doc->GetMultiParRangeTextW(Link->Range, 0), u"rst");
    EXPECT_EQ(test::DocInvariantError(*Doc), "");

    Doc->ClearSelection(0);
    MakePos(0, 1, Doc->Caret);
    int32_t Down = 1;
    EditAndCheckUndo(*Doc, 22, {&Down});
    EXPECT_TRUE(Doc->Switch(dsEditCommitted));
    EXPECT_EQ(test::DocInvariantError(*Doc), "");
}

TEST(Hyperlinks, CheckFindsLinksToMissingBookmarksOutsideHeaders) {
    TFieldDoc D("<1x1> <2y2> <3z3>", {{'1', fkField, ftHyperlink, u"HYPERLINK \\l \"Gone\""},
                                      {'2', fkField, ftHyperlink, u"HYPERLINK \\l \"Here\""},
                                      {'3', fkBookmark, 0, u"Here"}});
    TDoc& Doc = *D.Doc;
    {
        TMessageBoxScript Script({mrNo});
        Doc.CheckBrokenHyperlinks();
        ASSERT_EQ(Script.Questions.size(), 1u);
        EXPECT_EQ(Script.Questions[0].Text.rfind("One or several hyperlinks in this document are referring", 0), 0u);
        EXPECT_FALSE(Doc.HasSelection());
    }
    TMessageBoxScript Script({mrYes});
    Doc.CheckBrokenHyperlinks();
    ASSERT_TRUE(Doc.HasSelection());
    EXPECT_EQ(Doc.Selection->RangeCount(), 1);
    EXPECT_TRUE(RangesEqual(*Doc.Selection->GetRange(0), D['1']->Range));
}

// Following links with the desktop opener stubbed: addresses are recorded, files
// are confirmed first, and programs never run.
class FollowingLinks : public testing::Test {
protected:
    void SetUp() override {
        Saved = LinkServices();
        SetDesktopOpener([this](const std::string& Url) {
            Opened.push_back(Url);
            return true;
        });
        LinkServices().ConfirmOpenFile = [this](const std::string& Message) {
            Questions.push_back(Message);
            return Answer;
        };
        LinkServices().ShowError = [this](const std::string& Message) { Errors.push_back(Message); };
        LinkServices().OpenAsDocument = [](const std::string&) { return false; };
        LinkServices().ActivateOpenDocument = [](const std::string&) { return false; };
    }
    void TearDown() override {
        SetDesktopOpener(nullptr);
        LinkServices() = Saved;
    }
    TLinkServices Saved;
    std::vector<std::string> Opened, Questions, Errors;
    bool Answer = false;
    test::TScratchFolder Folder;
};

TEST_F(FollowingLinks, WebMailBookmarkFileAndScript) {
    const std::string Text = Folder.File("notes.txt");
    const std::string Script = Folder.File("run.sh");
    const std::string Witness = Folder.File("ran");
    std::ofstream(Text) << "plain";
    std::ofstream(Script) << "#!/bin/sh\ntouch '" << Witness << "'\n";
    std::filesystem::permissions(Script, std::filesystem::perms::owner_all);
    TFieldDoc D("<1a1> <2b2> <3c3> <4d4> <5e5> <6T6>",
                {{'1', fkField, ftHyperlink, u"HYPERLINK \"http://example.invalid/\""},
                 {'2', fkField, ftHyperlink, u"HYPERLINK \"mailto:a@example.invalid\""},
                 {'3', fkField, ftHyperlink, u"HYPERLINK \"#Target\""},
                 {'4', fkField, ftHyperlink, u"HYPERLINK \"notes.txt\""},
                 {'5', fkField, ftHyperlink, AnsiToWide("HYPERLINK \"" + Script + "\"")},
                 {'6', fkBookmark, 0, u"Target"}});
    TDoc& Doc = *D.Doc;
    Doc.DocFileName = Folder.File("doc.rtf");
    Doc.FollowHyperlink(*D['1']);
    Doc.FollowHyperlink(*D['2']);
    ASSERT_EQ(Opened.size(), 2u);
    EXPECT_EQ(Opened[0], "http://example.invalid/");
    EXPECT_EQ(Opened[1], "mailto:a@example.invalid");
    // A "#" address without \l is a bookmark of this document.
    Doc.FollowHyperlink(*D['3']);
    EXPECT_EQ(Doc.LastBookmarkGoneTo, "Target");
    EXPECT_TRUE(SamePos(Doc.Caret, D['6']->Range.Start));
    EXPECT_EQ(Opened.size(), 2u);
    // The text file, relative to the document's folder: asked first, opened on Yes only.
    Doc.FollowHyperlink(*D['4']);
    EXPECT_EQ(Questions.size(), 1u);
    EXPECT_EQ(Opened.size(), 2u);
    Answer = true;
    Doc.FollowHyperlink(*D['4']);
    ASSERT_EQ(Opened.size(), 3u);
    EXPECT_NE(Opened[2].find("notes.txt"), std::string::npos);
    // The script is never run, whatever the answer.
    Doc.FollowHyperlink(*D['5']);
    for (size_t I = 3; I < Opened.size(); ++I) EXPECT_EQ(Opened[I].find("run.sh"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(Witness));
}

TEST(Hyperlinks, BackAndForwardThroughTheHistory) {
    TFieldDoc D("<1a1> <2b2> x<3c3> y<4d4>",
                {{'1', fkField, ftHyperlink, u"HYPERLINK \\l \"One\""},
                 {'2', fkField, ftHyperlink, u"HYPERLINK \\l \"Two\""},
                 {'3', fkBookmark, 0, u"One"},
                 {'4', fkBookmark, 0, u"Two"}});
    TDoc& Doc = *D.Doc;
    Doc.FollowHyperlink(*D['1']);
    Doc.FollowHyperlink(*D['2']);
    EXPECT_TRUE(SamePos(Doc.Caret, D['4']->Range.Start));
    ASSERT_TRUE(Doc.CanGoHyperlinkBack());
    Doc.HyperlinkHistoryBack();
    EXPECT_TRUE(SamePos(Doc.Caret, D['2']->Range.Start)) << "first back to the second link";
    Doc.HyperlinkHistoryBack();
    EXPECT_TRUE(SamePos(Doc.Caret, D['1']->Range.Start)) << "then to the first";
    EXPECT_FALSE(Doc.CanGoHyperlinkBack());
    ASSERT_TRUE(Doc.CanGoHyperlinkForward());
    Doc.HyperlinkHistoryForward();
    EXPECT_TRUE(SamePos(Doc.Caret, D['3']->Range.Start));
    EXPECT_EQ(Doc.HyperlinkHistory.size(), 2u) << "replaying adds nothing";
    Doc.CloseHyperlinkHistory();
    EXPECT_FALSE(Doc.CanGoHyperlinkBack());
    EXPECT_EQ(Doc.HyperlinkHistoryIndex, -1);
}

} // namespace QV_FILE_NS
} // namespace qv
