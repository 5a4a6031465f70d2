// The Customize Toolbars window over the real band of a main window, and the
// bars edited with the mouse (QTest presses, moves and releases): the listed
// bars, hidden bars, Cancel, Restore Default, widths, rows and the drops.
#include "commands/BarCustomizing.h"
#include "commands/Command.h"
#include "commands/CommandBar.h"
#include "commands/CommandBarBand.h"
#include "commands/CommandBarParts.h"
#include "commands/CustomizeToolbarsForm.h"
#include "commands/HotKeys.h"
#include "commands/ToolbarImages.h"
#include "commands/ToolbarManager.h"
#include "commands/ToolbarSettings.h"
#include "commands/ToolsCommands.h"
#include "foundation/BaseForm.h"
#include "foundation/MsgBox.h"
#include "foundation/NumEditControlsW.h"
#include "foundation/Options.h"
#include "shell/IdleWork.h"
#include "shell/MainForm.h"
#include "tests/commands/CommandTestSupport.h"
#include "tests/shell/ShellTestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

namespace qv {
namespace QV_FILE_NS {

// The drop rules as plain list edits.
TEST(BarListEdits, DropsThatChangeNothingAndMoves) {
    // Old is the index the command has now, and Drop is the index it would be inserted before,
    // counted while the command is still in the list. NoListIndex means after the last command.
    struct TCase {
        int32_t Old, Drop;
        bool Nothing;
    };
    // The list has five commands. Dropping index 2 before 2 or before 3 leaves it where it is, so
    // both count as nothing, while before 1 or before 4 it really moves. Index 4 is already last,
    // so appending it changes nothing, but appending index 3 does.
    const TCase Cases[] = {{2, 2, true}, {2, 3, true}, {2, 1, false}, {2, 4, false}, {4, NoListIndex, true},
                           {3, NoListIndex, false}, {0, 0, true}};
    for (const TCase& C : Cases) EXPECT_EQ(DropChangesNothing(C.Old, C.Drop, 5), C.Nothing) << C.Old << " " << C.Drop;
    std::vector<int32_t> L = {10, 20, 30, 40};
    // The target index counts the list before the removal. Taking out 10 leaves 20, 30, 40, so the
    // old index 3 becomes 2 and 10 lands before 40.
    MoveDroppedCommand(L, 0, 3);   // before 40
    EXPECT_EQ(L, (std::vector<int32_t>{20, 30, 10, 40}));
    // Moving towards the front needs no such correction, because the removed command lay behind
    // the target.
    MoveDroppedCommand(L, 3, 0);
    EXPECT_EQ(L, (std::vector<int32_t>{40, 20, 30, 10}));
    MoveDroppedCommand(L, 1, NoListIndex);
    EXPECT_EQ(L, (std::vector<int32_t>{40, 30, 10, 20}));
    // Inserting has no old place to allow for: 99 is appended first, then 98 goes before index 1,
    // between 40 and 30.
    InsertDroppedCommand(L, NoListIndex, 99);
    InsertDroppedCommand(L, 1, 98);
    EXPECT_EQ(L, (std::vector<int32_t>{40, 98, 30, 10, 20, 99}));
}

// Builds a real main window with its command bar band for each test, so that the tests can work
// with actual widgets, layouts and mouse events. Changes go through the toolbar manager's active
// settings, and the helpers below look bars and buttons up in the live band.
class CustomizeToolbarsIsolated : public test::TShellFixture {
protected:
    // The options are set before the manager and the form are created, so both start from known
    // values. The images need the spacing and button size of the active settings, so the toolbar
    // manager has to exist first.
    void SetUp() override {
        TShellFixture::SetUp();
        Options.View.ToolbarStyle = 0;
        Options.View.ToolbarAlign = 0;
        Options.View.Toolbars = 1;
        Options.View.DocBar = 1;
        // The tests rely on this starting value: checking the Document Bar turns it into 0, and
        // Cancel has to bring back 2.
        Options.View.DocBarAlign = 2;
        CreateToolbarManager();
        const TToolbarSettings& S = ToolbarManager().ActiveSettings();
        LoadToolbarImages(S.CompactSpacing, S.ButtonSize);
        CreateMainForm();
        InstallCommandBarBand();
        InstallCustomizeToolbars();
        MainForm()->Widget()->resize(1280, 860);
        MainForm()->Show();
        MainForm()->RefreshUI();
        Settle();
    }
    // The window is closed while the band and main form it works on still exist. After that the
    // parts go in the reverse of the order in which SetUp made them.
    void TearDown() override {
        if (TCustomizeToolbarsForm* F = CustomizeToolbarsForm()) F->close();
        Settle();
        RemoveCommandBarBand();
        FreeMainForm();
        FreeToolbarImages();
        FreeToolbarManager();
        // The command manager outlives the test, so a flag left set would make commands answer
        // disabled in later tests.
        CommandManager().ToolbarsCustomizing = false;
        TShellFixture::TearDown();
    }
    // Handling one event may post others, hence several passes. RefreshUI may post more work in
    // its turn, which the last pass takes up.
    static void Settle() {
        for (int I = 0; I < 5; ++I) QApplication::processEvents();
        if (MainForm()) MainForm()->RefreshUI();
        QApplication::processEvents();
    }
    // Goes through the installed service, which returns while the window is still open, so a test
    // can go on to work with it. The result is null when no window came up, and callers check that
    // before using it.
    TCustomizeToolbarsForm* Open() {
        EXPECT_TRUE(ToolsCommandServices().RunCustomizeToolbars) << "start-up installs the window";
        ToolsCommandServices().RunCustomizeToolbars();
        Settle();
        return CustomizeToolbarsForm();
    }
    // Asked of the manager on each use, so that a test doesn't go on reading settings that are no
    // longer the active ones.
    static TToolbarSettings& Active() { return ToolbarManager().ActiveSettings(); }
    // Items are found by the bar number stored in their user data, since a row number depends on
    // which bars are listed at the moment. Null means that the bar is not listed.
    static QListWidgetItem* ItemOfBar(TCustomizeToolbarsForm& F, int Bar) {
        for (int I = 0; I < F.EnabledListBox->count(); ++I)
            if (F.EnabledListBox->item(I)->data(Qt::UserRole).toInt() == Bar) return F.EnabledListBox->item(I);
        return nullptr;
    }
    // Selects the bar as a user would and checks that customizing has moved to it. A failed ASSERT
    // leaves only this function, not the test that called it.
    static void Select(TCustomizeToolbarsForm& F, int Bar) {
        QListWidgetItem* Item = ItemOfBar(F, Bar);
        ASSERT_NE(Item, nullptr);
        F.EnabledListBox->setCurrentItem(Item);
        Settle();
        ASSERT_EQ(BarCustomizeState().CustomizedBar, Bar);
    }
    static TCommandBar* BandBar(int Bar) { return CommandBarBand()->Bars[size_t(Bar)]; }
    // The dialog open on the first bar, made one row high and narrower than its
    // commands; the bar, which overflows (null when the dialog did not open).
    TCommandBar* OpenOnOverflowingFirstBar(TCustomizeToolbarsForm*& F) {
        // One row, only 80 pixels wider than the minimum, is too little for the first bar's
        // commands. Both values are set before the window opens, so its bar is laid out with them
        // from the start.
        Active().CommandRows = 1;
        Active().BarWidths[0] = Active().MinBarWidth(0) + 80;
        F = Open();
        if (!F) return nullptr;
        Select(*F, 0);
        return BandBar(0);
    }
    // Arrow halves are passed over, so that the result is the button that stands for the command
    // itself. The bar owns the button, so look it up again after an edit that may rebuild the bar.
    static TCommandBarButton* ButtonOf(TCommandBar& Bar, int32_t Id) {
        for (auto& B : Bar.Buttons)
            if (B->Tag == Id && !B->IsArrowHalf) return B.get();
        return nullptr;
    }
    // Bounds are in the coordinates of the bar, which is what the mouse events sent to that bar
    // expect.
    static QPoint Centre(const TCommandBarButton& B) {
        return QPoint((B.Bounds.Left + B.Bounds.Right) / 2, (B.Bounds.Top + B.Bounds.Bottom) / 2);
    }
    // A press on From at P, moves to the screen point To, release there.
    static void Drag(QWidget* From, QPoint P, QPoint ToGlobal, bool Release = true) {
        // Events go to From for the whole gesture, even when the pointer is over another widget,
        // as with a real mouse grab. The target is therefore mapped into From's coordinates and
        // may lie far outside it.
        QTest::mousePress(From, Qt::LeftButton, {}, P);
        // The short first move turns the press into a drag before the pointer jumps to its target.
        QTest::mouseMove(From, P + QPoint(6, 0));
        QTest::mouseMove(From, From->mapFromGlobal(ToGlobal));
        // With Release false the button stays down, so that a test can look at the cursor or the
        // drag in progress. The caller then has to send the release itself.
        if (Release) QTest::mouseRelease(From, Qt::LeftButton, {}, From->mapFromGlobal(ToGlobal));
        Settle();
    }
};

TEST_F(CustomizeToolbarsIsolated, ClassicStyleListsOnlyClassicToolbarsAndTheDocumentBar) {
    TCustomizeToolbarsForm* F = Open();
    ASSERT_NE(F, nullptr);
    // SetUp only resized the main window, so it is opening the customizing window that maximizes
    // it.
    EXPECT_TRUE(MainForm()->WindowState() == fwsMaximized);
    QTest::mouseClick(F->ClassicBtn, Qt::LeftButton);
    Settle();
    ASSERT_EQ(F->EnabledListBox->count(), 2);
    EXPECT_EQ(F->EnabledListBox->item(0)->text(), "Classic toolbars");
    EXPECT_EQ(F->EnabledListBox->item(0)->checkState(), Qt::Checked);
    EXPECT_EQ(F->EnabledListBox->item(1)->text(), "Document Bar");
    // Unchecking the classic bar changes nothing: it is always there.
    F->EnabledListBox->item(0)->setCheckState(Qt::Unchecked);
    Settle();
    EXPECT_EQ(F->EnabledListBox->item(0)->checkState(), Qt::Checked);
    EXPECT_FALSE(ToolbarManager().ClassicSettings.IsBarHidden(BarCustom1));
    // The Document Bar checked goes into the band.
    F->EnabledListBox->item(1)->setCheckState(Qt::Checked);
    // The change takes effect at once, while the window is still open, which is why Cancel has
    // something to undo below.
    EXPECT_EQ(Options.View.DocBarAlign, 0);
    F->CancelBtn->click();
    Settle();
    EXPECT_EQ(CustomizeToolbarsForm(), nullptr);
    // The click on the classic button changed the style as well, so Cancel has to put back both
    // the style and the Document Bar.
    EXPECT_EQ(Options.View.ToolbarStyle, 0);
    EXPECT_EQ(Options.View.DocBarAlign, 2) << "Cancel puts the Document Bar back";
}

TEST_F(CustomizeToolbarsIsolated, UncheckingCustom1HidesBar7AndCheckingShowsItAgain) {
    // Starts with no hidden bars and an uncustomized state, so that the flags checked below can
    // only come from unchecking the item.
    Active().HiddenBars.clear();
    Active().Customized = false;
    TCustomizeToolbarsForm* F = Open();
    ASSERT_NE(F, nullptr);
    QListWidgetItem* Custom1 = ItemOfBar(*F, BarCustom1);
    ASSERT_NE(Custom1, nullptr);
    EXPECT_EQ(Custom1->text(), "Custom 1");
    EXPECT_EQ(ItemOfBar(*F, 15), nullptr) << "context bars are not listed";
    Custom1->setCheckState(Qt::Unchecked);
    Settle();
    EXPECT_TRUE(Active().IsBarHidden(BarCustom1));
    EXPECT_TRUE(Active().Customized);
    EXPECT_TRUE(F->DefBtn->isEnabled());
    // The item is looked up afresh instead of reusing Custom1, which the list may have replaced
    // after the change.
    ItemOfBar(*F, BarCustom1)->setCheckState(Qt::Checked);
    Settle();
    EXPECT_FALSE(Active().IsBarHidden(BarCustom1));
    // The context box lists them.
    QTest::mouseClick(F->CustomizeContextChkBx, Qt::LeftButton);
    Settle();
    EXPECT_NE(ItemOfBar(*F, 15), nullptr);
}

TEST_F(CustomizeToolbarsIsolated, EveryEnabledQueryAnswersFalseWhileOpen) {
    test::TRecordingGroup* Group = nullptr;
    {
        auto G = std::make_unique<test::TRecordingGroup>();
        Group = G.get();
        CommandManager().SetGroup(cmgFileTools, std::move(G));
    }
    (void)Group;
    // The group has no check of its own and so answers true. The false seen while the window is
    // open must therefore come from customizing, not from the group.
    EXPECT_TRUE(CommandManager().IsEnabled(100));
    TCustomizeToolbarsForm* F = Open();
    ASSERT_NE(F, nullptr);
    EXPECT_FALSE(CommandManager().IsEnabled(100));
    ASSERT_TRUE(MainFormHooks().ToolbarsBeingCustomized);
    EXPECT_TRUE(MainFormHooks().ToolbarsBeingCustomized());
    F->OkBtn->click();
    Settle();
    EXPECT_TRUE(CommandManager().IsEnabled(100));
    // The group was put into the program's one command manager, so it is taken out again here.
    CommandManager().SetGroup(cmgFileTools, nullptr);
}

TEST_F(CustomizeToolbarsIsolated, RestoreDefaultAnsweredNoChangesNothingYesRestores) {
    TCustomizeToolbarsForm* F = Open();
    ASSERT_NE(F, nullptr);
    F->BtnSizeCmbBx->setCurrentIndex(2);
    F->ControlChange(F->BtnSizeCmbBx);
    ASSERT_EQ(Active().ButtonSize, 2);
    ASSERT_TRUE(F->DefBtn->isEnabled());
    // Scripts the reply to the next question, so that the button's confirmation doesn't wait for a
    // user.
    Answer({mrNo});
    F->DefBtn->click();
    ASSERT_EQ(Script->Questions.size(), 1u);
    EXPECT_EQ(Script->Questions[0].Text, "Do you want to restore the original toolbar settings of Quenvale?");
    EXPECT_EQ(Script->Questions[0].Buttons, mbsYesNo);
    EXPECT_EQ(Active().ButtonSize, 2);
    EXPECT_TRUE(F->DefBtn->isEnabled());
    Answer({mrYes});
    F->DefBtn->click();
    // Built for style 0, the style that SetUp chose, so these are the defaults that the active
    // settings must return to.
    TToolbarSettings Defaults(0);
    EXPECT_EQ(Active().ButtonSize, Defaults.ButtonSize);
    EXPECT_FALSE(Active().Customized);
    EXPECT_FALSE(F->DefBtn->isEnabled());
}

TEST_F(CustomizeToolbarsIsolated, RowsNineKeepsTheWindowOpenWithTheEditFocused) {
    TCustomizeToolbarsForm* F = Open();
    ASSERT_NE(F, nullptr);
    F->RowEdt->setText("9");
    F->OkBtn->click();
    Settle();
    ASSERT_EQ(CustomizeToolbarsForm(), F);
    EXPECT_TRUE(F->isVisible());
    // QWidget::focusWidget names the child that last got the focus within the window, so the check
    // doesn't depend on the window being the active one on the desktop.
    EXPECT_EQ(F->focusWidget(), F->RowEdt);
    // A refused OK must not end customizing halfway: the window stays and so does the flag.
    EXPECT_TRUE(CommandManager().ToolbarsCustomizing);
    F->RowEdt->setText("2");
    F->OkBtn->click();
    Settle();
    EXPECT_EQ(CustomizeToolbarsForm(), nullptr);
    EXPECT_EQ(Active().CommandRows, 2) << "OK keeps the changes";
}

TEST_F(CustomizeToolbarsIsolated, BarWidthDraggedToItsDefaultStoresZero) {
    TCustomizeToolbarsForm* F = Open();
    ASSERT_NE(F, nullptr);
    Select(*F, 0);
    const int Default = Active().DefaultBarWidth(0);
    // A width other than the default is stored as it is, which gives the drag below something to
    // return from.
    F->ResizeBar(0, Default + 40);
    Settle();
    EXPECT_EQ(Active().BarWidths[0], Default + 40);
    TCommandBar* Bar = BandBar(0);
    ASSERT_TRUE(Bar->SizeFrame.Active);
    ASSERT_EQ(Bar->width(), Default + 40);
    // Grab the red right side and drag it 40 pixels to the left.
    const QPoint Edge(Bar->width() - 2, Bar->height() / 2);
    // The press lies 2 pixels inside the right edge. The moves are both measured from the press
    // point, so the total is 40 pixels and not 60.
    QTest::mousePress(Bar, Qt::LeftButton, {}, Edge);
    QTest::mouseMove(Bar, Edge - QPoint(20, 0));
    QTest::mouseMove(Bar, Edge - QPoint(40, 0));
    QTest::mouseRelease(Bar, Qt::LeftButton, {}, Edge - QPoint(40, 0));
    Settle();
    // Default + 40 less the 40 dragged is exactly the default, and that is stored as 0, meaning no
    // width of its own. The bar's real width is still the default, as the next check shows.
    EXPECT_EQ(Active().BarWidths[0], 0);
    EXPECT_EQ(BandBar(0)->width(), Default);
}

TEST_F(CustomizeToolbarsIsolated, CancelAfterDraggingRestoresTheList) {
    TCustomizeToolbarsForm* F = Open();
    ASSERT_NE(F, nullptr);
    Select(*F, 0);
    const std::vector<int32_t> Before = Active().BarList(0);
    ASSERT_FALSE(F->PaletteBar->Buttons.empty());
    TCommandBarButton& First = *F->PaletteBar->Buttons.front();
    // The command number is copied before the drag, because the drop may rebuild the buttons that
    // First refers to.
    const int32_t Dragged = First.Tag;
    TCommandBar* Bar = BandBar(0);
    TCommandBarButton* Head = ButtonOf(*Bar, Before[0]);
    ASSERT_NE(Head, nullptr);
    // One pixel inside the left edge of the first button counts as before that button, so the
    // command goes to index 0.
    Drag(F->PaletteBar, Centre(First), Bar->mapToGlobal(QPoint(Head->Bounds.Left + 1, Centre(*Head).y())));
    ASSERT_NE(Active().BarList(0), Before);
    EXPECT_EQ(Active().BarList(0).front(), Dragged) << "dropped before the first button";
    F->CancelBtn->click();
    Settle();
    EXPECT_EQ(Active().BarList(0), Before);
}

// ---------------------------------------------------------------------------
// Editing with the mouse

TEST_F(CustomizeToolbarsIsolated, DropJustBesideItsOwnPlaceIsNotAccepted) {
    TCustomizeToolbarsForm* F = Open();
    ASSERT_NE(F, nullptr);
    Select(*F, 0);
    TCommandBar* Bar = BandBar(0);
    const std::vector<int32_t> Before = Active().BarList(0);
    // The second command is used because it has a neighbour to the left, which the last step
    // needs.
    TCommandBarButton* B = ButtonOf(*Bar, Before[1]);
    ASSERT_NE(B, nullptr);
    // The left part of the button means insert before index 1, the right part before index 2. For
    // a command at index 1 both leave the list as it is, the same rule that DropChangesNothing
    // follows.
    for (int X : {B->Bounds.Left + 1, B->Bounds.Right - 2}) {
        const QPoint Target = Bar->mapToGlobal(QPoint(X, Centre(*B).y()));
        // The button is kept down, because the cursor has to be read while the drag is still going
        // on.
        Drag(Bar, Centre(*B), Target, false);
        EXPECT_EQ(CurrentBarDragCursor(), 2) << "over its own bar, not accepted";
        QTest::mouseRelease(Bar, Qt::LeftButton, {}, Bar->mapFromGlobal(Target));
        Settle();
        EXPECT_EQ(Active().BarList(0), Before);
        B = ButtonOf(*BandBar(0), Before[1]);
        ASSERT_NE(B, nullptr);
    }
    // One place further to the left moves it.
    TCommandBarButton* Left = ButtonOf(*Bar, Before[0]);
    ASSERT_NE(Left, nullptr);
    Drag(Bar, Centre(*B), Bar->mapToGlobal(QPoint(Left->Bounds.Left + 1, Centre(*Left).y())));
    EXPECT_EQ(Active().BarList(0)[0], Before[1]);
    EXPECT_EQ(Active().BarList(0)[1], Before[0]);
    EXPECT_EQ(Active().BarList(0).size(), Before.size());
}

TEST_F(CustomizeToolbarsIsolated, PaletteCommandDroppedAfterTheLastRowIsAppendedAndWidensTheBar) {
    TCustomizeToolbarsForm* F = Open();
    ASSERT_NE(F, nullptr);
    ItemOfBar(*F, BarCustom1)->setCheckState(Qt::Checked);
    Settle();
    Select(*F, BarCustom1);
    // The category is found by its data value, so the test doesn't depend on the order of the
    // entries.
    F->CatCmbBx->setCurrentIndex(F->CatCmbBx->findData(2));   // Font
    F->ControlChange(F->CatCmbBx);
    TCommandBarComboBox* FontBox = nullptr;
    // Combo boxes are widgets of their own, kept apart from the bar's Buttons. That is also why
    // the mouse events below go to FontBox and not to the palette bar.
    for (TCommandBarComboBox* C : F->PaletteBar->Combos)
        if (C->Tag == cmFontCombo) FontBox = C;
    ASSERT_NE(FontBox, nullptr) << "the font box is offered";
    // A stored width that is narrower than the box.
    const int Narrow = Active().MinBarWidth(BarCustom1);
    Active().BarWidths[BarCustom1] = Narrow;
    ApplyInterfaceColor();
    Settle();
    TCommandBar* Bar = BandBar(BarCustom1);
    ASSERT_TRUE(Bar->isVisible());
    const size_t Count = Active().BarList(BarCustom1).size();
    // The bottom right corner lies past the last command, which makes the drop an append.
    const QPoint Target = Bar->mapToGlobal(QPoint(Bar->width() - 4, Bar->height() - 4));
    QTest::mousePress(FontBox, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseMove(FontBox, QPoint(15, 5));
    QTest::mouseMove(FontBox, FontBox->mapFromGlobal(Target));
    // The cursor numbers the tests use: 1 when the drop is accepted, 2 when it is refused over the
    // command's own bar, and 3 when the pointer is over no bar that takes the command.
    EXPECT_EQ(CurrentBarDragCursor(), 1);
    QTest::mouseRelease(FontBox, Qt::LeftButton, {}, FontBox->mapFromGlobal(Target));
    Settle();
    ASSERT_EQ(Active().BarList(BarCustom1).size(), Count + 1);
    EXPECT_EQ(Active().BarList(BarCustom1).back(), cmFontCombo);
    // The new box makes the bar's minimum grow past the stored width, so the stored width is
    // raised to the new minimum.
    EXPECT_GT(Active().MinBarWidth(BarCustom1), Narrow);
    EXPECT_EQ(Active().BarWidths[BarCustom1], Active().MinBarWidth(BarCustom1));
}

TEST_F(CustomizeToolbarsIsolated, PaletteDropAfterTheVisibleRowsGoesBeforeTheFirstHiddenCommand) {
    TCustomizeToolbarsForm* F = nullptr;
    TCommandBar* Bar = OpenOnOverflowingFirstBar(F);
    ASSERT_NE(F, nullptr);
    // OverflowFrom is the index of the first command that no longer fits, and is negative when all
    // of them do.
    ASSERT_GE(Bar->LastLayout.OverflowFrom, 0) << "the bar overflows";
    // Kept from before the drop, since the new command changes the layout. The dropped command
    // takes this very index and pushes the first hidden one back by one.
    const int32_t FirstHidden = int32_t(Bar->LastLayout.OverflowFrom);
    const std::vector<int32_t> Before = Active().BarList(0);
    TCommandBarButton& P = *F->PaletteBar->Buttons.front();
    const int32_t Id = P.Tag;
    Drag(F->PaletteBar, Centre(P), Bar->mapToGlobal(QPoint(Bar->width() - 4, Bar->height() / 2)));
    ASSERT_EQ(Active().BarList(0).size(), Before.size() + 1);
    EXPECT_EQ(Active().BarList(0)[size_t(FirstHidden)], Id);
}

TEST_F(CustomizeToolbarsIsolated, ButtonDraggedOntoTheDocumentLeavesButStaysOnItsOverflow) {
    Active().CommandRows = 1;
    Active().BarWidths[0] = Active().MinBarWidth(0) + 80;
    TCustomizeToolbarsForm* F = Open();
    ASSERT_NE(F, nullptr);
    Select(*F, 0);
    TCommandBar* Bar = BandBar(0);
    Bar->TrackHover();   // customising keeps the bar's overflow open
    Settle();
    TCommandBar* Over = Bar->OverflowBar();
    ASSERT_NE(Over, nullptr);
    ASSERT_TRUE(Over->isVisible());
    const std::vector<int32_t> Before = Active().BarList(0);
    // Onto its own overflow window: the command stays on the bar.
    TCommandBarButton* B = ButtonOf(*Bar, Before[0]);
    ASSERT_NE(B, nullptr);
    // The overflow window counts as part of the bar, so the drop may move the command but must
    // neither remove nor double it.
    Drag(Bar, Centre(*B), Over->mapToGlobal(QPoint(Over->width() - 3, Over->height() - 3)));
    EXPECT_EQ(Active().BarList(0).size(), Before.size());
    EXPECT_EQ(std::count(Active().BarList(0).begin(), Active().BarList(0).end(), Before[0]), 1);
    // Onto the document area: it goes.
    Bar = BandBar(0);
    // The drop above may have changed the order, so the first command is read anew from the list
    // and not taken from Before.
    B = ButtonOf(*Bar, Active().BarList(0)[0]);
    ASSERT_NE(B, nullptr);
    const int32_t Gone = B->Tag;
    QWidget* Frame = MainForm()->Widget();
    Drag(Bar, Centre(*B), Frame->mapToGlobal(QPoint(Frame->width() / 3, Frame->height() / 2)), false);
    EXPECT_EQ(CurrentBarDragCursor(), 3) << "the removing cursor";
    QTest::mouseRelease(Bar, Qt::LeftButton, {}, Bar->mapFromGlobal(Frame->mapToGlobal(QPoint(Frame->width() / 3, Frame->height() / 2))));
    Settle();
    EXPECT_EQ(Active().BarList(0).size(), Before.size() - 1);
    EXPECT_EQ(std::count(Active().BarList(0).begin(), Active().BarList(0).end(), Gone), 0);
}

TEST_F(CustomizeToolbarsIsolated, EscapeCancelsADragWithoutRemovingTheCommand) {
    TCustomizeToolbarsForm* F = Open();
    ASSERT_NE(F, nullptr);
    Select(*F, 0);
    TCommandBar* Bar = BandBar(0);
    const std::vector<int32_t> Before = Active().BarList(0);
    TCommandBarButton* B = ButtonOf(*Bar, Before[0]);
    ASSERT_NE(B, nullptr);
    QWidget* Frame = MainForm()->Widget();
    const QPoint Away = Frame->mapToGlobal(QPoint(Frame->width() / 3, Frame->height() / 2));
    // The pointer is left over the document, where a release would remove the command. The
    // unchanged list at the end thus shows that Escape really ended the drag.
    Drag(Bar, Centre(*B), Away, false);
    ASSERT_NE(ActiveBarDrag(), nullptr);
    QTest::keyClick(Bar, Qt::Key_Escape);
    EXPECT_EQ(ActiveBarDrag(), nullptr);
    // The button is still down at this point, so the move looks just like the start of a drag.
    QTest::mouseMove(Bar, Bar->mapFromGlobal(Away) + QPoint(5, 5));
    EXPECT_EQ(ActiveBarDrag(), nullptr) << "the cancelled press starts no new drag";
    QTest::mouseRelease(Bar, Qt::LeftButton, {}, Bar->mapFromGlobal(Away));
    Settle();
    EXPECT_EQ(Active().BarList(0), Before);
    EXPECT_EQ(CustomizeToolbarsForm(), F) << "Escape ended the drag, not the window";
}

TEST_F(CustomizeToolbarsIsolated, ABarThatIsNotBeingCustomisedAcceptsNothing) {
    TCustomizeToolbarsForm* F = Open();
    ASSERT_NE(F, nullptr);
    Select(*F, 0);
    TCommandBar* Other = BandBar(1);
    ASSERT_TRUE(Other->isVisible());
    const std::vector<int32_t> Before0 = Active().BarList(0), Before1 = Active().BarList(1);
    TCommandBarButton& P = *F->PaletteBar->Buttons.front();
    const QPoint Target = Other->mapToGlobal(QPoint(4, Other->height() / 2));
    Drag(F->PaletteBar, Centre(P), Target, false);
    // The same cursor as for removing, but a palette command is on no list yet, so nothing is
    // taken away.
    EXPECT_EQ(CurrentBarDragCursor(), 3);
    EXPECT_FALSE(Other->DragInside);
    QTest::mouseRelease(F->PaletteBar, Qt::LeftButton, {}, F->PaletteBar->mapFromGlobal(Target));
    Settle();
    EXPECT_EQ(Active().BarList(0), Before0);
    EXPECT_EQ(Active().BarList(1), Before1);
    // A click on that bar makes it the one being customised at the next idle pass.
    QTest::mouseClick(Other, Qt::LeftButton, {}, QPoint(4, Other->height() / 2));
    // The click only asks for the switch, which is carried out in idle time, so an idle pass is
    // run by hand.
    IdleWork().AppIdle();
    Settle();
    EXPECT_EQ(BarCustomizeState().CustomizedBar, 1);
}

TEST_F(CustomizeToolbarsIsolated, AnOverflowingBarIsSizedFromEitherPartOfItsFrame) {
    TCustomizeToolbarsForm* F = nullptr;
    TCommandBar* Bar = OpenOnOverflowingFirstBar(F);
    ASSERT_NE(F, nullptr);
    ASSERT_GE(Bar->LastLayout.OverflowFrom, 0) << "the bar overflows";
    Bar->TrackHover();
    Settle();
    TCommandBar* Over = Bar->OverflowBar();
    ASSERT_NE(Over, nullptr);
    ASSERT_TRUE(Over->isVisible());
    // Both parts report the same kind of frame, so they can be sized as one although they are
    // separate windows.
    EXPECT_EQ(Bar->SizeFrame.Kind, 4);
    EXPECT_EQ(Over->SizeFrame.Kind, 4);
    ASSERT_TRUE(Over->SizeFrame.Active) << "the overflow part shares the frame";
    const int Start = Bar->width();
    // The red side of the overflow part, dragged 30 pixels to the right.
    const QPoint Edge(Over->width() - 2, Over->height() / 2);
    QTest::mousePress(Over, Qt::LeftButton, {}, Edge);
    QTest::mouseMove(Over, Edge + QPoint(15, 0));
    QTest::mouseMove(Over, Edge + QPoint(30, 0));
    QTest::mouseRelease(Over, Qt::LeftButton, {}, Edge + QPoint(30, 0));
    Settle();
    // Dragging the overflow part by 30 pixels widens the bar itself by 30, and it is the bar's
    // width that is stored.
    EXPECT_EQ(Active().BarWidths[0], Start + 30);
    EXPECT_EQ(BandBar(0)->width(), Start + 30);
}

TEST_F(CustomizeToolbarsIsolated, ThePaletteNamesItsCategoryInABannerExceptForHelp) {
    TCustomizeToolbarsForm* F = Open();
    ASSERT_NE(F, nullptr);
    Select(*F, 0);
    TCommandBar* Pal = F->PaletteBar;
    ASSERT_TRUE(Pal->isVisible());
    ASSERT_GT(Pal->PaletteBannerHeight, 0);
    const int Rows = Pal->LastLayout.Height;
    EXPECT_EQ(Pal->height(), Rows + Pal->PaletteBannerHeight) << "the banner lies under the rows";
    // The picture has the widget's coordinates at a device pixel ratio of 1, which the pixel
    // checks below rely on.
    const QImage Shot = Pal->grab().toImage();
    int Navy = 0;
    // Only the rows from the banner down are scanned, so blue parts of the button images don't
    // count.
    for (int Y = Rows; Y < Shot.height(); ++Y)
        for (int X = 0; X < Shot.width(); ++X) {
            const QColor C = Shot.pixelColor(X, Y);
            // A dark blue such as (0, 0, 128) counts, while the light grey ground of (240, 240,
            // 240) fails on red and green. The limits leave room for smoothed letter edges.
            if (C.blue() >= 100 && C.red() < 60 && C.green() < 60) ++Navy;
        }
    EXPECT_GT(Navy, 20) << "the category's name is written in the banner";
    EXPECT_EQ(Shot.pixelColor(3, Shot.height() - 3), QColor(240, 240, 240));
    EXPECT_EQ(Shot.pixelColor(0, Shot.height() - 3), QColor(128, 128, 128)) << "the banner's side line";
    // The Help bar shows no banner on the band, nor in the palette.
    ItemOfBar(*F, BarHelp)->setCheckState(Qt::Checked);
    Settle();
    Select(*F, BarHelp);
    ASSERT_TRUE(Pal->isVisible());
    EXPECT_EQ(Pal->PaletteBannerHeight, 0);
    EXPECT_EQ(Pal->height(), Pal->LastLayout.Height);
}

TEST_F(CustomizeToolbarsIsolated, EveryInfoLineIsReadWholeAndTheButtonsStayInside) {
    TCustomizeToolbarsForm* F = Open();
    ASSERT_NE(F, nullptr);
    for (QLabel* L : {F->InfoLbl1, F->InfoLbl2, F->InfoLbl3, F->InfoLbl4, F->InfoLbl5}) {
        // The width of the text as drawn is compared with that of the label, so a line that would
        // be cut off fails, even after a change of font.
        EXPECT_LE(L->fontMetrics().horizontalAdvance(L->text()), L->width()) << L->text().toStdString();
        EXPECT_LE(L->geometry().right(), F->width());
    }
    EXPECT_LE(F->CancelBtn->geometry().right(), F->width());
    EXPECT_LT(F->OkBtn->geometry().right(), F->CancelBtn->geometry().left());
}

TEST_F(CustomizeToolbarsIsolated, F1OpensTheWindowsHelpOrTheHelpOfTheTooltipShown) {
    TCustomizeToolbarsForm* F = Open();
    ASSERT_NE(F, nullptr);
    Select(*F, 0);
    // Two lists show which way F1 went: to the topic of the window or to the page of the tooltip.
    std::vector<int32_t> WindowTopics, TooltipTopics;
    FormServices().ShowHelpTopic = [&](int32_t Topic) { WindowTopics.push_back(Topic); };
    HotKeyHooks().ShowHelpTopic = [&](int32_t Topic) { TooltipTopics.push_back(Topic); };
    QTest::keyClick(F, Qt::Key_F1);
    EXPECT_EQ(WindowTopics, std::vector<int32_t>{223000});
    EXPECT_TRUE(TooltipTopics.empty());

    // An advanced tooltip with a help page, shown over a palette button: F1 opens that page.
    const TCommandBarHooks SavedBarHooks = CommandBarHooks();
    uint32_t Now = 500000;
    TPoint CursorAt{-1000, -1000};
    SetCommandTickSource([&Now] { return Now; });
    CommandBarHooks().CursorPos = [&CursorAt] { return CursorAt; };
    // Fixed answers stand in for the state of the desktop, so that an inactive window, a menu or a
    // captured mouse can't decide whether the tooltip comes up.
    CommandBarHooks().ApplicationActive = [] { return true; };
    CommandBarHooks().MenuModeActive = [] { return false; };
    CommandBarHooks().MouseCaptured = [] { return false; };
    TCommandBar* Pal = F->PaletteBar;
    Pal->AdvancedTooltips = true;
    int32_t HelpId = 0;
    TCommandBarButton* WithHelp = nullptr;
    for (auto& B : Pal->Buttons) {
        // Cleared for each button, so that a number left from the one before can't pass for this
        // button's page. After the break it still holds the page of the button found.
        HelpId = 0;
        CommandManager().GetExtHint(B->Tag, HelpId);
        if (HelpId != 0) {
            WithHelp = B.get();
            break;
        }
    }
    // A plain condition and not an ASSERT, which would leave the test before the hooks are put
    // back. The check itself comes last, after the clean-up.
    if (WithHelp) {
        const QPoint At = Pal->mapToGlobal(QPoint(WithHelp->Bounds.Left + 3, WithHelp->Bounds.Top + 3));
        CursorAt = TPoint{At.x(), At.y()};
        Pal->BeginHover(WithHelp, WithHelp->Tag);
        // The tooltip waits on the tick clock, so moving the clock on and calling the timer
        // handler shows it without a real delay.
        Now += 3001;
        Pal->WMTimer();
        EXPECT_TRUE(Pal->IsExtHintShown());
        QTest::keyClick(F, Qt::Key_F1);
        EXPECT_EQ(TooltipTopics, std::vector<int32_t>{HelpId});
        EXPECT_EQ(WindowTopics.size(), 1u) << "not the window's own topic";
        Pal->HideExtHint();
    }
    FreeCommandBarHintWindows();
    SetCommandTickSource(nullptr);
    CommandBarHooks() = SavedBarHooks;
    FormServices().ShowHelpTopic = nullptr;
    HotKeyHooks().ShowHelpTopic = nullptr;
    ASSERT_NE(WithHelp, nullptr) << "a palette command has a help page";
}

TEST_F(CustomizeToolbarsIsolated, RowsOfAVerticalBandBarNeverGoBelowOneAndCountFromTheLine) {
    // Aligned to the side, the band stacks its bars vertically, and dragging a bar's lower edge
    // then sets its number of rows instead of its width.
    Options.View.ToolbarAlign = 1;
    MainForm()->RefreshUI();
    Settle();
    TCustomizeToolbarsForm* F = Open();
    ASSERT_NE(F, nullptr);
    Select(*F, 0);
    TCommandBar* Bar = BandBar(0);
    ASSERT_TRUE(Bar->VerticalBand);
    const TToolbarMetrics M = CurrentToolbarMetrics();
    // The height one more row of buttons takes up.
    const int Step = M.ButtonSize + M.Gap;
    // Far above the bar: one row.
    QPoint Strip(Bar->width() / 2, Bar->height() - 2);
    QTest::mousePress(Bar, Qt::LeftButton, {}, Strip);
    // Five bar heights upwards would come to fewer than no rows, so the count has to stop at 1.
    QTest::mouseMove(Bar, Strip - QPoint(0, 5 * Bar->height()));
    QTest::mouseRelease(Bar, Qt::LeftButton, {}, Strip - QPoint(0, 5 * Bar->height()));
    Settle();
    EXPECT_EQ(Active().BarRows[0], 1);
    // Dragged down by a row and a third: the line snaps to two rows.
    Bar = BandBar(0);
    // The bar has a new height after the first drag, so the grip point is worked out again.
    Strip = QPoint(Bar->width() / 2, Bar->height() - 2);
    QTest::mousePress(Bar, Qt::LeftButton, {}, Strip);
    // With a Step of 24 this is 32 pixels, one whole row and a third. The third is dropped in
    // snapping, so one row becomes two.
    QTest::mouseMove(Bar, Strip + QPoint(0, Step + Step / 3));
    QTest::mouseRelease(Bar, Qt::LeftButton, {}, Strip + QPoint(0, Step + Step / 3));
    Settle();
    EXPECT_EQ(Active().BarRows[0], 2);
}

} // namespace QV_FILE_NS
} // namespace qv
