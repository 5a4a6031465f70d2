/*
 * Puts one proposed correction at a time before the user and hands the choice back to the run as a
 * number. AskAutocorrectReview fills a single reused window, disables the other windows and spins
 * a local event loop until a button handler has set Answer or the document is gone. Meanwhile a
 * timer blinks the change by taking the document's selection away and giving it back. The run
 * reaches all this through the review hooks, and its Hide hook must follow the last question,
 * since the other windows stay disabled between questions.
 */
#include "proofing/AutocorrectForm.h"

#include "document/Doc.h"
#include "document/Services.h"
#include "foundation/Locale.h"
#include "foundation/MsgBox.h"
#include "foundation/WindowOwner.h"
#include "platform/Locale.h"
#include "proofing/Autocorrect.h"
#include "proofing/AutocorrectOptionsForm.h"
#include "proofing/AutocorrectReview.h"
#include "commands/Command.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include <vector>

namespace qv {

namespace {

QPointer<TAutocorrectForm> AcReviewForm;
// Weak pointers, since a window may be destroyed while the run lasts; such entries read as null
// and are skipped.
std::vector<QPointer<QWidget>> AcDisabledWindows;
// The selection the blink took away, while it is hidden.
std::vector<TPooledFragment> BlinkSaved;

QString AcQ(const WideString& Text) { return QString::fromUtf16(Text.data(), qsizetype(Text.size())); }

// Every other window waits while the run lasts.
void AcDisableOthers(QWidget* Keep) {
    // A filled list means an earlier question of this run has already disabled the windows.
    if (!AcDisabledWindows.empty()) return;
    // Only windows found enabled are recorded, so one that was disabled before the run stays so
    // after it.
    for (QWidget* W : QApplication::topLevelWidgets())
        if (W != Keep && W->isEnabled() && W->isVisible()) {
            W->setEnabled(false);
            AcDisabledWindows.emplace_back(W);
        }
}

void AcEnableOthers() {
    for (auto& W : AcDisabledWindows)
        if (W) W->setEnabled(true);
    AcDisabledWindows.clear();
}

// Looks the document up by serial, because a pointer to it may already dangle. With no lookup
// installed, or serial 0, the document counts as present.
bool AcDocGone(int32_t Serial) {
    if (IsApplicationTerminating()) return true;
    return DispatcherQueries().FindBySerial && Serial != 0 && !DispatcherQueries().FindBySerial(Serial);
}

} // namespace

TAutocorrectForm::TAutocorrectForm(QWidget* Owner) : TFormEx(Owner) {
    setObjectName("AutocorrectForm");
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // Not modal to Qt; AcDisableOthers does the blocking instead, and keeps it up from one
    // question to the next.
    setModal(false);
    setFixedSize(474, 87);
    auto* Caption = new QLabel("Suggested correction:", this);
    Caption->setGeometry(8, 4, 200, 16);
    auto* Bevel = new QFrame(this);
    Bevel->setFrameShape(QFrame::Box);
    Bevel->setGeometry(8, 22, 268, 58);
    Correct2Lbl = new QLabel(Bevel);
    Correct2Lbl->setGeometry(4, 2, 262, 54);
    QFont Bold("Arial");
    Bold.setBold(true);
    Correct2Lbl->setFont(Bold);
    Correct2Lbl->setWordWrap(true);
    ExceptionBtn = new QToolButton(Bevel);
    // Replaces the full width set above: 4 + 204 ends at 208, clear of the button at 212.
    Correct2Lbl->setGeometry(4, 2, 204, 54);
    ExceptionBtn->setGeometry(212, 17, 24, 24);
    ExceptionBtn->setText("+");
    connect(ExceptionBtn, &QToolButton::clicked, this, [this] { ExceptionBtnClick(); });
    OptionsBtn = new QToolButton(Bevel);
    OptionsBtn->setGeometry(238, 17, 24, 24);
    OptionsBtn->setText("...");
    connect(OptionsBtn, &QToolButton::clicked, this, [this] { OptionsBtnClick(); });
    struct TButton {
        QPushButton** Field;
        const char* Text;
        int Tag;
        int X, Y;
    } Buttons[] = {{&AcceptBtn, "&Accept", 1, 282, 4},        {&AcceptAllBtn, "Accept A&ll", 2, 282, 32},
                   {&AutoCorrAllBtn, "A&utoCorrect All", 3, 282, 60}, {&RejectBtn, "&Reject", 4, 384, 4},
                   {&RejectAllBtn, "R&eject All", 5, 384, 32},  {&CancelBtn, "Cancel", 6, 384, 60}};
    for (const TButton& B : Buttons) {
        auto* Button = new QPushButton(B.Text, this);
        Button->setGeometry(B.X, B.Y, B.X < 380 ? 98 : 86, 24);
        const int Tag = B.Tag;
        connect(Button, &QPushButton::clicked, this, [this, Tag] { BtnClick(Tag); });
        *B.Field = Button;
    }
    AcceptBtn->setDefault(true);
    CancelBtn->setProperty("CancelRole", true);
    BlinkTimer = new QTimer(this);
    BlinkTimer->setInterval(200);
    connect(BlinkTimer, &QTimer::timeout, this, [this] { BlinkTick(); });
}

void TAutocorrectForm::OptionsBtnClick() { RunAutocorrectOptions(ReviewLang, std::string()); }

// The count runs 0 to 6 at 200 ms a tick. From 0, the sixth tick (1.2 s) hides the change and the
// seventh (1.4 s) wraps to 0 and shows it again.
void TAutocorrectForm::BlinkTick() {
    if (!BlinkDoc || AcDocGone(BlinkDocSerial)) return;
    BlinkCount = (BlinkCount + 1) % 7;
    if (BlinkCount == 6 && !BlinkHidden) {
        // The change is shown as the selection: hidden by taking the selection
        // away for a tick, and given back.
        BlinkSaved.emplace_back(AcquirePooledFragment());
        // The copy must be taken before Clear, as ShowChange restores the selection from it.
        BlinkSaved.back()->AssignMemory(*BlinkDoc->Selection);
        BlinkDoc->Selection->Clear();
        BlinkDoc->Repaint();
        BlinkHidden = 1;
    } else if (BlinkCount == 0 && BlinkHidden) {
        ShowChange();
    }
}

void TAutocorrectForm::ShowChange() {
    if (!BlinkHidden) return;
    BlinkHidden = 0;
    if (BlinkDoc && !AcDocGone(BlinkDocSerial) && !BlinkSaved.empty()) {
        BlinkDoc->Selection->AssignMemory(*BlinkSaved.back());
        BlinkDoc->Repaint();
    }
    // Dropped even when the document is gone, so the next hide starts with an empty list.
    BlinkSaved.clear();
}

// Only records the answer; the poll in AskAutocorrectReview notices it within about 50 ms and ends
// the wait.
void TAutocorrectForm::BtnClick(int Tag) { Answer = uint8_t(Tag); }

void TAutocorrectForm::ExceptionBtnClick() {
    if (TAutocorrectManager* M = AutocorrectManager())
        TAutocorrectLangOptions::AddException(M->GetLangOptions(ReviewLang).OtherEx, WideToCp1252(ReviewWord), ReviewLang);
    // The same answer as Reject, given even when there is no manager to take the exception.
    Answer = 4;
}

void TAutocorrectForm::closeEvent(QCloseEvent* Event) {
    // Closing the window unanswered counts as Cancel; an answer already given is kept.
    if (Answer == 0) Answer = 6;
    TFormEx::closeEvent(Event);
}

TAutocorrectForm* AutocorrectReviewForm() { return AcReviewForm; }

int AskAutocorrectReview(TDoc& Doc, const WideString& Text, const WideString& Word, uint16_t Language, bool CheckOnly) {
    if (!AcReviewForm) {
        AcReviewForm = new TAutocorrectForm(nullptr);
        // The form must outlive a close, as its fields are read after the wait and the next
        // question reuses it.
        AcReviewForm->setAttribute(Qt::WA_DeleteOnClose, false);
        if (FormServices().PlaceFormAtBottom) FormServices().PlaceFormAtBottom(AcReviewForm, 1);
    }
    TAutocorrectForm& F = *AcReviewForm;
    const int32_t Serial = Doc.DocSerial;
    F.CheckOnly = CheckOnly;
    if (!CheckOnly) {
        F.setWindowTitle(QString::fromStdString("AutoCorrect: " + GetLanguageDisplayName(Language)));
        F.ReviewLang = Language;
        F.ReviewWord = Word;
        F.Correct2Lbl->setText(AcQ(Text));
        F.ExceptionBtn->setToolTip(QString("Add \"%1\" to the exceptions").arg(AcQ(Word)));
        F.ExceptionBtn->setVisible(!Word.empty());
        F.OptionsBtn->setToolTip(QString::fromStdString(CommandManager().GetHint(860, false, true, false)));
        F.OptionsBtn->setVisible(true);
        F.SetHelpTopic(20100);
        F.BlinkDoc = &Doc;
        F.BlinkDocSerial = Serial;
        F.BlinkCount = 0;
        F.BlinkHidden = 0;
        F.BlinkTimer->start();
    } else {
        F.ExceptionBtn->setVisible(false);
        F.OptionsBtn->setVisible(false);
    }
    for (QWidget* W : {static_cast<QWidget*>(F.AcceptBtn), static_cast<QWidget*>(F.AcceptAllBtn),
                       static_cast<QWidget*>(F.AutoCorrAllBtn), static_cast<QWidget*>(F.RejectBtn),
                       static_cast<QWidget*>(F.RejectAllBtn)})
        W->setEnabled(!CheckOnly);
    // Cleared before events run, or the previous question's answer would end this wait at once.
    F.Answer = 0;
    // The review runs as a modal window would: above the main window it checks.
    KeepAboveOwner(&F);
    F.show();
    AcDisableOthers(&F);
    if (CheckOnly) {
        // A check does not wait: it handles pending events once and returns 0 if nothing was
        // pressed, so Cancel, the one answer button left enabled, can still stop a long run.
        QApplication::processEvents();
        return AcDocGone(Serial) ? 7 : F.Answer;
    }
    QEventLoop Loop;
    QTimer Poll;
    QObject::connect(&Poll, &QTimer::timeout, &Loop, [&] {
        if (F.Answer != 0 || AcDocGone(Serial)) Loop.quit();
    });
    Poll.start(50);
    while (F.Answer == 0 && !AcDocGone(Serial)) Loop.exec();
    Poll.stop();
    F.BlinkTimer->stop();
    // Tested before ShowChange: with the document gone, the saved selection is thrown away rather
    // than restored.
    if (AcDocGone(Serial)) {
        F.BlinkHidden = 0;
        BlinkSaved.clear();
        F.BlinkDoc = nullptr;
        return 7;
    }
    // A change hidden at this moment gets its selection back before the run goes on. BlinkDoc is
    // cleared only afterwards, because ShowChange needs it.
    F.ShowChange();
    F.BlinkDoc = nullptr;
    if (AutocorrectManager()) AutocorrectManager()->ReviewShown = true;
    return F.Answer;
}

void InstallAutocorrectReviewWindow() {
    AutocorrectReviewHooks().Ask = AskAutocorrectReview;
    AutocorrectReviewHooks().Hide = [] {
        AcEnableOthers();
        if (AcReviewForm) AcReviewForm->hide();
    };
}

void RemoveAutocorrectReviewWindow() {
    // The hooks go first, so the run can no longer reach the window; deleting it then nulls
    // AcReviewForm.
    AutocorrectReviewHooks() = TAutocorrectReviewHooks{};
    AcEnableOthers();
    delete AcReviewForm;
}

} // namespace qv
