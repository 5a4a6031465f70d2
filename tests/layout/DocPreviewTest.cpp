// The document previewer: files load into a private document (or fail quietly),
// and the first page is painted into the bitmap at 100% or fitted to it.
#include "document/ViewState.h"
#include "foundation/MsgBox.h"
#include "foundation/ServiceBitmap.h"
#include "layout/DocPreview.h"
#include "platform/Screen.h"
#include "tests/files/FilesTestSupport.h"
#include "tests/layout/LayoutTestSupport.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace qv {
namespace QV_FILE_NS {

class DocPreview : public test::LayoutTest {
protected:
    void TearDown() override { ResetScreenInfo(); }
    test::TScratchFolder Folder;

    std::string WriteRtf(const std::string& Name, const std::string& Body, int32_t PaperW = 12240, int32_t PaperH = 15840) {
        const std::string Path = Folder.File(Name);
        test::WriteFile(Path, "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\paperw" + std::to_string(PaperW) + "\\paperh" +
                                  std::to_string(PaperH) + "\\margl1440\\margr1440\\f0\\fs24 " + Body + "\\par}");
        return Path;
    }
};

// Counts pixels that are clearly darker than the page (text).
int32_t DarkPixels(TServiceBitmap& Bitmap, const TRect& Area) {
    GdiFlush();
    int32_t Count = 0;
    const uint32_t* Bits = Bitmap.Bits();
    for (int32_t Y = std::max(0, Area.Top); Y < std::min(Bitmap.Height, Area.Bottom); ++Y)
        for (int32_t X = std::max(0, Area.Left); X < std::min(Bitmap.Width, Area.Right); ++X) {
            const uint32_t P = Bits[size_t(Y) * Bitmap.Width + X];
            const uint32_t R = P & 0xFF, G = (P >> 8) & 0xFF, B = (P >> 16) & 0xFF;
            // Dark ink, or the strong colour of coloured text.
            const uint32_t Low = std::min({R, G, B}), High = std::max({R, G, B});
            if (R + G + B < 3 * 100 || (Low < 110 && High - Low > 60)) ++Count;
        }
    return Count;
}

// Whether the main text starts with words (within its first few hundred
// characters, before any page break), so that its first page must show some.
bool StartsWithText(TDoc& Doc) {
    int32_t Seen = 0;
    for (int32_t I = 0; I < Doc.StoryParCounts[stMain] && Seen < 300; ++I) {
        const TPar* P = Doc.Par(I);
        for (int32_t C = 0; C < P->Length() && Seen < 300; ++C, ++Seen) {
            const uint8_t Char = P->TextBytes().Data[C];
            if (std::isalnum(Char)) {
                // Empty table rows of fixed height may push the first text to a later page.
                TDocPos At;
                MakePos(I, C, At);
                const int32_t Page = Doc.PageOfPos(At);
                return Page == UnsetInt32 || Page == 0;
            }
            // Text after a leading page or section break starts on a later page.
            if (Char == tcPageBreak || Char == tcSectionBreak) return false;
        }
    }
    return false;
}

TEST_F(DocPreview, LoadFailsQuietlyAndReplacesThePreviousDocument) {
    TDocPreviewer Previewer;
    EXPECT_FALSE(Previewer.LoadDocument(Folder.File("missing.rtf"), dfDetect));
    EXPECT_FALSE(Previewer.Loaded);
    EXPECT_EQ(Previewer.Doc, nullptr);

    ASSERT_TRUE(Previewer.LoadDocument(WriteRtf("a.rtf", "First"), dfDetect));
    EXPECT_TRUE(Previewer.Loaded);
    ASSERT_TRUE(Previewer.LoadDocument(WriteRtf("b.rtf", "Second document"), 99));
    EXPECT_EQ(test::MainText(*Previewer.Doc).find("Second document"), 0u);
    // A failed load leaves nothing loaded (the old document is gone too).
    EXPECT_FALSE(Previewer.LoadDocument(Folder.File("missing.rtf"), dfRtf));
    EXPECT_FALSE(Previewer.Loaded);
    EXPECT_EQ(Previewer.Doc, nullptr);
    // Painting with nothing loaded leaves the bitmap alone.
    TServiceBitmap Bitmap(50, 40);
    Previewer.PaintToBitmap(Bitmap, false);
    EXPECT_EQ(Bitmap.Width, 50);
    EXPECT_EQ(Bitmap.Height, 40);
}

TEST_F(DocPreview, UnfittedBitmapTakesThePageOrTheScreenSize) {
    TDocPreviewer Previewer;
    // A 5 x 4 inch page: 480 x 384 pixels at 100%.
    ASSERT_TRUE(Previewer.LoadDocument(WriteRtf("small.rtf", "Hello preview", 7200, 5760), dfDetect));
    struct TCase {
        int32_t ScreenW, ScreenH, W, H;
    } Cases[] = {{1920, 1080, 1920, 1080}, {300, 200, 500, 404}, {490, 600, 500, 600}};
    for (const TCase& C : Cases) {
        TScreenInfo Screen;
        Screen.Width = C.ScreenW;
        Screen.Height = C.ScreenH;
        SetScreenInfoForTests(Screen);
        TServiceBitmap Bitmap(10, 10);
        Previewer.PaintToBitmap(Bitmap, false);
        EXPECT_EQ(Bitmap.Width, C.W) << C.ScreenW;
        EXPECT_EQ(Bitmap.Height, C.H) << C.ScreenH;
        EXPECT_EQ(Previewer.Doc->EffectiveZoom, 100);
        EXPECT_EQ(Previewer.Doc->FitMode, fmNone);
    }
}

TEST_F(DocPreview, FitZoomsToTheTextWidthWithinLimits) {
    TDocPreviewer Previewer;
    // Text width 6.5 inches = 624 pixels at 100%.
    ASSERT_TRUE(Previewer.LoadDocument(WriteRtf("fit.rtf", "Fitted"), dfDetect));
    struct TCase {
        int32_t W, Zoom;
    } Cases[] = {{352, 50}, {664, 100}, {40, 10}, {5000, 500}};
    for (const TCase& C : Cases) {
        TServiceBitmap Bitmap(C.W, 300);
        Bitmap.AllocateBits();
        Previewer.PaintToBitmap(Bitmap, true);
        EXPECT_EQ(Bitmap.Width, C.W);
        EXPECT_EQ(Previewer.Doc->FitMode, fmTextWidth);
        EXPECT_EQ(Previewer.Doc->EffectiveZoom, C.Zoom) << C.W;
    }
}

TEST_F(DocPreview, PaintsTheFirstPageText) {
    TDocPreviewer Previewer;
    ASSERT_TRUE(Previewer.LoadDocument(WriteRtf("text.rtf", "\\fs48 Preview of the first page"), dfDetect));
    TServiceBitmap Bitmap(10, 10);
    Previewer.PaintToBitmap(Bitmap, false);
    // The text stands inside the left margin area's right edge, near the top.
    EXPECT_GT(DarkPixels(Bitmap, TRect{96, 96, 816, 200}), 50);
    // Nothing is painted far below the first page.
    EXPECT_EQ(DarkPixels(Bitmap, TRect{0, 1100, Bitmap.Width, Bitmap.Height}), 0);
}

// A test per corpus folder, so that the folders' documents spread over the shards.
class DocPreviewCorpus : public DocPreview, public testing::WithParamInterface<std::string> {};

TEST_P(DocPreviewCorpus, FilesLoadAndPaintTheirText) {
    // Every real document loads (a damaged one may fail quietly); one that loads
    // with text on its first page shows that text as ink in the preview.
    const std::string Sub = GetParam();
    const std::filesystem::path Root = test::CorpusPath(Sub);
    ASSERT_TRUE(std::filesystem::exists(Root)) << "the corpus of real documents is missing: " << Root;
    const bool Damaged = Sub == "malformed";
    int32_t Count = 0, Loaded = 0;
    std::vector<std::string> Blank, NotLoaded;
    MessageBoxesSuppressed = true;
    for (const auto& Entry : std::filesystem::recursive_directory_iterator(Root)) {
        if (!Entry.is_regular_file()) continue;
        ++Count;
        TDocPreviewer Previewer;
        if (!Previewer.LoadDocument(Entry.path().string(), dfDetect)) {
            // A document locked with a password has no preview without it.
            const std::string Name = Entry.path().filename().string();
            const bool Locked = Name.find("assword") != std::string::npos || Name.find("encrypted") != std::string::npos;
            // Word for Windows 1.x and 2.0 files are refused by design.
            std::ifstream In(Entry.path(), std::ios::binary);
            unsigned char Magic[2] = {};
            In.read(reinterpret_cast<char*>(Magic), 2);
            const bool OldWord = (Magic[0] == 0x9B || Magic[0] == 0xDB) && Magic[1] == 0xA5;
            if (!Damaged && !Locked && !OldWord) NotLoaded.push_back(Entry.path().string());
            continue;
        }
        ++Loaded;
        TServiceBitmap Bitmap(400, 500);
        Bitmap.AllocateBits();
        Previewer.PaintToBitmap(Bitmap, true);
        // A page so narrow that the fitted zoom puts its left margin past the
        // bitmap's right edge shows no text in the bitmap at all.
        if (const TSection* Section = Previewer.Doc->PageSectionOfPar(0);
            Section && Previewer.Doc->ScaledTwipsToPixelsX(Section->PageParams.LeftMargin, Previewer.Doc->EffectiveZoom) >=
                           Bitmap.Width)
            continue;
        if (StartsWithText(*Previewer.Doc) && DarkPixels(Bitmap, TRect{0, 0, Bitmap.Width, Bitmap.Height}) == 0)
            Blank.push_back(Entry.path().string());
    }
    MessageBoxesSuppressed = false;
    ASSERT_GT(Count, 0) << "no documents in " << Root;
    if (!Damaged) {
        EXPECT_GT(Loaded, 0);
    }
    EXPECT_EQ(NotLoaded, std::vector<std::string>{}) << "real documents the preview could not load";
    EXPECT_EQ(Blank, std::vector<std::string>{}) << "files whose first page shows no text";
}

INSTANTIATE_TEST_SUITE_P(Corpus, DocPreviewCorpus,
                         testing::Values("rtf", "txt", "wri", "doc", "docx", "odt", "html", "malformed"),
                         [](const testing::TestParamInfo<std::string>& Info) { return Info.param; });

} // namespace
} // namespace qv
