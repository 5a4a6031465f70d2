// The document window driven by the toolkit's mouse and drag events: clicks,
// double and triple clicks, the selection bar, Ctrl and Alt, table cells, a drag
// of selected text inside the window, drops of outside text and file lists, a
// move into another window that undoes as one linked change, focus loss, the
// context menu and the cursor.
#include "commands/Command.h"
#include "commands/EditCommands.h"
#include "document/Doc.h"
#include "document/Operations.h"
#include "document/Par.h"
#include "document/Services.h"
#include "document/TableRow.h"
#include "foundation/MsgBox.h"
#include "foundation/Options.h"
#include "layout/DocForm.h"
#include "layout/DocFormMouse.h"
#include "files/SaveSelection.h"
#include "panels/SelectionContainer.h"
#include "platform/Clipboard.h"
#include "shell/ClipboardManager.h"
#include "tests/document/EditTestSupport.h"
#include "tests/document/TableSoundness.h"
#include "tests/layout/LayoutTestSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qv {

namespace QV_FILE_NS {

using test::SetParContent;
using test::Styled;

struct TWindow {
    std::unique_ptr<TDoc> Doc;
    TDocForm* Form = nullptr;
};

class DocFormMouseTest : public test::LayoutTest {
protected:
    std::vector<TWindow> Windows;
    int32_t SavedEditFlags = 0;
    bool SavedSuppressed = false;
    uint32_t ClickTime = 0;

    void SetUp() override {
        test::LayoutTest::SetUp();
        SavedEditFlags = Options.Edit.Flags;
        SavedSuppressed = MessageBoxesSuppressed;
        MessageBoxesSuppressed = true;
        Options.Edit.Flags |= 0x1;                  // drag-and-drop editing
        Options.Edit.Flags &= ~int32_t(0x10 | 0x20);   // no whole-word snapping, no smart spacing
        InstallEditCommands();
        Windows.reserve(4);   // the tests keep references to their windows
    }
    void TearDown() override {
        for (TWindow& W : Windows) {
            if (W.Form && QWidget::mouseGrabber() == W.Form) W.Form->releaseMouse();
            delete W.Form;
            W.Doc.reset();
        }
        Windows.clear();
        SetActiveDoc(nullptr);
        DocFormMouseHooks() = TDocFormMouseHooks{};
        ClipboardManager().DataObject = nullptr;
        Options.Edit.Flags = SavedEditFlags;
        MessageBoxesSuppressed = SavedSuppressed;
    }

    // A window on paragraphs of 12-point Times text.
    TWindow& Open(const std::vector<std::string>& Texts) {
        auto Doc = test::MakeEditableDoc();
        for (size_t I = 0; I < Texts.size(); ++I)
            SetParContent(*Doc, int32_t(I), Styled(test::TimesFont(), 24).Run(Texts[I]).Mark());
        return Show(std::move(Doc));
    }
    TWindow& Show(std::unique_ptr<TDoc> Doc) {
        Windows.push_back(TWindow{std::move(Doc), nullptr});
        TWindow& W = Windows.back();
        SetActiveDoc(W.Doc.get());
        W.Form = new TDocForm(*W.Doc);
        W.Form->resize(500, 300);
        W.Form->show();
        W.Form->activateWindow();
        W.Form->setFocus();
        for (int I = 0; I < 50 && !W.Form->hasFocus(); ++I) QApplication::processEvents();
        W.Doc->PaginateAll();
        W.Form->RefreshLayout();
        W.Form->SetCaretPos(TDocPos{0, 0, 0, 0});
        W.Form->SyncCaretVisibility();
        return W;
    }
    TDocForm& Form() { return *Windows.front().Form; }
    TDoc& Doc() { return *Windows.front().Doc; }

    // The client point just right of the boundary before Offset, halfway down its line.
    QPoint At(int32_t Par, int32_t Offset, TWindow* W = nullptr) {
        TWindow& Win = W ? *W : Windows.front();
        const TDocPos Keep = Win.Doc->Caret;
        TDocPos P{Par, Offset, 0, 0};
        Win.Doc->LocatePos(P, 0);
        Win.Doc->PlaceCaret(P, 0);
        Win.Doc->ComputeCaretRect();
        TRect A;   // the caret's area in view pixels: 14 to the sides, 2 above and below
        Win.Doc->GetCaretArea(A);
        Win.Doc->PlaceCaret(Keep, 0);
        Win.Doc->ComputeCaretRect();
        const TPoint Origin = Win.Doc->ScrollOrigin;
        return QPoint(A.Left + 14 - Origin.X + Win.Form->ViewRect.Left + 1,
                      (A.Top + A.Bottom) / 2 - Origin.Y + Win.Form->ViewRect.Top);
    }

    void Send(QEvent::Type Type, QPoint P, Qt::MouseButton Button, Qt::MouseButtons Buttons,
              Qt::KeyboardModifiers M, TDocForm* F = nullptr) {
        TDocForm* Target = F ? F : &Form();
        QMouseEvent E(Type, QPointF(P), QPointF(Target->mapToGlobal(P)), Button, Buttons, M);
        QApplication::sendEvent(Target, &E);
    }
    void Press(QPoint P, Qt::KeyboardModifiers M = Qt::NoModifier) {
        Send(QEvent::MouseButtonPress, P, Qt::LeftButton, Qt::LeftButton, M);
    }
    void Move(QPoint P, Qt::KeyboardModifiers M = Qt::NoModifier) {
        Send(QEvent::MouseMove, P, Qt::NoButton, Qt::LeftButton, M);
    }
    // A move with no button down.
    void Hover(QPoint P) { Send(QEvent::MouseMove, P, Qt::NoButton, Qt::NoButton, Qt::NoModifier); }
    void Release(QPoint P, Qt::KeyboardModifiers M = Qt::NoModifier) {
        Send(QEvent::MouseButtonRelease, P, Qt::LeftButton, Qt::NoButton, M);
    }
    void Click(QPoint P, Qt::KeyboardModifiers M = Qt::NoModifier) {
        Press(P, M);
        Release(P, M);
    }
    void DoubleClick(QPoint P, Qt::KeyboardModifiers M = Qt::NoModifier) {
        Click(P, M);
        Send(QEvent::MouseButtonDblClick, P, Qt::LeftButton, Qt::LeftButton, M);
        Release(P, M);
    }
    void Drag(QPoint From, QPoint To, Qt::KeyboardModifiers M = Qt::NoModifier) {
        Press(From, M);
        Move(QPoint((From.x() + To.x()) / 2, (From.y() + To.y()) / 2), M);
        Move(To, M);
        Release(To, M);
    }

    // "none", or each range as "par:offset-par:offset" joined by "|".
    std::string Selected(TDoc* D = nullptr) {
        TDoc& Of = D ? *D : Doc();
        if (!Of.HasSelection()) return "none";
        std::string Out;
        for (int32_t I = 0; I < Of.Selection->RangeCount(); ++I) {
            const TDocRange& R = *Of.Selection->GetRange(I);
            if (!Out.empty()) Out += "|";
            Out += std::to_string(R.Start.Par) + ":" + std::to_string(R.Start.Offset) + "-" +
                   std::to_string(R.End.Par) + ":" + std::to_string(R.End.Offset);
        }
        return Out;
    }
    std::string Whole(int32_t Par, TDoc* D = nullptr) {
        TDoc& Of = D ? *D : Doc();
        return std::to_string(Par) + ":0-" + std::to_string(Par) + ":" + std::to_string(Of.ParLength(Par));
    }

    // Sends the drag events of data dropped at a point: enter, move, drop.
    Qt::DropAction DropData(QMimeData& Data, QPoint P, Qt::KeyboardModifiers M = Qt::NoModifier, TDocForm* F = nullptr,
                            Qt::DropActions Allowed = Qt::CopyAction | Qt::MoveAction) {
        TDocForm* Target = F ? F : &Form();
        QDragEnterEvent Enter(P, Allowed, &Data, Qt::LeftButton, M);
        QApplication::sendEvent(Target, &Enter);
        if (!Enter.isAccepted()) return Qt::IgnoreAction;
        QDragMoveEvent Over(P, Allowed, &Data, Qt::LeftButton, M);
        QApplication::sendEvent(Target, &Over);
        QDropEvent Drop(QPointF(P), Allowed, &Data, Qt::NoButton, M);
        QApplication::sendEvent(Target, &Drop);
        return Drop.isAccepted() ? Drop.dropAction() : Qt::IgnoreAction;
    }
};

// ---------------------------------------------------------------------------
// Selecting

TEST_F(DocFormMouseTest, ClicksAndDragsPlaceTheCaretAndSelectByUnits) {
    Open({"One sentence here. Another one follows.", "Second paragraph."});
    Click(At(0, 5));
    EXPECT_EQ(Doc().Caret.Offset, 5);
    EXPECT_EQ(Selected(), "none");
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);   // the capture ends with the button
    // A drag selects characters; Shift+click extends from the anchor.
    Drag(At(0, 4), At(0, 9));
    EXPECT_EQ(Selected(), "0:4-0:9");
    Click(At(0, 16), Qt::ShiftModifier);
    EXPECT_EQ(Selected(), "0:4-0:16");
    // Double click: the word; a third click at once: the paragraph.
    DoubleClick(At(0, 6));
    EXPECT_EQ(Selected(), "0:4-0:12");
    Click(At(0, 6));
    EXPECT_EQ(Selected(), Whole(0));
    // Ctrl+click: the sentence.
    Doc().ClearSelection(0);
    Form().MouseInput->Mouse.LastDblClickTime = 0;
    Click(At(0, 22), Qt::ControlModifier);
    EXPECT_EQ(Selected(), "0:19-0:39");   // to the end of the text
}

TEST_F(DocFormMouseTest, TheSelectionBarSelectsLinesAndAltDragAColumnBlock) {
    Open({"abcdefghijkl", "abcdefghijkl", "abcdefghijkl"});
    const QPoint Start = At(1, 0);
    const QPoint Bar(Start.x() - 20, Start.y());
    Click(Bar);
    EXPECT_EQ(Selected(), Whole(1));   // the line, with its paragraph mark
    Form().MouseInput->Mouse.LastDblClickTime = 0;
    Drag(At(0, 2), At(2, 6), Qt::AltModifier);
    EXPECT_EQ(Selected(), "0:2-0:6|1:2-1:6|2:2-2:6");
    EXPECT_EQ(Doc().Selection->ColumnBlock, 1);
}

TEST_F(DocFormMouseTest, ADragAcrossTableCellsSelectsTheCells) {
    auto D = test::MakeEditableDoc();
    SetParContent(*D, 0, Styled(test::TimesFont(), 24).Run("before").Mark());
    int32_t I = 1;
    for (int32_t Row = 0; Row < 2; ++Row) {
        TTableRow* Record = D->AddTableRow();
        Record->RowNumber = Row;
        for (const char* Text : {"ab", "cd"}) {
            TPar& P = SetParContent(*D, I++, Styled(test::TimesFont(), 24).Run(Text).Item(icCellEnd, 0));
            SetParFormatField(P.ParFormat, paTableLevel, 1);
            Record->Cells.push_back(TTableCell{2880 * int32_t(Record->Cells.size() + 1)});
        }
        TPar& End = SetParContent(*D, I++, test::TContent().Item(icRowEnd, Record->Ref()));
        SetParFormatField(End.ParFormat, paTableLevel, 1);
    }
    SetParContent(*D, I, Styled(test::TimesFont(), 24).Run("after").Mark());
    Show(std::move(D));
    // From the first cell into the second: both cells whole.
    Drag(At(1, 1), At(2, 1));
    ASSERT_TRUE(Doc().HasSelection());
    EXPECT_EQ(Doc().Selection->GetRange(0)->Start.Par, 1);
    EXPECT_EQ(Doc().Selection->GetRange(0)->Start.Offset, 0);
    EXPECT_GE(Doc().Selection->GetRange(Doc().Selection->RangeCount() - 1)->End.Par, 2);
}

// ---------------------------------------------------------------------------
// Dragging and dropping

TEST_F(DocFormMouseTest, DraggingSelectedTextMovesItWithOneUndo) {
    Open({"alpha beta gamma"});
    Doc().SelectRange(0, 0, 0, 6, 0);
    const size_t Undos = Doc().UndoList.size();
    Press(At(0, 2));
    Move(At(0, 8));
    EXPECT_TRUE(Doc().MouseTrackingState & msDropCaretShown);
    Move(At(0, 11));
    Release(At(0, 11));
    EXPECT_EQ(test::DocText(Doc()), "beta alpha gamma<2>|");
    EXPECT_EQ(Doc().UndoList.size(), Undos + 1);
    EXPECT_EQ(Doc().MouseTrackingState & ObjectOperationMask, 0u);
    Doc().Undo(true);
    EXPECT_EQ(test::DocText(Doc()), "alpha beta gamma<2>|");
    // Pressing on the selection and releasing without moving clears it.
    Doc().SelectRange(0, 0, 0, 6, 0);
    Click(At(0, 3));
    EXPECT_EQ(Selected(), "none");
    EXPECT_EQ(Doc().Caret.Offset, 3);
}

TEST_F(DocFormMouseTest, OutsideTextAndFileListsDrop) {
    Open({"first second"});
    QMimeData Text;
    Text.setText("new ");
    EXPECT_EQ(DropData(Text, At(0, 6)), Qt::MoveAction);
    EXPECT_EQ(test::DocText(Doc()), "first new second<2>|");
    EXPECT_EQ(Doc().MouseTrackingState & (msOleDragOver | msTextDragPending | msDropCaretShown), 0u);
    // Ctrl alone copies; Shift+Ctrl moves.
    EXPECT_EQ(DropData(Text, At(0, 0), Qt::ControlModifier), Qt::CopyAction);
    EXPECT_EQ(DropData(Text, At(0, 0), Qt::ControlModifier | Qt::ShiftModifier), Qt::MoveAction);

    // Files: content without Ctrl, hyperlinks with it; only files of this machine.
    std::vector<std::pair<std::vector<std::string>, int32_t>> Dropped;
    DocFormMouseHooks().DropFiles = [&](TDoc&, const std::vector<std::string>& Files, int32_t Mode) {
        Dropped.emplace_back(Files, Mode);
        return true;
    };
    QMimeData Files;
    Files.setData("text/uri-list", "file:///tmp/a%20b.rtf\r\nhttp://example.org/x\r\nfile://otherhost/c.rtf\r\n");
    DropData(Files, At(0, 0));
    DropData(Files, At(0, 0), Qt::ControlModifier);
    ASSERT_EQ(Dropped.size(), 2u);
    EXPECT_EQ(Dropped[0].first, std::vector<std::string>{"/tmp/a b.rtf"});
    EXPECT_EQ(Dropped[0].second, 1);
    EXPECT_EQ(Dropped[1].second, 2);

    // With drag-and-drop editing off every drop is refused.
    Options.Edit.Flags &= ~int32_t(0x1);
    const std::string Before = test::DocText(Doc());
    EXPECT_EQ(DropData(Text, At(0, 0)), Qt::IgnoreAction);
    EXPECT_EQ(test::DocText(Doc()), Before);
}

TEST_F(DocFormMouseTest, AMoveIntoAnotherWindowUndoesAsOneLinkedChange) {
    TWindow& Source = Open({"move these words"});
    TWindow& Target = Open({"target"});
    // The toolkit's drag loop, played: the data goes over the other window and drops there.
    DocFormMouseHooks().RunDrag = [&](TDocForm&, QMimeData* Data) {
        std::unique_ptr<QMimeData> Owned(Data);
        SetActiveDoc(Target.Doc.get());
        const Qt::DropAction Done = DropData(*Data, At(0, 0, &Target), Qt::NoModifier, Target.Form);
        SetActiveDoc(Source.Doc.get());
        return Done == Qt::MoveAction ? deMove : Done == Qt::CopyAction ? deCopy : deNone;
    };
    SetActiveDoc(Source.Doc.get());
    Source.Form->setFocus();
    Source.Doc->SelectRange(0, 5, 0, 11, 0);
    Send(QEvent::MouseButtonPress, At(0, 7, &Source), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier, Source.Form);
    Send(QEvent::MouseMove, QPoint(-60, -60), Qt::NoButton, Qt::LeftButton, Qt::NoModifier, Source.Form);
    Send(QEvent::MouseButtonRelease, QPoint(-60, -60), Qt::LeftButton, Qt::NoButton, Qt::NoModifier, Source.Form);
    EXPECT_EQ(test::DocText(*Source.Doc), "move words<2>|");
    EXPECT_EQ(test::DocText(*Target.Doc), "these target<2>|");
    ASSERT_NE(Target.Doc->NewestOperation(), nullptr);
    EXPECT_EQ(Target.Doc->NewestOperation()->LinkedOperation, Source.Doc->NewestOperation());
    Target.Doc->Undo(true);
    EXPECT_EQ(test::DocText(*Source.Doc), "move these words<2>|");
    EXPECT_EQ(test::DocText(*Target.Doc), "target<2>|");
    Target.Doc->Redo();
    // Closing the receiving window's document unlinks the source's operation.
    delete Target.Form;
    Target.Form = nullptr;
    Target.Doc.reset();
    ASSERT_NE(Source.Doc->NewestOperation(), nullptr);
    EXPECT_EQ(Source.Doc->NewestOperation()->LinkedOperation, nullptr);
}

TEST_F(DocFormMouseTest, ADropThatInsertsNothingLeavesTheSourceWhole) {
    TWindow& Source = Open({"keep these words"});
    // The receiver refuses: no move effect, so nothing is deleted here.
    DocFormMouseHooks().RunDrag = [](TDocForm&, QMimeData* Data) {
        delete Data;
        return deNone;
    };
    Source.Doc->SelectRange(0, 5, 0, 11, 0);
    Press(At(0, 7));
    Move(QPoint(-60, -60));
    Release(QPoint(-60, -60));
    EXPECT_EQ(test::DocText(*Source.Doc), "keep these words<2>|");
    EXPECT_EQ(Source.Doc->MouseTrackingState & (msOleDragOut | msTextDragPending), 0u);
}

// ---------------------------------------------------------------------------
// Focus, context menu, cursor

TEST_F(DocFormMouseTest, LosingTheFocusEndsADragSelection) {
    Open({"some words to select"});
    Press(At(0, 2));
    Move(At(0, 6));
    EXPECT_TRUE(Doc().MouseTrackingState & msDragSelect);
    EXPECT_EQ(QWidget::mouseGrabber(), &Form());
    QWidget Other;
    Other.show();
    Other.activateWindow();
    Other.setFocus();
    for (int I = 0; I < 50 && Form().hasFocus(); ++I) QApplication::processEvents();
    ASSERT_FALSE(Form().hasFocus());
    EXPECT_EQ(Doc().MouseTrackingState & FocusLossClearMask, 0u);
    EXPECT_NE(QWidget::mouseGrabber(), &Form());
    const std::string Before = Selected();
    Move(At(0, 12));
    EXPECT_EQ(Selected(), Before);
}

TEST_F(DocFormMouseTest, RightClickMenusAndTheCursor) {
    Open({"plain text here", "more"});
    Doc().SelectRange(0, 0, 0, 5, 0);
    // Outside the selection: the caret moves there, the selection goes.
    Send(QEvent::MouseButtonPress, At(0, 8), Qt::RightButton, Qt::RightButton, Qt::NoModifier);
    Send(QEvent::MouseButtonRelease, At(0, 8), Qt::RightButton, Qt::NoButton, Qt::NoModifier);
    EXPECT_EQ(Selected(), "none");
    EXPECT_EQ(Doc().Caret.Offset, 8);
    EXPECT_EQ(Form().MouseInput->LastContextSlots, (std::vector<std::string>{"CLIPBRD", "", "TXTFMT"}));
    for (QWidget* W : QApplication::topLevelWidgets())
        if (W->inherits("QMenu")) W->close();
    // Over text the caret cursor, in the selection bar the arrow-like line cursor.
    Hover(At(0, 3));
    EXPECT_EQ(Form().MouseInput->LastCursor, crIBeam);
    EXPECT_EQ(Form().cursor().shape(), Qt::IBeamCursor);
    const QPoint Line = At(1, 0);
    Hover(QPoint(Line.x() - 20, Line.y()));
    EXPECT_EQ(Form().MouseInput->LastCursor, crSelLine);
}

// Shift+F10 opens the context menu at the caret, as the menu key does; F10 with
// other shift keys does not.
TEST_F(DocFormMouseTest, ShiftF10OpensTheContextMenuAtTheCaret) {
    Open({"plain text here", "more"});
    auto CloseMenus = [] {
        for (QWidget* W : QApplication::topLevelWidgets())
            if (W->inherits("QMenu")) W->close();
    };
    auto Press = [&](Qt::KeyboardModifiers M) {
        Form().MouseInput->LastContextSlots.clear();
        QKeyEvent Down(QEvent::KeyPress, Qt::Key_F10, M);
        QApplication::sendEvent(&Form(), &Down);
        QKeyEvent Up(QEvent::KeyRelease, Qt::Key_F10, M);
        QApplication::sendEvent(&Form(), &Up);
        CloseMenus();
        return Form().MouseInput->LastContextSlots;
    };
    for (Qt::KeyboardModifiers M : {Qt::KeyboardModifiers(Qt::NoModifier), Qt::ControlModifier | Qt::ShiftModifier})
        EXPECT_TRUE(Press(M).empty()) << int(M);
    Form().SetCaretPos(TDocPos{0, 8, 0, 0});
    EXPECT_EQ(Press(Qt::ShiftModifier), (std::vector<std::string>{"CLIPBRD", "", "TXTFMT"}));
    EXPECT_EQ(Doc().Caret.Offset, 8) << "the caret stays";
}

TEST_F(DocFormMouseTest, ANewMouseModeShowsItsCursorWithoutAMove) {
    Open({"plain text here"});
    Hover(At(0, 3));
    EXPECT_EQ(Form().MouseInput->LastCursor, crIBeam);
    const auto SavedMode = CommandHooks().MouseMode;
    uint8_t Mode = mmMagnifier;
    CommandHooks().MouseMode = [&Mode] { return Mode; };
    QCursor::setPos(Form().mapToGlobal(At(0, 3)));
    RefreshCursorUnderMouse();
    EXPECT_EQ(Form().MouseInput->LastCursor, crMagnGlass);
    Mode = mmNormal;
    RefreshCursorUnderMouse();
    EXPECT_EQ(Form().MouseInput->LastCursor, crIBeam);
    // Away from the window nothing changes.
    Mode = mmMagnifier;
    QCursor::setPos(Form().mapToGlobal(QPoint(-50, -50)));
    RefreshCursorUnderMouse();
    EXPECT_EQ(Form().MouseInput->LastCursor, crIBeam);
    CommandHooks().MouseMode = SavedMode;
}

// ---------------------------------------------------------------------------
// What the window shows after a change is what a fresh paint of it shows

QImage ShownImage(TDocForm& Form) { return Form.grab().toImage(); }

QImage FreshImage(TDocForm& Form) {
    Form.InvalidateView();
    return Form.grab().toImage();
}

// How many pixels two images of one window differ in.
int32_t DifferentPixels(const QImage& A, const QImage& B) {
    if (A.size() != B.size()) return -1;
    int32_t Count = 0;
    for (int Y = 0; Y < A.height(); ++Y)
        for (int X = 0; X < A.width(); ++X) Count += A.pixel(X, Y) != B.pixel(X, Y);
    return Count;
}

TEST_F(DocFormMouseTest, ASelectionMadeWithTheMouseIsPainted) {
    Open({"One sentence here. Another one follows.", "Second paragraph."});
    const QImage Before = ShownImage(Form());
    DoubleClick(At(0, 6));
    ASSERT_EQ(Selected(), "0:4-0:12");
    const QImage Shown = ShownImage(Form());
    EXPECT_GT(DifferentPixels(Before, Shown), 0) << "the double-clicked word shows no selection";
    EXPECT_EQ(DifferentPixels(Shown, FreshImage(Form())), 0);
    // A drag, and a click that takes the selection away again.
    Form().MouseInput->Mouse.LastDblClickTime = 0;
    Drag(At(1, 0), At(1, 6));
    ASSERT_EQ(Selected(), "1:0-1:6");
    EXPECT_EQ(DifferentPixels(ShownImage(Form()), FreshImage(Form())), 0) << "drag";
    Click(At(0, 2));
    ASSERT_EQ(Selected(), "none");
    EXPECT_EQ(DifferentPixels(ShownImage(Form()), FreshImage(Form())), 0) << "click";
}

TEST_F(DocFormMouseTest, PastedTextIsPaintedAtOnce) {
    Open({"Before after", "Second paragraph."});
    QClipboard* Clipboard = QGuiApplication::clipboard();
    Clipboard->setText("pasted words ");
    struct TClearClipboard {
        QClipboard* C;
        ~TClearClipboard() { C->clear(); }
    } Clear{Clipboard};
    Click(At(0, 7));
    const QImage Before = ShownImage(Form());
    CommandManager().StateFlags |= 1;   // as the frame marks a clipboard change
    ASSERT_TRUE(CommandManager().IsEnabled(3360));
    CommandManager().ExecuteCommand(3360);   // as from the menu: no key handler around it
    ASSERT_EQ(Doc().ParLength(0), 26);
    const QImage Shown = ShownImage(Form());
    EXPECT_GT(DifferentPixels(Before, Shown), 0) << "the pasted text is not shown";
    EXPECT_EQ(DifferentPixels(Shown, FreshImage(Form())), 0);
}

// ---------------------------------------------------------------------------
// Copying and pasting table rows

// "x", then a table of 3 rows of 2 cells made and filled as a user does:
// r1a r1b / r2a r2b / r3a r3b. Answers the paragraph of each cell by its text.
class DocFormTableRowsTest : public DocFormMouseTest {
protected:
    std::map<std::string, int32_t> Cell;
    decltype(SelectionSaveServices().MakeSelectionContainer) SavedContainer;

    // Copies go through the program's own clip container, as after start-up.
    void SetUp() override {
        DocFormMouseTest::SetUp();
        SavedContainer = SelectionSaveServices().MakeSelectionContainer;
        InstallSelectionContainer();
    }
    void TearDown() override {
        SelectionSaveServices().MakeSelectionContainer = SavedContainer;
        DocFormMouseTest::TearDown();
    }

    void OpenTypedTable() {
        Open({"x", ""});
        Doc().ClearSelection(0);
        MakePos(1, 0, Doc().Caret);
        int32_t Rows = 3, Columns = 2;
        Doc().PerformEdit(61, {&Rows, &Columns});
        const char* const Texts[] = {"r1a", "r1b", "r2a", "r2b", "r3a", "r3b"};
        size_t K = 0;
        for (int32_t P = 0; P < Doc().ParCount() && K < 6; ++P) {
            if (!Doc().IsTablePar(P) || Doc().IsRowEnd(P)) continue;
            Doc().ClearSelection(0);
            MakePos(P, 0, Doc().Caret);
            AnsiString Text = Texts[K++];
            int32_t Flags = 0;
            Doc().PerformEdit(13, {&Text, &Flags});
        }
        Relayout();
    }
    void Relayout() {
        Doc().PaginateAll();
        Form().RefreshLayout();
        Cell.clear();
        for (int32_t P = 0; P < Doc().ParCount(); ++P)
            if (Doc().IsTablePar(P) && !Doc().IsRowEnd(P)) Cell.emplace(Text(P), P);
    }
    // Rows as "cell|cell" lines, with what is wrong with the document.
    std::string Rows() {
        std::string Out;
        for (const TTableRowPars& R : TableRowParsOf(Doc(), Cell.begin()->second)) {
            for (size_t C = 0; C < R.Cells.size(); ++C)
                Out += (C ? "|" : "") + Text(R.Cells[C].first);
            Out += "\n";
        }
        return Out + test::TableStructureError(Doc()) + test::DocInvariantError(Doc());
    }
    std::string Text(int32_t P) {
        std::string Out;
        for (char C : Doc().Pars[size_t(P)]->Text.AsText())
            if (C >= 32) Out += C;
        return Out;
    }
    // Every paragraph of the main text has its lines on a page.
    std::string Unshown() {
        Doc().PaginateAll();
        std::string Out;
        for (int32_t P = 0; P < Doc().StoryParCounts[stMain]; ++P) {
            const TPar& Par = *Doc().Pars[size_t(P)];
            if (Par.Lines.empty() || !Par.Lines.front()->Box) Out += " p" + std::to_string(P);
        }
        return Out;
    }
    void Run(int32_t Id) {
        CommandManager().StateFlags |= 1;   // as the frame marks a clipboard change
        ASSERT_TRUE(CommandManager().IsEnabled(Id)) << Id;
        CommandManager().ExecuteCommand(Id);
    }
};

TEST_F(DocFormTableRowsTest, TwoCopiedRowsPasteAsTwoWholeRows) {
    OpenTypedTable();
    const std::string Start = test::DumpDoc(Doc());
    // From the start of r1a to the end of r2b with Shift+click; Ctrl+C.
    Click(At(Cell["r1a"], 0));
    Click(At(Cell["r2b"], 3), Qt::ShiftModifier);
    Run(3340);
    struct TClearClipboard {
        ~TClearClipboard() { QGuiApplication::clipboard()->clear(); }
    } Clear;
    // Ctrl+V in r3a: the rows go in before row 3, whole.
    Click(At(Cell["r3a"], 1));
    Run(3360);
    Relayout();
    EXPECT_EQ(Rows(), "r1a|r1b\nr2a|r2b\nr1a|r1b\nr2a|r2b\nr3a|r3b\n");
    EXPECT_EQ(Unshown(), "");
    Doc().Undo(true);
    EXPECT_EQ(test::DumpDoc(Doc()), Start);

    // The same clip pasted into body text: a table of its own, and every
    // paragraph after it still laid out on a page.
    Relayout();
    Click(At(0, 1));
    Run(3360);
    Relayout();
    EXPECT_EQ(test::TableStructureError(Doc()) + test::DocInvariantError(Doc()), "");
    EXPECT_EQ(Unshown(), "");
    EXPECT_EQ(test::DocText(Doc()).substr(0, 4), "x<2>") << test::DocText(Doc());
    Doc().Undo(true);
    EXPECT_EQ(test::DumpDoc(Doc()), Start);
}

} // namespace
} // namespace qv
