/*
 * Converts between day-number dates and calendar fields, formats dates for a language, reads and
 * writes ISO 8601 text, and keeps the preset formats of each language. Formatting goes in stages:
 * short tokens are expanded from the user's locale, the time part is cut out and a private-use
 * placeholder left in its place, date and time are formatted separately, and the placeholders are
 * then filled. The presets live in one static object taken from Options on first use, so the
 * options must be loaded before that. Changes to it reach Options only through
 * CommitDateTimeFormats.
 */
#include "foundation/DateFormats.h"

#include "foundation/Constants.h"
#include "foundation/Locale.h"
#include "foundation/Options.h"
#include "foundation/Utils.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace qv {

namespace {

// ---------------------------------------------------------------------------
// Calendar arithmetic (proleptic Gregorian)

constexpr int64_t DateDaysFromCivil(int64_t Y, int M, int D) {
    // January and February count as the end of the previous year, which puts the leap day last,
    // where the month formula needs no special case for it.
    Y -= M <= 2;
    // An era is 400 years or 146097 days. Division truncates toward zero, so negative years are
    // shifted by 399 to round down instead.
    int64_t Era = (Y >= 0 ? Y : Y - 399) / 400;
    int64_t Yoe = Y - Era * 400;
    // Months are counted from March as 0, and 153 days per five months reproduces their 31/30
    // pattern: 1 May gives (153 * 2 + 2) / 5 = 61, the days of March and April.
    int64_t Doy = (153 * (M + (M > 2 ? -3 : 9)) + 2) / 5 + D - 1;
    int64_t Doe = Yoe * 365 + Yoe / 4 - Yoe / 100 + Doy;
    // 719468 is the day number of 1970-01-01 counted from 1 March of year 0, so that date yields
    // 0.
    return Era * 146097 + Doe - 719468;   // days since 1970-01-01
}

// The inverse of DateDaysFromCivil, using the same eras and March-based years; the two must keep
// the same constants.
void DateCivilFromDays(int64_t Z, int& Year, int& Month, int& Day) {
    Z += 719468;
    int64_t Era = (Z >= 0 ? Z : Z - 146096) / 146097;
    int64_t Doe = Z - Era * 146097;
    // The leap days passed so far are taken out before dividing by 365; otherwise the last days of
    // a long run of years would already count as the next year.
    int64_t Yoe = (Doe - Doe / 1460 + Doe / 36524 - Doe / 146096) / 365;
    int64_t Doy = Doe - (365 * Yoe + Yoe / 4 - Yoe / 100);
    int64_t Mp = (5 * Doy + 2) / 153;
    Day = int(Doy - (153 * Mp + 2) / 5 + 1);
    Month = int(Mp < 10 ? Mp + 3 : Mp - 9);
    // January and February go back to the calendar year that DateDaysFromCivil took them out of.
    Year = int(Yoe + Era * 400 + (Month <= 2));
}

// Evaluates to -25569; adding it turns a TDateTime day into a day since 1970, subtracting it does
// the reverse.
constexpr int64_t DayOfDelphiZero = DateDaysFromCivil(1899, 12, 30);
constexpr int64_t MillisecondsPerDay = 86400000;

// The month is checked before it indexes the table. February gets its extra day by the Gregorian
// rule, so 29 February passes in 2000 but not in 1900.
bool DateIsValid(int Year, int Month, int Day) {
    static const int Days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (Year < 1 || Year > 9999 || Month < 1 || Month > 12 || Day < 1) return false;
    bool Leap = (Year % 4 == 0 && Year % 100 != 0) || Year % 400 == 0;
    return Day <= Days[Month - 1] + (Month == 2 && Leap ? 1 : 0);
}

// ---------------------------------------------------------------------------
// Presets

const char* const PresetsGroup0[] = {
    "ddddd", "dddddd", "dd MMMM yyyy", "dd/MM/yy", "yyyy-MM-dd", "dd-MMM-yy", "dd.MM.yyyy", "dd MMM. yy", "MMMM yy",
    "MMM-yy", "dd/MM/yyyy HH:mm", "dd/MM/yyyy HH:mm:ss", "dd/MM/yyyy hh:mm tt", "dd/MM/yyyy hh:mm:ss tt",
    "dddd, dd MMMM yyyy, HH:mm", "dddd, dd MMMM yyyy, hh:mm tt", "dddd, dd MMMM yyyy, HH:mm:ss",
    "dddd, dd MMMM yyyy, hh:mm:ss tt", "HH:mm", "HH:mm:ss", "h:mm tt", "h:mm:ss tt"};
const char* const PresetsGroup1[] = {
    "ddddd", "dddddd", "MMMM dd, yyyy", "dd MMMM yyyy", "M/dd/yy", "yyyy-MM-dd", "dd-MMM-yy", "M.dd.yyyy",
    "MMM. dd, yy", "MMMM yy", "M/dd/yyyy HH:mm", "M/dd/yyyy HH:mm:ss", "M/dd/yyyy hh:mm tt", "M/dd/yyyy hh:mm:ss tt",
    "dddd, MMMM dd, yyyy, HH:mm", "dddd, MMMM dd, yyyy, hh:mm tt", "dddd, MMMM dd, yyyy, HH:mm:ss",
    "dddd, MMMM dd, yyyy, hh:mm:ss tt", "HH:mm", "HH:mm:ss", "h:mm tt", "h:mm:ss tt"};
const char* const PresetsGroup2[] = {
    "ddddd", "dddddd", "dd/MM/yy", "'le' dd/MM/yy", "dd/MM/yyyy", "'le' dd/MM/yyyy", "dd.MM.yyyy", "dd.MM.yy",
    "yy-MM-dd", "dddd d MMMM yyyy", "'le' d MMMM yyyy", "dddd, 'le' d MMMM yyyy", "'le' dddd d MMMM yyyy",
    "d MMMM, yyyy", "dd-MMM-yyyy", "dd-MMM-yy", "MMMM yyyy", "dd/MM/yyyy HH:mm:ss", "dddd, d MMMM yyyy HH:mm:ss",
    "dddd, d MMMM yyyy HH:mm", "dddd, hh:mm", "d MMMM yyyy, hh:mm", "dd-MMM-yy, hh:mm", "dddd, dd-MMM-yy hh:mm",
    "dd-MMM-yy, HH:mm", "dd-MMM-yy, HH:mm:ss", "dddd d MMMM yyyy, hh:mm", "dddd d MMMM yyyy, hh:mm:ss", "HH:mm",
    "HH:mm:ss", "hh 'h' mm"};

// Formats below DateCount are date formats, though some also show a time; the rest are time
// formats. Stored indexes and override lines refer to presets by position, so reordering a table
// changes what saved options mean.
struct TPresetGroup {
    const char* const* Formats;
    int Count;
    int DateCount;
};

// The counts are written by hand and must follow the tables. Each table must also keep "ddddd" and
// "dddddd" at 0 and 1, since other code skips these two by index for foreign languages.
TPresetGroup PresetGroupOf(int Group) {
    switch (Group) {
    case 1: return {PresetsGroup1, 22, 18};
    case 2: return {PresetsGroup2, 31, 28};
    default: return {PresetsGroup0, 22, 18};
    }
}


// Accepts the three ways a caller can mean the user's language: 0, the LOCALE_USER_DEFAULT
// constant, or the actual language id.
bool DateIsUserLanguage(uint32_t Language) {
    return Language == 0 || Language == LOCALE_USER_DEFAULT || Language == GetUserDefaultLangID();
}

// ---------------------------------------------------------------------------
// Formatting

// Placeholders of our own inside quoted picture text, from the private-use area
// so that no locale text or user text can be mistaken for them.
constexpr char16_t TimePlaceholder = 0xE000;
constexpr char16_t FrenchDayPlaceholder = 0xE001;

bool IsPictureLetter(char16_t C) { return (C >= u'a' && C <= u'z') || (C >= u'A' && C <= u'Z'); }

// Replaces the program's short tokens by the user locale's pictures and
// separators; quoted text is left alone. With FieldPicture, "tt" inside an
// inserted picture becomes "am/pm".
WideString ExpandShortTokens(const WideString& Format, bool FieldPicture) {
    uint32_t User = GetUserDefaultLangID();
    auto Inserted = [&](uint32_t Setting) {
        WideString Picture = GetLocaleInfoW(User, Setting);
        // Only the inserted locale picture is changed; a "tt" written in Format itself stays. The
        // search resumes after the five characters of "am/pm".
        if (FieldPicture)
            for (size_t P = Picture.find(u"tt"); P != WideString::npos; P = Picture.find(u"tt", P + 5))
                Picture.replace(P, 2, u"am/pm");
        return Picture;
    };
    WideString Out;
    bool Quoted = false;
    size_t I = 0;
    while (I < Format.size()) {
        char16_t C = Format[I];
        // A doubled quote inside quoted text flips the state twice, so the text after it still
        // counts as quoted.
        if (C == u'\'') {
            Quoted = !Quoted;
            Out.push_back(C);
            ++I;
            continue;
        }
        if (Quoted) {
            Out.push_back(C);
            ++I;
            continue;
        }
        if (!IsPictureLetter(C)) {
            // Only the first character of a locale separator is used. Inserted pictures go
            // straight to Out and are not scanned again, so separators inside them stay as the
            // locale gives them.
            if (C == u'/') Out += GetLocaleInfoW(User, LOCALE_SDATE).substr(0, 1);
            else if (C == u':') Out += GetLocaleInfoW(User, LOCALE_STIME).substr(0, 1);
            else Out.push_back(C);
            ++I;
            continue;
        }
        // A token is the whole run of letters and must match exactly; that keeps "dddd" apart from
        // "ddddd" and lets ordinary pictures pass through unchanged.
        size_t J = I;
        while (J < Format.size() && IsPictureLetter(Format[J])) ++J;
        WideString Token = Format.substr(I, J - I);
        if (Token == u"ddddd") Out += Inserted(LOCALE_SSHORTDATE);
        else if (Token == u"dddddd") Out += Inserted(LOCALE_SLONGDATE);
        else if (Token == u"ttttt") Out += Inserted(LOCALE_STIMEFORMAT);
        else Out += Token;
        I = J;
    }
    return Out;
}

// Case matters here: "m" is minutes, while "M" is the month and belongs to the date part.
bool IsTimePictureChar(char16_t C) {
    return C == u'H' || C == u'h' || C == u'm' || C == u's' || C == u't';
}

// Cuts the time part out of a picture: it starts at the first time letter outside
// quotes and runs over time letters, blanks, ". / :" and quoted text.
void SplitTimePart(const WideString& Picture, WideString& DatePart, WideString& TimePart) {
    DatePart.clear();
    TimePart.clear();
    bool Quoted = false;
    size_t I = 0;
    for (; I < Picture.size(); ++I) {
        if (Picture[I] == u'\'') Quoted = !Quoted;
        else if (!Quoted && IsTimePictureChar(Picture[I])) break;
    }
    // Without a time letter the picture is all date, TimePart stays empty and no placeholder is
    // added.
    if (I >= Picture.size()) {
        DatePart = Picture;
        return;
    }
    size_t J = I;
    while (J < Picture.size()) {
        char16_t C = Picture[J];
        // Quoted text is taken whole, so "hh 'h' mm" stays one time part; an unclosed quote runs
        // to the end.
        if (C == u'\'') {
            size_t Close = Picture.find(u'\'', J + 1);
            J = Close == WideString::npos ? Picture.size() : Close + 1;
        } else if (IsTimePictureChar(C) || C == u' ' || C == u'.' || C == u'/' || C == u':') {
            ++J;
        } else {
            break;
        }
    }
    TimePart = Picture.substr(I, J - I);
    // The quotes mark the placeholder as literal text for the date formatter. "dd/MM/yyyy HH:mm"
    // becomes "dd/MM/yyyy " plus the quoted placeholder, with "HH:mm" as the time part.
    DatePart = Picture.substr(0, I) + u"'" + WideString(1, TimePlaceholder) + u"'" + Picture.substr(J);
}

// French writes the first of a month as "1er": every lone "d" of the date part
// becomes a placeholder that is filled in after formatting.
WideString MarkFrenchDays(const WideString& DatePart) {
    WideString Out;
    bool Quoted = false;
    for (size_t I = 0; I < DatePart.size(); ++I) {
        char16_t C = DatePart[I];
        if (C == u'\'') Quoted = !Quoted;
        // A letter on either side means a longer token, so in "dddd d MMMM yyyy" just the single
        // "d" is marked and "dd" keeps its two digits.
        bool Alone = !Quoted && C == u'd' && (I == 0 || !IsPictureLetter(DatePart[I - 1])) &&
                     (I + 1 >= DatePart.size() || !IsPictureLetter(DatePart[I + 1]));
        if (Alone) {
            Out += u"'";
            Out.push_back(FrenchDayPlaceholder);
            Out += u"'";
        } else {
            Out.push_back(C);
        }
    }
    return Out;
}

// The search continues behind the inserted text, so the loop ends even if With contains What, and
// an empty With simply deletes the character.
void DateReplaceAllChars(WideString& Text, char16_t What, const WideString& With) {
    for (size_t P = Text.find(What); P != WideString::npos; P = Text.find(What, P + With.size()))
        Text.replace(P, 1, With);
}

int32_t TextCodePageOf(uint32_t Language) {
    int32_t Page = GetLocaleCodePage(DateIsUserLanguage(Language) ? GetUserDefaultLangID() : Language);
    return Page ? Page : DefaultCodePage;
}

} // namespace

// ---------------------------------------------------------------------------

TDateTime EncodeDateTime(int Year, int Month, int Day, int Hour, int Minute, int Second, int Milliseconds) {
    // An invalid date returns 0, which is also the valid zero date; callers that must tell them
    // apart use TryEncodeDateTime.
    TDateTime Value = 0;
    TryEncodeDateTime(Year, Month, Day, Hour, Minute, Second, Milliseconds, Value);
    return Value;
}

bool TryEncodeDateTime(int Year, int Month, int Day, int Hour, int Minute, int Second, int Milliseconds,
                       TDateTime& Value) {
    if (!DateIsValid(Year, Month, Day) || Hour < 0 || Hour > 23 || Minute < 0 || Minute > 59 || Second < 0 ||
        Second > 59 || Milliseconds < 0 || Milliseconds > 999)
        return false;
    double Days = double(DateDaysFromCivil(Year, Month, Day) - DayOfDelphiZero);
    // At most 86399999 milliseconds, which fits an int and keeps the fraction below 1. Six in the
    // evening of 29 December 1899 is day -1 with fraction 0.75, stored as -1.75.
    double Time = double(((Hour * 60 + Minute) * 60 + Second) * 1000 + Milliseconds) / double(MillisecondsPerDay);
    // Before the zero date the fraction still counts forward within the day.
    Value = Days >= 0 ? Days + Time : Days - Time;
    return true;
}

TSystemTime DecodeDateTime(TDateTime Value) {
    // Truncation and the absolute fraction undo the encoding of early dates: -1.75 gives day -1
    // and 0.75, again 18:00.
    double Whole = std::trunc(Value);
    int64_t Days = int64_t(Whole);
    // Most times have no exact binary fraction, so rounding is needed; truncating could lose a
    // millisecond.
    int64_t Ms = std::llround(std::fabs(Value - Whole) * double(MillisecondsPerDay));
    // For a positive value, a time within half a millisecond of midnight rounds to 86400000;
    // without the carry to the next day the hour would come out as 24.
    if (Ms >= MillisecondsPerDay) {
        Ms -= MillisecondsPerDay;
        Days += Value >= 0 ? 1 : -1;
    }
    TSystemTime T;
    DateCivilFromDays(Days + DayOfDelphiZero, T.Year, T.Month, T.Day);
    // Sunday is 0. The inner + 7 keeps the remainder of days before 1970 from being negative: the
    // zero date gives -5 + 7 + 4 = 6, a Saturday.
    T.DayOfWeek = int(((Days + DayOfDelphiZero) % 7 + 7 + 4) % 7);   // 1970-01-01 was a Thursday
    T.Hour = int(Ms / 3600000);
    T.Minute = int(Ms / 60000 % 60);
    T.Second = int(Ms / 1000 % 60);
    T.Milliseconds = int(Ms % 1000);
    return T;
}

TDateTime NowDateTime() {
    TSystemTime T = GetLocalTime();
    // Milliseconds are dropped, so the result falls on a whole second.
    return EncodeDateTime(T.Year, T.Month, T.Day, T.Hour, T.Minute, T.Second);
}

int DateFormatCount(int Group) { return PresetGroupOf(Group).DateCount; }
int DateTimeFormatCount(int Group) { return PresetGroupOf(Group).Count; }
int DefaultDateFormatIndex(int Group) { return 0; }
// The first time format follows directly after the date formats: index 18 in groups 0 and 1, 28 in
// group 2, "HH:mm" each time.
int DefaultTimeFormatIndex(int Group) { return PresetGroupOf(Group).DateCount; }

const char* DateTimePreset(int Group, int Index) {
    TPresetGroup G = PresetGroupOf(Group);
    return (Index >= 0 && Index < G.Count) ? G.Formats[Index] : "";
}

TLangDateTimeFormatInfo::TLangDateTimeFormatInfo(int32_t Language, const std::string& OverridesText, int32_t Last,
                                                 int32_t DefaultTime, int32_t DefaultDate)
    : Lang(Language) {
    int Group = DateTimePresetGroup(uint32_t(Language));
    int D = DateFormatCount(Group), T = DateTimeFormatCount(Group);
    Overrides = SplitLines(OverridesText);
    // Pads or cuts the list to one line per preset, so an index that is valid for the group is
    // also valid here.
    Overrides.resize(size_t(T));
    // Date defaults must lie in 0..D-1 and time defaults in D..T-1. LangInfo passes -1 to get the
    // group's defaults.
    DefDateFmt = (DefaultDate >= 0 && DefaultDate < D) ? DefaultDate : DefaultDateFormatIndex(Group);
    DefTimeFmt = (DefaultTime >= D && DefaultTime < T) ? DefaultTime : DefaultTimeFormatIndex(Group);
    // The last used format may be of either kind. It falls back to DefDateFmt, which must
    // therefore be settled first.
    LastDateFmt = (Last >= 0 && Last < T) ? Last : DefDateFmt;
    // Presets 0 and 1 expand to the user's own locale pictures and are not listed for other
    // languages, so indexes below 2 move to 2.
    if (!DateIsUserLanguage(uint32_t(Language))) {
        DefDateFmt = std::max(DefDateFmt, 2);
        LastDateFmt = std::max(LastDateFmt, 2);
    }
}

std::string TLangDateTimeFormatInfo::FormatAt(int Index) const {
    if (Index >= 0 && size_t(Index) < Overrides.size() && !Overrides[size_t(Index)].empty())
        return Overrides[size_t(Index)];
    return DateTimePreset(DateTimePresetGroup(uint32_t(Lang)), Index);
}

std::string TLangDateTimeFormatInfo::OverridesBarList() const {
    // Empty lines in the middle must stay, as position identifies the preset: a lone override x at
    // index 3 is stored as "||||||x".
    size_t N = Overrides.size();
    while (N > 0 && Overrides[N - 1].empty()) --N;
    std::string Text;
    for (size_t I = 0; I < N; ++I) Text += (I ? "||" : "") + Overrides[I];
    return Text;
}

TLangDateTimeFormatInfo& TDateTimeFormatInfo::AddStored(int32_t Language, const std::string& OverridesBarList,
                                                        int32_t Last, int32_t DefaultTime, int32_t DefaultDate) {
    Langs.push_back(std::make_unique<TLangDateTimeFormatInfo>(Language, BarListToLines(OverridesBarList), Last,
                                                              DefaultTime, DefaultDate));
    Langs.back()->Stored = true;
    return *Langs.back();
}

// The pointer stays valid while entries are added, because the list holds them by unique_ptr, but
// not after Assign or LoadDateTimeFormats clears it. A caller that wants a new entry saved must
// set Stored.
TLangDateTimeFormatInfo* TDateTimeFormatInfo::LangInfo(int32_t Language) {
    for (auto& L : Langs)
        if (L->Lang == Language) return L.get();
    Langs.push_back(std::make_unique<TLangDateTimeFormatInfo>(Language, std::string(), -1, -1, -1));
    return Langs.back().get();
}

void TDateTimeFormatInfo::Assign(const TDateTimeFormatInfo& Other) {
    // Without this check, clearing Langs would destroy the entries about to be copied.
    if (&Other == this) return;
    Langs.clear();
    for (const auto& L : Other.Langs) Langs.push_back(std::make_unique<TLangDateTimeFormatInfo>(*L));
    CaseFormat = Other.CaseFormat;
    UpdateFields = Other.UpdateFields;
}

void LoadDateTimeFormats(const TDateTimeOptions& Stored, TDateTimeFormatInfo& Info) {
    Info.Langs.clear();
    Info.CaseFormat = std::min<uint8_t>(Stored.CaseFormat, 4);
    Info.UpdateFields = Stored.UpdateFields != 0;
    for (const TStoredDateTimeFormat& F : Stored.Langs)
        Info.AddStored(F.Lang, F.Overrides, F.LastDateFmt, F.DefTimeFmt, F.DefDateFmt);
}

void SaveDateTimeFormats(const TDateTimeFormatInfo& Info, TDateTimeOptions& Stored) {
    Stored.CaseFormat = Info.CaseFormat;
    Stored.UpdateFields = Info.UpdateFields ? 1 : 0;
    Stored.Langs.clear();
    for (const auto& L : Info.Langs) {
        // Entries that LangInfo added just for a lookup are not written.
        if (!L->Stored) continue;
        TStoredDateTimeFormat F;
        F.Lang = L->Lang;
        F.DefDateFmt = L->DefDateFmt;
        F.DefTimeFmt = L->DefTimeFmt;
        F.LastDateFmt = L->LastDateFmt;
        F.Overrides = L->OverridesBarList();
        Stored.Langs.push_back(std::move(F));
    }
}

// Loading happens once; later changes to Options.DateTime are not picked up here, and a commit
// overwrites them.
TDateTimeFormatInfo& DateTimeFormatInfo() {
    static TDateTimeFormatInfo Info;
    static bool Loaded = false;
    if (!Loaded) {
        Loaded = true;
        LoadDateTimeFormats(Options.DateTime, Info);
    }
    return Info;
}

void CommitDateTimeFormats() { SaveDateTimeFormats(DateTimeFormatInfo(), Options.DateTime); }

std::vector<TDateTimeFormatItem> ListDateTimeFormats(const TLangDateTimeFormatInfo& Entry, int Kinds,
                                                     bool RemoveDuplicates, TDateTime When) {
    int Group = DateTimePresetGroup(uint32_t(Entry.Lang));
    int D = DateFormatCount(Group), T = DateTimeFormatCount(Group);
    bool OwnLanguage = DateIsUserLanguage(uint32_t(Entry.Lang));
    std::vector<TDateTimeFormatItem> Items;
    for (int I = 0; I < T; ++I) {
        bool IsDate = I < D;
        if ((IsDate && !(Kinds & 1)) || (!IsDate && !(Kinds & 2))) continue;
        if (I < 2 && !OwnLanguage) continue;
        // The preset index travels with the format, since filtering makes the list position differ
        // from it.
        Items.push_back({Entry.FormatAt(I), I});
    }
    if (RemoveDuplicates) {
        // 0 stands for now, so duplicates cannot be judged at the zero date itself.
        if (When == 0) When = NowDateTime();
        std::vector<WideString> Seen;
        std::vector<TDateTimeFormatItem> Kept;
        for (auto& Item : Items) {
            // The resulting texts are compared, not the pictures, so the outcome depends on When.
            // In group 2 without overrides, "dd-MMM-yy, hh:mm" and "dd-MMM-yy, HH:mm" agree at
            // 10:20, where the later one is dropped, but both stay at 15:20.
            WideString Text = FormatDateTimeLocaleW(CodePageToWide(Item.Format, DefaultCodePage), uint32_t(Entry.Lang), When);
            if (std::find(Seen.begin(), Seen.end(), Text) != Seen.end()) continue;
            Seen.push_back(Text);
            Kept.push_back(std::move(Item));
        }
        Items = std::move(Kept);
    }
    return Items;
}

WideString FormatDateTimeLocaleW(const WideString& Format, uint32_t Language, TDateTime Value) {
    WideString Picture = ExpandShortTokens(Format.empty() ? WideString(u"ddddd") : Format, false);
    // A time-only picture leaves just the quoted placeholder as its date part, so it passes
    // through the date formatter like any other.
    WideString DatePart, TimePart;
    SplitTimePart(Picture, DatePart, TimePart);
    uint32_t User = GetUserDefaultLangID();
    // 12 is the Windows primary language id of French, which covers its regional variants. The
    // user's language is resolved separately, because 0 and LOCALE_USER_DEFAULT do not carry that
    // id.
    bool French = PrimaryLangId(Language) == 12 || (DateIsUserLanguage(Language) && PrimaryLangId(User) == 12);
    if (French) DatePart = MarkFrenchDays(DatePart);

    TSystemTime Time = DecodeDateTime(Value);
    WideString Text;
    if (!GetDateFormatW(Language, Time, DatePart, Text) && !GetDateFormatW(User, Time, DatePart, Text)) return {};
    // The limit applies while the placeholders are still in the text, so filling them in can make
    // the result longer than 255.
    if (Text.size() > 255) Text.resize(255);
    if (French) {
        WideString Day = Time.Day == 1 ? WideString(u"1er") : CodePageToWide(std::to_string(Time.Day), 1252);
        DateReplaceAllChars(Text, FrenchDayPlaceholder, Day);
    }
    WideString TimeText;
    if (!TimePart.empty() && !GetTimeFormatW(Language, Time, TimePart, TimeText)) GetTimeFormatW(User, Time, TimePart, TimeText);
    DateReplaceAllChars(Text, TimePlaceholder, TimeText);
    return Text;
}

AnsiString FormatDateTimeLocale(const AnsiString& Format, uint32_t Language, TDateTime Value) {
    return WideToCodePage(FormatDateTimeLocaleW(CodePageToWide(Format, DefaultCodePage), Language, Value),
                          TextCodePageOf(Language));
}

AnsiString DateToLocaleText(TDateTime Value) { return FormatDateTimeLocale("ddddd", LOCALE_USER_DEFAULT, Value); }

AnsiString DateTimeToLocaleText(TDateTime Value) {
    return FormatDateTimeLocale("ddddd ttttt", LOCALE_USER_DEFAULT, Value);
}

AnsiString ExpandLocaleDateFormat(const AnsiString& Format) {
    return WideToCodePage(ExpandShortTokens(CodePageToWide(Format, DefaultCodePage), true), DefaultCodePage);
}

AnsiString GetLocaleText(uint32_t Language, uint32_t Setting) {
    WideString Text = GetLocaleInfoW(Language, Setting);
    // The limit counts UTF-16 units before conversion; in a multi-byte code page the result can
    // have more bytes.
    if (Text.size() > 255) Text.resize(255);
    return WideToCodePage(Text, TextCodePageOf(Language));
}

char GetLocaleChar(uint32_t Language, uint32_t Setting) {
    AnsiString Text = GetLocaleText(Language, Setting);
    return Text.empty() ? '\0' : Text[0];
}

bool ParseIso8601(const AnsiString& Text, TDateTime& Value) {
    std::string S;
    // Dropping the separators reduces both spellings to one form: "2024-05-01T10:20:30Z" becomes
    // "20240501T102030Z".
    for (char C : Text)
        if (C != ':' && C != '-') S.push_back(C);
    if (S.empty()) return false;
    bool Utc = false;
    if (S.back() == 'Z') {
        S.pop_back();
        Utc = true;
    }
    size_t T = S.find('T');
    if (T == std::string::npos) return false;
    std::string Date = S.substr(0, T), Time = S.substr(T + 1);
    // The fraction is cut, not rounded, so 30.9 seconds gives 30.
    if (size_t Dot = Time.find('.'); Dot != std::string::npos) Time.resize(Dot);
    auto AllDigits = [](const std::string& X) {
        return std::all_of(X.begin(), X.end(), [](char C) { return C >= '0' && C <= '9'; });
    };
    // The exact lengths and the digit test ensure that the substr and stoi calls below cannot
    // throw. A time with an offset such as "10:20:30+02:00" leaves "102030+0200" and fails on
    // length.
    if (Date.size() != 8 || Time.size() != 6 || !AllDigits(Date) || !AllDigits(Time)) return false;
    TSystemTime St;
    St.Year = std::stoi(Date.substr(0, 4));
    St.Month = std::stoi(Date.substr(4, 2));
    St.Day = std::stoi(Date.substr(6, 2));
    St.Hour = std::stoi(Time.substr(0, 2));
    St.Minute = std::stoi(Time.substr(2, 2));
    St.Second = std::stoi(Time.substr(4, 2));
    // Negative values cannot occur after the digit test, so upper limits suffice for the time. The
    // check comes before the conversion, which then gets a real date.
    if (!DateIsValid(St.Year, St.Month, St.Day) || St.Hour > 23 || St.Minute > 59 || St.Second > 59) return false;
    // The file says UTC; the program's dates are local time.
    if (Utc && !UtcToLocalTime(St)) return false;
    // The conversion may have moved the date, so it is checked again. Only midnight of the zero
    // date encodes to 0; 06:00 that day gives 0.25 and is accepted.
    TDateTime Result = 0;
    if (!TryEncodeDateTime(St.Year, St.Month, St.Day, St.Hour, St.Minute, St.Second, 0, Result) || Result == 0)
        return false;
    Value = Result;
    return true;
}

AnsiString FormatIso8601(TDateTime Value) {
    // Dates are held in local time; "Z" promises UTC, so the value is converted.
    // When the time cannot be converted it goes out as local time without "Z".
    TSystemTime T = DecodeDateTime(Value);
    bool Utc = LocalTimeToUtc(T);
    char Buffer[48];
    std::snprintf(Buffer, sizeof(Buffer), "%d-%.2d-%.2dT%.2d:%.2d:%.2d%s", T.Year, T.Month, T.Day, T.Hour, T.Minute,
                  T.Second, Utc ? "Z" : "");
    return Buffer;
}

int32_t DateToDayCount(TDateTime Value) {
    TSystemTime T = DecodeDateTime(Value);
    // 1 May 2024 gives 738760 + 155 + 1 = 738916 and 30 April 738914. Months count as 31 days, so
    // differences are approximate.
    return T.Year * 365 + T.Month * 31 + T.Day;
}

} // namespace qv
