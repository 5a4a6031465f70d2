#pragma once
// TDoc: one open document. Its text is one list of paragraphs in four stories
// (main text, footnotes, endnotes, headers and footers, in that order); it owns
// its sections, styles, lists, fields, shapes and table rows, keeps its selection
// and caret, and carries the engine's transient state between routines in its
// state switches. A document made headless has no window and is fully usable for
// conversions, clipboard work, previews and tests.
#include "document/DocPos.h"
#include "document/EditEntry.h"
#include "document/Editing.h"
#include "document/Formats.h"
#include "document/Forward.h"
#include "document/InsertMarker.h"
#include "document/Operations.h"
#include "document/PostEdit.h"
#include "document/Services.h"
#include "document/ViewState.h"
#include "platform/Types.h"

#include <array>
#include <initializer_list>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qv {

struct TSectionSettingsRequest;
struct TTypeSet;
struct TCharClass;
struct TGenerateTOC_Options;
struct TPageNumberPlacement;
struct TInsertNote_Options;
struct TViewGeometryCache;
struct THighlightState;
struct TSplitViewState;
struct TCaretGeometry;

enum TStory : int32_t { stMain = 0, stFootnotes = 1, stEndnotes = 2, stHeadersFooters = 3, StoryCount = 4 };

// State switch ids. Each routine that reads or sets a switch names it here; ids
// whose meaning belongs to a later part of the engine are added with it.
enum TDocSwitch : uint8_t {
    dsConstructing = 0,           // inside the constructor
    dsPreviewOnly = 3,            // shown for a preview or printing: nothing dimmed, zoom not fitted
    dsNewDocumentMark6 = 6,       // set once a new empty document is ready (read by the view)
    dsRescrollCaret = 8,          // the view re-scrolls the caret when it can
    dsCaretUpdates = 11,          // caret and status updates on
    dsViewChanging = 13,          // the view is being rearranged: no caret scrolling
    dsFixedViewSize = 14,
    dsNoRepaint = 16,
    dsNoSelectionRepaint = 17,
    dsKeepShapeSelection = 18,    // placing the caret keeps the selected shapes
    dsNoCaretScrollOnLocate = 19,
    dsPaintFirstPageOnly = 24,
    dsViewNotReady = 21,          // the view may not be touched
    dsHeaderFooterLayout = 28,    // a header or footer paragraph was marked for layout
    dsSectionRangesStale = 29,
    dsColumnWidthsStale = 30,
    dsPostEditPaginating = 31,
    dsLayoutMarkingSuspended = 33,
    dsBackgroundPagination = 34,
    dsCaretFormatChanged = 35,    // a format command chose the typing format
    dsKeepCaretFormat = 36,       // keep the character format at the caret
    dsNoRulerRefresh = 38,
    dsKeyboardLayoutChanged = 37, // since the last edit
    dsClipboardLanguage = 45,     // typed text takes the language of the clipboard text
    dsFixedTypingLanguage = 46,   // typed text takes the document's fixed typing language
    dsKeepTypingLanguage = 47,    // the typing language and font are left as they are
    dsKeepView = 39,              // do not scroll the caret into view
    dsLanguageCommand = 49,       // the language command is formatting (whole word at either edge)
    dsOneCharacterUndone = 40,    // scroll as after one typed character
    dsAllTextStories = 41,        // word steps walk stories 0-2 together
    dsUndoRunning = 42,
    dsUndoOrRedoRunning = 43,
    dsLinkedUndoRunning = 44,
    dsOvertypeMultiSelection = 48,
    dsNeedsSafeCopy = 76,
    dsNoFieldMarkKeeping = 81,    // a nested replace: insertions leave field marks alone
    dsReplaceKeepsMarks = 82,     // a replace keeps the field marks of its range itself
    dsClearingStory = 83,         // the deletion clears the whole story
    dsCallerKeepsMarks = 84,      // the caller of a replace keeps the field marks
    dsKeepHyperlinkOnReplace = 85,
    dsMarksAroundParBreaks = 88,
    dsFastNavMarks = 101,
    dsBeingWritten = 78,          // the document is being written: timers that save wait
    dsFieldIndexNotesMove = 89,
    dsFindWordAtCaret = 74,       // the spell checker looks for the word at the caret
    dsStoredFormat = 90,          // formats without the corrections at fields and drop caps
    dsNoBackgroundSpelling = 101,
    dsSpellMarksStale = 103,      // a running scan was restarted: its marks need a repaint
    dsSkipStructureCounts = 127,  // statistics: no paragraphs, lines, tables or sentences
    dsQuickWordCount = 128,       // statistics: words and characters only, nothing paginated
    dsStoredFieldResults = 95,    // fields take their stored results
    dsTemplatePreview = 96,       // opened as a template preview
    dsFieldEndsInside = 99,       // a field's end counts as inside it in field look-ups
    dsEditCommitted = 111,
    dsNoPostEditRepaint = 112,
    dsRecordsEditPosition = 113,
    dsEditRunning = 114,
    dsPostEditRunning = 115,
    dsKeepCaret = 116,
    dsPageWisePlacement = 117,
    dsPageFieldsStale = 118,
    dsMessageShownInEdit = 120,
    dsPaintedInEdit = 121,
    dsHoldPainting = 123,
    dsVizoPaste = 125,
    dsFindRunning = 130,
    dsListBreakTyping = 132,
    dsWholeParSelection = 133,
    dsMarginSelection = 134,
    dsKeepReplacedParFormats = 135,
    dsNoNoteReordering = 136,
    dsInsertingSymbol = 139,      // a symbol is being pasted
    dsOvertypeStreams = 140,      // overtype also replaces for stream insertion
    dsKeepPaneItems = 141,
    dsNoEditPosition = 142,       // the steps do not move the remembered edit position
    dsListNumbersToText = 143,    // list numbers are being turned into text
    dsKeepStatusMessage = 144,
    dsDeleting = 145,             // cell-by-cell deletion
    dsDeleteRunning = 146,
    dsNoTableChecks = 150,
    dsTableToText = 152,          // table to text: row ends take the requested format
    dsHoldTableNormalize = 147,   // a table command normalises once at its end
    dsNormalizeAfterRowFormat = 148,   // format rows normalises the table afterwards
    dsPaginationComplete = 153,
    dsListNumbersStale = 154,
    dsPaintingSelectionLayer = 161,
    dsKeepPendingHighlight = 162,
    dsCaretPlaced = 163,
    dsHoverMarksSwitching = 159,  // a hover preview is switching formatting marks itself
    dsHoverSelecting = 166,       // a hover preview changes the selection (word highlight stays)
    dsSplitRearranging = 167,     // the split view is re-arranging: panes paint nothing
    dsInactivePaneStale = 168,
    dsCollapsedListStale = 170,
    dsPostEditStarted = 174,
    dsPasteRunning = 175,
    dsUntitled = 50,              // never saved
    dsNewDocumentMark51 = 51,     // set once a new empty document is ready (read by the view)
    dsWritingClipboardPart = 62,  // a part of the document is written for the clipboard
    dsHeadless = 65,
    dsHasWindow = 67,
    dsTempCopy = 73,              // a temporary working copy exists
    dsFieldIndexStale = 92,
    dsOutlineStale = 129,
    dsDestroyWindowWithDoc = 131,
    // View state, sections, headers and footers, notes.
    dsTempViewMode = 7,               // a temporary view mode is active (read by page arrangement)
    dsScrollToPageTop = 22,           // after a whole-page fit, scroll to the top of the page
    dsNoScrollAfterZoom = 23,
    dsInsertingStory = 87,            // a new note or header/footer story is inserted
    dsMainTextHidden = 126,           // the document text is hidden while headers and footers are edited
    dsEvaluatingEditedStory = 93,     // the edited header or footer's fields are evaluated
    dsReevaluatingAfterPagination = 101,
    dsScrollEditedStoryPlacement2 = 156,
    dsScrollEditedStoryPlacement7 = 157,
    dsTempViewModeActive = 158,
};
constexpr int32_t DocSwitchCount = 188;

// Document properties.
struct TDocProps {
    // Unicode, so that properties in any script survive every reader and writer.
    WideString Title;
    WideString Subject;
    WideString Author;
    WideString LastAuthor;
    WideString Keywords;
    WideString Comments;
    TDateTime CreationTime = 0;
    TDateTime RevisionTime = 0;
    // Read from and written to document files.
    WideString Manager;
    WideString Company;
    WideString Category;
    int32_t Version = 0;
    int32_t Pages = 0;
    int32_t Words = 0;
    int32_t Characters = 0;
    int32_t CharactersWithSpaces = 0;
    TDateTime PrintTime = 0;      // 0: never printed
    int32_t RevisionNumber = 0;
};

// The counts of TDoc::GetStatistics, in this order.
enum TStatisticsCount : int32_t {
    scPages = 0, scWords, scSentences, scCharsWithoutSpaces, scCharsWithSpaces, scParagraphs, scLines,
    scFootnotes, scEndnotes, scPictures, scTables, scFileSize, scFormatId, StatisticsCountCount
};
struct TDocStatistics {
    std::array<int32_t, StatisticsCountCount> Counts{};
};

// Where each value of one kind of formatting occurs: parallel lists of kind,
// value and the ranges holding it.
class TRevealedFormatting {
public:
    std::vector<int32_t> Kinds;
    std::vector<int32_t> Values;
    std::vector<TPooledFragment> Fragments;
    int32_t Count() const { return int32_t(Kinds.size()); }
    void Clear();
    // The entry of that kind and value; -1 when none.
    int32_t Find(int32_t Kind, int32_t Value) const;
};

// What the file readers and writers keep of a document besides its text.
struct TDocFileState {
    int32_t DefaultLanguage = 0;        // 0 until a reader or the program sets it
    int32_t DefaultLangCoding = 0;      // kept and written back
    uint8_t WidowControlDefault = 0;
    int32_t WritingTargetKind = 0;
    int32_t WritingTarget = 0;
    int32_t WritingTargetEnd = 0x7FFFFFFF;
    int32_t WritingTargetRelTo = 0;
    int32_t TableSelectionKind = 0;
    bool VizoBank = false;              // the clip container document
    bool HasTables = false;
    bool HasCollapsedHeadings = false;
    bool ShapesOnly = false;
    uint8_t NoteSeparators = 3;         // 1 footnote separator, 2 endnote separator
    bool ReadOnly = false;
    bool OpenedFromCopy = false;
    bool BeingOpened = false;
    int64_t RememberedFileSize = 0;
    bool HasSafeCopy = false;
    std::string SafeCopyPath;
    // Saving, backups and safe copies (files/SaveCommands.cpp, files/Backups.cpp).
    std::string WritePath;              // the file the running write goes to
    bool RestoredFromSafeCopy = false;
    bool NameChosenBySaveAs = false;    // the user picked this name in Save As: saves stay in place
    bool ProgramInternal = false;       // a document of the program itself (list gallery ...)
    bool FormatLossWarned = false;
    bool Converting = false;            // Save As was chosen to leave an unsavable format
    bool PropertiesToAsk = true;        // the properties question is still due
    bool SavingToPath = false;
    bool SavingSelection = false;
    bool MakingBackup = false;
    bool ForcedBackup = false;          // the Backup command: back up even with the option off
    bool MakingSafeCopy = false;
    bool WriteAllLists = false;         // every list goes to the list table, used or not
    bool OmitFinalParMark = false;      // saving to a path leaves out the last paragraph mark
    bool TableSelectionCopy = false;    // a table selection is being copied
    std::string Password;               // held (enciphered) form; empty: none
    int32_t ZoomKind = 0;               // 0 percentage, 1 page width, 2 text width, 3 whole page, 4 two pages
    TDateTime LastBackupTime = 0;
    // Backups made while the document had no file of its own: a document closed
    // without ever being saved takes them with it.
    std::vector<std::string> UntitledBackups;
};

class TKeptFile;
struct TDocOpeningOptions;
// Paste and shape records (document/PasteData.h).
struct TPasteData;
struct TPasteSourceInfo;
struct TFormatShapesData;
class TPage;

class TDoc {
public:
    explicit TDoc(bool Headless);
    ~TDoc();
    TDoc(const TDoc&) = delete;
    TDoc& operator=(const TDoc&) = delete;

    // Makes a new empty document ready for editing (a 10-point paragraph mark,
    // the standard styles, the properties of a new document).
    void InitNew();

    // ---- Content ---------------------------------------------------------
    std::vector<std::unique_ptr<TPar>> Pars;
    std::array<int32_t, StoryCount> StoryParCounts{1, 0, 0, 0};
    std::vector<std::unique_ptr<TSection>> Sections;   // in document order
    std::vector<TSection*> SectionIndex;                // by first paragraph
    std::vector<std::unique_ptr<TAutoList>> Lists;
    std::vector<std::unique_ptr<TField>> Fields;
    std::vector<std::unique_ptr<TShape>> Shapes;
    std::vector<std::unique_ptr<TTableRow>> TableRows;
    std::unique_ptr<TStyleList> Styles;
    std::unique_ptr<TPar> LineNumberPar;

    int32_t ParCount() const { return int32_t(Pars.size()); }
    TPar* Par(int32_t Index) const;   // nullptr outside the list
    // Character positions of a paragraph; 0 outside the list.
    int32_t ParLength(int32_t Index) const;
    int32_t StoryOfPar(int32_t Index) const;
    int32_t FirstParOfStory(int32_t Story) const;
    int32_t LastParOfStory(int32_t Story) const;
    // Whether the paragraph belongs to text the current mode does not edit.
    bool IsParDimmed(int32_t Index) const;
    // Dimmed text that is not painted at all: the user hid the document text while editing headers and footers.
    bool IsParTextHiddenForHeaders(int32_t Index) const;

    // Doors for readers and tests that build a document directly. Each marks the
    // section ranges and the field index stale.
    TPar* AddPar(int32_t Story, std::unique_ptr<TPar> NewPar);
    // A new paragraph with the default paragraph format at the end of the story.
    TPar* AddPar(int32_t Story);
    // A section with the default settings at Index in Sections.
    TSection* AddSection(int32_t Index);
    TField* AddField(uint8_t Kind, uint8_t FieldType = 0);
    TAutoList* AddList();
    TShape* AddShape();
    // Takes a shape a reader made, loading its picture unless the pictures in
    // memory exceed their limit.
    TShape* AddShape(std::unique_ptr<TShape> Shape);
    TTableRow* AddTableRow();
    // A copy of a shape (from this or another document) owned by this one.
    TShape* CloneShapeInto(const TShape& Shape);
    // Renumbers TPar::Index from a paragraph on.
    void ReindexParsFrom(int32_t First);

    // ---- Fields ----------------------------------------------------------
    std::vector<TField*> Bookmarks;         // in document order
    std::vector<TField*> SortedBookmarks;   // by name
    std::vector<TField*> LockedRanges;
    // Rescans the field marks when the index is stale: ranges, nesting, bookmarks.
    void RebuildFieldIndex();
    // Brings the marks of one paragraph up to date after an edit inside it that
    // added or removed no field marks (the other fields' positions are unchanged).
    void RebuildFieldIndexForPar(int32_t ParIndex);
    // The innermost field of that type and kind (255 for any) whose range holds the
    // position; Out gets its range.
    TField* FindFieldAt(const TDocPos& Pos, TDocRange* Out, uint8_t FieldType = 255, uint8_t Kind = 255);
    TField* FindBookmark(const AnsiString& Name);
    void GetFieldRange(TField& Field, TDocRange& Out);

    // ---- Field index queries, field edits, Update Fields, drop caps and locked
    // ranges (FieldIndex.cpp, FieldEdits.cpp, FieldUpdate.cpp, DropCaps.cpp) ------
    // Every field with its start mark in the document, in the order of the start
    // marks (kept by RebuildFieldIndex; the binary searches rely on that order).
    std::vector<TField*> FieldOrder;
    // A rebuild limited to these paragraphs refreshes positions only; First is
    // NoPartialRebuild when none is asked.
    static constexpr int32_t NoPartialRebuild = INT32_MIN;
    int32_t PartialRebuildFirst = NoPartialRebuild;
    int32_t PartialRebuildLast = 0;
    // The candidates that may overlap or enclose a range (callers test overlap).
    void GetFieldsInRange(const TDocRange& Range, std::vector<TField*>& List);
    // As FindFieldAt, leaving out the types of an excluded set.
    TField* FindFieldAtExcluding(const TDocPos& Pos, TDocRange* Out, const TTypeSet* Excluded, uint8_t FieldType,
                                 uint8_t Kind);
    // Adds every field of that type and kind (255: any) overlapping a range of the
    // fragment (or the one range) that is not yet in the list.
    void CollectFieldsInFragment(const TCompoundFragment* Fragment, const TDocRange& Range, std::vector<TField*>& List,
                                 uint8_t FieldType, uint8_t Kind);
    bool HeaderFooterHasFieldTypes(const TTypeSet& Types);
    // Selection lists (CollectSelectionFields).
    std::vector<TField*> SelTypeFields, SelHyperlinks, SelFootnotes, SelEndnotes, SelNotes, SelTocs, SelIndexes,
        SelDropCaps;
    std::vector<int32_t> SelHeadings;
    bool SelectionListsValid = false;
    void CollectSelectionFields(uint8_t FieldType);
    // The index entries (XE fields) as the Index pane lists them, kept from one
    // field-index rebuild to the next (tables_fields/IndexEntries.cpp).
    std::vector<TField*> IndexEntryList;
    bool IndexEntryListValid = false;
    bool IndexEntryListSorted = false;
    // One mark step: puts a mark in or takes it out at (Par, Offset) after Ordinal
    // marks already there.
    void MoveFieldMark(TField* Field, int32_t ParIndex, int32_t Offset, int32_t Ordinal, bool Insert, bool StartMark);
    // Puts a new field around a range: its start before the marks at the start,
    // its end after those at the end, so that it encloses them.
    TField* WrapRangeInField(std::unique_ptr<TField> Field, int32_t StartPar, int32_t StartOffset, int32_t EndPar,
                             int32_t EndOffset);
    // Takes a field's marks out; its text stays.
    void RemoveField(TField* Field);
    void SetFieldCode(TField* Field, const WideString& Code);
    TField* InsertFieldOfType(uint8_t Type, const WideString* Argument);
    bool FieldInDocument(const TField* Field) const;
    // ---- Bookmarks and hyperlinks (Bookmarks.cpp, Hyperlinks.cpp) ----------
    bool BookmarkExists(const AnsiString& Name);
    // A free bookmark name made from the range's text (or the sentence at the caret).
    AnsiString ProposeBookmarkName(const TDocRange& Range);
    // Edit kind 28: one bookmark per selected range; the first new one is returned.
    TField* InsertBookmark(const AnsiString& Name);
    // Unknown names do nothing; Link (may be nil) is recorded in the link history.
    void GoToBookmark(const AnsiString& Name, bool Select, TField* Link);
    void GoToPreviousBookmark();
    void GoToNextBookmark();
    AnsiString LastBookmarkGoneTo;
    TField* FieldAtSelection(uint8_t FieldType);
    void InsertHyperlink(const WideString& Code, const WideString* DisplayText);
    void DeactivateHyperlink(TField* Link);
    void DeactivateSelectedHyperlinks();
    void ShowHyperlinkAddresses(const std::vector<TField*>& Links);
    void CheckBrokenHyperlinks();
    void FollowHyperlink(TField& Link);
    void PushHyperlinkHistory(TField* Field);
    void HyperlinkHistoryBack();
    void HyperlinkHistoryForward();
    void CloseHyperlinkHistory();
    bool CanGoHyperlinkBack();
    bool CanGoHyperlinkForward();
    std::vector<int32_t> HyperlinkHistory;   // field numbers (TReferenced::Ref), oldest first
    int32_t HyperlinkHistoryIndex = -1;
    bool HyperlinkHistoryReplaying = false;
    // ---- Tables of contents and indexes (TocGeneration.cpp, IndexGeneration.cpp) ----
    // Edit kind 37; returns the number of entries (0: no headings, nothing changed).
    int32_t GenerateTableOfContents(const TGenerateTOC_Options& Options, bool Regenerate, TDoc* PreviewSource);
    void ImportTocStyles(TDoc* PreviewSource, TDoc* FormatTemplate, TDoc* DocTemplate, int32_t Levels,
                         bool Regenerate);
    // Edit kind 80.
    void GenerateIndex(const WideString& Code);
    // Page-dependent values Update Fields reads.
    int32_t CachedPageCount = 0;
    int32_t CachedWordCount = 0;
    int32_t CachedCharCount = 0;
    bool CachedCountsOn = false;        // while UpdatePageDependentFields lays out again
    bool NeedsPageRefresh = false;      // a PAGEREF met a bookmark not laid out yet
    bool PageRefreshRunning = false;
    int32_t IdlePageRefreshCount = 1000;   // from this many pages the refresh waits for idle time
    // Drop caps and locked ranges.
    struct TRememberedDropCap {
        bool Set = false;
        int32_t Par = 0;
        int32_t EndOffset = 0;
        uint8_t Record[8] = {};
        TCharFormat Format{};
    } RememberedDropCap;
    void FormatDropCaps(const std::vector<TField*>* List, const uint8_t* Settings, const AnsiString* FaceName);
    void RemoveSelectedDropCaps();
    void RemoveDropCap(TField* Field);
    void MakeDropCap(int32_t ParIndex, const uint8_t* Settings, const AnsiString* FaceName);
    void SaveDropCap(const TDocPos& Pos);
    void RestoreDropCap();
    void CheckDropCapsOfPar(int32_t ParIndex);
    void LockOrUnlockRanges(const std::vector<TField*>* List);

    // ---- Sections and their scope (SectionScope.cpp) ------------------------
    // Recomputes the sections' paragraph ranges from the section-break items when
    // they are stale.
    void UpdateSectionRanges();
    TSection* SectionOfPar(int32_t Index);
    // The section whose page setup applies (back over continuous breaks).
    TSection* PageSectionOfPar(int32_t Index);
    TSection* SectionOfPage(int32_t PageIndex);
    int32_t SectionIndexOf(const TSection* Section) const;   // -1 when not there
    // The innermost drop-cap field at the start of a paragraph that starts with one.
    TField* DropCapOfPar(int32_t Index);
    void GetCaretPageParams(TPageParams& Out);
    void GetMaxPageSizes(TMaxPageSizes& Out);
    // The section format of the selection, with the values that differ unset.
    void GetSelSectionFormat(TSectionFormat& Out);
    std::vector<TSection*> SectionsOfRange(const TDocRange& Range);
    std::vector<TSection*> SectionsOfFragment(const TCompoundFragment& Fragment);
    TDocRange ExpandRangeToSections(const TDocRange& Range);
    // Page ranges of one section (nullptr: all) from the laid-out pages.
    void ResetSectionPageRanges(TSection* Section);
    // Widens the page ranges of the listed sections over the pages that show them.
    void CollectSectionPages(const std::vector<TSection*>& List);
    // The "Apply to" choices (TApplyTo) a dialog offers for What (TSectionSettingsKind).
    void FillApplyToList(uint8_t What, std::vector<uint8_t>& Choices, uint8_t& DefaultChoice);
    // Applies page setup, columns or note settings to a scope; true when something changed.
    bool FormatSections(uint8_t Scope, const TDocRange* Range, const TSectionSettingsRequest& Request, uint8_t What);
    // Inserts a continuous section break at a position inside the current operation;
    // the number of paragraphs it added in front of the position (1 when a table
    // had to be parted there, else 0).
    int32_t InsertSectionBreakAt(const TDocPos& Pos);

    // ---- Section, note and property edits (SectionEdits.cpp, NoteEdits.cpp) ------
    // Each records its steps in the current operation.
    void FormatSectionFormat(const TDocRange& Range, const TSectionFormat& Requested);
    void ChangeSectionHeaders(TSection* Section, const std::array<TField*, 6>& Slots);
    void FormatNotes(const TDocRange& Range, const TNoteSettings& Footnotes, const TNoteSettings& Endnotes,
                     const TCharFormat& FootnoteRef, const TCharFormat& EndnoteRef);
    void SetNoteSeparator(uint8_t Separator);
    void ChangeSectionBreak(int32_t ParIndex, uint8_t Kind);
    // A takes B's settings and the break between them goes.
    void MergeSections(TSection* A, TSection* B);
    void ChangeDocProps(const TDocProps& Props);
    void ChangeFieldProps(const std::vector<TField*>& List, uint8_t Type, const WideString& Arguments);
    void ToggleSameAsPrevious();
    void InsertNote(const TInsertNote_Options& Options);
    void ConvertNotes(const std::vector<TField*>& Notes);

    // ---- State switches --------------------------------------------------
    bool Switch(uint8_t Id) const { return Switches[Id] != 0; }
    void SetSwitch(uint8_t Id, bool On) { Switches[Id] = On ? 1 : 0; }
    void PushStateOn(uint8_t Id);
    void PushStateOff(uint8_t Id);
    void PopState();
    void PopStates(int32_t N);
    int32_t SwitchStackCapacity() const { return FSwitchStackCapacity; }
    int32_t SwitchStackTop() const { return FSwitchStackTop; }

    // ---- The critical-change bracket (see TCriticalChangeGuard) -----------
    void BeginCriticalChange();
    void EndCriticalChange();

    // ---- File and state --------------------------------------------------
    int32_t DocSerial = 0;
    uint8_t Modified = 0;
    std::string DocFileName;
    int32_t FormatId = 0;
    int32_t RememberedFileSize = 0;   // bytes of the file it was opened from
    bool OpenedFromMemory = false;
    int32_t TextEncoding = 1;
    uint8_t LineBreakStyle = 0;
    std::string TempCopyName;
    TDocForm* Window = nullptr;
    TDocProps DocProps;
    TCharFormat DocCharFormat;
    uint8_t HyphenateAuto = 0;
    uint8_t HyphenateCaps = 1;
    int32_t HyphenationZone = 360;
    int32_t HyphenationLimit = 0;
    int32_t DefaultTab = 720;
    int32_t DefaultLanguage = 0;    // 0: the program's default language
    uint16_t FixedTypingLanguage = 0;
    uint16_t ForcedLanguage = 0;    // every typed character's language when set
    uint8_t NoteSeparator = 0;      // how the line above notes is drawn
    TCharFormat FootnoteRefFormat;
    TCharFormat EndnoteRefFormat;
    TDateTime CreationTime = 0;
    TDocFileState FileState;
    // The descriptor kept open (and locked) on the document's file; none for a
    // document that keeps no file open.
    std::unique_ptr<TKeptFile> File;
    // The safe copy's file, kept open while the document lives (files/Backups.cpp).
    std::unique_ptr<TKeptFile> SafeCopyFile;
    // Fills this fresh document from a file or memory (files/DocOpen.cpp).
    bool Open(TDocOpeningOptions& Options);

    void SetModified(bool Flag);
    bool NeedsSaving() const { return Modified || Switch(dsUntitled); }
    bool IsTemplate() const;
    // "DocNN.ext" in the default folder, not the name of an open document.
    std::string MakeDefaultFileName() const;
    // A file name from the first sentence of the main text.
    std::string SuggestFileNameFromText(const std::string& DefaultName, bool TitleOnly);

    // ---- Selection (kept by the selection code) ---------------------------
    TDocPos Caret;
    TDocPos SelectionAnchor;
    TPooledFragment Selection;
    TPooledFragment FullSelection;
    TPooledFragment BaseSelection;
    TPooledFragment LockedSelection;
    TPooledFragment SimilarFormatSelection;
    TParFormat SelectionParFormat{};
    TCharFormat SelectionCharFormat{};

    // ---- The undo list (Operations.cpp) -----------------------------------
    // Committed operations, oldest first; index i stands for the state after
    // operation i, -1 for the state before the first.
    std::vector<std::unique_ptr<TOperation>> UndoList;
    int32_t UndoIndex = -1;
    int32_t SavedIndex = -1;
    int32_t SafeCopyIndex = UnsetInt32;
    int32_t BackupIndex = UnsetInt32;
    TOperation* CurrentOperation = nullptr;
    std::vector<TOperation*> OperationStack;   // nullptr entries: recording suspended
    std::unique_ptr<TPostActions> PostActions;
    std::unique_ptr<TPostActions> SuspendedPostActions;
    uint8_t NextOperationName = 255;

    void BeginOperation(TOperation* Operation);
    // Makes room for one more step in the current operation (so that recording a
    // step that was applied cannot fail).
    void ReserveSubOperation();
    void AddSubOperation(std::unique_ptr<TSubOperation> Step);
    void EndOperation();
    void CommitOperation(std::unique_ptr<TOperation> Operation);
    TPostActions& CurrentPostActions();
    uint32_t LastOperationSerial() const;
    uint32_t NextRedoSerial() const;
    TOperation* NewestOperation() const { return UndoIndex >= 0 ? UndoList[size_t(UndoIndex)].get() : nullptr; }
    void Undo(bool UpdateView);
    void Redo();
    void UndoAll();
    void RedoAll();
    void FinishUndoRun(bool LastScrolls);
    void DiscardUndoSteps();
    void DiscardRedoSteps();

    // ---- The edit entry (EditEntry.cpp) -------------------------------------
    // Runs edit kind Kind (0..86) with its parameters as one undoable operation.
    // Switch dsEditCommitted tells afterwards whether something was committed.
    void PerformEdit(uint8_t Kind, void* const* Params, int32_t HighIndex);
    void PerformEdit(uint8_t Kind, std::initializer_list<void*> Params);
    // Runs a further edit chained to the newest operation (switch dsEditCommitted
    // tells whether it committed).
    void PerformChainedEdit(uint8_t Kind, std::initializer_list<void*> Params);
    // The index entries (XE fields) in document order with their pages, after
    // paginating the whole document.
    std::vector<TIndexEntryInfo> IndexEntrySnapshot();
    // The bookmarks to offer for removal with a table of contents.
    std::vector<TField*> CollectTocBookmarks(TField& Toc);
    void OfferTocBookmarkRemoval(const std::vector<TField*>& Bookmarks);
    void RerunIndexUntilStable(TEditCall& Call);

    // ---- Inserting, deleting and typing (Inserting.cpp, Deleting.cpp, Typing.cpp) ----
    // Flags are TEditFlag bits (Editing.h). Each adds steps to the open operation and
    // writes the caret and selection wanted afterwards into the post-edit actions.
    TDocPos InsertStream(const TMemory& Stream, const TDocPos& Pos, int32_t ParBreaks, int32_t Story, int32_t Flags);
    void InsertText(const AnsiString& Text, const TDocPos& Pos, int32_t Flags);
    void InsertText(const WideString& Text, const TDocPos& Pos, int32_t Flags);
    AnsiString PickFontForChar(char16_t Char, const TCharFormat& Format);
    TSpacingContext ClassifySpacingContext(int32_t ParIndex, int32_t Offset, const TSpacingOptions* Options);
    TSpacingFixResult FixSpacingAt(const TDocPos& Pos);
    void ReorderNoteBodies();
    void DeleteFragment(const TCompoundFragment* Fragment, const TDocPos& Start, const TDocPos& End, int32_t Flags);
    void DeleteRangeCore(const TDocRange& Range, int32_t Flags, int32_t& Counter);
    void ReplaceRangeWithText(const TDocPos& Start, const TDocPos& End, const WideString& Text, int32_t Flags);
    void ReplaceRangeWithText(const TDocPos& Start, const TDocPos& End, const AnsiString& Text, int32_t Flags);
    void ReplaceRangeWithStream(const TDocPos& Start, const TDocPos& End, const TMemory& Stream, int32_t ParBreaks,
                                int32_t Flags);
    void RecordShapeSelection();
    void ChangeCharCode(int32_t ParIndex, int32_t Offset, uint8_t NewCode);
    void TypeText(const AnsiString& Text, int32_t Flags);
    void TypeText(const WideString& Text, int32_t Flags);
    void InsertStreamAtCaret(const TMemory& Stream, int32_t ParBreaks, int32_t Flags);
    void PrepareSelectionForTyping();
    void SetTypingLanguageAndFont(TCharFormat& Format);
    uint16_t LanguageAtCaret();
    void BeginOvertypeMultiSelection();
    void EndOvertypeMultiSelection();
    void InsertFastNavMarks(int32_t Slot);
    // Whether a field mark stands in front of the character at the offset.
    bool FieldMarkAt(int32_t ParIndex, int32_t Offset) const;

    // ---- Post-edit update (PostEdit.cpp) -----------------------------------
    void MarkParForRelayout(int32_t ParIndex);
    void PostEditUpdate();
    void KeepCaretOutOfHeaders();
    bool IsMouseOperationActive() const;
    bool IsCaretHeldByMouse() const;
    uint32_t MouseTrackingState = 0;   // the window's tracking flags
    bool RulerTracking = false;
    TField* EditedHeaderFooter = nullptr;   // the story field being edited, or nil
    // What the mouse hovers, kept by the window's mouse-move pass and shown by
    // painting: the heading whose collapse marker shows (-1 none), the table whose
    // handles show (its first paragraph and page, -1 none) and the insert marker.
    int32_t HoveredHeadingPar = -1;
    int32_t HoveredTablePar = -1;
    int32_t HoveredTablePage = -1;
    TTableInsertMarker HoveredInsertMarker{};
    // The insert marker a click or double-click acts on (filled by the window).
    TTableInsertMarker ActiveInsertMarker{};
    int32_t HeaderFooterEditPage = 0;

    // ---- Header and footer editing (HeaderFooter.cpp) -----------------------------
    TDocPos SavedCaret;                      // the body caret to return to
    // While the fields of the edited header or footer are evaluated: its section and
    // page number (page index + 1).
    TSection* FieldEvalSection = nullptr;
    int32_t FieldEvalPageNumber = 0;
    void ToggleHeaderFooterEditing(TField* Field, int32_t PageIndex, const TDocPos& ReturnCaret);
    void EditHeaderFooter(TField* Field, int32_t PageIndex);
    void ScrollHeaderFooterIntoView();
    void RefreshHeaderFooterEditing();
    int32_t EditedFooterTextOffset();
    // Asks where page numbers go (through the window hooks) and inserts them.
    void InsertPageNumbers();
    void InsertPageNumbers(const TPageNumberPlacement& Placement);
    // The six header and footer stories of the first section, made when missing, as
    // one undoable operation.
    void EnsureFirstSectionStories();
    // Removes whole paragraphs of a note or header/footer story, the last ones of
    // their story included, as steps of the current operation.
    void RemoveWholeParagraphs(int32_t First, int32_t Count);
    // Inserts a stream of whole paragraphs into Story before paragraph Before (the
    // end of the story when Before lies past it), as steps of the current operation.
    void InsertWholeParagraphs(const TMemory& Stream, int32_t ParBreaks, int32_t Story, int32_t Before);

    // ---- Undo steps' bookkeeping (UndoSteps.cpp) --------------------------------
    // Puts Sections back into document order after a section break came back.
    void OrderSections();
    void RemoveShape(TShape* Shape);
    // Every paragraph's lines are given back (a change that moves every line).
    void InvalidateAllLines();
    // Relative widths of a table's rows after their edges changed.
    void RecomputeRelativeRowWidths(const std::vector<TTableRow*>& Rows, int32_t FirstPar);

    // ---- Paragraph lines (ParLines.cpp) --------------------------------------
    std::vector<TCharFormat> LayoutStates;   // saved character-format states of lines

    // ---- View state, zoom and print preview (ViewState.cpp) --------------------
    TZoomSettings OwnZoomSettings{};   // the document's own zoom while print preview shows
    TPoint PreviewScrollOrigin{};      // the scroll origin before print preview
    uint8_t TempViewSavedMode = 0;     // saved by BeginTempViewMode
    TPoint TempViewSavedOrigin{};
    int32_t Zoom = 100;                // percent asked for
    uint8_t SavedViewMode = 0;         // the view mode before print preview
    bool PrintPreview = false;
    uint8_t ViewMode = 0;              // 0 print layout, 1 draft, 2 draft wrapped to the window
    uint8_t FitMode = 0;               // TFitMode
    int32_t EffectiveZoom = 100;       // percent in effect
    int32_t ZoomedDpiX = 96;           // screen pixels per inch at the effective zoom
    int32_t ZoomedDpiY = 96;
    TSize DocExtent{};                 // the whole view in pixels (kept by page arrangement)
    TPoint ScrollOrigin{};             // view pixel at the window's top-left corner
    TSize ViewSize{};                  // the window's document area in pixels (kept by the window)
    TMaxPageSizes MaxPageSizes{};
    int32_t SplitPosition = 5000;      // ten-thousandths of the window's extent
    // Draft sizes and estimated page rectangles, kept by the view geometry (layout).
    std::shared_ptr<TViewGeometryCache> ViewGeometry;
    // Hover previews, word occurrences and find hits (layout/HoverPreview.cpp).
    std::shared_ptr<THighlightState> Highlights;
    // The split view's panes (layout/SplitView.cpp).
    std::shared_ptr<TSplitViewState> SplitView;

    int32_t TwipsToPixelsX(int32_t Twips) const;
    int32_t TwipsToPixelsY(int32_t Twips) const;
    TRect TwipsRectToPixels(const TRect& Twips) const;
    int32_t ScaledTwipsToPixelsX(int32_t Twips, int32_t Percent) const;
    int32_t ScaledTwipsToPixelsY(int32_t Twips, int32_t Percent) const;
    int32_t ZoomScale(int32_t Value) const;
    // The (negative) pixel height for creating a font of HalfPoints at the zoom.
    int32_t FontPixelHeight(int32_t HalfPoints) const;
    void SetZoomSettings(const TZoomSettings& Settings);
    void ChangeZoom(int32_t Percent, const TZoomAnchor* Anchor);
    int32_t FitZoomPercent();
    void UpdatePagePixelSizes();
    // The twips maxima of MaxPageSizes over the sections that begin a page, then
    // the pixel values.
    void UpdateMaxPageSizes();
    void ClampScrollPoint(TPoint& Point);
    void ScrollVertTo(int32_t Y);
    void SetPrintPreview(bool On);
    void RestoreOwnZoom();
    void ApplyPreviewZoom();
    void BeginTempViewMode(uint8_t Mode);
    void EndTempViewMode(bool Restore);

    // ---- Multi-range selection (Selection.cpp) --------------------------------
    bool HasSelection() const { return !IsFragmentEmpty(Selection.get()); }
    bool HasSingleSelection() const { return Selection->RangeCount() == 1 && HasSelection(); }
    bool PosInSelection(const TDocPos& Pos) const { return FragmentContainsPos(Pos, *Selection); }
    bool SelectionInOneTable();
    bool SelectionOnRowEndsOnly();
    bool IsTableRowContext();
    bool FragmentIsWholeCells(const TCompoundFragment& Fragment);
    bool SelectionIsOneBlock();
    bool FragmentsEquivalent(const TCompoundFragment& A, const TCompoundFragment& B);
    void ClampRange(int32_t& StartPar, int32_t& StartOffset, int32_t& EndPar, int32_t& EndOffset, bool InTable);
    void NormalizeFragment(TCompoundFragment& Fragment);
    void NormalizeSelection();
    bool ExtendOverCollapsed(TCompoundFragment& Fragment);
    void RemoveHiddenFromFragment(TCompoundFragment& Fragment);
    void SplitFragmentAtCells(TCompoundFragment& Fragment);
    void ComplementFragment(TCompoundFragment& Fragment, const TDocRange& Outer);
    void SelectRange(int32_t StartPar, int32_t StartOffset, int32_t EndPar, int32_t EndOffset, int32_t Flags);
    void SelectAll();
    void ClearSelection(int32_t Flags);
    void InvertSelection();
    void CaretToSelectionStart();
    void SnapAnchorToSelection();
    void SplitSelectionAtCells();
    void SelectionChanged();
    int32_t RememberedKeyColumn = 0x7FFFFFFF;   // the window's column for up and down keys

    // ---- Table structure as the selection reads it (TableQueries.cpp) -----------
    bool IsTablePar(int32_t ParIndex) const;
    bool IsRowEnd(int32_t ParIndex) const;
    void GetCellRange(int32_t ParIndex, TDocRange& Out) const;
    void GetRowRange(int32_t ParIndex, TDocRange& Out) const;
    void GetTableRange(int32_t ParIndex, TDocRange& Out) const;
    TTableRow* GetTableRow(int32_t ParIndex) const;
    void GetCellEdges(int32_t ParIndex, int32_t& Left, int32_t& Right) const;
    int32_t CellIndexInRow(int32_t ParIndex) const;
    // One range per cell of the table's rows numbered FirstRow..LastRow (0x80000000:
    // no limit) whose extent overlaps Left..Right.
    TPooledFragment CollectColumnCells(const TDocRange& Table, int32_t FirstRow, int32_t Left, int32_t Right,
                                       int32_t LastRow);
    TPooledFragment SplitFragmentAtRows(const TCompoundFragment& Fragment);
    bool HasTables() const;
    void ClearTableCache();
    // The row records of the paragraph's table, in order, and the table's range.
    void GetTableRows(int32_t ParIndex, std::vector<TTableRow*>& Rows, TDocRange& Table) const;
    // Every distinct edge of the rows (each left edge and cell right edge), sorted.
    // With Merge, neighbours within the edge tolerance are reduced to the one that
    // occurs more often (the left one on a tie), one pair at a time from the right.
    // Without Rows, the rows of the paragraph's table.
    std::vector<int32_t> GetColumnBoundaries(int32_t ParIndex, const std::vector<TTableRow*>* Rows, bool Merge) const;

    // ---- Tables: the range cache, merged cells, selections, row formats, new
    //      tables and rows (TableQueries.cpp, TableEdits.cpp, TableNormalize.cpp) ----
    // One cached table: its paragraph range, the paragraphs at its ends and the
    // paragraph count when it was cached (a cheap check that the list did not
    // change under it), and its row records in row order.
    struct TTableRangeCacheEntry {
        int32_t First = 0, Last = 0;
        const TPar* FirstPar = nullptr;
        const TPar* LastPar = nullptr;
        int32_t ParTotal = 0;
        std::vector<TTableRow*> Rows;
    };
    mutable std::vector<TTableRangeCacheEntry> TableRangeCache;
    mutable int64_t TableCacheMisses = 0;   // how often a table range was walked
    // The cell N cells after the paragraph's (over row ends into the next rows).
    void GetNthCellRange(int32_t ParIndex, int32_t N, TDocRange& Out) const;
    void GetTableRowsAtSelection(std::vector<TTableRow*>& Rows, TDocRange& Table) const;
    bool IsMergedCellContinuation(int32_t ParIndex) const;
    int32_t GetMergedCellOrigin(int32_t ParIndex) const;
    std::vector<int32_t> GetMergedCellsBelow(int32_t ParIndex) const;
    std::vector<int32_t> GetSelectedCellStarts();
    // 0 text or cells, 1 whole columns, 2 whole rows, 3 the whole table.
    uint8_t GetTableSelectionKind();
    // Repairs a table after a structural edit; true when it deleted rows.
    bool NormalizeTable(int32_t ParIndex);
    void FormatRows(TRowFormatRequest& Request);
    void SetRowFormat(TTableRow* Row, int32_t TablePar, const TRowFormatBlock& Format);
    void InsertTable(int32_t Rows, int32_t Columns, bool KeepJoined, const std::vector<TRowFormatBlock>* Formats);
    void GoToNextCell(int32_t ParIndex);
    void GoToPrevCell(int32_t ParIndex);
    void SkipRowEndAtCaret();
    TDocPos PosOffRowEnd(const TDocPos& At);
    void InsertRows(bool Above);
    void AlignRowsWithTableAbove(int32_t ParIndex);
    void SplitTable();
    void DistributeRowsEvenly();
    bool DistributeColumnsEvenly();
    TPooledFragment GetEvenColumnsBlock(const TDocRange& Table);
    // Columns and cells (TableCells.cpp), merging and splitting (TableMerge.cpp),
    // table and text (TableConvert.cpp).
    bool InsertColumns(bool Left, const TCompoundFragment* Fragment, bool CheckOnly);
    void InsertCells(bool Down);
    void DeleteCells(int32_t Mode);
    bool CanInsertColumnAtHandle();
    bool CheckMergeCells(TMergeCheckResult& Result);
    void MergeCells();
    void SplitCells(int32_t Columns, int32_t Rows);
    void ConvertTableToText(uint8_t Separator);
    void ConvertTextToTable(int32_t Columns, int32_t Rows, uint8_t Separator);
    // Tab into a continuation cell sends the caret to the merge's origin; this is
    // that origin's first paragraph and the continuation paragraph it came from.
    int32_t MergedNavOrigin = -1;
    int32_t MergedNavFrom = -1;

    // ---- Selection and format queries (SelectionQueries.cpp) -----------------
    TCharFormat TypingFormatBefore{};
    TCharFormat TypingFormatAfter{};
    TCharFormat TypingFormat{};
    TCharFormat RangeStartEdgeFormat{};
    TCharFormat RangeEndEdgeFormat{};
    TDocRange GetAllParsRange() const;
    TDocRange GetMainTextRange() const;
    TDocRange GetEditedHeaderFooterRange();
    TDocRange GetCurrentStoryRange();
    TDocRange GetTextStoriesRange();
    void GetTextStoriesFragment(TCompoundFragment& Fragment);
    TPooledFragment SelectionOrCaretPar() const;
    int32_t FirstSelectedPar() const;
    int32_t SelectionStory() const;
    bool FragmentHasHeadings(const TCompoundFragment& Fragment) const;
    bool SelectionHasHeadings() const;
    bool RangeCutsTableRow(const TDocRange& Range) const;
    bool RangeOverlapsNoteField(const TDocRange& Range);
    bool SelectionOverlapsNoteField();
    bool SelectionInNotes() const;
    bool IsNoteTextEnd(const TDocPos& Pos);
    bool RangeOverlapsBookmark(const TDocRange& Range);
    bool RangeIsWholeWords(const TDocRange& Range);
    bool FragmentIsWholeWords(const TCompoundFragment& Fragment);
    bool RangeContainsControlChar(const TDocRange& Range) const;
    void CollectStoryFields(std::vector<TField*>& List, int32_t Story);
    TShape* ShapeAtPos(const TDocPos& Pos) const;
    TParFormat GetCommonParFormat(const TCompoundFragment& Fragment) const;
    TParFormat GetCommonParFormat(const TDocRange& Range) const;
    TCharFormat GetCommonCharFormat(const TCompoundFragment& Fragment);
    TCharFormat GetCommonCharFormat(const TDocRange& Range);
    TCharFormat GetParCharFormat(int32_t ParIndex, int32_t Offset);
    TCharFormat GetCharFormatAt(const TDocPos& Pos) { return GetParCharFormat(Pos.Par, Pos.Offset); }
    uint16_t LanguageAt(int32_t ParIndex, int32_t Offset);
    void UpdateTypingFormats(const TDocPos& Pos, bool Force);
    void RememberRangeEdgeFormats(const TDocRange& Range);

    // ---- Selection display and selected objects (SelectionDisplay.cpp) ----------
    std::vector<TShape*> ShapeSelection;
    std::vector<TShape*> AnchoredShapeSelection;
    TShape* ActiveShape = nullptr;
    std::vector<TField*> LockedSelectionMarks;
    int32_t SelectionLayerValue = 0;
    int32_t LockedSelectionLayerValue = 0;
    bool IsPreviewSample = false;
    bool AnchoredShapesKnown = false;
    bool AnchoredShapesAnswer = false;
    void RepaintFragment(const TCompoundFragment* Fragment, const TDocRange* Range);
    void RepaintSelectionChange(const TDocRange& OldRange);
    bool LockedSelectionShown() const;
    void SwapLockedSelection();
    bool IsSelectionFullyInView();
    bool IsSelectionOutOfView();
    void ScrollSelectionIntoView();
    bool IsSingleObjectRange(const TDocRange& Range) const;
    bool SelectionIsSingleObject() const;
    bool ParWhollySelected(int32_t ParIndex) const;
    int32_t CollectSelectedObjects(std::vector<TShape*>* List, TCompoundFragment* Fragment, int32_t Mode);
    bool HasAnchoredShapes();
    void CollectSelectedAnchoredShapes(const TCompoundFragment& Fragment, std::vector<TShape*>& List);
    void ValidateActiveShape();

    // ---- Text units (TextUnits.cpp) --------------------------------------------
    char16_t CharAt(int32_t ParIndex, int32_t Offset);
    TDocSpan GetWordAt(const TDocPos& Pos);
    // The plain word at Pos with the caller's own separator table (never an
    // address): the spelling unit finder varies the separators for one lookup
    // without changing the program's table.
    TDocSpan GetWordAtWith(const TDocPos& Pos, const TCharClass& Separators);
    TDocPos PrevWordStart(const TDocPos& Pos);
    TDocPos NextWordStart(const TDocPos& Pos);
    TDocSpan UrlAt(const TDocPos& Pos);
    TDocSpan FilePathAt(const TDocPos& Pos);
    TDocSpan LinkTextAt(const TDocPos& Pos);
    TDocSpan GetWordOrLinkAt(const TDocPos& Pos);
    bool IsListMarkerWord(const TDocSpan& Word, const AnsiString& Text);
    bool IsSentenceStart(const TDocPos& Pos);
    TDocRange GetSentenceAt(const TDocPos& Pos);
    AnsiString GetSpanText(const TDocSpan& Span) const;
    AnsiString GetRangeText(const TDocRange& Range) const;
    WideString GetSpanTextW(const TDocSpan& Span, uint8_t Options);
    WideString GetRangeTextW(const TDocRange& Range, uint8_t Options);
    WideString GetMultiParRangeTextW(const TDocRange& Range, uint8_t Options);
    WideString ParDisplayText(int32_t ParIndex);
    // Link words (the "Edit" option bit 0x100) for this document's text-unit calls.
    bool LinkWords() const;

    // ---- Formatting edits (FormatEdits.cpp, StyleEdits.cpp, ListEdits.cpp) ---------
    // Each adds its steps to the open operation; the edit kinds 0-11 and 51-58 run
    // them. Fragment and Range: the single range when it is not empty, else the
    // fragment, else the selection.
    void ChangePageParams(const TPageParams& Requested, int32_t FirstPar, int32_t LastPar);
    void FormatParagraphs(const TCompoundFragment* Fragment, const TDocRange* Range, const TParFormat& Requested);
    // Flags bit 0: the selection is emptied after the edit.
    void FormatFont(const TCompoundFragment* Fragment, const TDocRange* Range, const TCharFormat& Requested,
                    uint8_t Flags);
    void AdjustCharValue(int Slot, int32_t Step);
    // False when even the smallest size kept the page count (nothing is changed then).
    bool ShrinkPageCount();
    void FormatTabs(int32_t DefaultTabWidth, int32_t TabSet);
    void StepParagraphValue(const TCompoundFragment* Fragment, const TDocRange* Range, uint8_t Kind, int32_t Amount);
    void StepListLevel(int32_t FirstPar, int32_t LastPar, bool Demote);
    void ApplyStyle(const TCompoundFragment* Fragment, const TDocRange* Range, const TParFormat* ParOverride,
                    const TCharFormat* CharOverride, bool Full, int32_t StyleIndex);
    void ResetToStyleFormat(const TCompoundFragment* Fragment, const TDocRange* Range, bool Characters);
    // The index of the built-in style Id, adding the standard one (as an undoable
    // step of the current operation) when the document lacks it; -1 when there is none.
    int32_t EnsureBuiltInStyle(int32_t Id);
    void PasteFormatBrush();
    void ApplyStyleListInfo(const TCompoundFragment* Fragment, const TDocRange* Range,
                            std::unique_ptr<TFormatStyleListInfo> Info);
    void UpdateStyleFromSelection(int32_t StyleIndex);
    bool CanFormatListDirectly();
    void EditStyleListFormat(int32_t StyleIndex);
    // One range per paragraph of the list; scope 3 the headers and footers only,
    // 0 the stories before them, anything else all.
    TPooledFragment ParsOfList(const TAutoList* List, int32_t Scope) const;
    bool IsListUsedByStyle(const TAutoList* List) const;
    bool ListWhollySelected(const TAutoList* List, int32_t Level);
    void GetListLevelFormats(const TAutoList* List, std::array<TParFormat, 9>& ParFormats,
                             std::array<TCharFormat, 9>& CharFormats);
    void ApplyList(TAutoList* List);
    void RemoveListFromSelection();
    void DeleteList(TAutoList* List);
    void ApplyListCopyKeepingLevels(TAutoList* List);
    void ConvertListNumbersToText(TAutoList* List);
    // Whether a step would change a size; with Perform the steps are made.
    bool StepListNumberSize(bool Grow, bool Perform);
    void ChangeListDefinition(TAutoList* List, const TAutoList& Definition);
    TAutoList* FindNearbyEqualList(const TAutoList* List, const TCompoundFragment* Fragment);
    void MergePastedLists(std::vector<TAutoList*>& PastedLists);

    // ---- List numbering (ListNumbering.cpp) ---------------------------------------
    // The number in a list style as the paragraph's language writes it.
    WideString ParNumberText(int32_t ParIndex, int32_t Number, int32_t Style);
    // The level text with its placeholders filled for a preview; Parts, when given,
    // receives each replacement with its level.
    WideString ListLevelSampleText(const TAutoList& List, int32_t Level,
                                   std::vector<std::pair<WideString, int32_t>>* Parts = nullptr);
    bool SameListAt(int32_t A, int32_t B) const;
    // ---- Spelling state, editing time and word frequencies (DocServices.cpp) ----
    struct TMisspeltWord {
        int32_t Par = 0;
        int32_t Offset = 0;
        int32_t Value1 = 0;
        int32_t Value2 = 0;
        int32_t Length = 0;
        uint16_t LangId = 0;
    };
    uint8_t SpellScanPhase = 0;            // 1 scanning, 5 restart requested
    std::array<uint8_t, 2> SpellScanBytes{};
    bool MisspeltWordKnown = false;
    int32_t SpellScanStart = 0;
    TDocPos SpellScanPos{UnsetInt32, 0, 0, 0};   // paragraph none after a restart
    TMisspeltWord MisspeltWordAtCaret;
    uint32_t MisspeltWordTime = 0;
    double EditingTime = 0;                // milliseconds
    int32_t TypedCharCount = 0;
    uint32_t LastEditTick = 0;
    int32_t MostCommonLang = 0;
    // Words and phrases of the last word-frequency pass, each with the byte offset
    // of its first occurrence record in WordOccurrences.
    std::unique_ptr<std::vector<std::pair<AnsiString, int32_t>>> WordFrequencyList;
    // Per entry: a TWordRecord (stamp = paragraph), the occurrence count (32-bit),
    // then the records of the other occurrences, by paragraph and offset.
    TMemory WordOccurrences;
    uint32_t WordFrequencySerial = UnsetInt32;   // none: the list is not valid
    uint32_t WordFrequencyRedoSerial = 0;
    TDocRange FindStart{{UnsetInt32, 0, 0, 0}, {UnsetInt32, 0, 0, 0}};

    void RepaintSpellMarks();
    void UpdateMisspeltWordAtCaret(bool Repaint);
    void AccumulateEditTime();
    void AccumulateEditTimeAt(uint32_t Now);
    void StoreWritingData();
    int32_t MostCommonLanguage();
    void ComputeWordFrequencies();
    void RememberFindStartPos();
    void ForgetFindStartPos();

    // ---- Statistics (Statistics.cpp) -------------------------------------------
    // Counts over the selection, else over the main text and the notes. Callers set
    // dsQuickWordCount (words and characters only) or dsSkipStructureCounts around it.
    void GetStatistics(bool ShowProgress, TDocStatistics& Out);
    // Adds the words and characters of paragraph P from From to To to Out, as
    // the quick count of GetStatistics counts them (the background statistics).
    void CountParPiece(int32_t P, int32_t From, int32_t To, TDocStatistics& Out);
    // The statistics command: counts with progress and shows the result.
    void ShowStatistics();

    // ---- Recent locations (RecentLocations.cpp) ---------------------------------
    // Forgets any entry at the position, then records it (never in a header or
    // footer), replacing the oldest entry when the ring is full.
    void RecordEditLocation(const TDocPos& Pos);
    void RecordEditLocationAt(const TDocPos& Pos, uint32_t Time);
    void ForgetEditLocation(const TDocPos& Pos);
    void ForgetEditLocationsIn(const TCompoundFragment& Fragment);
    // Moves this document's entries through an edit that replaced Deleted by Inserted.
    void AdjustEditLocations(const TDocRange& Deleted, const TDocRange& Inserted);
    // "Navigate among recent locations".
    void GoToRecentLocation();

    // ---- Revealed formatting (RevealFormatting.cpp) ------------------------------
    TRevealedFormatting RevealedChars;     // kind = character-format slot
    TRevealedFormatting RevealedPars;      // kind = paragraph attribute
    TRevealedFormatting RevealedSpecials;  // kind = value = special code, 232 a horizontal line
    TPooledFragment RevealedTables;        // the whole tables the fragment touches
    std::vector<TField*> RevealedFields;
    std::vector<TShape*> RevealedShapes;
    std::vector<TField*> RevealedBrokenRefs;   // PAGEREF, NOTEREF, HYPERLINK to a missing bookmark
    TPooledFragment RevealedFragment;      // what was collected last; nil: nothing
    // Collects for the formatting pane with the "Internal" option bits 0x20 and 0x40.
    void CollectRevealedFormatting(const TCompoundFragment& Fragment);
    void CollectRevealedFormattingWith(const TCompoundFragment& Fragment, uint32_t Flags);
    // Selects all text of the text stories formatted like the selection.
    void SelectSimilarFormatting(bool Characters, bool Paragraphs);

    // ---- Symbols, language, page numbers and hyphenation (DocEditKinds.cpp) ------
    // Edit kind 46: pastes the one character at the caret in the named font (an
    // 8-bit code when the flag is set, else a UTF-16 unit).
    void InsertSymbol(int32_t Character, const AnsiString& FontName, uint8_t CharIs8Bit);
    // Edit kind 24 (and the spell checker's language detection inside its own operation).
    void ChangeDefaultLanguage(int32_t Language);
    // Edit kind 47: the page-number style and start of the sections concerned.
    void SetSectionPageNumbers(int32_t PageNumberStyle, int32_t PageNumberStart);
    // Edit kind 49: the first value carries the automatic-hyphenation byte.
    void ChangeHyphenationOptions(int32_t Auto, int32_t Zone, int32_t Limit);
    // The Manual button of the hyphenation dialog: records the options, then asks
    // for each hyphenation candidate of the selection or the current story.
    void HyphenateManually(int32_t Auto, int32_t Zone, int32_t Limit);
    // One paragraph piece of the run; false when the user cancelled.
    bool HyphenatePiece(int32_t ParIndex, int32_t From, int32_t To, int32_t& Skipped);

    // ---- Envelopes (Envelopes.cpp) ---------------------------------------------
    // Edit kind 48: an envelope section at the caret (a new one unless the caret
    // stands in an empty first paragraph of a section that may be reused) with the
    // return and delivery addresses in the two envelope styles.
    void InsertEnvelope(const WideString& Delivery, const WideString& Return, bool KeepSection);
    // Writes one address block at the caret; its height in twips.
    int32_t WriteEnvelopeAddress(WideString Text, int32_t StyleIndex, int32_t LeftIndent, int32_t SpaceBefore, bool Last);
    // The laid-out pages at the end of the document, down to the second page, that
    // hold an envelope address.
    int32_t CountEnvelopePages();

    // ---- Expression calculator (CalculatorCommand.cpp) -------------------------
    // The "calculate expression" command: the sum of the selection's pieces goes to
    // the clipboard; without a selection it offers to find an expression.
    void CalculateExpression();
    // Finds the longest calculable expression around the caret and selects it.
    bool DetectExpressionAtCaret();
    // Evaluates a piece of paragraph ParIndex that starts at PieceStart; unless
    // Silent, an error selects its place and is shown.
    bool CalculatorTryEvaluate(TExpressionCalculator& Calc, const AnsiString& Text, bool Silent, int32_t ParIndex,
                               int32_t PieceStart, long double& Value);

    // ---- Pages (layout/Pagination.cpp) ------------------------------------------
    // The page list in page order, owned by layout: a page's Index is its position.
    std::vector<TPage*> PageList;
    int32_t StoredPageCount = 0;        // pages when pagination last completed in print layout
    int32_t LastCompletePageCount = 0;
    bool PagesWereAdded = false;
    bool PageCountStale = true;
    // Releases every page (the paragraphs keep their lines).
    void FreePages();
    // The page holding a position, paginating as far as needed; UnsetInt32 when it
    // cannot be placed.
    int32_t PageOfPos(const TDocPos& Pos);

    // ---- Entry points of layout and the window (LayoutEntryPoints.cpp) ----------
    // The layout subsystem gives these their bodies; until then each does what a
    // document without pages needs (nothing to paginate, paint or scroll).
    void SetZoom(int32_t Percent);
    void ResetLayout();
    void MoveCaretTo(int32_t Par, int32_t Offset, int32_t Flags, int32_t LineHint);
    void CloseFileHandle();
    void Paginate(int32_t FirstPage, int32_t LastPage);
    void PaginateAll();
    int32_t LastVisiblePage();
    // Every paragraph drops its lines and all pages are freed; a step that fails is
    // passed over (used before an emergency save).
    void DiscardLayout();
    // Sets the stored index of every paragraph from From (not before the notes) on.
    void RenumberPars(int32_t From);
    int32_t PageCount() const;
    // The page that holds a laid-out line; none when it is not placed.
    int32_t PageOfLine(const TLine* Line) const;
    void LocatePos(TDocPos& Pos, int32_t Flags);
    void PlaceCaret(const TDocPos& Pos, int32_t Flags);
    void ScrollCaretIntoView(int32_t Placement);
    void Paint(void* DeviceContext, const TCompoundFragment* Fragment);
    void ScheduleRepaint(int32_t Milliseconds);
    void UpdateCaretFont();
    void UpdateCaretMetrics();
    void RelayoutPar(int32_t ParIndex);
    void EnsureParLaidOut(int32_t ParIndex);
    bool IsRangeVisible(const TDocRange& Range);
    // The caret (layout/Caret.cpp). Mode of MoveCaretByKey: 0 extend the selection
    // from the anchor, 1 move and clear it, 2 move and keep it.
    std::shared_ptr<TCaretGeometry> CaretGeometry;
    void MoveCaretByKey(const TDocPos& Pos, int32_t Mode, int32_t Key);
    bool ComputeCaretRect();
    void SetSystemCaretPos();
    void XorCaret();
    void GetCaretArea(TRect& Out);
    bool IsCaretInView();
    bool PrevCharPos(TDocPos& Pos);
    void GetNavigableRange(TDocRange& Out);
    bool IsParHidden(int32_t ParIndex);
    int32_t CollapsedRangeCount();
    void FindCollapsedRange(int32_t ParIndex, int32_t& First, int32_t& Last);
    bool IsNoteRefCollapsed(int32_t ParIndex);
    int32_t VisibleParAtOrBefore(int32_t ParIndex);
    void ClearWordHighlight();
    void ClearFindHighlight();
    // Hover previews and highlights (layout/HoverPreview.cpp).
    TCompoundFragment* BeginHoverPreview(const TCompoundFragment* Fragment, const TDocRange* Range, bool MarksWanted);
    void AdvanceHoverPreview();
    void EndHoverPreview();
    void AcceptHoverPreview(bool Keep);
    void UpdateWordHighlight();
    void SelectWordOccurrences();
    bool WordOccurrencesVisible();
    bool FindHitsVisible();
    void SwapWordOccurrences();
    // Split view (layout/SplitView.cpp).
    void ToggleSplitView();
    void SwapPanes();
    void SwitchPane(bool KeepSelection);
    void SwitchPaneBeforeJump();
    void DrawInactivePane();
    bool SpotlightActive() const;
    void RequestSpotlightRefresh();
    void SetZoomMode(int32_t Mode);
    void UpdateListNumbers();
    void RestartSpellScan();
    void UpdateFields(const TCompoundFragment* Fragment, const TDocRange& Range, const uint8_t* TypeSet);
    bool PageHasContinuedNotes(int32_t PageIndex);
    int32_t FirstPageShowingStory(const TField* StoryField);
    // Page and view entry points the view state, section and header/footer code use
    // (ViewEntryPoints.cpp holds their bodies for a document without pages).
    int32_t BestVisiblePage();                       // none: UnsetInt32
    void GetPageRect(int32_t PageIndex, TRect& Out);
    void ArrangePages();
    void SetScrollPos(const TPoint& Point);
    // Scroll the window to a new vertical or horizontal origin (layout/ViewScrolling.cpp).
    void ScrollViewVert(int32_t Y);
    void ScrollViewHorz(int32_t X);
    void ScrollPosToShow(const TRect& Area, int32_t Placement, TPoint& Out);
    // After an edit that leaves shapes selected and no text: lays out until every
    // selected shape's anchor is placed and brings the shapes into view.
    void ShowSelectedShapes();
    void RelayoutAll();
    void Repaint();
    void SetViewMode(uint8_t Mode);
    // The section and the header and footer fields of a laid-out page.
    TSection* PageSection(int32_t PageIndex);
    TField* PageHeaderField(int32_t PageIndex);
    TField* PageFooterField(int32_t PageIndex);
    // Box of the page's header or footer in view pixels; false when it has none.
    bool PageStoryBox(int32_t PageIndex, bool Footer, TRect& Out);
    void MarkEditedHeaderFooter(int32_t PageIndex, TField* StoryField);
    void ClearEditedHeaderFooter(int32_t PageIndex);
    // Moves the caret to the first line of the page's header/footer boxes.
    void MoveCaretToPageStories(int32_t PageIndex);
    // Top of the footer box and of its first line, in twips from the page's top;
    // false when the page's footer box has no lines.
    bool PageFooterLineTop(int32_t PageIndex, int32_t& Top);
    // Evaluates the fields of the edited header or footer (with the page number and
    // section remembered for it) and of all page-dependent fields.
    void UpdateFieldsInRange(const TCompoundFragment* Fragment, const TDocRange& Range);
    void UpdatePageDependentFields(bool Force);
    // Gives the page-dependent fields of a header or footer range the values of
    // page PageIndex (its number and section), then ends the range at its last
    // paragraph's end.
    void UpdateFieldsForPage(TField& StoryField, int32_t PageIndex, TDocRange& Range);

    // ---- Paragraph commands (ParagraphCommands.cpp) ------------------------------
    // Edit kinds 19-22; each adds its steps to the open operation.
    void JoinParagraphs(int32_t First, int32_t Last);
    void SplitParagraphs(int32_t First, int32_t Last);
    bool SortParagraphs(int32_t First, int32_t Last, bool Descending);
    // Direction -1 up, 1 down; false when the block stays where it is.
    bool MoveParagraphs(int32_t Direction);
    // Paragraphs First..Last go before paragraph Target (one move step).
    void MoveParagraphRange(int32_t First, int32_t Last, int32_t Target);
    // True when moving First..Last before Target would put a field's end in front
    // of its start.
    bool MoveWouldReverseAField(int32_t First, int32_t Last, int32_t Target);

    // ---- Changing case, keyboard layout and character set (ChangeText.cpp) -------
    // Edit kind 23. Mode: 0 keyboard layouts, 1 upper, 2 lower, 3 invert, 4 sentence,
    // 5 heading, 6 font character set. Flags 2: the old selection stays selected.
    // Argument: for mode 0 a TLayoutChoice, for mode 6 an int32_t (negative: a code
    // page, positive: a language).
    void ChangeText(const TCompoundFragment* Fragment, const TDocRange* Range, uint8_t Mode, uint8_t Flags,
                    const void* Argument);

    // ---- Inserting documents and pictures (InsertDocument.cpp) ---------------------
    // Lists the last document poured in brought along (reconciled after a paste).
    std::vector<TAutoList*> NewlyImportedLists;
    // Pours Source into a stream for InsertStream (WholePars whole main-text
    // paragraphs, then the partial last one), taking over its styles, lists,
    // floating shapes and handed-over sections, and inserting its note bodies and
    // header/footer stories straight into their stories. A plain-text source gives
    // 8-bit text with CR LF between paragraphs instead.
    void BuildStreamFromDocument(TDoc& Source, int32_t WholePars, TMemory& Stream);
    // Paragraphs of a stream go to the start of a note or header/footer story.
    void InsertStoryParagraphs(const TMemory& Stream, int32_t ParBreaks, int32_t Story);
    // A new picture shape from a file (kind: TPictureFileKind; flags: pcfNoMessages,
    // pcfLinked, pcfNoLockAspect), added to the shapes; nullptr when it cannot load.
    TShape* CreatePictureFromFile(const std::string& Path, uint8_t Kind, int32_t Flags);
    // Width and height in twips available for a picture at the caret.
    TSize GetTextAreaSize();
    // Edit kind 14 with the file as the paste source and the Paste command.
    void PasteFileByPath(const std::string& Path, int32_t DocFormat);
    // Edit kind 56: the selected pictures reduced to 2^(K+1) colours.
    void ReducePictureColours(int32_t K);

    // ---- Paste and drop (Paste.cpp, PasteSources.cpp, PasteTables.cpp) ---------------
    // Edit kind 14.
    void Paste(TPasteData& Data);
    // Edit kind 18. Flags: 0x4000 move, 0x400 the extra saving flag, 2 select the
    // result; the others go to the deletion.
    void CopyOrMoveRange(const TCompoundFragment* Fragment, const TDocPos& Start, const TDocPos& End,
                         const TDocPos& Destination, int32_t Flags);
    // Reads the paste source into a new headless scratch document.
    std::unique_ptr<TDoc> ReadPasteSource(TPasteData& Data, int32_t TargetPar, bool Normal, TPasteSourceInfo& Info);
    void PasteOrdinary(TPasteData& Data, TDoc& Scratch, const TPasteSourceInfo& Info, bool Plain, int32_t Command);
    void ApplyDestinationFormat(TPasteData& Data, TDoc& Scratch, const TPasteSourceInfo& Info, const TDocRange& Pasted,
                                const TParFormat& DestPar, const TCharFormat& DestChar);
    // The table pastes: each adds its steps to the paste's operation.
    void PasteIntoCell(TPasteData& Data, TDoc& Scratch, bool Plain, const TDocRange& Source, const TDocPos& Target);
    void AppendTableRows(int32_t Count);
    bool PasteNewRows(TPasteData& Data, TDoc& Scratch, bool Plain);
    bool PasteNewColumns(TPasteData& Data, TDoc& Scratch, bool Plain);
    bool PasteCells(TPasteData& Data, TDoc& Scratch, bool Plain);
    void PasteCellContents(TPasteData& Data, std::unique_ptr<TDoc>& Scratch, TPasteSourceInfo& Info, bool Plain);
    void PasteIntoSelectedCells(TPasteData& Data, TDoc& Scratch, bool Plain, const TCompoundFragment& Selected);
    void PasteTextIntoCells(TPasteData& Data, bool Plain, const TCompoundFragment& Selected);
    void PasteIntoEachRange(TPasteData& Data, bool Plain, const TCompoundFragment& Selected);
    void PasteColumnBlock(TPasteData& Data, TDoc& Scratch, bool Plain);

    // ---- Shape operations (ShapeEdits.cpp) ------------------------------------------
    // Drawing-order helpers and the z-order rules of floating shapes.
    void AssignZOrder(TShape& Shape);
    int32_t NextZOrder(uint8_t Layer);
    void SortShapesForDrawing();
    TShape* LeastRecentlyUsedPicture(const TShape* Skip);
    void RemoveShapeFromZOrder(TShape& Shape);
    void ChangeShapeZOrderBy(TShape& Shape, uint8_t Command);
    // Edit kind 85. Mode 0 new properties (Data: TFormatShapesData with one set per
    // shape), 1 anchor to a paragraph (posh from Data), 2 keep the position, 3 move
    // the anchor, 4 z-order (Data's first byte the command).
    void FormatShapes(const std::vector<TShape*>& List, uint8_t Mode, const TFormatShapesData& Data);

    // ---- Collapsed headings (layout/CollapsedHeadings.cpp) -------------------
    // Hidden paragraph ranges (first, last) under collapsed headings, in document
    // order; rebuilt when switch dsCollapsedListStale is on or before first use.
    std::vector<std::pair<int32_t, int32_t>> CollapsedRanges;
    bool CollapsedRangesBuilt = false;
    bool CanCollapsePar(int32_t ParIndex);
    void ToggleCollapse(const TDocPos& Pos, int32_t PageIndex);
    bool ExpandCollapsedIn(const TCompoundFragment* Fragment);
    void VisiblePosAtOrBefore(const TDocPos& Pos, TDocPos& Out);

private:
    std::array<uint8_t, DocSwitchCount> Switches{};
    std::unique_ptr<uint16_t[]> FSwitchStack;
    int32_t FSwitchStackCapacity = 0;   // bytes
    int32_t FSwitchStackTop = 0;        // bytes

    void PushState(uint8_t Id, bool On);
    void MarkStructureStale();
};

// Pushes a switch on (or off) for its lifetime and restores it afterwards.
class TStateSwitchGuard {
public:
    TStateSwitchGuard(TDoc& Doc, uint8_t Id, bool On) : FDoc(Doc) {
        if (On) Doc.PushStateOn(Id);
        else Doc.PushStateOff(Id);
    }
    ~TStateSwitchGuard() { FDoc.PopState(); }
    TStateSwitchGuard(const TStateSwitchGuard&) = delete;
    TStateSwitchGuard& operator=(const TStateSwitchGuard&) = delete;

private:
    TDoc& FDoc;
};

// Brackets a change of a document's content. While one is open the application's
// exception handler knows which document was being changed; the bracket closes on
// every way out, and a change left by an exception is remembered for that handler
// (DocOfFailedChange) instead of leaving the bracket raised.
class TCriticalChangeGuard {
public:
    explicit TCriticalChangeGuard(TDoc& Doc);
    ~TCriticalChangeGuard();
    TCriticalChangeGuard(const TCriticalChangeGuard&) = delete;
    TCriticalChangeGuard& operator=(const TCriticalChangeGuard&) = delete;
    // The change that fails was taken back whole: the document needs no rescue.
    void Recovered() { FRecovered = true; }

private:
    TDoc& FDoc;
    TDoc* FPrevious;
    int FUncaught;
    bool FRecovered = false;
};

int32_t CriticalChangeDepth();
TDoc* DocInCriticalChange();
TDoc* DocOfFailedChange();
void ClearFailedChange();
// The emergency procedure starts the count afresh once the failed document is closed.
void ResetCriticalChanges();

// Characters below 32 (and, unless KeepCharacters, those not allowed in file
// names) become spaces; then the blanks at both ends go.
std::string CleanFileName(const std::string& Text, bool KeepCharacters);

// Finds the open document of a file (the shell installs it): following a link to
// a bookmark in another document goes on there once the file is open.
using THyperlinkDocFinder = std::function<TDoc*(const std::string& FileName)>;
THyperlinkDocFinder SetHyperlinkDocFinder(THyperlinkDocFinder Finder);
// The look of hyperlink text: underline and colour from the "Edit" options,
// every other slot unset.
TCharFormat HyperlinkCharFormat();
// Compares records by their first 32-bit value.
int CompareLeadingInts(const void* A, const void* B);

// A path by its drive part, or a file name whose extension is in the AutoCorrect
// file-extension list.
bool LooksLikeFilePath(const AnsiString& Text);

// The ring of recent edit locations, program-wide; DocSerial 0 marks a free entry.
struct TEditLocation {
    int32_t DocSerial = 0;
    TDocPos Pos;
    uint32_t Time = 0;   // 31-bit milliseconds since system start
};
constexpr int32_t EditLocationCount = 5;
extern std::array<TEditLocation, EditLocationCount> EditLocations;

// The dispatcher's one return place: where it jumped from when it jumped to a
// remembered place by its location list. The next navigation goes back there.
struct TReturnPlace {
    TDoc* Doc = nullptr;
    TDocPos Caret;
    TPooledFragment Selection;
};
TReturnPlace& DispatcherReturnPlace();

// The dictionary spelling of a word in a language (its lexicon's form when that
// differs only in letter case); the word itself without a spellchecker.
AnsiString DictionaryCaseOfWord(TDoc& Doc, const AnsiString& Word, uint16_t LangId);
// In English text, a phrase that begins or ends with a word such as "the" or "to"
// is not worth reporting ("to" with two words or more after it counts by its last).
bool IsRejectedEnglishPhrase(const AnsiString& Phrase);

// Which keyboard layouts the layout conversion (edit kind 23, mode 0) uses: 0 the
// active layout, 1 the layout of the selection's language confirmed in the layout
// dialog, 2 the two given ones (indexes into the layout manager's list).
struct TLayoutChoice {
    uint8_t Choice = 0;
    int32_t Source = 0;
    int32_t Target = 0;
};

// Registers the bodies of the paragraph commands (19-22), the text change (23),
// the picture, document and paste kinds (14, 15, 18, 56) and the shape kind (85).
void RegisterParagraphCommandKinds();
void RegisterChangeTextKind();
void RegisterPictureAndPasteKinds();
void RegisterShapeEditKinds();

// Registers the bodies of edit kinds 24, 47 and 49.
void RegisterDocumentServiceKinds();

// Starts the engine-wide state once (format constants with the user's language).
void InitDocumentEngine();

} // namespace qv
