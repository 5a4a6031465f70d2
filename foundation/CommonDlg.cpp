/*
 * Runs the program's file, picture and colour dialogs on Qt's own dialogs, built anew on the stack
 * for each run. An Execute copies the wrapper's fields into the dialog, sizes and centres it,
 * publishes it through FDialog and Handle, and waits for the answer. GetFileName and
 * GetFilterIndex follow the live dialog while FDialog is set. The chosen file or colour is taken
 * over only on acceptance; the dialog size and the custom colours are kept after a cancel too.
 */
#include "foundation/CommonDlg.h"

#include "foundation/BaseForm.h"
#include "foundation/MsgBox.h"
#include "foundation/WindowOwner.h"

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QPointer>
#include <QTreeView>

#include <algorithm>

namespace qv {

TCommonDialog* TCommonDialog::CurrentCommonDialog = nullptr;
std::function<bool(TOpenDialog&)> TOpenDialog::ScriptedRun;

namespace {

// The frame the window manager adds around a window, as the program's other shown
// windows have it (a window not shown yet has none of its own).
QSize CommonFrameExtra(const QWidget* Window) {
    for (QWidget* W : QApplication::topLevelWidgets())
        if (W != Window && W->isVisible() && !(W->windowFlags() & Qt::FramelessWindowHint) &&
            (W->windowType() == Qt::Window || W->windowType() == Qt::Dialog))
            return W->frameGeometry().size() - W->size();
    return QSize(0, 0);
}

} // namespace

void CenterWindowOnWorkArea(QWidget* Window) {
    if (!Window) return;
    // A window larger than the work area would put its buttons out of reach.
    const QSize Frame = Window->isVisible() ? Window->frameGeometry().size() - Window->size() : CommonFrameExtra(Window);
    // The limit leaves room for the frame: with a work area 1280 wide and a frame adding 4, the
    // window itself may be at most 1276 wide.
    const int Width = std::min(Window->width(), ScreenWidth - Frame.width());
    const int Height = std::min(Window->height(), ScreenHeight - Frame.height());
    if (Width != Window->width() || Height != Window->height()) Window->resize(Width, Height);
    // Centring needs the final size, so the resize comes first. The maximum below then keeps the
    // top left corner from falling left of or above the work area.
    TPoint At = CenterOnScreen(Window->width(), Window->height());
    Window->move(std::max(At.X, ScreenLeft), std::max(At.Y, ScreenTop));
}

// The restoring sits in a destructor, so it also happens when Run throws. Keeping the previous
// wrapper lets one dialog start another, and the QPointer turns null if the formerly active window
// is destroyed meanwhile.
bool TCommonDialog::TaskModalDialog(const std::function<bool()>& Run) {
    QPointer<QWidget> Active = QApplication::activeWindow();
    TCommonDialog* Previous = CurrentCommonDialog;
    CurrentCommonDialog = this;
    struct TRestore {
        TCommonDialog* Previous;
        QPointer<QWidget>& Active;
        ~TRestore() {
            CurrentCommonDialog = Previous;
            if (Active) Active->activateWindow();
        }
    } Restore{Previous, Active};
    return Run();
}

namespace {

// The file dialog of the program: a save that may not return a read-only file
// says so and stays open.
class TProgramFileDialog : public QFileDialog {
public:
    using QFileDialog::QFileDialog;
    bool RefuseReadOnly = false;
    // Returning without the base call keeps the dialog open. Only the first chosen file is tested,
    // and a name that does not exist yet passes. The test comes before the base accept, where Qt
    // asks about overwriting, so nobody confirms a file that is then refused.
    void accept() override {
        if (RefuseReadOnly) {
            QStringList Chosen = selectedFiles();
            if (!Chosen.isEmpty()) {
                QFileInfo Info(Chosen.first());
                if (Info.exists() && !Info.isWritable()) {
                    ShowWarningBox(FormatMessage("\"%s\" is read-only.\rPlease choose another name.",
                                                 Chosen.first().toStdString()));
                    return;
                }
            }
        }
        QFileDialog::accept();
    }
};

// Qt separates patterns by blanks where the program's filters use semicolons: "Pictures" with
// "*.bmp;*.png" becomes "Pictures (*.bmp *.png)".
QString CommonNameFilter(const std::string& Description, const std::string& Masks) {
    QString Patterns = QString::fromStdString(Masks);
    Patterns.replace(';', ' ');
    return QString::fromStdString(Description) + " (" + Patterns.simplified() + ")";
}

QColor CommonQColor(TColor C) { return QColor(GetRValue(C), GetGValue(C), GetBValue(C)); }
TColor CommonTColor(const QColor& C) { return RGB(uint8_t(C.red()), uint8_t(C.green()), uint8_t(C.blue())); }

} // namespace

// ---------------------------------------------------------------------------
// File dialogs

void TOpenDialog::SetInitialDir(const std::string& Folder) { FInitialDir = NormalizeInitialDir(Folder); }

std::string TOpenDialog::GetFileName() const {
    if (FDialog) {
        QStringList Chosen = FDialog->selectedFiles();
        return Chosen.isEmpty() ? std::string() : Chosen.first().toStdString();
    }
    return FileName;
}

int32_t TOpenDialog::GetFilterIndex() const { return FDialog ? CurrentFilterIndex : FilterIndex; }

QRect TOpenDialog::GetStaticRect() const { return FDialog ? FDialog->rect() : QRect(); }

bool TOpenDialog::Execute() { return DoExecute(false); }
bool TSaveDialog::Execute() { return DoExecute(true); }

// Serves both opening and saving. After a cancel FileName, FilterIndex and Options keep their
// values, but Files has already been emptied.
bool TOpenDialog::DoExecute(bool Save) {
    Files.clear();
    SetupDone = false;
    TProgramFileDialog Dialog(nullptr, QString::fromStdString(Title));
    // Qt's own dialog is required: the accept override, the search for the "treeView" child and
    // added panels would have no effect on a native one.
    Dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    Dialog.setOption(QFileDialog::HideNameFilterDetails, true);
    Dialog.setOption(QFileDialog::DontResolveSymlinks, (Options & ofNoDereferenceLinks) != 0);
    Dialog.setOption(QFileDialog::DontConfirmOverwrite, !(Options & ofOverwritePrompt));
    Dialog.setAcceptMode(Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    if (Save)
        Dialog.setFileMode(QFileDialog::AnyFile);
    else if (Options & ofAllowMultiSelect)
        Dialog.setFileMode(QFileDialog::ExistingFiles);
    else
        Dialog.setFileMode((Options & ofFileMustExist) ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    Dialog.RefuseReadOnly = Save && (Options & ofNoReadOnlyReturn);
    if (!DefaultExt.empty()) Dialog.setDefaultSuffix(QString::fromStdString(DefaultExt));

    QStringList NameFilters;
    QStringList Descriptions;   // what the dialog shows, and may report, for each
    for (const auto& [Description, Masks] : ParseDialogFilter(Filter)) {
        NameFilters << CommonNameFilter(Description, Masks);
        Descriptions << QString::fromStdString(Description);
    }
    // Gives the 1-based number of a filter, or 0 when neither list has it. With the details hidden
    // the dialog may report "Text files" instead of "Text files (*.txt)", hence the second search;
    // of two filters with the same description the first is found.
    auto FilterNumber = [NameFilters, Descriptions](const QString& Chosen) {
        int32_t Index = int32_t(NameFilters.indexOf(Chosen));
        if (Index < 0) Index = int32_t(Descriptions.indexOf(Chosen));
        return Index + 1;
    };
    if (!NameFilters.isEmpty()) {
        Dialog.setNameFilters(NameFilters);
        // An index out of range goes to the nearest filter: with two filters, 0 selects the first
        // and 5 the second.
        int Index = std::clamp<int32_t>(FilterIndex, 1, int32_t(NameFilters.size()));
        Dialog.selectNameFilter(NameFilters[Index - 1]);
    }
    CurrentFilterIndex = FilterIndex;

    // The folder opens with an empty name box unless a file name is given.
    if (!FInitialDir.empty()) Dialog.setDirectory(QString::fromStdString(FInitialDir));
    // Done after the folder is set, since a FileName with a full path moves the dialog to that
    // file's folder.
    if (!FileName.empty()) Dialog.selectFile(QString::fromStdString(FileName));

    FCurrentFile.clear();
    // The field changes before the callback, so CurrentFile() already gives the new path there.
    // The connections end with the local dialog.
    QObject::connect(&Dialog, &QFileDialog::currentChanged, this, [this](const QString& Path) {
        FCurrentFile = Path.toStdString();
        if (OnSelectionChange) OnSelectionChange(this);
    });
    QObject::connect(&Dialog, &QFileDialog::directoryEntered, this, [this] {
        FCurrentFile.clear();
        if (OnFolderChange) OnFolderChange(this);
    });
    // The signal names the filter as shown; the dialog knows which one it is.
    QObject::connect(&Dialog, &QFileDialog::filterSelected, this, [this, FilterNumber, &Dialog](const QString&) {
        int32_t Index = FilterNumber(Dialog.selectedNameFilter());
        // An unknown filter, or the one already current, counts as no change. The new number is
        // stored before OnTypeChange so that the callback can read it.
        if (Index <= 0 || Index == CurrentFilterIndex) return;
        CurrentFilterIndex = Index;
        if (OnTypeChange) OnTypeChange(this);
    });

    // The remembered share of the screen, centred.
    TSize Size = OpenDlgSizeToPixels(GetOpenDlgSize());
    Dialog.resize(Size.Cx, Size.Cy);
    CenterWindowOnWorkArea(&Dialog);

    // Set before DoShow, because an extension can reach the dialog only through these pointers,
    // and the getters depend on them.
    FDialog = &Dialog;
    Handle = &Dialog;
    KeepAboveOwner(&Dialog);
    // The detail list's columns take the width of their text once the folder is
    // read: the dialog's fixed widths cut sizes, kinds and dates short.
    if (auto* Tree = Dialog.findChild<QTreeView*>(QStringLiteral("treeView"))) {
        auto Fit = [Tree] {
            if (!Tree->model()) return;
            const int Columns = Tree->model()->columnCount(Tree->rootIndex());
            for (int C = 1; C < Columns; ++C) Tree->resizeColumnToContents(C);
        };
        // The names take the room left, whatever the dialog's size: a long name
        // may end in "...", but every column stays in view.
        Tree->header()->setSectionResizeMode(0, QHeaderView::Stretch);
        // Queued, so the columns are measured when the event loop runs again, after the signal's
        // direct receivers are done.
        if (auto* Model = Dialog.findChild<QFileSystemModel*>())
            QObject::connect(Model, &QFileSystemModel::directoryLoaded, Tree, Fit, Qt::QueuedConnection);
        Fit();
    }
    DoShow();
    bool Accepted = ScriptedRun ? ScriptedRun(*this)
                                : TaskModalDialog([&] { return Dialog.exec() == QDialog::Accepted; });
    // The size the user left the dialog at is kept for next time, even when cancelled.
    SetOpenDlgSize(PixelsToOpenDlgSize(Dialog.width(), Dialog.height()));
    // The wrapper lets go of the dialog here, but the local object lives until the function
    // returns and can still be asked for the results.
    FDialog = nullptr;
    Handle = nullptr;
    FCurrentFile.clear();
    if (!Accepted) return false;

    QStringList Chosen = Dialog.selectedFiles();
    for (const QString& Path : Chosen) Files.push_back(Path.toStdString());
    FileName = Files.empty() ? std::string() : Files.front();
    if (!Files.empty() && (Options & ofAllowMultiSelect) == 0) Files.resize(1);
    // Compared without case: with DefaultExt "rtf", "Letter.RTF" clears the flag and "letter.txt"
    // sets it. An empty DefaultExt clears it too.
    std::string Suffix = QFileInfo(QString::fromStdString(FileName)).suffix().toLower().toStdString();
    if (!DefaultExt.empty() && Suffix != QString::fromStdString(DefaultExt).toLower().toStdString())
        Options |= ofExtensionDifferent;
    else
        Options &= ~uint32_t(ofExtensionDifferent);
    Options &= ~uint32_t(ofReadOnly);   // the dialog offers no read-only box
    if (!NameFilters.isEmpty()) {
        int32_t Index = FilterNumber(Dialog.selectedNameFilter());
        if (Index > 0) FilterIndex = Index;
    }
    return true;
}

std::string PictureDialogTemplate() { return ScreenWidth < 1024 ? "OPENDOC" : "OPENDOC_HIRES"; }

bool TOpenPictureDialog::Execute() {
    Template = PictureDialogTemplate();
    return TOpenDialog::Execute();
}

bool TSavePictureDialog::Execute() {
    Template = PictureDialogTemplate();
    if (!TSaveDialog::Execute()) return false;
    if (OnFolderChosen) OnFolderChosen(QFileInfo(QString::fromStdString(FileName)).absolutePath().toStdString());
    return true;
}

// ---------------------------------------------------------------------------

bool TColorDialog::Execute() {
    QColorDialog Dialog;
    Dialog.setOption(QColorDialog::DontUseNativeDialog, true);
    // Held by reference, so the loop after the run writes straight into the program's list. Qt
    // keeps custom colours of its own, which is why they are copied in and out.
    std::array<uint32_t, 16>& Custom = CustomColors();
    for (int I = 0; I < 16; ++I) QColorDialog::setCustomColor(I, CommonQColor(TColor(Custom[size_t(I)] & 0xFFFFFF)));
    // The automatic colour stands for the window text; other values are RGB.
    QColor Start = uint32_t(Color) == 0xFF000000u ? QApplication::palette().color(QPalette::WindowText)
                                                  : CommonQColor(Color & 0xFFFFFF);
    Dialog.setCurrentColor(Start);
    Dialog.adjustSize();
    CenterWindowOnWorkArea(&Dialog);
    FDialog = &Dialog;
    Handle = &Dialog;
    KeepAboveOwner(&Dialog);
    bool Accepted = TaskModalDialog([&] { return Dialog.exec() == QDialog::Accepted; });
    FDialog = nullptr;
    Handle = nullptr;
    // Comes before the test for acceptance, so custom colours defined in a cancelled dialog are
    // kept.
    for (int I = 0; I < 16; ++I) Custom[size_t(I)] = uint32_t(CommonTColor(QColorDialog::customColor(I)));
    if (!Accepted) return false;
    // The result is plain RGB: accepting an automatic colour unchanged stores the actual colour of
    // the window text.
    Color = CommonTColor(Dialog.currentColor());
    return true;
}

} // namespace qv
