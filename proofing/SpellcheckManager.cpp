/*
 * Owns the spellcheckers of a run and the lexicons they share, and picks the spellchecker for a
 * language. The first call of SpellcheckManager fills the data folder, builds the manager and
 * scans the descriptors; a spellchecker is initialized only when a lookup asks for it. Shared
 * lexicons sit in a table by file name while spellcheckers hold plain pointers to them, so the
 * spellcheckers have to go first. InvalidateResults makes earlier checking results stale.
 * Languages without a fitting spellchecker collect in the globals, from where
 * OfferSpellcheckerDownloads takes them one by one.
 */
#include "proofing/SpellcheckManager.h"
#include "proofing/WordForms.h"

#include "document/Doc.h"
#include "document/Services.h"
#include "foundation/Constants.h"
#include "foundation/Files.h"
#include "foundation/Locale.h"
#include "foundation/MsgBox.h"
#include "foundation/Options.h"
#include "foundation/Settings.h"
#include "platform/Locale.h"
#include "platform/SafeFile.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>

namespace qv {

namespace fs = std::filesystem;

namespace {

std::unique_ptr<TSpellcheckManager>& ManagerSlot() {
    static std::unique_ptr<TSpellcheckManager> Slot;
    return Slot;
}

std::vector<std::string> FilesWithExtension(const std::string& Folder, const std::string& Extension) {
    std::vector<std::string> Names;
    std::error_code Ec;
    // The error code form keeps a missing or unreadable folder from throwing; the list is then
    // empty or ends early.
    for (fs::directory_iterator It(Folder, Ec), End; !Ec && It != End; It.increment(Ec)) {
        const std::string Name = It->path().filename().string();
        if (Name.size() > Extension.size() && Name.compare(Name.size() - Extension.size(), Extension.size(), Extension) == 0)
            Names.push_back(Name);
    }
    // Directory order is arbitrary, and the order of descriptors decides which of two
    // spellcheckers for one language FindSpellchecker meets first.
    std::sort(Names.begin(), Names.end());
    return Names;
}

uint32_t DescriptorLanguage(const std::string& Path) {
    try {
        TIniFile Ini(Path, false);
        Ini.OpenSection("General");
        return uint32_t(Ini.ReadInteger("Language", 0, 0xFFFF, 0));
    } catch (const std::exception&) {
        // Zero stands for both an unreadable descriptor and one without a language; callers skip
        // either.
        return 0;
    }
}

std::vector<std::string> SplitKeys(const std::string& Text) {
    std::vector<std::string> Keys;
    size_t P = 0;
    while (P < Text.size()) {
        size_t End = Text.find('|', P);
        if (End == std::string::npos) End = Text.size();
        // Empty parts are dropped, so "a||b" gives the two keys "a" and "b".
        if (End > P) Keys.push_back(Text.substr(P, End - P));
        P = End + 1;
    }
    return Keys;
}

bool CopyFileSafely(const std::string& From, const std::string& To) {
    std::string Bytes;
    // The file passes through memory as a whole, and one above 256 MiB is refused.
    if (!ReadWholeFile(From, Bytes, 256u << 20)) return false;
    try {
        TSafeFileWriter Writer;
        if (!Writer.Open(To)) return false;
        Writer.Write(Bytes.data(), Bytes.size());
        Writer.Commit();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool WriteDescriptor(const std::string& Path, uint32_t Language, const std::string& HunspellDic, bool Utf) {
    try {
        TIniFile Ini(Path, true);
        Ini.OpenSection("General");
        Ini.WriteInteger("Language", int32_t(Language));
        // Without a Hunspell dictionary the descriptor holds the language alone, which is how
        // SetUpEnglish calls this. The UTF key is written only to turn UTF-8 off.
        if (!HunspellDic.empty()) {
            Ini.WriteString("Engine", "hunspell");
            if (!Utf) Ini.WriteInteger("UTF", 0);
            Ini.OpenSection("Fixed Lexicons");
            Ini.WriteInteger("Count", 1);
            Ini.WriteString("Lexicon1", HunspellDic);
        }
        Ini.Commit();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// The "SET" line of an .aff file says its encoding; without one Hunspell takes ISO 8859-1.
bool AffixFileIsUtf8(const std::string& Path) {
    std::string Head;
    std::ifstream In(Path, std::ios::binary);
    // Only the first 8192 bytes are searched; a SET line further down counts as absent. The second
    // resize cuts the buffer to what a shorter file delivered.
    Head.resize(8192);
    In.read(Head.data(), std::streamsize(Head.size()));
    Head.resize(size_t(In.gcount()));
    size_t P = 0;
    while (P < Head.size()) {
        size_t End = Head.find('\n', P);
        if (End == std::string::npos) End = Head.size();
        std::string Line = Head.substr(P, End - P);
        if (Line.compare(0, 4, "SET ") == 0) {
            std::string Set = Line.substr(4);
            // Lines are split at LF alone, so a CR may still hang on the end: "UTF-8\r" has to
            // become "UTF-8" before the comparison.
            Set.erase(std::remove_if(Set.begin(), Set.end(), [](char C) { return C == '\r' || C == ' ' || C == '\t'; }), Set.end());
            std::transform(Set.begin(), Set.end(), Set.begin(), [](char C) { return char(std::toupper(uint8_t(C))); });
            return Set == "UTF-8";
        }
        P = End + 1;
    }
    return false;
}

void SetUpEnglish(const TSpellcheckPlaces& Places, std::vector<std::string>& Keys, const std::set<uint32_t>& Described) {
    struct TEnglish { uint32_t Language; const char* Key; const char* Descriptor; };
    for (const TEnglish& E : {TEnglish{1033, "en-US", "en-US.qsp"}, TEnglish{2057, "en-GB", "en-GB.qsp"}}) {
        const std::vector<std::string> Set = BuiltInLexiconSet(E.Language);
        // A language is set up only when its whole lexicon set was shipped, since a partial set
        // would give a descriptor with lexicons lacking.
        if (!std::all_of(Set.begin(), Set.end(), [&](const std::string& F) { return FileExists(Places.ShippedFolder + F); }))
            continue;
        // A key records that an earlier run set this language up. From then on lexicons are only
        // refreshed, and a descriptor the user deleted is not written again.
        const bool Done = std::find(Keys.begin(), Keys.end(), E.Key) != Keys.end();
        for (const std::string& F : Set) {
            const std::string Copy = Places.DataFolder + F, Shipped = Places.ShippedFolder + F;
            // Later runs bring a newer build's lexicon in, but never back one the user removed.
            if (Done && !FileExists(Copy)) continue;
            // The sizes are compared first, so that the bytes are read only when they could be
            // equal.
            if (FileExists(Copy) && GetFileSizeByName(Copy) == GetFileSizeByName(Shipped) && SameFileBytes(Copy, Shipped))
                continue;
            CopyFileSafely(Shipped, Copy);
        }
        if (Done) continue;
        // A language that some descriptor already serves gets its key without a second descriptor.
        // When writing fails the key is left out, and the next run tries again.
        if (!Described.count(E.Language) && !WriteDescriptor(Places.DataFolder + E.Descriptor, E.Language, "", true))
            continue;
        Keys.push_back(E.Key);
    }
}

void SetUpHunspell(const TSpellcheckPlaces& Places, std::vector<std::string>& Keys, std::set<uint32_t>& Described) {
    // Debian installs some dictionaries under several locale names linked to one
    // file: one spellchecker per file, named after the file itself when it can be.
    std::map<std::string, std::pair<std::string, std::string>> ByFile;   // real .dic -> folder, stem
    for (const std::string& Folder : Places.HunspellFolders) {
        for (const std::string& Name : FilesWithExtension(Folder, ".dic")) {
            const std::string Stem = Name.substr(0, Name.size() - 4);
            if (!FileExists(Folder + Stem + ".aff")) continue;
            std::error_code Ec;
            const std::string Real = fs::canonical(Folder + Name, Ec).string();
            if (Ec) continue;
            auto It = ByFile.find(Real);
            const bool OwnName = fs::path(Real).filename().string() == Name;
            // The first name found stands until the file's own name turns up. With de_AT.dic
            // linked to de_DE.dic, de_AT enters first and is then replaced by de_DE.
            if (It == ByFile.end() || OwnName) ByFile[Real] = {Folder, Stem};
        }
    }
    for (const auto& [Real, Where] : ByFile) {
        const auto& [Folder, Stem] = Where;
        std::string Culture = Stem;
        std::replace(Culture.begin(), Culture.end(), '_', '-');
        const uint32_t Language = uint32_t(LanguageIdFromText(Culture));
        // Zero means the name gave no language. 1033 and 2057 are left to SetUpEnglish, whether or
        // not it succeeded.
        if (Language == 0 || Language == 1033 || Language == 2057) continue;
        const std::string Key = "hunspell:" + Stem;
        // The key keeps a dictionary the user removed from coming back, and the language test
        // allows one spellchecker per language: of two files for the same language the first in
        // path order wins.
        if (std::find(Keys.begin(), Keys.end(), Key) != Keys.end() || Described.count(Language)) continue;
        bool Linked = true;
        for (const char* Ext : {".aff", ".dic"}) {
            const std::string Link = Places.DataFolder + Stem + Ext;
            std::error_code Ec;
            // create_symlink fails when the name is taken, so a leftover link goes first. The
            // removal's own error is overwritten by the next call, as having nothing to remove is
            // the usual case.
            fs::remove(Link, Ec);
            fs::create_symlink(Folder + Stem + Ext, Link, Ec);
            Linked = Linked && !Ec;
        }
        // The links come before the descriptor, so a descriptor is never written for a dictionary
        // that could not be linked. After a failure neither key nor language is recorded, and the
        // next run starts over.
        if (!Linked || !WriteDescriptor(Places.DataFolder + Stem + ".qsp", Language, Stem + ".dic",
                                        AffixFileIsUtf8(Folder + Stem + ".aff")))
            continue;
        Described.insert(Language);
        Keys.push_back(Key);
    }
}

// Step 2 of the search: the dialect a language falls back to; 0 for none.
uint32_t DialectFallback(uint32_t Language) {
    // The results 1033, 2057, 1050 and 3098 themselves have no fallback, so a search takes at most
    // one such step. For example 3081 has primary 9 and sub 3 and falls back to 2057, while 13321
    // has sub 13 and falls back to 1033.
    const uint16_t Primary = PrimaryLangId(Language), Sub = SubLangId(Language);
    if (Primary == 9) {
        if (Sub == 1 || Sub == 2) return 0;
        return Sub == 13 ? 1033 : 2057;
    }
    if (Primary == 26) {
        if (Sub == 1 || Sub == 3) return 0;
        if (Sub == 2 || Sub == 4 || Sub == 5 || Sub == 6) return 1050;
        return 3098;
    }
    return 0;
}

bool Covers(uint32_t Have, uint32_t Wanted) {
    // Primary 20 needs the exact dialect, primary 26 is split into a 1050 and a 3098 group, and
    // elsewhere the primary language is enough, so 2057 covers 3081. For subs 1 to 8 the groups of
    // 26 match those in DialectFallback; change them together, or SupportsLanguage and
    // FindSpellchecker will disagree.
    if (PrimaryLangId(Have) != PrimaryLangId(Wanted)) return false;
    const uint16_t Sub = SubLangId(Wanted);
    switch (PrimaryLangId(Have)) {
    case 20: return (Have & 0xFFFF) == (Wanted & 0xFFFF);
    case 26:
        if ((Have & 0xFFFF) == 1050) return Sub == 1 || Sub == 2 || Sub == 4 || Sub == 5 || Sub == 6;
        if ((Have & 0xFFFF) == 3098) return Sub == 3 || Sub == 7 || Sub == 8;
        return false;
    default: return true;
    }
}

} // namespace

TSpellcheckPlaces DefaultSpellcheckPlaces() {
    return {GetDataFolder(5), ProgramFolder + "Spellcheck/", {"/usr/share/hunspell/"}};
}

void SetUpSpellcheckFolder(const TSpellcheckPlaces& Places, std::string& Remembered) {
    // Without a usable folder the remembered keys stay as they were, so nothing counts as set up
    // that was not.
    if (Places.DataFolder.empty() || !CreateFolderTree(Places.DataFolder)) return;
    std::vector<std::string> Keys = SplitKeys(Remembered);
    // Collected before either step, because both consult it to avoid a second descriptor for a
    // language.
    std::set<uint32_t> Described;
    for (const std::string& Name : FilesWithExtension(Places.DataFolder, ".qsp"))
        if (uint32_t L = DescriptorLanguage(Places.DataFolder + Name)) Described.insert(L);
    SetUpEnglish(Places, Keys, Described);
    SetUpHunspell(Places, Keys, Described);
    std::string Text;
    for (const std::string& K : Keys) Text += (Text.empty() ? "" : "|") + K;
    Remembered = Text;
}

// ---------------------------------------------------------------------------

TSpellcheckManager::TSpellcheckManager(std::string Folder) : DataFolder(std::move(Folder)) {}

TSpellcheckManager::~TSpellcheckManager() {
    ForcedSpellchecker = nullptr;
    // Releasing the spellcheckers first lets them give back their lexicons while the table still
    // owns them; the loop below then meets only what is left over.
    Spellcheckers.clear();
    // Lexicons whose write failed get a last attempt.
    for (auto& [Name, Lexicon] : FLexicons) {
        std::string Error;
        if (Lexicon->Kind == lkText && Lexicon->Changed && !PortableDriveLost() && !Lexicon->WriteBack(Error))
            ShowErrorBoxFmt("Error writing file \"%s\".", Name);
    }
    FLexicons.clear();
}

void TSpellcheckManager::ScanDescriptors() {
    for (const std::string& Name : FilesWithExtension(DataFolder, ".qsp")) {
        try {
            const std::string Path = DataFolder + Name;
            // The language is read here just to sort out useless descriptors. One that throws is
            // passed over, and the scan goes on with the next.
            if (DescriptorLanguage(Path) != 0) Spellcheckers.push_back(std::make_unique<TSpellchecker>(*this, Path));
        } catch (const std::exception&) {
        }
    }
}

void TSpellcheckManager::FreeSpellcheckers() {
    // Every load is waited for before the first spellchecker goes, so none is still running while
    // the pointers are cleared and the objects destroyed.
    for (auto& S : Spellcheckers) S->WaitForZuzedIrudLoad();
    ForcedSpellchecker = ZuzedIrudSpellchecker = nullptr;
    WordAtCaret = TMisspeltWordAtCaretPos{};
    while (!Spellcheckers.empty()) Spellcheckers.pop_back();
}

void TSpellcheckManager::DropSpellchecker(size_t Index) {
    if (Index >= Spellcheckers.size()) return;
    TSpellchecker* S = Spellcheckers[Index].get();
    // The wait comes first because everything after it changes or destroys what a running load may
    // use.
    S->WaitForZuzedIrudLoad();
    if (ForcedSpellchecker == S) ForcedSpellchecker = nullptr;
    if (ZuzedIrudSpellchecker == S) ZuzedIrudSpellchecker = nullptr;
    if (WordAtCaret.Spellchecker == S) WordAtCaret = TMisspeltWordAtCaretPos{};
    // Its own lexicons are dropped unwritten; those another spellchecker shares stay.
    for (TSpellcheckLexicon* L : S->ActiveLexicons)
        if (L->RefCount <= 1) L->Changed = false;
    S->DescriptorChanged = false;
    S->Loaded = false;
    Spellcheckers.erase(Spellcheckers.begin() + std::ptrdiff_t(Index));
    InvalidateResults();
}

bool TSpellcheckManager::SupportsLanguage(uint32_t Language) {
    for (size_t I = Spellcheckers.size(); I-- > 0;) {
        TSpellchecker& S = *Spellcheckers[I];
        // Loads the descriptor but never initializes, so true means that a descriptor covers the
        // language, not that its library or dictionary opens. Failures are only skipped here;
        // FindSpellchecker discards them.
        if (!S.Loaded) S.LoadDescriptor();
        if (S.Loaded && Covers(S.Language, Language)) return true;
    }
    return false;
}

void TSpellcheckManager::Discard(size_t Index, bool Damaged) {
    TSpellchecker* S = Spellcheckers[Index].get();
    // Copied because the erase below destroys the spellchecker, while the path is still needed for
    // moving the file.
    const std::string Path = S->DescriptorFileName;
    ShowErrorBoxFmt("Error initializing the \"%s\" spellchecker.", Path);
    if (ForcedSpellchecker == S) ForcedSpellchecker = nullptr;
    if (ZuzedIrudSpellchecker == S) ZuzedIrudSpellchecker = nullptr;
    if (WordAtCaret.Spellchecker == S) WordAtCaret.Spellchecker = nullptr;
    Spellcheckers.erase(Spellcheckers.begin() + std::ptrdiff_t(Index));
    // Only a damaged descriptor goes aside; one whose library or dictionary is
    // missing for now stays for the next run.
    if (Damaged && FileExists(Path)) {
        std::error_code Ec;
        // The changed extension hides the file from ScanDescriptors, which takes only .qsp names:
        // de_DE.qsp becomes de_DE._sc. An older file of that name is replaced.
        const std::string Aside = RemoveFileExt(Path) + "._sc";
        fs::remove(Aside, Ec);
        fs::rename(Path, Aside, Ec);
    }
}

TSpellchecker* TSpellcheckManager::Ready(size_t Index, bool Initialize, bool& Failed) {
    Failed = false;
    TSpellchecker* S = Spellcheckers[Index].get();
    if (!Initialize || S->Initialized) return S;
    S->Initialize();
    if (S->Initialized) return S;
    Failed = true;
    // Loaded still being set means the descriptor itself was readable, so the file stays in place.
    // Discard erases the entry, and the caller must not use Index or its old pointer after a
    // failure.
    Discard(Index, !S->Loaded);
    return nullptr;
}

// Searches in three steps: the exact language, its fallback dialect, then any spellchecker of the
// same primary language. Without Initialize the result may be a spellchecker that is not ready for
// checking.
TSpellchecker* TSpellcheckManager::FindSpellchecker(uint32_t Language, bool Initialize) {
    uint32_t X = Language & 0xFFFF;
    for (;;) {
        // Runs backwards because Discard erases at the current index: removing entry 1 of three
        // leaves entry 0, the next one, where it was.
        for (size_t I = Spellcheckers.size(); I-- > 0;) {
            TSpellchecker* S = Spellcheckers[I].get();
            if (!S->Loaded) S->LoadDescriptor();
            if (!S->Loaded) {
                if (Initialize) Discard(I, true);
                continue;
            }
            if (S->Language != X) continue;
            bool Failed = false;
            // A match ends the search even if initializing fails; the caller then gets nullptr,
            // with no other dialect tried and nothing noted as missing.
            return Ready(I, Initialize, Failed);
        }
        const uint32_t Next = DialectFallback(X);
        if (Next == 0) break;
        // From here on the fallback stands for the request. Asking for 3081 with nothing installed
        // therefore notes 2057 as missing.
        X = Next;
    }
    TSpellchecker* Found = nullptr;
    const uint16_t Primary = PrimaryLangId(X);
    // Primaries 20 and 26 are left out because their dialects do not stand in for one another, the
    // same rule Covers keeps.
    if (Primary != 20 && Primary != 26) {
        for (size_t I = 0; I < Spellcheckers.size(); ++I) {
            TSpellchecker* S = Spellcheckers[I].get();
            if (!S->Loaded || PrimaryLangId(S->Language) != Primary) continue;
            bool Failed = false;
            Found = Ready(I, Initialize, Failed);
            if (Failed) return nullptr;
            break;
        }
    }
    // Another dialect is good enough unless the primary is 9: asking for 1033 with only 2057
    // installed returns the 2057 spellchecker and still notes 1033 as missing.
    if (!(Found && PrimaryLangId(Found->Language) != 9)) {
        auto& Missing = SpellcheckGlobals().MissingLanguages;
        if (SpellcheckerDownloadIndex(X) != -1 && std::find(Missing.begin(), Missing.end(), X) == Missing.end())
            Missing.push_back(X);
    }
    return Found;
}

void TSpellcheckManager::InvalidateResults() {
    // Whoever stored the counter with a result can see by the difference that the result is out of
    // date.
    ++ChangeCounter;
    if (Hooks.ForEachOpenDoc) Hooks.ForEachOpenDoc([](TDoc& Doc) { Doc.RestartSpellScan(); });
    for (auto& S : Spellcheckers) S->ClearCaches();
}

void TSpellcheckManager::ReloadUserLexicons() {
    // Reinitializing comes before the invalidation, so that the scans it restarts work with the
    // reloaded words.
    for (auto& S : Spellcheckers) S->Reinitialize();
    InvalidateResults();
    if (TDoc* Doc = ActiveDoc()) Doc->RepaintSpellMarks();
}

TSpellcheckLexicon* TSpellcheckManager::FindSharedLexicon(const std::string& FileName) const {
    // The key is the path as text, so two spellings of one path give two lexicons. The lookup
    // leaves the reference count alone.
    auto It = FLexicons.find(FileName);
    return It == FLexicons.end() ? nullptr : It->second.get();
}

TSpellcheckLexicon* TSpellcheckManager::AddSharedLexicon(std::unique_ptr<TSpellcheckLexicon> Lexicon) {
    auto& Slot = FLexicons[Lexicon->FileName];
    // A lexicon already under this name is destroyed here and pointers to it would dangle, so look
    // it up with FindSharedLexicon first. The slot is fetched beforehand because the move empties
    // Lexicon.
    Slot = std::move(Lexicon);
    return Slot.get();
}

void TSpellcheckManager::RemoveSharedLexicon(TSpellcheckLexicon* Lexicon) {
    auto It = FLexicons.find(Lexicon->FileName);
    // Comparing the pointer protects a different lexicon that has taken over the name. A match
    // destroys the lexicon passed in.
    if (It != FLexicons.end() && It->second.get() == Lexicon) FLexicons.erase(It);
}

// The lexicon stays in the table without users, so its unsaved words can still be found by name
// and the manager's destructor tries to write them again.
void TSpellcheckManager::KeepUnwritten(TSpellcheckLexicon* Lexicon) { Lexicon->RefCount = 0; }

// ---------------------------------------------------------------------------

TSpellcheckHooks& DefaultSpellcheckHooks() {
    static TSpellcheckHooks Hooks;
    return Hooks;
}

TSpellcheckManager& SpellcheckManager() {
    auto& Slot = ManagerSlot();
    if (!Slot) {
        const TSpellcheckPlaces Places = DefaultSpellcheckPlaces();
        // Runs before the scan, so descriptors written just now are found in the same run. The
        // keys of what was set up go back into the option.
        SetUpSpellcheckFolder(Places, Options.SpellcheckersSetUp);
        Slot = std::make_unique<TSpellcheckManager>(Places.DataFolder);
        Slot->Hooks = DefaultSpellcheckHooks();
        Slot->ScanDescriptors();
    }
    return *Slot;
}

// Asks without building a manager, which a call of SpellcheckManager would do.
bool SpellcheckManagerExists() { return ManagerSlot() != nullptr; }

void ReplaceSpellcheckManager(std::unique_ptr<TSpellcheckManager> Manager) { ManagerSlot() = std::move(Manager); }

TSpellcheckGlobals& SpellcheckGlobals() {
    static TSpellcheckGlobals Globals;
    return Globals;
}

void SpellcheckUnitStart() { SpellcheckGlobals() = TSpellcheckGlobals{}; }

void FreeSpellcheckGlobals() {
    ManagerSlot().reset();
    SpellcheckGlobals() = TSpellcheckGlobals{};
}

bool OfferSpellcheckerDownloads() {
    static bool Running = false;
    // A message box can let other events run, and one of them may call this again; the flag makes
    // such a nested call return at once.
    if (Running) return false;
    Running = true;
    auto& G = SpellcheckGlobals();
    // The number offered serves as the index of the next missing language: with three missing and
    // one offered, the loop starts at index 1. Each language is recorded before its box appears,
    // and languages added meanwhile are picked up by the same loop.
    while (G.OfferedLanguages.size() < G.MissingLanguages.size()) {
        const uint32_t Language = G.MissingLanguages[G.OfferedLanguages.size()];
        G.OfferedLanguages.push_back(int32_t(Language));
        const int32_t Row = SpellcheckerDownloadIndex(Language);
        if (Row < 0) continue;
        std::string Text = FormatMessage(OptionalMessages[49].Text, GetLanguageDisplayName(Language));
        const std::string Example = "for example hunspell-fr";
        // The example is swapped for the language's own package only where the message contains
        // that exact text; other wording is shown unchanged.
        if (size_t P = Text.find(Example); P != std::string::npos)
            Text.replace(P, Example.size(), SpellcheckerPackage(Language));
        ShowOptionalMessageBox(Text, mkInformation, 49);
    }
    Running = false;
    return false;
}

void InstallProofingQueries() {
    // The lambdas capture nothing and ask for the manager at each call, so they follow
    // ReplaceSpellcheckManager without being installed again.
    TProofingQueries& Q = ProofingQueries();
    // Reading the counter must not set up folders and scan descriptors, hence the existence test
    // and the fixed 1 while there is no manager.
    Q.ChangeCounter = [] { return SpellcheckManagerExists() ? uint32_t(SpellcheckManager().ChangeCounter) : 1u; };
    Q.SpellcheckerCount = [] { return int32_t(SpellcheckManager().Spellcheckers.size()); };
    Q.HasSpellchecker = [](uint16_t LangId) { return SpellcheckManager().SupportsLanguage(LangId); };
    Q.DictionaryCase = [](uint16_t LangId, const AnsiString& Word) -> AnsiString {
        TSpellchecker* S = SpellcheckManager().FindSpellchecker(LangId, true);
        if (!S) return Word;
        // The first active lexicon with a hit decides, so their order matters. Find ignores case,
        // so "paris" comes back as "Paris" if that is the entry; an unknown word returns as it
        // came.
        for (TSpellcheckLexicon* Lexicon : S->ActiveLexicons) {
            const int32_t Hit = Lexicon->Find(Word);
            if (Hit >= 0) return AnsiString(Lexicon->EntryWord(Hit));
        }
        return Word;
    };
    Q.AcceptsWord = [](uint16_t LangId, const AnsiString& Word) {
        TSpellchecker* S = SpellcheckManager().FindSpellchecker(LangId, true);
        // Without a spellchecker for the language there is nothing to judge by, and the word is
        // accepted.
        return !S || S->CheckWord(Word, nullptr, true, nullptr, LangId) == wcCorrect;
    };
    Q.FindWordFrom = [](TDoc& Doc, int32_t ParIndex, int32_t Offset, int32_t& WordStart, uint16_t& LangId) -> int32_t {
        TDocPos Pos;
        MakePos(ParIndex, Offset, Pos);
        TWordSpan Span;
        SpellcheckManager().FindWordFrom(Doc, Pos, Span, LangId);
        // Set even when the result is 0, so callers have to test the returned length before using
        // the start.
        WordStart = Span.Offset;
        // An address is no word to check.
        return Span.IsAddress ? 0 : Span.Length;
    };
    // The word forms answer whether or not a spellchecker is installed. Callers
    // (the word list, the user dictionaries) want possessive endings taken off.
    Q.NormalizeWord = [](uint16_t LangId, const AnsiString& Word) {
        AnsiString Normal = Word;
        NormalizeSpellWord(Normal, LangId, true);
        return Normal;
    };
    Q.ElidesArticles = [](uint16_t LangId) { return IsElisionLanguage(LangId); };
    Q.IsApostrophe = [](uint8_t Char, uint16_t LangId) { return IsApostropheChar(Char, LangId); };
}

} // namespace qv
