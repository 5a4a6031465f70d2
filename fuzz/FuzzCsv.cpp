// A CSV file: split into rows, its columns chosen, every address built, and a
// few chip moves on the order box.
#include "printing/CsvImport.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    const std::string Bytes(reinterpret_cast<const char*>(Data), Size);
    qv::TCsvImport Import;
    Import.Rows = qv::ParseCsvText(Bytes);
    if (!qv::IsImportableCsv(Import.Rows)) return 0;
    // The stored choice comes from the first bytes too.
    const std::string Stored = Size > 0 ? Bytes.substr(0, Data[0] % 40) : std::string();
    Import.ChooseColumns(Stored, Size > 1 ? Bytes.substr(1, Data[1] % 8) : std::string());
    std::vector<int> Ticked;
    for (size_t I = 0; I < Import.Rows[0].size() && I < 12; ++I)
        if (Size <= I || (Data[I] & 1)) Ticked.push_back(int(I));
    if (Import.Chosen.empty()) Import.SetTicked(Ticked);
    for (size_t Step = 0; Step + 2 < Size && Step < 6; ++Step)
        Import.DropChip(int(Data[Step] % 13) - 1, Data[Step + 1] % 6, Data[Step + 2] % 5);
    (void)Import.MakeEntries();
    return 0;
}
