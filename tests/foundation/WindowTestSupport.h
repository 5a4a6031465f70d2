#pragma once
// Driving modal windows from a test: WhenShown schedules an action for the moment
// the next modal loop runs; it finds the visible top-level window of the class
// (and matching the predicate, when given), runs the action, and closes the window
// with a failure should the action have left it open, so a test never hangs.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <string>

namespace qv::test {

template <class TWindow>
void WhenShown(std::function<void(TWindow*)> Act, std::function<bool(TWindow*)> Match = nullptr) {
    QTimer::singleShot(0, [Act, Match] {
        TWindow* Found = nullptr;
        for (QWidget* Widget : QApplication::topLevelWidgets()) {
            auto* Window = dynamic_cast<TWindow*>(Widget);
            if (Window && Window->isVisible() && (!Match || Match(Window))) Found = Window;
        }
        if (!Found) {
            ADD_FAILURE() << "the expected window was not shown";
            if (QWidget* Modal = QApplication::activeModalWidget()) Modal->close();
            return;
        }
        QPointer<TWindow> Guard(Found);
        Act(Found);
        QTimer::singleShot(0, [Guard] {
            if (Guard && Guard->isVisible()) {
                ADD_FAILURE() << "the window stayed open";
                Guard->hide();
            }
        });
    });
}

// Where screenshots of tests go: a folder in the build tree.
inline QString ScreenshotPath(const char* Name) {
    QDir Folder(QCoreApplication::applicationDirPath());
    Folder.mkpath(QStringLiteral("screenshots"));
    return Folder.filePath(QStringLiteral("screenshots/") + QLatin1String(Name));
}

} // namespace qv::test
