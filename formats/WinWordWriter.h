#pragma once
// The Word binary writer: saves a document, or a range of it, as a Word 97-2003
// document (.doc). The compound file is built in memory and handed to the save
// path's writer, which puts it in place only when every byte was written.
#include "foundation/DateFormats.h"

#include <cstdint>
#include <string>

namespace qv {

class TDocWriter;
struct TBorderRecord;

// Writes the request of the writer workspace as a Word 97-2003 file. Returns
// WriteSucceeded or WriteFailed.
int32_t WriteWordBinary(TDocWriter& Writer);

// Word date-time values (DTTM): minutes, hours, day, month, year - 1900.
uint32_t PackDttm(TDateTime Value);
// 0 gives 0; a value that is no date, or one before 31 December 1899, gives now.
TDateTime UnpackDttm(uint32_t Dttm);

// The 32-bit Word 97 border of a border record (0xFFFFFFFF for none); widths and
// spaces too large for their fields are clamped.
uint32_t EncodeBrc80(const TBorderRecord& Border);

// Page-number styles of sections to Word number formats and back.
int32_t MapPageNumberStyle(int32_t Style);
int32_t PageNumberStyleOfNfc(int32_t Nfc);

} // namespace qv
