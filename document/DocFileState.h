#pragma once
// What a document keeps about its file between opening, saving, backups and safe
// copies: the kept descriptor, the marks the save commands and the writers read,
// the password of an encrypted document (only in held, enciphered form) and the
// safe-copy file. Plain data; the files layer gives it its meaning.
#include "platform/Types.h"

#include <cstdint>
#include <string>

namespace qv {

struct TDocFileState {
    int FileHandle = -1;            // the document's file, kept open with a lock; -1 none
    std::string WritePath;          // the file the running write goes to
    uint8_t ReadOnly = 0;           // opened read-only
    uint8_t OpenedFromCopy = 0;     // read from a working copy of a locked file
    uint8_t RestoredFromSafeCopy = 0;
    uint8_t IsVizoBank = 0;         // the clipboard-history container document
    uint8_t ProgramInternal = 0;    // a document of the program itself (list gallery ...)
    uint8_t FormatLossWarned = 0;
    uint8_t Converting = 0;         // Save As was chosen to leave an unsavable format
    uint8_t PropertiesToAsk = 1;    // the properties question is still due
    uint8_t SavingToPath = 0;
    uint8_t SavingSelection = 0;
    uint8_t SavingItself = 0;       // the Varodu Vizo document saves itself
    uint8_t MakingBackup = 0;
    uint8_t ForcedBackup = 0;       // the Backup command: back up even with the option off
    uint8_t MakingSafeCopy = 0;
    uint8_t WriteAllLists = 0;      // every list goes to the list table, used or not
    uint8_t OmitFinalParMark = 0;   // saving to a path leaves out the last paragraph mark
    uint8_t FootnoteSeparator = 1;  // the note separators are the standard ones
    uint8_t EndnoteSeparator = 1;
    uint8_t TableSelectionCopy = 0; // a table selection is being copied
    int32_t TableSelectionKind = 0;
    int32_t SaveCount = 0;          // revision number
    int64_t FileSize = 0;           // size of the file when it was last read or written
    std::string Password;           // held (enciphered) form; empty: none
    int32_t DefaultLanguage = 1033;
    int32_t DefaultLanguageCoding = 0;
    int32_t ZoomKind = 0;           // 0 percentage, 1 page width, 2 text width, 3 whole page, 4 two pages
    // Writing target (kind, value, relative-to); an end value of 0x7FFFFFFF means none.
    int32_t WritingTargetKind = 0, WritingTargetValue = 0, WritingTargetRelativeTo = 0;
    int32_t WritingTargetEnd = 0x7FFFFFFF;
    double PrintTime = 0;        // days since 30 December 1899; 0 never printed
    // Safe copies and backups.
    uint8_t HasSafeCopy = 0;
    std::string SafeCopyPath;
    int SafeCopyHandle = -1;
    double LastBackupTime = 0;
};

} // namespace qv
