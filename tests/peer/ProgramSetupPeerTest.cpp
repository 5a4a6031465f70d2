// The desktop files and the MIME package that associating and installing
// write, read by the desktop's own tools.
#include "foundation/Constants.h"
#include "foundation/Files.h"
#include "shell/Associate.h"
#include "shell/InstallCopy.h"
#include "tests/RunProgram.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace qv {
namespace QV_FILE_NS {

// Points the home and XDG folders into a scratch folder and swaps two program globals, so that a
// test registers file types there and not in the user's own desktop settings.
class ProgramSetupPeer : public ::testing::Test {
protected:
    test::TScratchFolder Scratch;
    std::unique_ptr<test::TEnvOverride> Home, Data, Config;
    std::string SavedProgram;
    bool SavedPortable = false;
    void SetUp() override {
        std::filesystem::create_directories(Scratch.File("home"));
        Home = std::make_unique<test::TEnvOverride>("HOME", Scratch.File("home").c_str());
        Data = std::make_unique<test::TEnvOverride>("XDG_DATA_HOME", Scratch.File("home/share").c_str());
        Config = std::make_unique<test::TEnvOverride>("XDG_CONFIG_HOME", Scratch.File("home/config").c_str());
        SavedProgram = ProgramFileName;
        SavedPortable = PortableMode;
        PortableMode = false;
        ProgramFileName = Scratch.File("my programs/qdx");
        // Comes after the environment and PortableMode have changed, so that folders looked up
        // next belong to the scratch home.
        ResetDataFolders();
    }
    void TearDown() override {
        ProgramFileName = SavedProgram;
        PortableMode = SavedPortable;
        // The overrides go before the last ResetDataFolders, which must run with the original
        // environment back in place.
        Config.reset();
        Data.reset();
        Home.reset();
        ResetDataFolders();
    }
    static void ExpectValid(const std::string& File) {
        std::string Output;
        EXPECT_EQ(test::RunProgram({"desktop-file-validate", File}, &Output), 0) << Output;
        // Exit code 0 alone is not enough: a warning printed along with it fails here too.
        EXPECT_EQ(Output, "") << File;
    }
};

TEST_F(ProgramSetupPeer, DesktopFileValidateAcceptsTheHandlerAndTheLaunchers) {
    if (!test::ProgramInstalled("desktop-file-validate")) GTEST_SKIP() << "desktop-file-utils is not installed";
    // An empty hook keeps update-mime-database out of this test, which then needs only the
    // validator. The default hooks are back before anything is checked.
    AssociateHooks().UpdateMimeDatabase = [](const std::string&) {};
    RegisterFileAssociations("rtf_txt");
    AssociateHooks() = TAssociateHooks{};
    ExpectValid(HandlerDesktopFilePath());
    const std::string Launcher = Scratch.File(LauncherDesktopFileName);
    // The space and the dollar sign both need quoting or escaping in the Exec line of a desktop
    // file.
    test::WriteFile(Launcher, InstalledLauncherText(Scratch.File("opt/Quenvale $1/qdx"), Scratch.File("opt/Quenvale $1/")));
    ExpectValid(Launcher);
}

TEST_F(ProgramSetupPeer, UpdateMimeDatabaseTakesThePackage) {
    if (!test::ProgramInstalled("update-mime-database")) GTEST_SKIP() << "shared-mime-info is not installed";
    RegisterFileAssociations("");
    const std::string Mime = Scratch.File("home/share/mime/");
    // The program's own run of the tool built the database from the package.
    const std::string Globs = test::ReadFile(Mime + "globs2");
    // Lines of globs2 read weight:type:pattern, so the search leaves out the weight in front.
    EXPECT_NE(Globs.find("application/x-quenvale-encrypted:*.cod"), std::string::npos) << Globs;
    EXPECT_NE(Globs.find("application/x-quenvale-project:*.qdpr"), std::string::npos) << Globs;
    std::string Output;
    EXPECT_EQ(test::RunProgram({"update-mime-database", "-V", Mime}, &Output), 0) << Output;
    // Matches both "Error" and "error".
    EXPECT_EQ(Output.find("rror"), std::string::npos) << Output;
    RemoveAllAssociations();
}

} // namespace QV_FILE_NS
} // namespace qv
