#pragma once
// The Reveal Formatting report: the formatting of the caret, the selection, the
// header or footer being edited or the whole document, written in the pane
// hypertext (SectionReport.h) with a numbered link behind every item, and the
// steps and result of comparing the formatting of two fragments. The report
// only presents the document's analysis (TDoc::CollectRevealedFormatting);
// the Reveal Formatting pane (RevealPanel.h) carries the links out.
//
// Links "n:m" carry in m an index into the document's table of link targets
// (TRevealDocState::Targets), rebuilt with every report, or a style, shape or
// fragment number where the id says so.
#include "document/DocPos.h"
#include "document/Formats.h"
#include "platform/Types.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qv {

class TDoc;

// Report scopes.
enum TRevealScope : int32_t { rsDocument = 0, rsHeader = 1, rsFooter = 2, rsSelection = 3, rsCaret = 4 };

// The "Internal" flag bits of the pane.
constexpr uint32_t RevealWholeDocumentBit = 0x20;
constexpr uint32_t RevealDirectOnlyBit = 0x40;

// Report groups (bits of "RevealCategories").
enum TRevealGroup : int32_t {
    rgFont = 0, rgParagraph, rgStyles, rgLanguage, rgObjects, rgFields, rgUnusedStyles, rgBrokenLinks
};

// Object kinds in report order: 0-13 special characters, then floating
// pictures, horizontal lines, tables, footnote and endnote references,
// hyperlinks and drop caps.
constexpr int32_t RevealObjectKindCount = 21;
enum TRevealObjectKind : int32_t {
    rokInlinePictures = 13, rokFloatingPictures = 14, rokHorizontalLines = 15, rokTables = 16,
    rokFootnotes = 17, rokEndnotes = 18, rokHyperlinks = 19, rokDropCaps = 20
};
extern const char* const RevealObjectKindNames[RevealObjectKindCount];

// What the document keeps for its report (it lives until the document goes).
struct TRevealDocState {
    TRevealDocState();
    ~TRevealDocState();
    TRevealDocState(TRevealDocState&&) noexcept;
    TRevealDocState& operator=(TRevealDocState&&) noexcept;

    // Keys of the expanded fragment lists; they survive rebuilds.
    std::vector<WideString> ExpandedKeys;
    // Compare state: 0 off, 1 waiting for fragment #1, 2 waiting for #2, 3 result.
    int32_t CompareState = 0;
    TPooledFragment Fragment1;
    TPooledFragment Fragment2;
    // Link targets of the last report (index = the "m" of a link).
    std::vector<TPooledFragment> Targets;
    // The target index of each object kind's link (-1 none), and of the
    // fields of each field type (3000 + type).
    std::array<int32_t, RevealObjectKindCount> KindTargets{};
    std::vector<std::pair<int32_t, int32_t>> FieldTargets;   // link id, target
    // The analysed scope of the last report and its text.
    TPooledFragment Scope;
    WideString Text;
    int32_t TopLine = 0;
    // A whole-document report is built again only when something it shows may
    // have changed: what it was built from (the document's change counter, the
    // scope, the options, the expanded lists), and what the pane kept of it.
    std::vector<uint64_t> BuiltStamp;   // empty: no report to reuse
    std::vector<WideString> BuiltKeys;
    TCharFormat BuiltChars{};
    TParFormat BuiltPars{};
    std::vector<std::pair<AnsiString, bool>> BuiltStyleNames;
    // How many times the document was analysed for a report.
    uint32_t Analyses = 0;

    bool IsExpanded(const WideString& Key) const;
    void ToggleExpanded(const WideString& Key, bool Expand);
    // The target behind index m; nullptr when the report has none (gone).
    const TCompoundFragment* Target(int32_t Index) const;
    int32_t AddTarget(const TCompoundFragment& Fragment);
    int32_t AddTarget(const TDocRange& Range);
};
TRevealDocState& RevealDocState(TDoc& Doc);
// The document goes: its report state with it.
void ForgetRevealDocState(TDoc& Doc);

// What the pane keeps of the last report (program-wide, like the pane).
struct TRevealPaneState {
    TCharFormat CommonChars{};
    TParFormat CommonPars{};
    int32_t Language = 0;
    int32_t Scope = rsCaret;
    // The compared fragments' common formats (index 0 fragment #1).
    std::array<TCharFormat, 2> CompareChars{};
    std::array<TParFormat, 2> ComparePars{};
    // Unused styles offered for deletion: display name and whether "Delete all
    // unused styles" takes it.
    std::vector<std::pair<AnsiString, bool>> StyleNames;
    // Colours of the report: the panel's background and the dark interface.
    TColor PanelColor = 0xFFFFFF;
    bool DarkInterface = false;
};
TRevealPaneState& RevealPaneState();

// Whether the font of that font-table index is installed (the font manager's
// answer; true while there is no font manager or no such font).
bool FontTableEntryInstalled(int32_t Font);

// Where the report finds out what the rest of the program knows.
struct TRevealReportHooks {
    // Whether a spellchecker serves the language.
    std::function<bool(int32_t Language)> HasSpellchecker;
    // Whether the font of that font-table index is installed; tests stand in.
    std::function<bool(int32_t Font)> FontInstalled = FontTableEntryInstalled;
};
TRevealReportHooks& RevealReportHooks();

// The "Internal" flags and the group bits as the options hold them.
uint32_t RevealFlags();
bool RevealGroupExpanded(int32_t Group);

// The scope the report takes for the document's state (whole-document bit,
// header or footer editing, selection).
int32_t RevealReportScope(TDoc& Doc);
// The range list the scope analyses; false when it cannot be analysed (a
// selection of row ends only).
bool RevealScopeFragment(TDoc& Doc, int32_t Scope, TCompoundFragment& Out);

// The whole text of the pane for the document in the scope (the report or, while
// comparing, the compare steps or result). Rebuilds the document's link targets.
WideString BuildRevealText(TDoc& Doc, int32_t Scope);
// The text for an interface refresh: a whole-document report (scopes 0-2) is
// taken from the last refresh when neither the document nor what the report
// shows has changed since; anything else is built again.
WideString RevealTextForRefresh(TDoc& Doc, int32_t Scope);

// Building steps (exposed for the pane and tests).
WideString FontUnavailableNote(const TCharFormat& Format);
WideString SpellcheckerIcon(int32_t Language);
bool IsCharFormatMixed(const TCharFormat& Format);
bool IsParFormatMixed(const TParFormat& Format);
TColor PaneGreyTint(TColor PanelColor, bool Dark);
// The styles of the fragment's paragraphs (not row ends, not hidden): the names
// of those used (Used) or of the others, sorted, with their indices.
void CollectStylesInFragment(TDoc& Doc, const TCompoundFragment& Fragment, bool Used,
                             std::vector<std::pair<AnsiString, int32_t>>& List);
// The styles no paragraph uses and on which no used style is based.
std::vector<int32_t> UnusedStyles(TDoc& Doc);
// The note references of footnotes (kind 17) or endnotes (18), the drop caps
// (20) or the fields of one type (3000 + type) inside the fragment.
void CollectKindFragment(TDoc& Doc, const TCompoundFragment& Scope, int32_t Kind, TCompoundFragment& Out);
// The description of a format's set attributes, as the report words it.
WideString RevealDescription(const TCharFormat& Chars, const TParFormat& Pars);

// The compare results' formats: list, level and the list detail attributes
// are unset in both before they are compared.
void NeutraliseListDetails(TParFormat& Format);

} // namespace qv
