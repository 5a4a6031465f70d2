#pragma once
// Driving modal windows from a test: WhenShown schedules an action for the moment
// the next modal loop runs; it finds the visible top-level window of the class
// (and matching the predicate, when given), runs the action, and closes the window
// with a failure should the action have left it open, so a test never hangs.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <cstdlib>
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

// Pixels of Area (clipped to the picture) that are clearly darker than a
// window's light background: the ink of text and lines.
inline int InkPixels(const QImage& Picture, const QRect& Area) {
    const QRect Inside = Area.intersected(Picture.rect());
    int Count = 0;
    for (int Y = Inside.top(); Y <= Inside.bottom(); ++Y)
        for (int X = Inside.left(); X <= Inside.right(); ++X)
            if (qGray(Picture.pixel(X, Y)) < 110) ++Count;
    return Count;
}

// Pixels of the picture within Tolerance of Color on every channel.
inline int PixelsOfColor(const QImage& Picture, QRgb Color, int Tolerance = 8) {
    int Count = 0;
    for (int Y = 0; Y < Picture.height(); ++Y)
        for (int X = 0; X < Picture.width(); ++X) {
            const QRgb P = Picture.pixel(X, Y);
            if (std::abs(qRed(P) - qRed(Color)) <= Tolerance && std::abs(qGreen(P) - qGreen(Color)) <= Tolerance &&
                std::abs(qBlue(P) - qBlue(Color)) <= Tolerance)
                ++Count;
        }
    return Count;
}

} // namespace qv::test
