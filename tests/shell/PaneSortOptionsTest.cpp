// The Bookmarks and Index panes' sort orders are ticked on their commands and
// kept in the settings from one run of the program to the next.
#include "commands/CheckedState.h"
#include "commands/Command.h"
#include "shell/Main.h"
#include "tests/shell/ShellTestSupport.h"

#include <fstream>

namespace qv::test {
namespace QV_FILE_NS {

class PaneSortOptionsIsolated : public TStartUpFixture {};

TEST_F(PaneSortOptionsIsolated, SortOrdersAreTickedAndSurviveARestart) {
    // The sort commands need a bookmark and an index entry to sort.
    const std::string File = Scratch.Path() + "sorted.rtf";
    {
        std::ofstream Out(File, std::ios::binary);
        Out << "{\\rtf1\\ansi {\\*\\bkmkstart Pear}one{\\*\\bkmkend Pear} "
               "{\\field{\\*\\fldinst XE \"Apple\"}{\\fldrslt }}two\\par}";
    }
    std::vector<uint8_t> Ticks;
    auto Read = [&Ticks] { Ticks = {IsCommandChecked(4534), IsCommandChecked(4535), IsCommandChecked(5315), IsCommandChecked(5316)}; };
    ProgramParts().StartupDone = [&] {
        Read();
        EXPECT_EQ(Ticks, (std::vector<uint8_t>{0, 1, 0, 1})) << "by location at first";
        CommandManager().ExecuteCommand(4534);
        CommandManager().ExecuteCommand(5315);
        Read();
    };
    RunProgram({File, "-sd"});
    EXPECT_EQ(Ticks, (std::vector<uint8_t>{1, 0, 1, 0}));
    Ticks.clear();
    // As between two runs of the program: nothing kept in memory.
    OptionsHolder().CloseStorage();
    Options = TOptions{};
    ProgramParts().StartupDone = Read;
    RunProgram({File, "-sd"});
    EXPECT_EQ(Ticks, (std::vector<uint8_t>{1, 0, 1, 0})) << "the next run reads them back";
}

} // namespace QV_FILE_NS
} // namespace qv::test
