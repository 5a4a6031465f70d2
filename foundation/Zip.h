#pragma once
// ZIP packages: TZipFile writes a new archive from files on disk (one part may come
// from memory), TUnpackedZip reads a whole archive into memory, lists its members
// and writes chosen members out as files. One disk, no encryption, no ZIP64;
// members are stored (method 0) or deflated (method 8, raw deflate through zlib).
//
// Archives come from strangers, so the reader trusts nothing it reads: every
// position and length is checked against the archive, member names that would
// leave the unpacking folder are refused, inflation stops at the declared size and
// at a total limit, and every member's CRC is verified.
#include "foundation/Memory.h"
#include "platform/Exception.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qv {

// The CRC-32 of ZIP and zlib continued over Count more bytes (start with 0).
uint32_t Crc32Update(uint32_t Crc, const void* Data, size_t Count);

// Compression level of the zlib layer (ZIP members, PNG image data): 9 unless a
// caller changes it for the moment.
extern int ZlibCompressionLevel;

// Switches a caller of ZipFolder/AddFile sets around one call and resets afterwards.
extern std::string ZipMimeType;      // not empty: stored first as the entry "mimetype"
// Package path -> the file that really holds its data (a placeholder file in the
// package folder stands for a picture that already lies elsewhere on disk).
extern const std::map<std::string, std::string>* ZipSourceMap;
extern bool ZipStorePictures;        // .png, .jpeg and .jpg are stored, not deflated
extern bool ZipShowProgress;         // progress "Zipping file "%s" ..." per entry
// A part whose bytes are still in memory: AddFile takes them instead of reading
// the (empty placeholder) file at ZipMemoryPath, then clears both.
extern std::string ZipMemoryPath;
extern std::unique_ptr<TMemory> ZipMemoryData;

class TZipFile {
public:
    std::string ArchivePath;
    std::vector<std::string> Names;   // entry names written so far, as given
    bool StoreNext = false;           // the next AddFile stores its entry
    bool Failed = false;
    TMemory CentralDirectory;
    int32_t EntryCount = 0;

    TZipFile();
    ~TZipFile();
    TZipFile(const TZipFile&) = delete;   // owns the open archive and a zlib stream
    TZipFile& operator=(const TZipFile&) = delete;

    // Starts a new archive. It is written beside the path and put in its place only
    // when Close succeeds, so an existing file survives a failed write.
    bool Open(const std::string& Path);
    // Adds a file under Name ("/" between folders); a name already used gets
    // " (2)", " (3)" ... before its extension. False (and Failed set) on failure.
    bool AddFile(const std::string& Source, const std::string& Name);
    // Writes the central directory; false when anything failed, and the archive is
    // then not created.
    bool Close();

    // Entry names longer than this cannot be held by a ZIP record.
    static constexpr size_t MaxNameLength = 0xFFFF;

private:
    struct TState;
    std::unique_ptr<TState> F;

    bool AddEntry(const std::string& Name, const std::string& DisplayName, uint32_t Attributes, uint32_t DosTime,
                  const std::string* SourcePath, const TMemory* Block);
    void BeginEntry(const std::string& Name, uint32_t Attributes, uint32_t DosTime);
    bool WriteEntryData(const uint8_t* Data, size_t Count);
    bool EndEntry();
    void FlushDeflated(bool Finish);
    void WriteBytes(const void* Data, size_t Count);
    void WriteInt(uint32_t Value);
    void WriteWord(uint16_t Value);
    std::string UniqueName(const std::string& Name) const;
    friend bool ZipFolder(const std::string& Folder, const std::string& Archive);
};

// Zips every file under Folder (sorted, names relative to it); true when every
// file was added. The archive is not created when anything failed.
bool ZipFolder(const std::string& Folder, const std::string& Archive);

// What a member may unpack to depends on what it is: the text parts of a
// document (XML, relationships) need far less room than a picture may, and
// nothing real packs more than 100 to 1 once it is past its first megabyte
// (document XML seldom packs past 20 to 1). A member beyond either limit is a
// zip bomb: it is refused from its declared sizes, before a byte is inflated,
// and inflation never goes past the declared size.
enum class TZipMemberKind { Text, Picture, Other };
TZipMemberKind ZipMemberKindOf(const std::string& Name);
struct TZipLimits {
    int64_t Text = int64_t(128) << 20;
    int64_t Picture = int64_t(256) << 20;
    int64_t Other = int64_t(64) << 20;
    int64_t RatioGrace = int64_t(1) << 20;   // below this any ratio is fine
    int64_t MaxRatio = 100;
};
// The room a member of this kind and packed size may unpack to.
int64_t ZipMemberRoom(const TZipLimits& Limits, TZipMemberKind Kind, int64_t CompressedSize);

// A member beyond the limits (or past the archive's total): readers refuse the
// file as damaged.
class EZipMemberTooLarge : public Exception {
public:
    explicit EZipMemberTooLarge(const std::string& Member)
        : Exception("The archive member \"" + Member + "\" is too large to unpack.") {}
};

struct TZipEntry {
    uint32_t DataOffset = 0;          // first byte of the member's data in the archive
    uint32_t CompressedSize = 0;
    uint32_t UncompressedSize = 0;
    uint32_t Crc = 0;
    bool Deflated = false;
    bool Extracted = false;
};

class TUnpackedZip {
public:
    // Reads the archive and lists its members as Prefix + member name. A missing,
    // unreadable or damaged archive gives a shorter or empty list, never an error.
    TUnpackedZip(const std::string& ArchivePath, const std::string& Prefix);
    TUnpackedZip(const void* Data, size_t Size, const std::string& Prefix);

    int Count() const { return int(FItems.size()); }
    const std::string& Names(int Index) const { return FItems[size_t(Index)].Path; }
    const TZipEntry& Entries(int Index) const { return FItems[size_t(Index)].Entry; }
    // Index of a member path (compared ignoring ASCII case); -1 when missing.
    int IndexOf(const std::string& MemberPath) const;

    // Writes a member to Target, or to its own member path when Target is empty
    // (then only once). False when there is no such member; a damaged member, a
    // CRC mismatch or a member beyond the size limits raises Exception and leaves
    // no file behind.
    bool ExtractFile(const std::string& MemberPath, const std::string& Target = {});
    // The member's bytes, with the same checks as ExtractFile.
    std::string ReadMember(int Index);

    // Unpacked bytes one archive may produce in all, and each member by its kind.
    int64_t MaxTotalSize = int64_t(1) << 30;
    TZipLimits Limits;

private:
    struct TItem {
        std::string Path;
        TZipEntry Entry;
    };
    TMemory FArchive;
    std::vector<TItem> FItems;
    int64_t FUnpackedTotal = 0;

    void List(const std::string& Prefix);
    void Unpack(TItem& Item, const std::function<void(const uint8_t*, size_t)>& Sink);
};

} // namespace qv
