#pragma once
// Small routines the document readers share, working on the open routine's
// workspace: fields from instruction texts, closing the fields still open, style
// inheritance and attribute toggles, list-id aliases, language ids, path
// separators and the initial cell record.
#include "document/Formats.h"
#include "document/Forward.h"
#include "platform/Types.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qv {

class TDocReader;
struct TTableCell;

// Toggle values: "the opposite of the inherited value".
constexpr int32_t CharToggleValue = 129;
constexpr int32_t ParToggleValue = 127;

// Makes a field of Type (255: from the code's first word) with the code, appends
// it to the document's fields and the open fields and its start mark to the
// current paragraph. None for an empty code, an unknown keyword, or an XE or TOC
// field that is to be skipped.
TField* CreateFieldFromCode(TDocReader& Reader, WideString Code, uint8_t Type, bool SkipIndexAndToc);
// Replaces a French, German or Spanish format switch word at Start (Length
// characters) by its English word.
void NormalizeFieldSwitchWord(WideString& Code, size_t Start, size_t Length);
bool FieldStartsCurPar(const TDocReader& Reader, const TField* Field);
void CloseOpenFields(TDocReader& Reader);
inline uint8_t MapToggleValue(uint8_t Value) { return Value == 129 ? 127 : Value; }
// Index of the last style whose source number equals Id; 0 when none.
int32_t IndexOfStyleId(const TStyleList& Styles, int32_t Id);
void ResolveNextStyles(TStyleList& Styles);
void FixStyleInheritance(TStyleList& Styles, const TCharFormat& DefaultChar, const TParFormat& DefaultPar);
bool AddListIdAlias(TDocReader& Reader, int32_t ListId, int32_t Alias);
int32_t NormalizeLanguageId(int32_t Id);
std::string NormalizePathSeparators(std::string Path);
int32_t OrdinaryByteRunLength(const uint8_t* Bytes, int32_t Limit);
void InitCellRecord(TTableCell& Cell);

// The base chain of a style (its parents, nearest first), cut at a cycle.
std::vector<int32_t> StyleBaseChain(const TStyleList& Styles, int32_t Index);

} // namespace qv
