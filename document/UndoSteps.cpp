/*
 * Carries out the reversible steps that document edits are made of. As a rule a step holds one
 * side of a change and exchanges it with the document, so running it again takes the change back;
 * steps that must work something out do so on their first run and replay the result afterwards.
 * Text steps move bytes between paragraph content and a held stream, and the objects named there
 * change owner along with them. Places are held as paragraph and offset, so steps have to be taken
 * back in the reverse order of their running. Switches then mark derived data that no longer
 * holds.
 */
#include "document/UndoSteps.h"

#include "document/ContentStream.h"
#include "document/Doc.h"
#include "document/Fields.h"
#include "document/Line.h"
#include "document/Lists.h"
#include "document/TabManager.h"
#include "document/Par.h"
#include "document/ParWatch.h"
#include "document/PostEdit.h"
#include "document/Sections.h"
#include "document/Shape.h"
#include "document/Styles.h"
#include "document/TableRow.h"
#include "foundation/FontManager.h"
#include "platform/Exception.h"

#include <algorithm>
#include <tuple>
#include <cassert>
#include <cstring>

namespace qv {

// ---------------------------------------------------------------------------
// Content helpers. Every scan here runs over a paragraph's own (checked) content.

namespace {

// Content index just after the character at Offset - 1 (0 for offset 0): the
// start of the zero-width items that stand in front of the character at Offset.
int32_t StepIndexAfterChar(const TPar& P, int32_t Offset) {
    if (Offset <= 0) return 0;
    // Content is text bytes mixed with six-byte items: a zero byte, a code and a four-byte value.
    // Items with a position code count as one character, the others take no position.
    const uint8_t* D = P.Content.Data;
    const int32_t Size = P.Content.Size;
    int32_t Position = 0;
    for (int32_t I = 0; I < Size;) {
        if (D[I] != 0) {
            const int32_t Run = FindZeroByte(D + I, Size - I);
            // With the content "ab", a format item and "c", offset 2 gives index 2, in front of
            // the item, and offset 3 gives 9, after the c.
            if (Position + Run >= Offset) return I + (Offset - Position);
            Position += Run;
            I += Run;
            continue;
        }
        if (ItemCutShort(Size - I)) break;
        I += ContentItemSize;
        if (IsPositionCode(D[I - ContentItemSize + 1]) && ++Position == Offset) return I;
    }
    return Size;
}

// From Index on, past the field-mark items (IsMark) or the format items.
int32_t StepSkipItems(const TPar& P, int32_t Index, bool Marks) {
    const uint8_t* D = P.Content.Data;
    // Stops at the first item of the other sort, so callers ask for the marks first and then for
    // the format items behind them.
    while (Index + ContentItemSize <= P.Content.Size && D[Index] == 0 &&
           (Marks ? IsFieldMarkCode(D[Index + 1]) : IsCharFormatCode(D[Index + 1])))
        Index += ContentItemSize;
    return Index;
}

void StepApplyFormatItems(const uint8_t* D, int32_t From, int32_t To, TCharFormat& Format) {
    for (int32_t I = From; I < To;) {
        if (D[I] != 0) {
            I += FindZeroByte(D + I, To - I);
            continue;
        }
        if (ItemCutShort(To - I)) break;
        if (IsCharFormatCode(D[I + 1])) Format[D[I + 1]] = ItemValueAt(D + I);
        I += ContentItemSize;
    }
}

TCharFormat StepFormatAt(const TPar& P, int32_t Index) {
    // The items of a paragraph count from the default format, not from the paragraph before, so
    // everything in front of Index laid over the default is the format there.
    TCharFormat F = DefaultCharFormat;
    StepApplyFormatItems(P.Content.Data, 0, Index, F);
    return F;
}

// Items that turn format From into format To, in slot order.
void StepAppendFormatChange(TMemory& Out, const TCharFormat& From, const TCharFormat& To) {
    // Equal slots give no item, so two equal formats append nothing.
    for (int S = 0; S < CharFormatSlotCount; ++S)
        if (From[S] != To[S]) AppendContentItem(Out, uint8_t(S), To[S]);
}

void StepReplaceBytes(TMemory& M, int32_t From, int32_t To, const TMemory& With) {
    if (To > From) M.Delete(From, To - From);
    if (With.Size > 0) M.Insert(With.Data, From, With.Size);
}

// Calls Visit(code, value) for every item of a multi-paragraph stream.
template <class F>
void StepForEachStreamItem(const uint8_t* D, int32_t Size, F Visit) {
    for (int32_t I = 0; I < Size;) {
        if (D[I] == 0) {
            if (Size - I < ContentItemSize) return;
            Visit(D[I + 1], ItemValueAt(D + I));
            I += ContentItemSize;
        } else if (D[I] == StreamParEnd) {
            ++I;
            // The format record is skipped whole: its bytes may be zero and would otherwise be
            // read as items.
            if (I < Size && D[I] == StreamParFormat) I += 1 + ParFormatSize;
        } else {
            ++I;
        }
    }
}

// Takes an object out of a document list without destroying it and hands its ownership over as the
// common base. The pointer is compared, not followed, and one that is not in the list gives null.
template <class T>
std::unique_ptr<TReferenced> StepTakeOwned(std::vector<std::unique_ptr<T>>& From, const TReferenced* Object) {
    for (auto It = From.begin(); It != From.end(); ++It)
        if (It->get() == Object) {
            std::unique_ptr<TReferenced> Taken(It->release());
            From.erase(It);
            return Taken;
        }
    return nullptr;
}

void StepMarkAfterContentChange(TDoc& Doc, int32_t ParIndex) {
    if (TPar* P = Doc.Par(ParIndex)) {
        P->ContentChanged();
        // Lines placed on a page stay (marked stale) until the layout has seen them:
        // they tell it on which page the change starts, and a paragraph that keeps
        // its line heights keeps its pages.
        if (!P->Lines.empty() && P->Lines.front()->Box) return;
        for (TLine* L : P->Lines) ReleaseLine(L);
        P->Lines.clear();
    }
}

// Past the field marks standing right after the removed content that belong to
// it: end marks of fields that start inside it, and whole empty fields (a field
// inserted without text is taken out the same way). A field taken out goes whole.
int32_t StepTakeClosingMarks(const TPar& P, int32_t To, const std::vector<const uint8_t*>& Removed,
                             const std::vector<int32_t>& RemovedSizes, const std::vector<int32_t>* EmptyOnlyOf = nullptr) {
    std::vector<int32_t> Started;
    for (size_t K = 0; K < Removed.size(); ++K)
        StepForEachStreamItem(Removed[K], std::max(0, RemovedSizes[K]), [&Started](uint8_t Code, int32_t Value) {
            if (Code == icFieldStart) Started.push_back(Value);
        });
    const uint8_t* D = P.Content.Data;
    // A field is empty when its end stands in the same unbroken run of marks as its start.
    auto EndFollows = [&](int32_t From, int32_t Value) {
        for (int32_t I = From; I + ContentItemSize <= P.Content.Size && D[I] == 0 && IsFieldMarkCode(D[I + 1]);
             I += ContentItemSize)
            if (D[I + 1] == icFieldEnd && ItemValueAt(D + I) == Value) return true;
        return false;
    };
    while (To + ContentItemSize <= P.Content.Size && D[To] == 0 && IsFieldMarkCode(D[To + 1])) {
        const int32_t Value = ItemValueAt(D + To);
        // Suppose the removed text starts field 7 and the marks end 7, start 9, end 9 follow. End
        // 7 goes along; start 9 goes because its end follows, which puts 9 on the list so that its
        // end goes in the next round. With an EmptyOnlyOf that lacks 9, the walk stops after end
        // 7.
        const bool Closing = D[To + 1] == icFieldEnd && std::find(Started.begin(), Started.end(), Value) != Started.end();
        const bool Empty = D[To + 1] == icFieldStart && EndFollows(To + ContentItemSize, Value) &&
                           (!EmptyOnlyOf || std::find(EmptyOnlyOf->begin(), EmptyOnlyOf->end(), Value) != EmptyOnlyOf->end());
        if (!Closing && !Empty) break;
        if (Empty) Started.push_back(Value);
        To += ContentItemSize;
    }
    return To;
}

// Content that opens with a note reference (after any format items, a pasted
// clip's). A note reference opens outside every other field (normalising moves
// its start there): it goes in before the fields that start where it goes in,
// not inside them, or the two fields would cross, and taking the insertion back
// would take those fields' starts along.
bool StepStreamOpensNote(const uint8_t* Data, int32_t Size) {
    for (int32_t I = 0; I + ContentItemSize <= Size && Data[I] == 0; I += ContentItemSize) {
        const uint8_t Code = Data[I + 1];
        if (Code == icFieldStart) {
            const TField* F = FieldOfRef(ItemValueAt(Data + I));
            return F && F->Kind == fkNoteRef;
        }
        if (Code > icLastCharFormat) break;
    }
    return false;
}

// The new paragraph belongs to the caller and has no proper index until it stands in the document
// and ReindexParsFrom has run.
std::unique_ptr<TPar> StepNewPar(TDoc& Doc, const uint8_t* Data, int32_t Size, const TParFormat& Format) {
    auto P = std::make_unique<TPar>(&Doc);
    P->ParFormat = Format;
    P->Content.Assign(Data, Size);
    P->ContentChanged();
    return P;
}

} // namespace

// Writes one byte for each position of a single paragraph's content, so the size of Text is the
// number of offsets the content takes. The insertions use it to find where they end. Paragraph
// ends with their formats are not told apart here, so a stream of several paragraphs has to be
// split first.
void StreamToText(const uint8_t* Content, int32_t Size, TMemory& Text) {
    for (int32_t I = 0; I < Size;) {
        if (Content[I] != 0) {
            const int32_t Run = FindZeroByte(Content + I, Size - I);
            Text.Append(Content + I, Run);
            I += Run;
            continue;
        }
        if (Size - I < ContentItemSize) break;
        const uint8_t Code = Content[I + 1];
        if (IsPositionCode(Code)) Text.AppendByte(TextCodeOfItem(Code, ItemValueAt(Content + I)));
        I += ContentItemSize;
    }
}

// ---------------------------------------------------------------------------
// TInsDelOperation

std::unique_ptr<TInsDelOperation> TInsDelOperation::Insertion(TDoc& Doc, const TDocPos& At, const uint8_t* Content,
                                                              int32_t Size, int32_t ParBreaks, bool OwnsObjects) {
    auto Step = std::make_unique<TInsDelOperation>(Doc);
    Step->State = HoldsContent;
    Step->StartPar = Step->EndPar = At.Par;
    Step->StartOffset = Step->EndOffset = At.Offset;
    Step->ParBreaks = ParBreaks;
    // An insertion at the paragraph count appends behind the last paragraph and belongs to that
    // one's story.
    Step->Story = uint8_t(Doc.StoryOfPar(std::min(At.Par, Doc.ParCount() - 1)));
    Step->OwnsObjects = OwnsObjects;
    Step->Stream.Assign(Content, Size);
    return Step;
}

std::unique_ptr<TInsDelOperation> TInsDelOperation::Removal(TDoc& Doc, const TDocPos& Start, const TDocPos& End,
                                                            bool OwnsObjects) {
    auto Step = std::make_unique<TInsDelOperation>(Doc);
    // The content stays in the document until the step runs; Remove then fills Stream with it.
    Step->State = ContentInDocument;
    Step->StartPar = Start.Par;
    Step->StartOffset = Start.Offset;
    Step->EndPar = End.Par;
    Step->EndOffset = End.Offset;
    Step->ParBreaks = End.Par - Start.Par;
    Step->Story = uint8_t(Doc.StoryOfPar(Start.Par));
    Step->OwnsObjects = OwnsObjects;
    return Step;
}

TInsDelOperation::~TInsDelOperation() {
    if (!OwnsObjects || State != HoldsContent) return;
    // Shapes of the held content still belong to the document's list, marked deleted.
    StepForEachStreamItem(Stream.Data, Stream.Size, [this](uint8_t Code, int32_t Value) {
        if (Code == icShape) {
            // Deleted is checked because a shape whose mark was taken off is in use again.
            TShape* Shape = RefTarget<TShape>(Value);
            if (Shape && Shape->Deleted) Doc->RemoveShape(Shape);
        }
    });
    // Held sections, rows and fields go with FHeldObjects.
}

TDocPos TInsDelOperation::EndPosition() {
    TDocPos Pos;
    if (State == HoldsContent) {
        MakePos(StartPar, StartOffset, Pos);
        return Pos;
    }
    MakePos(EndPar, EndOffset, Pos);
    // An end inside a collapsed stretch is shown in front of the mark of the paragraph before it:
    // with paragraphs 8 to 12 collapsed, an end in 9 becomes the end of 7.
    int32_t First = -1, Last = -1;
    if (EndPar < Doc->ParCount()) Doc->FindCollapsedRange(EndPar, First, Last);
    if (First > 0 && First >= StartPar) MakePos(First - 1, std::max(0, Doc->ParLength(First - 1) - 1), Pos);
    return Pos;
}

void TInsDelOperation::Swap() {
    // Insert and Remove set the stale switches and change the lists, so what held before is noted
    // here and compared further down.
    const size_t SectionsBefore = Doc->Sections.size();
    const size_t FieldsBefore = Doc->Fields.size();
    const bool IndexWasCurrent = !Doc->Switch(dsFieldIndexStale);
    const bool RangesWereCurrent = !Doc->Switch(dsSectionRangesStale);
    // Stream holds the content before an insertion and after a removal.
    bool MovedMarks = false, MovedBreaks = false;
    auto NoteMoved = [&](uint8_t Code, int32_t) {
        MovedMarks |= IsFieldMarkCode(Code);
        MovedBreaks |= Code == icSectionBreak;
    };
    // The moved content is in Stream on one side of the exchange only: for an insertion this pass
    // sees it, for a removal the one after the change does.
    StepForEachStreamItem(Stream.Data, Stream.Size, NoteMoved);
    const bool Removing = State == ContentInDocument;
    const TDocRange Before{{StartPar, StartOffset, 0, 0}, {EndPar, EndOffset, 0, 0}};
    if (RecordsEditPosition) Doc->ForgetEditLocation(Removing ? Before.End : Before.Start);
    if (Removing) Remove();
    else Insert();
    StepForEachStreamItem(Stream.Data, Stream.Size, NoteMoved);
    if (Story == stMain && Doc->Sections.size() != SectionsBefore) {
        // Page sizes may have changed with the sections: the zoom is fitted again.
        TStateSwitchGuard NoCaret(*Doc, dsCaretUpdates, false);
        TStateSwitchGuard NoRepaint(*Doc, dsNoRepaint, true);
        TStateSwitchGuard NotReady(*Doc, dsViewNotReady, true);
        Doc->SetZoomMode(Doc->FitMode);
    }
    // State alternates between 0 and 1, so the next run goes the other way. It changes before the
    // calls below, because EndPosition gives the start of the range while the content is held and
    // its end once it is in the document.
    State = uint8_t(1 - State);
    FSwappedOnce = true;
    // The ring of recent edit locations moves with the text.
    if (Removing) Doc->AdjustEditLocations(Before, TDocRange{Before.Start, Before.Start});
    else Doc->AdjustEditLocations(TDocRange{Before.Start, Before.Start}, TDocRange{Before.Start, EndPosition()});
    // An edit inside one paragraph that moved no field marks leaves the other
    // fields where they were: only this paragraph's marks need their offsets.
    if (IndexWasCurrent && ParBreaks == 0 && !MovedMarks && Doc->Fields.size() == FieldsBefore) {
        Doc->RebuildFieldIndexForPar(StartPar);
        Doc->SetSwitch(dsFieldIndexStale, false);
    } else {
        Doc->SetSwitch(dsFieldIndexStale, true);
    }
    // UnregisterObjects marks the ranges stale even when no section was touched. With no paragraph
    // and no section break moved they still hold, so the mark is taken back.
    if (RangesWereCurrent && ParBreaks == 0 && !MovedBreaks) Doc->SetSwitch(dsSectionRangesStale, false);
    Doc->RestartSpellScan();
    Doc->ClearTableCache();
    if (RecordsEditPosition) Doc->RecordEditLocation(EndPosition());
}

void TInsDelOperation::ValidateHeldStream() const {
    std::string Error;
    // A stream without paragraph ends must be well-formed content that can stand inside a
    // paragraph.
    if (ParBreaks == 0) {
        if (!ValidateContent(Stream.Data, Stream.Size, TContentShape::Piece, &Error))
            throw Exception("Content to insert is damaged: " + Error + ".");
        return;
    }
    // Paragraphs that go back at the end of the list may close with the text's
    // last paragraph as an opened document keeps it: without its mark.
    const auto Pieces = SplitParStream(Stream.Data, Stream.Size, StartPar >= Doc->ParCount());
    const auto Ends = std::count_if(Pieces.begin(), Pieces.end(), [](const auto& P) { return P.EndsParagraph; });
    // The paragraph and story counts are moved by ParBreaks alone, so the stream must hold exactly
    // that many ends.
    if (Ends != ParBreaks)
        throw Exception("Content to insert holds " + std::to_string(Ends) + " paragraph ends, not " +
                        std::to_string(ParBreaks) + ".");
}

void TInsDelOperation::NoteInsertedMarks() {
    // Remembers which fields started in the inserted content. Taking the insertion back then
    // removes empty fields behind the text only if they came with it, not ones that stood there
    // before.
    FInsertedMarks.clear();
    StepForEachStreamItem(Stream.Data, Stream.Size, [this](uint8_t Code, int32_t Value) {
        if (Code == icFieldStart) FInsertedMarks.push_back(Value);
    });
    FInsertedLast = true;
}

// Finds the place among the field marks at an offset. The first insertion (Collect) walks past
// them and notes which it passed; later runs pass just those, so undo and redo cut at the same
// place.
int32_t TInsDelOperation::SkipKeptMarks(const TPar& P, int32_t Index, bool Collect, bool EndsOnly) {
    const uint8_t* D = P.Content.Data;
    if (Collect) {
        KeptFieldMarks = std::make_unique<std::vector<TField*>>();
        auto StartsKind = [&](int32_t At, auto Test) {
            if (D[At + 1] != icFieldStart) return false;
            const TField* F = FieldOfRef(ItemValueAt(D + At));
            return F && Test(*F);
        };
        // Another note reference starting here counts too: references never nest.
        auto StartsOtherField = [](const TField& F) { return !IsNoteKind(F.Kind) || F.Kind == fkNoteRef; };
        // A note reference holds its mark alone: what goes in where one starts goes
        // in before it (inside, the reference ran over the new text, and the notes
        // of the lines it reached were laid out with them). So does a note's own
        // number mark at the start of its text: inside it, text typed before the
        // number took the notes' mark format with the number, and the files'
        // note reference style, and came back raised.
        auto StartsNoteMark = [](const TField& F) { return F.Kind == fkNoteRef || F.Kind == fkNoteNumber; };
        // With the end of an ordinary field A and the start of an ordinary field B at the place,
        // plain text goes in behind both: outside A, inside B. Content that opens with a note
        // reference stops in front of B's start.
        while (Index + ContentItemSize <= P.Content.Size && D[Index] == 0 && IsFieldMarkCode(D[Index + 1]) &&
               !StartsKind(Index, StartsNoteMark) && !(EndsOnly && StartsKind(Index, StartsOtherField))) {
            KeptFieldMarks->push_back(FieldOfRef(ItemValueAt(D + Index)));
            Index += ContentItemSize;
        }
        return Index;
    }
    // A step that began as a removal has noted nothing, and its content goes back in front of the
    // marks, where it was taken from.
    if (!KeptFieldMarks) return Index;
    while (Index + ContentItemSize <= P.Content.Size && D[Index] == 0 && IsFieldMarkCode(D[Index + 1])) {
        const TField* F = FieldOfRef(ItemValueAt(D + Index));
        if (std::find(KeptFieldMarks->begin(), KeptFieldMarks->end(), F) == KeptFieldMarks->end()) break;
        Index += ContentItemSize;
    }
    return Index;
}

// ---- Registering the objects named by the content ----------------------------

void TInsDelOperation::RegisterObjects(const uint8_t* Data, int32_t Size) {
    // Gives the objects named by returning content back to the document. An object the step does
    // not hold is left where it is, apart from a shape, whose deleted mark is cleared.
    if (!OwnsObjects) return;
    bool SectionsBack = false, FlowsAround = false;
    StepForEachStreamItem(Data, Size, [&](uint8_t Code, int32_t Value) {
        auto Held = std::find_if(FHeldObjects.begin(), FHeldObjects.end(),
                                 [Value](const auto& O) { return O && O->Ref() == Value; });
        std::unique_ptr<TReferenced> Object;
        // Moving out leaves an empty slot, which is swept up after the walk; an object of another
        // kind than the item's is put back into it.
        if (Held != FHeldObjects.end()) Object = std::move(*Held);
        switch (Code) {
        case icSectionBreak:
            if (Object && Object->RefKind() == TRefKind::Section) {
                Doc->Sections.insert(Doc->Sections.begin(), std::unique_ptr<TSection>(static_cast<TSection*>(Object.release())));
                SectionsBack = true;
            }
            break;
        case icRowEnd:
            if (Object && Object->RefKind() == TRefKind::TableRow)
                Doc->TableRows.push_back(std::unique_ptr<TTableRow>(static_cast<TTableRow*>(Object.release())));
            break;
        case icShape:
            if (TShape* Shape = RefTarget<TShape>(Value)) Shape->Deleted = false;
            break;
        case icFieldStart:
            if (Object && Object->RefKind() == TRefKind::Field) {
                TField* F = static_cast<TField*>(Object.get());
                if (F->Kind == fkAnchored && F->FieldObject) F->FieldObject->Deleted = false;
                FlowsAround |= F->Kind == fkAnchored || F->Kind == fkDropCap;
                Doc->Fields.push_back(std::unique_ptr<TField>(static_cast<TField*>(Object.release())));
            }
            break;
        default: break;
        }
        if (Object && Held != FHeldObjects.end()) *Held = std::move(Object);   // not of this item's kind
    });
    FHeldObjects.erase(std::remove(FHeldObjects.begin(), FHeldObjects.end(), nullptr), FHeldObjects.end());
    if (SectionsBack) Doc->OrderSections();
    // Text flows around anchored and drop cap fields, so the paragraph where the content starts
    // gets the flag for it.
    if (FlowsAround)
        if (TPar* P = Doc->Par(StartPar)) P->Flags |= pflFlowsAround;
}

void TInsDelOperation::UnregisterObjects(const uint8_t* Data, int32_t Size) {
    if (!OwnsObjects) return;
    // The counterpart of RegisterObjects. Sections, rows and fields leave the document's lists and
    // wait in the step, so references to them in the held bytes stay good; shapes stay listed and
    // are merely marked deleted.
    StepForEachStreamItem(Data, Size, [&](uint8_t Code, int32_t Value) {
        std::unique_ptr<TReferenced> Taken;
        switch (Code) {
        case icSectionBreak: Taken = StepTakeOwned(Doc->Sections, RefTarget<TSection>(Value)); break;
        case icRowEnd: Taken = StepTakeOwned(Doc->TableRows, RefTarget<TTableRow>(Value)); break;
        case icShape:
            if (TShape* Shape = RefTarget<TShape>(Value)) Shape->Deleted = true;
            break;
        case icFieldStart:
            if (TField* F = FieldOfRef(Value)) {
                if (F->Kind == fkAnchored && F->FieldObject) F->FieldObject->Deleted = true;
                Taken = StepTakeOwned(Doc->Fields, F);
            }
            break;
        default: break;
        }
        if (Taken) FHeldObjects.push_back(std::move(Taken));
    });
    Doc->SetSwitch(dsSectionRangesStale, true);
}

// ---- Insertion --------------------------------------------------------------

void TInsDelOperation::Insert() {
    ValidateHeldStream();   // before anything changes: a damaged stream leaves the document alone
    // A stream without paragraph ends stays within one paragraph. A StartPar at the paragraph
    // count means there is no paragraph to split, so whole ones are added behind the last.
    if (ParBreaks == 0) InsertWithinPar();
    else if (StartPar >= Doc->ParCount()) AppendPars();
    else InsertAcrossPars();
}

void TInsDelOperation::InsertWithinPar() {
    TPar* P = Doc->Par(StartPar);
    // The offset must be in front of a character, at the latest in front of the closing mark; text
    // behind the mark would stand outside the paragraph.
    if (!P || StartOffset < 0 || StartOffset >= P->Length())
        throw Exception("Insertion point " + std::to_string(StartPar) + ":" + std::to_string(StartOffset) +
                        " lies outside the paragraphs.");
    P->Normalize();
    // Marks are noted on the very first run; on redo, and when a removal is undone, the place is
    // already settled.
    const bool Fresh = !FSwappedOnce && !KeptFieldMarks;
    const int32_t At =
        SkipKeptMarks(*P, StepIndexAfterChar(*P, StartOffset), Fresh, StepStreamOpensNote(Stream.Data, Stream.Size));
    // From here on the bytes read: marks from At to MarksEnd, format items to FormatsEnd, then the
    // next character. The new content goes in at At, so the format items behind it must be redone
    // to bring the old format back for the following text.
    const int32_t MarksEnd = StepSkipItems(*P, At, true);
    const int32_t FormatsEnd = StepSkipItems(*P, MarksEnd, false);
    TMemory OldTail, NewTail;
    OldTail.Assign(P->Content.Data + MarksEnd, FormatsEnd - MarksEnd);
    if (FTailSaved) {
        // Later runs put back the saved bytes instead of working them out, so undo restores the
        // content as it was.
        NewTail.AssignMemory(FTailFormat);
    } else {
        const TCharFormat Before = StepFormatAt(*P, At);
        // Say the text before is bold, an item turns bold off for the text behind, and the
        // inserted content turns italic on. Last is then bold and italic, Following is neither,
        // and the new items are bold off and italic off; the old item alone would leave the
        // following text italic.
        TCharFormat Following = Before, Last = Before;
        StepApplyFormatItems(OldTail.Data, 0, OldTail.Size, Following);
        StepApplyFormatItems(Stream.Data, 0, Stream.Size, Last);
        StepAppendFormatChange(NewTail, Last, Following);
    }
    RegisterObjects(Stream.Data, Stream.Size);
    // The later bytes change first: inserting at At would shift MarksEnd and FormatsEnd.
    StepReplaceBytes(P->Content, MarksEnd, FormatsEnd, NewTail);
    P->Content.Insert(Stream.Data, At, Stream.Size);
    FTailFormat.AssignMemory(OldTail);
    FTailSaved = true;

    TMemory Inserted;
    StreamToText(Stream.Data, Stream.Size, Inserted);
    EndPar = StartPar;
    // Format items and marks take no position, so a content of two letters and three format items
    // ends two offsets on.
    EndOffset = StartOffset + Inserted.Size;
    NoteInsertedMarks();
    Stream.Clear();
    StepMarkAfterContentChange(*Doc, StartPar);
    Doc->RelayoutPar(StartPar);
    if (P->List() && TextHasLineBreakChar(P->TextBytes().Data, P->Text.Size)) Doc->SetSwitch(dsListNumbersStale, true);
    if (GetParFormatField(P->ParFormat, paOutlineLevel) != 9) Doc->SetSwitch(dsOutlineStale, true);
}

void TInsDelOperation::InsertAcrossPars() {
    // Each piece but a trailing rest closes a paragraph. With two ends and a rest, piece 0
    // completes P, piece 1 becomes a paragraph of its own, and the rest is put in front of what P
    // held behind the insertion point.
    const auto Pieces = SplitParStream(Stream.Data, Stream.Size);
    TPar* P = Doc->Par(StartPar);
    if (!P || StartOffset < 0 || StartOffset >= P->Length())
        throw Exception("Insertion point " + std::to_string(StartPar) + ":" + std::to_string(StartOffset) +
                        " lies outside the paragraphs.");
    Doc->MarkParForRelayout(StartPar);
    P->Normalize();
    const bool Fresh = !FSwappedOnce && !KeptFieldMarks;
    const int32_t At = SkipKeptMarks(*P, StepIndexAfterChar(*P, StartOffset), Fresh,
                                     StepStreamOpensNote(Stream.Data + Pieces[0].Start, Pieces[0].Length));
    const int32_t MarksEnd = StepSkipItems(*P, At, true);
    const int32_t FormatsEnd = StepSkipItems(*P, MarksEnd, false);

    const bool HasRest = !Pieces.back().EndsParagraph;
    const TParStreamPiece* Rest = HasRest ? &Pieces.back() : nullptr;
    TMemory OldTail, NewTail;
    OldTail.Assign(P->Content.Data + MarksEnd, FormatsEnd - MarksEnd);
    if (FTailSaved) {
        NewTail.AssignMemory(FTailFormat);
    } else {
        TCharFormat Following = StepFormatAt(*P, At);
        StepApplyFormatItems(OldTail.Data, 0, OldTail.Size, Following);
        // Here the following text lands in a new paragraph, whose items count from the default
        // format. Enter in bold text therefore gives the tail a bold item, where within one
        // paragraph no item would be needed.
        TCharFormat Last = DefaultCharFormat;
        if (Rest) StepApplyFormatItems(Stream.Data + Rest->Start, 0, Rest->Length, Last);
        StepAppendFormatChange(NewTail, Last, Following);
    }

    // The last new paragraph: the rest of the stream, then P's tail.
    TMemory LastContent;
    if (Rest) LastContent.Append(Stream.Data + Rest->Start, Rest->Length);
    LastContent.Append(P->Content.Data + At, MarksEnd - At);
    LastContent.AppendMemory(NewTail);
    LastContent.Append(P->Content.Data + FormatsEnd, P->Content.Size - FormatsEnd);
    // Copied before P's format is replaced below: P's closing mark moves on to the last new
    // paragraph and takes its format along.
    const TParFormat OwnFormat = P->ParFormat;

    std::vector<std::unique_ptr<TPar>> NewPars;
    // A stream gives a paragraph's format only where it differs from the one
    // before: a paragraph without one takes its predecessor's, the first
    // paragraph's too (a copied row's cells would otherwise leave their table).
    TParFormat Previous = Pieces[0].HasParFormat ? Pieces[0].ParFormat : OwnFormat;
    // The collapsed state of the first paragraph is not passed on to the new ones.
    UnsetParFormatField(Previous, paCollapsed);
    for (int32_t K = 1; K < ParBreaks; ++K) {
        const TParStreamPiece& Piece = Pieces[size_t(K)];
        if (Piece.HasParFormat) Previous = Piece.ParFormat;
        NewPars.push_back(StepNewPar(*Doc, Stream.Data + Piece.Start, Piece.Length, Previous));
    }
    NewPars.push_back(StepNewPar(*Doc, LastContent.Data, LastContent.Size, OwnFormat));

    RegisterObjects(Stream.Data, Stream.Size);
    // The bytes behind At are already copied into LastContent, so the paragraph can be cut here.
    P->Content.SetSize(At);
    P->Content.Append(Stream.Data + Pieces[0].Start, Pieces[0].Length);
    if (Pieces[0].HasParFormat) P->ParFormat = Pieces[0].ParFormat;
    else UnsetParFormatField(P->ParFormat, paCollapsed);
    Doc->Pars.insert(Doc->Pars.begin() + StartPar + 1, std::make_move_iterator(NewPars.begin()),
                     std::make_move_iterator(NewPars.end()));
    FTailFormat.AssignMemory(OldTail);
    FTailSaved = true;

    TMemory RestText;
    if (Rest) StreamToText(Stream.Data + Rest->Start, Rest->Length, RestText);
    EndPar = StartPar + ParBreaks;
    // Counted in the last new paragraph, where the rest of the stream starts at offset 0.
    EndOffset = RestText.Size;
    if (!Doc->Switch(dsUndoOrRedoRunning) && RestText.Size == 0) {
        // A new paragraph started by the edit types on in the format typed before it.
        Doc->SelectionCharFormat = Doc->TypingFormat;
        Doc->SetSwitch(dsCaretFormatChanged, true);
        Doc->SetSwitch(dsKeepCaretFormat, true);
    }
    NoteInsertedMarks();
    Stream.Clear();
    StepMarkAfterContentChange(*Doc, StartPar);
    // The count of the story has to match the paragraphs in the list; OrderSections, for one,
    // takes its range from it.
    Doc->StoryParCounts[Story] += ParBreaks;
    Doc->ReindexParsFrom(StartPar);
    for (uint8_t Id : {dsSectionRangesStale, dsOutlineStale, dsCollapsedListStale, dsListNumbersStale})
        Doc->SetSwitch(Id, true);
}

void TInsDelOperation::AppendPars() {
    const auto Pieces = SplitParStream(Stream.Data, Stream.Size, true);
    if (!Pieces.back().EndsParagraph) throw Exception("Paragraphs appended at the end must be whole.");
    if (Doc->ParCount() > 0) Doc->MarkParForRelayout(Doc->ParCount() - 1);
    RegisterObjects(Stream.Data, Stream.Size);
    // No paragraph is split here, so a first piece without a format starts from the default one.
    TParFormat Previous = DefaultParFormat;
    for (const auto& Piece : Pieces) {
        if (Piece.HasParFormat) Previous = Piece.ParFormat;
        Doc->Pars.push_back(StepNewPar(*Doc, Stream.Data + Piece.Start, Piece.Length, Previous));
    }
    Stream.Clear();
    Doc->StoryParCounts[Story] += ParBreaks;
    Doc->ReindexParsFrom(StartPar);
    // The end is written as offset 0 of the paragraph after the last, the form in which Remove
    // accepts trailing paragraphs.
    EndPar = Doc->ParCount();
    EndOffset = 0;
    for (uint8_t Id : {dsSectionRangesStale, dsOutlineStale, dsCollapsedListStale, dsListNumbersStale})
        Doc->SetSwitch(Id, true);
}

// ---- Removal ------------------------------------------------------------------

void TInsDelOperation::Remove() {
    const int32_t Count = Doc->ParCount();
    // Checked as a whole before the text changes. Both ends must lie in the step's story and in
    // front of a character. An end at the paragraph count is allowed with both offsets 0 and
    // StartPar above 0, so a document keeps a paragraph: of ten paragraphs, 8:0 to 10:0 can go,
    // but not 8:3 to 10:0 or 0:0 to 10:0.
    const bool Valid = StartPar >= 0 && StartPar < Count && EndPar >= StartPar &&
                       (EndPar < Count || (EndPar == Count && EndOffset == 0 && StartOffset == 0)) &&
                       EndPar - StartPar == ParBreaks && StartOffset >= 0 &&
                       StartOffset < Doc->ParLength(StartPar) &&
                       (EndPar == Count || (EndOffset >= 0 && EndOffset < Doc->ParLength(EndPar))) &&
                       (ParBreaks > 0 || EndOffset >= StartOffset) && (EndPar < Count || StartPar > 0) &&
                       Doc->StoryOfPar(StartPar) == Story && Doc->StoryOfPar(std::min(EndPar, Count - 1)) == Story;
    if (!Valid)
        throw Exception("Range " + std::to_string(StartPar) + ":" + std::to_string(StartOffset) + ".." +
                        std::to_string(EndPar) + ":" + std::to_string(EndOffset) + " cannot be removed.");
    // The formats at the edges are read while the text is still there.
    RememberRangeEdgeFormatsForStep();
    if (ParBreaks == 0) RemoveWithinPar();
    else if (EndPar == Count) RemoveTrailingPars();
    else RemoveAcrossPars();
}

void TInsDelOperation::RememberRangeEdgeFormatsForStep() {
    TDocRange R;
    RangeFromOffsets(StartPar, StartOffset, EndPar, EndOffset, R);
    // The paragraph count names no paragraph, so the end becomes the end of the last one.
    if (EndPar >= Doc->ParCount()) MakePos(Doc->ParCount() - 1, Doc->ParLength(Doc->ParCount() - 1), R.End);
    Doc->RememberRangeEdgeFormats(R);
}

void TInsDelOperation::RemoveWithinPar() {
    TPar* P = Doc->Par(StartPar);
    P->Normalize();
    // This and the next two values are read now, because the text they look at is about to go.
    const bool BreakGone = TextHasLineBreakChar(P->TextBytes().Data + StartOffset, EndOffset - StartOffset);
    const bool NoteNumber = P->HasAutoNoteNumber();
    const bool ListBreaks = P->List() && TextHasLineBreakChar(P->TextBytes().Data, P->Text.Size);
    const int32_t From = SkipKeptMarks(*P, StepIndexAfterChar(*P, StartOffset), false);
    // When recorded marks were skipped and the range is empty, the end index falls in front of
    // From; it is raised so that the length does not turn negative.
    int32_t To = std::max(From, StepIndexAfterChar(*P, EndOffset));
    // Taking back an insertion passes the fields that came with it; a plain removal passes null
    // and takes an empty field right behind the text along.
    To = StepTakeClosingMarks(*P, To, {P->Content.Data + From}, {To - From}, FInsertedLast ? &FInsertedMarks : nullptr);
    FInsertedLast = false;
    const int32_t MarksEnd = StepSkipItems(*P, To, true);
    const int32_t FormatsEnd = StepSkipItems(*P, MarksEnd, false);
    TMemory OldTail, NewTail;
    OldTail.Assign(P->Content.Data + MarksEnd, FormatsEnd - MarksEnd);
    if (FTailSaved) {
        NewTail.AssignMemory(FTailFormat);
    } else {
        // After the cut the following text comes right after From, so it needs the items that lead
        // from the format there to its own. Where the removed text alone was bold, both are equal
        // and the item that ended the bold goes.
        const TCharFormat Before = StepFormatAt(*P, From);
        StepAppendFormatChange(NewTail, Before, StepFormatAt(*P, FormatsEnd));
    }
    // Copied before the two changes below. Of these, the one further back comes first, so that
    // From and To stay right.
    Stream.Assign(P->Content.Data + From, To - From);
    StepReplaceBytes(P->Content, MarksEnd, FormatsEnd, NewTail);
    P->Content.Delete(From, To - From);
    FTailFormat.AssignMemory(OldTail);
    FTailSaved = true;
    StepMarkAfterContentChange(*Doc, StartPar);
    if (NoteNumber || BreakGone) Doc->MarkParForRelayout(StartPar);
    else Doc->RelayoutPar(StartPar);
    if (ListBreaks) Doc->SetSwitch(dsListNumbersStale, true);
    if (GetParFormatField(P->ParFormat, paOutlineLevel) != 9) Doc->SetSwitch(dsOutlineStale, true);
    UnregisterObjects(Stream.Data, Stream.Size);
}

void TInsDelOperation::RemoveAcrossPars() {
    Doc->MarkParForRelayout(StartPar);
    TPar* P = Doc->Par(StartPar);
    TPar* Q = Doc->Par(EndPar);
    P->Normalize();
    Q->Normalize();
    const int32_t From = SkipKeptMarks(*P, StepIndexAfterChar(*P, StartOffset), false);
    int32_t To = StepIndexAfterChar(*Q, EndOffset);
    {
        // Fields may start in P, in a paragraph between or in Q's head; the end marks behind To
        // are matched against starts from each of them.
        std::vector<const uint8_t*> Parts{P->Content.Data + From, Q->Content.Data};
        std::vector<int32_t> Sizes{P->Content.Size - From, To};
        for (int32_t I = StartPar + 1; I < EndPar; ++I) {
            Parts.push_back(Doc->Pars[size_t(I)]->Content.Data);
            Sizes.push_back(Doc->Pars[size_t(I)]->Content.Size);
        }
        To = StepTakeClosingMarks(*Q, To, Parts, Sizes, FInsertedLast ? &FInsertedMarks : nullptr);
        FInsertedLast = false;
    }
    const int32_t MarksEnd = StepSkipItems(*Q, To, true);
    const int32_t FormatsEnd = StepSkipItems(*Q, MarksEnd, false);
    TMemory OldTail, NewTail;
    OldTail.Assign(Q->Content.Data + MarksEnd, FormatsEnd - MarksEnd);
    // Q's remaining text will follow P's kept part, so its items are worked out from the format at
    // P's cut, not from the default one.
    if (FTailSaved) NewTail.AssignMemory(FTailFormat);
    else StepAppendFormatChange(NewTail, StepFormatAt(*P, From), StepFormatAt(*Q, FormatsEnd));

    Stream.Clear();
    // The stream has the form InsertAcrossPars reads. Removing 4:2 to 6:3 gives the rest of
    // paragraph 4 with its end record, paragraph 5 with its own, and the first three characters of
    // 6 without one.
    Stream.Append(P->Content.Data + From, P->Content.Size - From);
    AppendParEndRecord(Stream, P->ParFormat);
    for (int32_t I = StartPar + 1; I < EndPar; ++I) {
        const TPar& Middle = *Doc->Pars[size_t(I)];
        Stream.AppendMemory(Middle.Content);
        AppendParEndRecord(Stream, Middle.ParFormat);
    }
    Stream.Append(Q->Content.Data, To);

    // P keeps its text in front of the cut and takes Q's behind it, with the marks before the new
    // format items as in an insertion.
    P->Content.SetSize(From);
    P->Content.Append(Q->Content.Data + To, MarksEnd - To);
    P->Content.AppendMemory(NewTail);
    P->Content.Append(Q->Content.Data + FormatsEnd, Q->Content.Size - FormatsEnd);
    // The surviving mark is Q's, so its format holds; P's own went into the stream with its end
    // record and comes back from there.
    P->ParFormat = Q->ParFormat;
    FTailFormat.AssignMemory(OldTail);
    FTailSaved = true;
    // Q is destroyed here and must not be used afterwards; its bytes were copied above.
    Doc->Pars.erase(Doc->Pars.begin() + StartPar + 1, Doc->Pars.begin() + EndPar + 1);
    StepMarkAfterContentChange(*Doc, StartPar);
    Doc->StoryParCounts[Story] -= ParBreaks;
    Doc->ReindexParsFrom(StartPar);
    UnregisterObjects(Stream.Data, Stream.Size);
    for (uint8_t Id : {dsSectionRangesStale, dsOutlineStale, dsCollapsedListStale, dsListNumbersStale})
        Doc->SetSwitch(Id, true);
}

void TInsDelOperation::RemoveTrailingPars() {
    Doc->MarkParForRelayout(StartPar);
    Stream.Clear();
    // Whole paragraphs go, so there is no tail to mend and no content to join; each becomes
    // content and end record, which AppendPars turns back into a paragraph.
    for (int32_t I = StartPar; I < EndPar; ++I) {
        TPar& Whole = *Doc->Pars[size_t(I)];
        Whole.Normalize();
        Stream.AppendMemory(Whole.Content);
        AppendParEndRecord(Stream, Whole.ParFormat);
    }
    Doc->Pars.erase(Doc->Pars.begin() + StartPar, Doc->Pars.end());
    Doc->StoryParCounts[Story] -= ParBreaks;
    Doc->ReindexParsFrom(StartPar);
    UnregisterObjects(Stream.Data, Stream.Size);
    for (uint8_t Id : {dsSectionRangesStale, dsOutlineStale, dsCollapsedListStale, dsListNumbersStale})
        Doc->SetSwitch(Id, true);
}

// ---------------------------------------------------------------------------
// Replacing in place

void TFastReplaceTextOperation::Swap() {
    TPar* P = Doc->Par(Par);
    if (!P || Offset < 0 || Offset + int32_t(Text.size()) > P->Length())
        throw Exception("Characters to replace lie outside paragraph " + std::to_string(Par) + ".");
    P->Normalize();
    P->OwnText();
    int32_t I = P->ContentIndexOf(Offset);
    uint8_t* D = P->Content.Data;
    // Each character trades places with the one in Text, which therefore holds the old characters
    // afterwards and serves the next run. The content byte and the text byte change together,
    // since both hold the character.
    for (size_t K = 0; K < Text.size(); ++K) {
        while (I < P->Content.Size && D[I] == 0) I += ContentItemSize;   // items take no character here
        assert(I < P->Content.Size && "replacement runs past the content");
        if (I >= P->Content.Size) break;
        const uint8_t New = uint8_t(Text[K]);
        Text[K] = char(P->CharAt(Offset + int32_t(K)));
        D[I] = New;
        P->OwnText().Data[Offset + int32_t(K)] = New;
        ++I;
    }
    // The Unicode form of the text is out of date, but marks and formats have not moved, so the
    // content stays normalized.
    P->Flags &= uint16_t(~pflUnicodeValid);
    NotifyParWatch(*P, false);
    Doc->RelayoutPar(Par);
}

void TFastReplaceTextOperation2::Swap() {
    TPar* P = Doc->Par(Par);
    if (!P || Offset < 0 || Offset >= P->Length())
        throw Exception("Character to replace lies outside paragraph " + std::to_string(Par) + ".");
    P->Normalize();
    P->OwnText();
    const int32_t I = P->ContentIndexOf(Offset);
    uint8_t* D = P->Content.Data + I;
    // Handles a character that is an item in the content, not a plain byte; the other replacing
    // step covers plain bytes.
    if (I + ContentItemSize > P->Content.Size || D[0] != 0) throw Exception("No control code at that offset.");
    const uint8_t Old = P->CharAt(Offset);
    uint8_t OldItem[5];
    std::memcpy(OldItem, D + 1, 5);
    // On the first run the item can be built from Code. From then on the old item is held byte for
    // byte, value included, so undo restores a value that Code alone could not.
    if (HasItem) {
        std::memcpy(D + 1, Item, 5);
    } else if (Code == tcCellEnd) {
        D[1] = icCellEnd;
        D[2] = D[3] = D[4] = D[5] = 0;
    } else {
        D[1] = icSpecialChar;
        D[2] = Code;
        D[3] = D[4] = D[5] = 0;
    }
    P->OwnText().Data[Offset] = Code;
    Code = Old;
    std::memcpy(Item, OldItem, 5);
    HasItem = true;
    // An item has changed its code, so the content counts as not normalized either.
    P->Flags &= uint16_t(~(pflNormalized | pflUnicodeValid));
    NotifyParWatch(*P, false);
    Doc->RelayoutPar(Par);
    Doc->ClearTableCache();
}

// ---------------------------------------------------------------------------
// Sorting and moving paragraphs

void TSortParsOperation::ExchangePars(int32_t A, int32_t B) {
    TPar& X = *Doc->Pars[size_t(A)];
    TPar& Y = *Doc->Pars[size_t(B)];
    const bool XCell = X.Length() > 0 && X.CharAt(X.Length() - 1) == tcCellEnd;
    const bool YCell = Y.Length() > 0 && Y.CharAt(Y.Length() - 1) == tcCellEnd;
    // Say slot 3 holds a cell's last paragraph and slot 5 an ordinary one. The last items are
    // traded first and the paragraphs after, so slot 3 ends up with the other text but still
    // closes its cell. Doing the same again restores both.
    if ((XCell || YCell) && ItemEndsAt(X.Content.Data, X.Content.Size) && ItemEndsAt(Y.Content.Data, Y.Content.Size)) {
        // Cell ends stay in their slots: the paragraphs trade their last items.
        uint8_t Temp[5];
        X.OwnText();
        Y.OwnText();
        uint8_t* XI = X.Content.Data + X.Content.Size - ContentItemSize + 1;
        uint8_t* YI = Y.Content.Data + Y.Content.Size - ContentItemSize + 1;
        std::memcpy(Temp, XI, 5);
        std::memcpy(XI, YI, 5);
        std::memcpy(YI, Temp, 5);
        std::swap(X.OwnText().Data[X.Length() - 1], Y.OwnText().Data[Y.Length() - 1]);
        for (TPar* P : {&X, &Y}) {
            for (TLine* L : P->Lines) ReleaseLine(L);
            P->Lines.clear();
            P->Flags &= uint16_t(~(pflLinesValid | pflNormalized));
        }
    }
    std::swap(Doc->Pars[size_t(A)], Doc->Pars[size_t(B)]);
}

void TSortParsOperation::Swap() {
    if (First < 0 || Last >= Doc->ParCount() || First > Last) return;
    // Numbers the paragraphs by their present slots; after the exchanges the numbers still tell
    // where each one stood.
    for (int32_t I = First; I <= Last; ++I) Doc->Pars[size_t(I)]->Index = I;
    if (!SortedOnce) {
        auto Compare = [this](int32_t A, int32_t B) {
            const TPar& X = *Doc->Pars[size_t(A)];
            const TPar& Y = *Doc->Pars[size_t(B)];
            const int C = CompareTextInUserLocale(AnsiToWide(X.TextBytes().AsText()), AnsiToWide(Y.TextBytes().AsText()), false);
            const int R = C < 0 ? -1 : C > 0 ? 1 : 0;
            return Descending ? -R : R;
        };
        // Index quicksort with the middle element as pivot; every exchange is recorded.
        std::vector<std::pair<int32_t, int32_t>> Stack{{First, Last}};
        while (!Stack.empty()) {
            // For c, a, b the pivot a goes last (c, b, a), nothing is smaller, and it trades
            // places with c: a, b, c. The right part then runs the same way and ends unchanged
            // after two more exchanges, which are recorded too.
            auto [Lo, Hi] = Stack.back();
            Stack.pop_back();
            if (Lo >= Hi) continue;
            const int32_t Mid = Lo + (Hi - Lo) / 2;
            if (Mid != Hi) {
                ExchangePars(Mid, Hi);
                Exchanges.emplace_back(Mid, Hi);
            }
            // Everything in front of Store is smaller than the pivot, which waits at Hi; texts
            // equal to it stay behind, so equal paragraphs may change their order.
            int32_t Store = Lo;
            for (int32_t I = Lo; I < Hi; ++I)
                if (Compare(I, Hi) < 0) {
                    if (I != Store) {
                        ExchangePars(I, Store);
                        Exchanges.emplace_back(I, Store);
                    }
                    ++Store;
                }
            if (Store != Hi) {
                ExchangePars(Store, Hi);
                Exchanges.emplace_back(Store, Hi);
            }
            Stack.emplace_back(Lo, Store - 1);
            Stack.emplace_back(Store + 1, Hi);
        }
        SortedOnce = true;
    } else {
        // No comparison on later runs: the recorded exchanges are repeated, whatever the texts or
        // the locale are now.
        for (const auto& [A, B] : Exchanges) ExchangePars(A, B);
    }
    if (Exchanges.empty()) return;
    // An exchange undoes itself, so the same list run backwards restores the old order. Turning it
    // round after each run readies it for the next.
    std::reverse(Exchanges.begin(), Exchanges.end());
    int32_t Smallest = First;
    // Looks for the paragraph that stood at First. It is marked while it still has its old number,
    // before the renumbering.
    for (int32_t I = First; I <= Last; ++I)
        if (Doc->Pars[size_t(I)]->Index < Doc->Pars[size_t(Smallest)]->Index) Smallest = I;
    Doc->MarkParForRelayout(Smallest);
    Doc->ReindexParsFrom(First);
    for (uint8_t Id : {dsListNumbersStale, dsOutlineStale, dsSectionRangesStale, dsFieldIndexStale})
        Doc->SetSwitch(Id, true);
    Doc->ClearTableCache();
}

void TMoveParsOperation::Swap() {
    const int32_t Count_ = Doc->ParCount();
    // Target is counted in the numbering before the move and may be the paragraph count, the place
    // behind the last one.
    if (Source < 0 || Count <= 0 || Source + Count > Count_ || Target < 0 || Target > Count_)
        throw Exception("Paragraphs to move lie outside the document.");
    Doc->MarkParForRelayout(std::min(Source, Target));
    // A target at either edge of the block moves nothing; the story change below may still apply.
    if (Source + Count != Target && Source != Target) {
        if (FieldMarks) Doc->SetSwitch(dsFieldIndexNotesMove, true);
        std::vector<std::unique_ptr<TPar>> Block;
        for (int32_t I = 0; I < Count; ++I) Block.push_back(std::move(Doc->Pars[size_t(Source + I)]));
        Doc->Pars.erase(Doc->Pars.begin() + Source, Doc->Pars.begin() + Source + Count);
        // Source 2, Count 3 and Target 8 put the block in at 5, since its own three paragraphs no
        // longer count. Source and Target then become 5 and 2; the next run goes in at 2 and sets
        // them back to 2 and 8.
        const int32_t InsertAt = Target > Source ? Target - Count : Target;
        Doc->Pars.insert(Doc->Pars.begin() + InsertAt, std::make_move_iterator(Block.begin()),
                         std::make_move_iterator(Block.end()));
        const int32_t OldSource = Source;
        if (Target < Source) {
            Source = Target;
            Target = OldSource + Count;
        } else {
            Source = Target - Count;
            Target = OldSource;
        }
        Doc->ReindexParsFrom(std::min(Source, Target));
        if (FieldMarks) Doc->SetSwitch(dsFieldIndexNotesMove, false);
    }
    if (StoryChange) {
        // Both counts change by the block's size, and trading the stories makes the next run move
        // it back.
        Doc->StoryParCounts[SourceStory] -= Count;
        Doc->StoryParCounts[TargetStory] += Count;
        std::swap(SourceStory, TargetStory);
    }
    for (uint8_t Id : {dsListNumbersStale, dsOutlineStale, dsCollapsedListStale, dsSectionRangesStale, dsFieldIndexStale})
        Doc->SetSwitch(Id, true);
    Doc->ClearTableCache();
}

void TNullOperation::Swap() {
    // Changes nothing in the text; it sets the page and empties the repaint range among the
    // actions that follow the edit.
    TPostActions& R = Doc->CurrentPostActions();
    R.FirstPage = Page;
    R.RepaintRange = TDocRange{};
}

void TDeactivate_OvertypeMulSelection_Operation::Swap() { Doc->SetSwitch(dsOvertypeMultiSelection, false); }

// ---------------------------------------------------------------------------
// Document bookkeeping the steps need

void TDoc::OrderSections() {
    // Sections end with their break items in main-text order; the last one has none.
    std::vector<std::unique_ptr<TSection>> Ordered;
    // Walks the main text and takes sections in the order of their breaks. Sections no paragraph
    // names follow in the order they had, the last one of the document among them.
    for (int32_t I = 0; I < StoryParCounts[stMain]; ++I) {
        TSection* S = Pars[size_t(I)]->SectionBreak();
        auto It = std::find_if(Sections.begin(), Sections.end(), [S](const auto& P) { return P.get() == S; });
        if (S && It != Sections.end()) {
            Ordered.push_back(std::move(*It));
            Sections.erase(It);
        }
    }
    for (auto& Rest : Sections) Ordered.push_back(std::move(Rest));
    Sections = std::move(Ordered);
    SetSwitch(dsSectionRangesStale, true);
}

void TDoc::RemoveShape(TShape* Shape) {
    // The selections and ActiveShape hold bare pointers, so they drop the shape before the erase
    // at the end destroys it.
    ShapeSelection.erase(std::remove(ShapeSelection.begin(), ShapeSelection.end(), Shape), ShapeSelection.end());
    AnchoredShapeSelection.erase(std::remove(AnchoredShapeSelection.begin(), AnchoredShapeSelection.end(), Shape),
                                 AnchoredShapeSelection.end());
    if (ActiveShape == Shape) ActiveShape = nullptr;
    AnchoredShapesKnown = false;
    auto It = std::find_if(Shapes.begin(), Shapes.end(), [Shape](const auto& P) { return P.get() == Shape; });
    if (It != Shapes.end()) Shapes.erase(It);
}

// ===========================================================================
// Format and structure steps

namespace {

// The member of Font's family in another character set (the font itself when
// there is no font table).
int32_t FormatFontForCharset(int32_t Font, uint8_t Charset) {
    if (Font == UnsetInt32 || !FontManagerExists()) return Font;
    TFontManager& Manager = FontManager();
    const TRegFont* Entry = Manager.Font(Font);
    if (!Entry || Entry->Charset == Charset) return Font;
    const int32_t Member = Manager.GetFontForCharset(Entry->FaceId, Charset);
    return Member >= 0 ? Member : Font;
}

void FormatInvalidatePar(TDoc& Doc, int32_t ParIndex) {
    if (TPar* P = Doc.Par(ParIndex)) P->InvalidateLines(false, 0);
}

// Sections whose range meets First..Last, in document order.
std::vector<TSection*> FormatSectionsOfRange(TDoc& Doc, int32_t First, int32_t Last) {
    Doc.UpdateSectionRanges();
    std::vector<TSection*> Out;
    for (const auto& S : Doc.Sections)
        if (S->LastPar >= First && S->FirstPar <= Last) Out.push_back(S.get());
    // A range that meets no section gets the section of its first paragraph. Steps keep one block
    // for each section found here and rely on finding the same ones when they run again.
    if (Out.empty() && !Doc.Sections.empty()) Out.push_back(Doc.SectionOfPar(std::max(0, First)));
    return Out;
}

void FormatSectionDisplaysChanged() { RequestUIUpdate(); }

bool NoteSettingsEqual(const TNoteSettings& A, const TNoteSettings& B) {
    return A.Placement == B.Placement && A.NumberStyle == B.NumberStyle && A.StartNumber == B.StartNumber &&
           A.RestartMode == B.RestartMode;
}

TStyleRoutines& InstalledStyleRoutines() {
    // One table for the whole program, empty until SetStyleRoutines fills it; callers test an
    // entry before they use it.
    static TStyleRoutines Routines;
    return Routines;
}

} // namespace

void TDoc::InvalidateAllLines() {
    for (auto& P : Pars) P->InvalidateLines(false, 0);
}

// ---------------------------------------------------------------------------
// TFormatParsOperation

void TFormatParsOperation::AddPar(int32_t ParIndex, const std::vector<std::pair<uint8_t, int32_t>>& Entries) {
    if (Entries.empty()) return;
    if (Entries.size() > 255) throw Exception("Too many paragraph attributes in one change.");
    // A record is the paragraph index (four bytes), the number of attributes (one) and five bytes
    // for each attribute: two attributes make 15 bytes. The count has one byte, hence the limit of
    // 255.
    Changes.AppendInt(ParIndex);
    Changes.AppendByte(uint8_t(Entries.size()));
    for (const auto& [Attribute, Value] : Entries) {
        if (Attribute >= ParAttrCount) throw Exception("No paragraph attribute " + std::to_string(Attribute) + ".");
        Changes.AppendByte(Attribute);
        Changes.AppendInt(Value);
    }
}

void RestoreParFormat(TDoc& Doc, int32_t ParIndex, const TParFormat& Wanted) {
    const TParFormat& Current = Doc.Pars[size_t(ParIndex)]->ParFormat;
    std::vector<std::pair<uint8_t, int32_t>> Entries;
    for (int A = 0; A < ParAttrCount; ++A)
        if (GetParFormatField(Current, A) != GetParFormatField(Wanted, A)) Entries.emplace_back(uint8_t(A), GetParFormatField(Wanted, A));
    if (Entries.empty()) return;
    auto Step = std::make_unique<TFormatParsOperation>(Doc);
    Step->AddPar(ParIndex, Entries);
    TSubOperation::Perform(std::move(Step));
}

void TFormatParsOperation::Swap() {
    uint8_t* D = Changes.Data;
    const int32_t Size = Changes.Size;
    auto ReadInt = [D](int32_t At) {
        int32_t V;
        std::memcpy(&V, D + At, 4);
        return V;
    };
    for (int32_t I = 0; I + 5 <= Size;) {
        const int32_t ParIndex = ReadInt(I);
        const int32_t Count = D[I + 4];
        I += 5;
        TPar* P = Doc->Par(ParIndex);
        if (!P || I + Count * 5 > Size) throw Exception("Paragraph format change for a paragraph that is not there.");
        bool IndentChange = false, BorderChange = false;
        for (int32_t K = 0; K < Count; ++K, I += 5) {
            const uint8_t Attribute = D[I];
            const int32_t Value = ReadInt(I + 1);
            const int32_t Old = GetParFormatField(P->ParFormat, Attribute);
            // The old value takes the new one's place in the record, so running over the same
            // bytes again takes the change back.
            SetParFormatField(P->ParFormat, Attribute, Value);
            std::memcpy(D + I + 1, &Old, 4);
            switch (Attribute) {
            case paFirstIndent:
            case paLeftIndent:
            case paRightIndent:
                IndentChange = true;
                Doc->SetSwitch(dsListNumbersStale, true);
                break;
            case paTabs:
            case paList:
            case paListLevel: Doc->SetSwitch(dsListNumbersStale, true); break;
            case paOutlineLevel:
                if (GetParFormatField(P->ParFormat, paCollapsed) > 0 && GetParFormatField(P->ParFormat, paOutlineLevel) == 9) {
                    SetParFormatField(P->ParFormat, paCollapsed, 0);
                    Doc->SetSwitch(dsCollapsedListStale, true);
                }
                break;
            case paBorders: BorderChange = true; break;
            default: break;
            }
        }
        const int32_t Borders = GetParFormatField(P->ParFormat, paBorders);
        // Neighbours matter when the borders changed, or when indents moved under existing
        // borders. Otherwise this paragraph alone is laid out again.
        if (!BorderChange && !(IndentChange && Borders > 0 && Borders != UnsetInt32)) {
            Doc->MarkParForRelayout(ParIndex);
            P->InvalidateLines(false, 0);
            continue;
        }
        // The paragraph's border group may have changed: its neighbours draw their
        // borders again too.
        const int32_t Story = Doc->StoryOfPar(ParIndex);
        // The neighbours marked must lie in the same story, and in the header and footer story
        // within the same field that holds the text, or a change in one header would reach into
        // the next.
        int32_t Low = Doc->FirstParOfStory(Story), High = Doc->LastParOfStory(Story);
        if (Story == stHeadersFooters) {
            TDocPos At;
            MakePos(ParIndex, 0, At);
            TDocRange Holder;
            if (Doc->FindFieldAt(At, &Holder, 255, fkStory)) {
                Low = std::max(Low, Holder.Start.Par);
                High = std::min(High, Holder.End.Par);
            }
        }
        // Marked while their lines still tell the page they stand on: once dropped,
        // the pages would keep the empty places and never lay them out again.
        const int32_t From = std::max(Low, ParIndex - 1), To = std::min(High, ParIndex + 1);
        for (int32_t K = From; K <= To; ++K) Doc->MarkParForRelayout(K);
        for (int32_t K = From; K <= To; ++K) FormatInvalidatePar(*Doc, K);
    }
    Doc->SetSwitch(dsOutlineStale, true);
    Doc->ClearTableCache();
}

// ---------------------------------------------------------------------------
// TFormatFontOperation

TFormatFontOperation::TFormatFontOperation(TDoc& Owner, const TDocPos& Start, const TDocPos& End,
                                           const TCharFormat& Requested)
    : TSubOperation(Owner), FirstPar(Start.Par), FirstOffset(Start.Offset), LastPar(End.Par), EndOffset(End.Offset),
      Requested(Requested), WorkFormat(ClearCharFormat) {}

void TFormatFontOperation::MarkRange() {
    if (FirstPar < 0 || LastPar >= Doc->ParCount() || LastPar < FirstPar)
        throw Exception("Character format change outside the paragraphs.");
    Doc->MarkParForRelayout(FirstPar);
    for (int32_t I = FirstPar; I <= LastPar; ++I) {
        TPar& P = *Doc->Pars[size_t(I)];
        P.InvalidateLines(false, 0);
        // Normalized first, so that the held copies and the offsets rest on settled content, then
        // flagged as not normalized because items are about to change.
        P.Normalize();
        P.Flags &= uint16_t(~pflNormalized);
        if (TParSideData* S = P.SideData()) S->SpellStamp = 0;
    }
}

void TFormatFontOperation::ApplyToPart(TPar& P, int32_t From, int32_t To) {
    // Nothing of the paragraph follows in this case, and the next paragraph starts from the
    // default format, so the old format need not be restored.
    const bool ToEnd = To >= P.Length();
    const int32_t A = StepIndexAfterChar(P, From);
    const int32_t B = ToEnd ? P.Content.Size : StepIndexAfterChar(P, To);
    // Both formats are read from the old content; the one at the end is what the text behind the
    // range must get back.
    const TCharFormat AtStart = StepFormatAt(P, A);
    const TCharFormat AtEnd = StepFormatAt(P, B);
    auto Requests = [this](int S) { return Requested[S] != UnsetInt32; };
    TMemory Out;
    Out.Append(P.Content.Data, A);
    // Bold asked for offsets 1 to 3 of plain "abcd" gives a, bold on, bc, bold off, d. An item
    // inside the range that sets a requested slot is dropped, or it would end the new format
    // early.
    for (int S = 0; S < CharFormatSlotCount; ++S)
        if (Requests(S))
            AppendContentItem(Out, uint8_t(S), S == csFont ? FormatFontForCharset(Requested[S], FontCharset(AtStart[S]))
                                                           : Requested[S]);
    const uint8_t* D = P.Content.Data;
    for (int32_t I = A; I < B;) {
        if (D[I] != 0) {
            const int32_t Run = FindZeroByte(D + I, B - I);
            Out.Append(D + I, Run);
            I += Run;
            continue;
        }
        if (ItemCutShort(B - I)) break;
        const uint8_t Code = D[I + 1];
        if (IsCharFormatCode(Code) && Requests(Code)) {
            // A font item keeps the character set of the font it named.
            if (Code == csFont)
                AppendContentItem(Out, csFont, FormatFontForCharset(Requested[csFont], FontCharset(ItemValueAt(D + I))));
        } else {
            Out.Append(D + I, ContentItemSize);
        }
        I += ContentItemSize;
    }
    if (!ToEnd) {
        // The end value comes from the old content, so where an item inside the range had changed
        // the format for the text behind, that text still gets the changed value.
        for (int S = 0; S < CharFormatSlotCount; ++S)
            if (Requests(S)) AppendContentItem(Out, uint8_t(S), AtEnd[S]);
        WorkFormat = AtEnd;
    }
    Out.Append(D + B, P.Content.Size - B);
    P.Content.AssignMemory(Out);
    P.ContentChanged();
}

void TFormatFontOperation::Redo() {
    // After the first run, undo and redo are the same exchange of contents; the formats are worked
    // out once.
    if (FDone) {
        Swap();
        return;
    }
    MarkRange();
    HeldContents.clear();
    // Row ends are kept too although they stay unformatted, so that entry I - FirstPar belongs to
    // paragraph I.
    for (int32_t I = FirstPar; I <= LastPar; ++I) HeldContents.push_back(Doc->Pars[size_t(I)]->Content.AsText());
    for (int32_t I = FirstPar; I <= LastPar; ++I) {
        TPar& P = *Doc->Pars[size_t(I)];
        if (Doc->IsRowEnd(I)) continue;
        // For 3:5 to 5:2 this gives paragraph 3 from offset 5, the whole of 4, and 5 up to offset
        // 2.
        const int32_t From = I == FirstPar ? FirstOffset : 0;
        const int32_t To = I == LastPar ? EndOffset : P.Length();
        if (From >= To) continue;
        ApplyToPart(P, From, To);
    }
    FDone = true;
    Doc->SetSwitch(dsListNumbersStale, true);
    Doc->SetSwitch(dsOutlineStale, true);
}

void TFormatFontOperation::Swap() {
    MarkRange();
    // The contents are matched by place, so the number of paragraphs must be what it was.
    if (int32_t(HeldContents.size()) != LastPar - FirstPar + 1)
        throw Exception("Character format change holds no contents for its paragraphs.");
    for (int32_t I = FirstPar; I <= LastPar; ++I) {
        TPar& P = *Doc->Pars[size_t(I)];
        std::string& Held = HeldContents[size_t(I - FirstPar)];
        std::string Current = P.Content.AsText();
        P.Content.Assign(reinterpret_cast<const uint8_t*>(Held.data()), int32_t(Held.size()));
        Held.swap(Current);
        P.ContentChanged();
    }
    Doc->SetSwitch(dsListNumbersStale, true);
    Doc->SetSwitch(dsOutlineStale, true);
}

// ---------------------------------------------------------------------------
// TFormatTabsOperation

TFormatTabsOperation::TFormatTabsOperation(TDoc& Owner, int32_t DefaultTab, int32_t TabSet,
                                           const TCompoundFragment* Target)
    : TSubOperation(Owner), DefaultTab(DefaultTab), TabSet(TabSet), Target(AcquireFragment()) {
    // The step keeps its own copy; with no target the fragment stays empty and no paragraph gets a
    // tab set.
    if (Target) this->Target->AssignMemory(*Target);
}

TFormatTabsOperation::~TFormatTabsOperation() = default;

void TFormatTabsOperation::Swap() {
    TabManager().ForgetCurrentTabSet();
    if (DefaultTab != Doc->DefaultTab) {
        Doc->MarkParForRelayout(0);
        std::swap(DefaultTab, Doc->DefaultTab);
        Doc->InvalidateAllLines();
        Doc->SetSwitch(dsListNumbersStale, true);
    }
    if (!DoneOnce) {
        // Without a tab set there is no nested change and DoneOnce stays off, so later runs
        // exchange the default distance alone and come back here.
        if (TabSet == UnsetInt32) return;
        // The tab set goes to every paragraph of the fragment as one nested change.
        Nested = std::make_unique<TOperation>(*Doc, 0);
        // The guard turns recording to Nested, so that the change does not also land in the
        // operation around it.
        TOperationGuard Recording(*Doc, Nested.get());
        auto Change = std::make_unique<TFormatParsOperation>(*Doc);
        int32_t Last = -1;
        for (int32_t R = 0; R < Target->RangeCount(); ++R) {
            const TDocRange& Range = *Target->GetRange(R);
            // Last keeps a paragraph that two ranges share from being entered twice. On undo the
            // second entry would put the new tab set back. This rests on the ranges being in
            // document order.
            for (int32_t I = std::max(Range.Start.Par, Last + 1); I <= std::min(Range.End.Par, Doc->ParCount() - 1); ++I) {
                Change->AddPar(I, {{paTabs, TabSet}});
                Last = I;
            }
        }
        if (Change->Changes.Size > 0) TSubOperation::Perform(std::move(Change));
        DoneOnce = true;
        return;
    }
    // The nested step exchanges values, so Redo serves both directions.
    if (Nested) Nested->Redo();
}

// ---------------------------------------------------------------------------
// TFormatStyleListOperation

TFormatStyleListInfo::TFormatStyleListInfo() = default;
TFormatStyleListInfo::~TFormatStyleListInfo() = default;

void SetStyleRoutines(const TStyleRoutines& Routines) { InstalledStyleRoutines() = Routines; }
const TStyleRoutines& StyleRoutines() { return InstalledStyleRoutines(); }

TFormatStyleListOperation::TFormatStyleListOperation(TDoc& Owner, std::unique_ptr<TFormatStyleListInfo> Info)
    : TSubOperation(Owner), Info(std::move(Info)) {}

TFormatStyleListOperation::~TFormatStyleListOperation() = default;

void TFormatStyleListOperation::ExchangeLists() {
    if (!Info || !Info->NewStyles) throw Exception("Style sheet change holds no style list.");
    // After the exchange NewStyles holds the list that was in use, and the incoming list is
    // pointed at this document.
    std::swap(Doc->Styles, Info->NewStyles);
    Doc->Styles->Doc = Doc;
}

void TFormatStyleListOperation::Swap() {
    // Undo runs in the reverse order of Redo: the paragraphs first get their old style indices,
    // while the new list is in place, and then the old list returns.
    if (Nested) Nested->Undo();
    ExchangeLists();
    if (ActiveDoc() == Doc) RequestUIUpdate();
}

void TFormatStyleListOperation::Redo() {
    ExchangeLists();
    if (DoneOnce) {
        if (Nested) Nested->Redo();
    } else {
        // The first run maps the paragraphs to the new list and records that as a nested
        // operation; later runs replay it, so the mapping is worked out once.
        Nested = std::make_unique<TOperation>(*Doc, 0);
        TOperationGuard Recording(*Doc, Nested.get());
        RemapParagraphs(*Info->NewStyles);   // the info holds the old list now
        if (Info->ApplyFlag && Info->ApplyStyleIndex >= 0) {
            SetParFormatField(Doc->SelectionParFormat, paStyle, Info->ApplyStyleIndex);
            if (StyleRoutines().UpdateStyleFromSelection) StyleRoutines().UpdateStyleFromSelection(*Doc, -1);
        }
        Recording.End();
        DoneOnce = true;
    }
    if (ActiveDoc() == Doc) RequestUIUpdate();
}

void TFormatStyleListOperation::RemapParagraphs(const TStyleList& OldList) {
    if (Info->DeletedStyles.empty() && Info->ChangedStyles.empty()) return;
    const TStyleList& NewList = *Doc->Styles;
    enum TStyleState : uint8_t { Unchanged, Changed, Deleted };
    const int32_t Count = OldList.Count();
    std::vector<int32_t> NewIndex(static_cast<size_t>(Count), 0);
    std::vector<uint8_t> State(size_t(Count), Unchanged);
    std::vector<bool> Reapply(size_t(Count), false);
    // NewIndex starts as the old numbering. Deleting style 2 of five leaves 0 and 1 as they are
    // and gives 2 and 3 to the former 3 and 4.
    for (int32_t I = 0; I < Count; ++I) NewIndex[size_t(I)] = I;
    for (int32_t I : Info->DeletedStyles)
        if (I >= 0 && I < Count) State[size_t(I)] = Deleted;
    for (int32_t I : Info->ChangedStyles)
        if (I >= 0 && I < Count && State[size_t(I)] != Deleted) State[size_t(I)] = Changed;
    for (int32_t I = 0; I < Count; ++I) {
        if (State[size_t(I)] == Changed) Reapply[size_t(I)] = true;
        if (State[size_t(I)] != Deleted) continue;
        // A later deleted style is shifted too, but its entry is overwritten when its own turn
        // comes.
        for (int32_t K = I + 1; K < Count; ++K) --NewIndex[size_t(K)];
        // A style of the same name in the new list is the first choice; without one the base
        // styles are tried, and style 0 is the last resort.
        int32_t Found = NewList.IndexOfName(OldList.At(I)->Name);
        // Else the nearest base style that stays (the chain may loop in files).
        std::vector<bool> Seen(size_t(Count), false);
        for (int32_t B = OldList.At(I)->BasedOn; Found == -1 && B >= 0 && B < Count && !Seen[size_t(B)];
             B = OldList.At(B)->BasedOn) {
            Seen[size_t(B)] = true;
            // Base 1 is written as -3: below -1, which means not found, so the two cannot be
            // confused.
            if (State[size_t(B)] != Deleted) Found = -2 - B;   // its new index is known once all shifts are done
        }
        NewIndex[size_t(I)] = Found == -1 ? 0 : Found;
        Reapply[size_t(I)] = true;
    }
    // The shifts are complete now, so -3 becomes the new index of old style 1.
    for (int32_t I = 0; I < Count; ++I)
        if (NewIndex[size_t(I)] <= -2) NewIndex[size_t(I)] = NewIndex[size_t(-2 - NewIndex[size_t(I)])];
    auto LeftAlone = [&](int32_t Old) {
        // An index outside the old list, or a style unchanged in both content and place, asks for
        // nothing.
        return Old < 0 || Old >= Count || (State[size_t(Old)] == Unchanged && NewIndex[size_t(Old)] == Old);
    };
    auto Overrides = [&](int32_t Old, int32_t New, TParFormat& P, TCharFormat& C) {
        P = ClearParFormat;
        C = ClearCharFormat;
        const TStyle* Before = OldList.At(Old);
        const TStyle* After = NewList.At(New);
        if (!After) return;
        // A changed style hands on just the attributes and slots in which its new version differs
        // from the old one.
        if (State[size_t(Old)] == Changed && Before) {
            for (int A = 0; A < ParAttrCount; ++A)
                if (GetParFormatField(Before->ParFormat, A) != GetParFormatField(After->ParFormat, A))
                    CopyParFormatField(P, A, After->ParFormat);
            for (int S = 0; S < CharFormatSlotCount; ++S)
                if (Before->CharFormat[S] != After->CharFormat[S]) C[S] = After->CharFormat[S];
        }
        const int32_t ListRef = GetParFormatField(After->ParFormat, paList);
        // A style with a list brings its first and left indents along even when they did not
        // change; with dsListNumbersToText on they are left out again.
        if (ListRef != 0 && ListRef != UnsetInt32) {
            CopyParFormatField(P, paFirstIndent, After->ParFormat);
            CopyParFormatField(P, paLeftIndent, After->ParFormat);
        }
        if (Doc->Switch(dsListNumbersToText)) {
            UnsetParFormatField(P, paFirstIndent);
            UnsetParFormatField(P, paLeftIndent);
        }
    };
    // Runs of paragraphs with the same mapping get their new style together.
    const int32_t ParCount = Doc->ParCount();
    for (int32_t I = 0; I < ParCount;) {
        const int32_t Old = GetParFormatField(Doc->Pars[size_t(I)]->ParFormat, paStyle);
        // J ends behind the run of paragraphs with the same style as I, so one range covers the
        // run and one call serves it.
        int32_t J = I + 1;
        while (J < ParCount && GetParFormatField(Doc->Pars[size_t(J)]->ParFormat, paStyle) == Old) ++J;
        if (!LeftAlone(Old)) {
            const int32_t New = NewIndex[size_t(Old)];
            const bool Moves = New != Old;
            // A changed style that keeps its index is applied again unless direct formatting is to
            // be kept; a new index must be written in either case.
            if (Moves || (Reapply[size_t(Old)] && !Info->KeepDirectFormatting)) {
                if (StyleRoutines().ApplyStyle) {
                    TParFormat P;
                    TCharFormat C;
                    Overrides(Old, New, P, C);
                    TDocRange Range;
                    RangeFromOffsets(I, 0, J - 1, Doc->ParLength(J - 1), Range);
                    StyleRoutines().ApplyStyle(*Doc, Range, New, P, C);
                } else if (Moves) {
                    auto Change = std::make_unique<TFormatParsOperation>(*Doc);
                    for (int32_t K = I; K < J; ++K) Change->AddPar(K, {{paStyle, New}});
                    TSubOperation::Perform(std::move(Change));
                }
            }
        }
        I = J;
    }
}

// ---------------------------------------------------------------------------
// Lists, properties, language

void TFormatListLevelOperation::Swap() {
    if (!List || Level < 0 || Level >= ListLevelCount) throw Exception("List level change for no list level.");
    std::swap(Format, List->Levels[size_t(Level)].CharFormat);
    Doc->SetSwitch(dsListNumbersStale, true);
}

TFormatAutoListOperation::TFormatAutoListOperation(TDoc& Owner, TAutoList* List, const TAutoList& Definition)
    : TSubOperation(Owner), List(List), Held(std::make_unique<TAutoList>()) {
    Held->Assign(Definition);
}

TFormatAutoListOperation::~TFormatAutoListOperation() = default;

void TFormatAutoListOperation::Swap() {
    if (!List) throw Exception("List definition change for no list.");
    // The exchange goes through a copy, and the list object itself stays where it is, so pointers
    // to it remain good.
    TAutoList Temp;
    Temp.Assign(*List);
    List->Assign(*Held);
    Held->Assign(Temp);
    Doc->SetSwitch(dsListNumbersStale, true);
    Doc->SetSwitch(dsOutlineStale, true);
}

TChangeDocPropsOperation::TChangeDocPropsOperation(TDoc& Owner, const TDocProps& Props)
    : TSubOperation(Owner), Props(std::make_unique<TDocProps>(Props)) {}

TChangeDocPropsOperation::~TChangeDocPropsOperation() = default;

void TChangeDocPropsOperation::Swap() {
    std::swap(*Props, Doc->DocProps);
    Doc->SetSwitch(dsPageFieldsStale, true);
}

void TChangeDefLangOperation::Swap() { std::swap(Language, Doc->DefaultLanguage); }

// ---------------------------------------------------------------------------
// Page parameters and sections

void TChangePageParamsOperation::Swap() {
    TabManager().ForgetCurrentTabSet();
    {
        TStateSwitchGuard NoCaret(*Doc, dsCaretUpdates, false);
        TStateSwitchGuard NoRepaint(*Doc, dsNoRepaint, true);
        TStateSwitchGuard NotReady(*Doc, dsViewNotReady, true);
        const std::vector<TSection*> List = FormatSectionsOfRange(*Doc, FirstPar, LastPar);
        if (List.size() != Params.size()) throw Exception("Page setup change for sections that are not there.");
        // Read before the loop exchanges the blocks, after which Params[0] would hold the old
        // settings.
        const uint8_t Mirror = Params.empty() ? 0 : Params[0].MirrorMargins;
        const uint8_t Facing = Params.empty() ? 0 : Params[0].FacingPages;
        std::vector<TWholeDocument> Held;
        // The settings of every section are kept, not just of those in the range, because the
        // change below reaches the whole document.
        if (Mode == 7)
            for (const auto& S : Doc->Sections)
                Held.push_back({S.get(), S->PageParams.MirrorMargins, S->PageParams.FacingPages});
        for (size_t I = 0; I < List.size(); ++I) {
            TPageParams& Mine = Params[I];
            TPageParams& Theirs = List[I]->PageParams;
            // Modes 0 to 5 exchange one measure, 6 turns the page, and others exchange the whole
            // block.
            switch (Mode) {
            case 0: std::swap(Mine.LeftMargin, Theirs.LeftMargin); break;
            case 1: std::swap(Mine.RightMargin, Theirs.RightMargin); break;
            case 2: std::swap(Mine.TopMargin, Theirs.TopMargin); break;
            case 3: std::swap(Mine.BottomMargin, Theirs.BottomMargin); break;
            case 4: std::swap(Mine.HeaderDistance, Theirs.HeaderDistance); break;
            case 5: std::swap(Mine.FooterDistance, Theirs.FooterDistance); break;
            case 6:
                // Undo exchanges the whole block back. Otherwise the page is turned from what it
                // is now: a portrait page of 12240 by 15840 becomes landscape, its height is above
                // its width, and the two change places. A page whose sides already fit the new
                // orientation keeps them.
                if (Doc->Switch(dsUndoRunning)) {
                    std::swap(Mine, Theirs);
                } else {
                    Mine = Theirs;
                    Theirs.Orientation = Theirs.Orientation ? 0 : 1;
                    const bool Landscape = Theirs.Orientation != 0;
                    if ((!Landscape && Theirs.PageWidth > Theirs.PageHeight) ||
                        (Landscape && Theirs.PageHeight > Theirs.PageWidth))
                        std::swap(Theirs.PageWidth, Theirs.PageHeight);
                    ClampPageParams(Theirs);
                }
                break;
            default: std::swap(Mine, Theirs); break;
            }
        }
        // Mirrored margins and facing pages hold for the whole document. Taken
        // back, each section gets what it held: a section outside the range that
        // differed from the first one in it kept that one's setting after undo.
        if (Mode == 7) {
            for (auto& S : Doc->Sections) {
                // Whole is empty on the first run, so sections get the new settings of the first
                // block. On later runs it holds what each had before the last exchange, and Held
                // takes its place for the run after.
                const auto Was = std::find_if(Whole.begin(), Whole.end(),
                                              [&S](const TWholeDocument& W) { return W.Section == S.get(); });
                S->PageParams.MirrorMargins = Was != Whole.end() ? Was->MirrorMargins : Mirror;
                S->PageParams.FacingPages = Was != Whole.end() ? Was->FacingPages : Facing;
            }
            Whole = std::move(Held);
        }
        Doc->ResetLayout();
        Doc->SetZoomMode(Doc->FitMode);
    }
    Doc->SetSwitch(dsSectionRangesStale, true);
    Doc->SetSwitch(dsColumnWidthsStale, true);
    TPostActions& Post = Doc->CurrentPostActions();
    Post.FirstPage = 0;
    Post.SelectionAfter->AssignMemory(*Doc->Selection);
}


void TFormatSectOperation::Swap() {
    const std::vector<TSection*> List = FormatSectionsOfRange(*Doc, FirstPar, LastPar);
    if (List.size() != Blocks.size()) throw Exception("Section format change for sections that are not there.");
    for (size_t I = 0; I < List.size(); ++I) {
        TSection& S = *List[I];
        TBlock& B = Blocks[I];
        if (!PageNumbersOnly) std::swap(B.Format, S.SectFormat);
        std::swap(B.PageNumberStyle, S.PageNumberStyle);
        std::swap(B.PageNumberStart, S.PageNumberStart);
    }
    if (!List.empty()) Doc->MarkParForRelayout(List.front()->FirstPar);
    Doc->SetSwitch(dsColumnWidthsStale, true);
    FormatSectionDisplaysChanged();
}

// Take and Give must cover the same fields: one missing from either would be lost or overwritten
// in an exchange.
void TSectionSettings::Take(const TSection& S) {
    SectFormat = S.SectFormat;
    PageParams = S.PageParams;
    HeaderFooters = S.HeaderFooters;
    PageNumberStyle = S.PageNumberStyle;
    PageNumberStart = S.PageNumberStart;
    FootnoteSettings = S.FootnoteSettings;
    EndnoteSettings = S.EndnoteSettings;
}

void TSectionSettings::Give(TSection& S) const {
    S.SectFormat = SectFormat;
    S.PageParams = PageParams;
    S.HeaderFooters = HeaderFooters;
    S.PageNumberStyle = PageNumberStyle;
    S.PageNumberStart = PageNumberStart;
    S.FootnoteSettings = FootnoteSettings;
    S.EndnoteSettings = EndnoteSettings;
}

void TExchangeSectFormattingOperation::Swap() {
    if (!A || !B) throw Exception("Section exchange without two sections.");
    TSectionSettings First, Second;
    // Both are read before either is written, or A would get its own settings back.
    First.Take(*A);
    Second.Take(*B);
    First.Give(*B);
    Second.Give(*A);
    Doc->MarkParForRelayout(0);
    Doc->SetSwitch(dsColumnWidthsStale, true);
}

void TAssignSectOperation::MarkLayout() {
    Doc->UpdateSectionRanges();
    // Target may stand before or after Source; the earlier one is where the layout starts again.
    Doc->MarkParForRelayout(std::min(Target->FirstPar, Source->FirstPar));
    Doc->SetSwitch(dsColumnWidthsStale, true);
}

void TAssignSectOperation::Redo() {
    if (!Target || !Source) throw Exception("Section assignment without two sections.");
    // The target's settings are saved on each run, just before they are overwritten. Redo copies
    // from Source anew, while Swap puts back what was saved, so the step is not a plain exchange.
    Saved.Take(*Target);
    TSectionSettings From;
    From.Take(*Source);
    From.Give(*Target);
    MarkLayout();
}

void TAssignSectOperation::Swap() {
    if (!Target || !Source) throw Exception("Section assignment without two sections.");
    Saved.Give(*Target);
    MarkLayout();
}

void TChangeSectHeadersOperation::Swap() {
    if (!Section) throw Exception("Header and footer change for no section.");
    std::swap(Slots, Section->HeaderFooters);
    Doc->SetSwitch(dsSectionRangesStale, true);
    // FirstPar is read next, so the section ranges are brought up to date first.
    Doc->UpdateSectionRanges();
    Doc->MarkParForRelayout(Section->FirstPar);
    FormatSectionDisplaysChanged();
}

void TChangeSectBreakOperation::Swap() {
    TPar* P = Doc->Par(ParIndex);
    TSection* S = P ? P->SectionBreak() : nullptr;
    if (!S) throw Exception("No section break in paragraph " + std::to_string(ParIndex) + ".");
    std::swap(Kind, S->SectFormat.BreakKind);
    Doc->SetSwitch(dsSectionRangesStale, true);
    // Kind now holds the old kind. If neither was continuous, the layout starts again at the
    // break; a continuous break can share its page with the text before it, so the whole section
    // is laid out again.
    if (Kind != sbContinuous && S->SectFormat.BreakKind != sbContinuous) {
        Doc->MarkParForRelayout(ParIndex);
    } else {
        Doc->UpdateSectionRanges();
        Doc->MarkParForRelayout(Doc->SectionOfPar(ParIndex)->FirstPar);
    }
    FormatSectionDisplaysChanged();
}

void TFormatNotesOperation::Swap() {
    Changed = false;
    Doc->UpdateSectionRanges();
    TSection* First = Doc->SectionOfPar(std::max(0, FirstPar));
    size_t K = 0;
    int32_t Placement = UnsetInt32;
    // Walks the sections from the first one concerned, pairing each with entry K, and ends at the
    // range's end or when the entries run out.
    for (auto It = std::find_if(Doc->Sections.begin(), Doc->Sections.end(), [First](const auto& S) { return S.get() == First; });
         It != Doc->Sections.end() && (*It)->FirstPar <= LastPar && K < Footnotes.size() && K < Endnotes.size();
         ++It, ++K) {
        TSection& S = **It;
        // Equal settings are left alone, so Changed stays off when nothing differs and no new
        // layout is asked for.
        if (!NoteSettingsEqual(Footnotes[K], S.FootnoteSettings) || !NoteSettingsEqual(Endnotes[K], S.EndnoteSettings)) {
            std::swap(Footnotes[K], S.FootnoteSettings);
            std::swap(Endnotes[K], S.EndnoteSettings);
            Placement = S.EndnoteSettings.Placement;
            Changed = true;
        }
    }
    if (Changed) {
        // One endnote placement holds for the whole document.
        Doc->MarkParForRelayout(0);
        for (auto& S : Doc->Sections) S->EndnoteSettings.Placement = Placement;
    }
    if (!CharFormatsEqual(FootnoteRef, Doc->FootnoteRefFormat)) {
        std::swap(FootnoteRef, Doc->FootnoteRefFormat);
        Changed = true;
    }
    if (!CharFormatsEqual(EndnoteRef, Doc->EndnoteRefFormat)) {
        std::swap(EndnoteRef, Doc->EndnoteRefFormat);
        Changed = true;
    }
    FormatSectionDisplaysChanged();
}

void TConvertNotesOperation::Swap() {
    // The ranges of the notes are read below and need a current index.
    Doc->RebuildFieldIndex();
    for (TField* F : Notes) {
        if (!F) continue;
        // The flag lives on the note text; a reference stands for its note.
        TField* Text = F->Kind == fkNoteRef && F->LinkedField ? F->LinkedField : F;
        // Flipping the flag twice restores it, so the same pass converts and takes the conversion
        // back.
        Text->IsEndnote = Text->IsEndnote ? 0 : 1;
        FormatInvalidatePar(*Doc, F->Range.Start.Par);
    }
    Doc->MarkParForRelayout(0);
}

void TNoteSeparatorOperation::Swap() {
    std::swap(Separator, Doc->NoteSeparator);
    Doc->MarkParForRelayout(0);
}

TImportListsOperation::TImportListsOperation(TDoc& Owner, std::vector<TAutoList*> Imported)
    : TSubOperation(Owner), Lists(std::move(Imported)) {}

TImportListsOperation::~TImportListsOperation() = default;

void TImportListsOperation::Swap() {
    // An empty Held means the lists stand in the document, so they are taken out; otherwise they
    // go back. Lists holds bare pointers that stay good, because Held owns the objects in between.
    // A list the document no longer has is skipped.
    if (Held.empty()) {
        for (TAutoList* L : Lists) {
            auto It = std::find_if(Doc->Lists.begin(), Doc->Lists.end(), [L](const auto& P) { return P.get() == L; });
            if (It == Doc->Lists.end()) continue;
            Held.push_back(std::move(*It));
            Doc->Lists.erase(It);
        }
    } else {
        for (auto& L : Held) Doc->Lists.push_back(std::move(L));
        Held.clear();
    }
    Doc->SetSwitch(dsListNumbersStale, true);
}

TImportShapesOperation::TImportShapesOperation(TDoc& Owner, std::vector<TShape*> Imported)
    : TSubOperation(Owner), Shapes(std::move(Imported)) {}

TImportShapesOperation::~TImportShapesOperation() = default;

void TImportShapesOperation::Swap() {
    if (Held.empty()) {
        for (TShape* S : Shapes) {
            auto It = std::find_if(Doc->Shapes.begin(), Doc->Shapes.end(), [S](const auto& P) { return P.get() == S; });
            if (It == Doc->Shapes.end()) continue;
            auto& Selected = Doc->ShapeSelection;
            // A shape that leaves the document must not stay selected; putting it back does not
            // select it again.
            Selected.erase(std::remove(Selected.begin(), Selected.end(), S), Selected.end());
            Held.push_back(std::move(*It));
            Doc->Shapes.erase(It);
        }
    } else {
        for (auto& S : Held) Doc->Shapes.push_back(std::move(S));
        Held.clear();
    }
}

void TChangeHyphOptionsOperation::Swap() {
    // The first value holds both bytes: automatic hyphenation, then capitals.
    const int32_t Flags = int32_t(Doc->HyphenateAuto) | (int32_t(Doc->HyphenateCaps) << 8);
    Doc->HyphenateAuto = uint8_t((Values[0] & 0xFF) != 0);
    Doc->HyphenateCaps = uint8_t(((Values[0] >> 8) & 0xFF) != 0);
    Values[0] = Flags;
    std::swap(Values[1], Doc->HyphenationZone);
    std::swap(Values[2], Doc->HyphenationLimit);
    Doc->MarkParForRelayout(0);
    Doc->InvalidateAllLines();
}

// ---------------------------------------------------------------------------
// Field marks

std::unique_ptr<TInsDelFieldOperation> TInsDelFieldOperation::Removal(TDoc& Doc, TField* Field, uint8_t Marks,
                                                                      uint8_t Options) {
    if (!Field) throw Exception("No field to remove.");
    // The step copies the field's range, so the index is brought up to date first.
    Doc.RebuildFieldIndex();
    auto Step = std::make_unique<TInsDelFieldOperation>(Doc);
    Step->State = MarksIn;
    Step->Marks = Marks;
    Step->Options = Options;
    Step->Field = Field;
    Step->StartPar = Field->Range.Start.Par;
    Step->StartOffset = Field->Range.Start.Offset;
    Step->EndPar = Field->Range.End.Par;
    Step->EndOffset = Field->Range.End.Offset;
    return Step;
}

std::unique_ptr<TInsDelFieldOperation> TInsDelFieldOperation::Insertion(TDoc& Doc, std::unique_ptr<TField> Field,
                                                                        const TDocPos& Start, const TDocPos& End,
                                                                        uint8_t Options) {
    auto Step = std::make_unique<TInsDelFieldOperation>(Doc);
    Step->State = MarksOut;
    Step->Marks = fmBoth;
    // The step receives the field and owns it until it runs, so the option for fields owned
    // elsewhere is dropped.
    Step->Options = uint8_t(Options & ~foNotOwner);
    Step->Field = Field.get();
    Step->FHeld = std::move(Field);
    Step->StartPar = Start.Par;
    Step->StartOffset = Start.Offset;
    Step->EndPar = End.Par;
    Step->EndOffset = End.Offset;
    return Step;
}

TInsDelFieldOperation::TInsDelFieldOperation(TDoc& Owner) : TSubOperation(Owner) {}
TInsDelFieldOperation::~TInsDelFieldOperation() = default;

namespace {

// A mark stands in front of a character of its paragraph; a field's end may also
// stand after the paragraph's last one (a field over a section break, or an index
// result, ends there).
bool FieldMarkPlace(const TPar* P, int32_t Offset, uint8_t Code) {
    return P && Offset >= 0 && (Offset < P->Length() || (Code == icFieldEnd && Offset == P->Length()));
}

// The bytes of a mark that tell it from another: its code and four-byte value.
constexpr size_t MarkBytes = 5;

// The field marks in the run of zero-width items from content index I, as code
// and value of each.
std::string StepMarkRun(const TPar& P, int32_t I) {
    std::string Run;
    const uint8_t* D = P.Content.Data;
    for (; I + ContentItemSize <= P.Content.Size && D[I] == 0 && IsZeroWidthCode(D[I + 1]); I += ContentItemSize)
        if (IsFieldMarkCode(D[I + 1])) Run.append(reinterpret_cast<const char*>(D + I + 1), MarkBytes);
    return Run;
}

// Sets the field marks of the run from index I in the order of Run when they
// are the same marks; the other items keep their places.
void StepRestoreMarkRun(TPar& P, int32_t I, const std::string& Run) {
    // A run of one mark has no order to restore.
    if (Run.size() <= MarkBytes) return;
    const std::string Now = StepMarkRun(P, I);
    if (Now == Run) return;
    auto Marks = [](const std::string& Of) {
        std::vector<std::string> Out;
        for (size_t K = 0; K + MarkBytes <= Of.size(); K += MarkBytes) Out.push_back(Of.substr(K, MarkBytes));
        std::sort(Out.begin(), Out.end());
        return Out;
    };
    // Marks may have come or gone since the run was kept; then its order no longer applies and the
    // present one stays.
    if (Marks(Now) != Marks(Run)) return;
    uint8_t* D = P.Content.Data;
    size_t Next = 0;
    for (; I + ContentItemSize <= P.Content.Size && D[I] == 0 && IsZeroWidthCode(D[I + 1]); I += ContentItemSize)
        if (IsFieldMarkCode(D[I + 1])) {
            // Marks are written over marks, five bytes each, so the items between them stay put.
            std::memcpy(D + I + 1, Run.data() + Next, MarkBytes);
            Next += MarkBytes;
        }
}

} // namespace

// Removes the mark (Code) of the field at an offset; returns its rank among the
// field marks standing there, and keeps their order in Run.
int32_t TInsDelFieldOperation::TakeMark(int32_t ParIndex, int32_t Offset, uint8_t Code, std::string& Run) {
    TPar* P = Doc->Par(ParIndex);
    if (!FieldMarkPlace(P, Offset, Code)) throw Exception("Field mark outside the paragraphs.");
    P->Normalize();
    const uint8_t* D = P->Content.Data;
    int32_t Rank = 0;
    const int32_t From = StepIndexAfterChar(*P, Offset);
    for (int32_t I = From; I + ContentItemSize <= P->Content.Size && D[I] == 0 && IsZeroWidthCode(D[I + 1]);
         I += ContentItemSize) {
        // Only field marks count towards the rank; other zero-width items between them do not.
        if (!IsFieldMarkCode(D[I + 1])) continue;
        if (D[I + 1] == Code && FieldOfRef(ItemValueAt(D + I)) == Field) {
            // The whole run is kept, the taken mark included, while it is still complete; a mark
            // that stood alone needs no run.
            Run = StepMarkRun(*P, From);
            if (Run.size() <= MarkBytes) Run.clear();
            P->Content.Delete(I, ContentItemSize);
            P->ContentChanged();
            P->InvalidateLines(false, 0);
            return Rank;
        }
        ++Rank;
    }
    throw Exception("The field's mark is not where the field index says.");
}

void TInsDelFieldOperation::PutMark(int32_t ParIndex, int32_t Offset, int32_t Rank, uint8_t Code, const std::string& Run) {
    TPar* P = Doc->Par(ParIndex);
    if (!FieldMarkPlace(P, Offset, Code)) throw Exception("Field mark outside the paragraphs.");
    P->Normalize();
    const uint8_t* D = P->Content.Data;
    const int32_t From = StepIndexAfterChar(*P, Offset);
    // With rank 1 the mark goes in behind the first one there; where fewer marks are left than the
    // rank says, it goes behind the last.
    int32_t I = From, Seen = 0;
    // Marks stand in front of the format items at an offset.
    while (I + ContentItemSize <= P->Content.Size && D[I] == 0 && IsFieldMarkCode(D[I + 1]) && Seen < Rank) {
        I += ContentItemSize;
        ++Seen;
    }
    InsertContentItem(P->Content, I, Code, Field->Ref());
    StepRestoreMarkRun(*P, From, Run);
    P->ContentChanged();
    P->InvalidateLines(false, 0);
}

void TInsDelFieldOperation::Swap() {
    if (!Field) throw Exception("Field mark step without its field.");
    Doc->MarkParForRelayout((Marks & fmStart) ? StartPar : EndPar);
    const bool Both = Marks == fmBoth;
    if (State == MarksIn) {
        // The end is taken before the start and put back after it, so the ranks match. For an
        // empty field the start has rank 0 and the end rank 1: taken first, the end still counts
        // the start, and on the way back it finds the start in place.
        if (Marks & fmEnd) EndRank = TakeMark(EndPar, EndOffset, icFieldEnd, FEndRun);
        if (Marks & fmStart) {
            // Both marks or neither: a start that cannot be taken puts the end back.
            try {
                StartRank = TakeMark(StartPar, StartOffset, icFieldStart, FStartRun);
            } catch (...) {
                if (Marks & fmEnd) PutMark(EndPar, EndOffset, EndRank, icFieldEnd, FEndRun);
                throw;
            }
        }
        if (Both) {
            auto It = std::find_if(Doc->Fields.begin(), Doc->Fields.end(), [this](const auto& F) { return F.get() == Field; });
            if (It != Doc->Fields.end()) {
                // A field with foNotOwner belongs to another owner: the list lets go of it without
                // destroying it. Otherwise the step holds it while its marks are out.
                if (Options & foNotOwner) It->release();
                else FHeld = std::move(*It);
                Doc->Fields.erase(It);
            }
            if ((Options & foAnchoredObject) && Field->FieldObject) Field->FieldObject->Deleted = true;
        }
        State = MarksOut;
    } else {
        // Both places are checked before either mark goes in.
        for (const auto& [Which, ParIndex, Offset] : {std::tuple{fmStart, StartPar, StartOffset}, std::tuple{fmEnd, EndPar, EndOffset}}) {
            if ((Marks & Which) && !FieldMarkPlace(Doc->Par(ParIndex), Offset, Which == fmStart ? icFieldStart : icFieldEnd))
                throw Exception("Field mark outside the paragraphs.");
        }
        if (Marks & fmStart) PutMark(StartPar, StartOffset, StartRank, icFieldStart, FStartRun);
        if (Marks & fmEnd) PutMark(EndPar, EndOffset, EndRank, icFieldEnd, FEndRun);
        if (Both) {
            // Without FHeld the bare pointer is wrapped again, unless the field is already listed;
            // two entries would destroy it twice.
            if (FHeld) Doc->Fields.push_back(std::move(FHeld));
            else if (std::none_of(Doc->Fields.begin(), Doc->Fields.end(), [this](const auto& F) { return F.get() == Field; }))
                Doc->Fields.push_back(std::unique_ptr<TField>(Field));
            if ((Options & foAnchoredObject) && Field->FieldObject) Field->FieldObject->Deleted = false;
        }
        State = MarksIn;
    }
    const int32_t From = (Marks & fmStart) ? StartPar : EndPar;
    const int32_t To = (Marks & fmEnd) ? EndPar : StartPar;
    for (int32_t I = From; I <= To; ++I)
        if (TPar* P = Doc->Par(I))
            if (TParSideData* S = P->SideData()) S->SpellStamp = 0;
    Doc->RestartSpellScan();
    Doc->SetSwitch(dsFieldIndexStale, true);
}

void TEditFieldOperation::Swap() {
    if (!Field) throw Exception("Field code change for no field.");
    std::swap(Code, Field->CodeText);
    Doc->SetSwitch(dsFieldIndexStale, true);
}

void TChangeFieldPropsOperation::Swap() {
    if (!Field) throw Exception("Field change for no field.");
    std::swap(Type, Field->FieldType);
    std::swap(Code, Field->CodeText);
}

// ---------------------------------------------------------------------------
// Table rows

std::vector<int32_t> RowDataWords(const TTableRow& Row) {
    // Three words for the row, then two for each cell; the second packs FirstMerged in the low
    // byte and Merged in the next, so 1 and 1 give 257.
    std::vector<int32_t> Words{Row.LeftEdge, Row.PercentWidth, int32_t(Row.Cells.size())};
    for (const TTableCell& C : Row.Cells) {
        Words.push_back(C.RightEdge);
        Words.push_back(int32_t(C.FirstMerged) | (int32_t(C.Merged) << 8));
    }
    return Words;
}

void SetRowDataWords(TTableRow& Row, const std::vector<int32_t>& Words) {
    if (Words.size() < 3) return;
    Row.LeftEdge = Words[0];
    Row.PercentWidth = Words[1];
    // The count is held to the limit and to the words that are there: nine words leave room for
    // three cells, whatever the count says.
    const size_t Cells = size_t(std::clamp<int32_t>(Words[2], 0, MaxCellsPerRow));
    Row.Cells.resize(std::min(Cells, (Words.size() - 3) / 2));
    for (size_t K = 0; K < Row.Cells.size(); ++K) {
        Row.Cells[K].RightEdge = Words[3 + 2 * K];
        Row.Cells[K].FirstMerged = uint8_t(Words[4 + 2 * K] & 0xFF);
        Row.Cells[K].Merged = uint8_t((Words[4 + 2 * K] >> 8) & 0xFF);
    }
}

void TRowChangeRecord::Capture(const std::vector<TTableRow*>& List) {
    // Has to be called before the rows are changed; TFormatRowsOperation compares these words with
    // the rows as they are afterwards.
    Rows = List;
    DataBefore.clear();
    for (TTableRow* R : Rows) DataBefore.push_back(RowFormatWords(*R));
}

void TRowChangeRecord::Add(TTableRow* Row) {
    // A row already recorded keeps its first data, which is the state before the edit.
    if (!Row || std::find(Rows.begin(), Rows.end(), Row) != Rows.end()) return;
    Rows.push_back(Row);
    DataBefore.push_back(RowFormatWords(*Row));
}

TFormatRowsOperation::TFormatRowsOperation(TDoc& Owner, const TRowChangeRecord& Record)
    : TSubOperation(Owner), Rows(Record.Rows), FirstPar(Record.FirstPar), ScrollBefore(Record.ScrollBefore),
      ScrollAfter(Record.ScrollAfter), ScrollPos(Record.ScrollPos) {
    if (Record.Rows.size() != Record.DataBefore.size()) throw Exception("Row change without the rows' old data.");
    for (int32_t R = int32_t(Rows.size()) - 1; R >= 0; --R) {
        const std::vector<int32_t> Now = RowFormatWords(*Rows[size_t(R)]);
        const std::vector<int32_t>& Before = Record.DataBefore[size_t(R)];
        // The shorter list counts as zeros, so cells added or removed show up as differences too.
        const size_t Length = std::max(Now.size(), Before.size());
        int32_t Count = 0;
        for (size_t W = Length; W-- > 0;) {
            const int32_t Old = W < Before.size() ? Before[W] : 0;
            const int32_t New = W < Now.size() ? Now[W] : 0;
            if (Old == New) continue;
            // If words 4 and 7 of row 0 held 100 and 5 and have changed, the record reads 5, 7,
            // 100, 4, then the count 2 and the row 0. Read from the back, this yields the row, the
            // count and the pairs with rising word numbers.
            Differences.push_back(Old);
            Differences.push_back(int32_t(W));
            ++Count;
        }
        if (Count == 0) continue;
        Differences.push_back(Count);
        Differences.push_back(R);
    }
    Differences.shrink_to_fit();
}

void TFormatRowsOperation::Exchange(bool Undoing) {
    Doc->MarkParForRelayout(FirstPar);
    // Backwards: each row's pair count and index come after its pairs.
    for (int32_t I = int32_t(Differences.size()); I >= 2;) {
        const int32_t Row = Differences[size_t(I - 1)];
        const int32_t Count = Differences[size_t(I - 2)];
        I -= 2;
        if (Row < 0 || Row >= int32_t(Rows.size()) || Count < 0 || Count * 2 > I)
            throw Exception("Row change record is damaged.");
        TTableRow& Target = *Rows[size_t(Row)];
        std::vector<int32_t> Words = RowFormatWords(Target);
        // The cells a changed count adds need room before their words are set.
        for (int32_t K = 0; K < Count; ++K) {
            const int32_t At = Differences[size_t(I - 2 * K - 1)];
            if (At < 0 || At >= int32_t(RowFormatCountWord + 1 + RowFormatCellWords * MaxCellsPerRow))
                throw Exception("Row change record is damaged.");
            if (size_t(At) >= Words.size()) Words.resize(size_t(At) + 1, 0);
        }
        for (int32_t K = 0; K < Count; ++K) {
            int32_t& Value = Differences[size_t(I - 2 * K - 2)];
            // The pair now holds the other state's word, so the record serves undo and redo in
            // turn.
            std::swap(Value, Words[size_t(Differences[size_t(I - 2 * K - 1)])]);
        }
        // The count word may have been among those exchanged, so the number of cells is read after
        // the exchange.
        const size_t Cells = size_t(std::clamp<int32_t>(Words[RowFormatCountWord], 0, MaxCellsPerRow));
        // Words past the new count are those of removed cells: zero in the row.
        Words.resize(RowFormatCountWord + 1 + RowFormatCellWords * Cells, 0);
        SetRowFormatWords(Target, Words);
        I -= 2 * Count;
    }
    // The words hold the percent widths of the other state as they were: not
    // computed again from the edges, which a percent-wide row read from a file
    // need not fill.
    for (TTableRow* R : Rows) R->Changed = true;
    TPostActions& Post = Doc->CurrentPostActions();
    const TPoint Point = Undoing ? ScrollBefore : ScrollAfter;
    Post.ScrollX = Point.X;
    Post.ScrollY = Point.Y;
    Post.ScrollPos = ScrollPos;
    Doc->ClearTableCache();
    Doc->SetSwitch(dsListNumbersStale, true);
}

// Undo goes to the scroll position from before the edit, the other direction to the one after it.
void TFormatRowsOperation::Swap() { Exchange(Doc->Switch(dsUndoRunning)); }
void TFormatRowsOperation::Redo() { Exchange(false); }

void TDoc::RecomputeRelativeRowWidths(const std::vector<TTableRow*>& Rows, int32_t FirstPar) {
    if (Rows.empty()) return;
    // The table reaches from the leftmost row edge to the rightmost cell edge, over the rows
    // given.
    int32_t Left = INT32_MAX;
    for (const TTableRow* R : Rows) Left = std::min(Left, R->LeftEdge);
    int32_t Extent = 0;
    for (const TTableRow* R : Rows)
        if (!R->Cells.empty()) Extent = std::max(Extent, R->Cells.back().RightEdge - Left);
    // The table is measured against the text width of its section.
    const TSection* Section = Par(FirstPar) ? PageSectionOfPar(FirstPar) : nullptr;
    const int32_t Reference = Section ? Section->PageParams.TextWidth : 0;
    // Without a section or a text width there is nothing to measure against, and the widths stay.
    if (Reference <= 0) return;
    for (TTableRow* R : Rows)
        if (R->PercentWidth > 0) {
            // 5000 stands for the full text width: an extent of 4680 in 9360 gives 2500. The
            // product is taken in 64 bits, as extents above 429496 would overflow 32.
            R->PercentWidth = int32_t(int64_t(Extent) * 5000 / Reference);
            // A preferred width read from a file follows, so it is written as shown.
            if (R->Format.PreferredWidth > 0) R->Format.PreferredWidth = R->PercentWidth;
        }
}

} // namespace qv
