// Help pages: the index, F1 of forms (with the active page of a paged form),
// the three-second guard, ids without a page, the help site setting and the
// hot-key manager's help hook. The browser is a recording stand-in.
#include "tests/shell/ShellTestSupport.h"

#include "commands/HotKeys.h"
#include "foundation/BaseForm.h"
#include "foundation/DialogSupport.h"
#include "foundation/Pictures.h"
#include "platform/Shell.h"
#include "shell/Help.h"
#include "shell/ProgramSounds.h"
#include "shell/Sounds.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTabWidget>

namespace qv::test {
namespace QV_FILE_NS {

// Fixture that joins the two ends of the help path: a form's F1 goes in through the form services'
// hook, and what comes out is recorded as addresses in Opened and event numbers in Sounds. Each
// test starts and ends with the help manager freed, so a page opened by one test cannot hold back
// the next through the three-second guard.
class Help : public test::TShellFixture {
protected:
    std::vector<std::string> Opened;
    std::vector<int32_t> Sounds;
    void SetUp() override {
        TShellFixture::SetUp();
        FreeHelpManager();
        // Returning true reports the page as opened, so no browser starts and the manager sees a
        // success.
        SetDesktopOpener([this](const std::string& Url) {
            Opened.push_back(Url);
            return true;
        });
        EventSoundPlayer() = [this](int32_t Event) { Sounds.push_back(Event); };
        FormServices().ShowHelpTopic = [](int32_t Topic) { HelpManager().ShowHelpTopic(Topic); };
    }
    // The recorders capture this fixture, so they are taken out before it is destroyed; a hook
    // left in place would write to dead vectors.
    void TearDown() override {
        FormServices().ShowHelpTopic = nullptr;
        EventSoundPlayer() = nullptr;
        SetDesktopOpener(nullptr);
        FreeHelpManager();
        TShellFixture::TearDown();
    }
    // sendEvent delivers the key before it returns, straight to the form, so a test can check the
    // results on the next line and the form needs neither to be shown nor to have the focus.
    static void PressF1(QWidget* Form) {
        QKeyEvent Press(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
        QApplication::sendEvent(Form, &Press);
    }
    static std::string Page(const std::string& Name) { return std::string(DefaultHelpSite) + Name; }
};

TEST_F(Help, IndexHasAPageForEveryIdOfItsTable) {
    TNameList Entries;
    const TPackedBlock Index = HelpIndexResource();
    FillListFromPackedStrings(Index.Data, Index.Size, Entries);
    EXPECT_EQ(Entries.size(), 160u);
    // An empty Page means the id has no page. Neighbouring ids may share a page (4000 and 4002) or
    // lack one (4003), and an entry may carry an anchor, as 15010 does.
    const struct {
        int32_t Id;
        const char* Page;
    } Cases[] = {{2500, "_doc_formats.htm"},      {4000, "_page_settings.htm"},   {4002, "_page_settings.htm"},
                 {4003, ""},                      {15010, "lists_2.htm#_2_3"},    {20022, "overused_words.htm"},
                 {23000, "_sound_settings.htm"},  {24005, "_spellcheck_settings.htm"},
                 {37633, "table_formatting.htm"}, {218505, "_xe_new.htm"},        {300000, "hotkeys_cursor.htm"},
                 // The Varodu Vizo's page is named after the feature, as the other pages are.
                 {218000, "varodu_vizo.htm"},
                 {0, ""}};
    for (const auto& C : Cases) EXPECT_EQ(HelpManager().PageOf(C.Id), C.Page) << C.Id;
}

// The second press falls inside the guard, which holds back the sound as well as the page: one
// entry in each list.
TEST_F(Help, F1TwiceWithinThreeSecondsOpensOnePage) {
    TFormEx Form;
    Form.SetHelpTopic(23000);
    PressF1(&Form);
    PressF1(&Form);
    EXPECT_EQ(Opened, std::vector<std::string>{Page("_sound_settings.htm")});
    EXPECT_EQ(Sounds, std::vector<int32_t>{8300});
}

// The topic asked for is the form's own plus the zero-based index of the active tab: 24000 + 3 =
// 24003.
TEST_F(Help, F1OnAPagedFormAsksForTheActivePage) {
    TFormEx Form;
    auto* Pages = new QTabWidget(&Form);
    for (int I = 0; I < 6; ++I) Pages->addTab(new QWidget, QString::number(I));
    Pages->setCurrentIndex(3);
    Form.SetHelpTopic(24000);
    int32_t Asked = 0;
    // Replaces the hook from SetUp to note the id, and still passes it on so that the page opens.
    FormServices().ShowHelpTopic = [&Asked](int32_t Topic) {
        Asked = Topic;
        HelpManager().ShowHelpTopic(Topic);
    };
    PressF1(&Form);
    EXPECT_EQ(Asked, 24003);
    EXPECT_EQ(Opened, std::vector<std::string>{Page("_loadsave_settings.htm")});
}

TEST_F(Help, IdWithoutAPageOpensNothingAndPlaysNoSound) {
    HelpManager().ShowHelpTopic(4003);
    HelpManager().ShowHelpTopic(-1);
    EXPECT_TRUE(Opened.empty());
    EXPECT_TRUE(Sounds.empty());
    // Nor does it start the three-second guard.
    HelpManager().ShowHelpTopic(100070);
    // Had either call above started the guard, this one would come within three seconds of it and
    // Opened would stay empty.
    EXPECT_EQ(Opened, std::vector<std::string>{Page("hotkeys.htm")});
}

TEST_F(Help, HelpSiteSettingMustBeAnHttpsFolder) {
    const struct {
        const char* Setting;
        const char* Used;
    } Cases[] = {{"https://docs.example.org/q/", "https://docs.example.org/q/"},
                 {"https://docs.example.org/q", DefaultHelpSite},
                 {"http://docs.example.org/q/", DefaultHelpSite},
                 {"file:///etc/", DefaultHelpSite},
                 {"https://a b/", DefaultHelpSite},
                 {"", DefaultHelpSite}};
    for (const auto& C : Cases) {
        Options.Internal.HelpSite = C.Setting;
        EXPECT_EQ(HelpSiteAddress(), C.Used) << C.Setting;
    }
    Options.Internal.HelpSite = "https://docs.example.org/q/";
    // The home page is the site address itself, with no page name after it.
    HelpManager().ShowHome();
    EXPECT_EQ(Opened, std::vector<std::string>{"https://docs.example.org/q/"});
}

TEST_F(Help, HotKeyManagerHelpReachesThePages) {
    ConnectSoundAndHelpHooks();
    // Set after connecting, so that the recorder is the player in place whatever the connecting
    // installs.
    EventSoundPlayer() = [this](int32_t Event) { Sounds.push_back(Event); };
    HotKeyHooks().ShowHelpTopic(212000);
    DisconnectSoundAndHelpHooks();
    EXPECT_EQ(Opened, std::vector<std::string>{Page("clipboard.htm")});
    EXPECT_EQ(Sounds, std::vector<int32_t>{8300});
    EXPECT_FALSE(HotKeyHooks().ShowHelpTopic);
    // Disconnecting also clears the form services' hook, the one SetUp had filled.
    EXPECT_FALSE(FormServices().ShowHelpTopic);
}

} // namespace QV_FILE_NS
} // namespace qv::test
