// Importing addresses from CSV: splitting with quoted values, the columns chosen
// from the stored choice or the known headers, the address lines, the rows left
// out, and the order box's drag and drop.
#include "printing/CsvImport.h"

#include "foundation/Options.h"

#include <gtest/gtest.h>

namespace qv {
namespace QV_FILE_NS {

// Replaces every UTF-16 unit outside ASCII with one "?", so tests that care about accented letters
// compare the wide text directly.
std::string N(const WideString& Text) {
    std::string Out;
    for (char16_t C : Text) Out += C < 0x80 ? char(C) : '?';
    return Out;
}

// The rows as "a|b|c" lines joined by "/".
std::string DumpRows(const std::vector<TCsvRow>& Rows) {
    std::string Out;
    for (const TCsvRow& Row : Rows) {
        if (!Out.empty()) Out += "/";
        for (size_t I = 0; I < Row.size(); ++I) Out += (I ? "|" : "") + N(Row[I]);
    }
    return Out;
}

// The address with its line ends shown as "|".
std::string Lines(const WideString& Address) {
    // Address lines each end with CR LF, the last one too, which is why the expected strings below
    // finish with "|".
    std::string A = N(Address);
    for (size_t At; (At = A.find("\r\n")) != std::string::npos;) A.replace(At, 2, "|");
    return A;
}

// Fills only the rows; the columns and their digits must still be set by ChooseColumns, SetTicked
// or by hand before an address is built.
TCsvImport Load(const std::string& Bytes) {
    TCsvImport Import;
    Import.Rows = ParseCsvText(Bytes);
    return Import;
}

// The header does not fix one separator for the file: a comma header may stand over semicolon
// data. Inside quotes both are plain text, and a CR LF there is stored as a single LF.
TEST(CsvImport, SplittingTable) {
    struct Case {
        const char* Name;
        std::string Bytes;
        const char* Expected;
    } Cases[] = {
        {"commas", "a,b\n1,2\n", "a|b/1|2"},
        {"semicolons in data under a comma header", "a,b,c\n1;2;3\n", "a|b|c/1|2|3"},
        {"empty lines are dropped", "a,b\r\n\r\n1,2\r\n\n", "a|b/1|2"},
        {"quoted separators stay in the value", "a,b\n\"Doe, Jane\",\"x;y\"\n", "a|b/Doe, Jane|x;y"},
        {"a doubled quote is one quote", "a,b\n\"say \"\"hi\"\"\",2\n", "a|b/say \"hi\"|2"},
        {"a quoted line break stays in the value", "a,b\n\"1 Main\r\nFlat 2\",x\n", "a|b/1 Main\nFlat 2|x"},
        {"a quote inside an unquoted value is a character", "a,b\nab\"c,2\n", "a|b/ab\"c|2"},
        {"empty values count", "a,,b\n,,\n", "a||b/||"},
        {"an unterminated quote runs to the end", "a,b\n\"x,y\n", "a|b/x,y\n"},
    };
    for (const Case& C : Cases) EXPECT_EQ(DumpRows(ParseCsvText(C.Bytes)), C.Expected) << C.Name;
}

TEST(CsvImport, EncodingAndValidity) {
    // The three leading bytes are the UTF-8 byte order mark. Left in place, they would become part
    // of the first header and stop it from matching "Name".
    EXPECT_EQ(N(ParseCsvText("\xEF\xBB\xBFName,x\n1,2\n")[0][0]), "Name");
    EXPECT_EQ(ParseCsvText("Caf\xC3\xA9,x\n")[0][0], u"Caf\u00E9");
    // A lone E9 byte before a comma is not valid UTF-8, so the text is read as single-byte
    // characters and gives the same letter as the line above.
    EXPECT_EQ(ParseCsvText("Caf\xE9,x\n")[0][0], u"Caf\u00E9");
    // An import needs a header, at least one data row and at least two columns; each refusal below
    // lacks one of these.
    EXPECT_TRUE(IsImportableCsv(ParseCsvText("a,b\n1,2\n")));
    EXPECT_FALSE(IsImportableCsv(ParseCsvText("a,b\n")));
    EXPECT_FALSE(IsImportableCsv(ParseCsvText("a\n1\n")));
    EXPECT_FALSE(IsImportableCsv(ParseCsvText("")));
}

TEST(CsvImport, DigitRules) {
    EXPECT_EQ(DefaultCsvDigits(6), "011223");
    EXPECT_EQ(DefaultCsvDigits(5), "01123");
    EXPECT_EQ(DefaultCsvDigits(3), "012");
    EXPECT_EQ(DefaultCsvDigits(2), "01");
    EXPECT_EQ(DefaultCsvDigits(1), "0");
    EXPECT_EQ(DefaultCsvDigits(12), "011223344555");
    EXPECT_EQ(FallbackCsvDigits(5), "00112");
    EXPECT_EQ(FallbackCsvDigits(13), "0011223344555");
    // Valid digits match the column count, never go down and stay within 5: "0102" falls from 1 to
    // 0, "016" goes too high and "01" is too short for three columns.
    EXPECT_TRUE(ValidCsvDigits("0112", 4));
    EXPECT_FALSE(ValidCsvDigits("0102", 4));
    EXPECT_FALSE(ValidCsvDigits("016", 3));
    EXPECT_FALSE(ValidCsvDigits("01", 3));
}

TEST(CsvImport, KnownHeadersAndStoredChoice) {
    const std::string English =
        "Name,Home Street,Home City,Home Postal Code,Home State,Home Country/Region,Phone\n"
        "John Smith,1 Main St,Springfield,12345,IL,USA,555\n";
    TCsvImport Import = Load(English);
    Import.ChooseColumns("", "");
    EXPECT_EQ(Import.Digits, "011223");
    EXPECT_EQ(Import.Chosen, (std::vector<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(Lines(Import.BuildCsvAddress(0)), "John Smith|1 Main St Springfield|12345 IL|USA|");
    EXPECT_EQ(Import.StoredNames(),
              "Name||Home Street||Home City||Home Postal Code||Home State||Home Country/Region||");

    // The stored names (any case) with valid digits, in their stored order.
    Import.ChooseColumns("phone||NAME||", "01");
    EXPECT_EQ(Import.Chosen, (std::vector<int>{6, 0}));
    EXPECT_EQ(Import.Digits, "01");
    // Digits that break the rules fall back; a stored name the file lacks drops the choice.
    Import.ChooseColumns("Phone||Name||Home City||", "210");
    // "210" goes down, so the three stored columns stay chosen but take FallbackCsvDigits(3),
    // which is "001".
    EXPECT_EQ(Import.Digits, "001");
    Import.ChooseColumns("Fax||Name||", "01");
    // One missing name discards the whole stored choice, and the known headers are used again with
    // their six default digits.
    EXPECT_EQ(Import.Digits, "011223");

    TCsvImport French = Load("Nom;Rue (domicile);Ville (domicile);Code postal (domicile);"
                             "D\xC3\xA9partement (domicile);Pays/r\xC3\xA9gion (domicile)\n"
                             "Dupont;1 rue Haute;Paris;75001;Paris;France\n");
    French.ChooseColumns("", "");
    // The postal code, column 3, comes before the city, column 2, and column 4 is left out. The
    // digits are 01223 rather than the five-column default 01123, so "75001 Paris" shares one
    // line.
    EXPECT_EQ(French.Chosen, (std::vector<int>{0, 1, 3, 2, 5}));
    EXPECT_EQ(French.Digits, "01223");
    EXPECT_EQ(Lines(French.BuildCsvAddress(0)), "Dupont|1 rue Haute|75001 Paris|France|");

    TCsvImport Unknown = Load("a,b\n1,2\n");
    Unknown.ChooseColumns("", "");
    EXPECT_TRUE(Unknown.Chosen.empty());
    EXPECT_EQ(Unknown.BuildCsvAddress(0), u"");
}

// Row 0 is the first row after the header. Row 1 has only three values, so asking it for column 3
// tests reading past its end. The space on a skipped line matters because a truly empty line would
// end the entry in an address book file.
TEST(CsvImport, BuildingAddresses) {
    TCsvImport Import = Load("a,b,c,d\nA,B,C,D\nA,,C\n");
    struct Case {
        std::vector<int> Chosen;
        const char* Digits;
        size_t Row;
        const char* Expected;
    } Cases[] = {
        {{0, 1, 2, 3}, "0123", 0, "A|B|C|D|"},
        {{0, 1, 2, 3}, "0011", 0, "A B|C D|"},
        {{0, 3}, "02", 0, "A| |D|"},          // a skipped line holds one space
        {{0, 3}, "03", 0, "A| | |D|"},
        {{0, 1, 2}, "011", 1, "A|C|"},        // a missing value adds nothing
        {{0, 3}, "01", 1, "A|"},             // values missing at the row's end are empty
        {{1}, "0", 1, ""},
        {{0, 1}, "11", 0, "A B|"},           // leading empty lines go
    };
    for (const Case& C : Cases) {
        Import.Chosen = C.Chosen;
        Import.Digits = C.Digits;
        EXPECT_EQ(Lines(Import.BuildCsvAddress(C.Row)), C.Expected) << C.Digits;
    }
}

TEST(CsvImport, RowsLeftOutWithMoreThanThreeColumns) {
    TCsvImport Import = Load("a,b,c,d\nonly,,,\nfull,x,,\n");
    // With four columns ticked, a row needs a value outside the first ticked column to be taken.
    // Row 0 has only "only" and is left out, so the sample moves to row 1.
    Import.SetTicked({0, 1, 2, 3});
    EXPECT_TRUE(Import.Skip);
    EXPECT_EQ(Import.Taken, (std::vector<bool>{false, true}));
    EXPECT_EQ(Import.SampleRow(), 1u);
    ASSERT_EQ(Import.MakeEntries().size(), 1u);
    // No row with one of the other columns filled: every row is imported.
    TCsvImport Lonely = Load("a,b,c,d\nonly,,,\nalso,,,\n");
    Lonely.SetTicked({0, 1, 2, 3});
    EXPECT_FALSE(Lonely.Skip);
    EXPECT_EQ(Lonely.MakeEntries().size(), 2u);
    // Three columns: no filter.
    Import.SetTicked({0, 1, 2});
    // Ticking again works the filter out afresh, so the row left out before comes back.
    EXPECT_FALSE(Import.Skip);
    EXPECT_EQ(Import.MakeEntries().size(), 2u);
}

TEST(CsvImport, EntriesAndTitles) {
    TCsvImport Import = Load("a,b\n\"Doe, Jane\",\"1 Main St, Flat 2\"\n,\n");
    Import.SetTicked({0, 1});
    const TAddressList Entries = Import.MakeEntries();
    ASSERT_EQ(Entries.size(), 2u);
    EXPECT_EQ(N(Entries[0].Title), "Doe, Jane");
    EXPECT_EQ(Lines(Entries[0].Address), "Doe, Jane|1 Main St, Flat 2|");
    // The second row has no value to serve as title, so it gets a numbered one; the entry is kept
    // even though its address is empty.
    EXPECT_EQ(N(Entries[1].Title), "Address 2");
    EXPECT_EQ(Entries[1].Address, u"");
}

TEST(CsvImport, ChipLayoutAndDropPoint) {
    // Chips 20 pixels high, names 30 wide: rows 24 pixels apart from y = 10.
    const std::vector<TChipRect> Chips = LayoutCsvChips("0112", {30, 30, 30, 30}, 20);
    ASSERT_EQ(Chips.size(), 4u);
    EXPECT_EQ(Chips[0].Left, 10);
    EXPECT_EQ(Chips[0].Right, 44);
    EXPECT_EQ(Chips[1].Top, 34);
    EXPECT_EQ(Chips[2].Left, 48);
    EXPECT_EQ(Chips[3].Top, 58);
    EXPECT_EQ(Chips[3].Bottom, 78);
    const std::pair<int, int> Rows[] = {{0, 0}, {10, 0}, {22, 0}, {23, 1}, {34, 1}, {46, 2}, {500, 5}, {-50, 0}};
    // Rounds (Y - 10) / 24 to the nearest row and keeps it within 0 to 5: 23 gives 0.54 and so row
    // 1, 500 gives about 20 and so 5, and -50 gives 0.
    for (const auto& [Y, Row] : Rows) EXPECT_EQ(CsvDropRow(Y, 20), Row) << Y;
    // (Y - 10) / 24 = 0.5 exactly goes to the even row 0; 1.5 to row 2.
    EXPECT_EQ(CsvDropRow(22, 20), 0);
    EXPECT_EQ(CsvDropRow(46, 20), 2);
    // Chip middles of row 1: 27 and 65.
    EXPECT_EQ(CsvDropCount(Chips, "0112", 1, 26, 0), 0);
    EXPECT_EQ(CsvDropCount(Chips, "0112", 1, 27, 0), 1);
    EXPECT_EQ(CsvDropCount(Chips, "0112", 1, 100, 0), 2);
    // The last argument is added to the pointer's X before it is compared with the chip middles:
    // 17 + 10 reaches 27 and passes one chip, and 55 + 10 reaches 65 and passes two.
    EXPECT_EQ(CsvDropCount(Chips, "0112", 1, 17, 10), 1);
    EXPECT_EQ(CsvDropCount(Chips, "0112", 1, 55, 10), 2);
}

// A dragged chip leaves its place and goes in after Count chips of the target row; then empty rows
// at the top are closed up. For "0112", moving chip 0 to row 2 after one chip gives 1122, which
// becomes 0011. Gaps further down stay, as "014" shows.
TEST(CsvImport, DroppingChips) {
    struct Case {
        const char* Name;
        const char* Digits;
        int Dragged, Row, Count;
        std::vector<int> Order;
        const char* After;
    } Cases[] = {
        {"the only chip of row 0 to row 2: all move up two rows", "022", 0, 2, 0, {0, 1, 2}, "000"},
        {"to the end of a later row", "0112", 0, 2, 1, {1, 2, 3, 0}, "0011"},
        {"past every used row", "011", 2, 4, 0, {0, 1, 2}, "014"},
        {"before its own place in its row", "0111", 3, 1, 0, {0, 3, 1, 2}, "0111"},
        {"after itself in its own row counts it once", "0111", 1, 1, 2, {0, 2, 1, 3}, "0111"},
        {"a count beyond the row stays in it", "012", 0, 1, 9, {1, 0, 2}, "001"},
    };
    for (const Case& C : Cases) {
        // Loaded anew for each case because DropChip changes both the order and the digits.
        TCsvImport Import = Load("a,b,c,d\n1,2,3,4\n");
        Import.Digits = C.Digits;
        Import.Chosen.clear();
        // Chips start numbered by position, so each number in the expected order tells where that
        // chip stood before the drop.
        for (size_t I = 0; I < Import.Digits.size(); ++I) Import.Chosen.push_back(int(I));
        Import.DropChip(C.Dragged, C.Row, C.Count);
        EXPECT_EQ(Import.Chosen, C.Order) << C.Name;
        EXPECT_EQ(Import.Digits, C.After) << C.Name;
    }
}

} // namespace QV_FILE_NS
} // namespace qv
