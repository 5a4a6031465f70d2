#pragma once
// The settings store. Every setting of the program is read and written through
// TSettingsStorage: named sections holding named booleans, integers and strings.
// The base class holds nothing (every read gives its default, writes are
// dropped); TRegistryEx keeps the values in the per-user store, TIniFile in the
// text file "Quenvale.ini". Long strings, byte blocks and UTF-16 texts are built
// from plain string values, so both stores hold the same data in the same shape.
// TFileList is a most-recently-used list of files or folders kept in a section.
#include "platform/Registry.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qv {

class TSettingsStorage {
public:
    // Put before every section name; the options holder sets it to
    // "\Software\Quenvale Word Processor\" each time it hands the store out.
    std::string Prefix;

    TSettingsStorage() = default;
    virtual ~TSettingsStorage() = default;
    TSettingsStorage(const TSettingsStorage&) = delete;
    TSettingsStorage& operator=(const TSettingsStorage&) = delete;

    virtual bool SectionExists(const std::string& Name);
    // Makes Prefix + Name the section of the following reads and writes.
    virtual void OpenSection(const std::string& Name);
    virtual bool ReadBool(const std::string& Name, bool Default);
    // A missing value gives Default unchanged (also outside Minimum..Maximum); a
    // stored value outside the range is clamped to it.
    virtual int32_t ReadInteger(const std::string& Name, int32_t Minimum, int32_t Maximum, int32_t Default);
    virtual std::string ReadString(const std::string& Name, const std::string& Default);
    virtual void WriteBool(const std::string& Name, bool Value);
    virtual void WriteInteger(const std::string& Name, int32_t Value);
    virtual void WriteString(const std::string& Name, const std::string& Value);
    // Puts what was written on disk now; throws Exception naming the file and the
    // reason when it cannot, and the previous file stays whole. The base class has
    // nothing to write.
    virtual void Commit() {}

    // A long string is a section of its own named Name (opened with OpenSection, so
    // it replaces the current section): "Count" and the pieces "0", "1" ... of
    // about 512 characters.
    std::string ReadLongString(const std::string& Name, const std::string& Default);
    void WriteLongString(const std::string& Name, const std::string& Text);
    // A byte block as a long string of lower-case hexadecimal text.
    std::vector<uint8_t> ReadBinary(const std::string& Name);
    void WriteBinary(const std::string& Name, const void* Block, int Count);
    // Exactly N bytes as one hexadecimal value of the current section; text of any
    // other length gives the N bytes of Default.
    void ReadBinaryValue(const std::string& Name, void* Target, const void* Default, int N);
    void WriteBinaryValue(const std::string& Name, const void* Block, int N);
    // UTF-16 text kept as one UTF-8 string value.
    std::u16string ReadWideString(const std::string& Name, const std::u16string& Default);
    void WriteWideString(const std::string& Name, const std::u16string& Value);
};

// Lower-case hexadecimal text of a byte block, two characters a byte.
std::string BytesToHexText(const void* Block, size_t Count);
// Decodes pairs (either case) until a pair that is not two hexadecimal digits.
std::vector<uint8_t> HexTextToBytes(const std::string& Text);

// The per-user store. A section is the key Prefix + name, taken from the root
// because the prefix begins with "\".
class TRegistryEx : public TSettingsStorage {
public:
    // HiveFileName empty: the per-user store.
    explicit TRegistryEx(const std::string& HiveFileName = {});
    std::unique_ptr<TRegistry> Registry;

    bool SectionExists(const std::string& Name) override;
    void OpenSection(const std::string& Name) override;
    bool ReadBool(const std::string& Name, bool Default) override;
    int32_t ReadInteger(const std::string& Name, int32_t Minimum, int32_t Maximum, int32_t Default) override;
    std::string ReadString(const std::string& Name, const std::string& Default) override;
    void WriteBool(const std::string& Name, bool Value) override;
    void WriteInteger(const std::string& Name, int32_t Value) override;
    void WriteString(const std::string& Name, const std::string& Value) override;
    void Commit() override;
};

// One section read from a text file: its values in file order, found by name
// ignoring ASCII case. When a name occurs twice, the later line wins.
class TIniFileGroup {
public:
    std::map<std::string, int> Names;   // folded name -> index into Values
    std::vector<std::string> Values;
    const std::string* Find(const std::string& Name) const;
};

// The text file store. In reading mode the whole file is parsed once when the
// object is made; writes are not kept. In writing mode (for saving) the existing
// file is not read: the lines are collected and replace the file on Commit, or
// when the object is destroyed.
class TIniFile : public TSettingsStorage {
public:
    TIniFile(std::string FileName, bool Writing);
    ~TIniFile() override;

    const std::string FileName;
    const bool Writing;
    std::vector<std::string> Lines;   // writing mode: the output lines in order

    bool SectionExists(const std::string& Name) override;
    void OpenSection(const std::string& Name) override;
    bool ReadBool(const std::string& Name, bool Default) override;
    int32_t ReadInteger(const std::string& Name, int32_t Minimum, int32_t Maximum, int32_t Default) override;
    std::string ReadString(const std::string& Name, const std::string& Default) override;
    void WriteBool(const std::string& Name, bool Value) override;
    void WriteInteger(const std::string& Name, int32_t Value) override;
    void WriteString(const std::string& Name, const std::string& Value) override;
    // Writing mode: the lines joined with CR LF replace the file atomically.
    void Commit() override;

    // Reading mode: adds the sections and values of a file's text (what the
    // constructor does with the file).
    void LoadText(const std::string& Text);
    // Reading mode: the sections found, by folded name.
    const std::map<std::string, std::unique_ptr<TIniFileGroup>>& Groups() const { return FGroups; }

private:
    std::map<std::string, std::unique_ptr<TIniFileGroup>> FGroups;
    TIniFileGroup* CurrentGroup = nullptr;
    bool FCommitted = false;
};

// The integer of a stored text as the text store reads it: optional leading
// blanks and sign, decimal digits or "$" and hexadecimal digits, nothing after.
bool ParseIniInteger(const std::string& Text, int32_t& Value);

// A most-recently-used list of files (Kind 0) or folders (Kind 1), the most
// recent first, stored in a section as "Count" and the items "A", "B" ... in
// portable form; a folder list also stores "Locked".
class TFileList {
public:
    static constexpr int MaxStored = 30;

    std::vector<std::string> Items;
    uint8_t Kind = 0;
    bool Locked = false;

    int Count() const { return int(Items.size()); }
    void LoadFromStorage(TSettingsStorage& Storage);
    void SaveToStorage(TSettingsStorage& Storage) const;
    // Moves or inserts Path at the top, keeping at most "DocsToKeep" entries;
    // nothing while Locked.
    void AddRecent(const std::string& Path);
    // Unless Locked, drops entries from the end while more than N remain.
    void Trim(int N);
    void TrimTo(int N) { Trim(N); }
    // Drops files that no longer exist; drops folders that do not exist unless
    // they are on a removable volume (which may only be unplugged).
    void RemoveMissing();
};

} // namespace qv
