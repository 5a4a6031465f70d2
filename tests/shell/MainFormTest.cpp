// The main window: the close processing with the documents' save question, the
// smallest size, and keys reaching the hot-key manager before the focused control.
// A real main window installs process-wide hooks for its documents, so each of
// these tests has a process of its own.
#include "tests/shell/ShellTestSupport.h"

#include "commands/Command.h"
#include "commands/HotKeys.h"
#include "commands/ValuedCommands.h"
#include "files/DocFormats.h"
#include "foundation/BaseForm.h"
#include "foundation/DialogSupport.h"
#include "foundation/Options.h"
#include "document/Services.h"
#include "shell/IdleWork.h"
#include "shell/Main.h"
#include "shell/GoToFrm.h"
#include "shell/MainForm.h"
#include "panels/InsertSymbolForm.h"
#include "layout/DocForm.h"
#include "printing/PrintDlg.h"
#include "panels/InsertSymbolWindow.h"
#include "proofing/FindForm.h"
#include "proofing/OverusedWordsForm.h"
#include "tests/document/EditTestSupport.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <vector>

namespace qv::test {
namespace QV_FILE_NS {

class RecordingFileGroup : public TCommandGroup {
public:
    std::vector<int32_t>* Log = nullptr;
    bool IsEnabled(int32_t) override { return true; }
    void Execute(int32_t Id) override { Log->push_back(Id); }
};

class MainFormIsolated : public TShellFixture {
protected:
    void SetUp() override {
        TShellFixture::SetUp();
        CreateMainForm();
        CreateDocDispatcher();
    }
    void TearDown() override {
        FreeDocDispatcher();
        FreeMainForm();
        CommandManager().SetGroup(cmgFileTools, nullptr);
        TShellFixture::TearDown();
    }
};

TEST_F(MainFormIsolated, ClosingAsksEachModifiedDocumentAndStopsAtCancel) {
    TDocDispatcher& D = *DocDispatcher();
    ASSERT_TRUE(D.NewDocument("", dfRtf, 0));
    ASSERT_TRUE(D.NewDocument("", dfRtf, 0));
    TDoc* First = D.Documents()[0];
    First->SetModified(true);
    Answer({mrCancel});
    EXPECT_FALSE(MainForm()->CloseAllDocuments());
    ASSERT_EQ(Script->Questions.size(), 1u);
    EXPECT_EQ(Script->Questions[0].Text, "Document \"" + First->DocFileName + "\" has been modified. Save changes?");
    EXPECT_EQ(Script->Questions[0].OptionalId, 6);
    EXPECT_EQ(D.DocumentCount(), 2);   // nothing closes while one refuses

    Answer({mrNo});
    EXPECT_TRUE(MainForm()->CloseAllDocuments());
    EXPECT_EQ(Script->Questions.size(), 1u);   // the unmodified one asks nothing
    EXPECT_EQ(D.DocumentCount(), 0);
    EXPECT_TRUE(MainForm()->FormCloseQuery());
    EXPECT_TRUE(MainForm()->CloseAccepted);
}

TEST_F(MainFormIsolated, FrameTimersStartAgainWithoutNewObjects) {
    // The spelling timer stops and starts around every slice: a new timer each
    // time would leave a deferred deletion behind every ten milliseconds.
    QWidget* Frame = MainForm()->Widget();
    ASSERT_TRUE(IdleWork().StartTimer && IdleWork().KillTimer);
    IdleWork().StartTimer(tmSpellSlice, 10);
    const auto Before = Frame->findChildren<QTimer*>().size();
    for (int I = 0; I < 20; ++I) {
        IdleWork().KillTimer(tmSpellSlice);
        IdleWork().StartTimer(tmSpellSlice, 10);
    }
    EXPECT_EQ(Frame->findChildren<QTimer*>().size(), Before);
}

TEST_F(MainFormIsolated, TheFrameKeepsItsSmallestSizeAndItsCaptions) {
    QMainWindow* Frame = MainForm()->Widget();
    Frame->resize(100, 50);
    EXPECT_GE(Frame->width(), MainFormMinimumSize);
    EXPECT_GE(Frame->height(), MainFormMinimumSize);
    MainForm()->BaseCaption = "Quenvale Word Processor";
    MainForm()->UpdateCaption("/work/Book.qdpr");
    EXPECT_EQ(MainForm()->Caption(), "Quenvale Word Processor - [Project \"Book\"]");
    MainForm()->UpdateCaption();
    EXPECT_EQ(MainForm()->Caption(), "Quenvale Word Processor");
}

TEST_F(MainFormIsolated, FloatingWindowsFirstShowCentredAboveTheFramesBottom) {
    QMainWindow* Frame = MainForm()->Widget();
    Frame->setGeometry(100, 80, 800, 600);
    TFloatingNonModalForm Form(Frame);
    Form.resize(300, 120);
    ASSERT_TRUE(FormServices().PlaceFormAtBottom);
    auto Raised = [&] {
        const QRect F = Frame->frameGeometry(), W = Form.frameGeometry();
        EXPECT_NEAR(W.center().x(), F.center().x(), 1);
        return F.top() + F.height() - (W.top() + W.height());
    };
    Form.ShowFloating(false);   // offset 0: on the frame's bottom edge
    EXPECT_EQ(Raised(), 0);
    FormServices().PlaceFormAtBottom(&Form, 1);
    const int32_t One = Raised();
    EXPECT_GT(One, 0);
    FormServices().PlaceFormAtBottom(&Form, 2);
    EXPECT_EQ(Raised(), 2 * One);
}

class FloatingWindowsStartUpIsolated : public TStartUpFixture {};

// The Find/Replace, Symbols, Go To and Overused Words windows are hidden, and the
// start-up connects the same to the closing of the last document.
TEST_F(FloatingWindowsStartUpIsolated, HideFloatingWindowsHidesTheFourWindows) {
    bool Connected = false, Hidden = false;
    std::string Shown;
    ProgramParts().StartupDone = [&] {
        if (!ActiveDoc()) return;
        Connected = bool(DocDispatcher()->Hooks.HideFloatingWindows);
        CreateFindReplaceForm();
        FindReplaceForm()->ShowFloating(true);   // the window, also where the find pane is chosen
        ShowInsertSymbolForm();
        ShowGoToForm();
        ShowOverusedWords();
        const std::vector<QWidget*> Windows{FindReplaceForm(), InsertSymbolForm(), GoToFormIfMade(),
                                            OverusedWordsFormIfMade()};
        for (QWidget* W : Windows) Shown += W && W->isVisible() ? "1" : "0";
        if (Shown != "1111") return;
        MainForm()->HideFloatingWindows();
        Hidden = std::none_of(Windows.begin(), Windows.end(), [](QWidget* W) { return W->isVisible(); });
    };
    RunProgram({"-dls", "-dss", "-sd"});
    EXPECT_TRUE(Connected);
    EXPECT_EQ(Shown, "1111") << "Find/Replace, Symbols, Go To, Overused Words";
    EXPECT_TRUE(Hidden);
}

TEST_F(MainFormIsolated, HotKeysPressedInTheFrameRunTheirCommands) {
    std::vector<int32_t> Ran;
    auto Group = std::make_unique<RecordingFileGroup>();
    Group->Log = &Ran;
    CommandManager().SetGroup(cmgFileTools, std::move(Group));
    MainForm()->LoadMenus();
    QWidget* Target = MainForm()->Widget()->centralWidget();
    ASSERT_NE(Target, nullptr);
    QKeyEvent Press(QEvent::KeyPress, Qt::Key_O, Qt::ControlModifier, "\x0f");
    QApplication::sendEvent(Target, &Press);
    EXPECT_EQ(Ran, std::vector<int32_t>{120});
    // A key without a command goes on to the control.
    QKeyEvent Plain(QEvent::KeyPress, Qt::Key_Q, Qt::NoModifier, "q");
    QApplication::sendEvent(Target, &Plain);
    EXPECT_EQ(Ran.size(), 1u);
}

// A text box of a pane keeps its editing keys; a hot key it has no use for still
// runs its command.
TEST_F(MainFormIsolated, TextBoxesKeepTheirEditingKeys) {
    std::vector<int32_t> Ran;
    auto Group = std::make_unique<RecordingFileGroup>();
    Group->Log = &Ran;
    CommandManager().SetGroup(cmgFileTools, std::move(Group));
    MainForm()->LoadMenus();
    ASSERT_TRUE(DocDispatcher()->NewDocument("", dfRtf, 0));
    TDoc* Doc = DocDispatcher()->Documents()[0];
    Doc->InsertText(WideString(u"document"), Doc->Caret, 0);
    const std::string Before = Doc->GetRangeText(Doc->GetMainTextRange());
    auto* Box = new QLineEdit(QStringLiteral("abc"), MainForm()->Widget()->centralWidget());
    auto Send = [&](Qt::Key Key, Qt::KeyboardModifiers Modifiers, const QString& Text = QString()) {
        QKeyEvent Press(QEvent::KeyPress, Key, Modifiers, Text);
        QApplication::sendEvent(Box, &Press);
    };
    Send(Qt::Key_End, Qt::NoModifier);
    Send(Qt::Key_Backspace, Qt::NoModifier);
    EXPECT_EQ(Box->text(), QStringLiteral("ab"));
    Send(Qt::Key_A, Qt::ControlModifier, QStringLiteral("\x01"));
    EXPECT_EQ(Box->selectedText(), QStringLiteral("ab"));
    Send(Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    EXPECT_EQ(Box->text(), QStringLiteral("x"));
    EXPECT_EQ(Doc->GetRangeText(Doc->GetMainTextRange()), Before);
    EXPECT_TRUE(Ran.empty());
    Send(Qt::Key_O, Qt::ControlModifier, QStringLiteral("\x0f"));
    EXPECT_EQ(Ran, std::vector<int32_t>{120});
    delete Box;
}

// The dispatcher's work on the windows of the frame: side by side, and fast
// navigation between documents.
class FrameViewsIsolated : public MainFormIsolated {
protected:
    void SetUp() override {
        MainFormIsolated::SetUp();
        ConnectDispatcherToFrame();
        MainForm()->Widget()->resize(900, 700);
        MainForm()->Show();
    }
    void TearDown() override {
        HotKeyHooks().GoToFastNavSlot = nullptr;
        IdleWork().SetIdleStep(TIdleStep::RelayoutAll, nullptr);
        for (int32_t Slot = 0; Slot < 10; ++Slot) FastNavSlot(Slot) = TFastNavSlot{};
        DispatcherReturnPlace() = TReturnPlace{};
        MainFormIsolated::TearDown();
    }
    TDoc* NewDoc() {
        EXPECT_TRUE(DocDispatcher()->NewDocument("", dfRtf, 0));
        return DocDispatcher()->Documents().back();
    }
    static TDocWindowPlacement PlacementOf(TDoc& Doc) {
        TDocWindowPlacement P;
        MainForm()->GetDocWindowPlacement(Doc, P.ShowState, P.Normal);
        return P;
    }
};

// A document window is named from the start and marks its changes.
TEST_F(FrameViewsIsolated, DocumentWindowsShowTheirNameAndWhetherTheyChanged) {
    Options.Maximize = 0;
    TDoc* Doc = NewDoc();
    QMdiSubWindow* Sub = nullptr;
    for (QMdiSubWindow* W : MainForm()->Widget()->findChildren<QMdiSubWindow*>()) Sub = W;
    ASSERT_NE(Sub, nullptr);
    EXPECT_FALSE(Doc->DocFileName.empty());
    EXPECT_EQ(Sub->windowTitle().toStdString(), Doc->DocFileName);
    Doc->SetModified(true);
    MainForm()->RefreshUI();
    EXPECT_EQ(Sub->windowTitle().toStdString(), Doc->DocFileName + " *");
    Doc->SetModified(false);
    MainForm()->RefreshUI();
    EXPECT_EQ(Sub->windowTitle().toStdString(), Doc->DocFileName);
}

// The stored placement comes back inside the work area, whatever screen it was
// stored on.
TEST_F(FrameViewsIsolated, TheMainWindowPlacementIsKeptInsideTheWorkArea) {
    struct TSavedScreen {
        int32_t L = ScreenLeft, T = ScreenTop, W = ScreenWidth, H = ScreenHeight;
        ~TSavedScreen() {
            ScreenLeft = L;
            ScreenTop = T;
            ScreenWidth = W;
            ScreenHeight = H;
        }
    } Saved;
    ScreenLeft = 0;
    ScreenTop = 24;
    ScreenWidth = 1280;
    ScreenHeight = 876;
    TMainWindowPlacement P;
    P.State = 0;
    P.X = 1000;
    P.Y = -50;
    P.Cx = 1440;
    P.Cy = 700;
    MainForm()->ApplyPlacement(P);
    const QRect G = MainForm()->Widget()->geometry();
    EXPECT_GE(G.left(), 0);
    EXPECT_GE(G.top(), 24);
    EXPECT_LE(G.right() + 1, 1280);
    EXPECT_LE(G.bottom() + 1, 24 + 876);
    const TMainWindowPlacement Back = MainForm()->CurrentPlacement();
    EXPECT_EQ(Back.State, 0);
    EXPECT_EQ(Back.Cx, G.width());
    P.State = 2;
    MainForm()->ApplyPlacement(P);
    EXPECT_EQ(MainForm()->CurrentPlacement().State, 2);
}

TEST_F(FrameViewsIsolated, SideBySideSplitsTheAreaAndEndsWhenOneOfThePairCloses) {
    Options.Maximize = 0;
    TDoc* A = NewDoc();
    TDoc* B = NewDoc();
    ASSERT_NE(A->Window, nullptr);
    MainForm()->SetDocWindowPlacement(*A, fwsMaximized, TRect{10, 10, 300, 200});
    MainForm()->SetDocWindowPlacement(*B, fwsNormal, TRect{40, 30, 340, 230});
    A->Zoom = 150;
    A->SetZoomMode(0);
    const TDocWindowPlacement BBefore = PlacementOf(*B);
    TDocDispatcher& D = *DocDispatcher();

    for (bool OneAboveTheOther : {false, true}) {
        SCOPED_TRACE(OneAboveTheOther);
        Options.Internal.Flags = OneAboveTheOther ? (Options.Internal.Flags | 0x80000) : (Options.Internal.Flags & ~0x80000);
        D.SideBySide(A, B);
        EXPECT_TRUE(D.Flags & ddfSideBySide);
        const TSize Area = MainForm()->GetDocumentArea();
        const int32_t W = Area.Cx - 4, H = Area.Cy - 4;
        const TDocWindowPlacement PA = PlacementOf(*A), PB = PlacementOf(*B);
        EXPECT_EQ(PA.ShowState, fwsNormal);
        EXPECT_EQ(PB.ShowState, fwsNormal);
        if (OneAboveTheOther) {
            EXPECT_EQ(PA.Normal, (TRect{0, 0, W, H / 2}));
            EXPECT_EQ(PB.Normal, (TRect{0, H / 2, W, 2 * (H / 2)}));
        } else {
            EXPECT_EQ(PA.Normal, (TRect{0, 0, W / 2, H}));
            EXPECT_EQ(PB.Normal, (TRect{W / 2, 0, 2 * (W / 2), H}));
        }
        EXPECT_EQ(A->FitMode, 2);   // the side-by-side zoom kind: text width
        EXPECT_EQ(ActiveDoc(), A);
    }

    D.RemoveDoc(A, true);
    EXPECT_FALSE(D.Flags & ddfSideBySide);
    EXPECT_FALSE(D.SideBySideOn());
    // The other one gets the state the pair had before: maximised because the first was.
    EXPECT_EQ(PlacementOf(*B).ShowState, fwsMaximized);
    EXPECT_EQ(PlacementOf(*B).Normal, BBefore.Normal);

    D.SideBySide(B, B);
    EXPECT_FALSE(D.SideBySideOn()) << "a document is not put beside itself";
}

// Document windows shown maximised from the start (before the frame first
// showed, and while another one is maximised) keep a normal size inside the
// room: closing the maximised one leaves the others at a real size, not at the
// size of their empty content, and so do the windows opened after that.
TEST_F(MainFormIsolated, MaximisedDocumentsKeepANormalSizeInsideTheRoom) {
    ConnectDispatcherToFrame();
    Options.Maximize = 1;
    auto NewDoc = [] {
        EXPECT_TRUE(DocDispatcher()->NewDocument("", dfRtf, 0));
        return DocDispatcher()->Documents().back();
    };
    auto* Area = MainForm()->Widget()->findChild<QMdiArea*>();
    ASSERT_NE(Area, nullptr);
    auto SubOf = [Area](TDoc* Doc) -> QMdiSubWindow* {
        for (QMdiSubWindow* Sub : Area->subWindowList())
            if (Sub->widget() == Doc->Window) return Sub;
        return nullptr;
    };
    TDoc* A = NewDoc();   // before the frame shows, as the command line's document
    MainForm()->Widget()->resize(900, 700);
    MainForm()->Show();
    QApplication::processEvents();
    TDoc* B = NewDoc();
    TDoc* C = NewDoc();
    EXPECT_TRUE(MainForm()->IsDocWindowMaximized(*C)) << "a new window joins the maximised state";
    DocDispatcher()->RemoveDoc(C, true);
    QApplication::processEvents();
    TDoc* D = nullptr;
    Options.Maximize = 0;
    const QRect Room = Area->viewport()->rect();
    for (int Round = 0; Round < 2; ++Round) {
        for (TDoc* Doc : {A, B, D}) {
            if (!Doc) continue;
            QMdiSubWindow* Sub = SubOf(Doc);
            ASSERT_NE(Sub, nullptr);
            Sub->showNormal();
            QApplication::processEvents();
            const QRect G = Sub->geometry();
            SCOPED_TRACE(Doc->DocFileName);
            EXPECT_TRUE(Room.contains(G)) << G.x() << "," << G.y() << " " << G.width() << "x" << G.height();
            EXPECT_GE(G.width(), Room.width() / 2);
            EXPECT_GE(G.height(), Room.height() / 2);
            TDocWindowPlacement P;
            MainForm()->GetDocWindowPlacement(*Doc, P.ShowState, P.Normal);
            EXPECT_EQ(P.Normal, (TRect{G.left(), G.top(), G.left() + G.width(), G.top() + G.height()}));
        }
        D = NewDoc();   // opened after the others went back to normal
    }
}

// Closing the maximised document leaves the documents maximised: the window that
// becomes active takes the whole room as the closed one had it, down to the last.
TEST_F(MainFormIsolated, ClosingTheMaximisedDocumentLeavesTheNextOneMaximised) {
    ConnectDispatcherToFrame();
    Options.Maximize = 1;
    MainForm()->Widget()->resize(900, 700);
    MainForm()->Show();
    QApplication::processEvents();
    for (int I = 0; I < 3; ++I) ASSERT_TRUE(DocDispatcher()->NewDocument("", dfRtf, 0));
    auto* Area = MainForm()->Widget()->findChild<QMdiArea*>();
    ASSERT_NE(Area, nullptr);
    for (int Left = 2; Left >= 1; --Left) {
        ASSERT_NE(ActiveDoc(), nullptr);
        DocDispatcher()->RemoveDoc(ActiveDoc(), true);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
        ASSERT_EQ(Area->subWindowList().size(), Left);
        QMdiSubWindow* Active = Area->activeSubWindow();
        ASSERT_NE(Active, nullptr);
        EXPECT_TRUE(Active->isMaximized()) << Left << " left";
        EXPECT_EQ(Active->geometry().size(), Area->viewport()->size()) << Left << " left";
    }
}

// A new document window is visible, whole inside the room and above the others,
// however the windows before it were arranged.
TEST_F(FrameViewsIsolated, NewDocumentsOpenVisibleInsideTheRoom) {
    Options.Maximize = 0;
    auto* Area = MainForm()->Widget()->findChild<QMdiArea*>();
    ASSERT_NE(Area, nullptr);
    enum { Cascade, TileVertical, TileHorizontal, Maximised };
    for (int Arrangement : {Cascade, TileVertical, TileHorizontal, Maximised}) {
        SCOPED_TRACE(Arrangement);
        for (int I = 0; I < 3; ++I) NewDoc();
        if (Arrangement == Cascade) MainForm()->CascadeDocWindows();
        if (Arrangement == TileVertical) MainForm()->TileDocWindows(false);
        if (Arrangement == TileHorizontal) MainForm()->TileDocWindows(true);
        if (Arrangement == Maximised) Area->activeSubWindow()->showMaximized();
        QApplication::processEvents();
        TDoc* New = NewDoc();
        QApplication::processEvents();
        QMdiSubWindow* Sub = Area->activeSubWindow();
        ASSERT_NE(Sub, nullptr);
        EXPECT_EQ(Sub->widget(), New->Window);
        EXPECT_TRUE(Sub->isVisible());
        EXPECT_EQ(Area->subWindowList(QMdiArea::StackingOrder).back(), Sub);
        EXPECT_TRUE(Area->viewport()->rect().contains(Sub->geometry()));
        if (!Sub->isMaximized()) {
            EXPECT_GE(Sub->width(), Area->viewport()->width() / 2);
            EXPECT_GE(Sub->height(), Area->viewport()->height() / 2);
        }
        while (!DocDispatcher()->Documents().empty()) DocDispatcher()->RemoveDoc(DocDispatcher()->Documents().back(), true);
        QApplication::processEvents();
    }
}

// Printing takes the main window's input away while pages are produced and
// gives it back after: the document that was active is still the active one
// and has the keys, also once the frame was left and activated again (the
// toolkit then gives the keys to the frame's first window when none had them).
TEST_F(FrameViewsIsolated, TheActiveDocumentStaysActiveAfterPrinting) {
    InstallPrintDialog();
    const TPrintHooks SavedHooks = PrintHooks();
    QTemporaryDir Folder;
    ASSERT_TRUE(Folder.isValid());
    const std::string Pdf = Folder.filePath(QStringLiteral("out.pdf")).toStdString();
    PrintHooks().ShowPrintDialog = [Pdf](TDoc&, int32_t, TPrintChoices& Choices) {
        Choices = DefaultPrintChoices("Office", false);
        Choices.PdfFile = Pdf;
        return true;
    };
    QWidget* Frame = MainForm()->Widget();
    auto HasTheKeys = [](TDoc* Doc) {
        QWidget* Focus = QApplication::focusWidget();
        return Focus && (Focus == Doc->Window || Doc->Window->isAncestorOf(Focus));
    };
    for (bool Maximised : {false, true}) {
        SCOPED_TRACE(Maximised);
        Options.Maximize = Maximised;
        NewDoc();
        TDoc* B = NewDoc();
        NewDoc();
        Frame->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Frame));
        DocDispatcher()->ActivateDoc(*B);
        QApplication::processEvents();
        ASSERT_EQ(ActiveDoc(), B);
        ASSERT_TRUE(HasTheKeys(B));
        PrintDocument(*ActiveDoc());   // what the Print command runs
        QApplication::processEvents();
        EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(Pdf)));
        EXPECT_EQ(ActiveDoc(), B);
        EXPECT_TRUE(HasTheKeys(B));
        // Another window takes the keys for a moment, and the frame gets them back.
        QWidget Other;
        Other.resize(100, 80);
        Other.show();
        Other.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&Other));
        Other.hide();
        Frame->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Frame));
        QApplication::processEvents();
        EXPECT_EQ(ActiveDoc(), B);
        EXPECT_TRUE(HasTheKeys(B));
        while (!DocDispatcher()->Documents().empty()) DocDispatcher()->RemoveDoc(DocDispatcher()->Documents().back(), true);
        QFile::remove(QString::fromStdString(Pdf));
    }
    PrintHooks() = SavedHooks;
}

TEST_F(FrameViewsIsolated, ZoomingOneOfASynchronisedPairZoomsTheOtherOnce) {
    InstallValuedCommands();
    TDoc* A = NewDoc();
    TDoc* B = NewDoc();
    TDocDispatcher& D = *DocDispatcher();
    Options.Internal.Flags |= 0x1000;   // synchronised scrolling
    D.SideBySide(A, B);
    ASSERT_TRUE(D.SideBySideOn());
    B->Zoom = 100;
    {
        TCurrentDocScope Current(A);
        const int32_t Value = 180;
        CommandManager().ExecuteValuedCommand(206100, &Value);
    }
    EXPECT_EQ(A->EffectiveZoom, 180);
    EXPECT_EQ(B->EffectiveZoom, 180);
    EXPECT_EQ(B->FitMode, 0);
    EXPECT_TRUE(D.Flags & ddfSideBySide) << "the flag is back after the nested command";
    EXPECT_EQ(Options.Internal.SideBySide_Zoom, 180);
    {
        SCOPED_TRACE("without synchronised scrolling the other keeps its zoom");
        Options.Internal.Flags &= ~0x1000;
        TCurrentDocScope Current(A);
        const int32_t Value = 90;
        CommandManager().ExecuteValuedCommand(206100, &Value);
        EXPECT_EQ(A->EffectiveZoom, 90);
        EXPECT_EQ(B->EffectiveZoom, 180);
    }
    for (int32_t I = 0; I < 6; ++I) CommandManager().SetValuedGroup(200000 + 3000 * I, nullptr);
}

TEST_F(FrameViewsIsolated, FastNavigationJumpsToTheMarksAndForgetsClosedDocuments) {
    TDoc* A = NewDoc();
    SetParContent(*A, 0, TextPar("alpha beta gamma"));
    A->SelectRange(0, 6, 0, 10, 0);
    int32_t Slot = 3;
    A->PerformEdit(84, {&Slot});
    ASSERT_EQ(FastNavSlot(3).Doc, A);
    TDoc* B = NewDoc();
    ASSERT_EQ(ActiveDoc(), B);

    EXPECT_FALSE(DocDispatcher()->GoToFastNavSlot(4)) << "an empty slot";
    ASSERT_TRUE(HotKeyHooks().GoToFastNavSlot);
    EXPECT_TRUE(HotKeyHooks().GoToFastNavSlot(3));
    EXPECT_EQ(ActiveDoc(), A);
    EXPECT_EQ(A->Caret.Par, 0);
    EXPECT_EQ(A->Caret.Offset, 6);
    TDocRange Sel{};
    A->Selection->GetExtent(Sel);
    EXPECT_EQ(Sel.End.Offset, 10);
    EXPECT_EQ(DispatcherReturnPlace().Doc, B) << "the first jump remembers where it came from";

    Answer({mrNo});
    DocDispatcher()->RemoveDoc(A, true);
    EXPECT_EQ(DispatcherReturnPlace().Doc, B);
    EXPECT_FALSE(DocDispatcher()->GoToFastNavSlot(3));
    EXPECT_EQ(FastNavSlot(3).Doc, nullptr);
}

TEST_F(FrameViewsIsolated, RelayoutAllReappliesEachZoomAndSkipsMinimisedWindows) {
    TDoc* A = NewDoc();
    TDoc* B = NewDoc();
    A->Zoom = 120;
    B->Zoom = 80;
    A->SetZoomMode(0);
    B->SetZoomMode(0);
    MainForm()->SetDocWindowPlacement(*B, fwsMinimized, TRect{});
    A->EffectiveZoom = 1;   // stale: the re-layout puts the document's own zoom back
    B->EffectiveZoom = 1;
    MainForm()->RelayoutAllPending = true;
    IdleWork().AppIdle();
    EXPECT_FALSE(MainForm()->RelayoutAllPending);
    EXPECT_EQ(A->EffectiveZoom, 120);
    EXPECT_EQ(B->EffectiveZoom, 1) << "a minimised window is left alone";
}

} // namespace
} // namespace qv::test
