#pragma once
// Shell tests run the program's own singletons: TShellFixture points every data
// folder into a scratch folder (a portable copy living there), gives each test
// fresh options and a script for message boxes, and puts everything back.
#include "document/Doc.h"
#include "foundation/Constants.h"
#include "foundation/DialogSupport.h"
#include "foundation/Files.h"
#include "foundation/MsgBox.h"
#include "foundation/Options.h"
#include "platform/Application.h"
#include "shell/DocDisp.h"
#include "shell/Main.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace qv::test {

class TShellFixture : public ::testing::Test {
protected:
    TScratchFolder Scratch;
    std::unique_ptr<TMessageBoxScript> Script;
    std::string SavedProgramFolder;
    bool SavedPortable = false;
    TOptions SavedOptions;
    std::vector<std::string> SavedArgs;
    std::filesystem::path SavedCurrent;
    std::string SavedStateHome;
    bool HadStateHome = false;
    std::string SavedRuntime;
    bool HadRuntime = false;

    void SetUp() override {
        SavedProgramFolder = ProgramFolder;
        SavedPortable = PortableMode;
        SavedOptions = Options;
        SavedArgs = CommandLineArgs;
        SavedCurrent = std::filesystem::current_path();
        ProgramFolder = Scratch.Path();
        PortableMode = true;
        // Safe copies live in the state folder: the tests' own, never the user's.
        const char* State = std::getenv("XDG_STATE_HOME");
        HadStateHome = State != nullptr;
        SavedStateHome = State ? State : "";
        setenv("XDG_STATE_HOME", (Scratch.Path() + "state").c_str(), 1);
        // Running copies find each other in the runtime folder: each test has its
        // own, so that no test hands documents to another test or to a real copy.
        const char* Runtime = std::getenv("XDG_RUNTIME_DIR");
        HadRuntime = Runtime != nullptr;
        SavedRuntime = Runtime ? Runtime : "";
        const std::string OwnRuntime = Scratch.Path() + "runtime";
        std::filesystem::create_directories(OwnRuntime);
        std::filesystem::permissions(OwnRuntime, std::filesystem::perms::owner_all);
        setenv("XDG_RUNTIME_DIR", OwnRuntime.c_str(), 1);
        ResetDataFolders();
        Options = TOptions{};
        Options.LoadSave.DocFolder = Scratch.Path();
        CommandLineArgs.clear();
        CommandLineFiles.clear();
        CommandLineMode = 0;
        for (TFileList& List : OptionsHolder().FileLists) List.Items.clear();
        Script = std::make_unique<TMessageBoxScript>(std::initializer_list<TMessageBoxAnswer>{});
    }
    void TearDown() override {
        FreeDocDispatcher();
        Script.reset();
        std::filesystem::current_path(SavedCurrent);
        ProgramFolder = SavedProgramFolder;
        PortableMode = SavedPortable;
        if (HadStateHome) setenv("XDG_STATE_HOME", SavedStateHome.c_str(), 1);
        else unsetenv("XDG_STATE_HOME");
        if (HadRuntime) setenv("XDG_RUNTIME_DIR", SavedRuntime.c_str(), 1);
        else unsetenv("XDG_RUNTIME_DIR");
        ResetDataFolders();
        Options = SavedOptions;
        CommandLineArgs = SavedArgs;
        CommandLineFiles.clear();
        CommandLineMode = 0;
    }
    // Answers the next questions in order.
    void Answer(std::initializer_list<TMessageBoxAnswer> Answers) {
        Script.reset();
        Script = std::make_unique<TMessageBoxScript>(Answers);
    }
    std::vector<std::string> QuestionTexts() const {
        std::vector<std::string> Out;
        for (const auto& Q : Script->Questions) Out.push_back(Q.Text);
        return Out;
    }
    std::string WriteRtf(const std::string& Name, const std::string& Text) {
        const std::string Path = Scratch.File(Name);
        WriteFile(Path, "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 " + Text + "\\par}");
        return Path;
    }
};

// The desktop's opener ("xdg-open") as a script of the test's own, found first
// in PATH while the object lives: it notes each address it is given and ends
// with the exit status chosen (a desktop without a browser or reader ends with
// an error). The program's own opener runs it, as it runs the real one.
class TFakeDesktopOpener {
public:
    explicit TFakeDesktopOpener(const std::string& Folder, int ExitStatus = 0)
        : FLog(Folder + "opened.txt"), FExit("QV_FAKE_OPEN_EXIT", std::to_string(ExitStatus).c_str()) {
        const std::string Bin = Folder + "fake-bin/";
        std::filesystem::create_directories(Bin);
        WriteFile(Bin + "xdg-open", "#!/bin/sh\necho \"$1\" >> '" + FLog + "'\nexit ${QV_FAKE_OPEN_EXIT:-0}\n");
        std::filesystem::permissions(Bin + "xdg-open", std::filesystem::perms::owner_all);
        const char* Path = std::getenv("PATH");
        FPath = std::make_unique<TEnvOverride>("PATH", (Bin + ":" + (Path ? Path : "/usr/bin:/bin")).c_str());
    }
    void SetExitStatus(int Status) { FExit.Set(std::to_string(Status).c_str()); }
    // The addresses given so far, one a line.
    std::string Opened() const { return std::filesystem::exists(FLog) ? ReadFile(FLog) : std::string(); }

private:
    std::string FLog;
    TEnvOverride FExit;
    std::unique_ptr<TEnvOverride> FPath;
};

// For tests that run the program's own start-up and shut-down in their process:
// the settings store is closed around the run, the memory is freed at exit, and
// the screen's work area that start-up measures is put back.
class TStartUpFixture : public TShellFixture {
protected:
    int32_t SavedScreen[4] = {ScreenLeft, ScreenTop, ScreenWidth, ScreenHeight};
    void SetUp() override {
        TShellFixture::SetUp();
        OptionsHolder().CloseStorage();
        SetLeaveMemoryToProcessAtExit(false);
    }
    void TearDown() override {
        ProgramParts() = TProgramParts{};
        OptionsHolder().CloseStorage();
        SetLeaveMemoryToProcessAtExit(true);
        ResetApplicationTerminated();
        ScreenLeft = SavedScreen[0];
        ScreenTop = SavedScreen[1];
        ScreenWidth = SavedScreen[2];
        ScreenHeight = SavedScreen[3];
        TShellFixture::TearDown();
    }
};

} // namespace qv::test
