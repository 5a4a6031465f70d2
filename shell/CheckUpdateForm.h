#pragma once
// The Check for Updates window, the small window shown while the update server
// is contacted, and the worker thread that downloads a file in the background
// with its progress on a progress bar.
#include "foundation/BaseForm.h"
#include "shell/CheckForUpdate.h"
#include "shell/HttpDownload.h"

#include <QThread>

#include <string>

class QCheckBox;
class QFrame;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTimer;

namespace qv {

// A progress bar as a download's progress control: values from a worker reach
// the bar on its own thread.
class TProgressBarDownloadProgress : public TDownloadProgress {
public:
    explicit TProgressBarDownloadProgress(QProgressBar* Bar) : FBar(Bar) {}
    void SetProgressRange(int32_t Minimum, int32_t Maximum) override;
    void SetProgressPosition(int32_t Position) override;

private:
    QProgressBar* FBar;
};

// Downloads one file from a server with its progress on a progress bar (flag 4).
// The status record says how it ended: 3 finished, 4 failed; setting 3 from the
// user-interface thread stops it after the current block.
class TDownloadThread : public QThread {
    Q_OBJECT
public:
    TDownloadThread(std::string Host, std::string Path, std::string Destination, QProgressBar* Bar);
    // Sets the state 1 and starts the worker.
    void StartDownload();
    // Asks the worker to stop (state 3) and waits until it ended.
    void StopAndWait();
    bool Succeeded() const { return FSucceeded; }

protected:
    void run() override;

private:
    std::string FHost, FPath, FDestination;
    TProgressBarDownloadProgress FProgress;
    bool FSucceeded = false;
};

class TContactingForm : public QWidget {
    Q_OBJECT
public:
    TContactingForm(const QString& Caption, const std::string& Host, QWidget* Owner);
    QLabel* Lbl;

protected:
    void closeEvent(QCloseEvent* Event) override;
};

class TCheckUpdateForm : public TFormEx {
    Q_OBJECT
public:
    explicit TCheckUpdateForm(QWidget* Owner = nullptr);
    ~TCheckUpdateForm() override;

    QLabel* LogoImg;
    QLabel* Lbl1;
    QCheckBox* AutoBx;
    QFrame* Bevel;
    QLabel* Lbl2;
    QPlainTextEdit* DetailsMemo;
    QLabel* Lbl3;
    QLabel* Lbl4;
    QProgressBar* ProgressBar;
    QPushButton* ContinueBtn;
    QPushButton* MoreBtn;
    QPushButton* UpdtBtn;
    QPushButton* CloseBtn;

    void ContinueBtnClick();
    void MoreBtnClick();
    void UpdtBtnClick();
    // The release list's path of the newest setup program, from the update file.
    const std::string& UpdateUrl() const { return FUpdateUrl; }

private:
    void Finish(int Result);
    std::string FUpdateUrl;
};

} // namespace qv
