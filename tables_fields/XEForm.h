#pragma once
// The Mark Index Entry dialog (TXEForm): the text of an index entry, its
// reference (the current page, a cross-reference or a bookmarked page range) and
// the look of its page number. Mode 0 marks a new entry (Mark or Mark All), mode 1
// modifies one (OK).
#include "foundation/BaseForm.h"
#include "platform/Types.h"

#include <cstdint>

class QCheckBox;
class QComboBox;
class QPushButton;
class QRadioButton;

namespace qv {

class TDoc;
class TEditW;

// The dialog's results.
enum TXEResult : int { xeMark = 1, xeCancel = 2, xeMarkAll = 8 };

class TXEForm : public TStdDlgForm {
    Q_OBJECT
public:
    TXEForm(TDoc& Doc, int Mode, QWidget* Owner = nullptr);

    TEditW* EntryEdt;
    QRadioButton* PageRBtn;
    QRadioButton* XRefRBtn;
    TEditW* XRefEdt;
    QRadioButton* RangeRBtn;
    QComboBox* BookmarkCmbBx;
    QCheckBox* BoldChkBx;
    QCheckBox* ItalicChkBx;
    QPushButton* MarkBtn;
    QPushButton* MarkAllBtn;
    QPushButton* CancelBtn;
    int Mode;
    int Result = xeCancel;

    void LoadCode(const WideString& Code);
    WideString BuildCode() const;
    // The checks of Mark (MarkAll false) and Mark All, in their order; each
    // failure tells the user and focuses the control. True when it may close.
    bool Validate(bool MarkAll);
    // Mark or Mark All pressed: closes with its result when the checks pass.
    void Press(bool MarkAll);

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    TDoc& FDoc;
};

// Runs the dialog on Code (an XE code); on Mark or Mark All Code is the new code.
// Answers xeMark, xeMarkAll or xeCancel.
int ShowMarkIndexEntryDialog(TDoc& Doc, WideString& Code, int Mode);

} // namespace qv
