#include "document/UndoSteps.h"

#include "document/ContentStream.h"
#include "document/Doc.h"
#include "document/Fields.h"
#include "document/Par.h"
#include "document/PostEdit.h"
#include "document/Sections.h"
#include "document/Shape.h"
#include "document/TableRow.h"
#include "platform/Exception.h"

#include <algorithm>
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
    const uint8_t* D = P.Content.Data;
    const int32_t Size = P.Content.Size;
    int32_t Position = 0;
    for (int32_t I = 0; I < Size;) {
        if (D[I] != 0) {
            const int32_t Run = FindZeroByte(D + I, Size - I);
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
    TCharFormat F = DefaultCharFormat;
    StepApplyFormatItems(P.Content.Data, 0, Index, F);
    return F;
}

// Items that turn format From into format To, in slot order.
void StepAppendFormatChange(TMemory& Out, const TCharFormat& From, const TCharFormat& To) {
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
            if (I < Size && D[I] == StreamParFormat) I += 1 + ParFormatSize;
        } else {
            ++I;
        }
    }
}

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
        for (TLine* L : P->Lines) ReleaseLine(L);
        P->Lines.clear();
    }
}

// Past the field marks standing right after the removed content that belong to
// it: end marks of fields that start inside it, and whole empty fields (a field
// inserted without text is taken out the same way). A field taken out goes whole.
int32_t StepTakeClosingMarks(const TPar& P, int32_t To, const std::vector<const uint8_t*>& Removed,
                             const std::vector<int32_t>& RemovedSizes) {
    std::vector<int32_t> Started;
    for (size_t K = 0; K < Removed.size(); ++K)
        StepForEachStreamItem(Removed[K], std::max(0, RemovedSizes[K]), [&Started](uint8_t Code, int32_t Value) {
            if (Code == icFieldStart) Started.push_back(Value);
        });
    const uint8_t* D = P.Content.Data;
    auto EndFollows = [&](int32_t From, int32_t Value) {
        for (int32_t I = From; I + ContentItemSize <= P.Content.Size && D[I] == 0 && IsFieldMarkCode(D[I + 1]);
             I += ContentItemSize)
            if (D[I + 1] == icFieldEnd && ItemValueAt(D + I) == Value) return true;
        return false;
    };
    while (To + ContentItemSize <= P.Content.Size && D[To] == 0 && IsFieldMarkCode(D[To + 1])) {
        const int32_t Value = ItemValueAt(D + To);
        const bool Closing = D[To + 1] == icFieldEnd && std::find(Started.begin(), Started.end(), Value) != Started.end();
        const bool Empty = D[To + 1] == icFieldStart && EndFollows(To + ContentItemSize, Value);
        if (!Closing && !Empty) break;
        if (Empty) Started.push_back(Value);
        To += ContentItemSize;
    }
    return To;
}

std::unique_ptr<TPar> StepNewPar(TDoc& Doc, const uint8_t* Data, int32_t Size, const TParFormat& Format) {
    auto P = std::make_unique<TPar>(&Doc);
    P->ParFormat = Format;
    P->Content.Assign(Data, Size);
    P->ContentChanged();
    return P;
}

} // namespace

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
    Step->Story = uint8_t(Doc.StoryOfPar(std::min(At.Par, Doc.ParCount() - 1)));
    Step->OwnsObjects = OwnsObjects;
    Step->Stream.Assign(Content, Size);
    return Step;
}

std::unique_ptr<TInsDelOperation> TInsDelOperation::Removal(TDoc& Doc, const TDocPos& Start, const TDocPos& End,
                                                            bool OwnsObjects) {
    auto Step = std::make_unique<TInsDelOperation>(Doc);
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
    int32_t First = -1, Last = -1;
    if (EndPar < Doc->ParCount()) Doc->FindCollapsedRange(EndPar, First, Last);
    if (First > 0 && First >= StartPar) MakePos(First - 1, std::max(0, Doc->ParLength(First - 1) - 1), Pos);
    return Pos;
}

void TInsDelOperation::Swap() {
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
    StepForEachStreamItem(Stream.Data, Stream.Size, NoteMoved);
    if (State == ContentInDocument) Remove();
    else Insert();
    StepForEachStreamItem(Stream.Data, Stream.Size, NoteMoved);
    if (Story == stMain && Doc->Sections.size() != SectionsBefore) {
        // Page sizes may have changed with the sections: the zoom is fitted again.
        TStateSwitchGuard NoCaret(*Doc, dsCaretUpdates, false);
        TStateSwitchGuard NoRepaint(*Doc, dsNoRepaint, true);
        TStateSwitchGuard NotReady(*Doc, dsViewNotReady, true);
        Doc->SetZoomMode(Doc->FitMode);
    }
    State = uint8_t(1 - State);
    FSwappedOnce = true;
    // An edit inside one paragraph that moved no field marks leaves the other
    // fields where they were: only this paragraph's marks need their offsets.
    if (IndexWasCurrent && ParBreaks == 0 && !MovedMarks && Doc->Fields.size() == FieldsBefore) {
        Doc->RebuildFieldIndexForPar(StartPar);
        Doc->SetSwitch(dsFieldIndexStale, false);
    } else {
        Doc->SetSwitch(dsFieldIndexStale, true);
    }
    if (RangesWereCurrent && ParBreaks == 0 && !MovedBreaks) Doc->SetSwitch(dsSectionRangesStale, false);
    Doc->RestartSpellScan();
    Doc->ClearTableCache();
}

void TInsDelOperation::ValidateHeldStream() const {
    std::string Error;
    if (ParBreaks == 0) {
        if (!ValidateContent(Stream.Data, Stream.Size, TContentShape::Piece, &Error))
            throw Exception("Content to insert is damaged: " + Error + ".");
        return;
    }
    const auto Pieces = SplitParStream(Stream.Data, Stream.Size);
    const auto Ends = std::count_if(Pieces.begin(), Pieces.end(), [](const auto& P) { return P.EndsParagraph; });
    if (Ends != ParBreaks)
        throw Exception("Content to insert holds " + std::to_string(Ends) + " paragraph ends, not " +
                        std::to_string(ParBreaks) + ".");
}

int32_t TInsDelOperation::SkipKeptMarks(const TPar& P, int32_t Index, bool Collect) {
    const uint8_t* D = P.Content.Data;
    if (Collect) {
        KeptFieldMarks = std::make_unique<std::vector<TField*>>();
        while (Index + ContentItemSize <= P.Content.Size && D[Index] == 0 && IsFieldMarkCode(D[Index + 1])) {
            KeptFieldMarks->push_back(FieldOfRef(ItemValueAt(D + Index)));
            Index += ContentItemSize;
        }
        return Index;
    }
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
    if (!OwnsObjects) return;
    bool SectionsBack = false, FlowsAround = false;
    StepForEachStreamItem(Data, Size, [&](uint8_t Code, int32_t Value) {
        auto Held = std::find_if(FHeldObjects.begin(), FHeldObjects.end(),
                                 [Value](const auto& O) { return O && O->Ref() == Value; });
        std::unique_ptr<TReferenced> Object;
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
    if (FlowsAround)
        if (TPar* P = Doc->Par(StartPar)) P->Flags |= pflFlowsAround;
}

void TInsDelOperation::UnregisterObjects(const uint8_t* Data, int32_t Size) {
    if (!OwnsObjects) return;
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
    if (ParBreaks == 0) InsertWithinPar();
    else if (StartPar >= Doc->ParCount()) AppendPars();
    else InsertAcrossPars();
}

void TInsDelOperation::InsertWithinPar() {
    TPar* P = Doc->Par(StartPar);
    if (!P || StartOffset < 0 || StartOffset >= P->Length())
        throw Exception("Insertion point " + std::to_string(StartPar) + ":" + std::to_string(StartOffset) +
                        " lies outside the paragraphs.");
    P->Normalize();
    const bool Fresh = !FSwappedOnce && !KeptFieldMarks;
    const int32_t At = SkipKeptMarks(*P, StepIndexAfterChar(*P, StartOffset), Fresh);
    const int32_t MarksEnd = StepSkipItems(*P, At, true);
    const int32_t FormatsEnd = StepSkipItems(*P, MarksEnd, false);
    TMemory OldTail, NewTail;
    OldTail.Assign(P->Content.Data + MarksEnd, FormatsEnd - MarksEnd);
    if (FTailSaved) {
        NewTail.AssignMemory(FTailFormat);
    } else {
        const TCharFormat Before = StepFormatAt(*P, At);
        TCharFormat Following = Before, Last = Before;
        StepApplyFormatItems(OldTail.Data, 0, OldTail.Size, Following);
        StepApplyFormatItems(Stream.Data, 0, Stream.Size, Last);
        StepAppendFormatChange(NewTail, Last, Following);
    }
    RegisterObjects(Stream.Data, Stream.Size);
    StepReplaceBytes(P->Content, MarksEnd, FormatsEnd, NewTail);
    P->Content.Insert(Stream.Data, At, Stream.Size);
    FTailFormat.AssignMemory(OldTail);
    FTailSaved = true;

    TMemory Inserted;
    StreamToText(Stream.Data, Stream.Size, Inserted);
    EndPar = StartPar;
    EndOffset = StartOffset + Inserted.Size;
    Stream.Clear();
    StepMarkAfterContentChange(*Doc, StartPar);
    Doc->RelayoutPar(StartPar);
    if (P->List() && TextHasLineBreakChar(P->Text.Data, P->Text.Size)) Doc->SetSwitch(dsListNumbersStale, true);
    if (GetParFormatField(P->ParFormat, paOutlineLevel) != 9) Doc->SetSwitch(dsOutlineStale, true);
}

void TInsDelOperation::InsertAcrossPars() {
    const auto Pieces = SplitParStream(Stream.Data, Stream.Size);
    TPar* P = Doc->Par(StartPar);
    if (!P || StartOffset < 0 || StartOffset >= P->Length())
        throw Exception("Insertion point " + std::to_string(StartPar) + ":" + std::to_string(StartOffset) +
                        " lies outside the paragraphs.");
    Doc->MarkParForRelayout(StartPar);
    P->Normalize();
    const bool Fresh = !FSwappedOnce && !KeptFieldMarks;
    const int32_t At = SkipKeptMarks(*P, StepIndexAfterChar(*P, StartOffset), Fresh);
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
    const TParFormat OwnFormat = P->ParFormat;

    std::vector<std::unique_ptr<TPar>> NewPars;
    TParFormat Previous = OwnFormat;
    UnsetParFormatField(Previous, paCollapsed);
    for (int32_t K = 1; K < ParBreaks; ++K) {
        const TParStreamPiece& Piece = Pieces[size_t(K)];
        if (Piece.HasParFormat) Previous = Piece.ParFormat;
        NewPars.push_back(StepNewPar(*Doc, Stream.Data + Piece.Start, Piece.Length, Previous));
    }
    NewPars.push_back(StepNewPar(*Doc, LastContent.Data, LastContent.Size, OwnFormat));

    RegisterObjects(Stream.Data, Stream.Size);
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
    EndOffset = RestText.Size;
    if (!Doc->Switch(dsUndoOrRedoRunning) && RestText.Size == 0) {
        // A new paragraph started by the edit types on in the format typed before it.
        Doc->SelectionCharFormat = Doc->TypingFormat;
        Doc->SetSwitch(dsCaretFormatChanged, true);
        Doc->SetSwitch(dsKeepCaretFormat, true);
    }
    Stream.Clear();
    StepMarkAfterContentChange(*Doc, StartPar);
    Doc->StoryParCounts[Story] += ParBreaks;
    Doc->ReindexParsFrom(StartPar);
    for (uint8_t Id : {dsSectionRangesStale, dsOutlineStale, dsCollapsedListStale, dsListNumbersStale})
        Doc->SetSwitch(Id, true);
}

void TInsDelOperation::AppendPars() {
    const auto Pieces = SplitParStream(Stream.Data, Stream.Size);
    if (!Pieces.back().EndsParagraph) throw Exception("Paragraphs appended at the end must be whole.");
    if (Doc->ParCount() > 0) Doc->MarkParForRelayout(Doc->ParCount() - 1);
    RegisterObjects(Stream.Data, Stream.Size);
    TParFormat Previous = DefaultParFormat;
    for (const auto& Piece : Pieces) {
        if (Piece.HasParFormat) Previous = Piece.ParFormat;
        Doc->Pars.push_back(StepNewPar(*Doc, Stream.Data + Piece.Start, Piece.Length, Previous));
    }
    Stream.Clear();
    Doc->StoryParCounts[Story] += ParBreaks;
    Doc->ReindexParsFrom(StartPar);
    EndPar = Doc->ParCount();
    EndOffset = 0;
    for (uint8_t Id : {dsSectionRangesStale, dsOutlineStale, dsCollapsedListStale, dsListNumbersStale})
        Doc->SetSwitch(Id, true);
}

// ---- Removal ------------------------------------------------------------------

void TInsDelOperation::Remove() {
    const int32_t Count = Doc->ParCount();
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
    RememberRangeEdgeFormatsForStep();
    if (ParBreaks == 0) RemoveWithinPar();
    else if (EndPar == Count) RemoveTrailingPars();
    else RemoveAcrossPars();
}

void TInsDelOperation::RememberRangeEdgeFormatsForStep() {
    TDocRange R;
    RangeFromOffsets(StartPar, StartOffset, EndPar, EndOffset, R);
    if (EndPar >= Doc->ParCount()) MakePos(Doc->ParCount() - 1, Doc->ParLength(Doc->ParCount() - 1), R.End);
    Doc->RememberRangeEdgeFormats(R);
}

void TInsDelOperation::RemoveWithinPar() {
    TPar* P = Doc->Par(StartPar);
    P->Normalize();
    const bool BreakGone = TextHasLineBreakChar(P->Text.Data + StartOffset, EndOffset - StartOffset);
    const bool NoteNumber = P->HasAutoNoteNumber();
    const bool ListBreaks = P->List() && TextHasLineBreakChar(P->Text.Data, P->Text.Size);
    const int32_t From = SkipKeptMarks(*P, StepIndexAfterChar(*P, StartOffset), false);
    int32_t To = std::max(From, StepIndexAfterChar(*P, EndOffset));
    To = StepTakeClosingMarks(*P, To, {P->Content.Data + From}, {To - From});
    const int32_t MarksEnd = StepSkipItems(*P, To, true);
    const int32_t FormatsEnd = StepSkipItems(*P, MarksEnd, false);
    TMemory OldTail, NewTail;
    OldTail.Assign(P->Content.Data + MarksEnd, FormatsEnd - MarksEnd);
    if (FTailSaved) {
        NewTail.AssignMemory(FTailFormat);
    } else {
        const TCharFormat Before = StepFormatAt(*P, From);
        StepAppendFormatChange(NewTail, Before, StepFormatAt(*P, FormatsEnd));
    }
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
        std::vector<const uint8_t*> Parts{P->Content.Data + From, Q->Content.Data};
        std::vector<int32_t> Sizes{P->Content.Size - From, To};
        for (int32_t I = StartPar + 1; I < EndPar; ++I) {
            Parts.push_back(Doc->Pars[size_t(I)]->Content.Data);
            Sizes.push_back(Doc->Pars[size_t(I)]->Content.Size);
        }
        To = StepTakeClosingMarks(*Q, To, Parts, Sizes);
    }
    const int32_t MarksEnd = StepSkipItems(*Q, To, true);
    const int32_t FormatsEnd = StepSkipItems(*Q, MarksEnd, false);
    TMemory OldTail, NewTail;
    OldTail.Assign(Q->Content.Data + MarksEnd, FormatsEnd - MarksEnd);
    if (FTailSaved) NewTail.AssignMemory(FTailFormat);
    else StepAppendFormatChange(NewTail, StepFormatAt(*P, From), StepFormatAt(*Q, FormatsEnd));

    Stream.Clear();
    Stream.Append(P->Content.Data + From, P->Content.Size - From);
    AppendParEndRecord(Stream, P->ParFormat);
    for (int32_t I = StartPar + 1; I < EndPar; ++I) {
        const TPar& Middle = *Doc->Pars[size_t(I)];
        Stream.AppendMemory(Middle.Content);
        AppendParEndRecord(Stream, Middle.ParFormat);
    }
    Stream.Append(Q->Content.Data, To);

    P->Content.SetSize(From);
    P->Content.Append(Q->Content.Data + To, MarksEnd - To);
    P->Content.AppendMemory(NewTail);
    P->Content.Append(Q->Content.Data + FormatsEnd, Q->Content.Size - FormatsEnd);
    P->ParFormat = Q->ParFormat;
    FTailFormat.AssignMemory(OldTail);
    FTailSaved = true;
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
    int32_t I = P->ContentIndexOf(Offset);
    uint8_t* D = P->Content.Data;
    for (size_t K = 0; K < Text.size(); ++K) {
        while (I < P->Content.Size && D[I] == 0) I += ContentItemSize;   // items take no character here
        assert(I < P->Content.Size && "replacement runs past the content");
        if (I >= P->Content.Size) break;
        const uint8_t New = uint8_t(Text[K]);
        Text[K] = char(P->Text.Data[Offset + int32_t(K)]);
        D[I] = New;
        P->Text.Data[Offset + int32_t(K)] = New;
        ++I;
    }
    P->Flags &= uint16_t(~pflUnicodeValid);
    Doc->RelayoutPar(Par);
}

void TFastReplaceTextOperation2::Swap() {
    TPar* P = Doc->Par(Par);
    if (!P || Offset < 0 || Offset >= P->Length())
        throw Exception("Character to replace lies outside paragraph " + std::to_string(Par) + ".");
    P->Normalize();
    const int32_t I = P->ContentIndexOf(Offset);
    uint8_t* D = P->Content.Data + I;
    if (I + ContentItemSize > P->Content.Size || D[0] != 0) throw Exception("No control code at that offset.");
    const uint8_t Old = P->Text.Data[Offset];
    if (Code == tcCellEnd) {
        D[1] = icCellEnd;
        D[2] = D[3] = D[4] = D[5] = 0;
    } else {
        D[1] = icSpecialChar;
        D[2] = Code;
        D[3] = D[4] = D[5] = 0;
    }
    P->Text.Data[Offset] = Code;
    Code = Old;
    P->Flags &= uint16_t(~(pflNormalized | pflUnicodeValid));
    Doc->RelayoutPar(Par);
    Doc->ClearTableCache();
}

// ---------------------------------------------------------------------------
// Sorting and moving paragraphs

void TSortParsOperation::ExchangePars(int32_t A, int32_t B) {
    TPar& X = *Doc->Pars[size_t(A)];
    TPar& Y = *Doc->Pars[size_t(B)];
    const bool XCell = X.Length() > 0 && X.Text.Data[X.Length() - 1] == tcCellEnd;
    const bool YCell = Y.Length() > 0 && Y.Text.Data[Y.Length() - 1] == tcCellEnd;
    if ((XCell || YCell) && ItemEndsAt(X.Content.Data, X.Content.Size) && ItemEndsAt(Y.Content.Data, Y.Content.Size)) {
        // Cell ends stay in their slots: the paragraphs trade their last items.
        uint8_t Temp[5];
        uint8_t* XI = X.Content.Data + X.Content.Size - ContentItemSize + 1;
        uint8_t* YI = Y.Content.Data + Y.Content.Size - ContentItemSize + 1;
        std::memcpy(Temp, XI, 5);
        std::memcpy(XI, YI, 5);
        std::memcpy(YI, Temp, 5);
        std::swap(X.Text.Data[X.Length() - 1], Y.Text.Data[Y.Length() - 1]);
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
    for (int32_t I = First; I <= Last; ++I) Doc->Pars[size_t(I)]->Index = I;
    if (!SortedOnce) {
        auto Compare = [this](int32_t A, int32_t B) {
            const TPar& X = *Doc->Pars[size_t(A)];
            const TPar& Y = *Doc->Pars[size_t(B)];
            const int C = CompareTextInUserLocale(AnsiToWide(X.Text.AsText()), AnsiToWide(Y.Text.AsText()), false);
            const int R = C < 0 ? -1 : C > 0 ? 1 : 0;
            return Descending ? -R : R;
        };
        // Index quicksort with the middle element as pivot; every exchange is recorded.
        std::vector<std::pair<int32_t, int32_t>> Stack{{First, Last}};
        while (!Stack.empty()) {
            auto [Lo, Hi] = Stack.back();
            Stack.pop_back();
            if (Lo >= Hi) continue;
            const int32_t Mid = Lo + (Hi - Lo) / 2;
            if (Mid != Hi) {
                ExchangePars(Mid, Hi);
                Exchanges.emplace_back(Mid, Hi);
            }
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
        for (const auto& [A, B] : Exchanges) ExchangePars(A, B);
    }
    if (Exchanges.empty()) return;
    std::reverse(Exchanges.begin(), Exchanges.end());
    int32_t Smallest = First;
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
    if (Source < 0 || Count <= 0 || Source + Count > Count_ || Target < 0 || Target > Count_)
        throw Exception("Paragraphs to move lie outside the document.");
    Doc->MarkParForRelayout(std::min(Source, Target));
    if (Source + Count != Target && Source != Target) {
        if (FieldMarks) Doc->SetSwitch(dsFieldIndexNotesMove, true);
        std::vector<std::unique_ptr<TPar>> Block;
        for (int32_t I = 0; I < Count; ++I) Block.push_back(std::move(Doc->Pars[size_t(Source + I)]));
        Doc->Pars.erase(Doc->Pars.begin() + Source, Doc->Pars.begin() + Source + Count);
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
        Doc->StoryParCounts[SourceStory] -= Count;
        Doc->StoryParCounts[TargetStory] += Count;
        std::swap(SourceStory, TargetStory);
    }
    for (uint8_t Id : {dsListNumbersStale, dsOutlineStale, dsCollapsedListStale, dsSectionRangesStale, dsFieldIndexStale})
        Doc->SetSwitch(Id, true);
    Doc->ClearTableCache();
}

void TNullOperation::Swap() {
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
    ShapeSelection.erase(std::remove(ShapeSelection.begin(), ShapeSelection.end(), Shape), ShapeSelection.end());
    AnchoredShapeSelection.erase(std::remove(AnchoredShapeSelection.begin(), AnchoredShapeSelection.end(), Shape),
                                 AnchoredShapeSelection.end());
    if (ActiveShape == Shape) ActiveShape = nullptr;
    AnchoredShapesKnown = false;
    auto It = std::find_if(Shapes.begin(), Shapes.end(), [Shape](const auto& P) { return P.get() == Shape; });
    if (It != Shapes.end()) Shapes.erase(It);
}

} // namespace qv
