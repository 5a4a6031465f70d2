#pragma once
// The application object of the program: its message loop, its terminated flag,
// its title and the exception hook that every exception escaping an event
// handler reaches (the loop then goes on).
#include <exception>
#include <functional>
#include <string>

namespace qv {

// Makes the application object unless one exists (tests make their own). The
// arguments must outlive it.
void EnsureApplication(int& Argc, char** Argv);
// Runs the message loop until TerminateApplication; answers the exit code.
int RunMessageLoop();
// Sets the terminated flag and ends the loop (at once when it runs, else the
// next RunMessageLoop returns at once).
void TerminateApplication();
bool ApplicationTerminated();
// While the program ends, documents leave their paragraphs to the ending
// process (closing is instant); a run that goes on afterwards (a test of the
// whole start-up and shut-down) switches this off.
bool LeaveMemoryToProcessAtExit();
void SetLeaveMemoryToProcessAtExit(bool On);
// For a program run started again in the same process (tests).
void ResetApplicationTerminated();
// Keeps the application object alive to the end of the process: when the program
// leaves its windows and documents to the ending process, destroying the application
// in the exit handlers would tear down widgets whose owners are already gone.
void LeaveApplicationToProcess();
// Handles the events that are waiting, without blocking.
void ProcessPendingEvents();
// A file read before the message loop first runs (one named on the command line,
// with no document in the window yet) would leave the shown window unpainted and
// its progress still for as long as it takes. While a TPaintWhileReading made with
// On stands, PaintWhileReading (called as the read moves on) lets the windows map
// and paint, at most every 100 ms; keys, clicks, closing the window, timers and
// sockets wait until the loop runs, so nothing reaches the half-read document or
// starts another command meanwhile. Only on the main thread.
class TPaintWhileReading {
public:
    explicit TPaintWhileReading(bool On);
    ~TPaintWhileReading();
    TPaintWhileReading(const TPaintWhileReading&) = delete;
    TPaintWhileReading& operator=(const TPaintWhileReading&) = delete;

private:
    bool FOn;
};
void PaintWhileReading();
bool PaintingWhileReading();
// Runs the call from the message loop, after the events already waiting.
void QueueCall(std::function<void()> Call);
// Runs the call from the message loop once Milliseconds have passed.
void CallAfter(int Milliseconds, std::function<void()> Call);
// Runs a nested message loop, as a modal dialog does, until Done answers true
// (asked every PollMilliseconds).
void RunNestedLoopUntil(const std::function<bool()>& Done, int PollMilliseconds);
// Whether a modal loop (a dialog's) runs now rather than ending at once; it
// runs one turn of the loop to find out.
bool ModalLoopCanRun();

void SetApplicationTitle(const std::string& Title);
std::string ApplicationTitle();

// Receives every exception that escapes an event handler of an application
// object made by EnsureApplication; the silent abort is dropped before it.
void SetApplicationExceptionHook(std::function<void(const std::exception&)> Hook);
bool ApplicationExceptionHookInstalled();

} // namespace qv
