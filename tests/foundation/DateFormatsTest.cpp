/*
 * Checks date values, their formatting by language, the per-language format lists with their
 * stored form, and ISO 8601 text. A date value counts days, with the time of day as the fraction.
 * Results depend on process-wide state: the user's language, which the fixture sets to 1033 before
 * and after a test, and the time zone, which TTimeZone changes for one scope. Format lists go from
 * options to TDateTimeFormatInfo and back, and invalid indexes are replaced by defaults on the way
 * in.
 */
#include "foundation/DateFormats.h"

#include "foundation/Locale.h"
#include "foundation/Options.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace qv {
namespace QV_FILE_NS {

// Runs a test in a fixed time zone given as a POSIX TZ value ("UTC0", "XST-2").
class TTimeZone {
public:
    explicit TTimeZone(const char* Zone) {
        const char* Old = std::getenv("TZ");
        // The value is copied because the following setenv may overwrite what Old points to.
        // FHadOld tells an empty TZ from an unset one, so the destructor can restore either.
        if (Old) FOld = Old, FHadOld = true;
        setenv("TZ", Zone, 1);
        // The C library keeps its own zone data, and tzset makes it read TZ again. The destructor
        // needs the same call after restoring the variable.
        tzset();
    }
    ~TTimeZone() {
        if (FHadOld) setenv("TZ", FOld.c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }

private:
    std::string FOld;
    bool FHadOld = false;
};

class DateFormatsTest : public testing::Test {
protected:
    void SetUp() override { User(1033); }
    void TearDown() override { User(1033); }
    static void User(uint16_t Lang) {
        SetUserDefaultLangID(Lang);
        // The locale defaults are derived from the language just set, so this call has to come
        // second.
        InitLocaleDefaults();
    }
    const TDateTime May1 = EncodeDateTime(2024, 5, 1, 10, 20, 30);   // a Wednesday
    const TDateTime May2 = EncodeDateTime(2024, 5, 2, 14, 5, 0);
};

TEST_F(DateFormatsTest, DateTimeValuesEncodeAndDecode) {
    EXPECT_EQ(EncodeDateTime(1899, 12, 30), 0.0);
    // Day 0 is 30 December 1899, so 31 December is 1 and 1 January 1900 is 2.
    EXPECT_EQ(EncodeDateTime(1900, 1, 1), 2.0);
    EXPECT_DOUBLE_EQ(EncodeDateTime(2024, 5, 1, 12), 45413.5);
    TSystemTime T = DecodeDateTime(May1);
    EXPECT_EQ(T.Year, 2024);
    EXPECT_EQ(T.Month, 5);
    EXPECT_EQ(T.Day, 1);
    EXPECT_EQ(T.DayOfWeek, 3);
    EXPECT_EQ(T.Hour, 10);
    EXPECT_EQ(T.Minute, 20);
    EXPECT_EQ(T.Second, 30);
    // A date before day 0 has to keep its clock time as well. The fields are packed into one
    // number for the check: 1850, 3 and 4 give 18500304, and 6:07:08 gives 60708.
    T = DecodeDateTime(EncodeDateTime(1850, 3, 4, 6, 7, 8));
    EXPECT_EQ(T.Year * 10000 + T.Month * 100 + T.Day, 18500304);
    EXPECT_EQ(T.Hour * 10000 + T.Minute * 100 + T.Second, 60708);
    // The 7 is a marker: 2023 has no 29 February, and a failed call must leave the output as it
    // was.
    TDateTime Value = 7;
    EXPECT_FALSE(TryEncodeDateTime(2023, 2, 29, 0, 0, 0, 0, Value));
    EXPECT_EQ(Value, 7);
}

struct TFormatCase {
    uint32_t Language;
    const char16_t* Format;
    const char16_t* Text;
};

TEST_F(DateFormatsTest, PicturesGiveTheWindowsResults) {
    // French writes the first of the month as "1er" for a single d, while dd stays "01". Russian
    // changes the month's ending after a day number, so MMMM gives a different word with d than
    // without it. Quoted text is copied as it stands, a doubled quote gives one quote, and an
    // empty picture gives the short date.
    const TFormatCase Cases[] = {
        {1033, u"dddd, MMMM d, yyyy", u"Wednesday, May 1, 2024"},
        {1033, u"ddd dd-MMM-yy", u"Wed 01-May-24"},
        {1033, u"ddddd", u"5/1/2024"},
        {1033, u"dddddd", u"Wednesday, May 1, 2024"},
        {1033, u"ddddd ttttt", u"5/1/2024 10:20:30 AM"},
        {1033, u"h:mm t", u"10:20 A"},
        {1033, u"''yy", u"'24"},
        {1033, u"", u"5/1/2024"},
        {1036, u"dddd d MMMM yyyy", u"mercredi 1er mai 2024"},
        {1036, u"'le' d MMMM yyyy", u"le 1er mai 2024"},
        {1036, u"dd/MM/yy", u"01/05/24"},
        {1036, u"dd-MMM-yyyy", u"01-mai-2024"},
        {1036, u"hh 'h' mm", u"10 h 20"},
        {1036, u"dddd, d MMMM yyyy HH:mm:ss", u"mercredi, 1er mai 2024 10:20:30"},
        {1031, u"dddd, d. MMMM yyyy", u"Mittwoch, 1. Mai 2024"},
        {1031, u"dd.MM.yyyy HH:mm 'Uhr'", u"01.05.2024 10:20 Uhr"},
        {3082, u"dddd, d' de 'MMMM' de 'yyyy", u"mi\u00E9rcoles, 1 de mayo de 2024"},
        {3082, u"MMMM yy", u"mayo 24"},
        {1049, u"d MMMM yyyy", u"1 \u043C\u0430\u044F 2024"},
        {1049, u"MMMM yyyy", u"\u041C\u0430\u0439 2024"},
        {1049, u"dddd", u"\u0441\u0440\u0435\u0434\u0430"},
        {0x7777, u"yyyy-MM-dd", u"2024-05-01"},   // unknown language: the user's
    };
    for (const auto& C : Cases)
        EXPECT_EQ(FormatDateTimeLocaleW(C.Format, C.Language, May1), std::u16string(C.Text))
            << C.Language << " " << WideToUtf8(C.Format);

    EXPECT_EQ(FormatDateTimeLocaleW(u"dddd d MMMM yyyy", 1036, May2), u"jeudi 2 mai 2024");
    EXPECT_EQ(FormatDateTimeLocaleW(u"h:mm:ss tt", 1033, May2), u"2:05:00 PM");
    // Midnight is hour 0, which the twelve-hour clock shows as 12.
    EXPECT_EQ(FormatDateTimeLocaleW(u"h:mm tt", 1033, EncodeDateTime(2024, 5, 1)), u"12:00 AM");
}

TEST_F(DateFormatsTest, ShortTokensFollowTheUserLocale) {
    User(1031);
    // The slash stands for the locale's date separator, so German gives dots here.
    EXPECT_EQ(FormatDateTimeLocale("dd/MM/yy", 1031, May1), "01.05.24");
    EXPECT_EQ(FormatDateTimeLocale("ddddd", 1031, May1), "01.05.2024");
    EXPECT_EQ(DateTimeToLocaleText(May1), "01.05.2024 10:20:30");
    User(1036);
    // The user's own language is French: "1er" applies to the user-default locale too.
    EXPECT_EQ(FormatDateTimeLocale("d MMMM", LOCALE_USER_DEFAULT, May1), "1er mai");
    EXPECT_EQ(DateToLocaleText(May1), "01/05/2024");
    User(1049);
    // The narrow form returns one byte per letter in the language's code page, not UTF-8, so three
    // letters are three bytes.
    EXPECT_EQ(FormatDateTimeLocale("MMMM", 1049, May1), "\xCC\xE0\xE9");   // in code page 1251
}

TEST_F(DateFormatsTest, ExpandLocaleDateFormat) {
    EXPECT_EQ(ExpandLocaleDateFormat("ttttt"), "h:mm:ss am/pm");
    EXPECT_EQ(ExpandLocaleDateFormat("ddddd HH:mm"), "M/d/yyyy HH:mm");
    // Quoted text is left alone even when it looks like a token, and tt is not expanded, unlike
    // ttttt.
    EXPECT_EQ(ExpandLocaleDateFormat("'ddddd' tt"), "'ddddd' tt");
    User(1031);
    EXPECT_EQ(ExpandLocaleDateFormat("dd/MM/yy ttttt"), "dd.MM.yy HH:mm:ss");
    EXPECT_EQ(GetLocaleText(1031, LOCALE_SLONGDATE), "dddd, d. MMMM yyyy");
    EXPECT_EQ(GetLocaleChar(1031, LOCALE_SDATE), '.');
    // Here an unknown language gives an empty text, whereas formatting with one falls back to the
    // user's language.
    EXPECT_EQ(GetLocaleText(0x7777, LOCALE_SLONGDATE), "");
}

TEST_F(DateFormatsTest, LanguageEntriesKeepTheirIndexesInRange) {
    // The three numbers are the last date format, the default time format and the default date
    // format, in that order. A -1 asks for the default. For the user's own language, dates start
    // at index 0 and times at 18.
    TLangDateTimeFormatInfo Own(1033, "", -1, -1, -1);
    EXPECT_EQ(Own.Overrides.size(), 22u);
    EXPECT_EQ(Own.DefDateFmt, 0);
    EXPECT_EQ(Own.DefTimeFmt, 18);
    EXPECT_EQ(Own.LastDateFmt, 0);

    // The list has 31 entries, so 40 is out of range and LastDateFmt falls back to 2, while 30 is
    // the last valid index and stays. Lines of the text become overrides from index 0 on, and an
    // entry without one shows its preset.
    TLangDateTimeFormatInfo French(1036, "a\r\nb", 40, 30, 0);
    EXPECT_EQ(French.Overrides.size(), 31u);
    EXPECT_EQ(French.Overrides[1], "b");
    EXPECT_EQ(French.DefDateFmt, 2);   // another language never defaults to the locale's own formats
    EXPECT_EQ(French.DefTimeFmt, 30);
    EXPECT_EQ(French.LastDateFmt, 2);
    EXPECT_EQ(French.FormatAt(0), "a");
    EXPECT_EQ(French.FormatAt(3), "'le' dd/MM/yy");

    std::string Many;
    for (int I = 0; I < 40; ++I) Many += "x\r\n";
    // Forty lines are cut to the 22 entries of the group. A default time of 3 points among the
    // dates and is replaced by 18, while 17, the last date index, is accepted.
    TLangDateTimeFormatInfo Cut(1031, Many, 5, 3, 17);
    EXPECT_EQ(Cut.Overrides.size(), 22u);
    EXPECT_EQ(Cut.DefDateFmt, 17);
    EXPECT_EQ(Cut.DefTimeFmt, 18);
    EXPECT_EQ(Cut.LastDateFmt, 5);

    TDateTimeFormatInfo Info;
    TLangDateTimeFormatInfo* German = Info.LangInfo(1031);
    // The first call creates the entry and later ones return the same object, so edits made
    // through the pointer stay in Info.
    EXPECT_EQ(Info.LangInfo(1031), German);
    EXPECT_FALSE(German->Stored);
    German->Stored = true;
    German->Overrides[2] = "yyyy";
    TDateTimeFormatInfo Copy;
    // Gives Copy an entry of its own, to show that Assign replaces the list and does not merge
    // into it. The entries are cloned, so the pointers differ afterwards.
    Copy.LangInfo(1049);
    Copy.Assign(Info);
    ASSERT_EQ(Copy.Langs.size(), 1u);
    EXPECT_TRUE(Copy.Langs[0]->Stored);
    EXPECT_EQ(Copy.Langs[0]->Overrides[2], "yyyy");
    EXPECT_NE(Copy.Langs[0].get(), German);

    // The stored form of the overrides reads back the same.
    TDateTimeFormatInfo Loaded;
    TLangDateTimeFormatInfo& Entry = Loaded.AddStored(1031, German->OverridesBarList(), 3, 19, 4);
    // Entries are separated by two bars and trailing empty ones are left out. An override at index
    // 2 follows two empty entries, which makes four bars before "yyyy".
    EXPECT_EQ(German->OverridesBarList(), "||||yyyy");
    EXPECT_TRUE(Entry.Stored);
    EXPECT_EQ(Entry.Overrides, German->Overrides);
    EXPECT_EQ(Entry.DefTimeFmt, 19);
    EXPECT_EQ(Entry.DefDateFmt, 4);
    EXPECT_EQ(Entry.LastDateFmt, 3);
}

TEST_F(DateFormatsTest, PresetsTravelThroughTheOptions) {
    TDateTimeOptions Stored;
    Stored.CaseFormat = 3;
    Stored.UpdateFields = 1;
    // The default date comes first in this record, then the default time: 4 and 19. The
    // constructor of TLangDateTimeFormatInfo takes the default date last, so the numbers can't be
    // passed on in the same order.
    Stored.Langs.push_back({1031, 4, 19, 3, "||||yyyy"});
    Stored.Langs.push_back({1036, -1, -1, -1, ""});
    TDateTimeFormatInfo Info;
    LoadDateTimeFormats(Stored, Info);
    ASSERT_EQ(Info.Langs.size(), 2u);
    EXPECT_EQ(Info.CaseFormat, 3);
    EXPECT_TRUE(Info.UpdateFields);
    EXPECT_EQ(Info.Langs[0]->FormatAt(2), "yyyy");
    EXPECT_EQ(Info.Langs[0]->DefTimeFmt, 19);
    EXPECT_EQ(Info.Langs[1]->DefTimeFmt, 28);   // the French group's default time
    Info.LangInfo(1049);                          // asked for, never stored: not written

    TDateTimeOptions Back;
    SaveDateTimeFormats(Info, Back);
    ASSERT_EQ(Back.Langs.size(), 2u);
    EXPECT_EQ(Back.CaseFormat, 3);
    EXPECT_EQ(Back.UpdateFields, 1);
    EXPECT_EQ(Back.Langs[0].Overrides, "||||yyyy");
    EXPECT_EQ(Back.Langs[0].DefDateFmt, 4);
    EXPECT_EQ(Back.Langs[1].Lang, 1036);
    // Saving writes the resolved index, so the -1 that was loaded comes back as 2.
    EXPECT_EQ(Back.Langs[1].DefDateFmt, 2);
}

TEST_F(DateFormatsTest, ListedFormats) {
    TLangDateTimeFormatInfo Own(1033, "", -1, -1, -1);
    // The second argument selects dates with 1, times with 2 and both with 3.
    auto Dates = ListDateTimeFormats(Own, 1, false);
    ASSERT_EQ(Dates.size(), 18u);
    EXPECT_EQ(Dates[0].Format, "ddddd");
    EXPECT_EQ(Dates[17].Index, 17);

    TLangDateTimeFormatInfo Other(1031, "", -1, -1, -1);
    auto All = ListDateTimeFormats(Other, 3, false);
    // A language other than the user's skips indexes 0 and 1, so 22 entries give 20 and the first
    // listed is 2. The times are indexes 18 to 21.
    ASSERT_EQ(All.size(), 20u);
    EXPECT_EQ(All.front().Index, 2);
    auto Times = ListDateTimeFormats(Other, 2, false);
    ASSERT_EQ(Times.size(), 4u);
    EXPECT_EQ(Times[0].Format, "HH:mm");

    // A format that reads the same as an earlier one is dropped.
    Other.Overrides[19] = "HH:mm";
    Times = ListDateTimeFormats(Other, 2, true, May1);
    ASSERT_EQ(Times.size(), 3u);
    // Entries 18 and 19 both read "10:20", so 19 goes and the second one listed is 20. Index
    // therefore has to be used to find the entry, not the position in the list.
    EXPECT_EQ(Times[1].Index, 20);
}

TEST_F(DateFormatsTest, NoPresetGivesATwentyFourHourClockAnAmPmMarker) {
    // 23:11 is "11:11 PM" or "23:11", never "23:11 PM".
    const TDateTime Evening = EncodeDateTime(2026, 12, 16, 23, 11, 5);
    for (int Group = 0; Group < 3; ++Group)
        for (int I = 0; I < DateTimeFormatCount(Group); ++I) {
            const std::string Format = DateTimePreset(Group, I);
            const std::u16string Text = FormatDateTimeLocaleW(Utf8ToWide(Format), 1033, Evening);
            const bool Marker = Text.find(u"PM") != std::u16string::npos;
            const bool TwentyFour = Text.find(u"23") != std::u16string::npos;
            EXPECT_FALSE(Marker && TwentyFour) << "group " << Group << " preset " << I << " \"" << Format << "\": "
                                               << WideToUtf8(Text);
        }
}

TEST_F(DateFormatsTest, Iso8601) {
    TTimeZone Zone("XST-2");   // two hours east of UTC, no summer time
    struct Case {
        const char* Text;
        bool Ok;
        int Hour;
    };
    // A trailing Z means UTC, so 10:20 becomes 12:20 local time, while text without it is already
    // local. A bare date and a numeric offset are refused, as are fields out of range. The
    // well-formed text for 30 December 1899 is refused too, and its value would be 0.
    const Case Cases[] = {
        {"2024-05-01T10:20:30Z", true, 12},      {"20240501T102030", true, 10},
        {"2024-05-01T10:20:30.123Z", true, 12},  {"2024-05-01", false, 0},
        {"2024-05-01T10:20+02:00", false, 0},    {"2024-13-01T10:20:30", false, 0},
        {"2024-05-32T10:20:30", false, 0},       {"2024-05-01T25:20:30", false, 0},
        {"", false, 0},                          {"1899-12-30T00:00:00", false, 0},
        {"2024-05-01T10:2x:30", false, 0},
    };
    for (const auto& C : Cases) {
        // The marker -1 shows that refused text leaves the output untouched.
        TDateTime Value = -1;
        EXPECT_EQ(ParseIso8601(C.Text, Value), C.Ok) << C.Text;
        if (C.Ok) {
            TSystemTime T = DecodeDateTime(Value);
            EXPECT_EQ(T.Day, 1) << C.Text;
            EXPECT_EQ(T.Hour, C.Hour) << C.Text;
            EXPECT_EQ(T.Second, 30) << C.Text;
        } else {
            EXPECT_EQ(Value, -1) << C.Text;
        }
    }
    // Local time goes out as UTC, so it reads back as the same moment.
    EXPECT_EQ(FormatIso8601(May1), "2024-05-01T08:20:30Z");
    TDateTime Back = 0;
    ASSERT_TRUE(ParseIso8601(FormatIso8601(May1), Back));
    // The tolerance is in days: 1e-9 of a day is about 0.09 milliseconds, enough for rounding in
    // the fraction.
    EXPECT_NEAR(Back, May1, 1e-9);
}

TEST_F(DateFormatsTest, Iso8601InUtc) {
    TTimeZone Zone("UTC0");
    EXPECT_EQ(FormatIso8601(May1), "2024-05-01T10:20:30Z");
    EXPECT_EQ(FormatIso8601(EncodeDateTime(1999, 12, 31, 23, 59, 59)), "1999-12-31T23:59:59Z");
}

TEST_F(DateFormatsTest, DayCountGrowsWithinAYear) {
    // The count is year * 365 + month * 31 + day: 31 January adds 31 + 31 = 62, 1 February adds 62
    // + 1 = 63. The gaps between months make it an ordering key within one year, not a number of
    // elapsed days.
    EXPECT_EQ(DateToDayCount(EncodeDateTime(2024, 1, 31)), 2024 * 365 + 62);
    EXPECT_EQ(DateToDayCount(EncodeDateTime(2024, 2, 1)), 2024 * 365 + 63);
    EXPECT_EQ(DateToDayCount(EncodeDateTime(2024, 12, 31, 23)), 2024 * 365 + 403);
    EXPECT_EQ(DateToDayCount(EncodeDateTime(2025, 1, 1)), 2025 * 365 + 32);
}

} // namespace
} // namespace qv
