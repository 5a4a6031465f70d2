#include "document/Services.h"

#include "foundation/Options.h"
#include "platform/Locale.h"

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <string>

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
TCapitalisationExceptions InstalledCapitalisationExceptions = nullptr;
} // namespace

uint32_t EditFlagsOption() { return uint32_t(Options.Edit.Flags); }
void SetEditFlagsOption(uint32_t Flags) { Options.Edit.Flags = int32_t(Flags); }
uint32_t InternalFlagsOption() { return uint32_t(Options.Internal.Flags); }

bool IsListedFileExtension(const AnsiString& Extension) {
    auto Same = [&Extension](const std::string& Listed) {
        return Listed.size() == Extension.size() &&
               std::equal(Listed.begin(), Listed.end(), Extension.begin(), [](char A, char B) {
                   return (A >= 'A' && A <= 'Z' ? A + 32 : A) == (B >= 'A' && B <= 'Z' ? B + 32 : B);
               });
    };
    // Before the options are loaded the built-in list stands for the user's.
    if (Options.FileExts.empty())
        return std::any_of(BuiltinAutocorrectFileExts.begin(), BuiltinAutocorrectFileExts.end(),
                           [&Same](const char* E) { return Same(E); });
    return std::any_of(Options.FileExts.begin(), Options.FileExts.end(), Same);
}

void SetCapitalisationExceptions(TCapitalisationExceptions Query) { InstalledCapitalisationExceptions = Query; }
bool IsCapitalisationException(const AnsiString& Word, uint16_t LangId) {
    return InstalledCapitalisationExceptions && InstalledCapitalisationExceptions(Word, LangId);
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
