#pragma once
// The few Windows arithmetic and system primitives whose exact results the rest of
// the program relies on, written for Linux.
#include <cstddef>
#include <cstdint>
#include <string>

namespace qv {

// A * B / C rounded to the nearest integer, halves away from zero, computed in 64
// bits. -1 when C is 0 or the result does not fit in 32 bits, as Windows gives.
int32_t MulDiv(int32_t A, int32_t B, int32_t C);

// Milliseconds since an arbitrary start, kept to 31 bits so that the difference
// of two readings, taken with TickDiff, stays right across the wrap.
uint32_t GetTickCount31();
inline uint32_t TickDiff(uint32_t Later, uint32_t Earlier) { return (Later - Earlier) & 0x7FFFFFFFu; }

// Global memory blocks: what the clipboard and drag-and-drop hand around.
struct TGlobalBlock;
using HGLOBAL = TGlobalBlock*;
HGLOBAL GlobalAlloc(size_t Size);          // zero-filled; nullptr when it cannot be had
size_t GlobalSize(HGLOBAL Block);
void* GlobalLock(HGLOBAL Block);
void GlobalFree(HGLOBAL Block);

// Writes Size bytes to FileName without ever leaving a half-written file: the
// bytes go to a new file in the same folder, are flushed to disk, and the new file
// is renamed over the old one. An existing file keeps its permissions. Throws
// Exception naming the file and the reason on failure; the old file is untouched.
void WriteFileAtomic(const std::string& FileName, const void* Data, size_t Size);

// The program's own file, from the operating system.
std::string GetExecutablePath();

} // namespace qv
