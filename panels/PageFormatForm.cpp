/*
 * Runs the page settings dialog and applies its outcome to sections of a document. The form edits
 * a private copy of the page parameters: a control's change goes through ControlChange into that
 * copy, and RefreshControls then writes the copy back to the controls and repaints the preview. A
 * flag set during that write-back keeps the controls' own signals from being taken as user edits.
 * The caller's parameters and scope are replaced only after the dialog is accepted, and the
 * document is edited after that. The last tab and the copied settings are static, so they carry
 * over from one dialog to the next.
 */
#include "panels/PageFormatForm.h"

#include "commands/FormatCommandServices.h"
#include "document/Doc.h"
#include "foundation/MsgBox.h"
#include "foundation/NumEditControlsW.h"
#include "foundation/ServiceBitmap.h"
#include "foundation/Units.h"
#include "panels/FontFormatForm.h"
#include "panels/NoteForms.h"
#include "panels/PageSetupLogic.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QRadioButton>
#include <QTabWidget>

#include <algorithm>

namespace qv {

int TPageFormatForm::RememberedPage = 0;
// A PageWidth of 0 means nothing has been copied yet; both the Paste button's state and PasteClick
// test for it.
TPageParams TPageFormatForm::CopiedParams{};

// ---- The picture box ---------------------------------------------------------

TPagePreviewBox::TPagePreviewBox(QWidget* Parent) : QWidget(Parent) {}

// Draws into a bitmap of at least 1 x 1 pixel, first filled with the button colour so that the box
// blends with the dialog even when no Paint callback is set.
QImage TPagePreviewBox::Render() {
    const int W = std::max(1, width()), H = std::max(1, height());
    TServiceBitmap Bitmap(W, H);
    Bitmap.AllocateBits();
    const QColor Face = palette().color(QPalette::Button);
    Bitmap.FillArea(0, 0, W, H, RGB(Face.red(), Face.green(), Face.blue()));
    if (Paint) Paint(Bitmap, TRect{0, 0, W, H});
    // This QImage constructor only wraps the bitmap's memory, at 4 bytes per pixel and W * 4 per
    // row. The copy gives the result its own pixels before Bitmap goes out of scope.
    return QImage(reinterpret_cast<const uchar*>(Bitmap.Bits()), W, H, W * 4, QImage::Format_RGB32).copy();
}

void TPagePreviewBox::paintEvent(QPaintEvent*) {
    QPainter P(this);
    P.drawImage(0, 0, Render());
}

namespace {

// Callers pass unscaled layout units; scaling happens here and nowhere else, so a value that was
// already scaled would be enlarged twice.
void PfPlace(QWidget* W, int X, int Y, int Width, int Height) {
    W->setGeometry(ScaleToUIFont(X), ScaleToUIFont(Y), ScaleToUIFont(Width), ScaleToUIFont(Height));
}

QLabel* PfCaption(QWidget* Parent, const char* Text, int X, int Y, int W, QWidget* Buddy) {
    auto* Label = new QLabel(QString::fromUtf8(Text), Parent);
    PfPlace(Label, X, Y, W, 16);
    // The buddy makes the caption's & shortcut move the focus to the box it names.
    if (Buddy) Label->setBuddy(Buddy);
    return Label;
}

// The box counts in hundredths of the current measurement unit, so its limits are converted from
// twips. The upper limit of 31680 twips is 22 inches (31680 / 1440), the same one the constructor
// clamps to.
TUpDownEdit* PfLength(QWidget* Parent, int32_t MinTwips) {
    auto* Edit = new TUpDownEdit(Parent);
    Edit->SetSepDigits(2);
    Edit->SetTailString(MeasureUnitSuffix());
    Edit->Min = TwipsToHundredthsUnit(MinTwips);
    Edit->Max = TwipsToHundredthsUnit(31680);
    return Edit;
}

// The orientation picture: a bold "A" framed in grey, 26 x 32 pixels upright
// or 32 x 26 lying, scaled to the interface font.
QPixmap PfOrientationPicture(bool Landscape) {
    const int W = ScaleToUIFont(Landscape ? 32 : 26), H = ScaleToUIFont(Landscape ? 26 : 32);
    QPixmap Pix(W, H);
    Pix.fill(Qt::white);
    QPainter P(&Pix);
    P.setPen(QColor(0x80, 0x80, 0x80));
    // With a one-pixel pen drawRect covers one pixel more than the given size, so W - 1 and H - 1
    // keep the right and bottom edges inside the picture.
    P.drawRect(0, 0, W - 1, H - 1);
    QFont F(QStringLiteral("Times New Roman"));
    F.setBold(true);
    F.setPointSize(16);
    P.setFont(F);
    P.setPen(Qt::black);
    P.drawText(QRect(0, 0, W, H), Qt::AlignCenter, QStringLiteral("A"));
    return Pix;
}

} // namespace

// Builds the controls, fills the scope list, connects the signals, and lets RefreshControls show
// the values last. Params is copied into FParams, so nothing reaches the caller while the dialog
// is open.
TPageFormatForm::TPageFormatForm(TDoc& Doc, const TPageParams& Params, QWidget* Owner)
    : TStdDlgForm(Owner, 440, 330), FDoc(Doc), FParams(Params) {
    setWindowTitle(QStringLiteral("Page Settings"));
    SetHelpTopic(4000);
    FUpdating = true;
    // Values a file brought are kept inside what the boxes can show.
    auto Clamp = [](int32_t& V, int32_t Lo) { V = std::clamp<int32_t>(V, Lo, 31680); };
    // Margins and distances may go down to 0, but the page sides start at 1440 twips, the minimum
    // given to WEdt and HEdt. A stored width of 0 thus becomes 1440, and a margin of -200 becomes
    // 0.
    for (int32_t* V : {&FParams.LeftMargin, &FParams.RightMargin, &FParams.TopMargin, &FParams.BottomMargin,
                       &FParams.HeaderDistance, &FParams.FooterDistance})
        Clamp(*V, 0);
    Clamp(FParams.PageWidth, 1440);
    Clamp(FParams.PageHeight, 1440);

    Pages = new QTabWidget(this);
    PfPlace(Pages, 8, 8, 276, 250);
    auto* Margins = new QWidget;
    auto* Format = new QWidget;
    auto* Layout = new QWidget;
    Pages->addTab(Margins, QStringLiteral("Margins"));
    Pages->addTab(Format, QStringLiteral("Page Format"));
    Pages->addTab(Layout, QStringLiteral("Layout"));

    TMEdt = PfLength(Margins, 0);
    PfPlace(TMEdt, 90, 12, 90, 21);
    PfCaption(Margins, "&Top:", 10, 15, 78, TMEdt);
    BMEdt = PfLength(Margins, 0);
    PfPlace(BMEdt, 90, 40, 90, 21);
    PfCaption(Margins, "&Bottom:", 10, 43, 78, BMEdt);
    LMEdt = PfLength(Margins, 0);
    PfPlace(LMEdt, 90, 68, 90, 21);
    LMLbl = PfCaption(Margins, "&Left:", 10, 71, 78, LMEdt);
    RMEdt = PfLength(Margins, 0);
    PfPlace(RMEdt, 90, 96, 90, 21);
    RMLbl = PfCaption(Margins, "&Right:", 10, 99, 78, RMEdt);
    MirrorBx = new QCheckBox(QStringLiteral("&Mirror margins"), Margins);
    PfPlace(MirrorBx, 10, 126, 240, 19);
    auto* Edge = new QGroupBox(QStringLiteral("From edge"), Margins);
    PfPlace(Edge, 6, 152, 256, 66);
    HMEdt = PfLength(Edge, 0);
    PfPlace(HMEdt, 84, 14, 90, 21);
    PfCaption(Edge, "&Header:", 6, 17, 76, HMEdt);
    FMEdt = PfLength(Edge, 0);
    PfPlace(FMEdt, 84, 40, 90, 21);
    PfCaption(Edge, "&Footer:", 6, 43, 76, FMEdt);

    SizeBx = new QComboBox(Format);
    PfPlace(SizeBx, 10, 28, 250, 22);
    PfCaption(Format, "Paper &format:", 10, 10, 200, SizeBx);
    // Items are added in row order because the item index is itself the paper row: ControlChange
    // hands it to PageSetPaperRow, and RefreshControls selects by it.
    for (int Row = 0; Row < CustomPaperSize; ++Row) SizeBx->addItem(QString::fromStdString(PaperSizeDisplayName(Row, false)));
    WEdt = PfLength(Format, 1440);
    PfPlace(WEdt, 90, 62, 90, 21);
    PfCaption(Format, "&Width:", 10, 65, 78, WEdt);
    HEdt = PfLength(Format, 1440);
    PfPlace(HEdt, 90, 90, 90, 21);
    PfCaption(Format, "&Height:", 10, 93, 78, HEdt);
    auto* Orientation = new QGroupBox(QStringLiteral("Orientation"), Format);
    PfPlace(Orientation, 6, 122, 256, 92);
    PortBtn = new QRadioButton(QStringLiteral("&Portrait"), Orientation);
    PfPlace(PortBtn, 60, 22, 120, 19);
    LandBtn = new QRadioButton(QStringLiteral("&Landscape"), Orientation);
    PfPlace(LandBtn, 60, 54, 120, 19);
    PImg = new QLabel(Orientation);
    PImg->setAlignment(Qt::AlignCenter);
    PImg->setPixmap(PfOrientationPicture(false));
    // Both pictures get the same place; RefreshControls shows the one that matches the
    // orientation.
    PfPlace(PImg, 10, 24, 40, 40);
    LImg = new QLabel(Orientation);
    LImg->setAlignment(Qt::AlignCenter);
    LImg->setPixmap(PfOrientationPicture(true));
    PfPlace(LImg, 10, 24, 40, 40);

    auto* HF = new QGroupBox(QStringLiteral("Headers and footers"), Layout);
    PfPlace(HF, 6, 8, 256, 66);
    OEBx = new QCheckBox(QStringLiteral("Different &odd and even"), HF);
    PfPlace(OEBx, 10, 18, 236, 19);
    FPBx = new QCheckBox(QStringLiteral("Different &first page"), HF);
    PfPlace(FPBx, 10, 40, 236, 19);
    SEBx = new QCheckBox(QStringLiteral("&Suppress endnotes"), Layout);
    PfPlace(SEBx, 12, 86, 240, 19);
    LineNumBtn = new QPushButton(QStringLiteral("Line &Numbers..."), Layout);
    PfPlace(LineNumBtn, 12, 116, 120, 23);

    auto* PreviewGroup = new QGroupBox(QStringLiteral("Preview"), this);
    PfPlace(PreviewGroup, 292, 8, 140, 200);
    PreviewImg = new TPagePreviewBox(PreviewGroup);
    PfPlace(PreviewImg, 6, 18, 128, 176);
    // The callback reads FParams and the scope at paint time, so a plain update() is enough to
    // show a change. ApplyTo() uses ApplyBx, which is created below, so the preview must not be
    // rendered before then.
    PreviewImg->Paint = [this](TServiceBitmap& Bitmap, const TRect& Rect) {
        const QColor Face = PreviewImg->palette().color(QPalette::Button);
        PaintPageSetupPreview(Bitmap, Rect, FParams, ppfFrame, ApplyTo(), nullptr, nullptr,
                              RGB(Face.red(), Face.green(), Face.blue()));
    };
    ApplyBx = new QComboBox(this);
    PfPlace(ApplyBx, 292, 234, 140, 22);
    PfCaption(this, "&Apply to:", 292, 216, 140, ApplyBx);

    DefBtn = new QPushButton(QStringLiteral("&Default..."), this);
    PfPlace(DefBtn, 8, 300, 70, 22);
    // Without an installed ChangeTemplate service there is nothing to store defaults with, so the
    // button stays disabled.
    DefBtn->setEnabled(bool(FormatDialogServices().ChangeTemplate));
    CopyBtn = new QPushButton(QStringLiteral("&Copy"), this);
    PfPlace(CopyBtn, 82, 300, 54, 22);
    PasteBtn = new QPushButton(QStringLiteral("&Paste"), this);
    PfPlace(PasteBtn, 140, 300, 54, 22);

    // The scope list: from the Sections pane only the one section it runs for.
    uint8_t Proposed = 255;
    if (SectionPaneDialogActive()) {
        FCodes = {atThisSection};
        Proposed = atThisSection;
        ApplyBx->setEnabled(false);
    } else {
        FDoc.FillApplyToList(ssPageSetup, FCodes, Proposed);
        // A proposal of the selected text is replaced by the whole document; the list itself is
        // left as filled, so the user can still pick any scope in it.
        if (Proposed == atSelectedText) Proposed = atWholeDocument;
    }
    // The scope code travels as item data, because the list's contents vary and an index says
    // nothing about the scope.
    for (uint8_t Code : FCodes) ApplyBx->addItem(QString::fromLatin1(ApplyToText(Code)), int(Code));
    const int ProposedIndex = ApplyBx->findData(int(Proposed));
    // findData gives -1 when the proposed code is not in the list; the first entry is then chosen.
    ApplyBx->setCurrentIndex(ProposedIndex >= 0 ? ProposedIndex : 0);

    for (TUpDownEdit* Edit : {TMEdt, BMEdt, LMEdt, RMEdt, HMEdt, FMEdt, WEdt, HEdt})
        Edit->OnValChange = [this](TValEdit* Sender) { ControlChange(Sender); };
    for (QCheckBox* Box : {MirrorBx, OEBx, FPBx, SEBx})
        connect(Box, &QCheckBox::toggled, this, [this, Box] { ControlChange(Box); });
    // activated fires only for a user's choice, unlike currentIndexChanged, so selecting a row
    // from code does not come back as an edit.
    connect(SizeBx, QOverload<int>::of(&QComboBox::activated), this, [this] { ControlChange(SizeBx); });
    // Switching orientation toggles both radio buttons; the On test lets only the newly checked
    // one through, so one switch makes one change.
    connect(PortBtn, &QRadioButton::toggled, this, [this](bool On) { if (On) ControlChange(PortBtn); });
    connect(LandBtn, &QRadioButton::toggled, this, [this](bool On) { if (On) ControlChange(LandBtn); });
    // The scope is not part of FParams; only the preview depends on it, so a repaint suffices.
    connect(ApplyBx, QOverload<int>::of(&QComboBox::activated), this, [this] { PreviewImg->update(); });
    connect(LineNumBtn, &QPushButton::clicked, this, [this] { LineNumClick(); });
    connect(DefBtn, &QPushButton::clicked, this, [this] { DefClick(); });
    connect(CopyBtn, &QPushButton::clicked, this, [this] { CopyClick(); });
    connect(PasteBtn, &QPushButton::clicked, this, [this] { PasteClick(); });

    // Clamped so that the remembered index always names an existing tab.
    Pages->setCurrentIndex(std::clamp(RememberedPage, 0, Pages->count() - 1));
    FUpdating = false;
    RefreshControls();
}

// Falls back to the whole document when the list has no current item.
uint8_t TPageFormatForm::ApplyTo() const {
    const QVariant V = ApplyBx->currentData();
    return V.isValid() ? uint8_t(V.toInt()) : uint8_t(atWholeDocument);
}

// Moves the sender's value into FParams, then refreshes everything that depends on it. Calls made
// while RefreshControls is writing to the controls return at once.
void TPageFormatForm::ControlChange(QObject* Sender) {
    if (FUpdating) return;
    // Returns true whenever the sender is this box, even if its text is rejected, which ends the
    // search. Empty, undefined or invalid text leaves the field at its last good value, so
    // half-typed numbers never reach FParams.
    auto Length = [&](TUpDownEdit* Edit, int32_t& Field) {
        if (Sender != Edit) return false;
        if (!Edit->Undefined && !Edit->text().trimmed().isEmpty() && Edit->IsValid()) Field = Edit->GetTwips();
        return true;
    };
    // The empty branch is intended: the matching Length call has already stored the value as a
    // side effect of the condition.
    if (Length(TMEdt, FParams.TopMargin) || Length(BMEdt, FParams.BottomMargin) || Length(LMEdt, FParams.LeftMargin) ||
        Length(RMEdt, FParams.RightMargin) || Length(HMEdt, FParams.HeaderDistance) ||
        Length(FMEdt, FParams.FooterDistance) || Length(WEdt, FParams.PageWidth) || Length(HEdt, FParams.PageHeight)) {
    } else if (Sender == MirrorBx) {
        FParams.MirrorMargins = MirrorBx->isChecked() ? 1 : 0;
    } else if (Sender == OEBx) {
        FParams.FacingPages = OEBx->isChecked() ? 1 : 0;
    } else if (Sender == FPBx) {
        FParams.TitlePage = FPBx->isChecked() ? 1 : 0;
    } else if (Sender == SEBx) {
        FParams.NoEndnotesHere = SEBx->isChecked() ? 1 : 0;
    } else if (Sender == SizeBx) {
        PageSetPaperRow(FParams, SizeBx->currentIndex());
    } else if (Sender == PortBtn || Sender == LandBtn) {
        PageSetLandscape(FParams, Sender == LandBtn);
    }
    // TextWidth is derived and must follow each change of width or side margins: a page of 12240
    // twips with margins of 1440 on both sides leaves 9360.
    FParams.TextWidth = FParams.PageWidth - FParams.LeftMargin - FParams.RightMargin;
    RefreshControls(Sender);
}

// Writes FParams to all controls under the FUpdating guard. Typing is the control the change came
// from; if it is a length box its text is left alone, so that the user's typing and caret are not
// disturbed.
void TPageFormatForm::RefreshControls(QObject* Typing) {
    FUpdating = true;
    auto Show = [&](TUpDownEdit* Edit, int32_t Twips) {
        if (Edit != Typing) Edit->SetTwips(Twips);
    };
    Show(TMEdt, FParams.TopMargin);
    Show(BMEdt, FParams.BottomMargin);
    Show(LMEdt, FParams.LeftMargin);
    Show(RMEdt, FParams.RightMargin);
    Show(HMEdt, FParams.HeaderDistance);
    Show(FMEdt, FParams.FooterDistance);
    Show(WEdt, FParams.PageWidth);
    Show(HEdt, FParams.PageHeight);
    const bool Mirror = FParams.MirrorMargins != 0;
    // With mirrored margins the same two fields are labelled as inside and outside; the stored
    // values do not change.
    LMLbl->setText(Mirror ? QStringLiteral("I&nside:") : QStringLiteral("&Left:"));
    RMLbl->setText(Mirror ? QStringLiteral("&Outside:") : QStringLiteral("&Right:"));
    // "custom" is the 36th item only while the size matches no row.
    const int Row = FindPaperSize(FParams.PageWidth, FParams.PageHeight);
    const bool Landscape = FParams.Orientation == 1;
    // The display names depend on the orientation, so the rows are renamed in place, which keeps
    // their indexes.
    for (int R = 0; R < CustomPaperSize; ++R)
        SizeBx->setItemText(R, QString::fromStdString(PaperSizeDisplayName(R, Landscape)));
    // The extra item has to be added or removed before setCurrentIndex, since for an unlisted size
    // Row equals CustomPaperSize and that index must exist.
    if (Row == CustomPaperSize && SizeBx->count() == CustomPaperSize) SizeBx->addItem(QStringLiteral("custom"));
    if (Row != CustomPaperSize && SizeBx->count() > CustomPaperSize) SizeBx->removeItem(CustomPaperSize);
    SizeBx->setCurrentIndex(Row);
    // These setChecked calls can emit toggled; FUpdating makes ControlChange ignore it.
    PortBtn->setChecked(!Landscape);
    LandBtn->setChecked(Landscape);
    PImg->setVisible(!Landscape);
    LImg->setVisible(Landscape);
    MirrorBx->setChecked(Mirror);
    OEBx->setChecked(FParams.FacingPages != 0);
    FPBx->setChecked(FParams.TitlePage != 0);
    SEBx->setChecked(FParams.NoEndnotesHere != 0);
    PasteBtn->setEnabled(CopiedParams.PageWidth != 0);
    PreviewImg->update();
    FUpdating = false;
}

// Copies the whole parameter set, including settings without a control here, such as line
// numbering. Nothing is copied if an edit fails validation.
void TPageFormatForm::CopyClick() {
    if (!ValidateEdits()) return;
    CopiedParams = FParams;
    // Enables Paste, whose state is set in RefreshControls.
    RefreshControls();
}

// Replaces all of the dialog's settings with the copied ones; the chosen scope stays, and the
// document is untouched until the dialog is accepted.
void TPageFormatForm::PasteClick() {
    if (CopiedParams.PageWidth == 0) return;
    FParams = CopiedParams;
    RefreshControls();
}

void TPageFormatForm::DefClick() {
    if (!FormatDialogServices().ChangeTemplate || !ValidateEdits()) return;
    // The lambda captures its own copy of the settings, so it does not depend on the form or on
    // later edits in it.
    const TPageParams Apply = FParams;
    FormatDialogServices().ChangeTemplate(
        "Do you want the current page settings to become the default page settings?", [Apply](TDoc& Template) {
            TSectionSettingsRequest Request;
            Request.PageParams = Apply;
            // The settings go to every section of the template through the same request that
            // ApplyPageSettings uses for a document.
            Template.FormatSections(atWholeDocument, nullptr, Request, ssPageSetup);
        });
}

// The line numbering dialog works on values extracted from FParams, and they are written back only
// on OK. They reach the document with the rest of the page settings, so cancelling this form drops
// them too.
void TPageFormatForm::LineNumClick() {
    TLineNumbering Numbering = LineNumberingOf(FParams);
    if (RunLineNumbersDialog(Numbering)) SetLineNumbering(FParams, Numbering);
    RefreshControls();
}

// The accepting button must pass validation and the printer margin check before the base class
// handles it; setting mrNone and returning keeps the dialog open. Other buttons go straight to the
// base class.
void TPageFormatForm::ButtonClick(QObject* Sender) {
    if (IsDlgButton(Sender, 0)) {
        if (!ValidateEdits()) {
            SetModalResult(mrNone);
            return;
        }
        const bool HeadersOrFooters = DocHasHeadersOrFooters(FDoc);
        TRect Min;
        // The minimum margins are asked for with the current paper size and orientation.
        if (PageSetupServices().PrinterMinMargins)
            Min = PageSetupServices().PrinterMinMargins(FParams.PageWidth, FParams.PageHeight, FParams.Orientation == 1);
        if (PageMarginsOutside(FParams, Min, HeadersOrFooters)) {
            // Brings up the margins tab first, so the values in question are visible behind the
            // message.
            Pages->setCurrentIndex(tpMargins);
            const int Answer = ShowOptionalMessageBox(
                "One or more margins are set outside the printable area of the default printer.\r\r"
                "If you click \"Yes\", Quenvale will set minimal values for these margins, and return you to the "
                "\"Page Settings\" dialog.\r\r"
                "If you click \"No\", the current margin values will be kept, and the \"Page Settings\" dialog will be "
                "closed.\r\r"
                "If you click \"Cancel\", no change will be made to the current margin values and you will be returned "
                "to the \"Page Settings\" dialog.",
                mkConfirmation, 23);
            // Only No goes on to close the dialog with the margins as they are. Yes raises them to
            // the minimum and, like Cancel, returns to the dialog, so the user sees the new values
            // and has to confirm again.
            if (Answer != mrNo) {
                if (Answer == mrYes) {
                    PageRaiseMargins(FParams, Min, HeadersOrFooters);
                    // Raising a side margin narrows the text, so the derived width is computed
                    // again.
                    FParams.TextWidth = FParams.PageWidth - FParams.LeftMargin - FParams.RightMargin;
                    RefreshControls();
                }
                SetModalResult(mrNone);
                return;
            }
        }
        // Reached only when the settings are accepted, so cancelling does not change the
        // remembered tab. After a No answer it is the margins tab, because the warning switched to
        // it.
        RememberedPage = Pages->currentIndex();
    }
    TStdDlgForm::ButtonClick(Sender);
}

// Params supplies the starting values; Params and ApplyTo are both left untouched unless the form
// ends with mrOk.
bool RunPageSettingsDialog(TDoc& Doc, TPageParams& Params, uint8_t& ApplyTo) {
    TPageFormatForm Form(Doc, Params);
    if (Form.ShowModal() != mrOk) return false;
    Params = Form.Params();
    ApplyTo = Form.ApplyTo();
    return true;
}

// Applies the settings to the sections that Scope selects, without showing a dialog, and passes on
// the result of FormatSections.
bool ApplyPageSettings(TDoc& Doc, const TPageParams& Params, uint8_t Scope) {
    TSectionSettingsRequest Request;
    Request.PageParams = Params;
    return Doc.FormatSections(Scope, nullptr, Request, ssPageSetup);
}

// Starts from the page parameters at the caret. The initial Scope is only a placeholder that the
// dialog overwrites on OK. The return value tells whether the dialog was accepted, not what the
// edit returned.
bool RunPageFormatDialog(TDoc& Doc) {
    TPageParams Params{};
    Doc.GetCaretPageParams(Params);
    uint8_t Scope = atWholeDocument;
    if (!RunPageSettingsDialog(Doc, Params, Scope)) return false;
    ApplyPageSettings(Doc, Params, Scope);
    return true;
}

} // namespace qv
