// The status bar: which panels fit, the zoom slider, the texts and hints, the
// clicks of the panels, the blink of a reached writing target, the dotted frame
// of counts over several documents, the found-instances panel with its links,
// and the Customize Status Bar dialog.
#include "shell/StatusBar.h"

#include "foundation/HyperBoxControlsW.h"
#include "foundation/HyperText.h"
#include "foundation/Locale.h"
#include "foundation/Options.h"
#include "foundation/Utils.h"
#include "shell/CustomizeStatBarDlg.h"
#include "shell/StatusPanels.h"

#include <QApplication>
#include <QListWidget>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace qv {
namespace QV_FILE_NS {

// One bit per panel, bit number equal to panel number: 19 panels give 0x7FFFF. The count must stay
// below 32 for the shift to be valid.
constexpr uint32_t AllPanels = (1u << StatusPanelCount) - 1;

// The bar needs 596 + 262 + 15 = 873 pixels for everything. Panel 13 frees 101 with its separator,
// so 772 is the next width that fits; panel 12 frees 51, giving 721. The last case, 0x3FFF, is
// bits 0 to 13: panels above 13 are not hidden even at width 0.
TEST(StatusPanels, NarrowingBarHidesTheLeftPanelsFrom13Down) {
    const std::array<int32_t, StatusPanelCount>& W = StatusPanelDesignWidths;
    // All 19 shown: 596 + 262 pixels of panels and 15 separators.
    struct TCase {
        int32_t Width;
        uint32_t Hidden;
    };
    const TCase Cases[] = {
        {873, 0},
        {872, 1u << 13},                 // the target frees 101
        {772, 1u << 13},
        {771, (1u << 13) | (1u << 12)},  // then the speed
        {721, (1u << 13) | (1u << 12)},
        {720, (1u << 13) | (1u << 12) | (1u << 11)},
        {0, 0x3FFF},                     // the view buttons and the zoom stay
    };
    for (const TCase& C : Cases) EXPECT_EQ(ComputeHiddenPanels(AllPanels, W, C.Width), C.Hidden) << C.Width;
    // Panels not shown are never counted or hidden.
    const uint32_t Some = (1u << 0) | (1u << 13) | (1u << 17);
    // The three panels are 40, 100 and 150 wide and need two separators, so 292 pixels fit exactly
    // and 291 do not.
    EXPECT_EQ(ComputeHiddenPanels(Some, W, 40 + 100 + 150 + 2), 0u);
    EXPECT_EQ(ComputeHiddenPanels(Some, W, 40 + 100 + 150 + 1), 1u << 13);

    // The right group stands at the right edge; hidden panels have no rectangle.
    const uint32_t Hidden = ComputeHiddenPanels(AllPanels, W, 800);
    const TRect Zoom = StatusPanelRect(spZoom, AllPanels, Hidden, W, 800, 20);
    EXPECT_EQ(Zoom.Right, 800);
    // The right group is laid out from the right edge: the zoom text takes 800 - 40 = 760 to 800,
    // and the slider ends where it begins.
    EXPECT_EQ(Zoom.Left, 760);
    const TRect Slider = StatusPanelRect(spZoomSlider, AllPanels, Hidden, W, 800, 20);
    EXPECT_EQ(Slider.Right, 760);
    const TRect Target = StatusPanelRect(spWritingTarget, AllPanels, Hidden, W, 800, 20);
    // Callers recognise a hidden panel by its empty width, not by a special value.
    EXPECT_EQ(Target.Right, Target.Left);
    const TRect Second = StatusPanelRect(spCaretLine, AllPanels, Hidden, W, 800, 20);
    EXPECT_EQ(Second.Left, 41);   // after the first panel and its separator
    EXPECT_EQ(StatusPanelAtPoint(TPoint{45, 5}, AllPanels, Hidden, W, 800, 20), spCaretLine);
    // The right edge of a rectangle is outside it: the first panel covers 0 to 39, pixel 40 is the
    // separator, and the next panel starts at 41.
    EXPECT_EQ(StatusPanelAtPoint(TPoint{40, 5}, AllPanels, Hidden, W, 800, 20), NoStatusPanel);   // the separator
}

// A 150-pixel slider at x 0, margin 6, unit 1, 13-pixel font: buttons of 15,
// the track from 25 to 125 (half width 50, middle 75).
TZoomSlider TestSlider(int32_t Zoom = 100) { return GetZoomSliderParts(TRect{0, 1, 150, 20}, 6, 1, 13, Zoom); }

TEST(StatusPanels, ZoomAtXSnapsTheMiddleAndRoundsEachHalf) {
    const TZoomSlider S = TestSlider();
    ASSERT_EQ(S.TrackLeft, 25);
    ASSERT_EQ(S.HalfTrack, 50);
    // The halves have different scales: 50 pixels span 10 to 100 on the left and 100 to 500 on the
    // right. X 50 is halfway on the left, hence 55. On the right both inner cases give the ten
    // above the linear value: X 100 is 300 and gives 310, X 78 is 124 and gives 130. Outside the
    // track the value stays at the end.
    const std::pair<int32_t, int32_t> Cases[] = {
        {75, 100}, {73, 100}, {77, 100},   // within 2 units of the middle
        {25, 10}, {0, 10},                 // the left end
        {125, 500}, {149, 500},            // the right end
        {50, 55}, {40, 35}, {72, 95},      // left half: multiples of 5
        {100, 310}, {78, 130},             // right half: multiples of 10
    };
    for (auto [X, Zoom] : Cases) EXPECT_EQ(ZoomAtX(S, X), Zoom) << X;
    // A slider narrower than its buttons has no track: no division by zero.
    const TZoomSlider Narrow = GetZoomSliderParts(TRect{0, 1, 20, 20}, 6, 1, 13, 100);
    EXPECT_EQ(Narrow.HalfTrack, 0);
    // Without a track there is no position to measure, and the result is the neutral 100.
    EXPECT_EQ(ZoomAtX(Narrow, 10), 100);
}

TEST(StatusPanels, SliderPartsAndSteps) {
    const TZoomSlider S = TestSlider(100);
    // The thumb is tested before the track it lies on, the plus button first.
    EXPECT_EQ(ZoomSliderPartAt(S, TPoint{75, 10}), zsThumb);
    EXPECT_EQ(ZoomSliderPartAt(S, TPoint{60, 10}), zsTrack);
    EXPECT_EQ(ZoomSliderPartAt(S, TPoint{60, 4}), zsNone);   // the track reaches less far up than the buttons
    EXPECT_EQ(ZoomSliderPartAt(S, TPoint{10, 4}), zsMinus);
    EXPECT_EQ(ZoomSliderPartAt(S, TPoint{140, 10}), zsPlus);
    // The thumb follows the zoom on either side of the middle.
    EXPECT_EQ(TestSlider(500).Parts[zsThumb].Left, 125 - 2);
    EXPECT_EQ(TestSlider(10).Parts[zsThumb].Left, 25 - 2);
    EXPECT_EQ(TestSlider(300).Parts[zsThumb].Left, 75 + 25 - 2);

    // A step does not leave the range of 10 to 500, and a part that is not a button returns the
    // zoom unchanged.
    EXPECT_EQ(StepZoomValue(zsMinus, 15), 10);
    EXPECT_EQ(StepZoomValue(zsMinus, 10), 10);
    EXPECT_EQ(StepZoomValue(zsPlus, 495), 500);
    EXPECT_EQ(StepZoomValue(zsPlus, 100), 110);
    EXPECT_EQ(StepZoomValue(zsThumb, 100), 100);

    // The bar has 20 cells and a fraction of a cell is dropped: 1 of 3 is 6.67 cells and shows 6.
    // An empty range gives 0 instead of a division by zero.
    EXPECT_EQ(ProgressCells(50, 0, 100), 10);
    EXPECT_EQ(ProgressCells(100, 0, 100), 20);
    EXPECT_EQ(ProgressCells(1, 0, 3), 6);
    EXPECT_EQ(ProgressCells(5, 7, 7), 0);   // an empty range
}

TEST(StatusPanels, Texts) {
    TStatusTextInput In;
    EXPECT_EQ(StatusPanelTexts(In)[spInsertMode], "");   // no document: nothing
    In.HasDocument = true;
    In.Page = 3;
    // The count is a ready text, here with its own trailing space. That is why four spaces stand
    // before "Sec" in the expected string.
    In.PageCount = "1000+ ";
    In.Section = 1;
    In.SectionCount = 2;
    In.VerticalPosition = "2.5 cm";
    In.Line = 7;
    In.Column = 4;
    In.Words = 1234567;
    // 3723000 ms are 3723 seconds: 3600 + 120 + 3, or 01:02:03.
    In.WritingMs = 3723000;
    In.TypedChars = 100;
    In.Zoom = 125;
    auto T = StatusPanelTexts(In);
    EXPECT_EQ(T[spCaretPage], "Page 3/1000+    Sec 1/2");
    EXPECT_EQ(T[spCaretLine], "At 2.5 cm  Line 7  Col 4");
    EXPECT_EQ(T[spModified], "");
    EXPECT_EQ(T[spInsertMode], "Ins");
    EXPECT_EQ(T[spWritingTime], "01:02:03");
    EXPECT_EQ(T[spZoom], "125%");
    EXPECT_EQ(T[spFileSize], "");   // no file
    // Checked in pieces, because the separator between the groups of digits can differ with the
    // locale.
    EXPECT_NE(T[spWords].find("Words: 1"), std::string::npos);
    EXPECT_NE(T[spWords].find("567"), std::string::npos);
    // A draft view has no pages: the page number and the vertical position go, while the section,
    // line and column stay.
    In.DraftView = true;
    In.Modified = true;
    In.Overwrite = true;
    T = StatusPanelTexts(In);
    EXPECT_EQ(T[spCaretPage], "Sec 1/2");
    EXPECT_EQ(T[spCaretLine], "Line 7   Col 4");
    EXPECT_EQ(T[spModified], "Modified");
    EXPECT_EQ(T[spInsertMode], "Ovr");

    // The speed only after 15000 ms and with typed characters.
    EXPECT_EQ(WritingSpeedText(14999, 100), "");
    // 15000 ms are a quarter of a minute, so 100 characters make 400 a minute. The threshold
    // itself already counts, and a time of 0 is below it, so nothing is divided by zero.
    EXPECT_EQ(WritingSpeedText(15000, 100), "400 chars/min");
    EXPECT_EQ(WritingSpeedText(20000, 0), "");
    EXPECT_EQ(WritingSpeedText(0, 5), "");
    // The target: never below 0, the amount once reached.
    EXPECT_EQ(WritingTargetText(12, 500, 2), "   12 of 500 words   ");
    // The last argument chooses the unit: 2 gives words, 0 and 1 both give characters.
    EXPECT_EQ(WritingTargetText(-5, 500, 0), "   0 of 500 chars   ");
    EXPECT_EQ(WritingTargetText(650, 500, 1), "   500 of 500 chars   ");
}

TEST(StatusPanels, HintsFollowThePanelAndTheScope) {
    // The same input is used throughout and fields stay set once changed, so the order of the
    // checks matters: the hints near the end are asked for with the preview already on.
    TStatusHintInput In;
    // Puts the command's number into its hint, so that a result such as "hint 8101" shows which
    // command a panel asked about.
    In.CommandHint = [](int32_t Id) { return "hint " + std::to_string(Id); };
    const std::string Stats = ".\r\rClick to open the dialog with detailed statistics.";
    struct TCase {
        int Panel;
        uint8_t Scope;
        const char* Hint;
    };
    const TCase Cases[] = {
        {spCharsNoSpaces, 0, "Number of characters (without spaces) in document"},
        {spCharsNoSpaces, 1, "Number of characters (without spaces) in selected documents"},
        {spCharsNoSpaces, 2, "Number of characters (without spaces) in selection"},
        {spCharsWithSpaces, 1, "Number of characters (with spaces) in selected documents"},
        {spWords, 2, "Number of words in selection"},
        {spFileSize, 0, "Document file size"},
        {spFileSize, 1, "Combined file size of selected documents"},
        {spFileSize, 2, "Document file size"},   // a selection does not count for the size
    };
    for (const TCase& C : Cases) {
        In.CountScope = C.Scope;
        // The scope is converted to int for the failure message; a uint8_t would be printed as a
        // character.
        EXPECT_EQ(StatusPanelHint(C.Panel, In), C.Hint + Stats) << C.Panel << " " << int(C.Scope);
    }
    In.CountScope = 0;
    EXPECT_EQ(StatusPanelHint(spModified, In), "Modified/Unmodified");
    In.Modified = true;
    // The invitation to click appears only with something to save; the unmodified hint above is
    // the bare title.
    EXPECT_EQ(StatusPanelHint(spModified, In), "Modified/Unmodified.\r\rClick to save changes.");
    EXPECT_EQ(StatusPanelHint(spCaretPage, In),
              "Caret position in document.\r\rClick to go to another document location.");
    In.BookmarksReachable = true;
    EXPECT_EQ(StatusPanelHint(spCaretLine, In), "Caret position in document.\r\rClick to go to another document "
                                                "location.\r\rRight-click to go to a bookmarked location.");
    EXPECT_EQ(StatusPanelHint(spWritingSpeed, In),
              "Writing speed.\r\rType more text to make this information available.\r\rRight-click for options.");
    In.SpeedShown = true;
    EXPECT_EQ(StatusPanelHint(spWritingSpeed, In), "Writing speed.\r\rRight-click for options.");
    In.TargetNegative = true;
    EXPECT_NE(StatusPanelHint(spWritingTarget, In).find("you removed more text than added."), std::string::npos);
    In.SpellState = 2;
    EXPECT_EQ(StatusPanelHint(spSpelling, In),
              "Automatic spellchecking complete. No misspelling to report.\r\rRight-click for options.");
    In.PrintPreview = true;
    // In the print preview the spelling panel has no hint, while the view buttons keep theirs.
    EXPECT_EQ(StatusPanelHint(spSpelling, In), "");
    EXPECT_EQ(StatusPanelHint(spPrintLayoutView, In), "hint 8101");
    In.StatusIcon = 2;
    EXPECT_EQ(StatusPanelHint(spStatusIcons, In), "Encrypted");
    const std::pair<uint8_t, const char*> Parts[] = {{zsMinus, "Zoom out"}, {zsTrack, "Zoom 130%"}, {zsThumb, "Zoom"}, {zsPlus, "Zoom in"}};
    // The zoom a click at the mouse position would give; the hint of the track shows it, the other
    // parts ignore it.
    In.ZoomAtMouse = 130;
    for (auto [Part, Hint] : Parts) {
        In.SliderPart = Part;
        EXPECT_EQ(StatusPanelHint(spZoomSlider, In), Hint);
    }
}

// ---- The window ------------------------------------------------------------------

struct TRecorded {
    std::vector<int32_t> Commands;
    // Commands that carry a value, as pairs of command id and value.
    std::vector<std::pair<int32_t, int32_t>> Valued;
    std::vector<std::string> Calls;
};

// Puts a real bar in place of the program's, with hooks that write down what it asks for. The
// panel mask and the hooks are global, so both are saved first and restored afterwards. No command
// is carried out: a test that needs a changed state has to set it through SetView.
class StatusBarWindow : public ::testing::Test {
protected:
    void SetUp() override {
        FSavedMask = Options.View.SBarPanels3;
        Options.View.SBarPanels3 = int32_t(AllPanels);
        TStatusBarHooks& H = StatusBarHooks();
        FSavedHooks = H;
        // Starts from empty hooks, so that nothing installed earlier is called by accident.
        H = TStatusBarHooks{};
        H.RunCommand = [this](int32_t Id) { R.Commands.push_back(Id); };
        H.RunValuedCommand = [this](int32_t Id, const void* Value) {
            // The type behind the pointer depends on the command: 203600 passes a single byte, the
            // others used here an int32_t. Reading four bytes for 203600 would go past the value.
            R.Valued.push_back({Id, Id == 203600 ? int32_t(*static_cast<const uint8_t*>(Value))
                                                 : *static_cast<const int32_t*>(Value)});
        };
        // 180 is the save command, the one command a test can switch off.
        H.CommandEnabled = [this](int32_t Id) { return Id != 180 || SaveEnabled; };
        H.CommandHint = [](int32_t) { return std::string(); };
        H.ClearReachedTarget = [this] { R.Calls.push_back("clear"); };
        H.OpenWritingTarget = [this] { R.Calls.push_back("target dialog"); };
        // The time stands still, so two clicks in a row have no time between them; the double
        // click on the slider's thumb relies on it.
        H.Clock = [] { return uint32_t(1000); };
        Bar = std::make_unique<TStatusBar>(nullptr);
        Bar->resize(1600, 24);
        Bar->SetStarted(true);
        TStatusBarView V;
        V.HasDocument = true;
        V.Zoom = 100;
        TStatusTextInput In;
        In.HasDocument = true;
        V.Texts = StatusPanelTexts(In);
        Bar->SetView(V);
    }
    void TearDown() override {
        // The bar goes first, while the hooks it may call still exist. The hooks hold a pointer to
        // this fixture and must not outlive it.
        Bar.reset();
        StatusBarHooks() = FSavedHooks;
        Options.View.SBarPanels3 = FSavedMask;
    }
    void ClickAt(QPoint At) {
        for (QEvent::Type Type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            // The release event reports no button as still held, as Qt does for a real click.
            QMouseEvent Event(Type, QPointF(At), Bar->mapToGlobal(QPointF(At)), Qt::LeftButton,
                              Type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(Bar.get(), &Event);
        }
    }
    void Click(int Panel, int Dx = 3) {
        const TRect Rect = Bar->PanelRect(Panel);
        // A hidden panel has an empty rectangle; the check keeps a click from silently landing on
        // a neighbour.
        ASSERT_GT(Rect.Right, Rect.Left) << Panel;
        ClickAt(QPoint(Rect.Left + Dx, 10));
    }
    QImage Picture() {
        QImage Image(Bar->size(), QImage::Format_RGB32);
        Bar->render(&Image);
        return Image;
    }
    std::unique_ptr<TStatusBar> Bar;
    TRecorded R;
    bool SaveEnabled = false;

private:
    int32_t FSavedMask = 0;
    TStatusBarHooks FSavedHooks;
};

TEST_F(StatusBarWindow, ClicksRunThePanelsCommands) {
    const std::pair<int, int32_t> Cases[] = {
        {spInsertMode, 3720}, {spLanguage, 12440}, {spCharsNoSpaces, 600}, {spWords, 600}, {spFileSize, 600},
        {spDraftView, 8100},  {spDraftWrapView, 8102}, {spPrintLayoutView, 8101}, {spZoom, 6200},
    };
    for (auto [Panel, Command] : Cases) {
        R.Commands.clear();
        Click(Panel);
        EXPECT_EQ(R.Commands, std::vector<int32_t>{Command}) << Panel;
    }
    // "Modified" does nothing while saving is disabled.
    R.Commands.clear();
    // The click is ignored through the CommandEnabled hook, which refuses 180 until SaveEnabled is
    // set.
    Click(spModified);
    EXPECT_TRUE(R.Commands.empty());
    SaveEnabled = true;
    Click(spModified);
    EXPECT_EQ(R.Commands, std::vector<int32_t>{180});
    // Panels without a click: the writing time and speed.
    R.Commands.clear();
    Click(spWritingTime);
    Click(spWritingSpeed);
    EXPECT_TRUE(R.Commands.empty());
    // The Go To window: the page, the line, and the section in a draft view.
    Click(spCaretPage);
    Click(spCaretLine);
    TStatusBarView V = Bar->View();
    V.ViewMode = 1;
    TStatusTextInput Draft;
    Draft.HasDocument = Draft.DraftView = true;
    // The view mode and the texts are separate parts of the view, so the test sets both to draft.
    V.Texts = StatusPanelTexts(Draft);
    Bar->SetView(V);
    Click(spCaretPage);
    // The same command opens each time and the value chooses the target: 0 for the page, 3 for the
    // line, 1 for the section. The caret panel switches from 0 to 1 with the draft view.
    const std::vector<std::pair<int32_t, int32_t>> GoTo = {{203600, 0}, {203600, 3}, {203600, 1}};
    EXPECT_EQ(R.Valued, GoTo);
    // Several documents selected: the statistics of the selected documents,
    // unless the text has a selection (not for the size).
    V.SeveralSelected = true;
    Bar->SetView(V);
    R.Commands.clear();
    Click(spWords);
    Click(spFileSize);
    // A selection in the text moves the word count back to 600, the statistics of the document.
    // The file size keeps 1426, because a selection has no file size.
    V.CountsOfSelection = true;
    Bar->SetView(V);
    Click(spWords);
    Click(spFileSize);
    EXPECT_EQ(R.Commands, (std::vector<int32_t>{1426, 1426, 600, 1426}));
}

TEST_F(StatusBarWindow, ZoomSliderClicks) {
    const TZoomSlider S = Bar->Slider();
    const int Y = (S.Parts[zsPlus].Top + S.Parts[zsPlus].Bottom) / 2;
    ClickAt(QPoint(S.Parts[zsPlus].Left + 2, Y));
    // Gives 100, not 90: the bar moved its own zoom to 110 after the first click, although the
    // recorded command changed nothing.
    ClickAt(QPoint(S.Parts[zsMinus].Left + 2, Y));
    // A click on the track jumps there; on its right end that is 500.
    ClickAt(QPoint(S.TrackLeft + 2 * S.HalfTrack - 1, Y));
    const std::vector<std::pair<int32_t, int32_t>> Zooms = {{206100, 110}, {206100, 100}, {206100, 500}};
    EXPECT_EQ(R.Valued, Zooms);
    // Two clicks on the thumb open the Zoom dialog.
    const TZoomSlider After = Bar->Slider();
    const QPoint Thumb((After.Parts[zsThumb].Left + After.Parts[zsThumb].Right) / 2, Y);
    ClickAt(Thumb);
    EXPECT_TRUE(R.Commands.empty());
    // The first click only arms the double click; the second opens the dialog.
    ClickAt(Thumb);
    EXPECT_EQ(R.Commands, std::vector<int32_t>{6200});
}

TEST_F(StatusBarWindow, ReachedTargetBlinksAndAClickClearsIt) {
    TStatusBarView V = Bar->View();
    V.HasTarget = true;
    V.TargetAmount = 100;
    V.TargetProgress = 100;
    V.TargetReached = true;
    Bar->SetView(V);
    std::vector<int> Phases;
    // The phase changes every 500 ms and follows from the time alone: 700 / 500 is 1, odd, so
    // phase 1; 1000 / 500 is 2, even, so phase 0.
    for (uint32_t Now : {500u, 700u, 999u, 1000u, 1499u, 1500u}) {
        Bar->BlinkTick(Now);
        Phases.push_back(Bar->BlinkPhase());
    }
    EXPECT_EQ(Phases, (std::vector<int>{1, 1, 1, 0, 0, 1}));
    Click(spWritingTarget);
    // The order counts: the reached target is cleared before its dialog opens.
    EXPECT_EQ(R.Calls, (std::vector<std::string>{"clear", "target dialog"}));
    // Not reached: no blinking and the click only opens the dialog.
    V.TargetReached = false;
    V.TargetProgress = 40;
    Bar->SetView(V);
    Bar->BlinkTick(5000);
    EXPECT_EQ(Bar->BlinkPhase(), 0);
    R.Calls.clear();
    Click(spWritingTarget);
    EXPECT_EQ(R.Calls, std::vector<std::string>{"target dialog"});
}

TEST_F(StatusBarWindow, SeveralSelectedDocumentsGetTheDottedFrame) {
    // Taken before the view changes, as the reference for comparing single pixels.
    const QImage Plain = Picture();
    TStatusBarView V = Bar->View();
    V.SeveralSelected = true;
    Bar->SetView(V);
    const QImage Dotted = Picture();
    for (int Panel : {spCharsNoSpaces, spWords, spFileSize}) {
        const TRect R0 = Bar->PanelRect(Panel);
        // Offsets that add up to 3 modulo 5 are inverted, the others kept.
        EXPECT_EQ(Dotted.pixel(R0.Left + 3, R0.Top) & 0xFFFFFF, ~Plain.pixel(R0.Left + 3, R0.Top) & 0xFFFFFF) << Panel;
        EXPECT_EQ(Dotted.pixel(R0.Left + 1, R0.Top + 2) & 0xFFFFFF, ~Plain.pixel(R0.Left + 1, R0.Top + 2) & 0xFFFFFF);
        EXPECT_EQ(Dotted.pixel(R0.Left + 4, R0.Top), Plain.pixel(R0.Left + 4, R0.Top));
    }
    // Other panels keep their look.
    const TRect Time = Bar->PanelRect(spWritingTime);
    EXPECT_EQ(Dotted.pixel(Time.Left + 3, Time.Top), Plain.pixel(Time.Left + 3, Time.Top));
}

TEST_F(StatusBarWindow, ProgressAndMessagesReplaceThePanels) {
    Bar->SetProgressRange(0, 40);
    Bar->SetMessage(1, "Saving...");
    Bar->SetProgressPosition(20);
    // 20 in a range of 0 to 40 is half, so 10 of the 20 cells are filled.
    EXPECT_EQ(Bar->ProgressCellsAt(Bar->ProgressPosition()), 10);
    Bar->SetProgressPosition(90);   // clamped to the range
    EXPECT_EQ(Bar->ProgressPosition(), 40);
    // No panel answers the mouse meanwhile.
    Click(spZoom);
    EXPECT_TRUE(R.Commands.empty());
    // Kind 0 ends the message and gives the bar back to the panels.
    Bar->SetMessage(0, std::string());
    Click(spZoom);
    EXPECT_EQ(R.Commands, std::vector<int32_t>{6200});
}

// ---- The found-instances panel ---------------------------------------------------

std::vector<int32_t> LinkIds(const WideString& Text) {
    std::vector<int32_t> Ids;
    for (const THyperBoxHLink& L : CollectHyperLinks(Text)) Ids.push_back(L.Id);
    return Ids;
}

TEST(FoundInstances, TextsLinksAndHints) {
    // The same control character switches bold on and off, so it stands on both sides of the
    // number.
    const WideString B(1, char16_t(hcBold));
    // After the scan the count is the select-all link; then options, help, close.
    const WideString Done = FoundInstancesText(1234, true, 7, false);
    // Searching backwards from position 0 can match only at the very start: this is a test for a
    // prefix.
    EXPECT_EQ(Done.rfind(Utf8ToWide("The document contains "), 0), 0u);
    // The expected number comes from the same formatting function, so the check holds for
    // whichever digit separator is in use.
    EXPECT_NE(Done.find(B + Utf8ToWide(FormatGroupedNumber(1234)) + B + Utf8ToWide(" instances")), WideString::npos);
    EXPECT_EQ(LinkIds(Done), (std::vector<int32_t>{1, 2, 3, 4}));
    EXPECT_EQ(FoundInstancesText(2, true, 0, true).rfind(Utf8ToWide("The active header/footer contains "), 0), 0u);
    EXPECT_EQ(FoundInstancesText(1, true, 0, false).rfind(Utf8ToWide("The document contains ") + B + Utf8ToWide("1") + B +
                                                               Utf8ToWide(" instance of the selected text.")),
              0u);
    // While it runs: no select-all link, and the indicator turns with the steps.
    const char* const Frames[] = {"...   ", " ...  ", "  ... ", " ...  ", "...   "};
    for (int Step = 0; Step < 5; ++Step) {
        const WideString Running = FoundInstancesText(40, false, Step, false);
        EXPECT_EQ(LinkIds(Running), (std::vector<int32_t>{2, 3, 4})) << Step;
        const WideString C(1, char16_t(hcTextColor));
        // The colour code is written as a number between two control characters, and an empty pair
        // ends it. The dots thus lie inside both the colour and the bold.
        EXPECT_NE(Running.find(Utf8ToWide("40") + C + Utf8ToWide("255") + C + Utf8ToWide(Frames[Step]) + C + C + B),
                  WideString::npos)
            << Step;
    }
    struct THintCase {
        int32_t Link;
        bool Enter;
        const char* Hint;
    };
    const THintCase Hints[] = {
        {filSelectAll, false, "Click to select all the highlighted instances."},
        {filSelectAll, true, "Click to select all the highlighted instances.\r\rAlternatively, press the Enter key."},
        {filOptions, true, "Options"},
        {filHelp, false, "the help hint"},
        {filClose, false, "Close"},
    };
    // The Enter key adds a sentence for the select-all link alone; "Options" stays the same with
    // it. The help text is handed in by the caller and returned as it is.
    for (const THintCase& C : Hints) EXPECT_EQ(FoundInstancesLinkHint(C.Link, C.Enter, "the help hint"), C.Hint) << C.Link;
}

TEST(FoundInstances, PlaceFollowsTheRoomTheLeftPanelsLeave) {
    struct TCase {
        int32_t Width, LeftEnd, RightStart;
        int32_t Left, Right;
        const char* Where;
    };
    // The left panels end at 300 and the right group starts at 900, which leaves 600. A width of
    // 200 fits there. 700 does not, so it is set against 900 and starts at 200. 1000 is wider than
    // 900 and starts at 0, running into the right group. 1500 is cut to the bar's 1200.
    const TCase Cases[] = {
        {200, 300, 900, 300, 500, "after the left panels"},
        {700, 300, 900, 200, 900, "over the rightmost left panels"},
        {1000, 300, 900, 0, 1000, "over part of the right group"},
        {1500, 300, 900, 0, 1200, "over the whole bar"},
    };
    for (const TCase& C : Cases) {
        const TRect R = PlaceFoundInstancesPanel(C.Width, C.LeftEnd, C.RightStart, 1200, 24);
        EXPECT_EQ(R.Left, C.Left) << C.Where;
        EXPECT_EQ(R.Right, C.Right) << C.Where;
        EXPECT_EQ(R.Bottom, 24) << C.Where;
    }
}

TEST_F(StatusBarWindow, FoundInstancesPanelLinksAndPreview) {
    // A short left group leaves plenty of room, so the panel is placed after it and not over it.
    Options.View.SBarPanels3 = int32_t((1u << spCaretPage) | (1u << spModified) | (1u << spZoomSlider) | (1u << spZoom));
    Bar->UpdateLayout();
    // The hooks set below refer to local variables of this test, so the saved ones have to be back
    // in place before it returns.
    TFoundInstancesHooks Saved = FoundInstancesHooks();
    std::vector<int32_t> Clicked;
    std::vector<bool> Hovers;
    FoundInstancesHooks().LinkClicked = [&](int32_t Link, QPoint) { Clicked.push_back(Link); };
    FoundInstancesHooks().HoverChanged = [&](bool On) { Hovers.push_back(On); };
    // A Qt child widget is not visible while its parent is hidden, so the checks of isVisible need
    // the bar shown.
    Bar->show();
    Bar->SetFoundInstances(FoundInstancesText(12, true, 0, false));
    TContextPanel* Panel = Bar->FoundInstancesPanel();
    ASSERT_NE(Panel, nullptr);
    ASSERT_TRUE(Panel->isVisible());
    // The narrowest width of 128 + 4n that keeps one line, placed after "Modified".
    EXPECT_EQ((Panel->FittedWidth() - 2 - 128) % 4, 0);
    EXPECT_EQ(Panel->width(), Panel->FittedWidth());
    EXPECT_EQ(Panel->x(), Bar->PanelRect(spModified).Right + 1);
    THyperBox* Box = Panel->Box();
    EXPECT_EQ(Box->Lines.size(), 1u);
    // A point of each link along the line.
    std::map<int32_t, QPoint> At;
    const int Y = Box->height() / 2;
    for (int X = 0; X < Box->width(); ++X) {
        const int L = Box->LinkAt(QPoint(X, Y));
        // Takes the first pixel found for each link and goes 2 further in, away from the edge of
        // the link.
        if (L >= 0 && !At.count(Box->Links[size_t(L)].Id)) At[Box->Links[size_t(L)].Id] = QPoint(X + 2, Y);
    }
    // Must stop the test if a link was not found: the map would otherwise supply the point (0, 0)
    // for it, and the clicks below would go there.
    ASSERT_EQ(At.size(), 4u);
    auto Mouse = [Box](QEvent::Type Type, QPoint P) {
        QMouseEvent Event(Type, QPointF(P), Box->mapToGlobal(QPointF(P)), Type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                          Type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(Box, &Event);
    };
    // Resting on "select all" starts the preview; leaving it ends it.
    Mouse(QEvent::MouseMove, At[filSelectAll]);
    // Near the left edge, on the plain text before the first link.
    Mouse(QEvent::MouseMove, QPoint(1, Y));
    EXPECT_EQ(Hovers, (std::vector<bool>{true, false}));
    for (int32_t Link : {filSelectAll, filOptions, filHelp, filClose}) {
        Mouse(QEvent::MouseButtonPress, At[Link]);
        Mouse(QEvent::MouseButtonRelease, At[Link]);
    }
    EXPECT_EQ(Clicked, (std::vector<int32_t>{1, 2, 3, 4}));
    // A message takes the whole bar; no text hides the panel.
    Bar->SetMessage(2, "Saving");
    EXPECT_FALSE(Panel->isVisible());
    Bar->SetMessage(0, std::string());
    // The text is set once more after the message has ended, and the panel appears again.
    Bar->SetFoundInstances(FoundInstancesText(12, true, 0, false));
    EXPECT_TRUE(Panel->isVisible());
    Bar->SetFoundInstances(WideString());
    EXPECT_FALSE(Panel->isVisible());
    // Releases the references to Clicked and Hovers.
    FoundInstancesHooks() = Saved;
}

TEST_F(StatusBarWindow, CustomizeDialogAppliesEachCheckAtOnceAndCancelRestores) {
    Options.View.SBarPanels3 = int32_t((1u << spCaretPage) | (1u << spZoom));
    // The whole mask at the moment the dialog opens; Cancel has to bring back exactly this,
    // however many boxes were changed in between.
    const uint32_t Opening = Bar->ShownPanels();
    TCustomizeStatusBar Dialog(nullptr);
    ASSERT_EQ(Dialog.ChkLstBx->count(), StatusPanelCount);
    EXPECT_EQ(Dialog.ChkLstBx->item(spCaretPage)->checkState(), Qt::Checked);
    EXPECT_EQ(Dialog.ChkLstBx->item(spWords)->checkState(), Qt::Unchecked);
    EXPECT_EQ(Dialog.ChkLstBx->item(spWords)->text().toStdString(), "Words");
    // Changing the state of the item is enough; the bar follows without OK having been pressed.
    Dialog.ChkLstBx->item(spWords)->setCheckState(Qt::Checked);
    EXPECT_EQ(Bar->ShownPanels(), Opening | (1u << spWords));
    EXPECT_GT(Bar->PanelRect(spWords).Right, Bar->PanelRect(spWords).Left);
    for (int P = 0; P < StatusPanelCount; ++P) Dialog.ChkLstBx->item(P)->setCheckState(Qt::Unchecked);
    // An empty bar is allowed: the last panel can be switched off too, and each rectangle then has
    // no width.
    EXPECT_EQ(Bar->ShownPanels(), 0u);
    for (int P = 0; P < StatusPanelCount; ++P) EXPECT_EQ(Bar->PanelRect(P).Right, Bar->PanelRect(P).Left);
    Dialog.ButtonClick(Dialog.Buttons->Buttons[1]);   // Cancel
    EXPECT_EQ(Bar->ShownPanels(), Opening);
}

} // namespace QV_FILE_NS
} // namespace qv
