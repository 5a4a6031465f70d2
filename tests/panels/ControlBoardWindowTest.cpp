// The side panel in the main window: board 0 at the left, then at the right,
// then both boards; the inner edge's drag limits; the board commands carried
// out on the boards; the Headings pane made by the first board.
#include "panels/ControlBoard.h"
#include "panels/DocMap.h"

#include "commands/CommandBar.h"
#include "commands/CommandBarParts.h"
#include "commands/ToolbarImages.h"
#include "commands/ToolbarManager.h"
#include "document/Doc.h"
#include "document/Formats.h"
#include "document/Par.h"
#include "layout/DocForm.h"
#include "shell/DocDisp.h"
#include "shell/FloatingToolbarForm.h"
#include "shell/Main.h"
#include "shell/MainForm.h"
#include "tests/shell/ShellTestSupport.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QMainWindow>
#include <QMenu>
#include <QMdiArea>
#include <QScreen>

namespace qv::test {
namespace QV_FILE_NS {

class ControlBoardWindowIsolated : public TShellFixture {
protected:
    TViewOptions SavedView;
    void SetUp() override {
        TShellFixture::SetUp();
        SavedView = Options.View;
        Options.View.ControlBoard = 1;
        Options.View.CBAlign = 0;
        Options.View.CB_cx = 0;
        Options.View.CBTab = 0;
        Options.View.DisCBTabs = 0;
        Options.View.CBTabs2 = 0;
        CreateMainForm();
        CreateDocDispatcher();
        ConnectDispatcherToFrame();
        MainForm()->Widget()->resize(1000, 700);
        MainForm()->Show();
    }
    void TearDown() override {
        FreeDocDispatcher();
        FreeMainForm();
        Options.View = SavedView;
        TShellFixture::TearDown();
    }
    TDoc* NewDoc() {
        EXPECT_TRUE(DocDispatcher()->NewDocument("", dfRtf, 0));
        return DocDispatcher()->Documents().back();
    }
    static QMdiArea* Area() { return qobject_cast<QMdiArea*>(MainForm()->Widget()->centralWidget()); }
    static int HalfScreen() { return QGuiApplication::primaryScreen()->availableGeometry().width() / 2; }
};

TEST_F(ControlBoardWindowIsolated, BoardsLeftRightAndBoth) {
    MainForm()->RefreshUI();
    EXPECT_EQ(ControlBoard(), nullptr) << "no document, no board";
    NewDoc();
    MainForm()->RefreshUI();
    TControlBoard* Board = ControlBoard();
    ASSERT_NE(Board, nullptr);
    EXPECT_TRUE(Board->isVisible());
    EXPECT_EQ(Board->x(), 0);
    EXPECT_EQ(Board->width(), std::min(HalfScreen(), ControlBoardMinWidth()));
    EXPECT_EQ(Board->height(), Area()->height());
    // The documents' viewport starts right of the board.
    EXPECT_EQ(Area()->viewport()->geometry().left(), Board->width());
    // The Headings pane was made by the first board and shows in its host panel.
    ASSERT_NE(DocMap(), nullptr);
    EXPECT_EQ(DocMap()->parentWidget(), Board->HostPanels[cbpHeadings]);
    EXPECT_TRUE(Board->HostPanels[cbpHeadings]->isVisible());
    EXPECT_EQ(Board->TabBar->Buttons.size(), 11u);

    RunControlBoardCommand(6506);   // Right
    EXPECT_EQ(Board->x() + Board->width(), Area()->width());
    EXPECT_EQ(Area()->viewport()->geometry().left(), 0);
    EXPECT_EQ(SecondControlBoard(), nullptr);

    RunControlBoardCommand(6507);   // Left & Right
    TControlBoard* Second = SecondControlBoard();
    ASSERT_NE(Second, nullptr);
    EXPECT_TRUE(Second->isVisible());
    EXPECT_EQ(Board->x(), 0);
    EXPECT_EQ(Second->x() + Second->width(), Area()->width());
    EXPECT_EQ(Board->TabBar->Buttons.size(), 6u);
    EXPECT_EQ(Second->TabBar->Buttons.size(), 5u);
    EXPECT_EQ(Second->CurrentPane(), 10);
    EXPECT_TRUE(Second->HostPanels[10]->isVisible());

    // Closing the left board leaves the right one's panes at the right edge.
    Board->ButtonClick(*Board->HeaderBtns->Buttons[2]);
    EXPECT_EQ(Options.View.CBAlign, 1);
    EXPECT_FALSE(Second->isVisible());
    EXPECT_EQ(Board->x() + Board->width(), Area()->width());
    EXPECT_EQ(Board->CurrentPane(), 10);

    // Switching the side panel off hides it and gives the documents the room.
    RunControlBoardCommand(6500);
    EXPECT_FALSE(Board->isVisible());
    EXPECT_EQ(Area()->viewport()->geometry().width(), Area()->width());
}

TEST_F(ControlBoardWindowIsolated, InnerEdgeKeepsTheWidthWithinItsLimits) {
    NewDoc();
    MainForm()->RefreshUI();
    TControlBoard* Board = ControlBoard();
    ASSERT_NE(Board, nullptr);
    const int Min = ControlBoardMinWidth();
    EXPECT_EQ(Board->DragWidthTo(Min + 40), std::min(HalfScreen(), Min + 40));
    EXPECT_EQ(Board->width(), std::min(HalfScreen(), Min + 40));
    EXPECT_EQ(Options.View.CB_cx & 0xFFFF, Board->width() - Min);
    EXPECT_EQ(Board->DragWidthTo(10), Min);
    EXPECT_EQ(Options.View.CB_cx & 0xFFFF, 0);
    EXPECT_EQ(Board->DragWidthTo(100000), HalfScreen());
    EXPECT_EQ(Board->width(), HalfScreen());
}

// Larger buttons: applying the interface settings lays the board's tabs out at
// the new size, also when its width stays (half the screen at most).
TEST_F(ControlBoardWindowIsolated, InterfaceChangesLayTheBoardOutAgain) {
    NewDoc();
    ToolbarManager().ActiveSettings().ButtonSize = 0;
    ApplyInterfaceColor();
    MainForm()->RefreshUI();
    TControlBoard* Board = ControlBoard();
    ASSERT_NE(Board, nullptr);
    Board->DragWidthTo(100000);
    const int SmallMin = ControlBoardMinWidth(), SmallWidth = Board->width();
    ASSERT_EQ(SmallWidth, HalfScreen());
    const int SmallButton = Board->TabBar->Buttons[0]->Bounds.Right - Board->TabBar->Buttons[0]->Bounds.Left;

    ToolbarManager().ActiveSettings().ButtonSize = 2;
    ApplyInterfaceColor();
    const int LargeMin = ControlBoardMinWidth();
    ASSERT_GT(LargeMin, SmallMin);
    EXPECT_EQ(Board->width(), std::min(HalfScreen(), LargeMin + (SmallWidth - SmallMin)))
        << "the minimum grows, the extra width stays";
    const int LargeButton = Board->TabBar->Buttons[0]->Bounds.Right - Board->TabBar->Buttons[0]->Bounds.Left;
    EXPECT_GT(LargeButton, SmallButton) << "the tabs are laid out at the new size";
    EXPECT_EQ(Area()->viewport()->geometry().left(), Board->width()) << "the documents make room";
    const TToolbarMetrics& M = CurrentToolbarMetrics();
    EXPECT_EQ(Board->PaneBar->y(), Board->height() - (M.ButtonSize + 2 * M.Gap + 2))
        << "the pane bar sits at the bottom for the new button height";
}

TEST_F(ControlBoardWindowIsolated, ShowingAPaneEndsTheFormatPicker) {
    NewDoc();
    MainForm()->RefreshUI();
    TControlBoard* Board = ControlBoard();
    ASSERT_NE(Board, nullptr);
    MainForm()->MouseMode = 6;
    Board->ShowPane(cbpFormatPalette);
    EXPECT_EQ(MainForm()->MouseMode, 6) << "the Format Palette keeps its picker";
    Board->ShowPane(cbpStyles);
    EXPECT_EQ(MainForm()->MouseMode, 0);
    EXPECT_EQ(Board->CurrentPane(), cbpStyles);
    EXPECT_TRUE(Board->HostPanels[cbpStyles]->isVisible());
    EXPECT_FALSE(Board->HostPanels[cbpHeadings]->isVisible());
    // The Styles pane has seven commands in its bar, Find/Replace none.
    EXPECT_TRUE(Board->PaneBar->isVisible());
    EXPECT_EQ(Board->PaneBar->Buttons.size(), 7u);
    Board->ShowPane(cbpFindReplace);
    EXPECT_FALSE(Board->PaneBar->isVisible());
    // A switched-off pane is not shown.
    Options.View.DisCBTabs = 1 << cbpLists;
    Board->ShowPane(cbpLists);
    EXPECT_EQ(Board->CurrentPane(), cbpFindReplace);
}

// The "CBOARD" menu runs the board's operations while the view commands have
// no group of their own.
TEST_F(ControlBoardWindowIsolated, BoardMenuItemsAreLiveAndSwitchPanes) {
    NewDoc();
    MainForm()->RefreshUI();
    TControlBoard* Board = ControlBoard();
    ASSERT_NE(Board, nullptr);
    Board->PopupMenuAt(QPoint(10, 10));
    QMenu* Menu = nullptr;
    for (QMenu* M : Board->findChildren<QMenu*>())
        if (M->parent() == Board) Menu = M;
    ASSERT_NE(Menu, nullptr);
    QAction* Hover = nullptr;
    QMenu* Panels = nullptr;
    for (QAction* A : Menu->actions()) {
        if (A->text().startsWith("Mouse Hover")) Hover = A;
        if (A->menu() && A->text().contains("nels")) Panels = A->menu();
    }
    ASSERT_NE(Hover, nullptr);
    ASSERT_NE(Panels, nullptr);
    EXPECT_TRUE(Hover->isEnabled());
    const uint16_t Flags = Options.View.Flags;
    Hover->trigger();
    EXPECT_EQ(Options.View.Flags & 0x200, (Flags ^ 0x200) & 0x200);
    // "Styles" is checked (on board 0); switching it off keeps Headings shown.
    QAction* Styles = nullptr;
    for (QAction* A : Panels->actions())
        if (A->text().contains("yles")) Styles = A;
    ASSERT_NE(Styles, nullptr);
    EXPECT_TRUE(Styles->isEnabled());
    EXPECT_TRUE(Styles->isChecked());
    Styles->trigger();
    EXPECT_TRUE(Options.View.DisCBTabs & (1 << cbpStyles));
    EXPECT_EQ(Board->TabBar->Buttons.size(), 10u);
    Menu->close();
}

// The other windows that show toolbar pictures follow an interface change: the
// document windows take their icons again, and the floating browse toolbar is
// freed, to be made anew at the new button size when next shown.
TEST_F(ControlBoardWindowIsolated, InterfaceChangesRenewDocumentIconsAndTheFloatingToolbar) {
    TDoc* Doc = NewDoc();
    ASSERT_NE(Doc, nullptr);
    ASSERT_NE(Doc->Window, nullptr);
    Doc->Window->setWindowIcon(QIcon());
    ASSERT_TRUE(Doc->Window->windowIcon().isNull());
    ShowBrowseObjectToolbar(*Doc);
    QPointer<TFloatingToolbar> Old = BrowseObjectToolbar();
    ASSERT_FALSE(Old.isNull());
    ASSERT_TRUE(Old->isVisible());

    ApplyInterfaceColor();
    EXPECT_FALSE(Doc->Window->windowIcon().isNull());
    EXPECT_EQ(BrowseObjectToolbar(), nullptr);
    ASSERT_FALSE(Old.isNull());   // freed only when the event loop comes round
    EXPECT_FALSE(Old->isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(Old.isNull());
    ShowBrowseObjectToolbar(*Doc);
    ASSERT_NE(BrowseObjectToolbar(), nullptr);
    EXPECT_TRUE(BrowseObjectToolbar()->isVisible());
    FreeBrowseObjectToolbar();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace QV_FILE_NS
} // namespace qv::test
