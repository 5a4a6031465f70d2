// The Table Properties dialog driven through its controls on a small table:
// what it shows when it opens, the grey states, the border preview and its
// clicks, and the command that applies the result as one undoable edit.
#include "tables_fields/TablePropsForm.h"

#include "commands/ColorPalForm.h"
#include "commands/Command.h"
#include "document/Doc.h"
#include "document/RowFormats.h"
#include "document/BorderSets.h"
#include "document/Par.h"
#include "document/TableRow.h"
#include "foundation/Constants.h"
#include "foundation/Files.h"
#include "foundation/MsgBox.h"
#include "foundation/NumEditControlsW.h"
#include "panels/BorderLogic.h"
#include "tests/document/DocumentTestSupport.h"
#include "tests/document/EditTestSupport.h"
#include "tests/TestSupport.h"
#include "tests/document/TableTestSupport.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QRadioButton>
#include <QTabWidget>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace qv {
namespace QV_FILE_NS {

class TablePropsForm : public testing::Test {
protected:
    // Declared before the builder, which is constructed on this document; members are initialized
    // in order of declaration.
    std::unique_ptr<TDoc> Doc = test::MakeEditableDoc();
    test::TTableDocBuilder B{*Doc};

    // "before", three rows of three 1000-twip cells (paragraphs 1-12), "after".
    void ThreeByThree() {
        B.Text("before");
        for (const char* Row : {"abc", "def", "ghi"}) {
            // The numbers are right edges, not widths, so each cell is 1000 twips wide.
            TTableRow* R = B.Row({1000, 2000, 3000}, {std::string(1, Row[0]), std::string(1, Row[1]), std::string(1, Row[2])});
            R->LaidOutWidth = 3000;
        }
        B.Text("after");
    }
    // Paragraph of the cell (row, cell) in ThreeByThree.
    static int32_t CellPar(int R, int C) { return 1 + 4 * R + C; }
    std::unique_ptr<TTablePropsForm> Open() {
        std::vector<TTableRow*> Rows;
        TDocRange Table;
        // Paragraph 1 is the table's first cell. The form gets the rows themselves together with
        // copies of their formats, in the same order, so index N of one matches index N of the
        // other.
        Doc->GetTableRows(1, Rows, Table);
        std::vector<TRowFormatBlock> Copies;
        for (TTableRow* R : Rows) Copies.push_back(RowFormatOf(*R));
        return std::make_unique<TTablePropsForm>(*Doc, Rows, Copies, Table.Start.Par);
    }
    void Caret(int32_t Par) {
        // The empty selection and the caret are separate fields and are set to the same place so
        // that they agree.
        Doc->Selection->SetSingleRange(Par, 0, Par, 0);
        Doc->Caret = TDocPos{Par, 0};
    }
    // A block of cells: one range per row.
    void SelectBlock(int R0, int C0, int R1, int C1) {
        Doc->Selection->SetRangeCount(R1 - R0 + 1);
        // A row takes four paragraphs, three cells and the row end: the block (0,0) to (1,1)
        // becomes paragraphs 1-2 and 5-6. The end offset 2 takes in a cell's one letter and its
        // cell end.
        for (int R = R0; R <= R1; ++R)
            *Doc->Selection->GetRange(R - R0) = TDocRange{TDocPos{CellPar(R, C0), 0}, TDocPos{CellPar(R, C1), 2}};
        // Points at one of the ranges, so it is set after SetRangeCount has created them.
        Doc->Selection->LastRange = Doc->Selection->GetRange(R1 - R0);
        Doc->Caret = TDocPos{CellPar(R0, C0), 0};
    }
    static TPoint Centre(const TRect& R) { return TPoint{(R.Left + R.Right) / 2, (R.Top + R.Bottom) / 2}; }
    static std::string Lines(const std::vector<TRowFormatBlock>& Rows) {
        std::string Out;
        for (size_t R = 0; R < Rows.size(); ++R)
            for (size_t C = 0; C < Rows[R].Cells.size(); ++C)
                for (int S = 0; S < 4; ++S) {
                    // The side index runs left, top, right, bottom, which is why it also picks the
                    // letter from "LTRB". Sides without a line are left out, so an empty result
                    // means no borders at all.
                    const TBorderLine& L = Rows[R].Cells[C].Format.Borders[size_t(S)];
                    if (!BorderKindHoldsLine(L)) continue;
                    if (!Out.empty()) Out += " ";
                    Out += std::to_string(R) + "," + std::to_string(C) + ":" + "LTRB"[S] + "=" + std::to_string(L.Width);
                }
        return Out;
    }
};

TEST_F(TablePropsForm, OpensOnTheTableAsItIs) {
    ThreeByThree();
    // The stored percentage is in fiftieths of a percent and the field shows tenths: 5000 / 50 =
    // 100 %, shown as the value 1000.
    for (const auto& R : TableRowParsOf(*Doc, 1)) R.Row->PercentWidth = 5000;
    Caret(CellPar(1, 1));
    auto F = Open();
    EXPECT_EQ(F->windowTitle(), "Table Properties");
    EXPECT_EQ(F->HelpTopic, TablePropsHelpTopic);
    EXPECT_EQ(F->TableWidthCmbBx->currentText(), "Percent");
    EXPECT_EQ(F->TableWidthEdt->Value, 1000) << "100.0 %";
    EXPECT_TRUE(F->TableLAlignRadBtn->isChecked());
    EXPECT_EQ(F->RowLbl->text(), "Row 2");
    EXPECT_EQ(F->ColLbl->text(), "Column 2");
    EXPECT_FALSE(F->HeaderRowChkBx->isEnabled()) << "row 2 follows no header row";
    EXPECT_EQ(F->BorderCmbBx->itemText(0), "current cell");
    EXPECT_EQ(F->BorderCmbBx->itemText(1), "whole table");
    // One target cell: one by one, only the remove-all and set-all buttons.
    EXPECT_EQ(F->Borders().Rows, 1);
    EXPECT_EQ(F->Borders().Columns, 1);
    EXPECT_FALSE(F->BorderBtns[0]->isHidden());
    EXPECT_TRUE(F->BorderBtns[1]->isHidden());
    EXPECT_TRUE(F->BorderBtns[2]->isHidden());
    EXPECT_FALSE(F->BorderBtns[3]->isHidden());
    // With one target cell there is no boundary inside it, so the preview offers nothing to click
    // there.
    EXPECT_TRUE(F->HitAreas()[bkInsideV].IsEmpty());
    // No line anywhere: the width list offers 10 twips.
    EXPECT_EQ(F->ChosenBorderWidth(), 10);
}

TEST_F(TablePropsForm, RowsOfDifferentHeightsShowTheGreyStateAndGetTheirHeightsBack) {
    ThreeByThree();
    std::vector<TTableRowPars> Rows = TableRowParsOf(*Doc, 1);
    // The two heights differ in size and in sign, so bringing them back needs the original value
    // of each row, not one shared number.
    Rows[0].Row->Format.Height = 300;
    Rows[1].Row->Format.Height = -500;
    SelectBlock(0, 0, 1, 2);
    auto F = Open();
    EXPECT_EQ(F->RowLbl->text(), "Rows 1-2");
    EXPECT_EQ(F->RowHeightChkBx->checkState(), Qt::PartiallyChecked);
    EXPECT_TRUE(F->RowHeightEdt->text().isEmpty());
    F->RowHeightChkBx->setCheckState(Qt::Unchecked);
    F->ControlChange(F->RowHeightChkBx);
    EXPECT_EQ(F->Copies[0].Format.Height, 0);
    EXPECT_EQ(F->Copies[1].Format.Height, 0);
    // Going back to grey means "leave as it was": the zeros just written give way to the heights
    // the rows had on opening.
    F->RowHeightChkBx->setCheckState(Qt::PartiallyChecked);
    F->ControlChange(F->RowHeightChkBx);
    EXPECT_EQ(F->Copies[0].Format.Height, 300);
    EXPECT_EQ(F->Copies[1].Format.Height, -500);
    EXPECT_TRUE(F->HeaderRowChkBx->isEnabled()) << "rows from the first";
}

TEST_F(TablePropsForm, AWidthAppliesWhenTheUserMovesOnAndBadNumbersKeepTheDialogOpen) {
    ThreeByThree();
    Caret(CellPar(0, 0));
    auto F = Open();
    F->PageCtrl->setCurrentWidget(F->CellTabSheet);
    F->CellWidthEdt->SetTwips(1440);   // 2.54 cm, exact in hundredths of the unit
    F->ControlChange(F->CellWidthEdt);
    // The change of the edit field is held back until another control reports one, here the
    // alignment button below.
    EXPECT_EQ(PropsCellWidth(F->Copies[0], 0), 1000) << "not while typing";
    F->CellCAlignRadBtn->setChecked(true);
    F->ControlChange(F->CellCAlignRadBtn);
    EXPECT_EQ(PropsCellWidth(F->Copies[0], 0), 1440);
    // The row keeps its total width: 1000 + 1000 - 1440 = 560 is left for the neighbour.
    EXPECT_EQ(PropsCellWidth(F->Copies[0], 1), 560) << "taken from the cell to the right";
    EXPECT_EQ(F->Copies[0].Cells[0].Format.VerticalAlign, 1);
    EXPECT_EQ(PropsCellWidth(F->Copies[1], 0), 1000) << "other rows keep theirs";

    // This field is on the table page while the cell page is in front, so OK has to switch pages
    // to show it.
    F->DefLMarginEdt->setText(QStringLiteral("x"));
    F->ControlChange(F->DefLMarginEdt);
    TMessageBoxScript Answers{TMessageBoxAnswer(mrOk)};
    F->Buttons->Buttons[0]->Click();
    EXPECT_EQ(F->ModalResult(), mrNone);
    EXPECT_EQ(F->PageCtrl->currentWidget(), F->TableTabSheet) << "the bad field is brought into view";
}

TEST_F(TablePropsForm, ThePreviewSetsPicksUpAndCopiesBorders) {
    ThreeByThree();
    SelectBlock(0, 0, 1, 1);
    auto F = Open();
    // The list's data, not its position, tells the targets apart: 0 is the selected cells, 1 the
    // whole table.
    ASSERT_EQ(F->BorderCmbBx->currentData().toInt(), 0);
    EXPECT_EQ(F->Borders().Rows, 2);
    EXPECT_EQ(F->Borders().Columns, 2);
    EXPECT_FALSE(F->BorderBtns[1]->isHidden());
    // Inside vertical with 15 twips: both sides of the two inner boundaries.
    F->BorderWidthCmbBx->setCurrentIndex(BorderWidthIndex(15));
    F->ControlChange(F->BorderWidthCmbBx);
    // Near the top of the inside vertical area: its middle is also the inside
    // horizontal one's, which comes first.
    const TRect V = F->HitAreas()[bkInsideV];
    F->BorderPaintBoxMouseMove(TPoint{(V.Left + V.Right) / 2, V.Top + 5});
    ASSERT_EQ(F->HotBorder(), bkInsideV);
    EXPECT_EQ(F->HotBorderHint(), "No border");
    F->BorderPaintBoxMouseDown();
    F->BorderPaintBoxMouseUp(false);
    // A boundary is stored twice, as the right side of one cell and the left side of the next, so
    // two rows give four entries.
    EXPECT_EQ(Lines(F->Copies), "0,0:R=15 0,1:L=15 1,0:R=15 1,1:L=15");
    // 15 twips at 20 to the point are 3/4 pt. Searching backwards from position 0 is a prefix
    // test, so the colour's wording stays open.
    EXPECT_EQ(F->HotBorderHint().rfind("Width: 3/4 pt\rColor: ", 0), 0u) << F->HotBorderHint();
    // A second click of the same line takes it away again.
    F->BorderPaintBoxMouseUp(false);
    EXPECT_EQ(Lines(F->Copies), "");

    // Holding the button two seconds on a line only picks up its width.
    F->BorderBtns[2]->click();   // outside borders, 15 twips
    F->BorderWidthCmbBx->setCurrentIndex(BorderWidthIndex(60));
    // The list now says 60 while the lines drawn are 15, so a picked-up 15 cannot be mistaken for
    // the old choice.
    F->ControlChange(F->BorderWidthCmbBx);
    const std::vector<TRowFormatBlock> Before = F->Copies;
    // Off the middle: the inside vertical area reaches up to the top edge.
    F->BorderPaintBoxMouseMove(TPoint{F->HitAreas()[bkTop].Left + 10, F->HitAreas()[bkTop].Top + 2});
    ASSERT_EQ(F->HotBorder(), bkTop);
    // The press is dated back by 2000 ticks instead of waiting two seconds.
    F->SetBorderPressTime(CommandTickCount() - 2000);
    F->BorderPaintBoxMouseUp(false);
    EXPECT_EQ(F->ChosenBorderWidth(), 15);
    EXPECT_TRUE(F->Copies == Before);

    // Copy one border, paste it on the inside horizontal kind.
    F->BorderPaintBoxMouseUp(true);
    ASSERT_TRUE(F->CopyBorderItem->isEnabled());
    F->CopyBorderItem->trigger();
    F->BorderPaintBoxMouseMove(Centre(F->HitAreas()[bkInsideH]));
    ASSERT_EQ(F->HotBorder(), bkInsideH);
    F->BorderPaintBoxMouseUp(true);
    // A single border was copied, so pasting a full set is not on offer.
    EXPECT_FALSE(F->PasteAllBordersItem->isEnabled());
    ASSERT_TRUE(F->PasteBorderItem->isEnabled());
    F->PasteBorderItem->trigger();
    EXPECT_EQ(F->Borders().Kinds[bkInsideH].Width, 15);
    // The paste reaches just the kind under the mouse; the inside vertical line, removed by the
    // second click above, stays absent.
    EXPECT_EQ(F->Borders().Kinds[bkInsideV].Style, 255);
}

TEST_F(TablePropsForm, TheCommandAppliesTheDialogAsOneUndoableEdit) {
    ThreeByThree();
    Caret(CellPar(2, 2));
    const std::string Start = test::TableDump(*Doc, 1);
    std::vector<TRowFormatBlock> Old;
    for (const auto& R : TableRowParsOf(*Doc, 1)) Old.push_back(RowFormatOf(*R.Row));
    // Runs in place of the user: it works the controls, clicks OK and returns the modal result on
    // which the command decides.
    TablePropsFormRunner() = [](TTablePropsForm& F) {
        F.TableCAlignRadBtn->setChecked(true);
        F.ControlChange(F.TableCAlignRadBtn);
        // The caret is in one cell, so without this choice the button below would put borders on
        // that cell alone.
        F.BorderCmbBx->setCurrentIndex(F.BorderCmbBx->findData(1));
        F.ControlChange(F.BorderCmbBx);
        F.BorderBtns[3]->click();
        F.Buttons->Buttons[0]->Click();
        return F.ModalResult();
    };
    const int32_t Undo = Doc->UndoIndex;
    const bool Applied = RunTablePropertiesCommand(*Doc);
    // Reset before the assertion, which leaves the test on failure and would otherwise hand this
    // script to later tests.
    TablePropsFormRunner() = nullptr;
    ASSERT_TRUE(Applied);
    EXPECT_EQ(Doc->UndoIndex, Undo + 1);
    const std::vector<TTableRowPars> Rows = TableRowParsOf(*Doc, 1);
    for (const auto& R : Rows) {
        EXPECT_EQ(R.Row->Format.Alignment, 1);
        // 10 twips is the width the list offers when the table has no lines yet.
        for (const TTableCell& C : R.Row->Cells) EXPECT_EQ(C.Format.Borders[0].Width, 10);
    }
    EXPECT_EQ(test::TableInvariantProblems(*Doc), "");
    Doc->Undo(true);
    std::vector<TRowFormatBlock> Back;
    for (const auto& R : TableRowParsOf(*Doc, 1)) Back.push_back(RowFormatOf(*R.Row));
    EXPECT_TRUE(Back == Old);
    EXPECT_EQ(test::TableDump(*Doc, 1), Start);

    // Cancel changes nothing.
    TablePropsFormRunner() = [](TTablePropsForm& F) {
        // The choice is made in the form and then given up by returning mrCancel, so the document
        // must keep alignment 0.
        F.TableRAlignRadBtn->setChecked(true);
        F.ControlChange(F.TableRAlignRadBtn);
        return int(mrCancel);
    };
    EXPECT_FALSE(RunTablePropertiesCommand(*Doc));
    TablePropsFormRunner() = nullptr;
    EXPECT_EQ(TableRowParsOf(*Doc, 1)[0].Row->Format.Alignment, 0);
}

TEST_F(TablePropsForm, DefaultStoresTheTableThatNewTablesCopy) {
    test::TScratchFolder Folder;
    // These globals decide where the default table is stored. They are pointed at a scratch
    // folder, followed by ResetDataFolders so that the change takes effect, and put back the same
    // way at the end.
    const std::string SavedProgramFolder = ProgramFolder;
    const bool SavedPortable = PortableMode;
    ProgramFolder = Folder.Path();
    PortableMode = true;
    ResetDataFolders();
    // A default table saved before: one row of two cells, replaced below.
    test::WriteFile(DefaultTableFileName(),
                    "{\\rtf1\\ansi\\trowd\\cellx1500\\cellx5000\\intbl x\\cell y\\cell\\row\\pard\\par}");
    // One row now against three later: the row count alone shows which table is in the file.
    ASSERT_EQ(LoadDefaultTableRows(nullptr).size(), 1u);
    ThreeByThree();
    // The middle cell is centred and starts bold: the stored cell keeps the
    // character format, its paragraph is a plain table paragraph.
    {
        test::TStreamBuilder Bold;
        Bold.AppendFormats();
        Bold.Item(csBold, 1);
        Bold.Run("e");
        Bold.Item(icCellEnd, 0);
        // The middle cell is paragraph 1 + 4 + 1 = 6. Its new content ends with a cell end item,
        // as a cell's paragraph must.
        TPar& P = *Doc->Pars[size_t(CellPar(1, 1))];
        P.SetContent(Bold.Data(), Bold.Size());
        SetParFormatField(P.ParFormat, paAlignment, 1);
    }
    Caret(CellPar(0, 0));
    auto F = Open();
    EXPECT_TRUE(F->DefBtn->isEnabled());
    F->BorderCmbBx->setCurrentIndex(F->BorderCmbBx->findData(1));
    F->ControlChange(F->BorderCmbBx);
    F->BorderBtns[3]->click();
    {
        // The script lives in its own block so that it is gone before the one answering Yes is
        // created.
        TMessageBoxScript No{TMessageBoxAnswer(mrNo)};
        F->DefBtnClick();
        ASSERT_EQ(No.Questions.size(), 1u);
        EXPECT_EQ(No.Questions[0].Text, "Do you want the current table properties to be used to create new tables?");
    }
    EXPECT_EQ(LoadDefaultTableRows(nullptr).size(), 1u) << "No keeps the saved table";
    {
        TMessageBoxScript Yes{TMessageBoxAnswer(mrYes)};
        F->DefBtnClick();
    }
    ASSERT_TRUE(FileExists(DefaultTableFileName()));
    const auto Rows = LoadDefaultTableRows(nullptr);
    ASSERT_EQ(Rows.size(), 3u);
    ASSERT_EQ(Rows[0]->Cells.size(), 3u);
    EXPECT_EQ(Rows[0]->Cells[1].RightEdge, 2000);
    EXPECT_EQ(Rows[2]->Cells[2].Format.Borders[2].Width, 10);
    TMemory Formats;
    ASSERT_EQ(LoadDefaultTableRows(&Formats).size(), 3u);
    // One record per cell, row by row: the bytes of the paragraph format, then the slots of the
    // character format.
    ASSERT_EQ(Formats.Size, 9 * DefaultTableCellFormatSize);
    auto CellFormats = [&Formats](int Cell, TParFormat& Par, TCharFormat& Chars) {
        // Record N starts at N times the record size, and the character format follows
        // ParFormatSize bytes later.
        std::memcpy(Par.Bytes, Formats.Data + Cell * DefaultTableCellFormatSize, ParFormatSize);
        std::memcpy(Chars.Slots.data(), Formats.Data + Cell * DefaultTableCellFormatSize + ParFormatSize, sizeof(TCharFormat));
    };
    for (int Cell = 0; Cell < 9; ++Cell) {
        TParFormat Par;
        TCharFormat Chars;
        CellFormats(Cell, Par, Chars);
        EXPECT_EQ(GetParFormatField(Par, paAlignment), 0) << Cell;
        EXPECT_EQ(GetParFormatField(Par, paTableLevel), 1) << Cell;
        // Cell 4 is row 1, column 1, counted from zero: 1 * 3 + 1. Its centring is dropped but its
        // bold is kept.
        EXPECT_EQ(Chars[csBold], Cell == 4 ? 1 : 0) << Cell;
    }
    // A new table takes the stored rows: the middle cell starts bold, every cell
    // has the borders set above.
    auto Fresh = test::MakeEditableDoc();
    test::TTableDocBuilder(*Fresh).Text("x");
    Fresh->Caret = TDocPos{0, 0};
    int32_t NewRows = 3, NewColumns = 3;
    // Both counts are passed by address, so they have to be variables that live through the call.
    Fresh->PerformEdit(61, {&NewRows, &NewColumns});
    const std::vector<TTableRowPars> Made = TableRowParsOf(*Fresh, 0);
    ASSERT_EQ(Made.size(), 3u);
    ASSERT_EQ(Made[1].Cells.size(), 3u);
    // The bold format is read at the start of the cell's first paragraph; the cell to its left
    // serves as the plain counterpart.
    EXPECT_EQ(Fresh->GetCharFormatAt(TDocPos{Made[1].Cells[1].first, 0})[csBold], 1);
    EXPECT_EQ(Fresh->GetCharFormatAt(TDocPos{Made[1].Cells[0].first, 0})[csBold], 0);
    EXPECT_EQ(Made[2].Row->Cells[2].Format.Borders[2].Width, 10);
    ProgramFolder = SavedProgramFolder;
    PortableMode = SavedPortable;
    ResetDataFolders();
}

} // namespace QV_FILE_NS
} // namespace qv
