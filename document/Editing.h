#pragma once
// The everyday edits: inserting content and text, deleting and replacing ranges,
// and typing. Every insertion ends in TDoc::InsertStream and every removal in
// TDoc::DeleteFragment; the flags below travel between them and mean the same
// wherever they appear.
#include "document/Forward.h"

#include <cstdint>
#include <vector>

namespace qv {

enum TEditFlag : int32_t {
    isStreamComplete = 0x1,          // the stream ends with the items restoring the format after it
    isSelectInserted = 0x2,          // the selection after the edit is the inserted range
    isKeepObjects = 0x4,             // the step does not own the objects its content names
    dfKeepEndParFormat = 0x8,        // a merge of two paragraphs keeps the second one's format
    dfNoNotesAndHeaders = 0x10,      // note bodies and headers of removed sections stay
    dfMarksFromEnd = 0x20,           // field marks are collected from the end position only
    isSmartSpacing = 0x40,           // one space between words at the edges
    dfSmartSpacingWholeWords = 0x80, // smart spacing only for ranges of whole words
    dfAllowFinalMark = 0x100,        // trailing whole paragraphs of the main text go with their marks
    dfKeepParMark = 0x200,           // the range is never widened over the mark at its end
    dfCarryListFormat = 0x800,       // a merge also carries a list paragraph's format
    isUnicodeText = 0x1000,          // InsertText: the text is UTF-16
    dfKeepSectionData = 0x2000,      // no header/footer slot moves
    isIgnoreTable = 0x8000,          // InsertText: the paragraph counts as outside any table
    dfDeleteSelectedShapes = 0x10000, // the selected floating shapes go too
    isBeforeMarks = 0x20000,         // InsertStream: in front of the field marks at the position
    isBeforeUpdatedFields = 0x40000  // InsertStream: in front of a field starting there whose result updates write
};

enum TSpacingClass : uint8_t { scSpace = 0, scOpener = 1, scCloser = 2, scWord = 3 };

struct TSpacingContext {
    uint8_t Before = scOpener;
    uint8_t After = scCloser;
    uint8_t AfterJoinsLeft = 0;    // the character after is in SepL
    uint8_t AfterJoinsRight = 0;   // at the paragraph's end, or the character after is in SepR
    uint8_t Neither = 0;           // neither of the two
};

struct TSpacingFixResult {
    int32_t RemovedBefore = 0;
    int32_t RemovedAfter = 0;
    int32_t InsertedSpace = 0;
};

// The spacing data of one language: which characters join the word on their
// right (SepL) or on their left (SepR), the quote mode and whether a sentence end
// takes two spaces.
struct TSpacingOptions {
    bool SepL[256] = {};
    bool SepR[256] = {};
    uint8_t Quotes = 0;
    bool TwoSentSpcs = false;
};
// The built-in tables: the general ones, or the narrow ones of French.
void DefaultSpacingOptions(uint16_t Language, TSpacingOptions& Out);
// The options of a language; the AutoCorrect unit installs its reader of the
// user's options, until then the built-in tables hold.
using TSpacingOptionsReader = void (*)(uint16_t Language, TSpacingOptions& Out);
void SetSpacingOptionsReader(TSpacingOptionsReader Reader);
void SpacingOptionsOf(uint16_t Language, TSpacingOptions& Out);

// HYPERLINK fields whose shown text is their address: those that span the start
// of Range within one paragraph (Inside false), or those wholly inside it.
std::vector<TField*> ListOwnAddressLinks(TDoc& Doc, const TDocRange& Range, bool Inside);
// Gives each listed link whose shown text changed the new text as its address.
void UpdateOwnAddressLinks(TDoc& Doc, const std::vector<TField*>& Links);

// Installs the bodies of the edit kinds of this unit (typing, inserting a stream,
// deleting, replacing, the multiple-selection and fast-navigation marks).
void RegisterEditingKinds();
// Field edits, Update Fields, drop caps and locked ranges.
void RegisterFieldEditKinds();
void RegisterFieldUpdateKinds();
void RegisterDropCapKinds();
// Edit kind 28, adding a bookmark over the selection.
void RegisterBookmarkEditKinds();
// Documents of many pages refresh their page counts only after this many seconds
// without user input; the window notes every key press and click.
constexpr int32_t PageRefreshIdleSeconds = 30;
void NoteUserInput();
bool IdleLongEnoughForPageRefresh();

} // namespace qv
