/*
 * Keeps one paragraph's byte stream of text runs and items, and derives from it the text codes,
 * flags, UTF-16 text, shape anchors and list number text. New bytes go in through SetContent, or
 * are written directly and announced with ContentChanged, which rebuilds Text, marks caches stale
 * and tells the watcher. Normalize later tidies the stream when a reader calls it, and sets the
 * flags those readers test. Walks over the stream pass runs with FindZeroByte and items by
 * ContentItemSize. The last functions write and read several paragraphs as one stream.
 */
#include "document/Par.h"

#include "document/Doc.h"
#include "document/Fields.h"
#include "document/Lists.h"
#include "document/ParUnicodeText.h"
#include "document/ParWatch.h"
#include "document/Sections.h"
#include "document/Services.h"
#include "document/Shape.h"
#include "document/Styles.h"
#include "platform/Exception.h"

#include <algorithm>
#include <cstring>

namespace qv {

// A long document holds hundreds of thousands of paragraphs: keep the record this small.
static_assert(sizeof(TPar) <= 216, "a paragraph record is at most 216 bytes");

// Doc is a plain back pointer and may be null, which Style, ContentChanged and the layout code
// test for. The paragraph is not entered in the document's list here.
TPar::TPar(TDoc* Owner) : Doc(Owner) { std::memset(ParFormat.Bytes, 0, ParFormatSize); }

namespace {
// One watcher serves all paragraphs; null means nobody listens.
TParWatch ParWatch = nullptr;
}

void SetParWatch(TParWatch Watch) { ParWatch = Watch; }

// Gone is true from the destructor, after which Par must not be used, and false after its content
// was replaced or restored.
void NotifyParWatch(const TPar& Par, bool Gone) {
    if (ParWatch) ParWatch(Par, Gone);
}

// Works on const paragraphs because SideRecord is mutable. It creates the record, so code that
// only wants to look tests SideData for null instead, as ContentChanged does.
TParSideData& TPar::Side() const {
    if (!SideRecord) SideRecord = std::make_unique<TParSideData>();
    return *SideRecord;
}

TPar::~TPar() {
    // The watcher is told first, while the lines and other members can still be read.
    NotifyParWatch(*this, true);
    // Lines holds bare pointers, so destroying the vector would not give the lines back.
    for (TLine* Line : Lines) ReleaseLine(Line);
}

// ---------------------------------------------------------------------------
// Content index

int32_t TPar::ContentIndexOf(int32_t Offset) const {
    const uint8_t* D = Content.Data;
    const int32_t Size = Content.Size;
    // An empty paragraph clamps to 0, an offset past the end to the last position. With one format
    // item, "ab" and the paragraph end, offset 1 skips 7 bytes, takes one byte of the run and
    // returns 8; offset 2 returns 9, where the end item starts.
    Offset = std::clamp(Offset, 0, std::max(0, Text.Size - 1));
    int32_t I = 0, P = 0;
    while (I < Size) {
        while (I + ContentItemSize <= Size && D[I] == 0 && IsZeroWidthCode(D[I + 1])) I += ContentItemSize;
        if (P == Offset || I >= Size) return std::min(I, Size);
        if (D[I] != 0) {
            // The run is followed no further than the wanted offset, so the walk can also stop
            // inside a run.
            const int32_t Run = FindZeroByte(D + I, std::min(Offset - P, Size - I));
            P += Run;
            I += Run;
        } else {
            I += ContentItemSize;
            ++P;
        }
    }
    return Size;
}

// ---------------------------------------------------------------------------
// Normalising

namespace {

// Whether field mark Mark (item code MarkCode) moves in front of the item Before.
bool FieldMarkMovesBefore(const TField* Mark, uint8_t MarkCode, const uint8_t* Before) {
    // Format items end up behind field marks: [format][field start] becomes [field start][format],
    // next to the character it applies to.
    const uint8_t Code = Before[1];
    if (IsCharFormatCode(Code)) return true;
    if (!Mark || !IsFieldMarkCode(Code)) return false;
    const TField* Other = FieldOfRef(ItemValueAt(Before));
    const bool MarkIsNote = IsNoteKind(Mark->Kind);
    if (MarkCode == icFieldStart && MarkIsNote && Other) {
        // Note ranges open outside every other field...
        if (Code == icFieldStart && !IsNoteKind(Other->Kind)) return true;
        // Passing the end and then the start turns [bookmark start][bookmark end][note text start]
        // into a note that holds the empty bookmark.
        if (Mark->Kind == fkNoteText && Code == icFieldEnd &&
            (Other->Kind == fkBookmark || (Other->Kind == fkField && Other->FieldType == ftXE)))
            return true;
    }
    // ... and close outside them.
    if (MarkCode == icFieldEnd && !MarkIsNote && Code == icFieldEnd && Other && IsNoteKind(Other->Kind)) return true;
    // An index entry holds nothing: its end moves back to its own start.
    if (MarkCode == icFieldEnd && Mark->Kind == fkField && Mark->FieldType == ftXE && Other != Mark) return true;
    // An index entry's end that meets its own start also gets here, which stops its move.
    return false;
}

// Bytes 1 to 5 hold the code and the value; the framing bytes 0 and 6 stay in place.
void SwapContentItemBodies(uint8_t* A, uint8_t* B) {
    uint8_t Temp[5];
    std::memcpy(Temp, A + 1, 5);
    std::memcpy(A + 1, B + 1, 5);
    std::memcpy(B + 1, Temp, 5);
}

void OrderFieldMarks(TMemory& Content) {
    uint8_t* D = Content.Data;
    const int32_t Size = Content.Size;
    for (int32_t I = 0; I < Size;) {
        if (D[I] != 0) {
            I += FindZeroByte(D + I, Size - I);
            continue;
        }
        if (ItemCutShort(Size - I)) break;
        const uint8_t Code = D[I + 1];
        if (IsFieldMarkCode(Code)) {
            const TField* Mark = FieldOfRef(ItemValueAt(D + I));
            for (int32_t J = I; ItemEndsAt(D, J) && FieldMarkMovesBefore(Mark, Code, D + J - ContentItemSize);
                 J -= ContentItemSize)
                SwapContentItemBodies(D + J - ContentItemSize, D + J);
        }
        I += ContentItemSize;
    }
}

} // namespace

void TPar::Normalize() {
    // Whoever edits Content must clear pflNormalized, or this returns at once with flags that
    // describe the old bytes.
    if (Flags & pflNormalized) return;
    // The mask also covers pflUnicodeValid and pflWordListValid, so the UTF-16 text and the word
    // list go stale here.
    Flags &= uint16_t(~NormalizedFlagsMask);
    AnchoredObjects.clear();
    // Comes before the merging loop, whose Pend holds byte positions that later swaps would spoil.
    OrderFieldMarks(Content);

    // cur: the format in force; base: in force at the last character; pend: the
    // item written for each slot since the last character (-1 for none).
    TCharFormat Cur = DefaultCharFormat, Base = DefaultCharFormat;
    int32_t Pend[CharFormatSlotCount];
    std::fill(std::begin(Pend), std::end(Pend), -1);
    auto AfterCharacter = [&] {
        Base = Cur;
        std::fill(std::begin(Pend), std::end(Pend), -1);
    };
    auto DeleteItem = [&](int32_t At) {
        Content.Delete(At, ContentItemSize);
        // Remembered positions behind the deleted item move down with the bytes; otherwise a later
        // DeleteItem(Pend[S]) would cut in the wrong place.
        for (int32_t& P : Pend)
            if (P > At) P -= ContentItemSize;
    };

    int32_t Position = 0;
    for (int32_t I = 0; I < Content.Size;) {
        const uint8_t* D = Content.Data;
        if (D[I] != 0) {
            const int32_t Run = FindZeroByte(D + I, Content.Size - I);
            AfterCharacter();
            Position += Run;
            I += Run;
            continue;
        }
        if (ItemCutShort(Content.Size - I)) break;
        const uint8_t Code = D[I + 1];
        const int32_t Value = ItemValueAt(D + I);
        if (IsCharFormatCode(Code)) {
            const int S = Code;
            if (Value == Cur[S]) {
                DeleteItem(I);
                continue;
            }
            Cur[S] = Value;
            if (S == csFont && IsSymbolFont(Value)) Flags |= pflSymbolText;
            if (S == csOffset && Value != 0) Flags |= pflOffsetText;
            if (Pend[S] < 0) {
                Pend[S] = I;
                I += ContentItemSize;
                continue;
            }
            DeleteItem(Pend[S]);
            I -= ContentItemSize;
            // Back at the value of the last character, the change has no effect and this item goes
            // too. With 0 in force and items 1 at byte 10 and 0 at byte 17, the first is deleted,
            // the second slides to 10 and is deleted as well.
            if (Base[S] == Cur[S]) {
                DeleteItem(I);
                Pend[S] = -1;
            } else {
                Pend[S] = I;
                I += ContentItemSize;
            }
            continue;
        }
        switch (Code) {
        case icShape:
            if (TShape* Shape = RefTarget<TShape>(Value)) {
                Flags |= Shape->IsHorizontalRule() ? pflHorizontalRule : pflHasShapes;
                // Position is taken before the shape's own place is counted, so a shape that comes
                // first has AnchorOffset 0.
                Shape->AnchorPar = this;
                Shape->AnchorOffset = Position;
            }
            AfterCharacter();
            ++Position;
            break;
        case icFieldStart:
            if (TField* Field = FieldOfRef(Value)) {
                if (Field->Kind == fkField && Field->FieldType == ftSymbol) Flags |= pflSymbolText;
                if (Field->Kind == fkAnchored) {
                    Flags |= pflAnchoredObjects;
                    if (TShape* Object = Field->FieldObject) {
                        AnchoredObjects.push_back(Object);
                        Object->AnchorPar = this;
                        Object->AnchorOffset = Position;
                        Object->AnchorField = Field;
                    }
                }
                if (Field->Kind == fkDropCap && Position == 0) Flags |= pflDropCap;
            }
            break;
        // Field marks take no position and do not call AfterCharacter, so formats on both sides of
        // a mark still merge.
        case icFieldEnd: break;
        default:
            if (Code == icUnicodeChar) Flags |= pflSymbolText;
            AfterCharacter();
            ++Position;
            break;
        }
        I += ContentItemSize;
    }

    // Formats behind the last character apply to nothing. The size test lets a stream of one lone
    // format item keep it.
    while (Content.Size >= 2 * ContentItemSize && ItemEndsAt(Content.Data, Content.Size) &&
           IsCharFormatCode(Content.Data[Content.Size - ContentItemSize + 1]))
        Content.SetSize(Content.Size - ContentItemSize);

    WidthCache.reset();
    Flags |= pflNormalized;
}

// ---------------------------------------------------------------------------
// UTF-16 text and symbol offsets

namespace {
// Pages below 1250 are read as 1252: 932, whose characters can take two bytes, gives way, while
// 1251 stays. ConvertUnicodeText needs one unit for each byte.
uint32_t ParCodePageOfFont(int32_t Font) {
    const uint8_t Charset = FontCharset(Font);
    if (Charset == SymbolCharset) return 1252;
    const uint32_t CodePage = CodePageOfCharset(Charset);
    return CodePage < 1250 ? 1252 : CodePage;
}

// The text of a normalized paragraph in UTF-16, one unit for each position.
void ConvertUnicodeText(const TPar& Par, WideString& Out) {
    // Filled with NUL first, so a position the content does not cover still has its unit.
    Out.assign(size_t(Par.Text.Size), u'\0');
    const uint8_t* D = Par.Content.Data;
    const int32_t Size = Par.Content.Size;
    int32_t Font = DefaultCharFormat[csFont];
    int32_t P = 0;
    for (int32_t I = 0; I < Size;) {
        if (D[I] != 0) {
            const int32_t Run = FindZeroByte(D + I, Size - I);
            // Count keeps the write inside Out should the run be longer than Text says.
            const int32_t Count = std::min(Run, Par.Text.Size - P);
            if (Count > 0) AnsiToWideUnits(D + I, Count, ParCodePageOfFont(Font), &Out[size_t(P)]);
            P += std::max(Count, 0);
            I += Run;
            continue;
        }
        if (ItemCutShort(Size - I)) break;
        const uint8_t Code = D[I + 1];
        const int32_t Value = ItemValueAt(D + I);
        if (Code == csFont) Font = Value;
        if (IsPositionCode(Code) && P < Par.Text.Size) {
            // A position has room for one unit, so a Unicode item gives its low 16 bits.
            Out[size_t(P++)] = Code == icUnicodeChar ? char16_t(Value & 0xFFFF) : char16_t(TextCodeOfItem(Code, Value));
        }
        I += ContentItemSize;
    }
}
} // namespace

const WideString& TPar::EnsureUnicodeText() {
    // Has to run before the flag test, because it is Normalize that clears pflUnicodeValid after a
    // change.
    Normalize();
    WideString& Text = Side().UnicodeText;
    if (Flags & pflUnicodeValid) return Text;
    ConvertUnicodeText(*this, Text);
    Flags |= pflUnicodeValid;
    return Text;
}

// The view is of Text while that has bytes, otherwise of Scratch, filled through CharAt. It holds
// only as long as that buffer is neither changed nor freed.
std::string_view ParTextCodes(const TPar& P, std::string& Scratch) {
    if (!P.TextInContent()) return std::string_view(reinterpret_cast<const char*>(P.Text.Data), size_t(std::max(P.Text.Size, 0)));
    Scratch.resize(size_t(P.Length()));
    for (int32_t I = 0; I < P.Length(); ++I) Scratch[size_t(I)] = char(P.CharAt(I));
    return Scratch;
}

// Keeps nothing, unlike EnsureUnicodeText: without valid text it converts into the caller's
// Scratch and makes no side record.
const WideString& ParUnicodeText(TPar& P, WideString& Scratch) {
    P.Normalize();
    if (P.Flags & pflUnicodeValid) return P.Side().UnicodeText;
    ConvertUnicodeText(P, Scratch);
    return Scratch;
}

// Offsets come out ascending and without repeats, as P passes each position once. For "ab", a
// SYMBOL field holding "c", then "d", all in an ordinary font, the result is 2 alone.
std::vector<int32_t> TPar::SymbolCharOffsets() {
    Normalize();
    std::vector<int32_t> Offsets;
    if (!(Flags & pflSymbolText)) return Offsets;
    const uint8_t* D = Content.Data;
    const int32_t Size = Content.Size;
    bool SymbolFont = IsSymbolFont(DefaultCharFormat[csFont]);
    bool InSymbolField = false, SavedSymbolFont = false;
    const TField* SymbolField = nullptr;
    int32_t P = 0;
    for (int32_t I = 0; I < Size;) {
        if (D[I] != 0) {
            const int32_t Run = FindZeroByte(D + I, Size - I);
            if (SymbolFont)
                for (int32_t K = 0; K < Run; ++K) Offsets.push_back(P + K);
            P += Run;
            I += Run;
            continue;
        }
        if (ItemCutShort(Size - I)) break;
        const uint8_t Code = D[I + 1];
        const int32_t Value = ItemValueAt(D + I);
        if (Code == csFont) {
            // Inside a SYMBOL field the field's characters stay symbols; the font
            // change takes effect after the field.
            (InSymbolField ? SavedSymbolFont : SymbolFont) = IsSymbolFont(Value);
        } else if (Code == icFieldStart || Code == icFieldEnd) {
            const TField* Field = FieldOfRef(Value);
            if (Field && Field->Kind == fkField && Field->FieldType == ftSymbol) {
                // A SYMBOL field inside another is passed over; only the end of the outer one,
                // kept in SymbolField, restores the font.
                if (Code == icFieldStart && !InSymbolField) {
                    SavedSymbolFont = SymbolFont;
                    SymbolFont = true;
                    InSymbolField = true;
                    SymbolField = Field;
                } else if (Code == icFieldEnd && Field == SymbolField) {
                    SymbolFont = SavedSymbolFont;
                    InSymbolField = false;
                    SymbolField = nullptr;
                }
            }
        } else if (IsPositionCode(Code)) {
            if (Code == icUnicodeChar) Offsets.push_back(P);
            ++P;
        }
        I += ContentItemSize;
    }
    return Offsets;
}

// ---------------------------------------------------------------------------
// Queries

TSection* TPar::SectionBreak() const {
    const uint8_t* D = Content.Data;
    // Walks back from the end over field marks. The first other item decides, and where no item
    // ends the answer is null.
    for (int32_t End = Content.Size; ItemEndsAt(D, End); End -= ContentItemSize) {
        const uint8_t Code = D[End - ContentItemSize + 1];
        if (IsFieldMarkCode(Code)) continue;
        return Code == icSectionBreak ? RefTarget<TSection>(ItemValueAt(D + End - ContentItemSize)) : nullptr;
    }
    return nullptr;
}

TStyle* TPar::Style() const {
    if (!Doc || !Doc->Styles) return nullptr;
    return Doc->Styles->At(GetParFormatField(ParFormat, paStyle));
}

TAutoList* TPar::List() const { return ListOfRef(GetParFormatField(ParFormat, paList)); }

bool TPar::IsNumbered() const {
    const TAutoList* L = List();
    return L && L->IsNumberLevel(GetParFormatField(ParFormat, paListLevel));
}

// With "3." and a tab in NumberPar, the tab is dropped and a space added, giving "3. ". A
// paragraph of length 1 holds no text to set apart, so the result there is "3.".
WideString TPar::ListNumberText() const {
    if (!IsNumbered()) return {};
    const TAutoList* L = List();
    const uint8_t Follow = L->Levels[size_t(L->EffectiveLevel(GetParFormatField(ParFormat, paListLevel)))].Follow;
    WideString Number;
    if (NumberPar) {
        const uint8_t* D = NumberPar->Content.Data;
        const int32_t Size = NumberPar->Content.Size;
        for (int32_t I = 0; I < Size;) {
            if (D[I] != 0) {
                const int32_t Run = FindZeroByte(D + I, Size - I);
                Number += AnsiToWide(AnsiString(reinterpret_cast<const char*>(D + I), size_t(Run)));
                I += Run;
                continue;
            }
            if (ItemCutShort(Size - I)) break;
            const uint8_t Code = D[I + 1];
            const int32_t Value = ItemValueAt(D + I);
            if (Code == icUnicodeChar) Number += char16_t(Value & 0xFFFF);
            else if (Code == icSpecialChar) Number += char16_t(Value);
            I += ContentItemSize;
        }
    }
    // The last character is what follows the number (a tab or a space).
    if (Follow != lfNothing && !Number.empty()) Number.pop_back();
    if (Length() > 1 && Follow != lfNothing) Number += u' ';
    return Number;
}

bool TPar::HasAutoNoteNumber() const {
    // A text stream kept in the content is a run of characters and a paragraph mark.
    return Text.Data && Text.Size > 0 && std::memchr(Text.Data, tcAutoNoteNumber, size_t(Text.Size)) != nullptr;
}

void TPar::SaveLayoutSnapshot(TParLayoutSnapshot& Snapshot) {
    // Moving the pointers hands the lines to the snapshot without releasing them; the trial layout
    // starts with none.
    Snapshot.Lines = std::move(Lines);
    Lines.clear();
    Snapshot.Content.AssignMemory(Content);
    Snapshot.Text.AssignMemory(TextBytes());
    // Saved before pflLinesValid is cleared, so restoring also brings back the validity of the
    // lines.
    Snapshot.Flags = Flags;
    Flags &= uint16_t(~pflLinesValid);
}

void TPar::RestoreLayoutSnapshot(TParLayoutSnapshot& Snapshot) {
    // The trial's lines are given back first, since overwriting the vector would lose them.
    for (TLine* Line : Lines) ReleaseLine(Line);
    Lines = std::move(Snapshot.Lines);
    Snapshot.Lines.clear();
    Content.AssignMemory(Snapshot.Content);
    // Text may have a size without bytes and must be emptied before it is assigned.
    DropSharedText();
    Text.AssignMemory(Snapshot.Text);
    // The snapshot is used up from here on and cannot be restored a second time.
    Snapshot.Content.Clear();
    Snapshot.Text.Clear();
    Flags = Snapshot.Flags;
    NotifyParWatch(*this, false);
}

// ---------------------------------------------------------------------------
// A text stream kept in the content

namespace {
// Forgets a text stream that has no bytes of its own, so that it can be written.
void ForgetSharedText(TMemory& Text) {
    if (Text.Size > 0 && !Text.Data) Text.Size = Text.Capacity = 0;
}
} // namespace

void TPar::DropSharedText() { ForgetSharedText(Text); }

const TMemory& TPar::TextBytes() const {
    if (!TextInContent()) return Text;
    // Paragraphs are never const objects; only the way in is.
    TMemory& Own = const_cast<TMemory&>(Text);
    const int32_t Length = Own.Size;
    // Counts back from the end item: 7 bytes of format, "abc" and 7 bytes of paragraph end make
    // 17, Length is 4, and the run starts at 17 - 7 - 3 = 7. Content must still hold the bytes it
    // had when Text was let go.
    const int32_t RunStart = Content.Size - ContentItemSize - (Length - 1);
    // Size so far counts bytes that do not exist, so SetSize has to start from 0.
    Own.Size = 0;
    Own.SetSize(Length);
    if (Length > 1) std::memcpy(Own.Data, Content.Data + RunStart, size_t(Length - 1));
    Own.Data[Length - 1] = tcParMark;
    Own.ShrinkToFit();
    return Own;
}

void TPar::ShareTextWithContent() {
    if (TextInContent() || Text.Size < 2 || (Flags & pflAuxiliary)) return;
    const uint8_t* D = Content.Data;
    const int32_t Size = Content.Size;
    // Leading zero-width items, then one run, then the paragraph-end item.
    int32_t I = 0;
    while (I + ContentItemSize <= Size && D[I] == 0 && IsZeroWidthCode(D[I + 1])) I += ContentItemSize;
    const int32_t RunLength = Text.Size - 1;
    // Nothing may stand between the run and the end item, because CharAt finds a code by counting
    // back from the end of Content.
    if (Size - I != RunLength + ContentItemSize) return;
    const uint8_t* End = D + I + RunLength;
    if (End[0] != 0 || End[1] != icSpecialChar || ItemValueAt(End) != tcParMark || End[6] != 1) return;
    if (Text.Data[RunLength] != tcParMark || FindZeroByte(D + I, RunLength) != RunLength ||
        std::memcmp(D + I, Text.Data, size_t(RunLength)) != 0)
        return;
    const int32_t Length = Text.Size;
    Text.Clear();
    // A size without Data is what TextInContent recognises, and it keeps Length right.
    Text.Size = Length;
}

// ---------------------------------------------------------------------------
// Doors for content

void TPar::SetContent(const uint8_t* Data, int32_t Size, TContentShape Shape) {
    std::string Error;
    // Checked before the first write, so a throw leaves Content and Text in agreement.
    if (!ValidateContent(Data, Size, Shape, &Error)) throw Exception("Damaged paragraph content: " + Error + ".");
    Content.Assign(Data, Size);
    ContentChanged();
}

void TPar::ContentChanged() {
    DropSharedText();
    DeriveTextStream(Content.Data, Content.Size, Text);
    Flags &= uint16_t(~(pflNormalized | pflLinesValid));
    // Touches only a side record that exists; there is no cache to mark stale in the others.
    if (TParSideData* S = SideData()) S->SpellStamp = 0;
    WidthCache.reset();
    StatisticsCache[0] = StatisticsCache[1] = StatisticsCache[2] = 0;
    NotifyParWatch(*this, false);
    // New content may hold section breaks and field marks the document's indexes
    // do not know yet.
    if (Doc && !(Flags & pflAuxiliary)) {
        Doc->SetSwitch(dsSectionRangesStale, true);
        Doc->SetSwitch(dsFieldIndexStale, true);
    }
}

bool TPar::CheckInvariants(std::string* Error) const {
    const TContentShape Shape = (Flags & pflAuxiliary) ? TContentShape::Piece : TContentShape::Paragraph;
    if (!ValidateContent(Content.Data, Content.Size, Shape, Error)) return false;
    TMemory Derived;
    DeriveTextStream(Content.Data, Content.Size, Derived);
    bool Same = Derived.Size == Text.Size;
    // Reads through CharAt, so both forms of Text are compared. Same starts from the sizes, which
    // keeps Derived from being read past its end.
    for (int32_t I = 0; Same && I < Text.Size; ++I) Same = Derived.Data[I] == CharAt(I);
    if (!Same) {
        if (Error) *Error = "the text stream does not match the content";
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Multi-paragraph streams

void WriteParStream(const TDoc& Doc, int32_t First, int32_t Count, bool WithFormats, TMemory& Stream) {
    // The range must lie inside Doc.Pars, as it is not checked here. Stream is extended, not
    // replaced, and a Count of 0 adds nothing.
    for (int32_t I = First; I < First + Count; ++I) {
        const TPar& Par = *Doc.Pars[size_t(I)];
        Stream.AppendMemory(Par.Content);
        if (WithFormats) AppendParEndRecord(Stream, Par.ParFormat);
        else Stream.AppendByte(StreamParEnd);
    }
}

std::vector<TStreamPar> ReadParStream(TDoc& Doc, const uint8_t* Data, int32_t Size, const TParFormat& Fallback) {
    // Pieces refer to Data by offset, so Data must stay unchanged until the loop has copied them.
    const std::vector<TParStreamPiece> Pieces = SplitParStream(Data, Size);
    std::vector<TStreamPar> Pars;
    Pars.reserve(Pieces.size());
    for (const auto& Piece : Pieces) {
        TStreamPar Out;
        Out.Par = std::make_unique<TPar>(&Doc);
        Out.Par->ParFormat = Piece.HasParFormat ? Piece.ParFormat : Fallback;
        Out.Par->Content.Assign(Data + Piece.Start, Piece.Length);
        // Derives the text and marks the document's section and field indexes stale, although the
        // paragraph is not in Doc.Pars yet: it belongs to the caller through Out.Par.
        Out.Par->ContentChanged();
        Out.EndsParagraph = Piece.EndsParagraph;
        Out.HasParFormat = Piece.HasParFormat;
        Pars.push_back(std::move(Out));
    }
    return Pars;
}

} // namespace qv
