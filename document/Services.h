#pragma once
// What the document model asks of the rest of the program: the font table, code
// pages and case mapping, dates, options, the heap figure, the shell's open
// documents and the document window. The model has to work without any of them
// (a document built for a conversion or a test has no window and no shell), so
// each entry point here has a least body that gives the neutral answer; the
// subsystem that owns the service either installs its answer through a setter
// below or fills the body in Services.cpp when it lands.
#include "document/Forward.h"
#include "platform/Types.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qv {

struct TPageNumberPlacement;

// ---------------------------------------------------------------------------
// Font table (the font manager installs its queries when it starts)

constexpr uint8_t AnsiCharset = 0;
constexpr uint8_t SymbolCharset = 2;

struct TFontTableQueries {
    // GDI character set of a font-table entry.
    uint8_t (*Charset)(int32_t FontIndex) = nullptr;
    // Identity of the entry's family record: entries of one face name in different
    // character sets share it.
    int32_t (*Family)(int32_t FontIndex) = nullptr;
};
// Without a font table every index counts as an ANSI font of its own family.
void SetFontTableQueries(const TFontTableQueries& Queries);
TFontTableQueries InstalledFontTableQueries();
uint8_t FontCharset(int32_t FontIndex);
bool SameFontFamily(int32_t FontA, int32_t FontB);
inline bool IsSymbolFont(int32_t FontIndex) { return FontCharset(FontIndex) == SymbolCharset; }

// ---------------------------------------------------------------------------
// Code pages, case and collation

// Windows code page of a GDI character set.
uint32_t CodePageOfCharset(uint8_t Charset);
// Exactly Count UTF-16 units for Count bytes of Bytes in the code page (a byte with
// no character there becomes U+FFFD), so offsets in text and units stay aligned.
void AnsiToWideUnits(const uint8_t* Bytes, int32_t Count, uint32_t CodePage, char16_t* Out);
// UTF-16 to the program's ANSI code page; characters it lacks become "?".
AnsiString WideToAnsi(const WideString& Text);
WideString AnsiToWide(const AnsiString& Text);
WideString UpperCaseText(const WideString& Text, uint16_t LangId);
WideString LowerCaseText(const WideString& Text, uint16_t LangId);
// The system's alphanumeric test for one UTF-16 unit.
bool IsAlphaNumericChar(char16_t Char);
// String sort in the user's locale: negative, 0 or positive.
int CompareTextInUserLocale(const WideString& A, const WideString& B, bool IgnoreCase);

// ---------------------------------------------------------------------------
// Dates (days since 30 December 1899, with the time as the fraction)

using TDateTime = double;
TDateTime CurrentDateTime();
// The first date format (or time format) of the language's list; empty when the
// date formats are not available.
AnsiString FirstDateFormatOf(uint16_t LangId, bool TimeFormat);
// A date-time written with a Windows date picture for the language; empty when the
// date formats are not available.
WideString FormatDateTimePicture(const AnsiString& Picture, uint16_t LangId, TDateTime Value);

// ---------------------------------------------------------------------------
// Options

int32_t TextEncodingOption();     // "TxtEncoding", -1 = not chosen
uint8_t LineBreakStyleOption();   // "TxtLineEnd"
AnsiString UserNameOption();      // "UsrName"
// The "Edit" Flags of the options: 0x2 group undo, 0x4 undo after save, 0x80
// whole word at the caret, 0x100 link words.
constexpr uint32_t DefaultEditFlags = 0x2095BF;
uint32_t EditFlagsOption();
void SetEditFlagsOption(uint32_t Flags);
// The Smart Cut & Paste editor option ("Edit" Flags bit 0x20): one space between
// words where text is joined, split, pasted or dropped.
bool SmartCutAndPasteOption();
void SetSmartCutAndPasteOption(bool On);
// The "Internal" Flags; bit 0x20 keeps the found similar-format text.
uint32_t InternalFlagsOption();
// AutoCorrect "FileExts": extensions (lower case, no dot) text units treat as paths.
bool IsListedFileExtension(const AnsiString& Extension);
// The capitalisation-exception list of a language's AutoCorrect options ("etc.").
bool IsCapitalisationException(const AnsiString& Word, uint16_t LangId);
using TCapitalisationExceptions = bool (*)(const AnsiString& Word, uint16_t LangId);
void SetCapitalisationExceptions(TCapitalisationExceptions Query);

// ---------------------------------------------------------------------------
// Proofing: what the spell-check manager and the overused-words window answer.
// The manager installs its answers when it starts; until then no language has a
// spellchecker, words stay as written and nothing is ever cancelled.

struct TProofingQueries {
    std::function<uint32_t()> ChangeCounter;             // moves on whenever spelling settings change
    std::function<int32_t()> SpellcheckerCount;
    std::function<bool(uint16_t LangId)> HasSpellchecker;
    // The language's spellchecker accepts the word as written.
    std::function<bool(uint16_t LangId, const AnsiString& Word)> AcceptsWord;
    // The word in the form the spellchecker looks it up (apostrophes, ligatures).
    std::function<AnsiString(uint16_t LangId, const AnsiString& Word)> NormalizeWord;
    // The lexicon's spelling of a word that differs from it only in letter case.
    std::function<AnsiString(uint16_t LangId, const AnsiString& Word)> DictionaryCase;
    std::function<bool(uint16_t LangId)> ElidesArticles;   // "l'homme": the apostrophe ends a word
    std::function<bool(uint8_t Char, uint16_t LangId)> IsApostrophe;
    // The next checkable word at or after a position: its length (0 for none) and language.
    std::function<int32_t(TDoc& Doc, int32_t ParIndex, int32_t Offset, int32_t& WordStart, uint16_t& LangId)>
        FindWordFrom;
    // Long passes let the overused-words window handle input, and stop on Esc.
    std::function<void()> ProcessPendingInput;
    std::function<bool()> CancelRequested;
};
TProofingQueries& ProofingQueries();
uint32_t SpellChangeCounter();   // 1 while no manager runs
int32_t SpellcheckerCount();
bool HasSpellchecker(uint16_t LangId);
bool SpellcheckerRejects(uint16_t LangId, const AnsiString& Word);
AnsiString NormalizeWordForSpelling(uint16_t LangId, const AnsiString& Word);
AnsiString DictionarySpelling(uint16_t LangId, const AnsiString& Word);
bool LanguageElidesArticles(uint16_t LangId);
// 39, 96, 145 and 146 unless the language's AutoCorrect options say otherwise.
bool IsApostropheInLanguage(uint8_t Char, uint16_t LangId);
void ProcessPendingInput();
bool CancelRequested();

// Manual hyphenation: while it runs, the layout reports the word at the end of a
// line that could be hyphenated, and the proofing dialog asks where the hyphen
// goes. Without them no line has a candidate.
struct THyphenationCandidate {
    int32_t Start = 0;                 // offset in the paragraph
    int32_t Length = 0;
    WideString Text;
    std::vector<int32_t> Points;       // possible hyphen positions within the word
};
struct THyphenationQueries {
    std::function<bool(TDoc& Doc, int32_t ParIndex, int32_t LineIndex, THyphenationCandidate& Word)> CandidateAtLine;
    // False when the user cancels; Position is the chosen place in the word, -1 for none.
    std::function<bool(TDoc& Doc, const THyphenationCandidate& Word, int32_t& Position)> AskHyphenPosition;
};
THyphenationQueries& HyphenationQueries();

// ---------------------------------------------------------------------------
// Memory

// Bytes of heap in use; pools stop keeping objects above 1 GiB.
int64_t HeapBytesInUse();
constexpr int64_t PoolHeapLimit = 0x40000000;

// Whether the pools of lines, boxes and fragments destroy what is given back
// instead of keeping it (more than PoolHeapLimit in use). Reading the heap walks
// the allocator's arenas: far too slow for each of the many thousands of objects
// dropped when a long document is paginated again or closed, so the figure is read
// once per PoolHeapCheckInterval calls and reused in between.
bool PoolsAboveHeapLimit();
constexpr int32_t PoolHeapCheckInterval = 4096;
// Tests: the heap figure the pools read (nullptr: HeapBytesInUse); the next check reads it.
using THeapReader = int64_t (*)();
void SetPoolHeapReader(THeapReader Reader);

// ---------------------------------------------------------------------------
// Shell: open documents, folders and the user interface

TDoc* ActiveDoc();
void SetActiveDoc(TDoc* Doc);
// The open document with that file name (compared ignoring case), else nullptr.
using TOpenDocFinder = TDoc* (*)(const std::string& FileName);
void SetOpenDocFinder(TOpenDocFinder Finder);
TDoc* FindOpenDoc(const std::string& FileName);
// The dispatcher's view of its open documents; it installs the answers. Until it
// does no document counts as open and nothing is brought to the front.
struct TDispatcherQueries {
    std::function<bool(const TDoc& Doc)> IsOpenDocument;
    std::function<TDoc*(int32_t DocSerial)> FindBySerial;
    std::function<void(TDoc& Doc)> Activate;
    // The document of a template (its name relative to the templates folder): the
    // open one, else one loaded without a window, which the caller frees (Owned).
    std::function<TDoc*(const std::string& Name, bool& Owned)> TemplateDoc;
};
TDispatcherQueries& DispatcherQueries();
bool IsDispatcherDocument(const TDoc& Doc);
TDoc* FindOpenDocBySerial(int32_t DocSerial);
void ActivateDocument(TDoc& Doc);
// The folder file dialogs offer first, with a trailing "/".
std::string DefaultFilesFolder();
bool IsInTemplatesFolder(const std::string& FileName);
// The template new documents of a format are made from ("DefDocTemplates").
std::string DefaultTemplateName(int32_t FormatId);
// The template's document, nullptr while the dispatcher offers none (see Owned above).
TDoc* GetTemplateDoc(const std::string& Name, bool& Owned);
// Extension (without the dot) a new file of a document format gets.
std::string FormatDefaultExtension(int32_t FormatId);
void RequestUIUpdate();
// Runs the user-interface refresh now (menus, command states, bars).
void RefreshUINow();
// The shell's idle work installs both; until then they do nothing.
void SetUIUpdateHooks(void (*Request)(), void (*RunNow)());
// Progress in the status bar, through the shared feedback handlers; nothing shows
// while the main window suppresses it or no status bar has installed them.
bool ProgressSuppressed();
void BeginProgress(int32_t Maximum, const std::string& Message);
void SetProgressPosition(int32_t Position);
void EndProgress(bool Fill);
// Brings a document to the front at the next idle time (nullptr: none).
void ActivateDocAtIdle(TDoc* Doc);
TDoc* DocToActivateAtIdle();
// A message box with the information kind, and a confirmation with an optional
// remembered answer; both answer nothing while no message boxes exist.
void ShowInfoBox(const std::string& Text);
bool AskOptionalConfirmation(const std::string& Text, int32_t OptionalMessage);
bool ApplicationTerminating();
// The main window's typing mode: 1 overtype, anything else insert.
int32_t TypingMode();
void SetTypingMode(int32_t Mode);
// The fast-navigation mark sets of the dispatcher: slot n holds a document and
// its mark fields.
struct TFastNavSlot {
    TDoc* Doc = nullptr;
    std::vector<TField*> Marks;
};
TFastNavSlot& FastNavSlot(int32_t Slot);
// Empties the slots that hold a document that goes away.
void ForgetFastNavMarks(const TDoc& Doc);

// The calculator's result goes to the clipboard as text with an empty block of the
// private format "Non-whole Words" (so that pasting it does not treat it as whole
// words). The clipboard manager or a test may install its own sink; false when no
// clipboard took the text.
using TCalculationResultSink = std::function<bool(const AnsiString& Text)>;
void SetCalculationResultSink(TCalculationResultSink Sink);
bool PutCalculationResultOnClipboard(const AnsiString& Text);

// ---------------------------------------------------------------------------
// Layout and the document window

// A new window showing the document; nullptr while no window code exists.
TDocForm* CreateDocWindow(TDoc& Doc);
// Destroys the window now, or detaches it and lets it release itself.
void ReleaseDocWindow(TDoc& Doc, bool DestroyNow);
// The window code's factory behind the two calls above (InstallDocFormFactory in
// layout/DocForm.h installs it at start-up).
struct TDocWindowFactory {
    TDocForm* (*Create)(TDoc& Doc) = nullptr;
    void (*Release)(TDoc& Doc, bool DestroyNow) = nullptr;
};
void SetDocWindowFactory(const TDocWindowFactory& Factory);
// Gives a laid-out line back to the layout's line pool.
void ReleaseLine(TLine* Line);

// What the view state asks of the document window and the dispatcher. The window
// code installs them; without it every call does nothing and a document belongs to
// no dispatcher.
struct TDocWindowHooks {
    // The window re-arranges rulers, scroll bars and panes and sets TDoc::ViewSize.
    void (*ArrangeControls)(TDoc& Doc) = nullptr;
    void (*HideCaret)(TDoc& Doc) = nullptr;
    void (*RecreateCaret)(TDoc& Doc) = nullptr;
    void (*CloseSplitView)(TDoc& Doc) = nullptr;
    // Width in pixels of the draft view's band left of the text.
    int32_t (*DraftLeftBandWidth)(TDoc& Doc) = nullptr;
    // Whether the document is one of the dispatcher's open documents.
    bool (*IsOpenDocument)(const TDoc& Doc) = nullptr;
    // The Go To window and the overused-words window close when header or footer
    // editing starts; the dispatcher forgets its pending document.
    void (*CloseEditingSideWindows)() = nullptr;
    // The page-number dialog; false when it was cancelled.
    bool (*AskPageNumberPlacement)(TPageNumberPlacement& Placement) = nullptr;
};
void SetDocWindowHooks(const TDocWindowHooks& Hooks);
const TDocWindowHooks& DocWindowHooks();

// ---------------------------------------------------------------------------
// Styles and panes

// Fills a new document's style sheet with the standard styles.
void FillStandardStyles(TStyleList& Styles);
// The standard name of a built-in style given by its French name; empty when none.
AnsiString TranslateFrenchStyleName(const AnsiString& Name);
// The text of a hot-key code as the hot-key manager writes it; empty until that
// manager installs its query.
using THotKeyTextQuery = AnsiString (*)(uint32_t Code);
void SetHotKeyTextQuery(THotKeyTextQuery Query);
AnsiString HotKeyText(uint32_t Code);
// Tells the document map to forget a document that goes away.
void ForgetDocumentOutline(TDoc& Doc);

} // namespace qv
