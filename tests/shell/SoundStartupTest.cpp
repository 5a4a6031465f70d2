// The sound and help managers in a real start-up: created and connected by the
// program's own start-up, reachable from the command and the windows, and taken
// down at shut-down. A whole program run, so a process of its own.
#include "tests/shell/ShellTestSupport.h"

#include "commands/Command.h"
#include "foundation/BaseForm.h"
#include "foundation/DialogSupport.h"
#include "layout/DocForm.h"
#include "platform/Application.h"
#include "shell/Main.h"
#include "shell/Sounds.h"

namespace qv::test {
namespace QV_FILE_NS {

class SoundStartUpIsolated : public test::TStartUpFixture {};

TEST_F(SoundStartUpIsolated, StartUpConnectsSoundsAndHelpAndShutDownTakesThemAway) {
    bool Manager = false, Player = false, DocSounds = false, Help = false, SoundsCommand = false;
    ProgramParts().StartupDone = [&] {
        Manager = SoundManager() != nullptr;
        Player = bool(EventSoundPlayer());
        DocSounds = DocFormHooks().PlayEvent && DocFormHooks().EventEnabled && DocFormHooks().TypingSoundsOn;
        Help = bool(FormServices().ShowHelpTopic);
        SoundsCommand = CommandManager().IsEnabled(641);
    };
    RunProgram({"-dls", "-dss", "-sd"});
    EXPECT_TRUE(Manager);
    EXPECT_TRUE(Player);
    EXPECT_TRUE(DocSounds);
    EXPECT_TRUE(Help);
    EXPECT_TRUE(SoundsCommand);
    // The scheme that ships with the program is where the settings look for it.
    EXPECT_TRUE(FileExists(GetDataFolder(4) + "Basic.qsd"));
    EXPECT_EQ(SoundManager(), nullptr);
    EXPECT_FALSE(EventSoundPlayer());
    EXPECT_FALSE(DocFormHooks().PlayEvent);
    EXPECT_FALSE(FormServices().ShowHelpTopic);
}

} // namespace QV_FILE_NS
} // namespace qv::test
