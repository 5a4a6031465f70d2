// SIGSEGV and SIGBUS of the user-interface thread thrown as exceptions; the
// fatal hook of failures that end the program; the signals that end it from
// outside, handed to the message loop.
#include "platform/FaultHandler.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <pthread.h>
#include <unistd.h>

namespace qv {

namespace {

bool Installed = false;
pthread_t UiThread;
struct sigaction PreviousSegv, PreviousBus;
volatile sig_atomic_t Converting = 0;

std::function<void()> FatalHook;
volatile sig_atomic_t FatalRan = 0;
volatile sig_atomic_t FatalRunning = 0;
std::terminate_handler PreviousTerminate = nullptr;
// Seconds the fatal hook may take before the process ends anyway.
constexpr unsigned FatalHookSeconds = 30;

// The ending watch: the signal handlers write the signal's number into the
// pipe; the message loop reads it.
int WatchPipe[2] = {-1, -1};
volatile sig_atomic_t WatchOn = 0;
volatile sig_atomic_t Pending[NSIG] = {};
struct sigaction PreviousTerm, PreviousHup;
std::unique_ptr<QSocketNotifier>& WatchNotifier() {
    static std::unique_ptr<QSocketNotifier> Notifier;
    return Notifier;
}
std::function<void(int)>& WatchHook() {
    static std::function<void(int)> Hook;
    return Hook;
}

void TakeDefaultAction(int Signal) {
    struct sigaction Default {};
    Default.sa_handler = SIG_DFL;
    sigemptyset(&Default.sa_mask);
    sigaction(Signal, &Default, nullptr);
    raise(Signal);
}

// Hands a signal to the message loop; false when it must act at once (no
// watch, or the same signal is waiting already: its sender insists).
bool ForwardEndingSignal(int Signal) {
    if (!WatchOn || Signal <= 0 || Signal >= NSIG || Pending[Signal]) return false;
    Pending[Signal] = 1;
    const unsigned char Byte = static_cast<unsigned char>(Signal);
    const int SavedErrno = errno;
    const bool Sent = write(WatchPipe[1], &Byte, 1) == 1;
    errno = SavedErrno;
    return Sent;
}

void OnEndingSignal(int Signal) {
    if (!ForwardEndingSignal(Signal)) TakeDefaultAction(Signal);
}

void OnFault(int Signal, siginfo_t* Info, void*) {
    // A signal that another process sent (kill, sigqueue, tgkill) carries a code
    // of 0 or below: no instruction faulted, and nothing is thrown.
    if (Info && Info->si_code <= 0) {
        OnEndingSignal(Signal);
        return;
    }
    if (Converting || FatalRunning || !pthread_equal(pthread_self(), UiThread)) {
        TakeDefaultAction(Signal);
        return;
    }
    Converting = 1;
    char Text[96];
    std::snprintf(Text, sizeof Text, "Access violation at address %p", Info ? Info->si_addr : nullptr);
    EAccessViolation Error(Text);
    Converting = 0;
    throw Error;
}

void OnTerminate() {
    RunFatalFaultHook();
    if (PreviousTerminate && PreviousTerminate != OnTerminate) PreviousTerminate();
    std::abort();
}

} // namespace

void InstallFaultHandler() {
    if (Installed) return;
    UiThread = pthread_self();
    struct sigaction Action {};
    Action.sa_sigaction = OnFault;
    // Not blocked while it runs: the handler is left by an exception, never by
    // the return that would unblock the signal again.
    Action.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&Action.sa_mask);
    sigaction(SIGSEGV, &Action, &PreviousSegv);
    sigaction(SIGBUS, &Action, &PreviousBus);
    PreviousTerminate = std::set_terminate(OnTerminate);
    Installed = true;
}

void RemoveFaultHandler() {
    if (!Installed) return;
    sigaction(SIGSEGV, &PreviousSegv, nullptr);
    sigaction(SIGBUS, &PreviousBus, nullptr);
    std::set_terminate(PreviousTerminate);
    PreviousTerminate = nullptr;
    Installed = false;
}

bool FaultHandlerInstalled() { return Installed; }

void SetFatalFaultHook(std::function<void()> Hook) { FatalHook = std::move(Hook); }

void RunFatalFaultHook() {
    if (FatalRan || !Installed || !pthread_equal(pthread_self(), UiThread)) return;
    FatalRan = 1;
    FatalRunning = 1;
    // A hook that hangs in what the failure left behind still lets the process end.
    alarm(FatalHookSeconds);
    try {
        if (FatalHook) FatalHook();
    } catch (...) {
    }
    alarm(0);
    FatalRunning = 0;
}

void InstallEndingSignalWatch(std::function<void(int Signal)> Hook) {
    WatchHook() = std::move(Hook);
    if (WatchOn || !QCoreApplication::instance()) return;
    if (pipe2(WatchPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        WatchPipe[0] = WatchPipe[1] = -1;
        return;
    }
    auto Notifier = std::make_unique<QSocketNotifier>(WatchPipe[0], QSocketNotifier::Read);
    QObject::connect(Notifier.get(), &QSocketNotifier::activated, Notifier.get(), [] {
        unsigned char Byte = 0;
        while (read(WatchPipe[0], &Byte, 1) == 1) {
            const int Signal = Byte;
            Pending[Signal] = 0;
            if (WatchHook()) WatchHook()(Signal);
            else EndBySignal(Signal);
        }
    });
    WatchNotifier() = std::move(Notifier);
    for (int Signal = 0; Signal < NSIG; ++Signal) Pending[Signal] = 0;
    struct sigaction Action {};
    Action.sa_handler = OnEndingSignal;
    Action.sa_flags = SA_RESTART;
    sigemptyset(&Action.sa_mask);
    sigaction(SIGTERM, &Action, &PreviousTerm);
    sigaction(SIGHUP, &Action, &PreviousHup);
    WatchOn = 1;
}

void RemoveEndingSignalWatch() {
    WatchHook() = nullptr;
    if (!WatchOn) return;
    WatchOn = 0;
    sigaction(SIGTERM, &PreviousTerm, nullptr);
    sigaction(SIGHUP, &PreviousHup, nullptr);
    WatchNotifier().reset();
    close(WatchPipe[0]);
    close(WatchPipe[1]);
    WatchPipe[0] = WatchPipe[1] = -1;
}

bool EndingSignalWatchInstalled() { return WatchOn != 0; }

bool IsFaultSignal(int Signal) { return Signal == SIGSEGV || Signal == SIGBUS; }

void EndBySignal(int Signal) {
    std::fflush(nullptr);
    for (int Own : {SIGTERM, SIGHUP, SIGSEGV, SIGBUS}) {
        struct sigaction Default {};
        Default.sa_handler = SIG_DFL;
        sigemptyset(&Default.sa_mask);
        sigaction(Own, &Default, nullptr);
    }
    sigset_t Set;
    sigemptyset(&Set);
    sigaddset(&Set, Signal);
    pthread_sigmask(SIG_UNBLOCK, &Set, nullptr);
    raise(Signal);
    _exit(128 + Signal);
}

} // namespace qv
