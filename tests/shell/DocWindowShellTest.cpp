// Document windows inside the main window: closing one through its frame asks
// the save question and removes the document, activating one makes its
// document the active one and remembers its view, and dropped file lists open
// or go into a document.
#include "tests/shell/ShellTestSupport.h"

#include "commands/ToolbarManager.h"
#include "commands/ToolbarSettings.h"
#include "document/Line.h"
#include "document/Par.h"
#include "document/Sections.h"
#include "document/Services.h"
#include "commands/FileCommands.h"
#include "commands/HotKeys.h"
#include "shell/FileCommandDlg.h"
#include "files/DocFormats.h"
#include "foundation/Units.h"
#include "layout/DocForm.h"
#include "layout/DocFormFrame.h"
#include "layout/DocFormMouse.h"
#include "platform/Keys.h"
#include "shell/FrameBars.h"
#include "shell/Main.h"
#include "shell/MainForm.h"
#include "shell/StatusBar.h"
#include "tests/document/EditTestSupport.h"

#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTest>

namespace qv::test {
namespace QV_FILE_NS {

std::vector<int32_t>& DwSounds() {
    static std::vector<int32_t> Sounds;
    return Sounds;
}

class DocWindowShell : public TShellFixture {
protected:
    void SetUp() override {
        TShellFixture::SetUp();
        CreateMainForm();
        CreateDocDispatcher();
        ConnectDispatcherToFrame();
        MainForm()->Widget()->resize(900, 700);
        MainForm()->Show();
        DwSounds().clear();
        DocFormHooks().PlayEvent = [](int32_t Event) { DwSounds().push_back(Event); };
    }
    void TearDown() override {
        DocFormHooks().PlayEvent = nullptr;
        FreeDocDispatcher();
        FreeMainForm();
        DocFormMouseHooks() = TDocFormMouseHooks{};
        DocFormFrameHooks() = TDocFormFrameHooks{};
        SetActiveDoc(nullptr);
        TShellFixture::TearDown();
    }
    TDoc* NewDoc() {
        EXPECT_TRUE(DocDispatcher()->NewDocument("", dfRtf, 0));
        return DocDispatcher()->Documents().back();
    }
    static QMdiArea* Area() { return qobject_cast<QMdiArea*>(MainForm()->Widget()->centralWidget()); }
    static QMdiSubWindow* SubOf(TDoc& Doc) {
        for (QMdiSubWindow* Sub : Area()->subWindowList())
            if (Sub->widget() == Doc.Window) return Sub;
        return nullptr;
    }
};

TEST_F(DocWindowShell, ClosingAModifiedDocumentAsksAndCancelKeepsIt) {
    TDoc* Doc = NewDoc();
    test::SetParContent(*Doc, 0, test::TextPar("keep me"));
    Doc->SetModified(true);
    QMdiSubWindow* Sub = SubOf(*Doc);
    ASSERT_NE(Sub, nullptr);
    Answer({mrCancel});
    Sub->close();
    QApplication::processEvents();
    ASSERT_EQ(Script->Questions.size(), 1u);
    EXPECT_EQ(Script->Questions[0].Text, "Document \"" + Doc->DocFileName + "\" has been modified. Save changes?");
    ASSERT_EQ(DocDispatcher()->DocumentCount(), 1);
    EXPECT_EQ(test::DocText(*Doc), "keep me<2>|");
    EXPECT_TRUE(Doc->Modified);
    EXPECT_NE(Doc->Window, nullptr);
    EXPECT_TRUE(Sub->isVisible());
    EXPECT_TRUE(DwSounds().empty());

    // No: the window closes without saving and the document goes.
    Answer({mrNo});
    Sub->close();
    // The window, then its frame, are deleted by the event loop.
    for (int I = 0; I < 3; ++I) {
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_EQ(DocDispatcher()->DocumentCount(), 0);
    EXPECT_EQ(DwSounds(), std::vector<int32_t>{2040});
    EXPECT_EQ(ActiveDoc(), nullptr);
    EXPECT_TRUE(Area()->subWindowList().isEmpty());
}

TEST_F(DocWindowShell, ActivatingADocumentMakesItActiveAndRemembersItsView) {
    TDoc* A = NewDoc();
    TDoc* B = NewDoc();
    ASSERT_EQ(ActiveDoc(), B);
    A->ViewMode = vmDraft;
    B->FormatId = 6;
    B->ViewMode = vmDraftWrapped;
    Options.ViewMode = vmPrintLayout;
    Options.ViewModeTXT = vmPrintLayout;
    MainForm()->SetStatusMessage("old message");
    Area()->setActiveSubWindow(SubOf(*A));
    QApplication::processEvents();
    EXPECT_EQ(ActiveDoc(), A);
    EXPECT_EQ(Options.ViewMode, vmDraft);
    EXPECT_EQ(Options.ViewModeTXT, vmPrintLayout);
    EXPECT_EQ(MainForm()->StatusMessage(), "");
    EXPECT_TRUE(A->Window->hasFocus());

    // The plain-text document speaks for the plain-text view; a status message
    // the document keeps stays.
    MainForm()->SetStatusMessage("kept");
    B->SetSwitch(dsKeepStatusMessage, true);
    Area()->setActiveSubWindow(SubOf(*B));
    QApplication::processEvents();
    EXPECT_EQ(ActiveDoc(), B);
    EXPECT_EQ(Options.ViewModeTXT, vmDraftWrapped);
    EXPECT_EQ(Options.ViewMode, vmDraft);
    EXPECT_EQ(MainForm()->StatusMessage(), "kept");
    B->SetSwitch(dsKeepStatusMessage, false);
}

TEST_F(DocWindowShell, MouseOperationTextsReachTheStatusBar) {
    // A picture resize or a drag reports through the window's mouse host; in the
    // program that text must land in the main window's message panel.
    TDoc* Doc = NewDoc();
    auto* Form = static_cast<TDocForm*>(Doc->Window);
    ASSERT_TRUE(Form && Form->MouseInput);
    MainForm()->SetStatusMessage("");
    Form->MouseInput->ShowStatusMessage("Picture size: 150% on width, 150% on height");
    EXPECT_EQ(MainForm()->StatusMessage(), "Picture size: 150% on width, 150% on height");
}

// The status bar's "At" is the caret line's distance from the top of its page:
// the first line stands at the top margin, the next one a line lower.
TEST_F(DocWindowShell, TheStatusBarGivesTheCaretsPlaceOnThePage) {
    TDoc* Doc = NewDoc();
    for (const char* Text : {"first", "\r", "second"}) {
        AnsiString Typed(Text);
        int32_t Flags = 0;
        Doc->PerformEdit(13, {&Typed, &Flags});
    }
    Doc->PaginateAll();
    ASSERT_EQ(test::DocText(*Doc), "first<2>|second<2>|");
    Doc->MoveCaretTo(0, 0, 0, 0x7FFFFFFF);
    const TPageParams& Page = Doc->Sections[0]->PageParams;
    const std::string First = StatusViewOfDocument(Doc).Texts[1];
    EXPECT_EQ(First.rfind("At " + FormatTwipsInUnit(Page.TopMargin) + "  Line 1  Col 1", 0), 0u) << First;
    Doc->MoveCaretTo(1, 2, 0, 0x7FFFFFFF);
    const TLine* Line = Doc->Pars[1]->Lines.at(0);
    const std::string Second = StatusViewOfDocument(Doc).Texts[1];
    EXPECT_EQ(Second.rfind("At " + FormatTwipsInUnit(Page.TopMargin + Line->Top) + "  Line 2  Col 3", 0), 0u) << Second;
    EXPECT_GT(Line->Top, 0);
}

// Enter or Escape in a bar's value box gives the keys back to the document.
TEST_F(DocWindowShell, AValueBoxHandsTheKeysBackToTheDocument) {
    TDoc* Doc = NewDoc();
    QApplication::setActiveWindow(MainForm()->Widget());
    auto* Box = new QLineEdit(MainForm()->Widget());
    Box->show();
    Box->setFocus();
    QApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), Box);
    ASSERT_TRUE(ToolbarManagerHooks().FocusDocument);
    const bool OwnBars = !ToolbarManagerExists();
    if (OwnBars) CreateToolbarManager();
    EXPECT_TRUE(ToolbarManager().ComboKeyPress(cmStyleCombo, VK_ESCAPE, ""));
    QApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), Doc->Window);
    if (OwnBars) FreeToolbarManager();
    delete Box;
}

// Ctrl+O in an untouched new document opens the file in its place: the key's
// command closes the window the key went to, which touches nothing of it after.
TEST_F(DocWindowShell, AHotKeyThatReplacesTheDocumentLeavesItsClosedWindowAlone) {
    const TFileCommandServices Saved = FileCommandServices();
    ConnectFileCommandsToShell();
    const std::string Path = Scratch.File("opened.rtf");
    test::WriteFile(Path, "{\\rtf1 opened\\par}");
    FileCommandServices().RunOpenDialog = [&Path](TOpenDocRequest& R) {
        R.Files = {Path};
        R.FilterIndex = 8;
        return true;
    };
    TDoc* Doc = NewDoc();
    SetActiveDoc(Doc);
    QPointer<QWidget> Window = Doc->Window;
    ASSERT_TRUE(Window);
    const uint32_t CtrlO = 0x04 | (uint32_t('O') << 8);
    const bool Added = HotKeyManager().FindCommand(CtrlO) != 120;
    if (Added) HotKeyManager().AddKey(120, CtrlO);
    QTest::keyClick(Window.data(), Qt::Key_O, Qt::ControlModifier);
    if (Added) HotKeyManager().RemoveKey(120, CtrlO);
    FileCommandServices() = Saved;
    EXPECT_TRUE(Window.isNull());
    ASSERT_EQ(DocDispatcher()->DocumentCount(), 1);
    EXPECT_EQ(DocDispatcher()->Documents()[0]->DocFileName, Path);
}

TEST_F(DocWindowShell, DroppedFilesOpenOnTheFrameAndGoIntoADocument) {
    const std::string First = WriteRtf("first.rtf", "alpha");
    const std::string Second = WriteRtf("second.rtf", "beta");
    MainForm()->DropFiles({First, Second});
    ASSERT_EQ(DocDispatcher()->DocumentCount(), 2);
    EXPECT_NE(DocDispatcher()->FindDoc(First, true), nullptr);
    EXPECT_NE(DocDispatcher()->FindDoc(Second, true), nullptr);

    // Dropped on a document window: both files' content at the caret, taken
    // back by one Undo.
    TDoc* Target = NewDoc();
    const std::string Before = test::DocText(*Target);
    ASSERT_TRUE(DocFormMouseHooks().DropFiles);
    EXPECT_TRUE(DocFormMouseHooks().DropFiles(*Target, {First, Second}, 1));
    const std::string After = test::DocText(*Target);
    EXPECT_NE(After.find("alpha"), std::string::npos);
    EXPECT_NE(After.find("beta"), std::string::npos);
    Target->Undo(true);
    EXPECT_EQ(test::DocText(*Target), Before);
    // With Ctrl: a hyperlink to the file, showing its name; one Undo takes it back.
    EXPECT_TRUE(DocFormMouseHooks().DropFiles(*Target, {First}, 2));
    Target->RebuildFieldIndex();
    ASSERT_EQ(Target->FieldOrder.size(), 1u);
    EXPECT_EQ(Target->FieldOrder[0]->FieldType, ftHyperlink);
    EXPECT_EQ(WideToAnsi(Target->GetMultiParRangeTextW(Target->FieldOrder[0]->Range, 0)), First);
    Target->Undo(true);
    EXPECT_EQ(test::DocText(*Target), Before);
}

} // namespace
} // namespace qv::test
