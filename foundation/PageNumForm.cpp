/*
 * Builds the dialog that chooses a page number's place and shows it in a small picture. The
 * constructor fills the controls from a placement record; after that the controls hold the state,
 * Choice reads it back, and UpdatePreview redraws from Choice when one of them changes. The
 * drawing goes through a replaceable painter shared by all forms of this class. The caller's
 * record is written only on OK.
 */
#include "foundation/PageNumForm.h"
#include "foundation/Units.h"

#include "foundation/CommonDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>

namespace qv {

namespace {

QRect PageNumRect(int X, int Y, int W, int H) { return QRect(ScaleToUIFont(X), ScaleToUIFont(Y), ScaleToUIFont(W), ScaleToUIFont(H)); }

// A plain page (or two facing pages) with the number's mark where it goes.
void DrawPlainPageNumberPreview(QPainter& Painter, const QRect& Area, const TPageNumberPlacement& Placement) {
    // Alignment follows the order of the combo box: 0 left, 1 center, 2 right, 3 inside, 4
    // outside. The last two need a spread to have a meaning.
    bool Facing = Placement.Alignment >= 3;
    int PageHeight = Area.height() - 4;
    int PageWidth = PageHeight * 17 / 22;
    int Pages = Facing ? 2 : 1;
    int Left = Area.left() + (Area.width() - Pages * PageWidth) / 2;
    for (int Page = 0; Page < Pages; ++Page) {
        QRect Sheet(Left + Page * PageWidth, Area.top() + 2, PageWidth, PageHeight);
        Painter.fillRect(Sheet, Qt::white);
        Painter.setPen(Qt::black);
        // drawRect paints its right and bottom edges one pixel outside the rectangle, so it is
        // shrunk to keep the outline on the sheet.
        Painter.drawRect(Sheet.adjusted(0, 0, -1, -1));
        // Text lines between the margins.
        Painter.setPen(QColor(190, 190, 190));
        for (int Y = Sheet.top() + PageHeight / 6; Y < Sheet.bottom() - PageHeight / 6; Y += 4)
            Painter.drawLine(Sheet.left() + 6, Y, Sheet.right() - 6, Y);
        // Left, centre, right; inside and outside depend on the side of the spread.
        int Align = Placement.Alignment;
        // Page 0 is the left sheet, whose inner edge is its right one. Inside turns into 2 or 0,
        // which the test for 4 cannot match again.
        if (Align == 3) Align = Page == 0 ? 2 : 0;
        if (Align == 4) Align = Page == 0 ? 0 : 2;
        // On the right, the 5-pixel mark covers right - 10 to right - 6 and so ends where the text
        // lines end.
        int MarkX = Align == 0 ? Sheet.left() + 6 : Align == 1 ? Sheet.center().x() - 2 : Sheet.right() - 10;
        int MarkY = Placement.Position == 0 ? Sheet.top() + 4 : Sheet.bottom() - 8;
        Painter.fillRect(QRect(MarkX, MarkY, 5, 5), Qt::black);
    }
}

} // namespace

// Returns a reference to one static function object, so assigning to it changes later redraws in
// all forms.
TPageNumForm::TPreviewPainter& TPageNumForm::PreviewPainter() {
    static TPreviewPainter Painter = DrawPlainPageNumberPreview;
    return Painter;
}

TPageNumForm::TPageNumForm(const TPageNumberPlacement& Placement, QWidget* Owner) : TStdDlgForm(Owner, 385, 158) {
    setWindowTitle(QStringLiteral("Insert Page Numbers"));
    SetHelpTopic(21000);
    auto* PosLbl = new QLabel(QStringLiteral("&Position:"), this);
    PosLbl->setGeometry(PageNumRect(10, 8, 200, 15));
    PosCmbBx = new QComboBox(this);
    PosCmbBx->setGeometry(PageNumRect(10, 24, 200, 22));
    PosCmbBx->addItems({QStringLiteral("Top of page (Header)"), QStringLiteral("Bottom of page (Footer)")});
    PosLbl->setBuddy(PosCmbBx);
    auto* AlignLbl = new QLabel(QStringLiteral("A&lignment:"), this);
    AlignLbl->setGeometry(PageNumRect(10, 52, 200, 15));
    AlignCmbBx = new QComboBox(this);
    AlignCmbBx->setGeometry(PageNumRect(10, 68, 200, 22));
    AlignCmbBx->addItems({"Left", "Center", "Right", "Inside", "Outside"});
    AlignLbl->setBuddy(AlignCmbBx);
    FirstPageChkBx = new QCheckBox(QStringLiteral("&Show number on first page"), this);
    FirstPageChkBx->setGeometry(PageNumRect(10, 98, 200, 17));
    FormatBtn = new QPushButton(QStringLiteral("&Format..."), this);
    FormatBtn->setGeometry(PageNumRect(10, 128, 90, 22));
    // Otherwise Qt would let Enter press Format while it has the focus.
    FormatBtn->setAutoDefault(false);
    PreviewGrpBx = new QGroupBox(QStringLiteral("Preview"), this);
    PreviewGrpBx->setGeometry(PageNumRect(222, 4, 155, 116));
    PreviewImg = new QLabel(PreviewGrpBx);
    PreviewImg->setGeometry(ScaleToUIFont(8), ScaleToUIFont(18), PreviewGrpBx->width() - ScaleToUIFont(16), PreviewGrpBx->height() - ScaleToUIFont(26));

    // A nonzero position counts as bottom, and an alignment above 4 is shown as Outside.
    PosCmbBx->setCurrentIndex(Placement.Position ? 1 : 0);
    AlignCmbBx->setCurrentIndex(std::min<int>(Placement.Alignment, 4));
    FirstPageChkBx->setChecked(Placement.ShowOnFirstPage != 0);

    // Connected after the fields are filled, so setting them causes no redraws; the explicit call
    // below draws the first picture.
    QObject::connect(PosCmbBx, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] { UpdatePreview(); });
    QObject::connect(AlignCmbBx, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] { UpdatePreview(); });
    QObject::connect(FirstPageChkBx, &QCheckBox::toggled, this, [this] { UpdatePreview(); });
    QObject::connect(FormatBtn, &QPushButton::clicked, this, [this] { FormatBtnClick(); });
    UpdatePreview();
    CenterWindowOnWorkArea(this);
}

TPageNumberPlacement TPageNumForm::Choice() const {
    TPageNumberPlacement Result;
    Result.Position = uint8_t(PosCmbBx->currentIndex() == 1 ? 1 : 0);
    // currentIndex is -1 when nothing is selected, which must not become 255 in the byte.
    Result.Alignment = uint8_t(std::max(0, AlignCmbBx->currentIndex()));
    Result.ShowOnFirstPage = FirstPageChkBx->isChecked() ? 1 : 0;
    return Result;
}

void TPageNumForm::UpdatePreview() {
    // At least one pixel each way, since a painter cannot work on a null pixmap.
    QPixmap Picture(std::max(1, PreviewImg->width()), std::max(1, PreviewImg->height()));
    Picture.fill(palette().color(QPalette::Button));
    QPainter Painter(&Picture);
    // The page sits 10 pixels higher than the image's own rectangle.
    QRect Area = Picture.rect().adjusted(0, -10, 0, 0);
    if (PreviewPainter()) PreviewPainter()(Painter, Area.intersected(Picture.rect()), Choice());
    Painter.end();
    PreviewImg->setPixmap(Picture);
}

void TPageNumForm::FormatBtnClick() {
    // An unset service makes the button do nothing. The other button is relabeled only after the
    // command returns true.
    auto& Run = SharedDialogServices().RunDocumentCommand;
    // The page number format dialog changes the document at once: Cancel cannot undo it.
    if (Run && Run(15700)) Buttons->Buttons[1]->setText(QStringLiteral("Close"));
}

bool ShowPageNumberDialog(TPageNumberPlacement& Placement) {
    TPageNumForm Form(Placement);
    if (Form.ShowModal() != mrOk) return false;
    Placement = Form.Choice();
    return true;
}

} // namespace qv
