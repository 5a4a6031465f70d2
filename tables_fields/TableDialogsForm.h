#pragma once
// The small table dialogs: Insert Table (or Convert Text to Table), Split Cells,
// Delete Cells, Insert Cells and Convert Table to Text. Each collects what its
// command needs; nothing reaches the document before OK.
#include "foundation/BaseForm.h"

#include <cstdint>
#include <string>
#include <vector>

class QLineEdit;
class QMenu;
class QAction;
class QRadioButton;
class QToolButton;

namespace qv {

class TDoc;
class TUpDownEdit;

// "Please specify character to separate cells."
extern const char* const SeparatorMissingMessage;

class TInsTableForm : public TStdDlgForm {
    Q_OBJECT
public:
    // Mode 0 inserts a table, 1 converts the selected text; Parts are the selected
    // parts of the selected paragraphs (mode 1), from which the separator, the
    // columns and the rows are guessed.
    TInsTableForm(int32_t Mode, const std::vector<std::string>& Parts, bool IsDefaultTableDoc, QWidget* Owner = nullptr);
    int32_t Mode;
    QWidget* SeparatePanel;
    QRadioButton* ParRadBtn;
    QRadioButton* TabRadBtn;
    QRadioButton* CommaRadBtn;
    QRadioButton* OtherRadBtn;
    QLineEdit* OtherEdt;
    QWidget* SizePanel;
    TUpDownEdit* ColEdt;
    TUpDownEdit* RowEdt;
    QToolButton* DefBtn;
    QMenu* DefMenu;
    QAction* DefMenuItem1;   // "Edit"
    QAction* DefMenuItem2;   // "Restore"
    // Set when the dialog closed through "Edit": the command opens the default table.
    bool EditDefaultTable = false;
    // The numbers of the two fields and their maxima.
    int32_t Columns() const;
    int32_t Rows() const;
    void SetColumns(int32_t Value);
    int32_t MaxColumns() const;
    int32_t MaxRows() const;
    bool RowsEnabled() const;

    // 9 tabs, 44 commas, the Other character (2 when it is below 32 or missing),
    // 2 paragraph marks.
    uint8_t Separator() const;
    void ControlChange(QObject* Sender);
    void ButtonClick(QObject* Sender) override;
    void DefMenuItem1Click();
    void DefMenuItem2Click();

private:
    std::vector<std::string> FParts;
    bool FChanging = false;
};

class TSplitCellsForm : public TStdDlgForm {
    Q_OBJECT
public:
    // CellCounts: for every row that holds selected cells, its cell count and the
    // number of selected cells in it (for the limit of 63 cells a row).
    TSplitCellsForm(int32_t Columns, int32_t Rows, const std::vector<std::pair<int32_t, int32_t>>& CellCounts,
                    QWidget* Owner = nullptr);
    TUpDownEdit* ColEdt;
    TUpDownEdit* RowEdt;
    int32_t Columns() const;
    int32_t Rows() const;
    int32_t MaxColumns() const;
    void ButtonClick(QObject* Sender) override;

private:
    std::vector<std::pair<int32_t, int32_t>> FCellCounts;
};

class TDelCellsForm : public TStdDlgForm {
    Q_OBJECT
public:
    explicit TDelCellsForm(bool ShiftLeft, QWidget* Owner = nullptr);
    QRadioButton* LeftRadBtn;
    QRadioButton* UpRadBtn;
};

class TInsCellsForm : public TStdDlgForm {
    Q_OBJECT
public:
    explicit TInsCellsForm(bool ShiftDown, QWidget* Owner = nullptr);
    QRadioButton* RightRadBtn;
    QRadioButton* DnRadBtn;
};

class TTableToTextForm : public TStdDlgForm {
    Q_OBJECT
public:
    // Separator: 2 paragraph marks, 44 commas, below 32 tabs, else Other with it.
    explicit TTableToTextForm(uint8_t Separator, QWidget* Owner = nullptr);
    QRadioButton* ParRadBtn;
    QRadioButton* TabRadBtn;
    QRadioButton* CommaRadBtn;
    QRadioButton* OtherRadBtn;
    QLineEdit* Edt;
    // 2, 44, 9 for tabs, or the Other character (9 when it is below 32).
    uint8_t Separator() const;
    void RadBtnClick();
    void ButtonClick(QObject* Sender) override;
};

// What the Insert Table dialog proposes for the selected parts: the separator
// (tab, comma, hyphen in this order, the first that occurs the same non-zero
// number of times in every part; else paragraph marks) and the columns.
uint8_t GuessTableSeparator(const std::vector<std::string>& Parts);
int32_t GuessTableColumns(const std::vector<std::string>& Parts, uint8_t Separator);

// The selected parts of the selected paragraphs of a document, as text bytes.
std::vector<std::string> SelectedParagraphParts(TDoc& Doc);

// Installs the dialogs as the table commands' services (start-up).
void ConnectTableDialogs();
void DisconnectTableDialogs();

} // namespace qv
