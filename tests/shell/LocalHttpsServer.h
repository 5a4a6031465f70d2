#pragma once
// A small HTTPS server on 127.0.0.1 for the download tests. Its certificate is
// made at set-up by openssl (started with an argument list) and trusted by the
// program's downloads only while the server lives. Resources can leave out
// their length, be cut after some bytes, hold the connection after some bytes,
// and change between two requests. The server answers a bounded number of
// requests, bounds what it reads of each, and stops by itself after a while.
#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QStringList>
#include <QTimer>
#include <QCoreApplication>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/HttpFetch.h"

namespace qv::test {

class TLocalHttpsServer {
public:
    struct TResource {
        QByteArray Body;
        QByteArray ETag;        // sent when not empty
        bool NoLength = false;  // no Content-Length: the end is the connection's end
        int CutAfter = -1;      // close the connection after this many body bytes (once)
        int HoldAfter = -1;     // send this many body bytes, then keep the connection open
    };
    struct TRequest {
        QByteArray Path, Range, IfRange, UserAgent;
        int Status = 0;
    };
    std::map<QByteArray, TResource> Resources;
    std::vector<TRequest> Requests;
    // Called before each answer: a test changes a resource between attempts.
    std::function<void(size_t RequestIndex)> BeforeAnswer;
    static constexpr size_t MaxRequests = 40;
    static constexpr int MaxHeaderBytes = 16384;
    static constexpr int LifetimeMs = 120000;

    ~TLocalHttpsServer() { Stop(); }

    // Makes the certificate in Folder and listens; false (with the reason in
    // Error) when openssl or TLS is missing.
    bool Start(const std::string& Folder, std::string& Error) {
        if (!QSslSocket::supportsSsl()) {
            Error = "no TLS support";
            return false;
        }
        const QString Key = QString::fromStdString(Folder + "server.key");
        const QString Cert = QString::fromStdString(Folder + "server.crt");
        QProcess OpenSsl;
        OpenSsl.start(QStringLiteral("openssl"),
                      {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                       QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-keyout"), Key,
                       QStringLiteral("-out"), Cert, QStringLiteral("-days"), QStringLiteral("2"),
                       QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
                       QStringLiteral("subjectAltName=IP:127.0.0.1")});
        if (!OpenSsl.waitForStarted(10000) || !OpenSsl.waitForFinished(30000) || OpenSsl.exitCode() != 0) {
            Error = "openssl could not make a certificate";
            return false;
        }
        QFile KeyFile(Key), CertFile(Cert);
        if (!KeyFile.open(QIODevice::ReadOnly) || !CertFile.open(QIODevice::ReadOnly)) {
            Error = "certificate files missing";
            return false;
        }
        const QByteArray CertPem = CertFile.readAll();
        QSslConfiguration Config = QSslConfiguration::defaultConfiguration();
        Config.setLocalCertificate(QSslCertificate(CertPem, QSsl::Pem));
        Config.setPrivateKey(QSslKey(KeyFile.readAll(), QSsl::Rsa, QSsl::Pem));
        Config.setPeerVerifyMode(QSslSocket::VerifyNone);   // the server asks no client certificate
        FServer = new QSslServer();
        FServer->setSslConfiguration(Config);
        QObject::connect(FServer, &QTcpServer::pendingConnectionAvailable, FServer, [this] { TakeConnections(); });
        if (!FServer->listen(QHostAddress(QStringLiteral("127.0.0.1")), 0)) {
            Error = "cannot listen";
            return false;
        }
        CertificatePem = CertPem.toStdString();
        SetHttpExtraTrustedCertificates(CertificatePem);
        // Stops by itself, whatever the test does.
        QTimer::singleShot(LifetimeMs, FServer, [this] { Stop(); });
        return true;
    }

    void Stop() {
        SetHttpExtraTrustedCertificates(std::string());
        for (QPointer<QSslSocket>& Socket : FSockets)
            if (Socket) Socket->abort();
        FSockets.clear();
        if (FServer) {
            FServer->close();
            delete FServer;
            FServer = nullptr;
        }
    }

    std::string Host() const { return "127.0.0.1:" + std::to_string(FServer ? FServer->serverPort() : 0); }
    std::string CertificatePem;

private:
    QSslServer* FServer = nullptr;
    QList<QPointer<QSslSocket>> FSockets;

    void TakeConnections() {
        while (FServer && FServer->hasPendingConnections()) {
            auto* Socket = qobject_cast<QSslSocket*>(FServer->nextPendingConnection());
            if (!Socket) continue;
            FSockets.append(Socket);
            auto* Buffer = new QByteArray;
            QObject::connect(Socket, &QObject::destroyed, [Buffer] { delete Buffer; });
            QObject::connect(Socket, &QSslSocket::disconnected, Socket, &QObject::deleteLater);
            auto Serve = [this, Socket, Buffer] {
                Buffer->append(Socket->readAll());
                if (Buffer->size() > MaxHeaderBytes) {
                    Socket->abort();
                    return;
                }
                const int End = Buffer->indexOf("\r\n\r\n");
                if (End < 0) return;
                const QByteArray Head = Buffer->left(End);
                Buffer->clear();
                Answer(Socket, Head);
            };
            QObject::connect(Socket, &QSslSocket::readyRead, Socket, Serve);
            if (Socket->bytesAvailable() > 0) Serve();
        }
    }

    static QByteArray HeaderValue(const QList<QByteArray>& Lines, const QByteArray& Name) {
        for (const QByteArray& Line : Lines) {
            const int Colon = Line.indexOf(':');
            if (Colon > 0 && Line.left(Colon).trimmed().toLower() == Name.toLower()) return Line.mid(Colon + 1).trimmed();
        }
        return {};
    }

    void Answer(QSslSocket* Socket, const QByteArray& Head) {
        if (Requests.size() >= MaxRequests) {
            Socket->abort();
            return;
        }
        const QList<QByteArray> Lines = Head.split('\n');
        const QList<QByteArray> First = Lines.value(0).trimmed().split(' ');
        TRequest R;
        R.Path = First.value(1);
        R.Range = HeaderValue(Lines, "Range");
        R.IfRange = HeaderValue(Lines, "If-Range");
        R.UserAgent = HeaderValue(Lines, "User-Agent");
        if (BeforeAnswer) BeforeAnswer(Requests.size());
        auto Found = Resources.find(R.Path);
        QByteArray Reply;
        if (Found == Resources.end()) {
            R.Status = 404;
            Requests.push_back(R);
            Socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            Socket->disconnectFromHost();
            return;
        }
        TResource& Res = Found->second;
        qint64 From = 0;
        if (R.Range.startsWith("bytes=") && R.Range.endsWith("-") && (R.IfRange.isEmpty() || R.IfRange == Res.ETag)) {
            bool Ok = false;
            From = R.Range.mid(6, R.Range.size() - 7).toLongLong(&Ok);
            if (!Ok || From >= Res.Body.size()) From = 0;
        }
        R.Status = From > 0 ? 206 : 200;
        Requests.push_back(R);
        QByteArray Body = Res.Body.mid(From);
        QByteArray Header = From > 0 ? "HTTP/1.1 206 Partial Content\r\n" : "HTTP/1.1 200 OK\r\n";
        if (!Res.ETag.isEmpty()) Header += "ETag: " + Res.ETag + "\r\n";
        if (From > 0)
            Header += "Content-Range: bytes " + QByteArray::number(From) + "-" + QByteArray::number(Res.Body.size() - 1) +
                      "/" + QByteArray::number(Res.Body.size()) + "\r\n";
        if (!Res.NoLength) Header += "Content-Length: " + QByteArray::number(Body.size()) + "\r\n";
        Header += "Connection: close\r\n\r\n";
        Socket->write(Header);
        if (Res.HoldAfter >= 0) {
            Socket->write(Body.left(Res.HoldAfter));
            return;   // the connection stays open until the client leaves
        }
        if (Res.CutAfter >= 0) {
            Socket->write(Body.left(Res.CutAfter));
            Res.CutAfter = -1;
            Socket->disconnectFromHost();
            return;
        }
        Socket->write(Body);
        Socket->disconnectFromHost();
    }
};

// Lets the event loop run until Done or the time is up; answers Done().
inline bool SpinUntil(const std::function<bool()>& Done, int Milliseconds) {
    QElapsedTimer Clock;
    Clock.start();
    while (!Done() && Clock.elapsed() < Milliseconds) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return Done();
}

} // namespace qv::test
