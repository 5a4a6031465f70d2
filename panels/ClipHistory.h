#pragma once
// The clipboard history: while the option is on, every new clipboard content is
// kept in a temporary file of the program's own (0600, in a 0700 folder of this
// run) and offered in the Paste button's drop-down until the program ends. Content
// that its source marks as secret, and copies from encrypted documents, are never
// kept.
#include <cstdint>
#include <string>

namespace qv {

class TClipboardManager;
class TClipboardSource;

// One kept clipboard content.
class TClipHistoryItem {
public:
    // Takes the data of the format (or the fallback the clipboard offers) from the
    // manager's open clipboard. Without data Format stays 0x80000000.
    TClipHistoryItem(TClipboardManager& Manager, int32_t AFormat);
    ~TClipHistoryItem();
    TClipHistoryItem(const TClipHistoryItem&) = delete;
    TClipHistoryItem& operator=(const TClipHistoryItem&) = delete;

    std::string FileName;
    int32_t Format = int32_t(0x80000000);
    std::u16string Caption;
    std::string HTMLText;
    std::string SourceURL;

    // The stored bytes: text cut at its first zero character.
    std::string LoadData() const;
};

// The caption of a clipboard text (UTF-16): the first line of its first 75
// characters, trimmed, in double quotes, with "..." when the text is longer;
// empty when nothing visible is left.
std::u16string ClipHistoryCaption(const std::u16string& Text);

// The folder of this run's history files (made 0700 on first use).
std::string ClipHistoryFolder();
// Exit: empties the history and removes this run's folder.
void RemoveClipHistoryFolder();
// Start-up: removes the history folders that runs which ended left behind.
void RemoveStaleClipHistoryFolders();
// Whether the content is kept out of the history and the Varodu Vizo: marked
// secret by its source, or copied by this program from an encrypted document.
bool IsPrivateClipboardContent(const TClipboardSource& Source, const TClipboardManager& Manager);

// The idle step: 50 ms after the clipboard changed, new content goes into the
// history while the option is on.
void CollectClipboardChange();

// Start-up: the history's collection at idle time, the Paste drop-down, Clear
// Clipboard History, the trimming when options change, and the files at exit.
void InstallClipboardHistory();

} // namespace qv
