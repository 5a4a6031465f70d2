// Section bands, columns and notes: a page is filled with one band per section
// that has content on it. A band gets its columns from the section's column setup,
// takes carried footnotes and endnotes first, then main text and tables; a section
// that ends on the page has its columns balanced by a binary search over the band
// height, and the note areas are put at the bottom of their columns.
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

namespace qv {

namespace {

// Fills pages band by band and works by trial and undo. FillBandBalanced first fills a band with
// no height limit; if a multi-column section ends there in print view, it searches for a smaller
// height, fills again at that height, then stretches the columns and arranges their notes. Each
// fill continues from the last placed line, so the page must be put back between attempts through
// its nested PushState, RestoreState and DropState calls. Notes still waiting for room travel in
// the page's two carry fragments, while the shared pagination state supplies the content limit and
// hands back the band's section.
bool CarriesEmpty(const TPage& Page) {
    return IsFragmentEmpty(Page.FootnoteCarry) && IsFragmentEmpty(Page.EndnoteCarry);
}

// Returns a reference to the page's pointer, so a caller can allocate the fragment through it; any
// story but the footnotes maps to the endnote carry.
TCompoundFragment*& CarryOf(TPage& Page, int Story) { return Story == stFootnotes ? Page.FootnoteCarry : Page.EndnoteCarry; }

bool DraftView(const TDoc& Doc) { return Doc.ViewMode == 1 || Doc.ViewMode == 2; }

// Appends at the end, which keeps the notes in the order they were collected; the fragment is
// acquired on first use.
void AppendCarryRange(TCompoundFragment*& Carry, const TDocRange& Range) {
    if (!Carry) Carry = AcquireFragment();
    if (IsFragmentEmpty(Carry)) {
        Carry->SetSingleRange(Range.Start.Par, Range.Start.Offset, Range.End.Par, Range.End.Offset);
        return;
    }
    Carry->InsertRange(Carry->RangeCount(), Range);
}

// Runs of note paragraphs whose reference is not hidden by a collapsed heading.
void CollectVisibleNoteRanges(TDoc& Doc, int Story, TCompoundFragment*& Carry) {
    const int32_t First = Doc.FirstParOfStory(Story), Last = Doc.LastParOfStory(Story);
    if (First < 0 || Last < First) return;
    if (Doc.CollapsedRanges.empty()) {
        TDocRange R;
        RangeFromOffsets(First, 0, Last, Doc.ParLength(Last), R);
        AppendCarryRange(Carry, R);
        return;
    }
    int32_t RunStart = -1;
    // The loop runs one paragraph past the end, and that extra step counts as not visible, which
    // closes a run still open. With notes 0 to 4 and note 2 collapsed, 0-1 is added at P = 2 and
    // 3-4 at P = 5.
    for (int32_t P = First; P <= Last + 1; ++P) {
        const bool Visible = P <= Last && !Doc.IsNoteRefCollapsed(P);
        if (Visible && RunStart < 0) RunStart = P;
        if (!Visible && RunStart >= 0) {
            TDocRange R;
            RangeFromOffsets(RunStart, 0, P - 1, Doc.ParLength(P - 1), R);
            AppendCarryRange(Carry, R);
            RunStart = -1;
        }
    }
}

// The endnotes of a section that ends here (and of the sections before it that
// held theirs back) go to the page's endnote carry.
void CollectSectionEndnotes(TDoc& Doc, TPage& Page, TSection& Section) {
    Doc.UpdateSectionRanges();
    const bool LastSection = Doc.Sections.back().get() == &Section;
    // A section that holds its endnotes back leaves them to a later one; the last section has no
    // later one and must collect them itself.
    if (Section.PageParams.NoEndnotesHere && !LastSection) return;
    int32_t Index = Doc.SectionIndexOf(&Section);
    int32_t FirstPar = Section.FirstPar;
    // Walks back over the sections directly before this one that held theirs back. If sections 1
    // and 2 did and section 3 ends here, the index goes from 3 to 1 and collecting starts at
    // section 1's first paragraph.
    while (Index > 0 && Doc.Sections[size_t(Index - 1)]->PageParams.NoEndnotesHere) {
        --Index;
        FirstPar = Doc.Sections[size_t(Index)]->FirstPar;
    }
    for (int32_t P = FirstPar; P <= Section.LastPar; ++P) {
        const TPar* Par = Doc.Par(P);
        if (!Par || Doc.IsParHidden(P)) continue;
        for (const TLine* L : Par->Lines)
            if (L->Endnote()) L->CollectNoteRanges(1, Page.EndnoteCarry);
    }
}

// Every cell-end paragraph of the range not yet placed to its end belongs to a
// vertically merged continuation cell. The paragraphs from From on are looked
// at first: there, right after what is placed, a cell that still waits is found
// at once, so a page in the middle of a long table does not walk every row
// placed before it.
bool RemainingCellsMergedAway(TDoc& Doc, const TDocRange& Range, int32_t From) {
    auto OnlyMergedAway = [&Doc](int32_t First, int32_t Last) {
        for (int32_t P = First; P <= Last; ++P) {
            const TPar* Par = Doc.Par(P);
            if (!Par || Par->Length() == 0 || Par->CharAt(Par->Length() - 1) != tcCellEnd) continue;
            if (IsParPlacedToEnd(Doc, P)) continue;
            const TTableRow* Row = Doc.GetTableRow(P);
            const int32_t Cell = Doc.CellIndexInRow(P);
            // A cell that can't be looked up counts as still waiting, so the table is not skipped
            // on incomplete information.
            if (!Row || Cell < 0 || Cell >= int32_t(Row->Cells.size())) return false;
            const TTableCell& C = Row->Cells[size_t(Cell)];
            if (!(C.Merged && !C.FirstMerged)) return false;
        }
        return true;
    };
    // Clamping to one past the end lets either pass be empty while together they cover the range
    // once. For paragraphs 10 to 20, From = 15 gives 15-20 then 10-14, and From = 25 becomes 21,
    // giving an empty pass then 10-20.
    From = std::clamp(From, Range.Start.Par, Range.End.Par + 1);
    return OnlyMergedAway(From, Range.End.Par) && OnlyMergedAway(Range.Start.Par, From - 1);
}

TBox* LastSectionBand(TPage& Page) {
    // Searches from the back because the footer box can stand after the band.
    for (size_t I = Page.Children.size(); I-- > 0;)
        if (Page.Children[I]->HasFlag(bfSectionBand)) return Page.Children[I];
    return nullptr;
}

} // namespace

// Lays the carried ranges into the column's note box one after another and writes what is left of
// each back to the carry, so the next column or page goes on from there. Returns lrAllPlaced when
// the carry is used up or was empty, lrBoxFull when some of it remains, and lrNothingPlaced when
// the page was put back as it was.
int PlaceCarriedNotes(TBox& Column, int Story) {
    TPage* Page = Column.Page;
    if (!Page || IsFragmentEmpty(CarryOf(*Page, Story))) return lrAllPlaced;
    TDoc& Doc = *Column.Doc;
    Page->PushState();
    TBox* Box = Column.GetStoryBox(uint8_t(Story));
    int Answer = lrAllPlaced;
    if (Box->IsEmpty() && Box->Children.empty()) {
        // A fresh note box first reserves 270 at its top. Draft view does this only where the
        // carry begins at the story's first paragraph, so a continuation gets no reserve. If the
        // reserve does not fit, the loop below is skipped.
        const bool Reserve = !DraftView(Doc) || Doc.FirstParOfStory(Story) == CarryOf(*Page, Story)->GetRange(0)->Start.Par;
        if (Reserve) {
            int32_t Granted = 0;
            if (!Column.GrowChild(Box, 270, false, Granted)) Answer = lrNothingPlaced;
            else Box->Insets.Top = 270;
        }
    }
    bool Any = false;
    for (int Guard = 0; Answer != lrNothingPlaced && Guard < 100000; ++Guard) {
        TCompoundFragment* Carry = CarryOf(*Page, Story);
        if (IsFragmentEmpty(Carry)) {
            Answer = lrAllPlaced;
            break;
        }
        TDocRange R = *Carry->GetRange(0);
        const uint8_t Flags = LayoutRange(*Box, R);
        // The carry pointer is read again because layout works on the same page and may have
        // changed it.
        Carry = CarryOf(*Page, Story);
        if (Flags & lrNothingPlaced) {
            // Notes placed in an earlier pass must stay, so the result is then a full box rather
            // than nothing placed, which would undo them.
            Answer = Any ? lrBoxFull : lrNothingPlaced;
            break;
        }
        Any = true;
        *Carry->GetRange(0) = R;
        if (IsRangeEmpty(R)) {
            if (Carry->RangeCount() > 1) {
                Carry->DeleteRange(0);
            } else {
                Carry->Clear();
                Answer = lrAllPlaced;
                break;
            }
        }
        if (Flags & lrBoxFull) {
            Answer = lrBoxFull;
            break;
        }
    }
    // The snapshot is dropped in either case, to match the PushState above; restoring comes first
    // and only when no note fitted.
    if (Answer == lrNothingPlaced) Page->RestoreState();
    Page->DropState();
    return Answer;
}

// Adds one band below what the page already holds and fills its columns left to right until the
// text, the section, the page or the columns run out. Limit caps the band's height. The result
// tells whether the page is done, another section may follow on it, or layout must restart;
// undoing the band is left to the caller.
int FillSectionBand(TPage& Page, int32_t Limit) {
    TDoc& Doc = *Page.Doc;
    TPaginationState& Run = PaginationState();
    const bool Print = Doc.ViewMode == 0;
    const bool Draft = DraftView(Doc);
    TBox* Band = CreateBox(bkBox, &Page);
    Band->Flags = bfSectionBand;
    int32_t Top = Page.Insets.Top;
    // The band starts below the last band or the header, whichever is found first from the back,
    // and otherwise at the page's top inset.
    for (size_t I = Page.Children.size(); I-- > 0;) {
        const TBox* C = Page.Children[I];
        if (C->HasFlag(bfSectionBand) || C == Page.HeaderBox) {
            Top = C->Rect.Bottom;
            break;
        }
    }
    Band->Rect = TRect{0, Top, Page.Width(), Top};
    Band->MaxHeight = Limit;
    // Inserted before the footer, so the page's children keep their order from top to bottom.
    const auto FooterAt = std::find(Page.Children.begin(), Page.Children.end(), Page.FooterBox);
    if (Page.FooterBox && FooterAt != Page.Children.end()) Page.Children.insert(FooterAt, Band);
    else Page.Children.push_back(Band);

    const int32_t LastMain = Doc.LastParOfStory(stMain);
    TSection* BandSection = nullptr;
    TSection* Passed = nullptr;
    bool PageBreakSeen = false, SectionEndSeen = false, Restarting = false;
    int32_t ColumnCount = 1;
    for (int32_t I = 0; I < ColumnCount; ++I) {
        // 1. The last placed line and the section it passed.
        const TLastPlaced Last = FindLastPlacedLine(Doc);
        // Set when the last placed line ends a paragraph that carries a section break. It is
        // worked out again for each column, since the column before may have placed more text.
        Passed = Last.Line && LastPlacedEndsPar(Last) && Doc.Par(Last.Par) ? Doc.Par(Last.Par)->SectionBreak() : nullptr;
        // 2. The band's section and the note numbers.
        if (I == 0) {
            int32_t ParIndex = Last.Line ? Last.Par : 0;
            // After a passed break the band belongs to the next section, but only once no notes
            // are carried; until then it stays with the ended section and takes its remaining
            // notes. The min below covers a break in the last main paragraph.
            if (Last.Line && Passed && CarriesEmpty(Page)) ++ParIndex;
            BandSection = Doc.SectionOfPar(std::min(ParIndex, LastMain));
            if (Last.Line) {
                const TPage* LinePage = Last.Line->Box ? Last.Line->Box->Page : nullptr;
                // The numbering goes on from the page that holds the last placed line; on the same
                // page the counters are already current.
                if (LinePage && LinePage != &Page) {
                    Page.NextFootnote = LinePage->NextFootnote;
                    Page.NextEndnote = LinePage->NextEndnote;
                }
                if (Print && BandSection) {
                    // Mode 1 restarts after a passed section, mode 2 on a new page. With mode 2
                    // and the last line on the previous page the start number applies, while a
                    // second band on the same page keeps counting.
                    const int32_t FootRestart = BandSection->FootnoteSettings.RestartMode & 0xFF;
                    if ((FootRestart == 1 && Passed) || (FootRestart == 2 && LinePage != &Page))
                        Page.NextFootnote = BandSection->FootnoteSettings.StartNumber;
                    if ((BandSection->EndnoteSettings.RestartMode & 0xFF) == 1 && Passed)
                        Page.NextEndnote = BandSection->EndnoteSettings.StartNumber;
                }
            } else if (BandSection) {
                Page.NextFootnote = BandSection->FootnoteSettings.StartNumber;
                Page.NextEndnote = BandSection->EndnoteSettings.StartNumber;
            }
            ColumnCount = Draft || !BandSection ? 1 : std::clamp(BandSection->SectFormat.ColumnCount, 1, MaxColumns);
        }
        // 4. Columns that must not be made.
        if (Print && CarriesEmpty(Page)) {
            // The break kind comes from the section just passed. An sbEvenPage break makes no
            // column on a page whose Index is 2 but goes on at Index 3. A band left without lines
            // is taken off again by FillBandBalanced.
            const int32_t Kind = Passed ? int32_t(Passed->SectFormat.BreakKind) : int32_t(sbContinuous);
            if ((Kind == sbEvenPage && (Page.Index & 1) == 0) || (Kind == sbOddPage && (Page.Index & 1) == 1)) break;
        }
        // A page break or section end closes the band, even if notes are still carried: they wait
        // for a later band.
        if (PageBreakSeen || SectionEndSeen) break;
        // 3. The column box.
        TBox* Column = CreateBox(bkBox, Band);
        Column->Flags = bfColumn;
        // 255 marks a column that spans the whole band.
        Column->Column = uint8_t(ColumnCount == 1 || Draft ? 255 : I);
        Band->Children.push_back(Column);
        const TPageParams& Params = BandSection ? BandSection->PageParams : Doc.Sections.front()->PageParams;
        int32_t LeftMargin = 0, RightMargin = 0;
        SideMarginsOfPage(Params, Page.Index, LeftMargin, RightMargin);
        if (ColumnCount == 1 || Draft) {
            Column->Rect = TRect{0, 0, Band->Width(), 0};
            if (Draft) {
                TDraftSizes Sizes;
                GetDraftSizes(Doc, Sizes);
                LeftMargin = RightMargin = Sizes.Margin;
            }
            Column->Insets.Left = LeftMargin;
            Column->Insets.Right = RightMargin;
        } else {
            TColumnPosition Pos;
            BandSection->GetColumnPosition(I, Pos);
            // Column boxes touch: each starts where the one before ends, and insets narrow it to
            // its text. With a band of 12240, margins of 1440, two columns of 4320 at 0 and 5040
            // and AreaRight 4680, the boxes are 0-6120 and 6120-12240, with insets of 1440 and
            // 360, then 360 and 1440.
            const int32_t Left = I == 0 ? 0 : Band->Children[size_t(I - 1)]->Rect.Right;
            const int32_t Right = I == ColumnCount - 1 ? Band->Width() : LeftMargin + Pos.AreaRight;
            Column->Rect = TRect{Left, 0, std::max(Left, Right), 0};
            Column->Insets.Left = std::max(0, LeftMargin + Pos.Left - Left);
            Column->Insets.Right = std::max(0, Right - (LeftMargin + Pos.Left + Pos.Width));
        }
        // 5., 6. Carried notes first.
        const bool MainAllowed = !Passed || CarriesEmpty(Page);
        const bool MainComplete = IsMainTextPlaced(Doc);
        PlaceCarriedNotes(*Column, stFootnotes);
        // Endnotes wait until the carried footnotes are used up, and outside draft view also until
        // a section has ended or the main text is complete.
        if (IsFragmentEmpty(Page.FootnoteCarry) && (Draft || Passed || MainComplete)) PlaceCarriedNotes(*Column, stEndnotes);
        if (!MainAllowed) continue;
        // 7. Main text.
        uint8_t Flags = 0;
        if (MainComplete) {
            Flags = lrAllPlaced;
        } else {
            TDocRange Range;
            Range.End = Run.ContentLimit;
            if (!Last.Line) {
                MakePos(0, 0, Range.Start);
            } else if (LastPlacedEndsPar(Last)) {
                MakePos(Last.Par + 1, 0, Range.Start);
            } else {
                MakePos(Last.Par, Last.Line->EndOffset(), Range.Start);
            }
            // Table cells stand side by side, so the last placed line does not tell what is still
            // missing. The range starts again at the table's start, or behind the table when the
            // cells left over are merged continuations that need no text.
            if (Last.Line && Last.Line->Par && Doc.IsTablePar(Last.Line->Par->Index)) {
                TDocRange Table;
                Doc.GetTableRange(Last.Line->Par->Index, Table);
                if (RemainingCellsMergedAway(Doc, Table, Last.Line->Par->Index)) MakePos(Table.End.Par + 1, 0, Range.Start);
                else MakePos(Table.Start.Par, 0, Range.Start);
            }
            if (ComparePos(Range.Start, Range.End) > 0) Range.Start = Range.End;
            // Taken after the carried notes, so an attempt that places no main text is undone
            // without losing them.
            Page.PushState();
            TBox* Story = Column->GetStoryBox(stMain);
            Flags = LayoutRange(*Story, Range);
            // On a restart the partly filled page is left as it is; the caller decides what to
            // restore.
            if (Flags & lrRestart) {
                Page.DropState();
                Restarting = true;
                break;
            }
            if (Flags & lrNothingPlaced) Page.RestoreState();
            Page.DropState();
        }
        if (Flags & lrPageBreak) {
            PageBreakSeen = true;
            // With notes still carried the loop is not left yet, so the section-end and
            // end-of-text steps below still run for this column.
            if (CarriesEmpty(Page)) break;
        }
        if (Flags & lrSectionEnd) {
            SectionEndSeen = true;
            const TLastPlaced Now = FindLastPlacedLine(Doc);
            // Looked up again because this column has just placed the lines that ended the
            // section.
            TSection* Ended = Now.Line ? Doc.SectionOfPar(Now.Par) : BandSection;
            if (Print && Ended && Ended->EndnoteSettings.Placement == 0) {
                CollectSectionEndnotes(Doc, Page, *Ended);
                PlaceCarriedNotes(*Column, stEndnotes);
            }
            if (CarriesEmpty(Page)) break;
        }
        // True only in the column that reaches the end of the main text, because MainComplete was
        // taken before layout; this keeps the closing notes from being collected again in later
        // columns. A content limit short of the document's end collects nothing.
        if ((Flags & lrAllPlaced) && SamePos(Run.ContentLimit, Doc.GetMainTextRange().End) && !MainComplete) {
            if (Doc.StoryParCounts[stFootnotes] > 0 && Draft) CollectVisibleNoteRanges(Doc, stFootnotes, Page.FootnoteCarry);
            if (Doc.StoryParCounts[stEndnotes] > 0) {
                const TSection& LastSection = *Doc.Sections.back();
                if (Draft || LastSection.EndnoteSettings.Placement == 3) {
                    CollectVisibleNoteRanges(Doc, stEndnotes, Page.EndnoteCarry);
                    if (Print) PlaceCarriedNotes(*Column, stEndnotes);
                } else if (Print && LastSection.EndnoteSettings.Placement == 0 && !SectionEndSeen) {
                    // Skipped when the section end was seen, as that step has already collected
                    // these endnotes.
                    CollectSectionEndnotes(Doc, Page, *Doc.Sections.back());
                    PlaceCarriedNotes(*Column, stEndnotes);
                }
            }
        }
        if ((Flags & lrNothingPlaced) || ((Flags & lrAllPlaced) && CarriesEmpty(Page))) break;
    }
    // FillBandBalanced reads the section from here after the fill.
    Run.BandSection = BandSection;
    if (Restarting) return bcRestart;
    // Bottom slack below the last lines box of each column.
    for (TBox* Column : Band->Children) {
        if (Column->Children.empty()) continue;
        TBox* Story = Column->Children.back();
        if (!Story->HasFlag(bfStoryBox) || Story->Children.empty()) continue;
        TBox* Lines = Story->Children.back();
        if (!Lines->HasFlag(bfLinesBox)) continue;
        int32_t Granted = 0;
        // Asks for up to 48 more below the last lines and records what was granted, so the
        // separator height can later leave it out.
        Story->GrowChild(Lines, 48, true, Granted);
        Column->BottomSlack = uint16_t(std::max(0, Granted));
    }
    int Code;
    // Passed equal to BandSection means the band only took notes left over from a section that had
    // already ended, which counts as a section end too.
    if (!SectionEndSeen && (!Passed || Passed != BandSection)) {
        Code = bcPageDone;
    } else {
        Code = bcPageDone;
        // Another band may follow only after a section of continuous kind, with no notes waiting
        // and at least one line in this band; a page break on the section's last line still ends
        // the page.
        if (BandSection && BandSection->SectFormat.BreakKind == sbContinuous && CarriesEmpty(Page) && Band->FirstLine(0)) {
            const TPar* LastPar = Doc.Par(BandSection->LastPar);
            const bool Forces = LastPar && !LastPar->Lines.empty() && LastPar->Lines.back()->EndsWithPageBreak();
            if (!Forces) Code = bcNextSection;
        }
    }
    if (Code == bcNextSection && BandSection && BandSection->FootnoteSettings.Placement == 1 && CarriesEmpty(Page) &&
        Doc.StoryParCounts[stFootnotes] > 0) {
        // Footnotes of a continuous section at the bottom of the page end the page.
        for (const TLine* L : Band->CollectLines(StoryBit(stFootnotes)))
            if (L) {
                Code = bcPageDone;
                break;
            }
    }
    // The last section within the content limit has no successor to place, so the page is done
    // whatever was decided above.
    if (BandSection && BandSection->LastPar >= Run.ContentLimit.Par) Code = bcPageDone;
    Doc.UpdateSectionRanges();
    return Code;
}

namespace {

// The page's shape list and where each of its shapes stood.
struct TSavedShapePositions {
    std::vector<TShape*> List;
    std::vector<TRect> Rects;
};

TSavedShapePositions SaveShapePositions(const TPage& Page) {
    TSavedShapePositions Saved{Page.Shapes, {}};
    Saved.Rects.reserve(Saved.List.size());
    for (const TShape* S : Saved.List) Saved.Rects.push_back(S->PageRect);
    return Saved;
}

void RestoreStateKeepingShapes(TPage& Page) {
    // The flag is set for this single restore and cleared at once, so that later restores treat
    // shapes as usual again.
    Page.Flags |= bfKeepShapes;
    Page.RestoreState();
    Page.Flags &= ~uint32_t(bfKeepShapes);
}

// The binary search of column balancing: the lowest band height below Full at
// which the band's section still ends on the page. Every trial restores the page.
// With Saved, a trial that places a shape (restart) is repeated at the same height
// with the shape kept, and the shapes of the best trial so far are remembered.
int32_t BalancedBandHeight(TPage& Page, int32_t Full, TSavedShapePositions* Saved) {
    // Expects a page already restored to its pushed state and leaves it so. If the section fits
    // from 60 up and Full is 100, the trials run 50 no, 75 yes, 63 yes, 57 no, 60 yes, 59 no, and
    // 60 is returned. If no trial succeeds the result is Full.
    TPaginationState& Run = PaginationState();
    Run.Balancing = true;
    int32_t H = Full, Low = 1;
    for (int Trials = 0, Restarts = 0; H > Low && Trials < 64;) {
        const int32_t Mid = (Low + H) / 2;
        if (Mid <= 0 || Mid == H) break;
        const int Trial = FillSectionBand(Page, Mid);
        // A repeat does not count as a trial and leaves Low and H alone, so Mid stays the same.
        // After 256 repeats, or without Saved, a restart counts as a height that failed.
        if (Trial == bcRestart && Saved && Restarts < 256) {
            ++Restarts;
            RestoreStateKeepingShapes(Page);
            continue;
        }
        ++Trials;
        if (Trial == bcNextSection) {
            // Must come before the restore at the end of the pass, which puts the page's shapes
            // back.
            if (Saved) *Saved = SaveShapePositions(Page);
            H = Mid;
        } else {
            Low = Mid + 1;
        }
        Page.RestoreState();
    }
    Run.Balancing = false;
    return H;
}

// Shapes that follow the band's text: anchored after what the page held before
// the band, within the section, and placed relative to a column, a character, a
// paragraph or a line. Balancing moves their text, so each trial places them anew.
bool ShapeFollowsBalancedText(const TShape& S, const TDocPos& After, const TSection& Section) {
    if (!S.AnchorPar || S.StoryKind == stHeadersFooters) return false;
    TDocPos Anchor;
    MakePos(S.AnchorPar->Index, S.AnchorOffset, Anchor);
    // Anchors before the band's text or beyond the section don't move during the trials, so their
    // shapes stay on the page as obstacles.
    if (ComparePos(Anchor, After) < 0 || S.AnchorPar->Index > Section.LastPar) return false;
    const TShapeGeometry G = GeometryOf(S);
    return G.PosRelH == 2 || G.PosRelH == 3 || G.PosRelV == 2 || G.PosRelV == 3;
}

// Column balancing on a page with floating shapes: the shapes that move with the
// band's text are taken off the page for the trials; afterwards the shapes of the
// best trial stand where that trial put them and the band is filled for real
// around them.
int FillBalancedAroundShapes(TDoc& Doc, TPage& Page, const TSection& Section, int32_t Full) {
    RestoreStateKeepingShapes(Page);
    // Saved now so that a search in which no trial succeeds still has a full list of shapes and
    // positions to put back.
    TSavedShapePositions Saved = SaveShapePositions(Page);
    TDocPos After{};
    const TLastPlaced Last = FindLastPlacedLine(Doc);
    // The band's text has been undone, so this is the end of what the page and those before it
    // already held; with nothing placed yet, After keeps its initial value.
    if (Last.Line) MakePos(Last.Par, LastPlacedEndsPar(Last) ? Doc.ParLength(Last.Par) : Last.Line->EndOffset(), After);
    std::erase_if(Page.Shapes, [&](const TShape* S) { return ShapeFollowsBalancedText(*S, After, Section); });
    // A second snapshot, taken without the moving shapes, so that each trial's restore returns to
    // a page free of them.
    Page.PushState();
    const int32_t H = BalancedBandHeight(Page, Full, &Saved);
    // Positions and list are put back before the last fill, so its text is laid out around the
    // shapes from the start.
    for (size_t I = 0; I < Saved.List.size(); ++I) Saved.List[I]->PageRect = Saved.Rects[I];
    Page.Shapes = Saved.List;
    const int Code = FillSectionBand(Page, H);
    Page.DropState();
    return Code;
}

} // namespace

// Fills the next band and finishes it: balances the columns, stretches them to the band's height
// and puts the notes in place. The page's state is pushed on entry and dropped on exit. A band
// without any line is undone, though the result code is still returned.
int FillBandBalanced(TPage& Page) {
    TDoc& Doc = *Page.Doc;
    TPaginationState& Run = PaginationState();
    Page.PushState();
    int Code = FillSectionBand(Page, UnlimitedHeight);
    TBox* Band = LastSectionBand(Page);
    const bool Print = Doc.ViewMode == 0;
    const TSection* Section = Run.BandSection;
    if (Code == bcNextSection && Band && Print && Section && Section->SectFormat.ColumnCount > 1) {
        // Balance the columns: the lowest band height at which the section still
        // ends on the page. Each trial restores the page instead of rebuilding it.
        const int32_t Full = Band->Height();
        if (Page.Shapes.empty()) {
            // The unlimited fill is undone before the search, whose trials must start where it
            // started. The search runs first, as an argument, and the outer call then fills the
            // band for good at the height found.
            Page.RestoreState();
            Code = FillSectionBand(Page, BalancedBandHeight(Page, Full, nullptr));
        } else {
            Code = FillBalancedAroundShapes(Doc, Page, *Section, Full);
        }
        // The restores have undone the first band, so the old pointer must not be used any more.
        Band = LastSectionBand(Page);
    }
    if (Code != bcRestart && Band) {
        if (!Band->FirstLine(0)) {
            Page.RestoreState();
        } else {
            if (Code == bcPageDone && Print) {
                // On a finished page the last band takes the height left over, so that notes can
                // stand at the bottom of the page and not just below the text.
                int32_t Used = Page.Insets.Top + Page.Insets.Bottom;
                for (const TBox* C : Page.Children) Used += C->Height();
                int32_t Granted = 0;
                if (Used < Page.Height()) Page.GrowChild(Band, Page.Height(), true, Granted);
            }
            // Holds the band at its present height while its columns are stretched to match; the
            // limit is lifted again after the loop.
            Band->MaxHeight = Band->Height();
            const int32_t FootnotePlacement = [&] {
                // The band's first main-text line decides the placement; a band with notes only
                // falls back to the document's first section.
                const TLine* L = Band->FirstLine(StoryBit(stMain));
                TSection* S = L && L->Par ? Doc.SectionOfPar(L->Par->Index) : Doc.Sections.front().get();
                return S->FootnoteSettings.Placement;
            }();
            for (TBox* Column : Band->Children) {
                int32_t Granted = 0;
                if (Column->Height() < Band->Height()) Band->GrowChild(Column, Band->Height() - Column->Height(), true, Granted);
                if (Print) {
                    TBox* Foot = nullptr;
                    TBox* End = nullptr;
                    for (TBox* C : Column->Children) {
                        if (C->Story == stFootnotes) Foot = C;
                        if (C->Story == stEndnotes) End = C;
                    }
                    auto MoveToEnd = [Column](TBox* B) {
                        if (!B) return;
                        Column->Children.erase(std::find(Column->Children.begin(), Column->Children.end(), B));
                        Column->Children.push_back(B);
                    };
                    // Placement 1 puts endnotes, then footnotes, at the bottom by stretching the
                    // box above them. In a column of 10000 without insets, with 6000 of text and
                    // 1500 of footnotes, Room is 2500: the text box ends at 8500 and the notes
                    // fill the rest.
                    if (FootnotePlacement == 1) {
                        MoveToEnd(End);
                        MoveToEnd(Foot);
                        const size_t Notes = (Foot ? 1 : 0) + (End ? 1 : 0);
                        // Needs a box above the notes to stretch; a column of notes alone has
                        // none.
                        if (Notes && Column->Children.size() > Notes) {
                            TBox* Above = Column->Children[Column->Children.size() - Notes - 1];
                            int32_t Content = 0;
                            for (const TBox* C : Column->Children) Content += C->Height();
                            const int32_t Room = Column->Height() - Column->Insets.Top - Column->Insets.Bottom - Content;
                            if (Room > 0) Above->Rect.Bottom += Room;
                        }
                    } else {
                        // Other placements leave the notes right below the text, footnotes before
                        // endnotes.
                        MoveToEnd(Foot);
                        MoveToEnd(End);
                    }
                    // A column holding nothing but footnotes has no text to push them down, so it
                    // is stacked from the bottom.
                    if (Column->Children.size() == 1 && Column->Children.front() == Foot) Column->StackBottomUp(false);
                    else Column->StackTopDown();
                }
                for (TBox* Story : Column->Children) Story->StackTopDown();
            }
            Band->MaxHeight = UnlimitedHeight;
            if (Band->Children.size() > 1 && Doc.SectionOfPar(Band->FirstLine(0)->Par->Index)->SectFormat.LineBetween) {
                // The line reaches down to the deepest column's content without its slack: columns
                // ending at 5048 with slack 48 and at 4300 with none give 5000. The cap keeps the
                // value within the 16-bit field.
                int32_t Separator = 0;
                for (const TBox* Column : Band->Children)
                    if (!Column->Children.empty())
                        Separator = std::max(Separator, Column->Children.back()->Rect.Bottom - Column->BottomSlack);
                Band->SeparatorHeight = int16_t(std::min(Separator, 32767));
            }
        }
    }
    Page.DropState();
    return Code;
}

} // namespace qv
