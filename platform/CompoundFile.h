#pragma once
// Compound files (structured storage): the container of DOC files and of other
// programs' binary documents. A file of fixed-size sectors (512 bytes in version 3,
// 4096 in version 4) chained through a sector allocation table (FAT); small streams
// live in 64-byte mini sectors inside one "mini stream" chained through the mini
// FAT; a directory of 128-byte entries names the storages and streams as a tree.
//
// The reader trusts nothing in the file: every sector index is checked against the
// file, chains are walked with cycle detection, a stream never reads past its
// chain or its size, and nothing is sized from a file value before that check.
// A file too damaged to read raises Exception from the constructor; a damaged
// stream raises Exception when it is read.
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

enum class TCompoundEntryType : uint8_t { Empty = 0, Storage = 1, Stream = 2, Root = 5 };

struct TCompoundEntry {
    std::u16string Name;
    TCompoundEntryType Type = TCompoundEntryType::Empty;
    uint32_t Left = 0xFFFFFFFF;
    uint32_t Right = 0xFFFFFFFF;
    uint32_t Child = 0xFFFFFFFF;
    uint32_t StartSector = 0;
    uint64_t Size = 0;
};

class TCompoundFile {
public:
    // Reads the structure of a compound file held in Bytes (kept by the object).
    explicit TCompoundFile(std::string Bytes);
    // Reads a compound file from disk; Exception when it cannot be read.
    static TCompoundFile FromFile(const std::string& Path);
    // True when the bytes start with the compound-file signature.
    static bool HasSignature(const uint8_t* Data, size_t Size);

    static constexpr uint32_t NoEntry = 0xFFFFFFFF;
    static constexpr uint32_t RootEntry = 0;

    int MajorVersion() const { return FMajorVersion; }
    const std::vector<TCompoundEntry>& Entries() const { return FEntries; }
    // The entries directly inside a storage (the root by default), in tree order.
    std::vector<uint32_t> Children(uint32_t Storage = RootEntry) const;
    // The entry named Name (compared without case, as the format does) directly
    // inside Storage; NoEntry when there is none.
    uint32_t Find(std::u16string_view Name, uint32_t Storage = RootEntry) const;
    uint32_t Find(std::string_view AsciiName, uint32_t Storage = RootEntry) const;
    bool HasStream(std::string_view AsciiName, uint32_t Storage = RootEntry) const;
    // The whole content of a stream entry. Exception when the entry is not a stream
    // or its chain is damaged; a chain shorter than the stated size gives what the
    // chain holds.
    std::string ReadStream(uint32_t Entry) const;
    // The stream named Name inside the root; Exception when there is none.
    std::string ReadStream(std::string_view AsciiName) const;

private:
    std::string FBytes;
    int FMajorVersion = 3;
    uint32_t FSectorShift = 9;
    uint32_t FSectorCount = 0;  // sectors that start inside the file
    std::vector<uint32_t> FFat;
    std::vector<uint32_t> FMiniFat;
    std::vector<TCompoundEntry> FEntries;
    std::string FMiniStream;

    uint32_t SectorSize() const { return 1u << FSectorShift; }
    // The sectors of a chain starting at Start, at most MaxSectors of them.
    std::vector<uint32_t> Chain(uint32_t Start, const std::vector<uint32_t>& Table, uint32_t Limit, size_t MaxLength) const;
    std::string ReadChain(uint32_t Start, uint64_t Size) const;
    std::string ReadMiniChain(uint32_t Start, uint64_t Size) const;
    void ReadFat(const uint8_t* Header);
    void ReadDirectory(uint32_t FirstSector);
    void CollectChildren(uint32_t Node, std::vector<uint32_t>& Out, std::vector<bool>& Seen) const;
};

// Makes compound files (version 3): streams in the root storage or in storages
// below it. Streams below 4096 bytes go to the mini stream, as readers expect.
class TCompoundFileWriter {
public:
    // Adds a stream. Path names storages and the stream with "/" between them
    // ("ObjectPool/_123/Ole"); the storages are made as needed.
    void AddStream(const std::string& Path, std::string Data);
    // Adds an empty storage.
    void AddStorage(const std::string& Path);
    // The whole file.
    std::string Save() const;

private:
    struct TNode {
        std::u16string Name;
        TCompoundEntryType Type;
        std::string Data;
        std::vector<size_t> Children;
    };
    std::vector<TNode> FNodes{TNode{u"Root Entry", TCompoundEntryType::Root, {}, {}}};
    size_t NodeFor(const std::string& Path, TCompoundEntryType Type);
};

// Property sets (the summary information streams of compound files): a stream
// header naming its sets by format id, and in each set typed values by property
// id. The reader takes the first set of a stream; every offset, count and size is
// checked against the stream.
constexpr uint16_t PropertyTypeI2 = 2, PropertyTypeI4 = 3, PropertyTypeString = 30;
constexpr uint32_t PropertyCodePage = 1;
using TPropertySetId = std::array<uint8_t, 16>;
// The ids of the summary information and document summary information sets.
extern const TPropertySetId SummaryInformationId;
extern const TPropertySetId DocumentSummaryInformationId;

struct TPropertyValue {
    uint16_t Type = 0;
    int32_t Number = 0;   // PropertyTypeI2 and PropertyTypeI4
    std::string Bytes;    // PropertyTypeString: the bytes in the set's code page, without the ending zero
};
struct TPropertySet {
    int32_t CodePage = -1;   // property 1; -1 when the set has none
    std::map<uint32_t, TPropertyValue> Values;   // the other properties of the types above
};

// The first set of a property-set stream; false when the stream is not one.
bool ReadPropertySet(const std::string& Stream, TPropertySet& Out);
// A property-set stream holding one set: its code page (when not -1), then the values.
std::string WritePropertySet(const TPropertySetId& Id, const TPropertySet& Set);

} // namespace qv
