// The Print dialog and the two-sided options wizard, driven offscreen, and the
// Print command's way past the dialog for the command line's "npd".
#include "printing/DocPrint.h"
#include "printing/PrintDlg.h"
#include "printing/TwoSidePrnOptFrm.h"

#include "document/Doc.h"
#include "foundation/Constants.h"
#include "foundation/MsgBox.h"
#include "foundation/Options.h"
#include "tests/SharedGraphics.h"
#include "tests/files/FilesTestSupport.h"
#include "tests/foundation/WindowTestSupport.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QStackedWidget>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTest>

namespace qv {
namespace QV_FILE_NS {

using test::WhenShown;

// Every test starts from the same printer, options and three-page document and may change all
// three. The saved members are copied when the fixture is constructed, before SetUp overwrites the
// globals, so TearDown can put back what stood before the test.
class PrintDialog : public testing::Test {
protected:
    TRecordingPrintDevice Device;
    TOptions SavedOptions = Options;
    TPrintHooks SavedHooks = PrintHooks();
    std::unique_ptr<TDoc> Doc;

    void SetUp() override {
        TRecordingPrintDevice::TPrinter P;
        // The first four texts are the printer's name and what the dialog shows as status, type
        // and place. The tests compare the labels with them.
        P.Info = TPrinterInfo{"Office", "Ready", "Maker Model 9", "Hall", "Shared", true};
        P.Papers = {{2100, 2970, "A4"}};
        Device.PrinterList.push_back(P);
        SetPrintDevice(&Device);
        Options.Print.Flags = 4;   // not collated, one-sided, cut lines
        // With no code stored for any printer, a two-sided job has to ask for the printer's
        // options first. A leftover "Office||003||" would answer that question in advance.
        Options.Print.PrnDuplexInfoEx.clear();
        // The largest 32-bit value stands for no limit on the booklet size, and the dialog shows
        // it as "Max".
        Options.Print.BookletSize = 0x7FFFFFFF;
        // Two \page breaks make three pages. The paper is given in twips: 11905 x 16838 is 210 x
        // 297 mm, the same A4 that the printer lists as 2100 x 2970 tenths of a millimetre.
        std::string Rtf = "{\\rtf1\\ansi\\paperw11905\\paperh16838 Page 1\\page Page 2\\page Page 3\\par}";
        Doc = test::ReadRtfText(Rtf);
        Doc->PaginateAll();
    }
    void TearDown() override {
        // The global device pointer refers to a member of this fixture, so it is cleared before
        // the fixture is destroyed.
        SetPrintDevice(nullptr);
        Options = SavedOptions;
        PrintHooks() = SavedHooks;
        // Kept settings outlive a dialog by design, so they would otherwise reach the next test.
        KeptPrinterSettings() = TPrinterSettings{};
    }
};

// A name typed in the Print to File dialog without its extension still names a
// PDF file, one that other programs open.
TEST_F(PrintDialog, PrintToFileGivesANameTypedBareThePdfExtension) {
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    // The handler is set up before the call that opens the dialog, because that call does not
    // return until the dialog has closed.
    WhenShown<QFileDialog>([&](QFileDialog* Dialog) {
        Dialog->setDirectory(Dir.path());
        // Qt's own file dialog gives its name box this object name; a native system dialog has no
        // such child widget.
        auto* Name = Dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(Name, nullptr);
        Name->setText(QStringLiteral("booklet"));
        QTest::keyClick(Name, Qt::Key_Return);
    });
    // The first pair of parentheses fetches the replaceable chooser, the second runs it.
    EXPECT_EQ(TPrintDlg::ChoosePdfFile()(), Dir.filePath(QStringLiteral("booklet.pdf")).toStdString());
}

// Ticking the box changes four other controls, and unticking it must restore each of them. The
// test therefore reads the same controls before, during and after.
TEST_F(PrintDialog, BookletBoxForcesTwoSidedAndBookletSheets) {
    WhenShown<TPrintDlg>([](TPrintDlg* Form) {
        EXPECT_EQ(Form->AllPagesRad->text(), "&All pages (3)");
        EXPECT_EQ(Form->StatusLbl->text(), "Ready");
        EXPECT_EQ(Form->TypeLbl->text(), "Maker Model 9");
        EXPECT_FALSE(Form->SelectionRad->isEnabled());
        EXPECT_EQ(Form->PagesPerSheetCmb->count(), 6);
        EXPECT_EQ(Form->BookletSizeCmb->currentText(), "Max");
        EXPECT_FALSE(Form->CollateChk->isChecked());
        QTest::mouseClick(Form->BookletChk, Qt::LeftButton);
        EXPECT_TRUE(Form->TwoSidedChk->isChecked());
        EXPECT_FALSE(Form->TwoSidedChk->isEnabled());
        EXPECT_TRUE(Form->CutLinesChk->isEnabled());
        // A booklet side carries pages in left and right pairs, so "1 page" is not offered and the
        // list shrinks from six entries to four. The selection moves to the first one left, "2
        // pages".
        ASSERT_EQ(Form->PagesPerSheetCmb->count(), 4);
        EXPECT_EQ(Form->PagesPerSheetCmb->itemText(0), "2 pages");
        EXPECT_EQ(Form->PagesPerSheetCmb->itemText(3), "16 pages");
        EXPECT_EQ(Form->PagesPerSheetCmb->currentText(), "2 pages");
        EXPECT_TRUE(Form->CollateChk->isChecked());
        EXPECT_FALSE(Form->CollateChk->isEnabled());
        EXPECT_EQ(Form->SheetLbl->text(), "Pages per s&heet side:");
        // Unchecked: everything as before.
        QTest::mouseClick(Form->BookletChk, Qt::LeftButton);
        EXPECT_FALSE(Form->TwoSidedChk->isChecked());
        EXPECT_TRUE(Form->TwoSidedChk->isEnabled());
        EXPECT_EQ(Form->PagesPerSheetCmb->count(), 6);
        EXPECT_EQ(Form->PagesPerSheetCmb->currentText(), "1 page");
        // Collation was forced on while the booklet box was ticked. What returns is the unticked
        // state from before, not the forced one.
        EXPECT_FALSE(Form->CollateChk->isChecked());
        EXPECT_TRUE(Form->CollateChk->isEnabled());
        EXPECT_EQ(Form->SheetLbl->text(), "Pages per s&heet:");
        QTest::mouseClick(Form->CancelBtn, Qt::LeftButton);
    });
    TPrintChoices Choices;
    EXPECT_FALSE(ShowPrintDialog(*Doc, 0, Choices));
}

// More than one page per sheet forces collation on and locks the box; going back to one page
// restores the user's own choice.
TEST_F(PrintDialog, CollateFollowsPagesPerSheet) {
    WhenShown<TPrintDlg>([](TPrintDlg* Form) {
        Form->PagesPerSheetCmb->setFocus();
        QTest::keyClick(Form->PagesPerSheetCmb, Qt::Key_Down);   // 2 pages
        EXPECT_TRUE(Form->CollateChk->isChecked());
        EXPECT_FALSE(Form->CollateChk->isEnabled());
        // The tick keeps it disabled whatever enables it meanwhile.
        Form->CollateChk->setEnabled(true);
        // The tick is called directly, so the test does not have to wait for the timer.
        Form->PrintDialogTimerTick();
        EXPECT_FALSE(Form->CollateChk->isEnabled());
        QTest::keyClick(Form->PagesPerSheetCmb, Qt::Key_Up);     // 1 page: the state saved before
        EXPECT_FALSE(Form->CollateChk->isChecked());
        EXPECT_TRUE(Form->CollateChk->isEnabled());
        Form->CopiesEdt->setText("123456789");
        QTest::mouseClick(Form->OkBtn, Qt::LeftButton);
    });
    TPrintChoices Choices;
    ASSERT_TRUE(ShowPrintDialog(*Doc, 0, Choices));
    EXPECT_EQ(Choices.Printer, "Office");
    EXPECT_EQ(Choices.Copies, 9999);   // "1234567", at most 9999
    EXPECT_EQ(Choices.Range, prAllPages);
    // The mask keeps the three lowest flags: 1 collate, 2 two-sided, 4 cut lines. The collation
    // forced at two pages per sheet must not be saved, so only 4 remains.
    EXPECT_EQ(Options.Print.Flags & 7, 4);   // not collated, one-sided, the cut-lines box as it stood
}

TEST_F(PrintDialog, SelectionIsOfferedOnlyWithASelection) {
    // The selection has to exist before the dialog opens; without one the first dialog test finds
    // this radio button disabled.
    Doc->SelectRange(0, 0, 0, 4, 0);
    WhenShown<TPrintDlg>([](TPrintDlg* Form) {
        EXPECT_TRUE(Form->SelectionRad->isEnabled());
        QTest::mouseClick(Form->SelectionRad, Qt::LeftButton);
        QTest::mouseClick(Form->OkBtn, Qt::LeftButton);
    });
    TPrintChoices Choices;
    ASSERT_TRUE(ShowPrintDialog(*Doc, 0, Choices));
    EXPECT_EQ(Choices.Range, prSelection);
}

TEST_F(PrintDialog, InvalidRangeKeepsTheDialogOpen) {
    WhenShown<TPrintDlg>([&](TPrintDlg* Form) {
        QTest::mouseClick(Form->PagesRad, Qt::LeftButton);
        Form->PagesEdt->setText("1,,3");
        // The real warning, answered from outside while its own loop runs.
        const std::vector<std::string> Shown = test::ClickAnsweringMessages(Form->OkBtn);
        // A close that was merely queued would take effect only when events run, so a few rounds
        // pass before the form is checked for being still open.
        for (int I = 0; I < 5; ++I) QCoreApplication::processEvents();
        EXPECT_TRUE(Form->isVisible());
        EXPECT_EQ(Shown, std::vector<std::string>{"Page range is invalid."});
        EXPECT_EQ(Form->PagesEdt->text(), "1,,3");
        // A semicolon separates items as a comma does, spaces are ignored, and a range may start
        // and end on the same page. The choices carry the text exactly as typed, not the parsed
        // pages.
        Form->PagesEdt->setText("3-3; 1");
        QTest::mouseClick(Form->OkBtn, Qt::LeftButton);
    });
    TPrintChoices Choices;
    ASSERT_TRUE(ShowPrintDialog(*Doc, 0, Choices));
    EXPECT_EQ(Choices.Range, prPageRanges);
    EXPECT_EQ(Choices.PagesText, "3-3; 1");
}

// Escape closes the dialog as Cancel does, from whichever control has the keys.
TEST_F(PrintDialog, EscapeCancels) {
    WhenShown<TPrintDlg>([](TPrintDlg* Form) {
        Form->CopiesEdt->setFocus();
        QTest::keyClick(Form->CopiesEdt, Qt::Key_Escape);
    });
    TPrintChoices Choices;
    EXPECT_FALSE(ShowPrintDialog(*Doc, 0, Choices));
}

TEST_F(PrintDialog, FirstTwoSidedJobAsksThePrinterOptions) {
    // The script answers the one message box with OK and records its text for the checks below.
    TMessageBoxScript Script({mrOk});
    WhenShown<TPrintDlg>([](TPrintDlg* Form) {
        QTest::mouseClick(Form->TwoSidedChk, Qt::LeftButton);
        EXPECT_EQ(Form->SheetLbl->text(), "Pages per s&heet side:");
        // The wizard's handler is nested here because the click on OK below shows the message and
        // then the wizard, and returns only when both are done.
        WhenShown<TTwoSidePrnOptFrm>([](TTwoSidePrnOptFrm* Wizard) {
            EXPECT_EQ(Wizard->windowTitle(), "Two-sided Printing Options for \"Office\"");
            EXPECT_FALSE(Wizard->BackBtn->isEnabled());
            Wizard->NonDuplexRadBtn->click();
            QTest::mouseClick(Wizard->NextBtn, Qt::LeftButton);
            EXPECT_EQ(Wizard->PageCtrl->currentWidget(), Wizard->NonDuplexTabSheet1);
            Wizard->PrintsToTopRadBtn->click();
            QTest::mouseClick(Wizard->NextBtn, Qt::LeftButton);
            // The last step reuses the Next button under another caption, so the same button
            // finishes the wizard.
            EXPECT_EQ(Wizard->NextBtn->text(), "OK");
            Wizard->OutputTopPrintedRadBtn->click();
            QTest::mouseClick(Wizard->NextBtn, Qt::LeftButton);
        });
        QTest::mouseClick(Form->OkBtn, Qt::LeftButton);
    });
    TPrintChoices Choices;
    ASSERT_TRUE(ShowPrintDialog(*Doc, 0, Choices));
    ASSERT_EQ(Script.Questions.size(), 1u);
    // A search backwards from position 0 can match only at the very start, so a result of 0 means
    // the message begins with this text. The rest of the message is left open.
    EXPECT_EQ(Script.Questions[0].Text.rfind("The Two-Sided Printing options are printer-dependent. These have not "
                                             "been defined for \"Office\" yet.",
                                             0),
              0u);
    EXPECT_TRUE(Choices.TwoSided);
    // The non-duplex answer leaves the first digit 0, and the two answers after it together give
    // the last digit 3.
    EXPECT_EQ(Choices.Code, (TTwoSidedCode{0, 0, 3}));
    // The code is stored under the printer's name, as name||code||, so that each printer can have
    // its own.
    EXPECT_EQ(Options.Print.PrnDuplexInfoEx, "Office||003||");
    EXPECT_EQ(Options.Print.Flags & 2, 2);
}

TEST_F(PrintDialog, CancelledWizardLeavesTheDialogOpen) {
    TMessageBoxScript Script({mrOk});
    WhenShown<TPrintDlg>([](TPrintDlg* Form) {
        QTest::mouseClick(Form->TwoSidedChk, Qt::LeftButton);
        WhenShown<TTwoSidePrnOptFrm>(
            [](TTwoSidePrnOptFrm* Wizard) { QTest::mouseClick(Wizard->CancelBtn, Qt::LeftButton); });
        QTest::mouseClick(Form->OkBtn, Qt::LeftButton);
        // The click has returned, so the message and the wizard are both over. Cancelling the
        // wizard gives up only this attempt to print, not the dialog.
        EXPECT_TRUE(Form->isVisible());
        QTest::mouseClick(Form->CancelBtn, Qt::LeftButton);
    });
    TPrintChoices Choices;
    EXPECT_FALSE(ShowPrintDialog(*Doc, 0, Choices));
    EXPECT_EQ(Options.Print.PrnDuplexInfoEx, "");
}

TEST_F(PrintDialog, WithoutAPrinterTheTwoSidedWizardNamesNoPrinter) {
    // An empty printer list leaves a file as the only target, so the dialog opens with Print to
    // File ticked.
    Device.PrinterList.clear();
    TMessageBoxScript Script({mrOk});
    WhenShown<TPrintDlg>([&](TPrintDlg* Form) {
        EXPECT_TRUE(Form->PrintToFileChk->isChecked());
        QTest::mouseClick(Form->TwoSidedChk, Qt::LeftButton);
        WhenShown<TTwoSidePrnOptFrm>([](TTwoSidePrnOptFrm* Wizard) {
            EXPECT_EQ(Wizard->windowTitle().toStdString(), "Two-sided Printing Options for \"no printer\"");
            QTest::mouseClick(Wizard->CancelBtn, Qt::LeftButton);
        });
        QTest::mouseClick(Form->OkBtn, Qt::LeftButton);
        ASSERT_EQ(Script.Questions.size(), 1u);
        EXPECT_NE(Script.Questions[0].Text.find("defined for \"no printer\" yet"), std::string::npos);
        EXPECT_TRUE(Form->isVisible());   // the wizard was cancelled
        QTest::mouseClick(Form->CancelBtn, Qt::LeftButton);
    });
    TPrintChoices Choices;
    EXPECT_FALSE(ShowPrintDialog(*Doc, 0, Choices));
}

TEST_F(PrintDialog, NoPrintDialogSwitchPrintsWithTheDefaults) {
    const std::vector<std::string> SavedArgs = CommandLineArgs;
    CommandLineArgs = {"-p", "-npd", "pages.rtf"};
    // The replacement fails the test if it is called at all, and returns false so that no job
    // would follow.
    PrintHooks().ShowPrintDialog = [](TDoc&, int32_t, TPrintChoices&) {
        ADD_FAILURE() << "the dialog was shown";
        return false;
    };
    Doc->DocFileName = "/tmp/pages.rtf";
    PrintDocument(*Doc);
    // The fixture does not save the arguments, so they are restored here, ahead of the checks.
    CommandLineArgs = SavedArgs;
    int32_t Placed = 0;
    // Each log line that begins with "place " adds one. Three pages at one per sheet give 3.
    for (const std::string& L : Device.Log) Placed += L.rfind("place ", 0) == 0;
    EXPECT_EQ(Placed, 3);
    EXPECT_EQ(Device.Log.front().rfind("paper ", 0), 0u);
    EXPECT_EQ(Doc->ViewMode, 0);
}

TEST_F(PrintDialog, AJobThatCannotStartLeavesTheViewAsItWas) {
    SetPrintDevice(nullptr);   // the real device, into a PDF file
    Doc->SetViewMode(1);   // draft
    // Draft mode, a zoom of 150 and the hidden white space are set on purpose, so that a view left
    // in the state used for printing would show up in the checks.
    Doc->SetZoom(150);
    Options.View.Flags |= 8;   // white space hidden
    const uint16_t Flags = Options.View.Flags;
    PrintHooks().ShowPrintDialog = [](TDoc&, int32_t, TPrintChoices& Choices) {
        Choices = DefaultPrintChoices("Office", false);
        Choices.PdfFile = "/proc/no-such-folder/out.pdf";   // a folder nobody can write into
        return true;
    };
    TMessageBoxScript Script;
    PrintDocument(*Doc);
    ASSERT_EQ(Script.Questions.size(), 1u);
    EXPECT_EQ(Script.Questions[0].Text, "Cannot initialize printer.");
    EXPECT_EQ(Doc->ViewMode, 1);
    EXPECT_EQ(Doc->Zoom, 150);
    EXPECT_EQ(Options.View.Flags, Flags);
    // The failed start must also end the printing state.
    EXPECT_FALSE(PrintingActive());
}

TEST_F(PrintDialog, PropertiesAreKeptForTheJobAndTheNextDialog) {
    TRecordingPrintDevice::TPrinter Other;
    Other.Info = TPrinterInfo{"Other", "Stopped", "Maker Model 2", "Cellar", "", false};
    Device.PrinterList.push_back(Other);
    // The fixture does not restore this hook, so the test keeps a copy and puts it back at the
    // end.
    auto SavedRun = PrinterPropertiesDialog();
    // The properties dialog as the user runs it: what it was given, and its answer.
    std::vector<TPrinterSettings> Given;
    bool Accept = true;
    PrinterPropertiesDialog() = [&](const std::string& Printer, TPrinterSettings& Settings, QWidget*) {
        // The settings are copied before the answer changes them, so Given holds what each dialog
        // started from.
        Given.push_back(Settings);
        if (!Accept) return false;
        Settings.Printer = Printer;
        Settings.JobOptions = {{"number-up", "2"}};
        return true;
    };
    auto Run = [&](std::function<void(TPrintDlg*)> Script, TPrintChoices& Choices) {
        WhenShown<TPrintDlg>([&](TPrintDlg* Form) { Script(Form); });
        return ShowPrintDialog(*Doc, 0, Choices);
    };
    TPrintChoices Choices;
    // Set, then the dialog cancelled: nothing is kept.
    EXPECT_FALSE(Run([](TPrintDlg* Form) {
        QTest::mouseClick(Form->PropertiesBtn, Qt::LeftButton);
        QTest::mouseClick(Form->CancelBtn, Qt::LeftButton);
    }, Choices));
    EXPECT_TRUE(KeptPrinterSettings().Empty());
    // Set and printed: the job gets them, and so does the next dialog.
    ASSERT_TRUE(Run([](TPrintDlg* Form) {
        QTest::mouseClick(Form->PropertiesBtn, Qt::LeftButton);
        QTest::mouseClick(Form->OkBtn, Qt::LeftButton);
    }, Choices));
    EXPECT_EQ(Choices.Settings.Printer, "Office");
    EXPECT_EQ(Choices.Settings.JobOptions, (std::vector<std::pair<std::string, std::string>>{{"number-up", "2"}}));
    EXPECT_EQ(KeptPrinterSettings(), Choices.Settings);
    // From here the properties dialog is cancelled, yet the job is still printed. It must get the
    // settings kept from the run before.
    Accept = false;
    ASSERT_TRUE(Run([](TPrintDlg* Form) {
        QTest::mouseClick(Form->PropertiesBtn, Qt::LeftButton);
        QTest::mouseClick(Form->OkBtn, Qt::LeftButton);
    }, Choices));
    ASSERT_EQ(Given.size(), 3u);
    EXPECT_TRUE(Given[0].Empty());
    EXPECT_TRUE(Given[1].Empty());
    // Given[1] is empty because the first run was cancelled; Given[2] is the first to follow a
    // printed job.
    EXPECT_EQ(Given[2], KeptPrinterSettings());   // the next dialog starts from what was kept
    EXPECT_EQ(Choices.Settings.JobOptions.size(), 1u);
    // Another printer prints with its own settings, and the status rows follow it.
    ASSERT_TRUE(Run([](TPrintDlg* Form) {
        Form->PrinterCmb->setCurrentIndex(Form->PrinterCmb->findText("Other"));
        EXPECT_EQ(Form->StatusLbl->text(), "Stopped");
        EXPECT_EQ(Form->WhereLbl->text(), "Cellar");
        QTest::mouseClick(Form->OkBtn, Qt::LeftButton);
    }, Choices));
    EXPECT_EQ(Choices.Settings.Printer, "Other");
    // The printer's name is set and Empty still holds, so the name alone does not count as a
    // setting. The "number-up" option kept for Office has not passed to this printer.
    EXPECT_TRUE(Choices.Settings.Empty());
    PrinterPropertiesDialog() = SavedRun;
}

} // namespace QV_FILE_NS
} // namespace qv
