// Queries of the field index: the candidates of a range found by binary search in
// the document-ordered field list, the innermost field at a position, the fields
// of a fragment and the selection lists the commands read.
#include "document/Doc.h"
#include "document/Fields.h"
#include "document/Par.h"

#include <algorithm>

namespace qv {

namespace {

// Whether a field's range and a range share text; an empty range counts when
// it lies within the field (ends included), an empty field when it lies in the range.
bool FieldOverlapsRange(const TField& F, const TDocRange& R) {
    if (IsRangeEmpty(R)) return ComparePos(F.Range.Start, R.Start) <= 0 && ComparePos(R.Start, F.Range.End) <= 0;
    if (IsRangeEmpty(F.Range)) return ComparePos(R.Start, F.Range.Start) <= 0 && ComparePos(F.Range.Start, R.End) < 0;
    return ComparePos(F.Range.Start, R.End) < 0 && ComparePos(F.Range.End, R.Start) > 0;
}

// The index of a field starting at Pos, else the lower bound of the positions.
int32_t SearchStart(const std::vector<TField*>& List, const TDocPos& Pos) {
    auto It = std::lower_bound(List.begin(), List.end(), Pos,
                               [](const TField* F, const TDocPos& P) { return ComparePos(F->Range.Start, P) < 0; });
    return int32_t(It - List.begin());
}

void AddOnce(std::vector<TField*>& List, TField* F) {
    if (F && std::find(List.begin(), List.end(), F) == List.end()) List.push_back(F);
}

} // namespace

bool FieldRangeOverlaps(const TField& Field, const TDocRange& Range) { return FieldOverlapsRange(Field, Range); }

bool TDoc::FieldInDocument(const TField* Field) const {
    return Field && std::any_of(Fields.begin(), Fields.end(), [Field](const auto& F) { return F.get() == Field; });
}

void TDoc::GetFieldsInRange(const TDocRange& Range, std::vector<TField*>& List) {
    RebuildFieldIndex();
    List.clear();
    const std::vector<TField*>& L = FieldOrder;
    const int32_t Count = int32_t(L.size());
    if (Count == 0) return;
    int32_t First = SearchStart(L, Range.Start);
    int32_t Last = SearchStart(L, Range.End);
    // Back over the fields that start before the range and still reach into it.
    if (First > 0) --First;
    while (First > 0 && ComparePos(L[size_t(First - 1)]->Range.Start, Range.End) <= 0 &&
           ComparePos(L[size_t(First - 1)]->Range.End, Range.Start) >= 0)
        --First;
    if (Last < First) Last = First;
    if (Last >= Count) Last = Count - 1;
    while (Last + 1 < Count && ComparePos(L[size_t(Last + 1)]->Range.Start, Range.End) <= 0 &&
           ComparePos(L[size_t(Last + 1)]->Range.End, Range.Start) >= 0)
        ++Last;
    // Every field starting inside the range is a candidate, even after one that
    // ended before it.
    while (Last + 1 < Count && ComparePos(L[size_t(Last + 1)]->Range.Start, Range.End) <= 0) ++Last;
    List.assign(L.begin() + First, L.begin() + Last + 1);
    // The fields that enclose the first one, innermost first, go in front; those
    // still open at the last one's end go behind.
    std::vector<TField*> Front;
    for (TField* P = List.front()->StartParent; P && Front.size() < L.size(); P = P->StartParent)
        if (std::find(List.begin(), List.end(), P) == List.end() && std::find(Front.begin(), Front.end(), P) == Front.end())
            Front.push_back(P);
    List.insert(List.begin(), Front.begin(), Front.end());
    size_t Guard = 0;
    for (TField* P = List.back()->EndParent; P && Guard < L.size(); P = P->EndParent, ++Guard) AddOnce(List, P);
}

TField* TDoc::FindFieldAtExcluding(const TDocPos& Pos, TDocRange* Out, const TTypeSet* Excluded, uint8_t FieldType,
                                   uint8_t Kind) {
    std::vector<TField*> Candidates;
    TDocRange At{Pos, Pos};
    GetFieldsInRange(At, Candidates);
    const bool EndsInside = Switch(dsFieldEndsInside) || Kind == fkNoteText || Kind == fkStory;
    TField* Best = nullptr;
    for (TField* F : Candidates) {
        if (Kind != 255 ? F->Kind != Kind
                        : (F->Kind == fkBookmark || F->Kind == fkNoteText || F->Kind == fkStory ||
                           F->Kind == fkLocked || F->Kind == fkDropCap))
            continue;
        if (FieldType != 255 && F->FieldType != FieldType) continue;
        if (Excluded && Excluded->Has(F->FieldType)) continue;
        if (ComparePos(F->Range.Start, Pos) > 0) continue;
        const int C = ComparePos(Pos, F->Range.End);
        if (C > 0 || (C == 0 && !EndsInside)) continue;
        if (!Best || (ComparePos(F->Range.Start, Best->Range.Start) >= 0 && ComparePos(F->Range.End, Best->Range.End) <= 0))
            Best = F;
    }
    if (Best && Out) *Out = Best->Range;
    return Best;
}

void TDoc::CollectFieldsInFragment(const TCompoundFragment* Fragment, const TDocRange& Range, std::vector<TField*>& List,
                                   uint8_t FieldType, uint8_t Kind) {
    const int32_t N = Fragment ? Fragment->RangeCount() : 1;
    std::vector<TField*> Candidates;
    for (int32_t I = 0; I < N; ++I) {
        const TDocRange& R = Fragment ? *Fragment->GetRange(I) : Range;
        GetFieldsInRange(R, Candidates);
        for (TField* F : Candidates)
            if ((Kind == 255 || F->Kind == Kind) && (FieldType == 255 || F->FieldType == FieldType) &&
                FieldOverlapsRange(*F, R))
                AddOnce(List, F);
    }
}

bool TDoc::HeaderFooterHasFieldTypes(const TTypeSet& Types) {
    if (StoryParCounts[stHeadersFooters] <= 0) return false;
    RebuildFieldIndex();
    const int32_t First = FirstParOfStory(stHeadersFooters);
    const int32_t Last = LastParOfStory(stHeadersFooters);
    for (TField* F : FieldOrder)
        if (F->Kind == fkField && Types.Has(F->FieldType) && F->Range.Start.Par >= First && F->Range.End.Par <= Last)
            return true;
    return false;
}

void TDoc::CollectSelectionFields(uint8_t FieldType) {
    RebuildFieldIndex();
    // Recomputed on every call: the selection moves without telling the index.
    if (FieldType != 255) SelTypeFields.clear();
    for (auto* L : {&SelHyperlinks, &SelFootnotes, &SelEndnotes, &SelNotes, &SelTocs, &SelIndexes, &SelDropCaps})
        L->clear();
    SelHeadings.clear();
    auto AddNote = [this](TField* Body) {
        if (Body && Body->Kind == fkNoteText) AddOnce(Body->IsEndnote ? SelEndnotes : SelFootnotes, Body);
    };
    if (HasSelection()) {
        std::vector<TField*> Seen;
        std::vector<TField*> Candidates;
        for (int32_t I = 0; I < Selection->RangeCount(); ++I) {
            const TDocRange R = *Selection->GetRange(I);
            GetFieldsInRange(R, Candidates);
            for (TField* F : Candidates) {
                if (std::find(Seen.begin(), Seen.end(), F) != Seen.end() || !FieldOverlapsRange(*F, R)) continue;
                bool Added = true;
                if (F->Kind == fkField && F->FieldType == ftHyperlink) SelHyperlinks.push_back(F);
                else if (F->Kind == fkField && FieldType != 255 && F->FieldType == FieldType) SelTypeFields.push_back(F);
                else if (F->Kind == fkNoteText) AddNote(F);
                else if (F->Kind == fkNoteRef) AddNote(F->LinkedField);
                else if (F->Kind == fkDropCap && Par(F->Range.Start.Par) && (Par(F->Range.Start.Par)->Flags & pflDropCap))
                    SelDropCaps.push_back(F);
                else Added = false;
                if (Added) Seen.push_back(F);
                // A table of contents or an index counts when any selected range
                // touches it, also one that starts before it.
                if (F->Kind == fkField && F->FieldType == ftTOC) AddOnce(SelTocs, F);
                else if (F->Kind == fkField && F->FieldType == ftIndex) AddOnce(SelIndexes, F);
            }
            if (StoryOfPar(R.Start.Par) == stMain)
                for (int32_t P = R.Start.Par; P <= R.End.Par && P < ParCount(); ++P) {
                    const int32_t Level = GetParFormatField(Pars[size_t(P)]->ParFormat, paOutlineLevel);
                    if (Level >= 0 && Level < 9 && (SelHeadings.empty() || SelHeadings.back() != P)) SelHeadings.push_back(P);
                }
        }
        // The ones holding the selection's start come first.
        const TDocPos At = Selection->GetRange(0)->Start;
        auto First = [](std::vector<TField*>& List, TField* F) {
            if (!F) return;
            List.erase(std::remove(List.begin(), List.end(), F), List.end());
            List.insert(List.begin(), F);
        };
        First(SelTocs, FindFieldAt(At, nullptr, ftTOC, fkField));
        First(SelIndexes, FindFieldAt(At, nullptr, ftIndex, fkField));
    } else {
        // At the caret: the half-open look-up first, then with field ends inside.
        auto Find = [this](uint8_t Type, uint8_t Kind) {
            TField* F = FindFieldAt(Caret, nullptr, Type, Kind);
            if (!F) {
                TStateSwitchGuard Ends(*this, dsFieldEndsInside, true);
                F = FindFieldAt(Caret, nullptr, Type, Kind);
            }
            return F;
        };
        if (FieldType != 255) AddOnce(SelTypeFields, Find(FieldType, fkField));
        AddOnce(SelHyperlinks, Find(ftHyperlink, fkField));
        if (TField* Ref = Find(255, fkNoteRef)) AddNote(Ref->LinkedField);
        else AddNote(Find(255, fkNoteText));
        AddOnce(SelTocs, Find(ftTOC, fkField));
        AddOnce(SelIndexes, Find(ftIndex, fkField));
        if (StoryOfPar(Caret.Par) == stMain && Par(Caret.Par)) {
            const int32_t Level = GetParFormatField(Pars[size_t(Caret.Par)]->ParFormat, paOutlineLevel);
            if (Level >= 0 && Level < 9) SelHeadings.push_back(Caret.Par);
        }
        AddOnce(SelDropCaps, DropCapOfPar(Caret.Par));
    }
    auto ByStart = [](const TField* A, const TField* B) { return ComparePos(A->Range.Start, B->Range.Start) < 0; };
    std::stable_sort(SelFootnotes.begin(), SelFootnotes.end(), ByStart);
    std::stable_sort(SelEndnotes.begin(), SelEndnotes.end(), ByStart);
    SelNotes = SelFootnotes;
    SelNotes.insert(SelNotes.end(), SelEndnotes.begin(), SelEndnotes.end());
    SelectionListsValid = true;
}

} // namespace qv
