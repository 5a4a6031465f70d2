#pragma once
// File associations and uninstalling, per user and by the desktop's own rules:
// the program's handler ".desktop" file and a MIME package for its own document
// types, the user's default applications in "mimeapps.list", and a record of what
// was changed in the settings store ("FileAssoc" with one saved handler for each
// extension), so that dissociating puts back the handler that was there before,
// unless another program took the type in the meantime.
//
// Every place comes from the environment ($XDG_DATA_HOME, $XDG_CONFIG_HOME), so
// tests run in folders of their own. Nothing here asks for administrator rights.
#include <functional>
#include <string>
#include <vector>

namespace qv {

// The extensions the program offers to handle, without their dots.
const std::vector<std::string>& AssociableExtensions();
// Name of the handler file, of the visible launchers and of the MIME package.
extern const char* const HandlerDesktopFileName;
extern const char* const LauncherDesktopFileName;
extern const char* const MimePackageFileName;
std::string HandlerDesktopFilePath();    // in $XDG_DATA_HOME/applications/
std::string MimePackagePath();           // in $XDG_DATA_HOME/mime/packages/
std::string MimeAppsListPath();          // $XDG_CONFIG_HOME/mimeapps.list

// Lower case, with a leading "."; empty when the text is no extension name
// (letters, digits, "_", "-" and "+", at most 32 of them).
std::string NormalizeExtension(const std::string& Extension);
// The MIME type that files with the extension (with its dot) have.
std::string MimeTypeOfExtension(const std::string& Extension);

// One argument of a desktop entry's Exec key, as the file holds it: quoted when
// it holds a reserved character, "%" doubled, with the file's string escapes.
std::string DesktopExecArgument(const std::string& Argument);

// The desktop's default application of a MIME type in the user's
// "mimeapps.list" ("" when the user has none), and setting it ("" removes it).
std::string DefaultApplicationOf(const std::string& MimeType);
bool SetDefaultApplication(const std::string& MimeType, const std::string& DesktopIds);

// Writes the handler file (document types, open and print actions) and the MIME
// package of the program's own types, then updates the user's MIME database.
void RegisterProgIDs();
// Makes the program the default for the extension (any case, dot optional):
// ".rtf", ".cod" and ".qdpr" by their own ProgID, others as documents. False
// when the text is no extension.
bool AssociateExtension(const std::string& Extension);
bool AssociateExtensionWith(const std::string& Extension, const std::string& ProgId);
void DissociateExtension(const std::string& Extension);
void RemoveAllAssociations();
// The "assoc" switch: its value lists extensions separated by "_"; an empty one
// associates ".rtf", ".cod" and ".qdpr".
void RegisterFileAssociations(const std::string& List);
// Whether the desktop's default for the extension's type is still this program.
bool ExtensionAssociatedNow(const std::string& Extension);
// The extensions of "FileAssoc" in the order they were associated, with dots.
std::vector<std::string> AssociatedExtensions();

// The "ui" switch: removes what "Install.log" in the program's folder lists,
// inside the program's own folders only, then the program's data, associations
// and settings; the documents data folder stays.
void UninstallProgram();

// Runs update-mime-database on the folder; a missing program is no error.
void RunUpdateMimeDatabase(const std::string& MimeFolder);
// Whether another copy of the program runs (another copy's hand-over socket answers).
bool OtherProgramCopiesRunning();

// Outside programs; tests record or skip them.
struct TAssociateHooks {
    std::function<void(const std::string& MimeFolder)> UpdateMimeDatabase = RunUpdateMimeDatabase;
    std::function<bool()> OtherCopiesRunning = OtherProgramCopiesRunning;
};
TAssociateHooks& AssociateHooks();

} // namespace qv
