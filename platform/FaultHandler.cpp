// SIGSEGV and SIGBUS of the user-interface thread thrown as exceptions.
#include "platform/FaultHandler.h"

#include <csignal>
#include <cstdio>
#include <pthread.h>

namespace qv {

namespace {

bool Installed = false;
pthread_t UiThread;
struct sigaction PreviousSegv, PreviousBus;
volatile sig_atomic_t Converting = 0;

void TakeDefaultAction(int Signal) {
    struct sigaction Default {};
    Default.sa_handler = SIG_DFL;
    sigemptyset(&Default.sa_mask);
    sigaction(Signal, &Default, nullptr);
    raise(Signal);
}

void OnFault(int Signal, siginfo_t* Info, void*) {
    if (Converting || !pthread_equal(pthread_self(), UiThread)) {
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
    Installed = true;
}

void RemoveFaultHandler() {
    if (!Installed) return;
    sigaction(SIGSEGV, &PreviousSegv, nullptr);
    sigaction(SIGBUS, &PreviousBus, nullptr);
    Installed = false;
}

bool FaultHandlerInstalled() { return Installed; }

} // namespace qv
