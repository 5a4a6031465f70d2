/*
 * Answers from the pinned values if there are any, otherwise from Qt's primary screen. Without a
 * GUI application or a screen, the defaults of TScreenInfo stand.
 */
#include "platform/Screen.h"

#include <QGuiApplication>
#include <QScreen>
#include <optional>

namespace qv {

namespace {
std::optional<TScreenInfo> Pinned;
}

TScreenInfo GetScreenInfo() {
    if (Pinned) return *Pinned;
    TScreenInfo Info;
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return Info;
    QScreen* S = QGuiApplication::primaryScreen();
    if (!S) return Info;
    QRect G = S->geometry();
    QRect A = S->availableGeometry();
    Info.Width = G.width();
    Info.Height = G.height();
    Info.PixelsPerInchX = qRound(S->logicalDotsPerInchX());
    Info.PixelsPerInchY = qRound(S->logicalDotsPerInchY());
    if (Info.PixelsPerInchX <= 0) Info.PixelsPerInchX = 96;
    if (Info.PixelsPerInchY <= 0) Info.PixelsPerInchY = 96;
    // The right and bottom edges are exclusive, while QRect::right() is one less. A 40 pixel panel
    // on top of 1920 x 1080 gives {0, 40, 1920, 1080}.
    Info.WorkArea = TRect{A.left(), A.top(), A.left() + A.width(), A.top() + A.height()};
    return Info;
}

void SetScreenInfoForTests(const TScreenInfo& Info) { Pinned = Info; }
void ResetScreenInfo() { Pinned.reset(); }

} // namespace qv
