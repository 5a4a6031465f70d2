// Printing into PDF files with docbench, read back with poppler's pdfinfo and
// pdftotext: page count, page order, copies, and two pages on a landscape sheet.
#include "tests/RunProgram.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <unistd.h>

namespace qv {
namespace QV_FILE_NS {

namespace fs = std::filesystem;

class PrintPdf : public testing::Test {
protected:
    fs::path Dir;
    std::string Docbench;

    void SetUp() override {
        char Self[PATH_MAX] = {};
        const ssize_t N = ::readlink("/proc/self/exe", Self, sizeof Self - 1);
        if (N > 0) Docbench = (fs::path(std::string(Self, size_t(N))).parent_path() / "bench" / "docbench").string();
        if (Docbench.empty() || !fs::exists(Docbench)) GTEST_SKIP() << "docbench is not built";
        if (!test::ProgramInstalled("pdfinfo") || !test::ProgramInstalled("pdftotext"))
            GTEST_SKIP() << "poppler-utils are not installed";
        Dir = fs::temp_directory_path() / ("qv-print-" + std::to_string(::getpid()));
        fs::create_directories(Dir);
        // Twenty A4 pages, page N saying "Page N".
        std::ofstream Out(Dir / "pages.rtf");
        Out << "{\\rtf1\\ansi\\paperw11905\\paperh16838";
        for (int P = 1; P <= 20; ++P) Out << (P > 1 ? "\\page " : " ") << "Page " << P;
        Out << "\\par}";
    }
    void TearDown() override {
        std::error_code Ec;
        if (!Dir.empty()) fs::remove_all(Dir, Ec);
    }
    // Prints the file (in the test's folder) with the options; the PDF's path.
    std::string Print(const std::vector<std::string>& Options, const std::string& File = "pages.rtf") {
        const std::string Pdf = (Dir / "out.pdf").string();
        std::vector<std::string> Args = {Docbench, "print", (Dir / File).string(), Pdf};
        Args.insert(Args.end(), Options.begin(), Options.end());
        std::string Output;
        EXPECT_EQ(test::RunProgram(Args, &Output), 0) << Output;
        EXPECT_NE(Output.find("\"ok\":true"), std::string::npos) << Output;
        return Pdf;
    }
    std::string Info(const std::string& Pdf) {
        std::string Output;
        test::RunProgram({"pdfinfo", Pdf}, &Output);
        return Output;
    }
    // The words of the file's print, as pdftotext reads them.
    std::vector<std::string> PrintedWords(const std::string& File) {
        const std::string Pdf = Print({}, File);
        test::RunProgram({"pdftotext", "-bbox", Pdf, (Dir / "box.html").string()});
        std::ifstream In(Dir / "box.html");
        const std::string Html((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
        std::vector<std::string> Read;
        const std::regex Word("<word [^>]*>([^<]*)</word>");
        for (auto It = std::sregex_iterator(Html.begin(), Html.end(), Word); It != std::sregex_iterator(); ++It)
            Read.push_back((*It)[1].str());
        return Read;
    }
    // The words `docbench words` lists for the file.
    std::vector<std::string> ListedWords(const std::string& File) {
        std::string Listed;
        test::RunProgram({Docbench, "words", (Dir / File).string()}, &Listed);
        std::vector<std::string> Words;
        std::istringstream Lines(Listed);
        for (std::string Line; std::getline(Lines, Line);) {
            const size_t Tab = Line.rfind('\t');
            if (Tab != std::string::npos && Tab + 1 < Line.size()) Words.push_back(Line.substr(Tab + 1));
        }
        return Words;
    }
    int Pages(const std::string& Pdf) {
        std::smatch M;
        const std::string I = Info(Pdf);
        return std::regex_search(I, M, std::regex("Pages:\\s+(\\d+)")) ? std::stoi(M[1]) : -1;
    }
    // The numbers of "Page N" on a sheet, in reading order.
    std::string TextOf(const std::string& Pdf, int Sheet) {
        std::string Output;
        const std::string S = std::to_string(Sheet);
        test::RunProgram({"pdftotext", "-f", S, "-l", S, Pdf, "-"}, &Output);
        std::string Numbers;
        const std::regex Word("Page (\\d+)");
        for (auto It = std::sregex_iterator(Output.begin(), Output.end(), Word); It != std::sregex_iterator(); ++It)
            Numbers += (Numbers.empty() ? "" : " ") + (*It)[1].str();
        return Numbers;
    }
};

TEST_F(PrintPdf, AllPagesRangesAndCopies) {
    std::string Pdf = Print({});
    EXPECT_EQ(Pages(Pdf), 20);
    EXPECT_EQ(TextOf(Pdf, 7), "7");

    Pdf = Print({"--pages", "2-3,1-4"});
    ASSERT_EQ(Pages(Pdf), 6);
    std::string Order;
    for (int S = 1; S <= 6; ++S) Order += TextOf(Pdf, S) + " ";
    EXPECT_EQ(Order, "2 3 1 2 3 4 ");

    Pdf = Print({"--copies", "2", "--collate"});
    ASSERT_EQ(Pages(Pdf), 40);
    EXPECT_EQ(TextOf(Pdf, 20), "20");
    EXPECT_EQ(TextOf(Pdf, 21), "1");
    Pdf = Print({"--copies", "2"});
    ASSERT_EQ(Pages(Pdf), 40);
    EXPECT_EQ(TextOf(Pdf, 1), "1");
    EXPECT_EQ(TextOf(Pdf, 2), "1");
    EXPECT_EQ(TextOf(Pdf, 3), "2");
}

TEST_F(PrintPdf, EnvelopePagesAtTheEndAreLeftOut) {
    std::ofstream Out(Dir / "letter.rtf");
    Out << "{\\rtf1\\ansi\\paperw11905\\paperh16838{\\stylesheet{\\s0 Normal;}{\\s1 envelope address;}"
           "{\\s2 envelope return;}}";
    for (int P = 1; P <= 3; ++P) Out << (P > 1 ? "\\page " : " ") << "Page " << P;
    Out << "\\par\\sect\\sectd\\pard\\plain\\s2 Return address\\par"
           "\\sect\\sectd\\pard\\plain\\s1 Delivery address\\par}";
    Out.close();
    const std::string Pdf = Print({}, "letter.rtf");
    ASSERT_EQ(Pages(Pdf), 3);
    EXPECT_EQ(TextOf(Pdf, 3), "3");
}

TEST_F(PrintPdf, TwoPagesPerLandscapeSheet) {
    const std::string Pdf = Print({"--per-sheet", "2"});
    ASSERT_EQ(Pages(Pdf), 10);
    std::smatch M;
    const std::string I = Info(Pdf);
    ASSERT_TRUE(std::regex_search(I, M, std::regex("Page size:\\s+([\\d.]+) x ([\\d.]+) pts")));
    EXPECT_NEAR(std::stod(M[1]), 842, 1);
    EXPECT_NEAR(std::stod(M[2]), 595, 1);
    // Each sheet holds two pages, the lower-numbered on the left.
    std::string Box;
    test::RunProgram({"pdftotext", "-bbox", "-f", "3", "-l", "3", Pdf, (Dir / "box.html").string()});
    std::ifstream In(Dir / "box.html");
    const std::string Html((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
    const std::regex Word("<word xMin=\"([\\d.]+)\"[^>]*>(\\d+)</word>");
    std::vector<std::pair<int, double>> Numbers;
    for (auto It = std::sregex_iterator(Html.begin(), Html.end(), Word); It != std::sregex_iterator(); ++It)
        Numbers.push_back({std::stoi((*It)[2]), std::stod((*It)[1])});
    ASSERT_EQ(Numbers.size(), 2u) << Html;
    EXPECT_EQ(Numbers[0].first, 5);
    EXPECT_EQ(Numbers[1].first, 6);
    EXPECT_LT(Numbers[0].second, 421);
    EXPECT_GT(Numbers[1].second, 421);
}

// `docbench words` lists the words of the pages as the reading of a PDF's text
// does, so that our pages can be compared with another program's PDF word for
// word: there a change of font size inside a run of letters starts a new word (a
// superscript note mark after its word, a smaller or larger letter), where text
// raised at its own size stays in its word. Our own print of the same file, read
// back word by word, gives the same words.
TEST_F(PrintPdf, TheWordListSplitsWordsWhereThePdfTextDoes) {
    std::ofstream Out(Dir / "marks.rtf");
    Out << "{\\rtf1\\ansi{\\fonttbl{\\f0 Liberation Serif;}}\\f0\\fs24 Ouch{\\super 1}. "
           "H{\\sub 2}O and big{\\fs40 ger} and {\\up6 up}side plain\\par}";
    Out.close();
    const std::vector<std::string> Expected = {"Ouch", "1", ".", "H", "2", "O", "and", "big", "ger",
                                               "and", "upside", "plain"};
    EXPECT_EQ(ListedWords("marks.rtf"), Expected);
    EXPECT_EQ(PrintedWords("marks.rtf"), Expected);
}

// A list label that nothing follows touches its text, and the PDF's text reads
// the two as one word; a label followed by a tab or a space is a word of its own.
TEST_F(PrintPdf, TheWordListJoinsALabelToTheTextItTouches) {
    std::ofstream Out(Dir / "labels.rtf");
    Out << "{\\rtf1\\ansi{\\fonttbl{\\f0 Liberation Serif;}}"
           "{\\*\\listtable"
           "{\\list\\listtemplateid1{\\listlevel\\levelnfc4\\levelstartat1\\levelfollow2"
           "{\\leveltext\\'02\\'00.;}{\\levelnumbers\\'01;}\\fi0\\li0}\\listid1}"
           "{\\list\\listtemplateid2{\\listlevel\\levelnfc4\\levelstartat2\\levelfollow0"
           "{\\leveltext\\'02\\'00.;}{\\levelnumbers\\'01;}\\fi0\\li0}\\listid2}"
           "{\\list\\listtemplateid3{\\listlevel\\levelnfc4\\levelstartat3\\levelfollow1"
           "{\\leveltext\\'02\\'00.;}{\\levelnumbers\\'01;}\\fi0\\li0}\\listid3}}"
           "{\\*\\listoverridetable{\\listoverride\\listid1\\listoverridecount0\\ls1}"
           "{\\listoverride\\listid2\\listoverridecount0\\ls2}{\\listoverride\\listid3\\listoverridecount0\\ls3}}"
           "\\f0\\fs24\\pard\\ls1 First item\\par\\pard\\ls2 Second item\\par\\pard\\ls3 Third item\\par}";
    Out.close();
    const std::vector<std::string> Expected = {"a.First", "item", "b.", "Second", "item", "c.", "Third", "item"};
    EXPECT_EQ(ListedWords("labels.rtf"), Expected);
    EXPECT_EQ(PrintedWords("labels.rtf"), Expected);
}

} // namespace QV_FILE_NS
} // namespace qv
