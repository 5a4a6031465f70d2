/*
 * Keeps a store of keys and typed values in memory and synchronises it with a text file. Loading
 * splits the text into lines and parses them into a TRegHive; ToText is the reverse, and the
 * quoting and parsing helpers must stay exact inverses or settings change on a round trip.
 * TRegistry applies each edit twice: to FHive, so reads see it at once, and to FJournal, which
 * Flush replays onto a fresh copy of the file. An edit missing from the journal would vanish at
 * the next Flush, because the merged hive then replaces FHive. Value calls need a successful
 * OpenKey first.
 */
#include "platform/Registry.h"

#include "platform/Exception.h"
#include "platform/Folders.h"
#include "platform/WinApi.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv {

namespace {

// Folds A to Z alone, whatever the locale. Bytes of UTF-8 sequences pass unchanged, so accented
// letters that differ in case stay different names.
std::string RegFold(const std::string& Text) {
    std::string Out(Text);
    for (char& C : Out)
        if (C >= 'A' && C <= 'Z') C = char(C + 32);
    return Out;
}

// "\a\\b\" -> "a\b"; empty when the path holds a control character.
std::string RegNormalizeKey(const std::string& Path) {
    std::string Out;
    for (char C : Path) {
        // The cast matters where char is signed: a byte of 128 or more would be negative and
        // wrongly count as a control character. Refusing control characters also keeps a key
        // header on one line of the file.
        if (uint8_t(C) < 32) return {};
        // Drops a separator at the start or straight after another one; the loop below strips the
        // one that may remain at the end.
        if (C == '\\' && (Out.empty() || Out.back() == '\\')) continue;
        Out += C;
    }
    while (!Out.empty() && Out.back() == '\\') Out.pop_back();
    return Out;
}

const char RegHexDigits[] = "0123456789abcdef";

// Escapes whatever would break the line format: a quote, a backslash, and control bytes as two hex
// digits. A line feed becomes \x0a, so a value with several lines still takes one line of the
// file. Bytes from 128 up are written as they are.
std::string RegQuote(const std::string& Text) {
    std::string Out = "\"";
    for (char C : Text) {
        uint8_t B = uint8_t(C);
        if (C == '"' || C == '\\') {
            Out += '\\';
            Out += C;
        } else if (B < 32 || B == 127) {
            Out += "\\x";
            Out += RegHexDigits[B >> 4];
            Out += RegHexDigits[B & 15];
        } else {
            Out += C;
        }
    }
    return Out + "\"";
}

// Takes both cases, though the writer emits lower case; -1 marks a character that is no hex digit.
int RegHexValue(char C) {
    if (C >= '0' && C <= '9') return C - '0';
    if (C >= 'a' && C <= 'f') return C - 'a' + 10;
    if (C >= 'A' && C <= 'F') return C - 'A' + 10;
    return -1;
}

// Reads a quoted text starting at Line[Pos] == '"'; Pos ends after the closing
// quote. False when the text is not closed or holds a broken escape.
bool RegUnquote(const std::string& Line, size_t& Pos, std::string& Out) {
    Out.clear();
    if (Pos >= Line.size() || Line[Pos] != '"') return false;
    ++Pos;
    while (Pos < Line.size()) {
        char C = Line[Pos++];
        if (C == '"') return true;
        if (C != '\\') {
            Out += C;
            continue;
        }
        if (Pos >= Line.size()) return false;
        char E = Line[Pos++];
        // A literal backslash before an x was written as two backslashes, so the pair is consumed
        // first and the x that follows is plain text.
        if (E == 'x') {
            if (Pos + 2 > Line.size()) return false;
            int H = RegHexValue(Line[Pos]), L = RegHexValue(Line[Pos + 1]);
            if (H < 0 || L < 0) return false;
            Out += char(H * 16 + L);
            Pos += 2;
        } else {
            Out += E;
        }
    }
    return false;
}

// Chooses the type by the prefix, which must be lower case. On false, Value may already be partly
// filled, so the caller has to discard it.
bool RegParseValue(const std::string& Text, TRegValue& Value) {
    if (!Text.empty() && Text[0] == '"') {
        size_t Pos = 0;
        Value.Type = TRegValueType::String;
        // The closing quote must be the last character; anything after it rejects the value.
        return RegUnquote(Text, Pos, Value.Data) && Pos == Text.size();
    }
    if (Text.rfind("dword:", 0) == 0) {
        std::string Digits = Text.substr(6);
        // One to eight digits fit 32 bits, so N cannot overflow. Shorter forms are accepted:
        // "dword:1f" gives 31.
        if (Digits.empty() || Digits.size() > 8) return false;
        uint32_t N = 0;
        for (char C : Digits) {
            int V = RegHexValue(C);
            if (V < 0) return false;
            N = N * 16 + uint32_t(V);
        }
        Value.Type = TRegValueType::Integer;
        Value.Data = std::string(4, '\0');
        // Stores the low byte first on any machine: 258 is 0x102 and becomes the bytes 02 01 00
        // 00.
        for (int I = 0; I < 4; ++I) Value.Data[size_t(I)] = char((N >> (8 * I)) & 0xFF);
        return true;
    }
    if (Text.rfind("hex:", 0) == 0) {
        std::string Digits = Text.substr(4);
        if (Digits.size() % 2 != 0) return false;
        Value.Type = TRegValueType::Binary;
        Value.Data.clear();
        // Each pair of digits is one byte, "hex:0aff" giving 10 and 255; no digits at all give an
        // empty binary value.
        for (size_t I = 0; I < Digits.size(); I += 2) {
            int H = RegHexValue(Digits[I]), L = RegHexValue(Digits[I + 1]);
            if (H < 0 || L < 0) return false;
            Value.Data += char(H * 16 + L);
        }
        return true;
    }
    return false;
}

std::string RegFormatValue(const TRegValue& Value) {
    switch (Value.Type) {
    case TRegValueType::Integer: {
        uint32_t N = 0;
        // Bytes missing from short data count as zero and those past the fourth are ignored. The
        // inner cast prevents sign extension, which would set the higher bits of N.
        for (size_t I = 0; I < 4 && I < Value.Data.size(); ++I) N |= uint32_t(uint8_t(Value.Data[I])) << (8 * I);
        char Buffer[16];
        std::snprintf(Buffer, sizeof(Buffer), "dword:%08x", N);
        return Buffer;
    }
    case TRegValueType::Binary: {
        std::string Out = "hex:";
        for (char C : Value.Data) {
            Out += RegHexDigits[uint8_t(C) >> 4];
            Out += RegHexDigits[uint8_t(C) & 15];
        }
        return Out;
    }
    case TRegValueType::String: break;
    }
    return RegQuote(Value.Data);
}

// A file that cannot be opened reads as empty text, which parses to an empty hive; that is how a
// store starts before its first Flush.
std::string RegReadWholeFile(const std::string& FileName) {
    std::ifstream In(FileName, std::ios::binary);
    if (!In) return {};
    std::ostringstream S;
    S << In.rdbuf();
    return S.str();
}

// Holds an exclusive lock on the store's lock file for as long as it lives, so
// that two copies of the program merge their changes one after the other.
class TRegFileLock {
public:
    explicit TRegFileLock(const std::string& FileName) {
        // The lock sits on a file of its own because the store is replaced at each write: a lock
        // on the old file would not hold back a process that opens the new one.
        FFd = ::open((FileName + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (FFd >= 0) {
            // Waits until the other holder is done; a signal may interrupt the wait, which is then
            // started again.
            while (::flock(FFd, LOCK_EX) != 0 && errno == EINTR) {
            }
        }
    }
    ~TRegFileLock() {
        if (FFd >= 0) ::close(FFd);   // closing releases the lock
    }
    // A copy would close the same descriptor twice and release the lock early.
    TRegFileLock(const TRegFileLock&) = delete;
    TRegFileLock& operator=(const TRegFileLock&) = delete;

private:
    int FFd = -1;
};

} // namespace

// ---------------------------------------------------------------------------

const TRegValue* TRegKey::Find(const std::string& Name) const {
    std::string Folded = RegFold(Name);
    for (const auto& [N, V] : Values)
        if (RegFold(N) == Folded) return &V;
    return nullptr;
}

// Replaces in place, so a name occurs once whatever its case, and keeps its position and first
// spelling.
void TRegKey::Set(const std::string& Name, const TRegValue& Value) {
    std::string Folded = RegFold(Name);
    for (auto& [N, V] : Values) {
        if (RegFold(N) == Folded) {
            V = Value;
            return;
        }
    }
    Values.emplace_back(Name, Value);
}

TRegKey* TRegHive::Find(const std::string& Path) {
    auto It = Keys.find(RegFold(Path));
    return It == Keys.end() ? nullptr : &It->second;
}

const TRegKey* TRegHive::Find(const std::string& Path) const {
    auto It = Keys.find(RegFold(Path));
    return It == Keys.end() ? nullptr : &It->second;
}

void TRegKey::Remove(const std::string& Name) {
    const std::string Folded = RegFold(Name);
    std::erase_if(Values, [&](const auto& Item) { return RegFold(Item.first) == Folded; });
}

void TRegHive::RemoveTree(const std::string& Path) {
    const std::string Folded = RegFold(Path);
    std::erase_if(Keys, [&](const auto& Item) {
        // The added separator limits the prefix to real descendants: removing "a\b" takes "a\b\c"
        // but leaves "a\bc".
        return Item.first == Folded || Item.first.rfind(Folded + "\\", 0) == 0;
    });
}

// Returns the existing key or a new one. An existing key keeps its spelling, and parents get no
// entry of their own.
TRegKey& TRegHive::Create(const std::string& Path) {
    TRegKey& Key = Keys[RegFold(Path)];
    if (Key.Path.empty()) Key.Path = Path;
    return Key;
}

std::string TRegHive::ToText() const {
    std::string Out = "; Quenvale Word Processor settings\n";
    // The map is sorted by folded path, so the order in the file does not depend on the order of
    // creation.
    for (const auto& [Folded, Key] : Keys) {
        Out += "\n[" + Key.Path + "]\n";
        for (const auto& [Name, Value] : Key.Values) Out += RegQuote(Name) + "=" + RegFormatValue(Value) + "\n";
    }
    return Out;
}

TRegHive TRegHive::FromText(const std::string& Text) {
    TRegHive Hive;
    TRegKey* Current = nullptr;
    size_t Start = 0;
    while (Start < Text.size()) {
        size_t End = Text.find('\n', Start);
        if (End == std::string::npos) End = Text.size();
        std::string Line = Text.substr(Start, End - Start);
        Start = End + 1;
        if (!Line.empty() && Line.back() == '\r') Line.pop_back();
        if (Line.empty() || Line[0] == ';') continue;
        if (Line[0] == '[') {
            // Cleared before the header is checked, so values under a malformed header are skipped
            // instead of landing in the key before it.
            Current = nullptr;
            if (Line.size() < 3 || Line.back() != ']') continue;
            std::string Path = RegNormalizeKey(Line.substr(1, Line.size() - 2));
            if (!Path.empty()) Current = &Hive.Create(Path);
            continue;
        }
        if (!Current || Line[0] != '"') continue;
        size_t Pos = 0;
        std::string Name;
        if (!RegUnquote(Line, Pos, Name) || Pos >= Line.size() || Line[Pos] != '=') continue;
        TRegValue Value;
        // A repeated header continues the same key, and of two values with one name the later
        // wins.
        if (RegParseValue(Line.substr(Pos + 1), Value)) Current->Set(Name, Value);
    }
    return Hive;
}

// ---------------------------------------------------------------------------

TRegistry::TRegistry(std::string HiveFileName) : FFileName(std::move(HiveFileName)) {
    if (FFileName.empty()) FFileName = DefaultHiveFileName();
    FHive = TRegHive::FromText(RegReadWholeFile(FFileName));
}

TRegistry::~TRegistry() {
    if (!Modified()) return;
    // An exception leaving a destructor would end the program.
    try {
        Flush();
    } catch (const std::exception&) {
        // Nobody is left to tell; the changes of this object are lost and the
        // previous file is whole.
    }
}

std::string TRegistry::DefaultHiveFileName() { return GetXdgConfigFolder() + "Quenvale/Registry"; }

bool TRegistry::KeyExists(const std::string& Path) const {
    std::string Key = RegNormalizeKey(Path);
    return !Key.empty() && FHive.Find(Key) != nullptr;
}

bool TRegistry::OpenKey(const std::string& Path, bool CanCreate) {
    // Closing first means a failed open leaves no key current, so later writes cannot reach the
    // previous one.
    CloseKey();
    std::string Key = RegNormalizeKey(Path);
    if (Key.empty()) return false;
    if (!FHive.Find(Key)) {
        if (!CanCreate) return false;
        FHive.Create(Key);
        // Journalled so that a key without values survives Flush too.
        FJournal.push_back(TChange{Key, TChangeKind::CreateKey, {}, {}});
    }
    FCurrentKey = RegFold(Key);
    return true;
}

void TRegistry::CloseKey() { FCurrentKey.clear(); }

std::string TRegistry::CurrentPath() const {
    const TRegKey* Key = FCurrentKey.empty() ? nullptr : FHive.Find(FCurrentKey);
    return Key ? Key->Path : std::string();
}

bool TRegistry::ValueExists(const std::string& Name) const { return GetValue(Name) != nullptr; }

// The pointer leads into FHive: writing or deleting values, deleting keys or a Flush may
// invalidate it, so copy what must last.
const TRegValue* TRegistry::GetValue(const std::string& Name) const {
    const TRegKey* Key = FCurrentKey.empty() ? nullptr : FHive.Find(FCurrentKey);
    return Key ? Key->Find(Name) : nullptr;
}

bool TRegistry::WriteValue(const std::string& Name, const TRegValue& Value) {
    TRegKey* Key = FCurrentKey.empty() ? nullptr : FHive.Find(FCurrentKey);
    if (!Key) return false;
    Key->Set(Name, Value);
    // Records the stored spelling, not the folded path, so replay can recreate the key as it was
    // written.
    FJournal.push_back(TChange{Key->Path, TChangeKind::SetValue, Name, Value});
    return true;
}

bool TRegistry::WriteInteger(const std::string& Name, int32_t Value) {
    TRegValue V{TRegValueType::Integer, std::string(4, '\0')};
    // Same byte order as the parser uses; the unsigned cast carries negative numbers through, -1
    // becoming four bytes of 0xFF.
    for (int I = 0; I < 4; ++I) V.Data[size_t(I)] = char((uint32_t(Value) >> (8 * I)) & 0xFF);
    return WriteValue(Name, V);
}

bool TRegistry::WriteString(const std::string& Name, const std::string& Value) {
    return WriteValue(Name, TRegValue{TRegValueType::String, Value});
}

bool TRegistry::WriteBinary(const std::string& Name, const std::string& Bytes) {
    return WriteValue(Name, TRegValue{TRegValueType::Binary, Bytes});
}

bool TRegistry::DeleteValue(const std::string& Name) {
    TRegKey* Key = FCurrentKey.empty() ? nullptr : FHive.Find(FCurrentKey);
    if (!Key || !Key->Find(Name)) return false;
    Key->Remove(Name);
    FJournal.push_back(TChange{Key->Path, TChangeKind::DeleteValue, Name, {}});
    return true;
}

bool TRegistry::DeleteKey(const std::string& Path) {
    const std::string Key = RegNormalizeKey(Path);
    if (Key.empty()) return false;
    const std::string Folded = RegFold(Key);
    // A key exists also through the keys below it, as parents do in the registry.
    bool Any = false;
    for (const auto& Item : FHive.Keys)
        Any = Any || Item.first == Folded || Item.first.rfind(Folded + "\\", 0) == 0;
    if (!Any) return false;
    // Also closes a key deeper in the tree: with "a\b" open, deleting "a" closes it.
    if (!FCurrentKey.empty() && (FCurrentKey == Folded || FCurrentKey.rfind(Folded + "\\", 0) == 0)) CloseKey();
    FHive.RemoveTree(Key);
    FJournal.push_back(TChange{Key, TChangeKind::DeleteTree, {}, {}});
    return true;
}

void TRegistry::Flush() {
    if (FJournal.empty()) return;
    // Keeps the trailing slash. Without a slash, npos + 1 wraps to 0 and the folder is empty,
    // meaning the working directory. The folder must exist before the lock file can be created in
    // it.
    std::string Folder = FFileName.substr(0, FFileName.rfind('/') + 1);
    if (!Folder.empty() && !CreateFolderPrivate(Folder))
        throw Exception("Cannot create folder \"" + Folder + "\": " + std::strerror(errno));

    TRegFileLock Lock(FFileName);
    TRegHive Merged = TRegHive::FromText(RegReadWholeFile(FFileName));
    // Replay keeps the order of the edits: deleting a key and then writing to it must leave the
    // new value, which the reverse order would remove.
    for (const TChange& C : FJournal) {
        switch (C.Kind) {
        case TChangeKind::CreateKey: Merged.Create(C.Key); break;
        // Creates the key again if another copy of the program removed it meanwhile; a deletion,
        // by contrast, looks the key up and never brings it back.
        case TChangeKind::SetValue: Merged.Create(C.Key).Set(C.Name, C.Value); break;
        case TChangeKind::DeleteValue:
            if (TRegKey* Key = Merged.Find(C.Key)) Key->Remove(C.Name);
            break;
        case TChangeKind::DeleteTree: Merged.RemoveTree(C.Key); break;
        }
    }
    // A new store is private to its user from the start; WriteFileAtomic then keeps
    // the mode of the file it replaces.
    int Fd = ::open(FFileName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    // O_EXCL makes the open fail when the store exists, leaving its content and mode alone.
    if (Fd >= 0) ::close(Fd);
    std::string Text = Merged.ToText();
    WriteFileAtomic(FFileName, Text.data(), Text.size());
    // Reached after the write, so an exception before this leaves both hive and journal as they
    // were. From here reads also see what other copies wrote. FCurrentKey stays valid as a path,
    // but finds nothing if its key is gone from the merged hive.
    FHive = std::move(Merged);
    FJournal.clear();
}

} // namespace qv
