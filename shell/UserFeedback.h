#pragma once
// Errors that lower parts of the program report (the settings, ZIP and
// encryption code) reach the user as error message boxes (there is no status
// bar to show their progress yet). Start-up installs this before it reads the settings;
// shut-down takes it away after the settings were saved.
namespace qv {

void InstallUserFeedback();
void RemoveUserFeedback();

} // namespace qv
