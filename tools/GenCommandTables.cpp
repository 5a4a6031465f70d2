// Build-time generator of the command tables. Reads the editable sources under
// resources/commands/ and writes one C++ file holding the packed blocks the
// command manager and the hot-key manager load:
//   CommandHints.txt, CommandExtHints.txt  ->  "COMMANDHINTS", "COMMANDEXTHINTS"
//     a count N, N ascending ids, N descriptors (bits 0-9 length, 10-31 offset
//     from the block start), then the texts without terminators;
//   HotKeyTable.txt  ->  "HOTKEYTABLE"
//     N key codes, then N command ids, rows ordered by command.
// Usage: GenCommandTables <resources/commands folder> <output .cpp>
// Any error in a source stops the build with the file and line.
#include "GeneratorSupport.h"

#include <algorithm>
#include <map>
#include <set>

namespace {

uint32_t ParseNumber(const std::string& Path, int Line, const std::string& Text) {
    if (Text.empty())
        GeneratorFail(Path, Line, "missing number");
    char* End = nullptr;
    unsigned long Value = std::strtoul(Text.c_str(), &End, 0);
    if (*End != 0 || Value > 0xFFFFFFFFul)
        GeneratorFail(Path, Line, "not a number: " + Text);
    return uint32_t(Value);
}

// "id<TAB>text" lines into a packed hint block. The text is taken as it stands
// (it is ANSI text: the sources are kept in Windows-1252 where they need more
// than ASCII).
std::vector<uint8_t> PackHints(const std::string& Path) {
    std::map<uint32_t, std::string> Texts;
    for (auto& [Line, Text] : ReadSourceLines(Path)) {
        size_t Tab = Text.find('\t');
        if (Tab == std::string::npos)
            GeneratorFail(Path, Line, "expected id, tab, text");
        uint32_t Id = ParseNumber(Path, Line, Text.substr(0, Tab));
        std::string Hint = Text.substr(Tab + 1);
        if (Hint.size() > 1023)
            GeneratorFail(Path, Line, "text longer than 1023 bytes");
        if (!Texts.emplace(Id, Hint).second)
            GeneratorFail(Path, Line, "id given twice");
    }
    std::vector<uint8_t> Out;
    uint32_t N = uint32_t(Texts.size());
    PutLong(Out, N);
    for (auto& Entry : Texts)
        PutLong(Out, Entry.first);
    uint32_t Offset = 4 + 8 * N;
    for (auto& Entry : Texts) {
        if (Offset >= (1u << 22))
            GeneratorFail(Path, 0, "texts too long for the descriptor");
        PutLong(Out, uint32_t(Entry.second.size()) | (Offset << 10));
        Offset += uint32_t(Entry.second.size());
    }
    for (auto& Entry : Texts)
        Out.insert(Out.end(), Entry.second.begin(), Entry.second.end());
    return Out;
}

// Virtual key of a key name as the key-name routines write it.
int KeyOfName(const std::string& Name) {
    static const std::map<std::string, int> Named = {
        {"BkSp", 8}, {"Tab", 9}, {"Clear", 12}, {"Enter", 13}, {"Pause", 19}, {"Esc", 27},
        {"Space", 32}, {"PgUp", 33}, {"PgDn", 34}, {"End", 35}, {"Home", 36}, {"Left", 37},
        {"Up", 38}, {"Right", 39}, {"Down", 40}, {"Ins", 45}, {"Del", 46},
        {"* (NumPad)", 106}, {"+ (NumPad)", 107}, {"- (NumPad)", 109}, {"/ (NumPad)", 111}};
    auto Found = Named.find(Name);
    if (Found != Named.end())
        return Found->second;
    if (Name.size() == 1 && ((Name[0] >= '0' && Name[0] <= '9') || (Name[0] >= 'A' && Name[0] <= 'Z')))
        return Name[0];
    if (Name.size() == 10 && Name[0] >= '0' && Name[0] <= '9' && Name.substr(1) == " (NumPad)")
        return 96 + (Name[0] - '0');
    if (Name.size() >= 2 && Name[0] == 'F') {
        char* End = nullptr;
        long N = std::strtol(Name.c_str() + 1, &End, 10);
        if (*End == 0 && N >= 1 && N <= 24)
            return int(111 + N);
    }
    if (Name.size() > 2 && Name.front() == '[' && Name.back() == ']') {
        const std::string Inner = Name.substr(1, Name.size() - 2);
        char* End = nullptr;
        long N = std::strtol(Inner.c_str(), &End, 0);
        if (*End == 0 && N > 0 && N < 256)
            return int(N);
    }
    return -1;
}

// "Ctrl+Shift+K, U" into a key code: shift byte, first key, second stroke.
uint32_t ParseKeyText(const std::string& Path, int Line, const std::string& Text) {
    std::string First = Text, Second;
    size_t Comma = Text.find(", ");
    if (Comma != std::string::npos) {
        First = Text.substr(0, Comma);
        Second = Text.substr(Comma + 2);
    }
    uint32_t Shift = 0;
    for (;;) {
        if (First.rfind("Ctrl+", 0) == 0 && First.size() > 5) {
            Shift |= 4;
            First.erase(0, 5);
        } else if (First.rfind("Shift+", 0) == 0 && First.size() > 6) {
            Shift |= 1;
            First.erase(0, 6);
        } else if (First.rfind("Alt+", 0) == 0 && First.size() > 4) {
            Shift |= 2;
            First.erase(0, 4);
        } else {
            break;
        }
    }
    int Key = KeyOfName(First);
    if (Key < 0)
        GeneratorFail(Path, Line, "unknown key name: " + First);
    int SecondKey = 0;
    if (!Second.empty()) {
        SecondKey = KeyOfName(Second);
        if (SecondKey < 0)
            GeneratorFail(Path, Line, "unknown key name: " + Second);
    }
    return Shift | uint32_t(Key) << 8 | uint32_t(SecondKey) << 16;
}

// "key text<TAB>command id" lines into the packed key table.
std::vector<uint8_t> PackHotKeys(const std::string& Path) {
    struct TRow {
        uint32_t Key;
        uint32_t Command;
    };
    std::vector<TRow> Rows;
    std::set<uint32_t> Seen;
    for (auto& [Line, Text] : ReadSourceLines(Path)) {
        size_t Tab = Text.find('\t');
        if (Tab == std::string::npos)
            GeneratorFail(Path, Line, "expected key, tab, command id");
        uint32_t Key = ParseKeyText(Path, Line, Text.substr(0, Tab));
        uint32_t Command = ParseNumber(Path, Line, Text.substr(Tab + 1));
        if (!Seen.insert(Key).second)
            GeneratorFail(Path, Line, "key given twice");
        Rows.push_back({Key, Command});
    }
    // Rows of one command must be adjacent and in increasing command order, so
    // that a command's keys are found by binary search; keep the source order
    // of the keys of one command.
    std::stable_sort(Rows.begin(), Rows.end(), [](const TRow& A, const TRow& B) { return A.Command < B.Command; });
    std::vector<uint8_t> Out;
    for (auto& Row : Rows)
        PutLong(Out, Row.Key);
    for (auto& Row : Rows)
        PutLong(Out, Row.Command);
    return Out;
}

void WriteBlock(std::ostringstream& Out, const std::string& Name, const std::vector<uint8_t>& Bytes) {
    WriteByteArray(Out, "static const unsigned char " + Name + "Bytes[]", Bytes);
    Out << "TResourceBlock " << Name << "Resource() { return {" << Name << "Bytes, " << Bytes.size() << "}; }\n\n";
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: GenCommandTables <source folder> <output file>\n");
        return 2;
    }
    std::string Folder = argv[1];
    std::ostringstream Out;
    Out << "// Generated by tools/GenCommandTables.cpp from resources/commands/. Do not edit.\n"
        << "#include \"commands/CommandTables.h\"\n\nnamespace qv {\n\n";
    WriteBlock(Out, "CommandHints", PackHints(Folder + "/CommandHints.txt"));
    WriteBlock(Out, "CommandExtHints", PackHints(Folder + "/CommandExtHints.txt"));
    WriteBlock(Out, "HotKeyTable", PackHotKeys(Folder + "/HotKeyTable.txt"));
    Out << "} // namespace qv\n";
    return WriteIfChanged(argv[2], Out.str());
}
