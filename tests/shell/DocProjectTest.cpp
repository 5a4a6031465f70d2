// Document projects: reading, opening, moving to another drive, writing only
// on change, refusing files that are no projects, and the documents a project
// never stores.
#include "tests/shell/ShellTestSupport.h"

#include "commands/Command.h"
#include "commands/FileCommands.h"
#include "foundation/Utils.h"
#include "document/Services.h"
#include "shell/DocProject.h"
#include "shell/MainForm.h"

#include <sys/stat.h>
#include <utime.h>

namespace qv::test {
namespace QV_FILE_NS {

// Opens and writes project files, which list document paths one to a line with a star before the
// document to activate. After InstallDocProjects(), a project passed to the dispatcher's OpenFile
// replaces the open documents with the listed ones, and writing goes through
// FileCommandServices(). The services, main form hooks and drive lookup are global, so SetUp saves
// them before installing and TearDown restores them after removing the projects.
class DocProjectTest : public TShellFixture {
protected:
    TFileCommandServices SavedServices;
    TMainFormHooks SavedHooks;
    std::function<std::string(const std::string&)> SavedDrive;

    void SetUp() override {
        TShellFixture::SetUp();
        // Has to come before InstallDocProjects(), which connects the project functions to these
        // services; a later copy would carry them over into other tests.
        SavedServices = FileCommandServices();
        SavedHooks = MainFormHooks();
        SavedDrive = ProjectDriveOf();
        CreateDocDispatcher();
        InstallDocProjects();
    }
    void TearDown() override {
        // The projects are removed while their dispatcher and services are still there; the base
        // class clears up last.
        RemoveDocProjects();
        SetActiveDoc(nullptr);
        ProjectDriveOf() = SavedDrive;
        FileCommandServices() = SavedServices;
        MainFormHooks() = SavedHooks;
        TShellFixture::TearDown();
    }
    std::vector<std::string> OpenNames() const {
        std::vector<std::string> Names;
        for (TDoc* Doc : DocDispatcher()->Documents()) Names.push_back(Doc->DocFileName);
        return Names;
    }
    // Creates missing parent folders and accepts a folder that exists. The result ends in a slash,
    // so a file name can be appended directly.
    std::string Folder(const std::string& Name) {
        const std::string Path = Scratch.File(Name);
        std::filesystem::create_directories(Path);
        return Path + "/";
    }
};

TEST_F(DocProjectTest, OpensTheListedDocumentsAndActivatesTheMarkedOne) {
    const std::string A = WriteRtf("a.rtf", "A"), B = WriteRtf("b.rtf", "B");
    const std::string Other = WriteRtf("other.rtf", "Other");
    // Stands open beforehand to show that opening a project closes what was open.
    ASSERT_TRUE(DocDispatcher()->OpenDoc(Other, 0, 0));
    // LF-only lines; a bare name lies in the project's folder.
    WriteFile(Scratch.File("p.qdpr"), A + "\n*b.rtf\n\n");
    ASSERT_TRUE(DocDispatcher()->OpenFile(Scratch.File("p.qdpr")));
    EXPECT_EQ(OpenNames(), (std::vector<std::string>{A, B})) << "the open documents were closed first";
    EXPECT_EQ(ActiveDoc()->DocFileName, B);
    EXPECT_EQ(OpenProjectFileName(), Scratch.File("p.qdpr"));
    EXPECT_EQ(FileCommandServices().ProjectFileName(), Scratch.File("p.qdpr"));
    // The open project again: nothing happens.
    EXPECT_FALSE(DocDispatcher()->OpenFile(Scratch.File("p.qdpr")));
}

TEST_F(DocProjectTest, UsesTheFirstHundredLines) {
    const std::string A = WriteRtf("a.rtf", "A");
    WriteRtf("b.rtf", "B");
    std::string Text;
    for (int I = 1; I < 100; ++I) Text += "\r\n";
    Text += "a.rtf\r\nb.rtf\r\n";
    for (int I = 0; I < 48; ++I) Text += "b.rtf\r\n";
    WriteFile(Scratch.File("p.qdpr"), Text);
    ASSERT_TRUE(DocDispatcher()->OpenFile(Scratch.File("p.qdpr")));
    EXPECT_EQ(OpenNames(), std::vector<std::string>{A});
}

TEST_F(DocProjectTest, AProjectMovedWithItsDocumentsOpensTheMovedCopies) {
    const std::string D = Folder("D"), E = Folder("E");
    // Plays two drives with two folders. D and E are captured by value because the function stays
    // installed until TearDown, after the test's locals are gone.
    ProjectDriveOf() = [D, E](const std::string& Path) {
        if (Path.rfind(D, 0) == 0) return D;
        if (Path.rfind(E, 0) == 0) return E;
        return std::string("/");
    };
    // Only the folder on E is made; D/work never exists, so the paths stored in the project lead
    // nowhere.
    Folder("E/work");
    const std::string MovedA = WriteRtf("E/work/a.rtf", "A"), MovedB = WriteRtf("E/work/b.rtf", "B");
    const std::string Project = E + "work/p.qdpr";
    WriteFile(Project, D + "work/a.rtf\r\n*" + D + "work/b.rtf");
    // The stored path's drive is exchanged for the project's and the rest is kept: D +
    // "work/a.rtf" becomes E + "work/a.rtf".
    EXPECT_EQ(RebaseOnProjectDrive(D + "work/a.rtf", Project), MovedA);
    ASSERT_TRUE(DocDispatcher()->OpenFile(Project));
    EXPECT_EQ(OpenNames(), (std::vector<std::string>{MovedA, MovedB}));
    EXPECT_EQ(ActiveDoc()->DocFileName, MovedB);

    // Only some moved along: the stored paths are opened (and fail).
    RemoveDocProjects();
    // Projects and dispatcher are set up anew because opening a project that is already open does
    // nothing.
    FreeDocDispatcher();
    CreateDocDispatcher();
    InstallDocProjects();
    std::filesystem::remove(MovedB);
    Answer({mrOk, mrOk, mrOk, mrOk});
    DocDispatcher()->OpenFile(Project);
    // The copy of a.rtf on E is still there but is not opened either: the paths are moved for all
    // the documents or for none.
    EXPECT_TRUE(OpenNames().empty());
}

TEST_F(DocProjectTest, WritesOnlyWhatChangedAndNeverUntitledOrClipDocuments) {
    const std::string A = WriteRtf("a.rtf", "A");
    ASSERT_TRUE(DocDispatcher()->OpenDoc(A, 0, 0));
    ASSERT_TRUE(DocDispatcher()->NewDocument("", 0, 0));                // untitled
    ASSERT_TRUE(DocDispatcher()->OpenDoc(WriteRtf("clips.rtf", "C"), 0, 0));
    DocDispatcher()->Documents().back()->FileState.VizoBank = true;     // as the clip container
    SetActiveDoc(DocDispatcher()->Documents()[0]);
    const std::string Project = Scratch.File("p.qdpr");
    FileCommandServices().NewProject(Project);
    ASSERT_TRUE(FileCommandServices().WriteProject());
    // The untitled document and the marked one are missing from the text. The star stands for the
    // active document, and no line end follows the last line.
    EXPECT_EQ(ReadFile(Project), "*" + MakePortablePath(A));

    // Unchanged: the file is not written again and keeps its time.
    struct utimbuf Old {1000000000, 1000000000};
    // Sets the file's time far back, so that any new writing would show as a current time.
    ASSERT_EQ(utime(Project.c_str(), &Old), 0);
    ASSERT_TRUE(FileCommandServices().WriteProject());
    struct stat St {};
    ASSERT_EQ(stat(Project.c_str(), &St), 0);
    EXPECT_EQ(St.st_mtime, 1000000000);
    // The dispatcher frees it as the document it really is.
    DocDispatcher()->Documents().back()->FileState.VizoBank = false;
}

TEST_F(DocProjectTest, AFileWithControlBytesIsNoProjectAndSaysNothing) {
    const std::string Other = WriteRtf("other.rtf", "Other");
    ASSERT_TRUE(DocDispatcher()->OpenDoc(Other, 0, 0));
    // The length is given because the text holds zero bytes, at which a plain C string would end:
    // 8 bytes of signature and 3 zeros make 11.
    WriteFile(Scratch.File("picture.qdpr"), std::string("\x89PNG\r\n\x1a\n\0\0\0", 11) + "a.rtf");
    EXPECT_FALSE(DocDispatcher()->OpenFile(Scratch.File("picture.qdpr")));
    // The file is refused before the open documents are closed, so a wrong file costs the user
    // nothing.
    EXPECT_EQ(OpenNames(), std::vector<std::string>{Other});
    EXPECT_TRUE(Script->Questions.empty());
    EXPECT_EQ(OpenProjectFileName(), "");
}

TEST_F(DocProjectTest, AWindowsProjectOpensItsAccentedPaths) {
    const std::string Accented = WriteRtf("caf\xC3\xA9.rtf", "Caf");
    // Written by a Windows copy: Windows-1252, "é" is one byte.
    WriteFile(Scratch.File("p.qdpr"), "caf\xE9.rtf\r\n");
    ASSERT_TRUE(DocDispatcher()->OpenFile(Scratch.File("p.qdpr")));
    EXPECT_EQ(OpenNames(), std::vector<std::string>{Accented});
}

TEST(DocProjectLines, ParsesBoundedLines) {
    const std::string Long = "/" + std::string(ProjectLineLength + 10, 'x');
    const auto Lines = ParseProjectText("*/a/b.rtf\r" + Long + "\r\nc.rtf\n", "/home/u/p.qdpr");
    // CR, CR LF and LF each end a line, so the text has three. The middle one is longer than
    // ProjectLineLength and is dropped whole, not cut to a wrong path.
    ASSERT_EQ(Lines.size(), 2u);
    EXPECT_EQ(Lines[0].Path, "/a/b.rtf");
    EXPECT_TRUE(Lines[0].Active);
    EXPECT_EQ(Lines[1].Path, "/home/u/c.rtf");
    EXPECT_FALSE(Lines[1].Active);
    // A tab already counts as a control byte; of the control characters tried here only the line
    // ends pass.
    EXPECT_TRUE(ProjectTextHasControlBytes(std::string("a\tb")));
    EXPECT_FALSE(ProjectTextHasControlBytes("a\r\nb"));
}

// The projects opened or named in this run are the recent document projects:
// "Remove obsolete" (351) drops those whose file is gone, "Remove all" (352)
// empties the list; both are there whenever the projects are.
TEST_F(DocProjectTest, RecentProjectsAreKeptAndTheirCommandsWork) {
    InstallFileCommands();
    // The list is kept for the whole run, so projects opened by earlier tests must go first.
    RecentDocProjects().clear();
    const std::string A = WriteRtf("a.rtf", "A");
    WriteFile(Scratch.File("first.qdpr"), A + "\n");
    WriteFile(Scratch.File("second.qdpr"), A + "\n");
    ASSERT_TRUE(DocDispatcher()->OpenFile(Scratch.File("first.qdpr")));
    ASSERT_TRUE(DocDispatcher()->OpenFile(Scratch.File("second.qdpr")));
    // The newest project comes first, and opening the second one keeps the first in the list.
    EXPECT_EQ(RecentDocProjects(), (std::vector<std::string>{Scratch.File("second.qdpr"), Scratch.File("first.qdpr")}));
    ASSERT_TRUE(CommandManager().IsEnabled(351));
    ASSERT_TRUE(CommandManager().IsEnabled(352));
    std::filesystem::remove(Scratch.File("first.qdpr"));
    CommandManager().ExecuteCommand(351);
    EXPECT_EQ(RecentDocProjects(), std::vector<std::string>{Scratch.File("second.qdpr")});
    CommandManager().ExecuteCommand(352);
    EXPECT_TRUE(RecentDocProjects().empty());
    // TearDown does not clear this command group, so the test does it itself.
    CommandManager().SetGroup(cmgFileTools, nullptr);
}

} // namespace QV_FILE_NS
} // namespace qv::test
