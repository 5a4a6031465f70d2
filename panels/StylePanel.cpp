/*
 * Shows the document's styles as a list of drawn samples or as a tree of derivation, and runs the
 * commands on the highlighted one. The highlight is a shown name kept in the document's pane
 * memory; until one is stored, the row current in the pane stands in for it. Commands turn that
 * name into a style index, change a copy of the style list inside a change record and hand the
 * record to one edit on the document. That edit marks the styles as changed and requests a UI
 * update. The pane receives its rows through SetPaneItems, which also rebuilds the tree.
 */
#include "panels/StylePanel.h"

#include "commands/Command.h"
#include "commands/CommandIds.h"
#include "commands/HotKeys.h"
#include "commands/FormatCommandServices.h"
#include "document/Doc.h"
#include "document/Par.h"
#include "document/Services.h"
#include "document/Styles.h"
#include "document/UndoSteps.h"
#include "foundation/Options.h"
#include "foundation/ScrollControlsW.h"
#include "foundation/Units.h"
#include "panels/ControlBoard.h"
#include "panels/ControlBoardSettings.h"
#include "panels/EditStyleForm.h"
#include "panels/SampleImage.h"
#include "panels/StyleEditing.h"
#include "panels/StyleListForms.h"

#include <QCheckBox>
#include <QDropEvent>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QRadioButton>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <QTreeWidget>

#include <algorithm>

namespace qv {

namespace {

// Both flags are bits of Options.Internal.Flags, so the view and the popup setting belong to the
// program's options and not to one pane.
constexpr int32_t SPListViewFlag = 0x10000;
constexpr int32_t SPPopupFlag = 0x800;
// Tree items carry their style's index under this role; dragging and tool tips read it back, so it
// must be set on each node.
constexpr int SPStyleRole = Qt::UserRole + 1;

// The QPointer turns null by itself when the pane is destroyed, so callers test it before use.
QPointer<TStylePanel>& SPPane() {
    static QPointer<TStylePanel> Pane;
    return Pane;
}

QString SPText(const AnsiString& Text) { return QString::fromStdU16String(AnsiToWide(Text)); }

// This name is also the key by which a highlighted style is remembered and found again, so storing
// and searching must both go through it.
const AnsiString& SPShownName(const TStyle& S) { return S.DisplayName.empty() ? S.Name : S.DisplayName; }

void SPFocusDocument() {
    if (ControlBoardHost().FocusDocument) ControlBoardHost().FocusDocument();
}

// List items have no text of their own: the row number is all the delegate passes on, and the pane
// draws from its own items.
class TStyleListDelegate : public QStyledItemDelegate {
public:
    TStyleListDelegate(TStylePanel& Pane) : QStyledItemDelegate(&Pane), FPane(Pane) {}
    void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
        FPane.DrawItem(*Painter, Option.rect, Index.row(), (Option.state & QStyle::State_Selected) != 0);
    }
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        // Must agree with the row height SetPaneItems gives its items, since the list uses uniform
        // item sizes.
        return QSize(1, ScaleToUIFont(34));
    }

private:
    TStylePanel& FPane;
};

// The tree takes drops onto nodes only and hands them to the pane.
class TStyleTreeWidget : public QTreeWidget {
public:
    TStyleTreeWidget(TStylePanel& Pane) : QTreeWidget(&Pane), FPane(Pane) {
        setHeaderHidden(true);
        setDragEnabled(true);
        setAcceptDrops(true);
        setDropIndicatorShown(true);
        setDragDropMode(QAbstractItemView::DragDrop);
        setDefaultDropAction(Qt::MoveAction);
    }

protected:
    // Pressing a node makes it current, so the current item is taken as the dragged one. The drop
    // is offered only where the dragged style could be based on the one under the mouse.
    void dragMoveEvent(QDragMoveEvent* Event) override {
        QTreeWidgetItem* Target = itemAt(Event->position().toPoint());
        QTreeWidgetItem* Dragged = currentItem();
        const bool Allowed = Target && Dragged && FPane.LiveDoc() && FPane.LiveDoc()->Styles &&
                             CanRebaseStyle(*FPane.LiveDoc()->Styles, Dragged->data(0, SPStyleRole).toInt(),
                                            Target->data(0, SPStyleRole).toInt());
        if (Allowed) Event->acceptProposedAction();
        else Event->ignore();
    }
    void dropEvent(QDropEvent* Event) override {
        QTreeWidgetItem* Target = itemAt(Event->position().toPoint());
        QTreeWidgetItem* Dragged = currentItem();
        Event->ignore();   // the tree is rebuilt from the document, never moved in place
        if (Target && Dragged) FPane.DropOnNode(Dragged, Target);
    }

private:
    TStylePanel& FPane;
};

TDoc* SPActiveDoc() { return CurrentDoc(); }

} // namespace

// The hooks live in one static object, so a replaced dialog stays in force for later calls.
TStylePaneHooks& StylePaneHooks() {
    static TStylePaneHooks Hooks;
    return Hooks;
}

// ---------------------------------------------------------------------------
// Operations

std::string HighlightedStyleName(TDoc& Doc) {
    // A remembered name wins. Without one, the pane's current row answers, but only while the pane
    // shows this very document.
    const std::string& Name = PaneMemory(Doc, cbpStyles).StyleName;
    if (Name.empty() && SPPane() && SPPane()->ShownDoc == &Doc) {
        const int32_t Shown = SPPane()->StyleOfRow(SPPane()->ItemIndex());
        if (Shown >= 0) return SPShownName(*Doc.Styles->At(Shown));
    }
    return Name;
}

// Gives the index in the document's own list, or -1 when nothing is highlighted or the remembered
// name no longer exists, as after a rename elsewhere. With equal shown names the first style wins.
int32_t HighlightedStyleIndex(TDoc& Doc) {
    std::string Name = HighlightedStyleName(Doc);
    // Until the user picks one, the pane highlights the caret's style.
    if (Name.empty() && SPPane() && SPPane()->ShownDoc == &Doc) {
        const int32_t Shown = SPPane()->StyleOfRow(SPPane()->ItemIndex());
        if (Shown >= 0) return Shown;
    }
    if (Name.empty() || !Doc.Styles) return -1;
    for (int32_t I = 0; I < Doc.Styles->Count(); ++I)
        if (SPShownName(*Doc.Styles->At(I)) == Name) return I;
    return -1;
}

// Stores the name and not the index, because indexes shift when styles are added or deleted. An
// empty name returns the highlight to the pane's current row.
void SetHighlightedStyle(TDoc& Doc, const std::string& DisplayName) {
    PaneMemory(Doc, cbpStyles).StyleName = DisplayName;
    RequestUIUpdate();
}

namespace {

bool SPRunStyleDialog(TStyle& Style, int32_t Index, int32_t Flags) {
    return StylePaneHooks().EditStyle(Style, Index, Flags);
}

// The common end of each style change here. Info is given up to the edit, so the caller must not
// use the record afterwards. An empty Remembered leaves the stored highlight as it was.
void SPApply(TDoc& Doc, std::unique_ptr<TFormatStyleListInfo> Info, const std::string& Remembered) {
    {
        // The guard covers the edit alone; its scope ends before the highlight and the update
        // requests.
        TStateSwitchGuard KeepView(Doc, dsKeepView, true);
        Doc.PerformEdit(10, {Info.release()});
    }
    if (!Remembered.empty()) SetHighlightedStyle(Doc, Remembered);
    PaneChangeMarks().StylesChanged = true;
    RequestUIUpdate();
}

} // namespace

// Handles import (9625), a new style (9600) and, for any other command, modifying the highlighted
// style. The work happens on the record's list, so a cancelled dialog drops the record unapplied.
// The snapshot of the lists is restored on cancel and handed to the record on success.
bool EditStyles(TDoc& Doc, int32_t Command) {
    if (!Doc.Styles) return false;
    TListSnapshot Lists(Doc);
    auto Info = NewStyleListChange(Doc);
    TStyleList& L = *Info->NewStyles;
    if (Command == 9625) {
        int32_t Selected = -1;
        if (!ImportStylesIntoList(*Info, Selected)) {
            Lists.Restore();
            return false;
        }
        const std::string Name = L.At(Selected) ? SPShownName(*L.At(Selected)) : std::string();
        // Must come before SPApply, which takes the record away.
        Lists.HandTo(*Info);
        SPApply(Doc, std::move(Info), Name);
        return true;
    }
    int32_t Index = -1;
    if (Command == 9600) Index = AppendNewStyle(L);
    else Index = HighlightedStyleIndex(Doc);
    // Also ends the command when no style is highlighted, since Index is then -1.
    if (!L.At(Index)) return false;
    // The dialog edits a copy, so the style in the record's list changes only at the Assign after
    // OK.
    TStyle Copy(&L, *L.At(Index));
    Copy.EditorIndex[0] = L.At(Index)->EditorIndex[0];
    Copy.EditorIndex[1] = Index;
    if (!SPRunStyleDialog(Copy, Index, Command == 9600 ? esfNewStyle : 0)) {
        Lists.Restore();
        return false;
    }
    MarkStyleAndDerivedChanged(*Info, L, Index);
    L.At(Index)->Assign(Copy);
    StyleManager().MatchBuiltInStyles(L);
    // Read after the Assign, so a style renamed in the dialog stays highlighted under its new
    // name.
    const std::string Name = SPShownName(*L.At(Index));
    Lists.HandTo(*Info);
    SPApply(Doc, std::move(Info), Name);
    return true;
}

// Works on the record's list and returns false, with the document unedited, when nothing is
// highlighted or the deletion is refused.
bool DeleteHighlightedStyle(TDoc& Doc) {
    int32_t Index = HighlightedStyleIndex(Doc);
    if (Index < 0) return false;
    auto Info = NewStyleListChange(Doc);
    if (!DeleteStyleFromList(*Info, Index, false)) return false;
    // Index is looked up again after the deletion, and the style found there becomes the
    // highlight. If there is none, the name stays empty and SPApply keeps the remembered one.
    const TStyle* Next = Info->NewStyles->At(Index);
    const std::string Name = Next ? SPShownName(*Next) : std::string();
    SPApply(Doc, std::move(Info), Name);
    return true;
}

// Checks the pair itself, although the tree has already tested it while dragging, so it can be
// called with any two indexes. The indexes come from the document's list and are used unchanged in
// the record's copy.
bool RebaseStyleByDrag(TDoc& Doc, int32_t Dragged, int32_t Target) {
    if (!Doc.Styles || !CanRebaseStyle(*Doc.Styles, Dragged, Target)) return false;
    auto Info = NewStyleListChange(Doc);
    TStyleList& L = *Info->NewStyles;
    L.At(Dragged)->BasedOn = Target;
    MarkStyleAndDerivedChanged(*Info, L, Dragged);
    SPApply(Doc, std::move(Info), SPShownName(*L.At(Dragged)));
    return true;
}

// Returns the number of visible paragraphs in the highlighted style. With CountOnly the selection,
// caret and view stay untouched, which lets the enabling check call it.
int32_t SelectStyleParagraphs(TDoc& Doc, bool CountOnly) {
    const int32_t Style = HighlightedStyleIndex(Doc);
    if (Style < 0) return 0;
    int32_t First = 0, Last = -1;
    std::vector<std::pair<int32_t, int32_t>> Spans;
    // While a header or footer is edited only its paragraphs are searched; otherwise the main
    // text, footnotes and endnotes are. Spans include both end paragraphs, and a story without
    // paragraphs adds none.
    if (Doc.EditedHeaderFooter) {
        const TDocRange R = Doc.GetEditedHeaderFooterRange();
        Spans.emplace_back(R.Start.Par, R.End.Par);
    } else {
        for (TStory S : {stMain, stFootnotes, stEndnotes}) {
            First = Doc.FirstParOfStory(S);
            Last = Doc.LastParOfStory(S);
            if (First >= 0 && Last >= First) Spans.emplace_back(First, Last);
        }
    }
    TPooledFragment Fragment{AcquireFragment()};
    // The ranges are appended at RangeCount() below, so the fragment has to start with none.
    Fragment->SetRangeCount(0);
    int32_t Count = 0;
    for (const auto& [From, To] : Spans) {
        for (int32_t P = From; P <= To; ++P) {
            const TPar* Par = Doc.Par(P);
            if (!Par || GetParFormatField(Par->ParFormat, paStyle) != Style || Doc.IsParHidden(P)) continue;
            int32_t End = Par->Length();
            if (Doc.IsTablePar(P)) {
                // A cell with paragraphs of another style keeps its cell mark out.
                TDocRange Cell;
                Doc.GetCellRange(P, Cell);
                // Only the cell's last paragraph holds the cell mark, so earlier paragraphs keep
                // their full length.
                if (Cell.End.Par == P) {
                    bool Mixed = false;
                    for (int32_t C = Cell.Start.Par; C <= Cell.End.Par && !Mixed; ++C)
                        if (const TPar* CP = Doc.Par(C)) Mixed = GetParFormatField(CP->ParFormat, paStyle) != Style;
                    // For example, a last paragraph of length 6 in a mixed cell is selected from 0
                    // to 5; length 0 stays 0.
                    if (Mixed) End = std::max(0, End - 1);
                }
            }
            ++Count;
            if (CountOnly) continue;
            TDocRange R;
            RangeFromOffsets(P, 0, P, End, R);
            Fragment->InsertRange(Fragment->RangeCount(), R);
        }
    }
    // With no match the function leaves here, so the existing selection survives.
    if (CountOnly || Count == 0) return Count;
    Fragment->Normalize();
    Doc.ExpandCollapsedIn(Fragment.get());
    Doc.Selection->AssignMemory(*Fragment);
    Doc.SelectionChanged();
    TDocRange Extent;
    Fragment->GetExtent(Extent);
    // The caret goes to the start of the whole extent, so the view scrolls to the first match.
    Doc.Caret = Extent.Start;
    Doc.ScrollCaretIntoView(1);
    RequestUIUpdate();
    SPFocusDocument();
    return Count;
}

// When it refuses, it also leaves a reason with the command manager. New style and import need
// only a document; the other commands need a highlighted style.
bool StylePaneCommandEnabled(int32_t Id) {
    TCommandManager& M = CommandManager();
    TDoc* Doc = SPActiveDoc();
    if (!Doc) {
        M.SetReason(0);
        return false;
    }
    switch (Id) {
    case 9600: case 9625: return true;
    default: break;
    }
    const int32_t Index = HighlightedStyleIndex(*Doc);
    if (Index < 0) {
        M.SetReason(drNotAvailableYet);
        return false;
    }
    // Only the style whose BuiltInId is 0 is refused for deletion here; other built-in ids pass
    // this check.
    if (Id == 9610 && Doc->Styles->At(Index)->BuiltInId == 0) {
        M.SetReason(70);
        return false;
    }
    // This walks the paragraphs of the searched stories on each query, so its cost grows with the
    // document.
    if (Id == 9620 && SelectStyleParagraphs(*Doc, true) == 0) {
        M.SetReason(69);
        return false;
    }
    return true;
}

// The operations repeat their own checks for a missing style, so a command run without a prior
// enabling query does nothing harmful to its index.
void RunStylePaneCommand(int32_t Id) {
    TDoc* Doc = SPActiveDoc();
    if (!Doc) return;
    switch (Id) {
    case 9600: case 9601: case 9625: EditStyles(*Doc, Id); return;
    case 9610: DeleteHighlightedStyle(*Doc); return;
    case 9609: {
        int32_t Index = HighlightedStyleIndex(*Doc);
        if (Index < 0) return;
        // Taken before the edit and stored after it. If the name came only from the pane's current
        // row, it thereby becomes a remembered highlight.
        const std::string Name = HighlightedStyleName(*Doc);
        Doc->PerformEdit(11, {&Index});
        SetHighlightedStyle(*Doc, Name);
        return;
    }
    case 9615: {
        const AnsiString Name = HighlightedStyleName(*Doc);
        if (Name.empty()) return;
        // The value is passed as the address of a local, which lives until the call returns.
        CommandManager().ExecuteValuedCommand(cmStyle, &Name);
        SPFocusDocument();
        return;
    }
    case 9620: SelectStyleParagraphs(*Doc, false); return;
    default: return;
    }
}

// ---------------------------------------------------------------------------
// The pane

TStylePanel::TStylePanel(QWidget* Owner) : QWidget(Owner) {
    StylesLbl = new QLabel(QStringLiteral("Styles:"), this);
    QFont Bold = StylesLbl->font();
    Bold.setBold(true);
    StylesLbl->setFont(Bold);
    TreeRb = new QRadioButton(QStringLiteral("tree"), this);
    ListRb = new QRadioButton(QStringLiteral("list"), this);
    StyleLstBx = new TListBoxEx(this);
    StyleLstBx->setItemDelegate(new TStyleListDelegate(*this));
    StyleLstBx->setUniformItemSizes(true);
    // Tool tip events arrive at the viewport and not at the list itself, so the filter is
    // installed there, as it is for the tree.
    StyleLstBx->viewport()->installEventFilter(this);
    StyleTree = new TStyleTreeWidget(*this);
    StyleTree->viewport()->installEventFilter(this);
    PopupChk = new QCheckBox(QStringLiteral("Popup descriptions"), this);
    PopupChk->setChecked((Options.Internal.Flags & SPPopupFlag) != 0);
    (ListView() ? ListRb : TreeRb)->setChecked(true);

    // Swaps the visible control at once and marks the styles as changed so that the pane is
    // refreshed.
    auto Switch = [this](bool List) {
        if (List) Options.Internal.Flags |= SPListViewFlag;
        else Options.Internal.Flags &= ~SPListViewFlag;
        LayoutControls();
        PaneChangeMarks().StylesChanged = true;
        RequestUIUpdate();
    };
    // The clicked signal comes from the user only, so setting a button's state in code does not
    // run the switch.
    connect(TreeRb, &QRadioButton::clicked, this, [Switch] { Switch(false); });
    connect(ListRb, &QRadioButton::clicked, this, [Switch] { Switch(true); });
    connect(PopupChk, &QCheckBox::clicked, this, [](bool On) {
        if (On) Options.Internal.Flags |= SPPopupFlag;
        else Options.Internal.Flags &= ~SPPopupFlag;
    });
    connect(StyleLstBx, &QListWidget::currentRowChanged, this, [this](int Row) {
        // Filling the list or moving its row in code must not count as a choice, or the caret's
        // style would be stored as the user's pick.
        if (FFilling || !LiveDoc() || Row < 0 || Row >= int(FItems.size())) return;
        SetHighlightedStyle(*LiveDoc(), WideToAnsi(FItems[size_t(Row)].Text));
    });
    // The first click of the pair has already made the row current and highlighted it, so the
    // command finds its style there.
    connect(StyleLstBx, &QListWidget::itemDoubleClicked, this, [] { CommandManager().ExecuteCommand(9615); });
    connect(StyleTree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* Item) {
        if (FFilling || !LiveDoc() || !Item) return;
        SetHighlightedStyle(*LiveDoc(), WideToAnsi(Item->text(0).toStdU16String()));
    });
    connect(StyleTree, &QTreeWidget::itemDoubleClicked, this, [] { CommandManager().ExecuteCommand(9615); });
    ListPaneView(cbpStyles) = this;
    SPPane() = this;
}

TStylePanel::~TStylePanel() {
    // Clears the entry only if it is still this pane, so a newer pane that has registered itself
    // stays in place.
    if (ListPaneView(cbpStyles) == this) ListPaneView(cbpStyles) = nullptr;
}

bool TStylePanel::ListView() const { return (Options.Internal.Flags & SPListViewFlag) != 0; }

void TStylePanel::LayoutControls() {
    const int W = width(), H = height();
    const int Row = StdRowHeight();
    StylesLbl->setGeometry(2, 0, std::max(1, W - ScaleToUIFont(90)), Row);
    TreeRb->setGeometry(W - ScaleToUIFont(85), 0, ScaleToUIFont(45), Row);
    ListRb->setGeometry(W - ScaleToUIFont(40), 0, ScaleToUIFont(38), Row);
    // Leaves a row above and below with gaps of 2. With H 300 and Row 20 the list starts at 22 and
    // is 254 high, ending at 276; the check box starts at 278.
    const QRect ListRect(2, 2 + Row, std::max(1, W - 4), std::max(1, H - 2 - Row - 2 - (2 + Row)));
    StyleLstBx->setGeometry(ListRect);
    StyleTree->setGeometry(ListRect);
    StyleLstBx->setVisible(ListView());
    StyleTree->setVisible(!ListView());
    PopupChk->setGeometry(2, H - 2 - Row, std::max(1, W - 4), Row);
}

void TStylePanel::resizeEvent(QResizeEvent* Event) {
    QWidget::resizeEvent(Event);
    LayoutControls();
}

// FFilling stays set throughout, because clearing and rebuilding both views sends selection
// signals.
void TStylePanel::SetPaneItems(const std::vector<TListPaneItem>& Items, bool) {
    FFilling = true;
    FItems = Items;
    ShownDoc = SPActiveDoc();
    // The serial is kept beside the pointer, so the document can be looked up again without
    // touching a pointer that may have gone stale.
    ShownDocSerial = ShownDoc ? ShownDoc->DocSerial : 0;
    const int Height = ScaleToUIFont(34);
    // Rows are placeholders, so an equal count needs only a repaint; the delegate draws the new
    // FItems.
    if (StyleLstBx->count() != int(Items.size())) {
        StyleLstBx->clear();
        for (size_t I = 0; I < Items.size(); ++I) (new QListWidgetItem(StyleLstBx))->setSizeHint(QSize(1, Height));
    }
    StyleLstBx->viewport()->update();
    RebuildTree();
    FFilling = false;
}

// Builds the nodes recursively from the document's style tree and opens them all. Styles not in
// use appear grey.
void TStylePanel::RebuildTree() {
    StyleTree->clear();
    if (!LiveDoc()) return;
    std::function<void(QTreeWidgetItem*, const TStyleTreeNode&)> Add = [&](QTreeWidgetItem* Parent,
                                                                           const TStyleTreeNode& Node) {
        auto* Item = Parent ? new QTreeWidgetItem(Parent) : new QTreeWidgetItem(StyleTree);
        Item->setText(0, QString::fromStdU16String(Node.Name));
        Item->setData(0, SPStyleRole, Node.StyleIndex);
        Item->setExpanded(true);
        if (!Node.Used) Item->setForeground(0, QColor(128, 128, 128));
        for (const TStyleTreeNode& Child : Node.Children) Add(Item, Child);
    };
    for (const TStyleTreeNode& Root : BuildStyleTree(*LiveDoc())) Add(nullptr, Root);
    StyleTree->expandAll();
}

int TStylePanel::ItemIndex() const { return StyleLstBx->currentRow(); }

// Sets the current row in both views without storing a highlight. The tree has no row numbers, so
// its node is found by text; the recursive match is needed to reach derived styles below the top
// level.
void TStylePanel::SetItemIndex(int Index) {
    FFilling = true;
    StyleLstBx->setCurrentRow(Index);
    if (Index >= 0 && Index < int(FItems.size())) {
        const QList<QTreeWidgetItem*> Found =
            StyleTree->findItems(QString::fromStdU16String(FItems[size_t(Index)].Text), Qt::MatchExactly | Qt::MatchRecursive);
        if (!Found.isEmpty()) StyleTree->setCurrentItem(Found.front());
    }
    FFilling = false;
}

int TStylePanel::TopRow() const { return StyleLstBx->TopIndex(); }

void TStylePanel::SetTopRow(int Row) {
    if (Row >= 0 && Row < StyleLstBx->count())
        StyleLstBx->scrollToItem(StyleLstBx->item(Row), QAbstractItemView::PositionAtTop);
}

int TStylePanel::VisibleRows() const { return std::max(1, StyleLstBx->VisibleRows()); }

void TStylePanel::Repaint() {
    StyleLstBx->viewport()->update();
    StyleTree->viewport()->update();
}

// The stored pointer is only compared until it matches the active or current document. Otherwise
// the serial decides, so callers must be ready for null.
TDoc* TStylePanel::LiveDoc() const {
    if (!ShownDoc) return nullptr;
    if (ShownDoc == ActiveDoc() || ShownDoc == CurrentDoc()) return ShownDoc;
    return FindOpenDocBySerial(ShownDocSerial);
}

// Matches by object address, not by name. A row whose style object is no longer in the list gives
// -1 until the pane is filled again.
int32_t TStylePanel::StyleOfRow(int Row) const {
    if (!LiveDoc() || !LiveDoc()->Styles || Row < 0 || Row >= int(FItems.size())) return -1;
    const TStyleList& L = *LiveDoc()->Styles;
    for (int32_t I = 0; I < L.Count(); ++I)
        if (L.At(I) == FItems[size_t(Row)].Object) return I;
    return -1;
}

void TStylePanel::DrawItem(QPainter& Painter, const QRect& Rect, int Row, bool Selected) const {
    const int32_t Index = StyleOfRow(Row);
    Painter.save();
    const QColor Back(255, 255, 255);
    Painter.fillRect(Rect.adjusted(2, 2, -2, -2), Back);
    if (Index >= 0) {
        const TStyle& S = *LiveDoc()->Styles->At(Index);
        std::string Text = SPShownName(S);
        if (S.HotKey != 0) Text += " (" + THotKeyManager::KeyCodeToText(S.HotKey) + ")";
        TCharFormat C;
        TParFormat Effective;
        S.GetEffectiveFormats(&C, &Effective, 0);
        // Keeps samples within the row: an unset size becomes 20, 72 becomes 28 and 4 becomes 8.
        C[csSize] = std::clamp<int32_t>(C[csSize] == UnsetInt32 ? 20 : C[csSize], 8, 28);
        // Only these fields come from the style; the others keep their defaults, so they cannot
        // disturb the sample's layout.
        TParFormat P = DefaultParFormat;
        for (int A : {int(paFirstIndent), int(paLeftIndent), int(paTabs), int(paList), int(paListLevel),
                      int(paBorders), int(paShading)})
            CopyParFormatField(P, A, Effective);
        int Left = 0;
        const QImage Sample = FormatSampleImage(AnsiToWide(Text), C, P, nullptr, &Left);
        if (!Sample.isNull()) {
            // Deeply indented styles stay in view.
            const int Shift = std::max(0, Left - Rect.width() * 8 / 10);
            Painter.setClipRect(Rect.adjusted(3, 0, -3, 0));
            Painter.drawImage(QPoint(Rect.left() + 10 + Left - Shift, Rect.top() + (Rect.height() - Sample.height()) / 2),
                              Sample);
            Painter.setClipping(false);
        }
    }
    Painter.setPen(Back);
    Painter.drawRect(Rect.adjusted(0, 0, -1, -1));
    // The selection shows only as this inner frame, blue instead of grey; the background stays
    // white so the sample's colours remain readable.
    Painter.setPen(Selected ? QColor(0, 0, 255) : QColor(192, 192, 192));
    Painter.drawRect(Rect.adjusted(1, 1, -2, -2));
    Painter.restore();
}

QString TStylePanel::StyleHint(int32_t Index) const {
    if (!LiveDoc() || !LiveDoc()->Styles || !LiveDoc()->Styles->At(Index)) return QString();
    AnsiString Text;
    LiveDoc()->Styles->At(Index)->DescriptionText(true, Text);
    return SPText(Text);
}

// Answers tool tips for both views and swallows them even when there is nothing to show. Other
// events go on to the base class.
bool TStylePanel::eventFilter(QObject* Watched, QEvent* Event) {
    if (Event->type() == QEvent::ToolTip && (Watched == StyleLstBx->viewport() || Watched == StyleTree->viewport())) {
        auto* Help = static_cast<QHelpEvent*>(Event);
        if (!(Options.Internal.Flags & SPPopupFlag)) return true;
        int32_t Index = -1;
        if (Watched == StyleLstBx->viewport()) {
            if (QListWidgetItem* Item = StyleLstBx->itemAt(Help->pos())) Index = StyleOfRow(StyleLstBx->row(Item));
        } else if (QTreeWidgetItem* Item = StyleTree->itemAt(Help->pos())) {
            Index = Item->data(0, SPStyleRole).toInt();
        }
        const QString Hint = StyleHint(Index);
        if (Hint.isEmpty()) {
            QToolTip::hideText();
            return true;
        }
        const int Limit = width() * 3 / 2;
        // The text is escaped because it is placed inside markup. It is filled in after the width,
        // so a "%1" in a description is not taken for a placeholder. A pane 200 wide gives a limit
        // of 300.
        QToolTip::showText(Help->globalPos(),
                           QStringLiteral("<div style='max-width:%1px'>%2</div>").arg(Limit).arg(Hint.toHtmlEscaped()),
                           static_cast<QWidget*>(Watched));
        return true;
    }
    return QWidget::eventFilter(Watched, Event);
}

void TStylePanel::DropOnNode(QTreeWidgetItem* Dragged, QTreeWidgetItem* Target) {
    if (!LiveDoc()) return;
    // Both indexes are read from the nodes before the edit runs, since a later refill deletes the
    // nodes.
    RebaseStyleByDrag(*LiveDoc(), Dragged->data(0, SPStyleRole).toInt(), Target->data(0, SPStyleRole).toInt());
}

// Connects the pane and its commands to the services that call them. It has to run before the pane
// class is asked to create a pane; the pane itself is made only then.
void RegisterStylesPane() {
    TControlBoardPaneClass& Class = ControlBoardPaneClass(cbpStyles);
    Class.Create = [](QWidget* Owner) -> QWidget* { return new TStylePanel(Owner); };
    TFormatCommandServices& S = FormatCommandServices();
    S.StylePaneCommandEnabled = StylePaneCommandEnabled;
    S.RunStylePaneCommand = RunStylePaneCommand;
    S.RunApplyTemplateDialog = RunApplyTemplateDialog;
    S.PickFindStyleName = PickFindFormatStyleName;
    S.RunStyleListDialog = [](TFormatStyleListInfo& Info, int32_t Highlighted) {
        return RunStyleListDialog(Info, Highlighted);
    };
    CommandHooks().HighlightedStyleName = []() -> AnsiString {
        TDoc* Doc = SPActiveDoc();
        // Without a document the name is empty, the same answer as for no highlight.
        return Doc ? HighlightedStyleName(*Doc) : AnsiString();
    };
}

} // namespace qv
