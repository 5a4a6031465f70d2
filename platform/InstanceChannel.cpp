// Local sockets between running copies of the program.
#include "platform/InstanceChannel.h"

#include "platform/Application.h"
#include "platform/CodePages.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace qv {

namespace {

// A message that does not complete within this time is dropped.
constexpr int IcReadTimeoutMs = 5000;

// Lowest byte first, whatever the machine's own order: 300 (0x12C) goes out as 2C 01 00 00.
// Replies use the same form as request lengths.
void IcPutLength(std::string& Out, uint32_t N) {
    for (int I = 0; I < 4; ++I) Out.push_back(char((N >> (8 * I)) & 0xFF));
}

// The caller makes sure that four bytes exist from At on. The step through uint8_t matters where
// char is signed: a byte such as 0xFF would otherwise widen to 0xFFFFFFFF and spoil the higher
// bytes.
uint32_t IcGetLength(const std::string& In, size_t At) {
    uint32_t N = 0;
    for (int I = 0; I < 4; ++I) N |= uint32_t(uint8_t(In[At + I])) << (8 * I);
    return N;
}

// Shared by the encoder and the decoder, so that both ends hold to the same rules for codes 0 to
// 6.
bool IcTextAllowed(uint8_t Code, const std::string& Text) {
    if (Text.size() > InstanceTextLimit) return false;
    if (Text.find('\0') != std::string::npos) return false;
    if (!IsValidUtf8(Text)) return false;
    // Only "come to the front" (the activation token) and the two opening
    // requests carry a text; codes above 6 are answered 0 whatever they carry.
    if (Code == 1 || (Code >= 4 && Code <= 6)) return Text.empty();
    // A document to open is named by its full path (the copies run in different folders).
    if ((Code == 2 || Code == 3) && (Text.empty() || Text[0] != '/')) return false;
    return true;
}

// A private folder: a directory (not a link) of this user that nobody else may enter.
bool IcFolderIsPrivate(const std::string& Folder) {
    // lstat looks at the entry itself, so a link fails the directory test even when it leads to a
    // private folder. Mode 0700 passes; 0750 fails on the group bits.
    struct stat St {};
    if (lstat(Folder.c_str(), &St) != 0) return false;
    return S_ISDIR(St.st_mode) && St.st_uid == getuid() && (St.st_mode & 077) == 0;
}

// Signal 0 delivers nothing and only tests that the process exists; EPERM means it exists but
// belongs to someone else. Pid must be above 0 because kill takes 0 and negative numbers as
// process groups.
bool IcProcessAlive(pid_t Pid) { return Pid > 0 && (kill(Pid, 0) == 0 || errno == EPERM); }

} // namespace

std::string EncodeInstanceRequest(uint8_t Code, const std::string& Text) {
    // Codes above 6 are checked as code 0, which accepts any valid text within the limit, so a
    // newer code can still be sent.
    if (!IcTextAllowed(Code > 6 ? 0 : Code, Text)) return std::string();
    std::string Out;
    // The length counts the code byte but not itself: code 2 with "/a/b" has length 5 and takes 9
    // bytes in all.
    IcPutLength(Out, uint32_t(1 + Text.size()));
    Out.push_back(char(Code));
    Out += Text;
    return Out;
}

// Called again with the whole buffer each time more bytes arrive. Out is written only when the
// result is Done.
TInstanceDecode DecodeInstanceRequest(const std::string& Buffer, TInstanceRequest& Out) {
    if (Buffer.size() < 4) return TInstanceDecode::NeedMore;
    const uint32_t N = IcGetLength(Buffer, 0);
    // Judged as soon as the four length bytes are there, so an oversized length is refused without
    // waiting for its body. The limit also keeps N - 1 below within the text limit.
    if (N == 0 || N > InstanceMessageLimit) return TInstanceDecode::Invalid;
    if (Buffer.size() < 4 + size_t(N)) return TInstanceDecode::NeedMore;
    if (Buffer.size() > 4 + size_t(N)) return TInstanceDecode::Invalid;   // one message per connection
    const uint8_t Code = uint8_t(Buffer[4]);
    std::string Text = Buffer.substr(5, N - 1);
    if (Code <= 6 && !IcTextAllowed(Code, Text)) return TInstanceDecode::Invalid;
    if (Code > 6 && (Text.find('\0') != std::string::npos || !IsValidUtf8(Text))) return TInstanceDecode::Invalid;
    Out.Code = Code;
    Out.Text = std::move(Text);
    return TInstanceDecode::Done;
}

std::string InstanceSocketFolder(bool Create) {
    std::string Folder;
    const char* Runtime = std::getenv("XDG_RUNTIME_DIR");
    if (Runtime && *Runtime == '/') {
        // A runtime folder that is set but not private ends the search with an empty result; the
        // temporary folder is used only when the variable is missing or not a full path.
        if (!IcFolderIsPrivate(Runtime)) return std::string();
        Folder = std::string(Runtime) + "/1.x Vellora";
    } else {
        const char* Tmp = std::getenv("TMPDIR");
        std::string Base = Tmp && *Tmp == '/' ? Tmp : "/tmp";
        // The temporary folder is shared between users, so the user id in the name keeps their
        // folders apart.
        Folder = Base + "/1.x Vellora-" + std::to_string(getuid());
    }
    // mkdir is an exclusive create: a folder someone else made first is refused below.
    if (Create) (void)mkdir(Folder.c_str(), 0700);
    // The result of mkdir is not needed: an existing folder is the normal case, and this check
    // decides for old and new folders alike.
    return IcFolderIsPrivate(Folder) ? Folder : std::string();
}

std::string OwnInstanceSocketPath() {
    const std::string Folder = InstanceSocketFolder(true);
    return Folder.empty() ? std::string() : Folder + "/" + std::to_string(getpid());
}

std::vector<std::string> OtherInstanceSockets() {
    std::vector<std::string> Out;
    const std::string Folder = InstanceSocketFolder(false);
    if (Folder.empty()) return Out;
    std::vector<long> Pids;
    if (DIR* D = opendir(Folder.c_str())) {
        while (dirent* E = readdir(D)) {
            const std::string Name = E->d_name;
            // Takes only names that can be process ids. Nine digits at most keep the number within
            // a 32-bit pid_t, and the digit test also drops "." and "..".
            if (Name.empty() || Name.size() > 9 || !std::all_of(Name.begin(), Name.end(), ::isdigit)) continue;
            Pids.push_back(std::strtol(Name.c_str(), nullptr, 10));
        }
        closedir(D);
    }
    // Sorted as numbers, so 999 comes before 1000, which an order by name would reverse.
    std::sort(Pids.begin(), Pids.end());
    for (long Pid : Pids) {
        const std::string Path = Folder + "/" + std::to_string(Pid);
        if (Pid == long(getpid())) continue;
        struct stat St {};
        // Entries that are not sockets of this user are passed over, never deleted; only a socket
        // whose process is gone is removed below.
        if (lstat(Path.c_str(), &St) != 0 || !S_ISSOCK(St.st_mode) || St.st_uid != getuid()) continue;
        if (!IcProcessAlive(pid_t(Pid))) {
            unlink(Path.c_str());   // its owner is gone
            continue;
        }
        Out.push_back(Path);
    }
    return Out;
}

// The timeout applies to connecting, to writing and to each wait for reply bytes separately, so
// the whole call can last several times TimeoutMs.
int32_t SendInstanceMessage(const std::string& SocketPath, uint8_t Code, const std::string& Text, int TimeoutMs) {
    const std::string Message = EncodeInstanceRequest(Code, Text);
    if (Message.empty() || SocketPath.empty()) return -1;
    QLocalSocket Socket;
    Socket.connectToServer(QString::fromStdString(SocketPath));
    if (!Socket.waitForConnected(TimeoutMs)) {
        // Refused means that the socket file exists but nobody listens behind it. Other errors,
        // such as a time-out, leave the file alone because its owner may only be busy.
        if (Socket.error() == QLocalSocket::ConnectionRefusedError) unlink(SocketPath.c_str());
        return -1;
    }
    Socket.write(Message.data(), qint64(Message.size()));
    if (!Socket.waitForBytesWritten(TimeoutMs)) return -1;
    std::string Reply;
    while (Reply.size() < 4) {
        // Bytes that have already arrived must be read before waiting: waitForReadyRead waits for
        // new data and could time out with the reply already in the buffer.
        if (Socket.bytesAvailable() == 0 && !Socket.waitForReadyRead(TimeoutMs)) break;
        const QByteArray Got = Socket.read(4 - qint64(Reply.size()));
        if (Got.isEmpty()) break;
        Reply.append(Got.constData(), size_t(Got.size()));
    }
    Socket.disconnectFromServer();
    if (Reply.size() < 4) return -1;
    return int32_t(IcGetLength(Reply, 0));
}

// The kernel supplies these credentials, not the peer's message, so a peer cannot simply claim
// another user id.
bool ReadPeerCredentials(intptr_t SocketDescriptor, uint32_t& Uid) {
    struct ucred Cred {};
    socklen_t Len = sizeof(Cred);
    if (getsockopt(int(SocketDescriptor), SOL_SOCKET, SO_PEERCRED, &Cred, &Len) != 0 || Len != sizeof(Cred)) return false;
    Uid = uint32_t(Cred.uid);
    return true;
}

// Returns a reference so that the check can be replaced in place. An empty function makes the
// listener refuse each connection.
TPeerCredentials& InstancePeerCredentials() {
    static TPeerCredentials Credentials = ReadPeerCredentials;
    return Credentials;
}

// ---------------------------------------------------------------------------

struct TInstanceListener::TImpl {
    TInstanceListener& Owner;
    THandler Handler;
    QLocalServer Server;

    TImpl(TInstanceListener& O, THandler H) : Owner(O), Handler(std::move(H)) {}

    // Closing after the write raises the disconnected signal, which Accept has tied to the
    // socket's deletion.
    void Reply(QLocalSocket* Socket, int32_t Value) {
        std::string Out;
        IcPutLength(Out, uint32_t(Value));
        Socket->write(Out.data(), 4);
        Socket->flush();
        Socket->disconnectFromServer();
    }

    // Drops the peer without a reply. The explicit deleteLater is needed for foreign peers, which
    // are refused before Accept ties deletion to the disconnected signal; a second call on the
    // time-out path does no harm.
    void Refuse(QLocalSocket* Socket) {
        ++Owner.FRefused;
        Socket->abort();
        Socket->deleteLater();
    }

    // The handler may run a nested message loop (opening a document asks
    // questions): the socket can go meanwhile. While the start-up reads its first
    // file and lets the window paint, a request waits until the read is over.
    void Serve(QPointer<QLocalSocket> Socket, TInstanceRequest Request) {
        if (PaintingWhileReading()) {
            // Tries again every 50 ms. Server is the timer's context, so a waiting request is
            // dropped when the listener goes. Socket and request are held by value because the
            // caller's own are gone by then.
            QTimer::singleShot(50, &Server, [this, Socket, Request] { Serve(Socket, Request); });
            return;
        }
        const int32_t Value = Handler ? Handler(Request) : 0;
        if (Socket) Reply(Socket.data(), Value);
    }

    void Accept() {
        // One signal may stand for several waiting connections, so the queue is emptied.
        while (QLocalSocket* Socket = Server.nextPendingConnection()) {
            uint32_t Uid = 0;
            const TPeerCredentials& Check = InstancePeerCredentials();
            if (!Check || !Check(intptr_t(Socket->socketDescriptor()), Uid) || Uid != uint32_t(getuid())) {
                Refuse(Socket);   // only this user's own copies may ask anything
                continue;
            }
            // Buffer and the answered flag are shared by this connection's callbacks and live as
            // long as these do.
            auto Buffer = std::make_shared<std::string>();
            auto Answered = std::make_shared<bool>(false);
            QPointer<QLocalSocket> Guarded(Socket);
            QObject::connect(Socket, &QLocalSocket::disconnected, Socket, &QObject::deleteLater);
            // The socket is the timer's context, so the time-out vanishes with it. The flag is set
            // before the handler runs, so a handler that takes longer than five seconds is not cut
            // off.
            QTimer::singleShot(IcReadTimeoutMs, Socket, [this, Guarded, Answered] {
                if (Guarded && !*Answered) {
                    *Answered = true;
                    Refuse(Guarded.data());
                }
            });
            QObject::connect(Socket, &QLocalSocket::readyRead, Socket, [this, Guarded, Buffer, Answered] {
                if (!Guarded || *Answered) return;
                // Reads at most one byte beyond the longest message, enough for the decoder to
                // notice trailing data. An unfinished message holds at most 4099 bytes, so the
                // subtraction from 4101 cannot wrap.
                const QByteArray Got = Guarded->read(qint64(4 + InstanceMessageLimit + 1 - Buffer->size()));
                Buffer->append(Got.constData(), size_t(Got.size()));
                TInstanceRequest Request;
                const TInstanceDecode Result = DecodeInstanceRequest(*Buffer, Request);
                if (Result == TInstanceDecode::NeedMore) return;
                *Answered = true;
                if (Result == TInstanceDecode::Invalid) {
                    ++Owner.FRefused;
                    Reply(Guarded.data(), 0);
                    return;
                }
                Serve(Guarded, Request);
            });
        }
    }
};

TInstanceListener::TInstanceListener(THandler Handler) : FImpl(std::make_unique<TImpl>(*this, std::move(Handler))) {
    QObject::connect(&FImpl->Server, &QLocalServer::newConnection, &FImpl->Server, [this] { FImpl->Accept(); });
}

TInstanceListener::~TInstanceListener() {
    FImpl->Server.close();
    // FPath is set only after a successful Listen, so a listener that never started removes no
    // file.
    if (!FPath.empty()) unlink(FPath.c_str());
}

bool TInstanceListener::Listen(const std::string& SocketPath) {
    const std::string Path = SocketPath.empty() ? OwnInstanceSocketPath() : SocketPath;
    if (Path.empty()) return false;
    unlink(Path.c_str());   // a socket of an earlier process of the same id
    // Must come before listen, which applies the option when it creates the socket.
    FImpl->Server.setSocketOptions(QLocalServer::UserAccessOption);
    if (!FImpl->Server.listen(QString::fromStdString(Path))) return false;
    FPath = Path;
    return true;
}

} // namespace qv
