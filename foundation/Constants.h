#pragma once
// Fixed data that the whole program shares: the command-line switches and the
// parsed command line, where the program lives, the character classes used to
// find words, sentences and line breaks, the maps between foreign characters and
// the special codes of paragraph text, the RTF shape property names, and the
// string arrays of the user interface.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace qv {

// ---------------------------------------------------------------------------
// Command line

enum TCommandLineSwitch : uint8_t {
    clsPrint = 0, clsPrintTo, clsNoPrintDialog, clsDontCreateNewDoc, clsRestored, clsMaximized,
    clsDontLoadSettings, clsLoadSettingsFromIni, clsLoadSettingsFromReg, clsDontSaveSettings,
    clsSaveSettingsToIni, clsSaveSettingsToReg, clsFullScreen, clsAssociate, clsSettingsFileName,
    clsShutDown, clsUninstall,
    clsCount,
    clsNone = 255
};

struct TSwitchName {
    const char* Short;
    const char* Long;
};
extern const std::array<TSwitchName, clsCount> CommandLineSwitches;

// Switches from clsAssociate on take the next argument as their value.
inline bool SwitchTakesValue(uint8_t Switch) { return Switch >= clsAssociate && Switch < clsCount; }

// The program's arguments, without argument 0. Set by InitConstants.
extern std::vector<std::string> CommandLineArgs;
extern std::vector<std::string> CommandLineFiles;
extern std::string CommandLineSwitchText;
// 0: no document named; 2: documents named with p or pt; 1: documents named.
extern int CommandLineMode;
extern int MenuPathWidth;

uint8_t SwitchIndexOf(const std::string& Argument);
// 1-based position among CommandLineArgs of the switch argument with that name; 0 when none.
int FindSwitchArgument(const std::string& Name);
bool HasCommandLineSwitch(uint8_t Switch);
std::string CommandLineSwitchValue(uint8_t Switch, const std::string& Default);

// ---------------------------------------------------------------------------
// Where the program lives (set by InitProgramLocation)

extern std::string ProgramFileName;
extern std::string ProgramFolder;   // with trailing "/"
extern std::string ProgramDrive;    // mount point of the program's volume, with trailing "/"
extern bool PortableMode;

void InitProgramLocation(const std::string& Argument0);

// ---------------------------------------------------------------------------
// Character classes over 8-bit codes (codes below 32 are the special codes of
// paragraph text; 128-255 are code page 1252).

struct TCharClass {
    std::array<uint8_t, 256> Table{};   // 1 for members
    bool Contains(uint8_t C) const { return Table[C] != 0; }
    bool operator[](uint8_t C) const { return Table[C] != 0; }
    void Add(uint8_t C) { Table[C] = 1; }
    void Remove(uint8_t C) { Table[C] = 0; }
};

extern TCharClass WordSeparators;
extern TCharClass WordSeparatorsNoBlanks;
extern TCharClass ObjectCodes;
extern TCharClass LineBreakChars;
extern TCharClass SentenceEndChars;
extern TCharClass BlankChars;
extern TCharClass OpeningContextChars;
extern TCharClass ClosingContextChars;
extern TCharClass OpeningContextCharsNarrow;
extern TCharClass ClosingContextCharsNarrow;
extern TCharClass DigitChars;
extern TCharClass RtfPlainChars;
extern TCharClass FileNameUnsafeChars;
extern TCharClass InvertedPunctuationSet;
extern TCharClass QuoteCharSet;
extern TCharClass SpellSkipCodes;   // codes 2-5, 10, 15, 16: never part of a checked word

void TreatApostrophesAsSeparators();
void TreatApostrophesAsLetters();

// 256-entry maps
extern std::array<uint8_t, 256> LatinLowerMap;
extern std::array<uint8_t, 256> LatinLetterLowerMap;
extern std::array<uint8_t, 256> HexDigitValues;
extern std::array<uint8_t, 256> SpecialCodeGlyphs;
extern std::array<uint8_t, 256> ForeignCharToSpecialCode;

// The built-in status-bar panel set, widened on wide screens by InitConstants.
extern uint32_t DefaultStatusBarPanels;

// Runs once at start-up, after the screen is known: parses Args (argument 1 on)
// and fills every table. Safe to call again (tests).
void InitConstants(const std::vector<std::string>& Args);

// ---------------------------------------------------------------------------
// RTF shape properties

int ShapePropIdByName(const std::string& Name);
std::string ShapePropNameById(int Id);
int32_t ShapePropDefault(int Id);

int DateTimePresetGroup(uint32_t LangId);

// ---------------------------------------------------------------------------
// Other constants

extern const std::array<const char*, 4> TempFileExtensions;
extern const std::array<const char*, 11> LinkSchemes;
extern const std::array<const char*, 6> PictureExtensions;
extern const char* const AccentedCapitals;   // code page 1252
extern const char* const PlainCapitals;
extern const std::array<uint8_t, 4> NoteMarkSymbols;
extern const char* const DefaultFontName;
extern const char* const PictureBulletsName;

struct TLocalFieldCodeStr {
    const char* Code;
    int Number;
};
extern const std::array<TLocalFieldCodeStr, 2> LocalFieldCodes;

// User-interface string arrays shared by several windows.
extern const std::array<const char*, 5> BorderMenuTexts;
extern const std::array<const char*, 4> IncludesHeadings;
extern const std::array<const char*, 2> HeaderFooterNames;
extern const char* const SelectObjectText;
extern const std::array<const char*, 3> ListKindNames;
extern const char* const BulletsText;
extern const std::array<const char*, 5> ApplyToNames;
extern const std::array<const char*, 5> MeasurementUnitNames;
extern const std::array<const char*, 2> EncodingPrompts;
extern const std::array<const char*, 12> TextEncodingNames;
extern const std::array<const char*, 7> DocFormatNames;
extern const std::array<const char*, 2> CopySettingsTexts;
extern const std::array<const char*, 2> MoreLessTexts;
extern const std::array<const char*, 3> RgbLetters;
extern const std::array<const char*, 3> DragPrompts;
extern const std::array<const char*, 2> TemplateNames;

} // namespace qv
