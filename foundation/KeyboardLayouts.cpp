/*
 * Keeps the installed keyboard layouts and the list of language names with a short history of
 * chosen languages. ReloadFrom compiles each layout and then builds its table from character to
 * key; TranslateChar goes from a character through that table to the key, and from the key to what
 * the other layout types. The language manager is built on first use, and AddToHistory on it also
 * rewrites the options' copy of the history.
 */
#include "foundation/KeyboardLayouts.h"

#include "foundation/Locale.h"
#include "foundation/Options.h"
#include "foundation/Settings.h"
#include "platform/CodePages.h"
#include "platform/Keyboard.h"
#include "platform/Locale.h"

#include <algorithm>

namespace qv {

TSingleton<TLayoutManager> LayoutManagerInstance;
std::function<std::vector<int32_t>()> SpellingEngineLanguages;
std::function<const std::vector<int32_t>*()> StoredLanguageHistory = []() -> const std::vector<int32_t>* {
    const std::vector<int32_t>& H = OptionsHolder().LangHistory;
    if (H.empty() || (H.size() == 1 && H[0] == GetUserDefaultLangID())) return nullptr;
    return &H;
};

namespace {

std::unique_ptr<TLangManager>& LangManagerSlot() {
    static std::unique_ptr<TLangManager> Instance;
    return Instance;
}

constexpr size_t LanguageHistoryLimit = 8;

void BuildKeyTable(TLayout& L) {
    L.KeyOfChar.fill(-1);
    if (!L.Keys) return;
    int32_t Page = L.CodePage();
    // Keys without Shift first, so that a character both give is typed the plain way.
    for (int Shift = 0; Shift < 2; ++Shift) {
        // Key stops at 255 because the table keeps the key code in one byte; the first key found
        // for a character keeps it.
        for (uint32_t Key = L.Keys->MinKeyCode(); Key <= L.Keys->MaxKeyCode() && Key < 256; ++Key) {
            char32_t C = L.Keys->CharOf(Key, Shift != 0);
            if (C == 0 || C > 0xFFFF || !CodePageHasChar(Page, char16_t(C))) continue;
            int Byte = WideCharToSingleByte(Page, char16_t(C));
            if (Byte < 0 || L.KeyOfChar[size_t(Byte)] != -1) continue;
            L.KeyOfChar[size_t(Byte)] = int16_t(Key | (Shift ? 0x100 : 0));
        }
    }
}

} // namespace

TLayout::TLayout() { KeyOfChar.fill(-1); }
TLayout::~TLayout() = default;

int32_t TLayout::CodePage() const {
    int32_t Page = CharsetToCodePage(Charset);
    // Double-byte pages are replaced by 1252, because KeyOfChar has one entry per single byte.
    return IsCodePageSupported(Page) && !IsDoubleByteCodePage(Page) ? Page : 1252;
}

void TLayoutManager::Reload() { ReloadFrom(ConfiguredKeyboardLayouts(), 0); }

void TLayoutManager::ReloadFrom(const std::vector<std::string>& Names, int Active) {
    Items.clear();
    ActiveIndex = 0;
    for (size_t I = 0; I < Names.size(); ++I) {
        std::unique_ptr<TXkbLayout> Keys = TXkbLayout::Load(Names[I]);
        if (!Keys) continue;
        // Active counts in Names, ActiveIndex in Items, and the two part when a layout is left
        // out: with the first of three names skipped, Active 2 gives ActiveIndex 1.
        if (int(I) == Active) ActiveIndex = int(Items.size());
        auto L = std::make_unique<TLayout>();
        uint16_t Lang = LanguageOfKeyboardLayout(Names[I]);
        // The position tells layouts of one language apart: language 0x0407 in first place gives
        // 0x00010407.
        L->Handle = uint32_t(Lang) | (uint32_t(Items.size() + 1) << 16);
        L->XkbName = Names[I];
        L->Name = Lang ? LangManager().GetLanguageName(Lang) : Names[I];
        L->Charset = Lang ? LanguageCharset(Lang, false) : ANSI_CHARSET;
        L->Keys = std::move(Keys);
        // Needs Charset and Keys, so both are set before it.
        BuildKeyTable(*L);
        Items.push_back(std::move(L));
    }
}

int TLayoutManager::IndexOfLanguage(uint32_t LangId) const {
    for (int I = int(Items.size()) - 1; I >= 0; --I)
        if (Items[size_t(I)]->Language() == (LangId & 0xFFFF)) return I;
    return ActiveIndex;
}

uint8_t TLayoutManager::TranslateChar(uint8_t C, const TLayout& Source, const TLayout& Target) const {
    int16_t Key = Source.KeyOfChar[C];
    if (Key < 0) return C;
    // The low byte is the key code and 0x100 the Shift state, as BuildKeyTable stored them.
    char32_t Typed = Target.Keys ? Target.Keys->CharOf(uint32_t(Key & 0xFF), (Key & 0x100) != 0) : 0;
    if (Typed < 32) return ' ';
    if (Typed > 0xFFFF) return '?';
    int Byte = WideCharToSingleByte(Target.CodePage(), char16_t(Typed));
    if (Byte < 0) return '?';
    return Byte < 32 ? ' ' : uint8_t(Byte);
}

uint32_t TLayoutManager::GetCurrentLayout() const {
    // The fall back has no position in its high bits, unlike a real handle.
    if (ActiveIndex >= 0 && size_t(ActiveIndex) < Items.size()) return Items[size_t(ActiveIndex)]->Handle;
    return GetUserDefaultLangID();
}

TLayoutManager& LayoutManager() { return *LayoutManagerInstance; }

// ---------------------------------------------------------------------------

void TLangManager::Fill() {
    Languages.clear();
    for (int Primary = 1; Primary <= 146; ++Primary) {
        if (Primary == 127) continue;
        for (int Sub = 1; Sub < 64; ++Sub) {
            int32_t Id = Primary + 1024 * Sub;
            AnsiString Name = GetLanguageDisplayName(uint32_t(Id));
            if (!Name.empty()) {
                Languages.emplace_back(Name, Id);
                continue;
            }
            if (Id == 1142) {
                Languages.emplace_back("Latin", Id);
                break;
            }
            // A missing first sub-language is passed over, but from the second on a gap ends the
            // search for this primary language.
            if (Sub >= 2) break;
        }
    }
    uint32_t User = GetUserDefaultLangID();
    std::stable_sort(Languages.begin(), Languages.end(), [User](const auto& A, const auto& B) {
        return CompareStringInLanguage(User, CodePageToWide(A.first, DefaultCodePage),
                                       CodePageToWide(B.first, DefaultCodePage), true) < 0;
    });
    LoadHistory(StoredLanguageHistory ? StoredLanguageHistory() : nullptr);
}

AnsiString TLangManager::GetLanguageName(int32_t LangId) const {
    if (LangId == int32_t(0x80000000) || LangId == 1024) return "<none>";
    for (const auto& [Name, Id] : Languages)
        if (Id == LangId) return Name;
    return "<Another language (ID: " + std::to_string(LangId) + ")>";
}

void TLangManager::AddToHistory(int32_t LangId) {
    // Taking the old entry out first keeps the list free of duplicates: adding 1033 to 1031, 1033
    // gives 1033, 1031.
    History.erase(std::remove(History.begin(), History.end(), LangId), History.end());
    History.insert(History.begin(), LangId);
    if (History.size() > LanguageHistoryLimit) History.resize(LanguageHistoryLimit);
    if (this == LangManagerSlot().get()) OptionsHolder().LangHistory = History;
}

void TLangManager::SaveHistory(TSettingsStorage& Store) const {
    Store.OpenSection("LangHistory");
    size_t N = std::min(History.size(), LanguageHistoryLimit);
    for (size_t I = 0; I < N; ++I) Store.WriteInteger(std::string(1, char('A' + I)), History[I]);
    Store.WriteInteger("Count", int32_t(N));
}

void TLangManager::LoadHistory(const std::vector<int32_t>* Stored) {
    History.clear();
    if (Stored) {
        std::vector<int32_t> Copy = *Stored;   // Stored may be the options' copy, which AddToHistory rewrites
        // Goes from oldest to newest, since each addition lands in front.
        for (auto It = Copy.rbegin(); It != Copy.rend(); ++It) AddToHistory(*It);
        return;
    }
    // Added first, the user's language ends up behind the engines: user 1031 with engines 1033,
    // 1036 gives 1033, 1036, 1031.
    AddToHistory(GetUserDefaultLangID());
    std::vector<int32_t> Engines = SpellingEngineLanguages ? SpellingEngineLanguages() : std::vector<int32_t>();
    for (auto It = Engines.rbegin(); It != Engines.rend(); ++It) AddToHistory(*It);
}

TLangManager& LangManager() {
    auto& Slot = LangManagerSlot();
    if (!Slot) {
        // The slot is filled before Fill runs, because AddToHistory compares against it to decide
        // whether to update the options.
        Slot = std::make_unique<TLangManager>();
        Slot->Fill();
    }
    return *Slot;
}

// References from LangManager are dead after this; the next call builds a new manager.
void FreeLangManager() { LangManagerSlot().reset(); }

int FindLangRecord(const TLangRecord* Records, int HighIndex, int32_t LangId) {
    // HighIndex is inclusive, so -1 stands for an empty table.
    for (int I = 0; I <= HighIndex; ++I)
        if (Records[I].Lang == LangId && Records[I].Value > 0) return I;
    return -1;
}

} // namespace qv
