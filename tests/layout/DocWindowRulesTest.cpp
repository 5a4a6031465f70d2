// The document window's rules that need no window: the merged context menu's
// slots, the sections a click collects, the right click that moves the caret,
// the close question, the minimum size and the split panes.
#include "document/Doc.h"
#include "document/Operations.h"
#include "layout/ContextMenu.h"
#include "layout/DocDrop.h"
#include "layout/DocFormFrame.h"
#include "foundation/Options.h"
#include "layout/DocMouse.h"
#include "tests/layout/HitTestSupport.h"

namespace qv {
namespace QV_FILE_NS {

// Expects FIELD, HLINK and TOC to follow each other directly, while any other two neighbouring
// sections have one extra entry between them.
TEST(ContextMenuSlots, FieldHyperlinkAndTocFormOneBlock) {
    using V = std::vector<std::string>;
    EXPECT_EQ(ContextMenuSlots(csClipboard | csTextFormat), (V{"CLIPBRD", "", "TXTFMT"}));
    EXPECT_EQ(ContextMenuSlots(csClipboard | csField | csHyperlink | csToc), (V{"CLIPBRD", "", "FIELD", "HLINK", "TOC"}));
    // Without FIELD the block simply starts at HLINK, and the extra entry returns between TOC and
    // TABLE, which belong to different blocks.
    EXPECT_EQ(ContextMenuSlots(csClipboard | csHyperlink | csToc | csTable), (V{"CLIPBRD", "", "HLINK", "TOC", "", "TABLE"}));
    // However many sections apply, every one is shown (the list grows past ten slots).
    EXPECT_EQ(ContextMenuSlots(0xFFFF),
              (V{"CLIPBRD", "", "TXTFMT", "", "PIC", "", "HR", "", "FIELD", "HLINK", "TOC", "", "FOOTNOTE", "", "ENDNOTE",
                 "", "FOOTENDNOTE", "", "BLIST", "", "NLIST", "", "TABLE", "", "INDEX", "", "HEADING", "", "DROPCAP"}));
    // Sections that don't apply leave no trace: the first and last ones shown together still have
    // a single entry between them.
    EXPECT_EQ(ContextMenuSlots(csClipboard | csDropCap), (V{"CLIPBRD", "", "DROPCAP"}));
}

// Drives TDocMouse with a recording host. Host is declared before Mouse because members are
// constructed in declaration order and Mouse is initialised with Host.
class RightClick : public test::HitFixture {
protected:
    class THost : public TDocMouseHost {
    public:
        std::vector<std::string> Shown;
        TPoint ShownAt{-1, -1};
        // Set by a test to steer the click, whereas Shown, ShownAt and SpellingShown record what
        // the click led to.
        bool Misspelled = false;
        bool SpellingShown = false;
        void ShowContextMenu(TPoint Screen, const std::vector<std::string>& Slots) override {
            Shown = Slots;
            ShownAt = Screen;
        }
        bool CaretOnMisspelledWord() override { return Misspelled; }
        void ShowSpellingMenu(const TDocPos&) override { SpellingShown = true; }
    } Host;
    TDocMouse Mouse{Doc, Host};

    // Offset counts from the start of the paragraph's first line. The extra pixel puts the point
    // just past the character boundary, so that a click at offset 12 resolves to 12 and not to its
    // left neighbour.
    TPoint At(int32_t Par, int32_t Offset) {
        TLine& L = LineOf(Par, 0);
        return TPoint{BoundaryX(L, Offset) + 1, LineMidY(L)};
    }
};

TEST_F(RightClick, OutsideTheSelectionMovesTheCaretInsideKeepsIt) {
    Text(0, "some words to click on");
    Layout();
    // The selection covers the start of the paragraph up to offset 4, so the click at 2 falls
    // inside it and the one at 12 outside.
    Doc.SelectRange(0, 0, 0, 4, 0);
    Mouse.RightButtonDown(mkRight, At(0, 2), false);
    EXPECT_TRUE(Doc.HasSelection());
    EXPECT_EQ(Host.Shown, (std::vector<std::string>{"CLIPBRD", "", "TXTFMT"}));
    // Emptied so that the check after the next click can't pass on the menu recorded by the
    // previous one.
    Host.Shown.clear();
    Mouse.RightButtonDown(mkRight, At(0, 12), false);
    EXPECT_FALSE(Doc.HasSelection());
    EXPECT_EQ(Doc.Caret.Offset, 12);
    EXPECT_FALSE(Host.Shown.empty());
    // On a flagged word the spelling popup replaces the menu.
    Host.Shown.clear();
    Host.Misspelled = true;
    Mouse.RightButtonDown(mkRight, At(0, 12), false);
    EXPECT_TRUE(Host.SpellingShown);
    EXPECT_TRUE(Host.Shown.empty());
    // No position (the gray area): no menu.
    Host.Misspelled = false;
    // Misspelled has to be off again here, or an empty Shown could also mean that the spelling
    // popup took the menu's place.
    Mouse.RightButtonDown(mkRight, TPoint{2, 2}, false);
    EXPECT_TRUE(Host.Shown.empty());
}

TEST_F(RightClick, TheMenuKeyOpensTheMenuAtTheCaret) {
    Text(0, "some words to click on");
    Layout();
    Doc.Selection->Clear();
    Doc.MoveCaretTo(0, 12, 0, -1);
    Mouse.KeyboardContextMenu();
    ASSERT_FALSE(Host.Shown.empty());
    EXPECT_EQ(Doc.Caret.Offset, 12) << "the caret stays";
    TLine& L = LineOf(0, 0);
    const TPoint Caret = At(0, 12);
    // At returns a point one pixel right of the boundary, so the tolerance of 2 allows for that
    // offset. Vertically, any point from the line's top to its bottom will do.
    EXPECT_NEAR(Host.ShownAt.X, Caret.X, 2);
    EXPECT_GE(Host.ShownAt.Y, LineTopY(L));
    EXPECT_LE(Host.ShownAt.Y, LineTopY(L) + L.PixelHeight());
}

TEST(DocWindowSize, TheOuterSizeStopsAtOneHundredPixels) {
    // Each dimension is limited by itself: 40 is raised to 100 while 300 passes unchanged.
    const TSize S = ClampDocWindowSize(TSize{40, 300});
    EXPECT_EQ(S.Cx, 100);
    EXPECT_EQ(S.Cy, 300);
}

TEST(SplitPanes, TheActivePaneIsCountedFromItsEnd) {
    TRect Active, Inactive, Bar;
    const TRect View{0, 0, 404, 300};
    // Without a split the position 5000 has no effect: the active pane takes the whole view and
    // the other has no width.
    GetPaneRects(View, false, true, 5000, false, Active, Inactive, Bar);
    EXPECT_EQ(Active.Right, 404);
    EXPECT_EQ(Inactive.Right - Inactive.Left, 0);
    // The position is in ten-thousandths of the space left beside the 4 pixel bar: (404 - 4) *
    // 2500 / 10000 = 100, so the bar spans 100 to 104.
    GetPaneRects(View, true, true, 2500, false, Active, Inactive, Bar);
    EXPECT_EQ(Active.Left, 0);
    EXPECT_EQ(Active.Right, 100);
    EXPECT_EQ(Bar.Left, 100);
    EXPECT_EQ(Bar.Right, 104);
    EXPECT_EQ(Inactive.Left, 104);
    EXPECT_EQ(Inactive.Right, 404);
    // The last flag swaps the panes' roles but not the geometry: the bar stays at 100 and the
    // active pane is now the one behind it.
    GetPaneRects(View, true, true, 2500, true, Active, Inactive, Bar);
    EXPECT_EQ(Active.Left, 104);
    EXPECT_EQ(Active.Right, 404);
    EXPECT_EQ(Bar.Left, 100);
    EXPECT_EQ(Inactive.Right, 100);
    // Stacked panes divide the height.
    GetPaneRects(TRect{0, 0, 300, 204}, true, false, 5000, false, Active, Inactive, Bar);
    // (204 - 4) * 5000 / 10000 = 100, with the bar from 100 to 104.
    EXPECT_EQ(Active.Bottom, 100);
    EXPECT_EQ(Inactive.Top, 104);
}

TEST(CloseQuery, CancelKeepsTheWindowAndAFailedSaveToo) {
    auto Doc = test::MakeEditableDoc();
    Doc->DocFileName = "Letter.rtf";
    Doc->Modified = 1;
    int32_t Answer = saCancel, Asked = 0;
    bool Saved = false, SaveSucceeds = false;
    TCloseQueryContext C;
    // Both callbacks capture by reference, so changing Answer or SaveSucceeds between the calls
    // steers the same context.
    C.Ask = [&](const std::string& Q) {
        ++Asked;
        EXPECT_EQ(Q, "Document \"Letter.rtf\" has been modified. Save changes?");
        return Answer;
    };
    C.Save = [&] {
        Saved = true;
        return SaveSucceeds;
    };
    EXPECT_FALSE(DocFormCloseQuery(*Doc, C));
    Answer = saYes;
    // Yes alone isn't enough to close: the result of Save decides, and it is still false here.
    EXPECT_FALSE(DocFormCloseQuery(*Doc, C));
    EXPECT_TRUE(Saved);
    SaveSucceeds = true;
    EXPECT_TRUE(DocFormCloseQuery(*Doc, C));
    Answer = saNo;
    EXPECT_TRUE(DocFormCloseQuery(*Doc, C));
    // One question for each call so far: Cancel, Yes with a failed save, Yes with a good one, and
    // No. The Save callback leaves Modified alone.
    EXPECT_EQ(Asked, 4);
    // Busy: never; closing all quietly: always, without asking.
    C.Busy = true;
    EXPECT_FALSE(DocFormCloseQuery(*Doc, C));
    C.Busy = false;
    C.ClosingAllQuietly = true;
    // The document is still marked as modified, so it is this flag that skips the question.
    EXPECT_TRUE(DocFormCloseQuery(*Doc, C));
    EXPECT_EQ(Asked, 4);
    // An unmodified document closes without the question.
    C.ClosingAllQuietly = false;
    Doc->Modified = 0;
    EXPECT_TRUE(DocFormCloseQuery(*Doc, C));
    EXPECT_EQ(Asked, 4);
}

} // namespace
} // namespace qv

namespace qv {
namespace QV_FILE_NS {

// Options is global, so the flags are copied when the fixture is constructed and put back after
// the test; otherwise the bit changed below would leak into other tests.
class DropRules : public testing::Test {
protected:
    int32_t Saved = Options.Edit.Flags;
    void TearDown() override { Options.Edit.Flags = Saved; }
};

TEST_F(DropRules, EffectsAcceptanceAndActions) {
    Options.Edit.Flags |= 0x1;
    const TDropOffer Text = OfferOfFormats({"text/plain"}, true, true);
    // The first flag says whether the source allows a move. It is false here, which is why this
    // offer ends as a copy even with no key held.
    const TDropOffer Files = OfferOfFormats({"text/uri-list"}, false, true);
    const TDropOffer Clip = OfferOfFormats({"application/x-quenvale-cliplib"}, true, true);
    const TDropOffer Image = OfferOfFormats({"image/png"}, true, true);
    EXPECT_TRUE(DropAccepted(Text));
    EXPECT_TRUE(DropAccepted(Files));
    EXPECT_FALSE(DropAccepted(Image));
    // Ctrl alone copies, Shift+Ctrl moves, a source without move copies.
    struct TCase {
        TDropOffer Offer;
        bool Shift, Ctrl;
        int32_t Effect;
    };
    for (const TCase& C : {TCase{Text, false, false, dkMove}, TCase{Text, false, true, dkCopy}, TCase{Text, true, true, dkMove},
                           TCase{Files, false, false, dkCopy}})
        EXPECT_EQ(DropEffectFor(C.Offer, DropAccepted(C.Offer), C.Shift, C.Ctrl), C.Effect) << C.Shift << C.Ctrl;
    // The source allows both effects, but an offer that isn't accepted gets none.
    EXPECT_EQ(DropEffectFor(Image, DropAccepted(Image), false, false), dkNone);
    // The drop: Paste, Insert clip, files as content or, with Ctrl, as hyperlinks.
    EXPECT_EQ(DropActionFor(Text, false).Command, 3360);
    EXPECT_EQ(DropActionFor(Clip, false).Command, 5200);
    EXPECT_EQ(DropActionFor(Files, false).FilesMode, 1);
    EXPECT_EQ(DropActionFor(Files, true).FilesMode, 2);
    // With drag-and-drop editing off every drop is refused.
    Options.Edit.Flags &= ~int32_t(0x1);
    // The option is read at the time of the call: this same offer was accepted above while the bit
    // was set.
    EXPECT_FALSE(DropAccepted(Text));
    EXPECT_EQ(DropEffectFor(Text, DropAccepted(Text), false, false), dkNone);
}

TEST(DroppedFileLists, OnlyLocalFilesAreTaken) {
    // Lines may end in CRLF or LF alone. The # line, the http address, the file on another host,
    // the cut-off escape %2 and the encoded NUL are each dropped without stopping the rest;
    // localhost counts as local, and %20 becomes a space.
    const std::vector<std::string> Paths =
        ParseUriList("# dragged\r\nfile:///home/user/Letter%20one.rtf\r\nhttp://example.org/a\r\nfile://server/share/b\r\n"
                     "file://localhost/tmp/c.txt\nfile:///bad%2\nfile:///nul%00x\n");
    EXPECT_EQ(Paths, (std::vector<std::string>{"/home/user/Letter one.rtf", "/tmp/c.txt"}));
}

TEST(DragStatus, TextsFollowTheKindOfDrag) {
    // The second flag outweighs the effect: dkMove is passed, yet the text speaks of copying. The
    // next call differs only in that flag and gets the move text.
    EXPECT_EQ(DragStatusText(true, true, false, dkMove), "Copy to where?");
    EXPECT_EQ(DragStatusText(true, false, false, dkMove), "Move to where?   Hold the Ctrl key down to copy.");
    // The third flag selects the insert wording; with it off, the same dkCopy effect reads as a
    // plain copy.
    EXPECT_EQ(DragStatusText(false, false, true, dkCopy), "Insert to where?");
    EXPECT_EQ(DragStatusText(false, false, false, dkCopy), "Copy to where?");
}

} // namespace
} // namespace qv
