/*
 * Builds, recycles, measures and searches the tree of boxes that holds a laid-out page: page,
 * columns and story boxes, tables, cells, and the lines at the leaves. Boxes come from per-kind
 * free lists and go back to them through ReleaseBox, while lines are only pointed at and not
 * owned. Layout adds lines and asks for room with GrowChild, which passes the request up the
 * parents until some box has space. Trial placement brackets such work with PushState,
 * RestoreState and DropState on the page, and sealed boxes stay out of that bookkeeping. Rects are
 * relative to the parent, so UpdatePixelRects has to run after layout and before pixel queries
 * such as FindNearestBox.
 */
#include "layout/Box.h"
#include "layout/BoxPlace.h"

#include "document/Doc.h"
#include "document/Line.h"
#include "document/Par.h"
#include "document/Sections.h"
#include "document/Services.h"
#include "document/Shape.h"
#include "document/TableRow.h"
#include "foundation/InterfaceColors.h"
#include "foundation/Units.h"
#include "layout/LineLayout.h"
#include "layout/Pagination.h"
#include "layout/ShapeGeometry.h"
#include "layout/ViewGeometry.h"

#include <algorithm>
#include <array>
#include <climits>
#include <functional>

namespace qv {

// ---------------------------------------------------------------------------
// Free lists: layout makes and drops boxes at a high rate (every trial placement,
// balancing and backtracking step), so boxes are recycled per kind.

namespace {

// InitialSlots is the capacity reserved when the first box of a kind is released, so that the list
// does not regrow repeatedly under load.
struct TBoxPool {
    std::vector<TBox*> Free;
    size_t InitialSlots;
};

// Kinds is indexed directly by the TBoxKind value, so the order of these four entries must follow
// the enum. A new kind needs its own entry here as well as a case in CreateBox.
struct TBoxPools {
    std::array<TBoxPool, 4> Kinds{{{{}, 16384}, {{}, 4096}, {{}, 32}, {{}, 512}}};
    std::vector<TPageStateRecord*> States;
    ~TBoxPools() {
        for (TBoxPool& Pool : Kinds)
            for (TBox* B : Pool.Free) delete B;
        for (TPageStateRecord* R : States) delete R;
    }
};

// A function-local static is built on first use, so boxes may be created during static
// initialization of other units without depending on the order in which those run.
TBoxPools& AllBoxPools() {
    static TBoxPools Pools;
    return Pools;
}

std::array<TBoxPool, 4>& BoxPools() { return AllBoxPools().Kinds; }
std::vector<TPageStateRecord*>& StateRecordPool() { return AllBoxPools().States; }

// Shared by the constructor and by both reuse paths, so a recycled box starts with the same base
// values as a new one. Lines and Children are not touched here because ReleaseBox has already
// emptied them, and Kind stays because each free list holds one kind. A field added to TBox needs
// a reset here or it leaks from one use to the next.
void ResetBox(TBox& B, TBox* Parent, TDoc* Doc) {
    B.Parent = Parent;
    B.Page = nullptr;
    // A page has no parent and so keeps a null Page. A direct child of a page takes that page
    // itself, and deeper boxes copy the pointer from their parent, which must therefore be
    // attached first.
    if (Parent) B.Page = Parent->Page ? Parent->Page : (Parent->Kind == bkPage ? static_cast<TPage*>(Parent) : nullptr);
    B.Doc = Parent ? Parent->Doc : Doc;
    B.Flags = 0;
    B.Story = NoStory;
    B.Column = 255;
    B.Rect = TRect{};
    B.PixelRect = TRect{};
    B.Insets = TRect{};
    B.PixelInsets = TRect{};
    B.MaxHeight = UnlimitedHeight;
    B.BottomSlack = 0;
    B.Cursor = 0;
    B.SeparatorHeight = 0;
    B.Index = 0;
    B.HitDx = B.HitDy = 0;
}

// Without a document the zoom falls back to 100. Each edge is converted on its own rather than as
// origin plus size, so boxes that share an edge in twips and a parent also share it in pixels.
TRect BoxTwipsToPixels(const TRect& R, const TDoc* Doc) {
    const int32_t Zoom = Doc ? Doc->Zoom : 100;
    return TRect{TwipsToZoomedPixels(R.Left, Zoom), TwipsToZoomedPixels(R.Top, Zoom), TwipsToZoomedPixels(R.Right, Zoom),
                 TwipsToZoomedPixels(R.Bottom, Zoom)};
}

// A fixed row height from the row: > 0 at least, < 0 exactly, 0 automatic.
int32_t CellRowHeight(const TCellBox& Cell) { return Cell.Row ? Cell.Row->Format.Height : 0; }

// Drops the carried fragments, which the record owns as clones, then empties the vectors with
// clear, so a pooled record keeps their capacity for the next PushState. Above the heap limit the
// record is deleted instead of pooled.
void ReleaseStateRecord(TPageStateRecord* R) {
    ReleaseFragment(R->FootnoteCarry);
    ReleaseFragment(R->EndnoteCarry);
    R->FootnoteCarry = R->EndnoteCarry = nullptr;
    R->Entries.clear();
    R->Shapes.clear();
    if (PoolsAboveHeapLimit()) delete R;
    else StateRecordPool().push_back(R);
}

} // namespace

TBox::TBox(TBox* AParent, TDoc* ADoc) { ResetBox(*this, AParent, ADoc); }

// Children are owned and deleted along with the box, lines are not. A line's back pointer is
// cleared only if it still names this box, since the line may have been placed in another box
// meanwhile.
TBox::~TBox() {
    if (Lines)
        for (TLine* L : *Lines)
            if (L && L->Box == this) L->Box = nullptr;
    for (TBox* C : Children) delete C;
    Children.clear();
}

TPage::TPage(TDoc* ADoc) : TBox(nullptr, ADoc) { Kind = bkPage; }

TPage::~TPage() {
    ReleaseFragment(FootnoteCarry);
    ReleaseFragment(EndnoteCarry);
    for (TPageStateRecord* R : StateStack) ReleaseStateRecord(R);
    StateStack.clear();
}

// Gives up what the page holds beyond its child boxes, which ReleaseBox frees separately. The
// carry pointers have to be nulled after release, because a pooled page could otherwise release
// the same fragment a second time.
void TPage::ClearForReuse() {
    Shapes.clear();
    DeferredShapes.clear();
    HeaderFooterShapeRects.clear();
    TopTrim = 0;
    for (TPageStateRecord* R : StateStack) ReleaseStateRecord(R);
    StateStack.clear();
    ReleaseFragment(FootnoteCarry);
    ReleaseFragment(EndnoteCarry);
    FootnoteCarry = EndnoteCarry = nullptr;
}

// Sets the new box's parent pointer but does not add the box to the parent's Children. The caller
// has to do that, as GetStoryBox does, or nothing will own the box. For a page the parent serves
// only as the source of the document.
TBox* CreateBox(TBoxKind Kind, TBox* Parent, TDoc* Doc) {
    if (Kind == bkPage) return CreatePage(Parent ? Parent->Doc : Doc);
    TBoxPool& Pool = BoxPools()[Kind];
    if (!Pool.Free.empty()) {
        TBox* B = Pool.Free.back();
        Pool.Free.pop_back();
        ResetBox(*B, Parent, Doc);
        if (Kind == bkTableBox) {
            TTableBox* T = static_cast<TTableBox*>(B);
            T->HeaderRowCount = T->HeaderRowsHeight = T->LastHeaderPar = 0;
            T->SealedPrefix = 0;
        }
        if (Kind == bkCellBox) {
            // A reused cell box must not keep the row and cell of the document it
            // last served (that document may be gone).
            TCellBox* C = static_cast<TCellBox*>(B);
            C->Cell = nullptr;
            C->Row = nullptr;
            C->MergeRowId = 0;
            C->OriginPar = -1;
            C->CellRange = TDocRange{};
            C->RowRange = TDocRange{};
        }
        return B;
    }
    switch (Kind) {
    case bkCellBox: return new TCellBox(Parent, Doc);
    case bkTableBox: return new TTableBox(Parent, Doc);
    default: return new TBox(Parent, Doc);
    }
}

TPage* CreatePage(TDoc* Doc) {
    TBoxPool& Pool = BoxPools()[bkPage];
    if (!Pool.Free.empty()) {
        TPage* P = static_cast<TPage*>(Pool.Free.back());
        Pool.Free.pop_back();
        ResetBox(*P, nullptr, Doc);
        P->HeaderField = P->FooterField = nullptr;
        P->HeaderBox = P->FooterBox = nullptr;
        P->NextFootnote = P->NextEndnote = 0;
        P->Section = nullptr;
        return P;
    }
    return new TPage(Doc);
}

// Does not unlink the box from its parent, so the caller must remove it from Children before or
// after, as PruneBoxes and ReleaseChildren do. Null is accepted.
void ReleaseBox(TBox* Box) {
    if (!Box) return;
    if (PoolsAboveHeapLimit()) {
        delete Box;
        return;
    }
    // The line vector is cleared but kept, so a recycled box can take lines without a new
    // allocation. Back pointers go first, otherwise a line would later point into a box serving
    // another place.
    if (Box->Lines) {
        for (TLine* L : *Box->Lines)
            if (L && L->Box == Box) L->Box = nullptr;
        Box->Lines->clear();
    }
    Box->ReleaseChildren();
    if (Box->Kind == bkPage) {
        TPage* P = static_cast<TPage*>(Box);
        P->ClearForReuse();
        P->HeaderBox = P->FooterBox = nullptr;
    }
    TBoxPool& Pool = BoxPools()[Box->Kind];
    if (Pool.Free.capacity() == 0) Pool.Free.reserve(Pool.InitialSlots);
    Pool.Free.push_back(Box);
}

// Deletes only what is idle in the lists; boxes in use are unaffected and will refill the lists
// when released.
void FreeBoxPools() {
    for (TBoxPool& Pool : BoxPools()) {
        for (TBox* B : Pool.Free) delete B;
        Pool.Free.clear();
        Pool.Free.shrink_to_fit();
    }
    for (TPageStateRecord* R : StateRecordPool()) delete R;
    StateRecordPool().clear();
}

int32_t FreeBoxCount(TBoxKind Kind) { return int32_t(BoxPools()[Kind].Free.size()); }

// Leaves a null in the slot instead of erasing it, because the BoxIndex of every later line in the
// box would otherwise be off by one. Code that walks Lines must therefore skip nulls. The slot is
// cleared only if it really holds this line, which guards against a stale index.
void DetachLineFromBox(TLine& Line) {
    TBox* B = Line.Box;
    if (!B) return;
    if (B->Lines && Line.BoxIndex >= 0 && size_t(Line.BoxIndex) < B->Lines->size() &&
        (*B->Lines)[size_t(Line.BoxIndex)] == &Line)
        (*B->Lines)[size_t(Line.BoxIndex)] = nullptr;
    Line.Box = nullptr;
}

void TBox::AddLine(TLine* Line) {
    if (!Lines) Lines = std::make_unique<std::vector<TLine*>>();
    Line->Box = this;
    Line->BoxIndex = int32_t(Lines->size());
    Lines->push_back(Line);
}

void TBox::ReleaseChildren() {
    for (TBox* C : Children) ReleaseBox(C);
    Children.clear();
}

// ---------------------------------------------------------------------------
// Tree queries

TLine* TBox::FirstLine(TStorySet Set) const {
    if (Lines && !Lines->empty()) {
        if (!PassesStories(Set)) return nullptr;
        for (TLine* L : *Lines)
            if (L) return L;
        return nullptr;
    }
    for (const TBox* C : Children)
        if (TLine* L = C->FirstLine(Set)) return L;
    return nullptr;
}

TLine* TBox::LastLine(TStorySet Set) const {
    if (Lines && !Lines->empty()) {
        if (!PassesStories(Set)) return nullptr;
        for (size_t I = Lines->size(); I-- > 0;)
            if ((*Lines)[I]) return (*Lines)[I];
        return nullptr;
    }
    for (size_t I = Children.size(); I-- > 0;)
        if (TLine* L = Children[I]->LastLine(Set)) return L;
    return nullptr;
}

namespace {
// Unlike FirstLine, this visits the children even when the box has lines or its own story does not
// pass the filter, giving a box's own lines before those of its children.
void BoxCollectLines(const TBox& B, TStorySet Set, std::vector<TLine*>& Out) {
    if (B.Lines && B.PassesStories(Set))
        for (TLine* L : *B.Lines)
            if (L) Out.push_back(L);
    for (const TBox* C : B.Children) BoxCollectLines(*C, Set, Out);
}
} // namespace

std::vector<TLine*> TBox::CollectLines(TStorySet Set) const {
    std::vector<TLine*> Out;
    BoxCollectLines(*this, Set, Out);
    return Out;
}

int32_t TBox::CountLines(TStorySet Set) const { return int32_t(CollectLines(Set).size()); }

bool TBox::IsEmpty() const { return FirstLine(0) == nullptr; }

// A line without a paragraph makes the answer false, and a box with no matching lines gives true.
// Both range ends are inclusive and compared by paragraph index only.
bool TBox::LinesWithin(TStorySet Set, const TDocRange& Range) const {
    for (const TLine* L : CollectLines(Set))
        if (!L->Par || L->Par->Index < Range.Start.Par || L->Par->Index > Range.End.Par) return false;
    return true;
}

// Sums offsets up to but not including the root, so the result is relative to the page's own
// corner. A box at 100 in a column at 1440 gives a left of 1540, and the root itself gives 0.
TRect BoxRectOnPage(const TBox* Box) {
    int32_t X = 0, Y = 0;
    for (const TBox* B = Box; B && B->Parent; B = B->Parent) {
        X += B->Rect.Left;
        Y += B->Rect.Top;
    }
    return TRect{X, Y, X + Box->Width(), Y + Box->Height()};
}

bool TBox::HasAncestor(const TBox* Other) const {
    for (const TBox* B = Parent; B; B = B->Parent)
        if (B == Other) return true;
    return false;
}

// The search starts with the box itself, so a column box returns itself. Null means the box lies
// outside a column.
const TBox* TBox::ColumnBox() const {
    for (const TBox* B = this; B; B = B->Parent)
        if (B->HasFlag(bfColumn)) return B;
    return nullptr;
}

TBox* TBox::ColumnBox() { return const_cast<TBox*>(static_cast<const TBox*>(this)->ColumnBox()); }

TCellBox* TBox::EnclosingCellBox() {
    for (TBox* B = this; B; B = B->Parent)
        if (B->Kind == bkCellBox) return static_cast<TCellBox*>(B);
    return nullptr;
}

TTableBox* TBox::EnclosingTableBox() {
    for (TBox* B = this; B; B = B->Parent)
        if (B->Kind == bkTableBox) return static_cast<TTableBox*>(B);
    return nullptr;
}

bool TBox::InCellStart() const {
    for (const TBox* B = Parent; B; B = B->Parent)
        if (B->HasFlag(bfCellStart)) return true;
    return false;
}

// The column wins when there is one. Otherwise this is the nearest story box, passing over tables
// and cells even if they carry the flag, so that a line in a cell leads to the box around its
// table.
TBox* TBox::StoryRoot() {
    if (TBox* C = ColumnBox()) return C;
    for (TBox* B = this; B; B = B->Parent)
        if (B->HasFlag(bfStoryBox) && B->Kind != bkTableBox && B->Kind != bkCellBox) return B;
    return nullptr;
}

// Finds the column's box for a story or appends an empty one. The new box spans the column's width
// with zero height and takes the side insets, so it gains height only as GrowChild is called for
// its content. Returns null when there is no column to hold it.
TBox* TBox::GetStoryBox(uint8_t StoryKind) {
    TBox* Column = ColumnBox();
    if (!Column) return nullptr;
    for (size_t I = Column->Children.size(); I-- > 0;)
        if (Column->Children[I]->Story == StoryKind) return Column->Children[I];
    TBox* B = CreateBox(bkBox, Column);
    B->Flags = bfStoryBox;
    B->Story = StoryKind;
    B->Rect = TRect{0, 0, Column->Width(), 0};
    B->Insets.Left = Column->Insets.Left;
    B->Insets.Right = Column->Insets.Right;
    Column->Children.push_back(B);
    return B;
}

bool TBox::IsAtColumnTop() const {
    if (!IsEmpty()) return false;
    const TBox* Column = ColumnBox();
    // An earlier section band on the same page means that something already stands above this
    // column, so the column top is not the page top.
    if (Page && Column) {
        const TBox* Band = Column->Parent;
        for (const TBox* C : Page->Children) {
            if (C == Band) break;
            if (C->HasFlag(bfSectionBand)) return false;
        }
    }
    // Climbs to the column and demands that each box be its parent's first child. Cells are the
    // exception: in a row with two cells at Top 0 the second is not the first child, yet no cell
    // has a smaller Top, so it still counts as being at the top.
    for (const TBox* B = this; B && B != Column && B->Parent; B = B->Parent) {
        const TBox* P = B->Parent;
        if (!P->Children.empty() && P->Children.front() == B) continue;
        if (B->Kind == bkCellBox) {
            bool Above = false;
            for (const TBox* S : P->Children)
                if (S != B && S->Kind == bkCellBox && S->Rect.Top < B->Rect.Top) Above = true;
            if (!Above) continue;
        }
        return false;
    }
    return true;
}

// A cell counts as selected when the selection reaches the end position of its range, with the
// selection's bounds included. A selection lying wholly inside the cell's text before that
// position does not qualify.
bool TBox::IsCellSelected() const {
    if (!Doc || IsFragmentEmpty(Doc->Selection.get())) return false;
    TCellBox* Cell = const_cast<TBox*>(this)->EnclosingCellBox();
    return Cell && FragmentContainsPosClosed(Cell->CellRange.End, *Doc->Selection);
}

// Auto means that no shading applies. It is returned for boxes outside cells, for row ends, for
// unset or negative background values and for paragraphs hidden for headers; a dimmed paragraph
// gets a lightened colour instead.
TColor TBox::CellShading() const {
    const TColor Auto(0xFF000000);
    const TCellBox* Cell = const_cast<TBox*>(this)->EnclosingCellBox();
    if (!Cell || Cell->HasFlag(bfRowEnd)) return Auto;
    // The cell's own background, else the row's (as the cell is painted).
    int32_t Background = Cell->Cell ? Cell->Cell->Format.Background : int32_t(0xFF000000);
    if ((Background == int32_t(0xFF000000) || Background == UnsetInt32) && Cell->Row) Background = Cell->Row->Format.Background;
    if (Background == int32_t(0xFF000000) || Background == UnsetInt32 || Background < 0) return Auto;
    TColor Color = TColor(Background);
    if (Doc && Doc->IsParTextHiddenForHeaders(Cell->CellRange.Start.Par)) return Auto;
    if (Doc && Doc->IsParDimmed(Cell->CellRange.Start.Par)) Color = LightenColor(Color, 50);
    return Color;
}

// Inside a table, or in view mode 0, the width comes from the box itself. Other views take it from
// the draft sizes or from the section's page parameters, and fall back to the box when the
// paragraph has no section.
int32_t TBox::TextWidth(const TPar& Par) const {
    const bool InTable = const_cast<TBox*>(this)->EnclosingTableBox() != nullptr;
    const uint8_t View = Doc ? Doc->ViewMode : 0;
    if (View == 0 || InTable || !Doc) return Width() - Insets.Left - Insets.Right;
    if (View == vmDraftWrapped) {
        TDraftSizes Draft;
        GetDraftSizes(*Doc, Draft);
        return Draft.TextWidth;
    }
    if (const TSection* S = Doc->PageSectionOfPar(Par.Index)) return S->PageParams.TextWidth;
    return Width() - Insets.Left - Insets.Right;
}

// A cell's left edge is the right edge of the cell before it, and the first cell starts at the
// row's LeftEdge. With LeftEdge 0 and right edges 2000 and 5000, cell 1 spans 2000 to 5000. A
// missing row or an index out of range yields 0x3FFFFFFF for both, which callers must expect.
void TCellBox::GetColumnEdges(int32_t& Left, int32_t& Right) const {
    if (Index < 0 || !Row || Index >= int32_t(Row->Cells.size())) {
        Left = Right = 0x3FFFFFFF;
        return;
    }
    Left = Index == 0 ? Row->LeftEdge : Row->Cells[size_t(Index - 1)].RightEdge;
    Right = Row->Cells[size_t(Index)].RightEdge;
}

// ---------------------------------------------------------------------------
// Pages

TSection* TPage::GetSection() const {
    const TLine* L = FirstLine(StoryBit(stMain) | StoryBit(stFootnotes) | StoryBit(stEndnotes));
    return L && L->Par && Doc ? Doc->SectionOfPar(L->Par->Index) : nullptr;
}

// Returns 0x7FFFFFFF when the page has no line of the paragraph, which lets a caller take a
// minimum without a special case.
int32_t TPage::FirstLineOfPar(const TPar& Par) const {
    const int32_t Story = Doc ? Doc->StoryOfPar(Par.Index) : stMain;
    int32_t Best = 0x7FFFFFFF;
    for (const TLine* L : CollectLines(StoryBit(Story)))
        if (L->Par == &Par) Best = std::min(Best, L->Index);
    return Best;
}

// Header and footer lines are numbered apart from the rest, so editing a header does not shift
// body line numbers. A line that is not on the page gets the count of its group, one past the last
// valid index.
int32_t TPage::IndexOfLine(const TLine& Line) const {
    const bool HeaderFooter = Line.Box && Line.Box->Story == stHeadersFooters;
    int32_t N = 0;
    std::vector<TLine*> All;
    std::function<void(const TBox&)> Walk = [&](const TBox& B) {
        if (B.Lines && (B.Story == stHeadersFooters) == HeaderFooter)
            for (TLine* L : *B.Lines)
                if (L) All.push_back(L);
        for (const TBox* C : B.Children) Walk(*C);
    };
    Walk(*this);
    for (const TLine* L : All) {
        if (L == &Line) return N;
        ++N;
    }
    return N;
}

// A tall header pushes the body down: with a margin of 1440 and a header ending at 1800 the result
// is 1800, while one ending at 900 leaves 1440. The bottom margin works the same way, measured up
// from the page's lower edge.
int32_t TPage::EffectiveTopMargin() const {
    const int32_t Margin = Section ? Section->PageParams.TopMargin : 0;
    return HeaderBox ? std::max(Margin, HeaderBox->Rect.Bottom) : Margin;
}

int32_t TPage::EffectiveBottomMargin() const {
    const int32_t Margin = Section ? Section->PageParams.BottomMargin : 0;
    return FooterBox ? std::max(Margin, Height() - FooterBox->Rect.Top) : Margin;
}

namespace {

// The page first, then depth first with each box's children in reverse order.
uint64_t& LayoutClock() {
    static uint64_t Clock = 0;
    return Clock;
}

// A sealed box (a finished table row's cell, its row end) no longer changes on
// its page: a page state leaves it out, and a state taken after it was sealed
// keeps it as it is. So a page state costs the boxes that can still change, not
// every row of a long table placed on the page so far.
void SaveBoxStates(TBox& B, std::vector<TBoxStateEntry>& Out) {
    if (B.HasFlag(bfSealed)) return;
    Out.push_back(TBoxStateEntry{&B, B.Lines ? int32_t(B.Lines->size()) : 0, B.Rect.Bottom, B.Cursor});
    // Children before SealedPrefix are known to be sealed, so the walk stops there. With 200
    // children and a prefix of 196 only the last four are visited. The min covers a child list
    // that has become shorter than the prefix.
    const size_t From = B.Kind == bkTableBox ? std::min(static_cast<TTableBox&>(B).SealedPrefix, B.Children.size()) : 0;
    for (size_t I = B.Children.size(); I-- > From;) SaveBoxStates(*B.Children[I], Out);
}

// Removes the boxes added since the state was taken. Kept must be sorted by address for the binary
// search. A box sealed before the state is absent from Kept by design, so the stamp test has to
// come before the lookup or finished rows would be thrown away.
void PruneBoxes(TBox& B, const std::vector<TBox*>& Kept, uint64_t TakenAt) {
    for (size_t I = B.Children.size(); I-- > 0;) {
        TBox* C = B.Children[I];
        if (C->HasFlag(bfSealed) && C->SealedAt < TakenAt) continue;   // final before the state was taken
        if (!std::binary_search(Kept.begin(), Kept.end(), C)) {
            B.Children.erase(B.Children.begin() + ptrdiff_t(I));
            ReleaseBox(C);
        } else if (!C->HasFlag(bfSealed)) {
            PruneBoxes(*C, Kept, TakenAt);
        }
    }
    // Pruning may have removed children inside the prefix, so it is cut back to the leading run
    // that is still present and sealed. SaveBoxStates would otherwise skip boxes that can still
    // change.
    if (B.Kind == bkTableBox) {
        TTableBox& T = static_cast<TTableBox&>(B);
        size_t Prefix = 0;
        while (Prefix < T.Children.size() && Prefix < T.SealedPrefix && T.Children[Prefix]->HasFlag(bfSealed)) ++Prefix;
        T.SealedPrefix = Prefix;
    }
}

TCompoundFragment* CopyCarry(const TCompoundFragment* F) { return F ? CloneFragment(*F) : nullptr; }

} // namespace

// Sealing is one-way within this code until the box is recycled. Seals may arrive out of order: if
// children 0 and 2 are sealed the prefix is 1, and sealing child 1 moves it to 3.
void SealBox(TBox& Box) {
    if (Box.HasFlag(bfSealed)) return;
    Box.Flags |= bfSealed;
    Box.SealedAt = ++LayoutClock();
    if (Box.Parent && Box.Parent->Kind == bkTableBox) {
        TTableBox& T = static_cast<TTableBox&>(*Box.Parent);
        while (T.SealedPrefix < T.Children.size() && T.Children[T.SealedPrefix]->HasFlag(bfSealed)) ++T.SealedPrefix;
    }
}

// Records sizes, line counts and cursors rather than copying boxes, together with owned clones of
// the carried notes. The entries are plain pointers, so a recorded box must not be released while
// the state may still be restored.
void TPage::PushState() {
    TPageStateRecord* R;
    if (!StateRecordPool().empty()) {
        R = StateRecordPool().back();
        StateRecordPool().pop_back();
    } else {
        R = new TPageStateRecord();
    }
    R->TakenAt = ++LayoutClock();
    SaveBoxStates(*this, R->Entries);
    R->NextFootnote = NextFootnote;
    R->NextEndnote = NextEndnote;
    R->FootnoteCarry = CopyCarry(FootnoteCarry);
    R->EndnoteCarry = CopyCarry(EndnoteCarry);
    R->Shapes = Shapes;
    StateStack.push_back(R);
}

// Returns the page to the newest state but leaves that state on the stack, so several attempts can
// start from it. DropState has to be called once it is no longer needed.
void TPage::RestoreState() {
    if (StateStack.empty()) return;
    const TPageStateRecord& R = *StateStack.back();
    NextFootnote = R.NextFootnote;
    NextEndnote = R.NextEndnote;
    // An existing carry is overwritten in place and only a missing one is cloned. The record keeps
    // its own copy either way, which is what makes a second restore possible.
    auto Restore = [](TCompoundFragment*& Carry, const TCompoundFragment* Saved) {
        if (Saved) {
            if (Carry) Carry->AssignMemory(*Saved);
            else Carry = CloneFragment(*Saved);
        } else {
            ReleaseFragment(Carry);
            Carry = nullptr;
        }
    };
    Restore(FootnoteCarry, R.FootnoteCarry);
    Restore(EndnoteCarry, R.EndnoteCarry);
    if (!HasFlag(bfKeepShapes)) Shapes = R.Shapes;
    std::vector<TBox*> Kept;
    Kept.reserve(R.Entries.size());
    for (size_t I = R.Entries.size(); I-- > 0;) {
        const TBoxStateEntry& E = R.Entries[I];
        TBox* B = E.Box;
        Kept.push_back(B);
        if (B->Lines) {
            // Lines added since the state lose their back pointer before the vector is cut. With 3
            // lines recorded and 5 present, slots 3 and 4 are detached and the size returns to 3.
            for (size_t K = size_t(std::max(0, E.LineCount)); K < B->Lines->size(); ++K)
                if (TLine* L = (*B->Lines)[K]; L && L->Box == B) L->Box = nullptr;
            if (int32_t(B->Lines->size()) > E.LineCount) B->Lines->resize(size_t(E.LineCount));
        }
        B->Rect.Bottom = E.Bottom;
        B->Cursor = E.Cursor;
    }
    std::sort(Kept.begin(), Kept.end());
    PruneBoxes(*this, Kept, R.TakenAt);
    // Pruning may already have released the header or footer box, so the pointer is only compared
    // by address here and not followed.
    if (HeaderBox && !std::binary_search(Kept.begin(), Kept.end(), HeaderBox)) HeaderBox = nullptr;
    if (FooterBox && !std::binary_search(Kept.begin(), Kept.end(), FooterBox)) FooterBox = nullptr;
}

void TPage::DropState() {
    if (StateStack.empty()) return;
    ReleaseStateRecord(StateStack.back());
    StateStack.pop_back();
}

// Takes a given record out wherever it stands in the stack, for a caller that drops states out of
// order. A record not on this page's stack is ignored.
void TPage::DropStateRecord(TPageStateRecord* Record) {
    const auto It = std::find(StateStack.begin(), StateStack.end(), Record);
    if (It == StateStack.end()) return;
    StateStack.erase(It);
    ReleaseStateRecord(Record);
}

// Empties the box of the header or footer being edited but keeps the box itself, so HeaderBox and
// FooterBox stay valid.
void TPage::ReleaseEditedHeaderFooter() {
    if (!Doc || !Doc->EditedHeaderFooter) return;
    if (Doc->EditedHeaderFooter == HeaderField && HeaderBox) HeaderBox->ReleaseChildren();
    if (Doc->EditedHeaderFooter == FooterField && FooterBox) FooterBox->ReleaseChildren();
}

void TPage::ShapesToPageCoordinates() {
    for (TShape* S : Shapes) ShapeToPageCoordinates(*S, *this);
}

// ---------------------------------------------------------------------------
// Coordinates

TPoint TBox::ToAncestorTwips(TPoint P, const TBox* Ancestor) const {
    for (const TBox* B = this; B && B != Ancestor; B = B->Parent) {
        if (!B->Parent && Ancestor) break;
        P.X += B->Rect.Left;
        P.Y += B->Rect.Top;
    }
    return P;
}

TPoint TBox::ToAncestorPixels(TPoint P, const TBox* Ancestor) const {
    for (const TBox* B = this; B && B != Ancestor; B = B->Parent) {
        if (!B->Parent && Ancestor) break;
        P.X += B->PixelRect.Left;
        P.Y += B->PixelRect.Top;
    }
    return P;
}

TPoint TBox::ToPagePoint(TPoint P) const {
    for (const TBox* B = this; B && B->Parent; B = B->Parent) {
        P.X += B->PixelRect.Left;
        P.Y += B->PixelRect.Top;
    }
    return P;
}

// Parents must be done before children, because each box is clamped to its parent's pixel size and
// the handle positions add up the ancestors' pixel offsets. The clamp hides rounding that would
// let a child stick out by a pixel.
void TBox::UpdatePixelRects() {
    PixelRect = BoxTwipsToPixels(Rect, Doc);
    if (Parent) {
        const int32_t W = Parent->PixelRect.Right - Parent->PixelRect.Left;
        const int32_t H = Parent->PixelRect.Bottom - Parent->PixelRect.Top;
        PixelRect.Right = std::min(PixelRect.Right, W);
        PixelRect.Bottom = std::min(PixelRect.Bottom, H);
    }
    PixelInsets = BoxTwipsToPixels(Insets, Doc);
    if (Kind == bkTableBox) {
        TTableBox& T = static_cast<TTableBox&>(*this);
        T.TablePixelRect = BoxTwipsToPixels(T.TableRect, Doc);
        const int32_t H = TableHandleSize();
        if (HasFlag(bfTableStarts)) {
            TPoint Corner{T.TablePixelRect.Left - H, T.TablePixelRect.Top - H};
            if (Page && Doc && Doc->ViewMode != 0) Corner.Y += Page->PixelInsets.Top;
            const TPoint OnPage = ToPagePoint(Corner);
            // Near the page's edge the handle would fall outside it. If its corner lands at -5
            // across, Dx becomes 5 and the handle moves just onto the page; the resize handle
            // below is pulled back from the far edges likewise.
            const int32_t Dx = std::max(0, -OnPage.X), Dy = std::max(0, -OnPage.Y);
            T.MoveHandleRect = TRect{Corner.X + Dx, Corner.Y + Dy, Corner.X + Dx + H, Corner.Y + Dy + H};
        }
        if (HasFlag(bfTableEnds)) {
            const int32_t S = H / 2 + 1;
            TRect R{T.TablePixelRect.Right, T.TablePixelRect.Bottom, T.TablePixelRect.Right + S, T.TablePixelRect.Bottom + S};
            if (Page) {
                const TPoint Far = ToPagePoint(TPoint{R.Right, R.Bottom});
                const int32_t Dx = std::max(0, Far.X - (Page->PixelRect.Right - Page->PixelRect.Left));
                const int32_t Dy = std::max(0, Far.Y - (Page->PixelRect.Bottom - Page->PixelRect.Top));
                R = TRect{R.Left - Dx, R.Top - Dy, R.Right - Dx, R.Bottom - Dy};
            }
            T.ResizeHandleRect = R;
        }
    }
    for (TBox* C : Children) C->UpdatePixelRects();
}

// ---------------------------------------------------------------------------
// Stacking

void TBox::StackTopDown() {
    int32_t Y = Insets.Top;
    for (TBox* C : Children) {
        const int32_t H = C->Height();
        C->Rect.Top = Y;
        C->Rect.Bottom = Y + H;
        Y += H;
    }
}

// Only main and header or footer stories are restacked. Boxes of other stories keep their place
// and take up no room in the running position.
void TBox::StackStoryBoxes() {
    int32_t Y = Insets.Top;
    for (TBox* C : Children) {
        if (C->Story != stMain && C->Story != stHeadersFooters) continue;
        const int32_t H = C->Height();
        C->Rect.Top = Y;
        C->Rect.Bottom = Y + H;
        Y += H;
    }
}

void TBox::StackCentered() {
    if (Children.empty()) return;
    // Takes the used height from the span between first and last child, so the children must
    // already be stacked without gaps. For a height of 1000, insets of 50 and 500 used, 400 is
    // free and the first child starts at 250.
    const int32_t Used = Children.back()->Rect.Bottom - Children.front()->Rect.Top;
    const int32_t Free = Height() - Insets.Bottom - Insets.Top - Used;
    int32_t Y = Insets.Top + Free / 2;
    for (TBox* C : Children) {
        const int32_t H = C->Height();
        C->Rect.Top = Y;
        C->Rect.Bottom = Y + H;
        Y += H;
    }
}

void TBox::StackBottomUp(bool MoveShapes) {
    int32_t Y = Height() - Insets.Bottom;
    for (size_t I = Children.size(); I-- > 0;) {
        TBox* C = Children[I];
        const int32_t H = C->Height();
        C->Rect.Bottom = Y;
        C->Rect.Top = Y - H;
        Y -= H;
    }
    if (!MoveShapes || Children.empty() || !Page) return;
    // The first child's new top serves as the distance moved, which holds when the content
    // previously began at 0. Shapes anchored to lines below this box move along with it, provided
    // they are laid out, so they stay beside their text.
    const int32_t Shift = Children.front()->Rect.Top;
    if (Shift == 0) return;
    for (TShape* S : Page->Shapes) {
        TLine* Anchor = ShapeAnchorLine(*S);
        if (Anchor && Anchor->Box && Anchor->Box->HasAncestor(this) && ShapeIsLaidOut(*S)) OffsetShapeVertically(*S, Shift);
    }
}

void TBox::AlignCellContent() {
    if (Children.empty()) return;
    const TCellBox* Cell = Kind == bkCellBox ? static_cast<const TCellBox*>(this) : nullptr;
    const uint8_t Align = Cell && Cell->Cell ? Cell->Cell->Format.VerticalAlign : 0;
    if (Align == 1) StackCentered();
    else if (Align == 2) StackBottomUp(false);
    else StackTopDown();
}

// ---------------------------------------------------------------------------
// Growing

bool TBox::GrowChild(TBox* Child, int32_t Need, bool Force, int32_t& Granted) {
    Granted = 0;
    if (!Child) return false;
    if (Doc && Doc->Switch(5)) Force = true;
    int32_t Shift = 0;
    if (Child->Kind == bkTableBox && Page && !Page->Shapes.empty()) {
        int32_t Left = INT32_MAX, Right = INT32_MIN;
        for (const TBox* C : Child->Children)
            if (C->Kind == bkCellBox && !C->HasFlag(bfMergedAway) && !C->HasFlag(bfRowEnd)) {
                Left = std::min(Left, C->Rect.Left);
                Right = std::max(Right, C->Rect.Right);
            }
        if (Left <= Right) {
            const TPoint Origin = ToAncestorTwips(TPoint{0, 0}, Page);
            // This is the page area the new part of the table would cover, from the child's cursor
            // down to its bottom plus Need, as wide as its visible cells.
            TRect Extent{Left + Origin.X + Child->Rect.Left, Child->Rect.Top + Child->Cursor + Origin.Y, Right + Origin.X + Child->Rect.Left,
                         Child->Rect.Bottom + Need + Origin.Y};
            const int32_t OldBottom = Extent.Bottom;
            // After each move the search starts again, since the new place may hit a shape already
            // checked. An area from 1000 to 1300 over a shape ending at 1500 moves to 1500 to
            // 1800, so Shift is 500 and a Need of 300 becomes 800. The guard bounds the loop.
            for (int Guard = 0; Guard < 1000; ++Guard) {
                bool Moved = false;
                for (size_t I = Page->Shapes.size(); I-- > 0;) {
                    const TShape* S = Page->Shapes[I];
                    if (S->AnchorPar && ParAttr(*S->AnchorPar, paTableLevel) > 0) continue;
                    if (ShapeEffectiveWrapKind(*S) == 3) continue;
                    const TRect R = ShapePageRect(*S);
                    if (Extent.Left < R.Right && R.Left < Extent.Right && Extent.Top < R.Bottom && R.Top < Extent.Bottom) {
                        const int32_t H = Extent.Bottom - Extent.Top;
                        Extent.Top = R.Bottom;
                        Extent.Bottom = R.Bottom + H;
                        Moved = true;
                        break;
                    }
                }
                if (!Moved) break;
            }
            Shift = Extent.Bottom - OldBottom;
            Need += Shift;
        }
    }
    const int32_t Asked = Need;
    // The sum is done in 64 bits so that a large Need cannot wrap around. A forced request is cut
    // to what remains below MaxHeight and fails only if nothing remains.
    if (int64_t(Child->MaxHeight) < int64_t(Child->Height()) + Need) {
        if (!Force) return false;
        Granted = Child->MaxHeight - Child->Height();
        if (Granted < 1) {
            Granted = 0;
            return false;
        }
    } else {
        Granted = Need;
    }
    // How much height the children take depends on the container. In a table cells stand side by
    // side, so the child's bottom edge counts; in columns, story boxes and the root the children's
    // heights add up; elsewhere the child's own height is enough.
    int32_t Content;
    if (Kind == bkTableBox) {
        Content = Child->Rect.Bottom;
        // A cell holds half of the border on its row boundary below it.
        if (Child->Kind == bkCellBox && !Child->HasFlag(bfMergedAway) && !Child->HasFlag(bfRowEnd)) {
            const TCellBox& Cell = static_cast<const TCellBox&>(*Child);
            TCellEdgeWidths Shared;
            if (CellSharedWidths(Cell.Row, Cell.Index, Shared)) Content += Shared.Bottom / 2;
        }
    } else if (HasFlag(bfColumn) || HasFlag(bfStoryBox) || !Parent) {
        Content = 0;
        for (const TBox* C : Children) Content += C->Height();
    } else {
        Content = Child->Height();
    }
    int32_t Required = Content + Granted + Insets.Top + Insets.Bottom - Height();
    if (Kind == bkCellBox && !HasFlag(bfMergedAway) && !HasFlag(bfRowEnd)) {
        // An empty cell takes the row's minimum on its first growth: 240 of content in a row of at
        // least 600 asks for 600. An exact height of 400 is requested once, and later growth asks
        // the parents for nothing, so the cell keeps its height whatever its content.
        const int32_t RowHeight = CellRowHeight(static_cast<const TCellBox&>(*this));
        if (RowHeight > 0 && Height() == 0) Required = std::max(Required, RowHeight);
        else if (RowHeight < 0) Required = Height() == 0 ? -RowHeight : 0;
    }
    int32_t ParentGrant = 0;
    if (Required > 0) {
        const bool Ok = Parent && Parent->GrowChild(this, Required, Force, ParentGrant);
        if (!Ok) {
            if (!Force) {
                Granted = 0;
                return false;
            }
            ParentGrant = 0;
        }
    }
    // The cursor skips the gap left beside shapes, so the next content starts below them.
    Child->Cursor += Shift;
    // The child bears what the parents could not give: granted 300, with 200 required and 150
    // received, leaves 250. The inner max matters because a parent's grant may include its own
    // shift past shapes and exceed Required.
    if (Required > 0) Granted = std::max(0, Granted - std::max(0, Required - ParentGrant));
    Child->Rect.Bottom += Granted;
    return Force || Granted == Asked;
}

// ---------------------------------------------------------------------------
// Hit test

namespace {

// Visits a box before its children and keeps the best candidate so far. A box containing the point
// replaces the previous choice outright, so deeper boxes win over their ancestors. A box of an
// unwanted story ends the walk for its whole subtree, while boxes without a story let it through.
void HitTestChildren(TBox& B, int32_t X, int32_t Y, int32_t Depth, TStorySet Set, bool AnyBox, TBox*& Best) {
    if (B.HasFlag(bfMergedAway)) return;
    if (Set != 0 && B.Story != NoStory && !(B.Story < 8 && (Set & StoryBit(B.Story)))) return;
    const int32_t W = B.PixelRect.Right - B.PixelRect.Left, H = B.PixelRect.Bottom - B.PixelRect.Top;
    // Distance to the box in pixels, 0 when inside. The right edge is exclusive: with a width of
    // 100, X of 99 gives 0, X of 100 gives 1 and X of -3 gives 3.
    B.HitDx = X < 0 ? -X : (X < W ? 0 : X - (W - 1));
    B.HitDy = Y < 0 ? -Y : (Y < H ? 0 : Y - (H - 1));
    B.HitDepthScratch = uint8_t(std::min(Depth, 255));
    if (AnyBox || (B.Lines && !B.Lines->empty())) {
        bool Take = (B.HitDx == 0 && B.HitDy == 0) || !Best;
        if (!Take) {
            // With the point outside this box, the candidate whose nearest containing ancestor is
            // deeper wins, so a click in a cell's blank margin stays in that cell even if text
            // next door is closer. Distance decides only between equal depths, and a tie goes to
            // the box visited later.
            const int32_t Mine = B.HitDepth(), Theirs = Best->HitDepth();
            Take = Mine > Theirs || (Mine == Theirs && B.HitDx + B.HitDy <= Best->HitDx + Best->HitDy);
        }
        if (Take) Best = &B;
    }
    for (size_t I = B.Children.size(); I-- > 0;) {
        TBox& C = *B.Children[I];
        HitTestChildren(C, X - C.PixelRect.Left, Y - C.PixelRect.Top, Depth + 1, Set, AnyBox, Best);
    }
}

} // namespace

TBox* TBox::FindNearestBox(int32_t X, int32_t Y, TStorySet Set, bool AnyBox) {
    TBox* Best = nullptr;
    for (size_t I = Children.size(); I-- > 0;) {
        TBox& C = *Children[I];
        HitTestChildren(C, X - C.PixelRect.Left, Y - C.PixelRect.Top, 0, Set, AnyBox, Best);
    }
    return Best;
}

// Climbs to the nearest box that contains the point and returns its depth, or -1 if there is none.
// It reads the distances left by the current search, so it is meaningful only after
// HitTestChildren has visited the ancestors.
int32_t TBox::HitDepth() const {
    const TBox* B = this;
    while (B && !(B->HitDx == 0 && B->HitDy == 0)) {
        if (!B->Parent) return -1;
        B = B->Parent;
    }
    return B ? B->HitDepthScratch : -1;
}

} // namespace qv
