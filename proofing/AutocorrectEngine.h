#pragma once
// The AutoCorrect rule engine's program-wide values: the rule states of a
// whole-document run, what the last correction did (the review window reads it
// right after the edit), and the Caps Lock access the typing rule needs. The
// rules themselves are document methods (TDoc::RunAutocorrect and the edit kinds
// 25 and 26, AutocorrectEngine.cpp).
#include "document/DocPos.h"
#include "platform/Types.h"

#include <array>
#include <cstdint>
#include <string>

namespace qv {

class TDoc;

constexpr int32_t AutocorrectRuleKinds = 17;

// Rule kinds (the index of each rule's review caption too).
enum TAutocorrectKind : uint8_t {
    akPairs = 0, akTwoCaps, akCapsLock, akSentenceCap, akQuotes, akSpareSpaces, akMissingSpaces,
    akNonbreaking, akOrdinals, akFractions, akHyperlinks, akLists, akExtra1, akExtra2, akExtra3,
    akTable, akHorizontalLine
};

// RunAutocorrect's mode bits.
constexpr uint8_t acmReview = 1;   // record each change for the review (whole-document run)
constexpr uint8_t acmTyping = 2;

struct TAutocorrectLast {
    // 0 ask, 1 accept every further change of the kind, 2 reject (the engine skips it).
    std::array<uint8_t, AutocorrectRuleKinds> RuleStates{};
    WideString LastCorrectedWord;
    int32_t MatchedPair = -1;
    std::string MatchedReplaceText;
    WideString MatchedWithText;
    WideString NewText;
    WideString OldText;
    int32_t ReplacedStart = -1;
    int32_t ReplacedEnd = -1;
    int32_t SuperscriptStart = -1;
    int32_t SuperscriptEnd = -1;
    uint8_t TypedQuote = 0;
    char16_t NewQuote = 0;
    bool SpaceAddedBefore = false;
    bool SpaceAddedAfter = false;
    int32_t RemovedSpacesStart = -1;
    int32_t RemovedSpacesEnd = -1;
    bool CaretToParStart = false;
    // The kind that made the last change and the span it left (review mode).
    int32_t ChangedKind = -1;
    TDocRange ChangedRange{};
    uint16_t Language = 0;
};
TAutocorrectLast& AutocorrectLast();

// Where the typing rule reads and switches the Caps Lock state. State: 1 on, 0
// off, -1 unknown (no desktop that lets a program read it). The platform's own
// access is the default; tests put their own in.
struct TCapsLockAccess {
    int (*State)() = nullptr;
    void (*SwitchOff)() = nullptr;
};
TCapsLockAccess& CapsLockAccess();

// The document's AutoCorrect operations (the design's TDoc.RunAutocorrect and
// its neighbours; they live here beside the rules rather than in the model).
// Runs the rule kinds of the set (bits 0-16) on the text before Pos, which moves
// with every change before it; Mode bit 0 records the change for the review,
// bit 1 is typing. Inside an open edit; true when it changed something.
bool RunAutocorrect(TDoc& Doc, TDocPos& Pos, uint32_t Rules, uint16_t Language, uint8_t Mode);
// Edit kind 25: after a typed or inserted character (the breaks as 13, 11, 12,
// 15; others as their 8-bit code), at the caret after it (a break: where it went in).
void AutocorrectTyped(TDoc& Doc, uint8_t Char, const TDocPos& At);
// Edit kind 26: one rule kind at a position, the change shown selected.
void AutocorrectRuleAt(TDoc& Doc, const TDocPos& At, uint8_t Kind);
// The rules over every word end of one paragraph range, each change chained to
// the edit before it (no questions).
void AutocorrectRange(TDoc& Doc, const TDocRange& Range, uint32_t Rules);
// Command 850: every rule over the selection or the document, with the review.
void AutocorrectDocument(TDoc& Doc);
// The 8-bit code AutoCorrect is given for the text a typing command put in.
uint8_t AutocorrectCharOfTyped(const WideString& Typed);

// Installs the bodies of the edit kinds 25 and 26 (start-up).
void RegisterAutocorrectEditKinds();

// The typed-character duty of the document window: after a separator or the
// apostrophe, with AutoCorrect as you type on, runs kind 25 at the caret; true
// when that changed the document (the window plays "AutoCorrect" then).
bool AutocorrectAfterTyping(TDoc& Doc, uint8_t Char);

// The web address schemes that become links; anything else stays text.
bool IsLinkableAddress(const AnsiString& Text);

} // namespace qv
