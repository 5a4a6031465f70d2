// The stored hot-key settings: the override block as bytes, then the same bytes
// read as the complex and symbol lists, each put through the lookups that a key
// press makes.
#include "commands/HotKeys.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    qv::THotKeyManager Keys;
    Keys.LoadOverrides(std::vector<uint8_t>(Data, Data + Size));
    Keys.FindCommand(0x4304);
    Keys.KeysOfCommand(3340);
    Keys.SetOverride(12120, {0x4204});
    std::string Text(reinterpret_cast<const char*>(Data), Size);
    Keys.ComplexHotKeys[1].push_back(Text);
    Keys.SymbolHotKeyList.push_back(Text);
    int32_t Kind = 0, Code = 0;
    qv::TVarCommand_Param Value;
    qv::AnsiString Font;
    Keys.FindComplexHotKey(0x3107, Kind, Value);
    Keys.FindSymbolHotKey(0x3107, Code, Font);
    return 0;
}
