#pragma once
// The content stream of a paragraph: text runs (bytes 32..255, one per character
// position) and 7-byte items [0][code][32-bit value, little-endian][1]. The closing
// 1 lets a scan standing after an item recognise it from its end. The same item
// form carries content between paragraphs as the multi-paragraph stream: each
// paragraph's items and runs, then byte 29, optionally byte 30 and the paragraph's
// 40-byte format. Undo steps, paste and the file readers and writers exchange these
// bytes, so the layout is fixed.
//
// Streams from outside a paragraph (files, the clipboard, undo data) are checked
// with ValidateContent or SplitParStream before they enter one; the scans of a
// paragraph then trust the stream but still never read past its end.
#include "document/Forward.h"
#include "document/Formats.h"
#include "foundation/Memory.h"
#include "platform/Types.h"

#include <cassert>
#include <cstdint>
#include <string>
#include <vector>

namespace qv {

constexpr int32_t ContentItemSize = 7;

// Item codes 0..22 set the character-format slot of the same number.
enum TItemCode : uint8_t {
    icLastCharFormat = 22,
    icSpecialChar = 23,   // value: the special code
    icUnicodeChar = 24,   // value: a UTF-16 unit
    icSectionBreak = 25,  // value: the TSection that ends here
    icCellEnd = 26,       // value: 0
    icRowEnd = 27,        // value: the row's TTableRow
    icShape = 28,         // value: the TShape
    icFieldStart = 29,    // value: the TField
    icFieldEnd = 30,      // value: the same TField
};

// Codes of the text stream below 32.
enum TTextCode : uint8_t {
    tcParMark = 2,
    tcSectionBreak = 3,
    tcCellEnd = 4,
    tcRowEnd = 5,
    tcColumnBreak = 6,
    tcLineBreak = 7,
    tcPageBreak = 8,
    tcTab = 9,
    tcObject = 10,
    tcNoBreakSpace = 11,
    tcNoBreakHyphen = 12,
    tcEmDash = 13,
    tcEnDash = 14,
    tcSoftHyphen = 15,
    tcAutoNoteNumber = 16,
    tcUnicode = 17,
    tcEnSpace = 18,
    tcEmSpace = 19,
    tcQuarterEmSpace = 20,
};

// Bytes of the multi-paragraph stream between paragraphs.
constexpr uint8_t StreamParEnd = 29;
constexpr uint8_t StreamParFormat = 30;

inline bool IsCharFormatCode(uint8_t Code) { return Code <= icLastCharFormat; }
inline bool IsPositionCode(uint8_t Code) { return Code >= icSpecialChar && Code <= icShape; }
inline bool IsZeroWidthCode(uint8_t Code) { return Code <= icLastCharFormat || Code == icFieldStart || Code == icFieldEnd; }
inline bool IsFieldMarkCode(uint8_t Code) { return Code == icFieldStart || Code == icFieldEnd; }
inline bool IsParEndTextCode(uint8_t Text) { return Text >= tcParMark && Text <= tcRowEnd; }
// The text codes that item 23 may carry.
bool IsSpecialItemCode(int32_t Value);

inline int32_t ItemValueAt(const uint8_t* Item) {
    return int32_t(uint32_t(Item[2]) | (uint32_t(Item[3]) << 8) | (uint32_t(Item[4]) << 16) | (uint32_t(Item[5]) << 24));
}
// Whether an item ends just before End (the backward recognition of an item).
inline bool ItemEndsAt(const uint8_t* Data, int32_t End) {
    return End >= ContentItemSize && Data[End - 1] == 1 && Data[End - ContentItemSize] == 0;
}
// Scans of a paragraph meet only checked streams, so a cut-short item is a bug in
// the code that wrote the stream: debug builds stop there; release builds end the
// scan and leave the rest of the stream alone.
inline bool ItemCutShort(int32_t Remaining) {
    const bool Short = Remaining < ContentItemSize;
    assert(!Short && "content stream cut short inside an item");
    return Short;
}

// The text-stream byte of a position-taking item.
uint8_t TextCodeOfItem(uint8_t Code, int32_t Value);

// ---------------------------------------------------------------------------
// Writers

void AppendContentItem(TMemory& Memory, uint8_t Code, int32_t Value);
void InsertContentItem(TMemory& Memory, int32_t ByteIndex, uint8_t Code, int32_t Value);
// All 23 slots in slot order, set or not.
void AppendCharFormatItems(TMemory& Memory, const TCharFormat& Format);
// Bytes 29 and 30 and the 40 bytes of the format: the end of a paragraph in a
// multi-paragraph stream that carries its format.
void AppendParEndRecord(TMemory& Memory, const TParFormat& Format);

// ---------------------------------------------------------------------------
// Scans

// Index of the first 0 byte among Length bytes; Length when there is none.
int32_t FindZeroByte(const uint8_t* Data, int32_t Length);
bool TextHasLineBreakChar(const uint8_t* Text, int32_t Length);   // codes 6, 7, 8
bool TextHasHardBreak(const uint8_t* Text, int32_t Length);       // codes 8, 6, 3
// Special code of a typed or imported UTF-16 character; 255 for none.
uint8_t UnicodeToSpecialCode(char16_t Char);

// ---------------------------------------------------------------------------
// Checking streams that come from outside a paragraph

enum class TContentShape : uint8_t {
    Paragraph,   // ends with exactly one paragraph end, at its last position
    Piece,       // part of a paragraph: no paragraph end at all
};

// Checks whole items with their closing 1, item codes, run bytes (32..255), the
// special codes of item 23, the range of Unicode units, that every object an item
// refers to is alive and of the right kind, section-break kinds (0..3), and the
// paragraph end that Shape asks for. On failure returns false and says why in
// Error (when given).
bool ValidateContent(const uint8_t* Data, int32_t Size, TContentShape Shape, std::string* Error = nullptr);

// The text stream of a valid content stream: one byte per position.
void DeriveTextStream(const uint8_t* Content, int32_t Size, TMemory& Text);

// One paragraph (or the trailing part of one) of a multi-paragraph stream.
struct TParStreamPiece {
    int32_t Start = 0;           // byte index of its content in the stream
    int32_t Length = 0;          // bytes of content, up to the 29
    bool EndsParagraph = false;  // followed by byte 29 (its content ends with a paragraph end)
    bool HasParFormat = false;   // byte 30 and a format followed
    TParFormat ParFormat{};
};

// Splits and checks a multi-paragraph stream; throws Exception naming the byte
// that is wrong. Only the last piece may lack its 29, and then holds no
// paragraph end. With LastMayLackEnd, the last piece may also end with its 29 and
// hold no paragraph end: the text's last paragraph kept without its mark, as
// trailing paragraphs taken out of the document hold it.
std::vector<TParStreamPiece> SplitParStream(const uint8_t* Data, int32_t Size, bool LastMayLackEnd = false);

} // namespace qv
