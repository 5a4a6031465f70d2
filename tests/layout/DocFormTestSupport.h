#pragma once
// A document window for tests that send it real Qt events: shown, focused (the
// offscreen platform hands the focus over through the event loop) and laid out.
#include "document/Doc.h"
#include "document/Services.h"
#include "layout/DocForm.h"

#include <QApplication>

namespace qv::test {

// The window is the caller's to delete; the document becomes the active one.
inline TDocForm* ShowFocusedDocForm(TDoc& Doc, int Width, int Height) {
    SetActiveDoc(&Doc);
    auto* Form = new TDocForm(Doc);
    Form->resize(Width, Height);
    Form->show();
    Form->activateWindow();
    Form->setFocus();
    for (int I = 0; I < 50 && !Form->hasFocus(); ++I) QApplication::processEvents();
    Doc.PaginateAll();
    Form->RefreshLayout();
    return Form;
}

} // namespace qv::test
