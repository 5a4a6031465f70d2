// The Selection pane's rows and "Exclude from locked selection", which releases
// the locked fragments highlighted there.
#include "panels/SelPanel.h"

#include "commands/EditCommands.h"
#include "tests/commands/CommandTestSupport.h"
#include "tests/document/EditTestSupport.h"
#include "tests/document/FieldTestSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QListWidget>

#include <gtest/gtest.h>

namespace qv {
namespace QV_FILE_NS {

using test::TFieldDoc;

// Runs a selection pane and the edit commands tied to it against small documents held in memory. A
// test fills the pane with Refresh, highlights list rows through the list widget, then asks the
// command manager whether a command is enabled and executes it. Commands get at the pane and the
// document through globals, so SetSelPanel and SetActiveDoc have to come before the first command
// query. After an edit the field index is rebuilt before LockedRanges is read. Teardown clears the
// globals, because the pane and the test's document do not outlive the test.
class SelectionPane : public test::TCommandFixture {
protected:
    TSelPanel Pane;
    void SetUp() override {
        TCommandFixture::SetUp();
        InstallEditCommands();
        SetSelPanel(&Pane);
        // The pane is looked up at the time of the call, not captured, so after
        // SetSelPanel(nullptr) the service answers with an empty list instead of touching a dead
        // pane.
        EditCommandServices().SelectedLockedRanges = [](TDoc& Doc) {
            return SelPanel() ? SelPanel()->SelectedLockedFields(Doc) : std::vector<TField*>{};
        };
    }
    void TearDown() override {
        EditCommandServices() = TEditCommandServices{};
        SetSelPanel(nullptr);
        SetActiveDoc(nullptr);
        TCommandFixture::TearDown();
    }
};

TEST_F(SelectionPane, ListsTheSelectionOrTheLockedFragments) {
    TFieldDoc D("first words|second line here", {});
    TDoc& Doc = *D.Doc;
    Pane.Refresh(&Doc);
    EXPECT_TRUE(Pane.NoFragments);
    EXPECT_EQ(Pane.CaptionLbl->text(), "<No selected fragments>");
    EXPECT_TRUE(Pane.FragmentLstBx->isHidden());

    // From offset 6 of paragraph 0 to offset 3 of paragraph 1: "first " takes six characters, so
    // the row starts at "words".
    Doc.Selection->SetSingleRange(0, 6, 1, 3);
    Pane.Refresh(&Doc);
    EXPECT_EQ(Pane.CaptionLbl->text(), "Selected fragments (1):");
    ASSERT_EQ(Pane.FragmentLstBx->count(), 1);
    EXPECT_EQ(Pane.FragmentLstBx->item(0)->text(), "1. words") << "a row stops at its first paragraph's end";
    EXPECT_FALSE(Pane.ShowsLocked);
}

TEST_F(SelectionPane, ExcludeReleasesOnlyTheHighlightedFragments) {
    TFieldDoc D("<1one1> and <2two2>", {{'1', fkLocked}, {'2', fkLocked}});
    TDoc& Doc = *D.Doc;
    SetActiveDoc(&Doc);
    Pane.Refresh(&Doc);
    EXPECT_EQ(Pane.CaptionLbl->text(), "Locked fragments (2):");
    ASSERT_EQ(Pane.FragmentLstBx->count(), 2);
    EXPECT_EQ(Pane.FragmentLstBx->item(1)->text(), "2. two");
    // Two locked fragments are listed, yet that is not enough: the command also needs a
    // highlighted row.
    EXPECT_FALSE(CommandManager().IsEnabled(5352)) << "nothing highlighted";
    Pane.FragmentLstBx->item(1)->setSelected(true);
    ASSERT_TRUE(CommandManager().IsEnabled(5352));
    CommandManager().ExecuteCommand(5352);
    Doc.RebuildFieldIndex();
    EXPECT_EQ(Doc.LockedRanges, (std::vector<TField*>{D['1']}));
    // Releasing takes away the field around "two" but keeps its text, while field 1 stays as it
    // was.
    EXPECT_EQ(test::FieldText(Doc, D.Named), "<1one1> and two");
    Doc.Undo(false);
    Doc.RebuildFieldIndex();
    EXPECT_EQ(Doc.LockedRanges.size(), 2u);
}

TEST_F(SelectionPane, DeleteCopyAndReselectActOnTheHighlightedFragment) {
    TFieldDoc D("<1one1> and <2two2> end", {{'1', fkLocked}, {'2', fkLocked}});
    TDoc& Doc = *D.Doc;
    SetActiveDoc(&Doc);
    Pane.Refresh(&Doc);
    for (int32_t Id : {5353, 5354, 5355}) {
        EXPECT_FALSE(CommandManager().IsEnabled(Id)) << Id;
        // Reason takes no id, so it is read straight after the IsEnabled query it belongs to.
        EXPECT_EQ(CommandManager().Reason(), 101) << Id;
    }
    Pane.FragmentLstBx->item(1)->setSelected(true);
    // Copied by value before the commands run, so the comparison does not depend on the field
    // later.
    const TDocPos TwoStart = D['2']->Range.Start;

    // Reselect: the caret goes to the fragment's start.
    ASSERT_TRUE(CommandManager().IsEnabled(5355));
    CommandManager().ExecuteCommand(5355);
    EXPECT_EQ(ComparePos(Doc.Caret, TwoStart), 0);

    // Copy: the fragment's text is copied and the selection comes back.
    Doc.SelectRange(0, 0, 0, 1, 0);
    // The selection now covers one character well away from "two", which lets the check below tell
    // a restored selection from one left on the fragment.
    ASSERT_TRUE(CommandManager().IsEnabled(5354));
    CommandManager().ExecuteCommand(5354);
    EXPECT_NE(QApplication::clipboard()->text().indexOf("two"), -1) << QApplication::clipboard()->text().toStdString();
    TDocRange Kept;
    Doc.Selection->GetExtent(Kept);
    EXPECT_EQ(Kept.Start.Offset, 0);
    EXPECT_EQ(Kept.End.Offset, 1);

    // Delete: only that fragment's text goes, as one undo step.
    const size_t Steps = Doc.UndoList.size();
    ASSERT_TRUE(CommandManager().IsEnabled(5353));
    CommandManager().ExecuteCommand(5353);
    EXPECT_EQ(Doc.UndoList.size(), Steps + 1);
    const std::string After = test::FieldText(Doc, D.Named);
    EXPECT_EQ(After.find("two"), std::string::npos) << After;
    EXPECT_NE(After.find("one"), std::string::npos) << After;
    EXPECT_NE(After.find("end"), std::string::npos) << After;
}

TEST_F(SelectionPane, ExcludeNeedsLockedFragments) {
    // An ordinary selection listed and highlighted in the pane: there is nothing
    // locked to exclude, and the reason says so.
    TFieldDoc D("plain words here", {});
    TDoc& Doc = *D.Doc;
    SetActiveDoc(&Doc);
    Doc.Selection->SetSingleRange(0, 0, 0, 5);
    Pane.Refresh(&Doc);
    ASSERT_EQ(Pane.FragmentLstBx->count(), 1);
    Pane.FragmentLstBx->item(0)->setSelected(true);
    EXPECT_FALSE(CommandManager().IsEnabled(5352));
    // A row is highlighted here, so the reason is 100 and not the 101 given when no row is
    // highlighted.
    EXPECT_EQ(CommandManager().Reason(), 100);
    // Locking it makes the row a locked fragment: now it can be excluded.
    CommandManager().ExecuteCommand(5350);
    Doc.RebuildFieldIndex();
    ASSERT_EQ(Doc.LockedRanges.size(), 1u);
    // The pane listed an ordinary selection until now; this refresh switches it to locked
    // fragments, and the row is highlighted anew afterwards.
    Pane.Refresh(&Doc);
    ASSERT_TRUE(Pane.ShowsLocked);
    ASSERT_EQ(Pane.FragmentLstBx->count(), 1);
    Pane.FragmentLstBx->item(0)->setSelected(true);
    EXPECT_TRUE(CommandManager().IsEnabled(5352));
    CommandManager().ExecuteCommand(5352);
    Doc.RebuildFieldIndex();
    EXPECT_TRUE(Doc.LockedRanges.empty());
    // Locking and excluding cancel out: no field marks remain in the text.
    EXPECT_EQ(test::DocText(Doc), "plain words here<2>|");
}

} // namespace QV_FILE_NS
} // namespace qv
