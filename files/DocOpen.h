#pragma once
// Opening a document: the open routine fills a fresh TDoc from a file or a memory
// buffer. It opens and locks the file, reads it through one shared 64 KB block
// buffer, checks or detects the format, runs the reader of that format inside its
// workspace (TDocReader), normalises the end of the document and runs the
// post-load fix-ups. The readers write straight into the document model through
// the workspace's fields; this header is the contract between the open routine and
// every reader.
#include "document/Formats.h"
#include "document/Forward.h"
#include "files/DocFormats.h"
#include "platform/Types.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <new>
#include <set>
#include <string>
#include <vector>

namespace qv {

class TKeptFile;

// The shared read buffer: 64 KB plus the slack for bytes carried over.
constexpr int32_t ReadBlockSize = 65536;
constexpr int32_t ReadBufferSlack = 35;
constexpr int32_t ReadBufferSize = ReadBlockSize + ReadBufferSlack;

// Per-document marks the caller sets before opening (previews, templates, pastes,
// batch work) and the open routine reads.
struct TOpenFlags {
    bool NoPrompts = false;            // a format mismatch fails silently
    bool NoCopyQuestion = false;       // a locked file is copied without asking
    bool Preview = false;              // no default zoom, no caret placement
    bool RestoringSafeCopy = false;
    bool AcceptTrailingCellEnd = false;
    bool SuppressOpenError = false;
    bool ReadOnly = false;             // the open dialog's read-only choice
    bool CopyLockedWithoutAsking = false;
    bool ForPaste = false;
    bool Template = false;
    bool KeepStatusText = false;
    bool SkipReading = false;          // the file preview wants the document left unread
    bool HoldsUtf16Text = false;       // the caller hands over UTF-16 (little-endian) text
    // Paste restrictions of the target place (the reader then keeps out what the
    // place cannot hold).
    bool NotMainStory = false;
    bool InNote = false;
    bool InTable = false;
    bool NoTables = false;
    // Bookmark names of the document the loaded one is inserted into; the loaded
    // document's clashing bookmarks are renamed.
    const std::vector<std::string>* TargetBookmarks = nullptr;
};

// What one open leaves behind besides the document: read by the caller and tests.
struct TOpenResult {
    bool ReadOnly = false;
    bool OpenedFromCopy = false;
    std::string OpenedPath;
    std::string ErrorMessage;          // the last message the open showed or would have shown
};

class TDocReader {
public:
    TDocReader(TDoc& Doc, TDocOpeningOptions& Options);
    ~TDocReader();
    TDocReader(const TDocReader&) = delete;
    TDocReader& operator=(const TDocReader&) = delete;

    TDoc& Doc;
    TDocOpeningOptions& Options;
    TOpenFlags Flags;

    // ---- Input --------------------------------------------------------------
    uint8_t* BufStart = nullptr;
    uint8_t* BufPos = nullptr;
    uint8_t* BufEnd = nullptr;
    int64_t BufFileOffset = 0;
    int64_t FileSize = 0;
    bool AtEof = false;
    bool RawRead = false;
    TKeptFile* File = nullptr;         // the file being read; none for memory
    bool ReadFailed = false;
    std::string FailReason;            // why the reader gave up, when it said

    // Refills the buffer: moves the unread bytes (at most the slack) to its start
    // and reads the next block after them. False (after the message) on a read error.
    bool ReadNextBlock();
    // Refills when the file has more and fewer than Count bytes remain unread.
    void EnsureAhead(int32_t Count) {
        if (!AtEof && BufEnd - BufPos < Count) ReadNextBlock();
    }

    // ---- The document being filled -----------------------------------------
    TPar* CurPar = nullptr;
    // Paragraphs of footnotes (1), endnotes (2), headers and footers (3).
    std::array<std::vector<std::unique_ptr<TPar>>, 4> StoryPars;
    int32_t OrigFormat = UnsetInt32;
    std::vector<std::unique_ptr<TAutoList>> ListDefs;
    std::unique_ptr<TStyleList> ReaderStyles;
    std::vector<TField*> OpenFields;
    std::vector<TField*> ShapeFieldsToRemove;
    int32_t CaretPar = 0;
    int32_t CaretChar = 0;
    // The template of new documents of the format, for the formats that take one
    // (Write and text); the text reader starts its paragraphs in its format.
    const TDoc* Template = nullptr;
    TCharFormat DefaultCharFormat{};
    TParFormat DefaultParFormat{};
    bool ListsFromTable = false;
    bool StylesAsDifferences = true;
    bool CopyMade = false;
    std::string CopyPath;
    std::string OpenedPath;
    bool SkipIndexAndToc = false;      // the document is marked to skip XE and TOC fields
    bool CreationTimeSet = false;      // the reader set the document's creation time
    bool WantsTableRepair = false;
    // List numbers ("ls") and id aliases of the lists read, kept beside the model's
    // lists while the readers need them.
    std::map<const TAutoList*, std::vector<int32_t>> ListOverrideNumbers;
    std::map<const TAutoList*, std::vector<int32_t>> ListIdAliases;
    // Paragraphs whose file says in so many words that they are in no list, against
    // a list of their style (a Word paragraph with list override 0): the post-load
    // step that gives paragraphs their style's list leaves them out.
    std::set<const TPar*> ParsOutOfStyleList;
    // Picture bullet indexes the list table named before the pictures were read.
    std::map<std::pair<const TAutoList*, int32_t>, int32_t> DeferredPictureBullets;


private:
    friend bool OpenDocument(TDoc&, TDocOpeningOptions&, const TOpenFlags&, TOpenResult*);
    std::unique_ptr<uint8_t[]> FOwnBuffer;
};

// The open routine. True when the document was read; Options.Format and
// Options.ParsRead are set on return. The document must be fresh (one empty
// paragraph, one section).
bool OpenDocument(TDoc& Doc, TDocOpeningOptions& Options, const TOpenFlags& Flags = {}, TOpenResult* Result = nullptr);
// Opens RTF text held in memory into Doc (fresh, as for OpenDocument).
bool OpenRtfText(TDoc& Doc, const std::string& Rtf, const TOpenFlags& Flags = {});
// Gives a document read from a format without styles of its own the styles, the
// first section's settings and the zoom of its format's template (the open step
// for formats from Write on, when the file is not itself a template).
void ApplyTemplateFormats(TDoc& Doc, const TDoc& Template);

// Format checks on the first block of a file (Data/Size: the block, FileSize:
// the whole file). Ids 1, 2 and 3 need the file itself (Path).
bool MatchesFormat(int32_t Id, const uint8_t* Data, int32_t Size, int64_t FileSize, const std::string& Path);
int32_t DetectFormat(const uint8_t* Data, int32_t Size, int64_t FileSize, const std::string& Path);

// The readers by format id. Each returns true on success; the ones this program
// cannot read yet return false.
bool ReadRtf(TDocReader& Reader);
bool ReadPlainText(TDocReader& Reader);
bool ReadWrite(TDocReader& Reader);
bool ReadClipboardHtml(TDocReader& Reader);
bool ReadWordDoc(TDocReader& Reader);
bool ReadWordDocx(TDocReader& Reader);
// The archive the format detection opened for Path, handed over once (none when
// the detection opened another file or none); the kept archive is let go either way.
class TUnpackedZip;
std::unique_ptr<TUnpackedZip> TakeDetectedZip(const std::string& Path);
bool ReadOpenDocument(TDocReader& Reader);

} // namespace qv
