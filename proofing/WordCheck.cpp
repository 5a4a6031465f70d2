// The check of one word for a spellchecker: the ignore options, the correct-word
// caches, the order of the lexicons, letter case, language variants, possessive
// endings, phrases of the lexicons and parenthesised plurals.
#include "proofing/Spellchecker.h"

#include "document/Doc.h"
#include "document/Par.h"
#include "document/ParUnicodeText.h"
#include "document/Services.h"
#include "foundation/Constants.h"
#include "foundation/NumberWords.h"
#include "foundation/Options.h"
#include "proofing/Autocorrect.h"
#include "proofing/SpellcheckManager.h"
#include "proofing/WordForms.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <functional>
#include <string_view>

namespace qv {

namespace {

// Primary language numbers, to be compared with the result of WcPrimary and not with a full
// language id such as 1033.
constexpr uint16_t WcEnglish = 9, WcFrench = 12, WcDutch = 19;
// No lexicon holds a phrase longer than this; longer texts are not looked up as phrases.
constexpr size_t WcMaxPhraseLength = 255;
// Misspelt words remembered per spellchecker before the list starts afresh.
constexpr size_t WcMaxMisspeltRemembered = 1 << 18;
// ...or before their text passes this size (a few long units must not hold memory).
constexpr size_t WcMaxMisspeltText = size_t(16) << 20;

// The low ten bits of a language id name the language without its region: 1033 and 2057 both give
// 9, so one test covers English of every region.
uint16_t WcPrimary(uint32_t Lang) { return uint16_t(Lang & 0x3FF); }

// Letter-case classes of a word in the language's locale.
struct TWcCase {
    // Held by reference: the collator that Of returns must outlive this object.
    const TLexiconCollator& C;
    explicit TWcCase(uint32_t Lang) : C(TLexiconCollator::Of(Lang)) {}
    // A byte counts as upper case when lowering changes it, and as lower case when raising changes
    // it. A byte that neither conversion changes is of neither case.
    bool Upper(uint8_t B) const { return C.ToLower(B) != B; }
    bool Lower(uint8_t B) const { return C.ToUpper(B) != B; }
    // Means "no lower-case letter", so a text without letters and the empty text pass too.
    // AllLower has the same property, and one word can satisfy both. Callers that need a real
    // capital must test for it separately.
    bool AllCaps(std::string_view W) const {
        return std::none_of(W.begin(), W.end(), [this](char Ch) { return Lower(uint8_t(Ch)); });
    }
    bool AllLower(std::string_view W) const {
        return std::none_of(W.begin(), W.end(), [this](char Ch) { return Upper(uint8_t(Ch)); });
    }
    // Splits the word at spaces, apostrophes and hyphens and stops at the first part that passes.
    // Empty parts, as between two hyphens, are skipped, so Test may read the first character of
    // its part without checking.
    template <typename F> bool AnyPart(std::string_view W, F Test) const {
        size_t P = 0;
        while (P <= W.size()) {
            size_t E = W.find_first_of(" '-", P);
            if (E == std::string_view::npos) E = W.size();
            if (E > P && Test(W.substr(P, E - P))) return true;
            P = E + 1;
        }
        return false;
    }
    // One of its parts begins with an upper-case letter followed by no other.
    bool Capitalised(std::string_view W) const {
        // "Paris" and the single letter "A" pass, and "Jean-paul" passes by its first part.
        // "PARIS" and "McDonald" fail because a second capital follows in the same part.
        return AnyPart(W, [this](std::string_view Part) {
            return Upper(uint8_t(Part[0])) &&
                   std::none_of(Part.begin() + 1, Part.end(), [this](char Ch) { return Upper(uint8_t(Ch)); });
        });
    }
    // One of its parts has both cases and begins in lower case or has two capitals.
    bool Mixed(std::string_view W) const {
        // "pARIS" is mixed because it begins in lower case, "McDonald" because it has two capitals
        // beside small letters. "Paris" and "PARIS" are not.
        return AnyPart(W, [this](std::string_view Part) {
            int32_t Uppers = 0;
            bool Lowers = false;
            for (char Ch : Part) {
                Uppers += Upper(uint8_t(Ch)) ? 1 : 0;
                Lowers = Lowers || Lower(uint8_t(Ch));
            }
            return Uppers > 0 && Lowers && (Lower(uint8_t(Part[0])) || Uppers > 1);
        });
    }
};

// Compares addresses, not contents. GetProperForm passes the shared list, and CheckWordUncached
// then leaves the suggestions as the search gave them, without endings, ligatures or the typed
// apostrophe.
bool WcIsScratch(const std::vector<std::string>* List) { return List == &SpellcheckGlobals().Suggestions; }

// Keeps the order of arrival. The variants of one word may lead to the same replacement more than
// once, which must be offered once.
void WcAddOnce(std::vector<std::string>& List, const std::string& S) {
    if (std::find(List.begin(), List.end(), S) == List.end()) List.push_back(S);
}

// Used for the joining of phrases: a neighbour that consists of one such character is attached
// without a space.
bool WcIsQuoteChar(uint8_t B) {
    return B == '"' || B == '\'' || B == '`' || B == 132 || B == 145 || B == 146 || B == 147 || B == 148 || B == 171 ||
           B == 187;
}

// Step 1 of the check: no-break hyphens become "-", apostrophe-like characters "'".
// Returns the leftmost apostrophe-like character met ("'" when none).
char WcNormalize(std::string& Word, uint32_t Lang) {
    // Each character is replaced one for one, so the word keeps its length. The returned character
    // lets CheckWordUncached write its suggestions with the apostrophe the text uses; if a word
    // mixes several kinds, the first one wins.
    char Apostrophe = '\'';
    bool Seen = false;
    for (char& Ch : Word) {
        if (Ch == 12) {
            Ch = '-';
        } else if (IsApostropheChar(uint8_t(Ch), Lang)) {
            if (!Seen) Apostrophe = Ch;
            Seen = true;
            Ch = '\'';
        }
    }
    return Apostrophe;
}

bool WcEndsWithIgnoringCase(const TLexiconCollator& C, const std::string& Word, const char* End) {
    // The ending must be given in lower case, since only the word is lowered. The strict "<"
    // refuses a word that is nothing but the ending, so at least one character of stem remains.
    const size_t L = std::strlen(End);
    return L < Word.size() && C.Lower(std::string_view(Word).substr(Word.size() - L)) == End;
}

// A compiled entry followed by corrections is a known misspelling.
bool WcHasCorrections(const TZlxData& Z, int32_t Index) {
    // An entry fills the bytes from its offset to the next one, so the table needs one offset more
    // than it has entries. A three-letter word with its closing zero takes 4 bytes: a span of 4
    // has no corrections, a longer one has.
    const uint32_t Start = Z.Offsets[size_t(Index)], End = Z.Offsets[size_t(Index) + 1];
    return Start + std::strlen(Z.EntryWord(uint32_t(Index))) + 1 < End;
}

// No lexicon entry can equal a text much longer than its longest entry (letter
// case and accents ignored, a few characters may fold into one another).
bool WcTooLong(const TSpellcheckLexicon& L, size_t Length) { return Length > 2 * L.MaxEntryLength() + 8; }

uint32_t WcLookupLanguage(uint32_t Lang) {
    // For French the option decides and the region of Lang is dropped: the result is 3084 or 1036
    // whatever French was passed. 3084 is what switches on the accent variants in
    // LookUpWithVariants. Without an AutoCorrect manager it is 1036.
    if (WcPrimary(Lang) != WcFrench) return Lang;
    TAutocorrectManager* M = AutocorrectManager();
    // "Accept unaccented UPPERCASE characters": the Canadian rules, where capitals lose their accents.
    return M && (M->GetLangOptions(WcFrench).Flags & 0x4) ? 3084 : 1036;
}

} // namespace

// Expects two texts already known to be equal apart from letter case. "Cat" and "CAT" fit the
// entry "cat"; "PARIS" fits "Paris", but "paris" does not. An entry such as "NATO" is neither all
// lower case nor capitalised, so only its exact spelling fits. A mixed word such as "cAT" fits
// nothing but itself.
bool IsCaseCompatible(const std::string& Word, const std::string& Form, uint32_t Language) {
    if (Word == Form) return true;
    const TWcCase K(Language);
    if (K.Mixed(Word)) return false;
    if (K.AllLower(Form)) return true;
    return K.Capitalised(Form) && (K.Capitalised(Word) || K.AllCaps(Word));
}

bool IsParenthesizedPluralEnding(std::string_view ParText, const TWordPosition& Pos, const std::string& Word,
                                 uint32_t Language) {
    // A byte is needed on both sides of the word for the two parentheses, so a word at the very
    // start or end of the paragraph is refused before the text is read there.
    if (Pos.Offset <= 0 || size_t(Pos.Offset) + size_t(Pos.Length) >= ParText.size()) return false;
    // In "book(s)" the word is the "s" at offset 5: offset 4 must hold "(" and offset 6 must hold
    // ")".
    if (ParText[size_t(Pos.Offset) - 1] != '(' || ParText[size_t(Pos.Offset + Pos.Length)] != ')') return false;
    std::string Lower = Word;
    for (char& Ch : Lower) Ch = char(std::tolower(uint8_t(Ch)));
    switch (WcPrimary(Language)) {
    case WcEnglish: return Lower == "s" || Lower == "es";
    case WcFrench: return Lower == "e" || Lower == "s";
    default: return false;
    }
}

// ---------------------------------------------------------------------------
// Lookup

bool TSpellchecker::IsForbidden(const std::string& Word) const {
    if (Word.empty()) return false;
    // A text lexicon forbids a word by an entry with a leading hyphen: the entry "-foo" forbids
    // "foo". A word that already starts with a hyphen is searched as it stands. CheckAndSuggest
    // asks this before any lookup, so the ban outweighs a lexicon that holds the word.
    const std::string Key = Word[0] == '-' ? Word : "-" + Word;
    for (size_t I = ActiveLexicons.size(); I-- > 0;) {
        const TSpellcheckLexicon* L = ActiveLexicons[I];
        if (L->Kind == lkText && !L->Words.empty() && !WcTooLong(*L, Key.size()) && L->Find(Key) >= 0) return true;
    }
    return false;
}

void TSpellchecker::RefreshAutocorrectReplacements() {
    TAutocorrectManager* M = AutocorrectManager();
    if (!M || !AutocorrectReplacements) return;
    const TAutocorrectLangOptions& O = M->GetLangOptions(Language);
    // This runs for every word that reaches the lookup, so the list is rebuilt only when the
    // generation of the pairs has changed since the last time.
    if (O.PairsGeneration == AutocorrectPairsSeen) return;
    AutocorrectPairsSeen = O.PairsGeneration;
    std::vector<std::string> Words;
    for (int32_t I = int32_t(O.Pairs.size()) - 1; I >= 0; --I) {
        // Only the typed side of a pair goes into the lexicon. The replacement is fetched from the
        // manager when LookUp meets the word.
        const TReplaceText_Pair P = O.GetPair(I);
        // Replacements that are rules (with "^" codes) say nothing about spelling.
        if (P.With.empty() || P.With.find(u'^') != WideString::npos || P.Replace.empty()) continue;
        Words.push_back(P.Replace);
    }
    AutocorrectReplacements->SetWords(std::move(Words));
}

// Walks the active lexicons in order and returns true at the first one that accepts the word. A
// lexicon that does not accept it has no veto; the search just goes on. Suggestions receives
// nothing here but AutoCorrect replacements, and with Counting it is the accepted spelling that is
// counted, not always the typed one.
bool TSpellchecker::LookUp(const std::string& Word, std::vector<std::string>* Suggestions, bool Counting,
                           uint32_t LookupLang) {
    if (Word.empty()) return false;
    // Without this flag an entry that equals the word apart from letter case is enough; with it
    // IsCaseCompatible must agree as well.
    const bool CaseSensitive = (Options.SpellcheckFlags2 & 0x20) != 0;
    for (TSpellcheckLexicon* L : ActiveLexicons) {
        // While Hunspell is in use, a compiled lexicon with no entries of its own stands for the
        // Hunspell dictionary. It has no longest entry to measure by, so the length test is not
        // applied to it.
        const bool HunspellLexicon = Hunspell && L->Kind == lkCompiled && L->Compiled.Count == 0;
        if (!HunspellLexicon && WcTooLong(*L, Word.size())) continue;
        if (L == AutocorrectReplacements.get()) {
            // Without a list to fill there is nothing to gain from this lexicon, since it can only
            // suggest.
            if (!Suggestions || L->Find(Word) < 0) continue;
            TAutocorrectManager* M = AutocorrectManager();
            if (!M) continue;
            const TAutocorrectLangOptions& O = M->GetLangOptions(Language);
            const TReplaceText_Pair P = O.GetPair(O.IndexOfReplace(Word));
            if (P.With.empty()) continue;
            std::string With = NormalizeQuotes(FromWide(P.With), LookupLang);
            const TWcCase K(LookupLang);
            // The replacement takes over the case of the typed word: with the pair "teh" to "the",
            // "TEH" offers "THE" and "Teh" offers "The". This is left out when the typed text is
            // the pair's own spelling, and when the two sides of the pair differ only in case,
            // because the case is then the correction itself.
            if (P.Replace != Word && K.C.Compare(P.Replace, With) != 0) {
                if (K.AllCaps(Word))
                    With = K.C.Upper(With);
                else if (K.Upper(uint8_t(Word[0])) && !With.empty())
                    With[0] = char(K.C.ToUpper(uint8_t(With[0])));
            }
            WcAddOnce(*Suggestions, With);
            continue;   // a typo AutoCorrect knows is never a correct word
        }
        if (L->Kind == lkText) {
            // The loop only goes forward, so it relies on Find giving the first of the equal
            // entries of a text lexicon.
            const int32_t First = L->Find(Word);
            if (First < 0) continue;
            // Several entries may equal the word apart from case, such as "polish" and "Polish".
            // All of them are tried before the lexicon is given up, since a later one may fit
            // where the first does not.
            for (int32_t I = First; I < L->Count() && L->Collator().Compare(L->EntryWord(I), Word) == 0; ++I) {
                const std::string Entry(L->EntryWord(I));
                if (CaseSensitive && !IsCaseCompatible(Word, Entry, LookupLang)) continue;
                if (Counting) CountZuzedIrudWord(Entry);
                return true;
            }
            continue;
        }
        if (HunspellLexicon) {
            // A dictionary that is not loaded is passed over like one that does not know the word.
            if (!HunspellHandle || !HunspellSpell(Word)) continue;
            if (Counting) {
                const TWcCase K(LookupLang);
                // Hunspell only says yes or no, so the spelling to count is found by asking again.
                // For "HOUSE." the dot goes if "HOUSE" is accepted, then "house" is counted if
                // that is accepted too. For "PARIS", where "paris" is refused, "Paris" is counted.
                // Mixed words are not lowered.
                std::string Form = Word;
                while (!Form.empty() && (Form.back() == '-' || Form.back() == '.')) Form.pop_back();
                if (Form.empty() || !HunspellSpell(Form)) Form = Word;
                const std::string Lower = K.C.Lower(Form);
                std::string Capital = Lower;
                if (!Capital.empty()) Capital[0] = char(K.C.ToUpper(uint8_t(Capital[0])));
                if (!K.AllLower(Form) && !K.Mixed(Form) && HunspellSpell(Lower))
                    Form = Lower;
                else if (Capital != Form && HunspellSpell(Capital))
                    Form = Capital;
                CountZuzedIrudWord(Form);
            }
            return true;
        }
        const int32_t Hit = L->Find(Word);
        if (Hit < 0) continue;
        // The search meets one of the entries equal ignoring case; its neighbours may be others.
        int32_t Low = Hit, High = Hit;
        while (Low > 0 && L->Collator().Compare(L->EntryWord(Low - 1), Word) == 0) --Low;
        while (High + 1 < L->Count() && L->Collator().Compare(L->EntryWord(High + 1), Word) == 0) ++High;
        for (int32_t I = Low; I <= High; ++I) {
            // An entry listed with its corrections does not make the word right, but a neighbour
            // equal apart from case still can.
            if (L->Compiled.Corrections && WcHasCorrections(L->Compiled, I)) continue;
            const std::string_view Entry = L->EntryWord(I);
            if (CaseSensitive && !IsCaseCompatible(Word, std::string(Entry), LookupLang)) continue;
            if (Counting) CountZuzedIrudWord(std::string(Entry));
            return true;
        }
    }
    return false;
}

bool TSpellchecker::LookUpWithVariants(const std::string& Word, std::vector<std::string>* Suggestions, bool Counting,
                                       uint32_t LookupLang) {
    // The word as typed comes first; the variants below cost further lookups and are built only
    // when it fails.
    if (LookUp(Word, Suggestions, Counting, LookupLang)) return true;
    const TWcCase K(LookupLang);
    // Swiss German writes "ss" where the lexicons have "ß".
    if ((LookupLang & 0xFFFF) == 2055) {
        // One variant is built, with each "ss" after the first character replaced: "Massstrasse"
        // becomes "Maßstraße". The search starts at 1 so that a leading "ss" stays. A spelling in
        // which only some of the pairs should change is not tried.
        std::string V = Word;
        bool Changed = false;
        for (size_t P = V.find("ss", 1); P != std::string::npos; P = V.find("ss", P + 1)) {
            V.replace(P, 2, 1, char(223));
            Changed = true;
        }
        if (Changed && LookUp(V, Suggestions, Counting, LookupLang)) return true;
    }
    // French (Canada): capitals may drop their accents.
    if ((LookupLang & 0xFFFF) == 3084 && !K.AllLower(Word)) {
        // Each row holds the plain vowel first and its accented forms after it, four in all, so
        // that two bits choose one.
        static const char* const Accents[5] = {"A\xC0\xC1\xC2", "E\xC8\xC9\xCA", "I\xCC\xCD\xCE", "O\xD2\xD3\xD4",
                                               "U\xD9\xDA\xDB"};
        std::vector<std::pair<size_t, const char*>> Slots;
        // At most four vowels take part, which limits the work to 4 * 4 * 4 * 4 - 1 = 255 further
        // lookups. Later vowels stay as typed.
        for (size_t I = 0; I < Word.size() && Slots.size() < 4; ++I) {
            const char* V = std::strchr("AEIOU", Word[I]);
            // The test of Word[I] is needed because strchr also finds the closing zero of its
            // text, which would give an index past the rows.
            if (V && Word[I]) Slots.push_back({I, Accents[V - "AEIOU"]});
        }
        const size_t Combinations = size_t(1) << (2 * Slots.size());
        // N holds two bits for each vowel, and 0 is the word itself, already looked up. For "ETE"
        // the slots are 0 and 2; N = 10 gives index 2 for both and so "ÉTÉ".
        for (size_t N = 1; N < Combinations; ++N) {
            std::string V = Word;
            for (size_t S = 0; S < Slots.size(); ++S) V[Slots[S].first] = Slots[S].second[(N >> (2 * S)) & 3];
            if (LookUp(V, Suggestions, Counting, LookupLang)) return true;
        }
    }
    // "McDONALD" for the entry "McDonald".
    for (const char* Prefix : {"Mc", "Mac"}) {
        const size_t L = std::strlen(Prefix);
        // The prefix must match in its exact case, so "MCDONALD" is not handled here. Words of up
        // to four characters are left out.
        if (Word.size() <= 4 || Word.size() <= L + 1 || Word.compare(0, L, Prefix) != 0) continue;
        const std::string Rest = Word.substr(L);
        if (!K.AllCaps(Rest)) continue;
        // "McDONALD" splits into "Mc" and "DONALD"; the first letter of the rest stays and the
        // others are lowered, which gives "McDonald".
        const std::string V = std::string(Prefix) + Rest[0] + K.C.Lower(Rest.substr(1));
        if (V != Word && LookUp(V, Suggestions, Counting, LookupLang)) return true;
    }
    return false;
}

// Words are counted only for the check of the pending word at its own position. Lookups of stems
// and phrases pass a null Pos and so count nothing.
bool TSpellchecker::ZuzedIrudCounting(const TWordPosition* Pos) const {
    const TPendingWordCheck& P = Manager.PendingWord;
    return ZuzedIrudCollectsWords && Pos && P.Checking && (!(EditFlagsOption() & 0x4000) || !P.PasswordProtected) &&
           *Pos == P.Pos;
}

// ---------------------------------------------------------------------------
// The check

void TSpellchecker::AddToChangeList(const std::string& Word, const std::string& Replacement) {
    if (!ChangeList) return;
    // Words and Replacements are parallel lists joined by index and must grow together. A word
    // added again gets its new replacement in the old place; the comparison is exact, including
    // case.
    auto& W = ChangeList->Words;
    const auto It = std::find(W.begin(), W.end(), Word);
    if (It != W.end()) {
        ChangeList->Replacements[size_t(It - W.begin())] = Replacement;
        return;
    }
    W.push_back(Word);
    ChangeList->Replacements.push_back(Replacement);
}

// The order of the steps is the order of authority: the change list, then the forbidden words,
// then the lexicons, then Roman numerals and "&". Suggestions are searched for only when all of
// these have failed, as that is the last step.
void TSpellchecker::CheckAndSuggest(const std::string& Word, const TWordPosition* Pos, uint8_t& Result,
                                    std::vector<std::string>* Suggestions, uint32_t LookupLang) {
    if (Suggestions) Suggestions->clear();
    if (ChangeList) {
        const auto& W = ChangeList->Words;
        const auto It = std::find(W.begin(), W.end(), Word);
        if (It != W.end()) {
            // This result is neither correct nor misspelt, and the only suggestion is the
            // replacement already chosen.
            Result = wcInChangeList;
            if (Suggestions) Suggestions->push_back(ChangeList->Replacements[size_t(It - W.begin())]);
            return;
        }
    }
    // A forbidden word returns with an empty suggestion list.
    if (IsForbidden(Word)) {
        Result = wcMisspelt;
        return;
    }
    RefreshAutocorrectReplacements();
    // The AutoCorrect typos join the lexicons for this one lookup only.
    struct TAppended {
        // The destructor takes the lexicon out again on every way out of the function, an
        // exception included. It lives to the end of CheckAndSuggest, so the lexicon is still in
        // the list while SuggestCorrections runs.
        std::vector<TSpellcheckLexicon*>& List;
        TSpellcheckLexicon* L;
        TAppended(std::vector<TSpellcheckLexicon*>& Active, TSpellcheckLexicon* Lexicon) : List(Active), L(Lexicon) {
            if (L) List.push_back(L);
        }
        ~TAppended() {
            // Removes the lexicon only while it is still the last one, so that no other lexicon is
            // dropped if the list was changed in between.
            if (L && !List.empty() && List.back() == L) List.pop_back();
        }
    } Appended(ActiveLexicons, AutocorrectReplacements && !AutocorrectReplacements->Words.empty()
                                   ? AutocorrectReplacements.get() : nullptr);
    Result = LookUpWithVariants(Word, Suggestions, ZuzedIrudCounting(Pos), LookupLang) ? wcCorrect : wcMisspelt;
    if (Result == wcMisspelt) {
        // "XIV" passes as 14. Only capitals qualify, and the value must not exceed 2500.
        const bool Roman = !Word.empty() && Word.find_first_not_of("CDILMVX") == std::string::npos &&
                           RomanToInt(Word, 2501) <= 2500;
        if (Roman || Word == "&") Result = wcCorrect;
    }
    // The flag keeps a check made from within the suggestion search from starting another search.
    // TEnd lowers it even if SuggestCorrections throws; otherwise no later word would get
    // suggestions.
    if (Result == wcMisspelt && Suggestions && !FSuggesting) {
        FSuggesting = true;
        struct TEnd {
            bool& Flag;
            ~TEnd() { Flag = false; }
        } End{FSuggesting};
        SuggestCorrections(Word, *Suggestions, LookupLang);
    }
}

// Checks one text without taking endings off. The tests that need no lexicon come first, so a word
// that the options ignore is not looked up.
uint8_t TSpellchecker::CheckLevel(const std::string& Word, const TWordPosition* Pos, bool UseCache,
                                  std::vector<std::string>* Suggestions, uint32_t Lang) {
    if (UseCache && !Word.empty()) {
        // The caches are split by the first byte of the word and kept sorted, as the binary search
        // requires. An empty word has no first byte and is kept out.
        const auto& Cache = WordCaches[uint8_t(Word[0])];
        if (std::binary_search(Cache.begin(), Cache.end(), Word)) return wcCorrect;
    }
    const uint16_t Flags = Options.SpellcheckFlags2;
    const TWcCase K(Lang);
    // Each flag lets a class of words through unchecked: 0x1 those that begin with a capital, 0x2
    // those in capitals, 0x4 those with digits and 0x8 those of mixed case.
    if ((Flags & 0x1) && !Word.empty() && K.Upper(uint8_t(Word[0]))) return wcCorrect;
    if ((Flags & 0x2) && K.AllCaps(Word)) return wcCorrect;
    // Holds whatever the options are: "12-3.4" is correct, and so is the empty word.
    if (Word.find_first_not_of("0123456789-.") == std::string::npos) return wcCorrect;
    if ((Flags & 0x4) && Word.find_first_of("0123456789") != std::string::npos) return wcCorrect;
    if ((Flags & 0x8) && K.Mixed(Word)) return wcCorrect;
    uint8_t Result = wcMisspelt;
    // The case tests above use the language as given; only the lookup gets the French variant
    // chosen by the option.
    CheckAndSuggest(Word, Pos, Result, Suggestions, WcLookupLanguage(Lang));
    return Result;
}

uint8_t TSpellchecker::CheckWord(const std::string& WordIn, const TWordPosition* Pos, bool UseCache,
                                 std::vector<std::string>* Suggestions, uint32_t Lang) {
    std::string Word = WordIn;
    // Normalising comes before both memories, so a word typed with different apostrophes or
    // hyphens has one key in them.
    const char Apostrophe = WcNormalize(Word, Lang);
    const uint16_t Primary = WcPrimary(Lang);
    // Reset for each word, as CheckWordUncached reads it later to decide whether the suggestions
    // get ligatures.
    Manager.LigaturesFolded = false;
    if ((Primary == WcEnglish || Primary == WcFrench) && TAutocorrectLangOptions::RemoveLigatures(Word))
        Manager.LigaturesFolded = true;
    // A word already found right (the first level of the full check would find it
    // in the same cache and return at once).
    if (UseCache && !Word.empty()) {
        const auto& Cache = WordCaches[uint8_t(Word[0])];
        if (std::binary_search(Cache.begin(), Cache.end(), Word)) return wcCorrect;
    }
    // A word already found misspelt under the same options and lexicons (while a
    // spelling session's change list is empty: a word in it is no longer misspelt).
    const bool Remembered = UseCache && !Suggestions && !Word.empty() && ChangeList && ChangeList->Words.empty();
    if (Remembered) {
        const uint64_t Lexicons = LexiconsFingerprint();
        // A changed option or lexicon could make any remembered word right, so the whole memory is
        // dropped, not single words.
        if (FMisspelt.Flags != Options.SpellcheckFlags2 || FMisspelt.Lexicons != Lexicons) {
            FMisspelt.Words.Clear();
            FMisspelt.Flags = Options.SpellcheckFlags2;
            FMisspelt.Lexicons = Lexicons;
        }
        if (FMisspelt.Words.Contains(Lang, Word)) return wcMisspelt;
    }
    const uint8_t Result = CheckWordUncached(Word, Apostrophe, Pos, UseCache, Suggestions, Lang);
    if (Remembered && Result == wcMisspelt) {
        // The limits are 262144 words and 16 MB of text. The second also keeps the offsets of the
        // slots within their 32 bits.
        if (FMisspelt.Words.Size() >= WcMaxMisspeltRemembered || FMisspelt.Words.TextSize() + Word.size() > WcMaxMisspeltText)
            FMisspelt.Words.Clear();
        FMisspelt.Words.Insert(Lang, Word);
    }
    return Result;
}

// ---------------------------------------------------------------------------
// The memory of misspelt words

namespace {

uint64_t WcMisspeltHash(uint32_t Lang, std::string_view Word) {
    // The language is mixed in, so the same word in two languages normally starts at different
    // slots. The shifts and the product carry the upper bits down to the lower ones, which alone
    // choose the slot.
    uint64_t H = std::hash<std::string_view>{}(Word) ^ (uint64_t(Lang) * 0x9E3779B97F4A7C15ull);
    H ^= H >> 33;
    H *= 0xFF51AFD7ED558CCDull;
    H ^= H >> 33;
    // 0 marks a free slot, so no word may have it as its hash.
    return H ? H : 1;
}

} // namespace

bool TSpellchecker::TMisspeltWords::Holds(const TSlot& S, uint64_t Hash, uint32_t Lang, std::string_view Word) const {
    // A slot's text is the four bytes of the language followed by the word: "teh" has Length 7.
    // The hash and length are compared first, which spares most comparisons of text and keeps
    // memcmp inside the stored piece.
    return S.Hash == Hash && S.Length == Word.size() + sizeof Lang && std::memcmp(Text.data() + S.Offset, &Lang, sizeof Lang) == 0 &&
           std::memcmp(Text.data() + S.Offset + sizeof Lang, Word.data(), Word.size()) == 0;
}

// Returns the slot of the word or the free slot where it would go. The mask needs a slot count
// that is a power of two, and the loop ends only because Insert keeps at least half of the slots
// free. It must not be called on an empty table.
size_t TSpellchecker::TMisspeltWords::Find(uint64_t Hash, uint32_t Lang, std::string_view Word) const {
    const size_t Mask = Slots.size() - 1;
    for (size_t I = size_t(Hash) & Mask;; I = (I + 1) & Mask) {
        const TSlot& S = Slots[I];
        if (S.Hash == 0 || Holds(S, Hash, Lang, Word)) return I;
    }
}

bool TSpellchecker::TMisspeltWords::Contains(uint32_t Lang, std::string_view Word) const {
    // Before the first Insert there are no slots at all, and Find would have nothing to read.
    if (Count == 0) return false;
    const uint64_t Hash = WcMisspeltHash(Lang, Word);
    // Recent holds slot numbers as hints and may be out of date after growth or Clear. That does
    // no harm, because Holds compares the slot's content before the hint is believed.
    for (uint32_t I : Recent)
        if (I < Slots.size() && Holds(Slots[I], Hash, Lang, Word)) return true;
    const size_t I = Find(Hash, Lang, Word);
    if (Slots[I].Hash == 0) return false;
    Recent[RecentNext++ % Recent.size()] = uint32_t(I);
    return true;
}

void TSpellchecker::TMisspeltWords::Insert(uint32_t Lang, std::string_view Word) {
    // Growth comes before the search, since it moves the slots. An empty table gets 1024 slots;
    // the 513th word doubles them to 2048, as 513 * 2 exceeds 1024.
    if ((Count + 1) * 2 > Slots.size()) {
        std::vector<TSlot> Old(std::max<size_t>(1024, Slots.size() * 2));
        Old.swap(Slots);
        const size_t Mask = Slots.size() - 1;
        for (const TSlot& S : Old) {
            if (S.Hash == 0) continue;
            // The stored hash is enough to place a slot anew; the words are known to differ, so no
            // text is compared.
            size_t I = size_t(S.Hash) & Mask;
            while (Slots[I].Hash != 0) I = (I + 1) & Mask;
            Slots[I] = S;
        }
    }
    const uint64_t Hash = WcMisspeltHash(Lang, Word);
    const size_t I = Find(Hash, Lang, Word);
    TSlot& S = Slots[I];
    // The word is already held, and adding its text again would only waste space.
    if (S.Hash != 0) return;
    Recent[RecentNext++ % Recent.size()] = uint32_t(I);
    S.Hash = Hash;
    // The offset must be taken before the text is appended.
    S.Offset = uint32_t(Text.size());
    S.Length = uint32_t(Word.size() + sizeof Lang);
    Text.append(reinterpret_cast<const char*>(&Lang), sizeof Lang);
    Text.append(Word);
    ++Count;
}

void TSpellchecker::TMisspeltWords::Clear() {
    if (Count == 0) return;
    // The slot array keeps its size, so filling it again needs no growth up to the same number of
    // words.
    std::fill(Slots.begin(), Slots.end(), TSlot{});
    Text.clear();
    Count = 0;
}

uint8_t TSpellchecker::CheckWordUncached(const std::string& Word, char Apostrophe, const TWordPosition* Pos,
                                         bool UseCache, std::vector<std::string>* Suggestions, uint32_t Lang) {
    const uint16_t Primary = WcPrimary(Lang);
    // Only a real caller's list is adjusted to the typed text; the scratch list of GetProperForm
    // is not.
    const bool CallerList = Suggestions && !WcIsScratch(Suggestions);
    const TLexiconCollator& C = TLexiconCollator::Of(Lang);
    const TWcCase K(Lang);

    // Possessives and contractions, stem after stem ("John's" -> "John"), as a loop:
    // each level's result is its stem's, adjusted on the way back out.
    struct TLevel {
        size_t Length;        // of the level's word: a prefix of Word
        const char* Ending;   // the table's form
    };
    std::vector<TLevel> Levels;
    std::string Current = Word;
    const TWordPosition* CurrentPos = Pos;
    // The whole word is tried first, so an entry that itself contains an apostrophe is found
    // before any ending is cut.
    uint8_t Result = CheckLevel(Current, CurrentPos, UseCache, Suggestions, Lang);
    // Real words carry one or two such endings ("John's", "who'd've"); a text of
    // endless "'s" stops after a few, so its cost stays linear in its length.
    constexpr size_t MaxEndings = 8;
    // "who'd've" loses "'ve" and then "'d", which leaves "who" and the levels 8 and 5. The loop
    // stops at the first correct stem or when no ending is left.
    while (Result != wcCorrect && (Primary == WcEnglish || Primary == WcDutch) && Levels.size() < MaxEndings) {
        // A bare final apostrophe is an ending only in English, as in "dogs'". "O'" is excepted,
        // so that it does not pass on the strength of "O".
        if (!Current.empty() && Current.back() == '\'' &&
            (Primary != WcEnglish || C.Upper(std::string_view(Current).substr(0, Current.size() - 1)) == "O"))
            break;
        static const char* const Endings[] = {"'", "'d", "'ll", "'re", "'s", "'ve"};
        const char* Found = nullptr;
        for (const char* E : Endings) {
            if (Primary == WcDutch && std::strcmp(E, "'s") != 0) continue;
            if (WcEndsWithIgnoringCase(C, Current, E)) {
                Found = E;
                break;
            }
        }
        if (!Found) break;
        Levels.push_back({Current.size(), Found});
        Current.resize(Current.size() - std::strlen(Found));
        // A stem is not the word at that position, so it must not be counted as such.
        CurrentPos = nullptr;
        Result = CheckLevel(Current, CurrentPos, UseCache, Suggestions, Lang);
    }
    auto Remember = [&](const std::string& W) {
        if (!UseCache || W.empty()) return;
        auto& Cache = WordCaches[uint8_t(W[0])];
        // Inserting at the lower bound keeps the cache sorted and free of duplicates, which the
        // binary searches in CheckWord and CheckLevel depend on.
        auto It = std::lower_bound(Cache.begin(), Cache.end(), W);
        if (It == Cache.end() || *It != W) Cache.insert(It, W);
    };
    if (Result == wcCorrect) Remember(Current);
    // Goes from the innermost ending outwards, so each level sees the result and the suggestions
    // its stem ended with.
    for (size_t I = Levels.size(); I-- > 0;) {
        const TLevel& L = Levels[I];
        const std::string LevelWord = Word.substr(0, L.Length);
        const size_t EndLength = std::strlen(L.Ending);
        const std::string Stem = LevelWord.substr(0, L.Length - EndLength);
        const std::string Typed = LevelWord.substr(Stem.size() + 1);   // the ending after its apostrophe
        // The length test excludes the bare apostrophe: what follows it is empty, and an empty
        // text counts as all capitals. "CAT'S" passes because its stem is in capitals too.
        if (Result == wcCorrect && EndLength > 1 && !K.AllCaps(Stem) && K.AllCaps(Typed)) {
            // "cat'S": the stem is right, the ending's case is not.
            Result = wcMisspelt;
            if (CallerList) Suggestions->insert(Suggestions->begin(), Stem + "'" + std::string(L.Ending + 1));
        } else if (Result != wcCorrect && CallerList) {
            const bool CapsEnding = K.AllCaps(Typed);
            const std::string Own = LevelWord.substr(Stem.size());
            // The suggestions so far are for the stem and get the ending as typed: "John" for
            // "Jhon's" becomes "John's". An ending in capitals is lowered unless the suggestion is
            // in capitals itself, so "Jhon'S" also gives "John's".
            for (std::string& S : *Suggestions) S += CapsEnding && !K.AllCaps(S) ? C.Lower(Own) : Own;
        }
        if (Result == wcCorrect) Remember(LevelWord);
    }
    if (Result != wcCorrect && CallerList) {
        TAutocorrectManager* M = AutocorrectManager();
        // The lexicons were searched with ligatures taken apart, so the suggestions get them back
        // where the word had some, and in French in any case.
        if (M && (Primary == WcFrench || Manager.LigaturesFolded)) {
            const TAutocorrectLangOptions& O = M->GetLangOptions(Lang);
            for (std::string& S : *Suggestions) S = O.ApplyLigatures(S);
        }
        if (Apostrophe != '\'')
            for (std::string& S : *Suggestions) std::replace(S.begin(), S.end(), '\'', Apostrophe);
    }
    return Result;
}

// ---------------------------------------------------------------------------
// Phrases and parenthesised plurals

uint8_t TSpellchecker::CheckWordInContext(TDoc& Doc, const TWordPosition& Pos, uint32_t Lang,
                                          std::vector<std::string>* Suggestions, const std::string& WordText) {
    // Answers only whether the word is right together with its neighbours. The word alone is not
    // tried, and wcMisspelt here means that no phrase was found.
    TPar* Par = Doc.Par(Pos.Par);
    if (!Par || Pos.Offset < 0 || Pos.Offset + Pos.Length > Par->Length()) return wcMisspelt;
    // Background checking reads every paragraph: none is given a copy of its codes.
    std::string Codes;
    // The view may refer to Codes, which must therefore live as long as Text is used.
    const std::string_view Text = ParTextCodes(*Par, Codes);
    std::string Word = WordText;
    WcNormalize(Word, Lang);
    if (Word.empty()) return wcMisspelt;
    // Hyphens join the words of a phrase here; the table is a copy, never the program's.
    TCharClass Separators = WordSeparators;
    Separators.Remove('-');
    Separators.Remove(12);
    auto IsSpace = [](uint8_t B) { return B == 32 || B == 11 || (B >= 18 && B <= 20); };
    // The number of neighbours gathered on each side, at most 11, which bounds the combinations
    // tried below.
    const int32_t N = std::clamp(LongestPhrase, 0, 11);
    const uint32_t LookupLang = WcLookupLanguage(Lang);

    // Moves O past spaces and then over one word, leaving out the skip codes inside it. An empty
    // result means that the text ended or another separator came next, and the gathering stops
    // there. A word may reach 256 characters, one over the limit, so that the length tests later
    // refuse it.
    auto TakeWord = [&](int32_t& O, bool Backwards) {
        std::string W;
        if (Backwards) {
            while (O > 0 && IsSpace(uint8_t(Text[size_t(O) - 1]))) --O;
            while (O > 0 && W.size() <= WcMaxPhraseLength) {
                const uint8_t B = uint8_t(Text[size_t(O) - 1]);
                if (SpellSkipCodes.Contains(B)) {
                    --O;
                    continue;
                }
                if (Separators.Contains(B)) break;
                W.insert(W.begin(), char(B));
                --O;
            }
        } else {
            while (O < int32_t(Text.size()) && IsSpace(uint8_t(Text[size_t(O)]))) ++O;
            while (O < int32_t(Text.size()) && W.size() <= WcMaxPhraseLength) {
                const uint8_t B = uint8_t(Text[size_t(O)]);
                if (SpellSkipCodes.Contains(B)) {
                    ++O;
                    continue;
                }
                if (Separators.Contains(B)) break;
                W += char(B);
                ++O;
            }
        }
        WcNormalize(W, Lang);
        return W;
    };
    std::vector<std::string> Before, After;
    for (int32_t O = Pos.Offset; int32_t(Before.size()) < N;) {
        std::string W = TakeWord(O, true);
        if (W.empty()) break;
        // The nearest neighbour comes first in both lists, so Before runs against the order of the
        // text.
        Before.push_back(std::move(W));
    }
    for (int32_t O = Pos.Offset + Pos.Length; int32_t(After.size()) < N;) {
        std::string W = TakeWord(O, false);
        if (W.empty()) break;
        After.push_back(std::move(W));
    }
    // Words joined by single spaces; a one-character quote clings to its neighbour.
    auto IsQuoteWord = [](const std::string& W) { return W.size() == 1 && WcIsQuoteChar(uint8_t(W[0])); };
    // The pieces "rock", "'", "n", "'", "roll" become "rock'n'roll". Last points at the caller's
    // strings, so these must not move while a phrase is being built.
    auto Join = [&IsQuoteWord](std::string& Out, const std::string*& Last, const std::string& W) {
        if (Last && !IsQuoteWord(*Last) && !IsQuoteWord(W)) Out += ' ';
        Out += W;
        Last = &W;
    };
    const bool English = WcPrimary(Lang) == WcEnglish;
    uint8_t Result = wcMisspelt;
    // Phrases with spaces are looked up only when a lexicon can hold one (the
    // typos of AutoCorrect never make a text correct).
    const bool PhraseLexicons = std::any_of(ActiveLexicons.begin(), ActiveLexicons.end(), [this](const TSpellcheckLexicon* L) {
        // What Hunspell can hold is not known here, so it counts as able to hold phrases.
        return (Hunspell && L->Kind == lkCompiled && L->Compiled.Count == 0) || L->HoldsPhrases();
    });
    auto Correct = [&](const std::string& Phrase) {
        if (Phrase.empty() || Phrase.size() > WcMaxPhraseLength) return false;
        if (!PhraseLexicons && Phrase.find(' ') != std::string::npos) return false;
        uint8_t R = wcMisspelt;
        // No position and no list are passed: a phrase is not counted, gets no suggestions and is
        // not compared with the AutoCorrect typos.
        CheckAndSuggest(Phrase, nullptr, R, nullptr, LookupLang);
        if (R == wcCorrect) return true;
        if (English && Phrase.find('\'') != std::string::npos) {
            std::string Stripped = Phrase;
            // An English phrase with an apostrophe gets a second try in the form
            // NormalizeSpellWord gives it, if that differs.
            NormalizeSpellWord(Stripped, Lang, true);
            if (Stripped != Phrase) {
                CheckAndSuggest(Stripped, nullptr, R, nullptr, LookupLang);
                return R == wcCorrect;
            }
        }
        return false;
    };
    // Without a lexicon that holds phrases only texts joined without a space can be
    // right; the word and its neighbours are joined by spaces unless one of them is
    // a quote, and every candidate text holds such a join: none can be right.
    const bool NoCandidate = !PhraseLexicons && !IsQuoteWord(Word) && (Before.empty() || !IsQuoteWord(Before[0])) &&
                             (After.empty() || !IsQuoteWord(After[0]));
    for (size_t I = 0; !NoCandidate && I <= Before.size() && Result != wcCorrect; ++I) {
        for (size_t J = 0; J <= After.size() && Result != wcCorrect; ++J) {
            if (I == 0 && J == 0) continue;
            std::string Phrase;
            const std::string* Last = nullptr;
            // Counts down because Before begins with the nearest word, while the phrase needs the
            // farthest one first.
            for (size_t K = I; K-- > 0;) Join(Phrase, Last, Before[K]);
            const size_t PreLength = Phrase.size();
            Join(Phrase, Last, Word);
            const size_t PostStart = Phrase.size();
            for (size_t K = 0; K < J; ++K) Join(Phrase, Last, After[K]);
            if (Phrase.size() > WcMaxPhraseLength) continue;
            // Leading pieces of the preceding part and trailing pieces of the
            // following part may be cut at their hyphens ("well-ad hoc").
            std::vector<size_t> Heads{0}, Tails{Phrase.size()};
            // Only hyphens before PreLength count, so the checked word itself is never cut. In
            // "well-ad hoc" PreLength is 7 and the hyphen is at 4: Heads becomes 0 and 5, and the
            // piece from 5 is "ad hoc".
            for (size_t P = 0; P < PreLength && int32_t(Heads.size()) <= N; ++P)
                if (Phrase[P] == '-') Heads.push_back(P + 1);
            for (size_t P = Phrase.size(); P-- > PostStart && int32_t(Tails.size()) <= N;)
                if (Phrase[P] == '-') Tails.push_back(P);
            for (size_t A : Heads) {
                for (size_t B : Tails) {
                    if (B <= A) continue;
                    if (Correct(Phrase.substr(A, B - A))) {
                        Result = wcCorrect;
                        break;
                    }
                }
                if (Result == wcCorrect) break;
            }
        }
    }
    // "book(s)" and "box(es)".
    if (Result != wcCorrect && English && IsParenthesizedPluralEnding(Text, Pos, Word, Lang) && Pos.Offset >= 2) {
        // O starts at the "(", and the stem is read backwards from there. For "book(s)" the offset
        // is 5, the stem "book" and the text checked "books". Offset 2 is the least that leaves
        // room for a stem character.
        int32_t O = Pos.Offset - 1;
        std::string Stem;
        while (O > 0 && !Separators.Contains(uint8_t(Text[size_t(O) - 1])) && Stem.size() <= WcMaxPhraseLength) {
            Stem.insert(Stem.begin(), Text[size_t(O) - 1]);
            --O;
        }
        WcNormalize(Stem, Lang);
        if (!Stem.empty() && Stem.size() <= WcMaxPhraseLength) {
            if (CheckWord(Stem + Word, nullptr, true, nullptr, Lang) == wcCorrect) {
                Result = wcCorrect;
            } else if (Suggestions) {
                std::string Other;
                // The other plural ending is offered when it makes a correct word: "box(s)" fails
                // as "boxs", but "boxes" is right and "es" is suggested. "book(es)" gets "s". The
                // suggestion replaces only the text between the parentheses.
                if (Word.size() == 1) Other = Word == "S" ? "ES" : "es";
                else Other = Word.substr(1);
                if (CheckWord(Stem + Other, nullptr, true, nullptr, Lang) == wcCorrect) *Suggestions = {Other};
            }
        }
    }
    return Result;
}

// ---------------------------------------------------------------------------
// Proper form

std::string TSpellchecker::GetProperForm(const std::string& Word) {
    // A change of the counter may alter any answer, so the whole cache is dropped.
    if (ProperFormGeneration != Manager.ChangeCounter) {
        ProperFormCache.clear();
        ProperFormGeneration = Manager.ChangeCounter;
    }
    const TLexiconCollator& C = TLexiconCollator::Of(Language);
    // The cache is sorted by the collator, which ignores case, so "The" and "the" share one entry.
    auto It = std::lower_bound(ProperFormCache.begin(), ProperFormCache.end(), Word,
                               [&C](const std::pair<std::string, bool>& E, const std::string& W) { return C.Compare(E.first, W) < 0; });
    if (It != ProperFormCache.end() && C.Compare(It->first, Word) == 0) {
        // The flag is true for a word that nothing recognised. A recognised form is returned
        // however the word was typed.
        if (!It->second || It->first == Word) return It->first;
        const TWcCase K(Language);
        auto Capitals = [&K](const std::string& S) {
            return std::count_if(S.begin(), S.end(), [&K](char Ch) { return K.Upper(uint8_t(Ch)); });
        };
        // For an unknown word the spelling with the fewest capitals met so far wins: after
        // "XYZZY", "Xyzzy" has 1 capital against 5 and replaces it. The two are equal to the
        // collator, so the order of the cache is kept.
        if (Capitals(Word) < Capitals(It->first)) It->first = Word;
        return It->first;
    }
    const std::string Lower = C.Lower(Word);
    std::vector<std::string>& Scratch = SpellcheckGlobals().Suggestions;
    std::string Form;
    bool Uncertain = false;
    // The lower-case form is preferred whenever the check accepts it. A failed check leaves its
    // suggestions in the scratch list, where the first may be the same word in other letter case.
    if (CheckWord(Lower, nullptr, true, &Scratch, Language) == wcCorrect) {
        Form = Lower;
    } else if (!Scratch.empty() && C.Compare(Scratch[0], Lower) == 0) {
        Form = Scratch[0];
    } else {
        // The lexicons' own spelling of a word that differs only in letter case: what
        // the suggestion search offers first for such a word.
        for (TSpellcheckLexicon* L : ActiveLexicons) {
            // The AutoCorrect lexicon holds typos, whose spelling must not be taken as proper.
            if (L == AutocorrectReplacements.get() || L->Count() == 0) continue;
            const int32_t Hit = L->Find(Lower);
            if (Hit < 0 || (L->Kind == lkCompiled && L->Compiled.Corrections && WcHasCorrections(L->Compiled, Hit)))
                continue;
            Form = std::string(L->EntryWord(Hit));
            break;
        }
        if (Form.empty() && Hunspell && HunspellHandle) {
            std::string Capital = Lower;
            if (!Capital.empty()) Capital[0] = char(C.ToUpper(uint8_t(Capital[0])));
            // Hunspell gives no spelling back, so likely ones are put to it: for "nato" first
            // "Nato", then "NATO".
            if (HunspellSpell(Capital)) Form = Capital;
            else if (HunspellSpell(C.Upper(Lower))) Form = C.Upper(Lower);
        }
        if (Form.empty()) {
            Form = Word;
            // The typed spelling stands in for the unknown one, and the mark lets a later call
            // replace it.
            Uncertain = true;
        }
    }
    Scratch.clear();
    // The place is searched again for Form, since that is the key stored; inserting it elsewhere
    // would break the order.
    It = std::lower_bound(ProperFormCache.begin(), ProperFormCache.end(), Form,
                          [&C](const std::pair<std::string, bool>& E, const std::string& W) { return C.Compare(E.first, W) < 0; });
    ProperFormCache.insert(It, {Form, Uncertain});
    return Form;
}

} // namespace qv
