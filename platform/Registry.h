#pragma once
// The per-user store of keys and typed values that stands where the Windows
// registry of the current user stood. The whole store is one text file in
// $XDG_CONFIG_HOME/Quenvale/; a TRegistry reads it when created, keeps the changes
// it makes in memory, and writes them with Flush: the file is read again under a
// lock, the changes are replayed onto it, and the result replaces the file
// atomically. So two copies of the program that write different values do not
// undo each other's writes, and a failed write leaves the previous file whole.
//
// Key paths are separated by "\" and compared ignoring ASCII case, as are value
// names. A value keeps its raw bytes and its type, so reading a value of another
// type gives what Windows gave: its bytes.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qv {

enum class TRegValueType : uint8_t { String = 1, Binary = 3, Integer = 4 };

struct TRegValue {
    TRegValueType Type = TRegValueType::String;
    std::string Data;   // raw bytes; an integer is its 4 bytes, low byte first
    friend bool operator==(const TRegValue&, const TRegValue&) = default;
};

// One key of the store: its spelling as first created and its values in the order
// they were first written.
struct TRegKey {
    std::string Path;
    std::vector<std::pair<std::string, TRegValue>> Values;
    const TRegValue* Find(const std::string& Name) const;
    void Set(const std::string& Name, const TRegValue& Value);
    void Remove(const std::string& Name);
};

// All keys of a store, looked up by their path folded to lower case.
struct TRegHive {
    std::map<std::string, TRegKey> Keys;
    TRegKey* Find(const std::string& Path);
    const TRegKey* Find(const std::string& Path) const;
    TRegKey& Create(const std::string& Path);
    // Removes the key and every key below it.
    void RemoveTree(const std::string& Path);
    // The text form of the file, and back. Parsing never fails: lines it cannot
    // read are skipped.
    std::string ToText() const;
    static TRegHive FromText(const std::string& Text);
};

class TRegistry {
public:
    // HiveFileName empty: the per-user store, DefaultHiveFileName().
    explicit TRegistry(std::string HiveFileName = {});
    // Writes pending changes; a failure here is lost (callers that must know call
    // Flush first).
    ~TRegistry();
    TRegistry(const TRegistry&) = delete;
    TRegistry& operator=(const TRegistry&) = delete;

    // $XDG_CONFIG_HOME/Quenvale/Registry (~/.config when XDG_CONFIG_HOME is unset).
    static std::string DefaultHiveFileName();
    const std::string& HiveFileName() const { return FFileName; }

    // Leading and trailing "\" are ignored; an empty path or a path holding a
    // control character names no key.
    bool KeyExists(const std::string& Path) const;
    // Makes the key current, creating it when CanCreate; false when it does not
    // exist and may not be created, or the path names no key.
    bool OpenKey(const std::string& Path, bool CanCreate);
    void CloseKey();
    bool HasCurrentKey() const { return !FCurrentKey.empty(); }
    std::string CurrentPath() const;

    // Values of the current key; reads without a current key find nothing and
    // writes without one are dropped (false).
    bool ValueExists(const std::string& Name) const;
    const TRegValue* GetValue(const std::string& Name) const;
    bool WriteValue(const std::string& Name, const TRegValue& Value);
    bool WriteInteger(const std::string& Name, int32_t Value);
    bool WriteString(const std::string& Name, const std::string& Value);
    bool WriteBinary(const std::string& Name, const std::string& Bytes);
    // Removes a value of the current key; false when there was none.
    bool DeleteValue(const std::string& Name);
    // Removes the key with every key below it (closing it when it is current);
    // false when neither the key nor any key below it exists.
    bool DeleteKey(const std::string& Path);

    // True while changes wait for Flush.
    bool Modified() const { return !FJournal.empty(); }
    // Writes the pending changes; throws Exception naming the file and the reason
    // when it cannot, and then keeps them pending.
    void Flush();

private:
    enum class TChangeKind : uint8_t { CreateKey, SetValue, DeleteValue, DeleteTree };
    struct TChange {
        std::string Key;
        TChangeKind Kind = TChangeKind::CreateKey;
        std::string Name;
        TRegValue Value;
    };

    std::string FFileName;
    TRegHive FHive;
    std::string FCurrentKey;   // folded path of the open key; empty for none
    std::vector<TChange> FJournal;
};

} // namespace qv
