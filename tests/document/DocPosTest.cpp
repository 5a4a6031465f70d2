/*
 * Checks document positions, the half-open ranges made of two of them, the fragments that hold
 * several ranges, and the pool that recycles fragments. Tests build their input from paragraph and
 * offset pairs through R and Of, run an operation and compare the text from Show, so a failure
 * prints the ranges involved. Fragments come from a shared pool, which is why the pool test
 * empties it before it counts anything.
 */
#include "document/DocPos.h"

#include <gtest/gtest.h>

#include <string>

namespace qv {
namespace QV_FILE_NS {

TDocRange R(int32_t P1, int32_t O1, int32_t P2, int32_t O2) {
    TDocRange X;
    RangeFromOffsets(P1, O1, P2, O2, X);
    return X;
}

// Prints paragraph and offset only. Two ranges that differ just in line or page give the same
// text, so such a difference needs a check of its own.
std::string Show(const TDocRange& X) {
    return "(" + std::to_string(X.Start.Par) + "," + std::to_string(X.Start.Offset) + ".." +
           std::to_string(X.End.Par) + "," + std::to_string(X.End.Offset) + ")";
}

// Ranges appear in stored order without sorting, so a comparison with this text checks the order
// as well. ColumnBlock is not printed.
std::string Show(const TCompoundFragment& F) {
    std::string Out;
    for (int32_t I = 0; I < F.RangeCount(); ++I) Out += Show(*F.GetRange(I));
    return Out;
}

// A fragment holding the given ranges in that order.
TPooledFragment Of(std::initializer_list<TDocRange> Ranges) {
    TPooledFragment F = AcquirePooledFragment();
    // The count must be set before the loop, because GetRange only hands out slots that already
    // exist.
    F->SetRangeCount(int32_t(Ranges.size()));
    int32_t I = 0;
    for (const auto& X : Ranges) *F->GetRange(I++) = X;
    return F;
}

TEST(Positions, CompareByParagraphAndOffsetOnly) {
    TDocPos A, B;
    MakePos(1, 5, A);
    MakePos(1, 5, B);
    // Page and line are made to differ on purpose: both positions are still (1,5) and must compare
    // equal.
    A.Page = 3;
    B.Line = 7;
    EXPECT_EQ(ComparePos(A, B), 0);
    MakePos(2, 0, B);
    EXPECT_EQ(ComparePos(A, B), -1);
    EXPECT_EQ(ComparePos(B, A), 1);

    const TDocRange X = R(0, 2, 0, 5);
    // Offset 5 is the end of (0,2..0,5). The half-open test leaves the end out, the closed one
    // takes it in.
    MakePos(0, 5, A);
    EXPECT_FALSE(RangeContainsPos(A, X));
    EXPECT_TRUE(RangeContainsPosClosed(A, X));
    TDocRange Char;
    CharRangeAt(3, 9, Char);
    EXPECT_EQ(Show(Char), "(3,9..3,10)");
    TDocSpan Span;
    MakePos(4, 2, Span.Pos);
    Span.Count = 3;
    TDocRange FromSpan;
    SpanToRange(Span, FromSpan);
    EXPECT_EQ(Show(FromSpan), "(4,2..4,5)");
}

TEST(Positions, IntersectWritesEvenAnEmptyResult) {
    TDocRange Out;
    // The ranges only touch: the later start and the earlier end are both offset 3. The answer is
    // false, yet Out receives the empty range at that point.
    EXPECT_FALSE(IntersectRanges(&Out, R(0, 0, 0, 3), R(0, 3, 0, 6)));
    EXPECT_EQ(Show(Out), "(0,3..0,3)");
    EXPECT_TRUE(IntersectRanges(&Out, R(0, 0, 2, 0), R(1, 4, 3, 0)));
    EXPECT_EQ(Show(Out), "(1,4..2,0)");
    // The output may be null when only the yes or no matters.
    EXPECT_TRUE(IntersectRanges(nullptr, R(0, 0, 0, 3), R(0, 2, 0, 6)));
}

TEST(Positions, SymmetricDifference) {
    struct TCase {
        TDocRange A, B;
        int Count;
        const char* Parts;
    };
    // An empty range contributes nothing and does not split the other: (0,1..0,4) against
    // (0,2..0,2) stays one part. Two parts come back in document order, whichever argument came
    // first.
    const TCase Cases[] = {
        {R(0, 0, 0, 0), R(0, 0, 0, 0), 0, ""},
        {R(0, 0, 0, 0), R(0, 1, 0, 4), 1, "(0,1..0,4)"},
        {R(0, 1, 0, 4), R(0, 2, 0, 2), 1, "(0,1..0,4)"},
        {R(0, 0, 0, 2), R(0, 5, 0, 8), 2, "(0,0..0,2)(0,5..0,8)"},
        {R(0, 2, 0, 5), R(0, 2, 0, 5), 0, ""},
        {R(0, 2, 0, 5), R(0, 2, 0, 9), 1, "(0,5..0,9)"},
        {R(0, 2, 0, 9), R(0, 2, 0, 5), 1, "(0,5..0,9)"},
        {R(0, 1, 0, 9), R(0, 4, 0, 9), 1, "(0,1..0,4)"},
        {R(0, 1, 0, 6), R(0, 4, 0, 9), 2, "(0,1..0,4)(0,6..0,9)"},
        {R(0, 4, 0, 9), R(0, 1, 0, 6), 2, "(0,1..0,4)(0,6..0,9)"},
        {R(0, 1, 0, 9), R(0, 3, 0, 5), 2, "(0,1..0,3)(0,5..0,9)"},
    };
    for (const auto& C : Cases) {
        TDocRange O1, O2;
        const int N = RangeSymmetricDifference(O1, O2, C.A, C.B);
        // An output is read only when the returned count covers it, so nothing is required of O1
        // or O2 beyond that count.
        std::string Parts = N >= 1 ? Show(O1) : "";
        if (N == 2) Parts += Show(O2);
        EXPECT_EQ(N, C.Count) << Show(C.A) << Show(C.B);
        EXPECT_EQ(Parts, C.Parts) << Show(C.A) << Show(C.B);
    }
}

TEST(Fragments, NormalizeSortsMergesAndDropsEmpties) {
    // The two ranges share only the boundary at offset 5. With half-open ends no character lies
    // between them, so they merge.
    auto F = Of({R(0, 5, 0, 9), R(0, 2, 0, 5)});
    F->Normalize();
    EXPECT_EQ(Show(*F), "(0,2..0,9)");

    F = Of({R(1, 3, 1, 3), R(0, 1, 0, 1)});
    F->Normalize();
    EXPECT_EQ(Show(*F), "(0,1..0,1)");   // exactly one empty range stays
    EXPECT_EQ(F->LastRange, F->GetRange(0));

    // After sorting, (0,2..0,3) disappears inside (0,0..0,4) and the empty (2,1..2,1) is dropped.
    // (0,8..1,0) stays apart because offsets 4 to 8 are uncovered.
    F = Of({R(3, 0, 4, 0), R(0, 0, 0, 4), R(0, 2, 0, 3), R(2, 1, 2, 1), R(0, 8, 1, 0)});
    F->Normalize();
    EXPECT_EQ(Show(*F), "(0,0..0,4)(0,8..1,0)(3,0..4,0)");
    TDocRange Extent;
    F->GetExtent(Extent);
    EXPECT_EQ(Show(Extent), "(0,0..4,0)");
    EXPECT_EQ(F->LastRange, F->GetRange(2));
}

TEST(Fragments, SubtractSplitsShortensAndEmpties) {
    auto F = Of({R(0, 0, 0, 10)});
    F->Subtract(*Of({R(0, 3, 0, 5)}));
    EXPECT_EQ(Show(*F), "(0,0..0,3)(0,5..0,10)");

    F = Of({R(0, 0, 0, 10), R(1, 0, 1, 4)});
    F->Subtract(*Of({R(0, 8, 1, 2)}));
    EXPECT_EQ(Show(*F), "(0,0..0,8)(1,2..1,4)");

    // When everything is subtracted, the fragment keeps one empty range, here at the old end,
    // offset 4.
    F = Of({R(0, 2, 0, 4)});
    F->Subtract(*Of({R(0, 0, 0, 9)}));
    EXPECT_EQ(Show(*F), "(0,4..0,4)");
}

TEST(Fragments, AdjustAfterEditMovesEndsAcrossDeletionAndInsertion) {
    TDocRange NothingDeleted = R(2, 4, 2, 4), Inserted = R(2, 4, 2, 7);
    auto F = Of({R(2, 4, 2, 6), R(2, 4, 2, 4), R(2, 8, 3, 1), R(1, 0, 1, 2)});
    // Three characters go in at (2,4). A start at that point stays and an end there moves, so the
    // empty range grows to (2,4..2,7). Offset 8 becomes 11, while positions in paragraphs 1 and 3
    // stay.
    F->AdjustAfterEdit(NothingDeleted, Inserted);
    EXPECT_EQ(Show(*F), "(2,4..2,9)(2,4..2,7)(2,11..3,1)(1,0..1,2)");

    // Deleting (1,3..2,2) joins paragraphs 1 and 2.
    F = Of({R(1, 5, 2, 6), R(0, 0, 1, 1), R(2, 4, 4, 0)});
    // (1,5) lies in the deleted text and falls back to (1,3). (2,6) was four characters behind the
    // deletion and becomes (1,7). Later paragraphs move up by one, so (4,0) becomes (3,0).
    F->AdjustAfterEdit(R(1, 3, 2, 2), R(1, 3, 1, 3));
    EXPECT_EQ(Show(*F), "(1,3..1,7)(0,0..1,1)(1,5..3,0)");

    // An insertion of a paragraph break moves later paragraphs down.
    F = Of({R(0, 2, 0, 6), R(1, 0, 1, 1)});
    // (0,6) was two characters behind the break and becomes (1,2).
    F->AdjustAfterEdit(R(0, 4, 0, 4), R(0, 4, 1, 0));
    EXPECT_EQ(Show(*F), "(0,2..1,2)(2,0..2,1)");

    F = Of({R(0, 1, 0, 3)});
    F->AdjustAfterEdit(R(0, 1, 0, 3), R(0, 1, 0, 3));   // nothing changes when D equals I
    EXPECT_EQ(Show(*F), "(0,1..0,3)");
}

TEST(Fragments, AdjustForReplace) {
    // Five characters at offset 10 became two: an end inside the old text moves
    // back to the last new character, an end after it moves by the difference.
    TDocPos At;
    MakePos(0, 10, At);
    auto F = Of({R(0, 2, 0, 12), R(1, 12, 1, 20)});
    F->AdjustForReplace(At, 5, 2);
    // End 12 lies inside the old text 10 to 15, so it moves to 10 + 2 - 1 = 11. Paragraph 1 is not
    // touched.
    EXPECT_EQ(Show(*F), "(0,2..0,11)(1,12..1,20)");
    F = Of({R(0, 10, 0, 15)});
    F->AdjustForReplace(At, 5, 2);
    // End 15 is already behind the old text and moves by the difference of three, to 12.
    EXPECT_EQ(Show(*F), "(0,10..0,12)");
    F = Of({R(0, 12, 0, 14), R(0, 16, 0, 18)});
    F->AdjustForReplace(At, 5, 2);
    // Offsets 12 and 14 both move to 11, which leaves that range empty.
    EXPECT_EQ(Show(*F), "(0,13..0,15)");   // the collapsed range is dropped
}

TEST(Fragments, ContainmentAndEditing) {
    auto F = Of({R(0, 0, 0, 5), R(2, 0, 3, 0)});
    EXPECT_TRUE(F->ContainsFragment(*Of({R(0, 1, 0, 2), R(2, 3, 2, 9)})));
    EXPECT_FALSE(F->ContainsFragment(*Of({R(0, 4, 0, 6)})));
    EXPECT_EQ(F->IndexOfRangeContaining(R(2, 5, 2, 6)), 1);
    EXPECT_EQ(F->IndexOfRangeContaining(R(1, 0, 1, 1)), -1);
    TDocPos P;
    MakePos(0, 5, P);
    EXPECT_FALSE(FragmentContainsPos(P, *F));
    EXPECT_TRUE(FragmentContainsPosClosed(P, *F));

    F->InsertRange(1, R(1, 0, 1, 1));
    // The fragment is its own source here, so the append has to cope with its buffer growing while
    // it copies: three ranges become six.
    F->AppendRanges(*F);
    EXPECT_EQ(F->RangeCount(), 6);
    F->DeleteRange(0);
    EXPECT_EQ(Show(*F->GetRange(0)), "(1,0..1,1)");
    EXPECT_EQ(F->LastRange, F->GetRange(4));

    auto G = Of({R(9, 9, 9, 9)});
    G->ColumnBlock = 1;
    F->AssignMemory(*G);
    EXPECT_TRUE(F->SameRanges(*G));
    EXPECT_EQ(F->ColumnBlock, 1);
    F->Clear();
    EXPECT_TRUE(IsFragmentEmpty(F.get()));
    EXPECT_EQ(F->ColumnBlock, 0);
    EXPECT_TRUE(IsFragmentEmpty(nullptr));
}

TEST(FragmentPool, ReusesFragmentsAndFreesLargeBuffers) {
    EmptyPools();
    TCompoundFragment* Small = AcquireFragment();
    Small->SetSingleRange(1, 2, 3, 4);
    Small->ColumnBlock = 1;
    ReleaseFragment(Small);
    EXPECT_EQ(PooledFragmentCount(), 1);
    TCompoundFragment* Again = AcquireFragment();
    EXPECT_EQ(Again, Small);
    EXPECT_EQ(Again->Size, 32);
    EXPECT_TRUE(IsFragmentEmpty(Again));
    EXPECT_EQ(Again->ColumnBlock, 0);

    // A buffer of more than 256 bytes is not kept; the fragment comes back with a fresh one.
    Again->SetRangeCount(10);
    // One range takes 32 bytes, so ten need 320.
    ASSERT_GT(Again->Capacity, 256);
    ReleaseFragment(Again);
    TCompoundFragment* Fresh = AcquireFragment();
    // The same object comes back; only its buffer was replaced.
    EXPECT_EQ(Fresh, Small);
    EXPECT_EQ(Fresh->Size, 32);
    EXPECT_EQ(Fresh->Capacity, 128);

    TPooledFragment Clone(CloneFragment(*Of({R(0, 1, 0, 2), R(0, 5, 0, 6)})));
    EXPECT_EQ(Show(*Clone), "(0,1..0,2)(0,5..0,6)");
    ReleaseFragment(Fresh);
    Clone.reset();
    // A lower bound, because the temporary that was cloned has gone back to the pool too.
    EXPECT_GE(PooledFragmentCount(), 2);
    EmptyPools();
    EXPECT_EQ(PooledFragmentCount(), 0);
}

} // namespace
} // namespace qv
