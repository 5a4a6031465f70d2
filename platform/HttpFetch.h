#pragma once
// One HTTPS request at a time, read block by block: the network side of the
// program's downloads. The request carries the agent name "Quenvale Word
// Processor", goes through the system's proxy settings, and is checked against
// the system's certificates (never switched off). A request may ask for the rest
// of a resource from a byte position; it names the version it continues (the
// server's entity tag or modification date), so that a server whose resource
// changed meanwhile sends the whole new resource instead of a piece of it.
//
// Every wait runs an event loop of the calling thread (user input is held back
// on the user-interface thread), so it works on that thread and on workers alike.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qv {

// Whether the network library can make TLS connections at all.
bool HttpsSupported();
// Whether the calling thread is the one the application object lives in.
bool OnUserInterfaceThread();

// Certificates (PEM text) trusted besides the system's; tests trust their own
// local server's this way. Empty restores the system's alone.
void SetHttpExtraTrustedCertificates(const std::string& Pem);

struct THttpFetchPrivate;

class THttpFetch {
public:
    // Cancelled is asked while a wait lasts (about every 100 ms); true ends the
    // wait as a failure.
    explicit THttpFetch(std::function<bool()> Cancelled = nullptr);
    ~THttpFetch();
    THttpFetch(const THttpFetch&) = delete;
    THttpFetch& operator=(const THttpFetch&) = delete;

    // Sends a GET for an https address and waits for the answer's headers. With
    // From above 0 and a Validator, asks for the bytes from From on, unless the
    // resource changed. False when the address cannot be opened: no connection,
    // a failed certificate check, an error status, a cancelled or timed-out wait.
    bool Open(const std::string& Url, int64_t From, const std::string& Validator);
    // The whole resource's length; -1 when the server does not say.
    int64_t TotalLength() const;
    // The position of the first byte sent: 0 for the whole resource, or From.
    int64_t StartOffset() const;
    // What a later request may name to continue this version: a strong entity
    // tag, else the modification date; empty when the server gives neither.
    std::string Validator() const;
    int StatusCode() const;
    // Up to Max bytes: their number, 0 at the end of the resource, -1 when the
    // transfer broke (or the wait was cancelled).
    int64_t Read(char* Buffer, int64_t Max);
    void Close();

private:
    std::unique_ptr<THttpFetchPrivate> D;
};

} // namespace qv
