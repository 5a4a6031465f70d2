// The idle hook runs once when the event queue empties after events, and not
// again while the queue stays empty.
#include "platform/IdleHook.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEventLoop>
#include <QtCore/QTimer>

#include <gtest/gtest.h>

namespace qv {
namespace QV_FILE_NS {

// Runs the event loop for a while, with a timer of its own that ends it.
void RunLoopFor(int Milliseconds) {
    QEventLoop Loop;
    QTimer::singleShot(Milliseconds, &Loop, &QEventLoop::quit);
    Loop.exec();
}

TEST(IdleHook, RunsOncePerEmptiedQueue) {
    int Runs = 0;
    InstallIdleHook([&Runs] { ++Runs; });
    QCoreApplication::postEvent(QCoreApplication::instance(), new QEvent(QEvent::User));
    RunLoopFor(50);
    // The posted event, the loop's own quit timer: a few passes, never a busy
    // loop of idle calls.
    EXPECT_GE(Runs, 1);
    EXPECT_LE(Runs, 6);
    const int After = Runs;
    RemoveIdleHook();
    QCoreApplication::postEvent(QCoreApplication::instance(), new QEvent(QEvent::User));
    RunLoopFor(20);
    EXPECT_EQ(Runs, After);
}

} // namespace
} // namespace qv
