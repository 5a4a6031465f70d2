// The table dialogs driven through their form objects: the separator guess of
// Convert Text to Table, the sizes it proposes, the refusals that keep a dialog
// open, and the limit of 63 cells a row in Split Cells.
#include "tables_fields/TableDialogsForm.h"

#include "document/TableCells.h"
#include "foundation/BaseForm.h"
#include "foundation/MsgBox.h"
#include "foundation/Options.h"

#include <QLineEdit>
#include <QRadioButton>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace qv {
namespace QV_FILE_NS {

// Builds the table dialogs without showing them, sets their controls or clicks their buttons, and
// reads back what a caller would take: separator, row and column counts, title and modal result.
// Where a click should raise a message, a TMessageBoxScript is created first; it supplies the
// answer and records the question. A modal result of mrNone after a click on Buttons[0], the OK
// button, means the dialog refused to close. The last test measures the layout of several dialogs
// instead of their values.
TEST(TableDialogs, TheSeparatorGuessAndTheProposedSizes) {
    struct TCase {
        std::vector<std::string> Parts;
        // A character code such as 44 for a comma or 9 for a tab, or 2 for splitting at paragraph
        // marks, which gives a single column.
        uint8_t Separator;
        int32_t Columns;
    };
    // The string with \x0d is written in two pieces because the hex escape would otherwise take
    // the following d as one more digit.
    const TCase Cases[] = {
        {{"a,b,c", "d,e,f", "g,h,i"}, 44, 3},
        {{"a\tb", "c\td"}, 9, 2},
        {{"a-b", "c\x0d" "d"}, '-', 2},           // an em dash counts as a hyphen
        {{"a\tb", "c,d"}, 2, 1},                   // tabs in one, commas in the other
        {{"a,b,c", "d,e"}, 2, 1},                  // different counts: no guess
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Parts.front());
        EXPECT_EQ(GuessTableSeparator(C.Parts), C.Separator);
        TInsTableForm F(1, C.Parts, false);
        EXPECT_EQ(F.windowTitle(), "Convert Text to Table");
        EXPECT_EQ(F.Separator(), C.Separator);
        EXPECT_EQ(F.Columns(), C.Columns);
        // One row per paragraph here, including the cases with 2 as separator, where the single
        // column gives the same count.
        EXPECT_EQ(F.Rows(), int32_t(C.Parts.size()));
        EXPECT_FALSE(F.RowsEnabled());
    }
    // Commas chosen by hand for different counts: the smallest number of fields.
    TInsTableForm F(1, {"a,b,c", "d,e"}, false);
    F.CommaRadBtn->setChecked(true);
    EXPECT_EQ(F.Columns(), 2);
}

TEST(TableDialogs, ParagraphMarksWithFourColumnsOverTenParagraphsProposeThreeRows) {
    TInsTableForm F(1, std::vector<std::string>(10, "x"), false);
    // None of the ten paragraphs holds a separator, so the dialog falls back to paragraph marks.
    ASSERT_TRUE(F.ParRadBtn->isChecked());
    F.SetColumns(4);
    // Ten paragraphs over four columns fill two rows and half of a third: 10 / 4 rounded up is 3.
    EXPECT_EQ(F.Rows(), 3);
}

TEST(TableDialogs, InsertTableStartsFromTheSettingsWithTheirMaxima) {
    // Options is global, so the whole block is saved here and put back at the end; otherwise later
    // tests would start from 7 by 9.
    const TInternalOptions Saved = Options.Internal;
    Options.Internal.InsTableCols = 7;
    Options.Internal.InsTableRows = 9;
    TInsTableForm F(0, {}, true);
    EXPECT_EQ(F.windowTitle(), "Insert Table");
    // The form is not shown, so isVisible would be false for its children in any case; isVisibleTo
    // asks whether the panel would appear along with the form.
    EXPECT_FALSE(F.SeparatePanel->isVisibleTo(&F));
    EXPECT_EQ(F.Columns(), 7);
    EXPECT_EQ(F.Rows(), 9);
    EXPECT_EQ(F.MaxColumns(), 63);
    EXPECT_EQ(F.MaxRows(), 16384);
    EXPECT_FALSE(F.DefBtn->isEnabled()) << "the default table document itself is active";
    // "Edit" closes the dialog like Cancel and asks for the default table.
    F.DefMenuItem1Click();
    EXPECT_TRUE(F.EditDefaultTable);
    EXPECT_EQ(F.ModalResult(), mrCancel);
    Options.Internal = Saved;
}

TEST(TableDialogs, AnEmptyOtherCharacterKeepsTheDialogsOpen) {
    {
        TInsTableForm F(1, {"a-b"}, false);
        // The guess for "a-b" is a hyphen, which has no radio button of its own, so it lands in
        // the field for another character.
        ASSERT_TRUE(F.OtherRadBtn->isChecked());
        EXPECT_TRUE(F.OtherEdt->isEnabled());
        F.OtherEdt->setText(QString());
        TMessageBoxScript Answers{TMessageBoxAnswer(mrOk)};
        F.Buttons->Buttons[0]->Click();
        ASSERT_EQ(Answers.Questions.size(), 1u);
        EXPECT_EQ(Answers.Questions[0].Text, "Please specify character to separate cells.");
        EXPECT_EQ(F.ModalResult(), mrNone);
        // A control character is never a separator.
        F.OtherEdt->setText(QString(QChar(7)));
        // The two dialogs fall back differently: this one to paragraph marks, the table-to-text
        // one below to tabs.
        EXPECT_EQ(F.Separator(), SeparatorParagraph);
    }
    {
        TTableToTextForm F(';');
        EXPECT_EQ(F.windowTitle(), "Convert Table to Text");
        ASSERT_TRUE(F.OtherRadBtn->isChecked());
        EXPECT_EQ(F.Edt->text(), ";");
        EXPECT_EQ(F.Separator(), ';');
        F.Edt->setText(QString());
        TMessageBoxScript Answers{TMessageBoxAnswer(mrOk)};
        F.Buttons->Buttons[0]->Click();
        EXPECT_EQ(Answers.Questions.size(), 1u);
        EXPECT_EQ(F.ModalResult(), mrNone);
        F.Edt->setText(QString(QChar(3)));
        EXPECT_EQ(F.Separator(), SeparatorTab);
        F.TabRadBtn->setChecked(true);
        EXPECT_FALSE(F.Edt->isEnabled());
        F.Buttons->Buttons[0]->Click();
        // The field still holds character 3, but with Tab chosen it no longer counts, so OK closes
        // the dialog.
        EXPECT_EQ(F.ModalResult(), mrOk);
        EXPECT_EQ(F.Separator(), SeparatorTab);
    }
    // Pairs of a stored separator and the index of the button it should check: 2 is paragraph
    // marks, 44 a comma, 1 a tab.
    for (const auto& [Stored, Checked] : std::vector<std::pair<uint8_t, int>>{{2, 0}, {44, 2}, {1, 1}}) {
        TTableToTextForm F(Stored);
        QRadioButton* const Buttons[] = {F.ParRadBtn, F.TabRadBtn, F.CommaRadBtn};
        EXPECT_TRUE(Buttons[Checked]->isChecked()) << int(Stored);
    }
}

TEST(TableDialogs, SplitCellsRefusesARowOfMoreThan63Cells) {
    // One selected cell in a row of 62 cells.
    TSplitCellsForm Two(2, 1, {{62, 1}});
    Two.Buttons->Buttons[0]->Click();
    EXPECT_EQ(Two.ModalResult(), mrOk);
    // The split cell is replaced by its pieces: 62 - 1 + 2 = 63 just fits, while 62 - 1 + 3 = 64
    // is one too many.
    TSplitCellsForm Three(3, 1, {{62, 1}});
    TMessageBoxScript Answers{TMessageBoxAnswer(mrOk)};
    Three.Buttons->Buttons[0]->Click();
    ASSERT_EQ(Answers.Questions.size(), 1u);
    EXPECT_EQ(Answers.Questions[0].Text, "This operation would exceed the maximum number of columns in a table row.");
    EXPECT_EQ(Answers.Questions[0].Kind, mkWarning);
    EXPECT_EQ(Three.ModalResult(), mrNone);
    EXPECT_EQ(Three.windowTitle(), "Split Cells");
    EXPECT_EQ(Three.MaxColumns(), 63);
}

TEST(TableDialogs, TheShiftDialogsStartWithTheRememberedChoice) {
    TDelCellsForm Left(true), Up(false);
    EXPECT_TRUE(Left.LeftRadBtn->isChecked());
    EXPECT_TRUE(Up.UpRadBtn->isChecked());
    EXPECT_EQ(Left.windowTitle(), "Delete Cells");
    // The flag's sense depends on the dialog: true means left when deleting cells but down when
    // inserting them.
    TInsCellsForm Down(true), Right(false);
    EXPECT_TRUE(Down.DnRadBtn->isChecked());
    EXPECT_TRUE(Right.RightRadBtn->isChecked());
    EXPECT_EQ(Down.windowTitle(), "Insert Cells");
}

TEST(TableDialogs, EveryControlStandsClearOfTheButtonRow) {
    // Each control that shows lies inside the dialog and above its OK and Cancel
    // buttons (the buttons sit at the bottom of a dialog of fixed size).
    std::vector<std::unique_ptr<TStdDlgForm>> Forms;
    Forms.push_back(std::make_unique<TInsTableForm>(0, std::vector<std::string>{}, false));
    Forms.push_back(std::make_unique<TInsTableForm>(1, std::vector<std::string>{"a,b", "c,d"}, false));
    Forms.push_back(std::make_unique<TSplitCellsForm>(2, 1, std::vector<std::pair<int32_t, int32_t>>{}));
    Forms.push_back(std::make_unique<TDelCellsForm>(true));
    Forms.push_back(std::make_unique<TInsCellsForm>(true));
    Forms.push_back(std::make_unique<TTableToTextForm>(uint8_t(';')));
    for (const auto& F : Forms) {
        SCOPED_TRACE(F->windowTitle().toStdString());
        // Starts at the full height and drops to the highest button, so the assertion after the
        // loop also proves that a button was found.
        int Top = F->height();
        for (TDlgButton* B : F->Buttons->Buttons)
            if (B) Top = std::min(Top, B->y());
        ASSERT_LT(Top, F->height());
        int Checked = 0;
        for (QWidget* W : F->findChildren<QWidget*>()) {
            // Containers are skipped because their children are measured one by one; hidden
            // controls and the buttons themselves do not count either.
            if (qobject_cast<TDlgButton*>(W) || !W->isVisibleTo(F.get()) || !W->findChildren<QWidget*>().isEmpty()) continue;
            // A widget's own position is relative to its parent, so it is mapped to the dialog
            // before the comparison.
            const QRect R(W->mapTo(F.get(), QPoint(0, 0)), W->size());
            ++Checked;
            EXPECT_TRUE(F->rect().contains(R)) << W->metaObject()->className() << " outside the dialog";
            // QRect::bottom is the last row of pixels inside the rectangle, so a control that ends
            // right at the buttons' top still passes.
            EXPECT_LT(R.bottom(), Top) << W->metaObject()->className() << " "
                                       << W->property("text").toString().toStdString() << " reaches into the button row";
        }
        // Guards against a filter that skips everything and lets the loop pass without measuring.
        EXPECT_GT(Checked, 1);
    }
}

} // namespace QV_FILE_NS
} // namespace qv
