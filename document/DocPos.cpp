/*
 * Works with positions in the document, ordered by paragraph and then offset, and with ranges
 * between two of them that include the start and exclude the end. A fragment is a list of such
 * ranges packed one after another in its inherited TMemory buffer, with LastRange pointing into
 * that buffer and refreshed after each change of size. Appending and inserting leave the ranges as
 * they come, while Subtract and AdjustForReplace finish with Normalize, which sorts and merges
 * them. Fragments can be taken from a shared pool with AcquireFragment or CloneFragment and handed
 * back with ReleaseFragment.
 */
#include "document/DocPos.h"

#include "document/Services.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace qv {

// ---------------------------------------------------------------------------
// Positions and ranges

void MakePos(int32_t Par, int32_t Offset, TDocPos& Pos) {
    Pos.Par = Par;
    Pos.Offset = Offset;
}

void RangeFromOffsets(int32_t StartPar, int32_t StartOffset, int32_t EndPar, int32_t EndOffset, TDocRange& Range) {
    MakePos(StartPar, StartOffset, Range.Start);
    MakePos(EndPar, EndOffset, Range.End);
}

void EmptyRangeAt(int32_t Par, int32_t Offset, TDocRange& Range) { RangeFromOffsets(Par, Offset, Par, Offset, Range); }

void CharRangeAt(int32_t Par, int32_t Offset, TDocRange& Range) { RangeFromOffsets(Par, Offset, Par, Offset + 1, Range); }

void MakeRange(const TDocPos& Start, const TDocPos& End, TDocRange& Range) {
    RangeFromOffsets(Start.Par, Start.Offset, End.Par, End.Offset, Range);
}

// A span lies within one paragraph, so its count is simply added to the offset: offset 4 with
// count 3 gives 4 to 7.
void SpanToRange(const TDocSpan& Span, TDocRange& Range) {
    RangeFromOffsets(Span.Pos.Par, Span.Pos.Offset, Span.Pos.Par, Span.Pos.Offset + Span.Count, Range);
}

int ComparePos(const TDocPos& A, const TDocPos& B) {
    if (A.Par != B.Par) return A.Par < B.Par ? -1 : 1;
    if (A.Offset != B.Offset) return A.Offset < B.Offset ? -1 : 1;
    return 0;
}

bool RangeContainsPos(const TDocPos& Pos, const TDocRange& Range) {
    return ComparePos(Range.Start, Pos) <= 0 && ComparePos(Pos, Range.End) < 0;
}

// Also accepts the end position itself, so an empty range contains its own position here but not
// in RangeContainsPos.
bool RangeContainsPosClosed(const TDocPos& Pos, const TDocRange& Range) {
    return ComparePos(Range.Start, Pos) <= 0 && ComparePos(Pos, Range.End) <= 0;
}

bool IsRangeEmpty(const TDocRange& Range) { return SamePos(Range.Start, Range.End); }

bool RangesEqual(const TDocRange& A, const TDocRange& B) { return SamePos(A.Start, B.Start) && SamePos(A.End, B.End); }

// Returns whether the two ranges share at least one position; ranges that only touch do not. Out
// may be null, and on a false result it holds an empty or reversed range that must not be used.
bool IntersectRanges(TDocRange* Out, const TDocRange& A, const TDocRange& B) {
    TDocRange X;
    X.Start = ComparePos(B.Start, A.Start) > 0 ? B.Start : A.Start;
    X.End = ComparePos(A.End, B.End) < 0 ? A.End : B.End;
    if (Out) *Out = X;
    return ComparePos(X.Start, X.End) < 0;
}

// Writes the parts covered by exactly one of the two ranges and returns how many there are. Within
// one paragraph, 2 to 8 against 5 to 10 gives 2 to 5 and 8 to 10. Only as many outputs as the
// returned count are meaningful, since both may be written before the case is decided.
int RangeSymmetricDifference(TDocRange& Out1, TDocRange& Out2, const TDocRange& A, const TDocRange& B) {
    if (IsRangeEmpty(A) || IsRangeEmpty(B)) {
        if (IsRangeEmpty(A) && IsRangeEmpty(B)) return 0;
        Out1 = IsRangeEmpty(A) ? B : A;
        return 1;
    }
    const TDocRange& F = ComparePos(A.Start, B.Start) < 0 ? A : B;
    const TDocRange& S = &F == &A ? B : A;
    Out1 = F;
    Out2 = S;
    // Disjoint or touching ranges have nothing in common, so both are returned whole.
    if (ComparePos(F.End, S.Start) <= 0) return 2;
    if (RangesEqual(F, S)) return 0;
    // With a shared start or a shared end only one side differs, and a single piece remains.
    if (SamePos(F.Start, S.Start)) {
        if (ComparePos(F.End, S.End) <= 0) MakeRange(F.End, S.End, Out1);
        else MakeRange(S.End, F.End, Out1);
        return 1;
    }
    if (SamePos(F.End, S.End)) {
        MakeRange(F.Start, S.Start, Out1);
        return 1;
    }
    MakeRange(F.Start, S.Start, Out1);
    if (ComparePos(F.End, S.End) < 0) MakeRange(F.End, S.End, Out2);
    else MakeRange(S.End, F.End, Out2);
    return 2;
}

// ---------------------------------------------------------------------------
// TCompoundFragment

TCompoundFragment::TCompoundFragment() {
    SetSize(int32_t(sizeof(TDocRange)));
    *GetRange(0) = TDocRange{};
    PointLastRange();
}

// LastRange points into the buffer, which may move when its size changes, so this must follow each
// such change. It is null when there are no ranges.
void TCompoundFragment::PointLastRange() { LastRange = RangeCount() > 0 ? GetRange(RangeCount() - 1) : nullptr; }

void TCompoundFragment::SetRangeCount(int32_t N) {
    const int32_t Old = RangeCount();
    SetSize(N * int32_t(sizeof(TDocRange)));
    for (int32_t I = Old; I < N; ++I) *GetRange(I) = TDocRange{};
    PointLastRange();
}

void TCompoundFragment::Clear() {
    // Shrinking to one range keeps the old first range, so it is reset separately.
    SetRangeCount(1);
    *GetRange(0) = TDocRange{};
    ColumnBlock = 0;
}

void TCompoundFragment::SetSingleRange(int32_t StartPar, int32_t StartOffset, int32_t EndPar, int32_t EndOffset) {
    SetRangeCount(1);
    RangeFromOffsets(StartPar, StartOffset, EndPar, EndOffset, *GetRange(0));
    ColumnBlock = 0;
}

void TCompoundFragment::AssignMemory(const TMemory& Other) {
    if (&Other == this) return;
    TMemory::AssignMemory(Other);
    // A plain TMemory carries no column setting, so the present one is kept in that case.
    if (auto* Fragment = dynamic_cast<const TCompoundFragment*>(&Other)) ColumnBlock = Fragment->ColumnBlock;
    PointLastRange();
}

void TCompoundFragment::AppendRanges(const TCompoundFragment& Other) {
    if (&Other == this) {
        // Appending to itself may move the buffer being read, so the bytes are copied out first.
        std::vector<uint8_t> Copy(Data, Data + Size);
        Append(Copy.data(), int32_t(Copy.size()));
    } else {
        Append(Other.Data, Other.Size);
    }
    PointLastRange();
}

// The new range goes before index I; an index equal to RangeCount appends it.
void TCompoundFragment::InsertRange(int32_t I, const TDocRange& Range) {
    const TDocRange Copy = Range;   // Range may live in this buffer
    Insert(&Copy, I * int32_t(sizeof(TDocRange)), int32_t(sizeof(TDocRange)));
    PointLastRange();
}

void TCompoundFragment::DeleteRange(int32_t I) {
    Delete(I * int32_t(sizeof(TDocRange)), int32_t(sizeof(TDocRange)));
    PointLastRange();
}

// Needs at least one range, and gives the full extent only when the ranges are in order, as after
// Normalize.
void TCompoundFragment::GetExtent(TDocRange& Out) const {
    Out.Start = GetRange(0)->Start;
    Out.End = GetRange(RangeCount() - 1)->End;
}

// One range must cover the whole of the given one. Ranges 0 to 3 and 3 to 6 do not contain 2 to 4
// until Normalize has joined them.
int32_t TCompoundFragment::IndexOfRangeContaining(const TDocRange& Range) const {
    for (int32_t I = RangeCount() - 1; I >= 0; --I) {
        const TDocRange* R = GetRange(I);
        if (ComparePos(R->Start, Range.Start) <= 0 && ComparePos(R->End, Range.End) >= 0) return I;
    }
    return -1;
}

bool TCompoundFragment::ContainsFragment(const TCompoundFragment& Other) const {
    for (int32_t I = 0; I < Other.RangeCount(); ++I)
        if (IndexOfRangeContaining(*Other.GetRange(I)) < 0) return false;
    return true;
}

bool TCompoundFragment::SameRanges(const TCompoundFragment& Other) const {
    if (RangeCount() != Other.RangeCount()) return false;
    for (int32_t I = 0; I < RangeCount(); ++I)
        if (!RangesEqual(*GetRange(I), *Other.GetRange(I))) return false;
    return true;
}

int TCompoundFragment::CompareRanges(const TDocRange& A, const TDocRange& B) {
    if (int C = ComparePos(A.Start, B.Start)) return C;
    return ComparePos(A.End, B.End);
}

void TCompoundFragment::Normalize() {
    const int32_t Count = RangeCount();
    TDocRange* Ranges = GetRange(0);
    std::sort(Ranges, Ranges + Count, [](const TDocRange& A, const TDocRange& B) { return CompareRanges(A, B) < 0; });
    for (int32_t I = 0; I < RangeCount(); ++I) {
        // The order by start means that only the end can grow, and touching ranges are joined too:
        // 5 to 8, 1 to 3 and 3 to 4 become 1 to 4 and 5 to 8.
        while (I + 1 < RangeCount() && ComparePos(GetRange(I + 1)->Start, GetRange(I)->End) <= 0) {
            if (ComparePos(GetRange(I + 1)->End, GetRange(I)->End) > 0) GetRange(I)->End = GetRange(I + 1)->End;
            DeleteRange(I + 1);
        }
    }
    // Going backwards keeps the indexes still to be visited valid. One range stays even if it is
    // empty, so the fragment keeps a position.
    for (int32_t I = RangeCount() - 1; I >= 0 && RangeCount() > 1; --I)
        if (IsRangeEmpty(*GetRange(I))) DeleteRange(I);
    PointLastRange();
}

void TCompoundFragment::Subtract(const TCompoundFragment& Other) {
    for (int32_t J = Other.RangeCount() - 1; J >= 0; --J) {
        const TDocRange B = *Other.GetRange(J);
        for (int32_t I = RangeCount() - 1; I >= 0; --I) {
            TDocRange X;
            if (!IntersectRanges(&X, *GetRange(I), B)) continue;
            TDocRange& A = *GetRange(I);
            if (SamePos(X.Start, A.Start)) {
                // A range that is covered completely becomes empty here and is dropped by
                // Normalize.
                A.Start = X.End;
            } else if (SamePos(X.End, A.End)) {
                A.End = X.Start;
            } else {
                TDocRange Tail;
                Tail.Start = X.End;
                Tail.End = A.End;
                // A hole in the middle splits the range: 0 to 10 without 3 to 5 leaves 0 to 3 and
                // 5 to 10. A is shortened before the insertion because InsertRange may move the
                // buffer and leave the reference dangling. The tail goes to the end, where this
                // descending loop does not meet it again.
                A.End = X.Start;
                InsertRange(RangeCount(), Tail);
            }
        }
    }
    Normalize();
}

namespace {

// Positions inside the deletion fall back to its start, and those before it stay. Text after the
// end joins the start paragraph: deleting from paragraph 2 offset 5 to paragraph 4 offset 3 moves
// paragraph 4 offset 10 to paragraph 2 offset 12. The offset is changed first because its test
// needs the old paragraph number.
void MoveAcrossDeletion(TDocPos& P, const TDocRange& D) {
    if (RangeContainsPos(P, D)) {
        P = D.Start;
    } else if (ComparePos(P, D.End) >= 0) {
        if (P.Par == D.End.Par) P.Offset += D.Start.Offset - D.End.Offset;
        P.Par += D.Start.Par - D.End.Par;
    }
}

// The caller must make sure that P is not before the insertion, since this is not checked here.
// Only positions in the paragraph of the insertion change their offset; later ones change just
// their paragraph number.
void MoveAcrossInsertion(TDocPos& P, const TDocRange& I) {
    if (P.Par == I.Start.Par) {
        P.Par = I.End.Par;
        P.Offset += I.End.Offset - I.Start.Offset;
    } else {
        P.Par += I.End.Par - I.Start.Par;
    }
}

} // namespace

// Deleted is in positions from before the edit, Inserted in positions from after the deletion, so
// the deletion has to be applied first.
void TCompoundFragment::AdjustAfterEdit(const TDocRange& Deleted, const TDocRange& Inserted) {
    if (RangesEqual(Deleted, Inserted)) return;
    for (int32_t K = 0; K < RangeCount(); ++K) {
        TDocRange& R = *GetRange(K);
        MoveAcrossDeletion(R.Start, Deleted);
        MoveAcrossDeletion(R.End, Deleted);
        // A start exactly at the insertion stays while an end there moves, so text inserted at
        // either edge becomes part of the range.
        if (ComparePos(R.Start, Inserted.Start) > 0) MoveAcrossInsertion(R.Start, Inserted);
        if (ComparePos(R.End, Inserted.Start) >= 0) MoveAcrossInsertion(R.End, Inserted);
    }
}

void TCompoundFragment::AdjustForReplace(const TDocPos& Pos, int32_t OldLength, int32_t NewLength) {
    if (OldLength == NewLength) return;
    auto Adjust = [&](TDocPos& P) {
        if (P.Par != Pos.Par || P.Offset <= Pos.Offset) return;
        // Positions within the old text are held to the last character of the new one. With 5
        // characters at offset 10 replaced by 2, offset 13 becomes 11 and offset 15 becomes 12;
        // with no new text, 13 becomes 10.
        if (P.Offset < Pos.Offset + OldLength) P.Offset = std::min(P.Offset, Pos.Offset + std::max(0, NewLength - 1));
        else P.Offset += NewLength - OldLength;
    };
    for (int32_t K = 0; K < RangeCount(); ++K) {
        Adjust(GetRange(K)->Start);
        Adjust(GetRange(K)->End);
    }
    // Holding positions back can empty ranges or make them touch.
    Normalize();
}

// Null counts as empty, as does the single empty range that Normalize leaves when nothing else
// remains.
bool IsFragmentEmpty(const TCompoundFragment* Fragment) {
    return !Fragment || (Fragment->RangeCount() == 1 && IsRangeEmpty(*Fragment->GetRange(0)));
}

bool FragmentContainsPos(const TDocPos& Pos, const TCompoundFragment& Fragment) {
    for (int32_t I = 0; I < Fragment.RangeCount(); ++I)
        if (RangeContainsPos(Pos, *Fragment.GetRange(I))) return true;
    return false;
}

bool FragmentContainsPosClosed(const TDocPos& Pos, const TCompoundFragment& Fragment) {
    for (int32_t I = 0; I < Fragment.RangeCount(); ++I)
        if (RangeContainsPosClosed(Pos, *Fragment.GetRange(I))) return true;
    return false;
}

// ---------------------------------------------------------------------------
// Pool

namespace {

constexpr int32_t FragmentPoolStartCapacity = 16384;
constexpr int32_t EmptiedPoolCapacity = 32;
// Buffers above this are freed on release, so a few large selections do not pin memory.
constexpr int32_t MaxPooledBufferCapacity = 256;

// Owns the fragments waiting for reuse and deletes them when it is destroyed. Capacity is the
// point at which ReleaseFragment doubles the reservation.
struct TFragmentPool {
    std::vector<TCompoundFragment*> Items;
    int32_t Capacity = FragmentPoolStartCapacity;

    TFragmentPool() { Items.reserve(size_t(Capacity)); }
    ~TFragmentPool() {
        for (auto* F : Items) delete F;
    }
};

TFragmentPool& FragmentPool() {
    static TFragmentPool Pool;
    return Pool;
}

} // namespace

// The caller owns the result until it passes it to ReleaseFragment. A reused fragment is reset to
// one default range, like a new one.
TCompoundFragment* AcquireFragment() {
    TFragmentPool& Pool = FragmentPool();
    if (Pool.Items.empty()) return new TCompoundFragment();
    TCompoundFragment* F = Pool.Items.back();
    Pool.Items.pop_back();
    F->SetRangeCount(1);   // within the kept block unless the buffer was freed
    *F->GetRange(0) = TDocRange{};
    F->ColumnBlock = 0;
    return F;
}

void ReleaseFragment(TCompoundFragment* Fragment) {
    if (!Fragment) return;
    if (PoolsAboveHeapLimit()) {
        delete Fragment;
        return;
    }
    // The fragment may be left without ranges while pooled; AcquireFragment restores the one range
    // and LastRange.
    if (Fragment->Capacity > MaxPooledBufferCapacity) Fragment->SetSize(0);
    TFragmentPool& Pool = FragmentPool();
    if (int32_t(Pool.Items.size()) >= Pool.Capacity) {
        Pool.Capacity *= 2;
        Pool.Items.reserve(size_t(Pool.Capacity));
    }
    Pool.Items.push_back(Fragment);
}

TCompoundFragment* CloneFragment(const TCompoundFragment& Fragment) {
    TCompoundFragment* F = AcquireFragment();
    F->AssignMemory(Fragment);
    return F;
}

// Deletes only the fragments waiting in the pool; those in use stay with their holders and can
// still be released later.
void EmptyPools() {
    TFragmentPool& Pool = FragmentPool();
    for (auto* F : Pool.Items) delete F;
    Pool.Items.clear();
    Pool.Items.shrink_to_fit();
    Pool.Capacity = EmptiedPoolCapacity;
    Pool.Items.reserve(size_t(Pool.Capacity));
}

int32_t PooledFragmentCount() { return int32_t(FragmentPool().Items.size()); }

} // namespace qv
