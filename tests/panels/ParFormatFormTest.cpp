// The Paragraph Format dialog: indents in their shown form, the spacing boxes'
// "Auto", the line-spacing presets and modes, Paste, and the Paragraph command
// applying what the dialog hands back as one undoable edit.
#include "panels/ParFormatForm.h"

#include "commands/CheckedState.h"
#include "commands/FormatCommandServices.h"
#include "commands/ParagraphCommands.h"
#include "document/FormattingEdits.h"
#include "files/DocOpen.h"
#include "foundation/MsgBox.h"
#include "panels/NumBoxAccess.h"
#include "foundation/Options.h"
#include "tests/commands/CommandTestSupport.h"
#include "tests/document/EditTestSupport.h"
#include "tests/files/WriterTestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QTest>

#include <QLineEdit>

#include <gtest/gtest.h>

namespace qv {
namespace QV_FILE_NS {

// Starts from DefaultParFormat and writes the given pairs over it in order, so an attribute left
// out keeps its default and one given twice ends with its last value.
TParFormat Record(std::initializer_list<std::pair<int, int32_t>> Attrs) {
    TParFormat F = DefaultParFormat;
    for (const auto& [N, V] : Attrs) SetParFormatField(F, N, V);
    return F;
}

int32_t At(const TParFormat& F, int N) { return GetParFormatField(F, N); }

// Qt sends activated only when the user chooses an entry, so setCurrentIndex alone would not run a
// handler connected to it. The index is set first, so a handler that reads the box already sees
// the new entry.
void Pick(QComboBox* Box, int Index) {
    Box->setCurrentIndex(Index);
    emit Box->activated(Index);
}

// The selection makes the first key replace the old text. Keys arrive one by one, so the form also
// sees the steps between: "15" passes through "1".
void Type(QLineEdit* Edit, const char* Text) {
    Edit->selectAll();
    QTest::keyClicks(Edit, Text);
}

// Lengths in inches, whatever the user of the machine chose.
class ParFormatForm : public ::testing::Test {
protected:
    uint8_t SavedUnit = 0;
    TFormatBrush SavedBrush;
    uint8_t SavedLoaded = 0;
    void SetUp() override {
        SavedUnit = Options.General.Measurements;
        Options.General.Measurements = 1;
        SavedBrush = FormatBrush();
        SavedLoaded = FormatBrushState().ParLoaded;
        // The remembered page is static and outlives a form, so it is reset on both sides of a
        // test; otherwise the page one test leaves could decide where the next form opens.
        TParFormatForm::RememberedPage = 0;
    }
    void TearDown() override {
        Options.General.Measurements = SavedUnit;
        // The brush and its ParLoaded flag are shared by the whole process and are put back
        // together, since the paste test fills them.
        FormatBrush() = SavedBrush;
        FormatBrushState().ParLoaded = SavedLoaded;
        TParFormatForm::RememberedPage = 0;
    }
};

TEST(ParFormatLogic, ShownIndentsAndFirstLineKinds) {
    TParFormat F = Record({{paLeftIndent, 720}, {paFirstIndent, -360}});
    // The shown left indent is where the first line starts: 720 - 360 = 360 for an outdent, which
    // is kind 2.
    EXPECT_EQ(ParShownLeft(F), 360);
    EXPECT_EQ(ParFirstKind(F), 2);
    // Changing the kind must not move the shown indent of 360. The stored left therefore drops
    // from 720 to 360 while the first indent turns from -360 to 360.
    ParSetFirstKind(F, 1, true, 360);
    EXPECT_EQ(At(F, paLeftIndent), 360);
    EXPECT_EQ(At(F, paFirstIndent), 360);

    TParFormat G = Record({{paLeftIndent, 720}, {paFirstIndent, 0}});
    // With no value to use, the outdent falls back to 720 twips. The stored left grows by the same
    // amount, 720 + 720 = 1440, so the shown left stays 720.
    ParSetFirstKind(G, 2, false, 0);   // the box is empty
    EXPECT_EQ(At(G, paFirstIndent), -720);
    EXPECT_EQ(At(G, paLeftIndent), 1440);
    EXPECT_EQ(ParShownLeft(G), 720);
    EXPECT_EQ(ParSetFirstValue(G, 2, 0), 0);   // 0 typed: "(none)"
    EXPECT_EQ(At(G, paLeftIndent), 720);

    // Spacing: -0.5 pt is -10 twips, which is "Auto".
    EXPECT_EQ(ParSpacingFromHundredths(-50), ParAutoSpacing);
    // Input is in hundredths of a point and a point is 20 twips: 600 is 6 pt, or 120 twips.
    EXPECT_EQ(ParSpacingFromHundredths(600), 120);
    int32_t Auto = 0;
    // Case and surrounding spaces don't matter, but the whole word must match. The result is in
    // hundredths, ready for ParSpacingFromHundredths.
    EXPECT_TRUE(ParseAutoSpacingText(" AuTo ", Auto));
    EXPECT_EQ(ParSpacingFromHundredths(Auto), ParAutoSpacing);
    EXPECT_FALSE(ParseAutoSpacingText("automatic", Auto));
}

TEST(ParFormatLogic, LineSpacingViews) {
    // Shown is the list entry on display before the call, -1 for none. Box is in hundredths, of a
    // point when Points is set and of a line otherwise. With rule 1 a line is 240, so 300 gives
    // 125; with rule 0 the value is in twips, and its sign separates "Exactly" (negative) from "At
    // least".
    struct TCase {
        int32_t Value, Rule;
        int Shown;
        int List;
        bool Points, Undefined;
        int32_t Box;
    };
    const TCase Cases[] = {
        {300, 1, -1, 5, false, false, 125},   // 1.25 lines
        {240, 1, -1, 0, false, true, 0},      // "Single", empty box
        {480, 1, -1, 2, false, true, 0},
        {240, 1, 5, 5, false, false, 100},    // "Multiple" stays while it shows
        {-300, 0, -1, 4, true, false, 1500},  // "Exactly" 15.00 pt
        {300, 0, -1, 3, true, false, 1500},   // "At least"
    };
    for (const TCase& C : Cases) {
        const TLineSpacingView V = ParLineSpacingView(Record({{paLineSpacing, C.Value}, {paLineRule, C.Rule}}), C.Shown);
        EXPECT_EQ(V.ListIndex, C.List) << C.Value << "/" << C.Rule;
        EXPECT_EQ(V.PointsMode, C.Points) << C.Value << "/" << C.Rule;
        EXPECT_EQ(V.BoxUndefined, C.Undefined) << C.Value << "/" << C.Rule;
        // An undefined box has no value to compare; the zeros in those rows are only fillers.
        if (!C.Undefined) {
            EXPECT_EQ(V.BoxValue, C.Box) << C.Value << "/" << C.Rule;
        }
    }
    TParFormat F = DefaultParFormat;
    // Both calls store a magnitude of 300: 15 pt times 20 twips, negative for an exact height, and
    // 1.25 times 240. Only the sign and the rule tell them apart.
    ParSetLineSpacingBox(F, true, false, 1500);
    EXPECT_EQ(At(F, paLineSpacing), -300);
    ParSetLineSpacingBox(F, false, false, 125);
    EXPECT_EQ(At(F, paLineSpacing), 300);
    EXPECT_EQ(At(F, paLineRule), 1);
}

TEST_F(ParFormatForm, AnOutdentShowsWhereTheFirstLineStarts) {
    TParFormatForm F(Record({{paLeftIndent, 720}, {paFirstIndent, -360}}), 0, 0);
    EXPECT_EQ(F.windowTitle(), "Paragraph Format");
    EXPECT_EQ(TwipsOf(F.LIEdt), 360);
    EXPECT_EQ(LineEditOf(F.LIEdt)->text(), "0.25\"");
    EXPECT_EQ(F.FIBx->currentText(), "Outdent");
    // The box holds the outdent as a positive distance; the list entry carries the sign.
    EXPECT_EQ(TwipsOf(F.FIEdt), 360);
    Pick(F.FIBx, 1);
    EXPECT_EQ(At(F.Format(), paLeftIndent), 360);
    EXPECT_EQ(At(F.Format(), paFirstIndent), 360);
    EXPECT_EQ(TwipsOf(F.LIEdt), 360);
}

TEST_F(ParFormatForm, FirstLineBoxAndList) {
    TParFormatForm F(Record({{paLeftIndent, 720}, {paFirstIndent, 0}}), 0, 0);
    EXPECT_EQ(F.FIBx->currentText(), "(none)");
    EXPECT_TRUE(LineEditOf(F.FIEdt)->text().isEmpty());
    Pick(F.FIBx, 2);
    EXPECT_EQ(At(F.Format(), paFirstIndent), -720);
    EXPECT_EQ(At(F.Format(), paLeftIndent), 1440);
    EXPECT_EQ(TwipsOf(F.LIEdt), 720);
    // A typed zero also moves the list back to "(none)" and returns the 720 that the outdent had
    // added to the stored left.
    Type(LineEditOf(F.FIEdt), "0");
    EXPECT_EQ(F.FIBx->currentText(), "(none)");
    EXPECT_EQ(At(F.Format(), paFirstIndent), 0);
    EXPECT_EQ(At(F.Format(), paLeftIndent), 720);
}

TEST_F(ParFormatForm, SpacingBoxesTakeAuto) {
    TParFormatForm F(Record({{paSpaceBefore, 0}, {paSpaceAfter, 120}}), 0, 0);
    EXPECT_EQ(LineEditOf(F.SAEdt)->text(), "6 pt");
    Type(LineEditOf(F.SBEdt), "auto");
    EXPECT_EQ(At(F.Format(), paSpaceBefore), ParAutoSpacing);
    Type(LineEditOf(F.SAEdt), "-0.5");
    EXPECT_EQ(At(F.Format(), paSpaceAfter), ParAutoSpacing);
    // A second form opened on the result shows that the stored value reads back as the word, even
    // where a number was typed.
    TParFormatForm Again(F.Format(), 0, 0);
    EXPECT_EQ(LineEditOf(Again.SBEdt)->text(), "Auto");
    EXPECT_EQ(LineEditOf(Again.SAEdt)->text(), "Auto");
    Again.Buttons->Buttons[0]->Click();
    EXPECT_EQ(Again.ModalResult(), mrOk);
}

TEST_F(ParFormatForm, LineSpacingListAndBox) {
    TParFormatForm F(Record({{paLineSpacing, 300}, {paLineRule, 1}}), 0, 0);
    EXPECT_EQ(F.LSpBx->currentText(), "Multiple");
    EXPECT_EQ(LineEditOf(F.LSpEdt)->text(), "1.25");
    // A preset carries its own value, so the box empties; "Exactly" below needs one and starts at
    // 12 pt.
    Pick(F.LSpBx, 0);
    EXPECT_TRUE(LineEditOf(F.LSpEdt)->text().isEmpty());
    Pick(F.LSpBx, 4);
    EXPECT_TRUE(F.PointsMode());
    EXPECT_EQ(LineEditOf(F.LSpEdt)->text(), "12 pt");
    Type(LineEditOf(F.LSpEdt), "15");
    EXPECT_EQ(At(F.Format(), paLineSpacing), -300);
    EXPECT_EQ(At(F.Format(), paLineRule), 0);
    // Zero can be typed but is refused on OK: one message appears and the form stays open, with no
    // modal result.
    Type(LineEditOf(F.LSpEdt), "0");
    {
        TMessageBoxScript Script({mrOk});
        F.Buttons->Buttons[0]->Click();
        ASSERT_EQ(Script.Questions.size(), 1u);
    }
    EXPECT_EQ(F.ModalResult(), mrNone);
}

TEST_F(ParFormatForm, PasteKeepsOutlineListAndStyle) {
    // The outline level and style differ from those of the form's own record, so a paste that
    // carried them over would show.
    TParFormat Copied = Record({{paLeftIndent, 1000}, {paAlignment, 2}, {paOutlineLevel, 4}, {paStyle, 7}});
    LoadBrushParagraphFormat(Copied, std::string());
    const TParFormat In = Record({{paOutlineLevel, 1}, {paStyle, 3}, {paList, 0}, {paListLevel, 2}});
    TParFormatForm F(In, 0, 0);
    ASSERT_TRUE(F.PasteBtn->isEnabled());
    F.PasteClick();
    EXPECT_EQ(At(F.Format(), paLeftIndent), 1000);
    EXPECT_EQ(At(F.Format(), paAlignment), 2);
    EXPECT_EQ(At(F.Format(), paOutlineLevel), 1);
    EXPECT_EQ(At(F.Format(), paStyle), 3);
    EXPECT_EQ(At(F.Format(), paListLevel), 2);
}

TEST_F(ParFormatForm, UndefinedAttributesAndTheFixedOutline) {
    // Unset fields stand for a selection whose paragraphs disagree. They appear as a half-checked
    // box or an empty list, and must still be unset after OK.
    TParFormat Mixed = DefaultParFormat;
    UnsetParFormatField(Mixed, paKeepWithNext);
    UnsetParFormatField(Mixed, paLineSpacing);
    TParFormatForm F(Mixed, pdoAllowUndefined | pdoFixedOutline, 0);
    EXPECT_FALSE(F.OutlineBx->isEnabled());
    EXPECT_EQ(F.KWNChkBx->checkState(), Qt::PartiallyChecked);
    EXPECT_EQ(F.LSpBx->currentIndex(), -1);
    F.ClearAttrOf(F.AlignBx);
    EXPECT_TRUE(IsParFormatFieldUnset(F.Format(), paAlignment));
    EXPECT_EQ(F.AlignBx->currentIndex(), -1);
    F.Buttons->Buttons[0]->Click();
    EXPECT_EQ(F.ModalResult(), mrOk);
    EXPECT_TRUE(IsParFormatFieldUnset(F.Format(), paKeepWithNext));
}

class ParDialogCommand : public test::TCommandFixture {
protected:
    std::unique_ptr<TDoc> Doc;
    void SetUp() override {
        TCommandFixture::SetUp();
        InstallParagraphCommands();
        ClearFormatBrush();
    }
    void TearDown() override {
        // The active document is a plain pointer, so it is cleared before the document is freed.
        // The services are reset because the test installs its own dialog callback there.
        SetActiveDoc(nullptr);
        Doc.reset();
        FormatCommandServices() = TFormatCommandServices{};
        ClearFormatBrush();
        TCommandFixture::TearDown();
    }
};

TEST_F(ParDialogCommand, OkIsOneUndoStep) {
    Doc = test::MakeEditableDoc();
    ASSERT_TRUE(OpenRtfText(*Doc, "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs24 one\\par two\\par}"));
    Doc->SetSwitch(dsHeadless, false);
    SetActiveDoc(Doc.get());
    Doc->SelectRange(0, 0, 0, 2, 0);
    // Runs the real form without showing it. Format is written only after OK, and the return value
    // tells the command whether to apply it.
    FormatCommandServices().RunParFormatDialog = [](TParFormat& Format, int32_t, int32_t Help) {
        TParFormatForm Form(Format, 0, Help);
        Pick(Form.AlignBx, 1);
        Pick(Form.LSpBx, 2);
        Form.Buttons->Buttons[0]->Click();
        if (Form.ModalResult() != mrOk) return false;
        Format = Form.Format();
        return true;
    };
    ASSERT_TRUE(CommandManager().IsEnabled(9000));
    const std::string Before = test::WriteToMemory(*Doc);
    // Alignment and line spacing both change, yet the undo list may grow by one entry only. The
    // selection stays in the first paragraph, so the second must keep its alignment.
    const size_t Steps = Doc->UndoList.size();
    CommandManager().ExecuteCommand(9000);
    ASSERT_EQ(Doc->UndoList.size(), Steps + 1);
    EXPECT_EQ(GetParFormatField(Doc->Par(0)->ParFormat, paAlignment), 1);
    EXPECT_EQ(GetParFormatField(Doc->Par(0)->ParFormat, paLineSpacing), 480);
    EXPECT_NE(GetParFormatField(Doc->Par(1)->ParFormat, paAlignment), 1);
    // Comparing the written document as a whole also catches leftovers in attributes the test
    // doesn't name.
    Doc->Undo(true);
    EXPECT_EQ(test::WriteToMemory(*Doc), Before);
}

} // namespace QV_FILE_NS
} // namespace qv
