// The file commands connected to the real document dispatcher: new, save, close
// (with the window's save question) and open through the commands.
#include "commands/Command.h"
#include "commands/FileCommands.h"
#include "document/Par.h"
#include "files/SaveCommands.h"
#include "shell/FileCommandDlg.h"
#include "shell/MainForm.h"
#include "tests/shell/ShellTestSupport.h"

#include <gtest/gtest.h>

namespace qv::test {
namespace {

class FileCommandShell : public TShellFixture {
protected:
    void SetUp() override {
        TShellFixture::SetUp();
        CreateDocDispatcher();
        ConnectFileCommandsToShell();
    }
    void TearDown() override {
        FileCommandServices() = TFileCommandServices{};
        SaveServices().RunSaveDialog = nullptr;
        MainFormHooks().PrepareForExit = nullptr;
        for (int32_t Start : {cmgFileTools, cmgEditInsert}) CommandManager().SetGroup(Start, nullptr);
        TShellFixture::TearDown();
    }
};

TEST_F(FileCommandShell, NewSaveCloseAndOpenGoThroughTheDispatcher) {
    CommandManager().ExecuteCommand(1006);   // a new plain-text document
    ASSERT_EQ(DocDispatcher()->DocumentCount(), 1);
    TDoc* Doc = DocDispatcher()->Documents()[0];
    EXPECT_EQ(Doc->FormatId, 6);

    const std::string Path = Scratch.File("notes.rtf");
    SaveServices().RunSaveDialog = [&Path](TSaveDialogRequest& R) {
        R.FileName = Path;
        R.Format = 0;
        return true;
    };
    SetActiveDoc(Doc);
    CommandManager().ExecuteCommand(200);
    ASSERT_TRUE(FileExists(Path));
    EXPECT_EQ(OptionsHolder().FileLists[flRecentDocs].Items.front(), Path);

    Doc->Modified = 1;
    Answer({mrCancel});
    CommandManager().ExecuteCommand(140);
    EXPECT_EQ(DocDispatcher()->DocumentCount(), 1) << "the save question was cancelled";
    Answer({mrNo});
    CommandManager().ExecuteCommand(140);
    EXPECT_EQ(DocDispatcher()->DocumentCount(), 0);

    FileCommandServices().RunOpenDialog = [&Path](TOpenDocRequest& R) {
        R.Files = {Path};
        R.FilterIndex = 8;
        return true;
    };
    CommandManager().ExecuteCommand(120);
    ASSERT_EQ(DocDispatcher()->DocumentCount(), 1);
    EXPECT_EQ(DocDispatcher()->Documents()[0]->DocFileName, Path);
}

} // namespace
} // namespace qv::test
