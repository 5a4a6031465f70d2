// The toolbar manager's painter of owner-drawn menu items: the text-wrapping
// and picture-position items of the picture layout menu, its heading and its
// separators. The grid popup (commands/GridMenuWindow.h) hands each item its cell.
#include "commands/GridMenuWindow.h"
#include "commands/Menus.h"
#include "commands/ToolbarManager.h"
#include "commands/ToolbarSettings.h"
#include "foundation/InterfaceColors.h"
#include "foundation/Pictures.h"
#include "foundation/ServiceBitmap.h"
#include "platform/Locale.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <vector>

namespace qv {

namespace {

// Both tag ranges are inclusive, and a tag minus the first of its range is an array index: 0 to 6
// for the wrapping items, 0 to 8 for the position items.
constexpr int32_t WrapFirst = 15081, WrapLast = 15087, PositionFirst = 15097, PositionLast = 15105;
constexpr int32_t WrappingHeading = 150204;
// The wrapping pictures of the items 15081-15087, in item order.
constexpr int WrapPictureOfItem[7] = {0, 1, 4, 5, 6, 2, 3};

QColor Q(TColor C) { return QColor(GetRValue(C), GetGValue(C), GetBValue(C)); }

// Returns a borrowed pointer, null for a tag outside both ranges, so callers test for null as well
// as for an empty picture. Wrapping tags go through the order table: 15083 gives index 2, which
// selects preview 4. Position tags index their previews directly.
const TDib* PictureOf(const TMenuItem& Item) {
    if (Item.Tag >= WrapFirst && Item.Tag <= WrapLast) return WrapPreviews[size_t(WrapPictureOfItem[Item.Tag - WrapFirst])].get();
    if (Item.Tag >= PositionFirst && Item.Tag <= PositionLast) return PositionPreviews[size_t(Item.Tag - PositionFirst)].get();
    return nullptr;
}

QImage ImageOf(const TDib& Dib) {
    // Format_RGB32 needs four bytes a pixel, so other depths are converted before the bits are
    // wrapped.
    const TDib Rgb = Dib.BitsPerPixel == 32 ? Dib : Dib.Converted(32);
    // This QImage constructor borrows the buffer without owning it. The copy() gives the result
    // its own pixels before Rgb is destroyed on return.
    return QImage(Rgb.Bits.data(), Rgb.Width, Rgb.Height, Rgb.Stride(), QImage::Format_RGB32).copy();
}

// Falls back to the nominal preview size when the picture is missing or empty, so measuring and
// framing still work without it. A tag in neither range gets the wrapping size, as PictureOf
// returns null for it.
QSize PictureSize(const TMenuItem& Item) {
    if (Item.Tag >= PositionFirst && Item.Tag <= PositionLast) {
        const TDib* P = PictureOf(Item);
        return P && !P->Empty() ? QSize(P->Width, P->Height) : QSize(PositionPreviewWidth, PositionPreviewHeight);
    }
    const TDib* P = PictureOf(Item);
    return P && !P->Empty() ? QSize(P->Width, P->Height) : QSize(WrapPreviewSize, WrapPreviewSize);
}

// Drops everything from the tab on, then removes the ampersands. Without a tab, find gives npos
// and substr keeps the whole text. MeasureItem uses the same result, so the measured and drawn
// texts agree.
QString Caption(const TMenuItem& Item) {
    std::string Text = Item.Caption.substr(0, Item.Caption.find('\t'));
    Text.erase(std::remove(Text.begin(), Text.end(), '&'), Text.end());
    return QString::fromStdU16String(Cp1252ToWide(Text));
}

// Canvas must point to a TMenuItemCanvas. An item that matches none of the branches gets its
// background and nothing more.
void DrawItem(TMenuItem& Item, void* Canvas) {
    auto* C = static_cast<TMenuItemCanvas*>(Canvas);
    if (!C || !C->Painter) return;
    QPainter& P = *C->Painter;
    const QRect R(C->Rect.Left, C->Rect.Top, C->Rect.Width(), C->Rect.Height());
    const TInterfaceColors& Colors = InterfaceColors();
    // The clip, pen and font changed below are undone by the restore at the end, so the next item
    // finds the painter as it was.
    P.save();
    P.setClipRect(R);
    P.fillRect(R, C->Selected ? Q(Colors.Gui[4]) : Q(Colors.MenuBackground));
    const int U3 = ToolbarDpi(3);
    // The heading is recognised by its tag, even if the item also counts as a separator, so it is
    // kept out of this branch.
    if (Item.IsSeparator() && Item.Tag != WrappingHeading) {
        P.setPen(Q(Colors.Gui[7]));
        P.drawLine(R.left() + 2, R.center().y(), R.right() - 2, R.center().y());
    } else if (Item.Tag == WrappingHeading) {
        // The band stops U3 above the cell's bottom and leaves a strip of menu background below
        // the heading. The text uses the same reduced height to stay centred in the band.
        P.fillRect(R.adjusted(0, 0, 0, -U3), QColor(191, 205, 219));
        QFont Bold = P.font();
        Bold.setBold(true);
        P.setFont(Bold);
        P.setPen(QColor(67, 78, 84));
        P.drawText(R.adjusted(ToolbarDpi(10), 0, 0, -U3), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Wrapping style"));
    } else if ((Item.Tag >= WrapFirst && Item.Tag <= WrapLast) || (Item.Tag >= PositionFirst && Item.Tag <= PositionLast)) {
        const TDib* Picture = PictureOf(Item);
        const QSize Size = PictureSize(Item);
        // One bound is enough here: the branch has admitted tags of the two ranges only, and the
        // wrapping range lies below PositionFirst.
        const bool Position = Item.Tag >= PositionFirst;
        const QPoint At = Position ? QPoint(R.center().x() - Size.width() / 2, R.center().y() - Size.height() / 2)
                                   : QPoint(R.left() + U3, R.center().y() - Size.height() / 2);
        if (Picture && !Picture->Empty()) P.drawImage(At, ImageOf(*Picture));
        // With a one-pixel pen, drawRect paints its right and bottom lines one pixel beyond the
        // rectangle. A picture 32 wide at x 10 covers 10 to 41; the frame starts at 9 with width
        // 33, so its lines fall at 9 and 42, just outside the picture.
        QRect Frame(At - QPoint(1, 1), Size + QSize(1, 1));
        if (Item.Checked) {
            // The checked item: a red frame, widened outward to the item's left edge.
            Frame.setLeft(R.left());
            P.setPen(QPen(QColor(255, 0, 0), 2));
            // The intersection keeps the two-pixel pen inside the item, where the clip would
            // otherwise cut part of the line away.
            P.drawRect(Frame.intersected(R.adjusted(1, 1, -1, -1)));
        } else {
            P.setPen(QColor(192, 192, 192));
            P.drawRect(Frame);
        }
        if (!Position) {
            P.setPen(C->Selected ? Q(Colors.Gui[3]) : (Item.Enabled ? Q(Colors.MenuText) : Q(Colors.MenuGrayText)));
            // The text rectangle is as wide as the whole item but starts past the picture, so it
            // reaches beyond the right edge; the clip set above cuts off what does not fit.
            P.drawText(QRect(At.x() + Size.width() + ToolbarDpi(5), R.top(), R.width(), R.height()),
                       Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, Caption(Item));
        }
    }
    P.restore();
}

// Width is both input and output: the heading can only raise the value passed in, and a separator
// leaves it as it is. The sizes must follow the margins that DrawItem uses.
void MeasureItem(TMenuItem& Item, int& Width, int& Height) {
    const int U3 = ToolbarDpi(3);
    if (Item.Tag >= cmCellAlignTopLeft && Item.Tag <= cmCellAlignBottomRight) {
        Width = ToolbarDpi(23);
        Height = ToolbarDpi(33);
        return;
    }
    const QFontMetrics Metrics{QFont()};
    // Tested before IsSeparator, in line with DrawItem, so that the heading cannot end up with the
    // height of a plain separator.
    if (Item.Tag == WrappingHeading) {
        Height = 2 * Metrics.height();
        Width = std::max(Width, Metrics.horizontalAdvance(QStringLiteral("Wrapping style")) + ToolbarDpi(20));
        return;
    }
    if (Item.IsSeparator()) {
        Height = ToolbarDpi(10);
        return;
    }
    const QSize Picture = PictureSize(Item);
    if (Item.Tag >= PositionFirst && Item.Tag <= PositionLast) {
        Width = Picture.width() + 2 * U3;
        Height = Picture.height() + 2 * U3;
        return;
    }
    Height = std::max(Picture.height(), Metrics.height()) + 2 * U3;
    // Height stands for the picture column, its margins included. At 96 ppi a 40 by 40 picture
    // with a lower font gives Height 46, so the width is the text plus 56, while drawing starts
    // the text at 48.
    Width = Metrics.horizontalAdvance(Caption(Item)) + Height + ToolbarDpi(10);
}

} // namespace

std::string UnavailableFontText(const std::string& Font) {
    return "The \"" + Font + "\" font is unavailable on this system";
}

// Painter must be a QPainter, not the menu canvas the item painters take. A command other than the
// font and font size combos gets just the white background.
void DrawComboPreview(void* Painter, const TRect& Rect, const TComboPreview& Preview) {
    auto* P = static_cast<QPainter*>(Painter);
    if (!P) return;
    const QRect R(Rect.Left, Rect.Top, Rect.Width(), Rect.Height());
    const TInterfaceColors& Colors = InterfaceColors();
    P->save();
    P->setClipRect(R);
    P->fillRect(R, Qt::white);
    auto Text = [](const std::string& S) { return QString::fromStdU16String(Cp1252ToWide(S)); };
    if (Preview.Command == cmFontCombo) {
        // Qt silently substitutes another font for an unknown family, so without this test the
        // sample would show the wrong face under the requested name.
        if (!QFontDatabase::hasFamily(Text(Preview.Item))) {
            QFont Ui;
            Ui.setPointSize(14);
            P->setFont(Ui);
            P->setPen(Q(VisibleColorOn(Colors.Gui[10], RGB(255, 255, 255))));
            P->drawText(R.adjusted(4, 0, -4, 0), Qt::AlignVCenter | Qt::TextWordWrap, Text(UnavailableFontText(Preview.Item)));
        } else {
            QFont F(Text(Preview.Item));
            // The size arrives in half-points and is raised to at least 16 points: 24 half-points
            // are 12 points and show as 16, while 48 show as 24.
            F.setPointSizeF(std::max(16.0, Preview.CurrentHalfPoints / 2.0));
            F.setBold(Preview.Bold);
            F.setItalic(Preview.Italic);
            F.setUnderline(Preview.Underline);
            P->setFont(F);
            P->setPen(Q(Preview.Color));
            const QString Sample = Text(Preview.Sample.empty() ? Preview.Item : Preview.Sample);
            // The 8 pixels taken off the width are the two 4-pixel insets of the text rectangle,
            // so the shortened sample just fits between them.
            P->drawText(R.adjusted(4, 0, -4, 0), Qt::AlignLeft | Qt::AlignVCenter,
                        QFontMetrics(F).elidedText(Sample, Qt::ElideRight, R.width() - 8));
        }
    } else if (Preview.Command == cmFontSizeCombo) {
        QFont F(Text(Preview.CurrentFont));
        double Points = 0;
        try {
            // stod throws on text that is not a number or is out of range; the size then becomes 0
            // and the preview stays blank.
            Points = std::stod(Preview.Item);
        } catch (const std::exception&) {
            Points = 0;
        }
        if (Points > 0) {
            // The cap limits the drawn font, not the text: an item "96" is still written as 96,
            // but in 72 points.
            F.setPointSizeF(std::min(72.0, Points));
            P->setFont(F);
            P->setPen(Q(Preview.Color));
            P->drawText(R.adjusted(4, 0, -4, 0), Qt::AlignLeft | Qt::AlignVCenter, Text(Preview.Item));
        }
    }
    P->restore();
}

void DrawUnderlineMenuItem(TMenuItem& Item, void* Canvas) {
    auto* C = static_cast<TMenuItemCanvas*>(Canvas);
    // An empty cell is turned away here because its width and height become the dimensions of the
    // bitmap below.
    if (!C || !C->Painter || C->Rect.Width() <= 0 || C->Rect.Height() <= 0) return;
    const TInterfaceColors& Colors = InterfaceColors();
    const TColor Back = C->Selected ? Colors.Gui[4] : Colors.MenuBackground;
    const TColor Ink = C->Selected ? Colors.Gui[3] : (Item.Enabled ? Colors.MenuText : Colors.MenuGrayText);
    // The sample is drawn as the lists draw it, into a bitmap of the item's size.
    TServiceBitmap Sample(C->Rect.Width(), C->Rect.Height());
    Sample.AllocateBits();
    Sample.FillArea(0, 0, Sample.Width, Sample.Height, Back);
    Sample.DC.SelectBrush(SolidBrush(Ink));
    Sample.DC.SetTextColor(Ink);
    const int Inset = ToolbarDpi(8);
    DrawUnderlineSample(&Sample.DC, TRect{Inset, 0, Sample.Width - Inset, Sample.Height}, Item.MarkKind, false);
    // The image wraps the bitmap's bits without copying them, four bytes a pixel, so Sample must
    // stay alive and unchanged until drawImage has run.
    const QImage Image(reinterpret_cast<const uchar*>(Sample.Bits()), Sample.Width, Sample.Height, Sample.Width * 4,
                       QImage::Format_RGB32);
    C->Painter->drawImage(QPoint(C->Rect.Left, C->Rect.Top), Image);
    if (Item.Checked) {
        C->Painter->setPen(QPen(QColor(255, 0, 0), 1));
        // For a cell 150 wide the lines fall at offsets 1 and 148, because drawRect reaches one
        // pixel past the width of 147. That leaves one free pixel on each side.
        C->Painter->drawRect(QRect(C->Rect.Left + 1, C->Rect.Top + 1, C->Rect.Width() - 3, C->Rect.Height() - 3));
    }
}

void MeasureUnderlineMenuItem(TMenuItem&, int& Width, int& Height) {
    Width = ToolbarDpi(150);
    Height = ToolbarDpi(22);
}

void DrawColumnPresetMenuItem(TMenuItem& Item, void* Canvas) {
    auto* C = static_cast<TMenuItemCanvas*>(Canvas);
    if (!C || !C->Painter) return;
    QPainter& P = *C->Painter;
    const TInterfaceColors& Colors = InterfaceColors();
    const QRect R(C->Rect.Left, C->Rect.Top, C->Rect.Width(), C->Rect.Height());
    P.save();
    P.setClipRect(R);
    P.fillRect(R, C->Selected ? Q(Colors.Gui[4]) : Q(Colors.MenuBackground));
    // A page with grey text lines in the preset's columns.
    const int Pw = ToolbarDpi(48), Ph = ToolbarDpi(60), M = ToolbarDpi(5);
    const QRect Page(R.center().x() - Pw / 2, R.top() + ToolbarDpi(4), Pw, Ph);
    P.fillRect(Page, Qt::white);
    P.setPen(QColor(128, 128, 128));
    P.drawRect(Page.adjusted(0, 0, -1, -1));
    // Column count for each preset. Presets 3 and 7 have two unequal columns, whose widths the
    // branch below computes.
    static const int Counts[8] = {1, 3, 5, 2, 2, 4, 6, 2};
    // The tag is the preset number; clamping keeps a stray tag within the eight entries.
    const int Preset = std::clamp(Item.Tag, 0, 7);
    const int N = Counts[Preset];
    const int Inner = Pw - 2 * M, Gap = ToolbarDpi(2);
    std::vector<std::pair<int, int>> Columns;   // left, width
    if (Preset == 3 || Preset == 7) {
        // At 96 ppi Inner is 38 and Gap 2, so Narrow is 36 / 3 = 12 and Wide is 24. Taking Wide as
        // the remainder lets it absorb the rounding.
        const int Narrow = (Inner - Gap) / 3, Wide = Inner - Gap - Narrow;
        Columns = Preset == 3 ? std::vector<std::pair<int, int>>{{0, Narrow}, {Narrow + Gap, Wide}}
                              : std::vector<std::pair<int, int>>{{0, Wide}, {Wide + Gap, Narrow}};
    } else {
        // Three columns at 96 ppi are (38 - 4) / 3 = 11 wide and start at 0, 13 and 26. The lower
        // limit of 1 keeps the lines visible when the division leaves nothing.
        const int W = std::max(1, (Inner - (N - 1) * Gap) / N);
        for (int K = 0; K < N; ++K) Columns.emplace_back(K * (W + Gap), W);
    }
    const QColor Line(160, 160, 160);
    for (const auto& Col : Columns)
        for (int Y = Page.top() + M; Y < Page.bottom() - M; Y += ToolbarDpi(3))
            P.fillRect(Page.left() + M + Col.first, Y, Col.second, 1, Line);
    P.setPen(C->Selected ? Q(Colors.Gui[3]) : Q(Colors.MenuText));
    P.drawText(QRect(R.left(), Page.bottom() + 2, R.width(), R.bottom() - Page.bottom() - 2), Qt::AlignCenter, Caption(Item));
    if (Item.Checked) {
        P.setPen(QPen(QColor(255, 0, 0), 2));
        P.drawRect(Page.adjusted(-2, -2, 1, 1));
    }
    P.restore();
}

void MeasureColumnPresetMenuItem(TMenuItem&, int& Width, int& Height) {
    Width = ToolbarDpi(80);
    // Must match the drawing: the page is 60 high and starts 4 below the top, and the rest holds
    // the caption. A 15-pixel font at 96 ppi gives 60 + 8 + 15 + 4 = 87.
    Height = ToolbarDpi(60) + ToolbarDpi(8) + QFontMetrics(QFont()).height() + ToolbarDpi(4);
}

void DrawQuickTableMenuItem(TMenuItem& Item, void* Canvas) {
    auto* C = static_cast<TMenuItemCanvas*>(Canvas);
    if (!C || !C->Painter) return;
    QPainter& P = *C->Painter;
    const TInterfaceColors& Colors = InterfaceColors();
    const TScaledToolbarSizes& Sizes = ScaledToolbarSizes();
    const QRect R(C->Rect.Left, C->Rect.Top, C->Rect.Width(), C->Rect.Height());
    P.save();
    P.setClipRect(R);
    P.fillRect(R, Qt::white);
    const QRect Picture(R.left() + 2, R.top() + 2, Sizes.QuickTablePreviewWidth, Sizes.QuickTablePreviewHeight);
    // The previews belong to the toolbar manager, so its existence is checked before it is used.
    // Without a manager or a usable preview the item still gets its caption and frame.
    if (ToolbarManagerExists()) {
        const auto& Previews = ToolbarManager().QuickTablePreviews;
        if (Item.Tag >= 0 && size_t(Item.Tag) < Previews.size() && Previews[size_t(Item.Tag)] && !Previews[size_t(Item.Tag)]->Empty())
            P.drawImage(Picture.topLeft(), ImageOf(*Previews[size_t(Item.Tag)]));
    }
    QFont Bold = P.font();
    Bold.setBold(true);
    P.setFont(Bold);
    P.setPen(Q(Colors.MenuText));
    P.drawText(QRect(R.left(), Picture.bottom(), R.width(), Sizes.QuickTableCaption), Qt::AlignCenter, Caption(Item));
    // A double frame: blue when selected, grey otherwise.
    P.setPen(C->Selected ? QColor(0, 0, 255) : QColor(192, 192, 192));
    P.drawRect(R.adjusted(0, 0, -1, -1));
    P.drawRect(R.adjusted(1, 1, -2, -2));
    P.restore();
}

void MeasureQuickTableMenuItem(TMenuItem&, int& Width, int& Height) {
    const TScaledToolbarSizes& Sizes = ScaledToolbarSizes();
    // The 4 extra pixels are the 2-pixel margin on both sides of the picture, which also leaves
    // room for the double frame.
    Width = Sizes.QuickTablePreviewWidth + 4;
    Height = Sizes.QuickTablePreviewHeight + Sizes.QuickTableCaption + 4;
}

// Sets the general menu hooks to DrawItem and MeasureItem. The underline, column preset and quick
// table painters are not installed here, so code that wants them has to name them itself.
void InstallToolbarMenuPainter() {
    MenuStateHooks().DrawMenuItem = DrawItem;
    MenuStateHooks().MeasureMenuItem = MeasureItem;
}

} // namespace qv
