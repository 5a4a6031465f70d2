#include "foundation/HyperBoxControlsW.h"
#include "foundation/HyperText.h"
#include "foundation/Pictures.h"
#include "tests/foundation/WindowTestSupport.h"

#include <gtest/gtest.h>

#include <QHelpEvent>
#include <QTest>

namespace qv {
namespace QV_FILE_NS {

// Every character 6 pixels wide, 7 in bold.
class TFixedHyperMeasurer : public THyperMeasurer {
public:
    int32_t CharWidth(char16_t, bool Bold) override { return Bold ? 7 : 6; }
};

const TColor Ink = RGB(0, 0, 0);
const TColor Paper = RGB(255, 255, 255);
const TColor Grey = RGB(160, 160, 160);

std::vector<THyperBoxLine> Layout(const WideString& Text, int32_t Width) {
    TFixedHyperMeasurer Measurer;
    return LayoutHyperLines(Text, Width, THyperMetrics{}, Measurer, Ink, Paper, Grey);
}

std::vector<WideString> LineTexts(const WideString& Text, int32_t Width) {
    std::vector<WideString> Result;
    for (const THyperBoxLine& Line : Layout(Text, Width)) Result.push_back(Text.substr(size_t(Line.Start), size_t(Line.Length)));
    return Result;
}

WideString Code(char16_t C) { return WideString(1, C); }

TEST(HyperText, LinesAndLinksOfAList) {
    WideString Text = u"Word " + MakeHyperLink(7, u"first") + Code(hcLineEnd) +
                      MakeHyperLink2(8, 2, Code(hcData) + u"payload" + Code(hcData) + u"second");
    // The data text belongs right after the target: move it there.
    Text = u"Word " + MakeHyperLink(7, u"first") + Code(hcLineEnd) + Code(hcLink) + Code(hcTargetStart) + u"8:2" +
           Code(hcTargetEnd) + Code(hcData) + u"payload" + Code(hcData) + u"second" + Code(hcLink);
    auto Lines = Layout(Text, 1000);
    ASSERT_EQ(Lines.size(), 2u);
    auto Links = CollectHyperLinks(Text);
    ASSERT_EQ(Links.size(), 2u);
    EXPECT_EQ(Links[0].Id, 7);
    EXPECT_EQ(Links[0].SubId, 0);
    EXPECT_EQ(Links[1].Id, 8);
    EXPECT_EQ(Links[1].SubId, 2);
    EXPECT_EQ(Links[1].Data, "payload");
    // The shown text of each link lies inside it.
    EXPECT_EQ(FindHyperLink(Links, int32_t(Text.find(u"first")), true), 0);
    EXPECT_EQ(FindHyperLink(Links, int32_t(Text.find(u"second")), true), 1);
    EXPECT_EQ(FindHyperLink(Links, 0, true), -1);
    // Widths: codes take no room.
    EXPECT_EQ(Lines[0].Width, 6 * int32_t(std::u16string(u"Word first").size()));

    EXPECT_EQ(MakeHyperLink(-3, u"x"), Code(hcLink) + Code(hcTargetStart) + u"-3" + Code(hcTargetEnd) + u"x" + Code(hcLink));
    EXPECT_EQ(CollectHyperLinks(MakeHyperLink(-3, u"x"))[0].Id, -3);
    // An empty shown text closes at its own closing code.
    auto Empty = CollectHyperLinks(MakeHyperLink(4, u"") + MakeHyperLink(5, u"y"));
    ASSERT_EQ(Empty.size(), 2u);
    EXPECT_EQ(Empty[1].Id, 5);
}

TEST(HyperText, WrappingAtBlanks) {
    // A word that does not fit moves down with what follows the last blank.
    EXPECT_EQ(LineTexts(u"aaa bbb ccc", 40), (std::vector<WideString>{u"aaa ", u"bbb ", u"ccc"}));
    // Without blanks, the line breaks before the first character that does not fit.
    EXPECT_EQ(LineTexts(u"abcdefghij", 40), (std::vector<WideString>{u"abcdef", u"ghij"}));
    // Blanks are always taken, even past the width.
    EXPECT_EQ(LineTexts(u"ab    cd", 12), (std::vector<WideString>{u"ab    ", u"cd"}));
    // A no-break space is no break opportunity.
    EXPECT_EQ(LineTexts(u"aa\u00A0bb cc", 40), (std::vector<WideString>{u"aa\u00A0bb ", u"cc"}));
    // However narrow, each line takes a character and layout ends.
    EXPECT_EQ(LineTexts(u"abc", 1).size(), 3u);
    // Bold is wider, and a bold change after the last blank is taken back with the word.
    auto Lines = Layout(u"aa " + Code(hcBold) + u"bbbb", 40);
    ASSERT_EQ(Lines.size(), 2u);
    EXPECT_FALSE(Lines[1].StartFormat.Bold);
    EXPECT_EQ(Lines[1].Width, 4 * 7);
}

TEST(HyperText, BackgroundsRulesAndIndents) {
    WideString Red = HyperColorCode(hcBackground, RGB(255, 0, 0));
    WideString Text = Red + u"one" + Code(hcLineEnd) + u"two" + HyperColorCode(hcBackground, RGB(0, 255, 0)) + u"x" +
                      Code(hcLineEnd) + u"three";
    auto Lines = Layout(Text, 1000);
    ASSERT_EQ(Lines.size(), 3u);
    EXPECT_EQ(Lines[0].Background, RGB(255, 0, 0));   // at the line's start: the whole band
    EXPECT_EQ(Lines[1].Background, RGB(255, 0, 0));   // mid-line: from the next line on
    EXPECT_EQ(Lines[2].Background, RGB(0, 255, 0));

    // A rule stands on a line of its own.
    auto Ruled = LineTexts(u"ab" + Code(hcRule) + u"cd", 1000);
    EXPECT_EQ(Ruled, (std::vector<WideString>{u"ab", Code(hcRule), u"cd"}));
    EXPECT_TRUE(Layout(u"ab" + Code(hcRule) + u"cd", 1000)[1].IsRule);

    // An indent switched on before the line's content belongs to that line.
    THyperMetrics Metrics;
    auto Indented = Layout(Code(hcFirstIndent) + u"ab" + Code(hcLineEnd) + u"cd", 1000);
    EXPECT_TRUE(Indented[0].StartFormat.FirstIndent);
    EXPECT_EQ(Indented[0].Width, Metrics.FirstIndent + 12);
    EXPECT_EQ(HyperLineCharAt(Indented[0], Metrics, 1000, Metrics.FirstIndent + 7), 2);   // "b"
    EXPECT_EQ(HyperLineCharAt(Indented[0], Metrics, 1000, 3), -1);
    // Centred lines start at half the free width.
    auto Centred = Layout(Code(hcCentre) + u"ab", 100);
    EXPECT_EQ(HyperLineStartX(Centred[0], Metrics, 100), (100 - 12) / 2);
    // Boxes, check boxes, pictures and swatches take their room.
    auto Boxes = Layout(Code(hcCollapsed) + Code(hcCheckedBox) + HyperColorCode(hcSwatch, 255) + u"a", 1000);
    EXPECT_EQ(Boxes[0].Width, (9 + 4) + (13 + 5) + 16 + 6);
}

TEST(HyperText, InactiveLinksAreNotFound) {
    WideString Text = Code(hcInactiveLink) + Code(hcTargetStart) + u"3" + Code(hcTargetEnd) + u"off" + Code(hcInactiveLink);
    auto Links = CollectHyperLinks(Text);
    ASSERT_EQ(Links.size(), 1u);
    EXPECT_TRUE(Links[0].Inactive);
    EXPECT_EQ(FindHyperLink(Links, 5, true), -1);
    EXPECT_EQ(FindHyperLink(Links, 5, false), 0);
}

TEST(HyperText, MalformedTextsDoNotOverrun) {
    for (const WideString& Text : {Code(hcLink) + Code(hcTargetStart) + u"12", Code(hcTextColor) + u"99",
                                   Code(hcData), Code(hcPicture) + u"3", Code(hcLink) + Code(hcTargetStart) + u"9:" +
                                   Code(hcTargetEnd) + Code(hcData) + u"x"}) {
        auto Lines = Layout(Text, 20);
        int32_t Covered = 0;
        for (const auto& Line : Lines) Covered += Line.Length;
        EXPECT_EQ(Covered, int32_t(Text.size()));
        CollectHyperLinks(Text);
    }
}

// ---------------------------------------------------------------------------
// The control

QPoint PointOf(const THyperBox& Box, int32_t Position) {
    for (size_t Row = 0; Row < Box.Lines.size(); ++Row) {
        const THyperBoxLine& Line = Box.Lines[Row];
        if (Position < Line.Start || Position >= Line.Start + Line.Length) continue;
        int32_t X = HyperLineStartX(Line, Box.Metrics, Box.LayoutWidth);
        for (int32_t K = Line.Start; K < Position; ++K) X += Line.Widths[size_t(K - Line.Start)];
        return QPoint(Box.Metrics.LeftMargin + Box.ScrollX + X + 1,
                      Box.Metrics.TopMargin + (int(Row) - *Box.TopLine) * Box.LineHeight() + Box.LineHeight() / 2);
    }
    return QPoint(-1, -1);
}

WideString ListText() {
    return u"Word " + MakeHyperLink(7, u"first") + Code(hcLineEnd) + Code(hcLink) + Code(hcTargetStart) + u"8:2" +
           Code(hcTargetEnd) + Code(hcData) + u"data" + Code(hcData) + u"second" + Code(hcLink) + Code(hcLineEnd) +
           Code(hcInactiveLink) + Code(hcTargetStart) + u"9" + Code(hcTargetEnd) + u"inactive" + Code(hcInactiveLink);
}

TEST(HyperBox, ClicksAndHintsReportTheirLinks) {
    THyperBox Box;
    Box.resize(300, 120);
    Box.Text = ListText();
    Box.show();
    Box.Reformat();
    ASSERT_EQ(Box.Lines.size(), 3u);
    EXPECT_FALSE(Box.ScrollBar->isVisible());
    std::vector<std::pair<int32_t, int>> Clicks;
    Box.OnLinkClick = [&](THyperBox*, THyperBoxHLink Link, QPoint, int Button) {
        Clicks.emplace_back(Link.Id, Button);
    };
    std::vector<std::pair<int32_t, int32_t>> Hints;
    Box.OnGetHint = [&](THyperBox*, int32_t Id, int32_t SubId) {
        Hints.emplace_back(Id, SubId);
        return std::string("hint");
    };
    QPoint First = PointOf(Box, int32_t(Box.Text.find(u"first")) + 1);
    QTest::mouseMove(&Box, First);
    EXPECT_EQ(Box.HotLink, 0);
    QTest::mouseClick(&Box, Qt::LeftButton, {}, First);
    QPoint Second = PointOf(Box, int32_t(Box.Text.find(u"second")) + 2);
    QTest::mouseMove(&Box, Second);
    QTest::mouseClick(&Box, Qt::RightButton, {}, Second);
    // A press on one link released over another is no click.
    QTest::mousePress(&Box, Qt::LeftButton, {}, First);
    QTest::mouseRelease(&Box, Qt::LeftButton, {}, Second);
    EXPECT_EQ(Clicks, (std::vector<std::pair<int32_t, int>>{{7, 0}, {8, 1}}));
    QHelpEvent Help(QEvent::ToolTip, Second, Box.mapToGlobal(Second));
    QCoreApplication::sendEvent(&Box, &Help);
    EXPECT_EQ(Hints, (std::vector<std::pair<int32_t, int32_t>>{{8, 2}}));

    // The inactive link never lights up and never clicks.
    QPoint Off = PointOf(Box, int32_t(Box.Text.find(u"inactive")) + 1);
    QTest::mouseMove(&Box, Off);
    EXPECT_EQ(Box.HotLink, -1);
    QTest::mouseClick(&Box, Qt::LeftButton, {}, Off);
    EXPECT_EQ(Clicks.size(), 2u);
}

TEST(HyperBox, ScrollsWhenLinesOverflow) {
    THyperBox Box;
    Box.resize(200, 6 * Box.LineHeight());
    for (int I = 0; I < 30; ++I) Box.Text += MakeHyperLink(I, u"Item " + WideString(1, char16_t(u'A' + I % 26))) + Code(hcLineEnd);
    Box.show();
    Box.Reformat();
    ASSERT_LT(Box.VisibleLines, int32_t(Box.Lines.size()));
    EXPECT_TRUE(Box.ScrollBar->isVisible());
    EXPECT_EQ(Box.ScrollBar->Max, int32_t(Box.Lines.size()) - 1);
    EXPECT_EQ(Box.ScrollBar->PageSize, Box.VisibleLines);
    EXPECT_EQ(Box.ScrollBar->x(), 200 - Box.ScrollBar->width() - 2);
    Box.ScrollBar->SetPosition(1000);
    EXPECT_EQ(*Box.TopLine, int32_t(Box.Lines.size()) - Box.VisibleLines);
    // The owner's top line survives rebuilding, clamped to the lines there are.
    int32_t OwnersTop = 500;
    Box.Reformat(0, &OwnersTop);
    EXPECT_EQ(OwnersTop, int32_t(Box.Lines.size()) - Box.VisibleLines);
    EXPECT_EQ(Box.TopLine, &OwnersTop);
    // A click on a row now reports the link of that row.
    int32_t Clicked = -1;
    Box.OnLinkClick = [&](THyperBox*, THyperBoxHLink Link, QPoint, int) { Clicked = Link.Id; };
    QPoint Row = PointOf(Box, Box.Lines[size_t(OwnersTop)].Start + 3);
    QTest::mouseMove(&Box, Row);
    QTest::mouseClick(&Box, Qt::LeftButton, {}, Row);
    EXPECT_EQ(Clicked, OwnersTop);
}

TEST(HyperBox, DraggingBelowScrollsTheList) {
    THyperBox Box;
    Box.resize(200, 5 * Box.LineHeight());
    for (int I = 0; I < 20; ++I) Box.Text += MakeHyperLink(I, u"Entry") + Code(hcLineEnd);
    Box.AllowDrag = true;
    int Dragged = 0, Ended = 0, Clicked = 0;
    Box.OnDragLink = [&](THyperBox*, const THyperBoxHLink&) {
        ++Dragged;
        return Qt::DragMoveCursor;
    };
    Box.OnDragEnd = [&](THyperBox*) { ++Ended; };
    Box.OnLinkClick = [&](THyperBox*, THyperBoxHLink, QPoint, int) { ++Clicked; };
    Box.show();
    Box.Reformat();
    QPoint Link = PointOf(Box, Box.Lines[0].Start + 2);
    QTest::mouseMove(&Box, Link);
    QTest::mousePress(&Box, Qt::LeftButton, {}, Link);
    QTest::mouseMove(&Box, QPoint(Link.x(), Box.height() + 3 * Box.LineHeight()));
    ASSERT_TRUE(Box.Dragging);
    EXPECT_EQ(Clicked, 1);   // the drag starts with a click on the pressed link
    Box.AutoScrollTick();
    EXPECT_EQ(*Box.TopLine, 3);
    Box.AutoScrollTick();
    EXPECT_EQ(*Box.TopLine, 6);
    QTest::mouseRelease(&Box, Qt::LeftButton, {}, QPoint(Link.x(), Box.height() + 3 * Box.LineHeight()));
    EXPECT_FALSE(Box.Dragging);
    EXPECT_GE(Dragged, 1);
    EXPECT_EQ(Ended, 1);
    EXPECT_EQ(Clicked, 1);
}

// A picture of the shared strip in the text is drawn in its room, and drawn
// lighter while its link is hot.
TEST(HyperBox, StripPicturesAreDrawn) {
    const bool Had = SharedGlyphs != nullptr;
    if (!Had) LoadSharedGlyphs();
    THyperBox Box;
    Box.resize(200, 3 * Box.LineHeight());
    Box.Text = u"Remove " + MakeHyperLink(1, Code(hcPicture) + u"15" + Code(hcPicture));
    Box.show();
    Box.Reformat();
    const QRgb Red = qRgb(0xc4, 0x20, 0x20);
    const QImage Plain = Box.grab().toImage();
    EXPECT_GT(test::PixelsOfColor(Plain, Red), 10);
    // The pointer rests on the picture itself.
    QPoint OnPicture(-1, -1);
    for (int Y = 0; Y < Plain.height() && OnPicture.x() < 0; ++Y)
        for (int X = 0; X < Plain.width(); ++X)
            if (Plain.pixel(X, Y) == Red) {
                OnPicture = QPoint(X, Y) / Plain.devicePixelRatio();
                break;
            }
    QTest::mouseMove(&Box, OnPicture);
    ASSERT_EQ(Box.HotLink, 0);
    const QImage Hot = Box.grab().toImage();
    EXPECT_EQ(test::PixelsOfColor(Hot, Red), 0);
    const TColor Light = LightenColor(RGB(0xc4, 0x20, 0x20));
    EXPECT_GT(test::PixelsOfColor(Hot, qRgb(GetRValue(Light), GetGValue(Light), GetBValue(Light))), 10);
    if (!Had) FreeSharedGlyphs();
}

// Runs in other formats (a hit inside a word, in bold, after its context) are
// drawn where the layout puts them: the blank before the hit stays visible.
TEST(HyperBox, RunsStandWhereTheLayoutPutsThem) {
    THyperBox Box;
    Box.resize(400, 3 * Box.LineHeight());
    Box.BackgroundColor = RGB(255, 255, 255);
    Box.AltColor = RGB(255, 0, 0);
    Box.TextColor = RGB(0, 0, 255);
    for (const char16_t* Lead : {u"find me ", u"search for me ", u"it is all in ", u"a b c d e f "}) {
        SCOPED_TRACE(QString::fromStdU16String(Lead).toStdString());
        Box.Text = Code(hcAltColor) + Lead + Code(hcAltColor) + Code(hcBold) + u"the" + Code(hcBold) + u"re";
        Box.show();
        Box.Reformat();
        const QImage Shot = Box.grab().toImage().convertToFormat(QImage::Format_RGB32);
        // The last column with red ink (the context) and the first with blue (the hit).
        int LastRed = -1, FirstBlue = Shot.width();
        for (int Y = 0; Y < Shot.height(); ++Y)
            for (int X = 0; X < Shot.width(); ++X) {
                const QColor C = Shot.pixelColor(X, Y);
                if (C.red() - C.blue() > 80 && C.green() < 200) LastRed = std::max(LastRed, X);
                if (C.blue() - C.red() > 80 && C.green() < 200) FirstBlue = std::min(FirstBlue, X);
            }
        ASSERT_GE(LastRed, 0);
        ASSERT_LT(FirstBlue, Shot.width());
        // A blank of this font is three pixels wide; the glyphs' own bearings add to it.
        EXPECT_GE(FirstBlue - LastRed, 3) << LastRed << " " << FirstBlue;
    }
}

TEST(HyperBox, Screenshot) {
    THyperBox Box;
    Box.resize(260, 14 * Box.LineHeight());
    WideString Text;
    Text += Code(hcBold) + u"Bookmarks" + Code(hcBold) + Code(hcLineEnd);
    Text += Code(hcRule);
    Text += Code(hcUncheckedBox) + u" " + MakeHyperLink(1, u"Introduction") + Code(hcLineEnd);
    Text += Code(hcCheckedBox) + u" " + MakeHyperLink(2, u"Chapter one") + Code(hcLineEnd);
    Text += MakeHyperLink(3, Code(hcCollapsed)) + u" " + MakeHyperLink(4, u"Collapsed part") + Code(hcLineEnd);
    Text += MakeHyperLink(5, Code(hcExpanded)) + u" " + MakeHyperLink(6, u"Expanded part") + Code(hcLineEnd);
    Text += Code(hcFirstIndent) + Code(hcBoxSpace) + u" " + MakeHyperLink(7, u"A child entry") + Code(hcFirstIndent) +
            Code(hcLineEnd);
    Text += HyperColorCode(hcBackground, RGB(255, 240, 200)) + HyperColorCode(hcSwatch, RGB(200, 30, 30)) +
            u" Red swatch on a coloured line" + Code(hcBackground) + Code(hcBackground) + Code(hcLineEnd);
    Text += HyperColorCode(hcTextColor, RGB(0, 128, 0)) + u"Green text, " + Code(hcAltColor) + u"alternate" +
            Code(hcAltColor) + Code(hcTextColor) + Code(hcTextColor) + Code(hcLineEnd);
    Text += Code(hcCentre) + u"centred line" + Code(hcCentre) + Code(hcLineEnd);
    Text += u"A long line that wraps at its blanks to show how the box breaks words. ";
    for (int I = 0; I < 8; ++I) Text += Code(hcLineEnd) + MakeHyperLink(10 + I, u"More item");
    Box.Text = Text;
    Box.show();
    Box.Reformat();
    QPoint Hot = PointOf(Box, int32_t(Text.find(u"Chapter")) + 1);
    QTest::mouseMove(&Box, Hot);
    QImage Shot = Box.grab().toImage();
    EXPECT_EQ(Shot.size(), Box.size());
    EXPECT_TRUE(Box.ScrollBar->isVisible());
    // The bold title is ink on the first line; the coloured line and its swatch
    // are painted in their own colours.
    const int Line = Box.LineHeight();
    EXPECT_GT(test::InkPixels(Shot, QRect(0, 0, Shot.width() - Box.ScrollBar->width(), Line)), 20);
    EXPECT_GT(test::PixelsOfColor(Shot, qRgb(255, 240, 200)), 50);
    EXPECT_GT(test::PixelsOfColor(Shot, qRgb(200, 30, 30)), 4);
    EXPECT_TRUE(Shot.save(test::ScreenshotPath("hyperlink-box.png")));
}

} // namespace
} // namespace qv
