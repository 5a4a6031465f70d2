#pragma once
// A document's style sheet: styles referred to by index from paragraph formats
// (attribute paStyle) and character formats (slot csCharStyle). A style holds only
// what it sets and inherits the rest along its based-on chain. The style manager
// keeps the standard style sheet and the names of the 92 built-in styles, and
// recognises built-in styles by name in any sheet.
#include "document/Forward.h"
#include "document/Formats.h"
#include "platform/Types.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qv {

// Flags of TStyle::GetEffectiveFormats.
enum TEffectiveFormatFlags : int32_t {
    effStartUnset = 1,        // start from unset formats instead of the defaults
    effKeepLanguage = 2,      // keep the language slot
    effListLevelIndents = 4,  // first-line and left indent of the style's list level
};

// Lays Overlay's set attributes over Current; the indents as a pair (a left indent
// alone is the leftmost line's position).
void ParFormatOverlayIndents(TParFormat& Current, const TParFormat& Overlay);

class TStyle {
public:
    // Ids, source number, based-on, next style and the editor's index -1; formats
    // all unset; no list.
    explicit TStyle(TStyleList* Owner);
    // A copy of Source (TStyle::Assign) owned by Owner.
    TStyle(TStyleList* Owner, const TStyle& Source);
    TStyle(const TStyle&) = delete;
    TStyle& operator=(const TStyle&) = delete;

    TStyleList* Owner;
    int32_t SourceNumber = -1;
    int32_t BuiltInId = -1;      // 0..91 for a built-in style
    AnsiString Name;             // the name styles are matched by
    AnsiString DisplayName;      // the name shown to the user
    int32_t BasedOn = -1;
    int32_t NextStyle = -1;
    uint32_t HotKey = 0;
    TCharFormat CharFormat;
    // paStyle holds the style's own index, paOutlineLevel its outline level, paList
    // its list (0 for none) and paListLevel the level it stands for.
    TParFormat ParFormat;

    // Working fields of the readers and the style-list editor; they mean nothing
    // outside that work.
    int32_t EditorIndex[2] = {-1, -1};
    AnsiString DocxStyleId;
    AnsiString DocxBasedOnId;
    AnsiString DocxNextId;
    TParFormat ReadParFormat{};

    // Copies built-in id, based-on, next style, names, hot key and both formats.
    void Assign(const TStyle& Source);
    // The style's formats resolved along its based-on chain (see the flags). A
    // chain that comes back to a style already on it ends there.
    void GetEffectiveFormats(TCharFormat* Chars, TParFormat* Pars, int32_t Flags) const;
    // The style's own formatting as text; with WithBaseName the base's display
    // name and " + " first; a hot key on a line of its own at the end.
    void DescriptionText(bool WithBaseName, AnsiString& Out) const;
    bool IsHeading() const { return BuiltInId >= 1 && BuiltInId <= 9; }
    TAutoList* List() const;
    bool HasList() const { return List() != nullptr; }
    // The RTF writer writes the names of these built-in styles in lower case.
    bool HasLowerCaseName() const { return BuiltInId >= 1 && BuiltInId <= 46 && BuiltInId != 28 && BuiltInId != 45; }
    int32_t Index() const;
};

// What one import of styles is asked to do and what it did.
struct TImportStylesInfo {
    explicit TImportStylesInfo(const TStyleList* SourceList) : Source(SourceList) {}
    uint8_t Mode = 0;                 // 0 add missing styles only; 1 also replace by name
    const TStyleList* Source;
    std::vector<int32_t> Requested;   // source indices
    std::vector<int32_t> Added;       // destination indices (filled by the import)
    std::vector<int32_t> Replaced;    // destination indices (filled by the import)
    uint8_t RequestedOnly = 0;        // mode 1: replace only requested styles
};

class TStyleList {
public:
    explicit TStyleList(TDoc* Owner) : Doc(Owner) {}
    TStyleList(const TStyleList&) = delete;
    TStyleList& operator=(const TStyleList&) = delete;

    TDoc* Doc;
    std::vector<std::unique_ptr<TStyle>> Items;

    int32_t Count() const { return int32_t(Items.size()); }
    // nullptr outside the list (indexes come from formats read from files).
    TStyle* At(int32_t Index) const;
    // Appends the style with its index written into its paragraph format.
    TStyle* AddStyle(std::unique_ptr<TStyle> Style);
    // A new style of that name (name and display name), appended.
    TStyle* Add(const AnsiString& Name);
    void AssignStyles(const TStyleList& Other);
    void DeleteStyle(int32_t Index);

    // The highest index whose name (display name) equals the text in the user's
    // locale, ignoring case; -1 when none.
    int32_t IndexOfName(const AnsiString& Name) const;
    int32_t IndexOfDisplayName(const AnsiString& Name) const;
    int32_t IndexOfBuiltIn(int32_t Id) const;
    int32_t IndexOfHotKey(uint32_t Code) const;
    bool HotKeyInUse(uint32_t Code) const { return Code != 0 && IndexOfHotKey(Code) >= 0; }
    // The lowest index of a style that carries that list at that level.
    int32_t IndexOfListStyle(const TAutoList* List, int32_t Level) const;
    // Appends the indices of the style's bases, nearest first (a cycle ends it).
    void GetBaseChain(int32_t Index, std::vector<int32_t>& Out) const;
    // Appends the styles based on Index, in index order, each (with Recursive)
    // followed by its own derived styles.
    void GetDerivedStyles(int32_t Index, std::vector<int32_t>& Out, bool Recursive) const;
    // Display names with their indices.
    void FillDisplayNames(std::vector<std::pair<AnsiString, int32_t>>& Out) const;
    // Merges styles of Info.Source (see TImportStylesInfo); with Ask each
    // replacement is confirmed. False when the user cancelled; nothing changed then.
    bool ImportStyles(TImportStylesInfo& Info, bool Ask);
};

constexpr int32_t BuiltInStyleCount = 92;
extern const char* const BuiltInStyleNames[BuiltInStyleCount];
extern const char* const BuiltInStyleDisplayNames[BuiltInStyleCount];
extern const char* const BuiltInStyleFrenchNames[BuiltInStyleCount];   // Windows-1252

class TStyleManager {
public:
    // Builds the standard style sheet.
    TStyleManager();

    TStyleList Standard{nullptr};
    // On while the format palette loads its own sheet: matching does nothing.
    bool Suspended = false;

    // Gives each style its built-in id, standard name and display name; headings
    // get their outline level.
    void MatchBuiltInStyles(TStyleList& List) const;
    // Imports the standard "Normal" and what it refers to, without questions;
    // styles that exist already stay as they are.
    void AddStandardStyles(TStyleList& List) const;
};

// The program's style manager (made on first use, after the font table when the
// program starts, so that "Normal" takes the default font).
TStyleManager& StyleManager();

} // namespace qv
