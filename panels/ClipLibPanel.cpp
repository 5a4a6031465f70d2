#include "panels/ClipLibPanel.h"
#include "panels/ClipCommands.h"

#include "commands/Command.h"
#include "document/Doc.h"
#include "document/Services.h"
#include "files/DocFormats.h"
#include "foundation/SharedControlsW.h"
#include "foundation/Files.h"
#include "foundation/Options.h"
#include "foundation/Units.h"
#include "layout/DocFormMouse.h"
#include "foundation/ServiceBitmap.h"
#include "layout/DocPreview.h"
#include "panels/ControlBoard.h"
#include "platform/GdiQt.h"
#include "platform/Screen.h"

#include <QApplication>
#include <QDrag>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>

namespace qv {

const char* const ClipLibraryMimeType = "application/x-quenvale-cliplib";

namespace {

TClipLibPanel* TheClipLibPanel = nullptr;
constexpr int ClpFolderRole = Qt::UserRole + 1;
constexpr int ClpFileRole = Qt::UserRole + 2;

int ClpDpi(int V) { return V * std::max(1, GetScreenInfo().PixelsPerInchY) / 96; }

std::string ClpStem(const std::string& Name) {
    const size_t Dot = Name.rfind('.');
    return Dot == std::string::npos || Dot == 0 ? Name : Name.substr(0, Dot);
}

bool ClpIsPicture(const std::string& Name) {
    std::string Ext = Name.substr(std::min(Name.size(), Name.rfind('.') == std::string::npos ? Name.size() : Name.rfind('.')));
    std::transform(Ext.begin(), Ext.end(), Ext.begin(), [](unsigned char C) { return char(std::tolower(C)); });
    return Ext == ".bmp" || Ext == ".emf" || Ext == ".wmf" || Ext == ".jpg" || Ext == ".jpeg" || Ext == ".gif" ||
           Ext == ".png";
}

TClipLibFolder* ClpTopFolder() { return ClipLibraryExists() ? ClipLibrary().Root.get() : nullptr; }

} // namespace

// ---------------------------------------------------------------------------

TClipListBox::TClipListBox(TClipLibPanel* Panel, QWidget* Parent) : QListWidget(Parent), FPanel(Panel) {}

std::function<void(QMimeData*)>& TClipListBox::DragRunner() {
    static std::function<void(QMimeData*)> Runner;
    return Runner;
}

void TClipListBox::keyPressEvent(QKeyEvent* Event) {
    if (Event->key() == Qt::Key_Delete && Event->modifiers() == Qt::NoModifier) {
        CommandManager().ExecuteCommand(5205);
        Event->accept();
        return;
    }
    QListWidget::keyPressEvent(Event);
}

void TClipListBox::mousePressEvent(QMouseEvent* Event) {
    QListWidget::mousePressEvent(Event);
    if (Event->button() == Qt::RightButton) {
        if (QListWidgetItem* Item = itemAt(Event->position().toPoint())) setCurrentItem(Item);
        setFocus();
    }
    if (Event->button() == Qt::LeftButton) {
        PressPoint = Event->position().toPoint();
        Pressed = true;
    }
    RequestUIUpdate();
}

void TClipListBox::mouseReleaseEvent(QMouseEvent* Event) {
    Pressed = false;
    QListWidget::mouseReleaseEvent(Event);
    RequestUIUpdate();
}

void TClipListBox::mouseMoveEvent(QMouseEvent* Event) {
    // A click with a little jitter is no drag: the platform's drag distance decides.
    if (Pressed && Event->buttons() == Qt::LeftButton && (Options.Edit.Flags & 0x1) &&
        (Event->position().toPoint() - PressPoint).manhattanLength() >= QApplication::startDragDistance()) {
        Pressed = false;
        const std::string Clip = FPanel->SelectedClip();
        if (Clip.empty()) return;
        RequestUIUpdate();
        ++DragsStarted;
        auto* Data = new QMimeData;
        Data->setData(QString::fromLatin1(ClipLibraryMimeType), QByteArray::fromStdString(Clip));
        if (DragRunner()) {
            DragRunner()(Data);
            delete Data;
            return;
        }
        auto* Drag = new QDrag(this);
        Drag->setMimeData(Data);
        Drag->exec(Qt::CopyAction, Qt::CopyAction);
        return;
    }
    QListWidget::mouseMoveEvent(Event);
}

// ---------------------------------------------------------------------------

TClipLibPanel::TClipLibPanel(QWidget* Owner) : QWidget(Owner) {
    QFont Arial(QStringLiteral("Arial"));
    Arial.setPixelSize(ScaleToUIFont(13));
    setFont(Arial);
    QFont Bold = Arial;
    Bold.setBold(true);
    FoldersLbl = new QLabel(QStringLiteral("Clip folders:"), this);
    FoldersLbl->setFont(Bold);
    FolderTree = new QTreeWidget(this);
    FolderTree->setHeaderHidden(true);
    FolderTree->setColumnCount(1);
    ClipsLbl = new QLabel(QStringLiteral("Clips:"), this);
    ClipsLbl->setFont(Bold);
    ThumbnailsChkBx = new QCheckBox(QStringLiteral("Thumbnails"), this);
    ClipList = new TClipListBox(this, this);
    ClipList->setUniformItemSizes(true);
    ClipList->setTextElideMode(Qt::ElideRight);
    PreviewPanel = new QWidget(this);
    ShowPreviewChkBx = new QCheckBox(QStringLiteral("Show preview"), PreviewPanel);
    PreviewBtn = new QToolButton(PreviewPanel);
    PreviewBtn->setToolTip(QStringLiteral("Preview"));
    PreviewBtn->setText(QStringLiteral("\u2922"));
    PreviewBox = new QLabel(PreviewPanel);
    PreviewBox->setAlignment(Qt::AlignCenter);
    PreviewBox->setAutoFillBackground(true);

    connect(FolderTree, &QTreeWidget::currentItemChanged, this, [this] { FolderSelected(); });
    connect(ClipList, &QListWidget::currentRowChanged, this, [this](int) {
        if (EventsEnabled) SelectionChanged();
    });
    connect(ClipList, &QListWidget::itemDoubleClicked, this, [](QListWidgetItem*) {
        CommandManager().ExecuteCommand(5200);
    });
    connect(ThumbnailsChkBx, &QCheckBox::toggled, this, [this](bool On) {
        if (!EventsEnabled) return;
        Options.ClipLib.Flags = uint8_t(On ? Options.ClipLib.Flags | 1 : Options.ClipLib.Flags & ~1);
        const int Row = ClipList->currentRow();
        EventsEnabled = false;
        FillClipList();
        ClipList->setCurrentRow(std::min(Row, ClipList->count() - 1));
        EventsEnabled = true;
        LayoutParts();
    });
    connect(ShowPreviewChkBx, &QCheckBox::toggled, this, [this](bool On) {
        if (!EventsEnabled) return;
        Options.ClipLib.Flags = uint8_t(On ? Options.ClipLib.Flags | 2 : Options.ClipLib.Flags & ~2);
        LayoutParts();
        UpdatePreview();
    });
    // Every control of the pane shows its text in Arial.
    SetControlFontName(this, "Arial");
    EventsEnabled = true;
}

TClipLibPanel::~TClipLibPanel() {
    if (TheClipLibPanel == this) TheClipLibPanel = nullptr;
    if (ListPaneView(cbpClipLibrary) == this) ListPaneView(cbpClipLibrary) = nullptr;
}

TClipLibFolder* TClipLibPanel::CurrentFolder() const {
    QTreeWidgetItem* Item = FolderTree->currentItem();
    return Item ? reinterpret_cast<TClipLibFolder*>(Item->data(0, ClpFolderRole).value<quintptr>()) : nullptr;
}

bool TClipLibPanel::FolderHasClips() const {
    const TClipLibFolder* F = CurrentFolder();
    return F && !F->Files.empty();
}

std::string TClipLibPanel::SelectedClip() const {
    const TClipLibFolder* F = CurrentFolder();
    QListWidgetItem* Item = ClipList->currentItem();
    if (!F || !Item || F->Files.empty()) return {};
    return F->Path + Item->data(ClpFileRole).toString().toStdString();
}

void TClipLibPanel::AddFolderNode(QTreeWidgetItem* Parent, TClipLibFolder& Folder) {
    auto* Item = Parent ? new QTreeWidgetItem(Parent) : new QTreeWidgetItem(FolderTree);
    Item->setText(0, QString::fromStdString(Folder.Name));
    Item->setData(0, ClpFolderRole, QVariant::fromValue(quintptr(&Folder)));
    for (const auto& Sub : Folder.Subfolders) AddFolderNode(Item, *Sub);
}

void TClipLibPanel::BuildFolderTree() {
    ++TreeBuilds;
    const bool Was = EventsEnabled;
    EventsEnabled = false;
    FolderTree->clear();
    if (TClipLibFolder* Root = ClpTopFolder()) {
        AddFolderNode(nullptr, *Root);
        FolderTree->topLevelItem(0)->setExpanded(true);
        FolderTree->setCurrentItem(FolderTree->topLevelItem(0));
    }
    EventsEnabled = Was;
}

void TClipLibPanel::FillClipList() {
    const TClipLibFolder* F = CurrentFolder();
    const bool Pictures = IsInImagesClipFolder(F) || IsInSymbolsClipFolder(F);
    const bool Symbols = IsInSymbolsClipFolder(F);
    const bool HasClips = F && !F->Files.empty();
    ThumbnailsChkBx->setVisible(Pictures && HasClips);
    {
        const bool Was = EventsEnabled;
        EventsEnabled = false;
        ThumbnailsChkBx->setChecked(Options.ClipLib.Flags & 1);
        EventsEnabled = Was;
    }
    ThumbnailMode = ThumbnailsChkBx->isChecked() && HasClips && Pictures;
    const int Cell = TInlinePreviewCache::CellSize() - (Symbols ? 6 : 0);
    ClipList->clear();
    if (ThumbnailMode) {
        ClipList->setViewMode(QListView::IconMode);
        ClipList->setResizeMode(QListView::Adjust);
        ClipList->setMovement(QListView::Static);
        ClipList->setGridSize(QSize(ScaleToUIFont(Symbols ? 35 : 50), Cell + ScaleToUIFont(2)));
        ClipList->setIconSize(QSize(Cell, Cell));
        QPalette Pal = ClipList->palette();
        Pal.setColor(QPalette::Base, Symbols ? QApplication::palette().color(QPalette::Base) : QColor(Qt::white));
        ClipList->setPalette(Pal);
    } else {
        ClipList->setViewMode(QListView::ListMode);
        ClipList->setGridSize(QSize());
        ClipList->setIconSize(QSize(ClpDpi(16), ClpDpi(16)));
        ClipList->setPalette(QApplication::palette());
    }
    if (!HasClips) {
        ClipList->addItem(QStringLiteral("(None)"));
        ClipList->setEnabled(false);
        return;
    }
    ClipList->setEnabled(true);
    for (const TClipLibFile& File : F->Files) {
        const std::string Full = F->Path + File.Name;
        auto* Item = new QListWidgetItem(ClipList);
        Item->setData(ClpFileRole, QString::fromStdString(File.Name));
        if (ThumbnailMode) {
            Item->setIcon(QIcon(QPixmap::fromImage(InlinePreviewCache().GetPreview(Full, F))));
            const std::string Hint = ClpIsPicture(File.Name) ? InlinePreviewCache().GetPictureHint(Full) : std::string();
            Item->setToolTip(QString::fromStdString(Hint.empty() ? ClpStem(File.Name) : Hint));
        } else {
            Item->setText(QString::fromStdString(ClpStem(File.Name)));
            Item->setIcon(Icons.GetIcon(Full));
            Item->setToolTip(QString::fromStdString(ClpStem(File.Name)));
        }
    }
}

void TClipLibPanel::SelectRecentClip() {
    const std::string Recent = Options.ClipLib.RecentClip;
    TClipLibFolder* Root = ClpTopFolder();
    TClipLibFolder* Folder = Root && !Recent.empty() ? Root->FindByPath(ExtractFilePath(Recent)) : nullptr;
    if (!Folder) Folder = Root;
    const bool Was = EventsEnabled;
    EventsEnabled = false;
    // Find the node of the folder and open the way to it.
    std::function<QTreeWidgetItem*(QTreeWidgetItem*)> Find = [&](QTreeWidgetItem* Item) -> QTreeWidgetItem* {
        if (!Item) return nullptr;
        if (reinterpret_cast<TClipLibFolder*>(Item->data(0, ClpFolderRole).value<quintptr>()) == Folder) return Item;
        for (int I = 0; I < Item->childCount(); ++I)
            if (QTreeWidgetItem* Found = Find(Item->child(I))) return Found;
        return nullptr;
    };
    if (QTreeWidgetItem* Node = Find(FolderTree->topLevelItem(0))) {
        for (QTreeWidgetItem* P = Node->parent(); P; P = P->parent()) P->setExpanded(true);
        FolderTree->setCurrentItem(Node);
        FolderTree->scrollToItem(Node);
    }
    FolderPath = Folder ? Folder->Path : std::string();
    FillClipList();
    int Row = 0;
    if (Folder && !Recent.empty())
        for (size_t I = 0; I < Folder->Files.size(); ++I)
            if (Folder->Path + Folder->Files[I].Name == Recent) Row = int(I);
    ClipList->setCurrentRow(Row);
    EventsEnabled = Was;
}

bool TClipLibPanel::SelectFolder(const std::string& Path) {
    Reload();
    std::function<QTreeWidgetItem*(QTreeWidgetItem*)> Find = [&](QTreeWidgetItem* Item) -> QTreeWidgetItem* {
        if (!Item) return nullptr;
        const auto* Folder = reinterpret_cast<TClipLibFolder*>(Item->data(0, ClpFolderRole).value<quintptr>());
        if (Folder && Folder->Path == Path) return Item;
        for (int I = 0; I < Item->childCount(); ++I)
            if (QTreeWidgetItem* Found = Find(Item->child(I))) return Found;
        return nullptr;
    };
    QTreeWidgetItem* Node = Find(FolderTree->topLevelItem(0));
    if (!Node) return false;
    for (QTreeWidgetItem* P = Node->parent(); P; P = P->parent()) P->setExpanded(true);
    FolderTree->setCurrentItem(Node);
    FolderTree->scrollToItem(Node);
    FolderSelected();
    FolderTree->setFocus();
    return true;
}

void TClipLibPanel::FolderSelected() {
    if (!EventsEnabled) return;
    const TClipLibFolder* F = CurrentFolder();
    if (!F || F->Path == FolderPath) return;
    EventsEnabled = false;
    FillClipList();
    ClipList->setCurrentRow(0);
    FolderPath = F->Path;
    EventsEnabled = true;
    SelectionChanged();
    RequestUIUpdate();
    LayoutParts();
}

void TClipLibPanel::Reload() {
    ++Reloads;
    TPaneChangeMarks& Marks = PaneChangeMarks();
    int Result = ClipLibrary().Rescan();
    if (Marks.ClipLibraryRescan) Result = 2;
    if (Result == 0 && FolderTree->topLevelItemCount() > 0) return;
    EventsEnabled = false;
    BuildFolderTree();
    SelectRecentClip();
    EventsEnabled = true;
}

void TClipLibPanel::SelectionChanged() {
    const bool Was = EventsEnabled;
    EventsEnabled = false;
    Options.ClipLib.RecentClip = SelectedClip();
    if (Options.ClipLib.RecentClip != InlinePreviewCache().ShownClip) UpdatePreview();
    ShowPreviewChkBx->setChecked(Options.ClipLib.Flags & 2);
    PreviewBtn->setVisible(FolderHasClips());
    EventsEnabled = Was;
    LayoutParts();
}

void TClipLibPanel::UpdatePreview() {
    if (!PreviewBox->isVisibleTo(this) || !(Options.ClipLib.Flags & 2)) return;
    const std::string Clip = Options.ClipLib.RecentClip;
    InlinePreviewCache().ShownClip = Clip;
    const QSize Box = PreviewBox->size();
    QImage Shown;
    if (!Clip.empty()) {
        const TClipLibFolder* F = CurrentFolder();
        if (ClpIsPicture(Clip)) {
            QImage Picture;
            TClipLibFile Stamp;
            if (ClipFileStamp(Clip, Stamp) && Stamp.Size <= ClipPreviewSizeLimit) Picture.load(QString::fromStdString(Clip));
            if (!Picture.isNull()) {
                const int W = std::max(2, Box.width() - 2), H = std::max(2, Box.height() - 2);
                if (Picture.width() > W || Picture.height() > H)
                    Picture = Picture.scaled(W, H, Qt::KeepAspectRatio, Qt::SmoothTransformation);
                Shown = Picture;
            }
        } else if (!IsInSymbolsClipFolder(F)) {
            Shown = ClipDocumentPreview(Clip, Box.width() - 2, Box.height() - 2);
        } else {
            // A symbol is its one character.
            const QImage Preview = InlinePreviewCache().GetPreview(Clip, F);
            if (InlinePreviewCache().IsCached(Clip)) Shown = Preview;
        }
    }
    PreviewShowsClip = !Shown.isNull();
    if (PreviewShowsClip) PreviewBox->setPixmap(QPixmap::fromImage(Shown));
    else PreviewBox->setText(QStringLiteral("(None)"));
}

void TClipLibPanel::LayoutParts() {
    const int W = width(), H = height(), M = ScaleToUIFont(2);
    const int Label = ScaleToUIFont(16);
    const int TreeHeight = H * 26 / 100;
    FoldersLbl->setGeometry(M, M, W - 2 * M, Label);
    FolderTree->setGeometry(M, M + Label, W - 2 * M, TreeHeight);
    const int ClipsTop = FolderTree->geometry().bottom() + M + 1;
    ClipsLbl->setGeometry(M, ClipsTop, W / 2, Label);
    ThumbnailsChkBx->setGeometry(W / 2, ClipsTop, W / 2 - M, Label);
    const int ListTop = ClipsTop + Label + M;
    const bool WithPreview = Options.ClipLib.Flags & 2;
    const int PanelHeight = ScaleToUIFont(WithPreview ? 117 : 21) + ScaleToUIFont(5);
    const TClipLibFolder* F = CurrentFolder();
    const bool PanelShown = H - ListTop >= ScaleToUIFont(190) &&
                            (!ClpTopFolder() || ClpTopFolder()->Subfolders.empty() ||
                             (FolderHasClips() && !(ThumbnailsChkBx->isChecked() && IsInSymbolsClipFolder(F))));
    PreviewPanel->setVisible(PanelShown);
    const int ListBottom = PanelShown ? H - PanelHeight : H - M;
    ClipList->setGeometry(M, ListTop, W - 2 * M, std::max(10, ListBottom - ListTop));
    if (PanelShown) {
        PreviewPanel->setGeometry(0, ListBottom + ScaleToUIFont(5), W, PanelHeight - ScaleToUIFont(5));
        ShowPreviewChkBx->setGeometry(M, M, W - ClpDpi(22) - 3 * M, ScaleToUIFont(18));
        PreviewBtn->setGeometry(W - ClpDpi(22) - M, 0, ClpDpi(22), ClpDpi(22));
        PreviewBox->setVisible(WithPreview);
        PreviewBox->setGeometry(M, ScaleToUIFont(22), W - 2 * M, std::max(0, PreviewPanel->height() - ScaleToUIFont(24)));
    }
}

void TClipLibPanel::resizeEvent(QResizeEvent* Event) {
    QWidget::resizeEvent(Event);
    LayoutParts();
}

QImage ClipDocumentPreview(const std::string& Path, int Width, int Height) {
    TClipLibFile Stamp;
    if (Width < 2 || Height < 2 || !ClipFileStamp(Path, Stamp) || Stamp.Size > ClipPreviewSizeLimit) return {};
    try {
        TDocPreviewer Previewer;
        if (!Previewer.LoadDocument(Path, dfDetect) || !Previewer.Doc) return {};
        const TDoc& Doc = *Previewer.Doc;
        if (Doc.StoryParCounts[stMain] == 1 && Doc.ParLength(0) <= 1 && Doc.Shapes.empty()) return {};
        // The page at the width of the box, from its top.
        auto Bitmap = std::make_unique<TServiceBitmap>(Width, Height);
        Bitmap->AllocateBits();
        Previewer.PaintToBitmap(*Bitmap, true);
        if (!Bitmap->DIB) return {};
        return BitmapImage(*Bitmap->DIB).copy(0, 0, Width, Height);
    } catch (const std::exception&) {
        return {};
    }
}

TClipLibPanel* ClipLibPanel() { return TheClipLibPanel; }

void RegisterClipLibraryPane() {
    TControlBoardPaneClass& Pane = ControlBoardPaneClass(cbpClipLibrary);
    Pane.Create = [](QWidget* Owner) -> QWidget* {
        auto* Panel = new TClipLibPanel(Owner);
        TheClipLibPanel = Panel;
        ListPaneView(cbpClipLibrary) = Panel;
        PaneChangeMarks().ClipLibraryChanged = true;
        return Panel;
    };
    SetCurrentClipFolderSource([]() -> TClipLibFolder* { return TheClipLibPanel ? TheClipLibPanel->CurrentFolder() : nullptr; });
    DocFormMouseHooks().DropClip = [](TDoc& Doc, const std::string& Path) { return DropClipOnDocument(Doc, Path); };
}

bool DropClipOnDocument(TDoc& Doc, const std::string& Path) {
    // Only a file of the library is inserted, whatever path the data names.
    if (!IsClipLibraryFile(Path)) return false;
    std::error_code Error;
    const std::string File = std::filesystem::canonical(Path, Error).string();
    const auto& Insert = DocFormMouseHooks().DropFiles;
    return !Error && Insert && Insert(Doc, {File}, 1);
}

} // namespace qv
