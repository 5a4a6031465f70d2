#pragma once
// The undo steps that change text and the paragraph list. TInsDelOperation is the
// one door through which paragraph content is inserted and removed: it swaps a run
// of content between the document and itself, so an insertion, its undo and its
// redo are the same code. The other steps replace characters in place, sort and
// move paragraphs, or only leave marks for the view.
#include "document/DocPos.h"
#include "document/Forward.h"
#include "document/ObjectRefs.h"
#include "document/Operations.h"
#include "foundation/Memory.h"

#include <cstdint>
#include <memory>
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
    int32_t SkipKeptMarks(const class TPar& Par, int32_t Index, bool Collect);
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

// Exchanges one control code (2, 4, 6, 7, 8) at an offset.
class TFastReplaceTextOperation2 : public TSubOperation {
public:
    TFastReplaceTextOperation2(TDoc& Owner, int32_t ParIndex, int32_t Offset, uint8_t NewCode)
        : TSubOperation(Owner), Par(ParIndex), Offset(Offset), Code(NewCode) {}
    int32_t Par, Offset;
    uint8_t Code;
    void Swap() override;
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

} // namespace qv
