// Box layout of text: a range of paragraphs placed into a box (a column's story
// box, a note area, a header or footer box, a table cell) as far as the box can
// grow. Text goes through lines boxes to the line placer, tables to table layout;
// chains of keep-with-next paragraphs move as one, and checkpoints of the page
// state let a placement be taken back.
//
// The line placer decides the page-breaking rules of running text: spacing and its
// collapsing, page break before, keep together, widows and orphans, manual breaks,
// footnotes that go with their reference, and line numbers.
#include "layout/Pagination.h"

#include "document/Doc.h"
#include "document/Fields.h"
#include "document/Line.h"
#include "document/Par.h"
#include "document/Sections.h"
#include "document/Shape.h"
#include "document/TableRow.h"
#include "layout/LineLayout.h"
#include "layout/ShapeGeometry.h"
#include "layout/ViewGeometry.h"

#include <algorithm>
#include <climits>

namespace qv {

// ---------------------------------------------------------------------------
// Checkpoints

TBoxLayoutCall::TBoxLayoutCall(TBox& ABox) : Box(ABox), Doc(*ABox.Doc), Page(ABox.Page) {
    // A page's own Page member is nil, so a page handed in as the box stands for itself; otherwise
    // its checkpoints would save no state.
    if (!Page && ABox.Kind == bkPage) Page = static_cast<TPage*>(&ABox);
}

TBoxLayoutCall::~TBoxLayoutCall() {
    // Every checkpoint is dropped or rolled back before the call returns; an
    // exception on the way still leaves the page's state stack as it was.
    if (Page)
        for (size_t I = Checkpoints.size(); I-- > 0;) Page->DropStateRecord(Checkpoints[I].Record);
}

// Ties a saved page state to this call's own result flags and the start of the range, so one roll
// back returns all three together. A box that stands on no page gets a checkpoint without a
// record: rolling back to it resets the flags and the range but leaves the boxes alone.
void TBoxLayoutCall::PushCheckpoint(uint8_t Kind, const TDocRange& Range) {
    TPageStateRecord* Record = nullptr;
    if (Page) {
        Page->PushState();
        Record = Page->StateStack.back();
    }
    Checkpoints.push_back(TLayoutCheckpoint{Kind, Flags, Range.Start, Record});
}

// LayoutRange uses kind 0 for the point before a new lines box and kind 3 for the start of a
// keep-with-next chain.
bool TBoxLayoutCall::CheckpointExists(uint8_t Kind) const {
    for (const TLayoutCheckpoint& C : Checkpoints)
        if (C.Kind == Kind) return true;
    return false;
}

// Searches from the newest checkpoint down, undoes everything after the match and removes the
// match itself. The caller's range goes back too, so the text is offered again from there.
void TBoxLayoutCall::RollBackToCheckpoint(uint8_t Kind, TDocRange& Range) {
    size_t At = Checkpoints.size();
    while (At-- > 0)
        if (Checkpoints[At].Kind == Kind) break;
    // When no checkpoint matches, the decrement past 0 wraps At round to the largest size_t. The
    // test catches that, also for an empty list, and the call then changes nothing.
    if (At >= Checkpoints.size()) return;
    // RestoreState takes no argument and works on the top record, so the records of later
    // checkpoints must go first. With three checkpoints and a match at 0, records 2 and 1 are
    // dropped in that order.
    for (size_t I = Checkpoints.size(); I-- > At + 1;)
        if (Page) Page->DropStateRecord(Checkpoints[I].Record);
    // Copied because the resize below destroys the element, while its record, flags and range
    // start are still needed.
    const TLayoutCheckpoint C = Checkpoints[At];
    Checkpoints.resize(At);
    if (Page) {
        // Records pushed above it by this call are gone; it is the top now.
        const bool KeepShapes = Restart;
        // On a restart the point of the new attempt is to break the text around a shape just put
        // on the page. The flag is raised for this one restore so that the shape stays listed.
        if (KeepShapes) Page->Flags |= bfKeepShapes;
        Page->RestoreState();
        if (KeepShapes) Page->Flags &= ~uint32_t(bfKeepShapes);
        // Restoring leaves the record on the stack, so it has to be dropped separately.
        Page->DropStateRecord(C.Record);
    }
    // Break bits collected since the checkpoint belong to text that has been taken back, so they
    // go as well.
    Flags = C.Flags;
    Range.Start = C.RangeStart;
}

// Accepts what was placed since the newest checkpoint of the kind. Without one it does nothing, so
// callers need not ask first. Checkpoints made later may stay, since their records do not depend
// on this one.
void TBoxLayoutCall::DropCheckpoint(uint8_t Kind) {
    for (size_t I = Checkpoints.size(); I-- > 0;)
        if (Checkpoints[I].Kind == Kind) {
            if (Page) Page->DropStateRecord(Checkpoints[I].Record);
            Checkpoints.erase(Checkpoints.begin() + ptrdiff_t(I));
            return;
        }
}

namespace {

// Looks at the whole paragraph, not just its end, because a break anywhere in it parts it from the
// text that follows. An empty paragraph gives false.
bool TextHoldsBreak(const TPar& P) {
    for (int32_t I = 0; I < P.Length(); ++I) {
        const uint8_t C = P.CharAt(I);
        if (C == tcPageBreak || C == tcColumnBreak || C == tcSectionBreak) return true;
    }
    return false;
}

bool IsHeaderRowPar(TDoc& Doc, int32_t ParIndex) {
    const TTableRow* Row = Doc.GetTableRow(ParIndex);
    return Row && Row->Format.HeaderRow;
}

} // namespace

// In a table the answer holds for the whole row: whichever of its paragraphs is asked about, the
// row's paragraphs decide together. An index without a paragraph gives false, which ends a chain.
bool IsKeptWithNext(TBoxLayoutCall& Call, int32_t ParIndex) {
    TDoc& Doc = Call.Doc;
    const TPar* P = Doc.Par(ParIndex);
    if (!P) return false;
    if (Doc.IsTablePar(ParIndex)) {
        // The draft views keep a table's first piece whole: every row goes with the
        // next while the table starts in the box being filled.
        if ((Doc.ViewMode == 1 || Doc.ViewMode == 2) && Call.Table && Call.Table->HasFlag(bfTableStarts)) return true;
        // A header row is kept with the row below it whatever its paragraphs say, so it does not
        // stand alone at the bottom of a column.
        if (IsHeaderRowPar(Doc, ParIndex)) return true;
        TDocRange Row;
        Doc.GetRowRange(ParIndex, Row);
        // One paragraph with the attribute in any cell is enough to hold the row; the row range
        // includes its end paragraph.
        for (int32_t I = Row.Start.Par; I <= Row.End.Par; ++I)
            if (ParAttr(*Doc.Par(I), paKeepWithNext) > 0) return true;
        return false;
    }
    // A paragraph holding a page, column or section break cannot stay with its successor, since
    // the break itself sends that elsewhere.
    return ParAttr(*P, paKeepWithNext) > 0 && !TextHoldsBreak(*P);
}

// Finds how far the chain reaches and sets a checkpoint in front of it. A chain starts at the
// beginning of a paragraph, and while one is open no second one is begun, so a later link does not
// move the point to go back to.
void TBoxLayoutCall::BeginKeepChain(const TDocRange& Range) {
    if (CheckpointExists(3) || Range.Start.Offset != 0 || Box.Story >= stHeadersFooters) return;
    if (!IsKeptWithNext(*this, Range.Start.Par)) return;
    // A chain that already starts at the top of a column gains no room by moving on. LayoutRange
    // reads this to let such a chain split instead of sending it from column to column without
    // end.
    ChainAtTop = Box.IsAtColumnTop();
    int32_t Last = Range.Start.Par;
    // Moves from a table paragraph to the last paragraph of its row, so the chain grows by whole
    // rows and the next test looks at the row after.
    auto ExtendOverRow = [this](int32_t P) {
        if (!Doc.IsTablePar(P)) return P;
        TDocRange Row;
        Doc.GetRowRange(P, Row);
        return Row.End.Par;
    };
    Last = ExtendOverRow(Last);
    while (Last < Range.End.Par && IsKeptWithNext(*this, Last + 1)) Last = ExtendOverRow(Last + 1);
    // The last paragraph that is itself kept with its next one; the paragraph after it must still
    // begin in the same box. If 5 and 6 are kept with next and 7 is not, this is 6, and
    // LayoutRange holds the checkpoint until part of 7 is placed.
    ChainLast = Last;
    PushCheckpoint(3, Range);
}

// ---------------------------------------------------------------------------
// Box layout

uint8_t LayoutRange(TBox& Box, TDocRange& Range) {
    // Takes the range one paragraph or table at a time. Range.Start moves past whatever is placed,
    // so on return it is the place where the next box goes on. The result flags gather in Call and
    // are settled after the loop.
    TBoxLayoutCall Call(Box);
    TDoc& Doc = Call.Doc;
    bool StoppedEarly = false;
    while (!IsRangeEmpty(Range)) {
        const int32_t StartPar = Range.Start.Par;
        if (!Doc.Par(StartPar)) break;
        // Text inside a cell also consists of table paragraphs. In a cell box they must go through
        // the line placer, as sending them to LayoutTable would start the same table again inside
        // its own cell.
        const bool InCell = Box.Kind == bkCellBox || Box.HasFlag(bfCellBox);
        if (Doc.IsTablePar(StartPar) && !InCell) {
            // LayoutTable works on the same Call and Range. The loop goes round again after
            // success, so it relies on Range.Start having been moved past the rows that were
            // placed.
            if (!LayoutTable(Call, Range)) {
                StoppedEarly = true;
                break;
            }
            continue;
        }
        // Paragraphs of a cell do not open a chain of their own; their rows are kept together at
        // the table level.
        if (!Doc.IsTablePar(StartPar)) Call.BeginKeepChain(Range);
        // Successive paragraphs share one lines box. A new one is needed in an empty box or when
        // the last child is something else, such as a table.
        TBox* Lines = Box.Children.empty() ? nullptr : Box.Children.back();
        if (!Lines || !Lines->HasFlag(bfLinesBox)) {
            // Taken before the box is made, so a roll back removes the box again if no line gets
            // into it. When an existing lines box is continued there is no such checkpoint, and
            // the roll back further down finds nothing to do.
            Call.PushCheckpoint(0, Range);
            Lines = CreateBox(bkBox, &Box);
            Lines->Flags = bfLinesBox;
            Lines->Story = Box.Story;
            const int32_t Top = Box.Children.empty() ? Box.Insets.Top : Box.Children.back()->Rect.Bottom;
            // The box starts with no height right below its predecessor; LayoutLines then asks for
            // height line by line through GrowChild. After a child ending at 1440, top and bottom
            // are both 1440.
            Lines->Rect = TRect{0, Top, Box.Width(), Top};
            Lines->Insets.Left = Box.Insets.Left;
            Lines->Insets.Right = Box.Insets.Right;
            Lines->Lines = std::make_unique<std::vector<TLine*>>();
            Box.Children.push_back(Lines);
        }
        TDocRange Sub = Range;
        // Cuts the piece down to one paragraph, so the chain and collapsed-heading checks below
        // run between paragraphs. A range from 3:0 to 6:12 is first offered as 3:0 to the end of
        // 3.
        if (Sub.End.Par != Sub.Start.Par) MakePos(StartPar, Doc.ParLength(StartPar), Sub.End);
        const uint8_t D = LayoutLines(*Lines, Sub);
        // Of the line placer's result just the break bits are taken over. Full, all placed and
        // nothing placed refer there to one paragraph and are worked out here for the whole range.
        Call.Flags |= D & lrBreaks;
        if (D & lrNothingPlaced) {
            if (D & lrRestart) Call.Restart = true;
            // Undoes the lines box made for this paragraph, together with any flags set since. An
            // older lines box and its lines stay.
            Call.RollBackToCheckpoint(0, Range);
            if (Call.CheckpointExists(3)) {
                // What is placed of the chain may stay when it began at the column top, or when a
                // page break in the text ended it. Otherwise the earlier paragraphs of the chain
                // are taken back too and move on with this one.
                if (Call.ChainAtTop || (D & lrPageBreak)) Call.DropCheckpoint(3);
                else Call.RollBackToCheckpoint(3, Range);
            }
            // A restart means the page must be laid out again, not that the box is used up. With
            // the bit cleared, the test after the loop reports nothing placed along with the
            // restart.
            if (Call.Restart) Call.Flags &= ~uint8_t(lrBoxFull);
            StoppedEarly = true;
            break;
        }
        Call.DropCheckpoint(0);
        Range.Start = Sub.Start;
        // LayoutLines stops at the end of the piece it was given, which is the end offset of the
        // paragraph, so the step to offset 0 of the next one is made here. The last paragraph is
        // left alone: its end is the end of the range.
        if (Range.Start.Par < Range.End.Par && Range.Start.Offset >= Doc.ParLength(Range.Start.Par))
            MakePos(Range.Start.Par + 1, 0, Range.Start);
        // The chain has held once the range is used up or part of the paragraph after ChainLast is
        // in the box. With ChainLast 6, standing at 7:0 is not enough; 7:40 or 8:0 is.
        if (Call.CheckpointExists(3) &&
            (IsRangeEmpty(Range) || Range.Start.Par > Call.ChainLast + 1 ||
             (Range.Start.Par == Call.ChainLast + 1 && Range.Start.Offset > 0)))
            Call.DropCheckpoint(3);
        if (D & lrBoxFull) {
            Call.Flags |= lrBoxFull;
            // The box filled up in the middle of an open chain. If the chain has room to gain
            // elsewhere, all of it is taken back, including lines just placed; one that began at
            // the top is split here.
            if (!Call.ChainAtTop && Call.CheckpointExists(3)) {
                Call.RollBackToCheckpoint(3, Range);
                StoppedEarly = true;
            } else {
                Call.DropCheckpoint(3);
            }
            break;
        }
        if (IsRangeEmpty(Range)) {
            Call.Flags = uint8_t((Call.Flags & ~lrBoxFull) | lrAllPlaced);
        } else {
            // Set in advance, while more text remains: if the next paragraph places nothing, the
            // call ends as a box partly filled. Checkpoints save the bit, so going back to a chain
            // that opened the range clears it and the result becomes nothing placed.
            Call.Flags |= lrBoxFull;
            // Paragraphs hidden under a collapsed heading are passed over.
            const int32_t Prev = Range.Start.Par - 1;
            // A hidden stretch begins right below its heading, so the search is made just at the
            // start of a paragraph whose predecessor has an outline level and stands outside
            // tables.
            if (Box.Story == stMain && Range.Start.Offset == 0 && Prev >= 0 && !Doc.CollapsedRanges.empty()) {
                const TPar& H = *Doc.Par(Prev);
                const int32_t Level = GetParFormatField(H.ParFormat, paOutlineLevel);
                if (Level != UnsetInt32 && Level < 9 && !Doc.IsTablePar(Prev)) {
                    int32_t First = -1, Last = -1;
                    Doc.FindCollapsedRange(Range.Start.Par, First, Last);
                    // With a heading at 10 and 11 to 14 hidden, the range jumps from 11:0 to 15:0.
                    // If the range ends at 12, the rest of it is hidden and counts as placed.
                    if (First >= 0 && Last >= Range.Start.Par) {
                        if (Last >= Range.End.Par) {
                            Range.Start = Range.End;
                            Call.Flags = lrAllPlaced;
                        } else {
                            MakePos(Last + 1, 0, Range.Start);
                        }
                        const TPar* LastHidden = Doc.Par(Last);
                        // Hidden paragraphs produce no line whose section break could be noticed,
                        // so the end of the section has to be reported here.
                        if ((Last + 1 < Doc.ParCount() && Doc.SectionOfPar(Last + 1) != Doc.SectionOfPar(Range.End.Par)) ||
                            (LastHidden && LastHidden->SectionBreak()))
                            Call.Flags |= lrSectionEnd;
                        Call.DropCheckpoint(3);
                    }
                }
            }
        }
        // A break ends the box even with room left. The chain is accepted as it stands, since text
        // after the break could not join it here.
        if (Call.Flags & lrBreaks) {
            Call.DropCheckpoint(3);
            break;
        }
    }
    // Stopping early without the full bit means that nothing from this call remains in the box.
    if (StoppedEarly && !(Call.Flags & lrBoxFull)) Call.Flags |= lrNothingPlaced;
    if (Call.Restart) Call.Flags |= lrRestart;
    Call.DropCheckpoint(3);
    // The remaining checkpoints of this call (none in a normal run) are dropped by
    // the call's destructor.
    return Call.Flags;
}

// ---------------------------------------------------------------------------
// Placing lines

namespace {

// A list value of 0 means no list, so two plain paragraphs do not count as being in the same one.
// A missing neighbour gives false as well.
bool SameList(const TDoc& Doc, int32_t A, int32_t B) {
    const TPar* PA = Doc.Par(A);
    const TPar* PB = Doc.Par(B);
    if (!PA || !PB) return false;
    const int32_t LA = ParAttr(*PA, paList);
    return LA != 0 && LA == ParAttr(*PB, paList);
}

bool SameStyle(const TPar& A, const TPar& B) { return ParAttr(A, paStyle) == ParAttr(B, paStyle); }

// The last line placed in the box's story root belongs to a table paragraph.
bool FollowsTable(TBox& Box) {
    // Looks through the story root rather than the lines box, because a lines box following a
    // table is new and still empty. The set 0 lets lines of every story through; a root without
    // lines gives false.
    TBox* Root = Box.StoryRoot();
    const TLine* L = Root ? Root->LastLine(0) : nullptr;
    return L && L->Par && ParAttr(*L->Par, paTableLevel) > 0;
}

} // namespace

// Climbs from the box through story box, column and band to the page and requires the last child
// at each step. A footer box may follow the band. LayoutLines uses the answer to let a final
// line's space after fall below the text area.
bool IsLastMainBoxOfPage(const TBox& Box) {
    const TBox* Story = Box.Parent;
    if (!Story || Story->Children.empty() || Story->Children.back() != &Box) return false;
    const TBox* Column = Story->Parent;
    if (!Column || !Column->HasFlag(bfColumn)) return false;
    const TBox* Band = Column->Parent;
    if (!Band || Band->Children.back() != Column) return false;
    const TBox* Page = Band->Parent;
    if (!Page || Page->Children.empty()) return false;
    const TBox* LastChild = Page->Children.back();
    if (LastChild == Band) return true;
    return LastChild->HasFlag(bfFooter) && Page->Children.size() >= 2 && Page->Children[Page->Children.size() - 2] == Band;
}

namespace {

// The line number of a line: one more than the previous numbered line's, or the
// start value at a restart.
int32_t NextLineNumber(TDoc& Doc, const TPar& P, int32_t LineIndex, TPage* Page, const TPageParams& Params,
                       const TSection* Section) {
    // The nearest earlier line of the same paragraph that carries a number is preferred. Lines
    // with number 0 are uncounted and passed over.
    const TLine* Previous = nullptr;
    for (int32_t I = LineIndex - 1; I >= 0 && !Previous; --I)
        if (P.Lines[size_t(I)]->LineNumber() > 0) Previous = P.Lines[size_t(I)];
    // Looks back over at most 64 paragraphs, which bounds the cost for each line.
    for (int32_t K = P.Index - 1; K >= 0 && !Previous && K >= P.Index - 64; --K) {
        const TPar& Q = *Doc.Par(K);
        // A paragraph without lines, or whose last line is in no box, is not laid out at present
        // and offers no number to count on from.
        if (Q.Lines.empty() || !Q.Lines.back()->Box) continue;
        if (Q.Lines.back()->LineNumber() > 0) Previous = Q.Lines.back();
        break;
    }
    const int32_t Start = std::max(1, Params.LineNumberStart);
    if (!Previous) return Start;
    if (Params.LineNumberRestart == 0 && Previous->Box && Previous->Box->Page != Page) return Start;
    if (Params.LineNumberRestart == 1 && Section && Previous->Par && Previous->Par->Index < Section->FirstPar) return Start;
    return Previous->LineNumber() + 1;
}

// Advances the page's note numbers past the automatically numbered references
// that start in the line.
void AdvanceNoteNumbers(const TPar& P, const TLine& L, TPage& Page) {
    // A nonzero content byte is one character; a zero byte opens an item of ContentItemSize bytes
    // whose second byte tells its kind. Items must be skipped whole, or their data would be read
    // as text. The loop ends when a full item no longer fits before the end.
    const uint8_t* D = P.Content.Data;
    const int32_t End = std::min(L.ContentStart + L.ContentLength, P.Content.Size);
    for (int32_t I = L.ContentStart; I + ContentItemSize <= End;) {
        if (D[I] != 0) {
            ++I;
            continue;
        }
        if (D[I + 1] == icFieldStart) {
            const TField* F = FieldOfRef(ItemValueAt(D + I));
            // A reference that is not automatically numbered uses up no number. One without a
            // linked field counts as a footnote. Page states hold both counters, so taking a line
            // back also takes back its numbers.
            if (F && F->Kind == fkNoteRef && (F->NoteFlags & nfAutoNumbered)) {
                if (F->LinkedField && F->LinkedField->IsEndnote) ++Page.NextEndnote;
                else ++Page.NextFootnote;
            }
        }
        I += ContentItemSize;
    }
}

// Lays the page's footnote carry into the column's footnote box after a line with
// references; false when nothing of it could be placed.
bool PlaceLineFootnotes(TBox& LinesBox) {
    TPage* Page = LinesBox.Page;
    // No carry, or an empty one, counts as success: there is nothing that could fail to fit.
    if (!Page || !Page->FootnoteCarry || IsFragmentEmpty(Page->FootnoteCarry)) return true;
    TBox* Column = LinesBox.ColumnBox();
    if (!Column) return true;
    // Only the result 1 is reported as failure. Notes placed in part count as success; the rest
    // stays in the page's carry, where LayoutLines finds it and stops the text.
    return PlaceCarriedNotes(*Column, stFootnotes) != 1;
}

// ---------------------------------------------------------------------------
// Floating shapes and drop caps beside the lines

bool BoxRectsOverlap(const TRect& A, const TRect& B) {
    // Touching edges do not overlap: a rectangle ending at 500 and one starting at 500 are apart.
    // PlaceAnchoredShapes depends on that when it moves a shape exactly to the bottom edge of
    // another.
    return A.Left < B.Right && B.Left < A.Right && A.Top < B.Bottom && B.Top < A.Bottom;
}

bool ShapeListHolds(const std::vector<TShape*>& List, const TShape* S) {
    return std::find(List.begin(), List.end(), S) != List.end();
}

// A shape belongs to the lines of a cell when it is anchored in the cell, to the
// other lines when it is anchored outside tables.
bool ShapeInLayoutContext(TDoc& Doc, const TShape& S, bool InTable, const TDocRange& Cell) {
    // A shape without an anchor paragraph belongs to no lines. The cell's range includes its end
    // paragraph.
    if (!S.AnchorPar) return false;
    const int32_t A = S.AnchorPar->Index;
    return InTable ? (A >= Cell.Start.Par && A <= Cell.End.Par) : !Doc.IsTablePar(A);
}

TRect ShiftedRect(TRect R, int32_t Dx, int32_t Dy) {
    R.Left += Dx;
    R.Right += Dx;
    R.Top += Dy;
    R.Bottom += Dy;
    return R;
}

// The rectangles the lines of a lines box must avoid, relative to its inner area:
// the shapes on its page that wrap text, and the drop caps among its children.
void BuildWrapList(TBox& LB, bool InTable, const TDocRange& Cell, TWrapContext& Wrap) {
    TDoc& Doc = *LB.Doc;
    TPage* Page = LB.Page;
    if (!Page) return;
    if (!Page->Shapes.empty()) {
        // The story boxes must be stacked first, because the origin taken next is summed up from
        // their tops.
        if (TBox* Root = LB.StoryRoot()) Root->StackStoryBoxes();
        const TPoint Origin = LB.ToAncestorTwips(TPoint{0, 0}, Page);
        // The box has not grown to its final height yet, so the area is left open downwards and
        // shapes far below its present bottom are included.
        const TRect Area{0, 0, LB.Width(), 0x3FFFFFFF};
        for (TShape* S : Page->Shapes) {
            if (!ShapeInLayoutContext(Doc, *S, InTable, Cell)) continue;
            TShapeGeometry G = GeometryOf(*S);
            const int32_t Kind = EffectiveWrapKind(G, Doc.ViewMode);
            if (Kind == wkNone || Kind == wkInline) continue;
            // Shapes are kept in page coordinates and lines in those of their box. A shape with
            // its left edge at 3000 beside a box starting at 1440 gets 1560.
            TRect R = ShiftedRect(S->PageRect, -Origin.X, -Origin.Y);
            TRect Bounds = ShiftedRect(GetWrapBounds(G), -Origin.X, -Origin.Y);
            ApplyWrapDistances(G, R, Page->Width(), Doc.ViewMode);
            ApplyWrapDistances(G, Bounds, Page->Width(), Doc.ViewMode);
            // Tested with the wrap distances included, so a shape standing outside the column
            // still counts when its distance reaches in.
            if (!BoxRectsOverlap(Bounds, Area)) continue;
            if ((Kind == wkTight || Kind == wkThrough) && G.HasOwnPolygon()) {
                const TRect Shape = ShiftedRect(S->PageRect, -Origin.X, -Origin.Y);
                const int32_t Count = GetWrapRects(G, Doc.ViewMode);
                for (int32_t I = 0; I < Count; ++I) {
                    const TRect& C = G.WrapRects[size_t(I)];
                    // Contour rectangles count in steps of 8 twips from the shape's top-left
                    // corner, so a left of 10 lies 80 twips into the shape. Each gets its own
                    // exclusion, which lets text follow the outline.
                    TRect Contour{C.Left * 8 + Shape.Left - LB.Insets.Left, C.Top * 8 + Shape.Top - LB.Insets.Top,
                                  C.Right * 8 + Shape.Left - LB.Insets.Left, C.Bottom * 8 + Shape.Top - LB.Insets.Top};
                    ApplyWrapDistances(G, Contour, Page->Width(), Doc.ViewMode);
                    Wrap.AddExclusion(Contour);
                }
            } else {
                Wrap.AddExclusion(ShiftedRect(R, -LB.Insets.Left, -LB.Insets.Top));
            }
        }
    }
    // Drop caps set by an earlier call are children of the lines box, so a continued box still
    // keeps its text clear of them.
    for (const TBox* C : LB.Children)
        if (C->HasFlag(bfDropCap)) Wrap.AddExclusion(ShiftedRect(C->Rect, -LB.Insets.Left, -LB.Insets.Top));
}

// Places the floating shapes of P anchored in [From, To) that the page does not
// hold yet; true when one was placed (the page must then be laid out again).
bool PlaceAnchoredShapes(TBox& LB, TPar& P, int32_t From, int32_t To, bool InTable, const TDocRange& Cell) {
    TDoc& Doc = *LB.Doc;
    TPage* Page = LB.Page;
    if (!Page || !(P.Flags & pflAnchoredObjects)) return false;
    bool Placed = false;
    for (TShape* S : P.AnchoredObjects) {
        if (!S || S->Deleted || S->Props.WrapKind == wkInline || S->AnchorOffset < From || S->AnchorOffset >= To) continue;
        // A shape the page already knows is not placed again. This is what ends the restarts: the
        // next attempt finds the shape in the list and goes on to the lines.
        if (ShapeListHolds(Page->Shapes, S) || ShapeListHolds(Page->DeferredShapes, S)) continue;
        S->StoryKind = uint8_t(LB.Story == NoStory ? stMain : LB.Story);
        TShapeGeometry G = GeometryOf(*S);
        TShapeAnchor Anchor;
        Anchor.Box = &LB;
        Anchor.Par = &P;
        Anchor.InTable = InTable;
        Anchor.ViewMode = Doc.ViewMode;
        // In this view the shape is positioned against the draft text width instead of the page's
        // measures.
        if (Doc.ViewMode == vmDraftWrapped) {
            TDraftSizes Draft;
            GetDraftSizes(Doc, Draft);
            Anchor.DraftWidth = Draft.TextWidth;
        }
        // The anchor paragraph's first line in this box, or where its next line goes.
        int32_t LineTop = LB.Cursor;
        if (LB.Lines)
            for (const TLine* L : *LB.Lines)
                if (L && L->Par == &P) {
                    LineTop = L->Top;
                    break;
                }
        // A shape without a stored position stands at the references' origin in its
        // natural size.
        TRect Stored = G.Stored;
        if (Stored.Left == ShapePropUnset || Stored.Top == ShapePropUnset || Stored.Right == ShapePropUnset ||
            Stored.Bottom == ShapePropUnset)
            Stored = TRect{0, 0, std::max(0, S->Props.GoalWidth), std::max(0, S->Props.GoalHeight)};
        TRect R;
        RelativeToPageRect(G, Stored, Anchor, R, LineTop);
        // Shapes in a cell are placed relative to the lines box: the page keeps all
        // its shapes in page coordinates.
        if (InTable) {
            const TPoint Origin = LB.ToAncestorTwips(TPoint{0, 0}, Page);
            R = ShiftedRect(R, Origin.X, Origin.Y);
        }
        // Where a mouse drag left the shape, until pagination has placed it there.
        if (Doc.ViewMode == vmPrintLayout && !S->DragRect.IsEmpty()) R = S->DragRect;
        // Outside print layout shapes must not cover each other, so this one slides below those in
        // its way. A shape at 100 to 300 that meets one at 200 to 500 moves to 500 to 700. A move
        // can run into a shape tested earlier, so passes repeat until one moves nothing; each move
        // goes down, so that end is reached.
        if (Doc.ViewMode != vmPrintLayout)
            for (bool Moved = true; Moved;) {
                Moved = false;
                for (const TShape* Other : Page->Shapes)
                    if (ShapeInLayoutContext(Doc, *Other, InTable, Cell) && BoxRectsOverlap(R, Other->PageRect)) {
                        R = ShiftedRect(R, 0, Other->PageRect.Bottom - R.Top);
                        Moved = true;
                    }
            }
        // Kept inside the page, moved back no further than the room on the other side.
        auto KeepWithin = [](int32_t& Low, int32_t& High, int32_t Limit) {
            // Computed in 64 bits because the differences of extreme coordinates could overflow
            // 32.
            int64_t L = Low, H = High;
            if (H > Limit) {
                // With a limit of 12240, 9000 to 13000 moves back by 760 to 8240 to 12240. For
                // 1000 to 14000 the overshoot is 1760 but there are just 1000 in front, so it
                // becomes 0 to 13000 and sticks out at the far side.
                const int64_t D = std::min<int64_t>(H - Limit, std::max<int64_t>(0, L));
                L -= D;
                H -= D;
            }
            if (L < 0) {
                const int64_t D = std::min<int64_t>(-L, std::max<int64_t>(0, Limit - H));
                L += D;
                H += D;
            }
            // Half the 32-bit range on either side, so that a width or height computed from the
            // two values still fits.
            Low = int32_t(std::clamp<int64_t>(L, INT32_MIN / 2, INT32_MAX / 2));
            High = int32_t(std::clamp<int64_t>(H, INT32_MIN / 2, INT32_MAX / 2));
        };
        KeepWithin(R.Left, R.Right, Page->Width());
        // In a cell the vertical place is left as it is, because the row, not the page, decides
        // where those lines end up.
        if (!InTable && !LB.InCellStart()) KeepWithin(R.Top, R.Bottom, Page->Height());
        S->PageRect = R;
        S->LayoutBox = &LB;
        S->Page = Page;
        // The page lists the shape without owning it. The caller must now ask for a restart, since
        // lines already placed were broken without regard to it.
        Page->Shapes.push_back(S);
        Placed = true;
    }
    return Placed;
}

// Sets a drop cap's line 0 into a drop-cap box of its own at the lines box's
// cursor; the rest of the paragraph is broken beside it. False when the box
// cannot hold the drop cap.
bool PlaceDropCap(TBox& LB, TPar& P, int32_t LineWidth, bool AtTop, TWrapContext& Wrap) {
    TDoc& Doc = *LB.Doc;
    TLine& L = *P.Lines.front();
    const bool Print = Doc.ViewMode == vmPrintLayout;
    const bool Balancing = PaginationState().Balancing;
    // Room is counted inside the insets and measured from the cursor, as for ordinary lines in
    // LayoutLines.
    const int32_t Need = LB.Cursor + L.Height;
    const int32_t Available = LB.Height() - LB.Insets.Top - LB.Insets.Bottom;
    if (Available < Need) {
        int32_t Granted = 0;
        // At the top of an empty box no later place would be better, so the height is forced.
        // While Balancing is set nothing is forced, and the failure is reported instead.
        const bool Force = (AtTop || LB.Story == stHeadersFooters) && !Balancing;
        if (!LB.Parent || !LB.Parent->GrowChild(&LB, Need - Available, Force, Granted)) return false;
    }
    TField* Field = Doc.DropCapOfPar(P.Index);
    int32_t Kind = 0, Distance = 0;
    // The first byte selects the kind, and the third and fourth hold the distance to the text, low
    // byte first: 0x90 and 0x00 give 144 twips. Without such data both stay 0.
    if (Field && Field->DropCapData && Field->DropCapData->Size >= 4) {
        Kind = Field->DropCapData->Data[0];
        Distance = Field->DropCapData->Data[2] | (Field->DropCapData->Data[3] << 8);
    }
    TBox* Box = CreateBox(bkBox, &LB);
    Box->Flags = bfLinesBox | bfDropCap;
    Box->Story = stMain;
    // The box reaches 280 twips to the left of the letter, and the left inset set below takes the
    // same 280 back, so the line itself begins at the text position.
    TRect R{-280, LB.Cursor, L.MeasuredWidth() + Distance, LB.Cursor + L.Height};
    const int32_t LeftIndent = ParAttr(P, paLeftIndent);
    // Kind 2 stands left of the text, with its right edge at the left indent: for a right edge of
    // 700 and no indent the shift is -700. Other kinds start at the indent, and the text runs
    // beside them.
    R = ShiftedRect(R, Kind == 2 ? LeftIndent - R.Right : LeftIndent, 0);
    R = ShiftedRect(R, LB.Insets.Left, 0);
    if (TBox* Root = LB.StoryRoot()) {
        // The story root's left inset in the coordinates of this box. The drop cap is moved right
        // if it would cross that edge; in print layout the extra 280 may lie beyond it.
        const int32_t Edge = Root->Insets.Left - LB.ToAncestorTwips(TPoint{0, 0}, Root).X;
        const int32_t Left = R.Left + (Print ? 280 : 0);
        if (Left < Edge) R = ShiftedRect(R, Edge - Left, 0);
    }
    Box->Rect = R;
    Box->Insets.Left = 280;
    // The line is alone in its box, so it sits at the top; the box's rectangle carries the cursor
    // position.
    L.Top = 0;
    L.SetLineNumber(0);
    Box->AddLine(&L);
    LB.Children.push_back(Box);
    // The measured height goes back into the field's data in bytes 4 to 7, low byte first, and
    // therefore needs at least 8 bytes there.
    if (Field && Field->DropCapData && Field->DropCapData->Size >= 8) {
        uint8_t* Height = Field->DropCapData->Data + 4;
        for (int K = 0; K < 4; ++K) Height[K] = uint8_t(uint32_t(L.Height) >> (8 * K));
    }
    Wrap.AddExclusion(ShiftedRect(R, -LB.Insets.Left, -LB.Insets.Top));
    Wrap.CurrentTop = LB.Cursor;
    P.BuildLines(1, LineWidth, &Wrap);
    return true;
}

} // namespace

// Works paragraph by paragraph: settle the spacing, bring the line breaks up to date, then add
// lines one at a time, asking the parent for height as needed. Range.Start follows each line. When
// room runs out, page states pushed within the paragraph take back lines that must not be left
// alone. The result combines the placed state with any break that was met.
uint8_t LayoutLines(TBox& LB, TDocRange& Range) {
    TDoc& Doc = *LB.Doc;
    TPage* Page = LB.Page;
    TPaginationState& Run = PaginationState();
    const bool Print = Doc.ViewMode == 0;
    const bool Balancing = Run.Balancing;
    const TDocPos Begin = Range.Start;
    bool Stop = false;
    uint8_t Result = 0;
    // Taken before anything is placed, since the first line added would change the answer.
    const bool AtTopAtStart = LB.IsAtColumnTop();
    const TPar* EndPar = Doc.Par(Range.End.Par);
    if (!EndPar) return lrNothingPlaced;
    const int32_t Width = LB.TextWidth(*EndPar);
    const bool InTable = Doc.IsTablePar(Range.Start.Par);
    TDocRange Cell{};
    if (InTable) Doc.GetCellRange(Range.Start.Par, Cell);
    const int32_t Story = LB.Story == NoStory ? int32_t(stMain) : int32_t(LB.Story);
    // What the lines must avoid, from the box's cursor down.
    TWrapContext Wrap;
    if (Story == stMain || Story == stHeadersFooters) BuildWrapList(LB, InTable, Cell, Wrap);
    // Gives no context when there is nothing to avoid, so lines are broken plainly. Otherwise it
    // sets the height to the present cursor, which is why it is called afresh for each breaking.
    auto WrapAt = [&]() -> TWrapContext* {
        if (Wrap.ExclusionCount() == 0) return nullptr;
        Wrap.CurrentTop = LB.Cursor;
        return &Wrap;
    };
    const bool HasNotes = Doc.StoryParCounts[stFootnotes] > 0 || Doc.StoryParCounts[stEndnotes] > 0;

    // Line numbering of the section.
    TSection* NumberSection = nullptr;
    if (Print && Story == stMain && !InTable) {
        TSection* S = Doc.SectionOfPar(Range.Start.Par);
        if (S && S->PageParams.LineNumberCountBy > 0) NumberSection = S;
    }

    while (!Stop && !IsRangeEmpty(Range)) {
        TPar* PP = Doc.Par(Range.Start.Par);
        if (!PP) break;
        TPar& P = *PP;
        const int32_t StoryFirst = Doc.FirstParOfStory(Doc.StoryOfPar(P.Index));
        const int32_t StoryLast = Doc.LastParOfStory(Doc.StoryOfPar(P.Index));
        // 1. Page break before.
        if (Range.Start.Offset == 0 && ParAttr(P, paPageBreakBefore) > 0 && LB.Story == stMain && Print && P.Index > 0 &&
            !Doc.IsParHidden(P.Index - 1) && Page && Page->FirstLine(StoryBit(stMain))) {
            // A cell paragraph does not cause a break when lines of its row already stand on the
            // page, as that would tear the row apart.
            const bool Ignored = InTable && LB.IsEmpty() && Page->LinesWithin(StoryBit(stMain), [&] {
                                     TDocRange Row;
                                     Doc.GetRowRange(P.Index, Row);
                                     return Row;
                                 }());
            if (!Ignored) {
                Result |= lrPageBreak;
                break;
            }
        }
        // 2. Neighbours and widths.
        const int32_t Prev = P.Index > StoryFirst ? Doc.VisibleParAtOrBefore(P.Index - 1) : -1;
        const TPar* PrevPar = Prev >= StoryFirst ? Doc.Par(Prev) : nullptr;
        const int32_t Next = P.Index < StoryLast ? P.Index + 1 : -1;
        const TPar* NextPar = Next >= 0 ? Doc.Par(Next) : nullptr;
        int32_t RightIndent = ParAttr(P, paRightIndent);
        // A negative right indent lets text run past the margin in print layout alone: with a
        // width of 9000 and -200, lines are 9200 wide there and 9000 in the other views.
        if (RightIndent < 0 && !Print) RightIndent = 0;
        const int32_t LineWidth = Width - RightIndent;
        // 3., 4. Spacing.
        P.Normalize();
        // A paragraph continued from another box keeps its stored spacing; the rules below run
        // just for its beginning.
        int32_t Before = P.StoredSpaceBefore, After = P.StoredSpaceAfter;
        if (Range.Start.Offset == 0) {
            // Inside a table the cell takes the place of the story, so the first and last
            // paragraphs of a cell get the edge treatment.
            const bool FirstInStory = InTable ? P.Index == Cell.Start.Par : P.Index == StoryFirst;
            const bool LastInStory = InTable ? P.Index == Cell.End.Par : P.Index == StoryLast;
            const int32_t RawBefore = ParAttr(P, paSpaceBefore), RawAfter = ParAttr(P, paSpaceAfter);
            const bool Contextual = ParAttr(P, paContextualSpacing) > 0;
            const bool AfterTable = !InTable && FollowsTable(LB);
            if (RawBefore == 0) {
                Before = 0;
            } else if (AfterTable) {
                // A raw value of -20 becomes 280 twips, or 0 where the context calls for no gap.
                // After a table the reductions further down do not apply.
                Before = RawBefore == -20 ? 280 : std::max(0, RawBefore);
            } else {
                if (Contextual && !FirstInStory && PrevPar && SameStyle(P, *PrevPar)) Before = 0;
                else if (RawBefore == -20)
                    Before = (!LB.Lines || LB.Lines->empty() || SameList(Doc, P.Index, Prev)) ? 0 : 280;
                else Before = std::max(0, RawBefore);
                if (!Print) {
                    // The gap between two paragraphs becomes the larger of the two spacings, not
                    // their sum. After 200, a space before of 240 shrinks to 40 and one of 100 to
                    // 0, giving gaps of 240 and 200.
                    if (!FirstInStory && PrevPar)
                        Before = std::max(0, Before - std::max(0, PrevPar->StoredSpaceAfter == UnsetInt32
                                                                      ? EffectiveSpaceAfter(*PrevPar)
                                                                      : PrevPar->StoredSpaceAfter));
                } else if (LB.Lines && !LB.Lines->empty() && LB.Lines->back() && LB.Lines->back()->Par) {
                    // Print layout compares with the last line really in the box, as the preceding
                    // paragraph may have ended in another column or page.
                    Before = std::max(0, Before - EffectiveSpaceAfter(*LB.Lines->back()->Par));
                } else if (AtTopAtStart && !InTable) {
                    const bool AfterBreak = PrevPar && !PrevPar->Lines.empty() && PrevPar->Lines.back()->EndsWithPageBreak();
                    // Space before is dropped at a column top reached by overflow. It stays for
                    // the document's first paragraph, after a manual page break and with page
                    // break before.
                    if (P.Index != 0 && Story == stMain && ParAttr(P, paPageBreakBefore) == 0 && !AfterBreak) Before = 0;
                }
            }
            if (RawAfter == 0) {
                After = 0;
            } else if (!InTable && !LastInStory && Next >= 0 && Doc.IsTablePar(Next)) {
                After = RawAfter == -20 ? 280 : std::max(0, RawAfter);
            } else if (Contextual && !LastInStory && NextPar && SameStyle(P, *NextPar)) {
                After = 0;
            } else if (RawAfter == -20) {
                After = (LastInStory || SameList(Doc, P.Index, Next)) ? 0 : 280;
            } else {
                After = std::max(0, RawAfter);
            }
        }
        // Covers a continued paragraph whose spacing was not settled yet.
        if (Before == UnsetInt32) Before = EffectiveSpaceBefore(P);
        if (After == UnsetInt32) After = EffectiveSpaceAfter(P);
        // 6. Re-break when the spacing changed or the lines are stale.
        bool Rebroken = false;
        // Such a paragraph is broken anew each time it starts, because PlaceDropCap breaks the
        // lines after the first around a box whose position may have changed.
        const bool DropCap = Range.Start.Offset == 0 && (P.Flags & pflDropCap);
        if (Before != P.StoredSpaceBefore || After != P.StoredSpaceAfter || !(P.Flags & pflLinesValid) || P.Lines.empty() ||
            DropCap) {
            P.StoredSpaceBefore = Before;
            P.StoredSpaceAfter = After;
            P.BuildLines(0, LineWidth, WrapAt());
            P.Flags |= pflLinesValid;
            Rebroken = true;
        }
        // A drop cap takes line 0 into a box of its own; the rest flows beside it.
        const bool DropCapLine = DropCap && !P.Lines.empty() && P.Lines.front()->HasFlag(lfDropCap);
        TPageStateRecord* DropCapPoint = nullptr;
        if (DropCapLine) {
            // Taken before the drop cap gets its box, so that going back removes the letter as
            // well. It serves as the orphan point below.
            if (Print && Story < stHeadersFooters && Page && !AtTopAtStart && (ParAttr(P, paWidowControl) > 0 || ParAttr(P, paKeepTogether) > 0)) {
                Page->PushState();
                DropCapPoint = Page->StateStack.back();
            }
            if (!PlaceDropCap(LB, P, LineWidth, AtTopAtStart && (!LB.Lines || LB.Lines->empty()), Wrap)) {
                // These records are not among the checkpoints of the calling LayoutRange, so each
                // way out of the paragraph has to drop them itself.
                if (DropCapPoint) Page->DropStateRecord(DropCapPoint);
                break;
            }
        }
        if (P.Lines.empty()) {
            // Nothing to place (an empty stream): the paragraph counts as placed.
            MakePos(P.Index + 1, 0, Range.Start);
            // The step to the next paragraph can pass the end of the range; it is pulled back so
            // that the loop sees an empty range.
            if (Range.Start.Par > Range.End.Par) Range.Start = Range.End;
            continue;
        }
        // 8. The first line to place.
        int32_t First = DropCapLine ? std::min(1, P.LineCount() - 1) : 0;
        // Goes on with the first line that starts at or after the given offset. If there is none,
        // the paragraph is finished.
        if (Range.Start.Offset > 0) {
            First = P.LineCount();
            for (int32_t I = 0; I < P.LineCount(); ++I)
                if (P.Lines[size_t(I)]->StartOffset >= Range.Start.Offset) {
                    First = I;
                    break;
                }
            if (First >= P.LineCount()) {
                MakePos(P.Index + 1, 0, Range.Start);
                if (Range.Start.Par > Range.End.Par) Range.Start = Range.End;
                continue;
            }
        }
        // 9. Note numbers, and lines broken for another width.
        bool Renumbered = false;
        if (HasNotes && Print && Story < stFootnotes && Page) {
            // Copies are passed, as the page's own counters advance line by line when references
            // are placed. Changed numbers can change widths, so the lines are broken again.
            int32_t NextFoot = Page->NextFootnote, NextEnd = Page->NextEndnote;
            if (P.RenumberNoteRefs(First, NextFoot, NextEnd)) {
                P.BuildLines(First, LineWidth, WrapAt());
                Renumbered = true;
            }
        }
        if (!Renumbered && WrapAt()) {
            // Lines beside exclusions depend on the height at which they stand, so a matching
            // width does not make old breaks usable.
            if (!Rebroken) P.BuildLines(First, LineWidth, WrapAt());
        } else if (!Renumbered) {
            int32_t Stale = -1;
            for (int32_t I = First; I < P.LineCount(); ++I) {
                TLine& L = *P.Lines[size_t(I)];
                // Lines already broken for this width are kept up to the first that does not fit
                // the case, and breaking resumes from there. A top fixed by earlier wrapping no
                // longer applies without exclusions, so its mark is cleared.
                if (L.RightLimit == LineWidth && !L.HasFlag(lfRowPiece) && !L.HasFlag(lfFitPicture)) {
                    L.Flags &= ~uint32_t(lfTopFixed);
                    continue;
                }
                Stale = I;
                break;
            }
            if (Stale >= 0 && !(Rebroken && Stale == 0)) P.BuildLines(Stale, LineWidth, nullptr);
        }
        // Breaking again can leave fewer lines than before.
        if (First >= P.LineCount()) First = std::max(0, P.LineCount() - 1);
        // 10. The last line to place.
        int32_t Last = P.LineCount() - 1;
        if (Range.End.Par == P.Index)
            for (int32_t I = First; I < P.LineCount(); ++I)
                if (P.Lines[size_t(I)]->EndOffset() >= Range.End.Offset) {
                    Last = I;
                    break;
                }
        // 11. The line loop.
        const int32_t Count = P.LineCount();
        const bool Widow = ParAttr(P, paWidowControl) > 0;
        const bool KeepTogether = ParAttr(P, paKeepTogether) > 0;
        // A paragraph of one line cannot leave a widow or an orphan, so no page state is saved for
        // it.
        const bool Checkpointing = Print && Story < stHeadersFooters && Count > 1 && Page;
        TPageStateRecord* OrphanPoint = DropCapPoint;
        TPageStateRecord* WidowPoint = nullptr;
        TPageStateRecord* NotePoint = nullptr;
        auto Push = [&]() {
            Page->PushState();
            return Page->StateStack.back();
        };
        auto DropPoint = [&](TPageStateRecord*& R) {
            if (R) Page->DropStateRecord(R);
            R = nullptr;
        };
        // Restores the page to a record pushed in this paragraph: the later ones go.
        auto RestoreTo = [&](TPageStateRecord* R) {
            // Newer records are dropped until the wanted one is on top. Pointers to them are
            // cleared on the way, so that a later DropPoint does not drop a record twice.
            while (!Page->StateStack.empty() && Page->StateStack.back() != R) {
                TPageStateRecord* Top = Page->StateStack.back();
                if (Top == NotePoint) NotePoint = nullptr;
                if (Top == WidowPoint) WidowPoint = nullptr;
                Page->DropStateRecord(Top);
            }
            Page->RestoreState();
        };
        const bool OnlySectionBreak = P.Length() == 1 && P.CharAt(0) == tcSectionBreak;
        int32_t Placed = 0;
        bool Full = false, Broke = false;
        const int32_t ShapesFrom = DropCapLine ? 0 : Range.Start.Offset;
        for (int32_t I = First; I <= Last && !Stop; ++I) {
            TLine& L = *P.Lines[size_t(I)];
            // Floating shapes anchored in the line go on the page first; the page
            // is then laid out again around them.
            if (PlaceAnchoredShapes(LB, P, I == First ? std::min(ShapesFrom, L.StartOffset) : L.StartOffset, L.EndOffset(),
                                    InTable, Cell)) {
                Result |= lrNothingPlaced | lrRestart;
                Stop = true;
                break;
            }
            L.Flags &= ~uint32_t(lfContinuedRow | lfHiddenSectionBreak);
            const bool HasFootnote = L.Footnote() != nullptr;
            // Such a line wants a page to itself, so with lines above it in the box it asks for a
            // page break first.
            if (Print && L.IsFitPictureLine(&LB) && LB.Lines && !LB.Lines->empty()) {
                Result |= lrPageBreak;
                Stop = true;
                break;
            }
            if (Checkpointing) {
                // Not needed at a column top, where moving the whole paragraph on would gain
                // nothing.
                if (I == 0 && !AtTopAtStart && (Widow || KeepTogether) && !OrphanPoint) OrphanPoint = Push();
                if (I == Count - 2 && I > 1 && I > First && Last == Count - 1 && Widow && !KeepTogether) WidowPoint = Push();
            }
            // A line whose footnotes find no room goes to the next page with them,
            // also when it is its paragraph's only line.
            if (HasFootnote && Print && Story < stHeadersFooters && Page) NotePoint = Push();
            // A paragraph that is just a section break takes no height when it follows other lines
            // in the box.
            const bool Hidden = Print && OnlySectionBreak && LB.Lines && !LB.Lines->empty();
            const bool BoxEmpty = !LB.Lines || LB.Lines->empty();
            const bool AtTop = AtTopAtStart && BoxEmpty;
            int32_t Need = Hidden ? LB.Cursor : (L.HasFlag(lfTopFixed) ? L.Top : LB.Cursor) + L.Height;
            const int32_t Available = LB.Height() - LB.Insets.Top - LB.Insets.Bottom;
            if (!Hidden && Available < Need) {
                // A first line in an empty column, a lone break and header or footer text are
                // forced in, since sending them on would not help. With Balancing set nothing is
                // forced.
                const bool Force = (AtTop || L.IsLoneBreak() || Story == stHeadersFooters) && !Balancing;
                int32_t Granted = 0;
                const bool Fits = LB.Parent && LB.Parent->GrowChild(&LB, Need - Available, Force, Granted);
                if (!Fits) {
                    const bool ParentHidden = LB.Parent && (LB.Parent->HasFlag(bfMergedAway) || LB.Parent->HasFlag(bfRowEnd));
                    // Headers and footers, covered cells and row ends place their line even
                    // without room; so does a lone break unless Balancing is set.
                    if (Story != stHeadersFooters && !ParentHidden && (Balancing || !L.IsLoneBreak())) {
                        bool PlaceAnyway = false;
                        const int32_t SpaceAfter = EffectiveSpaceAfter(P);
                        if (Print && I == Count - 1 && Story == stMain && SpaceAfter > 0 && !InTable && !Balancing &&
                            IsLastMainBoxOfPage(LB)) {
                            // Tries again without the space after, which may hang below the last
                            // box of the page. With 13000 needed, 200 of it space after, and 12850
                            // available, the shortfall is -50 and the line stays.
                            const int32_t Shortfall = Need - SpaceAfter - (LB.Height() - LB.Insets.Top - LB.Insets.Bottom);
                            PlaceAnyway = Shortfall <= 0 || LB.Parent->GrowChild(&LB, Shortfall, false, Granted);
                        }
                        if (!PlaceAnyway) {
                            DropPoint(NotePoint);
                            Full = true;
                            break;
                        }
                    }
                }
            }
            // Place.
            LB.AddLine(&L);
            ++Placed;
            if (Hidden) {
                TLine* Before = nullptr;
                // Starts in front of the line just added and skips empty entries. The hidden break
                // shares the top of the line found, and the cursor stays where it is.
                for (size_t K = LB.Lines->size() - 1; K-- > 0;)
                    if ((*LB.Lines)[K]) {
                        Before = (*LB.Lines)[K];
                        break;
                    }
                if (Before) {
                    Before->Flags |= lfContinuedRow;
                    L.Top = Before->Top;
                }
                L.Flags |= lfHiddenSectionBreak;
                L.Flags &= ~uint32_t(lfWidthCacheValid);
            } else {
                if (!L.HasFlag(lfTopFixed)) L.Top = LB.Cursor;
                // Need is the bottom of this line, fixed top included, so the next line starts
                // there.
                LB.Cursor = Need;
            }
            // Line numbers.
            L.SetLineNumber(0);
            if (NumberSection && ParAttr(P, paNoLineNumbers) == 0 && !OnlySectionBreak)
                L.SetLineNumber(NextLineNumber(Doc, P, I, Page, NumberSection->PageParams, NumberSection));
            if (Page && HasNotes && (L.Footnote() || L.Endnote())) AdvanceNoteNumbers(P, L, *Page);
            // Footnotes go on the page of their reference.
            if (HasFootnote && Page) {
                if (Print) {
                    L.CollectNoteRanges(0, Page->FootnoteCarry);
                    // At the top of an empty column the line stays (it is forced in
                    // as any line there is) and its notes continue on the next page.
                    if (!PlaceLineFootnotes(LB) && !AtTop) {
                        // Takes back the line, its note numbers and the notes added to the carry.
                        // Range.Start has not moved yet, so the next page starts with this same
                        // line.
                        if (NotePoint) {
                            RestoreTo(NotePoint);
                            DropPoint(NotePoint);
                        }
                        --Placed;
                        Full = true;
                        break;
                    }
                }
                DropPoint(NotePoint);
            }
            // The range moves past the line.
            if (L.EndOffset() >= P.Length()) MakePos(P.Index + 1, 0, Range.Start);
            else MakePos(P.Index, L.EndOffset(), Range.Start);
            if (ComparePos(Range.Start, Range.End) > 0) Range.Start = Range.End;
            // Breaks after the line.
            uint8_t Break = 0;
            // The last character of the line decides. A section break counts in all views, while
            // page and column breaks count in print layout.
            const uint8_t C = L.Length > 0 ? P.CharAt(L.EndOffset() - 1) : 0;
            if (Print && L.HasFlag(lfPageBreakWithMark)) Break = lrPageBreak;
            else if (C == tcSectionBreak) Break = lrSectionEnd;
            else if (C == tcColumnBreak && Print) Break = lrColumnBreak;
            else if (C == tcPageBreak && Print) Break = lrPageBreak;
            if (Print && L.IsFitPictureLine(&LB)) Break |= lrPageBreak;
            Result |= Break;
            // Part of this line's notes is still waiting. Text stops here, so that the rest of
            // them comes first on the next page.
            const bool NotesLeft = Page && Page->FootnoteCarry && !IsFragmentEmpty(Page->FootnoteCarry) && Print && HasFootnote;
            if (Break || NotesLeft) {
                Broke = true;
                Stop = true;
            }
        }
        // 12. Widows and orphans.
        if (Full && !Broke) {
            Stop = true;
            const int32_t PlacedTo = First + Placed;   // index of the first line not placed
            // The last line is still missing, so the last two move on together and the range
            // returns to the start of the second last.
            if (WidowPoint && PlacedTo <= Count - 1) {
                RestoreTo(WidowPoint);
                MakePos(P.Index, P.Lines[size_t(Count - 2)]->StartOffset, Range.Start);
            } else if (OrphanPoint && (PlacedTo <= 1 || (KeepTogether && PlacedTo < Count))) {
                // With a drop cap First is 1, so if no line fits beside it this holds and the
                // letter goes back too. The paragraph is then offered again from offset 0.
                RestoreTo(OrphanPoint);
                MakePos(P.Index, 0, Range.Start);
            }
        }
        // Each record pushed for this paragraph must be gone before the next one, so that the
        // stack holds just the caller's records again. Dropping goes from newest to oldest.
        DropPoint(NotePoint);
        DropPoint(WidowPoint);
        DropPoint(OrphanPoint);
    }
    // Judged by position, not by lines added: a paragraph rolled back to its start as the first of
    // the range counts as nothing placed, while one after others gives a full box.
    if (SamePos(Range.Start, Begin)) Result |= lrNothingPlaced;
    else if (IsRangeEmpty(Range)) Result |= lrAllPlaced;
    else Result |= lrBoxFull;
    return Result;
}

} // namespace qv
