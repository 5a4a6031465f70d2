// Showing the selection: repainting what changed, the locked-selection layer,
// whether the selection is in view and bringing it there, and the objects and
// shapes the selection holds. Painting, scrolling and locating are the layout's.
#include "document/Doc.h"

#include "document/ContentStream.h"
#include "document/Fields.h"
#include "document/Par.h"
#include "document/Shape.h"

#include <algorithm>

namespace qv {

// Takes either a fragment or a single range, which is wrapped in a temporary fragment; if both are
// given, the fragment counts. An empty one paints nothing.
void TDoc::RepaintFragment(const TCompoundFragment* Fragment, const TDocRange* Range) {
    TPooledFragment Wrapped;
    if (!Fragment && Range) {
        Wrapped.reset(AcquireFragment());
        Wrapped->SetSingleRange(Range->Start.Par, Range->Start.Offset, Range->End.Par, Range->End.Offset);
        Fragment = Wrapped.get();
    }
    if (IsFragmentEmpty(Fragment)) return;
    bool Whole = SpotlightActive();
    // A range that contains a cell-end or row-end mark turns the request into a repaint of the
    // whole view. These marks are the last character of their paragraph, so one character per
    // paragraph is tested, and the search stops at the first hit.
    if (!Whole && HasTables()) {
        for (int32_t I = 0; I < Fragment->RangeCount() && !Whole; ++I) {
            const TDocRange& R = *Fragment->GetRange(I);
            for (int32_t P = R.Start.Par; P <= R.End.Par && P < ParCount() && !Whole; ++P) {
                const TPar& Par = *Pars[size_t(P)];
                const int32_t Last = Par.Length() - 1;
                if (Last < 0) continue;
                const uint8_t Code = Par.CharAt(Last);
                TDocPos LastPos;
                MakePos(P, Last, LastPos);
                Whole = (Code == tcCellEnd || Code == tcRowEnd) && RangeContainsPos(LastPos, R);
            }
        }
    }
    Paint(nullptr, Whole ? nullptr : Fragment);
}

// Paints just the text whose state changed. If the selection in a paragraph grows from 0 to 10
// into 0 to 14, one part, 10 to 14, is painted; if it moves to 4 to 14, the two parts 0 to 4 and
// 10 to 14 are. Equal ranges paint nothing. The new selection enters as its overall extent, so
// this suits single ranges.
void TDoc::RepaintSelectionChange(const TDocRange& OldRange) {
    TDocRange Extent, A, B;
    Selection->GetExtent(Extent);
    const int Parts = RangeSymmetricDifference(A, B, Extent, OldRange);
    if (Parts == 1) {
        RepaintFragment(nullptr, &A);
    } else if (Parts == 2) {
        TPooledFragment Two(AcquireFragment());
        Two->SetRangeCount(2);
        *Two->GetRange(0) = A;
        *Two->GetRange(1) = B;
        RepaintFragment(Two.get(), nullptr);
    }
}

bool TDoc::LockedSelectionShown() const {
    return !LockedSelectionMarks.empty() && !Switch(dsPreviewOnly) && !IsPreviewSample;
}

// Exchanges the two selections and their layer values, so that code reading Selection works on the
// locked one. A second call undoes the first, and the two must be paired or the locked selection
// stays in place as the real one.
void TDoc::SwapLockedSelection() {
    std::swap(Selection, LockedSelection);
    std::swap(SelectionLayerValue, LockedSelectionLayerValue);
    SetSwitch(dsPaintingSelectionLayer, !Switch(dsPaintingSelectionLayer));
}

namespace {

// Visible and total items of the selection: ranges, then selected shapes.
void DisplayCountVisible(TDoc& Doc, int32_t& Visible, int32_t& Total) {
    // Visibility is judged against pages, so the whole document is paginated before the ranges are
    // tested.
    Doc.PaginateAll();
    Visible = Total = 0;
    if (Doc.HasSelection()) {
        for (int32_t I = 0; I < Doc.Selection->RangeCount(); ++I) {
            ++Total;
            if (Doc.IsRangeVisible(*Doc.Selection->GetRange(I))) ++Visible;
        }
    }
    // Shapes are visible only where pages show them; without pages none is.
    Total += int32_t(Doc.ShapeSelection.size());
}

} // namespace

bool TDoc::IsSelectionFullyInView() {
    int32_t Visible, Total;
    DisplayCountVisible(*this, Visible, Total);
    // Selected shapes add to the total but not to the visible count, so one selected shape makes
    // this false. With nothing selected, 0 equals 0 and the answer is true.
    return Visible == Total;
}

bool TDoc::IsSelectionOutOfView() {
    int32_t Visible, Total;
    DisplayCountVisible(*this, Visible, Total);
    // True when no item is visible. This includes an empty selection, for which
    // IsSelectionFullyInView is true as well.
    return Total - Visible == Total;
}

void TDoc::ScrollSelectionIntoView() {
    // Holds the shape selection for the whole call, since SelectionChanged would clear it if the
    // caret movement led there.
    TStateSwitchGuard KeepShapes(*this, dsKeepShapeSelection, true);
    PaginateAll();
    const TDocPos Saved = Caret;
    // Scrolling to a target needs pages: the first invisible range is taken as the
    // target and the caret placed at its start while the view brings it in.
    if (HasSelection()) {
        for (int32_t I = 0; I < Selection->RangeCount(); ++I) {
            const TDocRange& R = *Selection->GetRange(I);
            if (IsRangeVisible(R)) continue;
            TStateSwitchGuard Placing(*this, dsViewChanging, true);
            MoveCaretTo(R.Start.Par, R.Start.Offset, 0, 0x7FFFFFFF);
            ScrollCaretIntoView(1);
            Paint(nullptr, nullptr);
            break;
        }
    }
    // The caret is put back by plain assignment; another MoveCaretTo could disturb the view that
    // has just been scrolled.
    Caret = Saved;
}

// An object takes up one character in the text, so the range must span exactly one offset within
// one paragraph and that character must be tcObject.
bool TDoc::IsSingleObjectRange(const TDocRange& Range) const {
    if (IsRangeEmpty(Range) || Range.Start.Par != Range.End.Par || Range.End.Offset - Range.Start.Offset != 1)
        return false;
    const TPar* P = Par(Range.Start.Par);
    return P && P->CharAt(Range.Start.Offset) == tcObject;
}

bool TDoc::SelectionIsSingleObject() const {
    return HasSingleSelection() && IsSingleObjectRange(*Selection->GetRange(0));
}

// A single range has to cover the paragraph from offset 0 through its mark. For paragraph 4 of
// length 12, (3,5) to (4,12) counts, while (4,0) to (4,11) misses the mark. Two ranges that cover
// it only together do not count.
bool TDoc::ParWhollySelected(int32_t ParIndex) const {
    if (!HasSelection()) return false;
    for (int32_t I = 0; I < Selection->RangeCount(); ++I) {
        const TDocRange& R = *Selection->GetRange(I);
        const bool StartOk = R.Start.Par < ParIndex || (R.Start.Par == ParIndex && R.Start.Offset == 0);
        const bool EndOk = R.End.Par > ParIndex || (R.End.Par == ParIndex && R.End.Offset >= ParLength(ParIndex));
        if (StartOk && EndOk) return true;
    }
    return false;
}

// Mode is a set of bits: 1 asks for shapes, 2 for horizontal rules. List and Fragment are
// optional, and the count is returned in any case. List is emptied first, whereas Fragment is
// written only when an object is found in the text.
int32_t TDoc::CollectSelectedObjects(std::vector<TShape*>* List, TCompoundFragment* Fragment, int32_t Mode) {
    if (List) List->clear();
    int32_t Count = 0;
    if (HasSelection()) {
        for (int32_t I = 0; I < Selection->RangeCount(); ++I) {
            const TDocRange R = *Selection->GetRange(I);
            for (int32_t P = R.Start.Par; P <= R.End.Par && P < ParCount(); ++P) {
                TPar& Par = *Pars[size_t(P)];
                // Runs before the flags are read, as they decide whether the paragraph is searched
                // at all.
                Par.Normalize();
                const bool Wanted = ((Mode & 1) && (Par.Flags & pflHasShapes)) || ((Mode & 2) && (Par.Flags & pflHorizontalRule));
                if (!Wanted) continue;
                const int32_t From = P == R.Start.Par ? R.Start.Offset : 0;
                const int32_t To = P == R.End.Par ? R.End.Offset : Par.Length();
                for (int32_t O = From; O < To && O < Par.Length(); ++O) {
                    if (Par.CharAt(O) != tcObject) continue;
                    TDocPos At;
                    MakePos(P, O, At);
                    TShape* Shape = ShapeAtPos(At);
                    if (!Shape) continue;
                    const bool Rule = Shape->IsHorizontalRule();
                    if (!((Mode & 1) && !Rule) && !((Mode & 2) && Rule)) continue;
                    ++Count;
                    if (List) {
                        // Listing a shape also records the paragraph it was found in, which
                        // callers can then read from the shape.
                        Shape->AnchorPar = &Par;
                        List->push_back(Shape);
                    }
                    if (Fragment) {
                        // The fragment grows in step with the count, so range N belongs to the
                        // object found as number N.
                        Fragment->SetRangeCount(Count);
                        CharRangeAt(P, O, *Fragment->LastRange);
                    }
                }
            }
        }
    }
    // Shapes selected on their own follow those found in the text. They have no range in Fragment,
    // so the returned count can exceed its number of ranges.
    if (Mode & 1) {
        Count += int32_t(ShapeSelection.size() + AnchoredShapeSelection.size());
        if (List) {
            List->insert(List->end(), ShapeSelection.begin(), ShapeSelection.end());
            List->insert(List->end(), AnchoredShapeSelection.begin(), AnchoredShapeSelection.end());
        }
    }
    return Count;
}

// The answer is worked out once and reused until AnchoredShapesKnown is cleared, so code that
// adds, deletes or rewraps shapes has to clear it.
bool TDoc::HasAnchoredShapes() {
    if (AnchoredShapesKnown) return AnchoredShapesAnswer;
    AnchoredShapesKnown = true;
    AnchoredShapesAnswer = std::any_of(Shapes.begin(), Shapes.end(), [](const auto& S) {
        return S->Props.WrapKind != 0 && !S->Deleted;
    });
    return AnchoredShapesAnswer;
}

void TDoc::CollectSelectedAnchoredShapes(const TCompoundFragment& Fragment, std::vector<TShape*>& List) {
    List.clear();
    TPooledFragment Copy(CloneFragment(Fragment));
    NormalizeFragment(*Copy);
    for (int32_t I = 0; I < Copy->RangeCount(); ++I) {
        const TDocRange& R = *Copy->GetRange(I);
        // An anchored shape counts as selected when its paragraph is covered whole, so a partly
        // covered first or last paragraph is left out: (2,5) to the end of 6 gives paragraphs 3 to
        // 6. If one partly covered paragraph is all there is, First exceeds Last and nothing is
        // collected.
        const int32_t First = R.Start.Offset > 0 ? R.Start.Par + 1 : R.Start.Par;
        const int32_t Last = R.End.Offset < ParLength(R.End.Par) ? R.End.Par - 1 : R.End.Par;
        for (int32_t P = First; P <= Last && P < ParCount(); ++P) {
            TPar& Par = *Pars[size_t(P)];
            Par.Normalize();
            if (Par.Flags & pflAnchoredObjects) List.insert(List.end(), Par.AnchoredObjects.begin(), Par.AnchoredObjects.end());
        }
    }
}

// The active shape has to be in ShapeSelection and have a WrapKind of 4 or 5. Otherwise it is
// dropped and a repaint is scheduled. SelectionChanged calls this after it has emptied
// ShapeSelection.
void TDoc::ValidateActiveShape() {
    if (!ActiveShape) return;
    const bool Selected = std::find(ShapeSelection.begin(), ShapeSelection.end(), ActiveShape) != ShapeSelection.end();
    const int32_t Placement = ActiveShape->Props.WrapKind;
    if (Selected && (Placement == 4 || Placement == 5)) return;
    ActiveShape = nullptr;
    ScheduleRepaint(0);
}

} // namespace qv
