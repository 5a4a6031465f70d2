// The floating browse-object toolbar and the hover previews of list panes.
#include "tests/shell/ShellTestSupport.h"

#include "commands/Command.h"
#include "commands/CommandBar.h"
#include "commands/EditUnits.h"
#include "document/Services.h"
#include "foundation/Utils.h"
#include "foundation/ScrollControlsW.h"
#include "layout/DocForm.h"
#include "shell/FloatingToolbarForm.h"
#include "shell/IdleWork.h"
#include "tests/files/FilesTestSupport.h"
#include "tests/layout/DocFormTestSupport.h"

#include <QApplication>
#include <QLineEdit>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QImage>
#include <QPainter>

#include <set>

namespace qv::test {
namespace QV_FILE_NS {

class FtRecordingGroup : public TCommandGroup {
public:
    std::vector<int32_t>* Log = nullptr;
    bool IsEnabled(int32_t) override { return true; }
    void Execute(int32_t Id) override { Log->push_back(Id); }
};

class FloatingWindows : public TShellFixture {
protected:
    void TearDown() override {
        FreeFloatingToolbars();
        PreviewProviders().clear();
        CommandBarHooks().CursorPos = ScreenCursorPos;
        CommandManager().SetGroup(cmgEditInsert, nullptr);
        SetActiveDoc(nullptr);
        TShellFixture::TearDown();
    }
    static void Click(QWidget* W, const TRect& R) {
        const QPointF At((R.Left + R.Right) / 2.0, (R.Top + R.Bottom) / 2.0);
        QMouseEvent Press(QEvent::MouseButtonPress, At, W->mapToGlobal(At), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(W, &Press);
        QMouseEvent Release(QEvent::MouseButtonRelease, At, W->mapToGlobal(At), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(W, &Release);
    }
};

// A list window of 200 x 300 at (100, 100), shown; its top left on the screen.
QPoint FtShowTestList(QWidget& List) {
    List.setGeometry(100, 100, 200, 300);
    List.show();
    QApplication::processEvents();
    return List.mapToGlobal(QPoint(0, 0));
}

TEST_F(FloatingWindows, TheBrowseToolbarRunsItsCommandsAndKeepsThePlace) {
    std::vector<int32_t> Ran;
    auto Group = std::make_unique<FtRecordingGroup>();
    Group->Log = &Ran;
    CommandManager().SetGroup(cmgEditInsert, std::move(Group));
    TDoc Doc(true);
    SetActiveDoc(&Doc);

    QWidget Editor;
    auto* Field = new QLineEdit(&Editor);
    Editor.show();
    QApplication::setActiveWindow(&Editor);
    Field->setFocus();

    TFloatingToolbar T(0);
    ASSERT_EQ(T.Bar->Buttons.size(), 13u);
    EXPECT_EQ(T.windowTitle().toStdString(), "Select object");
    EXPECT_EQ(T.HelpTopic, 37900);
    EXPECT_TRUE(T.windowFlags() & Qt::WindowDoesNotAcceptFocus);
    // Two rows: 4230 starts the first, 4231 the second.
    EXPECT_EQ(T.Bar->Buttons[0]->Tag, 4230);
    EXPECT_EQ(T.Bar->Buttons[7]->Tag, 4231);
    EXPECT_GT(T.Bar->Buttons[7]->Bounds.Top, T.Bar->Buttons[0]->Bounds.Top);
    T.ShowAt(200, 150);
    QApplication::processEvents();

    QWidget* FocusBefore = QApplication::focusWidget();
    Click(T.Bar, T.Bar->Buttons[1]->Bounds);
    EXPECT_EQ(Ran, std::vector<int32_t>{4232});
    EXPECT_EQ(QApplication::focusWidget(), FocusBefore);
    EXPECT_TRUE(T.isVisible());

    // Dragged by its caption, it comes back while a document is active.
    T.move(400, 300);
    EXPECT_EQ(T.pos(), QPoint(200, 150));

    // The focus moving elsewhere hides it.
    auto* Other = new QLineEdit(&Editor);
    Other->show();
    // (The offscreen platform moves no focus between windows: the change is told.)
    emit qApp->focusChanged(Field, Other);
    EXPECT_FALSE(T.isVisible());
}

TEST_F(FloatingWindows, KeysAndFocusElsewhereCloseTheToolbarOverADocumentWindow) {
    auto Doc = ReadRtfText("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 Text\\par}");
    ASSERT_TRUE(Doc);
    std::unique_ptr<TDocForm> Form(ShowFocusedDocForm(*Doc, 500, 400));
    ASSERT_NE(Form->VertScrollBar, nullptr);
    TFloatingToolbar T(0);

    // The focus moving about inside the document window keeps it.
    T.ShowAt(200, 150);
    emit qApp->focusChanged(nullptr, Form.get());
    EXPECT_TRUE(T.isVisible());
    // Any key closes it, also one that types nothing.
    QKeyEvent Shift(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier);
    QApplication::sendEvent(Form.get(), &Shift);
    EXPECT_FALSE(T.isVisible());

    // The focus going elsewhere closes it, and the browse button that opened it
    // is drawn up again.
    T.ShowAt(200, 150);
    Form->VertScrollBar->PressedPart = spBrowse;
    QLineEdit Elsewhere;
    Elsewhere.show();
    emit qApp->focusChanged(Form.get(), &Elsewhere);
    EXPECT_FALSE(T.isVisible());
    EXPECT_EQ(Form->VertScrollBar->PressedPart, spNone);

    // With no document active it may be moved.
    SetActiveDoc(nullptr);
    T.ShowAt(200, 150);
    T.move(400, 300);
    EXPECT_EQ(T.pos(), QPoint(400, 300));
}

TEST_F(FloatingWindows, ThePreviewButtonFollowsTheProvidersItems) {
    QWidget List;
    const QPoint ListAt = FtShowTestList(List);
    TPreviewProvider Provider;
    Provider.Control = &List;
    int Painted = 0;
    Provider.HitTest = [&](const TPoint& Mouse, TPoint& ButtonPos, TPreviewItem& Item, TPoint& Anchor) {
        if (Mouse.Y - ListAt.y() >= 100) return false;   // only the first 100 pixels have items
        ButtonPos = TPoint{ListAt.x() + 210, ListAt.y() + 10};
        Item.Rect = TRect{0, 0, 120, 80};
        Item.VertOffset = 5;
        Anchor = TPoint{ListAt.x() + 210, ListAt.y() + 10};
        return true;
    };
    Provider.Paint = [&](QWidget*, QPainter&, const TPreviewItem&) { ++Painted; };
    PreviewProviders().push_back(&Provider);

    TPoint Mouse{ListAt.x() + 20, ListAt.y() + 20};
    CommandBarHooks().CursorPos = [&] { return Mouse; };
    UpdateHoverPreviewButton();
    ASSERT_NE(PreviewButton(), nullptr);
    EXPECT_TRUE(PreviewButton()->isVisible());
    EXPECT_EQ(PreviewButton()->pos(), QPoint(ListAt.x() + 210, ListAt.y() + 10));
    EXPECT_EQ(PreviewButton()->width(), PreviewButton()->height());
    {
        // The button is drawn: its frame and face, not the window's bare fill.
        const QImage Shot = PreviewButton()->grab().toImage();
        const QRgb Fill = PreviewButton()->palette().color(QPalette::WindowText).rgb();
        std::set<QRgb> Colours;
        for (int Y = 0; Y < Shot.height(); ++Y)
            for (int X = 0; X < Shot.width(); ++X) Colours.insert(Shot.pixel(X, Y) | 0xFF000000u);
        EXPECT_GE(Colours.size(), 2u);
        EXPECT_NE(Shot.pixel(Shot.width() / 2, Shot.height() / 2) | 0xFF000000u, Fill | 0xFF000000u);
    }

    // Onto the button itself: it stays.
    const QPoint OnButton = PreviewButton()->mapToGlobal(QPoint(3, 3));
    Mouse = TPoint{OnButton.x(), OnButton.y()};
    UpdateHoverPreviewButton();
    EXPECT_TRUE(PreviewButton()->isVisible());

    // Below the items: it goes.
    Mouse = TPoint{ListAt.x() + 20, ListAt.y() + 200};
    UpdateHoverPreviewButton();
    EXPECT_FALSE(PreviewButton()->isVisible());

    // Its click opens the full preview, which its provider paints.
    Mouse = TPoint{ListAt.x() + 20, ListAt.y() + 20};
    UpdateHoverPreviewButton();
    PreviewButton()->ButtonClick();
    ASSERT_NE(FullListPreview(), nullptr);
    EXPECT_FALSE(PreviewButton()->isVisible());
    EXPECT_EQ(FullListPreview()->size(), QSize(122, 82));
    FullListPreview()->grab();
    EXPECT_GT(Painted, 0);
    FullListPreview()->Release();
    EXPECT_EQ(FullListPreview(), nullptr);
}

TEST_F(FloatingWindows, ThePreviewButtonKeepsStillWhileTheMouseIsHeldOrAPreviewIsOpen) {
    QWidget List;
    const QPoint ListAt = FtShowTestList(List);
    // Rows of 20 pixels; the first five have previews, the button beside its row.
    TPreviewProvider Provider;
    Provider.Control = &List;
    Provider.HitTest = [&](const TPoint& Mouse, TPoint& ButtonPos, TPreviewItem& Item, TPoint& Anchor) {
        const int Row = (Mouse.Y - ListAt.y()) / 20;
        if (Row < 0 || Row >= 5) return false;
        ButtonPos = TPoint{ListAt.x() + 210, ListAt.y() + Row * 20};
        Item.Rect = TRect{0, 0, 60, 40};
        Item.Data1 = Row;
        Anchor = ButtonPos;
        return true;
    };
    PreviewProviders().push_back(&Provider);
    TPoint Mouse{};
    CommandBarHooks().CursorPos = [&] { return Mouse; };
    auto Point = [&](int Y) { return TPoint{ListAt.x() + 20, ListAt.y() + Y}; };
    auto ButtonAt = [] { return PreviewButton()->pos(); };

    // From item to item the button follows.
    Mouse = Point(5);
    UpdateHoverPreviewButton();
    ASSERT_NE(PreviewButton(), nullptr);
    EXPECT_EQ(ButtonAt(), QPoint(ListAt.x() + 210, ListAt.y()));
    Mouse = Point(45);
    UpdateHoverPreviewButton();
    EXPECT_TRUE(PreviewButton()->isVisible());
    EXPECT_EQ(ButtonAt(), QPoint(ListAt.x() + 210, ListAt.y() + 40));
    EXPECT_EQ(PreviewButton()->Item.Data1, 2);

    // While a window holds the mouse nothing changes, below the items too.
    List.grabMouse();
    Mouse = Point(250);
    UpdateHoverPreviewButton();
    EXPECT_TRUE(PreviewButton()->isVisible());
    List.releaseMouse();
    UpdateHoverPreviewButton();
    EXPECT_FALSE(PreviewButton()->isVisible());

    // While a full preview is open the button stays away; a key closes the
    // preview, and so does a click.
    Mouse = Point(25);
    UpdateHoverPreviewButton();
    PreviewButton()->ButtonClick();
    ASSERT_NE(FullListPreview(), nullptr);
    EXPECT_EQ(FullListPreview()->Item.Data1, 1);
    Mouse = Point(65);
    UpdateHoverPreviewButton();
    EXPECT_FALSE(PreviewButton()->isVisible());
    QKeyEvent Key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QApplication::sendEvent(FullListPreview(), &Key);
    EXPECT_EQ(FullListPreview(), nullptr);
    UpdateHoverPreviewButton();
    EXPECT_TRUE(PreviewButton()->isVisible());
    PreviewButton()->ButtonClick();
    ASSERT_NE(FullListPreview(), nullptr);
    Click(FullListPreview(), TRect{5, 5, 6, 6});
    EXPECT_EQ(FullListPreview(), nullptr);

    // A list that is hidden offers nothing where it stood.
    UpdateHoverPreviewButton();
    EXPECT_TRUE(PreviewButton()->isVisible());
    List.hide();
    UpdateHoverPreviewButton();
    EXPECT_FALSE(PreviewButton()->isVisible());
}

TEST_F(FloatingWindows, TheIdleStepAsksWhereTheMouseIsOnlyAfterInput) {
    const TEditUnitServices SavedServices = EditUnitServices();
    InstallFloatingWindows();   // the watch over the program's input
    EditUnitServices() = SavedServices;
    IdleWork().SetIdleStep(TIdleStep::HoverPreviewButton, nullptr);
    QWidget List;
    const QPoint ListAt = FtShowTestList(List);
    TPreviewProvider Provider;
    Provider.Control = &List;
    Provider.HitTest = [&](const TPoint& Mouse, TPoint& ButtonPos, TPreviewItem&, TPoint& Anchor) {
        if (Mouse.Y - ListAt.y() >= 100) return false;
        ButtonPos = Anchor = TPoint{ListAt.x() + 210, ListAt.y()};
        return true;
    };
    TPoint Mouse{ListAt.x() + 20, ListAt.y() + 20};
    int Asked = 0;
    CommandBarHooks().CursorPos = [&] {
        ++Asked;
        return Mouse;
    };
    auto Move = [&](int Y) {
        Mouse = TPoint{ListAt.x() + 20, ListAt.y() + Y};
        const QPointF Local(20, Y);
        QMouseEvent Event(QEvent::MouseMove, Local, List.mapToGlobal(Local), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&List, &Event);
    };
    PreviewProviders().push_back(&Provider);
    Move(20);
    HoverPreviewIdleStep();
    ASSERT_NE(PreviewButton(), nullptr);
    EXPECT_TRUE(PreviewButton()->isVisible());
    // Passes without input ask nothing (on X each question is a round trip that
    // wakes the loop for the next pass).
    Asked = 0;
    for (int I = 0; I < 5; ++I) HoverPreviewIdleStep();
    EXPECT_EQ(Asked, 0);
    // The mouse moving is news.
    Move(200);
    HoverPreviewIdleStep();
    EXPECT_EQ(Asked, 1);
    EXPECT_FALSE(PreviewButton()->isVisible());
    // News met while the mouse is held waits for the release.
    List.grabMouse();
    Move(30);
    HoverPreviewIdleStep();
    EXPECT_FALSE(PreviewButton()->isVisible());
    List.releaseMouse();
    HoverPreviewIdleStep();
    EXPECT_TRUE(PreviewButton()->isVisible());
}

TEST_F(FloatingWindows, AFullPreviewStaysInsideTheWorkArea) {
    const TRect Work{0, 0, 1280, 900};
    struct TCase {
        TRect In;
        TRect Out;
    };
    const TCase Cases[] = {
        {{1200, 100, 1400, 300}, {1080, 100, 1280, 300}},   // past the right edge
        {{100, 850, 300, 1050}, {100, 700, 300, 900}},      // past the bottom
        {{-40, -10, 160, 190}, {0, 0, 200, 200}},           // left of and above the area
        {{0, 0, 1500, 100}, {0, 0, 1500, 100}},             // wider than the area: from its left edge
        {{300, 300, 500, 500}, {300, 300, 500, 500}},       // inside already
    };
    for (const TCase& C : Cases) {
        const TRect R = FitRectIntoWorkArea(C.In, Work);
        EXPECT_EQ(R.Left, C.Out.Left);
        EXPECT_EQ(R.Top, C.Out.Top);
        EXPECT_EQ(R.Right, C.Out.Right);
        EXPECT_EQ(R.Bottom, C.Out.Bottom);
    }
}

} // namespace QV_FILE_NS
} // namespace qv::test
