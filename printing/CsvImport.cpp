/*
 * Turns the bytes of a CSV file into address book entries, using a choice of columns laid out on
 * up to six address lines. Parsing yields rows, of which the first holds the column names. Chosen
 * lists the column indexes in address order, and Digits holds one character '0' to '5' per chosen
 * column, the line it stands on; the two must keep equal length, and the digits must not fall from
 * left to right. Whatever changes the choice ends by recomputing which rows to take, and building
 * addresses and entries relies on that. Row arguments count data rows from 0, hence the Row + 1
 * when indexing Rows. The last functions convert between digits and chip positions for dragging.
 */
#include "printing/CsvImport.h"

#include "foundation/Locale.h"
#include "foundation/Options.h"
#include "platform/Locale.h"

#include <algorithm>
#include <cmath>

namespace qv {

namespace {

// Reads the length of each sequence from its lead byte and then checks the continuation bytes.
// Lead bytes 0xC0 and 0xC1 are refused because they could only encode ASCII in an overlong form,
// and those above 0xF4 because they lie beyond Unicode.
bool CsvIsUtf8(const std::string& Bytes) {
    size_t I = 0;
    while (I < Bytes.size()) {
        const uint8_t C = uint8_t(Bytes[I]);
        int More = 0;
        if (C < 0x80) More = 0;
        else if ((C & 0xE0) == 0xC0 && C >= 0xC2) More = 1;
        else if ((C & 0xF0) == 0xE0) More = 2;
        else if ((C & 0xF8) == 0xF0 && C <= 0xF4) More = 3;
        else return false;
        // A sequence cut off by the end of the data fails here, before the loop below could read
        // past it.
        if (More > 0 && I + size_t(More) >= Bytes.size()) return false;
        for (int K = 1; K <= More; ++K)
            if ((uint8_t(Bytes[I + K]) & 0xC0) != 0x80) return false;
        I += size_t(More) + 1;
    }
    return true;
}

// The order matters: a byte order mark settles it, then well-formed UTF-8, and only then the ANSI
// code page. An ANSI "é" (0xE9) followed by a plain letter is not valid UTF-8, so such a file
// reaches the last step.
WideString CsvDecode(std::string Bytes) {
    if (Bytes.size() >= 3 && Bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) return Utf8ToWide(Bytes.substr(3));
    if (CsvIsUtf8(Bytes)) return Utf8ToWide(Bytes);
    return CodePageToWide(Bytes, DefaultCodePage);
}

bool CsvSameName(const WideString& A, const WideString& B) {
    return CompareStringInLanguage(GetUserDefaultLangID(), A, B, true) == 0;
}

int CsvDigit(const std::string& Digits, size_t I) { return Digits[I] - '0'; }

// Splits at "||" and at line breaks and drops empty names, so the "||" that StoredNames puts after
// the last name adds nothing. A single "|" stays part of its name. Working on bytes is sound
// because these marks cannot occur inside a multi-byte UTF-8 character.
std::vector<WideString> CsvSplitStored(const std::string& Stored) {
    std::vector<WideString> Names;
    std::string Name;
    auto Flush = [&] {
        if (!Name.empty()) Names.push_back(Utf8ToWide(Name));
        Name.clear();
    };
    for (size_t I = 0; I < Stored.size(); ++I) {
        if (Stored.compare(I, 2, "||") == 0) {
            Flush();
            ++I;
        } else if (Stored[I] == '\r' || Stored[I] == '\n') {
            Flush();
        } else {
            Name += Stored[I];
        }
    }
    Flush();
    return Names;
}

const char16_t* const CsvEnglishSet[] = {u"Name", u"Home Street", u"Home City", u"Home Postal Code", u"Home State",
                                         u"Home Country/Region"};
const char16_t* const CsvFrenchSet[] = {u"Nom", u"Rue (domicile)", u"Ville (domicile)", u"Code postal (domicile)",
                                        u"D\u00E9partement (domicile)", u"Pays/r\u00E9gion (domicile)"};

} // namespace

// Where the comma is the decimal sign it cannot also separate values, so the semicolon takes over.
char CsvListSeparator() { return LocaleDecimalSeparator() == ',' ? ';' : ','; }

std::vector<TCsvRow> ParseCsvText(const std::string& Bytes) {
    const WideString Text = CsvDecode(Bytes);
    const char16_t ListSep = char16_t(uint8_t(CsvListSeparator()));
    // Comma and semicolon both separate, whatever the locale, so an unquoted "a;b" becomes two
    // values.
    auto IsSeparator = [&](char16_t C) { return C == u',' || C == u';' || C == ListSep; };
    std::vector<TCsvRow> Rows;
    TCsvRow Row;
    WideString Value;
    // LineUsed tells a blank line, which gives no row, from a line holding only "", which gives a
    // row with one empty value.
    bool InQuotes = false, Quoted = false, LineUsed = false;
    auto EndLine = [&] {
        if (LineUsed) {
            Row.push_back(Value);
            Rows.push_back(std::move(Row));
        }
        // Row may have been moved from, and clearing it puts it back into a known state.
        Row.clear();
        Value.clear();
        Quoted = false;
        LineUsed = false;
    };
    for (size_t I = 0; I < Text.size(); ++I) {
        const char16_t C = Text[I];
        const char16_t Next = I + 1 < Text.size() ? Text[I + 1] : 0;
        if (InQuotes) {
            if (C == u'"') {
                // A doubled quote inside quotes stands for one quote character.
                if (Next == u'"') {
                    Value += u'"';
                    ++I;
                } else {
                    InQuotes = false;
                }
            } else if (C == u'\r') {
                // CR and CR LF inside quotes become one LF, which BuildCsvAddress later treats as
                // the end of an address line.
                Value += u'\n';
                if (Next == u'\n') ++I;
            } else {
                Value += C;
            }
            continue;
        }
        // Quotes open a value only at its start; in a"b the quote is an ordinary character.
        if (C == u'"' && Value.empty() && !Quoted) {
            InQuotes = Quoted = LineUsed = true;
        } else if (IsSeparator(C)) {
            Row.push_back(Value);
            Value.clear();
            Quoted = false;
            LineUsed = true;
        } else if (C == u'\r' || C == u'\n') {
            EndLine();
            if (C == u'\r' && Next == u'\n') ++I;
        } else {
            Value += C;
            LineUsed = true;
        }
    }
    // Takes in a last line without a line break, and also whatever an unclosed quote has gathered.
    EndLine();
    return Rows;
}

bool IsImportableCsv(const std::vector<TCsvRow>& Rows) { return Rows.size() >= 2 && Rows[0].size() >= 2; }

std::string DefaultCsvDigits(size_t Count) {
    std::string Digits;
    for (size_t I = 0; I < Count; ++I) {
        if (I == 0) Digits += '0';
        else if (I + 1 < Count) Digits += char('0' + std::min<size_t>(5, (I + 1) / 2));
        else Digits += char(std::min(Digits.back() + 1, int('5')));
    }
    return Digits;
}

// Two columns to a line from the start: six give "001122".
std::string FallbackCsvDigits(size_t Count) {
    std::string Digits;
    for (size_t I = 0; I < Count; ++I) Digits += char('0' + std::min<size_t>(5, I / 2));
    return Digits;
}

// "0235" passes for four columns; "0213" fails because a later column would stand on an earlier
// line.
bool ValidCsvDigits(const std::string& Digits, size_t Count) {
    if (Digits.size() != Count) return false;
    for (size_t I = 0; I < Digits.size(); ++I) {
        if (Digits[I] < '0' || Digits[I] > '5') return false;
        if (I > 0 && Digits[I] < Digits[I - 1]) return false;
    }
    return true;
}

// With repeated column names the first one wins.
int TCsvImport::ColumnOf(const WideString& Name) const {
    if (Rows.empty()) return -1;
    for (size_t I = 0; I < Rows[0].size(); ++I)
        if (CsvSameName(Rows[0][I], Name)) return int(I);
    return -1;
}

void TCsvImport::ChooseColumns(const std::string& StoredNames, const std::string& StoredDigits) {
    Chosen.clear();
    Digits.clear();
    // All or nothing: Chosen changes only when every name is found, so a failed set leaves nothing
    // behind for the next one.
    auto TakeAll = [&](const std::vector<WideString>& Names) {
        std::vector<int> Columns;
        for (const WideString& Name : Names) {
            const int Column = ColumnOf(Name);
            if (Column < 0) return false;
            Columns.push_back(Column);
        }
        Chosen = Columns;
        return true;
    };
    const std::vector<WideString> Stored = CsvSplitStored(StoredNames);
    if (!Stored.empty() && TakeAll(Stored)) {
        // Stored digits that do not fit the stored names are replaced, while the names are still
        // used.
        Digits = ValidCsvDigits(StoredDigits, Chosen.size()) ? StoredDigits : FallbackCsvDigits(Chosen.size());
    } else if (TakeAll(std::vector<WideString>(std::begin(CsvEnglishSet), std::end(CsvEnglishSet)))) {
        Digits = "011223";
    } else if (TakeAll(std::vector<WideString>(std::begin(CsvFrenchSet), std::end(CsvFrenchSet)))) {
        // The department stays out of the address.
        TakeAll({CsvFrenchSet[0], CsvFrenchSet[1], CsvFrenchSet[3], CsvFrenchSet[2], CsvFrenchSet[5]});
        Digits = "01223";
    }
    UpdateRowFlags();
}

void TCsvImport::SetTicked(const std::vector<int>& Columns) {
    Chosen = Columns;
    // The layout starts afresh, so an arrangement made by dragging is lost.
    Digits = DefaultCsvDigits(Chosen.size());
    UpdateRowFlags();
}

// With four or more columns chosen, a row that has a value only in the first of them is left out:
// "Smith,,," goes when another row has a full address. A row with no values at all is not left
// out.
void TCsvImport::UpdateRowFlags() {
    const size_t DataRows = Rows.empty() ? 0 : Rows.size() - 1;
    Taken.assign(DataRows, true);
    Skip = false;
    if (Chosen.size() <= 3) return;
    auto ValueAt = [&](size_t Row, int Column) {
        const TCsvRow& R = Rows[Row + 1];
        return size_t(Column) < R.size() ? R[size_t(Column)] : WideString();
    };
    size_t TakenCount = 0, LeftOut = 0;
    for (size_t Row = 0; Row < DataRows; ++Row) {
        bool OthersEmpty = true;
        for (size_t K = 1; K < Chosen.size(); ++K)
            if (!ValueAt(Row, Chosen[K]).empty()) OthersEmpty = false;
        const bool Out = !ValueAt(Row, Chosen[0]).empty() && OthersEmpty;
        Taken[Row] = !Out;
        (Out ? LeftOut : TakenCount)++;
    }
    // If every row would be left out, the filter is switched off, since the import would otherwise
    // be empty.
    Skip = LeftOut > 0 && TakenCount > 0;
    if (!Skip) Taken.assign(DataRows, true);
}

size_t TCsvImport::SampleRow() const {
    for (size_t Row = 0; Row < Taken.size(); ++Row)
        if (Taken[Row]) return Row;
    return 0;
}

WideString TCsvImport::BuildCsvAddress(size_t Row) const {
    if (Chosen.empty() || Row + 1 >= Rows.size()) return WideString();
    const TCsvRow& R = Rows[Row + 1];
    auto ValueOf = [&](size_t K) {
        const size_t Column = size_t(Chosen[K]);
        return Column < R.size() ? R[Column] : WideString();
    };
    // Line breaks for a first digit above 0 make empty lines, which the last loop removes.
    WideString Text(size_t(CsvDigit(Digits, 0)), u'\n');
    Text += ValueOf(0);
    for (size_t K = 1; K < Chosen.size(); ++K) {
        for (int Step = 1; Step <= CsvDigit(Digits, K) - CsvDigit(Digits, K - 1); ++Step) {
            // A line skipped by the digits gets one space, so it survives as a blank line: from 1
            // to 3 the text gains "\n \n". A line that is empty only because its values are empty
            // disappears.
            if (Step >= 2) Text += u' ';
            Text += u'\n';
        }
        const WideString Value = ValueOf(K);
        if (Value.empty()) continue;
        if (!Text.empty() && Text.back() != u'\n' && Text.back() != u' ') Text += u' ';
        Text += Value;
    }
    WideString Address, Line;
    // Runs one step past the end so that the last line is written too. Values "Jones", "1 Main St"
    // and "Leeds" with digits "011" give "Jones", CR LF, "1 Main St Leeds", CR LF.
    for (size_t I = 0; I <= Text.size(); ++I) {
        if (I == Text.size() || Text[I] == u'\n') {
            if (!Line.empty()) Address += Line + u"\r\n";
            Line.clear();
        } else {
            Line += Text[I];
        }
    }
    return Address;
}

// Count is the number of chips in the target row that lie left of the drop point, the dragged chip
// included if it is one of them.
void TCsvImport::DropChip(int Dragged, int TargetRow, int Count) {
    if (Dragged < 0 || size_t(Dragged) >= Chosen.size() || TargetRow < 0 || TargetRow > 5) return;
    int FirstInRow = -1;
    for (size_t I = 0; I < Digits.size(); ++I)
        if (CsvDigit(Digits, I) == TargetRow) {
            FirstInRow = int(I);
            break;
        }
    // The dragged chip is about to be removed, so it must not count itself. With "0111", moving
    // chip 1 within row 1 at Count 2 lowers Count to 1, and the chip lands between the other two.
    if (CsvDigit(Digits, size_t(Dragged)) == TargetRow && Dragged < FirstInRow + Count) --Count;
    const int Column = Chosen[size_t(Dragged)];
    Chosen.erase(Chosen.begin() + Dragged);
    Digits.erase(size_t(Dragged), 1);
    // Within the target row: never past its last chip, so the lines never go down.
    size_t At = Digits.size(), RowEnd = Digits.size();
    for (size_t I = Digits.size(); I-- > 0;)
        if (CsvDigit(Digits, I) > TargetRow) RowEnd = I;
    for (size_t I = 0; I < Digits.size(); ++I)
        if (CsvDigit(Digits, I) >= TargetRow) {
            At = std::min(RowEnd, I + size_t(std::max(0, Count)));
            break;
        }
    Chosen.insert(Chosen.begin() + long(At), Column);
    Digits.insert(At, 1, char('0' + TargetRow));
    // An emptied first line is closed up: dragging chip 0 of "0112" to the front of row 1 gives
    // "1112", which becomes "0001". The first digit is the smallest, so none drops below '0'.
    while (!Digits.empty() && Digits[0] != '0')
        for (char& D : Digits) --D;
    UpdateRowFlags();
}

TAddressList TCsvImport::MakeEntries() const {
    TAddressList Entries;
    for (size_t Row = 0; Row + 1 < Rows.size(); ++Row) {
        if (Skip && !Taken[Row]) continue;
        const WideString Address = BuildCsvAddress(Row);
        WideString Title = Address.substr(0, Address.find(u"\r\n"));
        // Address lines are not empty, so this is met only when the row yields no address. The
        // number counts data rows from 1, including those left out.
        if (Title.empty()) {
            const std::string Number = "Address " + std::to_string(Row + 1);
            Title = WideString(Number.begin(), Number.end());
        }
        Entries.push_back({CutAddressText(Title, MaxAddressTitle), CutAddressText(Address, MaxAddressText)});
    }
    return Entries;
}

std::string TCsvImport::StoredNames() const {
    std::string Stored;
    for (int Column : Chosen) Stored += WideToUtf8(Rows[0][size_t(Column)]) + "||";
    return Stored;
}

std::vector<TChipRect> LayoutCsvChips(const std::string& Digits, const std::vector<int>& NameWidths, int ChipHeight) {
    std::vector<TChipRect> Chips;
    for (size_t I = 0; I < Digits.size() && I < NameWidths.size(); ++I) {
        TChipRect Chip;
        Chip.Top = CsvDigit(Digits, I) * (ChipHeight + 4) + 10;
        Chip.Bottom = Chip.Top + ChipHeight;
        // Chips of one row are neighbours in Digits, so a change of digit starts a new row at the
        // left margin.
        Chip.Left = (I == 0 || Digits[I] != Digits[I - 1]) ? 10 : Chips.back().Right + 4;
        Chip.Right = Chip.Left + NameWidths[I] + 4;
        Chips.push_back(Chip);
    }
    return Chips;
}

// The inverse of the Top formula in LayoutCsvChips: with chips 20 high, row 2 starts at 58, and
// (58 - 10) / 24 gives 2 again. Positions above or below the rows go to the nearest one.
int CsvDropRow(int Y, int ChipHeight) {
    // Halves go to the even neighbour, as the default rounding mode does.
    const double Row = std::nearbyint(double(Y - 10) / double(ChipHeight + 4));
    return std::clamp(int(Row), 0, 5);
}

// A chip counts once its middle, after scrolling, is at or left of X. The dragged chip is counted
// as well, which DropChip allows for.
int CsvDropCount(const std::vector<TChipRect>& Chips, const std::string& Digits, int Row, int X, int ScrollOffset) {
    int Count = 0;
    for (size_t I = 0; I < Chips.size() && I < Digits.size(); ++I)
        if (CsvDigit(Digits, I) == Row && (Chips[I].Left + Chips[I].Right) / 2 - ScrollOffset <= X) ++Count;
    return Count;
}

} // namespace qv
