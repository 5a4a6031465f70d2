/*
 * Keeps one blinking caret as a small state machine: whether it exists, how many hides are
 * outstanding, and whether the blink phase is on. Changes to what is seen report a rectangle
 * through OnInvalidate, and the owner then paints with DrawInto, which draws nothing unless all
 * three agree. The timer runs just while the caret is visible and blinking.
 */
#include "platform/Caret.h"

#include <QGuiApplication>
#include <QStyleHints>
#include <QTimer>

#include <algorithm>

namespace qv {

struct TSystemCaret::TTimer {
    QTimer Timer;
};

TSystemCaret::TSystemCaret() : FTimer(std::make_unique<TTimer>()) {
    FTimer->Timer.setSingleShot(false);
    QObject::connect(&FTimer->Timer, &QTimer::timeout, [this] { Blink(); });
}

TSystemCaret::~TSystemCaret() = default;

int32_t TSystemCaret::BlinkTime() {
    if (!qobject_cast<QGuiApplication*>(QGuiApplication::instance())) return 530;
    const int Flash = QGuiApplication::styleHints()->cursorFlashTime();
    // The desktop's flash time covers one on and one off phase, so 1000 gives 500; 60 would give
    // 30 and is raised to 50.
    return Flash <= 0 ? 0 : std::max(50, Flash / 2);
}

void TSystemCaret::Create(HBITMAP Bitmap, int32_t Width, int32_t Height) {
    Destroy();
    if (Bitmap) {
        FBitmap = Bitmap->Copy();
        FWidth = FBitmap->Width();
        FHeight = FBitmap->Height();
    } else {
        FWidth = std::max(1, Width);
        FHeight = std::max(1, Height);
        FBitmap = std::make_shared<TGdiBitmap>(FWidth, FHeight, 32);
        FBitmap->Fill(0xFFFFFF);   // XOR with white inverts
    }
    FExists = true;
    FHideCount = 1;
    FPhaseOn = true;
}

void TSystemCaret::Destroy() {
    if (!FExists) return;
    if (Drawn()) Invalidate();
    FExists = false;
    FHideCount = 1;
    FTimer->Timer.stop();
    FBitmap.reset();
}

void TSystemCaret::RestartPhase() {
    FPhaseOn = true;
    const int32_t T = BlinkTime();
    if (Visible() && FBlinking && T > 0) FTimer->Timer.start(T);
    else FTimer->Timer.stop();
}

void TSystemCaret::Show() {
    // Surplus shows stop here, so the count can't go below zero and a later single Hide still
    // hides.
    if (!FExists || FHideCount == 0) return;
    if (--FHideCount == 0) {
        RestartPhase();
        Invalidate();
    }
}

void TSystemCaret::Hide() {
    if (!FExists) return;
    if (FHideCount++ == 0) {
        FTimer->Timer.stop();
        // FPhaseOn is tested instead of Drawn(), which is already false now that the count has
        // risen.
        if (FPhaseOn) Invalidate();
    }
}

void TSystemCaret::SetPos(TPoint Pos) {
    if (Pos.X == FPos.X && Pos.Y == FPos.Y) return;
    // Rect() follows FPos, so the old place must be reported before the move and the new one after
    // it.
    if (Drawn()) Invalidate();
    FPos = Pos;
    if (Visible()) {
        RestartPhase();
        Invalidate();
    }
}

void TSystemCaret::SetBlinking(bool On) {
    FBlinking = On;
    if (!Visible()) return;
    const bool WasOn = FPhaseOn;
    RestartPhase();
    if (!WasOn) Invalidate();
}

void TSystemCaret::Blink() {
    if (!Visible()) return;
    FPhaseOn = !FPhaseOn;
    Invalidate();
}

void TSystemCaret::Invalidate() {
    if (OnInvalidate) OnInvalidate(Rect());
}

void TSystemCaret::DrawInto(TGdiBitmap& Target, TPoint Origin) const {
    if (!Drawn() || !FBitmap) return;
    XorBitmapInto(Target, *FBitmap, FPos.X - Origin.X, FPos.Y - Origin.Y);
}

void XorBitmapInto(TGdiBitmap& Target, const TGdiBitmap& Source, int32_t X, int32_t Y) {
    if (Target.BitsPerPixel() != 32 || Source.BitsPerPixel() != 32) return;
    const int32_t X0 = std::max(0, X), Y0 = std::max(0, Y);
    const int32_t X1 = std::min(Target.Width(), X + Source.Width());
    const int32_t Y1 = std::min(Target.Height(), Y + Source.Height());
    if (X0 >= X1 || Y0 >= Y1) return;
    const uint8_t* SourceBits = Source.ConstBits();
    const int32_t SourceStride = Source.BytesPerLine();
    for (int32_t Row = Y0; Row < Y1; ++Row) {
        uint32_t* T = reinterpret_cast<uint32_t*>(Target.ScanLine(Row));
        const uint32_t* S = reinterpret_cast<const uint32_t*>(SourceBits + size_t(Row - Y) * size_t(SourceStride));
        // With X = -3 drawing starts at target column 0 from source column 3. The mask leaves the
        // target's top byte unchanged.
        for (int32_t Col = X0; Col < X1; ++Col) T[Col] ^= (S[Col - X] & 0x00FFFFFF);
    }
}

} // namespace qv
