// Toolbar settings: the stored tagged records (defaults, ranges, damaged
// lengths), saving, widths and rows, and the pixel sizes at another resolution.
#include "commands/ToolbarSettings.h"
#include "foundation/Settings.h"
#include "tests/TestSupport.h"
#include "platform/Screen.h"

#include <gtest/gtest.h>

#include <cstring>

namespace qv {
namespace QV_FILE_NS {

// Builds stored toolbar values byte by byte, loads them into TToolbarSettings and checks the
// fields, widths and saved bytes that result. A record is a two-byte tag, a two-byte data length
// and the data, low byte first; Record and RawRecord make one, Join chains them, Loaded parses the
// chain and Tags walks a saved value. The expected pixel sizes depend on screen information and a
// scale that are global, so the tests run in a fixture that sets both before each test and puts
// them back afterwards.
std::vector<uint8_t> Record(uint16_t Tag, std::initializer_list<uint32_t> Values) {
    std::vector<uint8_t> Out{uint8_t(Tag), uint8_t(Tag >> 8), uint8_t(Values.size() * 4), uint8_t((Values.size() * 4) >> 8)};
    for (uint32_t V : Values)
        for (int K = 0; K < 4; ++K) Out.push_back(uint8_t(V >> (8 * K)));
    return Out;
}
// Takes the data as bytes, so a record can have a length that is no multiple of four, which Record
// cannot produce.
std::vector<uint8_t> RawRecord(uint16_t Tag, const std::vector<uint8_t>& Data) {
    std::vector<uint8_t> Out{uint8_t(Tag), uint8_t(Tag >> 8), uint8_t(Data.size()), uint8_t(Data.size() >> 8)};
    Out.insert(Out.end(), Data.begin(), Data.end());
    return Out;
}
std::vector<uint8_t> Join(std::initializer_list<std::vector<uint8_t>> Parts) {
    std::vector<uint8_t> Out;
    for (const auto& P : Parts) Out.insert(Out.end(), P.begin(), P.end());
    return Out;
}
// The style picks the defaults that remain wherever the bytes hold no usable record.
TToolbarSettings Loaded(uint8_t Style, const std::vector<uint8_t>& Bytes) {
    TToolbarSettings S(Style);
    S.LoadFromBytes(Bytes.data(), Bytes.size());
    return S;
}
// The tags of a saved value, in order.
std::vector<uint16_t> Tags(const std::vector<uint8_t>& Bytes) {
    std::vector<uint16_t> Out;
    // Four bytes must remain for a header to be read. The data length is not checked against the
    // end: a record that runs past it still has its tag listed, and then the loop stops.
    for (size_t P = 0; P + 4 <= Bytes.size();) {
        Out.push_back(uint16_t(Bytes[P] | Bytes[P + 1] << 8));
        // Steps over the header and the data, so a record with 4 data bytes moves P on by 8.
        P += 4 + size_t(Bytes[P + 2] | Bytes[P + 3] << 8);
    }
    return Out;
}

// Pins a 96 ppi screen of 1920 x 1080 and restores the scaled sizes.
class ToolbarSettingsFixture : public ::testing::Test {
protected:
    // Sizes scaled for another resolution by an earlier test would change nearly every width
    // expected here, so both globals are set before the test body runs.
    void SetUp() override {
        SetScreenInfoForTests(TScreenInfo{});
        ScaleMetricsForDpi(96);
    }
    void TearDown() override {
        ScaleMetricsForDpi(96);
        ResetScreenInfo();
    }
};

TEST_F(ToolbarSettingsFixture, DefaultsOfBothStyles) {
    const TToolbarSettings Bands(0), Classic(1);
    EXPECT_EQ(Bands.IconBrightness, 1);
    EXPECT_EQ(Classic.IconBrightness, 4);
    EXPECT_EQ(Bands.CommandRows, 3);
    EXPECT_EQ(Classic.CommandRows, 2);
    EXPECT_EQ(Bands.ButtonSize, 1);   // 1920 wide at 96 ppi is above 1300
    EXPECT_EQ(Classic.ButtonSize, 0);
    EXPECT_EQ(Bands.HiddenBars, (std::vector<int>{7, 8, 9}));
    EXPECT_TRUE(Classic.HiddenBars.empty());
    EXPECT_EQ(Bands.BackgroundColor, 0xFFFFFFu);
    EXPECT_EQ(Classic.BackgroundColor, 0xC0C0C0u);
    EXPECT_EQ(Classic.BarList(7).size(), 46u);
    EXPECT_TRUE(Bands.BarList(7).empty());

    TScreenInfo Narrow;
    // 1280 is under the 1300 limit, so the bands style starts with button size 0 and not 1. The
    // screen has to be replaced before the settings object is constructed, because the default is
    // chosen there.
    Narrow.Width = 1280;
    SetScreenInfoForTests(Narrow);
    EXPECT_EQ(TToolbarSettings(0).ButtonSize, 0);
}

// With no records nothing counts as customised, and such settings save as zero bytes and not as a
// list of defaults.
TEST_F(ToolbarSettingsFixture, EmptyValueKeepsTheDefaultsAndSavesEmpty) {
    const TToolbarSettings S = Loaded(0, {});
    EXPECT_FALSE(S.Customized);
    EXPECT_TRUE(S.SaveToBytes().empty());
}

TEST_F(ToolbarSettingsFixture, ColourAloneCustomisesAndSavesEveryTag) {
    const TToolbarSettings S = Loaded(0, Record(90, {0x404040}));
    EXPECT_TRUE(S.Customized);
    EXPECT_EQ(S.BackgroundColor, 0x404040u);
    EXPECT_EQ(S.CommandRows, 3);
    EXPECT_EQ(S.HiddenBars, (std::vector<int>{7, 8, 9}));
    // Only tag 90 was loaded, yet nine tags are written in ascending order. Tags 70, 75, 80, 100
    // and 110 are absent because no bar width, row count, command list, band width or combo width
    // was set.
    EXPECT_EQ(Tags(S.SaveToBytes()), (std::vector<uint16_t>{5, 10, 20, 30, 35, 40, 50, 60, 90}));
}

// Each case is loaded into both styles, since a rejected value falls back to a default that can
// differ between them. An out-of-range value is dropped, clamped or raised depending on its tag,
// so the cases can't be generalised from one another.
TEST_F(ToolbarSettingsFixture, RecordsAreRangeChecked) {
    struct TCase {
        const char* Name;
        std::vector<uint8_t> Bytes;
        std::function<void(const TToolbarSettings& Bands, const TToolbarSettings& Classic)> Check;
    };
    // Bar records store a toolbar id, not the index used by the arrays: id 1 is bar 0, id 2 is bar
    // 1 and id 32 is bar 28. Tags 70 and 75 hold pairs of id and value, while tag 80 holds one id
    // followed by its commands.
    const std::vector<TCase> Cases = {
        {"rows 7 fall back to the style's default", Record(20, {7}),
         [](auto& B, auto& C) {
             EXPECT_EQ(B.CommandRows, 3);
             EXPECT_EQ(C.CommandRows, 2);
         }},
        {"brightness 9 falls back", Record(10, {9}),
         [](auto& B, auto& C) {
             EXPECT_EQ(B.IconBrightness, 1);
             EXPECT_EQ(C.IconBrightness, 4);
         }},
        {"button size is clamped", Record(35, {200}), [](auto& B, auto&) { EXPECT_EQ(B.ButtonSize, 2); }},
        {"toolbar id 32 hides bar 28, the Document Bar's id is dropped", Record(40, {32, 27, 99}),
         [](auto& B, auto&) { EXPECT_EQ(B.HiddenBars, (std::vector<int>{28})); }},
        {"a width below the minimum is ignored", Record(70, {1, 20, 2, 36}),
         [](auto& B, auto&) {
             // Zero means that no stored width applies. 20 is under the minimum of 36 at 96 ppi,
             // and 36 itself is accepted.
             EXPECT_EQ(B.BarWidths[0], 0);
             EXPECT_EQ(B.BarWidths[1], 36);
         }},
        {"the Help bar keeps its width and rows", Join({Record(70, {26, 300}), Record(75, {26, 4})}),
         [](auto& B, auto&) {
             EXPECT_EQ(B.BarWidths[30], 0);
             EXPECT_EQ(B.BarRows[30], 0);
         }},
        {"a vertical band below the minimum is raised", Record(100, {20}),
         [](auto& B, auto&) { EXPECT_EQ(B.VerticalBandWidth(), 36); }},
        {"combo widths of 13 bytes are ignored", RawRecord(110, std::vector<uint8_t>(13, 1)),
         [](auto& B, auto&) { EXPECT_TRUE(B.ComboWidths.empty()); }},
        {"the first list of a bar wins", Join({Record(80, {1, 100, 120}), Record(80, {1, 180})}),
         [](auto& B, auto&) { EXPECT_EQ(B.BarList(0), (std::vector<int32_t>{100, 120})); }},
        {"a short value record is skipped by its length",
         Join({RawRecord(90, {1, 2}), RawRecord(80, {1, 0}), Record(20, {4})}),
         [](auto& B, auto&) {
             EXPECT_EQ(B.BackgroundColor, 0xFFFFFFu);
             EXPECT_FALSE(B.BarCommands[0]);
             // Getting 4 here proves that the reader moved past both short records by their own
             // length of 2; a reader assuming four data bytes would lose its place before tag 20.
             EXPECT_EQ(B.CommandRows, 4);
         }},
        {"pair lists use whole pairs only", Record(70, {1, 200, 2}),
         [](auto& B, auto&) {
             // Three values make one whole pair, 1 and 200; the last 2 has no width and is left
             // out.
             EXPECT_EQ(B.BarWidths[0], 200);
             EXPECT_EQ(B.BarWidths[1], 0);
         }},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        C.Check(Loaded(0, C.Bytes), Loaded(1, C.Bytes));
    }
    // A record whose length runs past the value: the records before it stay.
    std::vector<uint8_t> Torn = Join({Record(20, {4}), Record(90, {0x123456})});
    // Each record takes 8 bytes, so the value has 16 and index 10 is the low length byte of the
    // second record. It now claims 40 bytes where 4 are left, so the colour stays at its default
    // while the rows read before it are kept.
    Torn[Torn.size() - 6] = 40;   // tag 90's length byte says 40
    const TToolbarSettings S = Loaded(0, Torn);
    EXPECT_EQ(S.CommandRows, 4);
    EXPECT_EQ(S.BackgroundColor, 0xFFFFFFu);
}

TEST_F(ToolbarSettingsFixture, SavedValueReadsBackTheSame) {
    TToolbarSettings S(0);
    // The fields are assigned directly here and not through a load, so the flag is set by hand.
    S.Customized = true;
    S.HiddenBars = {28, 2};
    S.BarWidths[3] = 150;
    S.BarRows[5] = 2;
    S.BarCommands[4] = std::vector<int32_t>{3580, 150100, 3600};
    S.StoredVerticalBandWidth = 120;
    S.SetComboWidth(2, cmFontCombo, 140);
    const std::vector<uint8_t> Bytes = S.SaveToBytes();
    const TToolbarSettings Back = Loaded(0, Bytes);
    // The bars were given as 28, 2 and come back in ascending order, so the saved form doesn't
    // depend on the order in which they were hidden.
    EXPECT_EQ(Back.HiddenBars, (std::vector<int>{2, 28}));
    EXPECT_EQ(Back.BarWidths[3], 150);
    EXPECT_EQ(Back.BarRows[5], 2);
    EXPECT_EQ(Back.BarList(4), (std::vector<int32_t>{3580, 150100, 3600}));
    EXPECT_EQ(Back.VerticalBandWidth(), 120);
    EXPECT_EQ(Back.ComboWidth(2, cmFontCombo), 140);
    EXPECT_EQ(Back.SaveToBytes(), Bytes);

    TToolbarSettings Copy(1);
    // Copy starts as the other style, so equal bytes and style 0 show that Assign replaces the
    // style along with the values.
    Copy.Assign(S);
    EXPECT_EQ(Copy.SaveToBytes(), Bytes);
    EXPECT_EQ(Copy.Style, 0);
}

TEST_F(ToolbarSettingsFixture, StoredInASectionOfItsOwn) {
    // Declared before the store, so the store is destroyed first and the folder holding its file
    // afterwards.
    test::TScratchFolder Home;
    TRegistryEx Store(Home.File("hive"));
    TToolbarSettings S(1);
    S.Customized = true;
    S.BackgroundColor = 0x808080;
    S.Save(Store, "ToolbarsClassic");
    TToolbarSettings Back(1);
    Back.Load(Store, "ToolbarsClassic");
    EXPECT_TRUE(Back.Customized);
    EXPECT_EQ(Back.BackgroundColor, 0x808080u);
}

TEST_F(ToolbarSettingsFixture, WidthsFollowTheTablesAndTheWidestEntry) {
    TToolbarSettings S(0);
    S.ButtonSize = 0;
    S.CompactSpacing = false;
    EXPECT_EQ(S.DefaultBarWidth(0), 138);
    S.CompactSpacing = true;
    // Compact spacing takes 20 pixels off this bar, from 138 to 118.
    EXPECT_EQ(S.DefaultBarWidth(0), 118);
    S.ButtonSize = 2;
    EXPECT_EQ(S.DefaultBarWidth(30), 53);
    EXPECT_EQ(S.VerticalBandWidth(), 161);
    EXPECT_EQ(S.ComboWidth(2, cmFontSizeCombo), 45);
    EXPECT_EQ(S.ComboWidth(2, 12120), 0);
    EXPECT_EQ(S.VerticalBarRows(5), 2);
    EXPECT_EQ(S.VerticalBarRows(31), 2);

    // A bar of one wide combo: its stored width is raised to the combo plus margins.
    S.ButtonSize = 1;
    S.BarCommands[0] = std::vector<int32_t>{100, cmStyleCombo};
    S.SetComboWidth(0, cmStyleCombo, 150);
    // 40 passes the general minimum of 36, so it is the content of the bar that makes it too
    // narrow.
    S.BarWidths[0] = 40;
    const TToolbarMetrics M = S.Metrics();
    // Only the widest entry counts: the button for command 100 adds nothing to the combo's 150.
    EXPECT_EQ(S.MinBarWidth(0), 150 + 2 * M.Gap + 2);
    EXPECT_EQ(S.BarWidth(0), 150 + 2 * M.Gap + 2);
    // An arrow-half button counts the button and the arrow.
    S.BarCommands[1] = std::vector<int32_t>{100};
    EXPECT_EQ(S.MinBarWidth(1), M.ButtonSize + M.SeparatorWidth + 2 * M.Gap + 2);
    EXPECT_EQ(S.MinBarWidth(31), 100);

    // The classic bar 7: 20 buttons, 15 separators, 26 gaps.
    TToolbarSettings C(1);
    const TToolbarMetrics CM = C.Metrics();
    // The separator width is divided in whole numbers before it is multiplied. With 20-pixel icons
    // 11 * 20 / 24 is 9, so 15 separators take 135 pixels, not the 137 that a late division would
    // give.
    EXPECT_EQ(C.DefaultBarWidth(7), 20 * CM.ButtonSize + 15 * (11 * CM.IconSize / 24) + 26 * CM.Gap + 2);

    // Combo widths are clamped; removing the record restores the default.
    S.SetComboWidth(0, cmStyleCombo, 5);
    EXPECT_EQ(S.ComboWidth(0, cmStyleCombo), 34);
    S.SetComboWidth(0, cmStyleCombo, 5000);
    EXPECT_EQ(S.ComboWidth(0, cmStyleCombo), 480);
    // Zero is the removal request and is not clamped to 34 as 5 was.
    S.SetComboWidth(0, cmStyleCombo, 0);
    EXPECT_EQ(S.ComboWidth(0, cmStyleCombo), 128);
}

TEST_F(ToolbarSettingsFixture, SizesAtAnotherResolution) {
    ScaleMetricsForDpi(120);
    // 120 / 96 is 1.25, and 36 * 1.25 is 45.
    EXPECT_EQ(ScaledToolbarSizes().MinBarWidth, 45);
    // Rounds to the nearest pixel: 18.75 becomes 19, and 11.25 in the next check becomes 11.
    EXPECT_EQ(ScaleMetric(15, 120, true), 19);
    EXPECT_EQ(ScaleMetric(9, 120, true), 11);
    // Once: a second run from the same values gives the same sizes.
    ScaleMetricsForDpi(120);
    // Scaling the already scaled 45 again would give about 56, so each run has to start from the
    // unscaled values.
    EXPECT_EQ(ScaledToolbarSizes().MinBarWidth, 45);
    // A stored width of 40 is below the scaled minimum now.
    EXPECT_EQ(Loaded(0, Record(70, {1, 40})).BarWidths[0], 0);
    const TToolbarMetrics M = ComputeToolbarMetrics(1, true);
    EXPECT_EQ(M.IconSize, 30);
    EXPECT_EQ(M.ButtonSize, 37);
    // Going back to 96 must also undo the enlargement, since the sizes below are the unscaled
    // ones.
    ScaleMetricsForDpi(96);
    const TToolbarMetrics Small = ComputeToolbarMetrics(0, true);
    EXPECT_EQ(Small.IconSize, 20);
    EXPECT_EQ(Small.ButtonSize, 26);
    EXPECT_EQ(Small.Gap, 2);
    EXPECT_EQ(Small.SeparatorWidth, 9);
    const TToolbarMetrics Large = ComputeToolbarMetrics(2, false);
    EXPECT_EQ(Large.ButtonSize, 36);
    EXPECT_EQ(Large.Gap, 4);
    EXPECT_EQ(Large.SeparatorWidth, 15);
}

} // namespace QV_FILE_NS
} // namespace qv
