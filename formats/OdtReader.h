#pragma once
// The OpenDocument text reader (".odt" packages and their ".ott" template form).
// The program opens these files and never writes them.
#include "platform/Types.h"

#include <cstdint>
#include <string>

namespace qv {

class TDocReader;

// Fills the open routine's document from the package it opened (the file, or the
// bytes in its buffer). A package whose content is encrypted is refused; a package
// damaged part-way opens with what could be read and a warning (a document without
// a window fails instead, with the warning as its reason).
bool ReadOdt(TDocReader& Reader);

namespace odt {

// Unit codes of ParseOdtLength.
// Millimetres and picas are lengths of the format as well: files from other
// writers give page sizes and margins in millimetres.
enum TOdtUnit : int32_t { ouNone = 0, ouPoint = 1, ouInch = 2, ouCentimetre = 3, ouPercent = 4, ouMillimetre = 5, ouPica = 6 };

struct TOdtLength {
    double Value = 0;
    int32_t Unit = ouNone;
};

// The number of a name in the reader's sorted name table; 0 when it is not there.
int32_t OdtNameId(const std::string& Name);
// A length as written in the package: the number (the longest prefix of "-", "."
// and digits; 0 when that does not read as a number) and its unit.
TOdtLength ParseOdtLength(const WideString& Text);
// A length in twips; an unknown unit leaves the bare number.
int32_t OdtLengthToTwips(const WideString& Text);
// Hexadecimal RRGGBB (the text after the "#") to the Windows colour; the automatic
// colour when it is not a hexadecimal number.
int32_t ParseOdtColor(const WideString& Text);
// "a" 1, "A" 2, "i" 3, "I" 4, anything else 0.
int32_t OdtNumFormatCode(const WideString& Text);

} // namespace odt
} // namespace qv
