/*
 * Runs the modeless Go To window, which moves the caret of the active document to a page, section,
 * paragraph, line, bookmark, note or table. Refresh is the centre: it works out the caret's
 * zero-based place among the chosen targets (Current) and their count (Maximum), then sets the
 * controls to match. The buttons turn Current or the typed number into an index, TargetPosition
 * turns that into a paragraph and offset, and MoveTo moves the caret and calls Refresh again.
 * Current, Maximum and the note lists are as old as the last Refresh, so it has to run before a
 * button handler relies on them. One form is kept and shown again on later calls.
 */
#include "shell/GoToFrm.h"

#include "commands/Command.h"
#include "commands/EditUnits.h"
#include "document/Doc.h"
#include "document/Fields.h"
#include "document/Line.h"
#include "document/Par.h"
#include "document/Sections.h"
#include "document/Services.h"
#include "foundation/MsgBox.h"
#include "foundation/NumEditControlsW.h"
#include "foundation/Options.h"
#include "foundation/Units.h"
#include "layout/Box.h"
#include "shell/MainForm.h"

#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>
#include <memory>

namespace qv {

namespace {

// This bit in Options.Internal.Flags holds the bookmark order: set means by name, clear means by
// location.
constexpr int32_t GtBookmarksByNameBit = 1 << 17;
constexpr int64_t GtNumberCap = 1000000000;

struct TGtTargetRow {
    const char* Item;
    const char* Label;
};
// Indexed by the gt constants, so the order of the rows must match their values. Refresh reads the
// label with the target kind as the index.
const TGtTargetRow GtTargets[8] = {
    {"Page", "&Enter page number:"},         {"Section", "&Enter section number:"},
    {"Paragraph", "&Enter paragraph number:"}, {"Line", "&Enter line number:"},
    {"Bookmark", "&Choose bookmark:"},       {"Footnote", "&Enter footnote number:"},
    {"Endnote", "&Enter endnote number:"},   {"Table", "&Enter table number:"},
};

// Made on first use and kept for the run.
QPointer<TGoToForm>& GtForm() {
    static QPointer<TGoToForm> Form;
    return Form;
}

// Positions and sizes are scaled with the UI font, as is the form's fixed size, so the layout
// keeps its proportions.
QRect GtRect(int X, int Y, int W, int H) {
    return QRect(ScaleToUIFont(X), ScaleToUIFont(Y), ScaleToUIFont(W), ScaleToUIFont(H));
}

// The end of the endnotes story is the last paragraph that the paragraph and table searches look
// at in the document text.
int32_t GtLastTextPar(TDoc& Doc) { return Doc.LastParOfStory(stEndnotes); }

// The text lines of all laid-out pages, page by page.
std::vector<const TLine*> GtLines(TDoc& Doc) {
    // Lays out the whole document first, so that line numbers cover pages not yet shown. The
    // pointers lead into that layout; callers use them at once and do not keep them.
    Doc.PaginateAll();
    std::vector<const TLine*> Lines;
    for (const TPage* Page : Doc.PageList)
        if (Page)
            for (const TLine* L : Page->CollectLines(StoryBit(stMain)))
                if (L && L->Par) Lines.push_back(L);
    return Lines;
}

// Gives the index of the last line that starts at or before the caret, or -1 if there is none.
// With lines starting at offsets 0, 40 and 80 of the caret's paragraph, a caret at offset 50 gives
// the second one, index 1.
int32_t GtLineOfCaret(TDoc& Doc, const std::vector<const TLine*>& Lines) {
    int32_t Found = -1;
    for (int32_t I = 0; I < int32_t(Lines.size()); ++I) {
        const TLine* L = Lines[size_t(I)];
        if (L->Par->Index < Doc.Caret.Par || (L->Par->Index == Doc.Caret.Par && L->StartOffset <= Doc.Caret.Offset))
            Found = I;
    }
    return Found;
}

// An index out of range or an empty slot in PageList counts as a page without lines, so callers
// may pass such values.
bool GtPageHasLines(TDoc& Doc, int32_t Page) {
    return Page >= 0 && Page < int32_t(Doc.PageList.size()) && Doc.PageList[size_t(Page)] &&
           Doc.PageList[size_t(Page)]->FirstLine(StoryBit(stMain));
}

// "12", "+3", "-7": the sign (0, +1, -1) and the number; false for anything else.
bool GtParseNumber(const std::string& Text, int32_t& Sign, int64_t& Number) {
    Sign = 0;
    size_t I = 0;
    if (!Text.empty() && (Text[0] == '+' || Text[0] == '-')) {
        Sign = Text[0] == '+' ? 1 : -1;
        I = 1;
    }
    // An empty text or a sign on its own is not a number. Number is left as it was in that case,
    // though Sign may already be set.
    if (I >= Text.size()) return false;
    Number = 0;
    for (; I < Text.size(); ++I) {
        if (Text[I] < '0' || Text[I] > '9') return false;
        // Past the cap the number is out of every range; it stays there.
        Number = std::min<int64_t>(Number * 10 + (Text[I] - '0'), GtNumberCap);
    }
    return true;
}

} // namespace

// Lists, in rising order, the visible paragraphs whose length is above 1; the rest get no number.
// While a header or footer is being edited, the count covers its range instead of the document
// text. The rising order matters, because callers use lower_bound on the result.
std::vector<int32_t> GoToCountedParagraphs(TDoc& Doc) {
    int32_t First = 0, Last = GtLastTextPar(Doc);
    if (Doc.EditedHeaderFooter) {
        const TDocRange R = Doc.GetEditedHeaderFooterRange();
        First = R.Start.Par;
        Last = R.End.Par;
    }
    std::vector<int32_t> List;
    for (int32_t P = First; P <= Last && P < Doc.ParCount(); ++P)
        if (Doc.ParLength(P) > 1 && !Doc.IsParHidden(P)) List.push_back(P);
    return List;
}

std::vector<int32_t> GoToTables(TDoc& Doc) {
    std::vector<int32_t> List;
    const int32_t Last = GtLastTextPar(Doc);
    for (int32_t P = 0; P <= Last; ++P)
        if (Doc.IsTablePar(P)) {
            TDocRange Table;
            Doc.GetTableRange(P, Table);
            List.push_back(Table.Start.Par);
            // Continues after the end of the table, so its other paragraphs do not add it again.
            // The max keeps the loop from stepping backwards. A table over paragraphs 4 to 9 is
            // listed as 4, and the search goes on at 10.
            P = std::max(P, Table.End.Par);
        }
    return List;
}

TGoToForm::TGoToForm(QWidget* Owner) : TFormEx(Owner) {
    setWindowTitle(QStringLiteral("Go To"));
    setWindowFlag(Qt::Tool, true);
    SetHelpTopic(6100);
    setFixedSize(ScaleToUIFont(417), ScaleToUIFont(102));
    GoToLbl = new QLabel(QStringLiteral("G&o to:"), this);
    GoToLbl->setGeometry(GtRect(8, 6, 120, 16));
    GoToLstBx = new QListWidget(this);
    GoToLstBx->setGeometry(GtRect(8, 22, 120, 72));
    GoToLbl->setBuddy(GoToLstBx);
    for (int32_t K = 0; K < 8; ++K) {
        auto* Item = new QListWidgetItem(QString::fromLatin1(GtTargets[K].Item), GoToLstBx);
        // The kind is stored in the item because row numbers change: without the Page row, Section
        // moves from row 1 to row 0.
        Item->setData(Qt::UserRole, K);
    }
    NumLbl = new QLabel(this);
    NumLbl->setGeometry(GtRect(138, 6, 180, 16));
    NumUpDnEdt = new QLineEdit(this);
    NumUpDnEdt->setGeometry(GtRect(138, 22, 160, 22));
    NumUpDn = new TUpDown(this);
    NumUpDn->setGeometry(GtRect(298, 22, 16, 22));
    NameCmbBx = new QComboBox(this);
    NameCmbBx->setGeometry(GtRect(138, 22, 176, 22));
    SortByLbl = new QLabel(QStringLiteral("&Sort bookmarks by:"), this);
    SortByLbl->setGeometry(GtRect(138, 52, 100, 16));
    SortByNameRadBtn = new QRadioButton(QStringLiteral("Na&me"), this);
    SortByNameRadBtn->setGeometry(GtRect(240, 50, 60, 18));
    SortByLocatRadBtn = new QRadioButton(QStringLiteral("&Location"), this);
    SortByLocatRadBtn->setGeometry(GtRect(240, 70, 70, 18));
    PrevBtn = new QPushButton(QStringLiteral("&Previous"), this);
    PrevBtn->setGeometry(GtRect(330, 8, 80, 24));
    GoToBtn = new QPushButton(QStringLiteral("&Go"), this);
    GoToBtn->setGeometry(GtRect(330, 38, 80, 24));
    GoToBtn->setDefault(true);
    CloseBtn = new QPushButton(QStringLiteral("Close"), this);
    CloseBtn->setGeometry(GtRect(330, 68, 80, 24));
    CloseBtn->setProperty("CancelRole", true);
    // The first row is chosen before the signals are connected, so this does not start a Refresh
    // while the form is still being built.
    GoToLstBx->setCurrentRow(0);

    QObject::connect(GoToLstBx, &QListWidget::itemClicked, this, [this] {
        if (FRefreshing) return;
        // A click on a target proposes its first item. Refresh is called explicitly as well,
        // because textChanged stays silent when the field already holds 1.
        NumUpDnEdt->setText(QStringLiteral("1"));
        Refresh();
    });
    QObject::connect(GoToLstBx, &QListWidget::currentRowChanged, this, [this] {
        if (!FRefreshing) Refresh();
    });
    QObject::connect(NumUpDnEdt, &QLineEdit::textChanged, this, [this] {
        if (!FRefreshing) Refresh();
    });
    NumUpDn->OnClick = [this](bool Up) {
        int32_t Sign = 0;
        int64_t N = 0;
        // An empty, signed or unreadable entry gives the arrows nothing to count from, so they
        // start at the caret's own item. With Current 4, which is item 5, Up enters 6 and Down
        // enters 4. The result is kept between 1 and Maximum, or at 1 when there are no items.
        if (!GtParseNumber(NumUpDnEdt->text().toStdString(), Sign, N) || Sign != 0) N = Current + 1;
        N = std::clamp<int64_t>(N + (Up ? 1 : -1), 1, std::max(1, Maximum));
        NumUpDnEdt->setText(QString::number(N));
    };
    QObject::connect(SortByNameRadBtn, &QRadioButton::clicked, this, [this] {
        Options.Internal.Flags |= GtBookmarksByNameBit;
        RequestUIUpdate();
        Refresh();
    });
    QObject::connect(SortByLocatRadBtn, &QRadioButton::clicked, this, [this] {
        Options.Internal.Flags &= ~GtBookmarksByNameBit;
        RequestUIUpdate();
        Refresh();
    });
    QObject::connect(GoToBtn, &QPushButton::clicked, this, [this] { GoToBtnClick(); });
    QObject::connect(PrevBtn, &QPushButton::clicked, this, [this] { PrevBtnClick(); });
    // Close hides the form and does not destroy it, so the chosen target and the typed text are
    // still there next time.
    QObject::connect(CloseBtn, &QPushButton::clicked, this, [this] { hide(); });
}

TDoc* TGoToForm::Doc() const { return ActiveDoc(); }

int32_t TGoToForm::Target() const {
    const QListWidgetItem* Item = GoToLstBx->currentItem();
    return Item ? Item->data(Qt::UserRole).toInt() : gtSection;
}

void TGoToForm::SelectTarget(int32_t Kind) {
    {
        // The flag keeps currentRowChanged from calling Refresh while the row is set; one Refresh
        // follows afterwards. A kind that is not in the list selects the first row.
        FRefreshing = true;
        int32_t Row = 0;
        for (int32_t I = 0; I < GoToLstBx->count(); ++I)
            if (GoToLstBx->item(I)->data(Qt::UserRole).toInt() == Kind) Row = I;
        GoToLstBx->setCurrentRow(Row);
        FRefreshing = false;
    }
    Refresh();
}

// The caret can move or another document can become active while this window is in the background,
// so the numbers are worked out again when it is activated.
void TGoToForm::changeEvent(QEvent* Event) {
    TFormEx::changeEvent(Event);
    if (Event->type() == QEvent::ActivationChange && isActiveWindow() && !FRefreshing) Refresh();
}

void TGoToForm::Refresh() {
    TDoc* D = Doc();
    FRefreshing = true;
    // Clears the flag on leaving the function by whatever path. Without it the signal handlers
    // would ignore the user's input from then on.
    struct TDone {
        bool& Flag;
        ~TDone() { Flag = false; }
    } Done{FRefreshing};

    // 1. No pages in the Draft view.
    const bool Draft = D && D->ViewMode != 0;
    // Page, when present, is the first row; the removal and the insertion below both depend on
    // that.
    const bool HasPage = GoToLstBx->count() > 0 && GoToLstBx->item(0)->data(Qt::UserRole).toInt() == gtPage;
    if (Draft && HasPage) {
        const int32_t Kind = Target();
        delete GoToLstBx->takeItem(0);
        // Finds the former kind again at its new row. If Page itself was selected nothing matches,
        // and row 0, now Section, is taken.
        int32_t Row = 0;
        for (int32_t I = 0; I < GoToLstBx->count(); ++I)
            if (GoToLstBx->item(I)->data(Qt::UserRole).toInt() == Kind) Row = I;
        GoToLstBx->setCurrentRow(Row);
    } else if (!Draft && !HasPage) {
        // Created without the list as parent, since that would append it at the end instead of
        // putting it in front.
        auto* Item = new QListWidgetItem(QString::fromLatin1(GtTargets[gtPage].Item));
        Item->setData(Qt::UserRole, int(gtPage));
        GoToLstBx->insertItem(0, Item);
    }
    if (!GoToLstBx->currentItem()) GoToLstBx->setCurrentRow(0);
    const int32_t Kind = Target();
    // 2.
    NumLbl->setText(QString::fromLatin1(GtTargets[Kind].Label));
    // 3.
    Current = -1;
    Maximum = 0;
    if (D) {
        switch (Kind) {
        case gtPage: {
            D->PaginateAll();
            const int32_t Page = D->PageOfPos(D->Caret);
            Current = Page == UnsetInt32 ? 0 : Page;
            Maximum = D->PageCount();
            break;
        }
        case gtSection: {
            D->UpdateSectionRanges();
            TSection* S = D->SectionOfPar(D->Caret.Par);
            Current = S ? D->SectionIndexOf(S) : -1;
            Maximum = int32_t(D->Sections.size());
            break;
        }
        case gtParagraph: {
            const std::vector<int32_t> Pars = GoToCountedParagraphs(*D);
            // Counts the listed paragraphs before the caret's. With the list 0, 2, 5 a caret in
            // paragraph 2 gives 1, and a caret in the unlisted paragraph 3 gives 2.
            Current = int32_t(std::lower_bound(Pars.begin(), Pars.end(), D->Caret.Par) - Pars.begin());
            const int32_t Last = D->EditedHeaderFooter ? D->GetEditedHeaderFooterRange().End.Par : GtLastTextPar(*D);
            // Last need not be in the list itself. With the list 0, 2, 5 and Last 6 the result is
            // 4, and TargetPosition sends that number to the last visible paragraph.
            Maximum = int32_t(std::lower_bound(Pars.begin(), Pars.end(), Last) - Pars.begin()) + 1;
            break;
        }
        case gtLine: {
            const std::vector<const TLine*> Lines = GtLines(*D);
            Current = GtLineOfCaret(*D, Lines);
            Maximum = int32_t(Lines.size());
            break;
        }
        case gtBookmark: {
            D->RebuildFieldIndex();
            const bool ByName = (Options.Internal.Flags & GtBookmarksByNameBit) != 0;
            const std::vector<TField*>& Marks = ByName ? D->SortedBookmarks : D->Bookmarks;
            // The box is filled again only if the bookmarks or their order differ, so an ordinary
            // Refresh keeps the user's choice. The stored pointers serve this comparison; the jump
            // itself goes by name.
            bool Same = NameCmbBx->count() == int(Marks.size());
            for (int32_t I = 0; Same && I < int32_t(Marks.size()); ++I)
                Same = NameCmbBx->itemData(I).value<quintptr>() == quintptr(Marks[size_t(I)]);
            if (!Same) {
                NameCmbBx->clear();
                for (TField* B : Marks)
                    NameCmbBx->addItem(QString::fromStdU16String(B->CodeText), QVariant::fromValue(quintptr(B)));
                if (!Marks.empty()) NameCmbBx->setCurrentIndex(0);
            }
            Current = NameCmbBx->currentIndex();
            Maximum = NameCmbBx->count();
            break;
        }
        case gtFootnote: case gtEndnote: {
            D->RebuildFieldIndex();
            // Both lists are refilled whichever kind of note is chosen. TargetPosition reads them
            // later without collecting the notes again.
            D->CollectStoryFields(FFootnotes, stFootnotes);
            D->CollectStoryFields(FEndnotes, stEndnotes);
            const std::vector<TField*>& Notes = Kind == gtFootnote ? FFootnotes : FEndnotes;
            for (int32_t I = 0; I < int32_t(Notes.size()); ++I)
                if (RangeContainsPosClosed(D->Caret, Notes[size_t(I)]->Range)) Current = I;
            Maximum = int32_t(Notes.size());
            break;
        }
        case gtTable: {
            const std::vector<int32_t> Tables = GoToTables(*D);
            // Takes the last table that starts at or before the caret, even if the caret is
            // already past it. With tables at paragraphs 4, 10 and 20 and the caret in 15, Current
            // is 1: Next goes to 20 and Previous to 4.
            for (int32_t I = 0; I < int32_t(Tables.size()); ++I)
                if (Tables[size_t(I)] <= D->Caret.Par) Current = I;
            Maximum = int32_t(Tables.size());
            break;
        }
        default: break;
        }
    }
    // 4 and 5.
    const bool Bookmarks = Kind == gtBookmark;
    NumLbl->setBuddy(Bookmarks ? static_cast<QWidget*>(NameCmbBx) : NumUpDnEdt);
    NameCmbBx->setVisible(Bookmarks);
    SortByLbl->setVisible(Bookmarks);
    SortByNameRadBtn->setVisible(Bookmarks);
    SortByLocatRadBtn->setVisible(Bookmarks);
    NumUpDnEdt->setVisible(!Bookmarks);
    NumUpDn->setVisible(!Bookmarks);
    if (Bookmarks) {
        PrevBtn->setEnabled(false);
        GoToBtn->setText(QStringLiteral("&Go"));
        GoToBtn->setEnabled(NameCmbBx->count() > 0);
    } else {
        const bool Empty = NumUpDnEdt->text().isEmpty();
        // Previous is offered while the number field is empty, because it steps from the caret and
        // takes no account of a typed number.
        PrevBtn->setEnabled(D && Current >= 1 && Empty);
        if (!Empty) {
            const bool None = (Kind == gtFootnote || Kind == gtEndnote || Kind == gtTable) && Maximum == 0;
            GoToBtn->setText(None ? QStringLiteral("&Next") : QStringLiteral("&Go"));
            GoToBtn->setEnabled(D && !None);
        } else {
            GoToBtn->setText(QStringLiteral("&Next"));
            // Next needs an item after the current one: with Maximum 3 it is enabled up to Current
            // 1.
            GoToBtn->setEnabled(D && Current < Maximum - 1);
        }
    }
    // 6.
    const bool ByName = (Options.Internal.Flags & GtBookmarksByNameBit) != 0;
    // setChecked does not emit clicked, so the handlers that write the option are not run from
    // here.
    SortByNameRadBtn->setChecked(ByName);
    SortByLocatRadBtn->setChecked(!ByName);
}

// Turns a zero-based index into a place in the document. Offset stays 0 for sections, paragraphs
// and tables, whose start is the start of a paragraph. On false there is no such place and the
// caller must not use Par.
bool TGoToForm::TargetPosition(TDoc& D, int32_t Kind, int32_t Index, int32_t& Par, int32_t& Offset) {
    Offset = 0;
    switch (Kind) {
    case gtPage: {
        D.PaginateAll();
        // A page without main text lines has no place for the caret, so the search goes forward to
        // the next page that has one. It fails if none follows.
        for (int32_t P = std::max(0, Index); P < D.PageCount(); ++P)
            if (GtPageHasLines(D, P)) {
                const TLine* L = D.PageList[size_t(P)]->FirstLine(StoryBit(stMain));
                Par = L->Par->Index;
                Offset = L->StartOffset;
                return true;
            }
        return false;
    }
    case gtSection:
        D.UpdateSectionRanges();
        if (Index < 0 || Index >= int32_t(D.Sections.size())) return false;
        Par = D.Sections[size_t(Index)]->FirstPar;
        return true;
    case gtParagraph: {
        const std::vector<int32_t> Pars = GoToCountedParagraphs(D);
        // An index outside the list goes to the last visible paragraph instead of failing, which
        // serves the extra number that Refresh may count at the end.
        if (Index >= 0 && Index < int32_t(Pars.size())) Par = Pars[size_t(Index)];
        else Par = D.VisibleParAtOrBefore(GtLastTextPar(D));
        return true;
    }
    case gtLine: {
        const std::vector<const TLine*> Lines = GtLines(D);
        if (Index < 0 || Index >= int32_t(Lines.size())) return false;
        Par = Lines[size_t(Index)]->Par->Index;
        Offset = Lines[size_t(Index)]->StartOffset;
        return true;
    }
    case gtFootnote: case gtEndnote: {
        const std::vector<TField*>& Notes = Kind == gtFootnote ? FFootnotes : FEndnotes;
        // The lists date from the last Refresh, so the document is asked whether it still holds
        // the field before its range is used.
        if (Index < 0 || Index >= int32_t(Notes.size()) || !D.FieldInDocument(Notes[size_t(Index)])) return false;
        Par = Notes[size_t(Index)]->Range.Start.Par;
        Offset = Notes[size_t(Index)]->Range.Start.Offset;
        return true;
    }
    case gtTable: {
        const std::vector<int32_t> Tables = GoToTables(D);
        if (Index < 0 || Index >= int32_t(Tables.size())) return false;
        Par = Tables[size_t(Index)];
        return true;
    }
    default: return false;
    }
}

void TGoToForm::MoveTo(TDoc& D, int32_t Par, int32_t Offset) {
    {
        // The guard covers clearing the selection and moving the caret; its block ends before the
        // scrolling, which is meant to change the view.
        TStateSwitchGuard KeepView(D, dsKeepView, true);
        D.ClearSelection(0);
        D.MoveCaretTo(Par, Offset, 4, 0x7FFFFFFF);
    }
    D.ScrollCaretIntoView(1);
    // The caret has moved, so Current must be worked out again before the next click on Next or
    // Previous.
    Refresh();
    NumUpDnEdt->setFocus();
}

void TGoToForm::GoToBtnClick() {
    TDoc* D = Doc();
    if (!D) return;
    const int32_t Kind = Target();
    if (Kind == gtBookmark) {
        if (NameCmbBx->currentIndex() >= 0) GoToBookmarkNamed(*D, NameCmbBx->currentText().toStdString());
        Refresh();
        NameCmbBx->setFocus();
        return;
    }
    const std::string Text = NumUpDnEdt->text().trimmed().toStdString();
    // An empty field means Next, the item after the current one.
    int32_t Index = Current + 1;
    if (!Text.empty()) {
        int32_t Sign = 0;
        int64_t Number = 0;
        // The limits apply to signed entries as well, so a step of 0 or one larger than Maximum is
        // refused. The text is selected for retyping.
        if (!GtParseNumber(Text, Sign, Number) || Number < 1 || Number > Maximum) {
            NumUpDnEdt->setFocus();
            NumUpDnEdt->selectAll();
            ShowWarningBox("The number must be between 1 and " + std::to_string(std::max(1, Maximum)) + ".");
            return;
        }
        // Signed numbers step from Current and stop at the first or last item; a plain number is
        // turned into an index. With Current 3 and Maximum 10, "-7" gives index 0, "+2" gives 5,
        // "+9" gives 9 and "5" gives 4.
        if (Sign < 0) Index = int32_t(std::max<int64_t>(0, int64_t(Current) - Number));
        else if (Sign > 0) Index = int32_t(std::min<int64_t>(Maximum - 1, int64_t(std::max(Current, 0)) + Number));
        else Index = int32_t(Number - 1);
    }
    int32_t Par = 0, Offset = 0;
    if (TargetPosition(*D, Kind, Index, Par, Offset)) MoveTo(*D, Par, Offset);
    else Refresh();
}

void TGoToForm::PrevBtnClick() {
    TDoc* D = Doc();
    if (!D || Current < 1) return;
    const int32_t Kind = Target();
    int32_t Par = 0, Offset = 0;
    bool Found = false;
    if (Kind == gtPage) {
        D->PaginateAll();
        // Walks backwards itself, because TargetPosition looks forward from a page without lines
        // and would return to the page it came from. From index 4 with an empty page at index 3,
        // it goes to index 2.
        for (int32_t P = Current - 1; P >= 0 && !Found; --P)
            if (GtPageHasLines(*D, P)) Found = TargetPosition(*D, gtPage, P, Par, Offset);
    } else if (Kind == gtParagraph) {
        const std::vector<int32_t> Pars = GoToCountedParagraphs(*D);
        // Searches from the caret's present paragraph for the nearest listed one before it. With
        // the list 0, 2, 5 and the caret in 5, lower_bound gives 2, so Before is 1 and the target
        // is paragraph 2. At the first listed paragraph Before is -1 and nothing moves.
        const int32_t Before = int32_t(std::lower_bound(Pars.begin(), Pars.end(), D->Caret.Par) - Pars.begin()) - 1;
        if (Before >= 0) {
            Par = Pars[size_t(Before)];
            Found = true;
        }
    } else {
        Found = TargetPosition(*D, Kind, Current - 1, Par, Offset);
    }
    if (Found) MoveTo(*D, Par, Offset);
}

void ShowGoToForm() {
    TDoc* D = ActiveDoc();
    // Done before Refresh, which would otherwise count the paragraphs of the header or footer
    // being edited.
    if (D) LeaveHeaderFooterEditing(*D);
    QPointer<TGoToForm>& Form = GtForm();
    if (!Form) {
        // A tool window of its own that stays above the main window; freed at
        // shut-down with the other side windows.
        Form = new TGoToForm(nullptr);
        Form->setWindowFlag(Qt::WindowStaysOnTopHint, true);
        Form->NumUpDnEdt->clear();
    }
    Form->Refresh();
    if (Form->isVisible()) {
        Form->raise();
        Form->activateWindow();
    } else {
        Form->show();
    }
    Form->NumUpDnEdt->setFocus();
}

// Null until the form has been made and again after FreeGoToForm; it does not create one.
TGoToForm* GoToFormIfMade() { return GtForm().data(); }

// Works without a form too, since deleting null does nothing. ShowGoToForm can make a new form
// afterwards.
void FreeGoToForm() {
    delete GtForm().data();
    GtForm() = nullptr;
}

void RefreshGoToWindow() {
    // A hidden form is skipped, which saves laying out the document for numbers nobody sees;
    // ShowGoToForm refreshes it before showing it.
    if (TGoToForm* Form = GtForm().data(); Form && Form->isVisible()) Form->Refresh();
}

} // namespace qv
