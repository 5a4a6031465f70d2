// The caret: locating positions on laid-out lines, placing the caret and moving
// it by keys, its font and bitmap, its rectangle in document space, and scrolling
// the view so that the caret, a rectangle or a range shows.
#include "layout/Caret.h"
#include "document/SearchScope.h"

#include "document/Doc.h"
#include "document/Line.h"
#include "document/Par.h"
#include "document/TableRow.h"
#include "foundation/FontManager.h"
#include "foundation/Options.h"
#include "foundation/SharedFont.h"
#include "foundation/Units.h"
#include "layout/Box.h"
#include "layout/LineLayout.h"
#include "layout/Pagination.h"
#include "layout/ViewGeometry.h"
#include "platform/Screen.h"
#include "platform/WinApi.h"

#include <algorithm>
#include <climits>

namespace qv {

namespace {

// Switch ids the caret code reads or sets where Doc.h names them otherwise.
constexpr uint8_t CaretSwKeyboardMove = 9;
// Held on by MoveCaretByKey while it places the caret; ScrollPosToShow reads it and scrolls
// further than strictly needed.
constexpr uint8_t CaretSwContextScroll = 12;
constexpr uint8_t CaretSwFullRelayout = 34;
// While on, PlaceCaret skips UpdateCaretFont, so ComputeCaretRect works with the font metrics and
// bitmap size of the last build.
constexpr uint8_t CaretSwKeepBitmap = 38;
// Makes UpdateCaretFont take the format of the text at the caret even without a selection, instead
// of the typing format.
constexpr uint8_t CaretSwFormatFromText = 115;
// While on, PlaceCaret leaves MisspeltWordKnown as it is.
constexpr uint8_t CaretSwKeepCaretState = 141;

// The edit option "A&nticipatory scrolling" turns on the context rule for cursor keys.
constexpr uint32_t CaretEditAnticipatoryScrolling = 0x40;

// The padded border the themed window frame adds below the caret.
constexpr int32_t CaretPaddedBorder = 4;

// One set of hooks serves every document, which is why each hook takes the document as an
// argument. The function-local static is built on first use, so start-up order does not matter.
TCaretWindowHooks& CaretHooksStore() {
    static TCaretWindowHooks Hooks;
    return Hooks;
}

int32_t& SystemCaretWidthStore() {
    static int32_t Width = 2;
    return Width;
}

// Division rounded up, with 0 for a zero or negative A; B must be positive. For A = 17 and B = 4
// it gives (17 + 3) / 4 = 5.
int32_t CaretCeilDiv(int32_t A, int32_t B) { return A <= 0 ? 0 : (A + B - 1) / B; }

// Without a window or an installed HasFocus hook the answer is false, and PlaceCaret then leaves
// the system caret alone.
bool CaretHasFocus(TDoc& Doc) {
    const TCaretWindowHooks& H = CaretWindowHooks();
    return Doc.Window && H.HasFocus && H.HasFocus(Doc);
}

// The baseline of a line below its top (pixels at the zoom, without the run's
// vertical offset), as the line painter draws it.
int32_t CaretLineBaseline(TDoc& Doc, TLine& Line, int32_t& ReducedBy) {
    // ReducedBy is cleared first because only the last case, line spacing below 240, sets it.
    ReducedBy = 0;
    const TPar& P = *Line.Par;
    const int32_t Above = Line.SpaceAbove();
    const int32_t Spacing = ParAttr(P, paLineSpacing), Rule = ParAttr(P, paLineRule);
    // A drop cap's baseline lies at 80% of its box height below the space above. With a box of
    // 1000 twips and 100 above, that is 900 * 8 / 10 + 100 = 820 twips.
    if (Line.HasFlag(lfDropCap) && Line.Box)
        return Doc.TwipsToPixelsY((Line.Box->Height() - Above) * 8 / 10 + Above);
    // Negative spacing under rule 0 fixes the line height, so the baseline depends on that height
    // and not on the text: -240 puts it 192 twips below the space above.
    if (Rule == 0 && Spacing < 0) return Doc.TwipsToPixelsY(Above + (-Spacing) * 8 / 10);
    const int32_t Zoom = Doc.Zoom > 0 ? Doc.Zoom : 100;
    // Both parts are added at a zoom of 1600 and scaled down once, so the rounding happens on the
    // sum. A sum of 320 at zoom 100 gives 20 pixels.
    int32_t B = MulDiv(TwipsToZoomedPixels(Above, 1600) + Line.AboveBase, Zoom, 1600);
    // Spacing below 240 cuts the missing share off the text's height above the baseline. With
    // spacing 180 and 16 pixels above the baseline, the baseline rises by 16 * 60 / 240 = 4
    // pixels.
    if (Rule != 0 && Spacing > 0 && Spacing < 240) {
        ReducedBy = MulDiv(Doc.ZoomScale(FromLayoutUnitsByZoom(Line.TextAboveBase, &Doc)), 240 - Spacing, 240);
        B -= ReducedBy;
    }
    return B;
}

// The caret's line, when its paragraph is laid out and the line placed on a page.
TLine* CaretLineOf(TDoc& Doc, const TDocPos& Pos) {
    // The line number in a position can be stale after a new layout, so it is clamped to the lines
    // that exist now. A null result means the caret has no line to stand on.
    TPar* P = Doc.Par(Pos.Par);
    if (!P || P->Lines.empty()) return nullptr;
    const int32_t I = std::clamp(Pos.Line, 0, P->LineCount() - 1);
    TLine* L = P->Lines[size_t(I)];
    return L && L->Box ? L : nullptr;
}

// Top-left of a lines box's text area in document space.
TPoint CaretBoxOrigin(const TBox& Box) {
    TPoint P = Box.ToViewPoint(TPoint{0, 0});
    P.X += Box.PixelInsets.Left;
    P.Y += Box.PixelInsets.Top;
    return P;
}

// Looks at the last line only: a paragraph that runs over several pages counts as placed once its
// end is on a page. LocatePos uses this as its loop condition.
bool CaretParLaidOutAndPlaced(TDoc& Doc, int32_t ParIndex) {
    TPar* P = Doc.Par(ParIndex);
    if (!P || !(P->Flags & pflLinesValid) || P->Lines.empty()) return false;
    const TLine* Last = P->Lines.back();
    return Last && Last->Box && Doc.PageOfLine(Last) != UnsetInt32;
}

} // namespace

// ---------------------------------------------------------------------------
// Shared state

TCaretGeometry& CaretGeometryOf(TDoc& Doc) {
    // Created on first request and kept by the document, so the caret methods can hold this
    // reference while they call one another.
    if (!Doc.CaretGeometry) Doc.CaretGeometry = std::make_shared<TCaretGeometry>();
    return *Doc.CaretGeometry;
}

// Replaces the whole set by copy. A hook may stay empty, since the caret code tests each one
// before calling it.
void SetCaretWindowHooks(const TCaretWindowHooks& Hooks) { CaretHooksStore() = Hooks; }
const TCaretWindowHooks& CaretWindowHooks() { return CaretHooksStore(); }

int32_t SystemCaretWidth() { return SystemCaretWidthStore(); }
// Zero or a negative width falls back to 2, so the bar is at least one pixel wide.
void SetSystemCaretWidth(int32_t Width) { SystemCaretWidthStore() = Width > 0 ? Width : 2; }
// When true, BuildCaretBitmap draws the indicator dots whatever the options say, and with size 9.
bool CaretDemonstrationMode = false;

// Copies the settings by value, so BuildCaretBitmap takes its thickness, colours and indicator
// size from an argument and not from the global options.
TCaretOptions CurrentCaretOptions() {
    TCaretOptions O;
    O.Flags = Options.Edit.CaretFlags;
    O.Thickness = Options.Edit.CaretCX;
    O.Color = Options.Edit.CaretCol;
    O.OverwriteThickness = Options.Edit.CaretOvrCX;
    O.OverwriteColor = Options.Edit.CaretOvrCol;
    O.IndicatorSize = Options.Edit.CaretIndCX;
    O.IndicatorColor = Options.Edit.CaretIndCol;
    return O;
}

// A cell covered by the origin of a vertical merge above it (the origin itself,
// merged and first, is an ordinary cell for the caret).
bool IsMergedCellContinuation(TDoc& Doc, int32_t ParIndex) { return Doc.IsMergedCellContinuation(ParIndex); }

// ---------------------------------------------------------------------------
// The caret bitmap

HBITMAP SharedCaretBitmap() {
    // All documents share this bitmap. BuildCaretBitmap resizes and redraws it in place, so it
    // shows whichever caret was built last.
    static HBITMAP Bitmap = std::make_shared<TGdiBitmap>(2, 16, 32);
    return Bitmap;
}

namespace {

// Keeps just the last dot drawn, since the caret is rebuilt often but its colours and size seldom
// change.
struct TCaretDotCache {
    int64_t Key = -1;
    int32_t Size = 0;
    HBITMAP Bitmap;
};

TCaretDotCache& CaretDots() {
    static TCaretDotCache Cache;
    return Cache;
}

// The indicator dot: an ellipse drawn large and scaled down to Size x Size.
const HBITMAP& CaretDotBitmap(TColor Drawing, TColor Fill, int32_t Size) {
    TCaretDotCache& C = CaretDots();
    const int64_t Key = (int64_t(Drawing) << 32) | (int64_t(uint32_t(Size) << 24) | uint32_t(Fill & 0xFFFFFF));
    // The key holds only the low 8 bits of Size, so Size is compared separately; otherwise sizes 1
    // and 257 would match.
    if (C.Key == Key && C.Size == Size && C.Bitmap) return C.Bitmap;
    // The ellipse runs from 2 to 62 on a 64 x 64 canvas, which leaves room for the outer half of
    // the 3-pixel pen.
    HBITMAP Large = std::make_shared<TGdiBitmap>(64, 64, 32);
    Large->Fill(0);
    {
        TDeviceContext Dc;
        HBITMAP Old = Dc.SelectBitmap(Large);
        Dc.SelectPen(TPen{PS_SOLID, 3, Drawing});
        Dc.SelectBrush(SolidBrush(Fill));
        Dc.Ellipse(2, 2, 62, 62);
        // GDI may batch drawing calls, so they are flushed before the pixels are read by the
        // scaling below. The old bitmap is selected back before the device context goes away.
        Dc.Flush();
        Dc.SelectBitmap(Old);
    }
    C.Bitmap = ScaleGdiBitmap(*Large, std::max(1, Size), std::max(1, Size), true);
    C.Key = Key;
    C.Size = Size;
    return C.Bitmap;
}

// The rectangle is clipped to the bitmap, so callers may pass one that sticks out or is empty. The
// rows are written as 32-bit pixels, which the bitmap must have.
void CaretFillRect(TGdiBitmap& B, int32_t X, int32_t Y, int32_t W, int32_t H, TColor Color) {
    const uint32_t Pixel = ColorToPixel(Color);
    for (int32_t Row = std::max(0, Y); Row < std::min(B.Height(), Y + H); ++Row) {
        uint32_t* Line = reinterpret_cast<uint32_t*>(B.ScanLine(Row));
        for (int32_t Col = std::max(0, X); Col < std::min(B.Width(), X + W); ++Col) Line[Col] = Pixel;
    }
}

// Copies every pixel that falls inside the target, zero ones too, so whatever lay beneath is lost.
// BuildCaretBitmap therefore places the dots before it fills the bar.
void CaretCopyBitmap(TGdiBitmap& Target, const TGdiBitmap& Source, int32_t X, int32_t Y) {
    for (int32_t Row = 0; Row < Source.Height(); ++Row) {
        if (Y + Row < 0 || Y + Row >= Target.Height()) continue;
        uint32_t* T = reinterpret_cast<uint32_t*>(Target.ScanLine(Y + Row));
        // The row offset is counted in bytes, so it has to be added before the cast to 32-bit
        // pixels.
        const uint32_t* S =
            reinterpret_cast<const uint32_t*>(Source.ConstBits() + size_t(Row) * size_t(Source.BytesPerLine()));
        for (int32_t Col = 0; Col < Source.Width(); ++Col)
            if (X + Col >= 0 && X + Col < Target.Width()) T[X + Col] = S[Col];
    }
}

} // namespace

// Fills Out on every call but touches the shared bitmap only with cbDraw. ComputeCaretRect later
// subtracts XShift and TopDot, so that the bar and not the bitmap's corner stands at the text
// position.
void BuildCaretBitmap(const TCaretOptions& Options, const TCaretFontInfo& Font, TCaretSize& Out, uint32_t Flags) {
    const bool Overwrite = (Flags & cbOverwrite) != 0;
    int32_t W = SystemCaretWidth();
    const int32_t Thickness = Overwrite ? Options.OverwriteThickness : Options.Thickness;
    if (Thickness > 0) W = Thickness;
    const TColor Chosen = (Overwrite ? Options.OverwriteColor : Options.Color) & 0xFFFFFF;
    // The complement is drawn because XOR over a white page then yields the chosen colour: black
    // becomes 0xFFFFFF, and white XOR white is 0. White itself would become 0, the cleared
    // background, so it stays 0xFFFFFF.
    const TColor Drawing = Chosen != 0xFFFFFF ? (~Chosen & 0xFFFFFF) : 0xFFFFFF;
    const TColor IndicatorFill = ~Options.IndicatorColor & 0xFFFFFF;
    // 1. Indicator diameter: the same parity as the bar.
    int32_t A = 0;
    const bool Indicator = (Options.Flags & 1) != 0 || CaretDemonstrationMode;
    if (Indicator) {
        const int32_t Size = CaretDemonstrationMode ? 9 : Options.IndicatorSize;
        // Size 9 at 96 pixels per inch gives C = 23. A bar 2 wide is even, so A becomes 24, and
        // the bar can then be centred exactly with (24 - 2) / 2 = 11 pixels on each side.
        const int32_t C = (Size * 2 + 5) * GetScreenInfo().PixelsPerInchY / 96;
        A = C + ((C % 2) != (W % 2) ? 1 : 0);
    }
    // 2. Height.
    int32_t H = Font.Height;
    // UpdateCaretFont shrinks small capitals to 4/5; this brings the bar back to full height, for
    // example from 16 to 20.
    if (Font.SmallCaps) H = H * 100 / 80;
    H = std::max(1, H);
    // 3. Slant.
    int32_t S = 0;
    Out.Width = W;
    Out.XShift = 0;
    Out.TopDot = 0;
    if (Font.Italic) {
        // S is the number of 4-pixel bands, each one pixel further right than the one below. A
        // height of 18 gives 5 bands, and a bar 2 wide then needs 2 + 5 - 1 = 6 pixels.
        S = CaretCeilDiv(H, 4);
        Out.Width += S - 1;
        // The bar starts below the baseline and has already leaned right when it reaches it, so
        // the shift follows from the descent: 4 gives 1 + 1 = 2.
        Out.XShift = CaretCeilDiv(Font.Descent, 4) + 1;
    }
    // 4. Indicator room.
    int32_t D = 0;
    if (Indicator) {
        if (Font.Italic) {
            // A slanted bar gets room for the dots beside it, while an upright one is only widened
            // when it is narrower than a dot. D is the bar's distance from the left edge either
            // way.
            Out.Width += A + 2;
            D = CaretCeilDiv(A, 2);
        } else if (W < A) {
            Out.Width = A;
            D = (A - W) / 2;
        }
        Out.XShift += D;
        // Each dot overlaps the bar by one row. With A = 24 and H = 18 the bitmap is 18 + 46 = 64
        // high, the bar fills rows 23 to 40 and the lower dot starts at row 40.
        Out.TopDot = A - 1;
        H += 2 * A - 2;
    }
    Out.Height = H;
    if (!(Flags & cbDraw)) return;
    HBITMAP Bitmap = SharedCaretBitmap();
    // The size must be set before the fill, so that the whole new area is cleared of the previous
    // caret.
    Bitmap->SetSize(Out.Width, Out.Height);
    Bitmap->Fill(0);
    if (Indicator && A > 0) {
        const HBITMAP& Dot = CaretDotBitmap(Drawing, IndicatorFill, A);
        // The upper dot sits S pixels to the right of the lower one to follow the slant; for an
        // upright bar S is 0 and both share one column.
        const int32_t TopX = (Out.Width - A - S) / 2 + S;
        int32_t BottomX = (Out.Width - A - S) / 2;
        if (Font.Italic && (A % 2) == 1) --BottomX;
        CaretCopyBitmap(*Bitmap, *Dot, TopX, 0);
        CaretCopyBitmap(*Bitmap, *Dot, BottomX, Out.Height - A);
    }
    // H now includes the room for the dots, so the bar's own height is worked out again from the
    // font.
    const int32_t TextH = Font.SmallCaps ? std::max(1, Font.Height * 100 / 80) : std::max(1, Font.Height);
    if (!Font.Italic) {
        CaretFillRect(*Bitmap, Out.XShift, Out.TopDot, W, TextH, Drawing);
    } else {
        // Bands of 4 pixels, leaning right by one pixel every band.
        const int32_t Dots = Indicator ? A - 1 : 0;
        // Bands are filled from the bottom up and the topmost is cut to fit. Without dots, a
        // height of 18 gives bands at 14, 10, 6, 2 and -2; the last is trimmed to start at 0 with
        // 2 rows.
        for (int32_t N = 0; N < S; ++N) {
            int32_t Y = Out.Height - 4 * N - Dots - 4;
            int32_t BandH = 4;
            if (Y < Out.TopDot) {
                BandH -= Out.TopDot - Y;
                Y = Out.TopDot;
            }
            if (BandH > 0) CaretFillRect(*Bitmap, N + D, Y, W, BandH, Drawing);
        }
    }
}

// ---------------------------------------------------------------------------
// Locating and placing

void TDoc::LocatePos(TDocPos& Pos, int32_t Flags) {
    if (Pos.Par < 0 || Pos.Par >= ParCount()) return;
    // Keeps caret updates off while pages are laid out below; the guard restores the switch on
    // every return path.
    TStateSwitchGuard NoCaret(*this, dsCaretUpdates, false);
    bool First = true;
    int32_t Count = 2;
    int32_t Start = PageCount();
    // Only a document shown in a window lays itself out to place a position;
    // headless documents answer from the layout they have.
    while (Window && !CaretParLaidOutAndPlaced(*this, Pos.Par)) {
        if (First) {
            First = false;
            // Done in the first pass only. Text inside a collapsed part has to be expanded before
            // it can get lines, and since that can reduce the page count, Start is pulled back to
            // match.
            if (IsParHidden(Pos.Par)) {
                TPooledFragment F = AcquirePooledFragment();
                F->SetSingleRange(Pos.Par, 0, Pos.Par, std::max(1, ParLength(Pos.Par)));
                ExpandCollapsedIn(F.get());
                Start = std::min(Start, PageCount());
            }
            if (StoryOfPar(Pos.Par) == stHeadersFooters) {
                // Headers and footers are laid out with their pages.
                EnsureParLaidOut(Pos.Par);
                break;
            }
        }
        // All pages exist and the paragraph is still on none of them, so further pagination cannot
        // help and only its own lines are made.
        if (Switch(dsPaginationComplete) && Start >= PageCount()) {
            EnsureParLaidOut(Pos.Par);
            break;
        }
        const int32_t Before = PageCount();
        // Start and end are page indexes, both included. The batches double so that distant
        // positions take few rounds: with 10 pages it asks for 10 to 11, then, if both came, for
        // 12 to 15.
        Paginate(Start, Start + Count - 1);
        if (PageCount() <= Before && Switch(dsPaginationComplete)) {
            EnsureParLaidOut(Pos.Par);
            break;
        }
        Start = PageCount();
        // The cap keeps Count from overflowing on a very long document.
        if (Count < (1 << 20)) Count *= 2;
        if (PageCount() == Before && !CaretParLaidOutAndPlaced(*this, Pos.Par)) {
            // Nothing more could be laid out: settle for the paragraph's own lines.
            EnsureParLaidOut(Pos.Par);
            break;
        }
    }
    TPar* P = Par(Pos.Par);
    if (!P || P->Lines.empty()) {
        Pos.Line = 0;
        Pos.Page = 0;
        return;
    }
    // The offset is clamped for the lookup only; Pos.Offset stays as the caller gave it.
    const int32_t Offset = std::clamp(Pos.Offset, 0, P->Length());
    // Pos.Line comes in as a hint for the search and goes out as the line found, so callers set it
    // before the call.
    int32_t Hint = Pos.Line;
    const int32_t L = std::clamp(P->FindLine(Offset, Hint, (Flags & 1) != 0), 0, P->LineCount() - 1);
    Pos.Line = L;
    // Page 0 is also the answer for a line that is on no page, so a caller cannot tell that case
    // from the first page.
    const int32_t Page = PageOfLine(P->Lines[size_t(L)]);
    Pos.Page = Page == UnsetInt32 ? 0 : Page;
}

// Steps back one character, and from a paragraph's start to just before the mark of the one above:
// length 6 gives offset 5. At the start of the document it returns false and changes nothing. Line
// and Page are not updated, so LocatePos is needed before they are used.
bool TDoc::PrevCharPos(TDocPos& Pos) {
    if (Pos.Offset > 0) {
        --Pos.Offset;
        return true;
    }
    if (Pos.Par <= 0) return false;
    --Pos.Par;
    Pos.Offset = std::max(0, ParLength(Pos.Par) - 1);
    return true;
}

void TDoc::GetNavigableRange(TDocRange& Out) {
    Out = GetTextStoriesRange();
    // If the last paragraph is hidden, the end moves back to the end of the nearest visible one. A
    // negative result means there is none, and the range stays as it was.
    const int32_t Last = VisibleParAtOrBefore(Out.End.Par);
    if (Last >= 0 && Last != Out.End.Par) {
        Out.End.Par = Last;
        Out.End.Offset = ParLength(Last);
    }
}

void TDoc::MoveCaretTo(int32_t ParIndex, int32_t Offset, int32_t Flags, int32_t LineHint) {
    // Needs a document with at least one paragraph, as the clamp's upper bound would otherwise lie
    // below its lower one.
    ParIndex = std::clamp(ParIndex, 0, ParCount() - 1);
    if (!Window) {
        // A document without a window only keeps the position.
        MakePos(ParIndex, std::clamp(Offset, 0, std::max(0, ParLength(ParIndex) - 1)), Caret);
        Caret.Line = LineHint;
        return;
    }
    // A covered cell shows no text of its own, so the caret goes on to the next paragraph that is
    // not covered, at its start. The last paragraph ends the search.
    while (ParIndex < ParCount() - 1 && IsMergedCellContinuation(ParIndex)) {
        ++ParIndex;
        Offset = 0;
    }
    TDocPos Pos;
    MakePos(ParIndex, std::clamp(Offset, 0, ParLength(ParIndex)), Pos);
    // Set ahead of LocatePos, which reads the line as its search hint.
    Pos.Line = LineHint;
    if (Window) LocatePos(Pos, 0);
    PlaceCaret(Pos, Flags);
}

// Flags are bits: 1 returns early when nothing changed and the caret is in view, 2 lets the caret
// stay behind a break, 4 drops the selection. Apart from the step back in front of a break, Pos is
// taken as already located, so the caller runs LocatePos first.
void TDoc::PlaceCaret(const TDocPos& Pos, int32_t Flags) {
    EndSearchScope(*this, false);
    // 1. The state that belongs to the old caret.
    if (Window && !Switch(CaretSwKeepCaretState)) MisspeltWordKnown = false;
    if (!Switch(dsKeepShapeSelection) && !ShapeSelection.empty()) {
        ShapeSelection.clear();
        if (Window) ScheduleRepaint(0);
    }
    // 2. Store.
    const TDocPos Old = Caret;
    // Read before the selection may be cleared below, so that losing it counts as a change in step
    // 5.
    const bool HadSelection = HasSelection();
    const int32_t P = std::clamp(Pos.Par, 0, ParCount() - 1);
    Caret = Pos;
    Caret.Par = P;
    if (!Window) {
        // A document without a window only keeps the position.
        Caret.Offset = std::clamp(Pos.Offset, 0, std::max(0, ParLength(P) - 1));
        return;
    }
    if (!Switch(dsKeepShapeSelection)) ActiveShape = nullptr;
    if ((Flags & 4) && HasSelection()) ClearSelection(0);
    // Without a selection the caret stands before the paragraph mark at the latest.
    const int32_t Limit = HasSelection() ? ParLength(P) : std::max(0, ParLength(P) - 1);
    Caret.Offset = std::clamp(Pos.Offset, 0, Limit);
    TPar* Paragraph = Par(P);
    // 3. Drop caps: the caret at the drop cap's end shows on the second line.
    if (Paragraph && Caret.Line == 0 && Paragraph->LineCount() > 1 && Paragraph->Lines[0]->HasFlag(lfDropCap) &&
        Caret.Offset == Paragraph->Lines[0]->EndOffset())
        Caret.Line = 1;
    // 4. After a break at a line end, the caret goes in front of the break.
    if (!(Flags & 2) && Paragraph && Caret.Offset > 0 && (!HasSelection() || IsMouseOperationActive())) {
        if (TLine* L = CaretLineOf(*this, Caret)) {
            const uint8_t Before = Paragraph->CharAt(Caret.Offset - 1);
            if (Caret.Offset == L->EndOffset() && Before >= 2 && Before <= 8) {
                --Caret.Offset;
                // The offset has changed, so the line and page are looked up again.
                LocatePos(Caret, 0);
            }
        }
    }
    // 5. Update.
    const bool Unchanged = SamePos(Old, Caret) && Old.Line == Caret.Line && HadSelection == HasSelection() &&
                           !Switch(dsCaretFormatChanged);
    // The early return skips formats, bitmap, rectangle and scrolling, which is why it needs both
    // an unchanged state and a visible caret.
    if ((Flags & 1) && Unchanged && IsCaretInView()) return;
    if (!HasSelection()) {
        // The caret's paragraph and character format become the current ones, so
        // that typed text takes the format before the caret wherever the caret
        // came from.
        if (TPar* At = Par(Caret.Par)) SelectionParFormat = At->ParFormat;
        if (!Switch(dsKeepCaretFormat)) {
            SelectionCharFormat = GetCharFormatAt(Caret);
            UpdateTypingFormats(Caret, false);
            SetSwitch(dsCaretFormatChanged, false);
        }
    }
    const TCaretWindowHooks& H = CaretWindowHooks();
    const bool Focus = CaretHasFocus(*this);
    // The system caret is taken down before UpdateCaretFont redraws the shared bitmap in place,
    // and created again from the new one.
    if (Focus && H.DestroyCaret) H.DestroyCaret(*this);
    if (!Switch(CaretSwKeepBitmap)) UpdateCaretFont();
    if (Focus && H.CreateCaret) H.CreateCaret(*this);
    // The order matters: the rectangle needs the bitmap's size, scrolling needs the rectangle, and
    // the system caret's position needs the final scroll origin.
    ComputeCaretRect();
    ScrollCaretIntoView(Switch(dsOneCharacterUndone) ? ckContext : ckNearest);
    if (Focus) {
        SetSystemCaretPos();
        if (H.UpdateCaretWanted) H.UpdateCaretWanted(*this);
    }
    RequestUIUpdate();
}

// Mode 1 moves the caret and drops the selection, mode 2 moves it and keeps the selection, and
// other modes extend the selection from its anchor to Pos.
void TDoc::MoveCaretByKey(const TDocPos& Pos, int32_t Mode, int32_t Key) {
    RequestSpotlightRefresh();
    TStateSwitchGuard Moving(*this, CaretSwKeyboardMove, true);
    TDocPos Target = Pos;
    // Hidden paragraphs are skipped forwards, landing at the start of the next visible one. If
    // even the last is hidden, LocatePos expands it.
    while (Target.Par < ParCount() - 1 && IsParHidden(Target.Par)) {
        ++Target.Par;
        Target.Offset = 0;
    }
    const bool Context = Key >= 35 && Key <= 40 && (uint32_t(Options.Edit.Flags) & CaretEditAnticipatoryScrolling);
    if (Context) SetSwitch(CaretSwContextScroll, true);
    // PreferLineEnd decides, through FindLine, which line is meant when an offset is both the end
    // of one and the start of the next.
    if (Window) LocatePos(Target, CaretGeometryOf(*this).PreferLineEnd ? 1 : 0);
    if (Mode == 1) {
        PlaceCaret(Target, 5);
    } else if (Mode == 2) {
        PlaceCaret(Target, 1);
    } else {
        // The anchor is the end that stays put. Without a selection, the extension starts at the
        // present caret.
        const TDocPos Anchor = HasSelection() ? SelectionAnchor : Caret;
        SelectionAnchor = Anchor;
        TDocPos A = Anchor, B = Target;
        if (ComparePos(B, A) < 0) std::swap(A, B);
        // With the anchor in paragraph 3 and the target at the start of paragraph 5, the range
        // ends at the end of paragraph 4, so paragraph 5 is not touched.
        if (ComparePos(Target, Anchor) > 0 && Target.Offset == 0 && Target.Par > Anchor.Par) {
            // Up to the end of the paragraph before.
            B.Par = Target.Par - 1;
            B.Offset = ParLength(B.Par);
        }
        SelectRange(A.Par, A.Offset, B.Par, B.Offset, 0);
        // SelectRange was given the ends in document order, so the anchor is set again to keep the
        // direction for the next key.
        SelectionAnchor = Anchor;
        // The caret goes to the target itself, even where the range was ended a paragraph earlier.
        // If no selection came about, it returns to the anchor.
        if (HasSelection()) PlaceCaret(Target, 1);
        else PlaceCaret(Anchor, 0);
    }
    // Switched off only now, because PlaceCaret above does the scrolling that reads it.
    if (Context) SetSwitch(CaretSwContextScroll, false);
    RecordEditLocation(Caret);
}

// ---------------------------------------------------------------------------
// Font, rectangle and the system caret

void TDoc::UpdateCaretFont() {
    // Only a document shown in a window has a caret to draw.
    if (!Window) return;
    TCaretGeometry& G = CaretGeometryOf(*this);
    G.Format = HasSelection() || Switch(CaretSwFormatFromText) ? GetCharFormatAt(Caret) : TypingFormat;
    // Defaults are filled into this copy, so that G.Format keeps the real values from which
    // ComputeCaretRect reads script and offset.
    TCharFormat Key = G.Format;
    int32_t Size = Key[csSize] > 0 && Key[csSize] != UnsetInt32 ? Key[csSize] : 24;
    const bool Script = Key[csScript] == 1 || Key[csScript] == 2;
    G.SmallCaps = Key[csSmallCaps] != 0 && Key[csSmallCaps] != UnsetInt32;
    // Both reductions can apply in turn: 24 becomes 16 for a raised or lowered script, and then 12
    // with small capitals.
    if (Script) Size = Size * 2 / 3;
    if (G.SmallCaps) Size = Size * 4 / 5;
    if (Key[csScale] <= 0 || Key[csScale] == UnsetInt32) Key[csScale] = 100;
    G.Italic = Key[csItalic] != 0 && Key[csItalic] != UnsetInt32;
    G.FontHeight = 0;
    G.FontAscent = 0;
    G.FontDescent = 0;
    if (FontManagerExists()) {
        if (Key[csFont] == UnsetInt32 || !FontManager().Font(Key[csFont])) Key[csFont] = std::max(0, FontManager().TimesFont);
        TSharedFont* F = FontManager().SelectSharedFont(Key.Slots.data(), FontPixelHeight(std::max(1, Size)), ScreenDC(),
                                                        false, true);
        if (F) {
            G.FontHeight = F->Metrics.Height;
            G.FontAscent = F->Metrics.Ascent;
            G.FontDescent = F->Metrics.Descent;
        }
    }
    // Without a font manager or a usable font the metrics are estimated from the size, with 4/5
    // above the baseline: a height of 20 splits into 16 and 4.
    if (G.FontHeight <= 0) {
        G.FontHeight = std::max(1, -FontPixelHeight(Size));
        G.FontAscent = G.FontHeight * 4 / 5;
        G.FontDescent = G.FontHeight - G.FontAscent;
    }
    TCaretFontInfo Info{G.FontHeight, G.FontDescent, G.Italic, G.SmallCaps};
    uint32_t Flags = 0;
    if (Window) Flags |= cbDraw;
    if (TypingMode() == 1) Flags |= cbOverwrite;
    BuildCaretBitmap(CurrentCaretOptions(), Info, G.Size, Flags);
}

void TDoc::UpdateCaretMetrics() { ComputeCaretRect(); }

bool TDoc::ComputeCaretRect() {
    TCaretGeometry& G = CaretGeometryOf(*this);
    TLine* L = Window ? CaretLineOf(*this, Caret) : nullptr;
    // The old X and Y stay in place here, so Valid has to be checked before they are relied on.
    if (!L || !L->Box || PageOfLine(L) == UnsetInt32) {
        G.Valid = false;
        return false;
    }
    const TPoint Origin = CaretBoxOrigin(*L->Box);
    // The caret's offset can lie outside the line it is shown on, so the distance is kept within
    // the line.
    const int32_t Within = std::clamp(Caret.Offset - L->StartOffset, 0, L->Length);
    G.X = Origin.X + ZoomScale(L->OffsetToX(Within)) - G.Size.XShift;
    int32_t Reduced = 0;
    const int32_t Base = Origin.Y + TwipsToPixelsY(L->Top) + CaretLineBaseline(*this, *L, Reduced);
    int32_t Y = Base;
    const int32_t Script = G.Format[csScript] == UnsetInt32 ? 0 : G.Format[csScript];
    // Dividing by 0.65 roughly undoes the script's smaller font. An ascent of 13 raises the top by
    // 20 pixels; for a lowered script, ascent 13 and descent 4 put the top at 6 - 17 = -11 from
    // the baseline.
    if (Script == 1) Y -= MulDiv(G.FontAscent, 100, 65);
    else if (Script == 2) Y += MulDiv(G.FontDescent, 100, 65) - (G.FontAscent + G.FontDescent);
    else Y -= G.FontAscent;
    const int32_t Offset = G.Format[csOffset] == UnsetInt32 ? 0 : G.Format[csOffset];
    // A positive offset raises the caret: 3 lifts it by 60 twips.
    Y -= TwipsToPixelsY(Offset * 20);
    Y -= G.Size.TopDot;
    G.Y = Y;
    G.LineAboveBase = ZoomScale(FromLayoutUnitsByZoom(L->AboveBase, this));
    G.Valid = true;
    return true;
}

void TDoc::SetSystemCaretPos() {
    const TCaretGeometry& G = CaretGeometryOf(*this);
    const TCaretWindowHooks& H = CaretWindowHooks();
    // The geometry is in document space, so the scroll origin is subtracted to get a point in the
    // view. The position must be set again after each scroll.
    if (H.SetCaretPos) H.SetCaretPos(*this, TPoint{G.X - ScrollOrigin.X, G.Y - ScrollOrigin.Y});
}

void TDoc::XorCaret() {
    const TCaretGeometry& G = CaretGeometryOf(*this);
    const TCaretWindowHooks& H = CaretWindowHooks();
    if (H.XorCaret) H.XorCaret(*this, TPoint{G.X - ScrollOrigin.X, G.Y - ScrollOrigin.Y});
}

void TDoc::GetCaretArea(TRect& Out) {
    const TCaretGeometry& G = CaretGeometryOf(*this);
    // Leaves a margin of 14 pixels at the sides and 2 above and below: X = 100 and a width of 2
    // give 86 to 116.
    Out = TRect{G.X - 14, G.Y - 2, G.X + G.Size.Width + 14, G.Y + G.Size.Height + 2};
}

bool TDoc::IsCaretInView() {
    // A caret without a valid rectangle counts as in view, since there is nothing to scroll to.
    if (!CaretGeometryOf(*this).Valid) return true;
    TRect A;
    GetCaretArea(A);
    return A.Left >= ScrollOrigin.X && A.Top >= ScrollOrigin.Y && A.Right <= ScrollOrigin.X + ViewSize.Cx &&
           A.Bottom <= ScrollOrigin.Y + ViewSize.Cy;
}

// ---------------------------------------------------------------------------
// Scrolling into view

void TDoc::ScrollPosToShow(const TRect& Area, int32_t Kind, TPoint& Out) {
    // Only works out a scroll position; the caller does the scrolling. An axis that needs no
    // change keeps its present value.
    Out = ScrollOrigin;
    const int32_t Vw = std::max(0, ViewSize.Cx), Vh = std::max(0, ViewSize.Cy);
    const TRect View{ScrollOrigin.X, ScrollOrigin.Y, ScrollOrigin.X + Vw, ScrollOrigin.Y + Vh};
    const bool WiderLead = Kind == ckContext && FitMode != 2;
    // Horizontal.
    const int32_t AreaW = Area.Right - Area.Left, AreaH = Area.Bottom - Area.Top;
    if (Area.Left < View.Left) {
        Out.X = Area.Left - (WiderLead ? Vw / 5 : 0);
    } else if (Area.Right > View.Right) {
        // An area wider than the view cannot fit, so its left edge is shown. The same holds below
        // for the top of one that is too high.
        if (AreaW < Vw) Out.X += Area.Right - View.Right + (WiderLead ? Vw / 5 : 0);
        else Out.X = Area.Left;
    }
    // Vertical.
    if (Area.Top < View.Top) {
        Out.Y = Area.Top;
    } else if (Kind == ckMiddle || Kind == ckNearTop) {
        // The area's bottom is brought up to this line: in a view 800 high that is 400 for
        // ckMiddle, and at least 40 for ckNearTop. An area already above the line is not moved
        // down.
        int32_t Line = View.Top + (Kind == ckMiddle ? Vh / 2 : std::max(Vh / 20, AreaH));
        if (Area.Bottom > Line) Out.Y += Area.Bottom - Line;
    } else if (Area.Bottom > View.Bottom) {
        if (AreaH < Vh) Out.Y += Area.Bottom - View.Bottom;
        else Out.Y = Area.Top;
    }
    // The context rule leaves room in the direction of travel.
    if (Switch(CaretSwContextScroll) && AreaH < Vh) {
        if (Out.Y < ScrollOrigin.Y) Out.Y -= (Vh - AreaH) / 3;
        else if (Out.Y > ScrollOrigin.Y && Area.Bottom >= View.Bottom) Out.Y += (Vh - AreaH) / 3;
    }
    ClampScrollPoint(Out);
}

void TDoc::ScrollCaretIntoView(int32_t Kind) {
    if (Switch(dsKeepView) || !Window || ViewSize.Cx <= 0 || ViewSize.Cy <= 0) return;
    const TCaretGeometry& G = CaretGeometryOf(*this);
    if (!G.Valid) return;
    TRect Area;
    GetCaretArea(Area);
    const int32_t Vh = ViewSize.Cy;
    const int32_t CaretH = G.Size.Height;
    switch (Kind) {
    case ckPadded:
        Area.Top -= 2 * CaretH;
        Area.Bottom += 2 * CaretH;
        break;
    case ckSpaceAbove:
    case ckSpaceBelow: {
        const int32_t Free = std::max(0, Vh - (Area.Bottom - Area.Top));
        // Adds up to six caret heights but never more than the view has free, so the enlarged area
        // still fits.
        const int32_t Add = std::min(Free, 6 * CaretH);
        if (Kind == ckSpaceAbove) Area.Top -= Add;
        else Area.Bottom += Add;
        break;
    }
    // The area becomes exactly one view high and ends at the caret, which puts the caret at the
    // bottom edge.
    case ckAtBottom: Area.Top = Area.Bottom - Vh; break;
    default: Area.Bottom += CaretPaddedBorder + 4; break;
    }
    // Shows the upper part of a tall line along with the caret: 100 pixels above the baseline ask
    // for 110, limited to 90% of the view's height.
    const int32_t Lift = std::min(Vh * 9 / 10, G.LineAboveBase * 11 / 10);
    Area.Top = std::min(Area.Top, Area.Bottom - Lift);
    const bool Inside = Area.Left >= ScrollOrigin.X && Area.Top >= ScrollOrigin.Y &&
                        Area.Right <= ScrollOrigin.X + ViewSize.Cx && Area.Bottom <= ScrollOrigin.Y + Vh;
    // ckMiddle and ckNearTop ask for a certain place in the view, so they go on even when the area
    // already shows.
    if (Kind != ckMiddle && Kind != ckNearTop && Inside) return;
    TPoint To;
    ScrollPosToShow(Area, Kind, To);
    if (To.X == ScrollOrigin.X && To.Y == ScrollOrigin.Y) return;
    SetScrollPos(To);
    const TCaretWindowHooks& H = CaretWindowHooks();
    if (H.ViewScrolled) H.ViewScrolled(*this);
}

bool TDoc::IsRangeVisible(const TDocRange& Range) {
    // With no view there is nothing to bring into sight, so the range counts as visible.
    if (!Window || ViewSize.Cx <= 0 || ViewSize.Cy <= 0) return true;
    int32_t Last = LastVisiblePageIndex(*this);
    // Pages the view reaches may not be laid out yet. The last index is asked for again after each
    // round, and a round that adds no page ends the loop.
    while (PageCount() <= Last && !Switch(dsPaginationComplete)) {
        const int32_t Before = PageCount();
        Paginate(Before, Last);
        if (PageCount() == Before) break;
        Last = LastVisiblePageIndex(*this);
    }
    const TRect View{ScrollOrigin.X, ScrollOrigin.Y, ScrollOrigin.X + ViewSize.Cx, ScrollOrigin.Y + ViewSize.Cy};
    for (int32_t I = std::max(0, FirstVisiblePageIndex(*this)); I <= Last && I < PageCount(); ++I) {
        TPage* Page = PageAt(*this, I);
        if (!Page) continue;
        for (TLine* L : Page->CollectLines(0)) {
            if (!L || !L->Par || !L->Box) continue;
            const int32_t P = L->Par->Index;
            if (P < Range.Start.Par || P > Range.End.Par) continue;
            TDocRange LineRange;
            RangeFromOffsets(P, L->StartOffset, P, L->EndOffset(), LineRange);
            TDocRange Part;
            if (!IntersectRanges(&Part, LineRange, Range)) continue;
            const TPoint O = CaretBoxOrigin(*L->Box);
            TRect R{O.X + ZoomScale(L->OffsetToX(Part.Start.Offset - L->StartOffset)),
                    O.Y + TwipsToPixelsY(L->Top),
                    O.X + ZoomScale(L->OffsetToX(Part.End.Offset - L->StartOffset)),
                    O.Y + TwipsToPixelsY(L->Top) + L->PixelHeight()};
            const int32_t W = R.Right - R.Left, H = R.Bottom - R.Top;
            // The rectangle is shrunk so that a sliver at the edge does not count. A part 200 wide
            // and 20 high loses 10 pixels at each side and 4 at top and bottom.
            const int32_t Dx = std::min(10, W / 5), Dy = H / 5;
            R.Left += Dx;
            R.Right -= Dx;
            R.Top += Dy;
            R.Bottom -= Dy;
            // One partly visible piece is enough; the whole range need not show.
            if (R.Left < View.Right && R.Right > View.Left && R.Top < View.Bottom && R.Bottom > View.Top) return true;
        }
    }
    return false;
}

void TDoc::RelayoutAll() {
    if (!Window) {
        // Without a window there is no caret to place and nothing to paint.
        ResetLayout();
        return;
    }
    const TCaretWindowHooks& H = CaretWindowHooks();
    if (H.CancelMouseModes) H.CancelMouseModes(*this);
    InvalidateAllLines();
    TStateSwitchGuard Running(*this, CaretSwFullRelayout, true);
    ResetLayout();
    {
        // The old line and page numbers died with the layout, so the caret is located anew, which
        // also lays out the pages up to it.
        LocatePos(Caret, 0);
        // Held only while the caret is placed; the block ends before Repaint, so the switch is
        // back to its former value by then.
        TStateSwitchGuard Held(*this, dsViewChanging, true);
        PlaceCaret(Caret, 0);
    }
    RequestSpotlightRefresh();
    Repaint();
}

} // namespace qv
