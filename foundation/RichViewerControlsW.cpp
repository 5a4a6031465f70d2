/*
 * Wraps a formatted text to the control's width and paints it line by line. SetText stores the
 * text and works out the lines and their height; painting only reads that result, so a new font
 * size or margin needs another SetText. Measuring and drawing both take their font from FontFor,
 * which keeps the wrapping in step with what is drawn.
 */
#include "foundation/RichViewerControlsW.h"

#include "platform/Screen.h"
#include "platform/WinApi.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPixmap>

namespace qv {

namespace {

QColor RichViewerQColor(TColor C) { return QColor(GetRValue(C), GetGValue(C), GetBValue(C)); }

class TRichViewerMeasurer : public TMessageMeasurer {
public:
    explicit TRichViewerMeasurer(const TRichViewer& Viewer) : FViewer(Viewer) {}
    int32_t TextWidth(const std::string& Text, const TMessageFormat& Format) override {
        return QFontMetrics(FViewer.FontFor(Format)).horizontalAdvance(QString::fromStdString(Text));
    }
    int32_t TextHeight(const std::string&, const TMessageFormat& Format) override {
        return QFontMetrics(FViewer.FontFor(Format)).height();
    }

private:
    const TRichViewer& FViewer;
};

} // namespace

TRichViewer::TRichViewer(QWidget* Parent) : QWidget(Parent) {
    TextColor = palette().color(QPalette::WindowText);
    BackgroundColor = palette().color(QPalette::Window);
    // Qt no longer clears the widget before painting, so paintEvent has to cover the whole area
    // itself: the top margin, full-width line strips and the rest below them.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

QFont TRichViewer::FontFor(const TMessageFormat& Format) const {
    QFont Font(QStringLiteral("Arial"));
    // Points to pixels: 8 points at 96 pixels per inch give 8 x 96 / 72, rounded to 11. Qt refuses
    // a pixel size of zero or less, hence the minimum of 1.
    Font.setPixelSize(std::max(1, MulDiv(FontSize, GetScreenInfo().PixelsPerInchY, 72)));
    Font.setBold(Format.Bold != 0);
    Font.setItalic(Format.Italic != 0);
    Font.setUnderline(Format.Underline != 0);
    Font.setStrikeOut(Format.StrikeOut != 0);
    return Font;
}

void TRichViewer::SetText(const std::string& NewText) {
    Text = NewText;
    TRichViewerMeasurer Measurer(*this);
    // One height serves all lines: it comes from the default format's font, whatever the text.
    LineHeight = Measurer.TextHeight(Text, DefaultFormat);
    Lines = LayoutMessageText(Text, width() - 2 * Margin, DefaultFormat, Measurer);
    LaidOut = true;
    update();
}

void TRichViewer::resizeEvent(QResizeEvent*) {
    // The same text re-wraps to the new width.
    if (LaidOut) SetText(Text);
}

void TRichViewer::paintEvent(QPaintEvent*) {
    QPainter Painter(this);
    if (!LaidOut) {
        Painter.fillRect(rect(), BackgroundColor);
        return;
    }
    Painter.fillRect(0, 0, width(), Margin, BackgroundColor);
    int Y = Margin;
    for (const TMessageLine& Line : Lines) {
        // Each line is composed off screen and copied in one block: no flicker.
        QPixmap Strip(std::max(1, width()), std::max(1, LineHeight));
        Strip.fill(BackgroundColor);
        QPainter LinePainter(&Strip);
        int X = Margin;
        for (const TMessageRun& Run : MessageLineRuns(Text, Line, DefaultFormat)) {
            QFont Font = FontFor(Run.Format);
            QFontMetrics Metrics(Font);
            LinePainter.setFont(Font);
            QColor Color = Run.Format.ColorIndex == 5 ? TextColor
                                                      : RichViewerQColor(MessageFormatColor(Run.Format.ColorIndex, 0));
            LinePainter.setPen(Color);
            QString Piece = QString::fromStdString(Run.Text);
            // drawText wants the baseline, so the ascent places the top of the text at the strip's
            // top.
            LinePainter.drawText(X, Metrics.ascent(), Piece);
            X += Metrics.horizontalAdvance(Piece);
        }
        LinePainter.end();
        Painter.drawPixmap(0, Y, Strip);
        Y += LineHeight;
    }
    if (Y < height()) Painter.fillRect(0, Y, width(), height() - Y, BackgroundColor);
}

} // namespace qv
