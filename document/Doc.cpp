/*
 * Builds, fills and tears down a document and keeps its central lists: paragraphs, sections,
 * fields, shapes, lists and table rows. The paragraphs of all stories lie in one vector, and the
 * counts per story tell where each story begins, so additions adjust the counts and renumber what
 * follows. Structural changes merely set stale switches; the field index is rebuilt from the marks
 * in the paragraph content when a lookup needs it. A small stack saves and restores state switches
 * around temporary changes. Engine start-up and the record of critical changes are shared by all
 * documents in the process.
 */
#include "document/Doc.h"
#include "document/DefaultFont.h"
#include "document/RowFormats.h"
#include "document/TableCells.h"
#include "document/TableInsert.h"
#include "platform/Application.h"

#include "document/Fields.h"
#include "document/FormattingEdits.h"
#include "document/Lists.h"
#include "document/Par.h"
#include "document/Sections.h"
#include "document/Shape.h"
#include "document/Styles.h"
#include "document/TableRow.h"
#include "foundation/Locale.h"
#include "foundation/Constants.h"
#include "foundation/FontManager.h"
#include "foundation/Options.h"
#include "platform/KeptFile.h"
#include "platform/Locale.h"
#include "tables_fields/IndexEntries.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>

namespace qv {

// ---------------------------------------------------------------------------
// Engine-wide state

namespace {
int32_t DocumentCounter = 0;
bool EngineStarted = false;
// Nesting depth across all documents, not per document; ChangingDoc is meaningful while this is
// above zero.
int32_t CriticalChanges = 0;
TDoc* ChangingDoc = nullptr;
// Set when an exception leaves a critical change that was not marked recovered. It stays set after
// the depth returns to zero, until it is cleared or the document is destroyed.
TDoc* FailedChangeDoc = nullptr;
} // namespace


namespace {

// Character formats name their font by its index in the program's font table; the
// model asks the table for an entry's character set and face through these.
uint8_t FontTableCharset(int32_t FontIndex) {
    if (!FontManagerExists()) return AnsiCharset;
    const TRegFont* Font = FontManager().Font(FontIndex);
    return Font ? uint8_t(Font->Charset) : AnsiCharset;
}

// Without a font manager the index itself serves as the face. An index the table lacks gets a
// negative number of its own, so index 4 gives -5 and two missing fonts don't compare as the same
// face.
int32_t FontTableFace(int32_t FontIndex) {
    if (!FontManagerExists()) return FontIndex;
    const TRegFont* Font = FontManager().Font(FontIndex);
    return Font ? Font->FaceId : -1 - FontIndex;
}

} // namespace

void InitDocumentEngine() {
    if (EngineStarted) return;
    // Set before the registrations, so a call made while they run returns at once and no kind is
    // registered twice.
    EngineStarted = true;
    InitFormatConstants(GetUserDefaultLangID());
    RegisterEditingKinds();
    RegisterFormattingEditKinds();
    RegisterSectionEditKinds();
    RegisterNoteEditKinds();
    RegisterDocumentServiceKinds();
    RegisterParagraphCommandKinds();
    RegisterChangeTextKind();
    RegisterPictureAndPasteKinds();
    RegisterShapeEditKinds();
    RegisterRowFormatKind();
    RegisterTableInsertKind();
    RegisterTableEditKinds();
    RegisterTableCellKinds();
    RegisterFieldEditKinds();
    RegisterFieldUpdateKinds();
    RegisterDropCapKinds();
    RegisterBookmarkEditKinds();
    RegisterIndexEntryKinds();
    // From here the model can ask about fonts without depending on the font manager directly.
    SetFontTableQueries({FontTableCharset, FontTableFace});
    TakeDefaultFontFromFontManager();
}

// A negative TimesFont leaves the default format's font as it was. Documents copy the default
// format when constructed, so a later change here does not reach their DocCharFormat.
void TakeDefaultFontFromFontManager() {
    if (FontManagerExists() && FontManager().TimesFont >= 0) DefaultCharFormat[csFont] = FontManager().TimesFont;
}

// ---------------------------------------------------------------------------
// Construction and destruction

TDoc::TDoc(bool Headless) {
    // Must come first: it may set the font in DefaultCharFormat, which is copied into
    // DocCharFormat further down.
    InitDocumentEngine();
    SetSwitch(dsConstructing, true);
    DocSerial = ++DocumentCounter;
    const int32_t Encoding = TextEncodingOption();
    TextEncoding = Encoding < 0 ? 1 : Encoding;
    LineBreakStyle = LineBreakStyleOption();

    Styles = std::make_unique<TStyleList>(this);
    PostActions = std::make_unique<TPostActions>();
    SuspendedPostActions = std::make_unique<TPostActions>();
    Selection.reset(AcquireFragment());
    FullSelection.reset(AcquireFragment());
    BaseSelection.reset(AcquireFragment());
    LockedSelection.reset(AcquireFragment());
    SimilarFormatSelection.reset(AcquireFragment());

    // Capacity and top of the switch stack are counted in bytes, while entries take two bytes: 32
    // gives room for 16 entries.
    FSwitchStackCapacity = 32;
    FSwitchStack = std::make_unique<uint16_t[]>(size_t(FSwitchStackCapacity / 2));
    DocCharFormat = DefaultCharFormat;
    CreationTime = CurrentDateTime();

    auto First = std::make_unique<TPar>(this);
    First->ParFormat = DefaultParFormat;
    Pars.push_back(std::move(First));
    // The counts must add up to the size of Pars. The one paragraph just made belongs to the main
    // story, and the other three stories start empty.
    StoryParCounts = {1, 0, 0, 0};

    AddSection(0);

    FootnoteRefFormat = ClearCharFormat;
    FootnoteRefFormat[csScript] = 1;
    EndnoteRefFormat = FootnoteRefFormat;

    SetSwitch(dsViewNotReady, true);
    SetZoom(100);
    if (!Headless) Window = CreateDocWindow(*this);
    if (Window) {
        SetSwitch(dsViewNotReady, false);
        SetSwitch(dsHasWindow, true);
    } else {
        // Without window code a document is what it would be when made headless.
        SetSwitch(dsHeadless, true);
    }

    // Nothing derived has been computed yet, so each of these is marked stale and gets built on
    // first need.
    SetSwitch(dsSectionRangesStale, true);
    SetSwitch(dsColumnWidthsStale, true);
    SetSwitch(dsFieldIndexStale, true);
    SetSwitch(dsOutlineStale, true);
    SetSwitch(dsConstructing, false);
}

TDoc::~TDoc() {
    FreePages();   // pages point at the paragraphs' lines
    // Closed before the temporary copy is removed, because some systems refuse to delete a file
    // that is still open.
    CloseFileHandle();
    if (Switch(dsTempCopy) && !TempCopyName.empty()) std::remove(TempCopyName.c_str());
    // The process-wide pointers to this document are dropped before its parts go, so that nothing
    // reaches a dying document through them.
    if (ActiveDoc() == this) SetActiveDoc(nullptr);
    if (ChangingDoc == this) ChangingDoc = nullptr;
    if (FailedChangeDoc == this) FailedChangeDoc = nullptr;
    if (DocToActivateAtIdle() == this) ActivateDocAtIdle(nullptr);
    ForgetFastNavMarks(*this);
    // Operations go first: their steps may hold objects they give back to the document.
    while (!UndoList.empty()) UndoList.pop_back();
    // At process end the window is destroyed with the document even when dsDestroyWindowWithDoc is
    // off.
    const bool Terminating = ApplicationTerminating();
    if (!Switch(dsHeadless) && Window) ReleaseDocWindow(*this, Switch(dsDestroyWindowWithDoc) || Terminating);
    Window = nullptr;
    if (Terminating && LeaveMemoryToProcessAtExit()) {
        // The process is ending: the paragraphs are left to it, which makes closing
        // a long document at exit instant.
        for (auto& P : Pars) (void)P.release();
        (void)LineNumberPar.release();
    }
    ForgetDocumentOutline(*this);
    // These lists hold plain pointers to fields owned elsewhere, so clearing them frees no field.
    Bookmarks.clear();
    SortedBookmarks.clear();
    LockedRanges.clear();
}

// Turns a freshly constructed document into an untitled new one. Repainting and view changes are
// held off while the first paragraph, layout, styles and caret are set up, and are allowed again
// at the end.
void TDoc::InitNew() {
    DocProps.Author = DocProps.LastAuthor = Utf8ToWide(UserNameOption());
    DocProps.CreationTime = DocProps.RevisionTime = CurrentDateTime();
    for (uint8_t Id : {dsCaretUpdates, dsPaintFirstPageOnly}) SetSwitch(Id, false);
    for (uint8_t Id : {dsViewChanging, dsFixedViewSize, dsNoRepaint, dsViewNotReady}) SetSwitch(Id, true);

    TPar& First = *Pars[0];
    if (First.Length() == 0) {
        // A paragraph mark of 10 points.
        First.Content.Clear();
        // Sizes are in half-points, so 20 means 10 points. The size item precedes the mark so that
        // it applies to it.
        AppendContentItem(First.Content, csSize, 20);
        AppendContentItem(First.Content, icSpecialChar, tcParMark);
        // The content was written directly, so the paragraph has to be told before the layout is
        // reset.
        First.ContentChanged();
    }
    ResetLayout();
    FillStandardStyles(*Styles);

    SetSwitch(dsKeepView, true);
    MoveCaretTo(Caret.Par, Caret.Offset, 0, Caret.Line);
    SetSwitch(dsKeepView, false);

    for (uint8_t Id : {dsRescrollCaret, dsCaretUpdates, dsKeyboardLayoutChanged, dsNewDocumentMark6, dsUntitled,
                       dsNewDocumentMark51})
        SetSwitch(Id, true);
    for (uint8_t Id : {dsViewChanging, dsFixedViewSize, dsNoRepaint, dsViewNotReady, dsKeepView}) SetSwitch(Id, false);
}

// ---------------------------------------------------------------------------
// Stories

TPar* TDoc::Par(int32_t Index) const { return Index >= 0 && Index < ParCount() ? Pars[size_t(Index)].get() : nullptr; }

// An index outside the document counts as an empty paragraph and gives 0.
int32_t TDoc::ParLength(int32_t Index) const {
    const TPar* P = Par(Index);
    return P ? P->Length() : 0;
}

// Adds up the story counts until the running end passes the index. With counts 5, 2, 0, 3, index 5
// is not below 5 but is below 7, giving story 1. An index past the last paragraph falls to the
// headers and footers, a negative one to story 0.
int32_t TDoc::StoryOfPar(int32_t Index) const {
    int32_t End = 0;
    for (int32_t S = 0; S < StoryCount; ++S) {
        End += StoryParCounts[size_t(S)];
        if (Index < End) return S;
    }
    return stHeadersFooters;
}

int32_t TDoc::FirstParOfStory(int32_t Story) const {
    int32_t First = 0;
    for (int32_t S = 0; S < std::min<int32_t>(Story, StoryCount); ++S) First += StoryParCounts[size_t(S)];
    return First;
}

// For an empty story the result is one less than its first index: with counts 5, 2, 0, 3, story 2
// starts at 7 and ends at 6. A loop from first to last then runs zero times.
int32_t TDoc::LastParOfStory(int32_t Story) const {
    return FirstParOfStory(Story) + StoryParCounts[size_t(std::clamp<int32_t>(Story, 0, StoryCount - 1))] - 1;
}

bool TDoc::IsParDimmed(int32_t Index) const {
    if (Switch(dsPreviewOnly) || PrintPreview) return false;
    // Dims whichever part is not being edited: header and footer paragraphs normally, and all the
    // others while a header or footer is open.
    return (StoryOfPar(Index) == stHeadersFooters) != (EditedHeaderFooter != nullptr);
}

bool TDoc::IsParTextHiddenForHeaders(int32_t Index) const {
    return EditedHeaderFooter != nullptr && Switch(dsMainTextHidden) && IsParDimmed(Index);
}

void TDoc::MarkStructureStale() {
    SetSwitch(dsSectionRangesStale, true);
    SetSwitch(dsFieldIndexStale, true);
}

// Takes ownership and appends at the end of the story, ahead of the next story's paragraphs. With
// counts 1, 0, 0, 0, a paragraph for story 1 goes in at index 1. The returned pointer stays valid
// when Pars grows, since the vector moves owners and not the paragraphs themselves.
TPar* TDoc::AddPar(int32_t Story, std::unique_ptr<TPar> NewPar) {
    Story = std::clamp<int32_t>(Story, 0, StoryCount - 1);
    const int32_t At = FirstParOfStory(Story) + StoryParCounts[size_t(Story)];
    NewPar->Doc = this;
    TPar* Added = NewPar.get();
    Pars.insert(Pars.begin() + At, std::move(NewPar));
    ++StoryParCounts[size_t(Story)];
    // Every paragraph from the insertion point on has shifted by one, and each must carry its own
    // position in Pars.
    ReindexParsFrom(At);
    MarkStructureStale();
    return Added;
}

TPar* TDoc::AddPar(int32_t Story) {
    auto NewPar = std::make_unique<TPar>(this);
    NewPar->ParFormat = DefaultParFormat;
    return AddPar(Story, std::move(NewPar));
}

void TDoc::ReindexParsFrom(int32_t First) {
    for (int32_t I = std::max(First, 0); I < ParCount(); ++I) Pars[size_t(I)]->Index = I;
}

TSection* TDoc::AddSection(int32_t Index) {
    auto Section = std::make_unique<TSection>(this);
    Section->SetDefaults();
    TSection* Added = Section.get();
    // An index beyond either end inserts at that end.
    Index = std::clamp<int32_t>(Index, 0, int32_t(Sections.size()));
    Sections.insert(Sections.begin() + Index, std::move(Section));
    SetSwitch(dsSectionRangesStale, true);
    return Added;
}

// The new field has no place in the text yet. It enters the index at a full rebuild, once a start
// mark in some paragraph's content refers to it.
TField* TDoc::AddField(uint8_t Kind, uint8_t FieldType) {
    Fields.push_back(std::make_unique<TField>(Kind, FieldType));
    SetSwitch(dsFieldIndexStale, true);
    return Fields.back().get();
}

TAutoList* TDoc::AddList() {
    Lists.push_back(std::make_unique<TAutoList>());
    return Lists.back().get();
}

TShape* TDoc::AddShape() {
    Shapes.push_back(std::make_unique<TShape>(this));
    return Shapes.back().get();
}

TShape* TDoc::AddShape(std::unique_ptr<TShape> Shape) {
    Shape->Doc = this;
    // Loaded and counted; a picture that takes the pictures over their limit is
    // unloaded again at once.
    if (Shape->Picture && Shape->Picture->HasFileHandle()) {
        // Loading comes before the test so that this picture's own memory is part of the total
        // being checked.
        Shape->Picture->SetUnloaded(false);
        if (PictureMemoryExceeded()) Shape->Picture->SetUnloaded(true);
    }
    Shapes.push_back(std::move(Shape));
    return Shapes.back().get();
}

TTableRow* TDoc::AddTableRow() {
    TableRows.push_back(std::make_unique<TTableRow>());
    return TableRows.back().get();
}

// Copies a shape, possibly from another document, into this one. Both shapes must have a picture
// object, because both are dereferenced without a test.
TShape* TDoc::CloneShapeInto(const TShape& Shape) {
    TShape* Copy = AddShape();
    Copy->StoryKind = Shape.StoryKind;
    Copy->Props.Assign(Shape.Props);
    Copy->PageRect = Shape.PageRect;
    Copy->StoredPageRect = Shape.StoredPageRect;
    Copy->DraftAlignment = Shape.DraftAlignment;
    const TDocGraphic& From = *Shape.Picture;
    TDocGraphic& To = *Copy->Picture;
    // The copy gets its own backing file, so that either document can go first.
    if (From.HasFileHandle()) {
        const std::string Bytes = From.ReadData();
        To.StoreData({}, Bytes.data(), int32_t(Bytes.size()));
    }
    // Set after the data is stored, so the source's values are the ones that stand.
    To.Kind = From.Kind;
    To.MappingMode = From.MappingMode;
    To.SourceWidth = From.SourceWidth;
    To.SourceHeight = From.SourceHeight;
    To.FromWindowsMetafile = From.FromWindowsMetafile;
    return Copy;
}

// ---------------------------------------------------------------------------
// Field index

namespace {
// Orders names without regard to the case of a to z; other bytes compare by value, and a name that
// is a prefix of another comes first. Folding goes to upper case, which puts an underscore (95)
// after Z (90). Sorting and searching must both use this same order.
bool BookmarkNameLess(const AnsiString& A, const AnsiString& B) {
    const size_t N = std::min(A.size(), B.size());
    for (size_t I = 0; I < N; ++I) {
        unsigned char X = static_cast<unsigned char>(A[I]), Y = static_cast<unsigned char>(B[I]);
        if (X >= 'a' && X <= 'z') X = static_cast<unsigned char>(X - 32);
        if (Y >= 'a' && Y <= 'z') Y = static_cast<unsigned char>(Y - 32);
        if (X != Y) return X < Y;
    }
    return A.size() < B.size();
}
} // namespace

// Scans paragraph content for field marks and records where each field starts and ends. A full
// rebuild also remakes the lists and the nesting; a partial one refreshes positions in a range of
// paragraphs and keeps the rest. Does nothing unless the index is stale, so lookups can call it
// freely.
void TDoc::RebuildFieldIndex() {
    if (!Switch(dsFieldIndexStale)) return;
    const bool Partial = PartialRebuildFirst != NoPartialRebuild;
    const int32_t FirstPar = Partial ? std::max(0, PartialRebuildFirst) : 0;
    const int32_t LastPar = Partial ? std::min(PartialRebuildLast, ParCount() - 1) : ParCount() - 1;
    if (!Partial) {
        Bookmarks.clear();
        LockedRanges.clear();
        FieldOrder.clear();
    }
    // Open fields on an explicit stack: nesting read from a file can be deep.
    std::vector<TField*> Open;
    for (int32_t P = FirstPar; P <= LastPar; ++P) {
        const uint8_t* D = Pars[size_t(P)]->Content.Data;
        const int32_t Size = Pars[size_t(P)]->Content.Size;
        int32_t Position = 0;
        for (int32_t I = 0; I < Size;) {
            // Nonzero bytes are text, one position each, so a whole run is skipped at once. A zero
            // byte begins an item of ContentItemSize bytes with its code in the second byte.
            if (D[I] != 0) {
                const int32_t Run = FindZeroByte(D + I, Size - I);
                Position += Run;
                I += Run;
                continue;
            }
            // An incomplete item at the end stops the scan of this paragraph before anything is
            // read past its content.
            if (ItemCutShort(Size - I)) break;
            const uint8_t Code = D[I + 1];
            // Counted before the mark is recorded, so an item that takes up a position is recorded
            // with the position just after it.
            if (IsPositionCode(Code)) ++Position;
            if (IsFieldMarkCode(Code)) {
                if (TField* F = FieldOfRef(ItemValueAt(D + I))) {
                    TDocPos Here;
                    MakePos(P, Position, Here);
                    if (Code == icFieldStart) {
                        F->Range.Start = Here;
                        // A partial rebuild reads the paragraphs whose marks moved;
                        // no paragraph comes or goes, so an end mark beyond them
                        // stays where the index has it.
                        if (!Partial || F->Range.End.Par <= LastPar) F->Range.End = Here;
                        if (!Partial) {
                            // The parent at the start is the innermost field still open. EndParent
                            // stays null unless the end mark is found.
                            F->StartParent = Open.empty() ? nullptr : Open.back();
                            F->EndParent = nullptr;
                            Open.push_back(F);
                            FieldOrder.push_back(F);
                            if (F->Kind == fkBookmark && !(F->NoteFlags & nfHiddenBookmark)) Bookmarks.push_back(F);
                            if (F->Kind == fkLocked) LockedRanges.push_back(F);
                        }
                    } else {
                        F->Range.End = Here;
                        if (!Partial) {
                            // Fields may overlap, so the one that ends need not be on top. For
                            // start A, start B, end A, end B, the stack holds A and B when A ends;
                            // A is taken from beneath, B becomes A's EndParent, and B, whose
                            // StartParent is A, ends with no parent.
                            auto It = std::find(Open.rbegin(), Open.rend(), F);
                            // Turns the reverse iterator into a forward one for the same element,
                            // as erase requires.
                            if (It != Open.rend()) Open.erase(std::next(It).base());
                            F->EndParent = Open.empty() ? nullptr : Open.back();
                        }
                    }
                }
            }
            I += ContentItemSize;
        }
    }
    if (!Partial) {
        SortedBookmarks = Bookmarks;
        // A stable sort keeps bookmarks with equal names in document order, so a search by name
        // finds the first one.
        std::stable_sort(SortedBookmarks.begin(), SortedBookmarks.end(), [](const TField* A, const TField* B) {
            return BookmarkNameLess(WideToAnsi(A->CodeText), WideToAnsi(B->CodeText));
        });
        SelectionListsValid = false;
    }
    IndexEntryListValid = false;
    SetSwitch(dsFieldIndexStale, false);
}

// Refreshes field positions for a single paragraph whatever the stale switch says. It leaves the
// switch, the bookmark lists and the nesting alone, so it does not replace a full rebuild when
// marks come or go.
void TDoc::RebuildFieldIndexForPar(int32_t ParIndex) {
    const TPar* Par = this->Par(ParIndex);
    if (!Par) return;
    const uint8_t* D = Par->Content.Data;
    const int32_t Size = Par->Content.Size;
    int32_t Position = 0;
    for (int32_t I = 0; I < Size;) {
        if (D[I] != 0) {
            const int32_t Run = FindZeroByte(D + I, Size - I);
            Position += Run;
            I += Run;
            continue;
        }
        if (ItemCutShort(Size - I)) break;
        const uint8_t Code = D[I + 1];
        if (IsPositionCode(Code)) ++Position;
        TField* F = IsFieldMarkCode(Code) ? FieldOfRef(ItemValueAt(D + I)) : nullptr;
        // As the full scan does: a start mark sets the end too unless the end lies
        // further on; an end mark before its own start changes nothing.
        if (F && Code == icFieldStart) {
            MakePos(ParIndex, Position, F->Range.Start);
            if (F->Range.End.Par <= ParIndex) F->Range.End = F->Range.Start;
        } else if (F && F->Range.Start.Par <= ParIndex) {
            MakePos(ParIndex, Position, F->Range.End);
        }
        I += ContentItemSize;
    }
}

TField* TDoc::FindFieldAt(const TDocPos& Pos, TDocRange* Out, uint8_t FieldType, uint8_t Kind) {
    return FindFieldAtExcluding(Pos, Out, nullptr, FieldType, Kind);
}

TField* TDoc::FindBookmark(const AnsiString& Name) {
    RebuildFieldIndex();
    auto It = std::lower_bound(SortedBookmarks.begin(), SortedBookmarks.end(), Name,
                               [](const TField* F, const AnsiString& N) { return BookmarkNameLess(WideToAnsi(F->CodeText), N); });
    // The search gives the first name not less than the wanted one; if the wanted name is less
    // than that, there is no match.
    if (It == SortedBookmarks.end() || BookmarkNameLess(Name, WideToAnsi((*It)->CodeText))) return nullptr;
    return *It;
}

void TDoc::GetFieldRange(TField& Field, TDocRange& Out) {
    RebuildFieldIndex();
    Out = Field.Range;
}

// ---------------------------------------------------------------------------
// State switches

void TDoc::PushState(uint8_t Id, bool On) {
    // Top and capacity are bytes. With both at 32 the stack doubles to 64, room for 32 entries,
    // and the 16 in use are copied over.
    if (FSwitchStackCapacity <= FSwitchStackTop) {
        const int32_t NewCapacity = FSwitchStackCapacity * 2;
        auto Grown = std::make_unique<uint16_t[]>(size_t(NewCapacity / 2));
        std::copy(FSwitchStack.get(), FSwitchStack.get() + FSwitchStackTop / 2, Grown.get());
        FSwitchStack = std::move(Grown);
        FSwitchStackCapacity = NewCapacity;
    }
    // The old value goes in the top bit and the switch number in the low byte: switch 5 when on is
    // stored as 32773, and popping yields 5 and 1 again. Switch numbers must therefore fit in 8
    // bits.
    FSwitchStack[size_t(FSwitchStackTop / 2)] = uint16_t(Id + (Switches[Id] ? 32768 : 0));
    FSwitchStackTop += 2;
    SetSwitch(Id, On);
}

void TDoc::PushStateOn(uint8_t Id) { PushState(Id, true); }
void TDoc::PushStateOff(uint8_t Id) { PushState(Id, false); }

void TDoc::PopState() {
    // Pops are paired with pushes by the guards; an unpaired pop changes nothing.
    if (FSwitchStackTop <= 0) return;
    FSwitchStackTop -= 2;
    const uint16_t Entry = FSwitchStack[size_t(FSwitchStackTop / 2)];
    Switches[Entry & 0xFF] = uint8_t(Entry >> 15);
}

// Undoes the last N pushes, newest first, so a switch pushed twice ends with its oldest value.
void TDoc::PopStates(int32_t N) {
    for (int32_t I = 0; I < N; ++I) PopState();
}

// ---------------------------------------------------------------------------
// Critical change

void TDoc::BeginCriticalChange() {
    ChangingDoc = this;
    ++CriticalChanges;
}

void TDoc::EndCriticalChange() {
    // Stops at zero, so guards that end after ResetCriticalChanges do not drive the depth
    // negative.
    if (CriticalChanges > 0) --CriticalChanges;
    if (CriticalChanges == 0) ChangingDoc = nullptr;
}

// FPrevious is read before BeginCriticalChange overwrites it. The count of uncaught exceptions is
// kept so that the destructor can tell a new exception from one already in flight when the guard
// was made.
TCriticalChangeGuard::TCriticalChangeGuard(TDoc& Doc)
    : FDoc(Doc), FPrevious(ChangingDoc), FUncaught(std::uncaught_exceptions()) {
    Doc.BeginCriticalChange();
}

TCriticalChangeGuard::~TCriticalChangeGuard() {
    if (std::uncaught_exceptions() > FUncaught && !FRecovered) FailedChangeDoc = &FDoc;
    FDoc.EndCriticalChange();
    // Leaving an inner change hands the role back to the outer document: after A, then B inside
    // it, the end of B makes A the changing document again.
    if (CriticalChanges > 0) ChangingDoc = FPrevious;
}

int32_t CriticalChangeDepth() { return CriticalChanges; }
TDoc* DocInCriticalChange() { return CriticalChanges > 0 ? ChangingDoc : nullptr; }
TDoc* DocOfFailedChange() { return FailedChangeDoc; }
void ClearFailedChange() { FailedChangeDoc = nullptr; }
void ResetCriticalChanges() {
    CriticalChanges = 0;
    ChangingDoc = nullptr;
}

// ---------------------------------------------------------------------------
// File names and state

void TDoc::SetModified(bool Flag) {
    // An unchanged flag returns early, which spares a user interface update on repeated calls.
    if (uint8_t(Flag) == Modified) return;
    Modified = Flag;
    RequestUIUpdate();
}

bool TDoc::IsTemplate() const { return !Switch(dsUntitled) && IsInTemplatesFolder(DocFileName); }

// Tries names until one belongs to no open document; files on disk are not looked at. The first
// 100 tries use the shared counter, which runs from 1 to 99 and wraps, so a counter at 7 gives
// Doc07 and moves on to 8. Later tries use the attempt number, from 101 up. If all are taken, the
// last name tried is returned.
std::string TDoc::MakeDefaultFileName() const {
    const std::string Folder = DefaultFilesFolder();
    const std::string Extension = FormatDefaultExtension(FormatId);
    std::string Name;
    // Bounded so that a shell that reports every name as open cannot hang us.
    for (int32_t Attempt = 1; Attempt <= 100000; ++Attempt) {
        int32_t N = Attempt;
        if (Attempt <= 100) {
            N = Options.NewDoc_Index;
            Options.NewDoc_Index = Options.NewDoc_Index >= 99 ? 1 : Options.NewDoc_Index + 1;
        }
        char Buffer[32];
        std::snprintf(Buffer, sizeof Buffer, "Doc%.2d.", int(N));
        Name = Folder + Buffer + Extension;
        if (!FindOpenDoc(Name)) break;
    }
    return Name;
}

// Replaces control characters with spaces, and characters unsafe in file names too unless
// KeepCharacters is set, then trims spaces at both ends. Text with nothing but spaces left gives
// an empty string.
std::string CleanFileName(const std::string& Text, bool KeepCharacters) {
    std::string Out(Text);
    for (auto& C : Out) {
        const uint8_t B = static_cast<uint8_t>(C);
        if (B < 32 || (!KeepCharacters && FileNameUnsafeChars.Contains(B))) C = ' ';
    }
    const size_t First = Out.find_first_not_of(' ');
    if (First == std::string::npos) return {};
    return Out.substr(First, Out.find_last_not_of(' ') - First + 1);
}

namespace {
// Space, hyphen-minus, tab, dashes, the soft hyphen and the special spaces.
bool IsSentenceTrailChar(uint8_t C) {
    return C == ' ' || C == '-' || C == tcTab || C == tcEmDash || C == tcEnDash || C == tcSoftHyphen ||
           C == tcEnSpace || C == tcEmSpace || C == tcQuarterEmSpace;
}
} // namespace

// Takes the first sentence of the first main-story paragraph that leaves some text after trimming,
// and falls back to DefaultName. With TitleOnly the result is a title, so it keeps its characters,
// its length and gets no extension.
std::string TDoc::SuggestFileNameFromText(const std::string& DefaultName, bool TitleOnly) {
    std::string Result;
    for (int32_t I = 0; I < StoryParCounts[stMain] && Result.empty(); ++I) {
        const TPar& P = *Pars[size_t(I)];
        // A length of 1 is just the paragraph mark.
        if (P.Length() <= 1) continue;
        TDocPos Start;
        MakePos(I, 0, Start);
        const TDocRange Sentence = GetSentenceAt(Start);
        // The clamps keep the copy inside this paragraph and its length from going negative.
        const int32_t From = std::clamp(Sentence.Start.Offset, 0, P.Length());
        const int32_t To = std::clamp(Sentence.End.Offset, From, P.Length());
        std::string Text(reinterpret_cast<const char*>(P.TextBytes().Data) + From, size_t(To - From));
        while (!Text.empty() && IsSentenceTrailChar(static_cast<uint8_t>(Text.back()))) Text.pop_back();
        Result = Text;
    }
    Result = CleanFileName(Result, TitleOnly);
    if (Result.empty()) return DefaultName;
    if (TitleOnly) return Result;
    // Cut to 100 bytes, then cleaned again because the cut can leave a space at the end.
    Result = CleanFileName(Result.substr(0, 100), false);
    // Whichever of dot and slash comes last decides: "Doc07.rtf" lends ".rtf", while in "a.b/name"
    // the slash is last and nothing is added.
    const size_t Dot = DefaultName.find_last_of("./");
    if (Dot != std::string::npos && DefaultName[Dot] == '.') Result += DefaultName.substr(Dot);
    return Result;
}

// Has the signature qsort expects and orders records by the integer in their first four bytes.
// Copying the bytes avoids alignment demands, and comparing instead of subtracting avoids
// overflow, as with 2147483647 and -1.
int CompareLeadingInts(const void* A, const void* B) {
    int32_t X, Y;
    std::memcpy(&X, A, 4);
    std::memcpy(&Y, B, 4);
    return X < Y ? -1 : X > Y ? 1 : 0;
}

} // namespace qv
