// The driver of the tests that run the program as a process (debug builds).
#include "shell/TestDriver.h"

#ifndef NDEBUG

#include "commands/Command.h"
#include "document/Doc.h"
#include "document/EditEntry.h"
#include "document/Services.h"
#include "files/SaveCommands.h"
#include "foundation/Files.h"
#include "foundation/Locale.h"
#include "foundation/MsgBox.h"
#include "layout/DocForm.h"
#include "platform/Application.h"
#include "platform/Printing.h"
#include "shell/CommandWalk.h"
#include "shell/FileCommandDlg.h"
#include "shell/IdleWork.h"
#include "shell/Main.h"
#include "shell/MainForm.h"

#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qv {

namespace {

constexpr uint8_t TdTypingEditKind = 13;
constexpr int TdStepMilliseconds = 50;

struct TDriver {
    bool Active = false;
    bool Ready = false;
    bool HeldByDialog = false;
    bool Asking = false;   // a question's loop runs: the script waits as behind a dialog
    std::string LogPath;
    struct TAnswer {
        int Result = 0;
        std::string After;   // a file whose appearance the answer waits for
    };
    std::deque<TAnswer> Answers;
    std::deque<std::string> Commands;
    std::vector<std::pair<int32_t, std::string>> WalkSkips;
    bool Walking = false;
    bool WalkDone = false;
};
TDriver& Driver() {
    static TDriver D;
    return D;
}

void TdLog(const std::string& Line) {
    if (Driver().LogPath.empty()) return;
    if (FILE* F = std::fopen(Driver().LogPath.c_str(), "a")) {
        std::string Shown = Line;
        for (char& C : Shown)
            if (C == '\r' || C == '\n') C = '|';
        std::fprintf(F, "%s\n", Shown.c_str());
        std::fclose(F);
    }
}

// The "printer PATH" line: the default printer is one of the driver's, whose
// jobs go into the PDF file PATH through the system's PDF output and whose
// steps go to the log ("printjob start NAME", "printed page N" for each document
// page placed, counted from 1, "printjob end ok|failed").
constexpr const char* TdPrinterName = "Test driver PDF printer";

class TTdPrintTarget : public TPrintTarget {
public:
    explicit TTdPrintTarget(std::unique_ptr<TPrintTarget> Inner) : FInner(std::move(Inner)) {}
    bool SetPage(const TPrintPageSetup& Setup) override { return FInner->SetPage(Setup); }
    int32_t DpiX() const override { return FInner->DpiX(); }
    int32_t DpiY() const override { return FInner->DpiY(); }
    TSize PhysicalSize() const override { return FInner->PhysicalSize(); }
    TPoint PrintableOffset() const override { return FInner->PrintableOffset(); }
    TRect MinimumMargins() const override { return FInner->MinimumMargins(); }
    bool BeginDocument(const std::string& DocumentName) override {
        TdLog("printjob start " + DocumentName);
        return FInner->BeginDocument(DocumentName);
    }
    bool BeginPage() override { return FInner->BeginPage(); }
    TDeviceContext& DC() override { return FInner->DC(); }
    bool EndPage() override { return FInner->EndPage(); }
    bool EndDocument() override {
        const bool Ok = FInner->EndDocument();
        TdLog(std::string("printjob end ") + (Ok ? "ok" : "failed"));
        return Ok;
    }
    bool Finish() override { return FInner->Finish(); }
    void PagePlaced(int32_t PageIndex, TPoint Origin, bool Rotated) override {
        TdLog("printed page " + std::to_string(PageIndex + 1));
        FInner->PagePlaced(PageIndex, Origin, Rotated);
    }
    void DrawDottedLine(TPoint From, TPoint To) override { FInner->DrawDottedLine(From, To); }

private:
    std::unique_ptr<TPrintTarget> FInner;
};

class TTdPrintDevice : public TPrintDevice {
public:
    TTdPrintDevice(TPrintDevice& System, std::string Pdf) : FSystem(System), FPdf(std::move(Pdf)) {}
    std::vector<TPrinterInfo> Printers() override {
        std::vector<TPrinterInfo> List = FSystem.Printers();
        for (TPrinterInfo& P : List) P.IsDefault = false;
        List.insert(List.begin(), TPrinterInfo{TdPrinterName, "Ready", "PDF file", "", FPdf, true});
        return List;
    }
    std::string DefaultPrinter() override { return TdPrinterName; }
    std::vector<TPrinterPaperSize> PaperSizes(const std::string& Printer) override {
        if (Printer != TdPrinterName) return FSystem.PaperSizes(Printer);
        return {{2100, 2970, "A4"}, {2159, 2794, "Letter"}, {1480, 2100, "A5"}};
    }
    bool HasDuplex(const std::string& Printer) override { return Printer != TdPrinterName && FSystem.HasDuplex(Printer); }
    TRect MinimumMargins(const std::string& Printer, const TPrintPageSetup& Setup) override {
        return Printer == TdPrinterName ? TRect{} : FSystem.MinimumMargins(Printer, Setup);
    }
    std::unique_ptr<TPrintTarget> OpenJob(const std::string& Printer, const std::string& PdfFile,
                                          const TPrinterSettings& Settings) override {
        if (Printer != TdPrinterName || !PdfFile.empty()) return FSystem.OpenJob(Printer, PdfFile, Settings);
        std::unique_ptr<TPrintTarget> Inner = FSystem.OpenJob(std::string(), FPdf, Settings);
        if (!Inner) return nullptr;
        return std::make_unique<TTdPrintTarget>(std::move(Inner));
    }

private:
    TPrintDevice& FSystem;
    std::string FPdf;
};

std::unique_ptr<TTdPrintDevice>& TdPrinter() {
    static std::unique_ptr<TTdPrintDevice> Device;
    return Device;
}

int TdAnswerOf(const std::string& Word) {
    if (Word == "yes") return mrYes;
    if (Word == "no") return mrNo;
    if (Word == "ok") return mrOk;
    if (Word == "retry") return mrRetry;
    return mrCancel;
}

TMessageBoxAnswer TdAnswerQuestion(const TMessageBoxQuestion& Question) {
    TDriver& D = Driver();
    int Result = Question.Buttons == mbsOK ? mrOk : Question.Buttons == mbsYesNo ? mrNo : mrCancel;
    struct TAsking {
        bool& Flag;
        bool Saved;
        explicit TAsking(bool& F) : Flag(F), Saved(F) { Flag = true; }
        ~TAsking() { Flag = Saved; }
    } Asking(D.Asking);
    std::string After;
    if (!D.Answers.empty()) {
        Result = D.Answers.front().Result;
        After = D.Answers.front().After;
        D.Answers.pop_front();
    }
    if (!After.empty()) {
        // The question stays open, its loop running as a dialog's would, until
        // the test makes the file.
        TdLog("question " + Question.Text);
        RunNestedLoopUntil([&] { return FileExists(After); }, TdStepMilliseconds);
    }
    // A real box runs its own loop: where none can run, the user sees nothing.
    if (!ModalLoopCanRun()) {
        TdLog("unshown " + Question.Text);
        return TMessageBoxAnswer(Question.Buttons == mbsOK ? mrOk : Question.Buttons == mbsYesNo ? mrNo : mrCancel);
    }
    TdLog("message " + Question.Text);
    TdLog("answer " + std::to_string(Result));
    return TMessageBoxAnswer(Result);
}

bool TdSaveDialog(TSaveDialogRequest& Request) {
    TdLog("savedialog " + Request.FileName);
    return true;
}

// A real access fault (this file is compiled so that a faulting instruction
// can throw, as the fault handler needs).
__attribute__((noinline)) void TdFault() {
    volatile uintptr_t Address = 16;
    *reinterpret_cast<volatile int*>(Address) = 1;
}

void TdRaiseFault(TEditCall&) { TdFault(); }

// A real fault where it cannot be thrown: as in code compiled without
// -fnon-call-exceptions, the program ends through std::terminate.
__attribute__((noinline)) void TdFatalFault() noexcept { TdFault(); }

void TdType(TDoc& Doc, const std::string& Text) {
    if (!Doc.Window) return;
    const auto* Bytes = reinterpret_cast<const uint8_t*>(Text.data());
    for (size_t At = 0; At < Text.size();) {
        int Length = 1;
        const uint32_t CodePoint = DecodeUtf8Char(Bytes + At, Text.size() - At, Length);
        Doc.Window->EnterTypedCodePoint(CodePoint);
        At += size_t(std::max(1, Length));
    }
}

void TdDump(TDoc& Doc, const std::string& Path) {
    WideString Text = Doc.GetMultiParRangeTextW(Doc.GetMainTextRange(), 0);
    for (char16_t& C : Text)
        if (C == u'\r') C = u'\n';
    std::ofstream Out(Path, std::ios::binary | std::ios::trunc);
    Out << Doc.DocFileName << '\n' << WideToUtf8(Text);
}

QMdiArea* TdDocumentArea() { return MainForm() ? MainForm()->Widget()->findChild<QMdiArea*>() : nullptr; }

// The document windows' places in the document area: "area W H", then a line
// "window X Y W H STATE ACTIVE SHOWN TITLE" each (STATE max, min or normal).
// Written whole under a temporary name, then renamed, for a script that waits for it.
void TdPlacement(const std::string& Path) {
    QMdiArea* Area = TdDocumentArea();
    {
        std::ofstream Out(Path + ".part", std::ios::binary | std::ios::trunc);
        if (Area) {
            Out << "area " << Area->viewport()->width() << ' ' << Area->viewport()->height() << '\n';
            for (QMdiSubWindow* Sub : Area->subWindowList()) {
                const QRect G = Sub->geometry();
                Out << "window " << G.x() << ' ' << G.y() << ' ' << G.width() << ' ' << G.height() << ' '
                    << (Sub->isMaximized() ? "max" : Sub->isMinimized() ? "min" : "normal") << ' '
                    << (Sub == Area->activeSubWindow() ? 1 : 0) << ' ' << (Sub->isVisible() ? 1 : 0) << ' '
                    << Sub->windowTitle().toStdString() << '\n';
            }
        }
    }
    std::rename((Path + ".part").c_str(), Path.c_str());
}

void TdNext();

// Runs one command; false when it must run again later (a wait).
bool TdRun(const std::string& Line) {
    const size_t Space = Line.find(' ');
    const std::string Verb = Line.substr(0, Space);
    const std::string Rest = Space == std::string::npos ? std::string() : Line.substr(Space + 1);
    TDoc* Doc = ActiveDoc();
    if (Verb == "quit") {
        if (MainForm()) MainForm()->Close();
        return true;
    }
    if (Verb == "walk") {
        // Real windows and messages for the walk: it answers them itself.
        TDriver& D = Driver();
        if (D.WalkDone) {
            D.WalkDone = false;
            return true;
        }
        if (!D.Walking) {
            D.Walking = true;
            SetMessageBoxHook(nullptr);
            SaveServices().RunSaveDialog = RunSaveDocumentDialog;
            // "walk CONTEXT [PART/PARTS]"
            TCommandWalkPlan Plan;
            Plan.Context = Rest.substr(0, Rest.find(' '));
            Plan.Skipped = D.WalkSkips;
            if (const size_t Slash = Rest.find('/'); Slash != std::string::npos && Rest.find(' ') < Slash) {
                Plan.Part = std::atoi(Rest.c_str() + Rest.find(' ') + 1);
                Plan.Parts = std::atoi(Rest.c_str() + Slash + 1);
            }
            StartCommandWalk(std::move(Plan), TdLog, [] {
                TDriver& Done = Driver();
                Done.Walking = false;
                Done.WalkDone = true;
                SetMessageBoxHook(TdAnswerQuestion);
                SaveServices().RunSaveDialog = TdSaveDialog;
            });
        }
        return false;
    }
    if (Verb == "waitfor") {
        if (!FileExists(Rest)) return false;
        TdLog("found " + Rest);
        return true;
    }
    if (Verb == "placement") {
        TdPlacement(Rest);
        TdLog("placement");
        return true;
    }
    if (Verb == "window") {
        // "window max|normal": the active document window as its title bar's buttons make it.
        if (QMdiArea* Area = TdDocumentArea(); Area && Area->activeSubWindow()) {
            if (Rest == "max") Area->activeSubWindow()->showMaximized();
            else Area->activeSubWindow()->showNormal();
        }
        TdLog("window " + Rest);
        return true;
    }
    if (Verb == "safecopies") {
        // "safecopies off": no periodic safe copies from here on, so that a
        // test knows which changes the last one holds. The pass itself goes:
        // the housekeeping timer reads the periods from the settings again.
        IdleWork().AutoSaveSeconds = IdleWork().AutoSaveMinutes = 0;
        IdleWork().SafeCopyPass = nullptr;
        TdLog("safecopies off");
        return true;
    }
    if (!Doc) {
        TdLog("no document for " + Verb);
        return true;
    }
    if (Verb == "type") {
        TdType(*Doc, Rest);
        TdLog("typed");
    } else if (Verb == "enter") {
        CommandManager().ExecuteCommand(3000);
    } else if (Verb == "waitsafecopy") {
        if (!Doc->FileState.HasSafeCopy || Doc->Switch(dsNeedsSafeCopy)) return false;
        TdLog("safecopy " + Doc->FileState.SafeCopyPath);
    } else if (Verb == "segv") {
        TdLog("segv");
        TEditKindOverride Fault(TdTypingEditKind, TdRaiseFault);
        TdType(*Doc, "!");
    } else if (Verb == "segvfatal") {
        TdLog("segvfatal");
        TCriticalChangeGuard Change(*Doc);
        TdFatalFault();
    } else if (Verb == "segvchange") {
        TdLog("segvchange");
        TCriticalChangeGuard Change(*Doc);
        // Through a pointer the compiler cannot see into: clang takes a function
        // without calls for one that cannot throw and leaves the guard's cleanup out.
        void (*volatile Fault)() = TdFault;
        Fault();
    } else if (Verb == "save") {
        TdLog("saved " + std::to_string(DocSave(*Doc)));
    } else if (Verb == "command") {
        const long Id = std::strtol(Rest.c_str(), nullptr, 10);
        CommandManager().ExecuteCommand(int32_t(Id));
        TdLog("command " + std::to_string(Id));
    } else if (Verb == "dump") {
        TdDump(*Doc, Rest);
        TdLog("dumped");
    } else {
        TdLog("unknown " + Verb);
    }
    return true;
}

void TdNext() {
    TDriver& D = Driver();
    if (!D.Active) return;
    if (ProgramState().Starting || !MainForm()) {
        CallAfter(TdStepMilliseconds, TdNext);
        return;
    }
    if (!D.Ready) {
        D.Ready = true;
        TdLog("ready");
    }
    if (D.Commands.empty()) {
        TdLog("done");
        return;
    }
    // A dialog a command opened holds the script until it is closed: the
    // next line acts on what the dialog left, not beside it.
    if (D.Asking) {
        CallAfter(TdStepMilliseconds, TdNext);
        return;
    }
    if (!D.Walking && !MainForm()->AcceptsInput()) {
        if (!D.HeldByDialog) TdLog("dialog open");
        D.HeldByDialog = true;
        CallAfter(TdStepMilliseconds, TdNext);
        return;
    }
    if (D.HeldByDialog) TdLog("dialog closed");
    D.HeldByDialog = false;
    const std::string Line = D.Commands.front();
    // A command that raises leaves the queue first: the next step goes on.
    D.Commands.pop_front();
    if (Line.rfind("wait ", 0) == 0) {
        // A pause, for whoever watches the screen meanwhile.
        const long Ms = std::strtol(Line.c_str() + 5, nullptr, 10);
        TdLog("wait");
        CallAfter(int32_t(std::clamp(Ms, 0L, 600000L)), TdNext);
        return;
    }
    CallAfter(TdStepMilliseconds, TdNext);
    if (!TdRun(Line)) D.Commands.push_front(Line);
}

} // namespace

void StartTestDriver() {
    const char* Script = std::getenv("QV_TEST_DRIVER");
    if (!Script || !*Script) return;
    TDriver& D = Driver();
    D = TDriver{};
    const char* Log = std::getenv("QV_TEST_DRIVER_LOG");
    D.LogPath = Log && *Log ? Log : std::string(Script) + ".log";
    std::ifstream In(Script);
    std::string Line;
    while (std::getline(In, Line)) {
        if (!Line.empty() && Line.back() == '\r') Line.pop_back();
        if (Line.empty()) continue;
        if (Line.rfind("answer ", 0) == 0) {
            // "answer WORD" or "answer WORD after PATH".
            std::string Word = Line.substr(7), After;
            if (const size_t At = Word.find(" after "); At != std::string::npos) {
                After = Word.substr(At + 7);
                Word.resize(At);
            }
            D.Answers.push_back({TdAnswerOf(Word), After});
        } else if (Line.rfind("walkskip ", 0) == 0) {
            // "walkskip ID REASON": an id the walk leaves out, and why.
            char* End = nullptr;
            const long Id = std::strtol(Line.c_str() + 9, &End, 10);
            std::string Reason = End ? std::string(End) : std::string();
            Reason.erase(0, Reason.find_first_not_of(' '));
            D.WalkSkips.emplace_back(int32_t(Id), Reason);
        } else if (Line.rfind("printer ", 0) == 0) {
            // Before start-up: documents named for printing print at once.
            SetPrintDevice(nullptr);
            TdPrinter() = std::make_unique<TTdPrintDevice>(PrintDevice(), Line.substr(8));
            SetPrintDevice(TdPrinter().get());
        } else {
            D.Commands.push_back(Line);
        }
    }
    D.Active = true;
    SetMessageBoxHook(TdAnswerQuestion);
    SaveServices().RunSaveDialog = TdSaveDialog;
    TdLog("started");
    CallAfter(TdStepMilliseconds, TdNext);
}

void StopTestDriver() {
    if (!Driver().Active) return;
    Driver().Active = false;
    if (TdPrinter()) {
        SetPrintDevice(nullptr);
        TdPrinter().reset();
    }
    SetMessageBoxHook(nullptr);
    SaveServices().RunSaveDialog = nullptr;
}

} // namespace qv

#else

namespace qv {
void StartTestDriver() {}
void StopTestDriver() {}
} // namespace qv

#endif
