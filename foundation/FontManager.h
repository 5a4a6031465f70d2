#pragma once
// The font table: every character format names its typeface by one integer, an
// index into the table of (face name, character set) entries that TFontManager
// keeps for the whole run. Entries are only ever appended, so an index handed out
// stays valid; documents, undo steps, the clipboard and the file formats store
// these indexes. The manager also keeps the installed families, binds entries to
// them (or marks them not installed), finds replacements for missing faces, adds
// the fonts a portable copy carries, and fills the font lists of the interface.
//
// Also here: CreateSharedGraphics / FreeSharedGraphics, which make and free the
// shared graphics objects of this layer at start-up and shut-down.
#include "foundation/Locale.h"
#include "foundation/Memory.h"
#include "platform/Gdi.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qv {

class TSharedFont;
class TKerningPairs;

class TFontFamily {
public:
    std::string Name;
    int32_t Charset = 0;          // of the family's first enumeration record
    int32_t PitchAndFamily = 0;   // text-metric form (FF_* in the high nibble)
    bool Bound = false;           // some entry uses it (while binding)
};

class TFontManager;

class TRegFont {
public:
    bool Installed = false;
    int32_t FamilyIndex = -1;     // into TFontManager::Families; -1 when not installed
    int32_t FaceId = 0;           // shared by all entries of one face
    std::string FaceName;         // as the caller that made the entry asked for it
    int32_t Charset = 0;
    // Codes the face covers, read once when layout first needs them.
    std::unique_ptr<std::vector<int32_t>> CoveredChars;
    // Per-save marks of the writers: used by the document being saved, and the
    // font number the Word writer gave it (0x80000000 = none).
    bool Used = false;
    int32_t WordFtc = INT32_MIN;

    explicit TRegFont(const TFontManager* Owner) : FOwner(Owner) {}
    // The family's name when installed, else FaceName.
    std::string GetFaceName() const;
    // Copies Installed, FamilyIndex, FaceId, FaceName and Charset.
    void Assign(const TRegFont& Source);

private:
    const TFontManager* FOwner;
};

// A list of names, each with an attached value.
using TNameList = std::vector<std::pair<std::string, int32_t>>;

class TFontManager {
public:
    std::vector<std::string> PrivateFontFiles;          // portable copy only
    std::vector<std::unique_ptr<TSharedFont>> SharedFonts;
    std::vector<std::string> RequestedFaces;            // asked of the system, replaced by it
    std::vector<std::string> ActualFaces;               // what it used instead
    int32_t NextFaceId = 0;
    int32_t ArialFont = -1;
    int32_t TimesFont = -1;
    int32_t SymbolFont = -1;
    int32_t WingdingsFont = -1;
    std::vector<std::unique_ptr<TFontFamily>> Families; // sorted by name, any case
    std::vector<std::unique_ptr<TRegFont>> Fonts;       // the font table
    std::vector<std::unique_ptr<TKerningPairs>> KerningCache;

    TFontManager();
    ~TFontManager();
    TFontManager(const TFontManager&) = delete;
    TFontManager& operator=(const TFontManager&) = delete;

    void EnumerateFamilies();
    // The same from given records (one per face and character set, as enumerated).
    void EnumerateFamiliesFrom(const std::vector<TEnumFontRecord>& Records);
    void BindFontTable();
    void AddEnumeratedFonts();
    int32_t IndexOfFamily(const std::string& FaceName) const;
    int32_t IndexOfFontName(const std::string& FaceName) const;
    // The entry of the face in the set (0x80000000: any existing entry of the
    // face); added when missing. Loose: a missing face is also tried without its
    // last word ("Arial Black" finds "Arial").
    int32_t FindOrAddFont(const std::string& FaceName, int32_t Charset, bool Loose);
    // The entry of that face in another set; added when missing. -1 for an
    // unknown face id.
    int32_t GetFontForCharset(int32_t FaceId, int32_t Charset);
    std::string GetSubstituteName(const std::string& FaceName, bool KeepEmpty) const;
    // The user's favourite face names in the user's order: the option "FontHistory".
    std::vector<std::string>& FavoriteFonts() const;
    // Favourite installed faces first, then (unless the option "Use My Favorite
    // Fonts only" is on) every other family; each with its family index.
    void FillFontNameList(TNameList& List) const;
    // Checks a face name the user typed. Asks before taking a face that is not in
    // the table, refuses a blank one (unless the selection's fonts are mixed).
    bool ValidateFontName(int32_t& Index, const std::string& FaceName,
                          const std::function<void()>& FocusControl = nullptr);
    void RefreshFonts();

    // Font-table entry, or null for an index that is not in the table.
    TRegFont* Font(int32_t Index) const;
    int32_t FontCount() const { return int32_t(Fonts.size()); }

    // Shared fonts and kerning pairs (see SharedFont.h).
    TSharedFont* SelectSharedFont(const int32_t* Format, int32_t Height, HDC Dc, bool Select, bool DoNotRemember);
    TKerningPairs* SelectKerningPairs(const int32_t* Format, int32_t Height, HDC Dc);
    // Most used first, so that the cache walk finds them early (the main window's
    // 15-second timer).
    void SortSharedFontsByUse();
    bool FaceCoversChar(const std::string& FaceName, int32_t Code) const;
    // The codes the face covers, as ReadFontCmapRanges gives them for it.
    void FaceCharacters(const std::string& FaceName, std::vector<int32_t>& Codes, bool& Flag) const;

private:
    int32_t FindFamilySorted(const std::string& Name) const;
    void FreeSharedFonts();
};

// The font manager; made at start-up by CreateSharedGraphics.
TFontManager& FontManager();
bool FontManagerExists();

// Globals of the font table (DefaultCharset, DefaultCodePage and DefaultEncodingId
// are the locale unit's).
extern std::string FallbackFaceName;
constexpr int SubstituteCount = 71;
// The substitution rows as "name,substitute".
extern const char* const SubstituteRows[SubstituteCount];
// Names sorted (any case) with their row numbers; targets in row order.
extern TNameList SubstituteNames;
extern std::vector<std::string> SubstituteTargets;
// Removes the last word: "Arial Black" -> "Arial"; "Arial" -> "".
std::string RemoveLastWord(const std::string& Name);

// Shared objects made by CreateSharedGraphics.
extern HBITMAP TrueColorBitmap;

// Reloads the font list of the Insert Symbol window after a font change, when it exists.
using TReloadFontsHook = void (*)();
extern TReloadFontsHook ReloadInsertSymbolFontsHook;

void CreateSharedGraphics();
void FreeSharedGraphics();

} // namespace qv
