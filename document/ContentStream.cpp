/*
 * Writes, checks and takes apart the byte stream that holds a paragraph's content: text bytes of
 * 32 and up, mixed with 7-byte items that begin with a zero byte. The writers append or insert
 * items and paragraph-end records; ValidateContent walks the same layout and reports the first
 * fault by its byte position. SplitParStream cuts a stream of several paragraphs at its end
 * records and has each piece validated, while DeriveTextStream reduces content to one byte per
 * position. The walkers must step over items whole, since an item's value may hold any byte.
 */
#include "document/ContentStream.h"

#include "document/ObjectRefs.h"
#include "document/Sections.h"
#include "platform/Exception.h"

#include <cstring>

namespace qv {

// These are the values an icSpecialChar item may carry; CheckContentItem rejects the rest. The
// list has gaps, so a new special code needs a place in one of the ranges.
bool IsSpecialItemCode(int32_t Value) {
    return Value == tcParMark || (Value >= tcColumnBreak && Value <= tcTab) ||
           (Value >= tcNoBreakSpace && Value <= tcAutoNoteNumber) || (Value >= tcEnSpace && Value <= tcQuarterEmSpace);
}

// Gives the byte that stands for an item in the derived text. Items that take no position give 0,
// so callers ask IsPositionCode first.
uint8_t TextCodeOfItem(uint8_t Code, int32_t Value) {
    switch (Code) {
    case icSpecialChar: return uint8_t(Value);
    case icUnicodeChar: return tcUnicode;
    case icSectionBreak: return tcSectionBreak;
    case icCellEnd: return tcCellEnd;
    case icRowEnd: return tcRowEnd;
    case icShape: return tcObject;
    default: return 0;
    }
}

// ---------------------------------------------------------------------------
// Writers

namespace {
// The layout is a zero byte, the code, the value in four bytes with the lowest first, and a
// closing 1. Value 0x2013 is stored as 13 20 00 00. The zero marks where an item starts in the
// text, and the closing 1 lets the checker notice a wrong step.
void WriteContentItem(uint8_t* P, uint8_t Code, int32_t Value) {
    uint32_t V = uint32_t(Value);
    P[0] = 0;
    P[1] = Code;
    P[2] = uint8_t(V);
    P[3] = uint8_t(V >> 8);
    P[4] = uint8_t(V >> 16);
    P[5] = uint8_t(V >> 24);
    P[6] = 1;
}
} // namespace

void AppendContentItem(TMemory& Memory, uint8_t Code, int32_t Value) {
    uint8_t Item[ContentItemSize];
    WriteContentItem(Item, Code, Value);
    Memory.Append(Item, ContentItemSize);
}

// ByteIndex has to lie between items or text bytes; inside an item the insertion would tear it
// apart.
void InsertContentItem(TMemory& Memory, int32_t ByteIndex, uint8_t Code, int32_t Value) {
    uint8_t Item[ContentItemSize];
    WriteContentItem(Item, Code, Value);
    Memory.Insert(Item, ByteIndex, ContentItemSize);
}

void AppendCharFormatItems(TMemory& Memory, const TCharFormat& Format) {
    uint8_t Items[ContentItemSize * CharFormatSlotCount];
    // The slot number doubles as the item code. Every slot is written, unset ones too, so the
    // items give the complete format whatever stood before them.
    for (int S = 0; S < CharFormatSlotCount; ++S) WriteContentItem(Items + S * ContentItemSize, uint8_t(S), Format[S]);
    Memory.Append(Items, int32_t(sizeof Items));
}

// The record is no item: a StreamParEnd byte, a marker and the raw format bytes. It belongs only
// between the paragraphs of a stream, where SplitParStream reads it, and ValidateContent would
// refuse it as text.
void AppendParEndRecord(TMemory& Memory, const TParFormat& Format) {
    uint8_t Record[2 + ParFormatSize];
    Record[0] = StreamParEnd;
    Record[1] = StreamParFormat;
    std::memcpy(Record + 2, Format.Bytes, ParFormatSize);
    Memory.Append(Record, int32_t(sizeof Record));
}

// ---------------------------------------------------------------------------
// Scans

int32_t FindZeroByte(const uint8_t* Data, int32_t Length) {
    // Without a zero byte the answer is the length itself, so callers can use the result directly
    // as the length of the text run.
    if (Length <= 0) return 0;
    const void* Zero = std::memchr(Data, 0, size_t(Length));
    return Zero ? int32_t(static_cast<const uint8_t*>(Zero) - Data) : Length;
}

bool TextHasLineBreakChar(const uint8_t* Text, int32_t Length) {
    // Relies on the break codes from tcColumnBreak to tcPageBreak being consecutive numbers.
    for (int32_t I = 0; I < Length; ++I)
        if (Text[I] >= tcColumnBreak && Text[I] <= tcPageBreak) return true;
    return false;
}

bool TextHasHardBreak(const uint8_t* Text, int32_t Length) {
    if (Length <= 0) return false;
    const size_t N = size_t(Length);
    return std::memchr(Text, tcPageBreak, N) || std::memchr(Text, tcColumnBreak, N) || std::memchr(Text, tcSectionBreak, N);
}

// The dashes are also accepted as 0x96 and 0x97, their places in code page 1252. 255 means that
// the character has no special code.
uint8_t UnicodeToSpecialCode(char16_t Char) {
    switch (Char) {
    case 0x0009: return tcTab;
    case 0x2013: case 0x0096: return tcEnDash;
    case 0x2014: case 0x0097: return tcEmDash;
    case 0x00A0: return tcNoBreakSpace;
    case 0x00AD: return tcSoftHyphen;
    case 0x2002: return tcEnSpace;
    case 0x2003: return tcEmSpace;
    case 0x2005: return tcQuarterEmSpace;
    case 0x2011: return tcNoBreakHyphen;
    default: return 255;
    }
}

// ---------------------------------------------------------------------------
// Checking

namespace {

// Returns false so that a check can report and fail in one statement; the message is built only
// when the caller wants it.
bool ContentFault(std::string* Error, int32_t At, const std::string& What) {
    if (Error) *Error = "byte " + std::to_string(At) + ": " + What;
    return false;
}

// Checks the item at Data[At] (7 bytes are known to remain). A paragraph end
// reports itself through IsParEnd.
bool CheckContentItem(const uint8_t* Item, int32_t At, bool& IsParEnd, std::string* Error) {
    const uint8_t Code = Item[1];
    const int32_t Value = ItemValueAt(Item);
    IsParEnd = false;
    // Tested before the code and value are trusted: a walk that has lost its place will seldom
    // find a 1 here.
    if (Item[6] != 1) return ContentFault(Error, At + 6, "item does not end with 1");
    if (Code > icFieldEnd) return ContentFault(Error, At + 1, "unknown item code " + std::to_string(Code));
    switch (Code) {
    case icSpecialChar:
        if (!IsSpecialItemCode(Value))
            return ContentFault(Error, At + 2, "special character " + std::to_string(Value) + " does not exist");
        // Of the special characters only the paragraph mark ends a paragraph; section, cell and
        // row ends do so through their own item codes.
        IsParEnd = Value == tcParMark;
        break;
    case icUnicodeChar:
        // One item holds one UTF-16 unit, so surrogates pass and a character beyond U+FFFF takes
        // two items.
        if (Value < 0 || Value > 0xFFFF)
            return ContentFault(Error, At + 2, "Unicode unit " + std::to_string(Value) + " is out of range");
        break;
    case icSectionBreak: {
        const TSection* Section = RefTarget<TSection>(Value);
        if (!Section) return ContentFault(Error, At + 2, "section break refers to no section");
        if (Section->SectFormat.BreakKind > 3)
            return ContentFault(Error, At + 2,
                                "section break kind " + std::to_string(Section->SectFormat.BreakKind) + " is not 0..3");
        IsParEnd = true;
        break;
    }
    case icCellEnd: IsParEnd = true; break;
    case icRowEnd:
        // Values of this kind are references, so an item can be well formed and still fail because
        // nothing of the right kind stands behind it.
        if (!LookUpRef(Value, TRefKind::TableRow)) return ContentFault(Error, At + 2, "row end refers to no table row");
        IsParEnd = true;
        break;
    case icShape:
        if (!LookUpRef(Value, TRefKind::Shape)) return ContentFault(Error, At + 2, "shape item refers to no shape");
        break;
    case icFieldStart:
    case icFieldEnd:
        if (!LookUpRef(Value, TRefKind::Field)) return ContentFault(Error, At + 2, "field mark refers to no field");
        break;
    default: break;
    }
    return true;
}

} // namespace

bool ValidateContent(const uint8_t* Data, int32_t Size, TContentShape Shape, std::string* Error) {
    // Null data is accepted with size 0, which is a valid empty piece but fails as a paragraph for
    // want of an end.
    if (Size < 0 || (Size > 0 && !Data)) return ContentFault(Error, 0, "no data");
    bool SawParEnd = false;
    int32_t I = 0;
    while (I < Size) {
        if (Data[I] != 0) {
            if (SawParEnd) return ContentFault(Error, I, "text after the paragraph end");
            const int32_t Run = FindZeroByte(Data + I, Size - I);
            for (int32_t K = I; K < I + Run; ++K)
                if (Data[K] < 32) return ContentFault(Error, K, "byte " + std::to_string(Data[K]) + " in a text run");
            I += Run;
            continue;
        }
        if (Size - I < ContentItemSize) return ContentFault(Error, I, "item cut short");
        bool IsParEnd = false;
        if (!CheckContentItem(Data + I, I, IsParEnd, Error)) return false;
        // After the paragraph end no further position may come, but items that take no position,
        // such as formats, still may.
        if (IsPositionCode(Data[I + 1]) && SawParEnd) return ContentFault(Error, I, "character after the paragraph end");
        if (IsParEnd) {
            if (Shape == TContentShape::Piece) return ContentFault(Error, I, "paragraph end inside a piece of a paragraph");
            SawParEnd = true;
        }
        I += ContentItemSize;
    }
    if (Shape == TContentShape::Paragraph && !SawParEnd) return ContentFault(Error, Size, "paragraph has no paragraph end");
    return true;
}

void DeriveTextStream(const uint8_t* Content, int32_t Size, TMemory& Text) {
    // Two passes: count the positions, then fill, so the text is allocated once.
    int32_t Count = 0;
    for (int32_t I = 0; I < Size;) {
        if (Content[I] != 0) {
            int32_t Run = FindZeroByte(Content + I, Size - I);
            Count += Run;
            I += Run;
        } else {
            if (I + 1 < Size && IsPositionCode(Content[I + 1])) ++Count;
            I += ContentItemSize;
        }
    }
    Text.SetSize(Count);
    uint8_t* Out = Text.Data;
    // Takes the same steps as the counting pass, so Out stays inside the text that was just sized.
    for (int32_t I = 0; I < Size && Count > 0;) {
        if (Content[I] != 0) {
            int32_t Run = FindZeroByte(Content + I, Size - I);
            std::memcpy(Out, Content + I, size_t(Run));
            Out += Run;
            I += Run;
        } else {
            if (I + ContentItemSize <= Size && IsPositionCode(Content[I + 1]))
                *Out++ = TextCodeOfItem(Content[I + 1], ItemValueAt(Content + I));
            I += ContentItemSize;
        }
    }
}

// The pieces hold offsets into Data, not copies, so the stream must outlive their use. An empty
// stream gives no pieces, and damage throws instead of returning a partial list.
std::vector<TParStreamPiece> SplitParStream(const uint8_t* Data, int32_t Size, bool LastMayLackEnd) {
    std::vector<TParStreamPiece> Pieces;
    auto Fail = [](int32_t At, const std::string& What) {
        throw Exception("Damaged content stream at byte " + std::to_string(At) + ": " + What + ".");
    };
    int32_t I = 0;
    while (I < Size) {
        TParStreamPiece Piece;
        Piece.Start = I;
        // A piece runs to the first 29 that stands where an item or run could start.
        while (I < Size && Data[I] != StreamParEnd) {
            if (Data[I] == 0) {
                if (Size - I < ContentItemSize) Fail(I, "item cut short");
                // The jump over the whole item matters: a value of 29 is stored as 1D 00 00 00 and
                // would otherwise pass for a paragraph end.
                I += ContentItemSize;
            } else if (Data[I] >= 32) {
                ++I;
            } else {
                Fail(I, "unexpected byte " + std::to_string(Data[I]));
            }
        }
        Piece.Length = I - Piece.Start;
        // The scan stopped either at an end byte or at the end of the data; in the second case the
        // tail is checked as a piece and must not hold a paragraph end.
        Piece.EndsParagraph = I < Size;
        std::string Error;
        TContentShape Shape = Piece.EndsParagraph ? TContentShape::Paragraph : TContentShape::Piece;
        if (!ValidateContent(Data + Piece.Start, Piece.Length, Shape, &Error)) {
            // The text's last paragraph may be one kept without its mark: its 29
            // ends the stream (after its format, when it has one).
            const int32_t After = I + 1 + (I + 1 < Size && Data[I + 1] == StreamParFormat ? 1 + ParFormatSize : 0);
            // Three things must hold: the caller allows it, nothing follows the record, and the
            // bytes are valid as a piece. So "abc" and a final 29 pass, while the same in
            // mid-stream throws.
            const bool Unmarked = LastMayLackEnd && Piece.EndsParagraph && After == Size &&
                                  ValidateContent(Data + Piece.Start, Piece.Length, TContentShape::Piece, nullptr);
            if (!Unmarked) Fail(Piece.Start, "paragraph " + std::to_string(Pieces.size() + 1) + ", " + Error);
        }
        if (Piece.EndsParagraph) {
            ++I;
            if (I < Size && Data[I] == StreamParFormat) {
                // The size is tested before the copy, so a cut record throws rather than reading
                // past the data.
                if (Size - I - 1 < ParFormatSize) Fail(I, "paragraph format cut short");
                std::memcpy(Piece.ParFormat.Bytes, Data + I + 1, ParFormatSize);
                // Stays unset for a bare end byte, which tells the caller that the stream gave no
                // format for this paragraph.
                Piece.HasParFormat = true;
                I += 1 + ParFormatSize;
            }
        }
        Pieces.push_back(Piece);
    }
    return Pieces;
}

} // namespace qv
