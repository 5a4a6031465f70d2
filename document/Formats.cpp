/*
 * Merges, compares and reduces character and paragraph formats in which an unset marker can stand
 * in place of a value. Character formats are walked slot by slot. Paragraph formats go through
 * ParAttrTable, which gives the place and width of each attribute in the packed bytes, so the
 * generic functions need no code per attribute. Filling and overwriting combine two formats,
 * intersecting finds what they share, and unsetting equal values leaves only the differences from
 * a base. The shared constants are built here during static initialization and again by
 * InitFormatConstants, and ParFormatIsClear depends on them.
 */
#include "document/Formats.h"

#include "document/Services.h"

namespace qv {

// ---------------------------------------------------------------------------
// Character format

void CharFormatClear(TCharFormat& F) { F.Slots.fill(UnsetInt32); }

bool CharFormatIsClear(const TCharFormat& F) {
    for (int32_t V : F.Slots)
        if (V != UnsetInt32) return false;
    return true;
}

bool CharFormatHasUnset(const TCharFormat& F) {
    for (int32_t V : F.Slots)
        if (V == UnsetInt32) return true;
    return false;
}

bool CharFormatsEqual(const TCharFormat& A, const TCharFormat& B) { return A.Slots == B.Slots; }

// Destination wins: Source only supplies slots that are still unset. A slot unset in both stays
// unset, so the result is complete only if Source is.
void CharFormatFillUnset(TCharFormat& Destination, const TCharFormat& Source) {
    for (int S = CharFormatSlotCount - 1; S >= 0; --S)
        if (Destination[S] == UnsetInt32) Destination[S] = Source[S];
}

// Source wins here, the reverse of CharFormatFillUnset: with size 24 in Destination and 28 in
// Source the result is 28, but an unset Source size leaves 24.
void CharFormatOverwriteSet(TCharFormat& Destination, const TCharFormat& Source) {
    for (int S = CharFormatSlotCount - 1; S >= 0; --S)
        if (Source[S] != UnsetInt32) Destination[S] = Source[S];
}

namespace {
// The marker is not a font index, so it is ruled out before the font lookup; an unset font belongs
// to no family.
bool FontsOfOneFamily(int32_t A, int32_t B) {
    return A != UnsetInt32 && B != UnsetInt32 && SameFontFamily(A, B);
}
} // namespace

// Can be repeated over many formats, starting from a copy of the first: once a slot is unset it
// stays unset, whatever Other holds. The loop stops at 1 because slot 0, the font, has its own
// test. When two fonts share a family, F keeps its own index.
void CharFormatIntersect(TCharFormat& F, const TCharFormat& Other) {
    for (int S = CharFormatSlotCount - 1; S >= 1; --S)
        if (F[S] != Other[S]) F[S] = UnsetInt32;
    if (F[csFont] != Other[csFont] && !FontsOfOneFamily(F[csFont], Other[csFont])) F[csFont] = UnsetInt32;
}

void CharFormatUnsetEqual(TCharFormat& F, const TCharFormat& Base) {
    for (int S = CharFormatSlotCount - 1; S >= 1; --S)
        if (F[S] == Base[S]) F[S] = UnsetInt32;
    if (FontsOfOneFamily(F[csFont], Base[csFont])) F[csFont] = UnsetInt32;
}

// ---------------------------------------------------------------------------
// Paragraph format

const std::array<TParAttrInfo, ParAttrCount> ParAttrTable = {{
    {0, 2},  {2, 2},  {4, 2},  {6, 2},  {8, 2},  {10, 1}, {11, 1}, {12, 1},
    {13, 1}, {14, 1}, {15, 1}, {16, 2}, {18, 2}, {20, 1}, {21, 1}, {22, 2},
    {24, 1}, {25, 2}, {27, 4}, {31, 1}, {32, 1}, {33, 1}, {34, 2}, {36, 4},
}};

// N must be in 0..ParAttrCount-1; it is not checked. Values are put together from single bytes,
// low byte first, because some attributes lie at odd offsets, such as the 4-byte one at 27.
int32_t GetParFormatField(const TParFormat& F, int N) {
    const TParAttrInfo& A = ParAttrTable[size_t(N)];
    const uint8_t* P = F.Bytes + A.Offset;
    switch (A.Width) {
    case 1:
        return P[0] == 0x80 ? UnsetInt32 : int32_t(int8_t(P[0]));
    case 2: {
        // Bytes 98 FE give 0xFE98, which reads as -360. Only 0x8000 is taken out as the marker, so
        // the values run from -32767 to 32767.
        uint16_t V = uint16_t(P[0] | (P[1] << 8));
        return V == 0x8000 ? UnsetInt32 : int32_t(int16_t(V));
    }
    default: {
        uint32_t V = uint32_t(P[0]) | (uint32_t(P[1]) << 8) | (uint32_t(P[2]) << 16) | (uint32_t(P[3]) << 24);
        return int32_t(V);
    }
    }
}

bool IsParFormatFieldUnset(const TParFormat& F, int N) { return GetParFormatField(F, N) == UnsetInt32; }

void SetParFormatField(TParFormat& F, int N, int32_t Value) {
    const TParAttrInfo& A = ParAttrTable[size_t(N)];
    uint8_t* P = F.Bytes + A.Offset;
    uint32_t V = uint32_t(Value);
    // Truncating 0x80000000 to one or two bytes would store 0, a real value, so the narrow widths
    // need markers of their own. An ordinary value whose low bytes match the marker, such as 128
    // in a 1-byte attribute, reads back as unset.
    if (Value == UnsetInt32) V = A.Width == 1 ? 0x80u : A.Width == 2 ? 0x8000u : 0x80000000u;
    for (int I = 0; I < A.Width; ++I) P[I] = uint8_t(V >> (8 * I));
}

// Copies the raw bytes, so an unset marker is carried over as well.
void CopyParFormatField(TParFormat& Destination, int N, const TParFormat& Source) {
    const TParAttrInfo& A = ParAttrTable[size_t(N)];
    std::memcpy(Destination.Bytes + A.Offset, Source.Bytes + A.Offset, A.Width);
}

void UnsetParFormatField(TParFormat& F, int N) { SetParFormatField(F, N, UnsetInt32); }

bool ParFormatIsClear(const TParFormat& F) { return ParFormatsEqual(F, ClearParFormat); }

void ParFormatFillUnset(TParFormat& Destination, const TParFormat& Source) {
    for (int N = ParAttrCount - 1; N >= 0; --N)
        if (IsParFormatFieldUnset(Destination, N)) CopyParFormatField(Destination, N, Source);
}

void ParFormatOverwriteSet(TParFormat& Destination, const TParFormat& Source) {
    for (int N = ParAttrCount - 1; N >= 0; --N)
        if (!IsParFormatFieldUnset(Source, N)) CopyParFormatField(Destination, N, Source);
}

// Two unset fields compare equal and stay unset. Each field is judged alone here, without the
// pairing used in ParFormatUnsetEqual.
void ParFormatIntersect(TParFormat& F, const TParFormat& Other) {
    for (int N = ParAttrCount - 1; N >= 0; --N)
        if (GetParFormatField(F, N) != GetParFormatField(Other, N)) UnsetParFormatField(F, N);
}

void ParFormatUnsetEqual(TParFormat& F, const TParFormat& Base) {
    // The indents and the line spacing only mean something as pairs: a left indent
    // alone says nothing about where the first line starts.
    for (int N = ParAttrCount - 1; N >= paRightIndent; --N)
        if (GetParFormatField(F, N) == GetParFormatField(Base, N)) UnsetParFormatField(F, N);
    // The same number means different things under different rules, so spacing and rule are
    // dropped together or both kept.
    if (GetParFormatField(F, paLineSpacing) == GetParFormatField(Base, paLineSpacing) &&
        GetParFormatField(F, paLineRule) == GetParFormatField(Base, paLineRule)) {
        UnsetParFormatField(F, paLineSpacing);
        UnsetParFormatField(F, paLineRule);
    }
    int32_t First = GetParFormatField(F, paFirstIndent);
    int32_t BaseFirst = GetParFormatField(Base, paFirstIndent);
    // With first indent -360 in both but left indents 720 and 360, both fields of F are kept,
    // although the first indents agree.
    if (First == BaseFirst && GetParFormatField(F, paLeftIndent) == GetParFormatField(Base, paLeftIndent)) {
        UnsetParFormatField(F, paFirstIndent);
        UnsetParFormatField(F, paLeftIndent);
    } else if (First == 0 && BaseFirst == 0) {
        // The left indents differ here, but a first indent of zero on both sides adds nothing, so
        // it can go while the left indent stays.
        UnsetParFormatField(F, paFirstIndent);
    }
}

// ---------------------------------------------------------------------------
// Constants

TCharFormat DefaultCharFormat, ClearCharFormat, WriterBaseCharFormat, LayoutBaseCharFormat, BoldCharFormat;
TParFormat DefaultParFormat, ClearParFormat, DocWriterBaseParFormat, RtfWriterBaseParFormat, DefaultTableParFormat;

namespace {

TParFormat ZeroParFormat() {
    TParFormat F;
    std::memset(F.Bytes, 0, ParFormatSize);
    return F;
}

void BuildFormatConstants(uint16_t DefaultLanguage) {
    DefaultCharFormat.Slots.fill(0);
    DefaultCharFormat[csSize] = 24;
    DefaultCharFormat[csUnderlineColor] = ColorAutomatic;
    // Zero would be a valid style index, so "none" has to be set explicitly after the fill.
    DefaultCharFormat[csCharStyle] = -1;
    DefaultCharFormat[csTextColor] = ColorAutomatic;
    DefaultCharFormat[csHighlight] = HighlightNone;
    DefaultCharFormat[csScale] = 100;
    DefaultCharFormat[csLanguage] = DefaultLanguage;

    CharFormatClear(ClearCharFormat);

    WriterBaseCharFormat = DefaultCharFormat;
    // An unset slot in a base equals no set value, so CharFormatUnsetEqual against this base keeps
    // any font and size that F has set. Language 0 likewise keeps any nonzero language.
    WriterBaseCharFormat[csFont] = UnsetInt32;
    WriterBaseCharFormat[csSize] = UnsetInt32;
    WriterBaseCharFormat[csLanguage] = 0;

    LayoutBaseCharFormat = DefaultCharFormat;
    BoldCharFormat = DefaultCharFormat;
    BoldCharFormat[csBold] = 1;

    DefaultParFormat = ZeroParFormat();
    SetParFormatField(DefaultParFormat, paLineSpacing, 240);
    SetParFormatField(DefaultParFormat, paLineRule, 1);
    SetParFormatField(DefaultParFormat, paOutlineLevel, 9);
    SetParFormatField(DefaultParFormat, paShading, int32_t(0xFF000000));

    // The attributes cover all 40 bytes without gaps, so this loop defines the whole record and
    // the bytewise comparison in ParFormatIsClear is meaningful.
    for (int N = 0; N < ParAttrCount; ++N) UnsetParFormatField(ClearParFormat, N);

    DocWriterBaseParFormat = ZeroParFormat();
    // As with the character base, unset indents and alignment here mean that ParFormatUnsetEqual
    // keeps those fields whenever F has them set, even at zero.
    UnsetParFormatField(DocWriterBaseParFormat, paFirstIndent);
    UnsetParFormatField(DocWriterBaseParFormat, paLeftIndent);
    UnsetParFormatField(DocWriterBaseParFormat, paRightIndent);
    UnsetParFormatField(DocWriterBaseParFormat, paAlignment);
    SetParFormatField(DocWriterBaseParFormat, paLineSpacing, 240);
    SetParFormatField(DocWriterBaseParFormat, paLineRule, 1);
    SetParFormatField(DocWriterBaseParFormat, paOutlineLevel, 9);
    SetParFormatField(DocWriterBaseParFormat, paWidowControl, 1);

    RtfWriterBaseParFormat = DocWriterBaseParFormat;
    SetParFormatField(RtfWriterBaseParFormat, paWidowControl, 0);

    DefaultTableParFormat = DefaultParFormat;
    SetParFormatField(DefaultTableParFormat, paTableLevel, 1);
}

// Valid before the engine starts too (static objects of tests and tools may use
// them); the start-up call then sets the user's language.
[[maybe_unused]] const bool FormatConstantsBuilt = (BuildFormatConstants(1033), true);

} // namespace

// Rebuilds all the constants from scratch; copies taken earlier keep the previous language.
void InitFormatConstants(uint16_t DefaultLanguage) { BuildFormatConstants(DefaultLanguage); }

} // namespace qv
