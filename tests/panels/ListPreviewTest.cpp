// DrawListPreview checked on the pixels of the rendered bitmap: the no-list and
// mixed captions, the levels shown when not all fit, the two-level minimum, the
// bold rules of bullets and numbers, picture bullet sizes, the size cap, and a
// golden image of the whole built-in gallery.
#include "panels/ListPreview.h"

#include "document/Doc.h"
#include "document/PasteData.h"
#include "document/Shape.h"
#include "foundation/Options.h"
#include "foundation/ServiceBitmap.h"
#include "panels/ListGallery.h"
#include "tests/TestSupport.h"
#include "tests/files/WriterTestSupport.h"

#include <QImage>

#include <gtest/gtest.h>

namespace qv {
namespace QV_FILE_NS {

constexpr TColor White = RGB(255, 255, 255);

struct TBox {
    int Left = 1 << 30, Top = 1 << 30, Right = -1, Bottom = -1;   // right and bottom exclusive
    bool Empty() const { return Right < 0; }
};

// The bounding box of the pixels that Match accepts inside Area of the canvas.
template <class F>
TBox BoxOf(TServiceBitmap& Canvas, const TRect& Area, F Match) {
    TBox B;
    Canvas.DC.Flush();
    const uint32_t* Bits = Canvas.Bits();
    for (int Y = Area.Top; Y < Area.Bottom; ++Y)
        for (int X = Area.Left; X < Area.Right; ++X)
            if (Match(Bits[size_t(Y) * size_t(Canvas.Width) + size_t(X)] & 0xFFFFFF)) {
                B.Left = std::min(B.Left, X);
                B.Top = std::min(B.Top, Y);
                B.Right = std::max(B.Right, X + 1);
                B.Bottom = std::max(B.Bottom, Y + 1);
            }
    return B;
}

bool NotWhite(uint32_t P) { return P != 0xFFFFFF; }

TServiceBitmap& Canvas(std::unique_ptr<TServiceBitmap>& Holder, int W, int H) {
    Holder = std::make_unique<TServiceBitmap>(W, H);
    Holder->AllocateBits();
    Holder->FillArea(0, 0, W, H, White);
    return *Holder;
}

std::vector<uint32_t> PixelsOf(TServiceBitmap& C) {
    C.DC.Flush();
    return std::vector<uint32_t>(C.Bits(), C.Bits() + size_t(C.Width) * size_t(C.Height));
}

class ListPreviewFixture : public ::testing::Test {
protected:
    std::string SavedClipLib;
    void SetUp() override {
        SavedClipLib = Options.ClipLib.ClipLibFolder;
        Options.ClipLib.ClipLibFolder = "/nonexistent/clip-library";
        FreeListGallery();
        LoadListGallery(true);
    }
    void TearDown() override {
        FreeListGallery();
        Options.ClipLib.ClipLibFolder = SavedClipLib;
    }
    TAutoList& Entry(int Kind, int I) { return *ListGallery().Kinds[size_t(Kind)][size_t(I)]; }
    std::vector<uint32_t> Render(const TAutoList* List, TDoc* Doc, int W, int H, uint32_t Flags = 0,
                                 int32_t Lines = AutoPreviewLines, int32_t Level = NoListLevel) {
        std::unique_ptr<TServiceBitmap> C;
        DrawListPreview(List, Level, Doc, White, nullptr, nullptr, Flags, Lines, TRect{0, 0, W, H}, Canvas(C, W, H));
        return PixelsOf(*C);
    }
};

TEST_F(ListPreviewFixture, NoListAndMixedAreCentredCaptions) {
    auto Doc = test::TextDoc("x");
    for (TAutoList* List : {static_cast<TAutoList*>(nullptr), MixedListValue()}) {
        std::unique_ptr<TServiceBitmap> C;
        TServiceBitmap& Target = Canvas(C, 220, 120);
        // Drawn at an offset: the copy lands in the rectangle only.
        const TRect Area{10, 10, 210, 110};
        TListPreviewMetrics Metrics;
        Metrics.Truncated = 1;
        DrawListPreview(List, NoListLevel, Doc.get(), White, &Metrics, nullptr, 0, AutoPreviewLines, Area, Target);
        EXPECT_EQ(Metrics.Truncated, 0);
        const TBox B = BoxOf(Target, TRect{0, 0, 220, 120}, NotWhite);
        ASSERT_FALSE(B.Empty());
        EXPECT_NEAR(B.Left - Area.Left, Area.Right - B.Right, 3) << (List ? "(None)" : "(No list)");
        EXPECT_NEAR(B.Top - Area.Top, Area.Bottom - B.Bottom, 4);
        EXPECT_GT(B.Right - B.Left, List ? 30 : 40);
    }
}

// Level i's text bar starts 7 pixels below the top plus 2P per level shown
// before it; the needed height of an outline is 9 levels of 2P plus 14.
TEST_F(ListPreviewFixture, SelectedLevelDecidesTheOutlineLevelsShown) {
    auto Doc = test::TextDoc("x");
    const TAutoList& Outline = Entry(2, 1);
    bool Found = false;
    for (int H = 40; H < 400 && !Found; ++H) {
        std::unique_ptr<TServiceBitmap> C;
        TListPreviewMetrics M;
        DrawListPreview(&Outline, 7, Doc.get(), White, &M, nullptr, 0, AutoPreviewLines, TRect{0, 0, 300, H},
                        Canvas(C, 300, H));
        if (M.NeededHeight <= H) continue;
        const int TwoP = (M.NeededHeight - 14) / 9;
        if (M.FirstLevelOffset != 5 * TwoP) continue;
        // Four levels fit: 5 to 8 are shown, and the preview is truncated.
        Found = true;
        EXPECT_EQ(M.Truncated, 1);
        EXPECT_GE(M.NeededWidth, 320);
        // The selected level (7, the third shown) has the black bar.
        const TBox Black = BoxOf(*C, TRect{0, 0, 300, H}, [](uint32_t P) { return P == 0; });
        ASSERT_FALSE(Black.Empty());
        const int Y0 = TwoP * 2 + 7;
        EXPECT_GE(Black.Top, Y0);
        EXPECT_LT(Black.Bottom, Y0 + TwoP + 1);
    }
    EXPECT_TRUE(Found);
}

TEST_F(ListPreviewFixture, TooLowPreviewStillShowsTwoLevelsFromTheSelectedOne) {
    auto Doc = test::TextDoc("x");
    std::unique_ptr<TServiceBitmap> C;
    TListPreviewMetrics M;
    DrawListPreview(&Entry(2, 0), 3, Doc.get(), White, &M, nullptr, 0, AutoPreviewLines, TRect{0, 0, 200, 20},
                    Canvas(C, 200, 20));
    EXPECT_EQ(M.Truncated, 1);
    const int TwoP = (M.NeededHeight - 14) / 9;
    EXPECT_EQ(M.FirstLevelOffset, 3 * TwoP);
    // A simple list needs at least two items of height.
    TListPreviewMetrics S;
    DrawListPreview(&Entry(1, 0), NoListLevel, Doc.get(), White, &S, nullptr, 0, AutoPreviewLines,
                    TRect{0, 0, 200, 20}, Canvas(C, 200, 20));
    EXPECT_EQ(S.Truncated, 1);
    EXPECT_EQ(S.FirstLevelOffset, 0);
}

TEST_F(ListPreviewFixture, BulletsIgnoreABoldMarkAndNumbersTakeIt) {
    auto Plain = test::TextDoc("x");
    auto Bold = std::make_unique<TDoc>(true);
    test::TStreamBuilder B;
    B.AppendFormats().Item(csBold, 1).Run("x").Mark();
    Bold->Pars[0]->SetContent(B.Data(), B.Size());
    TAutoList Bullet;
    Bullet.Assign(Entry(0, 0));
    Bullet.Levels[0].CharFormat[csFont] = UnsetInt32;   // a text bullet in the mark's font
    Bullet.Levels[0].LevelText = u"o";
    EXPECT_EQ(Render(&Bullet, Plain.get(), 150, 80), Render(&Bullet, Bold.get(), 150, 80));
    EXPECT_NE(Render(&Entry(1, 0), Plain.get(), 150, 80), Render(&Entry(1, 0), Bold.get(), 150, 80));
}

TEST_F(ListPreviewFixture, LevelFontsAreCappedAt18Points) {
    auto Doc = test::TextDoc("x");
    TAutoList Big, Cap, Small;
    for (auto [L, Size] : {std::pair{&Big, 96}, {&Cap, 36}, {&Small, 24}}) {
        L->Assign(Entry(1, 0));
        L->Levels[0].CharFormat[csSize] = Size;
    }
    EXPECT_EQ(Render(&Big, Doc.get(), 200, 120), Render(&Cap, Doc.get(), 200, 120));
    EXPECT_NE(Render(&Cap, Doc.get(), 200, 120), Render(&Small, Doc.get(), 200, 120));
}

TEST(ListPreviewPicture, DrawnSizeFollowsTheFontAndTheLimits) {
    // 1000 x 100 pixels at 12 pt: 14 pixels high, 140 wide, then scaled into 60 x 60.
    EXPECT_EQ(PictureBulletDrawnSize(15000, 1500, 24), (TSize{60, 6}));
    EXPECT_EQ(PictureBulletDrawnSize(150, 150, 24), (TSize{14, 14}));
    EXPECT_EQ(PictureBulletDrawnSize(15000, 0, 24), (TSize{}));
    EXPECT_EQ(PictureBulletDrawnSize(15000, 1500, 24, TSize{200, 100}), (TSize{140, 14}));
}

TEST_F(ListPreviewFixture, PictureBulletIsDrawnAtItsSize) {
    test::TScratchFolder Folder;
    QImage Image(1000, 100, QImage::Format_RGB32);
    Image.fill(QColor(255, 0, 0));
    ASSERT_TRUE(Image.save(QString::fromStdString(Folder.File("wide.png")), "PNG"));
    auto Doc = test::TextDoc("x");
    TShape* Shape = Doc->CreatePictureFromFile(Folder.File("wide.png"), pfkRecognise, pcfNoMessages);
    ASSERT_NE(Shape, nullptr);
    TAutoList List;
    List.Assign(Entry(0, 0));
    List.Levels[0].PictureBullet = Shape;
    List.Levels[0].CharFormat[csSize] = 24;
    std::unique_ptr<TServiceBitmap> C;
    DrawListPreview(&List, NoListLevel, Doc.get(), White, nullptr, nullptr, 0, 1, TRect{0, 0, 200, 60},
                    Canvas(C, 200, 60));
    const TBox Red = BoxOf(*C, TRect{0, 0, 200, 60}, [](uint32_t P) {
        return (P >> 16 & 0xFF) > 0xC0 && (P >> 8 & 0xFF) < 0x60 && (P & 0xFF) < 0x60;
    });
    ASSERT_FALSE(Red.Empty());
    EXPECT_NEAR(Red.Right - Red.Left, 60, 1);
    EXPECT_NEAR(Red.Bottom - Red.Top, 6, 1);

    // A picture without height draws nothing and does not fail.
    TShape* Flat = Doc->AddShape();
    Flat->Props.GoalWidth = 1500;
    Flat->Props.GoalHeight = 0;
    List.Levels[0].PictureBullet = Flat;
    DrawListPreview(&List, NoListLevel, Doc.get(), White, nullptr, nullptr, lpfCentred, 1, TRect{0, 0, 40, 40},
                    Canvas(C, 40, 40));
    EXPECT_TRUE(BoxOf(*C, TRect{0, 0, 40, 40}, NotWhite).Empty());
}

// Every built-in entry in a grid of gallery items with the default markers; the
// picture is compared with the reviewed one and written beside the tests.
TEST_F(ListPreviewFixture, GalleryGridMatchesTheReviewedImage) {
    auto Doc = test::TextDoc("x");
    const int Cols = 5, ItemW = 120, ItemH = 130;
    const auto& Lists = ListGallery().Doc->Lists;
    const int Rows = int(Lists.size() + Cols - 1) / Cols;
    std::unique_ptr<TServiceBitmap> C;
    TServiceBitmap& Grid = Canvas(C, Cols * ItemW, Rows * ItemH);
    for (size_t I = 0; I < Lists.size(); ++I) {
        const TRect R{int(I % Cols) * ItemW + 2, int(I / Cols) * ItemH + 2, int(I % Cols + 1) * ItemW - 2,
                      int(I / Cols + 1) * ItemH - 2};
        DrawListPreview(Lists[I].get(), 0, Doc.get(), White, nullptr, nullptr,
                        IsListGalleryDefault(Lists[I].get()) ? lpfDefaultMarker : 0, AutoPreviewLines, R, Grid);
    }
    Grid.DC.Flush();
    const QImage Image = QImage(reinterpret_cast<const uchar*>(Grid.Bits()), Grid.Width, Grid.Height, Grid.Width * 4,
                                QImage::Format_RGB32)
                             .copy();
    Image.save("list-gallery-grid.png", "PNG");
    QImage Golden(QString::fromStdString(test::DataPath("panels/list-gallery-grid.png")));
    ASSERT_FALSE(Golden.isNull());
    ASSERT_EQ(Golden.size(), Image.size());
    const QImage G = Golden.convertToFormat(QImage::Format_RGB32);
    int Differing = 0;
    for (int Y = 0; Y < Image.height(); ++Y)
        for (int X = 0; X < Image.width(); ++X)
            if ((Image.pixel(X, Y) & 0xFFFFFF) != (G.pixel(X, Y) & 0xFFFFFF)) ++Differing;
    // Glyph rasterising may move a few pixels; the layout may not.
    EXPECT_LT(Differing, Image.width() * Image.height() / 200);
}

} // namespace QV_FILE_NS
} // namespace qv
