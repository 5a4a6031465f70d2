// Pagination: the page list built page by page, lazily and incrementally. A run
// drops the pages from its first page on and builds pages until the layout is
// complete or the page asked for exists; after an edit the run starts at the page
// before the first changed paragraph, and a paragraph whose lines keep their
// heights keeps every page.
#include "layout/Pagination.h"

#include "document/Doc.h"
#include "document/Fields.h"
#include "document/Line.h"
#include "document/Par.h"
#include "document/PostEdit.h"
#include "document/Sections.h"
#include "document/Shape.h"
#include "foundation/Options.h"
#include "layout/LineLayout.h"
#include "layout/ShapeGeometry.h"
#include "layout/ViewGeometry.h"

#include <algorithm>
#include <memory>

namespace qv {

TPaginationState& PaginationState() {
    static TPaginationState State;
    return State;
}

// About the first forty pages of prose: what the window shows first. A page
// further on measures its lines again when it is shown.
int64_t LinesKeepingXPos = 2000;

namespace {
// Tables and headers are laid out again where they are shown; the main text's and
// the notes' lines stay on their page.
void ReleaseXPosOfBox(TBox& Box) {
    if (Box.Kind == bkCellBox || Box.Kind == bkTableBox || Box.Story == stHeadersFooters) return;
    if (Box.Lines)
        for (TLine* L : *Box.Lines)
            if (L) L->ReleaseXPos();
    for (TBox* C : Box.Children)
        if (C) ReleaseXPosOfBox(*C);
}
} // namespace

TPage* PageAt(const TDoc& Doc, int32_t Index) {
    return Index >= 0 && Index < int32_t(Doc.PageList.size()) ? Doc.PageList[size_t(Index)] : nullptr;
}

// ---------------------------------------------------------------------------
// Queries of the placed content

namespace {

TLine* LastMainLineOf(TBox& B, TBox*& StoryBox) {
    for (size_t I = B.Children.size(); I-- > 0;) {
        TBox* C = B.Children[I];
        if (C->HasFlag(bfStoryBox) && C->Story == stMain) {
            if (TLine* L = C->LastLine(StoryBit(stMain))) {
                StoryBox = C;
                return L;
            }
            continue;
        }
        if (C->HasFlag(bfSectionBand) || C->HasFlag(bfColumn))
            if (TLine* L = LastMainLineOf(*C, StoryBox)) return L;
    }
    return nullptr;
}

} // namespace

TLastPlaced FindLastPlacedLine(TDoc& Doc) {
    TLastPlaced Out;
    for (size_t I = Doc.PageList.size(); I-- > 0;) {
        if (TLine* L = LastMainLineOf(*Doc.PageList[I], Out.StoryBox)) {
            Out.Line = L;
            Out.Par = L->Par ? L->Par->Index : 0;
            break;
        }
    }
    if (Out.Line && LastPlacedEndsPar(Out) && !Doc.CollapsedRanges.empty()) {
        int32_t First = -1, Last = -1;
        Doc.FindCollapsedRange(Out.Par + 1, First, Last);
        if (First >= 0 && Last > Out.Par) Out.Par = Last;
    }
    return Out;
}

bool LastPlacedEndsPar(const TLastPlaced& Last) {
    return Last.Line && Last.Line->Par && Last.Line->EndOffset() >= Last.Line->Par->Length();
}

bool IsParPlacedToEnd(TDoc& Doc, int32_t Par) {
    const int32_t Visible = Doc.VisibleParAtOrBefore(Par);
    const TPar* P = Doc.Par(Visible);
    if (!P) return false;
    // A paragraph without any text (a story's last, read without its mark) has no
    // line: box layout passes over it, so it is placed with what stands before it.
    if (P->Length() == 0) {
        const int32_t First = Doc.FirstParOfStory(Doc.StoryOfPar(Visible));
        return Visible > First ? IsParPlacedToEnd(Doc, Visible - 1) : !Doc.PageList.empty();
    }
    if (P->Lines.empty()) return false;
    const TLine* L = P->Lines.back();
    return L->Box && L->EndOffset() >= P->Length();
}

bool IsMainTextPlaced(TDoc& Doc) {
    const int32_t Last = Doc.LastParOfStory(stMain);
    if (!IsParPlacedToEnd(Doc, Last)) return false;
    if (Doc.IsTablePar(Last)) {
        // A row's end mark is placed with the row's first piece: a table that ends
        // the text is done only when every cell of its last row is.
        TDocRange Row;
        Doc.GetRowRange(Last, Row);
        for (int32_t P = Row.Start.Par; P < Last; ++P)
            if (!IsParPlacedToEnd(Doc, P)) return false;
    }
    return true;
}

bool IsLayoutComplete(TDoc& Doc) {
    if (!IsMainTextPlaced(Doc)) return false;
    const TPage* LastPage = Doc.PageList.empty() ? nullptr : Doc.PageList.back();
    return !LastPage || (IsFragmentEmpty(LastPage->FootnoteCarry) && IsFragmentEmpty(LastPage->EndnoteCarry));
}

// ---------------------------------------------------------------------------
// Headers and footers

namespace {

// The header or footer shows this page's values of its page-dependent fields;
// that update must not mark the document for pagination again.
void RefreshHeaderFooterForPage(TDoc& Doc, TField& Field, int32_t PageIndex, TDocRange& Range) {
    TStateSwitchGuard NoMarking(Doc, dsLayoutMarkingSuspended, true);
    Doc.UpdateFieldsForPage(Field, PageIndex, Range);
}

void RestoreKeepingShapes(TPage& Page) {
    Page.Flags |= bfKeepShapes;
    Page.RestoreState();
    Page.Flags &= ~uint32_t(bfKeepShapes);
}

// Box layout of a header or footer's range into its box. With floating shapes the
// layout is repeated, keeping the shapes placed, while it asks for a restart; the
// page's other shapes stay apart meanwhile and come first in its list afterwards.
void FillHeaderFooterBox(TBox& Box, const TDocRange& Range) {
    TPage* Page = Box.Page;
    if (!Page || !Box.Doc->HasAnchoredShapes()) {
        TDocRange Rest = Range;
        LayoutRange(Box, Rest);
        return;
    }
    std::vector<TShape*> Aside = std::move(Page->Shapes);
    Page->Shapes.clear();
    Page->PushState();
    for (int Guard = 0; Guard < 256; ++Guard) {
        TDocRange Rest = Range;
        if (!(LayoutRange(Box, Rest) & lrRestart)) break;
        RestoreKeepingShapes(*Page);
    }
    Page->DropState();
    Aside.insert(Aside.end(), Page->Shapes.begin(), Page->Shapes.end());
    Page->Shapes = std::move(Aside);
}

// A header's lines stack from its top, a footer's from its bottom (with the shapes
// anchored in it).
void StackHeaderFooterBox(TBox& Box) {
    if (Box.HasFlag(bfFooter)) Box.StackBottomUp(true);
    else Box.StackTopDown();
}

void MeasureHeaderFooter(TDoc& Doc, TPage& Page, TSection* Section, int Slot) {
    TField* Field = Section ? Section->HeaderFooters[size_t(Slot)] : nullptr;
    while (!Field && Section && Section != Doc.Sections.front().get() && Section->FirstPar > 0) {
        Section = Doc.PageSectionOfPar(Section->FirstPar - 1);
        Field = Section->HeaderFooters[size_t(Slot)];
    }
    if (!Field) return;
    TDocRange Range;
    Doc.GetFieldRange(*Field, Range);
    if (!Doc.Par(Range.Start.Par) || Doc.StoryOfPar(Range.Start.Par) != stHeadersFooters) return;
    RefreshHeaderFooterForPage(Doc, *Field, Page.Index, Range);
    const TPageParams& Params = Page.Section->PageParams;
    const bool Footer = Slot == hfEvenFooter || Slot == hfFooter || Slot == hfFirstFooter;
    TBox* Box = CreateBox(bkBox, &Page);
    Box->Flags = bfStoryBox | (Footer ? uint32_t(bfFooter) : 0u);
    Box->Story = stHeadersFooters;
    SideMarginsOfPage(Params, Page.Index, Box->Insets.Left, Box->Insets.Right);
    const int32_t H = Page.Height();
    Box->MaxHeight = std::max(0, (H - Params.HeaderDistance - Params.FooterDistance) / 3);
    const int32_t Top = Footer ? H - Params.BottomMargin : Params.HeaderDistance;
    Box->Rect = TRect{0, Top, Page.Width(), Top};
    Page.Children.push_back(Box);
    FillHeaderFooterBox(*Box, Range);
    if (!Footer) {
        Box->Rect.Bottom = std::max(Box->Rect.Bottom, Params.TopMargin);
        StackHeaderFooterBox(*Box);
        Page.HeaderField = Field;
        Page.HeaderBox = Box;
        Page.Insets.Top = Params.HeaderDistance;
    } else {
        Box->Rect.Bottom = std::max(Box->Rect.Bottom, H - Params.FooterDistance);
        StackHeaderFooterBox(*Box);
        const int32_t Over = Box->Rect.Bottom - (H - Params.FooterDistance);
        if (Over > 0) {
            Box->Rect.Top -= Over;
            Box->Rect.Bottom -= Over;
        }
        Page.FooterField = Field;
        Page.FooterBox = Box;
        Page.Insets.Bottom = Params.FooterDistance;
    }
    // Only the size is kept: one header paragraph holds one set of lines and shows
    // on many pages, so its text is laid out again where it is painted or edited.
    Box->MaxHeight = Box->Height();
    Box->ReleaseChildren();
}

void MeasureHeadersAndFooters(TDoc& Doc, TPage& Page) {
    const TLastPlaced Last = FindLastPlacedLine(Doc);
    const int32_t Next = Last.Line ? (LastPlacedEndsPar(Last) ? Last.Par + 1 : Last.Par) : 0;
    TSection* Section = Doc.PageSectionOfPar(std::min(Next, Doc.LastParOfStory(stMain)));
    if (!Section) return;
    const TPageParams& Params = Section->PageParams;
    int HeaderSlot = hfHeader, FooterSlot = hfFooter;
    const TPar* First = Doc.Par(Section->FirstPar);
    const bool FirstPlaced = First && !First->Lines.empty() && First->Lines.front()->Box;
    if (Params.TitlePage && !FirstPlaced) {
        HeaderSlot = hfFirstHeader;
        FooterSlot = hfFirstFooter;
    } else if (Params.FacingPages) {
        HeaderSlot = int(Doc.PageList.size()) & 1;   // even page numbers use the even slots
        FooterSlot = HeaderSlot | 2;
    }
    MeasureHeaderFooter(Doc, Page, Section, HeaderSlot);
    MeasureHeaderFooter(Doc, Page, Section, FooterSlot);
    // One header shape shows on every page of the header: each page keeps where
    // its copy stands, in the order of the sorted shape list.
    if (!Page.Shapes.empty()) {
        Page.ShapesToPageCoordinates();
        std::stable_sort(Page.Shapes.begin(), Page.Shapes.end(),
                         [](const TShape* A, const TShape* B) { return CompareShapesForDrawing(A, B) < 0; });
        Page.HeaderFooterShapeRects.clear();
        for (const TShape* S : Page.Shapes) Page.HeaderFooterShapeRects.push_back(S->PageRect);
    }
}

// Fills a page with section bands while floating shapes are placed on it: a shape
// placed by the text restarts the page around it (keeping it); a shape whose
// anchor then moves off the page is deferred, and the page ends before its anchor.
void FillPageWithShapes(TDoc& Doc, TPage& Page, TPaginationState& Run) {
    Page.DeferredShapes.clear();
    Page.PushState();
    for (int Round = 0; Round < 256; ++Round) {
        TShape* Remembered = nullptr;
        int Code = bcNextSection;
        for (int Guard = 0; Code != bcPageDone && Guard < 10000; ++Guard) {
            Code = FillBandBalanced(Page);
            if (Code != bcRestart) continue;
            if (Remembered && (Remembered->AnchorOffset > 0 || (Remembered->AnchorPar && Remembered->AnchorPar->Index > 0)) &&
                !ShapeIsLaidOut(*Remembered))
                Page.DeferredShapes.push_back(Remembered);
            Remembered = Page.Shapes.empty() ? nullptr : Page.Shapes.back();
            RestoreKeepingShapes(Page);
            Code = bcNextSection;
        }
        if (!Remembered || ShapeIsLaidOut(*Remembered) || !Remembered->AnchorPar) break;
        // The shape's anchor went to the next page: this page ends before it.
        const TPar& Anchor = *Remembered->AnchorPar;
        if (Remembered->AnchorOffset > 0 && Remembered->AnchorOffset < Anchor.Length() - 1)
            MakePos(Anchor.Index, Remembered->AnchorOffset, Run.ContentLimit);
        else if (Anchor.Index > 0)
            MakePos(Anchor.Index - 1, Doc.ParLength(Anchor.Index - 1), Run.ContentLimit);
        else
            break;
        Page.DeferredShapes.push_back(Remembered);
        RestoreKeepingShapes(Page);
        std::erase_if(Page.Shapes, [](const TShape* S) { return S->StoryKind != stHeadersFooters && !ShapeIsLaidOut(*S); });
    }
    Page.DropState();
    // Once placed, a dragged shape stands where its stored position puts it.
    if (!(LayoutOptions & loKeepShapeDragRects))
        for (TShape* S : Page.Shapes) S->DragRect = TRect{};
    Page.DeferredShapes.clear();
}

} // namespace

void TPage::LayoutHeaderFooter(TField* Field) {
    // Only the box of Field is laid out again: the page's other box may hold the
    // live lines of the header or footer being edited, which painting this one
    // must leave alone.
    if (!Doc || !Field) return;
    TBox* Box = Field == HeaderField ? HeaderBox : Field == FooterField ? FooterBox : nullptr;
    if (!Box) return;
    TDocRange Range;
    Doc->GetFieldRange(*Field, Range);
    if (!Doc->Par(Range.Start.Par) || Doc->StoryOfPar(Range.Start.Par) != stHeadersFooters) return;
    RefreshHeaderFooterForPage(*Doc, *Field, Index, Range);
    // The lines of an earlier layout of this box go first: the paragraphs are
    // placed again from the top (their lines may meanwhile sit on another page).
    Box->ReleaseChildren();
    FillHeaderFooterBox(*Box, Range);
    StackHeaderFooterBox(*Box);
    Box->UpdatePixelRects();
}

// ---------------------------------------------------------------------------
// The header or footer being edited on its page

namespace {

TPage* PgPageAt(TDoc& Doc, int32_t PageIndex) {
    return PageIndex >= 0 && PageIndex < Doc.PageCount() ? Doc.PageList[size_t(PageIndex)] : nullptr;
}

} // namespace

bool TDoc::PageStoryBox(int32_t PageIndex, bool Footer, TRect& Out) {
    Out = TRect{};
    const TPage* Page = PgPageAt(*this, PageIndex);
    const TBox* Box = Page ? (Footer ? Page->FooterBox : Page->HeaderBox) : nullptr;
    if (!Box) return false;
    // The box's pixels are the page's; the page's are the view's.
    const TRect& P = Page->PixelRect;
    Out = TRect{P.Left + Box->PixelRect.Left, P.Top + Box->PixelRect.Top, P.Left + Box->PixelRect.Right,
                P.Top + Box->PixelRect.Bottom};
    return true;
}

void TDoc::MarkEditedHeaderFooter(int32_t PageIndex, TField* StoryField) {
    // The page's box holds the story's live lines for as long as it is edited
    // there: painting, the caret and the mouse work with them.
    TPage* Page = PgPageAt(*this, PageIndex);
    if (!Page || !StoryField || (Page->HeaderField != StoryField && Page->FooterField != StoryField)) return;
    Page->LayoutHeaderFooter(StoryField);
}

void TDoc::ClearEditedHeaderFooter(int32_t PageIndex) {
    if (TPage* Page = PgPageAt(*this, PageIndex)) Page->ReleaseEditedHeaderFooter();
}

void TDoc::MoveCaretToPageStories(int32_t PageIndex) {
    const TPage* Page = PgPageAt(*this, PageIndex);
    if (!Page) return;
    const TLine* L = Page->FirstLine(StoryBit(stMain) | StoryBit(stFootnotes) | StoryBit(stEndnotes));
    if (L && L->Par) MoveCaretTo(L->Par->Index, L->StartOffset, 0, 0x7FFFFFFF);
}

// ---------------------------------------------------------------------------
// Pages

void TDoc::FreePages() {
    for (TPage* P : PageList) ReleaseBox(P);
    PageList.clear();
    SetSwitch(dsPaginationComplete, false);
}

void TDoc::ResetLayout() { FreePages(); }

int32_t TDoc::PageCount() const { return int32_t(PageList.size()); }

int32_t TDoc::PageOfLine(const TLine* Line) const {
    if (!Line || !Line->Box) return UnsetInt32;
    const TBox* B = Line->Box;
    const TPage* P = B->Page ? B->Page : (B->Kind == bkPage ? static_cast<const TPage*>(B) : nullptr);
    if (!P || P->Index < 0 || P->Index >= PageCount() || PageList[size_t(P->Index)] != P) return UnsetInt32;
    return P->Index;
}

void TDoc::Paginate(int32_t FirstPage, int32_t LastPage) {
    TPaginationState& Run = PaginationState();
    const TPaginationState Saved = Run;
    // Headers are measured like any other while the edited one is laid out apart:
    // its paragraphs keep the lines the editing works with, and get them back after
    // the run (unless the post-edit update paginates, which lays them out anew).
    TField* Edited = EditedHeaderFooter;
    std::vector<std::pair<TPar*, std::unique_ptr<TParLayoutSnapshot>>> Snapshots;
    if (Edited && !Switch(dsPostEditPaginating)) {
        TDocRange Range;
        GetFieldRange(*Edited, Range);
        for (int32_t I = Range.Start.Par; I <= Range.End.Par; ++I)
            if (TPar* P = Par(I)) {
                Snapshots.emplace_back(P, std::make_unique<TParLayoutSnapshot>());
                P->SaveLayoutSnapshot(*Snapshots.back().second);
            }
    }
    EditedHeaderFooter = nullptr;
    auto PutEditedBack = [&] {
        for (auto& [P, Snapshot] : Snapshots) P->RestoreLayoutSnapshot(*Snapshot);
        EditedHeaderFooter = Edited;
    };
    FirstPage = std::clamp(FirstPage, 0, PageCount());
    // The next page starts with the notes the page before carries, named by
    // paragraph index. An edit past the laid-out pages marks none of them for
    // layout, yet paragraphs it adds or removes there move the note stories: a
    // carry taken before it names other paragraphs (main text in the footnote
    // area, a note's rest lost), and the run starts at a page whose carry in is
    // sound.
    auto CarryStale = [this](int32_t Index) {
        const TPage& P = *PageList[size_t(Index)];
        if (IsFragmentEmpty(P.FootnoteCarry) && IsFragmentEmpty(P.EndnoteCarry)) return false;
        return P.CarryMainPars != StoryParCounts[stMain] || P.CarryFootnotePars != StoryParCounts[stFootnotes];
    };
    while (FirstPage > 0 && CarryStale(FirstPage - 1)) --FirstPage;
    ForgetPagePixels(*this, FirstPage);
    for (size_t I = size_t(FirstPage); I < PageList.size(); ++I) ReleaseBox(PageList[I]);
    PageList.resize(size_t(FirstPage));
    SetSwitch(dsPaginationComplete, false);
    UpdateSectionRanges();
    int32_t EmptyPages = 0;
    // Every page holds at least one character of some story (or is one of the
    // blank pages a section start may force): more pages than that means the
    // layout places the same content again and again, and it stops there.
    // Every paragraph counts at least one: the characters are summed only once
    // the pages reach that floor (a run of one page on a long document paid a walk
    // over every paragraph for a limit it was far below).
    const int64_t PageLimitBase = 16 + 2 * int64_t(Sections.size());
    int64_t PageLimit = PageLimitBase + int64_t(Pars.size());
    bool PageLimitExact = false;
    try {
        for (;;) {
            if (IsLayoutComplete(*this)) {
                SetSwitch(dsPaginationComplete, true);
                PageCountStale = false;
                if (ViewMode == 0) StoredPageCount = PageCount();
                break;
            }
            if (LastPage < PageCount()) break;
            if (PageCount() >= PageLimit && !PageLimitExact) {
                PageLimit = PageLimitBase;
                for (const auto& P : Pars) PageLimit += std::max(1, P->Length());
                PageLimitExact = true;
            }
            if (PageCount() >= PageLimit) {
                SetSwitch(dsPaginationComplete, true);
                break;
            }
            TPage* Page = CreatePage(this);
            Page->Index = PageCount();
            if (!PageList.empty()) {
                const TPage& Previous = *PageList.back();
                if (Previous.FootnoteCarry) Page->FootnoteCarry = CloneFragment(*Previous.FootnoteCarry);
                if (Previous.EndnoteCarry) Page->EndnoteCarry = CloneFragment(*Previous.EndnoteCarry);
                Page->NextFootnote = Previous.NextFootnote;
                Page->NextEndnote = Previous.NextEndnote;
            }
            PageList.push_back(Page);
            const TLastPlaced Last = FindLastPlacedLine(*this);
            int32_t ParIndex = Last.Line ? Last.Par : 0;
            const bool CarriesEmpty = IsFragmentEmpty(Page->FootnoteCarry) && IsFragmentEmpty(Page->EndnoteCarry);
            if (Last.Line && Par(Last.Par) && Par(Last.Par)->SectionBreak() && LastPlacedEndsPar(Last) && CarriesEmpty) ++ParIndex;
            Page->Section = PageSectionOfPar(std::min(ParIndex, LastParOfStory(stMain)));
            const TPageParams& Params = Page->Section->PageParams;
            if (ViewMode == 0) {
                Page->Rect = TRect{0, 0, Params.PageWidth, Params.PageHeight};
                Page->Insets.Top = Params.TopMargin;
                Page->Insets.Bottom = Params.BottomMargin;
                if (!Switch(4)) MeasureHeadersAndFooters(*this, *Page);
            } else {
                // The draft views: one long strip of the draft text width with the
                // draft margin on both sides.
                TDraftSizes Draft;
                GetDraftSizes(*this, Draft);
                Page->Rect = TRect{0, 0, 2 * Draft.Margin + Draft.TextWidth, 126720};
            }
            Run.ContentLimit = GetMainTextRange().End;
            // Sections follow one another on the page while each answers "next".
            // Without floating shapes nothing changes between tries, so a restart
            // ends the page.
            if (HasAnchoredShapes()) {
                FillPageWithShapes(*this, *Page, Run);
            } else {
                int Code = bcNextSection;
                for (int Guard = 0; Code == bcNextSection && Guard < 10000; ++Guard) Code = FillBandBalanced(*Page);
            }
            Page->ShapesToPageCoordinates();
            Page->CarryMainPars = StoryParCounts[stMain];
            Page->CarryFootnotePars = StoryParCounts[stFootnotes];
            bool OnlyHeaders = !Page->Children.empty() && Page->Children.size() <= 2;
            for (const TBox* C : Page->Children)
                if (C->Story != stHeadersFooters) OnlyHeaders = false;
            // A blank page (forced by an odd or even section start) shows no
            // header or footer. Only a page after placed text can be one: the first
            // page of a document whose text is empty keeps its header and footer.
            if (OnlyHeaders && Last.Line) {
                Page->ReleaseChildren();
                Page->HeaderField = Page->FooterField = nullptr;
                Page->HeaderBox = Page->FooterBox = nullptr;
            }
            if (int64_t(Page->Index) * std::max(1, Page->CountLines(0)) >= LinesKeepingXPos) ReleaseXPosOfBox(*Page);
            const TLastPlaced After = FindLastPlacedLine(*this);
            const bool Progress = (After.Line && (!Last.Line || After.Line != Last.Line)) || Page->FirstLine(0);
            EmptyPages = Progress ? 0 : EmptyPages + 1;
            // At most one blank page in a row is legitimate (an odd or even start);
            // more means nothing can be placed any more.
            if (EmptyPages > 2) {
                SetSwitch(dsPaginationComplete, true);
                break;
            }
        }
    } catch (...) {
        Run = Saved;
        PutEditedBack();
        throw;
    }
    Run = Saved;
    PutEditedBack();
    if (Edited) SetSwitch(dsFieldIndexStale, true);
    // The page the header or footer is edited on was built again with an empty
    // box (only its size is measured): the box gets the live lines back.
    if (Edited && HeaderFooterEditPage >= FirstPage) MarkEditedHeaderFooter(HeaderFooterEditPage, Edited);
    // The pages before FirstPage are the ones this run did not touch.
    ArrangeDocPagesAfterPagination(*this, FirstPage);
    if (Switch(dsPaginationComplete)) {
        LastCompletePageCount = PageCount();
        PagesWereAdded = FirstPage < PageCount();
        // Headers and footers that show the page count were laid out with the
        // count known then; they are refreshed once the whole count is known.
        if (CachedPageCount != PageCount() && ViewMode == 0 && !PageRefreshRunning) NeedsPageRefresh = true;
    }
}

void TDoc::PaginateAll() {
    if (!Switch(dsPaginationComplete) || PageList.empty()) Paginate(PageCount(), 0x7FFFFFFF);
    if (NeedsPageRefresh && !PageRefreshRunning) UpdatePageDependentFields(false);
}

void TDoc::EnsureParLaidOut(int32_t ParIndex) {
    if (!Par(ParIndex)) return;
    int32_t Batch = 2;
    while (!IsParPlacedToEnd(*this, ParIndex) && !Switch(dsPaginationComplete)) {
        const int32_t Before = PageCount();
        Paginate(std::max(0, Before - 1), Before + Batch);
        if (PageCount() <= Before && Switch(dsPaginationComplete)) break;
        Batch = std::min(Batch * 2, 1 << 20);
    }
}

int32_t TDoc::PageOfPos(const TDocPos& Pos) {
    TPar* P = Par(Pos.Par);
    if (!P) return UnsetInt32;
    if (StoryOfPar(Pos.Par) == stHeadersFooters) {
        TDocPos Start;
        MakePos(Pos.Par, 0, Start);
        TField* Story = FindFieldAt(Start, nullptr, 255, fkStory);
        return Story ? FirstPageShowingStory(Story) : UnsetInt32;
    }
    if (!IsParPlacedToEnd(*this, Pos.Par)) EnsureParLaidOut(Pos.Par);
    if (P->Lines.empty()) return UnsetInt32;
    const int32_t Line = P->FindLine(std::clamp(Pos.Offset, 0, std::max(0, P->Length() - 1)), 0, false);
    return PageOfLine(P->Lines[size_t(std::clamp(Line, 0, P->LineCount() - 1))]);
}

bool TDoc::PageHasContinuedNotes(int32_t PageIndex) {
    const TPage* P = PageAt(*this, PageIndex);
    return P && (!IsFragmentEmpty(P->FootnoteCarry) || !IsFragmentEmpty(P->EndnoteCarry));
}

int32_t TDoc::FirstPageShowingStory(const TField* StoryField) {
    for (const TPage* P : PageList)
        if (P->HeaderField == StoryField || P->FooterField == StoryField) return P->Index;
    return UnsetInt32;
}

TSection* TDoc::PageSection(int32_t PageIndex) {
    const TPage* P = PageAt(*this, PageIndex);
    return P ? P->Section : nullptr;
}

TField* TDoc::PageHeaderField(int32_t PageIndex) {
    const TPage* P = PageAt(*this, PageIndex);
    return P ? P->HeaderField : nullptr;
}

TField* TDoc::PageFooterField(int32_t PageIndex) {
    const TPage* P = PageAt(*this, PageIndex);
    return P ? P->FooterField : nullptr;
}

void TDoc::CollectSectionPages(const std::vector<TSection*>& List) {
    for (TSection* S : List) {
        S->FirstPage = S->LastPage = -1;
        for (const TPage* P : PageList) {
            const TLine* First = P->FirstLine(StoryBit(stMain));
            const TLine* Last = P->LastLine(StoryBit(stMain));
            if (!First || !First->Par || !Last || !Last->Par) continue;
            if (Last->Par->Index < S->FirstPar || First->Par->Index > S->LastPar) continue;
            if (S->FirstPage < 0) S->FirstPage = P->Index;
            S->LastPage = P->Index;
        }
        S->SectionPageCount = S->FirstPage < 0 ? 0 : S->LastPage - S->FirstPage + 1;
    }
}

// ---------------------------------------------------------------------------
// One edited paragraph

namespace {

bool AllLinesSameWidth(const TPar& P) {
    if (P.Lines.empty()) return false;
    const int32_t Width = P.Lines.front()->RightLimit;
    for (const TLine* L : P.Lines)
        if (L->RightLimit != Width || L->HasFlag(lfSectionBreak) || L->HasFlag(lfContinuedRow) ||
            L->HasFlag(lfHiddenSectionBreak))
            return false;
    return true;
}

bool HoldsBreakCodes(const TPar& P) {
    for (int32_t I = 0; I < P.Length(); ++I) {
        const uint8_t C = P.CharAt(I);
        if (C == tcColumnBreak || C == tcLineBreak || C == tcPageBreak || C == 16) return true;
    }
    return false;
}

} // namespace

void TDoc::ShowSelectedShapes() {
    TRect Bounds{};
    bool Any = false;
    for (TShape* S : ShapeSelection) {
        if (!S || S->Deleted) continue;
        // Lays out eight pages at a time until the anchor is placed; a header's
        // lines are laid out only where it is shown, so its shapes are not chased.
        if (S->AnchorPar && StoryOfPar(S->AnchorPar->Index) != stHeadersFooters) S->AnchorLine();
        for (const TPage* Page : PageList) {
            if (std::find(Page->Shapes.begin(), Page->Shapes.end(), S) == Page->Shapes.end()) continue;
            TRect R = S->GetPixelRect();
            R = TRect{R.Left + Page->PixelRect.Left, R.Top + Page->PixelRect.Top, R.Right + Page->PixelRect.Left,
                      R.Bottom + Page->PixelRect.Top};
            Bounds = Any ? TRect{std::min(Bounds.Left, R.Left), std::min(Bounds.Top, R.Top), std::max(Bounds.Right, R.Right),
                                 std::max(Bounds.Bottom, R.Bottom)}
                         : R;
            Any = true;
            break;
        }
    }
    if (!Any) return;
    TPoint Origin;
    ScrollPosToShow(Bounds, 0, Origin);
    if (Origin != ScrollOrigin) SetScrollPos(Origin);
}

void TDoc::RelayoutPar(int32_t ParIndex) {
    TPar* P = Par(ParIndex);
    if (!P) return;
    auto DropLines = [P] {
        for (TLine* L : P->Lines) ReleaseLine(L);
        P->Lines.clear();
        P->Flags &= uint16_t(~(pflLinesValid | pflNormalized));
    };
    TPostActions& R = CurrentPostActions();
    // Laid out = placed on a page (an edit has just marked the lines stale).
    const bool Placed = !P->Lines.empty() && P->Lines.front()->Box;
    if (R.FirstPage != UnsetInt32 || !Placed) {
        MarkParForRelayout(ParIndex);
        DropLines();
        return;
    }
    const bool RepaintPending = !R.RepaintRangeIsWhole();
    MarkParForRelayout(ParIndex);
    P->Normalize();
    const bool FastPath = !(P->Flags & pflFlowsAround) && !HoldsBreakCodes(*P) && AllLinesSameWidth(*P) && !RepaintPending &&
                          P->Lines.front()->Box;
    if (!FastPath) {
        DropLines();
        return;
    }
    std::vector<TPaginatedLineInfo> Saved;
    Saved.reserve(P->Lines.size());
    for (const TLine* L : P->Lines) Saved.emplace_back(*L);
    std::vector<bool> OldFitPicture;
    for (const TLine* L : P->Lines) OldFitPicture.push_back(L->HasFlag(lfFitPicture));
    TBox* FirstBox = P->Lines.front()->Box;
    const int32_t Width = FirstBox->TextWidth(*P) - (ParAttr(*P, paRightIndent) < 0 && ViewMode != 0 ? 0 : ParAttr(*P, paRightIndent));
    // The old lines leave their boxes' slots; the new ones take them back below.
    for (TLine* L : P->Lines) DetachLineFromBox(*L);
    P->BuildLines(0, Width, nullptr);
    P->Flags |= pflLinesValid;
    bool Same = P->LineCount() == int32_t(Saved.size());
    for (size_t I = 0; Same && I < Saved.size(); ++I)
        Same = P->Lines[I]->Height == Saved[I].Height && !P->Lines[I]->HasFlag(lfFitPicture) && !OldFitPicture[I];
    if (!Same) {
        DropLines();
        return;
    }
    for (size_t I = 0; I < Saved.size(); ++I) {
        const TPaginatedLineInfo& Info = Saved[I];
        if (!Info.Box || !Info.Box->Lines) break;
        TLine& L = *P->Lines[I];
        Info.RestoreTo(L);
        if (Info.BoxIndex >= 0 && size_t(Info.BoxIndex) < Info.Box->Lines->size()) (*Info.Box->Lines)[size_t(Info.BoxIndex)] = &L;
        else L.Box = nullptr;
    }
    RangeFromOffsets(ParIndex, 0, ParIndex, P->Length(), R.RepaintRange);
    R.FirstPage = UnsetInt32;
}

// ---------------------------------------------------------------------------
// Dump

namespace {

void DumpPageBox(const TBox& B, int Depth, std::string& Out) {
    static const char* const Kinds[] = {"box", "cell", "table", "page"};
    Out.append(size_t(Depth) * 2, ' ');
    Out += Kinds[B.Kind & 3];
    auto Flag = [&](uint32_t F, const char* Name) {
        if (B.HasFlag(F)) Out += std::string(" ") + Name;
    };
    Flag(bfSectionBand, "band");
    Flag(bfColumn, "column");
    Flag(bfStoryBox, "story");
    Flag(bfLinesBox, "lines");
    Flag(bfFooter, "footer");
    Flag(bfTableStarts, "table-starts");
    Flag(bfTableEnds, "table-ends");
    Flag(bfRowEnd, "row-end");
    Flag(bfMergedAway, "merged-away");
    Flag(bfRepeatedHeader, "repeated-header");
    if (B.Story != NoStory) Out += " s" + std::to_string(B.Story);
    Out += " [" + std::to_string(B.Rect.Left) + "," + std::to_string(B.Rect.Top) + "," + std::to_string(B.Rect.Right) + "," +
           std::to_string(B.Rect.Bottom) + "]";
    if (B.Insets.Left || B.Insets.Top || B.Insets.Right || B.Insets.Bottom)
        Out += " in=" + std::to_string(B.Insets.Left) + "," + std::to_string(B.Insets.Top) + "," + std::to_string(B.Insets.Right) +
               "," + std::to_string(B.Insets.Bottom);
    Out += "\n";
    if (B.Lines)
        for (const TLine* L : *B.Lines) {
            Out.append(size_t(Depth) * 2 + 2, ' ');
            if (!L) {
                Out += "(empty)\n";
                continue;
            }
            Out += "line p" + std::to_string(L->Par ? L->Par->Index : -1) + ":" + std::to_string(L->StartOffset) + "+" +
                   std::to_string(L->Length) + " top=" + std::to_string(L->Top) + " h=" + std::to_string(L->Height);
            if (L->LineNumber()) Out += " n=" + std::to_string(L->LineNumber());
            Out += "\n";
        }
    for (const TBox* C : B.Children) DumpPageBox(*C, Depth + 1, Out);
}

} // namespace

std::string DumpPages(const TDoc& Doc) {
    std::string Out;
    for (const TPage* P : Doc.PageList) {
        Out += "page " + std::to_string(P->Index);
        if (P->HeaderField) Out += " header";
        if (P->FooterField) Out += " footer";
        if (P->HasFlag(bfRepeatedHeader)) Out += " repeated-header";
        Out += "\n";
        for (const TBox* C : P->Children) DumpPageBox(*C, 1, Out);
    }
    return Out;
}

} // namespace qv
