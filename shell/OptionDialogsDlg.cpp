/*
 * Gives the tools and file command services the functions that open the two dialogs; Backup Files
 * is handed the program's own load/save options.
 */
#include "shell/OptionDialogs.h"

#include "commands/FileCommands.h"
#include "commands/ToolsCommands.h"
#include "foundation/Options.h"
#include "shell/BackupFilesForm.h"
#include "shell/OptionsEditorForm.h"

#include <memory>

namespace qv {

void InstallOptionDialogs() {
    ToolsCommandServices().RunOptionsDialog = [](int32_t Page) { RunOptionsDialog(Page); };
    FileCommandServices().RunBackupFilesDialog = [] { RunBackupFilesDialog(Options.LoadSave); };
}

} // namespace qv
