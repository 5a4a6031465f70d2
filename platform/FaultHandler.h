#pragma once
// Memory access faults of the user-interface thread become exceptions, so that
// a fault inside a change of a document reaches the application's exception
// hook like any other failure: the document whose change broke off is offered
// for saving under another name and closed, and the program goes on.
//
// The handler throws from the signal frame. That unwinds cleanly from code
// compiled so that a faulting instruction may throw (-fnon-call-exceptions);
// a fault in other code ends the program as a crash would (the safe copies on
// disk are then offered at the next start). Faults of other threads, and a
// second fault while one is being turned into an exception, take the default
// action.
#include <exception>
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

} // namespace qv
