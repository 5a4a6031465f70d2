/*
 * Answers what document code asks about fonts, text conversion, options, windows, the clipboard,
 * proofing and open documents, without binding it to the code that supplies the answers. Many
 * functions go through a hook: a setter stores a function or table, or the supplier fills a table
 * returned by reference, and the asking function calls it if present. Until then it gives a
 * neutral answer such as null, false or the unchanged word. Others forward to the platform or read
 * and write Options directly. Hooks, the active document and the navigation slots are shared by
 * the whole program, so setting one changes the answer for later callers.
 */
#include "document/Services.h"

#include "document/Styles.h"
#include "foundation/Units.h"

#include "foundation/Constants.h"
#include "foundation/DateFormats.h"
#include "foundation/Feedback.h"
#include "foundation/Locale.h"
#include "foundation/MsgBox.h"
#include "foundation/Options.h"
#include "platform/Application.h"
#include "platform/ClipboardMarks.h"
#include "platform/CodePages.h"
#include "platform/Exception.h"
#include "platform/HeapUsage.h"
#include "platform/Locale.h"

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <string>

namespace qv {

// ---------------------------------------------------------------------------
// Font table

namespace {
// While no queries are set, FontCharset answers AnsiCharset and SameFontFamily accepts only equal
// indexes.
TFontTableQueries InstalledFontQueries;
}

void SetFontTableQueries(const TFontTableQueries& Queries) { InstalledFontQueries = Queries; }
// Hands out a copy, so a caller can keep the current queries and put them back later.
TFontTableQueries InstalledFontTableQueries() { return InstalledFontQueries; }

uint8_t FontCharset(int32_t FontIndex) {
    return InstalledFontQueries.Charset ? InstalledFontQueries.Charset(FontIndex) : AnsiCharset;
}

bool SameFontFamily(int32_t FontA, int32_t FontB) {
    if (FontA == FontB) return true;
    if (!InstalledFontQueries.Family) return false;
    return InstalledFontQueries.Family(FontA) == InstalledFontQueries.Family(FontB);
}

// ---------------------------------------------------------------------------
// Code pages, case and collation

uint32_t CodePageOfCharset(uint8_t Charset) { return uint32_t(CharsetToCodePage(Charset)); }

// Out must have room for Count units, and exactly that many are written, whichever of the three
// ways below succeeds. A Count of zero or less writes nothing.
void AnsiToWideUnits(const uint8_t* Bytes, int32_t Count, uint32_t CodePage, char16_t* Out) {
    if (Count <= 0) return;
    // A single-byte page is read through one buffer kept for the thread: the
    // first search of a long document converts every paragraph, and two copies
    // made and freed for each run were most of its time.
    const int Page = int(CodePage);
    if (Page != CP_UTF8 && IsCodePageSupported(Page) && !IsDoubleByteCodePage(Page)) {
        static thread_local std::u16string Units;
        // A result of any other length falls through to the slower ways. The buffer is reused by
        // each call on this thread, so its contents are copied out before returning.
        if (MultiByteToWide(Page, std::string_view(reinterpret_cast<const char*>(Bytes), size_t(Count)), Units) &&
            int32_t(Units.size()) == Count) {
            std::copy(Units.begin(), Units.end(), Out);
            return;
        }
    }
    // Paragraph offsets count bytes, so the text must keep one unit per byte: a
    // page whose bytes combine (the East Asian double-byte pages) is read byte by
    // byte instead.
    WideString Wide =
        CodePageToWide(AnsiString(reinterpret_cast<const char*>(Bytes), size_t(Count)), int32_t(CodePage));
    // Two bytes that combine into one character give one unit for a Count of 2, so this result is
    // dropped and the loop below converts each byte alone.
    if (int32_t(Wide.size()) == Count) {
        for (int32_t I = 0; I < Count; ++I) Out[I] = Wide[size_t(I)];
        return;
    }
    for (int32_t I = 0; I < Count; ++I) {
        WideString One = CodePageToWide(AnsiString(1, char(Bytes[I])), int32_t(CodePage));
        // A byte that gives no single unit still has to fill its place: below 0x80 it stands for
        // itself, otherwise U+FFFD marks it.
        Out[I] = One.size() == 1 ? One[0] : (Bytes[I] < 0x80 ? char16_t(Bytes[I]) : u'\uFFFD');
    }
}

AnsiString WideToAnsi(const WideString& Text) { return WideToCodePage(Text, DefaultCodePage); }

WideString AnsiToWide(const AnsiString& Text) { return CodePageToWide(Text, DefaultCodePage); }

WideString UpperCaseText(const WideString& Text, uint16_t LangId) { return UpperCaseInLanguage(Text, LangId); }

WideString LowerCaseText(const WideString& Text, uint16_t LangId) { return LowerCaseInLanguage(Text, LangId); }

// IsCharAlphaW does not accept digits, so 0 to 9 are added; digits of other scripts are not.
bool IsAlphaNumericChar(char16_t C) { return IsCharAlphaW(C) || (C >= u'0' && C <= u'9'); }

// The order follows the user's locale, not the text's language, so the same two strings can
// compare differently on another machine.
int CompareTextInUserLocale(const WideString& A, const WideString& B, bool IgnoreCase) {
    return CompareStringInLanguage(GetUserDefaultLangID(), A, B, IgnoreCase);
}

// ---------------------------------------------------------------------------
// Dates

TDateTime CurrentDateTime() { return NowDateTime(); }

AnsiString FirstDateFormatOf(uint16_t LangId, bool TimeFormat) {
    const TLangDateTimeFormatInfo* Entry = DateTimeFormatInfo().LangInfo(LangId);
    if (!Entry) return {};
    const int Group = DateTimePresetGroup(LangId);
    // A language's list holds its date formats first and its time formats behind them. With 8 date
    // formats at 0 to 7, the first time format is at 8. A language without an entry gives an empty
    // string.
    return Entry->FormatAt(TimeFormat ? DateFormatCount(Group) : 0);
}

WideString FormatDateTimePicture(const AnsiString& Picture, uint16_t LangId, TDateTime Value) {
    // Picture is held in the default code page and has to be widened before the locale formatter
    // can take it.
    return FormatDateTimeLocaleW(CodePageToWide(Picture, DefaultCodePage), LangId, Value);
}

// ---------------------------------------------------------------------------
// Options

int32_t TextEncodingOption() { return Options.LoadSave.TxtEncoding; }
uint8_t LineBreakStyleOption() { return Options.LoadSave.TxtLineEnd; }
AnsiString UserNameOption() { return Options.General.UsrName; }

namespace {
TCapitalisationExceptions InstalledCapitalisationExceptions = nullptr;
} // namespace

uint32_t EditFlagsOption() { return uint32_t(Options.Edit.Flags); }
void SetEditFlagsOption(uint32_t Flags) { Options.Edit.Flags = int32_t(Flags); }
namespace {
constexpr uint32_t EditSmartCutAndPasteBit = 0x20;
}
bool SmartCutAndPasteOption() { return (EditFlagsOption() & EditSmartCutAndPasteBit) != 0; }
// Reads all edit flags and writes them back with one bit changed: 0x21 becomes 0x01 when switched
// off and 0x21 again when switched on.
void SetSmartCutAndPasteOption(bool On) {
    const uint32_t Flags = EditFlagsOption();
    SetEditFlagsOption(On ? Flags | EditSmartCutAndPasteBit : Flags & ~EditSmartCutAndPasteBit);
}
uint32_t InternalFlagsOption() { return uint32_t(Options.Internal.Flags); }

bool IsListedFileExtension(const AnsiString& Extension) {
    auto Same = [&Extension](const std::string& Listed) {
        // The sizes must match before std::equal runs, because it reads as many characters from
        // Extension as Listed has.
        return Listed.size() == Extension.size() &&
               std::equal(Listed.begin(), Listed.end(), Extension.begin(), [](char A, char B) {
                   // Folds only A to Z, so "TXT" matches "txt" while other letters must match
                   // exactly. A leading dot is compared like any other character.
                   return (A >= 'A' && A <= 'Z' ? A + 32 : A) == (B >= 'A' && B <= 'Z' ? B + 32 : B);
               });
    };
    // Before the options are loaded the built-in list stands for the user's.
    if (Options.FileExts.empty())
        return std::any_of(BuiltinAutocorrectFileExts.begin(), BuiltinAutocorrectFileExts.end(),
                           [&Same](const char* E) { return Same(E); });
    return std::any_of(Options.FileExts.begin(), Options.FileExts.end(), Same);
}

void SetCapitalisationExceptions(TCapitalisationExceptions Query) { InstalledCapitalisationExceptions = Query; }
bool IsCapitalisationException(const AnsiString& Word, uint16_t LangId) {
    // With no query installed, no word is an exception.
    return InstalledCapitalisationExceptions && InstalledCapitalisationExceptions(Word, LangId);
}

// ---------------------------------------------------------------------------

int64_t HeapBytesInUse() { return int64_t(GetHeapInUse()); }

namespace {
THeapReader PoolHeapReader = nullptr;
int32_t PoolChecksUntilReading = 0;
bool PoolHeapWasAbove = false;
} // namespace

// Reads the heap size only on one call in PoolHeapCheckInterval and repeats the last answer in
// between. With an interval of 4, the first call reads and sets the counter to 3, the next three
// count it down to 0, and the fifth reads again. The answer can therefore lag behind the real heap
// by up to three calls in that case.
bool PoolsAboveHeapLimit() {
    if (PoolChecksUntilReading-- <= 0) {
        PoolHeapWasAbove = (PoolHeapReader ? PoolHeapReader() : HeapBytesInUse()) > PoolHeapLimit;
        PoolChecksUntilReading = PoolHeapCheckInterval - 1;
    }
    return PoolHeapWasAbove;
}

void SetPoolHeapReader(THeapReader Reader) {
    PoolHeapReader = Reader;
    // Forces a reading on the next check, so an answer from the previous reader is not repeated.
    PoolChecksUntilReading = 0;
}

// ---------------------------------------------------------------------------
// Shell

namespace {
// Only the address is kept. Whoever destroys the active document has to set another one, or null,
// beforehand.
TDoc* TheActiveDoc = nullptr;
TOpenDocFinder InstalledDocFinder = nullptr;
} // namespace

TDoc* ActiveDoc() { return TheActiveDoc; }
void SetActiveDoc(TDoc* Doc) { TheActiveDoc = Doc; }
void SetOpenDocFinder(TOpenDocFinder Finder) { InstalledDocFinder = Finder; }
// Null means either that no open document matched or that no finder is installed.
TDoc* FindOpenDoc(const std::string& FileName) { return InstalledDocFinder ? InstalledDocFinder(FileName) : nullptr; }

// The result ends in a slash, so a file name can be appended directly: "/home/docs" comes back as
// "/home/docs/".
std::string DefaultFilesFolder() {
    std::string Folder = GetDefaultFilesFolder();
    if (!Folder.empty()) return Folder.back() == '/' ? Folder : Folder + '/';
    std::error_code Error;
    // The overload with an error code reports failure instead of throwing, and the relative "./"
    // then serves as the folder.
    Folder = std::filesystem::current_path(Error).string();
    if (Error || Folder.empty()) return "./";
    if (Folder.back() != '/') Folder += '/';
    return Folder;
}

bool IsInTemplatesFolder(const std::string& FileName) {
    const std::string Folder = GetTemplatesFolder();
    // A plain, case-sensitive comparison of the leading characters. The name must be longer than
    // the folder, so the folder itself does not count as being inside.
    return FileName.size() > Folder.size() && FileName.compare(0, Folder.size(), Folder) == 0;
}

std::string DefaultTemplateName(int32_t FormatId) {
    const TDefDocTemplates& T = Options.General.DefDocTemplates;
    // The ids are the positions in the Extensions table of FormatDefaultExtension, for example 2
    // for "docx", so the two must be changed together.
    switch (FormatId) {
        case 1: return T.Template_DOC;
        case 2: return T.Template_DOCX;
        case 4: return T.Template_COD;
        case 6: return T.Template_TXT;
        default: return T.Template_RTF;   // ODT, Write and any other id take the RTF entry
    }
}

TDoc* GetTemplateDoc(const std::string& Name, bool& Owned) {
    // Set first so that the caller reads a defined value even when no query is there to fill it.
    Owned = false;
    return DispatcherQueries().TemplateDoc ? DispatcherQueries().TemplateDoc(Name, Owned) : nullptr;
}

std::string FormatDefaultExtension(int32_t FormatId) {
    static const char* const Extensions[] = {"rtf", "doc", "docx", "odt", "cod", "wri", "txt"};
    // Negative and too large ids fall back to "rtf". The extension comes without its dot.
    return FormatId >= 0 && FormatId < 7 ? Extensions[FormatId] : "rtf";
}

namespace {
void (*UIUpdateRequest)() = nullptr;
void (*UIUpdateNow)() = nullptr;
} // namespace
void SetUIUpdateHooks(void (*Request)(), void (*RunNow)()) {
    // Both hooks are replaced together. Passing null for one turns the matching request into a
    // no-op.
    UIUpdateRequest = Request;
    UIUpdateNow = RunNow;
}
void RequestUIUpdate() {
    if (UIUpdateRequest) UIUpdateRequest();
}
void RefreshUINow() {
    if (UIUpdateNow) UIUpdateNow();
}
bool ProgressSuppressed() { return ProgressFeedbackSuppressed(); }
void BeginProgress(int32_t Maximum, const std::string& Message) { BeginProgressFeedback(Maximum, Message); }
void SetProgressPosition(int32_t Position) { SetProgressFeedback(Position); }
void EndProgress(bool Fill) { EndProgressFeedback(Fill); }

namespace {
// Holds one document at most: a second request replaces the first. Reading it does not clear it,
// so the idle code has to pass null once it is done.
TDoc* PendingActivation = nullptr;
}
void ActivateDocAtIdle(TDoc* Doc) { PendingActivation = Doc; }
TDoc* DocToActivateAtIdle() { return PendingActivation; }

bool AskOptionalConfirmation(const std::string& Text, int32_t OptionalMessage) {
    // Any answer other than yes counts as a refusal. The message number is cut to one byte, so it
    // must lie between 0 and 255.
    return ShowOptionalMessageBox(Text, 3, uint8_t(OptionalMessage)) == mrYes;
}
bool ApplicationTerminating() { return ApplicationTerminated(); }

namespace {
// One mode for the whole program, not one per document.
int32_t CurrentTypingMode = 0;
}
int32_t TypingMode() { return CurrentTypingMode; }
void SetTypingMode(int32_t Mode) { CurrentTypingMode = Mode; }

// Returns a reference into a static array, so what the caller writes stays until it is
// overwritten. A number outside 0 to 9 throws.
TFastNavSlot& FastNavSlot(int32_t Slot) {
    // Slots 0..9 as the fast-navigation commands number them.
    static TFastNavSlot Slots[10];
    if (Slot < 0 || Slot >= 10) throw Exception("There is no fast navigation slot " + std::to_string(Slot) + ".");
    return Slots[Slot];
}

void ForgetFastNavMarks(const TDoc& Doc) {
    for (int32_t I = 0; I < 10; ++I) {
        TFastNavSlot& S = FastNavSlot(I);
        // Compares addresses, not contents, and resets the whole slot. This has to run before the
        // document is destroyed, or a slot would keep a dangling pointer.
        if (S.Doc == &Doc) S = TFastNavSlot{};
    }
}

// ---------------------------------------------------------------------------
// Layout and windows: nothing to create or release until the window code installs
// its factory.

namespace {
TDocWindowFactory InstalledWindowFactory;
}

void SetDocWindowFactory(const TDocWindowFactory& Factory) { InstalledWindowFactory = Factory; }

TDocForm* CreateDocWindow(TDoc& Doc) {
    // Null is a normal result when no factory is installed, so callers must be able to go on
    // without a window.
    return InstalledWindowFactory.Create ? InstalledWindowFactory.Create(Doc) : nullptr;
}

void ReleaseDocWindow(TDoc& Doc, bool DestroyNow) {
    if (InstalledWindowFactory.Release) InstalledWindowFactory.Release(Doc, DestroyNow);
}

namespace {
TDocWindowHooks InstalledWindowHooks;
}
void SetDocWindowHooks(const TDocWindowHooks& Hooks) { InstalledWindowHooks = Hooks; }
// Gives the live table, not a copy, so a reference kept by a caller shows hooks that are installed
// later.
const TDocWindowHooks& DocWindowHooks() { return InstalledWindowHooks; }

// ---------------------------------------------------------------------------

void FillStandardStyles(TStyleList& Styles) { StyleManager().AddStandardStyles(Styles); }
AnsiString TranslateFrenchStyleName(const AnsiString& Name) {
    // Calls the overload that takes the name tables and their length, so this is not a recursion.
    // The two tables must stay parallel over BuiltInStyleCount entries.
    return qv::TranslateFrenchStyleName(std::string(Name), BuiltInStyleFrenchNames, BuiltInStyleNames, BuiltInStyleCount);
}
namespace {
THotKeyTextQuery HotKeyTextQueryInstalled = nullptr;
}
void SetHotKeyTextQuery(THotKeyTextQuery Query) { HotKeyTextQueryInstalled = Query; }
AnsiString HotKeyText(uint32_t Code) { return HotKeyTextQueryInstalled ? HotKeyTextQueryInstalled(Code) : AnsiString(); }
// ForgetDocumentOutline belongs to the Headings pane (panels/DocMap.cpp).

// ---------------------------------------------------------------------------
// Clipboard

namespace {
// Built on first use, so it exists even if a sink is set while other static objects are still
// being constructed.
TCalculationResultSink& CalculationResultSink() {
    static TCalculationResultSink Sink;
    return Sink;
}
} // namespace

void SetCalculationResultSink(TCalculationResultSink Sink) { CalculationResultSink() = std::move(Sink); }

bool PutCalculationResultOnClipboard(const AnsiString& Text) {
    // An installed sink replaces the clipboard entirely, and its own result is returned as success
    // or failure.
    if (CalculationResultSink()) return CalculationResultSink()(Text);
    // Text is in the default code page and reaches UTF-8 by way of wide characters.
    return SetClipboardTextWithMarker(WideToUtf8(AnsiToWide(Text)), "Non-whole Words");
}

// ---------------------------------------------------------------------------
// Proofing

TProofingQueries& ProofingQueries() {
    static TProofingQueries Queries;
    return Queries;
}

// The fallback is a constant, so without a spelling module the counter never signals a change.
uint32_t SpellChangeCounter() { return ProofingQueries().ChangeCounter ? ProofingQueries().ChangeCounter() : 1; }
int32_t SpellcheckerCount() { return ProofingQueries().SpellcheckerCount ? ProofingQueries().SpellcheckerCount() : 0; }
bool HasSpellchecker(uint16_t LangId) {
    return ProofingQueries().HasSpellchecker && ProofingQueries().HasSpellchecker(LangId);
}
bool SpellcheckerRejects(uint16_t LangId, const AnsiString& Word) {
    // A word is rejected only if the language has a checker, AcceptsWord is set and it says no.
    // Where the word cannot be judged the answer is false, so it is not treated as misspelt.
    return HasSpellchecker(LangId) && ProofingQueries().AcceptsWord && !ProofingQueries().AcceptsWord(LangId, Word);
}
AnsiString NormalizeWordForSpelling(uint16_t LangId, const AnsiString& Word) {
    // Without a query the word comes back unchanged, so callers can use the result either way.
    return ProofingQueries().NormalizeWord ? ProofingQueries().NormalizeWord(LangId, Word) : Word;
}
AnsiString DictionarySpelling(uint16_t LangId, const AnsiString& Word) {
    return ProofingQueries().DictionaryCase ? ProofingQueries().DictionaryCase(LangId, Word) : Word;
}
bool LanguageElidesArticles(uint16_t LangId) {
    return ProofingQueries().ElidesArticles && ProofingQueries().ElidesArticles(LangId);
}
bool IsApostropheInLanguage(uint8_t Char, uint16_t LangId) {
    if (ProofingQueries().IsApostrophe) return ProofingQueries().IsApostrophe(Char, LangId);
    // Without a query LangId plays no part, and these four byte values count in each language.
    return Char == 39 || Char == 96 || Char == 145 || Char == 146;
}
void ProcessPendingInput() {
    if (ProofingQueries().ProcessPendingInput) ProofingQueries().ProcessPendingInput();
}
// False without a query, so a long operation then runs to its end.
bool CancelRequested() { return ProofingQueries().CancelRequested && ProofingQueries().CancelRequested(); }

// ---------------------------------------------------------------------------
// Dispatcher

TDispatcherQueries& DispatcherQueries() {
    static TDispatcherQueries Queries;
    return Queries;
}

bool IsDispatcherDocument(const TDoc& Doc) {
    // Without a dispatcher no document counts as open, even one that exists.
    return DispatcherQueries().IsOpenDocument && DispatcherQueries().IsOpenDocument(Doc);
}

TDoc* FindOpenDocBySerial(int32_t DocSerial) {
    // Null covers an unknown serial as well as a missing dispatcher, so callers have to check the
    // result.
    return DispatcherQueries().FindBySerial ? DispatcherQueries().FindBySerial(DocSerial) : nullptr;
}

void ActivateDocument(TDoc& Doc) {
    if (DispatcherQueries().Activate) DispatcherQueries().Activate(Doc);
}

THyphenationQueries& HyphenationQueries() {
    static THyphenationQueries Queries;
    return Queries;
}

} // namespace qv
