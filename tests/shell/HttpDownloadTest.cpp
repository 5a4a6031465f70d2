// Downloads against a local HTTPS server: a resource without a length, a
// transfer cut and resumed, a resource that changed between the attempts, a
// host that cannot be reached, addresses other than https, a worker stopped
// from the user-interface thread and a worker's question.
#include "tests/shell/LocalHttpsServer.h"
#include "tests/shell/ShellTestSupport.h"

#include "platform/HttpFetch.h"
#include "files/PostLoadPictures.h"
#include "shell/CheckUpdateForm.h"
#include "shell/ClipboardManager.h"
#include "shell/HttpDownload.h"
#include "shell/StatusBar.h"

#include <QElapsedTimer>
#include <QProgressBar>
#include <QTcpServer>

#include <atomic>
#include <filesystem>
#include <thread>

namespace qv::test {
namespace QV_FILE_NS {

// Bytes that differ from position to position, so that a splice shows.
QByteArray PatternBytes(int Size, int Seed) {
    QByteArray Bytes(Size, '\0');
    // The multiplier is odd, so different seeds give different starting states. The arithmetic is
    // unsigned and wraps modulo 2^32.
    uint32_t X = uint32_t(Seed) * 2654435761u + 1;
    for (int I = 0; I < Size; ++I) {
        X = X * 1664525u + 1013904223u;
        // The top byte is taken because the low byte of such a generator repeats after at most 256
        // steps. A splice off by a multiple of 256 bytes would then go unnoticed.
        Bytes[I] = char(X >> 24);
    }
    return Bytes;
}

// Keeps the announced ranges in order but just the last position. The number of ranges tells how
// often a transfer announced its size, and a Position still at -1 means that none was reported.
struct TRecordedProgress : TDownloadProgress {
    std::vector<std::pair<int32_t, int32_t>> Ranges;
    int32_t Position = -1;
    void SetProgressRange(int32_t Minimum, int32_t Maximum) override { Ranges.emplace_back(Minimum, Maximum); }
    void SetProgressPosition(int32_t Value) override { Position = Value; }
};

// A port on 127.0.0.1 where nothing listens.
quint16 ClosedPort() {
    // Listening on port 0 lets the system pick a free port. The number has to be read before
    // close(), because a server that is not listening reports port 0.
    QTcpServer Probe;
    Probe.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0);
    const quint16 Port = Probe.serverPort();
    Probe.close();
    return Port;
}

// Gives a test its own server and a target path in the scratch folder. The download status is
// shared beyond one test, so it is set to dsIdle both before and after.
class HttpDownload : public TShellFixture {
protected:
    TLocalHttpsServer Server;
    std::string Target;
    void SetUp() override {
        TShellFixture::SetUp();
        std::string Error;
        // The skip leaves SetUp at once and the test body does not run, but TearDown still does.
        // Server.Stop() is therefore also called for a server that failed to start.
        if (!Server.Start(Scratch.Path(), Error)) GTEST_SKIP() << Error;
        Target = Scratch.File("download.bin");
        DownloadThreadStatus().SetState(dsIdle);
    }
    void TearDown() override {
        // The server was started with the scratch folder's path, so it is stopped before the base
        // fixture is torn down, the reverse of the order in SetUp.
        Server.Stop();
        DownloadThreadStatus().SetState(dsIdle);
        TShellFixture::TearDown();
    }
    QByteArray Downloaded() const { return QByteArray::fromStdString(ReadFile(Target)); }
};

TEST_F(HttpDownload, ResourceWithoutLengthDownloadsWithTheOpenRange) {
    const QByteArray Body = PatternBytes(70000, 1);
    // The members are the body, the entity tag with its quotes, and a flag that makes the server
    // leave out the length.
    Server.Resources["/nolength.bin"] = {Body, "\"v1\"", true};
    TRecordedProgress Progress;
    ASSERT_TRUE(HttpDownloadFile("https", Server.Host(), "nolength.bin", dfProgressBar, &Progress, Target));
    EXPECT_EQ(Downloaded(), Body);
    ASSERT_FALSE(Progress.Ranges.empty());
    // Without a length the maximum is UnknownDownloadLength in place of a size, while the position
    // still counts the bytes received up to 70000.
    EXPECT_EQ(Progress.Ranges[0], std::make_pair(int32_t(0), UnknownDownloadLength));
    EXPECT_EQ(Progress.Position, 70000);
    ASSERT_EQ(Server.Requests.size(), 1u);
    EXPECT_EQ(Server.Requests[0].UserAgent, "Quenvale Word Processor");
    EXPECT_TRUE(Script->Questions.empty());
}

// The program's fetcher of linked web pictures: it fetches the address's path and
// query, and a resource larger than the loader's limit is not kept, whether its
// length was announced or not.
TEST_F(HttpDownload, LinkedPicturesAreFetchedWithinTheLimit) {
    // The services are shared by the whole program. Restore empties them in its destructor, so
    // this also happens when an ASSERT leaves the test early.
    InstallLinkedPictureServices();
    struct TRestore {
        ~TRestore() { LinkedPictureServices() = TLinkedPictureServices{}; }
    } Restore;
    const QByteArray Body = PatternBytes(3000, 5);
    Server.Resources["/pic.png"] = {Body, "\"p\""};
    // Both are 9000 bytes against a limit of 5000. The first can be refused by its announced
    // length, the second just by counting the bytes as they arrive.
    Server.Resources["/big.png"] = {PatternBytes(9000, 6), "\"b\""};
    Server.Resources["/hidden.png"] = {PatternBytes(9000, 7), "\"h\"", true};
    const auto& Download = LinkedPictureServices().Download;
    ASSERT_TRUE(Download);
    const std::string Base = "https://" + Server.Host() + "/";
    EXPECT_TRUE(Download(Base + "pic.png", Target, 5000));
    EXPECT_EQ(Downloaded(), Body);
    // Target still holds pic.png when the first round starts, so the check for a missing file also
    // shows that a refused picture does not leave the earlier one behind.
    for (const char* Name : {"big.png", "hidden.png"}) {
        EXPECT_FALSE(Download(Base + Name, Target, 5000)) << Name;
        EXPECT_FALSE(std::filesystem::exists(Target)) << Name;
    }
    // Web addresses other than https are not fetched.
    EXPECT_FALSE(Download("http://" + Server.Host() + "/pic.png", Target, 5000));
    EXPECT_TRUE(Script->Questions.empty());
}

TEST_F(HttpDownload, StatusBarShowsTheProgressOfFlagEight) {
    const QByteArray Body = PatternBytes(50000, 9);
    Server.Resources["/file.bin"] = {Body, "\"s\""};
    TStatusBar Bar(nullptr);
    SetMainStatusBar(&Bar);
    // 10: the status-bar flag with a bit that has no effect.
    const bool Ok = HttpDownloadFile("https", Server.Host(), "file.bin", 10, nullptr, Target);
    // Bar is a local, and the registered pointer must not outlive it. It is cleared before the
    // first ASSERT, which could leave the test, and that is why the result waits in Ok.
    SetMainStatusBar(nullptr);
    ASSERT_TRUE(Ok);
    EXPECT_EQ(Bar.ProgressPosition(), 50000);
    EXPECT_EQ(Downloaded(), Body);
}

TEST_F(HttpDownload, CutTransferResumesWhereItStoppedAndEndsByteIdentical) {
    const QByteArray Body = PatternBytes(100000, 2);
    TLocalHttpsServer::TResource Res{Body, "\"abc\""};
    // The first answer breaks off after 40000 of the 100000 bytes.
    Res.CutAfter = 40000;
    Server.Resources["/file.bin"] = Res;
    TRecordedProgress Progress;
    // The question is asked inside HttpDownloadFile, so its answer has to be ready before the
    // call.
    Answer({mrRetry});
    ASSERT_TRUE(HttpDownloadFile("https", Server.Host(), "file.bin", dfProgressBar, &Progress, Target));
    EXPECT_EQ(Downloaded(), Body);
    ASSERT_EQ(Server.Requests.size(), 2u);
    EXPECT_TRUE(Server.Requests[0].Range.isEmpty());
    // Bytes 0 to 39999 are already in the file, so the first one wanted is number 40000. The range
    // is open at its end.
    EXPECT_EQ(Server.Requests[1].Range, "bytes=40000-");
    // If-Range carries the tag of the first answer. The server sends the rest with 206 if the tag
    // still fits, and otherwise the whole resource with 200.
    EXPECT_EQ(Server.Requests[1].IfRange, "\"abc\"");
    EXPECT_EQ(Server.Requests[1].Status, 206);
    // The second attempt's progress starts where the first one stopped.
    ASSERT_EQ(Progress.Ranges.size(), 2u);
    // The maximum is the full size, the 40000 bytes kept plus the 60000 still to come, not the
    // length of the second answer.
    EXPECT_EQ(Progress.Ranges[1], std::make_pair(int32_t(0), int32_t(100000)));
    ASSERT_EQ(Script->Questions.size(), 1u);
    EXPECT_EQ(Script->Questions[0].Text, "Cannot connect to the remote host " + Server.Host() +
                                             ".\rIf you aren't connected to the Internet, please connect and click Retry.");
    EXPECT_EQ(Script->Questions[0].Kind, mkError);
}

TEST_F(HttpDownload, ResourceChangedBetweenAttemptsIsFetchedWholeAgain) {
    const QByteArray Old = PatternBytes(100000, 3), New = PatternBytes(90000, 4);
    TLocalHttpsServer::TResource Res{Old, "\"old\""};
    Res.CutAfter = 40000;
    Server.Resources["/file.bin"] = Res;
    // Index counts requests from 0, so the first request gets the old body and the second finds
    // the new one. New is captured by value because the server outlives this local.
    Server.BeforeAnswer = [this, New](size_t Index) {
        if (Index == 1) Server.Resources["/file.bin"] = {New, "\"new\""};
    };
    Answer({mrRetry});
    ASSERT_TRUE(HttpDownloadFile("https", Server.Host(), "file.bin", 0, nullptr, Target));
    // The 40000 old bytes must be dropped. Appending to them, or leaving an old tail, would not
    // give these 90000 bytes.
    EXPECT_EQ(Downloaded(), New);
    ASSERT_EQ(Server.Requests.size(), 2u);
    EXPECT_EQ(Server.Requests[1].IfRange, "\"old\"");
    EXPECT_EQ(Server.Requests[1].Status, 200);
}

TEST_F(HttpDownload, BrokenTransferAbortedLeavesNoFile) {
    TLocalHttpsServer::TResource Res{PatternBytes(100000, 5), "\"x\""};
    Res.CutAfter = 40000;
    Server.Resources["/file.bin"] = Res;
    Answer({mrAbort});
    EXPECT_FALSE(HttpDownloadFile("https", Server.Host(), "file.bin", 0, nullptr, Target));
    // The 40000 bytes that did arrive must not stay behind as a file that looks complete.
    EXPECT_FALSE(FileExists(Target));
    EXPECT_EQ(Script->Questions.size(), 1u);
}

TEST_F(HttpDownload, SilentDownloadThatCannotConnectFailsAtOnceWithoutFile) {
    // Without an old file the check below would also pass for a download that never touched
    // Target.
    WriteFile(Target, "left from before");
    QElapsedTimer Clock;
    Clock.start();
    EXPECT_FALSE(HttpDownloadFile("https", "127.0.0.1:" + std::to_string(ClosedPort()), "file.bin", dfSilent, nullptr,
                                  Target));
    EXPECT_LT(Clock.elapsed(), 5000);
    EXPECT_FALSE(FileExists(Target));
    EXPECT_TRUE(Script->Questions.empty());
}

TEST_F(HttpDownload, OnlyHttpsIsFetchedAndTheCertificateIsChecked) {
    Server.Resources["/file.bin"] = {PatternBytes(1000, 6), "\"x\""};
    for (const char* Scheme : {"http", "ftp", "file"})
        EXPECT_FALSE(HttpDownloadFile(Scheme, Server.Host(), "file.bin", dfSilent, nullptr, Target)) << Scheme;
    // The server does offer the file, so an empty request list shows that the other schemes are
    // refused before anything is sent.
    EXPECT_TRUE(Server.Requests.empty());
    // A host with a path or user part smuggled in is no host.
    EXPECT_FALSE(HttpDownloadFile("https", Server.Host() + "/x", "file.bin", dfSilent, nullptr, Target));
    EXPECT_FALSE(HttpDownloadFile("https", "user@" + Server.Host(), "file.bin", dfSilent, nullptr, Target));
    // An empty scheme means https.
    EXPECT_TRUE(HttpDownloadFile("", Server.Host(), "file.bin", dfSilent, nullptr, Target));
    // Without the test's trust in the server's own certificate the download fails.
    SetHttpExtraTrustedCertificates(std::string());
    EXPECT_FALSE(HttpDownloadFile("https", Server.Host(), "file.bin", dfSilent, nullptr, Target));
    // The download with the empty scheme had filled Target, so this also shows that a failed
    // download removes an earlier file.
    EXPECT_FALSE(FileExists(Target));
}

TEST_F(HttpDownload, MissingResourceIsAFailureNotAFile) {
    EXPECT_FALSE(HttpDownloadFile("https", Server.Host(), "missing.bin", dfSilent, nullptr, Target));
    EXPECT_FALSE(FileExists(Target));
    // A 404 is final: the request is not repeated.
    ASSERT_EQ(Server.Requests.size(), 1u);
    EXPECT_EQ(Server.Requests[0].Status, 404);
}

TEST_F(HttpDownload, WorkerFinishesWithProgressOnItsBar) {
    const QByteArray Body = PatternBytes(150000, 7);
    Server.Resources["/setup.bin"] = {Body, "\"s\""};
    QProgressBar Bar;
    // The worker is declared after the bar it points to, so it is destroyed first.
    TDownloadThread Worker(Server.Host(), "setup.bin", Target, &Bar);
    Worker.StartDownload();
    ASSERT_TRUE(SpinUntil([&] { return Worker.isFinished(); }, 20000));
    // The result is not checked here. If the wait runs out, the expectations on the bar below fail
    // and show the value reached.
    SpinUntil([&] { return Bar.value() == 150000; }, 2000);   // the bar's values arrive queued
    EXPECT_TRUE(Worker.Succeeded());
    EXPECT_EQ(DownloadThreadStatus().State(), dsFinished);
    EXPECT_EQ(Downloaded(), Body);
    EXPECT_EQ(Bar.maximum(), 150000);
    EXPECT_EQ(Bar.value(), 150000);
}

TEST_F(HttpDownload, StopFromTheInterfaceEndsTheWorkerAndDeletesThePartialFile) {
    TLocalHttpsServer::TResource Res{PatternBytes(400000, 8), "\"big\""};
    // The server stalls after 40000 bytes, so the worker is surely in the middle of its transfer
    // when it is stopped.
    Res.HoldAfter = 40000;
    Server.Resources["/setup.bin"] = Res;
    TDownloadThread Worker(Server.Host(), "setup.bin", Target, nullptr);
    Worker.StartDownload();
    ASSERT_TRUE(SpinUntil([&] { return GetFileSizeByName(Target) >= 40000; }, 20000));
    QElapsedTimer Clock;
    Clock.start();
    Worker.StopAndWait();
    // The other 360000 bytes are held back, so the time limit shows that a stop breaks into a
    // waiting transfer.
    EXPECT_LT(Clock.elapsed(), 5000);
    EXPECT_FALSE(Worker.Succeeded());
    EXPECT_FALSE(FileExists(Target));
    EXPECT_TRUE(Script->Questions.empty());
}

TEST_F(HttpDownload, WorkerQuestionsAreAnsweredOnTheInterfaceThread) {
    // A worker that cannot connect asks; Abort ends it as failed.
    Answer({mrAbort});
    TDownloadThread Worker("127.0.0.1:" + std::to_string(ClosedPort()), "setup.bin", Target, nullptr);
    Worker.StartDownload();
    // This thread has to keep handling events while it waits, because the worker's question is
    // answered here.
    ASSERT_TRUE(SpinUntil([&] { return Worker.isFinished(); }, 20000));
    EXPECT_FALSE(Worker.Succeeded());
    EXPECT_EQ(DownloadThreadStatus().State(), dsFailed);
    ASSERT_EQ(Script->Questions.size(), 1u);
    EXPECT_EQ(Script->Questions[0].Buttons, ButtonBit(mbRetry) | ButtonBit(mbAbort));

    // Any question of a worker comes back with the user's answer.
    Answer({mrYes});
    // Both are written by the asking thread and read by this one, hence atomics.
    std::atomic<int> Got{0};
    std::atomic<bool> Done{false};
    std::thread Asker([&] {
        Got = AskFromAnyThread("Go on?", mkConfirmation, mbsYesNo);
        Done = true;
    });
    // Joining first would block the very thread that has to answer, and the asker would wait for
    // ever.
    SpinUntil([&] { return Done.load(); }, 10000);
    Asker.join();
    EXPECT_EQ(Got.load(), mrYes);
    // One question again, although the failed worker asked one before: Answer starts a new list.
    ASSERT_EQ(Script->Questions.size(), 1u);
    EXPECT_EQ(Script->Questions[0].Text, "Go on?");
    EXPECT_EQ(DownloadThreadStatus().State(), dsAnswered);
}

} // namespace QV_FILE_NS
} // namespace qv::test
