// The page settings, columns, line numbering, page numbering and note dialogs:
// paper rows and orientation, the printable-area question, Copy and Paste, the
// page picture, the column patterns and counts, the numbering boxes, the note
// kinds and formats, and each applied change as one edit that undoes exactly.
#include "panels/ColumnEditForm.h"
#include "panels/NoteForms.h"
#include "panels/PageFormatForm.h"
#include "panels/PageSetupLogic.h"
#include "panels/SectionPanel.h"
#include "panels/SectionReport.h"
#include "document/Operations.h"

#include "commands/Command.h"
#include "document/Doc.h"
#include "document/PagePreview.h"
#include "files/DocOpen.h"
#include "foundation/MsgBox.h"
#include "foundation/Options.h"
#include "foundation/ServiceBitmap.h"
#include "foundation/Units.h"
#include "panels/NumBoxAccess.h"
#include "tests/document/EditTestSupport.h"
#include "tests/document/TableSoundness.h"
#include "tests/files/WriterTestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QApplication>

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace qv {
namespace QV_FILE_NS {

// Qt emits activated only for a user's choice, so setCurrentIndex alone would leave handlers on
// that signal idle. Emitting it by hand covers them, even when Index is already the current row.
void Pick(QComboBox* Box, int Index) {
    Box->setCurrentIndex(Index);
    emit Box->activated(Index);
}

// Selecting all first makes the typed text replace the old. The characters arrive as separate key
// presses, so a box is parsed at each stage: "0.5" passes through "0" and "0." on the way.
void Type(TUpDownEdit* Edit, const char* Text) {
    QLineEdit* Line = LineEditOf(Edit);
    Line->setFocus();
    Line->selectAll();
    QTest::keyClicks(Line, Text);
}

// The tests count on this record being an upright page of 12240 x 15840 twips, which is 8.5 x 11
// inches at 1440 twips to the inch.
TPageParams Letter() {
    TPageParams P{};
    InitPageParams(P);
    return P;
}

// Wraps Body in a minimal RTF header with one font at 12 points (\fs24 counts half-points). The
// open is checked with EXPECT because ASSERT needs a function returning void, so a failed open is
// reported but the document is still returned.
std::unique_ptr<TDoc> RtfDoc(const std::string& Body) {
    auto Doc = test::MakeEditableDoc();
    EXPECT_TRUE(OpenRtfText(*Doc, "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs24 " + Body + "}"));
    // Cleared only after the text is read, so the edits and dialogs of the test run with the
    // switch off.
    Doc->SetSwitch(dsHeadless, false);
    return Doc;
}

// Lengths in inches; the dialogs' remembered state and the printer as each test sets them.
class SectionDialogs : public ::testing::Test {
protected:
    // The unit and the services are global and outlive a test, so both are kept here and put back
    // in TearDown.
    uint8_t SavedUnit = 0;
    TPageSetupServices SavedServices;
    // The forms keep their last page, copied settings and scope in statics. Resetting them here
    // keeps a test's result independent of which tests ran before it.
    void SetUp() override {
        SavedUnit = Options.General.Measurements;
        Options.General.Measurements = 1;
        SavedServices = PageSetupServices();
        // Zero minimum margins are the "no printer" answer, so OK in the page form asks nothing
        // unless a test installs its own function.
        PageSetupServices().PrinterMinMargins = [](int32_t, int32_t, bool) { return TRect{}; };
        TPageFormatForm::RememberedPage = 0;
        TPageFormatForm::CopiedParams = TPageParams{};
        TColumnEditForm::RememberedApplyTo = 255;
        TFootnoteFrm::RememberedApplyTo = 255;
        // While this flag is set the page form offers a single, disabled scope; it must be off for
        // the tests that expect a choice.
        CommandManager().StateFlags &= ~SectionPaneDialogFlag;
    }
    // Runs even when an ASSERT ended the test body early. The statics go back to SetUp's values
    // rather than to what they held before.
    void TearDown() override {
        Options.General.Measurements = SavedUnit;
        PageSetupServices() = SavedServices;
        TPageFormatForm::RememberedPage = 0;
        TPageFormatForm::CopiedParams = TPageParams{};
        TColumnEditForm::RememberedApplyTo = 255;
        TFootnoteFrm::RememberedApplyTo = 255;
        CommandManager().StateFlags &= ~SectionPaneDialogFlag;
    }
};

// ---- Page settings ----------------------------------------------------------

TEST(PageSetupLogic, PaperRowsAndOrientation) {
    EXPECT_EQ(FindPaperSize(12247, 15833), 0);   // within 20 twips
    EXPECT_EQ(FindPaperSize(15840, 12240), 0);   // either orientation
    // 12270 is 30 twips over 12240, past the tolerance. CustomPaperSize is also the number of
    // named rows, so it serves as the index just after the last one.
    EXPECT_EQ(FindPaperSize(12270, 15840), CustomPaperSize);
    TPageParams P = Letter();
    P.Orientation = 1;
    // With Orientation at 1 the row's size goes in long side first, so the width is 16838 and the
    // height 11905.
    PageSetPaperRow(P, 9);
    EXPECT_EQ(P.PageWidth, 16838);
    EXPECT_EQ(P.PageHeight, 11905);
    // A page already wider than high only takes the flag.
    TPageParams Wide = Letter();
    // The swap changes the sizes but leaves Orientation at 0, giving a page that is landscape in
    // shape and not yet in flag. Swapping the sides again in PageSetLandscape would turn it
    // upright.
    std::swap(Wide.PageWidth, Wide.PageHeight);
    PageSetLandscape(Wide, true);
    EXPECT_EQ(Wide.PageWidth, 15840);
    EXPECT_EQ(Wide.Orientation, 1);
    PageSetLandscape(Wide, false);
    EXPECT_EQ(Wide.PageWidth, 12240);
    EXPECT_EQ(Wide.PageHeight, 15840);
    EXPECT_EQ(Wide.Orientation, 0);
}

TEST(PageSetupLogic, HeaderDistanceCountsOnlyWithHeaders) {
    TPageParams P = Letter();
    // 100 is below the minimum of 360, and it is the one value of the record that is, as the false
    // result without headers shows.
    P.HeaderDistance = 100;
    const TRect Min{360, 360, 360, 360};
    EXPECT_FALSE(PageMarginsOutside(P, Min, false));
    EXPECT_TRUE(PageMarginsOutside(P, Min, true));
    // Raising follows the same rule as the check: without headers the distance stays at 100, with
    // them it goes up to exactly the minimum.
    PageRaiseMargins(P, Min, false);
    EXPECT_EQ(P.HeaderDistance, 100);
    PageRaiseMargins(P, Min, true);
    EXPECT_EQ(P.HeaderDistance, 360);
    // A side margin counts whatever the header argument says: 144 is below 360, so the page is
    // outside even with false.
    P.LeftMargin = 144;
    EXPECT_TRUE(PageMarginsOutside(P, Min, false));
}

TEST(PageSetupLogic, MirroredMarginsDrawTwoFacingPages) {
    TPageParams P = Letter();
    P.MirrorMargins = 1;
    P.LeftMargin = 2880;   // inside
    P.RightMargin = 720;   // outside
    // The last argument asks for a single page despite the mirror flag, as the check with true
    // below shows.
    const TPageSetupPreviewGeometry G = PageSetupPreviewGeometry(P, 200, 140, false);
    ASSERT_TRUE(G.TwoPages);
    EXPECT_EQ(G.Second.Left, G.First.Right + 5);
    // Scale is in twips per pixel and the tighter direction decides. Across, two pages give 24480
    // / 175 = 139; down, 15840 / 120 = 132; so 139 is used and both pages fit.
    EXPECT_EQ(G.Scale, std::max(12240 * 2 / (200 - 5 - 20), 15840 / (140 - 20)));
    EXPECT_FALSE(PageSetupPreviewGeometry(P, 200, 140, true).TwoPages);

    TServiceBitmap Canvas(200, 140);
    Canvas.AllocateBits();
    PaintPageSetupPreview(Canvas, TRect{0, 0, 200, 140}, P, ppfFrame, 0, nullptr, nullptr, 0xFFFFFF);
    // The text bars of each page: the left-hand page keeps the wide inside margin on its right.
    auto BarExtent = [&](const TRect& Page) {
        // Opposite extremes as starting values let the first bar pixel found set both ends. Rows
        // of the canvas are 200 pixels apart, which is why the index is Y * 200 + X.
        int Lo = INT32_MAX, Hi = -1;
        for (int Y = Page.Top; Y < Page.Bottom; ++Y)
            for (int X = Page.Left; X < Page.Right; ++X)
                if ((Canvas.Bits()[Y * 200 + X] & 0xFFFFFF) == PreviewBarColor) {
                    Lo = std::min(Lo, X);
                    Hi = std::max(Hi, X);
                }
        // Right is one past the page's last pixel, so the extra 1 makes a bar that touches the
        // right edge give a gap of 0.
        return std::pair<int, int>(Lo - Page.Left, Page.Right - 1 - Hi);
    };
    const auto [LeftGap1, RightGap1] = BarExtent(G.First);
    const auto [LeftGap2, RightGap2] = BarExtent(G.Second);
    // At 139 twips a pixel the inside margin of 2880 is about 20 pixels and the outside one of 720
    // about 5, so the 2 pixels of slack absorb rounding without hiding a swapped pair.
    EXPECT_GT(RightGap1, LeftGap1 + 2);
    EXPECT_GT(LeftGap2, RightGap2 + 2);
}

TEST_F(SectionDialogs, PaperFormatShownWithinTwentyTwipsAndInLandscape) {
    auto Doc = RtfDoc("one\\par");
    TPageParams P = Letter();
    // The page becomes 12247 x 15833, 7 twips off in each direction, which still finds the first
    // row.
    P.PageWidth += 7;
    P.PageHeight -= 7;
    TPageFormatForm Near(*Doc, P);
    EXPECT_EQ(Near.SizeBx->currentText().toStdString(), "US Letter, 8 1/2 x 11 in");
    // As many rows as there are named sizes means that no "custom" row was added for the small
    // difference.
    EXPECT_EQ(Near.SizeBx->count(), CustomPaperSize);

    TPageParams L = Letter();
    std::swap(L.PageWidth, L.PageHeight);
    L.Orientation = 1;
    TPageFormatForm Land(*Doc, L);
    // The row's name follows the orientation too: the same paper is listed with its long side
    // first.
    EXPECT_EQ(Land.SizeBx->currentText().toStdString(), "US Letter, 11 x 8 1/2 in");
    EXPECT_TRUE(Land.LandBtn->isChecked());
    EXPECT_TRUE(Land.PImg->isHidden());
    Pick(Land.SizeBx, 9);
    EXPECT_EQ(Land.Params().PageWidth, 16838);
    EXPECT_EQ(Land.Params().PageHeight, 11905);

    // A size of no row adds "custom" while it lasts.
    Type(Land.WEdt, "5");
    // The extra row exists only while the size matches no named one; picking row 0 below takes it
    // away again.
    EXPECT_EQ(Land.SizeBx->count(), CustomPaperSize + 1);
    EXPECT_EQ(Land.SizeBx->currentText().toStdString(), "custom");
    Pick(Land.SizeBx, 0);
    EXPECT_EQ(Land.SizeBx->count(), CustomPaperSize);

    Near.PortBtn->setChecked(false);
    Near.LandBtn->setChecked(true);
    EXPECT_EQ(Near.Params().Orientation, 1);
    // The old height of 15833 becomes the width, not the row's 15840: showing a page under a named
    // size does not round its stored size.
    EXPECT_EQ(Near.Params().PageWidth, 15833);
    // The form is never shown, so isVisible would be false for its children. isVisibleTo asks
    // whether the picture would show if its parent did.
    EXPECT_TRUE(Near.LImg->isVisibleTo(Near.LImg->parentWidget()));
}

TEST_F(SectionDialogs, MarginsOutsideThePrintableAreaAskFirst) {
    auto Doc = RtfDoc("one\\par");
    // 360 twips is a quarter of an inch on each side; the left margin of 144 set below is a tenth
    // of an inch and so too small.
    PageSetupServices().PrinterMinMargins = [](int32_t, int32_t, bool) { return TRect{360, 360, 360, 360}; };
    TPageParams P = Letter();
    P.LeftMargin = 144;
    {
        TPageFormatForm Form(*Doc, P);
        // Starts on another tab so that the later check can tell that the answer Yes brings the
        // margins tab to the front.
        Form.Pages->setCurrentIndex(TPageFormatForm::tpPageFormat);
        // The script gives its answers in place of a user and records the questions, so it has to
        // exist before the click.
        TMessageBoxScript Script({mrYes});
        Form.Buttons->Buttons[0]->Click();
        ASSERT_EQ(Script.Questions.size(), 1u);
        EXPECT_NE(Script.Questions[0].Text.find("outside the printable area of the default printer"), std::string::npos);
        EXPECT_EQ(Script.Questions[0].Buttons, mbsYesNoCancel);
        // Yes corrects the margin but leaves the dialog open, so the new value can be seen before
        // OK is pressed again. 360 / 1440 gives the 0.25" in the box.
        EXPECT_EQ(Form.ModalResult(), mrNone);
        EXPECT_EQ(Form.Params().LeftMargin, 360);
        EXPECT_EQ(Form.Pages->currentIndex(), int(TPageFormatForm::tpMargins));
        EXPECT_EQ(LineEditOf(Form.LMEdt)->text().toStdString(), "0.25\"");
    }
    {
        TPageFormatForm Form(*Doc, P);
        // No accepts the margins as they are: the dialog closes with OK and 144 is kept.
        TMessageBoxScript Script({mrNo});
        Form.Buttons->Buttons[0]->Click();
        EXPECT_EQ(Form.ModalResult(), mrOk);
        EXPECT_EQ(Form.Params().LeftMargin, 144);
    }
    {
        TPageFormatForm Form(*Doc, P);
        // Cancel returns to the dialog with nothing changed, unlike Yes, which also stays open but
        // raises the margin.
        TMessageBoxScript Script({mrCancel});
        Form.Buttons->Buttons[0]->Click();
        EXPECT_EQ(Form.ModalResult(), mrNone);
        EXPECT_EQ(Form.Params().LeftMargin, 144);
    }
    // No printer: nothing is asked.
    PageSetupServices().PrinterMinMargins = [](int32_t, int32_t, bool) { return TRect{}; };
    TPageFormatForm Form(*Doc, P);
    TMessageBoxScript Script;
    Form.Buttons->Buttons[0]->Click();
    EXPECT_TRUE(Script.Questions.empty());
    EXPECT_EQ(Form.ModalResult(), mrOk);
}

TEST_F(SectionDialogs, PasteWaitsForCopyAndMirrorRenamesMargins) {
    auto Doc = RtfDoc("one\\par");
    TPageParams P = Letter();
    // A value other than the default, so that its arrival in the second form proves Copy and Paste
    // carry it along with the margins.
    P.LineNumberCountBy = 5;
    TPageFormatForm First(*Doc, P);
    // SetUp emptied the copied settings, so there is nothing to paste until Copy is clicked.
    EXPECT_FALSE(First.PasteBtn->isEnabled());
    First.MirrorBx->setChecked(true);
    EXPECT_EQ(First.LMLbl->text().toStdString(), "I&nside:");
    EXPECT_EQ(First.RMLbl->text().toStdString(), "&Outside:");
    First.CopyBtn->click();
    EXPECT_TRUE(First.PasteBtn->isEnabled());

    // The copied settings belong to the class and not to one form, so a new form can paste at
    // once. It starts from a plain page, so the mirror flag and the count of 5 can only come from
    // the paste.
    TPageFormatForm Second(*Doc, Letter());
    EXPECT_TRUE(Second.PasteBtn->isEnabled());
    Second.PasteBtn->click();
    EXPECT_EQ(Second.Params().MirrorMargins, 1);
    EXPECT_EQ(Second.Params().LineNumberCountBy, 5);
    // Paste has to refill the controls as well as the record, or the dialog would show settings it
    // does not hold.
    EXPECT_TRUE(Second.MirrorBx->isChecked());
}

TEST_F(SectionDialogs, ScopeListAndOneUndoableEdit) {
    // \sect ends the first section, so paragraph 0 lies in Sections[0] and paragraph 1 in
    // Sections[1]; the caret goes into the first.
    auto Doc = RtfDoc("one\\sect two\\par");
    Doc->MoveCaretTo(0, 1, 0, 0);
    TPageParams P{};
    Doc->GetCaretPageParams(P);
    {
        TPageFormatForm Form(*Doc, P);
        EXPECT_TRUE(Form.ApplyBx->isEnabled());
        EXPECT_GE(Form.ApplyBx->count(), 2);
    }
    // With the flag set the scope is fixed to the section itself, and the list is disabled because
    // there is nothing to choose.
    CommandManager().StateFlags |= SectionPaneDialogFlag;
    TPageFormatForm Pane(*Doc, P);
    ASSERT_EQ(Pane.ApplyBx->count(), 1);
    EXPECT_EQ(Pane.ApplyTo(), uint8_t(atThisSection));
    EXPECT_FALSE(Pane.ApplyBx->isEnabled());
    Pick(Pane.SizeBx, 9);
    Pane.Buttons->Buttons[0]->Click();
    ASSERT_EQ(Pane.ModalResult(), mrOk);

    // The text and the step count are taken after OK and just before ApplyPageSettings, so they
    // measure that call alone.
    const std::string Before = test::WriteToMemory(*Doc);
    const size_t Steps = Doc->UndoList.size();
    ASSERT_TRUE(ApplyPageSettings(*Doc, Pane.Params(), Pane.ApplyTo()));
    EXPECT_EQ(Doc->UndoList.size(), Steps + 1);
    // The section list is brought up to date before it is read, as the other tests do after an
    // edit.
    Doc->UpdateSectionRanges();
    EXPECT_EQ(Doc->Sections[0]->PageParams.PageWidth, 11905);
    // The scope was "this section", so the second section must not take the new paper.
    EXPECT_NE(Doc->Sections[1]->PageParams.PageWidth, 11905);
    Doc->Undo(true);
    EXPECT_EQ(test::WriteToMemory(*Doc), Before);
}

// ---- Columns ------------------------------------------------------------------

TEST(ColumnLogic, PatternsCountsAndWidths) {
    TPageParams P = Letter();
    P.TextWidth = 9360;
    const TSectionFormat Left = ColumnPatternFormat(cpLeft, 9360);
    // A gap of 720 leaves 8640 twips, split one to two: 2880 + 720 + 5760 fills the 9360 again.
    EXPECT_EQ(Left.Columns[0].Width, (9360 - 720) / 3);
    EXPECT_EQ(Left.Columns[1].Width, (9360 - 720) * 2 / 3);
    // The "Two" pattern matches two equal columns with 720 twips whatever the line.
    TSectionFormat Work = ColumnPatternFormat(cpTwo, 9360);
    Work.LineBetween = 1;
    EXPECT_TRUE(ColumnPatternMatches(ColumnPatternFormat(cpTwo, 9360), Work));
    EXPECT_FALSE(ColumnPatternMatches(ColumnPatternFormat(cpThree, 9360), Work));
    // Equal widths: a width typed sets the gap.
    TSectionFormat Three = ColumnPatternFormat(cpThree, 9360);
    // Three columns of 2880 take 8640 of the 9360 twips; the remaining 720 is shared by two gaps,
    // 360 each.
    ChangeColumnWidth(Three, 0, 2880, P);
    EXPECT_EQ(Three.ColumnSpacing, (9360 - 3 * 2880) / 2);
    // Three columns of 4000 would need 12000 twips, more than the text is wide, so the gap stops
    // at 0 instead of going negative.
    ChangeColumnWidth(Three, 0, 4000, P);
    EXPECT_EQ(Three.ColumnSpacing, 0);
    // More columns start equal; the equal flag stays as it was.
    TSectionFormat Two = Left;
    // Starts from the unequal Left pattern, so equal widths afterwards show that the change of
    // count set them anew, while EqualColumns stays 0.
    ChangeColumnCount(Two, 4, P);
    EXPECT_EQ(Two.ColumnCount, 4);
    EXPECT_EQ(Two.EqualColumns, 0);
    for (int C = 1; C < 4; ++C) EXPECT_EQ(Two.Columns[size_t(C)].Width, Two.Columns[0].Width);
    ChangeColumnCount(Two, 3, P);
    EXPECT_EQ(Two.ColumnCount, 3);
    EXPECT_EQ(Two.Columns[0].Width, Two.Columns[1].Width);
}

TEST_F(SectionDialogs, ColumnsDialogCountsPatternsAndScope) {
    auto Doc = RtfDoc("one\\par two\\par");
    {
        TColumnEditForm Form(*Doc);
        // With one column there is nothing to draw a line between or to make equal, so both check
        // boxes are hidden. The spacing keeps its 720 for when columns are added again.
        Type(Form.ColCountEdt, "1");
        EXPECT_EQ(Form.Format().ColumnCount, 1);
        EXPECT_EQ(Form.Format().EqualColumns, 1);
        EXPECT_EQ(Form.Format().ColumnSpacing, 720);
        EXPECT_TRUE(Form.LineBetweenChkBx->isHidden());
        EXPECT_TRUE(Form.EqualWidthChkBx->isHidden());

        Form.PatternClick(cpLeft);
        EXPECT_EQ(Form.Format().EqualColumns, 0);
        Type(Form.ColCountEdt, "4");
        EXPECT_EQ(Form.Format().ColumnCount, 4);
        EXPECT_EQ(Form.Format().EqualColumns, 0);
        EXPECT_FALSE(Form.ScrlBar->isHidden());
        // A maximum of 1 means a single step of scrolling is enough to reach the fourth column's
        // boxes.
        EXPECT_EQ(Form.ScrlBar->maximum(), 1);
        EXPECT_EQ(Form.Format().Columns[3].Width, Form.Format().Columns[0].Width);

        Form.PatternClick(cpTwo);
        Form.LineBetweenChkBx->setChecked(true);
        // The line between was just switched on, yet the pattern still matches, since the
        // comparison leaves the line out.
        EXPECT_TRUE(ColumnPatternMatches(Form.Preset(cpTwo), Form.Format()));
        EXPECT_FALSE(Form.LineBetweenChkBx->isHidden());
        // Takes whatever scope is last in the list and records its value, so the check on the
        // remembered scope does not depend on the list's contents.
        Form.ApplyToCmbBx->setCurrentIndex(Form.ApplyToCmbBx->count() - 1);
        const uint8_t Chosen = Form.ApplyTo();
        Form.Buttons->Buttons[0]->Click();
        ASSERT_EQ(Form.ModalResult(), mrOk);
        EXPECT_EQ(TColumnEditForm::RememberedApplyTo, Chosen);

        const std::string Before = test::WriteToMemory(*Doc);
        ASSERT_TRUE(ApplyColumns(*Doc, Form));
        Doc->UpdateSectionRanges();
        EXPECT_EQ(Doc->Sections[0]->SectFormat.ColumnCount, 2);
        EXPECT_EQ(Doc->Sections[0]->SectFormat.LineBetween, 1);
        Doc->Undo(true);
        EXPECT_EQ(test::WriteToMemory(*Doc), Before);
    }
    // The first form is already destroyed here, so the scope it was accepted with can only come
    // from the static.
    TColumnEditForm Again(*Doc);
    EXPECT_EQ(Again.ApplyTo(), TColumnEditForm::RememberedApplyTo);
}

TEST_F(SectionDialogs, ThisPointForwardInATableBreaksBeforeTheCaretsRow) {
    // "x", a 2 x 2 table made and filled as a user does, the caret in a2;
    // Format > Columns > Two, "This point forward", OK.
    auto Doc = RtfDoc("x\\par\\par");
    Doc->ClearSelection(0);
    // The table goes into the empty last paragraph, leaving "x" in front of it as ordinary text.
    Doc->MoveCaretTo(Doc->LastParOfStory(stMain), 0, 0, 0);
    int32_t Rows = 2, Columns = 2;
    Doc->PerformEdit(61, {&Rows, &Columns});
    std::map<std::string, int32_t> Cell;
    const char* const Texts[] = {"a1", "b1", "a2", "b2"};
    // Walks the paragraphs in order and fills the cells row by row. K moves on only when a cell is
    // filled, so plain paragraphs and row ends are passed over without using up a text.
    for (int32_t P = 0, K = 0; P < Doc->ParCount() && K < 4; ++P) {
        if (!Doc->IsTablePar(P) || Doc->IsRowEnd(P)) continue;
        Doc->ClearSelection(0);
        Doc->MoveCaretTo(P, 0, 0, 0);
        AnsiString Text = Texts[K];
        int32_t Flags = 0;
        Doc->PerformEdit(13, {&Text, &Flags});
        // Keeps the cell's paragraph number for placing the caret later. It stays valid because
        // the texts typed into the other cells add no paragraphs.
        Cell[Texts[K++]] = P;
    }
    // Each paragraph as t: (in a table) or p:, with its text and control codes.
    auto Shape = [&Doc] {
        // Reads the document as it is at the time of the call, so the same function serves before
        // the edit, after it and after the undo. Bytes below 32 are written as numbers, such as
        // <4>.
        std::string Out;
        for (int32_t P = 0; P < Doc->StoryParCounts[stMain]; ++P) {
            const TPar& Par = *Doc->Pars[size_t(P)];
            Out += Doc->IsTablePar(P) ? "t:" : "p:";
            for (int32_t K = 0; K < Par.Length(); ++K)
                Out += Par.TextBytes().Data[K] >= 32 ? std::string(1, char(Par.TextBytes().Data[K])) : "<" + std::to_string(Par.TextBytes().Data[K]) + ">";
            Out += " ";
        }
        return Out;
    };
    // The layout is brought up to date before each snapshot, so the dumps before and after are
    // compared in the same state.
    Doc->PaginateAll();
    const std::string Before = Shape();
    ASSERT_EQ(Before, "p:x<2> t:a1<4> t:b1<4> t:<5> t:a2<4> t:b2<4> t:<5> p:<2> ");
    // Two snapshots, since they can differ in what they catch: a dump of the document in memory
    // and the file it would write.
    const std::string Whole = test::DumpDoc(*Doc), Saved = test::WriteToMemory(*Doc);
    Doc->ClearSelection(0);
    Doc->MoveCaretTo(Cell["a2"], 1, 0, 0);
    // RunColumnsDialog does not return until the dialog closes, so the clicks have to be queued
    // first. The timer fires once the dialog's own event loop is running.
    QTimer::singleShot(0, [] {
        auto* F = qobject_cast<TColumnEditForm*>(QApplication::activeModalWidget());
        if (!F) return;
        F->PatternClick(cpTwo);
        // The scope is looked up by its stored value, not by position or wording, as the list's
        // contents depend on the selection and the caret.
        const int Forward = F->ApplyToCmbBx->findData(int(atThisPointForward));
        ASSERT_GE(Forward, 0);
        F->ApplyToCmbBx->setCurrentIndex(Forward);
        F->Buttons->Buttons[0]->Click();
    });
    ASSERT_TRUE(RunColumnsDialog(*Doc));
    Doc->PaginateAll();
    // Both checks return an empty text when all is well; joining them makes a failure print
    // whichever one complains.
    EXPECT_EQ(test::TableStructureError(*Doc) + test::DocInvariantError(*Doc), "");
    // The rows stay whole, each in a table of its own, with the break between.
    EXPECT_EQ(Shape(), "p:x<2> t:a1<4> t:b1<4> t:<5> p:<3> t:a2<4> t:b2<4> t:<5> p:<2> ");
    Doc->UpdateSectionRanges();
    ASSERT_EQ(Doc->Sections.size(), 2u);
    // Paragraph 1 is a1 and paragraph 5 is a2, now that the section break has taken number 4.
    EXPECT_EQ(Doc->SectionOfPar(1)->SectFormat.ColumnCount, 1);
    EXPECT_EQ(Doc->SectionOfPar(5)->SectFormat.ColumnCount, 2);
    // Undo gives back one table in one section, byte for byte: the second row
    // fitted to its narrower column gets its own widths back.
    Doc->Undo(true);
    Doc->PaginateAll();
    EXPECT_EQ(Shape(), Before);
    EXPECT_EQ(test::DumpDoc(*Doc), Whole);
    EXPECT_EQ(test::WriteToMemory(*Doc), Saved);
    EXPECT_EQ(test::TableStructureError(*Doc) + test::DocInvariantError(*Doc), "");
    Doc->UpdateSectionRanges();
    EXPECT_EQ(Doc->Sections.size(), 1u);
}

TEST_F(SectionDialogs, ColumnsForRowsBelowOtherRowsBreakOutsideEveryRow) {
    // Each paragraph of the main text as t: (in a table) or p:, with its text and
    // control codes (2 paragraph mark, 3 section break, 4 cell end, 5 row end).
    auto Shape = [](const TDoc& Doc) {
        // Takes the document as an argument because each case below opens its own.
        std::string Out;
        for (int32_t P = 0; P < Doc.StoryParCounts[stMain]; ++P) {
            const TPar& Par = *Doc.Pars[size_t(P)];
            Out += Doc.IsTablePar(P) ? "t:" : "p:";
            for (int32_t K = 0; K < Par.Length(); ++K)
                Out += Par.TextBytes().Data[K] >= 32 ? std::string(1, char(Par.TextBytes().Data[K])) : "<" + std::to_string(Par.TextBytes().Data[K]) + ">";
            Out += " ";
        }
        return Out;
    };
    // \cellx gives a cell's right edge in twips. Two and Three have two cells and One a single
    // cell, so neighbouring rows differ in their columns.
    const std::string Two = "\\trowd\\cellx2000\\cellx4000\\pard\\intbl a1\\cell b1\\cell\\row";
    const std::string One = "\\trowd\\cellx3000\\pard\\intbl c1\\cell\\row";
    const std::string Three = "\\trowd\\cellx2000\\cellx4000\\pard\\intbl a3\\cell b3\\cell\\row";
    // Before and After are written in the form Shape returns. A case passes when the dialog turns
    // the one into the other and a single Undo turns it back.
    struct TCase {
        const char* Name;
        std::string Rtf;
        const char* Before;
        const char* CaretIn;   // the cell whose text starts so
        bool SelectRow;        // "Selected text" over the caret's row, else "This point forward"
        const char* After;
    } const Cases[] = {
        // A table of one column right below one of two: Format > Columns with
        // the caret in the lower one's first row.
        {"first row of a table below another", "x\\par " + Two + One + "\\pard y\\par",
         "p:x<2> t:a1<4> t:b1<4> t:<5> t:c1<4> t:<5> p:y<2> ", "c1", false,
         "p:x<2> t:a1<4> t:b1<4> t:<5> p:<3> t:c1<4> t:<5> p:y<2> "},
        // The middle row selected: the rows above and below part from it.
        {"selected middle row", "x\\par " + Two + One + Three + "\\pard y\\par",
         "p:x<2> t:a1<4> t:b1<4> t:<5> t:c1<4> t:<5> t:a3<4> t:b3<4> t:<5> p:y<2> ", "c1", true,
         "p:x<2> t:a1<4> t:b1<4> t:<5> p:<3> t:c1<4> t:<5> p:<3> t:a3<4> t:b3<4> t:<5> p:y<2> "},
        // The last row of a table selected, with text after the table: the
        // break after the row ends a paragraph of its own (a row end stays).
        {"selected last row", "x\\par " + Two + One + "\\pard y\\par",
         "p:x<2> t:a1<4> t:b1<4> t:<5> t:c1<4> t:<5> p:y<2> ", "c1", true,
         "p:x<2> t:a1<4> t:b1<4> t:<5> p:<3> t:c1<4> t:<5> p:<3> p:y<2> "},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        auto Doc = RtfDoc(C.Rtf);
        Doc->PaginateAll();
        ASSERT_EQ(Shape(*Doc), C.Before);
        const std::string Whole = test::DumpDoc(*Doc), Saved = test::WriteToMemory(*Doc);
        int32_t Cell = -1;
        // Finds the first paragraph whose text begins with CaretIn: rfind with position 0 can
        // match only at the start. Cell stays -1 when none does, which the assertion below
        // catches.
        for (int32_t P = 0; P < Doc->ParCount() && Cell < 0; ++P)
            if (Doc->Pars[size_t(P)]->Text.AsText().rfind(C.CaretIn, 0) == 0) Cell = P;
        ASSERT_GE(Cell, 0);
        Doc->ClearSelection(0);
        if (C.SelectRow) {
            TDocRange Row;
            // Any paragraph of the row will do to get its range; the selection then covers the row
            // from its start to its end.
            Doc->GetRowRange(Cell, Row);
            Doc->SelectRange(Row.Start.Par, Row.Start.Offset, Row.End.Par, Row.End.Offset, 0);
        } else {
            Doc->MoveCaretTo(Cell, 1, 0, 0);
        }
        const uint8_t Scope = C.SelectRow ? atSelectedText : atThisPointForward;
        // Queued before the modal call, as in the test above. Scope is captured by value because
        // the lambda runs later, inside the dialog's loop.
        QTimer::singleShot(0, [Scope] {
            auto* F = qobject_cast<TColumnEditForm*>(QApplication::activeModalWidget());
            if (!F) return;
            F->PatternClick(cpTwo);
            const int Index = F->ApplyToCmbBx->findData(int(Scope));
            ASSERT_GE(Index, 0);
            F->ApplyToCmbBx->setCurrentIndex(Index);
            F->Buttons->Buttons[0]->Click();
        });
        ASSERT_TRUE(RunColumnsDialog(*Doc));
        Doc->PaginateAll();
        EXPECT_EQ(test::TableStructureError(*Doc) + test::DocInvariantError(*Doc), "");
        EXPECT_EQ(Shape(*Doc), C.After);
        // Two columns from the caret's row on, one before it.
        Doc->UpdateSectionRanges();
        // Paragraph 1 is a1 in each case, in the row above the break, so it must keep one column.
        EXPECT_EQ(Doc->SectionOfPar(1)->SectFormat.ColumnCount, 1);
        // The cell is searched for again since the break inserted before it moved it down, from
        // paragraph 4 to 5.
        for (int32_t P = 0; P < Doc->ParCount(); ++P)
            if (Doc->Pars[size_t(P)]->Text.AsText().rfind(C.CaretIn, 0) == 0)
                EXPECT_EQ(Doc->SectionOfPar(P)->SectFormat.ColumnCount, 2);
        // One Undo has to take back the whole edit, also in the middle-row case, where two breaks
        // were inserted.
        Doc->Undo(true);
        Doc->PaginateAll();
        EXPECT_EQ(Shape(*Doc), C.Before);
        EXPECT_EQ(test::DumpDoc(*Doc), Whole);
        EXPECT_EQ(test::WriteToMemory(*Doc), Saved);
    }
}

TEST_F(SectionDialogs, ColumnsOfMixedSectionsLeaveTheCountEmpty) {
    auto Doc = RtfDoc("one\\sect\\cols2 two\\par");
    // The selection runs from the one-column section into the two-column one. As the counts
    // disagree, the merged format holds UnsetInt32 instead of either number.
    Doc->SelectRange(0, 0, 1, 2, 0);
    TSectionFormat Mixed;
    Doc->GetSelSectionFormat(Mixed);
    ASSERT_EQ(Mixed.ColumnCount, UnsetInt32);
    TColumnEditForm Form(*Doc);
    EXPECT_TRUE(LineEditOf(Form.ColCountEdt)->text().isEmpty());
    // Without a count it is unknown how many width boxes to show, so they are hidden along with
    // their heading.
    EXPECT_TRUE(Form.ColHdr->isHidden());
    EXPECT_TRUE(LineEditOf(Form.WidthEdts[0])->isHidden());
    // An empty count is a valid answer here: OK closes the dialog and does not insist on a number.
    Form.Buttons->Buttons[0]->Click();
    EXPECT_EQ(Form.ModalResult(), mrOk);
}

// ---- Numbering and notes ----------------------------------------------------------

TEST_F(SectionDialogs, LineNumbersOffAutoAndRestart) {
    TLineNumForm Off(TLineNumbering{});
    EXPECT_FALSE(Off.EnableChkBx->isChecked());
    EXPECT_FALSE(LineEditOf(Off.StartAtEdt)->isEnabled());
    // The box is disabled while numbering is off, so this stray "x" must not keep OK from closing
    // the dialog.
    Type(Off.StartAtEdt, "x");
    Off.Buttons->Buttons[0]->Click();
    EXPECT_EQ(Off.ModalResult(), mrOk);

    // Switching numbering on and pressing OK at once: the boxes show the record's
    // start and a count of 1, and OK takes them.
    TLineNumForm Quick(TLineNumbering{});
    EXPECT_EQ(LineEditOf(Quick.StartAtEdt)->text().toStdString(), "1");
    EXPECT_EQ(LineEditOf(Quick.ModEdt)->text().toStdString(), "1");
    Quick.EnableChkBx->setChecked(true);
    {
        // No answers are supplied because no question is expected. The message after << is built
        // only if the check fails, so Questions[0] is not read from an empty list.
        TMessageBoxScript None({});
        Quick.Buttons->Buttons[0]->Click();
        EXPECT_TRUE(None.Questions.empty()) << None.Questions[0].Text;
    }
    EXPECT_EQ(Quick.ModalResult(), mrOk);
    EXPECT_EQ(Quick.Numbering().CountBy, 1);
    EXPECT_EQ(Quick.Numbering().Start, 1);

    TLineNumForm On(TLineNumbering{});
    On.EnableChkBx->setChecked(true);
    // Ticking the box sets the count in the record at once, without waiting for OK.
    EXPECT_EQ(On.Numbering().CountBy, 1);
    EXPECT_TRUE(LineEditOf(On.DistEdt)->isEnabled());
    EXPECT_EQ(LineEditOf(On.DistEdt)->text().toStdString(), "Auto");
    // Half an inch is 720 twips. A distance of 0 stands for "Auto", and the word is accepted in
    // any case, as the next lines check.
    Type(On.DistEdt, "0.5");
    EXPECT_EQ(On.Numbering().Distance, 720);
    Type(On.DistEdt, "AUTO");
    EXPECT_EQ(On.Numbering().Distance, 0);
    Type(On.ModEdt, "5");
    EXPECT_EQ(On.Numbering().CountBy, 5);
    On.ContRadBtn->setChecked(true);
    EXPECT_EQ(On.Numbering().Restart, 2);
    // A start of 0 is refused when numbering is on: one message appears and the dialog stays open.
    Type(On.StartAtEdt, "0");
    TMessageBoxScript Script({mrOk});
    On.Buttons->Buttons[0]->Click();
    EXPECT_EQ(On.ModalResult(), mrNone);
    EXPECT_EQ(Script.Questions.size(), 1u);
}

TEST_F(SectionDialogs, PageNumberingFormatAndStart) {
    // A start of -1 means that numbering continues from the section before, so the box is empty
    // rather than showing a number.
    TPgnFmtForm Form(0, -1);
    EXPECT_EQ(Form.NumFmtCmbBx->itemText(3).toStdString(), "i, ii, iii, iv, v, vi, vii, ...");
    EXPECT_TRUE(Form.ContRadBtn->isChecked());
    EXPECT_TRUE(LineEditOf(Form.InitNumUpDnEdt)->text().isEmpty());
    // Typing a number is enough to switch to restarting. Choosing to continue again makes Start
    // return -1, even though 5 was typed before.
    Type(Form.InitNumUpDnEdt, "5");
    EXPECT_TRUE(Form.RestartRadBtn->isChecked());
    EXPECT_EQ(Form.Start(), 5);
    Form.ContRadBtn->setChecked(true);
    EXPECT_EQ(Form.Start(), -1);

    auto Doc = RtfDoc("one\\par");
    const std::string Before = test::WriteToMemory(*Doc);
    int32_t Format = 3, Start = 7;
    // Applies the edit straight to the document, without the dialog; the two values are passed by
    // address and must outlive the call.
    Doc->PerformEdit(47, {&Format, &Start});
    Doc->UpdateSectionRanges();
    EXPECT_EQ(Doc->Sections[0]->PageNumberStyle, 3);
    EXPECT_EQ(Doc->Sections[0]->PageNumberStart, 7);
    Doc->Undo(true);
    EXPECT_EQ(test::WriteToMemory(*Doc), Before);
}

TEST_F(SectionDialogs, FootnoteDialogKindsFormatsAndConversion) {
    // One footnote and no endnotes, which decides what the conversion dialog can offer further
    // down.
    auto Doc = RtfDoc("one{\\super\\chftn{\\footnote\\pard\\plain{\\super\\chftn} note}} two\\par");
    Doc->MoveCaretTo(0, 1, 0, 0);
    // The two kinds get different settings, so switching the kind must visibly change the format
    // list.
    TNoteSettings Foot{1, 0, 1, 0}, End{3, 2, 1, 0};
    TInsertNote_Options Options;
    TFootnoteFrm Form(*Doc, Foot, End, false, false, Options);
    EXPECT_TRUE(Form.FootRadBtn->isChecked());
    EXPECT_EQ(Form.NumberingCmbBx->count(), 3);
    EXPECT_TRUE(Form.ConvertBtn->isEnabled());
    // Switching the kind refills the numbering list, from three choices to two, and swaps which
    // location box can be used.
    Form.EndRadBtn->setChecked(true);
    EXPECT_EQ(Form.NumberingCmbBx->count(), 2);
    EXPECT_TRUE(Form.EndLocatCmbBx->isEnabled());
    EXPECT_FALSE(Form.FootLocatCmbBx->isEnabled());
    EXPECT_EQ(Form.NumFmtCmbBx->currentIndex(), 2);   // lower-case roman
    Form.FootRadBtn->setChecked(true);
    Pick(Form.NumFmtCmbBx, 5);
    // The row in the list and the stored style are different numbers: row 5 is kept as style 9.
    // The start box then shows its number in that style, as "*".
    EXPECT_EQ(Form.Settings(false).NumberStyle, 9);
    EXPECT_EQ(LineEditOf(Form.StartAtUpDnEdt)->text().toStdString(), "*");
    EXPECT_EQ(Form.NumFmtCmbBx->itemText(5).toStdString(), "*, \u2020, \u2021, \u00A7, **, \u2020\u2020, \u2021\u2021, ...");

    TConvertNotesForm Convert(*Doc);
    // With only footnotes present, turning them into endnotes is the one conversion possible, so
    // it is preselected and the other two are disabled.
    EXPECT_TRUE(Convert.F2ERadBtn->isEnabled());
    EXPECT_TRUE(Convert.F2ERadBtn->isChecked());
    EXPECT_FALSE(Convert.E2FRadBtn->isEnabled());
    EXPECT_FALSE(Convert.SwapRadBtn->isEnabled());
    const std::string Before = test::WriteToMemory(*Doc);
    const size_t Steps = Doc->UndoList.size();
    // OK in this dialog performs the conversion itself, as a single undo step, so no separate
    // apply call follows.
    Convert.Buttons->Buttons[0]->Click();
    EXPECT_EQ(Doc->UndoList.size(), Steps + 1);
    // The two flags choose footnotes and endnotes: the one note must now be found as an endnote
    // and no footnote may remain.
    EXPECT_EQ(NoteBodies(*Doc, false, true).size(), 1u);
    EXPECT_TRUE(NoteBodies(*Doc, true, false).empty());
    Doc->Undo(true);
    EXPECT_EQ(test::WriteToMemory(*Doc), Before);
}

TEST_F(SectionDialogs, NoteSettingsAndInsertUndoTogether) {
    auto Doc = RtfDoc("one two\\par");
    Doc->MoveCaretTo(0, 3, 0, 0);
    TNoteDialogRequest R;
    Doc->UpdateSectionRanges();
    // The request starts from the document's own settings and reference formats, so the number
    // style is the only setting it changes.
    R.Footnotes = Doc->Sections[0]->FootnoteSettings;
    R.Endnotes = Doc->Sections[0]->EndnoteSettings;
    R.Footnotes.NumberStyle = 3;
    R.ApplyTo = atWholeDocument;
    R.Options.NoteKind = nkFootnote;
    R.Options.FootnoteRefFormat = Doc->FootnoteRefFormat;
    R.Options.EndnoteRefFormat = Doc->EndnoteRefFormat;
    const std::string Before = test::WriteToMemory(*Doc);
    // Changes the settings and inserts the note in one call; the single Undo below must take back
    // both.
    ApplyNoteDialogResult(*Doc, R, nfrInsert);
    EXPECT_EQ(NoteBodies(*Doc, true, false).size(), 1u);
    EXPECT_EQ(Doc->Sections[0]->FootnoteSettings.NumberStyle, 3);
    Doc->Undo(true);
    EXPECT_EQ(test::WriteToMemory(*Doc), Before);
}

} // namespace QV_FILE_NS
} // namespace qv

namespace qv {
namespace QV_FILE_NS {

// ---- The Sections pane's links ---------------------------------------------------

TEST_F(SectionDialogs, SectionsPaneTogglesAreFormatSectionsAndUndo) {
    auto Doc = RtfDoc("one\\sect\\sbkpage two\\par");
    Doc->UpdateSectionRanges();
    ASSERT_EQ(Doc->Sections.size(), 2u);
    TSection* Second = Doc->Sections[1].get();
    // The link flips the setting, so the old values are needed to know what to expect. The first
    // section must stay as it was.
    const uint8_t Was0 = Doc->Sections[0]->PageParams.NoEndnotesHere, Was1 = Second->PageParams.NoEndnotesHere;
    const std::string Before = test::WriteToMemory(*Doc);
    ASSERT_TRUE(RunSectionPaneLink(*Doc, Second, srlSuppressEndnotes));
    Doc->UpdateSectionRanges();
    // The section is fetched from the list again after the edit instead of being read through the
    // earlier pointer.
    EXPECT_EQ(Doc->Sections[1]->PageParams.NoEndnotesHere, Was1 ? 0 : 1);
    EXPECT_EQ(Doc->Sections[0]->PageParams.NoEndnotesHere, Was0);
    ASSERT_NE(Doc->NewestOperation(), nullptr);
    EXPECT_STREQ(OperationName(Doc->NewestOperation()->NameIndex), "format sections");
    Doc->Undo(true);
    EXPECT_EQ(test::WriteToMemory(*Doc), Before);

    const uint8_t Saved = Options.Internal.SectMan_PropCategories;
    // With all bits set the effect of one link is easy to see: link 2 clears bit 2, whose value is
    // 4, leaving 251. The user's option is put back afterwards.
    Options.Internal.SectMan_PropCategories = 255;
    ASSERT_TRUE(RunSectionPaneLink(*Doc, Doc->Sections[0].get(), 2));
    EXPECT_EQ(Options.Internal.SectMan_PropCategories, 255 & ~4);
    Options.Internal.SectMan_PropCategories = Saved;

    // A section that is gone does nothing.
    TSection Stray(Doc.get());
    // Stray was made for this document but is not in its section list, so the link is refused with
    // false and no edit is made.
    EXPECT_FALSE(RunSectionPaneLink(*Doc, &Stray, srlMirrorMargins));
    EXPECT_EQ(SectionLinkHint(srlHeaderFooterFirst + 4 * 2 + 3), "Click to delete footer");
    // Sections are counted from 0 in the link number and from 1 in the hint, so offset 1 reads
    // "Section 2".
    EXPECT_EQ(SectionLinkHint(srlSectionFirst + 1), "Click to highlight Section 2");
    EXPECT_TRUE(IsSectionToggleLink(srlDifferentOddEven));
    EXPECT_FALSE(IsSectionToggleLink(srlPaper));
}

} // namespace QV_FILE_NS
} // namespace qv

#include "document/Services.h"
#include "panels/SelPanel.h"

#include <QListWidget>

namespace qv {
namespace QV_FILE_NS {

TEST_F(SectionDialogs, SelectionPaneDoubleClickGoesToTheFragment) {
    auto Doc = RtfDoc("one two three\\par four five\\par");
    SetActiveDoc(Doc.get());
    // Offsets 5 to 9 of the second paragraph cover the word "five".
    Doc->SelectRange(1, 5, 1, 9, 0);
    TSelPanel Panel;
    Panel.Refresh(Doc.get());
    ASSERT_EQ(Panel.FragmentLstBx->count(), 1);
    EXPECT_EQ(Panel.CaptionLbl->text().toStdString(), "Selected fragments (1):");
    Panel.FragmentLstBx->setCurrentRow(0);
    // The signal is emitted by hand in place of a real double click. The caret must land at offset
    // 5, the start of the fragment, and not at its end.
    emit Panel.FragmentLstBx->itemDoubleClicked(Panel.FragmentLstBx->item(0));
    EXPECT_EQ(Doc->Caret.Par, 1);
    EXPECT_EQ(Doc->Caret.Offset, 5);
    // The document is destroyed when the test ends, so it must stop being the active one first or
    // a dangling pointer would be left for later tests.
    SetActiveDoc(nullptr);
}

} // namespace QV_FILE_NS
} // namespace qv
