/*
 * Shows a document's bookmarks in a dock pane and in a modal chooser, and carries out going to,
 * renaming, deleting and linking to them. The free functions at the top decide names and rows and
 * make the document edits; the pane and the dialog call them. The pane's rows run parallel to
 * FItems, whose Object is the bookmark's field, and Ready guards that mapping. After an action the
 * pane stores what to highlight in the document's pane memory and asks for a UI update. The sort
 * order is one option flag shared by pane and dialog.
 */
#include "panels/BookmarkPanel.h"

#include "commands/Command.h"
#include "commands/EditUnits.h"
#include "document/Doc.h"
#include "document/Fields.h"
#include "document/Services.h"
#include "foundation/Constants.h"
#include "foundation/MsgBox.h"
#include "foundation/Options.h"
#include "foundation/StrEditForm.h"
#include "foundation/Units.h"
#include "layout/HoverPreview.h"
#include "panels/ControlBoard.h"
#include "panels/ControlBoardSettings.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QRadioButton>
#include <QStyledItemDelegate>
#include <QToolTip>

#include <algorithm>

namespace qv {

namespace {

// Bit of Options.Internal.Flags: set sorts the bookmarks by name, clear by location.
constexpr int32_t BookmarksByNameFlag = 0x20000;
const char16_t* const ReservedBookmarkName = u"_PictureBullets";

// The pane constructed last, or null; the command functions reach the pane through it.
TBookmarkPanel* TheBookmarkPanel = nullptr;

char16_t BpLower(char16_t C) { return QChar(C).toLower().unicode(); }

// Ignores case, comparing one UTF-16 unit at a time. An empty prefix matches nothing, so an empty
// name box or an idle type-ahead selects no row.
bool BpStartsWith(const WideString& Item, const WideString& Prefix) {
    if (Prefix.empty() || Item.size() < Prefix.size()) return false;
    for (size_t I = 0; I < Prefix.size(); ++I)
        if (BpLower(Item[I]) != BpLower(Prefix[I])) return false;
    return true;
}

// Equal length plus a matching prefix means equal but for case. Two empty names do not count as
// the same.
bool BpSameName(const WideString& A, const WideString& B) { return A.size() == B.size() && BpStartsWith(A, B); }

std::string BpUtf8(const WideString& W) { return QString::fromStdU16String(W).toStdString(); }

bool BpByName() { return (Options.Internal.Flags & BookmarksByNameFlag) != 0; }

} // namespace

// ---- Names and list decisions ----------------------------------------------------

WideString SanitizeBookmarkName(const WideString& Name) {
    // The quotation marks: ", ', `, the low and the curly quotes, and the guillemets.
    static const char16_t Quotes[] = {34, 39, 96, 0x201E, 0x2018, 0x2019, 0x201C, 0x201D, 0xAB, 0xBB};
    // One character is replaced by one underscore, so the length stays: "it's" becomes "it_s".
    WideString Out = Name;
    for (char16_t& C : Out) {
        const bool Quote = std::find(std::begin(Quotes), std::end(Quotes), C) != std::end(Quotes);
        // The range test must come before the cast: cut to a byte, U+0141 would be looked up as
        // 0x41, the letter A.
        if (Quote || (C < 256 && WordSeparators.Contains(uint8_t(C)))) C = u'_';
    }
    return Out;
}

// True means the name is refused and the user has already been told, so callers show no second
// message.
bool IsReservedBookmarkName(const WideString& Name) {
    if (!BpSameName(Name, ReservedBookmarkName)) return false;
    ShowErrorBoxFmt("\"%s\" is a reserved bookmark name. Please choose another name.", BpUtf8(ReservedBookmarkName));
    return true;
}

// Shows the reason itself and returns false when a name cannot be used. Selected is the row being
// renamed; it is left out of the duplicate search, so "Intro" can become "intro". Pass -1 to
// compare with all the rows.
bool ValidateBookmarkName(const WideString& Name, const std::vector<WideString>& Items, int Selected) {
    if (Name.empty()) {
        ShowErrorBox("Please specify a name for the bookmark.");
        return false;
    }
    if (IsReservedBookmarkName(Name)) return false;
    if (Name[0] >= u'0' && Name[0] <= u'9') {
        ShowErrorBox("Bookmark names must begin with a letter.");
        return false;
    }
    // Duplicates are looked for in the form the name will be stored in: "a'b" is refused when
    // "A_B" exists, because it would become "a_b".
    const WideString Clean = SanitizeBookmarkName(Name);
    for (size_t I = 0; I < Items.size(); ++I) {
        if (int(I) == Selected || !BpSameName(Items[I], Clean)) continue;
        ShowErrorBoxFmt("Bookmark \"%s\" already exists. Please choose another name.", BpUtf8(Clean));
        return false;
    }
    return true;
}

// Picks the row to highlight once the selected ones are gone, as an index into the list before the
// deletion: the first unselected row from Current on, else the last one before it. Of five rows
// with 2 and 3 selected and Current 2 it gives 4; with 3 and 4 selected and Current 3 it gives 2.
// When all are selected it gives -1.
int BookmarkAfterDelete(const std::vector<bool>& Selected, int Current) {
    const int Count = int(Selected.size());
    for (int I = std::max(0, Current); I < Count; ++I)
        if (!Selected[size_t(I)]) return I;
    for (int I = Count - 1; I >= 0; --I)
        if (!Selected[size_t(I)]) return I;
    return -1;
}

// Adds Key to the caller's Prefix and returns the row to go to, or -1 when nothing matches. Prefix
// is changed in place, so the next key continues from it.
int BookmarkTypeAhead(WideString& Prefix, char16_t Key, const std::vector<WideString>& Items, int Selected) {
    Prefix += Key;
    auto First = [&] {
        for (size_t I = 0; I < Items.size(); ++I)
            if (BpStartsWith(Items[I], Prefix)) return int(I);
        return -1;
    };
    int Row = First();
    if (Row < 0) {
        // No item continues the typed text, so the search starts over with this key alone: with
        // "Alpha" and "Beta", typing "b" after "al" drops "alb" and finds "Beta" through "b".
        Prefix = WideString(1, Key);
        Row = First();
    }
    // A selected row that still matches is kept, even if an earlier one matches too: on "Note2",
    // typing "n" does not jump back to "Note1".
    if (Selected >= 0 && size_t(Selected) < Items.size() && BpStartsWith(Items[size_t(Selected)], Prefix)) return Selected;
    return Row;
}

// Returns true when the rename was carried out, false for a null bookmark or an unchanged name. It
// does not look for duplicates; the pane does that through ValidateName beforehand.
bool RenameBookmark(TDoc& Doc, TField* Bookmark, const WideString& NewName) {
    if (!Bookmark) return false;
    // Copied before the edit changes the field, because the search for links below needs the old
    // name.
    const WideString OldName = Bookmark->CodeText;
    WideString Clean = SanitizeBookmarkName(NewName);
    // The same limit of 40 as the name box of the dialog.
    if (Clean.size() > 40) Clean.resize(40);
    // An exact comparison, so changing just the letter case still counts as a rename.
    if (Clean == OldName) return false;
    TField* Target = Bookmark;
    // The edit receives the addresses of these locals, so they have to outlive the call.
    Doc.PerformEdit(32, {&Target, &Clean});
    Doc.RebuildFieldIndex();
    // Links to the old name have no target any more: offer to repoint them.
    std::vector<TField*> Links;
    for (TField* F : Doc.FieldOrder) {
        if (!F || F->Kind != fkField || F->FieldType != ftHyperlink) continue;
        AnsiString Address, Mark;
        ParseHyperlinkFieldCode(F->CodeText, Address, Mark, nullptr);
        // An empty address means the link stays within this document. A link with an address is
        // left alone even if its mark has the same name.
        if (Address.empty() && BpSameName(AnsiToWide(Mark), OldName)) Links.push_back(F);
    }
    if (!Links.empty() &&
        ShowOptionalMessageBox(
            "The bookmark that you just renamed was the target of one or several hypertext links present in this "
            "document. As a consequence, these hyperlinks are now inoperative.\r\rWould you like Quenvale to update "
            "these hypertext links so that in the future they use the renamed bookmark as a target?",
            mkConfirmation, 45) == mrYes) {
        // The links were gathered beforehand, so the edits do not run while FieldOrder is being
        // walked. They are chained to the rename.
        for (TField* Link : Links) {
            AnsiString Address, Mark;
            WideString Tip;
            // The tip is read from the old code and put into the new one; otherwise repointing a
            // link would lose it.
            ParseHyperlinkFieldCode(Link->CodeText, Address, Mark, &Tip);
            WideString Code = BuildHyperlinkFieldCode(AnsiString(), WideToAnsi(Clean), Tip);
            TField* Field = Link;
            Doc.PerformChainedEdit(32, {&Field, &Code});
        }
    }
    // Runs whatever the answer was, as links left on the old name now have no target.
    Doc.CheckBrokenHyperlinks();
    return true;
}

// Deletes by name in one chain of edits. Null entries are skipped, and an empty list just leads to
// the index and link checks at the end.
void DeleteBookmarks(TDoc& Doc, const std::vector<TField*>& Bookmarks) {
    bool Recorded = false;
    std::vector<AnsiString> Names;
    // The names are copied before the first deletion, so no field pointer is used once the edits
    // have begun.
    for (TField* B : Bookmarks)
        if (B) Names.push_back(WideToAnsi(B->CodeText));
    for (AnsiString& Name : Names) {
        Doc.NextOperationName = 43;
        // The first edit that is committed starts the chain. If one is not committed, the next is
        // again a plain edit, so nothing is chained to an edit that did not take place.
        if (Recorded) Doc.PerformChainedEdit(29, {&Name});
        else Doc.PerformEdit(29, {&Name});
        Recorded = Recorded || Doc.Switch(dsEditCommitted);
    }
    Doc.NextOperationName = 255;
    Doc.RebuildFieldIndex();
    Doc.CheckBrokenHyperlinks();
}

// Turns the selection into a link to the bookmark. Hyperlinks already in the selection are dealt
// with first by an edit of their own, and the new link is chained to it if that edit was
// committed.
void MakeHyperlinkToBookmark(TDoc& Doc, TField* Bookmark) {
    if (!Bookmark) return;
    // Copied first, so the field is not read again after the edits.
    const AnsiString Name = WideToAnsi(Bookmark->CodeText);
    Doc.CollectSelectionFields(255);
    bool Removed = false;
    if (!Doc.SelHyperlinks.empty()) {
        Doc.NextOperationName = 44;
        Doc.PerformEdit(34, {});
        Doc.NextOperationName = 255;
        Removed = Doc.Switch(dsEditCommitted);
    }
    // The empty address makes it a link within the document, the form RenameBookmark looks for
    // when it searches for links to repoint.
    WideString Code = BuildHyperlinkFieldCode(AnsiString(), Name, WideString());
    if (Removed) Doc.PerformChainedEdit(35, {&Code, nullptr});
    else Doc.PerformEdit(35, {&Code, nullptr});
}

// ---- The dialog ------------------------------------------------------------------

TBookmarkForm::TBookmarkForm(TDoc& Doc, QWidget* Owner) : TStdDlgForm(Owner, 280, 280), FDoc(Doc) {
    setWindowTitle(QStringLiteral("Bookmarks"));
    NameEdt = new QLineEdit(this);
    NameEdt->setMaxLength(40);
    NameEdt->setGeometry(ScaleToUIFont(8), ScaleToUIFont(26), ScaleToUIFont(264), ScaleToUIFont(21));
    auto* Lbl = new QLabel(QStringLiteral("Bookmark &name:"), this);
    Lbl->setGeometry(ScaleToUIFont(8), ScaleToUIFont(8), ScaleToUIFont(200), ScaleToUIFont(16));
    // With the buddy set, the label's shortcut Alt+N puts the focus in the name box.
    Lbl->setBuddy(NameEdt);
    NameLstBx = new QListWidget(this);
    NameLstBx->setGeometry(ScaleToUIFont(8), ScaleToUIFont(52), ScaleToUIFont(264), ScaleToUIFont(150));
    auto* Sort = new QLabel(QStringLiteral("Sort by:"), this);
    Sort->setGeometry(ScaleToUIFont(8), ScaleToUIFont(210), ScaleToUIFont(60), ScaleToUIFont(16));
    NBtn = new QRadioButton(QStringLiteral("Na&me"), this);
    NBtn->setGeometry(ScaleToUIFont(70), ScaleToUIFont(208), ScaleToUIFont(80), ScaleToUIFont(19));
    LBtn = new QRadioButton(QStringLiteral("&Location"), this);
    LBtn->setGeometry(ScaleToUIFont(150), ScaleToUIFont(208), ScaleToUIFont(90), ScaleToUIFont(19));
    (BpByName() ? NBtn : LBtn)->setChecked(true);
    NameEdt->installEventFilter(this);
    // textEdited reports typing but not setText, so names copied from the list into the box do not
    // come back through NameChange.
    connect(NameEdt, &QLineEdit::textEdited, this, [this] { NameChange(); });
    connect(NameLstBx, &QListWidget::itemClicked, this, [this](QListWidgetItem* Item) {
        if (!FUpdating && Item) NameEdt->setText(Item->text());
    });
    connect(NameLstBx, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* Item) {
        if (Item) NameEdt->setText(Item->text());
        // The name comes straight from the list, so the search that ButtonClick makes is not
        // needed here.
        ChosenName = NameEdt->text().toStdString();
        SetModalResult(mrOk);
        CheckModalResult();
    });
    connect(NBtn, &QRadioButton::clicked, this, [this] { SortClick(true); });
    connect(LBtn, &QRadioButton::clicked, this, [this] { SortClick(false); });
    // Comes last because it uses the list and reads the sort order.
    Fill(WideString());
}

// Rebuilds the list in the current sort order and makes the row named Select current. FUpdating is
// up meanwhile, so the handlers ignore the changes made here.
void TBookmarkForm::Fill(const WideString& Select) {
    FUpdating = true;
    FDoc.RebuildFieldIndex();
    NameLstBx->clear();
    const std::vector<TField*>& Source = BpByName() ? FDoc.SortedBookmarks : FDoc.Bookmarks;
    // The first row is taken when Select is empty or no longer in the list.
    int Row = 0;
    for (TField* B : Source) {
        if (BpSameName(B->CodeText, Select) && !Select.empty()) Row = NameLstBx->count();
        NameLstBx->addItem(QString::fromStdU16String(B->CodeText));
    }
    if (NameLstBx->count() > 0) NameLstBx->setCurrentRow(Row);
    // Without bookmarks there is nothing to choose, so the accepting button is disabled.
    if (Buttons->Buttons[0]) Buttons->Buttons[0]->setEnabled(NameLstBx->count() > 0);
    FUpdating = false;
}

// Moves the list to the first name that begins with the typed text. The text is not completed, and
// without a match the current row stays.
void TBookmarkForm::NameChange() {
    if (FUpdating) return;
    const WideString Text = NameEdt->text().toStdU16String();
    for (int I = 0; I < NameLstBx->count(); ++I)
        if (BpStartsWith(NameLstBx->item(I)->text().toStdU16String(), Text)) {
            FUpdating = true;
            NameLstBx->setCurrentRow(I);
            FUpdating = false;
            return;
        }
}

void TBookmarkForm::SortClick(bool ByName) {
    CommandManager().ExecuteCommand(ByName ? 4534 : 4535);
    // Fill reads this flag, so it has to be set before the list is filled again.
    if (ByName) Options.Internal.Flags |= BookmarksByNameFlag;
    else Options.Internal.Flags &= ~BookmarksByNameFlag;
    QListWidgetItem* Current = NameLstBx->currentItem();
    // The current item's text is copied out before Fill clears the list and destroys the item.
    Fill(Current ? Current->text().toStdU16String() : WideString());
    // If the typed text matches a name, it takes precedence over the row just restored.
    NameChange();
}

// Lets the Up and Down keys walk the list while the focus stays in the name box.
bool TBookmarkForm::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == NameEdt && Event->type() == QEvent::KeyPress) {
        auto* Key = static_cast<QKeyEvent*>(Event);
        if (Key->key() == Qt::Key_Up || Key->key() == Qt::Key_Down) {
            // The row stops at both ends: in a list of three, Down on row 2 gives 3, cut back to
            // 2. The inner maximum keeps the upper bound from being -1 for an empty list, since
            // std::clamp needs its bounds in order.
            const int Row = std::clamp(NameLstBx->currentRow() + (Key->key() == Qt::Key_Up ? -1 : 1), 0,
                                       std::max(0, NameLstBx->count() - 1));
            if (NameLstBx->count() > 0) {
                NameLstBx->setCurrentRow(Row);
                NameEdt->setText(NameLstBx->item(Row)->text());
            }
            // Taken here even when the list is empty, so the edit box does not see the key.
            return true;
        }
    }
    return TStdDlgForm::eventFilter(Watched, Event);
}

// Button 0 accepts the dialog if the text is the name of a listed bookmark; other buttons go
// straight to the base class.
void TBookmarkForm::ButtonClick(QObject* Sender) {
    if (IsDlgButton(Sender, 0)) {
        const QString Text = NameEdt->text();
        if (Text.isEmpty()) {
            ShowErrorBox("Please specify a name for the bookmark.");
            NameEdt->setFocus();
            // Taking back the modal result keeps the dialog open for another try.
            SetModalResult(mrNone);
            return;
        }
        bool Found = false;
        // Compares the whole text including case, unlike the prefix search in NameChange.
        for (int I = 0; I < NameLstBx->count() && !Found; ++I) Found = NameLstBx->item(I)->text() == Text;
        if (!Found) {
            ShowErrorBoxFmt("The \"%s\" bookmark could not be found in this document.", Text.toStdString());
            NameEdt->setFocus();
            SetModalResult(mrNone);
            return;
        }
        ChosenName = Text.toStdString();
    }
    TStdDlgForm::ButtonClick(Sender);
}

// Name is written just when the dialog was accepted; otherwise the caller's value stays.
bool ChooseBookmark(TDoc& Doc, std::string& Name) {
    TBookmarkForm Form(Doc);
    if (Form.ShowModal() != mrOk) return false;
    Name = Form.ChosenName;
    return true;
}

// ---- The pane ------------------------------------------------------------------

namespace {

// Draws a row: the selection colours or the window text, and the typed prefix inverted.
class TBookmarkItemDelegate : public QStyledItemDelegate {
public:
    // The panel becomes the delegate's Qt parent and so deletes it, which keeps FPanel valid for
    // the delegate's life.
    TBookmarkItemDelegate(TBookmarkPanel* Panel) : QStyledItemDelegate(Panel), FPanel(Panel) {}
    void paint(QPainter* P, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
        const bool Selected = Option.state & QStyle::State_Selected;
        const QPalette& Pal = FPanel->palette();
        P->fillRect(Option.rect, Selected ? Pal.highlight() : Pal.base());
        const QColor Ink = !FPanel->isEnabled() ? QColor(0x80, 0x80, 0x80)
                           : Selected            ? Pal.highlightedText().color()
                                                 : Pal.text().color();
        P->setPen(Ink);
        P->setFont(FPanel->font());
        const QString Text = Index.data().toString();
        const QRect R = Option.rect.adjusted(3, 1, 0, 0);
        const WideString Item = Text.toStdU16String();
        if (!FPanel->Prefix.empty() && BpStartsWith(Item, FPanel->Prefix)) {
            const QString Head = Text.left(int(FPanel->Prefix.size()));
            const int W = P->fontMetrics().horizontalAdvance(Head);
            P->drawText(R, Qt::AlignLeft | Qt::AlignTop, Text);
            // Exclusive-or with white inverts what is already there, so the text must be drawn
            // first. The typed part then stands out on selected and unselected rows alike.
            P->setCompositionMode(QPainter::RasterOp_SourceXorDestination);
            P->fillRect(QRect(R.left(), Option.rect.top() + 2, W, Option.rect.height() - 4), Qt::white);
            // The view uses the same painter for further rows, which would otherwise be drawn
            // inverted too.
            P->setCompositionMode(QPainter::CompositionMode_SourceOver);
            return;
        }
        P->drawText(R, Qt::AlignLeft | Qt::AlignTop, Text);
    }
    // The height is the same for all rows, as setUniformItemSizes in the panel's constructor
    // requires. The width ignores the name; mouseMoveEvent shows long names in a tooltip.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        return QSize(10, ScaleToUIFont(20));
    }

private:
    TBookmarkPanel* FPanel;
};

} // namespace

TBookmarkPanel::TBookmarkPanel(QWidget* Owner) : TListBoxEx(Owner) {
    setFont(QFont(QStringLiteral("Arial"), 9));
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setItemDelegate(new TBookmarkItemDelegate(this));
    // Without tracking, Qt reports moves only while a button is held, and mouseMoveEvent previews
    // only when none is.
    setMouseTracking(true);
    setUniformItemSizes(true);
    TheBookmarkPanel = this;
    ListPaneView(cbpBookmarks) = this;
}

// The registrations are cleared only if they still point here, as a pane created later may have
// replaced them.
TBookmarkPanel::~TBookmarkPanel() {
    if (TheBookmarkPanel == this) TheBookmarkPanel = nullptr;
    if (ListPaneView(cbpBookmarks) == this) ListPaneView(cbpBookmarks) = nullptr;
}

TBookmarkPanel* BookmarkPanel() { return TheBookmarkPanel; }

void TBookmarkPanel::SetPaneItems(const std::vector<TListPaneItem>& Items, bool Placeholder) {
    // Down while the rows are replaced, so SelectedBookmark gives null if something asks in
    // between.
    Ready = false;
    setUpdatesEnabled(false);
    clear();
    FItems = Items;
    FPlaceholder = Placeholder;
    for (const TListPaneItem& I : Items) addItem(QString::fromStdU16String(I.Text));
    setUpdatesEnabled(true);
    // A placeholder row stands for no bookmark; with Ready down, the commands do nothing on it.
    Ready = !Placeholder && !Items.empty();
}

int TBookmarkPanel::ItemIndex() const { return currentRow(); }

// Makes Index the one selected row. An index outside the list, such as -1, just clears the
// selection.
void TBookmarkPanel::SetItemIndex(int Index) {
    clearSelection();
    if (Index >= 0 && Index < count()) {
        setCurrentRow(Index);
        item(Index)->setSelected(true);
    }
}

void TBookmarkPanel::SetTopRow(int Row) {
    if (Row >= 0 && Row < count()) scrollToItem(item(Row), QAbstractItemView::PositionAtTop);
}

std::vector<bool> TBookmarkPanel::RowSelections() const {
    std::vector<bool> Out(static_cast<size_t>(count()), false);
    for (int I = 0; I < count(); ++I) Out[size_t(I)] = item(I)->isSelected();
    return Out;
}

// Rows beyond the end of the shorter side are left as they are.
void TBookmarkPanel::SetRowSelections(const std::vector<bool>& Rows) {
    for (int I = 0; I < count() && size_t(I) < Rows.size(); ++I) item(I)->setSelected(Rows[size_t(I)]);
}

// The field of the current row, or null when the list is not ready or has no current row. Object
// holds the field without its type, hence the casts.
TField* TBookmarkPanel::SelectedBookmark() const {
    const int Row = currentRow();
    if (!Ready || Row < 0 || size_t(Row) >= FItems.size()) return nullptr;
    return const_cast<TField*>(static_cast<const TField*>(FItems[size_t(Row)].Object));
}

// Covers the whole multiple selection, in row order, where SelectedBookmark looks at the current
// row alone.
std::vector<TField*> TBookmarkPanel::SelectedBookmarks() const {
    std::vector<TField*> Out;
    if (!Ready) return Out;
    for (int I = 0; I < count() && size_t(I) < FItems.size(); ++I)
        if (item(I)->isSelected()) Out.push_back(const_cast<TField*>(static_cast<const TField*>(FItems[size_t(I)].Object)));
    return Out;
}

// Stores the current bookmark for the document, so a refresh that rebuilds the rows can find it
// again. Called after the keys and clicks that move the current row.
void TBookmarkPanel::RememberSelection() {
    TDoc* Doc = CurrentDoc();
    if (!Doc) return;
    TPaneMemory& Memory = PaneMemory(*Doc, cbpBookmarks);
    Memory.Highlighted = SelectedBookmark();
    // The bitwise complement never equals the real top row: 5 is stored as -6.
    Memory.FirstRow = ~TopIndex();   // stale: the next refresh brings the highlight into view
}

void TBookmarkPanel::GoToSelected() {
    TDoc* Doc = CurrentDoc();
    TField* B = SelectedBookmark();
    if (!Doc || !B) return;
    // Ended before the jump, because during a preview the user's caret is the saved one, as
    // mouseMoveEvent takes into account.
    Doc->EndHoverPreview();
    Doc->GoToBookmark(WideToAnsi(B->CodeText), false, nullptr);
    if (const auto& Focus = ControlBoardHost().FocusDocument) Focus();
}

bool TBookmarkPanel::ValidateName(const WideString& Name) const {
    std::vector<WideString> Names;
    for (const TListPaneItem& I : FItems) Names.push_back(I.Text);
    return ValidateBookmarkName(Name, Names, currentRow());
}

void TBookmarkPanel::RenameSelected() {
    TDoc* Doc = CurrentDoc();
    TField* B = SelectedBookmark();
    if (!Doc || !B) return;
    std::string Name = BpUtf8(B->CodeText);
    if (!EditStringDialog(Name, "Rename bookmark", [this](const std::string& Text) {
            // Cut to 40 characters here and again below, so that the name checked is the name
            // stored.
            return ValidateName(QString::fromStdString(Text).left(40).toStdU16String());
        }))
        return;
    if (RenameBookmark(*Doc, B, QString::fromStdString(Name).left(40).toStdU16String())) {
        // The field is remembered rather than its row, since in name order the new name can move
        // it.
        PaneMemory(*Doc, cbpBookmarks).Highlighted = B;
        PaneMemory(*Doc, cbpBookmarks).FirstRow = ~TopIndex();
    }
    RequestUIUpdate();
}

void TBookmarkPanel::DeleteSelected() {
    TDoc* Doc = CurrentDoc();
    if (!Doc || !Ready) return;
    const std::vector<bool> Rows = RowSelections();
    // Chosen before the deletion, while the rows, the selection and FItems still belong together.
    // When every row is selected, Keep is null and no bookmark is highlighted.
    const int After = BookmarkAfterDelete(Rows, currentRow());
    const void* Keep = After >= 0 && size_t(After) < FItems.size() ? FItems[size_t(After)].Object : nullptr;
    DeleteBookmarks(*Doc, SelectedBookmarks());
    PaneMemory(*Doc, cbpBookmarks).Highlighted = Keep;
    PaneMemory(*Doc, cbpBookmarks).FirstRow = ~TopIndex();
    RequestUIUpdate();
}

void TBookmarkPanel::MakeHyperlink() {
    TDoc* Doc = CurrentDoc();
    TField* B = SelectedBookmark();
    if (!Doc || !B) return;
    MakeHyperlinkToBookmark(*Doc, B);
    PaneMemory(*Doc, cbpBookmarks).Highlighted = B;
    RequestUIUpdate();
}

// Moves to the match for the text typed so far, leaving the selection alone when the row does not
// change.
void TBookmarkPanel::TypeKey(char16_t Key) {
    std::vector<WideString> Names;
    for (const TListPaneItem& I : FItems) Names.push_back(I.Text);
    const int Row = BookmarkTypeAhead(Prefix, Key, Names, currentRow());
    if (Row >= 0 && Row != currentRow()) {
        SetItemIndex(Row);
        RememberSelection();
    }
    // Needed even when the row stays, because the inverted prefix has changed.
    viewport()->update();
}

void TBookmarkPanel::ClearPrefix() {
    if (Prefix.empty()) return;
    Prefix.clear();
    viewport()->update();
}

void TBookmarkPanel::keyPressEvent(QKeyEvent* Event) {
    switch (Event->key()) {
    case Qt::Key_Delete:
        // Raised just while the command runs, so that its handling can tell the key from a menu or
        // button.
        DeleteKey = true;
        CommandManager().ExecuteCommand(4533);
        DeleteKey = false;
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter: GoToSelected(); return;
    case Qt::Key_PageUp: case Qt::Key_PageDown: case Qt::Key_End: case Qt::Key_Home: case Qt::Key_Up: case Qt::Key_Down:
        // Moving by hand ends the type-ahead. The base class then moves the row, and only after
        // that can the new one be remembered.
        ClearPrefix();
        TListBoxEx::keyPressEvent(Event);
        RememberSelection();
        return;
    default: break;
    }
    const QString Text = Event->text();
    // One character above the space starts or continues the type-ahead. The space itself and
    // combinations with Ctrl or Alt go to the base class.
    if (Text.size() == 1 && Text[0].unicode() > 32 && !(Event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        TypeKey(Text[0].unicode());
        return;
    }
    TListBoxEx::keyPressEvent(Event);
}

void TBookmarkPanel::mousePressEvent(QMouseEvent* Event) {
    ClearPrefix();
    TListBoxEx::mousePressEvent(Event);
    RememberSelection();
}

void TBookmarkPanel::mouseDoubleClickEvent(QMouseEvent* Event) {
    TListBoxEx::mouseDoubleClickEvent(Event);
    GoToSelected();
}

// Shows a name too long for the pane and previews the bookmark under the pointer in the document.
void TBookmarkPanel::mouseMoveEvent(QMouseEvent* Event) {
    TListBoxEx::mouseMoveEvent(Event);
    TDoc* Doc = CurrentDoc();
    QListWidgetItem* Over = itemAt(Event->position().toPoint());
    const int Row = Over ? row(Over) : -1;
    // A name too long for the list shows whole over its row.
    if (Over && QFontMetrics(font()).horizontalAdvance(Over->text()) + 6 >= viewport()->width())
        QToolTip::showText(mapToGlobal(visualItemRect(Over).topLeft()), Over->text(), this);
    else
        QToolTip::hideText();
    if (!Doc) return;
    // A preview needs a row with a bookmark, its view option, no mouse button down, an active
    // application window and an enabled pane. If one is missing, a running preview ends.
    if (!Ready || Row < 0 || size_t(Row) >= FItems.size() || !(Options.View.Flags & 0x200) ||
        QApplication::mouseButtons() != Qt::NoButton || !QApplication::activeWindow() || !isEnabled()) {
        Doc->EndHoverPreview();
        return;
    }
    auto* B = static_cast<const TField*>(FItems[size_t(Row)].Object);
    // A copy, so widening it below does not change the bookmark.
    TDocRange R = B->Range;
    const THighlightState& H = HighlightState(*Doc);
    // While a preview runs, the user's own caret is the saved one.
    const TDocPos Caret = H.Stage != 0 ? H.SavedCaret : Doc->Caret;
    // A bookmark that starts at the caret gets no preview.
    if (R.Start.Par == Caret.Par && R.Start.Offset == Caret.Offset) {
        Doc->EndHoverPreview();
        return;
    }
    // At offset 5 of a paragraph of length 20 the range becomes 4 to 6; at offset 0 it becomes 0
    // to 1. The end never passes length minus one, so it stays within the paragraph.
    if (R.Start.Par == R.End.Par && R.Start.Offset == R.End.Offset) {
        // An empty bookmark shows the characters around it.
        if (R.Start.Offset > 0) --R.Start.Offset;
        if (R.End.Offset < Doc->ParLength(R.End.Par) - 1) ++R.End.Offset;
    }
    Doc->BeginHoverPreview(nullptr, &R, false);
}

void TBookmarkPanel::leaveEvent(QEvent* Event) {
    TListBoxEx::leaveEvent(Event);
    if (TDoc* Doc = CurrentDoc()) Doc->EndHoverPreview();
}

void TBookmarkPanel::focusOutEvent(QFocusEvent* Event) {
    ClearPrefix();
    TListBoxEx::focusOutEvent(Event);
}

// True means the command was handled here. Without a pane, or for another id, it returns false.
bool RunBookmarkPaneCommand(int32_t Id) {
    TBookmarkPanel* P = BookmarkPanel();
    if (!P) return false;
    switch (Id) {
    case 4530: P->GoToSelected(); return true;
    case 4532: P->RenameSelected(); return true;
    case 4533: P->DeleteSelected(); return true;
    case 4536: P->MakeHyperlink(); return true;
    default: return false;
    }
}

// Hooks the pane into the control board and the command system; until this has run, neither can
// reach it.
void RegisterBookmarksPane() {
    TControlBoardPaneClass& C = ControlBoardPaneClass(cbpBookmarks);
    C.Create = [](QWidget* Owner) -> QWidget* { return new TBookmarkPanel(Owner); };
    C.Refresh = [](QWidget*, TDoc* Doc) {
        // The sort order is handed over before the refresh, so that the refresh can use the
        // current one.
        ListPaneOptions().BookmarksByName = BpByName();
        if (TListPaneView* View = ListPaneView(cbpBookmarks)) RefreshBookmarksPane(Doc, *View);
    };
    EditUnitServices().BookmarkPaneCommand = [](int32_t Id, bool Run) {
        TBookmarkPanel* P = BookmarkPanel();
        // With Run false this just answers whether the command is available: the pane must be
        // visible with a current bookmark, and 4536, making a link, also needs a selection in the
        // document.
        if (!Run) return P && P->isVisible() && P->SelectedBookmark() != nullptr &&
                         (Id != 4536 || (CurrentDoc() && CurrentDoc()->HasSelection()));
        return RunBookmarkPaneCommand(Id);
    };
}

} // namespace qv
