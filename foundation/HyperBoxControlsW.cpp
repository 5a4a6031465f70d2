/*
 * Shows text laid out by LayoutHyperLines as a scrollable widget with links that react to the
 * mouse. Reformat turns Text into Lines and Links. Painting and hit-testing then walk the same
 * per-character widths, so a point finds the character drawn there. HotLink and PressedLink are
 * indexes into Links, valid only until the next Reformat, which is why it drops them first. The
 * top line is reached through a pointer and is moved by the scroll bar, the drag timer and
 * Reformat. After Text, the size or the colours change, Reformat must run before the box shows it.
 */
#include "foundation/HyperBoxControlsW.h"

#include "foundation/InterfaceColors.h"
#include "foundation/Pictures.h"
#include "platform/Screen.h"
#include "platform/WinApi.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QStyleOptionButton>
#include <QToolTip>

namespace qv {

namespace {

QColor HyperQColor(TColor C) { return QColor(GetRValue(C), GetGValue(C), GetBValue(C)); }

// Gives the layout the advance of each character in the fonts PaintLine draws with. Both must come
// from BoxFont, or lines would wrap at other places than the drawn text reaches.
class THyperBoxMeasurer : public THyperMeasurer {
public:
    explicit THyperBoxMeasurer(const QFont& Regular, const QFont& Bold) : FRegular(Regular), FBold(Bold) {}
    int32_t CharWidth(char16_t Char, bool Bold) override {
        return (Bold ? FBold : FRegular).horizontalAdvance(QChar(Char));
    }

private:
    QFontMetrics FRegular;
    QFontMetrics FBold;
};

// A parsed number inside a bracketed code at Open; Default when it holds none.
int64_t HyperCodeValue(const WideString& Text, size_t Open, int64_t Default) {
    // The same character opens and closes the code. With no closer the number may run to the
    // text's end, and an opener that is the last character counts as empty and gives Default.
    size_t Close = Text.find(Text[Open], Open + 1);
    if (Close == WideString::npos) Close = Text.size();
    if (Close == Open + 1) return Default;
    bool Negative = Text[Open + 1] == u'-';
    int64_t Value = 0;
    for (size_t I = Open + 1 + (Negative ? 1 : 0); I < Close && Text[I] >= u'0' && Text[I] <= u'9'; ++I)
        Value = std::min<int64_t>(Value * 10 + (Text[I] - u'0'), UINT32_MAX);
    return Negative ? -Value : Value;
}

// A picture of the shared strip, lightened while its link is hot, inverted
// for a dark interface, drawn transparently (its top-left pixel's colour is
// the transparent one) and centred in the room the text gave it.
void DrawSharedStripGlyph(QPainter& Painter, const QRect& Room, int32_t Index, bool Lighter, bool Inverted) {
    TDib Glyph;
    PaintStripGlyph(Index, Glyph, RGB(128, 128, 0));
    if (Glyph.Empty()) return;
    if (Lighter) LightenBitmap(Glyph, LightenFraction);
    QImage Image(Glyph.Width, Glyph.Height, QImage::Format_ARGB32);
    // Sampled after the lightening, so that it still equals the other background pixels, which
    // were lightened too.
    const uint32_t Transparent = Glyph.PixelColor(0, 0);
    for (int Y = 0; Y < Glyph.Height; ++Y)
        for (int X = 0; X < Glyph.Width; ++X) {
            const uint32_t C = Glyph.PixelColor(X, Y);
            if (C == Transparent) {
                Image.setPixel(X, Y, 0);
                continue;
            }
            // Flips the three colour bytes and leaves the top one clear, so black 0x000000 becomes
            // 0xFFFFFF. The opaque alpha is added below.
            const uint32_t Shown = Inverted ? (~C & 0xFFFFFF) : C;
            Image.setPixel(X, Y, 0xFF000000u | Shown);
        }
    const QPoint At(Room.left() + (Room.width() - Image.width()) / 2, Room.top() + (Room.height() - Image.height()) / 2);
    Painter.drawImage(At, Image);
}

} // namespace

// Returns a reference to one painter shared by all boxes, so assigning to it changes them all.
// When it is set to an empty function, PaintLine draws no picture but still leaves its room.
THyperBox::TStripGlyphPainter& THyperBox::PaintStripGlyph() {
    static TStripGlyphPainter Painter = DrawSharedStripGlyph;
    return Painter;
}

THyperBox::THyperBox(QWidget* Parent) : QWidget(Parent) {
    // Must point at a valid integer from the start, since painting, hit-testing and the scroll
    // bar's handler read through it without a check.
    TopLine = &FOwnTopLine;
    Metrics = THyperMetrics::ForScreen(GetScreenInfo().PixelsPerInchY);
    const TInterfaceColors& Colors = InterfaceColors();
    BackgroundColor = Colors.Face;
    TextColor = Colors.Text;
    ScrollBar = new TScrollBarEx(this, true);
    ScrollBar->hide();
    ScrollBar->OnChange = [this] {
        // The last allowed top line still fills the view: 50 lines with 20 visible stop at 30.
        // When all lines fit, the limit is 0.
        int32_t Top = std::clamp<int32_t>(ScrollBar->Position, 0, std::max<int32_t>(0, int32_t(Lines.size()) - VisibleLines));
        // Ends the call when the top line already has this value, so code that stores it before
        // moving the bar causes no second OnScroll.
        if (Top == *TopLine) return;
        *TopLine = Top;
        update();
        if (OnScroll) OnScroll(this);
    };
    WheelTarget = ScrollBar;
    FAutoScroll.setInterval(200);
    QObject::connect(&FAutoScroll, &QTimer::timeout, this, [this] { AutoScrollTick(); });
    // Without tracking, Qt sends move events only while a button is down, and links would not
    // light up under a passing mouse.
    setMouseTracking(true);
    // paintEvent covers the whole widget with its buffer, so Qt need not erase the background
    // first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    FTextHeight = QFontMetrics(BoxFont(false)).height();
}

THyperBox::~THyperBox() { FAutoScroll.stop(); }

QFont THyperBox::BoxFont(bool Bold) const {
    QFont Font(QStringLiteral("Arial"));
    // Eight points turned into pixels: at 96 dpi, 8 * 96 / 72 is 10.67, rounded to 11.
    Font.setPixelSize(std::max(1, MulDiv(8, GetScreenInfo().PixelsPerInchY, 72)));
    Font.setBold(Bold);
    // Runs are drawn at the sum of their characters' widths, which hit-testing walks.
    Font.setKerning(false);
    return Font;
}

int32_t THyperBox::LineHeight() const {
    // Measured on first use and kept for the box's life; 0 means not measured yet.
    if (FLineHeight == 0) FLineHeight = QFontMetrics(BoxFont(false)).height();
    return FLineHeight;
}

// Sets the fields only. The text and background colours are also stored in each laid-out line, so
// the new ones show fully only after Reformat.
void THyperBox::LoadColors() {
    const TInterfaceColors& Colors = InterfaceColors();
    BackgroundColor = Colors.Face;
    TextColor = Colors.Text;
    LinkColor = Colors.Link;
    HotLinkColor = Colors.HotLink;
    AltColor = Colors.Highlight;
}

void THyperBox::Reformat(int32_t Width, int32_t* TopLineReference) {
    // Must come before Links is rebuilt, because the hot and pressed indexes refer to the old
    // list.
    CancelMode();
    TopLine = TopLineReference ? TopLineReference : &FOwnTopLine;
    int32_t W = Width > 0 ? Width : width();
    // Counts whole lines only: a height of 200, a margin of 4 and lines of 14 give 192 / 14 = 13.
    if (!OwnerSetsVisibleLines) VisibleLines = std::max(0, (height() - 2 * Metrics.TopMargin) / LineHeight());
    THyperBoxMeasurer Measurer(BoxFont(false), BoxFont(true));
    LayoutWidth = W - 2 * Metrics.LeftMargin;
    // First try at the full width. Only if the lines do not fit is the text laid out again,
    // narrower by the scroll bar, which can wrap it into more lines.
    Lines = LayoutHyperLines(Text, LayoutWidth, Metrics, Measurer, TextColor, BackgroundColor, AltColor);
    int32_t Count = int32_t(Lines.size());
    if (VisibleLines < Count) {
        int32_t BarWidth = ScrollBar->Thickness;
        LayoutWidth = W - 2 * Metrics.LeftMargin - BarWidth;
        Lines = LayoutHyperLines(Text, LayoutWidth, Metrics, Measurer, TextColor, BackgroundColor, AltColor);
        Count = int32_t(Lines.size());
        *TopLine = std::clamp<int32_t>(*TopLine, 0, std::max<int32_t>(0, Count - VisibleLines));
        // During an update the lines and the top line are already correct, but the bar keeps its
        // old state; a Reformat after Updating is cleared sets it.
        if (!Updating) {
            ScrollBar->Min = 0;
            ScrollBar->Max = Count - 1;
            ScrollBar->LargeChange = std::max(1, VisibleLines - 1);
            ScrollBar->PageSize = VisibleLines;
            ScrollBar->Position = *TopLine;
            ScrollBar->setGeometry(W - BarWidth - 2, 2, BarWidth, std::max(0, height() - 4));
            ScrollBar->Layout(height() - 4);
            ScrollBar->show();
        }
    } else {
        // Everything fits, so the view returns to the top. An owner that set VisibleLines to
        // INT32_MAX keeps its own top line.
        if (VisibleLines != INT32_MAX) *TopLine = 0;
        ScrollBar->hide();
    }
    MaxLineWidth = MaxHyperLineWidth(Lines);
    Links = CollectHyperLinks(Text);
    // The mouse may already rest on a link of the new text without sending a move event, so the
    // hot link is looked up at once.
    SetHotLink(LinkAt(mapFromGlobal(QCursor::pos())));
    if (!Updating) update();
}

int32_t THyperBox::PositionAt(QPoint Point) const {
    if (LineHeight() <= 0) return -1;
    // Needed because integer division rounds towards zero: with a margin of 4, a y of 0 would
    // otherwise land in the first row.
    if (Point.y() < Metrics.TopMargin) return -1;
    int32_t Row = (Point.y() - Metrics.TopMargin) / LineHeight() + *TopLine;
    // Added in 64 bits, as VisibleLines can be INT32_MAX and the sum would overflow 32.
    int32_t Last = int32_t(std::min<int64_t>(int64_t(*TopLine) + VisibleLines, int64_t(Lines.size())));
    if (Row < 0 || Row >= Last) return -1;
    // The same origin as painting: the left margin moved by the horizontal offset.
    return HyperLineCharAt(Lines[size_t(Row)], Metrics, LayoutWidth, Point.x() - Metrics.LeftMargin - ScrollX);
}

int THyperBox::LinkAt(QPoint Point) const {
    int32_t Position = PositionAt(Point);
    return Position < 0 ? -1 : FindHyperLink(Links, Position, false);
}

// While a link is held down, only that one lights up and others under the mouse stay plain. During
// a drag both the dragged link and the one under the mouse are lit.
bool THyperBox::IsLit(int Link) const {
    if (Link < 0) return false;
    return Link == PressedLink || (Link == HotLink && (PressedLink < 0 || Dragging));
}

void THyperBox::SetHotLink(int Link) {
    if (Link >= 0 && Links[size_t(Link)].Inactive) Link = -1;   // inactive links never light up
    if (Link == HotLink) return;
    HotLink = Link;
    if (OnHotChange) OnHotChange(this);
    update();
}

// Writes the fields directly, so neither OnHotChange nor OnDragEnd is called, and it asks for no
// repaint.
void THyperBox::CancelMode() {
    FAutoScroll.stop();
    Dragging = false;
    PressedLink = -1;
    HotLink = -1;
}

// Scrolls faster the further the mouse is outside: with lines of 14, a y of -30 moves up 30 / 14 =
// 2 lines, and a y of -5 still moves one. Inside the box nothing moves.
void THyperBox::AutoScrollTick() {
    int32_t Height = LineHeight();
    int32_t Count = int32_t(Lines.size());
    int32_t Top = *TopLine;
    if (FLastMouse.y() < 0)
        Top = std::max(0, Top - std::max(1, -FLastMouse.y() / Height));
    else if (FLastMouse.y() > height())
        Top = std::min(std::max(0, Count - VisibleLines), Top + std::max(1, (FLastMouse.y() - height()) / Height));
    if (Top == *TopLine) return;
    *TopLine = Top;
    // The top line is stored first, so if the bar reports this move, its handler finds nothing
    // changed and OnScroll below runs once.
    ScrollBar->SetPosition(Top);
    if (OnAutoScroll) OnAutoScroll(this);
    update();
    if (OnScroll) OnScroll(this);
}

// ---------------------------------------------------------------------------
// Painting

void THyperBox::paintEvent(QPaintEvent*) {
    if (Updating) return;
    QPixmap Buffer(std::max(1, width()), std::max(1, height()));
    Buffer.fill(HyperQColor(BackgroundColor));
    QPainter Painter(&Buffer);
    int32_t Height = LineHeight();
    int32_t Last = int32_t(std::min<int64_t>(int64_t(*TopLine) + VisibleLines, int64_t(Lines.size())));
    int Y = Metrics.TopMargin;
    for (int32_t Row = std::max(0, *TopLine); Row < Last; ++Row) {
        const THyperBoxLine& Line = Lines[size_t(Row)];
        Painter.fillRect(0, Y, width(), Height, HyperQColor(Line.Background));
        PaintLine(Painter, Line, Metrics.LeftMargin + ScrollX, Y);
        Y += Height;
        if (Y >= height()) break;
    }
    // Drawn after the lines, whose backgrounds span the full width and would otherwise cover the
    // frame's sides.
    if (Border) {
        // A sunken frame: grey and the face outside, darker and lighter inside.
        QRect Outer = Buffer.rect().adjusted(0, 0, -1, -1);
        QRect Inner = Outer.adjusted(1, 1, -1, -1);
        auto Frame = [&](const QRect& R, const QColor& TopLeft, const QColor& BottomRight) {
            Painter.setPen(TopLeft);
            Painter.drawLine(R.topLeft(), R.topRight());
            Painter.drawLine(R.topLeft(), R.bottomLeft());
            Painter.setPen(BottomRight);
            Painter.drawLine(R.bottomLeft(), R.bottomRight());
            Painter.drawLine(R.topRight(), R.bottomRight());
        };
        Frame(Outer, QColor(128, 128, 128), HyperQColor(BackgroundColor));
        Frame(Inner, QColor(64, 64, 64), QColor(192, 192, 192));
    }
    // The painter must let go of the pixmap before it is drawn onto the widget.
    Painter.end();
    QPainter Screen(this);
    Screen.drawPixmap(0, 0, Buffer);
}

// Replays the line's codes from StartFormat and moves X by the widths the layout stored.
// Characters of equal style are gathered in Run and drawn by Flush, so each code that changes the
// style or draws something must flush first.
void THyperBox::PaintLine(QPainter& Painter, const THyperBoxLine& Line, int X, int Y) {
    const int32_t Height = LineHeight();
    THyperFormat Format = Line.StartFormat;
    X += HyperLineStartX(Line, Metrics, LayoutWidth);
    const size_t Begin = size_t(Line.Start);
    const size_t End = Begin + size_t(Line.Length);
    // Trailing blanks are not drawn.
    size_t DrawEnd = End;
    while (DrawEnd > Begin && (Text[DrawEnd - 1] == u' ' || Text[DrawEnd - 1] == hcLineEnd)) --DrawEnd;

    auto StyleAt = [&](size_t Position, QFont& Font, QColor& Color) {
        // Inactive links are skipped here and so get the plain text's style.
        int Link = FindHyperLink(Links, int32_t(Position), true);
        bool Lit = IsLit(Link);
        Font = BoxFont(Format.Bold);
        Font.setUnderline(Link >= 0 && StyleLinks && Lit);
        TColor C = Format.TextColor;
        if (Link >= 0) {
            if (Lit)
                C = StyleLinks ? HotLinkColor : (Format.TextColor == LinkColor ? HotLinkColor : Format.TextColor);
            else if (StyleLinks) {
                C = LinkColor;
                if (OnLinkColor) OnLinkColor(this, Links[size_t(Link)], C);
            }
        }
        Color = HyperQColor(C);
    };

    QString Run;
    int RunX = X;
    QFont RunFont;
    QColor RunColor;
    auto Flush = [&] {
        if (Run.isEmpty()) return;
        Painter.setFont(RunFont);
        Painter.setPen(RunColor);
        QFontMetrics Metrics(RunFont);
        Painter.drawText(RunX, Y + (Height - FTextHeight) / 2 + Metrics.ascent(), Run);
        Run.clear();
    };

    for (size_t P = Begin; P < End; ++P) {
        char16_t C = Text[P];
        int32_t W = Line.Widths[P - Begin];
        switch (C) {
        case hcTargetStart:
        case hcData:
        case hcBackground:
        case hcTextColor: {
            Flush();
            char16_t Closer = C == hcTargetStart ? char16_t(hcTargetEnd) : C;
            size_t Close = Text.find(Closer, P + 1);
            // A code whose closer lies beyond this line is skipped up to the line's last
            // character. The loop's own step then moves past the closer.
            if (Close == WideString::npos || Close >= End) Close = End - 1;
            // An empty code returns to the box's base colour. The background code needs nothing
            // here, as paintEvent has filled the row with it.
            if (C == hcTextColor) Format.TextColor = TColor(HyperCodeValue(Text, P, TextColor));
            P = Close;
            continue;
        }
        case hcBold: Flush(); Format.Bold = !Format.Bold; continue;
        case hcAltColor: Flush(); Format.TextColor = Format.TextColor == AltColor ? TextColor : AltColor; continue;
        // These take no room. The indents and centring were already applied through
        // HyperLineStartX, so the codes only end the run.
        case hcLink:
        case hcInactiveLink:
        case hcTargetEnd:
        case hcFirstIndent:
        case hcSecondIndent:
        case hcCentre:
        case hcLineEnd:
            Flush();
            continue;
        case hcRule: {
            Flush();
            int Middle = Y + Height / 2;
            Painter.fillRect(X, Middle, LayoutWidth, 2, QColor(192, 192, 255));
            Painter.fillRect(X + 1, Middle + 1, LayoutWidth, 1, QColor(224, 224, 224));
            // The layout gives a rule a line of its own, so nothing can follow it here.
            return;
        }
        case hcExpanded:
        case hcCollapsed: {
            Flush();
            int S = Metrics.ExpandBox;
            int Top = Y + (Height - S) / 2;
            int Link = FindHyperLink(Links, int32_t(P), true);
            Painter.setPen(HyperQColor(Format.TextColor));
            Painter.setBrush(Qt::NoBrush);
            if (IsLit(Link)) Painter.drawRect(X - 1, Top - 1, S + 1, S + 1);
            Painter.drawRect(X, Top, S - 1, S - 1);
            // With a box of 9 the strokes run from 2 to 6, crossing at 4, the exact middle. A
            // collapsed box gets the second stroke, which makes the minus a plus.
            Painter.drawLine(X + 2, Top + S / 2, X + 2 + S - 5, Top + S / 2);
            if (C == hcCollapsed) Painter.drawLine(X + S / 2, Top + 2, X + S / 2, Top + 2 + S - 5);
            X += W;
            continue;
        }
        case hcUncheckedBox:
        case hcCheckedBox: {
            Flush();
            int S = Metrics.CheckBox;
            QStyleOptionButton Option;
            Option.rect = QRect(X, Y + (Height - S) / 2, S, S);
            Option.state = QStyle::State_Enabled | (C == hcCheckedBox ? QStyle::State_On : QStyle::State_Off);
            // The raised look is dropped while the box's link is lit, which gives the mouse
            // feedback.
            if (!IsLit(FindHyperLink(Links, int32_t(P), true))) Option.state |= QStyle::State_Raised;
            Option.palette = palette();
            style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &Option, &Painter, this);
            X += W;
            continue;
        }
        case hcPicture:
        case hcSwatch: {
            Flush();
            int64_t Value = HyperCodeValue(Text, P, 0);
            size_t Close = Text.find(C, P + 1);
            if (C == hcSwatch) {
                int S = 12;
                // Centred in the width the layout reserved: 16 leaves 2 pixels on each side of the
                // 12.
                QRect Box(X + (W - S) / 2, Y + (Height - S) / 2, S, S);
                Painter.fillRect(Box, HyperQColor(TColor(Value)));
                Painter.setPen(HyperQColor(Format.TextColor));
                Painter.setBrush(Qt::NoBrush);
                Painter.drawRect(Box.adjusted(0, 0, -1, -1));
            } else if (PaintStripGlyph()) {
                int S = Metrics.PictureWidth;
                bool Lit = IsLit(FindHyperLink(Links, int32_t(P), true));
                PaintStripGlyph()(Painter, QRect(X, Y + (Height - S) / 2, S, S), int32_t(Value), Lit,
                                InvertPictures && InterfaceColors().DarkStyle);
            }
            X += W;
            // Jumps to the closing code, or the number's digits would be drawn as text.
            P = Close == WideString::npos ? End : std::min(Close, End - 1);
            continue;
        }
        default: break;
        }
        if (C < 32) continue;   // a code of no meaning takes no room
        if (P >= DrawEnd) {
            // Blanks at the line's end still take their width, but a lit link shows no underline
            // beneath them.
            X += W;
            continue;
        }
        QFont Font;
        QColor Color;
        StyleAt(P, Font, Color);
        if (!Run.isEmpty() && (Font != RunFont || Color != RunColor)) Flush();
        if (Run.isEmpty()) {
            RunX = X;
            RunFont = Font;
            RunColor = Color;
        }
        Run += C == hcNoBreakSpace ? QChar(u' ') : QChar(C);
        X += W;
        // Each word starts where the layout put it: a run's drawn width differs
        // from the sum of its rounded character widths, and over a few words the
        // difference ate the blank before the next run (a hit inside a word).
        if (C == u' ' || C == hcNoBreakSpace) Flush();
    }
    Flush();
}

// ---------------------------------------------------------------------------
// Mouse

void THyperBox::mouseMoveEvent(QMouseEvent* Event) {
    FLastMouse = Event->position().toPoint();
    SetHotLink(LinkAt(FLastMouse));
    // Without OnDragLink a pressed link never becomes a drag, and release treats it as a click.
    if (PressedLink >= 0 && AllowDrag && OnDragLink) {
        if (!Dragging && (FLastMouse - PressPoint).manhattanLength() >= QApplication::startDragDistance()) {
            if (!Links[size_t(PressedLink)].Inactive && OnLinkClick)
                OnLinkClick(this, Links[size_t(PressedLink)], PressPoint, 0);
            // The click handler may have rebuilt the box, which resets PressedLink and replaces
            // Links. The link is therefore looked up again where the button went down, and no drag
            // starts if none is there now.
            PressedLink = LinkAt(PressPoint);
            Dragging = PressedLink >= 0;
            if (Dragging) FAutoScroll.start();
        }
        if (Dragging) {
            setCursor(OnDragLink(this, Links[size_t(PressedLink)]));
            return;
        }
    }
    // While a link is held down it decides the cursor, even when the mouse has moved off it.
    int Link = PressedLink >= 0 ? PressedLink : HotLink;
    if (OnGetCursor) setCursor(OnGetCursor(this, Link >= 0 ? Links[size_t(Link)].Id : -1));
}

void THyperBox::mousePressEvent(QMouseEvent* Event) {
    FLastMouse = Event->position().toPoint();
    if (Event->button() != Qt::LeftButton) return;
    SetHotLink(LinkAt(FLastMouse));
    // Taken from HotLink rather than LinkAt, so an inactive link is never pressed.
    PressedLink = HotLink;
    PressPoint = FLastMouse;
    update();
}

void THyperBox::mouseReleaseEvent(QMouseEvent* Event) {
    QPoint Point = Event->position().toPoint();
    FLastMouse = Point;
    if (Dragging) {
        FAutoScroll.stop();
        Dragging = false;
        // PressedLink and HotLink are still set here, so the handler can read what was dragged and
        // what lies under the mouse.
        if (OnDragEnd) OnDragEnd(this);
    } else if (Event->button() == Qt::LeftButton) {
        int Under = LinkAt(Point);
        // A left click counts only when the button is released over the link it went down on;
        // moving off cancels it. A right click needs no such match.
        if (PressedLink >= 0 && Under == PressedLink && !Links[size_t(Under)].Inactive && OnLinkClick)
            OnLinkClick(this, Links[size_t(Under)], Point, 0);
    } else if (Event->button() == Qt::RightButton) {
        int Under = LinkAt(Point);
        if (Under >= 0 && !Links[size_t(Under)].Inactive && OnLinkClick) OnLinkClick(this, Links[size_t(Under)], Point, 1);
    }
    PressedLink = -1;
    // Looked up afresh, since a click handler may have replaced Links.
    if (!Links.empty()) SetHotLink(LinkAt(Point));
    update();
}

// Leaves PressedLink alone, so a link held down stays lit while the mouse is outside.
void THyperBox::leaveEvent(QEvent*) { SetHotLink(-1); }

void THyperBox::wheelEvent(QWheelEvent* Event) {
    if (WheelTarget && WheelTarget->isVisible()) WheelTarget->HandleWheel(Event);
}

bool THyperBox::event(QEvent* Event) {
    if (Event->type() == QEvent::ToolTip) {
        auto* Help = static_cast<QHelpEvent*>(Event);
        int Link = LinkAt(Help->pos());
        std::string Hint;
        if (Link >= 0 && !Links[size_t(Link)].Inactive && OnGetHint)
            Hint = OnGetHint(this, Links[size_t(Link)].Id, Links[size_t(Link)].SubId);
        if (Hint.empty()) {
            QToolTip::hideText();
            Event->ignore();
            return true;
        }
        // Escaping comes first, so the line breaks added afterwards stay tags while a < in the
        // hint shows as itself.
        QString Shown = QString::fromStdString(Hint).toHtmlEscaped().replace('\n', "<br>");
        // Long hints wrap at 300 pixels.
        if (QFontMetrics(QToolTip::font()).horizontalAdvance(QString::fromStdString(Hint)) > 300)
            Shown = "<table width=\"300\"><tr><td>" + Shown + "</td></tr></table>";
        QToolTip::showText(Help->globalPos(), Shown, this);
        return true;
    }
    return QWidget::event(Event);
}

} // namespace qv
