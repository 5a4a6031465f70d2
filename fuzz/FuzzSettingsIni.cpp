// An INI settings file as a hand or a broken disk may leave it: parsed, and every
// value read back in each of the forms the options use.
#include "foundation/Options.h"
#include "foundation/Settings.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    qv::TIniFile Ini("", false);
    Ini.LoadText(std::string(reinterpret_cast<const char*>(Data), Size));
    std::vector<std::pair<std::string, std::vector<std::string>>> Sections;
    for (const auto& [Section, Group] : Ini.Groups()) {
        Sections.emplace_back(Section, std::vector<std::string>());
        for (const auto& [Name, Index] : Group->Names) Sections.back().second.push_back(Name);
    }
    Ini.Prefix.clear();
    uint8_t Block[16];
    const uint8_t Default[16] = {};
    for (const auto& [Section, Names] : Sections) {
        Ini.OpenSection(Section);
        for (const auto& Name : Names) {
            Ini.ReadInteger(Name, -5, 5, 0);
            Ini.ReadBool(Name, true);
            Ini.ReadWideString(Name, u"");
            Ini.ReadBinaryValue(Name, Block, Default, 16);
        }
        Ini.ReadBinary(Section);   // as a long value: the section's "Count" and pieces
    }
    qv::UnpackWritingData(Ini.ReadBinary("\\Software\\Quenvale Word Processor\\WritingData"));
    qv::UnpackEbookMeta(Ini.ReadBinary("\\Software\\Quenvale Word Processor\\EbookMeta"));
    return 0;
}
