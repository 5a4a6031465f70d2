// AutoCorrect in a real start-up: the manager is made early by the program's own
// start-up, answers the document model's spacing and capitalisation questions and
// is saved with the options; shut-down takes it away. A whole program run, so a
// process of its own.
#include "tests/shell/ShellTestSupport.h"

#include "document/Editing.h"
#include "document/Services.h"
#include "foundation/DialogSupport.h"
#include "platform/Application.h"
#include "proofing/Autocorrect.h"
#include "shell/Main.h"

namespace qv::test {
namespace QV_FILE_NS {

class AutocorrectStartUpIsolated : public test::TStartUpFixture {};

TEST_F(AutocorrectStartUpIsolated, StartUpConnectsTheManagerAndShutDownTakesItAway) {
    bool Manager = false, TwoSpaces = false, Exception = false, NotException = true, Saves = false;
    ProgramParts().StartupDone = [&] {
        Manager = AutocorrectManager() != nullptr;
        TSpacingOptions Spacing;
        SpacingOptionsOf(1033, Spacing);
        TwoSpaces = Spacing.TwoSentSpcs;   // the built-in tables alone say no
        Exception = IsCapitalisationException("etc.", 1033);
        NotException = IsCapitalisationException("house.", 1033);
        Saves = bool(OptionsHolder().Hooks.SaveAutocorrect);
    };
    RunProgram({"-dls", "-dss", "-sd"});
    EXPECT_TRUE(Manager);
    EXPECT_TRUE(TwoSpaces);
    EXPECT_TRUE(Exception);
    EXPECT_FALSE(NotException);
    EXPECT_TRUE(Saves);
    EXPECT_EQ(AutocorrectManager(), nullptr);
    EXPECT_FALSE(IsCapitalisationException("etc.", 1033));
    TSpacingOptions After;
    SpacingOptionsOf(1033, After);
    EXPECT_FALSE(After.TwoSentSpcs);
    EXPECT_FALSE(OptionsHolder().Hooks.SaveAutocorrect);
}

} // namespace QV_FILE_NS
} // namespace qv::test
