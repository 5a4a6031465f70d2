#pragma once
// The clipboard manager: the one object through which the program reads and
// writes the clipboard and the data of a drop on a document window. It registers
// the program's clipboard formats, tells the paste code what kind of content is
// offered and which format to read, renders a document selection into every
// format the program writes (all at once for Copy and Cut, one at a time for a
// drag source), builds the "HTML Format" header, notices clipboard changes and,
// at exit, offers to wipe data copied from an encrypted document.
//
// The clipboard is read as a snapshot (platform/Clipboard.h) taken by Open and
// dropped by Close; everything read from it is outside data.
#include "platform/Clipboard.h"
#include "platform/Types.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qv {

class TDoc;
class TClipHistoryItem;
class TVizoBank;

// Content kinds of the clipboard or a drop.
enum TClipContentKind : uint8_t { ckNothing = 0, ckPlainText = 1, ckRichText = 2, ckHtml = 3, ckPicture = 4, ckFiles = 5 };

// Metafile formats of the clipboard (not offered on this desktop, but listed by
// drops from other programs through their numbers).
constexpr int32_t CF_METAFILEPICT = 3, CF_PALETTE = 9;

// Bit of a file descriptor's flags that marks a link (a dragged web address).
constexpr uint32_t FD_LINKUI = 0x8000;

// The "HTML Format" header: four 10-digit numbers make it 105 bytes.
constexpr size_t ClipboardHtmlHeaderSize = 105;
// The "HTML Format" block of an HTML page written in the clipboard form (with the
// "<!--StartFragment-->\r\n" and "<!--EndFragment-->\r\n" marks); empty for an
// empty page.
std::string MakeHtmlFormatBlock(const std::string& Page);
// The URL after "SourceURL:" in an HTML Format text (the URL characters only,
// trimmed); empty when there is none.
std::string HtmlSourceUrl(const std::string& HtmlText);

// The table selection kind of the document's selection: 255 unless it is whole
// table cells; else 0 cells, 2 whole rows, 3 the whole table. (Whole columns are
// recorded as cells: telling a column apart needs the cell geometry of layout.)
uint8_t TableSelectionKindOf(TDoc& Doc);

class TClipboardManager {
public:
    TClipboardManager();
    ~TClipboardManager();
    TClipboardManager(const TClipboardManager&) = delete;
    TClipboardManager& operator=(const TClipboardManager&) = delete;

    // The registered formats.
    int32_t RtfFormat = 0, FileGroupDescriptorFormat = 0, FileContentsFormat = 0, HtmlFormat = 0,
            ColumnBlockFormat = 0, TableSelectionTypeFormat = 0, NonWholeWordsFormat = 0, ClipLibraryFormat = 0;

    int32_t LastCopySourceFormat = 0;   // document format id of the last full copy's source
    int32_t LastSeenFormat = 0;         // what ContentChanged compared last
    std::string LastSeenData;
    uint32_t LastSequenceNumber = 0;    // noticed by the main window's idle handler
    std::vector<int32_t> AvailableFormats;   // filled by Open
    // The data of a drop in progress: the drop target sets it before Open and
    // clears it after Close; nullptr reads the clipboard itself.
    const TClipboardSource* DataObject = nullptr;
    int32_t ClipCounter = 0;            // the last "Clip %d" number used
    std::string SourceURL;              // of the last HTML text read
    std::string HTMLText;               // the whole "HTML Format" text last read
    std::string HTMLClipFolder;         // temporary folder + "QvlHTMLClip" + this run's number + "/"
    // Set by the Clip Library's "Copy to clipboard" for plain-text and picture
    // clips: the copy carries neither HTML nor RTF.
    bool PlainCopy = false;
    // The program-wide switch "Varodu Vizo collects clipboard data".
    bool VizoCollectsClipboard = false;
    // A further source the paste commands may paste from besides the clipboard
    // (a clipboard history item being pasted); none until the history installs it.
    std::function<bool()> FurtherPasteSource;
    // Where a copy goes: the system clipboard unless a test or a drag source
    // routes it elsewhere; false when the data was not taken.
    std::function<bool(const TClipboardSource&)> ClipboardSink;

    // Opens the clipboard (or lists the drop's formats); Timeout in milliseconds,
    // 0 tries once. True when open; true at once when already open.
    bool Open(uint32_t Timeout);
    void Close();
    bool IsOpen() const { return FOpen; }

    bool HasFormat(int32_t Format) const;
    // The bytes of one format; nullptr when it is absent.
    const std::string* GetFormatData(int32_t Format) const;
    // The asked format's data, else that of the first format of the fallback order
    // that is there; Format becomes the format used.
    const std::string* GetDataWithFallback(int32_t& Format) const;
    uint8_t GetContentKind() const;
    bool CanPaste() const { return GetContentKind() != ckNothing; }
    bool HasPlainTextOnly() const { return GetContentKind() == ckPlainText; }
    int32_t GetPreferredFormat() const;
    // The text format to read when text alone is wanted; -1 when there is none.
    int32_t GetTextFormat() const;
    // The language offered with CF_LOCALE (a bare primary language gets its default
    // sublanguage); 0 when absent.
    uint16_t GetLocale() const;
    // Whether the content differs from what was seen last; remembers the new content.
    bool ContentChanged();
    void ReadHTMLSource();

    // Puts the selection of the document on the clipboard in all the program's
    // formats; false when the clipboard did not take it. The caller has opened the
    // clipboard.
    bool CopySelection(TDoc& Doc);
    // The one format rendered for a drag source; empty when the selection gives no
    // data in it.
    std::string RenderSelectionFormat(TDoc& Doc, int32_t Format);
    // The formats a full copy of the document's selection puts, in order (exposed
    // for the drag source, which offers them).
    std::vector<int32_t> SelectionFormats(TDoc& Doc);
    // Empties the clipboard and puts an ANSI text on it as CF_TEXT; nullptr does nothing.
    void SetText(const AnsiString* Text);
    // The exit step; false cancels the closing of the program.
    bool CanClose();

    // The Varodu Vizo (panels/VizoBank.cpp): made on first use, from its file
    // when there is one; loaded once made.
    std::unique_ptr<TVizoBank> VizoBank;
    TVizoBank& GetVizoBank();
    bool VizoBankLoaded() const;
    void FreeVizoBank();

    // The clipboard history (panels/ClipHistory.cpp): newest first, at most
    // "DocsToKeep" items while the Clipboard History option is on.
    std::vector<std::unique_ptr<TClipHistoryItem>> History;
    TClipHistoryItem* PastedItem = nullptr;   // the item a paste is reading
    // Set by the clipboard watch; the idle collection takes the change 50 ms later.
    bool ClipboardChangePending = false;
    uint32_t ClipboardChangeTime = 0;
    void NoteClipboardChange();
    // Keeps the open clipboard's content as the newest item (not while the Varodu
    // Vizo collects, nor for content kept private).
    void AddHistoryItem();
    // Pastes an item into the active document through the Paste command; the item
    // becomes the newest. False when there is no such item.
    bool PasteHistoryItem(size_t Index);
    void ClearHistory();
    // The options changed: cut to "DocsToKeep", or emptied when the option is off.
    void TrimHistory();

private:
    std::unique_ptr<TClipboardSource> FSnapshot;
    const TClipboardSource* FSource = nullptr;   // what Open listed
    bool FOpen = false;
    bool IsDataObjectFormatKept(int32_t Format) const;
};

// The single instance (created on first use).
TClipboardManager& ClipboardManager();

// Fills the linked-picture services of the loader: the base address of pasted
// web content is the "SourceURL:" of the HTML being pasted, and web pictures are
// fetched by the program's downloads (HTTPS only).
void InstallLinkedPictureServices();

} // namespace qv
