#pragma once
// The menus' special items read the active document through these answers;
// start-up installs them.
namespace qv {

void InstallMenuStateHooks();

} // namespace qv
