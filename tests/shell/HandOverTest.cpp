// The single-instance hand-over: the message format, the receiver's answers,
// the refusals, the peer check over a real socket, and a second start of the
// built program handing its document to a receiver in this process.
#include "tests/shell/ShellTestSupport.h"

#include "platform/Application.h"
#include "platform/InstanceChannel.h"
#include "shell/Emergency.h"
#include "shell/HandOver.h"
#include "shell/Main.h"
#include "shell/MainForm.h"
#include "foundation/Constants.h"

#include <QCoreApplication>
#include <QTimer>
#include <QWidget>
#include <QProcess>
#include <QProcessEnvironment>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace qv::test {
namespace QV_FILE_NS {

// A private runtime folder for the sockets, as the desktop gives one.
class TPrivateRuntime {
public:
    // The folder is made before the variable points to it. The chmod is needed because mkdir
    // leaves the mode of an existing folder alone and lets the umask cut the mode of a new one.
    explicit TPrivateRuntime(const std::string& Folder) : FRuntime("XDG_RUNTIME_DIR", nullptr) {
        mkdir(Folder.c_str(), 0700);
        chmod(Folder.c_str(), 0700);
        FRuntime.Set(Folder.c_str());
    }

private:
    TEnvOverride FRuntime;
};

// Sends one request from another thread while this one runs the message loop
// (the receiver answers from the loop, as in the running program).
int32_t SendWhileServing(const std::string& Socket, uint8_t Code, const std::string& Text) {
    std::atomic<bool> Done{false};
    // Differs from the -1 that a failed send returns.
    int32_t Result = -2;
    std::thread Sender([&] {
        // The send blocks until the answer or its timeout of 3000 ms, so it cannot run on the
        // thread whose loop produces the answer. Result is written before Done is set.
        Result = SendInstanceMessage(Socket, Code, Text, 3000);
        Done = true;
    });
    const auto Start = std::chrono::steady_clock::now();
    // The limit of ten seconds is well above the sender's own timeout and keeps a stuck loop from
    // hanging the test.
    while (!Done && std::chrono::steady_clock::now() - Start < std::chrono::seconds(10)) {
        ProcessPendingEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Must come before the return: the thread writes to locals of this function, and destroying a
    // thread that was not joined ends the program.
    Sender.join();
    return Result;
}

// Builds a message by hand: four length bytes, lowest first, then the code byte and the text. The
// length counts the code and the text, so code 2 with "a.rtf" needs 1 + 5 = 6. It is a parameter
// of its own so that a test can announce a length that does not match the bytes.
std::string RawMessage(uint32_t Length, uint8_t Code, const std::string& Text) {
    std::string Out;
    for (int I = 0; I < 4; ++I) Out.push_back(char((Length >> (8 * I)) & 0xFF));
    Out.push_back(char(Code));
    return Out + Text;
}

TEST(InstanceMessage, DecodesOnlyBoundedValidMessages) {
    struct TCase {
        const char* Name;
        std::string Bytes;
        TInstanceDecode Expected;
    };
    // The slash and the letters make exactly InstanceTextLimit bytes, the longest text accepted;
    // one more letter is tried further down.
    const std::string LongPath = "/" + std::string(InstanceTextLimit - 1, 'a');
    // NeedMore means that a valid message may still arrive, Invalid that no further byte can help.
    // "truncated body" keeps 7 of 4 + 1 + 6 = 11 bytes and may go on. The oversized and huge
    // lengths also come with too few bytes, yet they are Invalid at once, so the receiver does not
    // wait for or collect such a body.
    const std::vector<TCase> Cases = {
        {"open", EncodeInstanceRequest(2, "/home/u/b.rtf"), TInstanceDecode::Done},
        {"question", EncodeInstanceRequest(1, ""), TInstanceDecode::Done},
        {"longest path", EncodeInstanceRequest(2, LongPath), TInstanceDecode::Done},
        {"code 7 is decoded and refused later", RawMessage(1, 7, ""), TInstanceDecode::Done},
        {"truncated length", std::string("\x05\x00", 2), TInstanceDecode::NeedMore},
        {"truncated body", EncodeInstanceRequest(2, "/a.rtf").substr(0, 7), TInstanceDecode::NeedMore},
        {"empty body", RawMessage(0, 0, "").substr(0, 4), TInstanceDecode::Invalid},
        {"oversized", RawMessage(InstanceMessageLimit + 1, 2, "/a"), TInstanceDecode::Invalid},
        {"huge length", RawMessage(0xFFFFFFFFu, 2, "/a"), TInstanceDecode::Invalid},
        {"not UTF-8", RawMessage(8, 2, "/a\xE9.rtf\xFF"), TInstanceDecode::Invalid},
        {"zero byte", RawMessage(6, 2, std::string("/a\0.r", 5)), TInstanceDecode::Invalid},
        {"open without path", RawMessage(1, 2, ""), TInstanceDecode::Invalid},
        {"relative path", RawMessage(6, 2, "a.rtf"), TInstanceDecode::Invalid},
        {"question with text", RawMessage(3, 1, "/a"), TInstanceDecode::Invalid},
        {"trailing bytes", EncodeInstanceRequest(4, "") + "x", TInstanceDecode::Invalid},
    };
    for (const TCase& C : Cases) {
        TInstanceRequest R;
        EXPECT_EQ(DecodeInstanceRequest(C.Bytes, R), C.Expected) << C.Name;
    }
    TInstanceRequest R;
    // A non-ASCII path must come back byte for byte, and the code with it.
    ASSERT_EQ(DecodeInstanceRequest(EncodeInstanceRequest(3, "/home/u/é.rtf"), R), TInstanceDecode::Done);
    EXPECT_EQ(R.Code, 3);
    EXPECT_EQ(R.Text, "/home/u/é.rtf");
    // What the channel cannot carry is not sent: the sender opens that file itself.
    EXPECT_TRUE(EncodeInstanceRequest(2, LongPath + "b").empty());
    // The byte FF does not occur in UTF-8, so encoding fails and gives an empty string.
    EXPECT_TRUE(EncodeInstanceRequest(2, "/a\xFF.rtf").empty());
}

// Fixture that calls the receiver's WMInstanceRequest directly, without a socket. The hooks read
// the flags below instead of a real window, and the window actions are logged in Calls, so a test
// sets a state and then checks both the answer and the actions.
class HandOverReceiver : public TShellFixture {
protected:
    TInstanceReceiverHooks SavedHooks;
    bool Minimized = false, Enabled = true, Terminating = false;
    std::vector<std::string> Calls;
    void SetUp() override {
        TShellFixture::SetUp();
        // Copied before H changes the same global object through its reference.
        SavedHooks = InstanceReceiverHooks();
        TInstanceReceiverHooks& H = InstanceReceiverHooks();
        H.Terminating = [this] { return Terminating; };
        H.FrameEnabled = [this] { return Enabled; };
        H.IsMinimized = [this] { return Minimized; };
        // Restore and Minimize also change the flag, so a later request sees the state that a real
        // window would have.
        H.Restore = [this] {
            Calls.push_back("restore");
            Minimized = false;
        };
        H.Minimize = [this] {
            Calls.push_back("minimize");
            Minimized = true;
        };
        H.BringToFront = [this](const std::string& Token) { Calls.push_back("front:" + Token); };
        CreateDocDispatcher();
    }
    void TearDown() override {
        // The installed hooks capture this fixture, so they must not stay behind after it is gone.
        InstanceReceiverHooks() = SavedHooks;
        TShellFixture::TearDown();
    }
};

TEST_F(HandOverReceiver, AnswersEveryCode) {
    const std::string Doc = WriteRtf("b.rtf", "Bee");
    EXPECT_EQ(WMInstanceRequest(irIsMinimized, ""), 0);
    Minimized = true;
    EXPECT_EQ(WMInstanceRequest(irIsMinimized, ""), 1);
    EXPECT_EQ(WMInstanceRequest(irComeToFront, "token-1"), 0);
    // A minimised window is restored before it is brought forward, and the token of the request is
    // passed on unchanged.
    EXPECT_EQ(Calls, (std::vector<std::string>{"restore", "front:token-1"}));
    EXPECT_EQ(WMInstanceRequest(irCanTakeDocument, ""), 1);
    EXPECT_EQ(WMInstanceRequest(irOpenDocument, Doc), 1);
    EXPECT_TRUE(DocDispatcher()->IsFileOpen(Doc));
    // A file that cannot be opened is answered with 0, which tells the sender that the document
    // was not taken.
    EXPECT_EQ(WMInstanceRequest(irOpenDocument, Scratch.File("missing.rtf")), 0);
    Calls.clear();
    // Coming to the front has cleared the flag, so the first request minimises and the second
    // finds nothing to do.
    EXPECT_EQ(WMInstanceRequest(irMinimize, ""), 0);
    EXPECT_EQ(WMInstanceRequest(irMinimize, ""), 0);
    EXPECT_EQ(Calls, std::vector<std::string>{"minimize"}) << "nothing when already minimised";
    EXPECT_EQ(WMInstanceRequest(irIsTestCopy, ""), 0);
    // Without these two switches the answer above was 0; with them this counts as a test copy.
    CommandLineArgs = {"-dls", "-dss"};
    EXPECT_EQ(WMInstanceRequest(irIsTestCopy, ""), 1);
    Calls.clear();
    Minimized = false;
    EXPECT_EQ(WMInstanceRequest(7, ""), 0);
    EXPECT_EQ(WMInstanceRequest(255, "/x"), 0);
    EXPECT_TRUE(Calls.empty()) << "codes above 6 do nothing";
}

TEST_F(HandOverReceiver, RefusesWhileBusyEndingOrPrinting) {
    // Stays set through the whole test, so irIsMinimized would normally answer 1, and a 0 below
    // shows that the receiver refused.
    Minimized = true;
    // Still starting.
    ProgramState().Starting = true;
    EXPECT_EQ(WMInstanceRequest(irCanTakeDocument, ""), 0);
    ProgramState().Starting = false;
    // A modal dialog.
    Enabled = false;
    EXPECT_EQ(WMInstanceRequest(irCanTakeDocument, ""), 0);
    Enabled = true;
    // A mouse operation in the active document.
    ASSERT_TRUE(DocDispatcher()->NewDocument("", 0, 0));
    // The new document is the last one in the dispatcher's list.
    TDoc* Active = DocDispatcher()->Documents().back();
    SetActiveDoc(Active);
    Active->RulerTracking = true;
    EXPECT_EQ(WMInstanceRequest(irCanTakeDocument, ""), 0);
    Active->RulerTracking = false;
    // Asked again without the tracking, to show that the refusal came from the mouse operation and
    // not from the open document.
    EXPECT_EQ(WMInstanceRequest(irCanTakeDocument, ""), 1);
    // The program ends: every request answers 0.
    Terminating = true;
    // The window is still minimised, so this 0 comes from the ending program and not from the
    // window's state.
    EXPECT_EQ(WMInstanceRequest(irIsMinimized, ""), 0);
    EXPECT_EQ(WMInstanceRequest(irCanTakeDocument, ""), 0);
    Terminating = false;
    // Started to print.
    CommandLineMode = 2;
    EXPECT_EQ(WMInstanceRequest(irIsMinimized, ""), 0);
    CommandLineMode = 0;
    // The emergency procedure runs.
    int32_t DuringEmergency = -1;
    // The hook set below refers to a local variable, so the old hooks have to be put back before
    // the test returns.
    TEmergencyHooks SavedEmergency = EmergencyHooks();
    EmergencyHooks().SaveWindowStateAndMinimize = [&DuringEmergency] {
        // Runs in the middle of the emergency procedure, which is the moment to be tested.
        // DuringEmergency starts at -1, so the later check for 0 also proves that this hook was
        // called.
        DuringEmergency = WMInstanceRequest(irIsMinimized, "");
        return 0;
    };
    // Answers the message of the emergency procedure, which would otherwise wait for a user.
    Answer({mrOk});
    try {
        // The exception leaves the guard's scope while a change to the document is under way.
        // Unwinding destroys the guard before the catch block calls the handler.
        TCriticalChangeGuard Change(*Active);
        throw std::runtime_error("Index out of range");
    } catch (const std::exception& Error) {
        HandleApplicationException(Error);
    }
    EmergencyHooks() = SavedEmergency;
    EXPECT_EQ(DuringEmergency, 0);
    EXPECT_EQ(WMInstanceRequest(irIsMinimized, ""), 1) << "answers again afterwards";
}

TEST_F(HandOverReceiver, RefusesAHundredthDocument) {
    // Opens one document fewer than the limit, so there is room for exactly one more. The answer
    // must change from 1 to 0 when that one is opened.
    for (int I = 0; I < MaxOpenDocuments - 1; ++I) ASSERT_TRUE(DocDispatcher()->NewDocument("", 0, 0));
    EXPECT_EQ(WMInstanceRequest(irCanTakeDocument, ""), 1) << "99 open";
    ASSERT_TRUE(DocDispatcher()->NewDocument("", 0, 0));
    EXPECT_EQ(WMInstanceRequest(irCanTakeDocument, ""), 0) << "100 open";
}

class InstanceSocket : public ::testing::Test {
protected:
    TScratchFolder Scratch;
    // Uses Scratch, so it has to be declared after it: members are built in the order of their
    // declaration.
    TPrivateRuntime Runtime{Scratch.File("run")};
    TPeerCredentials SavedCredentials = InstancePeerCredentials();
    // Tests replace the peer check with their own functions, and it is global to the process.
    void TearDown() override { InstancePeerCredentials() = SavedCredentials; }
};

TEST_F(InstanceSocket, AnswersItsUserAndDropsOthers) {
    std::vector<TInstanceRequest> Seen;
    TInstanceListener Listener([&Seen](const TInstanceRequest& R) {
        Seen.push_back(R);
        // The answer depends on the code, so 42 for code 2 shows that the handler's own return
        // value travelled back to the sender.
        return int32_t(R.Code) + 40;
    });
    ASSERT_TRUE(Listener.Listen());
    // The socket is named after the process id, in a folder below the runtime folder.
    EXPECT_EQ(Listener.SocketPath(), Scratch.File("run") + "/1.x Vellora/" + std::to_string(getpid()));
    struct stat St {};
    ASSERT_EQ(stat((Scratch.File("run") + "/1.x Vellora").c_str(), &St), 0);
    // The mask keeps the permission bits alone; the folder must be open to its owner and to nobody
    // else.
    EXPECT_EQ(St.st_mode & 0777, 0700u);

    EXPECT_EQ(SendWhileServing(Listener.SocketPath(), 2, "/home/u/a.rtf"), 42);
    ASSERT_EQ(Seen.size(), 1u);
    EXPECT_EQ(Seen[0].Text, "/home/u/a.rtf");

    // A peer of another user is dropped unanswered and never reaches the handler.
    InstancePeerCredentials() = [](intptr_t, uint32_t& Uid) {
        // Any id other than the user's own will do.
        Uid = uint32_t(getuid()) + 1;
        return true;
    };
    EXPECT_EQ(SendWhileServing(Listener.SocketPath(), 1, ""), -1);
    // A peer whose user cannot be determined is treated like a stranger. Both cases give the
    // sender -1, leave Seen at its one earlier request and raise the count of refusals to 2.
    InstancePeerCredentials() = [](intptr_t, uint32_t&) { return false; };
    EXPECT_EQ(SendWhileServing(Listener.SocketPath(), 1, ""), -1);
    EXPECT_EQ(Seen.size(), 1u);
    EXPECT_EQ(Listener.Refused(), 2);
}

// Opening a handed-over document may ask a question, whose loop runs while
// the sender gives up and goes: the listener outlives it whole and answers the
// next request.
TEST_F(InstanceSocket, ASenderGivingUpDuringTheAnswerLeavesTheListenerWhole) {
    std::atomic<bool> SenderGone{false};
    // Not atomic itself: the sender writes it before setting SenderGone, and the handler reads it
    // only after seeing that flag.
    std::chrono::steady_clock::time_point GoneAt;
    int32_t Asked = 0;
    // For a document the handler stays on the stack while its nested loop runs for 300 ms after
    // the sender left. The end of the connection is thus processed inside the call that is still
    // answering on it.
    TInstanceListener Listener([&](const TInstanceRequest& R) {
        ++Asked;
        if (R.Code == irOpenDocument)
            // The question: answered a while after the sender went.
            RunNestedLoopUntil(
                [&] { return SenderGone && std::chrono::steady_clock::now() - GoneAt > std::chrono::milliseconds(300); },
                5);
        return 1;
    });
    ASSERT_TRUE(Listener.Listen());
    std::thread Sender([&] {
        // The timeout of 300 ms passes while the handler is still busy, so the send fails with -1.
        EXPECT_EQ(SendInstanceMessage(Listener.SocketPath(), irOpenDocument, "/d/locked.rtf", 300), -1);
        GoneAt = std::chrono::steady_clock::now();
        SenderGone = true;
    });
    const auto Start = std::chrono::steady_clock::now();
    // Asked rises inside ProcessPendingEvents, and that call returns after the handler and its
    // nested loop are through. When this loop ends, the sender has therefore already given up.
    while (Asked == 0 && std::chrono::steady_clock::now() - Start < std::chrono::seconds(10)) {
        ProcessPendingEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    Sender.join();
    ASSERT_EQ(Asked, 1);
    // Lets events left over from the broken connection run before the listener is used again.
    for (int I = 0; I < 20; ++I) ProcessPendingEvents();
    // The new request is answered with the handler's 1, so the listener still accepts and serves
    // connections.
    EXPECT_EQ(SendWhileServing(Listener.SocketPath(), irCanTakeDocument, ""), 1);
}

// While the start-up reads its first file and lets the window paint, a second
// start's request waits, even where a question's loop serves the socket
// meanwhile: the handler runs once the read is over, and the sender gets its answer.
TEST_F(InstanceSocket, ARequestDuringTheStartUpReadWaitsForItsEnd) {
    int32_t Asked = 0;
    TInstanceListener Listener([&Asked](const TInstanceRequest&) {
        ++Asked;
        return 7;
    });
    ASSERT_TRUE(Listener.Listen());
    // Holds -2 until the sender is through, which the loop further down uses as its sign to go on.
    std::atomic<int32_t> Answer{-2};
    // The timeout of 10 seconds is far longer than the 800 ms of the read, so the sender is still
    // waiting when the read ends.
    std::thread Sender([&] { Answer = SendInstanceMessage(Listener.SocketPath(), irCanTakeDocument, "", 10000); });
    {
        // Marks the read as running until the end of this block.
        TPaintWhileReading Reading(true);
        const auto Start = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() - Start < std::chrono::milliseconds(800)) {
            PaintWhileReading();
            // Stands for the loop of a question: it serves the socket during the read, and still
            // the handler must not run.
            ProcessPendingEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_EQ(Asked, 0);
    }
    const auto Start = std::chrono::steady_clock::now();
    // With the read over, the ordinary loop delivers the request that was held back.
    while (Answer == -2 && std::chrono::steady_clock::now() - Start < std::chrono::seconds(10)) {
        ProcessPendingEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    Sender.join();
    // The held request is handled once, neither lost nor repeated.
    EXPECT_EQ(Asked, 1);
    EXPECT_EQ(Answer, 7);
}

// The read's own turns of the loop: a shown window is painted, timers wait for
// the loop, and a paint scope inside another does not end the outer one.
TEST(PaintWhileReading, PaintsTheWindowButHoldsTimers) {
    // Counts its paint events, which shows whether the window is drawn while the loop is not
    // running.
    struct TCounted : QWidget {
        int Paints = 0;
        void paintEvent(QPaintEvent*) override { ++Paints; }
    } Window;
    Window.resize(200, 100);
    Window.show();
    bool Fired = false;
    QTimer Timer;
    Timer.setSingleShot(true);
    QObject::connect(&Timer, &QTimer::timeout, [&Fired] { Fired = true; });
    // Due after 1 ms, long before the 400 ms of the read are over, so it would fire if timers were
    // let through.
    Timer.start(1);
    {
        TPaintWhileReading Reading(true);
        {
            TPaintWhileReading Inner(true);
        }
        // The inner scope has already ended here, and the outer one must still be in force.
        EXPECT_TRUE(PaintingWhileReading());
        const auto Start = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() - Start < std::chrono::milliseconds(400)) {
            PaintWhileReading();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_GT(Window.Paints, 0);
        EXPECT_FALSE(Fired);
    }
    EXPECT_FALSE(PaintingWhileReading());
    // Off: nothing is pumped.
    PaintWhileReading();
    EXPECT_FALSE(Fired);
    const auto Start = std::chrono::steady_clock::now();
    while (!Fired && std::chrono::steady_clock::now() - Start < std::chrono::seconds(5)) ProcessPendingEvents();
    // The timer was merely delayed: the ordinary loop still delivers it.
    EXPECT_TRUE(Fired);
}

TEST_F(InstanceSocket, RemovesSocketsOfEndedCopies) {
    const std::string Folder = InstanceSocketFolder(true);
    ASSERT_FALSE(Folder.empty());
    // A socket left by a process that is gone (a pid above the kernel's limit).
    const std::string Stale = Folder + "/999999999";
    // Binding creates the socket file and closing the descriptor does not remove it, which leaves
    // the same trace as a process that ended without cleaning up.
    const int Fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un Address{};
    Address.sun_family = AF_UNIX;
    std::snprintf(Address.sun_path, sizeof Address.sun_path, "%s", Stale.c_str());
    ASSERT_EQ(bind(Fd, reinterpret_cast<sockaddr*>(&Address), sizeof Address), 0);
    close(Fd);
    struct stat St {};
    // Proves that the file exists, so that its absence after the next call can be put down to that
    // call.
    ASSERT_EQ(lstat(Stale.c_str(), &St), 0);
    // Listing the other copies also deletes sockets whose process is gone; the stale one is
    // neither returned nor kept.
    EXPECT_TRUE(OtherInstanceSockets().empty());
    EXPECT_NE(lstat(Stale.c_str(), &St), 0);
    EXPECT_EQ(FindRunningInstance(0), "");
}

TEST_F(InstanceSocket, RefusesAFolderOthersCanEnter) {
    const std::string Folder = InstanceSocketFolder(true);
    ASSERT_FALSE(Folder.empty());
    // Group and others may now read and enter the folder. It is then refused with an empty path
    // rather than used or repaired, and a listener cannot start in it.
    chmod(Folder.c_str(), 0755);
    EXPECT_EQ(InstanceSocketFolder(true), "");
    TInstanceListener Listener([](const TInstanceRequest&) { return 0; });
    EXPECT_FALSE(Listener.Listen());
    chmod(Folder.c_str(), 0700);
}

TEST_F(InstanceSocket, PrintHandOverRestoresPrintsAndMinimisesAgain) {
    std::vector<int> Codes;
    std::vector<std::string> Texts;
    bool Minimized = true;
    // Plays a minimised running copy that accepts documents. It tracks its own state, so the
    // sender gets answers that fit the requests made before.
    TInstanceListener Receiver([&](const TInstanceRequest& R) {
        Codes.push_back(R.Code);
        // Codes 2 and 3 are the ones whose text is checked as a path; the text of other codes is
        // not recorded.
        if (R.Code >= 2 && R.Code <= 3) Texts.push_back(R.Text);
        if (R.Code == irIsMinimized) return Minimized ? 1 : 0;
        if (R.Code == irCanTakeDocument) return 1;
        if (R.Code == irComeToFront) Minimized = false;
        if (R.Code == irMinimize) Minimized = true;
        return R.Code == irOpenAndPrint ? 1 : 0;
    });
    // Another process's socket: this one's own is never a running copy.
    const std::string Socket = InstanceSocketFolder(true) + "/" + std::to_string(getppid());
    ASSERT_TRUE(Receiver.Listen(Socket));
    const std::vector<std::string> SavedArgs = CommandLineArgs;
    // As the command line gives them: the switches, the files and the mode.
    const auto HandOver = [](const std::vector<std::string>& Args) {
        // The three globals are filled before the thread starts, so the sender sees them complete.
        CommandLineArgs = Args;
        CommandLineFiles.clear();
        for (const std::string& A : Args)
            if (A[0] != '-') CommandLineFiles.push_back(A);
        CommandLineMode = CommandLineFiles.empty() ? 0 : HasCommandLineSwitch(clsPrint) ? 2 : 1;
        std::atomic<bool> Done{false};
        bool Result = false;
        // The hand-over waits for the receiver's answers, and these come from the loop of this
        // thread, so it needs a thread of its own.
        std::thread Sender([&] {
            Result = HandOverToRunningInstance();
            Done = true;
        });
        while (!Done) {
            ProcessPendingEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        Sender.join();
        return Result;
    };
    EXPECT_TRUE(HandOver({"-p", "/d/one.rtf", "/d/two.rtf"}));
    // The receiver is first asked whether it can take documents and whether it is minimised. It is
    // then brought forward, gets one print request for each of the two files in their order, and
    // is minimised again because it was so before.
    EXPECT_EQ(Codes, (std::vector<int>{irCanTakeDocument, irIsMinimized, irComeToFront, irOpenAndPrint,
                                       irOpenAndPrint, irMinimize}));
    EXPECT_EQ(Texts, (std::vector<std::string>{"/d/one.rtf", "/d/two.rtf"}));
    EXPECT_TRUE(Minimized);
    Codes.clear();
    // These three are settled without the receiver: the "-npd" switch, a project file among the
    // files, and a command line with no file. Codes stays empty, so not even the first question
    // was sent.
    EXPECT_FALSE(HandOver({"-p", "-npd", "/d/one.rtf"}));
    EXPECT_FALSE(HandOver({"/d/p.qdpr", "/d/one.rtf"}));
    EXPECT_FALSE(HandOver({"-dls"}));
    EXPECT_TRUE(Codes.empty());
    CommandLineArgs = SavedArgs;
    CommandLineFiles.clear();
    CommandLineMode = 0;
}

// The built program started as a second copy: it hands its document to the
// receiver running here (a real main window and dispatcher) and ends.
class HandOverIsolated : public TShellFixture {
protected:
    std::unique_ptr<TPrivateRuntime> Runtime;
    std::vector<TInstanceRequest> Requests;
    std::unique_ptr<TInstanceListener> Listener;
    TInstanceReceiverHooks SavedHooks;
    bool Accepting = true;

    void SetUp() override {
        TShellFixture::SetUp();
        // Must exist before the listener starts, because the socket is placed in the runtime
        // folder.
        Runtime = std::make_unique<TPrivateRuntime>(Scratch.File("run"));
        SavedHooks = InstanceReceiverHooks();
        CreateMainForm();
        CreateDocDispatcher();
        ConnectDispatcherToFrame();
        InstallInstanceHandOver();
        // Set after InstallInstanceHandOver so that the test's version is the one in force.
        // Clearing Accepting then acts like an open modal dialog.
        InstanceReceiverHooks().FrameEnabled = [this] { return Accepting; };
        // Records the request and passes it to the real receiver, so a test can check both the
        // traffic and the opened document.
        Listener = std::make_unique<TInstanceListener>([this](const TInstanceRequest& R) {
            Requests.push_back(R);
            return WMInstanceRequest(R.Code, R.Text);
        });
        ASSERT_TRUE(Listener->Listen());
    }
    void TearDown() override {
        // The listener goes first, so that no request can reach the dispatcher or the main window
        // once they are freed.
        Listener.reset();
        FreeDocDispatcher();
        FreeMainForm();
        // The FrameEnabled hook captures this fixture and must not outlive it.
        InstanceReceiverHooks() = SavedHooks;
        Runtime.reset();
        TShellFixture::TearDown();
    }
    // Runs qdx with the arguments while this process serves; its exit code, or -1.
    int RunSecondCopy(const QStringList& Arguments) {
        const QString Program = QCoreApplication::applicationDirPath() + "/qdx";
        QProcess Child;
        QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
        // The child gets the same runtime folder as the listener, which is how it finds the
        // socket. The folders for settings, state and data lie in the scratch folder, away from
        // the user's own.
        Env.insert("XDG_RUNTIME_DIR", QString::fromStdString(Scratch.File("run")));
        Env.insert("XDG_CONFIG_HOME", QString::fromStdString(Scratch.File("config")));
        Env.insert("XDG_STATE_HOME", QString::fromStdString(Scratch.File("state")));
        Env.insert("XDG_DATA_HOME", QString::fromStdString(Scratch.File("data")));
        Env.insert("QT_QPA_PLATFORM", "offscreen");
        // In a build with the address sanitizer, a leak report at exit would change the child's
        // exit code, which the tests compare with 0.
        Env.insert("ASAN_OPTIONS", "detect_leaks=0");
        // A message box of the child (no printer of that name here) is answered
        // by the program's test driver instead of waiting for a user.
        WriteFile(Scratch.File("answers.txt"), "");
        Env.insert("QV_TEST_DRIVER", QString::fromStdString(Scratch.File("answers.txt")));
        Child.setProcessEnvironment(Env);
        // Relative file names in the arguments are resolved against the scratch folder.
        Child.setWorkingDirectory(QString::fromStdString(Scratch.Path()));
        Child.start(Program, Arguments);
        if (!Child.waitForStarted(10000)) return -1;
        const auto Start = std::chrono::steady_clock::now();
        // Serves events and waits for the child in turns of 5 ms. A single long wait would block
        // this loop, and the child would get no answers to its requests.
        while (Child.state() != QProcess::NotRunning && std::chrono::steady_clock::now() - Start < std::chrono::seconds(90)) {
            ProcessPendingEvents();
            Child.waitForFinished(5);
        }
        if (Child.state() != QProcess::NotRunning) {
            // A child still running after 90 seconds is ended here, so that it does not outlive
            // the test, and counts as failed.
            Child.kill();
            Child.waitForFinished(5000);
            return -1;
        }
        // After a crash the exit code has no meaning, so that case gives -1 as well.
        return Child.exitStatus() == QProcess::NormalExit ? Child.exitCode() : -1;
    }
    bool QdxBuilt() const { return FileExists(QCoreApplication::applicationDirPath().toStdString() + "/qdx"); }
};

TEST_F(HandOverIsolated, SecondStartHandsItsDocumentOver) {
    // The program is a separate build target, so its absence skips the test instead of failing it.
    if (!QdxBuilt()) GTEST_SKIP() << "qdx is not built";
    WriteRtf("b.rtf", "Handed over");
    // A relative name: the receiver gets the full path.
    EXPECT_EQ(RunSecondCopy({"b.rtf"}), 0);
    EXPECT_TRUE(DocDispatcher()->IsFileOpen(Scratch.File("b.rtf")));
    // The question comes first and the document last; what is sent between them is not pinned
    // down, apart from the total of at least four requests.
    ASSERT_GE(Requests.size(), 4u);
    EXPECT_EQ(Requests[0].Code, irCanTakeDocument);
    EXPECT_EQ(Requests.back().Code, irOpenDocument);
    // The child was given "b.rtf" and worked out the full path from its own working directory,
    // because the receiver may run in another one.
    EXPECT_EQ(Requests.back().Text, Scratch.File("b.rtf"));
}

TEST_F(HandOverIsolated, ProjectsPrintingToAPrinterAndBusyCopiesNeverTakeOver) {
    if (!QdxBuilt()) GTEST_SKIP() << "qdx is not built";
    WriteRtf("a.rtf", "A");
    // A project file that names the document, so the child has something to open by itself.
    WriteFile(Scratch.File("p.qdpr"), "a.rtf");
    // Each child opens its files itself and ends at once ("sd").
    EXPECT_EQ(RunSecondCopy({"-dls", "-dss", "p.qdpr", "-sd"}), 0);
    EXPECT_EQ(RunSecondCopy({"-pt", "a.rtf", "printer", "-dls", "-dss", "-sd"}), 0);
    // Neither child sent even the first question, although a receiver was ready to answer.
    EXPECT_TRUE(Requests.empty());
    // From here on the question whether a document can be taken is answered with 0.
    Accepting = false;   // a modal dialog is open here
    EXPECT_EQ(RunSecondCopy({"-dls", "-dss", "a.rtf", "-sd"}), 0);
    // After the refusal the child sends nothing more, opens the file itself and still ends with 0.
    ASSERT_EQ(Requests.size(), 1u);
    EXPECT_EQ(Requests[0].Code, irCanTakeDocument);
    EXPECT_FALSE(DocDispatcher()->IsFileOpen(Scratch.File("a.rtf")));
}

} // namespace QV_FILE_NS
} // namespace qv::test
