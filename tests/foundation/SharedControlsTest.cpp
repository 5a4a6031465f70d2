// Small services of the controls: the hint of a truncated edit, the font of a
// custom-drawn control and its children, and the language list entry.
#include "foundation/SharedControlsW.h"

#include "foundation/ControlsW.h"
#include "foundation/KeyboardLayouts.h"
#include "foundation/ScrollControlsW.h"

#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>

#include <gtest/gtest.h>

namespace qv {
namespace QV_FILE_NS {

TEST(SharedControls, AnEditsHintShowsItsTextOnlyWhenItDoesNotFit) {
    QLineEdit Edit;
    Edit.resize(60, 24);
    Edit.setText("A long text that cannot fit into sixty pixels");
    SetHintIfTruncated(&Edit);
    EXPECT_EQ(Edit.toolTip(), Edit.text());
    Edit.setText("ab");
    // A text that fits must also take the earlier hint away.
    SetHintIfTruncated(&Edit);
    EXPECT_TRUE(Edit.toolTip().isEmpty());
}


// The name goes to the control and to a nested TEditW; a plain label gets Arial and the scroll bar
// keeps its own font.
TEST(SharedControls, ACustomDrawnControlsChildrenTakeTheirFonts) {
    TEditW Control;
    auto* Bar = new TScrollBarEx(&Control);
    auto* Label = new QLabel(&Control);
    auto* Inner = new TEditW(&Control);
    const QString BarFamily = Bar->font().family();
    SetControlFontName(&Control, "DejaVu Sans");
    EXPECT_EQ(Control.font().family(), "DejaVu Sans");
    EXPECT_EQ(Inner->font().family(), "DejaVu Sans");
    EXPECT_EQ(Label->font().family(), "Arial");
    EXPECT_EQ(Bar->font().family(), BarFamily);
}

TEST(SharedControls, ALanguageEntryShowsItsDictionaryMarkAndSeparator) {
    // Draws the entry for US English into a fresh image. LanguageHasDictionary is a global hook,
    // so it is set for this drawing alone and cleared before returning.
    auto Draw = [](bool Dictionary, bool Separator) {
        LanguageHasDictionary() = [Dictionary](int32_t) { return Dictionary; };
        QImage Image(200, 20, QImage::Format_RGB32);
        Image.fill(Qt::gray);
        QPainter Canvas(&Image);
        Canvas.setBrush(Qt::white);
        Canvas.setPen(Qt::black);
        DrawLangItem(LangManager(), 0x0409, Canvas, Separator, QRect(0, 0, 200, 20));
        // The painter has to let go of the image before the image is returned.
        Canvas.end();
        LanguageHasDictionary() = nullptr;
        return Image;
    };
    const QImage Plain = Draw(false, false);
    const QImage Marked = Draw(true, false);
    const QImage Separated = Draw(false, true);
    EXPECT_EQ(Plain.pixel(1, 1), QColor(Qt::white).rgb()) << "the rectangle is filled";
    int DarkOnRows[2] = {0, 0};
    for (int X = 0; X < 200; ++X) {
        // In a rectangle 20 high the separator has black lines at rows 17 and 19, each over the
        // full 200 pixels.
        DarkOnRows[0] += Separated.pixel(X, 17) == QColor(Qt::black).rgb();
        DarkOnRows[1] += Separated.pixel(X, 19) == QColor(Qt::black).rgb();
    }
    EXPECT_EQ(DarkOnRows[0], 200);
    EXPECT_EQ(DarkOnRows[1], 200);
    // With the mark the name starts further right.
    auto FirstInk = [](const QImage& I) {
        // Columns are searched from the left, in rows 0 to 15 only, which keeps clear of the
        // separator's rows.
        for (int X = 0; X < I.width(); ++X)
            for (int Y = 0; Y < 16; ++Y)
                if (qGray(I.pixel(X, Y)) < 128) return X;
        return -1;
    };
    // Without any ink FirstInk gives -1, and the comparison below would then only ask for more
    // than -1 + 15 = 14.
    ASSERT_GE(FirstInk(Plain), 0) << "no name drawn";
    EXPECT_GT(FirstInk(Marked), FirstInk(Plain) + 15);
}

} // namespace
} // namespace qv
