/*
 * Shows the update window, fetches the release file for it and passes download progress to the
 * controls. Continue downloads the file to a temporary name, has it parsed and compared, and then
 * either turns the window to its second page or reports and closes. Update opens a page in the
 * browser and ends the window. The download runs on the calling thread there, while
 * TDownloadThread runs one on a worker; the two progress classes therefore move each value to the
 * thread of the control that shows it. RunAutoUpdateCheck wraps the whole in one modal call.
 */
#include "shell/CheckUpdateForm.h"

#include "foundation/CommonDlg.h"
#include "foundation/DialogSupport.h"
#include "foundation/Files.h"
#include "foundation/Links.h"
#include "foundation/MsgBox.h"
#include "foundation/Options.h"
#include "foundation/Pictures.h"
#include "foundation/Units.h"
#include "platform/Application.h"
#include "platform/HttpFetch.h"
#include "shell/StatusBar.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>

#include <cstdio>
#include <functional>

namespace qv {

namespace {

constexpr int32_t UpdateFoundSoundEvent = 1002;

// Message texts here break lines with a lone "\r", which becomes "\n" for Qt. A "\r\n" would turn
// into two breaks, so this is not meant for text that already has both.
QString UpdQ(const std::string& Text) {
    return QString::fromStdString(Text).replace(QLatin1Char('\r'), QLatin1Char('\n'));
}

// Runs a call on the thread of the object, at once when that is this thread.
template <class TCall>
void UpdOnThreadOf(QObject* Object, TCall Call) {
    if (!Object) return;
    if (QThread::currentThread() == Object->thread()) {
        Call();
        return;
    }
    // The call may wait in the queue while the object is destroyed. The guard turns null in that
    // case and the call is dropped; the object must still exist when the call is queued.
    QPointer<QObject> Guard(Object);
    QMetaObject::invokeMethod(
        Object,
        [Guard, Call] {
            if (Guard) Call();
        },
        Qt::QueuedConnection);
}

// The main window's status bar: values from any thread reach it on its own.
class TStatusBarProgress : public TDownloadProgress {
public:
    void SetProgressRange(int32_t Minimum, int32_t Maximum) override {
        // The bar is looked up when the call runs, not when it is queued, so a status bar that has
        // gone in the meantime is simply passed over.
        QueueOrRun([Minimum, Maximum] {
            if (TStatusBar* Bar = MainStatusBar()) {
                Bar->SetProgressRange(Minimum, Maximum);
                Bar->update();
            }
        });
    }
    void SetProgressPosition(int32_t Position) override {
        QueueOrRun([Position] {
            if (TStatusBar* Bar = MainStatusBar()) {
                Bar->SetProgressPosition(Position);
                Bar->update();
            }
        });
    }

private:
    // A call made on the user interface thread takes effect before this returns; from another
    // thread it is only queued, and the download goes on without waiting for it.
    static void QueueOrRun(std::function<void()> Call) {
        if (OnUserInterfaceThread()) Call();
        else QueueCall(std::move(Call));
    }
};

// Applied to the beta page's address, which comes from the update file: only https with something
// after the scheme, and no blanks, control characters, quotes or backslashes.
bool UpdIsWebAddress(const std::string& Address) {
    if (Address.rfind("https://", 0) != 0 || Address.size() <= 8) return false;
    for (unsigned char C : Address)
        if (C <= 0x20 || C == 0x7F || C == '"' || C == '\\') return false;
    return true;
}

} // namespace

TDownloadProgress& StatusBarDownloadProgress() {
    static TStatusBarProgress Progress;
    return Progress;
}

// ---------------------------------------------------------------------------
// Progress on a bar, and the worker

void TProgressBarDownloadProgress::SetProgressRange(int32_t Minimum, int32_t Maximum) {
    // The pointer is copied so that the queued call holds the bar and not this object, which may
    // be gone by the time the call runs.
    QProgressBar* Bar = FBar;
    UpdOnThreadOf(Bar, [Bar, Minimum, Maximum] { Bar->setRange(Minimum, Maximum); });
}

void TProgressBarDownloadProgress::SetProgressPosition(int32_t Position) {
    QProgressBar* Bar = FBar;
    UpdOnThreadOf(Bar, [Bar, Position] { Bar->setValue(Position); });
}

TDownloadThread::TDownloadThread(std::string Host, std::string Path, std::string Destination, QProgressBar* Bar)
    : FHost(std::move(Host)), FPath(std::move(Path)), FDestination(std::move(Destination)), FProgress(Bar) {}

// The result and the state are set before start(), so the worker cannot finish first and have its
// outcome overwritten from here.
void TDownloadThread::StartDownload() {
    FSucceeded = false;
    DownloadThreadStatus().SetState(dsDownloading);
    start();
}

// The changed state is the only signal given to the worker before wait() blocks; a download that
// has already finished or failed keeps its state until then. Idle is set last, once the worker can
// no longer change the status. Without a running worker only the state is reset.
void TDownloadThread::StopAndWait() {
    TDownloadThreadStatus& S = DownloadThreadStatus();
    if (isRunning()) {
        const uint8_t State = S.State();
        if (State != dsFinished && State != dsFailed) S.SetState(dsFinished);
        wait();
    }
    S.SetState(dsIdle);
}

// Runs on the worker thread, which is why progress goes through FProgress and not straight to the
// bar. FSucceeded has its final value once the thread has ended.
void TDownloadThread::run() {
    FSucceeded = HttpDownloadFile("https", FHost, FPath, dfProgressBar, &FProgress, FDestination);
}

// ---------------------------------------------------------------------------
// The contacting window

TContactingForm::TContactingForm(const QString& Caption, const std::string& Host, QWidget* Owner)
    : QWidget(Owner, Qt::Tool | Qt::WindowTitleHint | Qt::CustomizeWindowHint) {
    setWindowTitle(Caption);
    Lbl = new QLabel(this);
    Lbl->setText(UpdQ(FormatMessage("Contacting remote host %s. Please wait...", Host)));
    // The label has to take its size from the text first, since the window's fixed size is worked
    // out from it.
    Lbl->adjustSize();
    const int Margin = ScaleToUIFont(15);
    Lbl->move(Margin, Margin);
    setFixedSize(Lbl->width() + 2 * Margin, Lbl->height() + 2 * Margin);
}

void TContactingForm::closeEvent(QCloseEvent* Event) {
    // The user cannot close it; it goes when the server answered.
    Event->ignore();
}

// ---------------------------------------------------------------------------
// The update window

TCheckUpdateForm::TCheckUpdateForm(QWidget* Owner) : TFormEx(Owner) {
    setWindowTitle(QStringLiteral("Check for Updates"));
    setFixedSize(ScaleToUIFont(477), ScaleToUIFont(280));
    auto S = [](int V) { return ScaleToUIFont(V); };
    QFont Bold = font();
    Bold.setBold(true);

    LogoImg = new QLabel(this);
    LogoImg->setGeometry(S(8), S(10), S(90), S(260));
    LogoImg->setAlignment(Qt::AlignCenter);
    Bevel = new QFrame(this);
    Bevel->setFrameShape(QFrame::Box);
    Bevel->setFrameShadow(QFrame::Sunken);
    Bevel->setGeometry(S(106), S(10), S(363), S(224));

    // The first page: this text, the reminder box and Continue. The controls created hidden
    // further down share the same area, and ContinueBtnClick swaps the two groups.
    Lbl1 = new QLabel(this);
    Lbl1->setGeometry(S(116), S(18), S(345), S(150));
    Lbl1->setWordWrap(true);
    Lbl1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Lbl1->setText(UpdQ("When you press the Continue button below, Quenvale will connect to our Web server to check "
                       "for newer releases of Quenvale.\r\r\r\rClick Continue to check for updates now,\ror click "
                       "Close if you do not wish to do the checking at present."));
    AutoBx = new QCheckBox(QStringLiteral("&Remind me to check for updates on a monthly basis"), this);
    AutoBx->setFont(Bold);
    AutoBx->setGeometry(S(116), S(196), S(345), S(22));

    Lbl2 = new QLabel(this);
    Lbl2->setFont(Bold);
    Lbl2->setGeometry(S(116), S(16), S(345), S(58));
    Lbl2->setWordWrap(true);
    Lbl2->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Lbl2->hide();
    DetailsMemo = new QPlainTextEdit(this);
    DetailsMemo->setReadOnly(true);
    DetailsMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    DetailsMemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    DetailsMemo->setGeometry(S(116), S(76), S(345), S(122));
    DetailsMemo->hide();
    Lbl3 = new QLabel(QStringLiteral("Click Update to continue."), this);
    Lbl3->setFont(Bold);
    Lbl3->setGeometry(S(116), S(206), S(345), S(20));
    Lbl3->hide();
    Lbl4 = new QLabel(QStringLiteral("Preparing the Quenvale update. Please wait..."), this);
    Lbl4->setFont(Bold);
    Lbl4->setAlignment(Qt::AlignCenter);
    Lbl4->setGeometry(S(116), S(90), S(345), S(40));
    Lbl4->hide();
    ProgressBar = new QProgressBar(this);
    ProgressBar->setGeometry(S(126), S(140), S(325), S(18));
    ProgressBar->setTextVisible(false);
    ProgressBar->hide();

    ContinueBtn = new QPushButton(QStringLiteral("Continue >"), this);
    ContinueBtn->setGeometry(S(288), S(246), S(87), S(25));
    ContinueBtn->setDefault(true);
    MoreBtn = new QPushButton(QStringLiteral("More Details..."), this);
    MoreBtn->setGeometry(S(106), S(246), S(110), S(25));
    MoreBtn->hide();
    UpdtBtn = new QPushButton(QStringLiteral("Update >"), this);
    // Same place as Continue: the two buttons are never visible together.
    UpdtBtn->setGeometry(S(288), S(246), S(87), S(25));
    UpdtBtn->hide();
    CloseBtn = new QPushButton(QStringLiteral("Close"), this);
    CloseBtn->setGeometry(S(382), S(246), S(87), S(25));
    CloseBtn->setProperty("CancelRole", true);
    connect(ContinueBtn, &QPushButton::clicked, this, [this] { ContinueBtnClick(); });
    connect(MoreBtn, &QPushButton::clicked, this, [this] { MoreBtnClick(); });
    connect(UpdtBtn, &QPushButton::clicked, this, [this] { UpdtBtnClick(); });
    connect(CloseBtn, &QPushButton::clicked, this, [this] { Finish(mrCancel); });

    // The picture, scaled into the logo box, which narrows to its width.
    try {
        const TResourceData Data = GetResourceData("CHK4UPDATES", "JPEG");
        QImage Picture;
        if (Picture.loadFromData(Data.Data, int(Data.Size), "JPEG") && !Picture.isNull()) {
            // The tighter side decides the scale. In a box of 90 x 260, a picture of 100 x 520 is
            // halved to 50 x 260, and the label is then narrowed from 90 to 50.
            Picture = Picture.scaled(LogoImg->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
            LogoImg->setPixmap(QPixmap::fromImage(Picture));
            LogoImg->resize(Picture.width(), LogoImg->height());
        }
    } catch (const std::exception&) {
        // Without its picture the window still does its work.
    }
    AutoBx->setChecked(Options.Internal.Flags & UpdateReminderFlag);
    // The download status is shared, so a state left by an earlier download is cleared before this
    // window starts one.
    DownloadThreadStatus().SetState(dsIdle);
    CenterWindowOnWorkArea(this);
}

// The reminder setting is stored here and not in a button's handler, so it is kept whichever way
// the window closes. The box is a child widget and still exists at this point, because children
// are deleted by the base class afterwards.
TCheckUpdateForm::~TCheckUpdateForm() {
    if (AutoBx->isChecked()) Options.Internal.Flags |= UpdateReminderFlag;
    else Options.Internal.Flags &= ~UpdateReminderFlag;
}

// The common way out for the handlers of this window. mrOk comes only from Update; Close, a failed
// download and a check that finds no newer release all end with mrCancel.
void TCheckUpdateForm::Finish(int Result) {
    SetModalResult(Result);
    CheckModalResult();
}

// There are three outcomes: a failed download closes the window, a newer release turns it to the
// second page and leaves it open, and otherwise a message about a beta or the current version
// comes before closing.
void TCheckUpdateForm::ContinueBtnClick() {
    CloseBtn->setText(QStringLiteral("Cancel"));
    const std::string Host = UpdateServerHost();
    const std::string Temp = MakeTempFileNameExt(0);
    bool Fetched = false;
    {
        TContactingForm Contacting(windowTitle(), Host, this);
        Contacting.show();
        Contacting.repaint();
        // The download below blocks this thread, so the contacting window must be painted now.
        // User input is left out, as a second click on Continue handled here would start this
        // method again inside itself.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        Fetched = !Temp.empty() && HttpDownloadFile("https", Host, UpdateFileName, 0, nullptr, Temp);
        // Hidden and not closed, since closeEvent ignores every request to close.
        Contacting.hide();
    }
    if (!Fetched) {
        if (!Temp.empty()) std::remove(Temp.c_str());
        Finish(mrCancel);
        return;
    }
    TUpdateInfo Info;
    ReadUpdateFile(Temp, Info);
    // The temporary file is removed once it is parsed, and on the failed path above too; from here
    // on only Info is used.
    std::remove(Temp.c_str());
    FUpdateUrl = Info.UpdateUrl;
    const TUpdateOffer Offer = NewerReleases(Info);
    if (!Offer.Latest.empty()) {
        Lbl1->hide();
        AutoBx->hide();
        ContinueBtn->hide();
        Lbl2->setText(UpdQ(FormatMessage("Version %s of Quenvale is available.\rCompared to your current version of "
                                         "Quenvale, this latest version of Quenvale contains the following changes:",
                                         Offer.Latest)));
        Lbl2->show();
        // The offer's text breaks lines with "\r\n". Removing the "\r" leaves one break each,
        // where UpdQ would make two.
        DetailsMemo->setPlainText(QString::fromStdString(Offer.Text).remove(QLatin1Char('\r')));
        DetailsMemo->show();
        Lbl3->show();
        MoreBtn->show();
        UpdtBtn->show();
        // Continue was the default button and is now hidden, so the Enter key is handed to Update.
        UpdtBtn->setDefault(true);
        UpdtBtn->setFocus();
        PlayEventSound(UpdateFoundSoundEvent);
        return;
    }
    // In whole numbers this is the same as greater than the program's own: for 30201004 a beta
    // needs at least 30201005. A file that names no beta gives 0 and leads to the other message.
    if (VersionToNumber(Info.BetaVersion) >= UpdateProgramVersionNumber + 1) {
        // The address is tested only after the user said yes; one that fails the test is not
        // opened, and the window closes as it does after a no.
        if (ShowMessageBox(FormatMessage("You are using the latest public version of Quenvale.\r\rBut a new beta "
                                         "version of Quenvale - %s - is available for download from our site.\r\r"
                                         "Would you like to visit the Betatesting page of the Quenvale site for "
                                         "information on this new beta version?",
                                         Info.BetaVersion),
                           mkConfirmation, mbsYesNo) == mrYes &&
            UpdIsWebAddress(Info.BetaUrl))
            OpenHyperlink(Info.BetaUrl);
    } else {
        ShowMessageBox("You are using the latest version of Quenvale.\r\rPlease try checking at a later date.",
                       mkInformation, mbsOK);
    }
    Finish(mrCancel);
}

void TCheckUpdateForm::MoreBtnClick() { OpenHyperlink(ReleaseNotesAddress()); }

// FUpdateUrl is the path kept from the update file by ContinueBtnClick, which is also what makes
// this button visible. UpdatePageAddress ties it to the update server's host.
void TCheckUpdateForm::UpdtBtnClick() {
    // The release is announced on its page; nothing is downloaded or started here.
    OpenHyperlink(UpdatePageAddress(FUpdateUrl));
    Finish(mrOk);
}

// The inner block destroys the form, and so stores its reminder flag, before the date is set. The
// date is stored even when the user closed the window without checking, which puts the next
// reminder at least 30 days off.
void RunAutoUpdateCheck() {
    {
        TCheckUpdateForm Form(nullptr);
        Form.ShowModal();
    }
    Options.Internal.LastChkForUpd = TodayDayCount();
}

} // namespace qv
