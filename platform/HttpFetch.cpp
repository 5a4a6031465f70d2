/*
 * Downloads a resource over https, giving callers blocking calls on top of Qt's event-driven
 * network classes. Open sends the request and waits for a final status, then Read hands out the
 * body piece by piece. Both wait in WaitFor, which runs the thread's events and asks the cancel
 * callback between rounds. To continue a broken download, Open takes a byte offset and the
 * validator of the earlier answer; StartOffset then tells whether the server resumed there or sent
 * everything from 0. The extra certificates are shared by all fetches and guarded by a mutex.
 */
#include "platform/HttpFetch.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QEventLoop>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QString>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QVariant>

#include <mutex>

namespace qv {

namespace {

constexpr int HttpTransferTimeoutMs = 30000;   // no byte for this long breaks the transfer
// The longest a quiet connection delays the next look at the cancel callback.
constexpr int HttpPollMs = 100;
// Once this much waits unread, Qt stops taking more from the connection, so a slow reader does not
// pile the whole body up in memory.
constexpr qint64 HttpReadBufferBytes = 256 * 1024;
constexpr int HttpMaxRedirects = 5;

std::mutex& HttpExtraMutex() {
    static std::mutex Mutex;
    return Mutex;
}
// Use the returned reference only while holding HttpExtraMutex.
std::string& HttpExtraPem() {
    static std::string Pem;
    return Pem;
}

// The system's proxy for each address (environment or desktop settings).
class THttpSystemProxies : public QNetworkProxyFactory {
public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& Query) override { return systemProxyForQuery(Query); }
};

// "bytes 40000-99999/100000": the first position and the whole length (-1 for "*").
bool HttpParseContentRange(const QByteArray& Text, int64_t& First, int64_t& Total) {
    // The example above gives First = 40000 and Total = 100000. The last position is not looked
    // at, and a Total that does not lie beyond First is refused.
    const QByteArray T = Text.trimmed();
    if (!T.startsWith("bytes ")) return false;
    const int Dash = T.indexOf('-'), Slash = T.indexOf('/');
    if (Dash < 0 || Slash < Dash) return false;
    bool Ok = false;
    First = T.mid(6, Dash - 6).trimmed().toLongLong(&Ok);
    if (!Ok || First < 0) return false;
    const QByteArray Whole = T.mid(Slash + 1).trimmed();
    if (Whole == "*") {
        Total = -1;
        return true;
    }
    Total = Whole.toLongLong(&Ok);
    return Ok && Total > First;
}

} // namespace

bool HttpsSupported() { return QSslSocket::supportsSsl(); }

// Without an application object there is no other thread to compare with, and the answer is true.
bool OnUserInterfaceThread() {
    QCoreApplication* App = QCoreApplication::instance();
    return !App || QThread::currentThread() == App->thread();
}

// Replaces the earlier set rather than adding to it. Open reads it once per request, so a transfer
// already running is not affected.
void SetHttpExtraTrustedCertificates(const std::string& Pem) {
    std::lock_guard<std::mutex> Lock(HttpExtraMutex());
    HttpExtraPem() = Pem;
}

// The state of one fetch. Manager and Reply are Qt objects tied to the thread that called Open, so
// Read and Close belong on that thread too.
struct THttpFetchPrivate {
    std::function<bool()> Cancelled;
    std::unique_ptr<QNetworkAccessManager> Manager;
    QNetworkReply* Reply = nullptr;
    int64_t Total = -1;
    int64_t Start = 0;
    std::string Validator;
    int Status = 0;

    // Lets the thread's events run until Done answers true; false when the wait
    // was cancelled.
    bool WaitFor(const std::function<bool()>& Done) {
        QTimer Wake;   // returns from the wait at least every poll interval
        Wake.start(HttpPollMs);
        // On the user interface thread, clicks and keys stay queued during the wait, so they
        // cannot start other commands in the middle of a fetch; timers and network events still
        // run.
        const QEventLoop::ProcessEventsFlags Flags = OnUserInterfaceThread()
            ? QEventLoop::WaitForMoreEvents | QEventLoop::ExcludeUserInputEvents
            : QEventLoop::WaitForMoreEvents;
        // Done is asked before Cancelled, so a result that is already there wins over a
        // cancellation.
        while (!Done()) {
            if (Cancelled && Cancelled()) return false;
            QCoreApplication::processEvents(Flags);
        }
        return true;
    }

    // The reply goes before the manager that created it. With nothing open this does no harm, so
    // Close may be called repeatedly.
    void Drop() {
        if (Reply) {
            Reply->abort();
            delete Reply;
            Reply = nullptr;
        }
        Manager.reset();
    }
};

THttpFetch::THttpFetch(std::function<bool()> Cancelled) : D(std::make_unique<THttpFetchPrivate>()) {
    D->Cancelled = std::move(Cancelled);
}

THttpFetch::~THttpFetch() { Close(); }

bool THttpFetch::Open(const std::string& Url, int64_t From, const std::string& Validator) {
    // Ends any earlier transfer and resets its results, so one object can serve several downloads
    // in turn.
    Close();
    D->Total = -1;
    D->Start = 0;
    D->Validator.clear();
    D->Status = 0;
    const QUrl Address(QString::fromStdString(Url), QUrl::StrictMode);
    if (!Address.isValid() || Address.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0 ||
        Address.host().isEmpty())
        return false;
    // An offset without a validator is ignored: nothing would show that the resource is still the
    // one the first part came from.
    const bool AskRest = From > 0 && !Validator.empty();

    D->Manager = std::make_unique<QNetworkAccessManager>();
    D->Manager->setProxyFactory(new THttpSystemProxies);   // the manager owns it
    // A redirect may never lead from https to http.
    D->Manager->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkRequest Request(Address);
    Request.setHeader(QNetworkRequest::UserAgentHeader, QByteArrayLiteral("Quenvale Word Processor"));
    Request.setTransferTimeout(HttpTransferTimeoutMs);
    Request.setMaximumRedirectsAllowed(HttpMaxRedirects);
    Request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    // Byte positions must count the resource itself, not a compressed form of it.
    Request.setRawHeader("Accept-Encoding", "identity");
    if (AskRest) {
        Request.setRawHeader("Range", "bytes=" + QByteArray::number(qlonglong(From)) + "-");
        // The server sends the rest only if the resource still matches the validator, and
        // otherwise answers 200 with all of it.
        Request.setRawHeader("If-Range", QByteArray::fromStdString(Validator));
    }
    QSslConfiguration Ssl = QSslConfiguration::defaultConfiguration();
    {
        // Held just while the certificates are read, not during the transfer.
        std::lock_guard<std::mutex> Lock(HttpExtraMutex());
        if (!HttpExtraPem().empty())
            Ssl.addCaCertificates(QSslCertificate::fromData(QByteArray::fromStdString(HttpExtraPem()), QSsl::Pem));
    }
    Request.setSslConfiguration(Ssl);

    D->Reply = D->Manager->get(Request);
    D->Reply->setReadBufferSize(HttpReadBufferBytes);
    QNetworkReply* Reply = D->Reply;
    const bool Answered = D->WaitFor([Reply] {
        // A finished reply ends the wait even without a status, as when the connection fails. A
        // 3xx code does not end it, since Qt may still be following the redirect.
        if (Reply->isFinished()) return true;
        const QVariant Code = Reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        return Code.isValid() && !(Code.toInt() >= 300 && Code.toInt() < 400);
    });
    const QVariant Code = Reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!Answered || !Code.isValid()) {
        Close();
        return false;
    }
    D->Status = Code.toInt();
    if (AskRest && D->Status == 416) {
        // Nothing is left after From (or the server cannot cut there): ask again
        // for the whole resource.
        return Open(Url, 0, std::string());
    }
    if (D->Status == 206 && AskRest) {
        int64_t First = 0, Total = -1;
        // A piece starting anywhere but at From would be joined in the wrong place, so the whole
        // resource is fetched instead.
        if (!HttpParseContentRange(Reply->rawHeader("Content-Range"), First, Total) || First != From)
            return Open(Url, 0, std::string());
        D->Start = From;
        D->Total = Total;
    } else if (D->Status == 200) {
        const QVariant Length = Reply->header(QNetworkRequest::ContentLengthHeader);
        D->Total = Length.isValid() ? int64_t(Length.toLongLong()) : -1;
        if (D->Total < 0) D->Total = -1;
    } else {
        // Any other status fails, including a 206 nobody asked for. Close leaves Status alone, so
        // StatusCode still gives the reason.
        Close();
        return false;
    }
    const QByteArray Tag = Reply->rawHeader("ETag").trimmed();
    // Weak tags (W/) are not allowed in If-Range, so the modification date takes their place. If
    // that is missing too, the validator is empty and a later Open starts from 0.
    if (!Tag.isEmpty() && !Tag.startsWith("W/"))
        D->Validator = Tag.toStdString();
    else
        D->Validator = Reply->rawHeader("Last-Modified").trimmed().toStdString();
    return true;
}

int64_t THttpFetch::TotalLength() const { return D->Total; }
int64_t THttpFetch::StartOffset() const { return D->Start; }
std::string THttpFetch::Validator() const { return D->Validator; }
int THttpFetch::StatusCode() const { return D->Status; }

// Returns the number of bytes read, possibly fewer than Max, 0 at the proper end, and -1 on an
// error, a cancellation, a closed fetch or a Max of 0 or less.
int64_t THttpFetch::Read(char* Buffer, int64_t Max) {
    QNetworkReply* Reply = D->Reply;
    if (!Reply || Max <= 0) return -1;
    for (;;) {
        // Buffered bytes are handed out before the reply's end or error is looked at, so what
        // arrived before a break is not lost.
        if (Reply->bytesAvailable() > 0) {
            const qint64 N = Reply->read(Buffer, Max);
            return N < 0 ? -1 : int64_t(N);
        }
        if (Reply->isFinished()) return Reply->error() == QNetworkReply::NoError ? 0 : -1;
        if (!D->WaitFor([Reply] { return Reply->bytesAvailable() > 0 || Reply->isFinished(); })) return -1;
    }
}

void THttpFetch::Close() { D->Drop(); }

} // namespace qv
