/*
 * Holds the program's fixed tables and texts, and works out at start-up the values that depend on
 * the command line, the screen and the user's language. InitConstants parses the arguments into
 * the CommandLine variables, which the switch queries then search, and rebuilds the character
 * classes. Static initialization has already given those classes and the code maps a usable state.
 * Because the rebuild replaces every class, TreatApostrophesAsSeparators has to be called after
 * InitConstants to have a lasting effect.
 */
#include "foundation/Constants.h"

#include "foundation/Files.h"
#include "platform/Locale.h"
#include "platform/Screen.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

namespace qv {

// A switch is known by its position here, which SwitchIndexOf returns and HasCommandLineSwitch
// looks up, so the order must match the cls constants. Names are compared whole, so "p" does not
// match "pt".
const std::array<TSwitchName, clsCount> CommandLineSwitches = {{
    {"p", "Print"},
    {"pt", "PrintTo"},
    {"npd", "NoPrintDialog"},
    {"n", "DontCreateNewDoc"},
    {"r", "Restored"},
    {"m", "Maximized"},
    {"dls", "DontLoadSettings"},
    {"lsi", "LoadSettingsFromIni"},
    {"lsr", "LoadSettingsFromReg"},
    {"dss", "DontSaveSettings"},
    {"ssi", "SaveSettingsToIni"},
    {"ssr", "SaveSettingsToReg"},
    {"fs", "FullScreen"},
    {"assoc", "Associate"},
    {"sfn", "SettingsFileName"},
    {"sd", "ShutDown"},
    {"ui", "Uninstall"},
}};

// Must not include the program's own name, since ParseCommandLine would take it for a document.
std::vector<std::string> CommandLineArgs;
std::vector<std::string> CommandLineFiles;
std::string CommandLineSwitchText;
// 0 without documents, 2 with documents and a print switch, 1 with documents otherwise.
int CommandLineMode = 0;
int MenuPathWidth = 300;

std::string ProgramFileName;
std::string ProgramFolder;
std::string ProgramDrive;
bool PortableMode = false;

// These must stay above CharClassesReady, whose initializer fills them: objects of one source file
// are initialized in the order of their definitions.
TCharClass WordSeparators, WordSeparatorsNoBlanks, ObjectCodes, LineBreakChars, SentenceEndChars, BlankChars,
    OpeningContextChars, ClosingContextChars, OpeningContextCharsNarrow, ClosingContextCharsNarrow, DigitChars,
    RtfPlainChars, FileNameUnsafeChars, InvertedPunctuationSet, QuoteCharSet, SpellSkipCodes;

namespace {

// The fixed maps are ready before any code runs, so routines that read them need
// no start-up call first.
template <class F>
std::array<uint8_t, 256> MakeMap(F Entry) {
    std::array<uint8_t, 256> Map{};
    for (int I = 0; I < 256; ++I) Map[size_t(I)] = Entry(I);
    return Map;
}

} // namespace

// Only A to Z change (65 becomes 97); every other code, accented letters included, maps to itself.
std::array<uint8_t, 256> LatinLowerMap = MakeMap([](int I) { return uint8_t((I >= 'A' && I <= 'Z') ? I + 32 : I); });
// Codes other than the 52 unaccented letters give 0, so an entry also tells whether the code is
// such a letter.
std::array<uint8_t, 256> LatinLetterLowerMap = MakeMap([](int I) {
    return uint8_t((I >= 'A' && I <= 'Z') ? I + 32 : (I >= 'a' && I <= 'z') ? I : 0);
});
// 255 marks a code that is no hexadecimal digit, because 0 is the value of the digit '0'. Both 'b'
// and 'B' give 11.
std::array<uint8_t, 256> HexDigitValues = MakeMap([](int I) {
    return uint8_t((I >= '0' && I <= '9')   ? I - '0'
                   : (I >= 'a' && I <= 'f') ? I - 'a' + 10
                   : (I >= 'A' && I <= 'F') ? I - 'A' + 10
                                            : 255);
});
// 0 means the code has no glyph here. Codes 12 and 14 share glyph 150, so the map cannot be
// reversed.
std::array<uint8_t, 256> SpecialCodeGlyphs = MakeMap([](int I) -> uint8_t {
    switch (I) {
    case 2: return 182;
    case 4: case 5: return 164;
    case 11: return 176;
    case 12: return 150;
    case 13: return 151;
    case 14: return 150;
    case 15: return 45;
    default: return 0;
    }
});
// 0 means there is no counterpart. Apply the map just once to a text: 16 becomes 12, and a second
// pass would turn that 12 into 8.
std::array<uint8_t, 256> ForeignCharToSpecialCode = MakeMap([](int I) -> uint8_t {
    switch (I) {
    case 9: return 9;
    case 11: return 7;
    case 12: return 8;
    case 15: return 6;
    case 16: return 12;
    case 31: return 15;
    case 160: return 11;
    case 150: return 14;
    case 151: return 13;
    default: return 0;
    }
});

constexpr uint32_t BaseStatusBarPanels = 0x7C075;
uint32_t DefaultStatusBarPanels = BaseStatusBarPanels;

namespace {

bool SameTextAscii(const std::string& A, const char* B) { return strcasecmp(A.c_str(), B) == 0; }

bool NamesASwitch(const std::string& Name) {
    for (const auto& S : CommandLineSwitches)
        if (SameTextAscii(Name, S.Short) || SameTextAscii(Name, S.Long)) return true;
    return false;
}

// "-" always begins a switch. "/" also begins every absolute path here, so it
// begins a switch only when a switch name follows it; "/home/a.rtf" is a document.
bool IsSwitchArgument(const std::string& A) {
    if (A.empty()) return false;
    if (A[0] == '-') return true;
    // "/fs" is a switch and "/home" is not. A document whose whole argument is "/" and a switch
    // name would be read as the switch.
    return A[0] == '/' && NamesASwitch(A.substr(1));
}

// Fills a class from ranges of codes and a string of printable members.
TCharClass MakeClass(std::initializer_list<std::pair<int, int>> Ranges, const char* Printable,
                     std::initializer_list<int> High = {}) {
    // Both ends of a range belong to the class. Codes above 127 come as numbers in High, which
    // keeps them independent of the encoding of the source text.
    TCharClass C;
    for (auto [From, To] : Ranges)
        for (int I = From; I <= To; ++I) C.Add(uint8_t(I));
    for (const char* P = Printable; *P; ++P) C.Add(uint8_t(*P));
    for (int H : High) C.Add(uint8_t(H));
    return C;
}

// Assigns every class anew, so calling it again leaves nothing of the earlier state. Apostrophes
// are not among the word separators at this point. The derived classes at the end are copies and
// do not follow later changes to their originals.
void BuildCharClasses(bool Spanish) {
    WordSeparators = MakeClass({{2, 14}, {16, 16}, {18, 20}}, " !\"#$%()*+,-./:;<=>?@[\\]^_{|}~",
                               {128, 130, 132, 133, 147, 148, 153, 169, 171, 174, 187});
    ObjectCodes = MakeClass({{2, 8}}, "");
    LineBreakChars = MakeClass({{9, 9}, {13, 15}, {18, 20}}, " -");
    SentenceEndChars = MakeClass({}, "!.?");
    BlankChars = MakeClass({{2, 9}, {11, 11}, {18, 20}}, " ");
    OpeningContextChars = MakeClass({{2, 9}, {11, 12}, {18, 20}}, " #$(*+-/=@[^_{~", {128, 132, 147, 171});
    ClosingContextChars =
        MakeClass({{2, 9}, {11, 12}, {16, 16}, {18, 20}}, " !%)*+,-./:;?@]^_}~", {130, 148, 187});
    ClosingContextCharsNarrow = MakeClass({{2, 9}, {11, 12}, {16, 16}, {18, 20}}, " )*+,-./;=@]^_}~", {130, 148});
    DigitChars = MakeClass({}, "0123456789");
    // The plain characters are found as a complement: 256 codes less 32 control codes, 3 printable
    // ones and 3 high ones leave 218.
    TCharClass NotPlain = MakeClass({{0, 31}}, "\\{}", {150, 151, 160});
    RtfPlainChars = TCharClass{};
    for (int I = 0; I < 256; ++I)
        if (!NotPlain[uint8_t(I)]) RtfPlainChars.Add(uint8_t(I));
    FileNameUnsafeChars = MakeClass({}, "\"*/:<>?[\\]{|}", {132, 147, 148, 171, 187});
    InvertedPunctuationSet = MakeClass({}, "", {161, 191});
    QuoteCharSet = MakeClass({}, "\"'`", {132, 145, 146, 147, 148, 171, 187});
    SpellSkipCodes = MakeClass({{2, 5}, {10, 10}, {15, 16}}, "");

    // Has to come before the copies below, so that the narrow opening set and
    // WordSeparatorsNoBlanks receive both marks as well.
    if (Spanish) {
        for (uint8_t C : {uint8_t(161), uint8_t(191)}) {
            WordSeparators.Add(C);
            OpeningContextChars.Add(C);
        }
    }
    // The narrow opening set is the wide one without $, the euro and the left guillemet.
    OpeningContextCharsNarrow = OpeningContextChars;
    for (uint8_t C : {uint8_t('$'), uint8_t(128), uint8_t(171)}) OpeningContextCharsNarrow.Remove(C);

    // Fewer codes are removed than BlankChars holds: 2 to 9 remain separators here.
    WordSeparatorsNoBlanks = WordSeparators;
    for (uint8_t C : {uint8_t(' '), uint8_t(11), uint8_t(18), uint8_t(19), uint8_t(20)})
        WordSeparatorsNoBlanks.Remove(C);
}

// CommandLineArgs is stored first because HasCommandLineSwitch searches it. With the arguments
// "-pt", "a.rtf" and "Laser", the only document is a.rtf, the mode is 2 and the switch text stays
// empty; the printer's name is not taken for a document.
void ParseCommandLine(const std::vector<std::string>& Args) {
    CommandLineArgs = Args;
    CommandLineFiles.clear();
    CommandLineSwitchText.clear();
    if (HasCommandLineSwitch(clsPrintTo)) {
        // Printing to a named printer: the document is the second argument, and
        // the printer's name follows it.
        if (Args.size() >= 2 && !Args[1].empty()) CommandLineFiles.push_back(ShellNormalizePath(Args[1]));
    } else {
        for (size_t I = 0; I < Args.size(); ++I) {
            const std::string& A = Args[I];
            if (!IsSwitchArgument(A)) {
                CommandLineFiles.push_back(ShellNormalizePath(A));
                continue;
            }
            CommandLineSwitchText += " " + A;
            // The value is consumed together with its switch, so it is not listed as a document. A
            // switch at the very end is kept without a value.
            if (SwitchTakesValue(SwitchIndexOf(A)) && I + 1 < Args.size()) {
                CommandLineSwitchText += " \"" + ShellNormalizePath(Args[I + 1]) + "\"";
                ++I;
            }
        }
    }
    if (CommandLineFiles.empty()) CommandLineMode = 0;
    else if (HasCommandLineSwitch(clsPrint) || HasCommandLineSwitch(clsPrintTo)) CommandLineMode = 2;
    else CommandLineMode = 1;
}

// The classes hold their start-up state before any code runs; InitConstants
// rebuilds them for the user's language.
const bool CharClassesReady = (BuildCharClasses(false), true);

} // namespace

// The prefix is optional: "-fs", "/fs", "fs" and "FullScreen" all give 12. Text that names no
// switch gives clsNone.
uint8_t SwitchIndexOf(const std::string& Argument) {
    std::string Rest = Argument;
    if (IsSwitchArgument(Rest)) Rest.erase(0, 1);
    for (size_t I = 0; I < CommandLineSwitches.size(); ++I)
        if (SameTextAscii(Rest, CommandLineSwitches[I].Short) || SameTextAscii(Rest, CommandLineSwitches[I].Long))
            return uint8_t(I);
    return clsNone;
}

// Returns the 1-based position of the first match, so 0 can mean "not given". The same number is
// the 0-based index of the argument after the switch.
int FindSwitchArgument(const std::string& Name) {
    for (size_t I = 0; I < CommandLineArgs.size(); ++I) {
        const std::string& A = CommandLineArgs[I];
        if (IsSwitchArgument(A) && SameTextAscii(A.substr(1), Name.c_str())) return int(I) + 1;
    }
    return 0;
}

bool HasCommandLineSwitch(uint8_t Switch) {
    if (Switch >= clsCount) return false;
    return FindSwitchArgument(CommandLineSwitches[Switch].Short) > 0 ||
           FindSwitchArgument(CommandLineSwitches[Switch].Long) > 0;
}

// For "-sfn" followed by "my.ini", K is 1 and CommandLineArgs[1] is the value. The short name is
// preferred if both forms are given, and a switch in last place yields Default, which is returned
// as it is, without normalizing.
std::string CommandLineSwitchValue(uint8_t Switch, const std::string& Default) {
    if (Switch >= clsCount) return Default;
    int K = FindSwitchArgument(CommandLineSwitches[Switch].Short);
    if (K == 0) K = FindSwitchArgument(CommandLineSwitches[Switch].Long);
    if (K == 0 || size_t(K) >= CommandLineArgs.size()) return Default;
    return ShellNormalizePath(CommandLineArgs[size_t(K)]);
}

// Each value is derived from the one before, so the order of these lines matters.
void InitProgramLocation(const std::string& Argument0) {
    ProgramFileName = ShellNormalizePath(Argument0);
    ProgramFolder = ExtractFilePath(ProgramFileName);
    ProgramDrive = DriveOf(ProgramFolder);
    PortableMode = DetectPortableMode(ProgramFolder);
}

// Both sets change together, so WordSeparatorsNoBlanks stays equal to WordSeparators without its
// blanks. QuoteCharSet is not touched.
void TreatApostrophesAsSeparators() {
    for (uint8_t C : {uint8_t(39), uint8_t(96), uint8_t(145), uint8_t(146)}) {
        WordSeparators.Add(C);
        WordSeparatorsNoBlanks.Add(C);
    }
}

// Brings both sets back to the state BuildCharClasses leaves them in.
void TreatApostrophesAsLetters() {
    for (uint8_t C : {uint8_t(39), uint8_t(96), uint8_t(145), uint8_t(146)}) {
        WordSeparators.Remove(C);
        WordSeparatorsNoBlanks.Remove(C);
    }
}

// May be called again: the panels start from the base value and the classes are rebuilt, which
// also undoes TreatApostrophesAsSeparators.
void InitConstants(const std::vector<std::string>& Args) {
    TScreenInfo Screen = GetScreenInfo();
    int Dpi = Screen.PixelsPerInchX > 0 ? Screen.PixelsPerInchX : 96;
    // The width is converted to 96 dots per inch, so the thresholds mean the same on dense
    // screens: 1920 pixels at 144 dpi count as 1280 and pass only the first one, giving 0x7C27F.
    // An unknown resolution counts as 96.
    int64_t Width96 = int64_t(Screen.Width) * 96 / Dpi;
    DefaultStatusBarPanels = BaseStatusBarPanels;
    if (Width96 >= 1200) DefaultStatusBarPanels |= 0x20A;
    if (Width96 >= 1400) DefaultStatusBarPanels |= 0x1A0A;
    // Uses real pixels, not the converted width: 1366 gives 683, and 1920 would give 960 but is
    // held at 800.
    MenuPathWidth = std::clamp(Screen.Width / 2, 300, 800);

    ParseCommandLine(Args);
    BuildCharClasses(PrimaryLangId(GetUserDefaultLangID()) == 10);
}

// ---------------------------------------------------------------------------

namespace {

struct TShapeProp {
    const char* Name;
    int Id;
};

// Sorted ignoring case, for the halving search.
constexpr TShapeProp ShapeProps[] = {
    {"alignHR", 916},          {"dxHeightHR", 917},         {"dxWidthHR", 918},
    {"dxWrapDistLeft", 900},   {"dxWrapDistRight", 902},    {"dyWrapDistBottom", 903},
    {"dyWrapDistTop", 901},    {"fBehindDocument", 954},    {"fFilled", 443},
    {"fHorizRule", 948},       {"fillColor", 385},          {"fLayoutInCell", 944},
    {"fLine", 508},            {"fLockAspectRatio", 120},   {"fNoshadeHR", 947},
    {"fStandardHR", 946},      {"pctHR", 915},              {"pib", 260},
    {"posh", 911},             {"posrelh", 912},            {"posrelv", 914},
    {"posv", 913},             {"pWrapPolygonVertices", 899}, {"shapeType", 1},
};

} // namespace

// Halving search that depends on the table's order. "pib" is compared with fLayoutInCell at index
// 11, then found at index 17, which gives 260. A new name must be inserted at its sorted place, or
// the search may miss it and others. Unknown names give -1.
int ShapePropIdByName(const std::string& Name) {
    int Low = 0, High = int(std::size(ShapeProps)) - 1;
    while (Low <= High) {
        int Mid = (Low + High) / 2;
        int Cmp = strcasecmp(Name.c_str(), ShapeProps[Mid].Name);
        if (Cmp == 0) return ShapeProps[Mid].Id;
        if (Cmp < 0) High = Mid - 1;
        else Low = Mid + 1;
    }
    return -1;
}

// Goes through the whole table, because it is sorted by name and not by number. An unknown number
// gives an empty string.
std::string ShapePropNameById(int Id) {
    for (const auto& P : ShapeProps)
        if (P.Id == Id) return P.Name;
    return {};
}

// INT32_MIN says that no default is listed; 0 could not say so, being a real default of several
// properties.
int32_t ShapePropDefault(int Id) {
    switch (Id) {
    case 120: case 901: case 903: case 911: case 913: case 916: case 954: return 0;
    case 385: return 0xFFFFFF;
    case 900: case 902: return 114305;
    case 912: case 914: return 2;
    case 944: return 1;
    default: return INT32_MIN;
    }
}

// The low ten bits of a language identifier are its primary language, so 1036 and 3084 both give
// 12 and group 2. Group 1 needs the exact value 1033: 2057 shares its primary language but falls
// into group 0.
int DateTimePresetGroup(uint32_t LangId) {
    if ((LangId & 0x3FF) == 12) return 2;
    if (LangId == 1033) return 1;
    return 0;
}

// ---------------------------------------------------------------------------

const std::array<const char*, 4> TempFileExtensions = {"tmp", "qsc", "rtf", "bmp"};
const std::array<const char*, 11> LinkSchemes = {"ftp",  "http", "https",  "gopher", "mailto", "news",
                                                 "nntp", "telnet", "wais", "file",   "prospero"};
const std::array<const char*, 6> PictureExtensions = {"bmp", "emf", "wmf", "jpg", "gif", "png"};
// Runs parallel to PlainCapitals, 15 characters each: \xC9 at index 4 stands over the 'E' at index
// 4. Change both strings together.
const char* const AccentedCapitals = "\xC0\xC1\xC2\xC8\xC9\xCA\xCC\xCD\xCE\xD2\xD3\xD4\xD9\xDA\xDB";
const char* const PlainCapitals = "AAAEEEIIIOOOUUU";
const std::array<uint8_t, 4> NoteMarkSymbols = {'*', 134, 135, 167};
const char* const DefaultFontName = "Arial";
const char* const PictureBulletsName = "_PictureBullets";
const std::array<TLocalFieldCodeStr, 2> LocalFieldCodes = {{{"EX", 4}, {"E", 4}}};

// The "-" takes up an index of its own, so "Paste Border" is entry 3.
const std::array<const char*, 5> BorderMenuTexts = {"Copy Border", "Copy All Borders", "-", "Paste Border",
                                                    "Paste All Borders"};
const std::array<const char*, 4> IncludesHeadings = {"\rThe document includes:\r", "\rThe active header includes:\r",
                                                     "\rThe active footer includes:\r",
                                                     "\rThe selection includes:\r"};
const std::array<const char*, 2> HeaderFooterNames = {"header", "footer"};
const char* const SelectObjectText = "Select object";
const std::array<const char*, 3> ListKindNames = {"simple bulleted", "simple numbered", "outline"};
const char* const BulletsText = "Bullets";
const std::array<const char*, 5> ApplyToNames = {"Whole document", "This point forward", "Selected text",
                                                 "This section", "Selected sections"};
const std::array<const char*, 5> MeasurementUnitNames = {"Centimeters", "Inches", "Points", "Picas", "Millimeters"};
// Entry 0 is for opening and entry 1 for saving; the "&" marks the access key of the label.
const std::array<const char*, 2> EncodingPrompts = {"Choose the &encoding of the text document:",
                                                    "Choose the &encoding to save the document in:"};
const std::array<const char*, 12> TextEncodingNames = {
    "UTF-8 (without BOM)",           "UTF-8 (with BOM)",           "Unicode",
    "Unicode (Big-Endian)",          "Windows-1250 (Central European)", "Windows-1251 (Cyrillic)",
    "Windows-1252 (Western European)", "Windows-1253 (Greek)",     "Windows-1254 (Turkish)",
    "Windows-1255 (Hebrew)",         "Windows-1256 (Arabic)",      "Windows-1257 (Baltic)"};
const std::array<const char*, 7> DocFormatNames = {"Rich Text Format",   "MS Word DOC",   "MS Word DOCX",
                                                   "OpenDocument ODF",   "Encrypted Document", "Windows Write",
                                                   "Plain Text"};
// Entry 0 describes copying to the removable drive, entry 1 copying back to the PC. Each "\r" ends
// a line, so a pair leaves an empty one.
const std::array<const char*, 2> CopySettingsTexts = {
    "All the settings and files of your standard copy of Quenvale will automatically be transferred to that "
    "removable drive.\rIn effect, a portable clone of your current Quenvale copy will be created on the removable "
    "drive.\r\rNote that Quenvale files already present on the removable drive (if any) will be overwritten with "
    "the corresponding Quenvale files from your PC.",
    "All the settings and files of your portable copy of Quenvale will automatically be transferred to your PC. In "
    "effect, a non-portable clone of your portable Quenvale copy will be created on your PC.\r\rNote that Quenvale "
    "files already present on your PC (if any) will be overwritten with the corresponding Quenvale files from the "
    "removable drive."};
const std::array<const char*, 2> MoreLessTexts = {"More", "Less"};
const std::array<const char*, 3> RgbLetters = {"R", "G", "B"};
const std::array<const char*, 3> DragPrompts = {"Move to where?   Hold the Ctrl key down to copy.", "Copy to where?",
                                                "Insert to where?"};
const std::array<const char*, 2> TemplateNames = {"Normal.rtf", "Plain.rtf"};

} // namespace qv
