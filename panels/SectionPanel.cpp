/*
 * Shows a document's sections in a list above a hypertext report of the chosen section's
 * properties, and carries out the links of that report. A click goes from the box to
 * RunSectionPaneLink, which changes an option, the highlighted section or the document and then
 * asks for an interface update; the refreshed rows and text come back through SetPaneItems and
 * SetReportText. Which section is highlighted and how far both parts are scrolled is kept per
 * document in PaneMemory, not in the widget. Section pointers kept there or in the rows can
 * outlast their section, so they are looked up in the document before use.
 */
#include "panels/SectionPanel.h"

#include "commands/ViewCommands.h"
#include "commands/Command.h"
#include "commands/FormatCommandServices.h"
#include "document/Doc.h"
#include "document/Operations.h"
#include "document/Services.h"
#include "foundation/HyperBoxControlsW.h"
#include "foundation/MsgBox.h"
#include "foundation/Options.h"
#include "foundation/Units.h"
#include "layout/Box.h"
#include "panels/ColumnEditForm.h"
#include "panels/ControlBoard.h"
#include "panels/ControlBoardSettings.h"
#include "panels/NoteForms.h"
#include "panels/PageFormatForm.h"
#include "panels/PageSetupLogic.h"
#include "panels/SectionReport.h"
#include "panels/SectionStories.h"

#include "commands/MenuBar.h"
#include "commands/Menus.h"
#include "shell/FilePreviewForm.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>

#include <algorithm>

namespace qv {

namespace {

TSectionPanel* TheSectionPanel = nullptr;

// Looks the pointer up in the document's section list; null or a section that has gone gives
// false. Call it again after any dialog, since the document may have changed meanwhile.
bool SpSectionAlive(TDoc& Doc, TSection* S) { return S && Doc.SectionIndexOf(S) >= 0; }

// Leaves header/footer editing and puts the caret into the section unless it is there.
void SpCaretIntoSection(TDoc& Doc, TSection& S) {
    // Editing of a header or footer ends first, because the caret test below is about body
    // paragraphs.
    if (Doc.EditedHeaderFooter && CommandManager().IsEnabled(7200)) CommandManager().ExecuteCommand(7200);
    Doc.UpdateSectionRanges();
    if (Doc.Caret.Par < S.FirstPar || Doc.Caret.Par > S.LastPar) Doc.MoveCaretTo(S.FirstPar, 0, 0, 0);
}

// The newest operation, when the edit just made recorded one, takes the pane's name.
void SpNameFormatSections(TDoc& Doc, bool Recorded) {
    // Without this test an edit that recorded nothing would rename whatever older operation is the
    // newest.
    if (!Recorded) return;
    if (TOperation* Op = Doc.NewestOperation()) Op->NameIndex = 42;
}

bool SpApplyPage(TDoc& Doc, TSection& S, const TPageParams& Params) {
    // One page-setup edit over the section's paragraphs, named "format sections".
    TPageParams Record = Params;
    TDocRange R;
    R.Start.Par = S.FirstPar;
    R.End.Par = S.LastPar;
    Doc.PerformEdit(0, {&Record, &R});
    // The switch tells whether the edit was committed; only then is there a new operation to name.
    const bool Done = Doc.Switch(dsEditCommitted);
    SpNameFormatSections(Doc, Done);
    return Done;
}

// Runs Body with the command manager's pane bit set (the dialogs then offer only this section).
template <typename F> void SpWithPaneBit(F Body) {
    TCommandManager& M = CommandManager();
    // Only this one bit is saved and put back. Other state flags that Body changes stay changed,
    // and a nested call leaves the bit set for the outer one.
    const uint32_t Saved = M.StateFlags & SectionPaneDialogFlag;
    M.StateFlags |= SectionPaneDialogFlag;
    Body();
    M.StateFlags = (M.StateFlags & ~SectionPaneDialogFlag) | Saved;
}

void SpFocusDocument() {
    if (const auto& Focus = ControlBoardHost().FocusDocument) Focus();
}

} // namespace

// Toggle links act in place: they get the hand cursor and leave the focus in the pane. Codes 0 to
// 6 are the report's groups. The second test takes a whole range of codes, so a link id added
// between its two ends becomes a toggle as well.
bool IsSectionToggleLink(int32_t Code) {
    return (Code >= 0 && Code <= 6) || (Code >= srlMirrorMargins && Code <= srlEndnoteSeparator) ||
           Code == srlDifferentFirstPage || Code == srlDifferentOddEven;
}

std::string SectionLinkHint(int32_t Code) {
    switch (Code) {
    case srlBreakBefore: case srlBreakAfter: return "Click to change break type";
    case srlColumns: return "Click to change column settings of highlighted section";
    case srlPaper: return "Click to change paper format of highlighted section";
    case srlMargins: return "Click to change page margins of highlighted section";
    case srlPageNumbering: return "Click to change page numbering options of highlighted section";
    case srlLineNumbers: return "Click to change line numbering options of highlighted section";
    case srlFootnotes: case srlEndnotes: return "Click to change the footnote/endnote options";
    default: break;
    }
    if (Code >= srlHeaderFooterFirst && Code < srlDifferentFirstPage) {
        // Four codes belong to each header or footer kind, one per action. An offset of 6 gives
        // kind 1 and action 2, hence "Click to create own header for highlighted section".
        // RunSectionPaneLink splits the code in the same way, so both must change together.
        const int32_t Kind = (Code - srlHeaderFooterFirst) / 4, Action = (Code - srlHeaderFooterFirst) % 4;
        const std::string What = Kind == 0 || Kind == 1 || Kind == 4 ? "header" : "footer";
        static const char* const Patterns[4] = {"Click to create %s for highlighted section", "Click to view %s",
                                                "Click to create own %s for highlighted section", "Click to delete %s"};
        std::string Hint = Patterns[Action];
        Hint.replace(Hint.find("%s"), 2, What);
        return Hint;
    }
    // Section links count from zero and the hint from one: srlSectionFirst + 2 reads "Section 3".
    if (Code >= srlSectionFirst) return "Click to highlight Section " + std::to_string(Code - srlSectionFirst + 1);
    return std::string();
}

// Group and section links are handled first because they need no highlighted section; the others
// need one that is still in the document. The result is false when the link could not be carried
// out, and for header and footer links it is the answer of RunHeaderFooterLink.
bool RunSectionPaneLink(TDoc& Doc, TSection* Section, int32_t Code) {
    Doc.UpdateSectionRanges();
    if (Code >= 0 && Code <= 6) {
        // Each group owns one bit, and the exclusive or flips it: code 3 flips the bit of value 8.
        Options.Internal.SectMan_PropCategories ^= uint8_t(1u << Code);
        RequestUIUpdate();
        return true;
    }
    if (Code >= srlSectionFirst) {
        const size_t Index = size_t(Code - srlSectionFirst);
        // The report may be older than the document, so a link can name a section that no longer
        // exists.
        if (Index >= Doc.Sections.size()) return false;
        PaneMemory(Doc, cbpSections).Highlighted = Doc.Sections[Index].get();
        RequestUIUpdate();
        return true;
    }
    if (!SpSectionAlive(Doc, Section)) return false;
    TSection& S = *Section;
    // Remembered before any command runs, since the section commands ask the HighlightedSection
    // hook, which looks here first.
    PaneMemory(Doc, cbpSections).Highlighted = Section;
    switch (Code) {
    case srlBreakBefore:
    case srlBreakAfter: {
        if (Doc.EditedHeaderFooter && CommandManager().IsEnabled(7200)) CommandManager().ExecuteCommand(7200);
        // The break before a section lies in the last paragraph of the previous one. For a section
        // of paragraphs 5 to 9 the caret goes to paragraph 4 or 9. The first section has no break
        // before it: the index is -1 and the link returns false.
        const int32_t Par = Code == srlBreakBefore ? S.FirstPar - 1 : S.LastPar;
        if (Par < 0) return false;
        Doc.MoveCaretTo(Par, std::max(0, Doc.ParLength(Par) - 1), 0, 0);
        Doc.ScrollCaretIntoView(1);
        break;
    }
    case srlColumns: {
        SpCaretIntoSection(Doc, S);
        // The columns dialog is made to start with "this section", and the former choice is put
        // back afterwards so that the pane does not change what the dialog proposes elsewhere.
        const uint8_t Saved = TColumnEditForm::RememberedApplyTo;
        TColumnEditForm::RememberedApplyTo = atThisSection;
        SpWithPaneBit([&] { CommandManager().ExecuteCommand(15600); });
        TColumnEditForm::RememberedApplyTo = Saved;
        break;
    }
    case srlPaper:
    case srlMargins: {
        SpCaretIntoSection(Doc, S);
        // The paper and margins links open the same dialog, each on its own page.
        TPageFormatForm::RememberedPage = Code == srlPaper ? TPageFormatForm::tpPageFormat : TPageFormatForm::tpMargins;
        TPageParams Params = S.PageParams;
        uint8_t Scope = atThisSection;
        bool Ok = false;
        SpWithPaneBit([&] { Ok = RunPageSettingsDialog(Doc, Params, Scope); });
        // The dialog worked on a copy, so a cancel changes nothing. The section is looked up again
        // before S is used.
        if (Ok && SpSectionAlive(Doc, Section)) SpApplyPage(Doc, S, Params);
        break;
    }
    case srlMirrorMargins:
    case srlSuppressEndnotes:
    case srlDifferentFirstPage:
    case srlDifferentOddEven: {
        TPageParams Params = S.PageParams;
        // The reference picks one flag in the local copy of the page settings; the section itself
        // changes only through the edit in SpApplyPage.
        uint8_t& Flag = Code == srlMirrorMargins      ? Params.MirrorMargins
                        : Code == srlSuppressEndnotes ? Params.NoEndnotesHere
                        : Code == srlDifferentFirstPage ? Params.TitlePage
                                                        : Params.FacingPages;
        Flag = Flag ? 0 : 1;
        SpApplyPage(Doc, S, Params);
        break;
    }
    case srlFootnoteSeparator:
    case srlEndnoteSeparator: {
        // Bit 1 is the footnote separator and bit 2 the endnote separator. With both set (3), the
        // footnote link leaves 2. The value belongs to the document, so this link affects all its
        // sections.
        uint8_t Separators = uint8_t(Doc.NoteSeparator ^ (Code == srlFootnoteSeparator ? 1 : 2));
        Doc.PerformEdit(82, {&Separators});
        break;
    }
    case srlPageNumbering:
        SpCaretIntoSection(Doc, S);
        RunPageNumberFormatCommand(Doc);
        break;
    case srlLineNumbers: {
        SpCaretIntoSection(Doc, S);
        TLineNumbering N = LineNumberingOf(S.PageParams);
        if (RunLineNumbersDialog(N) && SpSectionAlive(Doc, Section)) {
            TPageParams Params = S.PageParams;
            SetLineNumbering(Params, N);
            SpApplyPage(Doc, S, Params);
        }
        break;
    }
    case srlFootnotes:
    case srlEndnotes: {
        SpCaretIntoSection(Doc, S);
        TNoteDialogRequest R;
        R.Footnotes = S.FootnoteSettings;
        R.Endnotes = S.EndnoteSettings;
        R.Options.FootnoteRefFormat = Doc.FootnoteRefFormat;
        R.Options.EndnoteRefFormat = Doc.EndnoteRefFormat;
        R.Options.NoteKind = Code == srlEndnotes ? nkEndnote : nkFootnote;
        if (RunFootnoteDialog(Doc, R, false, true) == nfrCancel || !SpSectionAlive(Doc, Section)) break;
        // The result is applied to "this section", so the caret must be inside it and no selection
        // may remain.
        if (Doc.HasSelection() || Doc.Caret.Par < S.FirstPar || Doc.Caret.Par > S.LastPar)
            Doc.MoveCaretTo(S.FirstPar, 0, 0, 0);
        R.ApplyTo = atThisSection;
        ApplyNoteDialogResult(Doc, R, nfrApply);
        break;
    }
    default:
        // Header and footer links return from here, so the update request at the end is not
        // reached for them.
        if (Code >= srlHeaderFooterFirst && Code < srlDifferentFirstPage)
            return RunHeaderFooterLink(Doc, Section, (Code - srlHeaderFooterFirst) / 4, (Code - srlHeaderFooterFirst) % 4);
        return false;
    }
    RequestUIUpdate();
    return true;
}

// ---- The pane ------------------------------------------------------------------

TSectionPanel::TSectionPanel(QWidget* Owner) : QWidget(Owner) {
    QFont Bold(QStringLiteral("Arial"));
    Bold.setBold(true);
    SectLbl = new QLabel(QStringLiteral("Sections:"), this);
    SectLbl->setFont(Bold);
    PropLbl = new QLabel(QStringLiteral("Section properties:"), this);
    PropLbl->setFont(Bold);
    SectionLst = new QListWidget(this);
    SectionLst->setFont(QFont(QStringLiteral("Arial")));
    // One scroll step per row: the bar's value is the first visible row, which
    // every refresh reads (asking the view for the row under a point measures
    // items each time).
    SectionLst->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    PropBox = new THyperBox(this);
    PropBox->OnLinkClick = [this](THyperBox*, THyperBoxHLink Link, QPoint At, int Button) {
        if (Button != 0) return;
        TDoc* Doc = CurrentDoc();
        if (!Doc) return;
        const bool Done = RunSectionPaneLink(*Doc, HighlightedSection(), Link.Id);
        // The click has already put the caret on the break, so the menu's commands find it there.
        // The return keeps the focus from moving to the document while the menu opens.
        if (Done && (Link.Id == srlBreakBefore || Link.Id == srlBreakAfter)) {
            PopupBreakMenu(PropBox->mapToGlobal(At));
            return;
        }
        if (Link.Id < srlSectionFirst && !IsSectionToggleLink(Link.Id)) SpFocusDocument();
    };
    PropBox->OnGetCursor = [](THyperBox*, int32_t Id) {
        return IsSectionToggleLink(Id) ? Qt::PointingHandCursor : Qt::ArrowCursor;
    };
    PropBox->OnGetHint = [](THyperBox*, int32_t Id, int32_t) { return SectionLinkHint(Id); };
    // The report's scroll belongs to the document, as the list's first row does.
    PropBox->TopLine = &FReportTop;
    PropBox->OnScroll = [this](THyperBox*) {
        if (TDoc* Doc = CurrentDoc()) PaneMemory(*Doc, cbpSections).ReportTop = FReportTop;
    };
    PropBox->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(PropBox, &QWidget::customContextMenuRequested, this, [this](const QPoint& At) {
        QMenu Menu;
        QAction* Expand = Menu.addAction(QStringLiteral("&Expand All"));
        QAction* Collapse = Menu.addAction(QStringLiteral("&Collapse All"));
        // The menu's items are the commands 6590 and 6591, which reach this
        // box while its menu is open.
        ContextMenuControlHandler() = [](int32_t Id) {
            // 127 sets the seven group bits 0 to 6, and 0 clears them.
            Options.Internal.SectMan_PropCategories = Id == 6590 ? 127 : 0;
            RequestUIUpdate();
        };
        QAction* Chosen = Menu.exec(PropBox->mapToGlobal(At));
        if (Chosen == Expand) CommandManager().ExecuteCommand(6590);
        else if (Chosen == Collapse) CommandManager().ExecuteCommand(6591);
        // Cleared only after the chosen command has run, since the command reaches this box
        // through the handler.
        ContextMenuControlHandler() = nullptr;
    });
    connect(SectionLst, &QListWidget::currentRowChanged, this, [this](int Row) {
        // Rows selected by the pane itself while it refreshes must not count as a choice of the
        // user, or each refresh would request another one.
        if (FFilling || Row < 0 || size_t(Row) >= FItems.size()) return;
        if (TDoc* Doc = CurrentDoc()) {
            Doc->EndHoverPreview();
            PaneMemory(*Doc, cbpSections).Highlighted = FItems[size_t(Row)].Object;
        }
        RequestUIUpdate();
    });
    connect(SectionLst, &QListWidget::itemDoubleClicked, this, [this] {
        TDoc* Doc = CurrentDoc();
        TSection* S = HighlightedSection();
        if (!Doc || !S || !SpSectionAlive(*Doc, S)) return;
        SpCaretIntoSection(*Doc, *S);
        Doc->MoveCaretTo(S->FirstPar, 0, 0, 0);
        Doc->ScrollCaretIntoView(1);
        SpFocusDocument();
    });
    // The list's first row belongs to the document: a scroll by the user is kept,
    // so that the next refresh leaves it and switching documents brings it back.
    connect(SectionLst->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        if (FFilling) return;
        if (TDoc* Doc = CurrentDoc()) PaneMemory(*Doc, cbpSections).FirstRow = TopRow();
    });
    SectionLst->setMouseTracking(true);
    // Mouse events of a scrolling list arrive at its viewport, so the filter sits there. Tracking
    // makes moves arrive with no button pressed.
    SectionLst->viewport()->installEventFilter(this);
    TheSectionPanel = this;
    ListPaneView(cbpSections) = this;
}

TSectionPanel::~TSectionPanel() {
    if (TheSectionPanel == this) TheSectionPanel = nullptr;
    // A newer panel may have registered itself already; only the panel's own entries are
    // withdrawn.
    if (ListPaneView(cbpSections) == this) ListPaneView(cbpSections) = nullptr;
}

TSectionPanel* SectionPanel() { return TheSectionPanel; }

void TSectionPanel::SetPaneItems(const std::vector<TListPaneItem>& Items, bool Placeholder) {
    // Clearing and filling the list moves the current row and the scroll bar. The flag keeps those
    // signals from overwriting the highlighted section and first row kept for the document.
    FFilling = true;
    FItems = Items;
    SectionLst->clear();
    for (const TListPaneItem& I : Items) SectionLst->addItem(QString::fromStdU16String(I.Text));
    // A placeholder row stands for no section: the disabled list cannot be clicked, and
    // HoverPreviewAllowed refuses it too.
    SectionLst->setEnabled(!Placeholder);
    FFilling = false;
    if (LayoutPending) LayoutControls();
}

int TSectionPanel::ItemIndex() const { return SectionLst->currentRow(); }

void TSectionPanel::SetItemIndex(int Index) {
    FFilling = true;
    SectionLst->setCurrentRow(Index);
    FFilling = false;
}

int TSectionPanel::TopRow() const {
    // The bar counts rows, as set in the constructor; the clamp keeps the answer a valid row, and
    // an empty list gives 0.
    return SectionLst->count() > 0 ? std::clamp(SectionLst->verticalScrollBar()->value(), 0, SectionLst->count() - 1) : 0;
}

void TSectionPanel::SetTopRow(int Row) {
    if (Row >= 0 && Row < SectionLst->count()) SectionLst->scrollToItem(SectionLst->item(Row), QAbstractItemView::PositionAtTop);
}

// An estimate from a row height of 18 scaled units, and at least 1 even when the list has no
// height.
int TSectionPanel::VisibleRows() const { return std::max(1, SectionLst->viewport()->height() / ScaleToUIFont(18)); }

void TSectionPanel::SetReportText(const WideString& Text, int32_t TopLine) {
    FReport = Text;
    PropBox->Text = Text;
    // Set before Reformat, which gets the address of this field, as the box's own TopLine does.
    FReportTop = std::max(0, TopLine);
    // Without a width the box cannot wrap; the first line waits for the layout.
    if (PropBox->width() <= 0) return;
    PropBox->Reformat(0, &FReportTop);
    PropBox->update();
}

// The pointer comes straight from the row and is not checked. Test it with SpSectionAlive before
// reading from it.
TSection* TSectionPanel::HighlightedSection() const {
    const int Row = SectionLst->currentRow();
    if (Row < 0 || size_t(Row) >= FItems.size()) return nullptr;
    return const_cast<TSection*>(static_cast<const TSection*>(FItems[size_t(Row)].Object));
}

void TSectionPanel::LayoutControls() {
    if (!CurrentDoc()) {
        // Without a document the layout is put off; the next SetPaneItems makes up for it.
        LayoutPending = true;
        return;
    }
    LayoutPending = false;
    const int M = ScaleToUIFont(2), Row = StdRowHeight(), W = width(), H = height();
    SectLbl->setGeometry(M, 0, W - 2 * M, Row);
    // The list takes 40 percent of the height but no more than 100 pixels: a panel 200 high gives
    // it 80, one 600 high gives it 100. The report gets the rest.
    const int ListH = std::min(100, H * 40 / 100);
    SectionLst->setGeometry(M, Row, W - 2 * M, ListH);
    const int LabelTop = Row + ListH + 2 * M;
    PropLbl->setGeometry(M, LabelTop, W - 2 * M, Row);
    const int BoxTop = LabelTop + Row;
    PropBox->setGeometry(M, BoxTop, W - 2 * M, std::max(0, H - BoxTop - M));
    PropBox->Reformat(0, &FReportTop);
}

QMenu* TSectionPanel::PopupBreakMenu(const QPoint& ScreenPoint) {
    // The menu is loaded and bound once, on first use, while its items are updated at each call.
    // The Qt menu is new each time and deletes itself on closing, so callers must not keep the
    // returned pointer.
    if (!FBreakMenu) {
        FBreakMenu = std::make_unique<TMenu>(true);
        LoadMenuResource(*FBreakMenu, "SECTBREAK");
        BindMenu(CommandManager(), *FBreakMenu);
    }
    UpdatePopupMenu(CommandManager(), *FBreakMenu);
    auto* Popup = new QMenu(this);
    FillQtMenu(*Popup, *FBreakMenu);
    Popup->setAttribute(Qt::WA_DeleteOnClose);
    Popup->popup(ScreenPoint);
    return Popup;
}

bool TSectionPanel::HoverPreviewAllowed() const {
    const TDoc* Doc = CurrentDoc();
    // No preview while a widget holds the mouse, while the program has no active window, or while
    // a header or footer is being edited.
    return Doc && (Options.View.Flags & 0x200) && !QWidget::mouseGrabber() && QApplication::activeWindow() &&
           SectionLst->isEnabled() && !Doc->EditedHeaderFooter;
}

void TSectionPanel::PreviewSectionRow(int Row) {
    TDoc* Doc = CurrentDoc();
    if (!Doc) return;
    Doc->UpdateSectionRanges();
    TSection* S = Row >= 0 && size_t(Row) < FItems.size()
                      ? const_cast<TSection*>(static_cast<const TSection*>(FItems[size_t(Row)].Object))
                      : nullptr;
    // Row -1, which eventFilter passes when the pointer is over no row or previews are not
    // allowed, ends the preview that is showing.
    if (!S || !SpSectionAlive(*Doc, S)) {
        Doc->EndHoverPreview();
        return;
    }
    TDocRange R;
    // The range runs from the start of the first paragraph to the last character of the last one;
    // an empty paragraph gives offset 0.
    RangeFromOffsets(S->FirstPar, 0, S->LastPar, std::max(0, Doc->ParLength(S->LastPar) - 1), R);
    Doc->BeginHoverPreview(nullptr, &R, false);
}

bool TSectionPanel::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == SectionLst->viewport()) {
        if (Event->type() == QEvent::MouseMove) {
            const QPoint At = static_cast<QMouseEvent*>(Event)->position().toPoint();
            QListWidgetItem* Over = SectionLst->itemAt(At);
            PreviewSectionRow(Over && HoverPreviewAllowed() ? SectionLst->row(Over) : -1);
        } else if (Event->type() == QEvent::Leave) {
            if (TDoc* Doc = CurrentDoc()) Doc->EndHoverPreview();
        }
    }
    // Events are only watched here and still go on to the base class, so the list keeps its normal
    // mouse behaviour.
    return QWidget::eventFilter(Watched, Event);
}

void TSectionPanel::resizeEvent(QResizeEvent* Event) {
    QWidget::resizeEvent(Event);
    LayoutControls();
}

void RegisterSectionsPane() {
    TControlBoardPaneClass& C = ControlBoardPaneClass(cbpSections);
    C.Create = [](QWidget* Owner) -> QWidget* { return new TSectionPanel(Owner); };
    SectionStoryHooks().ShowPreview = [](TDoc& Preview) { ShowDocPreview(Preview); };
    SectionStoryHooks().FocusDocument = [] { SpFocusDocument(); };
    // The section commands act on the section the pane highlights: the one last
    // asked for, else the row the pane shows highlighted.
    FormatCommandServices().HighlightedSection = [](TDoc& Doc) -> TSection* {
        auto* Remembered = const_cast<TSection*>(static_cast<const TSection*>(PaneMemory(Doc, cbpSections).Highlighted));
        if (SpSectionAlive(Doc, Remembered)) return Remembered;
        TSectionPanel* Panel = SectionPanel();
        // The panel's rows describe the current document, so they cannot answer for another one,
        // and a hidden panel highlights nothing the user can see.
        if (!Panel || !Panel->isVisible() || CurrentDoc() != &Doc) return nullptr;
        TSection* Shown = Panel->HighlightedSection();
        return SpSectionAlive(Doc, Shown) ? Shown : nullptr;
    };
    FormatCommandServices().HighlightSection = [](TDoc& Doc, TSection* Section, bool Show) {
        if (!SpSectionAlive(Doc, Section)) return;
        // Stored before the pane is shown, so that it opens on this section. If the control board
        // is off, command 6500 is run first, provided it is enabled.
        PaneMemory(Doc, cbpSections).Highlighted = Section;
        if (Show) {
            if (!Options.View.ControlBoard && CommandManager().IsEnabled(6500)) CommandManager().ExecuteCommand(6500);
            ShowControlBoardPane(cbpSections);
        }
        RequestUIUpdate();
    };
}

} // namespace qv
