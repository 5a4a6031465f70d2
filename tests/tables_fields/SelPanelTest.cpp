// The Selection pane's rows and "Exclude from locked selection", which releases
// the locked fragments highlighted there.
#include "panels/SelPanel.h"

#include "commands/EditCommands.h"
#include "tests/commands/CommandTestSupport.h"
#include "tests/document/FieldTestSupport.h"

#include <QLabel>
#include <QListWidget>

#include <gtest/gtest.h>

namespace qv {
namespace QV_FILE_NS {

using test::TFieldDoc;

class SelectionPane : public test::TCommandFixture {
protected:
    TSelPanel Pane;
    void SetUp() override {
        TCommandFixture::SetUp();
        InstallEditCommands();
        SetSelPanel(&Pane);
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
    EXPECT_FALSE(CommandManager().IsEnabled(5352)) << "nothing highlighted";
    Pane.FragmentLstBx->item(1)->setSelected(true);
    ASSERT_TRUE(CommandManager().IsEnabled(5352));
    CommandManager().ExecuteCommand(5352);
    Doc.RebuildFieldIndex();
    EXPECT_EQ(Doc.LockedRanges, (std::vector<TField*>{D['1']}));
    EXPECT_EQ(test::FieldText(Doc, D.Named), "<1one1> and two");
    Doc.Undo(false);
    Doc.RebuildFieldIndex();
    EXPECT_EQ(Doc.LockedRanges.size(), 2u);
}

TEST_F(SelectionPane, ExcludeNeedsLockedFragments) {
    TFieldDoc D("plain", {});
    SetActiveDoc(D.Doc.get());
    EXPECT_FALSE(CommandManager().IsEnabled(5352));
}

} // namespace QV_FILE_NS
} // namespace qv
