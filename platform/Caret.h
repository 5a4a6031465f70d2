#pragma once
// Our own caret: one per program, as the system caret was. A window creates it
// with a bitmap, moves, shows and hides it (hides nest: each hide needs a show),
// and destroys it when it loses the focus. The caret blinks on a timer at the
// desktop's cursor flash rate; the owning window draws it by XOR over its own
// picture while the blink phase is on, so drawing it twice removes it.
#include "platform/Gdi.h"
#include "platform/Types.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace qv {

class TSystemCaret {
public:
    TSystemCaret();
    ~TSystemCaret();
    TSystemCaret(const TSystemCaret&) = delete;
    TSystemCaret& operator=(const TSystemCaret&) = delete;

    // A new caret of the bitmap's size (or Width x Height when no bitmap is
    // given: a black bar, which XOR draws inverting). Created hidden.
    void Create(HBITMAP Bitmap, int32_t Width, int32_t Height);
    void Destroy();
    bool Exists() const { return FExists; }
    void Show();
    void Hide();
    void SetPos(TPoint Pos);
    TPoint Pos() const { return FPos; }
    TSize Size() const { return TSize{FWidth, FHeight}; }
    TRect Rect() const { return TRect{FPos.X, FPos.Y, FPos.X + FWidth, FPos.Y + FHeight}; }
    // Shown (created, not hidden); the blink phase is a separate question.
    bool Visible() const { return FExists && FHideCount == 0; }
    // Visible and in the on phase of its blink.
    bool Drawn() const { return Visible() && FPhaseOn; }
    const HBITMAP& Bitmap() const { return FBitmap; }
    // Called with the caret's rectangle whenever what is drawn changes.
    std::function<void(const TRect&)> OnInvalidate;
    // Stops (false) or restarts blinking; a stopped caret stays on.
    void SetBlinking(bool On);
    // One blink step, as the timer makes it (tests call it directly).
    void Blink();
    // XORs the caret into a 32-bit bitmap at its position minus Origin, within the bitmap.
    void DrawInto(TGdiBitmap& Target, TPoint Origin) const;

    // The blink half-period in milliseconds (the desktop's, 530 when unknown; 0: no blinking).
    static int32_t BlinkTime();

private:
    struct TTimer;
    std::unique_ptr<TTimer> FTimer;
    HBITMAP FBitmap;
    TPoint FPos{};
    int32_t FWidth = 0, FHeight = 0;
    int32_t FHideCount = 1;
    bool FExists = false;
    bool FPhaseOn = true;
    bool FBlinking = true;
    void Invalidate();
    void RestartPhase();
};

// XORs Source (32-bit) into Target at (X, Y), clipped to Target.
void XorBitmapInto(TGdiBitmap& Target, const TGdiBitmap& Source, int32_t X, int32_t Y);

} // namespace qv
