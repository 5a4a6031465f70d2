// The ruler control driven by real mouse events: each drag ends in one undoable edit.
#include "document/Sections.h"
#include "document/TabManager.h"
#include "foundation/Options.h"
#include "layout/RulerBar.h"
#include "tests/layout/LayoutTestSupport.h"

#include <QTest>

namespace qv {
namespace QV_FILE_NS {

class RulerBar : public test::LayoutTest {
protected:
    std::unique_ptr<TDoc> Doc;
    std::unique_ptr<TRulerBar> Bar;
    uint8_t SavedUnit = 0;

    void SetUp() override {
        LayoutTest::SetUp();
        InitRulerMetrics(96);
        SetNewTabKind(tkLeft);
        SavedUnit = Options.General.Measurements;
        Options.General.Measurements = 1;
        Doc = test::MakeEditableDoc();
        test::SetParContent(*Doc, 0, test::TextPar("text"));
        MakePos(0, 1, Doc->Caret);
        Bar = std::make_unique<TRulerBar>(*Doc, false);
        Bar->resize(900, RulerThickness());
        Bar->show();
        QApplication::processEvents();
    }
    void TearDown() override {
        Bar.reset();
        Options.General.Measurements = SavedUnit;
    }
    // Core of a Letter page at 100%: x 106 to 730.
    void Drag(QPoint From, QPoint To) {
        QTest::mousePress(Bar.get(), Qt::LeftButton, Qt::NoModifier, From);
        QTest::mouseMove(Bar.get(), (From + To) / 2);
        QTest::mouseMove(Bar.get(), To);
        QTest::mouseRelease(Bar.get(), Qt::LeftButton, Qt::NoModifier, To);
    }
};

TEST_F(RulerBar, DragsChangeMarginIndentAndTabsOneEditEach) {
    const int32_t Start = Doc->UndoIndex;
    Drag(QPoint(105, 10), QPoint(105 + 48, 10));
    EXPECT_EQ(Doc->Sections[0]->PageParams.LeftMargin, 2160);
    EXPECT_EQ(Doc->UndoIndex, Start + 1);
    // The core moved half an inch right: the hanging marker now stands at 154.
    Drag(QPoint(154, 14), QPoint(154 + 48, 14));
    EXPECT_EQ(GetParFormatField(Doc->Pars[0]->ParFormat, paLeftIndent), 720);
    EXPECT_EQ(Doc->UndoIndex, Start + 2);
    QTest::mouseClick(Bar.get(), Qt::LeftButton, Qt::NoModifier, QPoint(154 + 192, 10));
    const TTabTable* List = TabManager().TabList(GetParFormatField(Doc->Pars[0]->ParFormat, paTabs));
    ASSERT_NE(List, nullptr);
    ASSERT_EQ(List->Count(), 1);
    EXPECT_EQ(TabStopPosition(List->Stops[0]), 2880);
    EXPECT_EQ(Doc->UndoIndex, Start + 3);
    // The stop dragged below the ruler goes; the drag hint showed its value on the way.
    QTest::mousePress(Bar.get(), Qt::LeftButton, Qt::NoModifier, QPoint(154 + 192, 16));
    QTest::mouseMove(Bar.get(), QPoint(154 + 200, 16));
    EXPECT_TRUE(Bar->DragHint()->isVisible());
    QTest::mouseMove(Bar.get(), QPoint(154 + 200, 80));
    QTest::mouseRelease(Bar.get(), Qt::LeftButton, Qt::NoModifier, QPoint(154 + 200, 80));
    EXPECT_FALSE(Bar->DragHint()->isVisible());
    EXPECT_EQ(GetParFormatField(Doc->Pars[0]->ParFormat, paTabs), 0);
    for (int I = 0; I < 4; ++I) Doc->Undo(false);
    EXPECT_EQ(Doc->Sections[0]->PageParams.LeftMargin, 1440);
    EXPECT_EQ(GetParFormatField(Doc->Pars[0]->ParFormat, paLeftIndent), 0);
}

} // namespace
} // namespace qv
