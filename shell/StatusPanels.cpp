/*
 * Computes the status bar as plain numbers and strings, without touching a window. The caller
 * gives ComputeHiddenPanels a bit mask of shown panels with their widths, then passes the
 * resulting mask and the same widths to the rectangle and hit-test functions, so painting and
 * mouse handling agree. The zoom slider works likewise: GetZoomSliderParts turns a panel rectangle
 * and a zoom into part rectangles and track measures, which ZoomSliderPartAt and ZoomAtX read
 * back. Nothing is remembered between calls.
 */
#include "shell/StatusPanels.h"

#include "foundation/Utils.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace qv {

const std::array<const char*, StatusPanelCount> StatusPanelNames = {
    "Caret position (page and section)", "Caret position (line and column)", "Modified", "Insert/Overwrite mode",
    "Status icons", "Current language", "Spellcheck status", "Characters without spaces",
    "Characters with spaces", "Words", "File size", "Writing time", "Writing speed", "Writing target",
    "Draft View", "Draft View (wrap to window)", "Print Layout View", "Zoom slider", "Zoom"};

// Indexed by panel number, like the names above and the mask bits, so the order must follow
// TStatusPanel. A missing initialiser would still compile and leave a width of 0 here or a null
// name there.
const std::array<int32_t, StatusPanelCount> StatusPanelDesignWidths = {40, 40, 40, 20, 53, 50, 33, 30, 30, 30,
                                                                       30, 50, 50, 100, 24, 24, 24, 150, 40};

namespace {

constexpr int FirstRightPanel = spDraftView;

bool SpShown(uint32_t Shown, uint32_t Hidden, int Panel) {
    return (Shown & (1u << Panel)) && !(Hidden & (1u << Panel));
}

// Output beyond 255 characters is cut off. The arguments go to a C variadic call, so each must
// match its conversion and strings must come as char pointers.
std::string SpFormat(const char* Pattern, auto... Args) {
    char Buffer[256];
    std::snprintf(Buffer, sizeof Buffer, Pattern, Args...);
    return Buffer;
}

// Halves up, also for the negative products of the left half.
int32_t SpRoundedDiv(int64_t Numerator, int64_t Denominator) {
    if (Denominator == 0) return 0;
    if (Denominator < 0) {
        Numerator = -Numerator;
        Denominator = -Denominator;
    }
    // C++ division truncates towards zero, so negative numerators are shifted first to get a
    // floor. For -7 / 2 the floor is -8 / 2 = -4, the remainder 1 is half of 2, and the result is
    // -3.
    const int64_t Floor = (Numerator >= 0 ? Numerator : Numerator - Denominator + 1) / Denominator;
    return int32_t(2 * (Numerator - Floor * Denominator) >= Denominator ? Floor + 1 : Floor);
}

int32_t SpRoundToMultiple(int32_t Value, int32_t Step) { return SpRoundedDiv(Value, Step) * Step; }

} // namespace

bool StatusPanelPressable(int Panel) {
    return Panel >= 0 && Panel < StatusPanelCount && Panel != spStatusIcons && Panel != spWritingTime &&
           Panel != spWritingSpeed && Panel != spZoomSlider;
}

// Drops panels from the right end of the left group until the rest fits. With widths of 100,
// panels 0, 1 and 18 shown and a bar of 210, the sum is 101 + 101 + 100 = 302; hiding panel 1
// leaves 201 and the loop stops.
uint32_t ComputeHiddenPanels(uint32_t Shown, const std::array<int32_t, StatusPanelCount>& Widths, int32_t BarWidth) {
    int64_t Sum = 0;
    for (int P = 0; P < StatusPanelCount; ++P)
        if (Shown & (1u << P)) Sum += Widths[size_t(P)] + (P < 15 ? 1 : 0);
    uint32_t Hidden = 0;
    // Starting at the writing target keeps the right group out of reach, so the sum can still
    // exceed a very narrow bar at the end.
    for (int P = spWritingTarget; P >= 0 && Sum > BarWidth; --P) {
        if (!(Shown & (1u << P))) continue;
        Hidden |= 1u << P;
        Sum -= Widths[size_t(P)] + 1;
    }
    return Hidden;
}

TRect StatusPanelRect(int Panel, uint32_t Shown, uint32_t Hidden, const std::array<int32_t, StatusPanelCount>& Widths,
                      int32_t BarWidth, int32_t BarHeight) {
    // The range check must come first, since the panel number is used as a shift count.
    if (Panel < 0 || Panel >= StatusPanelCount || !SpShown(Shown, Hidden, Panel)) return TRect{};
    if (Panel < FirstRightPanel) {
        int32_t X = 0;
        for (int P = 0; P < Panel; ++P)
            if (SpShown(Shown, Hidden, P)) X += Widths[size_t(P)] + 1;
        return TRect{X, 1, X + Widths[size_t(Panel)], BarHeight};
    }
    // The right group stands together at the bar's right edge.
    int32_t Right = BarWidth;
    // Panels further right are subtracted without gaps: with the design widths and a bar of 500,
    // panel 18 spans 460 to 500 and panel 17 spans 310 to 460.
    for (int P = StatusPanelCount - 1; P > Panel; --P)
        if (SpShown(Shown, Hidden, P)) Right -= Widths[size_t(P)];
    return TRect{Right - Widths[size_t(Panel)], 1, Right, BarHeight};
}

uint8_t StatusPanelAtPoint(TPoint Point, uint32_t Shown, uint32_t Hidden,
                           const std::array<int32_t, StatusPanelCount>& Widths, int32_t BarWidth, int32_t BarHeight) {
    // On a narrow bar the left group can run under the right one; going down from the highest
    // index lets the right panel win there.
    for (int P = StatusPanelCount - 1; P >= 0; --P) {
        const TRect R = StatusPanelRect(P, Shown, Hidden, Widths, BarWidth, BarHeight);
        if (R.Right > R.Left && Point.X >= R.Left && Point.X < R.Right && Point.Y >= R.Top && Point.Y < R.Bottom)
            return uint8_t(P);
    }
    return NoStatusPanel;
}

TZoomSlider GetZoomSliderParts(const TRect& Panel, int32_t Margin, int32_t Unit, int32_t FontHeight, int32_t Zoom) {
    TZoomSlider S;
    const int32_t U = std::max(1, Unit);
    S.Unit = U;
    int32_t Size = FontHeight + 2 * U;
    // Makes Size - U even, so a middle strip U thick has equal space on both sides: 14 with a unit
    // of 1 becomes 15.
    if ((Size - U) % 2 != 0) ++Size;
    const int32_t Top = Panel.Top + (Panel.Bottom - Panel.Top - Size) / 2;
    const int32_t MinusLeft = Panel.Left + Margin;
    const int32_t PlusLeft = Panel.Right - Margin - Size;
    S.Parts[zsMinus] = TRect{MinusLeft, Top, MinusLeft + Size, Top + Size};
    S.Parts[zsPlus] = TRect{PlusLeft, Top, PlusLeft + Size, Top + Size};
    S.TrackLeft = MinusLeft + Size + 4 * U;
    const int32_t TrackRight = std::max(S.TrackLeft, PlusLeft - 4 * U);
    // A slider narrower than its buttons has a track of no width.
    S.HalfTrack = (TrackRight - S.TrackLeft) / 2;
    S.TrackY = Top + Size / 2;
    S.Parts[zsTrack] = TRect{S.TrackLeft, Top + 3 * U, TrackRight, Top + Size - 3 * U};
    const int32_t H = S.HalfTrack;
    // The halves have different scales, 10 to 100 on the left and 100 to 500 on the right, meeting
    // at offset 0. With H = 52, zoom 300 gives 52 * 200 / 400 = 26 and zoom 55 gives 26 - 52 =
    // -26. Multiplying before dividing keeps the precision.
    const int32_t Offset = Zoom >= 100 ? int32_t(int64_t(H) * (Zoom - 100) / 400) : int32_t(int64_t(H) * (Zoom - 10) / 90) - H;
    const int32_t Middle = S.TrackLeft + H + Offset;
    S.Parts[zsThumb] = TRect{Middle - 2 * U, Top, Middle + 2 * U, Top + Size};
    return S;
}

uint8_t ZoomSliderPartAt(const TZoomSlider& Slider, TPoint P) {
    // The thumb lies over the track, so testing the track first would hide the thumb from the
    // mouse.
    for (uint8_t Part : {zsPlus, zsThumb, zsTrack, zsMinus}) {
        const TRect& R = Slider.Parts[Part];
        if (P.X >= R.Left && P.X < R.Right && P.Y >= R.Top && P.Y < R.Bottom) return Part;
    }
    return zsNone;
}

int32_t ZoomAtX(const TZoomSlider& S, int32_t X) {
    const int32_t L = S.TrackLeft, H = S.HalfTrack;
    if (H <= 0) return 100;
    const int32_t D = X - L - H;
    // The snap zone reaches half a thumb's width to each side of the middle.
    if (std::abs(D) <= 2 * S.Unit) return 100;
    if (D < 0) {
        // Left of the track the product is negative and the lower bound takes over. With L = 23
        // and H = 52, X = 40 gives 1530 / 52, rounded to 29, then 39, which ends as 40.
        const int32_t Zoom = std::max(10, SpRoundedDiv(int64_t(X - L) * 90, H) + 10);
        return std::max(10, SpRoundToMultiple(Zoom, 5));
    }
    // The track's right edge is exclusive, so D + 1 is needed to reach the maximum: with H = 52
    // and an even track width the last pixel has D = 51, and 52 * 400 / 52 + 100 = 500.
    const int32_t Zoom = std::min(500, int32_t(int64_t(D + 1) * 400 / H) + 100);
    return std::min(500, SpRoundToMultiple(Zoom, 10));
}

int32_t StepZoomValue(uint8_t Part, int32_t Zoom) {
    if (Part == zsMinus) return std::max(10, Zoom - 10);
    if (Part == zsPlus) return std::min(500, Zoom + 10);
    return Zoom;
}

int32_t ProgressCells(int32_t Position, int32_t Minimum, int32_t Maximum) {
    if (Maximum == Minimum) return 0;
    // The division drops a partly filled cell: 74 in a range of 0 to 100 gives 1480 / 100 = 14.
    return int32_t(int64_t(Position) * 20 / (int64_t(Maximum) - Minimum));
}

std::string WritingTimeText(double Milliseconds) {
    const int64_t Ms = Milliseconds > 0 ? int64_t(Milliseconds) : 0;
    // Hours do not wrap at 24. 3661500 ms gives 1 hour, 61500 / 60000 = 1 minute and 1500 / 1000 =
    // 1 second, shown as 01:01:01.
    const int64_t Hours = Ms / 3600000, Minutes = Ms % 3600000 / 60000, Seconds = Ms % 60000 / 1000;
    return SpFormat("%.2lld:%.2lld:%.2lld", (long long)Hours, (long long)Minutes, (long long)Seconds);
}

std::string WritingSpeedText(double Milliseconds, int32_t TypedChars) {
    // The time limit also keeps the division away from zero. 300 characters in 90000 ms give 200
    // chars/min.
    if (Milliseconds < WritingSpeedMinimumMs || TypedChars <= 0) return std::string();
    return SpFormat("%d chars/min", int(double(TypedChars) * 60000.0 / Milliseconds));
}

std::string WritingTargetText(int32_t Progress, int32_t Amount, int32_t Unit) {
    const int32_t Shown = Progress >= Amount ? Amount : std::max(0, Progress);
    return SpFormat(Unit == 2 ? "   %d of %d words   " : "   %d of %d chars   ", int(Shown), int(Amount));
}

std::array<std::string, StatusPanelCount> StatusPanelTexts(const TStatusTextInput& In) {
    std::array<std::string, StatusPanelCount> T;
    // Without a document every text stays empty, the zoom included.
    if (!In.HasDocument) return T;
    T[spCaretPage] = In.DraftView ? SpFormat("Sec %d/%d", int(In.Section), int(In.SectionCount))
                                  : SpFormat("Page %d/%s   Sec %d/%d", int(In.Page), In.PageCount.c_str(),
                                             int(In.Section), int(In.SectionCount));
    T[spCaretLine] = In.DraftView ? SpFormat("Line %d   Col %d", int(In.Line), int(In.Column))
                                  : SpFormat("At %s  Line %d  Col %d", In.VerticalPosition.c_str(), int(In.Line),
                                             int(In.Column));
    if (In.Modified) T[spModified] = "Modified";
    T[spInsertMode] = In.Overwrite ? "Ovr" : "Ins";
    T[spLanguage] = In.Language;
    T[spCharsNoSpaces] = "Chars: " + FormatGroupedNumber(In.CharsNoSpaces);
    T[spCharsWithSpaces] = "Chars: " + FormatGroupedNumber(In.CharsWithSpaces);
    T[spWords] = "Words: " + FormatGroupedNumber(In.Words);
    if (In.FileSize >= 0) T[spFileSize] = FormatGroupedNumber(double(In.FileSize)) + " bytes";
    T[spWritingTime] = WritingTimeText(In.WritingMs);
    T[spWritingSpeed] = WritingSpeedText(In.WritingMs, In.TypedChars);
    if (In.HasTarget) T[spWritingTarget] = WritingTargetText(In.TargetProgress, In.TargetAmount, In.TargetUnit);
    T[spZoom] = std::to_string(In.Zoom) + "%";
    return T;
}

std::string StatusPanelHint(int Panel, const TStatusHintInput& In) {
    static const char* const Click = ".\r\rClick to open the dialog with detailed statistics.";
    auto Scoped = [&](const char* Noun, bool NoSelection) {
        const uint8_t Scope = NoSelection && In.CountScope == 2 ? 0 : In.CountScope;
        return std::string(Noun) + (Scope == 2 ? " in selection" : Scope == 1 ? " in selected documents" : " in document") + Click;
    };
    switch (Panel) {
    case spCaretPage:
    case spCaretLine:
        return std::string("Caret position in document.\r\rClick to go to another document location.") +
               (In.BookmarksReachable ? "\r\rRight-click to go to a bookmarked location." : "");
    case spModified: return std::string("Modified/Unmodified") + (In.Modified ? ".\r\rClick to save changes." : "");
    case spInsertMode: return "Insert/Overwrite mode.\r\rClick to toggle.";
    case spStatusIcons: {
        static const char* const Icons[] = {"Safe Copy created", "Restored from Safe Copy", "Encrypted"};
        return In.StatusIcon < 3 ? Icons[In.StatusIcon] : std::string();
    }
    case spLanguage: return "Current language.\r\rClick to change.\r\rRight-click for options.";
    case spSpelling: {
        if (In.PrintPreview) return std::string();
        static const char* const States[] = {
            "Automatic spellchecking disabled",
            "Click to start automatic spellchecking",
            "Automatic spellchecking complete. No misspelling to report",
            "Automatic spellchecking complete. Some words have no identifiable language (<none> marking)\ror belong "
            "to a language with no installed spellchecker.\r\rClick to move on to the next item",
            "Automatic spellchecking complete. Potential misspellings detected.\r\rClick to move on to the next item",
            "Automatic spellchecking in progress"};
        // The state texts carry no final full stop because it is added here; a state above 5 reads
        // as state 0.
        return std::string(States[In.SpellState < 6 ? In.SpellState : 0]) + ".\r\rRight-click for options.";
    }
    case spCharsNoSpaces: return Scoped("Number of characters (without spaces)", false);
    case spCharsWithSpaces: return Scoped("Number of characters (with spaces)", false);
    case spWords: return Scoped("Number of words", false);
    case spFileSize:
        return std::string(In.CountScope == 1 ? "Combined file size of selected documents" : "Document file size") + Click;
    case spWritingTime: return "Writing time (Hours:Minutes:Seconds).\r\rRight-click for options.";
    case spWritingSpeed:
        return std::string("Writing speed") +
               (In.SpeedShown ? "" : ".\r\rType more text to make this information available") +
               ".\r\rRight-click for options.";
    case spWritingTarget:
        return std::string("Writing target.\r\rClick to specify the amount of words or characters that you want to "
                           "add to this document.") +
               (In.TargetNegative ? "\r\rNote: after setting the writing target, you removed more text than added." : "");
    // Calling an empty std::function throws, hence the test. The command numbers do not follow the
    // panel order: 8102 belongs to the panel before the one with 8101.
    case spDraftView: return In.CommandHint ? In.CommandHint(8100) : std::string();
    case spDraftWrapView: return In.CommandHint ? In.CommandHint(8102) : std::string();
    case spPrintLayoutView: return In.CommandHint ? In.CommandHint(8101) : std::string();
    case spZoomSlider:
        switch (In.SliderPart) {
        case zsMinus: return "Zoom out";
        case zsTrack: return SpFormat("Zoom %d%%", int(In.ZoomAtMouse));
        case zsThumb: return "Zoom";
        case zsPlus: return "Zoom in";
        default: return std::string();
        }
    case spZoom: return "Zoom level.\r\rClick to open the Zoom dialog.";
    default: return std::string();
    }
}

} // namespace qv
