// The Sections pane's header and footer links (create, create own, view, delete,
// with the questions and messages around them), its break-type menu and hover
// preview; the Selection pane's row texts and hover preview; the Sections
// report's notes that need pages; the board's personalisation frame; the list
// panes' sort orders kept in the settings.
#include "panels/ControlBoard.h"
#include "panels/ListPaneRefresh.h"
#include "foundation/HyperBoxControlsW.h"
#include "panels/SectionPanel.h"
#include "panels/SectionReport.h"
#include "panels/SectionStories.h"
#include "panels/SelPanel.h"

#include "commands/Command.h"
#include "commands/EditCommands.h"
#include "commands/FormatObjectCommands.h"
#include "document/Doc.h"
#include "document/Fields.h"
#include "document/Operations.h"
#include "document/Sections.h"
#include "document/Services.h"
#include "files/DocOpen.h"
#include "foundation/MsgBox.h"
#include "foundation/Options.h"
#include "foundation/PersonalizeControlsW.h"
#include "foundation/ServiceBitmap.h"
#include "layout/Box.h"
#include "layout/DocForm.h"
#include "layout/DocView.h"
#include "layout/HoverPreview.h"
#include "platform/Gdi.h"
#include "tests/document/EditTestSupport.h"
#include "tests/files/WriterTestSupport.h"
#include "tests/layout/DocFormTestSupport.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <functional>

namespace qv {
namespace QV_FILE_NS {

// These values are used both as indexes into a section's HeaderFooters and as the Kind part of a
// link number, so both uses must keep the same numbering.
constexpr int32_t OddHeader = hfHeader, EvenHeader = hfEvenHeader, FirstHeader = hfFirstHeader;

// Each kind owns a block of four link numbers and the action picks the place inside it. Kind 2
// with action 1 gives srlHeaderFooterFirst + 9. An action above 3 would run into the next kind's
// block.
int32_t LinkOf(int32_t Kind, int32_t Action) { return srlHeaderFooterFirst + 4 * Kind + Action; }

// Wraps Body in the smallest RTF that gives it a font and a 12 point size (\fs counts half
// points). A failed load is recorded with EXPECT, because ASSERT can't be used in a function that
// returns a value; the document is returned all the same.
std::unique_ptr<TDoc> SectionsDoc(const std::string& Body) {
    auto Doc = test::MakeEditableDoc();
    EXPECT_TRUE(OpenRtfText(*Doc, "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs24 " + Body + "}"));
    // The switch is cleared only after loading, so the load itself runs with the setting
    // MakeEditableDoc left.
    Doc->SetSwitch(dsHeadless, false);
    // Brings the sections' paragraph ranges up to date before a test reads FirstPar or LastPar or
    // hands a section to a link.
    Doc->UpdateSectionRanges();
    return Doc;
}

// Joins the story's paragraphs with nothing between them, so paragraphs "a" and "b" come back as
// "ab". Only the paragraph numbers of the story's range are used; whole paragraphs are read
// whatever its offsets are.
WideString StoryText(TDoc& Doc, TField* Story) {
    TDocRange R;
    Doc.GetFieldRange(*Story, R);
    WideString Text;
    for (int32_t P = R.Start.Par; P <= R.End.Par; ++P) {
        TDocRange Piece;
        // ParLength counts the paragraph mark, so the text ends one unit earlier: "Head one" has
        // length 9 and is read from 0 to 8. The max keeps the end from going below zero for a
        // length of 0.
        RangeFromOffsets(P, 0, P, std::max(0, Doc.ParLength(P) - 1), Piece);
        Text += Doc.GetRangeTextW(Piece, 0);
    }
    return Text;
}

// The call is a toggle: with no story being edited it would start editing instead of ending it,
// hence the check.
void LeaveEditing(TDoc& Doc) {
    if (Doc.EditedHeaderFooter) Doc.ToggleHeaderFooterEditing(nullptr, 0, TDocPos{UnsetInt32, 0, 0, 0});
}

// Keeps the global story hooks and view flags as they were before each test and puts them back
// afterwards, so a test may replace a hook or change a flag without clearing up itself.
class SectionPane : public ::testing::Test {
protected:
    TSectionStoryHooks SavedHooks;
    uint16_t SavedFlags = 0;
    void SetUp() override {
        SavedHooks = SectionStoryHooks();
        SavedFlags = Options.View.Flags;
    }
    void TearDown() override {
        SectionStoryHooks() = SavedHooks;
        Options.View.Flags = SavedFlags;
        // The active document is global while the documents belong to the test bodies, so no test
        // may hand its own on to the next one.
        SetActiveDoc(nullptr);
    }
};

// ---- Creating, viewing and deleting a section's headers and footers ----------

TEST_F(SectionPane, CreateOwnCopiesTheEarlierStoryAndOneUndoTakesItBack) {
    // Only the first section brings a header. The second starts on a new page, so there is a page
    // on which its own copy can be shown and edited.
    auto Doc = SectionsDoc("{\\header \\pard Head one\\par}\\pard one\\par\\sect\\sectd\\sbkpage\\pard two\\par");
    ASSERT_EQ(Doc->Sections.size(), 2u);
    TSection* Second = Doc->Sections[1].get();
    // An empty slot means that the section has no story of its own and shows that of an earlier
    // section.
    ASSERT_EQ(Second->HeaderFooters[OddHeader], nullptr);
    // The whole document as written to RTF serves as the snapshot, so the later comparison covers
    // everything the writer puts out, not just the header slot.
    const std::string Before = test::WriteToMemory(*Doc);

    ASSERT_TRUE(RunSectionPaneLink(*Doc, Second, LinkOf(OddHeader, hfaCreateOwn)));
    TField* Own = Second->HeaderFooters[OddHeader];
    ASSERT_NE(Own, nullptr);
    EXPECT_NE(Own, Doc->Sections[0]->HeaderFooters[OddHeader]) << "a copy, not the same story";
    EXPECT_EQ(StoryText(*Doc, Own), u"Head one");
    EXPECT_EQ(Doc->EditedHeaderFooter, Own) << "editing starts on the page that shows it";
    // The first section is where the search for an earlier story ends, so none of its slots may
    // stay empty once a later section has a story of its own.
    for (TField* F : Doc->Sections[0]->HeaderFooters) EXPECT_NE(F, nullptr) << "the first section has all six";
    ASSERT_NE(Doc->NewestOperation(), nullptr);
    EXPECT_STREQ(OperationName(Doc->NewestOperation()->NameIndex), "format sections");

    // Editing is ended first, because the undo takes away the very story that is being edited.
    LeaveEditing(*Doc);
    // Just one undo is made. If the link had recorded its work in several steps, the comparison
    // with Before would fail.
    Doc->Undo(true);
    Doc->UpdateSectionRanges();
    // The section is fetched from the document again, so the check doesn't depend on Second still
    // being the right object after the undo.
    EXPECT_EQ(Doc->Sections[1]->HeaderFooters[OddHeader], nullptr);
    EXPECT_EQ(test::WriteToMemory(*Doc), Before);
}

TEST_F(SectionPane, CreateOwnCopiesFromTheNearestEarlierSection) {
    // Sections one and two both have a header and section three has none. The search must go back
    // from the third and stop at the second, not take the first section's text.
    auto Doc = SectionsDoc("{\\header \\pard First head\\par}\\pard one\\par\\sect\\sectd\\sbkpage"
                           "{\\header \\pard Second head\\par}\\pard two\\par\\sect\\sectd\\sbkpage\\pard three\\par");
    ASSERT_EQ(Doc->Sections.size(), 3u);
    ASSERT_TRUE(RunSectionPaneLink(*Doc, Doc->Sections[2].get(), LinkOf(OddHeader, hfaCreateOwn)));
    TField* Own = Doc->Sections[2]->HeaderFooters[OddHeader];
    ASSERT_NE(Own, nullptr);
    EXPECT_EQ(StoryText(*Doc, Own), u"Second head");
    EXPECT_EQ(Doc->EditedHeaderFooter, Own);
    // Pages count from 0, and each of the three sections fills one page, so the third section's
    // page is number 2.
    EXPECT_EQ(Doc->HeaderFooterEditPage, 2);
}

TEST_F(SectionPane, CreatingAFirstPageHeaderAsksForThePageTypeFirst) {
    auto Doc = SectionsDoc("\\pard one\\par\\sect\\sectd\\sbkpage\\pard two\\par");
    TSection* Second = Doc->Sections[1].get();
    // Without a title page setting there is no first page to carry the header, which is what makes
    // the link ask.
    ASSERT_FALSE(Second->PageParams.TitlePage);
    const std::string Before = test::WriteToMemory(*Doc);
    {
        // The script answers message boxes from its list while it lives and records each one in
        // Questions. The block ends it, so the next script can give another answer.
        TMessageBoxScript Script({mrNo});
        // The link returns true although nothing is created: true says that the link was handled,
        // not that the document changed.
        ASSERT_TRUE(RunSectionPaneLink(*Doc, Second, LinkOf(FirstHeader, hfaCreate)));
        ASSERT_EQ(Script.Questions.size(), 1u);
        EXPECT_EQ(Script.Questions[0].Text,
                  "You need to activate \"Different header and footer on the first page of Section 2\" before a First "
                  "Page header can be created.\r\rWould you like Quenvale to activate this option for you?");
        EXPECT_EQ(test::WriteToMemory(*Doc), Before) << "No changes nothing";
    }
    TMessageBoxScript Script({mrYes});
    ASSERT_TRUE(RunSectionPaneLink(*Doc, Second, LinkOf(FirstHeader, hfaCreate)));
    Doc->UpdateSectionRanges();
    EXPECT_TRUE(Doc->Sections[1]->PageParams.TitlePage);
    TField* Made = Doc->Sections[1]->HeaderFooters[FirstHeader];
    ASSERT_NE(Made, nullptr);
    // The plain create action starts with an empty story, unlike create own, which copies an
    // earlier one.
    EXPECT_EQ(StoryText(*Doc, Made), u"");
    EXPECT_EQ(Doc->EditedHeaderFooter, Made);
    // A second question would be the message that no page of the required type exists. Section 2
    // has a page, and with the option on that page becomes its first page.
    EXPECT_EQ(Script.Questions.size(), 1u) << "the page exists: no message";
}

TEST_F(SectionPane, AnEvenHeaderOfAOnePageSectionIsTakenBackWithItsReason) {
    auto Doc = SectionsDoc("\\pard only page\\par");
    // Set directly, and before the snapshot, so that the setting is part of Before and the only
    // obstacle left is the missing page: the document's single page is page 1, an odd one.
    Doc->Sections[0]->PageParams.FacingPages = 1;
    const std::string Before = test::WriteToMemory(*Doc);
    TMessageBoxScript Script({mrOk});
    ASSERT_TRUE(RunSectionPaneLink(*Doc, Doc->Sections[0].get(), LinkOf(EvenHeader, hfaCreate)));
    ASSERT_EQ(Script.Questions.size(), 1u);
    EXPECT_EQ(Script.Questions[0].Text,
              "This header cannot be created because currently no page of the required type belongs to Section 1.\r"
              "Please create the required page type for Section 1, and try again.");
    EXPECT_EQ(Doc->EditedHeaderFooter, nullptr);
    EXPECT_EQ(Doc->Sections[0]->HeaderFooters[EvenHeader], nullptr);
    EXPECT_EQ(test::WriteToMemory(*Doc), Before);
    // An undo step left behind by the attempt would give the user an undo that changes nothing.
    // This also relies on loading and on setting FacingPages directly to record no step.
    EXPECT_EQ(Doc->NewestOperation(), nullptr) << "nothing left to undo";
}

TEST_F(SectionPane, DeletingAHeaderUndoesInOneStep) {
    auto Doc = SectionsDoc("\\pard one\\par\\sect\\sectd\\sbkpage{\\header \\pard Second head\\par}\\pard two\\par");
    TSection* Second = Doc->Sections[1].get();
    ASSERT_NE(Second->HeaderFooters[OddHeader], nullptr);
    // The caret goes into the first section, after "on" of "one". The deletion happens in the
    // second section and so has no reason to move it.
    Doc->MoveCaretTo(0, 2, 0, 0);
    const std::string Before = test::WriteToMemory(*Doc);
    ASSERT_TRUE(RunSectionPaneLink(*Doc, Second, LinkOf(OddHeader, hfaDelete)));
    EXPECT_EQ(Second->HeaderFooters[OddHeader], nullptr);
    // Looks for the text in the written document, so the story itself must be gone and not merely
    // the section's pointer to it.
    EXPECT_EQ(test::WriteToMemory(*Doc).find("Second head"), std::string::npos);
    EXPECT_EQ(Doc->Caret.Par, 0);
    EXPECT_EQ(Doc->Caret.Offset, 2) << "the caret stays where it was";
    EXPECT_STREQ(OperationName(Doc->NewestOperation()->NameIndex), "format sections");
    Doc->Undo(true);
    EXPECT_EQ(test::WriteToMemory(*Doc), Before);
    EXPECT_NE(Doc->Sections[1]->HeaderFooters[OddHeader], nullptr);
    // A gone section does nothing.
    TSection Stray(Doc.get());
    // Stray is built for this document but is not in its Sections list, like a section that went
    // away while an old link still names it. The result is false here, where a handled link gives
    // true.
    EXPECT_FALSE(RunHeaderFooterLink(*Doc, &Stray, OddHeader, hfaDelete));
}

TEST_F(SectionPane, AStoryNoPageShowsIsPreviewedInItsOwnWindow) {
    std::vector<WideString> Previewed;
    // Takes the place of the preview window and keeps the main text of the document it would show.
    // The story's text must therefore have been put into the preview document's main text, not
    // into a header there.
    SectionStoryHooks().ShowPreview = [&Previewed](TDoc& Preview) {
        Previewed.push_back(Preview.GetRangeTextW(Preview.GetMainTextRange(), 0));
    };
    // A first-page header while the section has no first page of its own: asked first.
    auto Doc = SectionsDoc("\\pard one\\par\\sect\\sectd\\sbkpage{\\headerf \\pard Title head\\par}\\pard two\\par");
    TSection* Second = Doc->Sections[1].get();
    ASSERT_NE(Second->HeaderFooters[FirstHeader], nullptr);
    ASSERT_FALSE(Second->PageParams.TitlePage);
    {
        TMessageBoxScript Script({mrNo});
        ASSERT_TRUE(RunSectionPaneLink(*Doc, Second, LinkOf(FirstHeader, hfaView)));
        ASSERT_EQ(Script.Questions.size(), 1u);
        EXPECT_EQ(Script.Questions[0].OptionalId, 44);
        EXPECT_NE(Script.Questions[0].Text.find("Would you like to preview the contents of this header"), std::string::npos);
        // The answer No must stop before the hook is called, so the list stays empty.
        EXPECT_TRUE(Previewed.empty());
    }
    {
        TMessageBoxScript Script({mrYes});
        RunSectionPaneLink(*Doc, Second, LinkOf(FirstHeader, hfaView));
        ASSERT_EQ(Previewed.size(), 1u);
        // Searches instead of comparing, since the preview's main text may hold more than the
        // header's words.
        EXPECT_NE(Previewed[0].find(u"Title head"), WideString::npos);
    }
    // After a continuous break the preview opens at once.
    auto Cont = SectionsDoc("\\pard one\\par\\sect\\sectd\\sbknone{\\header \\pard Unused head\\par}\\pard two\\par");
    // The section starts in the middle of page 1, whose header belongs to the first section, so no
    // page shows "Unused head". The script has no answers because no question may come.
    TMessageBoxScript Script;
    RunSectionPaneLink(*Cont, Cont->Sections[1].get(), LinkOf(OddHeader, hfaView));
    EXPECT_TRUE(Script.Questions.empty());
    // One entry is left from the Yes above and one is new; the No added none.
    ASSERT_EQ(Previewed.size(), 2u);
    EXPECT_NE(Previewed[1].find(u"Unused head"), WideString::npos);
}

// ---- A new story edited in the document window ------------------------------------

// The ink inside a page's header box, as the view paints the page.
int32_t HeaderInk(TDoc& Doc, int32_t PageIndex) {
    // Paints the page into a bitmap and counts the pixels in the header box that differ from the
    // paper colour. A page without a header box gives -1, which no real count can be.
    TPage& Page = *Doc.PageList[size_t(PageIndex)];
    const int32_t W = Page.PixelRect.Right - Page.PixelRect.Left, H = Page.PixelRect.Bottom - Page.PixelRect.Top;
    // The page is painted one pixel in from the bitmap's corner, and the two extra pixels leave
    // room for that on both sides.
    TServiceBitmap Bitmap(W + 2, H + 2);
    RenderPage(Doc, Page, Bitmap, 1, 1);
    // GDI may hold drawing calls back in a batch. They must be finished before the bits are read
    // directly, or the count could miss some of the text.
    GdiFlush();
    if (!Page.HeaderBox) return -1;
    const TRect& B = Page.HeaderBox->PixelRect;
    // The middle of the page stands for the paper. This holds as long as the test pages carry only
    // a few short lines near the top; text at that point would turn the count round.
    const uint32_t Paper = Bitmap.Bits()[size_t(H / 2) * size_t(Bitmap.Width) + size_t(W / 2)];
    int32_t Ink = 0;
    // Because of the one pixel shift, box row B.Top lies on bitmap row B.Top + 1. Starting at
    // B.Top + 2 skips the box's first row, and stopping before B.Bottom - 1 leaves out its last
    // two, so the box's edges don't count as text.
    for (int32_t Y = B.Top + 2; Y < B.Bottom - 1; ++Y)
        for (int32_t X = B.Left + 1; X < B.Right; ++X)
            if (Bitmap.Bits()[size_t(Y) * size_t(Bitmap.Width) + size_t(X)] != Paper) ++Ink;
    return Ink;
}

// Adds a document shown in a real window. Both are members, so they are released in a fixed order
// even when an ASSERT leaves the test early.
class SectionPaneWindow : public SectionPane {
protected:
    std::unique_ptr<TDoc> Doc;
    TDocForm* Form = nullptr;
    // Read when the fixture is built, which is before a test body can change the global.
    bool SavedSuppressed = MessageBoxesSuppressed;
    void TearDown() override {
        // The form shows the document, so it goes first. Deleting a null form does nothing, which
        // covers a test that stopped before making one.
        delete Form;
        Doc.reset();
        MessageBoxesSuppressed = SavedSuppressed;
        SectionPane::TearDown();
    }
    // Sends a key press and a release for each character straight to the form, so the typing
    // doesn't depend on which window the system has active. It handles plain ASCII only.
    void Type(const char* Text) {
        for (const char* C = Text; *C; ++C) {
            // Qt's key codes for letters are those of the capitals: 'a' is 97 and becomes 65,
            // Qt::Key_A. The event's text still holds the small letter, and that is what is typed.
            const int Key = (*C >= 'a' && *C <= 'z') ? *C - 32 : *C;
            QKeyEvent Press(QEvent::KeyPress, Key, Qt::NoModifier, QString(QChar(*C)));
            QApplication::sendEvent(Form, &Press);
            QKeyEvent Release(QEvent::KeyRelease, Key, Qt::NoModifier, QString(QChar(*C)));
            QApplication::sendEvent(Form, &Release);
        }
    }
};

// Editing starts on the page that shows the story, whether from the pane's Create
// link or from the Header & Footer command: the view goes to that page, and what
// is typed shows in the page's box, however often the page is painted (its footer
// too, which once took the header's lines away) and whatever pagination runs.
TEST_F(SectionPaneWindow, WhatIsTypedIntoANewStoryShowsOnItsPage) {
    // Page is the expected page, counted from 0. Each section has two pages, so the sections own
    // pages 0 and 1, 2 and 3, 4 and 5. The link goes to the first page of section 2, the command
    // to the caret's page.
    const struct {
        const char* Path;
        int32_t Page;
        std::function<void(TDoc&)> Start;
    } Cases[] = {
        {"the pane's Create link", 2,
         [](TDoc& D) { ASSERT_TRUE(RunSectionPaneLink(D, D.Sections[1].get(), LinkOf(OddHeader, hfaCreate))); }},
        {"the Header & Footer command on the last page", 5,
         [](TDoc& D) {
             // Puts the caret just before the mark of the last main paragraph, which lies on page
             // 5, because the command edits the header of the page the caret is on.
             D.MoveCaretTo(D.LastParOfStory(stMain), D.ParLength(D.LastParOfStory(stMain)) - 1, 0, 0);
             D.ToggleHeaderFooterEditing(nullptr, 0, TDocPos{UnsetInt32, 0, 0, 0});
         }},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Path);
        // The form of the previous case must go before the assignment to Doc destroys the document
        // it shows. Setting Form to null keeps TearDown from deleting it again if an ASSERT fails
        // before a new form is made.
        delete Form;
        Form = nullptr;
        Doc = SectionsDoc("\\pard one\\par\\page one more\\par\\sect\\sectd\\sbkpage\\pard two\\par\\page two more\\par"
                          "\\sect\\sectd\\sbkpage\\pard three\\par\\page three more\\par");
        ASSERT_EQ(Doc->Sections.size(), 3u);
        MessageBoxesSuppressed = true;
        Form = test::ShowFocusedDocForm(*Doc, 700, 500);
        ASSERT_EQ(Doc->PageCount(), 6);
        C.Start(*Doc);
        // An ASSERT that fails inside Start leaves only the lambda, so the test itself has to
        // check here that editing began.
        ASSERT_NE(Doc->EditedHeaderFooter, nullptr);
        ASSERT_EQ(Doc->HeaderFooterEditPage, C.Page);
        TPage& Page = *Doc->PageList[size_t(C.Page)];
        ASSERT_EQ(Page.HeaderField, Doc->EditedHeaderFooter);
        // The view shows the box.
        const int32_t Top = Page.PixelRect.Top + Page.HeaderBox->PixelRect.Top;
        // The box's rectangle counts from the top of its page and the page's from the top of the
        // document. The sum can be compared with the scroll origin and the view's height.
        const int32_t Bottom = Page.PixelRect.Top + Page.HeaderBox->PixelRect.Bottom;
        EXPECT_GE(Top, Doc->ScrollOrigin.Y);
        EXPECT_LE(Bottom, Doc->ScrollOrigin.Y + Doc->ViewSize.Cy);
        // Measures the box before typing. Whatever marks an empty box shows are in this figure, so
        // later counts are judged against it and not against zero.
        const int32_t Empty = HeaderInk(*Doc, C.Page);

        Type("Own head");
        QApplication::processEvents();
        // Grabbing the form makes it paint now, so the checks below see the state after a real
        // paint of the view.
        Form->grab();
        EXPECT_EQ(StoryText(*Doc, Doc->EditedHeaderFooter), u"Own head");
        ASSERT_EQ(Doc->HeaderFooterEditPage, C.Page);
        // The page is looked up again because typing can lay the document out anew, and the
        // reference taken before may then stand for an old page.
        TPage& Shown = *Doc->PageList[size_t(C.Page)];
        const std::vector<TLine*> Lines = Shown.HeaderBox->CollectLines(0);
        ASSERT_EQ(Lines.size(), 1u) << "the box holds the story's live line";
        EXPECT_EQ(Doc->PageOfLine(Lines[0]), C.Page);
        // Painted twice, since the first paint could leave the box without its lines for the
        // second. The margin of 40 pixels is more than a stray dot, and eight characters exceed it
        // easily.
        for (int Paint = 0; Paint < 2; ++Paint) EXPECT_GT(HeaderInk(*Doc, C.Page), Empty + 40) << "paint " << Paint;
        // The whole document laid out again: the page is new, the text still shows.
        Doc->RelayoutAll();
        Doc->PaginateAll();
        // If the new pagination ended the editing, the left side becomes -1 and the check fails
        // without a page being looked up.
        ASSERT_EQ(Doc->EditedHeaderFooter ? Doc->HeaderFooterEditPage : -1, C.Page);
        EXPECT_GT(HeaderInk(*Doc, C.Page), Empty + 40) << "after a new pagination";
        Doc->ToggleHeaderFooterEditing(nullptr, 0, TDocPos{UnsetInt32, 0, 0, 0});
    }
}

// ---- The report's notes that need every page made --------------------------------

std::string ReportOf(TDoc& Doc, int32_t Index) {
    // All eight bits are set so that no category the user has switched off hides a note, and the
    // user's choice is put back before returning. ShowHyperText turns the control codes into marks
    // such as <12>, which the expected strings can spell out.
    const uint8_t Saved = Options.Internal.SectMan_PropCategories;
    Options.Internal.SectMan_PropCategories = 255;
    const std::string Text = ShowHyperText(BuildSectionReport(Doc, Index));
    Options.Internal.SectMan_PropCategories = Saved;
    return Text;
}

TEST_F(SectionPane, TheReportNotesBottomFootnotesAndStoriesNoPageUses) {
    // The second section follows a continuous break and would share the page of the first one's
    // footnote; the third starts on a new page. The bottom note is therefore due for the first
    // pair only.
    auto Doc = SectionsDoc("\\pard one{\\chftn{\\footnote \\pard \\chftn  Foot text\\par}}\\par\\sect\\sectd\\sbknone"
                           "{\\headerf \\pard Title head\\par}\\pard two\\par\\sect\\sectd\\sbkpage\\pard three\\par");
    ASSERT_EQ(Doc->Sections.size(), 3u);
    // Set on the first section alone, so the second section's report has to find it by looking at
    // its neighbour.
    Doc->Sections[0]->FootnoteSettings.Placement = 1;
    const std::string Bottom = "includes bottom-aligned footnotes on its last page";
    const std::string Unused = "<15><12>Note:<12> currently, none of the document pages use this header.<15>";
    // Which page is a section's last is known only when all pages are made, so the report must
    // stay silent until then.
    EXPECT_EQ(ReportOf(*Doc, 1).find(Bottom), std::string::npos) << "not before every page is made";
    Doc->PaginateAll();
    ASSERT_TRUE(Doc->Switch(dsPaginationComplete));
    const std::string Second = ReportOf(*Doc, 1), First = ReportOf(*Doc, 0), Third = ReportOf(*Doc, 2);
    // Each of the two reports links to the other section and names its own in plain text, hence
    // the link around Section 1 here and around Section 2 in the first report.
    EXPECT_NE(Second.find("<12>Note:<12> <1><2>46<3>Section 1<1> " + Bottom + ". To avoid mixing footnotes from "
                          "different sections on the same page, Section 2 will start on a new page"),
              std::string::npos)
        << Second;
    EXPECT_NE(First.find("<12>Note:<12> Section 1 " + Bottom + ". To avoid mixing footnotes from different sections "
                         "on the same page, <1><2>47<3>Section 2<1> will start on a new page"),
              std::string::npos)
        << First;
    EXPECT_EQ(Third.find(Bottom), std::string::npos) << "a page break after the second section";
    // The third section has its own first-page header, but no first page of its own.
    auto Own = SectionsDoc("\\pard one\\par\\sect\\sectd\\sbkpage{\\headerf \\pard Title head\\par}"
                           "{\\header \\pard Odd head\\par}\\pard two\\par");
    Own->PaginateAll();
    const std::string Report = ReportOf(*Own, 1);
    ASSERT_NE(Report.find("First Page header."), std::string::npos);
    // The note is searched together with the links before it, which ties it to the First Page
    // header and not to some other one.
    EXPECT_NE(Report.find("First Page header. " + std::string("<1><2>35<3>View<nbsp>/<nbsp>Edit<1> or <1><2>37<3>Delete<1> ") + Unused),
              std::string::npos)
        << Report;
    // Unused begins with <15>, so that mark right after the Delete link would be the start of the
    // note.
    EXPECT_EQ(Report.find("Odd Page header. <1><2>23<3>View<nbsp>/<nbsp>Edit<1> or <1><2>25<3>Delete<1> <15>"),
              std::string::npos)
        << "the odd pages show theirs";
    // No pages made in the draft view: no note.
    Own->SetViewMode(1);
    EXPECT_EQ(ReportOf(*Own, 1).find(Unused), std::string::npos);
}

// ---- The pane: break menu and hover preview ------------------------------------

TEST_F(SectionPane, TheBreakLinkMenuChangesTheBreakBeforeTheSection) {
    // Installed before the menu is used, since choosing one of its items changes the document
    // through the commands.
    InstallFormatObjectCommands();
    auto Doc = SectionsDoc("\\pard one\\par\\sect\\sectd\\sbkpage\\pard two\\par");
    SetActiveDoc(Doc.get());
    ASSERT_TRUE(RunSectionPaneLink(*Doc, Doc->Sections[1].get(), srlBreakBefore));
    EXPECT_EQ(Doc->Caret.Par, Doc->Sections[0]->LastPar) << "before the mark that ends the first section";
    TSectionPanel Panel;
    QMenu* Menu = Panel.PopupBreakMenu(QPoint(0, 0));
    ASSERT_NE(Menu, nullptr);
    QStringList Texts;
    QAction* Odd = nullptr;
    for (QAction* A : Menu->actions()) {
        Texts << A->text();
        // The item is found by its text, in which the ampersand marks the shortcut letter and has
        // to be included.
        if (A->text() == "&Odd Page") Odd = A;
    }
    EXPECT_EQ(Texts, (QStringList{"&Continuous", "&Next Page", "&Even Page", "&Odd Page"}));
    ASSERT_NE(Odd, nullptr);
    Odd->trigger();
    Menu->close();
    Doc->UpdateSectionRanges();
    // The kind of a break is kept with the section that the break ends. Changing the break before
    // Section 2 therefore shows in Sections[0].
    EXPECT_EQ(Doc->Sections[0]->SectFormat.BreakKind, sbOddPage);
}

TEST_F(SectionPane, HoveringASectionRowPreviewsItsParagraphs) {
    auto Doc = SectionsDoc("\\pard one\\par\\sect\\sectd\\sbkpage\\pard two\\par three\\par");
    SetActiveDoc(Doc.get());
    TSectionPanel Panel;
    RefreshSectionsPane(Doc.get(), Panel);
    ASSERT_EQ(Panel.SectionLst->count(), 2);
    Panel.PreviewSectionRow(1);
    THighlightState& H = HighlightState(*Doc);
    // A Stage other than 0 means that a preview is running, and 0 that there is none.
    ASSERT_NE(H.Stage, 0);
    TDocRange Shown;
    H.Fragment->GetExtent(Shown);
    const TSection& S = *Doc->Sections[1];
    // The section has two paragraphs, so a preview of only the first or of only the row's line
    // would fail on the end of the range.
    EXPECT_EQ(Shown.Start.Par, S.FirstPar);
    EXPECT_EQ(Shown.Start.Offset, 0);
    EXPECT_EQ(Shown.End.Par, S.LastPar);
    Panel.PreviewSectionRow(-1);
    EXPECT_EQ(H.Stage, 0) << "off a row the preview ends";
    // The pane's memory is kept per document outside the panel, so it is dropped before the
    // document goes.
    ForgetPaneMemory(*Doc);
}

TEST_F(SectionPane, AScrolledSectionListKeepsItsFirstRowPerDocument) {
    std::string Body;
    // Twelve sections and the last paragraph's own make the 13 rows expected below.
    for (int I = 0; I < 12; ++I) Body += "\\pard s\\par\\sect\\sectd\\sbkpage";
    auto A = SectionsDoc(Body + "\\pard last\\par"), B = SectionsDoc(Body + "\\pard last\\par");
    SetActiveDoc(A.get());
    TSectionPanel Panel;
    Panel.resize(200, 300);
    Panel.show();
    RefreshSectionsPane(A.get(), Panel);
    ASSERT_EQ(Panel.SectionLst->count(), 13);
    // With at most 7 of the 13 rows in view, row 6 can still be scrolled to the top (13 - 7 = 6).
    // A taller list would stop earlier and spoil the test.
    ASSERT_LT(Panel.VisibleRows(), 8);
    Panel.SectionLst->setCurrentRow(8);   // the user highlights Section 9
    // This refresh comes before the scroll, so that the scroll is the last thing done to the list
    // when the refresh under test runs.
    RefreshSectionsPane(A.get(), Panel);
    Panel.SectionLst->verticalScrollBar()->setValue(6);   // and scrolls
    ASSERT_EQ(Panel.TopRow(), 6);
    RefreshSectionsPane(A.get(), Panel);
    EXPECT_EQ(Panel.TopRow(), 6) << "the refresh keeps the user's scroll";
    SetActiveDoc(B.get());
    RefreshSectionsPane(B.get(), Panel);
    // The second document has not been shown yet and starts at its first row, although both lists
    // have the same length.
    EXPECT_EQ(Panel.TopRow(), 0);
    SetActiveDoc(A.get());
    RefreshSectionsPane(A.get(), Panel);
    EXPECT_EQ(Panel.TopRow(), 6) << "back in the first document";
    // The highlighted row comes back as well as the scroll; row 8 is Section 9.
    EXPECT_EQ(Panel.ItemIndex(), 8);
    ForgetPaneMemory(*A);
    ForgetPaneMemory(*B);
}

TEST_F(SectionPane, TheReportKeepsItsScrollPerDocument) {
    // Both documents give the same report text: only the remembered line tells
    // them apart.
    const std::string Body = "\\pard one\\par\\sect\\sectd\\sbkpage\\pard two\\par";
    auto A = SectionsDoc(Body), B = SectionsDoc(Body);
    SetActiveDoc(A.get());
    TSectionPanel Panel;
    // Small enough that the report doesn't fit and its scroll bar is needed, which the ASSERT
    // below makes sure of.
    Panel.resize(200, 260);
    Panel.show();
    RefreshSectionsPane(A.get(), Panel);
    ASSERT_TRUE(Panel.PropBox->ScrollBar->isVisible()) << "the report must be longer than its box";
    Panel.PropBox->ScrollBar->SetPosition(7);   // the user scrolls the report
    ASSERT_EQ(Panel.ReportTopLine(), 7);
    RefreshSectionsPane(A.get(), Panel);
    EXPECT_EQ(*Panel.PropBox->TopLine, 7) << "the refresh keeps the user's scroll";
    SetActiveDoc(B.get());
    RefreshSectionsPane(B.get(), Panel);
    EXPECT_EQ(*Panel.PropBox->TopLine, 0);
    Panel.PropBox->ScrollBar->SetPosition(3);
    SetActiveDoc(A.get());
    RefreshSectionsPane(A.get(), Panel);
    EXPECT_EQ(*Panel.PropBox->TopLine, 7) << "back in the first document";
    // The box's top line and the scroll bar's position are separate values and must agree after
    // the return.
    EXPECT_EQ(Panel.PropBox->ScrollBar->Position, 7);
    SetActiveDoc(B.get());
    RefreshSectionsPane(B.get(), Panel);
    EXPECT_EQ(*Panel.PropBox->TopLine, 3);
    ForgetPaneMemory(*A);
    ForgetPaneMemory(*B);
}

// ---- The Selection pane --------------------------------------------------------

TEST(SelectionPane, RowTextsStopAtAHundredCharactersAndRowsEndWithDots) {
    auto Doc = test::MakeEditableDoc();
    ASSERT_TRUE(OpenRtfText(*Doc, "{\\rtf1\\ansi " + std::string(150, 'x') + "\\par}"));
    // One below, one at and one above the limit: 101 characters are cut to 100, while the shorter
    // two come back whole.
    for (int32_t N : {99, 100, 101}) {
        TDocRange R;
        RangeFromOffsets(0, 0, 0, N, R);
        EXPECT_EQ(SelectionRowText(*Doc, R).size(), size_t(std::min(N, SelRowTextLimit))) << N;
    }
    // One unit per character, a row 100 units wide.
    auto Width = [](const WideString& T) { return int(T.size()); };
    const struct {
        size_t Length;
        // At 101 units the row is one too wide. The three dots need 3 of the 100 units, so 97
        // characters remain.
        WideString Shown;
    } Cases[] = {{99, WideString(99, u'y')}, {100, WideString(100, u'y')}, {101, WideString(97, u'y') + u"..."}};
    for (const auto& C : Cases) EXPECT_EQ(FitRowTextWithEllipsis(WideString(C.Length, u'y'), 100, Width), C.Shown) << C.Length;
    // The dots are shown even where they are wider than the row, 3 units against 2.
    EXPECT_EQ(FitRowTextWithEllipsis(u"abcdef", 2, Width), u"...") << "nothing left but the dots";
}

TEST(SelectionPane, HoveringARowPreviewsItsFragmentFromTheUsersSelection) {
    auto Doc = test::MakeEditableDoc();
    ASSERT_TRUE(OpenRtfText(*Doc, "{\\rtf1\\ansi alpha beta\\par gamma delta\\par}"));
    Doc->SetSwitch(dsHeadless, false);
    SetActiveDoc(Doc.get());
    Doc->Selection->SetSingleRange(0, 0, 0, 5);
    TDocRange Second;
    // In "gamma delta" the space is at offset 5, so 6 to 11 is "delta".
    RangeFromOffsets(1, 6, 1, 11, Second);
    Doc->Selection->InsertRange(1, Second);
    TSelPanel Panel;
    Panel.Refresh(Doc.get());
    ASSERT_EQ(Panel.FragmentLstBx->count(), 2);
    EXPECT_EQ(Panel.FragmentTexts, (std::vector<WideString>{u"alpha", u"delta"}));
    THighlightState& H = HighlightState(*Doc);
    Panel.PreviewRow(1);
    ASSERT_NE(H.Stage, 0);
    TDocRange Shown;
    H.Fragment->GetExtent(Shown);
    EXPECT_EQ(Shown.Start.Par, 1);
    EXPECT_EQ(Shown.Start.Offset, 6);
    // While the preview shows, the rows still stand for the user's selection.
    Doc->AdvanceHoverPreview();
    // The preview selects a single range, so a refresh that read it would leave one row where two
    // are expected.
    Panel.Refresh(Doc.get());
    EXPECT_EQ(Panel.FragmentLstBx->count(), 2) << "no refresh from the previewed selection";
    Panel.PreviewRow(0);
    H.Fragment->GetExtent(Shown);
    EXPECT_EQ(Shown.Start.Par, 0);
    EXPECT_EQ(Shown.End.Offset, 5);
    // Only rows 0 and 1 exist, so row 5 counts as no row and ends the preview.
    Panel.PreviewRow(5);
    EXPECT_EQ(H.Stage, 0);
    EXPECT_EQ(Doc->Selection->RangeCount(), 2) << "the selection comes back";
    // This test has no fixture to clear the global pointer, so it does so while Doc still exists.
    SetActiveDoc(nullptr);
}

// ---- The Control Board's personalisation frame ---------------------------------

TEST(ControlBoardHighlight, TheFrameIsPaintedOnlyWhileTheBoardIsDiscussed) {
    // Declared before the board, so the board is destroyed first and leaves its parent. The other
    // way round the parent would delete a child that lives on the stack.
    QWidget Parent;
    TControlBoard Board(&Parent, 0);
    Board.resize(200, 300);
    const uint8_t Saved = PersonalizeFlashFlags;
    // Paints onto plain white and returns the top left pixel. The frame runs through that corner,
    // so one pixel tells whether it was drawn.
    auto Corner = [&Board] {
        QImage Image(Board.size(), QImage::Format_RGB32);
        Image.fill(Qt::white);
        QPainter Painter(&Image);
        Board.PaintHighlight(Painter);
        return Image.pixelColor(0, 0);
    };
    PersonalizeFlashFlags = 0;
    EXPECT_EQ(Corner(), QColor(Qt::white));
    PersonalizeFlashFlags = pfDocBar;
    EXPECT_EQ(Corner(), QColor(Qt::white)) << "another element is discussed";
    PersonalizeFlashFlags = pfControlBoard;
    EXPECT_EQ(Corner(), QColor(255, 0, 0));
    PersonalizeFlashFlags = Saved;
}

} // namespace QV_FILE_NS
} // namespace qv
