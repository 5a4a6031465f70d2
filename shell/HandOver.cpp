// The single-instance hand-over: the sender at start-up and the receiver.
#include "shell/HandOver.h"

#include "commands/Command.h"
#include "document/Doc.h"
#include "document/Services.h"
#include "foundation/Constants.h"
#include "platform/Application.h"
#include "shell/DocDisp.h"
#include "shell/Emergency.h"
#include "shell/Main.h"
#include "shell/MainForm.h"

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <memory>

namespace qv {

namespace {

// Questions are answered at once; opening (and printing) a document may take a while.
constexpr int HoQuestionTimeoutMs = 3000;
// The receiver answers irOpenDocument only after OpenFile has returned, and irOpenAndPrint only
// after the print commands too, so the sender allows 120 seconds here against 3 for a question.
constexpr int HoOpenTimeoutMs = 120000;

// Empty means that this copy does not listen. StartInstanceListener fills it only with a listener
// whose Listen succeeded.
std::unique_ptr<TInstanceListener>& HoListener() {
    static std::unique_ptr<TInstanceListener> Listener;
    return Listener;
}

// A hook that nobody installed gives Default, so each caller picks the answer that suits a missing
// window: the frame counts as enabled, and as not minimized.
bool HoAsk(const std::function<bool()>& Hook, bool Default) { return Hook ? Hook() : Default; }

// Called without a test for emptiness: an empty std::function would throw here, so whoever
// replaces this hook must put a callable in its place.
bool HoTerminating() { return InstanceReceiverHooks().Terminating(); }

bool HoCanTakeDocument() {
    // A copy still starting (its own documents, its project) takes nothing yet.
    if (ProgramState().Starting) return false;
    if (!HoAsk(InstanceReceiverHooks().FrameEnabled, true)) return false;
    TDocDispatcher* D = DocDispatcher();
    // With MaxOpenDocuments documents open the copy refuses; with one fewer it still takes one.
    if (!D || D->DocumentCount() >= MaxOpenDocuments) return false;
    if (TDoc* Active = ActiveDoc())
        if (Active->IsMouseOperationActive()) return false;
    return true;
}

void HoBringToFront(const std::string& Token) {
    if (InstanceReceiverHooks().BringToFront) InstanceReceiverHooks().BringToFront(Token);
}

// The path as the receiver must see it: absolute (the receiver runs in another folder).
std::string HoAbsolute(const std::string& Path) {
    // The overload with an error code does not throw; on failure the path goes on as it was given.
    // Started in /home/u, "../b.txt" becomes "/home/u/../b.txt" and then "/home/b.txt".
    std::error_code Error;
    const std::filesystem::path Full = std::filesystem::absolute(Path, Error);
    return Error ? Path : Full.lexically_normal().string();
}

} // namespace

// The test for a missing window must stay first, since the last one reads a member of it. It also
// makes the program count as ending before the main window exists.
bool ProgramEnding() { return !MainForm() || ApplicationTerminated() || MainForm()->ClosingInProgress; }

TInstanceReceiverHooks& InstanceReceiverHooks() {
    static TInstanceReceiverHooks Hooks;
    return Hooks;
}

// The listener calls this for each request that arrives. An answer of 0 means "no" for a question
// and for an opening, but is also the plain reply of the requests that only act.
int32_t WMInstanceRequest(uint8_t Code, const std::string& Text) {
    if (HoTerminating() || EmergencyHandling() || CommandLineMode == 2) return 0;
    const TInstanceReceiverHooks& H = InstanceReceiverHooks();
    switch (Code) {
    case irComeToFront:
        if (HoAsk(H.IsMinimized, false) && H.Restore) H.Restore();
        HoBringToFront(Text);
        return 0;
    case irCanTakeDocument:
        return HoCanTakeDocument() ? 1 : 0;
    case irOpenDocument:
    case irOpenAndPrint: {
        TDocDispatcher* D = DocDispatcher();
        if (!D || Text.empty()) return 0;
        const bool Opened = D->OpenFile(Text);
        // The window comes forward whether or not the file opened. The token is empty because only
        // irComeToFront carries one.
        HoBringToFront(std::string());
        // The two commands run in this order and only after a successful opening. Their outcome
        // does not reach the sender, as the answer reports the opening alone.
        if (Opened && Code == irOpenAndPrint) {
            CommandManager().ExecuteCommand(280);
            CommandManager().ExecuteCommand(140);
        }
        return Opened ? 1 : 0;
    }
    case irIsMinimized:
        return HoAsk(H.IsMinimized, false) ? 1 : 0;
    case irMinimize:
        if (!HoAsk(H.IsMinimized, false) && H.Minimize) H.Minimize();
        return 0;
    case irIsTestCopy:
        return HasCommandLineSwitch(clsDontLoadSettings) && HasCommandLineSwitch(clsDontSaveSettings) ? 1 : 0;
    default:
        return 0;
    }
}

std::string FindRunningInstance(int32_t Kind) {
    for (const std::string& Socket : OtherInstanceSockets()) {
        int32_t Answer = -1;
        switch (Kind) {
        // For kind 0 the reply itself counts, not its value: a copy that is not minimized answers
        // 0, which becomes 1 and is accepted, while an unreachable one gives a negative number and
        // is passed over.
        case 0: Answer = SendInstanceMessage(Socket, irIsMinimized, std::string(), HoQuestionTimeoutMs) >= 0 ? 1 : -1; break;
        case 1:
        case 2: Answer = SendInstanceMessage(Socket, irCanTakeDocument, std::string(), HoQuestionTimeoutMs); break;
        case 3: Answer = SendInstanceMessage(Socket, irIsTestCopy, std::string(), HoQuestionTimeoutMs); break;
        default: return std::string();
        }
        if (Answer > 0) return Socket;   // a copy that refuses is skipped
    }
    return std::string();
}

int32_t SendInstanceRequest(const std::string& Target, uint8_t Code) {
    std::string Text;
    if (Code == irComeToFront)
        if (const char* Token = std::getenv("XDG_ACTIVATION_TOKEN")) Text = Token;
    int32_t Result = SendInstanceMessage(Target, Code, Text, HoQuestionTimeoutMs);
    // A token the channel cannot carry is left out rather than the request.
    if (Result < 0 && !Text.empty()) Result = SendInstanceMessage(Target, Code, std::string(), HoQuestionTimeoutMs);
    return Result;
}

int32_t SendInstanceFile(const std::string& Target, uint8_t Code, const std::string& Path) {
    return SendInstanceMessage(Target, Code, Path, HoOpenTimeoutMs);
}

// False means that this copy opens the documents itself. Each reason for that is tested before the
// first request that changes anything in the other copy; up to then it is only asked questions.
bool HandOverToRunningInstance() {
    int32_t Kind = 0;
    bool AnyProject = false;
    for (const std::string& File : CommandLineFiles)
        if (IsDocProjectFile(File)) AnyProject = true;
    if (CommandLineMode == 1) {
        if (AnyProject) return false;
        Kind = 1;
    } else if (CommandLineMode == 2) {
        // A request carries a code and one path, so these switches could not travel with it; such
        // a print job stays in this copy.
        if (HasCommandLineSwitch(clsPrintTo) || HasCommandLineSwitch(clsNoPrintDialog) || AnyProject) return false;
        Kind = 2;
    } else {
        return false;
    }
    // A path the channel cannot carry (too long, not UTF-8) is opened here: the
    // whole list stays together in this copy.
    std::vector<std::string> Paths;
    for (const std::string& File : CommandLineFiles) {
        Paths.push_back(HoAbsolute(File));
        if (EncodeInstanceRequest(irOpenDocument, Paths.back()).empty()) return false;
    }
    const std::string Target = FindRunningInstance(Kind);
    if (Target.empty()) return false;
    // Asked before irComeToFront, which restores a minimized window and would make the answer
    // useless. No reply counts as not minimized.
    const bool WasMinimized = SendInstanceRequest(Target, irIsMinimized) > 0;
    SendInstanceRequest(Target, irComeToFront);
    for (const std::string& Path : Paths)
        SendInstanceFile(Target, CommandLineMode == 2 ? irOpenAndPrint : irOpenDocument, Path);
    // Printing leaves the other copy as it was found: a window that was minimized goes back once
    // the last file is answered.
    if (CommandLineMode == 2 && WasMinimized) SendInstanceRequest(Target, irMinimize);
    return true;
}

void StartInstanceListener() {
    if (HoListener()) return;
    auto Listener = std::make_unique<TInstanceListener>(
        [](const TInstanceRequest& Request) { return WMInstanceRequest(Request.Code, Request.Text); });
    // If Listen fails, the new listener is destroyed at the end of this function and the holder
    // stays empty, so a later call tries again.
    if (Listener->Listen()) HoListener() = std::move(Listener);
}

void StopInstanceListener() { HoListener().reset(); }

bool InstanceListenerRunning() { return HoListener() != nullptr; }

// The hooks look up MainForm() at each call instead of keeping a pointer, so they stay valid after
// the window is gone: the questions then answer false and the actions do nothing.
void InstallInstanceHandOver() {
    TInstanceReceiverHooks& H = InstanceReceiverHooks();
    H.FrameEnabled = [] { return MainForm() && MainForm()->AcceptsInput(); };
    H.IsMinimized = [] { return MainForm() && MainForm()->WindowState() == fwsMinimized; };
    H.Restore = [] {
        if (MainForm()) MainForm()->SetWindowState(fwsNormal);
    };
    H.Minimize = [] {
        if (MainForm()) MainForm()->SetWindowState(fwsMinimized);
    };
    H.BringToFront = [](const std::string& Token) {
        if (MainForm()) MainForm()->BringToFront(Token);
    };
}

} // namespace qv
