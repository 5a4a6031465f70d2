#pragma once
// The installed TrueType and OpenType font files by family, for copying fonts
// into documents: the family name as the font's name table gives it, the style
// from its header, and whether the font lets itself be embedded.
#include <string>
#include <utility>
#include <vector>

namespace qv {

// The Windows face names the program lists under a metric-compatible family
// (name, the family whose files stand in for it), those in effect only.
std::vector<std::pair<std::string, std::string>> MetricFontAliases();

// Style bits: 1 bold, 2 italic.
struct TInstalledFontFile {
    std::string Family;
    int Style = 0;
    std::string File;
    bool Substitute = false;   // the family lacks this style: File is its nearest one
};

// Four entries per family (regular, bold, italic, bold italic), sorted by family
// name without regard to case, then by style; collections included. Windows face
// names that stand for a metric-compatible family are listed with its files.
std::vector<TInstalledFontFile> ListFontFiles();

// Whether the font file's embedding permission (the fsType of its OS/2 table)
// allows copying it into a document: not for "restricted license" fonts and not
// for fonts that allow bitmaps only. A file that cannot be read allows nothing.
bool FontFileAllowsEmbedding(const std::string& File);

} // namespace qv
