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
// OUT's extension (.rtf, .html or .htm; the other formats as their writers
// arrive), printing
//   {"ok":true|false, "error":..., "write_ms":...}
// with exit code 0 when OUT was written, 1 otherwise.
//
//   docbench render FILE PAGE ZOOM OUT.png
//
// paints page PAGE (from 1) of FILE as the document view paints it (Print
// Layout, ZOOM percent, 96 ppi) into OUT.png, printing
//   {"ok":true|false, "error":..., "pages":N, "paint_ms":...}
//
//   docbench window FILE [OUT.png]
//
// shows FILE in a document window of its own (the harness until the main window
// exists): typing, the navigation keys and the wheel work in it. With OUT.png the
// window is drawn once into that file (text, caret and scroll bars) and closed;
// without, it stays open until it is closed. Needs a display (xvfb-run works).
//
// type opens FILE, paginates it, puts the caret in the middle and types N
// characters one by one through the edit entry with the post-edit update (as a
// window does, without painting), printing
//   {"file":..., "keystrokes":N, "median_ms":..., "p99_ms":..., "max_ms":...}
#include "document/Doc.h"
#include "document/EditEntry.h"
#include "document/Editing.h"
#include "files/DocOpen.h"
#include "files/DocWriter.h"
#include "foundation/Files.h"
#include "foundation/FontManager.h"
#include "foundation/MsgBox.h"
#include "foundation/ServiceBitmap.h"
#include "layout/Box.h"
#include "layout/DocForm.h"
#include "platform/Caret.h"
#include "layout/DocView.h"
#include "layout/Pagination.h"
#include "platform/Gdi.h"

#include <QApplication>
#include <QPixmap>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>
#include <sys/resource.h>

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

int OpenCommand(int Count, char** Files) {
    int Failures = 0;
    for (int I = 0; I < Count; ++I) {
        const std::string File = Files[I];
        std::string Error;
        bool Ok = false;
        int32_t Format = -1, Paragraphs = 0, Pages = -1;
        double OpenMs = 0, LayoutMs = -1;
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
            }
        } catch (const std::exception& E) {
            Ok = false;
            Error = E.what();
        }
        if (!Ok) ++Failures;
        const std::string PagesText = Pages >= 0 ? std::to_string(Pages) : "null";
        char LayoutText[32] = "null";
        if (LayoutMs >= 0) std::snprintf(LayoutText, sizeof LayoutText, "%.3f", LayoutMs);
        std::printf("{\"file\":%s,\"ok\":%s,\"error\":%s,\"format\":%d,\"paragraphs\":%d,\"pages\":%s,"
                    "\"open_ms\":%.3f,\"layout_ms\":%s,\"peak_rss_kb\":%ld}\n",
                    JsonText(File).c_str(), Ok ? "true" : "false", Ok ? "null" : JsonText(Error).c_str(), Format,
                    Paragraphs, PagesText.c_str(), OpenMs, LayoutText, PeakRssKb());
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

int TypeCommand(const std::string& File, int32_t Keystrokes) {
    std::vector<double> Times;
    std::string Error;
    try {
        qv::TDoc Doc(true);
        if (OpenForBench(Doc, File, Error)) {
            // Edits run the post-edit update as they do in a window.
            Doc.SetSwitch(qv::dsHeadless, false);
            Doc.PaginateAll();
            const int32_t Middle = Doc.LastParOfStory(qv::stMain) / 2;
            Doc.MoveCaretTo(Middle, std::max(0, Doc.ParLength(Middle) / 2), 0, 0);
            Times.reserve(size_t(std::max(0, Keystrokes)));
            const int32_t KeyFlags = 0;
            for (int32_t I = 0; I < Keystrokes; ++I) {
                qv::AnsiString Key(1, I % 6 == 5 ? ' ' : char('a' + I % 26));
                const auto Start = std::chrono::steady_clock::now();
                Doc.PerformEdit(13, {&Key, const_cast<int32_t*>(&KeyFlags)});
                Times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - Start).count());
            }
        }
    } catch (const std::exception& E) {
        Error = E.what();
    }
    if (!Error.empty()) {
        std::printf("{\"file\":%s,\"ok\":false,\"error\":%s}\n", JsonText(File).c_str(), JsonText(Error).c_str());
        return 1;
    }
    std::sort(Times.begin(), Times.end());
    const auto At = [&Times](size_t Permille) { return Times.empty() ? 0.0 : Times[std::min(Times.size() - 1, Times.size() * Permille / 1000)]; };
    std::printf("{\"file\":%s,\"keystrokes\":%d,\"median_ms\":%.3f,\"p99_ms\":%.3f,\"max_ms\":%.3f}\n", JsonText(File).c_str(),
                Keystrokes, At(500), At(990), Times.empty() ? 0.0 : Times.back());
    return 0;
}

} // namespace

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

int main(int argc, char** argv) {
    const bool Open = argc >= 2 && std::strcmp(argv[1], "open") == 0;
    const bool Convert = argc == 4 && std::strcmp(argv[1], "convert") == 0;
    const bool Render = argc == 6 && std::strcmp(argv[1], "render") == 0;
    const bool Type = argc == 4 && std::strcmp(argv[1], "type") == 0;
    const bool Window = (argc == 3 || argc == 4) && std::strcmp(argv[1], "window") == 0;
    if (!Open && !Convert && !Render && !Type && !Window) {
        std::fprintf(stderr, "usage: docbench open FILE...\n       docbench convert IN OUT\n"
                             "       docbench render FILE PAGE ZOOM OUT.png\n       docbench type FILE N\n"
                             "       docbench window FILE [OUT.png]\n");
        return 2;
    }
    // The window needs the widget application before anything makes a plain one.
    std::unique_ptr<QApplication> WindowApp;
    if (Window) WindowApp = std::make_unique<QApplication>(argc, argv);
    qv::InitHeadlessGraphics();
    qv::CreateSharedGraphics();
    // No one answers questions here: every message box is refused at once.
    qv::MessageBoxesSuppressed = true;
    if (Convert) return ConvertCommand(argv[2], argv[3]);
    if (Render) return RenderCommand(argv[2], std::atoi(argv[3]), std::atoi(argv[4]), argv[5]);
    if (Type) return TypeCommand(argv[2], std::atoi(argv[3]));
    if (Window) return WindowCommand(*WindowApp, argv[2], argc == 4 ? argv[3] : "");
    return OpenCommand(argc - 2, argv + 2);
}
