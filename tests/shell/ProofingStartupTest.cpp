// Spelling in a real start-up: the program's own start-up sets up the spellcheck
// folder (the build's English lexicons, the system's Hunspell dictionaries) and
// connects the word check and the unit finder to the document model, and the
// AutoCorrect lists to the spellcheckers. A whole program run: a process of its own.
#include "tests/shell/ShellTestSupport.h"

#include "document/Doc.h"
#include "document/Par.h"
#include "document/Services.h"
#include "proofing/SpellcheckManager.h"
#include "shell/Main.h"
#include "tests/document/DocumentTestSupport.h"

#include <filesystem>

namespace qv::test {
namespace QV_FILE_NS {

namespace fs = std::filesystem;

class ProofingStartUpIsolated : public test::TStartUpFixture {};

TEST_F(ProofingStartUpIsolated, StartUpConnectsTheWordCheckAndTheUnitFinder) {
    // The program finds its compiled lexicons beside itself.
    const std::string Built = fs::read_symlink("/proc/self/exe").parent_path().string() + "/Spellcheck/";
    fs::create_directories(Scratch.Path() + "Spellcheck");
    for (const char* Name : {"english.zlx", "us.zlx"})
        fs::copy_file(Built + Name, Scratch.Path() + "Spellcheck/" + Name);
    bool Installed = false, Typo = false, Word = true, Exception = true, AutocorrectTypo = false;
    bool FrenchWord = true, FrenchTypo = false, French = false;
    int32_t UnitStart = -1, UnitLength = -1;
    ProgramParts().StartupDone = [&] {
        Installed = bool(ProofingQueries().AcceptsWord) && bool(ProofingQueries().FindWordFrom);
        Typo = SpellcheckerRejects(1033, "hosue");
        Word = SpellcheckerRejects(1033, "house");
        // AutoCorrect's exceptions are words of the spellchecker, its typos are not.
        Exception = SpellcheckerRejects(1033, "e.g.");
        AutocorrectTypo = SpellcheckerRejects(1033, "abbout");
        French = HasSpellchecker(1036);
        if (French) {
            FrenchWord = SpellcheckerRejects(1036, "homme");
            FrenchTypo = SpellcheckerRejects(1036, "hommme");
        }
        TDoc Doc(true);
        TStreamBuilder B;
        B.Item(csLanguage, 1033).Run("a well-knwon man").Mark();
        const std::string Bytes = B.Bytes();
        Doc.Pars[0]->SetContent(reinterpret_cast<const uint8_t*>(Bytes.data()), int32_t(Bytes.size()));
        uint16_t Lang = 0;
        UnitLength = ProofingQueries().FindWordFrom(Doc, 0, 9, UnitStart, Lang);
    };
    RunProgram({"-dls", "-dss", "-sd"});
    EXPECT_TRUE(Installed);
    EXPECT_TRUE(Typo);
    EXPECT_FALSE(Word);
    EXPECT_FALSE(Exception);
    EXPECT_TRUE(AutocorrectTypo);
    EXPECT_EQ(UnitStart, 7);
    EXPECT_EQ(UnitLength, 5) << "only \"knwon\" is the unit";
    if (French) {
        EXPECT_FALSE(FrenchWord);
        EXPECT_TRUE(FrenchTypo);
    }
    // Shut-down frees the spellcheckers.
    EXPECT_FALSE(SpellcheckManagerExists());
}

} // namespace QV_FILE_NS
} // namespace qv::test
