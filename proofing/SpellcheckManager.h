#pragma once
// TSpellcheckManager: the single owner of every installed spellchecker. It sets
// up the spellcheck data folder (the shipped English lexicons, the system's
// Hunspell dictionaries), finds the descriptors, picks the spellchecker for a
// language with the fallbacks between dialects, leaves out spellcheckers that
// cannot start, keeps the lexicon table the spellcheckers share and the change
// counter that voids every cached spelling result.
#include "document/DocPos.h"
#include "proofing/Spellchecker.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qv {

class TDoc;
class TField;

// What the manager needs of the program around it; the shell fills these at
// start-up. Empty members: no documents, no editor, no AutoCorrect lists yet.
struct TSpellcheckHooks {
    std::function<void(const std::function<void(TDoc&)>& Visit)> ForEachOpenDoc;
    std::function<bool()> PortableDriveLost;
    // The string-list editor: true when the user confirmed (Words then edited).
    std::function<bool(std::vector<std::string>& Words, const std::string& Caption, const std::string& Label,
                       uint16_t Language)> EditStringList;
    // The language's AutoCorrect exception lists (CapSentEx, then OtherEx).
    std::function<std::vector<std::string>(uint32_t Language)> AutocorrectExceptionLists;
    // The document's spelling state (TSpellScanState of the background work: 1 not
    // started ... 5 running) and whether the running scan found misspellings.
    std::function<uint8_t(TDoc& Doc, bool& MisspeltFound)> DocSpellState;
    // Opens the spelling context menu at the caret of the active document.
    std::function<void(TDoc& Doc)> ShowSpellingMenu;
    // The spelling dialog of a session finding: 0 ignore, 1 change (Replacement
    // then holds the text in the spellchecker's code page), 3 cancel.
    std::function<int(TSpellchecker& S, const std::string& Finding, std::string& Replacement,
                      const std::vector<std::string>& Suggestions, bool Doubled)> ShowSpellingDialog;
    // The capitalisation question before a word with capitals goes into a user
    // dictionary: the three forms offered and the one preselected (0 lower case,
    // 1 capitalised, 2 upper case); the chosen index, or -1 when cancelled.
    std::function<int(const std::string& Lower, const std::string& Capitalized, const std::string& Upper,
                      int Preselected, uint32_t Language)> AskWordCapitalization;
    // The language chooser (caption "Language"): true when a language was chosen.
    std::function<bool(int32_t& Language)> ChooseLanguage;
    // Runs a command of the program (entering header and footer editing, the next
    // header or footer).
    std::function<void(int32_t Id)> RunCommand;
    // Asks the question and applies Change to the default document template
    // (the "&Default..." buttons); false when declined.
    std::function<bool(const std::string& Message, const std::function<void(TDoc& Template)>& Change)> ChangeTemplate;
    // The command manager's quiet mark: a session on one word asks nothing and
    // reports nothing.
    std::function<bool()> SessionQuiet;
};

// Modes of the spelling driver.
enum TSpellMode : int {
    smSession = 0,          // the Spellcheck command: the spelling dialog
    smSlice = 1,            // the spelling timer: slices from the scan position
    smRange = 2,            // painting, the pending word: the range given
    smNextMisspelling = 3,  // select the next misspelt word
    smNextUnchecked = 4,    // put the caret at the next word no spellchecker covers
    smReplace = 5           // replace the selection by a suggestion
};
// The kind of a misspelling mark (the painter's colour, red).
constexpr int32_t SpellMarkMisspelt = 255;

// Where the spellcheck data comes from.
struct TSpellcheckPlaces {
    std::string DataFolder;                     // the spellcheck data folder, with "/"
    std::string ShippedFolder;                  // the program's own compiled lexicons, with "/"
    std::vector<std::string> HunspellFolders;   // the system's Hunspell dictionaries
};
TSpellcheckPlaces DefaultSpellcheckPlaces();

// Sets up the data folder once per spellchecker: the English spellcheckers with
// copies of the shipped lexicons (a copy that differs from a newer shipped file is
// replaced on later runs), and one Hunspell spellchecker (links to the .aff and
// .dic, a descriptor) per distinct installed dictionary whose language has no
// descriptor, never for US or British English. Remembered ("|"-separated keys)
// says which were set up before, so one the user removed does not come back.
void SetUpSpellcheckFolder(const TSpellcheckPlaces& Places, std::string& Remembered);

struct TMisspeltWordAtCaretPos {
    int32_t Par = -1, Offset = 0, Length = 0;
    bool IsAddress = false;
    TSpellchecker* Spellchecker = nullptr;
    std::string Word, DoubledText;
    uint16_t Language = 1024;
    bool Misspelt = false, Doubled = false, NoSpellchecker = false;
    std::vector<std::string> Suggestions;
};

// The unit a spellchecker judges: a span of one paragraph. IsAddress: a web,
// e-mail or file address that is not to be checked.
struct TWordSpan {
    int32_t Par = 0;
    int32_t Offset = 0;
    int32_t Length = 0;
    bool IsAddress = false;
};

// The word being typed, as the spelling-as-you-type driver records it: the word
// finder keeps it whole, and while it is checked (Checking) the form the lexicons
// accept is counted for ZuzedIrud.
struct TPendingWordCheck {
    TDoc* Doc = nullptr;
    TWordPosition Pos;
    bool Checking = false;
    bool PasswordProtected = false;
};

class TSpellcheckManager {
public:
    int32_t ChangeCounter = 1;
    std::vector<std::unique_ptr<TSpellchecker>> Spellcheckers;
    TSpellchecker* ForcedSpellchecker = nullptr;
    uint8_t Flags = 0;
    TMisspeltWordAtCaretPos WordAtCaret;
    std::vector<std::string> Candidates;
    TSpellchecker* ZuzedIrudSpellchecker = nullptr;
    int32_t PrefixPar = -1, PrefixOffset = 0, PrefixLength = 0;
    std::string DataFolder;
    TSpellcheckHooks Hooks;
    bool LigaturesFolded = false;     // the last word check took a ligature apart
    TPendingWordCheck PendingWord;

    explicit TSpellcheckManager(std::string Folder);
    TSpellcheckManager(const TSpellcheckManager&) = delete;
    TSpellcheckManager& operator=(const TSpellcheckManager&) = delete;
    ~TSpellcheckManager();

    void ScanDescriptors();
    // Frees every spellchecker (their changes written), once their ZuzedIrud
    // loaders are done.
    void FreeSpellcheckers();
    // Removes one spellchecker without writing any of its files again.
    void DropSpellchecker(size_t Index);
    bool SupportsLanguage(uint32_t Language);
    TSpellchecker* FindSpellchecker(uint32_t Language, bool Initialize);
    void InvalidateResults();
    void ReloadUserLexicons();
    // Changed spelling options: every spellchecker takes its lists in again and
    // every cached result is void.
    void OptionsChanged() { ReloadUserLexicons(); }
    bool PortableDriveLost() const { return Hooks.PortableDriveLost && Hooks.PortableDriveLost(); }

    // The shared lexicon table, by full file name.
    TSpellcheckLexicon* FindSharedLexicon(const std::string& FileName) const;
    TSpellcheckLexicon* AddSharedLexicon(std::unique_ptr<TSpellcheckLexicon> Lexicon);
    void RemoveSharedLexicon(TSpellcheckLexicon* Lexicon);
    // A changed lexicon whose write failed stays in the table for a later attempt.
    void KeepUnwritten(TSpellcheckLexicon* Lexicon);
    size_t SharedLexiconCount() const { return FLexicons.size(); }

    // ---- Finding words to check ----
    // The unit at or around a position that the spellchecker of its language
    // judges: hyphenated compounds, dotted abbreviations and words glued by
    // punctuation kept together when they belong together, elisions cut at the
    // apostrophe, addresses flagged, field contents and Roman page numbers left out.
    // Language: in, the language at the position; out, the language the unit was
    // judged in.
    void FindWordFrom(TDoc& Doc, const TDocPos& Pos, TWordSpan& Span, uint16_t& Language);
    // Whether a hyphenated text is judged as one unit (true) or piece by piece.
    // Without WantSuggestions (background work, painting) no suggestion is sought.
    bool CheckHyphenatedWord(TSpellchecker& S, TDoc& Doc, const TWordSpan& Span, const std::string& Text,
                             bool WantSuggestions = false);

    // ---- Spelling as you type (SpellAsYouType.cpp) ----
    // The driver. Range: the range of mode 2; Text: the replacement of mode 5.
    // True when a mode 3 or 4 search found something, or a mode 5 replaced.
    bool Spellcheck(TDoc& Doc, int Mode, const TDocRange* Range = nullptr, const std::string* Text = nullptr);
    // One timer tick of the background scan, from the paragraph the scan reached.
    void SpellSlice(TDoc& Doc, int32_t Par);
    // Checks a line about to be painted when its paragraph's cache does not cover
    // it; true when the painter has marks to draw.
    bool CheckLineBeforePaint(TDoc& Doc, int32_t Par, int32_t Offset, int32_t Length);
    // Works out the word at the caret of the document (the active one when nil)
    // into WordAtCaret; true when it is flagged.
    bool CheckWordAtCaret(TDoc* Doc = nullptr);
    bool ShowNextMisspelling();
    // The word being typed: recorded while letters are typed, checked when a
    // word ends (TDoc.CheckPendingWordSpelling).
    void RecordPendingWord(TDoc& Doc);
    void CheckPendingWord(TDoc& Doc, bool Repaint);
    // The work a typed character asks of spelling as you type.
    void TypedCharacter(TDoc& Doc, uint8_t Char);
    // The spelling session (mode 0, SpellSession.cpp): the selection or the
    // document from the caret round to it, then the headers and footers, with the
    // spelling dialog at each finding and the report at the end.
    void RunSession(TDoc& Doc);
    // Changes made by the last session (replacements, change-list ones included).
    int32_t SessionChanges = 0;
    // Empties the change list of every spellchecker (the end of a session).
    void ClearChangeLists();
    // Drops every document's spelling marks and every spellchecker's caches, so
    // that the background check starts again.
    void ResetSpellMarks() { InvalidateResults(); }
    // Findings of the last run: words seen, words without language, misspellings.
    int32_t RunWords = 0, RunNoLanguage = 0, RunFindings = 0;
    bool RunUnchecked = false;
    // ---- ZuzedIrud word completion (ZuzedIrudCompletion.cpp) ----
    // Fills Candidates, ZuzedIrudSpellchecker and the prefix span for the caret of
    // the document (the active one when nil); empty when nothing is offered.
    void FindZuzedIrudCandidates(TDoc* Doc = nullptr);
    // Whether the word around the caret may be completed although text follows
    // the caret: a whole word that is wrong, whose tail is a word.
    bool CaretWordAllowsCompletion(TDoc& Doc, TSpellchecker& S, uint32_t Language);
    // Counts the word or text of Range with the one and two words before it in
    // the spellchecker's pair list.
    void LearnZuzedIrudPhrases(TDoc& Doc, const TDocRange& Range, TSpellchecker& S);
    // Replaces the prefix span by the chosen candidate as one edit, adjusts the
    // counts, learns the inserted text and runs AutoCorrect at its first
    // separator; false when the prefix no longer stands before the caret.
    bool AcceptZuzedIrudCandidate(TDoc& Doc, const std::string& Chosen);
    // How long the last scan of the surrounding paragraphs took, and the longest
    // of the run (milliseconds).
    uint32_t LastZuzedIrudScanMs = 0, LongestZuzedIrudScanMs = 0;
    // A run of the driver is active (the background scan waits).
    bool Running() const { return FRunning; }

private:
    // Shows the failure, renames a damaged descriptor aside and drops the spellchecker.
    void Discard(size_t Index, bool Damaged);
    TSpellchecker* Ready(size_t Index, bool Initialize, bool& Failed);
    // The state of one run of the driver.
    struct TSpellRun {
        TDoc* Doc = nullptr;
        int Mode = 0;
        bool Stop = false, Found = false;
        TDocPos Caret;
        // Mode 0: the end of the range being checked (shifted by replacements),
        // the paragraph the progress counted last and how many it counted.
        TDocPos RegionEnd;
        int32_t ProgressPar = -1, ProgressCount = 0;
        bool Quiet = false;
        // The last word a spellchecker judged (its phrases are learnt after a
        // clean check of the word being typed).
        TWordSpan LastWord;
        TSpellchecker* LastSpellchecker = nullptr;
    };
    TSpellRun FRun;
    bool FRunning = false;
    uint32_t FReplaceChain = 0;   // the operation serial the next replacement chains to
    void CheckRange(TDoc& Doc, TDocPos From, const TDocPos& To);
    void CheckNextWord(TDoc& Doc, TDocPos& Pos);
    // The unit and the one before it, separated by spaces only, are the same word
    // and no lexicon knows the pair.
    bool DoubledWordBefore(TDoc& Doc, TSpellchecker& S, const TWordSpan& Span, uint16_t Lang,
                           TWordSpan* Previous = nullptr);
    // Mode 0 findings: a language without spellchecker, a word of the change list,
    // a misspelt word and a doubled pair (the spelling dialog).
    void SessionNoSpellchecker(TDoc& Doc, const TWordSpan& Span, uint16_t Lang);
    void SessionFinding(TDoc& Doc, TSpellchecker& S, const TWordSpan& Span, const std::string& Text,
                        const std::vector<std::string>& Suggestions, bool Doubled, uint8_t Result, TDocPos& Pos);
    void SessionCheckRange(TDoc& Doc, const TDocRange& R);
    bool SessionHeadersFooters(TDoc& Doc, TField* StartField);
    void MarkRangeChecked(TDoc& Doc, const TDocRange& R);
    bool ReplaceCheckedWord(TDoc& Doc, const std::string& Text);
    std::map<std::string, std::unique_ptr<TSpellcheckLexicon>> FLexicons;
};

// The time the scan of the paragraphs around the caret may take (milliseconds):
// it runs on the typed key's path, so it must leave the key well inside a frame.
// The document's word index, filled in the background, answers for the rest.
constexpr uint32_t ZuzedIrudScanBudgetMs = 6;
// One background slice of at most SliceMs that fills the word index of the
// active language at Doc's caret (while word completion is on), so that the
// search of a key reads the whole text from the index; true when work remains.
bool ZuzedIrudIndexSlice(TDoc& Doc, uint32_t SliceMs);
// The millisecond clock of that scan (tests); empty: the program's tick count.
void SetZuzedIrudClock(std::function<uint32_t()> Clock);

// The manager, created (with the folder set-up and the descriptor scan) on first use.
TSpellcheckManager& SpellcheckManager();
bool SpellcheckManagerExists();
// Puts a manager of one's own in place (tests); nullptr frees the one in use.
void ReplaceSpellcheckManager(std::unique_ptr<TSpellcheckManager> Manager);
// Hooks that every manager made by SpellcheckManager() gets.
TSpellcheckHooks& DefaultSpellcheckHooks();

// The process-wide lists of the spelling unit.
struct TSpellcheckGlobals {
    std::vector<std::string> Suggestions;       // scratch list of the word checks
    std::vector<uint32_t> MissingLanguages;     // no spellchecker, but a dictionary can be had
    std::vector<int32_t> OfferedLanguages;      // one entry per missing language already offered
    std::vector<uint32_t> ReportedLanguages;    // "no spellchecker" reported in this spelling run
};
TSpellcheckGlobals& SpellcheckGlobals();
void SpellcheckUnitStart();
// Frees the manager (writing changed user dictionaries) and the lists.
void FreeSpellcheckGlobals();

// The text of a span as the spellchecker sees it: the paragraph's own bytes, or for
// Turkish, Latvian and Lithuanian its Unicode text in the language's code page.
std::string GetSpellText(TDoc& Doc, const TWordSpan& Span, uint32_t Language);
// Narrows a word's text to the piece between separators that holds the requested
// offset. Offsets[i] is the paragraph offset of Text[i] (kept in step).
void CutWordAtSeparators(std::string& Text, std::vector<int32_t>& Offsets, int32_t Offset,
                         const std::function<bool(uint8_t)>& IsSeparator);

// A range grown to whole words: the start moves left to the previous space, the
// end right to the next one (never past the paragraph's last position).
void ExtendRangeToWords(TDoc& Doc, TDocRange& R);

// For each language met without a spellchecker and not offered yet, tells (once,
// optional message 49) which Debian package gives a dictionary for it. Nothing is
// downloaded and the program is never asked to close: always false.
bool OfferSpellcheckerDownloads();

// The capitalisation of a word added to a user dictionary: a word of one
// character, one all in lower case or one of mixed case goes in as it is;
// otherwise the user picks its lower-case, capitalised or upper-case form
// (the hook). False when the user cancelled.
bool AskWordCapitalization(std::string& Word, uint32_t Language, const TSpellcheckHooks& Hooks);
// The three forms the capitalisation question offers and the one preselected.
struct TWordCaseForms {
    std::string Lower, Capitalized, Upper;
    int Preselected = 1;
    bool Ask = false;   // false: the word goes in as it is
};
TWordCaseForms WordCaseForms(const std::string& Word, uint32_t Language);

// Installs the manager's answers in ProofingQueries() (document/Services.h).
void InstallProofingQueries();

} // namespace qv
