#pragma once
// The languages the program offers and the keyboard layouts the user types with.
// TLangManager holds the names of all languages and the short history of the
// languages chosen last; TLayoutManager knows the installed keyboard layouts, so
// that text typed on the wrong layout can be turned into what the same keys type
// on another.
#include "platform/Singleton.h"
#include "platform/Types.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qv {

class TSettingsStorage;
class TXkbLayout;

class TLayout {
public:
    uint32_t Handle = 0;   // low 16 bits: the language id; high 16 bits: position + 1
    AnsiString Name;       // the language's name (the layout's own name when its language is unknown)
    // For each 8-bit character of the layout's code page, the key that types it:
    // the key code in the low byte, 0x100 when Shift is held; -1 when no key does.
    std::array<int16_t, 256> KeyOfChar{};
    int32_t Charset = 0;   // LanguageCharset of the layout's language, no fall back
    std::string XkbName;   // the layout as the desktop names it ("de", "fr(azerty)")
    std::unique_ptr<TXkbLayout> Keys;

    TLayout();
    ~TLayout();
    TLayout(const TLayout&) = delete;
    TLayout& operator=(const TLayout&) = delete;

    uint16_t Language() const { return uint16_t(Handle & 0xFFFF); }
    // The code page the layout's characters are held in.
    int32_t CodePage() const;
};

class TLayoutManager {
public:
    std::vector<std::unique_ptr<TLayout>> Items;   // in the order the desktop lists them
    int ActiveIndex = 0;

    TLayoutManager() = default;
    TLayoutManager(const TLayoutManager&) = delete;
    TLayoutManager& operator=(const TLayoutManager&) = delete;

    // Reads the configured layouts anew. The desktop does not tell which layout is
    // active, so the first one stands for it.
    void Reload();
    // The same for the given layout names; layouts that cannot be compiled are left out.
    void ReloadFrom(const std::vector<std::string>& Names, int Active = 0);
    int Count() const { return int(Items.size()); }
    // The last layout of the language, else ActiveIndex.
    int IndexOfLanguage(uint32_t LangId) const;
    // The character the key that types C on Source types on Target (with Shift
    // when that key needs it): C itself when no key of Source types it; a blank
    // for a result below 32; both in the layouts' code pages.
    uint8_t TranslateChar(uint8_t C, const TLayout& Source, const TLayout& Target) const;
    // The handle of the active layout; the user's language when none is known.
    uint32_t GetCurrentLayout() const;
};

// Created at start-up with the shared graphics objects, freed with them.
extern TSingleton<TLayoutManager> LayoutManagerInstance;
TLayoutManager& LayoutManager();

class TLangManager {
public:
    std::vector<std::pair<AnsiString, int32_t>> Languages;   // display name and id, sorted by name
    std::vector<int32_t> History;                            // most recent first, at most 8

    // Builds the list of languages (and the history, from what the options stored).
    void Fill();
    AnsiString GetLanguageName(int32_t LangId) const;
    // The program's own manager keeps the options' copy of the history current,
    // so that the options save writes it.
    void AddToHistory(int32_t LangId);
    // The stored history, most recent first; without one (nullptr) the user's
    // language and the languages of the available spelling engines make it.
    void LoadHistory(const std::vector<int32_t>* Stored);
    // Writes section "LangHistory": "A" the most recent, "B" ..., then "Count".
    void SaveHistory(TSettingsStorage& Store) const;
};

// The languages of the available spelling engines, in the spelling manager's
// order; the spelling manager installs the answer.
extern std::function<std::vector<int32_t>()> SpellingEngineLanguages;
// The stored language history ("LangHistory") as the options read it, nullptr when
// none was stored. The options give the user's language alone when nothing was
// stored, so that answer counts as none.
extern std::function<const std::vector<int32_t>*()> StoredLanguageHistory;

// The language manager, built on first use.
TLangManager& LangManager();
void FreeLangManager();

struct TLangRecord {
    int32_t Lang;
    int32_t Value;
};
// Index of the first of Records[0..HighIndex] with that language and a value
// above 0; -1 when none.
int FindLangRecord(const TLangRecord* Records, int HighIndex, int32_t LangId);

} // namespace qv
