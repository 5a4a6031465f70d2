// The update check: version numbers, the update file from a local HTTPS server
// shown newest first, the beta offers, "Update >" opening the release page, the
// monthly reminder at close, and the post-update copy of shared files with
// its guard against paths that lead out of their folders.
#include "tests/foundation/WindowTestSupport.h"
#include "tests/shell/LocalHttpsServer.h"
#include "tests/shell/ShellTestSupport.h"

#include "foundation/DialogSupport.h"
#include "foundation/SystemServices.h"
#include "platform/Shell.h"
#include "shell/CheckForUpdate.h"
#include "shell/CheckUpdateForm.h"
#include "commands/HelpCommands.h"
#include "shell/MainForm.h"

#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include <cstring>
#include <cstdio>
#include <filesystem>

namespace qv::test {
namespace QV_FILE_NS {

TEST(UpdateVersions, DottedTextsBecomeNumbers) {
    const struct {
        const char* Text;
        int64_t Number;
    } Cases[] = {{"1.0.3.0", 10003000}, {"4.1.5.0", 40105000}, {"1.0.3.1", 10003001}, {"1.2", 10200000},
                 {"1.0.3.0.7", 10003007}, {"2.10.99.5", 21099005}, {"", 0}, {"x.1", 100000}, {"3b.1", 30100000}};
    for (const auto& C : Cases) EXPECT_EQ(VersionToNumber(C.Text), C.Number) << C.Text;
    // The running version is kept both as text and as a number, so the two constants have to be
    // changed together.
    EXPECT_EQ(VersionToNumber(UpdateProgramVersion), UpdateProgramVersionNumber);
    // Absurd parts saturate instead of overflowing.
    EXPECT_GT(VersionToNumber("99999999999999.1"), VersionToNumber("999.1"));
}

const char* const ThreeReleases =
    "[General]\r\nUpdate_Count=3\r\nUpdate_URL=downloads/quenvale-1.0.5.0.html\r\n\r\n"
    "[Update_1]\r\nVersion=1.0.2.0\r\nRelease_Date=20240105\r\nDetails=Old fix\r\n\r\n"
    "[Update_2]\r\nVersion=1.0.4.0\r\nRelease_Date=20240601\r\nDetails=New dialog||Faster saving\r\n\r\n"
    "[Update_3]\r\nVersion=1.0.5.0\r\nRelease_Date=20241231\r\nDetails=Smaller files\r\n";

// Parsing keeps all three releases; it is NewerReleases that drops those not above the running
// version and puts the rest in descending order.
TEST(UpdateFile, NewerReleasesComeNewestFirst) {
    const TUpdateInfo Info = ParseUpdateInfo(ThreeReleases);
    ASSERT_EQ(Info.Releases.size(), 3u);
    const TUpdateOffer Offer = NewerReleases(Info);
    EXPECT_EQ(Offer.Latest, "1.0.5.0");
    // A release is a heading, a dashed line and its details, with an empty line between two
    // releases and nothing after the last. The dates go through ReleaseDateText here too, so the
    // comparison does not depend on how a date is written.
    EXPECT_EQ(Offer.Text, "Version 1.0.5.0 (released on " + ReleaseDateText(20241231) +
                              ")\r\n-------\r\nSmaller files\r\n\r\nVersion 1.0.4.0 (released on " +
                              ReleaseDateText(20240601) + ")\r\n-------\r\nNew dialog\r\nFaster saving");
    EXPECT_FALSE(Has(Offer.Text, "1.0.2.0"));
    // Nothing newer: nothing offered.
    EXPECT_TRUE(NewerReleases(ParseUpdateInfo("[General]\nUpdate_Count=1\n[Update_1]\nVersion=1.0.3.0\n")).Latest.empty());
    // The count is bounded, and missing sections give the defaults.
    const TUpdateInfo Huge = ParseUpdateInfo("[General]\nUpdate_Count=2000000000\n");
    // Two billion sections are announced and none is there: the parser stops at MaxUpdateSections
    // instead of building a list of the announced length.
    EXPECT_EQ(Huge.Releases.size(), size_t(MaxUpdateSections));
    // The entries made for missing sections have a version that is not above the running one, so
    // they lead to no offer.
    EXPECT_TRUE(NewerReleases(Huge).Latest.empty());
}

TEST(UpdateFile, AddressesStayOnTheirServers) {
    // There is no fixture to clean up here, so the global Options are copied and put back on the
    // last line. The checks in between are EXPECTs, which go on after a failure, so that line is
    // reached then too.
    TOptions Saved = Options;
    Options.Internal.UpdateHost = "127.0.0.1:4443";
    EXPECT_EQ(UpdatePageAddress("downloads/a.html"), "https://127.0.0.1:4443/downloads/a.html");
    EXPECT_EQ(UpdatePageAddress("/downloads/a.html"), "https://127.0.0.1:4443/downloads/a.html");
    // An address that names another server is not followed: the result falls back to the root page
    // of the update host. The blank and the quote in the next case lead to the same fallback.
    EXPECT_EQ(UpdatePageAddress("https://elsewhere.example/x"), "https://127.0.0.1:4443/");
    EXPECT_EQ(UpdatePageAddress("a b\"c"), "https://127.0.0.1:4443/");
    // The host setting may carry a port, as above, but no path. Such a value is replaced as a
    // whole by the default host.
    Options.Internal.UpdateHost = "evil.example/path";
    EXPECT_EQ(UpdateServerHost(), DefaultUpdateHost);
    Options.Internal.WebSite = "http://www.example.org/";
    EXPECT_EQ(WebSiteAddress(), DefaultWebSite);
    // With https the configured site is accepted, unlike the http one before it. The page path and
    // the running version follow its closing slash.
    Options.Internal.WebSite = "https://www.example.org/q/";
    EXPECT_EQ(ReleaseNotesAddress(), "https://www.example.org/q/en/news/release_notes.php?v=1.0.3.0");
    Options = Saved;
}

// Records in Opened and Sounds what would otherwise reach the desktop and the sound player. Opened
// keeps growing during a test, so a test with several passes clears it itself.
class UpdateCheck : public TShellFixture {
protected:
    TLocalHttpsServer Server;
    std::vector<std::string> Opened;
    std::vector<int32_t> Sounds;
    void SetUp() override {
        TShellFixture::SetUp();
        std::string Error;
        // GTEST_SKIP leaves SetUp at this point, so the redirections below are not installed and
        // the test body does not run, but TearDown still does.
        if (!Server.Start(Scratch.Path(), Error)) GTEST_SKIP() << Error;
        Options.Internal.UpdateHost = Server.Host();
        // Returning true reports the page as opened without a browser being started.
        SetDesktopOpener([this](const std::string& Url) {
            Opened.push_back(Url);
            return true;
        });
        EventSoundPlayer() = [this](int32_t Event) { Sounds.push_back(Event); };
        // Left-overs from an earlier test would spoil the later check that nothing waits to run at
        // exit.
        PendingProgram.clear();
        PendingProgramArgs.clear();
    }
    void TearDown() override {
        // Both callbacks hold a pointer to this fixture, so they have to go before it is
        // destroyed.
        EventSoundPlayer() = nullptr;
        SetDesktopOpener(nullptr);
        Server.Stop();
        TShellFixture::TearDown();
    }
    // The path has to be the one the window asks for, which the first window test compares with
    // the request received. A second call replaces the text served.
    void Serve(const std::string& Text) { Server.Resources["/update_quenvale_en.txt"] = {QByteArray::fromStdString(Text)}; }
    static std::string Shown(QLabel* Label) { return Label->text().toStdString(); }
};

TEST_F(UpdateCheck, TwoNewerReleasesAreListedAndUpdateOpensTheReleasePage) {
    Serve(ThreeReleases);
    TCheckUpdateForm Form;
    Form.show();
    // The handler is called directly, and the download is finished when it returns, so the checks
    // can follow at once without running an event loop.
    Form.ContinueBtnClick();
    ASSERT_EQ(Server.Requests.size(), 1u);
    EXPECT_EQ(Server.Requests[0].Path, "/update_quenvale_en.txt");
    EXPECT_TRUE(Form.isVisible());
    // The same window changes over from asking to showing: Lbl1 and ContinueBtn give way to
    // UpdtBtn and MoreBtn.
    EXPECT_FALSE(Form.Lbl1->isVisible());
    EXPECT_FALSE(Form.ContinueBtn->isVisible());
    EXPECT_TRUE(Form.UpdtBtn->isVisible());
    EXPECT_TRUE(Form.MoreBtn->isVisible());
    EXPECT_EQ(Shown(Form.Lbl2), "Version 1.0.5.0 of Quenvale is available.\nCompared to your current version of "
                                "Quenvale, this latest version of Quenvale contains the following changes:");
    const std::string Memo = Form.DetailsMemo->toPlainText().toStdString();
    // With start position 0, rfind can match at the very beginning only, which makes this a
    // starts-with check.
    EXPECT_EQ(Memo.rfind("Version 1.0.5.0 (released on ", 0), 0u);
    EXPECT_LT(Memo.find("Smaller files"), Memo.find("Version 1.0.4.0"));
    EXPECT_FALSE(Has(Memo, "1.0.2.0"));
    EXPECT_EQ(Form.CloseBtn->text().toStdString(), "Cancel");
    EXPECT_EQ(Sounds, std::vector<int32_t>{1002});
    EXPECT_TRUE(Script->Questions.empty());
    EXPECT_TRUE(Form.grab().save(ScreenshotPath("check-for-updates.png")));

    // The order of the two clicks is the order in Opened: the release notes from the web site,
    // then the release page.
    Form.MoreBtnClick();
    Form.UpdtBtnClick();
    ASSERT_EQ(Opened.size(), 2u);
    EXPECT_EQ(Opened[0], std::string(DefaultWebSite) + "en/news/release_notes.php?v=1.0.3.0");
    // The relative Update_URL is joined to the host from which the list was fetched.
    EXPECT_EQ(Opened[1], "https://" + Server.Host() + "/downloads/quenvale-1.0.5.0.html");
    EXPECT_EQ(Form.ModalResult(), mrOk);
    EXPECT_FALSE(Form.isVisible());
    // Nothing was fetched besides the list, and nothing waits to run at exit.
    EXPECT_EQ(Server.Requests.size(), 1u);
    EXPECT_TRUE(PendingProgram.empty());
    EXPECT_TRUE(PendingProgramArgs.empty());
}

TEST_F(UpdateCheck, WithoutNewerReleaseTheBetaIsOfferedOrTheVersionIsLatest) {
    const struct {
        const char* Beta;
        int Reply;
        const char* Question;
        std::vector<std::string> Opened;
    } Cases[] = {
        {"1.0.3.1", mrYes,
         "You are using the latest public version of Quenvale.\r\rBut a new beta version of Quenvale - 1.0.3.1 - is "
         "available for download from our site.\r\rWould you like to visit the Betatesting page of the Quenvale site "
         "for information on this new beta version?",
         {"https://www.example.invalid/beta/"}},
        {"1.0.3.1", mrNo, nullptr, {}},
        {"1.0.3.0", mrOk, "You are using the latest version of Quenvale.\r\rPlease try checking at a later date.", {}},
    };
    for (const auto& C : Cases) {
        Opened.clear();
        Serve(std::string("[General]\nUpdate_Count=0\nBeta_Version=") + C.Beta +
              "\nBeta_URL=https://www.example.invalid/beta/\n");
        // Answer begins a new script, so the number of questions checked below is that of this
        // pass alone.
        Answer({C.Reply});
        TCheckUpdateForm Form;
        Form.show();
        Form.ContinueBtnClick();
        ASSERT_EQ(Script->Questions.size(), 1u) << C.Beta;
        if (C.Question) {
            EXPECT_EQ(Script->Questions[0].Text, C.Question);
        }
        EXPECT_EQ(Opened, C.Opened) << C.Beta;
        EXPECT_FALSE(Form.isVisible());
        // The window ends with mrCancel in all three cases, even after Yes; mrOk is the result of
        // the Update button.
        EXPECT_EQ(Form.ModalResult(), mrCancel);
    }
}

TEST_F(UpdateCheck, BetaPageFromTheNetworkMustBeAWebAddress) {
    // The version is newer, so the question comes and is answered with Yes. It is the address, a
    // local path, that is turned down, and no second message follows.
    Serve("[General]\nUpdate_Count=0\nBeta_Version=1.0.4.0\nBeta_URL=/usr/bin/xterm\n");
    Answer({mrYes});
    TCheckUpdateForm Form;
    Form.show();
    Form.ContinueBtnClick();
    EXPECT_EQ(Script->Questions.size(), 1u);
    EXPECT_TRUE(Opened.empty());
}

TEST_F(UpdateCheck, ServerOutOfReachAsksAndClosesTheWindow) {
    Server.Stop();
    // The test counts on nothing listening at port 1, so that the connection fails.
    Options.Internal.UpdateHost = "127.0.0.1:1";
    Answer({mrAbort});
    TCheckUpdateForm Form;
    Form.show();
    Form.ContinueBtnClick();
    ASSERT_EQ(Script->Questions.size(), 1u);
    // Just the start of the message is compared, with host and port as set above; the text after
    // it is left open.
    EXPECT_EQ(Script->Questions[0].Text.rfind("Cannot connect to the remote host 127.0.0.1:1.", 0), 0u);
    EXPECT_FALSE(Form.isVisible());
    EXPECT_EQ(Form.ModalResult(), mrCancel);
}

TEST_F(UpdateCheck, ReminderCheckBoxIsTheReminderBit) {
    // The window takes the flag over when it is made and has written it back by the time it is
    // destroyed. The inner blocks bring about both steps without showing it.
    Options.Internal.Flags = 0x139F0;
    {
        TCheckUpdateForm Form;
        EXPECT_TRUE(Form.AutoBx->isChecked());
        Form.AutoBx->setChecked(false);
    }
    // Only the reminder bit may change; the other bits of the value have to survive.
    EXPECT_EQ(Options.Internal.Flags, 0x139F0 & ~UpdateReminderFlag);
    {
        TCheckUpdateForm Form;
        EXPECT_FALSE(Form.AutoBx->isChecked());
        Form.AutoBx->setChecked(true);
    }
    EXPECT_EQ(Options.Internal.Flags, 0x139F0);
}

TEST_F(UpdateCheck, ReminderAtCloseComesAfterThirtyDays) {
    if (!HttpsSupported()) GTEST_SKIP() << "no TLS support";
    // The hook is global to the program, so the old one is kept and put back at the end.
    const std::function<void()> SavedHook = MainFormHooks().RunDueUpdateCheck;
    TProgramParts Parts;
    InstallUpdateCheck(Parts);
    ASSERT_TRUE(bool(MainFormHooks().RunDueUpdateCheck));
    EXPECT_TRUE(bool(Parts.FinishUpdate));
    const int32_t Today = TodayDayCount();
    // 29 and 30 days lie on the two sides of the limit. The 45-day case is well past it but has
    // the reminder bit cleared.
    const struct {
        int32_t DaysAgo;
        int32_t Flags;
        bool Offered;
    } Cases[] = {{29, 0x139F0, false}, {30, 0x139F0, true}, {45, 0x139F0 & ~UpdateReminderFlag, false}};
    for (const auto& C : Cases) {
        Options.Internal.LastChkForUpd = Today - C.DaysAgo;
        Options.Internal.Flags = C.Flags;
        EXPECT_EQ(AutoUpdateCheckDue(), C.Offered) << C.DaysAgo;
        bool Shown = false;
        // The callback has to be waiting before the hook runs, because the check shows its window
        // and has to have it closed before it returns.
        if (C.Offered)
            WhenShown<TCheckUpdateForm>([&](TCheckUpdateForm* Form) {
                Shown = true;
                Form->CloseBtn->click();
            });
        MainFormHooks().RunDueUpdateCheck();
        EXPECT_EQ(Shown, C.Offered) << C.DaysAgo;
        // Showing the window counts as a check: the day becomes Today although it was closed
        // without asking the server. Where no reminder came, the old day stays and the interval
        // goes on running.
        EXPECT_EQ(Options.Internal.LastChkForUpd, C.Offered ? Today : Today - C.DaysAgo);
    }
    MainFormHooks().RunDueUpdateCheck = SavedHook;
    RemoveHelpCommands();
}

// ---------------------------------------------------------------------------
// After an update

TEST(UpdateLog, SectionsHeadersAndBrokenLines) {
    // A stamp is written as the eight bytes of a double in memory order, two hex digits for each,
    // after a "*". The digits are upper case here and lower case in HeaderOf below, and both have
    // to be understood.
    double Stamp = 45000.5;
    uint8_t Bytes[8];
    std::memcpy(Bytes, &Stamp, 8);
    std::string Header = "*";
    for (uint8_t B : Bytes) {
        char Pair[3];
        std::snprintf(Pair, sizeof Pair, "%02X", B);
        Header += Pair;
    }
    // Lines before the first header belong to no section and are dropped; empty lines are skipped.
    // A "*" line without a valid stamp ends the section, so /p/c.txt after it is dropped too
    // instead of joining the first one. Bare line feeds are accepted beside CR LF.
    const std::string Text = "stray line\r\n" + Header + "\r\n/p/a.txt\r\n\r\n/p/b.txt !\r\n*not a header\r\n/p/c.txt\r\n" +
                             "*" + std::string(16, '0') + "\n/p/d.txt\n";
    const std::vector<TUpdateLogSection> Sections = ParseUpdateLog(Text);
    ASSERT_EQ(Sections.size(), 2u);
    EXPECT_EQ(Sections[0].Stamp, 45000.5);
    // The " !" mark is still part of the path at this stage; its meaning shows in the FinishUpdate
    // test.
    EXPECT_EQ(Sections[0].Paths, (std::vector<std::string>{"/p/a.txt", "/p/b.txt !"}));
    EXPECT_EQ(Sections[1].Stamp, 0.0);
    EXPECT_EQ(Sections[1].Paths, std::vector<std::string>{"/p/d.txt"});
}

// Builds the two forms in which stamps reach FinishUpdate: hex text in the log and raw bytes at
// the start of an install_stamp file.
class FinishUpdateTest : public TShellFixture {
protected:
    static std::string HeaderOf(double Stamp) {
        uint8_t Bytes[8];
        std::memcpy(Bytes, &Stamp, 8);
        std::string Header = "*";
        for (uint8_t B : Bytes) {
            char Pair[3];
            std::snprintf(Pair, sizeof Pair, "%02x", B);
            Header += Pair;
        }
        return Header;
    }
    static void WriteStamp(const std::string& Path, double Stamp) {
        std::string Bytes(8, '\0');
        std::memcpy(Bytes.data(), &Stamp, 8);
        // The extra text makes sure that reading a stamp uses the first eight bytes and ignores
        // what follows.
        WriteFile(Path, Bytes + "rest");
    }
};

TEST_F(FinishUpdateTest, NewerSectionsAreCopiedAndPathsOutsideAreSkipped) {
    // A portable scratch copy: kinds 0, 3 and 4 are the scratch folder itself.
    const std::string Shared = GetDataFolder(0), Hidden = GetDataFolder(1), Public = GetDataFolder(2),
                      User = GetDataFolder(3), Docs = GetDataFolder(4);
    CreateFolderTree(Public + "Templates/");
    CreateFolderTree(Hidden);
    WriteFile(Public + "Templates/Letter.rtf", "new letter");
    WriteFile(Public + "Templates/Mine.rtf", "new mine");
    WriteFile(Public + "Templates/Fresh.rtf", "fresh");
    WriteFile(Public + "Old.rtf", "old");
    // This folder lies beside the Public folder, and the log reaches it in two ways: through ".."
    // and through the symbolic link made inside Public.
    const std::string Outside = Scratch.File("outside/");
    CreateFolderTree(Outside);
    WriteFile(Outside + "secret.txt", "secret");
    std::filesystem::create_directory_symlink(Outside, Public + "Linked");
    CreateFolderTree(Docs + "Templates/");
    WriteFile(Docs + "Templates/Mine.rtf", "the user's own");
    // The shared stamp 45000 is above the user's 44000, so an update is due. The sections of the
    // log are measured against the user's stamp: 43000 is passed over, 44500 is carried out.
    WriteStamp(Hidden + "install_stamp", 45000.0);
    WriteStamp(User + "install_stamp", 44000.0);
    WriteFile(Hidden + "Shared.dat", "shared data");
    // The " !" mark protects a file the user already has: Mine.rtf stays as it is, while
    // Fresh.rtf, which is not there yet, is copied. Of the last four lines, three lead out of
    // Public, and Missing.rtf is listed without existing.
    WriteFile(Shared + "Update.log",
              HeaderOf(43000.0) + "\r\n" + Public + "Old.rtf\r\n" +                 // older than the user's stamp
                  HeaderOf(44500.0) + "\r\n" + Public + "Templates/Letter.rtf\r\n" +
                  Public + "Templates/Mine.rtf !\r\n" + Public + "Templates/Fresh.rtf !\r\n" +
                  Public + "../outside/secret.txt\r\n" + Public + "Linked/secret.txt\r\n" +
                  "/etc/hostname\r\n" + Public + "Templates/Missing.rtf\r\n");
    Answer({mrOk});
    FinishUpdate();
    EXPECT_EQ(ReadFile(Docs + "Templates/Letter.rtf"), "new letter");
    EXPECT_EQ(ReadFile(Docs + "Templates/Mine.rtf"), "the user's own");
    EXPECT_EQ(ReadFile(Docs + "Templates/Fresh.rtf"), "fresh");
    EXPECT_FALSE(FileExists(Docs + "Old.rtf"));
    EXPECT_FALSE(FolderExists(Docs + "Linked"));
    EXPECT_EQ(ReadFile(Outside + "secret.txt"), "secret");
    EXPECT_FALSE(FileExists(Docs + "Templates/Missing.rtf"));
    EXPECT_FALSE(FileExists(Docs + "hostname"));
    // The hidden folder came to the user, with the shared stamp.
    EXPECT_EQ(ReadFile(User + "Shared.dat"), "shared data");
    // Taking over the shared stamp is what lets the next start find nothing to do.
    EXPECT_EQ(ReadInstallStamp(User + "install_stamp"), 45000.0);
    // The refused paths are gathered in one warning instead of a question for each.
    ASSERT_EQ(Script->Questions.size(), 1u);
    EXPECT_EQ(Script->Questions[0].Kind, mkWarning);
    EXPECT_TRUE(Has(Script->Questions[0].Text, Public + "../outside/secret.txt"));
    EXPECT_TRUE(Has(Script->Questions[0].Text, Public + "Linked/secret.txt"));
    EXPECT_FALSE(Has(Script->Questions[0].Text, "Letter.rtf"));

    // A second start finds the stamps equal and copies nothing.
    WriteFile(Docs + "Templates/Letter.rtf", "edited by the user");
    // No reply is prepared, as this run has to get by without a question.
    Answer({});
    FinishUpdate();
    EXPECT_EQ(ReadFile(Docs + "Templates/Letter.rtf"), "edited by the user");
    EXPECT_TRUE(Script->Questions.empty());
}

} // namespace QV_FILE_NS
} // namespace qv::test
