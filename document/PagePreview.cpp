/*
 * Paints a miniature page or envelope into a rectangle of a bitmap. PaintPagePreview fills the
 * background, then draws an envelope or a page, the envelope winning when the request has both.
 * For a page it scales the margins to pixels and divides the text area into blocks; PreviewColumns
 * fits the section's columns into each block and leaves the bars to PreviewLineBars. Nothing is
 * kept between calls.
 */
#include "document/PagePreview.h"

#include "foundation/Colors.h"
#include "foundation/Options.h"
#include "foundation/ServiceBitmap.h"

#include <algorithm>

namespace qv {

namespace {

// Twips to pixels of the picture: the page (or envelope) width maps to the rectangle's.
int32_t PreviewScale(int64_t Twips, int64_t RectPixels, int64_t WholeTwips) {
    if (WholeTwips <= 0) return 0;
    // The product is taken in 64 bits and the quotient truncated: 1440 twips of a 12240 wide page
    // in 85 pixels give 10.
    return int32_t(Twips * RectPixels / WholeTwips);
}

// Grey bars one pixel high every two pixels; every third bar ends a paragraph and
// is six pixels shorter.
void PreviewLineBars(TServiceBitmap& Bitmap, int32_t Left, int32_t Right, int32_t Top, int32_t Bottom) {
    if (Right <= Left) return;
    int32_t Bar = 0;
    for (int32_t Y = Top; Y < Bottom; Y += 2, ++Bar) {
        // In a column narrower than six pixels the short bar becomes empty instead of ending left
        // of its start.
        const int32_t End = Bar % 3 == 2 ? std::max(Left, Right - 6) : Right;
        Bitmap.FillArea(Left, Y, End, Y + 1, PreviewBarColor);
    }
}

void PreviewEnvelope(TServiceBitmap& Bitmap, const TRect& R, const TEnvelopeOptions& E) {
    const int32_t W = R.Width(), H = R.Height();
    // Positions are ten-thousandths of the envelope: LeftPart 4000 at W = 200 starts 80 pixels in,
    // and the bars run a quarter of the width, to 130. Each line takes two pixels of height, and
    // the block is cut at the envelope's right and bottom edges.
    auto Block = [&](int32_t LeftPart, int32_t TopPart, int32_t Lines) {
        const int32_t X = R.Left + int32_t(int64_t(W) * LeftPart / 10000);
        const int32_t Y = R.Top + int32_t(int64_t(H) * TopPart / 10000);
        PreviewLineBars(Bitmap, X, std::min<int32_t>(R.Right, X + W / 4), Y, std::min<int32_t>(R.Bottom, Y + 2 * Lines));
    };
    if (!E.OmitRetAddr) Block(E.RA_Left, E.RA_Top, 3);
    Block(E.DA_Left, E.DA_Top, 4);
    // The stamp's side is an eighth of the mean of width and height: 200 by 100 gives 18.
    const int32_t Side = (W + H) / 16;
    const int32_t Right = R.Right - W / 20, Top = R.Top + H / 20;
    Bitmap.FrameBox(Right - Side, Top, Right, Top + Side, PreviewBarColor);
}

void PreviewColumns(TServiceBitmap& Bitmap, const TRect& Block, const TPagePreviewRequest& Q, int32_t TextWidthTwips) {
    TSectionFormat Format = Q.Format ? *Q.Format : DefaultSectionFormat;
    TPageParams Params = *Q.Params;
    // Columns are laid out in twips over the full text width and only then scaled to the block, so
    // a narrower block shows all of them, compressed. The width is set in a copy, leaving the
    // caller's parameters unchanged.
    Params.TextWidth = TextWidthTwips;
    const int32_t Count = std::clamp(Format.ColumnCount, 1, MaxColumns);
    for (int32_t C = 0; C < Count; ++C) {
        TColumnPosition P;
        GetColumnPosition(Format, Params, C, P);
        const int32_t L = Block.Left + PreviewScale(P.Left, Block.Width(), TextWidthTwips);
        const int32_t Rt = Block.Left + PreviewScale(int64_t(P.Left) + P.Width, Block.Width(), TextWidthTwips);
        PreviewLineBars(Bitmap, L, Rt, Block.Top, Block.Bottom);
        if (Format.LineBetween == 1 && C < Count - 1) {
            // The separator stands halfway through the space after the column; the last column
            // gets none.
            const int32_t X = Block.Left + PreviewScale(int64_t(P.Left) + P.Width + P.SpaceAfter / 2, Block.Width(),
                                                        TextWidthTwips);
            Bitmap.FillArea(X, Block.Top, X + 1, Block.Bottom, PreviewBarColor);
        }
    }
}

} // namespace

void PaintPagePreview(TServiceBitmap& Bitmap, const TPagePreviewRequest& Q) {
    const TRect& R = Q.PageRect;
    if (R.Width() <= 0 || R.Height() <= 0) return;
    Bitmap.FillRect(R, CurrentColorScheme.GetColor(crPageBackground));
    if (Q.Envelope) {
        PreviewEnvelope(Bitmap, R, *Q.Envelope);
    } else if (Q.Params && Q.Params->PageWidth > 0 && Q.Params->PageHeight > 0) {
        const TPageParams& P = *Q.Params;
        auto X = [&](int64_t T) { return PreviewScale(T, R.Width(), P.PageWidth); };
        auto Y = [&](int64_t T) { return PreviewScale(T, R.Height(), P.PageHeight); };
        const TRect Text{R.Left + X(P.LeftMargin), R.Top + Y(P.TopMargin), R.Right - X(P.RightMargin),
                         R.Bottom - Y(P.BottomMargin)};
        const int32_t TextWidthTwips = std::max(0, P.PageWidth - P.LeftMargin - P.RightMargin);
        const int32_t A = Text.Width();
        // Both widths are tested because a positive width in twips can still round to no pixels.
        if (A > 0 && TextWidthTwips > 0) {
            if (Q.TextBlocks == 2 || Q.TextBlocks == 3) {
                // With A = 100 the blocks are 22 and 76, or 22, 52 and 22 pixels; the two-pixel
                // gaps bring either row to 100. A small A can make a width negative, hence the
                // clamp to zero below.
                const int32_t Widths2[] = {A / 5 + 2, 4 * A / 5 - 4};
                const int32_t Widths3[] = {A / 5 + 2, 3 * A / 5 - 8, A / 5 + 2};
                const int32_t* Widths = Q.TextBlocks == 2 ? Widths2 : Widths3;
                int32_t Left = Text.Left;
                for (int32_t B = 0; B < Q.TextBlocks; ++B) {
                    const TRect Block{Left, Text.Top, Left + std::max(0, Widths[B]), Text.Bottom};
                    PreviewColumns(Bitmap, Block, Q, TextWidthTwips);
                    Left = Block.Right + 2;
                }
            } else {
                PreviewColumns(Bitmap, Text, Q, TextWidthTwips);
            }
        }
        if (Q.PageNumberPosition == 0 || Q.PageNumberPosition == 1) {
            const int32_t MarginTop = Q.PageNumberPosition == 0 ? R.Top : Text.Bottom;
            const int32_t MarginBottom = Q.PageNumberPosition == 0 ? Text.Top : R.Bottom;
            // The mark is two pixels wide and three high, centred in the margin's height: a top
            // margin of 10 pixels puts it on rows 4 to 6.
            const int32_t MY = (MarginTop + MarginBottom) / 2 - 1;
            const int32_t MX = Q.PageNumberAlignment == 0 ? Text.Left
                               : Q.PageNumberAlignment == 2 ? Text.Right - 2
                                                            : (Text.Left + Text.Right) / 2 - 1;
            Bitmap.FillArea(MX, MY, MX + 2, MY + 3, PreviewFrameColor);
        }
    }
    if (Q.Frame) {
        Bitmap.FrameRect(R, PreviewFrameColor);
        // The shadow lies just outside PageRect, so it needs one more pixel of bitmap to the right
        // and below.
        Bitmap.FillArea(R.Right, R.Top + 1, R.Right + 1, R.Bottom + 1, PreviewShadowColor);
        Bitmap.FillArea(R.Left + 1, R.Bottom, R.Right + 1, R.Bottom + 1, PreviewShadowColor);
    }
}

} // namespace qv
