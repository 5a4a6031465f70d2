#pragma once
// The Go To window: moves the caret of the active document to a numbered page,
// section, paragraph, line, footnote, endnote or table, or to a named bookmark,
// absolutely or relative to the present place ("+n", "-n"). A modeless tool
// window above the main window, made once and kept for the run.
#include "foundation/BaseForm.h"

#include <cstdint>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;

namespace qv {

class TDoc;
class TField;
class TUpDown;

enum TGoToTarget : int32_t {
    gtPage = 0, gtSection = 1, gtParagraph = 2, gtLine = 3, gtBookmark = 4, gtFootnote = 5, gtEndnote = 6, gtTable = 7
};

class TGoToForm : public TFormEx {
    Q_OBJECT
public:
    explicit TGoToForm(QWidget* Owner = nullptr);

    QLabel* GoToLbl;
    QListWidget* GoToLstBx;
    QLabel* NumLbl;
    QLineEdit* NumUpDnEdt;
    TUpDown* NumUpDn;
    QComboBox* NameCmbBx;
    QLabel* SortByLbl;
    QRadioButton* SortByNameRadBtn;
    QRadioButton* SortByLocatRadBtn;
    QPushButton* PrevBtn;
    QPushButton* GoToBtn;
    QPushButton* CloseBtn;

    // The 0-based index of the item at or before the caret (-1 none) and the
    // number box's maximum.
    int32_t Current = -1;
    int32_t Maximum = 0;

    // The target kind of the selected list item.
    int32_t Target() const;
    void SelectTarget(int32_t Kind);
    void Refresh();
    void GoToBtnClick();
    void PrevBtnClick();

protected:
    void changeEvent(QEvent* Event) override;

private:
    bool FRefreshing = false;
    std::vector<TField*> FFootnotes, FEndnotes;
    TDoc* Doc() const;
    void MoveTo(TDoc& D, int32_t Par, int32_t Offset);
    bool TargetPosition(TDoc& D, int32_t Kind, int32_t Index, int32_t& Par, int32_t& Offset);
};

// Command 4500: leaves header/footer editing, makes the window on first use,
// refreshes it and shows it with the number box focused.
void ShowGoToForm();
// The window when it was made (nullptr before the first opening).
TGoToForm* GoToFormIfMade();
void FreeGoToForm();
// The main window's refresh step: refreshes the window while it is visible.
void RefreshGoToWindow();

// The paragraphs the window counts (not hidden, more than their mark) in the
// main text and notes, or in the header/footer being edited.
std::vector<int32_t> GoToCountedParagraphs(TDoc& Doc);
// The first paragraphs of the tables of the main text and notes, in order.
std::vector<int32_t> GoToTables(TDoc& Doc);

} // namespace qv
