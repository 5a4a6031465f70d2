// The word list of the pages (docbench words) against how a PDF's text is read:
// pdftotext starts a new word where the size of the letters changes, so a note
// number or a superscript "2" after its word is a word of its own, and so are
// the smaller capitals of small caps after the first, and the fidelity figures
// pair our words with those. Another font, or text raised at its own size, stays
// in the word.
#include "tests/RunProgram.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace qv {
namespace QV_FILE_NS {

namespace fs = std::filesystem;

TEST(WordList, ASizeChangeStartsAWordAndAFontOrHeightChangeDoesNot) {
    char Self[PATH_MAX] = {};
    const ssize_t N = ::readlink("/proc/self/exe", Self, sizeof Self - 1);
    const fs::path Docbench = N > 0 ? fs::path(std::string(Self, size_t(N))).parent_path() / "bench" / "docbench" : "";
    if (Docbench.empty() || !fs::exists(Docbench)) GTEST_SKIP() << "docbench is not built";
    const fs::path File = fs::temp_directory_path() / ("qv-words-" + std::to_string(::getpid()) + ".rtf");
    {
        std::ofstream Out(File);
        Out << "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Times New Roman;}{\\f1 Arial;}}\\fs24 "
               "x{\\super 2}y big{\\fs40 BIG}end {\\b bold}er {\\f1 fo}nt H{\\sub 2}O{\\up6 up} "
               "{\\fs24 same}size {\\scaps Proposal} {\\caps Caps}\\par}";
    }
    std::string Output;
    EXPECT_EQ(test::RunProgram({Docbench.string(), "words", File.string()}, &Output), 0) << Output;
    fs::remove(File);
    // The fifth column of each line with a word.
    std::string Words;
    std::istringstream Lines(Output);
    for (std::string Line; std::getline(Lines, Line);) {
        const size_t Tab = Line.rfind('\t');
        if (Tab == std::string::npos || Line.find("\t-1\t") != std::string::npos) continue;
        Words += (Words.empty() ? "" : " ") + Line.substr(Tab + 1);
    }
    EXPECT_EQ(Words, "x 2 y big BIG end bolder font H 2 Oup samesize P ROPOSAL CAPS");
}

} // namespace QV_FILE_NS
} // namespace qv
