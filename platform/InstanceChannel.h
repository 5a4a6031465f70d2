#pragma once
// The channel between running copies of the program. Every running copy
// listens on a local socket named after its process id in a private folder
// ("1.x Vellora" under $XDG_RUNTIME_DIR, or a 0700 folder of the user's in the
// temporary folder); the live sockets are the running copies. A request is one
// length-prefixed message {code, UTF-8 text} answered by one 32-bit reply.
//
// Everything that arrives is outside input: the peer must be the same user,
// the message is bounded, its code and text are checked before anything acts
// on them.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qv {

// Longest text a request carries: one byte below the system's path limit.
constexpr uint32_t InstanceTextLimit = 4095;
// Longest message body: the code byte and the text.
constexpr uint32_t InstanceMessageLimit = 1 + InstanceTextLimit;

struct TInstanceRequest {
    uint8_t Code = 0;
    std::string Text;
};

// The bytes of a request: 4-byte little-endian body length, the code, the text.
// Empty when the text is too long, holds a zero byte or is not valid UTF-8.
std::string EncodeInstanceRequest(uint8_t Code, const std::string& Text);

enum class TInstanceDecode { NeedMore, Done, Invalid };
// Decodes the request at the start of Buffer. Invalid: a length of 0 or above
// the limit, a text with a zero byte or invalid UTF-8, or a text where the code
// takes none (codes 1 and 4-6), or an opening request (codes 2 and 3) whose path
// is not a full one. Codes above 6 are decoded and refused later.
TInstanceDecode DecodeInstanceRequest(const std::string& Buffer, TInstanceRequest& Out);

// The private folder of the sockets ("" when none can be had safely). Create:
// make it when missing.
std::string InstanceSocketFolder(bool Create);
// The socket of this process in the folder.
std::string OwnInstanceSocketPath();

// The sockets of the other running copies, oldest process first. Sockets whose
// process is gone are removed on the way.
std::vector<std::string> OtherInstanceSockets();

// Sends a request and waits for the reply (TimeoutMs for each wait). -1 when the
// socket cannot be reached or gives no valid reply in time; a socket that
// refuses connections is removed.
int32_t SendInstanceMessage(const std::string& SocketPath, uint8_t Code, const std::string& Text,
                            int TimeoutMs);

// The peer's user id of a connected local socket; false when it cannot be
// told. Tests replace it to fake a foreign peer.
using TPeerCredentials = std::function<bool(intptr_t SocketDescriptor, uint32_t& Uid)>;
TPeerCredentials& InstancePeerCredentials();
bool ReadPeerCredentials(intptr_t SocketDescriptor, uint32_t& Uid);

// The listening side: the handler answers each valid request of a peer of
// this user; invalid messages and foreign peers get 0 (foreign peers are
// dropped unanswered). Runs on the thread of the message loop.
class TInstanceListener {
public:
    using THandler = std::function<int32_t(const TInstanceRequest&)>;
    explicit TInstanceListener(THandler Handler);
    ~TInstanceListener();
    TInstanceListener(const TInstanceListener&) = delete;
    TInstanceListener& operator=(const TInstanceListener&) = delete;
    // Listens at SocketPath (OwnInstanceSocketPath when empty); false when it cannot.
    bool Listen(const std::string& SocketPath = std::string());
    std::string SocketPath() const { return FPath; }
    // Messages refused (foreign peer, malformed, time-out), for tests.
    int32_t Refused() const { return FRefused; }

private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
    std::string FPath;
    int32_t FRefused = 0;
    friend struct TImpl;
};

} // namespace qv
