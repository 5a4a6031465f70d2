// Wrap points and inline picture handles under the mouse of the document window:
// a handle drag scales the selected inline picture (in proportion on the corners
// of a picture that locks its ratio, between 5 % and 1000 %) with one undoable
// edit and a size text in the status bar; wrap points move, come in on an edge
// and go with Ctrl (never below three); cancelling changes nothing.
#include "document/Doc.h"
#include "document/Par.h"
#include "document/Shape.h"
#include "foundation/ServiceBitmap.h"
#include "foundation/Units.h"
#include "layout/DocMouse.h"
#include "layout/PageFurniture.h"
#include "layout/ShapeGeometry.h"
#include "layout/WrapPointDrag.h"
#include "platform/Gdi.h"
#include "tests/layout/HitTestSupport.h"
#include "tests/layout/PaintTestSupport.h"
#include <algorithm>

#include <string>
#include <vector>

namespace qv {
namespace QV_FILE_NS {

using test::ArialFont;
using test::PixelAt;
using test::SetParContent;
using test::Styled;

class TPictureHost : public TDocMouseHost {
public:
    std::vector<std::string> Status;
    int32_t FeedbackUpdates = 0;
    int32_t Repaints = 0;
    void ShowStatusMessage(const std::string& Text) override { Status.push_back(Text); }
    void UpdateFeedback() override { ++FeedbackUpdates; }
    void Repaint() override { ++Repaints; }
};

class PictureMouse : public test::HitFixture {
protected:
    TPictureHost Host;
    TDocMouse Mouse{Doc, Host};
    TShape* Pic = nullptr;

    void SetUp() override {
        HitFixture::SetUp();
        Doc.ViewSize = TSize{800, 2000};
    }

    // "ab", a 1 x 0.5 inch picture, "cd"; the picture selected.
    void InlinePicture(bool Locked) {
        Pic = Doc.AddShape();
        Pic->Props.GoalWidth = 1440;
        Pic->Props.GoalHeight = 720;
        if (Locked) Pic->Props.SetProp(spLockAspectRatio, 1);
        SetParContent(Doc, 0, Styled(ArialFont(), 20).Run("ab").Item(icShape, Pic->Ref()).Run("cd").Mark());
        UsedFirst = true;
        Layout();
        Doc.SelectRange(0, 2, 0, 3, 0);
    }
    // The picture's view rectangle, as the hit test reports it.
    TRect PictureRect(int32_t Line = 0, int32_t Offset = 2) {
        TLine& L = LineOf(0, Line);
        const int32_t X = BoundaryX(L, Offset - L.StartOffset) + 3;
        for (int32_t Y = LineTopY(L) + L.PixelHeight() - 1; Y >= LineTopY(L); --Y) {
            const TDocHitInfo H = Hit(X, Y);
            if (H.OnObject && H.ObjectShape == Pic) return H.ObjectRect;
        }
        ADD_FAILURE() << "the picture is not under its line";
        return TRect{};
    }
    TPoint HandlePoint(const TRect& R, uint8_t Handle) {
        const int32_t S = HitMetrics().HandleSize;
        const int32_t Xs[3] = {R.Left + S / 2, (R.Left + R.Right) / 2, R.Right - S / 2};
        const int32_t Ys[3] = {R.Top + S / 2, (R.Top + R.Bottom) / 2, R.Bottom - S / 2};
        static const int Place[8][2] = {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {2, 1}, {0, 2}, {1, 2}, {2, 2}};
        return TPoint{Xs[Place[Handle - 1][0]], Ys[Place[Handle - 1][1]]};
    }
};

TEST_F(PictureMouse, HandleDragsScaleThePictureWithinItsLimits) {
    struct TCase {
        const char* Name;
        bool Locked;
        uint8_t Handle;
        int32_t Dx, Dy;   // in widths and heights of the picture, quarters
        int32_t ScaleX, ScaleY;
    };
    const TCase Cases[] = {
        {"locked corner keeps the proportions", true, 8, 4, 1, 200, 200},
        {"locked top-left corner grows by the height", true, 1, -2, -4, 200, 200},
        {"unlocked corner follows both axes", false, 8, 4, 1, 200, 125},
        {"locked side handle stretches one axis", true, 5, 4, 0, 200, 100},
        {"bottom handle stretches the height", false, 7, 3, 4, 100, 200},
        {"ten times the width stops at 1000 %", false, 8, 48, 48, 1000, 1000},
        {"shrinking stops at 5 %", false, 8, -8, -8, 5, 5},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        InlinePicture(C.Locked);
        const TRect R = PictureRect();
        const TPoint From = HandlePoint(R, C.Handle);
        ASSERT_EQ(HitView(From).ObjectHandle, C.Handle);
        const TPoint To{From.X + C.Dx * R.Width() / 4, From.Y + C.Dy * R.Height() / 4};
        const int32_t Before = Doc.UndoIndex;
        Mouse.LeftButtonDown(mkLeft, From, false);
        ASSERT_TRUE(Mouse.Has(msPictureResize));
        Mouse.MouseMove(mkLeft, TPoint{(From.X + To.X) / 2, (From.Y + To.Y) / 2}, false);
        Mouse.MouseMove(mkLeft, To, false);
        EXPECT_TRUE(Mouse.PictureResize.FrameShown);
        Mouse.LeftButtonUp(0, To, false);
        EXPECT_FALSE(Mouse.PictureResize.FrameShown);
        EXPECT_FALSE(Mouse.Has(msPictureResize));
        EXPECT_NEAR(Pic->Props.ScaleX, C.ScaleX, 1);
        EXPECT_NEAR(Pic->Props.ScaleY, C.ScaleY, 1);
        // The size showed while dragging; the release ends the drag and its text.
        ASSERT_FALSE(Host.Status.empty());
        EXPECT_NE(std::find_if(Host.Status.begin(), Host.Status.end(),
                               [](const std::string& T) { return T.rfind("Picture size: ", 0) == 0; }),
                  Host.Status.end());
        EXPECT_EQ(Host.Status.back(), "");
        EXPECT_EQ(Doc.UndoIndex, Before + 1);
        // One undo gives the picture its size back.
        Doc.Undo(true);
        EXPECT_EQ(Pic->Props.ScaleX, 100);
        EXPECT_EQ(Pic->Props.ScaleY, 100);
        Doc.FreePages();
    }
}

TEST_F(PictureMouse, TheStatusBarShowsTheSizeWhileDragging) {
    InlinePicture(false);
    const TRect R = PictureRect();
    const TPoint From = HandlePoint(R, 5);
    Mouse.LeftButtonDown(mkLeft, From, false);
    Mouse.MouseMove(mkLeft, TPoint{From.X + R.Width(), From.Y}, false);
    ASSERT_FALSE(Host.Status.empty());
    EXPECT_EQ(Host.Status.back(), "Picture size: 200% on width, 100% on height");
    Mouse.MouseMove(mkLeft, TPoint{From.X - R.Width() / 2, From.Y}, false);
    EXPECT_EQ(Host.Status.back(), "Picture size: 50% on width, 100% on height");
    Mouse.LeftButtonUp(0, TPoint{From.X - R.Width() / 2, From.Y}, false);
    EXPECT_EQ(Pic->Props.ScaleX, 50);
}

TEST_F(PictureMouse, CancellingOrAClickAloneLeavesThePicture) {
    InlinePicture(true);
    const TRect R = PictureRect();
    const TPoint From = HandlePoint(R, 8);
    const int32_t Before = Doc.UndoIndex;
    for (const int Ending : {0, 1}) {
        Mouse.LeftButtonDown(mkLeft, From, false);
        Mouse.MouseMove(mkLeft, TPoint{From.X + 40, From.Y + 40}, false);
        ASSERT_TRUE(Mouse.PictureResize.FrameShown);
        const int32_t Updates = Host.FeedbackUpdates;
        if (Ending == 0) Mouse.CancelMode();
        else Mouse.FocusLost();
        EXPECT_FALSE(Mouse.PictureResize.FrameShown) << Ending;
        EXPECT_GT(Host.FeedbackUpdates, Updates) << Ending;
        Mouse.LeftButtonUp(0, TPoint{From.X + 40, From.Y + 40}, false);
        EXPECT_EQ(Pic->Props.ScaleX, 100) << Ending;
        EXPECT_EQ(Doc.UndoIndex, Before) << Ending;
    }
    // Pressing and releasing a handle without a move is no edit either.
    Mouse.LeftButtonDown(mkLeft, From, false);
    Mouse.LeftButtonUp(0, From, false);
    EXPECT_EQ(Doc.UndoIndex, Before);
    EXPECT_EQ(Pic->Props.ScaleY, 100);
}

// ---------------------------------------------------------------------------
// Wrap points

class WrapPointMouse : public PictureMouse {
protected:
    TShape* Shape = nullptr;
    TRect R{};

    void SetUp() override {
        PictureMouse::SetUp();
        Text(0, "Text beside the shape");
        Fresh();
    }
    // Laid out anew with a new tight shape selected for wrap point editing.
    void Fresh() {
        Doc.FreePages();
        Layout();
        Shape = PlaceShape(*Doc.PageList.front(), TRect{1440, 1440, 2880, 2880}, 0);
        Shape->Props.WrapKind = wkTight;
        Doc.ShapeSelection = {Shape};
        WrapPointEditingShape = Shape;
        R = ShapeViewRect(*Shape);
    }
    std::vector<TPoint> Polygon() const {
        std::vector<TPoint> Out;
        for (int32_t I = 0; I < Shape->Props.WrapPointCount(); ++I) Out.push_back(Shape->Props.WrapPoint(I));
        return Out;
    }
    void SetPolygon(const std::vector<TPoint>& Points) {
        Shape->Props.WrapPolygon.Clear();
        for (const TPoint& P : Points) Shape->Props.AddWrapPoint(P.X, P.Y);
    }
    // Shape units per view pixel across the shape.
    int32_t UnitsPerPixel() const { return 21600 / std::max(1, R.Width()); }
};

TEST_F(WrapPointMouse, DraggingAPointMovesItWithOneUndo) {
    // The default square's first point is the top-right corner.
    const TPoint From{R.Right, R.Top};
    ASSERT_EQ(HitView(From).WrapPoint, 0);
    const int32_t Before = Doc.UndoIndex;
    Mouse.LeftButtonDown(mkLeft, From, false);
    ASSERT_TRUE(Mouse.Has(msWrapPointDrag));
    EXPECT_EQ(Host.LastCursor, crMoveWrapPoint);
    Mouse.MouseMove(mkLeft, TPoint{From.X + 10, From.Y + 20}, false);
    // Shown before anything is stored.
    EXPECT_EQ(WrapPointDragShown.Shape, Shape);
    EXPECT_EQ(WrapPointDragShown.Index, 0);
    EXPECT_EQ(Shape->Props.WrapPointCount(), 0);
    // The painted polygon has its vertex handle where the point is dragged to,
    // none at the corner it left.
    Doc.ActiveShape = Shape;
    TServiceBitmap Bitmap(400, 400);
    Bitmap.AllocateBits();
    Bitmap.FillArea(0, 0, 400, 400, RGB(255, 255, 255));
    PaintSelectedWrapPolygon(Doc, Bitmap);
    GdiFlush();
    EXPECT_NE(PixelAt(Bitmap, From.X + 10, From.Y + 20), RGB(255, 255, 255));
    EXPECT_EQ(PixelAt(Bitmap, From.X - 1, From.Y + 1), RGB(255, 255, 255));
    Mouse.LeftButtonUp(0, TPoint{From.X + 10, From.Y + 20}, false);
    EXPECT_EQ(WrapPointDragShown.Shape, nullptr);
    EXPECT_EQ(Doc.UndoIndex, Before + 1);
    const std::vector<TPoint> P = Polygon();
    ASSERT_EQ(P.size(), 4u);
    EXPECT_NEAR(P[0].X, 21600 + 10 * UnitsPerPixel(), 2 * UnitsPerPixel());
    EXPECT_NEAR(P[0].Y, 20 * UnitsPerPixel(), 2 * UnitsPerPixel());
    for (size_t I = 1; I < 4; ++I) {
        EXPECT_EQ(P[I].X, DefaultWrapPolygon[2 * I]) << I;
        EXPECT_EQ(P[I].Y, DefaultWrapPolygon[2 * I + 1]) << I;
    }
    Doc.Undo(true);
    EXPECT_FALSE(Shape->Props.HasWrapPolygon());
}

TEST_F(WrapPointMouse, PressingOnAnEdgeInsertsAPointAfterItsFirstPoint) {
    // The right edge runs from point 0 (top-right) to point 1 (bottom-right).
    const TPoint From{R.Right + 1, (R.Top + R.Bottom) / 2};
    ASSERT_EQ(HitView(From).WrapSegment, 1);
    Mouse.LeftButtonDown(mkLeft, From, false);
    Mouse.MouseMove(mkLeft, TPoint{From.X + 15, From.Y}, false);
    EXPECT_EQ(WrapPointDragShown.Index, -1);
    Mouse.LeftButtonUp(0, TPoint{From.X + 15, From.Y}, false);
    const std::vector<TPoint> P = Polygon();
    ASSERT_EQ(P.size(), 5u);
    EXPECT_NEAR(P[1].X, 21600 + 15 * UnitsPerPixel(), 3 * UnitsPerPixel());
    EXPECT_NEAR(P[1].Y, 10800, 2 * UnitsPerPixel());
    EXPECT_EQ(P[0].X, 21600);
    EXPECT_EQ(P[2].Y, 21600);
}

TEST_F(WrapPointMouse, CtrlOnAPointDeletesItButKeepsThreePoints) {
    struct TCase {
        const char* Name;
        std::vector<TPoint> Own;        // empty: the default square
        std::vector<TPoint> After;
    };
    const std::vector<TPoint> Five{{21600, 0}, {21600, 21600}, {10800, 25000}, {0, 21600}, {0, 0}};
    const std::vector<TPoint> Three{{21600, 0}, {21600, 21600}, {0, 21600}};
    const TCase Cases[] = {
        {"the default square loses its first point", {}, {{21600, 21600}, {0, 21600}, {0, 0}}},
        {"an own polygon loses the point", Five, {{21600, 21600}, {10800, 25000}, {0, 21600}, {0, 0}}},
        {"three points stay", Three, Three},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        Fresh();
        SetPolygon(C.Own);
        const TPoint At{R.Right, R.Top};
        ASSERT_EQ(HitView(At).WrapPoint, 0);
        EXPECT_EQ(Mouse.ChooseCursor(HitView(At), mkControl), C.Own.size() == 3 ? crMoveWrapPoint : crDelWrapPoint);
        const int32_t Before = Doc.UndoIndex;
        Mouse.LeftButtonDown(mkLeft | mkControl, At, false);
        // The deletion happens at once: no drag follows.
        EXPECT_FALSE(Mouse.Has(msWrapPointDrag));
        Mouse.LeftButtonUp(mkControl, At, false);
        const std::vector<TPoint> P = Polygon();
        ASSERT_EQ(P.size(), C.After.size());
        for (size_t I = 0; I < P.size(); ++I) {
            EXPECT_EQ(P[I].X, C.After[I].X) << I;
            EXPECT_EQ(P[I].Y, C.After[I].Y) << I;
        }
        EXPECT_EQ(Doc.UndoIndex, Before + (C.Own.size() == 3 ? 0 : 1));
    }
}

TEST_F(WrapPointMouse, ACancelledDragOrAClickAloneStoresNothing) {
    const TPoint From{R.Right, R.Top};
    const int32_t Before = Doc.UndoIndex;
    Mouse.LeftButtonDown(mkLeft, From, false);
    Mouse.MouseMove(mkLeft, TPoint{From.X + 30, From.Y + 30}, false);
    Mouse.CancelMode();
    EXPECT_EQ(WrapPointDragShown.Shape, nullptr);
    Mouse.LeftButtonUp(0, TPoint{From.X + 30, From.Y + 30}, false);
    // A press on a point without a move.
    Mouse.LeftButtonDown(mkLeft, TPoint{From.X + 1, From.Y + 1}, false);
    Mouse.LeftButtonUp(0, TPoint{From.X + 1, From.Y + 1}, false);
    EXPECT_EQ(Doc.UndoIndex, Before);
    EXPECT_EQ(Shape->Props.WrapPointCount(), 0);
}

// Turning an inline picture floating keeps it where it was shown: its stored
// rectangle (relative to the anchor paragraph's first line on the page and the
// left of the column) is the picture's place on the page, sitting on the baseline
// of its line, here the paragraph's second line.
TEST_F(PictureMouse, TurningFloatingKeepsThePictureWhereItWasShown) {
    Pic = Doc.AddShape();
    Pic->Props.GoalWidth = 720;
    Pic->Props.GoalHeight = 240;
    SetParContent(Doc, 0,
                  Styled(ArialFont(), 40).Run("one two three four five six ").Run("seven ").Item(icShape, Pic->Ref())
                      .Run(" eight").Mark());
    UsedFirst = true;
    Layout();
    TPar& P = *Doc.Par(0);
    ASSERT_GE(P.LineCount(), 2);
    const int32_t AnchorLine = P.FindLine(Pic->AnchorOffset, 0, false);
    ASSERT_GE(AnchorLine, 1) << "the picture should sit on a later line than the first";
    TLine& First = LineOf(0, 0);
    TLine& L = LineOf(0, AnchorLine);
    const TRect Shown = PictureRect(AnchorLine, Pic->AnchorOffset);
    const int32_t ColumnLeft = ViewRectOf(*L.Box).Left + L.Box->PixelInsets.Left;

    Pic->Props.SetFloating(*Pic, true);
    const TRect& R = Pic->Props.StoredRect;
    EXPECT_NEAR(R.Left, PixelsToTwips(Shown.Left - ColumnLeft), 15);
    EXPECT_NEAR(R.Top, PixelsToTwips(Shown.Top - LineTopY(First)), 15);
    EXPECT_EQ(R.Right - R.Left, 720);
    EXPECT_EQ(R.Bottom - R.Top, 240);
    EXPECT_GT(R.Top, 280) << "below the first line";
}

} // namespace
} // namespace qv
