// The Table Of Contents and Index dialogs offscreen: options in, code out, and
// the previews drawn without error.
#include "tables_fields/TOCForm.h"

#include "document/Doc.h"
#include "document/Fields.h"
#include "document/Styles.h"
#include "foundation/Options.h"
#include "tests/document/FieldTestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>

#include <gtest/gtest.h>

namespace qv {
namespace QV_FILE_NS {

// Whether the image holds anything but its background.
bool HasInk(const QImage& Image) {
    // A null image has no pixel to take as background, so it counts as empty before pixel() is
    // called.
    if (Image.isNull()) return false;
    // The top left pixel stands for the background, so a drawing that fills the whole image with
    // one colour has no ink.
    const QRgb Back = Image.pixel(0, 0);
    // Looking at every second row and column is enough for text and rules and reads a quarter of
    // the pixels; a mark lying only on odd rows or columns goes unnoticed.
    for (int Y = 0; Y < Image.height(); Y += 2)
        for (int X = 0; X < Image.width(); X += 2)
            if (Image.pixel(X, Y) != Back) return true;
    return false;
}

TEST(TocForm, StartsFromTheOptionsAndRedrawsThePreviewOnEveryChange) {
    test::TFieldDoc D("text", {});
    TGenerateTOC_Options O;
    O.Levels = 2;
    O.ShowTitle = 0;
    TTOCForm Form(*D.Doc, O);
    EXPECT_EQ(Form.LevelsEdt->value(), 2);
    EXPECT_FALSE(Form.TitleChkBx->isChecked());
    EXPECT_FALSE(Form.TitleEdt->isEnabled());
    EXPECT_EQ(Form.FormatsCmbBx->itemText(0).toStdString(), "This document");
    // Taken before the controls are touched, so the later comparison shows that the changes
    // themselves caused a redraw.
    const int32_t Drawn = Form.PreviewCount;
    EXPECT_GE(Drawn, 1);
    EXPECT_TRUE(HasInk(Form.Preview));
    // Right alignment and the leader concern the page number, so both controls must go grey with
    // it.
    Form.PageNumChkBx->setChecked(false);
    EXPECT_FALSE(Form.RightAlignChkBx->isEnabled());
    EXPECT_FALSE(Form.LeaderCmbBx->isEnabled());
    Form.LevelsEdt->setValue(5);
    Form.TitleChkBx->setChecked(true);
    Form.TitleEdt->setText(QStringLiteral("Contents"));
    EXPECT_GT(Form.PreviewCount, Drawn);
    EXPECT_EQ(Form.Options.Levels, 5);
    EXPECT_EQ(Form.Options.PageNum, 0);
    EXPECT_EQ(Form.Options.TitleW, u"Contents");
    // Five levels give \o "1-5", page numbers switched off give \n, and the title text follows \e.
    EXPECT_EQ(BuildTocFieldCode(Form.Options), u"TOC \\h \\o \"1-5\" \\n \\e \"Contents\"");
}

TEST(IndexForm, CodeInCodeOut) {
    test::TFieldDoc D("text", {});
    // The final argument allows columns. An unchanged form must give this code back character for
    // character, switch order included.
    TIndexForm Form(*D.Doc, u"INDEX \\c \"2\" \\h \"A\" \\e \"\t\" \\y3 \\z \"1033\"", true);
    EXPECT_TRUE(Form.IndentedRBtn->isChecked());
    EXPECT_TRUE(Form.RightAlignChkBx->isChecked());
    EXPECT_EQ(Form.LeaderCmbBx->currentIndex(), 3) << "\\y3 is hyphens, the fourth row";
    EXPECT_EQ(Form.ColumnsCmbBx->currentText().toStdString(), "2");
    EXPECT_TRUE(Form.HeadingsChkBx->isChecked());
    EXPECT_EQ(Form.BuildFieldCode(), u"INDEX \\c \"2\" \\h \"A\" \\e \"\t\" \\y3 \\z \"1033\"");
    EXPECT_GE(Form.PreviewCount, 1);
    EXPECT_TRUE(HasInk(Form.Preview));
    // Run-in drops the alignment; "Auto" reads as no columns.
    Form.RunInRBtn->setChecked(true);
    Form.ColumnsCmbBx->setEditText(QStringLiteral("auto"));
    EXPECT_FALSE(Form.RightAlignChkBx->isEnabled());
    // The edited "auto" removes \c, and run-in adds \r and removes both \e with its tab and \y3.
    // The heading and language switches stay.
    EXPECT_EQ(Form.BuildFieldCode(), u"INDEX \\h \"A\" \\r \\z \"1033\"");
    // Without columns allowed (in a table) the count is not offered.
    TIndexForm InTable(*D.Doc, u"INDEX \\c \"3\"", false);
    EXPECT_FALSE(InTable.ColumnsCmbBx->isEnabled());
    // The 3 in the field code is dropped rather than kept behind the disabled box.
    EXPECT_EQ(InTable.ReadOptions().Columns, 0);
}

} // namespace QV_FILE_NS
} // namespace qv
