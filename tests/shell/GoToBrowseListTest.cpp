// The Go To window and the browse list popup on the offscreen platform, driven
// through their own handlers.
#include "tests/shell/ShellTestSupport.h"

#include "commands/Command.h"
#include "commands/EditCommands.h"
#include "commands/EditUnits.h"
#include "document/Services.h"
#include "foundation/DialogSupport.h"
#include "foundation/MsgBox.h"
#include "shell/BrowseStrListForm.h"
#include "shell/GoToFrm.h"
#include "tests/files/FilesTestSupport.h"
#include "document/Line.h"
#include "document/Par.h"
#include "layout/Box.h"

#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

namespace qv::test {
namespace QV_FILE_NS {

// Fixture that builds the Go To window before a document is active. A test then loads its text
// through Open, and calls Refresh or SelectTarget so that the window takes the new document in.
class GoToWindow : public TShellFixture {
protected:
    std::unique_ptr<TDoc> Doc;
    std::unique_ptr<TGoToForm> Form;
    void SetUp() override {
        TShellFixture::SetUp();
        Form = std::make_unique<TGoToForm>();
    }
    void TearDown() override {
        // The window goes first and the active document is unset before Doc is freed, so neither
        // is left pointing at a dead document.
        Form.reset();
        SetActiveDoc(nullptr);
        Doc.reset();
        TShellFixture::TearDown();
    }
    void Open(const std::string& Body) {
        // A test may call Open twice. The assignment to Doc frees the previous document, so it
        // must no longer be the active one by then.
        SetActiveDoc(nullptr);
        Doc = ReadRtfText("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}{\\stylesheet{\\s0 Normal;}{\\s1 heading 1;}}\\f0 " + Body +
                          "}");
        ASSERT_TRUE(Doc);
        SetActiveDoc(Doc.get());
    }
    void Go(const char* Text) {
        // The text is put in the edit box and the button's handler is called directly. A sign
        // makes the number relative, as in "+3"; without one it is absolute.
        Form->NumUpDnEdt->setText(QString::fromLatin1(Text));
        Form->GoToBtnClick();
    }
    std::string FirstItem() { return Form->GoToLstBx->item(0)->text().toStdString(); }
};

TEST_F(GoToWindow, DraftViewStartsWithSection) {
    Open("one\\sect two");
    Form->Refresh();
    // The window paints its face, not an empty black area.
    const QImage Face = Form->grab().toImage();
    ASSERT_FALSE(Face.isNull());
    // Samples a point near the lower left corner, where the bare face of the window is expected.
    EXPECT_NE(Face.pixelColor(2, Face.height() - 3), QColor(Qt::black));
    EXPECT_EQ(FirstItem(), "Page");
    // The view mode is written straight into the document, so the window learns of it at the next
    // Refresh.
    Doc->ViewMode = 1;
    Form->Refresh();
    EXPECT_EQ(FirstItem(), "Section");
    EXPECT_EQ(Form->Target(), gtSection);
    Doc->ViewMode = 0;
    Form->Refresh();
    EXPECT_EQ(FirstItem(), "Page") << "the page comes back in a paged view";
}

TEST_F(GoToWindow, RelativeAndAbsolutePagesWithTheRangeError) {
    std::string Body;
    // The last page gets no break after it, since a tenth break would start an eleventh page.
    for (int I = 1; I <= 10; ++I) Body += "page " + std::to_string(I) + (I < 10 ? "\\page " : "");
    Open(Body);
    // PageCount and PageList below need the finished pagination.
    Doc->PaginateAll();
    ASSERT_EQ(Doc->PageCount(), 10);
    const TLine* Fifth = Doc->PageList[4]->FirstLine(StoryBit(stMain));
    ASSERT_TRUE(Fifth && Fifth->Par);
    // The start of the first main-text line on page index 4, kept so that the caret can be put
    // back there before the second jump.
    const TDocPos OnFifth{Fifth->Par->Index, Fifth->StartOffset, 0, 0};
    Doc->Caret = OnFifth;
    Form->SelectTarget(gtPage);
    // Page indexes start at 0, so the fifth page is 4 and "+3" leads to 4 + 3 = 7, the eighth
    // page.
    EXPECT_EQ(Form->Current, 4);
    Go("+3");
    EXPECT_EQ(Doc->PageOfPos(Doc->Caret), 7);
    Doc->Caret = OnFifth;
    // The caret was moved without the window's knowledge, so it has to read the position again.
    // From index 4, "-7" would give -3; a relative jump stops at the first page instead.
    Form->Refresh();
    Go("-7");
    EXPECT_EQ(Doc->PageOfPos(Doc->Caret), 0);
    // Answers the range message with OK and records its text, so no real box waits for a user.
    TMessageBoxScript Script({mrOk});
    Go("20");
    EXPECT_EQ(Doc->PageOfPos(Doc->Caret), 0) << "out of range: nothing moves";
    ASSERT_EQ(Script.Questions.size(), 1u);
    EXPECT_EQ(Script.Questions[0].Text, "The number must be between 1 and 10.");
    // The number does not fit a signed 64-bit integer, so a plain conversion could wrap round to a
    // valid page.
    Go("+99999999999999999999");
    EXPECT_EQ(Script.Questions.size(), 2u) << "a huge number is out of range, not an overflow";
}

TEST_F(GoToWindow, EmptyNumberReadsNextAndStopsAtTheLastItem) {
    Open("a\\sect b\\sect c");
    Form->SelectTarget(gtSection);
    // An empty number box switches the window from jumping to stepping. The caret is in the first
    // of three sections, so there is a next one but no previous one.
    Form->NumUpDnEdt->clear();
    EXPECT_EQ(Form->GoToBtn->text().toStdString(), "&Next");
    EXPECT_TRUE(Form->GoToBtn->isEnabled());
    EXPECT_FALSE(Form->PrevBtn->isEnabled());
    Form->GoToBtnClick();
    EXPECT_EQ(Doc->Caret.Par, 1);
    EXPECT_TRUE(Form->PrevBtn->isEnabled());
    Form->GoToBtnClick();
    EXPECT_EQ(Doc->Caret.Par, 2);
    EXPECT_FALSE(Form->GoToBtn->isEnabled()) << "on the last item";
    Form->PrevBtnClick();
    EXPECT_EQ(Doc->Caret.Par, 1);
}

TEST_F(GoToWindow, BookmarkTargetWithoutBookmarksCannotGo) {
    Open("nothing marked");
    Form->SelectTarget(gtBookmark);
    EXPECT_FALSE(Form->GoToBtn->isEnabled());
    EXPECT_FALSE(Form->PrevBtn->isEnabled());
    // The target stays on bookmarks while the document is replaced, so Refresh alone must enable
    // the button.
    Open("a {\\*\\bkmkstart here}x{\\*\\bkmkend here} b");
    Form->Refresh();
    EXPECT_TRUE(Form->GoToBtn->isEnabled());
    Form->GoToBtnClick();
    // "a " fills offsets 0 and 1, so the bookmark starts at 2.
    EXPECT_EQ(Doc->Caret.Offset, 2);
}

TEST_F(GoToWindow, ParagraphsSkipEmptyAndCollapsedOnes) {
    // Gives the paragraphs 0 "one", 1 empty, 2 "Head", 3 "hidden", 4 "Next" and 5 "four".
    Open("one\\par\\par{\\s1 Head\\par}hidden\\par{\\s1 Next\\par}four");
    Doc->SetSwitch(dsHeadless, false);   // a headless document hides nothing
    // Collapse the first heading: "hidden" goes out of view.
    ASSERT_TRUE(Doc->CanCollapsePar(2));
    // The collapse is written directly into the format, so the switch below has to mark the list
    // of collapsed paragraphs as stale before IsParHidden is asked.
    SetParFormatField(Doc->Pars[2]->ParFormat, paCollapsed, 1);
    Doc->SetSwitch(dsCollapsedListStale, true);
    ASSERT_TRUE(Doc->IsParHidden(3));
    EXPECT_EQ(GoToCountedParagraphs(*Doc), (std::vector<int32_t>{0, 2, 4, 5}));
    Form->SelectTarget(gtParagraph);
    // Numbers count the visible, filled paragraphs 0, 2, 4 and 5, so the third is paragraph 4.
    Go("3");
    EXPECT_EQ(Doc->Caret.Par, 4);
}

// ---------------------------------------------------------------------------

class BrowseList : public TShellFixture {
protected:
    // Filled when the fixture object is built, before SetUp replaces the screen size.
    int32_t Saved[4] = {ScreenLeft, ScreenTop, ScreenWidth, ScreenHeight};
    std::vector<int32_t> Picked;
    void SetUp() override {
        TShellFixture::SetUp();
        ScreenLeft = ScreenTop = 0;
        ScreenWidth = 1280;
        ScreenHeight = 900;
        // The remembered selection outlives a popup, so it is cleared before and after each test
        // to keep tests independent.
        ResetBrowseListMemory();
    }
    void TearDown() override {
        ResetBrowseListMemory();
        ScreenLeft = Saved[0];
        ScreenTop = Saved[1];
        ScreenWidth = Saved[2];
        ScreenHeight = Saved[3];
        TShellFixture::TearDown();
    }
    std::unique_ptr<TBrowseStrListForm> Make(const std::vector<std::string>& Items, TPoint At = {100, 100}) {
        auto Form = std::make_unique<TBrowseStrListForm>(Items, At, [this](int32_t I) { Picked.push_back(I); });
        // The unique_ptr owns the popup; if closing also deleted it, it would be freed twice.
        Form->setAttribute(Qt::WA_DeleteOnClose, false);
        return Form;
    }
    static std::vector<std::string> Names(int N) {
        std::vector<std::string> Out;
        for (int I = 0; I < N; ++I) Out.push_back("mark" + std::to_string(1000 + I));
        return Out;
    }
};

TEST_F(BrowseList, ShortListsHaveNoScrollButtons) {
    auto Form = Make({"alpha", "beta", "gamma"});
    EXPECT_FALSE(Form->ScrollMode);
    EXPECT_EQ(Form->Rows, 3);
    EXPECT_EQ(Form->height(), 3 * Form->RowHeight + 6);
}

TEST_F(BrowseList, LongListsScrollOnceAtReleaseAndRepeatFromTheSecondTick) {
    auto Form = Make(Names(200));
    ASSERT_TRUE(Form->ScrollMode);
    // With the fixture's screen the limit is 900 * 3 / 4 = 675 pixels.
    EXPECT_LE(Form->height(), ScreenHeight * 3 / 4);
    const QPoint Down = Form->Buttons[3].center();
    Form->MouseDownAt(Down);
    Form->MouseUpAt(Down);
    EXPECT_EQ(Form->Top, 1) << "one row at the release";
    Form->MouseDownAt(Down);
    // Ticks are called by hand, so the count does not depend on a timer. The first leaves Top at
    // 1, the next two move it to 3.
    Form->Tick();
    EXPECT_EQ(Form->Top, 1) << "the first tick only counts";
    Form->Tick();
    Form->Tick();
    EXPECT_EQ(Form->Top, 3);
    Form->MouseUpAt(Down);
    EXPECT_EQ(Form->Top, 3) << "an auto-repeated line button does not step again at the release";
}

TEST_F(BrowseList, TypingSearchesAndAnUnmatchedCharacterClearsTheSearch) {
    auto Form = Make({"xray", "apple", "abacus", "abc", "bravo"});
    // "a" finds "apple" at 1 and "ab" moves on to "abacus" at 2, the first match in list order.
    // "abz" matches nothing, which empties the search text but keeps the selection.
    Form->HandleChar(u'a');
    EXPECT_EQ(Form->Selected, 1);
    Form->HandleChar(u'b');
    EXPECT_EQ(Form->Selected, 2);
    EXPECT_EQ(Form->SearchText, "ab");
    Form->HandleChar(u'z');
    EXPECT_EQ(Form->SearchText, "");
    EXPECT_EQ(Form->Selected, 2);
    Form->HandleKey(Qt::Key_End);
    EXPECT_EQ(Form->Selected, 4);
    Form->HandleKey(Qt::Key_Return);
    EXPECT_EQ(Picked, (std::vector<int32_t>{4}));
}

TEST_F(BrowseList, ReopeningPreselectsThePickedItemWhileItIsUnchanged) {
    std::vector<std::string> Items = Names(8);
    {
        auto Form = Make(Items);
        Form->SelectIndex(4);
    }
    {
        auto Form = Make(Items);
        EXPECT_EQ(Form->Selected, 4);
    }
    // The position is the same but the text differs, so the remembered choice no longer applies.
    Items[4] = "renamed";
    auto Form = Make(Items);
    EXPECT_EQ(Form->Selected, Form->Top) << "the first visible row";
}

TEST_F(BrowseList, OpenedNearTheCornerStaysOnTheScreen) {
    // Only 5 pixels remain to the right and below, so the popup has to move away from the point it
    // was given.
    auto Form = Make(Names(5), TPoint{1275, 895});
    EXPECT_LE(Form->x() + Form->width(), ScreenWidth);
    EXPECT_LE(Form->y() + Form->height(), ScreenHeight);
    EXPECT_GE(Form->x(), 0);
    EXPECT_GE(Form->y(), 0);
}

} // namespace QV_FILE_NS
} // namespace qv::test
