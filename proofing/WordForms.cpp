/*
 * Folds apostrophes and quotes to plain ones, classifies letter case, and decides whether two
 * words are forms of one word. For that it gathers a family for each word from the user's groups,
 * the built-in inflection groups or, where there is no built-in group, from forms made by cutting
 * English prefixes and suffixes or a French final s. One shared member makes the words related.
 * The cutting is loose and may leave stems that are not real words, but these still serve as
 * meeting points. Rules are chosen by the low ten bits of the language identifier, so regional
 * variants share them.
 */
#include "proofing/WordForms.h"

#include "foundation/Locale.h"
#include "foundation/OverusedWords.h"
#include "proofing/SpellcheckManager.h"
#include "proofing/Autocorrect.h"
#include "proofing/LexiconCompare.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

namespace qv {

// The order picks no winner, because GenerateWordForms tries each ending that fits and keeps each
// stem: "nationalism" gives "national" by "ism" and "nation" by "alism".
const std::vector<std::string> EnglishSuffixes = {
    "\'", "ic", "istic", "\'d", "ed", "anced", "enced", "ified", "ioned", "ered", "ised", "icised", "alised",
    "tionised", "erised", "atised", "itised", "ated", "icated", "erated", "ested", "ized", "icized", "alized",
    "tionized", "erized", "atized", "itized", "hood", "ee", "ance", "ence", "icide", "age", "like", "able",
    "ionable", "isable", "erisable", "izable", "erizable", "ible", "aire", "ure", "ture", "ature", "ise", "alise",
    "tionise", "erise", "atise", "itise", "ate", "icate", "erate", "ite", "ive", "ative", "ize", "alize",
    "tionize", "erize", "atize", "itize", "ing", "ancing", "encing", "ioning", "ering", "ising", "alising",
    "tionising", "erising", "atising", "itising", "ating", "icating", "erating", "esting", "ifying", "izing",
    "alizing", "tionizing", "erizing", "atizing", "itizing", "ish", "al", "ical", "istical", "ial", "atorial",
    "ential", "inal", "ional", "ational", "ational", "itional", "ental", "mental", "estal", "ual", "estual",
    "ival", "atival", "full", "ifull", "ful", "ism", "alism", "entialism", "inalism", "ationalism", "ionism",
    "tionism", "ationism", "atism", "ivism", "ativism", "ian", "ician", "arian", "itarian", "ion", "tion", "ation",
    "cation", "ification", "isation", "icisation", "alisation", "erisation", "atisation", "itisation", "ization",
    "alization", "atization", "itization", "ition", "erisazion", "ship", "anceship", "atorship", "antship", "er",
    "eer", "ancer", "ier", "ifier", "iser", "atiser", "izer", "atizer", "or", "ator", "icator", "s", "\'s", "ics",
    "istics", "ereds", "hoods", "es", "ances", "ences", "icides", "ees", "ages", "cies", "acies", "eracies",
    "ancies", "encies", "ifies", "aries", "onaries", "ionaries", "eries", "ories", "atories", "ties", "ities",
    "icities", "alities", "entialities", "inalities", "abilities", "isabilities", "izabilities", "ibilities",
    "arities", "ivities", "alties", "ables", "isables", "izables", "ibles", "aires", "ures", "tures", "atures",
    "ises", "ises", "alises", "tionises", "erises", "atises", "itises", "enses", "nesses", "ednesses", "ienesses",
    "ablenesses", "iblenesses", "atenesses", "ivenesses", "ativenesses", "ingnesses", "alnesses", "ousnesses",
    "ates", "icates", "erates", "ites", "entes", "ives", "atives", "izes", "alizes", "tionizes", "erizes",
    "atizes", "itizes", "ings", "ancings", "erings", "isings", "alisings", "atings", "ifyings", "izings",
    "alizings", "als", "icals", "ials", "atorials", "entials", "inals", "ionals", "ationals", "ationals",
    "itionals", "mentals", "uals", "estuals", "ivals", "ativals", "fulls", "ifulls", "fuls", "isms", "alisms",
    "inalisms", "ationalisms", "ionisms", "tionisms", "ationisms", "atisms", "ivisms", "ians", "icians", "arians",
    "itarians", "ions", "tions", "ations", "cations", "ifications", "isations", "icisations", "alisations",
    "erisations", "atisations", "itisations", "izations", "alizations", "erizations", "atizations", "itizations",
    "itions", "ships", "anceships", "atorships", "antships", "ers", "ancers", "eers", "iers", "ifiers", "isers",
    "atisers", "izers", "atizers", "ors", "ators", "icators", "less", "ateless", "iveless", "ionless", "tionless",
    "ness", "edness", "ieness", "ableness", "ibleness", "ateness", "iveness", "ativeness", "ingness", "ishness",
    "iness", "liness", "ariness", "itariness", "alness", "entialness", "fullness", "fulness", "tionness",
    "lessness", "ousness", "uousness", "ants", "ents", "ients", "ments", "isements", "izements", "ests", "iests",
    "ists", "alists", "entialists", "ationalists", "ionists", "tionists", "ationists", "erists", "atists", "us",
    "ous", "ious", "itious", "uous", "ivous", "ant", "ent", "ient", "ment", "isement", "izement", "est", "iest",
    "ist", "alist", "entialist", "ationalist", "ionist", "tionist", "ationist", "erist", "atist", "cy", "acy",
    "eracy", "ancy", "ency", "ify", "ly", "ably", "isably", "izably", "ibly", "edly", "atedly", "ately", "ively",
    "atively", "ingly", "atingly", "ishly", "ily", "arily", "orily", "ally", "ically", "istically", "ially",
    "atorially", "entially", "ionally", "ationally", "ationally", "entally", "estally", "ually", "estually",
    "fully", "ifully", "arly", "lessly", "ionlessly", "ousnessly", "ously", "iously", "uously", "antly", "ently",
    "ary", "onary", "ionary", "tionary", "itary", "ery", "ory", "atory", "icatory", "ty", "ity", "icity", "ality",
    "entiality", "inality", "ability", "isability", "izability", "ibility", "arity", "ivity", "alty",
};

// A word can match several of these, and each match gives its own rest: "international" gives
// "ternational" by "in" and "national" by "inter". The rest is not searched for a second prefix.
const std::vector<std::string> EnglishPrefixes = {
    "anti", "counter", "de", "dis", "dys", "extra", "fore", "hyper", "im", "in", "inter", "ir", "mega", "micro", "mid",
    "mini", "mis", "mono", "multi", "non", "out", "over", "post", "pre", "pro", "re", "semi", "sub", "super", "tele",
    "trans", "ultra", "un", "under"};

namespace {

// Primary language numbers, the low ten bits of a Windows language identifier. Mask an identifier
// with 0x3FF before comparing it with them.
constexpr uint32_t WfLangEnglishId = 9, WfLangFrenchId = 12, WfLangDutchId = 19;

// The endings close on different letters, so at most one pair fits a word.
const std::pair<const char*, const char*> WfEndingReplacements[] = {
    {"phobiacs", "phobe"}, {"phobiac", "phobe"}, {"phobia", "phobe"}, {"men", "man"}};

// The size test has to come first, since the start position would wrap below zero for a word
// shorter than End.
bool WfEndsWith(const std::string& Text, const std::string& End) {
    return Text.size() >= End.size() && Text.compare(Text.size() - End.size(), End.size(), End) == 0;
}
// strchr also finds the zero that ends its list, so a NUL must be ruled out first. The letter y
// counts as a vowel here and is not among the consonants; accented letters are neither.
bool WfIsVowel(char C) { return C && std::strchr("aeiouy", C); }
bool WfIsConsonant(char C) { return C && std::strchr("bcdfghjklmnpqrstvwxz", C); }

// At least three letters must stay in front of the ending: "firemen" gives "fireman", while
// "women" with its five letters gives nothing.
void WfAddEndingReplacements(const std::string& Word, std::vector<std::string>& Out) {
    for (const auto& [From, To] : WfEndingReplacements) {
        const std::string F = From;
        if (F.size() + 3 <= Word.size() && WfEndsWith(Word, F)) Out.push_back(Word.substr(0, Word.size() - F.size()) + To);
    }
}

// Undoes spelling changes that English makes to a stem before an ending. S is what remains after
// cutting the suffix X and is already in Work, so the guesses added here stand beside it and a
// wrong one only widens the set of forms.
void WfStemRules(const std::string& S, const std::string& X, std::vector<std::string>& Work) {
    if (S.empty() || X.empty()) return;
    const std::string T = S.substr(0, S.size() - 1);
    const char Last = S.back();
    // The first case that fits ends the chain. "stopped" leaves "stopp" and gives "stop",
    // "panicked" leaves "panick" and gives "panic", "carried" leaves "carri" and gives "carry".
    if (WfIsVowel(X[0])) {
        if (WfIsConsonant(Last) && !T.empty() && T.back() == Last)
            Work.push_back(T);
        else if (Last == 'k' && !T.empty() && T.back() == 'c')
            Work.push_back(T);
        else if (Last == 'i')
            Work.push_back(T + "y");
        else if (WfIsConsonant(Last)) {
            // A single final consonant may have lost an e or a y, and nothing tells which, so both
            // are tried: "hoping" leaves "hop" and gives "hope" and "hopy".
            Work.push_back(S + "e");
            Work.push_back(S + "y");
        }
        // Words in "ee" lose one e too many with this suffix: "agreed" leaves "agre" and gives
        // "agree".
        if (X == "ed" && Last == 'e') Work.push_back(S + "e");
        // Undoes the change of f to v, on top of the e and y guesses above: "wolves" gives "wolf"
        // by the first line, "knives" gives "knife" by the second.
        if (X == "es" && Last == 'v') {
            Work.push_back(T + "f");
            Work.push_back(T + "fe");
        }
    }
    // Stands outside the vowel branch because the suffix starts with t: "abolition" leaves "aboli"
    // and gives "abolish".
    if (X.compare(0, 4, "tion") == 0 && Last == 'i') Work.push_back(S + "sh");
}

// Adds guesses for endings that need more than a plain cut. The length limits leave at least four
// letters after each cut. D must not be an element of Work, because the insertions may move the
// strings of that vector.
void WfWordEndRules(const std::string& D, std::vector<std::string>& Work) {
    const size_t N = D.size();
    // Tests the letter just in front of an ending of EndLength letters; false when nothing stands
    // before the ending.
    auto ConsonantBefore = [&D](size_t EndLength) {
        return D.size() > EndLength && WfIsConsonant(D[D.size() - EndLength - 1]);
    };
    // "windy" gives "wind" and "winde".
    if (N > 4 && WfEndsWith(D, "y") && ConsonantBefore(1)) {
        const std::string B = D.substr(0, N - 1);
        Work.push_back(B);
        Work.push_back(B + "e");
    }
    // "birdie" gives "bird", "birde" and "birdy".
    if (N > 5 && WfEndsWith(D, "ie") && ConsonantBefore(2)) {
        const std::string B = D.substr(0, N - 2);
        Work.insert(Work.end(), {B, B + "e", B + "y"});
    }
    // "stories" gives "stor", "store" and "story"; the needless ones stay, since no dictionary is
    // asked here.
    if (N > 6 && WfEndsWith(D, "ies") && ConsonantBefore(3)) {
        const std::string B = D.substr(0, N - 3);
        Work.insert(Work.end(), {B, B + "e", B + "y"});
    }
    // Only "ry" is dropped and the t is kept: "chemistry" gives "chemist".
    if (N > 6 && WfEndsWith(D, "try")) Work.push_back(D.substr(0, N - 2));
    // Brings the spellings with ph and f together: "sulphur" gives "sulfur".
    if (N > 6 && D.find("ph") != std::string::npos) {
        std::string F;
        for (size_t I = 0; I < N; ++I) {
            if (D[I] == 'p' && I + 1 < N && D[I + 1] == 'h') {
                F += 'f';
                // Steps over the h, which the f already covers.
                ++I;
            } else {
                F += D[I];
            }
        }
        Work.push_back(F);
    }
    // The plural of the "try" rule, cutting "ries": "chemistries" also gives "chemist".
    if (N > 8 && WfEndsWith(D, "tries")) Work.push_back(D.substr(0, N - 4));
}

} // namespace

bool IsApostropheChar(uint8_t Ch, uint32_t Language) {
    if (Ch == '\'' || Ch == '`' || Ch == 145 || Ch == 146) return true;
    if (Ch != 180) return false;
    // The answer depends on the two code pages alone; the word finder asks for
    // every unit, so the last answer is kept.
    struct TLast {
        int32_t From = -1, To = -1;
        bool Answer = false;
    };
    // Each thread has its own copy, so no lock is needed. A change of either code page makes the
    // test below work the answer out again.
    thread_local TLast Last;
    // Keeps the primary language and sets the default sublanguage, so regional variants share one
    // code page lookup.
    const int32_t From = GetLocaleCodePage((Language & 0x3FF) | 0x400);
    if (From != Last.From || DefaultCodePage != Last.To) {
        // The byte goes to Unicode through the language's code page and back through the default
        // one. It counts as an apostrophe only if the same single byte returns.
        const std::u16string Wide = CodePageToWide(std::string(1, char(180)), From);
        Last.Answer = WideToCodePage(Wide, DefaultCodePage) == std::string(1, char(180));
        Last.From = From;
        Last.To = DefaultCodePage;
    }
    return Last.Answer;
}

bool IsElisionLanguage(uint32_t Language) {
    const uint32_t P = Language & 0x3FF;
    return P == 12 || P == 16;
}

// One byte replaces one byte, so the length and the positions in the word stay the same.
std::string NormalizeQuotes(const std::string& Word, uint32_t Language) {
    std::string Out = Word;
    for (char& C : Out) {
        // char may be signed, and a negative value would match none of the codes above 127.
        const uint8_t B = uint8_t(C);
        if (B == 132 || B == 147 || B == 148 || B == 171 || B == 187)
            C = '"';
        else if (IsApostropheChar(B, Language))
            C = '\'';
    }
    return Out;
}

// The folding must come before the stripping, because the endings are compared with a plain
// apostrophe. Folding and the ligature step run whether or not Strip is set.
void NormalizeSpellWord(std::string& Word, uint32_t Language, bool Strip) {
    const uint32_t P = Language & 0x3FF;
    for (char& C : Word) {
        if (C == 12)
            C = '-';
        else if (IsApostropheChar(uint8_t(C), Language))
            C = '\'';
    }
    // Words of one or two characters are left whole, so a bare "'s" does not shrink to nothing.
    if (Strip && (P == WfLangEnglishId || P == WfLangDutchId) && Word.size() > 2) {
        // Either the apostrophe or an ending goes, not both: "dogs'" becomes "dogs" and is not
        // tested further.
        if (Word.back() == '\'') {
            Word.pop_back();
        } else {
            static const char* const English[] = {"'d", "'ll", "'re", "'s", "'ve"};
            static const char* const Dutch[] = {"'s"};
            const TLexiconCollator& C = TLexiconCollator::Of(P | 0x400);
            auto Try = [&](const char* End) {
                const size_t L = std::strlen(End);
                // Something must remain in front of the ending, and letter case does not matter:
                // "IT'S" becomes "IT".
                if (L >= Word.size() || C.Lower(Word.substr(Word.size() - L)) != End) return false;
                Word.resize(Word.size() - L);
                return true;
            };
            if (P == WfLangDutchId) {
                for (const char* E : Dutch)
                    if (Try(E)) break;
            } else {
                for (const char* E : English)
                    if (Try(E)) break;
            }
        }
    }
    if (P == WfLangEnglishId || P == WfLangFrenchId) TAutocorrectLangOptions::RemoveLigatures(Word);
}

// The order of the tests settles the borderline words: "123" equals its own lower case and gives
// 0, and a single capital "A" gives 3 rather than 1.
int32_t WordCaseKind(const std::string& Word, uint32_t Language) {
    const TLexiconCollator& C = TLexiconCollator::Of((Language & 0x3FF) | 0x400);
    const std::string Lower = C.Lower(Word);
    if (Lower == Word) return 0;
    if (C.Upper(Word) == Word) return 3;
    // "Bill" passes, while "McDonald" has a second capital in the rest and falls through to 2.
    if (Word.size() > 1 && C.ToUpper(uint8_t(Word[0])) == uint8_t(Word[0]) && C.Lower(Word.substr(1)) == Word.substr(1))
        return 1;
    return 2;
}

void GenerateWordForms(const std::string& Word, uint32_t Language, int32_t Tag, std::vector<TTaggedWord>& List,
                       bool SkipPrefixes, const std::function<bool(const std::string&)>& InInflectedGroup) {
    const uint32_t P = Language & 0x3FF;
    const std::string Lower = TLexiconCollator::Of(P | 0x400).Lower(Word);
    // Duplicates are looked for from here on only, so the forms of words added by earlier calls
    // stay untouched.
    const size_t Start = List.size();
    std::vector<std::string> Out = {Lower};
    const bool English = P == WfLangEnglishId;
    if (English || P == WfLangFrenchId) {
        static const std::vector<std::string> FrenchSuffixes = {"s"};
        const std::vector<std::string>& Suffixes = English ? EnglishSuffixes : FrenchSuffixes;
        // Pass 0 cuts prefixes, pass 1 suffixes and pass 2 both. "unstoppable" gives "stoppable"
        // in pass 0, "unstop" in pass 1 and "stop" in pass 2. Forms that several passes find are
        // dropped at the end.
        for (int Pass = 0; Pass < 3; ++Pass) {
            std::vector<std::string> Work = {Lower};
            // Lets the word meet stems cut from its longer relatives: "reference" gives
            // "referenc", and so does "referencing" without its "ing".
            if (English && Lower.size() > 6 && Lower.back() == 'e') Work.push_back(Lower.substr(0, Lower.size() - 1));
            if (Pass != 1 && English && !SkipPrefixes && !Lower.empty()) {
                for (const std::string& Prefix : EnglishPrefixes) {
                    // At least four letters must remain behind the prefix: "unhappy" gives
                    // "happy", but "undo" is not cut.
                    if (Prefix[0] != Lower[0] || Prefix.size() + 3 >= Lower.size() || Lower.compare(0, Prefix.size(), Prefix) != 0)
                        continue;
                    const std::string Rest = Lower.substr(Prefix.size());
                    Work.push_back(Rest);
                    if (Rest.size() > 6 && Rest.back() == 'e') Work.push_back(Rest.substr(0, Rest.size() - 1));
                    // Written to Out and not to Work, so the replaced form is not cut any further.
                    WfAddEndingReplacements(Rest, Out);
                }
            }
            if (Pass != 0) {
                // Walking down from the end means that forms appended meanwhile are not visited:
                // the starting forms lose their suffixes, but the resulting stems are not cut
                // again.
                for (size_t I = Work.size(); I-- > 0;) {
                    // A copy is needed, since the insertions below may move the strings held by
                    // Work.
                    const std::string D = Work[I];
                    if (D.empty()) continue;
                    for (const std::string& X : Suffixes) {
                        // The comparison of the last letters is a cheap first filter. At least
                        // three letters must be left as a stem.
                        if (X.back() != D.back() || X.size() + 2 >= D.size() || !WfEndsWith(D, X)) continue;
                        const std::string S = D.substr(0, D.size() - X.size());
                        Work.push_back(S);
                        if (English) WfStemRules(S, X, Work);
                    }
                    if (English) WfWordEndRules(D, Work);
                }
            }
            Out.insert(Out.end(), Work.begin(), Work.end());
        }
        if (English) WfAddEndingReplacements(Lower, Out);
    }
    // Each form once; none shorter than 4 characters, none of an inflected-form group.
    for (const std::string& F : Out) {
        // The length limit applies to the word itself too, so "run" adds nothing to the list;
        // WfAddFamily puts the word back on its own.
        if (F.size() < 4 || (InInflectedGroup && InInflectedGroup(F))) continue;
        if (std::any_of(List.begin() + long(Start), List.end(), [&F](const TTaggedWord& T) { return T.Word == F; }))
            continue;
        List.push_back({F, Tag});
    }
}

namespace {

// The family of a word: its custom group (with the families of that group's
// members), its inflection group or else its generated forms, and the word.
void WfAddFamily(const std::string& Word, uint32_t Language, TOverusedWords_LangData& Data, TWordList& Family,
                 bool WithCustom) {
    // Compares exact spellings, so two forms that differ only in case are both kept.
    auto Has = [&Family](const std::string& W) {
        return std::any_of(Family.Items.begin(), Family.Items.end(), [&W](const TWordList::TItem& I) { return I.Word == W; });
    };
    auto AddNew = [&](const std::string& W) {
        if (!Has(W)) Family.Add(W, 0);
    };
    TWordList Custom;
    if (WithCustom) {
        AddGroupWords(Data, Word, 0, Custom, Data.CustomInflectionIndex, Data.CustomInflections);
        for (const auto& I : Custom.Items) AddNew(I.Word);
    }
    TWordList Group;
    AddGroupWords(Data, Word, 0, Group, Data.InflectionIndex, Data.InflectionGroups);
    // Generated forms are only a fallback: a word with a built-in group gets that group and no
    // guesses.
    if (!Group.Empty()) {
        for (const auto& I : Group.Items) AddNew(I.Word);
    } else {
        std::vector<TTaggedWord> Forms;
        GenerateWordForms(Word, Language, 0, Forms);
        for (const TTaggedWord& F : Forms) AddNew(F.Word);
    }
    // Passing false ends the recursion after one level, so custom groups that name each other
    // cannot loop.
    for (const auto& I : Custom.Items)
        if (I.Word != Word) WfAddFamily(I.Word, Language, Data, Family, false);
    // Makes sure the word is present as it was written, even if it is too short for the generated
    // forms or was put in lower case by them.
    AddNew(Word);
}

} // namespace


bool AreRelatedWordForms(const std::string& Word1, const std::string& Word2, uint32_t Language,
                         TOverusedWords_LangData& Data, TSpellchecker* Spellchecker) {
    // The key keeps the order of the words, so a pair asked both ways round is worked out and
    // stored twice.
    const std::string Key = Word1 + "/" + Word2;
    // A bound on the memory: the answers start afresh past it.
    auto& Answers = Data.InflectionCache;
    if (Answers.size() > 1000000) Answers.clear();
    if (const auto It = Answers.find(Key); It != Answers.end()) return It->second;
    // True means "not ruled out yet": a failed case test below skips the costly family search.
    bool Answer = true;
    if (Spellchecker && Spellchecker->Initialized) {
        const int32_t Kind1 = WordCaseKind(Spellchecker->GetProperForm(Word1), Language);
        const int32_t Kind2 = WordCaseKind(Spellchecker->GetProperForm(Word2), Language);
        if (Kind1 != Kind2 && !InSameGroup(Data, Word1, Word2, Data.InflectionIndex) &&
            !InSameGroup(Data, Word1, Word2, Data.CustomInflectionIndex))
            Answer = false;
    }
    if (Answer) {
        const TLexiconCollator& C = TLexiconCollator::Of((Language & 0x3FF) | 0x400);
        TWordList Family1, Family2;
        WfAddFamily(Word1, Language, Data, Family1, true);
        WfAddFamily(Word2, Language, Data, Family2, true);
        // The first match ends the search. Without groups, "stopped" and "stopping" meet at
        // "stop".
        Answer = std::any_of(Family2.Items.begin(), Family2.Items.end(), [&](const TWordList::TItem& A) {
            return std::any_of(Family1.Items.begin(), Family1.Items.end(),
                               [&](const TWordList::TItem& B) { return C.Compare(A.Word, B.Word) == 0; });
        });
    }
    Answers.emplace(Key, Answer);
    return Answer;
}

bool AreRelatedWordForms(const std::string& Word1, const std::string& Word2, uint32_t Language) {
    // Without a manager the spellchecker is null, which turns the letter-case test off.
    TSpellchecker* S = SpellcheckManagerExists() ? SpellcheckManager().FindSpellchecker(Language, true) : nullptr;
    return AreRelatedWordForms(Word1, Word2, Language, GetOverusedWordsLangData(int32_t(Language)), S);
}

} // namespace qv
