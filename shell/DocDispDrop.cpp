// Files dropped on the main window or on a document window.
#include "shell/DocDisp.h"

#include "commands/Command.h"
#include "document/Doc.h"
#include "document/Operations.h"
#include "document/PasteData.h"

namespace qv {

namespace {

constexpr uint8_t DdPasteEdit = 14;
constexpr uint8_t DdDropSwitch = 125;

} // namespace

bool TDocDispatcher::DropFiles(const std::vector<std::string>& Files, int32_t Mode, TDoc* Target) {
    bool Done = false;
    if (Mode == 0) {
        for (const std::string& File : Files) {
            if (File.empty()) continue;
            if (!CanAddDocument()) break;
            Done = OpenFile(File) || Done;
        }
        return Done;
    }
    if (Mode != 1) return false;
    if (!Target && FDocuments.empty()) CommandManager().ExecuteCommand(100);
    TDoc* Doc = Target ? Target : CurrentDoc();
    if (!Doc || !Contains(Doc)) return false;
    for (const std::string& File : Files) {
        if (File.empty()) continue;
        TStateSwitchGuard Dropping(*Doc, DdDropSwitch, true);
        TPasteData Data;
        Data.Kind = 1;
        Data.Flags = 1;
        Data.Command = pcPaste;
        Data.Path = File;
        const uint32_t Before = Doc->LastOperationSerial();
        Doc->PerformEdit(DdPasteEdit, {&Data});
        if (Doc->LastOperationSerial() == Before) continue;
        // One Undo takes back the whole drop.
        if (Done)
            if (TOperation* Newest = Doc->NewestOperation()) Newest->Flags |= ofChained;
        Done = true;
    }
    return Done;
}

} // namespace qv
