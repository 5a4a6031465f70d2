#pragma once
// The CSV import dialog: the file's columns to tick, and the order box in which
// the chosen columns stand as chips on six address lines, rearranged by dragging;
// a sample shows the address made from one row.
#include "foundation/BaseForm.h"
#include "printing/CsvImport.h"

class QLabel;
class QListWidget;
class QPlainTextEdit;
class QScrollBar;

namespace qv {

class TImportCSVForm;

// The order box: paints the chips and takes the drags.
class TCsvOrderBox : public QWidget {
    Q_OBJECT
public:
    explicit TCsvOrderBox(TImportCSVForm* Form, QWidget* Parent);
    int ChipHeight() const;

protected:
    void paintEvent(QPaintEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;

private:
    TImportCSVForm* FForm;
    QPoint FPressAt;
    bool FDragging = false;
};

class TImportCSVForm : public TStdDlgForm {
    Q_OBJECT
public:
    explicit TImportCSVForm(QWidget* Owner = nullptr);
    QListWidget* ValNameLstBx;
    TCsvOrderBox* PaintBx;
    QPlainTextEdit* SampleMemo;
    QScrollBar* ScrollBar = nullptr;

    TCsvImport Import;
    std::vector<TChipRect> Chips;
    int ScrollOffset = 0;
    int ScrollRange = 0;
    int Dragged = -1;      // the chip being dragged
    int DropRow = -1;      // the drop point: -1 while none is shown
    int DropCount = 0;

    // Reads the file; false (the user told) when it cannot be imported.
    bool LoadCsvFile(const std::string& Path);
    void ValNameLstBxClickCheck();
    void LayoutOrder();
    // The drag steps, in the box's coordinates.
    void ChipMouseDown(int X, int Y);
    void ChipDragOver(int X, int Y);
    void ChipDragDrop();
    void ChipEndDrag();
    void ButtonClick(QObject* Sender) override;
    TAddressList Result;

private:
    bool FLoaded = false;
    bool FTicking = false;
};

} // namespace qv
