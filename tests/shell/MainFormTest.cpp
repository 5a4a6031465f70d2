// The main window: the close processing with the documents' save question, the
// smallest size, and keys reaching the hot-key manager before the focused control.
#include "tests/shell/ShellTestSupport.h"

#include "commands/Command.h"
#include "commands/HotKeys.h"
#include "files/DocFormats.h"
#include "shell/MainForm.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMainWindow>

namespace qv::test {
namespace {

class RecordingFileGroup : public TCommandGroup {
public:
    std::vector<int32_t>* Log = nullptr;
    bool IsEnabled(int32_t) override { return true; }
    void Execute(int32_t Id) override { Log->push_back(Id); }
};

class MainFormTest : public TShellFixture {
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

TEST_F(MainFormTest, ClosingAsksEachModifiedDocumentAndStopsAtCancel) {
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

TEST_F(MainFormTest, TheFrameKeepsItsSmallestSizeAndItsCaptions) {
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

TEST_F(MainFormTest, HotKeysPressedInTheFrameRunTheirCommands) {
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

} // namespace
} // namespace qv::test
