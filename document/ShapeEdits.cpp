// Shape operations: the z-order of floating shapes, the undo steps of shapes and
// the shape-formatting edit (kind 85), which changes properties, turns inline
// pictures into floating ones and back, moves anchors and reorders shapes.
#include "document/Doc.h"
#include "document/DocGraphic.h"
#include "document/Editing.h"
#include "document/Fields.h"
#include "document/Par.h"
#include "document/PasteData.h"
#include "document/Shape.h"
#include "document/ShapeSteps.h"
#include "document/UndoSteps.h"

#include <algorithm>
#include <climits>

namespace qv {

namespace {

bool ShapeIsHeaderLayer(const TShape& S) { return S.StoryKind == HeaderFooterStoryKind; }

// Inline shapes and shapes held by an undo step still carry a ZOrder value, but it takes no place
// in the numbering, so renumbering has to pass over them.
bool ShapeCountsInZOrder(const TShape& S) { return ShapeIsFloating(S) && !S.Deleted; }

// Asks for a new layout of the paragraph holding the shape's anchor. Its Index is used only when
// the document's list gives back the very same paragraph at that place; otherwise nothing is
// marked.
void ShapeMarkAnchor(TDoc& Doc, TShape& Shape) {
    if (!Shape.AnchorPar) return;
    const int32_t Index = Shape.AnchorPar->Index;
    if (Index >= 0 && Index < Doc.ParCount() && Doc.Pars[size_t(Index)].get() == Shape.AnchorPar) {
        Doc.MarkParForRelayout(Index);
        Shape.AnchorPar->InvalidateLines(false, 0);
    }
}

} // namespace

// ---------------------------------------------------------------------------
// Steps

void TChangeShapeGraphicOperation::Swap() {
    // Exchanges the shape's picture with the held one, so running the step again puts the earlier
    // picture back.
    if (!Shape || !Picture) return;
    std::swap(Shape->Picture, Picture);
    // The incoming picture must point back at this shape, as it may have been waiting in the step.
    Shape->Picture->Shape = Shape;
    // The previous picture waits in the step without its decoded forms.
    Picture->SetUnloaded(true);
    // Takes the shape out of the list and hands it to AddShape again. Ownership passes through a
    // local pointer, so erasing the emptied slot doesn't destroy the shape.
    auto It = std::find_if(Doc->Shapes.begin(), Doc->Shapes.end(), [this](const auto& P) { return P.get() == Shape; });
    if (It != Doc->Shapes.end()) {
        std::unique_ptr<TShape> Owned = std::move(*It);
        Doc->Shapes.erase(It);
        Doc->AddShape(std::move(Owned));
    }
    Doc->RelayoutPar(ParIndex);
}

void TSelShapesOperation::Swap() {
    // Nothing is exchanged here: the step keeps its own list and can be run any number of times
    // with the same result.
    Doc->ShapeSelection = Shapes;
    Doc->SetSwitch(dsKeepShapeSelection, true);
}

void TFormatShapeOperation::Swap() {
    if (!Shape || !Props) return;
    // Undo and redo are the same exchange: afterwards the step holds the values the shape had
    // before.
    std::swap(Shape->Props, *Props);
    if (SwapsDragRect) std::swap(Shape->DragRect, DragRect);
    // Has to follow the exchange, because both the test and the fill colour read the properties
    // now in force.
    if (Shape->IsHorizontalRule()) Shape->MakeFillColorPicture();
    // Contour rectangles cached under the former properties no longer apply, so the bit is
    // cleared.
    Shape->Flags &= uint8_t(~sfWrapRectsCached);
    Doc->MarkParForRelayout(ParIndex);
    if (TPar* P = Doc->Par(ParIndex)) P->InvalidateLines(false, 0);
}

void TRemoveShapeFromZOrderOperation::Swap() {
    // The direction comes from the undo switch, as nothing is stored in the step. The shape's own
    // ZOrder stays untouched and marks the gap. With values 0, 1, 2, 3 and the shape at 1, doing
    // it turns 2 and 3 into 1 and 2. Undoing raises every other counted value from 1 up, giving 2
    // and 3 again; hence > one way and >= the other.
    const bool Undoing = Doc->Switch(dsUndoRunning);
    const int32_t Z = Shape->Props.ZOrder;
    for (const auto& Other : Doc->Shapes) {
        if (Other.get() == Shape || !ShapeCountsInZOrder(*Other)) continue;
        if (!Undoing && Other->Props.ZOrder > Z) --Other->Props.ZOrder;
        else if (Undoing && Other->Props.ZOrder >= Z) ++Other->Props.ZOrder;
    }
}

void TChangeShapeZOrderOperation::Swap() {
    // Only the first run computes the new numbers. Later runs toggle between the two recorded
    // lists and write the values back.
    if (FDone) {
        FApplied = !FApplied;
        for (const auto& [S, Z] : FApplied ? FAfter : FBefore) S->Props.ZOrder = Z;
        ShapeMarkAnchor(*Doc, *Shape);
        return;
    }
    // The renumbering below walks the list in drawing order, so the sort has to come first, while
    // the old values still stand.
    Doc->SortShapesForDrawing();
    const bool Layer = ShapeIsHeaderLayer(*Shape);
    for (const auto& Other : Doc->Shapes)
        if (ShapeIsHeaderLayer(*Other) == Layer) FBefore.emplace_back(Other.get(), Other->Props.ZOrder);
    // FBefore must be filled before this exchange, or it would record the new value as the shape's
    // old one. From here ZOrder holds the old value.
    std::swap(Shape->Props.ZOrder, ZOrder);
    const int32_t New = Shape->Props.ZOrder;
    const int32_t Lo = std::min(New, ZOrder), Hi = std::max(New, ZOrder);
    // Shapes between the old and new values are numbered afresh from Lo, leaving New free for the
    // moved shape. Moving 1 to 3 among 0..3 gives Lo 1: the shapes at 2 and 3 become 1 and 2.
    // Moving 3 to 1 skips 1 at once, so those at 1 and 2 become 2 and 3.
    int32_t C = Lo;
    for (const auto& Other : Doc->Shapes) {
        if (Other.get() == Shape || !ShapeCountsInZOrder(*Other) || ShapeIsHeaderLayer(*Other) != Layer) continue;
        if (Other->Props.ZOrder < Lo || Other->Props.ZOrder > Hi) continue;
        if (C == New) ++C;
        Other->Props.ZOrder = C++;
    }
    for (const auto& [S, Z] : FBefore) FAfter.emplace_back(S, S->Props.ZOrder);
    FDone = FApplied = true;
    ShapeMarkAnchor(*Doc, *Shape);
}

// ---------------------------------------------------------------------------
// Z-order

void TDoc::SortShapesForDrawing() {
    // The sort is stable, so shapes that compare equal keep their relative order in the list.
    std::stable_sort(Shapes.begin(), Shapes.end(),
                     [](const auto& A, const auto& B) { return CompareShapesForDrawing(A.get(), B.get()) < 0; });
}

// Gives the value just above the highest floating, undeleted shape of the layer, or 0 when there
// is none. Reorders Shapes as a side effect, so callers must not hold iterators into the list
// across the call.
int32_t TDoc::NextZOrder(uint8_t Layer) {
    SortShapesForDrawing();
    if (Layer == HeaderFooterStoryKind) {
        // Starting at -1 makes the first shape of the layer get 0.
        int32_t Highest = -1;
        for (const auto& S : Shapes) {
            if (!ShapeIsHeaderLayer(*S)) break;
            if (ShapeCountsInZOrder(*S)) Highest = std::max(Highest, S->Props.ZOrder);
        }
        return Highest + 1;
    }
    // The other layer sits at the end of the sorted list in increasing z-order, so the first
    // counted shape from the back has the highest value.
    for (auto It = Shapes.rbegin(); It != Shapes.rend(); ++It) {
        if (ShapeIsHeaderLayer(**It)) break;
        if (ShapeCountsInZOrder(**It)) return (*It)->Props.ZOrder + 1;
    }
    return 0;
}

void TDoc::AssignZOrder(TShape& Shape) {
    if (!ShapeIsFloating(Shape)) return;
    // The story kind must be set before the next line, since it selects the layer in which the
    // number is taken.
    if (EditedHeaderFooter) Shape.StoryKind = HeaderFooterStoryKind;
    Shape.Props.ZOrder = NextZOrder(Shape.StoryKind);
}

// Returns nullptr when no other shape has a loaded picture. On equal draw counts the shape earlier
// in the list wins.
TShape* TDoc::LeastRecentlyUsedPicture(const TShape* Skip) {
    TShape* Best = nullptr;
    for (const auto& S : Shapes) {
        if (S.get() == Skip || !S->Picture || S->Picture->Unloaded) continue;
        // Pictures drawn least often count as used longest ago.
        if (!Best || S->Picture->DrawCount < Best->Picture->DrawCount) Best = S.get();
    }
    return Best;
}

void TDoc::RemoveShapeFromZOrder(TShape& Shape) {
    // A shape that holds no place in the order leaves no gap, and closing one would shift the
    // others wrongly.
    if (!ShapeIsFloating(Shape) || Shape.Deleted) return;
    TSubOperation::Perform(std::make_unique<TRemoveShapeFromZOrderOperation>(*this, &Shape));
}

void TDoc::ChangeShapeZOrderBy(TShape& Shape, uint8_t Command) {
    int32_t Target;
    switch (Command) {
    case 0: Target = Shape.Props.ZOrder + 1; break;
    case 1: Target = Shape.Props.ZOrder - 1; break;
    // NextZOrder counts this shape too, so one less is the present top: with 0, 1, 2 it returns 3
    // and the target is 2.
    case 2: Target = NextZOrder(Shape.StoryKind) - 1; break;
    default: Target = 0; break;
    }
    // Lowering a shape already at 0 ends at 0 again, and the next line then leaves without
    // recording a step.
    Target = std::max(Target, 0);
    if (Target == Shape.Props.ZOrder) return;
    TSubOperation::Perform(std::make_unique<TChangeShapeZOrderOperation>(*this, &Shape, Target));
    if (Shape.AnchorPar) {
        TDocPos Anchor;
        MakePos(Shape.AnchorPar->Index, Shape.AnchorOffset, Anchor);
        if (ComparePos(Anchor, CurrentPostActions().CaretAfter) < 0) CurrentPostActions().CaretAfter = Anchor;
    }
}

// ---------------------------------------------------------------------------
// Edit kind 85

namespace {

// Uses the shape's own pointer when set, else searches the fields. An inline shape has no such
// field and gives nullptr.
TField* ShapeAnchorField(TDoc& Doc, const TShape& Shape) {
    if (Shape.AnchorField) return Shape.AnchorField;
    for (const auto& F : Doc.Fields)
        if (F->Kind == fkAnchored && F->FieldObject == &Shape) return F.get();
    return nullptr;
}

// Where a shape's anchor stands: its anchor field's start, else its object character.
bool ShapeAnchorPos(TDoc& Doc, TShape& Shape, TDocPos& Out) {
    Doc.RebuildFieldIndex();
    if (TField* F = ShapeAnchorField(Doc, Shape)) {
        Out = F->Range.Start;
        return true;
    }
    // Without a field the content of every paragraph is scanned. A non-zero byte is one character
    // and one position; a zero byte starts an item of ContentItemSize bytes with its code in the
    // second byte, and only some codes take up a position. Pos therefore runs apart from the byte
    // index I.
    for (int32_t P = 0; P < Doc.ParCount(); ++P) {
        TPar& Par = *Doc.Pars[size_t(P)];
        Par.Normalize();
        const uint8_t* D = Par.Content.Data;
        int32_t Pos = 0;
        for (int32_t I = 0; I < Par.Content.Size;) {
            if (D[I] != 0) {
                ++I;
                ++Pos;
                continue;
            }
            // An item cut short by the end of the content stops the scan of this paragraph before
            // its value is read.
            if (I + ContentItemSize > Par.Content.Size) break;
            if (D[I + 1] == icShape && RefTarget<TShape>(ItemValueAt(D + I)) == &Shape) {
                MakePos(P, Pos, Out);
                return true;
            }
            if (IsPositionCode(D[I + 1])) ++Pos;
            I += ContentItemSize;
        }
    }
    return false;
}

} // namespace

// Mode 4 changes the z-order. Mode 0 applies properties and may turn a shape inline or floating,
// modes 1 and 3 can move the anchor, and mode 2 changes the position with the anchor kept. Entries
// of Data.Props and Data.DragRects belong to the shape at the same index in List.
void TDoc::FormatShapes(const std::vector<TShape*>& List, uint8_t Mode, const TFormatShapesData& Data) {
    RecordShapeSelection();
    CurrentPostActions().CaretAfter = Caret;
    if (Mode == 4) {
        std::vector<TShape*> Sorted = List;
        std::stable_sort(Sorted.begin(), Sorted.end(), [](TShape* A, TShape* B) { return CompareShapesForDrawing(A, B) < 0; });
        // The order of work keeps the chosen shapes in their relative order. Raising A and B by
        // one among A0, B1, C2 starts with B, giving A0, C1, B2, then A, giving C0, A1, B2.
        // Starting with A would only swap the two back and forth.
        if (Data.Command == 1 || Data.Command == 2) {
            for (TShape* S : Sorted) ChangeShapeZOrderBy(*S, Data.Command);
        } else {
            for (auto It = Sorted.rbegin(); It != Sorted.rend(); ++It) ChangeShapeZOrderBy(**It, Data.Command);
        }
    } else {
        for (int32_t K = int32_t(List.size()) - 1; K >= 0; --K) {
            TShape& Shape = *List[size_t(K)];
            TDocPos Anchor;
            const bool HasAnchor = ShapeAnchorPos(*this, Shape, Anchor);
            TDocPos NewAnchor = Anchor;
            // A target paragraph outside the document leaves NewAnchor equal to Anchor, so no move
            // follows; the offset is limited to the paragraph's length.
            if ((Mode == 1 || Mode == 3) && Data.AnchorPar >= 0 && Data.AnchorPar < ParCount())
                MakePos(Data.AnchorPar, std::clamp(Data.AnchorOffset, 0, ParLength(Data.AnchorPar)), NewAnchor);
            auto P = std::make_unique<TShapeProps>();
            // A mouse drag hands over the finished property sets.
            const bool Dragged = Mode >= 1 && Mode <= 3 && size_t(K) < Data.Props.size();
            if (Dragged) {
                P->Assign(Data.Props[size_t(K)]);
            } else if (Mode == 0) {
                if (size_t(K) < Data.Props.size()) P->Assign(Data.Props[size_t(K)]);
                else P->Assign(Shape.Props);
                // Only the tight and through wrap kinds keep a polygon.
                if (P->WrapKind != 4 && P->WrapKind != 5) P->WrapPolygon.Clear();
            } else {
                P->Assign(Shape.Props);
                const bool Draft = ViewMode == 1 || ViewMode == 2;
                if ((Mode == 1 || Mode == 2) && Draft) {
                    if (Mode == 2) {
                        P->StoredRect = Shape.PageRect;
                        const int32_t PosH = P->GetProp(spPosH, 0);
                        if (PosH != 2 && PosH != 3) P->SetProp(spPosH, 1);
                    } else {
                        P->SetProp(spPosH, Data.PosH);
                    }
                    // The height is taken before Top is cleared: 300 to 1500 becomes 0 to 1200.
                    const int32_t Height = P->StoredRect.Bottom - P->StoredRect.Top;
                    P->StoredRect.Top = 0;
                    P->StoredRect.Bottom = Height;
                    Shape.PageRect = TRect{};
                } else if (Mode == 1) {
                    P->SetProp(spPosH, 0);
                    P->SetProp(spPosV, 0);
                } else if (Mode == 2) {
                    const int32_t PosH = P->GetProp(spPosH, 0), PosV = P->GetProp(spPosV, 0);
                    if (PosH >= 1 && PosH <= 3) {
                        // The stored left edge stays and the width comes from the page rectangle,
                        // which must be read before it is cleared. Left 100 with a page rectangle
                        // from 400 to 1000 gives Right 700.
                        P->StoredRect.Right = P->StoredRect.Left + (Shape.PageRect.Right - Shape.PageRect.Left);
                        Shape.PageRect.Left = Shape.PageRect.Right = 0;
                    }
                    if (PosV >= 1 && PosV <= 3) {
                        P->StoredRect.Bottom = P->StoredRect.Top + (Shape.PageRect.Bottom - Shape.PageRect.Top);
                        Shape.PageRect.Top = Shape.PageRect.Bottom = 0;
                    }
                }
            }
            const int32_t AnchorParIndex = HasAnchor ? Anchor.Par : 0;
            if (Mode == 0 && HasAnchor && !ShapeIsFloating(Shape) && P->WrapKind != 0) {
                const int32_t Story = StoryOfPar(Anchor.Par);
                if (Story == stFootnotes || Story == stEndnotes) {
                    // Drops the whole requested change, not just the wrap kind.
                    P->Assign(Shape.Props);   // a note keeps its pictures inline
                } else {
                    // Inline to floating: the object character goes, an anchor field comes.
                    TDocPos After = Anchor;
                    ++After.Offset;
                    // Anchor and After enclose exactly the object character. Anchor itself stays
                    // as it was, as the field goes in at the same place.
                    DeleteFragment(nullptr, Anchor, After, isKeepObjects);
                    // The number goes into the new properties and reaches the shape with the
                    // format step below. Until then the shape is still inline and isn't counted by
                    // NextZOrder.
                    P->ZOrder = NextZOrder(Shape.StoryKind);
                    auto Field = std::make_unique<TField>(fkAnchored);
                    Field->FieldObject = &Shape;
                    Shape.AnchorField = Field.get();
                    TSubOperation::Perform(TInsDelFieldOperation::Insertion(*this, std::move(Field), Anchor, Anchor,
                                                                            TInsDelFieldOperation::foAnchoredObject));
                    ClearSelection(0);
                    CurrentPostActions().SelectionAfter->Clear();
                    ShapeSelection.push_back(&Shape);
                }
            } else if (Mode == 0 && HasAnchor && ShapeIsFloating(Shape) && P->WrapKind == 0) {
                // Floating to inline: an object character at the anchor, the field goes.
                RemoveShapeFromZOrder(Shape);
                TField* F = ShapeAnchorField(*this, Shape);
                TMemory Object;
                AppendContentItem(Object, icShape, Shape.Ref());
                InsertStream(Object, Anchor, 0, StoryOfPar(Anchor.Par), isKeepObjects);
                // The object character joins the selection, which the edit hands on below.
                TDocRange ObjectRange;
                RangeFromOffsets(Anchor.Par, Anchor.Offset, Anchor.Par, Anchor.Offset + 1, ObjectRange);
                if (HasSelection()) Selection->InsertRange(Selection->RangeCount(), ObjectRange);
                else Selection->SetSingleRange(Anchor.Par, Anchor.Offset, Anchor.Par, Anchor.Offset + 1);
                if (F) TSubOperation::Perform(TInsDelFieldOperation::Removal(*this, F, TInsDelFieldOperation::fmBoth,
                                                                            TInsDelFieldOperation::foAnchoredObject));
                // Cleared so that ShapeAnchorField can't hand out the removed field from the
                // shape's pointer.
                Shape.AnchorField = nullptr;
                ShapeSelection.erase(std::remove(ShapeSelection.begin(), ShapeSelection.end(), &Shape), ShapeSelection.end());
            }
            // Created only now because the branches above may still replace or complete P, which
            // the step takes over.
            auto FormatStep = std::make_unique<TFormatShapeOperation>(*this, &Shape, AnchorParIndex, std::move(P));
            if (Dragged && size_t(K) < Data.DragRects.size()) {
                FormatStep->SwapsDragRect = true;
                FormatStep->DragRect = Data.DragRects[size_t(K)];
            }
            TSubOperation::Perform(std::move(FormatStep));
            // A move takes the anchor field out and puts the same field object in at the new
            // place. Both steps carry foNotOwner, since F is still needed after its removal. A
            // shape without an anchor field stays where it is.
            if (HasAnchor && ComparePos(Anchor, NewAnchor) != 0) {
                if (TField* F = ShapeAnchorField(*this, Shape)) {
                    TSubOperation::Perform(TInsDelFieldOperation::Removal(
                        *this, F, TInsDelFieldOperation::fmBoth, TInsDelFieldOperation::foNotOwner));
                    auto Step = std::make_unique<TInsDelFieldOperation>(*this);
                    Step->State = TInsDelFieldOperation::MarksOut;
                    Step->Field = F;
                    Step->Options = TInsDelFieldOperation::foNotOwner;
                    Step->StartPar = Step->EndPar = NewAnchor.Par;
                    Step->StartOffset = Step->EndOffset = NewAnchor.Offset;
                    TSubOperation::Perform(std::move(Step));
                }
            }
        }
    }
    CurrentPostActions().SelectionAfter->AssignMemory(*Selection);
    CurrentPostActions().CaretAfter = Caret;
    // The closing half of the pair begun at the top; by now shapes made floating have joined the
    // list and those made inline have left it.
    RecordShapeSelection();
    SetSwitch(dsKeepShapeSelection, true);
}

namespace {

void FormatShapesKind(TEditCall& Call) {
    const auto& List = Call.Arg<std::vector<TShape*>>(0);
    const void* Mode = Call.RawArg(1);
    // A missing mode argument counts as mode 0, applying properties.
    Call.Doc.FormatShapes(List, Mode ? *static_cast<const uint8_t*>(Mode) : 0, Call.Arg<TFormatShapesData>(2));
}

void ReducePictureColoursKind(TEditCall& Call) { Call.Doc.ReducePictureColours(Call.Arg<int32_t>(0)); }

} // namespace

void RegisterShapeEditKinds() {
    RegisterEditKind(85, FormatShapesKind);
    RegisterEditKind(56, ReducePictureColoursKind);
}

} // namespace qv
