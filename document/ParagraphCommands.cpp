// The commands that rework whole paragraphs: joining paragraphs (and the lines of
// a paragraph), splitting a paragraph at its laid-out lines, sorting paragraphs
// and moving them up or down. They are built from the insertion and deletion
// primitives and from the sort and move steps, so each one undoes in one step.
#include "document/Doc.h"
#include "document/ContentStream.h"
#include "document/Editing.h"
#include "document/Fields.h"
#include "document/Line.h"
#include "document/Par.h"
#include "document/Sections.h"
#include "document/UndoSteps.h"
#include "platform/Exception.h"

#include <algorithm>
#include <string>
#include <vector>

namespace qv {

namespace {

bool ParJoinBlankChar(uint8_t C) { return C == 32 || C == tcNoBreakSpace || C == tcEnSpace || C == tcEmSpace || C == tcQuarterEmSpace; }

// Only spaces before the mark (an empty paragraph counts).
bool ParIsBlank(const TDoc& Doc, int32_t ParIndex) {
    const TPar* P = Doc.Par(ParIndex);
    if (!P) return true;
    for (int32_t I = 0; I + 1 < P->Length(); ++I)
        if (!ParJoinBlankChar(P->CharAt(I))) return false;
    return true;
}

bool ParEndsWith(const TDoc& Doc, int32_t ParIndex, uint8_t Code) {
    const TPar* P = Doc.Par(ParIndex);
    return P && P->Length() > 0 && P->CharAt(P->Length() - 1) == Code;
}

// A line break with no other line break beside it.
bool ParJoinSingleBreak(const TPar& P, int32_t Offset) {
    return P.CharAt(Offset) == tcLineBreak && P.CharAt(Offset - 1) != tcLineBreak && P.CharAt(Offset + 1) != tcLineBreak;
}

void ParCmdSelectPars(TDoc& Doc, int32_t First, int32_t Last) {
    Last = std::min(Last, Doc.ParCount() - 1);
    Doc.CurrentPostActions().SelectionAfter->SetSingleRange(First, 0, Last, Doc.ParLength(Last));
}

void ParCmdInsertMark(TDoc& Doc, int32_t ParIndex, int32_t Offset, int32_t Flags) {
    TDocPos At;
    MakePos(ParIndex, Offset, At);
    Doc.UpdateTypingFormats(At, true);
    Doc.InsertText(AnsiString("\r"), At, Flags);
}

void ParCmdDelete(TDoc& Doc, int32_t ParA, int32_t OffA, int32_t ParB, int32_t OffB, int32_t Flags) {
    TDocPos A, B;
    MakePos(ParA, OffA, A);
    MakePos(ParB, OffB, B);
    Doc.DeleteFragment(nullptr, A, B, Flags);
}

// The lines of one paragraph joined; returns the number of changes made.
int32_t JoinLinesInParagraph(TDoc& Doc, int32_t ParIndex) {
    int32_t Changes = 0;
    const int32_t Smart = SmartCutAndPasteOption() ? isSmartSpacing : 0;
    if (Doc.HasSingleSelection()) {
        const TDocRange R = *Doc.Selection->GetRange(0);
        if (R.Start.Par == ParIndex && R.End.Par == ParIndex && R.Start.Offset < R.End.Offset) {
            const TPar& P = *Doc.Pars[size_t(ParIndex)];
            int32_t Start = R.Start.Offset, End = R.End.Offset;
            while (Start > 0 && P.CharAt(Start - 1) != tcLineBreak) --Start;
            const int32_t MarkAt = P.Length() - 1;
            while (End < MarkAt && P.CharAt(End - 1) != tcLineBreak) ++End;
            TStateSwitchGuard KeepLanguage(Doc, dsKeepTypingLanguage, true);
            if (End > Start && P.CharAt(End - 1) == tcLineBreak) {
                // The break after the selected lines becomes a paragraph mark.
                int32_t From = End - 1;
                if (Smart)
                    while (From > Start && P.CharAt(From - 1) == 32) --From;
                ParCmdDelete(Doc, ParIndex, From, ParIndex, End, 0);
                ParCmdInsertMark(Doc, ParIndex, From, 0);
                ++Changes;
            }
            if (Start > 0 && Doc.Pars[size_t(ParIndex)]->CharAt(Start - 1) == tcLineBreak) {
                ParCmdDelete(Doc, ParIndex, Start - 1, ParIndex, Start, 0);
                ParCmdInsertMark(Doc, ParIndex, Start - 1, 0);
                ++ParIndex;
                ++Changes;
            }
        }
    }
    TPar& P = *Doc.Pars[size_t(ParIndex)];
    for (int32_t I = P.Length() - 2; I >= 0; --I) {
        if (!ParJoinSingleBreak(*Doc.Pars[size_t(ParIndex)], I)) continue;
        ParCmdDelete(Doc, ParIndex, I, ParIndex, I + 1, isSmartSpacing);
        ++Changes;
    }
    if (Changes > 0) ParCmdSelectPars(Doc, ParIndex, ParIndex);
    return Changes;
}

} // namespace

// ---------------------------------------------------------------------------
// Joining

void TDoc::JoinParagraphs(int32_t First, int32_t Last) {
    First = std::clamp(First, 0, ParCount() - 1);
    Last = std::clamp(Last, First, ParCount() - 1);
    const bool Progress = Last - First > 50 && !ProgressSuppressed();
    if (Progress) BeginProgress((Last - First) + (Last - First) / 10, "Performing join paragraphs ...");
    struct TEndProgress {
        bool On;
        ~TEndProgress() {
            if (On) EndProgress(true);
        }
    } EndAtExit{Progress};

    int32_t LineJoins = 0;
    if (HasSelection()) {
        const int32_t Before = ParCount();
        for (int32_t P = Last; P >= First; --P) {
            LineJoins += JoinLinesInParagraph(*this, P);
            if (Progress) SetProgressPosition(Last - P);
        }
        // Lines that became paragraphs of their own lengthen the range.
        Last += ParCount() - Before;
    }
    if (Last > First) {
        if (LineJoins > 0) ParCmdSelectPars(*this, First, Last);
        int32_t BlankBoundaries = 0;
        for (int32_t P = First; P < Last; ++P)
            if (ParIsBlank(*this, P) || ParIsBlank(*this, P + 1)) ++BlankBoundaries;
        if (BlankBoundaries < Last - First) {
            if (LineJoins == 0) ClearSelection(0);
            for (int32_t P = First; P < Last;) {
                if (ParIsBlank(*this, P) || ParIsBlank(*this, P + 1)) {
                    ++P;
                    continue;
                }
                ParCmdDelete(*this, P, ParLength(P) - 1, P + 1, 0, isSmartSpacing);
                --Last;
                if (Progress) SetProgressPosition(P - First);
            }
            ParCmdSelectPars(*this, First, Last);
        }
        return;
    }
    if (LineJoins == 0)
        ShowInfoBox("The \"join paragraphs\" operation can only be applied to a multiple selection of paragraphs.\r"
                    "Make a selection of paragraphs and try again.");
}

// ---------------------------------------------------------------------------
// Splitting

void TDoc::SplitParagraphs(int32_t First, int32_t Last) {
    First = std::clamp(First, 0, ParCount() - 1);
    Last = std::clamp(Last, First, ParCount() - 1);
    if (First == Last) {
        const TPar& P = *Pars[size_t(First)];
        if (!(P.Flags & pflLinesValid) || P.Lines.empty()) return;
    }
    TPooledFragment Saved(CloneFragment(*Selection));
    {
        TStateSwitchGuard Quiet(*this, dsNoSelectionRepaint, true);
        ClearSelection(0);
    }
    for (int32_t P = First; P <= Last; ++P) EnsureParLaidOut(P);
    const int32_t Flags = SmartCutAndPasteOption() ? isSmartSpacing : 0;
    const int32_t Before = ParCount();
    for (int32_t P = Last; P >= First; --P) {
        std::vector<int32_t> Starts;
        const auto& Lines = Pars[size_t(P)]->Lines;
        for (size_t L = 1; L < Lines.size(); ++L) Starts.push_back(Lines[L]->StartOffset);
        std::sort(Starts.begin(), Starts.end());
        Starts.erase(std::unique(Starts.begin(), Starts.end()), Starts.end());
        for (auto It = Starts.rbegin(); It != Starts.rend(); ++It) {
            if (*It <= 0 || *It >= ParLength(P)) continue;
            int32_t At = *It;
            if (Flags & isSmartSpacing) {
                // The spaces that ended the line go with the split.
                int32_t From = At;
                while (From > 0 && Pars[size_t(P)]->CharAt(From - 1) == 32) --From;
                if (From < At && From > 0) {
                    ParCmdDelete(*this, P, From, P, At, 0);
                    At = From;
                }
            }
            ParCmdInsertMark(*this, P, At, Flags);
        }
    }
    const int32_t NewLast = Last + ParCount() - Before;
    if (NewLast == Last) {
        CurrentPostActions().SelectionAfter->AssignMemory(*Saved);
        return;
    }
    MakePos(NewLast, std::max(0, ParLength(NewLast) - 1), CurrentPostActions().CaretAfter);
    ParCmdSelectPars(*this, First, NewLast);
}

// ---------------------------------------------------------------------------
// Sorting

bool TDoc::SortParagraphs(int32_t First, int32_t Last, bool Descending) {
    First = std::clamp(First, 0, ParCount() - 1);
    Last = std::clamp(Last, First, LastParOfStory(StoryOfPar(First)));
    bool Sorted = false;
    auto SortRun = [&](int32_t A, int32_t B) {
        if (B - A < 1) return;
        TSubOperation::Perform(std::make_unique<TSortParsOperation>(*this, A, B, Descending));
        Sorted = true;
    };
    // A paragraph that ends a section keeps its place: moved, its break would
    // carry the section's settings elsewhere and the section after it would go.
    // So does a last paragraph kept without its mark (an opened document's).
    auto EndsSection = [this](int32_t P) {
        const TPar& Par = *Pars[size_t(P)];
        return ParEndsWith(*this, P, tcSectionBreak) || Par.Length() == 0 || !IsParEndTextCode(Par.CharAt(Par.Length() - 1));
    };
    // A paragraph holding a mark of a field that reaches into another paragraph
    // (a bookmark or locked range over several paragraphs, a note body) keeps its
    // place too: moved, it could put the field's end before its start.
    std::vector<bool> Crossing(size_t(Last - First + 1), false);
    if (!Fields.empty()) {
        RebuildFieldIndex();
        for (int32_t P = First; P <= Last; ++P) {
            const TPar& Par = *Pars[size_t(P)];
            const uint8_t* D = Par.Content.Data;
            for (int32_t I = 0; I + ContentItemSize <= Par.Content.Size;) {
                if (D[I] != 0) {
                    I += FindZeroByte(D + I, Par.Content.Size - I);
                    continue;
                }
                if (IsFieldMarkCode(D[I + 1]))
                    if (const TField* F = FieldOfRef(ItemValueAt(D + I)); F && F->Range.Start.Par != F->Range.End.Par)
                        Crossing[size_t(P - First)] = true;
                I += ContentItemSize;
            }
        }
    }
    auto KeepsPlace = [&](int32_t P) { return EndsSection(P) || Crossing[size_t(P - First)]; };
    for (int32_t P = First; P <= Last;) {
        if (!IsTablePar(P)) {
            if (KeepsPlace(P)) {
                ++P;
                continue;
            }
            int32_t End = P;
            while (End + 1 <= Last && !IsTablePar(End + 1) && !KeepsPlace(End + 1)) ++End;
            SortRun(P, End);
            P = End + 1;
            continue;
        }
        if (ParEndsWith(*this, P, tcCellEnd) || ParEndsWith(*this, P, tcRowEnd) || IsRowEnd(P)) {
            ++P;   // a cell of one paragraph, or a row end
            continue;
        }
        // The paragraphs of one cell, through the one that ends it.
        int32_t End = P;
        while (End + 1 <= Last && IsTablePar(End + 1) && !ParEndsWith(*this, End, tcCellEnd) && !IsRowEnd(End + 1))
            ++End;
        // The exchange keeps the cell end in its slot by trading the paragraphs'
        // last items, so each must end with the item of its own end: a field end
        // after the mark (a result that ends a paragraph) would take the cell
        // end's place and leave a paragraph without its end.
        bool AnyKept = false;
        for (int32_t K = P; K <= End; ++K) {
            const TMemory& C = Pars[size_t(K)]->Content;
            const bool OwnEndLast = C.Size >= ContentItemSize && ItemEndsAt(C.Data, C.Size) &&
                                    !IsZeroWidthCode(C.Data[C.Size - ContentItemSize + 1]);
            AnyKept = AnyKept || Crossing[size_t(K - First)] || !OwnEndLast;
        }
        if (!AnyKept) SortRun(P, End);
        P = End + 1;
    }
    if (!Sorted) return false;
    MakePos(Caret.Par, 0, CurrentPostActions().CaretAfter);
    ParCmdSelectPars(*this, First, Last);
    ReorderNoteBodies();
    return true;
}

// ---------------------------------------------------------------------------
// Moving

void TDoc::MoveParagraphRange(int32_t First, int32_t Last, int32_t Target) {
    if (Last < First || Target < 0 || Target > ParCount()) return;
    // Cells shifted, merged or split move their paragraphs whole: a field,
    // bookmark or locked range that reaches out of them over the paragraphs they
    // jump would end before it starts, so the edit is refused whole.
    if (MoveWouldReverseAField(First, Last, Target))
        throw Exception("This operation would move a field, bookmark or locked range apart.");
    auto Step = std::make_unique<TMoveParsOperation>(*this, First, Last - First + 1, Target);
    TSubOperation::Perform(std::move(Step));
    ReorderNoteBodies();
}

// A field, bookmark or locked range that reaches from the block into the
// paragraphs the block jumps over would come out with its end in front of its
// start. Such a move is refused, as a sort keeps such paragraphs in place.
bool TDoc::MoveWouldReverseAField(int32_t First, int32_t Last, int32_t Target) {
    if (Fields.empty()) return false;
    RebuildFieldIndex();
    const bool Down = Target > Last;
    const int32_t JumpFirst = Down ? Last + 1 : Target, JumpLast = Down ? Target - 1 : First - 1;
    auto InBlock = [&](int32_t P) { return P >= First && P <= Last; };
    auto Jumped = [&](int32_t P) { return P >= JumpFirst && P <= JumpLast; };
    for (const auto& F : Fields) {
        const int32_t S = F->Range.Start.Par, E = F->Range.End.Par;
        // A note's text starts and ends where the note does: its first or last
        // paragraph moved without the rest would leave paragraphs in no note,
        // and a paragraph moved over either end would go into another note.
        if (F->Kind == fkNoteText && (InBlock(S) != InBlock(E) || Jumped(S) != Jumped(E))) return true;
        if (S == E) continue;
        if (Down ? InBlock(S) && Jumped(E) : InBlock(E) && Jumped(S)) return true;
    }
    return false;
}

bool TDoc::MoveParagraphs(int32_t Direction) {
    if (Direction == 0) return false;
    TPooledFragment Block(AcquireFragment());
    bool TableBlock = false;
    const bool HadSelection = HasSelection();
    if (HadSelection) {
        Block->AssignMemory(*Selection);
        // A block that reaches into a table takes the whole rows it touches: a
        // part of a row moved alone would leave cells that no row ends.
        for (int32_t I = 0; I < Block->RangeCount(); ++I) {
            TDocRange& R = *Block->GetRange(I);
            const int32_t EndPar = R.End.Offset == 0 && R.End.Par > R.Start.Par ? R.End.Par - 1 : R.End.Par;
            if (IsTablePar(R.Start.Par)) {
                TDocRange Row;
                GetRowRange(R.Start.Par, Row);
                R.Start = Row.Start;
                TableBlock = true;
            }
            if (IsTablePar(EndPar)) {
                TDocRange Row;
                GetRowRange(EndPar, Row);
                R.End = Row.End;
                TableBlock = true;
            }
        }
    } else if (IsTablePar(Caret.Par)) {
        TDocRange Row;
        GetRowRange(Caret.Par, Row);
        Block->SetSingleRange(Row.Start.Par, Row.Start.Offset, Row.End.Par, Row.End.Offset);
        TableBlock = true;
    } else {
        Block->SetSingleRange(Caret.Par, 0, Caret.Par, ParLength(Caret.Par));
    }
    NormalizeFragment(*Block);
    ExtendOverCollapsed(*Block);

    const int32_t Story = StoryOfPar(Block->GetRange(0)->Start.Par);
    if (Story == stFootnotes || Story == stEndnotes) {
        ShowInfoBox("This operation is not possible on footnotes/endnotes.");
        return false;
    }
    if (Story == stHeadersFooters) {
        ShowInfoBox("This operation is not possible on headers/footers.");
        return false;
    }
    if (Block->RangeCount() > 1) {
        if (TableBlock || IsTablePar(Block->GetRange(0)->Start.Par))
            ShowInfoBox("This operation is not possible on tables.");
        else
            ShowInfoBox("Currently, a number of non-contiguous fragments are selected in this document. This operation "
                        "cannot be applied to such a multiple selection.\r\rPlease, select a single fragment and try again.");
        return false;
    }
    const TDocRange R = *Block->GetRange(0);
    const int32_t First = R.Start.Par;
    // A range that ends at the start of a paragraph does not take that paragraph.
    const int32_t Last = R.End.Offset == 0 && R.End.Par > First ? R.End.Par - 1 : R.End.Par;
    const int32_t StoryFirst = FirstParOfStory(Story), StoryLast = LastParOfStory(Story);
    const int32_t Count = Last - First + 1;

    // A last paragraph kept without its mark (an opened document's) stays last:
    // anywhere else it would run into the paragraph after it.
    const TPar& LastOfStory = *Pars[size_t(StoryLast)];
    const bool LastUnmarked = LastOfStory.Length() == 0 || !IsParEndTextCode(LastOfStory.CharAt(LastOfStory.Length() - 1));
    int32_t Target;
    if (Direction < 0) {
        if (First <= StoryFirst) return false;
        if (Last >= StoryLast && (LastUnmarked || IsTablePar(First - 1) || ParEndsWith(*this, First - 1, tcSectionBreak)))
            return false;
        Target = VisibleParAtOrBefore(First - 1);
        if (IsTablePar(Target)) {
            TDocRange Row;
            GetRowRange(Target, Row);
            Target = Row.Start.Par;
        }
    } else {
        const int32_t Following = StoryLast - Last;
        if (Following < (IsTablePar(Last) ? 2 : 1)) return false;
        if (ParEndsWith(*this, Last, tcSectionBreak) && Following < 2) return false;
        const int32_t Below = Last + 1;
        int32_t HiddenFirst = UnsetInt32, HiddenLast = UnsetInt32;
        if (Below + 1 <= StoryLast) FindCollapsedRange(Below + 1, HiddenFirst, HiddenLast);
        if (HiddenFirst != UnsetInt32 && HiddenFirst == Below + 1 && HiddenLast >= HiddenFirst)
            Target = HiddenLast + 1;   // past the whole collapsed block under the heading below
        else
            Target = Below + 1;
        if (IsTablePar(Below)) {
            TDocRange Row;
            GetRowRange(Below, Row);
            Target = std::max(Target, Row.End.Par + 1);
        }
        Target = std::min(Target, StoryLast + 1);
        if (Target > StoryLast && LastUnmarked) return false;
    }
    if (Target >= First && Target <= Last + 1) return false;
    if (MoveWouldReverseAField(First, Last, Target)) return false;

    const TDocPos OldCaret = Caret;
    MoveParagraphRange(First, Last, Target);
    const int32_t NewFirst = Target < First ? Target : Target - Count;
    const int32_t NewLast = NewFirst + Count - 1;
    TPostActions& After = CurrentPostActions();
    if (TableBlock || HadSelection) {
        ParCmdSelectPars(*this, NewFirst, NewLast);
        if (Direction < 0) MakePos(NewFirst, 0, After.CaretAfter);
        else MakePos(NewLast, ParLength(NewLast), After.CaretAfter);
        SetSwitch(dsKeepCaret, true);
        SetSwitch(dsPageWisePlacement, true);
    } else {
        const int32_t Within = std::clamp(OldCaret.Par - First, 0, Count - 1);
        MakePos(NewFirst + Within, std::min(OldCaret.Offset, std::max(0, ParLength(NewFirst + Within) - 1)),
                After.CaretAfter);
        After.SelectionAfter->Clear();
    }
    return true;
}

// ---------------------------------------------------------------------------
// Edit kinds

namespace {

int32_t ParCmdIntArg(const TEditCall& Call, int32_t I, int32_t Default) {
    const void* P = Call.RawArg(I);
    return P ? *static_cast<const int32_t*>(P) : Default;
}

void JoinParagraphsKind(TEditCall& Call) { Call.Doc.JoinParagraphs(Call.Arg<int32_t>(0), Call.Arg<int32_t>(1)); }
void SplitParagraphsKind(TEditCall& Call) { Call.Doc.SplitParagraphs(Call.Arg<int32_t>(0), Call.Arg<int32_t>(1)); }
void SortParagraphsKind(TEditCall& Call) {
    const void* Descending = Call.RawArg(2);
    Call.ParagraphsSorted = Call.Doc.SortParagraphs(Call.Arg<int32_t>(0), Call.Arg<int32_t>(1),
                                                    Descending && *static_cast<const uint8_t*>(Descending) != 0);
}
void MoveParagraphsKind(TEditCall& Call) { Call.Doc.MoveParagraphs(ParCmdIntArg(Call, 0, 0)); }

} // namespace

void RegisterParagraphCommandKinds() {
    RegisterEditKind(19, JoinParagraphsKind);
    RegisterEditKind(20, SplitParagraphsKind);
    RegisterEditKind(21, SortParagraphsKind);
    RegisterEditKind(22, MoveParagraphsKind);
}

} // namespace qv
