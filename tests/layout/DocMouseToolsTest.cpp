// The tool modes of the mouse without a window: the Magnifying Glass asks for a
// zoom step around the clicked point, the format picker adds the clicked format
// to the Format Palette and leaves its mode, and the middle button shows the
// scrolling origin mark until the scrolling ends.
#include "document/Doc.h"
#include "document/Formats.h"
#include "layout/Box.h"
#include "layout/DocMouse.h"
#include "document/Styles.h"
#include "panels/FormatPalManager.h"
#include "panels/FormatPalette.h"
#include "tests/layout/HitTestSupport.h"

#include <optional>
#include <vector>

namespace qv {
namespace QV_FILE_NS {

class TToolHost : public TDocMouseHost {
public:
    uint8_t Mode = mmNormal;
    std::vector<int32_t> Commands;
    std::vector<int32_t> Sounds;
    std::vector<TZoomStepParams> Zooms;
    std::optional<TPoint> Origin;
    uint8_t MouseMode() const override { return Mode; }
    bool ExecuteCommand(int32_t Id) override {
        Commands.push_back(Id);
        if (Id >= 700 && Id <= 706) Mode = uint8_t(Id - 700);
        return true;
    }
    void PlayEventSound(int32_t Event) override { Sounds.push_back(Event); }
    void RunZoomStep(const TZoomStepParams& Step) override { Zooms.push_back(Step); }
    bool AddPaletteFormat(const TCharFormat& Format) override {
        FormatPalManager().AddFormat(&Format);
        return true;
    }
    void ShowHandOrigin(TPoint Client) override { Origin = Client; }
    void HideHandOrigin() override { Origin.reset(); }
};

class MouseTools : public test::HitFixture {
protected:
    TToolHost Host;
    TDocMouse Mouse{Doc, Host};

    void SetUp() override {
        HitFixture::SetUp();
        Doc.ViewSize = TSize{800, 2000};
        FormatPalette().LoadFromText(std::string());   // a palette without entries
    }
    void TearDown() override {
        FreeFormatPalette();
        FormatPalManager().Selected = -1;
        HitFixture::TearDown();
    }
    TPoint At(int32_t Par, int32_t Offset) {
        TLine& L = LineOf(Par, 0);
        return TPoint{BoundaryX(L, Offset - L.StartOffset) + 1, LineMidY(L)};
    }
};

TEST_F(MouseTools, TheMagnifyingGlassStepsByTheKeysAndKeepsThePointOnItsPage) {
    Text(0, "Some text to zoom into.");
    Layout();
    Host.Mode = mmMagnifier;
    const TPoint P = At(0, 5);
    struct TCase {
        uint32_t Keys;
        bool Right;
        uint8_t In;
        int32_t Step;
        int32_t Sound;
    };
    for (const TCase& T : {TCase{mkLeft, false, 1, 25, 10120}, TCase{mkLeft | mkShift, false, 1, 100, 10120},
                           TCase{mkLeft | mkControl, false, 1, 10, 10120}, TCase{mkRight, true, 0, 25, 10100},
                           TCase{mkRight | mkControl, true, 0, 10, 10100}}) {
        Host.Zooms.clear();
        Host.Sounds.clear();
        if (T.Right) Mouse.RightButtonDown(T.Keys, P, false);
        else Mouse.LeftButtonDown(T.Keys, P, false);
        ASSERT_EQ(Host.Zooms.size(), 1u) << T.Keys;
        EXPECT_EQ(Host.Zooms[0].ZoomIn, T.In) << T.Keys;
        EXPECT_EQ(Host.Zooms[0].Step, T.Step) << T.Keys;
        EXPECT_EQ(Host.Sounds, std::vector<int32_t>{T.Sound}) << T.Keys;
    }
    // The anchor: the window point as clicked, the document point relative to
    // the page under it.
    const TZoomAnchor& A = Host.Zooms[0].Anchor;
    TDocHitInfo H;
    Mouse.HitTest(P, H, 0);
    ASSERT_NE(H.Page, nullptr);
    TRect Page;
    Doc.GetPageRect(H.Page->Index, Page);
    EXPECT_EQ(A.Page, H.Page->Index);
    EXPECT_EQ(A.WindowPoint.X, P.X);
    EXPECT_EQ(A.WindowPoint.Y, P.Y);
    EXPECT_EQ(A.DocPoint.X, P.X + Doc.ScrollOrigin.X - Page.Left);
    EXPECT_EQ(A.DocPoint.Y, P.Y + Doc.ScrollOrigin.Y - Page.Top);
    // Nothing else happens: no caret move, no capture.
    EXPECT_FALSE(Host.Captured);
    EXPECT_TRUE(Host.Commands.empty());
}

TEST_F(MouseTools, PickingAFormatAddsItToThePaletteAndEndsTheMode) {
    test::TContent C = test::Styled(test::ArialFont(), 20);
    C.Run("plain ").Item(csBold, 1).Run("bold").Item(csBold, 0).Mark();
    test::SetParContent(Doc, 0, C);
    Layout();
    Host.Mode = mmPickFormat;
    // Outside the text nothing is picked and the mode stays.
    Mouse.LeftButtonDown(mkLeft, TPoint{2, 2}, false);
    EXPECT_EQ(FormatPalette().EntryCount(), 0);
    EXPECT_EQ(Host.Mode, mmPickFormat);
    Mouse.LeftButtonDown(mkLeft, At(0, 8), false);
    ASSERT_EQ(FormatPalette().EntryCount(), 1);
    const TStyle& E = *FormatPalette().Entry(1);
    EXPECT_EQ(E.Name, "Format 1");
    EXPECT_EQ(E.CharFormat[csBold], 1);
    EXPECT_EQ(FormatPalManager().Selected, 0);
    EXPECT_EQ(Host.Commands, std::vector<int32_t>{700});
    EXPECT_EQ(Host.Mode, mmNormal);
    EXPECT_EQ(Doc.Caret.Offset, 0);   // the click did not move the caret
}

TEST_F(MouseTools, TheMiddleButtonShowsTheOriginMarkUntilTheScrollingEnds) {
    Text(0, "Text");
    Layout();
    Mouse.MiddleButtonDown(TPoint{120, 80});
    ASSERT_TRUE(Host.Origin.has_value());
    EXPECT_EQ(Host.Origin->X, 120);
    EXPECT_EQ(Host.Origin->Y, 80);
    Mouse.MiddleButtonUp();
    EXPECT_FALSE(Host.Origin.has_value());
    // Losing the focus ends it too.
    Mouse.MiddleButtonDown(TPoint{40, 40});
    Mouse.FocusLost();
    EXPECT_FALSE(Host.Origin.has_value());
    EXPECT_FALSE(Mouse.Has(msMiddleScroll));
}

} // namespace
} // namespace qv
