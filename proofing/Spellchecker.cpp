/*
 * Runs one spellchecker from its descriptor to its release: the ini file is read into two lists of
 * lexicon paths, Initialize turns the paths into attached lexicons, and Finalize gives them back.
 * File-backed lexicons live in the manager's table and are counted by reference, so spellcheckers
 * naming the same file share one object; lexicons without a file name belong to the spellchecker
 * itself. ActiveLexicons holds raw pointers to both sorts, so a lexicon has to leave that list
 * before it is freed. Word edits end in the manager's InvalidateResults, because cached results
 * would otherwise outlive the lists they came from.
 */
#include "proofing/Spellchecker.h"

#include "document/Doc.h"
#include "document/Services.h"
#include "foundation/Files.h"
#include "foundation/Locale.h"
#include "foundation/MsgBox.h"
#include "foundation/Settings.h"
#include "platform/Locale.h"
#include "proofing/SpellcheckManager.h"
#include "proofing/WordLists.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>

namespace qv {

namespace fs = std::filesystem;

// Language holds a primary language id, except in the two Norwegian rows, which hold full ids
// because both forms share one primary id. The English row is reached only by dialects that
// SpellcheckerPackage doesn't list itself.
const std::array<TSpellcheckerDownload, 27> SpellcheckerDownloads{{
    {2, "bg", "hunspell-bg"},          {5, "cz", "hunspell-cs"},        {6, "da", "hunspell-da"},
    {19, "du", "hunspell-nl"},         {9, "en", "hunspell-en-gb"},     {37, "et", "myspell-et"},
    {12, "fr", "hunspell-fr"},         {7, "de_new", "hunspell-de-de"}, {8, "gr", "hunspell-el"},
    {16, "it", "hunspell-it"},         {118, "la", "hunspell-la"},      {38, "lv", "hunspell-lv"},
    {39, "lt", "hunspell-lt"},         {1044, "no_bokmal", "hunspell-no"}, {2068, "no_nynorsk", "hunspell-no"},
    {21, "pl", "hunspell-pl"},         {22, "pt", "hunspell-pt-pt"},    {14, "hu", "hunspell-hu"},
    {25, "ru", "hunspell-ru"},         {26, "sr", "hunspell-sr"},       {27, "sk", "hunspell-sk"},
    {36, "sl", "hunspell-sl"},         {10, "es", "hunspell-es"},       {29, "se", "hunspell-sv"},
    {31, "tr", "hunspell-tr"},         {34, "ua", "hunspell-uk"},       {60, "ir", "hunspell-ga"},
}};

// Compares primary ids, so any dialect finds its language's row: 1031 has primary id 7 and gives
// index 7, the German row. Norwegian (primary id 20) must match 1044 or 2068 exactly. Returns -1
// when no row fits.
int32_t SpellcheckerDownloadIndex(uint32_t Language) {
    for (size_t I = 0; I < SpellcheckerDownloads.size(); ++I) {
        const uint32_t Row = SpellcheckerDownloads[I].Language;
        const bool Norwegian = Row == 1044 || Row == 2068;
        if (Norwegian ? Row == (Language & 0xFFFF) : Row == PrimaryLangId(Language) && PrimaryLangId(Language) != 20)
            return int32_t(I);
    }
    return -1;
}

// Tries the exact dialect before the language table: 3079 gives "hunspell-de-at", while 1031 isn't
// listed here and falls through to the German row, "hunspell-de-de". An empty string means that no
// package is known.
std::string SpellcheckerPackage(uint32_t Language) {
    static const std::pair<uint16_t, const char*> Regional[] = {
        {1033, "hunspell-en-us"}, {2057, "hunspell-en-gb"}, {3081, "hunspell-en-au"}, {4105, "hunspell-en-ca"},
        {7177, "hunspell-en-za"}, {1046, "hunspell-pt-br"}, {3079, "hunspell-de-at"}, {2055, "hunspell-de-ch"},
    };
    for (const auto& [Id, Package] : Regional)
        if (Id == (Language & 0xFFFF)) return Package;
    const int32_t Row = SpellcheckerDownloadIndex(Language);
    return Row < 0 ? std::string() : SpellcheckerDownloads[size_t(Row)].Package;
}

// Matches whole ids, not primary ones: Australian English (3081) and Canadian French (3084) get an
// empty set, which LoadDescriptor takes as nothing to add.
std::vector<std::string> BuiltInLexiconSet(uint32_t Language) {
    switch (Language) {
    case 1033: return {"english.zlx", "us.zlx"};
    case 2057: return {"english.zlx", "uk.zlx"};
    case 1036: return {"fran\xC3\xA7" "ais.zlx"};   // file names are UTF-8
    default: return {};
    }
}

// Initialize copies these into SplitEndings for every English dialect; for other languages that
// list is left empty.
const std::array<const char*, 11> EnglishSplitEndings{"able", "hood", "ion", "ling", "mania", "ness",
                                                       "ology", "phobia", "ship", "some", "tropism"};

namespace {

// Lexicon names are kept without folder; only the file-name part of a stored value
// counts, and a part that names no file is refused.
bool LexiconFileNamePart(const std::string& Value, std::string& Name) {
    // Both kinds of slash count, so "lists\old/a.tlx" comes down to "a.tlx". A value that ends in
    // a slash leaves an empty name and is refused.
    const size_t Slash = Value.find_last_of("/\\");
    Name = Slash == std::string::npos ? Value : Value.substr(Slash + 1);
    return !Name.empty() && Name != "." && Name != "..";
}

// The byte values that end a word, apart from the apostrophes.
bool IsWordSeparator(uint8_t C) {
    // Codes 0, 1, 15, 17 and 21 to 31 match none of these tests nor the marks below, so they count
    // as part of a word.
    if ((C >= 2 && C <= 14) || C == 16 || (C >= 18 && C <= 20) || C == ' ') return true;
    // The ampersand, the apostrophe and the backquote are absent, so none of them ends a word.
    // FillAutocorrectExceptions relies on the full stop and the hyphen being here and exempts them
    // itself.
    static const std::string Marks = "\"!#$%()*+,-./:;<=>?@[\\]^_{|}~";
    if (C < 128) return Marks.find(char(C)) != std::string::npos;
    static const uint8_t High[] = {128, 130, 132, 133, 147, 148, 153, 169, 171, 174, 187};
    return std::find(std::begin(High), std::end(High), C) != std::end(High);
}

// Cuts a UTF-8 literal at carriage returns and converts each piece to the code page. The loop runs
// while P <= size, so the piece after the last separator is taken too: "a\rb" gives "a" at P = 0
// and "b" at P = 2, then P = 4 ends it. An empty text gives one empty entry.
std::vector<std::string> SplitAtCr(const char* Text, int32_t CodePage) {
    std::vector<std::string> Out;
    std::string Utf8 = Text;
    size_t P = 0;
    while (P <= Utf8.size()) {
        size_t End = Utf8.find('\r', P);
        if (End == std::string::npos) End = Utf8.size();
        Out.push_back(WideToCodePage(Utf8ToWide(Utf8.substr(P, End - P)), CodePage));
        P = End + 1;
    }
    return Out;
}

// The priority words of a language, sorted in it: made once per language for the
// run (a descriptor load would otherwise sort thousands of words again).
const std::vector<std::string>& SortedPriorityWords(uint32_t Language) {
    // The references handed out stay valid because a std::map doesn't move its elements and a
    // finished list isn't touched again.
    static std::map<std::pair<uint32_t, uint16_t>, std::vector<std::string>> Lists;
    static std::mutex Lock;
    // Held while a list is loaded and sorted, so a second thread waits for the finished list
    // instead of reading it half made.
    std::lock_guard Guard(Lock);
    auto [It, Added] = Lists.try_emplace(std::pair{LexiconLocale(Language), PrimaryLangId(Language)});
    if (Added) {
        It->second = LoadTxtList("PRIORITYWORDS_" + std::to_string(PrimaryLangId(Language)));
        ExpandPackedList(It->second);
        const TLexiconCollator& C = TLexiconCollator::Of(Language);
        // The sort is stable: words the collation holds equal keep their order from the list.
        std::stable_sort(It->second.begin(), It->second.end(),
                         [&C](const std::string& A, const std::string& B) { return C.Less(A, B); });
    }
    return It->second;
}

} // namespace

// Only notes the file and the manager's current change counter; the descriptor isn't read until
// LoadDescriptor runs, directly or through Initialize. The manager is kept by reference and must
// outlive the spellchecker.
TSpellchecker::TSpellchecker(TSpellcheckManager& Owner, std::string DescriptorFile)
    : Manager(Owner), DescriptorFileName(std::move(DescriptorFile)), ProperFormGeneration(Owner.ChangeCounter) {}

// The wait stands here as well as in Finalize, which returns before its own wait when the
// spellchecker isn't initialized. The descriptor can be saved after Finalize because that clears
// the lexicon pointers but keeps the file names. Testing Loaded keeps a descriptor that failed to
// load from being overwritten with incomplete lists.
TSpellchecker::~TSpellchecker() {
    WaitForZuzedIrudLoad();
    Finalize();
    if (DescriptorChanged && Loaded && !Manager.PortableDriveLost()) SaveDescriptor();
}

std::string TSpellchecker::DataFolder() const { return Manager.DataFolder; }

// Builds the table of bytes a word may contain, then the sorted Letters from it. Language must be
// set first, since it decides both the code page and the sort order.
void TSpellchecker::FillWordCharacters() {
    WordChars.fill(false);
    for (char C : std::string(" '-._")) WordChars[uint8_t(C)] = true;
    for (int C = '0'; C <= '9'; ++C) WordChars[size_t(C)] = true;
    for (int C = 'A'; C <= 'Z'; ++C) WordChars[size_t(C)] = WordChars[size_t(C + 32)] = true;
    const int CodePage = GetLocaleCodePage(Language);
    auto Range = [this](int From, int To) {
        for (int C = From; C <= To; ++C) WordChars[size_t(C)] = true;
    };
    // The upper half depends on the code page. In 1252, byte 223 (the sharp s) counts for German
    // only; code pages not named here accept all of 128 to 255.
    if (CodePage == 1250 || CodePage == 1257) {
        Range(192, 222), Range(224, 246), Range(248, 254);
    } else if (CodePage == 1252) {
        Range(192, 221), Range(224, 246), Range(248, 253), Range(255, 255);
        if (PrimaryLangId(Language) == 7) Range(223, 223);
    } else {
        Range(128, 255);
    }
    const TLexiconCollator& C = TLexiconCollator::Of(Language);
    Letters.clear();
    // Starts at 32 because nothing lower is set above. Each accepted byte becomes a one-character
    // string, so the digits, the space and the marks are in Letters too, not only alphabetic
    // characters.
    for (int B = 32; B < 256; ++B)
        if (WordChars[size_t(B)]) Letters.emplace_back(1, char(B));
    std::sort(Letters.begin(), Letters.end(), [&C](const std::string& A, const std::string& B) { return C.Less(A, B); });
}

// Only English (9) and French (12) have lists; for other languages both stay empty. Clearing first
// keeps a repeated load from leaving entries of an earlier language.
void TSpellchecker::FillDeterminers() {
    SingularDeterminers.clear();
    PluralDeterminers.clear();
    // The literals are UTF-8 and are converted so that they are in the same code page as the
    // language's words; 1252 stands in when the locale reports none.
    const int32_t CodePage = GetLocaleCodePage(Language) ? GetLocaleCodePage(Language) : 1252;
    if (PrimaryLangId(Language) == 9) {
        SingularDeterminers = SplitAtCr("a\ran\reighth\revery\reverybody\reveryone\rfifth\rfirst\rfourth\rlittle\rmuch\r"
                                        "ninth\rone\rsecond\rseventh\rsixth\rtenth\rthat\rthere is\rthird\rthis", CodePage);
        PluralDeterminers = SplitAtCr("eight\rfew\rfewer\rfive\rfour\rmany\rnine\rone of the\rseven\rsix\rten\rthere are\r"
                                      "these\rthose\rthree\rtwenty\rtwo", CodePage);
    } else if (PrimaryLangId(Language) == 12) {
        SingularDeterminers = SplitAtCr(
            "au\raucun\raucune\rautre\rbeau\rbel\rbelle\rbon\rbonne\rbref\rbrève\rce\rcentième\rcertain\rcertaine\r"
            "cette\rchaque\rcinquième\rcourt\rcourte\rde la\rdernier\rdernière\rdeuxième\rdixième\rdouzième\rdu\r"
            "énième\rgentil\rgentille\rgrand\rgrande\rhaut\rhaute\rhuitième\rjeune\rjoli\rjolie\rlaquelle\rl\rlequel\r"
            "leur\rlong\rlongue\rma\rmaint\rmainte\rmauvaise\rméchant\rméchante\rmeilleur\rmeilleure\rmême\rmillième\r"
            "mon\rneuvième\rnotre\rnouveau\rnouvel\rnouvelle\rnul\rnulle\ronzième\rpetit\rpetite\rpremier\rpremière\r"
            "quatorzième\rquatrième\rquel\rquelconque\rquelle\rquinzième\rsa\rseizième\rseptième\rseul\rseule\r"
            "sixième\rson\rta\rtel\rtelle\rton\rtreizième\rtroisième\run\rune\runique\rvieil\rvieille\rvingtième\r"
            "votre\rvrai\rvraie", CodePage);
        // The list with the separators between joined words put back ("cent-une",
        // "mille", "des", "ès" ...), so that each determiner is found on its own.
        PluralDeterminers = SplitAtCr(
            "autres\raux\rbillion de\rbillions de\rcentaine de\rcentaines de\rcents\rcent-un\rcent-une\rmille\rces\r"
            "cinq\rcinquantaine de\rcinquantaines de\rcinquante\rdes\rès\rdeux\rdix\rdix-huit\rdix-neuf\rdix-sept\r"
            "dizaines de\rdouzaine de\rdouzaines de\rdouze\rhuit\rles\rleurs\rmaintes\rmaints\rmêmes\rmes\rmilles\r"
            "milliard de\rmilliards de\rmillier de\rmilliers de\rmillion de\rmillions de\rneuf\rnos\ronze\rplusieurs\r"
            "quarantaine de\rquarantaines de\rquarante\rquatorze\rquatre\rquelles\rquelques\rquels\rquinze\rseize\r"
            "sept\rses\rsix\rsoixantaine de\rsoixantaines de\rsoixante\rcent\rtelles\rtels\rtes\rtous\rtoutes\run\r"
            "treize\rtrentaine de\rtrentaines de\rtrillion de\rtrillions de\rdizaine de\rtrois\rvingt\rvingt-et-un\r"
            "vingt-et-une\rtrente\rvos", CodePage);
    }
}

// Reports its outcome through Loaded alone. Clearing the lists drops the entries' lexicon pointers
// without giving back a reference, so an initialized spellchecker must be finalized first, as
// Initialize does.
void TSpellchecker::LoadDescriptor() {
    Loaded = false;
    DescriptorChanged = false;
    FixedLexicons.clear();
    EditableLexicons.clear();
    try {
        std::string Bytes;
        // A descriptor is a few lines; anything large is not one.
        if (!ReadWholeFile(DescriptorFileName, Bytes, 1u << 20)) return;
        TIniFile Ini(DescriptorFileName, false);
        Ini.OpenSection("General");
        Language = uint32_t(Ini.ReadInteger("Language", 0, 0xFFFF, 0));
        // Zero means no usable language; the load ends with Loaded still false and Initialize then
        // gives up.
        if (Language == 0) return;
        // Has to follow the reading of Language, as do the priority words and the determiners
        // below.
        FillWordCharacters();
        Hunspell = Ini.ReadString("Engine", "") == "hunspell";
        Utf = Ini.ReadInteger("UTF", 0, 1, 1) != 0;
        PriorityWords = SortedPriorityWords(Language);
        ZuzedIrudCollectsWords = Ini.ReadBool("ZuzedIrudCollectsWords", true);
        const std::string Folder = DataFolder();
        // The fixed section comes first; the built-in set is considered only after it, so files
        // the descriptor names already can be recognised.
        for (int Editable = 0; Editable < 2; ++Editable) {
            Ini.OpenSection(Editable ? "Editable Lexicons" : "Fixed Lexicons");
            const int32_t Count = Ini.ReadInteger("Count", 0, 1000, 0);
            auto& List = Editable ? EditableLexicons : FixedLexicons;
            for (int32_t I = 1; I <= Count; ++I) {
                std::string Name;
                // A missing or refused name is skipped, not taken as the end of the list, so a gap
                // in the numbering doesn't hide the entries after it.
                if (!LexiconFileNamePart(Ini.ReadString("Lexicon" + std::to_string(I), ""), Name)) continue;
                const std::string Path = Folder + Name;
                // A file named twice in a section is listed once; otherwise Initialize would
                // attach it twice and count two references.
                if (std::none_of(List.begin(), List.end(), [&](const TLexiconEntry& E) { return E.FileName == Path; }))
                    List.push_back({Path, nullptr});
            }
            if (Editable) continue;
            // The built-in set joins non-Hunspell spellcheckers only, and only once
            // (a descriptor written since names its files already).
            const std::vector<std::string> Set = BuiltInLexiconSet(Language);
            if (Hunspell || Set.empty()) continue;
            // All or nothing: US English needs both english.zlx and us.zlx in the data folder, and
            // with one absent neither joins. Joining doesn't set DescriptorChanged, so it causes
            // no write by itself.
            if (!std::all_of(Set.begin(), Set.end(), [&](const std::string& F) { return FileExists(Folder + F); })) continue;
            for (const std::string& F : Set)
                if (std::none_of(List.begin(), List.end(), [&](const TLexiconEntry& E) { return E.FileName == Folder + F; }))
                    List.push_back({Folder + F, nullptr});
        }
        // The cache lies beside the descriptor, with ".cache" in place of its extension. The name
        // must be set before the cache is loaded.
        ZuzedIrudCacheFile = RemoveFileExt(DescriptorFileName) + ".cache";
        LoadZuzedIrudCache();
        FillDeterminers();
        // Set last, so an exception in any earlier step leaves the spellchecker unloaded.
        Loaded = true;
    } catch (const std::exception&) {
        Loaded = false;
    }
}

// Writes the optional General keys only where they differ from the defaults LoadDescriptor
// assumes: no engine, UTF on, collecting on. A failed write is shown, returns false and leaves
// DescriptorChanged set.
bool TSpellchecker::SaveDescriptor() {
    try {
        TIniFile Ini(DescriptorFileName, true);
        Ini.OpenSection("General");
        Ini.WriteInteger("Language", int32_t(Language));
        if (Hunspell) Ini.WriteString("Engine", "hunspell");
        if (!Utf) Ini.WriteInteger("UTF", 0);
        if (!ZuzedIrudCollectsWords) Ini.WriteBool("ZuzedIrudCollectsWords", false);
        for (int Editable = 0; Editable < 2; ++Editable) {
            const auto& List = Editable ? EditableLexicons : FixedLexicons;
            Ini.OpenSection(Editable ? "Editable Lexicons" : "Fixed Lexicons");
            Ini.WriteInteger("Count", int32_t(List.size()));
            // Numbers start at 1 and names go in without their folder, as LoadDescriptor reads
            // them. It puts the data folder in front again, so a listed lexicon has to lie there
            // to be found on the next load.
            for (size_t I = 0; I < List.size(); ++I)
                Ini.WriteString("Lexicon" + std::to_string(I + 1), ExtractFileName(List[I].FileName));
        }
        Ini.Commit();
    } catch (const std::exception&) {
        ShowErrorBoxFmt("Error writing file \"%s\".", DescriptorFileName);
        return false;
    }
    SaveZuzedIrudCache();
    DescriptorChanged = false;
    return true;
}

// A Hunspell spellchecker must list exactly one fixed lexicon, the .dic; the affix file is
// expected beside it under the same base name, so "de_DE.dic" needs "de_DE.aff".
bool TSpellchecker::LoadEngine() {
    if (!LoadHunspellLibrary()) return false;
    if (FixedLexicons.size() != 1) return false;
    const std::string& Dic = FixedLexicons[0].FileName;
    HunspellHandle = HunspellInitialize(RemoveFileExt(Dic) + ".aff", Dic);
    return HunspellHandle != nullptr;
}

std::unique_ptr<TSpellcheckLexicon> TSpellchecker::MakeMemoryLexicon() const {
    return std::make_unique<TSpellcheckLexicon>(Language, lkText);
}

// AutocorrectExceptions must exist already, which is why Initialize calls this last. Without the
// hook the lexicon simply stays empty.
void TSpellchecker::FillAutocorrectExceptions() {
    const auto& Source = Manager.Hooks.AutocorrectExceptionLists;
    if (!Source) return;
    std::vector<std::string> Taken;
    for (const std::string& Entry : Source(Language)) {
        if (Entry.empty()) continue;
        // The hyphen counts as a letter here and the full stop of "e.g." is allowed.
        if (std::any_of(Entry.begin(), Entry.end(), [](char C) { return C != '.' && C != '-' && IsWordSeparator(uint8_t(C)); }))
            continue;
        Taken.push_back(Entry);
    }
    AutocorrectExceptions->SetWords(std::move(Taken));
}

// Starts from a finalized state, so it can be called again at any time. It returns nothing:
// callers have to look at Initialized, which stays false when the descriptor or the Hunspell
// engine fails to load.
void TSpellchecker::Initialize() {
    Finalize();
    if (!Loaded) LoadDescriptor();
    if (!Loaded) return;
    if (Hunspell && !LoadEngine()) return;
    // Set before any lexicon is attached, because Finalize does nothing without it and the
    // references taken below would never be given back.
    Initialized = true;
    SplitEndings.clear();
    if (PrimaryLangId(Language) == 9) SplitEndings.assign(EnglishSplitEndings.begin(), EnglishSplitEndings.end());
    // Lexicons are attached from the last to the first; a refused one may leave the list.
    for (size_t I = FixedLexicons.size(); I-- > 0;)
        if (I < FixedLexicons.size()) AttachLexicon(false, I);
    for (size_t I = EditableLexicons.size(); I-- > 0;)
        if (I < EditableLexicons.size()) AttachLexicon(true, I);
    // The session words and the exceptions join ActiveLexicons; the replacements and the change
    // list are held apart and don't. None of the four has a file name, so ReleaseLexicon neither
    // counts nor writes them.
    SessionLexicon = MakeMemoryLexicon();
    ActiveLexicons.push_back(SessionLexicon.get());
    AutocorrectExceptions = MakeMemoryLexicon();
    ActiveLexicons.push_back(AutocorrectExceptions.get());
    AutocorrectReplacements = MakeMemoryLexicon();
    AutocorrectPairsSeen = 0;   // filled from the pairs at the first check
    ChangeList = MakeMemoryLexicon();
    FillAutocorrectExceptions();
}

// Reloads everything but keeps the words of IgnoreAll, which exist only in memory.
void TSpellchecker::Reinitialize() {
    if (!Initialized) return;
    // Taken out before Initialize, whose Finalize would free it with the other memory lexicons.
    std::unique_ptr<TSpellcheckLexicon> Kept = std::move(SessionLexicon);
    ActiveLexicons.erase(std::remove(ActiveLexicons.begin(), ActiveLexicons.end(), Kept.get()), ActiveLexicons.end());
    Initialize();
    if (!Initialized) return;
    // The fresh, empty session lexicon leaves the active list before the assignment below frees
    // it; otherwise a dangling pointer would stay there.
    ActiveLexicons.erase(std::remove(ActiveLexicons.begin(), ActiveLexicons.end(), SessionLexicon.get()),
                         ActiveLexicons.end());
    SessionLexicon = std::move(Kept);
    ActiveLexicons.push_back(SessionLexicon.get());
}

// Harmless when repeated, since it returns at once if not initialized. The release loop ends
// because ReleaseLexicon takes its lexicon out of ActiveLexicons before any early return. The file
// lists survive, so Initialize can attach the same files again.
void TSpellchecker::Finalize() {
    if (!Initialized) return;
    WaitForZuzedIrudLoad();
    while (!ActiveLexicons.empty()) ReleaseLexicon(ActiveLexicons.back());
    for (auto* List : {&FixedLexicons, &EditableLexicons})
        for (TLexiconEntry& E : *List) E.Lexicon = nullptr;
    // The memory lexicons are freed only now, after the loop above has removed their raw pointers
    // from ActiveLexicons.
    SessionLexicon.reset();
    AutocorrectExceptions.reset();
    AutocorrectReplacements.reset();
    ChangeList.reset();
    ClearCaches();
    if (HunspellHandle) HunspellUninitialize(HunspellHandle);
    HunspellHandle = nullptr;
    Initialized = false;
}

// Gives a lexicon already entered in the shared table, or nullptr when the file can't be read or
// decoded. The reference is counted by AttachLexicon, not here.
TSpellcheckLexicon* TSpellchecker::LoadLexiconFile(const std::string& FileName, bool Editable) {
    std::string Bytes;
    // For the fixed file of a Hunspell spellchecker the limit is 24 bytes, so a real dictionary
    // exceeds it and the branch below reads just its start. For other files a failed read ends in
    // nullptr.
    if (!ReadWholeFile(FileName, Bytes, Editable || !Hunspell ? MaxTextLexiconSize : 24)) {
        // A Hunspell dictionary is read by the engine; only its first bytes matter here.
        if (!(Hunspell && !Editable)) return nullptr;
        std::ifstream In(FileName, std::ios::binary);
        if (!In) return nullptr;
        Bytes.assign(24, '\0');
        In.read(Bytes.data(), 24);
        // Cut to what was read, so that a file shorter than 24 bytes doesn't appear padded with
        // zeros.
        Bytes.resize(size_t(In.gcount()));
    }
    // The length is tested before the signature bytes. The casts matter: where char is signed,
    // bytes such as 0xE5 would be negative and never match.
    const bool Compiled = Bytes.size() >= ZlxHeaderSize && uint8_t(Bytes[0]) == 0x02 && uint8_t(Bytes[1]) == 0x4C &&
                          uint8_t(Bytes[2]) == 0xE5 && uint8_t(Bytes[3]) == 0xBF;
    if (Compiled) {
        auto Lexicon = std::make_unique<TSpellcheckLexicon>(Language, lkCompiled);
        std::string Error;
        if (!DecodeZlx(reinterpret_cast<const uint8_t*>(Bytes.data()), Bytes.size(), Lexicon->Compiled, Error))
            return nullptr;
        // The language stored in the file replaces the one of the spellchecker that happened to
        // load it.
        Lexicon->Language = Lexicon->Compiled.LangId;
        Lexicon->FileName = FileName;
        return Manager.AddSharedLexicon(std::move(Lexicon));
    }
    if (Hunspell && !Editable) {
        // The engine's own dictionary: a lexicon without words that sends lookups to Hunspell.
        auto Lexicon = std::make_unique<TSpellcheckLexicon>(Language, lkCompiled);
        Lexicon->FileName = FileName;
        return Manager.AddSharedLexicon(std::move(Lexicon));
    }
    auto Lexicon = std::make_unique<TSpellcheckLexicon>(Language, lkText);
    Lexicon->FileName = FileName;
    Lexicon->LoadText(Bytes);
    // Entries of several words raise LongestPhrase.
    for (const std::string& W : Lexicon->Words) NoteEntryLength(W);
    return Manager.AddSharedLexicon(std::move(Lexicon));
}

// Looks in the shared table before reading the file, so a lexicon in use elsewhere is joined with
// its unsaved changes instead of being loaded a second time.
void TSpellchecker::AttachLexicon(bool Editable, size_t Index) {
    auto& List = Editable ? EditableLexicons : FixedLexicons;
    if (Index >= List.size()) return;
    const std::string FileName = List[Index].FileName;
    TSpellcheckLexicon* Lexicon = Manager.FindSharedLexicon(FileName);
    if (!Lexicon) Lexicon = LoadLexiconFile(FileName, Editable);
    if (!Lexicon && Editable && !FileExists(FileName)) {
        // A user dictionary that is not there yet is made, empty, without a question.
        { std::ofstream Create(FileName, std::ios::binary | std::ios::app); }
        auto Empty = std::make_unique<TSpellcheckLexicon>(Language, lkText);
        Empty->FileName = FileName;
        Lexicon = Manager.AddSharedLexicon(std::move(Empty));
    }
    if (!Lexicon) {
        const int Answer = ShowMessageBox(
            FormatMessage("Error loading spellcheck dictionary \"%s\".\r\rDo you wish to retain this dictionary and make "
                          "another attempt later?", FileName),
            mkWarning, mbsYesNo);
        // Any answer but Yes removes the entry for good, as the descriptor is marked for writing.
        // This is the case that shortens the list under Initialize's loops.
        if (Answer != mrYes) {
            List.erase(List.begin() + std::ptrdiff_t(Index));
            DescriptorChanged = true;
            return;
        }
        if (!Editable) return;   // stays listed without a lexicon
        auto Empty = std::make_unique<TSpellcheckLexicon>(Language, lkText);
        Empty->FileName = FileName;
        Lexicon = Manager.AddSharedLexicon(std::move(Empty));
    }
    // One reference per attachment, taken back by ReleaseLexicon.
    ++Lexicon->RefCount;
    ActiveLexicons.push_back(Lexicon);
    List[Index].Lexicon = Lexicon;
}

// Detaches the lexicon from this spellchecker and, when no other uses it, writes and drops it. Its
// address may be invalid afterwards, so all pointers to it held here are cleared first.
void TSpellchecker::ReleaseLexicon(TSpellcheckLexicon* Lexicon) {
    if (!Lexicon) return;
    ActiveLexicons.erase(std::remove(ActiveLexicons.begin(), ActiveLexicons.end(), Lexicon), ActiveLexicons.end());
    for (auto* List : {&FixedLexicons, &EditableLexicons})
        for (TLexiconEntry& E : *List)
            if (E.Lexicon == Lexicon) E.Lexicon = nullptr;
    // Lexicons kept only in memory belong to the spellchecker itself.
    if (Lexicon->FileName.empty()) return;
    if (--Lexicon->RefCount > 0) return;
    // Compiled lexicons are never written back. With the portable drive gone the write isn't tried
    // and the lexicon leaves the table as it is.
    if (Lexicon->Kind == lkText && Lexicon->Changed && !Manager.PortableDriveLost()) {
        std::string Error;
        if (!Lexicon->WriteBack(Error)) {
            ShowErrorBoxFmt("Error writing file \"%s\".", Lexicon->FileName);
            // The words are not lost: the lexicon stays in the table, changed, and
            // the next release or the end of the program tries again.
            Manager.KeepUnwritten(Lexicon);
            return;
        }
    }
    Manager.RemoveSharedLexicon(Lexicon);
}

// Mode 0 adds a fixed lexicon, 1 an editable one, and 2 an editable one whose file is made at
// once. A file already in either list is left where it is. Before initialization the entry is only
// listed, and the next Initialize attaches it.
void TSpellchecker::AddLexiconFile(const std::string& FileName, int Mode) {
    for (auto* List : {&FixedLexicons, &EditableLexicons})
        for (const TLexiconEntry& E : *List)
            if (E.FileName == FileName) return;
    // Append mode creates the file without emptying one that might appear in the meantime.
    if (Mode == 2 && !FileExists(FileName)) { std::ofstream Create(FileName, std::ios::binary | std::ios::app); }
    auto& List = Mode == 0 ? FixedLexicons : EditableLexicons;
    List.push_back({FileName, nullptr});
    if (Initialized) AttachLexicon(Mode != 0, List.size() - 1);
    DescriptorChanged = true;
}

void TSpellchecker::RemoveLexicon(size_t Index, bool Editable) {
    auto& List = Editable ? EditableLexicons : FixedLexicons;
    if (Index >= List.size()) return;
    // Released while the entry still exists, so its last changes are written and its pointer
    // cleared. The file itself stays on disk.
    if (List[Index].Lexicon) ReleaseLexicon(List[Index].Lexicon);
    List.erase(List.begin() + std::ptrdiff_t(Index));
    DescriptorChanged = true;
}

// Takes the first free number, so with 1 and 3 on disk it gives 2. It doesn't create the file:
// until someone does, another call returns the same name.
std::string TSpellchecker::NewUserDictionaryName() const {
    for (int N = 1;; ++N) {
        const std::string Name = DataFolder() + "My Dictionary " + std::to_string(N) + ".tlx";
        if (!FileExists(Name)) return Name;
    }
}

// A negative index makes a new dictionary, which AddLexiconFile puts at the end of the list. On an
// uninitialized spellchecker the entry has no lexicon and the result is false. A cancelled
// capitalisation question also gives false, but a dictionary just made remains.
bool TSpellchecker::AddToUserDictionary(const std::string& Word, int32_t DictionaryIndex) {
    if (DictionaryIndex < 0) {
        AddLexiconFile(NewUserDictionaryName(), 1);
        UserDictionaryIndex = int32_t(EditableLexicons.size()) - 1;
        DictionaryIndex = UserDictionaryIndex;
    }
    if (DictionaryIndex >= int32_t(EditableLexicons.size())) return false;
    TSpellcheckLexicon* Lexicon = EditableLexicons[size_t(DictionaryIndex)].Lexicon;
    if (!Lexicon) return false;
    // Normalised before the question, so the forms offered are built from the text that will be
    // stored.
    std::string Normal = NormalizeWordForSpelling(uint16_t(Language), Word);
    if (!AskWordCapitalization(Normal, Language, Manager.Hooks)) return false;
    Lexicon->AddWord(Normal);
    NoteEntryLength(Normal);
    Manager.InvalidateResults();
    if (TDoc* Doc = ActiveDoc()) Doc->RepaintSpellMarks();
    return true;
}

void TSpellchecker::EditUserDictionary(int32_t DictionaryIndex) {
    if (DictionaryIndex < 0) {
        AddLexiconFile(NewUserDictionaryName(), 1);
        UserDictionaryIndex = int32_t(EditableLexicons.size()) - 1;
        DictionaryIndex = UserDictionaryIndex;
    }
    if (DictionaryIndex >= int32_t(EditableLexicons.size())) return;
    TLexiconEntry& Entry = EditableLexicons[size_t(DictionaryIndex)];
    if (!Entry.Lexicon || !Manager.Hooks.EditStringList) return;
    // The editor works on a copy; cancelling leaves the lexicon and the cached results as they
    // were.
    std::vector<std::string> Words = Entry.Lexicon->Words;
    if (!Manager.Hooks.EditStringList(Words, FormatMessage("Dictionary \"%s\"", ExtractFileName(Entry.FileName)),
                                      "&Words:", uint16_t(Language)))
        return;
    // Must come before SetWords, which takes over the vector's contents.
    for (const std::string& W : Words) NoteEntryLength(W);
    Entry.Lexicon->SetWords(std::move(Words));
    // Without this mark ReleaseLexicon wouldn't write the edited list to its file.
    Entry.Lexicon->Changed = true;
    Manager.InvalidateResults();
    if (TDoc* Doc = ActiveDoc()) Doc->RepaintSpellMarks();
}

// The word goes into the session lexicon, which has no file: it survives Reinitialize but not
// Finalize. Before initialization there is no such lexicon and the call does nothing.
void TSpellchecker::IgnoreAll(const std::string& Word) {
    if (!SessionLexicon) return;
    SessionLexicon->AddWord(NormalizeWordForSpelling(uint16_t(Language), Word));
    Manager.InvalidateResults();
    if (TDoc* Doc = ActiveDoc()) Doc->RepaintSpellMarks();
}

// Measures an entry by its spaces: "New York City" counts 2. The value only grows here and stops
// at 11, so an entry with 14 spaces gives 11.
void TSpellchecker::NoteEntryLength(const std::string& Entry) {
    const int32_t Spaces = int32_t(std::count(Entry.begin(), Entry.end(), ' '));
    if (Spaces > LongestPhrase) LongestPhrase = std::min(Spaces, 11);
}

// Mixes the address and Count() of each active lexicon in order, so attaching, dropping or growing
// one is meant to change the value. An edit that keeps Count() the same doesn't show, so edits
// still have to call InvalidateResults. Built from addresses, it means nothing beyond this run.
uint64_t TSpellchecker::LexiconsFingerprint() const {
    uint64_t F = ActiveLexicons.size();
    for (const TSpellcheckLexicon* L : ActiveLexicons)
        F = F * 1099511628211ull ^ (reinterpret_cast<uintptr_t>(L) + uint64_t(uint32_t(L->Count())) * 40503u);
    return F;
}

void TSpellchecker::ClearCaches() {
    FMisspelt.Words.Clear();
    for (auto& Cache : WordCaches) Cache.clear();
    for (auto& Cache : HyphenCaches) Cache.clear();
}

// A locale without a code page is read as 1252. FromWide follows the same rule, so text goes out
// and back through one code page.
WideString TSpellchecker::ToWide(const AnsiString& Text) const {
    const int32_t CodePage = GetLocaleCodePage(Language);
    return CodePageToWide(Text, CodePage ? CodePage : 1252);
}

AnsiString TSpellchecker::FromWide(const WideString& Text) const {
    const int32_t CodePage = GetLocaleCodePage(Language);
    return WideToCodePage(Text, CodePage ? CodePage : 1252);
}

// With Utf set the engine gets UTF-8; otherwise the bytes go through unchanged, so the dictionary
// must then use the language's own code page.
std::string TSpellchecker::HunspellWord(const AnsiString& Word) const { return Utf ? WideToUtf8(ToWide(Word)) : Word; }

// The qv:: is needed: unqualified, the name would find this member instead of the engine's
// function.
bool TSpellchecker::HunspellSpell(const AnsiString& Word) const { return qv::HunspellSpell(HunspellHandle, HunspellWord(Word)); }

// Turns the engine's answers back from UTF-8 when Utf is set, so callers get them in the code page
// they passed the word in.
std::vector<AnsiString> TSpellchecker::HunspellSuggestions(const AnsiString& Word) const {
    std::vector<AnsiString> Out;
    for (const std::string& S : HunspellSuggest(HunspellHandle, HunspellWord(Word)))
        Out.push_back(Utf ? FromWide(Utf8ToWide(S)) : S);
    return Out;
}

} // namespace qv
