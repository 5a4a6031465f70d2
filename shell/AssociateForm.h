#pragma once
// The "File Associations" dialog: makes the program the default application of
// a file extension chosen or typed by the user, and lists the extensions it is
// associated with so that the user can dissociate it again.
#include "foundation/BaseForm.h"

class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;

namespace qv {

class TAssociateForm : public TStdDlgForm {
    Q_OBJECT
public:
    explicit TAssociateForm(QWidget* Owner = nullptr);
    QLabel* Lbl1;
    QLabel* CmbLbl;
    QComboBox* CmbBx;
    QPushButton* AssocBtn;
    QLabel* Lbl2;
    QLabel* LstLbl;
    QListWidget* LstBx;
    QPushButton* UnAssocBtn;

    // Lists the associations as the desktop has them now and offers the rest.
    void FillLists();
    void AssocBtnClick();
    void UnAssocBtnClick();

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;
};

void RunAssociateDialog();

} // namespace qv
