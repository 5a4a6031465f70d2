// The direct-formatting edits: page settings, paragraph and font formats, stepped
// font values, shrinking the page count, tabs and stepped paragraph values. The
// paragraph and font edits are also the primitives through which every other edit
// changes formats: they turn a partly set format into the steps that change
// exactly what differs.
#include "document/Doc.h"
#include "document/EditEntry.h"
#include "document/FormatCommands.h"
#include "document/FormattingEdits.h"
#include "document/Lists.h"
#include "document/Par.h"
#include "document/Sections.h"
#include "document/Styles.h"
#include "document/TabManager.h"
#include "document/UndoSteps.h"

#include <algorithm>

namespace qv {

// ---------------------------------------------------------------------------
// Targets

TPooledFragment FormattingTarget(TDoc& Doc, const TCompoundFragment* Fragment, const TDocRange* Range) {
    TPooledFragment F(AcquireFragment());
    // A range comes before the fragment, and the fragment before the selection; an empty range
    // counts as not given. The result is a separate fragment, so callers may rewrite it without
    // touching the selection.
    if (Range && !IsRangeEmpty(*Range)) F->SetSingleRange(Range->Start.Par, Range->Start.Offset, Range->End.Par, Range->End.Offset);
    else if (Fragment) F->AssignMemory(*Fragment);
    else F->AssignMemory(*Doc.Selection);
    Doc.NormalizeFragment(*F);
    return F;
}

// The paragraph numbers are cut to those the document has. If nothing is left, First is greater
// than Last and the callers' loops do not run.
void ParsOfFormattingRange(const TDoc& Doc, const TDocRange& R, int32_t& First, int32_t& Last) {
    First = std::max(0, R.Start.Par);
    Last = std::min(Doc.ParCount() - 1, R.End.Par);
    // A range that ends at the start of a paragraph does not take that paragraph.
    if (Last > First && R.End.Offset == 0) --Last;
}

namespace {

// An empty fragment stands for the caret's paragraph.
void FormatCaretParIfEmpty(TDoc& Doc, TCompoundFragment& F) {
    // The range set here holds no characters, but ParsOfFormattingRange still turns it into one
    // paragraph, which is all a paragraph edit needs.
    if (IsFragmentEmpty(&F)) F.SetSingleRange(Doc.Caret.Par, Doc.Caret.Offset, Doc.Caret.Par, Doc.Caret.Offset);
}

} // namespace

// ---------------------------------------------------------------------------
// Kind 1

void TDoc::FormatParagraphs(const TCompoundFragment* Fragment, const TDocRange* Range, const TParFormat& Requested) {
    // A request with nothing set ends here, before a target is built or a step is made.
    if (ParFormatIsClear(Requested)) return;
    TPooledFragment Target = FormattingTarget(*this, Fragment, Range);
    FormatCaretParIfEmpty(*this, *Target);
    TParChanges Changes;
    for (int32_t I = 0; I < Target->RangeCount(); ++I) {
        int32_t First, Last;
        ParsOfFormattingRange(*this, *Target->GetRange(I), First, Last);
        // Each range gets one step that holds the changes of all its paragraphs. It is performed
        // only if at least one paragraph differs, so formatting text that already fits adds no
        // step.
        auto Step = std::make_unique<TFormatParsOperation>(*this);
        bool Any = false;
        for (int32_t P = First; P <= Last; ++P) {
            const TPar& Par = *Pars[size_t(P)];
            if (Par.CharAt(0) == tcRowEnd && !Switch(dsTableToText)) {
                // A row end keeps the format of row ends, at its own table depth.
                TParFormat RowEnd = DefaultTableParFormat;
                // The table level is copied from the paragraph itself, because the default format
                // would otherwise move the row end to another nesting depth. The requested format
                // is not used for a row end at all.
                CopyParFormatField(RowEnd, paTableLevel, Par.ParFormat);
                CollectParFormatChanges(Par.ParFormat, RowEnd, Changes);
            } else {
                // The changes are worked out for each paragraph, since the same request can mean
                // different stored indents depending on the current first line.
                CollectParFormatChanges(Par.ParFormat, Requested, Changes);
            }
            if (Changes.empty()) continue;
            Step->AddPar(P, Changes);
            Any = true;
        }
        if (Any) TSubOperation::Perform(std::move(Step));
    }
}

// ---------------------------------------------------------------------------
// Kind 2

void TDoc::FormatFont(const TCompoundFragment* Fragment, const TDocRange* Range, const TCharFormat& Requested,
                      uint8_t Flags) {
    // The caller's request stays untouched; the steps below rewrite this copy.
    TCharFormat R = Requested;
    // HighlightAny is a marker and not a colour to apply. It is dropped before the test for an
    // empty request, so a request with nothing else in it does nothing.
    if (R[csHighlight] == HighlightAny) R[csHighlight] = UnsetInt32;
    if (CharFormatIsClear(R)) return;
    // Done before the ways part, so that the typing format and the formatted text both receive the
    // switched-off opposites.
    ResolveExclusiveEffects(R);
    TPooledFragment Target = FormattingTarget(*this, Fragment, Range);

    const bool LanguageCommand = Switch(dsLanguageCommand);
    // Without a selection the command may take the word around the caret, if the option bit 0x80
    // or the language command asks for it.
    if (IsFragmentEmpty(Target.get()) && ((EditFlagsOption() & 0x80) || LanguageCommand)) {
        const TDocSpan Word = GetWordAt(Caret);
        const int32_t Start = Word.Pos.Offset, End = Word.Pos.Offset + Word.Count;
        // The language command accepts the edges of the word, other commands only its inside: for
        // a word from 4 to 9, a caret at 4 or 9 counts for the language command alone. A caret
        // outside a word, in a paragraph of length 1, takes that single position instead.
        const bool Inside = Word.Count > 0 && Word.Pos.Par == Caret.Par &&
                            (LanguageCommand ? Caret.Offset >= Start && Caret.Offset <= End
                                             : Caret.Offset > Start && Caret.Offset < End);
        if (Inside) Target->SetSingleRange(Caret.Par, Start, Caret.Par, End);
        else if (ParLength(Caret.Par) == 1) Target->SetSingleRange(Caret.Par, Caret.Offset, Caret.Par, 1);
    }
    if (IsFragmentEmpty(Target.get())) {
        // Nothing to format: the next typed characters take the format. Typing
        // starts from the caret's format, so that one holds it too (until the
        // caret moves and takes the format of its new place).
        CharFormatOverwriteSet(TypingFormat, R);
        CharFormatOverwriteSet(SelectionCharFormat, R);
        // The switch marks a typing format that differs from the text at the caret.
        // AdjustCharValue then steps from TypingFormat, so repeated steps add up before anything
        // is typed.
        if (Switch(dsCaretUpdates)) SetSwitch(dsCaretFormatChanged, true);
        return;
    }
    // While a changed typing format is pending, it supplies the slots that the request leaves
    // unset; slots the request sets keep their values.
    if (Switch(dsCaretFormatChanged)) CharFormatFillUnset(R, TypingFormat);
    for (int32_t I = 0; I < Target->RangeCount(); ++I) {
        const TDocRange& Part = *Target->GetRange(I);
        if (IsRangeEmpty(Part)) continue;
        // Each range that is not empty becomes a step of its own, all with the same format.
        TSubOperation::Perform(std::make_unique<TFormatFontOperation>(*this, Part.Start, Part.End, R));
    }
    // Bit 1 of Flags asks for no selection to remain after the edit.
    if (Flags & 1) {
        CurrentPostActions().SelectionAfter->Clear();
    }
}

// ---------------------------------------------------------------------------
// Kind 3

namespace {

// Runs of one value of a slot within a paragraph part: (start, end, value).
struct TFormatSlotRun {
    // End is exclusive, so a run of one character at position 5 is stored as 5 and 6.
    int32_t Start, End, Value;
};

// The content mixes plain bytes, one position each, with items that begin with a zero byte. A
// format item changes the format of what follows and takes no position; a position item takes one.
// The walk starts at the default format and must read everything before From as well, because the
// format in force there is built up from those items.
void CollectFormatSlotRuns(TPar& P, int32_t From, int32_t To, int Slot, std::vector<TFormatSlotRun>& Runs) {
    // Normalising comes before the data pointer and the size are taken, so both describe the
    // normalised content.
    P.Normalize();
    TCharFormat F = DefaultCharFormat;
    const uint8_t* D = P.Content.Data;
    const int32_t Size = P.Content.Size;
    int32_t Offset = 0;
    // Positions outside From..To are dropped. A position joins the last run if it follows directly
    // and has the same value: values 24, 24, 28 at 0 to 2 give the runs (0, 2, 24) and (2, 3, 28).
    auto Take = [&](int32_t Position) {
        if (Position < From || Position >= To) return;
        if (!Runs.empty() && Runs.back().End == Position && Runs.back().Value == F[Slot]) ++Runs.back().End;
        else Runs.push_back({Position, Position + 1, F[Slot]});
    };
    for (int32_t I = 0; I < Size;) {
        if (D[I] != 0) {
            // Run counts the plain bytes up to the next item, and they all share the current
            // format.
            const int32_t Run = FindZeroByte(D + I, Size - I);
            for (int32_t K = 0; K < Run; ++K) Take(Offset + K);
            Offset += Run;
            I += Run;
            continue;
        }
        // An item that does not fit in the remaining bytes ends the walk, so nothing is read past
        // the content.
        if (ItemCutShort(Size - I)) break;
        const uint8_t Code = D[I + 1];
        // The code of a format item is also its slot number. Codes of neither sort are stepped
        // over without counting a position.
        if (IsCharFormatCode(Code)) F[Code] = ItemValueAt(D + I);
        else if (IsPositionCode(Code)) Take(Offset++);
        I += ContentItemSize;
    }
}

// The clamp comes after the step, so a value at its limit comes back unchanged: size 2 stepped by
// -1 is 1 and then 2 again. The callers use this to skip an edit without effect.
int32_t SteppedAndClamped(int32_t Current, int32_t Step, int Slot) {
    return ClampCharSlotValue(Slot, SteppedCharValue(Current, Step, Slot));
}

} // namespace

void TDoc::AdjustCharValue(int Slot, int32_t Step) {
    // Slot is used as an index into the format record, so a number outside it is turned away
    // first.
    if (Slot < 0 || Slot >= CharFormatSlotCount) return;
    TCharFormat R;
    if (!HasSelection()) {
        // A pending typing format takes precedence over the text at the caret; otherwise a second
        // step would start again from the old value.
        const TCharFormat Current = Switch(dsCaretFormatChanged) ? TypingFormat : GetCharFormatAt(Caret);
        CharFormatClear(R);
        R[Slot] = SteppedAndClamped(Current[Slot], Step, Slot);
        if (R[Slot] == Current[Slot]) return;
        // The selection is empty here, so FormatFont applies the value to the word at the caret or
        // to the typing format.
        FormatFont(Selection.get(), nullptr, R, 0);
        return;
    }
    TPooledFragment Target(CloneFragment(*Selection));
    NormalizeFragment(*Target);
    for (int32_t I = 0; I < Target->RangeCount(); ++I) {
        const TDocRange Range = *Target->GetRange(I);
        if (IsRangeEmpty(Range)) continue;
        const TCharFormat Common = GetCommonCharFormat(Range);
        // With one value in the whole range a single edit is enough.
        if (Common[Slot] != UnsetInt32) {
            CharFormatClear(R);
            R[Slot] = SteppedAndClamped(Common[Slot], Step, Slot);
            if (R[Slot] != Common[Slot]) FormatFont(nullptr, &Range, R, 0);
            continue;
        }
        // Mixed values are stepped run by run so that their differences survive: sizes 20 and 24
        // with a step of 2 become 22 and 26.
        for (int32_t P = Range.Start.Par; P <= Range.End.Par && P < ParCount(); ++P) {
            const int32_t From = P == Range.Start.Par ? Range.Start.Offset : 0;
            // Only the last paragraph of the range ends at the range's own offset; the ones before
            // it are taken to their full length.
            const int32_t To = P == Range.End.Par ? Range.End.Offset : ParLength(P);
            std::vector<TFormatSlotRun> Runs;
            // The runs of a paragraph are all gathered before the first of them is formatted.
            // Their offsets count positions and not bytes, and format items take no position.
            CollectFormatSlotRuns(*Pars[size_t(P)], From, To, Slot, Runs);
            for (const TFormatSlotRun& Run : Runs) {
                CharFormatClear(R);
                R[Slot] = SteppedAndClamped(Run.Value, Step, Slot);
                if (R[Slot] == Run.Value) continue;
                TDocRange Piece;
                RangeFromOffsets(P, Run.Start, P, Run.End, Piece);
                FormatFont(nullptr, &Piece, R, 0);
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Kind 0

void TDoc::ChangePageParams(const TPageParams& Requested, int32_t FirstPar, int32_t LastPar) {
    // The section lookups below use the paragraph ranges of the sections, so these are brought up
    // to date first.
    UpdateSectionRanges();
    const uint8_t Mode = PageParamsModeOf(Requested);
    TSection* First = SectionOfPar(FirstPar);
    // The max keeps a last paragraph that lies before the first one from selecting an earlier
    // section.
    TSection* Last = SectionOfPar(std::max(FirstPar, LastPar));
    if (!First || !Last) return;
    std::vector<TPageParams> Held;
    // An orientation change has no single value to compare, so it always counts as a change.
    bool Changes = Mode == ppmOrientation;
    bool Inside = false;
    // Held receives one record for each section from First to Last, in document order. Sections
    // before First are passed over.
    for (auto& S : Sections) {
        if (S.get() == First) Inside = true;
        if (!Inside) continue;
        // Starting from the section's own settings leaves every field outside the mode as it was.
        TPageParams P = S->PageParams;
        if (Mode == ppmAll) {
            // This mode replaces the whole record and not just the margins, so the request has to
            // be complete.
            P = Requested;
            Changes = Changes || std::memcmp(&P, &S->PageParams, sizeof P) != 0;
        } else if (Mode != ppmOrientation) {
            // The limit comes from the section that governs the page on which this one begins,
            // which need not be the section itself. The same request can therefore give different
            // values in different sections.
            const TSection* Governing = PageSectionOfPar(S->FirstPar);
            const int32_t Value = LimitPageParamValue(Mode, PageParamValue(Requested, Mode),
                                                      Governing ? Governing->PageParams : S->PageParams);
            Changes = Changes || Value != PageParamValue(P, Mode);
            SetPageParamValue(P, Mode, Value);
        }
        Held.push_back(P);
        if (S.get() == Last) break;
    }
    // When every section already has the requested values, no step is made.
    if (!Changes || Held.empty()) return;
    TSubOperation::Perform(std::make_unique<TChangePageParamsOperation>(*this, Mode, FirstPar, LastPar, std::move(Held)));
    CurrentPostActions().FirstPage = 0;
}

// ---------------------------------------------------------------------------
// Kind 5

bool TDoc::ShrinkPageCount() {
    // PageCount is compared below, so the layout must be complete before the first count.
    PaginateAll();
    TPooledFragment Remembered(CloneFragment(*Selection));
    const TDocPos RememberedCaret = Caret;
    TOperation* Operation = CurrentOperation;
    // The operation may already hold steps made before this call. Remembering their number lets a
    // failure take back only the steps added here.
    const int32_t StepsBefore = Operation ? Operation->StepCount() : 0;
    // The selection is restored twice over, in the document now and in the post actions that set
    // it when the edit ends.
    auto Restore = [&] {
        Selection->AssignMemory(*Remembered);
        Caret = RememberedCaret;
        CurrentPostActions().SelectionAfter->AssignMemory(*Remembered);
        CurrentPostActions().CaretAfter = RememberedCaret;
    };
    const TDocRange Main = GetMainTextRange();
    // Each round makes the text half a point smaller, so the sizes reach their
    // lowest value after at most this many rounds.
    for (int32_t Round = 0; Round < 2000; ++Round) {
        // AdjustCharValue works on the selection, so each round selects the whole main text again.
        Selection->SetSingleRange(Main.Start.Par, Main.Start.Offset, Main.End.Par, Main.End.Offset);
        // Size 2 is the lower limit, so when the whole text has it a further round would change
        // nothing. With mixed sizes there is no common value and the rounds go on.
        if (GetCommonCharFormat(Main)[csSize] == 2) break;
        const int32_t Pages = PageCount();
        AdjustCharValue(csSize, -1);
        PaginateAll();
        // A single change in the page count ends the search, and the sizes reached by then are
        // kept.
        if (PageCount() != Pages) {
            Restore();
            return true;
        }
    }
    // Could not shrink: everything this edit did is taken back.
    if (Operation) {
        // The steps are swapped back with no current operation set, so that taking them back is
        // not itself collected as new steps.
        TOperationGuard Suspended(*this, nullptr);
        // Steps are undone from the last to the first, because each was made on the state that the
        // one before it left.
        while (Operation->StepCount() > StepsBefore) {
            Operation->Steps.back()->Swap();
            Operation->Steps.pop_back();
        }
    }
    // The sizes are back, but the layout still belongs to the smaller text, so it is computed
    // again.
    PaginateAll();
    Restore();
    return false;
}

// ---------------------------------------------------------------------------
// Kind 6

void TDoc::FormatTabs(int32_t DefaultTabWidth, int32_t TabSet) {
    // Nothing is done when the width is the present default and no tab set is given.
    if (DefaultTabWidth == DefaultTab && TabSet == UnsetInt32) return;
    TPooledFragment Target = SelectionOrCaretPar();
    TSubOperation::Perform(std::make_unique<TFormatTabsOperation>(*this, DefaultTabWidth, TabSet, Target.get()));
}

// ---------------------------------------------------------------------------
// Kind 8

namespace {

// Tells whether two paragraphs may be stepped as one group, by comparing just the attributes the
// step reads. Both indents count for either indent step, since each one sets the pair. Raw fields
// are compared, so an unset value and 0 fall into different groups.
bool SameStepValue(const TParFormat& A, const TParFormat& B, uint8_t Kind) {
    auto Same = [&](int N) { return GetParFormatField(A, N) == GetParFormatField(B, N); };
    switch (Kind) {
    case pskLeftIndent:
    case pskFirstLineOutdent: return Same(paFirstIndent) && Same(paLeftIndent);
    case pskSpaceBeforeLess:
    case pskSpaceBeforeMore: return Same(paSpaceBefore);
    case pskSpaceAfterLess:
    case pskSpaceAfterMore: return Same(paSpaceAfter);
    default: return Same(paList) && Same(paListLevel);
    }
}

} // namespace

void TDoc::StepParagraphValue(const TCompoundFragment* Fragment, const TDocRange* Range, uint8_t Kind, int32_t Amount) {
    // pskDemote is the highest kind, so this turns away every number that is not a step.
    if (Kind > pskDemote) return;
    UpdateSectionRanges();
    TPooledFragment Target = FormattingTarget(*this, Fragment, Range);
    FormatCaretParIfEmpty(*this, *Target);
    // Pairs of first and last paragraph. All groups are built before the first is changed, so a
    // step cannot influence the grouping of later paragraphs.
    std::vector<std::pair<int32_t, int32_t>> Groups;
    for (int32_t I = 0; I < Target->RangeCount(); ++I) {
        int32_t First, Last;
        ParsOfFormattingRange(*this, *Target->GetRange(I), First, Last);
        for (int32_t P = First; P <= Last; ++P) {
            const TSection* S = SectionOfPar(P);
            // A section start opens a new group, because the text width and page height that limit
            // a step are taken from the group's first paragraph.
            const bool StartsSection = S && S->FirstPar == P;
            // Paragraphs 3, 4 and 5 with left indents 0, 0 and 720 give the groups 3 to 4 and 5 to
            // 5 for an indent step.
            if (!Groups.empty() && Groups.back().second == P - 1 && !StartsSection &&
                SameStepValue(Pars[size_t(P)]->ParFormat, Pars[size_t(Groups.back().first)]->ParFormat, Kind))
                Groups.back().second = P;
            else
                Groups.emplace_back(P, P);
        }
    }
    for (const auto& [First, Last] : Groups) {
        const TParFormat& Current = Pars[size_t(First)]->ParFormat;
        TDocRange GroupRange;
        // The range ends at the length of the last paragraph; an end at offset 0 would make
        // ParsOfFormattingRange leave that paragraph out.
        RangeFromOffsets(First, 0, Last, ParLength(Last), GroupRange);
        // List steps can involve styles and the definition of the list, which a plain format
        // cannot express, so they take a path of their own.
        if (Kind == pskPromote || Kind == pskDemote) {
            StepListLevel(First, Last, Kind == pskDemote);
            continue;
        }
        // If no section governs the paragraph, 9360 and 15840 serve as text width and page height.
        const TSection* S = PageSectionOfPar(First);
        const TParFormat Stepped = SteppedParFormat(Current, Kind, Amount, S ? S->PageParams.TextWidth : 9360,
                                                    S ? S->PageParams.PageHeight : 15840);
        if (!ParFormatIsClear(Stepped)) FormatParagraphs(nullptr, &GroupRange, Stepped);
    }
}

// ---------------------------------------------------------------------------
// Promoting and demoting list items

namespace {
// Shared by all documents and null until a finder is set; FindGalleryOutlineList then returns null
// and StepListLevel builds the levels itself.
TGalleryOutlineListFinder GalleryOutlineListFinder = nullptr;
}

void SetGalleryOutlineListFinder(TGalleryOutlineListFinder Finder) { GalleryOutlineListFinder = Finder; }
const TAutoList* FindGalleryOutlineList(bool Bullets) {
    return GalleryOutlineListFinder ? GalleryOutlineListFinder(Bullets) : nullptr;
}

// The first paragraph decides for the whole group. StepParagraphValue calls this with paragraphs
// that share list and level, and a group without a list is left alone.
void TDoc::StepListLevel(int32_t First, int32_t Last, bool Demote) {
    const TPar& Head = *Pars[size_t(First)];
    TAutoList* List = Head.List();
    if (!List) return;
    TDocRange Group;
    RangeFromOffsets(First, 0, Last, ParLength(Last), Group);
    if (const TStyle* Style = Head.Style(); Style && Style->HasList()) {
        // A style-controlled list moves by style: the style of the same list one level away.
        const int32_t Level = GetParFormatField(Style->ParFormat, paListLevel);
        // The wanted level may fall outside the list. The lookup then gives no valid index and the
        // paragraphs keep their style; direct list formatting is not tried in either case.
        const int32_t Wanted = (Level == UnsetInt32 ? 0 : Level) + (Demote ? 1 : -1);
        const int32_t Index = Styles->IndexOfListStyle(Style->List(), Wanted);
        if (Index >= 0) ApplyStyle(nullptr, &Group, nullptr, nullptr, true, Index);
        return;
    }
    const int32_t LevelAttr = GetParFormatField(Head.ParFormat, paListLevel);
    const int32_t Level = LevelAttr == UnsetInt32 ? 0 : LevelAttr;
    const int32_t NewLevel = Level + (Demote ? 1 : -1);
    // Levels run from 0 to 8, so a step past either end does nothing.
    if (NewLevel < 0 || NewLevel > 8) return;
    if (List->SingleLevel) {
        if (!Demote) return;
        // The list becomes a multilevel one from the gallery, its first level kept.
        // Without a gallery every level repeats the first one, a number level
        // showing its own number.
        const TAutoList* Gallery = FindGalleryOutlineList(List->IsBulletLevel(0));
        // The new definition is put together in a local copy, so neither the gallery's list nor
        // the current one is altered half way.
        TAutoList Outline;
        if (Gallery) {
            Outline.Assign(*Gallery);
        } else {
            Outline.Assign(*List);
            for (int32_t L = 1; L < ListLevelCount; ++L) {
                TListLevel& Level = Outline.Levels[size_t(L)];
                Level = List->Levels[0];
                // In the level text, a character below the level count stands for the number of
                // that level. Replacing 0 by L turns the text (0, ".") into (2, ".") at level 2,
                // which shows that level's own number.
                for (char16_t& C : Level.LevelText)
                    if (C == 0) C = char16_t(L);
            }
        }
        Outline.SingleLevel = 0;
        // The old first level is put back even over a gallery list, so paragraphs at level 0 keep
        // their numbering.
        Outline.Levels[0] = List->Levels[0];
        const int32_t HeadFirst = GetParFormatField(Head.ParFormat, paFirstIndent);
        const int32_t HeadLeft = GetParFormatField(Head.ParFormat, paLeftIndent);
        // Indents follow the first paragraph and grow by 360 for each level: with a left indent of
        // 720 the levels start at 720, 1080, 1440 and so on.
        for (int32_t L = 0; L < ListLevelCount; ++L) {
            SetParFormatField(Outline.Levels[size_t(L)].ParFormat, paFirstIndent, HeadFirst);
            SetParFormatField(Outline.Levels[size_t(L)].ParFormat, paLeftIndent, HeadLeft + L * 360);
        }
        // This has to come before the level format is read below, which takes the indents of
        // NewLevel from the changed list.
        ChangeListDefinition(List, Outline);
    }
    TParFormat F = ClearParFormat;
    SetParFormatField(F, paListLevel, NewLevel);
    // Level and both indents go into one format. With both indents set, CollectParFormatChanges
    // takes the left one as stored and not as the leftmost line.
    const TParFormat& LevelFormat = List->Levels[size_t(NewLevel)].ParFormat;
    CopyParFormatField(F, paFirstIndent, LevelFormat);
    CopyParFormatField(F, paLeftIndent, LevelFormat);
    // Paragraphs already at that level that agree on their indents give them.
    bool Found = false, Agree = true;
    int32_t OtherFirst = 0, OtherLeft = 0;
    for (const auto& P : Pars) {
        // The paragraphs being moved are left out, since their indents belong to the old level.
        if (P->List() != List || (P->Index >= First && P->Index <= Last)) continue;
        const int32_t L = GetParFormatField(P->ParFormat, paListLevel);
        if ((L == UnsetInt32 ? 0 : L) != NewLevel) continue;
        const int32_t A = GetParFormatField(P->ParFormat, paFirstIndent), B = GetParFormatField(P->ParFormat, paLeftIndent);
        // The first match sets the pair and later ones are compared with it; one that differs
        // rules out the whole vote, and the indents of the level format stay.
        if (!Found) {
            OtherFirst = A;
            OtherLeft = B;
            Found = true;
        } else if (A != OtherFirst || B != OtherLeft) {
            Agree = false;
        }
    }
    if (Found && Agree) {
        SetParFormatField(F, paFirstIndent, OtherFirst);
        SetParFormatField(F, paLeftIndent, OtherLeft);
    }
    FormatParagraphs(nullptr, &Group, F);
}

// ---------------------------------------------------------------------------
// Registration

namespace {

// A null argument is passed on as it is: FormattingTarget reads a missing fragment or range as a
// request for the next source in its order.
const TCompoundFragment* FormatFragmentArg(const TEditCall& Call, int32_t I) {
    return static_cast<const TCompoundFragment*>(Call.RawArg(I));
}
const TDocRange* FormatRangeArg(const TEditCall& Call, int32_t I) { return static_cast<const TDocRange*>(Call.RawArg(I)); }
uint8_t FormatByteArg(const TEditCall& Call, int32_t I) {
    const void* P = Call.RawArg(I);
    // An optional byte that is not given counts as 0, which for FormatFont means no flags.
    return P ? *static_cast<const uint8_t*>(P) : 0;
}

void ChangePageParamsKind(TEditCall& Call) {
    Call.NoScroll = true;
    const TDocRange& Range = Call.Arg<TDocRange>(1);
    Call.Doc.ChangePageParams(Call.Arg<TPageParams>(0), Range.Start.Par, Range.End.Par);
}
void FormatParagraphsKind(TEditCall& Call) {
    Call.Doc.FormatParagraphs(FormatFragmentArg(Call, 0), FormatRangeArg(Call, 1), Call.Arg<TParFormat>(2));
}
void FormatFontKind(TEditCall& Call) {
    Call.Doc.FormatFont(FormatFragmentArg(Call, 0), FormatRangeArg(Call, 1), Call.Arg<TCharFormat>(2), FormatByteArg(Call, 3));
}
void AdjustCharValueKind(TEditCall& Call) { Call.Doc.AdjustCharValue(Call.Arg<int32_t>(0), Call.Arg<int32_t>(1)); }
void ShrinkPageCountKind(TEditCall& Call) {
    Call.NoScroll = true;
    // The edit has no other return value, so the result goes back to the caller through the call
    // record.
    Call.PageCountShrunk = Call.Doc.ShrinkPageCount();
}
void FormatTabsKind(TEditCall& Call) {
    const TFormatTabsArgs& A = Call.Arg<TFormatTabsArgs>(0);
    Call.Doc.FormatTabs(A.DefaultTab, A.TabSet);
}
void StepParagraphValueKind(TEditCall& Call) {
    Call.Doc.StepParagraphValue(FormatFragmentArg(Call, 0), FormatRangeArg(Call, 1), FormatByteArg(Call, 2), Call.Arg<int32_t>(3));
}

} // namespace

// The numbers are the kinds by which an edit call finds its function, so they must agree with the
// callers. The style and list edits register their own kinds through the last two calls.
void RegisterFormattingEditKinds() {
    RegisterEditKind(0, ChangePageParamsKind);
    RegisterEditKind(1, FormatParagraphsKind);
    RegisterEditKind(2, FormatFontKind);
    RegisterEditKind(3, AdjustCharValueKind);
    RegisterEditKind(5, ShrinkPageCountKind);
    RegisterEditKind(6, FormatTabsKind);
    RegisterEditKind(8, StepParagraphValueKind);
    RegisterStyleEditKinds();
    RegisterListEditKinds();
}

} // namespace qv
