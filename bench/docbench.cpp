// docbench: measures the program's document work from the command line.
//
//   docbench open FILE...
//   docbench convert IN OUT
//   docbench type FILE N
//
// opens each file through the normal open pipeline (format detection and the
// reader, no window) and prints one JSON line per file:
//   {"file":..., "ok":true|false, "error":..., "format":N, "paragraphs":N,
//    "pages":N|null, "open_ms":..., "layout_ms":...|null, "peak_rss_kb":...}
// A bad file is reported and the next one is opened; the exit code is 0 when
// every file opened, 1 otherwise, 2 for a wrong command line.
//
// convert opens IN (any format that opens) and writes it to OUT in the format of
// OUT's extension (.rtf, .docx, .html or .htm; the other formats as their
// writers arrive), printing
//   {"ok":true|false, "error":..., "write_ms":...}
// with exit code 0 when OUT was written, 1 otherwise.
//
//   docbench text FILE
//
// prints the main text of FILE in UTF-8, one paragraph a line (cell and row ends
// end a line too), for comparing what two files hold.
//
//   docbench render FILE PAGE ZOOM OUT.png
//
// paints page PAGE (from 1) of FILE as the document view paints it (Print
// Layout, ZOOM percent, 96 ppi) into OUT.png, printing
//   {"ok":true|false, "error":..., "pages":N, "paint_ms":...}
//
//   docbench print FILE OUT.pdf [--pages TEXT] [--per-sheet N] [--copies N] [--collate] [--booklet]
//
// opens FILE and runs the print job with those choices (as the Print dialog
// would leave them; --per-sheet takes 1, 2, 4, 6, 8 or 16, --booklet prints
// two-sided booklets as on a duplex printer) into the PDF file OUT.pdf, printing
//   {"file":..., "ok":true|false, "error":..., "pages":N, "sheets":N, "print_ms":...}
// (pages: the page list's length; sheets: the sheet sides written).
//
//   docbench window FILE [OUT.png]
//
// shows FILE in a document window of its own (the harness until the main window
// exists): typing, the navigation keys and the wheel work in it. With OUT.png the
// window is drawn once into that file (text, caret and scroll bars) and closed;
// without, it stays open until it is closed. Needs a display (xvfb-run works).
//
//   docbench words FILE
//
// lays FILE out as a document window would (Print Layout, 100 %, every page, with
// automatic hyphenation where the document asks for it) and prints every word
// shown on every page, one a line:
//   page <TAB> line <TAB> x_pt <TAB> y_pt <TAB> word
// page counts from 1; line is the line's index on its page, the page read from
// top to bottom (header, body and tables, notes, footer); x and y are the word's
// left and its line's text top in points from the page's top-left corner. List
// labels and note numbers count as words; a word is a run of characters between
// spaces (tabs, breaks and line ends are spaces) in one size: a change of size,
// superscript, subscript and the smaller capitals of small caps too, starts a
// new word, as a PDF's text is read (a note number after its word; text raised
// at its own size stays in its word). A last line without a word
// gives the page count (page count, line -1, no word), so that pages that show
// no word (an empty document's one page, a last page of pictures) still count.
// Exit code 0 when FILE opened.
//
// type opens FILE, paginates it, puts the caret in the middle and types N
// characters of plain English words one by one through the edit entry with the
// post-edit update (as a window does, without painting), and after each the
// window's typed-character duties: AutoCorrect as you type, spelling as you type
// and the search for word completions (which learns from the words typed),
// printing
//   {"file":..., "keystrokes":N, "median_ms":..., "p99_ms":..., "max_ms":...,
//    "p99_cpu_ms":..., "max_cpu_ms":..., "completions_offered":N,
//    "longest_completion_ms":..., "longest_completion_scan_ms":N,
//    "p99_less_completion_ms":..., "p99_cpu_less_completion_ms":...,
//    "completion_index_bytes":N}
// (wall times, then the typing thread's processor time per keystroke; the
// longest completion search, and the longest scan of the paragraphs around the
// caret it made, which has a budget of 50 ms; then the 99th percentiles of each
// keystroke without its completion search, wall and processor time; then the
// memory of the document's word index that the completion search keeps; then
// the filling of that index before the first key, as the idle passes do it
// while the document rests after opening: "index_fill_ms", "index_slices",
// "longest_index_slice_ms"; with DOCBENCH_COLD_INDEX set typing starts at once). With
// --pane P the refresh of Control Board pane P runs after each keystroke, inside
// its time, adding "pane_median_ms", "pane_p99_ms", "pane_p99_cpu_ms" and
// "pane_max_cpu_ms" (the refresh alone).
// With --pane 8 (the Find/Replace pane) a pattern is typed into the pane first
// and one idle step of the pane (its background search slice) runs between the
// keys; after the last key the idle steps run until every hit is listed, adding
//   "find_pattern":..., "hits":N, "longest_idle_step_ms":...,
//   "idle_steps":N, "all_hits_listed_ms":...
// (the time from the last key until the pane lists every hit).
//
//   docbench navigate FILE [N]
//
// shows FILE in a document window offscreen (1000 x 800, every page laid out,
// spelling as you type, AutoCorrect and word completion on) and times, from the
// events sent to the window until it is painted again: Page Down N times from
// the top, Page Up N times, Ctrl+End and Ctrl+Home N times each in turn, N
// clicks on lines of page 600, drags of the vertical scroll bar's thumb from the
// top to the middle (each press, move and release of N/5 drags) and Go To page
// 900 through the Go To window (N/2 times, from the top). N is 50 unless given.
// Prints one JSON line with each action's count, median, p99 and max in ms,
// and the p99 and max of the thread's processor time ("p99_cpu_ms",
// "max_cpu_ms": what the action cost, without the time other programs took
// the processor on a busy machine), "pass" (every p99 under 16 ms and every max
// under 50 ms), "pass_cpu" (the same of processor time) and the load
// averages; exit code 0 when it passes.
//
//   docbench autocorrect FILE
//
// runs the whole-document AutoCorrect (command 850) over FILE with the review
// answered "AutoCorrect All" at its first change, printing the run's time and
// the changes made.
//
//   docbench preview FILE [RUNS]
//
// times, RUNS times (3 unless given) and in turn, opening and paginating FILE as
// `docbench open` does and the file dialogs' preview of it in kinds 1 (readable)
// and 2 (page layout), in a preview panel placed as the Open dialog places it.
// Prints one JSON line with each run's times, the medians and each preview's
// ratio to the open.
//
//   docbench compare FILE [RUNS]
//
// times, RUNS times (3 unless given, at least 2) and in turn, our open + full
// pagination of FILE and the office suite's headless conversion of the same file
// to PDF (soffice, started without a shell, with a private profile and output
// directory made for the run and removed afterwards). The first conversion also
// sets the profile up (cold); the later ones are warm. Prints one JSON line:
//   {"file":..., "ok":..., "error":..., "pages":N, "soffice_pages":N, "runs":N,
//    "ours_ms":[...], "soffice_ms":[...], "ours_cpu_ms":[...], "soffice_cpu_ms":[...],
//    "ours_median_ms":..., "soffice_cold_ms":..., "soffice_warm_median_ms":...,
//    "ratio":..., "ratio_cold":..., "ratio_cpu":..., "pass":..., "load":[1,5,15 min]}
// ratio = our median wall time / the warm conversions' median; pass when it is
// at most one tenth. ratio_cpu compares processor time (user + system) the same
// way, a steadier figure on a loaded machine; soffice_pages counts the page
// objects of its last PDF. Exit code 0 when it passes, 1 when it does not or a step failed.
#include "document/ContentStream.h"
#include "document/Doc.h"
#include "document/EditEntry.h"
#include "document/TocPages.h"
#include "document/Par.h"
#include "document/Editing.h"
#include "document/Fields.h"
#include "document/Line.h"
#include "document/Styles.h"
#include "document/Par.h"
#include "files/DocOpen.h"
#include "files/DocWriter.h"
#include "formats/WinWordWriter.h"
#include "foundation/Constants.h"
#include "foundation/Files.h"
#include "foundation/Locale.h"
#include "foundation/FontManager.h"
#include "foundation/Locale.h"
#include "foundation/MsgBox.h"
#include "foundation/ServiceBitmap.h"
#include "layout/Box.h"
#include "layout/DocForm.h"
#include "platform/Caret.h"
#include "layout/DocView.h"
#include "layout/Hyphenation.h"
#include "layout/LineLayout.h"
#include "layout/PagePainting.h"
#include "layout/Pagination.h"
#include "commands/Command.h"
#include "document/Services.h"
#include "platform/WinApi.h"
#include "shell/BackgroundWork.h"
#include "shell/SpellingShell.h"
#include "shell/ZuzedIrudShell.h"
#include "proofing/SpellcheckManager.h"
#include "proofing/Hyphenation.h"
#include "proofing/OverusedWordsCheck.h"
#include "proofing/Spellchecker.h"
#include "proofing/ZuzedIrudWordIndex.h"
#include "commands/CommandBarBand.h"
#include "commands/ToolbarImages.h"
#include "commands/ToolbarManager.h"
#include "commands/ValuedCommands.h"
#include "formats/Ebook.h"
#include "foundation/Options.h"
#include "shell/DocDisp.h"
#include "shell/FileCommandDlg.h"
#include "shell/InterfaceRefresh.h"
#include "shell/FilePreviewForm.h"
#include "shell/GoToFrm.h"
#include "layout/ViewGeometry.h"
#include "foundation/ScrollControlsW.h"
#include "shell/FrameBars.h"
#include "shell/MainForm.h"
#include "platform/HeapUsage.h"
#include "proofing/FindOperations.h"
#include "printing/DocPrint.h"
#include "panels/ControlBoard.h"
#include "panels/ControlBoardSettings.h"
#include "panels/FindPanel.h"
#include "document/Operations.h"
#include "proofing/Autocorrect.h"
#include "proofing/AutocorrectEngine.h"
#include "proofing/AutocorrectReview.h"
#include "proofing/FindPaneSearch.h"
#include "platform/Gdi.h"

#include <QApplication>
#include <QChar>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QMainWindow>
#include <QPixmap>

#include <algorithm>
#include <chrono>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>
#include <ctime>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

// fontconfig loses a block while it parses its configuration; not ours to fix.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {

std::string JsonText(const std::string& Text) {
    std::string Out = "\"";
    for (unsigned char C : Text) {
        switch (C) {
        case '"': Out += "\\\""; break;
        case '\\': Out += "\\\\"; break;
        case '\n': Out += "\\n"; break;
        case '\r': Out += "\\r"; break;
        case '\t': Out += "\\t"; break;
        default:
            if (C < 0x20) {
                char Buffer[8];
                std::snprintf(Buffer, sizeof Buffer, "\\u%04x", C);
                Out += Buffer;
            } else {
                Out += char(C);
            }
        }
    }
    return Out + "\"";
}

// A verb's one JSON line when the file could not be worked on; the exit status.
int BenchFailed(const std::string& File, const std::string& Error) {
    std::printf("{\"file\":%s,\"ok\":false,\"error\":%s}\n", JsonText(File).c_str(), JsonText(Error).c_str());
    return 1;
}

long PeakRssKb() {
    struct rusage Usage {};
    getrusage(RUSAGE_SELF, &Usage);
    return Usage.ru_maxrss;
}

// Opens File through the open pipeline as every command does: format detected,
// no questions, read-only. False with Error set when it does not open; Format gets
// the detected format either way.
bool OpenForBench(qv::TDoc& Doc, const std::string& File, std::string& Error, int32_t* Format = nullptr) {
    qv::TDocOpeningOptions Options;
    Options.Format = qv::dfDetect;
    Options.FileName = File;
    qv::TOpenFlags Flags;
    Flags.NoPrompts = true;
    Flags.NoCopyQuestion = true;
    Flags.ReadOnly = true;
    qv::TOpenResult Result;
    const bool Ok = qv::OpenDocument(Doc, Options, Flags, &Result);
    if (Format) *Format = Options.Format;
    if (!Ok) Error = Result.ErrorMessage.empty() ? "not read" : Result.ErrorMessage;
    return Ok;
}

// Opens File for a command that works on the laid-out pages: out of headless
// mode, print layout at zoom 100, every page laid out. False after naming the
// failure on the error output.
bool OpenAndPaginate(qv::TDoc& Doc, const std::string& File, const char* Command) {
    std::string Error;
    if (!OpenForBench(Doc, File, Error)) {
        std::fprintf(stderr, "docbench %s: %s: %s\n", Command, File.c_str(), Error.c_str());
        return false;
    }
    Doc.SetSwitch(qv::dsHeadless, false);
    Doc.ViewMode = 0;
    Doc.SetZoom(100);
    Doc.PaginateAll();
    return true;
}

// The program's hyphenation data, installed as start-up installs it. The build
// puts the data one folder above docbench; an installed copy has it beside the
// program.
void InstallProgramHyphenation() {
    const std::filesystem::path Self = std::filesystem::read_symlink("/proc/self/exe").parent_path();
    for (const std::filesystem::path& Folder : {Self, Self.parent_path()})
        if (std::filesystem::exists(Folder / "Hyphenation.dat")) {
            qv::ProgramFolder = Folder.string() + "/";
            break;
        }
    qv::InstallHyphenation();
}

// "--hyphenate" before the files: each file is also laid out whole a second time
// with automatic hyphenation on (the program's own hyphenation data).
int OpenCommand(int Count, char** Files) {
    int Failures = 0;
    bool HyphenationOn = false;
    if (Count > 0 && std::strcmp(Files[0], "--hyphenate") == 0) {
        HyphenationOn = true;
        InstallProgramHyphenation();
        ++Files;
        --Count;
    }
    for (int I = 0; I < Count; ++I) {
        const std::string File = Files[I];
        std::string Error;
        bool Ok = false;
        int32_t Format = -1, Paragraphs = 0, Pages = -1, HyphPages = -1;
        double OpenMs = 0, LayoutMs = -1, HyphLayoutMs = -1, HyphLoadMs = -1;
        try {
            qv::TDoc Doc(true);
            const auto Start = std::chrono::steady_clock::now();
            Ok = OpenForBench(Doc, File, Error, &Format);
            OpenMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - Start).count();
            Paragraphs = Doc.ParCount();
            if (Ok) {
                // Full pagination, as printing or the statistics ask for it.
                const auto LayoutStart = std::chrono::steady_clock::now();
                Doc.FreePages();
                Doc.PaginateAll();
                LayoutMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - LayoutStart).count();
                Pages = Doc.PageCount();
                // The same full layout again with automatic hyphenation on: every
                // line is broken afresh, asking the hyphenation data for the word
                // that does not fit.
                if (HyphenationOn) {
                    // The hyphenation data is read once, on first use: timed apart.
                    const auto LoadStart = std::chrono::steady_clock::now();
                    std::vector<int32_t> Points;
                    qv::HyphenatePoints(1033, "hyphenation", Points);
                    HyphLoadMs =
                        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - LoadStart).count();
                    Doc.HyphenateAuto = 1;
                    Doc.InvalidateAllLines();
                    const auto HyphStart = std::chrono::steady_clock::now();
                    Doc.FreePages();
                    Doc.PaginateAll();
                    HyphLayoutMs =
                        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - HyphStart).count();
                    HyphPages = Doc.PageCount();
                }
            }
        } catch (const std::exception& E) {
            Ok = false;
            Error = E.what();
        }
        if (!Ok) ++Failures;
        const std::string PagesText = Pages >= 0 ? std::to_string(Pages) : "null";
        char LayoutText[32] = "null";
        if (LayoutMs >= 0) std::snprintf(LayoutText, sizeof LayoutText, "%.3f", LayoutMs);
        char HyphText[128] = "";
        if (HyphLayoutMs >= 0)
            std::snprintf(HyphText, sizeof HyphText, ",\"hyph_load_ms\":%.3f,\"hyph_layout_ms\":%.3f,\"hyph_pages\":%d",
                          HyphLoadMs, HyphLayoutMs, HyphPages);
        std::printf("{\"file\":%s,\"ok\":%s,\"error\":%s,\"format\":%d,\"paragraphs\":%d,\"pages\":%s,"
                    "\"open_ms\":%.3f,\"layout_ms\":%s%s,\"peak_rss_kb\":%ld}\n",
                    JsonText(File).c_str(), Ok ? "true" : "false", Ok ? "null" : JsonText(Error).c_str(), Format,
                    Paragraphs, PagesText.c_str(), OpenMs, LayoutText, HyphText, PeakRssKb());
        std::fflush(stdout);
    }
    return Failures ? 1 : 0;
}

// The format a file name's extension asks for; -1 when no writer takes it.
int32_t FormatOfExtension(const std::string& Path) {
    std::string Ext = qv::ExtractFileExt(Path);
    for (char& C : Ext) C = char(C >= 'A' && C <= 'Z' ? C + 32 : C);
    for (int32_t Id = 0; Id < qv::DocFormatCount; ++Id)
        if (Ext == "." + qv::DocFormatExtension(Id)) return Id;
    return -1;
}

// ".html" and ".htm" ask for the HTML writer.
bool IsHtmlExtension(const std::string& Path) {
    std::string Ext = qv::ExtractFileExt(Path);
    for (char& C : Ext) C = char(C >= 'A' && C <= 'Z' ? C + 32 : C);
    return Ext == ".html" || Ext == ".htm";
}

int ConvertCommand(const std::string& In, const std::string& Out) {
    std::string Error;
    double WriteMs = 0;
    bool Ok = false;
    try {
        qv::TDoc Doc(true);
        // An e-book is written window-less with the default options.
        if (Out.size() > 5 && Out.compare(Out.size() - 5, 5, ".epub") == 0) {
            if (OpenForBench(Doc, In, Error)) {
                qv::TSaveDocAsEbook_Options Book;
                Book.Title = qv::Utf8ToWide(qv::RemoveFileExt(qv::ExtractFileName(In)));
                const auto Start = std::chrono::steady_clock::now();
                Ok = qv::SaveDocAsEbook(Doc, Out, Book, &Error);
                WriteMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - Start).count();
            }
            std::printf("{\"ok\":%s,\"error\":%s,\"write_ms\":%.3f}\n", Ok ? "true" : "false",
                        Ok ? "null" : JsonText(Error).c_str(), WriteMs);
            return Ok ? 0 : 1;
        }
        const bool Html = IsHtmlExtension(Out);
        const int32_t Format = Html ? qv::dfText : FormatOfExtension(Out);
        if (Format < 0 || Format == qv::dfOdt || Format == qv::dfWrite || Format == qv::dfEncrypted) {
            Error = "no writer for the extension of \"" + Out + "\"";
        } else if (OpenForBench(Doc, In, Error)) {
            qv::TDocSavingOptions Request;
            Request.Range = Doc.GetMainTextRange();
            Request.Format = Format;
            Request.Encoding = Doc.TextEncoding;
            Request.LineBreaks = Doc.LineBreakStyle;
            Request.Flags = qv::dsfCopy;
            if (Html) Request.Flags |= qv::dsfHtml;
            Request.FileName = Doc.DocFileName;
            Doc.FileState.WritePath = Out;
            const auto Start = std::chrono::steady_clock::now();
            Ok = qv::WriteDocument(Doc, Request) == qv::WriteSucceeded;
            WriteMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - Start).count();
            if (!Ok) Error = "not written";
        }
    } catch (const std::exception& E) {
        Ok = false;
        Error = E.what();
    }
    std::printf("{\"ok\":%s,\"error\":%s,\"write_ms\":%.3f}\n", Ok ? "true" : "false",
                Ok ? "null" : JsonText(Error).c_str(), WriteMs);
    return Ok ? 0 : 1;
}

int TextCommand(const std::string& In) {
    std::string Error;
    try {
        qv::TDoc Doc(true);
        if (!OpenForBench(Doc, In, Error)) {
            std::fprintf(stderr, "%s\n", Error.c_str());
            return 1;
        }
        for (int32_t I = 0; I < Doc.StoryParCounts[qv::stMain] && I < Doc.ParCount(); ++I) {
            qv::TPar& P = *Doc.Pars[size_t(I)];
            qv::WideString Text = P.EnsureUnicodeText();
            while (!Text.empty() && Text.back() >= 1 && Text.back() <= 5) Text.pop_back();
            // Special characters as the characters they stand for: a reader may keep
            // an em dash as a byte of its code page, another as a special code.
            for (char16_t& C : Text) {
                switch (C) {
                case qv::tcEnDash: C = u'\u2013'; break;
                case qv::tcEmDash: C = u'\u2014'; break;
                case qv::tcNoBreakSpace: C = u'\u00a0'; break;
                case qv::tcSoftHyphen: C = u'\u00ad'; break;
                case qv::tcEnSpace: C = u'\u2002'; break;
                case qv::tcEmSpace: C = u'\u2003'; break;
                case qv::tcQuarterEmSpace: C = u'\u2005'; break;
                case qv::tcNoBreakHyphen: C = u'\u2011'; break;
                default: break;
                }
            }
            std::fputs(qv::WideToUtf8(Text).c_str(), stdout);
            std::fputc('\n', stdout);
        }
    } catch (const std::exception& E) {
        std::fprintf(stderr, "%s\n", E.what());
        return 1;
    }
    return 0;
}

int RenderCommand(const std::string& In, int32_t PageNumber, int32_t Zoom, const std::string& Out) {
    std::string Error;
    double PaintMs = 0;
    int32_t Pages = 0;
    bool Ok = false;
    try {
        qv::TDoc Doc(true);
        if (OpenForBench(Doc, In, Error)) {
            Doc.ViewMode = 0;
            Doc.SetZoom(std::clamp(Zoom, 10, 500));
            Doc.Paginate(0, PageNumber - 1);
            Pages = Doc.PageCount();
            qv::TPage* Page = qv::PageAt(Doc, PageNumber - 1);
            if (!Page) {
                Error = "page " + std::to_string(PageNumber) + " is not laid out (" + std::to_string(Pages) + " pages)";
            } else {
                Page->UpdatePixelRects();
                const int32_t W = Page->PixelRect.Right - Page->PixelRect.Left, H = Page->PixelRect.Bottom - Page->PixelRect.Top;
                qv::TServiceBitmap Bitmap(W + 20, H + 20);
                Bitmap.AllocateBits();
                const auto Start = std::chrono::steady_clock::now();
                qv::RenderPage(Doc, *Page, Bitmap, 10, 10);
                qv::GdiFlush();
                PaintMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - Start).count();
                Ok = qv::SaveBitmapAsPng(*Bitmap.DIB, Out);
                if (!Ok) Error = "not written";
            }
        }
    } catch (const std::exception& E) {
        Ok = false;
        Error = E.what();
    }
    std::printf("{\"ok\":%s,\"error\":%s,\"pages\":%d,\"paint_ms\":%.3f}\n", Ok ? "true" : "false",
                Ok ? "null" : JsonText(Error).c_str(), Pages, PaintMs);
    return Ok ? 0 : 1;
}

// The words of the laid-out pages, as `docbench words` prints them.
class TPageWords {
public:
    TPageWords(qv::TDoc& Doc, int32_t PageNumber) : Doc(Doc), PageNumber(PageNumber) {}

    void Page(qv::TPage& Page) {
        // Top to bottom: the header, the body (columns, tables, notes), the footer.
        HeaderFooter(Page, Page.HeaderBox, Page.HeaderField);
        Page.UpdatePixelRects();
        for (qv::TBox* C : Page.Children)
            if (C && C != Page.HeaderBox && C != Page.FooterBox) Box(*C, C->PixelRect.Left, C->PixelRect.Top);
        HeaderFooter(Page, Page.FooterBox, Page.FooterField);
    }

private:
    qv::TDoc& Doc;
    int32_t PageNumber;
    int32_t LineIndex = 0;
    std::u16string Word;
    double WordX = 0;
    const qv::TPar* LookPar = nullptr;
    std::vector<uint8_t> Caps;     // per position of LookPar: shown in capitals (1), in small capitals (2)
    std::vector<uint32_t> Sizes;   // per position of LookPar: its size (below)
    uint32_t WordSize = 0;         // that of the word's characters so far

    // How a paragraph's characters look, from the format items before each, as
    // the painter shows them: in capitals (all caps or small caps), and in which
    // size (the font size and superscript or subscript, one number for the two,
    // so that two characters of one number stand in one word).
    void LookOf(qv::TPar& P) {
        if (LookPar == &P) return;
        LookPar = &P;
        const size_t N = size_t(std::max(0, P.Length()));
        Caps.assign(N, 0);
        Sizes.assign(N, 0);
        bool On[2] = {false, false};
        // Items start from the document's default format; an unset value is the default's.
        const qv::TCharFormat& Default = qv::DefaultCharFormat;
        const auto Or = [](int32_t Value, int32_t Else) { return Value == qv::UnsetInt32 ? Else : Value; };
        int32_t Size = Or(Default[qv::csSize], 0), Script = Or(Default[qv::csScript], 0);
        const auto Look = [&] { return uint32_t(Size & 0xFFFFFF) | uint32_t(Script & 0xFF) << 24; };
        const uint8_t* D = P.Content.Data;
        size_t Pos = 0;
        for (int32_t I = 0; I < P.Content.Size && Pos < N;) {
            if (D[I] != 0) {
                Caps[Pos] = On[0] ? 1 : On[1] ? 2 : 0;
                Sizes[Pos++] = Look();
                ++I;
                continue;
            }
            if (P.Content.Size - I < qv::ContentItemSize) break;
            const uint8_t Code = D[I + 1];
            const int32_t Value = qv::ItemValueAt(D + I);
            const bool Set = Value != 0 && Value != qv::UnsetInt32;
            if (Code == qv::csAllCaps) On[0] = Set;
            else if (Code == qv::csSmallCaps) On[1] = Set;
            else if (Code == qv::csSize) Size = Or(Value, Or(Default[qv::csSize], 0));
            else if (Code == qv::csScript) Script = Or(Value, Or(Default[qv::csScript], 0));
            else if (qv::IsPositionCode(Code)) {
                Caps[Pos] = On[0] ? 1 : On[1] ? 2 : 0;
                Sizes[Pos++] = Look();
            }
            I += qv::ContentItemSize;
        }
    }
    bool CapsAt(qv::TPar& P, int32_t Pos) {
        LookOf(P);
        return size_t(Pos) < Caps.size() && Caps[size_t(Pos)];
    }
    uint32_t SizeAt(qv::TPar& P, int32_t Pos) {
        LookOf(P);
        return size_t(Pos) < Sizes.size() ? Sizes[size_t(Pos)] : 0;
    }
    // The size of a character as it is drawn: a small letter in small capitals
    // is drawn as a smaller capital, so a PDF's text starts a new word there
    // ("P" "ROPOSAL"), as it does at any other change of size.
    uint32_t DrawnSizeAt(qv::TPar& P, int32_t Pos, char16_t U, uint8_t Code) {
        const uint32_t Size = SizeAt(P, Pos);
        const bool SmallCaps = size_t(Pos) < Caps.size() && Caps[size_t(Pos)] == 2;
        return SmallCaps && Shown(U, Code, true) != U ? Size | SmallCapitalSize : Size;
    }
    static constexpr uint32_t SmallCapitalSize = 0x800000;   // above any font size in half points

    // The character as it is shown: capitals where the run asks for them. The
    // painter turns the small letters of the text's code page into capitals by
    // their byte (a-z and 0xE0-0xFE but 0xF7), so a Cyrillic or Greek byte in that
    // range shows as its capital as well; the word list follows the byte.
    static char16_t Shown(char16_t U, uint8_t Code, bool Capitals) {
        if (!Capitals || !((Code >= 'a' && Code <= 'z') || (Code >= 0xE0 && Code <= 0xFE && Code != 0xF7))) return U;
        const char16_t Upper = QChar(U).toUpper().unicode();
        return Upper != U ? Upper : U;
    }

    // A header or footer is laid out for the page it is shown on, as the painter does.
    void HeaderFooter(qv::TPage& Page, qv::TBox* B, qv::TField* Field) {
        if (!B) return;
        if (Field) Page.LayoutHeaderFooter(Field);
        Page.UpdatePixelRects();
        Box(*B, B->PixelRect.Left, B->PixelRect.Top);
        if (Field) B->ReleaseChildren();
    }

    void Box(qv::TBox& B, int32_t X, int32_t Y) {
        if (B.Kind == qv::bkCellBox && B.HasFlag(qv::bfMergedAway)) return;
        if (B.Lines) {
            const int32_t Top = Y + B.PixelInsets.Top;
            for (qv::TLine* L : *B.Lines)
                if (L && L->Par) Line(*L, X + B.PixelInsets.Left, Top + Doc.TwipsToPixelsY(L->Top));
        }
        // A table continued below repeated header rows shows them, as the painter does.
        const qv::THeaderRowLoan Loan(B);
        for (qv::TBox* C : B.Children)
            if (C) Box(*C, X + C->PixelRect.Left, Y + C->PixelRect.Top);
    }

    void Line(qv::TLine& L, int32_t X, int32_t Y) {
        qv::TPar& P = *L.Par;
        const qv::WideString& PText = P.EnsureUnicodeText();
        const double Top = Points(Y + Doc.TwipsToPixelsY(L.SpaceAbove()));
        bool Any = false;
        // Size: that of the character (SizeAt); one that differs from the
        // word's so far ends that word first.
        auto Add = [&](char16_t C, int32_t At, uint32_t Size = 0) {
            if (!Word.empty() && Size != WordSize) End(Top);
            if (Word.empty()) {
                WordX = Points(X + At);
                WordSize = Size;
            }
            Word += C;
            Any = true;
        };
        auto Text = [&](const std::u16string& T, int32_t At, uint32_t Size) {
            for (char16_t C : T) Add(C, At, Size);
        };
        // The list label before the paragraph's first line. It ends where the
        // text starts, so a label that ends in a character of its own (no tab or
        // space after it, "•Text") runs on into the text's first word, as a PDF's
        // text reads it; a change of size still starts a new word.
        if (L.ShowsListLabel() && !(L.HasFlag(qv::lfRowPiece) && !L.HasFlag(qv::lfFirstPiece)) &&
            !P.NumberPar->Lines.empty()) {
            qv::TPar& Label = *P.NumberPar;
            const qv::WideString& Units = Label.EnsureUnicodeText();
            qv::TLine& LL = *Label.Lines.front();
            const int32_t Shift = L.OffsetToX(0) - qv::ListLabelEndX(LL);
            bool Glued = false;
            for (int32_t K = 0; K < LL.Length && K < int32_t(Units.size()); ++K) {
                const char16_t C = Units[size_t(K)];
                Glued = C > 32 && !Blank(C);
                if (Glued) Add(C, Shift + LL.OffsetToX(K), SizeAt(Label, K));
                else End(Top);
            }
            if (!Glued) End(Top);
        }
        for (int32_t K = 0; K < L.Length; ++K) {
            const int32_t Pos = L.StartOffset + K;
            if (Pos >= P.Length()) break;
            const uint8_t Code = P.CharAt(Pos);
            const char16_t U = Pos < int32_t(PText.size()) ? PText[size_t(Pos)] : char16_t(Code);
            if (Code >= 32 || Code == qv::tcUnicode) {
                if (U < 32 || Blank(U)) End(Top);
                else if (ZeroWidth(U)) continue;
                else Add(Shown(U, Code, Code >= 32 && CapsAt(P, Pos)), L.OffsetToX(K), Code >= 32 ? DrawnSizeAt(P, Pos, U, Code) : SizeAt(P, Pos));
                continue;
            }
            switch (Code) {
            case qv::tcNoBreakHyphen: Add(u'-', L.OffsetToX(K), SizeAt(P, Pos)); break;
            case qv::tcEmDash: Add(u'\u2014', L.OffsetToX(K), SizeAt(P, Pos)); break;
            case qv::tcEnDash: Add(u'\u2013', L.OffsetToX(K), SizeAt(P, Pos)); break;
            case qv::tcSoftHyphen: break;   // shown only where the line breaks (below)
            case qv::tcAutoNoteNumber: {
                const qv::TField* Note = qv::NoteOfMark(Doc, P.Index, Pos);
                const std::string Mark = Note && !Note->NoteNumberText.empty() ? Note->NoteNumberText : "?";
                Text(qv::AnsiToWide(Mark), L.OffsetToX(K), SizeAt(P, Pos));
                break;
            }
            default: End(Top); break;
            }
        }
        // A line broken inside a word, at an optional hyphen or an automatic
        // hyphenation point, shows a hyphen after its last character.
        if (L.HasFlag(qv::lfHyphenated)) Add(u'-', L.OffsetToX(L.Length), WordSize);
        End(Top);
        if (Any) ++LineIndex;
    }

    void End(double Top) {
        if (Word.empty()) return;
        const qv::AnsiString Utf8 = qv::WideToUtf8(Word);
        std::printf("%d\t%d\t%.1f\t%.1f\t%s\n", PageNumber, LineIndex, WordX, Top, Utf8.c_str());
        Word.clear();
    }

    static double Points(int32_t Pixels) { return Pixels * 72.0 / 96.0; }

    // The spaces of every width end a word: the ordinary and no-break ones, the
    // typographic spaces and the ideographic space of East Asian text.
    static bool Blank(char16_t U) {
        return U == u' ' || U == 0xA0 || U == 0x1680 || (U >= 0x2000 && U <= 0x200A) || U == 0x202F || U == 0x205F ||
               U == 0x3000;
    }

    // Zero-width spaces, joiners, direction marks and the byte-order mark take no
    // room and show nothing: they are no part of the word that is seen.
    static bool ZeroWidth(char16_t U) {
        return (U >= 0x200B && U <= 0x200F) || (U >= 0x202A && U <= 0x202E) || (U >= 0x2060 && U <= 0x2064) ||
               U == 0xFEFF;
    }
};

int PrintCommand(int Count, char** Args) {
    const std::string In = Args[0], Out = Args[1];
    qv::TPrintChoices Choices;
    Choices.PdfFile = Out;
    for (int I = 2; I < Count; ++I) {
        const std::string A = Args[I];
        const bool HasValue = I + 1 < Count;
        if (A == "--pages" && HasValue) {
            Choices.Range = qv::prPageRanges;
            Choices.PagesText = Args[++I];
        } else if (A == "--per-sheet" && HasValue) {
            const int32_t N = std::atoi(Args[++I]);
            for (int32_t C = 0; C < qv::PagesPerSheetChoices; ++C)
                if (qv::PagesPerSheetOf(C) == N) Choices.PagesPerSheetChoice = C;
        } else if (A == "--copies" && HasValue) {
            Choices.Copies = std::atoi(Args[++I]);
        } else if (A == "--collate") {
            Choices.Collate = true;
        } else if (A == "--booklet") {
            Choices.Booklets = Choices.TwoSided = true;
            Choices.Code = qv::TTwoSidedCode{1, 0, 0};
            if (Choices.PagesPerSheetChoice == 0) Choices.PagesPerSheetChoice = 1;
        } else {
            std::fprintf(stderr, "docbench print: unknown option %s\n", A.c_str());
            return 2;
        }
    }
    if (Choices.PagesPerSheetChoice > 0) Choices.Collate = true;   // as the dialog forces it
    std::string Error;
    bool Ok = false;
    double PrintMs = 0;
    qv::TPrintJobResult Result;
    try {
        qv::TDoc Doc(true);
        if (OpenForBench(Doc, In, Error)) {
            const auto Start = std::chrono::steady_clock::now();
            Doc.ViewMode = 0;
            Doc.PaginateAll();
            Result = qv::RunPrintJob(Doc, Choices, Doc.CountEnvelopePages());
            PrintMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - Start).count();
            Ok = Result.Printed;
            if (!Ok) Error = Result.Error.empty() ? "not printed" : Result.Error;
        }
    } catch (const std::exception& E) {
        Ok = false;
        Error = E.what();
    }
    std::printf("{\"file\":%s,\"ok\":%s,\"error\":%s,\"pages\":%d,\"sheets\":%d,\"print_ms\":%.3f}\n",
                JsonText(In).c_str(), Ok ? "true" : "false", Ok ? "null" : JsonText(Error).c_str(), Result.ListedPages,
                Result.PrinterPages, PrintMs);
    return Ok ? 0 : 1;
}

int WordsCommand(const std::string& File) {
    std::string Error;
    // A window hyphenates a document that asks for automatic hyphenation.
    InstallProgramHyphenation();
    try {
        qv::TDoc Doc(true);
        if (!OpenForBench(Doc, File, Error)) {
            std::fprintf(stderr, "docbench words: %s: %s\n", File.c_str(), Error.c_str());
            return 1;
        }
        Doc.ViewMode = 0;
        Doc.SetZoom(100);
        Doc.FreePages();
        Doc.PaginateAll();
        for (int32_t I = 0; I < Doc.PageCount(); ++I) {
            qv::TPage* Page = qv::PageAt(Doc, I);
            if (!Page) continue;
            Page->UpdatePixelRects();
            TPageWords(Doc, I + 1).Page(*Page);
        }
        std::printf("%d\t-1\t0.0\t0.0\t\n", Doc.PageCount());
    } catch (const std::exception& E) {
        std::fprintf(stderr, "docbench words: %s: %s\n", File.c_str(), E.what());
        return 1;
    }
    return 0;
}

// The overused-words analyses over the whole document, as the window runs them:
// the frequency list (statistics counted, forms grouped) once and once more
// unchanged, and the repetitions walked from the start with Next until none is left.
int OverusedCommand(const std::string& File) {
    using Clock = std::chrono::steady_clock;
    std::string Error;
    try {
        qv::TDoc Doc(true);
        if (!OpenForBench(Doc, File, Error)) {
            std::fprintf(stderr, "docbench overused: %s: %s\n", File.c_str(), Error.c_str());
            return 1;
        }
        const uint8_t Flags = 91;   // the window's defaults
        std::vector<qv::TFrequencyEntry> Entries;
        int32_t Language = 0;
        auto Start = Clock::now();
        const bool Built = qv::BuildFrequencyEntries(Doc, Flags, Entries, Language);
        const double FrequencyMs = std::chrono::duration<double, std::milli>(Clock::now() - Start).count();
        Start = Clock::now();
        qv::BuildFrequencyEntries(Doc, Flags, Entries, Language);
        const double AgainMs = std::chrono::duration<double, std::milli>(Clock::now() - Start).count();
        // Next after Next from the start, as the user walks them (the first 200),
        // and then the walk of the whole text for repetitions of neighbouring words
        // only, which the generated text hardly has: the longest walk a Next makes.
        auto Walk = [&Doc](int32_t Distance, int64_t Most, int64_t& Found) {
            Doc.ClearSelection(0);
            Doc.MoveCaretTo(0, 0, 0, 0);
            qv::ShownRepetition() = qv::TRepetitionResult{};
            Found = 0;
            const auto From = Clock::now();
            while (Found < Most && qv::FindRepetition(Doc, true, qv::owInflectedForms | qv::owHomophones, Distance, true))
                ++Found;
            return std::chrono::duration<double, std::milli>(Clock::now() - From).count();
        };
        int64_t Repetitions = 0, Neighbours = 0;
        const double RepetitionsMs = Walk(15, 200, Repetitions);
        const double WholeWalkMs = Walk(1, 1000000, Neighbours);
        std::printf("{\"file\":%s,\"built\":%s,\"entries\":%zu,\"frequency_ms\":%.3f,\"frequency_again_ms\":%.3f,"
                    "\"repetitions\":%lld,\"ms_per_next\":%.3f,\"neighbour_repetitions\":%lld,\"whole_walk_ms\":%.3f}\n",
                    JsonText(File).c_str(), Built ? "true" : "false", Entries.size(), FrequencyMs, AgainMs,
                    static_cast<long long>(Repetitions), Repetitions ? RepetitionsMs / double(Repetitions) : 0.0,
                    static_cast<long long>(Neighbours), WholeWalkMs);
    } catch (const std::exception& E) {
        std::fprintf(stderr, "docbench overused: %s: %s\n", File.c_str(), E.what());
        return 1;
    }
    return 0;
}

// Processor time of the calling thread: what a keystroke cost, without the time
// other programs on a loaded machine took from it.
double ThreadCpuMs() {
    timespec Now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &Now);
    return double(Now.tv_sec) * 1000.0 + double(Now.tv_nsec) / 1e6;
}

// A table of contents of levels 1-2 after a title page: every heading listed,
// each page reference equal to its heading's page; then a page break typed into
// the title and "Update page numbers only", after which every number is one more.
int TocCommand(const std::string& File) {
    using Clock = std::chrono::steady_clock;
    try {
        qv::TDoc Doc(true);
        if (!OpenAndPaginate(Doc, File, "toc")) return 1;
        int32_t Headings = 0;
        for (int32_t P = Doc.FirstParOfStory(qv::stMain); P <= Doc.LastParOfStory(qv::stMain); ++P) {
            const qv::TStyle* S = Doc.Styles->At(qv::GetParFormatField(Doc.Pars[size_t(P)]->ParFormat, qv::paStyle));
            std::string Name = S ? S->Name : std::string();
            for (char& C : Name)
                if (C >= 'A' && C <= 'Z') C = char(C + 32);
            if ((Name == "heading 1" || Name == "heading 2") && (Doc.ParLength(P) > 1 || Doc.Pars[size_t(P)]->IsNumbered()))
                ++Headings;
        }
        // A title page in front, as a document with a table of contents has: the
        // table starts at the top of a page, so a page break typed into the title
        // later adds exactly one page in front of everything after it. (A break
        // typed at the top of a page adds none.)
        int32_t TypeFlags = 0;
        Doc.ClearSelection(0);
        Doc.Caret = qv::TDocPos{0, 0, 0, 0};
        qv::AnsiString Enter = "\r";
        Doc.PerformEdit(13, {&Enter, &TypeFlags});
        Doc.ClearSelection(0);
        Doc.Caret = qv::TDocPos{0, 0, 0, 0};
        int32_t NormalStyle = 0;
        uint8_t WholeStyle = 1;
        Doc.PerformEdit(9, {&NormalStyle, &WholeStyle});
        Doc.ClearSelection(0);
        Doc.Caret = qv::TDocPos{0, 0, 0, 0};
        qv::AnsiString Title = "Benchmark document\f";
        Doc.PerformEdit(13, {&Title, &TypeFlags});
        Doc.PaginateAll();
        Doc.ClearSelection(0);
        Doc.Caret = qv::TDocPos{1, 0, 0, 0};
        qv::TGenerateTOC_Options O;
        O.Levels = 2;
        uint8_t Regenerate = 0;
        const auto T0 = Clock::now();
        const double C0 = ThreadCpuMs();
        Doc.PerformEdit(37, {&O, &Regenerate, nullptr});
        const double Generate = std::chrono::duration<double, std::milli>(Clock::now() - T0).count();
        const double GenerateCpu = ThreadCpuMs() - C0;
        // Each entry's page reference against the page its heading is laid out on.
        auto Check = [&Doc](int32_t Shift, int32_t& Entries, int32_t& Wrong) {
            Doc.PaginateAll();
            Doc.RebuildFieldIndex();
            Entries = Wrong = 0;
            for (qv::TField* F : Doc.FieldOrder) {
                if (F->Kind != qv::fkField || F->FieldType != qv::ftPageRef) continue;
                qv::AnsiString Name;
                qv::ParsePageRefFieldCode(F->CodeText, nullptr, nullptr, Name);
                qv::TField* B = Doc.FindBookmark(Name);
                if (!B) continue;
                ++Entries;
                qv::TDocPos At = B->Range.Start;
                Doc.LocatePos(At, 0);
                const std::string Shown = qv::WideToAnsi(Doc.GetMultiParRangeTextW(F->Range, 0));
                // A section numbering its pages with letters or Roman numerals is not compared.
                if (!Shown.empty() && Shown != "?" &&
                    !std::all_of(Shown.begin(), Shown.end(), [](char C) { return C >= '0' && C <= '9'; })) {
                    std::printf("  %s shows \"%s\" (not compared), laid out on page %d (paragraph %d)\n", Name.c_str(),
                                Shown.c_str(), At.Page + 1, B->Range.Start.Par);
                    --Entries;
                    continue;
                }
                if (Shown != std::to_string(At.Page + 1) || Shift < 0) {
                    if (Wrong < 3)
                        std::printf("  %s shows %s, laid out on page %d (paragraph %d)\n", Name.c_str(), Shown.c_str(),
                                    At.Page + 1, B->Range.Start.Par);
                    ++Wrong;
                }
            }
        };
        int32_t Entries = 0, Wrong = 0;
        Check(0, Entries, Wrong);
        std::printf("headings %d, entries with arabic numbers %d, wrong page numbers %d, generation %.0f ms (cpu %.0f ms)\n",
                    Headings, Entries, Wrong, Generate, GenerateCpu);
        // A page break typed into the title, then the page numbers only.
        Doc.RebuildFieldIndex();
        qv::TField* Toc = nullptr;
        for (qv::TField* F : Doc.FieldOrder)
            if (F->Kind == qv::fkField && F->FieldType == qv::ftTOC) Toc = F;
        if (!Toc) return 1;
        std::vector<std::string> Before;
        for (qv::TField* F : Doc.FieldOrder)
            if (F->Kind == qv::fkField && F->FieldType == qv::ftPageRef)
                Before.push_back(qv::WideToAnsi(Doc.GetMultiParRangeTextW(F->Range, 0)));
        Doc.ClearSelection(0);
        Doc.Caret = qv::TDocPos{0, 9, 0, 0};   // after "Benchmark"
        qv::AnsiString Break = "\f";
        Doc.PerformEdit(13, {&Break, &TypeFlags});
        const auto T1 = Clock::now();
        const double C1 = ThreadCpuMs();
        Doc.PaginateAll();
        Doc.RebuildFieldIndex();
        for (qv::TField* F : Doc.FieldOrder)
            if (F->Kind == qv::fkField && F->FieldType == qv::ftTOC) Toc = F;
        // As "Update page numbers only" does it.
        std::vector<int32_t> Read = qv::TocTargetPages(Doc, *Toc);
        qv::TDocRange Range = Toc->Range;
        qv::TTypeSet Types{qv::ftPageRef};
        Doc.PerformEdit(41, {nullptr, &Range, Types.Bits});
        qv::SettleTocPageNumbers(Doc, Toc, std::move(Read));
        const double Update = std::chrono::duration<double, std::milli>(Clock::now() - T1).count();
        const double UpdateCpu = ThreadCpuMs() - C1;
        int32_t Moved = 0, Other = 0;
        size_t K = 0;
        Doc.RebuildFieldIndex();
        for (qv::TField* F : Doc.FieldOrder) {
            if (F->Kind != qv::fkField || F->FieldType != qv::ftPageRef) continue;
            const std::string Now = qv::WideToAnsi(Doc.GetMultiParRangeTextW(F->Range, 0));
            if (K < Before.size() && Now == std::to_string(std::atoi(Before[K].c_str()) + 1)) {
                ++Moved;
            } else {
                if (Other < 3)
                    std::printf("  entry %zu: %s before, %s after\n", K, K < Before.size() ? Before[K].c_str() : "-",
                                Now.c_str());
                ++Other;
            }
            ++K;
        }
        Check(0, Entries, Wrong);
        std::printf("after a page break: %d numbers moved by one, %d did not, wrong page numbers %d, update %.0f ms (cpu %.0f ms)\n",
                    Moved, Other, Wrong, Update, UpdateCpu);
        return Wrong == 0 && Other == 0 ? 0 : 1;
    } catch (const std::exception& E) {
        std::fprintf(stderr, "docbench toc: %s: %s\n", File.c_str(), E.what());
        return 1;
    }
}

// Update Fields over the main text after a full pagination, then the refresh of
// page counts that a finished pagination asks for, with their times.
int FieldsCommand(const std::string& File) {
    using Clock = std::chrono::steady_clock;
    try {
        qv::TDoc Doc(true);
        if (!OpenAndPaginate(Doc, File, "fields")) return 1;
        Doc.ClearSelection(0);
        qv::TDocRange Main = Doc.GetMainTextRange();
        qv::TTypeSet Types = qv::AutoUpdateTypes();
        const auto T0 = Clock::now();
        const double C0 = ThreadCpuMs();
        Doc.PerformEdit(41, {nullptr, &Main, Types.Bits});
        const double Update = std::chrono::duration<double, std::milli>(Clock::now() - T0).count();
        const double UpdateCpu = ThreadCpuMs() - C0;
        Doc.PaginateAll();
        const auto T1 = Clock::now();
        const double C1 = ThreadCpuMs();
        Doc.UpdatePageDependentFields(true);
        const double Refresh = std::chrono::duration<double, std::milli>(Clock::now() - T1).count();
        const double RefreshCpu = ThreadCpuMs() - C1;
        std::printf("pages %d, fields %zu, update fields %.0f ms (cpu %.0f ms), page-count refresh %.0f ms (cpu %.0f ms)\n",
                    Doc.PageCount(), Doc.Fields.size(), Update, UpdateCpu, Refresh, RefreshCpu);
        return 0;
    } catch (const std::exception& E) {
        std::fprintf(stderr, "docbench fields: %s: %s\n", File.c_str(), E.what());
        return 1;
    }
}

// Spelling as you type with the build's English lexicons, in a spellcheck folder
// of the run's own (removed at the end).
struct TBenchSpellingSetUp {
    std::string Folder;
    TBenchSpellingSetUp() {
        namespace fs = std::filesystem;
        const std::string Shipped = fs::read_symlink("/proc/self/exe").parent_path().string() + "/Spellcheck/";
        Folder = "/tmp/qv-docbench-spelling-" + std::to_string(getpid()) + "/";
        std::error_code Ec;
        fs::create_directories(Folder, Ec);
        for (const char* Name : {"english.zlx", "us.zlx"})
            fs::copy_file(Shipped + Name, Folder + Name, fs::copy_options::overwrite_existing, Ec);
        if (FILE* F = std::fopen((Folder + "en-US.qsp").c_str(), "wb")) {
            std::fputs("[General]\r\nLanguage=1033\r\n", F);
            std::fclose(F);
        }
        qv::InstallSpellingAsYouType();
        auto Manager = std::make_unique<qv::TSpellcheckManager>(Folder);
        Manager->Hooks = qv::DefaultSpellcheckHooks();
        Manager->ScanDescriptors();
        qv::ReplaceSpellcheckManager(std::move(Manager));
        qv::InstallProofingQueries();
    }
    ~TBenchSpellingSetUp() {
        qv::ReplaceSpellcheckManager(nullptr);
        std::error_code Ec;
        std::filesystem::remove_all(Folder, Ec);
    }
};

// The words typed: plain English, so that AutoCorrect, spelling and word
// completion see words they know (and completion has learnt ones to offer).
constexpr const char* BenchTypedText = "the river runs past the old houses and the house by the river is older ";

// The window's AutoCorrect and word completion as they run for each keystroke;
// the options are put back at the end.
struct TBenchTypingDuties {
    uint16_t SavedAutocorrect = qv::Options.AutocorrectFlags;
    uint32_t SavedEdit = qv::EditFlagsOption();
    bool MadeManager = false;
    TBenchTypingDuties() {
        qv::Options.AutocorrectFlags = 0x1BFF;
        qv::SetEditFlagsOption(SavedEdit | 0x1000);   // word completion on
        MadeManager = qv::AutocorrectManager() == nullptr;
        qv::CreateAutocorrectManager();
        qv::RegisterAutocorrectEditKinds();
    }
    ~TBenchTypingDuties() {
        if (MadeManager) qv::FreeAutocorrectManager();
        qv::Options.AutocorrectFlags = SavedAutocorrect;
        qv::SetEditFlagsOption(SavedEdit);
    }
};

// The Find/Replace pane searching the one document of the run.
struct TBenchFindPane {
    qv::TFindPanel* Pane = nullptr;
    TBenchFindPane(QWidget* PaneObject, qv::TDoc& Doc, const char* Pattern) {
        Pane = static_cast<qv::TFindPanel*>(PaneObject);
        qv::TFindPaneHooks& H = qv::FindPaneHooks();
        H.OpenDocs = [&Doc] { return std::vector<qv::TDoc*>{&Doc}; };
        H.SelectedDocs = [] { return std::vector<qv::TDoc*>{}; };
        H.ActiveDoc = [&Doc] { return &Doc; };
        H.Activate = [](qv::TDoc&) {};
        H.WindowVisible = [] { return false; };
        H.PaneShown = [] { return true; };
        Pane->FindCmb->setEditText(QString::fromLatin1(Pattern));
        Pane->ProcessPendingChange();
    }
    ~TBenchFindPane() { qv::FindPaneHooks() = {}; }
};

int TypeCommand(const std::string& File, int32_t Keystrokes, int Pane = -1) {
    std::vector<double> Times, CpuTimes, IdleTimes, IdleCpuTimes, PaneTimes;
    // Each key's time without the completion search, which may spend its own scan
    // budget on a long document: what typing costs apart from it.
    std::vector<double> TimesLessCompletion, CpuTimesLessCompletion;
    std::vector<double> PaneCpuTimes;
    size_t TypingIdleSteps = 0;
    double LongestCompletion = 0, LongestCompletionCpu = 0, AllListed = -1;
    int32_t Offered = 0, Hits = -1;
    uint32_t LongestScan = 0;
    size_t IndexBytes = 0;
    double IndexFillMs = 0, LongestIndexSlice = 0;
    int32_t IndexSlices = 0;
    const char* FindPattern = "ous";
    std::string Error;
    // With a Control Board pane, its refresh runs after every keystroke as the
    // interface refresh runs it, inside the time of the key.
    std::unique_ptr<QWidget> PaneHost;
    QWidget* PaneObject = nullptr;
    if (Pane >= 0) {
        qv::RegisterControlBoardPanes();
        const qv::TControlBoardPaneClass& Class = qv::ControlBoardPaneClass(Pane);
        if (Pane >= qv::ControlBoardPaneCount || !Class.Create || !Class.Refresh) {
            std::printf("{\"file\":%s,\"ok\":false,\"error\":\"pane %d is not available\"}\n", JsonText(File).c_str(), Pane);
            return 1;
        }
        PaneHost = std::make_unique<QWidget>();
        PaneHost->resize(250, 700);
        PaneObject = Class.Create(PaneHost.get());
        PaneObject->setParent(PaneHost.get());
        PaneObject->setGeometry(0, 0, 250, 700);
    }
    try {
        TBenchSpellingSetUp SpellingSetUp;
        TBenchTypingDuties Duties;
        qv::TDoc Doc(true);
        if (OpenForBench(Doc, File, Error)) {
            // Edits run the post-edit update as they do in a window.
            Doc.SetSwitch(qv::dsHeadless, false);
            Doc.PaginateAll();
            const int32_t Middle = Doc.LastParOfStory(qv::stMain) / 2;
            Doc.MoveCaretTo(Middle, std::max(0, Doc.ParLength(Middle) / 2), 0, 0);
            Times.reserve(size_t(std::max(0, Keystrokes)));
            const int32_t KeyFlags = 0;
            std::unique_ptr<TBenchFindPane> Find;
            if (Pane == qv::cbpFindReplace) Find = std::make_unique<TBenchFindPane>(PaneObject, Doc, FindPattern);
            // The Reveal Formatting pane reports the selection (its whole-document
            // scope is measured by the interface refresh, not per keystroke).
            if (Pane == qv::cbpReveal) qv::Options.Internal.Flags &= ~int32_t(0x20);
            // Completion offers what the user typed before: the words and phrases of
            // the typed text are in the store of the caret's language.
            if (qv::TSpellchecker* Store =
                    qv::SpellcheckManager().FindSpellchecker(Doc.LanguageAt(Middle, std::max(0, Doc.Caret.Offset - 1)), true)) {
                Store->WaitForZuzedIrudLoad();
                std::string Word;
                for (const char C : std::string(BenchTypedText)) {
                    if (C != ' ') {
                        Word += C;
                    } else if (!Word.empty()) {
                        Store->ZuzedIrudWords.Count(Word, 3);
                        Word.clear();
                    }
                }
            }
            // The document rests a moment after opening, as before the first key:
            // the idle passes fill the word index of completion, slice by slice
            // (DOCBENCH_COLD_INDEX set: typing starts at once, the index empty).
            if (!std::getenv("DOCBENCH_COLD_INDEX")) {
                const auto Fill = std::chrono::steady_clock::now();
                for (int Guard = 0; Guard < 1000000; ++Guard) {
                    const auto Slice = std::chrono::steady_clock::now();
                    const bool More = qv::ZuzedIrudIndexSlice(Doc, qv::ZuzedIrudIndexSliceMs);
                    LongestIndexSlice = std::max(
                        LongestIndexSlice,
                        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - Slice).count());
                    ++IndexSlices;
                    if (!More) break;
                }
                IndexFillMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - Fill).count();
            }
            // Spelling as you type: the word being typed is recorded, the word a
            // separator ends is checked, and a timer-9 tick of the background scan
            // runs between keys.
            qv::SetActiveDoc(&Doc);
            qv::TSpellcheckManager& Spelling = qv::SpellcheckManager();
            qv::TBackgroundDocState& S = qv::BackgroundState(Doc);
            const std::string Typed = BenchTypedText;
            for (int32_t I = 0; I < Keystrokes; ++I) {
                qv::AnsiString Key(1, Typed[size_t(I) % Typed.size()]);
                const double StartCpu = ThreadCpuMs();
                const auto Start = std::chrono::steady_clock::now();
                Doc.PerformEdit(13, {&Key, const_cast<int32_t*>(&KeyFlags)});
                // The window's duties: AutoCorrect, spelling, then completion.
                const bool Done = Doc.Switch(qv::dsEditCommitted);
                if (qv::DocFormHooks().AfterTypedCharacter) qv::DocFormHooks().AfterTypedCharacter(Doc, uint8_t(Key[0]), Done);
                const auto Completion = std::chrono::steady_clock::now();
                const double CompletionCpu = ThreadCpuMs();
                Spelling.FindZuzedIrudCandidates(&Doc);
                const double CompletionCpuMs = ThreadCpuMs() - CompletionCpu;
                LongestCompletionCpu = std::max(LongestCompletionCpu, CompletionCpuMs);
                const double CompletionMs =
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - Completion).count();
                LongestCompletion = std::max(LongestCompletion, CompletionMs);
                if (!Spelling.Candidates.empty()) ++Offered;
                if (PaneObject) {
                    const auto PaneStart = std::chrono::steady_clock::now();
                    const double PaneCpu = ThreadCpuMs();
                    qv::ControlBoardPaneClass(Pane).Refresh(PaneObject, &Doc);
                    PaneCpuTimes.push_back(ThreadCpuMs() - PaneCpu);
                    PaneTimes.push_back(
                        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - PaneStart).count());
                }
                Times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - Start).count());
                CpuTimes.push_back(ThreadCpuMs() - StartCpu);
                TimesLessCompletion.push_back(Times.back() - CompletionMs);
                CpuTimesLessCompletion.push_back(CpuTimes.back() - CompletionCpuMs);
                if (S.SpellState == qv::ssOff || S.SpellState == qv::ssRunning) qv::BackgroundSpellSlice();
                if (Find) {
                    // The idle handler's Find pane step between two keys.
                    const auto Idle = std::chrono::steady_clock::now();
                    const double IdleCpu = ThreadCpuMs();
                    qv::RunFindPaneIdleStep();
                    IdleTimes.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - Idle).count());
                    IdleCpuTimes.push_back(ThreadCpuMs() - IdleCpu);
                }
            }
            LongestScan = Spelling.LongestZuzedIrudScanMs;
            IndexBytes = qv::ZuzedIrudWordIndexBytes(Doc);
            TypingIdleSteps = IdleCpuTimes.size();
            if (Find) {
                // After the last key: idle steps and interface refreshes until the
                // pane lists every hit.
                const auto From = std::chrono::steady_clock::now();
                for (int Guard = 0; Guard < 1000000; ++Guard) {
                    const auto Idle = std::chrono::steady_clock::now();
                    const double IdleCpu = ThreadCpuMs();
                    qv::RunFindPaneIdleStep();
                    IdleTimes.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - Idle).count());
                    IdleCpuTimes.push_back(ThreadCpuMs() - IdleCpu);
                    qv::ControlBoardPaneClass(Pane).Refresh(PaneObject, &Doc);
                    if (qv::FindPaneSearchComplete(Doc) && Find->Pane->ResultsFinal && Find->Pane->LastChangeTick == 0) break;
                    if (qv::FindPaneSearchComplete(Doc)) usleep(20000);
                }
                AllListed = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - From).count();
                Hits = int32_t(qv::FindPaneHitRanges(Doc).size());
            }
            qv::SetActiveDoc(nullptr);
        }
    } catch (const std::exception& E) {
        Error = E.what();
    }
    if (!Error.empty()) return BenchFailed(File, Error);
    std::sort(Times.begin(), Times.end());
    std::sort(CpuTimes.begin(), CpuTimes.end());
    std::sort(PaneTimes.begin(), PaneTimes.end());
    std::sort(TimesLessCompletion.begin(), TimesLessCompletion.end());
    std::sort(CpuTimesLessCompletion.begin(), CpuTimesLessCompletion.end());
    std::sort(PaneCpuTimes.begin(), PaneCpuTimes.end());
    const auto At = [](const std::vector<double>& V, size_t Permille) {
        return V.empty() ? 0.0 : V[std::min(V.size() - 1, V.size() * Permille / 1000)];
    };
    // With a pane, the share of its refresh in each key's time.
    const std::string PaneFigures =
        PaneTimes.empty() ? std::string()
                          : ",\"pane_median_ms\":" + std::to_string(At(PaneTimes, 500)) +
                                ",\"pane_p99_ms\":" + std::to_string(At(PaneTimes, 990)) +
                                ",\"pane_p99_cpu_ms\":" + std::to_string(At(PaneCpuTimes, 990)) +
                                ",\"pane_max_cpu_ms\":" + std::to_string(PaneCpuTimes.empty() ? 0.0 : PaneCpuTimes.back());
    std::printf("{\"file\":%s,\"keystrokes\":%d,\"median_ms\":%.3f,\"p99_ms\":%.3f,\"max_ms\":%.3f,\"p99_cpu_ms\":%.3f,"
                "\"max_cpu_ms\":%.3f,\"completions_offered\":%d,\"longest_completion_ms\":%.3f,"
                "\"longest_completion_cpu_ms\":%.3f,\"longest_completion_scan_ms\":%u",
                JsonText(File).c_str(), Keystrokes, At(Times, 500), At(Times, 990), Times.empty() ? 0.0 : Times.back(),
                At(CpuTimes, 990), CpuTimes.empty() ? 0.0 : CpuTimes.back(), Offered, LongestCompletion,
                LongestCompletionCpu, LongestScan);
    if (Hits >= 0)
        std::printf(",\"find_pattern\":%s,\"hits\":%d,\"longest_idle_step_ms\":%.3f,\"longest_idle_step_cpu_ms\":%.3f,"
                    "\"idle_steps\":%zu,\"longest_idle_step_cpu_ms_while_typing\":%.3f,\"all_hits_listed_ms\":%.1f",
                    JsonText(FindPattern).c_str(), Hits,
                    IdleTimes.empty() ? 0.0 : *std::max_element(IdleTimes.begin(), IdleTimes.end()),
                    IdleCpuTimes.empty() ? 0.0 : *std::max_element(IdleCpuTimes.begin(), IdleCpuTimes.end()), IdleTimes.size(),
                    TypingIdleSteps == 0 ? 0.0 : *std::max_element(IdleCpuTimes.begin(), IdleCpuTimes.begin() + long(TypingIdleSteps)),
                    AllListed);
    std::printf(",\"p99_less_completion_ms\":%.3f,\"p99_cpu_less_completion_ms\":%.3f,\"completion_index_bytes\":%zu,"
                "\"index_fill_ms\":%.1f,\"index_slices\":%d,\"longest_index_slice_ms\":%.3f%s}\n",
                At(TimesLessCompletion, 990), At(CpuTimesLessCompletion, 990), IndexBytes, IndexFillMs, IndexSlices,
                LongestIndexSlice, PaneFigures.c_str());
    return 0;
}

// Command 850 over the whole document, the review answered "AutoCorrect All".
int AutocorrectCommand(const std::string& File) {
    try {
        TBenchSpellingSetUp SpellingSetUp;
        TBenchTypingDuties Duties;
        qv::TDoc Doc(true);
        std::string Error;
        if (!OpenForBench(Doc, File, Error)) return BenchFailed(File, Error);
        Doc.SetSwitch(qv::dsHeadless, false);
        Doc.PaginateAll();
        Doc.ClearSelection(0);
        int32_t Asked = 0;
        qv::AutocorrectReviewHooks().Ask = [&Asked](qv::TDoc&, const qv::WideString&, const qv::WideString&, uint16_t,
                                                   bool CheckOnly) {
            if (CheckOnly) return 0;
            ++Asked;
            return int(qv::raAutoCorrectAll);
        };
        const int32_t Pages = Doc.PageCount();
        qv::TOperation* Before = Doc.NewestOperation();
        const double StartCpu = ThreadCpuMs();
        const auto Start = std::chrono::steady_clock::now();
        qv::AutocorrectDocument(Doc);
        const double Ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - Start).count();
        const double Cpu = ThreadCpuMs() - StartCpu;
        qv::AutocorrectReviewHooks() = qv::TAutocorrectReviewHooks{};
        std::printf("{\"file\":%s,\"pages\":%d,\"autocorrect_ms\":%.0f,\"autocorrect_cpu_ms\":%.0f,\"asked\":%d,"
                    "\"changed\":%s}\n",
                    JsonText(File).c_str(), Pages, Ms, Cpu, Asked,
                    Doc.NewestOperation() != Before ? "true" : "false");
        return 0;
    } catch (const std::exception& E) {
        return BenchFailed(File, E.what());
    }
}

// The background work of an open document as the main window's timers and
// idle hook run it: the longest timer-1 slice, the time until background
// pagination is complete (or stopped at its limit), the time of one statistics
// pass, and typing with the background slices running between the keys.
// Every fifth pagination and statistics slice, a key press "arrives" 1 ms into
// it (through the probe the slices ask): "longest_*_input_stop_ms" is the
// longest time from then until the slice returned, and "words_same_uninterrupted"
// whether the pass so interrupted counted the words an uninterrupted pass counts.
// "longest_slice_index" and "pages_after_longest_slice" tell which timer slice
// took the most processor time.
int BackgroundCommand(const std::string& File, int32_t Keystrokes) {
    using Clock = std::chrono::steady_clock;
    const auto Ms = [](Clock::time_point A, Clock::time_point B) {
        return std::chrono::duration<double, std::milli>(B - A).count();
    };
    std::string Error;
    // The key presses below stand in for the program's own probe, given back at the end.
    const std::function<bool()> ProgramProbe = qv::InputWaitingProbe();
    double LongestSlice = 0, PaginationMs = 0, StatisticsMs = 0, LongestStatisticsSlice = 0, LongestSliceTyping = 0;
    double LongestSliceCpu = 0, LongestStatisticsSliceCpu = 0;
    double LongestPaginationStop = 0, LongestStatisticsStop = 0;
    int32_t LongestSliceAt = -1, LongestSlicePages = 0;
    int32_t PaginationStops = 0, StatisticsStops = 0, StatisticsWords = -1;
    bool StatisticsSame = false;
    int32_t Pages = 0, Slices = 0, StatisticsSlices = 0;
    bool Stopped = false;
    std::vector<double> Times;
    try {
        qv::TDoc Doc(true);
        if (OpenForBench(Doc, File, Error)) {
            Doc.SetSwitch(qv::dsHeadless, false);
            qv::SetActiveDoc(&Doc);
            Doc.FreePages();
            // The window's first paint lays out the page it shows (and resolves the
            // faces that page uses) before any idle slice runs; the slices timed
            // below are the ones that follow it.
            Doc.Paginate(0, 0);
            // Long after the last key: every slice may run.
            qv::MarkUserActivity();
            const uint32_t Offset = 600000;
            qv::SetCommandTickSource([Offset] { return qv::GetTickCount31() + Offset; });
            const auto Start = Clock::now();
            qv::TBackgroundDocState& S = qv::BackgroundState(Doc);
            // Every fifth slice a key "arrives" 1 ms into it: the time from then
            // until the slice has returned is how long that key waits.
            Clock::time_point SliceStart, Pressed;
            bool PressInThisSlice = false, PressSeen = false;
            qv::InputWaitingProbe() = [&] {
                if (!PressInThisSlice) return false;
                if (!PressSeen && Ms(SliceStart, Clock::now()) >= 1.0) {
                    PressSeen = true;
                    Pressed = SliceStart + std::chrono::milliseconds(1);
                }
                return PressSeen;
            };
            // From the key's arrival (not from when the slice noticed it).
            const auto InputStop = [&](double& Longest, int32_t& Count) {
                if (!PressSeen) return;
                Longest = std::max(Longest, Ms(Pressed, Clock::now()));
                ++Count;
            };
            for (int I = 0; I < 1000000 && !S.PaginationComplete && !S.StoppedAtPageLimit; ++I) {
                const auto A = Clock::now();
                const double Cpu = ThreadCpuMs();
                SliceStart = A;
                PressInThisSlice = I % 5 == 4;
                PressSeen = false;
                qv::UpkeepDocument(Doc);
                const double Wall = Ms(A, Clock::now());
                InputStop(LongestPaginationStop, PaginationStops);
                if (!PressInThisSlice) {
                    LongestSlice = std::max(LongestSlice, Wall);
                    const double SliceCpu = ThreadCpuMs() - Cpu;
                    if (SliceCpu > LongestSliceCpu) {
                        LongestSliceCpu = SliceCpu;
                        LongestSliceAt = I;
                        LongestSlicePages = Doc.PageCount();
                    }
                }
                ++Slices;
            }
            PaginationMs = Ms(Start, Clock::now());
            Pages = Doc.PageCount();
            Stopped = S.StoppedAtPageLimit;
            // One whole statistics pass, slice by slice, the pauses between them left out.
            qv::StatusBarShowsCounts() = [] { return true; };
            // The clock runs as it does, with the gaps between the slices added.
            uint32_t Gaps = Offset;
            qv::SetCommandTickSource([&Gaps] { return qv::GetTickCount31() + Gaps; });
            for (int I = 0; I < 1000000 && S.StatisticsCursor >= 0; ++I) {
                Gaps += 60;
                const auto A = Clock::now();
                const double Cpu = ThreadCpuMs();
                SliceStart = A;
                PressInThisSlice = I % 5 == 4;
                PressSeen = false;
                qv::BackgroundStatisticsStep();
                const double Slice = Ms(A, Clock::now());
                InputStop(LongestStatisticsStop, StatisticsStops);
                if (!PressInThisSlice) {
                    LongestStatisticsSliceCpu = std::max(LongestStatisticsSliceCpu, ThreadCpuMs() - Cpu);
                    LongestStatisticsSlice = std::max(LongestStatisticsSlice, Slice);
                }
                StatisticsMs += Slice;
                ++StatisticsSlices;
            }
            PressInThisSlice = false;
            // The interrupted pass counted as a whole one does.
            StatisticsWords = S.DocWords;
            for (int32_t P = 0; P < Doc.ParCount(); ++P) Doc.Pars[size_t(P)]->StatisticsCache[0] = 0;
            S.CountedStamp = 0;
            S.StatisticsCursor = INT_MAX;
            for (int I = 0; I < 1000000 && S.StatisticsCursor >= 0; ++I) {
                Gaps += 60;
                qv::BackgroundStatisticsStep();
            }
            StatisticsSame = S.DocWords == StatisticsWords;
            // Typing: every key is timed alone; the background slices run between keys.
            qv::SetCommandTickSource(nullptr);
            const int32_t Middle = Doc.LastParOfStory(qv::stMain) / 2;
            Doc.MoveCaretTo(Middle, std::max(0, Doc.ParLength(Middle) / 2), 0, 0);
            const int32_t KeyFlags = 0;
            for (int32_t I = 0; I < Keystrokes; ++I) {
                qv::AnsiString Key(1, I % 6 == 5 ? ' ' : char('a' + I % 26));
                const auto A = Clock::now();
                qv::MarkUserActivity();
                Doc.PerformEdit(13, {&Key, const_cast<int32_t*>(&KeyFlags)});
                Times.push_back(Ms(A, Clock::now()));
                const auto B = Clock::now();
                qv::UpkeepDocument(Doc);
                const auto C = Clock::now();
                qv::BackgroundStatisticsStep();
                LongestSliceTyping = std::max(LongestSliceTyping, std::max(Ms(B, C), Ms(C, Clock::now())));
            }
            qv::StatusBarShowsCounts() = nullptr;
            qv::SetActiveDoc(nullptr);
        }
    } catch (const std::exception& E) {
        Error = E.what();
    }
    qv::InputWaitingProbe() = ProgramProbe;
    qv::SetCommandTickSource(nullptr);
    if (!Error.empty()) return BenchFailed(File, Error);
    std::sort(Times.begin(), Times.end());
    const double P99 = Times.empty() ? 0.0 : Times[std::min(Times.size() - 1, Times.size() * 990 / 1000)];
    std::printf("{\"file\":%s,\"pages\":%d,\"stopped_at_limit\":%s,\"timer1_slices\":%d,\"longest_slice_ms\":%.3f,"
                "\"pagination_ms\":%.1f,\"statistics_pass_ms\":%.3f,\"statistics_slices\":%d,"
                "\"longest_statistics_slice_ms\":%.3f,\"keystrokes\":%d,\"type_p99_ms\":%.3f,"
                "\"longest_slice_while_typing_ms\":%.3f,\"longest_slice_cpu_ms\":%.3f,"
                "\"longest_statistics_slice_cpu_ms\":%.3f,\"pagination_input_stops\":%d,"
                "\"longest_pagination_input_stop_ms\":%.3f,\"statistics_input_stops\":%d,"
                "\"longest_statistics_input_stop_ms\":%.3f,\"words\":%d,\"words_same_uninterrupted\":%s,"
                "\"longest_slice_index\":%d,\"pages_after_longest_slice\":%d}\n",
                JsonText(File).c_str(), Pages, Stopped ? "true" : "false", Slices, LongestSlice, PaginationMs,
                StatisticsMs, StatisticsSlices, LongestStatisticsSlice, Keystrokes, P99, LongestSliceTyping,
                LongestSliceCpu, LongestStatisticsSliceCpu, PaginationStops, LongestPaginationStop, StatisticsStops,
                LongestStatisticsStop, StatisticsWords, StatisticsSame ? "true" : "false", LongestSliceAt,
                LongestSlicePages);
    return 0;
}

// The background spell scan of an open document as timer 9 runs it, tick by
// tick, until the document's spelling state is complete.
int SpellCommand(const std::string& File) {
    using Clock = std::chrono::steady_clock;
    std::string Error;
    // Wall time per tick, and the processor time the thread spent in it: on a
    // loaded machine the first includes the time other processes ran.
    std::vector<double> Ticks, CpuTicks;
    int64_t Words = 0, Marks = 0;
    double ScanMs = 0;
    try {
        TBenchSpellingSetUp Spelling;
        qv::TDoc Doc(true);
        if (OpenForBench(Doc, File, Error)) {
            Doc.SetSwitch(qv::dsHeadless, false);
            qv::SetActiveDoc(&Doc);
            qv::TBackgroundDocState& S = qv::BackgroundState(Doc);
            qv::TSpellcheckManager& M = qv::SpellcheckManager();
            const auto Start = Clock::now();
            for (int I = 0; I < 10000000; ++I) {
                const auto A = Clock::now();
                const double CpuBefore = ThreadCpuMs();
                qv::BackgroundSpellSlice();
                Ticks.push_back(std::chrono::duration<double, std::milli>(Clock::now() - A).count());
                CpuTicks.push_back(ThreadCpuMs() - CpuBefore);
                Words += M.RunWords;
                M.RunWords = 0;
                if (S.SpellState >= qv::ssClean && S.SpellState <= qv::ssMisspellings) break;
            }
            ScanMs = std::chrono::duration<double, std::milli>(Clock::now() - Start).count();
            for (int32_t P = 0; P < Doc.ParCount(); ++P) Marks += int64_t(Doc.Pars[size_t(P)]->Side().SpellMarks.size());
            qv::SetActiveDoc(nullptr);
        }
    } catch (const std::exception& E) {
        Error = E.what();
    }
    if (!Error.empty()) return BenchFailed(File, Error);
    std::sort(Ticks.begin(), Ticks.end());
    std::sort(CpuTicks.begin(), CpuTicks.end());
    const auto At = [](const std::vector<double>& Sorted, size_t Permille) {
        return Sorted.empty() ? 0.0 : Sorted[std::min(Sorted.size() - 1, Sorted.size() * Permille / 1000)];
    };
    std::printf("{\"file\":%s,\"ticks\":%zu,\"words\":%lld,\"marks\":%lld,\"scan_ms\":%.1f,\"tick_p50_ms\":%.3f,"
                "\"tick_p99_ms\":%.3f,\"tick_max_ms\":%.3f,\"tick_cpu_p99_ms\":%.3f}\n",
                JsonText(File).c_str(), Ticks.size(), (long long)Words, (long long)Marks, ScanMs, At(Ticks, 500),
                At(Ticks, 990), Ticks.empty() ? 0.0 : Ticks.back(), At(CpuTicks, 990));
    return 0;
}

double MedianOf(std::vector<double> Values) {
    if (Values.empty()) return 0;
    std::sort(Values.begin(), Values.end());
    const size_t Mid = Values.size() / 2;
    return Values.size() % 2 ? Values[Mid] : (Values[Mid - 1] + Values[Mid]) / 2;
}

std::string JsonNumbers(const std::vector<double>& Values) {
    std::string Out = "[";
    for (size_t I = 0; I < Values.size(); ++I) {
        char Buffer[32];
        std::snprintf(Buffer, sizeof Buffer, "%s%.1f", I ? "," : "", Values[I]);
        Out += Buffer;
    }
    return Out + "]";
}

double CpuMsOf(const struct rusage& Usage) {
    return (double(Usage.ru_utime.tv_sec) + double(Usage.ru_stime.tv_sec)) * 1000.0 +
           (double(Usage.ru_utime.tv_usec) + double(Usage.ru_stime.tv_usec)) / 1000.0;
}

double ProcessCpuMs() {
    struct rusage Usage {};
    getrusage(RUSAGE_SELF, &Usage);
    return CpuMsOf(Usage);
}

// Page objects ("/Type /Page", not "/Pages") written in the clear in a PDF file.
int32_t CountPdfPages(const std::string& Path) {
    std::ifstream In(Path, std::ios::binary);
    const std::string Data((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
    int32_t Pages = 0;
    for (size_t At = Data.find("/Type"); At != std::string::npos; At = Data.find("/Type", At + 5)) {
        size_t I = At + 5;
        while (I < Data.size() && (Data[I] == ' ' || Data[I] == '\n' || Data[I] == '\r')) ++I;
        if (Data.compare(I, 5, "/Page") == 0 && (I + 5 >= Data.size() || !std::isalnum((unsigned char)Data[I + 5])))
            ++Pages;
    }
    return Pages;
}

// A fresh directory under the system's temporary folder; empty when none could be made.
std::string MakeTempDir(const char* Prefix) {
    std::error_code Ec;
    std::filesystem::path Base = std::filesystem::temp_directory_path(Ec);
    if (Ec) Base = "/tmp";
    std::string Pattern = (Base / (std::string(Prefix) + "XXXXXX")).string();
    std::vector<char> Buffer(Pattern.begin(), Pattern.end());
    Buffer.push_back('\0');
    return mkdtemp(Buffer.data()) ? std::string(Buffer.data()) : std::string();
}

// Runs soffice to convert Input (an absolute path) to PDF in OutDir with the
// profile in ProfileDir: the arguments go straight to the program, never through
// a shell, and its own output is discarded so that ours stays one JSON line.
// The wall time in milliseconds, or -1 with Error set when it did not run or
// wrote no PDF; CpuMs gets the processor time it used (user + system), PdfPages
// the page objects counted in its PDF (0 when they are in compressed streams).
double ConvertWithSoffice(const std::string& Input, const std::string& OutDir, const std::string& ProfileDir,
                          std::string& Error, double& CpuMs, int32_t& PdfPages) {
    // A file URL of the profile directory; mkdtemp's names need no escaping.
    const std::string Profile = "-env:UserInstallation=file://" + ProfileDir;
    std::vector<std::string> Args = {"soffice", Profile, "--headless", "--norestore", "--nolockcheck",
                                     "--convert-to", "pdf", "--outdir", OutDir, Input};
    std::vector<char*> Argv;
    for (std::string& A : Args) Argv.push_back(A.data());
    Argv.push_back(nullptr);
    posix_spawn_file_actions_t Actions;
    posix_spawn_file_actions_init(&Actions);
    posix_spawn_file_actions_addopen(&Actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&Actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&Actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t Child = 0;
    const auto Start = std::chrono::steady_clock::now();
    const int Spawned = posix_spawnp(&Child, "soffice", &Actions, nullptr, Argv.data(), environ);
    posix_spawn_file_actions_destroy(&Actions);
    if (Spawned != 0) {
        Error = std::string("soffice could not be started: ") + std::strerror(Spawned);
        return -1;
    }
    int Status = 0;
    struct rusage Usage {};
    while (wait4(Child, &Status, 0, &Usage) < 0 && errno == EINTR) {
    }
    CpuMs = CpuMsOf(Usage);
    const double Ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - Start).count();
    if (!WIFEXITED(Status) || WEXITSTATUS(Status) != 0) {
        Error = "soffice failed (status " + std::to_string(Status) + ")";
        return -1;
    }
    // soffice reports success even when it skipped the file: the PDF must be there.
    const std::filesystem::path Pdf = std::filesystem::path(OutDir) / (std::filesystem::path(Input).stem().string() + ".pdf");
    std::error_code Ec;
    if (std::filesystem::file_size(Pdf, Ec) == 0 || Ec) {
        Error = "soffice wrote no PDF";
        return -1;
    }
    PdfPages = CountPdfPages(Pdf.string());
    std::filesystem::remove(Pdf, Ec);
    return Ms;
}

int CompareCommand(const std::string& File, int32_t Runs) {
    std::string Error;
    std::vector<double> Ours, Soffice, OursCpu, SofficeCpu;
    int32_t Pages = -1, PdfPages = 0;
    std::error_code Ec;
    const std::string Input = std::filesystem::absolute(File, Ec).string();
    const std::string ProfileDir = MakeTempDir("docbench-profile-");
    const std::string OutDir = MakeTempDir("docbench-pdf-");
    if (Ec || !std::filesystem::is_regular_file(Input, Ec)) Error = "no such file";
    else if (ProfileDir.empty() || OutDir.empty()) Error = "no temporary directory";
    for (int32_t Run = 0; Run < Runs && Error.empty(); ++Run) {
        try {
            qv::TDoc Doc(true);
            const double StartCpu = ProcessCpuMs();
            const auto Start = std::chrono::steady_clock::now();
            if (!OpenForBench(Doc, Input, Error)) break;
            Doc.FreePages();
            Doc.PaginateAll();
            Ours.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - Start).count());
            OursCpu.push_back(ProcessCpuMs() - StartCpu);
            Pages = Doc.PageCount();
        } catch (const std::exception& E) {
            Error = E.what();
            break;
        }
        double CpuMs = 0;
        const double Ms = ConvertWithSoffice(Input, OutDir, ProfileDir, Error, CpuMs, PdfPages);
        if (Ms < 0) break;
        Soffice.push_back(Ms);
        SofficeCpu.push_back(CpuMs);
    }
    // Only the directories made here are removed.
    if (!ProfileDir.empty()) std::filesystem::remove_all(ProfileDir, Ec);
    if (!OutDir.empty()) std::filesystem::remove_all(OutDir, Ec);
    double Load[3] = {0, 0, 0};
    if (getloadavg(Load, 3) < 0) Load[0] = Load[1] = Load[2] = -1;
    const bool Ok = Error.empty() && Soffice.size() == size_t(Runs);
    const double OursMedian = MedianOf(Ours);
    const double Cold = Soffice.empty() ? 0 : Soffice.front();
    const double Warm = Soffice.size() > 1 ? MedianOf(std::vector<double>(Soffice.begin() + 1, Soffice.end())) : 0;
    const double Ratio = Ok && Warm > 0 ? OursMedian / Warm : -1, RatioCold = Ok && Cold > 0 ? OursMedian / Cold : -1;
    const bool Pass = Ok && Ratio >= 0 && Ratio <= 0.1;
    // Processor time is steadier than wall time when the machine is shared.
    const double WarmCpu = SofficeCpu.size() > 1 ? MedianOf(std::vector<double>(SofficeCpu.begin() + 1, SofficeCpu.end())) : 0;
    const double RatioCpu = Ok && WarmCpu > 0 ? MedianOf(OursCpu) / WarmCpu : -1;
    std::printf("{\"file\":%s,\"ok\":%s,\"error\":%s,\"pages\":%d,\"soffice_pages\":%d,\"runs\":%d,\"ours_ms\":%s,"
                "\"soffice_ms\":%s,\"ours_cpu_ms\":%s,\"soffice_cpu_ms\":%s,\"ours_median_ms\":%.1f,"
                "\"soffice_cold_ms\":%.1f,\"soffice_warm_median_ms\":%.1f,\"ratio\":%.4f,\"ratio_cold\":%.4f,"
                "\"ratio_cpu\":%.4f,\"pass\":%s,\"load\":[%.2f,%.2f,%.2f]}\n",
                JsonText(File).c_str(), Ok ? "true" : "false", Ok ? "null" : JsonText(Error).c_str(), Pages, PdfPages, Runs,
                JsonNumbers(Ours).c_str(), JsonNumbers(Soffice).c_str(), JsonNumbers(OursCpu).c_str(),
                JsonNumbers(SofficeCpu).c_str(), OursMedian, Cold, Warm, Ratio, RatioCold, RatioCpu, Pass ? "true" : "false",
                Load[0], Load[1], Load[2]);
    return Pass ? 0 : 1;
}

} // namespace

// The file dialogs' preview of FILE in kinds 1 (readable) and 2 (page layout),
// against opening and paginating it as `docbench open` does, RUNS times each in
// turn; medians and each preview's ratio to the open.
int PreviewCommand(const std::string& File, int32_t Runs) {
    std::vector<double> OpenMs, KindMs[2];
    for (int32_t Run = 0; Run < Runs; ++Run) {
        {
            qv::TDoc Doc(true);
            std::string Error;
            const auto Start = std::chrono::steady_clock::now();
            if (!OpenForBench(Doc, File, Error)) return BenchFailed(File, Error);
            Doc.FreePages();
            Doc.PaginateAll();
            OpenMs.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - Start).count());
        }
        for (uint8_t Kind : {qv::prvReadable, qv::prvPageLayout}) {
            qv::Options.Internal.OpenDlgPreview = Kind;
            // Placed as the Open dialog places it at 1280 x 900.
            qv::TFilePreviewPanel Panel(nullptr, nullptr);
            Panel.Place(QRect(0, 0, 260, 420));
            const auto Start = std::chrono::steady_clock::now();
            Panel.PreviewFile(File);
            const double Ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - Start).count();
            if (!Panel.Previewed) {
                std::printf("{\"file\":%s,\"ok\":false,\"error\":\"no preview in kind %d\"}\n", JsonText(File).c_str(),
                            int(Kind));
                return 1;
            }
            KindMs[Kind - 1].push_back(Ms);
        }
    }
    const double Open = MedianOf(OpenMs), Readable = MedianOf(KindMs[0]), Layout = MedianOf(KindMs[1]);
    std::printf("{\"file\":%s,\"ok\":true,\"runs\":%d,\"open_ms\":%s,\"readable_ms\":%s,\"page_layout_ms\":%s,"
                "\"open_median_ms\":%.3f,\"readable_median_ms\":%.3f,\"page_layout_median_ms\":%.3f,"
                "\"readable_ratio\":%.3f,\"page_layout_ratio\":%.3f}\n",
                JsonText(File).c_str(), int(Runs), JsonNumbers(OpenMs).c_str(), JsonNumbers(KindMs[0]).c_str(),
                JsonNumbers(KindMs[1]).c_str(), Open, Readable, Layout, Readable / Open, Layout / Open);
    return 0;
}

int WindowCommand(QApplication& App, const std::string& File, const std::string& Out) {
    qv::TDoc Doc(true);
    std::string Error;
    if (!OpenForBench(Doc, File, Error)) {
        std::printf("{\"ok\":false,\"error\":%s}\n", JsonText(Error).c_str());
        return 1;
    }
    // Edits run the post-edit update as they do in a window.
    Doc.SetSwitch(qv::dsHeadless, false);
    qv::SetActiveDoc(&Doc);
    auto Form = std::make_unique<qv::TDocForm>(Doc);
    Form->setWindowTitle(QString::fromStdString(File));
    Form->resize(900, 650);
    Form->show();
    Form->activateWindow();
    Form->setFocus();
    Doc.Paginate(0, 2);
    Form->RefreshLayout();
    Form->SetCaretPos(qv::TDocPos{0, 0, 0, 0});
    for (int I = 0; I < 20; ++I) App.processEvents();
    Form->SyncCaretVisibility();
    if (Out.empty()) {
        const int Code = App.exec();
        Form.reset();
        qv::SetActiveDoc(nullptr);
        return Code;
    }
    Form->Caret().SetBlinking(false);
    const bool Ok = Form->grab().save(QString::fromStdString(Out), "PNG");
    std::printf("{\"ok\":%s,\"pages\":%d,\"caret\":[%d,%d]}\n", Ok ? "true" : "false", Doc.PageCount(),
                Form->Caret().Pos().X, Form->Caret().Pos().Y);
    Form.reset();
    qv::SetActiveDoc(nullptr);
    return Ok ? 0 : 1;
}

// The interface refresh of a main window whose band shows every bar, with a
// document open: N characters typed in the middle, the refresh after each; the
// refresh alone and the keystroke with its refresh, as median, p99 and max.
int RefreshCommand(QApplication& App, const std::string& File, int32_t Keystrokes) {
    std::vector<double> Refresh, Both, RefreshCpu, BothCpu;
    std::string Error;
    try {
        qv::CreateToolbarManager();
        qv::TToolbarSettings& S = qv::ToolbarManager().ActiveSettings();
        S.HiddenBars.clear();
        qv::LoadToolbarImages(S.CompactSpacing, S.ButtonSize);
        qv::CreateMainForm();
        qv::MainForm()->LoadMenus();
        qv::CreateDocDispatcher();
        qv::ConnectFileCommandsToShell();
        qv::InstallFrameBars();   // the status bar and the Document Bar are refreshed too
        qv::InstallCommandBarBand();
        qv::InstallValuedCommands();
        qv::TDoc Doc(true);
        if (OpenForBench(Doc, File, Error)) {
            Doc.SetSwitch(qv::dsHeadless, false);
            Doc.PaginateAll();
            qv::SetActiveDoc(&Doc);
            qv::MainForm()->Widget()->resize(1280, 900);
            qv::MainForm()->Show();
            qv::MainForm()->RefreshUI();
            for (int I = 0; I < 10; ++I) App.processEvents();
            const int32_t Middle = Doc.LastParOfStory(qv::stMain) / 2;
            Doc.MoveCaretTo(Middle, std::max(0, Doc.ParLength(Middle) / 2), 0, 0);
            const int32_t KeyFlags = 0;
            for (int32_t I = 0; I < Keystrokes; ++I) {
                qv::AnsiString Key(1, I % 6 == 5 ? ' ' : char('a' + I % 26));
                const double StartCpu = ThreadCpuMs();
                const auto Start = std::chrono::steady_clock::now();
                Doc.PerformEdit(13, {&Key, const_cast<int32_t*>(&KeyFlags)});
                const auto Typed = std::chrono::steady_clock::now();
                const double TypedCpu = ThreadCpuMs();
                qv::MainForm()->RefreshUI();
                const auto End = std::chrono::steady_clock::now();
                const double EndCpu = ThreadCpuMs();
                Refresh.push_back(std::chrono::duration<double, std::milli>(End - Typed).count());
                Both.push_back(std::chrono::duration<double, std::milli>(End - Start).count());
                RefreshCpu.push_back(EndCpu - TypedCpu);
                BothCpu.push_back(EndCpu - StartCpu);
            }
            qv::SetActiveDoc(nullptr);
        }
    } catch (const std::exception& E) {
        Error = E.what();
    }
    qv::RemoveCommandBarBand();
    qv::RemoveFrameBars();
    if (qv::DocDispatcher()) qv::FreeDocDispatcher();
    qv::FreeMainForm();
    qv::FreeToolbarManager();
    if (!Error.empty()) return BenchFailed(File, Error);
    for (std::vector<double>* V : {&Refresh, &Both, &RefreshCpu, &BothCpu}) std::sort(V->begin(), V->end());
    const auto At = [](const std::vector<double>& V, size_t Permille) {
        return V.empty() ? 0.0 : V[std::min(V.size() - 1, V.size() * Permille / 1000)];
    };
    std::printf("{\"file\":%s,\"keystrokes\":%d,\"refresh_median_ms\":%.3f,\"refresh_p99_ms\":%.3f,"
                "\"refresh_max_ms\":%.3f,\"key_refresh_median_ms\":%.3f,\"key_refresh_p99_ms\":%.3f,"
                "\"key_refresh_max_ms\":%.3f,\"refresh_cpu_p99_ms\":%.3f,\"key_refresh_cpu_p99_ms\":%.3f}\n",
                JsonText(File).c_str(), Keystrokes, At(Refresh, 500), At(Refresh, 990), Refresh.empty() ? 0.0 : Refresh.back(),
                At(Both, 500), At(Both, 990), Both.empty() ? 0.0 : Both.back(), At(RefreshCpu, 990), At(BothCpu, 990));
    return 0;
}


// Find and Select All (or Replace All) of a pattern through the search
// operations, without a window: one JSON line with the hits and the times.
int FindCommand(int Count, char** Args) {
    using Clock = std::chrono::steady_clock;
    const std::string File = Args[0];
    std::string Pattern = Args[1], Replacement;
    uint8_t Options = 0;
    bool DoReplace = false;
    for (int I = 2; I < Count; ++I) {
        const std::string A = Args[I];
        if (A == "--wildcards") Options |= qv::foWildcards;
        else if (A == "--exact") Options |= qv::foExactMatch;
        else if (A == "--words") Options |= qv::foWholeWords;
        else if (A == "--replace" && I + 1 < Count) {
            DoReplace = true;
            Replacement = Args[++I];
        }
    }
    try {
        qv::TDoc Doc(true);
        if (!OpenAndPaginate(Doc, File, "find")) return 1;
        qv::TFindReplaceOps& Ops = qv::FindReplaceOps();
        Ops.Host = qv::TFindHost{};
        Ops.FindText = qv::Utf8ToWide(Pattern);
        Ops.ReplaceText = qv::Utf8ToWide(Replacement);
        qv::FindState().OptionByte = Options;
        auto T0 = Clock::now();
        const double C0 = ThreadCpuMs();
        Ops.FindAll(Doc, false, false);
        const double SearchMs = std::chrono::duration<double, std::milli>(Clock::now() - T0).count();
        const double SearchCpuMs = ThreadCpuMs() - C0;
        const int32_t Hits = Ops.LastHits;
        const bool TooComplex = Ops.LastTooComplex;
        double ReplaceMs = 0, ReplaceCpuMs = 0, LayoutMs = 0;
        int32_t Replaced = 0;
        if (DoReplace) {
            Doc.ClearSelection(0);
            Doc.MoveCaretTo(0, 0, 0, 0);
            T0 = Clock::now();
            const double C1 = ThreadCpuMs();
            Ops.FindAll(Doc, true, false);
            ReplaceMs = std::chrono::duration<double, std::milli>(Clock::now() - T0).count();
            ReplaceCpuMs = ThreadCpuMs() - C1;
            Replaced = Ops.LastHits;
            T0 = Clock::now();
            Doc.PaginateAll();
            LayoutMs = std::chrono::duration<double, std::milli>(Clock::now() - T0).count();
        }
        std::printf("{\"file\":%s,\"pattern\":%s,\"hits\":%d,\"too_complex\":%s,\"search_ms\":%.1f,"
                    "\"search_cpu_ms\":%.1f,\"replaced\":%d,\"replace_ms\":%.1f,\"replace_cpu_ms\":%.1f,"
                    "\"layout_ms\":%.1f}\n",
                    JsonText(File).c_str(), JsonText(Pattern).c_str(), int(Hits), TooComplex ? "true" : "false",
                    SearchMs, SearchCpuMs, int(Replaced), ReplaceMs, ReplaceCpuMs, LayoutMs);
    } catch (const std::exception& E) {
        std::fprintf(stderr, "docbench find: %s: %s\n", File.c_str(), E.what());
        return 1;
    }
    return 0;
}

// The navigation of a long document in its window (offscreen): each action's
// time from the event to the window painted again, as one JSON line. Spelling
// as you type, AutoCorrect and word completion are on as in the program.
int NavigateCommand(QApplication& App, const std::string& File, int32_t Repeats) {
    using Clock = std::chrono::steady_clock;
    struct TAction {
        const char* Name;
        std::vector<double> Ms;
        std::vector<double> CpuMs;   // the thread's processor time: steadier on a busy machine
    };
    std::vector<TAction> Actions = {{"page_down", {}}, {"page_up", {}},      {"ctrl_end", {}},     {"ctrl_home", {}},
                                    {"click_page_600", {}}, {"scrollbar_drag_middle", {}}, {"goto_page_900", {}}};
    std::string Error;
    int32_t Pages = 0;
    try {
        TBenchSpellingSetUp Spelling;
        TBenchTypingDuties Duties;
        qv::TDoc Doc(true);
        if (!OpenForBench(Doc, File, Error)) throw std::runtime_error(Error);
        Doc.SetSwitch(qv::dsHeadless, false);
        qv::SetActiveDoc(&Doc);
        auto Form = std::make_unique<qv::TDocForm>(Doc);
        Form->resize(1000, 800);
        Form->show();
        Form->activateWindow();
        Form->setFocus();
        Doc.PaginateAll();
        Pages = Doc.PageCount();
        Form->RefreshLayout();
        Form->UpdateScrollBars();
        Form->SetCaretPos(qv::TDocPos{0, 0, 0, 0});
        for (int I = 0; I < 20; ++I) App.processEvents();
        // One action: its events sent to the window, then the window painted;
        // what Qt posted meanwhile runs afterwards, outside the time.
        const auto Timed = [&](size_t Action, const std::function<void()>& Events) {
            const auto Start = Clock::now();
            const double StartCpu = ThreadCpuMs();
            Events();
            Form->repaint();
            Actions[Action].Ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - Start).count());
            Actions[Action].CpuMs.push_back(ThreadCpuMs() - StartCpu);
            App.processEvents();
        };
        const auto Key = [&](int K, Qt::KeyboardModifiers M) {
            QKeyEvent Press(QEvent::KeyPress, K, M);
            QApplication::sendEvent(Form.get(), &Press);
            QKeyEvent Release(QEvent::KeyRelease, K, M);
            QApplication::sendEvent(Form.get(), &Release);
        };
        const auto Mouse = [&](QWidget* Target, QEvent::Type Type, QPoint At, Qt::MouseButtons Buttons) {
            QMouseEvent E(Type, QPointF(At), Target->mapToGlobal(QPointF(At)),
                          Type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, Buttons, Qt::NoModifier);
            QApplication::sendEvent(Target, &E);
        };
        const int32_t N = std::max(1, Repeats);
        // Page Down from the top, then Page Up back.
        // Each action is checked to have done its work, so that a fast figure
        // cannot come from a key that did nothing.
        const auto Check = [&](bool Done, const char* What) {
            if (!Done && Error.empty())
                Error = std::string(What) + " (caret paragraph " + std::to_string(Doc.Caret.Par) + ", page " +
                        std::to_string(Doc.PageOfPos(Doc.Caret) + 1) + ")";
        };
        for (int32_t I = 0; I < N; ++I) Timed(0, [&] { Key(Qt::Key_PageDown, Qt::NoModifier); });
        Check(Doc.ScrollOrigin.Y > 0, "Page Down did not scroll");
        for (int32_t I = 0; I < N; ++I) Timed(1, [&] { Key(Qt::Key_PageUp, Qt::NoModifier); });
        Check(Doc.ScrollOrigin.Y < Form->ViewHeight, "Page Up did not come back to the top");
        // The ends of the document, in turn.
        const int32_t LastMain = Doc.LastParOfStory(qv::stMain);
        for (int32_t I = 0; I < N; ++I) {
            Timed(2, [&] { Key(Qt::Key_End, Qt::ControlModifier); });
            Check(Doc.PageOfPos(Doc.Caret) >= Pages - 2 && Doc.Caret.Par >= LastMain - 2, "Ctrl+End did not reach the end");
            Timed(3, [&] { Key(Qt::Key_Home, Qt::ControlModifier); });
            Check(Doc.Caret.Par == 0 && Doc.ScrollOrigin.Y < Form->ViewHeight, "Ctrl+Home did not reach the start");
        }
        // Clicks on lines of page 600 (brought into view first).
        const int32_t Target = std::min(599, Pages - 1);
        const qv::TRect PageRect = qv::DocPageRect(Doc, Target);
        Doc.ScrollVertTo(PageRect.Top);
        Form->UpdateScrollBarRanges();
        Form->InvalidateView();
        Form->repaint();
        App.processEvents();
        for (int32_t I = 0; I < N; ++I) {
            const qv::TRect Now = qv::DocPageRect(Doc, Target);
            const int32_t Height = std::max(1, std::min(Now.Bottom, Now.Top + Form->ViewHeight) - Now.Top);
            const qv::TPoint View{Now.Left + (Now.Right - Now.Left) / 3 + (I % 5) * 7,
                                  Now.Top + Height / 8 + (I * 37) % std::max(1, Height * 3 / 4)};
            const qv::TPoint Client = Form->ViewToClient(View);
            const QPoint At(Client.X, Client.Y);
            Timed(4, [&] {
                Mouse(Form.get(), QEvent::MouseButtonPress, At, Qt::LeftButton);
                Mouse(Form.get(), QEvent::MouseButtonRelease, At, Qt::NoButton);
            });
            usleep(1000 * uint32_t(QApplication::doubleClickInterval() / 20));
            Check(Doc.PageOfPos(Doc.Caret) == Target, "the click did not put the caret on page 600");
        }
        // The scroll bar's thumb dragged from the top to the middle: every move
        // of the drag is one action; the thumb goes back to the top between drags.
        qv::TScrollBarEx* Bar = Form->VertScrollBar;
        for (int32_t I = 0; I < std::max(1, N / 5); ++I) {
            Bar->SetPosition(0);
            Form->repaint();
            App.processEvents();
            const qv::TRect Thumb = Bar->PartRects[qv::spThumb];
            const qv::TRect Track = Bar->PartRects[qv::spTrack];
            const QPoint From((Thumb.Left + Thumb.Right) / 2, (Thumb.Top + Thumb.Bottom) / 2);
            const int32_t Middle = (Track.Top + Track.Bottom) / 2;
            Timed(5, [&] { Mouse(Bar, QEvent::MouseButtonPress, From, Qt::LeftButton); });
            for (int32_t Step = 1; Step <= 5; ++Step) {
                const QPoint To(From.x(), From.y() + (Middle - From.y()) * Step / 5);
                Timed(5, [&] { Mouse(Bar, QEvent::MouseMove, To, Qt::LeftButton); });
            }
            Timed(5, [&] { Mouse(Bar, QEvent::MouseButtonRelease, QPoint(From.x(), Middle), Qt::NoButton); });
            Check(Doc.ScrollOrigin.Y > Doc.DocExtent.Cy / 4, "the drag did not scroll towards the middle");
        }
        // Go To page 900 through the Go To window, from the top each time.
        {
            qv::TGoToForm GoTo(nullptr);
            GoTo.Refresh();
            GoTo.SelectTarget(qv::gtPage);
            for (int32_t I = 0; I < std::max(1, N / 2); ++I) {
                Key(Qt::Key_Home, Qt::ControlModifier);
                Form->repaint();
                App.processEvents();
                GoTo.NumUpDnEdt->setText(QString::number(std::min(900, Pages)));
                Timed(6, [&] { GoTo.GoToBtnClick(); });
            }
            // The first line of the page: its start may count as the end of the page before.
            const int32_t Reached = Doc.PageOfPos(Doc.Caret), Wanted = std::min(900, Pages) - 1;
            Check(Reached == Wanted || Reached == Wanted - 1, "Go To did not reach the page");
        }
        Form.reset();
        qv::SetActiveDoc(nullptr);
    } catch (const std::exception& E) {
        Error = E.what();
    }
    if (!Error.empty()) return BenchFailed(File, Error);
    double Load[3] = {0, 0, 0};
    if (getloadavg(Load, 3) < 0) Load[0] = Load[1] = Load[2] = -1;
    std::string Line = "{\"file\":" + JsonText(File) + ",\"ok\":true,\"pages\":" + std::to_string(Pages);
    bool Pass = true, PassCpu = true;
    char Buffer[256];
    for (TAction& A : Actions) {
        std::sort(A.Ms.begin(), A.Ms.end());
        const double P99 = A.Ms.empty() ? 0 : A.Ms[std::min(A.Ms.size() - 1, A.Ms.size() * 990 / 1000)];
        const double Max = A.Ms.empty() ? 0 : A.Ms.back();
        const double Median = A.Ms.empty() ? 0 : A.Ms[A.Ms.size() / 2];
        Pass = Pass && P99 < 16 && Max < 50;
        std::sort(A.CpuMs.begin(), A.CpuMs.end());
        const double P99Cpu = A.CpuMs.empty() ? 0 : A.CpuMs[std::min(A.CpuMs.size() - 1, A.CpuMs.size() * 990 / 1000)];
        const double MaxCpu = A.CpuMs.empty() ? 0 : A.CpuMs.back();
        PassCpu = PassCpu && P99Cpu < 16 && MaxCpu < 50;
        std::snprintf(Buffer, sizeof(Buffer),
                      ",\"%s\":{\"n\":%zu,\"median_ms\":%.2f,\"p99_ms\":%.2f,\"max_ms\":%.2f,\"p99_cpu_ms\":%.2f,"
                      "\"max_cpu_ms\":%.2f}",
                      A.Name, A.Ms.size(), Median, P99, Max, P99Cpu, MaxCpu);
        Line += Buffer;
    }
    std::snprintf(Buffer, sizeof(Buffer), ",\"pass\":%s,\"pass_cpu\":%s,\"load\":[%.2f,%.2f,%.2f]}", Pass ? "true" : "false",
                  PassCpu ? "true" : "false", Load[0], Load[1], Load[2]);
    std::printf("%s\n", (Line + Buffer).c_str());
    return Pass ? 0 : 1;
}

int main(int argc, char** argv) {
    qv::KeepHeapForReuse();   // as the program's own start-up does
    const bool Open = argc >= 2 && std::strcmp(argv[1], "open") == 0;
    const bool Convert = argc == 4 && std::strcmp(argv[1], "convert") == 0;
    const bool Text = argc == 3 && std::strcmp(argv[1], "text") == 0;
    const bool Render = argc == 6 && std::strcmp(argv[1], "render") == 0;
    const bool Type = (argc == 4 || (argc == 6 && std::strcmp(argv[4], "--pane") == 0)) && std::strcmp(argv[1], "type") == 0;
    const bool TypeWithPane = Type && argc == 6;
    const bool Window = (argc == 3 || argc == 4) && std::strcmp(argv[1], "window") == 0;
    const bool Compare = (argc == 3 || argc == 4) && std::strcmp(argv[1], "compare") == 0;
    const bool Words = argc == 3 && std::strcmp(argv[1], "words") == 0;
    const bool Background = (argc == 3 || argc == 4) && std::strcmp(argv[1], "background") == 0;
    const bool RefreshUi = argc == 4 && std::strcmp(argv[1], "refresh") == 0;
    const bool Print = argc >= 4 && std::strcmp(argv[1], "print") == 0;
    const bool Spell = argc == 3 && std::strcmp(argv[1], "spell") == 0;
    const bool Preview = (argc == 3 || argc == 4) && std::strcmp(argv[1], "preview") == 0;
    const bool Toc = argc == 3 && std::strcmp(argv[1], "toc") == 0;
    const bool Overused = argc == 3 && std::strcmp(argv[1], "overused") == 0;
    const bool FieldsRun = argc == 3 && std::strcmp(argv[1], "fields") == 0;
    const bool Find = argc >= 4 && std::strcmp(argv[1], "find") == 0;
    const bool Autocorrect = argc == 3 && std::strcmp(argv[1], "autocorrect") == 0;
    const bool Navigate = (argc == 3 || argc == 4) && std::strcmp(argv[1], "navigate") == 0;
    if (!Navigate && !Find && !Autocorrect && !Open && !Convert && !Text && !Render && !Type && !Window && !Compare && !Words && !Background &&
        !RefreshUi && !Print && !Spell && !Preview && !Toc && !FieldsRun && !Overused) {
        std::fprintf(stderr, "usage: docbench open [--hyphenate] FILE...\n       docbench convert IN OUT\n       docbench text FILE\n"
                             "       docbench render FILE PAGE ZOOM OUT.png\n       docbench type FILE N [--pane P]\n"
                             "       docbench window FILE [OUT.png]\n       docbench compare FILE [RUNS]\n"
                             "       docbench words FILE\n       docbench background FILE [N]\n"
                             "       docbench refresh FILE N\n"
                             "       docbench print FILE OUT.pdf [--pages TEXT] [--per-sheet N] [--copies N] "
                             "[--collate] [--booklet]\n"
                             "       docbench spell FILE\n       docbench preview FILE [RUNS]\n"
                             "       docbench toc FILE\n       docbench fields FILE\n       docbench autocorrect FILE\n"
                             "       docbench overused FILE\n       docbench navigate FILE [N]\n"
                             "       docbench find FILE PATTERN [--wildcards] [--exact] [--words] [--replace TEXT]\n");
        return 2;
    }
    // The window needs the widget application before anything makes a plain one.
    std::unique_ptr<QApplication> WindowApp;
    if ((TypeWithPane || Navigate) && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (Window || RefreshUi || TypeWithPane || Preview || Navigate) WindowApp = std::make_unique<QApplication>(argc, argv);
    qv::InitHeadlessGraphics();
    qv::CreateSharedGraphics();
    // Write and text files take the styles, page and starting format of the
    // template of their format, as in the program; the built-in templates stand
    // in for the templates folder of a fresh installation. A command that makes
    // the document dispatcher puts the program's own look-up in place.
    qv::DispatcherQueries().TemplateDoc = [](const std::string& Name, bool& Owned) {
        auto Template = std::make_unique<qv::TDoc>(true);
        qv::TDocDispatcher::LoadBuiltinTemplate(Name.empty() ? std::string("Normal.rtf") : Name, *Template);
        Owned = true;
        return Template.release();
    };
    // No one answers questions here: every message box is refused at once.
    qv::MessageBoxesSuppressed = true;
    if (Convert) return ConvertCommand(argv[2], argv[3]);
    if (Text) return TextCommand(argv[2]);
    if (Render) return RenderCommand(argv[2], std::atoi(argv[3]), std::atoi(argv[4]), argv[5]);
    if (Type) return TypeCommand(argv[2], std::atoi(argv[3]), TypeWithPane ? std::atoi(argv[5]) : -1);
    if (Compare) return CompareCommand(argv[2], argc == 4 ? std::max(2, std::atoi(argv[3])) : 3);
    if (Window) return WindowCommand(*WindowApp, argv[2], argc == 4 ? argv[3] : "");
    if (RefreshUi) return RefreshCommand(*WindowApp, argv[2], std::atoi(argv[3]));
    if (Words) return WordsCommand(argv[2]);
    if (Print) return PrintCommand(argc - 2, argv + 2);
    if (Spell) return SpellCommand(argv[2]);
    if (Preview) return PreviewCommand(argv[2], argc == 4 ? std::max(1, std::atoi(argv[3])) : 3);
    if (Toc) return TocCommand(argv[2]);
    if (Overused) return OverusedCommand(argv[2]);
    if (FieldsRun) return FieldsCommand(argv[2]);
    if (Find) return FindCommand(argc - 2, argv + 2);
    if (Autocorrect) return AutocorrectCommand(argv[2]);
    if (Navigate) return NavigateCommand(*WindowApp, argv[2], argc == 4 ? std::atoi(argv[3]) : 50);
    if (Background) return BackgroundCommand(argv[2], argc == 4 ? std::atoi(argv[3]) : 500);
    return OpenCommand(argc - 2, argv + 2);
}
