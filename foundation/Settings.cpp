/*
 * Keeps settings as named values in sections and builds richer data from them. A caller opens a
 * section, and the value calls that follow work on it until another is opened; long strings and
 * byte blocks open one of their own. A text store made for reading parses its file into groups at
 * once; one made for writing gathers lines that reach the disk on commit or destruction.
 * Recent-file lists expect their section to be open already.
 */
#include "foundation/Settings.h"

#include "foundation/Locale.h"

#include "foundation/Files.h"
#include "foundation/Options.h"
#include "foundation/Utils.h"
#include "platform/Exception.h"
#include "platform/WinApi.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>

namespace qv {

namespace {

// Folds ASCII letters only, so the bytes of other UTF-8 letters pass unchanged. Section and value
// names are folded both when stored and when looked up; the two must agree or a lookup misses.
std::string SettingsFold(const std::string& Text) {
    std::string Out(Text);
    for (char& C : Out)
        if (C >= 'A' && C <= 'Z') C = char(C + 32);
    return Out;
}

int32_t SettingsClampInt(int32_t Value, int32_t Minimum, int32_t Maximum) {
    if (Value < Minimum) return Minimum;
    if (Value > Maximum) return Maximum;
    return Value;
}

int SettingsHexDigit(char C) {
    if (C >= '0' && C <= '9') return C - '0';
    if (C >= 'a' && C <= 'f') return C - 'a' + 10;
    if (C >= 'A' && C <= 'F') return C - 'A' + 10;
    return -1;
}

// A damaged "Count" must not keep the reader busy for billions of lookups; this
// many pieces hold at least 64 MiB of text, far beyond any real value.
constexpr int32_t SettingsMaxLongStringPieces = 1 << 17;


} // namespace

// ---------------------------------------------------------------------------
// Base class: a store that holds nothing.

bool TSettingsStorage::SectionExists(const std::string&) { return false; }
void TSettingsStorage::OpenSection(const std::string&) {}
bool TSettingsStorage::ReadBool(const std::string&, bool Default) { return Default; }
int32_t TSettingsStorage::ReadInteger(const std::string&, int32_t, int32_t, int32_t Default) { return Default; }
std::string TSettingsStorage::ReadString(const std::string&, const std::string& Default) { return Default; }
void TSettingsStorage::WriteBool(const std::string&, bool) {}
void TSettingsStorage::WriteInteger(const std::string&, int32_t) {}
void TSettingsStorage::WriteString(const std::string&, const std::string&) {}

// Leaves the section of the long string open, so a caller with more values to read must open its
// own section again.
std::string TSettingsStorage::ReadLongString(const std::string& Name, const std::string& Default) {
    OpenSection(Name);
    // A missing count gives -1 and a negative stored one is clamped to -1, so both lead to
    // Default. A stored 0 is a real value and gives an empty string instead.
    int32_t Count = ReadInteger("Count", -1, 0x7FFFFFFF, -1);
    if (Count < 0) return Default;
    Count = std::min(Count, SettingsMaxLongStringPieces);
    // A gap in the pieces is skipped; a long run of missing pieces means the count
    // itself is damaged, and the reading stops there.
    const std::string Missing(1, '\0');
    std::string Text;
    int32_t MissingRun = 0;
    for (int32_t I = 0; I < Count && MissingRun < 1024; ++I) {
        // The marker for a missing piece is one zero byte, not an empty string: an empty piece
        // counts as found and ends the run.
        std::string Piece = ReadString(std::to_string(I), Missing);
        if (Piece == Missing) {
            ++MissingRun;
            continue;
        }
        MissingRun = 0;
        Text += Piece;
    }
    return Text;
}

// Cuts the text every 512 bytes, moving a cut forward while a blank or control character touches
// it. 1200 letters give pieces of 512, 512 and 176 bytes and a count of 3; with a single blank at
// index 512 the first cut moves to 514, past the blank and the letter after it. An empty text
// writes only a count of 0.
void TSettingsStorage::WriteLongString(const std::string& Name, const std::string& Text) {
    OpenSection(Name);
    size_t Start = 0;
    int32_t Pieces = 0;
    while (Start < Text.size()) {
        size_t End = std::min(Start + 512, Text.size());
        // No piece begins or ends with a blank or control character unless the text
        // does: stores may trim such characters at the ends of a value.
        while (End < Text.size() && (uint8_t(Text[End]) <= 32 || uint8_t(Text[End - 1]) <= 32)) ++End;
        WriteString(std::to_string(Pieces++), Text.substr(Start, End - Start));
        Start = End;
    }
    WriteInteger("Count", Pieces);
}

std::vector<uint8_t> TSettingsStorage::ReadBinary(const std::string& Name) {
    return HexTextToBytes(ReadLongString(Name, ""));
}

void TSettingsStorage::WriteBinary(const std::string& Name, const void* Block, int Count) {
    WriteLongString(Name, BytesToHexText(Block, size_t(std::max(Count, 0))));
}

// Four bytes need exactly eight digits. A bad digit stops the decoder early, so the byte count
// falls short and Default is used whole, not mixed with decoded bytes. With N of 0 or less, Target
// stays untouched. Target and Default may overlap, hence the memmove.
void TSettingsStorage::ReadBinaryValue(const std::string& Name, void* Target, const void* Default, int N) {
    if (N <= 0) return;
    std::string Text = ReadString(Name, "");
    std::vector<uint8_t> Bytes;
    if (Text.size() == size_t(N) * 2) Bytes = HexTextToBytes(Text);
    if (Bytes.size() == size_t(N))
        std::memcpy(Target, Bytes.data(), size_t(N));
    else if (Target != Default)
        std::memmove(Target, Default, size_t(N));
}

void TSettingsStorage::WriteBinaryValue(const std::string& Name, const void* Block, int N) {
    WriteString(Name, BytesToHexText(Block, size_t(std::max(N, 0))));
}

std::u16string TSettingsStorage::ReadWideString(const std::string& Name, const std::u16string& Default) {
    const std::string Missing(1, '\0');
    std::string Text = ReadString(Name, Missing);
    if (Text == Missing) return Default;
    return Utf8ToWide(Text);
}

void TSettingsStorage::WriteWideString(const std::string& Name, const std::u16string& Value) {
    WriteString(Name, WideToUtf8(Value));
}

std::string BytesToHexText(const void* Block, size_t Count) {
    static const char Digits[] = "0123456789abcdef";
    const auto* P = static_cast<const uint8_t*>(Block);
    std::string Out;
    Out.reserve(Count * 2);
    for (size_t I = 0; I < Count; ++I) {
        Out += Digits[P[I] >> 4];
        Out += Digits[P[I] & 15];
    }
    return Out;
}

// An odd last digit is dropped, as the loop needs a full pair: "3fa" gives the single byte 0x3F.
std::vector<uint8_t> HexTextToBytes(const std::string& Text) {
    std::vector<uint8_t> Out;
    Out.reserve(Text.size() / 2);
    for (size_t I = 0; I + 1 < Text.size(); I += 2) {
        int High = SettingsHexDigit(Text[I]), Low = SettingsHexDigit(Text[I + 1]);
        // A pair with a broken second digit ends the block like a broken first one:
        // half a byte is no byte.
        if (High < 0 || Low < 0) break;
        Out.push_back(uint8_t(High * 16 + Low));
    }
    return Out;
}

// ---------------------------------------------------------------------------
// The per-user store

TRegistryEx::TRegistryEx(const std::string& HiveFileName) : Registry(std::make_unique<TRegistry>(HiveFileName)) {}

bool TRegistryEx::SectionExists(const std::string& Name) { return Registry->KeyExists(Prefix + Name); }

void TRegistryEx::OpenSection(const std::string& Name) {
    Registry->CloseKey();
    Registry->OpenKey(Prefix + Name, true);
}

bool TRegistryEx::ReadBool(const std::string& Name, bool Default) {
    const TRegValue* V = Registry->GetValue(Name);
    if (!V) return Default;
    uint32_t N = 0;
    for (size_t I = 0; I < 4 && I < V->Data.size(); ++I) N |= uint32_t(uint8_t(V->Data[I])) << (8 * I);
    return N != 0;
}

int32_t TRegistryEx::ReadInteger(const std::string& Name, int32_t Minimum, int32_t Maximum, int32_t Default) {
    const TRegValue* V = Registry->GetValue(Name);
    if (!V) return Default;
    uint32_t N = 0;
    // Joins up to four bytes, lowest first, whatever type the value was stored with; missing high
    // bytes count as zero. The bytes 2C 01 00 00 give 0x12C, or 300, and FF FF FF FF becomes -1 in
    // the cast below, before the range is applied.
    for (size_t I = 0; I < 4 && I < V->Data.size(); ++I) N |= uint32_t(uint8_t(V->Data[I])) << (8 * I);
    return SettingsClampInt(int32_t(N), Minimum, Maximum);
}

std::string TRegistryEx::ReadString(const std::string& Name, const std::string& Default) {
    const TRegValue* V = Registry->GetValue(Name);
    if (!V) return Default;
    return std::string(V->Data.c_str());   // up to the first zero byte
}

void TRegistryEx::WriteBool(const std::string& Name, bool Value) { Registry->WriteInteger(Name, Value ? 1 : 0); }
void TRegistryEx::WriteInteger(const std::string& Name, int32_t Value) { Registry->WriteInteger(Name, Value); }
void TRegistryEx::WriteString(const std::string& Name, const std::string& Value) {
    Registry->WriteString(Name, Value);
}

void TRegistryEx::Commit() { Registry->Flush(); }

// ---------------------------------------------------------------------------
// The text file store

const std::string* TIniFileGroup::Find(const std::string& Name) const {
    auto It = Names.find(SettingsFold(Name));
    return It == Names.end() ? nullptr : &Values[size_t(It->second)];
}

TIniFile::TIniFile(std::string TheFileName, bool IsWriting) : FileName(std::move(TheFileName)), Writing(IsWriting) {
    if (Writing) return;
    std::ifstream In(FileName, std::ios::binary);
    if (!In) return;   // an unreadable file is an empty store
    std::ostringstream S;
    S << In.rdbuf();
    LoadText(S.str());
}

TIniFile::~TIniFile() {
    // After a successful commit nothing more is written here, so lines added later need a commit
    // of their own. One that threw left FCommitted false and is tried again. No exception may
    // leave a destructor, as that would end the program.
    if (!Writing || FCommitted) return;
    try {
        Commit();
    } catch (const std::exception&) {
        // Nobody is left to tell; the previous file is whole. SaveToIni commits
        // first, so its failures are reported.
    }
}

void TIniFile::LoadText(const std::string& Text) {
    // Lines end at CR LF, CR or LF.
    std::vector<std::string> FileLines;
    size_t Start = 0;
    // Runs one step past the last character so that a final line without a line end is taken too.
    // For CR LF the index also skips the LF, which would otherwise yield an extra empty line.
    for (size_t I = 0; I <= Text.size(); ++I) {
        if (I < Text.size() && Text[I] != '\r' && Text[I] != '\n') continue;
        FileLines.push_back(Text.substr(Start, I - Start));
        if (I + 1 < Text.size() && Text[I] == '\r' && Text[I + 1] == '\n') ++I;
        Start = I + 1;
    }
    TIniFileGroup* Group = nullptr;
    for (const std::string& Line : FileLines) {
        if (Line.size() <= 2) continue;
        if (Line[0] == '[') {
            // The name is the line without its first and last character, whatever
            // they are; two headers of one name make one group.
            std::string Key = SettingsFold(Line.substr(1, Line.size() - 2));
            auto& Slot = FGroups[Key];
            if (!Slot) Slot = std::make_unique<TIniFileGroup>();
            Group = Slot.get();
            continue;
        }
        if (!Group) continue;
        // The first "=" divides the line, so a value may hold more of them. Nothing is trimmed:
        // blanks beside it stay part of the name or the value.
        auto Equals = Line.find('=');
        if (Equals == std::string::npos) continue;
        Group->Values.push_back(Line.substr(Equals + 1));
        Group->Names[SettingsFold(Line.substr(0, Equals))] = int(Group->Values.size()) - 1;
    }
}

bool TIniFile::SectionExists(const std::string& Name) {
    return !Writing && FGroups.count(SettingsFold(Prefix + Name)) != 0;
}

void TIniFile::OpenSection(const std::string& Name) {
    if (Writing) {
        if (!Lines.empty()) Lines.emplace_back();
        Lines.push_back("[" + Prefix + Name + "]");
        return;
    }
    auto It = FGroups.find(SettingsFold(Prefix + Name));
    // An unknown section clears the current group, so the reads that follow give their defaults
    // and not values of the section opened before.
    CurrentGroup = It == FGroups.end() ? nullptr : It->second.get();
}

std::string TIniFile::ReadString(const std::string& Name, const std::string& Default) {
    if (Writing || !CurrentGroup) return Default;
    const std::string* V = CurrentGroup->Find(Name);
    return V ? *V : Default;
}

// Only the exact text "1" is true: a stored "yes" or "01" reads as false even when Default is
// true.
bool TIniFile::ReadBool(const std::string& Name, bool Default) { return ReadString(Name, Default ? "1" : "0") == "1"; }

bool ParseIniInteger(const std::string& Text, int32_t& Value) {
    size_t I = 0;
    while (I < Text.size() && Text[I] == ' ') ++I;
    bool Negative = false;
    if (I < Text.size() && (Text[I] == '-' || Text[I] == '+')) Negative = Text[I++] == '-';
    bool Hex = I < Text.size() && Text[I] == '$';
    if (Hex) ++I;
    if (I >= Text.size()) return false;
    int64_t N = 0;
    for (; I < Text.size(); ++I) {
        int D = Hex ? SettingsHexDigit(Text[I]) : (Text[I] >= '0' && Text[I] <= '9' ? Text[I] - '0' : -1);
        if (D < 0) return false;
        N = N * (Hex ? 16 : 10) + D;
        // Tested after each digit, so N cannot overflow its 64 bits however long the text is. The
        // decimal limit is one above the largest int32_t to let "-2147483648" through; the same
        // digits without the minus are refused below.
        if (N > (Hex ? int64_t(0xFFFFFFFF) : int64_t(0x80000000))) return false;
    }
    if (Hex) {
        // Eight hexadecimal digits name the 32 bits, as "$FFFFFFFF" is -1.
        uint32_t Bits = uint32_t(N);
        // Negated as unsigned, where wrapping is defined: "-$10" gives 0xFFFFFFF0, which is -16.
        Value = int32_t(Negative ? 0u - Bits : Bits);
        return true;
    }
    if (!Negative && N > 0x7FFFFFFF) return false;
    Value = int32_t(Negative ? -N : N);
    return true;
}

int32_t TIniFile::ReadInteger(const std::string& Name, int32_t Minimum, int32_t Maximum, int32_t Default) {
    if (Writing || !CurrentGroup) return Default;
    const std::string* Text = CurrentGroup->Find(Name);
    int32_t N = 0;
    // Text that is no integer counts as missing. A stored number equal to Default is returned
    // before clamping: with the range 1 to 10 and Default 0, a stored 0 gives 0 while a stored -5
    // gives 1.
    if (!Text || !ParseIniInteger(*Text, N) || N == Default) return Default;
    return SettingsClampInt(N, Minimum, Maximum);
}

void TIniFile::WriteBool(const std::string& Name, bool Value) {
    if (Writing) Lines.push_back(Name + (Value ? "=1" : "=0"));
}

void TIniFile::WriteInteger(const std::string& Name, int32_t Value) {
    if (Writing) Lines.push_back(Name + "=" + std::to_string(Value));
}

void TIniFile::WriteString(const std::string& Name, const std::string& Value) {
    if (!Writing) return;
    // A line break inside a value would end its line and let the rest be read as
    // values or sections of their own (a file name may hold one); it is kept as a
    // blank instead.
    std::string Text = Value;
    for (char& C : Text)
        if (C == '\r' || C == '\n') C = ' ';
    Lines.push_back(Name + "=" + Text);
}

void TIniFile::Commit() {
    if (!Writing) return;
    std::string Text;
    for (size_t I = 0; I < Lines.size(); ++I) {
        if (I > 0) Text += "\r\n";
        Text += Lines[I];
    }
    WriteFileAtomic(FileName, Text.data(), Text.size());
    FCommitted = true;
}

// ---------------------------------------------------------------------------
// Recent-file lists

void TFileList::LoadFromStorage(TSettingsStorage& Storage) {
    Items.clear();
    int32_t N = Storage.ReadInteger("Count", 0, MaxStored, 0);
    // Goes from the last item to the first and inserts each at the front, which restores the
    // stored order: C, then B C, then A B C. Items with an empty path are left out, so the list
    // can be shorter than the count.
    for (int32_t I = N - 1; I >= 0; --I) {
        std::string Path = ExpandPortablePath(Storage.ReadString(std::string(1, char(65 + I)), ""));
        if (!Path.empty()) Items.insert(Items.begin(), Path);
    }
    if (Kind == 1) Locked = Storage.ReadBool("Locked", false);
}

void TFileList::SaveToStorage(TSettingsStorage& Storage) const {
    // Item names run from "A" to "^"; more could not be read back.
    int N = std::min(Count(), MaxStored);
    Storage.WriteInteger("Count", N);
    for (int I = 0; I < N; ++I) Storage.WriteString(std::string(1, char(65 + I)), MakePortablePath(Items[size_t(I)]));
    if (Kind == 1) Storage.WriteBool("Locked", Locked);
}

// A known path is taken out and put back on top, so the length stays the same. For a new one the
// list is first cut to make room: with a maximum of 5 and five entries, Trim(4) drops the oldest
// and the insertion makes five again. A maximum of 0 passes -1, which Trim takes as 0, so the list
// is emptied and nothing is inserted.
void TFileList::AddRecent(const std::string& Path) {
    if (Locked) return;
    int Maximum = Options.General.DocsToKeep;
    auto It = std::find(Items.begin(), Items.end(), Path);
    if (It != Items.end())
        Items.erase(It);
    else
        Trim(Maximum - 1);
    if (Maximum > 0) Items.insert(Items.begin(), Path);
}

void TFileList::Trim(int N) {
    if (Locked) return;
    while (int(Items.size()) > std::max(N, 0)) Items.pop_back();
}

void TFileList::RemoveMissing() {
    // Runs backwards so that erasing an item shifts only those already checked. Locked is not
    // consulted: a locked list loses its missing entries too.
    for (size_t I = Items.size(); I-- > 0;) {
        const std::string& Path = Items[I];
        bool Keep = Kind == 0 ? FileExists(Path) : (FolderExists(Path) || IsOnRemovableMedia(Path));
        if (!Keep) Items.erase(Items.begin() + long(I));
    }
}

} // namespace qv
