#pragma once
// The built-in word lists: TXT resources (resources/txt/<NAME>.txt, names found
// in any letter case) of single items, TAB-separated pairs or comma groups, with
// prefix packing (a first byte 14..31 stands for the first byte - 13 characters of
// the reference piece), and the marked form "^_#U" + UTF-16LE hexadecimal in which
// replacement texts are kept in memory and in the settings.
#include "platform/Types.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qv {

// The lines of the TXT list of that name (any letter case), cut at its first NUL;
// empty when there is none. No packing is undone.
std::vector<std::string> LoadTxtList(const std::string& Name);
// Undoes the packing of single items and pairs in place: each column refers to
// the same column of the line before, expanded.
void ExpandPackedList(std::vector<std::string>& List);
// Undoes the packing of comma groups in place: each word refers to the word
// written just before it (the last word of the line before for a line's first).
void ExpandPackedGroups(std::vector<std::string>& List);
// The entry with its replacement (after the TAB; the whole entry without one) in
// marked form; a replacement already marked is left as it is.
std::string MarkReplacementText(const std::string& Entry, int32_t CodePage);
// The replacement of a marked text (the first four characters skipped, then groups
// of four hexadecimal digits, low byte first; a last partial group is dropped).
WideString UnmarkReplacementText(const std::string& Marked);

} // namespace qv
