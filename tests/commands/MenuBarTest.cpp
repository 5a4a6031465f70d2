// The toolkit form of the menus: a popup and the main menu bar built from the
// model, with states refreshed when they open and clicks running commands.
#include "tests/commands/CommandTestSupport.h"

#include "commands/MenuBar.h"
#include "commands/Menus.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <set>

namespace qv {
namespace QV_FILE_NS {

// Turns menu models into toolkit menus and checks what the user would see and trigger. Each test
// fills a TMenu, builds Qt actions from it and then reads the actions back, by position or by
// command id through ActionOf. The fixture's recording groups ask the Disabled set for the enabled
// state, so a test steers the actions by changing that set before a build or an opening. Commands
// that run are read back from Ran.
class MenuBarFixture : public test::TCommandFixture {
protected:
    std::set<int32_t> Disabled;
    void SetUp() override {
        TCommandFixture::SetUp();
        MenuStateHooks() = TMenuStateHooks{};
        InstallRecordingGroups([this](int32_t Id) { return !Disabled.count(Id); });
    }
    void TearDown() override {
        MenuStateHooks() = TMenuStateHooks{};
        TCommandFixture::TearDown();
    }
};

// Searches depth first, testing an action's own id before its submenu. An action without data
// reads as 0, so 0 is no usable id to look for.
QAction* ActionOf(QMenu& Menu, int32_t Id) {
    for (QAction* Action : Menu.actions()) {
        if (Action->data().toInt() == Id)
            return Action;
        if (Action->menu())
            if (QAction* Found = ActionOf(*Action->menu(), Id))
                return Found;
    }
    return nullptr;
}

TEST_F(MenuBarFixture, PopupShowsStatesKeyTextAndRunsCommands) {
    TMenu Model(true);
    LoadMenuResource(Model, "SPLITSETTINGS");
    BindMenu(CommandManager(), Model);
    // Set after binding but before the build: nothing opens this popup, so its states must be
    // right once BuildQtPopupMenu returns.
    Disabled = {8131};
    CommandHooks().IsChecked = [](int32_t Id) -> uint8_t { return Id == 8130 ? 1 : 0; };
    QWidget Window;
    std::unique_ptr<QMenu> Menu(BuildQtPopupMenu(CommandManager(), Model, &Window));
    ASSERT_EQ(Menu->actions().size(), 5);
    EXPECT_TRUE(Menu->actions()[2]->isSeparator());
    EXPECT_EQ(Menu->actions()[0]->text(), QString("Split &Horizontally"));
    EXPECT_TRUE(ActionOf(*Menu, 8130)->isChecked());
    EXPECT_FALSE(ActionOf(*Menu, 8129)->isChecked());
    EXPECT_FALSE(ActionOf(*Menu, 8131)->isEnabled());
    ActionOf(*Menu, 8132)->trigger();
    EXPECT_EQ(Ran, std::vector<int32_t>{8132});
}

// Captions are Windows-1252 text: the symbol menu's trademark sign is byte 0x99.
TEST_F(MenuBarFixture, CaptionsShowTheirWindows1252Characters) {
    TMenu Model(true);
    // In Latin-1, 0x99 and 0x80 would be control characters; 0xA9 is the same sign in both sets.
    Model.Add("Trademark (\x99)", 3006);
    Model.Add("Copyright (\xA9) \x80", 3004);
    QMenu Menu;
    FillQtMenu(Menu, Model);
    ASSERT_EQ(Menu.actions().size(), 2);
    EXPECT_EQ(Menu.actions()[0]->text(), QString::fromStdU16String(u"Trademark (\u2122)"));
    EXPECT_EQ(Menu.actions()[1]->text(), QString::fromStdU16String(u"Copyright (\u00A9) \u20AC"));
}

TEST_F(MenuBarFixture, MainMenuBarRefreshesAMenuWhenItOpens) {
    TMenu Main(false);
    LoadMenuResource(Main, "MAIN");
    BindMenu(CommandManager(), Main);
    QWidget Window;
    QMenuBar* Bar = BuildQtMenuBar(CommandManager(), Main, &Window);
    ASSERT_EQ(Bar->actions().size(), 7);
    EXPECT_EQ(Bar->actions()[0]->text(), QString("&File"));
    QMenu* File = Bar->actions()[0]->menu();
    ASSERT_NE(File, nullptr);
    QAction* Save = ActionOf(*File, 180);
    ASSERT_NE(Save, nullptr);
    EXPECT_TRUE(Save->text().startsWith("&Save\t"));
    Disabled = {180};
    emit File->aboutToShow();
    // Looked up again because a refresh may replace the actions, and the earlier pointer would
    // then dangle.
    Save = ActionOf(*File, 180);
    EXPECT_FALSE(Save->isEnabled());
    // Hidden placeholders never show.
    EXPECT_EQ(ActionOf(*File, 1300), nullptr);
}

} // namespace
} // namespace qv
