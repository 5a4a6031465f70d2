// The view and window commands on real documents and windows: the enabled
// rules with their reasons, the side panel's pane moves, the zoom presets, the
// window elements, full screen, minimising and side-by-side viewing, the main
// menu's window list for ten documents, and cascading and tiling windows opened
// maximised. A real main window leaves its document-window factory behind: a
// process of their own.
#include "tests/shell/ShellTestSupport.h"

#include "commands/CheckedState.h"
#include "commands/Command.h"
#include "commands/Menus.h"
#include "commands/ValuedCommands.h"
#include "commands/ViewCommands.h"
#include "commands/WindowCommands.h"
#include "document/Services.h"
#include "files/DocFormats.h"
#include "layout/DocForm.h"
#include "layout/DocFormFrame.h"
#include "layout/DocFormMouse.h"
#include "shell/DocListForm.h"
#include "shell/DocumentMenus.h"
#include "shell/FrameBars.h"
#include "shell/FrameCommands.h"
#include "shell/IdleWork.h"
#include "shell/Main.h"
#include "shell/MainForm.h"
#include "tests/foundation/WindowTestSupport.h"

#include <QAction>
#include <QApplication>
#include <QListWidget>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>

namespace qv::test {
namespace QV_FILE_NS {

// Runs commands by number, through CommandManager or directly through ExecuteViewCommand, and
// reads the outcome from options, documents, window placements and scripted questions. The
// fixtures build a main window and a document dispatcher in SetUp and have to take them apart in
// TearDown, because these are global, as are the hooks and view settings that tests replace.
// NewDoc leaves the new document active, and commands that need a document work on the active one.
// Dialogs are replaced by lambdas that count and answer, and this recorder takes the place of the
// zoom command.
class VcRecordingValued : public TValuedCommandGroup {
public:
    std::vector<int32_t>* Values = nullptr;
    // The value arrives as an untyped pointer to a 32-bit number and is copied at once. Other ids
    // and calls without a value are ignored.
    void Execute(int32_t Id, const void* Value) override {
        if (Id == cmZoom && Value) Values->push_back(*static_cast<const int32_t*>(Value));
    }
};

// Has the main window, the dispatcher and the frame commands, but not the loaded menus and frame
// bars that WindowMenuIsolated adds.
class ViewCommandsIsolated : public TShellFixture {
protected:
    void SetUp() override {
        TShellFixture::SetUp();
        // Window and dispatcher have to exist before they can be connected, and the commands are
        // installed last, on top of the finished pair.
        CreateMainForm();
        CreateDocDispatcher();
        ConnectDispatcherToFrame();
        MainForm()->Widget()->resize(900, 700);
        MainForm()->Show();
        InstallFrameCommands();
        InstallCheckedState();
    }
    void TearDown() override {
        // A failed test can leave full screen on. It is enough to drop the flag, as the window is
        // freed below and needs no placements back.
        if (MainForm() && MainForm()->FullScreen) MainForm()->FullScreen = false;
        RemoveFrameCommands();
        // A test may have stored a lambda here that refers to its own local variables, and these
        // are gone by now.
        CommandHooks().IsChecked = nullptr;
        FreeDocDispatcher();
        FreeMainForm();
        DocFormMouseHooks() = TDocFormMouseHooks{};
        DocFormFrameHooks() = TDocFormFrameHooks{};
        SetActiveDoc(nullptr);
        // The two view sets belong to the program, not to the fixture, and the window element
        // commands change them. Putting fixed values back keeps the tests independent of their
        // order.
        OptionsHolder().NormalView = TViewSettings{0, 0, 3, 1, 0};
        OptionsHolder().PreviewView = TViewSettings{0, 0, 2, 1, 3};
        TShellFixture::TearDown();
    }
    TDoc* NewDoc() {
        EXPECT_TRUE(DocDispatcher()->NewDocument("", dfRtf, 0));
        // New documents are added at the end of the list, so back() is the one just made.
        return DocDispatcher()->Documents().back();
    }
    static bool Enabled(int32_t Id, uint8_t& Reason) {
        // The reason belongs to the query made before it, so the two calls have to stay together
        // and in this order.
        const bool On = CommandManager().IsEnabled(Id);
        Reason = CommandManager().Reason(0);
        return On;
    }
    static TDocWindowPlacement PlacementOf(TDoc& Doc) {
        TDocWindowPlacement P;
        MainForm()->GetDocWindowPlacement(Doc, P.ShowState, P.Normal);
        return P;
    }
    // In these tests state 0 is a normal window and state 2 a maximised one; Normal is the
    // rectangle in the order left, top, right, bottom.
    static void Place(TDoc& Doc, int32_t State, const TRect& Normal) {
        MainForm()->SetDocWindowPlacement(Doc, State, Normal);
    }
};

TEST_F(ViewCommandsIsolated, EnabledRulesAndTheirReasons) {
    TDoc* Doc = NewDoc();
    // Setup brings the document and the options into the state of the case. Reason is compared
    // only where the command is expected to be disabled.
    struct TCase {
        const char* Name;
        std::function<void(TDoc&)> Setup;
        int32_t Id;
        bool Enabled;
        uint8_t Reason;
    };
    auto Mode = [](uint8_t M) { return [M](TDoc& D) { D.ViewMode = M; }; };
    auto Preview = [](TDoc& D) { D.PrintPreview = true; };
    auto FullScreen = [](TDoc&) { MainForm()->FullScreen = true; };
    // Replaces the heading list by fixed answers: 6582 needs rows and CanPromote, 6583 needs rows
    // and CanDemote, other ids need rows alone. The lambdas copy these values, as they are called
    // after Map has returned.
    auto Map = [](bool HasRows, bool CanPromote, bool CanDemote, int32_t Levels) {
        return [=](TDoc&) {
            Options.View.DocMap_Lvls = Levels;
            ViewCommandServices().DocMapExists = [] { return true; };
            ViewCommandServices().DocMapCommandEnabled = [=](int32_t Id) {
                return Id == 6582 ? HasRows && CanPromote : Id == 6583 ? HasRows && CanDemote : HasRows;
            };
        };
    };
    auto Nothing = [](TDoc&) {};
    // Levels counts from zero: 0 stands for level 1 only, 1 for levels 1 to 2 and 4 for levels 1
    // to 5, and each of the three has its own reason (59, 60, 61) when there are no headings. With
    // headings present, the reason depends on the move that is not possible: 62 for promoting, 63
    // for demoting.
    const TCase Cases[] = {
        {"special symbols", Nothing, 6000, true, 0},
        {"special symbols in print preview", Preview, 6000, false, 26},
        {"page borders in draft", Mode(1), 6020, false, 3},
        {"ruler wrapped to the window", Mode(2), 6060, false, 28},
        {"vertical ruler in draft", Mode(1), 6065, false, 3},
        {"text width wrapped to the window", Mode(2), 6171, false, 28},
        {"page width in draft", Mode(1), 6170, false, 3},
        {"white space in draft", Mode(1), 8110, false, 3},
        {"draft view in print preview", Preview, 8100, false, 26},
        {"ruler in full screen", FullScreen, 6060, false, 27},
        {"status bar in full screen", FullScreen, 6140, false, 27},
        {"toolbars in full screen", FullScreen, 6071, false, 27},
        {"board in full screen", FullScreen, 6500, false, 27},
        {"hide text without a header", Nothing, 7300, false, 93},
        {"show next without a header", Nothing, 7401, false, 93},
        {"same as previous without a header", Nothing, 7340, false, 93},
        {"more selections without one", Nothing, 8050, false, 7},
        {"close spotlight while off", Nothing, 8122, false, 104},
        {"swap panes without a split", Nothing, 8126, false, 106},
        {"split is always there", Nothing, 8125, true, 0},
        {"map pane not made", Nothing, 6570, false, 0},
        {"map without headings, level 1 only", Map(false, true, true, 0), 6582, false, 59},
        {"map without headings, levels 1 to 2", Map(false, true, true, 1), 6575, false, 60},
        {"map without headings, levels 1 to 5", Map(false, true, true, 4), 6580, false, 61},
        {"promote at level 1", Map(true, false, true, 8), 6582, false, 62},
        {"demote at the deepest level", Map(true, true, false, 8), 6583, false, 63},
        {"delete headings", Map(true, true, true, 8), 6570, true, 0},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        // Each case starts from the same state. A view mode, preview, full screen or map service
        // left over from the case before could disable the command for a different reason.
        Doc->ViewMode = 0;
        Doc->PrintPreview = false;
        MainForm()->FullScreen = false;
        Options.View.DocMap_Lvls = 8;
        ViewCommandServices().DocMapExists = nullptr;
        ViewCommandServices().DocMapCommandEnabled = nullptr;
        C.Setup(*Doc);
        uint8_t Reason = 255;
        EXPECT_EQ(Enabled(C.Id, Reason), C.Enabled);
        if (!C.Enabled) {
            EXPECT_EQ(Reason, C.Reason);
        }
    }
    Doc->ViewMode = 0;
    Doc->PrintPreview = false;
    MainForm()->FullScreen = false;

    // Without a document only the commands that need none are left.
    SetActiveDoc(nullptr);
    uint8_t Reason = 255;
    EXPECT_FALSE(Enabled(6000, Reason));
    // A missing document is reported with 0, that is, without a reason of its own.
    EXPECT_EQ(Reason, 0);
    EXPECT_TRUE(Enabled(7000, Reason));
    EXPECT_TRUE(Enabled(8121, Reason));
    EXPECT_TRUE(Enabled(6424, Reason));
    // With a document 8125 passed the table above; without one it is off.
    EXPECT_FALSE(Enabled(8125, Reason));
}

TEST_F(ViewCommandsIsolated, ZoomPresetsSendTheirValuesToTheZoomCommand) {
    NewDoc();
    // Remembers whether a group was installed before, which decides at the end whether one has to
    // come back.
    const bool HadValued = !CommandManager().GroupMissingFor(cmZoom);
    std::vector<int32_t> Values;
    auto Group = std::make_unique<VcRecordingValued>();
    // The group holds a pointer to this local vector, so it has to be taken out before the test
    // returns.
    Group->Values = &Values;
    CommandManager().SetValuedGroup(206000, std::move(Group));
    // The five ids are consecutive. The first four send 1 to 4 in the upper 16 bits, so 6172 gives
    // 3 * 0x10000 = 0x30000; 6174 sends the plain number 100.
    for (int32_t Id = 6170; Id <= 6174; ++Id) CommandManager().ExecuteCommand(Id);
    EXPECT_EQ(Values, (std::vector<int32_t>{0x10000, 0x20000, 0x30000, 0x40000, 100}));
    // nullptr removes the recorder and leaves the range without a group, so InstallValuedCommands
    // has to fill it again if it was filled before.
    CommandManager().SetValuedGroup(206000, nullptr);
    if (HadValued) InstallValuedCommands();
}

TEST_F(ViewCommandsIsolated, PaneCommandsKeepTheBoardsConsistent) {
    NewDoc();
    // In DisCBTabs a set bit hides the pane with that number, and 0x7FF covers the 11 panes 0 to
    // 10.
    TViewOptions& V = Options.View;
    // Hiding the last shown pane leaves Headings shown.
    V.CBAlign = 0;
    // Taking out bit 4 leaves pane 4 as the only one shown: 0x7FF & ~0x10 = 0x7EF.
    V.DisCBTabs = 0x7FF & ~(1 << 4);
    V.CBTab = 4;
    CommandManager().ExecuteCommand(6424);
    // Pane 4 is hidden as asked, and pane 0 comes up in its place, so the board is not left empty.
    EXPECT_EQ(V.DisCBTabs & 1, 0);
    EXPECT_NE(V.DisCBTabs & (1 << 4), 0);

    // The last pane of the first board moved to the second gives the second board up.
    V.CBAlign = 2;
    // CBAlign 2 means two boards. CBTabs2 marks the panes of the second, and CBTab holds the
    // current pane of the first board in its low word and that of the second in its high word: 3 |
    // (7 << 16) = 0x70003.
    V.DisCBTabs = 0x7FF & ~((1 << 3) | (1 << 7));
    V.CBTabs2 = 1 << 7;
    V.CBTab = 3 | (7 << 16);
    // Moving pane 3 would leave the first board without a pane. Instead one board remains: CBAlign
    // drops to 1, CBTabs2 is cleared and the moved pane is the current one.
    CommandManager().ExecuteCommand(6450 + 3);
    EXPECT_EQ(V.CBAlign, 1);
    EXPECT_EQ(V.CBTabs2, 0);
    EXPECT_EQ(V.CBTab & 0xFFFF, 3);

    // "Left & Right" without hidden panes takes the five highest but the current one.
    V.CBAlign = 0;
    V.DisCBTabs = 0;
    V.CBTabs2 = 0;
    V.CBTab = 10;
    V.ControlBoard = 1;
    CommandManager().ExecuteCommand(6507);
    EXPECT_EQ(V.CBAlign, 2);
    // Counting down from pane 10 and leaving that one out, as it is current, gives 9, 8, 7, 6 and
    // 5: 0x200 + 0x100 + 0x80 + 0x40 + 0x20 = 0x3E0.
    EXPECT_EQ(V.CBTabs2, 0x3E0);   // panes 5 to 9
}

TEST_F(ViewCommandsIsolated, WindowElementsGoToTheSetOfTheCurrentMode) {
    TDoc* Doc = NewDoc();
    Options.View.Ruler = 0;
    // The change has to arrive in two places: in Options.View, which is in force now, and in the
    // stored set of the current mode.
    CommandManager().ExecuteCommand(6060);
    EXPECT_EQ(Options.View.Ruler, 1);
    EXPECT_EQ(OptionsHolder().NormalView.Ruler, 1);
    CommandManager().ExecuteCommand(6081);
    EXPECT_EQ(OptionsHolder().NormalView.ScrollBars, 1);

    // From here on the same command has to write to the preview set, which it picks by this flag
    // of the active document.
    Doc->PrintPreview = true;
    CommandManager().ExecuteCommand(6060);
    EXPECT_EQ(OptionsHolder().PreviewView.Ruler, 1);
    EXPECT_EQ(OptionsHolder().NormalView.Ruler, 1);   // the editing set keeps its own
    Doc->PrintPreview = false;

    const uint16_t Flags = Options.View.Flags;
    CommandManager().ExecuteCommand(6000);
    // The command flips bit 0x40 and leaves the other flags alone, so a second run brings the old
    // value back.
    EXPECT_EQ(Options.View.Flags, Flags ^ 0x40);
    CommandManager().ExecuteCommand(6000);
    EXPECT_EQ(Options.View.Flags, Flags);
}

TEST_F(ViewCommandsIsolated, FullScreenGivesTheWindowsTheirPlacementsBack) {
    TDoc* A = NewDoc();
    TDoc* B = NewDoc();
    TDoc* C = NewDoc();
    Place(*A, 0, TRect{10, 10, 310, 210});
    Place(*B, 0, TRect{40, 50, 440, 350});
    Place(*C, 0, TRect{70, 80, 370, 280});
    // The placements are read back rather than taken from the rectangles above, so an adjustment
    // made by the window itself would not disturb the comparison.
    const TDocWindowPlacement SavedA = PlacementOf(*A), SavedB = PlacementOf(*B);
    // The same command enters full screen and leaves it again.
    CommandManager().ExecuteCommand(7000);
    ASSERT_TRUE(MainForm()->FullScreen);
    // A window closed meanwhile is skipped.
    DocDispatcher()->RemoveDoc(C, true);
    // Leaving goes through placements remembered on entry. The document C no longer exists, so
    // nothing may be applied to it.
    CommandManager().ExecuteCommand(7000);
    EXPECT_FALSE(MainForm()->FullScreen);
    const TDocWindowPlacement NowA = PlacementOf(*A), NowB = PlacementOf(*B);
    EXPECT_EQ(NowA.ShowState, SavedA.ShowState);
    EXPECT_EQ(NowB.ShowState, SavedB.ShowState);
    // Between them the checks cover all four edges: left and bottom on one window, top and right
    // on the other.
    EXPECT_EQ(NowA.Normal.Left, SavedA.Normal.Left);
    EXPECT_EQ(NowA.Normal.Bottom, SavedA.Normal.Bottom);
    EXPECT_EQ(NowB.Normal.Top, SavedB.Normal.Top);
    EXPECT_EQ(NowB.Normal.Right, SavedB.Normal.Right);
}

TEST_F(ViewCommandsIsolated, FullScreenKeepsOneMaximisedWindowMaximised) {
    TDoc* A = NewDoc();
    // The rectangle is the one for the window when it is not maximised; leaving full screen must
    // not fall back to it.
    Place(*A, 2, TRect{10, 10, 310, 210});
    ASSERT_TRUE(MainForm()->IsDocWindowMaximized(*A));
    CommandManager().ExecuteCommand(7000);
    EXPECT_TRUE(MainForm()->IsDocWindowMaximized(*A));
    CommandManager().ExecuteCommand(7000);
    EXPECT_TRUE(MainForm()->IsDocWindowMaximized(*A));
    EXPECT_FALSE(MainForm()->FullScreen);
}

TEST_F(ViewCommandsIsolated, SpotlightAsksForItsSettingsOnlyTheFirstTime) {
    TDoc* Doc = NewDoc();
    int Runs = 0;
    bool Answer = false;
    // Takes the place of the dialog: it counts its runs, clears bit 0x80 in the settings passed in
    // and in the options, and reports a cancel, as Answer stays false.
    ViewCommandServices().RunSpotlightDialog = [&](uint16_t& Settings, int32_t&) {
        ++Runs;
        Settings &= uint16_t(~0x80);
        Options.View.Spotlight &= uint16_t(~0x80);
        return Answer;
    };
    // 201 contains bit 0x80, which asks for the dialog. The first run leaves 201 - 128 = 73, so
    // the second command goes straight to the spotlight.
    Options.View.Spotlight = 201;
    CommandManager().ExecuteCommand(8120);   // cancelled: nothing else happens
    EXPECT_EQ(Runs, 1);
    EXPECT_FALSE(Doc->SpotlightActive());
    CommandManager().ExecuteCommand(8120);   // chosen now: no dialog
    EXPECT_EQ(Runs, 1);
    EXPECT_TRUE(Doc->SpotlightActive());
    uint8_t Reason = 255;
    EXPECT_TRUE(Enabled(8122, Reason));
    CommandManager().ExecuteCommand(8122);
    EXPECT_FALSE(Doc->SpotlightActive());
}

TEST_F(ViewCommandsIsolated, SameAsPreviousAsksOnlyWhenTheHeaderIsItsOwn) {
    TDoc* Doc = NewDoc();
    uint8_t Checked = 1;
    // The tick of 7340 tells whether the header is linked to the previous section. The lambda
    // refers to the variable, so changing Checked later changes the answer.
    CommandHooks().IsChecked = [&Checked](int32_t Id) -> uint8_t { return Id == 7340 ? Checked : 0; };
    // Counted before either call, so the comparison at the end covers the silent run as well as
    // the one answered with No.
    const size_t Steps = Doc->UndoList.size();
    // Linked to the previous section already: the edit runs without a question.
    ExecuteViewCommand(7340);
    EXPECT_TRUE(QuestionTexts().empty());
    // Its own header: the question, and No changes nothing.
    Checked = 0;
    // With the tick gone the header counts as the section's own, and giving it up would lose its
    // text, hence the question.
    Answer({mrNo});
    ExecuteViewCommand(7340);
    EXPECT_EQ(QuestionTexts(), std::vector<std::string>{
                                   "Do you want to remove this header/footer and use that of the previous section instead?"});
    EXPECT_EQ(Script->Questions[0].Buttons, mbsYesNo);
    EXPECT_EQ(Doc->UndoList.size(), Steps);
    EXPECT_FALSE(Doc->Modified);
}

TEST_F(ViewCommandsIsolated, ShowHideDocumentTextFlipsTheDocumentsOwnSwitch) {
    TDoc* Other = NewDoc();
    TDoc* Doc = NewDoc();   // the active one
    // While no header is being edited 7300 is disabled with reason 93, so header editing is opened
    // first.
    Doc->ToggleHeaderFooterEditing(nullptr, 0, Doc->Caret);
    ASSERT_NE(Doc->EditedHeaderFooter, nullptr);
    ExecuteViewCommand(7300);
    EXPECT_TRUE(Doc->Switch(dsMainTextHidden));
    EXPECT_TRUE(DocTextHidden(*Doc));
    // The switch is kept in the document: the second document must not change along with the
    // active one.
    EXPECT_FALSE(DocTextHidden(*Other));
    ExecuteViewCommand(7300);
    EXPECT_FALSE(DocTextHidden(*Doc));
}

TEST_F(ViewCommandsIsolated, SelectionAndHeaderRulesGiveTheirReasons) {
    ASSERT_TRUE(DocDispatcher()->OpenFile(WriteRtf("two.rtf", "Hello world")));
    TDoc* Doc = ActiveDoc();
    ASSERT_NE(Doc, nullptr);
    // Lets the window finish opening, because the next rule depends on which part of the text is
    // in view.
    QApplication::processEvents();
    uint8_t Reason = 255;
    // More selections: nothing to show when all of the selection is in view.
    Doc->SelectRange(0, 0, 0, 5, 0);
    // A selection exists, so the reason is 10 and not the 7 that is given without one.
    EXPECT_FALSE(Enabled(8050, Reason));
    EXPECT_EQ(Reason, 10);
    // Same as previous: the first section has no previous one.
    Doc->ToggleHeaderFooterEditing(nullptr, 0, Doc->Caret);
    ASSERT_NE(Doc->EditedHeaderFooter, nullptr);
    // Likewise 33 instead of 93: a header is being edited now, but its section is the first.
    EXPECT_FALSE(Enabled(7340, Reason));
    EXPECT_EQ(Reason, 33);
    // Show next stays enabled although this document has a single section.
    EXPECT_TRUE(Enabled(7401, Reason));
}

TEST_F(ViewCommandsIsolated, WhiteSpaceKeepsTheLastVisiblePageWhereItWas) {
    std::string Text;
    // Explicit breaks before all pages but the first give six pages, however much room the text
    // itself takes.
    for (int N = 1; N <= 6; ++N) Text += (N > 1 ? "\\page " : "") + std::string("Page ") + std::to_string(N);
    ASSERT_TRUE(DocDispatcher()->OpenFile(WriteRtf("six.rtf", Text)));
    TDoc* Doc = ActiveDoc();
    ASSERT_NE(Doc, nullptr);
    // The rectangles of later pages are needed below, so all pages are laid out first.
    Doc->PaginateAll();
    QApplication::processEvents();
    TRect Page3{};
    // Pages count from 0, so index 2 is the third page. Scrolling to 150 below its top leaves two
    // whole pages above the view, whose white space will come and go.
    Doc->GetPageRect(2, Page3);
    Doc->ScrollVertTo(Page3.Top + 150);
    const int32_t Page = Doc->LastVisiblePage();
    // Distance from the top of the view to the top of the watched page. Page position and scroll
    // origin both change with the command; their difference must not.
    auto Height = [&] {
        TRect R{};
        Doc->GetPageRect(Page, R);
        return R.Top - Doc->ScrollOrigin.Y;
    };
    const int32_t Before = Height();
    // The first run hides the white space and the second shows it again; bit 0x08 is set while it
    // is hidden.
    for (bool Hidden : {true, false}) {
        SCOPED_TRACE(Hidden ? "white space hidden" : "white space shown");
        CommandManager().ExecuteCommand(8110);
        EXPECT_EQ((Options.View.Flags & 0x08) != 0, Hidden);
        EXPECT_EQ(Height(), Before);
    }
    // Hiding white space moved the pages: the scroll followed them.
    CommandManager().ExecuteCommand(8110);
    TRect Hidden3{};
    Doc->GetPageRect(2, Hidden3);
    // The pages above have become shorter, so the third starts higher up. This proves that the
    // distance stayed equal because the view scrolled, not because nothing had moved.
    EXPECT_LT(Hidden3.Top, Page3.Top);
    // The fourth run, which brings the flag back to its value at the start.
    CommandManager().ExecuteCommand(8110);
}

TEST_F(ViewCommandsIsolated, ShowNextLaysOutPagesUntilItFindsTheNextSection) {
    std::string Text = "{\\header\\pard First head\\par}";
    // Thirty pages belong to the first section and one to the second. Counted from 0, the second
    // section therefore begins on page 30.
    for (int N = 1; N <= 30; ++N) Text += (N > 1 ? "\\page " : "") + std::string("Page ") + std::to_string(N);
    Text += "\\sect\\sectd {\\header\\pard Second head\\par}Last page";
    ASSERT_TRUE(DocDispatcher()->OpenFile(WriteRtf("long.rtf", Text)));
    TDoc* Doc = ActiveDoc();
    ASSERT_NE(Doc, nullptr);
    Doc->RelayoutAll();
    Doc->Paginate(0, 2);
    // These two conditions make the test meaningful: if page 30 were laid out already, the command
    // would find it without having to paginate.
    ASSERT_FALSE(Doc->Switch(dsPaginationComplete));
    ASSERT_LT(Doc->PageCount(), 30);
    // Editing begins in the header of the first page, and the search for the next section starts
    // from there.
    Doc->ToggleHeaderFooterEditing(Doc->PageHeaderField(0), 0, Doc->Caret);
    ASSERT_NE(Doc->EditedHeaderFooter, nullptr);
    // The pages made so far all belong to the first section. The command has to go on laying out
    // pages until a new section turns up, instead of giving up at the last known page.
    ExecuteViewCommand(7401);
    EXPECT_EQ(Doc->HeaderFooterEditPage, 30);
    EXPECT_EQ(Doc->EditedHeaderFooter, Doc->PageHeaderField(30));
    EXPECT_NE(Doc->PageSection(30), Doc->PageSection(0));
    // And back: Show previous returns to the first section's header.
    ExecuteViewCommand(7400);
    // The way back ends on the first page of the first section, not on page 29 just before the
    // second.
    EXPECT_EQ(Doc->HeaderFooterEditPage, 0);
}

// ---------------------------------------------------------------------------
// Window commands

TEST_F(ViewCommandsIsolated, MinimiseAllAndItsUndo) {
    TDoc* A = NewDoc();
    TDoc* B = NewDoc();
    Place(*A, 0, TRect{10, 10, 310, 210});
    Place(*B, 0, TRect{40, 50, 440, 350});
    // Minimises both windows and remembers how they were for 90080. With none left to minimise,
    // the command is then disabled itself.
    CommandManager().ExecuteCommand(90060);
    EXPECT_TRUE(MainForm()->IsDocWindowMinimized(*A));
    EXPECT_TRUE(MainForm()->IsDocWindowMinimized(*B));
    uint8_t Reason = 255;
    EXPECT_FALSE(Enabled(90060, Reason));
    EXPECT_EQ(Reason, 84);
    // The user restores one meanwhile and moves it; it keeps what it has now.
    Place(*A, 0, TRect{100, 100, 300, 300});
    // Restoring one window by hand does not use up the undo, as the other is still minimised.
    ASSERT_TRUE(Enabled(90080, Reason));
    CommandManager().ExecuteCommand(90080);
    EXPECT_FALSE(MainForm()->IsDocWindowMinimized(*B));
    EXPECT_EQ(PlacementOf(*B).ShowState, 0);
    // The left edge is the new 100 and not the remembered 10: a window restored by the user is
    // left alone.
    EXPECT_EQ(PlacementOf(*A).Normal.Left, 100);
    // A single use empties what was remembered, so the undo is off again.
    EXPECT_FALSE(Enabled(90080, Reason));
    EXPECT_EQ(Reason, 85);
}

TEST_F(ViewCommandsIsolated, ActivateByNumberNeedsThatManyDocuments) {
    for (int I = 0; I < 4; ++I) NewDoc();
    uint8_t Reason = 255;
    // The ids count on from 90105 for the first document: with four documents 90108 is the last
    // that has one, and 90109 would need a fifth.
    EXPECT_TRUE(Enabled(90108, Reason));
    EXPECT_FALSE(Enabled(90109, Reason));
    EXPECT_EQ(Reason, 105);
    // Number one means the first in the dispatcher's list, although the document opened last is
    // the active one.
    CommandManager().ExecuteCommand(90105);
    EXPECT_EQ(ActiveDoc(), DocDispatcher()->Documents()[0]);
}

TEST_F(ViewCommandsIsolated, SideBySideAsksOnlyWithMoreThanTwoDocuments) {
    TDoc* A = NewDoc();
    uint8_t Reason = 255;
    EXPECT_FALSE(Enabled(90400, Reason));
    EXPECT_EQ(Reason, 29);
    TDoc* B = NewDoc();
    int Asked = 0;
    TDoc* Choice = nullptr;
    // Takes the place of the list dialog and returns Choice, where nullptr means cancelled. The
    // active document has to be excluded, as it cannot be its own partner.
    WindowCommandServices().ChooseDocumentFromList = [&](const std::string& Caption, TDoc* Excluded, int32_t Help) {
        ++Asked;
        EXPECT_EQ(Caption, "View Side by Side With ...");
        EXPECT_EQ(Excluded, ActiveDoc());
        EXPECT_EQ(Help, 0);
        return Choice;
    };
    // The pair's commands have no pair to work on yet: disabled, with the reason.
    for (int32_t Id : {90405, 90406, 90407}) {
        EXPECT_FALSE(Enabled(Id, Reason)) << Id;
        EXPECT_EQ(Reason, drSideBySideOff) << Id;
    }
    EXPECT_EQ(std::string(DisableReasonPattern(drSideBySideOff)), "the side-by-side viewing is off");
    // The tiling option ("Internal" flag 0x80000, which the ticks read) is kept
    // for the pair to come.
    const int32_t Flags = Options.Internal.Flags;
    // 90402 sets the flag and 90403 clears it although no pair exists, and neither of them
    // switches the viewing on.
    CommandManager().ExecuteCommand(90402);
    EXPECT_NE(Options.Internal.Flags & 0x80000, 0);
    CommandManager().ExecuteCommand(90403);
    EXPECT_EQ(Options.Internal.Flags & 0x80000, 0);
    Options.Internal.Flags = Flags;
    EXPECT_FALSE(DocDispatcher()->SideBySideOn());

    // With two documents there is just one possible partner, so nobody is asked. The active
    // document becomes the first of the pair.
    CommandManager().ExecuteCommand(90400);
    EXPECT_EQ(Asked, 0);
    ASSERT_TRUE(DocDispatcher()->SideBySideOn());
    EXPECT_EQ(DocDispatcher()->SideBySideFirst(), B);
    EXPECT_EQ(DocDispatcher()->SideBySideSecond(), A);
    const TDocWindowPlacement First = PlacementOf(*B), Second = PlacementOf(*A);
    // Swaps the two documents. A second swap has to bring back both the order and the left edges
    // of the windows.
    CommandManager().ExecuteCommand(90406);
    EXPECT_EQ(DocDispatcher()->SideBySideFirst(), A);
    CommandManager().ExecuteCommand(90406);
    EXPECT_EQ(DocDispatcher()->SideBySideFirst(), B);
    EXPECT_EQ(PlacementOf(*B).Normal.Left, First.Normal.Left);
    EXPECT_EQ(PlacementOf(*A).Normal.Left, Second.Normal.Left);
    // The command that switched the viewing on also switches it off.
    CommandManager().ExecuteCommand(90400);
    EXPECT_FALSE(DocDispatcher()->SideBySideOn());

    // With a third document the partner is no longer obvious, so from here on the chooser is
    // called.
    TDoc* C = NewDoc();
    Choice = nullptr;   // cancelled
    CommandManager().ExecuteCommand(90400);
    EXPECT_EQ(Asked, 1);
    EXPECT_FALSE(DocDispatcher()->SideBySideOn());
    // The active document is again the first of the pair, and the one chosen from the list becomes
    // its partner.
    Choice = A;
    CommandManager().ExecuteCommand(90400);
    EXPECT_EQ(Asked, 2);
    EXPECT_TRUE(DocDispatcher()->SideBySideOn());
    EXPECT_EQ(DocDispatcher()->SideBySideFirst(), C);
    CommandManager().ExecuteCommand(90407);
    EXPECT_FALSE(DocDispatcher()->SideBySideOn());
}

// ---------------------------------------------------------------------------
// The document list dialog

TEST_F(ViewCommandsIsolated, DocumentListLeavesOutTheExcludedDocument) {
    TDoc* Only = NewDoc();
    {
        // Leaving out the one open document gives an empty list, and SelectedDoc then has to
        // return nullptr instead of reaching for a row.
        TDocListForm Form(nullptr, "View Side by Side With ...", Only, 0);
        EXPECT_EQ(Form.WndLstBx->count(), 0);
        EXPECT_EQ(Form.SelectedDoc(), nullptr);
    }
    // The click has to be arranged before the call, which comes back with its result only after
    // the dialog has been closed.
    WhenShown<TDocListForm>([](TDocListForm* F) { F->Buttons->Buttons[0]->Click(); });
    EXPECT_EQ(ChooseDocumentFromList("View Side by Side With ...", Only, 0), nullptr);
}

TEST_F(ViewCommandsIsolated, DocumentListShortensLongPaths) {
    TDoc* Doc = NewDoc();
    Options.General.Flags |= 0x08;   // captions with their folders
    // The finished path has 276 characters: 5 for "/home", 10 * 8 and 20 * 9 for the folders, and
    // 11 for "/Report.rtf".
    std::string Path = "/home";
    for (int I = 0; I < 30; ++I) Path += "/folder" + std::to_string(I);
    Path += "/Report.rtf";
    Doc->DocFileName = Path;
    // The name was put into the document directly, so the captions have to be renewed by hand.
    MainForm()->UpdateDocCaptions();
    TDocListForm Form(nullptr, "Activate Window", nullptr, 35000);
    ASSERT_EQ(Form.WndLstBx->count(), 1);
    const std::string Shown = Form.WndLstBx->item(0)->text().toStdString();
    // The cut is made in the middle: the beginning of the path and the whole file name stay
    // readable.
    EXPECT_NE(Shown.find("..."), std::string::npos);
    EXPECT_EQ(Shown.substr(0, 6), "/home/");
    EXPECT_EQ(Shown.substr(Shown.size() - 10), "Report.rtf");
    EXPECT_LT(Shown.size(), Path.size());
    // Shortening the text does not break the link between row and document. No row was clicked, so
    // one is selected from the start.
    EXPECT_EQ(Form.SelectedDoc(), Doc);
}

// ---- The window list of the main menu and the arrangements -----------------------
class WindowMenuIsolated : public TShellFixture {
protected:
    void SetUp() override {
        TShellFixture::SetUp();
        // Set before the main form and any document exist, so that the document windows open
        // maximised.
        Options.Maximize = 1;
        CreateMainForm();
        CreateDocDispatcher();
        ConnectDispatcherToFrame();
        // OpenedWindowItems searches the menu bar, so the menus have to be loaded here.
        MainForm()->LoadMenus();
        MainForm()->Widget()->resize(1000, 760);
        MainForm()->Show();
        InstallFrameCommands();
        InstallFrameBars();
    }
    void TearDown() override {
        // Bars and commands are removed before the dispatcher and the main form they work on are
        // freed.
        RemoveFrameBars();
        RemoveFrameCommands();
        FreeDocDispatcher();
        FreeMainForm();
        DocFormMouseHooks() = TDocFormMouseHooks{};
        DocFormFrameHooks() = TDocFormFrameHooks{};
        SetActiveDoc(nullptr);
        TShellFixture::TearDown();
    }
    TDoc* NewDoc() {
        EXPECT_TRUE(DocDispatcher()->NewDocument("", dfRtf, 0));
        // Lets the new window finish opening before a test looks at menus or geometry.
        QApplication::processEvents();
        return DocDispatcher()->Documents().back();
    }
    // The menu bar's View menu as it opens: the actions of the window items.
    static std::vector<QAction*> OpenedWindowItems() {
        QMenu* View = nullptr;
        for (QAction* A : MainForm()->Widget()->menuBar()->actions())
            if (A->text() == "&View") View = A->menu();
        if (!View) return {};
        // The window items are brought up to date when the menu is about to open. Sending the
        // signal does that without a popup on the screen.
        emit View->aboutToShow();
        std::vector<QAction*> Items;
        for (QAction* A : View->actions()) {
            const int Tag = A->data().toInt();
            // The nine numbered items have the tags 90105 to 90113 and "Other..." has 90100. Items
            // that are hidden do not count as listed.
            if (A->isVisible() && ((Tag >= 90105 && Tag <= 90113) || Tag == 90100)) Items.push_back(A);
        }
        return Items;
    }
    static QMdiArea* Area() { return MainForm()->Widget()->findChild<QMdiArea*>(); }
    static std::vector<QRect> Geometries() {
        std::vector<QRect> Out;
        // Activating another window does not change the creation order, so an index keeps meaning
        // the same window.
        for (QMdiSubWindow* Sub : Area()->subWindowList(QMdiArea::CreationOrder)) Out.push_back(Sub->geometry());
        return Out;
    }
};

TEST_F(WindowMenuIsolated, TenDocumentsGiveNineNumberedItemsAndOther) {
    for (int I = 0; I < 10; ++I) NewDoc();
    MainForm()->RefreshUI();
    const std::vector<QAction*> Listed = OpenedWindowItems();
    ASSERT_EQ(Listed.size(), 10u);
    const std::vector<TDoc*> Docs = DocDispatcher()->Documents();
    for (int N = 0; N < 9; ++N) {
        // Index and label differ by one: the item at index 2 has the tag 90107 and starts with "&3
        // ".
        EXPECT_EQ(Listed[size_t(N)]->data().toInt(), 90105 + N);
        EXPECT_TRUE(Listed[size_t(N)]->text().startsWith(QString("&%1 ").arg(N + 1))) << N;
        EXPECT_TRUE(Listed[size_t(N)]->isEnabled()) << N;
        EXPECT_FALSE(Listed[size_t(N)]->isChecked()) << N;
    }
    // The tenth document is active (opened last): "Other..." carries the check.
    EXPECT_EQ(Listed[9]->text(), "O&ther...");
    EXPECT_TRUE(Listed[9]->isEnabled());
    EXPECT_TRUE(Listed[9]->isChecked());

    // An item activates its document, and the list follows at the next refresh.
    Listed[2]->trigger();
    EXPECT_EQ(ActiveDoc(), Docs[2]);
    MainForm()->RefreshUI();
    const std::vector<QAction*> After = OpenedWindowItems();
    ASSERT_EQ(After.size(), 10u);
    EXPECT_TRUE(After[2]->isChecked());
    EXPECT_FALSE(After[9]->isChecked());
}

TEST_F(WindowMenuIsolated, CascadeAndTilesRightAfterOpeningMaximisedLeaveUsableWindows) {
    for (int I = 0; I < 3; ++I) NewDoc();
    // If the windows did not open maximised, the arrangements below would not be tested from the
    // state they are meant for.
    ASSERT_TRUE(MainForm()->IsDocWindowMaximized(*ActiveDoc()));
    const QSize Room = Area()->viewport()->size();
    // The checks for halves and thirds need a room of reasonable size to mean anything.
    ASSERT_GT(Room.width(), 400);
    ASSERT_GT(Room.height(), 300);
    const QRect Inside(QPoint(0, 0), Room);

    struct TCase {
        int32_t Id;
        const char* Name;
    };
    // Cascade comes twice: the second time it follows the tilings, and their narrow rectangles
    // must not carry over into it.
    for (const TCase& C : {TCase{90000, "cascade"}, TCase{90020, "tile horizontal"}, TCase{90040, "tile vertical"},
                           TCase{90000, "cascade again"}}) {
        SCOPED_TRACE(C.Name);
        // Each arrangement starts from maximised windows, as right after start-up.
        MainForm()->SetDocWindowPlacement(*ActiveDoc(), 2, TRect{});
        CommandManager().ExecuteCommand(C.Id);
        QApplication::processEvents();
        const std::vector<QRect> G = Geometries();
        ASSERT_EQ(G.size(), 3u);
        int Area = 0;
        for (const QRect& R : G) {
            EXPECT_TRUE(Inside.contains(R)) << R.x() << "," << R.y() << " " << R.width() << "x" << R.height();
            // The sum is used for the tilings below; cascaded windows overlap, so it says nothing
            // about them.
            Area += R.width() * R.height();
        }
        for (TDoc* Doc : DocDispatcher()->Documents()) {
            EXPECT_FALSE(MainForm()->IsDocWindowMaximized(*Doc));
            EXPECT_FALSE(MainForm()->IsDocWindowMinimized(*Doc));
        }
        if (C.Id == 90000) {
            // Overlapping, each one more than half the room in both directions.
            for (const QRect& R : G) {
                EXPECT_GT(R.width(), Room.width() / 2);
                EXPECT_GT(R.height(), Room.height() / 2);
            }
            EXPECT_NE(G[0].topLeft(), G[1].topLeft());
        } else {
            // Three bands that fill the room without overlapping.
            EXPECT_EQ(Area, Room.width() * Room.height());
            for (const QRect& R : G) {
                if (C.Id == 90020) {
                    EXPECT_EQ(R.width(), Room.width());
                    // A third is rounded down and one more pixel is allowed for: with a height of
                    // 700 the limit is 233 - 1 = 232.
                    EXPECT_GE(R.height(), Room.height() / 3 - 1);
                } else {
                    EXPECT_EQ(R.height(), Room.height());
                    EXPECT_GE(R.width(), Room.width() / 3 - 1);
                }
            }
        }
    }
}

} // namespace QV_FILE_NS
} // namespace qv::test
