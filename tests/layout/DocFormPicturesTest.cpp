// Resizing an inline picture in the document window with the toolkit's mouse
// events: the window draws the resize frame while the handle is dragged, the
// status bar shows the size, the release stores the new scale, and Escape or a
// cancel takes the frame away without an edit.
#include "document/Doc.h"
#include "document/Par.h"
#include "document/Shape.h"
#include "foundation/MsgBox.h"
#include "layout/DocForm.h"
#include "layout/DocFormMouse.h"
#include "layout/HitTest.h"
#include "tests/document/EditTestSupport.h"
#include "tests/layout/DocFormTestSupport.h"
#include "tests/layout/LayoutTestSupport.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPixmap>

#include <algorithm>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace qv {
namespace QV_FILE_NS {

using test::SetParContent;
using test::Styled;

class DocFormPictures : public test::LayoutTest {
protected:
    std::unique_ptr<TDoc> Doc;
    TDocForm* Form = nullptr;
    TShape* Pic = nullptr;
    std::vector<std::string> Status;
    bool SavedSuppressed = false;

    void SetUp() override {
        test::LayoutTest::SetUp();
        SavedSuppressed = MessageBoxesSuppressed;
        MessageBoxesSuppressed = true;
        DocFormMouseHooks().ShowStatusMessage = [this](const std::string& Text) { Status.push_back(Text); };
        Doc = test::MakeEditableDoc();
        Pic = Doc->AddShape();
        Pic->Props.GoalWidth = 1440;
        Pic->Props.GoalHeight = 720;
        Pic->Props.SetProp(spLockAspectRatio, 1);
        SetParContent(*Doc, 0, Styled(test::TimesFont(), 24).Run("ab").Item(icShape, Pic->Ref()).Run("cd").Mark());
        Form = test::ShowFocusedDocForm(*Doc, 800, 500);
    }
    void TearDown() override {
        if (QWidget::mouseGrabber() == Form) Form->releaseMouse();
        delete Form;
        Doc.reset();
        SetActiveDoc(nullptr);
        DocFormMouseHooks() = TDocFormMouseHooks{};
        MessageBoxesSuppressed = SavedSuppressed;
    }

    // The picture's rectangle in client pixels, found by hit-testing down the
    // caret's area just after the boundary before it.
    TRect PictureClientRect() {
        TDocPos P{0, 2, 0, 0};
        Doc->LocatePos(P, 0);
        Doc->PlaceCaret(P, 0);
        Doc->ComputeCaretRect();
        TRect A;   // the caret's area in view pixels: 14 to the sides, 2 above and below
        Doc->GetCaretArea(A);
        const TPoint Client = Form->ViewToClient(TPoint{A.Left + 14 + 3, A.Top});
        for (int32_t Y = Client.Y; Y < Client.Y + A.Height(); ++Y) {
            TDocHitInfo H;
            Form->MouseInput->Mouse.HitTest(TPoint{Client.X, Y}, H, 0);
            if (H.OnObject && H.ObjectShape == Pic) {
                const TPoint O = Form->ViewToClient(TPoint{H.ObjectRect.Left, H.ObjectRect.Top});
                return TRect{O.X, O.Y, O.X + H.ObjectRect.Width(), O.Y + H.ObjectRect.Height()};
            }
        }
        ADD_FAILURE() << "no picture in the window";
        return TRect{};
    }
    void Send(QEvent::Type Type, QPoint P, Qt::MouseButtons Buttons) {
        QMouseEvent E(Type, QPointF(P), QPointF(Form->mapToGlobal(P)),
                      Type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, Buttons, Qt::NoModifier);
        QApplication::sendEvent(Form, &E);
    }
    // Dark pixels of the window's painted image along a column.
    int32_t DarkPixels(int32_t X, int32_t Top, int32_t Bottom) {
        const QImage Shot = Form->grab().toImage();
        int32_t N = 0;
        for (int32_t Y = std::max(0, Top); Y < std::min(Bottom, Shot.height()); ++Y) N += qGray(Shot.pixel(X, Y)) < 128;
        return N;
    }
};

TEST_F(DocFormPictures, ACornerDragShowsTheFrameAndStoresTheScale) {
    // The scale follows the picture's own size whatever the zoom.
    for (const int32_t Zoom : {100, 150}) {
        SCOPED_TRACE(Zoom);
        Doc->SetZoom(Zoom);
        Form->RefreshLayout();
        ASSERT_EQ(Doc->EffectiveZoom, Zoom);
        Doc->ClearSelection(0);
        const TRect R = PictureClientRect();
        Doc->SelectRange(0, 2, 0, 3, 0);
        const QPoint Handle(R.Right - 3, R.Bottom - 3);
        const QPoint To(Handle.x() + R.Width(), Handle.y() + R.Height() / 4);
        Send(QEvent::MouseButtonPress, Handle, Qt::LeftButton);
        ASSERT_TRUE(Doc->MouseTrackingState & msPictureResize);
        Send(QEvent::MouseMove, To, Qt::LeftButton);
        // The frame twice the picture's size, in proportion, drawn over the view.
        const TRect F = Form->MouseInput->ResizeFrameRect();
        EXPECT_NEAR(F.Width(), 2 * R.Width(), 1);
        EXPECT_NEAR(F.Height(), 2 * R.Height(), 1);
        EXPECT_GT(DarkPixels(F.Right - 1, F.Top, F.Bottom), 0);
        ASSERT_FALSE(Status.empty());
        EXPECT_EQ(Status.back(), "Picture size: 200% on width, 200% on height");
        Send(QEvent::MouseButtonRelease, To, Qt::NoButton);
        EXPECT_EQ(Form->MouseInput->ResizeFrameRect().Width(), 0);
        // No frame is left over: the window shows what a fresh paint shows (the
        // picture at its new size).
        const QImage Shown = Form->grab().toImage();
        Form->InvalidateView();
        EXPECT_EQ(Shown, Form->grab().toImage());
        EXPECT_NEAR(Pic->Props.ScaleX, 200, 1);
        EXPECT_NEAR(Pic->Props.ScaleY, 200, 1);
        Doc->Undo(true);
        EXPECT_EQ(Pic->Props.ScaleX, 100);
    }
}

TEST_F(DocFormPictures, CancellingTakesTheFrameAwayWithoutAnEdit) {
    const TRect R = PictureClientRect();
    Doc->SelectRange(0, 2, 0, 3, 0);
    const QPoint Handle(R.Right - 3, (R.Top + R.Bottom) / 2);
    const int32_t Before = Doc->UndoIndex;
    Send(QEvent::MouseButtonPress, Handle, Qt::LeftButton);
    Send(QEvent::MouseMove, QPoint(Handle.x() + 60, Handle.y()), Qt::LeftButton);
    const TRect F = Form->MouseInput->ResizeFrameRect();
    ASSERT_GT(F.Width(), R.Width());
    EXPECT_GT(DarkPixels(F.Right - 1, F.Top, F.Bottom), 0);
    Form->CancelMode();
    EXPECT_EQ(Form->MouseInput->ResizeFrameRect().Width(), 0);
    EXPECT_EQ(DarkPixels(F.Right - 1, F.Top, F.Bottom), 0);
    Send(QEvent::MouseButtonRelease, QPoint(Handle.x() + 60, Handle.y()), Qt::NoButton);
    EXPECT_EQ(Doc->UndoIndex, Before);
    EXPECT_EQ(Pic->Props.ScaleX, 100);
}

} // namespace
} // namespace qv
