/*
 * Runs the dialog that prints envelopes or adds them to a document, its own small print dialog,
 * and the command that inserts address book entries at the caret. The envelope options in
 * Options.Internal.Envelopes are the shared state: ControlChange writes a control's value there,
 * and UpdateControls then refills the controls and the layout from them. FUpdating stops the
 * signals this raises from looping back. Printing addresses typed or chosen here builds a
 * temporary document and paginates it before its pages go to PrintEnvelopePages, while envelopes
 * already in a document are printed from that document. InstallEnvelopes must run before the menu
 * commands can reach this code.
 */
#include "printing/EnvelopeForm.h"

#include "commands/Command.h"
#include "commands/CommandBar.h"
#include "commands/EditCommands.h"
#include "commands/FormatCommandServices.h"
#include "commands/ToolbarImages.h"
#include "commands/ToolsCommands.h"
#include "document/Doc.h"
#include "document/Envelopes.h"
#include "document/Line.h"
#include "document/Par.h"
#include "document/Sections.h"
#include "document/Styles.h"
#include "files/DocOpen.h"
#include "files/DocWriter.h"
#include "foundation/ControlsW.h"
#include "foundation/MsgBox.h"
#include "foundation/NumEditControlsW.h"
#include "foundation/Options.h"
#include "foundation/Resources.h"
#include "foundation/ServiceBitmap.h"
#include "foundation/Units.h"
#include "layout/DocPreview.h"
#include "layout/Pagination.h"
#include "panels/PageFormatForm.h"
#include "panels/PageSetupLogic.h"
#include "platform/Gdi.h"
#include "platform/Printing.h"
#include "platform/WinApi.h"
#include "printing/AddrBookFrm.h"
#include "printing/PrintDlg.h"
#include "printing/PrintPictures.h"
#include "shell/FilePreviewForm.h"
#include "document/TemplateStyles.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>

#include <algorithm>
#include <functional>

namespace qv {

namespace {

// Built-in style numbers, 36 for the delivery address and 37 for the return address. A paragraph
// counts as part of an envelope when its style resolves to one of the two.
constexpr int32_t EnvAddressStyleId = 36;
// The pictures of the buttons: those of "Insert addresses" and of print preview.
constexpr int32_t EfAddressPicture = 5100;
constexpr int32_t EfPreviewPicture = 290;
constexpr int32_t EnvReturnStyleId = 37;

// Takes positions in unscaled design units and scales them to the interface font. Code that moves
// controls later must scale its numbers itself, as UpdateControls does, or the layout drifts apart
// at other font sizes.
QRect EfRect(int X, int Y, int W, int H) { return QRect(ScaleToUIFont(X), ScaleToUIFont(Y), ScaleToUIFont(W), ScaleToUIFont(H)); }

// Addresses carry CR LF line ends while a QPlainTextEdit works with a bare LF, so text is
// converted on its way in here and back again in EfMemoWide.
QString EfMemoText(const WideString& Address) {
    QString Text = WideToQString(Address);
    Text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return Text;
}

// The reverse of EfMemoText. toPlainText returns its own string, so the replacement does not touch
// what the memo shows.
WideString EfMemoWide(const QPlainTextEdit* Memo) {
    return QStringToWide(Memo->toPlainText().replace(QStringLiteral("\n"), QStringLiteral("\r\n")));
}

// A document without a style table, or a paragraph whose style is not found, gives -1, which
// equals neither envelope style, so the answer is false.
bool EfIsEnvelopePar(const TDoc& Doc, const TPar& Par) {
    const TStyle* Style = Doc.Styles ? Doc.Styles->At(GetParFormatField(Par.ParFormat, paStyle)) : nullptr;
    const int32_t Id = Style ? BuiltInIdOfStyle(*Style) : -1;
    return Id == EnvAddressStyleId || Id == EnvReturnStyleId;
}

// The envelope paragraphs of the single selection, else of the caret's page.
bool EfFindEnvelopePars(TDoc& Doc) {
    // A selection decides alone: when none of its paragraphs has an envelope style the answer is
    // false, even if the caret's page holds an envelope. Both end paragraphs are tested, however
    // little of them is selected.
    if (Doc.HasSingleSelection()) {
        const TDocRange R = *Doc.Selection->GetRange(0);
        for (int32_t P = R.Start.Par; P <= R.End.Par && P < int32_t(Doc.Pars.size()); ++P)
            if (EfIsEnvelopePar(Doc, *Doc.Pars[size_t(P)])) return true;
        return false;
    }
    // The line positions decide what lies on the caret's page, so this needs a laid-out document.
    // A paragraph without lines is not found.
    const int32_t Page = Doc.PageOfPos(Doc.Caret);
    // StoryParCounts[0] ends the search with the first story, the one LookForEnvelopes requires
    // the caret to be in.
    for (int32_t P = 0; P < Doc.StoryParCounts[0] && P < int32_t(Doc.Pars.size()); ++P) {
        const TPar& Par = *Doc.Pars[size_t(P)];
        if (!EfIsEnvelopePar(Doc, Par)) continue;
        // A paragraph can run over a page break, so its lines are compared one by one and a single
        // line on the page is enough.
        for (const TLine* Line : Par.Lines)
            if (Doc.PageOfLine(Line) == Page) return true;
    }
    return false;
}

// The document holding the two envelope styles with the user's fonts: the
// setting's RTF, else the built-in template (which then becomes the setting).
std::unique_ptr<TDoc> EfOpenAddressFonts() {
    // Matches the built-in styles of the opened text before looking them up by number. Both
    // envelope styles must be there, since FontClick uses the index it finds without a further
    // check.
    auto HasStyles = [](TDoc& D) {
        if (!D.Styles) return false;
        StyleManager().MatchBuiltInStyles(*D.Styles);
        return D.Styles->IndexOfBuiltIn(EnvAddressStyleId) >= 0 &&
               D.Styles->IndexOfBuiltIn(EnvReturnStyleId) >= 0;
    };
    // The document is a helper the user does not see, so opening it shows neither prompts nor
    // errors. A failure just moves on to the next source or ends in a null result.
    TOpenFlags Flags;
    Flags.NoPrompts = true;
    Flags.SuppressOpenError = true;
    // A reference to the option itself, so the assignment further down changes the stored setting
    // and not a local copy.
    std::string& Setting = Options.Internal.Envelopes.AddrFont;
    if (!Setting.empty()) {
        auto Doc = std::make_unique<TDoc>(true);
        if (OpenRtfText(*Doc, Setting, Flags) && HasStyles(*Doc)) return Doc;
    }
    const TEmbeddedResource* Template = FindEmbeddedResource(EnvelopeTemplateResource);
    if (!Template) return nullptr;
    // Reached with an empty setting or one that did not open with both styles. The template text
    // replaces it before it is opened, so the next call starts from the template directly.
    Setting.assign(reinterpret_cast<const char*>(Template->Data), Template->Size);
    auto Doc = std::make_unique<TDoc>(true);
    if (OpenRtfText(*Doc, Setting, Flags) && HasStyles(*Doc)) return Doc;
    return nullptr;
}

// The limits are 1440 and 31680 twips, that is 1 and 22 inches, turned into hundredths of the
// current measuring unit. With inches they become 100 and 2200, shown with two decimals.
TUpDownEdit* EfLength(QWidget* Parent) {
    auto* Edit = new TUpDownEdit(Parent);
    Edit->SetSepDigits(2);
    Edit->SetTailString(MeasureUnitSuffix());
    Edit->Min = TwipsToHundredthsUnit(1440);
    Edit->Max = TwipsToHundredthsUnit(31680);
    return Edit;
}

// Values are hundredths of a percent: 8000 stands for 80.00%, and the step of 100 moves by one
// percent. The position labels divide by 10000 for the same reason.
TUpDownEdit* EfPercent(QWidget* Parent, int32_t Min, int32_t Max) {
    auto* Edit = new TUpDownEdit(Parent);
    Edit->SetSepDigits(2);
    Edit->SetTailString("%");
    Edit->Min = Min;
    Edit->Max = Max;
    Edit->Increment = 100;
    return Edit;
}

// A small picture button of the dialog: a command bar button with the picture
// of a command and a hint, in a window of its own that paints it.
class TEfButtonHost : public TButtonHost {
public:
    explicit TEfButtonHost(QWidget* Parent) : TButtonHost(Parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter P(this);
        P.fillRect(rect(), palette().color(QPalette::Window));
        for (auto& B : Buttons) PaintButton(P, *B);
    }
};

// Returns the button, but the widget is its host, reached through Owner. Showing, hiding and
// placing go through Owner, and ChooseAddressClick recognises the button by it. The host is a
// child of Parent, which deletes it under Qt's ownership rules.
TCommandBarButton* EfPictureButton(QWidget* Parent, const char* Hint, int32_t PictureCommand,
                                   std::function<void()> Click) {
    auto* Host = new TEfButtonHost(Parent);
    TCommandBarButton* Button = Host->AddButton();
    Button->Hint = Hint;
    // A command without a picture would give a negative index; it falls back to picture 0.
    Button->ImageIndex = std::max(0, ToolbarImageIndex(PictureCommand));
    Button->AlwaysFramed = true;
    Host->OnButtonClick = [Click](TCommandBarButton&) { Click(); };
    return Button;
}

// The host takes the place in the dialog, and the button fills it from 0,0 because its bounds are
// relative to the host. The glyph leaves at least two pixels on each side: an icon size of 24 in a
// 24 by 22 button is cut to min(24, 20, 18) = 18.
void EfPlaceButton(TCommandBarButton* Button, const QRect& Where) {
    Button->Owner->setGeometry(Where);
    Button->Bounds = TRect{0, 0, Where.width(), Where.height()};
    const int Icon = CurrentToolbarMetrics().IconSize > 0 ? CurrentToolbarMetrics().IconSize : 16;
    Button->GlyphWidth = Button->GlyphHeight = std::min({Icon, Where.width() - 4, Where.height() - 4});
}


} // namespace

// ---------------------------------------------------------------------------

TEnvFeedBox::TEnvFeedBox(TEnvelopeForm* Form, int32_t ATag, QWidget* Parent) : QWidget(Parent), Tag(ATag), FForm(Form) {}

// The pictures come in two runs of six, face up first. Tag 2 is picture 2 face up and picture 8
// face down.
int32_t TEnvFeedBox::PictureIndex() const { return Tag + (Options.Internal.Envelopes.FeedFace ? 0 : 6); }

void TEnvFeedBox::paintEvent(QPaintEvent*) {
    // The picture centred on the window colour, the chosen method framed twice.
    QImage Box(size(), QImage::Format_RGB32);
    Box.fill(palette().color(QPalette::Base));
    QImage Picture = EnvelopeFeedPicture(PictureIndex());
    if (!Picture.isNull()) {
        const int W = ScaleToUIFont(Picture.width()), H = ScaleToUIFont(Picture.height());
        // Scales just when the interface font asks for another size, so at normal size the picture
        // keeps its exact pixels and key colour.
        if (W != Picture.width() || H != Picture.height()) Picture = Picture.scaled(W, H);
        DrawKeyedPicture(Box, (Box.width() - Picture.width()) / 2, (Box.height() - Picture.height()) / 2, Picture);
    }
    QPainter P(this);
    P.drawImage(0, 0, Box);
    // The choice is read from the options at paint time, so a change shows once the boxes are
    // repainted. UpdateControls repaints all six, which also clears the frame of the former
    // choice.
    if (Options.Internal.Envelopes.FeedMethod == Tag) {
        P.setBrush(Qt::NoBrush);
        P.setPen(palette().color(QPalette::Highlight));
        // drawRect draws its right and bottom lines one pixel beyond the given width and height,
        // hence -2 against +1. In a box 56 wide the outer frame runs from 1 to 54 and the inner
        // one from 2 to 53, with equal margins on both sides.
        P.drawRect(rect().adjusted(1, 1, -2, -2));
        P.drawRect(rect().adjusted(2, 2, -3, -3));
    }
}

// The choice is made on the press, not on the release. The box stores nothing itself; the form
// recognises it as the sender and takes its Tag.
void TEnvFeedBox::mousePressEvent(QMouseEvent*) { FForm->ControlChange(this); }

// ---------------------------------------------------------------------------

TEnvelopeForm::TEnvelopeForm(QWidget* Owner) : TFormEx(Owner) {
    setWindowTitle(QStringLiteral("Envelopes"));
    setFixedSize(ScaleToUIFont(592), ScaleToUIFont(402));
    SetHelpTopic(37000);
    QFont Arial = font();
    Arial.setFamily(QStringLiteral("Arial"));

    ModePanel = new QWidget(this);
    ModePanel->setGeometry(EfRect(8, 8, 280, 350));
    AddresseeRadBtn1 = new QRadioButton(QStringLiteral("Create envelope for a &single addressee"), ModePanel);
    AddresseeRadBtn1->setGeometry(EfRect(0, 0, 280, 20));
    // Set before the signals are connected further down, so the starting mode does not call
    // ControlChange on a half-built form.
    AddresseeRadBtn1->setChecked(true);
    AddresseeRadBtn2 = new QRadioButton(QStringLiteral("Create envelopes for &multiple addressees"), ModePanel);
    AddresseeRadBtn2->setGeometry(EfRect(0, 22, 280, 20));
    AddresseeRadBtn3 = new QRadioButton(QStringLiteral("Print envelope(s) selected in the document"), ModePanel);
    AddresseeRadBtn3->setGeometry(EfRect(0, 44, 280, 20));
    DelivAddrLbl = new QLabel(QStringLiteral("&Delivery address:"), ModePanel);
    DelivAddrLbl->setGeometry(EfRect(0, 74, 200, 16));
    // The lambda holds the form and reads DelivBookBtn at the click, by which time the assignment
    // made by this statement is done. Capturing the button itself would copy an unset pointer.
    DelivBookBtn = EfPictureButton(ModePanel, "Select delivery address", EfAddressPicture,
                                   [this] { ChooseAddressClick(DelivBookBtn->Owner); });
    EfPlaceButton(DelivBookBtn, EfRect(254, 70, 24, 22));
    DelivAddrMemo = new QPlainTextEdit(ModePanel);
    DelivAddrMemo->setFont(Arial);
    DelivAddrMemo->setGeometry(EfRect(0, 94, 280, 110));
    DelivAddrLbl->setBuddy(DelivAddrMemo);
    // These controls lie on the same spot as the single delivery address. UpdateControls shows one
    // set or the other by mode, so a new control here must join one of its two lists.
    DelivAddr2Lbl = new QLabel(QStringLiteral("&Delivery addresses:"), ModePanel);
    DelivAddr2Lbl->setGeometry(EfRect(0, 74, 200, 16));
    MailListEdt = new QLineEdit(ModePanel);
    MailListEdt->setReadOnly(true);
    MailListEdt->setGeometry(EfRect(0, 94, 250, 22));
    DelivAddr2Lbl->setBuddy(MailListEdt);
    DelivListBtn = EfPictureButton(ModePanel, "Select delivery addresses", EfAddressPicture,
                                   [this] { ChooseAddressClick(DelivListBtn->Owner); });
    EfPlaceButton(DelivListBtn, EfRect(254, 94, 24, 22));
    DelivAddr3Lbl = new QLabel(QStringLiteral("Envelopes will be printed for all selected addresses."), ModePanel);
    DelivAddr3Lbl->setWordWrap(true);
    DelivAddr3Lbl->setGeometry(EfRect(0, 122, 280, 32));
    RetAddrLbl = new QLabel(QStringLiteral("&Return address:"), ModePanel);
    RetAddrLbl->setGeometry(EfRect(0, 214, 150, 16));
    OmitChkBx = new QCheckBox(QStringLiteral("&Omit"), ModePanel);
    OmitChkBx->setGeometry(EfRect(160, 212, 80, 20));
    RetBookBtn = EfPictureButton(ModePanel, "Select return address", EfAddressPicture,
                                 [this] { ChooseAddressClick(RetBookBtn->Owner); });
    EfPlaceButton(RetBookBtn, EfRect(254, 210, 24, 22));
    RetAddrMemo = new QPlainTextEdit(ModePanel);
    RetAddrMemo->setFont(Arial);
    RetAddrMemo->setGeometry(EfRect(0, 234, 280, 110));
    RetAddrLbl->setBuddy(RetAddrMemo);

    OptGrpBx = new QGroupBox(QStringLiteral("Options"), this);
    OptGrpBx->setGeometry(EfRect(296, 4, 288, 354));
    OptPanel = new QWidget(OptGrpBx);
    OptPanel->setGeometry(EfRect(6, 16, 276, 214));
    auto* SizeLbl = new QLabel(QStringLiteral("Envelope si&ze:"), OptPanel);
    SizeLbl->setGeometry(EfRect(0, 2, 90, 16));
    SizeCmbBx = new QComboBox(OptPanel);
    SizeCmbBx->setGeometry(EfRect(92, 0, 184, 22));
    SizeLbl->setBuddy(SizeCmbBx);
    auto* WidthLbl = new QLabel(QStringLiteral("&Width:"), OptPanel);
    WidthLbl->setGeometry(EfRect(0, 30, 50, 16));
    WidthUpDnEdt = EfLength(OptPanel);
    WidthUpDnEdt->setGeometry(EfRect(52, 28, 76, 22));
    WidthLbl->setBuddy(WidthUpDnEdt);
    auto* HeightLbl = new QLabel(QStringLiteral("&Height:"), OptPanel);
    HeightLbl->setGeometry(EfRect(150, 30, 46, 16));
    HeightUpDnEdt = EfLength(OptPanel);
    HeightUpDnEdt->setGeometry(EfRect(196, 28, 62, 22));
    HeightLbl->setBuddy(HeightUpDnEdt);
    auto* DelivGrpLbl = new QLabel(QStringLiteral("Delivery address"), OptPanel);
    DelivGrpLbl->setGeometry(EfRect(0, 58, 150, 16));
    auto* DlLbl = new QLabel(QStringLiteral("From &left:"), OptPanel);
    DlLbl->setGeometry(EfRect(0, 78, 60, 16));
    DelivAddrLeftUpDnEdt = EfPercent(OptPanel, 0, 8000);
    DelivAddrLeftUpDnEdt->setGeometry(EfRect(62, 76, 70, 22));
    DlLbl->setBuddy(DelivAddrLeftUpDnEdt);
    DelivLeftLbl = new QLabel(OptPanel);
    DelivLeftLbl->setGeometry(EfRect(150, 78, 126, 16));
    auto* DtLbl = new QLabel(QStringLiteral("From &top:"), OptPanel);
    DtLbl->setGeometry(EfRect(0, 104, 60, 16));
    // The delivery address starts between 40% and 80% of the height, and the return address
    // further down at no more than 20%, so the two tops cannot trade places.
    DelivAddrTopUpDnEdt = EfPercent(OptPanel, 4000, 8000);
    DelivAddrTopUpDnEdt->setGeometry(EfRect(62, 102, 70, 22));
    DtLbl->setBuddy(DelivAddrTopUpDnEdt);
    DelivTopLbl = new QLabel(OptPanel);
    DelivTopLbl->setGeometry(EfRect(150, 104, 126, 16));
    DelivAddrFntBtn = new QPushButton(QStringLiteral("&Font..."), OptPanel);
    DelivAddrFntBtn->setGeometry(EfRect(200, 54, 76, 22));
    auto* RetGrpLbl = new QLabel(QStringLiteral("Return address"), OptPanel);
    RetGrpLbl->setGeometry(EfRect(0, 132, 150, 16));
    auto* RlLbl = new QLabel(QStringLiteral("From l&eft:"), OptPanel);
    RlLbl->setGeometry(EfRect(0, 152, 60, 16));
    RetAddrLeftUpDnEdt = EfPercent(OptPanel, 0, 8000);
    RetAddrLeftUpDnEdt->setGeometry(EfRect(62, 150, 70, 22));
    RlLbl->setBuddy(RetAddrLeftUpDnEdt);
    RetLeftLbl = new QLabel(OptPanel);
    RetLeftLbl->setGeometry(EfRect(150, 152, 126, 16));
    auto* RtLbl = new QLabel(QStringLiteral("From to&p:"), OptPanel);
    RtLbl->setGeometry(EfRect(0, 178, 60, 16));
    RetAddrTopUpDnEdt = EfPercent(OptPanel, 0, 2000);
    RetAddrTopUpDnEdt->setGeometry(EfRect(62, 176, 70, 22));
    RtLbl->setBuddy(RetAddrTopUpDnEdt);
    RetTopLbl = new QLabel(OptPanel);
    RetTopLbl->setGeometry(EfRect(150, 178, 126, 16));
    RetAddrFntBtn = new QPushButton(QStringLiteral("Fo&nt..."), OptPanel);
    RetAddrFntBtn->setGeometry(EfRect(200, 128, 76, 22));

    FeedPanel = new QWidget(OptGrpBx);
    FeedPanel->setGeometry(EfRect(6, 232, 276, 116));
    PreviewLbl = new QLabel(QStringLiteral("Preview:"), FeedPanel);
    PreviewLbl->setGeometry(EfRect(0, 0, 60, 16));
    PreviewBtn = EfPictureButton(FeedPanel, "Preview", EfPreviewPicture, [this] { PreviewClick(); });
    EfPlaceButton(PreviewBtn, EfRect(60, 0, 22, 20));
    PreviewPaintBx = new TPagePreviewBox(FeedPanel);
    PreviewPaintBx->setGeometry(EfRect(0, 22, 90, 70));
    PreviewPaintBx->installEventFilter(this);
    auto* FeedLbl = new QLabel(QStringLiteral("Feed method:"), FeedPanel);
    FeedLbl->setGeometry(EfRect(96, 0, 120, 16));
    // Tags 0 to 5 fill three columns and two rows. Tag 4 falls in column 1, row 1, at 96 + 60 =
    // 156 across and 18 + 40 = 58 down. The tag is also the stored feed method and the picture
    // index.
    for (int32_t Tag = 0; Tag < 6; ++Tag) {
        auto* Box = new TEnvFeedBox(this, Tag, FeedPanel);
        Box->setGeometry(EfRect(96 + (Tag % 3) * 60, 18 + (Tag / 3) * 40, 56, 38));
        FeedBoxes.push_back(Box);
    }
    FaceUpRadBtn = new QRadioButton(QStringLiteral("Face &up"), FeedPanel);
    FaceUpRadBtn->setGeometry(EfRect(0, 96, 90, 18));
    FaceDnRadBtn = new QRadioButton(QStringLiteral("Fa&ce down"), FeedPanel);
    FaceDnRadBtn->setGeometry(EfRect(96, 96, 100, 18));

    PrintBtn = new QPushButton(QStringLiteral("Print"), this);
    PrintBtn->setDefault(true);
    PrintBtn->setGeometry(EfRect(340, 370, 76, 24));
    AddToDocBtn = new QPushButton(QStringLiteral("&Add to Document"), this);
    AddToDocBtn->setGeometry(EfRect(422, 370, 100, 24));
    CloseBtn = new QPushButton(QStringLiteral("Close"), this);
    CloseBtn->setGeometry(EfRect(528, 370, 56, 24));
    CloseBtn->setProperty("CancelRole", true);

    // Draws from the live options and not from values caught here, so a plain update() of the box
    // after a change is enough to show the new size and address positions.
    PreviewPaintBx->Paint = [this](TServiceBitmap& Bitmap, const TRect& Rect) {
        TPageParams Params{};
        Params.PageWidth = Options.Internal.Envelopes.Width;
        Params.PageHeight = Options.Internal.Envelopes.Height;
        Params.Orientation = 1;
        const QColor Face = palette().color(QPalette::Button);
        PaintPageSetupPreview(Bitmap, Rect, Params, ppfFrame | ppfEnvelope, 0, nullptr, nullptr,
                              RGB(Face.red(), Face.green(), Face.blue()), &Options.Internal.Envelopes);
    };

    // Switching a radio button fires toggled twice, for the one going off and the one going on.
    // Just the second is passed on, so a switch is handled once.
    for (QRadioButton* R : {AddresseeRadBtn1, AddresseeRadBtn2, AddresseeRadBtn3, FaceUpRadBtn, FaceDnRadBtn})
        connect(R, &QRadioButton::toggled, this, [this, R](bool On) {
            if (On) ControlChange(R);
        });
    // Unlike the combo box's activated, toggled also fires when UpdateControls sets the box from
    // the options. The FUpdating check in ControlChange absorbs that call.
    connect(OmitChkBx, &QCheckBox::toggled, this, [this] { ControlChange(OmitChkBx); });
    // activated comes from the user's choice and not from setCurrentIndex, so filling the list and
    // selecting a row in code do not write a size back to the options.
    connect(SizeCmbBx, &QComboBox::activated, this, [this] { ControlChange(SizeCmbBx); });
    for (TUpDownEdit* E : {WidthUpDnEdt, HeightUpDnEdt, DelivAddrLeftUpDnEdt, DelivAddrTopUpDnEdt, RetAddrLeftUpDnEdt,
                           RetAddrTopUpDnEdt})
        E->OnValChange = [this](TValEdit* Sender) { ControlChange(Sender); };
    connect(DelivAddrFntBtn, &QPushButton::clicked, this, [this] { FontClick(EnvAddressStyleId); });
    connect(RetAddrFntBtn, &QPushButton::clicked, this, [this] { FontClick(EnvReturnStyleId); });
    for (QPushButton* B : {PrintBtn, AddToDocBtn, CloseBtn})
        connect(B, &QPushButton::clicked, this, [this, B] { OKBtnClick(B); });

    // The full layout must be saved before LookForEnvelopes runs. That call can check the third
    // mode, whose signal goes straight through ControlChange to UpdateControls and shrinks the
    // form; saving later would store the compact layout as the full one.
    FModeRect = ModePanel->geometry();
    FGroupRect = OptGrpBx->geometry();
    FFeedRect = FeedPanel->geometry();
    FPrintRect = PrintBtn->geometry();
    FCloseRect = CloseBtn->geometry();
    FFullSize = size();

    LookForEnvelopes();
    // The return address is stored as one line with "||" for the line breaks; OKBtnClick does the
    // reverse.
    QString Ret = QString::fromStdString(Options.Internal.Envelopes.RetAddr);
    Ret.replace(QStringLiteral("||"), QStringLiteral("\n"));
    RetAddrMemo->setPlainText(Ret);
    RetAddrMemo->document()->setMaximumBlockCount(0);
    // Cuts text beyond MaxAddressText at its end after an edit or a paste. The blocker is needed
    // because setPlainText would otherwise raise textChanged again from inside its own handler.
    connect(RetAddrMemo, &QPlainTextEdit::textChanged, this, [this] {
        const QString Text = RetAddrMemo->toPlainText();
        if (Text.size() <= int(MaxAddressText)) return;
        QSignalBlocker Block(RetAddrMemo);
        RetAddrMemo->setPlainText(Text.left(int(MaxAddressText)));
    });
    FillSizeList();
    UpdateControls();
}

// Decides the starting mode. Printing from the document is offered when envelope paragraphs are
// found at the selection or the caret's page; otherwise that mode is disabled for the life of the
// dialog.
void TEnvelopeForm::LookForEnvelopes() {
    bool Found = false;
    TDoc* Doc = CurrentDoc();
    // Paragraph and page look-ups below concern the main text, so a caret in another story counts
    // as nothing found.
    if (Doc && Doc->StoryOfPar(Doc->Caret.Par) == 0) {
        Found = EfFindEnvelopePars(*Doc);
        // Second try, at the end of the main text, when the document has envelope pages and
        // nothing is selected. This really moves the user's caret, and it stays there afterwards,
        // since DocumentEnvelopePages takes the page to print from it.
        if (!Found && !Doc->HasSelection() && Doc->CountEnvelopePages() > 0) {
            const TDocRange Main = Doc->GetMainTextRange();
            // Steps back one from the paragraph's length to stand at its last position: length 12
            // gives 11, and length 0 is held at 0.
            Doc->MoveCaretTo(Main.End.Par, std::max(0, Doc->ParLength(Main.End.Par) - 1), 0, -1);
            Found = EfFindEnvelopePars(*Doc);
        }
    }
    if (Found) {
        AddresseeRadBtn3->setChecked(true);
    } else {
        AddresseeRadBtn3->setEnabled(false);
        DelivAddrMemo->setFocus();
    }
}

// 0 is a single addressee, 1 several, 2 the envelopes already in the document. The rest of the
// form tests these numbers.
int32_t TEnvelopeForm::Mode() const {
    if (AddresseeRadBtn3->isChecked()) return 2;
    return AddresseeRadBtn2->isChecked() ? 1 : 0;
}

void TEnvelopeForm::FillSizeList() {
    SizeCmbBx->clear();
    // The paper table row is kept as item data, because list positions differ from it: item 0 is
    // row 13. The data is also what tells a table size from the "custom" entry, which carries -1.
    for (int Row = 13; Row <= 34; ++Row) SizeCmbBx->addItem(QString::fromStdString(PaperSizeDisplayName(Row, true)), Row);
}

void TEnvelopeForm::UpdateControls() {
    // Setting controls below raises their signals, which end in ControlChange and would come back
    // here. The flag makes both return at once, so it must be cleared on the way out; an early
    // return added further down would leave the form deaf.
    if (FUpdating) return;
    FUpdating = true;
    const int32_t M = Mode();
    TEnvelopeOptions& E = Options.Internal.Envelopes;
    const bool Single = M == 0, Several = M == 1;
    for (QWidget* W : {static_cast<QWidget*>(DelivAddrLbl), static_cast<QWidget*>(DelivAddrMemo), DelivBookBtn->Owner})
        W->setVisible(Single);
    for (QWidget* W : {static_cast<QWidget*>(DelivAddr2Lbl), static_cast<QWidget*>(MailListEdt),
                       static_cast<QWidget*>(DelivAddr3Lbl), DelivListBtn->Owner})
        W->setVisible(Several);
    MailListEdt->setText(QString::fromStdString(FormatMessage("%d address(es) selected", std::to_string(Chosen.size()))));
    for (QWidget* W : {static_cast<QWidget*>(RetAddrLbl), static_cast<QWidget*>(RetAddrMemo),
                       static_cast<QWidget*>(OmitChkBx), RetBookBtn->Owner})
        W->setVisible(M != 2);
    // Omitting makes the memo read-only but leaves its text, so unticking the box brings the
    // address back. ReturnAddress looks at the option, not at whether the memo is empty.
    OmitChkBx->setChecked(E.OmitRetAddr != 0);
    RetAddrMemo->setReadOnly(E.OmitRetAddr != 0);
    RetAddrMemo->setBackgroundRole(E.OmitRetAddr ? QPalette::Button : QPalette::Base);
    RetAddrMemo->setAutoFillBackground(true);
    if (M == 2) {
        // The compact form: the modes, the feed methods under them, Print and Close.
        ModePanel->move(ScaleToUIFont(8), ScaleToUIFont(8));
        OptPanel->hide();
        // The third radio button ends at 44 + 20 = 64 design units, so 70 leaves a small gap
        // before the feed group covers the unused lower part of the mode panel.
        const int ModeBottom = ModePanel->y() + ScaleToUIFont(70);
        FeedPanel->move(ScaleToUIFont(6), ScaleToUIFont(16));
        OptGrpBx->setGeometry(ScaleToUIFont(8), ModeBottom, ScaleToUIFont(288), FeedPanel->height() + ScaleToUIFont(24));
        PrintBtn->move(ScaleToUIFont(138), OptGrpBx->geometry().bottom() + ScaleToUIFont(8));
        CloseBtn->move(ScaleToUIFont(220), PrintBtn->y());
        AddToDocBtn->hide();
        PreviewLbl->hide();
        PreviewBtn->Owner->hide();
        PreviewPaintBx->hide();
        setFixedSize(ScaleToUIFont(304), PrintBtn->geometry().bottom() + ScaleToUIFont(8));
    } else {
        // Puts back the layout saved in the constructor, undoing what the compact form moved, hid
        // and resized.
        OptPanel->show();
        ModePanel->setGeometry(FModeRect);
        OptGrpBx->setGeometry(FGroupRect);
        FeedPanel->setGeometry(FFeedRect);
        PrintBtn->setGeometry(FPrintRect);
        CloseBtn->setGeometry(FCloseRect);
        AddToDocBtn->show();
        PreviewLbl->show();
        PreviewBtn->Owner->show();
        PreviewPaintBx->show();
        setFixedSize(FFullSize);
        // The width and height are the truth and the list follows them. A size that matches no row
        // adds the "custom" entry if it is missing, and a matching one removes it again, so the
        // entry exists just while it is selected.
        const int Row = FindEnvelopeSize(E.Width, E.Height);
        const int Custom = SizeCmbBx->findData(-1);
        if (Row < 0) {
            if (Custom < 0) SizeCmbBx->addItem(QStringLiteral("custom"), -1);
            SizeCmbBx->setCurrentIndex(SizeCmbBx->findData(-1));
        } else {
            if (Custom >= 0) SizeCmbBx->removeItem(Custom);
            SizeCmbBx->setCurrentIndex(SizeCmbBx->findData(Row));
        }
        // A field the user is typing in is left alone while it holds a valid value; rewriting it
        // after each key would reformat the text under the cursor. An invalid or undefined field
        // is refilled from the options even when it has the focus.
        auto Refill = [](TUpDownEdit* Edit, int32_t Value, bool Twips) {
            if (Edit->hasFocus() && Edit->IsValid() && !Edit->Undefined) return;
            if (Twips) Edit->SetTwips(Value);
            else Edit->SetValue(Value);
        };
        Refill(WidthUpDnEdt, E.Width, true);
        Refill(HeightUpDnEdt, E.Height, true);
        Refill(DelivAddrLeftUpDnEdt, E.DA_Left, false);
        Refill(DelivAddrTopUpDnEdt, E.DA_Top, false);
        Refill(RetAddrLeftUpDnEdt, E.RA_Left, false);
        Refill(RetAddrTopUpDnEdt, E.RA_Top, false);
        // Turns a share into a length: a width of 13680 twips (9.5 inches) at 4000 (40%) gives
        // 13680 * 4000 / 10000 = 5472 twips, or 3.8 inches.
        auto Of = [](const char* Pattern, int32_t Length, int32_t Position) {
            return QString::fromStdString(FormatMessage(Pattern, FormatTwipsInUnit(MulDiv(Length, Position, 10000))));
        };
        DelivLeftLbl->setText(Of("of width (%s)", E.Width, E.DA_Left));
        DelivTopLbl->setText(Of("of height (%s)", E.Height, E.DA_Top));
        RetLeftLbl->setText(Of("of width (%s)", E.Width, E.RA_Left));
        RetTopLbl->setText(Of("of height (%s)", E.Height, E.RA_Top));
        PreviewPaintBx->update();
    }
    (E.FeedFace ? FaceUpRadBtn : FaceDnRadBtn)->setChecked(true);
    for (TEnvFeedBox* Box : FeedBoxes) Box->update();
    // The form is centred again when the mode changes, because its size changes with it. Other
    // updates leave it where the user has dragged it.
    if (M != FLastMode) {
        FLastMode = M;
        if (QScreen* Screen = QGuiApplication::primaryScreen()) {
            const QRect Work = Screen->availableGeometry();
            move(Work.center() - QPoint(width() / 2, height() / 2));
        }
    }
    FUpdating = false;
}

// Takes one control's new value into the options and then refreshes the whole form. During
// UpdateControls the senders are merely echoing the options, so they are ignored.
void TEnvelopeForm::ControlChange(QObject* Sender) {
    if (FUpdating) return;
    TEnvelopeOptions& E = Options.Internal.Envelopes;
    if (auto* Edit = qobject_cast<TValEdit*>(Sender)) {
        // While a field is half typed the options keep the last valid value, and the labels and
        // preview stay on it. ValidateInput reports a field still invalid at the end.
        if (!Edit->IsValid() || Edit->Undefined) return;
        // The two sizes are stored in twips, the four positions as hundredths of a percent just as
        // the field holds them.
        if (Edit == WidthUpDnEdt) E.Width = Edit->GetTwips();
        else if (Edit == HeightUpDnEdt) E.Height = Edit->GetTwips();
        else if (Edit == DelivAddrLeftUpDnEdt) E.DA_Left = Edit->Value;
        else if (Edit == DelivAddrTopUpDnEdt) E.DA_Top = Edit->Value;
        else if (Edit == RetAddrLeftUpDnEdt) E.RA_Left = Edit->Value;
        else if (Edit == RetAddrTopUpDnEdt) E.RA_Top = Edit->Value;
    } else if (Sender == OmitChkBx) {
        E.OmitRetAddr = OmitChkBx->isChecked() ? 1 : 0;
    } else if (Sender == SizeCmbBx) {
        // The "custom" entry gives -1 and falls outside the range, so choosing it leaves the
        // present width and height.
        const int Row = SizeCmbBx->currentData().toInt();
        if (Row >= 13 && Row <= 34) {
            // An envelope lies on its long side here, so the longer edge becomes the width
            // whichever way round the table lists it: a row of 5940 by 13680 gives width 13680 and
            // height 5940.
            E.Width = std::max(PaperSizes[size_t(Row)].Width, PaperSizes[size_t(Row)].Height);
            E.Height = std::min(PaperSizes[size_t(Row)].Width, PaperSizes[size_t(Row)].Height);
            WidthUpDnEdt->SetTwips(E.Width);
            HeightUpDnEdt->SetTwips(E.Height);
        }
    } else if (auto* Feed = qobject_cast<TEnvFeedBox*>(Sender)) {
        E.FeedMethod = uint8_t(Feed->Tag);
    } else if (Sender == FaceUpRadBtn || Sender == FaceDnRadBtn) {
        // Either face button may be the sender; asking the state of the first one answers for
        // both.
        E.FeedFace = FaceUpRadBtn->isChecked() ? 1 : 0;
    }
    UpdateControls();
}

// Serves the three address buttons, told apart by their host widgets. The list button may pick
// several addresses, which go to Chosen; the other two fill a memo with a single one, the return
// address for its own button and the delivery address otherwise.
void TEnvelopeForm::ChooseAddressClick(QObject* Sender) {
    if (!CheckAddressBooksExist()) {
        UpdateControls();
        return;
    }
    TAddressList Result;
    const bool Several = Sender == DelivListBtn->Owner;
    if (ChooseAddresses(std::string(), Result, Several)) {
        if (Several) {
            // An accepted choice replaces the former list and is not added to it. Cancelling
            // leaves the list as it was.
            Chosen = std::move(Result);
        } else if (!Result.empty()) {
            QPlainTextEdit* Memo = Sender == RetBookBtn->Owner ? RetAddrMemo : DelivAddrMemo;
            Memo->setPlainText(EfMemoText(Result.front().Address));
            Memo->setFocus();
        }
    }
    UpdateControls();
}

// Opens the helper document with the two styles, lets the user change the character format of one,
// and writes the whole document back as RTF into the setting. The other style travels along
// unchanged, so its font is kept.
void TEnvelopeForm::FontClick(int32_t StyleId) {
    std::unique_ptr<TDoc> Fonts = EfOpenAddressFonts();
    if (!Fonts) return;
    const int32_t Index = Fonts->Styles->IndexOfBuiltIn(StyleId);
    TStyle* Style = Fonts->Styles->At(Index);
    if (!Style) return;
    // The dialog works on a copy, so cancelling, or having no dialog installed, leaves both the
    // style and the setting alone.
    TCharFormat Format = Style->CharFormat;
    const auto& Run = FormatCommandServices().RunFontFormatDialog;
    if (!Run || !Run(Format, false, 0)) return;
    Style->CharFormat = Format;
    TMemory Rtf;
    TDocSavingOptions Request;
    Request.ToMemory = 1;
    Request.Output = &Rtf;
    Request.Format = dfRtf;
    Request.Range = Fonts->GetMainTextRange();
    // The setting is replaced only after a successful write; on failure the previous fonts stay in
    // force.
    if (WriteDocument(*Fonts, Request) != WriteSucceeded) return;
    std::string Text = Rtf.AsText();
    // Raw line breaks in RTF carry no text, paragraphs being marked by control words, so they can
    // go and the setting becomes a single line.
    Text.erase(std::remove_if(Text.begin(), Text.end(), [](char C) { return C == '\r' || C == '\n'; }), Text.end());
    Options.Internal.Envelopes.AddrFont = Text;
}

// A single addressee gives exactly one entry, even if the memo is empty; otherwise the chosen list
// is copied. ValidateInput is what keeps empty input away from the callers.
std::vector<WideString> TEnvelopeForm::Deliveries() const {
    std::vector<WideString> List;
    if (Mode() == 0) List.push_back(EfMemoWide(DelivAddrMemo));
    else
        for (const TEnvAddress& A : Chosen) List.push_back(A.Address);
    return List;
}

WideString TEnvelopeForm::ReturnAddress() const {
    return Options.Internal.Envelopes.OmitRetAddr ? WideString() : EfMemoWide(RetAddrMemo);
}

// Builds a throwaway document holding one envelope and paints it through the document previewer,
// so the picture comes from the same AddEnvelopesToDocument step as the printed envelopes.
QImage TEnvelopeForm::FullPreviewPicture() {
    TDocPreviewer Previewer;
    Previewer.Doc = std::make_unique<TDoc>(true);
    TDoc& Doc = *Previewer.Doc;
    Doc.InitNew();
    std::vector<WideString> One = Deliveries();
    // One envelope stands for them all: with five addresses chosen, the first is previewed. An
    // empty list would become one blank address.
    One.resize(1);
    AddEnvelopesToDocument(Doc, One, ReturnAddress(), true);
    // As print preview shows it: no formatting marks, field shading or margin marks.
    Doc.SetPrintPreview(true);
    Previewer.Loaded = true;
    TServiceBitmap Bitmap(1, 1);
    Previewer.PaintToBitmap(Bitmap, false);
    // This image merely wraps the bitmap's memory, four bytes to a pixel. The copy returned below
    // is necessary, because the bitmap is destroyed when the function ends.
    const QImage Picture(reinterpret_cast<const uchar*>(Bitmap.Bits()), Bitmap.Width, Bitmap.Height, Bitmap.Width * 4,
                         QImage::Format_RGB32);
    return Picture.copy();
}

void TEnvelopeForm::PreviewClick() {
    if (Mode() == 2 || !ValidateInput()) return;
    ShowPicturePreview(FullPreviewPicture(), std::string(), true);
}

// Stops at the first problem, tells the user and, for missing addresses, puts the focus where it
// can be mended. Callers skip it for envelopes already in the document, whose addresses do not
// come from this form.
bool TEnvelopeForm::ValidateInput() {
    const int32_t M = Mode();
    if (M == 0 && DelivAddrMemo->toPlainText().isEmpty()) {
        ShowInfoBox("Please specify delivery address.");
        DelivAddrMemo->setFocus();
        return false;
    }
    if (M == 1 && Chosen.empty()) {
        ShowInfoBox("No addresses are currently selected. Please select addresses and try again.");
        MailListEdt->setFocus();
        return false;
    }
    if (!OmitChkBx->isChecked() && RetAddrMemo->toPlainText().isEmpty()) {
        ShowInfoBox("Please specify return address, or check the \"Omit\" box.");
        RetAddrMemo->setFocus();
        return false;
    }
    for (TUpDownEdit* E : {WidthUpDnEdt, HeightUpDnEdt, DelivAddrLeftUpDnEdt, DelivAddrTopUpDnEdt, RetAddrLeftUpDnEdt,
                           RetAddrTopUpDnEdt})
        if (!E->IsValid()) {
            E->ReportInvalid();
            return false;
        }
    return true;
}

// Gives zero-based page numbers in rising order, or an empty list when there is no document or no
// page is known. Lines must be laid out, so PrintEnvelopes paginates first.
std::vector<int32_t> TEnvelopeForm::DocumentEnvelopePages() const {
    std::vector<int32_t> Pages;
    TDoc* Doc = CurrentDoc();
    if (!Doc) return Pages;
    int32_t First = Doc->PageOfPos(Doc->Caret), Last = First;
    if (Doc->HasSingleSelection()) {
        const TDocRange R = *Doc->Selection->GetRange(0);
        // The selection is widened to whole paragraphs, from the first line of the first to the
        // last line of the last. A paragraph without lines leaves that end at the caret's page.
        const TPar* FirstPar = R.Start.Par < int32_t(Doc->Pars.size()) ? Doc->Pars[size_t(R.Start.Par)].get() : nullptr;
        const TPar* LastPar = R.End.Par < int32_t(Doc->Pars.size()) ? Doc->Pars[size_t(R.End.Par)].get() : nullptr;
        if (FirstPar && !FirstPar->Lines.empty()) First = Doc->PageOfLine(FirstPar->Lines.front());
        if (LastPar && !LastPar->Lines.empty()) Last = Doc->PageOfLine(LastPar->Lines.back());
    }
    // The run is unbroken: first page 2 and last page 4 give 2, 3 and 4, whether or not page 3
    // holds an envelope.
    if (First < 0 || Last < First) return Pages;
    for (int32_t P = First; P <= Last; ++P) Pages.push_back(P);
    return Pages;
}

void TEnvelopeForm::PrintEnvelopes() {
    TEnvelopePrintChoices Choices;
    // Asked before anything is built, so cancelling costs no layout and changes nothing in the
    // document.
    if (!EnvelopePrintHooks().ShowDialog(Choices)) return;
    if (Mode() == 2) {
        TDoc* Doc = CurrentDoc();
        if (!Doc) return;
        // Page numbers are read from the layout in the next statement, so the whole document has
        // to be paginated before it.
        Doc->PaginateAll();
        PrintEnvelopePages(*Doc, DocumentEnvelopePages(), Choices);
        return;
    }
    // The envelopes are laid out in a document that lives as long as this call and is printed from
    // end to end. The last argument of AddEnvelopesToDocument is true for such documents and false
    // when the user's own document receives the envelopes.
    TDoc Temp(true);
    Temp.InitNew();
    AddEnvelopesToDocument(Temp, Deliveries(), ReturnAddress(), true);
    Temp.PaginateAll();
    std::vector<int32_t> Pages;
    for (int32_t P = 0; P < Temp.PageCount(); ++P) Pages.push_back(P);
    const bool Printed = PrintEnvelopePages(Temp, Pages, Choices);
    // A typed address is offered to the address book once its envelope was really printed. Chosen
    // addresses are skipped, as they came from a book.
    if (Printed && Mode() == 0) OfferToAddAddressToBook(EfMemoWide(DelivAddrMemo));
}

void TEnvelopeForm::OKBtnClick(QPushButton* Sender) {
    // The return address is remembered whichever button is pressed, Close included, and before
    // validation. Three lines are stored as "A||B||C".
    QString Ret = RetAddrMemo->toPlainText();
    Ret.replace(QStringLiteral("\n"), QStringLiteral("||"));
    Options.Internal.Envelopes.RetAddr = Ret.toStdString();
    if (Sender != CloseBtn) {
        // Returning before the modal result is set keeps the dialog open, so the user can complete
        // the input.
        if (Mode() != 2 && !ValidateInput()) return;
        if (Sender == PrintBtn) {
            PrintEnvelopes();
        } else if (Sender == AddToDocBtn) {
            // With no document open, command 100 is run and the current document asked for again.
            // If there still is none, nothing is added and the dialog simply closes.
            if (!CurrentDoc()) CommandManager().ExecuteCommand(100);
            if (TDoc* Doc = CurrentDoc()) {
                CommandManager().ExecuteCommand(7200);
                const TDocRange Main = Doc->GetMainTextRange();
                // Moves to the last position of the main text before the envelopes are added,
                // counted as in LookForEnvelopes.
                Doc->MoveCaretTo(Main.End.Par, std::max(0, Doc->ParLength(Main.End.Par) - 1), 0, -1);
                AddEnvelopesToDocument(*Doc, Deliveries(), ReturnAddress(), false);
                if (Mode() == 0) OfferToAddAddressToBook(EfMemoWide(DelivAddrMemo));
            }
        }
    }
    SetModalResult(mrOk);
    CheckModalResult();
}

// ---------------------------------------------------------------------------

TEnvelopePrintDlg::TEnvelopePrintDlg(QWidget* Owner) : TStdDlgForm(Owner, 462, 262) {
    setWindowTitle(QStringLiteral("Print Envelopes"));
    SetHelpTopic(36000);
    // A working copy of what the last accepted dialog kept. The kept settings change in
    // ShowEnvelopePrintDialog after OK, so a cancelled dialog leaves them alone.
    FSettings = KeptEnvelopePrinterSettings();
    auto* PrinterGrp = new QGroupBox(QStringLiteral("Printer"), this);
    PrinterGrp->setGeometry(EfRect(8, 6, 446, 124));
    auto* NameLbl = new QLabel(QStringLiteral("&Name:"), PrinterGrp);
    NameLbl->setGeometry(EfRect(10, 24, 66, 16));
    PrinterCmb = new QComboBox(PrinterGrp);
    PrinterCmb->setGeometry(EfRect(80, 20, 250, 24));
    NameLbl->setBuddy(PrinterCmb);
    PropertiesBtn = new QPushButton(QStringLiteral("&Properties..."), PrinterGrp);
    PropertiesBtn->setGeometry(EfRect(344, 20, 92, 24));
    // The printer's status rows.
    const char* Captions[] = {"Status:", "Type:", "Where:", "Comment:"};
    QLabel** Rows[] = {&StatusLbl, &TypeLbl, &WhereLbl, &CommentLbl};
    // Captions and label members run in the same order, and the members are filled through their
    // addresses. The comment row is 250 wide instead of 356: it ends at 330, clear of the "Print
    // to file" box that starts at 344 on the same height.
    for (int I = 0; I < 4; ++I) {
        auto* Caption = new QLabel(QString::fromLatin1(Captions[I]), PrinterGrp);
        Caption->setGeometry(EfRect(10, 50 + 18 * I, 66, 16));
        *Rows[I] = new QLabel(PrinterGrp);
        (*Rows[I])->setGeometry(EfRect(80, 50 + 18 * I, I == 3 ? 250 : 356, 16));
    }
    PrintToFileChk = new QCheckBox(QStringLiteral("Print to fi&le"), PrinterGrp);
    PrintToFileChk->setGeometry(EfRect(344, 102, 96, 20));
    auto* CopiesGrp = new QGroupBox(QStringLiteral("Copies"), this);
    CopiesGrp->setGeometry(EfRect(8, 136, 446, 74));
    auto* CopiesLbl = new QLabel(QStringLiteral("Number of &copies:"), CopiesGrp);
    CopiesLbl->setGeometry(EfRect(10, 26, 120, 16));
    CopiesEdt = new QSpinBox(CopiesGrp);
    CopiesEdt->setRange(1, 9999);
    CopiesEdt->setValue(1);
    CopiesEdt->setGeometry(EfRect(134, 22, 70, 24));
    CopiesLbl->setBuddy(CopiesEdt);
    CollateChk = new QCheckBox(QStringLiteral("C&ollate"), CopiesGrp);
    CollateChk->setGeometry(EfRect(220, 24, 120, 20));
    const std::vector<TPrinterInfo> Printers = PrintDevice().Printers();
    // Starts from the printer used last, or from the default printer on first use. If the name is
    // no longer in the list, the first printer is selected.
    const std::string Chosen = FSettings.Printer.empty() ? PrintDevice().DefaultPrinter() : FSettings.Printer;
    for (const TPrinterInfo& P : Printers) PrinterCmb->addItem(QString::fromStdString(P.Name));
    const int At = PrinterCmb->findText(QString::fromStdString(Chosen));
    PrinterCmb->setCurrentIndex(At >= 0 ? At : 0);
    // Without a printer a PDF file is the one target left, so the box starts ticked.
    if (Printers.empty()) PrintToFileChk->setChecked(true);
    // The list was filled before the signal is connected, so the status rows need this first call.
    PrinterChange();
    connect(PrinterCmb, &QComboBox::currentIndexChanged, this, [this] { PrinterChange(); });
    connect(PropertiesBtn, &QPushButton::clicked, this, [this] {
        // What the properties set is the dialog's until OK.
        const std::string Printer = PrinterCmb->currentText().toStdString();
        // The properties dialog edits a copy, taken over when it returns true. An empty printer
        // name or a missing properties dialog makes the button do nothing.
        TPrinterSettings Edited = FSettings;
        if (!Printer.empty() && PrinterPropertiesDialog() && PrinterPropertiesDialog()(Printer, Edited, this))
            FSettings = Edited;
    });
}

// Refreshes the status rows for the printer now selected. With an empty list there is nothing to
// set properties for, and the button is disabled.
void TEnvelopePrintDlg::PrinterChange() {
    ShowPrinterStatusRows(PrinterCmb->currentText().toStdString(), StatusLbl, TypeLbl, WhereLbl, CommentLbl);
    PropertiesBtn->setEnabled(PrinterCmb->count() > 0);
}

// Collects the choices when the dialog is accepted; button 1 leaves before anything is read.
void TEnvelopePrintDlg::ButtonClick(QObject* Sender) {
    if (IsDlgButton(Sender, 1)) return;
    Choices.Printer = PrinterCmb->currentText().toStdString();
    Choices.Copies = CopiesEdt->value();
    Choices.Collate = CollateChk->isChecked();
    Choices.PdfFile.clear();
    if (PrintToFileChk->isChecked()) {
        const auto& Choose = TPrintDlg::ChoosePdfFile();
        Choices.PdfFile = Choose ? Choose() : std::string();
        // No file name means the file choice was given up. The result is reset to mrNone so that
        // this dialog stays open and the user can choose again.
        if (Choices.PdfFile.empty()) {
            SetModalResult(mrNone);
            return;
        }
    }
    // Properties belong to one printer. If they were kept for printer A and B is now selected, B
    // starts with default settings instead of inheriting A's. The name is then filled in, so the
    // next dialog preselects this printer.
    Choices.Settings = FSettings.Printer == Choices.Printer ? FSettings : TPrinterSettings{};
    Choices.Settings.Printer = Choices.Printer;
    SetModalResult(mrOk);
}

// Created empty at the first call and kept until the program ends; the empty printer name makes
// the first dialog take the default printer.
TPrinterSettings& KeptEnvelopePrinterSettings() {
    static TPrinterSettings Kept;
    return Kept;
}

// On Cancel neither the caller's choices nor the kept settings are touched. After OK the settings
// are kept even if the printing that follows fails.
bool ShowEnvelopePrintDialog(TEnvelopePrintChoices& Choices) {
    TEnvelopePrintDlg Dialog(QApplication::activeWindow());
    if (Dialog.ShowModal() != mrOk) return false;
    Choices = Dialog.Choices;
    KeptEnvelopePrinterSettings() = Choices.Settings;
    return true;
}

// ---------------------------------------------------------------------------

void ShowEnvelopesDialog() {
    // The form lives on the stack, so the chosen address list is gone once the dialog closes; what
    // lasts are the envelope options.
    TEnvelopeForm Form(QApplication::activeWindow());
    Form.ShowModal();
}

namespace {

// "Insert addresses": the chosen addresses at the caret, one after the other.
void EfInsertAddresses(TDoc& Doc) {
    if (!CheckAddressBooksExist()) return;
    TAddressList Chosen;
    if (!ChooseAddresses(std::string(), Chosen, true) || Chosen.empty()) return;
    WideString Text;
    for (const TEnvAddress& A : Chosen) {
        // Works on a copy. Trailing line breaks are removed first, so addresses follow one another
        // without blank lines between them.
        WideString Lines = A.Address;
        while (Lines.size() >= 2 && Lines.compare(Lines.size() - 2, 2, u"\r\n") == 0) Lines.resize(Lines.size() - 2);
        // Turns CR LF into a bare CR, and one CR also separates the addresses. "A, CR LF, B, CR
        // LF" followed by "C" becomes A, CR, B, CR, C, with none at the end.
        for (size_t At; (At = Lines.find(u"\r\n")) != WideString::npos;) Lines.replace(At, 2, u"\r");
        if (!Text.empty()) Text += u'\r';
        Text += Lines;
    }
    // The text and flags are handed over by address, so both must stay alive until PerformEdit
    // returns, as these locals do.
    int32_t Flags = isUnicodeText;
    Doc.PerformEdit(13, {&Text, &Flags});
}

} // namespace

// Connects the menu commands to this code. Managing the address books (5105) works without a
// document, while inserting addresses (5100) needs one and is otherwise ignored.
void InstallEnvelopes() {
    ToolsCommandServices().RunEnvelopes = [] { ShowEnvelopesDialog(); };
    EditCommandServices().RunAddressBookCommand = [](TDoc* Doc, int32_t Id) {
        if (Id == 5105) ShowManageAddrBooks();
        else if (Id == 5100 && Doc) EfInsertAddresses(*Doc);
    };
}

} // namespace qv
