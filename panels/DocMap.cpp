/*
 * Keeps an outline list for each document, built from the main-text paragraphs with outline level
 * 0 to 8, and shows it in a pane that turns clicks, drags and menu commands into caret moves and
 * document edits. RefreshHeadingsPane drives it: BuildDocMapItems renews the list when the outline
 * is stale, then RebuildView derives the rows, text rectangles, scroll bars and current item. The
 * lists are owned by a static map; the pane holds a plain pointer to one of them, so code that
 * replaces or erases a list must redirect the pane or make it forget. Rows holds indices into that
 * list and has to be rebuilt after a change of list, folding or depth.
 */
#include "panels/DocMap.h"

#include "commands/Command.h"
#include "commands/MenuBar.h"
#include "commands/Menus.h"
#include "document/Doc.h"
#include "document/DocPos.h"
#include "document/Fields.h"
#include "document/Formats.h"
#include "document/Operations.h"
#include "document/Par.h"
#include "document/Services.h"
#include "document/Styles.h"
#include "document/TemplateStyles.h"
#include "document/UndoSteps.h"
#include "foundation/Options.h"
#include "foundation/ScrollControlsW.h"
#include "layout/HoverPreview.h"
#include "panels/RevealReport.h"
#include "proofing/FindPaneSearch.h"
#include "panels/ControlBoard.h"
#include "panels/ListPaneRefresh.h"
#include "platform/Shell.h"
#include "shell/MainForm.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QLabel>
#include <QScreen>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <map>

namespace qv {

namespace {

// Owns the lists. The key is the document's address, so ForgetDocumentOutline has to run before a
// document goes away; otherwise a new document at the same address would inherit a foreign
// outline.
std::map<const TDoc*, std::unique_ptr<TDocMapItems>>& DocMapLists() {
    static std::map<const TDoc*, std::unique_ptr<TDocMapItems>> Lists;
    return Lists;
}

// QPointer turns null by itself when the widget is destroyed, so a closed pane reads as no pane.
QPointer<TDocMap>& DocMapPane() {
    static QPointer<TDocMap> Pane;
    return Pane;
}

const TDocMapItems& DocMapEmptyList() {
    static const TDocMapItems Empty;
    return Empty;
}

const char16_t* const DocMapNoHeadings = u"<No heading in document>";

QString DocMapQString(const WideString& Text) { return QString::fromStdU16String(Text); }

bool DocMapIsSpace(char16_t C) { return C == u' ' || C == u'\t' || C == 0xA0; }

// One past the last paragraph of the main text; footnotes, headers and other stories stay out of
// the map.
int32_t DocMapMainEnd(const TDoc& Doc) { return Doc.FirstParOfStory(stMain) + Doc.StoryParCounts[stMain]; }

// Levels are zero-based: 0 to 8 are headings, and a value outside that range becomes 9, which
// stands for body text throughout the map.
int DocMapParLevel(const TPar& P) {
    const int32_t Level = GetParFormatField(P.ParFormat, paOutlineLevel);
    return Level >= 0 && Level <= 8 ? int(Level) : 9;
}

} // namespace

// ---------------------------------------------------------------------------
// The entries

int32_t TDocMapItems::CurrentForPar(int32_t Par, int ShownDepth) const {
    // Finds the last shown heading at or before Par. The items are in paragraph order, so the scan
    // can stop at the first one beyond it. With levels 0, 1, 2 at paragraphs 3, 7, 9, paragraph 10
    // and depth 1 give index 1, because the level 2 heading is skipped. A paragraph before the
    // first heading still gets item 0 if that one is shown.
    if (Items.empty()) return -1;
    int32_t Result = Items[0].Level <= ShownDepth ? 0 : -1;
    for (size_t I = 1; I < Items.size(); ++I) {
        if (Items[I].ParIndex > Par) break;
        if (Items[I].Level <= ShownDepth) Result = int32_t(I);
    }
    return Result;
}

int32_t TDocMapItems::IndexOfPar(int32_t Par) const {
    for (size_t I = 0; I < Items.size(); ++I)
        if (Items[I].ParIndex == Par) return int32_t(I);
    return -1;
}

int32_t TDocMapItems::SelectedCount() const {
    return int32_t(std::count_if(Items.begin(), Items.end(), [](const TDocMapItem& I) { return I.Selected; }));
}

void TDocMapItems::ClearSelection() {
    for (TDocMapItem& I : Items) I.Selected = false;
}

// NewLevel carries a pending promotion, demotion or level drag. Equal to Level means no change,
// and that is how ApplyLevelChange and DropAt tell which headings to edit.
void TDocMapItems::ResetMarks() {
    for (TDocMapItem& I : Items) I.NewLevel = I.Level;
}

TDocMapItems* DocMapItemsOf(const TDoc& Doc) {
    auto It = DocMapLists().find(&Doc);
    return It == DocMapLists().end() ? nullptr : It->second.get();
}

void ForgetDocumentOutline(TDoc& Doc) {
    ForgetPaneMemory(Doc);
    auto It = DocMapLists().find(&Doc);
    TDocMap* Map = DocMapPane();
    // The pane must let go before the erase below destroys the list, or its List pointer would
    // dangle. The second test catches a pane that shows this list while its Doc differs.
    if (Map && (Map->Doc == &Doc || (It != DocMapLists().end() && Map->List == It->second.get()))) Map->Forget();
    if (It != DocMapLists().end()) DocMapLists().erase(It);
    ForgetRevealDocState(Doc);
    ForgetFindPaneHits(Doc);
}

WideString DocMapItemText(const WideString& ParText) {
    WideString Text = ParText;
    // Line and paragraph ends and other control codes show as spaces.
    for (char16_t& C : Text)
        if (C < 32) C = u' ';
    // The cut comes before the trimming, so leading blanks count towards the limit and the result
    // can be shorter than it. Control codes are spaces by now, so a paragraph end is trimmed like
    // a blank.
    if (Text.size() >= size_t(DocMapMaxTextLength)) {
        Text.resize(size_t(DocMapMaxTextLength));
    }
    size_t First = 0;
    while (First < Text.size() && DocMapIsSpace(Text[First])) ++First;
    size_t Last = Text.size();
    while (Last > First && DocMapIsSpace(Text[Last - 1])) --Last;
    Text = Text.substr(First, Last - First);
    // Gives a heading without visible text something to draw and to click on.
    if (Text.empty()) Text = u"_textless heading_";
    return Text;
}

bool BuildDocMapItems(TDoc& Doc) {
    // True means that the list object was replaced and pointers to the old one are dead; false
    // means that the existing object stays. The index operator creates an empty slot for a
    // document seen for the first time, and such a slot is filled even if the outline is not
    // marked stale.
    std::unique_ptr<TDocMapItems>& Slot = DocMapLists()[&Doc];
    if (Slot && !Doc.Switch(dsOutlineStale)) return false;
    auto New = std::make_unique<TDocMapItems>();
    const int32_t End = DocMapMainEnd(Doc);
    for (int32_t I = Doc.FirstParOfStory(stMain); I < End; ++I) {
        const TPar* P = Doc.Par(I);
        if (!P) continue;
        const int Level = DocMapParLevel(*P);
        if (Level == 9) continue;
        TDocMapItem Item;
        Item.ParIndex = I;
        Item.Par = P;
        Item.Level = Level;
        Item.NewLevel = Level;
        // The raw bytes serve as a check when the next build looks for the same paragraph: the
        // pointer and the bytes must both match before folding and selection are taken over.
        Item.RawText.assign(reinterpret_cast<const char*>(P->TextBytes().Data), size_t(std::max(0, P->Text.Size)));
        Item.Text = DocMapItemText(Doc.ParDisplayText(I));
        New->Items.push_back(std::move(Item));
    }
    Doc.SetSwitch(dsOutlineStale, false);
    // A stale mark often leaves the outline as it was. Comparing position, level and shown text
    // lets the old object survive, so the pane need not be rebuilt.
    if (Slot && Slot->Items.size() == New->Items.size()) {
        bool Same = true;
        for (size_t I = 0; I < New->Items.size() && Same; ++I) {
            const TDocMapItem& A = Slot->Items[I];
            const TDocMapItem& B = New->Items[I];
            Same = A.ParIndex == B.ParIndex && A.Level == B.Level && A.Text == B.Text;
        }
        if (Same) {
            // The same outline; the paragraph identities may still have moved.
            for (size_t I = 0; I < New->Items.size(); ++I) {
                // The next build matches by pointer and bytes, so these are renewed even though
                // nothing visible changed; fold, selection and scroll state remain untouched.
                Slot->Items[I].Par = New->Items[I].Par;
                Slot->Items[I].RawText = std::move(New->Items[I].RawText);
            }
            return false;
        }
    }
    if (Slot) {
        // Folding and selection follow the paragraph, not the position, so headings inserted above
        // do not shift them. A heading whose bytes were edited inherits nothing.
        for (TDocMapItem& Item : New->Items)
            for (const TDocMapItem& Old : Slot->Items)
                if (Old.Par == Item.Par && Old.RawText == Item.RawText) {
                    Item.Collapsed = Old.Collapsed;
                    Item.Selected = Old.Selected;
                    break;
                }
        New->HorzOffset = Slot->HorzOffset;
        New->FirstRow = Slot->FirstRow;
        // The old index may lie beyond a shorter list. An empty list gives -1, meaning no current
        // item.
        New->Current = std::min(Slot->Current, New->Count() - 1);
    }
    TDocMap* Map = DocMapPane();
    // This has to be worked out before the assignment below, which destroys the old list. The test
    // of Slot keeps a pane without a list from counting as a match for an empty slot.
    const bool Shown = Map && Map->List == Slot.get() && Slot;
    Slot = std::move(New);
    // Only the pointer is redirected. The pane's Rows still index the old list, so the caller must
    // run RebuildView before they are used again.
    if (Shown) Map->List = Slot.get();
    return true;
}

// The depth is the deepest zero-based level shown: 0 shows level 0 alone, 8 shows all nine. The
// clamp covers a stored option outside that range.
int DocMapShownDepth() { return std::clamp<int>(Options.View.DocMap_Lvls, 0, 8); }

std::vector<int32_t> DocMapVisibleRows(const TDocMapItems& List, int ShownDepth) {
    // Walks the list once and jumps over the branch of each collapsed heading. With levels 0, 1,
    // 2, 1, 0, item 1 collapsed and depth 8, the rows are 0, 1, 3, 4. The result is ascending and
    // holds no duplicates, which shift-selection and dropping rely on.
    std::vector<int32_t> Rows;
    const int32_t N = List.Count();
    for (int32_t I = 0; I < N; ++I) {
        const TDocMapItem& Item = List.Items[size_t(I)];
        if (Item.Level > ShownDepth) continue;
        Rows.push_back(I);
        if (Item.Collapsed)
            while (I + 1 < N && List.Items[size_t(I + 1)].Level > Item.Level) ++I;
    }
    return Rows;
}

int32_t DocMapOuterCollapsed(const TDocMapItems& List, int32_t Index) {
    // An index out of range, such as -1 for no current item, comes back unchanged.
    if (Index < 0 || Index >= List.Count()) return Index;
    // Climbs from parent to parent: Sought is the level of the nearest ancestor met so far, and
    // only a smaller level can be the next one. Later finds overwrite earlier ones, so the
    // outermost collapsed ancestor wins. For levels 0, 1, 1, 2 with items 0 and 2 collapsed, index
    // 3 first gives 2 and then 0. The item's own fold state is not looked at.
    int Sought = List.Items[size_t(Index)].Level;
    int32_t Result = Index;
    for (int32_t J = Index - 1; J >= 0 && Sought > 0; --J) {
        const TDocMapItem& Item = List.Items[size_t(J)];
        if (Item.Level >= Sought) continue;
        if (Item.Collapsed) Result = J;
        Sought = Item.Level;
    }
    return Result;
}

bool DocMapHasChildren(const TDocMapItems& List, int32_t Index, int ShownDepth) {
    if (Index < 0 || Index >= List.Count()) return false;
    const int Level = List.Items[size_t(Index)].Level;
    for (int32_t J = Index + 1; J < List.Count(); ++J) {
        const int Other = List.Items[size_t(J)].Level;
        if (Other <= Level) return false;
        // A descendant too deep to be shown does not end the search, since a shown one may follow:
        // for levels 0, 2, 1 at depth 1 the first heading has a child, the third item.
        if (Other <= ShownDepth) return true;
    }
    return false;
}

WideString DocMapClipboardText(const TDocMapItems& List, const std::vector<int32_t>& Rows) {
    // Besides giving the user some text, this return keeps the substr below from being applied to
    // an empty string, which would throw.
    if (Rows.empty()) return DocMapNoHeadings;
    WideString Text;
    for (int32_t Row : Rows) {
        const TDocMapItem& Item = List.Items[size_t(Row)];
        // Each row puts its line break in front, and the leading one is cut off at the end. Level
        // 0 "A" followed by level 1 "B" becomes A, a line break, a tab and B.
        Text += u"\r\n";
        Text.append(size_t(Item.Level), u'\t');
        Text += Item.Text;
    }
    return Text.substr(2);
}

std::vector<int32_t> DocMapSelectedItems(const TDocMapItems& List) {
    std::vector<int32_t> Out;
    const int32_t N = List.Count();
    for (int32_t I = 0; I < N; ++I) {
        const TDocMapItem& Item = List.Items[size_t(I)];
        if (!Item.Selected) continue;
        Out.push_back(I);
        // A collapsed heading stands for its whole branch, so its descendants are added whether or
        // not they are selected themselves. The shared counter keeps an index from being listed
        // twice. Depth is not considered, so the result can hold headings that the map does not
        // show.
        if (Item.Collapsed)
            while (I + 1 < N && List.Items[size_t(I + 1)].Level > Item.Level) Out.push_back(++I);
    }
    return Out;
}

namespace {

// Where a heading's block ends. With AnyHeadingStyle every built-in heading
// style ends it (a moved block); else only the heading styles the map shows.
int32_t DocMapBlockCount(TDoc& Doc, int32_t HeadingPar, int ShownDepth, bool AnyHeadingStyle) {
    // The heading itself counts, so the result is at least 1: a heading at paragraph 10 with the
    // next shown heading at 14 gives 4. A shown heading of a deeper level ends the block too;
    // children come along only when they are deeper than the shown depth or are selected in their
    // own right.
    const int32_t End = DocMapMainEnd(Doc);
    int32_t K = HeadingPar + 1;
    for (; K < End; ++K) {
        const TPar* P = Doc.Par(K);
        if (!P) break;
        const int32_t Heading = HeadingStyleLevel(P->Style());
        // Heading style levels count from 1 and the shown depth from 0, hence the subtraction. The
        // style is tested as well as the outline level because either of the two can end the
        // block.
        if (Heading > 0 && (AnyHeadingStyle || Heading - 1 <= ShownDepth)) break;
        if (DocMapParLevel(*P) <= ShownDepth) break;
    }
    return K - HeadingPar;
}

} // namespace

int32_t DocMapBlockLength(TDoc& Doc, int32_t HeadingPar, int ShownDepth) {
    return DocMapBlockCount(Doc, HeadingPar, ShownDepth, true);
}

std::string DocMapNoHeadingsReason(int ShownDepth) {
    if (ShownDepth <= 0) return "the document contains no paragraphs associated with the \"Heading 1\" style";
    if (ShownDepth == 1)
        return "the document contains no paragraphs associated with the \"Heading 1\" or \"Heading 2\" style";
    // Depth is zero-based and style names are not: depth 4 ends the range at "Heading 5".
    return "the document contains no paragraphs associated with the \"Heading 1\"..\"Heading " +
           std::to_string(ShownDepth + 1) + "\" style";
}

// ---------------------------------------------------------------------------
// The pane

TDocMap* DocMap() { return DocMapPane(); }

TDocMap::TDocMap(QWidget* Owner) : QWidget(Owner) {
    setMouseTracking(true);
    // Tells Qt not to clear the background, so paintEvent must fill the whole widget itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    VertBar = new TScrollBarEx(this, true);
    HorzBar = new TScrollBarEx(this, false);
    VertBar->hide();
    HorzBar->hide();
    VertBar->OnChange = [this] { ScrollBarChange(); };
    HorzBar->OnChange = [this] { ScrollBarChange(); };
    ScrollTimer = new QTimer(this);
    ScrollTimer->setInterval(200);
    QObject::connect(ScrollTimer, &QTimer::timeout, this, [this] { AutoScrollTick(); });
    UpdateFontSize();
    // The first pane registers itself; RegisterHeadingsPane overrides this for the panes that it
    // creates.
    if (!DocMapPane()) DocMapPane() = this;
}

TDocMap::~TDocMap() {
    // Another pane may have been registered meanwhile, and that one must stay.
    if (DocMapPane() == this) DocMapPane() = nullptr;
}

const TDocMapItems& TDocMap::Items() const { return List ? *List : DocMapEmptyList(); }

int TDocMap::TextLeftOf(int Level) const {
    // A position in the widget, with horizontal scrolling taken off. TextRect is stored without
    // scrolling, so hit tests take the left edge from here and only the width from TextRect.
    return (Level + 1) * DocMapIndent + DocMapLeftMargin - 11 - (List ? List->HorzOffset : 0);
}

void TDocMap::UpdateFontSize() {
    QFont F = QApplication::font();
    F.setPointSize(DocMapFontSizes[std::clamp<int>(Options.View.DocMap_FntSize, 0, 4)]);
    setFont(F);
    // A small font must still leave room for the fold box with a pixel above and below.
    RowHeight = std::max(DocMapBoxSize + 2, QFontMetrics(F).height());
}

void TDocMap::Forget() {
    // Only the pane's pointers are dropped; the list and its fold state stay with the document.
    // The next refresh finds a different List pointer and attaches it again with a full rebuild.
    // Rows is cleared along with List because painting and hit tests treat a non-empty Rows as
    // proof that there is a list.
    List = nullptr;
    Doc = nullptr;
    Rows.clear();
    update();
}

void TDocMap::RebuildView(int32_t Index) {
    // The order matters: the current item is settled first, then the rows, then the scroll bars,
    // whose layout yields the VisibleHeight that the scrolling further down needs.
    RebuildPending = false;
    UpdateFontSize();
    const int Depth = DocMapShownDepth();
    if (List) {
        Index = std::min(Index, List->Count() - 1);
        // A current item inside a collapsed branch has no row, so the outermost collapsed heading
        // stands in for it. Level 0 has no ancestors and needs no search.
        if (Index >= 0 && List->Items[size_t(Index)].Level > 0) Index = DocMapOuterCollapsed(*List, Index);
        List->Current = Index;
    }
    Rows = List ? DocMapVisibleRows(*List, Depth) : std::vector<int32_t>{};
    const QFontMetrics M(font());
    for (size_t Row = 0; Row < Rows.size(); ++Row) {
        TDocMapItem& Item = List->Items[size_t(Rows[Row])];
        const int X = (Item.Level + 1) * DocMapIndent + DocMapLeftMargin - 11;
        const int Y = int(Row) * RowHeight + DocMapTopMargin;
        const int W = M.horizontalAdvance(DocMapQString(Item.Text)) + 4;
        Item.TextRect = TRect{X, Y, X + W, Y + RowHeight};
    }
    LayoutScrollBars(width(), height());
    if (List && List->Current >= 0) {
        // Stays -1 when the current item is deeper than the shown depth; the view is then not
        // scrolled to it.
        int32_t CurrentRow = -1;
        for (size_t Row = 0; Row < Rows.size(); ++Row)
            if (Rows[Row] == List->Current) CurrentRow = int32_t(Row);
        const int RowCount = int(Rows.size());
        const int Visible = std::max(1, VisibleHeight / std::max(1, RowHeight));
        List->FirstRow = std::clamp(List->FirstRow, 0, std::max(0, RowCount - 1));
        if (CurrentRow >= 0) {
            // Scrolls no further than needed to show the current row. With 30 rows, 10 of them
            // visible and the top at 0, current row 14 moves the top to 5.
            if (CurrentRow < List->FirstRow) List->FirstRow = CurrentRow;
            while (CurrentRow >= List->FirstRow + Visible && List->FirstRow < RowCount - Visible) ++List->FirstRow;
        }
        const int32_t Selected = List->SelectedCount();
        // Some heading should be selected whenever there is a current one, so an empty selection
        // falls back to it. During a refresh a lone selection follows the caret, while a selection
        // of several headings is the user's and is kept.
        if (Selected == 0 || (RefreshInProgress && Selected == 1)) {
            List->ClearSelection();
            List->Items[size_t(List->Current)].Selected = true;
        }
    }
    // While this is set, ScrollBarChange ignores the bars, so a position set by code is not
    // written back into the list as if the user had scrolled.
    ProgrammaticScroll = true;
    if (List) HorzBar->SetPosition(List->HorzOffset);
    ProgrammaticScroll = false;
    SetTopRow(FirstRow());
    update();
}

void TDocMap::LayoutScrollBars(int Width, int Height) {
    // Without an area there is nothing to lay out; the previous VisibleHeight and ContentWidth
    // remain in force.
    if (Width <= 0 || Height <= 0) return;
    const QFontMetrics M(font());
    int Content = 0;
    if (Rows.empty()) Content = M.horizontalAdvance(DocMapQString(DocMapNoHeadings)) + 4;
    for (int32_t Row : Rows) {
        const TDocMapItem& Item = List->Items[size_t(Row)];
        Content = std::max(Content, M.horizontalAdvance(DocMapQString(Item.Text)) + (Item.Level + 1) * DocMapIndent -
                                        11 + 4);
    }
    ContentWidth = Content + DocMapLeftMargin + 2;
    const int Thick = TScrollBarEx::SystemThickness();
    bool Horz = Width < ContentWidth;
    VisibleHeight = Height - (Horz ? Thick : 0) - 10;
    const bool Vert = VisibleHeight < int(Rows.size()) * RowHeight;
    // Each bar takes room from the other direction. If content of 190 fits into a width of 200 but
    // a vertical bar of 16 is needed, 184 remain and the horizontal bar must appear too. Vert
    // needs no second test: less height cannot make the rows fit.
    if (Vert && !Horz && Width - Thick < ContentWidth) {
        Horz = true;
        VisibleHeight -= Thick;
    }
    ProgrammaticScroll = true;
    HorzBar->setVisible(Horz);
    VertBar->setVisible(Vert);
    if (Horz) {
        const int Page = Width - (Vert ? Thick : 0);
        HorzBar->Min = 0;
        HorzBar->Max = ContentWidth;
        HorzBar->PageSize = std::max(1, Page);
        HorzBar->SmallChange = DocMapIndent;
        HorzBar->LargeChange = std::max(1, Page * 9 / 10);
        HorzBar->setGeometry(2, Height - 2 - Thick, std::max(1, Page - 4), Thick);
        HorzBar->Layout();
    } else if (List) {
        // Without a bar the user could not scroll back, so a leftover offset is removed.
        List->HorzOffset = 0;
    }
    if (Vert) {
        const int Page = std::max(1, VisibleHeight / std::max(1, RowHeight));
        VertBar->Min = 0;
        // The vertical bar counts rows, not pixels, with the last row index as its end.
        VertBar->Max = std::max(0, int(Rows.size()) - 1);
        VertBar->PageSize = Page;
        VertBar->LargeChange = std::max(1, Page * 9 / 10);
        VertBar->setGeometry(Width - 2 - Thick, 2, Thick, std::max(1, Height - 4 - (Horz ? Thick : 0)));
        VertBar->Layout();
    }
    ProgrammaticScroll = false;
}

void TDocMap::SetTopRow(int Row) {
    const int Visible = std::max(1, VisibleHeight / std::max(1, RowHeight));
    // Keeps the last page full: with 30 rows and 10 visible, a request for row 25 gives 20. If all
    // rows fit, the difference is zero or negative and the top becomes 0. Callers can therefore
    // pass a row without checking it.
    const int Top = std::max(0, std::min(int(Rows.size()) - Visible, Row));
    if (List) List->FirstRow = Top;
    ProgrammaticScroll = true;
    if (VertBar->isVisible()) VertBar->SetPosition(Top);
    ProgrammaticScroll = false;
}

void TDocMap::ScrollBarChange() {
    if (ProgrammaticScroll || !List) return;
    // A hidden bar may still hold a position from an earlier layout, so each one is read only
    // while it is visible.
    if (VertBar->isVisible()) List->FirstRow = VertBar->Position;
    if (HorzBar->isVisible())
        List->HorzOffset = std::clamp(HorzBar->Position, 0, std::max(0, ContentWidth - HorzBar->PageSize));
    update();
}

int TDocMap::RowAt(int Y) const {
    // Checks the height only and returns -1 above the first or below the last row; callers test
    // the horizontal position themselves. Because -1 is the result whenever Rows is empty, a valid
    // row also implies that List is set.
    if (Y < DocMapTopMargin) return -1;
    const int Row = (Y - DocMapTopMargin) / std::max(1, RowHeight) + FirstRow();
    return Row >= 0 && Row < int(Rows.size()) ? Row : -1;
}

void TDocMap::paintEvent(QPaintEvent*) {
    QPainter P(this);
    const QPalette& Pal = palette();
    P.fillRect(rect(), Pal.color(QPalette::Base));
    const int Thick = TScrollBarEx::SystemThickness();
    const QRect Inner(2, 2, width() - 4 - (VertBar->isVisible() ? Thick : 0),
                      height() - 4 - (HorzBar->isVisible() ? Thick : 0));
    // Keeps long headings from being drawn over the scroll bars and the frame.
    P.setClipRect(Inner);
    P.setFont(font());
    const int Depth = DocMapShownDepth();
    const bool AnySelected = List && List->SelectedCount() > 0;
    if (Rows.empty()) {
        P.setPen(Pal.color(QPalette::PlaceholderText));
        P.drawText(QRect(TextLeftOf(0) + 2, DocMapTopMargin, width(), RowHeight), Qt::AlignVCenter | Qt::AlignLeft,
                   DocMapQString(DocMapNoHeadings));
    }
    for (int Row = FirstRow(); Row < int(Rows.size()); ++Row) {
        const int Y = DocMapTopMargin + (Row - FirstRow()) * RowHeight;
        if (Y > height()) break;
        const int32_t Index = Rows[size_t(Row)];
        const TDocMapItem& Item = List->Items[size_t(Index)];
        // During a level drag each heading is drawn at its pending level. Marks left in NewLevel
        // by a mere check of a menu command do not show, since LevelDeltaSet is off then.
        const int Level = LevelDeltaSet ? Item.NewLevel : Item.Level;
        const int X = TextLeftOf(Level);
        if (DocMapHasChildren(*List, Index, Depth)) {
            const QRect Box(X - 2 - DocMapBoxSize, Y + (RowHeight - DocMapBoxSize) / 2, DocMapBoxSize - 1,
                            DocMapBoxSize - 1);
            P.setPen(Pal.color(QPalette::Text));
            P.setBrush(Pal.color(QPalette::Base));
            P.drawRect(Box);
            const int Mid = Box.top() + Box.height() / 2;
            P.drawLine(Box.left() + 2, Mid, Box.right() - 2, Mid);
            // A minus sign is drawn for every fold box; this upright stroke turns it into a plus
            // for a collapsed heading.
            if (Item.Collapsed) {
                const int Centre = Box.left() + Box.width() / 2;
                P.drawLine(Centre, Box.top() + 2, Centre, Box.bottom() - 2);
            }
        }
        const QString Text = DocMapQString(Item.Text);
        const int W = P.fontMetrics().horizontalAdvance(Text) + 4;
        const QRect TextRect(X, Y, W, RowHeight);
        // If nothing is selected, the current heading is highlighted in place of a selection.
        const bool Highlight = Item.Selected || (!AnySelected && Index == List->Current);
        P.fillRect(TextRect, Pal.color(Highlight ? QPalette::Highlight : QPalette::Base));
        P.setPen(Pal.color(Highlight ? QPalette::HighlightedText : QPalette::Text));
        P.drawText(TextRect.adjusted(2, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, Text);
        if (Index == List->Current) {
            P.setPen(QPen(Pal.color(QPalette::Text), 1, Qt::DotLine));
            P.setBrush(Qt::NoBrush);
            P.drawRect(TextRect.adjusted(0, 0, -1, -1));
        }
    }
    if (Dragging && !LevelDrag && DropRow >= 0) {
        const int Y = DocMapTopMargin + (DropRow - FirstRow()) * RowHeight;
        // Exclusive-or with white inverts what is underneath, so the drop line is visible on plain
        // and on highlighted rows alike. DropRow may equal the number of rows, which puts the line
        // below the last one.
        P.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        P.fillRect(QRect(0, Y, width(), 2), Qt::white);
        P.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
    if (!LevelHint.isEmpty() && PressedItem >= 0) {
        const TDocMapItem& Item = List->Items[size_t(PressedItem)];
        const int X = TextLeftOf(Item.NewLevel);
        const int Y = PressPoint.y() + RowHeight / 2 + 3;
        const QRect R = P.fontMetrics().boundingRect(LevelHint).adjusted(-3, -1, 3, 1);
        const QRect Hint(X, Y, R.width(), R.height());
        P.fillRect(Hint, Pal.color(QPalette::ToolTipBase));
        P.setPen(Pal.color(QPalette::ToolTipText));
        P.drawRect(Hint.adjusted(0, 0, -1, -1));
        P.drawText(Hint, Qt::AlignCenter, LevelHint);
    }
    // The corner between the two bars and the outer frame lie outside the clip rectangle, so they
    // are drawn last with clipping off.
    P.setClipping(false);
    if (VertBar->isVisible() && HorzBar->isVisible())
        P.fillRect(QRect(width() - 2 - Thick, height() - 2 - Thick, Thick, Thick), Pal.color(QPalette::Window));
    P.setPen(Pal.color(QPalette::Mid));
    P.setBrush(Qt::NoBrush);
    P.drawRect(rect().adjusted(0, 0, -1, -1));
}

void TDocMap::resizeEvent(QResizeEvent* Event) {
    QWidget::resizeEvent(Event);
    // A new size changes the scroll bars and may hide the current row, so the whole view is
    // rebuilt. Without a list the rebuild is left to the next refresh, and before the first fill
    // only the bars are placed.
    if (Filled && List) RebuildView(List->Current);
    else if (Filled) RebuildPending = true;
    else LayoutScrollBars(width(), height());
}

void TDocMap::MoveCaretToItem(int32_t Index) {
    if (!Doc || !List || Index < 0 || Index >= List->Count()) return;
    // The items are main-text paragraphs, so while a header or footer is being edited command 7200
    // has to run first; if no command group carries it, the caret stays where it is.
    if (Doc->EditedHeaderFooter) {
        if (CommandManager().GroupMissingFor(7200)) return;
        CommandManager().ExecuteCommand(7200);
    }
    const int32_t Par = List->Items[size_t(Index)].ParIndex;
    // The switch goes back to its former value instead of being cleared, because it may have been
    // on before this call.
    const bool Keep = Doc->Switch(dsKeepView);
    Doc->SetSwitch(dsKeepView, true);
    Doc->MoveCaretTo(Par, 0, 0, 0);
    Doc->SetSwitch(dsKeepView, Keep);
    Doc->ScrollCaretIntoView(1);
}

void TDocMap::ClickAt(int X, int Y, bool Double, bool Ctrl, bool Shift) {
    if (!Doc || !List) return;
    Doc->AcceptHoverPreview(true);
    if ((VertBar->isVisible() && VertBar->geometry().contains(X, Y)) ||
        (HorzBar->isVisible() && HorzBar->geometry().contains(X, Y)))
        return;
    const int Row = RowAt(Y);
    if (Row < 0) return;
    // Rows translates what was clicked into a list index. Both numbers are needed below: rows for
    // a range selection, the index for the item.
    const int32_t Index = Rows[size_t(Row)];
    TDocMapItem& Item = List->Items[size_t(Index)];
    const int Left = TextLeftOf(Item.Level);
    const int Width = Item.TextRect.Right - Item.TextRect.Left;
    // The clickable zone is the text and 4 pixels more. BeginDragAt and the hover preview in
    // mouseMoveEvent use the same zone, so change them together.
    if (X >= Left && X < Left + Width + 4) {
        if (Double) {
            Item.Collapsed = !Item.Collapsed;
            RebuildView(List->Current);
            return;
        }
        if (Ctrl) {
            Item.Selected = !Item.Selected;
        } else if (Shift) {
            // The range runs from the current heading to the clicked one, both included. If the
            // current heading has no row, it shrinks to the clicked row. This is read before
            // RebuildView below makes the clicked heading current, so a further shift-click starts
            // from there.
            int CurrentRow = Row;
            for (size_t R = 0; R < Rows.size(); ++R)
                if (Rows[R] == List->Current) CurrentRow = int(R);
            List->ClearSelection();
            for (int R = std::min(Row, CurrentRow); R <= std::max(Row, CurrentRow); ++R)
                List->Items[size_t(Rows[size_t(R)])].Selected = true;
        } else {
            List->ClearSelection();
        }
        // A plain click has just emptied the selection, and RebuildView then selects the new
        // current item. In the same way, a Ctrl-click that removes the last selected heading
        // selects it again.
        RebuildView(Index);
        MoveCaretToItem(Index);
        return;
    }
    if (!Double && X >= Left - 2 - DocMapBoxSize && X < Left - 2 && DocMapHasChildren(*List, Index, DocMapShownDepth())) {
        Item.Collapsed = !Item.Collapsed;
        RebuildView(List->Current);
        // Folding a branch may hide the single selected heading. Clearing it and rebuilding moves
        // the selection to the current heading, which RebuildView has already moved out of the
        // collapsed branch. A larger selection is left alone, even if part of it is now hidden.
        if (Item.Collapsed && List->SelectedCount() == 1) {
            bool VisibleSelected = false;
            for (int32_t R : Rows) VisibleSelected |= List->Items[size_t(R)].Selected;
            if (!VisibleSelected) {
                List->ClearSelection();
                RebuildView(List->Current);
            }
        }
        RequestUIUpdate();
    }
}

std::vector<int32_t> TDocMap::SelectedItems() const { return List ? DocMapSelectedItems(*List) : std::vector<int32_t>{}; }

void TDocMap::SelectionFragment(bool WithBody, TCompoundFragment& Out) {
    Out.Clear();
    if (!Doc || !List) return;
    const int Depth = DocMapShownDepth();
    std::vector<TDocRange> Ranges;
    for (int32_t Index : SelectedItems()) {
        const int32_t Par = List->Items[size_t(Index)].ParIndex;
        // Without the body only the heading paragraph is taken. With it, the block ends at
        // headings that the map shows; a heading style deeper than the shown depth stays part of
        // the body.
        const int32_t Count = WithBody ? DocMapBlockCount(*Doc, Par, Depth, false) : 1;
        TDocRange R;
        R.Start.Par = Par;
        // The range ends inside its last paragraph, not at the start of the next: paragraph 10
        // with a count of 4 ends at the full length of paragraph 13.
        R.End.Par = Par + Count - 1;
        R.End.Offset = Doc->ParLength(R.End.Par);
        Ranges.push_back(R);
    }
    Out.SetRangeCount(int32_t(Ranges.size()));
    for (size_t I = 0; I < Ranges.size(); ++I) *Out.GetRange(int32_t(I)) = Ranges[I];
    // Ranges can overlap: a block may contain headings deeper than the shown depth, and these add
    // ranges of their own when they come with a collapsed parent.
    if (!Ranges.empty()) Doc->NormalizeFragment(Out);
}

void TDocMap::DeleteHeadings(bool WithBody) {
    if (!Doc || Rows.empty()) return;
    TPooledFragment Fragment{AcquireFragment()};
    SelectionFragment(WithBody, *Fragment);
    // An empty selection ends here, before an edit is performed.
    if (Fragment->RangeCount() == 0) return;
    int32_t Flags = 0;
    Doc->PerformEdit(16, {Fragment.get(), nullptr, nullptr, &Flags});
}

namespace {

// Sets the levels in one undoable step; the heading selection of the map is kept.
void DocMapSetLevels(TDoc& Doc, TDocMapItems& List, const std::vector<std::pair<int32_t, int>>& Changes,
                     uint8_t Name) {
    if (Changes.empty()) return;
    // Remembered by paragraph pointer, because the edit may replace the list and List must not be
    // used after it. Matching by bytes as well, as BuildDocMapItems does, could lose headings
    // whose stored bytes change with the level.
    std::vector<const TPar*> Selected;
    for (const TDocMapItem& Item : List.Items)
        if (Item.Selected) Selected.push_back(Item.Par);
    std::vector<THeadingLevelChange> Runs;
    // Every heading becomes a run of one paragraph, so neighbours can receive different levels in
    // the same step.
    for (const auto& [Par, Level] : Changes) Runs.push_back({Par, Par, Level});
    SetHeadingLevels(Doc, Runs, Name);
    // The new list keeps the selection of the same paragraphs.
    BuildDocMapItems(Doc);
    if (TDocMapItems* Now = DocMapItemsOf(Doc))
        for (TDocMapItem& Item : Now->Items)
            Item.Selected = std::find(Selected.begin(), Selected.end(), Item.Par) != Selected.end();
}

constexpr uint8_t DocMapFormatParagraphName = 5;
constexpr uint8_t DocMapDragDropName = 21;

} // namespace

void TDocMap::ConvertToBodyText() {
    if (!Doc || !List || Rows.empty()) return;
    std::vector<std::pair<int32_t, int>> Changes;
    // Level 9 is what DocMapParLevel reports for body text, so these paragraphs drop out of the
    // next list.
    for (int32_t Index : SelectedItems()) Changes.emplace_back(List->Items[size_t(Index)].ParIndex, 9);
    TDoc& D = *Doc;
    DocMapSetLevels(D, *List, Changes, DocMapFormatParagraphName);
    if (DocMapItemsOf(D)) {
        // The edit can replace the list, so it is looked up again. The converted headings are gone
        // from it and the old index means little, so the current item is found from the caret
        // instead.
        List = DocMapItemsOf(D);
        RebuildView(List->CurrentForPar(D.Caret.Par, DocMapShownDepth()));
    }
}

bool TDocMap::PrepareLevelChange(int Delta) {
    if (!List || Rows.empty()) return false;
    // Marks the new levels without touching the document. One heading that would leave the range 0
    // to shown depth refuses the whole change: at depth 2, levels 1 and 2 cannot be demoted, as
    // the second would reach 3. A refusal may leave some marks set, so ApplyLevelChange is to be
    // called only right after a true result.
    List->ResetMarks();
    const int Depth = DocMapShownDepth();
    for (int32_t Index : SelectedItems()) {
        TDocMapItem& Item = List->Items[size_t(Index)];
        Item.NewLevel = Item.Level + Delta;
        if (Item.NewLevel < 0 || Item.NewLevel > Depth) return false;
    }
    return true;
}

void TDocMap::ApplyLevelChange() {
    if (!Doc || !List) return;
    std::vector<std::pair<int32_t, int>> Changes;
    for (const TDocMapItem& Item : List->Items)
        if (Item.NewLevel != Item.Level) Changes.emplace_back(Item.ParIndex, Item.NewLevel);
    // The changes are already copied, and the list may outlive the edit, so the marks are taken
    // back before it.
    List->ResetMarks();
    TDoc& D = *Doc;
    DocMapSetLevels(D, *List, Changes, DocMapFormatParagraphName);
    List = DocMapItemsOf(D);
    if (List) RebuildView(List->Current);
}

void TDocMap::SelectHeadings(bool WithBody) {
    if (!Doc || Rows.empty()) return;
    TPooledFragment Fragment{AcquireFragment()};
    SelectionFragment(WithBody, *Fragment);
    if (Fragment->RangeCount() == 0) return;
    // Done before the fragment becomes the selection, so that the headings and bodies about to be
    // selected are not hidden in collapsed text.
    Doc->ExpandCollapsedIn(Fragment.get());
    Doc->Selection->AssignMemory(*Fragment);
    Doc->SelectionChanged();
    TDocRange Extent;
    // The selected headings may be scattered over the document; the caret goes to the start of the
    // extent that spans them.
    Fragment->GetExtent(Extent);
    Doc->Caret = Extent.Start;
    RequestUIUpdate();
    update();
}

WideString TDocMap::MapText() const { return DocMapClipboardText(Items(), Rows); }

void TDocMap::CopyMapToClipboard() {
    const WideString Text = MapText();
    if (QClipboard* C = QGuiApplication::clipboard()) C->setText(QString::fromStdU16String(Text));
}

void TDocMap::ExpandAll() {
    if (!List) return;
    for (TDocMapItem& Item : List->Items) Item.Collapsed = false;
    RebuildView(List->Current);
}

void TDocMap::CollapseAll() {
    if (!List) return;
    for (TDocMapItem& Item : List->Items) {
        Item.Collapsed = true;
        // Most of the selected headings may vanish from view, so the selection is dropped and
        // RebuildView selects the outermost heading above the current one.
        Item.Selected = false;
    }
    RebuildView(List->Current);
}

void TDocMap::SetShownDepth(int Depth) {
    Options.View.DocMap_Lvls = std::clamp(Depth, 0, 8);
    // The depth applies to all documents, so each list loses its selection; otherwise a heading
    // that is no longer shown could stay selected and be edited unseen.
    for (auto& [Owner, Items] : DocMapLists())
        if (Items) Items->ClearSelection();
    // With the list detached, the next refresh does a full rebuild at the new depth.
    Forget();
}

void TDocMap::SetFontSize(int Size) {
    Options.View.DocMap_FntSize = uint8_t(std::clamp(Size, 0, 4));
    RebuildView(List ? List->Current : -1);
}

// ---- Dragging ---------------------------------------------------------------

namespace {
constexpr int DocMapDragThreshold = 5;
}

void TDocMap::BeginDragAt(const QPoint& Press) {
    PressPoint = Press;
    // A press does not start a drag; it only notes the heading. A press on a fold box or beside
    // the text leaves -1, and DragTo then ignores the movement.
    PressedItem = -1;
    const int Row = RowAt(Press.y());
    if (Row < 0 || !List) return;
    const int32_t Index = Rows[size_t(Row)];
    const TDocMapItem& Item = List->Items[size_t(Index)];
    const int Left = TextLeftOf(Item.Level);
    if (Press.x() < Left || Press.x() >= Left + (Item.TextRect.Right - Item.TextRect.Left) + 4) return;
    PressedItem = Index;
}

void TDocMap::DragTo(const QPoint& Point) {
    if (PressedItem < 0 || !List || !Doc) return;
    const int Dx = Point.x() - PressPoint.x();
    const int Dy = Point.y() - PressPoint.y();
    if (!Dragging) {
        // At half the threshold, which is 2 pixels in integer division, an unselected heading is
        // clicked first, so that the drag acts on the heading under the mouse and not on an older
        // selection.
        if (std::max(std::abs(Dx), std::abs(Dy)) >= DocMapDragThreshold / 2 &&
            !List->Items[size_t(PressedItem)].Selected) {
            const int32_t Pressed = PressedItem;
            ClickAt(PressPoint.x(), PressPoint.y(), false, false, false);
            // The click moves the caret and rebuilds the view, which may reset the drag state or
            // detach the list; hence the restored index and the test after it.
            PressedItem = Pressed;
            if (!List) return;
        }
        const int Depth = DocMapShownDepth();
        // The first clear direction decides the mode for the rest of the drag. Sideways changes
        // levels and needs a depth above 0; up or down moves blocks. With fewer than two rows
        // there is nowhere to move to, so a sideways pull counts even if it is steep.
        if ((std::abs(Dy) < DocMapDragThreshold || Rows.size() < 2) && std::abs(Dx) >= DocMapDragThreshold &&
            Depth > 0) {
            Doc->AcceptHoverPreview(true);
            Dragging = true;
            LevelDrag = true;
            DragMinLevel = 9;
            DragRoom = 9;
            std::vector<int> Levels;
            for (int32_t Index : SelectedItems()) {
                const TDocMapItem& Item = List->Items[size_t(Index)];
                // DragMinLevel is how far the whole selection can go left, DragRoom how far right.
                // At depth 2 with headings of level 1 and 2 these are 1 and 0: one step up is
                // possible, none down. Headings hidden by the depth are limited by level 8
                // instead.
                DragMinLevel = std::min(DragMinLevel, Item.Level);
                DragRoom = std::min(DragRoom, Item.Level > Depth ? 8 - Item.Level : Depth - Item.Level);
                if (Item.Level <= Depth) Levels.push_back(Item.Level);
            }
            // One level number can be shown as a hint only if all the shown headings in the drag
            // share a level.
            SameLevelDrag = !Levels.empty() && std::all_of(Levels.begin(), Levels.end(),
                                                           [&](int L) { return L == Levels.front(); });
        } else if (std::abs(Dy) >= DocMapDragThreshold) {
            Doc->AcceptHoverPreview(true);
            Dragging = true;
            LevelDrag = false;
            DropRow = -1;
        } else {
            return;
        }
    }
    if (LevelDrag) {
        // The pointer cannot be confined on every desktop: the change is
        // clamped to the room the dragged headings have instead.
        const int Clamped = std::clamp(Dx, -DragMinLevel * DocMapIndent, DragRoom * DocMapIndent);
        // Rounds to the nearest whole step, alike in both directions, since integer division would
        // cut negative values towards zero. If the indent were 16, 9 pixels would give 1 step, -9
        // would give -1 and 7 would give 0.
        const int Steps = Clamped >= 0 ? (Clamped + DocMapIndent / 2) / DocMapIndent
                                       : -((-Clamped + DocMapIndent / 2) / DocMapIndent);
        const int Delta = Steps * DocMapIndent;
        // LevelDeltaSet lets the first pass through even when the change is 0. The marks are
        // always computed from Level, so moving back and forth does not add up.
        if (!LevelDeltaSet || Delta != LevelDelta) {
            LevelDelta = Delta;
            LevelDeltaSet = true;
            List->ResetMarks();
            for (int32_t Index : SelectedItems()) {
                TDocMapItem& Item = List->Items[size_t(Index)];
                Item.NewLevel = Item.Level + Steps;
            }
            LevelHint = SameLevelDrag ? QStringLiteral("Level %1").arg(List->Items[size_t(PressedItem)].NewLevel + 1)
                                      : QString();
            update();
        }
        return;
    }
    // The target is a gap between rows, so the height is rounded to the nearest row edge. With
    // rows 20 high, 29 pixels below the top margin give gap 1 and 31 give gap 2. The number of
    // rows is a valid result and means after the last heading.
    const int Row = std::clamp(
        int(std::lround(double(Point.y() - DocMapTopMargin) / std::max(1, RowHeight))) + FirstRow(), 0,
        int(Rows.size()));
    if (Row != DropRow) {
        DropRow = Row;
        update();
    }
    const bool Outside = Point.y() < 0 || Point.y() > height() - (HorzBar->isVisible() ? HorzBar->height() : 0);
    // Beyond the upper or lower edge the timer scrolls on while the mouse is held still; without a
    // vertical bar there is nothing to scroll.
    if (Outside && VertBar->isVisible()) {
        FAutoScrollDirection = Point.y() < 0 ? -1 : 1;
        if (!ScrollTimer->isActive()) ScrollTimer->start();
    } else {
        ScrollTimer->stop();
    }
}

void TDocMap::AutoScrollTick() {
    if (!Dragging || LevelDrag) {
        ScrollTimer->stop();
        return;
    }
    // SetTopRow stops at both ends of the list. DropRow is not updated here, so the drop line
    // travels with its row until the mouse moves or the button is released.
    SetTopRow(FirstRow() + FAutoScrollDirection);
    update();
}

void TDocMap::CancelDrag() {
    // Read before the state is reset, since only a drag that was visible needs a repaint.
    const bool Shown = DropRow >= 0 || LevelDeltaSet;
    ScrollTimer->stop();
    LevelHint.clear();
    Dragging = false;
    if (List) List->ResetMarks();
    DropRow = -1;
    LevelDeltaSet = false;
    LevelDelta = 0;
    PressedItem = -1;
    if (Shown) update();
}

void TDocMap::DropAt(const QPoint& Point) {
    if (!Dragging) {
        PressedItem = -1;
        return;
    }
    // Runs once more for the release point, because the view may have scrolled since the last
    // mouse move.
    DragTo(Point);
    const bool Level = LevelDrag && LevelDeltaSet;
    const bool Move = !LevelDrag && DropRow >= 0;
    // Results are copied to locals and the drag state is cleared before the document is touched,
    // so a repaint or refresh during the edit finds no drag in progress.
    std::vector<std::pair<int32_t, int>> Changes;
    if (Level && List)
        for (const TDocMapItem& Item : List->Items)
            if (Item.NewLevel != Item.Level) Changes.emplace_back(Item.ParIndex, Item.NewLevel);
    const int Target = DropRow;
    ScrollTimer->stop();
    LevelHint.clear();
    Dragging = false;
    DropRow = -1;
    LevelDeltaSet = false;
    PressedItem = -1;
    if (List) List->ResetMarks();
    if (!Doc || !List) return;
    TDoc& D = *Doc;
    if (Level && !Changes.empty()) {
        DocMapSetLevels(D, *List, Changes, DocMapDragDropName);
        List = DocMapItemsOf(D);
        if (List) RebuildView(List->Current);
        return;
    }
    if (!Move) {
        update();
        return;
    }
    // The blocks in document order, moved one after the other to the target.
    struct TBlock {
        int32_t Start, Count;
        const TPar* Heading;
    };
    std::vector<TBlock> Blocks;
    for (int32_t Index : SelectedItems()) {
        const TDocMapItem& Item = List->Items[size_t(Index)];
        // A heading inside the previous block moves along with it; listing it again would move its
        // paragraphs twice.
        if (!Blocks.empty() && Item.ParIndex < Blocks.back().Start + Blocks.back().Count) continue;
        Blocks.push_back({Item.ParIndex, DocMapBlockCount(D, Item.ParIndex, DocMapShownDepth(), true), Item.Par});
    }
    if (Blocks.empty()) {
        update();
        return;
    }
    // A drop below the last row goes to the end of the main text. Otherwise the blocks go before
    // the heading at the target row.
    int32_t TargetPar = Target < int(Rows.size()) ? List->Items[size_t(Rows[size_t(Target)])].ParIndex : DocMapMainEnd(D);
    TCriticalChangeGuard Critical(D);
    // All moves are recorded in one operation, so they are undone together.
    auto Operation = std::make_unique<TOperation>(D, DocMapDragDropName);
    {
        TOperationGuard Recording(D, Operation.get());
        try {
            for (size_t B = 0; B < Blocks.size(); ++B) {
                TBlock& Block = Blocks[B];
                // The target lies in the block or at one of its edges, so the block is already in
                // place. The target advances past it to keep the following blocks in order behind
                // it.
                if (TargetPar >= Block.Start && TargetPar <= Block.Start + Block.Count) {
                    TargetPar = Block.Start + Block.Count;
                    continue;
                }
                TSubOperation::Perform(std::make_unique<TMoveParsOperation>(D, Block.Start, Block.Count, TargetPar));
                // Where the block starts after the move. Going down, its own removal shifts the
                // target: 3 paragraphs from 10 moved to 20 land at 17 to 19.
                const int32_t InsertAt = TargetPar > Block.Start ? TargetPar - Block.Count : TargetPar;
                for (size_t Later = B + 1; Later < Blocks.size(); ++Later) {
                    // The removal is applied first, then the insertion. In that example a later
                    // block at 25 goes to 22 and back to 25, while one at 15 ends at 12.
                    if (Blocks[Later].Start > Block.Start) Blocks[Later].Start -= Block.Count;
                    if (Blocks[Later].Start >= InsertAt) Blocks[Later].Start += Block.Count;
                }
                // Going up, the next block must follow this one, so 3 paragraphs moved to 20 make
                // the next target 23. Going down, the target already points just behind the moved
                // block.
                if (TargetPar < Block.Start) TargetPar += Block.Count;
            }
            // The main text must not end with a section break: a new empty
            // paragraph goes after the paragraph that carries it.
            const int32_t Last = DocMapMainEnd(D) - 1;
            if (!Operation->Steps.empty() && D.Par(Last) && D.Par(Last)->SectionBreak()) {
                TDocPos At;
                At.Par = Last;
                // The new paragraph mark pushes the paragraph with the section break to Last + 1;
                // moving that one back to Last leaves the empty paragraph at the end.
                D.InsertText(AnsiString("\r"), At, 0);
                TSubOperation::Perform(std::make_unique<TMoveParsOperation>(D, Last + 1, 1, Last));
            }
        } catch (...) {
            // Recording ends first, so that undoing is not recorded itself. The steps are swapped
            // back newest first, as each one expects the state that it left behind, and the error
            // is then passed on.
            Recording.End();
            for (auto It = Operation->Steps.rbegin(); It != Operation->Steps.rend(); ++It) (*It)->Swap();
            Operation->Steps.clear();
            Critical.Recovered();
            throw;
        }
    }
    // No block had to move, so there is nothing to commit or to undo.
    if (Operation->Steps.empty()) {
        update();
        return;
    }
    // Read from the paragraph object after all the moves; the Start values were working positions
    // and no longer tell where the first heading is.
    const int32_t FirstHeading = Blocks.front().Heading ? Blocks.front().Heading->Index : 0;
    D.ClearSelection(0);
    D.Caret = TDocPos{};
    D.Caret.Par = FirstHeading;
    if (!D.Switch(dsHeadless)) {
        D.PostEditUpdate();
        D.CommitOperation(std::move(Operation));
    }
    D.MoveCaretTo(FirstHeading, 0, 0, 0);
    // Cleared before the rebuild so that the new list inherits no selection, and again below for
    // the list then in use. RebuildView then selects the first moved heading.
    if (TDocMapItems* Now = DocMapItemsOf(D)) Now->ClearSelection();
    BuildDocMapItems(D);
    List = DocMapItemsOf(D);
    if (List) {
        List->ClearSelection();
        RebuildView(List->CurrentForPar(FirstHeading, DocMapShownDepth()));
    }
}

// ---- Hints ------------------------------------------------------------------

void TDocMap::UpdateHint(const QPoint& Point) {
    auto Hide = [this] {
        if (HintWindow) HintWindow->hide();
    };
    if (Dragging) return Hide();
    const int Row = RowAt(Point.y());
    QString Text;
    QRect Shown;
    const QFontMetrics M(font());
    const int Thick = TScrollBarEx::SystemThickness();
    const int Right = width() - 2 - (VertBar->isVisible() ? Thick : 0);
    const int Bottom = height() - 2 - (HorzBar->isVisible() ? Thick : 0);
    // The placeholder text can be cut off as well, so it gets a hint; its row is tested by height
    // only.
    if (Rows.empty()) {
        if (Point.y() < DocMapTopMargin || Point.y() >= DocMapTopMargin + RowHeight) return Hide();
        Text = DocMapQString(DocMapNoHeadings);
        Shown = QRect(TextLeftOf(0), DocMapTopMargin, M.horizontalAdvance(Text) + 4, RowHeight);
    } else {
        if (Row < 0) return Hide();
        const TDocMapItem& Item = List->Items[size_t(Rows[size_t(Row)])];
        Text = DocMapQString(Item.Text);
        Shown = QRect(TextLeftOf(Item.Level), DocMapTopMargin + (Row - FirstRow()) * RowHeight,
                      M.horizontalAdvance(Text) + 4, RowHeight);
        if (Point.x() < Shown.left() || Point.x() >= Shown.right()) return Hide();
    }
    const bool NearScreenLeft = mapToGlobal(QPoint(0, 0)).x() < 10;
    // A hint appears only if the heading cannot be read in full: past the right edge, more than a
    // third of the text height below the bottom, or scrolled sideways. The last reason is dropped
    // when the pane is near the left of the screen.
    const bool Cut = Shown.right() > Right || Shown.bottom() - Bottom > M.height() / 3 ||
                     (List && List->HorzOffset > 0 && !NearScreenLeft);
    if (!Cut) return Hide();
    // Created at the first need and reused. The flags and the attribute keep the hint from taking
    // the focus away from the document.
    if (!HintWindow) {
        auto* Label = new QLabel(this, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
        Label->setAttribute(Qt::WA_ShowWithoutActivating);
        Label->setAutoFillBackground(true);
        QPalette Pal = Label->palette();
        Pal.setColor(QPalette::Window, Pal.color(QPalette::ToolTipBase));
        Pal.setColor(QPalette::WindowText, Pal.color(QPalette::ToolTipText));
        Label->setPalette(Pal);
        Label->setIndent(2);
        HintWindow = Label;
    }
    auto* Label = static_cast<QLabel*>(HintWindow);
    Label->setFont(font());
    Label->setText(Text);
    // One pixel up and left, matched by the 2 extra pixels in height, lays the hint over the
    // heading so that its text seems to continue.
    QPoint At = mapToGlobal(Shown.topLeft() - QPoint(1, 1));
    const QSize Size(M.horizontalAdvance(Text) + 6, RowHeight + 2);
    if (QScreen* S = screen()) At.setX(std::min(At.x(), S->geometry().right() - Size.width()));
    Label->setGeometry(QRect(At, Size));
    Label->show();
}

// ---- Mouse ------------------------------------------------------------------

void TDocMap::mousePressEvent(QMouseEvent* Event) {
    if (Event->button() == Qt::RightButton) {
        if (Dragging) CancelDrag();
        IgnoreNextRelease = Dragging;
        return;
    }
    if (Event->button() != Qt::LeftButton) return;
    BeginDragAt(Event->position().toPoint());
}

void TDocMap::mouseMoveEvent(QMouseEvent* Event) {
    const QPoint Point = Event->position().toPoint();
    if ((Event->buttons() & Qt::LeftButton) && PressedItem >= 0) {
        if (HintWindow) HintWindow->hide();
        DragTo(Point);
        return;
    }
    UpdateHint(Point);
    // Hover previews of the heading under the mouse.
    if (!Doc || !List || !(Options.View.Flags & 0x200) || !QApplication::activeWindow()) return;
    const int Row = RowAt(Point.y());
    // Where no heading is under the mouse, in height or width, the running preview is ended.
    if (Row < 0) {
        Doc->EndHoverPreview();
        return;
    }
    const TDocMapItem& Item = List->Items[size_t(Rows[size_t(Row)])];
    const int Left = TextLeftOf(Item.Level);
    if (Point.x() < Left || Point.x() >= Left + (Item.TextRect.Right - Item.TextRect.Left) + 4) {
        Doc->EndHoverPreview();
        return;
    }
    const THighlightState& H = HighlightState(*Doc);
    // While a preview is active the document's caret may be a temporary one, so the saved caret
    // tells where the user really is.
    const TDocPos Caret = H.Stage != 0 ? H.SavedCaret : Doc->Caret;
    // The caret is already in this heading, so a preview would show nothing new.
    if (Caret.Par == Item.ParIndex) {
        Doc->EndHoverPreview();
        return;
    }
    TDocRange R;
    R.Start.Par = Item.ParIndex;
    R.End.Par = Item.ParIndex;
    R.End.Offset = Doc->ParLength(Item.ParIndex);
    Doc->BeginHoverPreview(nullptr, &R, false);
}

void TDocMap::mouseReleaseEvent(QMouseEvent* Event) {
    if (Event->button() != Qt::LeftButton) return;
    if (IgnoreNextRelease) {
        IgnoreNextRelease = false;
        return;
    }
    const QPoint Point = Event->position().toPoint();
    if (Dragging) {
        DropAt(Point);
        return;
    }
    // A press on a fold box leaves PressedItem at -1, so the row test is what lets that click
    // through to ClickAt.
    if (PressedItem >= 0 || RowAt(Point.y()) >= 0) {
        const auto Mods = Event->modifiers();
        ClickAt(Point.x(), Point.y(), false, Mods & Qt::ControlModifier, Mods & Qt::ShiftModifier);
    }
    PressedItem = -1;
}

void TDocMap::mouseDoubleClickEvent(QMouseEvent* Event) {
    const QPoint Point = Event->position().toPoint();
    ClickAt(Point.x(), Point.y(), true, false, false);
}

void TDocMap::wheelEvent(QWheelEvent* Event) {
    if (VertBar->isVisible()) VertBar->HandleWheel(Event);
}

void TDocMap::leaveEvent(QEvent*) {
    if (HintWindow) HintWindow->hide();
    if (Doc && !Dragging) Doc->EndHoverPreview();
}

void TDocMap::contextMenuEvent(QContextMenuEvent* Event) {
    if (DocMapPopup) DocMapPopup(Event->globalPos());
}

// ---------------------------------------------------------------------------

void RefreshHeadingsPane(TDoc* Doc) {
    TDocMap* Map = DocMap();
    if (!Map) return;
    if (!Doc) {
        if (Map->List) Map->Forget();
        return;
    }
    // During a preview the caret is not the user's own, and following it would move the current
    // heading.
    if (HighlightState(*Doc).Stage != 0) return;
    Map->Filled = true;
    Map->RefreshInProgress = true;
    int32_t CaretPar = Doc->Caret.Par;
    // While a header or footer is edited the caret is outside the main text; the saved caret gives
    // the place to mark in the map.
    if (Doc->EditedHeaderFooter) CaretPar = Doc->SavedCaret.Par;
    const int32_t Story = Doc->StoryOfPar(CaretPar);
    // A note has no place in the outline either. The paragraph of the field linked to it is used,
    // so the heading above the note's reference becomes current.
    if (Story == stFootnotes || Story == stEndnotes) {
        TDocPos At = Doc->Caret;
        At.Par = CaretPar;
        if (TField* Note = Doc->FindFieldAt(At, nullptr, 255, fkNoteText); Note && Note->LinkedField)
            CaretPar = Note->LinkedField->Range.Start.Par;
    }
    bool Changed = BuildDocMapItems(*Doc);
    TDocMapItems* Items = DocMapItemsOf(*Doc);
    // An unchanged outline still needs a rebuild if the pane was showing another document or had
    // been told to forget.
    if (!Changed) Changed = Map->List != Items || Map->Doc != Doc;
    const int Depth = DocMapShownDepth();
    if (Changed) {
        Map->Doc = Doc;
        Map->List = Items;
        Map->RebuildView(Items ? Items->CurrentForPar(CaretPar, Depth) : -1);
    } else if (Items) {
        // Inside a collapsed branch the collapsed heading stays current: no
        // rebuild for every keystroke there.
        const int32_t Current = Items->CurrentForPar(CaretPar, Depth);
        if (Current != Items->Current && DocMapOuterCollapsed(*Items, Current) != Items->Current)
            Map->RebuildView(Current);
    }
    Map->RefreshInProgress = false;
    // Catches up on a resize that came while there was no list. RebuildView clears the flag
    // itself.
    if (Map->RebuildPending) Map->RebuildView(Map->CurrentItem());
}

namespace {

// The map's menu: while no command group runs its commands, the map does.
void DocMapInstallMenu(TMenuItem& Menu) {
    for (size_t I = 0; I < Menu.Count(); ++I) {
        TMenuItem& Item = Menu[I];
        const int32_t Id = Item.Tag;
        if (Id == 6550 || Id == 6551 || Id == 6585 || (Id >= 6520 && Id <= 6528) || (Id >= 6560 && Id <= 6564))
            Item.OnClick = [](TMenuItem& Sender) {
                // Checked at every click, not when the menu is set up, so a command group that is
                // registered later takes over by itself.
                if (!CommandManager().GroupMissingFor(Sender.Tag)) {
                    CommandManager().ExecuteCommand(Sender.Tag);
                    return;
                }
                RunDocMapCommand(Sender.Tag);
            };
        DocMapInstallMenu(Item);
    }
}

void DocMapMenuStates(TMenuItem& Menu) {
    for (size_t I = 0; I < Menu.Count(); ++I) {
        TMenuItem& Item = Menu[I];
        const int32_t Id = Item.Tag;
        // Commands that a group carries got their state from UpdatePopupMenu; only the others are
        // set here, so this must run after it.
        if (Id != 0 && CommandManager().GroupMissingFor(Id)) {
            if (Id >= 6520 && Id <= 6528) {
                Item.Enabled = true;
                // The last digit of the tag is the depth: 6522 is checked when the depth is 2.
                // Font sizes work the same way from 6560.
                Item.Checked = Options.View.DocMap_Lvls == Id - 6520;
            } else if (Id >= 6560 && Id <= 6564) {
                Item.Enabled = true;
                Item.Checked = Options.View.DocMap_FntSize == Id - 6560;
            } else if (Id == 6550 || Id == 6551) {
                Item.Enabled = DocMapCommandEnabled(Id);
            } else if (Id == 6585) {
                Item.Enabled = true;
            }
        }
        DocMapMenuStates(Item);
    }
}

} // namespace

bool DocMapCommandEnabled(int32_t Id) {
    TDocMap* Map = DocMap();
    const bool HasRows = Map && !Map->Rows.empty();
    switch (Id) {
    // Serves as a trial run, but it writes the NewLevel marks of the selected headings as a side
    // effect.
    case 6582: return HasRows && Map->PrepareLevelChange(-1);
    case 6583: return HasRows && Map->PrepareLevelChange(+1);
    case 6570: case 6571: case 6575: case 6580: case 6581: return HasRows;
    // With a single level on show there are no children to fold.
    case 6550: case 6551: return ActiveDoc() && HasRows && DocMapShownDepth() > 0;
    default: return true;
    }
}

std::string DocMapDisabledReason(int32_t Id) {
    TDocMap* Map = DocMap();
    const int Depth = DocMapShownDepth();
    const bool Level = Id == 6582 || Id == 6583 || Id == 6550 || Id == 6551;
    // Reasons exist for promoting, demoting, expanding and collapsing; an empty string means that
    // the command is enabled or has no reason to give.
    if (!Level || DocMapCommandEnabled(Id)) return std::string();
    if (!Map || Map->Rows.empty()) return DocMapNoHeadingsReason(Depth);
    if (Id == 6582) return "some of the selected headings are of level 1, and can't be promoted even further";
    if (Id == 6583) {
        // Levels are reported counting from 1, so a deepest level of 2 reads as level 3 in the
        // message.
        int Deepest = 0;
        for (int32_t Index : Map->SelectedItems()) Deepest = std::max(Deepest, Map->List->Items[size_t(Index)].Level);
        return "some of the selected headings are of level " + std::to_string(Deepest + 1) +
               ", and can't be demoted even further";
    }
    return std::string();
}

void RunDocMapCommand(int32_t Id) {
    TDocMap* Map = DocMap();
    // Depth and font size are options and can be set without a pane, so they are handled before
    // the test for one. Tag 6523 sets depth 3.
    if (Id >= 6520 && Id <= 6528) {
        Options.View.DocMap_Lvls = Id - 6520;
        for (auto& [Owner, Items] : DocMapLists())
            if (Items) Items->ClearSelection();
        if (Map) Map->Forget();
        RequestUIUpdate();
        return;
    }
    if (Id >= 6560 && Id <= 6564) {
        if (Map) Map->SetFontSize(Id - 6560);
        else Options.View.DocMap_FntSize = uint8_t(Id - 6560);
        return;
    }
    if (!Map || !DocMapCommandEnabled(Id)) return;
    switch (Id) {
    // The marks are made afresh right before they are applied, so the change rests on the
    // selection as it is now.
    case 6582: if (Map->PrepareLevelChange(-1)) Map->ApplyLevelChange(); break;
    case 6583: if (Map->PrepareLevelChange(+1)) Map->ApplyLevelChange(); break;
    case 6570: Map->DeleteHeadings(false); break;
    case 6571: Map->DeleteHeadings(true); break;
    case 6575: Map->ConvertToBodyText(); break;
    case 6580: Map->SelectHeadings(false); break;
    case 6581: Map->SelectHeadings(true); break;
    case 6550: Map->ExpandAll(); break;
    case 6551: Map->CollapseAll(); break;
    case 6585: Map->CopyMapToClipboard(); break;
    default: break;
    }
    RequestUIUpdate();
}

void RegisterHeadingsPane() {
    TControlBoardPaneClass& Class = ControlBoardPaneClass(cbpHeadings);
    Class.Create = [](QWidget* Owner) -> QWidget* {
        auto* Map = new TDocMap(Owner);
        // Replaces an earlier registration, so the pane created last is the one that refreshes and
        // commands reach.
        DocMapPane() = Map;
        if (TMainForm* Form = MainForm()) {
            if (TMenu* Menu = Form->GetPopupMenu(msDocMap, "DOCMAP")) {
                DocMapInstallMenu(*Menu);
                Map->DocMapPopup = [Map, Menu](const QPoint& At) {
                    // The order counts: the general update comes first, the map's own states
                    // override it where no group is present, and the Qt menu is then filled from
                    // the result.
                    UpdatePopupMenu(CommandManager(), *Menu);
                    DocMapMenuStates(*Menu);
                    auto* Popup = new QMenu(Map);
                    FillQtMenu(*Popup, *Menu);
                    // popup returns at once while the menu stays open, so the menu deletes itself
                    // on closing; each right-click builds a new one.
                    Popup->setAttribute(Qt::WA_DeleteOnClose);
                    Popup->popup(At);
                };
            }
        }
        return Map;
    };
    Class.Refresh = [](QWidget*, TDoc* Doc) { RefreshHeadingsPane(Doc); };
    Class.Forget = [](QWidget*) {
        if (TDocMap* Map = DocMap()) Map->Forget();
    };
}

} // namespace qv
