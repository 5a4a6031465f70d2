// Deleting and replacing: the one delete of the editor (DeleteFragment) and the
// rules that keep a document well formed while ranges go: the paragraph mark at
// the end of a range and the last mark of a story, table cells and rows, note
// bodies, sections with their headers and footers, field marks, and hyperlinks
// whose shown text is their address. The replace routines delete a range and put
// new content in its place in the replaced text's format.
#include "document/Doc.h"
#include "document/ContentStream.h"
#include "document/Editing.h"
#include "document/FieldMarks.h"
#include "document/Fields.h"
#include "document/Par.h"
#include "document/Sections.h"
#include "document/Shape.h"
#include "document/StoryHolder.h"
#include "document/ShapeSteps.h"
#include "document/UndoSteps.h"
#include "platform/Exception.h"

#include <algorithm>
#include <map>

namespace qv {

int32_t HolderLastPar(TDoc& Doc, int32_t Par) {
    const int32_t Story = Doc.StoryOfPar(Par);
    if (Story != stMain) {
        TDocPos At;
        MakePos(Par, 0, At);
        TDocRange Holder;
        if (Doc.FindFieldAt(At, &Holder, 255, Story == stHeadersFooters ? fkStory : fkNoteText)) return Holder.End.Par;
    }
    return Doc.LastParOfStory(Story);
}

namespace {

// Whether a note's text has its paragraphs to itself: it starts its first
// paragraph and runs to the mark of its last, and every field with a mark in
// them lies wholly inside. Such a note goes with its paragraphs when its
// reference goes.
bool NoteHoldsItsParagraphs(const TDoc& Doc, const TField& Body) {
    const TDocRange& R = Body.Range;
    if (R.Start.Offset != 0 || R.End.Par < R.Start.Par || R.Start.Par <= 0 || R.End.Par >= Doc.ParCount()) return false;
    if (R.End.Offset < Doc.ParLength(R.End.Par) - 1) return false;
    const int32_t Story = Doc.StoryOfPar(R.Start.Par);
    if ((Story != stFootnotes && Story != stEndnotes) || Doc.StoryOfPar(R.End.Par) != Story) return false;
    std::map<int32_t, int32_t> Marks;   // field: 1 start seen, 2 end seen
    for (int32_t I = R.Start.Par; I <= R.End.Par; ++I) {
        const TMemory& C = Doc.Pars[size_t(I)]->Content;
        for (int32_t K = 0; K + ContentItemSize <= C.Size;) {
            if (C.Data[K] != 0) {
                ++K;
                continue;
            }
            const uint8_t Code = C.Data[K + 1];
            if (Code == icFieldStart) Marks[ItemValueAt(C.Data + K)] |= 1;
            else if (Code == icFieldEnd) Marks[ItemValueAt(C.Data + K)] |= 2;
            K += ContentItemSize;
        }
    }
    return std::all_of(Marks.begin(), Marks.end(), [](const auto& M) { return M.second == 3; });
}

} // namespace

// ---------------------------------------------------------------------------
// DeleteFragment

void TDoc::RecordShapeSelection() {
    // Recorded before and after a change, so undo and redo each find the
    // selection of their side.
    TSubOperation::Perform(std::make_unique<TSelShapesOperation>(*this, ShapeSelection));
}

void TDoc::DeleteFragment(const TCompoundFragment* Fragment, const TDocPos& Start, const TDocPos& End, int32_t Flags) {
    if ((Flags & dfDeleteSelectedShapes) && !ShapeSelection.empty()) {
        RecordShapeSelection();
        if (!(Flags & isKeepObjects)) {
            // Each selected floating shape loses its anchor, and with it its place.
            RebuildFieldIndex();
            for (TShape* Shape : std::vector<TShape*>(ShapeSelection))
                for (const auto& F : Fields)
                    if (F->Kind == fkAnchored && F->FieldObject == Shape) {
                        RemoveShapeFromZOrder(*Shape);
                        TSubOperation::Perform(TInsDelFieldOperation::Removal(*this, F.get(), TInsDelFieldOperation::fmBoth,
                                                                             TInsDelFieldOperation::foAnchoredObject));
                        break;
                    }
            ShapeSelection.clear();
            RecordShapeSelection();
        }
    }
    TStateSwitchGuard Running(*this, dsDeleteRunning, true);
    int32_t Counter = 0;
    const bool WholeWordsOnly = (Flags & dfSmartSpacingWholeWords) != 0;
    auto RangeFlags = [&](const TDocRange& R) {
        if (!WholeWordsOnly) return Flags;
        return RangeIsWholeWords(R) ? Flags | isSmartSpacing : Flags & ~isSmartSpacing;
    };
    const int32_t StoryBefore = StoryOfPar(std::min(Start.Par, ParCount() - 1));
    if (Fragment) {
        TPooledFragment Copy(CloneFragment(*Fragment));
        NormalizeFragment(*Copy);
        for (int32_t I = Copy->RangeCount() - 1; I >= 0; --I) {
            TDocRange R = *Copy->GetRange(I);
            if (Counter > 0) {
                // Nothing of an earlier range may lie after what was already deleted.
                if (ComparePos(R.End, Caret) > 0) R.End = Caret;
                if (ComparePos(R.Start, Caret) > 0) R.Start = Caret;
            }
            if (IsRangeEmpty(R)) continue;
            DeleteRangeCore(R, RangeFlags(R), Counter);
        }
    } else {
        TDocRange R;
        MakeRange(Start, End, R);
        if (!IsRangeEmpty(R)) DeleteRangeCore(R, RangeFlags(R), Counter);
    }
    if ((Counter > 0 || Switch(dsClearingStory)) && !Switch(dsNoEditPosition)) {
        if (Switch(dsClearingStory)) {
            // What was the whole story leaves one paragraph in its plain style; fields
            // that still start in the story lose their marks.
            if (StyleRoutines().ApplyStyle && Caret.Par < ParCount()) {
                TDocRange Left;
                RangeFromOffsets(Caret.Par, 0, Caret.Par, ParLength(Caret.Par), Left);
                StyleRoutines().ApplyStyle(*this, Left, 0, ClearParFormat, ClearCharFormat);
            }
            RebuildFieldIndex();
            const int32_t First = FirstParOfStory(StoryBefore), Last = LastParOfStory(StoryBefore);
            std::vector<TField*> Leaving;
            for (const auto& F : Fields)
                if (F->Kind != fkNoteText && F->Kind != fkStory && F->Range.Start.Par >= First && F->Range.Start.Par <= Last)
                    Leaving.push_back(F.get());
            for (TField* F : Leaving) TSubOperation::Perform(TInsDelFieldOperation::Removal(*this, F));
        }
        CurrentPostActions().SelectionAfter->Clear();
    }
}

void TDoc::DeleteRangeCore(const TDocRange& Range, int32_t Flags, int32_t& Counter) {
    int32_t Sp = Range.Start.Par, So = Range.Start.Offset, Ep = Range.End.Par, Eo = Range.End.Offset;
    if (Ep >= ParCount()) {
        Ep = ParCount() - 1;
        Eo = ParLength(Ep);
    }
    if (Sp < 0 || Sp >= ParCount() || Ep < Sp || (Ep == Sp && Eo < So)) return;
    So = std::clamp(So, 0, ParLength(Sp));
    Eo = std::clamp(Eo, 0, ParLength(Ep));
    const int32_t Story = StoryOfPar(Sp);
    if (StoryOfPar(Ep) != Story) return;   // a range never spans stories
    // A range never runs from one header, footer or note into the next, and the
    // last paragraph of one keeps its mark as a story's last paragraph does.
    const int32_t HolderLast = HolderLastPar(*this, Sp);
    if (Ep > HolderLast) return;
    // From inside a paragraph outside a table into a table: refused.
    if (So > 0 && !IsTablePar(Sp) && IsTablePar(Ep)) return;

    // Cell by cell: both ends in one table, from a cell's start to a cell's end.
    if (Switch(dsDeleting) && IsTablePar(Sp) && IsTablePar(Ep)) {
        TDocRange TableA, TableB, CellA, CellB;
        GetTableRange(Sp, TableA);
        GetTableRange(Ep, TableB);
        GetCellRange(Sp, CellA);
        GetCellRange(Ep, CellB);
        const bool SameTable = RangesEqual(TableA, TableB);
        const bool CellStart = So == 0 && Sp == CellA.Start.Par;
        const bool CellEnd = Ep == CellB.End.Par && Eo >= ParLength(Ep) - 1;
        if (SameTable && CellStart && CellEnd) {
            TStateSwitchGuard Off(*this, dsDeleting, false);
            for (int32_t P = Ep; P >= Sp;) {
                if (IsRowEnd(P)) {
                    --P;
                    continue;
                }
                TDocRange Cell;
                GetCellRange(P, Cell);
                TDocRange Contents;
                RangeFromOffsets(Cell.Start.Par, 0, Cell.End.Par, std::max(0, ParLength(Cell.End.Par) - 1), Contents);
                if (!IsRangeEmpty(Contents)) DeleteRangeCore(Contents, Flags | dfKeepParMark, Counter);
                P = Cell.Start.Par - 1;
            }
            return;
        }
    }

    // The paragraph mark at the end.
    auto StepBack = [&] { Eo = ParLength(Ep) - 1; };
    auto MoveOn = [&] {
        // The end moves to the start of the next paragraph, which must be of the story
        // (or the end of the paragraph list).
        if (Ep + 1 < ParCount() && (StoryOfPar(Ep + 1) != Story || Ep + 1 > HolderLast)) {
            StepBack();
            return;
        }
        ++Ep;
        Eo = 0;
    };
    if (Eo >= ParLength(Ep) && !(Flags & dfKeepParMark)) {
        const bool LastOfAll = Ep == ParCount() - 1;
        const bool NextIsTable = Ep + 1 < ParCount() && IsTablePar(Ep + 1);
        if (So == 0 || LastOfAll || IsTablePar(Ep) || !NextIsTable) {
            if (Ep != HolderLast) {
                MoveOn();
            } else if ((Flags & dfAllowFinalMark) && Story == stMain) {
                TDocRange Table;
                if (IsTablePar(Sp)) GetTableRange(Sp, Table);
                if (Sp == FirstParOfStory(Story) || So > 0) StepBack();
                else if (!IsTablePar(Ep) && ((IsTablePar(Sp) && Table.Start.Par < Sp) || (Sp > 0 && IsTablePar(Sp - 1))))
                    StepBack();
                else if (Sections.size() <= 1) MoveOn();
                else {
                    UpdateSectionRanges();
                    if (SectionOfPar(Sp)->FirstPar == Sp) StepBack();
                    else MoveOn();
                }
            } else {
                StepBack();
            }
        } else {
            StepBack();   // the mark before a table stays
        }
    }
    if (Ep == Sp && Eo <= So) {
        TDocRange Empty;
        EmptyRangeAt(Sp, So, Empty);
        RememberRangeEdgeFormats(Empty);
        return;
    }
    // A cell mark never goes alone.
    if (!Switch(dsNoTableChecks) && IsTablePar(Sp) && Ep == Sp + 1 && Eo == 0) {
        const TPar& P = *Pars[size_t(Sp)];
        if (P.Length() > 0 && P.CharAt(P.Length() - 1) == tcCellEnd) return;
    }
    TDocRange Final;
    RangeFromOffsets(Sp, So, Ep, Eo, Final);
    // Table structure is repaired by the table services; until then a range that
    // would cut through rows and take cell or row ends with it is refused rather
    // than leave a broken table.
    if (!Switch(dsNoTableChecks)) {
        bool TakesStructure = false;
        for (int32_t I = Sp; I <= std::min(Ep, ParCount() - 1) && !TakesStructure; ++I) {
            const TPar& P = *Pars[size_t(I)];
            const int32_t From = I == Sp ? So : 0, To = I == Ep ? Eo : P.Length();
            for (int32_t K = From; K < To && K < P.Length(); ++K)
                if (P.CharAt(K) == tcCellEnd || P.CharAt(K) == tcRowEnd) {
                    TakesStructure = true;
                    break;
                }
        }
        TDocRange Cut = Final;
        if (Cut.End.Offset == 0 && Cut.End.Par > Cut.Start.Par) MakePos(Cut.End.Par - 1, ParLength(Cut.End.Par - 1), Cut.End);
        if (TakesStructure && (RangeCutsTableRow(Cut) || (So > 0 && IsTablePar(Sp)))) return;
    }

    // The merged paragraph takes the format of the first one.
    if (!(Flags & dfKeepEndParFormat) && Ep > Sp && Ep < ParCount() && StoryOfPar(Ep) == Story) {
        TPar& First = *Pars[size_t(Sp)];
        const bool ListPar = First.List() != nullptr;
        if (So > 0 || ((Flags & dfCarryListFormat) && ListPar)) {
            TPar& Last = *Pars[size_t(Ep)];
            RestoreParFormat(*this, Ep, First.ParFormat);
            if (ListPar && Last.Length() > 0) {
                TCharFormat Mark = GetParCharFormat(Sp, First.Length());
                TDocPos A, B;
                MakePos(Ep, Last.Length() - 1, A);
                MakePos(Ep, Last.Length(), B);
                TSubOperation::Perform(std::make_unique<TFormatFontOperation>(*this, A, B, Mark));
            }
        }
    }

    // Hyperlinks and note references inside, and the sections before. Both come
    // from the field index by position: Update Fields deletes once per result, and
    // a walk over every field here made it quadratic in the number of fields.
    std::vector<TField*> NoteRefs;
    const bool MainText = Story == stMain;
    if (!(Flags & dfNoNotesAndHeaders) && MainText && !Fields.empty()) {
        for (TField* F : FieldsStartingBetween(*this, Final.Start, Final.End))
            if (F->Kind == fkNoteRef && ComparePos(F->Range.End, Final.End) <= 0 &&
                ComparePos(F->Range.Start, Final.End) < 0)
                NoteRefs.push_back(F);
    }
    const std::vector<TField*> Links = ListOwnAddressLinks(*this, Final, true);
    std::vector<TSection*> SectionsBefore;
    for (const auto& S : Sections) SectionsBefore.push_back(S.get());
    UpdateSectionRanges();
    TSection* FirstSection = MainText ? SectionOfPar(Sp) : nullptr;
    const bool FirstSectionStart = FirstSection && Sections.size() > 1 && FirstSection == Sections.front().get();
    TSectionFormat FirstFormat{};
    TPageParams FirstPage{};
    if (FirstSection) {
        FirstFormat = FirstSection->SectFormat;
        FirstPage = FirstSection->PageParams;
    }
    if (MainText && !(Flags & dfKeepSectionData)) {
        const int32_t EndSectionPar = std::min(Ep, StoryParCounts[stMain] - 1);
        TSection* LastSection = SectionOfPar(EndSectionPar);
        if (FirstSection && LastSection && FirstSection != LastSection) {
            // Headers and footers the surviving section lacks come over from the first.
            auto Moved = LastSection->HeaderFooters;
            auto Left = FirstSection->HeaderFooters;
            bool Any = false;
            for (int K = 0; K < HeaderFooterSlotCount; ++K)
                if (Left[size_t(K)] && !Moved[size_t(K)]) {
                    Moved[size_t(K)] = Left[size_t(K)];
                    Left[size_t(K)] = nullptr;
                    Any = true;
                }
            if (Any) {
                TSubOperation::Perform(std::make_unique<TChangeSectHeadersOperation>(*this, LastSection, Moved));
                TSubOperation::Perform(std::make_unique<TChangeSectHeadersOperation>(*this, FirstSection, Left));
            }
        }
    }
    const bool ThroughStoryEnd = Ep > LastParOfStory(Story) || (Ep == LastParOfStory(Story) && Eo >= ParLength(Ep) - 1);
    const bool WholePars = So == 0 && Eo == 0 && Ep > Sp;

    // The field marks that reach out of the range stay.
    TDetachedMarks Kept;
    if (!Switch(dsReplaceKeepsMarks))
        Kept = DetachFieldMarks(*this, Final.Start, Final.End, false, (Flags & dfMarksFromEnd) != 0, true);

    TDocPos A, B;
    MakePos(Sp, So, A);
    MakePos(Ep, Eo, B);
    auto Step = TInsDelOperation::Removal(*this, A, B, !(Flags & isKeepObjects));
    Step->RecordsEditPosition = Switch(dsRecordsEditPosition) && !Switch(dsNoEditPosition);
    TSubOperation::Perform(std::move(Step));

    const TCharFormat EdgeStart = RangeStartEdgeFormat, EdgeEnd = RangeEndEdgeFormat;
    bool MovedBack = false;
    TDocPos NewCaret = A;
    const int32_t StoryLast = LastParOfStory(Story);
    if (StoryLast < Sp) {
        MakePos(StoryLast, std::max(0, ParLength(StoryLast) - 1), NewCaret);
        MovedBack = true;
    }
    Caret = NewCaret;
    if (!Switch(dsReplaceKeepsMarks)) ReattachFieldMarks(*this, Kept, NewCaret, NewCaret);

    if (ThroughStoryEnd && MainText && !(Flags & dfKeepSectionData) && SectionsBefore.size() > 1 && FirstSectionStart) {
        // The first section's settings now hold for the whole main text: for each
        // section that holds paragraphs of it (one a paste has taken over before
        // its break goes in holds none, and the steps would not find it).
        const int32_t MainLast = StoryParCounts[stMain] - 1;
        UpdateSectionRanges();
        const std::vector<TSection*> All = [&] {
            std::vector<TSection*> Out;
            for (const auto& S : Sections)
                if (S->FirstPar <= S->LastPar && S->LastPar >= 0 && S->FirstPar <= MainLast) Out.push_back(S.get());
            return Out;
        }();
        std::vector<TFormatSectOperation::TBlock> Blocks;
        std::vector<TPageParams> Pages;
        for (TSection* S : All) {
            Blocks.push_back({FirstFormat, S->PageNumberStyle, S->PageNumberStart});
            Pages.push_back(FirstPage);
        }
        const int32_t LastMain = StoryParCounts[stMain] - 1;
        TSubOperation::Perform(std::make_unique<TFormatSectOperation>(*this, 0, LastMain, false, Blocks));
        TSubOperation::Perform(std::make_unique<TChangePageParamsOperation>(*this, 7, 0, LastMain, Pages));
    }
    RangeStartEdgeFormat = EdgeStart;
    RangeEndEdgeFormat = EdgeEnd;
    CurrentPostActions().CaretAfter = Caret;
    if ((Flags & isSmartSpacing) && !MovedBack && !WholePars) FixSpacingAt(NewCaret);

    if (!(Flags & dfNoNotesAndHeaders) && MainText) {
        TStateSwitchGuard MarksKept(*this, dsReplaceKeepsMarks, false);
        const TDocPos Keep = Caret;
        for (TField* Ref : NoteRefs) {
            TField* Body = Ref->LinkedField;
            if (!Body || std::none_of(Fields.begin(), Fields.end(), [Body](const auto& F) { return F.get() == Body; }))
                continue;
            RebuildFieldIndex();
            if (NoteHoldsItsParagraphs(*this, *Body)) {
                // Its paragraphs go whole: deleted as a range, the last mark of the
                // note stayed and held the note's marks in an empty paragraph that
                // belongs to no reference and is on no page.
                RemoveWholeParagraphs(Body->Range.Start.Par, Body->Range.End.Par - Body->Range.Start.Par + 1);
                Caret = Keep;
                continue;
            }
            TDocRange Note = Body->Range;
            if (Note.End.Offset >= ParLength(Note.End.Par) - 1) Note.End.Offset = ParLength(Note.End.Par);
            DeleteFragment(nullptr, Note.Start, Note.End, dfNoNotesAndHeaders);
            Caret = Keep;
        }
        if (Sections.size() != SectionsBefore.size()) {
            for (TSection* Gone : SectionsBefore) {
                if (std::any_of(Sections.begin(), Sections.end(), [Gone](const auto& S) { return S.get() == Gone; }))
                    continue;
                for (TField* Header : Gone->HeaderFooters) {
                    if (!Header || std::none_of(Fields.begin(), Fields.end(), [Header](const auto& F) { return F.get() == Header; }))
                        continue;
                    RebuildFieldIndex();
                    // Its text goes; the holder's last mark stays, and with it the
                    // holder's marks at both ends. With the marks taken from the end
                    // only, the holder's start went with its first paragraph while
                    // its end stayed (a field that ends before it starts).
                    DeleteFragment(nullptr, Header->Range.Start, Header->Range.End, dfNoNotesAndHeaders);
                    Caret = Keep;
                }
            }
        }
        CurrentPostActions().CaretAfter = Caret;
    }
    // Joined paragraphs can leave a drop cap in the middle of one.
    if (!Switch(dsReplaceKeepsMarks)) CheckDropCapsOfPar(Caret.Par);
    UpdateOwnAddressLinks(*this, Links);
    ++Counter;
}

// ---------------------------------------------------------------------------
// Replacing

namespace {

// The shared first steps: the end kept off the story's final mark, the marks of
// the range taken out by the replace itself, and the range deleted.
struct TReplaceStart {
    TDocPos Start, End;
    TDocPos NewStart;   // where the new content goes in
    TDocPos MarksAt;    // where the range collapsed (before a row end was skipped)
    TDetachedMarks Marks;
};

TReplaceStart ReplaceDeleteRange(TDoc& Doc, TDocPos Start, TDocPos End, int32_t Flags) {
    const int32_t Story = Doc.StoryOfPar(std::min(Start.Par, Doc.ParCount() - 1));
    const int32_t Last = Doc.LastParOfStory(Story);
    if (End.Par >= Doc.ParCount()) MakePos(Doc.ParCount() - 1, Doc.ParLength(Doc.ParCount() - 1), End);
    if (End.Par == Last && End.Offset >= Doc.ParLength(Last)) {
        bool Allowed = (Flags & dfAllowFinalMark) && Start.Offset == 0 && Start.Par != Doc.FirstParOfStory(Story);
        if (Allowed && Doc.Sections.size() > 1) {
            Doc.UpdateSectionRanges();
            Allowed = Doc.SectionOfPar(Start.Par)->FirstPar != Start.Par;
        }
        if (!Allowed) End.Offset = Doc.ParLength(Last) - 1;
    }
    // Replacing never reaches past the header, footer or note the range starts in.
    // Nor does it take the mark that ends one: deleting would keep that mark, and the
    // holder's end would then be carried off with the range's other marks.
    if (const int32_t HolderLast = HolderLastPar(Doc, Start.Par);
        End.Par > HolderLast || (Story != stMain && End.Par == HolderLast && End.Offset >= Doc.ParLength(HolderLast)))
        MakePos(HolderLast, std::max(0, Doc.ParLength(HolderLast) - 1), End);
    // The mark in front of a table stays when the range starts before the table:
    // taken with the range, it left the new content at the start of the table's
    // first cell, and the paragraphs the content brings at the outer level stood
    // in the cell unended.
    {
        auto Level = [&Doc](int32_t P) {
            return Doc.IsTablePar(P) ? GetParFormatField(Doc.Pars[size_t(P)]->ParFormat, paTableLevel) : 0;
        };
        const int32_t Next = End.Offset == 0 ? End.Par : End.Offset >= Doc.ParLength(End.Par) ? End.Par + 1 : -1;
        if (Next > Start.Par && Next <= Last && Level(Next) > Level(Start.Par) && Level(Next - 1) < Level(Next))
            MakePos(Next - 1, std::max(0, Doc.ParLength(Next - 1) - 1), End);
    }
    TReplaceStart Out;
    // The new content goes where the range starts, also when the range cannot go.
    Doc.Caret = Start;
    Out.Start = Start;
    Out.End = End;
    // A drop cap the range reaches into is taken out first and made again after.
    Doc.SaveDropCap(Start);
    if (!Doc.Switch(dsCallerKeepsMarks)) Out.Marks = DetachFieldMarks(Doc, Start, End, false);
    {
        TStateSwitchGuard KeepMarks(Doc, dsReplaceKeepsMarks, true);
        Doc.DeleteFragment(nullptr, Start, End, Flags & ~isSmartSpacing);
    }
    // A range that starts on a row end (a row end alone is never deleted) has its
    // new content put where a page shows it, as typed text is. The range's marks
    // then stay where it was: carried with the content past the cells a merge
    // covers, a field's start went behind its own end in one of them.
    Out.MarksAt = Doc.Caret;
    Doc.SkipRowEndAtCaret();
    Out.NewStart = Doc.Caret;
    return Out;
}

// The marks taken out go back around the new content: those that stood where
// the range started in front of it, the others after it.
void ReplaceFinish(TDoc& Doc, TReplaceStart& State) {
    const TDocPos ContentEnd = Doc.CurrentPostActions().CaretAfter;
    if (SamePos(State.MarksAt, State.NewStart)) {
        ReattachFieldMarks(Doc, State.Marks, State.NewStart, ContentEnd);
    } else {
        // The content went past the row end: the marks go back together, in their
        // order, where the range was. The row end is behind content that went into
        // the cell before it (a table that ends its story) and moves down with the
        // paragraphs the content brought.
        TDocPos MarksAt = State.MarksAt;
        if (MarksAt.Par > State.NewStart.Par) MarksAt.Par += ContentEnd.Par - State.NewStart.Par;
        ReattachFieldMarks(Doc, State.Marks, MarksAt, MarksAt);
    }
    // Note bodies are put in the order of their references only now: with a
    // body's mark taken out its paragraphs are not known, and moving them then
    // split a body of two paragraphs from its end.
    Doc.ReorderNoteBodies();
    Doc.RestoreDropCap();
    Doc.CurrentPostActions().SelectionAfter->Clear();
}

} // namespace

void TDoc::ReplaceRangeWithStream(const TDocPos& Start, const TDocPos& End, const TMemory& Stream, int32_t ParBreaks,
                                  int32_t Flags) {
    TReplaceStart State = ReplaceDeleteRange(*this, Start, End, Flags);
    const bool StartedPar = State.Start.Offset == 0;
    TypingFormatAfter = RangeEndEdgeFormat;
    if (StartedPar) TypingFormatBefore = RangeEndEdgeFormat;
    {
        TStateSwitchGuard NoMarks(*this, dsNoFieldMarkKeeping, true);
        TStateSwitchGuard KeepMarks(*this, dsReplaceKeepsMarks, false);
        TStateSwitchGuard NotYet(*this, dsNoNoteReordering, true);
        InsertStream(Stream, Caret, ParBreaks, StoryOfPar(Caret.Par), Flags);
    }
    ReplaceFinish(*this, State);
}

void TDoc::ReplaceRangeWithText(const TDocPos& Start, const TDocPos& End, const AnsiString& Text, int32_t Flags) {
    ReplaceRangeWithText(Start, End, AnsiToWide(Text), Flags | isUnicodeText);
}

void TDoc::ReplaceRangeWithText(const TDocPos& Start, const TDocPos& End, const WideString& Text, int32_t Flags) {
    TDocRange Range;
    MakeRange(Start, End, Range);
    // A link whose whole shown text is replaced goes, and its text takes the look
    // of the text around it.
    if (!Switch(dsKeepHyperlinkOnReplace) && !Fields.empty()) {
        RebuildFieldIndex();
        for (const auto& F : Fields)
            if (F->Kind == fkField && F->FieldType == ftHyperlink && RangesEqual(F->Range, Range)) {
                TField* Link = F.get();
                TCharFormat Around = Range.Start.Offset > 0 ? GetParCharFormat(Range.Start.Par, Range.Start.Offset)
                                                            : GetParCharFormat(Range.End.Par, Range.End.Offset + 1);
                TSubOperation::Perform(TInsDelFieldOperation::Removal(*this, Link));
                TCharFormat Look = ClearCharFormat;
                Look[csUnderline] = Around[csUnderline];
                Look[csTextColor] = Around[csTextColor];
                TSubOperation::Perform(std::make_unique<TFormatFontOperation>(*this, Range.Start, Range.End, Look));
                break;
            }
    }
    const int32_t Highlight = TypingFormat[csHighlight];
    UpdateTypingFormats(Range.Start, true);
    // Paragraph formats of the replaced paragraphs, for text that brings its own breaks.
    std::vector<std::pair<TParFormat, TCharFormat>> SavedPars;
    if (Switch(dsKeepReplacedParFormats) && (Flags & isUnicodeText) && Text.find(u'\r') != WideString::npos &&
        (End.Par > Start.Par || End.Offset >= ParLength(End.Par) - 1)) {
        const int32_t Last = End.Offset >= ParLength(End.Par) && End.Par + 1 < ParCount() ? End.Par + 1 : End.Par;
        for (int32_t I = Start.Par; I <= Last; ++I)
            SavedPars.emplace_back(Pars[size_t(I)]->ParFormat, GetParCharFormat(I, ParLength(I)));
    }
    TReplaceStart State = ReplaceDeleteRange(*this, Start, End, Flags);
    const bool StartedPar = State.Start.Offset == 0;
    TypingFormatAfter = RangeEndEdgeFormat;
    if (StartedPar) TypingFormatBefore = RangeEndEdgeFormat;
    if (!Switch(dsListBreakTyping)) {
        TypingFormat = RangeStartEdgeFormat;
        TypingFormat[csHighlight] = Highlight;
        SetTypingLanguageAndFont(TypingFormat);
    }
    const TDocPos At = Caret;
    {
        TStateSwitchGuard NoMarks(*this, dsNoFieldMarkKeeping, true);
        TStateSwitchGuard KeepMarks(*this, dsReplaceKeepsMarks, false);
        TStateSwitchGuard NotYet(*this, dsNoNoteReordering, true);
        InsertText(Text, At, Flags | isUnicodeText);
    }
    if (!SavedPars.empty()) {
        const int32_t Last = CurrentPostActions().CaretAfter.Par;
        for (int32_t I = At.Par, K = 0; I <= Last && I < ParCount(); ++I, ++K) {
            const auto& [Format, Mark] = SavedPars[size_t(std::min<int32_t>(K, int32_t(SavedPars.size()) - 1))];
            RestoreParFormat(*this, I, Format);
            TDocPos A, B;
            MakePos(I, ParLength(I) - 1, A);
            MakePos(I, ParLength(I), B);
            TSubOperation::Perform(std::make_unique<TFormatFontOperation>(*this, A, B, Mark));
        }
    }
    ReplaceFinish(*this, State);
}

void TDoc::ChangeCharCode(int32_t ParIndex, int32_t Offset, uint8_t NewCode) {
    TSubOperation::Perform(std::make_unique<TFastReplaceTextOperation2>(*this, ParIndex, Offset, NewCode));
}

} // namespace qv
