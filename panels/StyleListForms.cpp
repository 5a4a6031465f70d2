/*
 * Runs the modal dialogs that manage, import, pick and apply styles, together with the list of
 * documents and templates that can serve as a style source. The style list manager and the import
 * work on a copy of the document's styles held in a TFormatStyleListInfo, so the style list itself
 * stays untouched until the caller applies the record. The template dialog instead edits the
 * document at once through an undoable step and takes that step back when another source is
 * previewed or the dialog is cancelled. A source comes from LoadStyleSource either borrowed (an
 * open document) or owned, and an owned one has to live until its styles and their lists have been
 * copied.
 */
#include "panels/StyleListForms.h"

#include "commands/HotKeys.h"
#include "document/Doc.h"
#include "document/Services.h"
#include "document/Styles.h"
#include "document/UndoSteps.h"
#include "foundation/CommonDlg.h"
#include "foundation/Files.h"
#include "foundation/MsgBox.h"
#include "foundation/Options.h"
#include "foundation/Units.h"
#include "panels/EditStyleForm.h"
#include "panels/StyleEditing.h"
#include "panels/StylePanel.h"
#include "proofing/FindOperations.h"
#include "proofing/FindPattern.h"
#include "shell/DocDisp.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

#include <algorithm>
#include <exception>

namespace qv {

namespace {

QString SLText(const std::string& Text) { return QString::fromStdU16String(AnsiToWide(Text)); }

// Positions are written in unscaled dialog units; each of the four values is scaled separately to
// the UI font.
void SLPlace(QWidget* W, int X, int Y, int Width, int Height) {
    W->setGeometry(ScaleToUIFont(X), ScaleToUIFont(Y), ScaleToUIFont(Width), ScaleToUIFont(Height));
}

TDoc* SLActiveDoc() { return ActiveDoc(); }

// Compares the pointer only and never dereferences Doc. The owners of a loaded source ask this
// before they free it, since a document in the dispatcher's list belongs to the dispatcher.
bool SLIsOpen(const TDoc* Doc) {
    if (!Doc || !DocDispatcher()) return false;
    const auto& Docs = DocDispatcher()->Documents();
    return std::find(Docs.begin(), Docs.end(), Doc) != Docs.end();
}

} // namespace

// One shared instance, created on the first call; the import and the style list manager are opened
// through it rather than by direct calls.
TStyleDialogHooks& StyleDialogHooks() {
    static TStyleDialogHooks Hooks;
    return Hooks;
}

// Templates carry no open document (nullptr) and are loaded later from their path, while open
// documents carry their pointer. The pointers are valid only as long as those documents stay open,
// so the result is meant for the life of one dialog.
std::vector<TStyleSource> ListStyleSources(const TDoc* Exclude) {
    std::vector<TStyleSource> Sources;
    std::vector<std::string> Files;
    TDocDispatcher::ListTemplateFiles(Files);
    const std::string Folder = TDocDispatcher::GetTemplatesFolder();
    for (const std::string& File : Files) {
        // The templates folder is cut off only when the file name begins with it: with the folder
        // "T/", "T/letters/a" becomes "letters/a", and a file elsewhere keeps its full path.
        const std::string Relative = File.compare(0, Folder.size(), Folder) == 0 ? File.substr(Folder.size()) : File;
        Sources.push_back({"Template \"" + Relative + "\"", Relative, nullptr});
    }
    if (DocDispatcher())
        for (TDoc* Doc : DocDispatcher()->Documents()) {
            if (Doc == Exclude) continue;
            Sources.push_back({"Document \"" + ExtractFileName(Doc->DocFileName) + "\"", Doc->DocFileName, Doc});
        }
    // Plain byte order puts every "Document ..." caption before every "Template ..." one. Two open
    // documents with the same file name in different folders have equal captions and keep the
    // dispatcher's order.
    std::stable_sort(Sources.begin(), Sources.end(),
                     [](const TStyleSource& A, const TStyleSource& B) { return A.Caption < B.Caption; });
    return Sources;
}

// Answers the document behind a source, or nullptr when it can't be had. Owned tells the caller
// whether to free it; it is false for a document that was already open and after a failed load.
TDoc* LoadStyleSource(const TStyleSource& Source, bool& Owned) {
    Owned = false;
    if (Source.OpenDoc) return Source.OpenDoc;
    if (!DocDispatcher()) return nullptr;
    try {
        // A missing template is reported as an empty list, not with a box.
        const bool Was = MessageBoxesSuppressed;
        MessageBoxesSuppressed = true;
        // The destructor puts the flag back on both ways out, the return and an exception; without
        // it a failed load would leave later message boxes suppressed.
        struct TBack {
            bool Was;
            ~TBack() { MessageBoxesSuppressed = Was; }
        } Back{Was};
        return DocDispatcher()->GetTemplateDoc(Source.Path, Owned);
    } catch (const std::exception&) {
        // A template that cannot be loaded offers no styles.
        Owned = false;
        return nullptr;
    }
}

// ---------------------------------------------------------------------------
// Import

TImportStylesForm::TImportStylesForm(const TDoc* Target, QWidget* Owner) : TStdDlgForm(Owner, 420, 330) {
    setWindowTitle(QStringLiteral("Import Styles"));
    auto* Intro = new QLabel(QStringLiteral("Please choose from the list below the document or template\nwhose styles you "
                                            "want to import to the active document.\nSelect the styles to import, then "
                                            "click OK."),
                             this);
    SLPlace(Intro, 10, 8, 400, 48);
    auto* DocLbl = new QLabel(QStringLiteral("&Documents && templates:"), this);
    SLPlace(DocLbl, 10, 62, 400, 16);
    DocLstBx = new QListWidget(this);
    SLPlace(DocLstBx, 10, 80, 400, 80);
    DocLbl->setBuddy(DocLstBx);
    auto* StyleLbl = new QLabel(QStringLiteral("&Styles to import:"), this);
    SLPlace(StyleLbl, 10, 166, 400, 16);
    StyleLstBx = new QListWidget(this);
    StyleLstBx->setSelectionMode(QAbstractItemView::ExtendedSelection);
    SLPlace(StyleLstBx, 10, 184, 400, 100);
    StyleLbl->setBuddy(StyleLstBx);
    // The target document is left out, as importing a document's styles into itself makes no
    // sense.
    Sources = ListStyleSources(Target);
    // The first source is the default; a source whose path equals the one remembered from the last
    // import replaces it. With no sources the row stays -1.
    int Chosen = Sources.empty() ? -1 : 0;
    for (size_t I = 0; I < Sources.size(); ++I) {
        DocLstBx->addItem(SLText(Sources[I].Caption));
        if (Sources[I].Path == Options.Internal.ImportStyles_LastUsedFile) Chosen = int(I);
    }
    // Connected before the row is set, so that choosing the initial row already loads its source
    // and fills the style list.
    connect(DocLstBx, &QListWidget::currentRowChanged, this, [this] { SourceChange(); });
    DocLstBx->setCurrentRow(Chosen);
    CenterWindowOnWorkArea(this);
}

TImportStylesForm::~TImportStylesForm() { FreeSource(); }

// Deletes the source only when this form owns it, then clears both fields, so a second call does
// nothing. RunImportStylesDialog relies on this: it clears the fields itself after handing the
// source over.
void TImportStylesForm::FreeSource() {
    if (SourceOwned) delete Source;
    Source = nullptr;
    SourceOwned = false;
}

// The former source is freed before the next one is loaded, so the form holds one source at most.
// When loading fails the style list simply stays empty.
void TImportStylesForm::SourceChange() {
    FreeSource();
    StyleLstBx->clear();
    FStyleIndexes.clear();
    const int Row = DocLstBx->currentRow();
    if (Row < 0 || Row >= int(Sources.size())) return;
    Source = LoadStyleSource(Sources[size_t(Row)], SourceOwned);
    if (!Source || !Source->Styles) return;
    std::vector<std::pair<AnsiString, int32_t>> Names;
    Source->Styles->FillDisplayNames(Names);
    // Pairs compare by name first and by style index second.
    std::stable_sort(Names.begin(), Names.end());
    for (const auto& [Name, Index] : Names) {
        StyleLstBx->addItem(SLText(Name));
        // Kept parallel to the rows of StyleLstBx: entry n is the source's style index for row n.
        // Both are cleared and filled together, and the list box must not be sorted on its own.
        FStyleIndexes.push_back(Index);
    }
}

std::vector<int32_t> TImportStylesForm::ChosenStyles() const {
    std::vector<int32_t> Chosen;
    for (int I = 0; I < StyleLstBx->count(); ++I)
        if (StyleLstBx->item(I)->isSelected() && I < int(FStyleIndexes.size())) Chosen.push_back(FStyleIndexes[size_t(I)]);
    // Rows are in name order but the answer is in style order: if "Body" is style 5 and "Title" is
    // style 2, selecting both gives 2, 5.
    std::sort(Chosen.begin(), Chosen.end());
    return Chosen;
}

void TImportStylesForm::ButtonClick(QObject* Sender) {
    if (IsDlgButton(Sender, 0)) {
        if (ChosenStyles().empty()) {
            ShowInfoBox("Please select the styles to be imported.");
            // Without mrNone the dialog would close with nothing to import.
            SetModalResult(mrNone);
            return;
        }
        const int Row = DocLstBx->currentRow();
        // Remembered only on OK with a selection, so browsing through sources and cancelling
        // leaves the earlier choice in place.
        if (Row >= 0 && Row < int(Sources.size())) Options.Internal.ImportStyles_LastUsedFile = Sources[size_t(Row)].Path;
    }
    TStdDlgForm::ButtonClick(Sender);
}

namespace {

// The dialog's answer: the source (the caller frees it when owned) and the styles.
bool SLRunImportDialog(const TStyleList& Target, std::unique_ptr<TImportStylesInfo>& Info, TDoc*& Source, bool& Owned) {
    // The hook hands out a raw pointer that becomes the caller's; it goes straight into the
    // unique_ptr. An accepting hook that gives no record counts as cancelled.
    TImportStylesInfo* Given = nullptr;
    if (!StyleDialogHooks().ImportStyles(Target, Given, Source, Owned) || !Given) return false;
    Info.reset(Given);
    return true;
}

} // namespace

bool RunImportStylesDialog(const TStyleList& Target, TImportStylesInfo*& Info, TDoc*& Source, bool& Owned) {
    TImportStylesForm Form(Target.Doc);
    if (Form.ShowModal() != mrOk || !Form.Source) return false;
    Info = new TImportStylesInfo(Form.Source->Styles.get());
    // The choice has to be read while the form still exists, as it comes from the selected rows of
    // its list box.
    Info->Requested = Form.ChosenStyles();
    Source = Form.Source;
    Owned = Form.SourceOwned;
    // The form's destructor would otherwise delete the document the caller has just received.
    Form.SourceOwned = false;   // handed over
    Form.Source = nullptr;
    return true;
}

// Imports into the record's copy of the style list, and on success leaves Index at the first added
// style, or at the first replaced one when none was added.
bool ImportStylesIntoList(TFormatStyleListInfo& Info, int32_t& Index) {
    TStyleList& List = *Info.NewStyles;
    std::unique_ptr<TImportStylesInfo> Import;
    TDoc* Source = nullptr;
    bool Owned = false;
    if (!SLRunImportDialog(List, Import, Source, Owned)) return false;
    // Frees an owned source on every return below. It must outlive the import and the copying of
    // lists, because imported styles can still refer to lists of the source document.
    std::unique_ptr<TDoc> OwnedSource(Owned && !SLIsOpen(Source) ? Source : nullptr);
    Import->Mode = 1;
    Import->RequestedOnly = 1;
    // The count before the import separates styles that already stood in the list from those
    // appended by it.
    const int32_t Before = List.Count();
    if (!List.ImportStyles(*Import, true)) return false;
    if (Import->Added.empty() && Import->Replaced.empty()) return false;
    // Added styles have no counterpart in the document, which a previous index of -1 expresses.
    for (int32_t A : Import->Added)
        if (TStyle* S = List.At(A)) S->EditorIndex[0] = -1;
    // Only replaced styles that were in the list before are recorded as changed. With 10 styles
    // before, index 9 is marked and index 10 is not.
    for (int32_t R : Import->Replaced)
        if (TStyle* S = List.At(R); S && R < Before) MarkStyleChanged(Info, *S);
    // The current indices are set again once the list has its final order and length.
    RenumberStyles(List);
    Index = !Import->Added.empty() ? Import->Added.front() : Import->Replaced.front();
    // Has to run before OwnedSource is destroyed: styles whose lists belong to the source get
    // copies in the target document here.
    if (List.Doc) CopyForeignStyleLists(List, *List.Doc);
    return true;
}

// ---------------------------------------------------------------------------
// The style-name picker

TStyleNameForm::TStyleNameForm(TDoc& Doc, const std::string& Name, QWidget* Owner)
    : TStdDlgForm(Owner, 300, 330), FDoc(Doc) {
    setWindowTitle(QStringLiteral("Style"));
    auto* Label = new QLabel(QStringLiteral("&Style:"), this);
    SLPlace(Label, 10, 8, 280, 16);
    Edt = new QLineEdit(this);
    SLPlace(Edt, 10, 26, 280, 21);
    Label->setBuddy(Edt);
    LstBx = new QListWidget(this);
    SLPlace(LstBx, 10, 52, 280, 150);
    auto* DescLbl = new QLabel(QStringLiteral("&Description:"), this);
    SLPlace(DescLbl, 10, 208, 280, 16);
    DescMemo = new QPlainTextEdit(this);
    DescMemo->setReadOnly(true);
    DescMemo->setBackgroundRole(QPalette::Button);
    SLPlace(DescMemo, 10, 226, 280, 60);
    DescLbl->setBuddy(DescMemo);
    std::vector<std::pair<AnsiString, int32_t>> Names;
    if (Doc.Styles) Doc.Styles->FillDisplayNames(Names);
    std::stable_sort(Names.begin(), Names.end());
    for (const auto& N : Names) LstBx->addItem(SLText(N.first));
    Edt->setText(SLText(Name));
    connect(Edt, &QLineEdit::textChanged, this, [this] { TextChange(); });
    connect(LstBx, &QListWidget::itemClicked, this, [this](QListWidgetItem* Item) { Edt->setText(Item->text()); });
    connect(LstBx, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* Item) {
        Edt->setText(Item->text());
        Buttons->Buttons[0]->Click();
    });
    // The initial text was set before the signal was connected, so the description and the list
    // selection are brought in line by hand.
    TextChange();
    CenterWindowOnWorkArea(this);
}

// Looks the typed text up as a display name. A match shows its description and moves the list
// selection to it; an unknown or empty name clears the description and leaves the selection where
// it was.
void TStyleNameForm::TextChange() {
    const AnsiString Name = WideToAnsi(Edt->text().toStdU16String());
    const int32_t Index = FDoc.Styles && !Name.empty() ? FDoc.Styles->IndexOfDisplayName(Name) : -1;
    AnsiString Description;
    if (Index >= 0) FDoc.Styles->At(Index)->DescriptionText(true, Description);
    DescMemo->setPlainText(SLText(Description));
    if (Index >= 0) {
        const QList<QListWidgetItem*> Found = LstBx->findItems(SLText(FDoc.Styles->At(Index)->DisplayName), Qt::MatchExactly);
        if (!Found.isEmpty()) LstBx->setCurrentItem(Found.front());
    }
}

void TStyleNameForm::ButtonClick(QObject* Sender) {
    if (IsDlgButton(Sender, 0)) {
        const AnsiString Name = WideToAnsi(Edt->text().toStdU16String());
        // An empty name is accepted and means no style; any other name must exist in the document.
        if (!Name.empty() && (!FDoc.Styles || FDoc.Styles->IndexOfDisplayName(Name) < 0)) {
            ShowInfoBox(FormatMessage("The \"%s\" style is not present in the active document.\r\rPlease choose a style "
                                      "from the list, or clear the \"Style\" box.",
                                      Name));
            Edt->setFocus();
            SetModalResult(mrNone);
            return;
        }
    }
    TStdDlgForm::ButtonClick(Sender);
}

// Name is both the initial text and the answer, and it changes only on OK. It may come back empty,
// so callers have to accept that as "no style".
bool PickStyleName(std::string& Name) {
    TDoc* Doc = SLActiveDoc();
    if (!Doc) return false;
    TStyleNameForm Form(*Doc, Name);
    if (Form.ShowModal() != mrOk) return false;
    Name = WideToAnsi(Form.Edt->text().toStdU16String());
    return true;
}

void PickFindFormatStyleName(bool Replace) {
    TFindState& State = FindState();
    TFindFormat& Format = Replace ? State.ReplaceFormat : State.FindFormat;
    std::string Name = Format.StyleName;
    if (!PickStyleName(Name)) return;
    Format.StyleName = Name;
    // What the Find pane marked was found with the old find format.
    if (!Replace)
        if (TDocDispatcher* D = DocDispatcher()) D->ClearFindHighlights();
    // The replace format reports its change too, although only a new find format clears the
    // highlights.
    if (const auto& Changed = FindReplaceOps().Host.Changed) Changed();
}

// ---------------------------------------------------------------------------
// The style list manager

namespace {

// Bit of Options.Internal.Flags: set shows the styles as a flat list, clear as a tree by base
// style.
constexpr int32_t SLListViewFlag = 0x8000;
// Item data slot holding the style's index in the edited list. The index is valid only until the
// list changes, which is why every change is followed by BuildTree.
constexpr int SLStyleRole = Qt::UserRole + 1;

// Opens the style dialog through the Styles pane's hook, so both places use the same one. False
// means the user cancelled.
bool SLEditStyle(TStyle& Style, int32_t Index, int32_t Flags) {
    return StylePaneHooks().EditStyle(Style, Index, Flags);
}

} // namespace

TEditStyleListForm::TEditStyleListForm(TFormatStyleListInfo& Info, int32_t ShowStyle, QWidget* Owner)
    : TStdDlgForm(Owner, 420, 330, "021"), FInfo(Info) {
    setWindowTitle(QStringLiteral("Style"));
    SetHelpTopic(12000);
    TreeRb = new QRadioButton(QStringLiteral("&tree"), this);
    SLPlace(TreeRb, 10, 6, 60, 18);
    ListRb = new QRadioButton(QStringLiteral("&list"), this);
    SLPlace(ListRb, 75, 6, 60, 18);
    StyleTree = new QTreeWidget(this);
    StyleTree->setHeaderHidden(true);
    SLPlace(StyleTree, 10, 27, 250, 257);
    DescStrLbl = new QLabel(this);
    DescStrLbl->setWordWrap(true);
    DescStrLbl->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    SLPlace(DescStrLbl, 270, 140, 140, 144);
    const char* Captions[4] = {"&New...", "&Modify...", "&Delete", "&Import..."};
    QPushButton** Buttons_[4] = {&NewBtn, &ModifyBtn, &DeleteBtn, &ImportBtn};
    for (int I = 0; I < 4; ++I) {
        *Buttons_[I] = new QPushButton(QString::fromUtf8(Captions[I]), this);
        SLPlace(*Buttons_[I], 270, 27 + I * 28, 140, 24);
        (*Buttons_[I])->setAutoDefault(false);
    }
    // An index outside the list falls back to style 0.
    Selected = List().At(ShowStyle) ? ShowStyle : 0;
    connect(TreeRb, &QRadioButton::clicked, this, [this] {
        Options.Internal.Flags &= ~SLListViewFlag;
        BuildTree();
    });
    connect(ListRb, &QRadioButton::clicked, this, [this] {
        Options.Internal.Flags |= SLListViewFlag;
        BuildTree();
    });
    connect(StyleTree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* Item) {
        // Clearing and filling the tree also changes the current item; those signals must neither
        // alter Selected nor start another build.
        if (FBuilding || !Item) return;
        Selected = Item->data(0, SLStyleRole).toInt();
        BuildTree();
    });
    // Expanded branches are remembered by display name, because the items are destroyed on each
    // build and style indices shift when styles are deleted. The name is erased before it is
    // added, so it occurs once at most.
    auto Expanded = [this](QTreeWidgetItem* Item, bool On) {
        if (FBuilding) return;
        const std::string Name = WideToAnsi(Item->text(0).toStdU16String());
        FExpanded.erase(std::remove(FExpanded.begin(), FExpanded.end(), Name), FExpanded.end());
        if (On) FExpanded.push_back(Name);
    };
    connect(StyleTree, &QTreeWidget::itemExpanded, this, [Expanded](QTreeWidgetItem* I) { Expanded(I, true); });
    connect(StyleTree, &QTreeWidget::itemCollapsed, this, [Expanded](QTreeWidgetItem* I) { Expanded(I, false); });
    connect(StyleTree, &QTreeWidget::itemDoubleClicked, this, [this] { Buttons->Buttons[2]->Click(); });
    connect(NewBtn, &QPushButton::clicked, this, [this] { NewClick(); });
    connect(ModifyBtn, &QPushButton::clicked, this, [this] { ModifyClick(); });
    connect(DeleteBtn, &QPushButton::clicked, this, [this] { DeleteClick(); });
    connect(ImportBtn, &QPushButton::clicked, this, [this] { ImportClick(); });
    BuildTree();
    CenterWindowOnWorkArea(this);
}

TStyleList& TEditStyleListForm::List() const { return *FInfo.NewStyles; }

// Rebuilds everything the dialog shows from the edited list, Selected, the view flag and
// FExpanded. To be called after each change of any of these.
void TEditStyleListForm::BuildTree() {
    FBuilding = true;
    const bool ListView = (Options.Internal.Flags & SLListViewFlag) != 0;
    (ListView ? ListRb : TreeRb)->setChecked(true);
    StyleTree->clear();
    const TStyleList& L = List();
    std::vector<int32_t> Sorted(size_t(L.Count()));
    for (int32_t I = 0; I < L.Count(); ++I) Sorted[size_t(I)] = I;
    std::stable_sort(Sorted.begin(), Sorted.end(),
                     [&L](int32_t A, int32_t B) { return L.At(A)->DisplayName < L.At(B)->DisplayName; });
    std::vector<QTreeWidgetItem*> Items(size_t(L.Count()), nullptr);
    QTreeWidgetItem* Current = nullptr;
    // Adds one style and, in tree view, the styles based on it, in name order. Depth is limited by
    // the number of styles, so the recursion ends whatever the base links are.
    std::function<void(int32_t, QTreeWidgetItem*, int)> Add = [&](int32_t Index, QTreeWidgetItem* Parent, int Depth) {
        auto* Item = Parent ? new QTreeWidgetItem(Parent) : new QTreeWidgetItem(StyleTree);
        Item->setText(0, SLText(L.At(Index)->DisplayName));
        Item->setData(0, SLStyleRole, Index);
        if (Index == Selected) Current = Item;
        if (ListView || Depth > L.Count()) return;
        for (int32_t Child : Sorted)
            if (Child != Index && L.At(Child)->BasedOn == Index) Add(Child, Item, Depth + 1);
        Item->setExpanded(std::find(FExpanded.begin(), FExpanded.end(), L.At(Index)->DisplayName) != FExpanded.end());
    };
    // In tree view the top level holds the styles whose base is not in the list or is the style
    // itself; the others are reached through their base. In list view every style is added here.
    for (int32_t I : Sorted)
        if (ListView || !L.At(L.At(I)->BasedOn) || L.At(I)->BasedOn == I) Add(I, nullptr, 0);
    if (Current) {
        // Opens the branches above the selected style so that it is visible. FBuilding is still
        // set, so these are not remembered as expanded by the user.
        for (QTreeWidgetItem* P = Current->parent(); P; P = P->parent()) P->setExpanded(true);
        StyleTree->setCurrentItem(Current);
    }
    AnsiString Description;
    if (const TStyle* S = L.At(Selected)) S->DescriptionText(true, Description);
    DescStrLbl->setText(SLText(Description));
    const bool Any = L.At(Selected) != nullptr;
    ModifyBtn->setEnabled(Any);
    DeleteBtn->setEnabled(Any);
    if (Buttons->Buttons[2]) Buttons->Buttons[2]->setEnabled(Any);
    FBuilding = false;
}

// The new style is put into the list first and edited in place, as the style dialog needs its
// index. Cancelling deletes it and renumbers, which leaves the list as it was.
void TEditStyleListForm::NewClick() {
    const int32_t Index = AppendNewStyle(List());
    if (SLEditStyle(*List().At(Index), Index, esfNewStyle)) {
        Selected = Index;
    } else {
        List().DeleteStyle(Index);
        RenumberStyles(List());
    }
    BuildTree();
}

void TEditStyleListForm::ModifyClick() {
    TStyle* S = List().At(Selected);
    if (!S) return;
    // The dialog edits a copy, so cancelling needs no undoing. The copy gets the original's
    // previous and current index set explicitly, so that it stands for the same style.
    TStyle Copy(&List(), *S);
    Copy.EditorIndex[0] = S->EditorIndex[0];
    Copy.EditorIndex[1] = Selected;
    if (!SLEditStyle(Copy, Selected, 0)) return;
    // Derived styles are recorded along with the edited one, since what they inherit may have
    // changed.
    MarkStyleAndDerivedChanged(FInfo, List(), Selected);
    S->Assign(Copy);
    // The edit may have changed what identifies a built-in style, so they are matched again.
    StyleManager().MatchBuiltInStyles(List());
    BuildTree();
}

void TEditStyleListForm::DeleteClick() {
    // A local copy goes in and out: DeleteStyleFromList moves it to the style to select next, and
    // Selected takes it over only when something was deleted.
    int32_t Index = Selected;
    if (!DeleteStyleFromList(FInfo, Index, false)) return;
    FDeleted = true;
    Selected = Index;
    BuildTree();
}

void TEditStyleListForm::ImportClick() {
    int32_t Index = -1;
    if (ImportStylesIntoList(FInfo, Index)) Selected = Index;
    BuildTree();
}

// Compares each pair of styles once for equal display names and then for equal hot keys. True lets
// the dialog close.
bool TEditStyleListForm::CheckList() {
    const TStyleList& L = List();
    for (int32_t A = 0; A < L.Count(); ++A)
        for (int32_t B = A + 1; B < L.Count(); ++B) {
            if (CompareTextInUserLocale(AnsiToWide(L.At(A)->DisplayName), AnsiToWide(L.At(B)->DisplayName), true) == 0) {
                ShowInfoBox(FormatMessage("The style list contains several styles with the same \"%s\" name. Duplicate "
                                          "names aren't allowed. Please rename style(s).",
                                          L.At(A)->DisplayName));
                TStyle Copy(&List(), *L.At(B));
                Copy.EditorIndex[0] = L.At(B)->EditorIndex[0];
                // The later style of the pair is offered for renaming. Even after a successful
                // rename the answer is false, so the user presses the button again and the whole
                // list is checked anew.
                if (SLEditStyle(Copy, B, esfNameEditable)) {
                    MarkStyleChanged(FInfo, *L.At(B));
                    List().At(B)->Assign(Copy);
                }
                BuildTree();
                return false;
            }
            // A hot key of 0 means none, so styles without a key never clash. Unlike a duplicate
            // name, a shared key may be accepted with Ignore; Cancel keeps the dialog open.
            if (L.At(A)->HotKey != 0 && L.At(A)->HotKey == L.At(B)->HotKey) {
                std::string Text = FormatMessage("Styles \"%s\" and \"%s\" have same hot key (%s).", L.At(A)->DisplayName);
                Text = FormatMessage(Text, L.At(B)->DisplayName);
                Text = FormatMessage(Text, THotKeyManager::KeyCodeToText(L.At(A)->HotKey));
                return ShowMessageBox(Text, mkWarning, ButtonBit(mbIgnore) | ButtonBit(mbCancel)) == mrIgnore;
            }
        }
    return true;
}

void TEditStyleListForm::ButtonClick(QObject* Sender) {
    if (IsDlgButton(Sender, 0) || IsDlgButton(Sender, 2)) {
        if (!CheckList()) {
            SetModalResult(mrNone);
            return;
        }
        Applying = IsDlgButton(Sender, 2);
        // An index into the edited list, not the document's present one; -1 means the list is
        // changed without applying a style.
        FInfo.ApplyStyleIndex = Applying ? Selected : -1;
        SetModalResult(mrOk);
        return;
    }
    TStdDlgForm::ButtonClick(Sender);
}

bool ShowStyleListForm(TFormatStyleListInfo& Info, const TStyleList&, int32_t ShowStyle) {
    TEditStyleListForm Form(Info, ShowStyle);
    return Form.ShowModal() == mrOk;
}

// Gives Info a fresh copy of the document's styles, runs the manager on it and answers whether the
// caller has anything to do: a changed list, a style to apply, or both.
bool RunStyleListDialog(TFormatStyleListInfo& Info, int32_t ShowStyle) {
    TDoc* Doc = SLActiveDoc();
    if (!Doc || !Doc->Styles) return false;
    // The list dialog can change the document's lists in place, outside the copied style list, so
    // they are copied before anything opens and put back on cancel.
    TListSnapshot Lists(*Doc);
    auto Copy = NewStyleListChange(*Doc);
    Info.NewStyles = std::move(Copy->NewStyles);
    const bool Ok = StyleDialogHooks().StyleList(Info, *Doc->Styles, ShowStyle);
    // The count is needed because a new style appears in neither index list: adding one to 12
    // styles leaves both empty but gives 13. Deleting one and adding one gives 12 again, but then
    // DeletedStyles is not empty.
    const bool Unchanged = Info.DeletedStyles.empty() && Info.ChangedStyles.empty() &&
                           Info.NewStyles->Count() == Doc->Styles->Count();
    if (!Ok) {
        Lists.Restore();
        Info.NewStyles.reset();
        return false;
    }
    // Lists changed in the list dialog stay as they are now.
    if (Unchanged) Info.NewStyles.reset();
    return Info.NewStyles != nullptr || Info.ApplyStyleIndex >= 0;
}

// ---------------------------------------------------------------------------
// Apply Document Template

namespace {

constexpr int32_t SLPreviewFlag = 0x100;

// Where the dialog was last closed, while the program runs.
QPoint& SLTemplateFormPlace() {
    // An x of -1 means no place is remembered yet, and the dialog is then centred.
    static QPoint Place(-1, -1);
    return Place;
}

} // namespace

TApplyTemplateForm::TApplyTemplateForm(TDoc& Doc, QWidget* Owner) : TStdDlgForm(Owner, 380, 260), FDoc(Doc) {
    setWindowTitle(QStringLiteral("Apply Document Template"));
    auto* Label = new QLabel(
        QStringLiteral("Choose the &document whose styles and page settings you wish to apply to the active document:"), this);
    Label->setWordWrap(true);
    SLPlace(Label, 10, 8, 360, 32);
    DocLstBx = new QListWidget(this);
    SLPlace(DocLstBx, 10, 42, 360, 150);
    Label->setBuddy(DocLstBx);
    PreviewChk = new QCheckBox(QStringLiteral("Enable &preview"), this);
    SLPlace(PreviewChk, 10, 198, 200, 18);
    PreviewChk->setChecked((Options.Internal.Flags & SLPreviewFlag) != 0);
    Sources = ListStyleSources(&Doc);
    for (const TStyleSource& S : Sources) DocLstBx->addItem(SLText(S.Caption));
    // The first row is chosen before the signal is connected, so opening the dialog does not alter
    // the document even with the preview switched on.
    if (!Sources.empty()) DocLstBx->setCurrentRow(0);
    connect(DocLstBx, &QListWidget::currentRowChanged, this, [this] { SelectionChange(); });
    connect(DocLstBx, &QListWidget::itemDoubleClicked, this, [this] { Buttons->Buttons[0]->Click(); });
    connect(PreviewChk, &QCheckBox::clicked, this, [this] { PreviewClick(); });
    if (SLTemplateFormPlace().x() >= 0) move(SLTemplateFormPlace());
    else CenterWindowOnWorkArea(this);
}

TApplyTemplateForm::~TApplyTemplateForm() { SLTemplateFormPlace() = pos(); }

// Replaces the applied template, if there is one, by that of the given row. An invalid row leaves
// everything as it is; a source that can't be loaded leaves the document without a preview.
void TApplyTemplateForm::ApplyRow(int Row) {
    if (Row < 0 || Row >= int(Sources.size())) return;
    bool Owned = false;
    TDoc* Source = LoadStyleSource(Sources[size_t(Row)], Owned);
    std::unique_ptr<TDoc> Kept(Owned && !SLIsOpen(Source) ? Source : nullptr);
    // The former step has to go first: UndoDocumentTemplate takes back only the newest step, and
    // the new template should meet the document's own settings, not those of the last preview.
    UndoPreview();
    if (!Source) return;
    FApplied = ApplyDocumentTemplate(FDoc, *Source);
    // Set even when the template changed nothing and FApplied is nullptr, so that OK does not
    // apply the same row again.
    AppliedRow = Row;
    RequestUIUpdate();
}

// AppliedRow, not FApplied, tells whether there is something to take back; -1 makes this a no-op,
// so it can be called at any time.
void TApplyTemplateForm::UndoPreview() {
    if (AppliedRow < 0) return;
    UndoDocumentTemplate(FDoc, FApplied);
    FApplied = nullptr;
    AppliedRow = -1;
    RequestUIUpdate();
}

void TApplyTemplateForm::SelectionChange() {
    if (PreviewChk->isChecked()) ApplyRow(DocLstBx->currentRow());
}

void TApplyTemplateForm::PreviewClick() {
    if (PreviewChk->isChecked()) Options.Internal.Flags |= SLPreviewFlag;
    else Options.Internal.Flags &= ~SLPreviewFlag;
    if (PreviewChk->isChecked()) ApplyRow(DocLstBx->currentRow());
    else UndoPreview();
}

void TApplyTemplateForm::ButtonClick(QObject* Sender) {
    if (IsDlgButton(Sender, 0)) {
        const int Row = DocLstBx->currentRow();
        // A previewed row is kept as it stands: with row 2 previewed and still selected, OK adds
        // no second undo step. Without a preview AppliedRow is -1 and the selected row is applied
        // now.
        if (Row != AppliedRow) ApplyRow(Row);
    } else if (IsDlgButton(Sender, 1)) {
        UndoPreview();
    }
    TStdDlgForm::ButtonClick(Sender);
}

void RunApplyTemplateDialog() {
    TDoc* Doc = SLActiveDoc();
    if (!Doc) return;
    TApplyTemplateForm Form(*Doc);
    Form.ShowModal();
}

} // namespace qv
