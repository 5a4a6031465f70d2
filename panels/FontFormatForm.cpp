/*
 * Runs a modal dialog that edits one character format on two tabs and shows the outcome in a live
 * preview. The working copy FFormat is the single source of truth: a user change enters
 * ControlChange, which writes the matching slot and calls RefreshControls, which rewrites the
 * other controls from the format and marks the preview stale. FUpdating keeps those programmatic
 * updates from coming back as user changes. The typed font name lives apart in FFontName and
 * becomes a font index in ValidateDialog, so validation has to precede use of the result.
 * RunFontFormatDialog hands the format back when the dialog is accepted.
 */
#include "panels/FontFormatForm.h"

#include "commands/CheckedState.h"
#include "commands/ColorPalForm.h"
#include "document/Doc.h"
#include "document/FormattingEdits.h"
#include "document/Services.h"
#include "foundation/Colors.h"
#include "foundation/FontManager.h"
#include "foundation/NumEditControlsW.h"
#include "foundation/Options.h"
#include "foundation/ServiceBitmap.h"
#include "foundation/Units.h"
#include "layout/DocPreview.h"
#include "platform/Locale.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLocale>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QStyleOptionComboBox>
#include <QStyledItemDelegate>
#include <QTabWidget>

#include <algorithm>
#include <cmath>

namespace qv {

// Built on first use and returned by reference, so the program sets its hooks on this one object.
// The form looks at ChangeTemplate while it is being constructed to enable "Default...", so the
// hook has to be set before a form is made.
TFormatDialogServices& FormatDialogServices() {
    static TFormatDialogServices Services;
    return Services;
}

// When not empty, this text takes precedence over the selection and the font name as the preview
// sample.
std::u16string FontPreviewText;
// The tab that was open when a dialog was last accepted. It is shared by all forms, and the
// constructor clamps it before use.
int TFontFormatForm::RememberedPage = 0;

namespace {

// The dynamic property that ties a control to its slot in the character format. Two controls may
// carry the same slot, such as an edit and its list.
const char* const SlotProperty = "qvSlot";

// Gives -1 for a null object or a control that has no slot, so a caller that may meet such a
// control must test the range before indexing a format, as ClearSlotOf does.
int SlotOf(const QObject* Control) {
    const QVariant V = Control ? Control->property(SlotProperty) : QVariant();
    return V.isValid() ? V.toInt() : -1;
}

QString FromAnsi(const std::string& Text) { return QString::fromStdU16String(Cp1252ToWide(Text)); }

// The underline list draws each style's sample as the document draws it.
class TUnderlineStyleDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Kind 0 is written as text; the other kinds are drawn by the document's underline code into a
    // bitmap of the item's size, which is then copied to the painter. The closed combo box calls
    // this too, with an option it fills by hand.
    void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
        const bool Selected = Option.state & QStyle::State_Selected;
        const QColor Back = Selected ? Option.palette.highlight().color() : Option.palette.base().color();
        const QColor Ink = Selected ? Option.palette.highlightedText().color() : Option.palette.text().color();
        const QRect R = Option.rect;
        // An item squeezed to nothing has no pixels to draw, and the bitmap below needs a real
        // width and height.
        if (R.width() <= 0 || R.height() <= 0) return;
        const int32_t Kind = Index.data(Qt::UserRole).toInt();
        if (Kind == 0) {
            Painter->fillRect(R, Back);
            Painter->setPen(Ink);
            Painter->drawText(R.adjusted(4, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("(none)"));
            return;
        }
        TServiceBitmap Sample(R.width(), R.height());
        Sample.AllocateBits();
        const TColor BackColor = RGB(Back.red(), Back.green(), Back.blue());
        const TColor InkColor = RGB(Ink.red(), Ink.green(), Ink.blue());
        Sample.FillArea(0, 0, Sample.Width, Sample.Height, BackColor);
        Sample.DC.SelectBrush(SolidBrush(InkColor));
        Sample.DC.SetTextColor(InkColor);
        DrawUnderlineSample(&Sample.DC, TRect{4, 0, Sample.Width - 4, Sample.Height}, Kind, false);
        // The image borrows the bitmap's pixels instead of copying them, so Sample must stay alive
        // until drawImage is done. The row stride is four bytes a pixel.
        const QImage Image(reinterpret_cast<const uchar*>(Sample.Bits()), Sample.Width, Sample.Height, Sample.Width * 4,
                           QImage::Format_RGB32);
        Painter->drawImage(R.topLeft(), Image);
    }
};

// The closed underline list shows the chosen style's sample as its items do.
class TUnderlineStyleCombo : public QComboBox {
public:
    using QComboBox::QComboBox;

protected:
    // The base class draws the frame and arrow, with no text because the items are added with
    // empty captions. The delegate then paints the sample inside the edit field. With no current
    // item, which is how an unset underline shows, the field stays empty.
    void paintEvent(QPaintEvent* Event) override {
        QComboBox::paintEvent(Event);
        if (currentIndex() < 0) return;
        QStyleOptionComboBox Option;
        initStyleOption(&Option);
        const QRect Field = style()->subControlRect(QStyle::CC_ComboBox, &Option, QStyle::SC_ComboBoxEditField, this);
        QStyleOptionViewItem Item;
        // One pixel is left free on each side so that the sample's background does not cover the
        // field's edge.
        Item.rect = Field.adjusted(1, 1, -1, -1);
        Item.palette = palette();
        Item.state = isEnabled() ? QStyle::State_Enabled : QStyle::State_None;
        QPainter P(this);
        itemDelegate()->paint(&P, Item, model()->index(currentIndex(), 0));
    }
};

// Coordinates are given in design units and scaled to the UI font here, as in MakeLabel and Place,
// so callers pass unscaled numbers. The slot stored on the box is what ControlChange and
// RefreshControls later use to find its value.
QCheckBox* MakeCheck(QWidget* Parent, const char* Caption, int Slot, int X, int Y, int W = 150) {
    auto* Box = new QCheckBox(QString::fromLatin1(Caption), Parent);
    Box->setGeometry(ScaleToUIFont(X), ScaleToUIFont(Y), ScaleToUIFont(W), ScaleToUIFont(19));
    Box->setProperty(SlotProperty, Slot);
    return Box;
}

// The buddy receives the focus when the caption's mnemonic is pressed; a null buddy makes a plain
// label.
QLabel* MakeLabel(QWidget* Parent, const char* Caption, int X, int Y, int W, QWidget* Buddy) {
    auto* Label = new QLabel(QString::fromLatin1(Caption), Parent);
    Label->setGeometry(ScaleToUIFont(X), ScaleToUIFont(Y), ScaleToUIFont(W), ScaleToUIFont(16));
    if (Buddy) Label->setBuddy(Buddy);
    return Label;
}

void Place(QWidget* W, int X, int Y, int Width, int Height) {
    W->setGeometry(ScaleToUIFont(X), ScaleToUIFont(Y), ScaleToUIFont(Width), ScaleToUIFont(Height));
}

} // namespace

// The preview: the sample on one line between two runs of underscores, laid out
// and painted by the document's own code on a page 22 inches wide.
class TFontPreview : public QWidget {
public:
    explicit TFontPreview(TFontFormatForm* Form) : QWidget(Form), FForm(Form) {}
    // Only marks the image stale and asks for a repaint. Several changes before the next paint
    // therefore cost one layout.
    void Invalidate() {
        FStale = true;
        update();
    }
    const QImage& Image() {
        if (FStale) Build();
        return FImage;
    }
    // Holds the count from the latest build, so Image() must be called first if the preview may be
    // stale.
    int LineCount() const { return FLines; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter P(this);
        P.drawImage(0, 0, Image());
    }

private:
    TFontFormatForm* FForm;
    QImage FImage;
    bool FStale = true;
    int FLines = 0;

    // Lays the line out on a scratch bitmap, then copies just the inked rectangle into the preview
    // image. The page is far wider than the preview so that a long sample or a large font still
    // fits on one line.
    void Build() {
        FStale = false;
        // Before the widget has an area, the size the form places it at is used, so the image can
        // be asked for without a paint.
        const QSize Size = size().isEmpty() ? QSize(ScaleToUIFont(380), ScaleToUIFont(66)) : size();
        const TColor PageBack = ColorManagerExists() ? (*ColorManager().Current)[crPageBackground] : RGB(255, 255, 255);
        const TColor PageBorder = ColorManagerExists() ? (*ColorManager().Current)[crPageMarginBorder] : RGB(128, 128, 128);
        FImage = QImage(Size, QImage::Format_RGB32);
        FImage.fill(QColor(GetRValue(PageBack), GetGValue(PageBack), GetBValue(PageBack)));
        // A copy, so that replacing the highlight below changes the drawing and not the format
        // being edited.
        TCharFormat F = FForm->Format();
        // "(Any)" highlight is drawn as none.
        if (F[csHighlight] == FontAnyColor) F[csHighlight] = FontAutoColor;
        TParFormat Centred = DefaultParFormat;
        SetParFormatField(Centred, paAlignment, 1);
        const std::u16string Line = FontPreviewLine(FForm->PreviewSample());
        TServiceBitmap Bitmap(1, 1);
        TRect Content;
        // The last two arguments bound the part of the line that takes the format. The end is
        // counted back from the line's length, so it moves with the length of the sample and
        // leaves the trailing underscores out.
        FLines = PaintFormatSample(Line, F, Centred, 31680, nullptr, Bitmap, Content, FontPreviewFormatFrom,
                          int32_t(Line.size()) - FontPreviewFormatFromEnd + 1);
        if (!Content.IsEmpty() && Bitmap.Bits()) {
            const QImage Page(reinterpret_cast<const uchar*>(Bitmap.Bits()), Bitmap.Width, Bitmap.Height, Bitmap.Width * 4,
                              QImage::Format_RGB32);
            // The line is centred both ways; an underlined sample taller than the
            // preview keeps its underline in view.
            const int CentreX = (Content.Left + Content.Right) / 2;
            // With a preview 66 high, a sample 40 high starts at 13. One 90 high starts at -12 and
            // loses as much above as below, but if it is underlined it starts at -24, so that only
            // its top is cut.
            int Top = (Size.height() - Content.Height()) / 2;
            if (F[csUnderline] != UnsetInt32 && F[csUnderline] > 0 && Content.Height() > Size.height())
                Top = Size.height() - Content.Height();
            QPainter P(&FImage);
            // Half the content's width is taken from the middle of the preview. Content from 100
            // to 300 in a preview 380 wide is drawn at 190 - 100 = 90 and so ends at 290.
            P.drawImage(QPoint(Size.width() / 2 - (CentreX - Content.Left), Top), Page,
                        QRect(Content.Left, Content.Top, Content.Width(), Content.Height()));
        }
        // The painter above ended with its block, which matters because a paint device takes one
        // active painter at a time. The border comes last so that a large sample cannot cover it;
        // drawRect reaches one pixel beyond the given size, hence the minus one.
        QPainter P(&FImage);
        P.setPen(QColor(GetRValue(PageBorder), GetGValue(PageBorder), GetBValue(PageBorder)));
        P.drawRect(0, 0, Size.width() - 1, Size.height() - 1);
    }
};

// Builds the controls, fills the lists, connects the signals and only then loads the format
// through RefreshControls. The caller's format is copied, so nothing reaches the caller until
// Result is read.
TFontFormatForm::TFontFormatForm(const TCharFormat& Format, uint32_t Options, int32_t HelpTopic, QWidget* Owner)
    : TStdDlgForm(Owner, 420, 430), FFormat(Format), FOptions(Options) {
    setWindowTitle(QStringLiteral("Font Format"));
    if (HelpTopic) SetHelpTopic(HelpTopic);
    // Held until the controls are complete. Without it, a signal raised while they are filled
    // would enter ControlChange and write half-initialised values into the format.
    FUpdating = true;
    const bool AllowUndefined = (Options & fdoAllowUndefined) != 0;
    // An unset font, or an index the font manager has no font for, leaves the name empty.
    if (FFormat[csFont] != UnsetInt32 && FontManagerExists())
        if (const TRegFont* Font = FontManager().Font(FFormat[csFont])) FFontName = Font->GetFaceName();

    Pages = new QTabWidget(this);
    Place(Pages, 8, 8, 404, 300);
    auto* FontPage = new QWidget;
    auto* SpacingPage = new QWidget;
    Pages->addTab(FontPage, QStringLiteral("&Font"));
    Pages->addTab(SpacingPage, QStringLiteral("Character &Spacing"));

    // ---- Font page
    FontEdt = new QLineEdit(FontPage);
    Place(FontEdt, 8, 24, 180, 21);
    MakeLabel(FontPage, "&Font:", 8, 6, 180, FontEdt);
    FontEdt->setProperty(SlotProperty, csFont);
    FontLstBx = new QListWidget(FontPage);
    Place(FontLstBx, 8, 47, 180, 96);
    FontLstBx->setProperty(SlotProperty, csFont);
    FontSizeEdt = new TValEdit(FontPage);
    FontSizeEdt->SetSepDigits(1);
    // The edit counts tenths of a point because it shows one decimal, so the range is 1.0 to
    // 1000.0 points. The slot counts half-points: 24 there is 120 here, shown as 12.0.
    FontSizeEdt->Min = 10;
    FontSizeEdt->Max = 10000;
    Place(FontSizeEdt, 196, 24, 60, 21);
    MakeLabel(FontPage, "&Size:", 196, 6, 60, FontSizeEdt);
    FontSizeEdt->setProperty(SlotProperty, csSize);
    FontSizeLstBx = new QListWidget(FontPage);
    Place(FontSizeLstBx, 196, 47, 60, 96);
    FontSizeLstBx->setProperty(SlotProperty, csSize);
    BChkBx = MakeCheck(FontPage, "&Bold", csBold, 266, 26, 120);
    IChkBx = MakeCheck(FontPage, "&Italic", csItalic, 266, 46, 120);

    ColorCmbBx = new TColorPalComboBox(FontPage);
    Place(ColorCmbBx, 266, 86, 124, 22);
    MakeLabel(FontPage, "Font &color:", 266, 68, 124, ColorCmbBx);
    ColorCmbBx->setProperty(SlotProperty, csTextColor);
    ColorCmbBx->Palette()->Specials[0] = TColorPal::TSpecial{PalAutoColor, 0x000000, "Auto", true};
    ColorCmbBx->Palette()->Command = 705;
    HighlightCmbBx = new TColorPalComboBox(FontPage);
    Place(HighlightCmbBx, 266, 126, 124, 22);
    MakeLabel(FontPage, "&Highlight:", 266, 108, 124, HighlightCmbBx);
    HighlightCmbBx->setProperty(SlotProperty, csHighlight);
    HighlightCmbBx->Palette()->Specials[0] = TColorPal::TSpecial{PalAutoColor, 0xFFFFFF, "(None)", true};
    // The second special entry exists only for callers that ask for it. The preview has to turn
    // this value into no highlight, since it is not a colour that can be drawn.
    if (Options & fdoAnyHighlight)
        HighlightCmbBx->Palette()->Specials[1] = TColorPal::TSpecial{PalNoSwatch, PalNoSwatch, "(Any)", true};
    HighlightCmbBx->Palette()->Command = 704;
    HighlightCmbBx->setEnabled(!(Options & fdoNoHighlight));

    UStyleCmbBx = new TUnderlineStyleCombo(FontPage);
    Place(UStyleCmbBx, 8, 166, 180, 22);
    MakeLabel(FontPage, "&Underline:", 8, 148, 180, UStyleCmbBx);
    UStyleCmbBx->setProperty(SlotProperty, csUnderline);
    UStyleCmbBx->setItemDelegate(new TUnderlineStyleDelegate(UStyleCmbBx));
    UStyleCmbBx->setMaxVisibleItems(UnderlineKindCount);
    // The caption stays empty because the delegate draws the sample. The kind is kept as item
    // data, by which ControlChange reads it and RefreshControls finds its row.
    for (int32_t Kind : UnderlineKinds) UStyleCmbBx->addItem(QString(), Kind);
    UColorCmbBx = new TColorPalComboBox(FontPage);
    Place(UColorCmbBx, 196, 166, 124, 22);
    MakeLabel(FontPage, "U&nderline color:", 196, 148, 124, UColorCmbBx);
    UColorCmbBx->setProperty(SlotProperty, csUnderlineColor);
    UColorCmbBx->Palette()->Specials[0] = TColorPal::TSpecial{PalAutoColor, 0x000000, "Auto", true};

    StrikeChkBx = MakeCheck(FontPage, "Stri&kethrough", csStrike, 8, 198);
    DblStrikeChkBx = MakeCheck(FontPage, "Double strikethrou&gh", csDoubleStrike, 8, 218);
    SupChkBx = MakeCheck(FontPage, "Su&perscript", csScript, 8, 238);
    SubChkBx = MakeCheck(FontPage, "Su&bscript", csScript, 8, 258);
    // Superscript and subscript share one slot: a box without this property stands for the value
    // 1, and this one for 2. Since both boxes are refreshed from that slot, they follow each
    // other.
    SubChkBx->setProperty("qvValue", 2);
    SmallCapsChkBx = MakeCheck(FontPage, "S&mall caps", csSmallCaps, 160, 198, 110);
    AllCapsChkBx = MakeCheck(FontPage, "&All caps", csAllCaps, 160, 218, 110);
    ShadChkBx = MakeCheck(FontPage, "S&hadow", csShadow, 280, 198, 110);
    OutlChkBx = MakeCheck(FontPage, "&Outline", csOutline, 280, 218, 110);
    EmbossChkBx = MakeCheck(FontPage, "&Emboss", csEmboss, 280, 238, 110);
    EngraveChkBx = MakeCheck(FontPage, "En&grave", csEngrave, 280, 258, 110);

    // ---- Character spacing page
    CharScaleUpDnEdt = new TUpDownEdit(SpacingPage);
    CharScaleUpDnEdt->SetSepDigits(0);
    CharScaleUpDnEdt->Min = 1;
    CharScaleUpDnEdt->Max = 600;
    CharScaleUpDnEdt->Increment = 10;
    CharScaleUpDnEdt->SetTailString("%");
    Place(CharScaleUpDnEdt, 110, 14, 90, 21);
    MakeLabel(SpacingPage, "S&cale:", 8, 17, 100, CharScaleUpDnEdt);
    CharScaleUpDnEdt->setProperty(SlotProperty, csScale);
    IntervalTypeCmbBx = new QComboBox(SpacingPage);
    // The order of these entries is part of the contract: the row number is passed to
    // FontSetSpacingKind and set from FontSpacingKind. The position list below depends on its
    // order in the same way.
    IntervalTypeCmbBx->addItems({QStringLiteral("Normal"), QStringLiteral("Expanded"), QStringLiteral("Compressed")});
    Place(IntervalTypeCmbBx, 110, 46, 110, 22);
    MakeLabel(SpacingPage, "&Spacing:", 8, 49, 100, IntervalTypeCmbBx);
    IntervalTypeCmbBx->setProperty(SlotProperty, csSpacing);
    IntervalValUpDnEdt = new TUpDownEdit(SpacingPage);
    IntervalValUpDnEdt->SetSepDigits(2);
    // The edit counts hundredths of a point while the slot holds twips, 20 to the point. 20000
    // twips are 1000 points, and one arrow step of 10 is 0.10 point.
    IntervalValUpDnEdt->Min = -TwipsToHundredthsPt(20000);
    IntervalValUpDnEdt->Max = TwipsToHundredthsPt(20000);
    IntervalValUpDnEdt->Increment = 10;
    IntervalValUpDnEdt->SetTailString(" pt");
    Place(IntervalValUpDnEdt, 260, 46, 100, 21);
    MakeLabel(SpacingPage, "&By:", 230, 49, 28, IntervalValUpDnEdt);
    IntervalValUpDnEdt->setProperty(SlotProperty, csSpacing);
    LocatTypeCmbBx = new QComboBox(SpacingPage);
    LocatTypeCmbBx->addItems({QStringLiteral("Normal"), QStringLiteral("Upper"), QStringLiteral("Lower")});
    Place(LocatTypeCmbBx, 110, 78, 110, 22);
    MakeLabel(SpacingPage, "&Position:", 8, 81, 100, LocatTypeCmbBx);
    LocatTypeCmbBx->setProperty(SlotProperty, csOffset);
    LocatValUpDnEdt = new TUpDownEdit(SpacingPage);
    LocatValUpDnEdt->SetSepDigits(0);
    // The position slot holds the same whole number that the edit shows, so unlike size and
    // spacing it needs no conversion.
    LocatValUpDnEdt->Min = -1000;
    LocatValUpDnEdt->Max = 1000;
    LocatValUpDnEdt->Increment = 1;
    LocatValUpDnEdt->SetTailString(" pt");
    Place(LocatValUpDnEdt, 260, 78, 100, 21);
    MakeLabel(SpacingPage, "B&y:", 230, 81, 28, LocatValUpDnEdt);
    LocatValUpDnEdt->setProperty(SlotProperty, csOffset);
    KernChkBx = MakeCheck(SpacingPage, "&Kerning for fonts:", csKerning, 8, 114, 150);
    KernEdt = new TValEdit(SpacingPage);
    KernEdt->SetSepDigits(1);
    KernEdt->Min = 10;
    KernEdt->Max = 10000;
    Place(KernEdt, 160, 112, 60, 21);
    KernEdt->setProperty(SlotProperty, csKerning);
    MakeLabel(SpacingPage, "Points and above", 226, 115, 120, nullptr);

    PreviewImg = new TFontPreview(this);
    Place(PreviewImg, 20, 316, 380, 66);

    CopyBtn = new QPushButton(QStringLiteral("&Copy"), this);
    Place(CopyBtn, 8, 400, 60, 22);
    PasteBtn = new QPushButton(QStringLiteral("&Paste"), this);
    Place(PasteBtn, 72, 400, 60, 22);
    DefBtn = new QPushButton(QStringLiteral("&Default..."), this);
    Place(DefBtn, 136, 400, 74, 22);
    DefBtn->setEnabled(bool(FormatDialogServices().ChangeTemplate));
    connect(CopyBtn, &QPushButton::clicked, this, [this] { CopyClick(); });
    connect(PasteBtn, &QPushButton::clicked, this, [this] { PasteClick(); });
    connect(DefBtn, &QPushButton::clicked, this, [this] { DefClick(); });

    FillLists();
    // Starts the kerning limit at the font's own size: 24 half-points give 120, shown as 12.0, and
    // an unset size gives 10.0. The final RefreshControls puts the slot's value in its place, or
    // marks the edit undefined when there is none.
    KernEdt->SetValue(FFormat[csSize] != UnsetInt32 ? FFormat[csSize] * 5 : 100);

    // A check box may show the grayed state when its slot comes in unset or every
    // slot may stay undefined.
    for (QCheckBox* Box : {BChkBx, IChkBx, StrikeChkBx, DblStrikeChkBx, SupChkBx, SubChkBx, SmallCapsChkBx, AllCapsChkBx,
                           ShadChkBx, OutlChkBx, EmbossChkBx, EngraveChkBx, KernChkBx}) {
        Box->setTristate(AllowUndefined || FFormat[SlotOf(Box)] == UnsetInt32);
        connect(Box, &QCheckBox::stateChanged, this, [this, Box] { ControlChange(Box); });
    }
    // This signal comes from the user's typing and not from setText, whereas the lists'
    // currentRowChanged also fires when the code moves the row. That is why the handlers still
    // need the FUpdating guard.
    connect(FontEdt, &QLineEdit::textEdited, this, [this] { ControlChange(FontEdt); });
    connect(FontLstBx, &QListWidget::currentRowChanged, this, [this] { ControlChange(FontLstBx); });
    connect(FontSizeLstBx, &QListWidget::currentRowChanged, this, [this] { ControlChange(FontSizeLstBx); });
    for (TValEdit* Edit : {FontSizeEdt, static_cast<TValEdit*>(CharScaleUpDnEdt), static_cast<TValEdit*>(IntervalValUpDnEdt),
                           static_cast<TValEdit*>(LocatValUpDnEdt), KernEdt})
        Edit->OnValChange = [this](TValEdit* Sender) { ControlChange(Sender); };
    for (QComboBox* Box : {UStyleCmbBx, IntervalTypeCmbBx, LocatTypeCmbBx})
        connect(Box, QOverload<int>::of(&QComboBox::activated), this, [this, Box] { ControlChange(Box); });
    for (TColorPalComboBox* Box : {ColorCmbBx, HighlightCmbBx, UColorCmbBx})
        Box->OnChange = [this, Box] { ControlChange(Box); };

    if (AllowUndefined) {
        UndefMenu = new QMenu(this);
        QAction* Clear = UndefMenu->addAction(QStringLiteral("&Clear"));
        // The check boxes are left out because their grayed state already expresses an unset slot.
        // The other controls need this menu, since a list or a colour box has no text to delete.
        for (QWidget* Control : std::initializer_list<QWidget*>{FontEdt, FontLstBx, FontSizeEdt, FontSizeLstBx, ColorCmbBx,
                                                                HighlightCmbBx, UStyleCmbBx, UColorCmbBx, CharScaleUpDnEdt,
                                                                IntervalTypeCmbBx, IntervalValUpDnEdt, LocatTypeCmbBx,
                                                                LocatValUpDnEdt, KernEdt}) {
            Control->setContextMenuPolicy(Qt::CustomContextMenu);
            connect(Control, &QWidget::customContextMenuRequested, this, [this, Control, Clear](const QPoint& At) {
                if (UndefMenu->exec(Control->mapToGlobal(At)) == Clear) ClearSlotOf(Control);
            });
        }
    }
    // The stored index is clamped so that it names an existing tab.
    Pages->setCurrentIndex(std::clamp(RememberedPage, 0, Pages->count() - 1));
    FUpdating = false;
    RefreshControls();
}

// Called once, before the list signals are connected. Without a font manager the font list stays
// empty and the name can still be typed.
void TFontFormatForm::FillLists() {
    if (FontManagerExists()) {
        TNameList Names;
        FontManager().FillFontNameList(Names);
        for (const auto& Entry : Names) FontLstBx->addItem(FromAnsi(Entry.first));
    }
    // Sizes are in half-points. If the options hold none, the built-in sizes are used, so the list
    // does not come up empty.
    std::vector<int32_t> Sizes = qv::Options.General.FontSizes;
    if (Sizes.empty()) Sizes.assign(BuiltinFontSizes.begin(), BuiltinFontSizes.end());
    for (int32_t Half : Sizes) {
        // An odd count ends in a half: 21 becomes "10", the locale's decimal sign and "5", while
        // 24 becomes "12".
        const QString Text = Half % 2 ? QString::number(Half / 2) + QLocale().decimalPoint() + QStringLiteral("5")
                                      : QString::number(Half / 2);
        auto* Item = new QListWidgetItem(Text, FontSizeLstBx);
        // The half-points are stored with the item, so reading a choice back does not depend on
        // parsing text in the user's locale.
        Item->setData(Qt::UserRole, Half);
    }
}

// Picks the first sample that has text: the preset text, the selection in the active document, the
// font's name, and last a fixed word. The font name is read from the edit's current content, so
// the sample follows the typing.
std::u16string TFontFormatForm::PreviewSample() const {
    auto Trim = [](std::u16string S) {
        const size_t First = S.find_first_not_of(u" \t");
        if (First == std::u16string::npos) return std::u16string();
        const size_t Last = S.find_last_not_of(u" \t");
        return S.substr(First, Last - First + 1);
    };
    if (!FontPreviewText.empty()) return FontPreviewText;
    if (TDoc* Doc = ActiveDoc(); Doc && Doc->HasSelection()) {
        const TDocRange* Range = Doc->Selection->GetRange(0);
        TDocRange First = *Range;
        // The preview has a single line, so a selection over several paragraphs is cut at the end
        // of its first one. A selection from paragraph 3, offset 5, to paragraph 6 gives paragraph
        // 3 from offset 5 on.
        if (First.End.Par != First.Start.Par) {
            First.End.Par = First.Start.Par;
            First.End.Offset = Doc->ParLength(First.Start.Par);
        }
        std::u16string Text = Trim(Doc->GetRangeTextW(First, 0));
        // A selection of nothing but blanks and tabs is trimmed to nothing and falls through to
        // the font name.
        if (!Text.empty()) return Text;
    }
    if (!FFontName.empty()) return Cp1252ToWide(FFontName);
    return u"Preview";
}

void TFontFormatForm::SetCheck(QCheckBox* Box, TCheckState State, bool) {
    Box->setCheckState(State == ckGrayed ? Qt::PartiallyChecked : State == ckOn ? Qt::Checked : Qt::Unchecked);
}

TCheckState TFontFormatForm::StateOf(QCheckBox* Box) const {
    switch (Box->checkState()) {
    case Qt::PartiallyChecked: return ckGrayed;
    case Qt::Checked: return ckOn;
    default: return ckOff;
    }
}

// Each branch turns one control's state into its slot. Input that is invalid, or blank where unset
// slots are not allowed, returns early: the slot keeps its last good value and nothing is
// refreshed while the user is still typing.
void TFontFormatForm::ControlChange(QObject* Sender) {
    if (FUpdating || !Sender) return;
    TCharFormat& F = FFormat;
    const bool AllowUndefined = (FOptions & fdoAllowUndefined) != 0;
    auto Edit = qobject_cast<TValEdit*>(Sender);
    // Edit is null for a sender that is not a number edit, and the test is then false. Blank text
    // is told apart from invalid text because it can mean an unset slot.
    auto Empty = [Edit] { return Edit && Edit->text().trimmed().isEmpty(); };
    if (Sender == FontEdt) {
        // Typing changes the name but not the font index, since a half-typed name such as "Ari"
        // need not be a font. ValidateDialog looks the index up later.
        FFontName = FontEdt->text().toLatin1().toStdString();
        const QString Typed = FontEdt->text();
        for (int I = 0; I < FontLstBx->count() && !Typed.isEmpty(); ++I)
            if (FontLstBx->item(I)->text().startsWith(Typed, Qt::CaseInsensitive)) {
                // Guarded so that moving the row does not act as a choice from the list, which
                // would replace the typed letters with the full name.
                FUpdating = true;
                FontLstBx->setCurrentRow(I);
                FUpdating = false;
                break;
            }
        if (AllowUndefined && Typed.isEmpty()) F[csFont] = UnsetInt32;
    } else if (Sender == FontLstBx) {
        if (!FontLstBx->currentItem()) return;
        FFontName = FontLstBx->currentItem()->text().toLatin1().toStdString();
        if (FontManagerExists()) {
            // With a font already set, the new one is looked up or added with the previous font's
            // character set, so changing the face keeps the script. With none set there is no
            // character set to carry over, and the name alone decides.
            if (F[csFont] == UnsetInt32) {
                F[csFont] = FontManager().IndexOfFontName(FFontName);
            } else {
                const TRegFont* Previous = FontManager().Font(F[csFont]);
                F[csFont] = FontManager().FindOrAddFont(FFontName, Previous ? Previous->Charset : 0, false);
            }
        }
    } else if (Sender == FontSizeEdt) {
        // Tenths of a point become half-points, rounded to the nearest: 120 gives 24, and 103
        // gives 20.6 and so 21, which is 10.5 points.
        if (FontSizeEdt->IsValid() && !Empty()) F[csSize] = int32_t(std::lround(FontSizeEdt->Value * 0.2));
        else if (Empty() && AllowUndefined) F[csSize] = UnsetInt32;
        else return;
    } else if (Sender == FontSizeLstBx) {
        if (!FontSizeLstBx->currentItem()) return;
        F[csSize] = FontSizeLstBx->currentItem()->data(Qt::UserRole).toInt();
    } else if (auto* Color = dynamic_cast<TColorPalComboBox*>(Sender)) {
        // The three colour boxes share this branch; the slot stored on the box tells which colour
        // is written.
        F[SlotOf(Color)] = int32_t(Color->Value());
    } else if (Sender == UStyleCmbBx) {
        if (UStyleCmbBx->currentIndex() < 0) return;
        F[csUnderline] = UStyleCmbBx->currentData().toInt();
    } else if (auto* Box = qobject_cast<QCheckBox*>(Sender)) {
        const QVariant Value = Box->property("qvValue");
        FontSetCheck(F, SlotOf(Box), StateOf(Box), FOptions, Value.isValid() ? Value.toInt() : 1);
    } else if (Sender == CharScaleUpDnEdt) {
        if (CharScaleUpDnEdt->IsValid() && !Empty()) F[csScale] = CharScaleUpDnEdt->Value;
        else if (Empty() && AllowUndefined) F[csScale] = UnsetInt32;
        else return;
    } else if (Sender == IntervalTypeCmbBx) {
        // The helper changes the slot, and because the sender is the list and not the edit, the
        // refresh below then shows the resulting amount in the "By" edit.
        FontSetSpacingKind(F, IntervalTypeCmbBx->currentIndex());
    } else if (Sender == IntervalValUpDnEdt) {
        // An entry of 1.50 points is the value 150 and becomes 30 twips.
        if (IntervalValUpDnEdt->IsValid() && !Empty()) F[csSpacing] = HundredthsPtToTwips(IntervalValUpDnEdt->Value);
        else if (Empty() && AllowUndefined) F[csSpacing] = UnsetInt32;
        else return;
    } else if (Sender == LocatTypeCmbBx) {
        FontSetOffsetKind(F, LocatTypeCmbBx->currentIndex());
    } else if (Sender == LocatValUpDnEdt) {
        if (LocatValUpDnEdt->IsValid() && !Empty()) F[csOffset] = LocatValUpDnEdt->Value;
        else if (Empty() && AllowUndefined) F[csOffset] = UnsetInt32;
        else return;
    } else if (Sender == KernEdt) {
        if (KernEdt->IsValid() && !Empty()) F[csKerning] = int32_t(std::lround(KernEdt->Value * 0.2));
        else if (Empty() && AllowUndefined) F[csKerning] = UnsetInt32;
        else return;
    } else {
        return;
    }
    // The sender is passed on so that its own text is left alone; rewriting an edit at each
    // keystroke would reformat what the user is typing.
    RefreshControls(Sender);
}

// Controls that share a slot go blank together, for example the spacing list and its amount. The
// font name is cleared with its slot, or ValidateDialog would still be given the old name.
void TFontFormatForm::ClearSlotOf(QWidget* Control) {
    const int Slot = SlotOf(Control);
    if (Slot < 0 || Slot >= CharFormatSlotCount) return;
    FFormat[Slot] = UnsetInt32;
    if (Slot == csFont) FFontName.clear();
    RefreshControls();
}

// Brings the controls in line with the format. Typing names the control the user is working in,
// which is skipped where a rewrite would disturb it; null refreshes everything. The earlier
// FUpdating value is restored at the end, so a call from a guarded section does not lift the
// guard.
void TFontFormatForm::RefreshControls(QObject* Typing) {
    const bool Saved = FUpdating;
    FUpdating = true;
    const TCharFormat& F = FFormat;
    if (Typing != FontEdt) FontEdt->setText(FromAnsi(FFontName));
    if (Typing != FontLstBx) {
        // This match compares the whole name without regard to case. A name that is not in the
        // list clears the row.
        const auto Found = FontLstBx->findItems(FromAnsi(FFontName), Qt::MatchFixedString);
        FontLstBx->setCurrentRow(FFontName.empty() || Found.isEmpty() ? -1 : FontLstBx->row(Found.first()));
    }
    if (Typing != FontSizeEdt) {
        if (F[csSize] == UnsetInt32) FontSizeEdt->SetUndefined(true);
        else FontSizeEdt->SetValue(std::clamp(F[csSize] * 5, FontSizeEdt->Min, FontSizeEdt->Max));
    }
    if (Typing != FontSizeLstBx) {
        int Row = -1;
        for (int I = 0; I < FontSizeLstBx->count(); ++I)
            if (FontSizeLstBx->item(I)->data(Qt::UserRole).toInt() == F[csSize]) Row = I;
        FontSizeLstBx->setCurrentRow(Row);
    }
    // The colour boxes take the slot value as it stands, the unset marker included, so there is no
    // separate case for it here.
    ColorCmbBx->SetValue(uint32_t(F[csTextColor]));
    HighlightCmbBx->SetValue(uint32_t(F[csHighlight]));
    UColorCmbBx->SetValue(uint32_t(F[csUnderlineColor]));
    // The underline colour's "Auto" is drawn in the font colour.
    const int32_t Ink = F[csTextColor] == UnsetInt32 || F[csTextColor] == FontAutoColor ? 0x000000 : F[csTextColor];
    UColorCmbBx->Palette()->Specials[0].Swatch = uint32_t(Ink);
    UColorCmbBx->setEnabled(FontUnderlineColorEnabled(F, FOptions));
    // A kind that is not in the list also gives -1 from findData, so it shows as blank just like
    // an unset one.
    UStyleCmbBx->setCurrentIndex(F[csUnderline] == UnsetInt32 ? -1 : UStyleCmbBx->findData(F[csUnderline]));
    for (QCheckBox* Box : {BChkBx, IChkBx, StrikeChkBx, DblStrikeChkBx, SupChkBx, SubChkBx, SmallCapsChkBx, AllCapsChkBx,
                           ShadChkBx, OutlChkBx, EmbossChkBx, EngraveChkBx, KernChkBx}) {
        const QVariant Value = Box->property("qvValue");
        const TCheckState State = FontCheckStateOf(F, SlotOf(Box), Value.isValid() ? Value.toInt() : 1);
        // A box built with two states can meet an unset slot later, after a paste for example, so
        // the third state is turned on when needed.
        if (State == ckGrayed) Box->setTristate(true);
        SetCheck(Box, State, true);
    }
    if (Typing != CharScaleUpDnEdt) {
        if (F[csScale] == UnsetInt32) CharScaleUpDnEdt->SetUndefined(true);
        else CharScaleUpDnEdt->SetValue(std::clamp(F[csScale], 1, 600));
    }
    IntervalTypeCmbBx->setCurrentIndex(FontSpacingKind(F));
    if (Typing != IntervalValUpDnEdt) {
        // Zero and unset both leave the amount blank; the list beside it carries the kind of
        // spacing. The position below is handled in the same way.
        if (F[csSpacing] == UnsetInt32 || F[csSpacing] == 0) {
            IntervalValUpDnEdt->SetValue(0);
            IntervalValUpDnEdt->SetUndefined(true);
        } else {
            IntervalValUpDnEdt->SetValue(
                std::clamp(TwipsToHundredthsPt(F[csSpacing]), IntervalValUpDnEdt->Min, IntervalValUpDnEdt->Max));
        }
    }
    LocatTypeCmbBx->setCurrentIndex(FontOffsetKind(F));
    if (Typing != LocatValUpDnEdt) {
        if (F[csOffset] == UnsetInt32 || F[csOffset] == 0) {
            LocatValUpDnEdt->SetValue(0);
            LocatValUpDnEdt->SetUndefined(true);
        } else {
            LocatValUpDnEdt->SetValue(std::clamp(F[csOffset], -1000, 1000));
        }
    }
    if (Typing != KernEdt) {
        if (F[csKerning] == UnsetInt32 || F[csKerning] == 0) KernEdt->SetUndefined(true);
        else KernEdt->SetValue(std::clamp(F[csKerning] * 5, KernEdt->Min, KernEdt->Max));
    }
    // The loaded flag is shared with the format brush, so a format picked up elsewhere enables
    // pasting here as well.
    PasteBtn->setEnabled(FormatBrushState().CharLoaded);
    PreviewImg->Invalidate();
    FUpdating = Saved;
}

// Resolves the typed name to a font index and then has the number edits checked. Copy,
// "Default..." and accepting the dialog all go through it, because until then FFormat may still
// hold the index of an earlier font.
bool TFontFormatForm::ValidateDialog() {
    if (FontManagerExists()) {
        int32_t Index = FFormat[csFont];
        // Validation works on a local index, so a refused name leaves the slot unchanged. The
        // callback opens the Font tab before setting the focus, since the edit cannot take it on a
        // hidden page.
        if (!FontManager().ValidateFontName(Index, FFontName, [this] {
                Pages->setCurrentIndex(0);
                FontEdt->setFocus();
            }))
            return false;
        FFormat[csFont] = Index;
    }
    return ValidateEdits();
}

// Puts the whole format on the shared brush, and does so only after validation so that the index
// matches the name shown. The refresh then enables Paste.
void TFontFormatForm::CopyClick() {
    if (!ValidateDialog()) return;
    FormatBrush().CharFormat = FFormat;
    FormatBrushState().CharLoaded = true;
    RefreshControls();
}

void TFontFormatForm::PasteClick() {
    if (!FormatBrushState().CharLoaded) return;
    // Every slot is replaced, including those for controls on the other tab. The name has to be
    // derived again from the new index, or the next validation would bring the old font back.
    FFormat = FormatBrush().CharFormat;
    FFontName.clear();
    if (FFormat[csFont] != UnsetInt32 && FontManagerExists())
        if (const TRegFont* Font = FontManager().Font(FFormat[csFont])) FFontName = Font->GetFaceName();
    RefreshControls();
}

void TFontFormatForm::DefClick() {
    if (!FormatDialogServices().ChangeTemplate || !ValidateDialog()) return;
    TCharFormat F = FFormat;
    // No control here edits the language, so it is passed on as unset, just as Result does.
    F[csLanguage] = UnsetInt32;
    // The format is captured by value, so the callback does not depend on this form or its locals.
    FormatDialogServices().ChangeTemplate("Do you want the current font settings to become the default font settings?",
                                          [F](TDoc& Template) {
                                              // The captured format is const inside the lambda, so
                                              // the edit gets the address of a writable copy. Like
                                              // the range and the flags, it lives only as long as
                                              // the callback.
                                              TCharFormat Apply = F;
                                              TDocRange All;
                                              All.Start.Par = 0;
                                              All.Start.Offset = 0;
                                              // The range covers story 0 from its start to the end
                                              // of its last paragraph: with 5 paragraphs, Last is
                                              // 4 and the end offset is that paragraph's length.
                                              const int32_t Last = Template.StoryParCounts[0] - 1;
                                              All.End.Par = Last;
                                              All.End.Offset = Template.ParLength(Last);
                                              int32_t Flags = 0;
                                              Template.PerformEdit(2, {nullptr, &All, &Apply, &Flags});
                                          });
}

// Button 0 accepts the dialog. If validation fails, the modal result is reset and the base class
// is not called, so the dialog stays open. The tab is remembered only on acceptance; other buttons
// go straight to the base class.
void TFontFormatForm::ButtonClick(QObject* Sender) {
    if (IsDlgButton(Sender, 0)) {
        if (!ValidateDialog()) {
            SetModalResult(mrNone);
            return;
        }
        RememberedPage = Pages->currentIndex();
    }
    TStdDlgForm::ButtonClick(Sender);
}

// Reads the working format as it is, so the font index matches the typed name only after
// ValidateDialog has succeeded. The language is unset because this dialog offers no choice of it.
TCharFormat TFontFormatForm::Result() const {
    TCharFormat F = FFormat;
    F[csLanguage] = UnsetInt32;
    return F;
}

const QImage& TFontFormatForm::PreviewImage() const { return PreviewImg->Image(); }
int TFontFormatForm::PreviewLines() const {
    // Asking for the image first forces a stale preview to be laid out again; otherwise the count
    // could belong to the previous format.
    PreviewImg->Image();
    return PreviewImg->LineCount();
}

// The caller's format is written only when the dialog is accepted; after a cancel it is unchanged
// and the result is false.
bool RunFontFormatDialog(TCharFormat& Format, uint32_t Options, int32_t HelpTopic) {
    TFontFormatForm Form(Format, Options, HelpTopic);
    if (Form.ShowModal() != mrOk) return false;
    Format = Form.Result();
    return true;
}

} // namespace qv
