// The Horizontal Line dialog on line properties built in the tests (width in
// percent and as a length, height, the default format, the option that skips
// the dialog), the Document Formats & Templates dialog, and the commands that
// insert and format lines through the dialog as one undoable edit.
#include "panels/DocFmtAssocForm.h"
#include "panels/HRForm.h"

#include "commands/EditCommands.h"
#include "commands/FormatObjectCommands.h"
#include "commands/PictureCommandServices.h"
#include "document/Par.h"
#include "document/Sections.h"
#include "files/DocOpen.h"
#include "foundation/MsgBox.h"
#include "foundation/NumEditControlsW.h"
#include "foundation/Options.h"
#include "foundation/Units.h"
#include "tests/commands/CommandTestSupport.h"
#include "tests/document/EditTestSupport.h"
#include "tests/files/WriterTestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>


namespace qv {
namespace QV_FILE_NS {

class HorizontalLine : public ::testing::Test {
protected:
    // Options is global. The tests change the default line, the dialog flag and the unit, so both
    // parts are copied here and put back in TearDown.
    TInternalOptions SavedInternal;
    uint8_t SavedUnit = 0;
    void SetUp() override {
        SavedInternal = Options.Internal;
        SavedUnit = Options.General.Measurements;
        Options.General.Measurements = 1;   // inches
    }
    void TearDown() override {
        Options.Internal = SavedInternal;
        Options.General.Measurements = SavedUnit;
    }
    // Sets only the values given, ShapePropUnset leaving a property out, and then lets
    // SetHorizontalLineProps add what every line needs. Pct is in tenths of a percent, so 500 is
    // 50%; the lengths are in twips, 1440 to the inch and 20 to the point.
    static TShapeProps Line(int32_t Pct, int32_t Width, int32_t Height) {
        TShapeProps P;
        if (Pct != ShapePropUnset) P.SetProp(spPctHR, Pct);
        if (Width != ShapePropUnset) P.SetProp(spDxWidthHR, Width);
        if (Height != ShapePropUnset) P.SetProp(spDxHeightHR, Height);
        SetHorizontalLineProps(P);
        return P;
    }
};

TEST_F(HorizontalLine, RuleProperties) {
    TShapeProps P;
    P.SetProp(spShapeType, 75);
    P.SetProp(spDxHeightHR, -5);
    P.SetProp(spFillColor, 0x123456);
    SetHorizontalLineProps(P);
    ASSERT_GE(P.Pairs.size(), 2u);
    // Pairs is a flat list of id, value, id, value. The shape type has to be the first pair, and
    // the 75 set above is replaced by 1.
    EXPECT_EQ(P.Pairs[0], spShapeType);
    EXPECT_EQ(P.Pairs[1], 1);
    // 30 twips is 1.5 points.
    EXPECT_EQ(P.GetProp(spDxHeightHR), 30) << "a height not above 0 becomes 30";
    for (int32_t Id : {int32_t(spFilled), int32_t(spStandardHR), int32_t(spNoShadeHR), int32_t(spFHorizRule)})
        EXPECT_EQ(P.GetProp(Id), 1) << Id;
    EXPECT_EQ(P.GetProp(spLine), 0);
    // A fill colour that is already set survives; only the properties that make the shape a line
    // are forced.
    EXPECT_EQ(P.GetProp(spFillColor), 0x123456);
}

TEST_F(HorizontalLine, WidthBetweenPercentAndLength) {
    TShapeProps P = Line(500, ShapePropUnset, 45);
    THRForm F(P, 9360);   // 6.5 inches of text
    EXPECT_EQ(F.windowTitle(), "Horizontal Line");
    EXPECT_TRUE(F.PercentMode());
    // The field holds hundredths of the unit shown: 500 tenths of a percent is 50.00 percent, or
    // 5000.
    EXPECT_EQ(F.WEdt->Value, 5000);
    EXPECT_EQ(F.WCmbBx->itemText(1), "Inches");
    // Entry 0 of the list is percent and entry 1 the length. Switching converts the width: 50% of
    // 9360 is 4680 twips, and 4680 / 1440 is 3.25 inches. The percentage becomes 0, so the length
    // alone decides.
    F.MeasureChange(1);
    EXPECT_FALSE(F.PercentMode());
    EXPECT_EQ(P.GetProp(spDxWidthHR), 4680);
    EXPECT_EQ(P.GetProp(spPctHR), 0);
    EXPECT_EQ(F.WEdt->Value, 325) << "3.25 inches";
    F.MeasureChange(0);
    // The way back uses the same text width: 4680 / 9360 gives 500 tenths again, with nothing
    // lost.
    EXPECT_EQ(P.GetProp(spPctHR), 500);
    EXPECT_EQ(F.WEdt->Value, 5000) << "50.00 percent";
    // Typing a width and a height writes them.
    F.WEdt->setText(QStringLiteral("25%"));
    // The form works on the caller's properties, so a typed width is there at once, without OK:
    // 25% is 250 tenths.
    EXPECT_EQ(P.GetProp(spPctHR), 250);
    F.HEdt->setText(QStringLiteral("3 pt"));
    // A unit typed with the number counts even though inches are the current unit: 3 points are 60
    // twips.
    EXPECT_EQ(P.GetProp(spDxHeightHR), 60);
}

TEST_F(HorizontalLine, ShownValuesOfOddRecords) {
    struct TCase {
        int32_t Pct, Width, Height;
        bool Percent;
        // Both are in hundredths: 9360 twips show as 650, or 6.50 inches, and 40 twips as 200, or
        // 2.00 points. A height of 31681 twips, just over 22 inches, is shown as 1.50 points, just
        // like the height of 1 twip.
        int32_t WidthShown, HeightShown;
    };
    const TCase Cases[] = {
        {ShapePropUnset, 20000, 1, false, 650, 150},   // wider than the text: the text width; 1 twip: 1.50 pt
        {5, 0, 31681, true, 10000, 150},               // neither width valid: 100 percent
        {ShapePropUnset, 1440, 40, false, 100, 200},
    };
    for (const TCase& C : Cases) {
        TShapeProps P = Line(C.Pct, C.Width, C.Height);
        THRForm F(P, 9360);
        EXPECT_EQ(F.PercentMode(), C.Percent) << C.Width;
        EXPECT_EQ(F.WEdt->Value, C.WidthShown) << C.Width;
        EXPECT_EQ(F.HEdt->Value, C.HeightShown) << C.Height;
    }
}

TEST_F(HorizontalLine, OkDefaultAndTheOption) {
    TShapeProps P = Line(1000, ShapePropUnset, 30);
    THRForm F(P, 9360);
    F.WEdt->setText(QStringLiteral("0.5%"));
    {
        TMessageBoxScript Script({mrOk});
        F.Buttons->Buttons[0]->Click();
        EXPECT_EQ(Script.Questions.size(), 1u);
    }
    // The width of 0.5% is refused with one message and the dialog stays open, so there is no
    // result yet.
    EXPECT_EQ(F.ModalResult(), mrNone);
    // A valid width has to be back before the final OK, which would otherwise be refused again. It
    // is also what the default stores, as 800.
    F.WEdt->setText(QStringLiteral("80%"));
    F.RBtn->click();
    EXPECT_EQ(P.GetProp(spAlignHR), 2);
    {
        TMessageBoxScript Script({mrNo});
        F.DefClick();
        ASSERT_EQ(Script.Questions.size(), 1u);
        EXPECT_EQ(Script.Questions[0].Text, "Do you want the current horizontal line formatting to become default?");
    }
    // Answering No must leave the stored default exactly as it was.
    EXPECT_EQ(Options.Internal.HRProps, SavedInternal.HRProps);
    {
        TMessageBoxScript Script({mrYes});
        F.DefClick();
    }
    // The default is kept as text made of RTF property groups, which can be searched for single
    // values: 800 is the 80% typed above and alignment 2 comes from the right button.
    EXPECT_EQ(Options.Internal.HRProps, HrDefaultText(P));
    EXPECT_NE(Options.Internal.HRProps.find("{\\sp{\\sn pctHR}{\\sv 800}}"), std::string::npos);
    EXPECT_NE(Options.Internal.HRProps.find("{\\sp{\\sn alignHR}{\\sv 2}}"), std::string::npos);
    // The property that marks the shape as a line is left out of the default text.
    EXPECT_EQ(Options.Internal.HRProps.find("fHorizRule"), std::string::npos);

    // Starts from a known state, since the saved options could have the bit on; the first click
    // must be the one that sets it.
    Options.Internal.Flags &= ~HrWithoutDialogBit;
    {
        TMessageBoxScript Script({mrOk});
        F.OmitBox->click();
        ASSERT_EQ(Script.Questions.size(), 1u);
        EXPECT_EQ(Script.Questions[0].Text.find("From now on Quenvale will not display dialogs"), 0u);
    }
    EXPECT_TRUE(Options.Internal.Flags & HrWithoutDialogBit);
    F.OmitBox->click();
    EXPECT_FALSE(Options.Internal.Flags & HrWithoutDialogBit);
    F.Buttons->Buttons[0]->Click();
    EXPECT_EQ(F.ModalResult(), mrOk);
}

// The insert and format commands with the dialog stood in by a scripted form.
class HorizontalLineCommands : public test::TCommandFixture {
protected:
    std::unique_ptr<TDoc> Doc;
    TInternalOptions SavedInternal;
    uint8_t SavedUnit = 0;
    int Shown = 0;
    int32_t ShownWidth = 0;
    // Plays the user: it may change the form, and it returns true for OK or false for Cancel. When
    // it is empty the dialog is accepted unchanged.
    std::function<bool(THRForm&)> Answer;
    void SetUp() override {
        TCommandFixture::SetUp();
        SavedInternal = Options.Internal;
        SavedUnit = Options.General.Measurements;
        Options.General.Measurements = 1;   // inches
        // With this bit on the insert command would skip the dialog, and Shown would not count.
        Options.Internal.Flags &= ~HrWithoutDialogBit;
        InstallEditCommands();
        InstallFormatObjectCommands();
        // Builds the real form on the command's properties but never shows it. Changes made by
        // Answer go through the form into P, and the return value tells the command whether to go
        // on.
        PictureCommandServices().RunHorizontalLineDialog = [this](TShapeProps& P, int32_t TextWidth) {
            ++Shown;
            ShownWidth = TextWidth;
            THRForm F(P, TextWidth);
            return Answer ? Answer(F) : true;
        };
    }
    void TearDown() override {
        SetActiveDoc(nullptr);
        Doc.reset();
        // The dialog function captures this fixture, so it must be dropped before the fixture is
        // gone.
        PictureCommandServices() = TPictureCommandServices{};
        EditCommandServices() = TEditCommandServices{};
        Options.Internal = SavedInternal;
        Options.General.Measurements = SavedUnit;
        TCommandFixture::TearDown();
    }
    // Wraps the body in a small RTF document in 12 point Arial and makes it active. A failed
    // ASSERT leaves only this function, so the calling test would go on without the new document
    // being active.
    void Open(const std::string& Body) {
        Doc = test::MakeEditableDoc();
        ASSERT_TRUE(OpenRtfText(*Doc, "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs24 " + Body + "}"));
        Doc->SetSwitch(dsHeadless, false);
        SetActiveDoc(Doc.get());
    }
};

TEST_F(HorizontalLineCommands, InsertOpensTheDialogUnlessTheOptionSkipsIt) {
    Open("abcd\\par");
    // A default that can't be read must not stop the command; the fill colour checked in the
    // second Answer shows which line is used instead.
    Options.Internal.HRProps = "not RTF at all";
    MakePos(0, 4, Doc->Caret);
    Answer = [](THRForm&) { return false; };
    ASSERT_TRUE(CommandManager().IsEnabled(3590));
    // The whole document written out as text, so that cancelling and undoing are compared in full
    // and not by a few properties.
    const std::string Before = test::WriteToMemory(*Doc);
    CommandManager().ExecuteCommand(3590);
    EXPECT_EQ(Shown, 1);
    // Brings the section ranges up to date before the section is looked up by paragraph.
    Doc->UpdateSectionRanges();
    EXPECT_EQ(ShownWidth, Doc->SectionOfPar(0)->PageParams.TextWidth) << "the section's text width";
    EXPECT_EQ(test::WriteToMemory(*Doc), Before) << "Cancel inserts nothing";
    Answer = [](THRForm& F) {
        EXPECT_EQ(F.Line.GetProp(spFillColor), 8421504) << "an unreadable default falls back to the built-in one";
        F.LBtn->click();
        F.HEdt->setText(QStringLiteral("4 pt"));
        return true;
    };
    CommandManager().ExecuteCommand(3590);
    ASSERT_EQ(Doc->Shapes.size(), 1u);
    const TShape& S = *Doc->Shapes[0];
    EXPECT_TRUE(S.IsHorizontalRule());
    // 4 points are 80 twips, and alignment 0 below is the left button: both were set in the dialog
    // and must reach the inserted shape.
    EXPECT_EQ(S.Props.GetProp(spDxHeightHR), 80);
    EXPECT_EQ(S.Props.GetProp(spAlignHR), 0);
    Doc->Undo(true);
    EXPECT_EQ(test::WriteToMemory(*Doc), Before);
    // With the option on, the line goes in without the dialog.
    Options.Internal.Flags |= HrWithoutDialogBit;
    // Counted afresh and not taken as 0, so the check does not depend on whether Undo also removes
    // the shape from this list.
    const size_t Count = Doc->Shapes.size();
    CommandManager().ExecuteCommand(3590);
    // Still 2, one cancelled and one accepted dialog, so the third insertion ran without it.
    EXPECT_EQ(Shown, 2);
    EXPECT_EQ(Doc->Shapes.size(), Count + 1);
}

TEST_F(HorizontalLineCommands, FormatIsOneUndoableEdit) {
    Open("a\\par{\\pict{\\*\\picprop{\\sp{\\sn fillColor}{\\sv 255}}{\\sp{\\sn pctHR}{\\sv 1000}}"
         "{\\sp{\\sn fHorizRule}{\\sv 1}}}}\\par b\\par");
    ASSERT_EQ(Doc->Shapes.size(), 1u);
    // Reaches from the start of paragraph 0 to the end of "b" in paragraph 2, so the line in
    // paragraph 1 lies inside a selection that also holds text.
    Doc->SelectRange(0, 0, 2, 1, 0);
    ASSERT_TRUE(CommandManager().IsEnabled(15110));
    const std::string Before = test::WriteToMemory(*Doc);
    const size_t Steps = Doc->UndoList.size();
    // The switch to a length comes first, so that the 2 inches are entered in a length field; they
    // become 2880 twips, and the percentage of 1000 becomes 0.
    Answer = [](THRForm& F) {
        F.MeasureChange(1);
        F.WEdt->setText(QStringLiteral("2\""));
        return true;
    };
    CommandManager().ExecuteCommand(15110);
    EXPECT_EQ(Shown, 1);
    // The new width and the cleared percentage together make one step, so a single Undo must bring
    // back the exact text of before.
    ASSERT_EQ(Doc->UndoList.size(), Steps + 1);
    const TShape& S = *Doc->Shapes[0];
    EXPECT_EQ(S.Props.GetProp(spDxWidthHR), 2880);
    EXPECT_EQ(S.Props.GetProp(spPctHR), 0);
    // A property the dialog was not asked to change keeps the value read from the file.
    EXPECT_EQ(S.Props.GetProp(spFillColor), 255);
    Doc->Undo(true);
    EXPECT_EQ(test::WriteToMemory(*Doc), Before);
}

// ---------------------------------------------------------------------------
// Document Formats & Templates

TEST(DocFmtAssocForm, MissingTemplateIsReportedWhenItsFormatIsSelected) {
    TDefDocTemplates Record;
    // The stored number is not the position in the list: 2 is shown as DOCX, and further down
    // position 4 is stored as 6.
    Record.DefDocFmt = 2;
    Record.Template_DOC = "Missing-h6-template.rtf";
    TDocFmtAssocForm F(Record);
    EXPECT_EQ(F.windowTitle(), "Document Formats & Templates");
    ASSERT_EQ(F.LstBx->count(), 5);
    EXPECT_EQ(F.LstBx->item(3)->text(), "Encrypted Document");
    EXPECT_EQ(F.CmbBx->currentText(), "MS Word DOCX");
    // Row 0 is current when the form opens, so its template is the one shown. The missing DOC
    // template is not reported until its row is chosen.
    EXPECT_EQ(F.TemplEdt->text(), QString::fromStdString(Record.Template_RTF));
    {
        // The script must exist before the row changes, because the message comes up within that
        // call.
        TMessageBoxScript Script({mrOk});
        F.LstBx->setCurrentRow(1);
        ASSERT_EQ(Script.Questions.size(), 1u);
        EXPECT_EQ(Script.Questions[0].Text,
                  "Cannot open file \"" + GetTemplatesFolder() + "Missing-h6-template.rtf\".");
    }
    EXPECT_EQ(F.TemplEdt->text(), "Missing-h6-template.rtf");
    // The chooser's relative path becomes the template and is checked at once.
    std::string Offered;
    // Stands in for the file chooser: it receives the current relative path and replaces it, and
    // returning true accepts the new one.
    F.ChooseTemplate = [&Offered](std::string& Relative) {
        Offered = Relative;
        Relative = "Letters/Other-h6.rtf";
        return true;
    };
    {
        TMessageBoxScript Script({mrOk});
        F.ChangeBtn->click();
        EXPECT_EQ(Script.Questions.size(), 1u);
    }
    EXPECT_EQ(Offered, "Missing-h6-template.rtf");
    EXPECT_EQ(F.Record.Template_DOC, "Letters/Other-h6.rtf");
    F.CmbBx->setCurrentIndex(4);
    // In Qt setCurrentIndex does not send activated, which is meant for choices made by the user,
    // so the test sends it itself; the record is checked after that.
    emit F.CmbBx->activated(4);
    EXPECT_EQ(F.Record.DefDocFmt, 6);
    F.ChooseTemplate = [](std::string&) { return false; };
    F.ChangeBtn->click();
    EXPECT_EQ(F.Record.Template_DOC, "Letters/Other-h6.rtf") << "Cancel keeps it";
}

} // namespace QV_FILE_NS
} // namespace qv
