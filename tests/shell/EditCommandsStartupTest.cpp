// The editing group in a real start-up: the program's own start-up installs the
// units, so that undo, select all, the Go To window and the overwrite mode work
// on the new document of the running program. A whole program run, so a process
// of its own.
#include "tests/shell/ShellTestSupport.h"

#include "commands/CheckedState.h"
#include "commands/Command.h"
#include "commands/EditUnits.h"
#include "commands/Menus.h"
#include "document/Services.h"
#include "shell/GoToFrm.h"
#include "shell/Main.h"
#include "shell/MainForm.h"

namespace qv::test {
namespace QV_FILE_NS {

class EditCommandsStartUpIsolated : public test::TStartUpFixture {};

TEST_F(EditCommandsStartUpIsolated, StartUpInstallsTheEditingUnits) {
    bool UndoBefore = true, UndoAfterTyping = false, Undone = false, SelectAll = false, Selected = false;
    bool GoToShown = false, Overwrite = false, BrowseChecked = false;
    ProgramParts().StartupDone = [&] {
        TDoc* Doc = ActiveDoc();
        if (!Doc) return;
        TCommandManager& M = CommandManager();
        UndoBefore = M.IsEnabled(3840);
        M.ExecuteCommand(3004);
        UndoAfterTyping = M.IsEnabled(3840);
        M.ExecuteCommand(3840);
        Undone = Doc->ParLength(0) == 1 && M.IsEnabled(3860);
        M.ExecuteCommand(3003);
        SelectAll = M.IsEnabled(3740);
        M.ExecuteCommand(3740);
        Selected = Doc->HasSelection();
        M.ExecuteCommand(4500);
        GoToShown = GoToFormIfMade() && GoToFormIfMade()->isVisible();
        // The mode the typing code and the caret read, not a copy of it.
        M.ExecuteCommand(3720);
        Overwrite = TypingMode() == 1 && MenuStateHooks().OverwriteMode() && EditUnitServices().OverwriteMode() == 1;
        M.ExecuteCommand(3720);
        Overwrite = Overwrite && TypingMode() == 0;
        M.ExecuteCommand(4233);
        BrowseChecked = IsCommandChecked(4233) == 1 && BrowseObject() == 3;
        M.ExecuteCommand(4234);
    };
    RunProgram({"-dls", "-dss", "-sd"});
    EXPECT_FALSE(UndoBefore);
    EXPECT_TRUE(UndoAfterTyping);
    EXPECT_TRUE(Undone);
    EXPECT_TRUE(SelectAll);
    EXPECT_TRUE(Selected);
    EXPECT_TRUE(GoToShown);
    EXPECT_TRUE(Overwrite);
    EXPECT_TRUE(BrowseChecked);
}

} // namespace QV_FILE_NS
} // namespace qv::test
