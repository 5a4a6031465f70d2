#pragma once
// Positions, ranges and lists of ranges: how everything in the engine points into
// a document's text. Positions compare by paragraph and offset only; the page and
// line are filled in by layout and carried along by every copy. Fragments (lists of
// ranges) are made at every caret move, so they come from a program-wide pool.
#include "foundation/Memory.h"

#include <cstdint>
#include <memory>

namespace qv {

struct TDocPos {
    int32_t Par = 0;      // index in the document's paragraph list (all stories)
    int32_t Offset = 0;   // character offset in the paragraph
    int32_t Page = 0;     // page of the position's line, written by layout
    // Line of the position. As a hint to layout: a position at the start of a
    // wrapped line belongs to the line before only when that line's index is
    // greater than this value (the largest integer keeps it on the line that
    // starts there).
    int32_t Line = 0;
};

struct TDocRange {
    TDocPos Start;
    TDocPos End;
};
static_assert(sizeof(TDocRange) == 32, "fragments store ranges back to back");

// A stretch inside one paragraph.
struct TDocSpan {
    TDocPos Pos;
    int32_t Count = 0;
    uint8_t Flag = 0;
};

void MakePos(int32_t Par, int32_t Offset, TDocPos& Pos);
void RangeFromOffsets(int32_t StartPar, int32_t StartOffset, int32_t EndPar, int32_t EndOffset, TDocRange& Range);
void EmptyRangeAt(int32_t Par, int32_t Offset, TDocRange& Range);
void CharRangeAt(int32_t Par, int32_t Offset, TDocRange& Range);
void MakeRange(const TDocPos& Start, const TDocPos& End, TDocRange& Range);
void SpanToRange(const TDocSpan& Span, TDocRange& Range);
int ComparePos(const TDocPos& A, const TDocPos& B);   // -1, 0, 1
inline bool SamePos(const TDocPos& A, const TDocPos& B) { return A.Par == B.Par && A.Offset == B.Offset; }
bool RangeContainsPos(const TDocPos& Pos, const TDocRange& Range);         // start <= p < end
bool RangeContainsPosClosed(const TDocPos& Pos, const TDocRange& Range);   // start <= p <= end
bool IsRangeEmpty(const TDocRange& Range);
bool RangesEqual(const TDocRange& A, const TDocRange& B);
// Out (when given) = the later start (A's on a tie) .. the earlier end (B's on a
// tie), written even when empty; true when it is not empty.
bool IntersectRanges(TDocRange* Out, const TDocRange& A, const TDocRange& B);
// The parts covered by exactly one of the ranges; returns how many (0, 1, 2).
int RangeSymmetricDifference(TDocRange& Out1, TDocRange& Out2, const TDocRange& A, const TDocRange& B);

// A list of ranges in the buffer of a TMemory, never empty: no selection is one
// empty range.
class TCompoundFragment : public TMemory {
public:
    TCompoundFragment();

    uint8_t ColumnBlock = 0;           // 1: a column (block) selection, one range per line
    TDocRange* LastRange = nullptr;    // re-pointed after every change of size

    int32_t RangeCount() const { return Size / int32_t(sizeof(TDocRange)); }
    TDocRange* GetRange(int32_t I) { return reinterpret_cast<TDocRange*>(Data) + I; }
    const TDocRange* GetRange(int32_t I) const { return reinterpret_cast<const TDocRange*>(Data) + I; }
    void SetRangeCount(int32_t N);
    void Clear();
    void SetSingleRange(int32_t StartPar, int32_t StartOffset, int32_t EndPar, int32_t EndOffset);
    void AssignMemory(const TMemory& Other) override;
    void AppendRanges(const TCompoundFragment& Other);
    void InsertRange(int32_t I, const TDocRange& Range);
    void DeleteRange(int32_t I);
    void GetExtent(TDocRange& Out) const;
    int32_t IndexOfRangeContaining(const TDocRange& Range) const;
    bool ContainsFragment(const TCompoundFragment& Other) const;
    bool SameRanges(const TCompoundFragment& Other) const;
    // Sorts, merges touching and overlapping ranges, drops empty ones (one stays).
    void Normalize();
    void Subtract(const TCompoundFragment& Other);
    // Moves range ends across an edit that deleted Deleted and inserted Inserted;
    // text inserted at either boundary of a range, or into an empty one, joins it.
    void AdjustAfterEdit(const TDocRange& Deleted, const TDocRange& Inserted);
    // Moves range ends in Pos's paragraph after OldLength characters at Pos became
    // NewLength characters.
    void AdjustForReplace(const TDocPos& Pos, int32_t OldLength, int32_t NewLength);

    static int CompareRanges(const TDocRange& A, const TDocRange& B);

private:
    void PointLastRange();
};

bool IsFragmentEmpty(const TCompoundFragment* Fragment);   // nil or one empty range
bool FragmentContainsPos(const TDocPos& Pos, const TCompoundFragment& Fragment);
bool FragmentContainsPosClosed(const TDocPos& Pos, const TCompoundFragment& Fragment);

// ---------------------------------------------------------------------------
// The pool. Fragments held by documents and undo steps come from here and go back
// here; TPooledFragment does the giving back.

TCompoundFragment* AcquireFragment();
void ReleaseFragment(TCompoundFragment* Fragment);
TCompoundFragment* CloneFragment(const TCompoundFragment& Fragment);
// Destroys every pooled object; the main window calls it under memory pressure.
void EmptyPools();
int32_t PooledFragmentCount();

struct TReleaseToPool {
    void operator()(TCompoundFragment* Fragment) const { ReleaseFragment(Fragment); }
};
using TPooledFragment = std::unique_ptr<TCompoundFragment, TReleaseToPool>;
inline TPooledFragment AcquirePooledFragment() { return TPooledFragment(AcquireFragment()); }

} // namespace qv
