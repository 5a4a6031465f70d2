// The font half of the device-context layer: finding faces with fontconfig,
// reading their design metrics with FreeType, and realising a font at a size with
// integer metrics and advances computed from font units, so that measuring never
// depends on hinting, the rasteriser or the machine.
#include "platform/Gdi.h"
#include "platform/FontFiles.h"
#include "platform/CodePages.h"
#include "platform/GdiQt.h"

#include <QByteArray>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QPaintEngine>
#include <QPainter>
#include <QRawFont>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H
#include FT_ADVANCES_H
#include FT_SFNT_NAMES_H
#include FT_TRUETYPE_IDS_H


#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <tuple>
#include <set>
#include <cctype>
#include <mutex>
#include <unordered_map>

namespace qv {

// ---------------------------------------------------------------------------
// Font faces

class TFontFace {
public:
    std::string Path;
    int Index = 0;
    // Stays null when the file could not be opened or has no sfnt wrapper; the metrics above and
    // below then keep their defaults and the methods answer with glyph 0, GDI_ERROR or empty
    // results. The object owns the handle and closes it in its destructor.
    FT_Face Face = nullptr;
    int32_t UnitsPerEm = 2048;
    // Both are distances, positive away from the baseline, and their sum is the character cell
    // that a positive font height is fitted to. LoadDesignMetrics may fill them from the Windows,
    // hhea or typographic extents.
    int32_t WinAscent = 0, WinDescent = 0;
    // The descender keeps the sign of the font file, negative below the baseline, so the line
    // height is HheaAscender - HheaDescender. This is the opposite sign convention to WinDescent.
    int32_t HheaAscender = 0, HheaDescender = 0, HheaLineGap = 0;
    int32_t XAvgCharWidth = 0;
    int32_t XMin = 0, XMax = 0;
    int32_t WeightClass = 400;
    bool Italic = false;
    bool FixedPitch = false;
    // True only for a face that has a Microsoft symbol map and no Unicode map. It must agree with
    // the character map selected in FreeType, because GlyphFor chooses its lookup by this flag.
    bool SymbolCmap = false;
    // One of the FF_ values, already in the upper four bits, so it can be ORed straight into a
    // PitchAndFamily byte.
    uint8_t FamilyNibble = FF_DONTCARE;
    int32_t UnderlinePosition = 0, UnderlineThickness = 0, StrikeoutPosition = 0, StrikeoutSize = 0;

    ~TFontFace() {
        if (Face) FT_Done_Face(Face);
    }

    // Glyph 0 is the font's missing-glyph box, so callers read 0 as "not in this face". In a
    // symbol face byte 0x41 is looked up at U+F041 first and at 0x41 only when that finds nothing;
    // larger code points are looked up as they are.
    uint32_t GlyphFor(uint32_t CodePoint) const {
        if (!Face) return 0;
        if (SymbolCmap) {
            if (CodePoint < 0x100) {
                if (uint32_t G = FT_Get_Char_Index(Face, 0xF000 + CodePoint)) return G;
            }
            return FT_Get_Char_Index(Face, CodePoint);
        }
        return FT_Get_Char_Index(Face, CodePoint);
    }

    // The first call reads the widths of the whole face in one go, in font units, and later calls
    // index the table. A glyph number past the end counts as glyph 0. If FreeType cannot deliver
    // the widths the table keeps its zeros and is not read again.
    int32_t Advance(uint32_t Glyph) const {
        if (!Face || Glyph >= uint32_t(Face->num_glyphs)) Glyph = 0;
        if (Advances.empty()) {
            // At least one entry is made even without a face or with no glyphs, so that the index
            // 0 used for bad glyph numbers stays inside the vector.
            Advances.assign(size_t(std::max<FT_Long>(Face ? Face->num_glyphs : 1, 1)), 0);
            if (Face) {
                std::vector<FT_Fixed> Raw(Advances.size());
                if (FT_Get_Advances(Face, 0, FT_UInt(Raw.size()), FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING, Raw.data()) == 0)
                    for (size_t I = 0; I < Raw.size(); ++I) Advances[I] = int32_t(Raw[I]);
            }
        }
        return Advances[Glyph];
    }

    // Horizontal extent of the glyph's outline in font units (0, 0 for an empty one).
    std::pair<int32_t, int32_t> Extent(uint32_t Glyph) const {
        // Failed loads are stored as 0, 0 too, so a broken glyph is tried once. A left bearing of
        // 100 and a width of 900 give the pair 100, 1000.
        auto It = Extents.find(Glyph);
        if (It != Extents.end()) return It->second;
        std::pair<int32_t, int32_t> E{0, 0};
        if (Face && FT_Load_Glyph(Face, Glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) == 0) {
            const FT_Glyph_Metrics& M = Face->glyph->metrics;
            if (M.width > 0) E = {int32_t(M.horiBearingX), int32_t(M.horiBearingX + M.width)};
        }
        Extents.emplace(Glyph, E);
        return E;
    }

    // Vertical extent of the glyph's outline in font units: top (above the
    // baseline) and bottom; 0, 0 for an empty one.
    std::pair<int32_t, int32_t> VerticalExtent(uint32_t Glyph) const {
        auto It = VerticalExtents.find(Glyph);
        if (It != VerticalExtents.end()) return It->second;
        std::pair<int32_t, int32_t> E{0, 0};
        if (Face && FT_Load_Glyph(Face, Glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) == 0) {
            const FT_Glyph_Metrics& M = Face->glyph->metrics;
            // The bearing is measured upwards from the baseline, so the bottom is the top less the
            // height: a bearing of 1400 with a height of 1800 gives 1400 and -400.
            if (M.height > 0) E = {int32_t(M.horiBearingY), int32_t(M.horiBearingY - M.height)};
        }
        VerticalExtents.emplace(Glyph, E);
        return E;
    }

    // Follows the GetFontData contract: without a buffer, or with size 0, the answer is the full
    // table length and Offset plays no part; otherwise it is the number of bytes copied. Table 0
    // means the whole font file. "head" arrives as 0x64616568 and goes to FreeType as 0x68656164.
    uint32_t TableData(uint32_t Table, uint32_t Offset, void* Buffer, uint32_t Size) const {
        if (!Face) return GDI_ERROR;
        // Our tag has the first character in the low byte; FreeType's in the high one.
        FT_ULong Tag = Table == 0 ? 0
                                  : FT_MAKE_TAG(char(Table), char(Table >> 8), char(Table >> 16), char(Table >> 24));
        FT_ULong Length = 0;
        if (FT_Load_Sfnt_Table(Face, Tag, 0, nullptr, &Length) != 0) return GDI_ERROR;
        if (!Buffer || Size == 0) return uint32_t(Length);
        // This test also keeps the unsigned subtraction below from wrapping. With a table of 100
        // bytes, offset 90 and size 50, the copy is cut to 10 bytes.
        if (Offset >= Length) return GDI_ERROR;
        FT_ULong Want = std::min<FT_ULong>(Size, Length - Offset);
        // FreeType reads from an offset for a given length; ask for exactly what remains.
        FT_ULong Got = Want;
        if (FT_Load_Sfnt_Table(Face, Tag, FT_Long(Offset), static_cast<FT_Byte*>(Buffer), &Got) != 0) return GDI_ERROR;
        return uint32_t(Want);
    }

    // Glyph pairs of the horizontal format-0 subtables of the `kern` table.
    struct TGlyphKern {
        uint16_t Left, Right;
        int16_t Value;
    };
    const std::vector<TGlyphKern>& GlyphKerning() const {
        if (KernRead) return Kerning;
        // Set before parsing, so a face with no kern table, or one that is cut short, leaves an
        // empty or partial list and is not parsed again.
        KernRead = true;
        uint32_t Length = TableData(FontTableTag("kern"), 0, nullptr, 0);
        if (Length == GDI_ERROR || Length < 4) return Kerning;
        std::vector<uint8_t> T(Length);
        if (TableData(FontTableTag("kern"), 0, T.data(), Length) != Length) return Kerning;
        // Big-endian read without a bounds check of its own; each use must first make sure that At
        // + 1 lies inside the table.
        auto U16 = [&](size_t At) { return uint16_t((T[At] << 8) | T[At + 1]); };
        if (U16(0) != 0) return Kerning;   // only the common (version 0) layout
        // The version and the subtable count take the first four bytes; the first subtable header
        // follows them.
        size_t Pos = 4;
        for (uint16_t Sub = 0, Count = U16(2); Sub < Count; ++Sub) {
            if (Pos + 6 > T.size()) break;
            uint16_t SubLength = U16(Pos + 2), Coverage = U16(Pos + 4);
            // The low byte of the coverage word holds these flags and the high byte the subtable
            // format. Minimum values and cross-stream kerning are not plain horizontal
            // adjustments, so such subtables are passed over.
            bool Horizontal = (Coverage & 1) != 0, Minimum = (Coverage & 2) != 0, Cross = (Coverage & 4) != 0;
            // The 14 bytes are the 6-byte subtable header and the 8-byte head of format 0, whose
            // first word is the pair count. They must be present before the count is read, and the
            // subtraction in the pair bound relies on it.
            if ((Coverage >> 8) == 0 && Horizontal && !Minimum && !Cross && Pos + 14 <= T.size()) {
                // The 16-bit subtable length overflows in big tables; trust the pair
                // count, bounded by the bytes that are really there.
                size_t Pairs = std::min<size_t>(U16(Pos + 6), (T.size() - Pos - 14) / 6);
                for (size_t I = 0; I < Pairs; ++I) {
                    size_t At = Pos + 14 + 6 * I;
                    Kerning.push_back({U16(At), U16(At + 2), int16_t(U16(At + 4))});
                }
                // The step comes from the pairs read and not from SubLength. 10921 pairs need 14 +
                // 65526 = 65540 bytes, which a 16-bit length stores as 4; stepping by that would
                // land inside the same subtable.
                Pos += 14 + 6 * Pairs;
            } else {
                // A length below the header's own size gives no usable next position, so parsing
                // stops and keeps the pairs found so far.
                if (SubLength < 6) break;
                Pos += SubLength;
            }
        }
        return Kerning;
    }

    // The file is read once, even when opening fails; an empty array then stands for "no data".
    // The bytes stay in memory as long as the face does, and the reference points at the member.
    const QByteArray& FileData() const {
        if (!DataRead) {
            DataRead = true;
            QFile F(QString::fromStdString(Path));
            if (F.open(QIODevice::ReadOnly)) Data = F.readAll();
        }
        return Data;
    }

    // Sizes are cached by their exact double value, invalid fonts included, so a file that does
    // not load is not tried again for the same size. The result is a copy, which lets the cache be
    // emptied without disturbing a caller.
    QRawFont RawFont(double PixelSize) const {
        auto It = RawFonts.find(PixelSize);
        if (It != RawFonts.end()) return It->second;
        // A zooming view asks for many sizes, each of which would leave an entry here. The whole
        // map is dropped once it holds 33, which costs only a reload.
        if (RawFonts.size() > 32) RawFonts.clear();
        QRawFont R;
        if (!FileData().isEmpty()) R.loadFromData(FileData(), PixelSize, QFont::PreferNoHinting);
        RawFonts.emplace(PixelSize, R);
        return R;
    }

    // The same font as Qt's font database knows it (by its file), which PDF and
    // printer output can embed as text; a font from memory would print as
    // outlines. Invalid when Qt finds no font with this face's very tables.
    QRawFont PrintableRawFont(double PixelSize) const {
        // The search for Qt's own copy of the face runs once and its outcome, good or bad, is kept
        // in PrintableFound; later calls only realise PrintableFont at new sizes.
        if (!PrintableChecked) {
            PrintableChecked = true;
            const uint32_t Tag = FontTableTag("head");
            const uint32_t Length = TableData(Tag, 0, nullptr, 0);
            QByteArray Head;
            if (Face && Length != GDI_ERROR && Length > 0) {
                // The head table serves as the fingerprint of the face: it carries the file's
                // checksum adjustment, revision and bounding box, so a different font of the same
                // name differs in it. An unreadable table leaves Head empty and no match is
                // attempted.
                Head.resize(qsizetype(Length));
                if (TableData(Tag, 0, Head.data(), Length) != Length) Head.clear();
            }
            // Asks Qt for the family and style and accepts the answer only if its head table is
            // byte for byte this face's. The comparison is needed because Qt's matcher answers
            // with a substitute when it has no such family or style.
            auto Matches = [&](const QString& Family) {
                QFont F(Family);
                F.setStyleName(QString::fromUtf8(Face->style_name ? Face->style_name : ""));
                // Any valid size serves for the comparison, since font tables do not depend on it;
                // the wanted size is set later on the raw font.
                F.setPixelSize(100);
                F.setHintingPreference(QFont::PreferNoHinting);
                const QRawFont R = QRawFont::fromFont(F);
                if (!R.isValid() || R.fontTable("head") != Head) return false;
                PrintableFont = F;
                return true;
            };
            if (!Head.isEmpty()) {
                // The name is tried against the fonts Qt already knows first. Registering the file
                // changes the font database of the whole application, so it happens only when that
                // fails, and the families it brings are then tried in turn.
                bool Found = Face->family_name && Matches(QString::fromUtf8(Face->family_name));
                if (!Found) {
                    const int Id = QFontDatabase::addApplicationFont(QString::fromStdString(Path));
                    for (const QString& Family : QFontDatabase::applicationFontFamilies(Id))
                        if ((Found = Matches(Family))) break;
                }
                PrintableFound = Found;
            }
        }
        if (!PrintableFound) return QRawFont();
        auto It = PrintableRawFonts.find(PixelSize);
        if (It != PrintableRawFonts.end()) return It->second;
        if (PrintableRawFonts.size() > 32) PrintableRawFonts.clear();
        QRawFont R = QRawFont::fromFont(PrintableFont);
        // Set here and not on the QFont, because QFont takes whole pixels while a raw font accepts
        // the fractional sizes that come out of TImpl::PixelSize.
        R.setPixelSize(PixelSize);
        PrintableRawFonts.emplace(PixelSize, R);
        return R;
    }

private:
    // The members from here on are caches filled by const methods. No lock guards them, and
    // FreeType loads glyphs into a slot of the face itself, so one face must be used by one thread
    // at a time.
    mutable bool PrintableChecked = false;
    mutable bool PrintableFound = false;
    mutable QFont PrintableFont;
    mutable std::map<double, QRawFont> PrintableRawFonts;
    mutable std::vector<int32_t> Advances;
    mutable std::unordered_map<uint32_t, std::pair<int32_t, int32_t>> Extents;
    mutable std::unordered_map<uint32_t, std::pair<int32_t, int32_t>> VerticalExtents;
    mutable std::vector<TGlyphKern> Kerning;
    mutable bool KernRead = false;
    mutable QByteArray Data;
    mutable bool DataRead = false;
    mutable std::map<double, QRawFont> RawFonts;
};

namespace {

// Windows face names that fontconfig maps to metric-compatible families; these are
// offered under their own names when the alias is in effect.
struct TMetricAlias {
    const char* Name;
    const char* Target;
};
constexpr TMetricAlias MetricAliases[] = {
    {"Arial", "Liberation Sans"},          {"Arial Narrow", "Liberation Sans Narrow"},
    {"Times New Roman", "Liberation Serif"}, {"Courier New", "Liberation Mono"},
    {"Calibri", "Carlito"},                {"Cambria", "Caladea"},
};

// Character sets in the order their records come, with letters a face must have
// for each (the set's own letters, not its ASCII part).
struct TCharsetSample {
    uint8_t Charset;
    uint16_t CodePage;
    std::array<char32_t, 4> Letters;
};
// The order matters beyond listing: the first covered set becomes the family's default character
// set, and ANSI comes first. The two Chinese rows share U+4E2D but differ in the other three
// letters, so a face with only simplified or only traditional forms is told apart.
constexpr TCharsetSample CharsetSamples[] = {
    {gdi::ANSI_CHARSET, 1252, {U'A', U'z', 0x00E9, 0x00DF}},
    {gdi::EASTEUROPE_CHARSET, 1250, {0x010C, 0x0159, 0x0151, 0x0142}},
    {gdi::RUSSIAN_CHARSET, 1251, {0x0410, 0x0416, 0x044F, 0x0401}},
    {gdi::GREEK_CHARSET, 1253, {0x0391, 0x03A9, 0x03B1, 0x03CE}},
    {gdi::TURKISH_CHARSET, 1254, {0x011E, 0x0131, 0x0130, 0x015F}},
    {gdi::HEBREW_CHARSET, 1255, {0x05D0, 0x05EA, 0x05D1, 0x05E9}},
    {gdi::ARABIC_CHARSET, 1256, {0x0627, 0x064A, 0x0628, 0x0644}},
    {gdi::BALTIC_CHARSET, 1257, {0x0104, 0x0117, 0x0173, 0x012F}},
    {gdi::VIETNAMESE_CHARSET, 1258, {0x01A0, 0x01B0, 0x20AB, 0x0103}},
    {gdi::THAI_CHARSET, 874, {0x0E01, 0x0E2E, 0x0E32, 0x0E40}},
    {gdi::SHIFTJIS_CHARSET, 932, {0x3042, 0x30A2, 0x65E5, 0x672C}},
    {gdi::GB2312_CHARSET, 936, {0x4E2D, 0x4EEC, 0x56FD, 0x8FD9}},
    {gdi::HANGEUL_CHARSET, 949, {0xAC00, 0xD55C, 0xAE00, 0xB098}},
    {gdi::CHINESEBIG5_CHARSET, 950, {0x4E2D, 0x5011, 0x570B, 0x9019}},
};

// One family as it is listed to the program. ReadFamilies stores at least one character set for
// each family, either the symbol set alone or the covered sets with ANSI as the last resort.
struct TFamilyInfo {
    std::string Name;
    std::vector<uint8_t> Charsets;
    uint8_t PitchAndFamily = TMPF_VECTOR | TMPF_TRUETYPE;
};

// The face is borrowed from TFontLibrary and is null when nothing usable was found. The reported
// name is filled even then, so a font without a face still has a name to show.
struct TResolved {
    TFontFace* Face = nullptr;
    std::string ReportedName;
};

// One FreeType instance serves the faces of TFontLibrary and lives until the process ends, since a
// face may not outlive the library that opened it.
FT_Library FreeTypeLibrary() {
    static FT_Library Library = [] {
        FT_Library L = nullptr;
        FT_Init_FreeType(&L);
        return L;
    }();
    return Library;
}

// The characters of the classic Symbol face by byte (0x20-0x7E and 0xA0-0xFE): a
// face that stands in for it with a Unicode character map (the usual case here)
// shows the same signs, Greek letters and brackets instead of Latin letters.
const char16_t SymbolEncodingLow[0x5F] = {
    0x0020, 0x0021, 0x2200, 0x0023, 0x2203, 0x0025, 0x0026, 0x220B, 0x0028, 0x0029, 0x2217, 0x002B, 0x002C, 0x2212,
    0x002E, 0x002F, 0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037, 0x0038, 0x0039, 0x003A, 0x003B,
    0x003C, 0x003D, 0x003E, 0x003F, 0x2245, 0x0391, 0x0392, 0x03A7, 0x0394, 0x0395, 0x03A6, 0x0393, 0x0397, 0x0399,
    0x03D1, 0x039A, 0x039B, 0x039C, 0x039D, 0x039F, 0x03A0, 0x0398, 0x03A1, 0x03A3, 0x03A4, 0x03A5, 0x03C2, 0x03A9,
    0x039E, 0x03A8, 0x0396, 0x005B, 0x2234, 0x005D, 0x22A5, 0x005F, 0x203E, 0x03B1, 0x03B2, 0x03C7, 0x03B4, 0x03B5,
    0x03C6, 0x03B3, 0x03B7, 0x03B9, 0x03D5, 0x03BA, 0x03BB, 0x03BC, 0x03BD, 0x03BF, 0x03C0, 0x03B8, 0x03C1, 0x03C3,
    0x03C4, 0x03C5, 0x03D6, 0x03C9, 0x03BE, 0x03C8, 0x03B6, 0x007B, 0x007C, 0x007D, 0x223C};
// The index is the byte less 0xA0, so 95 entries reach up to 0xFE. A zero entry marks a byte
// without a sign, which GlyphOfByte turns into glyph 0.
const char16_t SymbolEncodingHigh[0x5F] = {
    0x20AC, 0x03D2, 0x2032, 0x2264, 0x2044, 0x221E, 0x0192, 0x2663, 0x2666, 0x2665, 0x2660, 0x2194, 0x2190, 0x2191,
    0x2192, 0x2193, 0x00B0, 0x00B1, 0x2033, 0x2265, 0x00D7, 0x221D, 0x2202, 0x2022, 0x00F7, 0x2260, 0x2261, 0x2248,
    0x2026, 0x23D0, 0x23AF, 0x21B5, 0x2135, 0x2111, 0x211C, 0x2118, 0x2297, 0x2295, 0x2205, 0x2229, 0x222A, 0x2283,
    0x2287, 0x2284, 0x2282, 0x2286, 0x2208, 0x2209, 0x2220, 0x2207, 0x00AE, 0x00A9, 0x2122, 0x220F, 0x221A, 0x22C5,
    0x00AC, 0x2227, 0x2228, 0x21D4, 0x21D0, 0x21D1, 0x21D2, 0x21D3, 0x25CA, 0x2329, 0x00AE, 0x00A9, 0x2122, 0x2211,
    0x239B, 0x239C, 0x239D, 0x23A1, 0x23A2, 0x23A3, 0x23A7, 0x23A8, 0x23A9, 0x23AA, 0x0000, 0x232A, 0x222B, 0x2320,
    0x23AE, 0x2321, 0x239E, 0x239F, 0x23A0, 0x23A4, 0x23A5, 0x23A6, 0x23AB, 0x23AC, 0x23AD};

// Byte 0x61 reads entry 0x41 of the low table, which is U+03B1, the alpha. Bytes outside both
// ranges, such as control characters, stand for themselves.
char32_t SymbolEncodingCharacter(uint8_t Byte) {
    if (Byte >= 0x20 && Byte <= 0x7E) return SymbolEncodingLow[Byte - 0x20];
    if (Byte >= 0xA0 && Byte <= 0xFE) return SymbolEncodingHigh[Byte - 0xA0];
    return Byte;
}

// The signs of the Wingdings face by byte (0x20-0xFF; 0 where it has none): a
// Unicode face standing in for it shows the bullets, arrows and check marks, not
// the Latin letters of the byte values. Signs a face lacks show as missing.
const char32_t WingdingsEncoding[0xE0] = {
    0x0020, 0x270F, 0x2702, 0x2701, 0x1F453, 0x1F56D, 0x1F56E, 0x1F56F, 0x260E, 0x2706,
    0x2709, 0x1F583, 0x1F4EA, 0x1F4EB, 0x1F4EC, 0x1F4ED, 0x1F4C1, 0x1F4C2, 0x1F4C4, 0x1F5CF,
    0x1F5D0, 0x1F5C4, 0x231B, 0x2328, 0x1F5B0, 0x1F5B2, 0x1F5B3, 0x1F5B4, 0x1F5AB, 0x1F5AC,
    0x2707, 0x270D, 0x1F58E, 0x270C, 0x1F44C, 0x1F44D, 0x1F44E, 0x261C, 0x261E, 0x261D,
    0x261F, 0x1F590, 0x263A, 0x1F610, 0x2639, 0x1F4A3, 0x2620, 0x1F3F3, 0x1F3F1, 0x2708,
    0x263C, 0x1F4A7, 0x2744, 0x1F546, 0x271E, 0x1F548, 0x2720, 0x2721, 0x262A, 0x262F,
    0x0950, 0x2638, 0x2648, 0x2649, 0x264A, 0x264B, 0x264C, 0x264D, 0x264E, 0x264F,
    0x2650, 0x2651, 0x2652, 0x2653, 0x1F670, 0x1F675, 0x25CF, 0x274D, 0x25A0, 0x25A1,
    0x25FB, 0x2751, 0x2752, 0x2B27, 0x29EB, 0x25C6, 0x2756, 0x2B25, 0x2327, 0x2BB9,
    0x2318, 0x1F3F5, 0x1F3F6, 0x275D, 0x275E, 0x0000, 0x24EA, 0x2460, 0x2461, 0x2462,
    0x2463, 0x2464, 0x2465, 0x2466, 0x2467, 0x2468, 0x2469, 0x24FF, 0x2776, 0x2777,
    0x2778, 0x2779, 0x277A, 0x277B, 0x277C, 0x277D, 0x277E, 0x277F, 0x1F662, 0x1F660,
    0x1F661, 0x1F663, 0x1F65E, 0x1F65C, 0x1F65D, 0x1F65F, 0x00B7, 0x2022, 0x25AA, 0x25CB,
    0x1F786, 0x1F788, 0x25C9, 0x25CE, 0x1F53F, 0x25AA, 0x25FB, 0x1F7C2, 0x2726, 0x2605,
    0x2736, 0x2734, 0x2739, 0x2735, 0x2BD0, 0x2316, 0x27E1, 0x2311, 0x2BD1, 0x272A,
    0x2730, 0x1F550, 0x1F551, 0x1F552, 0x1F553, 0x1F554, 0x1F555, 0x1F556, 0x1F557, 0x1F558,
    0x1F559, 0x1F55A, 0x1F55B, 0x2BB0, 0x2BB1, 0x2BB2, 0x2BB3, 0x2BB4, 0x2BB5, 0x2BB6,
    0x2BB7, 0x1F66A, 0x1F66B, 0x1F655, 0x1F654, 0x1F657, 0x1F656, 0x1F650, 0x1F651, 0x1F652,
    0x1F653, 0x232B, 0x2326, 0x2B98, 0x27A2, 0x2B99, 0x2B9B, 0x2B88, 0x2B8A, 0x2B89,
    0x2B8B, 0x2190, 0x2192, 0x2191, 0x2193, 0x2196, 0x2197, 0x2199, 0x2198, 0x2B05,
    0x2794, 0x2B06, 0x2B07, 0x2B09, 0x2B08, 0x2B0B, 0x2B0A, 0x21E6, 0x21E8, 0x21E7,
    0x21E9, 0x2B04, 0x21F3, 0x2B00, 0x2B01, 0x2B03, 0x2B02, 0x1F8AC, 0x1F8AD, 0x2717,
    0x2714, 0x2612, 0x2611, 0x229E};

// The table has 0x100 - 0x20 = 0xE0 entries, so bytes from 0x20 to 0xFF stay inside it. The
// entries are 32 bits wide because many of the signs lie above U+FFFF.
char32_t WingdingsEncodingCharacter(uint8_t Byte) { return Byte >= 0x20 ? WingdingsEncoding[Byte - 0x20] : Byte; }

bool SameTextNoCase(const std::string& A, const std::string& B) {
    return A.size() == B.size() &&
           std::equal(A.begin(), A.end(), B.begin(), [](char X, char Y) { return std::tolower(uint8_t(X)) == std::tolower(uint8_t(Y)); });
}

// Used to make the keys of the family and resolve maps, so lookups must pass through it as well.
// The cast to uint8_t is needed because tolower is undefined for negative values, which bytes of
// UTF-8 names have where char is signed.
std::string LowerText(std::string S) {
    for (char& C : S) C = char(std::tolower(uint8_t(C)));
    return S;
}

// Decides from the strongest evidence to the weakest: the fixed-pitch flag, then the PANOSE bytes,
// then the family class of the OS/2 table. Without an OS/2 table a proportional face is left
// undecided.
uint8_t FamilyNibbleOf(const TT_OS2* Os2, bool Fixed) {
    if (Fixed) return FF_MODERN;
    if (!Os2) return FF_DONTCARE;
    const uint8_t* P = Os2->panose;
    // Family kind 2 is Latin text, where the fourth byte tells monospaced proportion and the
    // second the serif style. A serif style outside 2 to 15, for instance 0 for "any", settles
    // nothing here and goes on to the family class.
    if (P[0] == 2) {
        if (P[3] == 9) return FF_MODERN;
        if (P[1] >= 11 && P[1] <= 15) return FF_SWISS;   // sans, flared and rounded
        if (P[1] >= 2 && P[1] <= 10) return FF_ROMAN;
    } else if (P[0] == 3) {
        return FF_SCRIPT;
    } else if (P[0] == 4 || P[0] == 5) {
        return FF_DECORATIVE;
    }
    // The class is in the high byte and the subclass in the low one, so 0x0805 gives class 8, sans
    // serif.
    switch (Os2->sFamilyClass >> 8) {
    case 1: case 2: case 3: case 4: case 5: case 7: return FF_ROMAN;
    case 8: return FF_SWISS;
    case 9: case 12: return FF_DECORATIVE;
    case 10: return FF_SCRIPT;
    default: return FF_DONTCARE;
    }
}

// Names documents give a face in one character set ("Times New Roman Cyr",
// "Arial CE", "Courier New (Hebrew)"): the system's substitution list sends each to
// the face itself in that set, so the text's bytes keep their letters.
struct TScriptSuffix {
    // Each suffix begins with its space, so cutting it off "Arial Cyr" leaves "Arial" with nothing
    // to trim.
    const char* Suffix;
    uint8_t Charset;
};
constexpr TScriptSuffix ScriptSuffixes[] = {
    {" CE", gdi::EASTEUROPE_CHARSET},   {" Cyr", gdi::RUSSIAN_CHARSET},      {" Greek", gdi::GREEK_CHARSET},
    {" Tur", gdi::TURKISH_CHARSET},      {" Baltic", gdi::BALTIC_CHARSET},    {" (Hebrew)", gdi::HEBREW_CHARSET},
    {" (Arabic)", gdi::ARABIC_CHARSET}, {" (Vietnamese)", gdi::VIETNAMESE_CHARSET},
};

// Holds the opened faces, the family list and the answers to name and character lookups. The lists
// and answers are built on demand and can be dropped by Reset; the faces stay, because fonts
// already created keep plain pointers to them.
class TFontLibrary {
public:
    // Files added by the program itself. The list outlives Reset, since fontconfig forgets these
    // files when its configuration is rebuilt or cleared and they must then be added again.
    std::vector<std::string> PrivateFiles;

    // The result is not null, but its own Face member may be: a file that fails to open is stored
    // like the others so that it is not tried again. Callers must test both levels. The newline in
    // the key keeps path and index apart.
    TFontFace* Face(const std::string& Path, int Index) {
        auto Key = Path + '\n' + std::to_string(Index);
        auto It = Faces.find(Key);
        if (It != Faces.end()) return It->second.get();
        auto F = std::make_unique<TFontFace>();
        F->Path = Path;
        F->Index = Index;
        FT_Face Ft = nullptr;
        if (FT_New_Face(FreeTypeLibrary(), Path.c_str(), Index, &Ft) == 0) {
            // Everything later rests on sfnt tables, so a face without them is closed again and
            // the entry stays as an empty face.
            if (FT_IS_SFNT(Ft)) {
                F->Face = Ft;
                LoadDesignMetrics(*F);
            } else {
                FT_Done_Face(Ft);
            }
        }
        TFontFace* Result = F.get();
        Faces.emplace(Key, std::move(F));
        return Result;
    }

    const std::vector<TFamilyInfo>& Families() {
        if (!FamiliesRead) ReadFamilies();
        return FamilyList;
    }

    // The search ignores letter case and covers alias names that ReadFamilies listed. The pointer
    // goes into FamilyList and is valid only until the next Reset.
    const TFamilyInfo* FindFamily(const std::string& Name) {
        Families();
        auto It = FamilyIndex.find(LowerText(Name));
        return It == FamilyIndex.end() ? nullptr : &FamilyList[It->second];
    }

    // Caches the answer under a key such as "arial|bi" for bold italic. Fontconfig matching is
    // costly and the same few fonts are created over and over, so a changed set of fonts shows up
    // only after Reset.
    TResolved Resolve(const std::string& FaceName, bool Bold, bool Italic) {
        std::string Key = LowerText(FaceName) + (Bold ? "|b" : "|") + (Italic ? "i" : "");
        auto It = ResolvedCache.find(Key);
        if (It != ResolvedCache.end()) return It->second;
        TResolved R = ResolveUncached(FaceName, Bold, Italic);
        ResolvedCache.emplace(Key, R);
        return R;
    }

    // A face that has the character, for text whose own face lacks it: first the
    // faces found so far for other characters, else the best face fontconfig
    // knows with the character in its charset. Null when no face has it.
    TFontFace* FallbackFor(uint32_t CodePoint) {
        // A stored null is an answer as well: it saves a full fontconfig sort for each repeat of a
        // character that no face has.
        auto It = FallbackCache.find(CodePoint);
        if (It != FallbackCache.end()) return It->second;
        TFontFace* Found = nullptr;
        // Trying faces already in use first keeps a run of foreign text in few faces, which gives
        // an even look and fewer separate draws. It also means the choice can depend on which
        // characters were asked for earlier.
        for (TFontFace* F : FallbackFaces)
            if (F->GlyphFor(CodePoint)) {
                Found = F;
                break;
            }
        if (!Found) Found = SortedFaceWith(CodePoint);
        if (Found && std::find(FallbackFaces.begin(), FallbackFaces.end(), Found) == FallbackFaces.end())
            FallbackFaces.push_back(Found);
        if (FallbackCache.size() > 65536) FallbackCache.clear();
        FallbackCache.emplace(CodePoint, Found);
        return Found;
    }

    // Faces and PrivateFiles are left alone on purpose. Clearing Faces would leave dangling
    // pointers in the fonts that exist already. The family list is read again at its next use, not
    // here.
    void Reset() {
        FallbackCache.clear();
        FallbackFaces.clear();
        ResolvedCache.clear();
        FamilyList.clear();
        FamilyIndex.clear();
        FamiliesRead = false;
    }

private:
    std::unordered_map<uint32_t, TFontFace*> FallbackCache;
    std::vector<TFontFace*> FallbackFaces;

    // Sorts the known fonts by closeness to a pattern holding the character and takes the first
    // that really has it. The sort only ranks, so fonts without the character are in the set too
    // and each candidate has to be checked.
    TFontFace* SortedFaceWith(uint32_t CodePoint) {
        TFontFace* Found = nullptr;
        FcPattern* Pattern = FcPatternCreate();
        FcCharSet* Wanted = FcCharSetCreate();
        FcCharSetAddChar(Wanted, CodePoint);
        FcPatternAddCharSet(Pattern, FC_CHARSET, Wanted);
        FcPatternAddBool(Pattern, FC_OUTLINE, FcTrue);
        FcConfigSubstitute(nullptr, Pattern, FcMatchPattern);
        FcDefaultSubstitute(Pattern);
        FcResult Result = FcResultNoMatch;
        FcFontSet* Set = FcFontSort(nullptr, Pattern, FcFalse, nullptr, &Result);
        for (int I = 0; Set && I < Set->nfont && !Found; ++I) {
            FcCharSet* Chars = nullptr;
            FcChar8* File = nullptr;
            int Index = 0;
            if (FcPatternGetCharSet(Set->fonts[I], FC_CHARSET, 0, &Chars) != FcResultMatch ||
                !FcCharSetHasChar(Chars, CodePoint) ||
                FcPatternGetString(Set->fonts[I], FC_FILE, 0, &File) != FcResultMatch || !File)
                continue;
            FcPatternGetInteger(Set->fonts[I], FC_INDEX, 0, &Index);
            TFontFace* F = Face(reinterpret_cast<const char*>(File), Index);
            // The character map is asked again through FreeType, as that is what drawing will use.
            // Symbol faces are refused because their code points name signs in a private range and
            // not the character wanted.
            if (F && F->Face && !F->SymbolCmap && F->GlyphFor(CodePoint)) Found = F;
        }
        // The file names read above belong to the patterns of this set, so it is released only
        // after the loop. The pattern took its own reference to the character set, which is why
        // that is released separately.
        if (Set) FcFontSetDestroy(Set);
        FcCharSetDestroy(Wanted);
        FcPatternDestroy(Pattern);
        return Found;
    }

    // Owner of the faces. They sit behind unique_ptr, so their addresses hold while the map grows.
    std::unordered_map<std::string, std::unique_ptr<TFontFace>> Faces;
    std::unordered_map<std::string, TResolved> ResolvedCache;
    std::vector<TFamilyInfo> FamilyList;
    // Holds positions in FamilyList and not pointers, and is filled after the list has its final
    // order.
    std::unordered_map<std::string, size_t> FamilyIndex;
    bool FamiliesRead = false;

    static void LoadDesignMetrics(TFontFace& F) {
        FT_Face Ft = F.Face;
        F.UnitsPerEm = Ft->units_per_EM > 0 ? Ft->units_per_EM : 2048;
        // The table pointers belong to the face and need no release; a missing table comes back as
        // null, so each use below is guarded.
        auto* Os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(Ft, FT_SFNT_OS2));
        auto* Hhea = static_cast<TT_HoriHeader*>(FT_Get_Sfnt_Table(Ft, FT_SFNT_HHEA));
        auto* Head = static_cast<TT_Header*>(FT_Get_Sfnt_Table(Ft, FT_SFNT_HEAD));
        auto* Post = static_cast<TT_Postscript*>(FT_Get_Sfnt_Table(Ft, FT_SFNT_POST));
        if (Hhea) {
            F.HheaAscender = Hhea->Ascender;
            F.HheaDescender = Hhea->Descender;
            F.HheaLineGap = Hhea->Line_Gap;
        }
        // FreeType marks an absent OS/2 table with version 0xFFFF. Extents that add up to zero are
        // treated as absent too, and the hhea values take their place with the descender's sign
        // turned.
        if (Os2 && Os2->version != 0xFFFF && Os2->usWinAscent + Os2->usWinDescent > 0) {
            F.WinAscent = Os2->usWinAscent;
            F.WinDescent = Os2->usWinDescent;
        } else {
            F.WinAscent = F.HheaAscender;
            F.WinDescent = -F.HheaDescender;
        }
        // A face that marks its typographic extents as the ones to set lines with
        // (OS/2 USE_TYPO_METRICS) is measured by them: its Windows extents then
        // only bound the ink. The stand-in faces of this kind (Caladea for
        // Cambria: 1.30 em by the Windows extents, 1.15 em by the typographic
        // ones, the original's lines are 1.17 em) would otherwise set their lines
        // far apart. The line gap becomes the external leading.
        if (Os2 && Os2->version != 0xFFFF && (Os2->fsSelection & 0x80) && Os2->sTypoAscender > 0 &&
            Os2->sTypoDescender < 0) {
            // The Windows and hhea extents are set to the same values, so the difference between
            // the two cells that CreateFontIndirect subtracts from the line gap becomes zero and
            // the whole gap remains as external leading.
            F.WinAscent = F.HheaAscender = Os2->sTypoAscender;
            F.HheaDescender = Os2->sTypoDescender;
            F.WinDescent = -F.HheaDescender;
            F.HheaLineGap = std::max<int32_t>(0, Os2->sTypoLineGap);
        }
        // Last resort when no table gives a usable height: four fifths above the baseline and one
        // fifth below, so a cell equals about one em.
        if (F.WinAscent + F.WinDescent <= 0) {
            F.WinAscent = F.UnitsPerEm * 4 / 5;
            F.WinDescent = F.UnitsPerEm / 5;
        }
        if (Os2 && Os2->version != 0xFFFF) {
            F.XAvgCharWidth = Os2->xAvgCharWidth;
            F.WeightClass = Os2->usWeightClass ? Os2->usWeightClass : 400;
            F.StrikeoutPosition = Os2->yStrikeoutPosition;
            F.StrikeoutSize = Os2->yStrikeoutSize;
        }
        if (Head) {
            F.XMin = Head->xMin;
            F.XMax = Head->xMax;
            F.Italic = (Head->Mac_Style & 2) != 0;
            // The Macintosh bold bit counts only without an OS/2 table, whose weight class is the
            // finer statement. Italic is taken from either table.
            if (!Os2 && (Head->Mac_Style & 1)) F.WeightClass = 700;
        }
        if (Os2 && (Os2->fsSelection & 1)) F.Italic = true;
        if (Post) {
            F.FixedPitch = Post->isFixedPitch != 0;
            F.UnderlinePosition = Post->underlinePosition;
            F.UnderlineThickness = Post->underlineThickness;
        }
        // With 2048 units per em this gives a line of 102 units at 512 above the baseline.
        // Position and size are replaced together, since a position is of no use without its line.
        if (F.StrikeoutSize <= 0) {
            F.StrikeoutSize = std::max(1, F.UnitsPerEm / 20);
            F.StrikeoutPosition = F.UnitsPerEm / 4;
        }
        // For 2048 units per em this is a line of 102 units at -204, below the baseline.
        if (F.UnderlineThickness <= 0) {
            F.UnderlineThickness = std::max(1, F.UnitsPerEm / 20);
            F.UnderlinePosition = -F.UnitsPerEm / 10;
        }
        F.FamilyNibble = FamilyNibbleOf(Os2, F.FixedPitch);
        // A face with only a symbol map shows bytes at U+F000 + byte.
        bool Unicode = false;
        for (int I = 0; I < Ft->num_charmaps; ++I) {
            FT_CharMap M = Ft->charmaps[I];
            // Platform 3 with encoding 0 is the Microsoft symbol map. The flag is provisional here
            // and is withdrawn below when the face has a Unicode map as well.
            if (M->platform_id == 3 && M->encoding_id == 0) F.SymbolCmap = true;
            if (M->encoding == FT_ENCODING_UNICODE) Unicode = true;
        }
        // The flag and the selected map are settled together; with one changed and not the other,
        // GlyphFor would look for U+F000 codes in a Unicode map or miss the symbols altogether.
        if (F.SymbolCmap && !Unicode) {
            FT_Select_Charmap(Ft, FT_ENCODING_MS_SYMBOL);
        } else {
            F.SymbolCmap = false;
            FT_Select_Charmap(Ft, FT_ENCODING_UNICODE);
        }
        // The average width is a divisor when a font is asked for by width, so it has to end up
        // above zero. This is also the first use of the advances, which fills their table.
        if (F.XAvgCharWidth <= 0) {
            uint32_t G = F.GlyphFor('x');
            F.XAvgCharWidth = std::max(1, F.Advance(G));
        }
    }

    // Builds the family list in three passes: it gathers what the installed files of each family
    // cover, opens one representative face per family for its pitch and map, and adds the alias
    // names. The result is sorted and indexed by lower-case name.
    void ReadFamilies() {
        FamiliesRead = true;
        FcPattern* Pattern = FcPatternCreate();
        FcPatternAddBool(Pattern, FC_OUTLINE, FcTrue);
        FcObjectSet* Objects = FcObjectSetBuild(FC_FAMILY, FC_FILE, FC_INDEX, FC_CHARSET, FC_WEIGHT,
                                                FC_SLANT, FC_FONTFORMAT, nullptr);
        FcFontSet* Set = FcFontList(nullptr, Pattern, Objects);
        FcObjectSetDestroy(Objects);
        FcPatternDestroy(Pattern);

        struct TCollect {
            std::string Name;
            // Coverage is joined over the files of a family, but one file must have all four
            // letters of a set to count for it.
            std::vector<bool> Covered = std::vector<bool>(std::size(CharsetSamples), false);
            bool Symbol = false;
            std::string File;
            int Index = 0;
            // Starts above any real distance, so the first file is accepted. A regular upright
            // face has 0, a bold upright one 120 and a regular italic one 1000, so an upright face
            // wins over an italic one whatever its weight.
            int Distance = 1 << 30;   // from a regular upright face
        };
        std::map<std::string, TCollect> ByName;   // lower-case name -> family
        for (int I = 0; Set && I < Set->nfont; ++I) {
            FcPattern* P = Set->fonts[I];
            FcChar8* Format = nullptr;
            if (FcPatternGetString(P, FC_FONTFORMAT, 0, &Format) != FcResultMatch) continue;
            std::string Fmt = reinterpret_cast<char*>(Format);
            if (Fmt != "TrueType" && Fmt != "CFF") continue;
            FcChar8* File = nullptr;
            int Index = 0, Weight = FC_WEIGHT_REGULAR, Slant = FC_SLANT_ROMAN;
            if (FcPatternGetString(P, FC_FILE, 0, &File) != FcResultMatch) continue;
            FcPatternGetInteger(P, FC_INDEX, 0, &Index);
            FcPatternGetInteger(P, FC_WEIGHT, 0, &Weight);
            FcPatternGetInteger(P, FC_SLANT, 0, &Slant);
            FcCharSet* Chars = nullptr;
            FcPatternGetCharSet(P, FC_CHARSET, 0, &Chars);
            int Distance = std::abs(Weight - FC_WEIGHT_REGULAR) + (Slant != FC_SLANT_ROMAN ? 1000 : 0);
            FcChar8* Family = nullptr;
            // A font may carry several family names, for instance in different languages or with
            // its weight in the name. It is entered under each of them, so documents can use
            // either.
            for (int N = 0; FcPatternGetString(P, FC_FAMILY, N, &Family) == FcResultMatch; ++N) {
                std::string Name = reinterpret_cast<char*>(Family);
                if (Name.empty()) continue;
                TCollect& C = ByName[LowerText(Name)];
                if (C.Name.empty()) C.Name = Name;
                for (size_t S = 0; Chars && S < std::size(CharsetSamples); ++S) {
                    bool All = true;
                    for (char32_t L : CharsetSamples[S].Letters) All = All && FcCharSetHasChar(Chars, L);
                    if (All) C.Covered[S] = true;
                }
                std::string FileName = reinterpret_cast<char*>(File);
                // Ties go to the file name that sorts first, which keeps the choice independent of
                // the order fontconfig lists files in.
                if (Distance < C.Distance || (Distance == C.Distance && FileName < C.File)) {
                    C.Distance = Distance;
                    C.File = FileName;
                    C.Index = Index;
                }
            }
        }
        if (Set) FcFontSetDestroy(Set);

        // Lists a family under the given name with the data of its representative file. A file
        // that FreeType cannot open leaves the family out, so what is listed can be realised.
        auto Build = [&](const std::string& Name, const TCollect& C) {
            TFamilyInfo Info;
            Info.Name = Name;
            TFontFace* F = Face(C.File, C.Index);
            if (!F->Face) return;
            if (F->SymbolCmap) {
                Info.Charsets.push_back(gdi::SYMBOL_CHARSET);
            } else {
                for (size_t S = 0; S < std::size(CharsetSamples); ++S)
                    if (C.Covered[S]) Info.Charsets.push_back(CharsetSamples[S].Charset);
                if (Info.Charsets.empty()) Info.Charsets.push_back(gdi::ANSI_CHARSET);
            }
            // TMPF_FIXED_PITCH is named against its sense in the Windows interface: the bit is set
            // for a font of variable pitch, hence the inverted condition.
            Info.PitchAndFamily = uint8_t(TMPF_VECTOR | TMPF_TRUETYPE | (F->FixedPitch ? 0 : TMPF_FIXED_PITCH) | F->FamilyNibble);
            FamilyList.push_back(std::move(Info));
        };
        for (const auto& [Lower, C] : ByName) Build(C.Name, C);
        // An alias is offered only if its target is installed, no real family has the name, and
        // fontconfig itself leads the name to the target. The record is built from the target's
        // files.
        for (const TMetricAlias& A : MetricAliases) {
            auto Target = ByName.find(LowerText(A.Target));
            if (Target == ByName.end() || ByName.count(LowerText(A.Name))) continue;
            if (!AliasInEffect(A)) continue;
            Build(A.Name, Target->second);
        }
        std::sort(FamilyList.begin(), FamilyList.end(), [](const TFamilyInfo& X, const TFamilyInfo& Y) {
            return LowerText(X.Name) < LowerText(Y.Name);
        });
        // Runs after the sort, as the positions would otherwise point at the wrong families.
        for (size_t I = 0; I < FamilyList.size(); ++I) FamilyIndex.emplace(LowerText(FamilyList[I].Name), I);
    }

    static bool DrawableFormat(FcPattern* Font) {
        FcChar8* Format = nullptr;
        if (FcPatternGetString(Font, FC_FONTFORMAT, 0, &Format) != FcResultMatch || !Format) return false;
        const std::string Fmt = reinterpret_cast<const char*>(Format);
        return Fmt == "TrueType" || Fmt == "CFF";
    }

    // True when fontconfig's own configuration sends the name to its target.
    static bool AliasInEffect(const TMetricAlias& A) {
        // Runs a real match for the name and compares the first family of the winner with the
        // target. Substitution by itself only adds candidates; the match shows which of them is
        // installed and preferred.
        FcPattern* P = FcNameParse(reinterpret_cast<const FcChar8*>(""));
        FcPatternAddString(P, FC_FAMILY, reinterpret_cast<const FcChar8*>(A.Name));
        FcConfigSubstitute(nullptr, P, FcMatchPattern);
        FcDefaultSubstitute(P);
        FcResult Result;
        FcPattern* M = FcFontMatch(nullptr, P, &Result);
        bool Same = false;
        FcChar8* Family = nullptr;
        if (M && FcPatternGetString(M, FC_FAMILY, 0, &Family) == FcResultMatch)
            Same = SameTextNoCase(reinterpret_cast<char*>(Family), A.Target);
        if (M) FcPatternDestroy(M);
        FcPatternDestroy(P);
        return Same;
    }

    // Turns a face name into a file by fontconfig's matching, which nearly always finds some font,
    // so an unknown name gives a substitute and not a failure. The reported name is worked out
    // separately from the face used.
    TResolved ResolveUncached(const std::string& FaceName, bool Bold, bool Italic) {
        std::string Family = FaceName;
        std::string Reported;
        for (const TMetricAlias& A : MetricAliases)
            if (SameTextNoCase(FaceName, A.Name) && FindFamily(A.Name)) {
                Family = A.Target;
                Reported = A.Name;
            }
        if (Reported.empty())
            if (const TFamilyInfo* Info = FindFamily(FaceName)) Reported = Info->Name;

        FcPattern* P = FcPatternCreate();
        if (!Family.empty()) FcPatternAddString(P, FC_FAMILY, reinterpret_cast<const FcChar8*>(Family.c_str()));
        FcPatternAddInteger(P, FC_WEIGHT, Bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
        FcPatternAddInteger(P, FC_SLANT, Italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
        FcPatternAddBool(P, FC_OUTLINE, FcTrue);
        // The configuration's substitutions must be applied before the defaults, and both before
        // matching, as fontconfig requires; the match would otherwise ignore the user's aliases or
        // compare unset properties.
        FcConfigSubstitute(nullptr, P, FcMatchPattern);
        FcDefaultSubstitute(P);
        FcResult Result;
        FcPattern* M = FcFontMatch(nullptr, P, &Result);
        // Only TrueType and OpenType faces can be drawn (and are listed); when the
        // best match is of another kind (a Type 1 stand-in for "Arial Narrow"), the
        // best face of those kinds, of the same width, stands in.
        if (M && !DrawableFormat(M)) {
            int Width = 0;
            if (FcPatternGetInteger(M, FC_WIDTH, 0, &Width) == FcResultMatch) {
                // The old value is removed first because adding to a fontconfig pattern appends.
                // Without the width a narrow request would be sorted as one of normal width.
                FcPatternDel(P, FC_WIDTH);
                FcPatternAddInteger(P, FC_WIDTH, Width);
            }
            FcPatternDestroy(M);
            M = nullptr;
            if (FcFontSet* Set = FcFontSort(nullptr, P, FcFalse, nullptr, &Result)) {
                // Takes the nearest drawable font of the sorted set. FcFontRenderPrepare makes a
                // new pattern, so M outlives the set and is released below like the result of a
                // plain match.
                for (int I = 0; I < Set->nfont && !M; ++I)
                    if (DrawableFormat(Set->fonts[I])) M = FcFontRenderPrepare(nullptr, P, Set->fonts[I]);
                FcFontSetDestroy(Set);
            }
        }
        FcPatternDestroy(P);
        TResolved R;
        if (M) {
            FcChar8* File = nullptr;
            int Index = 0;
            if (FcPatternGetString(M, FC_FILE, 0, &File) == FcResultMatch) {
                FcPatternGetInteger(M, FC_INDEX, 0, &Index);
                R.Face = Face(reinterpret_cast<char*>(File), Index);
            }
            if (Reported.empty()) {
                FcChar8* Name = nullptr;
                // The first family name is the default answer, but a later one that equals the
                // request is preferred, so a font asked for by one of its other names is reported
                // by that name.
                for (int N = 0; FcPatternGetString(M, FC_FAMILY, N, &Name) == FcResultMatch; ++N) {
                    std::string S = reinterpret_cast<char*>(Name);
                    if (N == 0) Reported = S;
                    if (SameTextNoCase(S, FaceName)) {
                        Reported = S;
                        break;
                    }
                }
            }
            FcPatternDestroy(M);
        }
        // Folds "could not be opened" into "no face", so users of a resolved font need to test one
        // pointer only.
        if (R.Face && !R.Face->Face) R.Face = nullptr;
        R.ReportedName = Reported.empty() ? FaceName : Reported;
        return R;
    }
};

// Kept for the whole run: its faces hold Qt fonts, which must not be destroyed
// after Qt has shut down at exit.
TFontLibrary& Library() {
    static TFontLibrary* L = new TFontLibrary;
    return *L;
}

// Bytes of a code page to Unicode, built once per code page with the program's
// own conversions; 0 for bytes the page leaves unassigned or uses as lead bytes.
const std::array<char32_t, 256>& CodePageTable(uint16_t CodePage) {
    // References into a std::map stay valid when entries are added, so the returned table may be
    // kept.
    static std::map<uint16_t, std::array<char32_t, 256>> Tables;
    auto It = Tables.find(CodePage);
    if (It != Tables.end()) return It->second;
    std::array<char32_t, 256> T{};
    bool Supported = IsCodePageSupported(CodePage);
    for (int B = 0; B < 256; ++B) {
        std::u16string Out;
        char In = char(B);
        if (!Supported) {
            T[B] = char32_t(B);   // Latin-1 for a page we cannot convert
        } else if (MultiByteToWide(CodePage, std::string_view(&In, 1), Out) && Out.size() == 1 && Out[0] != 0xFFFD) {
            T[B] = Out[0];
        } else {
            // ASCII bytes stand for themselves even if the conversion fails. For higher bytes 0
            // means "no single character", as for the first byte of a two-byte character in code
            // page 932.
            T[B] = B < 0x80 ? char32_t(B) : 0;
        }
    }
    return Tables.emplace(CodePage, T).first->second;
}

// Computes Units * Num / Den in whole numbers, with halves rounded away from zero. 1000 units at
// 16/2048 give (16000 + 1024) / 2048 = 8, and -1000 gives -8; plain integer division would treat
// the two signs differently. A divisor that is not positive gives 0, and the clamp keeps sums of
// two results inside 32 bits.
int32_t RoundScaled(int64_t Units, int64_t Num, int64_t Den) {
    if (Den <= 0) return 0;
    int64_t P = Units * Num;
    int64_t R = P >= 0 ? (P + Den / 2) / Den : -((-P + Den / 2) / Den);
    return int32_t(std::clamp<int64_t>(R, -0x3FFFFFFF, 0x3FFFFFFF));
}

} // namespace

// ---------------------------------------------------------------------------

uint16_t GdiCharsetCodePage(uint8_t Charset) {
    // 0 for the symbol set means "bytes are not converted", a value that GlyphOfCodePoint tests
    // for. The ANSI set and unknown values share the default, 1252.
    switch (Charset) {
    case gdi::SYMBOL_CHARSET: return 0;
    case gdi::MAC_CHARSET: return 10000;
    case gdi::SHIFTJIS_CHARSET: return 932;
    case gdi::HANGEUL_CHARSET: return 949;
    case gdi::JOHAB_CHARSET: return 1361;
    case gdi::GB2312_CHARSET: return 936;
    case gdi::CHINESEBIG5_CHARSET: return 950;
    case gdi::GREEK_CHARSET: return 1253;
    case gdi::TURKISH_CHARSET: return 1254;
    case gdi::VIETNAMESE_CHARSET: return 1258;
    case gdi::HEBREW_CHARSET: return 1255;
    case gdi::ARABIC_CHARSET: return 1256;
    case gdi::BALTIC_CHARSET: return 1257;
    case gdi::RUSSIAN_CHARSET: return 1251;
    case gdi::THAI_CHARSET: return 874;
    case gdi::EASTEUROPE_CHARSET: return 1250;
    case gdi::OEM_CHARSET: return 437;
    default: return 1252;
    }
}

// Longer names are cut to fit, and the last byte stays zero. Clearing the whole array first leaves
// no remains of an earlier name after the new one.
void TLogFont::SetFaceName(const std::string& Name) {
    std::memset(FaceName, 0, sizeof FaceName);
    std::memcpy(FaceName, Name.data(), std::min<size_t>(Name.size(), sizeof FaceName - 1));
}

// The length is bounded by the array, so a name that fills it without a final zero is still read
// correctly.
std::string TLogFont::GetFaceName() const { return std::string(FaceName, strnlen(FaceName, sizeof FaceName)); }

TGdiFont::~TGdiFont() = default;

// The first call maps the 256 bytes at once. ByteToUnicode and SymbolMap must have their final
// values by then, since the table is not rebuilt. A byte with no character gives glyph 0, and a
// symbol map is asked with the raw byte.
uint32_t TGdiFont::TImpl::GlyphOfByte(uint8_t Char) const {
    if (!Face) return 0;
    if (!ByteGlyphsReady) {
        for (int B = 0; B < 256; ++B) {
            const char32_t U = ByteToUnicode[size_t(B)];
            ByteGlyphs[size_t(B)] = SymbolMap ? Face->GlyphFor(uint32_t(B)) : U ? Face->GlyphFor(U) : 0;
        }
        ByteGlyphsReady = true;
    }
    return ByteGlyphs[Char];
}

uint32_t TGdiFont::TImpl::GlyphOfCodePoint(uint32_t CodePoint) const {
    if (!Face) return 0;
    // Symbol text kept in the private range U+F020-U+F0FF: the byte it stands for,
    // unless the face maps the private character itself.
    if (CodePage == 0 && CodePoint >= 0xF020 && CodePoint <= 0xF0FF) {
        if (uint32_t G = Face->GlyphFor(CodePoint)) return G;
        return GlyphOfByte(uint8_t(CodePoint & 0xFF));
    }
    // With a replacement encoding in force, code points below 0x100 are bytes of the symbol set,
    // so 0x61 has to go through the byte table to become alpha and not a Latin letter.
    if (SymbolEncoding && CodePoint < 0x100) return GlyphOfByte(uint8_t(CodePoint));
    return Face->GlyphFor(CodePoint);
}

// Finds another face for a character this one lacks and returns its glyph through Glyph, which is
// 0 whenever the result is null. ASCII is not replaced, nor is text in symbol fonts, where a code
// names a sign and a foreign face would show a letter.
const TFontFace* TGdiFont::TImpl::FallbackFace(uint32_t CodePoint, uint32_t& Glyph) const {
    Glyph = 0;
    if (!Face || !Face->Face || SymbolMap || Face->SymbolCmap || CodePoint < 0x80) return nullptr;
    TFontFace* F = Library().FallbackFor(CodePoint);
    if (!F || F == Face) return nullptr;
    Glyph = F->GlyphFor(CodePoint);
    return Glyph ? F : nullptr;
}

int32_t TGdiFont::TImpl::FallbackAdvance(const TFontFace& Other, uint32_t Glyph) const {
    // The other face's units to this face's, then scaled as this face's are.
    const int64_t Upem = Face ? Face->UnitsPerEm : 1000;
    // An advance of 500 in a face of 1000 units, for a font of 2048 units scaled by 16/2048, gives
    // 500 * 2048 * 16 / (2048 * 1000) = 8: half an em in both. Multiplying everything before the
    // one division rounds only once.
    return RoundScaled(int64_t(Other.Advance(Glyph)) * Upem, XNum, XDen * std::max(1, Other.UnitsPerEm)) +
           (EmboldensFace(&Other) ? 1 : 0);
}

// For its own face the font uses the answer fixed at creation. A fallback face is judged by its
// own weight, since it may be bold already or light where the main face is bold. SlantsFace does
// the same for italics.
bool TGdiFont::TImpl::EmboldensFace(const TFontFace* Other) const {
    if (Other == Face) return SynthBold;
    return BoldAsked && Other && Other->WeightClass < 600;
}

bool TGdiFont::TImpl::SlantsFace(const TFontFace* Other) const {
    if (Other == Face) return SynthItalic;
    return ItalicAsked && Other && !Other->Italic;
}

// The two directions have separate ratios because a font asked for with a width is narrower or
// wider than its height implies.
int32_t TGdiFont::TImpl::ScaleX(int64_t Units) const { return RoundScaled(Units, XNum, XDen); }
int32_t TGdiFont::TImpl::ScaleY(int64_t Units) const { return RoundScaled(Units, YNum, YDen); }

int32_t TGdiFont::TImpl::GlyphAdvance(uint32_t Glyph) const {
    if (!Face) return int32_t(std::min<int64_t>(YNum, 1 << 20));   // square cells
    // The extra unit makes room for the second strike, which DrawGlyphsOfFace sets one unit to the
    // right for emboldened text.
    return ScaleX(Face->Advance(Glyph)) + (SynthBold ? 1 : 0);
}

// Splits the advance into space before, ink and space after, with C as the remainder so that A + B
// + C equals the advance despite rounding. At 16/2048 an extent of 100 to 1100 with an advance of
// 1200 gives A = 1, B = 9 - 1 = 8 and C = 9 - 9 = 0.
TABC TGdiFont::TImpl::GlyphABC(uint32_t Glyph) const {
    int32_t Advance = GlyphAdvance(Glyph);
    TABC R;
    if (!Face) {
        R.B = uint32_t(std::max(Advance, 0));
        return R;
    }
    auto [Left, Right] = Face->Extent(Glyph);
    // A glyph without ink, such as the space, has no extent to split, and its whole advance goes
    // into B.
    if (Right > Left) {
        R.A = ScaleX(Left);
        int32_t B = std::max(1, ScaleX(Right) - R.A + (SynthBold ? 1 : 0));
        R.B = uint32_t(B);
        R.C = Advance - R.A - B;
    } else {
        R.B = uint32_t(std::max(Advance, 0));
    }
    return R;
}

// The em size in pixels, which is what a rasteriser wants. For a height of 20 fitted to a cell of
// 2300 units in a face of 2048 units per em it is 2048 * 20 / 2300, about 17.8; for a negative
// height it is that height itself.
double TGdiFont::TImpl::PixelSize() const {
    int64_t Upem = Face ? Face->UnitsPerEm : YDen;
    return double(Upem) * double(YNum) / double(YDen);
}

// How much wider than its natural proportion the font is. Without a requested width both ratios
// hold the same numbers and the result is exactly 1.0, which the drawing code compares against.
double TGdiFont::TImpl::HorizontalStretch() const {
    return (double(XNum) / double(XDen)) / (double(YNum) / double(YDen));
}

int32_t TGdiFont::ByteWidth(uint8_t Char) const {
    if (!FImpl->ByteWidthsReady) {
        for (int C = 0; C < 256; ++C) FImpl->ByteWidths[C] = FImpl->GlyphAdvance(FImpl->GlyphOfByte(uint8_t(C)));
        FImpl->ByteWidthsReady = true;
    }
    return FImpl->ByteWidths[Char];
}

// Must take the same path as DrawCodePoints, own face first and then the fallback, or text would
// be drawn with other widths than it was measured with. With no face at all for the character it
// is as wide as the missing glyph.
int32_t TGdiFont::WideWidth(uint32_t CodePoint) const {
    const uint32_t Glyph = FImpl->GlyphOfCodePoint(CodePoint);
    uint32_t Other = 0;
    if (!Glyph)
        if (const TFontFace* F = FImpl->FallbackFace(CodePoint, Other)) return FImpl->FallbackAdvance(*F, Other);
    return FImpl->GlyphAdvance(Glyph);
}

TABC TGdiFont::ByteABC(uint8_t Char) const { return FImpl->GlyphABC(FImpl->GlyphOfByte(Char)); }

// Returns false and leaves Out untouched when the font's own face lacks the character; fallback
// faces are not asked. The origin is the upper left corner of the ink, measured upwards from the
// baseline, and a glyph without ink reports a box of one by one.
bool TGdiFont::GlyphBlackBox(uint32_t CodePoint, TGlyphBox& Out) const {
    const TFontFace* Face = FImpl->Face;
    const uint32_t Glyph = FImpl->GlyphOfCodePoint(CodePoint);
    if (!Face || !Glyph) return false;
    auto [Left, Right] = Face->Extent(Glyph);
    auto [Top, Bottom] = Face->VerticalExtent(Glyph);
    Out.OriginX = FImpl->ScaleX(Left);
    Out.OriginY = FImpl->ScaleY(Top);
    Out.BlackBoxX = uint32_t(std::max(1, FImpl->ScaleX(Right) - Out.OriginX));
    Out.BlackBoxY = uint32_t(std::max(1, Out.OriginY - FImpl->ScaleY(Bottom)));
    Out.CellIncX = FImpl->GlyphAdvance(Glyph);
    return true;
}
TABC TGdiFont::WideABC(uint32_t CodePoint) const {
    const uint32_t Glyph = FImpl->GlyphOfCodePoint(CodePoint);
    uint32_t Other = 0;
    if (!Glyph)
        if (const TFontFace* F = FImpl->FallbackFace(CodePoint, Other)) {
            // Measured as a whole cell of the face that draws it.
            TABC R;
            R.B = uint32_t(std::max(FImpl->FallbackAdvance(*F, Other), 0));
            return R;
        }
    return FImpl->GlyphABC(Glyph);
}

// Realises a request in a fixed order: name and script suffix to a face, height and width to the
// two scaling ratios, character set to the byte table, and then the metrics from those ratios. No
// glyph lookup by byte may come before the byte table is final.
HFONT CreateFontIndirect(const TLogFont& LogFont) {
    HFONT Font(new TGdiFont());
    Font->FLogFont = LogFont;
    Font->FImpl = std::make_unique<TGdiFont::TImpl>();
    TGdiFont::TImpl& I = *Font->FImpl;
    std::string Name = LogFont.GetFaceName();
    bool Bold = LogFont.Weight >= 600;
    TTextMetric& M = Font->FMetrics;
    M.Weight = LogFont.Weight > 0 ? LogFont.Weight : FW_NORMAL;
    M.Italic = LogFont.Italic ? 1 : 0;
    M.Underlined = LogFont.Underline ? 1 : 0;
    M.StruckOut = LogFont.StrikeOut ? 1 : 0;
    M.FirstChar = 0x1E;
    M.LastChar = 0xFF;
    M.DefaultChar = 0x1F;
    M.BreakChar = 0x20;
    M.DigitizedAspectX = M.DigitizedAspectY = 96;

    if (SameTextNoCase(Name, "Marlett")) {
        // The interface's glyph font: square cells whose glyphs are drawn as shapes.
        Font->FMarlett = true;
        Font->FFaceName = "Marlett";
        // The sign of the height makes no difference here, since cell and em are the same square;
        // a height of 0 gives 13. With no face set, GlyphAdvance answers with YNum, the side of
        // the square.
        int32_t Em = LogFont.Height < 0 ? -LogFont.Height : (LogFont.Height > 0 ? LogFont.Height : 13);
        I.YNum = I.XNum = Em;
        I.YDen = I.XDen = Em;
        I.CodePage = 0;
        I.SymbolMap = true;
        M.Height = M.Ascent = Em;
        M.AveCharWidth = M.MaxCharWidth = Em;
        M.PitchAndFamily = TMPF_VECTOR | TMPF_TRUETYPE | FF_DECORATIVE;
        M.CharSet = gdi::SYMBOL_CHARSET;
        return Font;
    }

    // A script name of an installed face is that face in the script's set, unless
    // a family bears the whole name; a set asked for explicitly stays.
    uint8_t ScriptCharset = gdi::DEFAULT_CHARSET;
    if (!Library().FindFamily(Name))
        for (const TScriptSuffix& S : ScriptSuffixes) {
            const size_t N = std::strlen(S.Suffix);
            // The name must be longer than the suffix, so that a base remains. "Arial Cyr" has
            // nine bytes, the suffix four, and the base is the first five.
            if (Name.size() <= N || !SameTextNoCase(Name.substr(Name.size() - N), S.Suffix)) continue;
            const std::string Base = Name.substr(0, Name.size() - N);
            // With the base not installed the full name goes to Resolve unchanged, where
            // fontconfig may still find a substitute, and the suffix has no effect on the
            // character set.
            if (!Library().FindFamily(Base)) break;
            Name = Base;
            ScriptCharset = S.Charset;
            break;
        }
    TResolved R = Library().Resolve(Name, Bold, LogFont.Italic != 0);
    I.Face = R.Face;
    Font->FFaceName = R.ReportedName;
    TFontFace* F = R.Face;
    // A face that could not be loaded still measures: as an empty font of the size.
    int64_t Upem = F ? F->UnitsPerEm : 1000;
    int64_t WinA = F ? F->WinAscent : 800, WinD = F ? F->WinDescent : 200;
    // A negative height asks for the em and a positive one for the whole cell; 0 means a cell of
    // 16. With 2048 units per em and a cell of 2288, height -16 scales by 16/2048, while height 16
    // scales by 16/2288 and gives an em of about 14.3.
    if (LogFont.Height < 0) {
        I.YNum = -int64_t(LogFont.Height);
        I.YDen = Upem;
    } else {
        I.YNum = LogFont.Height > 0 ? LogFont.Height : 16;
        I.YDen = WinA + WinD;
    }
    int64_t Avg = F ? F->XAvgCharWidth : Upem / 2;
    if (LogFont.Width != 0 && Avg > 0) {
        // The width asked for is that of an average character, so the average becomes the divisor:
        // width 10 with an average of 1000 units turns 1000 units into 10 pixels, whatever the
        // height is.
        I.XNum = std::abs(LogFont.Width);
        I.XDen = Avg;
    } else {
        I.XNum = I.YNum;
        I.XDen = I.YDen;
    }
    // Weight 600 is the border for the request and the face alike. Boldness and slant are imitated
    // only where the face found does not have them itself.
    I.SynthBold = F && Bold && F->WeightClass < 600;
    I.SynthItalic = F && LogFont.Italic && !F->Italic;
    I.BoldAsked = Bold;
    I.ItalicAsked = LogFont.Italic;

    // The character set: symbol faces show symbol bytes whatever was asked; the
    // default set is the face's own (ANSI when it has it).
    uint8_t Charset = LogFont.CharSet == gdi::DEFAULT_CHARSET ? ScriptCharset : LogFont.CharSet;
    const TFamilyInfo* Family = Library().FindFamily(Font->FFaceName);
    // The face's own nature comes first: with only a symbol map no other set can be shown. The
    // fallback to the family's first set is reached only if neither the request nor a script
    // suffix named one.
    if (F && F->SymbolCmap) Charset = gdi::SYMBOL_CHARSET;
    // The default set is the face's own; the Symbol face has no other than the
    // symbol set, whatever face stands in for it.
    else if (Charset == gdi::DEFAULT_CHARSET && (SameTextNoCase(Name, "Symbol") || SameTextNoCase(Name, "Wingdings")))
        Charset = gdi::SYMBOL_CHARSET;
    else if (Charset == gdi::DEFAULT_CHARSET) Charset = Family && !Family->Charsets.empty() ? Family->Charsets[0] : gdi::ANSI_CHARSET;
    if (Charset == gdi::SYMBOL_CHARSET && !(F && F->SymbolCmap)) {
        // Symbol bytes on a text face: the Latin-1 characters of the byte values.
        I.CodePage = 0;
        for (int B = 0; B < 256; ++B) I.ByteToUnicode[B] = char32_t(B);
    } else if (Charset == gdi::SYMBOL_CHARSET) {
        I.CodePage = 0;
        I.SymbolMap = true;
    } else {
        I.CodePage = GdiCharsetCodePage(Charset);
        // This copies the shared table, so changing the font's bytes later cannot affect other
        // fonts of the same code page.
        I.ByteToUnicode = CodePageTable(I.CodePage);
    }
    M.CharSet = Charset;
    // A Unicode text face standing in for the Symbol face shows the characters of
    // the classic Symbol set, not Latin ones. A Symbol clone that maps the bytes
    // to its own signs ("a" to alpha, and no Greek alpha of its own) keeps the bytes.
    const bool ByteIndexedClone = F && F->GlyphFor('a') && !F->GlyphFor(0x03B1);
    // Replaces the plain byte values put in above. It depends on the requested name, not on the
    // face found, because the face is a substitute here.
    if (Charset == gdi::SYMBOL_CHARSET && !I.SymbolMap && !ByteIndexedClone && SameTextNoCase(Name, "Symbol")) {
        I.SymbolEncoding = true;
        for (int B = 0; B < 256; ++B) I.ByteToUnicode[B] = SymbolEncodingCharacter(uint8_t(B));
    } else if (Charset == gdi::SYMBOL_CHARSET && !I.SymbolMap && SameTextNoCase(Name, "Wingdings")) {
        I.SymbolEncoding = true;
        for (int B = 0; B < 256; ++B) I.ByteToUnicode[B] = WingdingsEncodingCharacter(uint8_t(B));
    }

    if (LogFont.Height > 0) {
        // A positive height is reported exactly as asked. Ascent is rounded and descent takes the
        // rest, so the two add up to the height.
        M.Height = LogFont.Height;
        M.Ascent = RoundScaled(WinA, I.YNum, I.YDen);
        M.Descent = M.Height - M.Ascent;
    } else {
        // For height -16 with 2048 units per em, a Windows ascent of 1854 and descent of 434, the
        // ascent is 14, the height 18 and the descent 4. Rounding the descent alone would give 3
        // and lose a unit.
        M.Ascent = RoundScaled(WinA, I.YNum, I.YDen);
        M.Height = RoundScaled(WinA + WinD, I.YNum, I.YDen);
        M.Descent = M.Height - M.Ascent;
    }
    // The part of the cell above the em: in the example of height -16 it is 18 - 16 = 2. It is
    // negative for a face whose cell is smaller than its em.
    M.InternalLeading = M.Height - RoundScaled(Upem, I.YNum, I.YDen);
    if (F) {
        // The line gap less whatever the Windows cell already exceeds the hhea cell by, so that
        // space is not counted twice. With equal cells of 2288 units, a gap of 67 and 100 pixels
        // per 2048 units, the spacing rounds to 115, the cell to 112, and the leading is 3.
        int64_t Gap = int64_t(F->HheaLineGap) - ((WinA + WinD) - (int64_t(F->HheaAscender) - F->HheaDescender));
        // The gap is what the design's line spacing (cell and gap) adds to the
        // rounded cell. Rounded apart, cell and gap can make a line one unit taller
        // or shorter than the design's spacing at that size, and a page of such
        // lines drifts by their number.
        M.ExternalLeading = std::max(0, RoundScaled(WinA + WinD + Gap, I.YNum, I.YDen) - M.Height);
        M.AveCharWidth = RoundScaled(F->XAvgCharWidth, I.XNum, I.XDen) + (I.SynthBold ? 1 : 0);
        M.MaxCharWidth = RoundScaled(F->XMax - F->XMin, I.XNum, I.XDen) + (I.SynthBold ? 1 : 0);
        M.PitchAndFamily = uint8_t(TMPF_VECTOR | TMPF_TRUETYPE | (F->FixedPitch ? 0 : TMPF_FIXED_PITCH) | F->FamilyNibble);
    } else {
        M.AveCharWidth = RoundScaled(Avg, I.XNum, I.XDen);
        M.MaxCharWidth = M.AveCharWidth * 2;
        M.PitchAndFamily = TMPF_VECTOR | TMPF_TRUETYPE | TMPF_FIXED_PITCH;
    }
    // The requested width is reported as it was asked, without the extra unit for imitated bold,
    // so a program that reads the metrics back and creates the font again gets the same one.
    if (LogFont.Width != 0) M.AveCharWidth = std::abs(LogFont.Width);
    return Font;
}

// Gives one record per family and character set, in the family list's alphabetical order and,
// within a family, in the order of CharsetSamples. EnumFonts gives a single record per family with
// its first set.
std::vector<TEnumFontRecord> EnumFontFamiliesEx() {
    std::vector<TEnumFontRecord> Records;
    for (const TFamilyInfo& F : Library().Families())
        for (uint8_t Cs : F.Charsets) Records.push_back({F.Name, Cs, F.PitchAndFamily});
    return Records;
}

std::vector<TEnumFontRecord> EnumFonts() {
    std::vector<TEnumFontRecord> Records;
    for (const TFamilyInfo& F : Library().Families())
        Records.push_back({F.Name, F.Charsets.empty() ? gdi::ANSI_CHARSET : F.Charsets[0], F.PitchAndFamily});
    return Records;
}

std::vector<std::pair<std::string, std::string>> MetricFontAliases() {
    std::vector<std::pair<std::string, std::string>> Out;
    for (const TMetricAlias& A : MetricAliases)
        if (Library().FindFamily(A.Name) && Library().FindFamily(A.Target)) Out.emplace_back(A.Name, A.Target);
    return Out;
}

// The file is remembered only after fontconfig accepted it, as the list is replayed later. A file
// added twice is listed twice and has to be removed twice.
bool AddFontResource(const std::string& FileName) {
    if (!FcConfigAppFontAddFile(nullptr, reinterpret_cast<const FcChar8*>(FileName.c_str()))) return false;
    Library().PrivateFiles.push_back(FileName);
    ResetFontCaches();
    return true;
}

bool RemoveFontResource(const std::string& FileName) {
    // Only files added through AddFontResource can be removed; for others the answer is false and
    // nothing changes.
    auto& Files = Library().PrivateFiles;
    auto It = std::find(Files.begin(), Files.end(), FileName);
    if (It == Files.end()) return false;
    Files.erase(It);
    // fontconfig forgets application fonts only all at once.
    FcConfigAppFontClear(nullptr);
    for (const std::string& F : Files) FcConfigAppFontAddFile(nullptr, reinterpret_cast<const FcChar8*>(F.c_str()));
    ResetFontCaches();
    return true;
}

// Fonts created before keep their faces and metrics; only later lookups see the new set of fonts.
void ResetFontCaches() { Library().Reset(); }

bool InstalledFontsChanged() {
    // While the configuration is current, or if it cannot be rebuilt, nothing is reset and the
    // cached lookups go on being used. The program's own files are added back before the caches
    // are cleared, so the next reading includes them.
    if (FcConfigUptoDate(nullptr)) return false;
    if (!FcInitReinitialize()) return false;
    // A new configuration knows no application fonts: the program's own come back.
    for (const std::string& F : Library().PrivateFiles) FcConfigAppFontAddFile(nullptr, reinterpret_cast<const FcChar8*>(F.c_str()));
    ResetFontCaches();
    return true;
}

// ---------------------------------------------------------------------------
// Drawing and font data for the device context

bool FontFaceDrawable(const TFontFace* Face) { return Face && Face->Face; }

namespace {
void DrawGlyphsOfFace(QPainter& Painter, const TGdiFont& Font, const TFontFace* Face, const std::vector<uint32_t>& Glyphs,
                      const std::vector<double>& X, double BaselineY);
}

// Takes glyph numbers of the font's own face, already looked up, and therefore does no fallback.
// Text that may need other faces goes through DrawCodePoints.
void DrawFaceGlyphs(QPainter& Painter, const TGdiFont& Font, const std::vector<uint32_t>& Glyphs,
                    const std::vector<double>& X, double BaselineY) {
    DrawGlyphsOfFace(Painter, Font, Font.Impl().Face, Glyphs, X, BaselineY);
}

void DrawCodePoints(QPainter& Painter, const TGdiFont& Font, const std::vector<uint32_t>& CodePoints,
                    const std::vector<double>& X, double BaselineY) {
    const TGdiFont::TImpl& I = Font.Impl();
    // Consecutive characters of one face go together; characters the font's face
    // lacks are drawn with the face that measured them.
    std::vector<uint32_t> Glyphs;
    std::vector<double> Xs;
    const TFontFace* Current = I.Face;
    // Draws what has been gathered with the face in Current, so it must run before Current is
    // changed. Own, foreign and own characters in a row make three draws.
    auto Flush = [&] {
        if (!Glyphs.empty()) DrawGlyphsOfFace(Painter, Font, Current, Glyphs, Xs, BaselineY);
        Glyphs.clear();
        Xs.clear();
    };
    // Stops at the shorter of the two lists. A character that no face has keeps glyph 0 of the
    // font's own face and is drawn as its missing-glyph box.
    for (size_t K = 0; K < CodePoints.size() && K < X.size(); ++K) {
        uint32_t Glyph = I.GlyphOfCodePoint(CodePoints[K]);
        const TFontFace* Face = I.Face;
        if (!Glyph) {
            uint32_t Other = 0;
            if (const TFontFace* F = I.FallbackFace(CodePoints[K], Other)) {
                Face = F;
                Glyph = Other;
            }
        }
        if (Face != Current) {
            Flush();
            Current = Face;
        }
        Glyphs.push_back(Glyph);
        Xs.push_back(X[K]);
    }
    Flush();
}

namespace {
// Draws glyphs of one face, with an x position for each and a common baseline. X must be at least
// as long as Glyphs. Size, stretch, escapement and the question of imitated styles come from the
// font, while the outlines come from Face, which may be a fallback.
void DrawGlyphsOfFace(QPainter& Painter, const TGdiFont& Font, const TFontFace* Face, const std::vector<uint32_t>& Glyphs,
                      const std::vector<double>& X, double BaselineY) {
    const TGdiFont::TImpl& I = Font.Impl();
    if (!FontFaceDrawable(Face) || Glyphs.empty() || !qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    double Size = I.PixelSize();
    // Sizes are logical; what matters for the rasteriser is the size on the bitmap.
    double DeviceSize = Size * std::sqrt(std::abs(Painter.transform().determinant()));
    // The comparisons are written as negations so that a size that is not a number is refused too.
    // The device size uses the root of the determinant, the mean scale of the transform: doubling
    // both directions gives 4, and the root 2.
    if (!(Size > 0.01) || Size > 1e6 || !(DeviceSize > 0.3) || DeviceSize > 4000) return;
    // On a printer page or into a PDF the text must stay text: the face as Qt's
    // font database knows it, and the one read from memory only when there is none
    // (a print would otherwise load every face and size from its bytes for nothing).
    const QPaintEngine* Engine = Painter.paintEngine();
    // Anything but the raster engine is treated as a target that keeps text, PDF output included.
    const bool Printer = Engine && Engine->type() != QPaintEngine::Raster;
    QRawFont Raw = Printer ? Face->PrintableRawFont(Size) : QRawFont();
    if (!Raw.isValid()) Raw = Face->RawFont(Size);
    if (!Raw.isValid()) return;
    double Stretch = I.HorizontalStretch();
    // Upright, unstretched text on a printer is placed where it stands, with the
    // painter's transform left alone: a change of transform makes a PDF printer
    // write its graphics state again, once for every run.
    const bool InPlace = Printer && Font.LogFont().Escapement == 0 && Stretch == 1.0 && !I.SlantsFace(Face);
    const QList<quint32> Indexes(Glyphs.begin(), Glyphs.end());
    QList<QPointF> Positions(qsizetype(Glyphs.size()));
    // Positions are taken relative to the first glyph, so that rotation and stretch turn about the
    // start of the text. They are divided by the stretch because the painter multiplies them
    // again: at stretch 0.5 an offset of 30 is stored as 60.
    const double X0 = X.front();
    QPointF* At = Positions.data();
    for (size_t K = 0; K < Glyphs.size(); ++K)
        At[K] = InPlace ? QPointF(X[K], BaselineY) : QPointF((X[K] - X0) / Stretch, 0);
    QGlyphRun Run;
    Run.setRawFont(Raw);
    Run.setGlyphIndexes(Indexes);
    Run.setPositions(Positions);
    if (InPlace) {
        Painter.drawGlyphRun(QPointF(0, 0), Run);
        // The second strike one unit to the right imitates bold and matches the unit that
        // GlyphAdvance adds.
        if (I.EmboldensFace(Face)) Painter.drawGlyphRun(QPointF(1.0, 0), Run);
        return;
    }
    Painter.save();
    // The painter applies the latest transform to the glyphs first, so they are slanted, then
    // stretched, then turned, then moved to the start. In another order the slant or stretch would
    // act on turned text and distort it.
    Painter.translate(X0, BaselineY);
    // Escapement counts tenths of a degree anticlockwise, while the painter turns clockwise for
    // positive angles: 900 becomes -90, text that runs upwards.
    if (Font.LogFont().Escapement != 0) Painter.rotate(-Font.LogFont().Escapement / 10.0);
    if (Stretch != 1.0) Painter.scale(Stretch, 1.0);
    // With y growing downwards, a point 10 above the baseline has y = -10 and moves by -0.2 * -10
    // = 2 to the right, which leans the tops forward.
    if (I.SlantsFace(Face)) Painter.shear(-0.2, 0);
    Painter.drawGlyphRun(QPointF(0, 0), Run);
    // The offset is divided by the stretch so that it comes out as one unit after scaling.
    if (I.EmboldensFace(Face)) Painter.drawGlyphRun(QPointF(1.0 / Stretch, 0), Run);
    Painter.restore();
}
} // namespace

// Offsets are measured downwards from the baseline, so the font's upward positions change sign: an
// underline is positive and a strikeout normally negative. Without a face they are shares of the
// height; for 20 that is an underline at 2 and a strikeout at -6, both 1 thick.
void FontLinePositions(const TGdiFont& Font, int32_t& UnderlineOffset, int32_t& UnderlineSize,
                       int32_t& StrikeOffset, int32_t& StrikeSize) {
    const TGdiFont::TImpl& I = Font.Impl();
    if (!I.Face) {
        int32_t Em = Font.Metrics().Height;
        UnderlineOffset = std::max(1, Em / 10);
        UnderlineSize = StrikeSize = std::max(1, Em / 16);
        StrikeOffset = -Em / 3;
        return;
    }
    UnderlineOffset = -I.ScaleY(I.Face->UnderlinePosition);
    UnderlineSize = std::max(1, I.ScaleY(I.Face->UnderlineThickness));
    StrikeOffset = -I.ScaleY(I.Face->StrikeoutPosition);
    StrikeSize = std::max(1, I.ScaleY(I.Face->StrikeoutSize));
    // Keeps the underline off the baseline at small sizes, where its position rounds to 0.
    if (UnderlineOffset < 1) UnderlineOffset = 1;
}

uint32_t FontFaceData(const TFontFace* Face, uint32_t Table, uint32_t Offset, void* Buffer, uint32_t Size) {
    return Face ? Face->TableData(Table, Offset, Buffer, Size) : GDI_ERROR;
}

// Turns the face's glyph pairs into pairs of bytes, as the Windows call reports them, with amounts
// scaled to the font's width. Glyphs that no byte shows drop out, and a font without a face or
// kern table gives an empty list.
std::vector<TKerningPair> FontKerningPairs(const TGdiFont& Font) {
    const TGdiFont::TImpl& I = Font.Impl();
    std::vector<TKerningPair> Pairs;
    if (!I.Face) return Pairs;
    const auto& Glyph = I.Face->GlyphKerning();
    if (Glyph.empty()) return Pairs;
    // Which bytes of the font's code page show each glyph.
    std::unordered_multimap<uint32_t, uint8_t> BytesOf;
    // Several bytes may share a glyph, for instance the space and the no-break space, hence a
    // multimap. Glyph 0 is left out, or each unmapped byte would take on the kerning of the
    // missing glyph.
    for (int B = 0; B < 256; ++B)
        if (uint32_t G = I.GlyphOfByte(uint8_t(B))) BytesOf.emplace(G, uint8_t(B));
    for (const auto& K : Glyph) {
        auto Lefts = BytesOf.equal_range(K.Left);
        if (Lefts.first == Lefts.second) continue;
        auto Rights = BytesOf.equal_range(K.Right);
        int32_t Amount = I.ScaleX(K.Value);
        // Each byte of the left glyph is paired with each byte of the right one, so two and three
        // bytes make six pairs.
        for (auto L = Lefts.first; L != Lefts.second; ++L)
            for (auto R = Rights.first; R != Rights.second; ++R) Pairs.push_back({L->second, R->second, Amount});
    }
    // Sorting comes first because std::unique removes only neighbours that are equal.
    std::sort(Pairs.begin(), Pairs.end(), [](const TKerningPair& A, const TKerningPair& B) {
        return A.First != B.First ? A.First < B.First : A.Second < B.Second;
    });
    // One amount per character pair, as a font's table has.
    Pairs.erase(std::unique(Pairs.begin(), Pairs.end(), [](const TKerningPair& A, const TKerningPair& B) {
                    return A.First == B.First && A.Second == B.Second;
                }),
                Pairs.end());
    return Pairs;
}

// ---------------------------------------------------------------------------
// Installed font files by family, for copying fonts into documents: fontconfig
// says which files there are, FreeType reads the family name, style and
// embedding permission of each face.


namespace {

// A FreeType instance for the length of one call, separate from the one the drawn faces share.
// Library is null when it could not start, which callers test. Copying is forbidden since two
// owners would release the same instance.
class TFfLibrary {
public:
    TFfLibrary() { FT_Init_FreeType(&Library); }
    ~TFfLibrary() {
        if (Library) FT_Done_FreeType(Library);
    }
    TFfLibrary(const TFfLibrary&) = delete;
    TFfLibrary& operator=(const TFfLibrary&) = delete;
    FT_Library Library = nullptr;
};

// Appends one character as UTF-8 in one to four bytes. U+00E9 gives 0xC0 | 3 = 0xC3 and 0x80 |
// 0x29 = 0xA9.
void FfAppendUtf8(std::string& Out, char32_t C) {
    if (C < 0x80) {
        Out += char(C);
    } else if (C < 0x800) {
        Out += char(0xC0 | (C >> 6));
        Out += char(0x80 | (C & 0x3F));
    } else if (C < 0x10000) {
        Out += char(0xE0 | (C >> 12));
        Out += char(0x80 | ((C >> 6) & 0x3F));
        Out += char(0x80 | (C & 0x3F));
    } else {
        Out += char(0xF0 | (C >> 18));
        Out += char(0x80 | ((C >> 12) & 0x3F));
        Out += char(0x80 | ((C >> 6) & 0x3F));
        Out += char(0x80 | (C & 0x3F));
    }
}

// The name strings of a font are not zero-terminated, so the length governs, and an odd last byte
// is ignored.
std::string FfUtf16BeToUtf8(const FT_Byte* Data, FT_UInt Length) {
    std::string Out;
    for (FT_UInt I = 0; I + 1 < Length; I += 2) {
        char32_t C = char32_t(Data[I] << 8 | Data[I + 1]);
        if (C >= 0xD800 && C < 0xDC00 && I + 3 < Length) {
            const char32_t Low = char32_t(Data[I + 2] << 8 | Data[I + 3]);
            if (Low >= 0xDC00 && Low < 0xE000) {
                // Joins a surrogate pair: 0xD83D and 0xDE00 give 0x10000 + 0xF400 + 0x200 =
                // U+1F600. The extra step of two then passes over the low half.
                C = 0x10000 + ((C - 0xD800) << 10) + (Low - 0xDC00);
                I += 2;
            }
        }
        FfAppendUtf8(Out, C);
    }
    return Out;
}

// The family name of the name table (name id 1) as Windows reads it: the
// Windows-platform English entry first, then any Windows entry, then the
// Macintosh Roman one; FreeType's own family name when there is none.
std::string FfFamilyName(FT_Face Face) {
    std::string Best;
    int BestRank = 0;
    const FT_UInt Count = FT_Get_Sfnt_Name_Count(Face);
    for (FT_UInt I = 0; I < Count; ++I) {
        FT_SfntName Name;
        if (FT_Get_Sfnt_Name(Face, I, &Name) != 0 || Name.name_id != TT_NAME_ID_FONT_FAMILY) continue;
        int Rank = 0;
        std::string Text;
        if (Name.platform_id == TT_PLATFORM_MICROSOFT && (Name.encoding_id == TT_MS_ID_UNICODE_CS || Name.encoding_id == TT_MS_ID_SYMBOL_CS)) {
            Rank = Name.language_id == TT_MS_LANGID_ENGLISH_UNITED_STATES ? 3 : 2;
            Text = FfUtf16BeToUtf8(Name.string, Name.string_len);
        } else if (Name.platform_id == TT_PLATFORM_MACINTOSH && Name.encoding_id == TT_MAC_ID_ROMAN && Name.language_id == 0) {
            Rank = 1;
            for (FT_UInt K = 0; K < Name.string_len; ++K)
                if (Name.string[K] < 0x80) Text += char(Name.string[K]);
        }
        // The comparison is strict, so among entries of equal rank the first one stays, and an
        // empty name cannot displace a good one of lower rank.
        if (Rank > BestRank && !Text.empty()) {
            Best = Text;
            BestRank = Rank;
        }
    }
    if (Best.empty() && Face->family_name) Best = Face->family_name;
    return Best;
}

// Style is a sum of bits, 1 for bold and 2 for italic, so 3 is bold italic; the values 0 to 3 are
// also the order in which ListFontFiles reports them.
struct TFfFace {
    std::string Family;
    int Style = 0;
    std::string File;
    int Index = 0;
};

// Every TrueType and OpenType face fontconfig knows, by its own file.
std::vector<TFfFace> FfInstalledFaces() {
    std::vector<TFfFace> Faces;
    // Released when the function returns, so every face opened below has to be closed before that.
    TFfLibrary Ft;
    if (!Ft.Library) return Faces;
    FcPattern* Pattern = FcPatternCreate();
    FcPatternAddBool(Pattern, FC_OUTLINE, FcTrue);
    FcObjectSet* Objects = FcObjectSetBuild(FC_FILE, FC_INDEX, FC_FONTFORMAT, nullptr);
    FcFontSet* Set = FcFontList(nullptr, Pattern, Objects);
    FcObjectSetDestroy(Objects);
    FcPatternDestroy(Pattern);
    std::set<std::pair<std::string, int>> Seen;
    for (int I = 0; Set && I < Set->nfont; ++I) {
        FcPattern* P = Set->fonts[I];
        FcChar8* Format = nullptr;
        FcChar8* File = nullptr;
        int Index = 0;
        if (FcPatternGetString(P, FC_FONTFORMAT, 0, &Format) != FcResultMatch ||
            FcPatternGetString(P, FC_FILE, 0, &File) != FcResultMatch || !File)
            continue;
        const std::string Fmt = reinterpret_cast<const char*>(Format);
        if (Fmt != "TrueType" && Fmt != "CFF") continue;
        FcPatternGetInteger(P, FC_INDEX, 0, &Index);
        const std::string Path = reinterpret_cast<const char*>(File);
        // The upper half of fontconfig's index numbers the named instances of a variable font.
        // Index 0x10000 is an instance of face 0 and reduces to the same pair as index 0.
        if (!Seen.emplace(Path, Index & 0xFFFF).second) continue;   // named instances share the face
        FT_Face Face = nullptr;
        if (FT_New_Face(Ft.Library, Path.c_str(), Index & 0xFFFF, &Face) != 0) continue;
        if (FT_IS_SFNT(Face)) {
            TFfFace F;
            F.Family = FfFamilyName(Face);
            F.File = Path;
            F.Index = Index & 0xFFFF;
            // Without a head table the face counts as regular, style 0.
            if (const auto* Head = static_cast<const TT_Header*>(FT_Get_Sfnt_Table(Face, FT_SFNT_HEAD)))
                F.Style = (Head->Mac_Style & 1 ? 1 : 0) | (Head->Mac_Style & 2 ? 2 : 0);
            if (!F.Family.empty()) Faces.push_back(std::move(F));
        }
        FT_Done_Face(Face);
    }
    if (Set) FcFontSetDestroy(Set);
    // Gives a fixed order by path and index. ListFontFiles keeps the first file of each style, so
    // its choice would otherwise change with fontconfig's order.
    std::sort(Faces.begin(), Faces.end(), [](const TFfFace& A, const TFfFace& B) {
        return std::tie(A.File, A.Index) < std::tie(B.File, B.Index);
    });
    return Faces;
}

// The style a family has that is nearest to the one it lacks: fewest differing
// bits, then fewer style bits, then the lower style.
int FfNearestStyle(const std::map<int, std::string>& Have, int Want) {
    int Best = -1, BestKey = 1 << 30;
    for (const auto& [Style, File] : Have) {
        const int Diff = Style ^ Want;
        // The three criteria are packed into one number, the heaviest first. Regular and bold at
        // hand with bold italic wanted: regular scores 200, bold 100 + 10 + 1 = 111, and bold
        // wins. An empty map gives -1.
        const int Key = ((Diff & 1) + (Diff >> 1 & 1)) * 100 + ((Style & 1) + (Style >> 1 & 1)) * 10 + Style;
        if (Key < BestKey) BestKey = Key, Best = Style;
    }
    return Best;
}

} // namespace

std::vector<TInstalledFontFile> ListFontFiles() {
    // Family (lower case) -> its name and the first file of each style.
    std::map<std::string, std::pair<std::string, std::map<int, std::string>>> Families;
    for (const TFfFace& F : FfInstalledFaces()) {
        auto& Family = Families[LowerText(F.Family)];
        if (Family.first.empty()) Family.first = F.Family;
        // emplace leaves an existing entry alone, so the first file in path order stands for the
        // style.
        Family.second.emplace(F.Style, F.File);
    }
    for (const auto& [Name, Target] : MetricFontAliases()) {
        // A family really installed under the alias name keeps its own files. Otherwise the alias
        // gets a copy of the target's files, and the target stays listed under its own name too.
        if (Families.count(LowerText(Name))) continue;
        const auto It = Families.find(LowerText(Target));
        if (It == Families.end()) continue;
        auto Copy = It->second;
        Copy.first = Name;
        Families.emplace(LowerText(Name), std::move(Copy));
    }
    std::vector<TInstalledFontFile> Out;
    for (const auto& [Lower, Family] : Families)
        for (int Style = 0; Style < 4; ++Style) {
            const auto It = Family.second.find(Style);
            const int Nearest = It != Family.second.end() ? Style : FfNearestStyle(Family.second, Style);
            if (Nearest < 0) continue;
            Out.push_back({Family.first, Style, Family.second.at(Nearest), Nearest != Style});
        }
    return Out;
}

// Reads the permission bits of the first face in the file. A file that cannot be opened counts as
// not embeddable. No bits at all mean installable embedding and give true.
bool FontFileAllowsEmbedding(const std::string& File) {
    TFfLibrary Ft;
    if (!Ft.Library) return false;
    FT_Face Face = nullptr;
    if (FT_New_Face(Ft.Library, File.c_str(), 0, &Face) != 0) return false;
    const FT_UShort Flags = FT_Get_FSType_Flags(Face);
    FT_Done_Face(Face);
    // Several permission bits: the least restrictive one holds.
    const bool Restricted = (Flags & FT_FSTYPE_RESTRICTED_LICENSE_EMBEDDING) &&
                            !(Flags & (FT_FSTYPE_PREVIEW_AND_PRINT_EMBEDDING | FT_FSTYPE_EDITABLE_EMBEDDING));
    // The bitmap-only bit refuses by itself, whatever the others say, because the outlines are
    // what would be embedded. Flags 0x0002 give false, while 0x0002 with 0x0008 gives true.
    return !Restricted && !(Flags & FT_FSTYPE_BITMAP_EMBEDDING_ONLY);
}

} // namespace qv
