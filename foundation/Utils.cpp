/*
 * Provides helpers for text, hexadecimal and Base64 data, record counting, portable paths and
 * memory blocks. Several work in pairs: bar lists and lines, wide text and hex, and
 * MakePortablePath with ExpandPortablePath, whose % marks stand for folders that may differ at the
 * next start. FixPortableDriveLetter deals with full paths saved without marks, by looking for
 * them on the program's current volume. SameTextInLanguage depends on a hook, set through
 * SetFrenchUnaccentedCapsQuery, to decide whether accents on capitals count.
 */
#include "foundation/Utils.h"

#include "foundation/Constants.h"
#include "foundation/Files.h"
#include "platform/Locale.h"
#include "platform/Screen.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <strings.h>

namespace qv {

int FindWideChar(const char16_t* Buffer, char16_t Char, int Count) {
    for (int I = 0; I < Count; ++I)
        if (Buffer[I] == Char) return I;
    return -1;
}

int FindControlByte(const void* Block, int N) {
    // Read as unsigned, so that characters from 128 up are not taken for negative values below 32.
    const auto* P = static_cast<const uint8_t*>(Block);
    for (int I = 0; I < N; ++I)
        if (P[I] < 32) return I;
    // Without a control byte the result is N, not -1, so it can serve directly as the length of
    // the leading run of text.
    return N;
}

std::string FormatGroupedNumber(double Number) {
    double Rounded = std::round(Number);
    // Tested on the rounded value: -0.4 rounds to zero and gets no minus sign.
    bool Negative = Rounded < 0;
    char Digits[64];
    std::snprintf(Digits, sizeof(Digits), "%.0f", std::fabs(Rounded));
    std::string D(Digits), Out;
    // The first group takes the digits left over from groups of three. 1234568 has 7 digits, so
    // Lead is 1 and spaces go before positions 1 and 4: "1 234 568".
    int Lead = int(D.size()) % 3;
    for (size_t I = 0; I < D.size(); ++I) {
        if (I > 0 && (int(I) - Lead) % 3 == 0) Out += ' ';
        Out += D[I];
    }
    return Negative ? "-" + Out : Out;
}

std::string ReplaceChar(const std::string& Text, char Old, char New) {
    std::string Out(Text);
    std::replace(Out.begin(), Out.end(), Old, New);
    return Out;
}

namespace {

// From must not be empty, or the search would match at the same place forever. Inserted text is
// not searched again.
std::string ReplaceAll(const std::string& Text, const std::string& From, const std::string& To) {
    std::string Out;
    size_t I = 0;
    while (true) {
        size_t J = Text.find(From, I);
        if (J == std::string::npos) break;
        Out.append(Text, I, J - I);
        Out += To;
        I = J + From.size();
    }
    Out.append(Text, I, std::string::npos);
    return Out;
}

// Sorted accented capitals and their plain letters, position for position.
constexpr uint8_t AccentCodes[15] = {192, 193, 194, 200, 201, 202, 204, 205, 206, 210, 211, 212, 217, 218, 219};
constexpr char AccentPlain[16] = "AAAEEEIIIOOOUUU";

// The binary search needs AccentCodes in ascending order. Code 201 is found at 4, which is 'E' in
// AccentPlain; 199 stops at 200, differs and gives -1.
int AccentIndex(unsigned Code) {
    const uint8_t* End = AccentCodes + 15;
    const uint8_t* P = std::lower_bound(AccentCodes, End, Code);
    return (P != End && *P == Code) ? int(P - AccentCodes) : -1;
}

// While no query is set, accents stay significant in SameTextInLanguage.
TFrenchUnaccentedCapsQuery FrenchUnaccentedCaps = nullptr;

} // namespace

std::vector<std::string> SplitLines(const std::string& Text) {
    std::vector<std::string> Lines;
    size_t Start = 0;
    while (Start < Text.size()) {
        size_t End = Text.find_first_of("\r\n", Start);
        if (End == std::string::npos) {
            Lines.push_back(Text.substr(Start));
            break;
        }
        Lines.push_back(Text.substr(Start, End - Start));
        // A CR LF pair is one break, a lone CR or LF is one each. A break at the very end adds no
        // empty line: "a\r\n" gives one line, "a\n\nb" gives three.
        Start = End + ((Text[End] == '\r' && End + 1 < Text.size() && Text[End + 1] == '\n') ? 2 : 1);
    }
    return Lines;
}

std::string BarListToLines(const std::string& Text) { return ReplaceAll(Text, "||", "\r\n"); }
std::string LinesToBarList(const std::string& Text) { return ReplaceAll(Text, "\r\n", "||"); }

// Returns at least one part, and empty parts are kept: "a||" at "||" gives "a" and "". The
// separator must not be empty, since the search would then never advance.
std::vector<std::string> SplitAtSeparator(const std::string& Text, const std::string& Separator) {
    std::vector<std::string> Parts;
    size_t Start = 0;
    for (;;) {
        size_t At = Text.find(Separator, Start);
        Parts.push_back(Text.substr(Start, At == std::string::npos ? std::string::npos : At - Start));
        if (At == std::string::npos)
            return Parts;
        Start = At + Separator.size();
    }
}

std::vector<std::string> SplitBarList(const std::string& Text) {
    // An empty text means no items here, where SplitAtSeparator would return one empty part. A
    // list holding a single empty item therefore does not survive JoinBarList and back.
    if (Text.empty())
        return {};
    return SplitAtSeparator(Text, "||");
}

std::string JoinBarList(const std::vector<std::string>& Items) {
    std::string Text;
    for (size_t I = 0; I < Items.size(); ++I) {
        if (I > 0)
            Text += "||";
        Text += Items[I];
    }
    return Text;
}

void StripCapitalAccents(const char* Source, char* Destination, int N) {
    for (int I = 0; I < N; ++I) {
        // The cast matters where char is signed: code 201 would arrive as -55 and miss the table.
        // Each position is read before it is written, so source and destination may be the same
        // buffer.
        int K = AccentIndex(uint8_t(Source[I]));
        Destination[I] = K >= 0 ? AccentPlain[K] : Source[I];
    }
}

void StripCapitalAccentsW(const char16_t* Source, char16_t* Destination, int N) {
    for (int I = 0; I < N; ++I) {
        // Larger code units must be kept from the table, which covers single-byte codes.
        int K = Source[I] < 256 ? AccentIndex(Source[I]) : -1;
        Destination[I] = K >= 0 ? char16_t(AccentPlain[K]) : Source[I];
    }
}

void SetFrenchUnaccentedCapsQuery(TFrenchUnaccentedCapsQuery Query) { FrenchUnaccentedCaps = Query; }

bool SameTextInLanguage(uint16_t PrimaryLanguage, const char* A, const char* B, int LengthA, int LengthB) {
    if (LengthA != LengthB) return false;
    std::u16string WA = UpperCaseInLanguage(Cp1252ToWide(std::string(A, size_t(LengthA))), PrimaryLanguage);
    std::u16string WB = UpperCaseInLanguage(Cp1252ToWide(std::string(B, size_t(LengthB))), PrimaryLanguage);
    if (WA.size() != WB.size()) return false;
    // Language 12 is French among the Windows primary language ids. Stripping comes after the
    // upper-casing because the table holds capitals only; an accented small letter matches its
    // plain form by way of its capital.
    if (PrimaryLanguage == 12 && FrenchUnaccentedCaps && FrenchUnaccentedCaps()) {
        StripCapitalAccentsW(WA.data(), WA.data(), int(WA.size()));
        StripCapitalAccentsW(WB.data(), WB.data(), int(WB.size()));
    }
    return WA == WB;
}

std::string WideStrToHex(const std::u16string& Text) {
    static const char Hex[] = "0123456789ABCDEF";
    std::string Out;
    Out.reserve(Text.size() * 4);
    for (char16_t U : Text) {
        // The low byte goes first, whatever the machine's byte order: 0x0041 becomes "4100".
        for (uint8_t Byte : {uint8_t(U & 0xFF), uint8_t(U >> 8)}) {
            Out += Hex[Byte >> 4];
            Out += Hex[Byte & 15];
        }
    }
    return Out;
}

std::u16string HexToWideStr(const std::string& Hex) {
    std::u16string Out;
    // Four digits make one unit, and up to three left over at the end are dropped.
    size_t Units = Hex.size() / 4;
    Out.reserve(Units);
    auto ByteAt = [&](size_t I) {
        uint8_t H = HexDigitValues[uint8_t(Hex[I])], L = HexDigitValues[uint8_t(Hex[I + 1])];
        // The table marks a character that is no hex digit with 255; it counts as 0, so malformed
        // text still yields its full number of units.
        return uint8_t(((H == 255 ? 0 : H) << 4) | (L == 255 ? 0 : L));
    };
    for (size_t U = 0; U < Units; ++U) Out += char16_t(ByteAt(U * 4) | (ByteAt(U * 4 + 2) << 8));
    return Out;
}

// INT32_MIN reports failure: empty text, a character that is no hex digit (so also a sign or
// "0x"), or a value above INT32_MAX. "7FFFFFFF" is the largest accepted.
int32_t ParseHex(const std::string& Text) {
    if (Text.empty()) return INT32_MIN;
    int64_t Value = 0;
    for (char C : Text) {
        int Digit;
        if (C >= '0' && C <= '9') Digit = C - '0';
        else if (C >= 'a' && C <= 'f') Digit = C - 'a' + 10;
        else if (C >= 'A' && C <= 'F') Digit = C - 'A' + 10;
        else return INT32_MIN;
        Value = Value * 16 + Digit;
        // Checked after each digit, so the 64-bit value cannot overflow however long the text is.
        if (Value > INT32_MAX) return INT32_MIN;
    }
    return int32_t(Value);
}

void Base64DecodeInPlace(std::string& Text) {
    auto Decode = [](char C) -> int {
        if (C >= 'A' && C <= 'Z') return C - 'A';
        if (C >= 'a' && C <= 'z') return C - 'a' + 26;
        if (C >= '0' && C <= '9') return C - '0' + 52;
        if (C == '+') return 62;
        if (C == '/') return 63;
        return -1;
    };
    // Malformed text leaves the string empty, just as empty input does. Line breaks and spaces are
    // not skipped and count as malformed.
    if (Text.size() % 4 != 0) {
        Text.clear();
        return;
    }
    size_t Out = 0;
    for (size_t G = 0; G < Text.size(); G += 4) {
        int V[4];
        int Count = 4;
        for (int K = 0; K < 4; ++K) {
            char C = Text[G + K];
            // "=" may only end the last group, in its last one or two places.
            if (C == '=' && K >= 2 && G + 4 == Text.size()) {
                if (K == 2 && Text[G + 3] != '=') { Text.clear(); return; }
                Count = K;
                break;
            }
            V[K] = Decode(C);
            if (V[K] < 0) { Text.clear(); return; }
        }
        // Four 6-bit values form 24 bits, cut into bytes from the top. "QQ==" gives 16 and 16, so
        // Bits is 0x410000 and one byte, 0x41, is written.
        uint32_t Bits = uint32_t(V[0]) << 18 | uint32_t(V[1]) << 12 | (Count > 2 ? uint32_t(V[2]) << 6 : 0) |
                        (Count > 3 ? uint32_t(V[3]) : 0);
        // Writing in place works because a group is read completely first and yields at most three
        // bytes for its four characters.
        Text[Out++] = char(Bits >> 16);
        if (Count > 2) Text[Out++] = char(Bits >> 8);
        if (Count > 3) Text[Out++] = char(Bits);
    }
    Text.resize(Out);
}

std::string UseDecimalSeparator(const std::string& Text) {
    char Sep = LocaleDecimalSeparator();
    std::string Out(Text);
    for (char& C : Out)
        if (C == ',' || C == '.') C = Sep;
    return Out;
}

// ---------------------------------------------------------------------------

void TFrequencyMemList::Add(const void* Record, int32_t Weight) {
    for (int I = int(Items.size()) - 1; I >= 0; --I) {
        // Records are compared byte for byte over ItemSize, padding included, so unused bytes must
        // be set alike in equal records.
        if (std::memcmp(Items[size_t(I)].get(), Record, size_t(ItemSize)) != 0) continue;
        int32_t& Count = Counts[size_t(I)];
        Count += Weight;
        // Strictly greater, so on a tie the earlier leader stays.
        if (Count > MaxCount) {
            MaxCount = Count;
            MaxIndex = I;
        }
        return;
    }
    if (Weight > MaxCount) {
        MaxCount = Weight;
        // Taken before the record is appended, when the size is the index it will get.
        MaxIndex = int32_t(Items.size());
    }
    // The list keeps its own copy, so the caller may reuse the record. Items and Counts must grow
    // together, as they share one index.
    auto Copy = std::make_unique<uint8_t[]>(size_t(ItemSize));
    std::memcpy(Copy.get(), Record, size_t(ItemSize));
    Items.push_back(std::move(Copy));
    Counts.push_back(Weight);
}

int TFrequencyMemList::IndexOf(const void* Record) const {
    for (size_t I = 0; I < Items.size(); ++I)
        if (std::memcmp(Items[I].get(), Record, size_t(ItemSize)) == 0) return int(I);
    return -1;
}

// ---------------------------------------------------------------------------

bool KeepDriveLettersInPaths = false;

namespace {

bool StartsWith(const std::string& S, const std::string& Prefix) {
    // An empty prefix never matches; otherwise an empty data folder would make MakePortablePath
    // mark every path.
    return !Prefix.empty() && S.size() >= Prefix.size() && S.compare(0, Prefix.size(), Prefix) == 0;
}

// The parent folder of a mount point such as "/media/user/STICK/": removable
// volumes are mounted side by side there, as drive letters sit side by side.
std::string MountParent(const std::string& Drive) {
    std::string D = Drive;
    if (D.size() > 1 && D.back() == '/') D.pop_back();
    // FixPortableDriveLetter needs the closing "/" on this result, because it looks for the next
    // "/" from its end.
    return ExtractFilePath(D);
}

} // namespace

std::string MakePortablePath(const std::string& Path) {
    std::string DataFolder = GetDataFolder(4);
    if (StartsWith(Path, DataFolder)) return "%" + Path.substr(DataFolder.size());
    // A drive of "/" is excluded because every absolute path begins with it. With the drive
    // "/media/user/STICK/", a file "docs/a.txt" on it is stored as "%%docs/a.txt".
    if (PortableMode && !KeepDriveLettersInPaths && ProgramDrive != "/" && StartsWith(Path, ProgramDrive))
        return "%%" + Path.substr(ProgramDrive.size());
    return Path;
}

std::string ExpandPortablePath(const std::string& Stored) {
    // Must be tested before the single "%", which this mark also begins with.
    if (Stored.rfind("%%", 0) == 0) return ProgramDrive + Stored.substr(2);
    if (Stored.rfind("%", 0) == 0) return GetDataFolder(4) + Stored.substr(1);
    return Stored;
}

void FixPortableDriveLetter(std::string& Path) {
    if (!PortableMode || Path.empty() || ProgramDrive == "/") return;
    // A path that still exists is left alone, even when it lies on another volume.
    if (StartsWith(Path, ProgramDrive) || FileExists(Path) || FolderExists(Path)) return;
    // A path on a sibling mount of the program's volume: the same volume mounted
    // under another name, as a drive letter that changed.
    std::string Parent = MountParent(ProgramDrive);
    if (Parent.empty() || !StartsWith(Path, Parent)) return;
    // With the drive "/media/user/NEW/" and the path "/media/user/OLD/docs/a.txt" this finds the
    // slash after OLD, and the candidate is "/media/user/NEW/docs/a.txt". The path changes only if
    // that exists.
    size_t End = Path.find('/', Parent.size());
    if (End == std::string::npos) return;
    std::string Candidate = ProgramDrive + Path.substr(End + 1);
    if (FileExists(Candidate) || FolderExists(Candidate)) Path = Candidate;
}

// ---------------------------------------------------------------------------

void FillInt32(int32_t* Array, int Count, int32_t Value) { std::fill(Array, Array + std::max(Count, 0), Value); }

void FillUnset(int32_t* Array, int Count) { FillInt32(Array, Count, INT32_MIN); }

void CopyInt32(const int32_t* Source, int32_t* Destination, int Count) {
    // Source and destination may overlap, which memmove allows; a count of 0 or less copies
    // nothing.
    if (Count > 0) std::memmove(Destination, Source, size_t(Count) * sizeof(int32_t));
}

// The copy is a separate block for the caller to release; null comes back for a null block or when
// allocation fails.
HGLOBAL DuplicateGlobalMemory(HGLOBAL Block) {
    if (!Block) return nullptr;
    size_t Size = GlobalSize(Block);
    HGLOBAL Copy = GlobalAlloc(Size);
    if (Copy && Size) std::memcpy(GlobalLock(Copy), GlobalLock(Block), Size);
    return Copy;
}

void GetWorkArea(TRect& Area) { Area = GetScreenInfo().WorkArea; }

// Leaves all four values as they are.
void AdjustForAutoHideTaskbar(int32_t&, int32_t&, int32_t&, int32_t&) {}

int ThemedPaddedBorderWidth() { return 0; }

} // namespace qv
