/*
 * Reads and writes OLE compound files, in which a FAT links numbered sectors into streams and a
 * directory arranges the streams in storages. The reader keeps the whole file in memory; its
 * constructor loads the FAT, then the directory, then the mini stream, each found with the help of
 * the one before, and ReadStream later copies a stream out along its chain. The writer collects a
 * tree of nodes and lays the complete file out in Save. The property-set functions at the end work
 * on the bytes of a single stream and share just the little-endian readers with the rest.
 */
#include "platform/CompoundFile.h"

#include "platform/Exception.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>

namespace qv {

namespace {

// The highest number a real sector may have; the values above it are marks, so one comparison
// tells a sector from a mark.
constexpr uint32_t MaxRegSect = 0xFFFFFFFA;
constexpr uint32_t DifSect = 0xFFFFFFFC;
constexpr uint32_t FatSect = 0xFFFFFFFD;
constexpr uint32_t EndOfChain = 0xFFFFFFFE;
constexpr uint32_t FreeSect = 0xFFFFFFFF;
constexpr uint32_t HeaderSize = 512;
constexpr uint32_t DirEntrySize = 128;
constexpr uint32_t MiniSectorShift = 6;
constexpr uint32_t MiniSectorSize = 1u << MiniSectorShift;
// Streams below this size live in the mini stream. ReadStream and Save must draw the line at the
// same place, or a stream would be looked up in the wrong table.
constexpr uint64_t MiniStreamCutoff = 4096;
constexpr uint32_t HeaderDifatCount = 109;

const uint8_t Signature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

// Put together byte by byte, so neither alignment nor the machine's byte order matters. The caller
// checks that the bytes exist.
uint16_t Get16(const uint8_t* P) { return uint16_t(P[0] | (P[1] << 8)); }
uint32_t Get32(const uint8_t* P) { return uint32_t(P[0]) | (uint32_t(P[1]) << 8) | (uint32_t(P[2]) << 16) | (uint32_t(P[3]) << 24); }
uint64_t Get64(const uint8_t* P) { return uint64_t(Get32(P)) | (uint64_t(Get32(P + 4)) << 32); }

void Put16(std::string& S, size_t At, uint16_t V) {
    S[At] = char(V & 0xFF);
    S[At + 1] = char(V >> 8);
}
void Put32(std::string& S, size_t At, uint32_t V) {
    for (int I = 0; I < 4; ++I) S[At + I] = char((V >> (8 * I)) & 0xFF);
}

[[noreturn]] void Damaged(const char* What) { throw Exception(std::string("The compound file is damaged: ") + What + "."); }

// Folds ASCII letters only. The look-up and the writer's sort order both go through here, so they
// agree on which names are equal.
char16_t FoldCase(char16_t C) { return C >= u'a' && C <= u'z' ? char16_t(C - 32) : C; }

bool SameName(std::u16string_view A, std::u16string_view B) {
    if (A.size() != B.size()) return false;
    for (size_t I = 0; I < A.size(); ++I)
        if (FoldCase(A[I]) != FoldCase(B[I])) return false;
    return true;
}

std::u16string Widen(std::string_view S) {
    std::u16string Out;
    for (char C : S) Out.push_back(char16_t(uint8_t(C)));
    return Out;
}

} // namespace

// ---------------------------------------------------------------------------
// Reading

bool TCompoundFile::HasSignature(const uint8_t* Data, size_t Size) {
    return Size >= sizeof(Signature) && std::memcmp(Data, Signature, sizeof(Signature)) == 0;
}

TCompoundFile TCompoundFile::FromFile(const std::string& Path) {
    std::ifstream In(Path, std::ios::binary);
    if (!In) throw Exception("Cannot open file \"" + Path + "\".");
    // The file's bytes in one read: taken a character at a time through a stream
    // iterator, a document of megabytes took longer to read than its text took to
    // parse. What a file that cannot seek or grew meanwhile has beyond is added after.
    std::string Bytes;
    In.seekg(0, std::ios::end);
    const std::streamoff Size = In.tellg();
    In.seekg(0, std::ios::beg);
    // Size is -1 for a source that cannot seek; the whole content then comes from the append
    // below.
    if (Size > 0 && In) {
        Bytes.resize(size_t(Size));
        In.read(Bytes.data(), Size);
        Bytes.resize(size_t(In.gcount()));
    }
    if (!In.bad()) {
        // Drops the end-of-file or failed-seek state, which would stop the append at once. A bad
        // stream is left as it is for the check below.
        In.clear();
        Bytes.append(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
    }
    if (In.bad()) throw Exception("Error reading file \"" + Path + "\".");
    return TCompoundFile(std::move(Bytes));
}

TCompoundFile::TCompoundFile(std::string Bytes) : FBytes(std::move(Bytes)) {
    const auto* Header = reinterpret_cast<const uint8_t*>(FBytes.data());
    if (FBytes.size() < HeaderSize || !HasSignature(Header, FBytes.size())) Damaged("no compound-file header");
    if (Get16(Header + 0x1C) != 0xFFFE) Damaged("wrong byte order mark");
    FMajorVersion = Get16(Header + 0x1A);
    FSectorShift = Get16(Header + 0x1E);
    // Writers are not always consistent between the version and the sector size;
    // the sector size is what the layout depends on.
    if (FSectorShift != 9 && FSectorShift != 12) Damaged("unsupported sector size");
    if (Get16(Header + 0x20) != MiniSectorShift) Damaged("unsupported mini sector size");
    const uint64_t Size = FBytes.size();
    // A last sector cut short still counts: the bytes past the end read as zeros.
    const uint64_t Count = Size > SectorSize() ? (Size - SectorSize() + SectorSize() - 1) / SectorSize() : 0;
    // The header takes up one whole sector and is not counted. 1300 bytes with 512-byte sectors
    // leave 788, which is two sectors, the last holding 276 bytes. The cap keeps the counted
    // sectors below the marks.
    FSectorCount = uint32_t(std::min<uint64_t>(Count, MaxRegSect));

    // The FAT comes first because the directory is read along a chain in it.
    ReadFat(Header);
    ReadDirectory(Get32(Header + 0x30));
    if (FEntries.empty() || FEntries[0].Type != TCompoundEntryType::Root) Damaged("no root entry");

    // The mini stream and its table. Damage here leaves the small streams unreadable
    // but the large ones still open.
    try {
        const TCompoundEntry& Root = FEntries[0];
        if (Root.Size > 0) FMiniStream = ReadChain(Root.StartSector, Root.Size);
        const uint32_t MiniFatStart = Get32(Header + 0x3C);
        const uint32_t MiniFatSectors = Get32(Header + 0x40);
        if (MiniFatStart <= MaxRegSect && MiniFatSectors > 0) {
            const std::vector<uint32_t> Sectors = Chain(MiniFatStart, FFat, FSectorCount, MiniFatSectors);
            FMiniFat.reserve(Sectors.size() * (SectorSize() / 4));
            for (uint32_t S : Sectors) {
                // Sector 0 starts one sector into the file, hence the + 1; the same sum is used
                // wherever the reader locates a sector.
                const uint64_t At = (uint64_t(S) + 1) << FSectorShift;
                for (uint32_t I = 0; I < SectorSize() / 4; ++I) {
                    const uint64_t Pos = At + 4 * uint64_t(I);
                    // An entry past the end of the file reads as free, and Chain rejects a chain
                    // that runs into it.
                    FMiniFat.push_back(Pos + 4 <= Size ? Get32(Header + Pos) : FreeSect);
                }
            }
        }
    } catch (const Exception&) {
        // Both go together, as a mini FAT without its stream is of no use. With the table empty,
        // no mini sector number is valid and Chain throws on it.
        FMiniStream.clear();
        FMiniFat.clear();
    }
}

void TCompoundFile::ReadFat(const uint8_t* Header) {
    const uint64_t Size = FBytes.size();
    const auto* Base = reinterpret_cast<const uint8_t*>(FBytes.data());
    std::vector<uint32_t> FatSectors;
    const auto Take = [&](uint32_t S) {
        if (S > MaxRegSect) return;  // unused slots
        if (S >= FSectorCount) Damaged("a FAT sector lies outside the file");
        // Capped at the number of sectors, so a list that repeats itself cannot grow the table
        // without bound.
        if (FatSectors.size() < FSectorCount) FatSectors.push_back(S);
    };
    for (uint32_t I = 0; I < HeaderDifatCount; ++I) Take(Get32(Header + 0x4C + 4 * I));

    // The DIFAT chain beyond the header: each sector lists FAT sectors and ends with
    // the next DIFAT sector.
    uint32_t Difat = Get32(Header + 0x44);
    std::vector<bool> Seen(FSectorCount);
    // The last four bytes hold the link to the next DIFAT sector: 127 entries remain in 512 bytes,
    // 1023 in 4096.
    const uint32_t PerSector = SectorSize() / 4 - 1;
    while (Difat <= MaxRegSect) {
        if (Difat >= FSectorCount) Damaged("a DIFAT sector lies outside the file");
        if (Seen[Difat]) Damaged("the DIFAT chain loops");
        Seen[Difat] = true;
        const uint64_t At = (uint64_t(Difat) + 1) << FSectorShift;
        if (At + SectorSize() > Size) break;  // a cut-off DIFAT sector ends the list
        for (uint32_t I = 0; I < PerSector; ++I) Take(Get32(Base + At + 4 * I));
        Difat = Get32(Base + At + 4 * PerSector);
    }
    const uint32_t Declared = Get32(Header + 0x2C);
    // Listed sectors beyond the declared number are dropped; a declared number above the list, or
    // of 0, changes nothing.
    if (Declared > 0 && Declared < FatSectors.size()) FatSectors.resize(Declared);
    if (FatSectors.empty()) Damaged("no FAT");

    FFat.reserve(FatSectors.size() * (SectorSize() / 4));
    for (uint32_t S : FatSectors) {
        const uint64_t At = (uint64_t(S) + 1) << FSectorShift;
        for (uint32_t I = 0; I < SectorSize() / 4; ++I) {
            const uint64_t Pos = At + 4 * uint64_t(I);
            FFat.push_back(Pos + 4 <= Size ? Get32(Base + Pos) : FreeSect);
        }
    }
}

std::vector<uint32_t> TCompoundFile::Chain(uint32_t Start, const std::vector<uint32_t>& Table, uint32_t Limit,
                                           size_t MaxLength) const {
    std::vector<uint32_t> Out;
    // The smaller of both bounds makes S a valid index into Table and Seen, and a free or other
    // mark falls outside it.
    std::vector<bool> Seen(std::min<size_t>(Limit, Table.size()));
    uint32_t S = Start;
    // Reaching MaxLength is no error: with links 0 to 1 to 2 to the end mark and a MaxLength of 2,
    // the result is 0, 1. A chain that ends early just gives fewer sectors.
    while (S != EndOfChain && Out.size() < MaxLength) {
        if (S >= Seen.size()) Damaged("a sector chain leaves the file");
        if (Seen[S]) Damaged("a sector chain loops");
        Seen[S] = true;
        Out.push_back(S);
        S = Table[S];
    }
    return Out;
}

std::string TCompoundFile::ReadChain(uint32_t Start, uint64_t Size) const {
    const uint64_t Wanted = (Size + SectorSize() - 1) / SectorSize();
    // The stated size can be garbage, so the chain is limited to the sectors the file has and the
    // result to the chain's length; it can be shorter than Size.
    const std::vector<uint32_t> Sectors = Chain(Start, FFat, FSectorCount, size_t(std::min<uint64_t>(Wanted, FSectorCount)));
    const uint64_t Have = std::min<uint64_t>(Size, uint64_t(Sectors.size()) * SectorSize());
    std::string Out(size_t(Have), '\0');
    uint64_t Pos = 0;
    for (uint32_t S : Sectors) {
        if (Pos >= Have) break;
        const uint64_t At = (uint64_t(S) + 1) << FSectorShift;
        const uint64_t Part = std::min<uint64_t>(SectorSize(), Have - Pos);
        // What lies past the end of the file stays zero. For 1000 bytes in 512-byte sectors the
        // parts are 512 and 488.
        const uint64_t Avail = At < FBytes.size() ? std::min<uint64_t>(Part, FBytes.size() - At) : 0;
        if (Avail > 0) std::memcpy(Out.data() + Pos, FBytes.data() + At, size_t(Avail));
        Pos += Part;
    }
    return Out;
}

std::string TCompoundFile::ReadMiniChain(uint32_t Start, uint64_t Size) const {
    const uint64_t Wanted = (Size + MiniSectorSize - 1) / MiniSectorSize;
    // Counts whole mini sectors only, so the copy below stays inside FMiniStream without a check
    // of its own.
    const uint32_t Limit = uint32_t(std::min<uint64_t>(FMiniStream.size() / MiniSectorSize, MaxRegSect));
    const std::vector<uint32_t> Sectors = Chain(Start, FMiniFat, Limit, size_t(Wanted));
    const uint64_t Have = std::min<uint64_t>(Size, uint64_t(Sectors.size()) * MiniSectorSize);
    std::string Out(size_t(Have), '\0');
    uint64_t Pos = 0;
    for (uint32_t S : Sectors) {
        if (Pos >= Have) break;
        const uint64_t Part = std::min<uint64_t>(MiniSectorSize, Have - Pos);
        std::memcpy(Out.data() + Pos, FMiniStream.data() + uint64_t(S) * MiniSectorSize, size_t(Part));
        Pos += Part;
    }
    return Out;
}

void TCompoundFile::ReadDirectory(uint32_t FirstSector) {
    const std::vector<uint32_t> Sectors = Chain(FirstSector, FFat, FSectorCount, FSectorCount);
    const std::string Dir = ReadChain(FirstSector, uint64_t(Sectors.size()) * SectorSize());
    const auto* Base = reinterpret_cast<const uint8_t*>(Dir.data());
    // Empty entries keep their place because Left, Right and Child are positions in this list.
    const size_t Count = Dir.size() / DirEntrySize;
    FEntries.resize(Count);
    for (size_t I = 0; I < Count; ++I) {
        const uint8_t* P = Base + I * DirEntrySize;
        TCompoundEntry& E = FEntries[I];
        const uint8_t Type = P[0x42];
        E.Type = Type == 1 || Type == 2 || Type == 5 ? TCompoundEntryType(Type) : TCompoundEntryType::Empty;
        if (E.Type == TCompoundEntryType::Empty) continue;
        // The name: at most 31 characters before its terminator, whatever the stated length says.
        const uint16_t NameBytes = std::min<uint16_t>(Get16(P + 0x40), 64);
        for (uint16_t C = 0; C + 1 < NameBytes && C < 62; C += 2) {
            const char16_t Ch = char16_t(Get16(P + C));
            if (Ch == 0) break;
            E.Name.push_back(Ch);
        }
        E.Left = Get32(P + 0x44);
        E.Right = Get32(P + 0x48);
        E.Child = Get32(P + 0x4C);
        E.StartSector = Get32(P + 0x74);
        // Version 3 files may leave garbage in the high half of the size.
        E.Size = FSectorShift == 9 ? Get32(P + 0x78) : Get64(P + 0x78);
    }
}

std::vector<uint32_t> TCompoundFile::Children(uint32_t Storage) const {
    std::vector<uint32_t> Out;
    if (Storage >= FEntries.size() || FEntries[Storage].Type == TCompoundEntryType::Stream ||
        FEntries[Storage].Type == TCompoundEntryType::Empty)
        return Out;
    // An in-order walk of the sibling tree, without recursion (a damaged tree may be
    // one long list) and visiting each entry once (a damaged tree may loop).
    std::vector<bool> Seen(FEntries.size());
    // Marked beforehand so that a link back to the root or to the storage itself cannot list it as
    // its own child.
    Seen[RootEntry] = true;
    Seen[Storage] = true;
    std::vector<uint32_t> Stack;
    uint32_t Cur = FEntries[Storage].Child;
    for (;;) {
        // A link outside the list, such as the free mark, ends a branch just as an entry already
        // seen does.
        while (Cur < FEntries.size() && !Seen[Cur]) {
            Seen[Cur] = true;
            Stack.push_back(Cur);
            Cur = FEntries[Cur].Left;
        }
        if (Stack.empty()) break;
        const uint32_t Node = Stack.back();
        Stack.pop_back();
        if (FEntries[Node].Type != TCompoundEntryType::Empty) Out.push_back(Node);
        Cur = FEntries[Node].Right;
    }
    return Out;
}

uint32_t TCompoundFile::Find(std::u16string_view Name, uint32_t Storage) const {
    // Goes through the siblings one by one instead of following the tree's order, so a file with a
    // badly sorted tree still gives up its entries.
    for (uint32_t I : Children(Storage))
        if (SameName(FEntries[I].Name, Name)) return I;
    return NoEntry;
}

uint32_t TCompoundFile::Find(std::string_view AsciiName, uint32_t Storage) const {
    return Find(std::u16string_view(Widen(AsciiName)), Storage);
}

bool TCompoundFile::HasStream(std::string_view AsciiName, uint32_t Storage) const {
    const uint32_t I = Find(AsciiName, Storage);
    return I != NoEntry && FEntries[I].Type == TCompoundEntryType::Stream;
}

std::string TCompoundFile::ReadStream(uint32_t Entry) const {
    if (Entry >= FEntries.size() || FEntries[Entry].Type != TCompoundEntryType::Stream) Damaged("no such stream");
    const TCompoundEntry& E = FEntries[Entry];
    // An empty stream's start sector is not looked at, as it need not be valid.
    if (E.Size == 0) return {};
    return E.Size < MiniStreamCutoff ? ReadMiniChain(E.StartSector, E.Size) : ReadChain(E.StartSector, E.Size);
}

std::string TCompoundFile::ReadStream(std::string_view AsciiName) const {
    const uint32_t I = Find(AsciiName);
    if (I == NoEntry) throw Exception("The compound file has no stream \"" + std::string(AsciiName) + "\".");
    return ReadStream(I);
}

// ---------------------------------------------------------------------------
// Writing

size_t TCompoundFileWriter::NodeFor(const std::string& Path, TCompoundEntryType Type) {
    // Node 0 is the root. For "Macros/VBA/dir" the storages Macros and VBA are made if absent,
    // then dir is made or found with the type asked for.
    size_t Parent = 0;
    size_t From = 0;
    for (;;) {
        const size_t Slash = Path.find('/', From);
        const bool Last = Slash == std::string::npos;
        const std::u16string Name = Widen(std::string_view(Path).substr(From, Last ? std::string::npos : Slash - From));
        // 31 characters and a terminator fill the entry's 64-byte name field. The empty name
        // catches a leading, trailing or doubled slash.
        if (Name.empty() || Name.size() > 31) throw Exception("Invalid compound-file entry name \"" + Path + "\".");
        const TCompoundEntryType Want = Last ? Type : TCompoundEntryType::Storage;
        // 0 can stand for not found because the root is nobody's child.
        size_t Found = 0;
        for (size_t C : FNodes[Parent].Children)
            if (SameName(FNodes[C].Name, Name)) Found = C;
        if (Found == 0) {
            FNodes.push_back(TNode{Name, Want, {}, {}});
            Found = FNodes.size() - 1;
            // The parent is reached by index again, since push_back may have moved the nodes.
            FNodes[Parent].Children.push_back(Found);
        } else if (FNodes[Found].Type != Want) {
            throw Exception("Compound-file entry \"" + Path + "\" is both a storage and a stream.");
        }
        if (Last) return Found;
        Parent = Found;
        From = Slash + 1;
    }
}

void TCompoundFileWriter::AddStream(const std::string& Path, std::string Data) {
    // Adding a path again replaces its data.
    FNodes[NodeFor(Path, TCompoundEntryType::Stream)].Data = std::move(Data);
}

void TCompoundFileWriter::AddStorage(const std::string& Path) { NodeFor(Path, TCompoundEntryType::Storage); }

std::string TCompoundFileWriter::Save() const {
    constexpr uint32_t SectorSize = 512;
    const size_t N = FNodes.size();
    std::vector<uint32_t> Start(N, EndOfChain);

    // Small streams go to the mini stream.
    std::string Mini;
    std::vector<uint32_t> MiniFat;
    for (size_t I = 1; I < N; ++I) {
        const TNode& Node = FNodes[I];
        if (Node.Type != TCompoundEntryType::Stream || Node.Data.empty() || Node.Data.size() >= MiniStreamCutoff) continue;
        const uint32_t First = uint32_t(MiniFat.size());
        const uint32_t Count = uint32_t((Node.Data.size() + MiniSectorSize - 1) / MiniSectorSize);
        // A stream of 130 bytes whose First is 5 takes three entries: 6, 7 and the end mark.
        for (uint32_t K = 0; K < Count; ++K) MiniFat.push_back(K + 1 < Count ? First + K + 1 : EndOfChain);
        Start[I] = First;
        Mini += Node.Data;
        // Padding keeps the next stream on a mini-sector boundary, so mini sector K stays at byte
        // K * 64.
        Mini.resize(size_t(MiniFat.size()) * MiniSectorSize, '\0');
    }

    const auto SectorsFor = [](uint64_t Bytes) { return uint32_t((Bytes + SectorSize - 1) / SectorSize); };
    const uint32_t MiniFatSectors = SectorsFor(uint64_t(MiniFat.size()) * 4);
    const uint32_t DirSectors = SectorsFor(uint64_t(N) * DirEntrySize);
    const uint32_t MiniSectors = SectorsFor(Mini.size());
    uint32_t DataSectors = MiniFatSectors + DirSectors + MiniSectors;
    for (size_t I = 1; I < N; ++I)
        if (FNodes[I].Type == TCompoundEntryType::Stream && FNodes[I].Data.size() >= MiniStreamCutoff)
            DataSectors += SectorsFor(FNodes[I].Data.size());
    // The header lists the first 109 FAT sectors; a larger file (over about 7 MB)
    // lists the rest in DIFAT sectors, 127 to a sector, placed after the FAT.
    constexpr uint32_t PerDifatSector = SectorSize / 4 - 1;
    const auto DifatSectorsFor = [](uint64_t Fat) {
        return Fat <= HeaderDifatCount ? uint64_t(0) : (Fat - HeaderDifatCount + PerDifatSector - 1) / PerDifatSector;
    };
    // The FAT has to describe its own sectors and the DIFAT's as well. 127 data sectors fit in one
    // FAT sector (127 + 1 = 128 entries), 128 need two.
    uint64_t FatCount = 1;
    while (FatCount * (SectorSize / 4) < uint64_t(DataSectors) + FatCount + DifatSectorsFor(FatCount)) ++FatCount;
    const uint64_t DifatCount = DifatSectorsFor(FatCount);
    if (uint64_t(DataSectors) + FatCount + DifatCount >= MaxRegSect) throw Exception("The compound file would be too large.");
    const uint32_t FatSectors = uint32_t(FatCount);
    const uint32_t DifatSectors = uint32_t(DifatCount);

    const uint32_t Total = FatSectors + DifatSectors + DataSectors;
    std::string Out(size_t(HeaderSize) + size_t(Total) * SectorSize, '\0');
    std::vector<uint32_t> Fat(size_t(FatSectors) * (SectorSize / 4), FreeSect);
    for (uint32_t I = 0; I < FatSectors; ++I) Fat[I] = FatSect;
    for (uint32_t I = 0; I < DifatSectors; ++I) Fat[FatSectors + I] = DifSect;
    for (uint32_t D = 0; D < DifatSectors; ++D) {
        const size_t At = size_t(HeaderSize) + size_t(FatSectors + D) * SectorSize;
        for (uint32_t K = 0; K < PerDifatSector; ++K) {
            // With 300 FAT sectors there are two DIFAT sectors: the first lists 109 to 235, the
            // second 236 to 299 and then free marks. The numbers can be written as they are
            // because the FAT starts at sector 0.
            const uint64_t FatIndex = HeaderDifatCount + uint64_t(D) * PerDifatSector + K;
            Put32(Out, At + 4 * K, FatIndex < FatSectors ? uint32_t(FatIndex) : FreeSect);
        }
        Put32(Out, At + 4 * PerDifatSector, D + 1 < DifatSectors ? FatSectors + D + 1 : EndOfChain);
    }
    // The first sector not yet taken. The parts placed from here must add up to DataSectors, for
    // which Out and Fat were sized.
    uint32_t Next = FatSectors + DifatSectors;
    // Places Bytes in a fresh chain of sectors and returns its first sector.
    const auto Place = [&](const char* Bytes, size_t Size) -> uint32_t {
        const uint32_t Count = SectorsFor(Size);
        if (Count == 0) return EndOfChain;
        const uint32_t First = Next;
        for (uint32_t K = 0; K < Count; ++K) Fat[First + K] = K + 1 < Count ? First + K + 1 : EndOfChain;
        std::memcpy(Out.data() + HeaderSize + size_t(First) * SectorSize, Bytes, Size);
        Next += Count;
        return First;
    };

    std::string MiniFatBytes(MiniFat.size() * 4, '\0');
    for (size_t I = 0; I < MiniFat.size(); ++I) Put32(MiniFatBytes, I * 4, MiniFat[I]);
    const uint32_t MiniFatStart = Place(MiniFatBytes.data(), MiniFatBytes.size());

    // The directory: each storage's children as a balanced tree ordered by length,
    // then by upper-cased name.
    std::vector<uint32_t> Left(N, FreeSect), Right(N, FreeSect), Child(N, FreeSect);
    const auto Less = [&](size_t A, size_t B) {
        const std::u16string& X = FNodes[A].Name;
        const std::u16string& Y = FNodes[B].Name;
        // Length counts before spelling, so "ZZ" sorts before "AAA"; readers that search by the
        // tree depend on this order.
        if (X.size() != Y.size()) return X.size() < Y.size();
        for (size_t I = 0; I < X.size(); ++I)
            if (FoldCase(X[I]) != FoldCase(Y[I])) return FoldCase(X[I]) < FoldCase(Y[I]);
        return false;
    };
    std::function<uint32_t(const std::vector<size_t>&, size_t, size_t)> Build =
        [&](const std::vector<size_t>& Sorted, size_t From, size_t To) -> uint32_t {
        if (From >= To) return FreeSect;
        // The middle one becomes the parent: three children give the second as root with the first
        // and third below it. The recursion's depth stays near the logarithm of the count.
        const size_t Mid = From + (To - From) / 2;
        const size_t Node = Sorted[Mid];
        Left[Node] = Build(Sorted, From, Mid);
        Right[Node] = Build(Sorted, Mid + 1, To);
        return uint32_t(Node);
    };
    for (size_t I = 0; I < N; ++I) {
        std::vector<size_t> Sorted = FNodes[I].Children;
        std::sort(Sorted.begin(), Sorted.end(), Less);
        Child[I] = Build(Sorted, 0, Sorted.size());
    }
    // Worked out ahead because the root entry needs it. It holds only while the directory takes
    // the sectors at Next and the mini stream is the first thing placed after it.
    const uint32_t MiniStart = Next + DirSectors;  // the mini stream follows the directory
    std::string Dir(size_t(DirSectors) * SectorSize, '\0');
    // Fills up the last sector too: 5 nodes need two sectors of four entries, and the 3 left over
    // get free links and type 0.
    for (size_t I = 0; I < size_t(DirSectors) * (SectorSize / DirEntrySize); ++I) {
        const size_t At = I * DirEntrySize;
        Put32(Dir, At + 0x44, FreeSect);
        Put32(Dir, At + 0x48, FreeSect);
        Put32(Dir, At + 0x4C, FreeSect);
        if (I >= N) continue;
        const TNode& Node = FNodes[I];
        for (size_t C = 0; C < Node.Name.size(); ++C) Put16(Dir, At + 2 * C, Node.Name[C]);
        Put16(Dir, At + 0x40, uint16_t((Node.Name.size() + 1) * 2));
        Dir[At + 0x42] = char(Node.Type);
        Dir[At + 0x43] = 1;  // black
        Put32(Dir, At + 0x44, Left[I]);
        Put32(Dir, At + 0x48, Right[I]);
        Put32(Dir, At + 0x4C, Child[I]);
        if (I == 0) {
            Put32(Dir, At + 0x74, Mini.empty() ? EndOfChain : MiniStart);
            Put32(Dir, At + 0x78, uint32_t(Mini.size()));
        } else if (Node.Type == TCompoundEntryType::Stream) {
            Put32(Dir, At + 0x78, uint32_t(Node.Data.size()));
            Put32(Dir, At + 0x74, Start[I]);  // big streams are set below
        }
    }
    const uint32_t DirStart = Next;
    Next += DirSectors;  // placed once the big streams' starts are known
    // Chained by hand instead of through Place, whose copy would come too early: Dir still lacks
    // the big streams' starts.
    for (uint32_t K = 0; K < DirSectors; ++K) Fat[DirStart + K] = K + 1 < DirSectors ? DirStart + K + 1 : EndOfChain;
    Place(Mini.data(), Mini.size());
    for (size_t I = 1; I < N; ++I)
        if (FNodes[I].Type == TCompoundEntryType::Stream && FNodes[I].Data.size() >= MiniStreamCutoff)
            Put32(Dir, I * DirEntrySize + 0x74, Place(FNodes[I].Data.data(), FNodes[I].Data.size()));
    std::memcpy(Out.data() + HeaderSize + size_t(DirStart) * SectorSize, Dir.data(), Dir.size());

    for (uint32_t F = 0; F < FatSectors; ++F)
        for (uint32_t K = 0; K < SectorSize / 4; ++K)
            Put32(Out, HeaderSize + size_t(F) * SectorSize + 4 * K, Fat[size_t(F) * (SectorSize / 4) + K]);

    std::memcpy(Out.data(), Signature, sizeof(Signature));
    Put16(Out, 0x18, 0x3E);
    Put16(Out, 0x1A, 3);
    Put16(Out, 0x1C, 0xFFFE);
    Put16(Out, 0x1E, 9);
    Put16(Out, 0x20, MiniSectorShift);
    Put32(Out, 0x2C, FatSectors);
    Put32(Out, 0x30, DirStart);
    Put32(Out, 0x38, uint32_t(MiniStreamCutoff));
    Put32(Out, 0x3C, MiniFat.empty() ? EndOfChain : MiniFatStart);
    Put32(Out, 0x40, MiniFatSectors);
    Put32(Out, 0x44, DifatSectors > 0 ? FatSectors : EndOfChain);
    Put32(Out, 0x48, DifatSectors);
    for (uint32_t I = 0; I < HeaderDifatCount; ++I) Put32(Out, 0x4C + 4 * I, I < FatSectors ? I : FreeSect);
    return Out;
}

// ---------------------------------------------------------------------------
// Property sets

const TPropertySetId SummaryInformationId = {0xE0, 0x85, 0x9F, 0xF2, 0xF9, 0x4F, 0x68, 0x10,
                                             0xAB, 0x91, 0x08, 0x00, 0x2B, 0x27, 0xB3, 0xD9};
const TPropertySetId DocumentSummaryInformationId = {0x02, 0xD5, 0xCD, 0xD5, 0x9C, 0x2E, 0x1B, 0x10,
                                                     0x93, 0x97, 0x08, 0x00, 0x2B, 0x2C, 0xF9, 0xAE};

namespace {
constexpr uint32_t PropertyStreamHeader = 28;   // byte order, version, system, class id, set count
constexpr uint32_t MaxPropertyCount = 65536;
}

bool ReadPropertySet(const std::string& Stream, TPropertySet& Out) {
    Out = TPropertySet{};
    const auto* Base = reinterpret_cast<const uint8_t*>(Stream.data());
    const uint64_t Size = Stream.size();
    // The 28-byte header must be followed by a 16-byte set id and a 4-byte offset, 48 bytes
    // together.
    if (Size < PropertyStreamHeader + 20 || Get16(Base) != 0xFFFE || Get32(Base + 24) == 0) return false;
    // Only the first set is read; its offset counts from the start of the stream.
    const uint64_t SetAt = Get32(Base + PropertyStreamHeader + 16);
    if (SetAt + 8 > Size) return false;
    // Cut to what the stream holds, so the checks against SetSize below keep each read inside it.
    const uint64_t SetSize = std::min<uint64_t>(Get32(Base + SetAt), Size - SetAt);
    const uint64_t Count = Get32(Base + SetAt + 4);
    if (Count > MaxPropertyCount || 8 + Count * 8 > SetSize) return false;
    for (uint64_t I = 0; I < Count; ++I) {
        const uint32_t Id = Get32(Base + SetAt + 8 + 8 * I);
        const uint64_t At = Get32(Base + SetAt + 8 + 8 * I + 4);
        // One bad or unknown value is passed over and the others are still read. Value offsets
        // count from the start of the set.
        if (At + 4 > SetSize) continue;
        const uint8_t* V = Base + SetAt + At;
        const uint64_t Left = SetSize - At - 4;
        TPropertyValue Value;
        Value.Type = Get16(V);
        if (Value.Type == PropertyTypeI2 && Left >= 2) {
            Value.Number = int16_t(Get16(V + 4));
        } else if (Value.Type == PropertyTypeI4 && Left >= 4) {
            Value.Number = int32_t(Get32(V + 4));
        } else if (Value.Type == PropertyTypeString && Left >= 4) {
            const uint64_t Length = std::min<uint64_t>(Get32(V + 4), Left - 4);
            Value.Bytes.assign(reinterpret_cast<const char*>(V + 8), size_t(Length));
            while (!Value.Bytes.empty() && Value.Bytes.back() == '\0') Value.Bytes.pop_back();
        } else {
            continue;
        }
        if (Id == PropertyCodePage) {
            // A page above 32767 is stored as a negative 16-bit number: 65001 reads as -535, and
            // the cast brings 65001 back. The page goes to CodePage, not into Values.
            if (Value.Type == PropertyTypeI2) Out.CodePage = uint16_t(Value.Number);
            continue;
        }
        Out.Values[Id] = std::move(Value);
    }
    return true;
}

std::string WritePropertySet(const TPropertySetId& Id, const TPropertySet& Set) {
    auto Put16s = [](std::string& S, uint32_t V) {
        S += char(V & 0xFF);
        S += char((V >> 8) & 0xFF);
    };
    auto Put32s = [&](std::string& S, uint32_t V) {
        Put16s(S, V & 0xFFFF);
        Put16s(S, V >> 16);
    };
    std::vector<std::pair<uint32_t, std::string>> Values;
    if (Set.CodePage >= 0) {
        std::string V;
        Put32s(V, PropertyTypeI2);
        Put32s(V, uint32_t(Set.CodePage) & 0xFFFF);
        Values.emplace_back(PropertyCodePage, V);
    }
    for (const auto& [PropId, Value] : Set.Values) {
        std::string V;
        Put32s(V, Value.Type);
        if (Value.Type == PropertyTypeString) {
            // The length counts the terminator but not the padding: "abcd" gives 5 and is followed
            // by one zero as terminator and three to fill up.
            Put32s(V, uint32_t(Value.Bytes.size() + 1));
            V += Value.Bytes;
            V += '\0';
            while (V.size() % 4) V += '\0';
        } else {
            // A 16-bit number takes four bytes too, which keeps the next value on a multiple of
            // four.
            Put32s(V, uint32_t(Value.Number));
        }
        Values.emplace_back(PropId, V);
    }
    std::string Body;
    const uint32_t TableSize = 8 + 8 * uint32_t(Values.size());
    std::string Table;
    for (const auto& [PropId, V] : Values) {
        Put32s(Table, PropId);
        // Offsets count from the start of the set, where the table comes first: with two values it
        // takes 24 bytes, so the first value is at 24 and, if that one takes 8, the second at 32.
        Put32s(Table, TableSize + uint32_t(Body.size()));
        Body += V;
    }
    std::string Out;
    Put16s(Out, 0xFFFE);
    Put16s(Out, 0);
    Put32s(Out, 0x00020006);   // the system: Windows, version 6.2
    Out += std::string(16, '\0');
    Put32s(Out, 1);
    Out.append(reinterpret_cast<const char*>(Id.data()), Id.size());
    // 28 header bytes and the 16 of the id make 44; with this field the set starts at 48.
    Put32s(Out, uint32_t(Out.size() + 4));
    Put32s(Out, TableSize + uint32_t(Body.size()));
    Put32s(Out, uint32_t(Values.size()));
    return Out + Table + Body;
}

} // namespace qv
