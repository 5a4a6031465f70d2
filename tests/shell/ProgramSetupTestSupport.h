#pragma once
// A fixture for factory settings, associations, installing and uninstalling:
// the home folder and every XDG folder lie in the test's scratch folder, so the
// desktop files, "mimeapps.list" and the settings store written are the test's
// own; outside programs are recorded, not run.
#include "foundation/Constants.h"
#include "foundation/Files.h"
#include "shell/Associate.h"
#include "shell/InstallCopy.h"
#include "tests/shell/ShellTestSupport.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace qv::test {

// Writes a file, making its folders first.
inline void PutFile(const std::string& Path, const std::string& Bytes) {
    std::filesystem::create_directories(std::filesystem::path(Path).parent_path());
    WriteFile(Path, Bytes);
}

class TProgramSetupFixture : public TShellFixture {
protected:
    std::unique_ptr<TEnvOverride> Home, DataHome, ConfigHome;
    std::string SavedProgramFile;
    std::vector<std::string> MimeUpdates;

    void SetUp() override {
        TShellFixture::SetUp();
        std::filesystem::create_directories(Scratch.File("home"));
        Home = std::make_unique<TEnvOverride>("HOME", Scratch.File("home").c_str());
        DataHome = std::make_unique<TEnvOverride>("XDG_DATA_HOME", Scratch.File("home/.local/share").c_str());
        ConfigHome = std::make_unique<TEnvOverride>("XDG_CONFIG_HOME", Scratch.File("home/.config").c_str());
        SavedProgramFile = ProgramFileName;
        PortableMode = false;
        ResetDataFolders();
        AssociateHooks().UpdateMimeDatabase = [this](const std::string& Folder) { MimeUpdates.push_back(Folder); };
    }
    void TearDown() override {
        AssociateHooks() = TAssociateHooks{};
        InstallHooks() = TInstallHooks{};
        ProgramFileName = SavedProgramFile;
        TShellFixture::TearDown();
        ConfigHome.reset();
        DataHome.reset();
        Home.reset();
        ResetDataFolders();
    }
    // A program folder with the program's file and the files it keeps beside it.
    std::string MakeProgramFolder(const std::string& Name) {
        const std::string Folder = Scratch.File(Name);
        std::filesystem::create_directories(Folder + "Spellcheck");
        PutFile(Folder + "qdx", "program");
        PutFile(Folder + "Hyphenation.dat", "patterns");
        PutFile(Folder + "Spellcheck/english.zlx", "lexicon");
        ProgramFolder = Folder;
        ProgramFileName = Folder + "qdx";
        return Folder;
    }
    std::string MimeApps() const { return FileExists(MimeAppsListPath()) ? ReadFile(MimeAppsListPath()) : std::string(); }
};

} // namespace qv::test
