/*
 * Holds the autocorrect settings of each language and supplies them to the editor, the
 * spellchecker and the options store. A language object overlays its built-in lists with stored
 * additions and removals, and Save writes just these differences back. Exceptions and pairs are
 * kept in the order of the language's collator, because lookups by word or replace text are binary
 * searches; a change to Pairs must be followed by RebuildPairIndex. The manager makes language
 * objects on first request, and ConnectAutocorrect installs callbacks that look the manager up on
 * each call.
 */
#include "proofing/Autocorrect.h"

#include "document/EditEntry.h"
#include "document/Editing.h"
#include "document/Services.h"
#include "foundation/Constants.h"
#include "foundation/Locale.h"
#include "foundation/NumberWords.h"
#include "foundation/Options.h"
#include "foundation/Settings.h"
#include "foundation/Utils.h"
#include "proofing/AutocorrectEngine.h"
#include "proofing/LexiconCompare.h"
#include "proofing/SpellcheckManager.h"
#include "proofing/WordLists.h"
#include "platform/Locale.h"
#include "platform/SafeFile.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <fstream>
#include <sstream>
#include <set>

namespace qv {

// A row has a primary language id, the number of its captions and the captions, with null in the
// unused slots. The constructor finds its row by Lang and keeps the position in ExtraIndex.
// Captions are Windows-1252 bytes, so \xE6 is the ae ligature and \xBA the masculine ordinal sign.
const std::array<TAutocorrectExtraLang, 2> AutocorrectExtraLangs = {{
    {12, 3,
     {"Replace \"ae\" with \"\xE6\", \"oe\" with \"\x9C\"", "Separate thousands with spaces",
      "Accept unaccented UPPERCASE characters (EDITION)"}},
    {10, 1, {"Replace \"a\" and \"o\" in ordinals with \"\xAA\" and \"\xBA\" (\"1o\" >> \"1\xBA\")", nullptr, nullptr}},
}};

namespace {

// Windows primary language ids, the low ten bits of a full id, which is the form Lang holds.
constexpr uint32_t LangFrenchId = 12, LangGermanId = 7, LangEnglishId = 9;

// Adds the default sublanguage to a primary id: French 12 (0x0C) becomes 0x40C.
const TLexiconCollator& CollatorOf(uint32_t Lang) { return TLexiconCollator::Of(Lang | 0x400); }

// An entry is the replace text, a tab and the replacement; without a tab the whole entry counts as
// replace text.
std::string ReplaceTextOf(const std::string& Entry) {
    const size_t Tab = Entry.find('\t');
    return Tab == std::string::npos ? Entry : Entry.substr(0, Tab);
}

// Pairs: by replace text ignoring case, then with case, then the whole entry, so
// that the pairs of one replace text in different case stand side by side.
struct TPairLess {
    const TLexiconCollator& C;
    bool operator()(const std::string& A, const std::string& B) const {
        const std::string RA = ReplaceTextOf(A), RB = ReplaceTextOf(B);
        // Compare has to decide first, because IndexOfReplace searches with it and needs this same
        // order.
        if (int R = C.Compare(RA, RB)) return R < 0;
        if (int R = C.CompareWithCase(RA, RB)) return R < 0;
        return A < B;
    }
};
struct TWordLess {
    const TLexiconCollator& C;
    bool operator()(const std::string& A, const std::string& B) const { return C.Less(A, B); }
};

// Sorted must be in the order of C.Compare, otherwise the search can miss a word that is there.
// lower_bound gives the first entry not below Word, which still has to be tested for equality.
bool ContainsIgnoringCase(const std::vector<std::string>& Sorted, const std::string& Word, const TLexiconCollator& C) {
    auto It = std::lower_bound(Sorted.begin(), Sorted.end(), Word,
                               [&C](const std::string& E, const std::string& W) { return C.Compare(E, W) < 0; });
    return It != Sorted.end() && C.Compare(*It, Word) == 0;
}

// Only pairs fall back to the _Def list when the language has none of its own; an exception list
// may stay empty. Pairs get the same marking as those from the settings, since pairs are compared
// byte for byte.
std::vector<std::string> BuiltinList(const std::string& Kind, uint32_t Lang, bool Pairs) {
    std::vector<std::string> List = LoadTxtList(Kind + "_" + std::to_string(Lang));
    if (List.empty() && Pairs) List = LoadTxtList(Kind + "_Def");
    ExpandPackedList(List);
    if (Pairs) {
        const int32_t CodePage = GetLocaleCodePage(Lang | 0x400);
        for (std::string& E : List) E = MarkReplacementText(E, CodePage);
    }
    List.erase(std::remove(List.begin(), List.end(), std::string()), List.end());
    return List;
}

// Equality of list entries: exact for pairs, letter case ignored for exceptions.
bool SameEntry(const std::string& A, const std::string& B, bool Pairs, const TLexiconCollator& C) {
    return Pairs ? A == B : C.Compare(A, B) == 0;
}

void SortList(std::vector<std::string>& List, bool Pairs, const TLexiconCollator& C) {
    if (Pairs)
        std::stable_sort(List.begin(), List.end(), TPairLess{C});
    else
        std::stable_sort(List.begin(), List.end(), TWordLess{C});
}

// Pairs are searched one by one for an exact match, so their order does not matter; a word list is
// searched by halves and must be sorted.
bool InList(const std::vector<std::string>& List, const std::string& Entry, bool Pairs, const TLexiconCollator& C) {
    if (Pairs) return std::find(List.begin(), List.end(), Entry) != List.end();
    return ContainsIgnoringCase(List, Entry, C);
}

// The list of the settings' additions and removals over the built-in list.
std::vector<std::string> LoadList(TSettingsStorage* S, const std::string& Name, const std::string& Kind, uint32_t Lang,
                                  bool Pairs) {
    // Without a store both difference lists stay empty and only built-in entries remain.
    const TLexiconCollator& C = CollatorOf(Lang);
    std::vector<std::string> Added, Removed;
    if (S) {
        Added = SplitBarList(S->ReadLongString(Name, ""));
        Removed = SplitBarList(S->ReadLongString(Name + "_Rmv", ""));
    }
    if (Pairs) {
        const int32_t CodePage = GetLocaleCodePage(Lang | 0x400);
        for (std::string& E : Added) E = MarkReplacementText(E, CodePage);
        for (std::string& E : Removed) E = MarkReplacementText(E, CodePage);
    }
    SortList(Added, Pairs, C);
    SortList(Removed, Pairs, C);
    Added.erase(Added.begin(), std::find_if(Added.begin(), Added.end(), [](const std::string& E) { return !E.empty(); }));
    std::vector<std::string> List = Added;
    for (const std::string& E : BuiltinList(Kind, Lang, Pairs))
        if (!InList(Removed, E, Pairs, C) && !InList(List, E, Pairs, C)) List.push_back(E);
    SortList(List, Pairs, C);
    return List;
}

// Stores only the difference from the built-in list. A changed pair is stored in two places: if
// the built-in pair turns teh into "the" and the user makes it "ten", the new entry goes under
// Name and the old one under Name_Rmv, as the two differ in their bytes. A list equal to the
// built-in one writes two empty values.
void SaveList(TSettingsStorage& S, const std::vector<std::string>& List, const std::string& Name,
              const std::string& Kind, uint32_t Lang, bool Pairs) {
    const TLexiconCollator& C = CollatorOf(Lang);
    std::vector<std::string> Builtin = BuiltinList(Kind, Lang, Pairs);
    SortList(Builtin, Pairs, C);
    std::vector<std::string> Added, Removed;
    for (const std::string& E : List)
        if (!InList(Builtin, E, Pairs, C)) Added.push_back(E);
    for (const std::string& E : Builtin)
        if (!std::any_of(List.begin(), List.end(), [&](const std::string& L) { return SameEntry(L, E, Pairs, C); }))
            Removed.push_back(E);
    S.WriteLongString(Name, JoinBarList(Added));
    S.WriteLongString(Name + "_Rmv", JoinBarList(Removed));
}

// strchr also finds the closing zero of its string, hence the test for 0. Small letters do not
// count as Roman.
bool IsRomanLetter(char Ch) { return std::strchr("CDILMVX", Ch) != nullptr && Ch != 0; }

// A word split into its number part (decimal digits; a Roman numeral is given as
// its value) and its ending.
struct TOrdinalSplit {
    std::string Number, Ending;
    bool Roman = false;
    int32_t Value = 0;
    size_t NumberLength = 0;   // in the word
};

// Splits "21st" into Number 21 and Ending st, and with AllowRoman "XIXe" into Value 19, Number 19,
// NumberLength 3 and Ending e. A word without a number or without an ending fails, so "MIX" is not
// taken for a numeral. On failure Out may be partly filled.
bool SplitOrdinal(const std::string& Word, bool AllowRoman, TOrdinalSplit& Out) {
    size_t N = 0;
    if (AllowRoman && !Word.empty() && IsRomanLetter(Word[0])) {
        while (N < Word.size() && IsRomanLetter(Word[N])) ++N;
        if (N == Word.size()) return false;
        Out.Roman = true;
        Out.Value = RomanToInt(Word.substr(0, N), -1);
        if (Out.Value <= 0) return false;
        Out.Number = std::to_string(Out.Value);
    } else {
        while (N < Word.size() && Word[N] >= '0' && Word[N] <= '9') ++N;
        Out.Number = Word.substr(0, N);
    }
    Out.NumberLength = N;
    Out.Ending = Word.substr(N);
    return !Out.Number.empty() && !Out.Ending.empty();
}

} // namespace

// ---------------------------------------------------------------------------
// Spacing sets

void TAutocorrectLangOptions::DefaultSpacingSets(uint32_t LangId, std::array<uint8_t, 256>& Left,
                                                 std::array<uint8_t, 256>& Right) {
    TSpacingOptions D;
    DefaultSpacingOptions(uint16_t(LangId & 0x3FF), D);
    for (int C = 0; C < 256; ++C) {
        Left[C] = D.SepL[C] ? 1 : 0;
        Right[C] = D.SepR[C] ? 1 : 0;
    }
}

// In a set, 13 and 14 stand for the em and en dash, written here as their Windows-1252 bytes 151
// and 150. Other codes up to 32 are left out of the text; SpacingSetFromText takes them from the
// defaults.
std::string TAutocorrectLangOptions::SpacingSetToText(const std::array<uint8_t, 256>& Set) {
    std::string Text;
    for (int C = 0; C < 256; ++C) {
        if (!Set[C]) continue;
        if (C == 13)
            Text += char(151);
        else if (C == 14)
            Text += char(150);
        else if (C >= 33)
            Text += char(C);
    }
    return Text;
}

void TAutocorrectLangOptions::SpacingSetFromText(const std::string& Text, const std::array<uint8_t, 256>& Defaults,
                                                 std::array<uint8_t, 256>& Set) {
    // A lone zero byte is the default that the constructor passes to ReadString, so it means that
    // no value is stored. This keeps a missing value apart from a stored set without any
    // characters.
    if (Text == std::string(1, '\0')) {
        Set = Defaults;
        return;
    }
    Set.fill(0);
    // The space is never written either, so it keeps its default like the
    // control codes: otherwise a save and a reload would change it.
    for (int C = 0; C <= 32; ++C)
        if (C != 13 && C != 14) Set[C] = Defaults[C];
    for (char Ch : Text) {
        uint8_t C = uint8_t(Ch);
        if (C == 151) C = 13;
        else if (C == 150) C = 14;
        // Characters that are not word separators are ignored, so a stored text cannot bring
        // letters into the set.
        if (WordSeparators.Contains(C)) Set[C] = 1;
    }
}

// ---------------------------------------------------------------------------
// TAutocorrectLangOptions

TAutocorrectLangOptions::TAutocorrectLangOptions(uint32_t LangId, TSettingsStorage* S) {
    Lang = LangId & 0x3FF;
    FirstPairIndex.fill(NoPairIndex);
    LastPairIndex.fill(NoPairIndex);
    for (size_t I = 0; I < AutocorrectExtraLangs.size(); ++I)
        if (AutocorrectExtraLangs[I].Lang == Lang) ExtraIndex = int32_t(I);
    // French starts with bit 0x2 off and the other bits on. The top bit is clear in both values,
    // so they fit the signed integer they are stored as.
    const uint32_t DefaultFlags = Lang == LangFrenchId ? 0x7FFFFFFD : 0x7FFFFFFF;
    const uint8_t DefaultQuotes = Lang == LangGermanId ? 2 : Lang == LangFrenchId ? 1 : 0;
    std::array<uint8_t, 256> DefL{}, DefR{};
    DefaultSpacingSets(Lang, DefL, DefR);
    Flags = DefaultFlags;
    Quotes = DefaultQuotes;
    SepL = DefL;
    SepR = DefR;
    std::string OldPrefix;
    if (S) {
        // The prefix is the caller's: it is changed below to reach this language's values and put
        // back at the end, once the ordinals are read.
        OldPrefix = S->Prefix;
        S->OpenSection("Autocorrect\\" + std::to_string(Lang));
        Flags = uint32_t(S->ReadInteger("Flags", 0, 0x7FFFFFFF, int32_t(DefaultFlags)));
        AllowQuotes = S->ReadBool("AllowQuotes", true);
        Quotes = uint8_t(S->ReadInteger("Quotes", 0, 3, DefaultQuotes));
        SpacingSetFromText(S->ReadString("SepL", std::string(1, '\0')), DefL, SepL);
        SpacingSetFromText(S->ReadString("SepR", std::string(1, '\0')), DefR, SepR);
        TwoSentSpcs = S->ReadBool("TwoSentSpcs", true);
        NonbrSpcs = S->ReadBool("NonbrSpcs", true);
        S->Prefix = OldPrefix + "Autocorrect\\" + std::to_string(Lang) + "\\";
    }
    CapSentEx = LoadList(S, "CapSentEx", "CapSentEx", Lang, false);
    OtherEx = LoadList(S, "OtherEx", "OtherEx", Lang, false);
    Pairs = LoadList(S, "RplcTxt", "RplcTxt", Lang, true);
    RebuildPairIndex();
    // A built-in ordinal list wins over the stored one. OrdinalsFromSettings records the source,
    // and Save writes the ordinals only if they came from the settings.
    Ordinals = LoadTxtList("Ordinals_" + std::to_string(Lang));
    if (!Ordinals.empty()) {
        ExpandPackedList(Ordinals);
        OrdinalsFromSettings = false;
    } else {
        OrdinalsFromSettings = true;
        if (S) Ordinals = SplitBarList(S->ReadLongString("Ordinals", ""));
    }
    if (Ordinals.size() == 1 && Ordinals[0].empty()) Ordinals.clear();
    if (S) S->Prefix = OldPrefix;
}

// Must run after each change to Pairs, since the index arrays hold positions. The walk goes
// backwards, so FirstPairIndex is overwritten until it holds the lowest position, while
// LastPairIndex is set once, to the highest: with pairs for t or T at 4, 5 and 6 the results are 4
// and 6. A letter without pairs keeps NoPairIndex.
void TAutocorrectLangOptions::RebuildPairIndex() {
    static std::atomic<uint32_t> Generations{0};
    PairsGeneration = ++Generations;
    FirstPairIndex.fill(NoPairIndex);
    LastPairIndex.fill(NoPairIndex);
    MaxReplaceLen = 0;
    const TLexiconCollator& C = CollatorOf(Lang);
    for (int32_t I = int32_t(Pairs.size()) - 1; I >= 0; --I) {
        const std::string Replace = ReplaceTextOf(Pairs[size_t(I)]);
        MaxReplaceLen = std::max(MaxReplaceLen, int32_t(Replace.size()));
        if (Replace.empty()) continue;
        const uint8_t Key = C.ToLower(uint8_t(Replace[0]));
        FirstPairIndex[Key] = I;
        if (LastPairIndex[Key] == NoPairIndex) LastPairIndex[Key] = I;
    }
}

// Finds a pair by replace text, ignoring case but preferring an exact match. With Teh and teh both
// stored, asking for teh gives that very entry, and TEH gives whichever of the two stands first.
// Pairs must be sorted; -1 means no such text.
int32_t TAutocorrectLangOptions::IndexOfReplace(const std::string& Text) const {
    const TLexiconCollator& C = CollatorOf(Lang);
    auto It = std::lower_bound(Pairs.begin(), Pairs.end(), Text, [&C](const std::string& E, const std::string& T) {
        return C.Compare(ReplaceTextOf(E), T) < 0;
    });
    if (It == Pairs.end() || C.Compare(ReplaceTextOf(*It), Text) != 0) return -1;
    // Entries of the same text in other letter case stand together: the exact one wins.
    for (auto J = It; J != Pairs.end() && C.Compare(ReplaceTextOf(*J), Text) == 0; ++J)
        if (ReplaceTextOf(*J) == Text) return int32_t(J - Pairs.begin());
    return int32_t(It - Pairs.begin());
}

// An index out of range gives an empty pair. WithMarked is the stored form, With the text decoded
// from it.
TReplaceText_Pair TAutocorrectLangOptions::GetPair(int32_t Index) const {
    TReplaceText_Pair P;
    if (Index < 0 || size_t(Index) >= Pairs.size()) return P;
    const std::string& E = Pairs[size_t(Index)];
    const size_t Tab = E.find('\t');
    P.Replace = Tab == std::string::npos ? E : E.substr(0, Tab);
    if (Tab != std::string::npos) P.WithMarked = E.substr(Tab + 1);
    P.With = UnmarkReplacementText(P.WithMarked);
    return P;
}

// Refuses a replace text with || or a tab, because || parts the entries of a stored list and the
// tab ends the replace text within an entry. The replacement needs no such test, as PairEntry
// writes it in hex digits.
bool TAutocorrectLangOptions::SetPair(const std::string& Replace, const WideString& WithText) {
    if (Replace.empty() || Replace.find("||") != std::string::npos || Replace.find('\t') != std::string::npos)
        return false;
    const std::string Entry = PairEntry(Replace, WithText);
    const int32_t At = IndexOfReplace(Replace);
    // A match that differs in letter case is left alone and a second pair added, so teh and Teh
    // can have different replacements.
    if (At >= 0 && ReplaceTextOf(Pairs[size_t(At)]) == Replace)
        Pairs[size_t(At)] = Entry;
    else
        Pairs.push_back(Entry);
    SortList(Pairs, true, CollatorOf(Lang));
    RebuildPairIndex();
    return true;
}

std::string TAutocorrectLangOptions::PairEntry(const std::string& Replace, const WideString& WithText) {
    static const char Hex[] = "0123456789ABCDEF";
    // After the tab and the marker come the UTF-16 units of the replacement, four hex digits each,
    // low byte first: U+00E9 becomes E900 and the letter A becomes 4100. This half is thus plain
    // ASCII whatever the code page.
    std::string Entry = Replace + "\t^_#U";
    for (char16_t Ch : WithText) {
        const uint8_t Low = uint8_t(Ch & 0xFF), High = uint8_t(Ch >> 8);
        Entry += {Hex[Low >> 4], Hex[Low & 15], Hex[High >> 4], Hex[High & 15]};
    }
    return Entry;
}

void TAutocorrectLangOptions::SortPairs() {
    SortList(Pairs, true, CollatorOf(Lang));
    RebuildPairIndex();
}

// Drops the user's own pairs too. The store changes only at the next Save, which then finds no
// difference to write.
void TAutocorrectLangOptions::RestoreDefaultPairs() {
    Pairs = BuiltinList("RplcTxt", Lang, true);
    SortPairs();
}

// List must be sorted by the language's collator, and the insertion keeps it so. A word already
// there in any letter case also returns true; false means that the word cannot be stored.
bool TAutocorrectLangOptions::AddException(std::vector<std::string>& List, const std::string& Word, uint32_t LangId) {
    // A final "|" would join the separator after it into a "|||" that splits wrongly.
    if (Word.empty() || Word.find("||") != std::string::npos || Word.back() == '|')
        return false;
    const TLexiconCollator& C = CollatorOf(LangId & 0x3FF);
    if (ContainsIgnoringCase(List, Word, C)) return true;
    List.insert(std::upper_bound(List.begin(), List.end(), Word, TWordLess{C}), Word);
    return true;
}

bool TAutocorrectLangOptions::IsCapSentException(const std::string& Word) const {
    return ContainsIgnoringCase(CapSentEx, Word, CollatorOf(Lang));
}

bool TAutocorrectLangOptions::IsOtherException(const std::string& Word) const {
    return ContainsIgnoringCase(OtherEx, Word, CollatorOf(Lang));
}

// Puts examples with more digits first, so that 11th is tried before 1st; FindOrdinalSuffix relies
// on this. A Roman example counts by the digits of its value.
void TAutocorrectLangOptions::SortOrdinals() {
    const TLexiconCollator& C = CollatorOf(Lang);
    auto NumberLength = [](const std::string& E) {
        TOrdinalSplit S;
        SplitOrdinal(E, true, S);
        return S.Number.size();
    };
    std::stable_sort(Ordinals.begin(), Ordinals.end(), [&](const std::string& A, const std::string& B) {
        const size_t LA = NumberLength(A), LB = NumberLength(B);
        if (LA != LB) return LA > LB;
        return C.Compare(A, B) < 0;
    });
    OrdinalsSorted = true;
}

// Returns the start of the ending in the word and its length, or two zeros for no ordinal. The
// examples work as patterns: one applies when its number is the tail of the word's number. With
// the examples 11th and 1st, 21st does not end in 11 but does end in 1, and gives {2, 2}. The
// examples are sorted on first need, so the method can change the object.
std::pair<int32_t, int32_t> TAutocorrectLangOptions::FindOrdinalSuffix(const std::string& Word) {
    if (Ordinals.empty()) return {0, 0};
    if (!OrdinalsSorted) SortOrdinals();
    const bool French = Lang == LangFrenchId;
    TOrdinalSplit W;
    if (!SplitOrdinal(Word, Lang == LangEnglishId || French, W)) return {0, 0};
    const TLexiconCollator& C = CollatorOf(Lang);
    if (W.Roman) {
        // Keeps ordinary words from passing as Roman ordinals: the ending must be in lower case
        // and the value at most 30, so XXIe can pass while Cent, whose C is 100, cannot.
        if (C.Lower(W.Ending) != W.Ending || W.Value > 30) return {0, 0};
        if (French) {
            static const char* const Never[] = {"le", "les", "ce", "ces", "cet", "cette", "de", "des", "me", "mes"};
            const std::string Lower = C.Lower(Word);
            for (const char* N : Never)
                if (Lower == N) return {0, 0};
        }
    }
    size_t Applied = 0;
    for (const std::string& Example : Ordinals) {
        TOrdinalSplit E;
        if (!SplitOrdinal(Example, true, E)) continue;
        if (W.Number.size() < E.Number.size() ||
            W.Number.compare(W.Number.size() - E.Number.size(), E.Number.size(), E.Number) != 0)
            continue;
        // An example that applied but had another ending rules out those with shorter numbers. For
        // 11st, 11th sets Applied to 2, and 1st with its single digit ends the search; without
        // this, 11st would pass as an ordinal.
        if (E.Number.size() < Applied) break;
        // French endings have to match in letter case too.
        const bool Same = French ? W.Ending == E.Ending : C.Compare(W.Ending, E.Ending) == 0;
        if (Same && !IsOtherException(Word)) return {int32_t(W.NumberLength), int32_t(W.Ending.size())};
        Applied = E.Number.size();
    }
    return {0, 0};
}

// The codes are Windows-1252. 132 opens in any style; 147 opens except in style 2, where it
// closes. The angle quotes open with 171 and close with 187, the other way round in style 3.
bool TAutocorrectLangOptions::IsOpeningQuote(uint8_t Ch) const {
    return Ch == 132 || (Ch == 147 && Quotes != 2) || Ch == (Quotes == 3 ? 187 : 171);
}

// The counterpart of IsOpeningQuote: 147, 171 and 187 each change sides with the style but are
// never both opening and closing.
bool TAutocorrectLangOptions::IsClosingQuote(uint8_t Ch) const {
    return Ch == 148 || (Ch == 147 && Quotes == 2) || Ch == (Quotes == 3 ? 171 : 187);
}

namespace {

// French words that keep "ae" and "oe" apart.
const char* const FrenchLigatureExceptions[] = {
    "autoextinguibilit\xE9", "autoextinguibilit\xE9s", "autoextinguible", "autoextinguibles", "boer", "boers",
    "caen", "coempereur", "coempereurs", "coemption", "coemptions", "coentreprise", "coentreprises", "coenzyme",
    "coenzymes", "coercibilit\xE9", "coercibilit\xE9s", "coercible", "coercibles", "coercitif", "coercitifs",
    "coercition", "coercitions", "coercitive", "coercitives", "coexista", "coexistai", "coexistaient",
    "coexistais", "coexistait", "coexist\xE2mes", "coexistant", "coexistante", "coexistantes", "coexistants",
    "coexistas", "coexistasse", "coexistassent", "coexistasses", "coexistassiez", "coexistassions", "coexist\xE2t",
    "coexist\xE2tes", "coexiste", "coexist\xE9", "coexistence", "coexistences", "coexistent", "coexister",
    "coexistera", "coexisterai", "coexisteraient", "coexisterais", "coexisterait", "coexisteras",
    "coexist\xE8rent", "coexisterez", "coexisteriez", "coexisterions", "coexisterons", "coexisteront", "coexistes",
    "coexistez", "coexistiez", "coexistions", "coexistons", "defoe", "\xE9lectroenc\xE9phalogramme",
    "\xE9lectroenc\xE9phalogrammes", "\xE9lectroenc\xE9phalographie", "\xE9lectroenc\xE9phalographies", "foehn",
    "foehns", "gastroent\xE9rite", "gastroent\xE9rites", "gastroent\xE9ropathie", "gastroent\xE9ropathies",
    "goethe", "groenland", "groenlandais", "groenlandaise", "groenlandaises", "hypoesth\xE9sie",
    "hypoesth\xE9sies", "hypoeutectique", "hypoeutectiques", "incoercibilit\xE9", "incoercibilit\xE9s",
    "incoercible", "incoercibles", "incoercitif", "incoercitifs", "incoercition", "incoercitions", "incoercitive",
    "incoercitives", "maelstr\xF6m", "maerl", "maestoso", "maestria", "maestro", "maestros", "minoens",
    "neuroendocrinologie", "neuroendocrinologies", "paella", "paellas", "pal\xE9oethnologiste",
    "pal\xE9oethnologistes", "reggae", "roentgen", "roentgens",
};

// Word must not be empty, as W.size() - 1 below would wrap round; ApplyLigatures sees to that. A
// word on the exception list comes back unchanged.
std::string FrenchLigatureWord(const std::string& Word) {
    for (const char* E : FrenchLigatureExceptions)
        if (SameTextInLanguage(uint16_t(LangFrenchId), Word.data(), E, int(Word.size()), int(std::strlen(E))))
            return Word;
    std::string Lower;
    for (char C : Word) Lower += char(C >= 'A' && C <= 'Z' ? C + 32 : C);
    const bool Loess = Lower == "loess" || Lower == "loessique";
    std::string W = Word;
    // Goes from right to left, so that shortening the word does not shift the positions still to
    // be read.
    for (size_t I = W.size() - 1; I-- > 0;) {
        const char A = W[I], E = W[I + 1];
        if (E != 'e' && E != 'E') continue;
        if (A == 'a' || A == 'A') {
            W.replace(I, 2, 1, char(A == 'A' ? 198 : 230));
        } else if (A == 'o' || A == 'O') {
            // Before a doubled L, F, T, S, N or M the letters oe stay apart, loess and loessique
            // excepted. So moelle is kept, while in coeur the next two letters, u and r, differ
            // and the ligature is made.
            if (!Loess && I + 3 < W.size()) {
                const char X = char(std::toupper(uint8_t(W[I + 2]))), Y = char(std::toupper(uint8_t(W[I + 3])));
                if (X && X == Y && std::strchr("LFTSNM", X)) continue;   // moelle
            }
            W.replace(I, 2, 1, char(A == 'O' ? 140 : 156));
        }
    }
    return W;
}

} // namespace

std::string TAutocorrectLangOptions::ApplyLigatures(const std::string& Text) const {
    // Other languages, and French with flag 0x1000 off, get the text back as it is. Words are
    // collected whole before conversion because the exceptions are whole words; separators and
    // control codes are copied through.
    if (Lang != LangFrenchId || !(Flags & 0x1000)) return Text;
    std::string Out, Word;
    auto Flush = [&] {
        if (!Word.empty()) Out += FrenchLigatureWord(Word);
        Word.clear();
    };
    for (char C : Text) {
        if (uint8_t(C) < 32 || WordSeparators.Contains(uint8_t(C))) {
            Flush();
            Out += C;
        } else {
            Word += C;
        }
    }
    Flush();
    return Out;
}

bool TAutocorrectLangOptions::RemoveLigatures(std::string& Word) {
    // Nearly every word holds none: the check costs no copy then.
    if (std::none_of(Word.begin(), Word.end(), [](char Ch) {
            const uint8_t C = uint8_t(Ch);
            return C == 156 || C == 230 || C == 140 || C == 198;
        }))
        return false;
    std::string Out;
    // Tells a capitalised word from one in capitals. A leading 140 becomes Oe when the rest has no
    // capital, as in Oeuvre, and OE otherwise, as in OEUVRE. A ligature standing alone also gives
    // two capitals.
    bool RestLower = true;
    for (size_t I = 1; I < Word.size(); ++I) {
        const uint8_t C = uint8_t(Word[I]);
        // 192 to 222 are the accented capitals of Windows-1252, except 215, the multiplication
        // sign.
        if ((C >= 'A' && C <= 'Z') || C == 140 || C == 198 || (C >= 192 && C <= 222 && C != 215)) RestLower = false;
    }
    for (size_t I = 0; I < Word.size(); ++I) {
        const uint8_t C = uint8_t(Word[I]);
        const bool FirstCap = I == 0 && RestLower && Word.size() > 1;
        if (C == 156) Out += "oe";
        else if (C == 230) Out += "ae";
        else if (C == 140) Out += FirstCap ? "Oe" : "OE";
        else if (C == 198) Out += FirstCap ? "Ae" : "AE";
        else Out += char(C);
    }
    if (Out == Word) return false;
    Word = std::move(Out);
    return true;
}

// Writes below the settings root whatever prefix the caller has set, and puts that prefix back at
// the end.
void TAutocorrectLangOptions::Save(TSettingsStorage& S) {
    const std::string OldPrefix = S.Prefix;
    S.Prefix = SettingsRootPrefix;
    S.OpenSection("Autocorrect\\" + std::to_string(Lang));
    // Kept to 31 bits, the range that the constructor allows when it reads the value.
    S.WriteInteger("Flags", int32_t(Flags & 0x7FFFFFFF));
    S.WriteBool("AllowQuotes", AllowQuotes);
    S.WriteInteger("Quotes", Quotes);
    S.WriteString("SepL", SpacingSetToText(SepL));
    S.WriteString("SepR", SpacingSetToText(SepR));
    S.WriteBool("TwoSentSpcs", TwoSentSpcs);
    S.WriteBool("NonbrSpcs", NonbrSpcs);
    S.Prefix = std::string(SettingsRootPrefix) + "Autocorrect\\" + std::to_string(Lang) + "\\";
    SaveList(S, CapSentEx, "CapSentEx", "CapSentEx", Lang, false);
    SaveList(S, OtherEx, "OtherEx", "OtherEx", Lang, false);
    SaveList(S, Pairs, "RplcTxt", "RplcTxt", Lang, true);
    if (OrdinalsFromSettings) S.WriteLongString("Ordinals", JoinBarList(Ordinals));
    S.Prefix = OldPrefix;
}

// ---------------------------------------------------------------------------
// TAutocorrectManager

namespace {
std::unique_ptr<TAutocorrectManager> TheAutocorrectManager;

// The store the language objects are read from: none when the program was told
// not to load settings.
TSettingsStorage* LoadStore() {
    // With a null store a language object starts from its built-in lists and default values.
    if (HasCommandLineSwitch(clsDontLoadSettings)) return nullptr;
    return &OptionsHolder().Storage();
}
} // namespace

// Does not create anything, unlike GetLangOptions; null means that the language has not been
// loaded yet.
TAutocorrectLangOptions* TAutocorrectManager::FindLangOptions(uint32_t LangId) const {
    for (const auto& L : Languages)
        if (L->Lang == (LangId & 0x3FF)) return L.get();
    return nullptr;
}

// The first request for a language loads it. References stay valid when more languages are added,
// because the vector holds pointers to the objects; they end with the manager.
TAutocorrectLangOptions& TAutocorrectManager::GetLangOptions(uint32_t LangId) {
    if (TAutocorrectLangOptions* L = FindLangOptions(LangId)) return *L;
    Languages.push_back(std::make_unique<TAutocorrectLangOptions>(LangId & 0x3FF, LoadStore()));
    return *Languages.back();
}

void TAutocorrectManager::BeginReview() { ReviewActive = true; }

// Decisions about pairs last no longer than the review, in whichever language they were made.
void TAutocorrectManager::EndReview() {
    ReviewActive = false;
    for (const auto& L : Languages) L->PairDecisions.clear();
}

// Without Export only the languages loaded so far are written. For an export, those with a section
// in the registry that are not loaded yet are loaded first, so that S receives them too; they stay
// in Languages afterwards.
void TAutocorrectManager::Save(TSettingsStorage& S, bool Export) {
    if (Export) {
        TRegistryEx Reg;
        Reg.Prefix = SettingsRootPrefix;
        for (uint32_t L = 0; L <= 146; ++L) {
            if (FindLangOptions(L) || !Reg.SectionExists("Autocorrect\\" + std::to_string(L))) continue;
            Reg.Prefix = SettingsRootPrefix;
            Languages.push_back(std::make_unique<TAutocorrectLangOptions>(L, &Reg));
            Reg.Prefix = SettingsRootPrefix;
        }
    }
    for (const auto& L : Languages) L->Save(S);
}

// ---------------------------------------------------------------------------
// Pair files

std::vector<std::string> ReadPairFileText(const std::string& Bytes, TPairFileResult& Result) {
    // Reads UTF-8 lines of replace text, tab and replacement; further tabs belong to the
    // replacement. Empty lines are skipped uncounted. A line with no tab, with nothing before it
    // or with too long a replace text counts as Dropped, one whose replace text cannot be stored
    // as Refused. Entries come back in file order, unsorted.
    Result = TPairFileResult{};
    std::string Text = Bytes;
    if (Text.compare(0, 3, "\xEF\xBB\xBF") == 0) Text.erase(0, 3);
    std::vector<std::string> Entries;
    size_t At = 0;
    while (At <= Text.size()) {
        size_t End = Text.find('\n', At);
        if (End == std::string::npos) End = Text.size();
        std::string Line = Text.substr(At, End - At);
        At = End + 1;
        if (!Line.empty() && Line.back() == '\r') Line.pop_back();
        if (Line.empty()) {
            if (At > Text.size()) break;
            continue;
        }
        const size_t Tab = Line.find('\t');
        if (Tab == std::string::npos || Tab == 0) {
            ++Result.Dropped;
            continue;
        }
        const WideString ReplaceWide = Utf8ToWide(Line.substr(0, Tab));
        const WideString With = Utf8ToWide(Line.substr(Tab + 1));
        const std::string Replace = WideToCp1252(ReplaceWide);
        // The length is taken in UTF-16 units, before the conversion to Windows-1252.
        if (int32_t(ReplaceWide.size()) > MaxPairFileReplaceLen) {
            ++Result.Dropped;
            continue;
        }
        if (Replace.find("||") != std::string::npos || Replace.find('\t') != std::string::npos) {
            ++Result.Refused;
            continue;
        }
        Entries.push_back(TAutocorrectLangOptions::PairEntry(Replace, With));
        ++Result.Pairs;
    }
    return Entries;
}

// Writes the form that ReadPairFileText takes: UTF-8 without a byte order mark, with a tab inside
// each pair and CRLF after it.
std::string PairFileText(const TAutocorrectLangOptions& Options) {
    std::string Out;
    for (size_t I = 0; I < Options.Pairs.size(); ++I) {
        const TReplaceText_Pair Pair = Options.GetPair(int32_t(I));
        Out += WideToUtf8(Cp1252ToWide(Pair.Replace)) + "\t" + WideToUtf8(Pair.With) + "\r\n";
    }
    return Out;
}

// Replaces all pairs of the language, so an empty file leaves none. If the file cannot be opened,
// the pairs and Result stay as they were.
bool LoadPairFile(TAutocorrectLangOptions& Options, const std::string& Path, TPairFileResult& Result) {
    std::ifstream In(Path, std::ios::binary);
    if (!In) return false;
    std::ostringstream Bytes;
    Bytes << In.rdbuf();
    std::vector<std::string> Entries = ReadPairFileText(Bytes.str(), Result);
    SortList(Entries, true, CollatorOf(Options.Lang));
    // One entry a replace text: the last line of a text wins.
    Options.Pairs.clear();
    for (const std::string& E : Entries) {
        if (!Options.Pairs.empty() && ReplaceTextOf(Options.Pairs.back()) == ReplaceTextOf(E)) Options.Pairs.back() = E;
        else Options.Pairs.push_back(E);
    }
    // The entries were put in directly, so the positions in the index are out of date.
    Options.RebuildPairIndex();
    return true;
}

bool SavePairFile(const TAutocorrectLangOptions& Options, const std::string& Path) {
    const std::string Text = PairFileText(Options);
    TSafeFileWriter Out;
    if (!Out.Open(Path)) return false;
    // Commit comes only after the whole text is written. An exception from either call discards
    // the output and turns into false.
    try {
        Out.Write(Text.data(), Text.size());
        Out.Commit();
    } catch (...) {
        Out.Discard();
        return false;
    }
    return true;
}

// Null before CreateAutocorrectManager and after FreeAutocorrectManager, so callers have to test
// the result.
TAutocorrectManager* AutocorrectManager() { return TheAutocorrectManager.get(); }

// A second call keeps the present manager and its loaded languages.
void CreateAutocorrectManager() {
    if (!TheAutocorrectManager) TheAutocorrectManager = std::make_unique<TAutocorrectManager>();
}

void FreeAutocorrectManager() { TheAutocorrectManager.reset(); }

namespace {
// The two exception lists of a language feed its spellcheckers' exception lexicon.
std::vector<std::string> AutocorrectExceptionsOf(uint32_t Language) {
    // Loads the language's settings if this is the first request for them.
    TAutocorrectManager* M = AutocorrectManager();
    if (!M) return {};
    const TAutocorrectLangOptions& L = M->GetLangOptions(Language);
    std::vector<std::string> Out = L.CapSentEx;
    Out.insert(Out.end(), L.OtherEx.begin(), L.OtherEx.end());
    return Out;
}
} // namespace

// Can run before the manager exists, since each callback fetches it when called. Without one the
// exception list is empty, the two queries answer false, spacing options are left untouched and
// nothing is saved.
void ConnectAutocorrect() {
    RegisterAutocorrectEditKinds();
    DefaultSpellcheckHooks().AutocorrectExceptionLists = AutocorrectExceptionsOf;
    if (SpellcheckManagerExists()) SpellcheckManager().Hooks.AutocorrectExceptionLists = AutocorrectExceptionsOf;
    SetSpacingOptionsReader([](uint16_t Language, TSpacingOptions& Out) {
        TAutocorrectManager* M = AutocorrectManager();
        if (!M) return;
        const TAutocorrectLangOptions& L = M->GetLangOptions(Language);
        for (int C = 0; C < 256; ++C) {
            Out.SepL[C] = L.SepL[C] != 0;
            Out.SepR[C] = L.SepR[C] != 0;
        }
        Out.Quotes = L.Quotes;
        Out.TwoSentSpcs = L.TwoSentSpcs;
    });
    SetCapitalisationExceptions([](const AnsiString& Word, uint16_t LangId) {
        TAutocorrectManager* M = AutocorrectManager();
        return M && M->GetLangOptions(LangId).IsCapSentException(Word);
    });
    SetFrenchUnaccentedCapsQuery([] {
        TAutocorrectManager* M = AutocorrectManager();
        return M && (M->GetLangOptions(LangFrenchId).Flags & 0x4) != 0;
    });
    OptionsHolder().Hooks.SaveAutocorrect = [](TSettingsStorage& S) {
        // Asks for an export when bit 2 of the options' Flags is set or the clsShutDown switch was
        // given; stored languages not used in this run are then written too.
        if (TAutocorrectManager* M = AutocorrectManager())
            M->Save(S, (OptionsHolder().Flags & 2) != 0 || HasCommandLineSwitch(clsShutDown));
    };
}

// Clears the hooks that ConnectAutocorrect set, both in the defaults and in a spellcheck manager
// that already exists.
void DisconnectAutocorrect() {
    RegisterEditKind(25, nullptr);
    RegisterEditKind(26, nullptr);
    DefaultSpellcheckHooks().AutocorrectExceptionLists = nullptr;
    if (SpellcheckManagerExists()) SpellcheckManager().Hooks.AutocorrectExceptionLists = nullptr;
    SetSpacingOptionsReader(nullptr);
    SetCapitalisationExceptions(nullptr);
    SetFrenchUnaccentedCapsQuery(nullptr);
    OptionsHolder().Hooks.SaveAutocorrect = nullptr;
}

} // namespace qv
