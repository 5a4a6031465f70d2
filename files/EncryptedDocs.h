#pragma once
// The password step of opening an encrypted document (".cod"): where a password
// comes from, the check that proves it (and the file) before any byte reaches the
// RTF reader, and the deciphered RTF handed to the reader. Writing is the RTF
// writer's (the header first, the check value last) and the output flush's.
#include "document/Forward.h"

#include <functional>
#include <string>

namespace qv {

// The shell's part: the password dialog and the remembered passwords. Passwords
// travel in held (enciphered) form, except the one the dialog returns as typed
// (code page 1252).
struct TEncryptedDocServices {
    std::function<bool(std::string& Password)> AskPasswordForOpening;
    // The dispatcher's remembered password when its remembered name is this file.
    std::function<bool(const std::string& FileName, std::string& HeldPassword)> RememberedPassword;
    // The all-documents password, when its option is on and one is stored.
    std::function<bool(std::string& HeldPassword)> AllDocumentsPassword;
};
TEncryptedDocServices& EncryptedDocServices();

// Finds and proves the password of the encrypted document file Path (ShownName in
// messages); the document keeps it in held form. False when none was proved (the
// user cancelled or gave up): the load is to be cancelled without a further message.
bool AskOpenPassword(TDoc& Doc, const std::string& Path, const std::string& ShownName);
// AskOpenPassword, then the file's RTF, deciphered. False as above, or when the
// file cannot be read (after "Error reading file "%s".").
bool ReadEncryptedDocument(TDoc& Doc, const std::string& Path, const std::string& ShownName, std::string& Rtf);

} // namespace qv
