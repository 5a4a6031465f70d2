// The Lists pane: its operations over the document, the pane with its filter
// and titled previews, the hover preview of a list's paragraphs and the
// full-size previews of items whose preview does not fit.
#include "panels/ListManager.h"

#include "commands/Command.h"
#include "commands/FormatCommandServices.h"
#include "document/Doc.h"
#include "document/DocPos.h"
#include "document/Lists.h"
#include "document/Par.h"
#include "document/Services.h"
#include "document/Styles.h"
#include "foundation/Colors.h"
#include "foundation/InterfaceColors.h"
#include "foundation/MsgBox.h"
#include "foundation/Options.h"
#include "foundation/ServiceBitmap.h"
#include "foundation/Units.h"
#include "layout/HoverPreview.h"
#include "panels/ControlBoard.h"
#include "panels/ControlBoardSettings.h"
#include "panels/ListForm.h"
#include "panels/ListGallery.h"
#include "platform/Gdi.h"
#include "shell/FloatingToolbarForm.h"
#include "shell/MainForm.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStyledItemDelegate>

#include <algorithm>

namespace qv {

namespace {

constexpr int32_t LmHoverPreviewsFlag = 0x200;   // "Mouse Hover Pre&views" (6510)

// QPointer becomes null by itself when Qt destroys the pane, so users of this function test the
// result each time and need no separate unregistering.
QPointer<TListManager>& LmPane() {
    static QPointer<TListManager> Pane;
    return Pane;
}

// Compares addresses and does not read through List, so it also answers for a remembered pointer
// whose list has been deleted. The other functions rely on this before they use a pointer taken
// from the pane or its memory.
bool LmIsDocList(const TDoc& Doc, const void* List) {
    if (!List) return false;
    for (const auto& L : Doc.Lists)
        if (L.get() == List) return true;
    return false;
}

void LmFocusDocument() {
    if (ControlBoardHost().FocusDocument) ControlBoardHost().FocusDocument();
}

std::string LmStyleName(const TStyle& S) { return S.DisplayName.empty() ? S.Name : S.DisplayName; }

// Goes through the hook table, so whatever function is installed there answers for the new-list
// and edit-list commands alike. List and Level are references: after the call the caller must read
// List again, because it may point to another list than the one passed in.
bool LmRunDialog(TAutoList*& List, int32_t& Level, TDoc& Doc, const std::string& Caption,
                 const TGenerateListPreviewOptions* Options, uint8_t Flags, std::unique_ptr<TAutoList>* Owned) {
    return ListPaneHooks().RunListFormatDialog(List, Level, Doc, Caption, Options, Flags, Owned);
}

// The selection's common list: nil for none or several.
TAutoList* LmSelectionList(TDoc& Doc) {
    TPooledFragment Target = Doc.SelectionOrCaretPar();
    // An unset reference and 0 both end as nil. ListPaneCommandEnabled compares the result with
    // the highlighted list, so a mixed selection does not count as being in that list.
    const int32_t Ref = GetParFormatField(Doc.GetCommonParFormat(*Target), paList);
    return Ref == UnsetInt32 || Ref == 0 ? nullptr : ListOfRef(Ref);
}

// The dialog's layout for the filter: every kind, or the list's own kind only.
uint8_t LmDialogFlags(int32_t Filter) { return Filter >= 3 ? lfoGallery : uint8_t(lfoGallery | lfoFixedKind); }

// The size is in half points: the 20 used for the titles is a 10-point font.
HFONT LmFont(const char* Face, int32_t HalfPoints, bool Bold) {
    TLogFont F;
    F.Height = HalfPointsToFontHeight(HalfPoints);
    F.Weight = Bold ? FW_BOLD : FW_NORMAL;
    F.CharSet = 1;
    F.SetFaceName(Face);
    return CreateFontIndirect(F);
}

// AutoColor is a marker and not a colour to fill with, so an automatic page background becomes
// white, as it does when there is no colour manager.
TColor LmPreviewBackground() {
    if (!ColorManagerExists()) return RGB(255, 255, 255);
    const TColor C = (*ColorManager().Current)[crPageBackground];
    return C == AutoColor ? RGB(255, 255, 255) : C;
}

QColor LmQColor(TColor C) { return QColor(GetRValue(C), GetGValue(C), GetBValue(C)); }

// The flush completes pending GDI drawing before the pixels are read. The QImage built here only
// wraps the bitmap's memory, so the copy is what lets the result outlive the bitmap.
QImage LmImageOf(TServiceBitmap& Bitmap) {
    Bitmap.DC.Flush();
    return QImage(reinterpret_cast<const uchar*>(Bitmap.Bits()), Bitmap.Width, Bitmap.Height, Bitmap.Width * 4,
                  QImage::Format_RGB32)
        .copy();
}

// Hands painting back to the pane, which knows the lists behind the rows. The pane is also the
// QObject parent, so the delegate is destroyed with it and the reference stays valid.
class TListManDelegate : public QStyledItemDelegate {
public:
    explicit TListManDelegate(TListManager& Pane) : QStyledItemDelegate(&Pane), FPane(Pane) {}
    void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
        FPane.DrawItem(*Painter, Option.rect, Index.row(), (Option.state & QStyle::State_Selected) != 0);
    }
    // LayoutControls stores the row height in each item. The scaled 150 covers the time between
    // adding an item and that layout.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& Index) const override {
        const QVariant H = Index.data(Qt::SizeHintRole);
        return H.isValid() ? H.toSize() : QSize(1, ScaleToUIFont(150));
    }

private:
    TListManager& FPane;
};

} // namespace

// ---------------------------------------------------------------------------
// The document side

bool CollectListParagraphs(TDoc& Doc, const TAutoList* List, TCompoundFragment& Fragment) {
    // Cleared first, so ranges left from an earlier use cannot mix with the new ones. A nil list
    // returns with no range at all, unlike a list without paragraphs, which gets one empty range
    // at the end of this function.
    Fragment.SetRangeCount(0);
    if (!List) return false;
    // While a header or footer is being edited, its paragraphs alone are searched; otherwise the
    // search runs from paragraph 0 to the one before the headers and footers story. Last starts at
    // -1, which would make the loop below empty.
    int32_t First = 0, Last = -1;
    if (Doc.EditedHeaderFooter) {
        const TDocRange R = Doc.GetEditedHeaderFooterRange();
        First = R.Start.Par;
        Last = R.End.Par;
    } else {
        Last = Doc.FirstParOfStory(stHeadersFooters) - 1;
    }
    Last = std::min(Last, Doc.ParCount() - 1);
    for (int32_t P = std::max(0, First); P <= Last; ++P) {
        const TPar* Par = Doc.Par(P);
        if (!Par || Par->List() != List) continue;
        int32_t End = Doc.ParLength(P);
        if (Doc.IsTablePar(P)) {
            // The cell mark goes with the last paragraph only when the whole cell
            // is in the list.
            TDocRange Cell;
            // Example: a cell spans paragraphs 4 to 6 and paragraph 6 has length 10. With all
            // three in the list the range of 6 is 0 to 10; if 4 is outside the list it is 0 to 9,
            // which leaves the cell mark out.
            Doc.GetCellRange(P, Cell);
            // The cell mark belongs to the cell's last paragraph, so earlier paragraphs of the
            // cell keep their full length without the check.
            if (Cell.End.Par == P) {
                bool Whole = true;
                for (int32_t C = Cell.Start.Par; C <= Cell.End.Par && Whole; ++C)
                    if (const TPar* CP = Doc.Par(C)) Whole = CP->List() == List;
                if (!Whole) End = std::max(0, End - 1);
            }
        }
        TDocRange R;
        RangeFromOffsets(P, 0, P, End, R);
        // Adding at the end keeps the ranges in document order, since the loop goes upwards
        // through the paragraphs.
        Fragment.InsertRange(Fragment.RangeCount(), R);
    }
    if (Fragment.RangeCount() == 0) {
        // The caller gets a fragment with one empty range at the document's start instead of none,
        // but must still go by the false result.
        Fragment.SetSingleRange(0, 0, 0, 0);
        return false;
    }
    return true;
}

// While the pane shows this document its selected row decides, even when nothing is selected; the
// remembered list counts only when the pane is absent or shows another document. Either pointer
// may be out of date, so both are looked up in the document first.
TAutoList* HighlightedPaneList(TDoc& Doc) {
    TListManager* Pane = LmPane();
    if (Pane && Pane->ShownDoc == &Doc) {
        TAutoList* L = Pane->SelectedList();
        return LmIsDocList(Doc, L) ? L : nullptr;
    }
    const void* Remembered = PaneMemory(Doc, cbpLists).Highlighted;
    return LmIsDocList(Doc, Remembered) ? static_cast<TAutoList*>(const_cast<void*>(Remembered)) : nullptr;
}

// Stores a bare address without owning the list; nil clears it. HighlightedPaneList checks it
// against the document when it is read.
void SetHighlightedPaneList(TDoc& Doc, const TAutoList* List) { PaneMemory(Doc, cbpLists).Highlighted = List; }

// Adds to Options.StyleNames without clearing it, so callers pass fresh options. Nothing is added
// when the document has no styles or List is not a real list.
void CollectListStyleNames(TDoc& Doc, const TAutoList* List, TGenerateListPreviewOptions& Options) {
    if (!Doc.Styles || !IsRealList(List)) return;
    for (const auto& S : Doc.Styles->Items) {
        if (S->List() != List) continue;
        int32_t Level = GetParFormatField(S->ParFormat, paListLevel);
        // A single-level list has just level 0, whatever level the style carries, and a style
        // without a level counts as level 0 too. The clamp then keeps the number a valid index
        // into the nine levels.
        if (List->SingleLevel || Level == UnsetInt32) Level = 0;
        Options.StyleNames.emplace_back(LmStyleName(*S), std::clamp(Level, 0, ListLevelCount - 1));
    }
}

// Copy first becomes a full copy of List, then receives the indents found in the document's
// formats for each used level. List itself is not changed, so the result can be drawn or edited
// freely.
void TakeUsedListIndents(TDoc& Doc, const TAutoList& List, TAutoList& Copy) {
    Copy.Assign(List);
    std::array<TParFormat, ListLevelCount> Pars;
    std::array<TCharFormat, ListLevelCount> Chars;
    Doc.GetListLevelFormats(&List, Pars, Chars);
    for (int32_t L = 0; L < Copy.UsedLevelCount(); ++L) {
        const int32_t First = GetParFormatField(Pars[size_t(L)], paFirstIndent);
        const int32_t Left = GetParFormatField(Pars[size_t(L)], paLeftIndent);
        // The two indents are taken as a pair, because the number stands at left plus first-line
        // indent. With a level at left 720 and first -360, taking a left of 1440 alone would move
        // the number from 360 to 1080.
        if (First == UnsetInt32 || Left == UnsetInt32) continue;
        SetParFormatField(Copy.Levels[size_t(L)].ParFormat, paFirstIndent, First);
        SetParFormatField(Copy.Levels[size_t(L)].ParFormat, paLeftIndent, Left);
    }
}

// Filters 0 to 2 are kinds themselves. With the filter for all types the highlighted list decides:
// an outline list gives 2, and no real list gives 0, simple bulleted.
int32_t NewListGalleryKind(int32_t Filter, const TAutoList* Highlighted) {
    if (Filter >= 0 && Filter < 3) return Filter;
    return IsRealList(Highlighted) ? std::clamp(Highlighted->Kind(), 0, 2) : 0;
}

bool ListHoverPreviewRange(TDoc& Doc, const TAutoList* List, TCompoundFragment& Fragment) {
    if (!LmIsDocList(Doc, List) || !CollectListParagraphs(Doc, List, Fragment)) return false;
    // Normalized before the comparison below, which works on ranges: the same text split into
    // other ranges could otherwise look like a different selection.
    Doc.NormalizeFragment(Fragment);
    // Resting on the list that is already selected exactly shows nothing new.
    const THighlightState& H = HighlightState(Doc);
    // With a highlight stage on, the saved selection is compared, so the answer depends on the
    // user's own selection and not on what a running preview shows.
    const TCompoundFragment& Current = H.Stage != 0 ? *H.SavedSelection : *Doc.Selection;
    return !Fragment.SameRanges(Current);
}

// Fits RunListFormatDialog to the hook's signature; the argument that the pane has no value for is
// passed as nil.
bool RunListsPaneFormatDialog(TAutoList*& List, int32_t& Level, TDoc& Doc, const std::string& Caption,
                              const TGenerateListPreviewOptions* Options, uint8_t Flags, std::unique_ptr<TAutoList>* Owned) {
    return RunListFormatDialog(List, Level, Doc, Caption, nullptr, Options, Flags, Owned);
}

TListPaneHooks& ListPaneHooks() {
    static TListPaneHooks Hooks;
    return Hooks;
}

bool SelectListInDocument(TDoc& Doc, TAutoList* List) {
    // The paragraphs are collected before anything is changed, so a list without reachable
    // paragraphs leaves the selection, the caret and a running hover preview as they were.
    TPooledFragment F = AcquirePooledFragment();
    if (!CollectListParagraphs(Doc, List, *F)) {
        ShowInfoBox("This list actually includes no paragraphs, or such paragraphs are part of currently unavailable "
                    "portions of this document.");
        return false;
    }
    // The hover preview has to end before the selection is replaced. Collapsed parts holding the
    // paragraphs are then expanded, so that the new selection can be seen.
    Doc.EndHoverPreview();
    Doc.NormalizeFragment(*F);
    Doc.ExpandCollapsedIn(F.get());
    {
        // Selecting the list's paragraphs keeps it highlighted in the pane.
        TStateSwitchGuard Keep(Doc, dsKeepPaneItems, true);
        // The guard must cover SelectionChanged as well as the assignment, hence the block. The
        // caret goes to the start of the whole extent, that is, to the first paragraph found.
        Doc.Selection->AssignMemory(*F);
        TDocRange Extent;
        F->GetExtent(Extent);
        Doc.Caret = Extent.Start;
        Doc.SelectionChanged();
    }
    Doc.ScrollCaretIntoView(1);
    Doc.Repaint();
    RequestUIUpdate();
    LmFocusDocument();
    return true;
}

bool IncludeSelectionInList(TDoc& Doc, TAutoList* List) {
    if (!List || !Doc.CanFormatListDirectly()) return false;
    // A list controlled by a style is refused with a message, while the refusals above are silent.
    // All of them come before the edit, so a false result means that the document is unchanged.
    if (Doc.IsListUsedByStyle(List)) {
        ShowInfoBox("Sorry but you cannot include the document selection in a style-controlled list.");
        return false;
    }
    Doc.PerformEdit(51, {List});
    RequestUIUpdate();
    LmFocusDocument();
    return true;
}

bool NewListForSelection(TDoc& Doc, int32_t Filter, const TAutoList* Highlighted) {
    if (!Doc.CanFormatListDirectly()) return false;
    const int32_t Kind = NewListGalleryKind(Filter, Highlighted);
    const TAutoList* Entry = ListGalleryDefaultEntry(Kind);
    // Nil when the gallery holds no entry of this kind; there is then nothing to start the dialog
    // from.
    if (!Entry) return false;
    // The gallery entry's picture bullets become the document's own.
    auto Copy = std::make_unique<TAutoList>();
    Copy->AssignCopyingPictures(*Entry, Doc);
    TAutoList* List = Copy.get();
    // List starts at Copy, but the dialog may point it elsewhere. Copy and Owned both live until
    // the function returns, so List can still be read when it is assigned to the document's own
    // list below.
    int32_t Level = 0;
    std::unique_ptr<TAutoList> Owned;
    if (!LmRunDialog(List, Level, Doc, "New List Format", nullptr, LmDialogFlags(Filter), &Owned)) return false;
    // A confirmed dialog can still leave no real list behind, and then none is added to the
    // document.
    if (!IsRealList(List)) return false;
    // The list is added only after the dialog was confirmed, so cancelling leaves no unused list
    // in the document's table. The format is copied into it because the edit needs a list the
    // document owns.
    TAutoList* Added = Doc.AddList();
    Added->Assign(*List);
    Doc.PerformEdit(51, {Added});
    RequestUIUpdate();
    return true;
}

bool FormatSelectionLikeList(TDoc& Doc, TAutoList* List) {
    if (!List || !Doc.CanFormatListDirectly()) return false;
    Doc.PerformEdit(54, {List});
    // The memory and the pane's row are cleared together. Painting the list box writes the
    // selected row's list back into the memory, so a row left selected would bring the highlight
    // back.
    SetHighlightedPaneList(Doc, nullptr);
    if (TListManager* Pane = LmPane(); Pane && Pane->ShownDoc == &Doc) Pane->SetItemIndex(-1);
    RequestUIUpdate();
    LmFocusDocument();
    return true;
}

bool EditPaneListFormat(TDoc& Doc, TAutoList* List, int32_t Filter) {
    if (!List) return false;
    // The dialog works on this local copy, so cancelling cannot alter the document's list; a
    // confirmed change reaches it through the edit below.
    TAutoList Copy;
    // A hybrid list keeps the indents of its own levels.
    if (List->Flags & ListFlagHybrid) Copy.Assign(*List);
    else TakeUsedListIndents(Doc, *List, Copy);
    TGenerateListPreviewOptions Options;
    // The options name the document's own list, while the dialog edits the copy, which no
    // paragraph or style refers to.
    Options.List = List;
    TAutoList* Edited = &Copy;
    int32_t Level = 0;
    std::unique_ptr<TAutoList> Owned;
    if (!LmRunDialog(Edited, Level, Doc, "Edit List Format", &Options, LmDialogFlags(Filter), &Owned)) return false;
    // An unchanged format makes no edit, and neither does a result that is not a real list.
    if (!IsRealList(Edited) || Edited->SameFormat(*List, 0)) return false;
    Doc.PerformEdit(58, {List, Edited});
    PaneChangeMarks().ListsChanged = true;
    RequestUIUpdate();
    return true;
}

bool RemovePaneListFormat(TDoc& Doc, TAutoList* List) {
    if (!List) return false;
    // Ended before the edit, so that the edit does not run while the list's paragraphs are shown
    // as a preview.
    Doc.EndHoverPreview();
    Doc.PerformEdit(53, {List});
    RequestUIUpdate();
    LmFocusDocument();
    return true;
}

// Each refusal sets its reason before returning false. The tests run from the general to the
// particular: a document, then the pane or a highlighted list, then the state of the selection.
bool ListPaneCommandEnabled(int32_t Id) {
    TCommandManager& M = CommandManager();
    TDoc* Doc = CurrentDoc();
    if (!Doc) {
        M.SetReason(0);
        return false;
    }
    // A new list needs no highlighted one, so this command is decided before that test; it asks
    // only that the pane exists.
    if (Id == 9332) {
        if (!LmPane()) {
            M.SetReason(drNotAvailableYet);
            return false;
        }
        return true;
    }
    TAutoList* List = HighlightedPaneList(*Doc);
    if (!List) {
        M.SetReason(71);
        return false;
    }
    // Including the selection is refused when its common list is already the highlighted one. A
    // selection of several lists gives nil and stays allowed.
    if (Id == 9331 && LmSelectionList(*Doc) == List) {
        M.SetReason(73);
        return false;
    }
    // Formatting the selection like the list is refused when the list is wholly selected, since
    // source and target would be the same paragraphs.
    if (Id == 9333 && Doc->ListWhollySelected(List, UnsetInt32)) {
        M.SetReason(72);
        return false;
    }
    return true;
}

void RunListPaneCommand(int32_t Id) {
    TDoc* Doc = CurrentDoc();
    if (!Doc) return;
    // The setting is a byte that may hold more than 3; larger values count as lists of all types.
    const int32_t Filter = std::clamp<int32_t>(Options.View.LstMan_ShowLists, 0, 3);
    TAutoList* List = HighlightedPaneList(*Doc);
    // The list may be nil here. Selecting then shows the message about a list without paragraphs,
    // a new list needs none, and the other operations return without doing anything.
    switch (Id) {
    case 9330: SelectListInDocument(*Doc, List); return;
    case 9331: IncludeSelectionInList(*Doc, List); return;
    case 9332: NewListForSelection(*Doc, Filter, List); return;
    case 9333: FormatSelectionLikeList(*Doc, List); return;
    case 9334: EditPaneListFormat(*Doc, List, Filter); return;
    case 9335: RemovePaneListFormat(*Doc, List); return;
    default: return;
    }
}

// ---------------------------------------------------------------------------
// The list box

TListManListBox::TListManListBox(TListManager& Pane) : TNonFlickListBox(&Pane), FPane(Pane) {
    setProperty("qvTag", 9330);
    // Without tracking, Qt sends move events only while a button is down, and the hover preview
    // would not follow the mouse.
    setMouseTracking(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
}

void TListManListBox::mousePressEvent(QMouseEvent* Event) {
    // The base class goes first because it moves the selection, which ItemClicked then reads and
    // stores.
    TNonFlickListBox::mousePressEvent(Event);
    FPane.ItemClicked();
}

void TListManListBox::mouseMoveEvent(QMouseEvent* Event) {
    TNonFlickListBox::mouseMoveEvent(Event);
    FPane.HoverAt(Event->position().toPoint());
}

void TListManListBox::mouseDoubleClickEvent(QMouseEvent* Event) {
    TNonFlickListBox::mouseDoubleClickEvent(Event);
    // Runs the command by number, which RunListPaneCommand maps to selecting the list's
    // paragraphs. A double click with no list selected, as on the placeholder, does nothing.
    if (FPane.SelectedList()) CommandManager().ExecuteCommand(9330);
}

void TListManListBox::leaveEvent(QEvent* Event) {
    TNonFlickListBox::leaveEvent(Event);
    FPane.EndHover();
}

void TListManListBox::paintEvent(QPaintEvent* Event) {
    TNonFlickListBox::paintEvent(Event);
    // The selected item and the first row are what the document remembers.
    TDoc* Doc = FPane.LiveDoc();
    // With no list selected, or one the document no longer holds, the memory stays as it is.
    // Clearing the highlight therefore takes a call of SetHighlightedPaneList.
    if (Doc && LmIsDocList(*Doc, FPane.SelectedList())) {
        TPaneMemory& Memory = PaneMemory(*Doc, cbpLists);
        Memory.Highlighted = FPane.SelectedList();
        Memory.FirstRow = TopIndex();
    }
}

// ---------------------------------------------------------------------------
// The pane

TListManager::TListManager(QWidget* Owner) : QWidget(Owner) {
    QFont Arial(QStringLiteral("Arial"), 9);
    setFont(Arial);
    ShowLbl = new QLabel(QStringLiteral("Show"), this);
    ShowLbl->setFont(Arial);
    FilterCmbBx = new QComboBox(this);
    FilterCmbBx->setFont(Arial);
    ListBx = new TListManListBox(*this);
    ListBx->setFont(Arial);
    ListBx->setItemDelegate(new TListManDelegate(*this));
    ListBx->setUniformItemSizes(true);
    // The activated signal comes from the user's choice and not from setCurrentIndex; FFilling
    // guards the handler in addition.
    connect(FilterCmbBx, &QComboBox::activated, this, [this](int Index) { FilterChange(Index); });

    // The provider lets the main window's preview mechanism call back into this pane. Its
    // functions capture this, so the destructor must take it out of the lists before the pane
    // goes.
    Provider = std::make_unique<TPreviewProvider>();
    Provider->Control = ListBx->viewport();
    Provider->HitTest = [this](const TPoint& Mouse, TPoint& ButtonPos, TPreviewItem& Item, TPoint& Anchor) {
        return PreviewHitTest(Mouse, ButtonPos, Item, Anchor);
    };
    Provider->Paint = [this](QWidget* Window, QPainter& Painter, const TPreviewItem& Item) {
        PaintFullPreview(Painter, Window->rect(), Item);
    };
    if (TMainForm* Main = MainForm()) Main->AddPreviewProvider(Provider.get());
    ApplyColors();
    ListPaneView(cbpLists) = this;
    LmPane() = this;
    // Set last, because a resize arriving earlier would lay out controls that do not exist yet.
    LayoutAllowed = true;
}

TListManager::~TListManager() {
    // The provider is removed from the main form and from the common list while it is still alive;
    // its callbacks would otherwise point into a destroyed pane.
    if (TMainForm* Main = MainForm()) Main->RemovePreviewProvider(Provider.get());
    auto& Providers = PreviewProviders();
    Providers.erase(std::remove(Providers.begin(), Providers.end(), Provider.get()), Providers.end());
    // Cleared only when it still names this pane, so a pane registered later is not dropped by the
    // end of an earlier one.
    if (ListPaneView(cbpLists) == this) ListPaneView(cbpLists) = nullptr;
    ForgetListsPaneSnapshot();
}

TListManager* ListManager() { return LmPane(); }

void TListManager::ApplyColors() {
    const TInterfaceColors& C = InterfaceColors();
    QPalette Label = ShowLbl->palette();
    Label.setColor(QPalette::WindowText, LmQColor(C.Text));
    ShowLbl->setPalette(Label);
    QPalette Box = FilterCmbBx->palette();
    Box.setColor(QPalette::Base, LmQColor(C.BarColor));
    FilterCmbBx->setPalette(Box);
    ListBx->BackgroundColor = C.Face;
    ListBx->viewport()->update();
}

// Measures the same bold font that DrawItem uses for the title, so PreviewHitTest can find where
// the drawn preview begins. The tiny bitmap merely supplies a device context.
int TListManager::TitleHeight() const {
    TServiceBitmap Probe(4, 4);
    Probe.AllocateBits();
    Probe.DC.SelectFont(LmFont("Arial", 20, true));
    TTextMetric M;
    Probe.DC.GetTextMetrics(M);
    return M.Height;
}

void TListManager::LayoutControls() {
    // Layout waits until a document is shown. The refresh callback sees LayoutPending and calls
    // this again once ShowDoc has set one.
    if (!ShownDoc) {
        LayoutPending = true;
        return;
    }
    LayoutPending = false;
    ShowLbl->adjustSize();
    ShowLbl->move(2, 7);
    // The filter is filled once, on the first real layout. FFilling keeps FilterChange from taking
    // the filling for a user's choice.
    if (!FFilterFilled) {
        FFilling = true;
        FilterCmbBx->addItems({QStringLiteral("simple bulleted lists"), QStringLiteral("simple numbered lists"),
                               QStringLiteral("outline lists"), QStringLiteral("lists of all types")});
        FilterCmbBx->setCurrentIndex(std::clamp<int>(Options.View.LstMan_ShowLists, 0, 3));
        FFilling = false;
        FFilterFilled = true;
    }
    const int Left = ShowLbl->x() + ShowLbl->width() + 4;
    FilterCmbBx->setGeometry(Left, 3, std::max(20, width() - 2 - Left), FilterCmbBx->sizeHint().height());
    const int FilterBottom = FilterCmbBx->y() + FilterCmbBx->height();
    // Whole rows fill the height. Example with height 500, filter bottom 27 and a scaled 150 of
    // 150: (500 - 27 - 10) / 150 gives 3 rows, (500 - 27 - 8) / 3 makes each 155 high, and the
    // list box of 3 * 155 + 4 = 469 starts at 31 and ends at 500.
    const int Rows = std::max(1, (height() - FilterBottom - 10) / std::max(1, ScaleToUIFont(150)));
    const int ItemHeight = std::max(1, (height() - FilterBottom - 8) / Rows);
    ListBx->setGeometry(0, FilterBottom + 4, width(), Rows * ItemHeight + 4);
    for (int I = 0; I < ListBx->count(); ++I) ListBx->item(I)->setSizeHint(QSize(1, ItemHeight));
    ListBx->doItemsLayout();
    ListBx->viewport()->update();
}

void TListManager::resizeEvent(QResizeEvent* Event) {
    QWidget::resizeEvent(Event);
    if (LayoutAllowed) LayoutControls();
}

void TListManager::ShowFilter(int32_t Filter) {
    // A focused filter box is left alone, so a refresh does not change the entry under the user's
    // hands.
    if (!FFilterFilled || FilterCmbBx->hasFocus()) return;
    FFilling = true;
    FilterCmbBx->setCurrentIndex(std::clamp(Filter, 0, 3));
    FFilling = false;
}

void TListManager::FilterChange(int Index) {
    if (FFilling || Index < 0) return;
    Options.View.LstMan_ShowLists = uint8_t(std::clamp(Index, 0, 3));
    // Refreshes at once and not by request, because the next line needs to know whether the new
    // filter left lists or just the placeholder.
    RefreshUINow();
    if (FPlaceholder) LmFocusDocument();
    else ListBx->setFocus();
}

// Nil for the placeholder and for rows out of range. The pointer dates from the last refresh, so
// callers must check it with LmIsDocList before reading the list.
TAutoList* TListManager::ItemList(int Row) const {
    if (FPlaceholder || Row < 0 || Row >= int(FItems.size())) return nullptr;
    return static_cast<TAutoList*>(const_cast<void*>(FItems[size_t(Row)].Object));
}

void TListManager::SetPaneItems(const std::vector<TListPaneItem>& Items, bool Placeholder) {
    FFilling = true;
    // The item data and the metrics are replaced before the rows are made, because drawing looks
    // both up by row number. Old metrics would describe the previous lists.
    FItems = Items;
    FPlaceholder = Placeholder;
    Metrics.assign(Items.size(), TListPreviewMetrics{});
    ListBx->clear();
    for (const TListPaneItem& I : Items) {
        auto* Item = new QListWidgetItem(ListBx);
        // Rows for lists carry no text, as DrawItem paints them from the list itself. The
        // placeholder row has no flags, so it cannot be selected or enabled.
        if (Placeholder) {
            Item->setText(QString::fromStdU16String(I.Text));
            Item->setFlags(Qt::NoItemFlags);
        }
    }
    FFilling = false;
    // New rows have no size hint until this layout gives them one.
    if (LayoutAllowed) LayoutControls();
}

int TListManager::ItemIndex() const { return FPlaceholder ? -1 : ListBx->currentRow(); }

void TListManager::SetItemIndex(int Index) {
    FFilling = true;
    if (Index >= 0 && Index < ListBx->count() && !FPlaceholder) {
        ListBx->setCurrentRow(Index);
    } else {
        // An index out of range, or the placeholder, means no selection. Both the current row and
        // the selection are cleared, since Qt keeps them separately.
        ListBx->setCurrentRow(-1);
        ListBx->clearSelection();
    }
    FFilling = false;
    ListBx->viewport()->update();
}

int TListManager::TopRow() const { return ListBx->TopIndex(); }

void TListManager::SetTopRow(int Row) {
    if (Row >= 0 && Row < ListBx->count()) ListBx->scrollToItem(ListBx->item(Row), QAbstractItemView::PositionAtTop);
}

int TListManager::VisibleRows() const { return std::max(1, ListBx->VisibleRows()); }

bool TListManager::PaneEnabled() const { return ListBx->isEnabled(); }

void TListManager::SetPaneEnabled(bool Enabled) {
    // Focus is moved first: Qt takes it away from a disabled widget and would choose the next
    // holder itself.
    if (!Enabled && ListBx->hasFocus()) LmFocusDocument();
    ListBx->setEnabled(Enabled);
}

bool TListManager::PaneHasFocus() const { return ListBx->hasFocus(); }

void TListManager::Repaint() { ListBx->viewport()->update(); }

TDoc* TListManager::LiveDoc() const {
    // Compares ShownDoc by address only. If it is neither the active nor the current document, the
    // stored serial finds it among the open ones, so a closed document is not read through the
    // pointer.
    if (!ShownDoc) return nullptr;
    if (ShownDoc == ActiveDoc() || ShownDoc == CurrentDoc()) return ShownDoc;
    // A document that is no longer the active one may be gone.
    return FindOpenDocBySerial(ShownDocSerial);
}

void TListManager::ShowDoc(TDoc* Doc) {
    ShownDoc = Doc;
    // The serial is taken now, while the document is certain to exist, for LiveDoc to use later.
    // Without a document the items are dropped too, as they point to its lists.
    ShownDocSerial = Doc ? Doc->DocSerial : 0;
    if (!Doc && !FItems.empty()) SetPaneItems({}, true);
}

void TListManager::ItemClicked() {
    TDoc* Doc = LiveDoc();
    if (FFilling || !Doc) return;
    SetHighlightedPaneList(*Doc, SelectedList());
    RequestUIUpdate();
}

void TListManager::DrawItem(QPainter& Painter, const QRect& Rect, int Row, bool Selected) {
    const TInterfaceColors& Colors = InterfaceColors();
    if (FPlaceholder) {
        Painter.fillRect(Rect, LmQColor(Colors.Face));
        if (Row == 0 && !FItems.empty()) {
            Painter.setPen(QColor(0x80, 0x80, 0x80));
            Painter.drawText(Rect.adjusted(2, 2, 0, 0), Qt::AlignLeft | Qt::AlignTop,
                             QString::fromStdU16String(FItems[0].Text));
        }
        return;
    }
    TAutoList* List = ItemList(Row);
    TDoc* Doc = LiveDoc();
    // A list the document no longer holds is never drawn; the refresh that
    // follows shows what the document has now.
    if (!Doc || !LmIsDocList(*Doc, List)) {
        Painter.fillRect(Rect, LmQColor(Colors.Face));
        RequestUIUpdate();
        return;
    }
    // The scroll bar lies over the rows, so its thickness is taken off the drawing width.
    const int Scroll = ListBx->NeedsScrollBar() ? ListBx->ScrollBar->Thickness : 0;
    const int W = std::max(1, Rect.width() - Scroll), H = std::max(1, Rect.height());
    TServiceBitmap Bitmap(W, H);
    Bitmap.AllocateBits();
    Bitmap.FillArea(0, 0, W, H, Colors.Face);
    TDeviceContext& Dc = Bitmap.DC;
    Dc.SetBkMode(TRANSPARENT);
    Dc.SetTextColor(Colors.Text);
    Dc.SelectFont(LmFont("Arial", 20, true));
    // The number is the row's position in the pane under the current filter, so the same list can
    // have another number under another filter.
    const std::string Title = "List " + std::to_string(Row + 1);
    const WideString WTitle(Title.begin(), Title.end());
    Dc.TextOutW(4, 2, WTitle.data(), int32_t(WTitle.size()));
    TTextMetric M;
    Dc.GetTextMetrics(M);
    const int TitleH = M.Height;
    // The kind is added only when all types are shown together; under the other filters it would
    // be the same in every row.
    if (std::clamp<int>(Options.View.LstMan_ShowLists, 0, 3) == 3) {
        const int TitleW = Dc.GetTextExtentPointW(WTitle.data(), int32_t(WTitle.size())).Cx;
        Dc.SelectFont(LmFont("Arial", 20, false));
        const std::string Kind = std::string(" (") + ListKindName(List->Kind()) + ")";
        const WideString WKind(Kind.begin(), Kind.end());
        Dc.TextOutW(4 + TitleW, 2, WKind.data(), int32_t(WKind.size()));
    }
    const TRect Preview{4, TitleH + 4, W - 4, H - 4};
    if (Preview.Right > Preview.Left && Preview.Bottom > Preview.Top) {
        TGenerateListPreviewOptions O;
        O.List = List;
        CollectListStyleNames(*Doc, List, O);
        // The preview shows the indents the list's paragraphs actually use.
        TAutoList Shown;
        TakeUsedListIndents(*Doc, *List, Shown);
        // The drawing fills in the metrics for this row, and PreviewHitTest later reads them to
        // decide whether a full-size preview is offered. Drawing is thus what keeps that decision
        // current.
        if (Metrics.size() <= size_t(Row)) Metrics.resize(size_t(Row) + 1);
        DrawListPreview(&Shown, NoListLevel, Doc, LmPreviewBackground(), &Metrics[size_t(Row)], &O, 0,
                        AutoPreviewLines, Preview, Bitmap);
        Metrics[size_t(Row)].ItemIndex = Row;
        Bitmap.FrameBox(Preview.Left, Preview.Top, Preview.Right, Preview.Bottom, Colors.Track);
    }
    if (Selected) {
        const TColor Blue = ColorManagerExists() ? ColorManager().VisibleColorOnBg(RGB(0, 0, 0xFF), Colors.Face)
                                                 : RGB(0, 0, 0xFF);
        Bitmap.FrameBox(1, 1, W - 1, H - 1, Blue);
    } else {
        // From the second row on, the frame starts one pixel above the bitmap, so its top edge is
        // cut off and the line between two rows is the bottom edge of the upper one, not a double
        // line.
        Bitmap.FrameBox(0, Row == 0 ? 0 : -1, W, H, Colors.Track);
    }
    Painter.drawImage(Rect.topLeft(), LmImageOf(Bitmap));
}

bool TListManager::PreviewHitTest(const TPoint& Mouse, TPoint& ButtonPos, TPreviewItem& Item, TPoint& Anchor) {
    if (FPlaceholder) return false;
    const QPoint Local = ListBx->viewport()->mapFromGlobal(QPoint(Mouse.X, Mouse.Y));
    QListWidgetItem* Under = ListBx->itemAt(Local);
    if (!Under) return false;
    const int Row = ListBx->row(Under);
    // Only a row whose last drawing was cut short gets the preview button.
    if (Row < 0 || size_t(Row) >= Metrics.size() || !Metrics[size_t(Row)].Truncated) return false;
    const QRect R = ListBx->visualItemRect(Under);
    const int Scroll = ListBx->NeedsScrollBar() ? ListBx->ScrollBar->Thickness : 0;
    // QRect's bottomRight lies one pixel inside the true edge, hence the added 1. The button is
    // placed 34 scaled units up and left from there, and further left by the scroll bar.
    const QPoint Corner = ListBx->viewport()->mapToGlobal(R.bottomRight() + QPoint(1, 1));
    ButtonPos = TPoint{Corner.x() - ScaleToUIFont(34) - Scroll, Corner.y() - ScaleToUIFont(34)};
    // The offset of 4 and the title height plus 4 repeat the preview's corner in DrawItem, so the
    // full-size preview opens over the cut one. Both places have to change together.
    const QPoint Origin = ListBx->viewport()->mapToGlobal(R.topLeft() + QPoint(4, TitleHeight() + 4));
    Anchor = TPoint{Origin.x(), Origin.y()};
    const TListPreviewMetrics& Mx = Metrics[size_t(Row)];
    Item.Rect = TRect{0, 0, Mx.NeededWidth, Mx.NeededHeight};
    Item.VertOffset = Mx.FirstLevelOffset;
    // The row number is what PaintFullPreview receives to find the list again.
    Item.Data1 = Row;
    Item.Data2 = 0;
    return true;
}

void TListManager::PaintFullPreview(QPainter& Painter, const QRect& Client, const TPreviewItem& Item) {
    TAutoList* List = ItemList(Item.Data1);
    TDoc* Doc = LiveDoc();
    const QRect Inner = Client.adjusted(1, 1, -1, -1);
    // The list is looked up and checked again, because the document may have changed since the hit
    // test. One pixel on each side of the client area stays undrawn.
    if (!Doc || !LmIsDocList(*Doc, List) || Inner.width() <= 0 || Inner.height() <= 0) return;
    TServiceBitmap Bitmap(Inner.width(), Inner.height());
    Bitmap.AllocateBits();
    TGenerateListPreviewOptions O;
    O.List = List;
    CollectListStyleNames(*Doc, List, O);
    TAutoList Shown;
    TakeUsedListIndents(*Doc, *List, Shown);
    // No metrics are passed, so the row keeps those of its small preview, on which the hit test
    // depends.
    DrawListPreview(&Shown, NoListLevel, Doc, LmPreviewBackground(), nullptr, &O, 0, AutoPreviewLines,
                    TRect{0, 0, Inner.width(), Inner.height()}, Bitmap);
    Painter.drawImage(Inner.topLeft(), LmImageOf(Bitmap));
}

void TListManager::HoverAt(const QPoint& Pos) {
    TDoc* Doc = LiveDoc();
    if (!Doc || Doc != CurrentDoc()) return;
    QListWidgetItem* Under = ListBx->itemAt(Pos);
    TAutoList* List = Under ? ItemList(ListBx->row(Under)) : nullptr;
    // No preview starts while a button is down, a widget holds the mouse, the program is inactive,
    // the list is disabled or a header or footer is being edited.
    const bool Allowed = (Options.View.Flags & LmHoverPreviewsFlag) && QApplication::mouseButtons() == Qt::NoButton &&
                         !QWidget::mouseGrabber() && QApplication::activeWindow() && ListBx->isEnabled() &&
                         !Doc->EditedHeaderFooter;
    TPooledFragment F = AcquirePooledFragment();
    // Moving to empty space, to the placeholder or to a list with nothing new to show also ends
    // the running preview.
    if (Allowed && ListHoverPreviewRange(*Doc, List, *F)) Doc->BeginHoverPreview(F.get(), nullptr, false);
    else Doc->EndHoverPreview();
}

void TListManager::EndHover() {
    if (TDoc* Doc = LiveDoc(); Doc && Doc == CurrentDoc()) Doc->EndHoverPreview();
}

void RegisterListsPane() {
    TControlBoardPaneClass& Class = ControlBoardPaneClass(cbpLists);
    Class.Create = [](QWidget* Owner) -> QWidget* { return new TListManager(Owner); };
    Class.Refresh = [](QWidget*, TDoc* Doc) {
        TListManager* Pane = LmPane();
        if (!Pane) return;
        // ShowDoc comes first, since filling the rows lays them out and layout needs a shown
        // document. The last step makes up for a layout that is still pending, for example when
        // the refresh left the rows as they were.
        Pane->ShowDoc(Doc);
        if (!Doc) return;
        Pane->ShowFilter(Options.View.LstMan_ShowLists);
        RefreshListsPane(Doc, *Pane);
        if (Pane->LayoutPending && Pane->ShownDoc) Pane->LayoutControls();
    };
    // Dropping the document also empties the rows, so the pane keeps no pointers to its lists.
    Class.Forget = [](QWidget*) {
        if (TListManager* Pane = LmPane()) Pane->ShowDoc(nullptr);
    };
    Class.ApplyColors = [](QWidget* Pane) {
        if (auto* P = qobject_cast<TListManager*>(Pane)) P->ApplyColors();
    };
    TFormatCommandServices& S = FormatCommandServices();
    // The command layer reaches the pane's commands through these two entries; they work on the
    // current document and also serve when no pane exists.
    S.ListPaneCommandEnabled = ListPaneCommandEnabled;
    S.RunListPaneCommand = RunListPaneCommand;
}

} // namespace qv
