#pragma once
// TDoc: one open document. Its text is one list of paragraphs in four stories
// (main text, footnotes, endnotes, headers and footers, in that order); it owns
// its sections, styles, lists, fields, shapes and table rows, keeps its selection
// and caret, and carries the engine's transient state between routines in its
// state switches. A document made headless has no window and is fully usable for
// conversions, clipboard work, previews and tests.
#include "document/DocPos.h"
#include "document/Formats.h"
#include "document/Forward.h"
#include "document/Services.h"
#include "platform/Types.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qv {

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
    dsPaintFirstPageOnly = 24,
    dsViewNotReady = 21,          // the view may not be touched
    dsSectionRangesStale = 29,
    dsColumnWidthsStale = 30,
    dsKeyboardLayoutChanged = 37, // since the last edit
    dsKeepView = 39,              // do not scroll the caret into view
    dsUntitled = 50,              // never saved
    dsNewDocumentMark51 = 51,     // set once a new empty document is ready (read by the view)
    dsWritingClipboardPart = 62,  // a part of the document is written for the clipboard
    dsHeadless = 65,
    dsHasWindow = 67,
    dsTempCopy = 73,              // a temporary working copy exists
    dsFieldIndexStale = 92,
    dsOutlineStale = 129,
    dsDestroyWindowWithDoc = 131,
};
constexpr int32_t DocSwitchCount = 188;

// Document properties.
struct TDocProps {
    AnsiString Title;
    AnsiString Subject;
    AnsiString Author;
    AnsiString LastAuthor;
    AnsiString Keywords;
    AnsiString Comments;
    TDateTime CreationTime = 0;
    TDateTime RevisionTime = 0;
};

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
    // The innermost field of that type and kind (255 for any) whose range holds the
    // position; Out gets its range.
    TField* FindFieldAt(const TDocPos& Pos, TDocRange* Out, uint8_t FieldType = 255, uint8_t Kind = 255);
    TField* FindBookmark(const AnsiString& Name);
    void GetFieldRange(TField& Field, TDocRange& Out);

    // ---- Sections --------------------------------------------------------
    void UpdateSectionRanges();
    TSection* SectionOfPar(int32_t Index);
    // The section whose page setup applies (back over continuous breaks).
    TSection* PageSectionOfPar(int32_t Index);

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
    TCharFormat FootnoteRefFormat;
    TCharFormat EndnoteRefFormat;
    TDateTime CreationTime = 0;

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

    // ---- Undo state (kept by the undo list) ------------------------------
    int32_t UndoIndex = -1;
    int32_t SavedIndex = -1;
    int32_t SafeCopyIndex = UnsetInt32;
    int32_t BackupIndex = UnsetInt32;
    uint8_t NextOperationName = 255;

    // ---- View (kept by the view and layout code) --------------------------
    int32_t Zoom = 100;
    uint8_t ViewMode = 0;          // 0 = page view
    bool PrintPreview = false;
    uint8_t FitMode = 0;
    bool HeaderFooterEditing = false;
    int32_t SplitPosition = 5000;  // ten-thousandths of the window's extent

    // Entry points of layout, files and text units that the model calls; their
    // bodies here are what a document needs before those parts exist.
    void SetZoom(int32_t Percent);
    void ResetLayout();
    void MoveCaretTo(int32_t Par, int32_t Offset, int32_t Flags, int32_t LineHint);
    void CloseFileHandle();
    TDocRange GetSentenceAt(const TDocPos& Pos);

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

private:
    TDoc& FDoc;
    TDoc* FPrevious;
    int FUncaught;
};

int32_t CriticalChangeDepth();
TDoc* DocInCriticalChange();
TDoc* DocOfFailedChange();
void ClearFailedChange();

// Characters below 32 (and, unless KeepCharacters, those not allowed in file
// names) become spaces; then the blanks at both ends go.
std::string CleanFileName(const std::string& Text, bool KeepCharacters);
// Compares records by their first 32-bit value.
int CompareLeadingInts(const void* A, const void* B);

// Starts the engine-wide state once (format constants with the user's language).
void InitDocumentEngine();

} // namespace qv
