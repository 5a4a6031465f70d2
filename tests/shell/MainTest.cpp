// The program's start-up and shut-down, run for real on the offscreen
// platform with "sd" (close right after start-up) and settings neither read
// nor written. A run leaves process-wide state behind (the installed hooks and
// services of a whole program), so each of these tests has a process of its own.
#include "tests/shell/ShellTestSupport.h"

#include "commands/Command.h"
#include "commands/CheckedState.h"
#include "layout/DocForm.h"
#include "shell/Main.h"
#include "shell/MainForm.h"
#include "shell/Emergency.h"
#include "shell/HookTables.h"
#include "shell/IdleWork.h"
#include "shell/WorkProtection.h"
#include "platform/FaultHandler.h"
#include "platform/Application.h"
#include "foundation/DialogSupport.h"
#include "foundation/Feedback.h"
#include "foundation/FontManager.h"

#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>

#include <algorithm>

namespace qv::test {
namespace QV_FILE_NS {

class StartUpIsolated : public TStartUpFixture {
protected:
    std::vector<std::string> Trace;
    void SetUp() override {
        TStartUpFixture::SetUp();
        StartupTraceSink() = [this](const std::string& Step) { Trace.push_back(Step); };
    }
    void TearDown() override {
        StartupTraceSink() = nullptr;
        TStartUpFixture::TearDown();
    }
    std::vector<std::string> Run(std::vector<std::string> Args) {
        // "sd" goes last: the switches from "assoc" on take the next argument as their value.
        Args.insert(Args.begin(), {"-dls", "-dss"});
        Args.push_back("-sd");
        RunProgram(Args);
        return Trace;
    }
};

const std::vector<std::string> FullOrder = {
    "LastRunVer", "CreateSoundManager", "ParseCommandLine", "CreateClipboardManager", "CreateInlinePreviewCache",
    "CreateAutocorrectManager", "HandOver", "LoadHotKeys", "ApplicationTitle", "StartSound", "CreateSharedGraphics",
    "CreateToolbarManager", "CreateMainForm", "LoadMenus", "CreatePopupMenus", "CreateFindReplaceForm",
    "CreateDocDispatcher", "LoadOptions", "LoadToolbarImages", "BaseCaption", "EarlyShow", "DispatcherStartUp",
    "PostStartupDone", "Show", "RegisterGlobalHotKeys", "MessageLoop",
    // shut-down
    "UnregisterGlobalHotKeys", "SaveOptions", "FreeDocDispatcher", "FreeFindReplaceForm", "FreeSideWindows",
    "FreeInlinePreviewCache", "FreeClipboardManager", "FreeMainForm", "FreeToolbarManager", "FreeSharedGraphics",
    "ExitSound", "FreeAutocorrectManager", "FreeSpellcheckers", "FreeHelpManager", "FreeSoundManager",
    "FreeFormatPalette", "RunQueuedProgram", "RemoveTempFiles"};

TEST_F(StartUpIsolated, StartUpAndShutDownRunInTheirOrder) {
    int DocsAtStart = -1;
    std::string Caption, BaseCaption, DocName, MenuFirst;
    bool Shown = false;
    uint8_t StatusBarChecked = 9, RulerChecked = 9;
    ProgramParts().StartupDone = [&] {
        // The view commands tick what the loaded settings show: the status bar, no ruler.
        StatusBarChecked = IsCommandChecked(6140);
        RulerChecked = IsCommandChecked(6060);
        DocsAtStart = DocDispatcher()->DocumentCount();
        Caption = MainForm()->Caption();
        BaseCaption = MainForm()->BaseCaption;
        if (DocsAtStart == 1) DocName = DocDispatcher()->Documents()[0]->DocFileName;
        Shown = MainForm()->Widget()->isVisible();
        const auto Actions = MainForm()->Widget()->menuBar()->actions();
        if (!Actions.empty()) MenuFirst = Actions.front()->text().toStdString();
    };
    std::vector<int32_t> Sounds;
    ProgramParts().PlaySound = [&](int32_t Id, bool Synchronous) { Sounds.push_back(Synchronous ? -Id : Id); };
    EXPECT_EQ(Run({}), FullOrder);
    EXPECT_EQ(DocsAtStart, 1);   // the new document of the default options
    // The frame's own title, naming the new document it shows maximised.
    EXPECT_EQ(BaseCaption, "Quenvale Word Processor");
    EXPECT_EQ(Caption, "Quenvale Word Processor - [" + DocName + "]");
    EXPECT_TRUE(Shown);
    EXPECT_EQ(StatusBarChecked, 1);
    EXPECT_EQ(RulerChecked, 0);
    EXPECT_EQ(MenuFirst, "&File");
    EXPECT_EQ(Sounds, (std::vector<int32_t>{200, -220}));   // the exit sound plays to its end
    EXPECT_EQ(MainForm(), nullptr);
    EXPECT_EQ(DocDispatcher(), nullptr);
}

TEST_F(StartUpIsolated, StartUpInstallsEveryHookOfTheList) {
    // The list is checked where the program checks it: when start-up is done.
    // Every field of the hook tables holds an answer then too (or is marked as
    // filled later by its window).
    std::vector<std::string> Missing = {"not checked"}, Empty = {"not checked"};
    bool Checked = false, HelpCommandsThere = false;
    ProgramParts().StartupDone = [&] {
        Missing = MissingStartupHooks();
        Empty = EmptyHookFields();
        Checked = CheckStartupHooks();
        HelpCommandsThere = !CommandManager().GroupMissingFor(101220);
    };
    Run({});
    EXPECT_EQ(Missing, std::vector<std::string>{});
    EXPECT_EQ(Empty, std::vector<std::string>{});
    EXPECT_TRUE(Checked);
    EXPECT_TRUE(HelpCommandsThere);
    // Shut-down takes the process-wide ones away again.
    EXPECT_FALSE(IdleWork().SafeCopyPass);
    EXPECT_FALSE(IdleWork().BackupPass);
    EXPECT_FALSE(IdleWork().HasTimerStep(tmDocumentUpkeep));
    EXPECT_FALSE(FaultHandlerInstalled());
    EXPECT_FALSE(EmergencyHooks().SaveAs);
}

TEST_F(StartUpIsolated, CommandLineDocumentsOpenInOrder) {
    const std::string A = WriteRtf("a.rtf", "a"), B = WriteRtf("b.rtf", "b");
    std::vector<std::string> Names;
    std::vector<QWidget*> ChildWidgets, DocWindows;
    std::string ActiveName;
    ProgramParts().StartupDone = [&] {
        for (TDoc* Doc : DocDispatcher()->Documents()) {
            Names.push_back(Doc->DocFileName);
            DocWindows.push_back(Doc->Window);
        }
        // Each document is its own MDI child of the frame, the last one in front.
        // The client area holds the MDI area between the status bar and the Document Bar.
        auto* Area = MainForm()->Widget()->findChild<QMdiArea*>();
        ASSERT_NE(Area, nullptr);
        for (QMdiSubWindow* Sub : Area->subWindowList()) ChildWidgets.push_back(Sub->widget());
        if (TDoc* Active = MainForm()->ActiveChildDoc()) ActiveName = Active->DocFileName;
    };
    Run({A, B});
    EXPECT_EQ(Names, (std::vector<std::string>{A, B}));
    ASSERT_EQ(ChildWidgets.size(), 2u);
    EXPECT_NE(DocWindows[0], nullptr);
    EXPECT_EQ(ChildWidgets, DocWindows);
    EXPECT_EQ(ActiveName, B);
}

// Text whose font the file does not name is Times New Roman in a window, as it is
// when the same file is laid out without one: the default font is set once the
// fonts exist, though the document engine started earlier in the start-up.
TEST_F(StartUpIsolated, TextWithoutANamedFontIsTimesNewRoman) {
    const std::string Path = Scratch.File("plain.rtf");
    WriteFile(Path, "{\\rtf1\\ansi hello\\par}");
    int32_t Font = -1, Times = -2;
    ProgramParts().StartupDone = [&] {
        Times = FontManager().TimesFont;
        for (TDoc* Doc : DocDispatcher()->Documents())
            if (Doc->DocFileName == Path) Font = Doc->GetParCharFormat(0, 0)[csFont];
    };
    Run({Path});
    EXPECT_GE(Times, 0);
    EXPECT_EQ(Font, Times);
    EXPECT_EQ(DefaultCharFormat[csFont], Times);
}

TEST_F(StartUpIsolated, AHandOverOrAOneOffTaskEndsTheStartSilently) {
    ProgramParts().HandOverToRunningInstance = [] { return true; };
    const auto Steps = Run({WriteRtf("a.rtf", "a")});
    EXPECT_EQ(std::find(Steps.begin(), Steps.end(), "CreateMainForm"), Steps.end());
    EXPECT_EQ(Steps.back(), "RemoveTempFiles");
    EXPECT_TRUE(Script->Questions.empty());
}

TEST_F(StartUpIsolated, AssociationAndUninstallSwitchesDoNothingInAPortableCopy) {
    bool Uninstalled = false;
    ProgramParts().UninstallProgram = [&] { Uninstalled = true; };
    EXPECT_EQ(Run({"-ui"}), FullOrder);
    EXPECT_FALSE(Uninstalled);
}

// Errors of the settings, ZIP and encryption code reach the user as message
// boxes while the program runs, and the hooks go again at its end.
TEST_F(StartUpIsolated, SettingsAndFileErrorsAreShownToTheUser) {
    const std::string Missing = Scratch.File("none.ini");
    ProgramParts().StartupDone = [] { ShowErrorFeedback("Cannot open file \"broken.cod\"."); };
    RunProgram({"-lsi", "-dss", "-sfn", Missing, "-sd"});
    EXPECT_EQ(QuestionTexts(),
              (std::vector<std::string>{"Cannot open file \"" + Missing + "\".", "Cannot open file \"broken.cod\"."}));
    EXPECT_FALSE(OptionsHolder().Hooks.ShowError) << "the hook outlived the program";
}

// Changed options reach the main window while the program runs.
TEST_F(StartUpIsolated, ChangedOptionsReachTheMainWindow) {
    bool Relayout = false;
    ProgramParts().StartupDone = [&Relayout] {
        MainForm()->RelayoutAllPending = false;
        OptionsHolder().ApplyOptions();
        Relayout = MainForm()->RelayoutAllPending;
    };
    Run({});
    EXPECT_TRUE(Relayout);
    EXPECT_FALSE(OptionsHolder().Hooks.OptionsApplied);
}

TEST_F(StartUpIsolated, AFailureDuringStartUpIsShownAndTheEndStepsStillRun) {
    ProgramParts().CreateFindReplaceForm = [] { throw Exception("No window"); };
    const auto Steps = Run({});
    EXPECT_EQ(QuestionTexts(), std::vector<std::string>{"Exception:\rNo window"});
    EXPECT_EQ(std::find(Steps.begin(), Steps.end(), "MessageLoop"), Steps.end());
    EXPECT_EQ(Steps.back(), "RemoveTempFiles");
    EXPECT_EQ(MainForm(), nullptr);
}

} // namespace
} // namespace qv::test
