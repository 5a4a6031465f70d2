// Locale settings and the Windows date and time pictures, over ICU's locale data.
#include "platform/Locale.h"

#include <array>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <unicode/ucal.h>
#include <unicode/udat.h>
#include <unicode/uloc.h>
#include <unicode/ulocdata.h>
#include <unicode/unum.h>
#include <unicode/ustring.h>

namespace qv {

namespace {

// Where Windows' own pictures for a locale differ from what ICU's patterns turn
// into, documents and users expect Windows' (a four-digit year in short dates,
// the weekday in long dates): the common locales keep them here.
struct TWindowsPictures {
    // Matched as a whole id, so Swiss German (0x0807) does not take the row of 0x0407.
    uint16_t LangId;
    // LfBuild also reads the date separator out of this picture.
    const char16_t* ShortDate;
    const char16_t* LongDate;
    const char16_t* Time;
};

// Literal words are quoted because LfWalkPicture would otherwise take their letters for fields:
// the d of " de " would print the day number.
constexpr TWindowsPictures WindowsPictures[] = {
    {0x0407, u"dd.MM.yyyy", u"dddd, d. MMMM yyyy", u"HH:mm:ss"},
    {0x0409, u"M/d/yyyy", u"dddd, MMMM d, yyyy", u"h:mm:ss tt"},
    {0x040A, u"dd/MM/yyyy", u"dddd, d' de 'MMMM' de 'yyyy", u"H:mm:ss"},
    {0x040C, u"dd/MM/yyyy", u"dddd d MMMM yyyy", u"HH:mm:ss"},
    {0x0410, u"dd/MM/yyyy", u"dddd d MMMM yyyy", u"HH:mm:ss"},
    {0x0411, u"yyyy/MM/dd", u"yyyy'\u5E74'M'\u6708'd'\u65E5'", u"H:mm:ss"},
    {0x0419, u"dd.MM.yyyy", u"d MMMM yyyy 'г.'", u"H:mm:ss"},
    {0x0809, u"dd/MM/yyyy", u"dd MMMM yyyy", u"HH:mm:ss"},
    {0x0C0A, u"dd/MM/yyyy", u"dddd, d' de 'MMMM' de 'yyyy", u"H:mm:ss"},
};

// Filled once by LfBuild and then just read. Names stay empty if ICU gives none, so formatting
// goes on without them.
struct TLocaleFormatData {
    std::array<std::u16string, 7> DayNames, AbbrevDayNames;   // 0 = Sunday
    // The stand-alone forms are for a month shown without a day number, the genitive ones for a
    // month beside it.
    std::array<std::u16string, 12> MonthNames, GenitiveMonthNames, AbbrevMonthNames, AbbrevGenitiveMonthNames;
    std::u16string Am, Pm, Era;
    std::u16string ShortDate, LongDate, TimeFormat;
    std::u16string DateSeparator, TimeSeparator, Decimal, Thousand;
    // Stays true unless ICU names the US system.
    bool Metric = true;
    int FirstDayOfWeek = 0;   // 0 Monday ... 6 Sunday
};

// Guards FormatDataCache while a slot is looked up or filled.
std::mutex FormatDataLock;
// Entries are not removed, so the pointers LfDataOf hands out stay valid until the program ends.
std::map<std::string, std::unique_ptr<TLocaleFormatData>> FormatDataCache;

// Index follows ICU's own counting, which differs by type: weekdays start at 1 for Sunday, months
// at 0 for January.
std::u16string LfSymbol(UDateFormat* Format, UDateFormatSymbolType Type, int32_t Index) {
    UChar Buffer[128];
    UErrorCode Err = U_ZERO_ERROR;
    int32_t N = udat_getSymbols(Format, Type, Index, Buffer, 128, &Err);
    // A symbol too long for the buffer is an error to ICU and comes back empty.
    if (U_FAILURE(Err) || N <= 0) return {};
    return std::u16string(reinterpret_cast<const char16_t*>(Buffer), size_t(std::min(N, 127)));
}

// The time style comes before the date style, as in udat_open. UDAT_NONE leaves that half out of
// the pattern.
std::u16string LfPattern(const char* Locale, UDateFormatStyle TimeStyle, UDateFormatStyle DateStyle) {
    UErrorCode Err = U_ZERO_ERROR;
    UDateFormat* F = udat_open(TimeStyle, DateStyle, Locale, nullptr, 0, nullptr, 0, &Err);
    if (U_FAILURE(Err) || !F) return {};
    UChar Buffer[256];
    // False asks for the standard pattern letters, not localized ones; the switch in
    // LfPictureFromIcu depends on that.
    int32_t N = udat_toPattern(F, false, Buffer, 256, &Err);
    // Closed before the error test, so the formatter is released on both paths.
    udat_close(F);
    if (U_FAILURE(Err) || N <= 0) return {};
    return std::u16string(reinterpret_cast<const char16_t*>(Buffer), size_t(std::min(N, 255)));
}

// Just these letters can form fields. Others, such as the Cyrillic or Japanese ones in the
// pictures, are copied as text.
bool LfIsAsciiLetter(char16_t C) { return (C >= u'a' && C <= u'z') || (C >= u'A' && C <= u'Z'); }

// An ICU date pattern as a Windows picture: the letters are mostly the same, the
// year, weekday and day-period letters are not, time zones are dropped.
std::u16string LfPictureFromIcu(const std::u16string& Pattern, bool FourDigitYear) {
    std::u16string Out;
    size_t I = 0;
    while (I < Pattern.size()) {
        char16_t C = Pattern[I];
        if (C == u'\'') {
            size_t J = I + 1;
            // A doubled quote outside quoted text means one quote in both notations, so it is
            // copied as a pair.
            if (J < Pattern.size() && Pattern[J] == u'\'') {
                Out += u"''";
                I = J + 1;
                continue;
            }
            Out.push_back(u'\'');
            while (J < Pattern.size()) {
                if (Pattern[J] == u'\'') {
                    // Inside quoted text a pair is an escaped quote and does not end the text.
                    if (J + 1 < Pattern.size() && Pattern[J + 1] == u'\'') {
                        Out += u"''";
                        J += 2;
                        continue;
                    }
                    break;
                }
                Out.push_back(Pattern[J++]);
            }
            // Written even when the pattern stopped before its closing quote, so the picture stays
            // balanced.
            Out.push_back(u'\'');
            I = J + 1;
            continue;
        }
        if (!LfIsAsciiLetter(C)) {
            Out.push_back(C);
            ++I;
            continue;
        }
        // The length of the run chooses the form: "MMMM" is one field of length 4.
        size_t N = 1;
        while (I + N < Pattern.size() && Pattern[I + N] == C) ++N;
        I += N;
        switch (C) {
        case u'y': case u'u':
            // A single y is the full year to ICU but a year without century in a picture, so "y"
            // becomes "yyyy". "yy" stays short unless four digits are asked for.
            Out += (N == 2 && !FourDigitYear) ? u"yy" : u"yyyy";
            break;
        case u'M': case u'L':
            // Pictures know at most four; ICU's narrow form "MMMMM" becomes the full name.
            Out.append(std::min<size_t>(N, 4), u'M');
            break;
        case u'd':
            Out.append(std::min<size_t>(N, 2), u'd');
            break;
        case u'E': case u'c': case u'e':
            // "EEEE" becomes "dddd", and shorter runs give the abbreviated name.
            Out += N >= 4 ? u"dddd" : u"ddd";
            break;
        case u'G':
            Out += u"gg";
            break;
        // k counts 1 to 24 and K 0 to 11. Pictures have no letters for these, so they join H and
        // h.
        case u'H': case u'k':
            Out.append(std::min<size_t>(N, 2), u'H');
            break;
        case u'h': case u'K':
            Out.append(std::min<size_t>(N, 2), u'h');
            break;
        case u'm': case u's':
            Out.append(std::min<size_t>(N, 2), C);
            break;
        // Day periods such as "at night" have no picture letter, so they too are shown as the AM
        // or PM text.
        case u'a': case u'b': case u'B':
            Out += u"tt";
            break;
        default:
            // Time zones, fractions of seconds and the like: dropped with the blank before them.
            while (!Out.empty() && Out.back() == u' ') Out.pop_back();
            break;
        }
    }
    while (!Out.empty() && Out.back() == u' ') Out.pop_back();
    // Removes a blank left at the end: "h:mm:ss a zzzz" ends as "h:mm:ss tt".
    return Out;
}

// The separator that follows the first picture field: "/" in "M/d/yyyy".
std::u16string LfSeparatorOf(const std::u16string& Picture, const char16_t* Letters, const char16_t* Default) {
    // Letters is a set: the search stops at whichever of them comes first in the picture.
    size_t I = Picture.find_first_of(Letters);
    if (I == std::u16string::npos) return Default;
    while (I < Picture.size() && LfIsAsciiLetter(Picture[I])) ++I;
    // A quote, a blank or the end of the picture is no separator; "d MMMM yyyy" gives the default.
    if (I >= Picture.size() || Picture[I] == u'\'' || Picture[I] == u' ') return Default;
    return std::u16string(1, Picture[I]);
}

std::u16string LfCapitalised(std::u16string S) {
    if (!S.empty()) {
        // Changes the first code unit alone and leaves it if the capital would not fit in 16 bits.
        UChar32 U = u_toupper(S[0]);
        if (U <= 0xFFFF) S[0] = char16_t(U);
    }
    return S;
}

// Collects the data of one language from ICU in independent steps: names, pictures, number
// symbols, measurement system and first weekday. A step that fails leaves its defaults and the
// later ones still run. LangId must be a resolved id, since it selects the fixed pictures.
std::unique_ptr<TLocaleFormatData> LfBuild(uint32_t LangId, const std::string& Locale) {
    auto D = std::make_unique<TLocaleFormatData>();
    const char* L = Locale.c_str();
    UErrorCode Err = U_ZERO_ERROR;
    // Opened just to read the symbols, so the medium styles don't influence the result.
    UDateFormat* F = udat_open(UDAT_MEDIUM, UDAT_MEDIUM, L, nullptr, 0, nullptr, 0, &Err);
    if (U_SUCCESS(Err) && F) {
        // Windows shows the stand-alone month names of these languages capitalised.
        uint16_t Primary = PrimaryLangId(LangId);
        // Primary ids of Russian (0x19), Ukrainian (0x22) and Belarusian (0x23).
        bool CapitalStandAlone = Primary == 0x19 || Primary == 0x22 || Primary == 0x23;
        for (int I = 0; I < 7; ++I) {
            // The + 1 turns our Sunday = 0 into ICU's Sunday = 1.
            D->DayNames[size_t(I)] = LfSymbol(F, UDAT_WEEKDAYS, I + 1);
            D->AbbrevDayNames[size_t(I)] = LfSymbol(F, UDAT_STANDALONE_SHORT_WEEKDAYS, I + 1);
        }
        for (int I = 0; I < 12; ++I) {
            D->MonthNames[size_t(I)] = LfSymbol(F, UDAT_STANDALONE_MONTHS, I);
            if (CapitalStandAlone) D->MonthNames[size_t(I)] = LfCapitalised(D->MonthNames[size_t(I)]);
            // UDAT_MONTHS is the form used inside a date. In Russian that is the genitive, which
            // differs from the stand-alone name above.
            D->GenitiveMonthNames[size_t(I)] = LfSymbol(F, UDAT_MONTHS, I);
            D->AbbrevMonthNames[size_t(I)] = LfSymbol(F, UDAT_STANDALONE_SHORT_MONTHS, I);
            D->AbbrevGenitiveMonthNames[size_t(I)] = LfSymbol(F, UDAT_SHORT_MONTHS, I);
        }
        D->Am = LfSymbol(F, UDAT_AM_PMS, 0);
        D->Pm = LfSymbol(F, UDAT_AM_PMS, 1);
        // Index 1 is AD in the Gregorian calendar; 0 would be BC.
        D->Era = LfSymbol(F, UDAT_ERAS, 1);
        udat_close(F);
    }
    const TWindowsPictures* W = nullptr;
    for (const auto& P : WindowsPictures)
        if (P.LangId == LangId) W = &P;
    // A fixed row replaces the three pictures together; ICU's patterns are then not asked for.
    if (W) {
        D->ShortDate = W->ShortDate;
        D->LongDate = W->LongDate;
        D->TimeFormat = W->Time;
    } else {
        // The true forces the full year: a short pattern "M/d/yy" becomes "M/d/yyyy".
        D->ShortDate = LfPictureFromIcu(LfPattern(L, UDAT_NONE, UDAT_SHORT), true);
        D->LongDate = LfPictureFromIcu(LfPattern(L, UDAT_NONE, UDAT_FULL), false);
        D->TimeFormat = LfPictureFromIcu(LfPattern(L, UDAT_MEDIUM, UDAT_NONE), false);
    }
    // Must come after the pictures are set, as both separators are read from them: "dd.MM.yyyy"
    // gives ".".
    D->DateSeparator = LfSeparatorOf(D->ShortDate, u"dMy", u"/");
    D->TimeSeparator = LfSeparatorOf(D->TimeFormat, u"hHm", u":");

    // ICU functions do nothing when the code passed in already holds a failure, so it is reset
    // before each independent step.
    Err = U_ZERO_ERROR;
    UNumberFormat* N = unum_open(UNUM_DECIMAL, nullptr, 0, L, nullptr, &Err);
    if (U_SUCCESS(Err) && N) {
        UChar Buffer[16];
        int32_t Len = unum_getSymbol(N, UNUM_DECIMAL_SEPARATOR_SYMBOL, Buffer, 16, &Err);
        if (U_SUCCESS(Err) && Len > 0) D->Decimal.assign(reinterpret_cast<const char16_t*>(Buffer), size_t(std::min(Len, 15)));
        Err = U_ZERO_ERROR;
        Len = unum_getSymbol(N, UNUM_GROUPING_SEPARATOR_SYMBOL, Buffer, 16, &Err);
        if (U_SUCCESS(Err) && Len > 0) D->Thousand.assign(reinterpret_cast<const char16_t*>(Buffer), size_t(std::min(Len, 15)));
        unum_close(N);
    }
    // The thousands separator gets no such default and may stay empty.
    if (D->Decimal.empty()) D->Decimal = u".";

    Err = U_ZERO_ERROR;
    // The UK system differs from UMS_US and so counts as metric.
    D->Metric = ulocdata_getMeasurementSystem(L, &Err) != UMS_US;
    Err = U_ZERO_ERROR;
    UCalendar* Cal = ucal_open(nullptr, 0, L, UCAL_GREGORIAN, &Err);
    if (U_SUCCESS(Err) && Cal) {
        int32_t First = ucal_getAttribute(Cal, UCAL_FIRST_DAY_OF_WEEK);   // 1 Sunday ... 7 Saturday
        // Shifts ICU's numbering to Monday = 0: Sunday (1 + 5) % 7 = 6, Monday (2 + 5) % 7 = 0,
        // Saturday (7 + 5) % 7 = 5.
        D->FirstDayOfWeek = (First + 5) % 7;
        ucal_close(Cal);
    }
    return D;
}

// The formatting data of a language, or null when the language is unknown.
const TLocaleFormatData* LfDataOf(uint32_t LangId) {
    // Done before the key is made, so a default id shares the entry of the real language.
    if (LangId == 0 || LangId == LOCALE_USER_DEFAULT) LangId = GetUserDefaultLangID();
    std::string Locale = IcuLocaleOfLanguage(LangId);
    if (Locale.empty()) return nullptr;
    // For German the key is "de_DE#1031".
    std::string Key = Locale + "#" + std::to_string(LangId);
    // Held while LfBuild runs, so a second thread waits for the data and doesn't build it again.
    // LfBuild must not call back into LfDataOf, as this mutex cannot be locked twice by one
    // thread.
    std::lock_guard Guard(FormatDataLock);
    // Creates an empty slot when the key is new, which the next line fills.
    auto& Slot = FormatDataCache[Key];
    if (!Slot) Slot = LfBuild(LangId, Locale);
    return Slot.get();
}

std::u16string LfAscii(const char* S) {
    std::u16string Out;
    while (*S) Out.push_back(char16_t(uint8_t(*S++)));
    return Out;
}

// Digits is a minimum width: 5 with 2 digits gives "05", and 123 stays "123". The sign is put on
// after the padding and is not counted.
std::u16string LfNumber(int Value, int Digits) {
    std::u16string Out = LfAscii(std::to_string(Value < 0 ? -Value : Value).c_str());
    while (int(Out.size()) < Digits) Out.insert(Out.begin(), u'0');
    if (Value < 0) Out.insert(Out.begin(), u'-');
    return Out;
}

// Gregorian rule: 1900 is not a leap year, 2000 is.
bool LfIsLeapYear(int Year) { return (Year % 4 == 0 && Year % 100 != 0) || Year % 400 == 0; }

bool LfValidDate(const TSystemTime& T) {
    static const int Days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month must be checked before it serves as an index into Days below.
    if (T.Year < 1 || T.Year > 9999 || T.Month < 1 || T.Month > 12 || T.Day < 1) return false;
    // February 2024 gets 28 + 1 = 29 days, February 2023 stays at 28.
    int Max = Days[T.Month - 1] + (T.Month == 2 && LfIsLeapYear(T.Year) ? 1 : 0);
    return T.Day <= Max;
}

// 0 Sunday ... 6 Saturday, by Zeller's congruence on the proleptic Gregorian calendar.
int LfDayOfWeek(int Year, int Month, int Day) {
    // January and February count as months 13 and 14 of the year before, which puts the leap day
    // at the end of the counted year.
    if (Month < 3) {
        Month += 12;
        --Year;
    }
    int K = Year % 100, J = Year / 100;
    // For 29 February 2024 the month is 14 and the year 2023, so K = 23 and J = 20: 29 + 39 + 23 +
    // 5 + 5 + 100 = 201, and 201 % 7 = 5. The next line makes that 4, Thursday. The term 5 * J
    // replaces the usual -2 * J, equal modulo 7, so the sum doesn't go negative.
    int H = (Day + 13 * (Month + 1) / 5 + K + K / 4 + J / 4 + 5 * J) % 7;   // 0 Saturday
    return (H + 6) % 7;
}

// Walks a picture: quoted text and "''" are handed over as literal text, runs of
// one letter as (letter, count).
template <typename TField, typename TLiteral>
void LfWalkPicture(const std::u16string& Picture, TField Field, TLiteral Literal) {
    size_t I = 0;
    while (I < Picture.size()) {
        char16_t C = Picture[I];
        if (C == u'\'') {
            // Looked at before a quoted stretch is opened; otherwise the pair would count as an
            // empty one and print nothing.
            if (I + 1 < Picture.size() && Picture[I + 1] == u'\'') {
                Literal(u'\'');
                I += 2;
                continue;
            }
            ++I;
            // A missing closing quote makes the rest of the picture literal text.
            while (I < Picture.size()) {
                if (Picture[I] == u'\'') {
                    if (I + 1 < Picture.size() && Picture[I + 1] == u'\'') {
                        Literal(u'\'');
                        I += 2;
                        continue;
                    }
                    ++I;
                    break;
                }
                Literal(Picture[I++]);
            }
            continue;
        }
        size_t N = 1;
        // Letters alone are grouped. Other unquoted characters also reach Field, one at a time
        // with a count of 1, so a callback needs a default case that copies them.
        if (LfIsAsciiLetter(C))
            while (I + N < Picture.size() && Picture[I + N] == C) ++N;
        Field(C, N);
        I += N;
    }
}

// Windows takes the genitive month names when the picture also shows the day number.
bool LfHasDayNumber(const std::u16string& Picture) {
    bool Found = false;
    // "d" and "dd" are day numbers, while "ddd" and "dddd" are weekday names and don't count. A
    // quoted d goes to the other callback and is ignored.
    LfWalkPicture(Picture, [&](char16_t C, size_t N) { if (C == u'd' && N <= 2) Found = true; }, [](char16_t) {});
    return Found;
}

TSystemTime LfSystemTimeOfTm(const std::tm& Tm) {
    TSystemTime T;
    // std::tm counts years from 1900 and months from 0.
    T.Year = Tm.tm_year + 1900;
    T.Month = Tm.tm_mon + 1;
    T.Day = Tm.tm_mday;
    T.DayOfWeek = Tm.tm_wday;
    T.Hour = Tm.tm_hour;
    T.Minute = Tm.tm_min;
    T.Second = Tm.tm_sec;
    // Milliseconds is still 0 here, because std::tm has no such field; the converters put it back.
    return T;
}

std::tm LfTmOfSystemTime(const TSystemTime& T) {
    std::tm Tm{};
    Tm.tm_year = T.Year - 1900;
    Tm.tm_mon = T.Month - 1;
    Tm.tm_mday = T.Day;
    Tm.tm_hour = T.Hour;
    Tm.tm_min = T.Minute;
    Tm.tm_sec = T.Second;
    // Lets mktime work out whether summer time applies on that date.
    Tm.tm_isdst = -1;
    return Tm;
}

} // namespace

TSystemTime GetLocalTime() {
    std::time_t Now = std::time(nullptr);
    std::tm Local{};
    // On failure the result is all zeros, and its month 0 is refused by LfValidDate.
    if (!localtime_r(&Now, &Local)) return {};
    return LfSystemTimeOfTm(Local);
}

bool LocalTimeToUtc(TSystemTime& Time) {
    std::tm Local = LfTmOfSystemTime(Time);
    // Works on a copy, which mktime may normalise, so Time is unchanged if the conversion fails.
    std::time_t Seconds = std::mktime(&Local);
    std::tm Utc{};
    if (Seconds == std::time_t(-1) || !gmtime_r(&Seconds, &Utc)) return false;
    // Saved before Time is overwritten, since zone offsets don't touch milliseconds.
    int Ms = Time.Milliseconds;
    Time = LfSystemTimeOfTm(Utc);
    Time.Milliseconds = Ms;
    return true;
}

bool UtcToLocalTime(TSystemTime& Time) {
    std::tm Utc = LfTmOfSystemTime(Time);
    // UTC has no summer time, so the -1 set by the helper is replaced.
    Utc.tm_isdst = 0;
    // Reads the fields as UTC, where mktime would apply the local zone.
    std::time_t Seconds = timegm(&Utc);
    std::tm Local{};
    if (Seconds == std::time_t(-1) || !localtime_r(&Seconds, &Local)) return false;
    int Ms = Time.Milliseconds;
    Time = LfSystemTimeOfTm(Local);
    Time.Milliseconds = Ms;
    return true;
}

std::u16string GetLocaleInfoW(uint32_t LangId, uint32_t Setting) {
    // Resolved here as well as in LfDataOf, because LanguageDisplayNameW below does not accept the
    // default ids.
    if (LangId == 0 || LangId == LOCALE_USER_DEFAULT) LangId = GetUserDefaultLangID();
    const TLocaleFormatData* D = LfDataOf(LangId);
    if (!D) return {};
    std::string Locale = IcuLocaleOfLanguage(LangId);
    // The settings start at Monday and the array at Sunday. 0x2A gives index 1, Monday, and 0x30
    // gives (6 + 1) % 7 = 0, Sunday.
    if (Setting >= LOCALE_SDAYNAME1 && Setting < LOCALE_SDAYNAME1 + 7)
        return D->DayNames[(Setting - LOCALE_SDAYNAME1 + 1) % 7];
    if (Setting >= LOCALE_SABBREVDAYNAME1 && Setting < LOCALE_SABBREVDAYNAME1 + 7)
        return D->AbbrevDayNames[(Setting - LOCALE_SABBREVDAYNAME1 + 1) % 7];
    // Months need no rotation: 0x43 gives index 11, December.
    if (Setting >= LOCALE_SMONTHNAME1 && Setting < LOCALE_SMONTHNAME1 + 12) return D->MonthNames[Setting - LOCALE_SMONTHNAME1];
    if (Setting >= LOCALE_SABBREVMONTHNAME1 && Setting < LOCALE_SABBREVMONTHNAME1 + 12)
        return D->AbbrevMonthNames[Setting - LOCALE_SABBREVMONTHNAME1];
    UChar Buffer[128];
    UErrorCode Err = U_ZERO_ERROR;
    // The ICU call is the argument, so it has run and set Err before the body tests it.
    auto FromBuffer = [&](int32_t N) {
        return (U_FAILURE(Err) || N <= 0) ? std::u16string()
                                          : std::u16string(reinterpret_cast<const char16_t*>(Buffer), size_t(std::min(N, 127)));
    };
    switch (Setting) {
    case LOCALE_SLANGUAGE: return LanguageDisplayNameW(LangId);
    case LOCALE_SENGLANGUAGE: return FromBuffer(uloc_getDisplayLanguage(Locale.c_str(), "en", Buffer, 128, &Err));
    case LOCALE_SNATIVELANGNAME: return FromBuffer(uloc_getDisplayLanguage(Locale.c_str(), Locale.c_str(), Buffer, 128, &Err));
    case LOCALE_SISO639LANGNAME: {
        char Name[16];
        int32_t N = uloc_getLanguage(Locale.c_str(), Name, 16, &Err);
        return (U_FAILURE(Err) || N <= 0) ? std::u16string() : LfAscii(Name);
    }
    case LOCALE_SISO3166CTRYNAME: {
        char Name[16];
        int32_t N = uloc_getCountry(Locale.c_str(), Name, 16, &Err);
        return (U_FAILURE(Err) || N <= 0) ? std::u16string() : LfAscii(Name);
    }
    // Where the comma is the decimal sign it cannot also part list items: "1,5" would read as two.
    case LOCALE_SLIST: return D->Decimal == u"," ? u";" : u",";
    // "0" stands for metric and "1" for the US system.
    case LOCALE_IMEASURE: return D->Metric ? u"0" : u"1";
    case LOCALE_SDECIMAL: return D->Decimal;
    case LOCALE_STHOUSAND: return D->Thousand;
    case LOCALE_SDATE: return D->DateSeparator;
    case LOCALE_STIME: return D->TimeSeparator;
    case LOCALE_SSHORTDATE: return D->ShortDate;
    case LOCALE_SLONGDATE: return D->LongDate;
    case LOCALE_STIMEFORMAT: return D->TimeFormat;
    case LOCALE_S1159: return D->Am;
    case LOCALE_S2359: return D->Pm;
    // Gives "0" for a language that has no ANSI code page.
    case LOCALE_IDEFAULTANSICODEPAGE: return LfAscii(std::to_string(LocaleAnsiCodePage(LangId)).c_str());
    case LOCALE_IFIRSTDAYOFWEEK: return LfAscii(std::to_string(D->FirstDayOfWeek).c_str());
    default: return {};
    }
}

bool GetDateFormatW(uint32_t LangId, const TSystemTime& Time, const std::u16string& Picture, std::u16string& Out) {
    const TLocaleFormatData* D = LfDataOf(LangId);
    // Both tests come before Out is touched, so a refused call leaves it as it was.
    if (!D || !LfValidDate(Time)) return false;
    // Found in a pass of its own, because the day may follow the month, as in "MMMM d".
    bool Genitive = LfHasDayNumber(Picture);
    // Worked out from the date; the caller's DayOfWeek is not used and may be wrong or unset.
    int Weekday = LfDayOfWeek(Time.Year, Time.Month, Time.Day);
    size_t Month = size_t(Time.Month - 1);
    // Built apart from Out, so the caller may pass one string as both Picture and Out.
    std::u16string Result;
    LfWalkPicture(
        Picture,
        [&](char16_t C, size_t N) {
            switch (C) {
            case u'd':
                if (N == 1) Result += LfNumber(Time.Day, 1);
                else if (N == 2) Result += LfNumber(Time.Day, 2);
                else if (N == 3) Result += D->AbbrevDayNames[size_t(Weekday)];
                else Result += D->DayNames[size_t(Weekday)];
                return;
            case u'M':
                if (N == 1) Result += LfNumber(Time.Month, 1);
                else if (N == 2) Result += LfNumber(Time.Month, 2);
                else if (N == 3) Result += Genitive ? D->AbbrevGenitiveMonthNames[Month] : D->AbbrevMonthNames[Month];
                else Result += Genitive ? D->GenitiveMonthNames[Month] : D->MonthNames[Month];
                return;
            case u'y':
                // For 2005, "y" prints "5" and "yy" prints "05"; three or more letters print
                // "2005".
                if (N == 1) Result += LfNumber(Time.Year % 100, 1);
                else if (N == 2) Result += LfNumber(Time.Year % 100, 2);
                else Result += LfNumber(Time.Year, 4);
                return;
            case u'g':
                Result += D->Era;
                return;
            default:
                // Copies punctuation and letters that are no date pictures, the time letters among
                // them, at their full count.
                Result.append(N, C);
            }
        },
        [&](char16_t C) { Result.push_back(C); });
    Out = std::move(Result);
    return true;
}

bool GetTimeFormatW(uint32_t LangId, const TSystemTime& Time, const std::u16string& Picture, std::u16string& Out) {
    const TLocaleFormatData* D = LfDataOf(LangId);
    // The date fields are not looked at here, so a time alone can be formatted. A leap second, 60,
    // is refused.
    if (!D || Time.Hour < 0 || Time.Hour > 23 || Time.Minute < 0 || Time.Minute > 59 || Time.Second < 0 ||
        Time.Second > 59)
        return false;
    // Hours 0 and 12 both show as 12, and 13 shows as 1.
    int Hour12 = Time.Hour % 12 == 0 ? 12 : Time.Hour % 12;
    const std::u16string& Designator = Time.Hour < 12 ? D->Am : D->Pm;
    std::u16string Result;
    LfWalkPicture(
        Picture,
        [&](char16_t C, size_t N) {
            // Runs longer than two letters are treated as two.
            int Digits = N >= 2 ? 2 : 1;
            switch (C) {
            case u'h': Result += LfNumber(Hour12, Digits); return;
            case u'H': Result += LfNumber(Time.Hour, Digits); return;
            case u'm': Result += LfNumber(Time.Minute, Digits); return;
            case u's': Result += LfNumber(Time.Second, Digits); return;
            case u't':
                // One t takes the first character of the designator: "A" from "AM". An empty
                // designator gives nothing.
                if (N == 1) Result += Designator.substr(0, 1);
                else Result += Designator;
                return;
            default: Result.append(N, C);
            }
        },
        [&](char16_t C) { Result.push_back(C); });
    Out = std::move(Result);
    return true;
}

} // namespace qv
