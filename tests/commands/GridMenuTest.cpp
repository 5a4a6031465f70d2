// The painted grid popup: the cell alignment and picture position grids stand
// in three columns, clicks run the cell's command, disabled cells run nothing.
#include "tests/commands/CommandTestSupport.h"

#include "commands/GridMenuWindow.h"
#include "commands/MenuBar.h"
#include "commands/Menus.h"

#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QWidget>
#include <QWidgetAction>

#include <gtest/gtest.h>

#include <set>

namespace qv {
namespace QV_FILE_NS {

// Loads menu resources into a TMenu, binds them, and checks the grid geometry and the Qt popup
// built from the same model. LayoutMenuGrid gives the rectangles that the layout tests compare and
// the click test aims at, so painting positions and hit positions have to agree. A click goes to
// the widget that GridOf finds in the popup, and a command that runs shows up in Ran. The enabled
// state comes from Disabled, which the recording groups consult through a callback installed in
// SetUp.
class GridMenuFixture : public test::TCommandFixture {
protected:
    // Command ids reported as disabled. The callback captures the fixture and looks here at each
    // call, so a test may fill the set after SetUp.
    std::set<int32_t> Disabled;
    void SetUp() override {
        TCommandFixture::SetUp();
        // The hooks are reached through a global accessor, so they are reset before and after each
        // test to keep one test's state out of the next.
        MenuStateHooks() = TMenuStateHooks{};
        InstallRecordingGroups([this](int32_t Id) { return !Disabled.count(Id); });
    }
    void TearDown() override {
        MenuStateHooks() = TMenuStateHooks{};
        TCommandFixture::TearDown();
    }
    // Returns the widget of the first QWidgetAction, or null when the menu holds ordinary actions
    // only. The last test relies on that null to recognise a toolkit menu.
    static QWidget* GridOf(QMenu& Menu) {
        for (QAction* Action : Menu.actions())
            if (auto* W = qobject_cast<QWidgetAction*>(Action)) return W->defaultWidget();
        return nullptr;
    }
    // Sends just the release, aimed at the cell's centre in widget coordinates. A cell spanning 23
    // to 46 across and 33 to 66 down is hit at (34.5, 49.5).
    static void Click(QWidget& Widget, const TRect& Cell) {
        const QPointF At((Cell.Left + Cell.Right) / 2.0, (Cell.Top + Cell.Bottom) / 2.0);
        QMouseEvent Release(QEvent::MouseButtonRelease, At, Widget.mapToGlobal(At), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(&Widget, &Release);
    }
};

// The cell of each grid item as column and row.
std::vector<std::pair<int, int>> ColumnsAndRows(const std::vector<TRect>& Cells) {
    // Distinct left and top edges become column and row numbers: with lefts 0, 23, 46 and tops 0,
    // 33, 66, a cell at (46, 33) yields (2, 1).
    std::vector<int> Lefts, Tops;
    for (const TRect& R : Cells) {
        if (std::find(Lefts.begin(), Lefts.end(), R.Left) == Lefts.end()) Lefts.push_back(R.Left);
        if (std::find(Tops.begin(), Tops.end(), R.Top) == Tops.end()) Tops.push_back(R.Top);
    }
    // Edges were gathered in item order, which need not be screen order; without sorting, the
    // index would not be the column.
    std::sort(Lefts.begin(), Lefts.end());
    std::sort(Tops.begin(), Tops.end());
    std::vector<std::pair<int, int>> Out;
    for (const TRect& R : Cells)
        Out.emplace_back(int(std::find(Lefts.begin(), Lefts.end(), R.Left) - Lefts.begin()),
                         int(std::find(Tops.begin(), Tops.end(), R.Top) - Tops.begin()));
    return Out;
}

TEST_F(GridMenuFixture, CellAlignmentAndPositionGridsStandInThreeColumns) {
    struct TCase {
        const char* Resource;
        const char* Submenu;   // nullptr: the resource itself is the grid
        int32_t First;
        bool ByColumn;         // ids run down the columns (positions) or along the rows
    };
    for (const TCase& C : {TCase{"CELLALIGN", nullptr, cmCellAlignTopLeft, false},
                           TCase{"PICLAYOUT", "&Position", 15097, true}}) {
        SCOPED_TRACE(C.Resource);
        TMenu Model(true);
        LoadMenuResource(Model, C.Resource);
        BindMenu(CommandManager(), Model);
        UpdatePopupMenu(CommandManager(), Model);
        TMenuItem* Grid = &Model;
        if (C.Submenu) {
            // Cleared so that a missing submenu fails the assertion below instead of testing the
            // outer menu.
            Grid = nullptr;
            for (size_t I = 0; I < Model.Count(); ++I)
                if (Model[I].Caption.rfind(C.Submenu, 0) == 0) Grid = &Model[I];
            ASSERT_NE(Grid, nullptr);
        }
        ASSERT_TRUE(MenuShowsAsGrid(*Grid));
        const std::vector<TRect> Cells = LayoutMenuGrid(*Grid);
        ASSERT_EQ(Cells.size(), 9u);
        const auto Places = ColumnsAndRows(Cells);
        for (size_t I = 0; I < 9; ++I) {
            // The expected place follows from the id, not from the item's index. For N = 5, ids
            // along rows give column 2, row 1, while ids down columns give column 1, row 2.
            const int N = (*Grid)[I].Tag - C.First;
            const int Column = C.ByColumn ? N / 3 : N % 3;
            const int Row = C.ByColumn ? N % 3 : N / 3;
            EXPECT_EQ(Places[I], std::make_pair(Column, Row)) << (*Grid)[I].Tag;
            EXPECT_FALSE(Cells[I].IsEmpty());
        }
    }
}

TEST_F(GridMenuFixture, CellAlignmentCellsAreMeasuredByTheirHandler) {
    TMenu Model(true);
    LoadMenuResource(Model, "CELLALIGN");
    BindMenu(CommandManager(), Model);
    UpdatePopupMenu(CommandManager(), Model);
    const std::vector<TRect> Cells = LayoutMenuGrid(Model);
    EXPECT_EQ(Cells[0].Width(), 23);
    EXPECT_EQ(Cells[0].Height(), 33);
    // The far edges are 69 and 99, so three cells of the first one's size fill the grid from zero
    // without gaps.
    EXPECT_EQ(Cells.back().Right, 3 * 23);
    EXPECT_EQ(Cells.back().Bottom, 3 * 33);
}

TEST_F(GridMenuFixture, ClickingACellRunsItsCommandUnlessDisabled) {
    TMenu Model(true);
    LoadMenuResource(Model, "CELLALIGN");
    BindMenu(CommandManager(), Model);
    Disabled = {16124};
    std::unique_ptr<QMenu> Menu(BuildQtPopupMenu(CommandManager(), Model, nullptr));
    QWidget* Grid = GridOf(*Menu);
    ASSERT_NE(Grid, nullptr);
    const std::vector<TRect> Cells = LayoutMenuGrid(Model);
    size_t Middle = 0, Last = 0;
    // The cells are parallel to the model's items, so the tag is looked up to get the index of its
    // rectangle.
    for (size_t I = 0; I < Model.Count(); ++I) {
        if (Model[I].Tag == 16124) Middle = I;
        if (Model[I].Tag == 16128) Last = I;
    }
    Click(*Grid, Cells[Middle]);
    EXPECT_TRUE(Ran.empty());
    Click(*Grid, Cells[Last]);
    EXPECT_EQ(Ran, std::vector<int32_t>{16128});
    EXPECT_GE(Grid->width(), Cells[Last].Right);
}

TEST_F(GridMenuFixture, AMenuWithoutColumnsStaysAToolkitMenu) {
    TMenu Model(true);
    LoadMenuResource(Model, "SPLITSETTINGS");
    BindMenu(CommandManager(), Model);
    std::unique_ptr<QMenu> Menu(BuildQtPopupMenu(CommandManager(), Model, nullptr));
    EXPECT_FALSE(MenuShowsAsGrid(Model));
    EXPECT_EQ(GridOf(*Menu), nullptr);
    EXPECT_FALSE(Menu->actions().isEmpty());
}

} // namespace
} // namespace qv
