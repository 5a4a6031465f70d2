// A job through the system's print service: a CUPS scheduler of the test's own
// (its configuration, spool and socket in a temporary folder) with a queue whose
// backend writes PDF files. The Print dialog lists the queue, and the job's
// copies arrive as the pages asked for. Skipped, with the reason, where the
// scheduler or the queue cannot run.
#include "printing/DocPrint.h"
#include "printing/PrintDlg.h"

#include "document/Doc.h"
#include "foundation/Options.h"
#include "tests/SharedGraphics.h"
#include "tests/files/FilesTestSupport.h"
#include "tests/foundation/WindowTestSupport.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv {
namespace QV_FILE_NS {

constexpr const char* QueueName = "QvTestPdf";

// Runs a program to its end; false (with its error output) when it fails.
bool RunTool(const QString& Program, const QStringList& Arguments, std::string& Error) {
    QProcess Tool;
    Tool.start(Program, Arguments);
    if (!Tool.waitForFinished(30000) || Tool.exitStatus() != QProcess::NormalExit || Tool.exitCode() != 0) {
        Error = (Program + " " + Arguments.join(' ') + ": " + QString::fromUtf8(Tool.readAllStandardError()))
                    .toStdString();
        return false;
    }
    return true;
}

// Waits for a condition that another process makes true; false at the deadline.
template <class TCondition>
bool WaitFor(TCondition Condition, int Milliseconds) {
    QDeadlineTimer Deadline(Milliseconds);
    while (!Condition()) {
        if (Deadline.hasExpired()) return false;
        QThread::msleep(50);
    }
    return true;
}

class PrintQueueIsolated : public testing::Test {
protected:
    QTemporaryDir Dir{QStringLiteral("/tmp/qvcups-XXXXXX")};   // a socket path must stay short
    QProcess Scheduler;
    QString Socket;
    TOptions SavedOptions = Options;

    void TearDown() override {
        if (Scheduler.state() != QProcess::NotRunning) {
            std::string Ignored;
            RunTool(QStringLiteral("lpadmin"), {QStringLiteral("-x"), QString::fromLatin1(QueueName)}, Ignored);
            Scheduler.terminate();
            Scheduler.waitForFinished(10000);
        }
        qunsetenv("CUPS_SERVER");
        Options = SavedOptions;
        KeptPrinterSettings() = TPrinterSettings{};
    }

    // Starts the scheduler and adds the PDF queue; the reason when it cannot.
    std::string StartQueue() {
        if (!QFileInfo::exists(QStringLiteral("/usr/sbin/cupsd"))) return "no CUPS scheduler (package cups)";
        const QString Ppd = QStringLiteral("/usr/share/ppd/cups-pdf/CUPS-PDF_noopt.ppd");
        if (!QFileInfo::exists(QStringLiteral("/usr/lib/cups/backend/cups-pdf")) || !QFileInfo::exists(Ppd))
            return "no PDF queue backend (package printer-driver-cups-pdf)";
        if (geteuid() != 0) return "the PDF queue's backend works only under a scheduler started as root";
        if (!Dir.isValid()) return "no temporary folder";
        const QString Root = Dir.path();
        for (const char* Sub : {"spool", "cache", "state", "log", "tmp", "run"}) QDir(Root).mkpath(QString::fromLatin1(Sub));
        // The filters run as the scheduler's unprivileged user: they reach the
        // spooled files and write their own in the temporary folder.
        const auto Open = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                          QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther;
        QFile::setPermissions(Root, Open);
        QFile::setPermissions(Root + QStringLiteral("/spool"), Open);
        if (chmod(QFile::encodeName(Root + QStringLiteral("/tmp")).constData(), 01777) != 0)
            return "the scheduler's temporary folder cannot be opened to its filters";
        Socket = Root + QStringLiteral("/run/cups.sock");
        auto Write = [](const QString& Path, const QString& Text) {
            QFile F(Path);
            return F.open(QIODevice::WriteOnly) && F.write(Text.toUtf8()) == Text.toUtf8().size();
        };
        const QString Conf = QStringLiteral("Listen %1\nLogLevel warn\nWebInterface No\nBrowsing No\n"
                                            "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                                            "<Location /admin>\n  Order allow,deny\n  Allow all\n</Location>\n"
                                            "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n"
                                            "</Policy>\n")
                                 .arg(Socket);
        const QString Files = QStringLiteral("ServerRoot %1\nRequestRoot %1/spool\nCacheDir %1/cache\nStateDir %1/state\n"
                                             "TempDir %1/tmp\nAccessLog %1/log/access_log\nErrorLog %1/log/error_log\n"
                                             "PageLog %1/log/page_log\n")
                                  .arg(Root);
        if (!Write(Root + QStringLiteral("/cupsd.conf"), Conf) || !Write(Root + QStringLiteral("/cups-files.conf"), Files))
            return "the scheduler's configuration cannot be written";
        Scheduler.start(QStringLiteral("/usr/sbin/cupsd"), {QStringLiteral("-f"), QStringLiteral("-c"),
                                                            Root + QStringLiteral("/cupsd.conf"), QStringLiteral("-s"),
                                                            Root + QStringLiteral("/cups-files.conf")});
        if (!Scheduler.waitForStarted(10000)) return "the scheduler does not start";
        if (!WaitFor([this] { return QFileInfo::exists(Socket) || Scheduler.state() == QProcess::NotRunning; }, 15000) ||
            Scheduler.state() == QProcess::NotRunning)
            return "the scheduler stopped: " + QString::fromUtf8(Scheduler.readAllStandardError()).toStdString();
        // Every CUPS call of this process goes to the test's own scheduler.
        qputenv("CUPS_SERVER", Socket.toUtf8());
        std::string Error;
        if (!RunTool(QStringLiteral("lpadmin"), {QStringLiteral("-p"), QString::fromLatin1(QueueName), QStringLiteral("-E"),
                                                 QStringLiteral("-v"), QStringLiteral("cups-pdf:/"), QStringLiteral("-P"), Ppd},
                     Error))
            return "the queue cannot be added: " + Error;
        return {};
    }
};

// The PDF files the queue's backend wrote for this user so far.
QString QueueOutputFolder() {
    const passwd* User = getpwuid(geteuid());
    return QString::fromLocal8Bit(User ? User->pw_dir : "/root") + QStringLiteral("/PDF");
}

QSet<QString> PdfFilesIn(const QString& Folder) {
    const QStringList Names = QDir(Folder).entryList({QStringLiteral("*.pdf")}, QDir::Files);
    return QSet<QString>(Names.begin(), Names.end());
}

TEST_F(PrintQueueIsolated, TheDialogListsTheQueueAndTwoCopiesOfThreePagesArrive) {
    if (const std::string Reason = StartQueue(); !Reason.empty()) GTEST_SKIP() << Reason;
    auto Doc = test::ReadRtfText("{\\rtf1\\ansi\\paperw11905\\paperh16838 Page 1\\page Page 2\\page Page 3\\par}");
    Doc->DocFileName = "/tmp/queue-test.rtf";
    Doc->PaginateAll();
    ASSERT_EQ(Doc->PageCount(), 3);
    Options.Print.Flags = 0;   // one-sided, not collated

    test::WhenShown<TPrintDlg>([](TPrintDlg* Form) {
        const int Queue = Form->PrinterCmb->findText(QString::fromLatin1(QueueName));
        ASSERT_GE(Queue, 0) << "the dialog lists the queue";
        Form->PrinterCmb->setCurrentIndex(Queue);
        Form->PrintToFileChk->setChecked(false);
        Form->CopiesEdt->setText(QStringLiteral("2"));
        if (!Form->CollateChk->isChecked()) QTest::mouseClick(Form->CollateChk, Qt::LeftButton);
        QTest::mouseClick(Form->OkBtn, Qt::LeftButton);
    });
    TPrintChoices Choices;
    ASSERT_TRUE(ShowPrintDialog(*Doc, 0, Choices));
    EXPECT_EQ(Choices.Printer, QueueName);
    EXPECT_EQ(Choices.Copies, 2);
    EXPECT_TRUE(Choices.PdfFile.empty());

    const QString Folder = QueueOutputFolder();
    const QSet<QString> Before = PdfFilesIn(Folder);
    const TPrintJobResult R = RunPrintJob(*Doc, Choices, 0);
    ASSERT_TRUE(R.Printed) << R.Error;
    EXPECT_EQ(R.PrinterDocuments, 1);

    // The queue's backend writes the file once the job has gone through it.
    QString Written;
    const bool Arrived = WaitFor(
        [&] {
            const QSet<QString> Now = PdfFilesIn(Folder) - Before;
            if (Now.isEmpty()) return false;
            Written = QDir(Folder).filePath(*Now.begin());
            QProcess Info;
            Info.start(QStringLiteral("pdfinfo"), {Written});
            return Info.waitForFinished(10000) && Info.exitCode() == 0;
        },
        60000);
    ASSERT_TRUE(Arrived) << "no PDF file from the queue in " << Folder.toStdString();
    // The queue's PDF keeps no text to read back (its fonts come out of a
    // PostScript step without their character names), so the pages are told
    // apart by their pictures: three different pages, then the same three again.
    QProcess Pictures;
    const QString Prefix = Dir.path() + QStringLiteral("/page");
    Pictures.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("24"), QStringLiteral("-gray"), Written, Prefix});
    const bool Rendered = Pictures.waitForFinished(30000) && Pictures.exitCode() == 0;
    QFile::remove(Written);
    if (!Rendered) GTEST_SKIP() << "pdftoppm is not available";
    std::vector<QByteArray> Pages;
    for (const QString& Name : QDir(Dir.path()).entryList({QStringLiteral("page*.pgm")}, QDir::Files, QDir::Name)) {
        QFile F(QDir(Dir.path()).filePath(Name));
        if (F.open(QIODevice::ReadOnly)) Pages.push_back(F.readAll());
    }
    ASSERT_EQ(Pages.size(), 6u) << "two copies of three pages";
    EXPECT_TRUE(Pages[0] != Pages[1] && Pages[1] != Pages[2] && Pages[0] != Pages[2]);
    for (size_t I = 0; I < 3; ++I) EXPECT_EQ(Pages[I], Pages[I + 3]) << "page " << I + 1 << " of the second copy";
}

} // namespace QV_FILE_NS
} // namespace qv
