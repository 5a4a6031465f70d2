// The view state: twips-to-pixel conversions at the zoom, the fit modes, print
// preview keeping the document's own zoom, and temporary view modes.
#include "document/Doc.h"
#include "document/Par.h"
#include "document/Sections.h"
#include "foundation/Options.h"
#include "foundation/Units.h"
#include "tests/document/EditTestSupport.h"

#include <gtest/gtest.h>

namespace qv {
namespace QV_FILE_NS {

// A document that behaves as one shown in a window of the given size.
std::unique_ptr<TDoc> WindowedDoc(int32_t Width, int32_t Height) {
    auto Doc = std::make_unique<TDoc>(true);
    Doc->SetSwitch(dsHeadless, false);
    Doc->SetSwitch(dsHasWindow, true);
    Doc->SetSwitch(dsViewNotReady, false);
    Doc->ViewSize = TSize{Width, Height};
    return Doc;
}

// A hundred and twenty short paragraphs, a page break before every fortieth: the
// print layout is three pages, taller than the window at the zooms used below (an
// empty document lays out as one page).
void ThreePages(TDoc& Doc) {
    for (int32_t I = 0; I < 120; ++I) {
        if (I > 0) Doc.AddPar(stMain);
        TPar& P = test::SetParContent(Doc, I, test::TextPar("line"));
        if (I > 0 && I % 40 == 0) SetParFormatField(P.ParFormat, paPageBreakBefore, 1);
    }
}

TEST(ViewState, ConversionsRoundHalvesUp) {
    ASSERT_EQ(ScreenDpi, 96);
    TDoc Doc(true);
    Doc.ChangeZoom(100, nullptr);
    EXPECT_EQ(Doc.TwipsToPixelsX(1440), 96);
    EXPECT_EQ(Doc.TwipsToPixelsX(7), 0);
    EXPECT_EQ(Doc.TwipsToPixelsX(8), 1);   // remainder 768 >= 720
    EXPECT_EQ(Doc.TwipsToPixelsY(15), 1);
    EXPECT_EQ(Doc.ZoomScale(33), 33);
    EXPECT_EQ(Doc.FontPixelHeight(24), -16);
    EXPECT_EQ(Doc.FontPixelHeight(2), -3);   // never smaller than 3 pixels

    Doc.ChangeZoom(150, nullptr);
    EXPECT_EQ(Doc.EffectiveZoom, 150);
    EXPECT_EQ(Doc.ZoomedDpiX, 144);
    EXPECT_EQ(Doc.ZoomedDpiY, 144);
    EXPECT_EQ(Doc.TwipsToPixelsX(1440), 144);
    EXPECT_EQ(Doc.ZoomScale(3), 5);   // 4.5 rounds up
    EXPECT_EQ(Doc.ZoomScale(-10), -15);
    EXPECT_EQ(Doc.ScaledTwipsToPixelsX(1440, 50), 72);
    EXPECT_EQ(Doc.ScaledTwipsToPixelsY(10, 100), 1);   // 1440000 / 144000 exactly
    const TRect R = Doc.TwipsRectToPixels(TRect{0, 1440, 2880, 4320});
    EXPECT_EQ(R.Right, 288);
    EXPECT_EQ(R.Bottom, 432);
    // The pixel sizes of the page follow the zoom.
    const TPageParams& P = Doc.Sections[0]->PageParams;
    EXPECT_EQ(P.PixelPageWidth, 816);
    EXPECT_EQ(P.ZoomedPageWidth, 1224);
    EXPECT_EQ(P.ZoomedLeft, 144);
    EXPECT_EQ(P.TextWidth, 9360);
    EXPECT_EQ(Doc.MaxPageSizes.ZoomedWidth, 1224);
}

TEST(ViewState, ZoomsAreClampedAndAHeadlessDocumentIsNotFitted) {
    TDoc Doc(true);
    Doc.FitMode = fmPageWidth;
    Doc.ChangeZoom(700, nullptr);
    EXPECT_EQ(Doc.EffectiveZoom, 700);   // a headless document takes the zoom as asked
    auto W = WindowedDoc(836, 600);
    W->FitMode = fmPageWidth;
    W->ChangeZoom(700, nullptr);
    EXPECT_EQ(W->EffectiveZoom, 100);    // fitted to the page width
    W->FitMode = fmNone;
    W->ChangeZoom(700, nullptr);
    EXPECT_EQ(W->EffectiveZoom, 500);
    W->ChangeZoom(3, nullptr);
    EXPECT_EQ(W->EffectiveZoom, 10);
}

// A letter page is 816 x 1056 pixels at 96 ppi and 100 %, its text 624 pixels wide.
TEST(ViewState, FitModes) {
    struct TCase {
        uint8_t ViewMode, FitMode;
        int32_t Width, Height, Zoom;
        bool ScrollsToPageTop;
    };
    const TCase Cases[] = {
        {vmPrintLayout, fmNone, 900, 900, 80, false},
        {vmPrintLayout, fmPageWidth, 836, 900, 100, false},
        {vmPrintLayout, fmPageWidth, 1652, 900, 200, false},
        {vmPrintLayout, fmPageWidth, 100000, 900, 500, false},
        {vmPrintLayout, fmPageWidth, 50, 900, 10, false},
        {vmPrintLayout, fmTextWidth, 664, 900, 100, false},
        {vmPrintLayout, fmTextWidth, 352, 900, 50, false},
        {vmPrintLayout, fmWholePage, 2000, 548, 50, true},     // the height limits
        {vmPrintLayout, fmWholePage, 428, 2000, 50, true},     // the width limits
        {vmPrintLayout, fmTwoPages, 1665, 2000, 100, true},
        {vmPrintLayout, fmTwoPages, 3000, 1076, 100, true},
        {vmDraft, fmTextWidth, 624, 900, 100, false},
        {vmDraft, fmPageWidth, 836, 900, 80, false},           // only text width fits a draft
        {vmDraftWrapped, fmTextWidth, 624, 900, 80, false},
    };
    for (const TCase& C : Cases) {
        auto Doc = WindowedDoc(C.Width, C.Height);
        Doc->ViewMode = C.ViewMode;
        Doc->FitMode = C.FitMode;
        Doc->Zoom = 80;
        Doc->SetSwitch(dsNoScrollAfterZoom, true);
        SCOPED_TRACE(testing::Message() << "view " << int(C.ViewMode) << " fit " << int(C.FitMode) << " " << C.Width
                                        << "x" << C.Height);
        EXPECT_EQ(Doc->FitZoomPercent(), C.Zoom);
        EXPECT_EQ(Doc->Switch(dsScrollToPageTop), C.ScrollsToPageTop);
    }
}

TEST(ViewState, FitUsesTheWidestPageOfSectionsThatBeginAPage) {
    auto Doc = WindowedDoc(1652, 900);
    Doc->FitMode = fmPageWidth;
    TSection* Second = Doc->AddSection(1);
    Second->PageParams.PageWidth = 24480;   // twice as wide, but it follows a continuous break
    Doc->Sections[0]->SectFormat.BreakKind = sbContinuous;
    Doc->SetSwitch(dsSectionRangesStale, true);
    EXPECT_EQ(Doc->FitZoomPercent(), 200);
    Doc->Sections[0]->SectFormat.BreakKind = sbNewPage;
    Doc->SetSwitch(dsSectionRangesStale, true);
    EXPECT_EQ(Doc->FitZoomPercent(), 100);
}

TEST(ViewState, PrintPreviewKeepsTheDocumentsOwnView) {
    auto Doc = WindowedDoc(900, 900);
    ThreePages(*Doc);   // taller than the window in the draft view too
    Doc->DocExtent = TSize{5000, 5000};
    Doc->ViewMode = vmDraft;
    Doc->SetZoomSettings(TZoomSettings{120, fmNone});
    Doc->ChangeZoom(120, nullptr);
    // The draft view is narrower than the window: the pages arrange without a horizontal scroll.
    Doc->SetScrollPos(TPoint{30, 400});
    ASSERT_EQ(Doc->ScrollOrigin, (TPoint{0, 400}));
    TOptionsHolder& Holder = OptionsHolder();
    const int32_t SavedFactor = Holder.PreviewZoomFactor, SavedKind = Holder.PreviewZoomKind;
    Holder.PreviewZoomFactor = 60;
    Holder.PreviewZoomKind = fmNone;

    Doc->SetPrintPreview(true);
    EXPECT_TRUE(Doc->PrintPreview);
    EXPECT_EQ(Doc->ViewMode, vmPrintLayout);
    EXPECT_EQ(Doc->EffectiveZoom, 60);
    EXPECT_EQ(Doc->SwitchStackTop(), 0);
    Doc->SetPrintPreview(true);   // no change
    EXPECT_EQ(Doc->EffectiveZoom, 60);

    Doc->SetPrintPreview(false);
    EXPECT_FALSE(Doc->PrintPreview);
    EXPECT_EQ(Doc->ViewMode, vmDraft);
    EXPECT_EQ(Doc->Zoom, 120);
    EXPECT_EQ(Doc->EffectiveZoom, 120);
    EXPECT_EQ(Doc->FitMode, fmNone);
    EXPECT_EQ(Doc->ScrollOrigin, (TPoint{0, 400}));
    EXPECT_EQ(Doc->SwitchStackTop(), 0);
    Holder.PreviewZoomFactor = SavedFactor;
    Holder.PreviewZoomKind = SavedKind;
}

TEST(ViewState, ScrollPointsStayInsideTheExtent) {
    auto Doc = WindowedDoc(800, 600);
    Doc->DocExtent = TSize{1000, 3000};
    TPoint P{-5, 5000};
    Doc->ClampScrollPoint(P);
    EXPECT_EQ(P, (TPoint{0, 2400}));
    P = TPoint{900, -1};
    Doc->ClampScrollPoint(P);
    EXPECT_EQ(P, (TPoint{200, 0}));
    Doc->DocExtent = TSize{500, 3000};   // narrower than the window
    P = TPoint{10, 10};
    Doc->ClampScrollPoint(P);
    EXPECT_EQ(P.X, -300);
    Doc->SetSwitch(dsNoCaretScrollOnLocate, true);
    P = TPoint{-99, -99};
    Doc->ClampScrollPoint(P);
    EXPECT_EQ(P, (TPoint{-99, -99}));
    Doc->SetSwitch(dsNoCaretScrollOnLocate, false);
    Doc->ScrollVertTo(100);
    EXPECT_EQ(Doc->ScrollOrigin, (TPoint{-300, 100}));
}

TEST(ViewState, TemporaryViewModes) {
    auto Doc = WindowedDoc(800, 600);
    ThreePages(*Doc);
    Doc->EndTempViewMode(true);   // nothing began: nothing happens
    EXPECT_EQ(Doc->ViewMode, vmPrintLayout);
    EXPECT_EQ(Doc->SwitchStackTop(), 0);

    Doc->DocExtent = TSize{2000, 2000};
    Doc->SetScrollPos(TPoint{0, 700});
    Doc->SetSwitch(dsCaretUpdates, true);
    Doc->BeginTempViewMode(vmDraftWrapped);
    EXPECT_EQ(Doc->ViewMode, vmDraftWrapped);
    EXPECT_TRUE(Doc->Switch(dsTempViewMode));
    EXPECT_TRUE(Doc->Switch(dsTempViewModeActive));
    EXPECT_FALSE(Doc->Switch(dsCaretUpdates));
    Doc->CurrentPostActions().CaretAfter.Par = UnsetInt32;
    Doc->ScrollOrigin = TPoint{0, 0};
    Doc->EndTempViewMode(true);
    EXPECT_EQ(Doc->ViewMode, vmPrintLayout);
    EXPECT_EQ(Doc->ScrollOrigin, (TPoint{0, 700}));
    EXPECT_FALSE(Doc->Switch(dsTempViewMode));
    EXPECT_FALSE(Doc->Switch(dsTempViewModeActive));
    EXPECT_TRUE(Doc->Switch(dsCaretUpdates));
    EXPECT_EQ(Doc->SwitchStackTop(), 0);

    // Without restoring, the temporary mode stays but the switches come back.
    Doc->BeginTempViewMode(vmDraft);
    Doc->EndTempViewMode(false);
    EXPECT_EQ(Doc->ViewMode, vmDraft);
    EXPECT_EQ(Doc->SwitchStackTop(), 0);
}

} // namespace
} // namespace qv
