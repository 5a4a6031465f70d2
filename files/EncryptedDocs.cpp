/*
 * Opens an encrypted document by finding a password that fits and then deciphering the file into
 * RTF. AskOpenPassword tries the password the document holds, or else a remembered one, and then
 * the dialog, until one is proved or the user gives up; the proved one goes into
 * Doc.FileState.Password in held form. ReadEncryptedDocument calls it first, reads the file, and
 * takes the password back out of that field to decipher the bytes. Plain text of a password is
 * made for one step and overwritten after it.
 */
#include "files/EncryptedDocs.h"

#include "document/Doc.h"
#include "foundation/Encrypt.h"
#include "foundation/Memory.h"
#include "foundation/MsgBox.h"

#include <algorithm>

namespace qv {

TEncryptedDocServices& EncryptedDocServices() {
    static TEncryptedDocServices Services;
    return Services;
}

namespace {

// Overwrites the characters before clear(), because clear() just sets the length and would leave
// the password's bytes in the buffer.
void WipeText(std::string& Text) {
    std::fill(Text.begin(), Text.end(), '\0');
    Text.clear();
}

TPasswordCheck ProvePassword(const std::string& Path, const std::string& HeldPassword) {
    std::string Password = EncryptionManager().DecryptText(HeldPassword);
    const TPasswordCheck Check = CheckDocumentFile(Path, Password, !ProgressSuppressed());
    WipeText(Password);
    return Check;
}

} // namespace

bool AskOpenPassword(TDoc& Doc, const std::string& Path, const std::string& ShownName) {
    TEncryptedDocServices& S = EncryptedDocServices();
    std::string Held = Doc.FileState.Password;
    bool Automatic = false;
    // The remembered sources are asked when the document holds no password. A hook that is not
    // set, returns false or gives an empty text passes the turn to the next.
    if (Held.empty()) {
        if (S.RememberedPassword && S.RememberedPassword(Path, Held) && !Held.empty()) Automatic = true;
        else if (S.AllDocumentsPassword && S.AllDocumentsPassword(Held) && !Held.empty()) Automatic = true;
        else Held.clear();
    }
    for (;;) {
        if (Held.empty()) {
            std::string Typed;
            if (!S.AskPasswordForOpening || !S.AskPasswordForOpening(Typed)) return false;
            Held = EncryptionManager().EncryptText(Typed);
            WipeText(Typed);
            Automatic = false;
        }
        const TPasswordCheck Check = ProvePassword(Path, Held);
        if (Check == TPasswordCheck::Proved) {
            Doc.FileState.Password = Held;
            return true;
        }
        // An empty Held sends the next turn to the dialog, so a failed password is not tried
        // again.
        Held.clear();
        if (Check == TPasswordCheck::Damaged) {
            // The password opened the text; another one cannot mend the file.
            ShowErrorBoxFmt("Document \"%s\" is damaged: the password is right, but the contents of the file do not "
                            "match their check value.",
                            ShownName);
            return false;
        }
        if (Automatic) continue;   // a remembered password that fails: the dialog, without a question
        // The format cannot tell a wrong password from damage at the start of the file.
        const int Answer = ShowMessageBox("The password is wrong, or the file is damaged. Would you like to try "
                                          "opening this encrypted document with another password?",
                                          mkConfirmation, mbsYesNo);
        if (Answer != mrYes) return false;
    }
}

bool ReadEncryptedDocument(TDoc& Doc, const std::string& Path, const std::string& ShownName, std::string& Rtf) {
    if (!AskOpenPassword(Doc, Path, ShownName)) return false;
    TMemory File;
    try {
        File.LoadFromFile(Path);
    } catch (const std::exception&) {
        ShowErrorBoxFmt("Error reading file \"%s\".", ShownName);
        return false;
    }
    std::string Password = EncryptionManager().DecryptText(Doc.FileState.Password);
    // The file may have changed since the check: prove it again on the bytes read.
    const bool Proved = CheckDocumentPassword(File.Data, size_t(File.Size), Password);
    if (Proved) Rtf = DecryptDocument(File.Data, size_t(File.Size), Password);
    WipeText(Password);
    return Proved;
}

} // namespace qv
