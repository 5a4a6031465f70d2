/*
 * Works out, on plain page, section and numbering records, what the page dialogs show and change,
 * with no widget involved. The page functions edit a TPageParams in place, while the column
 * functions edit a working TSectionFormat. The page picture is measured by
 * PageSetupPreviewGeometry, painted off-screen and copied into the caller's canvas. Column widths
 * and gaps are derived from Params.TextWidth, so callers must bring that field up to date before
 * changing columns; the picture computes its own on a copy.
 */
#include "panels/PageSetupLogic.h"

#include "commands/Command.h"
#include "document/Doc.h"
#include "document/Lists.h"
#include "document/PagePreview.h"
#include "foundation/ServiceBitmap.h"
#include "foundation/Units.h"
#include "layout/Box.h"
#include "printing/DocPrint.h"

#include <QImage>
#include <QPainter>

#include <algorithm>

namespace qv {

bool SectionPaneDialogActive() { return (CommandManager().StateFlags & SectionPaneDialogFlag) != 0; }

void PageSetPaperRow(TPageParams& Params, int Row) {
    // Negative rows and rows from CustomPaperSize on leave the present size alone, which also
    // keeps the table index in range.
    if (Row < 0 || Row >= CustomPaperSize) return;
    const TPaperSize& P = PaperSizes[size_t(Row)];
    Params.PageWidth = P.Width;
    Params.PageHeight = P.Height;
    if (Params.Orientation == 1) std::swap(Params.PageWidth, Params.PageHeight);
}

void PageSetLandscape(TPageParams& Params, bool Landscape) {
    // Asking for the orientation already flagged changes nothing, even if the sides have the other
    // shape.
    if ((Params.Orientation == 1) == Landscape) return;
    // A portrait page of 12240 by 15840 is exchanged on its way to landscape; one flagged portrait
    // but already 15840 by 12240 keeps its sides, and so does a square one.
    if (Landscape ? Params.PageWidth < Params.PageHeight : Params.PageHeight < Params.PageWidth)
        std::swap(Params.PageWidth, Params.PageHeight);
    Params.Orientation = Landscape ? 1 : 0;
}

bool PageMarginsOutside(const TPageParams& P, const TRect& Min, bool HeadersOrFooters) {
    // A margin equal to its minimum passes, so with minimums of 0 only a negative margin is
    // outside.
    if (P.LeftMargin < Min.Left || P.TopMargin < Min.Top || P.RightMargin < Min.Right || P.BottomMargin < Min.Bottom)
        return true;
    return HeadersOrFooters && (P.HeaderDistance < Min.Top || P.FooterDistance < Min.Bottom);
}

// Margins are only ever raised. Afterwards PageMarginsOutside returns false for the same Min and
// flag, but nothing here checks that room for text remains.
void PageRaiseMargins(TPageParams& P, const TRect& Min, bool HeadersOrFooters) {
    P.LeftMargin = std::max(P.LeftMargin, Min.Left);
    P.TopMargin = std::max(P.TopMargin, Min.Top);
    P.RightMargin = std::max(P.RightMargin, Min.Right);
    P.BottomMargin = std::max(P.BottomMargin, Min.Bottom);
    if (!HeadersOrFooters) return;
    P.HeaderDistance = std::max(P.HeaderDistance, Min.Top);
    P.FooterDistance = std::max(P.FooterDistance, Min.Bottom);
}

bool DocHasHeadersOrFooters(const TDoc& Doc) {
    // Null entries are skipped, and a document without pages gives false.
    for (const TPage* Page : Doc.PageList)
        if (Page && (Page->HeaderBox || Page->FooterBox)) return true;
    return false;
}

TPageSetupServices& PageSetupServices() {
    // Built on first use and returned by reference, so a caller can put another function in place
    // of the printer query, and it stays for the rest of the run.
    static TPageSetupServices S = [] {
        TPageSetupServices D;
        D.PrinterMinMargins = [](int32_t W, int32_t H, bool Landscape) { return GetPrinterMinMargins(W, H, Landscape); };
        return D;
    }();
    return S;
}

// ---- The page picture -------------------------------------------------------

TPageSetupPreviewGeometry PageSetupPreviewGeometry(const TPageParams& Params, int32_t Width, int32_t Height,
                                                   bool WithColumns) {
    TPageSetupPreviewGeometry G;
    G.TwoPages = Params.MirrorMargins != 0 && !WithColumns;
    const int32_t N = G.TwoPages ? 2 : 1;
    // Sizes below 1 count as 1, so that a zero or negative page size cannot upset the scale.
    const int64_t PageW = std::max<int32_t>(Params.PageWidth, 1), PageH = std::max<int32_t>(Params.PageHeight, 1);
    // The picture keeps 20 pixels free in each direction, and 5 more between two facing pages.
    const int64_t RoomW = std::max<int64_t>(1, int64_t(Width) - 5 * (N - 1) - 20);
    const int64_t RoomH = std::max<int64_t>(1, int64_t(Height) - 20);
    // The tighter direction decides. A 12240 by 15840 page in a 120 by 170 box has room for 100 by
    // 150: 122 against 105 gives scale 122, a page of 100 by 129 pixels and a corner at 10, 20.
    // The division rounds down, so a page can come out a little larger than its room.
    G.Scale = int32_t(std::clamp<int64_t>(std::max(PageW * N / RoomW, PageH / RoomH), 1, INT32_MAX));
    const int32_t W = int32_t(PageW / G.Scale), H = int32_t(PageH / G.Scale);
    const int32_t AllW = G.TwoPages ? 2 * W + 5 : W;
    const int32_t Left = (Width - AllW) / 2, Top = (Height - H) / 2;
    G.First = TRect{Left, Top, Left + W, Top + H};
    if (G.TwoPages) G.Second = TRect{Left + W + 5, Top, Left + 2 * W + 5, Top + H};
    return G;
}

namespace {

// Inside and outside depend on the side of the fold: the first page is the left-hand one, so its
// inside edge is the right (2). Other codes above 2 become 2.
uint8_t PreviewNumberAlignment(uint8_t Alignment, bool SecondPage) {
    if (Alignment == 3) return SecondPage ? 0 : 2;   // inside
    if (Alignment == 4) return SecondPage ? 2 : 0;   // outside
    return std::min<uint8_t>(Alignment, 2);
}

} // namespace

void PaintPageSetupPreview(TServiceBitmap& Canvas, const TRect& Rect, const TPageParams& Given, uint8_t Flags,
                           uint8_t ApplyTo, const TPageNumberPlacement* Number, const TSectionFormat* Columns,
                           TColor Back, const TEnvelopeOptions* Envelope) {
    (void)ApplyTo;
    if (Rect.Width() <= 0 || Rect.Height() <= 0) return;
    // Mirroring and text width are changed below on this copy; the caller's record stays as it
    // was.
    TPageParams Params = Given;
    // An envelope is one sheet: never drawn as a pair of facing pages.
    if (Columns || (Flags & ppfEnvelope)) Params.MirrorMargins = 0;
    const TPageSetupPreviewGeometry G = PageSetupPreviewGeometry(Params, Rect.Width(), Rect.Height(), Columns != nullptr);
    TServiceBitmap Bitmap(Rect.Width(), Rect.Height());
    Bitmap.AllocateBits();
    Bitmap.FillArea(0, 0, Bitmap.Width, Bitmap.Height, Back);
    // Recomputed because the stored width may not match the margins being shown: 12240 with
    // margins of 1440 gives 9360.
    Params.TextWidth = std::max<int32_t>(1, Params.PageWidth - Params.LeftMargin - Params.RightMargin);
    auto Page = [&](const TRect& Where, const TPageParams& P, bool Second) {
        TPagePreviewRequest Q;
        Q.PageRect = Where;
        Q.Params = &P;
        Q.Format = Columns;
        Q.Frame = (Flags & ppfFrame) != 0;
        if ((Flags & ppfEnvelope) && Envelope) Q.Envelope = Envelope;
        if (Number && Number->Position <= 1) {
            Q.PageNumberPosition = int8_t(Number->Position);
            Q.PageNumberAlignment = PreviewNumberAlignment(Number->Alignment, Second);
        }
        PaintPagePreview(Bitmap, Q);
    };
    if (G.TwoPages) {
        // The record describes the right-hand page. With 1800 left and 1440 right, the left-hand
        // page gets 1440 and 1800, so both 1800 margins meet at the fold.
        TPageParams LeftHand = Params;
        std::swap(LeftHand.LeftMargin, LeftHand.RightMargin);
        Page(G.First, LeftHand, false);
        Page(G.Second, Params, true);
    } else {
        Page(G.First, Params, false);
    }
    // Copy the picture into the canvas, pixel by pixel within its bounds.
    uint32_t* To = Canvas.Bits();
    const uint32_t* From = Bitmap.Bits();
    if (!To || !From) return;
    for (int32_t Y = 0; Y < Bitmap.Height; ++Y) {
        const int32_t CY = Rect.Top + Y;
        // Rows and columns outside the canvas are skipped, so Rect may hang over its edges.
        if (CY < 0 || CY >= Canvas.Height) continue;
        for (int32_t X = 0; X < Bitmap.Width; ++X) {
            const int32_t CX = Rect.Left + X;
            if (CX < 0 || CX >= Canvas.Width) continue;
            To[size_t(CY) * size_t(Canvas.Width) + size_t(CX)] = From[size_t(Y) * size_t(Bitmap.Width) + size_t(X)];
        }
    }
}

// ---- Columns ------------------------------------------------------------------

TSectionFormat ColumnPatternFormat(int Pattern, int32_t TextWidth) {
    TSectionFormat F = DefaultSectionFormat;
    F.ColumnSpacing = 720;
    F.EqualColumns = 1;
    switch (Pattern) {
    case cpTwo: F.ColumnCount = 2; break;
    case cpThree: F.ColumnCount = 3; break;
    case cpLeft:
    case cpRight: {
        F.ColumnCount = 2;
        F.EqualColumns = 0;
        // For a text width of 9360 the room is 8640, split into 2880 and 5760; with the gap of 720
        // this fills the line again. A text narrower than the gap gives widths of 0.
        const int32_t Room = std::max<int32_t>(0, TextWidth - 720);
        const int32_t Narrow = Room / 3, Wide = int32_t(int64_t(Room) * 2 / 3);
        F.Columns[0].Width = Pattern == cpLeft ? Narrow : Wide;
        F.Columns[0].SpaceAfter = 720;
        F.Columns[1].Width = Pattern == cpLeft ? Wide : Narrow;
        F.Columns[1].SpaceAfter = 0;
        break;
    }
    default: F.ColumnCount = 1; break;
    }
    return F;
}

void UpdateColumnPresets(std::vector<TSectionFormat>& Presets, int32_t TextWidth) {
    if (Presets.size() < ColumnPatternCount) Presets.resize(ColumnPatternCount);
    // A column count of 0 marks an entry not filled in yet, so it gets its pattern too; other
    // equal patterns are kept.
    for (int P = 0; P < ColumnPatternCount; ++P)
        if (P == cpLeft || P == cpRight || Presets[size_t(P)].ColumnCount == 0)
            Presets[size_t(P)] = ColumnPatternFormat(P, TextWidth);
}

bool ColumnPatternMatches(const TSectionFormat& Pattern, const TSectionFormat& Work) {
    if (Pattern.ColumnCount != Work.ColumnCount || Pattern.EqualColumns != Work.EqualColumns) return false;
    // With one column the gap has no effect, so it is not compared.
    if (Pattern.EqualColumns == 1) return Pattern.ColumnCount < 2 || Pattern.ColumnSpacing == Work.ColumnSpacing;
    return SameColumnSetup(Pattern, Work);
}

void ApplyColumnPattern(TSectionFormat& Work, const TSectionFormat& Pattern) {
    // Besides the line between, the section's break kind survives, since a pattern only describes
    // columns.
    const int32_t Line = Work.LineBetween;
    const uint8_t Break = Work.BreakKind;
    Work = Pattern;
    Work.LineBetween = Line;
    Work.BreakKind = Break;
}

void SetEqualColumnEntries(TSectionFormat& Work, const TPageParams& Params) {
    // Positions are computed on a copy forced to equal columns, so Work keeps its own equal flag
    // and gap.
    TSectionFormat Equal = Work;
    Equal.EqualColumns = 1;
    if (Equal.ColumnSpacing < 0) Equal.ColumnSpacing = 720;
    const int32_t Count = std::clamp(Work.ColumnCount, 1, MaxColumns);
    for (int32_t C = 0; C < Count; ++C) {
        TColumnPosition P;
        GetColumnPosition(Equal, Params, C, P);
        Work.Columns[size_t(C)].Width = P.Width;
        Work.Columns[size_t(C)].SpaceAfter = C < Count - 1 ? P.SpaceAfter : 0;
    }
}

void ChangeColumnCount(TSectionFormat& Work, int32_t Count, const TPageParams& Params) {
    Count = std::clamp(Count, 1, MaxColumns);
    if (Count == 1) {
        ApplyColumnPattern(Work, ColumnPatternFormat(cpOne, Params.TextWidth));
        return;
    }
    const int32_t Old = Work.ColumnCount;
    Work.ColumnCount = Count;
    // The new count must already be in Work, as SetEqualColumnEntries reads it. Growing rewrites
    // all the entries in use, including widths set by hand; shrinking keeps the remaining ones.
    if (Count > Old) SetEqualColumnEntries(Work, Params);
}

void ChangeColumnWidth(TSectionFormat& Work, int32_t Column, int32_t Width, const TPageParams& Params) {
    const int32_t Count = std::clamp(Work.ColumnCount, 1, MaxColumns);
    if (Work.EqualColumns == 1) {
        if (Count > 1)
            Work.ColumnSpacing = int32_t(std::max<int64_t>(0, int64_t(Params.TextWidth) - int64_t(Width) * Count) / (Count - 1));
        return;
    }
    if (Column >= 0 && Column < Count) Work.Columns[size_t(Column)].Width = Width;
}

void ChangeColumnGap(TSectionFormat& Work, int32_t Column, int32_t Gap) {
    if (Work.EqualColumns == 1) {
        Work.ColumnSpacing = Gap;
        return;
    }
    if (Column >= 0 && Column < std::clamp(Work.ColumnCount, 1, MaxColumns)) Work.Columns[size_t(Column)].SpaceAfter = Gap;
}

// ---- Numbering ----------------------------------------------------------------

const int32_t NoteNumberFormats[6] = {0, 1, 2, 3, 4, 9};

std::string NoteNumberText(int32_t Number, int32_t Format) {
    if (Format != 9) return ListNumberText(Number, Format);
    if (Number <= 0) return {};
    static const char* const Symbols[4] = {"*", "\xE2\x80\xA0", "\xE2\x80\xA1", "\xC2\xA7"};
    const int32_t N = std::min(Number, MaxStyledNumber);
    std::string Out;
    // The four marks are used in turn, with one more repeat per round: note 6 is two daggers. The
    // repeats stop at 64.
    for (int32_t I = 0; I < (N + 3) / 4 && I < 64; ++I) Out += Symbols[(N - 1) % 4];
    return Out;
}

std::string PageNumberFormatSample(int32_t Format) {
    std::string Out;
    for (int32_t N = 1; N <= 7; ++N) Out += NumberToStyledText(N, Format) + ", ";
    return Out + "...";
}

std::string NoteNumberFormatSample(int32_t Format) {
    std::string Out;
    for (int32_t N = 1; N <= 7; ++N) Out += NoteNumberText(N, Format) + ", ";
    return Out + "...";
}

uint8_t NoteApplyToDefault(uint8_t Remembered, const std::vector<uint8_t>& Choices) {
    auto Has = [&](uint8_t C) { return std::find(Choices.begin(), Choices.end(), C) != Choices.end(); };
    // These two scopes depend on the caret or selection of the moment, so they are not carried
    // over. Any other code comes back without being looked up in Choices.
    if (Remembered == atThisPointForward || Remembered == atSelectedText)
        Remembered = Has(atSelectedSections) ? uint8_t(atSelectedSections) : uint8_t(atWholeDocument);
    return Remembered;
}

} // namespace qv
