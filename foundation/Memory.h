#pragma once
// TMemory: the growable byte buffer behind paragraph streams, undo steps, range
// lists and every serialised record. It knows nothing of what the bytes mean;
// callers address them through Data and Size. Capacity grows in powers of two from
// 128 bytes and shrinks only when asked (ShrinkToFit) while Size stays above 0.
#include <cstdint>
#include <string>

namespace qv {

class TMemory {
public:
    uint8_t* Data = nullptr;   // owned; not valid while Capacity is 0
    int32_t Size = 0;          // bytes in use
    int32_t Capacity = 0;      // bytes allocated; 0 means no block

    TMemory() = default;
    virtual ~TMemory();
    // A buffer has identity (derived fragments and kerning tables hang state on
    // it); copy explicitly with AssignMemory.
    TMemory(const TMemory&) = delete;
    TMemory& operator=(const TMemory&) = delete;

    // Largest Size a buffer can hold: Capacity is a signed 32-bit power of two.
    static constexpr int32_t MaxSize = 1 << 30;

    void SetSize(int32_t NewSize);
    void Clear() { SetSize(0); }
    // Gives back the capacity past Size (a finished stream); its next growth
    // starts from the powers of two again. A refused shrink keeps the block.
    void ShrinkToFit();
    // Adopts a block from malloc/realloc as the content, without copying.
    void Attach(void* Block, int32_t Count);
    virtual void AssignMemory(const TMemory& Source);
    void Assign(const void* Source, int32_t Count);
    void AssignText(const std::string& Text);
    void AssignWideText(const std::u16string& Text);
    void Append(const void* Source, int32_t Count);
    void AppendMemory(const TMemory& Source) { Append(Source.Data, Source.Size); }
    void AppendByte(uint8_t Value);
    void AppendWord(uint16_t Value);
    void AppendInt(int32_t Value);
    void AppendText(const std::string& Text);
    void AppendWideText(const std::u16string& Text);
    // Room for Count bytes is made at Position (0 <= Position <= Size); the bytes
    // from Position up move towards the end.
    void Insert(const void* Source, int32_t Position, int32_t Count);
    // Removes Count bytes at Position (Position + Count <= Size).
    void Delete(int32_t Position, int32_t Count);
    // Raise EAbort when the file cannot be opened or created, Exception when it
    // reads or writes short. SaveToFile never leaves a half-written file.
    void LoadFromFile(const std::string& FileName);
    void SaveToFile(const std::string& FileName) const;

    // Little-endian reads at an offset the caller has checked.
    uint16_t WordAt(int32_t Position) const { return uint16_t(Data[Position] | (Data[Position + 1] << 8)); }
    int32_t IntAt(int32_t Position) const;
    std::string AsText() const { return Size > 0 ? std::string(reinterpret_cast<char*>(Data), size_t(Size)) : std::string(); }
};

} // namespace qv
