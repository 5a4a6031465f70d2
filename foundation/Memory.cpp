/*
 * Holds a growable byte buffer built on malloc and realloc, and a pool that hands out equal-sized
 * slots cut from aligned blocks. The buffer's assigning, appending, inserting and deleting methods
 * go through SetSize, which decides whether the block grows, stays or is freed, so a pointer into
 * Data may be stale after such a call. Loading fills a second buffer and then takes over its
 * block. In the pool, Take and Give keep FWithRoom as the list of blocks that still have a free
 * slot, and a listed block's RoomIndex must match its place there.
 */
#include "foundation/Memory.h"
#include "foundation/SlotBlocks.h"

#include "platform/Exception.h"
#include "platform/WinApi.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace qv {

TMemory::~TMemory() {
    if (Size > 0) std::free(Data);
}

void TMemory::SetSize(int32_t NewSize) {
    if (NewSize == Size) return;
    if (NewSize < 0 || NewSize > MaxSize) throw EOutOfMemory();
    if (NewSize == 0) {
        std::free(Data);
        Data = nullptr;
        Size = 0;
        Capacity = 0;
        return;
    }
    // Shrinking keeps the block, so growing again within Capacity needs no allocation.
    if (NewSize <= Capacity) {
        Size = NewSize;
        return;
    }
    // A first request for 300 bytes gets 512 (128, 256, 512). The MaxSize check above ends the
    // doubling at 2^30, inside int32_t. Bytes gained by growing are not cleared.
    int32_t NewCapacity = 128;
    while (NewCapacity < NewSize) NewCapacity *= 2;
    // On failure the previous block, Size and Capacity stay as they were.
    void* Block = Capacity == 0 ? std::malloc(size_t(NewCapacity)) : std::realloc(Data, size_t(NewCapacity));
    if (!Block) throw EOutOfMemory();
    Data = static_cast<uint8_t*>(Block);
    Capacity = NewCapacity;
    Size = NewSize;
}

void TMemory::ShrinkToFit() {
    if (Size <= 0 || Capacity <= Size) return;
    if (void* Block = std::realloc(Data, size_t(Size))) {
        Data = static_cast<uint8_t*>(Block);
        Capacity = Size;
    }
}

// Clear frees the old block first, so Block must not be this buffer's own Data. Capacity becomes
// exactly Count, so the next growth reallocates.
void TMemory::Attach(void* Block, int32_t Count) {
    Clear();
    Data = static_cast<uint8_t*>(Block);
    Size = Count;
    Capacity = Count;
}

void TMemory::AssignMemory(const TMemory& Source) {
    if (&Source == this) return;
    Assign(Source.Data, Source.Size);
}

void TMemory::Assign(const void* Source, int32_t Count) {
    SetSize(Count);
    if (Count > 0) std::memmove(Data, Source, size_t(Count));
}

void TMemory::AssignText(const std::string& Text) { Assign(Text.data(), int32_t(Text.size())); }

void TMemory::AssignWideText(const std::u16string& Text) { Assign(Text.data(), int32_t(Text.size() * 2)); }

void TMemory::Append(const void* Source, int32_t Count) {
    if (Count <= 0) return;
    // Compared by subtraction because Size + Count could overflow int32_t.
    if (Count > MaxSize - Size) throw EOutOfMemory();
    int32_t Old = Size;
    // Growing may move the block, so Source must not point into this buffer.
    SetSize(Old + Count);
    std::memcpy(Data + Old, Source, size_t(Count));
}

void TMemory::AppendByte(uint8_t Value) {
    SetSize(Size + 1);
    Data[Size - 1] = Value;
}

void TMemory::AppendWord(uint16_t Value) {
    SetSize(Size + 2);
    Data[Size - 2] = uint8_t(Value);
    Data[Size - 1] = uint8_t(Value >> 8);
}

// The low byte goes first on every machine: 0x01020304 is stored as 04 03 02 01, which IntAt reads
// back.
void TMemory::AppendInt(int32_t Value) {
    SetSize(Size + 4);
    uint32_t V = uint32_t(Value);
    for (int I = 0; I < 4; ++I) Data[Size - 4 + I] = uint8_t(V >> (8 * I));
}

void TMemory::AppendText(const std::string& Text) { Append(Text.data(), int32_t(Text.size())); }

void TMemory::AppendWideText(const std::u16string& Text) { Append(Text.data(), int32_t(Text.size() * 2)); }

void TMemory::Insert(const void* Source, int32_t Position, int32_t Count) {
    if (Count <= 0) return;
    if (Count > MaxSize - Size) throw EOutOfMemory();
    int32_t Old = Size;
    SetSize(Old + Count);
    // Inserting 3 bytes at 2 into 10 moves 8 bytes from 2 to 5; the stretches overlap, hence
    // memmove.
    std::memmove(Data + Position + Count, Data + Position, size_t(Old - Position));
    std::memcpy(Data + Position, Source, size_t(Count));
}

void TMemory::Delete(int32_t Position, int32_t Count) {
    if (Count <= 0) return;
    // The tail must move before SetSize, which frees the block when nothing is left.
    std::memmove(Data + Position, Data + Position + Count, size_t(Size - Position - Count));
    SetSize(Size - Count);
}

int32_t TMemory::IntAt(int32_t Position) const {
    uint32_t V = 0;
    for (int I = 0; I < 4; ++I) V |= uint32_t(Data[Position + I]) << (8 * I);
    return int32_t(V);
}

void TMemory::LoadFromFile(const std::string& FileName) {
    int Fd = ::open(FileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (Fd < 0) Abort();
    struct stat St {};
    if (::fstat(Fd, &St) != 0 || !S_ISREG(St.st_mode)) {
        ::close(Fd);
        Abort();
    }
    // Tested before the size is narrowed to int32_t below.
    if (St.st_size > MaxSize) {
        ::close(Fd);
        throw Exception("The file \"" + FileName + "\" is too large to load (" + std::to_string(St.st_size) + " bytes)");
    }
    // Read into a fresh buffer so this one stays unchanged when the read fails.
    TMemory Fresh;
    Fresh.SetSize(int32_t(St.st_size));
    int32_t Done = 0;
    while (Done < Fresh.Size) {
        ssize_t N = ::read(Fd, Fresh.Data + Done, size_t(Fresh.Size - Done));
        if (N < 0 && errno == EINTR) continue;
        // A read of 0 means the file ended sooner than fstat said; the count check below reports
        // that and read errors alike.
        if (N <= 0) break;
        Done += int32_t(N);
    }
    ::close(Fd);
    if (Done != Fresh.Size)
        throw Exception("Could not read the whole file \"" + FileName + "\": " + std::to_string(Done) + " of " +
                        std::to_string(Fresh.Size) + " bytes");
    Clear();
    if (Fresh.Size > 0) {
        Attach(Fresh.Data, Fresh.Size);
        // Attach set Capacity to the size, but the block may be larger. Clearing Fresh's fields
        // then keeps its destructor from freeing the block handed over.
        Capacity = Fresh.Capacity;
        Fresh.Data = nullptr;
        Fresh.Size = Fresh.Capacity = 0;
    }
}

void TMemory::SaveToFile(const std::string& FileName) const {
    try {
        WriteFileAtomic(FileName, Data, size_t(Size));
    } catch (const Exception&) {
        // A target that cannot be created at all is the silent abort callers expect;
        // a write that fails half-way is reported.
        if (::access(FileName.c_str(), F_OK) != 0) {
            // "a/b" tests folder "a", "b" tests the current folder, and "/b" leaves an empty name
            // that becomes the root.
            std::string Folder = FileName.rfind('/') == std::string::npos ? "." : FileName.substr(0, FileName.rfind('/'));
            if (Folder.empty()) Folder = "/";
            if (::access(Folder.c_str(), W_OK) != 0) Abort();
        }
        throw;
    }
}

} // namespace qv

// ---------------------------------------------------------------------------
// TSlotBlocks

namespace qv {

struct TSlotBlocks::TBlock {
    void* Free = nullptr;    // slots given back, linked through their first word
    int32_t Used = 0;        // slots handed out and not given back
    int32_t Fresh = 0;       // slots from here on were never handed out
    int32_t RoomIndex = -1;  // in FWithRoom; -1 while every slot is used
};

namespace {
constexpr size_t SlotsStart = 32;
static_assert(SlotsStart >= 24 && SlotsStart % 16 == 0, "the block header fits before the first slot");
} // namespace

// A slot must hold a pointer while it is free, and sizes round up to a multiple of 8: 3 becomes 8,
// 20 becomes 24.
TSlotBlocks::TSlotBlocks(size_t SlotBytes)
    : FSlotBytes((std::max<size_t>(SlotBytes, sizeof(void*)) + 7) & ~size_t(7)),
      FPerBlock(int32_t((BlockBytes - SlotsStart) / FSlotBytes)) {}

TSlotBlocks::~TSlotBlocks() {
    for (TBlock* Block : FWithRoom) std::free(Block);
}

void* TSlotBlocks::Take() {
    if (FWithRoom.empty()) {
        // Aligning the block to its own size lets Give find the header from a slot address by
        // masking.
        void* Raw = std::aligned_alloc(BlockBytes, BlockBytes);
        if (!Raw) throw std::bad_alloc();
        TBlock* Fresh = new (Raw) TBlock();
        Fresh->RoomIndex = 0;
        FWithRoom.push_back(Fresh);
        ++FBlockCount;
    }
    TBlock* Block = FWithRoom.back();
    void* Slot;
    // Returned slots are reused first, the latest one first; untouched ones follow by index, so
    // 24-byte slots start at 32, 56, 80.
    if (Block->Free) {
        Slot = Block->Free;
        Block->Free = *static_cast<void**>(Slot);
    } else {
        Slot = reinterpret_cast<uint8_t*>(Block) + SlotsStart + size_t(Block->Fresh++) * FSlotBytes;
    }
    // A full block leaves the list; it is the last entry, so pop_back removes the right one.
    if (++Block->Used == FPerBlock) {
        FWithRoom.pop_back();
        Block->RoomIndex = -1;
    }
    return Slot;
}

void TSlotBlocks::Give(void* Slot) noexcept {
    if (!Slot) return;
    TBlock* Block = reinterpret_cast<TBlock*>(reinterpret_cast<uintptr_t>(Slot) & ~uintptr_t(BlockBytes - 1));
    *static_cast<void**>(Slot) = Block->Free;
    Block->Free = Slot;
    // The block was full and unlisted, and has room again with this slot.
    if (Block->RoomIndex < 0) {
        Block->RoomIndex = int32_t(FWithRoom.size());
        FWithRoom.push_back(Block);
    }
    // An empty block is freed only while another block has room, so alternating Take and Give does
    // not allocate each time. The last entry fills its place in the list and takes over its index.
    if (--Block->Used == 0 && FWithRoom.size() > 1) {
        TBlock* Last = FWithRoom.back();
        FWithRoom[size_t(Block->RoomIndex)] = Last;
        Last->RoomIndex = Block->RoomIndex;
        FWithRoom.pop_back();
        std::free(Block);
        --FBlockCount;
    }
}

} // namespace qv
