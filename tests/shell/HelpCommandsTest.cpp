// The help commands: the help pages through the help index, the web pages of
// the address table and the help desk, the update check's command and the
// About box, run through the command manager with a recording browser.
#include "tests/foundation/WindowTestSupport.h"
#include "tests/shell/ShellTestSupport.h"

#include "commands/Command.h"
#include "commands/HelpCommands.h"
#include "foundation/DialogSupport.h"
#include "platform/HttpFetch.h"
#include "platform/Shell.h"
#include "shell/AboutForm.h"
#include "shell/CheckForUpdate.h"
#include "shell/CheckUpdateForm.h"
#include "shell/Help.h"
#include "shell/LinkFollowing.h"
#include "shell/MainForm.h"

#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <filesystem>

namespace qv::test {
namespace QV_FILE_NS {

class HelpCommands : public TShellFixture {
protected:
    std::vector<std::string> Opened;
    std::vector<int32_t> Sounds;
    std::function<void()> SavedDueCheck;
    void SetUp() override {
        TShellFixture::SetUp();
        SavedDueCheck = MainFormHooks().RunDueUpdateCheck;
        FreeHelpManager();
        SetDesktopOpener([this](const std::string& Url) {
            Opened.push_back(Url);
            return true;
        });
        EventSoundPlayer() = [this](int32_t Event) { Sounds.push_back(Event); };
        TProgramParts Parts;
        InstallUpdateCheck(Parts);
    }
    void TearDown() override {
        RemoveHelpCommands();
        MainFormHooks().RunDueUpdateCheck = SavedDueCheck;
        EventSoundPlayer() = nullptr;
        SetDesktopOpener(nullptr);
        FreeHelpManager();
        TShellFixture::TearDown();
    }
    // Runs one command as a click would, with the help manager's three-second
    // guard out of the way.
    std::vector<std::string> Run(int32_t Id) {
        Opened.clear();
        FreeHelpManager();
        CommandManager().ExecuteCommand(Id);
        return Opened;
    }
};

TEST_F(HelpCommands, EachCommandOpensItsAddress) {
    Options.Internal.WebSite = "https://www.example.org/q/";
    const std::string Help = DefaultHelpSite, Web = "https://www.example.org/q/";
    const struct {
        int32_t Id;
        std::string Address;   // empty: opens nothing
    } Cases[] = {{100000, Help},
                 {100070, Help + "hotkeys.htm"},
                 {100090, Web + "en/support/"},
                 {101120, Web},
                 {101121, Web + "en/news/"},
                 {101122, Web + "en/social/facebook/"},
                 {101123, Web + "en/social/twitter/"},
                 {101124, Web + "en/social/youtube/"},
                 {101125, Web + "en/tips/"},
                 {101126, ""},    // a table row without a page
                 {100060, ""},    // a help id the index lacks
                 {101000, ""}};
    for (const auto& C : Cases) {
        EXPECT_FALSE(CommandManager().GroupMissingFor(C.Id)) << C.Id;
        EXPECT_TRUE(CommandManager().IsEnabled(C.Id)) << C.Id;
        const std::vector<std::string> Got = Run(C.Id);
        EXPECT_EQ(Got, C.Address.empty() ? std::vector<std::string>{} : std::vector<std::string>{C.Address}) << C.Id;
    }
    // The table has 81 rows, one for each id from 101120 on.
    EXPECT_EQ(std::string(WebPagePath(5)), "en/tips/");
    EXPECT_EQ(std::string(WebPagePath(80)), "");
    EXPECT_EQ(HelpCommandAddress(101201), "");
}

TEST_F(HelpCommands, HelpPagesPlayTheHelpEventAndAboutPlaysItsOwn) {
    Run(100070);
    EXPECT_EQ(Sounds, std::vector<int32_t>{8300});
    Sounds.clear();
    Opened.clear();
    bool Shown = false;
    WhenShown<TAboutForm>([&](TAboutForm* Form) {
        Shown = true;
        Form->OkBtn->click();
    });
    CommandManager().ExecuteCommand(101220);
    EXPECT_TRUE(Shown);
    EXPECT_EQ(Sounds, std::vector<int32_t>{9000});
    EXPECT_TRUE(Opened.empty());
}

TEST_F(HelpCommands, CheckForUpdatesRunsTheWindowWhenSecureConnectionsWork) {
    EXPECT_EQ(CommandManager().IsEnabled(101210), HttpsSupported());
    if (!HttpsSupported()) return;
    Options.Internal.LastChkForUpd = TodayDayCount() - 100;
    bool Shown = false;
    WhenShown<TCheckUpdateForm>([&](TCheckUpdateForm* Form) {
        Shown = true;
        Form->CloseBtn->click();
    });
    CommandManager().ExecuteCommand(101210);
    EXPECT_TRUE(Shown);
    EXPECT_EQ(Options.Internal.LastChkForUpd, TodayDayCount());
    // Without the services nothing is enabled that cannot run.
    HelpCommandServices().UpdateCheckAvailable = nullptr;
    EXPECT_FALSE(CommandManager().IsEnabled(101210));
}

// A desktop without a browser: its opener starts, complains and ends with an
// error. Help, Hot Keys and QuenTips then say so (and put the address on the
// clipboard) instead of doing nothing; a desktop that opens the page says nothing.
TEST_F(HelpCommands, ADesktopWithoutABrowserIsReported) {
    SetDesktopOpener(nullptr);   // the program's own opener, which runs xdg-open
    TFakeDesktopOpener Desktop(Scratch.Path(), 3);
    ConnectLinksToShell();        // errors of links show as the program shows them
    struct TLinksReset {
        ~TLinksReset() { DisconnectLinksFromShell(); }
    } LinksReset;
    for (int32_t Id : {100000, 100070, 101125}) {
        SCOPED_TRACE(Id);
        Answer({mrOk});
        FreeHelpManager();
        CommandManager().ExecuteCommand(Id);
        ASSERT_TRUE(QTest::qWaitFor([this] { return !Script->Questions.empty(); }, 10000)) << "nothing was said";
        EXPECT_EQ(Script->Questions[0].Text.rfind("Error launching Web browser.", 0), 0u) << Script->Questions[0].Text;
        EXPECT_EQ(Script->Questions[0].Kind, mkError);
    }
    const std::string Opened = Desktop.Opened();
    EXPECT_EQ(std::count(Opened.begin(), Opened.end(), '\n'), 3) << Opened;

    // A desktop that opens the page says nothing, then or when its opener ends.
    Desktop.SetExitStatus(0);
    Answer({});
    FreeHelpManager();
    CommandManager().ExecuteCommand(100000);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Desktop.Opened().size() > Opened.size(); }, 10000));
    EXPECT_FALSE(QTest::qWaitFor([this] { return !Script->Questions.empty(); }, 1000));
}

} // namespace QV_FILE_NS
} // namespace qv::test
