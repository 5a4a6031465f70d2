#include "shell/OptionDialogs.h"

#include "commands/Command.h"
#include "commands/CommandIds.h"
#include "commands/FileCommands.h"
#include "commands/ToolsCommands.h"
#include "foundation/Options.h"
#include "shell/BackupFilesForm.h"
#include "shell/OptionsEditorForm.h"
#include "shell/ZoomForm.h"

#include <memory>

namespace qv {

namespace {

// The view group runs "Show Zoom dialog" until the whole group is there; its
// other ids stay missing (disabled as not available yet).
class TOdViewStandIn : public TCommandGroup {
public:
    bool Handles(int32_t Id) const override { return Id == 6200; }
    bool IsEnabled(int32_t Id) override { return Id == 6200 && CurrentDoc() != nullptr; }
    void Execute(int32_t Id) override {
        if (Id == 6200) RunZoomDialog();
    }
};

} // namespace

void InstallOptionDialogs() {
    TCommandManager& M = CommandManager();
    if (M.GroupMissingFor(6200) && M.GroupMissingFor(6060)) M.SetGroup(cmgView, std::make_unique<TOdViewStandIn>());
    ToolsCommandServices().RunOptionsDialog = [](int32_t Page) { RunOptionsDialog(Page); };
    FileCommandServices().RunBackupFilesDialog = [] { RunBackupFilesDialog(Options.LoadSave); };
}

} // namespace qv
