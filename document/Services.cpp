#include "document/Services.h"

#include "foundation/Options.h"
#include "platform/Locale.h"

#include <ctime>
#include <string>
#include <filesystem>

namespace qv {

// ---------------------------------------------------------------------------
// Font table

namespace {
TFontTableQueries InstalledFontQueries;
}

void SetFontTableQueries(const TFontTableQueries& Queries) { InstalledFontQueries = Queries; }

uint8_t FontCharset(int32_t FontIndex) {
    return InstalledFontQueries.Charset ? InstalledFontQueries.Charset(FontIndex) : AnsiCharset;
}

bool SameFontFamily(int32_t FontA, int32_t FontB) {
    if (FontA == FontB) return true;
    if (!InstalledFontQueries.Family) return false;
    return InstalledFontQueries.Family(FontA) == InstalledFontQueries.Family(FontB);
}

// ---------------------------------------------------------------------------
// Code pages, case and collation
//
// FIXME: only code page 1252 is converted until the locale unit brings the other
// Windows code pages; other pages keep ASCII and mark the rest as U+FFFD.

uint32_t CodePageOfCharset(uint8_t Charset) { return 1252; }

void AnsiToWideUnits(const uint8_t* Bytes, int32_t Count, uint32_t CodePage, char16_t* Out) {
    if (Count <= 0) return;
    if (CodePage == 1252) {
        std::u16string Wide = Cp1252ToWide(std::string(reinterpret_cast<const char*>(Bytes), size_t(Count)));
        if (int32_t(Wide.size()) == Count) {
            for (int32_t I = 0; I < Count; ++I) Out[I] = Wide[size_t(I)];
            return;
        }
    }
    for (int32_t I = 0; I < Count; ++I) Out[I] = Bytes[I] < 0x80 ? char16_t(Bytes[I]) : u'\uFFFD';
}

AnsiString WideToAnsi(const WideString& Text) { return WideToCp1252(Text); }

WideString AnsiToWide(const AnsiString& Text) { return Cp1252ToWide(Text); }

WideString UpperCaseText(const WideString& Text, uint16_t LangId) { return UpperCaseInLanguage(Text, LangId); }

// FIXME: ASCII and Latin-1 letters only, until the locale unit's case mapping lands.
WideString LowerCaseText(const WideString& Text, uint16_t LangId) {
    WideString Out(Text);
    for (auto& C : Out) {
        if ((C >= u'A' && C <= u'Z') || (C >= 0xC0 && C <= 0xDE && C != 0xD7)) C = char16_t(C + 32);
    }
    return Out;
}

// FIXME: letters and digits of the Latin, Greek and Cyrillic blocks and the CJK
// ideographs and syllabaries, until the locale unit brings the full character properties.
bool IsAlphaNumericChar(char16_t C) {
    if (C < 128) return (C >= u'0' && C <= u'9') || (C >= u'A' && C <= u'Z') || (C >= u'a' && C <= u'z');
    if (C == 0xAA || C == 0xB5 || C == 0xBA) return true;
    if (C >= 0xC0 && C <= 0x24F) return C != 0xD7 && C != 0xF7;
    if (C >= 0x370 && C <= 0x52F) return C != 0x37E && C != 0x387;
    if (C >= 0x1E00 && C <= 0x1FFF) return true;
    return C >= 0x3040 && C <= 0xD7A3;
}

// FIXME: code-unit order (after lower-casing) until the locale's collation lands.
int CompareTextInUserLocale(const WideString& A, const WideString& B, bool IgnoreCase) {
    if (IgnoreCase) return LowerCaseText(A, 0).compare(LowerCaseText(B, 0));
    return A.compare(B);
}

// ---------------------------------------------------------------------------
// Dates

namespace {
// Days from 1970-01-01 to a civil date (proleptic Gregorian).
int64_t DaysFromCivilDate(int64_t Y, unsigned M, unsigned D) {
    Y -= M <= 2;
    const int64_t Era = (Y >= 0 ? Y : Y - 399) / 400;
    const unsigned Yoe = unsigned(Y - Era * 400);
    const unsigned Doy = (153 * (M + (M > 2 ? -3 : 9)) + 2) / 5 + D - 1;
    const unsigned Doe = Yoe * 365 + Yoe / 4 - Yoe / 100 + Doy;
    return Era * 146097 + int64_t(Doe) - 719468;
}
} // namespace

TDateTime CurrentDateTime() {
    std::time_t Now = std::time(nullptr);
    const std::tm* Local = std::localtime(&Now);
    if (!Local) return 0;
    // Day 0 of the date-time scale is 30 December 1899, 25569 days before 1970.
    int64_t Days = DaysFromCivilDate(Local->tm_year + 1900, unsigned(Local->tm_mon + 1), unsigned(Local->tm_mday)) + 25569;
    double Seconds = Local->tm_hour * 3600.0 + Local->tm_min * 60.0 + Local->tm_sec;
    return double(Days) + Seconds / 86400.0;
}

AnsiString FirstDateFormatOf(uint16_t LangId, bool TimeFormat) { return {}; }

WideString FormatDateTimePicture(const AnsiString& Picture, uint16_t LangId, TDateTime Value) { return {}; }

// ---------------------------------------------------------------------------
// Options

int32_t TextEncodingOption() { return Options.LoadSave.TxtEncoding; }
uint8_t LineBreakStyleOption() { return Options.LoadSave.TxtLineEnd; }
AnsiString UserNameOption() { return Options.General.UsrName; }

namespace {
uint32_t InstalledEditFlags = DefaultEditFlags;
TCapitalisationExceptions InstalledCapitalisationExceptions = nullptr;
} // namespace

uint32_t EditFlagsOption() { return InstalledEditFlags; }
void SetEditFlagsOption(uint32_t Flags) { InstalledEditFlags = Flags; }
uint32_t InternalFlagsOption() { return 0x20; }

bool IsListedFileExtension(const AnsiString& Extension) {
    // The default "FileExts" list, until the options holder keeps the user's.
    static const char* const Listed[] = {"avi", "bmp", "cab", "cfg", "cod", "com", "css", "dat", "dll", "doc", "docx",
                                         "dot", "emf", "exe", "gif", "htm", "html", "ini", "jpeg", "jpg", "js", "lnk",
                                         "log", "mp3", "mpeg", "mpg", "pdf", "php", "pl", "png", "rar", "rtf", "tmp",
                                         "ttf", "txt", "wav", "wmf", "wmv", "wri", "xls", "xml", "zip"};
    AnsiString Lower(Extension);
    for (auto& C : Lower)
        if (C >= 'A' && C <= 'Z') C = char(C + 32);
    for (const char* E : Listed)
        if (Lower == E) return true;
    return false;
}

void SetCapitalisationExceptions(TCapitalisationExceptions Query) { InstalledCapitalisationExceptions = Query; }
bool IsCapitalisationException(const AnsiString& Word, uint16_t LangId) {
    return InstalledCapitalisationExceptions && InstalledCapitalisationExceptions(Word, LangId);
}

namespace {
bool UrlIsLetter(char C) { return (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z') || uint8_t(C) >= 0xC0; }
bool UrlIsDigit(char C) { return C >= '0' && C <= '9'; }
bool UrlStartsWithNoCase(const AnsiString& Text, const char* Prefix) {
    size_t I = 0;
    for (; Prefix[I]; ++I) {
        if (I >= Text.size()) return false;
        char C = Text[I];
        if (C >= 'A' && C <= 'Z') C = char(C + 32);
        if (C != Prefix[I]) return false;
    }
    return true;
}
bool UrlHasSchemeOrWww(const AnsiString& Text) {
    static const char* const Schemes[] = {"ftp", "http", "https", "gopher", "mailto", "news",
                                          "nntp", "telnet", "wais", "file", "prospero"};
    for (const char* S : Schemes)
        if (UrlStartsWithNoCase(Text, S) && Text.size() > std::char_traits<char>::length(S) &&
            Text[std::char_traits<char>::length(S)] == ':')
            return true;
    return UrlStartsWithNoCase(Text, "www");
}
bool UrlHasDomainDot(const AnsiString& Text) {
    for (size_t I = 0; I + 1 < Text.size(); ++I) {
        if (Text[I] != '.') continue;
        if (UrlIsDigit(Text[I + 1])) return true;
        if (I + 2 < Text.size() && UrlIsLetter(Text[I + 1]) && UrlIsLetter(Text[I + 2])) return true;
    }
    return false;
}
bool UrlHasKnownEnding(const AnsiString& Text) {
    const size_t Dot = Text.rfind('.');
    if (Dot == AnsiString::npos) return false;
    const AnsiString Ending = Text.substr(Dot + 1);
    if (Ending.empty() || Ending.find_first_of("\\:") != AnsiString::npos) return false;
    // A capitalised word ("Com") is a word of a sentence, not an ending.
    if (Ending[0] >= 'A' && Ending[0] <= 'Z') return false;
    static const char* const Endings[] = {"au", "com", "de", "edu", "fr", "gov", "net", "nz", "org", "tv", "uk"};
    AnsiString Lower(Ending);
    for (auto& C : Lower)
        if (C >= 'A' && C <= 'Z') C = char(C + 32);
    for (const char* E : Endings)
        if (Lower == E) return true;
    return false;
}
} // namespace

bool IsUrlLike(const AnsiString& Text) {
    if (Text.empty() || !UrlHasDomainDot(Text)) return false;
    return UrlHasSchemeOrWww(Text) || Text.find('@') != AnsiString::npos || UrlHasKnownEnding(Text);
}

int32_t RomanToInt(const AnsiString& Text, int32_t Default) {
    auto Value = [](char C) -> int32_t {
        switch (C) {
        case 'I': return 1;
        case 'V': return 5;
        case 'X': return 10;
        case 'L': return 50;
        case 'C': return 100;
        case 'D': return 500;
        case 'M': return 1000;
        default: return 0;
        }
    };
    int64_t Sum = 0;
    for (size_t I = 0; I < Text.size(); ++I) {
        const int32_t V = Value(Text[I]);
        if (V == 0) return Default;
        const int32_t Next = I + 1 < Text.size() ? Value(Text[I + 1]) : 0;
        if (Next > V) {
            Sum += Next - V;
            ++I;
        } else {
            Sum += V;
        }
        if (Sum > 0x7FFFFFFF) return Default;
    }
    return int32_t(Sum);
}

// ---------------------------------------------------------------------------

int64_t HeapBytesInUse() { return 0; }

// ---------------------------------------------------------------------------
// Shell

namespace {
TDoc* TheActiveDoc = nullptr;
TOpenDocFinder InstalledDocFinder = nullptr;
} // namespace

TDoc* ActiveDoc() { return TheActiveDoc; }
void SetActiveDoc(TDoc* Doc) { TheActiveDoc = Doc; }
void SetOpenDocFinder(TOpenDocFinder Finder) { InstalledDocFinder = Finder; }
TDoc* FindOpenDoc(const std::string& FileName) { return InstalledDocFinder ? InstalledDocFinder(FileName) : nullptr; }

std::string DefaultFilesFolder() {
    std::string Folder = GetDefaultFilesFolder();
    if (!Folder.empty()) return Folder.back() == '/' ? Folder : Folder + '/';
    std::error_code Error;
    Folder = std::filesystem::current_path(Error).string();
    if (Error || Folder.empty()) return "./";
    if (Folder.back() != '/') Folder += '/';
    return Folder;
}

bool IsInTemplatesFolder(const std::string& FileName) { return false; }

std::string FormatDefaultExtension(int32_t FormatId) {
    static const char* const Extensions[] = {"rtf", "doc", "docx", "odt", "cod", "wri", "txt"};
    return FormatId >= 0 && FormatId < 7 ? Extensions[FormatId] : "rtf";
}

void RequestUIUpdate() {}
void RefreshUINow() {}
bool ProgressSuppressed() { return true; }
void BeginProgress(int32_t Maximum, const std::string& Message) {}
void SetProgressPosition(int32_t Position) {}
void EndProgress(bool Fill) {}

namespace {
TDoc* PendingActivation = nullptr;
}
void ActivateDocAtIdle(TDoc* Doc) { PendingActivation = Doc; }
TDoc* DocToActivateAtIdle() { return PendingActivation; }

void ShowInfoBox(const std::string& Text) {}
bool AskOptionalConfirmation(const std::string& Text, int32_t OptionalMessage) { return false; }
bool ApplicationTerminating() { return false; }

// ---------------------------------------------------------------------------
// Layout and windows: nothing to create or release before window code exists.

TDocForm* CreateDocWindow(TDoc& Doc) { return nullptr; }
void ReleaseDocWindow(TDoc& Doc, bool DestroyNow) {}

// ---------------------------------------------------------------------------

void FillStandardStyles(TStyleList& Styles) {}
AnsiString TranslateFrenchStyleName(const AnsiString& Name) { return {}; }
void ForgetDocumentOutline(TDoc& Doc) {}

} // namespace qv
