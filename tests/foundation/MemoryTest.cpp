#include "foundation/Memory.h"
#include "foundation/SlotBlocks.h"
#include "platform/Exception.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <vector>

namespace qv {
namespace QV_FILE_NS {

std::string Bytes(const TMemory& M) { return M.AsText(); }

// Slots from several blocks never overlap and keep what is written in them; a
// slot given back is the next one taken; blocks whose slots all came back are
// freed but for the last one with room.
TEST(SlotBlocks, SlotsKeepTheirBytesAndEmptyBlocksGoBack) {
    constexpr size_t SlotBytes = 104;
    TSlotBlocks Blocks(SlotBytes);
    const int32_t PerBlock = Blocks.SlotsPerBlock();
    ASSERT_GT(PerBlock, 600);
    std::vector<uint8_t*> Slots;
    for (int32_t I = 0; I < PerBlock * 3 + 5; ++I) {
        auto* Slot = static_cast<uint8_t*>(Blocks.Take());
        ASSERT_EQ(reinterpret_cast<uintptr_t>(Slot) % 8, 0u);
        std::memset(Slot, uint8_t(I * 7), SlotBytes);
        Slots.push_back(Slot);
    }
    EXPECT_EQ(Blocks.BlockCount(), 4u);
    auto Intact = [&](size_t I) {
        for (size_t B = 0; B < SlotBytes; ++B)
            if (Slots[I][B] != uint8_t(I * 7)) return false;
        return true;
    };
    for (size_t I = 0; I < Slots.size(); ++I) ASSERT_TRUE(Intact(I)) << I;

    // A slot of a full block comes back and is taken again: no new block. (Its
    // first word held the link of the slots given back.)
    uint8_t* Back = Slots[10];
    Blocks.Give(Back);
    EXPECT_EQ(Blocks.Take(), Back);
    EXPECT_EQ(Blocks.BlockCount(), 4u);
    std::memset(Back, uint8_t(10 * 7), SlotBytes);

    // The whole second block comes back: it is freed, the others keep their bytes.
    for (int32_t I = PerBlock; I < 2 * PerBlock; ++I) Blocks.Give(Slots[size_t(I)]);
    EXPECT_EQ(Blocks.BlockCount(), 3u);
    for (size_t I = 0; I < Slots.size(); ++I)
        if (I < size_t(PerBlock) || I >= size_t(2 * PerBlock)) ASSERT_TRUE(Intact(I)) << I;

    for (size_t I = 0; I < Slots.size(); ++I)
        if (I < size_t(PerBlock) || I >= size_t(2 * PerBlock)) Blocks.Give(Slots[I]);
    EXPECT_EQ(Blocks.BlockCount(), 1u);
    // The block kept serves again.
    Blocks.Give(Blocks.Take());
    EXPECT_EQ(Blocks.BlockCount(), 1u);
}

TEST(Memory, GrowsInPowersOfTwoFrom128AndKeepsContent) {
    TMemory M;
    EXPECT_EQ(M.Capacity, 0);
    M.SetSize(1);
    EXPECT_EQ(M.Capacity, 128);
    M.Data[0] = 0x5A;
    M.SetSize(129);
    EXPECT_EQ(M.Capacity, 256);
    EXPECT_EQ(M.Data[0], 0x5A);
    M.SetSize(300);
    EXPECT_EQ(M.Capacity, 512);
}

TEST(Memory, ShrinkKeepsTheBlockUntilEmpty) {
    TMemory M;
    M.SetSize(200);
    M.SetSize(5);
    EXPECT_EQ(M.Capacity, 256);
    EXPECT_EQ(M.Size, 5);
    M.SetSize(0);
    EXPECT_EQ(M.Capacity, 0);
    EXPECT_EQ(M.Data, nullptr);
    M.AppendByte(7);
    EXPECT_EQ(M.Capacity, 128);
    M.SetSize(0);
    M.SetSize(0);   // the same size again changes nothing
    EXPECT_EQ(M.Capacity, 0);
}

TEST(Memory, AppendsLittleEndian) {
    TMemory M;
    M.AppendWord(0x1234);
    M.AppendInt(1);
    M.AppendInt(-2);
    ASSERT_EQ(M.Size, 10);
    const uint8_t Expected[] = {0x34, 0x12, 1, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(std::memcmp(M.Data, Expected, 10), 0);
    EXPECT_EQ(M.WordAt(0), 0x1234);
    EXPECT_EQ(M.IntAt(6), -2);
}

TEST(Memory, EmptyTextsAppendNothing) {
    TMemory M;
    M.AppendText("");
    M.AppendWideText(u"");
    EXPECT_EQ(M.Size, 0);
    EXPECT_EQ(M.Capacity, 0);
    M.AppendWideText(u"AB");
    EXPECT_EQ(Bytes(M), std::string("A\0B\0", 4));
}

TEST(Memory, InsertAndDeleteMoveOverlappingTails) {
    TMemory M;
    M.AssignText("abcdefghij");
    M.Insert("XY", 0, 2);
    EXPECT_EQ(Bytes(M), "XYabcdefghij");
    M.Insert("Z", M.Size, 1);   // at the end: an append
    EXPECT_EQ(Bytes(M), "XYabcdefghijZ");
    M.Insert("123", 5, 3);
    EXPECT_EQ(Bytes(M), "XYabc123defghijZ");
    M.Delete(1, 6);
    EXPECT_EQ(Bytes(M), "X3defghijZ");
    M.Delete(0, M.Size);
    EXPECT_EQ(M.Size, 0);
    EXPECT_EQ(M.Capacity, 0);
}

TEST(Memory, InsertAcrossWordBoundariesOfLongBuffers) {
    // The tail moves in whole words and then bytes; every split must come out right.
    for (int Tail = 0; Tail < 9; ++Tail) {
        TMemory M;
        std::string Text;
        for (int I = 0; I < 200 + Tail; ++I) Text += char('a' + I % 26);
        M.AssignText(Text);
        M.Insert("+++++", 100, 5);
        std::string Want = Text;
        Want.insert(100, "+++++");
        EXPECT_EQ(Bytes(M), Want) << "tail " << Tail;
        M.Delete(100, 5);
        EXPECT_EQ(Bytes(M), Text);
    }
}

TEST(Memory, AttachAdoptsBlockAndGrowsFromIt) {
    TMemory M;
    auto* Block = static_cast<uint8_t*>(std::malloc(1000));
    std::memset(Block, 9, 1000);
    M.Attach(Block, 1000);
    EXPECT_EQ(M.Size, 1000);
    EXPECT_EQ(M.Capacity, 1000);
    M.AppendByte(1);
    EXPECT_EQ(M.Capacity, 1024);
    EXPECT_EQ(M.Data[999], 9);
    EXPECT_EQ(M.Data[1000], 1);
}

TEST(Memory, AssignMemoryCopies) {
    TMemory A, B;
    A.AssignText("hello");
    B.AssignMemory(A);
    EXPECT_EQ(Bytes(B), "hello");
    B.AssignMemory(B);   // self-assignment keeps the bytes
    EXPECT_EQ(Bytes(B), "hello");
    TMemory Empty;
    B.AssignMemory(Empty);
    EXPECT_EQ(B.Capacity, 0);
}

TEST(Memory, RefusesSizesBeyondItsRange) {
    TMemory M;
    M.AppendByte(1);
    EXPECT_THROW(M.SetSize(TMemory::MaxSize + 1), EOutOfMemory);
    EXPECT_EQ(M.Size, 1);   // unchanged after the failure
    EXPECT_EQ(M.Capacity, 128);
    EXPECT_THROW(M.SetSize(-1), EOutOfMemory);
}

TEST(Memory, FilesRoundTripAndFailSilently) {
    test::TScratchFolder Dir;
    TMemory M;
    M.AssignText("line one\r\nline two");
    M.SaveToFile(Dir.File("a.bin"));
    TMemory L;
    L.LoadFromFile(Dir.File("a.bin"));
    EXPECT_EQ(Bytes(L), "line one\r\nline two");

    test::WriteFile(Dir.File("empty.bin"), "");
    L.LoadFromFile(Dir.File("empty.bin"));
    EXPECT_EQ(L.Size, 0);
    EXPECT_EQ(L.Capacity, 0);

    TMemory Kept;
    Kept.AssignText("kept");
    EXPECT_THROW(Kept.LoadFromFile(Dir.File("missing.bin")), EAbort);
    EXPECT_EQ(Bytes(Kept), "kept");
    EXPECT_THROW(Kept.SaveToFile(Dir.File("no/such/folder/x.bin")), EAbort);
}

TEST(Memory, SaveReplacesWholeAndKeepsPermissions) {
    test::TScratchFolder Dir;
    std::string Name = Dir.File("doc.rtf");
    test::WriteFile(Name, std::string(5000, 'x'));
    chmod(Name.c_str(), 0600);
    TMemory M;
    M.AssignText("short");
    M.SaveToFile(Name);
    EXPECT_EQ(test::ReadFile(Name), "short");
    struct stat St {};
    ASSERT_EQ(stat(Name.c_str(), &St), 0);
    EXPECT_EQ(St.st_mode & 0777, 0600u);
}

} // namespace
} // namespace qv
