// The two-sided printing illustrations put together from their base and
// overlays, the pictures of the prompt between the passes, and the envelope
// feed strip.
#include "printing/PrintPictures.h"
#include "printing/TwoSidePrintFrm.h"

#include "foundation/Units.h"
#include "tests/SharedGraphics.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPixmap>

#include <string>
#include <vector>

namespace qv {
namespace QV_FILE_NS {

// Where an overlay goes on its base.
QPoint OverlayOrigin(int Bit, const QImage& Base, const QImage& Overlay) {
    if (Bit == 5 || Bit == 6) return QPoint(1, 1);
    return QPoint(Base.width() - Overlay.width(), Base.height() - Overlay.height());
}

TEST(DuplexPictures, EachSetIsItsBaseWithItsOverlaysOnTop) {
    struct Case {
        uint32_t Bits;
        const char* Base;
        std::vector<int> Overlays;   // bits, in drawing order
    };
    const std::vector<Case> Cases = {
        {0x01, "DPLXMAIN1", {0}},    {0x03, "DPLXMAIN1", {0, 1}}, {0x02, "DPLXMAIN1", {1}},
        {0x60, "DPLXMAIN2", {5, 6}}, {0x40, "DPLXMAIN2", {6}},    {0x10, "DPLXMAIN1", {4}},
        {0x14, "DPLXMAIN1", {2, 4}}, {0x18, "DPLXMAIN1", {3, 4}},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Bits);
        const QImage Base = LoadPrintPicture(C.Base);
        ASSERT_FALSE(Base.isNull());
        const QImage Built = BuildDuplexPicture(C.Bits, false);
        ASSERT_EQ(Built.size(), Base.size());
        std::vector<QImage> Overlays;
        for (int Bit : C.Overlays) Overlays.push_back(LoadPrintPicture(("DPLX" + std::to_string(Bit + 1)).c_str()));
        // Every pixel: the last overlay that is not transparent there, else the base.
        int Covered = 0;
        std::vector<int> Shown(7, 0);
        for (int Y = 0; Y < Base.height(); ++Y)
            for (int X = 0; X < Base.width(); ++X) {
                QRgb Expected = Base.pixel(X, Y);
                int From = -1;
                for (size_t I = 0; I < Overlays.size(); ++I) {
                    const int Bit = C.Overlays[I];
                    const QImage& O = Overlays[I];
                    const QPoint At = OverlayOrigin(Bit, Base, O);
                    const QPoint In(X - At.x(), Y - At.y());
                    if (!O.rect().contains(In)) continue;
                    const QRgb P = O.pixel(In);
                    if (P == O.pixel(O.width() - 1, O.height() - 1)) continue;
                    Expected = P;
                    From = Bit;
                }
                ASSERT_EQ(Built.pixel(X, Y), Expected) << X << "," << Y;
                if (From >= 0 && Expected != Base.pixel(X, Y)) {
                    ++Covered;
                    ++Shown[size_t(From)];
                }
            }
        // Each overlay leaves a mark of its own in the picture.
        for (int Bit : C.Overlays) EXPECT_GT(Shown[size_t(Bit)], 0) << "overlay " << Bit + 1;
        EXPECT_GT(Covered, 0);
    }
    // Scaled by the interface font, at the base's proportions.
    const QImage Scaled = BuildDuplexPicture(0x01);
    EXPECT_EQ(Scaled.width(), ScaleToUIFont(LoadPrintPicture("DPLXMAIN1").width()));
    EXPECT_EQ(Scaled.height(), ScaleToUIFont(LoadPrintPicture("DPLXMAIN1").height()));
}

TEST(DuplexPictures, PromptShowsTheBlankSideThePrinterNeeds) {
    // d2 bit 0 set: the printer prints on the front side, so the blank side goes up.
    TTwoSidePrintFrm Up("Office", 3, 1, TTwoSidedCode{0, 0, 1});
    TTwoSidePrintFrm Down("Office", 3, 1, TTwoSidedCode{0, 0, 2});
    auto Rgb = [](const QImage& Image) { return Image.convertToFormat(QImage::Format_RGB32); };
    const QImage UpPicture = Rgb(Up.Step2Img->pixmap().toImage());
    const QImage DownPicture = Rgb(Down.Step2Img->pixmap().toImage());
    EXPECT_EQ(UpPicture, Rgb(BuildDuplexPicture(DuplexPicture::BlankSideUp | DuplexPicture::PaperIn)));
    EXPECT_EQ(DownPicture, Rgb(BuildDuplexPicture(DuplexPicture::BlankSideDown | DuplexPicture::PaperIn)));
    EXPECT_NE(UpPicture, DownPicture);
    EXPECT_EQ(Rgb(Up.Step1Img->pixmap().toImage()), Rgb(BuildDuplexPicture(DuplexPicture::PaperIn)));
    EXPECT_EQ(Up.Step2Lbl->text().toStdString(),
              "When printing of the 3 page(s) is complete, please move the stack of printed pages back into the input "
              "tray with the blank side facing UP, then click OK.");
}

TEST(EnvelopeFeedPictures, TwelveSideBySideFaceUpFirst) {
    const QImage Strip = LoadPrintPicture("ENVFEED");
    ASSERT_FALSE(Strip.isNull());
    ASSERT_EQ(Strip.width() % 12, 0);
    std::vector<QImage> Pictures;
    for (int I = 0; I < 12; ++I) {
        Pictures.push_back(EnvelopeFeedPicture(I));
        ASSERT_EQ(Pictures.back(), Strip.copy(I * Strip.width() / 12, 0, Strip.width() / 12, Strip.height()));
    }
    EXPECT_TRUE(EnvelopeFeedPicture(12).isNull());
    EXPECT_TRUE(EnvelopeFeedPicture(-1).isNull());
    // Twelve different pictures.
    for (int A = 0; A < 12; ++A)
        for (int B = A + 1; B < 12; ++B) EXPECT_NE(Pictures[size_t(A)], Pictures[size_t(B)]) << A << " " << B;
}

} // namespace QV_FILE_NS
} // namespace qv
