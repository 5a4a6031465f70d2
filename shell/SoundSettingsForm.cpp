/*
 * Builds and drives the dialog that edits the sound manager's settings in place. List rows carry
 * their event id as item data, and handlers look the id up through SelectedEvent before touching
 * the settings. A handler changes the settings first and then calls Changed, which repaints the
 * rows and sets the controls again from the settings, so the widgets hold no state of their own. A
 * new or removed scheme also has to pass through ShowScheme, since playing, the glyphs and the
 * Play button consult the scheme held by the manager. Cancelling assigns the copy taken in the
 * constructor and loads its scheme again.
 */
#include "shell/SoundSettingsForm.h"

#include "foundation/CommonDlg.h"
#include "foundation/Files.h"
#include "foundation/MsgBox.h"
#include "foundation/Pictures.h"
#include "foundation/Units.h"
#include "platform/Dib.h"
#include "shell/ProgramSounds.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>

#include <algorithm>

namespace qv {

namespace {

QRect SoundsRect(int X, int Y, int W, int H) {
    return QRect(ScaleToUIFont(X), ScaleToUIFont(Y), ScaleToUIFont(W), ScaleToUIFont(H));
}

QPushButton* SoundsButton(const char* Caption, QWidget* Parent, const QRect& Where) {
    auto* Button = new QPushButton(QString::fromLatin1(Caption), Parent);
    Button->setGeometry(Where);
    // In a QDialog push buttons are auto-default, so Enter would press whichever of these has the
    // focus; switching that off leaves Enter to the dialog's own default button.
    Button->setAutoDefault(false);
    return Button;
}

QLineEdit* SoundsReadOnlyEdit(QWidget* Parent, const QRect& Where) {
    auto* Edit = new QLineEdit(Parent);
    Edit->setGeometry(Where);
    Edit->setReadOnly(true);
    // The window-face colour of a read-only field.
    QPalette P = Edit->palette();
    P.setColor(QPalette::Base, P.color(QPalette::Button));
    Edit->setPalette(P);
    return Edit;
}

// The glyph is painted onto the given background because the RGB32 image has no transparency. The
// caller therefore passes the row's current fill colour, or a selected row would show a box in the
// wrong colour around its glyph.
QImage SoundsGlyphImage(int Index, const QColor& Background) {
    TDib Glyph;
    PaintStripGlyph(Index, Glyph, RGB(Background.red(), Background.green(), Background.blue()));
    QImage Image(std::max(1, Glyph.Width), std::max(1, Glyph.Height), QImage::Format_RGB32);
    for (int32_t Y = 0; Y < Glyph.Height; ++Y)
        for (int32_t X = 0; X < Glyph.Width; ++X) Image.setPixel(X, Y, 0xFF000000u | Glyph.PixelColor(X, Y));
    return Image;
}

// The list's items are painted by the form.
class TSoundEventDelegate : public QStyledItemDelegate {
public:
    // The form is also the delegate's QObject parent: setItemDelegate takes no ownership, so the
    // form deletes the delegate, and FForm stays valid as long as the delegate can paint.
    TSoundEventDelegate(TSoundSettingsForm* Form) : QStyledItemDelegate(Form), FForm(Form) {}
    // The base class paint is not called, so the form draws the whole row, selection background
    // included.
    void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
        FForm->EventLstBxDrawItem(*Painter, Option.rect, Index.row(), Option.state & QStyle::State_Selected);
    }
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        return QSize(ScaleToUIFont(100), ScaleToUIFont(20));
    }

private:
    TSoundSettingsForm* FForm;
};

} // namespace

TSoundSettingsForm::TSoundSettingsForm(QWidget* Owner) : TStdDlgForm(Owner, 442, 322) {
    setWindowTitle(QStringLiteral("Sounds"));
    SetHelpTopic(23000);
    CreateSoundManager();
    // The copy has to be taken after the manager exists and before a handler can change its
    // settings, because Cancel restores exactly this state.
    FSaved.Assign(SoundManager()->Settings);

    auto* SchemeLbl = new QLabel(QStringLiteral("Sound sche&me:"), this);
    SchemeLbl->setGeometry(SoundsRect(10, 12, 90, 15));
    SchemeEdt = SoundsReadOnlyEdit(this, SoundsRect(102, 9, 160, 22));
    SchemeLbl->setBuddy(SchemeEdt);
    BrowseBtn = SoundsButton("&Browse...", this, SoundsRect(270, 9, 78, 22));
    RmvBtn = SoundsButton("&Remove", this, SoundsRect(354, 9, 78, 22));

    EventsGrpBx = new QGroupBox(QStringLiteral("Events"), this);
    EventsGrpBx->setGeometry(SoundsRect(10, 40, 422, 244));
    EventLstBx = new QListWidget(EventsGrpBx);
    EventLstBx->setGeometry(SoundsRect(10, 20, 250, 214));
    EventLstBx->setItemDelegate(new TSoundEventDelegate(this));
    EventLstBx->setUniformItemSizes(true);
    auto* CustLbl = new QLabel(QStringLiteral("Custom sound:"), EventsGrpBx);
    CustLbl->setGeometry(SoundsRect(270, 20, 140, 15));
    CustSndEdt = SoundsReadOnlyEdit(EventsGrpBx, SoundsRect(270, 36, 142, 22));
    CustSndBrowseBtn = SoundsButton("Br&owse...", EventsGrpBx, SoundsRect(270, 64, 68, 22));
    CustSndClearBtn = SoundsButton("C&lear", EventsGrpBx, SoundsRect(344, 64, 68, 22));
    PlayBtn = SoundsButton("&Play", EventsGrpBx, SoundsRect(270, 100, 142, 22));
    EnableChkBx = new QCheckBox(QStringLiteral("&Enabled"), EventsGrpBx);
    EnableChkBx->setGeometry(SoundsRect(270, 136, 142, 17));
    EnableAllBtn = SoundsButton("Enable &All", EventsGrpBx, SoundsRect(270, 180, 142, 22));
    DisableAllBtn = SoundsButton("Di&sable All", EventsGrpBx, SoundsRect(270, 208, 142, 22));

    // Runs before RefreshControls, which looks into the manager's scheme to decide whether Play is
    // available.
    ShowScheme();
    // The events with a display text, in increasing id order.
    TNameList Events;
    const TPackedBlock Names = EventNamesResource();
    LoadPackedStringList(Names.Data, Names.Size, Events);
    for (const auto& [Text, Id] : Events) {
        auto* Item = new QListWidgetItem(QString::fromLatin1(Text.c_str()), EventLstBx);
        // The row number is not the event id, so the id travels with the item and is read back by
        // selection, painting and Disable All.
        Item->setData(Qt::UserRole, Id);
    }
    if (EventLstBx->count() > 0) EventLstBx->setCurrentRow(0);
    RefreshControls();

    // The signals are connected only after the list is filled, so selecting the first row above
    // does not run a handler; that is why RefreshControls is called directly.
    QObject::connect(BrowseBtn, &QPushButton::clicked, this, [this] { BrowseBtnClick(); });
    QObject::connect(RmvBtn, &QPushButton::clicked, this, [this] { RmvBtnClick(); });
    QObject::connect(CustSndBrowseBtn, &QPushButton::clicked, this, [this] { CustSndBrowseBtnClick(); });
    QObject::connect(CustSndClearBtn, &QPushButton::clicked, this, [this] { CustSndClearBtnClick(); });
    QObject::connect(PlayBtn, &QPushButton::clicked, this, [this] { PlayBtnClick(); });
    // Uses clicked, which setChecked does not emit, so RefreshControls can set the box without
    // toggling the event again.
    QObject::connect(EnableChkBx, &QCheckBox::clicked, this, [this] { EnableControlClick(EnableChkBx); });
    QObject::connect(EnableAllBtn, &QPushButton::clicked, this, [this] { EnableControlClick(EnableAllBtn); });
    QObject::connect(DisableAllBtn, &QPushButton::clicked, this, [this] { EnableControlClick(DisableAllBtn); });
    QObject::connect(EventLstBx, &QListWidget::currentRowChanged, this, [this] { EventLstBxClick(); });
    QObject::connect(EventLstBx, &QListWidget::itemDoubleClicked, this, [this] { PlayBtnClick(); });
    CenterWindowOnWorkArea(this);
}

TSoundSettingsForm::~TSoundSettingsForm() = default;

// Gives -1 when no row is current, for example with an empty list; callers test for a negative id
// where it matters.
int32_t TSoundSettingsForm::SelectedEvent() const {
    QListWidgetItem* Item = EventLstBx->currentItem();
    return Item ? Item->data(Qt::UserRole).toInt() : -1;
}

// Expects the scheme path to be set already. Only the file name is displayed, so a path ending in
// Soft.qsd shows as Soft.qsd.
void TSoundSettingsForm::ShowScheme() {
    TSoundManager& M = *SoundManager();
    M.LoadScheme();
    const bool Has = !M.Settings.SoundScheme.empty();
    SchemeEdt->setText(Has ? QString::fromStdString(ExtractFileName(M.Settings.SoundScheme)) : QStringLiteral("(None)"));
    RmvBtn->setEnabled(Has);
}

void TSoundSettingsForm::RefreshControls() {
    FControlsReady = false;
    TSoundManager& M = *SoundManager();
    const int32_t Id = SelectedEvent();
    const std::string Custom = M.Settings.ExactCustomSound(Id);
    CustSndEdt->setText(QString::fromStdString(Custom));
    CustSndEdt->setEnabled(!Custom.empty());
    CustSndClearBtn->setEnabled(!Custom.empty());
    // Play needs a selected event with either its own file or a sample in the loaded scheme.
    // Whether the event is disabled plays no part, so a disabled event can still be tried out.
    PlayBtn->setEnabled(Id >= 0 && (!Custom.empty() || (M.Scheme && M.Scheme->FindSample(Id))));
    EnableChkBx->setChecked(!M.Settings.IsDisabled(Id));
    FControlsReady = true;
}

void TSoundSettingsForm::Changed() {
    EventLstBx->viewport()->update();
    RefreshControls();
}

std::string TSoundSettingsForm::RunFileDialog(bool Scheme) {
    // A ChooseFile callback replaces the real dialog entirely. Either way an empty result means
    // cancelled, and callers then leave the settings alone.
    if (ChooseFile) return ChooseFile(Scheme);
    TOpenDialog Dialog(this);
    Dialog.Title = Scheme ? "Choose Sound Scheme" : "Choose Sound File";
    Dialog.DefaultExt = Scheme ? "qsd" : "wav";
    Dialog.Filter = Scheme ? "Sound Schemes (*.qsd)|*.qsd|All Files (*.*)|*.*" : "Sound Files (*.wav)|*.wav|All Files (*.*)|*.*";
    Dialog.Options = ofHideReadOnly | ofPathMustExist | ofFileMustExist;
    if (Scheme) Dialog.SetInitialDir(GetDataFolder(4));
    return Dialog.Execute() ? Dialog.FileName : std::string();
}

void TSoundSettingsForm::BrowseBtnClick() {
    PushCurrentFolder();
    const std::string File = RunFileDialog(true);
    if (!File.empty()) {
        SoundManager()->Settings.SoundScheme = File;
        ShowScheme();
    }
    // Runs on cancel too, so each push is matched by a pop.
    PopCurrentFolder();
    Changed();
}

void TSoundSettingsForm::RmvBtnClick() {
    SoundManager()->Settings.SoundScheme.clear();
    ShowScheme();
    Changed();
}

void TSoundSettingsForm::CustSndBrowseBtnClick() {
    const int32_t Id = SelectedEvent();
    PushCurrentFolder();
    // Without a selected event the dialog is not opened, and the empty name skips the assignment
    // below.
    const std::string File = Id >= 0 ? RunFileDialog(false) : std::string();
    if (!File.empty()) SoundManager()->Settings.SetCustomSound(Id, File);
    PopCurrentFolder();
    Changed();
}

void TSoundSettingsForm::CustSndClearBtnClick() {
    SoundManager()->Settings.SetCustomSound(SelectedEvent(), std::string());
    Changed();
}

void TSoundSettingsForm::PlayBtnClick() {
    TSoundManager& M = *SoundManager();
    const int32_t Id = SelectedEvent();
    const std::string Custom = M.Settings.GetCustomSound(Id);
    // The event's own file takes precedence; the scheme's wave is fetched only when there is none.
    TWaveBytes Wave = Custom.empty() && M.Scheme ? M.Scheme->GetWave(Id) : nullptr;
    // The warning appears only when there was something to play and PlayWave failed. A
    // double-click reaches this even while Play is greyed out, and a silent event then stops at
    // the first condition without a message.
    if ((!Custom.empty() || (M.Scheme && M.Scheme->FindSample(Id))) && !M.PlayWave(Custom, Wave, 0))
        ShowWarningBox("Unable to play sound.");
    Changed();
}

void TSoundSettingsForm::EnableControlClick(QObject* Sender) {
    if (!FControlsReady) return;
    TSoundSettings& S = SoundManager()->Settings;
    if (Sender == EnableChkBx) {
        // Flips the stored state instead of reading the box; Changed then sets the box from the
        // settings.
        S.ToggleDisabled(SelectedEvent());
    } else if (Sender == EnableAllBtn) {
        S.DisabledEvents.clear();
    } else if (Sender == DisableAllBtn) {
        // Clearing first keeps ids that were already disabled from being entered twice.
        S.DisabledEvents.clear();
        for (int I = 0; I < EventLstBx->count(); ++I) S.DisabledEvents.push_back(EventLstBx->item(I)->data(Qt::UserRole).toInt());
    }
    Changed();
}

void TSoundSettingsForm::EventLstBxClick() { Changed(); }

int TSoundSettingsForm::StateGlyph(int32_t EventId) const {
    TSoundManager& M = *SoundManager();
    const bool Disabled = M.Settings.IsDisabled(EventId);
    // Tested before the scheme, so a disabled event with both its own file and a scheme sample
    // gives 9, not 7.
    if (!M.Settings.ExactCustomSound(EventId).empty()) return Disabled ? 9 : 8;
    if (M.Scheme && M.Scheme->FindSample(EventId)) return Disabled ? 7 : 6;
    return Disabled ? 5 : -1;
}

void TSoundSettingsForm::EventLstBxDrawItem(QPainter& Painter, const QRect& Rect, int Index, bool Selected) {
    QListWidgetItem* Item = EventLstBx->item(Index);
    if (!Item) return;
    const QPalette& P = EventLstBx->palette();
    const QColor Brush = Selected ? P.color(QPalette::Highlight) : P.color(QPalette::Base);
    Painter.fillRect(Rect, Brush);
    const int Margin = ScaleToUIFont(3);
    if (SoundManager()->SchemeLoaded) {
        const int Glyph = StateGlyph(Item->data(Qt::UserRole).toInt());
        if (Glyph >= 0) {
            const QImage Image = SoundsGlyphImage(Glyph, Brush);
            Painter.drawImage(Rect.left() + Margin, Rect.top() + (Rect.height() - Image.height()) / 2, Image);
        }
    }
    // The text starts at the same column whether or not a glyph is drawn. At 96 dpi the glyph
    // column is 16 pixels, at 144 dpi 24; with a margin of 3 and 96 dpi the text begins 22 pixels
    // in.
    const int GlyphWidth = 16 * logicalDpiX() / 96;
    Painter.setPen(Selected ? P.color(QPalette::HighlightedText) : P.color(QPalette::Text));
    Painter.drawText(Rect.adjusted(2 * Margin + GlyphWidth, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, Item->text());
}

void TSoundSettingsForm::ButtonClick(QObject* Sender) {
    if (IsDlgButton(Sender, 1) && SoundManager()) {
        // Cancel: the settings as they were, and their scheme heard again.
        SoundManager()->Settings.Assign(FSaved);
        // Has to follow the Assign, so that the scheme loaded is the restored one and not the one
        // chosen in the dialog.
        SoundManager()->LoadScheme();
    }
    TStdDlgForm::ButtonClick(Sender);
}

bool RunSoundSettingsDialog() {
    TSoundSettingsForm Form(nullptr);
    const bool Ok = Form.ShowModal() == mrOk;
    // Closing the window without a button would skip the restore, so the Cancel button's click is
    // replayed here. If Cancel was the last button clicked, its handler has already run and is not
    // repeated.
    if (!Ok && Form.Buttons->LastClicked != 1) Form.ButtonClick(Form.Buttons->Buttons[1]);   // closed otherwise
    return Ok;
}

} // namespace qv
