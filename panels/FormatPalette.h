#pragma once
// The Format Palette store: the user's named character-and-paragraph formats.
// The entries are the styles 1..n-1 of a private headless document, so names,
// hot keys, formats and their RTF storage come from the style machinery; style
// 0 ("Normal") is not an entry. One store for the program, made on first use
// and freed at shut-down. The stored form is the setting "FormatPalette": the
// RTF text of the document while the palette differs from the built-in one.
#include "document/Formats.h"
#include "platform/Types.h"

#include <cstdint>
#include <memory>
#include <string>

namespace qv {

class TDoc;
class TSettingsStorage;
class TStyle;
class TStyleList;

// The built-in palette (an RTF resource).
constexpr const char* FormatPaletteResource = "rtf/FMTPALETTE.rtf";

class TFormatPalette {
public:
    TFormatPalette();
    ~TFormatPalette();
    TFormatPalette(const TFormatPalette&) = delete;
    TFormatPalette& operator=(const TFormatPalette&) = delete;

    std::unique_ptr<TDoc> Doc;
    // False while the palette is the built-in one; decides what is saved.
    bool Custom = true;

    // The palette stored in Storage (none: settings are not loaded); the
    // built-in one when the setting is empty or does not open.
    void Create(TSettingsStorage* Storage);
    // Replaces the palette document by the RTF text; false (and a palette
    // without entries) when the text does not open.
    bool LoadFromText(const std::string& Rtf);
    void LoadDefault();
    // The long string "FormatPalette" under the program's root: the RTF text
    // while custom, else empty. The storage's prefix is restored.
    void SaveToSettings(TSettingsStorage& Storage) const;
    std::string ToText() const;

    TStyleList& Styles() const;
    // Entries are style indices 1..EntryCount().
    int32_t EntryCount() const;
    TStyle* Entry(int32_t Index) const;
    // The entry with that hot key, -1 when none (0 is no key).
    int32_t IndexOfHotKey(uint32_t Key) const;
    // "Format %d" with the smallest n from 1 that no entry has (ignoring case).
    std::string FreeFormatName() const;
    // Appends an entry named FreeFormatName() with the character format (all
    // unset without one); answers its index.
    int32_t AddEntry(const TCharFormat* Format);
    void ExchangeEntries(int32_t A, int32_t B);
    void DeleteEntry(int32_t Index);
    // Whether the Format Brush holds exactly this entry's formats.
    bool IsBrushEntry(int32_t Index) const;

    // What DrawEntry puts into its sample: the name (with the hot key text when
    // asked and present), and the formats: the default character format at 11
    // points with the entry's slots over it, the default font for a symbol font,
    // the size kept within 4 to 14 points; the default paragraph format with the
    // entry's borders and shading.
    std::string EntryText(int32_t Index, bool ShowHotKey) const;
    TCharFormat DrawCharFormat(int32_t Index) const;
    TParFormat DrawParFormat(int32_t Index) const;
};

bool FormatPaletteExists();
// The store, made (and loaded) on first use.
TFormatPalette& FormatPalette();
void FreeFormatPalette();

} // namespace qv
