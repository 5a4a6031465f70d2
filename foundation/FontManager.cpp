/*
 * Builds the list of installed font families from the system's font records, ties the entries of
 * the font table to those families, and finds or appends an entry for a face name and character
 * set. Enumeration replaces the family list, so binding has to follow it before any entry's family
 * index is used again. Entries hold positions in the family list, while callers hold positions in
 * the table, which is why binding rewrites entries in place and new ones go at the end. Missing
 * faces are looked up in a chain of substitute names. Two functions at the end create and free the
 * manager together with the other shared graphics objects.
 */
#include "foundation/FontManager.h"

#include "foundation/Colors.h"
#include "foundation/Constants.h"
#include "foundation/KeyboardLayouts.h"
#include "foundation/MsgBox.h"
#include "foundation/Options.h"
#include "foundation/Pictures.h"
#include "foundation/ServiceBitmap.h"
#include "foundation/SharedFont.h"
#include "foundation/Units.h"
#include "platform/Locale.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace qv {

// The constructor changes this to "Arial Unicode MS" when that family is installed.
std::string FallbackFaceName = "Arial";
TNameList SubstituteNames;
std::vector<std::string> SubstituteTargets;
HBITMAP TrueColorBitmap;
TReloadFontsHook ReloadInsertSymbolFontsHook = nullptr;

// Rows form chains and loops: "Tms Rmn" leads to "Times Roman" and on to "Times New Roman", while
// "Arial" and "Helvetica" name each other. A row is split at its first comma, so a name on the
// left cannot contain one. SubstituteCount must equal the number of rows, since a shorter list
// would leave null pointers that BuildSubstituteTable then turns into strings.
const char* const SubstituteRows[SubstituteCount] = {
    "Arial,Helvetica", "Arial Narrow,Helvetica-Narrow", "Avant Garde,Century Gothic",
    "AvantGarde,Avant Garde", "Book Antiqua,Palatino", "Bookman,Bookman Old Style",
    "Bookman Old Style,Bookman", "Century Gothic,AvantGarde", "Century Schoolbook,NewCenturySchlbk",
    "CG Times,CG Times (W1)", "CG Times (W1),Times New Roman", "CGTimes_Scale,CG Times", "Chicago,Arial",
    "Courier 10cpi,Roman 10cpi", "Courier 12cpi,Roman 12cpi", "Courier 5cpi,Roman 5cpi",
    "Courier 6cpi,Roman 6cpi", "Courier New,Courier", "Courier PS,Roman PS", "Courier,Courier New",
    "CourierPC,MS LineDraw", "Elite,Roman 12cpi", "EliteD,Roman 6cpi", "Garamond MT,Garamond",
    "Geneva,Arial", "Gothic,Century Gothic", "Helv,Helvetica", "Helvetica,Arial",
    "Helvetica Narrow,Arial Narrow", "Helvetica-Narrow,Helvetica Narrow", "HGGothicE-PRO,HGPGothicE",
    "Kafisma,Arial", "Letter Gothic,Courier New", "Linedraw,Courier New", "London,Old English Text MT",
    "Los Angeles,Onyx", "Meiryo,MS Gothic", "Monaco,Courier New", "Monotype Corsiva,ZapfChancery",
    "Monotype Sorts,ZapfDingbats", "MS LineDraw,Courier New", "MT Symbol,Symbol",
    "New Century Schlbk,Century Schoolbook", "New York,Times New Roman",
    "NewCenturySchlbk,New Century Schlbk", "NLQ,Roman 10cpi", "NLQDblHigh,NLQII 10cpi",
    "Palatino,Book Antiqua", "Pica,Roman 10cpi", "PicaD,Roman 5cpi", "PS,Roman PS", "PSD,Roman PX",
    "PSNLQ,Courier PS", "Roman 10cpi,Courier 10cpi", "Roman 12cpi,Courier 12cpi", "Roman 5cpi,Courier 5cpi",
    "Roman 6cpi,Courier 6cpi", "Roman PS,Courier PS", "StarSymbol,OpenSymbol", "Times,Times Roman",
    "Times New Roman,Times", "Times Roman,Times New Roman", "TimesNewRoman,Times New Roman",
    "Tms Rmn,Times Roman", "Univers,Univers (W1)", "Univers (W1),Arial", "Univers_Scale,Univers",
    "Zapf Chancery,Monotype Corsiva", "Zapf Dingbats,Monotype Sorts", "ZapfChancery,Zapf Chancery",
    "ZapfDingbats,Zapf Dingbats",
};

namespace {

std::unique_ptr<TFontManager> TheFontManager;

// Compares byte by byte after tolower; when one name is the start of the other, the shorter sorts
// first. Families and SubstituteNames are both sorted and searched with this function, so changing
// the order here changes both sides together. Using another comparison on one side would break the
// binary searches.
int CompareNoCase(const std::string& A, const std::string& B) {
    size_t N = std::min(A.size(), B.size());
    for (size_t I = 0; I < N; ++I) {
        // The cast matters: tolower is undefined for negative values, which bytes above 127 give
        // where char is signed.
        int X = std::tolower(uint8_t(A[I])), Y = std::tolower(uint8_t(B[I]));
        if (X != Y) return X < Y ? -1 : 1;
    }
    return A.size() == B.size() ? 0 : (A.size() < B.size() ? -1 : 1);
}

bool SameNoCase(const std::string& A, const std::string& B) { return CompareNoCase(A, B) == 0; }

int IndexOfNoCase(const std::vector<std::string>& List, const std::string& Name) {
    for (size_t I = 0; I < List.size(); ++I)
        if (SameNoCase(List[I], Name)) return int(I);
    return -1;
}

void BuildSubstituteTable() {
    SubstituteNames.clear();
    SubstituteTargets.clear();
    for (int Row = 0; Row < SubstituteCount; ++Row) {
        std::string Text = SubstituteRows[Row];
        size_t Comma = Text.find(',');
        // The row number travels with the name through the sort, so it still finds its target in
        // SubstituteTargets, which stays in row order.
        SubstituteNames.emplace_back(Text.substr(0, Comma), Row);
        SubstituteTargets.push_back(Comma == std::string::npos ? std::string() : Text.substr(Comma + 1));
    }
    std::stable_sort(SubstituteNames.begin(), SubstituteNames.end(),
                     [](const auto& A, const auto& B) { return CompareNoCase(A.first, B.first) < 0; });
}

// Returns a row number for SubstituteTargets, not a position in the sorted list, or -1 for a name
// without a row. The table is built on first use if CreateSharedGraphics has not done so yet.
int FindSubstituteRow(const std::string& Name) {
    if (SubstituteNames.empty()) BuildSubstituteTable();
    auto It = std::lower_bound(SubstituteNames.begin(), SubstituteNames.end(), Name,
                               [](const auto& Entry, const std::string& N) { return CompareNoCase(Entry.first, N) < 0; });
    // lower_bound gives the first name not less than the one sought, so equality still has to be
    // checked.
    if (It == SubstituteNames.end() || !SameNoCase(It->first, Name)) return -1;
    return It->second;
}

// Font files of a folder tree whose names end with the extension, in any case,
// sorted so that the order does not depend on the file system.
std::vector<std::string> FontFilesInTree(const std::string& Folder, const std::string& Extension) {
    std::vector<std::string> Files;
    std::error_code Error;
    // The error_code overloads keep a missing or unreadable folder from throwing; the walk then
    // ends and the files found so far are returned.
    std::filesystem::recursive_directory_iterator It(Folder, std::filesystem::directory_options::skip_permission_denied, Error);
    for (; !Error && It != std::filesystem::recursive_directory_iterator(); It.increment(Error)) {
        if (!It->is_regular_file(Error)) continue;
        std::string Name = It->path().filename().string();
        // Strictly longer, so a file named just ".ttf" is not taken, and the substr position
        // cannot wrap below zero.
        if (Name.size() > Extension.size() && SameNoCase(Name.substr(Name.size() - Extension.size()), Extension))
            Files.push_back(It->path().string());
    }
    std::sort(Files.begin(), Files.end());
    return Files;
}

} // namespace

// Cuts characters until a space or a single character is left, then drops that one too: "Arial
// Black" shrinks to "Arial " and then "Arial", while "Arial" shrinks to "A" and then to nothing.
// An empty name stays empty.
std::string RemoveLastWord(const std::string& Name) {
    std::string S = Name;
    while (S.size() >= 2 && S.back() != ' ') S.pop_back();
    if (!S.empty()) S.pop_back();
    return S;
}

// ---------------------------------------------------------------------------

std::string TRegFont::GetFaceName() const {
    // The range check covers an index left over from a longer family list, as between enumeration
    // and binding. An entry bound through a shortened name reports the family's name here, not the
    // one asked for.
    if (Installed && FOwner && FamilyIndex >= 0 && FamilyIndex < int32_t(FOwner->Families.size()))
        return FOwner->Families[size_t(FamilyIndex)]->Name;
    return FaceName;
}

// CoveredChars, Used and WordFtc are left alone: the first is a cache owned by one entry, and the
// other two belong to the entry being saved.
void TRegFont::Assign(const TRegFont& Source) {
    Installed = Source.Installed;
    FamilyIndex = Source.FamilyIndex;
    FaceId = Source.FaceId;
    FaceName = Source.FaceName;
    Charset = Source.Charset;
}

TFontManager::TFontManager() {
    // Carried fonts must be registered before the families are enumerated, or they would not be
    // among them. Files are grouped by extension in the order listed and sorted by path within
    // each group.
    if (PortableMode) {
        for (const char* Ext : {".otf", ".ttc", ".ttf"})
            for (const std::string& F : FontFilesInTree(ProgramFolder, Ext)) PrivateFontFiles.push_back(F);
        for (const std::string& F : PrivateFontFiles) AddFontResource(F);
    }
    EnumerateFamilies();
    if (IndexOfFamily("Arial Unicode MS") != -1) FallbackFaceName = "Arial Unicode MS";
    // The table is still empty here, so binding makes one entry per family; the next call then
    // adds entries for further character sets.
    BindFontTable();
    AddEnumeratedFonts();
    // Looked up without the loose match, so a missing face gets an entry of its own marked not
    // installed, and these four indexes are valid either way.
    ArialFont = FindOrAddFont("Arial", DefaultCharset, false);
    TimesFont = FindOrAddFont("Times New Roman", DefaultCharset, false);
    SymbolFont = FindOrAddFont("Symbol", DEFAULT_CHARSET, false);
    WingdingsFont = FindOrAddFont("Wingdings", DEFAULT_CHARSET, false);
}

TFontManager::~TFontManager() {
    // Shared fonts go first, so none made from a carried file outlives that file's registration.
    FreeSharedFonts();
    for (const std::string& F : PrivateFontFiles) RemoveFontResource(F);
}

void TFontManager::FreeSharedFonts() {
    SharedFonts.clear();
    KerningCache.clear();
    // The current selections are reset along with the lists, so that nothing refers to a font or
    // kerning table that has just been freed.
    CurrentSharedFont = nullptr;
    CurrentFontDC = nullptr;
    CurrentKerningPairs = nullptr;
}

void TFontManager::EnumerateFamilies() { EnumerateFamiliesFrom(EnumFontFamiliesEx()); }

// Clearing Families makes every FamilyIndex in the table stale, so call BindFontTable before the
// entries are used again.
void TFontManager::EnumerateFamiliesFrom(const std::vector<TEnumFontRecord>& Records) {
    Families.clear();
    std::string Previous;
    for (const TEnumFontRecord& R : Records) {
        if (!(R.PitchAndFamily & TMPF_VECTOR)) continue;   // raster fonts are never families
        // Only neighbouring records are compared, so the records of one face have to stand
        // together. An OEM record is skipped without being remembered, so the next record of the
        // same face can still found the family and give it its character set.
        if (R.FaceName == Previous || R.CharSet == OEM_CHARSET) continue;
        if (!R.FaceName.empty() && R.FaceName[0] != '@') {
            auto F = std::make_unique<TFontFamily>();
            F->Name = R.FaceName;
            F->Charset = R.CharSet;
            F->PitchAndFamily = R.PitchAndFamily;
            Families.push_back(std::move(F));
        }
        Previous = R.FaceName;
    }
    // FindFamilySorted does a binary search and depends on this order.
    std::stable_sort(Families.begin(), Families.end(),
                     [](const auto& A, const auto& B) { return CompareNoCase(A->Name, B->Name) < 0; });
}

// Matches entries to the current families by name, gives families without an entry a new one, and
// marks what is left as not installed. Existing entries are neither moved nor removed, so font
// indexes stored elsewhere keep their meaning across a refresh.
void TFontManager::BindFontTable() {
    for (auto& F : Families) F->Bound = false;
    // Entries still without a family. The plain pointers stay good when Fonts grows below, because
    // the vector moves its unique_ptrs and not the entries.
    std::vector<TRegFont*> Work;
    for (auto& E : Fonts) Work.push_back(E.get());
    for (size_t Fi = 0; Fi < Families.size(); ++Fi) {
        for (auto It = Work.begin(); It != Work.end();) {
            if (SameNoCase((*It)->FaceName, Families[Fi]->Name)) {
                (*It)->Installed = true;
                (*It)->FamilyIndex = int32_t(Fi);
                Families[Fi]->Bound = true;
                // The scan goes on after a match, as several entries can share the face name in
                // different character sets; erase returns the next one to test.
                It = Work.erase(It);
            } else {
                ++It;
            }
        }
    }
    for (size_t I = Work.size(); I-- > 0;) {
        int32_t Fi = IndexOfFamily(RemoveLastWord(Work[I]->FaceName));
        if (Fi == -1) continue;
        Work[I]->Installed = true;
        Work[I]->FamilyIndex = Fi;
        Families[size_t(Fi)]->Bound = true;
        Work.erase(Work.begin() + std::ptrdiff_t(I));
        break;
    }
    // A new family gets one entry, in the character set of the record that founded it, with a
    // fresh face id.
    for (size_t Fi = 0; Fi < Families.size(); ++Fi) {
        if (Families[Fi]->Bound) continue;
        auto E = std::make_unique<TRegFont>(this);
        E->Installed = true;
        E->FamilyIndex = int32_t(Fi);
        E->FaceId = NextFaceId++;
        E->FaceName = Families[Fi]->Name;
        E->Charset = Families[Fi]->Charset;
        Fonts.push_back(std::move(E));
        Families[Fi]->Bound = true;
    }
    // Entries of a face that is gone stay in the table under their own name, so a later refresh
    // can bind them again if the font comes back.
    for (TRegFont* E : Work) {
        E->Installed = false;
        E->FamilyIndex = -1;
    }
}

void TFontManager::AddEnumeratedFonts() {
    for (const TEnumFontRecord& R : EnumFonts())
        if (R.PitchAndFamily & TMPF_VECTOR) FindOrAddFont(R.FaceName, R.CharSet, true);
}

// Searches the whole list from the end, so of names equal but for case it gives the last, where
// FindFamilySorted gives the first.
int32_t TFontManager::IndexOfFamily(const std::string& FaceName) const {
    for (size_t I = Families.size(); I-- > 0;)
        if (SameNoCase(Families[I]->Name, FaceName)) return int32_t(I);
    return -1;
}

// Looks at the names entries were made with, installed or not, and gives the first match in
// whatever character set.
int32_t TFontManager::IndexOfFontName(const std::string& FaceName) const {
    for (size_t I = 0; I < Fonts.size(); ++I)
        if (SameNoCase(Fonts[I]->FaceName, FaceName)) return int32_t(I);
    return -1;
}

int32_t TFontManager::FindFamilySorted(const std::string& Name) const {
    auto It = std::lower_bound(Families.begin(), Families.end(), Name,
                               [](const auto& F, const std::string& N) { return CompareNoCase(F->Name, N) < 0; });
    if (It == Families.end() || !SameNoCase((*It)->Name, Name)) return -1;
    return int32_t(It - Families.begin());
}

// Looks for the family first, then for an entry of it in the wanted set, and appends one only when
// both the search and the symbol rule below leave nothing to return. With Loose, "Arial Black" in
// a set Arial already has returns Arial's entry; otherwise the new entry keeps the name "Arial
// Black" but is bound to Arial.
int32_t TFontManager::FindOrAddFont(const std::string& FaceName, int32_t Charset, bool Loose) {
    int32_t Family = FindFamilySorted(FaceName);
    if (Family == -1 && Loose) {
        std::string Shorter = RemoveLastWord(FaceName);
        if (!Shorter.empty()) Family = FindFamilySorted(Shorter);
    }
    // Face id of an entry of the same face in another set. A new entry takes it over, which lets
    // GetFontForCharset move between the sets of one face.
    int32_t ReuseId = -1;
    if (Family != -1) {
        // With no set given, only an entry made under this very name will do; failing that, the
        // search goes on in the default set.
        if (Charset == UnsetInt32) {
            for (size_t I = 0; I < Fonts.size(); ++I)
                if (Fonts[I]->Installed && Fonts[I]->FamilyIndex == Family && SameNoCase(Fonts[I]->FaceName, FaceName))
                    return int32_t(I);
            Charset = DefaultCharset;
        }
        // Compares families and not names, so an entry made under another name but bound to the
        // same family is accepted.
        for (size_t I = Fonts.size(); I-- > 0;) {
            const TRegFont& E = *Fonts[I];
            if (!E.Installed || E.FamilyIndex != Family) continue;
            if (E.Charset == Charset) return int32_t(I);
            ReuseId = E.FaceId;
        }
        // Symbol families are only used in the symbol set, text families never in it.
        // One redirection at most: the entry asked for then exists or is made.
        bool SymbolFamily = Families[size_t(Family)]->Charset == SYMBOL_CHARSET;
        if (SymbolFamily && Charset != SYMBOL_CHARSET) return FindOrAddFont(FaceName, SYMBOL_CHARSET, false);
        if (!SymbolFamily && Charset == SYMBOL_CHARSET) return FindOrAddFont(FaceName, DefaultCharset, false);
    } else {
        // A missing face asked for by its name alone is a text face: the symbol-set
        // entry some other document made of it (a file that declared the face in that
        // set) must not turn this document's letters into signs.
        for (size_t I = 0; I < Fonts.size(); ++I) {
            const TRegFont& E = *Fonts[I];
            if (E.Installed || !SameNoCase(E.FaceName, FaceName)) continue;
            if (Charset == UnsetInt32 ? E.Charset != SYMBOL_CHARSET : E.Charset == Charset) return int32_t(I);
            ReuseId = E.FaceId;
        }
        if (Charset == UnsetInt32) Charset = DefaultCharset;
    }
    auto E = std::make_unique<TRegFont>(this);
    E->FaceId = ReuseId != -1 ? ReuseId : NextFaceId++;
    E->FaceName = FaceName;
    E->FamilyIndex = Family;
    E->Installed = Family != -1;
    E->Charset = Charset;
    Fonts.push_back(std::move(E));
    return int32_t(Fonts.size() - 1);
}

// Finds the first entry with the face id, then its sibling in the wanted set. An installed face
// overrides a set of the wrong kind: Wingdings asked for in a text set yields its family's symbol
// set, and a text family asked for in the symbol set yields the family's own. A face that is not
// installed keeps the set asked for.
int32_t TFontManager::GetFontForCharset(int32_t FaceId, int32_t Charset) {
    size_t Base = 0;
    while (Base < Fonts.size() && Fonts[Base]->FaceId != FaceId) ++Base;
    if (Base == Fonts.size()) return -1;
    const TRegFont& B = *Fonts[Base];
    if (B.Installed && B.FamilyIndex >= 0 && B.FamilyIndex < int32_t(Families.size())) {
        int32_t FamilyCharset = Families[size_t(B.FamilyIndex)]->Charset;
        if ((FamilyCharset == SYMBOL_CHARSET) != (Charset == SYMBOL_CHARSET)) Charset = FamilyCharset;
    }
    // Starting at Base misses nothing, as no earlier entry has this face id.
    for (size_t I = Base; I < Fonts.size(); ++I)
        if (Fonts[I]->FaceId == FaceId && Fonts[I]->Charset == Charset) return int32_t(I);
    auto E = std::make_unique<TRegFont>(this);
    E->Assign(B);
    E->Charset = Charset;
    Fonts.push_back(std::move(E));
    return int32_t(Fonts.size() - 1);
}

// Follows the substitution rows until one names an installed family. With only Times New Roman
// installed, "Tms Rmn" passes "Times Roman" and ends there. The name passed in is not itself
// tested, so an installed face also gets its substitute. When the chain ends or loops, the result
// is empty with KeepEmpty; otherwise it is the face the system was seen to use instead, or the
// name unchanged.
std::string TFontManager::GetSubstituteName(const std::string& FaceName, bool KeepEmpty) const {
    std::vector<std::string> Visited{FaceName};
    std::string Result = FaceName;
    for (;;) {
        int Row = FindSubstituteRow(Result);
        if (Row < 0) {
            Result.clear();
            break;
        }
        Result = SubstituteTargets[size_t(Row)];
        // Without this test, "Arial" to "Helvetica" and back would never end when neither is
        // installed.
        if (IndexOfNoCase(Visited, Result) != -1) {
            Result.clear();   // a cycle
            break;
        }
        if (IndexOfFamily(Result) != -1) break;
        Visited.push_back(Result);
    }
    if (!KeepEmpty && Result.empty()) {
        int I = IndexOfNoCase(RequestedFaces, FaceName);
        Result = I >= 0 && size_t(I) < ActualFaces.size() ? ActualFaces[size_t(I)] : FaceName;
    }
    return Result;
}

std::vector<std::string>& TFontManager::FavoriteFonts() const { return OptionsHolder().FontHistory; }

void TFontManager::FillFontNameList(TNameList& List) const {
    List.clear();
    const std::vector<std::string>& Favorites = FavoriteFonts();
    bool FavoritesOnly = (Options.General.Flags & 0x10) != 0;
    for (const std::string& Name : Favorites) {
        // Favourites that are not installed are left out, so with favourites only the list can
        // come out empty.
        int32_t F = IndexOfFamily(Name);
        if (F != -1) List.emplace_back(Families[size_t(F)]->Name, F);
    }
    if (FavoritesOnly) return;
    for (size_t F = 0; F < Families.size(); ++F)
        if (IndexOfNoCase(Favorites, Families[F]->Name) == -1) List.emplace_back(Families[F]->Name, int32_t(F));
}

// Index is both input and result: its entry supplies the character set for the new face, and it is
// changed only when a name is accepted. A name already in the table passes without a question,
// even if that face is not installed.
bool TFontManager::ValidateFontName(int32_t& Index, const std::string& FaceName, const std::function<void()>& FocusControl) {
    if (!FaceName.empty()) {
        if (IndexOfFontName(FaceName) == -1) {
            // Focus moves before the box opens, so the user is back in the name field if the
            // answer is no.
            if (FocusControl) FocusControl();
            std::string Text = FormatMessage(OptionalMessages[10].Text, FaceName);
            if (ShowOptionalMessageBox(Text, 0, 10) != mrYes) return false;
        }
        int32_t Charset = 0;
        if (Index != UnsetInt32)
            if (const TRegFont* E = Font(Index)) Charset = E->Charset;
        Index = FindOrAddFont(FaceName, Charset, true);
        return true;
    }
    if (Index == UnsetInt32) return true;   // mixed fonts in the selection
    if (FocusControl) FocusControl();
    ShowInfoBox("Font name cannot be blank.");
    return false;
}

// The order matters: families are read anew, entries are bound to them, and shared fonts made for
// the old state are dropped before the hooks lay out documents and refill lists from the new
// table.
void TFontManager::RefreshFonts() {
    ResetFontCaches();
    EnumerateFamilies();
    BindFontTable();
    FreeSharedFonts();
    RequestedFaces.clear();
    ActualFaces.clear();
    if (RelayoutDocumentsHook) RelayoutDocumentsHook();
    if (ReloadInsertSymbolFontsHook) ReloadInsertSymbolFontsHook();
}

// The table keeps ownership. The pointer survives later additions, since entries are held one by
// one on the heap.
TRegFont* TFontManager::Font(int32_t Index) const {
    if (Index < 0 || Index >= int32_t(Fonts.size())) return nullptr;
    return Fonts[size_t(Index)].get();
}

// Valid only between CreateSharedGraphics and FreeSharedGraphics; ask FontManagerExists first
// where that is not certain.
TFontManager& FontManager() { return *TheFontManager; }
bool FontManagerExists() { return TheFontManager != nullptr; }

// ---------------------------------------------------------------------------

void CreateSharedGraphics() {
    // The locale defaults come before the font manager, whose constructor reads DefaultCharset.
    BuildSubstituteTable();
    InitScreenMetrics();
    if (!ScratchBuffer) {
        ScratchBuffer = new TMemory();
        ScratchBuffer->SetSize(1024);
    }
    if (!ServiceBitmap) {
        ServiceBitmap = new TServiceBitmap();
        ServiceBitmap->AllocateBits();
        ServiceDC = &ServiceBitmap->DC;
    }
    InitLocaleDefaults();
    TrueColorBitmap = std::make_shared<TGdiBitmap>(1, 1, 32);
    // The pointer is set only after the constructor returns, so code run from that constructor
    // must not call FontManager().
    TheFontManager = std::make_unique<TFontManager>();
    CreateColorManager();
    if (!LayoutManagerInstance.Exists()) LayoutManagerInstance.Create();
    LoadSharedGlyphs();
}

// The colour and layout managers, made after the font manager, are freed before it. Pointers are
// set to null so that the checks in CreateSharedGraphics would make the objects again.
void FreeSharedGraphics() {
    FreeWrapPreviewImages();
    delete ServiceBitmap;
    ServiceBitmap = nullptr;
    // ServiceDC points into the bitmap object just deleted.
    ServiceDC = nullptr;
    TrueColorBitmap.reset();
    FreeColorManager();
    LayoutManagerInstance.Free();
    TheFontManager.reset();
    FreeLangManager();
    FreeSharedGlyphs();
    delete ScratchBuffer;
    ScratchBuffer = nullptr;
}

} // namespace qv
