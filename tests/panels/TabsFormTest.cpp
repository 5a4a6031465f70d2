// The Tabs dialog: adding, moving and deleting stops of its copy of a table, the
// 50-stop limit, alignment and leader buttons, and the interned table OK hands
// back; the Tabs command applying it as one undoable edit.
#include "panels/TabsForm.h"

#include "commands/Command.h"
#include "commands/ParagraphCommands.h"
#include "commands/ValuedCommands.h"
#include "document/FormattingEdits.h"
#include "files/DocOpen.h"
#include "foundation/MsgBox.h"
#include "panels/NumBoxAccess.h"
#include "foundation/Options.h"
#include "tests/commands/CommandTestSupport.h"
#include "tests/document/EditTestSupport.h"
#include "tests/files/WriterTestSupport.h"

#include <QListWidget>
#include <QRadioButton>

#include <QLineEdit>

#include <gtest/gtest.h>

#include <deque>

namespace qv {
namespace QV_FILE_NS {

// Sorting before interning makes the number independent of the order the stops are given in, so a
// test can compare it directly with the table number the dialog hands back.
int32_t TableOf(std::initializer_list<uint32_t> Stops) {
    TTabTable T;
    for (uint32_t S : Stops) T.Stops.push_back(S);
    TabListSort(T);
    return TabManager().InternTabList(T);
}

// The Tab position dialog answered by a list of positions (twips); an empty
// list answers Cancel.
class TabsForm : public ::testing::Test {
protected:
    std::deque<int32_t> Positions;
    // The asker is a shared hook rather than a member of one form, so the earlier one is kept here
    // and put back in TearDown.
    std::function<bool(uint32_t&)> SavedAsker;
    uint8_t SavedUnit = 0;
    void SetUp() override {
        SavedUnit = Options.General.Measurements;
        // The tests read and type positions in inches, such as 0.5" for 720 twips, so the unit is
        // fixed before any form is built.
        Options.General.Measurements = 1;
        SavedAsker = TEditTabsForm::PositionAsker();
        // Each call takes the front position, so a test queues one entry for each Add or Modify
        // click. The answer is packed as a left stop without leader, whatever stop came in. The
        // lambda holds the fixture's address and has to be replaced before the fixture goes away.
        TEditTabsForm::PositionAsker() = [this](uint32_t& Stop) {
            if (Positions.empty()) return false;
            Stop = PackTabStop(Positions.front(), tkLeft, tlNone);
            Positions.pop_front();
            return true;
        };
    }
    void TearDown() override {
        TEditTabsForm::PositionAsker() = SavedAsker;
        Options.General.Measurements = SavedUnit;
    }
    static std::vector<int32_t> PositionsOf(const TTabTable& T) {
        std::vector<int32_t> Out;
        for (uint32_t S : T.Stops) Out.push_back(TabStopPosition(S));
        return Out;
    }
};

TEST_F(TabsForm, AddingAnExistingPositionSelectsItAndPreselection) {
    TTabsRequest R;
    R.Table = TableOf({PackTabStop(720, tkLeft, 0), PackTabStop(1440, tkRight, tlDots)});
    TEditTabsForm F(R, 1440, false);
    EXPECT_EQ(F.windowTitle(), "Tabs");
    // The position 1440 passed to the form picks the second row, and the buttons then show that
    // stop's kind and leader.
    EXPECT_EQ(F.Selected(), 1);
    EXPECT_TRUE(F.AlignRadBtns[tkRight]->isChecked());
    EXPECT_TRUE(F.LeaderRadBtns[tlDots]->isChecked());
    EXPECT_EQ(F.TabStopLstBx->item(0)->text(), "0.5\"");
    Positions = {720};
    F.AddClick();
    // 720 is already in the table, so the count stays at 2 and the selection moves from row 1 to
    // row 0.
    EXPECT_EQ(F.Table().Count(), 2);
    EXPECT_EQ(F.Selected(), 0);
    Positions = {1080};
    // 1080 falls between 720 and 1440, so the new stop lands in row 1 and is selected there; the
    // Modify click below acts on it.
    F.AddClick();
    EXPECT_EQ(PositionsOf(F.Table()), (std::vector<int32_t>{720, 1080, 1440}));
    EXPECT_EQ(F.Selected(), 1);
    // Moving a stop onto another keeps the other one.
    Positions = {1440};
    F.ModifyClick();
    EXPECT_EQ(PositionsOf(F.Table()), (std::vector<int32_t>{720, 1440}));
    // The asker answered with a left stop, so a right one at 1440 shows that the stop already
    // there survived and the moved one was dropped.
    EXPECT_EQ(TabStopKind(F.Table().Stops[1]), tkRight);
    F.Buttons->Buttons[0]->Click();
    EXPECT_EQ(F.ModalResult(), mrOk);
    // Comparing interned numbers covers kinds and leaders as well as positions.
    EXPECT_EQ(F.Result().Table, TableOf({PackTabStop(720, tkLeft, 0), PackTabStop(1440, tkRight, tlDots)}));
}

TEST_F(TabsForm, FiftyStopsRefuseAdd) {
    TTabTable Full;
    // The positions run 100, 200, 300 and so on, so the 99999 asked for below is a new position
    // and cannot pass as the selection of an existing stop.
    for (int I = 1; I <= MaxTabStops; ++I) Full.Stops.push_back(PackTabStop(100 * I, tkLeft, 0));
    TTabsRequest R;
    R.Table = TabManager().InternTabList(Full);
    TEditTabsForm F(R, UnsetInt32, false);
    {
        TMessageBoxScript Script({mrOk});
        Positions = {99999};
        F.AddClick();
        ASSERT_EQ(Script.Questions.size(), 1u);
        EXPECT_EQ(Script.Questions[0].Text, "Too many tab stops.");
    }
    EXPECT_EQ(F.Table().Count(), MaxTabStops);
    EXPECT_TRUE(F.EditTabStopBtn->isEnabled());
    // The form was given no position to preselect, yet Delete takes one stop away, so a row is
    // selected even then.
    F.DeleteClick();
    EXPECT_EQ(F.Table().Count(), MaxTabStops - 1);
}

TEST_F(TabsForm, DeletingTheLastStopGivesTableZero) {
    TTabsRequest R;
    R.Table = TableOf({PackTabStop(2000, tkCenter, 0)});
    R.DefaultTab = 720;
    TEditTabsForm F(R, UnsetInt32, false);
    F.DeleteClick();
    for (QRadioButton* B : F.AlignRadBtns) {
        EXPECT_FALSE(B->isEnabled());
        EXPECT_FALSE(B->isChecked());
    }
    EXPECT_FALSE(F.EditTabStopBtn->isEnabled());
    EXPECT_FALSE(F.DelTabStopBtn->isEnabled());
    // One inch is 1440 twips. The request held 720, so the 1440 in the result must come from this
    // box.
    LineEditOf(F.DefTabStopUpDnEdt)->setText("1\"");
    F.Buttons->Buttons[0]->Click();
    // An emptied list comes back as table number 0, not as the number of a table without stops.
    EXPECT_EQ(F.Result().Table, 0);
    EXPECT_EQ(F.Result().DefaultTab, 1440);
}

TEST_F(TabsForm, BarAndLeftLeaders) {
    TTabTable T;
    // The call below asks for tlNone, so the hyphens found afterwards can only be the leader
    // packed here.
    T.Stops = {PackTabStop(720, tkBar, tlHyphens)};
    TabsSetStopKind(T, 0, tkLeft, tlNone);   // leaving a bar tab keeps its leader
    EXPECT_EQ(UnpackTabStop(T.Stops[0]).Kind, tkLeft);
    EXPECT_EQ(UnpackTabStop(T.Stops[0]).Leader, tlHyphens);

    TTabsRequest R;
    R.Table = TableOf({PackTabStop(720, tkLeft, tlNone)});
    TEditTabsForm F(R, UnsetInt32, false);
    // The leader has to be clicked first, because choosing the bar kind disables the leader
    // buttons.
    F.LeaderRadBtns[tlUnderline]->click();
    F.AlignRadBtns[tkBar]->click();
    EXPECT_EQ(UnpackTabStop(F.Table().Stops[0]).Kind, tkBar);
    EXPECT_EQ(UnpackTabStop(F.Table().Stops[0]).Leader, tlUnderline);   // kept in the stop
    for (QRadioButton* B : F.LeaderRadBtns) {
        EXPECT_FALSE(B->isChecked());   // but shown as none
        EXPECT_FALSE(B->isEnabled());
    }
}

TEST_F(TabsForm, CancelLeavesTheRequest) {
    TTabsRequest R;
    R.Table = TableOf({PackTabStop(720, tkLeft, 0)});
    const TTabsRequest Before = R;
    TEditTabsForm F(R, UnsetInt32, true);
    // The form is not shown here; isVisibleTo tells whether the box would appear if it were. The
    // last constructor argument, true, is what hides it.
    EXPECT_FALSE(LineEditOf(F.DefTabStopUpDnEdt)->isVisibleTo(&F));
    Positions = {3000};
    F.AddClick();
    F.Buttons->Buttons[1]->Click();
    EXPECT_EQ(F.ModalResult(), mrCancel);
    // The added stop at 3000 lived in the form's own copy, so after Cancel the result still
    // carries the requested table number.
    EXPECT_EQ(F.Result().Table, Before.Table);
    TEditTabStopForm Ask{uint32_t(UnsetInt32)};
    EXPECT_TRUE(LineEditOf(Ask.TabStopUpDnEdt)->text().isEmpty());
    // At 1440 twips to the inch this is about 1.4 twips. OK answers it with one message and leaves
    // the dialog open, which is why ModalResult stays mrNone.
    LineEditOf(Ask.TabStopUpDnEdt)->setText("0.001\"");
    {
        TMessageBoxScript Script({mrOk});
        Ask.Buttons->Buttons[0]->Click();
        EXPECT_EQ(Script.Questions.size(), 1u);
    }
    EXPECT_EQ(Ask.ModalResult(), mrNone);
}

class TabsCommand : public test::TCommandFixture {
protected:
    std::function<bool(uint32_t&)> SavedAsker;
    std::function<void(TDoc&, int32_t)> SavedOpen;
    void SetUp() override {
        TCommandFixture::SetUp();
        SavedAsker = TEditTabsForm::PositionAsker();
        // Both hooks are read before the Install calls, so TearDown puts back what was there
        // before this fixture.
        SavedOpen = ValuedCommandHooks().OpenTabsDialog;
        InstallParagraphCommands();
        InstallValuedCommands();
    }
    void TearDown() override {
        // The document is a local of the test body and already destroyed at this point, so it must
        // not stay the active one.
        SetActiveDoc(nullptr);
        TEditTabsForm::PositionAsker() = SavedAsker;
        ValuedCommandHooks().OpenTabsDialog = SavedOpen;
        TCommandFixture::TearDown();
    }
};

TEST_F(TabsCommand, TheTabsCommandAppliesOneUndoStep) {
    auto Doc = test::MakeEditableDoc();
    ASSERT_TRUE(OpenRtfText(*Doc, "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs24 a\\tab b\\par c\\par}"));
    Doc->SetSwitch(dsHeadless, false);
    SetActiveDoc(Doc.get());
    Doc->SelectRange(0, 0, 0, 1, 0);
    TEditTabsForm::PositionAsker() = [](uint32_t& Stop) {
        Stop = PackTabStop(2880, tkLeft, tlNone);
        return true;
    };
    // Plays the user's part without a modal loop: add one stop, press OK, then apply the result to
    // the document as a single edit.
    ValuedCommandHooks().OpenTabsDialog = [](TDoc& D, int32_t Position) {
        TTabsRequest R;
        R.DefaultTab = D.DefaultTab;
        TEditTabsForm Form(R, Position, false);
        Form.AddClick();
        Form.Buttons->Buttons[0]->Click();
        TFormatTabsArgs Args;
        Args.DefaultTab = Form.Result().DefaultTab;
        Args.TabSet = Form.Result().Table;
        D.PerformEdit(6, {&Args});
    };
    ASSERT_TRUE(CommandManager().IsEnabled(9280));
    const std::string Before = test::WriteToMemory(*Doc);
    const size_t Steps = Doc->UndoList.size();
    CommandManager().ExecuteCommand(9280);
    EXPECT_EQ(Doc->UndoList.size(), Steps + 1);
    // The paragraph format holds a table number, which the tab manager turns back into the list of
    // stops.
    const TTabTable* Applied = TabManager().TabList(GetParFormatField(Doc->Par(0)->ParFormat, paTabs));
    ASSERT_NE(Applied, nullptr);
    ASSERT_EQ(Applied->Count(), 1);
    EXPECT_EQ(TabStopPosition(Applied->Stops[0]), 2880);
    Doc->Undo(true);
    EXPECT_EQ(test::WriteToMemory(*Doc), Before);
}

} // namespace QV_FILE_NS
} // namespace qv
