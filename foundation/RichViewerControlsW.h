#pragma once
// TRichViewer: a read-only control that shows a text with the message format
// codes (bold, italic, underline, strike-out, six colours, line breaks),
// word-wrapped to its width. The message dialog shows its explanation with it and
// the command bars their long hints. The owner sets Margin, the colours and
// FontSize, then the width, then calls SetText, and makes the control
// 2 x Margin + Lines.size() x LineHeight high.
#include "foundation/MessageFormat.h"

#include <QColor>
#include <QFont>
#include <QWidget>

#include <string>
#include <vector>

namespace qv {

class TRichViewer : public QWidget {
    Q_OBJECT
public:
    explicit TRichViewer(QWidget* Parent = nullptr);

    bool LaidOut = false;
    std::string Text;
    TMessageFormat DefaultFormat;
    int32_t Margin = 0;
    QColor TextColor;         // colour of code A; the window-text colour by default
    QColor BackgroundColor;
    int32_t FontSize = 8;     // points
    int32_t LineHeight = 0;
    std::vector<TMessageLine> Lines;

    void SetText(const std::string& NewText);
    // The font a format is drawn in: Arial at FontSize points with its styles.
    QFont FontFor(const TMessageFormat& Format) const;

protected:
    void paintEvent(QPaintEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
};

} // namespace qv
