#pragma once
// Field evaluation: the result of one field of the types Update Fields computes
// (document properties, dates, page numbers, counts, STYLEREF, PAGEREF, NOTEREF).
#include "document/DocPos.h"
#include "document/Formats.h"
#include "document/Forward.h"
#include "foundation/DateFormats.h"
#include "platform/Types.h"

#include <cstdint>
#include <functional>

namespace qv {

// One evaluated field.
struct TFieldUpdatedValueInfo {
    TField* Field = nullptr;
    WideString Result;
    TCharFormat Format;     // slots the result must carry; all unset but for NOTEREF and STYLEREF
    TDocRange Range{};
    bool InPlace = false;   // same length, every unit of both an ASCII letter or digit
};

// What one Update Fields run computes once for all its fields.
struct TFieldEvalRun {
    bool StatisticsKnown = false;
    int32_t Words = 0;
    int32_t Chars = 0;
    TSection* CallerSection = nullptr;   // the section a caller evaluates for, else per field
};

// Results longer than this are cut.
constexpr size_t MaxFieldResultLength = 256;

// The result of a field into Info (cleared beforehand by the caller).
void EvaluateField(TDoc& Doc, TField& Field, TFieldUpdatedValueInfo& Info, TFieldEvalRun& Run);

// The clock DATE and TIME read; tests hold it fixed. Returns the one it replaces.
using TFieldClock = std::function<TDateTime()>;
TFieldClock SetFieldClock(TFieldClock Clock);
TDateTime FieldClockNow();

// Whether two results of the same length can be written over each other in place.
bool ResultsReplaceInPlace(const WideString& Old, const WideString& New);

// The number shown on page PageIndex (0-based) of Section: the page index + 1, or
// counted from the nearest section before it that restarts the numbering.
int32_t PageNumberOfPage(TDoc& Doc, int32_t PageIndex, TSection* Section);

} // namespace qv
