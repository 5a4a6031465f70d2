// Floating shapes under the mouse on a laid-out document: a jitter only selects,
// a drag moves the selected shape (snapping to the page's box edges unless Alt is
// held) with one undo, a corner handle resizes down to the smallest size, the
// anchor marker moves the anchor while the shape keeps its place, a cancel or a
// focus loss leaves no edit and no outline, and pagination keeps a shape's drag
// rectangle only when the layout options ask for it.
#include "document/Doc.h"
#include "document/Fields.h"
#include "document/Par.h"
#include "document/Shape.h"
#include "document/ViewState.h"
#include "document/Services.h"
#include "foundation/Options.h"
#include "layout/DocForm.h"
#include "layout/DocFormMouse.h"
#include "layout/DocMouse.h"
#include "layout/PageFurniture.h"
#include "layout/ShapeGeometry.h"
#include "platform/WinApi.h"
#include "tests/layout/DocFormTestSupport.h"
#include "tests/layout/HitTestSupport.h"

#include <QApplication>
#include <QMouseEvent>

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace qv {
namespace QV_FILE_NS {

class TShapeMouseHost : public TDocMouseHost {
public:
    uint32_t Now = 1000;
    int32_t FeedbackUpdates = 0;
    uint32_t TickCount() const override { return Now; }
    void UpdateFeedback() override { ++FeedbackUpdates; }
};

// Six paragraphs of a few lines; a 1045 x 600 twips square-wrapped shape
// anchored at the start of paragraph 1, at the column's left edge and its
// paragraph's top.
TShape* MsTestDocument(TDoc& Doc) {
    TShape* Shape = nullptr;
    for (int32_t I = 0; I < 6; ++I) {
        TPar* P = I == 0 ? Doc.Pars[0].get() : Doc.AddPar(stMain);
        std::string S;
        for (int32_t K = 0; K < 12; ++K) S += "word" + std::to_string(K % 10) + " ";
        test::TContent C = test::Styled(test::ArialFont(), 20);
        if (I == 1) {
            Shape = Doc.AddShape();
            Shape->Props.WrapKind = wkSquare;
            Shape->Props.StoredRect = TRect{0, 0, 1045, 600};
            for (int32_t Id : {900, 901, 902, 903}) Shape->Props.SetProp(Id, 0);
            TField* Anchor = Doc.AddField(fkAnchored);
            Anchor->FieldObject = Shape;
            Shape->AnchorField = Anchor;
            C.Item(icFieldStart, Anchor->Ref()).Item(icFieldEnd, Anchor->Ref());
        }
        test::SetParContent(Doc, P->Index, C.Run(S).Mark());
    }
    Doc.AnchoredShapesKnown = false;
    return Shape;
}

class ShapeMouse : public test::HitFixture {
protected:
    TShapeMouseHost Host;
    TDocMouse Mouse{Doc, Host};
    TShape* Shape = nullptr;
    uint8_t SavedUnit = 0;
    uint32_t SavedLayoutOptions = 0;

    void SetUp() override {
        HitFixture::SetUp();
        Doc.ViewSize = TSize{800, 3000};
        SavedUnit = Options.General.Measurements;
        SavedLayoutOptions = LayoutOptions;
        Options.General.Measurements = 1;   // inches: a grid of 90 twips
        Shape = MsTestDocument(Doc);
        Layout(40);
        ASSERT_NE(Shape->Page, nullptr);
    }
    void TearDown() override {
        Options.General.Measurements = SavedUnit;
        LayoutOptions = SavedLayoutOptions;
        HitFixture::TearDown();
    }

    TPoint ShapeCentre() {
        const TRect R = ShapeViewRect(*Shape);
        return TPoint{(R.Left + R.Right) / 2, (R.Top + R.Bottom) / 2};
    }
    void Drag(TPoint From, TPoint To, bool Alt = false) {
        Mouse.LeftButtonDown(mkLeft, From, Alt);
        Mouse.MouseMove(mkLeft, TPoint{(From.X + To.X) / 2, (From.Y + To.Y) / 2}, Alt);
        Mouse.MouseMove(mkLeft, To, Alt);
        Mouse.LeftButtonUp(0, To, Alt);
        Host.Now += 1000;
    }
    // Lays the document out again the way the window would after an edit.
    void Relayout() {
        Doc.FreePages();
        Layout(40);
    }
    int32_t Px(int32_t Twips) { return MulDiv(Twips, Doc.ZoomedDpiX, 1440); }
    static int32_t Tw(int32_t Pixels, int32_t Dpi) { return MulDiv(Pixels, 1440, Dpi); }
};

TEST_F(ShapeMouse, AJitterSelectsWithoutMoving) {
    const TShapeProps Before = Shape->Props;
    const int32_t Undo = Doc.UndoIndex;
    const TPoint C = ShapeCentre();
    Drag(C, TPoint{C.X + 1, C.Y - 1});
    ASSERT_EQ(Doc.ShapeSelection.size(), 1u);
    EXPECT_EQ(Doc.ShapeSelection.front(), Shape);
    EXPECT_EQ(Doc.Caret.Par, 1);   // at the shape's anchor
    EXPECT_EQ(Doc.UndoIndex, Undo);
    EXPECT_TRUE(Shape->Props.Equals(Before));
    EXPECT_TRUE(Mouse.ShapeOutlineRects().empty());
}

TEST_F(ShapeMouse, ADragMovesByTheMouseOffsetWithOneUndo) {
    const TRect Old = Shape->PageRect;
    const TRect OldStored = Shape->Props.StoredRect;
    const int32_t Undo = Doc.UndoIndex;
    const TPoint C = ShapeCentre();
    // The outline follows the mouse before anything changes.
    Mouse.LeftButtonDown(mkLeft, C, true);
    Mouse.MouseMove(mkLeft, TPoint{C.X + 20, C.Y + 12}, true);
    const std::vector<TRect> Outline = Mouse.ShapeOutlineRects();
    ASSERT_EQ(Outline.size(), 1u);
    const TRect View = ShapeViewRect(*Shape);
    EXPECT_EQ(Outline[0].Left, View.Left + 20);
    EXPECT_EQ(Outline[0].Top, View.Top + 12);
    EXPECT_TRUE(Shape->Props.StoredRect == OldStored);
    Mouse.LeftButtonUp(0, TPoint{C.X + 20, C.Y + 12}, true);
    EXPECT_TRUE(Mouse.ShapeOutlineRects().empty());
    EXPECT_EQ(Doc.UndoIndex, Undo + 1);

    // The new corner is the pixel the outline's corner stood on, in twips.
    const TPoint Corner{Tw(Doc.TwipsToPixelsX(Old.Left) + 20, Doc.ZoomedDpiX), Tw(Doc.TwipsToPixelsY(Old.Top) + 12, Doc.ZoomedDpiY)};
    TRect Expected = Old;
    Expected.Offset(Corner.X - Old.Left, Corner.Y - Old.Top);
    Relayout();
    EXPECT_EQ(Shape->PageRect, Expected);
    // Placed once, it stands there by its stored position alone.
    EXPECT_TRUE(Shape->DragRect.IsEmpty());
    Relayout();
    EXPECT_EQ(Shape->PageRect, Expected);

    Doc.Undo(true);
    EXPECT_EQ(Shape->Props.StoredRect, OldStored);
    Relayout();
    EXPECT_EQ(Shape->PageRect, Old);
}

TEST_F(ShapeMouse, NearAColumnEdgeTheShapeSnapsOntoItUnlessAltIsHeld) {
    // The column's content runs to 5040 twips: a drag that leaves the shape's
    // right edge 10 twips short of it puts the edge on it (the grid lies farther
    // away); with Alt it stays short.
    const TRect Old = Shape->PageRect;
    const int32_t ContentRight = 5760 - 720;
    const int32_t Short = ContentRight - Old.Width() + 10;
    ASSERT_EQ(Short % 15, 0);
    struct Case {
        bool Alt;
        int32_t Left;
    } Cases[] = {{false, ContentRight - Old.Width()}, {true, Short}};
    for (const Case& K : Cases) {
        const TPoint C = ShapeCentre();
        const TPoint To{C.X + Px(Short - Shape->PageRect.Left), C.Y};
        Drag(C, To, K.Alt);
        Relayout();
        EXPECT_EQ(Shape->PageRect.Left, K.Left) << K.Alt;
        EXPECT_EQ(Shape->PageRect.Width(), Old.Width()) << K.Alt;
        Doc.Undo(true);
        Relayout();
        EXPECT_EQ(Shape->PageRect, Old);
    }
}

TEST_F(ShapeMouse, InDraftADragAlignsTheShapeToTheNearestSideOfTheColumn) {
    Doc.ViewMode = vmDraft;
    Relayout();
    ASSERT_NE(Shape->Page, nullptr);
    // From the left of the column to near its right end: aligned right.
    const TPoint C = ShapeCentre();
    Drag(C, TPoint{C.X + Px(3000), C.Y}, true);
    EXPECT_EQ(Shape->Props.GetProp(spPosH, 0), 3);
    Doc.Undo(true);
    EXPECT_EQ(Shape->Props.GetProp(spPosH, 0), 0);
}

TEST_F(ShapeMouse, ACornerHandleResizesDownToTheSmallestSize) {
    const TRect Old = Shape->PageRect;
    Doc.ShapeSelection.assign(1, Shape);
    std::array<TRect, 8> Handles;
    Shape->GetHandleRects(Handles);
    const TPoint Origin = PageOrigin(*Shape->Page);
    const TPoint Corner{(Handles[7].Left + Handles[7].Right) / 2 + Origin.X, (Handles[7].Top + Handles[7].Bottom) / 2 + Origin.Y};
    ASSERT_EQ(Hit(Corner.X, Corner.Y).ShapeHandle, 8);
    struct Case {
        TPoint By;
        int32_t Width, Height;
    } Cases[] = {
        // The dragged edges stand on whole pixels.
        {{30, 20}, Tw(Doc.TwipsToPixelsX(Old.Right) + 30, Doc.ZoomedDpiX) - Old.Left,
         Tw(Doc.TwipsToPixelsY(Old.Bottom) + 20, Doc.ZoomedDpiY) - Old.Top},
        {{-400, -400}, 72, 72},
    };
    for (const Case& K : Cases) {
        const int32_t Undo = Doc.UndoIndex;
        Drag(Corner, TPoint{Corner.X + K.By.X, Corner.Y + K.By.Y}, true);
        EXPECT_EQ(Doc.UndoIndex, Undo + 1);
        EXPECT_EQ(Shape->Props.StoredRect.Width(), K.Width);
        EXPECT_EQ(Shape->Props.StoredRect.Height(), K.Height);
        // The top-left corner stays.
        Relayout();
        EXPECT_EQ(Shape->PageRect, (TRect{Old.Left, Old.Top, Old.Left + K.Width, Old.Top + K.Height}));
        Doc.Undo(true);
        EXPECT_EQ(Shape->Props.StoredRect.Width(), Old.Width());
        Relayout();
        Doc.ShapeSelection.assign(1, Shape);
    }
}

TEST_F(ShapeMouse, TheAnchorMarkerMovesTheAnchorAndTheShapeKeepsItsPlace) {
    Doc.ShapeSelection.assign(1, Shape);
    TRect Mark;
    TPage& Page = static_cast<TPage&>(*Shape->Page);
    ASSERT_TRUE(PlaceAnchorMark(Page, Mark));
    const TPoint Origin = PageOrigin(Page);
    const TPoint From{(Mark.Left + Mark.Right) / 2 + Origin.X, (Mark.Top + Mark.Bottom) / 2 + Origin.Y};
    ASSERT_TRUE(Hit(From.X, From.Y).OnAnchorMarker);
    const TRect Old = Shape->PageRect;
    // Down to the middle of paragraph 3's first line.
    TLine& Target = LineOf(3, 0);
    const TPoint To{BoundaryX(Target, 2), LineTopY(Target) + 1};
    const int32_t Undo = Doc.UndoIndex;
    Mouse.LeftButtonDown(mkLeft, From, false);
    Mouse.MouseMove(mkLeft, To, false);
    EXPECT_EQ(Host.LastCursor, crMoveAnchor);
    EXPECT_EQ(Mouse.ShapeDrag.AnchorPar, 3);
    // The text above wraps around the shape only once it is placed, so the
    // paragraph-relative position alone may land a line off: keep the rectangle
    // the drag left through the layouts that follow.
    LayoutOptions = loKeepShapeDragRects;
    Mouse.LeftButtonUp(0, To, false);
    EXPECT_EQ(Doc.UndoIndex, Undo + 1);
    // Measured from its new paragraph the shape now stands above it.
    EXPECT_LT(Shape->Props.StoredRect.Top, 0);
    Relayout();
    ASSERT_NE(Shape->AnchorPar, nullptr);
    EXPECT_EQ(Shape->AnchorPar->Index, 3);
    EXPECT_EQ(Shape->PageRect, Old);
    LayoutOptions = 0;
    Doc.Undo(true);
    Relayout();
    EXPECT_EQ(Shape->AnchorPar->Index, 1);
    EXPECT_EQ(Shape->PageRect, Old);
}

TEST_F(ShapeMouse, CancelAndFocusLossEndTheMoveWithoutAnEditOrAnOutline) {
    const TShapeProps Before = Shape->Props;
    for (bool Focus : {false, true}) {
        const int32_t Undo = Doc.UndoIndex;
        const TPoint C = ShapeCentre();
        Mouse.LeftButtonDown(mkLeft, C, false);
        Mouse.MouseMove(mkLeft, TPoint{C.X + 40, C.Y + 30}, false);
        ASSERT_FALSE(Mouse.ShapeOutlineRects().empty());
        const int32_t Updates = Host.FeedbackUpdates;
        if (Focus) Mouse.FocusLost();
        else Mouse.CancelMode();
        EXPECT_TRUE(Mouse.ShapeOutlineRects().empty()) << Focus;
        EXPECT_GT(Host.FeedbackUpdates, Updates) << Focus;   // the window took the outline off
        EXPECT_FALSE(Mouse.Has(msShapeMove)) << Focus;
        Mouse.LeftButtonUp(0, TPoint{C.X + 40, C.Y + 30}, false);
        EXPECT_EQ(Doc.UndoIndex, Undo) << Focus;
        EXPECT_TRUE(Shape->Props.Equals(Before)) << Focus;
        EXPECT_TRUE(Shape->DragRect.IsEmpty()) << Focus;
    }
}

TEST_F(ShapeMouse, PaginationKeepsTheDragRectangleOnlyWhenTheLayoutOptionsAskForIt) {
    const TRect Dropped{2000, 3000, 3000, 3600};
    for (uint32_t Options : {0u, loKeepShapeDragRects}) {
        LayoutOptions = Options;
        Shape->DragRect = Dropped;
        Relayout();
        EXPECT_EQ(Shape->PageRect, Dropped) << Options;
        EXPECT_EQ(Shape->DragRect, Options ? Dropped : TRect{}) << Options;
    }
}


// ---------------------------------------------------------------------------
// The window

class ShapeWindow : public test::LayoutTest {
protected:
    std::unique_ptr<TDoc> Doc = test::MakeEditableDoc();
    TDocForm* Form = nullptr;
    TShape* Shape = nullptr;

    void SetUp() override {
        test::LayoutTest::SetUp();
        Shape = MsTestDocument(*Doc);
        Form = test::ShowFocusedDocForm(*Doc, 600, 500);
    }
    void TearDown() override {
        if (QWidget::mouseGrabber() == Form) Form->releaseMouse();
        delete Form;
        Doc.reset();
        SetActiveDoc(nullptr);
    }
    QPoint ShapeCentre() {
        const TRect R = Shape->GetPixelRect();
        const TPoint O{Shape->Page->PixelRect.Left, Shape->Page->PixelRect.Top};
        const TPoint C = Form->ViewToClient(TPoint{O.X + (R.Left + R.Right) / 2, O.Y + (R.Top + R.Bottom) / 2});
        return QPoint(C.X, C.Y);
    }
    void Send(QEvent::Type Type, QPoint P, Qt::MouseButton Button, Qt::MouseButtons Buttons, Qt::KeyboardModifiers M) {
        QMouseEvent E(Type, QPointF(P), QPointF(Form->mapToGlobal(P)), Button, Buttons, M);
        QApplication::sendEvent(Form, &E);
    }
    const TDocMouse& Mouse() { return Form->MouseInput->Mouse; }
};

TEST_F(ShapeWindow, TheOutlineFollowsTheMouseAndGoesWithTheFocus) {
    ASSERT_NE(Shape->Page, nullptr);
    ASSERT_TRUE(Form->MouseInput);
    const int32_t Undo = Doc->UndoIndex;
    const TShapeProps Before = Shape->Props;
    const QPoint C = ShapeCentre();
    Send(QEvent::MouseButtonPress, C, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    Send(QEvent::MouseMove, C + QPoint(30, 20), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    ASSERT_TRUE(Doc->MouseTrackingState & msShapeMove);
    EXPECT_EQ(Mouse().ShapeOutlineRects().size(), 1u);
    EXPECT_EQ(Form->cursor().shape(), Qt::SizeAllCursor);
    QWidget Other;
    Other.show();
    Other.activateWindow();
    Other.setFocus();
    for (int I = 0; I < 50 && Form->hasFocus(); ++I) QApplication::processEvents();
    ASSERT_FALSE(Form->hasFocus());
    EXPECT_TRUE(Mouse().ShapeOutlineRects().empty());
    EXPECT_FALSE(Doc->MouseTrackingState & msShapeMove);
    Send(QEvent::MouseButtonRelease, C + QPoint(30, 20), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    EXPECT_EQ(Doc->UndoIndex, Undo);
    EXPECT_TRUE(Shape->Props.Equals(Before));

    // A whole drag with Alt held moves the shape by the mouse offset.
    Form->activateWindow();
    Form->setFocus();
    for (int I = 0; I < 50 && !Form->hasFocus(); ++I) QApplication::processEvents();
    const TRect Old = Shape->PageRect;
    const QPoint From = ShapeCentre();
    Send(QEvent::MouseButtonPress, From, Qt::LeftButton, Qt::LeftButton, Qt::AltModifier);
    Send(QEvent::MouseMove, From + QPoint(20, 10), Qt::NoButton, Qt::LeftButton, Qt::AltModifier);
    Send(QEvent::MouseButtonRelease, From + QPoint(20, 10), Qt::LeftButton, Qt::NoButton, Qt::AltModifier);
    EXPECT_EQ(Doc->UndoIndex, Undo + 1);
    EXPECT_TRUE(Mouse().ShapeOutlineRects().empty());
    Doc->PaginateAll();
    EXPECT_EQ(Shape->PageRect.Left, MulDiv(Doc->TwipsToPixelsX(Old.Left) + 20, 1440, Doc->ZoomedDpiX));
    EXPECT_EQ(Shape->PageRect.Top, MulDiv(Doc->TwipsToPixelsY(Old.Top) + 10, 1440, Doc->ZoomedDpiY));
}

} // namespace
} // namespace qv
