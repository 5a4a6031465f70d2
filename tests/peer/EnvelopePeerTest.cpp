// A #10 envelope printed into a PDF file through the system's print device, fed
// landscape face up: poppler's pdftotext finds the delivery and the return
// address where the address positions put them on the envelope.
#include "printing/EnvelopePrint.h"

#include "document/Doc.h"
#include "foundation/Options.h"
#include "layout/LineLayout.h"
#include "platform/Printing.h"
#include "tests/RunProgram.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <unistd.h>

namespace qv {
namespace QV_FILE_NS {

namespace fs = std::filesystem;

// Sets up an envelope of 13680 x 5940 twips, adds one with both addresses to a new document,
// paginates it and prints page 0 into a PDF. pdftotext then lists each word with its box in
// points, and the first word of each address is compared with the expected place. Pagination has
// to come before printing, and the global options are changed only for the printing.
TEST(EnvelopePdf, AddressesStandWhereThePositionsPutThem) {
    if (!test::ProgramInstalled("pdftotext")) GTEST_SKIP() << "poppler-utils are not installed";
    EnsureLayoutGraphics();
    const TOptions Saved = Options;
    TEnvelopeOptions& E = Options.Internal.Envelopes;
    E = TEnvelopeOptions();
    E.Width = 13680;
    E.Height = 5940;
    E.FeedMethod = 3;
    E.FeedFace = 1;
    const fs::path Dir = fs::temp_directory_path() / ("qv-envelope-" + std::to_string(::getpid()));
    fs::create_directories(Dir);
    const std::string Pdf = (Dir / "envelope.pdf").string();
    TDoc Doc(true);
    Doc.InitNew();
    AddEnvelopesToDocument(Doc, {u"Deliveree Person\r\n1 Main Street"}, u"Sender Person\r\n2 Oak Road", true);
    Doc.PaginateAll();
    TEnvelopePrintChoices Choices;
    Choices.Printer = PrintDevice().DefaultPrinter();
    Choices.PdfFile = Pdf;
    ASSERT_TRUE(PrintEnvelopePages(Doc, {0}, Choices));
    Options = Saved;

    test::RunProgram({"pdftotext", "-bbox", Pdf, (Dir / "box.html").string()});
    std::ifstream In(Dir / "box.html");
    const std::string Html((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
    std::smatch M;
    ASSERT_TRUE(std::regex_search(Html, M, std::regex("<page width=\"([\\d.]+)\" height=\"([\\d.]+)\"")));
    const double PageW = std::stod(M[1]), PageH = std::stod(M[2]);
    // 13680 twips / 20 = 684 points, and 5940 / 20 = 297.
    EXPECT_NEAR(PageW, 684, 2);   // 9.5 inches
    EXPECT_NEAR(PageH, 297, 2);   // 4.125 inches
    // Sets X and Y to the word's left and top edge; when the word is not found they keep their old
    // values, so the result must be checked first.
    auto WordAt = [&Html](const std::string& Word, double& X, double& Y) {
        std::smatch W;
        const std::regex Pattern("<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\"[^>]*>" + Word + "</word>");
        if (!std::regex_search(Html, W, Pattern)) return false;
        X = std::stod(W[1]);
        Y = std::stod(W[2]);
        return true;
    };
    double X = 0, Y = 0;
    ASSERT_TRUE(WordAt("Deliveree", X, Y)) << Html;
    // Positions are in ten-thousandths of the page: 4000 gives 684 * 0.40 = 273.6 points.
    EXPECT_NEAR(X, PageW * 0.40, 4);   // "DA_Left" 4000
    EXPECT_NEAR(Y, PageH * 0.50, 8);   // "DA_Top" 5000: the line's top, less its leading
    ASSERT_TRUE(WordAt("Sender", X, Y)) << Html;
    EXPECT_NEAR(X, PageW * 0.10, 4);   // "RA_Left" 1000
    EXPECT_NEAR(Y, PageH * 0.10, 8);   // "RA_Top" 1000
    std::error_code Ec;
    // With an error code, a failed removal does not throw.
    fs::remove_all(Dir, Ec);
}

} // namespace QV_FILE_NS
} // namespace qv
