/*
 * Runs the modal dialog that edits the spotlight settings word and the minimum height, with a
 * sample picture that follows the edits. RunSpotlightDialog copies the caller's values into the
 * form and copies them back on OK. In between, ShowSettings carries the values to the controls and
 * ControlChange carries user changes back, each ending in a new sample. The sample is a temporary
 * document painted by the program's own layout code, which reads the global view options, so
 * RenderPreview lends its values to those options and puts the old ones back.
 */
#include "shell/SpotlightForm.h"

#include "document/Doc.h"
#include "document/Sections.h"
#include "foundation/MsgBox.h"
#include "foundation/NumEditControlsW.h"
#include "foundation/Options.h"
#include "foundation/ServiceBitmap.h"
#include "foundation/Units.h"
#include "layout/DocPreview.h"
#include "layout/Spotlight.h"
#include "platform/GdiQt.h"
#include "platform/Screen.h"
#include "shell/DocDisp.h"
#include "shell/MainForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPainter>
#include <QRadioButton>
#include <QStyleHints>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace qv {

namespace {

// These two bits share the 16-bit settings word with the sl... bits, so code that changes one
// setting must mask and leave the rest of the word alone.
constexpr uint16_t SfUnchosen = 0x80;
constexpr uint16_t SfHideCaret = 0x100;
// All four strengths as one mask: ControlChange clears it before it sets one of them, so a choice
// made there leaves at most one strength in the word.
constexpr uint16_t SfDimBits = slDimLight | slDimModerate | slDimStrong | slDimHeavy;
constexpr int SfPreviewWidth = 300, SfPreviewHeight = 350;
const char* const SfFirstUseText =
    "Before using it for the first time, please choose your desired settings for the Spotlight mode.";

QRect SfRect(int X, int Y, int W, int H) {
    return QRect(ScaleToUIFont(X), ScaleToUIFont(Y), ScaleToUIFont(W), ScaleToUIFont(H));
}

// The dimming list's items in order: light, moderate, strong, heavy.
constexpr uint16_t SfDimOfItem[4] = {slDimLight, slDimModerate, slDimStrong, slDimHeavy};

// Without a dispatcher there is nothing to lay out again, and the call does nothing.
void SfRelayoutAll() {
    if (DocDispatcher()) DocDispatcher()->RelayoutAll();
}

} // namespace

int32_t TSpotlightForm::DefaultMinHeight() { return ScaleToUIFont(72); }

TSpotlightForm::TSpotlightForm(QWidget* Owner) : TStdDlgForm(Owner, 560, 400) {
    setWindowTitle(QStringLiteral("Spotlight Settings"));
    SetHelpTopic(37700);
    auto* Lbl = new QLabel(QStringLiteral("The spotlight is the"), this);
    Lbl->setGeometry(SfRect(12, 12, 220, 18));
    LineRb = new QRadioButton(QStringLiteral("current &line"), this);
    LineRb->setGeometry(SfRect(24, 32, 200, 20));
    ParagraphRb = new QRadioButton(QStringLiteral("current &paragraph"), this);
    ParagraphRb->setGeometry(SfRect(24, 54, 200, 20));
    BlurChkBx = new QCheckBox(QStringLiteral("&Blurring outside the spotlight"), this);
    BlurChkBx->setGeometry(SfRect(12, 86, 230, 20));
    DimChkBx = new QCheckBox(QStringLiteral("&Dimming outside the spotlight:"), this);
    DimChkBx->setGeometry(SfRect(12, 110, 230, 20));
    DimBox2 = new QComboBox(this);
    DimBox2->addItems({QStringLiteral("light"), QStringLiteral("moderate"), QStringLiteral("strong"),
                       QStringLiteral("heavy")});
    DimBox2->setGeometry(SfRect(30, 132, 120, 22));
    CenterChkBx = new QCheckBox(QStringLiteral("&Center spotlight vertically"), this);
    CenterChkBx->setGeometry(SfRect(12, 166, 230, 20));
    HeightChkBx = new QCheckBox(QStringLiteral("Spotlight must be at least"), this);
    HeightChkBx->setGeometry(SfRect(12, 192, 230, 20));
    HEdit = new TUpDownEdit(this);
    HEdit->SetSepDigits(0);
    HEdit->Increment = 2;
    HEdit->setGeometry(SfRect(30, 214, 60, 21));
    PixelsLbl = new QLabel(QStringLiteral("pixels tall"), this);
    PixelsLbl->setGeometry(SfRect(110, 216, 100, 18));
    HideCaretChkBx = new QCheckBox(QStringLiteral("&Hide the text cursor"), this);
    HideCaretChkBx->setGeometry(SfRect(12, 246, 230, 20));
    PreviewImg = new QLabel(this);
    // The position scales with the interface font but the size does not, because the sample image
    // is drawn at exactly 300 by 350 pixels.
    PreviewImg->setGeometry(ScaleToUIFont(248), ScaleToUIFont(12), SfPreviewWidth, SfPreviewHeight);
    BlinkTimer = new QTimer(this);

    // Switching between the two radio buttons toggles both. Reacting to the one turned on gives
    // one settings change and one new sample instead of two.
    for (QRadioButton* B : {LineRb, ParagraphRb})
        connect(B, &QRadioButton::toggled, this, [this, B](bool On) {
            if (On) ControlChange(B);
        });
    for (QCheckBox* B : {BlurChkBx, DimChkBx, CenterChkBx, HeightChkBx, HideCaretChkBx})
        connect(B, &QCheckBox::toggled, this, [this, B] { ControlChange(B); });
    connect(DimBox2, &QComboBox::currentIndexChanged, this, [this] { ControlChange(DimBox2); });
    HEdit->OnValChange = [this](TValEdit*) { ControlChange(HEdit); };
    connect(BlinkTimer, &QTimer::timeout, this, [this] { BlinkCaret(); });
}

TSpotlightForm::~TSpotlightForm() = default;

// FSetting makes ControlChange return at once while the controls are filled. Without it, a
// half-filled dialog would write its control states back into Settings, and the sample would be
// drawn again for each control; now it is drawn once at the end.
void TSpotlightForm::ShowSettings() {
    FSetting = true;
    ParagraphRb->setChecked((Settings & slParagraph) != 0);
    LineRb->setChecked((Settings & slParagraph) == 0);
    BlurChkBx->setChecked((Settings & slBlur) != 0);
    const bool Dim = (Settings & SfDimBits) != 0;
    DimChkBx->setChecked(Dim);
    // The heaviest bit wins if several are set. With no dimming bit the list keeps its present
    // item, so ticking the box later starts from the preset of RunSpotlightDialog.
    if (Dim)
        DimBox2->setCurrentIndex((Settings & slDimHeavy) ? 3 : (Settings & slDimStrong) ? 2 : (Settings & slDimModerate) ? 1 : 0);
    DimBox2->setEnabled(Dim);
    CenterChkBx->setChecked((Settings & slCentre) != 0);
    HeightChkBx->setChecked(MinHeight > 0);
    HEdit->setEnabled(MinHeight > 0);
    // With no minimum height the edit keeps its number, which HeightChkBx takes up when the user
    // ticks it.
    if (MinHeight > 0 && HEdit->IsValid()) HEdit->SetValue(MinHeight);
    HideCaretChkBx->setChecked((Settings & SfHideCaret) != 0);
    FSetting = false;
    RenderPreview();
}

// Updates the part of Settings or MinHeight that belongs to the sender. The other controls are not
// read into the word, so bits without a control, such as SfUnchosen, survive.
void TSpotlightForm::ControlChange(QObject* Sender) {
    if (FSetting) return;
    if (Sender == LineRb && LineRb->isChecked()) Settings &= uint16_t(~slParagraph);
    if (Sender == ParagraphRb && ParagraphRb->isChecked()) Settings |= slParagraph;
    if (Sender == BlurChkBx) Settings = BlurChkBx->isChecked() ? (Settings | slBlur) : (Settings & ~slBlur);
    if (Sender == DimChkBx || Sender == DimBox2) {
        Settings &= uint16_t(~SfDimBits);
        // An empty selection gives index -1, which the clamp turns into 0, light. Going from light
        // to heavy first clears slDimLight above and then sets slDimHeavy here.
        if (DimChkBx->isChecked()) Settings |= SfDimOfItem[std::clamp(DimBox2->currentIndex(), 0, 3)];
        DimBox2->setEnabled(DimChkBx->isChecked());
    }
    if (Sender == CenterChkBx) Settings = CenterChkBx->isChecked() ? (Settings | slCentre) : (Settings & ~slCentre);
    if (Sender == HideCaretChkBx)
        Settings = HideCaretChkBx->isChecked() ? (Settings | SfHideCaret) : (Settings & ~SfHideCaret);
    if (Sender == HeightChkBx) {
        HEdit->setEnabled(HeightChkBx->isChecked());
        // A height of 0 stands for no minimum. Ticking the box while the edit holds no valid
        // number takes the default height.
        MinHeight = !HeightChkBx->isChecked() ? 0 : HEdit->IsValid() ? HEdit->Value : DefaultMinHeight();
    }
    // While the number being typed is not valid, MinHeight keeps its last value and ButtonClick
    // holds back the closing.
    if (Sender == HEdit && HEdit->IsValid() && HeightChkBx->isChecked()) MinHeight = HEdit->Value;
    RenderPreview();
}

void TSpotlightForm::showEvent(QShowEvent* Event) {
    TStdDlgForm::showEvent(Event);
    // A dialog can be shown more than once; the first-use message is queued at the first show
    // alone.
    if (FActivated) return;
    FActivated = true;
    // The message comes after the dialog is up, so that it shows over it.
    QTimer::singleShot(0, this, [this] { FormActivate(); });
}

void TSpotlightForm::FormActivate() {
    if (!(Settings & SfUnchosen)) return;
    // The bit goes before the message box opens, so a further call returns at the test above and
    // the message is not repeated.
    Settings &= uint16_t(~SfUnchosen);
    ShowInfoBox(SfFirstUseText);
}

void TSpotlightForm::ButtonClick(QObject* Sender) {
    // A checked minimum height needs a valid number of pixels.
    if (IsDlgButton(Sender, 0) && HeightChkBx->isChecked() && !HEdit->IsValid()) {
        // The base handler is skipped on this path, the focus goes to the faulty edit, and the
        // modal result is put back to mrNone.
        SetModalResult(mrNone);
        HEdit->setFocus();
        HEdit->ReportInvalid();
        return;
    }
    TStdDlgForm::ButtonClick(Sender);
}

void TSpotlightForm::BlinkCaret() {
    CaretShown = !CaretShown;
    // With the text cursor hidden the phase still flips, but the costly sample document is not
    // built for it.
    if (!(Settings & SfHideCaret)) RenderPreview();
}

// Builds a new document, types the sample text, paints it into a bitmap and puts that into the
// label. This happens on every edit and every blink, so nothing here may leave a trace in the
// global options.
void TSpotlightForm::RenderPreview() {
    ++PreviewRenders;
    const bool WasOpen = SpotlightSettingsOpen();
    // RunSpotlightDialog keeps this flag raised while the dialog is open. It is lowered while the
    // sample is laid out and painted, and TRestore puts it back.
    SetSpotlightSettingsOpen(false);
    const uint16_t SavedSettings = Options.View.Spotlight;
    const int32_t SavedHeight = Options.View.SpotlightH;
    const uint16_t SavedFlags = Options.View.Flags;
    // The destructor restores the options on every way out, also after an exception. The sample
    // document lives inside the try block, so it is destroyed while the lent options are still in
    // force.
    struct TRestore {
        bool WasOpen;
        uint16_t Settings, Flags;
        int32_t Height;
        ~TRestore() {
            Options.View.Spotlight = Settings;
            Options.View.SpotlightH = Height;
            Options.View.Flags = Flags;
            SetSpotlightSettingsOpen(WasOpen);
        }
    } Restore{WasOpen, SavedSettings, SavedFlags, SavedHeight};

    // Leaves 7 pixels on each side of the sample: 300 - 14 = 286 wide and 350 - 14 = 336 high,
    // drawn at (7, 7) below.
    const int W = SfPreviewWidth - 14, H = SfPreviewHeight - 14;
    QImage Picture(SfPreviewWidth, SfPreviewHeight, QImage::Format_RGB32);
    Picture.fill(palette().color(QPalette::Window));
    try {
        auto Doc = std::make_unique<TDoc>(true);
        TDoc& D = *Doc;
        D.InitNew();
        D.ViewMode = 2;
        if (TSection* Section = D.PageSectionOfPar(0)) {
            TPageParams& Page = Section->PageParams;
            // The page is made 286 * 15 = 4290 units wide, and with all margins at zero the text
            // may use its full width.
            Page.PageWidth = W * 15;
            Page.LeftMargin = Page.RightMargin = Page.TopMargin = Page.BottomMargin = 0;
        }
        TCharFormat Size = ClearCharFormat;
        Size[csSize] = 22;
        TDocRange All;
        RangeFromOffsets(0, 0, 0, D.ParLength(0), All);
        uint8_t FormatFlags = 0;
        D.PerformEdit(2, {nullptr, &All, &Size, &FormatFlags});
        const std::string Previous = "This is the previous paragraph. ";
        const std::string Next = "This is the next paragraph. ";
        // The carriage returns split this into five paragraphs: previous, empty, current, empty,
        // next. The vertical tabs break the current paragraph into three lines, so line and
        // paragraph mode look different in the sample.
        AnsiString Text = Previous + Previous + Previous + "\r\rThis is the current paragraph. \vThis is the current "
                          "paragraph line." + (CaretShown ? "|" : "") + " This is the current paragraph.\v" + Next +
                          "\r\r" + Next + Next + Next;
        int32_t TypeFlags = 0;
        D.PerformEdit(13, {&Text, &TypeFlags});
        // Paragraph 2 is the current one. Its first line takes 31 characters and a break, so the
        // second starts at offset 32 and the drawn "|" sits at 67. Offset 65 is thus inside the
        // second line and before the "|", and the blinking does not move it.
        D.MoveCaretTo(std::min(2, D.LastParOfStory(stMain)), 65, 0, 0);
        D.ClearSelection(0);
        SetUpPreviewView(D, TSize{W, H}, 0);
        D.SetSwitch(dsPreviewOnly, false);
        D.PaginateAll();
        D.ArrangePages();
        // Centring would move the small sample out of its picture: it is shown uncentred.
        Options.View.Spotlight = uint16_t(Settings & ~slCentre);
        Options.View.SpotlightH = MinHeight;
        Options.View.Flags &= uint16_t(~0x40);
        SetSpotlightOn(D, true);
        TServiceBitmap Bitmap(W, H);
        Bitmap.AllocateBits();
        Bitmap.DC.SetBkMode(TRANSPARENT);
        for (int Pass = 0; Pass < 2; ++Pass) {
            // Both passes start from the same origin, and the picture is copied from the bitmap
            // after the second.
            D.ScrollOrigin = TPoint{0, 0};
            D.Paint(&Bitmap.DC, nullptr);
            Bitmap.DC.Flush();
        }
        QPainter P(&Picture);
        P.drawImage(7, 7, BitmapImage(*Bitmap.DIB), 0, 0, W, H);
    } catch (const std::exception&) {
        // A sample that cannot be drawn leaves the picture empty.
    }
    {
        // Drawn outside the try block, so the grey frame appears even when the sample failed. A
        // QPainter rectangle covers one pixel more than its width and height, hence the - 1.
        QPainter P(&Picture);
        P.setPen(QColor(128, 128, 128));
        P.drawRect(0, 0, SfPreviewWidth - 1, SfPreviewHeight - 1);
    }
    PreviewImg->setPixmap(QPixmap::fromImage(Picture));
}

bool RunSpotlightDialog(uint16_t& Settings, int32_t& MinHeight) {
    const bool WasOpen = SpotlightSettingsOpen();
    SetSpotlightSettingsOpen(true);
    SfRelayoutAll();
    bool Ok = false;
    {
        TSpotlightForm Form(MainForm() ? MainForm()->Widget() : nullptr);
        // The presets first: their change handlers must not touch the copied settings.
        Form.HEdit->Min = 16;
        // On a screen reported as lower than 16 pixels the upper limit stays equal to the lower
        // one.
        Form.HEdit->Max = std::max(16, GetScreenInfo().Height);
        // Item 2, strong, is what ticking the dimming box gives when the settings hold no strength
        // yet.
        Form.DimBox2->setCurrentIndex(2);
        Form.HEdit->SetValue(TSpotlightForm::DefaultMinHeight());
        Form.Settings = Settings;
        // Heights from 1 to 15 lie below the edit's minimum and are treated as no minimum: 12
        // becomes 0, while 16 stays.
        Form.MinHeight = MinHeight > 0 && MinHeight < 16 ? 0 : MinHeight;
        Form.ShowSettings();
        // Qt's flash time covers a full cycle of shown and hidden, so a phase is half of it: 1000
        // gives 500 ms. When blinking is off in the system the value is not positive, and 500 ms
        // is used.
        const int Blink = QApplication::styleHints()->cursorFlashTime() / 2;
        Form.BlinkTimer->start(Blink > 0 ? Blink : 500);
        Ok = Form.ShowModal() == mrOk;
        Form.BlinkTimer->stop();
        if (Ok) {
            Settings = Form.Settings;
            MinHeight = Form.MinHeight;
        }
    }
    // Runs after Cancel too, so the first-use message does not come back. The form is already
    // destroyed here, before the flag is restored and the documents are laid out again.
    Settings &= uint16_t(~SfUnchosen);
    Options.View.Spotlight &= uint16_t(~SfUnchosen);
    SetSpotlightSettingsOpen(WasOpen);
    SfRelayoutAll();
    return Ok;
}

} // namespace qv
