/*
 * Builds and runs a modal message box from the global MessageDlgInfo and turns the pressed button
 * into a result code. RunMessageDlgForm creates the form, whose constructor reads MessageDlgInfo,
 * lays out the controls by hand and clears the fields meant for one message; exec then waits until
 * ButtonPressed or closeEvent calls done. Buttons are tracked by index, and the cancel-role index
 * decides what Escape presses and which keyboard answers RememberAnswer leaves unrecorded. The
 * free functions around the form handle a plain last-resort box, the application's state and the
 * sounds.
 */
#include "foundation/MsgDlg.h"
#include "foundation/Units.h"

#include "foundation/BaseForm.h"
#include "foundation/DialogSupport.h"
#include "foundation/RichViewerControlsW.h"
#include "foundation/Utils.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFile>
#include <QFontMetrics>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>
#include <QStyle>

#include <algorithm>
#include <cstdio>

namespace qv {

namespace {

// Holds two %s places, both for the same answer list; a change in their number needs a matching
// change in the nested calls of ExplanationText.
const char* const ExplanationPattern =
    "By checking the \"Do not ask again\" box in this dialog, you have instructed Quenvale not to ask this "
    "question again in the future. Even so, Quenvale still needs to know what course of action to take. Please "
    "click on the relevant button above (%s) and Quenvale will record your choice of action. Subsequently, the "
    "current dialog will not be shown any more, and in the future Quenvale will automatically behave according "
    "to these recorded instructions. Please be careful. Your choice of answer will become the default answer. "
    "This question will not be asked any more.^p^p^b^RCaution!^d ^BIf you have changed your mind and want "
    "Quenvale to ask this question whenever necessary^A, it is absolutely imperative that you clear the \"Do not "
    "ask again\" check box before pressing %s in this dialog.^p^pIn the future you might want to reactivate this "
    "prompt. This is done through the Quenvale \"Tools | Options > General > Optional Messages\" dialog. Note "
    "that the \"Optional Messages\" dialog can also be used to change the default behaviour associated with any "
    "of the Quenvale optional dialogs.";

// Turns message text into label text: "&&" becomes "&", a single "&" stays, and CR LF or a lone CR
// becomes one line feed. "A && B\r\nC" gives "A & B", a line break and "C".
std::string MsgDlgDisplayText(const std::string& Text) {
    std::string Result;
    for (size_t I = 0; I < Text.size(); ++I) {
        char C = Text[I];
        if (C == '&' && I + 1 < Text.size() && Text[I + 1] == '&') {
            Result += '&';
            ++I;
        } else if (C == '\r') {
            Result += '\n';
            if (I + 1 < Text.size() && Text[I + 1] == '\n') ++I;
        } else {
            Result += C;
        }
    }
    return Result;
}

// Drops every "&", so "&Yes" reads "Yes" in the explanation; a doubled "&&" disappears altogether,
// unlike in MsgDlgDisplayText.
std::string MsgDlgWithoutAmpersands(const std::string& Caption) {
    std::string Result;
    for (char C : Caption)
        if (C != '&') Result += C;
    return Result;
}

QStyle::StandardPixmap MsgDlgIconOf(uint8_t Kind) {
    switch (Kind) {
    case mkWarning: return QStyle::SP_MessageBoxWarning;
    case mkError: return QStyle::SP_MessageBoxCritical;
    case mkInformation: return QStyle::SP_MessageBoxInformation;
    default: return QStyle::SP_MessageBoxQuestion;
    }
}

bool MsgDlgHas(uint16_t Buttons, uint8_t Button) { return (Buttons & ButtonBit(Button)) != 0; }

// Freedesktop sound names of the four icon sounds.
const char* MsgDlgSoundName(const std::string& NamePart) {
    if (NamePart == "Question") return "dialog-question";
    if (NamePart == "Asterisk") return "dialog-information";
    if (NamePart == "Hand") return "dialog-error";
    return "dialog-warning";
}

// True as soon as one data folder holds the sound in one of the three formats; only the stereo
// folder of the freedesktop theme is searched.
bool MsgDlgThemeHasSound(const std::string& NamePart) {
    QString Name = QString::fromLatin1(MsgDlgSoundName(NamePart));
    for (const QString& Folder : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
        for (const char* Extension : {".oga", ".ogg", ".wav"})
            if (QFile::exists(Folder + "/sounds/freedesktop/stereo/" + Name + Extension)) return true;
    return false;
}

} // namespace

// ---------------------------------------------------------------------------
// The window side of MsgBox.h

bool IsApplicationTerminating() {
    // Also true when no QApplication exists, because the cast of a null or console-only instance
    // gives null. Widgets cannot be created in that state either.
    return QCoreApplication::closingDown() || !qobject_cast<QApplication*>(QCoreApplication::instance());
}

void BringApplicationToFront() {
    if (IsApplicationTerminating()) return;
    if (QWidget* Active = QApplication::activeWindow()) Active->raise();
}

void ShowPlainMessageBox(const std::string& Text) {
    if (MessageBoxHookActive()) {
        // Tests meet the last-resort box like any other question.
        TMessageDlgInfo Saved = MessageDlgInfo;
        // The box borrows the global description, so the previous content is saved and put back
        // afterwards; the fresh value keeps an old button choice or optional id out of this box.
        MessageDlgInfo = TMessageDlgInfo{};
        // Doubling each "&" cancels the halving in MsgDlgDisplayText, so a raw "&&" is still shown
        // as "&&".
        MessageDlgInfo.Text = QString::fromStdString(Text).replace('&', "&&").toStdString();
        MessageDlgInfo.Kind = mkPlain;
        MessageDlgInfo.Buttons = mbsOK;
        MessageDlgInfo.Caption = QCoreApplication::applicationName().toStdString();
        ShowMessageDialog();
        MessageDlgInfo = Saved;
        return;
    }
    // Without a running application no window can open, so the text goes to stderr instead of
    // being lost.
    if (IsApplicationTerminating()) {
        std::fprintf(stderr, "%s\n", Text.c_str());
        return;
    }
    QMessageBox Box(QMessageBox::NoIcon, QCoreApplication::applicationName(), QString::fromStdString(Text),
                    QMessageBox::Ok);
    Box.exec();
}

// Returns the form's own Result, which ButtonPressed and closeEvent set before they call done.
// MessageDlgInfo must be filled in before the form is constructed.
int RunMessageDlgForm() {
    TMessageDlgForm Form;
    Form.exec();
    return Form.Result;
}

// ---------------------------------------------------------------------------

std::string TMessageDlgForm::ExplanationText(const std::vector<std::string>& Answers) {
    std::string List;
    for (size_t I = 0; I < Answers.size(); ++I) {
        // Two answers are joined by " or " alone; three give "A, B, or C", with the comma kept
        // before the last.
        if (I > 0) List += Answers.size() == 2 ? " or " : I + 1 == Answers.size() ? ", or " : ", ";
        List += "^b" + Answers[I] + "^d";
    }
    // Each call supplies List for one %s, the inner call for the first and the outer for the
    // second.
    return FormatMessage(FormatMessage(ExplanationPattern, List), List);
}

TMessageDlgForm::TMessageDlgForm() : QDialog(nullptr) {
    EnsureInterfaceFontMeasured();
    TMessageDlgInfo& Info = MessageDlgInfo;
    // An id of 255 marks a message that is not optional: it gets no check box, so RememberAnswer
    // has nothing to record.
    FOptionalId = Info.OptionalId;
    FButtons = Info.Buttons;
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setModal(true);

    if (!Info.Caption.empty()) {
        setWindowTitle(QString::fromStdString(Info.Caption));
        // The caption serves one message only; left in place, it would become the title of the
        // next one.
        Info.Caption.clear();
    } else if (Info.Kind < MessageKindCaptions.size()) {
        setWindowTitle(QString::fromLatin1(MessageKindCaptions[Info.Kind]));
    }

    const int Margin = ScaleToUIFont(15);
    const int StepY = ScaleToUIFont(13);
    const int ButtonWidth = ScaleToUIFont(WideMessageButtons ? 166 : 83);
    const int ButtonHeight = ScaleToUIFont(23);
    const int Gap = ScaleToUIFont(6);
    int Count = 0;
    for (int I = 0; I < MessageButtonCount; ++I)
        if (MsgDlgHas(FButtons, uint8_t(I))) ++Count;
    // Three buttons of 83 with gaps of 6 take 3 * 83 + 2 * 6 = 261. The max keeps an empty set
    // from counting a negative gap.
    const int RowWidth = Count * ButtonWidth + std::max(0, Count - 1) * Gap;

    // Text block, measured with word breaks and expanded tabs.
    QString Shown = QString::fromStdString(MsgDlgDisplayText(Info.Text));
    // Long text wraps at this limit; shorter text gives its measured width, which lets the dialog
    // shrink around it.
    int WidthLimit = std::min(ScaleToUIFont(450), ScreenWidth / 2);
    QRect Measured = QFontMetrics(font()).boundingRect(QRect(0, 0, WidthLimit, 100000),
                                                       Qt::TextWordWrap | Qt::TextExpandTabs, Shown);
    int TextWidth = Measured.width();
    int TextHeight = Measured.height();
    int ContentHeight = TextHeight;
    int Shift = 0;
    // Kinds from mkPlain on have no icon, so Shift stays 0 and the text starts at the margin.
    if (Info.Kind < mkPlain) {
        int IconSize = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
        IconImg = new QLabel(this);
        IconImg->setGeometry(Margin, StepY, IconSize, IconSize);
        IconImg->setPixmap(style()->standardIcon(MsgDlgIconOf(Info.Kind), nullptr, this).pixmap(IconSize, IconSize));
        Shift = IconSize + Margin;
        ContentHeight = std::max(TextHeight, IconSize);
    }
    TextLbl = new QLabel(this);
    TextLbl->setTextFormat(Qt::PlainText);
    TextLbl->setWordWrap(true);
    TextLbl->setText(Shown);
    TextLbl->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The extra pixel keeps a line that just fits the measured width from wrapping again and
    // needing more height than was measured.
    TextLbl->setGeometry(Margin + Shift, StepY, TextWidth + 1, TextHeight);

    // The three steps are the space above the content, between content and buttons, and below the
    // buttons: 32 + 23 + 3 * 13 = 94 for content 32 high.
    int ClientHeight = ContentHeight + ButtonHeight + 3 * StepY;
    int CheckWidth = 0;
    const bool OkOnly = FButtons == mbsOK;
    if (FOptionalId != 255) {
        DontAskChkBx = new QCheckBox(OkOnly ? tr("Do not &show this message again") : tr("Do not a&sk again"), this);
        // Never narrower than its caption needs in the interface font: the buttons
        // move right to make room rather than cut the caption.
        CheckWidth = std::max(ScaleToUIFont(OkOnly ? 180 : 110), DontAskChkBx->sizeHint().width());
        int CheckHeight = ScaleToUIFont(17);
        int ButtonTop = ContentHeight + 2 * StepY;
        DontAskChkBx->setGeometry(Margin / 2, ButtonTop + ButtonHeight - CheckHeight, CheckWidth, CheckHeight);
        QObject::connect(DontAskChkBx, &QCheckBox::toggled, this, [this] { ShowExplanation(); });
        // With OK alone there is no choice to explain, so the viewer and its frame stay null and
        // ShowExplanation returns at once.
        if (!OkOnly) {
            Bevel = new QFrame(this);
            Bevel->setFrameShape(QFrame::Box);
            Bevel->setFrameShadow(QFrame::Sunken);
            Bevel->hide();
            ExplanationViewer = new TRichViewer(this);
            ExplanationViewer->hide();
        }
    }
    int ClientWidth = std::max(TextWidth + Shift, RowWidth + (DontAskChkBx ? CheckWidth + 2 * Margin : 0)) + 2 * Margin;
    setFixedSize(ClientWidth, ClientHeight);
    TPoint At = CenterOnScreenByHalves(ClientWidth, ClientHeight);
    move(At.X, At.Y);

    // Default and cancel roles.
    int Default = Info.DefaultButton;
    // A requested default counts only if its button is in the set; otherwise the first of OK, Yes,
    // Retry and Cancel takes over.
    if (Default == 255 || !MsgDlgHas(FButtons, uint8_t(Default)))
        Default = MsgDlgHas(FButtons, mbOK) ? mbOK
                  : MsgDlgHas(FButtons, mbYes) ? mbYes
                  : MsgDlgHas(FButtons, mbRetry) ? mbRetry
                                                  : mbCancel;
    // For Yes and No the cancel role falls to No. The final mbOK may name a button outside the
    // set, so Buttons at this index can be null.
    CancelButtonIndex = MsgDlgHas(FButtons, mbCancel) ? mbCancel : MsgDlgHas(FButtons, mbNo) ? mbNo : mbOK;
    DefaultButtonIndex = Default;

    // Beside the check box the row takes a quarter of the spare width on its left. With check
    // width 110, margin 15, row 172 and client width 342, the spare is 30 and X is 110 + 30 + 7 =
    // 147.
    int X = DontAskChkBx ? CheckWidth + 2 * Margin + (ClientWidth - CheckWidth - 2 * Margin - RowWidth) / 4
                         : (ClientWidth - RowWidth) / 2;
    int Top = ContentHeight + 2 * StepY;
    // Buttons stand in index order, except that LastButton is taken out and appended at the end;
    // 255 leaves the order alone.
    std::vector<int> Order;
    for (int I = 0; I < MessageButtonCount; ++I)
        if (I != Info.LastButton) Order.push_back(I);
    if (Info.LastButton < MessageButtonCount) Order.push_back(Info.LastButton);
    for (int I : Order) {
        if (!MsgDlgHas(FButtons, uint8_t(I))) continue;
        auto* Button = new QPushButton(QString::fromStdString(MessageButtonCaptions[size_t(I)]), this);
        Button->setGeometry(X, Top, ButtonWidth, ButtonHeight);
        Button->setAutoDefault(true);
        // The filter sees Enter before the button turns it into a click, which is how a key press
        // is told from a mouse click.
        Button->installEventFilter(this);
        X += ButtonWidth + Gap;
        Buttons[size_t(I)] = Button;
        if (I == Default) {
            Button->setDefault(true);
            Button->setFocus();
        }
        QObject::connect(Button, &QPushButton::clicked, this, [this, I] { ButtonPressed(I); });
        // Buttons that return mrCancel are left out of the explanation. The list must be complete
        // before ExplanationText is called below.
        if (MessageButtonResults[size_t(I)] != mrCancel)
            Answers.push_back(MsgDlgWithoutAmpersands(MessageButtonCaptions[size_t(I)]));
    }
    // Like the caption, these two choices are used up by one message.
    Info.DefaultButton = 255;
    Info.LastButton = 255;

    // The viewer starts right below the collapsed dialog, and this is also the height to which
    // unticking the box returns.
    FViewerTop = ClientHeight;
    if (ExplanationViewer) {
        const int ViewerMargin = 4;
        ExplanationViewer->Margin = ViewerMargin;
        ExplanationViewer->BackgroundColor = palette().color(QPalette::ToolTipBase);
        ExplanationViewer->TextColor = palette().color(QPalette::ToolTipText);
        ExplanationViewer->FontSize = 8;
        ExplanationViewer->setGeometry(Margin / 2 + 2, FViewerTop, ClientWidth - Margin - 4, 10);
        ExplanationViewer->SetText(ExplanationText(Answers));
        // The height follows from the lines that SetText produced at the width set above: 12 lines
        // of 14 with margin 4 need 12 * 14 + 8 = 176.
        ExplanationViewer->resize(ExplanationViewer->width(),
                                  int(ExplanationViewer->Lines.size()) * ExplanationViewer->LineHeight + 2 * ViewerMargin);
        Bevel->setGeometry(ExplanationViewer->geometry().adjusted(-2, -2, 2, 2));
    }
}

void TMessageDlgForm::ShowExplanation() {
    if (!ExplanationViewer) return;
    bool Ticked = DontAskChkBx->isChecked();
    // The size is fixed, so opening the explanation means fixing a new height: the viewer's bottom
    // plus 8.
    int Height = Ticked ? ExplanationViewer->y() + ExplanationViewer->height() + 8 : FViewerTop;
    setFixedSize(width(), Height);
    ExplanationViewer->setVisible(Ticked);
    Bevel->setVisible(Ticked);
    // The grown dialog keeps its bottom edge inside the work area.
    TRect Work;
    GetWorkArea(Work);
    // The dialog only moves up, and never above the top of the work area, even if it is taller
    // than that area. Unticking does not move it back.
    if (y() + height() > Work.Bottom) move(x(), std::max(Work.Top, Work.Bottom - height()));
}

void TMessageDlgForm::RememberAnswer(int ButtonIndex) {
    if (!DontAskChkBx || !DontAskChkBx->isChecked()) return;
    // Cancel is no answer to repeat in future, so it is not stored even with the box ticked.
    if (ButtonIndex == mbCancel) return;
    // Escape, or Enter on the focused cancel-role button, answers for this time only.
    if (ButtonIndex == CancelButtonIndex && FKeyTriggered) return;
    RememberOptionalAnswer(FOptionalId, uint8_t(ButtonIndex), FButtons);
}

// RememberAnswer must run first, since it reads the key flag that the next line clears.
void TMessageDlgForm::ButtonPressed(int ButtonIndex) {
    RememberAnswer(ButtonIndex);
    FKeyTriggered = false;
    Result = MessageButtonResults[size_t(ButtonIndex)];
    done(Result);
}

// Only notes the key and passes the event on, so the button still reacts to Enter itself.
bool TMessageDlgForm::eventFilter(QObject* Watched, QEvent* Event) {
    if (Event->type() == QEvent::KeyPress) {
        auto* Key = static_cast<QKeyEvent*>(Event);
        if ((Key->key() == Qt::Key_Return || Key->key() == Qt::Key_Enter) &&
            Watched == Buttons[size_t(CancelButtonIndex)])
            FKeyTriggered = true;
    }
    return QDialog::eventFilter(Watched, Event);
}

void TMessageDlgForm::keyPressEvent(QKeyEvent* Event) {
    if (Event->key() == Qt::Key_Escape && Event->modifiers() == Qt::NoModifier) {
        // click runs ButtonPressed at once, so the flag has to be set before it. Without a
        // cancel-role button Escape is swallowed, which keeps QDialog from rejecting the dialog.
        if (QPushButton* Cancel = Buttons[size_t(CancelButtonIndex)]) {
            FKeyTriggered = true;
            Cancel->click();
        }
        return;
    }
    QDialog::keyPressEvent(Event);
}

// Closing the window bypasses ButtonPressed: nothing is remembered, and the result is mrCancel
// even for a set without a Cancel button, so callers must expect it.
void TMessageDlgForm::closeEvent(QCloseEvent* Event) {
    Event->ignore();
    Result = mrCancel;
    done(mrCancel);
}

// ---------------------------------------------------------------------------

void PlaySystemSoundForIcon(uint32_t IconType) {
    // The theme lookup is handed over as a callback; an empty name means silence.
    std::string Sound = SystemSoundForIcon(IconType, MsgDlgThemeHasSound);
    if (!Sound.empty()) QApplication::beep();
}

} // namespace qv
