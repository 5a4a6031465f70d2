#pragma once
// The choice of two keyboard layouts for converting text typed with the wrong one:
// the layout the text was typed with and the one it should have been typed with,
// never the same.
#include "foundation/BaseForm.h"
#include "foundation/SharedDialogs.h"

#include <vector>

class QListWidget;

namespace qv {

class TLayout;

class TChooseKeyLayoutForm : public TStdDlgForm {
    Q_OBJECT
public:
    TChooseKeyLayoutForm(intptr_t Source, intptr_t Target, QWidget* Owner = nullptr);
    QListWidget* SrcBx;
    QListWidget* DestBx;
    bool Reacting = true;
    intptr_t CurrentSource;
    intptr_t CurrentTarget;
    std::vector<TKeyboardLayoutChoice> Layouts;
    // Shows the current choices in both lists without reacting to it.
    void SelectCurrent();
    void ListClick(QListWidget* List);
};

// True on OK; both then hold the choices (layouts of the layout manager).
bool ChooseKeyboardLayouts(TLayout*& Source, TLayout*& Target);
// The same over the layouts' handles in the lists (what InstalledKeyboardLayouts gives).
bool ChooseKeyboardLayouts(intptr_t& Source, intptr_t& Target);

} // namespace qv
