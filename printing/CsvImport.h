#pragma once
// Turning the rows of a comma-separated file (a contacts program's export) into
// address-book entries: the columns chosen, the address line (0-5) each goes on,
// the rows taken, and the address built from a row. Everything here is free of
// windows; the import dialog draws and drags the chosen columns as chips.
#include "platform/Types.h"
#include "printing/AddressBook.h"

#include <string>
#include <vector>

namespace qv {

using TCsvRow = std::vector<WideString>;

// The list separator of the user's locale: ';' where the decimal separator is
// ',', else ','.
char CsvListSeparator();

// Splits the file's bytes into rows of values. Commas, semicolons and the list
// separator separate values. A value that starts with a double quote runs to the
// closing quote: separators and line breaks inside it belong to it and a doubled
// quote stands for one. Empty lines are dropped. UTF-8 text (with or without its
// byte-order mark) is read as such, anything else in the program's code page.
std::vector<TCsvRow> ParseCsvText(const std::string& Bytes);
// Rows as ParseCsvText gives them form an importable file: a header with at
// least two values and at least one data row.
bool IsImportableCsv(const std::vector<TCsvRow>& Rows);

// The default row digits of Count columns chosen by ticking: 0, then
// min(5, (i + 1) / 2), the last one more than the one before it (at most 5).
std::string DefaultCsvDigits(size_t Count);
// The digits of stored names whose stored digits do not fit: min(5, i / 2).
std::string FallbackCsvDigits(size_t Count);
// Stored digits are usable: one per name, each '0'-'5', never decreasing.
bool ValidCsvDigits(const std::string& Digits, size_t Count);

// The import's state over one file.
struct TCsvImport {
    std::vector<TCsvRow> Rows;    // Rows[0] is the header
    std::vector<int> Chosen;      // header columns, in import order
    std::string Digits;           // one '0'-'5' per chosen column
    std::vector<bool> Taken;      // one per data row
    bool Skip = false;            // some rows are left out

    // Picks the columns from the stored choice ("||"-separated names and their
    // digits) or from the two known header sets.
    void ChooseColumns(const std::string& StoredNames, const std::string& StoredDigits);
    // The ticked header columns in header order with default digits.
    void SetTicked(const std::vector<int>& Columns);
    // Marks the rows to leave out (more than three columns chosen: a row whose
    // first chosen value alone is filled).
    void UpdateRowFlags();
    // The data row the sample shows (0-based among data rows).
    size_t SampleRow() const;
    // The address of data row Row (0-based), lines each ending with CR LF.
    WideString BuildCsvAddress(size_t Row) const;
    // Moves chosen column Dragged to address line TargetRow with Count chips of
    // that row before it; the lines are then renumbered to start at 0.
    void DropChip(int Dragged, int TargetRow, int Count);
    // The entries of the taken rows; an entry without a first line is titled
    // "Address %d" with its row number.
    TAddressList MakeEntries() const;
    // The choice as it is stored: names each followed by "||", and the digits.
    std::string StoredNames() const;
    int ColumnOf(const WideString& Name) const;   // -1 when the header lacks it
};

// The geometry of the order box: chip rectangles for the chosen columns (each
// chip as wide as its name + 4), the address line under the pointer, and how
// many chips of that line stand left of it.
struct TChipRect {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
};
std::vector<TChipRect> LayoutCsvChips(const std::string& Digits, const std::vector<int>& NameWidths, int ChipHeight);
int CsvDropRow(int Y, int ChipHeight);
int CsvDropCount(const std::vector<TChipRect>& Chips, const std::string& Digits, int Row, int X, int ScrollOffset);

// The import with its dialog; nothing after Cancel or for a file that cannot be
// imported (the user is told).
bool ImportAddressesFromCSV(const std::string& Path, TAddressList& Result);

} // namespace qv
