/*
 * Does small jobs for Qt widgets and painters: a tooltip for text that does not fit, a font family
 * passed down a widget tree, and a painted language entry. The font walk uses the class-name test
 * to choose which children take the new family. The language painter asks a replaceable callback
 * whether to show a glyph, and takes its colours from the painter's brush and pen.
 */
#include "foundation/SharedControlsW.h"

#include "foundation/KeyboardLayouts.h"
#include "foundation/Locale.h"
#include "foundation/Pictures.h"
#include "foundation/ScrollControlsW.h"
#include "platform/Dib.h"

#include <QFontMetrics>
#include <QLineEdit>
#include <QPainter>
#include <QWidget>

namespace qv {

// The empty tooltip removes an earlier one once the text fits, so call this again after the text
// or width changes.
void SetHintIfTruncated(QLineEdit* Edit) {
    if (!Edit) return;
    const QString Text = Edit->text();
    const int Room = Edit->contentsRect().width() - 4;   // the frame's own margins
    Edit->setToolTip(Edit->fontMetrics().horizontalAdvance(Text) > Room ? Text : QString());
}

bool IsCustomDrawnControl(const QWidget* Control) {
    // The program's own painted controls are its classes in namespace qv.
    return Control && QByteArray(Control->metaObject()->className()).startsWith("qv::");
}

void SetControlFontName(QWidget* Control, const std::string& Name) {
    if (!Control) return;
    const QList<QWidget*> Children = Control->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    // The scroll bars keep the font they have: it is fixed on them before the
    // parent's font would reach them.
    for (QWidget* Child : Children)
        if (dynamic_cast<TScrollBarEx*>(Child)) {
            QFont Own = Child->font();
            Own.setFamily(Own.family());   // marks the family as the child's own
            Child->setFont(Own);
        }
    QFont Font = Control->font();
    Font.setFamily(QString::fromStdString(Name));
    Control->setFont(Font);
    // Painted children pass the new family on to their own children; the others get Arial set
    // explicitly, or they would inherit the parent's new family.
    for (QWidget* Child : Children) {
        if (dynamic_cast<TScrollBarEx*>(Child)) continue;
        if (IsCustomDrawnControl(Child)) {
            SetControlFontName(Child, Name);
            continue;
        }
        QFont Own = Child->font();
        Own.setFamily("Arial");
        Child->setFont(Own);
    }
}

// Empty until a caller assigns through the reference; DrawLangItem tests for that first, as
// calling an empty std::function throws.
std::function<bool(int32_t LangId)>& LanguageHasDictionary() {
    static std::function<bool(int32_t)> Answer;
    return Answer;
}

void DrawLangItem(const TLangManager& Manager, int32_t LangId, QPainter& Canvas, bool Separator, const QRect& Rect) {
    const QColor Background = Canvas.brush().style() == Qt::NoBrush ? QColor(Qt::white) : Canvas.brush().color();
    Canvas.fillRect(Rect, Background);
    int TextLeft = Rect.left() + 2;
    if (LanguageHasDictionary() && LanguageHasDictionary()(LangId)) {
        TDib Glyph;
        const uint32_t Back = uint32_t(Background.red()) << 16 | uint32_t(Background.green()) << 8 | Background.blue();
        PaintStripGlyph(13, Glyph, Back);
        if (!Glyph.Empty()) {
            QImage Picture(Glyph.Width, Glyph.Height, QImage::Format_RGB32);
            for (int32_t Y = 0; Y < Glyph.Height; ++Y)
                for (int32_t X = 0; X < Glyph.Width; ++X) Picture.setPixel(X, Y, 0xFF000000u | Glyph.PixelColor(X, Y));
            const int Left = Rect.left() + 3;
            Canvas.drawImage(QPoint(Left, Rect.top() + (Rect.height() - Glyph.Height) / 2), Picture);
            TextLeft = Left + Glyph.Width + 3;
        }
    }
    const AnsiString Bytes = Manager.GetLanguageName(LangId);   // code page 1252
    const QString Name = QString::fromLatin1(Bytes.data(), qsizetype(Bytes.size()));
    // The right() of a QRect is the last column inside it, hence the + 1 in the width.
    Canvas.drawText(QRect(TextLeft, Rect.top(), Rect.right() - TextLeft + 1, Rect.height()),
                    Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, Name);
    if (Separator) {
        const QPen Pen(Canvas.pen().color(), 1);
        Canvas.setPen(Pen);
        // With a bottom of 19 the lines fall on rows 17 and 19, one row apart. The new pen stays
        // set on the painter afterwards.
        for (int FromBottom : {3, 1}) {
            const int Y = Rect.bottom() - FromBottom + 1;
            Canvas.drawLine(Rect.left(), Y, Rect.right(), Y);
        }
    }
}

} // namespace qv
