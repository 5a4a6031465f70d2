// The document window's own handlers on real windows: its smallest size, the
// re-layout when it is resized, the focus coming and going in the middle of a
// drag, and the Magnifying Glass zoom around the clicked point.
#include "commands/Command.h"
#include "commands/ZoomCommands.h"
#include "document/Doc.h"
#include "document/Par.h"
#include "document/Services.h"
#include "layout/DocForm.h"
#include "layout/DocFormMouse.h"
#include "layout/RulerBar.h"
#include "foundation/ScrollControlsW.h"
#include "foundation/Options.h"
#include "platform/Caret.h"
#include "tests/document/EditTestSupport.h"
#include "tests/layout/LayoutTestSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPaintEvent>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace qv {
namespace QV_FILE_NS {

using test::SetParContent;
using test::Styled;

class DocWindow : public test::LayoutTest {
protected:
    std::unique_ptr<TDoc> Doc;
    TDocForm* Form = nullptr;

    void SetUp() override {
        test::LayoutTest::SetUp();
        InstallZoomCommands();
    }
    void TearDown() override {
        if (Form && QWidget::mouseGrabber() == Form) Form->releaseMouse();
        delete Form;
        Doc.reset();
        SetActiveDoc(nullptr);
        CommandHooks().MouseMode = nullptr;
        CommandManager().SetValuedGroup(206000, nullptr);
    }
    void Open(const std::vector<std::string>& Texts, int W = 500, int H = 300) {
        Doc = test::MakeEditableDoc();
        for (size_t I = 0; I < Texts.size(); ++I)
            SetParContent(*Doc, int32_t(I), Styled(test::TimesFont(), 24).Run(Texts[I]).Mark());
        SetActiveDoc(Doc.get());
        Form = new TDocForm(*Doc);
        // As a document made with its window: the view may be touched.
        Doc->SetSwitch(dsViewNotReady, false);
        Form->resize(W, H);
        Form->show();
        Form->activateWindow();
        Form->setFocus();
        for (int I = 0; I < 50 && !Form->hasFocus(); ++I) QApplication::processEvents();
        Doc->PaginateAll();
        Form->RefreshLayout();
        Form->SetCaretPos(TDocPos{0, 0, 0, 0});
        Form->SyncCaretVisibility();
    }
    // The caret's area in document pixels at Offset of Par; the caret stays where it is.
    TRect CaretAreaAt(int32_t Par, int32_t Offset) {
        const TDocPos Keep = Doc->Caret;
        TDocPos P{Par, Offset, 0, 0};
        Doc->LocatePos(P, 0);
        Doc->PlaceCaret(P, 0);
        Doc->ComputeCaretRect();
        TRect A;
        Doc->GetCaretArea(A);
        Doc->PlaceCaret(Keep, 0);
        Doc->ComputeCaretRect();
        return A;
    }
    // The client point just right of the boundary before Offset, halfway down its line.
    QPoint At(int32_t Par, int32_t Offset) {
        const TRect A = CaretAreaAt(Par, Offset);
        return QPoint(A.Left + 14 - Doc->ScrollOrigin.X + Form->ViewRect.Left + 1,
                      (A.Top + A.Bottom) / 2 - Doc->ScrollOrigin.Y + Form->ViewRect.Top);
    }
    // The text offset under a client point.
    int32_t OffsetAt(QPoint P) {
        TDocHitInfo H;
        Form->MouseInput->Mouse.HitTest(TPoint{P.x(), P.y()}, H, 0);
        return H.HasPos() ? H.Pos.Offset : -1;
    }
    void Send(QEvent::Type Type, QPoint P, Qt::MouseButton Button, Qt::MouseButtons Buttons,
              Qt::KeyboardModifiers M = Qt::NoModifier) {
        QMouseEvent E(Type, QPointF(P), QPointF(Form->mapToGlobal(P)), Button, Buttons, M);
        QApplication::sendEvent(Form, &E);
    }
    void FocusElsewhere(QWidget& Other) {
        Other.show();
        Other.activateWindow();
        Other.setFocus();
        for (int I = 0; I < 50 && Form->hasFocus(); ++I) QApplication::processEvents();
    }
};

TEST_F(DocWindow, ResizingStopsAtTheSmallestSize) {
    Open({"text"});
    Form->resize(40, 30);
    EXPECT_EQ(Form->width(), DocFormMinimumPixels());
    EXPECT_EQ(Form->height(), DocFormMinimumPixels());
    EXPECT_GE(DocFormMinimumPixels(), 100);
}

TEST_F(DocWindow, NarrowingAWrapToWindowViewBreaksEveryLineAnewAndKeepsTheCaret) {
    const std::string Long = "The quick brown fox jumps over the lazy dog while the cat watches from the warm "
                             "windowsill and the birds sing in the old apple tree beside the garden gate.";
    Open({Long, Long}, 700, 400);
    Doc->SetViewMode(vmDraftWrapped);
    Form->RefreshLayout();
    Form->SetCaretPos(TDocPos{1, 60, 0, 0});
    const int32_t WideFirst = Doc->Par(0)->LineCount();
    const int32_t WideLines = Doc->Par(1)->LineCount();
    ASSERT_GT(WideLines, 0);
    Form->resize(260, 400);
    EXPECT_EQ(Doc->Caret.Par, 1);
    EXPECT_EQ(Doc->Caret.Offset, 60);
    EXPECT_GT(Doc->Par(0)->LineCount(), WideFirst);
    EXPECT_GT(Doc->Par(1)->LineCount(), WideLines);
    // The caret's line is the one that now holds offset 60.
    TDocPos Located{1, 60, 0, 0};
    Doc->LocatePos(Located, 0);
    EXPECT_EQ(Doc->Caret.Line, Located.Line);
    // Widening again gives the first line breaks back.
    Form->resize(700, 400);
    EXPECT_EQ(Doc->Par(1)->LineCount(), WideLines);
    EXPECT_EQ(Doc->Caret.Offset, 60);
}

TEST_F(DocWindow, AFocusLossDuringADragThatLeftTheWindowKeepsItsState) {
    Open({"some words to drag"});
    Doc->SelectRange(0, 5, 0, 10, 0);
    Doc->MouseTrackingState = msOleDragOut | msTextDragPending;
    QWidget Other;
    FocusElsewhere(Other);
    ASSERT_FALSE(Form->hasFocus());
    EXPECT_EQ(Doc->MouseTrackingState & (msOleDragOut | msTextDragPending), msOleDragOut | msTextDragPending);
    Doc->MouseTrackingState = 0;
    // The focus coming back with a selection makes no caret; clearing the
    // selection brings it.
    Form->activateWindow();
    Form->setFocus();
    for (int I = 0; I < 50 && !Form->hasFocus(); ++I) QApplication::processEvents();
    ASSERT_TRUE(Form->hasFocus());
    EXPECT_FALSE(Form->Caret().Exists());
    Doc->ClearSelection(0);
    Form->SyncCaretVisibility();
    EXPECT_TRUE(Form->Caret().Exists());
}

TEST_F(DocWindow, TheMagnifyingGlassKeepsTheClickedTextUnderTheMouse) {
    Open({"Zoom into the middle of this line of text."}, 600, 400);
    CommandHooks().MouseMode = [] { return uint8_t(mmMagnifier); };
    const QPoint P = At(0, 20);
    const int32_t Before = OffsetAt(P);
    ASSERT_GE(Before, 19);
    const int32_t Zoom = Doc->EffectiveZoom;
    Send(QEvent::MouseButtonPress, P, Qt::LeftButton, Qt::LeftButton);
    Send(QEvent::MouseButtonRelease, P, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(Doc->EffectiveZoom, Zoom + 25);
    EXPECT_LE(std::abs(OffsetAt(P) - Before), 1);
    // Shift steps by 100, Ctrl by 10; the right button zooms out.
    Send(QEvent::MouseButtonPress, P, Qt::LeftButton, Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_EQ(Doc->EffectiveZoom, Zoom + 125);
    Send(QEvent::MouseButtonPress, P, Qt::RightButton, Qt::RightButton, Qt::ControlModifier);
    EXPECT_EQ(Doc->EffectiveZoom, Zoom + 115);
    EXPECT_LE(std::abs(OffsetAt(P) - Before), 1);
}

TEST_F(DocWindow, AZoomStepStopsAtFiveHundredPercent) {
    Open({"text"});
    Doc->FitMode = fmPageWidth;
    TZoomStepParams Step;
    Step.Anchor.WindowPoint = TPoint{10, 10};
    Step.Anchor.DocPoint = TPoint{10, 10};
    struct TCase {
        int32_t From;
        uint8_t In;
        int32_t Step;
        int32_t To;
    };
    for (const TCase& T : {TCase{490, 1, 25, 500}, TCase{500, 1, 25, 500}, TCase{100, 1, 100, 200},
                           TCase{20, 0, 25, 10}, TCase{10, 0, 10, 10}, TCase{100, 0, 10, 90}}) {
        Doc->FitMode = fmNone;
        Doc->SetZoom(T.From);
        ASSERT_EQ(Doc->EffectiveZoom, T.From);
        Step.ZoomIn = T.In;
        Step.Step = T.Step;
        EXPECT_EQ(ZoomDocByStep(*Doc, Step), T.To != T.From) << T.From;
        EXPECT_EQ(Doc->EffectiveZoom, T.To) << T.From;
    }
    // A fit mode gives way to the plain percentage; through the command manager too.
    Doc->SetZoomMode(fmTextWidth);
    const int32_t Fitted = Doc->EffectiveZoom;
    Step.ZoomIn = 1;
    Step.Step = 25;
    {
        TCurrentDocScope Current(Doc.get());
        CommandManager().ExecuteValuedCommand(cmZoomByStep, &Step);
    }
    EXPECT_EQ(Doc->FitMode, fmNone);
    EXPECT_EQ(Doc->EffectiveZoom, std::min(500, Fitted + 25));
}

TEST_F(DocWindow, AZoomChangeArrangesTheBarsAndKeepsThePageInView) {
    const uint8_t SavedBars = Options.View.ScrollBars;
    Options.View.ScrollBars = 3;
    // Fifteen pages; a letter page is 816 pixels wide at 100 %.
    std::vector<std::string> Texts(15, "A paragraph of its own page.");
    Open(Texts, 900, 600);
    for (int32_t I = 1; I < Doc->ParCount(); ++I) SetParFormatField(Doc->Pars[size_t(I)]->ParFormat, paPageBreakBefore, 1);
    Doc->RelayoutAll();
    Doc->PaginateAll();
    Form->RefreshLayout();
    ASSERT_EQ(Doc->PageCount(), 15);
    EXPECT_FALSE(Form->HorzScrollBar->isVisibleTo(Form));
    // Wider than the window at 150 %: the bar comes and the view leaves room for it.
    Doc->SetZoom(150);
    EXPECT_TRUE(Form->HorzScrollBar->isVisibleTo(Form));
    EXPECT_EQ(Doc->ViewSize.Cy, Form->ViewHeight);
    EXPECT_EQ(Form->ViewHeight, 600 - TScrollBarEx::SystemThickness() - (Form->HorzRulerVisible ? RulerThickness() : 0));
    Doc->SetZoom(100);
    EXPECT_FALSE(Form->HorzScrollBar->isVisibleTo(Form));

    // Page 11 fills the window at 75 % with the caret on it; at 150 % it is
    // still the page in view, whichever page the caret was on.
    for (const int32_t CaretPage : {10, 2}) {
        SCOPED_TRACE(CaretPage);
        Doc->SetZoom(75);
        TDocPos Caret{CaretPage, 0, 0, 0};
        Doc->LocatePos(Caret, 0);
        Doc->PlaceCaret(Caret, 0);
        TRect Page;
        Doc->GetPageRect(10, Page);
        Doc->SetScrollPos(TPoint{Doc->ScrollOrigin.X, Page.Top + 20});
        ASSERT_EQ(Doc->BestVisiblePage(), 10);
        Doc->SetZoom(150);
        EXPECT_EQ(Doc->BestVisiblePage(), 10);
        Doc->GetPageRect(10, Page);
        EXPECT_LT(Page.Top, Doc->ScrollOrigin.Y + Doc->ViewSize.Cy);
        EXPECT_GT(Page.Bottom, Doc->ScrollOrigin.Y);
    }
    Options.View.ScrollBars = SavedBars;
}

// Zoomed out, several pages stand in a row; zoomed in, one. What the window
// showed stays in it either way, with the caret pages away: page 13 in the
// print layout, and in the draft view (one page holding all the text) the
// paragraph at the window's top.
TEST_F(DocWindow, AZoomKeepsWhatTheWindowShowedInView) {
    const uint8_t SavedBars = Options.View.ScrollBars;
    Options.View.ScrollBars = 3;
    std::string Long;
    for (int I = 0; I < 12; ++I) Long += "The quick brown fox jumps over the lazy dog again and again. ";
    std::vector<std::string> Texts(20, Long);
    Open(Texts, 900, 600);
    for (int32_t I = 1; I < Doc->ParCount(); ++I) SetParFormatField(Doc->Pars[size_t(I)]->ParFormat, paPageBreakBefore, 1);
    Doc->RelayoutAll();
    Doc->PaginateAll();
    Form->RefreshLayout();
    ASSERT_EQ(Doc->PageCount(), 20);
    // The top of paragraph 13 in document pixels.
    auto ParTop = [this] {
        const TRect A = CaretAreaAt(12, 0);
        return TPoint{A.Left, A.Top};
    };
    struct TCase {
        uint8_t Mode;
        int32_t From, To;
    };
    for (const TCase& C : {TCase{vmPrintLayout, 30, 380}, TCase{vmPrintLayout, 30, 150}, TCase{vmPrintLayout, 200, 30},
                           TCase{vmPrintLayout, 380, 60}, TCase{vmDraft, 95, 45}, TCase{vmDraft, 45, 310}}) {
        SCOPED_TRACE("view mode " + std::to_string(C.Mode) + ", " + std::to_string(C.From) + "% to " + std::to_string(C.To) + "%");
        if (Doc->ViewMode != C.Mode) {
            Doc->SetViewMode(C.Mode);
            Doc->PaginateAll();
            Form->RefreshLayout();
        }
        Doc->SetZoom(C.From);
        const TPoint Top = ParTop();
        if (C.Mode == vmPrintLayout) {
            // Page 13 a little below the window's top, whole where it fits.
            TRect Page;
            Doc->GetPageRect(12, Page);
            Doc->SetScrollPos(TPoint{Page.Left - 10, Page.Top - std::min(250, Doc->ViewSize.Cy / 10)});
            ASSERT_EQ(Doc->BestVisiblePage(), 12);
        } else {
            Doc->SetScrollPos(TPoint{0, Top.Y - 10});
        }
        ASSERT_GT(Doc->ScrollOrigin.Y, 0);
        Doc->SetZoom(C.To);
        ASSERT_EQ(Doc->EffectiveZoom, C.To);
        const TPoint Origin = Doc->ScrollOrigin;
        const TPoint After = ParTop();
        EXPECT_GE(After.Y, Origin.Y);
        EXPECT_LT(After.Y, Origin.Y + Doc->ViewSize.Cy);
        EXPECT_LT(After.X, Origin.X + Doc->ViewSize.Cx);
    }
    Options.View.ScrollBars = SavedBars;
}

// In the view that wraps its lines to the window, a zoom breaks the lines anew
// for the window at the new scale: every line fits the window, nothing lies to
// the right of it and the view is not left scrolled sideways, zooming in by a
// step around a point as by a chosen percentage, and back.
TEST_F(DocWindow, AZoomedWrapToWindowViewFitsTheWindow) {
    const uint8_t SavedBars = Options.View.ScrollBars;
    Options.View.ScrollBars = 3;
    std::string Long;
    for (int I = 0; I < 12; ++I) Long += "The quick brown fox jumps over the lazy dog again and again. ";
    Open(std::vector<std::string>(30, Long), 700, 400);
    Doc->SetViewMode(vmDraftWrapped);
    Form->RefreshLayout();
    const int32_t LinesAt100 = Doc->Par(0)->LineCount();
    auto ExpectFits = [this](const std::string& What) {
        SCOPED_TRACE(What);
        EXPECT_LE(Doc->DocExtent.Cx, Doc->ViewSize.Cx);
        EXPECT_EQ(Doc->ScrollOrigin.X, 0);
        EXPECT_FALSE(Form->HorzScrollBar->isVisibleTo(Form));
        // The right end of the caret paragraph's longest line lies inside the window.
        const TPar* P = Doc->Par(Doc->Caret.Par);
        ASSERT_TRUE(P);
        for (int32_t L = 0; L < P->LineCount(); ++L) {
            const TRect A = CaretAreaAt(Doc->Caret.Par, P->Lines[size_t(L)]->EndOffset() - 1);
            EXPECT_LE(A.Left, Doc->ViewSize.Cx) << "line " << L;
        }
    };
    ExpectFits("100%");
    Doc->SetZoom(400);
    ExpectFits("400%");
    EXPECT_GT(Doc->Par(0)->LineCount(), LinesAt100 * 2);
    Doc->SetZoom(100);
    ExpectFits("back at 100%");
    EXPECT_EQ(Doc->Par(0)->LineCount(), LinesAt100);
    // A step around a point on the right of the window, as the mouse wheel zooms.
    TZoomStepParams Step;
    Step.ZoomIn = 1;
    Step.Step = 150;
    Step.Anchor.WindowPoint = TPoint{Doc->ViewSize.Cx - 20, 100};
    Step.Anchor.DocPoint = TPoint{Doc->ScrollOrigin.X + Doc->ViewSize.Cx - 20, Doc->ScrollOrigin.Y + 100};
    ASSERT_TRUE(ZoomDocByStep(*Doc, Step));
    ExpectFits("250% by a step");
    for (int I = 0; I < 3; ++I) {
        Step.Step = 10;
        Step.Anchor.WindowPoint = TPoint{Doc->ViewSize.Cx / 2, Doc->ViewSize.Cy / 2};
        Step.Anchor.DocPoint = TPoint{Doc->ScrollOrigin.X + Doc->ViewSize.Cx / 2, Doc->ScrollOrigin.Y + Doc->ViewSize.Cy / 2};
        ASSERT_TRUE(ZoomDocByStep(*Doc, Step));
        Form->RefreshLayout();
        ExpectFits("a step of 10 around the middle");
    }
    Options.View.ScrollBars = SavedBars;
}

// The draft view with its text centred, zoomed until the text is wider than the
// window: the whole text stays where the view can scroll to, from the first
// character of a line to the last, and back at 100 % nothing is scrolled aside.
TEST_F(DocWindow, ACentredDraftViewWiderThanTheWindowCanBeScrolledToItsLeftEdge) {
    const uint8_t SavedBars = Options.View.ScrollBars;
    const auto SavedFlags = Options.View.Flags;
    Options.View.ScrollBars = 3;
    Options.View.Flags |= 0x04;
    std::string Long;
    for (int I = 0; I < 12; ++I) Long += "The quick brown fox jumps over the lazy dog again and again. ";
    Open(std::vector<std::string>(10, Long), 700, 400);
    Doc->SetViewMode(vmDraft);
    Form->RefreshLayout();
    Doc->SetZoom(400);
    ASSERT_GT(Doc->DocExtent.Cx, Doc->ViewSize.Cx);
    const TPar* P = Doc->Par(0);
    ASSERT_TRUE(P && P->LineCount() > 0);
    const TRect First = CaretAreaAt(0, 0);
    const TRect Last = CaretAreaAt(0, P->Lines[0]->EndOffset() - 1);
    EXPECT_GE(First.Left, 0);
    EXPECT_LE(Last.Left, Doc->DocExtent.Cx);
    TRect Page;
    Doc->GetPageRect(0, Page);
    EXPECT_GE(Page.Left, 0);
    Doc->SetScrollPos(TPoint{Doc->DocExtent.Cx, Doc->ScrollOrigin.Y});
    Doc->SetZoom(100);
    EXPECT_EQ(Doc->ScrollOrigin.X, 0);
    Options.View.Flags = SavedFlags;
    Options.View.ScrollBars = SavedBars;
}

// A word double-clicked and dragged with the mouse onto another word lands with
// one space on each side when smart spacing is on: from the start of a
// paragraph as from its middle, before a paragraph's first word or inside it,
// moved or copied (Ctrl held from the press).
TEST_F(DocWindow, AWordDraggedOntoAnotherLandsWithItsSpaces) {
    const int32_t SavedFlags = Options.Edit.Flags;
    // Drag and drop, whole-word drops and smart spacing on drop.
    Options.Edit.Flags |= 0x1 | 0x10 | 0x20;
    struct TCase {
        const char* Source;
        int32_t WordAt;              // an offset inside the dragged word
        int32_t DropPar, DropAt;     // an offset at the start of the target word
        const char* Expected;
        Qt::KeyboardModifiers Keys = Qt::NoModifier;   // Ctrl: a copy
    };
    for (const TCase& C : {TCase{"uncharacteristically quiet words", 3, 1, 0, "quiet words<2>|uncharacteristically Target follows<2>|"},
                           TCase{"uncharacteristically quiet words", 3, 1, 7, "quiet words<2>|Target uncharacteristically follows<2>|"},
                           TCase{"uncharacteristically quiet words", 3, 0, 27, "quiet uncharacteristically words<2>|Target follows<2>|"},
                           TCase{"some quiet words", 7, 1, 0, "some words<2>|quiet Target follows<2>|"},
                           TCase{"some quiet words", 7, 1, 7, "some words<2>|Target quiet follows<2>|"},
                           TCase{"uncharacteristically", 3, 1, 7, "<2>|Target uncharacteristically follows<2>|"},
                           TCase{"uncharacteristically, quiet", 3, 1, 7, ", quiet<2>|Target uncharacteristically follows<2>|"},
                           TCase{"Uncharacteristically quiet words", 3, 1, 0, "quiet words<2>|Uncharacteristically Target follows<2>|"},
                           TCase{"uncharacteristically quiet words", 3, 1, 7,
                                 "uncharacteristically quiet words<2>|Target uncharacteristically follows<2>|", Qt::ControlModifier}}) {
        SCOPED_TRACE(std::string(C.Source) + " to " + std::to_string(C.DropPar) + ":" + std::to_string(C.DropAt));
        if (Form) {
            delete Form;
            Form = nullptr;
        }
        Open({C.Source, "Target follows"}, 700, 300);
        const QPoint Word = At(0, C.WordAt);
        // A real double click: press, release, double click, release.
        QTest::mouseDClick(Form, Qt::LeftButton, Qt::NoModifier, Word);
        QTest::mouseRelease(Form, Qt::LeftButton, Qt::NoModifier, Word);
        QTest::qWait(20);
        ASSERT_TRUE(Doc->HasSelection());
        const TDocRange Picked = *Doc->Selection->GetRange(0);
        ASSERT_EQ(Picked.Start.Par, 0);
        ASSERT_LE(Picked.Start.Offset, C.WordAt);
        // Wait out the double-click time, press on the word and drag in steps.
        QTest::qWait(QApplication::doubleClickInterval() + 50);
        const QPoint Drop = At(C.DropPar, C.DropAt + 1);
        QTest::mousePress(Form, Qt::LeftButton, C.Keys, Word);
        for (int I = 1; I <= 4; ++I) {
            QTest::mouseMove(Form, Word + (Drop - Word) * I / 4);
            QTest::qWait(10);
        }
        QTest::mouseRelease(Form, Qt::LeftButton, C.Keys, Drop);
        QTest::qWait(20);
        EXPECT_EQ(test::DocText(*Doc), C.Expected);
    }
    Options.Edit.Flags = SavedFlags;
}

// Paints the window gets, with the rectangle each one asks for.
class TPaintRecorder : public QObject {
public:
    std::vector<QRect> Rects;
    bool eventFilter(QObject*, QEvent* E) override {
        if (E->type() == QEvent::Paint) Rects.push_back(static_cast<QPaintEvent*>(E)->rect());
        return false;
    }
};

void RunEventsFor(int Ms) {
    QElapsedTimer Clock;
    Clock.start();
    while (Clock.elapsed() < Ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
}

TEST_F(DocWindow, AnIdleWindowRepaintsOnlyTheBlinkingCaret) {
    Open({"An idle window with its caret in the text", "and a second line"});
    Form->SetCaretPos(TDocPos{0, 3, 0, 0});
    Form->SyncCaretVisibility();
    ASSERT_GT(TSystemCaret::BlinkTime(), 0);
    RunEventsFor(200);   // the first whole paint
    TPaintRecorder Paints;
    Form->installEventFilter(&Paints);
    RunEventsFor(3 * TSystemCaret::BlinkTime() + 100);
    Form->removeEventFilter(&Paints);
    const TRect C = Form->Caret().Rect();
    const QRect CaretRect(C.Left + Form->ViewRect.Left, C.Top + Form->ViewRect.Top, C.Right - C.Left, C.Bottom - C.Top);
    ASSERT_FALSE(Paints.Rects.empty()) << "the caret blinks";
    EXPECT_LE(Paints.Rects.size(), 4u);
    for (const QRect& R : Paints.Rects) EXPECT_TRUE(CaretRect.contains(R)) << "a paint outside the caret";

    // The caret shows by XOR exactly over its own pixels, whatever part is painted.
    Form->Caret().SetBlinking(false);
    const QImage On = Form->grab().toImage().convertToFormat(QImage::Format_RGB32);
    Form->Caret().Hide();
    const QImage Off = Form->grab().toImage().convertToFormat(QImage::Format_RGB32);
    Form->Caret().Show();
    ASSERT_EQ(On.size(), Off.size());
    QRect Changed;
    for (int Y = 0; Y < On.height(); ++Y)
        for (int X = 0; X < On.width(); ++X)
            if (On.pixel(X, Y) != Off.pixel(X, Y)) Changed |= QRect(X, Y, 1, 1);
    EXPECT_FALSE(Changed.isEmpty());
    EXPECT_TRUE(CaretRect.contains(Changed));
}

double ThreadCpuMsOfTest() {
    timespec T{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &T);
    return double(T.tv_sec) * 1000.0 + double(T.tv_nsec) / 1e6;
}

TEST_F(DocWindow, ACaretBlinkCostsTheCaretsPixelsNotTheWindows) {
    // Each blink used to copy the whole picture of the view twice.
    Open({"A large window", "with its caret blinking"}, 1600, 1200);
    RunEventsFor(100);
    const TRect C = Form->Caret().Rect();
    const QRect CaretRect(C.Left + Form->ViewRect.Left, C.Top + Form->ViewRect.Top, C.Right - C.Left, C.Bottom - C.Top);
    ASSERT_TRUE(Form->Caret().Drawn());
    const auto Cost = [&](const QRect& R) {
        const double Start = ThreadCpuMsOfTest();
        for (int I = 0; I < 20; ++I) Form->repaint(R);
        return ThreadCpuMsOfTest() - Start;
    };
    // The least of a few runs each: a busy machine only ever adds to a run's time.
    const auto Least = [&](const QRect& R) {
        double Best = Cost(R);
        for (int K = 0; K < 4; ++K) Best = std::min(Best, Cost(R));
        return Best;
    };
    Cost(Form->rect());
    const double Whole = Least(Form->rect());
    const double Caret = Least(CaretRect);
    EXPECT_LT(Caret * 4, Whole) << Caret << " ms for the caret, " << Whole << " ms for the window";
}

} // namespace
} // namespace qv
