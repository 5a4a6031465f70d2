#pragma once
// Failures raise exceptions. Exception carries the message shown to the user;
// EAbort cancels an operation silently; EOutOfMemory is raised by buffers that
// cannot grow.
#include <stdexcept>
#include <string>

namespace qv {

class Exception : public std::exception {
public:
    explicit Exception(std::string Message) : FMessage(std::move(Message)) {}
    const char* what() const noexcept override { return FMessage.c_str(); }
    const std::string& Message() const { return FMessage; }

private:
    std::string FMessage;
};

// The silent abort: callers catch it and stop without a message.
class EAbort : public Exception {
public:
    EAbort() : Exception("Operation aborted") {}
};

class EOutOfMemory : public Exception {
public:
    EOutOfMemory() : Exception("Out of memory") {}
};

[[noreturn]] inline void Abort() { throw EAbort(); }

} // namespace qv
