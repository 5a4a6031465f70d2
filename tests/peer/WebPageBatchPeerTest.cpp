// Web pages and batch conversions read by independent programs: the page with
// its pictures, list, table and note is well formed for an HTML parser and gives
// a word processor the same text; converted documents open in the word
// processor and converted books pass epubcheck.
#include "formats/BatConv.h"
#include "formats/SaveAsWeb.h"
#include "formats/WinWordWriter.h"
#include "foundation/Options.h"
#include "tests/RunProgram.h"
#include "tests/TestSupport.h"
#include "tests/files/FilesTestSupport.h"
#include "tests/files/WriterTestSupport.h"
#include "tests/formats/BatchTreeSupport.h"
#include "tests/peer/EpubCheck.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <vector>

namespace qv {
namespace QV_FILE_NS {

// Hex digits, the form in which RTF carries picture data inside a \pict group.
const char* const TinyPng = "89504e470d0a1a0a0000000d49484452000000010000000108020000009077"
                            "53de0000000c4944415478da63f8cfc000000301010018dd8db00000000049454e44ae426082";

// One small document with every part the page test looks for: a picture in the opening paragraph,
// two items of list 1, a row of two cells, and a footnote on the closing paragraph. The picture
// goals are in twips, so 480 is a third of an inch.
std::string WebSampleRtf() {
    return std::string("{\\rtf1{\\*\\listtable{\\list\\listtemplateid1{\\listlevel\\levelnfc0{\\leveltext\\'02\\'00.;}"
                       "{\\levelnumbers\\'01;}}\\listid1}}{\\*\\listoverridetable{\\listoverride\\listid1\\listoverridecount0\\ls1}}"
                       "Opening words{\\pict\\pngblip\\picw1\\pich1\\picwgoal480\\pichgoal480 ") +
           TinyPng +
           "}\\par\\pard\\ls1 first item\\par\\pard\\ls1 second item\\par\\pard"
           "\\trowd\\cellx2000\\cellx4000\\intbl cell one\\cell cell two\\cell\\row"
           "\\pard Closing ref{\\super\\chftn{\\footnote\\pard{\\super\\chftn} note text}}\\par}";
}

TEST(WebPagePeer, ThePageIsWellFormedAndLibreOfficeReadsItsText) {
    // Either program is enough to run the test, and each reads the page only if it is installed.
    const bool Lint = test::ProgramInstalled("xmllint"), Office = test::ProgramInstalled("soffice");
    if (!Lint && !Office) GTEST_SKIP() << "neither xmllint nor LibreOffice is installed";
    // The options are global, so the page is written with the defaults and the previous values are
    // put back afterwards.
    const TSaveAsWebOptions Saved = Options.SaveAsWeb;
    Options.SaveAsWeb = TSaveAsWebOptions{};
    test::TScratchFolder Scratch;
    auto Doc = test::ReadRtfText(WebSampleRtf());
    const std::string Page = Scratch.File("Report.htm");
    ASSERT_EQ(WriteWebPage(*Doc, Page, {u"Report", u"k", u"A"}), 0);
    Options.SaveAsWeb = Saved;
    // Pictures go into a folder named after the page: Report.htm gets Report_files.
    EXPECT_TRUE(std::filesystem::exists(Scratch.File("Report_files/Img000001.png")));
    std::string Output;
    if (Lint) {
        EXPECT_EQ(test::RunProgram({"xmllint", "--html", "--noout", Page}, &Output), 0) << Output;
        // With --noout xmllint prints nothing but its complaints, so a well-formed page leaves the
        // output empty.
        EXPECT_EQ(Output, "");
    }
    if (!Office) return;
    Output.clear();
    // The named import filter opens the page as a Writer document, the kind that the text export
    // filter works on.
    ASSERT_EQ(test::RunProgram({"soffice", "-env:UserInstallation=file://" + Scratch.File("profile"), "--headless",
                                "--infilter=HTML (StarWriter)", "--convert-to", "txt:Text (encoded):UTF8", "--outdir",
                                Scratch.File("out"), Page},
                               &Output),
              0)
        << Output;
    const std::string Text = test::ReadFile(Scratch.File("out/Report.txt"));
    // The parts are looked for one by one, because list numbers, cell breaks and the place of the
    // note in the text are up to LibreOffice.
    for (const char* Part : {"Opening words", "first item", "second item", "cell one", "cell two", "Closing ref", "note text"})
        EXPECT_NE(Text.find(Part), std::string::npos) << Part << " in:\n" << Text;
}

// The batch runs over the tree of every source type into each target; the
// independent programs then read what it wrote.
TEST(BatchPeer, ConvertedDocumentsOpenInLibreOfficeAndBooksPassEpubcheck) {
    const bool Office = test::ProgramInstalled("soffice"), Check = !test::EpubCheckJar().empty();
    if (!Office && !Check) GTEST_SKIP() << "neither LibreOffice nor epubcheck is installed";
    const char* const BatchPassword = "batch-pass-22";
    // The opening hook captures this by reference, so the password it answers with can change
    // while the hook stays: the sources' password during a batch, the batch's own when its
    // encrypted results are read back.
    std::string OpenWith = test::BatchSourcePassword;
    int SaveAsked = 0;
    EncryptedDocServices().AskPasswordForOpening = [&](std::string& P) {
        P = OpenWith;
        return true;
    };
    // Counts how often a password for saving is asked for. Target 3 must ask once for the whole
    // batch and not once for each of its seven files; the other targets must not ask.
    SaveServices().AskPasswordForSaving = [&](std::string& P) {
        ++SaveAsked;
        P = BatchPassword;
        return true;
    };
    test::TScratchFolder Scratch;
    const std::string Src = Scratch.File("src/");
    test::MakeBatchTree(Src, Scratch.File("parts/"));
    for (int Target = 0; Target < BatchTargetCount; ++Target) {
        SCOPED_TRACE(BatchTargetNames[Target]);
        TBatchJob Job;
        Job.SourceFolder = Src;
        Job.DestFolder = Scratch.File("out" + std::to_string(Target) + "/");
        Job.Target = Target;
        // Each call adds the files of one source type to the same list, which is sorted once it is
        // complete.
        for (int Type = 0; Type < BatchSourceTypeCount; ++Type)
            CollectBatchFiles(Src, BatchSourcePatterns[Type], true, Job.Files);
        SortBatchFiles(Job.Files);
        // Checking target 3 leaves OpenWith at the batch password, so every round puts the
        // sources' password back before its batch runs.
        OpenWith = test::BatchSourcePassword;
        SaveAsked = 0;
        ASSERT_EQ(RunBatch(Job).Converted, 7);
        EXPECT_EQ(SaveAsked, Target == 3 ? 1 : 0);
        std::string Ext = BatchTargetNames[Target];
        // The target's name in lower case is the extension of its files. The cast is needed
        // because tolower is undefined for negative char values.
        for (char& C : Ext) C = char(std::tolower(static_cast<unsigned char>(C)));
        std::vector<std::string> Outputs;
        // Outputs follows the order of BatchTreeNames, so the text expected in Outputs[I] is
        // BatchTreeTexts[I].
        for (const std::string& Name : test::BatchTreeNames) {
            Outputs.push_back(Job.DestFolder + Name + "." + Ext);
            ASSERT_TRUE(std::filesystem::exists(Outputs.back())) << Outputs.back();
        }
        std::string Output;
        if (Target == BatchTargetEpub) {
            if (!Check) continue;
            // Adds one failure for each book with messages, so a bad book does not hide the ones
            // after it.
            for (const auto& [Book, Messages] : test::EpubCheckErrors(Outputs)) ADD_FAILURE() << Book << "\n" << Messages;
            continue;
        }
        if (Target == 3) {
            // The encrypted results open with the batch's password and hold their text.
            OpenWith = BatchPassword;
            for (size_t I = 0; I < Outputs.size(); ++I) {
                bool Ok = false;
                auto Doc = test::OpenFileAs(dfDetect, Outputs[I], &Ok);
                ASSERT_TRUE(Ok) << Outputs[I];
                EXPECT_TRUE(test::Has(test::MainText(*Doc), test::BatchTreeTexts[I])) << Outputs[I];
            }
            continue;
        }
        // Only targets 1 and 2 go through LibreOffice. For the rest, the count of conversions and
        // the existence of the files are the check.
        if (!Office || (Target != 1 && Target != 2)) continue;
        // One start converts all files of the target. The texts go into a folder below the
        // target's own, so equal names from two targets do not overwrite each other.
        std::vector<std::string> Command = {"soffice", "-env:UserInstallation=file://" + Scratch.File("profile"),
                                            "--headless", "--convert-to", "txt:Text (encoded):UTF8", "--outdir",
                                            Job.DestFolder + "txt"};
        Command.insert(Command.end(), Outputs.begin(), Outputs.end());
        ASSERT_EQ(test::RunProgram(Command, &Output), 0) << Output;
        for (size_t I = 0; I < Outputs.size(); ++I) {
            // LibreOffice puts every result straight into the output folder under the stem of its
            // source, so a folder within the name is dropped here as well.
            const std::string Stem = std::filesystem::path(Outputs[I]).stem().string();
            const std::string Text = test::ReadFile(Job.DestFolder + "txt/" + Stem + ".txt");
            EXPECT_TRUE(test::Has(Text, test::BatchTreeTexts[I])) << Outputs[I] << ":\n" << Text;
        }
    }
    // Both hooks refer to local variables of this test and must be gone before those are.
    EncryptedDocServices().AskPasswordForOpening = nullptr;
    SaveServices().AskPasswordForSaving = nullptr;
}

} // namespace QV_FILE_NS
} // namespace qv
