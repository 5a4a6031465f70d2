// Every command of the program after its own start-up: none may still answer
// "it is not available in this version yet" except those listed below. A
// command that loses its group or service at start-up shows up here. A whole program run, so a process
// of its own.
#include "tests/shell/ShellTestSupport.h"

#include "commands/Command.h"
#include "commands/CommandIds.h"
#include "document/Doc.h"
#include "shell/Main.h"

#include <set>
#include <sstream>

namespace qv::test {
namespace QV_FILE_NS {

class CommandsAvailableStartUpIsolated : public test::TStartUpFixture {};

std::string CaIdList(const std::set<int32_t>& Ids) {
    std::ostringstream Out;
    for (int32_t Id : Ids) Out << Id << " (" << CommandManager().GetHint(Id, false, true, false) << ")\n";
    return Out.str();
}

TEST_F(CommandsAvailableStartUpIsolated, NoCommandWaitsForAPartThatIsBuilt) {
    std::set<int32_t> Waiting;
    bool HadDoc = false;
    ProgramParts().StartupDone = [&] {
        TCommandManager& M = CommandManager();
        TDoc* Doc = CurrentDoc();
        if (!Doc) return;
        HadDoc = true;
        Doc->TypeText(WideString(u"Two words"), 0);
        // With a caret and with a selection: some commands need one, some the other.
        // A command counts as waiting when it says so in both.
        for (int Pass = 0; Pass < 2; ++Pass) {
            if (Pass == 1) Doc->SelectRange(0, 0, 0, 3, 0);
            else Doc->SelectRange(0, 1, 0, 1, 0);
            std::set<int32_t> Now;
            for (int32_t Id = 1; Id < cmgFirstValued; ++Id) {
                if (M.GetHint(Id, false, true, false).empty()) continue;
                if (!M.IsEnabled(Id) && M.Reason() == drNotAvailableYet && (Pass == 0 || Waiting.count(Id))) Now.insert(Id);
            }
            Waiting = std::move(Now);
        }
    };
    RunProgram({"-dls", "-dss", "-sd"});
    ASSERT_TRUE(HadDoc);
    // Still waiting: the Styles and Lists pane commands, which refuse so while
    // their pane shows no highlighted style or does not exist (9332, 9601-9620).
    const std::set<int32_t> Known = {9332, 9601, 9609, 9610, 9615, 9620};
    EXPECT_EQ(CaIdList(Waiting), CaIdList(Known));
}

} // namespace QV_FILE_NS
} // namespace qv::test
