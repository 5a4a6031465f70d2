#pragma once
// Background work on open documents, in small time slices on the user-interface
// thread: the upkeep of a document's layout with background pagination (timer
// 1), the background spell scan with its wrong-language check (timer 9), and
// the background statistics with the writing target (idle step 15). Every slice
// waits for a pause in the user's activity (IdleSince), so typing is never
// slowed down; the results feed the status bar.
//
// A slice that raises is reported once and stops that kind of work for that
// document: background work is not a change of the document, so its failure
// never closes the document through the emergency procedure.
#include <climits>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qv {

class TDoc;

constexpr uint32_t PaginationIdleMs = 300;
constexpr uint32_t PageFieldsIdleMs = 5000;
// Slices stay well inside a frame: a key or click that arrives meanwhile waits
// at most one slice.
constexpr uint32_t PaginationSliceMs = 5;
constexpr int32_t PaginationStepPages = 1;
constexpr int32_t BackgroundPageLimit = 1000;
constexpr uint32_t SpellSliceMs = 5;
constexpr uint32_t WrongLanguageIdleMs = 5000;
constexpr int32_t ValidSpellParsSkipped = 1024;
constexpr int32_t WrongLanguageParLimit = 32768;
constexpr int64_t SpellHeapLimit = 966367638;
constexpr uint32_t StatisticsGapMs = 50;
constexpr uint32_t StatisticsSliceMs = 5;
constexpr int32_t WritingTargetReachedEvent = 15000;

// Whether a key or a mouse button is being pressed: a pagination or statistics
// slice ends at once at it (the work stands where it was) so that the key or
// click is handled first; the next slice goes on from there. The main window
// installs the desktop's answer (InstallBackgroundWork); without one, false.
std::function<bool()>& InputWaitingProbe();

// Spelling states of a document.
enum TSpellScanState : uint8_t {
    ssOff = 0, ssNotStarted = 1, ssClean = 2, ssUnknownLanguage = 3, ssMisspellings = 4, ssRunning = 5
};

// What the background work keeps of one document.
struct TBackgroundDocState {
    // Pagination.
    bool PaginationComplete = false;
    bool StoppedAtPageLimit = false;
    bool RelayoutPending = false;
    bool LockedForPainting = false;
    bool PaginationFailed = false;       // a slice raised: no further background pagination
    // Spelling.
    uint8_t SpellState = ssOff;
    int32_t SpellPar = 0;
    bool FoundMisspellings = false;
    bool FoundUnknownLanguage = false;
    bool WrongLanguageArmed = false;
    int32_t WrongLanguagePos = INT_MAX;
    bool WrongLanguageAsked = false;
    // Statistics: the cursor (INT_MAX start a new pass, below 0 complete) and the totals.
    int32_t StatisticsCursor = INT_MAX;
    int32_t CharsWithoutSpaces = 0, CharsWithSpaces = 0, Words = 0;              // selection or document
    int32_t DocCharsWithoutSpaces = 0, DocCharsWithSpaces = 0, DocWords = 0;     // whole document
    uint64_t CountedStamp = 0;           // the document as the last complete pass saw it
    bool StatisticsFailed = false;
};

// The state of a document (made on first use; forgotten with the document).
TBackgroundDocState& BackgroundState(const TDoc& Doc);
void ForgetBackgroundState(const TDoc& Doc);

// The page count the status bar shows: "1000+ " once pagination stopped at the limit.
std::string PageCountText(const TDoc& Doc);

// Timer 1, one document.
void UpkeepDocument(TDoc& Doc);
// Whether an upkeep of the document would find work: a relayout, pages still to
// paginate, or page-dependent fields waiting for their refresh.
bool UpkeepHasWork(const TDoc& Doc);
// A view change: the next upkeep lays the document out afresh.
void RequestFullRelayout(TDoc& Doc);

int64_t HeapBytesInUse();   // document/Services.h

// What the spell slice needs of the spellcheck manager; until one exists the
// slice does nothing and the spelling state stays 0.
struct TSpellSliceServices {
    std::function<bool()> BackgroundSpelling;          // "Spellcheck" flags bit 7
    std::function<int64_t()> HeapBytes = HeapBytesInUse;   // tests stand in
    std::function<bool()> FrameEnabled;
    std::function<bool()> SpellingGuardHeld;
    std::function<bool(TDoc&)> InPrintPreview;
    std::function<void(TDoc&)> CheckPendingWord;        // a word pending for 5 s or more
    std::function<bool(TDoc&, int32_t Par)> ParHidden;  // inside a collapsed range
    // Marks still valid: whether it holds misspellings or unknown-language marks.
    std::function<bool(TDoc&, int32_t Par, bool& Misspelt, bool& Unknown)> ParMarksValid;
    std::function<void(TDoc&, int32_t Par)> SpellSlice; // one slice of the manager on that paragraph
    std::function<int32_t(TDoc&, int32_t Par)> ParMarkCount;
    std::function<int32_t()> SpellcheckerCount;
    // One step of the wrong-language check (at most 32 characters, one
    // spellchecker); true when all are collected. Best: the language and marks
    // of the spellchecker that would mark fewest.
    std::function<bool(TDoc&, int32_t& Pos)> WrongLanguageStep;
    std::function<void(TDoc&, int32_t& BestLanguage, int32_t& BestMarks, std::string& LanguageName)> BestSpellchecker;
};
TSpellSliceServices& SpellSliceServices();

// Timer 9.
void BackgroundSpellSlice();
// Whether a spelling slice would find work for the active document: its scan
// not yet done (or restarted by a change), or its wrong-language check armed.
bool BackgroundSpellingHasWork();
// The answer Yes to the wrong-language question: every main-text range not
// marked "no proofing" takes the language, and the document's default language
// becomes it, in one undoable operation.
constexpr int32_t NoProofingLanguage = 1024;
void SetMainTextLanguage(TDoc& Doc, int32_t Language);

// Whether the wrong-language question is due: the best spellchecker would mark
// fewer than MarkedNow - 10, fewer than 90 % of MarkedNow and fewer than
// Characters / 70 words.
bool WrongLanguageSuspected(int32_t MarkedNow, int32_t BestMarks, int64_t Characters);

// Idle step 15.
void BackgroundStatisticsStep();
// Whether the status bar shows panel 7, 8 or 9 (the status bar installs it).
std::function<bool()>& StatusBarShowsCounts();

// Installs the timers' and the idle step's bodies (start-up).
void InstallBackgroundWork();
void RemoveBackgroundWork();

} // namespace qv
