/*
 * Writes compound files with TCompoundFileWriter, reads them back with TCompoundFile, and then
 * patches single fields of the bytes to see that the reader throws Exception or returns a bounded
 * result. The contents come from a formula, so a test can compute again what a stream must hold.
 * Small helpers turn sector and entry numbers from the header into byte offsets, which is how the
 * damage hits a chosen chain or directory entry. Entry numbers are taken from an undamaged file
 * first, since names may no longer be found afterwards. One last test reads a document from the
 * shared corpus, if there is one.
 */
#include "platform/CompoundFile.h"
#include "platform/Exception.h"

#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace qv {
namespace QV_FILE_NS {

// The I / 251 term keeps sectors from looking alike. I * 7 alone repeats every 256 bytes, so
// swapped sectors would go unnoticed; with seed 1, bytes 0, 256 and 512 are 13, 14 and 15.
std::string Pattern(size_t Size, int Seed) {
    std::string S(Size, '\0');
    for (size_t I = 0; I < Size; ++I) S[I] = char((I * 7 + Seed * 13 + I / 251) & 0xFF);
    return S;
}

// Each byte passes through uint8_t because a signed char of 0xFF would otherwise widen to
// 0xFFFFFFFF. The bytes 2C 01 00 00 give 300. S must reach at least to At + 3.
uint32_t Le32(const std::string& S, size_t At) {
    return uint32_t(uint8_t(S[At])) | uint32_t(uint8_t(S[At + 1])) << 8 | uint32_t(uint8_t(S[At + 2])) << 16 |
           uint32_t(uint8_t(S[At + 3])) << 24;
}
void SetLe32(std::string& S, size_t At, uint32_t V) {
    for (int I = 0; I < 4; ++I) S[At + I] = char((V >> (8 * I)) & 0xFF);
}

// A file with a large stream (regular sectors, several FAT sectors' worth), small
// streams (mini stream) and a storage.
std::string SampleFile() {
    TCompoundFileWriter W;
    // 70000 bytes take 137 sectors of 512, more than the 128 entries of one FAT sector. The 3000
    // bytes of the next stream are below the format's 4096-byte limit and go into 47 mini sectors
    // of 64.
    W.AddStream("WordDocument", Pattern(70000, 1));
    W.AddStream("1Table", Pattern(3000, 2));
    W.AddStream("\x05SummaryInformation", Pattern(200, 3));
    W.AddStream("ObjectPool/_1/Ole", Pattern(100, 4));
    W.AddStream("Data", "");
    return W.Save();
}

// The header keeps the first directory sector at 0x30, and the added 1 skips the header itself.
// With start sector 10, entry 5 is at 11 * 512 + 5 * 128 = 6272.
size_t DirEntryOffset(const std::string& File, uint32_t Entry) {
    // The writer's directory fits in consecutive sectors.
    return (size_t(Le32(File, 0x30)) + 1) * 512 + size_t(Entry) * 128;
}
// The header lists the FAT sectors from 0x4C, each with 128 entries of four bytes. Sector 130 is
// entry 2 of the second one, 8 bytes in. This holds for the 109 FAT sectors that the header can
// list.
size_t FatEntryOffset(const std::string& File, uint32_t Sector) {
    const uint32_t FatSector = Le32(File, 0x4C + 4 * (Sector / 128));
    return (size_t(FatSector) + 1) * 512 + 4 * (Sector % 128);
}

TEST(CompoundFileTest, WrittenFilesReadBackWhole) {
    const std::string Bytes = SampleFile();
    TCompoundFile F(Bytes);
    EXPECT_EQ(F.MajorVersion(), 3);
    EXPECT_EQ(F.ReadStream("WordDocument"), Pattern(70000, 1));
    EXPECT_EQ(F.ReadStream("1table"), Pattern(3000, 2));  // names compare without case
    EXPECT_EQ(F.ReadStream("\x05SummaryInformation"), Pattern(200, 3));
    EXPECT_EQ(F.ReadStream("Data"), "");
    EXPECT_TRUE(F.HasStream("WordDocument"));
    EXPECT_FALSE(F.HasStream("0Table"));
    EXPECT_FALSE(F.HasStream("ObjectPool"));  // a storage, not a stream
    const uint32_t Pool = F.Find("ObjectPool");
    ASSERT_NE(Pool, TCompoundFile::NoEntry);
    // Find looks inside the given storage, so a nested path is followed one level at a time.
    const uint32_t Sub = F.Find("_1", Pool);
    ASSERT_NE(Sub, TCompoundFile::NoEntry);
    EXPECT_EQ(F.ReadStream(F.Find("Ole", Sub)), Pattern(100, 4));
    // The four streams at the top and ObjectPool; what lies inside the storage is not counted.
    EXPECT_EQ(F.Children().size(), 5u);
    EXPECT_THROW(F.ReadStream("Missing"), Exception);

    // The same through a file on disk.
    test::TScratchFolder Folder;
    test::WriteFile(Folder.File("a.cfb"), Bytes);
    EXPECT_EQ(TCompoundFile::FromFile(Folder.File("a.cfb")).ReadStream("1Table"), Pattern(3000, 2));
}

// Past 109 FAT sectors (a file of about 7 MB) the FAT sectors are listed in DIFAT
// sectors: a large document must still be written, and read back whole.
TEST(CompoundFileTest, FilesLargerThanTheHeadersFatListReadBackWhole) {
    // The first size needs just over 109 FAT sectors and so one DIFAT sector; the second needs
    // more than 380 and so three, which must be chained.
    for (const size_t Size : {size_t(7200000), size_t(25000000)}) {
        TCompoundFileWriter W;
        W.AddStream("WordDocument", Pattern(Size, 5));
        W.AddStream("1Table", Pattern(5000, 6));
        W.AddStream("\x05SummaryInformation", Pattern(300, 7));
        std::string Bytes;
        ASSERT_NO_THROW(Bytes = W.Save()) << Size;
        const uint32_t FatSectors = Le32(Bytes, 0x2C);
        EXPECT_GT(FatSectors, 109u) << Size;
        // A DIFAT sector holds 127 FAT sector numbers and a link to the next one. Adding 126
        // rounds up: 111 FAT sectors leave 2 over, and (2 + 126) / 127 is 1.
        EXPECT_EQ(Le32(Bytes, 0x48), (FatSectors - 109 + 126) / 127) << Size;
        // Every sector the file holds is covered by the FAT, and none beyond it.
        EXPECT_EQ(Bytes.size() % 512, 0u);
        EXPECT_LE((Bytes.size() - 512) / 512, size_t(FatSectors) * 128);
        TCompoundFile F(Bytes);
        // Compared inside EXPECT_TRUE so that a failure does not print megabytes.
        EXPECT_TRUE(F.ReadStream("WordDocument") == Pattern(Size, 5)) << Size;
        EXPECT_EQ(F.ReadStream("1Table"), Pattern(5000, 6));
        EXPECT_EQ(F.ReadStream("\x05SummaryInformation"), Pattern(300, 7));
    }
}

TEST(CompoundFileTest, DamagedStructuresFailWithoutHangingOrOverreading) {
    const std::string Good = SampleFile();
    const TCompoundFile Reference(Good);
    const uint32_t Big = Reference.Find("WordDocument");
    const uint32_t Small = Reference.Find("1Table");
    const uint32_t BigStart = Reference.Entries()[Big].StartSector;
    // When OpenFails is set the other two flags are not looked at, as there is no open file to
    // read from.
    struct TCase {
        const char* Name;
        std::function<void(std::string&)> Damage;
        bool OpenFails;
        bool BigFails;
        bool SmallFails;
    };
    const TCase Cases[] = {
        {"bad signature", [](std::string& S) { S[0] = 'X'; }, true, true, true},
        {"sector size 2^20", [](std::string& S) { S[0x1E] = 20; }, true, true, true},
        {"header only", [](std::string& S) { S.resize(512); }, true, true, true},
        {"FAT sector out of the file", [](std::string& S) { SetLe32(S, 0x4C, 0x00FFFFFF); }, true, true, true},
        {"directory start out of the file", [](std::string& S) { SetLe32(S, 0x30, 0x7FFFFFF0); }, true, true, true},
        {"chain loops on itself",
         [&](std::string& S) { SetLe32(S, FatEntryOffset(S, BigStart + 3), BigStart); }, false, true, false},
        {"chain leaves the file",
         [&](std::string& S) { SetLe32(S, FatEntryOffset(S, BigStart + 3), 0x00FFFFF0); }, false, true, false},
        {"mini chain loops",
         [&](std::string& S) {
             // The header has the first mini FAT sector at 0x3C. The third entry of the stream's
             // chain is pointed back at its first, so the chain runs First, First + 1, First + 2,
             // First. The large stream does not use the mini FAT and must still read whole.
             const uint32_t MiniFat = Le32(S, 0x3C);
             const uint32_t First = Reference.Entries()[Small].StartSector;
             SetLe32(S, (size_t(MiniFat) + 1) * 512 + 4 * (First + 2), First);
         },
         false, false, true},
        {"DIFAT chain loops",
         [&](std::string& S) {
             // Turns the large stream's first sector into a DIFAT sector that lists no FAT sector.
             // Its last four bytes, at 127 * 4 = 508, name the sector itself as the next, and the
             // header's DIFAT start at 0x44 leads there.
             const size_t At = (size_t(BigStart) + 1) * 512;
             for (size_t I = 0; I < 512; I += 4) SetLe32(S, At + I, 0xFFFFFFFF);
             SetLe32(S, At + 508, BigStart);
             SetLe32(S, 0x44, BigStart);
         },
         true, true, true},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        // Each case damages a fresh copy, so that no damage carries over to the next.
        std::string Bytes = Good;
        C.Damage(Bytes);
        if (C.OpenFails) {
            EXPECT_THROW(TCompoundFile{Bytes}, Exception);
            continue;
        }
        TCompoundFile F(Bytes);
        if (C.BigFails) {
            EXPECT_THROW(F.ReadStream(Big), Exception);
        } else {
            EXPECT_EQ(F.ReadStream(Big), Pattern(70000, 1));
        }
        if (C.SmallFails) {
            EXPECT_THROW(F.ReadStream(Small), Exception);
        } else {
            EXPECT_EQ(F.ReadStream(Small), Pattern(3000, 2));
        }
    }
}

TEST(CompoundFileTest, SizesAndTreesFromTheFileAreNotTrusted) {
    std::string Bytes = SampleFile();
    const TCompoundFile Reference(Bytes);
    const uint32_t Big = Reference.Find("WordDocument");
    // A stream claiming 4 GB gives only what its chain holds, without allocating more.
    SetLe32(Bytes, DirEntryOffset(Bytes, Big) + 0x78, 0xFFFFFFF0);
    // A sibling tree that loops back on itself still lists each entry once.
    const uint32_t Top = Le32(Bytes, DirEntryOffset(Bytes, 0) + 0x4C);
    // Within an entry, 0x44 is the left sibling, 0x48 the right one and 0x4C the child. The top
    // entry becomes its own left sibling, and the right sibling of "Data" becomes the root, entry
    // 0.
    SetLe32(Bytes, DirEntryOffset(Bytes, Top) + 0x44, Top);
    SetLe32(Bytes, DirEntryOffset(Bytes, Reference.Find("Data")) + 0x48, 0);
    // A name without its terminator stops at 31 characters.
    for (size_t I = 0; I < 64; ++I) Bytes[DirEntryOffset(Bytes, Reference.Find("Data")) + I] = 'A';
    // The length claims far more than the 64-byte name field, which has room for 31 characters and
    // a terminator. Writing four bytes also clears the type and colour bytes after the length.
    SetLe32(Bytes, DirEntryOffset(Bytes, Reference.Find("Data")) + 0x40, 0xFFFF);
    TCompoundFile F(Bytes);
    const std::string Read = F.ReadStream(Big);
    // The chain of 137 sectors holds 70144 bytes, so the read may run a little past the real 70000
    // but never past the size of the file.
    EXPECT_GE(Read.size(), 70000u);
    EXPECT_LE(Read.size(), Bytes.size());
    EXPECT_EQ(Read.substr(0, 70000), Pattern(70000, 1));
    EXPECT_LE(F.Children().size(), 5u);
    for (const TCompoundEntry& E : F.Entries()) EXPECT_LE(E.Name.size(), 31u);

    // A file cut in half opens or fails, and its streams read short or fail.
    for (size_t Cut : {size_t(600), Bytes.size() / 2, Bytes.size() - 100}) {
        SCOPED_TRACE(Cut);
        // The outer try covers a file that does not open, the inner one a single stream, so the
        // streams after a failing one are still read.
        try {
            TCompoundFile Part(Bytes.substr(0, Cut));
            for (uint32_t I = 0; I < Part.Entries().size(); ++I) {
                try {
                    if (Part.Entries()[I].Type == TCompoundEntryType::Stream) {
                        EXPECT_LE(Part.ReadStream(I).size(), Bytes.size());
                    }
                } catch (const Exception&) {
                }
            }
        } catch (const Exception&) {
        }
    }
}

TEST(CompoundFileTest, ReadsDocFilesOfOtherPrograms) {
    const std::string Path = test::CorpusPath("doc/Bug47286.doc");
    if (!std::filesystem::exists(Path)) GTEST_SKIP() << "no shared corpus";
    const TCompoundFile F = TCompoundFile::FromFile(Path);
    ASSERT_TRUE(F.HasStream("WordDocument"));
    const std::string Word = F.ReadStream("WordDocument");
    ASSERT_GE(Word.size(), 2u);
    // The low byte comes first: EC A5 in the file is 0xA5EC.
    EXPECT_EQ(uint8_t(Word[0]) | uint8_t(Word[1]) << 8, 0xA5EC);
    EXPECT_TRUE(F.HasStream("1Table") || F.HasStream("0Table"));
}

} // namespace QV_FILE_NS
} // namespace qv
