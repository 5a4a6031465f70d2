#pragma once
// The undo steps that change text and the paragraph list. TInsDelOperation is the
// one door through which paragraph content is inserted and removed: it swaps a run
// of content between the document and itself, so an insertion, its undo and its
// redo are the same code. The other steps replace characters in place, sort and
// move paragraphs, or only leave marks for the view.
#include "document/DocPos.h"
#include "document/Fields.h"
#include "document/Forward.h"
#include "document/ObjectRefs.h"
#include "document/Formats.h"
#include "document/Operations.h"
#include "document/Sections.h"
#include "document/TableRow.h"
#include "foundation/Memory.h"
#include "platform/Types.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qv {

class TInsDelOperation : public TSubOperation {
public:
    enum TState : uint8_t { HoldsContent = 0, ContentInDocument = 1 };

    // An insertion of Content (a multi-paragraph stream with ParBreaks paragraph
    // ends) at a position: the next Swap inserts it.
    static std::unique_ptr<TInsDelOperation> Insertion(TDoc& Doc, const TDocPos& At, const uint8_t* Content,
                                                       int32_t Size, int32_t ParBreaks, bool OwnsObjects = true);
    // A removal of the range Start..End: the next Swap takes it out. End may be
    // (paragraph count, 0) for whole paragraphs up to the end of the list.
    static std::unique_ptr<TInsDelOperation> Removal(TDoc& Doc, const TDocPos& Start, const TDocPos& End,
                                                     bool OwnsObjects = true);

    explicit TInsDelOperation(TDoc& Owner) : TSubOperation(Owner) {}
    ~TInsDelOperation() override;

    std::unique_ptr<std::vector<TField*>> KeptFieldMarks;
    uint8_t Story = 0;
    uint8_t State = HoldsContent;
    bool OwnsObjects = true;
    bool RecordsEditPosition = false;
    int32_t StartPar = 0, StartOffset = 0;
    int32_t EndPar = 0, EndOffset = 0;
    int32_t ParBreaks = 0;
    TMemory Stream;

    void Swap() override;
    // Where the inserted content ends (State 1), or the start (State 0).
    TDocPos EndPosition();

private:
    // The format items in front of the first character after the changed stretch,
    // as they stood before the last swap: the next swap puts them back, so every
    // swap restores the bytes the one before it found.
    TMemory FTailFormat;
    bool FTailSaved = false;
    bool FSwappedOnce = false;
    // The fields whose marks the last insertion of this step put in. Taking the
    // insertion back takes only their empty fields along, never an empty field
    // that stood at the insertion point before.
    std::vector<int32_t> FInsertedMarks;
    bool FInsertedLast = false;
    void NoteInsertedMarks();
    // Objects named by the held content that the step keeps alive while it holds it.
    std::vector<std::unique_ptr<TReferenced>> FHeldObjects;

    void Insert();
    void Remove();
    void InsertWithinPar();
    void RemoveWithinPar();
    void InsertAcrossPars();
    void RemoveAcrossPars();
    void AppendPars();
    void RemoveTrailingPars();
    void RegisterObjects(const uint8_t* Data, int32_t Size);
    void UnregisterObjects(const uint8_t* Data, int32_t Size);
    void ValidateHeldStream() const;
    void RememberRangeEdgeFormatsForStep();
    int32_t SkipKeptMarks(const class TPar& Par, int32_t Index, bool Collect, bool EndsOnly = false);
};

// Replaces Text.size() characters at an offset in place (equal lengths, text-run
// characters only).
class TFastReplaceTextOperation : public TSubOperation {
public:
    TFastReplaceTextOperation(TDoc& Owner, int32_t ParIndex, int32_t Offset, const AnsiString& NewText)
        : TSubOperation(Owner), Par(ParIndex), Offset(Offset), Text(NewText) {}
    int32_t Par, Offset;
    AnsiString Text;
    void Swap() override;
};

// Exchanges one control code (2, 4, 6, 7, 8) at an offset. The code replaced
// gets back its own content item when taken back (a row end keeps its row).
class TFastReplaceTextOperation2 : public TSubOperation {
public:
    TFastReplaceTextOperation2(TDoc& Owner, int32_t ParIndex, int32_t Offset, uint8_t NewCode)
        : TSubOperation(Owner), Par(ParIndex), Offset(Offset), Code(NewCode) {}
    int32_t Par, Offset;
    uint8_t Code;
    void Swap() override;

private:
    bool HasItem = false;   // Item holds the item that goes with Code
    uint8_t Item[5] = {};
};

class TSortParsOperation : public TSubOperation {
public:
    TSortParsOperation(TDoc& Owner, int32_t First, int32_t Last, bool Descending)
        : TSubOperation(Owner), First(First), Last(Last), Descending(Descending) {}
    bool SortedOnce = false;
    std::vector<std::pair<int32_t, int32_t>> Exchanges;
    int32_t First, Last;
    bool Descending;
    void Swap() override;

private:
    void ExchangePars(int32_t A, int32_t B);
};

class TMoveParsOperation : public TSubOperation {
public:
    TMoveParsOperation(TDoc& Owner, int32_t Source, int32_t Count, int32_t Target, bool StoryChange = false,
                       bool FieldMarks = false, uint8_t SourceStory = 0, uint8_t TargetStory = 0)
        : TSubOperation(Owner), Source(Source), Count(Count), Target(Target), StoryChange(StoryChange),
          FieldMarks(FieldMarks), SourceStory(SourceStory), TargetStory(TargetStory) {}
    int32_t Source, Count, Target;
    bool StoryChange, FieldMarks;
    uint8_t SourceStory, TargetStory;
    void Swap() override;
};

// Changes nothing; sets the first page to lay out again (find and replace).
class TNullOperation : public TSubOperation {
public:
    TNullOperation(TDoc& Owner, int32_t PageIndex) : TSubOperation(Owner), Page(PageIndex) {}
    int32_t Page;
    void Swap() override;
};

// Ends typing into every range of a multiple selection when undo or redo passes it.
class TDeactivate_OvertypeMulSelection_Operation : public TSubOperation {
public:
    using TSubOperation::TSubOperation;
    void Swap() override;
};

// The text-stream bytes of a content stream.
void StreamToText(const uint8_t* Content, int32_t Size, TMemory& Text);

// ===========================================================================
// Steps that change formats and document structure rather than text. Each marks
// what must be laid out again and sets the stale switches its change calls for.

// Attribute values of paragraphs. The held stream is, per paragraph, its index
// (32-bit), the number of entries (8-bit) and per entry the attribute (8-bit) and
// a value (32-bit); each Swap exchanges the values with the paragraphs'.
class TFormatParsOperation : public TSubOperation {
public:
    explicit TFormatParsOperation(TDoc& Owner) : TSubOperation(Owner) {}
    TMemory Changes;
    // Appends one paragraph's entries to the held stream (at most 255).
    void AddPar(int32_t ParIndex, const std::vector<std::pair<uint8_t, int32_t>>& Entries);
    void Swap() override;
};

// Performs one step that gives paragraph ParIndex every attribute value of Wanted
// that differs from its own; nothing when none differs.
void RestoreParFormat(TDoc& Doc, int32_t ParIndex, const TParFormat& Wanted);

// Character-format slots over a range. Redo writes the requested slots over the
// range (font items keep their character set); Swap exchanges the range's
// paragraph contents with those held, so undo gives back the exact old items.
class TFormatFontOperation : public TSubOperation {
public:
    TFormatFontOperation(TDoc& Owner, const TDocPos& Start, const TDocPos& End, const TCharFormat& Requested);
    int32_t FirstPar, FirstOffset, LastPar, EndOffset;
    TCharFormat Requested;    // UnsetInt32 = slot untouched
    TCharFormat WorkFormat;   // the requested slots' values in force at the end before the change
    // One saved content per paragraph of the range, from FirstPar on.
    std::vector<std::string> HeldContents;
    void Redo() override;
    void Swap() override;

private:
    bool FDone = false;
    void MarkRange();
    void ApplyToPart(TPar& P, int32_t From, int32_t To);
};

// The document's default tab width and a tab-set change of paragraphs.
class TFormatTabsOperation : public TSubOperation {
public:
    TFormatTabsOperation(TDoc& Owner, int32_t DefaultTab, int32_t TabSet, const TCompoundFragment* Target);
    ~TFormatTabsOperation() override;
    int32_t DefaultTab;
    int32_t TabSet;   // 16-bit tab-set index, UnsetInt32 = no tab-set change
    TPooledFragment Target;
    std::unique_ptr<TOperation> Nested;
    bool DoneOnce = false;
    void Swap() override;
};

// What a change of the style sheet asks for.
class TFormatStyleListInfo {
public:
    TFormatStyleListInfo();
    ~TFormatStyleListInfo();
    std::unique_ptr<TStyleList> NewStyles;
    std::vector<int32_t> DeletedStyles;
    std::vector<int32_t> ChangedStyles;
    int32_t ApplyStyleIndex = -1;
    bool ApplyFlag = false;
    bool KeepDirectFormatting = false;
    std::vector<TAutoList*> ListOfLists;
};

// The style routines the style-sheet step calls; the style unit installs them.
// Without them, paragraphs whose style moved get the new index only.
struct TStyleRoutines {
    // Gives the paragraphs of Range the style, with the given overrides (unset where
    // the style's own values apply).
    void (*ApplyStyle)(TDoc& Doc, const TDocRange& Range, int32_t StyleIndex, const TParFormat& ParOverrides,
                       const TCharFormat& CharOverrides) = nullptr;
    void (*UpdateStyleFromSelection)(TDoc& Doc, int32_t StyleIndex) = nullptr;
    // Takes paragraphs First..Last out of their list.
    void (*RemoveList)(TDoc& Doc, int32_t First, int32_t Last) = nullptr;
};
void SetStyleRoutines(const TStyleRoutines& Routines);
const TStyleRoutines& StyleRoutines();

class TFormatStyleListOperation : public TSubOperation {
public:
    TFormatStyleListOperation(TDoc& Owner, std::unique_ptr<TFormatStyleListInfo> Info);
    ~TFormatStyleListOperation() override;
    std::unique_ptr<TFormatStyleListInfo> Info;
    std::unique_ptr<TOperation> Nested;
    bool DoneOnce = false;
    void Redo() override;
    void Swap() override;

private:
    void ExchangeLists();
    void RemapParagraphs(const TStyleList& OldList);
};

// The character format of one list level's number.
class TFormatListLevelOperation : public TSubOperation {
public:
    TFormatListLevelOperation(TDoc& Owner, TAutoList* List, int32_t Level, const TCharFormat& Format)
        : TSubOperation(Owner), List(List), Level(Level), Format(Format) {}
    TAutoList* List;
    int32_t Level;
    TCharFormat Format;
    void Swap() override;
};

// A whole list definition.
class TFormatAutoListOperation : public TSubOperation {
public:
    TFormatAutoListOperation(TDoc& Owner, TAutoList* List, const TAutoList& Definition);
    ~TFormatAutoListOperation() override;
    TAutoList* List;
    std::unique_ptr<TAutoList> Held;
    void Swap() override;
};

class TChangeDocPropsOperation : public TSubOperation {
public:
    TChangeDocPropsOperation(TDoc& Owner, const TDocProps& Props);
    ~TChangeDocPropsOperation() override;
    std::unique_ptr<TDocProps> Props;
    void Swap() override;
};

// Page parameters of the sections of a paragraph range. Modes: 0 left, 1 right,
// 2 top, 3 bottom margin, 4 header, 5 footer distance, 6 orientation, 7 all.
class TChangePageParamsOperation : public TSubOperation {
public:
    TChangePageParamsOperation(TDoc& Owner, uint8_t Mode, int32_t FirstPar, int32_t LastPar,
                               std::vector<TPageParams> Params)
        : TSubOperation(Owner), Mode(Mode), FirstPar(FirstPar), LastPar(LastPar), Params(std::move(Params)) {}
    uint8_t Mode;
    int32_t FirstPar, LastPar;
    std::vector<TPageParams> Params;   // one per section of the range, in order
    void Swap() override;

private:
    // Mode 7 sets mirrored margins and facing pages in every section: what each
    // section held, for taking it back (also those outside the range).
    struct TWholeDocument {
        const TSection* Section;
        uint8_t MirrorMargins, FacingPages;
    };
    std::vector<TWholeDocument> Whole;
};

class TChangeDefLangOperation : public TSubOperation {
public:
    TChangeDefLangOperation(TDoc& Owner, int32_t Language) : TSubOperation(Owner), Language(Language) {}
    int32_t Language;
    void Swap() override;
};

// Section formats of the sections of a paragraph range: whole, or (PageNumbersOnly)
// only the page-number style and start.
class TFormatSectOperation : public TSubOperation {
public:
    struct TBlock {
        TSectionFormat Format;
        int32_t PageNumberStyle = 0;
        int32_t PageNumberStart = 0;
    };
    TFormatSectOperation(TDoc& Owner, int32_t FirstPar, int32_t LastPar, bool PageNumbersOnly, std::vector<TBlock> Blocks)
        : TSubOperation(Owner), FirstPar(FirstPar), LastPar(LastPar), PageNumbersOnly(PageNumbersOnly),
          Blocks(std::move(Blocks)) {}
    int32_t FirstPar, LastPar;
    bool PageNumbersOnly;
    std::vector<TBlock> Blocks;
    void Swap() override;
};

class TExchangeSectFormattingOperation : public TSubOperation {
public:
    TExchangeSectFormattingOperation(TDoc& Owner, TSection* A, TSection* B) : TSubOperation(Owner), A(A), B(B) {}
    TSection* A;
    TSection* B;
    void Swap() override;
};

// Everything a section carries besides its range, as one record.
struct TSectionSettings {
    TSectionFormat SectFormat{};
    TPageParams PageParams{};
    std::array<TField*, HeaderFooterSlotCount> HeaderFooters{};
    int32_t PageNumberStyle = 0;
    int32_t PageNumberStart = 0;
    TNoteSettings FootnoteSettings{};
    TNoteSettings EndnoteSettings{};
    void Take(const TSection& S);
    void Give(TSection& S) const;
};

class TAssignSectOperation : public TSubOperation {
public:
    TAssignSectOperation(TDoc& Owner, TSection* Target, TSection* Source)
        : TSubOperation(Owner), Target(Target), Source(Source) {}
    TSection* Target;
    TSection* Source;
    TSectionSettings Saved;
    void Redo() override;
    void Swap() override;

private:
    void MarkLayout();
};

class TChangeSectHeadersOperation : public TSubOperation {
public:
    TChangeSectHeadersOperation(TDoc& Owner, TSection* Section, const std::array<TField*, HeaderFooterSlotCount>& Slots)
        : TSubOperation(Owner), Section(Section), Slots(Slots) {}
    TSection* Section;
    std::array<TField*, HeaderFooterSlotCount> Slots;
    void Swap() override;
};

class TChangeSectBreakOperation : public TSubOperation {
public:
    TChangeSectBreakOperation(TDoc& Owner, int32_t ParIndex, uint8_t Kind)
        : TSubOperation(Owner), ParIndex(ParIndex), Kind(Kind) {}
    int32_t ParIndex;   // the paragraph that holds the break
    uint8_t Kind;
    void Swap() override;
};

class TFormatNotesOperation : public TSubOperation {
public:
    TFormatNotesOperation(TDoc& Owner, int32_t FirstPar, int32_t LastPar, std::vector<TNoteSettings> Footnotes,
                          std::vector<TNoteSettings> Endnotes, const TCharFormat& FootnoteRef,
                          const TCharFormat& EndnoteRef)
        : TSubOperation(Owner), FirstPar(FirstPar), LastPar(LastPar), Footnotes(std::move(Footnotes)),
          Endnotes(std::move(Endnotes)), FootnoteRef(FootnoteRef), EndnoteRef(EndnoteRef) {}
    int32_t FirstPar, LastPar;
    std::vector<TNoteSettings> Footnotes;   // per section of the range
    std::vector<TNoteSettings> Endnotes;
    TCharFormat FootnoteRef;
    TCharFormat EndnoteRef;
    bool Changed = false;
    void Swap() override;
};

class TConvertNotesOperation : public TSubOperation {
public:
    TConvertNotesOperation(TDoc& Owner, std::vector<TField*> Notes) : TSubOperation(Owner), Notes(std::move(Notes)) {}
    std::vector<TField*> Notes;
    void Swap() override;
};

class TNoteSeparatorOperation : public TSubOperation {
public:
    TNoteSeparatorOperation(TDoc& Owner, uint8_t Separator) : TSubOperation(Owner), Separator(Separator) {}
    uint8_t Separator;
    void Swap() override;
};

// Automatic hyphenation on or off, the hyphenation zone and the limit of
// consecutive hyphenated lines.
// Lists a paste or drop brought into the document's list table, recorded after
// they moved in: undo takes them out (holding them), redo puts them back at the end.
class TImportListsOperation : public TSubOperation {
public:
    TImportListsOperation(TDoc& Owner, std::vector<TAutoList*> Lists);
    ~TImportListsOperation() override;
    std::vector<TAutoList*> Lists;
    std::vector<std::unique_ptr<TAutoList>> Held;   // while undone
    void Swap() override;
};

// Shapes that came into the document with pasted or inserted content: undone,
// they leave the document's shape list (held here), redone they come back.
class TImportShapesOperation : public TSubOperation {
public:
    TImportShapesOperation(TDoc& Owner, std::vector<TShape*> Shapes);
    ~TImportShapesOperation() override;
    std::vector<TShape*> Shapes;
    std::vector<std::unique_ptr<TShape>> Held;   // while undone
    void Swap() override;
};

// The hyphenation values: automatic hyphenation (low byte) and capitals (next
// byte) in the first, the zone and the limit.
class TChangeHyphOptionsOperation : public TSubOperation {
public:
    TChangeHyphOptionsOperation(TDoc& Owner, int32_t Auto, int32_t Zone, int32_t Limit)
        : TSubOperation(Owner), Values{Auto, Zone, Limit} {}
    std::array<int32_t, 3> Values;
    void Swap() override;
};

// Takes a field's marks out of the document or puts them back, each at its rank
// among the other field marks at its offset.
class TInsDelFieldOperation : public TSubOperation {
public:
    enum : uint8_t { MarksOut = 0, MarksIn = 1 };
    enum : uint8_t { fmStart = 1, fmEnd = 2, fmBoth = 3 };
    enum : uint8_t { foNotOwner = 1, foAnchoredObject = 2 };
    static constexpr int32_t AfterAllMarks = 0x7FFFFFFF;

    explicit TInsDelFieldOperation(TDoc& Owner);
    ~TInsDelFieldOperation() override;
    // A step that removes the marks of a field that is in the document.
    static std::unique_ptr<TInsDelFieldOperation> Removal(TDoc& Doc, TField* Field, uint8_t Marks = fmBoth,
                                                          uint8_t Options = 0);
    // A step that puts a new field's marks at Start and End (after all other marks
    // there); the step owns the field until it is in the document.
    static std::unique_ptr<TInsDelFieldOperation> Insertion(TDoc& Doc, std::unique_ptr<TField> Field,
                                                            const TDocPos& Start, const TDocPos& End,
                                                            uint8_t Options = 0);

    uint8_t State = MarksIn;
    uint8_t Marks = fmBoth;
    uint8_t Options = 0;
    TField* Field = nullptr;
    int32_t StartPar = 0, StartOffset = 0, StartRank = AfterAllMarks;
    int32_t EndPar = 0, EndOffset = 0, EndRank = AfterAllMarks;
    void Swap() override;

private:
    std::unique_ptr<TField> FHeld;   // the field while its marks are out and the step owns it
    // The field marks that stood with each mark when it was taken out, in their
    // order (code and value of each; empty when it stood alone). Taking a mark out
    // can let the paragraph's order move the others (a field's end in front of a
    // note's end once the bookmark between them is gone): putting it back sets
    // them as they stood.
    std::string FStartRun, FEndRun;
    int32_t TakeMark(int32_t ParIndex, int32_t Offset, uint8_t Code, std::string& Run);
    void PutMark(int32_t ParIndex, int32_t Offset, int32_t Rank, uint8_t Code, const std::string& Run);
};

class TEditFieldOperation : public TSubOperation {
public:
    TEditFieldOperation(TDoc& Owner, TField* Field, const WideString& Code)
        : TSubOperation(Owner), Field(Field), Code(Code) {}
    TField* Field;
    WideString Code;
    void Swap() override;
};

class TChangeFieldPropsOperation : public TSubOperation {
public:
    TChangeFieldPropsOperation(TDoc& Owner, TField* Field, uint8_t Type, const WideString& Code)
        : TSubOperation(Owner), Field(Field), Type(Type), Code(Code) {}
    TField* Field;
    uint8_t Type;
    WideString Code;
    void Swap() override;
};

// A table row's data as 32-bit words: left edge, relative width, the cell count,
// then per cell its right edge and its merge marks (first merged | merged << 8).
std::vector<int32_t> RowDataWords(const TTableRow& Row);
void SetRowDataWords(TTableRow& Row, const std::vector<int32_t>& Words);

// A change to table rows, as the table commands hand it over: the rows with
// their whole row formats (RowFormatWords) before the change.
struct TRowChangeRecord {
    std::vector<TTableRow*> Rows;
    std::vector<std::vector<int32_t>> DataBefore;   // RowFormatWords of each row before the change
    int32_t FirstPar = 0;
    TPoint ScrollBefore{};
    TPoint ScrollAfter{};
    TDocPos ScrollPos;
    // Takes the rows' formats as they are now, before the change.
    void Capture(const std::vector<TTableRow*>& Rows);
    // Adds one row as it is now (once; nullptr is ignored).
    void Add(TTableRow* Row);
};

class TFormatRowsOperation : public TSubOperation {
public:
    // Built after the rows were changed: keeps only the words of the row formats
    // that differ; the formats before the change are not kept.
    TFormatRowsOperation(TDoc& Owner, const TRowChangeRecord& Record);
    std::vector<TTableRow*> Rows;
    int32_t FirstPar = 0;
    TPoint ScrollBefore{};
    TPoint ScrollAfter{};
    TDocPos ScrollPos;
    // From the last listed row to the first: per changed row its (value, word
    // position) pairs, from the last word to the first, then (pair count, row index).
    std::vector<int32_t> Differences;
    void Swap() override;
    // Redo and undo differ only in the scroll point they leave.
    void Redo() override;

private:
    void Exchange(bool Undoing);
};

} // namespace qv
