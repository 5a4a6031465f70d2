// The Styles pane: what it paints of a document that was closed before the
// pane's next refresh.
#include "panels/StylePanel.h"

#include "commands/Command.h"
#include "document/Doc.h"
#include "document/Styles.h"
#include "foundation/ScrollControlsW.h"

#include <QImage>
#include <QListWidget>

#include <memory>
#include <vector>

namespace qv::test {
namespace QV_FILE_NS {

// The pane is filled from a document that is then closed (freed); the pane
// paints again before it is refreshed: its rows show no style of the freed
// document, and nothing reads the freed memory (the sanitizer build stops
// there otherwise).
TEST(StylePane, RowsOfAClosedDocumentPaintEmpty) {
    TStylePanel Pane(nullptr);
    Pane.resize(240, 400);
    auto Doc = std::make_unique<TDoc>(true);
    ASSERT_TRUE(Doc->Styles);
    Doc->Styles->Add("Normal");
    Doc->Styles->Add("Heading 1");
    ASSERT_EQ(Doc->Styles->Count(), 2);
    std::vector<TListPaneItem> Items;
    for (int32_t I = 0; I < Doc->Styles->Count(); ++I) Items.push_back({u"style", Doc->Styles->At(I)});
    {
        TCurrentDocScope Scope(Doc.get());
        Pane.SetPaneItems(Items, false);
        EXPECT_EQ(Pane.StyleOfRow(0), 0);
    }
    Doc.reset();
    EXPECT_EQ(Pane.StyleOfRow(0), -1);
    Pane.show();
    const QImage Painted = Pane.StyleLstBx->viewport()->grab().toImage();
    EXPECT_FALSE(Painted.isNull());
}

} // namespace QV_FILE_NS
} // namespace qv::test
