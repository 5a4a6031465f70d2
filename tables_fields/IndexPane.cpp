/*
 * Shows the index entries of the current document in a list pane and carries out the commands that
 * add, change, delete, mark and reach them. Rows arrive through SetPaneItems and their whole lines
 * through SetRowHints; each real row points to its field, and selection, preview and edits work on
 * these pointers. They are used only while Ready is set, which is not so for placeholder rows.
 * Changes go through PerformEdit, after which the kept entry list is invalidated and a refresh
 * requested. PaneMemory carries the entry to highlight over to the new rows.
 */
#include "tables_fields/IndexPane.h"

#include "commands/Command.h"
#include "commands/EditCommands.h"
#include "document/Doc.h"
#include "document/Fields.h"
#include "document/Par.h"
#include "document/Services.h"
#include "files/DocOpen.h"
#include "foundation/MsgBox.h"
#include "foundation/Options.h"
#include "foundation/Units.h"
#include "layout/HoverPreview.h"
#include "panels/ControlBoard.h"
#include "panels/ControlBoardSettings.h"
#include "tables_fields/IndexEntries.h"
#include "tables_fields/XEForm.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QToolTip>

#include <algorithm>
#include <memory>

namespace qv {

namespace {

// The pane made last, for the commands, which have no pane of their own to refer to. Null when
// there is none.
TIndexPanel* TheIndexPanel = nullptr;
constexpr int32_t IpAlphabeticalBit = 1 << 18;
constexpr uint8_t IpOperationIndex = 64;
// The character that closes the last paragraph of a table cell; IndexAutoMark counts cells by it.
constexpr uint8_t IpCellEnd = 4;

WideString IpUpper(const WideString& Text) { return UpperCaseText(Text, 0); }

// Compares without regard to case. An empty prefix matches nothing, so no row is marked while
// nothing is typed.
bool IpStartsWith(const WideString& Line, const WideString& Prefix) {
    return !Prefix.empty() && Line.size() >= Prefix.size() && IpUpper(Line.substr(0, Prefix.size())) == IpUpper(Prefix);
}

// Strips spaces, tabs and no-break spaces (0xA0) from both ends, but leaves those inside.
WideString IpTrim(const WideString& Text) {
    size_t A = 0, B = Text.size();
    while (A < B && (Text[A] == u' ' || Text[A] == u'\t' || Text[A] == 0xA0)) ++A;
    while (B > A && (Text[B - 1] == u' ' || Text[B - 1] == u'\t' || Text[B - 1] == 0xA0)) --B;
    return Text.substr(A, B - A);
}

// The text is escaped because it stands between quotes in the code.
WideString IpXeCode(const WideString& Text) { return u"XE \"" + EscapeFieldArg(Text) + u"\""; }

// Asked before and after an edit, so that the difference tells how many entries were added.
int32_t IpEntryCount(TDoc& Doc) {
    Doc.RebuildFieldIndex();
    return int32_t(std::count_if(Doc.FieldOrder.begin(), Doc.FieldOrder.end(),
                                 [](const TField* F) { return F->Kind == fkField && F->FieldType == ftXE; }));
}

// Answers false so that a command check can set its reason and refuse in one return.
bool IpRefuse(uint8_t Reason) {
    CommandManager().SetReason(Reason);
    return false;
}

int IpRunDialog(TDoc& Doc, WideString& Code, int Mode);

void IpReportAdded(int32_t Count) { ShowInfoBox(FormatMessage("New entries added: %d", std::to_string(Count))); }

// Draws a row: selection colours or the text colour, the type-ahead prefix inverted.
class TIndexItemDelegate : public QStyledItemDelegate {
public:
    explicit TIndexItemDelegate(TIndexPanel* Panel) : QStyledItemDelegate(Panel), FPanel(Panel) {}
    void paint(QPainter* P, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
        const bool Selected = Option.state & QStyle::State_Selected;
        const QPalette& Pal = FPanel->palette();
        P->fillRect(Option.rect, Selected ? Pal.highlight() : Pal.base());
        // Placeholder rows are drawn in the disabled colour, even when the pane is enabled.
        P->setPen(!FPanel->isEnabled() || !FPanel->Ready ? Pal.color(QPalette::Disabled, QPalette::Text)
                  : Selected                             ? Pal.highlightedText().color()
                                                         : Pal.text().color());
        P->setFont(FPanel->font());
        const WideString Line = FPanel->Line(Index.row());
        const QString Text = QString::fromStdU16String(Line);
        const QRect R = Option.rect.adjusted(3, 0, 0, 0);
        P->drawText(R, Qt::AlignLeft | Qt::AlignVCenter, Text);
        if (FPanel->Ready && IpStartsWith(Line, FPanel->Prefix)) {
            // Measured on the characters of the line itself, since the typed prefix may differ
            // from them in case.
            const int W = P->fontMetrics().horizontalAdvance(Text.left(int(FPanel->Prefix.size())));
            // White combined by exclusive or inverts what is already drawn. The mode has to be set
            // back, because the same painter goes on to other rows.
            P->setCompositionMode(QPainter::RasterOp_SourceXorDestination);
            P->fillRect(QRect(R.left(), Option.rect.top() + 2, W, Option.rect.height() - 4), Qt::white);
            P->setCompositionMode(QPainter::CompositionMode_SourceOver);
        }
    }
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        // The small width keeps long lines from widening the list; mouseMoveEvent shows them in a
        // tooltip instead.
        return QSize(10, ScaleToUIFont(20));
    }

private:
    TIndexPanel* FPanel;
};

} // namespace

// Adds Key to Prefix and answers the row to select, or -1. When no line has the longer prefix, it
// starts again with the key alone: with the lines "Oak" and "Pine", typing "o" gives row 0, and
// "p" after it makes the prefix "p" and gives row 1.
int IndexTypeAhead(WideString& Prefix, char16_t Key, const std::vector<WideString>& Lines, int Selected) {
    auto Find = [&Lines](const WideString& P) {
        for (size_t I = 0; I < Lines.size(); ++I)
            if (IpStartsWith(Lines[I], P)) return int(I);
        return -1;
    };
    Prefix += Key;
    int Row = Find(Prefix);
    if (Row < 0) {
        Prefix = WideString(1, Key);
        Row = Find(Prefix);
    }
    // A selected row that still matches stays selected, even when an earlier line matches too.
    if (Selected >= 0 && size_t(Selected) < Lines.size() && IpStartsWith(Lines[size_t(Selected)], Prefix))
        return Selected;
    return Row;
}

// ---------------------------------------------------------------------------
// The pane

TIndexPanel::TIndexPanel(QWidget* Owner) : TListBoxEx(Owner) {
    setFont(QFont(QStringLiteral("Arial"), 9));
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setItemDelegate(new TIndexItemDelegate(this));
    // Without tracking, the move events that drive preview and tooltip would come only with a
    // button held down.
    setMouseTracking(true);
    setUniformItemSizes(true);
    TheIndexPanel = this;
    ListPaneView(cbpIndex) = this;
}

TIndexPanel::~TIndexPanel() {
    // Clears only its own registration, so that a pane made since then stays known.
    if (TheIndexPanel == this) TheIndexPanel = nullptr;
    if (ListPaneView(cbpIndex) == this) ListPaneView(cbpIndex) = nullptr;
}

TIndexPanel* IndexPanel() { return TheIndexPanel; }

void TIndexPanel::SetPaneItems(const std::vector<TListPaneItem>& Items, bool Placeholder) {
    setUpdatesEnabled(false);
    clear();
    FItems = Items;
    // With real items the earlier lines stay in FLines until SetRowHints replaces them, so that
    // call belongs after this one.
    if (Placeholder) FLines.clear();
    for (const TListPaneItem& I : Items) addItem(QString::fromStdU16String(I.Text));
    setUpdatesEnabled(true);
    Ready = !Placeholder && !Items.empty();
}

void TIndexPanel::SetRowHints(const std::vector<WideString>& Hints) {
    FLines = Hints;
    // A row is a single line, so paragraph ends are shown as spaces.
    for (WideString& L : FLines) std::replace(L.begin(), L.end(), u'\r', u' ');
    viewport()->update();
}

// The text a row shows: its whole line when there is one, else the item's own text. A row out of
// range, such as the -1 for no row under the mouse, gives an empty text.
WideString TIndexPanel::Line(int Row) const {
    if (Row < 0 || size_t(Row) >= FItems.size()) return {};
    if (Ready && size_t(Row) < FLines.size()) return FLines[size_t(Row)];
    return FItems[size_t(Row)].Text;
}

// An index out of range just clears the selection.
void TIndexPanel::SetItemIndex(int Index) {
    clearSelection();
    if (Index >= 0 && Index < count()) {
        setCurrentRow(Index);
        item(Index)->setSelected(true);
    }
}

void TIndexPanel::SetTopRow(int Row) {
    if (Row >= 0 && Row < count()) scrollToItem(item(Row), QAbstractItemView::PositionAtTop);
}

std::vector<bool> TIndexPanel::RowSelections() const {
    std::vector<bool> Out(size_t(count()), false);
    for (int I = 0; I < count(); ++I) Out[size_t(I)] = item(I)->isSelected();
    return Out;
}

void TIndexPanel::SetRowSelections(const std::vector<bool>& Rows) {
    for (int I = 0; I < count() && size_t(I) < Rows.size(); ++I) item(I)->setSelected(Rows[size_t(I)]);
}

TField* TIndexPanel::SelectedEntry() const {
    const int Row = currentRow();
    // The current row also has to be selected, because a click with Ctrl can deselect a row and
    // still leave it current.
    if (!Ready || Row < 0 || size_t(Row) >= FItems.size() || !item(Row)->isSelected()) return nullptr;
    return const_cast<TField*>(static_cast<const TField*>(FItems[size_t(Row)].Object));
}

std::vector<TField*> TIndexPanel::SelectedEntries() const {
    std::vector<TField*> Out;
    if (!Ready) return Out;
    for (int I = 0; I < count() && size_t(I) < FItems.size(); ++I)
        if (item(I)->isSelected()) Out.push_back(const_cast<TField*>(static_cast<const TField*>(FItems[size_t(I)].Object)));
    return Out;
}

int TIndexPanel::SelectedCount() const { return int(SelectedEntries().size()); }

// Remembers the entry by its field rather than by its row number, so that it can be found again
// when the rows have changed order.
void TIndexPanel::RememberSelection() {
    TDoc* Doc = CurrentDoc();
    if (!Doc || !Ready) return;
    TPaneMemory& Memory = PaneMemory(*Doc, cbpIndex);
    const int Row = currentRow();
    Memory.Highlighted = Row >= 0 && size_t(Row) < FItems.size() ? FItems[size_t(Row)].Object : nullptr;
    Memory.FirstRow = TopIndex();
}

void TIndexPanel::GoToEntry() {
    TDoc* Doc = CurrentDoc();
    TField* Entry = SelectedEntry();
    if (!Doc || !Entry) return;
    Doc->EndHoverPreview();
    if (Doc->EditedHeaderFooter) CommandManager().ExecuteCommand(7200);
    const TDocPos At = Entry->Range.Start;
    Doc->ClearSelection(0);
    Doc->MoveCaretTo(At.Par, At.Offset, 4, 0x7FFFFFFF);
    Doc->ScrollCaretIntoView(1);
    PaneMemory(*Doc, cbpIndex).Highlighted = Entry;
    if (const auto& Focus = ControlBoardHost().FocusDocument) Focus();
    RequestUIUpdate();
}

void TIndexPanel::EditEntry() {
    TDoc* Doc = CurrentDoc();
    TField* Entry = SelectedEntry();
    if (!Doc || !Entry) return;
    // The dialog works on a copy of the code, so any result other than xeMark leaves the entry as
    // it was.
    WideString Code = Entry->CodeText;
    if (IpRunDialog(*Doc, Code, 1) != xeMark) return;
    Doc->PerformEdit(32, {&Entry, &Code});
    InvalidateIndexEntryList(*Doc);
    PaneMemory(*Doc, cbpIndex).Highlighted = Entry;
    RequestUIUpdate();
}

void TIndexPanel::DeleteEntries() {
    TDoc* Doc = CurrentDoc();
    if (!Doc || !Ready) return;
    const std::vector<bool> Rows = RowSelections();
    std::vector<TField*> Entries = SelectedEntries();
    if (Entries.empty()) return;
    // The next focused entry: the first unselected row after the selection, else
    // the last unselected row before it.
    int Last = -1;
    for (size_t I = 0; I < Rows.size(); ++I)
        if (Rows[I]) Last = int(I);
    // Found before the edit, while the rows still match the fields. With rows 1 and 3 of five
    // selected, Last is 3 and row 4 is kept; with 3 and 4 selected, the way back finds row 2. It
    // stays null when all rows are selected.
    const void* Keep = nullptr;
    for (size_t I = size_t(Last + 1); I < Rows.size() && !Keep; ++I)
        if (!Rows[I]) Keep = FItems[I].Object;
    for (int I = Last; I >= 0 && !Keep; --I)
        if (!Rows[size_t(I)]) Keep = FItems[size_t(I)].Object;
    // Has to be set before PerformEdit, as it names the operation that comes next.
    Doc->NextOperationName = IpOperationIndex;
    Doc->PerformEdit(42, {&Entries});
    InvalidateIndexEntryList(*Doc);
    PaneMemory(*Doc, cbpIndex).Highlighted = Keep;
    RequestUIUpdate();
}

void TIndexPanel::TypeKey(char16_t Key) {
    if (!Ready) return;
    std::vector<WideString> Lines;
    for (int I = 0; I < count(); ++I) Lines.push_back(Line(I));
    const int Row = IndexTypeAhead(Prefix, Key, Lines, currentRow());
    // Without a match the selection stays where it is.
    if (Row >= 0 && Row != currentRow()) {
        SetItemIndex(Row);
        RememberSelection();
    }
    // Repainted even when the row is unchanged, because the inverted prefix has changed.
    viewport()->update();
}

void TIndexPanel::ClearPrefix() {
    if (Prefix.empty()) return;
    Prefix.clear();
    viewport()->update();
}

void TIndexPanel::keyPressEvent(QKeyEvent* Event) {
    switch (Event->key()) {
    case Qt::Key_Delete: CommandManager().ExecuteCommand(5310); return;
    case Qt::Key_Return:
    case Qt::Key_Enter: GoToEntry(); return;
    case Qt::Key_PageUp: case Qt::Key_PageDown: case Qt::Key_End: case Qt::Key_Home: case Qt::Key_Up: case Qt::Key_Down:
        // Moving through the list ends the typed prefix. The new row can be remembered only after
        // the base class has moved to it.
        ClearPrefix();
        TListBoxEx::keyPressEvent(Event);
        RememberSelection();
        return;
    default: break;
    }
    const QString Text = Event->text();
    // Takes single printable characters without Ctrl or Alt. The space (32) is left to the base
    // class.
    if (Text.size() == 1 && Text[0].unicode() > 32 && !(Event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        TypeKey(Text[0].unicode());
        return;
    }
    TListBoxEx::keyPressEvent(Event);
}

void TIndexPanel::mousePressEvent(QMouseEvent* Event) {
    ClearPrefix();
    TListBoxEx::mousePressEvent(Event);
    RememberSelection();
}

void TIndexPanel::mouseDoubleClickEvent(QMouseEvent* Event) {
    TListBoxEx::mouseDoubleClickEvent(Event);
    GoToEntry();
}

void TIndexPanel::mouseMoveEvent(QMouseEvent* Event) {
    TListBoxEx::mouseMoveEvent(Event);
    QListWidgetItem* Over = itemAt(Event->position().toPoint());
    const int Row = Over ? row(Over) : -1;
    // A line too wide for the pane shows whole over its row.
    const QString Shown = QString::fromStdU16String(Line(Row));
    // The delegate starts its text 3 pixels from the left; 6 leaves the same room on the right.
    const int Room = viewport()->width() - 6;
    if (Over && QFontMetrics(font()).horizontalAdvance(Shown) > Room)
        QToolTip::showText(mapToGlobal(visualItemRect(Over).topLeft()), Shown, this);
    else
        QToolTip::hideText();
    TDoc* Doc = CurrentDoc();
    if (!Doc) return;
    // Any one of these ends the preview: no real row under the mouse, the option switched off, a
    // button held down, no active window, a disabled pane, or a header or footer being edited.
    if (!Ready || Row < 0 || size_t(Row) >= FItems.size() || !(Options.View.Flags & 0x200) ||
        QApplication::mouseButtons() != Qt::NoButton || !QApplication::activeWindow() || !isEnabled() ||
        Doc->EditedHeaderFooter) {
        Doc->EndHoverPreview();
        return;
    }
    // An entry's own range is empty: the preview takes in the character after it,
    // and the one before it when the entry is not at the start of its line.
    auto* Entry = static_cast<const TField*>(FItems[size_t(Row)].Object);
    // Changed on a copy, so the entry's own range is untouched. An entry at offset 5 previews 4 to
    // 6, and one at offset 0 previews 0 to 1.
    TDocRange R = Entry->Range;
    R.End = R.Start;
    if (R.End.Offset < Doc->ParLength(R.End.Par) - 1) ++R.End.Offset;
    if (R.Start.Offset > 0) --R.Start.Offset;
    Doc->BeginHoverPreview(nullptr, &R, false);
}

void TIndexPanel::leaveEvent(QEvent* Event) {
    TListBoxEx::leaveEvent(Event);
    if (TDoc* Doc = CurrentDoc()) Doc->EndHoverPreview();
}

void TIndexPanel::focusOutEvent(QFocusEvent* Event) {
    ClearPrefix();
    TListBoxEx::focusOutEvent(Event);
}

// ---------------------------------------------------------------------------
// The commands

namespace {

int IpRunDialog(TDoc& Doc, WideString& Code, int Mode) { return IndexEntryServices().RunDialog(Doc, Code, Mode); }

} // namespace

// One set for the whole program. RunDialog has to be installed before an entry is made or changed,
// as IpRunDialog calls it directly.
TIndexEntryServices& IndexEntryServices() {
    static TIndexEntryServices Services;
    return Services;
}

// Proposes the selected text, or the word at the caret when nothing is selected or the selection
// runs over several paragraphs. The dialog may change the code before it is used.
void NewIndexEntry(TDoc& Doc) {
    WideString Text;
    if (Doc.HasSelection() && Doc.Selection->GetRange(0)->Start.Par == Doc.Selection->GetRange(0)->End.Par) {
        Text = Doc.GetRangeTextW(*Doc.Selection->GetRange(0), 0);
    } else {
        const TDocSpan Word = Doc.GetWordAt(Doc.Caret);
        if (Word.Count > 0) Text = Doc.GetSpanTextW(Word, 0);
    }
    Text = IpTrim(Text);
    WideString Code = IpXeCode(Text);
    const int Result = IpRunDialog(Doc, Code, 0);
    if (Result == xeMark) {
        // Noted before the edit, which may move the caret or selection.
        const TDocPos At = Doc.HasSelection() ? Doc.Selection->GetRange(0)->Start : Doc.Caret;
        Doc.PerformEdit(30, {&Code});
        InvalidateIndexEntryList(Doc);
        Doc.RebuildFieldIndex();
        // Looks up the new field by its code and paragraph. If several there have this code, the
        // last one in FieldOrder is highlighted.
        for (TField* F : Doc.FieldOrder)
            if (F->Kind == fkField && F->FieldType == ftXE && F->CodeText == Code &&
                F->Range.Start.Par == At.Par)
                PaneMemory(Doc, cbpIndex).Highlighted = F;
        RequestUIUpdate();
    } else if (Result == xeMarkAll) {
        const int32_t Before = IpEntryCount(Doc);
        // The text searched for is the one proposed at the start, while the code is the one that
        // came back from the dialog.
        std::vector<WideString> Texts{Text}, Codes{Code};
        Doc.PerformEdit(31, {&Texts, &Codes});
        InvalidateIndexEntryList(Doc);
        IpReportAdded(IpEntryCount(Doc) - Before);
        RequestUIUpdate();
    }
}

// Reads pairs of search text and entry from the first table in Concordance whose first row has two
// cells, and marks them all in Doc. Answers false, after a message, when there is no such table.
bool IndexAutoMark(TDoc& Doc, TDoc& Concordance, const std::string& FileName) {
    TDoc& C = Concordance;
    std::vector<WideString> Texts, Codes;
    bool Found = false;
    const TDocRange Stories = C.GetTextStoriesRange();
    auto CellEnds = [&C](int32_t P) {
        const TPar* Par = C.Par(P);
        return Par && Par->Length() > 0 && Par->CharAt(Par->Length() - 1) == IpCellEnd;
    };
    auto CellText = [&C](int32_t P) {
        TDocRange R;
        // Leaves out the last character, which is the mark that ends the cell.
        RangeFromOffsets(P, 0, P, std::max(0, C.ParLength(P) - 1), R);
        return IpTrim(C.GetRangeTextW(R, 0));
    };
    for (int32_t P = Stories.Start.Par; P <= Stories.End.Par && !Found;) {
        if (!C.IsTablePar(P)) {
            ++P;
            continue;
        }
        // One table: rows up to their row-end paragraphs while the table goes on.
        bool FirstRow = true;
        while (P <= Stories.End.Par && C.IsTablePar(P)) {
            // End comes to stand on the row-end paragraph, and the paragraphs from P up to it hold
            // the cells.
            int32_t End = P;
            while (End <= Stories.End.Par && C.IsTablePar(End) && !C.IsRowEnd(End)) ++End;
            int32_t Cells = 0;
            for (int32_t Q = P; Q < End; ++Q) Cells += CellEnds(Q) ? 1 : 0;
            if (FirstRow) {
                // The first row alone decides whether the table is used; if it is not, its other
                // rows are only passed over.
                Found = Cells == 2;
                FirstRow = false;
            }
            // Takes only rows made of two paragraphs that each end a cell, so a row with a longer
            // cell or more cells is skipped.
            if (Found && End - P == 2 && CellEnds(P) && CellEnds(P + 1)) {
                const WideString Text = CellText(P), Entry = CellText(P + 1);
                // Rows with an empty cell are left out, and of several rows with the same search
                // text the first one counts.
                if (!Text.empty() && !Entry.empty() && std::find(Texts.begin(), Texts.end(), Text) == Texts.end()) {
                    Texts.push_back(Text);
                    Codes.push_back(IpXeCode(Entry));
                }
            }
            // Steps over the row end, so the loop moves on even when a row holds no other
            // paragraph.
            P = End + 1;
        }
    }
    if (!Found) {
        ShowInfoBoxFmt("The \"%s\" document doesn't contain a two-column table.", FileName);
        return false;
    }
    const int32_t Before = IpEntryCount(Doc);
    Doc.PerformEdit(31, {&Texts, &Codes});
    InvalidateIndexEntryList(Doc);
    IpReportAdded(IpEntryCount(Doc) - Before);
    RequestUIUpdate();
    return true;
}

namespace {

void IpAutoMarkCommand(TDoc& Doc) {
    TIndexEntryServices& S = IndexEntryServices();
    std::string File;
    if (!S.ChooseDocument || !S.ChooseDocument(File)) return;
    // A document that is already open is read as it stands, including changes not yet saved.
    TDoc* Source = nullptr;
    if (S.OpenDocuments)
        for (TDoc* D : S.OpenDocuments())
            if (D && D->DocFileName == File) Source = D;
    // Keeps a document opened here alive until the marking is done; one that was already open is
    // not owned.
    std::unique_ptr<TDoc> Owned;
    if (!Source) {
        // The concordance document is read without a window, asking nothing.
        Owned = std::make_unique<TDoc>(true);
        TDocOpeningOptions Request;
        Request.Format = dfDetect;
        Request.FileName = File;
        TOpenFlags Quiet;
        Quiet.NoPrompts = true;
        Quiet.ReadOnly = true;
        Quiet.CopyLockedWithoutAsking = true;
        if (!OpenDocument(*Owned, Request, Quiet)) return;
        Source = Owned.get();
    }
    IndexAutoMark(Doc, *Source, File);
}

} // namespace

// With Run off it only answers whether the command is available; with Run on it carries the
// command out, and then true means that the id was handled, not that something changed.
bool IndexEntryCommand(TDoc* Doc, int32_t Id, bool Run) {
    if (!Run) {
        switch (Id) {
        case 5300: case 5301: case 5303: return EditDefaultCheck(Doc);
        case 5305: case 5310: case 5320: {
            if (!Doc) return false;
            if (IpEntryCount(*Doc) == 0) return IpRefuse(96);
            TIndexPanel* P = IndexPanel();
            // A hidden pane counts as having no selection, so these commands act only on rows the
            // user can see.
            const int Selected = P && P->isVisible() ? P->SelectedCount() : 0;
            // Deleting (5310) takes any number of rows, while editing and going to an entry need
            // exactly one.
            if (Id != 5310 && Selected > 1) return IpRefuse(97);
            return Selected > 0 || IpRefuse(0);
        }
        default: return false;
        }
    }
    if (!Doc) return false;
    switch (Id) {
    case 5300: case 5301: NewIndexEntry(*Doc); return true;
    case 5303: IpAutoMarkCommand(*Doc); return true;
    case 5305: if (TIndexPanel* P = IndexPanel()) P->EditEntry(); return true;
    case 5310: if (TIndexPanel* P = IndexPanel()) P->DeleteEntries(); return true;
    case 5320: if (TIndexPanel* P = IndexPanel()) P->GoToEntry(); return true;
    default: return false;
    }
}

void RegisterIndexPane() {
    TControlBoardPaneClass& C = ControlBoardPaneClass(cbpIndex);
    C.Create = [](QWidget* Owner) -> QWidget* { return new TIndexPanel(Owner); };
    C.Refresh = [](QWidget*, TDoc* Doc) {
        // The sort order is taken over from the options at each refresh, before the rows are made
        // again.
        ListPaneOptions().IndexAlphabetical = (Options.Internal.Flags & IpAlphabeticalBit) != 0;
        if (TListPaneView* View = ListPaneView(cbpIndex)) RefreshIndexPane(Doc, *View);
    };
}

} // namespace qv
