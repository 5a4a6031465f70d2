#pragma once
// Data plugins: files of named elements read on demand, without loading the whole
// file (the sound schemes are such files). A 32-bit magic number chosen by the
// caller names the kind of file; an element's data may itself be read as a list of
// elements.
//
//   file:    magic (4 bytes), then elements up to the end of the file
//   element: L (4 bytes, the length of the rest), kind (1), n (1), name (n bytes),
//            data (L - 2 - n bytes)
//
// Integers are little-endian. Every element must lie within its range, so listing
// always moves forward and a damaged file is refused whole.
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace qv {

class TDataPlugin;

class TDPElement {
public:
    std::string Name;
    uint8_t Kind = 0;
    int64_t DataStart = 0;   // file positions
    int64_t DataEnd = 0;
    TDataPlugin* Plugin = nullptr;

    int64_t Size() const { return DataEnd - DataStart; }
    // Positions the plugin's stream at DataStart; callers then read the data.
    void Seek() const;
    // Reads the Size() bytes of data; raises Exception when the file ends early.
    void Read(void* Buffer) const;
    std::string ReadText() const;
};

class TDPElementList {
public:
    std::vector<std::unique_ptr<TDPElement>> Items;
    TDataPlugin* Plugin;

    // Lists the elements of a byte range; raises Exception when one does not fit.
    TDPElementList(int64_t Start, int64_t End, TDataPlugin* Owner);
    // The first element of that name (case-sensitive); nil when none.
    TDPElement* Find(const std::string& Name) const;
    std::string ReadText(const std::string& Name, const std::string& Default) const;
};

class TDataPlugin {
public:
    std::string Path;
    std::ifstream Stream;   // open while the plugin lives
    std::unique_ptr<TDPElementList> Elements;

    TDataPlugin() = default;
    TDataPlugin(const TDataPlugin&) = delete;   // owns the open file
    TDataPlugin& operator=(const TDataPlugin&) = delete;

    // Opens and lists the file. Shows "Cannot open file "%s"." or "File "%s" is not
    // a valid data plugin" and returns false when it cannot.
    bool Open(const std::string& FileName, uint32_t Magic);
    int64_t FileSize() const { return FFileSize; }
    // Reads exactly Count bytes at the stream's position; raises Exception otherwise.
    void ReadBytes(void* Buffer, int64_t Count);

private:
    int64_t FFileSize = 0;
};

// The path itself when that file exists or when the program's data folder has no
// file of the same name; else that data-folder file.
std::string ResolveDataPluginPath(const std::string& Path);

} // namespace qv
