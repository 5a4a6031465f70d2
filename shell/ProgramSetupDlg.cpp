/*
 * Fills the start-up parts for file associations and uninstalling, and points the tools commands'
 * services at the matching set-up dialogs.
 */
#include "shell/ProgramSetup.h"

#include "commands/ToolsCommands.h"
#include "shell/Associate.h"
#include "shell/AssociateForm.h"
#include "shell/FactSettingsForm.h"
#include "shell/InstallToForm.h"
#include "shell/Main.h"

namespace qv {

void InstallProgramSetupParts(TProgramParts& Parts) {
    // A part that already holds a function keeps it.
    if (!Parts.RegisterFileAssociations) Parts.RegisterFileAssociations = RegisterFileAssociations;
    if (!Parts.UninstallProgram) Parts.UninstallProgram = UninstallProgram;
}

// These assignments replace whatever the services held before.
void ConnectProgramSetupCommands() {
    TToolsCommandServices& S = ToolsCommandServices();
    S.RunFactorySettingsDialog = RunFactorySettingsDialog;
    S.RunFileAssociations = RunAssociateDialog;
    S.RunInstallDialog = RunInstallToDialog;
}

} // namespace qv
