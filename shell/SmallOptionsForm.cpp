/*
 * Runs five small modal dialogs: optional messages, plain text saving, the text cursor, the
 * default zoom and the font sizes. Four of the Run functions load the caller's values into a form,
 * show it and copy the result back only after mrOk, so a cancelled dialog leaves them as they
 * were. The font sizes form reads and writes Options itself, and the zoom form stores there as
 * well as handing its value back. Where code fills controls whose signals would count as user
 * input, a flag (FFilling or FSetting) makes the handlers return early.
 */
#include "shell/SmallOptionsForm.h"

#include "commands/ColorPalForm.h"
#include "document/ViewState.h"
#include "foundation/MsgBox.h"
#include "foundation/NumEditControlsW.h"
#include "foundation/Options.h"
#include "foundation/Units.h"
#include "layout/Caret.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSlider>
#include <QStyle>
#include <QStyleHints>

#include <algorithm>
#include <cmath>

namespace qv {

namespace {

int32_t Sc(int32_t V) { return ScaleToUIFont(V); }

// The captions of the answers as the message buttons show them, without "&".
constexpr std::array<const char*, 11> SoAnswerCaptions = {"&Yes", "&No", "OK", "Cancel", "&Abort", "&Retry",
                                                          "&Ignore", "&All", "N&o to All", "Yes to &All", "&Help"};

// Removes the mnemonic marks, so "N&o to All" becomes "No to All"; a combo box item would show the
// "&" literally.
QString SoNoAmp(const char* Caption) { return QString::fromUtf8(Caption).remove(QLatin1Char('&')); }

// The paint box of the caret preview.
class TSoPreviewBox : public QWidget {
public:
    // The box keeps a plain pointer to the form that owns it as a child widget; all values and the
    // drawing stay in the form.
    TSoPreviewBox(QWidget* Parent, TCaretOptForm* Form) : QWidget(Parent), FForm(Form) {}

protected:
    void paintEvent(QPaintEvent*) override { FForm->PaintPreview(this); }

private:
    TCaretOptForm* FForm;
};

} // namespace

// ---------------------------------------------------------------------------
// Optional Messages

const std::array<uint8_t, 48> OptionalMessageOrder = {0,  3,  4,  1,  2,  5,  6,  53, 25, 24, 23, 18, 8,  15, 51, 32,
                                                      38, 45, 16, 35, 9,  10, 12, 33, 22, 19, 37, 14, 29, 30, 31, 39,
                                                      40, 41, 48, 49, 50, 26, 27, 28, 13, 21, 20, 44, 42, 34, 43, 52};

// Flattens a message template into one list line: each CR or LF becomes a space, "%s" becomes
// "###" and "%d" becomes "#". "Delete %d files?" is listed as "Delete # files?". Other percent
// signs are copied unchanged, also one at the very end of the text.
std::string OptionalMessageListText(const std::string& Text) {
    std::string Out;
    for (size_t I = 0; I < Text.size(); ++I) {
        const char C = Text[I];
        if (C == '\r' || C == '\n') Out += ' ';
        else if (C == '%' && I + 1 < Text.size() && Text[I + 1] == 's') { Out += "###"; ++I; }
        else if (C == '%' && I + 1 < Text.size() && Text[I + 1] == 'd') { Out += '#'; ++I; }
        else Out += C;
    }
    return Out;
}

TOptionalMsgForm::TOptionalMsgForm(QWidget* Owner) : TStdDlgForm(Owner, 460, 340) {
    setWindowTitle(QStringLiteral("Optional Messages"));
    auto* Label = new QLabel(QStringLiteral("The following &messages are optional. Uncheck boxes for the options that you do not want to be asked about:"), this);
    Label->setWordWrap(true);
    Label->setGeometry(Sc(8), Sc(6), Sc(444), Sc(32));
    ChkLstBx = new QListWidget(this);
    ChkLstBx->setGeometry(Sc(8), Sc(40), Sc(444), Sc(196));
    ChkLstBx->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Label->setBuddy(ChkLstBx);
    Lbl2 = new QLabel(QStringLiteral("The highlighted message will not be shown. Quenvale will assume that your default answer is:"), this);
    Lbl2->setWordWrap(true);
    Lbl2->setGeometry(Sc(8), Sc(242), Sc(300), Sc(44));
    AnswerCmbBx = new QComboBox(this);
    AnswerCmbBx->setGeometry(Sc(316), Sc(250), Sc(136), Sc(22));
    // A hint of a shortened item needs time to be read.
    ChkLstBx->setToolTipDuration(10 * 10000);
    connect(ChkLstBx, &QListWidget::itemChanged, this, [this](QListWidgetItem* Item) { ItemChanged(Item); });
    connect(ChkLstBx, &QListWidget::currentRowChanged, this, [this](int) { ShowAnswer(); });
    connect(AnswerCmbBx, QOverload<int>::of(&QComboBox::activated), this, [this](int I) { AnswerChosen(I); });
    // The form starts with the stored answers; RunOptionalMessagesDialog then replaces them with
    // its caller's block.
    LoadAnswers(Options.Internal.OptMsgs);
}

// Rebuilds the whole list from a block that holds one byte per message, indexed by message number
// and not by list row.
void TOptionalMsgForm::LoadAnswers(const std::vector<uint8_t>& Block) {
    Answers = Block;
    // A shorter block is padded with 0, which means "not remembered", so that indexing by message
    // number stays within range.
    if (Answers.size() < size_t(OptionalMessageCount)) Answers.resize(OptionalMessageCount, 0);
    // Setting a check state emits itemChanged; without the flag, filling the list would rewrite
    // the answers being shown.
    FFilling = true;
    ChkLstBx->clear();
    const QFontMetrics Metrics(ChkLstBx->font());
    const int ItemHeight = std::max(Metrics.height(), ChkLstBx->style()->pixelMetric(QStyle::PM_IndicatorHeight));
    // The room for text is the list's width less the check box, a scroll bar and a small margin.
    // The scroll bar is deducted even if none is visible.
    const int Room = ChkLstBx->width() - ItemHeight - ChkLstBx->style()->pixelMetric(QStyle::PM_ScrollBarExtent) - 10;
    for (uint8_t Id : OptionalMessageOrder) {
        const QString Whole = QString::fromUtf8(OptionalMessageListText(OptionalMessages[Id].Text));
        QString Shown = Whole;
        bool Shortened = false;
        // Characters are cut from the end until the text fits together with its three dots. The
        // whole text then moves to the tooltip.
        if (Metrics.horizontalAdvance(Shown) > Room) {
            Shortened = true;
            while (!Shown.isEmpty() && Metrics.horizontalAdvance(Shown + QStringLiteral("...")) > Room) Shown.chop(1);
            Shown += QStringLiteral("...");
        }
        auto* Item = new QListWidgetItem(Shown, ChkLstBx);
        Item->setFlags(Item->flags() | Qt::ItemIsUserCheckable);
        // The box is the reverse of the stored bit: checked means the message is still shown,
        // unchecked means its answer is remembered.
        Item->setCheckState((Answers[Id] & OptionalMessageRemembered) ? Qt::Unchecked : Qt::Checked);
        // IsShortened reads this mark back.
        Item->setData(Qt::UserRole, Shortened);
        if (Shortened) Item->setToolTip(Whole);
    }
    FFilling = false;
    SelectRow(0);
}

bool TOptionalMsgForm::IsShortened(int Row) const {
    QListWidgetItem* Item = ChkLstBx->item(Row);
    return Item && Item->data(Qt::UserRole).toBool();
}

// ShowAnswer is called directly as well, because currentRowChanged is not emitted when the row is
// already the current one.
void TOptionalMsgForm::SelectRow(int Row) {
    ChkLstBx->setCurrentRow(Row);
    ShowAnswer();
}

// Changing the check state emits itemChanged, so ItemChanged updates the answer just as for a
// click. A row outside the list is ignored.
void TOptionalMsgForm::SetRowChecked(int Row, bool Checked) {
    if (QListWidgetItem* Item = ChkLstBx->item(Row)) Item->setCheckState(Checked ? Qt::Checked : Qt::Unchecked);
}

void TOptionalMsgForm::ItemChanged(QListWidgetItem* Item) {
    if (FFilling) return;
    const int Row = ChkLstBx->row(Item);
    if (Row < 0) return;
    const uint8_t Id = MessageOf(Row);
    if (Item->checkState() == Qt::Checked) {
        // Checking the box forgets the answer too, not just the remembered bit.
        Answers[Id] = 0;
    } else {
        const uint16_t Allowed = OptionalMessages[Id].Buttons;
        // The low seven bits are the button number. An earlier answer is kept if the message
        // offers that button and it is not Cancel, which is never accepted as a remembered answer.
        uint8_t Answer = Answers[Id] & 0x7F;
        if (Answer == mbCancel || !(Allowed & ButtonBit(Answer))) {
            // 255 stands for "none found yet" and ends the loop once a button is taken. A message
            // with only OK and Cancel gets OK, the first permitted button in numeric order.
            Answer = 255;
            for (uint8_t B = 0; B < MessageButtonCount && Answer == 255; ++B)
                if (B != mbCancel && (Allowed & ButtonBit(B))) Answer = B;
            // A message that offers nothing but Cancel, or no button at all, falls back to OK.
            if (Answer == 255) Answer = mbOK;
        }
        Answers[Id] = uint8_t(OptionalMessageRemembered | Answer);
    }
    // Clicking a check box need not select its row, so the row is selected here for the answer box
    // to belong to the message just changed.
    ChkLstBx->setCurrentRow(Row);
    ShowAnswer();
}

// Shows the answer box only for a row whose message is suppressed, and refills it with the buttons
// that this message offers.
void TOptionalMsgForm::ShowAnswer() {
    const int Row = ChkLstBx->currentRow();
    const bool Hidden = Row >= 0 && (Answers[MessageOf(Row)] & OptionalMessageRemembered);
    Lbl2->setVisible(Hidden);
    AnswerCmbBx->setVisible(Hidden);
    if (!Hidden) return;
    const uint8_t Id = MessageOf(Row);
    AnswerCmbBx->clear();
    // The button number goes into the item's data because Cancel and buttons not offered are
    // skipped: for a message with No and OK, index 0 is button 1.
    for (uint8_t B = 0; B < MessageButtonCount; ++B)
        if (B != mbCancel && (OptionalMessages[Id].Buttons & ButtonBit(B))) AnswerCmbBx->addItem(SoNoAmp(SoAnswerCaptions[B]), int(B));
    // If the stored answer is not among the items, findData gives -1 and the box shows no choice.
    AnswerCmbBx->setCurrentIndex(AnswerCmbBx->findData(int(Answers[Id] & 0x7F)));
}

// Connected to activated, which only the user triggers, so refilling the box in ShowAnswer does
// not come through here.
void TOptionalMsgForm::AnswerChosen(int Index) {
    const int Row = ChkLstBx->currentRow();
    if (Row < 0 || Index < 0) return;
    Answers[MessageOf(Row)] = uint8_t(OptionalMessageRemembered | AnswerCmbBx->itemData(Index).toInt());
}

bool RunOptionalMessagesDialog(std::vector<uint8_t>& Block) {
    TOptionalMsgForm Form;
    // The form edits its own copy; Block is assigned only after OK.
    Form.LoadAnswers(Block);
    if (Form.ShowModal() != mrOk) return false;
    Block = Form.Answers;
    return true;
}

// ---------------------------------------------------------------------------
// Plain Text Files

const std::array<const char*, 12> PlainTextEncodingNames = {
    "UTF-8 (without BOM)", "UTF-8 (with BOM)", "Unicode", "Unicode (Big-Endian)",
    "Windows-1250 (Central European)", "Windows-1251 (Cyrillic)", "Windows-1252 (Western European)",
    "Windows-1253 (Greek)", "Windows-1254 (Turkish)", "Windows-1255 (Hebrew)", "Windows-1256 (Arabic)",
    "Windows-1257 (Baltic)"};
const std::array<const char*, 4> PlainTextLineEndNames = {"CR / LF", "CR only", "LF only", "LF / CR"};

TTxtSettingsForm::TTxtSettingsForm(QWidget* Owner) : TStdDlgForm(Owner, 320, 300) {
    setWindowTitle(QStringLiteral("Plain Text Files"));
    auto* Intro = new QLabel(QStringLiteral("On \"Save As\","), this);
    Intro->setGeometry(Sc(8), Sc(8), Sc(300), Sc(16));
    RadBtn1 = new QRadioButton(QStringLiteral("&show the \"File Conversion\" dialog"), this);
    RadBtn1->setGeometry(Sc(16), Sc(28), Sc(296), Sc(20));
    RadBtn2 = new QRadioButton(QStringLiteral("&always use the following options:"), this);
    RadBtn2->setGeometry(Sc(16), Sc(50), Sc(296), Sc(20));
    Panel = new QWidget(this);
    Panel->setGeometry(Sc(32), Sc(72), Sc(280), Sc(186));
    auto* EncLabel = new QLabel(QStringLiteral("En&coding:"), Panel);
    EncLabel->setGeometry(0, 0, Sc(200), Sc(16));
    LstBx = new QListWidget(Panel);
    LstBx->setGeometry(0, Sc(18), Sc(280), Sc(120));
    for (const char* Name : PlainTextEncodingNames) LstBx->addItem(QString::fromUtf8(Name));
    EncLabel->setBuddy(LstBx);
    auto* EndLabel = new QLabel(QStringLiteral("&End lines with:"), Panel);
    EndLabel->setGeometry(0, Sc(148), Sc(110), Sc(18));
    CRLFCmbBx = new QComboBox(Panel);
    CRLFCmbBx->setGeometry(Sc(112), Sc(146), Sc(120), Sc(22));
    for (const char* Name : PlainTextLineEndNames) CRLFCmbBx->addItem(QString::fromUtf8(Name));
    EndLabel->setBuddy(CRLFCmbBx);
    // The encoding list and the line end box can be used only while the second radio button is on.
    connect(RadBtn2, &QRadioButton::toggled, Panel, &QWidget::setEnabled);
}

// An encoding outside the list, such as -1, means "ask each time". Otherwise the number is the row
// in PlainTextEncodingNames, so 0 is UTF-8 without BOM.
void TTxtSettingsForm::Load(int32_t Encoding, uint8_t LineEnd) {
    const bool Ask = Encoding < 0 || Encoding >= int32_t(PlainTextEncodingNames.size());
    RadBtn1->setChecked(Ask);
    RadBtn2->setChecked(!Ask);
    // Set directly too, since toggled is not emitted when the button already has the wanted state.
    Panel->setEnabled(!Ask);
    // While asking is chosen, row 1 is preselected, so the list has a selection if the user
    // switches to fixed options.
    LstBx->setCurrentRow(Ask ? 1 : Encoding);
    // Line end values above 3 show as the last entry.
    CRLFCmbBx->setCurrentIndex(std::min<int>(LineEnd, 3));
}

void TTxtSettingsForm::Store(int32_t& Encoding, uint8_t& LineEnd) const {
    if (RadBtn1->isChecked()) {
        // Only the encoding records the choice to ask; LineEnd keeps the value the caller passed
        // in.
        Encoding = -1;
        return;
    }
    // A list without a current row gives -1, which would read as "ask"; it is stored as 0 instead.
    Encoding = std::max(0, LstBx->currentRow());
    LineEnd = uint8_t(std::max(0, CRLFCmbBx->currentIndex()));
}

bool RunPlainTextOptionsDialog(int32_t& Encoding, uint8_t& LineEnd) {
    TTxtSettingsForm Form;
    Form.Load(Encoding, LineEnd);
    if (Form.ShowModal() != mrOk) return false;
    Form.Store(Encoding, LineEnd);
    return true;
}

// ---------------------------------------------------------------------------
// Text Cursor Options

TCaretOptForm::TCaretOptForm(QWidget* Owner) : TStdDlgForm(Owner, 400, 330) {
    setWindowTitle(QStringLiteral("Text Cursor Options"));
    // Item 0 is "Auto" and items 1 to 20 are the thicknesses, so the index itself is the stored
    // value.
    auto MakeThickness = [this](QWidget* Parent, int Y) {
        auto* Label = new QLabel(QStringLiteral("&Thickness:"), Parent);
        Label->setGeometry(Sc(10), Sc(Y + 2), Sc(70), Sc(18));
        auto* Box = new QComboBox(Parent);
        Box->addItem(QStringLiteral("Auto"));
        for (int I = 1; I <= 20; ++I) Box->addItem(QString::number(I));
        Box->setGeometry(Sc(82), Sc(Y), Sc(64), Sc(22));
        Label->setBuddy(Box);
        connect(Box, QOverload<int>::of(&QComboBox::activated), this, [this](int) { ControlChange(); });
        return Box;
    };
    auto MakeColor = [this](QWidget* Parent, int X, int Y) {
        auto* Label = new QLabel(QStringLiteral("C&olor:"), Parent);
        Label->setGeometry(Sc(X), Sc(Y + 2), Sc(40), Sc(18));
        auto* Box = new TColorPalComboBox(Parent);
        Box->setGeometry(Sc(X + 42), Sc(Y), Sc(90), Sc(22));
        Label->setBuddy(Box);
        Box->OnChange = [this] { ControlChange(); };
        return Box;
    };
    auto* Std = new QGroupBox(QStringLiteral("Standard text cursor"), this);
    Std->setGeometry(Sc(8), Sc(6), Sc(190), Sc(86));
    InsCXCmbBx = MakeThickness(Std, 20);
    InsColCmbBx = MakeColor(Std, 10, 50);
    auto* Ovr = new QGroupBox(QStringLiteral("'Overwrite' text cursor"), this);
    Ovr->setGeometry(Sc(202), Sc(6), Sc(190), Sc(86));
    OvrCXCmbBx = MakeThickness(Ovr, 20);
    OvrColCmbBx = MakeColor(Ovr, 10, 50);
    IndChkBx = new QCheckBox(QStringLiteral("Text cursor &indicator"), this);
    IndChkBx->setGeometry(Sc(12), Sc(100), Sc(180), Sc(20));
    connect(IndChkBx, &QCheckBox::clicked, this, [this] { ControlChange(); });
    IndTrackBar = new QSlider(Qt::Horizontal, this);
    // The range is set before the connection: it raises the slider from 0 to 1, and the resulting
    // valueChanged would lead ControlChange to a colour box that is not made yet.
    IndTrackBar->setRange(1, 9);
    IndTrackBar->setGeometry(Sc(30), Sc(124), Sc(150), Sc(22));
    connect(IndTrackBar, &QSlider::valueChanged, this, [this](int) { ControlChange(); });
    IndColCmbBx = MakeColor(this, 202, 124);
    PreviewBox = new TSoPreviewBox(this, this);
    PreviewBox->setGeometry(Sc(8), Sc(156), Sc(384), Sc(130));
    const int Flash = QGuiApplication::styleHints()->cursorFlashTime();
    // The flash time covers one full cycle, so the caret toggles at half of it: 1000 ms gives 500.
    // If the system reports no blinking, the preview still blinks every 500 ms.
    BlinkTimer.setInterval(Flash > 0 ? Flash / 2 : 500);
    connect(&BlinkTimer, &QTimer::timeout, this, [this] {
        BlinkOn = !BlinkOn;
        PreviewBox->update();
    });
    BlinkTimer.start();
    Load(Record);
}

void TCaretOptForm::Load(const TCaretRecord& R) {
    Record = R;
    ShowValues();
}

// Copies Record to the controls. Values outside a control's range are limited for display only;
// Record keeps them until a control is changed.
void TCaretOptForm::ShowValues() {
    // Moving the slider emits valueChanged, which would run ControlChange while some controls
    // still show old values.
    FSetting = true;
    InsCXCmbBx->setCurrentIndex(std::clamp(Record.CX, 0, 20));
    OvrCXCmbBx->setCurrentIndex(std::clamp(Record.OvrCX, 0, 20));
    InsColCmbBx->SetValue(uint32_t(Record.Col));
    OvrColCmbBx->SetValue(uint32_t(Record.OvrCol));
    IndColCmbBx->SetValue(uint32_t(Record.IndCol));
    // Bit 0 of Flags switches the indicator on; its size and colour can be edited only then.
    const bool Ind = (Record.Flags & 1) != 0;
    IndChkBx->setChecked(Ind);
    IndTrackBar->setValue(std::clamp(Record.IndCX, 1, 9));
    IndTrackBar->setEnabled(Ind);
    IndColCmbBx->setEnabled(Ind);
    FSetting = false;
    PreviewBox->update();
}

// Reads all controls back into Record, whichever one changed, then shows the record again so that
// enabled states, corrected colours and the preview follow.
void TCaretOptForm::ControlChange() {
    if (FSetting) return;
    Record.CX = std::max(0, InsCXCmbBx->currentIndex());
    Record.OvrCX = std::max(0, OvrCXCmbBx->currentIndex());
    // White would vanish on a white page: it is stored as the automatic 0.
    auto Col = [](uint32_t V) { return V == 0xFFFFFFu ? 0 : int32_t(V); };
    Record.Col = Col(InsColCmbBx->Value());
    Record.OvrCol = Col(OvrColCmbBx->Value());
    // Only bit 0 is changed; the other flags pass through as loaded.
    Record.Flags = IndChkBx->isChecked() ? (Record.Flags | 1) : (Record.Flags & ~1);
    Record.IndCX = IndTrackBar->value();
    // The indicator's colour is stored as chosen, without the change from white to 0.
    Record.IndCol = int32_t(IndColCmbBx->Value());
    ShowValues();
}

// Draws the standard cursor in the upper half and the overwrite cursor in the lower one, each
// placed inside its own caption.
void TCaretOptForm::PaintPreview(QWidget* Target) {
    QPainter P(Target);
    const QRect R = Target->rect();
    P.fillRect(R, Qt::white);
    P.setPen(QColor(0x80, 0x80, 0x80));
    P.drawRect(R.adjusted(0, 0, -1, -1));
    QFont Font = QApplication::font();
    Font.setPointSize(14);
    P.setFont(Font);
    const QFontMetrics M(Font);
    const std::array<QString, 2> Captions = {QStringLiteral("Standard text cursor"), QStringLiteral("'Overwrite' text cursor")};
    // The edited record is turned into the caret options, so the sizes come from BuildCaretBitmap
    // and not from a calculation of the preview's own.
    TCaretOptions O;
    O.Flags = uint8_t(Record.Flags);
    O.Thickness = Record.CX;
    O.Color = TColor(Record.Col);
    O.OverwriteThickness = Record.OvrCX;
    O.OverwriteColor = TColor(Record.OvrCol);
    O.IndicatorSize = Record.IndCX;
    O.IndicatorColor = TColor(Record.IndCol);
    TCaretFontInfo F;
    F.Height = M.height();
    F.Descent = M.descent();
    for (int Half = 0; Half < 2; ++Half) {
        const int Top = R.height() * Half / 2;
        // Centres the line within its half: with a half of 65 pixels and a font 25 high, the text
        // starts 20 below the top.
        const int Y = Top + (R.height() / 2 - M.height()) / 2;
        const int X = Sc(20);
        P.setPen(Qt::black);
        P.drawText(X, Y + M.ascent(), Captions[size_t(Half)]);
        // In the dark phase of the blink only the caption is drawn.
        if (!BlinkOn) continue;
        TCaretSize Size{};
        BuildCaretBitmap(O, F, Size, Half ? cbOverwrite : 0);
        // The caret stands before the last word. In "Standard text cursor" the last space is at
        // index 13, so the width of the first 14 characters gives its position.
        const int LastWord = int(Captions[size_t(Half)].lastIndexOf(QLatin1Char(' '))) + 1;
        const int CaretX = X + M.horizontalAdvance(Captions[size_t(Half)].left(LastWord));
        // At least one pixel is drawn, and a height of 0 is replaced by the font's height.
        const int Width = std::max(1, int(Size.Width));
        const int Height = Size.Height > 0 ? int(Size.Height) : M.height();
        // The colour's low byte is red, then green, then blue. XOR with the inverted colour yields
        // the colour itself on white: for 0x0000FF the fill is (0, 255, 255), which turns white
        // into (255, 0, 0).
        const uint32_t C = uint32_t(Half ? Record.OvrCol : Record.Col);
        P.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        // The caret is drawn inverted over the text, as the document window does.
        P.fillRect(QRect(CaretX, Y + M.height() - Height, Width, Height), QColor(~C & 0xFF, ~(C >> 8) & 0xFF, ~(C >> 16) & 0xFF));
        // The next caption must be drawn normally, not combined by XOR.
        P.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
}

bool RunTextCursorOptionsDialog(TCaretRecord& Record) {
    TCaretOptForm Form;
    // Replaces the record that the constructor loaded with the caller's; the caller's changes only
    // after OK.
    Form.Load(Record);
    if (Form.ShowModal() != mrOk) return false;
    Record = Form.Record;
    return true;
}

// ---------------------------------------------------------------------------
// Default Zoom

namespace {
constexpr std::array<const char*, 7> SoZoomCaptions = {"&200%", "&100%", "&75%", "&Page width", "&Text width",
                                                       "&Whole pages", "Tw&o pages"};
// Parallel to the captions. Positive values are percentages, the negative ones are the fit modes,
// and 0 is left for "no fixed zoom".
constexpr std::array<int32_t, 7> SoZoomValues = {200, 100, 75, -1, -2, -3, -4};
} // namespace

TDefZoomForm::TDefZoomForm(QWidget* Owner) : TStdDlgForm(Owner, 300, 200) {
    setWindowTitle(QStringLiteral("Default Zoom"));
    SetHelpTopic(215100);
    ChkBx = new QCheckBox(QStringLiteral("&Always open documents with specified zoom:"), this);
    QFont Bold = ChkBx->font();
    Bold.setBold(true);
    ChkBx->setFont(Bold);
    ChkBx->setGeometry(Sc(8), Sc(8), Sc(286), Sc(20));
    connect(ChkBx, &QCheckBox::clicked, this, [this](bool On) {
        // Switching the option on starts at 100%; switching it off stores 0.
        Value = On ? 100 : 0;
        ShowValue();
    });
    for (size_t I = 0; I < Btns.size(); ++I) {
        auto* B = new QRadioButton(QString::fromUtf8(SoZoomCaptions[I]), this);
        // Exclusive buttons could not all be off, as they must be for 150% or when the option is
        // off. ShowValue sets the marks instead, and also restores the mark when the user clicks a
        // button that is already on.
        B->setAutoExclusive(false);
        // The three percentages fill the left column and the four fit modes the right one: index 5
        // lands in row 2 on the right.
        const int Column = I < 3 ? 0 : 1;
        const int Row = I < 3 ? int(I) : int(I) - 3;
        B->setGeometry(Sc(24 + Column * 130), Sc(36 + Row * 24), Sc(120), Sc(20));
        connect(B, &QRadioButton::clicked, this, [this, I] {
            Value = SoZoomValues[I];
            ShowValue();
        });
        Btns[I] = B;
    }
    Edt = new TValEdit(this);
    Edt->SetSepDigits(0);
    Edt->Min = MinZoomPercent;
    Edt->Max = MaxZoomPercent;
    Edt->SetTailString("%");
    Edt->setGeometry(Sc(24), Sc(134), Sc(70), Sc(21));
    Edt->OnValChange = [this](TValEdit*) {
        // Values written by ShowValue are ignored, and so are incomplete entries; Value keeps the
        // last valid choice meanwhile.
        if (FSetting || !Edt->IsValid()) return;
        Value = Edt->Value;
        ShowValue();
    };
    Load(Options.View.DefZoom);
}

void TDefZoomForm::Load(int32_t AValue) {
    // Negative values below -4 become -4 and large ones the maximum. A positive percentage below
    // the minimum counts as "off".
    Value = std::clamp(AValue, -4, MaxZoomPercent);
    if (Value > 0 && Value < MinZoomPercent) Value = 0;
    ShowValue();
}

// Brings the check box, the radio buttons and the field into line with Value. Typing 75 thus also
// marks the 75% button.
void TDefZoomForm::ShowValue() {
    FSetting = true;
    const bool On = Value != 0;
    ChkBx->setChecked(On);
    Edt->setEnabled(On);
    for (size_t I = 0; I < Btns.size(); ++I) {
        Btns[I]->setEnabled(On);
        Btns[I]->setChecked(On && Value == SoZoomValues[I]);
    }
    // The field holds a percentage only; for "off" and the fit modes it is empty.
    if (Value >= MinZoomPercent) {
        // A field that has the focus and already holds the value is not rewritten, so the user's
        // typing is left undisturbed.
        if (!(Edt->hasFocus() && Edt->IsValid() && Edt->Value == Value)) Edt->SetValue(Value);
    } else {
        Edt->Value = 100;
        Edt->SetUndefined(true);
    }
    FSetting = false;
}

// Button 0 accepts the dialog. Invalid text in the field is reported and the dialog result reset
// before anything is stored; an empty field passes, since the fit modes leave it empty.
void TDefZoomForm::ButtonClick(QObject* Sender) {
    if (IsDlgButton(Sender, 0)) {
        if (ChkBx->isChecked() && !Edt->text().trimmed().isEmpty() && !Edt->IsValid()) {
            Edt->ReportInvalid();
            SetModalResult(mrNone);
            return;
        }
        Options.View.DefZoom = Value;
    }
    TStdDlgForm::ButtonClick(Sender);
}

bool RunDefaultZoomDialog(int32_t& Value) {
    TDefZoomForm Form;
    Form.Load(Value);
    if (Form.ShowModal() != mrOk) return false;
    Value = Form.Value;
    return true;
}

// ---------------------------------------------------------------------------
// Font Sizes

std::string HalfPointsText(int32_t HalfPoints) {
    return HalfPoints % 2 ? std::to_string(HalfPoints / 2) + ".5" : std::to_string(HalfPoints / 2);
}

TFontSizesForm::TFontSizesForm(QWidget* Owner) : TStdDlgForm(Owner, 260, 250) {
    setWindowTitle(QStringLiteral("Font Sizes"));
    auto* Label = new QLabel(QStringLiteral("&Font sizes:"), this);
    Label->setGeometry(Sc(8), Sc(6), Sc(120), Sc(16));
    LstBx = new QListWidget(this);
    LstBx->setGeometry(Sc(8), Sc(24), Sc(120), Sc(180));
    Label->setBuddy(LstBx);
    UpDnEdt = new TUpDownEdit(this);
    // The field counts tenths of a point: the minimum 20 is 2 points, the step 5 half a point, and
    // the starting value 100 is 10 points.
    UpDnEdt->SetSepDigits(1);
    UpDnEdt->Min = 20;
    // 1000 points is the largest size a character can take and the largest the
    // stored list keeps; a larger entry would vanish at the next start.
    UpDnEdt->Max = 10000;
    UpDnEdt->Increment = 5;
    UpDnEdt->setGeometry(Sc(140), Sc(24), Sc(90), Sc(21));
    UpDnEdt->SetValue(100);
    AddBtn = new QPushButton(QStringLiteral("&Add"), this);
    AddBtn->setGeometry(Sc(140), Sc(52), Sc(112), Sc(22));
    RemoveBtn = new QPushButton(QStringLiteral("&Remove"), this);
    RemoveBtn->setGeometry(Sc(140), Sc(80), Sc(112), Sc(22));
    RestoreBtn = new QPushButton(QStringLiteral("Restore &Default"), this);
    RestoreBtn->setGeometry(Sc(140), Sc(108), Sc(112), Sc(22));
    connect(AddBtn, &QPushButton::clicked, this, [this] { AddClick(); });
    connect(RemoveBtn, &QPushButton::clicked, this, [this] { RemoveClick(); });
    connect(RestoreBtn, &QPushButton::clicked, this, [this] { RestoreClick(); });
    const std::vector<int32_t>& Current = Options.General.FontSizes;
    // An empty stored list stands for the built-in sizes.
    Load(Current.empty() ? std::vector<int32_t>(BuiltinFontSizes.begin(), BuiltinFontSizes.end()) : Current);
}

// The list must be in ascending order, because AddClick looks up its place by binary search.
void TFontSizesForm::Load(const std::vector<int32_t>& List) {
    Sizes = List;
    Fill(0);
}

// Rebuilds the list box after each change and selects the given row, limited to the rows that
// exist. Restore Default is enabled only while the sizes differ from the built-in ones.
void TFontSizesForm::Fill(int Select) {
    LstBx->clear();
    for (int32_t Hp : Sizes) LstBx->addItem(QString::fromStdString(HalfPointsText(Hp)));
    if (!Sizes.empty()) LstBx->setCurrentRow(std::clamp(Select, 0, int(Sizes.size()) - 1));
    RestoreBtn->setEnabled(!std::equal(Sizes.begin(), Sizes.end(), BuiltinFontSizes.begin(), BuiltinFontSizes.end()));
}

void TFontSizesForm::AddClick() {
    if (!UpDnEdt->IsValid()) {
        UpDnEdt->ReportInvalid();
        return;
    }
    // Tenths of a point become half points: 105 (10.5 points) gives 21, and 103 gives 20.6,
    // rounded to 21.
    const int32_t Hp = int32_t(std::lround(UpDnEdt->Value * 0.2));
    auto It = std::lower_bound(Sizes.begin(), Sizes.end(), Hp);
    // The row is taken before the insertion, which invalidates the iterator. A size already in the
    // list is not added again, only selected.
    const int Row = int(It - Sizes.begin());
    if (It == Sizes.end() || *It != Hp) Sizes.insert(It, Hp);
    Fill(Row);
}

void TFontSizesForm::RemoveClick() {
    // The last size cannot be removed, so the list never becomes empty here.
    if (Sizes.size() <= 1) {
        ShowWarningBox("Font sizes must include at least one item.");
        return;
    }
    const int Row = LstBx->currentRow();
    if (Row < 0 || Row >= int(Sizes.size())) return;
    Sizes.erase(Sizes.begin() + Row);
    // The selection moves to the next size; after removing row 4 of five it goes to row 3, the new
    // last one.
    Fill(std::min(Row, int(Sizes.size()) - 1));
}

void TFontSizesForm::RestoreClick() {
    Sizes.assign(BuiltinFontSizes.begin(), BuiltinFontSizes.end());
    Fill(0);
}

void TFontSizesForm::ButtonClick(QObject* Sender) {
    // Until button 0 is pressed, adding, removing and restoring change only the form's own Sizes.
    if (IsDlgButton(Sender, 0)) Options.General.FontSizes = Sizes;
    TStdDlgForm::ButtonClick(Sender);
}

bool RunFontSizesDialog() {
    TFontSizesForm Form;
    // Nothing is copied here: the form has loaded the sizes from Options and stored them itself.
    return Form.ShowModal() == mrOk;
}

} // namespace qv
