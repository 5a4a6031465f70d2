// The program-wide ring of the five most recent edit locations. Every caret
// placement and every recorded insertion or deletion leaves its document and
// position here; "Navigate among recent locations" visits them in document order
// (by document number, then position) across all open documents. The times only
// decide which entry a new location replaces.
#include "document/Doc.h"
#include "platform/WinApi.h"

#include <algorithm>

namespace qv {

std::array<TEditLocation, EditLocationCount> EditLocations{};

TReturnPlace& DispatcherReturnPlace() {
    static TReturnPlace Place;
    return Place;
}

namespace {

// Frees entries of documents that are no longer open and entries in headers and
// footers. Each entry is judged by its own document's stories.
void RlValidateRing() {
    for (TEditLocation& E : EditLocations) {
        if (E.DocSerial == 0) continue;
        TDoc* Doc = FindOpenDocBySerial(E.DocSerial);
        if (!Doc || Doc->StoryOfPar(E.Pos.Par) == stHeadersFooters) E = TEditLocation{};
    }
}

int RlCompare(const TEditLocation& A, const TEditLocation& B) {
    if (A.DocSerial != B.DocSerial) return A.DocSerial < B.DocSerial ? -1 : 1;
    return ComparePos(A.Pos, B.Pos);
}

} // namespace

void TDoc::ForgetEditLocation(const TDocPos& Pos) {
    for (TEditLocation& E : EditLocations)
        if (E.DocSerial == DocSerial && SamePos(E.Pos, Pos)) E = TEditLocation{};
}

void TDoc::ForgetEditLocationsIn(const TCompoundFragment& Fragment) {
    for (TEditLocation& E : EditLocations)
        if (E.DocSerial == DocSerial && FragmentContainsPosClosed(E.Pos, Fragment)) E = TEditLocation{};
}

void TDoc::AdjustEditLocations(const TDocRange& Deleted, const TDocRange& Inserted) {
    TPooledFragment Edge = AcquirePooledFragment();
    for (TEditLocation& E : EditLocations) {
        if (E.DocSerial != DocSerial) continue;
        Edge->SetSingleRange(E.Pos.Par, E.Pos.Offset, E.Pos.Par, E.Pos.Offset);
        Edge->AdjustAfterEdit(Deleted, Inserted);
        E.Pos.Par = Edge->GetRange(0)->Start.Par;
        E.Pos.Offset = Edge->GetRange(0)->Start.Offset;
    }
}

void TDoc::RecordEditLocation(const TDocPos& Pos) { RecordEditLocationAt(Pos, GetTickCount31()); }

void TDoc::RecordEditLocationAt(const TDocPos& Pos, uint32_t Time) {
    ForgetEditLocation(Pos);
    if (StoryOfPar(Pos.Par) == stHeadersFooters) return;
    RlValidateRing();
    int32_t Slot = -1;
    for (int32_t I = EditLocationCount - 1; I >= 0 && Slot < 0; --I)
        if (EditLocations[size_t(I)].DocSerial == 0) Slot = I;
    if (Slot < 0) {
        // The oldest entry goes; between equal times the one with the higher index.
        Slot = EditLocationCount - 1;
        for (int32_t I = EditLocationCount - 2; I >= 0; --I)
            if (EditLocations[size_t(I)].Time < EditLocations[size_t(Slot)].Time) Slot = I;
    }
    EditLocations[size_t(Slot)] = TEditLocation{DocSerial, Pos, Time & 0x7FFFFFFF};
}

void TDoc::GoToRecentLocation() {
    TReturnPlace& Back = DispatcherReturnPlace();
    if (Back.Doc) {
        TDoc& D = *Back.Doc;
        ActivateDocument(D);
        {
            TStateSwitchGuard KeepView(D, dsKeepView, true);
            D.MoveCaretTo(Back.Caret.Par, Back.Caret.Offset, 0, Back.Caret.Line);
            if (Back.Selection) D.Selection->AssignMemory(*Back.Selection);
            D.SelectionChanged();
        }
        {
            TStateSwitchGuard Changing(D, dsViewChanging, true);
            D.ScrollCaretIntoView(1);
        }
        RequestUIUpdate();
        D.Paint(nullptr, nullptr);
        Back = TReturnPlace{};
        return;
    }

    RlValidateRing();
    // Four passes sort five entries: by document, then position; free entries first.
    for (int32_t Pass = 0; Pass < EditLocationCount - 1; ++Pass)
        for (int32_t I = 0; I + 1 < EditLocationCount; ++I)
            if (RlCompare(EditLocations[size_t(I)], EditLocations[size_t(I + 1)]) > 0)
                std::swap(EditLocations[size_t(I)], EditLocations[size_t(I + 1)]);
    for (int32_t I = EditLocationCount - 2; I >= 0; --I) {
        TEditLocation& A = EditLocations[size_t(I)];
        const TEditLocation& B = EditLocations[size_t(I + 1)];
        if (A.DocSerial != 0 && A.DocSerial == B.DocSerial && SamePos(A.Pos, B.Pos)) A = TEditLocation{};
    }

    const TEditLocation* Target = nullptr;
    for (const TEditLocation& E : EditLocations) {
        if (E.DocSerial == 0) continue;
        if (E.DocSerial > DocSerial || (E.DocSerial == DocSerial && ComparePos(E.Pos, Caret) > 0)) {
            Target = &E;
            break;
        }
    }
    if (!Target) {
        for (const TEditLocation& E : EditLocations)
            if (E.DocSerial != 0) {
                Target = &E;
                break;
            }
    }
    if (!Target) {
        PlaceCaret(Caret, 4);
        return;
    }
    TDoc* D = Target->DocSerial == DocSerial ? this : FindOpenDocBySerial(Target->DocSerial);
    if (!D) return;
    ActivateDocument(*D);
    D->MoveCaretTo(Target->Pos.Par, Target->Pos.Offset, 4, Target->Pos.Line);
}

} // namespace qv
