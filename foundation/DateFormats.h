#pragma once
// Dates and times as the program inserts, shows and stores them: the preset
// formats of the date and time command per language, the formatter that applies
// a picture format for a language (with the program's own short tokens), the ISO
// 8601 form of document properties, and a cheap day count for ages of entries.
#include "platform/Locale.h"
#include "platform/Types.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qv {

// Days since 30 December 1899, the fraction being the time of day; local time.
using TDateTime = double;

TDateTime EncodeDateTime(int Year, int Month, int Day, int Hour = 0, int Minute = 0, int Second = 0,
                         int Milliseconds = 0);
// False (and Value unchanged) for a date or time outside the calendar.
bool TryEncodeDateTime(int Year, int Month, int Day, int Hour, int Minute, int Second, int Milliseconds,
                       TDateTime& Value);
TSystemTime DecodeDateTime(TDateTime Value);
// The current local date and time.
TDateTime NowDateTime();

// ---------------------------------------------------------------------------
// Presets of the date and time command

// The preset formats of a preset group (DateTimePresetGroup of a language): the
// date formats come first, then the time formats.
int DateFormatCount(int Group);
int DateTimeFormatCount(int Group);
const char* DateTimePreset(int Group, int Index);   // "" outside the group
int DefaultDateFormatIndex(int Group);
int DefaultTimeFormatIndex(int Group);

class TLangDateTimeFormatInfo {
public:
    int32_t Lang = 0;
    int32_t DefDateFmt = 0;
    int32_t DefTimeFmt = 0;
    int32_t LastDateFmt = 0;
    std::vector<std::string> Overrides;   // one line per preset; a non-empty line replaces it
    bool Stored = false;                  // written by the options save

    // OverridesText holds one line per preset (CR LF between them); indexes out
    // of their range fall back to the group's defaults.
    TLangDateTimeFormatInfo(int32_t Language, const std::string& OverridesText, int32_t Last, int32_t DefaultTime,
                            int32_t DefaultDate);
    // The preset at Index, or its override.
    std::string FormatAt(int Index) const;
    // The overrides as the options store them: a "||" list, without the empty
    // lines at its end.
    std::string OverridesBarList() const;
};

class TDateTimeFormatInfo {
public:
    std::vector<std::unique_ptr<TLangDateTimeFormatInfo>> Langs;
    uint8_t CaseFormat = 0;      // "LastUsedDateTimeCaseFormat", 0..4
    bool UpdateFields = false;   // "UpdDtTm"

    TDateTimeFormatInfo() = default;
    TDateTimeFormatInfo(const TDateTimeFormatInfo&) = delete;
    TDateTimeFormatInfo& operator=(const TDateTimeFormatInfo&) = delete;

    // The entry of the language, added (not stored, with the defaults) when missing.
    TLangDateTimeFormatInfo* LangInfo(int32_t Language);
    // Replaces every entry by a copy of the other's.
    void Assign(const TDateTimeFormatInfo& Other);
    // Appends an entry read from the options ("DateTime\%d"), marked stored.
    TLangDateTimeFormatInfo& AddStored(int32_t Language, const std::string& OverridesBarList, int32_t Last,
                                       int32_t DefaultTime, int32_t DefaultDate);
};

struct TDateTimeOptions;

// The options keep the presets as plain stored entries ("DateTime" and
// "DateTime\%d"); these move them into the presets and back. Only entries marked
// Stored are written.
void LoadDateTimeFormats(const TDateTimeOptions& Stored, TDateTimeFormatInfo& Info);
void SaveDateTimeFormats(const TDateTimeFormatInfo& Info, TDateTimeOptions& Stored);
// The presets of this run, taken from the loaded options on first use.
TDateTimeFormatInfo& DateTimeFormatInfo();
// Puts the presets of this run back into the options, so that the next save of
// the options writes them; called by whoever changed them.
void CommitDateTimeFormats();

struct TDateTimeFormatItem {
    std::string Format;
    int32_t Index;   // preset index
};

// The entry's formats: Kinds bit 0 the date formats, bit 1 the time formats;
// presets 0 and 1 (the locale's short and long date) only for the user's own
// language. With RemoveDuplicates, a format whose text for When (0: now) equals
// that of an earlier one is left out.
std::vector<TDateTimeFormatItem> ListDateTimeFormats(const TLangDateTimeFormatInfo& Entry, int Kinds,
                                                     bool RemoveDuplicates, TDateTime When = 0);

// ---------------------------------------------------------------------------
// Formatting

// Applies a picture format (Windows pictures, plus "ddddd" short date, "dddddd"
// long date, "ttttt" time, "/" date separator and ":" time separator of the
// user's locale) for the language; an empty format is "ddddd". A language that
// cannot format falls back to the user's. French days of month 1 show as "1er".
WideString FormatDateTimeLocaleW(const WideString& Format, uint32_t Language, TDateTime Value);
// The same on 8-bit text: the format in DefaultCodePage, the result in the
// language's code page (DefaultCodePage when it has none).
AnsiString FormatDateTimeLocale(const AnsiString& Format, uint32_t Language, TDateTime Value);
AnsiString DateToLocaleText(TDateTime Value);
AnsiString DateTimeToLocaleText(TDateTime Value);
// The format with the short tokens replaced by the user locale's pictures, for
// date-time field pictures: "tt" in an inserted picture becomes "am/pm".
AnsiString ExpandLocaleDateFormat(const AnsiString& Format);
// A locale setting (LOCALE_SSHORTDATE ...) as text, at most 255 characters, in
// the language's code page; and its first character.
AnsiString GetLocaleText(uint32_t Language, uint32_t Setting);
char GetLocaleChar(uint32_t Language, uint32_t Setting);

// ---------------------------------------------------------------------------
// ISO 8601 and day counts

// Reads "2024-05-01T10:20:30" (local time) or the same with "Z" (UTC, converted
// to local time); separators are optional and fractions of a second ignored.
// False, with Value unchanged, for anything else (offsets other than Z included),
// for dates outside the calendar and for the zero date.
bool ParseIso8601(const AnsiString& Text, TDateTime& Value);
// The local date-time in UTC as "2024-05-01T08:20:30Z".
AnsiString FormatIso8601(TDateTime Value);
// Year x 365 + month x 31 + day: a cheap count that grows within a year, for ages
// of stored entries.
int32_t DateToDayCount(TDateTime Value);

} // namespace qv
