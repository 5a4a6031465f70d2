// The application object: a QApplication whose event delivery catches what
// escapes a handler, so that one failing handler never ends the program.
#include "platform/Application.h"

#include "platform/Exception.h"

#include <QApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <memory>

namespace qv {

namespace {

std::function<void(const std::exception&)> ExceptionHook;
bool Terminated = false;
std::string Title;

void DeliverException(const std::exception& Error) {
    if (dynamic_cast<const EAbort*>(&Error)) return;
    if (ExceptionHook) ExceptionHook(Error);
}

class TProgramApplication : public QApplication {
public:
    TProgramApplication(int& Argc, char** Argv) : QApplication(Argc, Argv) {}
    bool notify(QObject* Receiver, QEvent* Event) override {
        try {
            return QApplication::notify(Receiver, Event);
        } catch (const std::exception& Error) {
            DeliverException(Error);
        } catch (...) {
            DeliverException(Exception("An unknown error occurred."));
        }
        return false;
    }
};

std::unique_ptr<QApplication> OwnApplication;
// The application object once the program leaves its memory to the ending process:
// still reachable, never destroyed by the exit handlers after the windows it owns.
QApplication* LeftApplication = nullptr;

} // namespace

void LeaveApplicationToProcess() { LeftApplication = OwnApplication.release(); }

void EnsureApplication(int& Argc, char** Argv) {
    if (QCoreApplication::instance()) return;
    OwnApplication = std::make_unique<TProgramApplication>(Argc, Argv);
}

namespace {
bool LoopRunning = false;
} // namespace

int RunMessageLoop() {
    if (Terminated || !QCoreApplication::instance()) return 0;
    LoopRunning = true;
    const int Code = QCoreApplication::exec();
    LoopRunning = false;
    return Code;
}

void TerminateApplication() {
    Terminated = true;
    // Only a running loop is told to end: telling it after it ended would make
    // every later modal loop end at once, and a message of the shut-down (a
    // settings file that cannot be written) would never be seen.
    if (QCoreApplication::instance() && (LoopRunning || QThread::currentThread()->loopLevel() > 0))
        QCoreApplication::exit(0);
}

bool ModalLoopCanRun() {
    if (!QCoreApplication::instance()) return false;
    QEventLoop Loop;
    QTimer::singleShot(0, &Loop, [&Loop] { Loop.exit(1); });
    return Loop.exec() == 1;
}

bool ApplicationTerminated() { return Terminated; }

namespace {
bool ExitLeavesMemory = true;
}
bool LeaveMemoryToProcessAtExit() { return ExitLeavesMemory; }
void SetLeaveMemoryToProcessAtExit(bool On) { ExitLeavesMemory = On; }
void ResetApplicationTerminated() { Terminated = false; }

void ProcessPendingEvents() {
    if (QCoreApplication::instance()) QCoreApplication::processEvents();
}

namespace {
bool PaintWhileReadingOn = false;
std::chrono::steady_clock::time_point LastPaintWhileReading;
} // namespace

TPaintWhileReading::TPaintWhileReading(bool On) : FOn(On && !PaintWhileReadingOn) {
    if (!FOn) return;
    PaintWhileReadingOn = true;
    LastPaintWhileReading = {};
}

TPaintWhileReading::~TPaintWhileReading() {
    if (FOn) PaintWhileReadingOn = false;
}

bool PaintingWhileReading() { return PaintWhileReadingOn; }

void PaintWhileReading() {
    if (!PaintWhileReadingOn || !QCoreApplication::instance() ||
        QThread::currentThread() != QCoreApplication::instance()->thread())
        return;
    const auto Now = std::chrono::steady_clock::now();
    if (Now - LastPaintWhileReading < std::chrono::milliseconds(100)) return;
    LastPaintWhileReading = Now;
    // What stays: the window system's own events (map, expose, resize) and the
    // paint requests they post. The glib loop serves sockets whatever the flags
    // say: the instance channel holds a second start's request while this runs,
    // and an ending signal saves only whole documents before the program ends.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers |
                                    QEventLoop::X11ExcludeTimers);
}

void QueueCall(std::function<void()> Call) {
    if (!QCoreApplication::instance()) return;
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(Call), Qt::QueuedConnection);
}

void CallAfter(int Milliseconds, std::function<void()> Call) {
    if (!QCoreApplication::instance()) return;
    QTimer::singleShot(Milliseconds, QCoreApplication::instance(), std::move(Call));
}

void RunNestedLoopUntil(const std::function<bool()>& Done, int PollMilliseconds) {
    if (!QCoreApplication::instance() || Done()) return;
    QEventLoop Loop;
    QTimer Poll;
    QObject::connect(&Poll, &QTimer::timeout, &Loop, [&] {
        if (Done()) Loop.quit();
    });
    Poll.start(PollMilliseconds);
    Loop.exec();
}

void SetApplicationTitle(const std::string& Text) {
    Title = Text;
}

std::string ApplicationTitle() { return Title; }

void SetApplicationExceptionHook(std::function<void(const std::exception&)> Hook) { ExceptionHook = std::move(Hook); }
bool ApplicationExceptionHookInstalled() { return bool(ExceptionHook); }

} // namespace qv
