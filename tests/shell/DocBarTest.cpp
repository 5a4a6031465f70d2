// The Document Bar: the places of its buttons for each placement, scrolling,
// the drop position of a dragged button, and the bar's mouse, drags, icons,
// drop target and side-bar grip under the offscreen platform; inside the
// command bar band of a real main window (a process of its own) its overflow
// part with "More...", and the status bar's language and spelling menus.
#include "shell/DocBar.h"

#include "commands/Command.h"
#include "commands/CommandBarBand.h"
#include "commands/DragCursors.h"
#include "commands/ToolbarImages.h"
#include "commands/ToolbarManager.h"
#include "commands/Menus.h"
#include "document/Doc.h"
#include "document/Services.h"
#include "files/DocFormats.h"
#include "foundation/KeyboardLayouts.h"
#include "foundation/Options.h"
#include "layout/DocFormFrame.h"
#include "layout/DocFormMouse.h"
#include "platform/Screen.h"
#include "shell/DocBarLayout.h"
#include "shell/FrameBars.h"
#include "shell/InterfaceRefresh.h"
#include "shell/Main.h"
#include "shell/MainForm.h"
#include "shell/StatusBar.h"
#include "tests/shell/ShellTestSupport.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace qv {
namespace QV_FILE_NS {

bool SameRect(const TRect& A, const TRect& B) {
    return A.Left == B.Left && A.Top == B.Top && A.Right == B.Right && A.Bottom == B.Bottom;
}

TDocBarLayoutInput Bottom(int32_t Width, int32_t Count, int32_t Rows = 1) {
    TDocBarLayoutInput In;
    In.Align = dbaBottom;
    In.Width = Width;
    In.Height = Rows * 26 + 5;
    In.Rows = Rows;
    In.Count = Count;
    return In;
}

TEST(DocBarLayout, TopAndBottomRows) {
    // One document on an 800-pixel bar: one button of the largest width.
    TDocBarLayout L = LayoutDocBarButtons(Bottom(800, 1));
    ASSERT_TRUE(L.Done);
    EXPECT_EQ(L.Extent, 26 + 2 + 3);
    EXPECT_FALSE(L.ScrollShown);
    EXPECT_TRUE(SameRect(L.Buttons[0], TRect{2, 3, 162, 29}));

    // Ten documents on 600 pixels: 800 > 596, so the bar scrolls with six
    // buttons of 88 pixels between the scroll buttons.
    L = LayoutDocBarButtons(Bottom(600, 10));
    EXPECT_TRUE(L.ScrollShown);
    EXPECT_EQ(L.PerRow, 6);
    EXPECT_EQ(L.ButtonExtent, 88);
    EXPECT_TRUE(SameRect(L.Buttons[0], TRect{34, 3, 122, 29}));
    EXPECT_TRUE(SameRect(L.Buttons[5], TRect{474, 3, 562, 29}));
    EXPECT_EQ(L.Buttons[6].Right, L.Buttons[6].Left);   // hidden
    EXPECT_TRUE(SameRect(L.Scroll[0], TRect{2, 3, 34, 29}));
    EXPECT_TRUE(SameRect(L.Scroll[1], TRect{566, 3, 598, 29}));
    EXPECT_FALSE(L.ScrollEnabled[0]);
    EXPECT_TRUE(L.ScrollEnabled[1]);

    // Four documents on a wide three-row bar fill one row, in the third row.
    L = LayoutDocBarButtons(Bottom(1000, 4, 3));
    EXPECT_EQ(L.RowOffset, 2);
    EXPECT_EQ(L.PerRow, 4);
    EXPECT_TRUE(SameRect(L.Buttons[0], TRect{2, 55, 162, 81}));
    EXPECT_TRUE(SameRect(L.Buttons[3], TRect{482, 55, 642, 81}));

    // Scrolling to the active button moves the window just enough.
    TDocBarLayoutInput In = Bottom(600, 10);
    In.Active = 8;
    In.ScrollToActive = true;
    L = LayoutDocBarButtons(In);
    EXPECT_EQ(L.FirstShown, 3);
    // A bar without width changes nothing (no division by zero).
    EXPECT_FALSE(LayoutDocBarButtons(Bottom(0, 3)).Done);
}

TEST(DocBarLayout, ScrollingKeepsTheLastButtonOfTheOldPage) {
    TDocBarLayoutInput In = Bottom(600, 20);
    const TDocBarLayout L = LayoutDocBarButtons(In);
    ASSERT_EQ(L.PerRow, 6);
    // A page of six moves by five: the sixth button stays in view.
    In.FirstShown = ScrolledFirstShown(In, L.PerRow, 1);
    EXPECT_EQ(In.FirstShown, 5);
    In.FirstShown = 12;
    EXPECT_EQ(ScrolledFirstShown(In, L.PerRow, 1), 14);   // never past the last page
    In.FirstShown = 3;
    EXPECT_EQ(ScrolledFirstShown(In, L.PerRow, -1), 0);
}

TEST(DocBarLayout, SideBars) {
    // Turned buttons on a left bar: one column, buttons along the height.
    TDocBarLayoutInput In;
    In.Align = dbaLeft;
    In.Width = 31;
    In.Height = 600;
    In.Count = 3;
    TDocBarLayout L = LayoutDocBarButtons(In);
    EXPECT_EQ(L.Extent, 26 + 4 + 1);
    EXPECT_TRUE(SameRect(L.Buttons[1], TRect{2, 162, 28, 322}));
    In.Align = dbaRight;
    EXPECT_EQ(LayoutDocBarButtons(In).Buttons[1].Left, 3);
    // Horizontal captions: one button per row, the bar's width less the margins.
    In.Align = dbaLeft;
    In.HorizontalCaptions = true;
    In.Width = 170;
    In.Height = 400;
    L = LayoutDocBarButtons(In);
    EXPECT_FALSE(L.ScrollShown);
    EXPECT_TRUE(SameRect(L.Buttons[2], TRect{2, 54, 167, 80}));
    // Too many for the height: scroll buttons above and below.
    In.Count = 30;
    L = LayoutDocBarButtons(In);
    EXPECT_TRUE(L.ScrollShown);
    EXPECT_EQ(L.PerRow, (400 - 3 - 64 - 2) / 26);
    EXPECT_EQ(L.Scroll[0].Top, 3);
    EXPECT_EQ(L.Buttons[0].Top, L.Scroll[0].Bottom - L.Scroll[0].Top + 2);
}

TEST(DocBarLayout, DropPositions) {
    struct TCase {
        const char* Name;
        TDocBarLayoutInput In;
        TPoint Point;
        int32_t Button;
        TPoint Marker;
        bool FarAway;
    };
    TDocBarLayoutInput Top = Bottom(800, 3);
    Top.Align = dbaTop;
    TDocBarLayoutInput Left;
    Left.Align = dbaLeft;
    Left.Width = 31;
    Left.Height = 600;
    Left.Count = 3;
    TDocBarLayoutInput List = Left;
    List.HorizontalCaptions = true;
    List.Width = 170;
    List.Height = 400;
    TDocBarLayoutInput Band;
    Band.Align = dbaEmbedded;
    Band.Width = 240;
    Band.Height = 60;
    Band.Count = 3;
    Band.PerRow = 2;
    Band.Gap = 4;
    Band.ButtonSize = 24;
    const TCase Cases[] = {
        {"top, first half", Top, {50, 10}, 0, {2, 3}, false},
        {"top, before the second", Top, {100, 10}, 1, {162, 3}, false},
        {"top, after the last", Top, {600, 10}, 3, {482, 3}, false},
        {"top, just above", Top, {50, -5}, -1, {0, 0}, false},
        {"top, far above", Top, {50, -11}, -1, {0, 0}, true},
        {"left turned", Left, {10, 100}, 1, {2, 162}, false},
        {"left turned, after the last", Left, {10, 500}, 3, {2, 482}, false},
        {"left captions", List, {50, 30}, 1, {2, 28}, false},
        {"left captions, after the last", List, {50, 300}, 3, {2, 80}, false},
        {"band, first row", Band, {10, 10}, 0, {2, 2}, false},
        {"band, second row", Band, {130, 35}, 3, {120, 30}, false},
    };
    for (const TCase& C : Cases) {
        const TDocBarLayout L = LayoutDocBarButtons(C.In);
        const TDocBarDropPosition P = GetDocBarDropPosition(C.In, L, C.Point);
        EXPECT_EQ(P.Button, C.Button) << C.Name;
        EXPECT_EQ(P.FarAway, C.FarAway) << C.Name;
        if (C.Button >= 0) {
            EXPECT_TRUE(P.Marker == C.Marker) << C.Name << " " << P.Marker.X << "," << P.Marker.Y;
        }
    }
}

TEST(DocBarLayout, CaptionsAreFittedToTheButton) {
    auto Width = [](const std::string& Text) { return int(Text.size()) * 10; };
    EXPECT_EQ(FitDocBarCaption("report", 100, Width), "report");            // 60 <= 65
    EXPECT_EQ(FitDocBarCaption("reports", 100, Width), "repor...");         // 70 > 65: cut to 55
    EXPECT_EQ(FitDocBarCaption("a-long-file-name", 100, Width), "a-lon...");
    EXPECT_EQ(FitDocBarCaption("name", 20, Width), "...");
}

TEST(DocBarLayout, OnlyWithSeveralDocuments) {
    TDocBarInput In;
    In.DocBarOn = true;
    In.DocBarAlign = dbaBottom;
    In.HasActiveDocument = true;
    In.OnlyWithSeveral = true;
    In.OpenDocuments = 1;
    EXPECT_FALSE(DocBarShown(In));
    In.OpenDocuments = 2;
    EXPECT_TRUE(DocBarShown(In));
}

// ---- The window ------------------------------------------------------------------

class DocBarWindow : public ::testing::Test {
protected:
    void SetUp() override {
        FSavedView = Options.View;
        FSavedEditFlags = Options.Edit.Flags;
        Options.View.DocBarAlign = dbaBottom;
        Options.View.DocBarRows = 1;
        Options.View.Flags = uint16_t(Options.View.Flags & ~(0x80 | 0x100 | 0x400 | 0x800));
        Options.Edit.Flags |= 1;
        for (const char* Name : {"/tmp/alpha.rtf", "/tmp/beta.rtf", "/tmp/gamma.docx"}) {
            auto Doc = std::make_unique<TDoc>(true);
            Doc->DocFileName = Name;
            Docs.push_back(std::move(Doc));
        }
        Active = Docs[0].get();
        FSavedHooks = DocBarHooks();
        TDocBarHooks& H = DocBarHooks();
        H = TDocBarHooks{};
        H.Documents = [this] {
            std::vector<TDoc*> List;
            for (auto& D : Docs) List.push_back(D.get());
            return List;
        };
        H.ActiveDocument = [this] { return Active; };
        H.Activate = [this](TDoc& Doc) {
            Active = &Doc;
            Log.push_back("activate " + Doc.DocFileName);
        };
        H.RunCommand = [this](int32_t Id) { Log.push_back("command " + std::to_string(Id)); };
        H.MoveDocument = [this](int32_t From, int32_t To) {
            Log.push_back("move " + std::to_string(From) + " " + std::to_string(To));
        };
        H.Selection = [this]() -> std::vector<TDoc*>& { return Selected; };
        H.StartDropActivation = [this](TDoc* Doc) { Log.push_back(Doc ? "drop wait " + Doc->DocFileName : "drop stop"); };
        H.RefuseDrop = [this] { Log.push_back("refuse"); };
        Bar = std::make_unique<TDocBar>(nullptr);
        Bar->resize(800, 31);
        Bar->Rebuild();
        Bar->show();
    }
    void TearDown() override {
        Bar.reset();
        DocBarHooks() = FSavedHooks;
        Options.View = FSavedView;
        Options.Edit.Flags = FSavedEditFlags;
    }
    QPoint Centre(int32_t Index) const {
        const TRect& R = Bar->Button(Index).Bounds;
        return QPoint((R.Left + R.Right) / 2, (R.Top + R.Bottom) / 2);
    }
    void Send(QEvent::Type Type, QPoint At, Qt::MouseButtons Buttons, Qt::KeyboardModifiers Keys = Qt::NoModifier) {
        const Qt::MouseButton Button = Type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent Event(Type, QPointF(At), Bar->mapToGlobal(QPointF(At)), Button, Buttons, Keys);
        QApplication::sendEvent(Bar.get(), &Event);
    }
    void Drag(int32_t Index, QPoint To) {
        const QPoint From = Centre(Index);
        Send(QEvent::MouseButtonPress, From, Qt::LeftButton);
        Send(QEvent::MouseMove, To, Qt::LeftButton);
        Send(QEvent::MouseButtonRelease, To, Qt::NoButton);
    }
    std::vector<std::unique_ptr<TDoc>> Docs;
    std::vector<TDoc*> Selected;
    TDoc* Active = nullptr;
    std::vector<std::string> Log;
    std::unique_ptr<TDocBar> Bar;

private:
    TViewOptions FSavedView;
    int32_t FSavedEditFlags = 0;
    TDocBarHooks FSavedHooks;
};

TEST_F(DocBarWindow, ButtonsFollowTheDocuments) {
    ASSERT_EQ(Bar->ButtonCount(), 3);
    EXPECT_EQ(Bar->Button(0).FullCaption, "alpha");   // without the extension
    EXPECT_EQ(Bar->Button(2).Hint, "/tmp/gamma.docx");
    EXPECT_EQ(Bar->ActiveIndex(), 0);
    EXPECT_EQ(Bar->Button(0).CheckState, 1);
    EXPECT_EQ(Bar->Button(1).CheckState, 0);
    Bar->SetActive(Docs[2].get(), true);
    EXPECT_EQ(Bar->Button(2).CheckState, 1);
    EXPECT_EQ(Bar->Button(0).CheckState, 0);
    Options.View.Flags |= 0x80;
    Bar->Rebuild();
    EXPECT_EQ(Bar->Button(0).FullCaption, "alpha.rtf");
    Bar->DeleteButton(1);
    EXPECT_EQ(Bar->ButtonCount(), 2);
    EXPECT_EQ(Bar->IndexOfDoc(Docs[2].get()), 1);
    EXPECT_EQ(Bar->FindButton(Docs[1].get()), nullptr);
}

TEST_F(DocBarWindow, ClicksActivateAndSelect) {
    Send(QEvent::MouseButtonPress, Centre(1), Qt::LeftButton);
    Send(QEvent::MouseButtonRelease, Centre(1), Qt::NoButton);
    EXPECT_EQ(Log, std::vector<std::string>{"activate /tmp/beta.rtf"});
    // Ctrl adds the active document first, then toggles the clicked one.
    Send(QEvent::MouseButtonPress, Centre(2), Qt::LeftButton, Qt::ControlModifier);
    Send(QEvent::MouseButtonRelease, Centre(2), Qt::NoButton, Qt::ControlModifier);
    EXPECT_EQ(Selected, (std::vector<TDoc*>{Docs[1].get(), Docs[2].get()}));
    Send(QEvent::MouseButtonPress, Centre(2), Qt::LeftButton, Qt::ControlModifier);
    Send(QEvent::MouseButtonRelease, Centre(2), Qt::NoButton, Qt::ControlModifier);
    EXPECT_EQ(Selected, std::vector<TDoc*>{Docs[1].get()});
    // Shift adds every document from the active one to the clicked one.
    Selected.clear();
    Active = Docs[0].get();
    Send(QEvent::MouseButtonPress, Centre(2), Qt::LeftButton, Qt::ShiftModifier);
    Send(QEvent::MouseButtonRelease, Centre(2), Qt::NoButton, Qt::ShiftModifier);
    EXPECT_EQ(Selected.size(), 3u);
    // A double click saves.
    Log.clear();
    QMouseEvent Double(QEvent::MouseButtonDblClick, QPointF(Centre(0)), Bar->mapToGlobal(QPointF(Centre(0))),
                       Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Bar.get(), &Double);
    EXPECT_EQ(Log, std::vector<std::string>{"command 180"});
}

TEST_F(DocBarWindow, FourPixelsDoNotStartADragFiveDo) {
    const QPoint From = Centre(1);
    Send(QEvent::MouseButtonPress, From, Qt::LeftButton);
    Send(QEvent::MouseMove, From + QPoint(4, 4), Qt::LeftButton);
    EXPECT_FALSE(Bar->Dragging());
    Send(QEvent::MouseMove, From + QPoint(5, 0), Qt::LeftButton);
    EXPECT_TRUE(Bar->Dragging());
    Send(QEvent::MouseButtonRelease, From + QPoint(5, 0), Qt::NoButton);
    EXPECT_FALSE(Bar->Dragging());
}

TEST_F(DocBarWindow, DropsBesideItselfOrOnASortedBarChangeNothing) {
    const TRect& B = Bar->Button(1).Bounds;
    Drag(1, QPoint(B.Left + 6, 10));    // its own place
    Drag(1, QPoint(B.Right - 6, 10));   // the place after it
    EXPECT_TRUE(Log.empty());
    // A real move: before the first button.
    Drag(1, QPoint(Bar->Button(0).Bounds.Left + 3, 10));
    EXPECT_EQ(Log, std::vector<std::string>{"move 1 0"});
    EXPECT_EQ(Bar->Button(0).Doc, Docs[1].get());
    // Sorted by name, nothing moves.
    Log.clear();
    Options.View.Flags |= 0x400;
    Bar->Rebuild();
    Drag(2, QPoint(Bar->Button(0).Bounds.Left + 3, 10));
    EXPECT_TRUE(Log.empty());
}

TEST_F(DocBarWindow, ReleasedFarBelowABottomBarTheDocumentCloses) {
    const int Height = Bar->height();
    Drag(2, QPoint(Centre(2).x(), Height + 9));   // ten pixels off: nothing
    EXPECT_TRUE(Log.empty());
    Drag(2, QPoint(Centre(2).x(), Height + 10));
    EXPECT_EQ(Log, (std::vector<std::string>{"activate /tmp/gamma.docx", "command 140"}));
}

TEST_F(DocBarWindow, DragCursorsAreTheProgramsOwnPictures) {
    const QImage Take = DragTextCursor().pixmap().toImage();
    const QImage Remove = DragRemoveCursor().pixmap().toImage();
    ASSERT_EQ(Take.size(), QSize(32, 32));
    ASSERT_EQ(Remove.size(), QSize(32, 32));
    EXPECT_EQ(DragTextCursor().hotSpot(), QPoint(0, 0));
    EXPECT_EQ(qAlpha(Take.pixel(31, 31)), 0);    // the key colour is see-through
    EXPECT_EQ(qAlpha(Take.pixel(0, 0)), 255);    // the pointer's tip
    EXPECT_NE(Take, Remove);
    // While a button is dragged: taken where it can go, removed far below the bar.
    auto ShownWhileDragging = [&](QPoint To) {
        Send(QEvent::MouseButtonPress, Centre(2), Qt::LeftButton);
        Send(QEvent::MouseMove, To, Qt::LeftButton);
        const QImage Shown = Bar->cursor().pixmap().toImage();
        Send(QEvent::MouseMove, Centre(2), Qt::LeftButton);   // back: the release changes nothing
        Send(QEvent::MouseButtonRelease, Centre(2), Qt::NoButton);
        return Shown;
    };
    EXPECT_EQ(ShownWhileDragging(QPoint(Bar->Button(0).Bounds.Left + 3, 10)), Take);
    EXPECT_EQ(ShownWhileDragging(QPoint(Centre(2).x(), Bar->height() + 40)), Remove);
    EXPECT_TRUE(Log.empty());
}

TEST_F(DocBarWindow, IconsByExtension) {
    const QIcon Rtf = Bar->IconForPath("/x/one.rtf");
    const size_t Count = Bar->CachedIconCount();
    EXPECT_EQ(Bar->IconForPath("/y/two.RTF").cacheKey(), Rtf.cacheKey());   // one icon per extension
    EXPECT_EQ(Bar->CachedIconCount(), Count);
    EXPECT_FALSE(Bar->IconForPath("/z/odd.qvunknownext").isNull());        // an icon all the same
    EXPECT_FALSE(Bar->IconForPath("/z/no-extension").isNull());
}

TEST_F(DocBarWindow, DataRestingOverAnInactiveDocumentActivatesIt) {
    QMimeData Data;
    Data.setText("dragged text");
    QDragEnterEvent Enter(Centre(0), Qt::CopyAction | Qt::MoveAction, &Data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Bar.get(), &Enter);
    EXPECT_TRUE(Enter.isAccepted());
    EXPECT_EQ(Enter.dropAction(), Qt::MoveAction);
    // Over the active document's button: nothing is started.
    QDragMoveEvent OverActive(Centre(0), Qt::CopyAction | Qt::MoveAction, &Data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Bar.get(), &OverActive);
    EXPECT_EQ(Log, std::vector<std::string>{"drop stop"});
    // Over another one: the one-second activation starts.
    QDragMoveEvent OverOther(Centre(2), Qt::CopyAction | Qt::MoveAction, &Data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Bar.get(), &OverOther);
    EXPECT_EQ(Bar->DropDocument(), Docs[2].get());
    EXPECT_EQ(Log.back(), "drop wait /tmp/gamma.docx");
    // A drop inserts nothing and explains why.
    Log.clear();
    QDropEvent Drop(QPointF(Centre(2)), Qt::CopyAction | Qt::MoveAction, &Data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Bar.get(), &Drop);
    EXPECT_EQ(Log, (std::vector<std::string>{"drop stop", "refuse"}));
    // Ctrl alone copies; dropping off in the editing options refuses the drag.
    QDragEnterEvent Copy(Centre(0), Qt::CopyAction | Qt::MoveAction, &Data, Qt::LeftButton, Qt::ControlModifier);
    QApplication::sendEvent(Bar.get(), &Copy);
    EXPECT_EQ(Copy.dropAction(), Qt::CopyAction);
    Options.Edit.Flags &= ~1;
    QDragEnterEvent Refused(Centre(0), Qt::CopyAction | Qt::MoveAction, &Data, Qt::LeftButton, Qt::NoModifier);
    Refused.ignore();
    QApplication::sendEvent(Bar.get(), &Refused);
    EXPECT_FALSE(Refused.isAccepted());
}

TEST_F(DocBarWindow, TheInnerEdgeSizesTheRows) {
    ASSERT_EQ(Bar->height(), 31);
    // Rows by the distance from the bottom (outer) edge: (distance - 4) / 26 to
    // the nearest, halves to even, 1 to 5.
    auto DragEdgeTo = [this](int32_t Distance) {
        Send(QEvent::MouseButtonPress, QPoint(100, 1), Qt::LeftButton);
        Send(QEvent::MouseMove, QPoint(100, Bar->height() - Distance), Qt::LeftButton);
        Send(QEvent::MouseButtonRelease, QPoint(100, Bar->height() - Distance), Qt::NoButton);
        return Options.View.DocBarRows;
    };
    EXPECT_EQ(DragEdgeTo(60), 2);     // 2.15
    EXPECT_EQ(Bar->height(), 2 * 26 + 5);
    EXPECT_EQ(DragEdgeTo(69), 2);     // 2.5
    EXPECT_EQ(DragEdgeTo(95), 4);     // 3.5
    EXPECT_EQ(DragEdgeTo(1000), 5);
    EXPECT_EQ(DragEdgeTo(10), 1);
    EXPECT_TRUE(Log.empty());         // no document was activated on the way
    // A double click on the edge runs the Document Bar command.
    QMouseEvent Double(QEvent::MouseButtonDblClick, QPointF(100, 1), Bar->mapToGlobal(QPointF(100, 1)), Qt::LeftButton,
                       Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Bar.get(), &Double);
    EXPECT_EQ(Log, std::vector<std::string>{"command 6100"});
}

TEST_F(DocBarWindow, ScrollButtonsMoveTheWindowOfButtons) {
    for (int I = 0; I < 9; ++I) {
        auto Doc = std::make_unique<TDoc>(true);
        Doc->DocFileName = "/tmp/more" + std::to_string(I) + ".rtf";
        Docs.push_back(std::move(Doc));
    }
    Bar->resize(600, Bar->height());
    Bar->Rebuild();
    ASSERT_TRUE(Bar->Layout().ScrollShown);
    EXPECT_EQ(Bar->FirstShown(), 0);
    const TRect& Next = Bar->Layout().Scroll[1];
    const QPoint At((Next.Left + Next.Right) / 2, (Next.Top + Next.Bottom) / 2);
    Send(QEvent::MouseButtonPress, At, Qt::LeftButton);
    Send(QEvent::MouseButtonRelease, At, Qt::NoButton);
    EXPECT_EQ(Bar->FirstShown(), 5);
    EXPECT_TRUE(Bar->Button(5).Visible);
    EXPECT_FALSE(Bar->Button(4).Visible);
}

TEST_F(DocBarWindow, SideBarsAreSizedByTheirInnerEdge) {
    auto Dock = [this](uint8_t Align) {
        Options.View.DocBarAlign = Align;
        Bar->setMinimumSize(0, 0);
        Bar->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        Bar->Rebuild();
        Bar->resize(Bar->width(), 300);
    };
    // Dragged from the inner edge to X (bar coordinates).
    auto DragEdgeTo = [this](int X) {
        const int Edge = Options.View.DocBarAlign == dbaLeft ? Bar->width() - 1 : 0;
        Send(QEvent::MouseButtonPress, QPoint(Edge, 100), Qt::LeftButton);
        Send(QEvent::MouseMove, QPoint(X, 100), Qt::LeftButton);
        Send(QEvent::MouseButtonRelease, QPoint(X, 100), Qt::NoButton);
    };
    // Turned captions snap to whole columns of 26 pixels (1 to 5).
    Dock(dbaLeft);
    ASSERT_EQ(Bar->width(), 26 + 5);
    DragEdgeTo(60);   // (60 - 5) / 26 = 2.1
    EXPECT_EQ(Options.View.DocBarRows, 2);
    EXPECT_EQ(Bar->width(), 2 * 26 + 5);
    DragEdgeTo(1000);
    EXPECT_EQ(Options.View.DocBarRows, 5);
    // A right bar grows leftwards: its left edge dragged 54 pixels out gives 85.
    Options.View.DocBarRows = 1;
    Dock(dbaRight);
    ASSERT_EQ(Bar->width(), 31);
    DragEdgeTo(31 - 85);   // (85 - 5) / 26 = 3.08
    EXPECT_EQ(Options.View.DocBarRows, 3);
    // Horizontal captions keep any width from 60 to a third of the screen.
    Options.View.Flags |= 0x800;
    Dock(dbaLeft);
    DragEdgeTo(200);
    EXPECT_EQ(Options.View.DocBarWidth, 200);
    EXPECT_EQ(Bar->width(), 200);
    DragEdgeTo(10);
    EXPECT_EQ(Options.View.DocBarWidth, 60);
    DragEdgeTo(100000);
    EXPECT_EQ(Options.View.DocBarWidth, std::max(60, GetScreenInfo().Width / 3));
    EXPECT_TRUE(Log.empty());   // no document was activated on the way
}

// ---- Inside the band of a real main window ------------------------------------------

class DocBarBandIsolated : public test::TShellFixture {
protected:
    void SetUp() override {
        TShellFixture::SetUp();
        // A low screen: the overflow part holds two rows.
        TScreenInfo Screen;
        Screen.Height = 200;
        Screen.WorkArea = TRect{0, 0, Screen.Width, 200};
        SetScreenInfoForTests(Screen);
        Options.View.ToolbarStyle = 0;
        Options.View.ToolbarAlign = 0;
        Options.View.Toolbars = 1;
        Options.View.DocBar = 1;
        Options.View.DocBarAlign = dbaEmbedded;
        Options.View.Flags = uint16_t(Options.View.Flags & ~(0x100 | 0x400));
        CreateToolbarManager();
        const TToolbarSettings& S = ToolbarManager().ActiveSettings();
        LoadToolbarImages(S.CompactSpacing, S.ButtonSize);
        CreateMainForm();
        CreateDocDispatcher();
        ConnectDispatcherToFrame();
        InstallCommandBarBand();
        MainForm()->LoadMenus();
        MainForm()->Widget()->resize(1280, 860);
        MainForm()->Show();
        InstallFrameBars();
        DocBarHooks().RunCommand = [this](int32_t Id) { Commands.push_back(Id); };
    }
    void TearDown() override {
        RemoveFrameBars();
        FreeDocDispatcher();
        RemoveCommandBarBand();
        FreeMainForm();
        FreeToolbarImages();
        FreeToolbarManager();
        DocFormMouseHooks() = TDocFormMouseHooks{};
        DocFormFrameHooks() = TDocFormFrameHooks{};
        SetActiveDoc(nullptr);
        ResetScreenInfo();
        TShellFixture::TearDown();
    }
    void Open(int Count) {
        for (int I = 0; I < Count; ++I) ASSERT_TRUE(DocDispatcher()->NewDocument("", dfRtf, 0));
        Settle();
    }
    static void Settle() {
        for (int Round = 0; Round < 3; ++Round) {
            QApplication::processEvents();
            MainForm()->RefreshUI();
        }
    }
    static TCommandBar* Bar31() { return CommandBarBand()->Bars[31]; }
    static void Click(QWidget* Target, QPoint At) {
        for (QEvent::Type Type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent Event(Type, QPointF(At), Target->mapToGlobal(QPointF(At)), Qt::LeftButton,
                              Type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(Target, &Event);
        }
    }
    static QPoint Centre(const TRect& R) { return QPoint((R.Left + R.Right) / 2, (R.Top + R.Bottom) / 2); }
    std::vector<int32_t> Commands;
};

// Save As renames a document: its Document Bar button and the window list
// show the new name at the next refresh, not only after some other change.
TEST_F(DocBarBandIsolated, ANameChosenBySaveAsShowsAtOnce) {
    Open(3);
    FindMenuItemById(*MainForm()->MainMenu(), cmWindowItemFirst);   // the list as it was built
    const std::vector<TDoc*> Docs = DocDispatcher()->Documents();
    ASSERT_EQ(Docs.size(), 3u);
    const std::string Names[] = {"/tmp/saved/letter.rtf", "/tmp/saved/letter.docx", "/tmp/saved/letter.doc"};
    for (size_t I = 0; I < 3; ++I) Docs[I]->DocFileName = Names[I];
    MainForm()->UpdateDocCaptions();   // what saving under a new name asks for
    MainForm()->RefreshUI();
    TDocBar* Bar = MainDocBar();
    ASSERT_NE(Bar, nullptr);
    for (size_t I = 0; I < 3; ++I) {
        const TDocBarButton* B = Bar->FindButton(Docs[I]);
        ASSERT_NE(B, nullptr);
        EXPECT_EQ(B->FullCaption, "letter");
        EXPECT_EQ(B->Hint, Names[I]);   // the hint tells the three apart
        const TMenuItem* Item = FindMenuItemById(*MainForm()->MainMenu(), cmWindowItemFirst + int32_t(I));
        ASSERT_NE(Item, nullptr);
        EXPECT_NE(Item->Caption.find(Names[I].substr(Names[I].rfind('/') + 1)), std::string::npos) << Item->Caption;
    }
}

TEST_F(DocBarBandIsolated, DocumentsBeyondTheBandGoToTheOverflowPartAndMore) {
    Open(2);
    TDocBar* First = MainDocBar();
    ASSERT_NE(First, nullptr);
    ASSERT_TRUE(Bar31()->isVisible());
    EXPECT_EQ(First->parentWidget(), Bar31());
    EXPECT_EQ(First->geometry(), QRect(3, 3, Bar31()->width() - 6, Bar31()->height() - 6));
    EXPECT_EQ(First->ButtonCount(), 2);
    TCommandBar* Over = Bar31()->OverflowBar();
    ASSERT_NE(Over, nullptr);
    EXPECT_EQ(Over->height(), 0);   // all fit: nothing to unfold

    const TToolbarSettings& S = ToolbarManager().ActiveSettings();
    const TToolbarMetrics& M = CurrentToolbarMetrics();
    const int PerRow = std::max(1, First->width() / 120);
    const int Rows = std::clamp<int>(S.CommandRows, 1, 5);
    const int Step = M.Gap + M.ButtonSize;
    const int OverRows = std::min(15, 200 / 2 / Step);
    ASSERT_GE(OverRows, 1);
    const int InBand = Rows * PerRow, InOverflow = OverRows * PerRow;
    // Buttons of the first part in rows of PerRow, each (width - 2 gap + 4) / PerRow wide.
    const int W = (First->width() - 2 * M.Gap + 4) / PerRow;
    EXPECT_EQ(First->Button(1).Bounds.Left, (1 % PerRow) * W + M.Gap - 2);
    EXPECT_EQ(First->Button(1).Bounds.Right - First->Button(1).Bounds.Left, W);

    // One more than both parts hold: the second part and "More...".
    Open(InBand + InOverflow + 1 - 2);
    const std::vector<TDoc*> Docs = DocDispatcher()->Documents();
    ASSERT_EQ(int(Docs.size()), InBand + InOverflow + 1);
    EXPECT_EQ(First->ButtonCount(), InBand);
    TDocBar* Second = First->SecondPart();
    ASSERT_NE(Second, nullptr);
    EXPECT_EQ(Second->parentWidget(), Over);
    EXPECT_EQ(Second->ButtonCount(), InOverflow);
    EXPECT_EQ(Second->DocOffset(), InBand);
    EXPECT_EQ(Second->Button(0).Doc, Docs[size_t(InBand)]);
    ASSERT_NE(Second->MoreButton(), nullptr);
    EXPECT_EQ(Second->MoreButton()->ShownCaption, "More...");
    const int PartHeight = (OverRows + 1) * Step - 2;
    EXPECT_EQ(Second->height(), PartHeight);
    EXPECT_EQ(Over->height(), PartHeight + 2 + (S.Banners ? 0 : 1));
    EXPECT_EQ(Over->width(), Second->width() + 6);
    // The last (active) document has no button: none of the parts marks one.
    EXPECT_EQ(First->FindButton(Docs.back()), nullptr);

    // A button of the overflow part activates its document, which is then marked there.
    Click(Second, Centre(Second->Button(1).Bounds));
    Settle();
    EXPECT_EQ(ActiveDoc(), Docs[size_t(InBand + 1)]);
    EXPECT_EQ(Second->Button(1).CheckState, 1);
    EXPECT_EQ(First->FindButton(Docs[size_t(InBand + 1)]), &Second->Button(1));
    // "More..." lists every document.
    Click(Second, Centre(Second->MoreButton()->Bounds));
    EXPECT_EQ(Commands, std::vector<int32_t>{90100});

    // Docked at the bottom again: one part with every document, the overflow empty.
    Options.View.DocBarAlign = dbaBottom;
    Settle();
    EXPECT_NE(First->parentWidget(), Bar31());
    EXPECT_EQ(First->ButtonCount(), int(Docs.size()));
    EXPECT_EQ(Over->height(), 0);
    EXPECT_FALSE(Second->isVisible());
    // And back into the band.
    Options.View.DocBarAlign = dbaEmbedded;
    Settle();
    EXPECT_EQ(First->parentWidget(), Bar31());
    EXPECT_EQ(First->ButtonCount(), InBand);
}

TEST_F(DocBarBandIsolated, DraggingAButtonFromTheBandIntoTheOverflowPartReorders) {
    Open(1);   // the band is made at the first refresh
    const int PerRow = std::max(1, (Bar31()->width() - 6) / 120);
    const int InBand = std::clamp<int>(ToolbarManager().ActiveSettings().CommandRows, 1, 5) * PerRow;
    Open(InBand + 1);
    TDocBar* First = MainDocBar();
    TDocBar* Second = First->SecondPart();
    ASSERT_NE(Second, nullptr);
    ASSERT_TRUE(Bar31()->OverflowBar()->height() > 0);
    Bar31()->ShowOverflow();
    QApplication::processEvents();
    ASSERT_TRUE(Second->isVisible());
    TDoc* Moved = DocDispatcher()->Documents()[0];
    // From the first button to the end of the overflow part's first row.
    const QPoint From = Centre(First->Button(0).Bounds);
    const TRect Last = Second->Button(Second->ButtonCount() - 1).Bounds;
    const QPoint To = First->mapFromGlobal(Second->mapToGlobal(QPoint(Last.Right - 2, (Last.Top + Last.Bottom) / 2)));
    for (auto [Type, At, Buttons] : {std::tuple{QEvent::MouseButtonPress, From, Qt::MouseButtons(Qt::LeftButton)},
                                     std::tuple{QEvent::MouseMove, To, Qt::MouseButtons(Qt::LeftButton)},
                                     std::tuple{QEvent::MouseButtonRelease, To, Qt::MouseButtons(Qt::NoButton)}}) {
        QMouseEvent Event(Type, QPointF(At), First->mapToGlobal(QPointF(At)),
                          Type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, Buttons, Qt::NoModifier);
        QApplication::sendEvent(First, &Event);
    }
    Settle();
    EXPECT_EQ(DocDispatcher()->Documents().back(), Moved);
    EXPECT_EQ(Second->Button(Second->ButtonCount() - 1).Doc, Moved);
    EXPECT_TRUE(Commands.empty());   // nothing was closed
}

TEST_F(DocBarBandIsolated, LanguageAndSpellingPanelsOpenTheirMenus) {
    Open(1);
    TStatusBar* Bar = MainStatusBar();
    ASSERT_NE(Bar, nullptr);
    Options.View.SBarPanels3 = int32_t((1u << spLanguage) | (1u << spSpelling));
    Settle();
    Bar->UpdateLayout();
    auto RightClick = [Bar](int Panel) -> QMenu* {
        const TRect R = Bar->PanelRect(Panel);
        const QPoint At((R.Left + R.Right) / 2, (R.Top + R.Bottom) / 2);
        QContextMenuEvent Event(QContextMenuEvent::Mouse, At, Bar->mapToGlobal(At));
        QApplication::sendEvent(Bar, &Event);
        QApplication::processEvents();
        for (QWidget* W : QApplication::topLevelWidgets())
            if (auto* Menu = qobject_cast<QMenu*>(W); Menu && Menu->isVisible()) return Menu;
        return nullptr;
    };
    auto Captions = [](QMenu* Menu) {
        std::vector<std::string> Out;
        for (QAction* A : Menu->actions())
            if (!A->isSeparator()) Out.push_back(A->text().toStdString());
        Menu->close();
        return Out;
    };
    auto Has = [](const std::vector<std::string>& List, const std::string& Part) {
        for (const std::string& S : List)
            if (S.find(Part) != std::string::npos) return true;
        return false;
    };
    // No language history: the status bar's own menu.
    LangManager().History.clear();
    QMenu* Menu = RightClick(spLanguage);
    ASSERT_NE(Menu, nullptr);
    EXPECT_TRUE(Has(Captions(Menu), "Customize Status Bar"));
    // With a language in the history: the language menu of the language command.
    LangManager().History = {0x0409};
    Menu = RightClick(spLanguage);
    ASSERT_NE(Menu, nullptr);
    const std::vector<std::string> Languages = Captions(Menu);
    EXPECT_TRUE(Has(Languages, "Default Language"));
    EXPECT_TRUE(Has(Languages, "English"));
    LangManager().History.clear();
    // The spelling panel: its own options.
    Menu = RightClick(spSpelling);
    ASSERT_NE(Menu, nullptr);
    EXPECT_TRUE(Has(Captions(Menu), "Spellcheck As-You-"));
}

} // namespace QV_FILE_NS
} // namespace qv
