// The print job against a recording print device: page order, copies and
// collation, sheets of several pages, two-sided passes, booklets, paper set-up,
// the margin question and failures; and one job into a real PDF file.
#include "printing/DocPrint.h"

#include "document/Doc.h"
#include "document/Par.h"
#include "document/Sections.h"
#include "foundation/Feedback.h"
#include "foundation/MsgBox.h"
#include "foundation/Options.h"
#include "tests/SharedGraphics.h"
#include "platform/PrintingQt.h"
#include "tests/files/FilesTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <QDir>
#include <QFile>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

QV_TEST_SHARED_GRAPHICS();

namespace qv {
namespace QV_FILE_NS {

// A document of Count A4 pages (2 cm margins), page N holding "Page N"; Landscape
// lists the 1-based pages in landscape sections.
std::unique_ptr<TDoc> PagesDocument(int32_t Count, const std::vector<int32_t>& Landscape = {}, int32_t Margin = 1134) {
    std::string Rtf = "{\\rtf1\\ansi\\paperw11905\\paperh16838\\margl" + std::to_string(Margin) + "\\margr" +
                      std::to_string(Margin) + "\\margt" + std::to_string(Margin) + "\\margb" + std::to_string(Margin);
    for (int32_t N = 1; N <= Count; ++N) {
        const bool Wide = std::find(Landscape.begin(), Landscape.end(), N) != Landscape.end();
        if (N > 1) Rtf += Landscape.empty() ? "\\page " : "\\sect\\sectd";
        if (!Landscape.empty())
            Rtf += Wide ? "\\lndscpsxn\\pgwsxn16838\\pghsxn11905 " : "\\pgwsxn11905\\pghsxn16838 ";
        Rtf += "Page " + std::to_string(N);
    }
    Rtf += "\\par}";
    bool Ok = false;
    auto Doc = test::ReadRtfText(Rtf, {}, &Ok);
    EXPECT_TRUE(Ok);
    Doc->DocFileName = "/tmp/pages.rtf";
    Doc->PaginateAll();
    EXPECT_EQ(Doc->PageCount(), Count);
    return Doc;
}

class PrintJob : public testing::Test {
protected:
    TRecordingPrintDevice Device;
    TOptions SavedOptions = Options;
    TPrintHooks SavedHooks = PrintHooks();

    void SetUp() override {
        TRecordingPrintDevice::TPrinter P;
        P.Info.Name = "Fake";
        P.Info.IsDefault = true;
        P.Papers = {{2100, 2970, "A4"}, {2159, 2794, "Letter"}, {1480, 2100, "A5"}, {2970, 4200, "A3"}};
        Device.PrinterList.push_back(P);
        SetPrintDevice(&Device);
        PrintHooks() = TPrintHooks{};
    }
    void TearDown() override {
        SetPrintDevice(nullptr);
        Options = SavedOptions;
        PrintHooks() = SavedHooks;
    }
    // The document pages placed, 1-based, in order; "b" for an empty printer page
    // and "|" at the end of each printer document.
    std::string Placed() const {
        std::string Out;
        bool PageEmpty = false;
        for (const std::string& L : Device.Log) {
            if (L == "page") PageEmpty = true;
            if (L.rfind("place ", 0) == 0) {
                PageEmpty = false;
                Out += std::to_string(std::stoi(L.substr(6)) + 1) + " ";
            }
            if (L == "endpage" && PageEmpty) Out += "b ";
            if (L == "end") Out += "|";
        }
        return Out;
    }
    int32_t Count(const std::string& Prefix) const {
        return int32_t(std::count_if(Device.Log.begin(), Device.Log.end(),
                                     [&](const std::string& L) { return L.rfind(Prefix, 0) == 0; }));
    }
    TPrintChoices Choices() const {
        TPrintChoices C;
        C.Printer = "Fake";
        return C;
    }
};

TEST_F(PrintJob, PageRangesCopiesAndCollation) {
    auto Doc = PagesDocument(5);
    TPrintChoices C = Choices();
    C.Range = prPageRanges;
    C.PagesText = "2-3,1-4";
    TPrintJobResult R = RunPrintJob(*Doc, C, 0);
    EXPECT_TRUE(R.Printed);
    EXPECT_EQ(Placed(), "2 3 1 2 3 4 |");
    EXPECT_EQ(Device.Log.front(), "paper 2100 x 2970 portrait duplex 0");   // set once for all the A4 pages
    EXPECT_EQ(Count("paper"), 1);
    EXPECT_EQ(Count("start pages.rtf"), 1);

    struct Case {
        int32_t Copies;
        bool Collate;
        TTwoSidedCode Code;
        std::string Expected;
    };
    const std::vector<Case> Cases = {
        {2, true, {}, "1 2 3 1 2 3 |"},
        {2, false, {}, "1 1 2 2 3 3 |"},
        {2, true, {1, 0, 0}, "1 2 3 |1 2 3 |"},   // a duplex printer: a printer document per copy
        {0, true, {}, "1 2 3 |"},                 // at least one copy
    };
    auto Three = PagesDocument(3);
    for (const Case& K : Cases) {
        Device.Log.clear();
        C = Choices();
        C.Copies = K.Copies;
        C.Collate = K.Collate;
        C.Code = K.Code;
        RunPrintJob(*Three, C, 0);
        EXPECT_EQ(Placed(), K.Expected) << K.Copies << (K.Collate ? " collated" : "");
    }
    // Even pages only, reversed; all pages stop before the envelope pages.
    Device.Log.clear();
    C = Choices();
    C.Range = prPageRanges;
    C.PagesText = "1-5";
    C.OddEven = oeEvenPages;
    C.Reverse = true;
    RunPrintJob(*Doc, C, 0);
    EXPECT_EQ(Placed(), "4 2 |");
    Device.Log.clear();
    RunPrintJob(*Doc, Choices(), 2);
    EXPECT_EQ(Placed(), "1 2 3 |");
    // A range text that does not parse prints nothing and says so, as the dialog does.
    for (const char* Bad : {"3-1", "1,,3", "2-9"}) {
        Device.Log.clear();
        C = Choices();
        C.Range = prPageRanges;
        C.PagesText = Bad;
        TMessageBoxScript Script;
        R = RunPrintJob(*Doc, C, 0);
        EXPECT_FALSE(R.Printed) << Bad;
        EXPECT_EQ(R.Error, "Page range is invalid.") << Bad;
        ASSERT_EQ(Script.Questions.size(), 1u) << Bad;
        EXPECT_EQ(Script.Questions[0].Text, "Page range is invalid.");
        EXPECT_TRUE(Device.Log.empty()) << Bad;
    }
}

TEST_F(PrintJob, TwoPortraitPagesPerLandscapeSheet) {
    auto Doc = PagesDocument(5);
    TPrintChoices C = Choices();
    C.PagesPerSheetChoice = 1;
    TPrintJobResult R = RunPrintJob(*Doc, C, 0);
    EXPECT_TRUE(R.Printed);
    EXPECT_EQ(R.PrinterPages, 3);
    EXPECT_EQ(Count("paper"), 1);
    EXPECT_EQ(Device.Log.front(), "paper 2100 x 2970 landscape duplex 0");
    // The lower-numbered page on the left, both at the same height; the last
    // sheet ends with the job.
    std::vector<std::pair<int, int>> Origins;
    for (const std::string& L : Device.Log)
        if (L.rfind("place ", 0) == 0) {
            const size_t At = L.find(" at ");
            Origins.push_back({std::stoi(L.substr(At + 4)), std::stoi(L.substr(L.find(',', At) + 1))});
        }
    ASSERT_EQ(Origins.size(), 5u);
    EXPECT_LT(Origins[0].first, Origins[1].first);
    EXPECT_EQ(Origins[0].second, Origins[1].second);
    EXPECT_EQ(Origins[0], Origins[2]);
    // The second half of the sheet: half of the A4 landscape width at 600 dpi (7016 pixels).
    EXPECT_NEAR(Origins[1].first - Origins[0].first, 7016 / 2, 3);
    EXPECT_EQ(Count("page"), 3);
    EXPECT_EQ(Count("endpage"), 3);
}

TEST_F(PrintJob, MixedOrientationsTurnTheLandscapePages) {
    auto Doc = PagesDocument(4, {2, 3});
    TPrintChoices C = Choices();
    C.PagesPerSheetChoice = 2;   // four per sheet
    RunPrintJob(*Doc, C, 0);
    std::vector<std::string> Places;
    for (const std::string& L : Device.Log)
        if (L.rfind("place ", 0) == 0) Places.push_back(L);
    ASSERT_EQ(Places.size(), 4u);
    EXPECT_EQ(Places[0].find("rotated"), std::string::npos);
    EXPECT_NE(Places[1].find("rotated"), std::string::npos);
    EXPECT_NE(Places[2].find("rotated"), std::string::npos);
    EXPECT_EQ(Places[3].find("rotated"), std::string::npos);
}

TEST_F(PrintJob, ManualTwoSidedPassesWithPrompts) {
    auto Doc = PagesDocument(5);
    TPrintChoices C = Choices();
    C.TwoSided = true;
    C.Code = TTwoSidedCode{0, 0, 1};
    C.Copies = 2;
    C.Collate = true;
    {
        TMessageBoxScript Script({mrOk, mrOk});
        TPrintJobResult R = RunPrintJob(*Doc, C, 0);
        EXPECT_TRUE(R.Printed);
        ASSERT_EQ(Script.Questions.size(), 2u);
        EXPECT_EQ(Script.Questions[0].Text,
                  "Please place 6 blank paper sheet(s) in the input tray of your printer, then click OK.");
        EXPECT_EQ(Script.Questions[1].Text,
                  "When printing of the 6 page(s) is complete, please move the stack of printed pages back into the "
                  "input tray with the blank side facing UP, then click OK.");
    }
    EXPECT_EQ(Placed(), "1 3 5 b 1 3 5 b |4 2 4 2 |");
    // Cancel at the second prompt: the first pass stays printed, nothing more.
    Device.Log.clear();
    {
        TMessageBoxScript Script({mrOk, mrCancel});
        RunPrintJob(*Doc, C, 0);
    }
    EXPECT_EQ(Placed(), "1 3 5 b 1 3 5 b |");
}

TEST_F(PrintJob, BookletsOnDuplexAndOtherPrinters) {
    auto Doc = PagesDocument(8);
    TPrintChoices C = Choices();
    C.TwoSided = C.Booklets = true;
    C.PagesPerSheetChoice = 1;
    C.Code = TTwoSidedCode{1, 0, 0};
    RunPrintJob(*Doc, C, 0);
    EXPECT_EQ(Placed(), "8 1 2 7 6 3 4 5 |");
    EXPECT_EQ(Device.Log.front(), "paper 2100 x 2970 landscape duplex 3");   // landscape sheets, book binding
    Device.Log.clear();
    C.Code = TTwoSidedCode{0, 0, 1};
    {
        TMessageBoxScript Script({mrOk, mrOk});
        RunPrintJob(*Doc, C, 0);
        EXPECT_EQ(Script.Questions.size(), 2u);
    }
    EXPECT_EQ(Placed(), "8 1 6 3 |4 5 2 7 |");
    // Landscape pages land in a one-column grid: refused, nothing printed.
    auto Wide = PagesDocument(2, {1, 2});
    Device.Log.clear();
    {
        TMessageBoxScript Script;
        TPrintJobResult R = RunPrintJob(*Wide, C, 0);
        EXPECT_FALSE(R.Printed);
        ASSERT_EQ(Script.Questions.size(), 1u);
        EXPECT_EQ(Script.Questions[0].Text.rfind("Sorry but Landscape mode documents cannot be printed as booklets.", 0),
                  0u);
    }
    EXPECT_EQ(Placed(), "");
}

TEST_F(PrintJob, CutLinesOnBookletFrontsOnly) {
    auto Doc = PagesDocument(16);
    TPrintChoices C = Choices();
    C.TwoSided = C.Booklets = C.CutLines = true;
    C.PagesPerSheetChoice = 2;   // four per side, 2 x 2
    C.Code = TTwoSidedCode{1, 0, 0};
    RunPrintJob(*Doc, C, 0);
    // Four sides; the two fronts get one horizontal line between the rows.
    int Sides = 0, CutsOnSide = 0;
    std::vector<int> Cuts;
    for (const std::string& L : Device.Log) {
        if (L.rfind("cut ", 0) == 0) ++CutsOnSide;
        if (L == "endpage") {
            Cuts.push_back(CutsOnSide);
            CutsOnSide = 0;
            ++Sides;
        }
    }
    EXPECT_EQ(Cuts, (std::vector<int>{1, 0, 1, 0}));
}

TEST_F(PrintJob, PaperForPagesAndCustomSizes) {
    // A5 pages on a printer that has A5: its own paper, one round.
    auto Doc = PagesDocument(1);
    Doc->Sections.front()->PageParams.PageWidth = 8391;
    Doc->Sections.front()->PageParams.PageHeight = 11905;
    Doc->PaginateAll();
    RunPrintJob(*Doc, Choices(), 0);
    EXPECT_EQ(Count("paper"), 1);
    EXPECT_EQ(Device.Log.front(), "paper 1480 x 2100 portrait duplex 0");
    // 200 x 250 mm on a printer without it: first the exact size; a printer that
    // then reports another size gets the smallest larger paper (Letter).
    Device.OwnPapersOnly = true;
    Device.Log.clear();
    Doc->Sections.front()->PageParams.PageWidth = 11339;
    Doc->Sections.front()->PageParams.PageHeight = 14173;
    Doc->PaginateAll();
    RunPrintJob(*Doc, Choices(), 0);
    ASSERT_GE(Device.Log.size(), 2u);
    EXPECT_EQ(Device.Log[0], "paper 2000 x 2500 portrait duplex 0");
    EXPECT_EQ(Device.Log[1], "paper 2159 x 2794 portrait duplex 0");
    EXPECT_EQ(FindOrAddPrinterForm({{1480, 2100, "A5"}}, 148000, 210000), "A5");
    EXPECT_EQ(FindOrAddPrinterForm({{1480, 2100, "A5"}}, 200000, 250000), "_qvl_200000 x 250000");
}

TEST_F(PrintJob, MarginsOutsideThePrintableAreaAsk) {
    Device.PrinterList[0].MinMargins = TRect{1440, 1440, 1440, 1440};   // an inch all round
    auto Doc = PagesDocument(3, {}, 720);
    const int32_t Zoom = Doc->Zoom;
    {
        TMessageBoxScript Script({mrCancel});
        TPrintJobResult R = RunPrintJob(*Doc, Choices(), 0);
        EXPECT_FALSE(R.Printed);
        EXPECT_TRUE(R.Cancelled);
        ASSERT_EQ(Script.Questions.size(), 1u);
        EXPECT_EQ(Script.Questions[0].Text.rfind("The margins of section 1 are set outside the printable area", 0), 0u);
    }
    EXPECT_EQ(Count("page"), 0);
    EXPECT_EQ(Doc->Zoom, Zoom);
    // Yes: every page shrunk and centred; No: as it is.
    std::vector<std::string> Origins;
    for (int Answer : {mrNo, mrYes}) {
        Device.Log.clear();
        TMessageBoxScript Script({Answer});
        EXPECT_TRUE(RunPrintJob(*Doc, Choices(), 0).Printed);
        for (const std::string& L : Device.Log)
            if (L.rfind("place 0", 0) == 0) Origins.push_back(L);
    }
    ASSERT_EQ(Origins.size(), 2u);
    EXPECT_EQ(Origins[0], "place 0 at 0,0");
    EXPECT_NE(Origins[1], Origins[0]);
    // Several pages per sheet ask the general question.
    Device.Log.clear();
    TPrintChoices C = Choices();
    C.PaperChoice = 1 + 9;   // A4
    TMessageBoxScript Script({mrCancel});
    RunPrintJob(*Doc, C, 0);
    ASSERT_EQ(Script.Questions.size(), 1u);
    EXPECT_EQ(Script.Questions[0].Text.rfind("One or more of your document page margins are too small", 0), 0u);
}

TEST_F(PrintJob, FailuresAreReportedAndCleanedUp) {
    auto Doc = PagesDocument(3);
    const int32_t Zoom = Doc->Zoom;
    Device.FailAtPage = 1;
    {
        TMessageBoxScript Script;
        TPrintJobResult R = RunPrintJob(*Doc, Choices(), 0);
        EXPECT_FALSE(R.Printed);
        EXPECT_EQ(R.Error, "Error printing document \"pages.rtf\".");
        ASSERT_EQ(Script.Questions.size(), 1u);
        EXPECT_EQ(Script.Questions[0].Text, R.Error);
    }
    EXPECT_EQ(Device.Log.back(), "end");   // the printer document is closed all the same
    EXPECT_FALSE(PrintingActive());
    EXPECT_EQ(Doc->Zoom, Zoom);
    Device.FailAtPage = -1;
    Device.FailBeginDocument = true;
    {
        TMessageBoxScript Script;
        EXPECT_EQ(RunPrintJob(*Doc, Choices(), 0).Error, "Cannot initialize printer.");
    }
    TPrintChoices C = Choices();
    C.Printer = "No such printer";
    TMessageBoxScript Script;
    EXPECT_EQ(RunPrintJob(*Doc, C, 0).Error, "Cannot initialize printer.");
}

TEST_F(PrintJob, MinimumMarginsAreAskedOncePerSize) {
    Device.PrinterList[0].MinMargins = TRect{100, 200, 300, 400};
    const int32_t Before = Device.MinMarginQueries;
    EXPECT_EQ(GetPrinterMinMargins(11905, 16838, false), (TRect{100, 200, 300, 400}));
    EXPECT_EQ(GetPrinterMinMargins(11905, 16838, false), (TRect{100, 200, 300, 400}));
    EXPECT_EQ(Device.MinMarginQueries, Before + 1);
    GetPrinterMinMargins(11905, 16838, true);
    EXPECT_EQ(Device.MinMarginQueries, Before + 2);
}

TEST_F(PrintJob, SelectionPrintsACopyAndLeavesTheSourceAlone) {
    auto Doc = PagesDocument(5);
    // From "Page 2" to the end of "Page 3", across the page break between them.
    const TPar& P = *Doc->Pars[0];
    const std::string Text(reinterpret_cast<const char*>(P.TextBytes().Data), size_t(P.Length()));
    const size_t From = Text.find("Page 2"), To = Text.find("Page 3");
    ASSERT_NE(To, std::string::npos);
    Doc->SelectRange(0, int32_t(From), 0, int32_t(To + 6), 0);
    const int32_t Zoom = Doc->Zoom;
    TPrintChoices C = Choices();
    C.Range = prSelection;
    TPrintJobResult R = RunPrintJob(*Doc, C, 0);
    EXPECT_TRUE(R.Printed);
    EXPECT_EQ(Placed(), "1 2 |");
    EXPECT_EQ(Count("start pages.rtf"), 1);   // the job bears the source's name
    EXPECT_EQ(Doc->DocProps.PrintTime, 0.0);
    EXPECT_EQ(Doc->Zoom, Zoom);
    EXPECT_TRUE(Doc->HasSelection());
    EXPECT_EQ(Doc->PageCount(), 5);

    // Into a PDF file: the selected text and nothing else.
    SetPrintDevice(nullptr);
    QTemporaryDir Dir;
    const QString Pdf = QDir(Dir.path()).filePath(QStringLiteral("sel.pdf"));
    C.PdfFile = Pdf.toStdString();
    ASSERT_TRUE(RunPrintJob(*Doc, C, 0).Printed);
    QProcess ToText;
    ToText.start(QStringLiteral("pdftotext"), {Pdf, QStringLiteral("-")});
    if (!ToText.waitForFinished(20000) || ToText.exitStatus() != QProcess::NormalExit || ToText.exitCode() != 0)
        GTEST_SKIP() << "pdftotext is not available";
    const QString Printed = QString::fromUtf8(ToText.readAllStandardOutput());
    EXPECT_TRUE(Printed.contains(QStringLiteral("Page 2")) && Printed.contains(QStringLiteral("Page 3"))) << Printed.toStdString();
    EXPECT_FALSE(Printed.contains(QStringLiteral("Page 1")) || Printed.contains(QStringLiteral("Page 4"))) << Printed.toStdString();
}

TEST_F(PrintJob, PrintsIntoAPdfFile) {
    SetPrintDevice(nullptr);
    QTemporaryDir Dir;
    const std::string Pdf = QDir(Dir.path()).filePath("out.pdf").toStdString();
    auto Doc = PagesDocument(3);
    TPrintChoices C;
    C.PdfFile = Pdf;
    TPrintJobResult R = RunPrintJob(*Doc, C, 0);
    EXPECT_TRUE(R.Printed) << R.Error;
    QFile File(QString::fromStdString(Pdf));
    ASSERT_TRUE(File.open(QIODevice::ReadOnly));
    const QByteArray Bytes = File.readAll();
    EXPECT_TRUE(Bytes.startsWith("%PDF"));
    EXPECT_EQ(QString::fromLatin1(Bytes).count(QRegularExpression(QStringLiteral("/Type\\s*/Page[^s]"))), 3);
    // A folder that cannot be written: the job cannot start.
    C.PdfFile = "/proc/no-such-folder/out.pdf";
    TMessageBoxScript Script;
    EXPECT_EQ(RunPrintJob(*Doc, C, 0).Error, "Cannot initialize printer.");
}

// The "Page N" texts of each page of a PDF file, as pdftotext reads them: one
// string a page ("8 1" for a sheet holding pages 8 and 1, "" for a blank page).
// Empty when pdftotext cannot run.
std::vector<std::string> PdfPageTexts(const QString& Pdf, bool& Ran) {
    QProcess ToText;
    ToText.start(QStringLiteral("pdftotext"), {Pdf, QStringLiteral("-")});
    Ran = ToText.waitForFinished(20000) && ToText.exitStatus() == QProcess::NormalExit && ToText.exitCode() == 0;
    std::vector<std::string> Pages;
    if (!Ran) return Pages;
    const QStringList Sheets = QString::fromUtf8(ToText.readAllStandardOutput()).split(QChar('\f'));
    // pdftotext ends the last page with a form feed too.
    for (qsizetype I = 0; I + 1 < Sheets.size(); ++I) {
        std::string Numbers;
        QRegularExpressionMatchIterator It = QRegularExpression(QStringLiteral("Page (\\d+)")).globalMatch(Sheets[I]);
        while (It.hasNext()) Numbers += (Numbers.empty() ? "" : " ") + It.next().captured(1).toStdString();
        Pages.push_back(Numbers);
    }
    return Pages;
}

TEST_F(PrintJob, MultiPassJobsWriteEveryPassIntoThePdfFile) {
    // Through the system's print target: every printer document of a job goes
    // into the one file, pass after pass, in printing order.
    SetPrintDevice(nullptr);
    struct Case {
        const char* Name;
        int32_t Pages;
        bool TwoSided, Booklets;
        int32_t PerSheetChoice, Copies;
        TTwoSidedCode Code;
        int32_t Prompts;
        std::vector<std::string> Expected;
    };
    const std::vector<Case> Cases = {
        // Fronts first to last with a blank back for the odd page, then the backs.
        {"manual two-sided", 3, true, false, 0, 1, {0, 0, 1}, 2, {"1", "3", "", "2"}},
        {"booklet on a printer printing one side", 8, true, true, 1, 1, {0, 0, 1}, 2, {"8 1", "6 3", "4 5", "2 7"}},
        // A duplex printer prints each collated copy as a document of its own.
        {"collated copies on a duplex printer", 3, false, false, 0, 2, {1, 0, 0}, 0, {"1", "2", "3", "1", "2", "3"}},
    };
    for (const Case& K : Cases) {
        SCOPED_TRACE(K.Name);
        QTemporaryDir Dir;
        const QString Pdf = QDir(Dir.path()).filePath(QStringLiteral("out.pdf"));
        auto Doc = PagesDocument(K.Pages);
        TPrintChoices C;
        C.PdfFile = Pdf.toStdString();
        C.TwoSided = K.TwoSided;
        C.Booklets = K.Booklets;
        C.PagesPerSheetChoice = K.PerSheetChoice;
        C.Copies = K.Copies;
        C.Collate = true;
        C.Code = K.Code;
        TMessageBoxScript Script;
        for (int32_t I = 0; I < K.Prompts; ++I) Script.Add(mrOk);
        const TPrintJobResult R = RunPrintJob(*Doc, C, 0);
        EXPECT_TRUE(R.Printed) << R.Error;
        EXPECT_EQ(Script.Questions.size(), size_t(K.Prompts));
        EXPECT_EQ(R.PrinterDocuments, K.Prompts > 0 ? 2 : K.Copies);
        bool Ran = false;
        const std::vector<std::string> Pages = PdfPageTexts(Pdf, Ran);
        if (!Ran) GTEST_SKIP() << "pdftotext is not available";
        EXPECT_EQ(Pages, K.Expected);
    }
    // The prompts name the file the passes go into.
    std::vector<std::string> Targets;
    PrintHooks().ShowTwoSidedPrompt = [&Targets](const std::string& Target, int32_t, int32_t, const TTwoSidedCode&) {
        Targets.push_back(Target);
        return true;
    };
    {
        QTemporaryDir Dir;
        auto Doc = PagesDocument(3);
        TPrintChoices C;
        C.PdfFile = QDir(Dir.path()).filePath(QStringLiteral("named.pdf")).toStdString();
        C.TwoSided = true;
        C.Code = TTwoSidedCode{0, 0, 1};
        EXPECT_TRUE(RunPrintJob(*Doc, C, 0).Printed);
    }
    EXPECT_EQ(Targets, (std::vector<std::string>{"named.pdf", "named.pdf"}));
    EXPECT_EQ(PrintTargetName("", ""), "no printer");
    EXPECT_EQ(PrintTargetName("Office", ""), "Office");
    PrintHooks().ShowTwoSidedPrompt = nullptr;
    // A cancelled second prompt keeps the first pass in the file.
    QTemporaryDir Dir;
    const QString Pdf = QDir(Dir.path()).filePath(QStringLiteral("first.pdf"));
    auto Doc = PagesDocument(3);
    TPrintChoices C;
    C.PdfFile = Pdf.toStdString();
    C.TwoSided = true;
    C.Code = TTwoSidedCode{0, 0, 1};
    TMessageBoxScript Script({mrOk, mrCancel});
    EXPECT_TRUE(RunPrintJob(*Doc, C, 0).Error.empty());
    bool Ran = false;
    EXPECT_EQ(PdfPageTexts(Pdf, Ran), (std::vector<std::string>{"1", "3", ""}));
}

TEST_F(PrintJob, AParagraphWhoseFieldTheJobUpdatesStillReachesThePage) {
    // A document without a window, as the command-line tools print it: updating
    // the page reference before printing (its bookmark is gone, so the result
    // changes) dropped the paragraph's lines, and the page was printed without it.
    SetPrintDevice(nullptr);
    Options.General.Flags |= 0x20;   // update fields before printing
    bool Ok = false;
    auto Doc = test::ReadRtfText("{\\rtf1 Page 1\\par Page 2\\tab{\\field{\\*\\fldinst PAGEREF gone \\\\h}{\\fldrslt 1}}"
                                 "\\par Page 3\\par}", {}, &Ok);
    ASSERT_TRUE(Ok);
    Doc->PaginateAll();
    QTemporaryDir Dir;
    const QString Pdf = QDir(Dir.path()).filePath(QStringLiteral("out.pdf"));
    TPrintChoices C;
    C.PdfFile = Pdf.toStdString();
    EXPECT_TRUE(RunPrintJob(*Doc, C, 0).Printed);
    bool Ran = false;
    const std::vector<std::string> Pages = PdfPageTexts(Pdf, Ran);
    if (!Ran) GTEST_SKIP() << "pdftotext is not available";
    EXPECT_EQ(Pages, (std::vector<std::string>{"1 2 3"}));
    // The document keeps every paragraph on its pages after the job.
    for (int32_t P = 0; P < 3; ++P) EXPECT_TRUE(Doc->Pars[size_t(P)]->IsLaidOut()) << P;
}

// The status bar's progress calls, one line each: "begin TEXT MAX", "at N", "end".
class ProgressRecorder {
public:
    std::vector<std::string> Calls;
    ProgressRecorder() {
        TFeedbackHandlers H;
        H.BeginProgress = [this](int64_t Max, const std::string& Text) {
            Calls.push_back("begin " + Text + " " + std::to_string(Max));
        };
        H.ProgressPosition = [this](int64_t At) { Calls.push_back("at " + std::to_string(At)); };
        H.EndProgress = [this](bool Fill) { Calls.push_back(Fill ? "end" : "end unfilled"); };
        FSaved = SetFeedbackHandlers(H);
    }
    ~ProgressRecorder() { SetFeedbackHandlers(FSaved); }
    std::string Summary() const {
        std::string Out;
        for (const std::string& C : Calls) Out += (Out.empty() ? "" : ", ") + C;
        return Out;
    }

private:
    TFeedbackHandlers FSaved;
};

TEST_F(PrintJob, ProgressCountsTheSlotsAndGoesAtTheEnd) {
    // Into a PDF file: two collated copies of three pages.
    {
        SetPrintDevice(nullptr);
        QTemporaryDir Dir;
        auto Doc = PagesDocument(3);
        TPrintChoices C;
        C.PdfFile = QDir(Dir.path()).filePath("out.pdf").toStdString();
        C.Copies = 2;
        C.Collate = true;
        ProgressRecorder Progress;
        EXPECT_TRUE(RunPrintJob(*Doc, C, 0).Printed);
        EXPECT_EQ(Progress.Summary(), "begin Printing... 6, at 1, at 2, at 3, at 4, at 5, at 6, end");
        SetPrintDevice(&Device);
    }
    // A booklet counts its imposed slots, blank ones too: 6 pages make 8.
    {
        auto Doc = PagesDocument(6);
        TPrintChoices C = Choices();
        C.TwoSided = C.Booklets = true;
        C.PagesPerSheetChoice = 1;
        C.Code = TTwoSidedCode{1, 0, 0};
        ProgressRecorder Progress;
        RunPrintJob(*Doc, C, 0);
        ASSERT_FALSE(Progress.Calls.empty());
        EXPECT_EQ(Progress.Calls.front(), "begin Printing... 8");
        EXPECT_EQ(Progress.Calls[Progress.Calls.size() - 2], "at 8");
        EXPECT_EQ(Progress.Calls.back(), "end");
    }
    // Cancelled between the passes, or broken off by the printer: the progress goes.
    auto Doc = PagesDocument(3);
    TPrintChoices C = Choices();
    C.TwoSided = true;
    C.Code = TTwoSidedCode{0, 0, 1};
    {
        ProgressRecorder Progress;
        TMessageBoxScript Script({mrOk, mrCancel});
        RunPrintJob(*Doc, C, 0);
        EXPECT_EQ(Progress.Summary(), "begin Printing... 3, at 1, at 2, end");
    }
    Device.FailAtPage = 1;
    {
        ProgressRecorder Progress;
        TMessageBoxScript Script;
        RunPrintJob(*Doc, Choices(), 0);
        EXPECT_EQ(Progress.Summary(), "begin Printing... 3, at 1, end");
    }
    Device.FailAtPage = -1;
    // The margin question cancelled: nothing was printed, no progress shown.
    Device.PrinterList[0].MinMargins = TRect{1440, 1440, 1440, 1440};
    auto Narrow = PagesDocument(2, {}, 720);
    ProgressRecorder Progress;
    TMessageBoxScript Script({mrCancel});
    RunPrintJob(*Narrow, Choices(), 0);
    EXPECT_EQ(Progress.Summary(), "");
}

TEST_F(PrintJob, PrinterSettingsGoToTheJobsOfTheirPrinter) {
    auto Doc = PagesDocument(1);
    TPrintChoices C = Choices();
    C.Settings.Printer = "Fake";
    C.Settings.Paper = TPrintPageSetup{1480, 2100, "A5", false, 0};
    C.Settings.JobOptions = {{"number-up", "2"}, {"print-quality", "5"}};
    RunPrintJob(*Doc, C, 0);
    ASSERT_GE(Device.Log.size(), 2u);
    EXPECT_EQ(Device.Log[0], "settings paper 1480 x 2100 portrait number-up=2 print-quality=5");
    // Each page still gets its own paper.
    EXPECT_EQ(Device.Log[1], "paper 2100 x 2970 portrait duplex 0");
    // Settings of another printer stay with it.
    Device.Log.clear();
    C.Settings.Printer = "Elsewhere";
    RunPrintJob(*Doc, C, 0);
    EXPECT_EQ(Count("settings"), 0);
}

TEST_F(PrintJob, MarginsChosenInThePrinterPropertiesKeepThePagesInside) {
    auto Doc = PagesDocument(2, {}, 720);   // half-inch margins on a printer that reaches every edge
    TPrintChoices C = Choices();
    C.Settings.Printer = "Fake";
    C.Settings.Margins = TRect{1440, 1440, 1440, 1440};
    {
        TMessageBoxScript Script({mrCancel});
        EXPECT_TRUE(RunPrintJob(*Doc, C, 0).Cancelled);
        ASSERT_EQ(Script.Questions.size(), 1u);
        EXPECT_EQ(Script.Questions[0].Text.rfind("The margins of section 1 are set outside the printable area", 0), 0u);
    }
    EXPECT_EQ(Device.Log.front(), "settings margins 1440,1440,1440,1440");
    EXPECT_EQ(Count("page"), 0);
    // Shrunk into them on Yes; margins inside the page's own ask nothing.
    Device.Log.clear();
    {
        TMessageBoxScript Script({mrYes});
        EXPECT_TRUE(RunPrintJob(*Doc, C, 0).Printed);
    }
    EXPECT_EQ(Count("place 0 at 0,0"), 0);
    EXPECT_EQ(Count("place 0"), 1);
    Device.Log.clear();
    C.Settings.Margins = TRect{360, 360, 360, 360};
    TMessageBoxScript Script;
    EXPECT_TRUE(RunPrintJob(*Doc, C, 0).Printed);
    EXPECT_TRUE(Script.Questions.empty());
    EXPECT_EQ(Count("place 0 at 0,0"), 1);
    // Another printer's margins do not reach this one.
    Device.Log.clear();
    C.Settings.Printer = "Elsewhere";
    C.Settings.Margins = TRect{1440, 1440, 1440, 1440};
    EXPECT_TRUE(RunPrintJob(*Doc, C, 0).Printed);
    EXPECT_TRUE(Script.Questions.empty());
}

TEST(PrinterSettings, PaperAndMarginsGoIntoAPrinterAndBack) {
    QPrinter Printer(QPrinter::HighResolution);
    Printer.setOutputFormat(QPrinter::PdfFormat);
    TPrinterSettings Settings;
    Settings.Paper = TPrintPageSetup{1480, 2100, "A5", true, 0};
    Settings.Margins = TRect{567, 1134, 283, 0};   // 1 cm, 2 cm, 0.5 cm, none
    ApplyPrinterSettings(Printer, Settings);
    const TPrinterSettings Back = ReadPrinterSettings(Printer);
    EXPECT_EQ(Back.Paper.Width, 1480);
    EXPECT_EQ(Back.Paper.Length, 2100);
    EXPECT_TRUE(Back.Paper.Landscape);
    EXPECT_EQ(Back.Margins, Settings.Margins);
}

} // namespace QV_FILE_NS
} // namespace qv
