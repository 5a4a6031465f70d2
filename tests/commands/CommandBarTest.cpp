// Command bars: the layout of command lists (with the built-in bars compared
// to stored dumps), the tone pass, the state refresh through the command
// manager, hovering with the injected clock, the band's placement and the
// valued commands on real documents.
#include "tests/commands/CommandTestSupport.h"
#include "tests/TestSupport.h"
#include "tests/document/EditTestSupport.h"
#include "tests/files/FilesTestSupport.h"

#include "commands/CheckedState.h"
#include "commands/CommandBar.h"
#include "commands/Menus.h"
#include "commands/CommandBarBand.h"
#include "commands/CommandBarHints.h"
#include "commands/ToolbarImages.h"
#include "commands/ToolbarManager.h"
#include "commands/ValuedCommands.h"
#include "document/FormattingEdits.h"
#include "document/Operations.h"
#include "document/Services.h"
#include "document/Styles.h"
#include "document/TableRow.h"
#include "foundation/MsgBox.h"
#include "foundation/Options.h"
#include "platform/Screen.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace qv {
namespace QV_FILE_NS {

// ---------------------------------------------------------------------------
// Layout

TBarLayoutInput LayoutInput(const std::vector<int32_t>& List, int MaxRows, int MaxWidth, int ButtonSize = 1,
                            bool Compact = true) {
    TBarLayoutInput In;
    // The input holds a pointer to the caller's vector, not a copy, so the vector must live until
    // LayoutBarControls has run. The tests keep each list in a local variable for this reason.
    In.List = &List;
    In.MaxRows = MaxRows;
    In.MaxWidth = MaxWidth;
    In.Metrics = ComputeToolbarMetrics(ButtonSize, Compact);
    // Size and spacing are captured by value because the callback is called after this function
    // has returned. They are the same two values that give the metrics, so combo boxes and buttons
    // are measured alike.
    In.ComboWidth = [ButtonSize, Compact](int32_t Id) { return DefaultComboWidth(Id, ButtonSize, Compact); };
    return In;
}

// Fixes the screen description and the scaling at 96 dpi, so that the pixel numbers in the tests
// don't depend on the machine that runs them. TearDown scales back to 96 as well, in case a test
// has changed it.
class CommandBarLayout : public ::testing::Test {
protected:
    void SetUp() override {
        SetScreenInfoForTests(TScreenInfo{});
        ScaleMetricsForDpi(96);
    }
    void TearDown() override {
        ScaleMetricsForDpi(96);
        ResetScreenInfo();
    }
};

TEST_F(CommandBarLayout, MetricsOfTheSmallestAndLargestButtons) {
    struct TCase {
        int Size;
        bool Compact;
        int Icon, Button, Gap, Separator, Narrow;
    };
    // The two ends of the range. Compact buttons add 6 pixels to the icon (20 + 6 = 26), uncompact
    // ones add 8 (28 + 8 = 36).
    for (const TCase& C : {TCase{0, true, 20, 26, 2, 9, 7}, TCase{2, false, 28, 36, 4, 15, 10}}) {
        const TToolbarMetrics M = ComputeToolbarMetrics(C.Size, C.Compact);
        EXPECT_EQ(M.IconSize, C.Icon);
        EXPECT_EQ(M.ButtonSize, C.Button);
        EXPECT_EQ(M.Gap, C.Gap);
        EXPECT_EQ(M.SeparatorWidth, C.Separator);
        EXPECT_EQ(M.NarrowGlyphWidth, C.Narrow);
    }
}

TEST_F(CommandBarLayout, EdgeCases) {
    const TToolbarMetrics M = ComputeToolbarMetrics(1, true);   // button 30, gap 2
    {
        SCOPED_TRACE("an empty list: no control, the top inset alone");
        // A command list ends with a 0 entry, so a list of nothing but the terminator is the empty
        // one. Its height is 2 + 1 = 3 pixels, while the width stays the 200 that were asked for.
        const std::vector<int32_t> Empty{0};
        const TBarLayout L = LayoutBarControls(LayoutInput(Empty, UnlimitedRows, 200));
        EXPECT_TRUE(L.Controls.empty());
        EXPECT_EQ(L.RowsUsed, 0);
        EXPECT_EQ(L.Width, 200);
        EXPECT_EQ(L.Height, M.Gap + 1);
    }
    {
        SCOPED_TRACE("an oversized first entry of a row is still placed");
        const std::vector<int32_t> List{cmStyleCombo, 400, 0};
        // 60 pixels are too few for the combo box. It is still placed on row 0, because moving it
        // on would never find a row that is wide enough, and button 400 then goes to row 1.
        TBarLayoutInput In = LayoutInput(List, 3, 60);
        In.Extendable = true;
        const TBarLayout L = LayoutBarControls(In);
        ASSERT_EQ(L.Controls.size(), 2u);
        EXPECT_EQ(L.Controls[0].Row, 0);
        EXPECT_EQ(L.Controls[0].Left, 1 + M.Gap);
        EXPECT_EQ(L.Controls[1].Row, 1);   // the next entry wraps
    }
    {
        SCOPED_TRACE("a one-row bar that is not extendable never wraps");
        const std::vector<int32_t> List{100, 200, 300, 400, 500, 600, 0};
        // One button and its gap take 32 pixels, so six need at least 192, far more than the 70
        // given. They still share row 0, and OverflowFrom stays -1 because nothing is handed over.
        const TBarLayout L = LayoutBarControls(LayoutInput(List, 1, 70));
        for (const TBarControlPlace& P : L.Controls) EXPECT_EQ(P.Row, 0) << P.Id;
        EXPECT_EQ(L.OverflowFrom, -1);
    }
    {
        SCOPED_TRACE("an extendable bar hands what does not fit to its overflow bar");
        const std::vector<int32_t> List{100, 200, 300, 400, 500, 600, 0};
        TBarLayoutInput In = LayoutInput(List, 1, 110);
        In.Extendable = true;
        const TBarLayout L = LayoutBarControls(In);
        // The terminator stands at index 6 of this list, so the two checks confine OverflowFrom to
        // 1 to 5: at least one command stays on the bar and at least one leaves it.
        ASSERT_GE(L.OverflowFrom, 1);
        EXPECT_LT(size_t(L.OverflowFrom), List.size() - 1);
        for (const TBarControlPlace& P : L.Controls) EXPECT_LT(P.ListIndex, L.OverflowFrom);
    }
    {
        SCOPED_TRACE("a row break on a customisable bar is laid out at the end of a full row");
        const std::vector<int32_t> List{400, 500, 150101, 600, 0};
        // The width is 1 + 2 x 32 + 4 = 69: two buttons fill the row and only 4 pixels are left.
        // The break entry must still land on that row rather than wrap as a button would.
        TBarLayoutInput In = LayoutInput(List, 5, 1 + 2 * (M.ButtonSize + M.Gap) + 4);
        In.Customisable = true;
        const TBarLayout L = LayoutBarControls(In);
        ASSERT_EQ(L.Controls.size(), 4u);
        EXPECT_EQ(L.Controls[2].Id, 150101);
        EXPECT_EQ(L.Controls[2].Row, 0);
        EXPECT_EQ(L.Controls[2].Kind, bckRowBreak);
        EXPECT_EQ(L.Controls[3].Row, 1);   // the break ends the row
    }
    {
        SCOPED_TRACE("-2 always starts a row; -1 leaves an empty place of one button");
        const std::vector<int32_t> List{400, -1, 500, -2, 600, 0};
        // The entries -1 and -2 only steer the layout and give no control of their own, so five
        // entries before the terminator make three controls.
        const TBarLayout L = LayoutBarControls(LayoutInput(List, UnlimitedRows, 500));
        ASSERT_EQ(L.Controls.size(), 3u);
        // 64 pixels: 32 for button 400 with its gap and another 32 for the empty place.
        EXPECT_EQ(L.Controls[1].Left - L.Controls[0].Left, 2 * (M.ButtonSize + M.Gap));
        EXPECT_EQ(L.Controls[2].Row, 1);
        EXPECT_EQ(L.RowsUsed, 2);
        // With gap 2 and button 30 this is 2 + 1 + 2 x 32 + 1 = 68.
        EXPECT_EQ(L.Height, M.Gap + 1 + 2 * (M.ButtonSize + M.Gap) + 1);
    }
    {
        SCOPED_TRACE("an arrow half follows its button");
        const std::vector<int32_t> List{705, 0};
        const TBarLayout L = LayoutBarControls(LayoutInput(List, 1, 500));
        // One list entry yields two controls here. The arrow half stands directly against its
        // button, without the gap that separates ordinary neighbours, and is as wide as a
        // separator.
        ASSERT_EQ(L.Controls.size(), 2u);
        EXPECT_EQ(L.Controls[1].Kind, bckArrowHalf);
        EXPECT_EQ(L.Controls[1].Left, L.Controls[0].Left + M.ButtonSize);
        EXPECT_EQ(L.Controls[1].Width, M.SeparatorWidth);
    }
}

// The built-in bars of all 32 categories laid out as the band lays them out,
// compared with the dumps in tests/data/commandbars (QV_UPDATE_BAR_DUMPS=1 writes them).
TEST_F(CommandBarLayout, BuiltInBarsMatchTheirDumps) {
    struct TConfig {
        const char* Name;
        int ButtonSize;
        bool Compact;
    };
    // Only the presence of the variable counts, so even a value of 0 turns the update on.
    const bool Update = std::getenv("QV_UPDATE_BAR_DUMPS") != nullptr;
    for (const TConfig& C : {TConfig{"small-compact", 0, true}, TConfig{"large-uncompact", 2, false}}) {
        TToolbarSettings S(0);
        // Size and spacing go into the settings as well as into LayoutInput below, because the
        // combo widths are asked from the settings while the metrics are computed in LayoutInput.
        // If the two differed, the dump would mix two sizes.
        S.ButtonSize = uint8_t(C.ButtonSize);
        S.CompactSpacing = C.Compact;
        std::string All;
        // The dumps of all bars are joined into one text, each under its own "bar N" line, so one
        // file holds a whole configuration and the order of the bars is part of what is compared.
        for (int Bar = 0; Bar < 32; ++Bar) {
            const std::vector<int32_t>& List = S.BarList(Bar);
            TBarLayoutInput In = LayoutInput(List, S.CommandRows, S.BarWidth(Bar), C.ButtonSize, C.Compact);
            In.BarId = Bar;
            In.Extendable = Bar != BarHelp;
            In.Customisable = true;
            // Replaces the default widths from LayoutInput by those the settings hold for this
            // bar. Capturing S by reference is enough, since the layout runs within the same pass
            // of the loop.
            In.ComboWidth = [&S, Bar](int32_t Id) { return S.ComboWidth(Bar, Id); };
            All += "bar " + std::to_string(Bar) + "\n" + DumpBarLayout(LayoutBarControls(In));
        }
        const std::string Path = test::DataPath(std::string("commandbars/") + C.Name + ".txt");
        // The file is written before the comparison, so an update run compares the text with what
        // it has just stored. Changed dumps therefore have to be judged by their own difference,
        // not by the test result.
        if (Update) {
            std::filesystem::create_directories(std::filesystem::path(Path).parent_path());
            test::WriteFile(Path, All);
        }
        EXPECT_EQ(All, test::ReadFile(Path)) << C.Name;
    }
}

// ---------------------------------------------------------------------------
// Tone pass

QImage Glyph(QRgb Color) {
    // All pixels start with the same colour, so a difference between two pixels after the pass can
    // come only from their positions.
    QImage I(8, 8, QImage::Format_RGB32);
    I.fill(Color);
    return I;
}

TEST(CommandBarTone, LooksOfTheStates) {
    {
        SCOPED_TRACE("enabled at brightness 4 on white keeps its colours");
        QImage I = Glyph(qRgb(10, 100, 200));
        TShadeInput S;
        S.Brightness = 4;
        // The pass works on the image in place, which is why the cases that follow start from a
        // fresh glyph each time.
        ShadeGlyph(I, S);
        EXPECT_EQ(I.pixel(3, 3), qRgb(10, 100, 200));
    }
    {
        SCOPED_TRACE("disabled looks are grey and lighter for a lower brightness");
        // Starts below the range of a channel, so the first brightness passes the "lighter than
        // the last" check and the later ones are compared with their predecessor.
        int Last = -1;
        for (int B = 4; B >= 0; --B) {
            QImage I = Glyph(qRgb(0, 0, 0));
            TShadeInput S;
            S.EnabledLook = false;
            S.Brightness = B;
            ShadeGlyph(I, S);
            const QRgb P = I.pixel(2, 2);
            EXPECT_EQ(qRed(P), qGreen(P));
            EXPECT_EQ(qGreen(P), qBlue(P));
            // d = 7 - b: black lightens to 25.5 x d, then greys toward white by a third.
            const int D = 7 - B;
            // At brightness 4, D is 3: Lit = 765 / 10 = 76, and the result is 76 + 179 / 3 = 135.
            // At brightness 0, D is 7: Lit = 178, and the result is 178 + 77 / 3 = 203. The
            // divisions are integer ones and must round as the pass does.
            const int Lit = D * 255 / 10;
            EXPECT_EQ(qRed(P), Lit + (255 - Lit) / 3);
            EXPECT_GT(qRed(P), Last);
            Last = qRed(P);
        }
    }
    {
        SCOPED_TRACE("checked paints the pattern colour over every pixel, mixed on half of them");
        QImage Checked = Glyph(qRgb(255, 255, 255));
        TShadeInput S;
        S.Brightness = 4;
        S.CheckState = 1;
        ShadeGlyph(Checked, S);
        EXPECT_EQ(Checked.pixel(0, 0), qRgb(200, 223, 247));
        EXPECT_EQ(Checked.pixel(5, 2), qRgb(200, 223, 247));
        // A new white glyph is needed because the first one is already painted over. On white, the
        // pixels that the mixed pattern leaves out can be told by their unchanged colour.
        QImage Mixed = Glyph(qRgb(255, 255, 255));
        S.CheckState = 2;
        ShadeGlyph(Mixed, S);
        EXPECT_EQ(Mixed.pixel(0, 0), qRgb(200, 223, 247));   // (x + y) mod 4 < 2
        EXPECT_EQ(Mixed.pixel(2, 0), qRgb(255, 255, 255));
    }
    {
        SCOPED_TRACE("a dark background tints toward itself and makes dark glyphs glow");
        QImage I = Glyph(qRgb(0, 0, 0));
        TShadeInput S;
        S.Brightness = 4;
        // Each channel of this background is 32, so the channel sum is 96, the number used in the
        // comment on white below.
        S.Background = 0x202020;
        ShadeGlyph(I, S);
        // glow = 765 / 4 x 10 / 6 = 318 caps every channel at 255.
        EXPECT_EQ(I.pixel(1, 1), qRgb(255, 255, 255));
        QImage W = Glyph(qRgb(255, 255, 255));
        // The pull is about 0.87 of the way from 255 down to 32, roughly 195 of 223 steps, which
        // ends near 60 and so under the bound of 64.
        ShadeGlyph(W, S);
        // o = t x 765 / 765 = 1 - 96 / 765: white is pulled almost to the background.
        EXPECT_LT(qRed(W.pixel(1, 1)), 64);
    }
    {
        SCOPED_TRACE("a document button in a multiple selection gets the dotted frame");
        // Larger than the glyphs above, because the frame is 6 pixels wide on each side: an 8 x 8
        // image would have no inside left to check.
        QImage I(20, 20, QImage::Format_RGB32);
        I.fill(Qt::white);
        TShadeInput S;
        S.Brightness = 4;
        S.MultiSelected = true;
        S.DocFrameWidth = 6;
        ShadeGlyph(I, S);
        // Here (1 + 10) mod 6 is 5, which the dot pattern would leave out. The pixel is painted
        // because the column x = 1 is drawn as a solid line.
        EXPECT_EQ(I.pixel(1, 10), qRgb(200, 223, 247));     // x = 1
        EXPECT_EQ(I.pixel(4, 3), qRgb(200, 223, 247));      // (4 + 3) mod 6 < 3
        EXPECT_EQ(I.pixel(2, 2), qRgb(255, 255, 255));      // (2 + 2) mod 6 >= 3
        EXPECT_EQ(I.pixel(10, 10), qRgb(255, 255, 255));    // inside the frame width
    }
}

// ---------------------------------------------------------------------------
// Bars with the command manager

class CommandBarFixture : public test::TCommandFixture {
protected:
    // A copy of all the bar hooks, taken before SetUp overwrites some of them and put back whole
    // in TearDown. A test may therefore replace further hooks without restoring them itself.
    TCommandBarHooks SavedHooks;
    // The pointer position the bars see. It starts far off the screen so that no bar counts as
    // hovered until a test moves it.
    TPoint CursorAt{-1000, -1000};
    uint8_t SavedStyle = 0;
    void SetUp() override {
        TCommandFixture::SetUp();
        SetScreenInfoForTests(TScreenInfo{});
        ScaleMetricsForDpi(96);
        SavedHooks = CommandBarHooks();
        SavedStyle = Options.View.ToolbarStyle;
        Options.View.ToolbarStyle = 0;
        ToolbarManagerHooks() = TToolbarManagerHooks{};
        // The manager is created before the images are loaded, and TearDown frees them in the
        // reverse order, after the hint windows.
        CreateToolbarManager();
        LoadToolbarImages(true, 1);
        // The hook reads the member at each call, so a test moves the pointer simply by assigning
        // CursorAt. It captures this fixture, so it must be gone before the fixture is; TearDown
        // sees to that.
        CommandBarHooks().CursorPos = [this] { return CursorAt; };
        // This and the next two hooks give fixed answers. The real focus, menus and mouse of the
        // machine then can't disturb the hover tests, which depend on CursorAt and the clock
        // alone.
        CommandBarHooks().ApplicationActive = [] { return true; };
        CommandBarHooks().MenuModeActive = [] { return false; };
        CommandBarHooks().MouseCaptured = [] { return false; };
        CommandBarHooks().WorkArea = [] { return TRect{0, 0, 1280, 900}; };
    }
    void TearDown() override {
        FreeCommandBarHintWindows();
        FreeToolbarImages();
        FreeToolbarManager();
        ToolbarManagerHooks() = TToolbarManagerHooks{};
        CommandBarHooks() = SavedHooks;
        Options.View.ToolbarStyle = SavedStyle;
        ScaleMetricsForDpi(96);
        ResetScreenInfo();
        TCommandFixture::TearDown();
    }
    // Builds and shows a bar that the caller owns; it has no parent widget. Extendable is set
    // before LayoutButtons because it decides whether commands that don't fit go to an overflow
    // bar. Tests find screen positions with mapToGlobal instead of relying on the move to (100,
    // 50).
    std::unique_ptr<TCommandBar> MakeBar(const std::vector<int32_t>& List, int Rows, int Width, bool Extendable) {
        auto Bar = std::make_unique<TCommandBar>(nullptr);
        Bar->Extendable = Extendable;
        Bar->AdvancedTooltips = true;
        Bar->Tag = 3;
        Bar->LayoutButtons(List, 0, 0, 3, Rows, Width);
        Bar->move(100, 50);
        Bar->show();
        return Bar;
    }
    // Returns the first main button with this command, or null if the bar has none. Arrow halves
    // are passed over, so the caller gets the part that carries the picture. The bar keeps
    // ownership, so the pointer is good only as long as its button exists.
    TCommandBarButton* Button(TCommandBar& Bar, int32_t Id) {
        for (auto& B : Bar.Buttons)
            if (B->Tag == Id && !B->IsArrowHalf) return B.get();
        return nullptr;
    }
};

TEST_F(CommandBarFixture, EnabledAndCheckedLooksFollowTheManager) {
    InstallRecordingGroups([](int32_t Id) { return Id != 200; });
    // The answers cover the three states a button can take: 300 is checked, 400 is mixed, and the
    // others are unchecked. The buttons take them over only when UpdateButtons runs.
    CommandHooks().IsChecked = [](int32_t Id) -> uint8_t { return Id == 300 ? 1 : Id == 400 ? 2 : 0; };
    auto Bar = MakeBar({100, 200, 300, 400, 0}, 1, 400, false);
    Bar->UpdateButtons();
    EXPECT_TRUE(Button(*Bar, 100)->Enabled);
    EXPECT_FALSE(Button(*Bar, 200)->Enabled);
    EXPECT_EQ(Button(*Bar, 300)->CheckState, 1);
    EXPECT_EQ(Button(*Bar, 400)->CheckState, 2);
    {
        SCOPED_TRACE("while customising no button is checked and every one paints enabled");
        // The manager's answers stay as they were, with 200 disabled and 300 checked, so the
        // changed looks below can come only from this flag.
        CommandManager().ToolbarsCustomizing = true;
        Bar->UpdateButtons();
        EXPECT_TRUE(Button(*Bar, 200)->Enabled);
        EXPECT_EQ(Button(*Bar, 300)->CheckState, 0);
        CommandManager().ToolbarsCustomizing = false;
    }
}

TEST_F(CommandBarFixture, UndoHintCarriesTheOperationName) {
    InstallRecordingGroups();
    auto Doc = test::MakeEditableDoc();
    Doc->InitNew();
    // The active document is a plain pointer, and the test keeps ownership. It is set back to null
    // at the end, before Doc is destroyed.
    SetActiveDoc(Doc.get());
    TCharFormat F;
    // The format is cleared first, so bold is the one attribute this edit sets.
    CharFormatClear(F);
    F[csBold] = 1;
    uint8_t Flags = 0;
    Doc->SelectRange(0, 0, 0, 0, 0);
    test::SetParContent(*Doc, 0, test::TextPar("Hello"));
    Doc->SelectRange(0, 0, 0, 5, 0);
    Doc->PerformEdit(2, {nullptr, nullptr, &F, &Flags});
    // Must stop the test on failure: the index is converted to size_t below, and a negative one
    // would become a huge index into UndoList.
    ASSERT_GE(Doc->UndoIndex, 0);
    auto Bar = MakeBar({3840, 3860, 0}, 1, 400, false);
    Bar->UpdateButtons();
    // The expected name is looked up through the undo entry itself, so the test doesn't depend on
    // the wording or the language of the operation names.
    const std::string Name = OperationName(Doc->UndoList[size_t(Doc->UndoIndex)]->NameIndex);
    EXPECT_NE(Button(*Bar, 3840)->Hint.find(Name), std::string::npos) << Button(*Bar, 3840)->Hint;
    SetActiveDoc(nullptr);
}

TEST_F(CommandBarFixture, ValueBoxesShowTheSelectionAndTheBrush) {
    InstallRecordingGroups();
    bool Ok = false;
    // RTF gives font sizes in half points, so fs24 is the 12 that the size box must show.
    auto Doc = test::ReadRtfText("{\\rtf1{\\fonttbl{\\f0 Arial;}}\\f0\\fs24 Hello world\\par}", {}, &Ok);
    ASSERT_TRUE(Ok);
    SetActiveDoc(Doc.get());
    Doc->SelectRange(0, 0, 0, 5, 0);
    // Bar->Combos follows the order of this list: index 0 is the zoom box, 1 the font box and 2
    // the size box.
    auto Bar = MakeBar({cmZoomCombo, cmFontCombo, cmFontSizeCombo, 0}, 1, 600, false);
    ASSERT_EQ(Bar->Combos.size(), 3u);
    Bar->UpdateButtons();
    EXPECT_EQ(Bar->Combos[1]->currentText().toStdString(), "Arial");
    EXPECT_EQ(Bar->Combos[2]->currentText().toStdString(), "12");
    EXPECT_EQ(Bar->Combos[0]->count(), 13);   // print layout: percentages and four fit modes
    {
        SCOPED_TRACE("draft view lists one fit mode, and only then is the list rebuilt");
        Doc->ViewMode = 1;
        Bar->UpdateButtons();
        // The 13 entries of print layout are nine percentages and four fit modes. Draft view keeps
        // the nine and one fit mode, which makes 10.
        EXPECT_EQ(Bar->Combos[0]->count(), 10);
        Doc->ViewMode = 0;
    }
    {
        SCOPED_TRACE("in Format Brush mode the brush's values show");
        // The brush is shared state that outlives this test, so a copy is kept and written back
        // after the check.
        const TFormatBrush SavedBrush = FormatBrush();
        CommandHooks().MouseMode = [] { return uint8_t(2); };
        // Sizes are held in half points: 21 / 2 = 10.5. The document's own size is 12, so the box
        // can show 10.5 only if it reads the brush.
        FormatBrush().CharFormat[csSize] = 21;
        Bar->UpdateButtons();
        EXPECT_EQ(Bar->Combos[2]->currentText().toStdString(), "10.5");
        FormatBrush() = SavedBrush;
        CommandHooks().MouseMode = nullptr;
    }
    {
        SCOPED_TRACE("mixed sizes show nothing");
        // The unset value marks an attribute that differs within the selection. Writing it
        // directly saves building a text with two sizes.
        Doc->SelectionCharFormat[csSize] = UnsetInt32;
        Bar->UpdateButtons();
        EXPECT_EQ(Bar->Combos[2]->currentText().toStdString(), "");
    }
    SetActiveDoc(nullptr);
}

// A disabled button must read as disabled at a glance, as the desktop's own
// toolbars show it: beside an enabled button of the same picture, on the shown
// bar, its ink stands plainly less from the bar (at most half the contrast) and
// a coloured picture loses its colour, at every brightness setting.
TEST_F(CommandBarFixture, ADisabledButtonIsPlainlyGreyed) {
    InstallRecordingGroups();
    struct TInk {
        int Contrast = 0;     // the darkest distance of a pixel from the bar's colour
        int Saturation = 0;   // the largest spread of a pixel's channels
    };
    // Measures one button in a picture of the bar. The background is sampled one pixel inside the
    // corner, and the scan leaves out two pixels on each side so that the button's edge isn't
    // taken for ink.
    auto InkOf = [](const QImage& Shot, const TRect& R) {
        const QRgb Bg = Shot.pixel(R.Left + 1, R.Top + 1);
        TInk Ink;
        for (int Y = R.Top + 2; Y < R.Bottom - 2; ++Y)
            for (int X = R.Left + 2; X < R.Right - 2; ++X) {
                const QRgb P = Shot.pixel(X, Y);
                Ink.Contrast = std::max(Ink.Contrast, std::abs(qGray(P) - qGray(Bg)));
                // The spread is the largest channel minus the smallest: 0 for pure grey, 255 for a
                // pure red.
                Ink.Saturation = std::max(Ink.Saturation, std::max({qRed(P), qGreen(P), qBlue(P)}) -
                                                              std::min({qRed(P), qGreen(P), qBlue(P)}));
            }
        return Ink;
    };
    const uint8_t SavedBrightness = ToolbarManager().ActiveSettings().IconBrightness;
    // 180 a black outline (Save), 3200 a coloured picture (Delete).
    for (int32_t Id : {180, 3200}) {
        // The same command twice gives two buttons with the same picture in one screenshot, so the
        // enabled and the disabled look are compared under equal conditions.
        auto Bar = MakeBar({Id, Id, 0}, 1, 300, false);
        Bar->UpdateButtons();
        std::vector<TCommandBarButton*> Pair;
        for (auto& B : Bar->Buttons)
            if (B->Tag == Id && !B->IsArrowHalf) Pair.push_back(B.get());
        ASSERT_EQ(Pair.size(), 2u) << Id;
        ASSERT_TRUE(Pair[0]->Enabled && Pair[1]->Enabled);
        for (uint8_t Brightness = 0; Brightness <= 4; ++Brightness) {
            SCOPED_TRACE(testing::Message() << "command " << Id << ", brightness " << int(Brightness));
            ToolbarManager().ActiveSettings().IconBrightness = Brightness;
            // Set directly on the button, since the manager would give the same answer for both.
            // UpdateButtons must not run after this, because it would take the state from the
            // manager again.
            Pair[1]->Enabled = false;
            Bar->update();
            QApplication::processEvents();
            const QImage Shot = Bar->grab().toImage();
            const TInk On = InkOf(Shot, Pair[0]->Bounds), Off = InkOf(Shot, Pair[1]->Bounds);
            EXPECT_GT(On.Contrast, 60) << "the enabled picture is seen";
            // An enabled contrast of 200, for example, allows the disabled picture at most 100.
            EXPECT_LE(Off.Contrast * 2, On.Contrast) << "enabled " << On.Contrast << ", disabled " << Off.Contrast;
            EXPECT_LE(Off.Saturation, 12);
            // Checked only for the coloured picture. The black outline of 180 has no colour to
            // keep.
            if (Id == 3200) {
                EXPECT_GE(On.Saturation, 60) << "the enabled picture keeps its colour";
            }
        }
    }
    ToolbarManager().ActiveSettings().IconBrightness = SavedBrightness;
}

TEST_F(CommandBarFixture, HoverExpandsAndCollapsesWithTheClock) {
    InstallRecordingGroups();
    std::vector<int32_t> List;
    for (int32_t Id : {100, 200, 300, 400, 500, 600, 700, 800, 900}) List.push_back(Id);
    List.push_back(0);
    // Nine commands don't fit into one row of 120 pixels, and the bar is extendable, so the rest
    // must land on the overflow bar.
    auto Bar = MakeBar(List, 1, 120, true);
    ASSERT_NE(Bar->OverflowBar(), nullptr);
    EXPECT_FALSE(Bar->OverflowBar()->Buttons.empty());
    const QPoint O = Bar->mapToGlobal(QPoint(0, 0));
    // Inside the bar, but within one gap of its edge: no timing.
    CursorAt = TPoint{O.x() + 1, O.y() + 1};
    Bar->WMTimer();
    // An EnterTime of 0 means that no hover is being timed.
    EXPECT_EQ(Bar->EnterTime, 0u);
    CursorAt = TPoint{O.x() + 20, O.y() + 10};
    Bar->WMTimer();
    EXPECT_NE(Bar->EnterTime, 0u);
    // The clock moves only when the test changes Now, and WMTimer is called by hand as the timer
    // tick would call it. This allows checks on the exact limit: 500 ms is still too short, 501 ms
    // is enough.
    Now += 500;
    Bar->WMTimer();
    EXPECT_FALSE(Bar->Expanded) << "not after exactly 500 ms";
    Now += 1;
    Bar->WMTimer();
    EXPECT_TRUE(Bar->Expanded);
    EXPECT_TRUE(Bar->OverflowForm->isVisible());
    {
        SCOPED_TRACE("the banner shows under the overflow window");
        const TBannerState B = BannerState();
        EXPECT_TRUE(B.Visible);
        EXPECT_EQ(B.Bar, Bar.get());
    }
    {
        SCOPED_TRACE("over the overflow window it stays");
        const QPoint W = Bar->OverflowForm->pos();
        CursorAt = TPoint{W.x() + 5, W.y() + 5};
        // Five times the 200 ms after which the bar closes when the pointer is away, so staying
        // open shows that the overflow window counts as part of the bar.
        Now += 1000;
        Bar->WMTimer();
        EXPECT_TRUE(Bar->Expanded);
    }
    // The leave time runs from the first tick that finds the pointer away, not from the move
    // itself. That is why one tick comes before the clock advances; the bar then closes at 201 ms.
    CursorAt = TPoint{1200, 800};
    Bar->WMTimer();   // the leave time is set
    Now += 200;
    Bar->WMTimer();
    EXPECT_TRUE(Bar->Expanded) << "not after exactly 200 ms";
    Now += 1;
    Bar->WMTimer();
    EXPECT_FALSE(Bar->Expanded);
    EXPECT_FALSE(BannerState().Visible);
}

// Keys typed into the document while the pointer happens to rest on a bar: the
// bar's overflow does not drop over the text, and an open one closes; a move of
// the pointer on the bar, then the rest, opens it again.
TEST_F(CommandBarFixture, TypingKeepsTheOverflowClosedUntilThePointerMoves) {
    InstallRecordingGroups();
    auto Bar = MakeBar({100, 200, 300, 400, 500, 600, 700, 800, 900, 0}, 1, 120, true);
    // Stands in for the document window: a widget outside the bar that receives the keys.
    QLineEdit Document;
    Document.show();
    const QPoint O = Bar->mapToGlobal(QPoint(0, 0));
    CursorAt = TPoint{O.x() + 20, O.y() + 10};
    Bar->WMTimer();
    Now += 501;
    Bar->WMTimer();
    ASSERT_TRUE(Bar->Expanded);
    QTest::keyClick(&Document, Qt::Key_A);
    EXPECT_FALSE(Bar->Expanded) << "the keys close the overflow over the text";
    // Four ticks of 300 ms make 1200 ms, more than twice the time that normally opens the
    // overflow, with the pointer left unmoved.
    for (int I = 0; I < 4; ++I) {
        Now += 300;
        Bar->WMTimer();
    }
    EXPECT_FALSE(Bar->Expanded) << "the pointer resting where it was does not open it again";
    QTest::keyClick(Bar->OverflowBar(), Qt::Key_A);   // keys on a bar are no typing
    // Three pixels are enough to count as a move. The tick that follows starts a new rest, which
    // then has to last more than 500 ms like the first one.
    CursorAt.X += 3;
    Bar->WMTimer();
    Now += 501;
    Bar->WMTimer();
    EXPECT_TRUE(Bar->Expanded) << "a move on the bar, then the rest, opens it";
}

// A bar whose own drop-down is open (a colour palette under its button) does not
// expand over it; once the drop-down is closed the rest opens the overflow.
// The size box's preview stands beside its open list, as tall as the list the
// user sees: it covers no more of the bars below than the list itself.
TEST_F(CommandBarFixture, TheSizePreviewStandsBesideTheOpenList) {
    InstallRecordingGroups();
    bool Ok = false;
    auto Doc = test::ReadRtfText("{\\rtf1{\\fonttbl{\\f0 Arial;}}\\f0\\fs24 Hello world\\par}", {}, &Ok);
    ASSERT_TRUE(Ok);
    SetActiveDoc(Doc.get());
    auto Bar = MakeBar({cmFontSizeCombo, 0}, 1, 300, false);
    ASSERT_EQ(Bar->Combos.size(), 1u);
    TCommandBarComboBox* Box = Bar->Combos[0];
    // With more entries than visible rows, the open list is shorter than its whole content. Only
    // then does the height check below tell the visible list from the full one.
    ASSERT_GT(Box->count(), Box->maxVisibleItems()) << "a list that scrolls";
    auto* Hint = Box->findChild<TComboBoxHint*>();
    ASSERT_NE(Hint, nullptr);
    Box->DropDown();
    // The popup of a combo box is a window of its own, and its geometry is in screen coordinates
    // like that of the preview. The next check makes sure that it isn't the bar's window, which
    // would make the comparison meaningless.
    QWidget* List = Box->view()->window();
    ASSERT_NE(List, Bar->window());
    // The list may appear with a delay, so this keeps handling events and checks again until the
    // list is visible or the wait runs out.
    QTRY_VERIFY(List->isVisible());
    QApplication::processEvents();
    ASSERT_TRUE(Hint->isVisible());
    const QRect L = List->geometry(), H = Hint->geometry();
    EXPECT_EQ(H.width(), 120);
    // QRect::right() is the last column inside the rectangle, so one more is the first column
    // beside the list: the two touch without overlapping.
    EXPECT_EQ(H.left(), L.right() + 1) << "right of the list, not over it";
    EXPECT_EQ(H.top(), L.top());
    EXPECT_EQ(H.height(), L.height()) << "no lower than the list";
    // The highlighted size is drawn in it.
    const QImage Picture = Hint->grab().toImage();
    bool Inked = false;
    // Looks for one clearly dark pixel and stops at the first, since the shape of the sample text
    // depends on the fonts installed.
    for (int Y = 0; Y < Picture.height() && !Inked; ++Y)
        for (int X = 0; X < Picture.width() && !Inked; ++X) Inked = qGray(Picture.pixel(X, Y)) < 100;
    EXPECT_TRUE(Inked);
    Box->hidePopup();
    EXPECT_FALSE(Hint->isVisible());
    SetActiveDoc(nullptr);
}

TEST_F(CommandBarFixture, NoOverflowOverTheBarsOwnOpenDropDown) {
    InstallRecordingGroups();
    auto Bar = MakeBar({100, 200, 300, 400, 500, 600, 700, 800, 900, 0}, 1, 120, true);
    bool MenuOpen = true;
    CommandBarHooks().MenuModeActive = [&MenuOpen] { return MenuOpen; };
    ASSERT_FALSE(Bar->Buttons.empty());
    // Names the bar's own first button as the one whose menu is open. Together with the hook above
    // this is the state while a drop-down of this bar is showing.
    OpenMenuButton() = Bar->Buttons.front().get();
    const QPoint O = Bar->mapToGlobal(QPoint(0, 0));
    CursorAt = TPoint{O.x() + 20, O.y() + 10};
    Bar->WMTimer();
    Now += 1000;
    Bar->WMTimer();
    EXPECT_FALSE(Bar->Expanded);
    MenuOpen = false;
    OpenMenuButton() = nullptr;
    // The clock isn't advanced before this tick. The bar opens at once, because the time the
    // pointer rested while the menu was open still counts.
    Bar->WMTimer();
    EXPECT_TRUE(Bar->Expanded);
}

// A drop-down whose building showed a window of its own (the colour palettes)
// leaves its menu empty: no empty menu pops up afterwards to take the keys and
// the next click.
TEST_F(CommandBarFixture, AnEmptyDropDownMenuIsNotShown) {
    InstallRecordingGroups();
    auto Bar = MakeBar({100, 200, 0}, 1, 300, false);
    Bar->show();
    TCommandBarButton* B = Button(*Bar, 200);
    ASSERT_NE(B, nullptr);
    TMenu Empty(true);
    int Built = 0;
    Empty.OnPopup = [&Built](TMenu&) { ++Built; };
    B->DropDownMenu = &Empty;
    bool PopupShown = false;
    // A popup menu can run its own event loop and block the click below. The timer fires inside
    // that loop, notes the popup and closes it, so that a failure is reported instead of hanging
    // the test. Without a popup, it fires in processEvents.
    QTimer::singleShot(0, [&PopupShown] {
        if (QWidget* Popup = QApplication::activePopupWidget()) {
            PopupShown = true;
            Popup->close();
        }
    });
    const QPoint At((B->Bounds.Left + B->Bounds.Right) / 2, (B->Bounds.Top + B->Bounds.Bottom) / 2);
    QTest::mouseClick(Bar.get(), Qt::LeftButton, Qt::NoModifier, At);
    QApplication::processEvents();
    // The menu is a local declared after the bar and is destroyed before it, so the bar must not
    // keep the pointer.
    B->DropDownMenu = nullptr;
    // Proves that the click reached the button and the menu was asked to build itself. Without
    // this, a missed click would pass the checks for no popup as well.
    EXPECT_EQ(Built, 1);
    EXPECT_FALSE(PopupShown);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

TEST_F(CommandBarFixture, AdvancedTooltipAfterThreeSeconds) {
    InstallRecordingGroups();
    auto Bar = MakeBar({100, 200, 0}, 1, 300, false);
    TCommandBarButton* B = Button(*Bar, 200);
    ASSERT_NE(B, nullptr);
    const QPoint O = Bar->mapToGlobal(QPoint(B->Bounds.Left + 3, B->Bounds.Top + 3));
    CursorAt = TPoint{O.x(), O.y()};
    Bar->BeginHover(B, 200);
    // The limit is exclusive, like that of the overflow: nothing at 3000 ms, the tooltip at 3001
    // ms.
    Now += 3000;
    Bar->WMTimer();
    EXPECT_FALSE(Bar->IsExtHintShown()) << "not after exactly 3000 ms";
    Now += 1;
    Bar->WMTimer();
    ASSERT_TRUE(Bar->IsExtHintShown());
    const TExtHintState S = ExtHintState();
    EXPECT_FALSE(S.Text.empty());
    EXPECT_LE(S.Rect.Right - S.Rect.Left, ScaledToolbarSizes().TooltipInitialWidth + 2);
    // Below the bar, 3 pixels away.
    EXPECT_EQ(S.Rect.Top, Bar->mapToGlobal(QPoint(0, Bar->height())).y() + 3);
    {
        SCOPED_TRACE("leaving the button hides it");
        CursorAt = TPoint{1200, 800};
        // A single tick away from the button hides the tooltip, with no delay such as the 200 ms
        // of the overflow.
        Bar->WMTimer();
        EXPECT_FALSE(Bar->IsExtHintShown());
    }
    {
        SCOPED_TRACE("without advanced tooltips no hover is timed and the hint has the hot key");
        Bar->AdvancedTooltips = false;
        Bar->BeginHover(B, 200);
        EXPECT_EQ(Bar->HoverStart, 0u);
    }
}

TEST(CommandBarTooltipPlace, BelowAboveAndLeft) {
    TExtHintPlaceInput In;
    In.WorkArea = TRect{0, 0, 1000, 600};
    In.Bar = TRect{100, 50, 300, 90};
    In.Width = 200;
    In.Height = 60;
    In.RightOfBar = 200;
    // To the right of the bar: 100 + 200 + 2 = 302. Below it: 90 + 3 = 93. Both ends, 502 and 153,
    // lie inside the work area of 1000 x 600, so nothing is corrected.
    TPoint P = PlaceExtHint(In);
    EXPECT_EQ(P.X, 302);
    EXPECT_EQ(P.Y, 93);
    // Below, the tooltip would end at 540 + 3 + 60 = 603, past the 600 of the work area, so it
    // goes above, to 437.
    In.Bar = TRect{100, 500, 300, 540};   // no room below: above the bar
    P = PlaceExtHint(In);
    EXPECT_EQ(P.Y, 500 - 60 - 3);
    // On the right it would end at 900 + 2 + 200 = 1102, past 1000, so it moves to the left of the
    // bar, to 498.
    In.Bar = TRect{700, 50, 900, 90};     // past the right edge: left of the bar
    P = PlaceExtHint(In);
    EXPECT_EQ(P.X, 700 - 200 - 2);
    In.Bar = TRect{100, 50, 950, 90};     // and never left of the work area
    // RightOfBar counts from the bar's left edge, so it has to follow the wider bar. The right
    // side would end at 1152 and the left side would begin at 100 - 200 - 2 = -102, which is
    // raised to 0.
    In.RightOfBar = 850;
    P = PlaceExtHint(In);
    EXPECT_EQ(P.X, 0);
}

TEST_F(CommandBarFixture, BannerOfCategory24AlwaysShowsBothCounts) {
    auto Doc = test::MakeEditableDoc();
    Doc->InitNew();
    SetActiveDoc(Doc.get());
    // The counts show even when both are 0. Category 22 shows its plain name with the same
    // document, and so does 24 once no document is active.
    EXPECT_EQ(CategoryBannerText(24, false), "Footnotes (0) &\rEndnotes (0)");
    EXPECT_EQ(CategoryBannerText(22, false), CommandCategory(22).Name);
    SetActiveDoc(nullptr);
    EXPECT_EQ(CategoryBannerText(24, false), CommandCategory(24).Name);
}

// ---------------------------------------------------------------------------
// The band's placement

TBandLayoutInput BandInput(std::initializer_list<std::pair<int, int>> Bars, int Length) {
    // Each pair is a bar number and its wanted length. The number sets one bit of Visible, so bars
    // 0, 1 and 30 set bits 0, 1 and 30, and the bars not named stay hidden.
    TBandLayoutInput In;
    for (const auto& B : Bars) {
        In.Visible |= 1u << B.first;
        In.Lengths[size_t(B.first)] = B.second;
    }
    In.BandLength = Length;
    In.ScrollButtonSize = 24;
    return In;
}

TEST(CommandBarBandLayout, PlacementCases) {
    {
        SCOPED_TRACE("a single visible bar never scrolls and is clamped");
        // 900 is cut to the band's 500. With one bar there is nothing to scroll to, so no scroll
        // buttons appear although it is too long.
        const TBandLayout L = LayoutBandBars(BandInput({{3, 900}}, 500));
        EXPECT_FALSE(L.Scrolling);
        EXPECT_EQ(L.Pos[3], 0);
        EXPECT_EQ(L.Length[3], 500);
    }
    {
        SCOPED_TRACE("when all fit, the Help bar ends at the band's right edge");
        const TBandLayout L = LayoutBandBars(BandInput({{0, 200}, {1, 150}, {30, 60}}, 1000));
        EXPECT_FALSE(L.Scrolling);
        EXPECT_EQ(L.Pos[0], 0);
        // 0 + 200 - 1 = 199: the second bar begins on the last pixel of the first.
        EXPECT_EQ(L.Pos[1], 199);   // bars overlap by one pixel
        EXPECT_EQ(L.Pos[30] + L.Length[30], 1000);
        const TBandLayout Wider = LayoutBandBars(BandInput({{0, 200}, {1, 150}, {30, 60}}, 1200));
        EXPECT_EQ(Wider.Stretch - L.Stretch, 200);   // its buttons move with a resize
    }
    {
        SCOPED_TRACE("scrolling: the second button is disabled once the rest fits");
        // Four bars of 300 with three overlaps need 1197 pixels and the band has 700, so it must
        // scroll.
        TBandLayoutInput In = BandInput({{0, 300}, {1, 300}, {2, 300}, {3, 300}}, 700);
        TBandLayout L = LayoutBandBars(In);
        EXPECT_TRUE(L.Scrolling);
        EXPECT_EQ(L.FirstShown, 0);
        EXPECT_FALSE(L.ScrollBackEnabled);
        EXPECT_TRUE(L.ScrollForwardEnabled);
        In.FirstShown = 2;
        // From bar 2 on, 300 + 300 - 1 = 599 pixels are needed, and 700 less two scroll buttons of
        // 24 leaves 652. The rest fits, so there is nothing to scroll forward to. Bar 2 begins at
        // 24, after the first button, and -1 marks a bar that is scrolled out.
        L = LayoutBandBars(In);
        EXPECT_EQ(L.FirstShown, 2);
        EXPECT_TRUE(L.ScrollBackEnabled);
        EXPECT_FALSE(L.ScrollForwardEnabled);
        EXPECT_EQ(L.Pos[0], -1);
        EXPECT_EQ(L.Pos[2], 24);
    }
    {
        SCOPED_TRACE("bringing a scrolled-out bar into view takes the first start from which it fits");
        TBandLayoutInput In = BandInput({{0, 300}, {1, 300}, {2, 300}, {3, 300}}, 700);
        // Up to the end of bar 3, start 0 needs 1197 pixels, start 1 needs 898 and start 2 needs
        // 599. Only the last is within 652, so the band scrolls to 2 and no further.
        In.BringIntoView = 3;
        TBandLayout L = LayoutBandBars(In);
        EXPECT_EQ(L.FirstShown, 2);
        EXPECT_GE(L.Pos[3], 0);
        In.FirstShown = 3;
        // Bar 1 lies before the current start, so the band has to go back. It goes to 1 and not to
        // 0, although bars 0 and 1 together would fit as well.
        In.BringIntoView = 1;   // fits from no later start: an earlier one
        L = LayoutBandBars(In);
        EXPECT_EQ(L.FirstShown, 1);
    }
}

// ---------------------------------------------------------------------------
// Valued commands

class ValuedCommandFixture : public test::TCommandFixture {
protected:
    std::unique_ptr<TDoc> Doc;
    TValuedCommandHooks SavedHooks;
    void SetUp() override {
        TCommandFixture::SetUp();
        SavedHooks = ValuedCommandHooks();
        // Starts from empty hooks, so commands that depend on a window hook are disabled until a
        // test supplies one. RefreshUI gets a function that does nothing, since there is no user
        // interface to refresh.
        ValuedCommandHooks() = TValuedCommandHooks{};
        ValuedCommandHooks().RefreshUI = [] {};
        InstallValuedCommands();
        Doc = test::MakeEditableDoc();
        Doc->InitNew();
        SetActiveDoc(Doc.get());
    }
    void TearDown() override {
        // The active document is cleared before Doc is freed, so that it never points to a
        // destroyed document.
        SetActiveDoc(nullptr);
        Doc.reset();
        ValuedCommandHooks() = SavedHooks;
        TCommandFixture::TearDown();
    }
    // The value travels as an untyped pointer, so the caller must pass the type the command reads:
    // an int32_t for zoom and font size, an AnsiString for a style name, a uint8_t for the Go To
    // kind. The compiler can't catch a mismatch.
    void Run(int32_t Id, const void* Value) { CommandManager().ExecuteValuedCommand(Id, Value); }
};

TEST_F(ValuedCommandFixture, ZoomIsClampedAndFitModesIgnoreThePercentage) {
    // Each pair is the value given and the zoom expected: 0 is raised to 10, 900 is lowered to
    // 500, and 150 lies in the range and stays.
    for (const auto& C : {std::pair<int32_t, int32_t>{0, 10}, {900, 500}, {150, 150}}) {
        Run(cmZoomCombo, &C.first);
        EXPECT_EQ(Doc->Zoom, C.second) << C.first;
        EXPECT_EQ(Doc->FitMode, 0);
    }
    // The upper 16 bits carry the fit mode and the lower ones a percentage. Here the mode is 1,
    // and the 300 must be ignored.
    const int32_t Fit = (1 << 16) | 300;
    Run(cmZoomCombo, &Fit);
    EXPECT_EQ(Doc->FitMode, 1);
    EXPECT_NE(Doc->Zoom, 300);
    {
        SCOPED_TRACE("206200 from 490 by 25 gives 500, and at 500 nothing happens");
        const int32_t Start = 490;
        // A plain percentage also ends the fit mode set above, so the step starts from exactly
        // 490. 490 + 25 = 515 is then cut to 500.
        Run(cmZoomCombo, &Start);
        TZoomStepParams P;
        P.ZoomIn = 1;
        P.Step = 25;
        Run(206200, &P);
        EXPECT_EQ(Doc->EffectiveZoom, 500);
        Run(206200, &P);
        EXPECT_EQ(Doc->EffectiveZoom, 500);
    }
}

TEST_F(ValuedCommandFixture, FontSizeAndColoursLeaveOneUndoStep) {
    test::SetParContent(*Doc, 0, test::TextPar("Some words"));
    Doc->SelectRange(0, 0, 0, 4, 0);
    const int32_t Before = Doc->UndoIndex;
    // The smallest int32_t stands for "no single size", as from a selection with mixed sizes. The
    // command must leave the document alone and add no undo step.
    const int32_t Mixed = int32_t(0x80000000);
    Run(212200, &Mixed);
    EXPECT_EQ(Doc->UndoIndex, Before) << "an unset size changes nothing";
    // In half points, so this is 14 points.
    const int32_t Size = 28;
    Run(212200, &Size);
    EXPECT_EQ(Doc->UndoIndex, Before + 1);
    Doc->SelectRange(0, 0, 0, 4, 0);
    EXPECT_EQ(Doc->SelectionCharFormat[csSize], 28);
    // Red is in the lowest byte of a colour value, so 0x0000FF is red and not blue.
    const int32_t Red = 0x0000FF;
    Run(212300, &Red);
    EXPECT_EQ(Doc->UndoIndex, Before + 2);
}

TEST_F(ValuedCommandFixture, FormatBrushTakesItsOwnCommands) {
    test::SetParContent(*Doc, 0, test::TextPar("Some words"));
    Doc->SelectRange(0, 0, 0, 4, 0);
    const TFormatBrush SavedBrush = FormatBrush();
    // Mode 2 is the Format Brush mode. Commands that belong to the brush now change its stored
    // format, while the others still act on the document.
    CommandHooks().MouseMode = [] { return uint8_t(2); };
    const int32_t Before = Doc->UndoIndex;
    const int32_t Double = 3;
    Run(212400, &Double);
    EXPECT_EQ(FormatBrush().CharFormat[csUnderline], 3);
    EXPECT_EQ(Doc->UndoIndex, Before) << "the brush changes, the document not";
    const int32_t Red = 0x0000FF;
    Run(212300, &Red);   // not a Format Brush command: the document changes
    EXPECT_EQ(Doc->UndoIndex, Before + 1);
    FormatBrush() = SavedBrush;
}

TEST_F(ValuedCommandFixture, OutlineLevelChangesRunsInOneUndoableOperation) {
    for (int I = 0; I < 4; ++I) test::SetParContent(*Doc, I, test::TextPar("Heading " + std::to_string(I)));
    // Three runs: paragraphs 0 and 1 at level 0, paragraph 2 at level 1, and paragraph 3 already
    // at 9, which is the value that will be set.
    const int32_t Levels[] = {0, 0, 1, 9};
    // The levels are written straight into the paragraphs, without an edit, so the undo index read
    // below counts only the command itself.
    for (int I = 0; I < 4; ++I) SetParFormatField(Doc->Pars[size_t(I)]->ParFormat, paOutlineLevel, Levels[I]);
    Doc->SelectRange(0, 0, 3, 2, 0);
    const int32_t Before = Doc->UndoIndex;
    const int32_t Body = 9;
    Run(209150, &Body);
    for (int I = 0; I < 4; ++I) EXPECT_EQ(GetParFormatField(Doc->Pars[size_t(I)]->ParFormat, paOutlineLevel), 9) << I;
    EXPECT_EQ(Doc->UndoIndex, Before + 1);   // two heading runs changed in one operation
    // One undo must bring back the differing levels 0, 0, 1 and 9, not one common level for all
    // four.
    Doc->Undo(true);
    for (int I = 0; I < 4; ++I)
        EXPECT_EQ(GetParFormatField(Doc->Pars[size_t(I)]->ParFormat, paOutlineLevel), Levels[I]) << I;
}

TEST_F(ValuedCommandFixture, UnknownStyleNameAnsweredNoChangesNothing) {
    test::SetParContent(*Doc, 0, test::TextPar("Text"));
    Doc->SelectRange(0, 0, 0, 2, 0);
    const int32_t Before = Doc->UndoIndex;
    const int32_t Styles = Doc->Styles->Count();
    {
        // Answers the message box with No while it is in scope, so that the test doesn't wait for
        // a user.
        TMessageBoxScript Script({mrNo});
        const AnsiString Name = "No Such Style";
        Run(209050, &Name);
    }
    EXPECT_EQ(Doc->UndoIndex, Before);
    // The style count is checked besides the undo index, because a refused name must not leave a
    // new style behind.
    EXPECT_EQ(Doc->Styles->Count(), Styles);
    {
        SCOPED_TRACE("a known name applies in one step");
        const AnsiString Name = Doc->Styles->At(0)->DisplayName;
        Run(209050, &Name);
        EXPECT_EQ(Doc->UndoIndex, Before + 1);
    }
}

TEST_F(ValuedCommandFixture, GoToAndTabsAreDisabledUntilTheirWindowsExist) {
    EXPECT_FALSE(CommandManager().IsEnabled(203600));
    EXPECT_FALSE(CommandManager().IsEnabled(209100));
    EXPECT_EQ(CommandManager().Reason(), 0) << "no reason of their own";
    std::vector<int> Opened;
    // Supplying the hook is what enables the command. The kind passed by Run must arrive
    // unchanged, and command 209100 stays disabled because its own hook is still empty.
    ValuedCommandHooks().OpenGoToWindow = [&Opened](uint8_t Kind) { Opened.push_back(Kind); };
    EXPECT_TRUE(CommandManager().IsEnabled(203600));
    const uint8_t Bookmark = 7;
    Run(203600, &Bookmark);
    EXPECT_EQ(Opened, (std::vector<int>{7}));
    EXPECT_FALSE(CommandManager().IsEnabled(209100));
}

TEST_F(ValuedCommandFixture, ShadingWithoutSelectionTakesOnlyTheCaretsCell) {
    bool Ok = false;
    auto Table = test::ReadRtfText("{\\rtf1\\trowd\\cellx2000\\cellx4000\\intbl A\\cell B\\cell\\row"
                                   "\\trowd\\cellx2000\\cellx4000\\intbl C\\cell D\\cell\\row\\pard After\\par}",
                                   {}, &Ok);
    ASSERT_TRUE(Ok);
    Table->SetSwitch(dsHeadless, false);
    SetActiveDoc(Table.get());
    int32_t CellB = -1;
    TTableRow* First = Table->GetTableRow(0);
    ASSERT_NE(First, nullptr);
    // Finds the paragraph in the first row whose cell index is 1, which is cell B. If there is
    // none, CellB stays -1 and the assertion below ends the test before it is used.
    for (int32_t P = 0; P < Table->ParCount() && CellB < 0; ++P)
        if (Table->GetTableRow(P) == First && Table->CellIndexInRow(P) == 1) CellB = P;
    ASSERT_GE(CellB, 0);
    Table->MoveCaretTo(CellB, 0, 0, 0);
    auto Backgrounds = [&Table] {
        std::vector<int32_t> Out;
        TTableRow* Last = nullptr;
        for (int32_t P = 0; P < Table->ParCount(); ++P) {
            TTableRow* Row = Table->GetTableRow(P);
            // Paragraphs outside a table have no row, and neighbours in the same row share one row
            // object. Skipping repeats adds each row's cells once, in the order A, B, C, D.
            if (!Row || Row == Last) continue;
            Last = Row;
            for (const TTableCell& Cell : Row->Cells) Out.push_back(Cell.Format.Background);
        }
        return Out;
    };
    std::vector<int32_t> Expected = Backgrounds();
    ASSERT_EQ(Expected.size(), 4u);
    // Only entry 1, cell B, is expected to change. The whole list is compared afterwards, so
    // colouring the rest of the row or of the table would fail too.
    Expected[1] = 0x00FFFF;
    const int32_t Before = Table->UndoIndex;
    const uint32_t Yellow = 0x00FFFF;
    Run(215100, &Yellow);
    EXPECT_EQ(Table->UndoIndex, Before + 1);
    EXPECT_EQ(Backgrounds(), Expected);
    // Table is destroyed at the end of this test, before TearDown runs, so the active document
    // goes back to the fixture's own first.
    SetActiveDoc(Doc.get());
}

} // namespace QV_FILE_NS
} // namespace qv
