/*
 * Writes and reads zip archives held to 32-bit sizes and offsets, with zlib supplying raw deflate
 * data and checksums. On the writing side each entry goes out behind a header with blank sizes,
 * which are filled in by seeking back, while its directory record gathers in memory until Close
 * appends the directory and commits. One failed entry marks the whole archive as failed, and Close
 * then writes no directory. The reader keeps the entire archive in memory, builds a sorted,
 * case-insensitive index from the directory, and unpacks members through a sink that checks size
 * limits and checksum. The globals steer only the writing side.
 */
#include "foundation/Zip.h"

#include "foundation/Feedback.h"
#include "platform/Exception.h"
#include "platform/SafeFile.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>

namespace qv {

// These settings are read while an archive is being written, so they must be in place before
// ZipFolder or AddFile runs. ZipSourceMap is borrowed, not owned, and must outlive the call that
// uses it. ZipMemoryPath and ZipMemoryData form a pair that serves one entry: AddFile uses both
// up.
int ZlibCompressionLevel = 9;
std::string ZipMimeType;
const std::map<std::string, std::string>* ZipSourceMap = nullptr;
bool ZipStorePictures = false;
bool ZipShowProgress = true;
std::string ZipMemoryPath;
std::unique_ptr<TMemory> ZipMemoryData;

// Start with 0 and pass the result back in to continue over further data. The pieces of at most 1
// GiB are needed because zlib takes a 32-bit length, which a size_t count may exceed.
uint32_t Crc32Update(uint32_t Crc, const void* Data, size_t Count) {
    const auto* P = static_cast<const Bytef*>(Data);
    while (Count > 0) {
        uInt Piece = uInt(std::min<size_t>(Count, 1u << 30));
        Crc = uint32_t(crc32(Crc, P, Piece));
        P += Piece;
        Count -= Piece;
    }
    return Crc;
}

namespace {

constexpr uint32_t ZipLocalSignature = 0x04034B50;
constexpr uint32_t ZipCentralSignature = 0x02014B50;
constexpr uint32_t ZipEndSignature = 0x06054B50;
constexpr size_t ZipBufferSize = 16384;
constexpr uint16_t ZipUtf8NameFlag = 0x0800;

// The casts to unsigned char matter: tolower is undefined for negative values, which bytes from
// 0x80 up would give where char is signed.
bool ZipSameText(const std::string& A, const std::string& B) {
    if (A.size() != B.size()) return false;
    for (size_t I = 0; I < A.size(); ++I)
        if (std::tolower(static_cast<unsigned char>(A[I])) != std::tolower(static_cast<unsigned char>(B[I])))
            return false;
    return true;
}

// Folds case just as ZipSameText does, so two texts of which neither is less are the same text
// there too. The binary search in IndexOf and the removal of duplicates in List depend on that
// agreement.
bool ZipLessText(const std::string& A, const std::string& B) {
    size_t N = std::min(A.size(), B.size());
    for (size_t I = 0; I < N; ++I) {
        int CA = std::tolower(static_cast<unsigned char>(A[I]));
        int CB = std::tolower(static_cast<unsigned char>(B[I]));
        if (CA != CB) return CA < CB;
    }
    return A.size() < B.size();
}

bool ZipIsAscii(const std::string& Text) {
    return std::all_of(Text.begin(), Text.end(), [](char C) { return static_cast<unsigned char>(C) < 0x80; });
}

bool ZipIsUtf8(const std::string& Text) {
    size_t I = 0;
    while (I < Text.size()) {
        unsigned char C = static_cast<unsigned char>(Text[I]);
        // The number of continuation bytes the lead byte calls for, or -1 for a byte that cannot
        // start a character. The byte 0xE9, for example, asks for two more, so a Latin-1 name that
        // ends in it is not taken for UTF-8.
        int More = C < 0x80 ? 0 : (C & 0xE0) == 0xC0 ? 1 : (C & 0xF0) == 0xE0 ? 2 : (C & 0xF8) == 0xF0 ? 3 : -1;
        // This bounds check has to come before the loop below, which reads up to Text[I + More].
        if (More < 0 || (More > 0 && I + size_t(More) >= Text.size())) return false;
        for (int K = 1; K <= More; ++K)
            if ((static_cast<unsigned char>(Text[I + size_t(K)]) & 0xC0) != 0x80) return false;
        I += size_t(More) + 1;
    }
    return true;
}

// Names in archives without the UTF-8 flag are in the DOS code page 437.
constexpr char16_t ZipCp437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

std::string ZipCp437ToUtf8(const std::string& Text) {
    std::string Out;
    for (char Ch : Text) {
        unsigned char C = static_cast<unsigned char>(Ch);
        if (C < 0x80) {
            Out += Ch;
            continue;
        }
        char16_t U = ZipCp437High[C - 0x80];
        // Table values are 16-bit, so two or three bytes are enough: 0x00E9 becomes C3 A9, and
        // 0x2502 becomes E2 94 82.
        if (U < 0x800) {
            Out += char(0xC0 | (U >> 6));
            Out += char(0x80 | (U & 0x3F));
        } else {
            Out += char(0xE0 | (U >> 12));
            Out += char(0x80 | ((U >> 6) & 0x3F));
            Out += char(0x80 | (U & 0x3F));
        }
    }
    return Out;
}

// A member may only land inside the folder it is unpacked to: no absolute paths,
// no drive letters, no ".." steps (either slash counts as a separator), no NULs.
bool ZipIsSafeMemberName(const std::string& Name) {
    // Only '/' is treated as a separator here, so the caller has to turn backslashes into slashes
    // first, as List does. Refusing the empty name also lets List call Name.back() afterwards.
    if (Name.empty() || Name.find('\0') != std::string::npos) return false;
    if (Name[0] == '/') return false;
    if (Name.size() >= 2 && std::isalpha(static_cast<unsigned char>(Name[0])) && Name[1] == ':') return false;
    size_t Start = 0;
    // The bound includes Name.size() so that the last step is tested as well: "a/.." is refused,
    // while "a..b" passes because only a whole step of two dots counts.
    while (Start <= Name.size()) {
        size_t End = Name.find('/', Start);
        if (End == std::string::npos) End = Name.size();
        if (Name.compare(Start, End - Start, "..") == 0 && End - Start == 2) return false;
        Start = End + 1;
    }
    return true;
}

// Packs local time with the date in the high word and the time in the low word, seconds halved.
// 2024-03-05 14:30:10 gives the date (44 << 9 | 3 << 5 | 5) = 0x5865 and the time (14 << 11 | 30
// << 5 | 5) = 0x73C5, together 0x586573C5.
uint32_t ZipDosDateTime(std::time_t When) {
    std::tm Local {};
    if (!localtime_r(&When, &Local) || Local.tm_year < 80) return (1u << 5 | 1u) << 16;   // 1980-01-01 00:00
    // The year has seven bits counted from 1980, so 2107 is the last one that fits; a later year
    // would spill out of the 16-bit date.
    if (Local.tm_year > 207) Local = std::tm {.tm_sec = 58, .tm_min = 59, .tm_hour = 23, .tm_mday = 31, .tm_mon = 11, .tm_year = 207};
    uint32_t Date = uint32_t(((Local.tm_year - 80) << 9) | ((Local.tm_mon + 1) << 5) | Local.tm_mday);
    uint32_t Time = uint32_t((Local.tm_hour << 11) | (Local.tm_min << 5) | (Local.tm_sec / 2));
    return (Date << 16) | Time;
}

uint32_t ZipFileDosTime(const std::string& Path) {
    std::error_code Error;
    auto Stamp = std::filesystem::last_write_time(Path, Error);
    // A file whose time cannot be read gets the current time, so the lookup alone does not fail
    // the entry.
    if (Error) return ZipDosDateTime(std::time(nullptr));
    auto System = std::chrono::file_clock::to_sys(Stamp);
    return ZipDosDateTime(std::chrono::system_clock::to_time_t(
        std::chrono::time_point_cast<std::chrono::system_clock::duration>(System)));
}

// The Windows attribute bits a file would carry: archive, and read-only when the
// owner may not write it.
uint32_t ZipFileAttributes(const std::string& Path) {
    std::error_code Error;
    auto Status = std::filesystem::status(Path, Error);
    uint32_t Attributes = 0x20;
    if (!Error && (Status.permissions() & std::filesystem::perms::owner_write) == std::filesystem::perms::none)
        Attributes |= 0x01;
    return Attributes;
}

// Zip fields are little-endian; writing byte by byte gives that order whatever the byte order of
// the machine.
void ZipPutWord(std::vector<uint8_t>& Out, uint16_t Value) {
    Out.push_back(uint8_t(Value));
    Out.push_back(uint8_t(Value >> 8));
}

void ZipPutInt(std::vector<uint8_t>& Out, uint32_t Value) {
    ZipPutWord(Out, uint16_t(Value));
    ZipPutWord(Out, uint16_t(Value >> 16));
}

// Overwrites four bytes that must already be there; the vector does not grow.
void ZipPatchInt(std::vector<uint8_t>& Out, size_t At, uint32_t Value) {
    for (int I = 0; I < 4; ++I) Out[At + size_t(I)] = uint8_t(Value >> (8 * I));
}

} // namespace

// ---------------------------------------------------------------------------
// Writer

struct TZipFile::TState {
    // Everything that belongs to the entry being written, plus the output file. Output collects
    // deflated bytes between calls, so it may hold data that has not reached the file until
    // EndEntry writes the rest.
    TSafeFileWriter File;
    z_stream Stream {};
    // True from a successful deflateInit2 until EndStream. It is what makes EndStream callable at
    // any time and more than once, since deflateEnd runs only while it is set.
    bool Deflating = false;
    bool Stored = false;
    uint32_t Crc = 0;
    uint64_t Uncompressed = 0;
    int64_t LocalHeaderOffset = 0;
    std::vector<uint8_t> Record;   // central-directory record of the current entry
    uint8_t Output[ZipBufferSize];

    void EndStream() {
        if (Deflating) deflateEnd(&Stream);
        Deflating = false;
    }
};

TZipFile::TZipFile() : F(std::make_unique<TState>()) {}

// Releases zlib's memory only. The directory and the end record are written by Close and by
// nothing else, so an archive that is to be kept must be closed first.
TZipFile::~TZipFile() { F->EndStream(); }

// Resets the per-archive state, so one object can write several archives in turn. StoreNext is
// left as the caller set it.
bool TZipFile::Open(const std::string& Path) {
    F->EndStream();
    ArchivePath = Path;
    Names.clear();
    CentralDirectory.Clear();
    EntryCount = 0;
    Failed = false;
    return F->File.Open(Path);
}

void TZipFile::WriteBytes(const void* Data, size_t Count) { F->File.Write(Data, Count); }

void TZipFile::WriteInt(uint32_t Value) {
    uint8_t B[4] = {uint8_t(Value), uint8_t(Value >> 8), uint8_t(Value >> 16), uint8_t(Value >> 24)};
    WriteBytes(B, 4);
}

void TZipFile::WriteWord(uint16_t Value) {
    uint8_t B[2] = {uint8_t(Value), uint8_t(Value >> 8)};
    WriteBytes(B, 2);
}

// Names are compared without regard to case. A taken name is rebuilt from its last part with a
// number that starts at 2, and the folder is not carried over: if "img/a.png" is in use, the
// result is "a (2).png", then "a (3).png".
std::string TZipFile::UniqueName(const std::string& Name) const {
    auto Used = [this](const std::string& Candidate) {
        return std::any_of(Names.begin(), Names.end(), [&](const std::string& N) { return ZipSameText(N, Candidate); });
    };
    if (!Used(Name)) return Name;
    size_t Folder = Name.find_last_of("\\/:");
    std::string Bare = Folder == std::string::npos ? Name : Name.substr(Folder + 1);
    size_t Dot = Bare.rfind('.');
    std::string Ext = Dot == std::string::npos ? std::string() : Bare.substr(Dot);
    std::string Base = Bare.substr(0, Bare.size() - Ext.size());
    for (int N = 2;; ++N) {
        std::string Candidate = Base + " (" + std::to_string(N) + ")" + Ext;
        if (!Used(Candidate)) return Candidate;
    }
}

// Starts an entry: prepares its directory record in memory and writes the matching local header to
// the file, both with zero checksum and sizes because these are not known yet. EndEntry fills them
// in at fixed offsets. Throws on failure; AddEntry catches it.
void TZipFile::BeginEntry(const std::string& Name, uint32_t Attributes, uint32_t DosTime) {
    F->Stored = StoreNext;
    F->Crc = 0;
    F->Uncompressed = 0;
    F->LocalHeaderOffset = F->File.Position();
    // The directory record has 32 bits for this offset, so an entry that starts beyond 4 GiB could
    // not be pointed to.
    if (F->LocalHeaderOffset > int64_t(UINT32_MAX)) throw Exception("The archive is too large");
    // A name that is not plain ASCII is kept in UTF-8 and marked so: Linux names
    // have no OEM code page to be converted to. Such an entry is also marked as
    // made on Unix (with the file's mode beside the DOS attributes), because
    // unzip converts the names of DOS entries from the OEM code page even when
    // they carry the UTF-8 mark.
    uint16_t Flags = F->Stored ? 0 : 2;
    // The low byte, 20, stands for version 2.0 of the format; the high byte names the system, 0
    // for DOS and 3 for Unix.
    uint16_t MadeBy = 20;
    if (!ZipIsAscii(Name) && ZipIsUtf8(Name)) {
        Flags |= ZipUtf8NameFlag;
        MadeBy = 0x0300 | 20;
        // The Unix mode sits in the upper 16 bits and the DOS attributes stay in the lower ones.
        // 0100444 is a regular file nobody may write, chosen when the read-only bit is set;
        // 0100644 lets the owner write.
        Attributes |= (Attributes & 0x01 ? 0100444u : 0100644u) << 16;
    }
    uint16_t Method = F->Stored ? 0 : 8;

    // EndEntry patches this record at offsets 16, 20 and 24, so the order and width of the fields
    // before them must not change. The fixed part is 46 bytes, and the name follows.
    auto& R = F->Record;
    R.clear();
    ZipPutInt(R, ZipCentralSignature);
    ZipPutWord(R, MadeBy);
    ZipPutWord(R, 20);
    ZipPutWord(R, Flags);
    ZipPutWord(R, Method);
    ZipPutInt(R, DosTime);        // time, then date
    ZipPutInt(R, 0);              // CRC-32, patched
    ZipPutInt(R, 0);              // compressed size, patched
    ZipPutInt(R, 0);              // uncompressed size, patched
    ZipPutWord(R, uint16_t(Name.size()));
    // No extra field, no comment, disk number 0 and no internal attributes.
    ZipPutWord(R, 0);
    ZipPutWord(R, 0);
    ZipPutWord(R, 0);
    ZipPutWord(R, 0);
    ZipPutInt(R, Attributes);
    ZipPutInt(R, uint32_t(F->LocalHeaderOffset));
    R.insert(R.end(), Name.begin(), Name.end());

    // The checksum and the two sizes start at offset 14 here, which is where EndEntry seeks to.
    // Flags, method, time and name must match the directory record.
    std::vector<uint8_t> Local;
    ZipPutInt(Local, ZipLocalSignature);
    ZipPutWord(Local, 20);
    ZipPutWord(Local, Flags);
    ZipPutWord(Local, Method);
    ZipPutInt(Local, DosTime);
    ZipPutInt(Local, 0);
    ZipPutInt(Local, 0);
    ZipPutInt(Local, 0);
    ZipPutWord(Local, uint16_t(Name.size()));
    ZipPutWord(Local, 0);
    Local.insert(Local.end(), Name.begin(), Name.end());
    WriteBytes(Local.data(), Local.size());

    F->Stream = z_stream {};
    F->Stream.next_out = F->Output;
    F->Stream.avail_out = ZipBufferSize;
    if (!F->Stored) {
        // Negative window bits select raw deflate without zlib's own header and trailer, as zip
        // members require. The reader passes the same -15 to inflateInit2.
        if (deflateInit2(&F->Stream, ZlibCompressionLevel, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            throw Exception("Cannot start compressing");
        F->Deflating = true;
        F->Stream.next_out = F->Output;
        F->Stream.avail_out = ZipBufferSize;
    }
}

// Runs deflate until the input is used up or, with Finish, until the stream has ended. Only full
// buffers are written to the file; a partly filled one stays in Output for the next call or for
// EndEntry.
void TZipFile::FlushDeflated(bool Finish) {
    for (;;) {
        int Result = deflate(&F->Stream, Finish ? Z_FINISH : Z_NO_FLUSH);
        // Other results are not treated as failure: zlib also reports Z_BUF_ERROR when a call can
        // make no progress, and the stream stays usable after that.
        if (Result == Z_STREAM_ERROR) throw Exception("Compression failed");
        if (F->Stream.avail_out == 0) {
            WriteBytes(F->Output, ZipBufferSize);
            F->Stream.next_out = F->Output;
            F->Stream.avail_out = ZipBufferSize;
            // A full buffer may mean that zlib still holds output, so deflate has to run again
            // before the end conditions are tested.
            continue;
        }
        if (Finish ? Result == Z_STREAM_END : F->Stream.avail_in == 0) break;
    }
}

// Can be called repeatedly for one entry, with data of any length. The checksum and the
// uncompressed size are taken from the plain bytes, whether they are stored or deflated. A failure
// comes back as false, and the entry must then not be ended.
bool TZipFile::WriteEntryData(const uint8_t* Data, size_t Count) {
    try {
        F->Crc = Crc32Update(F->Crc, Data, Count);
        F->Uncompressed += Count;
        if (F->Stored) {
            WriteBytes(Data, Count);
            return true;
        }
        while (Count > 0) {
            uInt Piece = uInt(std::min<size_t>(Count, 1u << 30));
            F->Stream.next_in = const_cast<Bytef*>(Data);
            F->Stream.avail_in = Piece;
            // Returns only once zlib has consumed the whole piece, so the caller may reuse its
            // buffer straight after WriteEntryData.
            FlushDeflated(false);
            Data += Piece;
            Count -= Piece;
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Finishes the stream, completes the directory record and then goes back to fill in the local
// header. If that last part fails, the record is already in CentralDirectory; this does no harm
// because AddEntry sets Failed and Close then leaves the directory unwritten.
bool TZipFile::EndEntry() {
    try {
        // Right as it stands for a stored entry; a deflated one replaces it with zlib's output
        // count below.
        uint64_t Compressed = F->Uncompressed;
        if (F->Deflating) {
            F->Stream.next_in = nullptr;
            F->Stream.avail_in = 0;
            FlushDeflated(true);
            // What is left after the last full buffer: with 16000 of the 16384 bytes still free,
            // 384 are written.
            size_t Pending = ZipBufferSize - F->Stream.avail_out;
            if (Pending) WriteBytes(F->Output, Pending);
            Compressed = F->Stream.total_out;
            F->EndStream();
        }
        if (Compressed > UINT32_MAX || F->Uncompressed > UINT32_MAX) throw Exception("The entry is too large");
        ZipPatchInt(F->Record, 16, F->Crc);
        ZipPatchInt(F->Record, 20, uint32_t(Compressed));
        ZipPatchInt(F->Record, 24, uint32_t(F->Uncompressed));
        CentralDirectory.Append(F->Record.data(), int32_t(F->Record.size()));
        // The end position must be restored after the header is rewritten, because the next entry
        // and the directory both take their offset from Position().
        int64_t End = F->File.Position();
        F->File.Seek(F->LocalHeaderOffset + 14);
        WriteInt(F->Crc);
        WriteInt(uint32_t(Compressed));
        WriteInt(uint32_t(F->Uncompressed));
        F->File.Seek(End);
        ++EntryCount;
        return true;
    } catch (const std::exception&) {
        F->EndStream();
        return false;
    }
}

// The data comes from Block if there is one, otherwise from the file at SourcePath, so one of the
// two must be given. Each failure sets Failed, which stays set until the next Open. StoreNext is
// read but not cleared; the caller resets it.
bool TZipFile::AddEntry(const std::string& Name, const std::string& DisplayName, uint32_t Attributes,
                        uint32_t DosTime, const std::string* SourcePath, const TMemory* Block) {
    // The end record counts entries in 16 bits, hence the limit of 65535.
    if (!F->File.IsOpen() || Name.size() > MaxNameLength || EntryCount >= 0xFFFF) {
        Failed = true;
        return false;
    }
    std::FILE* Source = nullptr;
    // The source is opened before BeginEntry, so a missing file adds no bytes to the archive.
    if (SourcePath) {
        Source = std::fopen(SourcePath->c_str(), "rb");
        if (!Source) {
            ShowErrorFeedback(FormatFeedback("Cannot open file \"%s\".", *SourcePath));
            Failed = true;
            return false;
        }
    }
    bool DataOk = true;
    bool Progress = false;
    try {
        BeginEntry(Name, Attributes, DosTime);
        if (Block) {
            DataOk = WriteEntryData(Block->Data, size_t(Block->Size));
        } else {
            std::error_code Error;
            int64_t FileSize = int64_t(std::filesystem::file_size(*SourcePath, Error));
            // The size serves the progress display alone; the copy loop runs to the end of the
            // file whatever it says.
            if (Error) FileSize = 0;
            if (ZipShowProgress) {
                BeginProgressFeedback(FileSize, FormatFeedback("Zipping file \"%s\" ...", DisplayName));
                Progress = true;
            }
            std::vector<uint8_t> Buffer(ZipBufferSize);
            int64_t Done = 0;
            for (;;) {
                size_t N = std::fread(Buffer.data(), 1, Buffer.size(), Source);
                if (N > 0 && !WriteEntryData(Buffer.data(), N)) {
                    DataOk = false;
                    break;
                }
                Done += int64_t(N);
                if (Progress) SetProgressFeedback(Done);
                // A short read ends the loop, and ferror tells a read error from the end of the
                // file. A file of 40000 bytes is read as 16384, 16384 and 7232; one of exactly
                // 16384 needs a second read that returns 0.
                if (N < Buffer.size()) {
                    if (std::ferror(Source)) DataOk = false;
                    break;
                }
            }
        }
    } catch (const std::exception&) {
        DataOk = false;
    }
    // EndEntry is skipped once the data has failed, so the EndStream call that follows is what
    // frees zlib's memory on that path.
    bool Ok = DataOk && EndEntry();
    F->EndStream();
    if (Source) std::fclose(Source);
    if (Progress) EndProgressFeedback(Ok);
    if (!Ok) {
        Failed = true;
        return false;
    }
    // Only finished entries reserve their name for UniqueName.
    Names.push_back(Name);
    return true;
}

// Attributes and time are read from Source even when the bytes come from memory, so the
// placeholder on disk decides both. The progress text shows the name as asked for, not the
// numbered one.
bool TZipFile::AddFile(const std::string& Source, const std::string& Name) {
    std::string Entry = UniqueName(Name);
    uint32_t Attributes = ZipFileAttributes(Source);
    uint32_t DosTime = ZipFileDosTime(Source);
    if (!ZipMemoryPath.empty() && Source == ZipMemoryPath) {
        // The placeholder file must exist as for any entry; its bytes come from memory.
        std::FILE* Placeholder = std::fopen(Source.c_str(), "rb");
        if (!Placeholder) {
            ShowErrorFeedback(FormatFeedback("Cannot open file \"%s\".", Source));
            Failed = true;
            return false;
        }
        std::fclose(Placeholder);
        // Taking the block and clearing the path makes the replacement work once; a later AddFile
        // of the same path reads the disk. The block is freed when this function returns. Without
        // a block the entry is written empty.
        std::unique_ptr<TMemory> Block = std::move(ZipMemoryData);
        ZipMemoryPath.clear();
        TMemory Empty;
        return AddEntry(Entry, Name, Attributes, DosTime, nullptr, Block ? Block.get() : &Empty);
    }
    return AddEntry(Entry, Name, Attributes, DosTime, &Source, nullptr);
}

// Appends the directory and the 22-byte end record, then commits. Returns false if no file is
// open, if an entry has failed or if writing fails.
bool TZipFile::Close() {
    bool Ok = false;
    if (F->File.IsOpen() && !Failed) {
        try {
            int64_t Start = F->File.Position();
            if (Start > int64_t(UINT32_MAX) || Start + CentralDirectory.Size > int64_t(UINT32_MAX))
                throw Exception("The archive is too large");
            if (CentralDirectory.Size > 0) WriteBytes(CentralDirectory.Data, size_t(CentralDirectory.Size));
            WriteInt(ZipEndSignature);
            // Two disk numbers, both 0, then the entry count twice: for this disk and for the
            // whole archive.
            WriteWord(0);
            WriteWord(0);
            WriteWord(uint16_t(EntryCount));
            WriteWord(uint16_t(EntryCount));
            WriteInt(uint32_t(CentralDirectory.Size));
            WriteInt(uint32_t(Start));
            WriteWord(0);
            F->File.Commit();
            Ok = true;
        } catch (const std::exception&) {
            Ok = false;
        }
    }
    // Reached on every path, after a Commit as well, so Discard must leave a committed archive
    // alone.
    F->File.Discard();
    return Ok;
}

// Packs the regular files below Folder, with names relative to it. Folders get no entries of their
// own, so empty ones are left out. The first failure stops the work and the result is false.
bool ZipFolder(const std::string& Folder, const std::string& Archive) {
    TZipFile Zip;
    if (!Zip.Open(Archive)) return false;
    if (!ZipMimeType.empty()) {
        TMemory Block;
        Block.AppendText(ZipMimeType);
        // Stored and written first, the type text can be found at a fixed place: 30 bytes of local
        // header and 8 of name put it at offset 38.
        Zip.StoreNext = true;
        bool Ok = Zip.AddEntry("mimetype", "mimetype", 0x20, ZipDosDateTime(std::time(nullptr)), nullptr, &Block);
        Zip.StoreNext = false;
        if (!Ok) {
            Zip.Close();
            return false;
        }
    }

    std::string Root = Folder;
    while (Root.size() > 1 && Root.back() == '/') Root.pop_back();
    std::vector<std::string> Files;
    std::error_code Error;
    for (std::filesystem::recursive_directory_iterator It(Root, Error), End; !Error && It != End; It.increment(Error)) {
        std::error_code TypeError;
        // The listing is completed before any file is added, so that it can be sorted and a
        // listing error is known first.
        if (It->is_regular_file(TypeError)) Files.push_back(It->path().string());
    }
    if (Error) {
        Zip.Failed = true;   // a folder that cannot be listed makes no archive
        Zip.Close();
        return false;
    }
    // Sorts without regard to case and settles ties by byte order, so "A.txt" and "a.txt" have a
    // fixed order and the result does not depend on how the file system lists them.
    std::sort(Files.begin(), Files.end(),
              [](const std::string& A, const std::string& B) { return ZipLessText(A, B) || (!ZipLessText(B, A) && A < B); });

    bool AllAdded = true;
    for (const std::string& Path : Files) {
        std::string Source = Path;
        if (ZipSourceMap) {
            // Keys must be spelled as the listing gives them, starting with Root without its
            // trailing slash. Only the source of the bytes changes; the entry name and the picture
            // test still use Path.
            auto Found = ZipSourceMap->find(Path);
            if (Found != ZipSourceMap->end()) Source = Found->second;
        }
        if (ZipStorePictures) {
            std::string Ext = std::filesystem::path(Path).extension().string();
            if (ZipSameText(Ext, ".png") || ZipSameText(Ext, ".jpeg") || ZipSameText(Ext, ".jpg")) Zip.StoreNext = true;
        }
        // With Root "/tmp/x", the path "/tmp/x/a/b.xml" leaves "/a/b.xml", and the loop below
        // strips the slash, since member names must be relative.
        std::string Name = Path.substr(Root.size());
        while (!Name.empty() && Name[0] == '/') Name.erase(0, 1);
        bool Added = Zip.AddFile(Source, Name);
        Zip.StoreNext = false;
        if (!Added) {
            AllAdded = false;
            break;
        }
    }
    // Called after a failure too: Failed is set by then, so Close discards the output.
    bool Closed = Zip.Close();
    return AllAdded && Closed;
}

// ---------------------------------------------------------------------------
// Reader

TUnpackedZip::TUnpackedZip(const std::string& ArchivePath, const std::string& Prefix) {
    // An archive that cannot be opened or read, or is empty or too large, leaves the object
    // without members instead of throwing.
    std::ifstream In(ArchivePath, std::ios::binary);
    if (!In) return;
    In.seekg(0, std::ios::end);
    std::streamoff Size = In.tellg();
    if (Size <= 0 || Size > TMemory::MaxSize) return;
    In.seekg(0);
    FArchive.SetSize(int32_t(Size));
    int32_t Done = 0;
    while (Done < FArchive.Size) {
        int32_t Piece = std::min<int32_t>(FArchive.Size - Done, 1 << 20);
        if (!In.read(reinterpret_cast<char*>(FArchive.Data) + Done, Piece)) {
            // A read that stops early drops everything, so List does not run over a half-filled
            // block.
            FArchive.Clear();
            return;
        }
        Done += Piece;
    }
    List(Prefix);
}

TUnpackedZip::TUnpackedZip(const void* Data, size_t Size, const std::string& Prefix) {
    if (Size == 0 || Size > size_t(TMemory::MaxSize)) return;
    FArchive.Assign(Data, int32_t(Size));
    List(Prefix);
}

// Builds FItems from the central directory. A malformed record ends the walk and the members
// before it are kept. Every listed member has its data range checked against the archive size
// here, and Unpack relies on that instead of checking again.
void TUnpackedZip::List(const std::string& Prefix) {
    const uint8_t* A = FArchive.Data;
    const int64_t Size = FArchive.Size;
    // These read little-endian values at any alignment without a bounds check; each use has to be
    // preceded by a test against Size.
    auto Word = [&](int64_t At) { return uint32_t(A[At] | (A[At + 1] << 8)); };
    auto Int = [&](int64_t At) { return Word(At) | (Word(At + 2) << 16); };
    if (Size < 22 || Int(0) != ZipLocalSignature) return;

    // The end record lies within the last 22 + 65535 bytes; scanning back finds it
    // behind an archive comment too.
    int64_t EndRecord = -1;
    for (int64_t At = Size - 22; At >= 0 && At >= Size - 22 - 0xFFFF; --At) {
        // The comment length stored in the record must fit into the rest of the file, which rules
        // out many chance matches of the signature inside a comment.
        if (Int(At) == ZipEndSignature && At + 22 + int64_t(Word(At + 20)) <= Size) {
            EndRecord = At;
            break;
        }
    }
    if (EndRecord < 0) return;
    uint32_t Total = Word(EndRecord + 10);
    int64_t Position = Int(EndRecord + 16);

    std::vector<TItem> Items;
    for (uint32_t N = 0; N < Total; ++N) {
        if (Position + 46 > Size || Int(Position) != ZipCentralSignature) break;
        uint32_t Flags = Word(Position + 8);
        uint32_t Method = Word(Position + 10);
        // Bit 0 marks an encrypted member, and only stored (0) and deflated (8) data can be
        // unpacked. Any other member ends the listing at that point.
        if ((Flags & 1) || (Method != 0 && Method != 8)) break;
        TZipEntry Entry;
        Entry.Crc = Int(Position + 16);
        Entry.CompressedSize = Int(Position + 20);
        Entry.UncompressedSize = Int(Position + 24);
        Entry.Deflated = Method == 8;
        int64_t RecordSize = 46 + int64_t(Word(Position + 28)) + Word(Position + 30) + Word(Position + 32);
        if (Position + RecordSize > Size) break;
        int64_t Local = Int(Position + 42);
        if (Local + 30 > Size || Int(Local) != ZipLocalSignature) break;
        // The lengths come from the local header because its extra field may differ from the one
        // in the directory. A header at 0 with an 8-byte name and no extra field puts the data at
        // 38.
        int64_t NameLength = Word(Local + 26);
        int64_t DataStart = Local + 30 + NameLength + Word(Local + 28);
        if (DataStart + int64_t(Entry.CompressedSize) > Size) break;
        // Has to happen before the continue below, or a skipped member would be read again on the
        // next round.
        Position += RecordSize;

        std::string Name(reinterpret_cast<const char*>(A + Local + 30), size_t(NameLength));
        if (!(Flags & ZipUtf8NameFlag)) Name = ZipCp437ToUtf8(Name);
        // Slashes are unified before the name is checked, so "..\x" is seen as "../x" and left
        // out. Folder entries and members of size 0 are left out as well, so IndexOf does not find
        // them.
        std::replace(Name.begin(), Name.end(), '\\', '/');
        if (!ZipIsSafeMemberName(Name) || Name.back() == '/' || Entry.UncompressedSize == 0) continue;
        Entry.DataOffset = uint32_t(DataStart);
        Items.push_back(TItem {Prefix + Name, Entry});
    }
    // The sort must be stable: members of equal name keep their archive order, which lets the loop
    // below keep the first.
    std::stable_sort(Items.begin(), Items.end(), [](const TItem& X, const TItem& Y) { return ZipLessText(X.Path, Y.Path); });
    // Two members of one name: the first one in the archive is the one found.
    for (auto& Item : Items)
        if (FItems.empty() || !ZipSameText(FItems.back().Path, Item.Path)) FItems.push_back(std::move(Item));
}

// Binary search over the order List set up. MemberPath must include the prefix and use forward
// slashes; case does not matter. Returns -1 if there is no such member.
int TUnpackedZip::IndexOf(const std::string& MemberPath) const {
    auto It = std::lower_bound(FItems.begin(), FItems.end(), MemberPath,
                               [](const TItem& Item, const std::string& Key) { return ZipLessText(Item.Path, Key); });
    if (It == FItems.end() || !ZipSameText(It->Path, MemberPath)) return -1;
    return int(It - FItems.begin());
}

TZipMemberKind ZipMemberKindOf(const std::string& Name) {
    const size_t Slash = Name.find_last_of('/');
    const size_t Dot = Name.find_last_of('.');
    // A dot in a folder name is not an extension: "a.b/c" counts as having none and is treated as
    // text.
    if (Dot == std::string::npos || (Slash != std::string::npos && Dot < Slash)) return TZipMemberKind::Text;   // "mimetype"
    std::string Ext = Name.substr(Dot + 1);
    for (char& C : Ext) C = char(std::tolower(uint8_t(C)));
    for (const char* Text : {"xml", "rels", "txt", "rdf"})
        if (Ext == Text) return TZipMemberKind::Text;
    for (const char* Picture : {"png", "jpg", "jpeg", "jpe", "gif", "bmp", "dib", "tif", "tiff", "emf", "wmf", "emz",
                                "wmz", "svg", "wdp", "jxr", "pct", "pict"})
        if (Ext == Picture) return TZipMemberKind::Picture;
    return TZipMemberKind::Other;
}

// The smaller of two limits applies: a fixed one for the kind, and one that grows with the
// compressed size. RatioGrace keeps small members from being held to the ratio: with a ratio of
// 100 and a grace of 1000000, 2000 compressed bytes would allow 1000000, not 200000, unless the
// kind allows less.
int64_t ZipMemberRoom(const TZipLimits& Limits, TZipMemberKind Kind, int64_t CompressedSize) {
    const int64_t ByKind = Kind == TZipMemberKind::Text      ? Limits.Text
                           : Kind == TZipMemberKind::Picture ? Limits.Picture
                                                             : Limits.Other;
    const int64_t ByRatio = std::max(Limits.RatioGrace, CompressedSize * Limits.MaxRatio);
    return std::min(ByKind, ByRatio);
}

// Hands the data to Sink in pieces of at most 64 KiB. The checksum is known only at the end, so
// Sink may have received bytes before this throws, and callers must drop what they collected.
void TUnpackedZip::Unpack(TItem& Item, const std::function<void(const uint8_t*, size_t)>& Sink) {
    const TZipEntry& E = Item.Entry;
    auto Damaged = [&]() { return Exception("The archive member \"" + Item.Path + "\" is damaged."); };
    const int64_t Allowed = ZipMemberRoom(Limits, ZipMemberKindOf(Item.Path), int64_t(E.CompressedSize));
    // Tested on the declared sizes before any byte is produced. The loop below holds inflate to
    // the declared size, so a member cannot exceed the limit by understating it.
    if (int64_t(E.UncompressedSize) > Allowed || FUnpackedTotal + int64_t(E.UncompressedSize) > MaxTotalSize)
        throw EZipMemberTooLarge(Item.Path);
    const uint8_t* In = FArchive.Data + E.DataOffset;
    uint32_t Crc = 0;
    uint64_t Produced = 0;
    if (!E.Deflated) {
        if (E.CompressedSize != E.UncompressedSize) throw Damaged();
        for (uint32_t Done = 0; Done < E.CompressedSize;) {
            uint32_t Piece = std::min<uint32_t>(E.CompressedSize - Done, 1 << 16);
            Crc = Crc32Update(Crc, In + Done, Piece);
            Sink(In + Done, Piece);
            Done += Piece;
        }
        Produced = E.CompressedSize;
    } else {
        z_stream S {};
        if (inflateInit2(&S, -15) != Z_OK) throw Exception("Cannot start decompressing");
        // Ends the zlib stream however the function is left, including by an exception from Sink.
        std::unique_ptr<z_stream, int (*)(z_stream*)> Guard(&S, inflateEnd);
        S.next_in = const_cast<Bytef*>(In);
        S.avail_in = E.CompressedSize;
        std::vector<uint8_t> Out(1 << 16);
        int Result = Z_OK;
        while (Result != Z_STREAM_END) {
            // Never more than one byte beyond the declared size: that byte proves damage.
            uint64_t Room = std::min<uint64_t>(Out.size(), uint64_t(E.UncompressedSize) - Produced + 1);
            // For a declared 100000 bytes the room is 65536 first, then 34465. The subtraction
            // cannot wrap, because Produced beyond the declared size has already thrown.
            S.next_out = Out.data();
            S.avail_out = uInt(Room);
            Result = inflate(&S, Z_NO_FLUSH);
            if (Result != Z_OK && Result != Z_STREAM_END) throw Damaged();
            size_t N = size_t(Room - S.avail_out);
            Produced += N;
            if (Produced > E.UncompressedSize) throw Damaged();
            if (N) {
                Crc = Crc32Update(Crc, Out.data(), N);
                Sink(Out.data(), N);
            } else if (Result != Z_STREAM_END && S.avail_in == 0) {
                throw Damaged();   // the data ends before the stream does
            }
        }
    }
    if (Produced != E.UncompressedSize || Crc != E.Crc) throw Damaged();
    // Counts successful unpacking only, and counts a member again each time it is unpacked, so
    // repeated reads use up MaxTotalSize.
    FUnpackedTotal += int64_t(Produced);
}

// Throws for an index out of range, so the -1 that IndexOf returns must not be passed on as if it
// were valid.
std::string TUnpackedZip::ReadMember(int Index) {
    if (Index < 0 || Index >= Count()) throw Exception("No such archive member");
    std::string Bytes;
    Unpack(FItems[size_t(Index)], [&](const uint8_t* Data, size_t N) { Bytes.append(reinterpret_cast<const char*>(Data), N); });
    return Bytes;
}

// Without a Target the member goes to its own path, prefix included, so the prefix acts as the
// output folder. False means only that there is no such member; other failures throw.
bool TUnpackedZip::ExtractFile(const std::string& MemberPath, const std::string& Target) {
    int Index = IndexOf(MemberPath);
    if (Index < 0) return false;
    TItem& Item = FItems[size_t(Index)];
    // Own-path extraction is done once per object, without looking whether the file is still
    // there. An explicit Target is written each time.
    if (Item.Entry.Extracted && Target.empty()) return true;
    std::string Out = Target.empty() ? Item.Path : Target;
    std::filesystem::path Folder = std::filesystem::path(Out).parent_path();
    if (!Folder.empty()) {
        std::error_code Error;
        std::filesystem::create_directories(Folder, Error);
        if (Error) throw Exception("Cannot create the folder \"" + Folder.string() + "\": " + Error.message());
    }
    TSafeFileWriter File;
    if (!File.Open(Out)) throw Exception(File.LastError());
    Unpack(Item, [&](const uint8_t* Data, size_t N) { File.Write(Data, N); });
    // Commit comes after Unpack has verified size and checksum, so a damaged member is not
    // committed. The flag is set last, so a failed attempt can be repeated.
    File.Commit();
    if (Target.empty()) Item.Entry.Extracted = true;
    return true;
}

} // namespace qv
