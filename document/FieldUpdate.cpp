// Update Fields (edit kind 41): evaluates the fields of ranges and writes each
// changed result between its field's marks, keeping the format of the old result;
// the per-page update of header and footer fields and the refresh of page counts
// after pagination.
#include "document/Doc.h"
#include "document/Editing.h"
#include "document/FieldUpdate.h"
#include "document/Fields.h"
#include "document/Par.h"
#include "document/Sections.h"
#include "document/UndoSteps.h"
#include "tables_fields/FieldEvaluation.h"

#include <algorithm>
#include <chrono>
#include <unordered_set>

namespace qv {

bool FieldRangeOverlaps(const TField& Field, const TDocRange& Range);

namespace {

std::chrono::steady_clock::time_point& LastUserInput() {
    static std::chrono::steady_clock::time_point At = std::chrono::steady_clock::now();
    return At;
}

} // namespace

void NoteUserInput() { LastUserInput() = std::chrono::steady_clock::now(); }

namespace {
TPageRefreshIdleQuery& InstalledIdleQuery() {
    static TPageRefreshIdleQuery Query;
    return Query;
}
} // namespace

TPageRefreshIdleQuery SetPageRefreshIdleQuery(TPageRefreshIdleQuery Query) {
    TPageRefreshIdleQuery Previous = std::move(InstalledIdleQuery());
    InstalledIdleQuery() = std::move(Query);
    return Previous;
}

bool IdleLongEnoughForPageRefresh() {
    if (InstalledIdleQuery()) return InstalledIdleQuery()();
    return std::chrono::steady_clock::now() - LastUserInput() >= std::chrono::seconds(PageRefreshIdleSeconds);
}

namespace {

// A result written into a header or footer must lie in one paragraph and hold no
// other field mark, shape or special character 2-5.
bool FieldResultIsComplex(TDoc& Doc, const TField& F) {
    if (F.Range.Start.Par != F.Range.End.Par) return true;
    TPar* P = Doc.Par(F.Range.Start.Par);
    if (!P) return true;
    const uint8_t* D = P->Content.Data;
    const int32_t Size = P->Content.Size;
    int32_t Position = 0;
    for (int32_t I = 0; I < Size;) {
        if (D[I] != 0) {
            ++Position;
            ++I;
            continue;
        }
        if (I + ContentItemSize > Size) break;
        const uint8_t Code = D[I + 1];
        const bool Inside = Position >= F.Range.Start.Offset && Position <= F.Range.End.Offset;
        if (Inside && IsFieldMarkCode(Code) && FieldOfRef(ItemValueAt(D + I)) != &F) {
            // A mark at the very start or end belongs to a neighbour when it is not within.
            if (Position > F.Range.Start.Offset && Position < F.Range.End.Offset) return true;
        }
        if (Inside && Position < F.Range.End.Offset && (Code == icShape || (Code == icSpecialChar && D[I + 2] >= 2 && D[I + 2] <= 5)))
            return true;
        if (IsPositionCode(Code)) ++Position;
        I += ContentItemSize;
    }
    return false;
}

// Whether another field has a mark within a one-paragraph result (from its
// start up to its end); such a result is written with a full index rebuild.
bool ResultHoldsOtherMarks(TDoc& Doc, const TField& F, const TDocRange& R) {
    TPar* P = Doc.Par(R.Start.Par);
    if (!P || R.End.Par != R.Start.Par) return true;
    const uint8_t* D = P->Content.Data;
    const int32_t Size = P->Content.Size;
    int32_t Position = 0;
    for (int32_t I = 0; I < Size && Position <= R.End.Offset;) {
        if (D[I] != 0) {
            ++Position;
            ++I;
            continue;
        }
        if (I + ContentItemSize > Size) break;
        const uint8_t Code = D[I + 1];
        if (IsFieldMarkCode(Code) && Position >= R.Start.Offset && Position < R.End.Offset &&
            FieldOfRef(ItemValueAt(D + I)) != &F)
            return true;
        if (IsPositionCode(Code)) ++Position;
        I += ContentItemSize;
    }
    return false;
}

bool FormatSlotsDiffer(const TCharFormat& Wanted, const TCharFormat& Have) {
    for (int S = 0; S < CharFormatSlotCount; ++S)
        if (Wanted[S] != int32_t(UnsetInt32) && Wanted[S] != Have[S]) return true;
    return false;
}

void UnsetAll(TCharFormat& F) {
    for (int S = 0; S < CharFormatSlotCount; ++S) F[S] = int32_t(UnsetInt32);
}

// Page-dependent results are computed from pages: a document shown in a draft
// view shows pages for the run and goes back to its view afterwards.
class TPageViewForUpdate {
public:
    TPageViewForUpdate(TDoc& Doc, bool Needed) : FDoc(Doc) {
        if (!Needed || Doc.ViewMode == 0 || Doc.Switch(dsTempViewModeActive)) return;
        Doc.BeginTempViewMode(0);
        // The draft view's lines are not the pages' lines: lay out anew.
        Doc.InvalidateAllLines();
        FSwitched = true;
    }
    ~TPageViewForUpdate() {
        if (!FSwitched) return;
        try {
            FDoc.EndTempViewMode(true);
            FDoc.InvalidateAllLines();
        } catch (...) {
            // The view is rebuilt on its next paint; the update's own outcome stands.
        }
    }
    TPageViewForUpdate(const TPageViewForUpdate&) = delete;
    TPageViewForUpdate& operator=(const TPageViewForUpdate&) = delete;

private:
    TDoc& FDoc;
    bool FSwitched = false;
};

} // namespace

void TDoc::UpdateFields(const TCompoundFragment* Fragment, const TDocRange& Range, const uint8_t* TypeSetBytes) {
    if (Fields.empty()) return;
    const TTypeSet Types = TypeSetBytes ? TTypeSet::FromBytes(TypeSetBytes) : AutoUpdateTypes();
    const bool ForOnePage = Switch(dsEvaluatingEditedStory) || Switch(dsStoredFieldResults);
    const bool ByPages = Types.Intersects(PageDependentTypes()) && !ForOnePage;
    TPageViewForUpdate PageView(*this, ByPages);
    if (ByPages) PaginateAll();

    std::vector<TDocRange> Ranges;
    if (Fragment && !IsFragmentEmpty(Fragment))
        for (int32_t I = 0; I < Fragment->RangeCount(); ++I) Ranges.push_back(*Fragment->GetRange(I));
    else Ranges.push_back(Range);
    const bool InHeaders = StoryOfPar(Ranges.front().Start.Par) == stHeadersFooters;

    // Evaluate, last range and last field first, and keep the results that change.
    TFieldEvalRun Run;
    Run.CallerSection = FieldEvalSection;
    std::vector<TFieldUpdatedValueInfo> Updates;
    std::unordered_set<TField*> Taken;
    std::vector<TField*> Candidates;
    for (auto R = Ranges.rbegin(); R != Ranges.rend(); ++R) {
        GetFieldsInRange(*R, Candidates);
        for (auto C = Candidates.rbegin(); C != Candidates.rend(); ++C) {
            TField& F = **C;
            if (F.Kind != fkField || !Types.Has(F.FieldType) || !FieldRangeOverlaps(F, *R)) continue;
            if (!Taken.insert(&F).second) continue;
            if (InHeaders && FieldResultIsComplex(*this, F)) continue;
            TFieldUpdatedValueInfo Info;
            UnsetAll(Info.Format);
            EvaluateField(*this, F, Info, Run);
            const size_t Cr = Info.Result.find(u'\r');
            if (Cr != WideString::npos) Info.Result.resize(Cr);
            // A result is text: other control characters (from a date picture, a
            // property) would be written as breaks and objects inside the field.
            Info.Result.erase(std::remove_if(Info.Result.begin(), Info.Result.end(),
                                             [](char16_t C) { return C < u' ' && C != u'\t'; }),
                              Info.Result.end());
            if (Info.Result.empty()) Info.Result = u"(None)";
            GetFieldRange(F, Info.Range);
            const WideString Old = GetMultiParRangeTextW(Info.Range, 0);
            if (Old == Info.Result && !FormatSlotsDiffer(Info.Format, GetCharFormatAt(Info.Range.Start))) continue;
            // Characters with no single byte of their own are never written in place.
            Info.InPlace = Info.Range.Start.Par == Info.Range.End.Par && ResultsReplaceInPlace(Old, Info.Result) &&
                           Info.Range.End.Offset - Info.Range.Start.Offset == int32_t(Old.size());
            // Written over text bytes only: each old character must be a byte of its own.
            if (TPar* P = Info.InPlace ? Par(Info.Range.Start.Par) : nullptr)
                for (size_t K = 0; K < Old.size() && Info.InPlace; ++K)
                    Info.InPlace = P->CharAt(Info.Range.Start.Offset + int32_t(K)) == uint8_t(Old[K]);
            Updates.push_back(std::move(Info));
        }
    }
    // A field inside another one that is rewritten goes with it. One sweep in
    // order of start (the longer first, of equal ranges the later one): a range is
    // inside an earlier one exactly when it is inside the one reaching furthest.
    {
        std::vector<size_t> Order(Updates.size());
        for (size_t I = 0; I < Order.size(); ++I) Order[I] = I;
        std::sort(Order.begin(), Order.end(), [&Updates](size_t A, size_t B) {
            const TDocRange& X = Updates[A].Range;
            const TDocRange& Y = Updates[B].Range;
            if (const int C = ComparePos(X.Start, Y.Start)) return C < 0;
            if (const int C = ComparePos(X.End, Y.End)) return C > 0;
            return A > B;
        });
        std::vector<bool> Inside(Updates.size(), false);
        const TDocPos* Reach = nullptr;
        for (size_t I : Order) {
            const TDocRange& R = Updates[I].Range;
            if (Reach && ComparePos(R.Start, *Reach) < 0 && ComparePos(R.End, *Reach) <= 0) {
                Inside[I] = true;
                continue;
            }
            if (!Reach || ComparePos(R.End, *Reach) > 0) Reach = &R.End;
        }
        size_t Kept = 0;
        for (size_t I = 0; I < Updates.size(); ++I)
            if (!Inside[I]) {
                if (Kept != I) Updates[Kept] = std::move(Updates[I]);
                ++Kept;
            }
        Updates.erase(Updates.begin() + std::ptrdiff_t(Kept), Updates.end());
    }
    if (Updates.empty()) return;
    // Whatever happens, no partial-rebuild span outlives this run.
    struct TSpanGuard {
        TDoc& Doc;
        ~TSpanGuard() { Doc.PartialRebuildFirst = NoPartialRebuild; }
    } SpanGuard{*this};
    if (InHeaders) {
        PartialRebuildFirst = Ranges.front().Start.Par;
        PartialRebuildLast = Ranges.back().End.Par;
    }

    // Write, from the end of the document backwards, so earlier positions stay.
    std::sort(Updates.begin(), Updates.end(), [](const TFieldUpdatedValueInfo& A, const TFieldUpdatedValueInfo& B) {
        return ComparePos(A.Range.Start, B.Range.Start) > 0;
    });
    TDocPos KeptCaret = Caret;
    TPooledFragment KeptSelection = AcquirePooledFragment();
    KeptSelection->AssignMemory(*Selection);
    const bool HadSelection = HasSelection();
    // Results are text: writing them moves no note reference, so the note bodies
    // keep their order without a check after every field.
    TStateSwitchGuard NoNotes(*this, dsNoNoteReordering, true);
    for (TFieldUpdatedValueInfo& U : Updates) {
        TField* F = U.Field;
        if (!FieldInDocument(F)) continue;
        TDocRange Old;
        GetFieldRange(*F, Old);
        if (U.InPlace && Old.Start.Par == Old.End.Par &&
            Old.End.Offset - Old.Start.Offset == int32_t(U.Result.size())) {
            AnsiString Bytes(U.Result.begin(), U.Result.end());
            TSubOperation::Perform(std::make_unique<TFastReplaceTextOperation>(*this, Old.Start.Par, Old.Start.Offset, Bytes));
            continue;
        }
        // A result in one paragraph that holds no other field changes the positions
        // of that paragraph's marks only: the index refreshes just that paragraph
        // (so that a run over a long document stays linear).
        const bool Local = !InHeaders && !ResultHoldsOtherMarks(*this, *F, Old);
        if (Local) PartialRebuildFirst = PartialRebuildLast = Old.Start.Par;
        // Out with the marks, in with the text, the marks back around it, each
        // where it stood among the marks at its place: put back after all of them,
        // the end took in the starts of fields that begin after this result (a
        // note reference right behind it) and the fields crossed.
        // Each step is applied by hand to read its mark's place among its
        // neighbours before it goes to the operation (or away, when none records).
        auto TakeOutMark = [&](uint8_t Which, const TDocPos& At) {
            auto Step = std::make_unique<TInsDelFieldOperation>(*this);
            Step->Options = TInsDelFieldOperation::foNotOwner;
            Step->Field = F;
            Step->Marks = Which;
            Step->State = TInsDelFieldOperation::MarksIn;
            const bool IsEnd = Which == TInsDelFieldOperation::fmEnd;
            (IsEnd ? Step->EndPar : Step->StartPar) = At.Par;
            (IsEnd ? Step->EndOffset : Step->StartOffset) = At.Offset;
            ReserveSubOperation();
            Step->Redo();
            const int32_t Rank = IsEnd ? Step->EndRank : Step->StartRank;
            AddSubOperation(std::move(Step));
            return Rank;
        };
        const int32_t EndRank = TakeOutMark(TInsDelFieldOperation::fmEnd, Old.End);
        const int32_t StartRank = TakeOutMark(TInsDelFieldOperation::fmStart, Old.Start);
        TCharFormat Format = U.Format;
        {
            TStateSwitchGuard Plain(*this, dsStoredFormat, true);
            const TCharFormat First = GetCharFormatAt(Old.Start);
            for (int S = 0; S < CharFormatSlotCount; ++S)
                if (Format[S] == First[S]) Format[S] = int32_t(UnsetInt32);
        }
        const int32_t OldLength = Old.Start.Par == Old.End.Par ? Old.End.Offset - Old.Start.Offset : -1;
        {
            TStateSwitchGuard Keep(*this, dsKeepTypingLanguage, true);
            // The field's own result is replaced: a hyperlink whose shown text this
            // is stays a hyperlink.
            TStateSwitchGuard KeepLink(*this, dsKeepHyperlinkOnReplace, true);
            const bool OneLine = Old.Start.Par == Old.End.Par && Old.End.Offset > Old.Start.Offset &&
                                 U.Result.find(u'\r') == WideString::npos && U.Result.find(u'\n') == WideString::npos;
            if (OneLine && !U.Result.empty()) {
                // The new text goes in before the old, then the old goes: marks of
                // other fields that end where this result ends (a link around a page
                // reference) stay behind the new text instead of falling before it.
                // The new text takes the format of the old result's first character.
                TDocPos First = Old.Start;
                ++First.Offset;
                UpdateTypingFormats(First, true);
                InsertText(U.Result, Old.Start, isUnicodeText);
                const int32_t Added = int32_t(U.Result.size());
                TDocPos From = Old.Start, To = Old.End;
                From.Offset += Added;
                To.Offset += Added;
                DeleteFragment(nullptr, From, To, 0);
                TDocPos After = Old.Start;
                After.Offset += Added;
                CurrentPostActions().CaretAfter = After;
            } else {
                ReplaceRangeWithText(Old.Start, Old.End, U.Result, isUnicodeText);
            }
        }
        TDocPos NewEnd = CurrentPostActions().CaretAfter;
        if (NewEnd.Par != Old.Start.Par || ComparePos(NewEnd, Old.Start) < 0) {
            NewEnd = Old.Start;
            NewEnd.Offset += int32_t(U.Result.size());
        }
        const int32_t NewLength = NewEnd.Offset - Old.Start.Offset;
        // The caret behind the field's start in its end paragraph moves with the text.
        if (KeptCaret.Par == Old.End.Par && ComparePos(KeptCaret, Old.Start) > 0) {
            if (ComparePos(KeptCaret, Old.End) < 0) KeptCaret = NewEnd;
            else if (OldLength >= 0) KeptCaret.Offset += NewLength - OldLength;
            else {
                KeptCaret.Par = NewEnd.Par;
                KeptCaret.Offset = NewEnd.Offset + (KeptCaret.Offset - Old.End.Offset);
            }
        }
        if (FormatSlotsDiffer(Format, TCharFormat{})) {
            TDocRange NewRange{Old.Start, NewEnd};
            FormatFont(nullptr, &NewRange, Format, 0);
            if (HadSelection && !Switch(dsNoSelectionRepaint)) {
                KeptSelection->InsertRange(KeptSelection->RangeCount(), NewRange);
                KeptSelection->Normalize();
            }
        }
        MoveFieldMark(F, Old.Start.Par, Old.Start.Offset, StartRank, true, true);
        MoveFieldMark(F, NewEnd.Par, NewEnd.Offset, EndRank, true, false);
        if (Local) {
            RebuildFieldIndex();
            PartialRebuildFirst = NoPartialRebuild;
        }
    }
    if (PartialRebuildFirst != NoPartialRebuild) {
        // Only the header or footer's own marks moved: their positions are read
        // again without rescanning the whole document.
        RebuildFieldIndex();
        PartialRebuildFirst = NoPartialRebuild;
    }
    // The caret stays where it was (inside its story and paragraph); so does the selection.
    KeptCaret.Par = std::clamp(KeptCaret.Par, 0, ParCount() - 1);
    KeptCaret.Offset = std::clamp(KeptCaret.Offset, 0, std::max(0, ParLength(KeptCaret.Par) - 1));
    CurrentPostActions().CaretAfter = KeptCaret;
    CurrentPostActions().SelectionAfter->AssignMemory(*KeptSelection);
}

void TDoc::UpdateFieldsInRange(const TCompoundFragment* Fragment, const TDocRange& Range) {
    if (Fields.empty()) return;
    PaginateAll();
    TDocRange R = Range;
    uint8_t Set[12];
    std::copy(std::begin(AutoUpdateTypes().Bits), std::end(AutoUpdateTypes().Bits), Set);
    PerformEdit(41, {const_cast<TCompoundFragment*>(Fragment), &R, Set});
    PaginateAll();
}

void TDoc::UpdateFieldsForPage(TField& StoryField, int32_t PageIndex, TDocRange& Range) {
    if (!Fields.empty() && Par(Range.Start.Par) && Par(Range.End.Par)) {
        const bool WasStale = Switch(dsFieldIndexStale);
        TStateSwitchGuard Evaluating(*this, dsEvaluatingEditedStory, true);
        TStateSwitchGuard NoNotes(*this, dsNoNoteReordering, true);
        TSection* KeptSection = FieldEvalSection;
        const int32_t KeptNumber = FieldEvalPageNumber;
        FieldEvalSection = PageIndex >= 0 && PageIndex < PageCount() ? PageSection(PageIndex) : nullptr;
        FieldEvalPageNumber = PageIndex + 1;
        const TDocPos KeptCaret = Caret;
        {
            TOperationGuard Unrecorded(*this, nullptr);
            UpdateFields(nullptr, Range, nullptr);
        }
        if (Switch(dsFieldIndexStale) && !WasStale) {
            PartialRebuildFirst = Range.Start.Par;
            PartialRebuildLast = Range.End.Par;
            RebuildFieldIndex();
            PartialRebuildFirst = NoPartialRebuild;
        }
        FieldEvalSection = KeptSection;
        FieldEvalPageNumber = KeptNumber;
        Caret = KeptCaret;
    }
    if (Par(Range.End.Par)) Range.End.Offset = ParLength(Range.End.Par);
}

void TDoc::UpdatePageDependentFields(bool Force) {
    if (!Switch(dsPaginationComplete) || PageRefreshRunning || Fields.empty()) return;
    if (!NeedsPageRefresh && !Force) return;
    if (!Force && !HeaderFooterHasFieldTypes(AutoUpdateTypes().Without({ftPage, ftSection}))) {
        // No header or footer shows a count: nothing waits for the refresh.
        NeedsPageRefresh = false;
        return;
    }
    if (PageCount() >= IdlePageRefreshCount && !Force && !IdleLongEnoughForPageRefresh()) return;
    PageRefreshRunning = true;
    struct TDone {
        TDoc& Doc;
        ~TDone() { Doc.PageRefreshRunning = false; }
    } Done{*this};
    if (HeaderFooterHasFieldTypes(StatisticsTypes())) {
        TPooledFragment Kept = AcquirePooledFragment();
        Kept->AssignMemory(*Selection);
        Selection->Clear();
        TDocStatistics S;
        {
            TStateSwitchGuard Quick(*this, dsQuickWordCount, true);
            GetStatistics(false, S);
        }
        Selection->AssignMemory(*Kept);
        CachedWordCount = S.Counts[scWords];
        CachedCharCount = S.Counts[scCharsWithoutSpaces];
    }
    const int32_t Before = CachedPageCount;
    CachedPageCount = PageCount();
    ResetSectionPageRanges(nullptr);
    if (Before != CachedPageCount || Force) {
        CachedCountsOn = true;
        struct TOff {
            TDoc& Doc;
            ~TOff() { Doc.CachedCountsOn = false; }
        } Off{*this};
        // The pages again from the first, their headers and footers now reading
        // the whole count (the paragraphs keep their lines).
        const TDocPos KeptCaret = Caret;
        {
            TStateSwitchGuard NoCaret(*this, dsCaretUpdates, false);
            Paginate(0, 0x7FFFFFFF);
        }
        Caret = KeptCaret;
        Repaint();
    }
    NeedsPageRefresh = false;
}

namespace {

// Parameters: the fragment (may be nil), the range, the type set (12 bytes, may be nil).
void UpdateFieldsKind(TEditCall& Call) {
    const auto* Fragment = static_cast<const TCompoundFragment*>(Call.RawArg(0));
    const auto* Types = static_cast<const uint8_t*>(Call.RawArg(2));
    Call.Doc.UpdateFields(Fragment, Call.Arg<TDocRange>(1), Types);
}

} // namespace

void RegisterFieldUpdateKinds() { RegisterEditKind(41, UpdateFieldsKind); }

} // namespace qv
