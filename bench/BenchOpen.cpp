// Opening a 1,000-page RTF document (about 20,000 paragraphs with headings, lists,
// tables and footnotes) through the open routine: it must cost well under a
// second. The document is made once, in memory and as a file.
#include "document/Doc.h"
#include "files/DocOpen.h"
#include "foundation/FontManager.h"
#include "platform/Gdi.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

// fontconfig loses a block while it parses its configuration; not ours to fix.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {

// Each round writes 15 \par (heading, 8 body, section, 4 items, 1 numbered) and 6 \cell, so 1,000
// rounds give 21,000 paragraph ends before row ends and footnotes are counted. No page break is
// written, so a round is a page only by its length.
std::string LongRtf() {
    // The tables come before the text because \f, \s and \ls in the body refer to their entries.
    // In \leveltext the first byte is a length: \'02\'01. means two characters, the number of
    // level 1 and a full stop.
    std::string R = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\froman Times New Roman;}{\\f1\\fswiss Arial;}"
                    "{\\f2\\fcharset2 Symbol;}}{\\colortbl;\\red0\\green0\\blue0;\\red192\\green0\\blue0;}"
                    "{\\stylesheet{\\s0\\f0\\fs24 Normal;}{\\s1\\sbasedon0\\snext0\\keepn\\b\\f1\\fs32 heading 1;}"
                    "{\\s2\\sbasedon0\\snext0\\keepn\\b\\i\\f1\\fs28 heading 2;}{\\*\\cs10\\super Footnote Reference;}}"
                    "{\\*\\listtable{\\list\\listid1{\\listlevel\\levelnfc23{\\leveltext\\'01\\'b7;}\\f2\\fi-360\\li720}"
                    "{\\listlevel\\levelnfc0{\\leveltext\\'02\\'01.;}\\fi-360\\li1440}}"
                    "{\\list\\listid2{\\listlevel\\levelnfc0{\\leveltext\\'02\\'00.;}\\fi-360\\li720}}}"
                    "{\\*\\listoverridetable{\\listoverride\\listid1\\ls1}{\\listoverride\\listid2\\ls2}}"
                    "{\\info{\\title A long document}{\\author Bench}}\\paperw12240\\paperh15840\\margl1440\\margr1440\n";
    // Of the two spaces after \b0 and \i0, the first only ends the control word and the second is
    // text.
    const std::string Text = "The quick brown fox jumps over the lazy dog while the \\b reader\\b0  keeps "
                             "\\i every\\i0  word in its place and counts the paragraphs as they come. ";
    for (int Page = 0; Page < 1000; ++Page) {
        R += "\\pard\\s1 Chapter " + std::to_string(Page + 1) + "\\par\n";
        for (int P = 0; P < 8; ++P) {
            R += "\\pard\\s0\\sa120 " + Text + Text;
            // The first \chftn is the mark in the body, the second the mark that opens the note
            // itself.
            if (P == 3) R += "\\chftn{\\footnote\\pard\\s0\\fs20\\chftn  A note on page " + std::to_string(Page) + ".}";
            R += "\\par\n";
        }
        R += "\\pard\\s2 Section\\par\n";
        // L % 2 gives levels 0, 1, 0, 1, so bulleted and numbered items alternate.
        for (int L = 0; L < 4; ++L) R += "\\pard\\ls1\\ilvl" + std::to_string(L % 2) + " Item " + std::to_string(L) + "\\par\n";
        // A row definition holds until the next \trowd, so one serves both rows below.
        R += "\\trowd\\trgaph108\\cellx3000\\cellx6000\\cellx9000\n";
        for (int Row = 0; Row < 2; ++Row)
            R += "\\pard\\intbl One\\cell\\pard\\intbl Two\\cell\\pard\\intbl Three\\cell\\row\n";
        R += "\\pard\\ls2 Numbered\\par\n";
    }
    return R + "}";
}

// Built on the first call, which both benchmarks make before their timed loops. The string lives
// until the program ends, so pointers into it stay valid.
const std::string& Source() {
    static const std::string Rtf = LongRtf();
    return Rtf;
}

struct TGraphicsOnce {
    TGraphicsOnce() {
        qv::InitHeadlessGraphics();
        qv::CreateSharedGraphics();
    }
};

void OpenLongRtfFromMemory(benchmark::State& State) {
    static TGraphicsOnce Graphics;
    const std::string& Rtf = Source();
    int32_t Pars = 0;
    for (auto _ : State) {
        // The document is made and destroyed inside the loop, so both count towards the time.
        qv::TDoc Doc(true);
        qv::TDocOpeningOptions Options;
        Options.FromMemory = 1;
        Options.Format = qv::dfRtf;
        Options.Data = reinterpret_cast<const uint8_t*>(Rtf.data());
        Options.Size = int32_t(Rtf.size());
        if (!qv::OpenDocument(Doc, Options)) State.SkipWithError("the document did not open");
        // Reported so that a faster run which read fewer paragraphs can be told from a real gain.
        Pars = Doc.ParCount();
    }
    State.counters["paragraphs"] = Pars;
    State.SetBytesProcessed(int64_t(State.iterations()) * int64_t(Rtf.size()));
}
BENCHMARK(OpenLongRtfFromMemory)->Unit(benchmark::kMillisecond);

void OpenLongRtfFile(benchmark::State& State) {
    static TGraphicsOnce Graphics;
    const std::string Path = (std::filesystem::temp_directory_path() / "qv-bench-long.rtf").string();
    {
        // The inner scope closes the stream, which flushes the whole file before the first open.
        std::ofstream Out(Path, std::ios::binary);
        Out << Source();
    }
    for (auto _ : State) {
        qv::TDoc Doc(true);
        qv::TDocOpeningOptions Options;
        Options.FileName = Path;
        Options.Format = qv::dfDetect;
        if (!qv::OpenDocument(Doc, Options)) State.SkipWithError("the file did not open");
    }
    State.SetBytesProcessed(int64_t(State.iterations()) * int64_t(Source().size()));
    std::remove(Path.c_str());
}
BENCHMARK(OpenLongRtfFile)->Unit(benchmark::kMillisecond);

} // namespace
