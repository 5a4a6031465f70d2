// The exception hook and the emergency closing of a document whose change broke off.
#include "shell/Emergency.h"

#include "document/Doc.h"
#include "foundation/MsgBox.h"
#include "platform/Exception.h"
#include "shell/DocDisp.h"

namespace qv {

namespace {
bool EmergencyFlag = false;
} // namespace

TEmergencyHooks& EmergencyHooks() {
    static TEmergencyHooks Hooks;
    return Hooks;
}

bool EmergencyHandling() { return EmergencyFlag; }

void HandleApplicationException(const std::exception& Error) {
    if (dynamic_cast<const EAbort*>(&Error)) return;   // the silent abort never reaches the hook
    // The change bracket closes on the way out and remembers the document whose
    // change an exception broke off; a bracket still open counts the same.
    TDoc* Doc = DocOfFailedChange();
    if (!Doc) Doc = DocInCriticalChange();
    if (Doc && DocDispatcher() && !DocDispatcher()->Contains(Doc) && !Doc->FileState.VizoBank) Doc = nullptr;
    if (EmergencyFlag || !Doc) {
        ShowErrorBoxFmt("Exception:\r%s", Error.what());
        return;
    }
    EmergencyFlag = true;
    TEmergencyHooks& Hooks = EmergencyHooks();
    Doc->DiscardLayout();
    const int State = Hooks.SaveWindowStateAndMinimize ? Hooks.SaveWindowStateAndMinimize() : 0;
    const std::string Name = Doc->DocFileName;
    ShowErrorBox(std::string(Error.what()) + ". Document \"" + Name + "\" will be closed.");
    const bool Vizo = Doc->FileState.VizoBank;
    bool KeepOpen = false;
    try {
        if (Doc->Modified && !Vizo) {
            const int Answer = ShowMessageBox("Document \"" + Name +
                                                  "\" was modified. Quenvale could try to save it under a different "
                                                  "name. Would you like to save this document under a different name?",
                                              mkError, mbsYesNo);
            // Closing a document whose save failed would lose the changes the
            // user just asked to keep: it stays open for another try.
            if (Answer == mrYes) KeepOpen = !(Hooks.SaveAs && Hooks.SaveAs(*Doc, EmergencySaveName(Name)));
        }
    } catch (...) {
        KeepOpen = DocDispatcher() && DocDispatcher()->Contains(Doc) && Doc->Modified;
    }
    try {
        if (!KeepOpen && DocDispatcher()) DocDispatcher()->RemoveDoc(Doc, true);
        if (!KeepOpen && Vizo && Hooks.FreeVizoBank) Hooks.FreeVizoBank();
    } catch (...) {
    }
    ClearFailedChange();
    ResetCriticalChanges();
    EmergencyFlag = false;
    if (Hooks.ResetTemporaryStatus) Hooks.ResetTemporaryStatus();
    if (Hooks.RestoreWindowState) Hooks.RestoreWindowState(State);
}

} // namespace qv
