// Installing a copy in both directions into the test's folders, with volumes of
// the test's own: the destination rules, the drive watch, the install list, the
// worker, "Install.log" and the start of the new copy.
#include "platform/Application.h"
#include "shell/InstallLog.h"
#include "shell/InstallToForm.h"
#include "tests/shell/ProgramSetupTestSupport.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

namespace qv {
namespace QV_FILE_NS {

namespace fs = std::filesystem;
using test::Has;
using test::ReadFile;
using test::TProgramSetupFixture;
using test::PutFile;
using test::WriteFile;

TEST(InstallDestination, FollowsTheSelectedVolumeAndItsKind) {
    // The flag marks a removable volume. The roots end in a slash, and "/" is a prefix of both
    // others, so several roots can fit one path.
    const std::vector<TInstallVolume> Volumes{{"/", false, ""}, {"/mnt/data/", false, ""}, {"/media/usb/", true, "USB"}};
    const TInstallVolume* Usb = &Volumes[2];
    const TInstallVolume* Data = &Volumes[1];
    // A volume's bare root or an empty text gets the program's folder name added. A relative text
    // is trimmed and put on the selected volume, dots are resolved and a final slash is cut. For
    // "/mnt/data/qv" with the USB volume selected, the root "/mnt/data/" is taken off and the
    // remaining "qv" goes under "/media/usb/". Without a selected volume the result is empty.
    const struct {
        const char* Text;
        const TInstallVolume* Selected;
        bool Portable;
        std::string Expected;
    } Cases[] = {
        {"/media/usb", Usb, true, "/media/usb/Quenvale"},
        {"/media/usb/", Usb, true, "/media/usb/Quenvale"},
        {"", Usb, true, "/media/usb/Quenvale"},
        {"  apps/qv/  ", Usb, true, "/media/usb/apps/qv"},
        {"/media/usb/a/../b", Usb, true, "/media/usb/b"},
        {"/mnt/data/qv", Usb, true, "/media/usb/qv"},   // a fixed volume's folder moves to the removable one
        {"/media/usb/qv", Data, false, "/mnt/data/qv"},
        {"/mnt/data", Data, false, "/mnt/data/Quenvale"},
        {"x", nullptr, false, ""},
    };
    for (const auto& Case : Cases)
        EXPECT_EQ(NormalizeInstallDestination(Case.Text, Case.Selected, Volumes, Case.Portable), Case.Expected)
            << Case.Text;
    const TInstallVolume* Root = &Volumes[0];
    // The program files folder gets the name added like a volume's root, although it is not one
    // itself.
    EXPECT_EQ(NormalizeInstallDestination(ProgramFilesFolder(), Root, Volumes, false), ProgramFilesFolder() + "Quenvale");
    // "/" fits this path too and comes first in the list, so the longest fitting root has to win.
    // The result points into the list passed in, which is why pointers can be compared.
    EXPECT_EQ(VolumeOfPath(Volumes, "/media/usb/x"), Usb);
    // "/media/usb" is a prefix of this text but not a parent folder of it, so a root must end at a
    // folder border.
    EXPECT_EQ(VolumeOfPath(Volumes, "/media/usbx"), Root);
}

// Replaces the form's contacts with the system: the volumes come from a list the test can change
// at any time, and started programs and opened folders are recorded instead of being launched.
class InstallTo : public TProgramSetupFixture {
protected:
    std::vector<TInstallVolume> Volumes;
    std::vector<std::pair<std::string, std::vector<std::string>>> Started;
    std::vector<std::string> Opened;

    void SetUp() override {
        TProgramSetupFixture::SetUp();
        // The list is read anew at each call, so a change to Volumes shows at the form's next
        // look, as if a drive had been plugged in or pulled out.
        InstallHooks().Volumes = [this] { return Volumes; };
        InstallHooks().StartProgram = [this](const std::string& P, const std::vector<std::string>& A,
                                             const std::string&) {
            Started.emplace_back(P, A);
            // Reports success, so the form goes on as if the new copy had started.
            return true;
        };
        InstallHooks().OpenFolder = [this](const std::string& F) { Opened.push_back(F); };
    }
    // Relies on "Install" being the first button of the row.
    TDlgButton* InstallButton(TInstallToForm& Form) { return Form.Buttons->Buttons[0]; }
    // Presses "Install" and lets the window run until the worker is done.
    int RunInstall(TInstallToForm& Form) {
        InstallButton(Form)->click();
        // The loop handles events because the worker's questions and its end reach the form
        // through this thread. After 20 seconds it gives up and returns mrNone, so a stuck worker
        // fails the test instead of hanging it.
        const auto Until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (Form.ModalResult() == mrNone && std::chrono::steady_clock::now() < Until) {
            ProcessPendingEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return Form.ModalResult();
    }
    // Lists the files below a folder by relative path. Folder must end in a slash, or the results
    // would begin with one. Empty folders do not show.
    static std::vector<std::string> Files(const std::string& Folder) {
        std::vector<std::string> Out;
        for (const auto& E : fs::recursive_directory_iterator(Folder))
            if (!E.is_directory()) Out.push_back(E.path().string().substr(Folder.size()));
        // The directory iterator has no fixed order. Sorting is by byte value, so capitals come
        // before small letters and "qdx" follows "Templates".
        std::sort(Out.begin(), Out.end());
        return Out;
    }
};

TEST_F(InstallTo, AFlashDriveConnectedWhileAskedForIsSelected) {
    TInstallToForm Form;
    // PortableMode is not set here, so the form goes from an installed copy to a portable one. The
    // test with PortableMode set gets the opposite direction.
    ASSERT_TRUE(Form.MakingPortable);
    EXPECT_EQ(Form.windowTitle(), "Install to Removable Drive");
    // A fixed volume does not count as a destination for a portable copy, so the form still asks
    // for a drive.
    Volumes = {{Scratch.File("fixed/"), false, ""}};
    Form.NextBtnClick();
    EXPECT_EQ(Form.DestLbl->text(), "\n\nPlease connect a removable drive to your computer.");
    EXPECT_TRUE(Form.DestLbl->font().bold());
    EXPECT_FALSE(InstallButton(Form)->isEnabled());
    // isHidden() tells whether the widget itself was hidden. isVisible() would also depend on the
    // window being on screen.
    EXPECT_TRUE(Form.DestDirCmbBx->isHidden());

    fs::create_directories(Scratch.File("usb"));
    Volumes.push_back({Scratch.File("usb/"), true, "STICK"});
    // The tick is called directly, so the test does not wait for the real timer.
    Form.Timer2Tick();
    // The stick is second in Volumes but has index 0 here: the selection counts the removable
    // drives offered, not the whole list.
    EXPECT_EQ(Form.SelectedVolume, 0);
    EXPECT_TRUE(InstallButton(Form)->isEnabled());
    EXPECT_FALSE(Form.DestDirCmbBx->isHidden());
    EXPECT_FALSE(Form.DestLbl->font().bold());
    EXPECT_EQ(Form.DestDirEdt->text().toStdString(), Scratch.File("usb/Quenvale"));
    // A relative text lies on the selected volume.
    Form.DestDirEdt->setText(QStringLiteral("portable/qv/"));
    EXPECT_EQ(Form.NormalizedDestination(), Scratch.File("usb/portable/qv"));

    // A second drive: the new one is chosen; when it goes, the first comes back.
    fs::create_directories(Scratch.File("usb2"));
    Volumes.push_back({Scratch.File("usb2/"), true, ""});
    Form.Timer2Tick();
    EXPECT_EQ(Form.SelectedVolume, 1);
    // Takes away the drive that was selected, so the selection must fall back from 1 to 0 and not
    // point past the end.
    Volumes.pop_back();
    Form.Timer2Tick();
    EXPECT_EQ(Form.SelectedVolume, 0);
    Volumes.clear();
    Form.Timer2Tick();
    EXPECT_FALSE(InstallButton(Form)->isEnabled());
}

TEST_F(InstallTo, InstalledCopyMakesAPortableCopyOnTheDrive) {
    MakeProgramFolder("opt/Quenvale/");
    PutFile(ProgramFolder + "License.txt", "licence");
    // Templates and data come from two separate data folders and must end up together with the
    // program in the one folder on the drive.
    PutFile(GetDataFolder(4) + "Templates/Normal.rtf", "{\\rtf1 n}");
    PutFile(GetDataFolder(3) + "qdx.dat", "data");
    fs::create_directories(Scratch.File("usb"));
    Volumes = {{Scratch.File("usb/"), true, ""}};
    TInstallToForm Form;
    Form.NextBtnClick();
    // The closing message appears while RunInstall waits, so its answer is set beforehand.
    Answer({mrOk});
    ASSERT_EQ(RunInstall(Form), mrOk);
    const std::string Dest = Scratch.File("usb/Quenvale/");
    EXPECT_EQ(Files(Dest), (std::vector<std::string>{"Hyphenation.dat", "License.txt", "Quenvale.ini",
                                                     "Spellcheck/english.zlx", "Templates/Normal.rtf", "qdx", "qdx.dat"}));
    EXPECT_EQ(ReadFile(Dest + "Templates/Normal.rtf"), "{\\rtf1 n}");
    EXPECT_TRUE(Has(ReadFile(Dest + "Quenvale.ini"), "["));
    EXPECT_EQ(QuestionTexts(), (std::vector<std::string>{"A portable copy of your Quenvale has been successfully installed "
                                                         "to drive \"" + Scratch.File("usb/") +
                                                         "\".\r\rTo launch it, run the following executable file:\r\r" +
                                                         Dest + "qdx"}));
    // A portable copy is not started. Its folder is opened instead, and no install log is written
    // into it.
    EXPECT_EQ(Opened, (std::vector<std::string>{Dest}));
    EXPECT_TRUE(Started.empty());
    EXPECT_FALSE(FileExists(Dest + InstallLogName));
}

TEST_F(InstallTo, PortableCopyInstallsOnThePcAndKeepsItsLog) {
    const std::string Portable = MakeProgramFolder("usb/Quenvale/");
    PortableMode = true;
    // Comes after the change of PortableMode, so that the data folders are worked out for the new
    // mode.
    ResetDataFolders();
    PutFile(Portable + "Quenvale.ini", "[General]\n");
    PutFile(Portable + "notes.tmp", "scratch");
    PutFile(Portable + "letter.rtf", "{\\rtf1 l}");
    PutFile(Portable + "qdx.dat", "data");
    PutFile(Portable + "Templates/Normal.rtf", "{\\rtf1 n}");
    // The removable volume lies inside the fixed one, so a path on it fits both roots.
    Volumes = {{Scratch.File("usb/"), true, ""}, {Scratch.Path(), false, ""}};

    const std::string Dest = ProgramFilesFolder() + "Quenvale/";
    const std::string Docs = NonPortableDocumentsFolder();
    // The first round installs into an empty place, the second over the finished copy and its log.
    for (int Run = 0; Run < 2; ++Run) {
        if (Run == 1) {
            // Lines of an earlier installation stay; the second adds nothing twice.
            std::string Old = ReadFile(Dest + InstallLogName);
            // The extra line names a file that this installation does not copy. It goes in front,
            // where the check of the log's first line looks for it later.
            PutFile(Dest + InstallLogName, "File Copy: " + Dest + "Old.dat\n" + Old);
        }
        TInstallToForm Form;
        ASSERT_FALSE(Form.MakingPortable);
        EXPECT_EQ(Form.windowTitle(), "Install to PC");
        Form.NextBtnClick();
        EXPECT_EQ(Form.DestDirEdt->text().toStdString(), ProgramFilesFolder() + "Quenvale");
        Answer({mrOk});
        ASSERT_EQ(RunInstall(Form), mrOk) << Run;
        EXPECT_EQ(QuestionTexts(), (std::vector<std::string>{"A non-portable copy of Quenvale has been successfully "
                                                             "installed to your PC.\r\rTo launch it, double-click the "
                                                             "Quenvale shortcut on your Desktop."}));
    }
    // The portable folder is split up: program files go here, the letter and the templates to the
    // documents folder, and qdx.dat to the data folder. The dictionary appears in both places, and
    // notes.tmp in neither list.
    EXPECT_EQ(Files(Dest), (std::vector<std::string>{"Hyphenation.dat", "Install.log", "Spellcheck/english.zlx", "qdx"}));
    EXPECT_EQ(Files(Docs), (std::vector<std::string>{"Spellcheck/english.zlx", "Templates/Normal.rtf", "letter.rtf"}));
    EXPECT_EQ(ReadFile(NonPortableDataFolder() + "qdx.dat"), "data");

    const std::string Menu = GetShellFolderPath(2) + LauncherDesktopFileName;
    const std::string Desk = GetShellFolderPath(0) + LauncherDesktopFileName;
    const std::string Launcher = ReadFile(Desk);
    // The line break belongs to the text searched for. Without it the entry with "-ui" would
    // satisfy this check as well.
    EXPECT_TRUE(Has(Launcher, "Exec=" + Dest + "qdx\n")) << Launcher;
    EXPECT_TRUE(Has(Launcher, "Exec=" + Dest + "qdx -ui\n")) << Launcher;
    EXPECT_EQ(ReadFile(Menu), Launcher);

    std::vector<std::string> Log;
    ASSERT_TRUE(ReadInstallLog(Dest + InstallLogName, Log));
    EXPECT_EQ(Log.front(), "File Copy: " + Dest + "Old.dat");
    // Both rounds copied these files, yet a line may appear just once, so the second round must
    // recognise what the log already holds.
    for (const std::string& Line : {"Made Dir: " + ProgramFilesFolder() + "Quenvale", "Made Dir: " + Dest + "Spellcheck",
                                    "File Copy: " + Dest + "qdx", "File Copy: " + Dest + "Hyphenation.dat",
                                    "File Copy: " + Dest + "Spellcheck/english.zlx", "File Copy: " + Menu,
                                    "File Copy: " + Desk})
        EXPECT_EQ(std::count(Log.begin(), Log.end(), Line), 1) << Line;
    // Folders come before what they hold, so that uninstalling empties them first.
    const auto At = [&](const std::string& Line) { return std::find(Log.begin(), Log.end(), Line) - Log.begin(); };
    // A line that is not found would give Log.size() as its place. The counts above check that
    // both lines are there.
    EXPECT_LT(At("Made Dir: " + Dest + "Spellcheck"), At("File Copy: " + Dest + "Spellcheck/english.zlx"));

    // One start for each round. The second is looked at because it follows the installation over
    // an existing copy.
    ASSERT_EQ(Started.size(), 2u);
    EXPECT_EQ(Started[1].first, Dest + "qdx");
    const std::vector<std::string>& Args = Started[1].second;
    ASSERT_EQ(Args.size(), 5u);
    EXPECT_EQ(Args[0], "-lsi");
    EXPECT_EQ(Args[1], "-sfn");
    EXPECT_EQ(Args[3], "-ssr");
    EXPECT_EQ(Args[4], "-sd");
    // The argument after "-sfn" is a file name that the test does not know beforehand, so it
    // checks that the file exists.
    EXPECT_TRUE(FileExists(Args[2]));
}

TEST_F(InstallTo, AFileThatCannotBeWrittenAsksAndAbortEndsTheInstallation) {
    MakeProgramFolder("opt/Quenvale/");
    // A folder that is not empty cannot be replaced by a file, so writing "qdx" fails at the first
    // attempt and again after Retry.
    fs::create_directories(Scratch.File("usb/Quenvale/qdx/blocked"));   // a folder where the program goes
    Volumes = {{Scratch.File("usb/"), true, ""}};
    TInstallToForm Form;
    Form.NextBtnClick();
    // One answer per attempt: Retry brings the same question a second time, and Abort then ends
    // the run with mrCancel.
    Answer({mrRetry, mrAbort});
    EXPECT_EQ(RunInstall(Form), mrCancel);
    ASSERT_EQ(Script->Questions.size(), 2u);
    EXPECT_EQ(Script->Questions[0].Text, "Error writing file \"" + Scratch.File("usb/Quenvale/qdx") + "\".");
    EXPECT_EQ(Script->Questions[0].Kind, mkError);
    // Abort ends the whole installation and does not just pass over the one file, so the other
    // program file is missing too.
    EXPECT_FALSE(FileExists(Scratch.File("usb/Quenvale/Hyphenation.dat")));
}

TEST_F(InstallTo, ADestinationThatCannotBeMadeKeepsThePage) {
    MakeProgramFolder("opt/Quenvale/");
    // A plain file already has the name of the destination folder, so the folder cannot be
    // created.
    PutFile(Scratch.File("usb/Quenvale"), "a file in the way");
    Volumes = {{Scratch.File("usb/"), true, ""}};
    TInstallToForm Form;
    Form.NextBtnClick();
    Answer({mrOk});
    // Clicked directly because RunInstall waits for a modal result. The form stays open here, so
    // that wait would last the full 20 seconds.
    InstallButton(Form)->click();
    ProcessPendingEvents();
    EXPECT_EQ(QuestionTexts(), (std::vector<std::string>{"Cannot create folder \"" + Scratch.File("usb/Quenvale") + "\"."}));
    EXPECT_EQ(Form.ModalResult(), mrNone);
    EXPECT_FALSE(Form.DestDirEdt->isHidden());
    EXPECT_EQ(InstallThreadStatus().GetState(), 0);
}

} // namespace QV_FILE_NS
} // namespace qv
