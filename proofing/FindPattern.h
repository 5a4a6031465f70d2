#pragma once
// The find pattern language: the compiler that turns the text of the "Find what"
// and "Replace with" boxes into token trees, the matcher that walks a compiled
// find pattern over a document (with the format conditions of the search), and
// the search loop. The window, the Find pane and the occurrence highlighting all
// share the two compiled patterns and the two format records held here, so the
// search works without any window.
#include "document/DocPos.h"
#include "document/Formats.h"
#include "platform/Types.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qv {

class TDoc;

// Codes of kind 1 tokens that are classes or placeholders rather than characters.
enum TFindCode : uint16_t {
    fcAnyChar = 21, fcAnyDigit = 22, fcAnyLetter = 23, fcUpperLetter = 24, fcLowerLetter = 25,
    fcWhiteSpace = 26, fcFootnoteMark = 27, fcEndnoteMark = 28, fcFoundText = 29, fcClipboard = 30
};

enum TTokenKind : uint8_t {
    tkSequence = 0, tkChar = 1, tkSet = 2, tkNegatedSet = 3, tkGroupRef = 4, tkWordStart = 5, tkWordEnd = 6,
    tkParStart = 7
};

constexpr int32_t Unbounded = 2147483647;
constexpr int32_t NoBar = int32_t(0x80000000);

// One node of a compiled pattern.
class TToken {
public:
    TToken() = default;
    virtual ~TToken() = default;
    TToken(const TToken&) = delete;
    TToken& operator=(const TToken&) = delete;

    uint8_t Kind = tkSequence;
    uint8_t Greedy = 0;
    uint8_t Exact = 0;
    int32_t Minimum = 1;
    int32_t Maximum = 1;
    // Where the token matched in the last match (the whole match for the root).
    TDocPos MatchStart{};
    TDocPos MatchEnd{};
    bool Matched = false;
    std::vector<std::unique_ptr<TToken>> Members;   // sequences only
    std::vector<TToken*> Groups;                    // root of a find pattern: its groups in order
    uint16_t Character = 0;
    std::vector<uint32_t> Ranges;                   // low code | high code << 16
    std::vector<uint8_t> RangeFlags;                // nonzero: written as a caret code
    int32_t GroupNumber = 0;                        // group references: index, -1 the whole found text
    uint8_t Referenced = 0;
    uint8_t Placed = 0;
    int32_t FirstBar = NoBar;
    int32_t SecondBar = NoBar;
    // Replacement state: where a group's text stands after it was put in place.
    TDocPos PlacedStart{};
    TDocPos PlacedEnd{};

    // Compiles Text from the 1-based Position; false with PatternError on failure.
    static bool Compile(TToken& Root, const WideString& Text, int32_t& Position, bool Wildcards, bool Replacement,
                        int32_t Nested);

    void Clear();
    bool IsBound() const { return Kind >= tkWordStart && Kind <= tkParStart; }
};

// The two compiled patterns of the program and the facts about the last
// compiled find pattern.
TToken& FindPattern();
TToken& ReplacePattern();
extern std::string PatternError;       // UTF-8; empty when the last error has no detail
extern bool FormatOnlyPattern;
extern bool SkipOptionalHyphens;
// Grows with every compile of FindPattern (the matcher keeps what it derived).
extern uint32_t FindPatternSerial;

// What a search looks for beside the text.
struct TFindFormat {
    TCharFormat CharFormat;
    TParFormat ParFormat;
    AnsiString StyleName;

    TFindFormat() { Clear(); }
    void Clear();
    bool IsEmpty() const;
};

// Bits of the search option byte.
enum TFindOption : uint8_t { foExactMatch = 1, foWholeWords = 2, foBackward = 4, foWildcards = 8 };

// The search state shared by the window, the pane and the background searches.
struct TFindState {
    uint8_t OptionByte = 0;
    TFindFormat FindFormat;
    TFindFormat ReplaceFormat;
    bool SilentSearch = false;
    // Search running and cancelled (the command manager's two search flags).
    bool SearchRunning = false;
    bool SearchCancelled = false;
    // Run about once a second by the matcher during an interactive search: it lets
    // the user press Esc (the window's progress step).
    std::function<void()> ProgressStep;
    uint32_t LastProgressTick = 0;
    // Sets the status bar's progress position (paragraphs searched).
    std::function<void(int32_t)> ProgressPosition;
    // Steps one start position may take before the search gives up on it.
    int64_t StepBudget = 4000000;
};
TFindState& FindState();

// Internal code of a caret code or a one-character text; 0 with PatternError set
// when it is not allowed in this kind of pattern.
uint16_t CaretCodeOf(const WideString& Text, bool Replacement);
// True for the class codes 21-25 and for letters and digits above 32.
bool IsWordPatternChar(uint16_t Code);

struct TCaretCodeRow {
    char Letter;
    uint16_t Code;
    uint8_t Allowed;   // 0 both, 1 find only, 2 replace only
    const char* Caption;
};
extern const TCaretCodeRow CaretCodeTable[23];

// ---------------------------------------------------------------------------
// Matching

struct TFindResult {
    bool Found = false;
    TDocPos Start{};
    TDocPos End{};
    TDocPos Resume{};
    // The search gave up at one start position because it took too many steps.
    bool TooComplex = false;
};

// Shown when a search gives up on a pattern that needs too many steps.
inline constexpr const char* PatternTooComplexMessage =
    "The search pattern is too complex for this text. Quenvale stopped searching.\r\rTry a simpler pattern, for "
    "example with fewer \"*\" and \"@\" signs, or with a limit such as {1,20}.";

// Searches from Start (forward unless the option byte says backward). Deadline
// is a tick count (0 none), checked between paragraphs and inside matching;
// ShowProgress sets the status bar's progress to ProgressBase plus the
// paragraphs done; Limit is where a backward search started.
void FindFrom(TDoc& Doc, const TDocPos& Start, TFindResult& Result, uint32_t Deadline, int32_t ProgressBase,
              bool ShowProgress, const TDocPos& Limit);

// While one lives, the searches of FindFrom in Doc keep the paragraph texts they
// read from one call to the next, so that a run of searches over a document that
// does not change meanwhile (Select All) reads each paragraph once, not once for
// each hit. Nothing may change the document while it lives.
class TFindTextKeeper {
public:
    explicit TFindTextKeeper(TDoc& Doc);
    ~TFindTextKeeper();
    TFindTextKeeper(const TFindTextKeeper&) = delete;
    TFindTextKeeper& operator=(const TFindTextKeeper&) = delete;
    struct TStore;

private:
    std::unique_ptr<TStore> Store;
    TStore* Outer = nullptr;
};

// Character comparison of the matcher (the document character at Pos of Doc when
// the pattern code is a note-mark class).
bool CompareFindChar(uint16_t PatternCode, char16_t DocChar, bool Exact, TDoc* Doc = nullptr,
                     const TDocPos* Pos = nullptr);
bool InSearchScope(TDoc& Doc, const TDocPos& Pos);
bool FindParFormatMatches(TDoc& Doc, int32_t ParIndex);
bool FindCharFormatMatches(TDoc& Doc, int32_t ParIndex, int32_t Offset);

// The occurrences of the document's highlight word in one paragraph, added to
// Hits (whole words only).
void FindWordOccurrences(TDoc& Doc, int32_t ParIndex, const WideString& Word, std::vector<TDocRange>& Hits);

} // namespace qv
