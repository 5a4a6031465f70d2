#pragma once
// Memory access faults of the user-interface thread become exceptions, so that
// a fault inside a change of a document reaches the application's exception
// hook like any other failure: the document whose change broke off is offered
// for saving under another name and closed, and the program goes on.
//
// The handler throws from the signal frame. That unwinds cleanly from code
// compiled so that a faulting instruction may throw (-fnon-call-exceptions);
// in other code the unwinder gives up and the program ends through
// std::terminate, where the fatal hook still writes what must survive. Faults
// of other threads, and a second fault while one is being turned into an
// exception or while the fatal hook runs, take the default action.
//
// A SIGSEGV or SIGBUS that another process sent (kill) is no fault: nothing is
// thrown, it ends the program like SIGTERM and SIGHUP do, through the ending
// watch below.
#include <exception>
#include <functional>
#include <string>

namespace qv {

class EAccessViolation : public std::exception {
public:
    explicit EAccessViolation(std::string Message) : FMessage(std::move(Message)) {}
    const char* what() const noexcept override { return FMessage.c_str(); }

private:
    std::string FMessage;
};

// Installs the handler of SIGSEGV and SIGBUS for the calling thread (the
// user-interface thread); RemoveFaultHandler puts the previous handlers back.
void InstallFaultHandler();
void RemoveFaultHandler();
bool FaultHandlerInstalled();

// The last words of a process that a failure ends: called once, on the
// user-interface thread, when a fault cannot be turned into an exception or an
// exception cannot be handled (std::terminate), before the process ends. It
// must not rely on the code that failed; a fault inside it ends the process at
// once, and so does an alarm when it takes longer than half a minute. Empty:
// nothing is written.
void SetFatalFaultHook(std::function<void()> Hook);
// Runs the fatal hook now (at most once per process): for a failure the
// program found itself, such as an exception that left the message loop.
void RunFatalFaultHook();

// The ending watch: SIGTERM and SIGHUP (the desktop's logout, a terminal that
// went), and SIGSEGV or SIGBUS sent by another process, are handed to the
// message loop of the user-interface thread, which calls Hook with the signal
// number; the hook writes what must survive and then calls EndBySignal. The same
// signal arriving again before the loop got to the first ends the process at
// once. Needs the application object.
void InstallEndingSignalWatch(std::function<void(int Signal)> Hook);
void RemoveEndingSignalWatch();
bool EndingSignalWatchInstalled();
// Ends the process by the signal's default action, as its sender meant.
[[noreturn]] void EndBySignal(int Signal);
// SIGSEGV or SIGBUS: a signal that stands for a crash, not a request to end.
bool IsFaultSignal(int Signal);

} // namespace qv
