// Envelopes: the feed-method offsets, envelope sections added to a document
// (one undo for all), the Envelopes dialog's sizes and modes, the address fonts,
// and printing against the recording print device.
#include "printing/EnvelopeForm.h"

#include "commands/Command.h"
#include "commands/CommandIds.h"
#include "commands/CommandBar.h"
#include "commands/FormatCommandServices.h"
#include "document/Doc.h"
#include "document/Envelopes.h"
#include "document/Sections.h"
#include "document/Styles.h"
#include "files/DocOpen.h"
#include "foundation/Resources.h"
#include "foundation/MsgBox.h"
#include "foundation/NumEditControlsW.h"
#include "foundation/Options.h"
#include "foundation/ServiceBitmap.h"
#include "foundation/Units.h"
#include "panels/PageSetupLogic.h"
#include "platform/Printing.h"
#include "printing/DocPrint.h"
#include "printing/PrintDlg.h"
#include "printing/PrintPictures.h"
#include "tests/SharedGraphics.h"
#include "tests/files/FilesTestSupport.h"
#include "tests/foundation/WindowTestSupport.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QDir>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

namespace qv {
namespace QV_FILE_NS {

using test::WhenShown;

// The table is the rule for every feed method. A sheet of 1000 by 600 with an envelope of 800 by
// 300 leaves 200 free across and 300 free down. Methods 0, 1 and 2 take none, half or all of the
// free width (0, 100, 200). Method 4 takes half of the free height (150) on either face. Methods 3
// and 5 are opposites: 3 is at 300 face up and 0 face down, 5 the other way round.
TEST(EnvelopeFeed, OffsetsTable) {
    const TSize Phys{1000, 600}, Env{800, 300};
    struct Case {
        int32_t Method;
        bool FaceUp;
        TPoint Expected;
    } Cases[] = {
        {0, true, {0, 0}},   {1, true, {100, 0}},  {2, true, {200, 0}},  {3, true, {0, 300}},
        {3, false, {0, 0}},  {4, true, {0, 150}},  {4, false, {0, 150}}, {5, true, {0, 0}},
        {5, false, {0, 300}}, {1, false, {100, 0}},
    };
    for (const Case& C : Cases) {
        const TPoint P = EnvelopeFeedOffset(C.Method, C.FaceUp, Phys, Env);
        EXPECT_EQ(P.X, C.Expected.X) << C.Method << C.FaceUp;
        EXPECT_EQ(P.Y, C.Expected.Y) << C.Method << C.FaceUp;
    }
    // Halves are cut toward zero, also when the envelope is the larger.
    EXPECT_EQ(EnvelopeFeedOffset(1, true, {1001, 0}, {800, 0}).X, 100);
    // The free height is 300 - 301 = -1, and half of that must be 0. Rounding down, as an
    // arithmetic shift does, would give -1 and push the envelope off the sheet's edge.
    EXPECT_EQ(EnvelopeFeedOffset(4, true, {0, 300}, {0, 301}).Y, 0);
}

// Options, the print hooks and the print device are global. The fixture copies the first two while
// it is constructed, before SetUp changes them, and TearDown puts them back. Other global hooks
// that a test replaces, such as the font dialog or the printer properties dialog, are not covered
// here, so the test itself has to restore them.
class Envelopes : public testing::Test {
protected:
    TOptions SavedOptions = Options;
    TEnvelopePrintHooks SavedHooks = EnvelopePrintHooks();
    TRecordingPrintDevice Device;
    QTemporaryDir Dir;

    void SetUp() override {
        // Clears what is stored for each optional message, so that a choice left over from
        // elsewhere cannot decide whether a question is put. The tests below count on seeing
        // messages 13 and 18.
        Options.Internal.OptMsgs.assign(OptionalMessageCount, 0);
        // Points into the temporary folder, but the subfolder is not created here. A test that
        // needs it to exist makes it itself.
        Options.Internal.Envelopes.AddrBookFolder = Dir.path().toStdString() + "/Address Books/";
        TRecordingPrintDevice::TPrinter P;
        P.Info.Name = "Office";
        P.Info.IsDefault = true;
        // Letter is this printer's single paper, in tenths of a millimetre (2159 is 8.5 inches).
        // The envelopes are therefore printed on a Letter sheet, and the feed offset decides where
        // they land.
        P.Papers = {{2159, 2794, "Letter"}};
        Device.PrinterList.push_back(P);
        Device.OwnPapersOnly = true;
        SetPrintDevice(&Device);
        // Takes the place of the print dialog, which would otherwise wait for a user. Returning
        // true counts as OK, and a test that needs copies or another printer sets its own hook
        // over this one.
        EnvelopePrintHooks().ShowDialog = [](TEnvelopePrintChoices& C) {
            C.Printer = "Office";
            return true;
        };
    }
    // Device is a member of the fixture, so the global pointer to it has to be cleared before the
    // fixture is destroyed.
    void TearDown() override {
        SetPrintDevice(nullptr);
        Options = SavedOptions;
        EnvelopePrintHooks() = SavedHooks;
    }
    // Returns the whole log lines that start with Prefix, in the order they were logged, so a test
    // can compare the sequence as well as the contents. rfind with position 0 can match at the
    // start of the line and nowhere else.
    std::vector<std::string> Logged(const std::string& Prefix) const {
        std::vector<std::string> Out;
        for (const std::string& L : Device.Log)
            if (L.rfind(Prefix, 0) == 0) Out.push_back(L);
        return Out;
    }
};

TEST_F(Envelopes, ThreeAddressesAreThreeSectionsAndOneUndo) {
    auto Doc = test::ReadRtfText("{\\rtf1\\ansi Letter\\par}");
    Doc->SetSwitch(dsHeadless, false);   // records undo steps
    // "Letter" has six characters, so the caret stands at the end of the text.
    Doc->Caret.Offset = 6;
    const size_t Before = Doc->Sections.size();
    const std::string Text = test::MainText(*Doc);
    AddEnvelopesToDocument(*Doc, {u"Ann\r\nOne St", u"Bob\r\nTwo St", u"Cy\r\nThree St"}, u"Me\r\nHere", false);
    // The section list is brought up to date before it is counted, here and again after the undo.
    Doc->UpdateSectionRanges();
    EXPECT_EQ(Doc->Sections.size(), Before + 3);
    Doc->PaginateAll();
    EXPECT_EQ(Doc->CountEnvelopePages(), 3);
    // A single call has to take away all three envelopes. If each address were its own undo step,
    // two of the new sections would remain and the count below would be too high.
    Doc->Undo(false);
    Doc->UpdateSectionRanges();
    EXPECT_EQ(Doc->Sections.size(), Before);
    EXPECT_EQ(test::MainText(*Doc), Text);
}

TEST_F(Envelopes, SizeListAndCustomSize) {
    TEnvelopeForm Form;
    EXPECT_EQ(Form.windowTitle().toStdString(), "Envelopes");
    // No document is made current in this test, so the third mode, which prints a document's own
    // envelope pages, has nothing to work on.
    EXPECT_FALSE(Form.AddresseeRadBtn3->isEnabled());
    EXPECT_EQ(Form.SizeCmbBx->count(), 22);
    // 13680 by 5940 twips is 9.5 by 4.125 inches, at 1440 twips to the inch.
    const int Row10 = FindEnvelopeSize(13680, 5940);
    EXPECT_EQ(Row10, 14);
    // The items carry their row in the size table as data. Looking the row up with findData keeps
    // the test independent of the order in which the list shows the sizes.
    Form.SizeCmbBx->setCurrentIndex(Form.SizeCmbBx->findData(Row10));
    // The handler is called directly with the control that changed. It writes the size to the
    // options and from there to the width and height boxes.
    Form.ControlChange(Form.SizeCmbBx);
    EXPECT_EQ(Options.Internal.Envelopes.Width, 13680);
    EXPECT_EQ(Options.Internal.Envelopes.Height, 5940);
    EXPECT_EQ(Form.WidthUpDnEdt->GetTwips(), 13680);
    // A width that no envelope has: "custom" is added and chosen, once.
    Form.WidthUpDnEdt->SetTwips(10000);
    Form.ControlChange(Form.WidthUpDnEdt);
    // The width has passed through the edit box and its display unit, so a difference of a few
    // twips is accepted.
    EXPECT_NEAR(Options.Internal.Envelopes.Width, 10000, 10);
    EXPECT_EQ(Form.SizeCmbBx->currentText().toStdString(), "custom");
    // A further update while the size is still custom must find the entry already there: 22 sizes
    // and one "custom" make 23, not 24.
    Form.UpdateControls();
    EXPECT_EQ(Form.SizeCmbBx->count(), 23);
    // Back to an envelope size: "custom" goes.
    Form.SizeCmbBx->setCurrentIndex(Form.SizeCmbBx->findData(Row10));
    Form.ControlChange(Form.SizeCmbBx);
    EXPECT_EQ(Form.SizeCmbBx->count(), 22);
    // 5472 is 40 percent of the width of 13680, so the caption must have been worked out again for
    // the size just chosen.
    EXPECT_EQ(Form.DelivLeftLbl->text().toStdString(), "of width (" + FormatTwipsInUnit(5472) + ")");
}

TEST_F(Envelopes, ValidationMessages) {
    TEnvelopeForm Form;
    // With the return address not omitted, an empty one is an error, which the second message
    // needs.
    Options.Internal.Envelopes.OmitRetAddr = 0;
    Form.UpdateControls();
    // One answer for each expected message. Every ValidateInput call below stops at its first
    // problem, so three calls put three questions.
    TMessageBoxScript Script{mrOk, mrOk, mrOk};
    EXPECT_FALSE(Form.ValidateInput());
    Form.DelivAddrMemo->setPlainText(QStringLiteral("Ann"));
    Form.RetAddrMemo->clear();
    EXPECT_FALSE(Form.ValidateInput());
    // The return address is still empty at this point, yet the message is about the missing
    // selection. The addressees are thus checked before the return address in this mode as well.
    Form.AddresseeRadBtn2->setChecked(true);
    EXPECT_FALSE(Form.ValidateInput());
    // An ASSERT, since the lines below index the list and would read past its end if a message had
    // not come.
    ASSERT_EQ(Script.Questions.size(), 3u);
    EXPECT_EQ(Script.Questions[0].Text, "Please specify delivery address.");
    EXPECT_EQ(Script.Questions[1].Text, "Please specify return address, or check the \"Omit\" box.");
    EXPECT_EQ(Script.Questions[2].Text,
              "No addresses are currently selected. Please select addresses and try again.");
}

TEST_F(Envelopes, SingleEnvelopePrintsAtTheFeedPlaceAndOffersTheBook) {
    Options.Internal.Envelopes.Width = 13680;
    Options.Internal.Envelopes.Height = 5940;
    Options.Internal.Envelopes.FeedMethod = 3;
    Options.Internal.Envelopes.FeedFace = 1;
    TEnvelopeForm Form;
    Form.DelivAddrMemo->setPlainText(QStringLiteral("Ann Lee\n1 Main St"));
    Form.RetAddrMemo->setPlainText(QStringLiteral("Me\nHere"));
    // The folder exists but is empty, so a Yes to keeping the address finds no book to put it in
    // and leads to the second question.
    QDir().mkpath(QString::fromStdString(Options.Internal.Envelopes.AddrBookFolder));
    // Optional message 13, then no book: the Address Books question, answered No.
    TMessageBoxScript Script{mrYes, mrNo};
    Form.PrintEnvelopes();
    EXPECT_EQ(Logged("start"), std::vector<std::string>{"start Quenvale - Envelopes"});
    // The envelope on Letter paper, landscape, at the bottom of the sheet.
    EXPECT_EQ(Logged("paper"), std::vector<std::string>{"paper 2159 x 2794 landscape duplex 0"});
    // Landscape Letter is 8.5 inches high and the envelope 4.125, which leaves 4.375 inches. At
    // 600 dots to the inch that is 2625. Method 3 face up puts all the free height above the
    // envelope and none to its left.
    EXPECT_EQ(Logged("place"), std::vector<std::string>{"place 0 at 0,2625"});
    ASSERT_EQ(Script.Questions.size(), 2u);
    EXPECT_EQ(Script.Questions[0].OptionalId, 13);
    EXPECT_NE(Script.Questions[0].Text.find("Ann Lee"), std::string::npos);
}

TEST_F(Envelopes, CopiesAndCollation) {
    // Method 0 gives the offset 0,0, so the log lines below differ in the page number alone.
    Options.Internal.Envelopes.FeedMethod = 0;
    TEnvelopeForm Form;
    Form.AddresseeRadBtn2->setChecked(true);
    // In the second mode each chosen entry becomes an envelope, so these two are pages 0 and 1.
    Form.Chosen = {{u"A", u"A\r\nx"}, {u"B", u"B\r\ny"}};
    // Lets the envelopes pass the check without a return address, which this test does not fill
    // in.
    Options.Internal.Envelopes.OmitRetAddr = 1;
    EnvelopePrintHooks().ShowDialog = [](TEnvelopePrintChoices& C) {
        C.Printer = "Office";
        C.Copies = 2;
        // Uncollated copies repeat each page before going on to the next: 0, 0, 1, 1. Collated
        // ones, further down, repeat the whole set: 0, 1, 0, 1.
        C.Collate = false;
        return true;
    };
    Form.PrintEnvelopes();
    EXPECT_EQ(Logged("place"), (std::vector<std::string>{"place 0 at 0,0", "place 0 at 0,0", "place 1 at 0,0",
                                                         "place 1 at 0,0"}));
    // The device keeps adding to its log, so the lines of the first run must go before the second
    // is compared.
    Device.Log.clear();
    EnvelopePrintHooks().ShowDialog = [](TEnvelopePrintChoices& C) {
        C.Printer = "Office";
        C.Copies = 2;
        C.Collate = true;
        return true;
    };
    Form.PrintEnvelopes();
    EXPECT_EQ(Logged("place"), (std::vector<std::string>{"place 0 at 0,0", "place 1 at 0,0", "place 0 at 0,0",
                                                         "place 1 at 0,0"}));
    // A printer that is not there.
    EnvelopePrintHooks().ShowDialog = [](TEnvelopePrintChoices& C) {
        // No printer of this name is in the device's list. The job must end with one message
        // instead of falling back to the default printer unnoticed.
        C.Printer = "Gone";
        return true;
    };
    TMessageBoxScript Script{mrOk};
    Form.PrintEnvelopes();
    ASSERT_EQ(Script.Questions.size(), 1u);
    EXPECT_EQ(Script.Questions[0].Text, "Cannot initialize printer.");
}

TEST_F(Envelopes, ThirdModeOpensCompactAndPrintsTheCaretsEnvelopePage) {
    auto Doc = test::ReadRtfText("{\\rtf1\\ansi Letter\\par}");
    Doc->Caret.Offset = 6;
    AddEnvelopesToDocument(*Doc, {u"Ann\r\nOne St", u"Bob\r\nTwo St"}, u"", false);
    Doc->PaginateAll();
    // Page 0 is the letter, and pages 1 and 2 are the envelopes of Ann and Bob.
    ASSERT_EQ(Doc->PageCount(), 3);
    // The caret on the last envelope's page.
    const TDocRange Main = Doc->GetMainTextRange();
    Doc->ClearSelection(0);
    Doc->MoveCaretTo(Main.End.Par, 0, 0, -1);
    // Must come before the form, which looks at the current document while it is being built and
    // picks its first mode from it.
    TCurrentDocScope Current(Doc.get());
    Options.Internal.Envelopes.FeedMethod = 0;
    TEnvelopeForm Form;
    EXPECT_TRUE(Form.AddresseeRadBtn3->isChecked());
    // Mode counts from 0, so 2 is the third radio button.
    EXPECT_EQ(Form.Mode(), 2);
    // The form is never shown in this test, so isVisible would be false for every control.
    // isHidden tells whether the form itself has hidden this one.
    EXPECT_TRUE(Form.AddToDocBtn->isHidden());
    EXPECT_TRUE(Form.RetAddrMemo->isHidden());
    EXPECT_TRUE(Form.PreviewLbl->isHidden()) << "the preview goes with its caption";
    EXPECT_LT(Form.height(), ScaleToUIFont(300));
    // With the caret on an envelope page, that page alone is taken. With the caret in the letter,
    // all envelope pages are, as the last test of this file shows.
    EXPECT_EQ(Form.DocumentEnvelopePages(), std::vector<int32_t>{2});
    Form.PrintEnvelopes();
    EXPECT_EQ(Logged("place"), std::vector<std::string>{"place 2 at 0,0"});
    // Back to the first mode: the full form again.
    Form.AddresseeRadBtn1->setChecked(true);
    EXPECT_FALSE(Form.AddToDocBtn->isHidden());
    EXPECT_FALSE(Form.PreviewLbl->isHidden());
    EXPECT_GT(Form.height(), ScaleToUIFont(380));
}

TEST_F(Envelopes, DamagedAddressFontsFallBackToTheTemplate) {
    // A reference to the global hook, so assigning to Run replaces the font dialog for the whole
    // program. The lambda refers to the local SeenSize, and the old hook must therefore be back
    // before this function ends.
    auto& Run = FormatCommandServices().RunFontFormatDialog;
    const auto SavedRun = Run;
    int32_t SeenSize = -1;
    Run = [&SeenSize](TCharFormat& Format, bool, int32_t) {
        // Notes the size the dialog would have opened with, then changes it to 30 as a user might.
        // Sizes are in half points, so 30 means 15 points.
        SeenSize = Format[csSize];
        Format[csSize] = 30;
        return true;
    };
    // RTF that breaks off in the middle. The form has to come up with its built-in fonts instead
    // of failing or showing an empty format.
    Options.Internal.Envelopes.AddrFont = "{\\rtf1 broken";
    TEnvelopeForm Form;
    Form.FontClick(36);
    EXPECT_EQ(SeenSize, 24);   // Arial 12 points
    // Button 36 has just set its own font to 30. That 37 still opens with 20 shows that the two
    // fonts are kept apart.
    Form.FontClick(37);
    EXPECT_EQ(SeenSize, 20);   // Arial 10 points
    // The edited fonts are kept, without line breaks.
    EXPECT_EQ(Options.Internal.Envelopes.AddrFont.find('\n'), std::string::npos);
    // A second click on the same button must open with the 30 chosen before, so the edited font
    // has been stored and can be read back.
    Form.FontClick(37);
    EXPECT_EQ(SeenSize, 30);
    Run = SavedRun;
}

TEST_F(Envelopes, FeedBoxesShowTheirPictureOfTheStrip) {
    TEnvelopeForm Form;
    ASSERT_EQ(Form.FeedBoxes.size(), 6u);
    for (int Face = 0; Face < 2; ++Face) {
        // The boxes exist already when the face changes, so they have to read the option at the
        // time of use and not remember it from when the form was built.
        Options.Internal.Envelopes.FeedFace = uint8_t(Face);
        for (TEnvFeedBox* Box : Form.FeedBoxes) {
            SCOPED_TRACE(std::to_string(Box->Tag) + (Face ? " face up" : " face down"));
            // The face-down pictures follow the six face-up ones: tag 3 is picture 3 face up and
            // picture 9 face down.
            const int32_t Index = Box->Tag + (Face ? 0 : 6);
            EXPECT_EQ(Box->PictureIndex(), Index);
            // The picture's own pixels stand in the middle of the box.
            QImage Picture = EnvelopeFeedPicture(Index);
            ASSERT_FALSE(Picture.isNull());
            // The box scales its picture to the interface font, so the expected picture gets the
            // same scaling. QImage's default scaling takes the nearest pixel and mixes no colours,
            // which keeps the exact comparison below possible.
            Picture = Picture.scaled(ScaleToUIFont(Picture.width()), ScaleToUIFont(Picture.height()));
            const QImage Shown = Box->grab().toImage().convertToFormat(QImage::Format_RGB32);
            const QPoint At((Shown.width() - Picture.width()) / 2, (Shown.height() - Picture.height()) / 2);
            // The bottom right pixel gives the colour that counts as transparent. Pixels of that
            // colour must not reach the screen, and all others must arrive unchanged.
            const QRgb Key = Picture.pixel(Picture.width() - 1, Picture.height() - 1);
            int Same = 0, Opaque = 0;
            for (int Y = 0; Y < Picture.height(); ++Y)
                for (int X = 0; X < Picture.width(); ++X) {
                    if (Picture.pixel(X, Y) == Key) {
                        EXPECT_NE(Shown.pixel(At + QPoint(X, Y)), Key);   // the window colour shows through
                        continue;
                    }
                    ++Opaque;
                    Same += Shown.pixel(At + QPoint(X, Y)) == Picture.pixel(X, Y);
                }
            // Guards the next check: if nearly the whole picture had the transparent colour, Same
            // and Opaque could agree at zero without proving anything.
            EXPECT_GT(Opaque, 100);
            EXPECT_EQ(Same, Opaque);
        }
    }
}

TEST_F(Envelopes, PictureButtonsAreCommandBarButtons) {
    TEnvelopeForm Form;
    EXPECT_EQ(Form.DelivBookBtn->Hint, "Select delivery address");
    EXPECT_EQ(Form.DelivListBtn->Hint, "Select delivery addresses");
    EXPECT_EQ(Form.RetBookBtn->Hint, "Select return address");
    EXPECT_EQ(Form.PreviewBtn->Hint, "Preview");
    // These buttons are areas on a command bar and not widgets of their own. The click goes to the
    // bar that owns the button, at the middle of the button's bounds.
    auto Click = [](TCommandBarButton* B) {
        const QPoint Middle((B->Bounds.Left + B->Bounds.Right) / 2, (B->Bounds.Top + B->Bounds.Bottom) / 2);
        QTest::mouseClick(B->Owner, Qt::LeftButton, {}, Middle);
    };
    // Preview with nothing to put on the envelope: the check speaks first.
    {
        // The inner block ends this script before the next one is set up.
        TMessageBoxScript Script{mrOk};
        Click(Form.PreviewBtn);
        ASSERT_EQ(Script.Questions.size(), 1u);
        EXPECT_EQ(Script.Questions[0].Text, "Please specify delivery address.");
    }
    // The address buttons look for address books first (there are none).
    TMessageBoxScript Script{mrNo, mrNo};
    // Each of the two clicks must put exactly one question, so two answers are ready and two
    // questions are counted.
    Click(Form.DelivBookBtn);
    Click(Form.RetBookBtn);
    EXPECT_EQ(Script.Questions.size(), 2u);
    // One address button for each addressee mode.
    EXPECT_FALSE(Form.PreviewBtn->Owner->isHidden());
    EXPECT_TRUE(Form.DelivListBtn->Owner->isHidden());
    Form.AddresseeRadBtn2->setChecked(true);
    EXPECT_FALSE(Form.DelivListBtn->Owner->isHidden());
    EXPECT_TRUE(Form.DelivBookBtn->Owner->isHidden());
}

TEST_F(Envelopes, FullPreviewIsShownAsPrintPreviewShowsIt) {
    TEnvelopeForm Form;
    Form.DelivAddrMemo->setPlainText(QStringLiteral("Ann Lee\n1 Main St"));
    Form.RetAddrMemo->setPlainText(QStringLiteral("Me\nHere"));
    // Formatting marks switched on or off: print preview shows neither.
    Options.View.Flags = uint8_t(Options.View.Flags | 0x40);
    // The form is the same for both pictures and the option bit is all that changes between them,
    // so a difference could come from the marks alone.
    const QImage WithMarks = Form.FullPreviewPicture();
    Options.View.Flags = uint8_t(Options.View.Flags & ~0x40);
    const QImage WithoutMarks = Form.FullPreviewPicture();
    // Checked first because two null images compare equal, and the comparison below would then
    // pass with nothing drawn.
    ASSERT_FALSE(WithMarks.isNull());
    EXPECT_EQ(WithMarks, WithoutMarks);
    // The addresses are on it: dark pixels.
    int Dark = 0;
    for (int Y = 0; Y < WithMarks.height(); ++Y)
        for (int X = 0; X < WithMarks.width(); ++X) Dark += qGray(WithMarks.pixel(X, Y)) < 80;
    EXPECT_GT(Dark, 50);
}

TEST_F(Envelopes, PrintDialogShowsThePrinterAndKeepsItsOwnProperties) {
    Device.PrinterList[0].Info = TPrinterInfo{"Office", "Ready", "Maker Model 9", "Hall", "Shared", true};
    TRecordingPrintDevice::TPrinter Other;
    Other.Info = TPrinterInfo{"Other", "Stopped", "Maker Model 2", "Cellar", "Old", false};
    Device.PrinterList.push_back(Other);
    // TearDown does not restore this hook, so the test keeps the old one and puts it back as soon
    // as the dialog has closed.
    auto SavedRun = PrinterPropertiesDialog();
    // Plays the printer's own properties dialog: it sets one job option that can be followed from
    // here through the choices and the kept settings to the print job.
    PrinterPropertiesDialog() = [](const std::string& Printer, TPrinterSettings& Settings, QWidget*) {
        Settings.Printer = Printer;
        Settings.JobOptions = {{"media-source", "envelope"}};
        return true;
    };
    // Has to be set up before the dialog opens, because ShowEnvelopePrintDialog does not return
    // until the dialog is closed. The ButtonClick at the end closes it as accepted.
    WhenShown<TEnvelopePrintDlg>([](TEnvelopePrintDlg* Form) {
        EXPECT_EQ(Form->windowTitle(), "Print Envelopes");
        EXPECT_EQ(Form->PrinterCmb->currentText(), "Office");
        EXPECT_EQ(Form->StatusLbl->text(), "Ready");
        EXPECT_EQ(Form->TypeLbl->text(), "Maker Model 9");
        EXPECT_EQ(Form->WhereLbl->text(), "Hall");
        EXPECT_EQ(Form->CommentLbl->text(), "Shared");
        // Choosing the other printer must refresh the labels at once, and the properties asked for
        // next must belong to that printer.
        Form->PrinterCmb->setCurrentIndex(1);
        EXPECT_EQ(Form->StatusLbl->text(), "Stopped");
        EXPECT_EQ(Form->WhereLbl->text(), "Cellar");
        QTest::mouseClick(Form->PropertiesBtn, Qt::LeftButton);
        Form->ButtonClick(nullptr);
    });
    TEnvelopePrintChoices Choices;
    ASSERT_TRUE(ShowEnvelopePrintDialog(Choices));
    PrinterPropertiesDialog() = SavedRun;
    EXPECT_EQ(Choices.Printer, "Other");
    EXPECT_EQ(Choices.Settings.JobOptions,
              (std::vector<std::pair<std::string, std::string>>{{"media-source", "envelope"}}));
    EXPECT_EQ(KeptEnvelopePrinterSettings(), Choices.Settings);
    EXPECT_TRUE(KeptPrinterSettings().Empty());   // the print dialog's stay apart
    // The job on that printer gets them.
    auto Doc = test::ReadRtfText("{\\rtf1\\ansi Letter\\par}");
    AddEnvelopesToDocument(*Doc, {u"Ann"}, u"", true);
    Doc->PaginateAll();
    PrintEnvelopePages(*Doc, {0}, Choices);
    // The option set in the properties dialog has reached the device, and it appears once for the
    // job.
    EXPECT_EQ(Logged("settings"), std::vector<std::string>{"settings media-source=envelope"});
    // The kept settings are global and TearDown does not touch them, so they are emptied here for
    // the tests that follow.
    KeptEnvelopePrinterSettings() = TPrinterSettings{};
}

} // namespace QV_FILE_NS
} // namespace qv

namespace qv {
namespace QV_FILE_NS {

TEST(EnvelopePreview, OneEnvelopeWhateverTheFacingPagesSetting) {
    // The small preview draws one envelope: the facing-pages flag of the page
    // settings it passes through never makes a pair of them.
    for (const uint8_t Mirror : {uint8_t(0), uint8_t(1), uint8_t(0xA5)}) {
        // Besides 0 and 1 the flag is tried with 0xA5, since it is a whole byte and values other
        // than 1 also count as set.
        SCOPED_TRACE(int(Mirror));
        TPageParams Params{};
        Params.PageWidth = 13680;
        Params.PageHeight = 5940;
        Params.Orientation = 1;
        Params.MirrorMargins = Mirror;
        const TColor Back = RGB(10, 200, 30);
        TServiceBitmap Canvas(120, 80);
        Canvas.AllocateBits();
        Canvas.FillArea(0, 0, Canvas.Width, Canvas.Height, Back);
        PaintPageSetupPreview(Canvas, TRect{0, 0, 120, 80}, Params, ppfFrame | ppfEnvelope, 0, nullptr, nullptr, Back,
                              &Options.Internal.Envelopes);
        const uint32_t* Bits = Canvas.Bits();
        ASSERT_NE(Bits, nullptr);
        // The background is read from the corner pixel, which the envelope does not reach. The
        // test then need not know how a TColor is laid out in the bitmap.
        const uint32_t Background = Bits[0];
        // Along the middle row the envelope is one stretch of drawn pixels.
        int Stretches = 0;
        bool Inside = false;
        for (int32_t X = 0; X < Canvas.Width; ++X) {
            // Row 40 of 80 starts at pixel 40 * 120 = 4800.
            const bool Drawn = Bits[size_t(Canvas.Height / 2) * size_t(Canvas.Width) + size_t(X)] != Background;
            // Counts each change from background to drawn. Two envelopes side by side would have a
            // gap of background between them and give 2.
            if (Drawn && !Inside) ++Stretches;
            Inside = Drawn;
        }
        EXPECT_EQ(Stretches, 1);
    }
}

// Stands in for the tools commands' group: command 1200 opens the Envelopes
// dialog on the current document, and the probe notes what the dialog shows.
class TEnvelopesCommandProbe : public TCommandGroup {
public:
    int Runs = 0;
    // Stays at -1 until the command has run, a value no mode has.
    int32_t Mode = -1;
    std::vector<int32_t> Pages;
    bool IsEnabled(int32_t Id) override { return Id == 1200; }
    void Execute(int32_t Id) override {
        if (Id != 1200) return;
        ++Runs;
        // The form is built but not shown. Its constructor already picks the mode and the pages
        // from the current document, which is all the probe needs.
        TEnvelopeForm Form;
        Mode = Form.Mode();
        Pages = Form.DocumentEnvelopePages();
    }
};

TEST_F(Envelopes, YesToThePrintJobsEnvelopeQuestionOpensTheDialogOnTheEnvelopePages) {
    auto Doc = test::ReadRtfText("{\\rtf1\\ansi Letter\\par}");
    Doc->Caret.Offset = 6;
    AddEnvelopesToDocument(*Doc, {u"Ann\r\nOne St", u"Bob\r\nTwo St"}, u"", false);
    Doc->PaginateAll();
    ASSERT_EQ(Doc->PageCount(), 3);
    Doc->ClearSelection(0);
    // The caret goes to the start of the letter, away from the envelope pages, so that the dialog
    // offers both of them and not one.
    MakePos(0, 0, Doc->Caret);
    TCurrentDocScope Current(Doc.get());
    // These are the hooks of the ordinary print job, which the fixture does not save. They are put
    // back by hand at the end of the test.
    const TPrintHooks SavedPrint = PrintHooks();
    PrintHooks() = TPrintHooks{};
    PrintHooks().ShowPrintDialog = [](TDoc&, int32_t EnvelopePages, TPrintChoices& C) {
        EXPECT_EQ(EnvelopePages, 2);
        C.Printer = "Office";
        return true;
    };
    auto Probe = std::make_unique<TEnvelopesCommandProbe>();
    // The command manager takes ownership of the probe, so a plain pointer is kept to read its
    // notes. It may be used until the group is set to null below.
    TEnvelopesCommandProbe* Seen = Probe.get();
    CommandManager().SetGroup(cmgFileTools, std::move(Probe));
    // The order matters because Runs is never reset: it must still be 0 after No and be 1 after
    // Yes.
    for (const TModalResult Answer : {mrNo, mrYes}) {
        SCOPED_TRACE(int(Answer));
        Device.Log.clear();
        TMessageBoxScript Script{Answer};
        // Whatever the answer, the job itself prints the letter's page. Yes additionally runs
        // command 1200, which brings up the Envelopes dialog.
        PrintDocument(*Doc);
        ASSERT_EQ(Script.Questions.size(), 1u);
        EXPECT_EQ(Script.Questions[0].OptionalId, 18);
        const std::vector<std::string> Placed = Logged("place");
        ASSERT_EQ(Placed.size(), 1u) << "the letter only, not its envelopes";
        EXPECT_EQ(Placed[0].rfind("place 0 ", 0), 0u);
        EXPECT_EQ(Seen->Runs, Answer == mrYes ? 1 : 0);
    }
    EXPECT_EQ(Seen->Mode, 2) << "the envelopes of the document";
    EXPECT_EQ(Seen->Pages, (std::vector<int32_t>{1, 2}));
    // Takes the probe out of the global command manager, so that later tests do not run into it.
    // Seen must not be used after this.
    CommandManager().SetGroup(cmgFileTools, nullptr);
    PrintHooks() = SavedPrint;
}

} // namespace QV_FILE_NS
} // namespace qv
