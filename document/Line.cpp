/*
 * Hands out, recycles and stores the records of laid-out paragraph lines, and fills them with a
 * simple breaker that reads a paragraph's content stream. NewLine takes a record from the pool or
 * the heap and chains it to the paragraph's last line; a breaker then sets its extent, and
 * ReleaseLine returns it. Note references and line numbers stand in one table keyed by the line's
 * address, so lfSideRecord and the table entry must change together. Breaking comes before
 * measuring: BreakLine stores the start format in the document's LayoutStates and MeasureLine
 * finds it there by index. The pool, the table and the installed breaker and measurer are shared
 * by the whole process.
 */
#include "document/Line.h"

#include "document/ContentStream.h"
#include "document/Doc.h"
#include "document/Par.h"
#include "document/Services.h"
#include "foundation/SlotBlocks.h"
#include "platform/Exception.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <unordered_map>
#include <vector>

namespace qv {

// ---------------------------------------------------------------------------
// The line pool: a relayout of a long document takes and gives back lines by the
// thousand, so they are recycled instead of allocated each time.

namespace {

// The pool owns its idle lines. Deleting them at exit runs ~TLine, which still needs the side
// table and the slot blocks, so those two are never destroyed.
struct TLinePool {
    std::vector<TLine*> Items;
    ~TLinePool() {
        for (TLine* L : Items) delete L;
    }
};

TLinePool& LinePool() {
    static TLinePool Pool;
    return Pool;
}

// Lines are allocated from slot blocks (no allocator header each). Under the
// address sanitizer each line is its own allocation, so that a use after free is
// still caught.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool UseLineBlocks = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool UseLineBlocks = false;
#else
constexpr bool UseLineBlocks = true;
#endif
#else
constexpr bool UseLineBlocks = true;
#endif

// Never destroyed: lines still pooled at exit are freed after other statics go.
TSlotBlocks& LineBlocks() {
    static auto* Blocks = new TSlotBlocks(sizeof(TLine));
    return *Blocks;
}

struct TLineSideRecord {
    TField* Footnote = nullptr;
    TField* Endnote = nullptr;
    int32_t LineNumber = 0;
    // An entry with all three values at their defaults reads the same as no entry, which lets the
    // setters drop it.
    bool Empty() const { return !Footnote && !Endnote && LineNumber == 0; }
};

std::unordered_map<const TLine*, TLineSideRecord>& LineSideRecords() {
    static auto* Records = new std::unordered_map<const TLine*, TLineSideRecord>();
    return *Records;
}

// Testing the flag first spares the hash lookup for the great majority of lines, which have no
// entry.
const TLineSideRecord* SideRecordOf(const TLine& Line) {
    if (!Line.HasFlag(lfSideRecord)) return nullptr;
    auto Found = LineSideRecords().find(&Line);
    return Found == LineSideRecords().end() ? nullptr : &Found->second;
}

// Makes an empty entry when there is none. A caller that leaves it empty has to drop it again.
TLineSideRecord& SideRecordFor(TLine& Line) {
    Line.Flags |= lfSideRecord;
    return LineSideRecords()[&Line];
}

// The key is an address that a later line may get again. An entry left behind would hand its old
// values to that line as soon as SideRecordFor is called for it.
void DropSideRecord(TLine& Line) {
    if (!Line.HasFlag(lfSideRecord)) return;
    LineSideRecords().erase(&Line);
    Line.Flags &= ~uint32_t(lfSideRecord);
}

} // namespace

// A long document holds millions of lines: keep the record this small.
static_assert(sizeof(TLine) <= 80, "a line record is at most 80 bytes");

TLine* NewLine(TPar& Par) {
    TLinePool& Pool = LinePool();
    TLine* Line;
    if (Pool.Items.empty()) {
        Line = new TLine();
    } else {
        Line = Pool.Items.back();
        Pool.Items.pop_back();
        // A pooled line keeps its old fields and its side record until this point, so nothing may
        // be set before the reset.
        Line->Reset();
    }
    Line->Flags = lfFieldShading;
    Line->Par = &Par;
    // The new line starts where the last one ends, in characters and in bytes: after a line with
    // StartOffset 40 and Length 12 it starts at 52. In a paragraph without lines both starts stay
    // 0.
    if (!Par.Lines.empty()) {
        const TLine& Last = *Par.Lines.back();
        Line->StartOffset = Last.EndOffset();
        Line->ContentStart = Last.ContentStart + Last.ContentLength;
    }
    // Read before the push, so the count is the position the line is about to take.
    Line->Index = Par.LineCount();
    Par.Lines.push_back(Line);
    return Line;
}

// Takes null. The paragraph's Lines still holds the pointer afterwards, so the caller must remove
// it there. Above the heap limit the line is deleted, and its destructor does the same detaching
// and freeing as the pooled path.
void ReleaseLine(TLine* Line) {
    if (!Line) return;
    if (PoolsAboveHeapLimit()) {
        delete Line;
        return;
    }
    DetachLineFromBox(*Line);
    Line->FreeXPos();
    LinePool().Items.push_back(Line);
}

TLine::~TLine() {
    DetachLineFromBox(*this);
    FreeXPos();
    DropSideRecord(*this);
}

namespace {
// Up to 320 bytes the size is kept as it is; above that it is rounded up to a multiple of 32, so
// 324 becomes 352.
int32_t XBlockSize(int32_t Bytes) { return Bytes > 320 ? (Bytes + 31) & ~31 : Bytes; }
} // namespace

// A null XPos makes realloc allocate a first block. When realloc fails the old block is untouched
// and XPos still points to it, so the line stays usable after the throw.
void TLine::GrowXPos(int32_t Bytes) {
    if (XPos && XPos[0] >= Bytes) return;
    Bytes = XBlockSize(Bytes);
    void* Grown = std::realloc(XPos, size_t(Bytes));
    if (!Grown) throw EOutOfMemory();
    XPos = static_cast<int32_t*>(Grown);
    XPos[0] = Bytes;
}

void TLine::TrimXPos() {
    if (!XPos) return;
    // Length + 2 words: the capacity word and X(0) to X(Length). A Length of 98 needs 400 bytes,
    // rounded to 416, and the block is cut only when at least 64 bytes come free.
    const int32_t Need = XBlockSize((Length + 2) * 4);
    if (XPos[0] - Need < 64) return;
    if (void* Kept = std::realloc(XPos, size_t(Need))) {
        XPos = static_cast<int32_t*>(Kept);
        XPos[0] = Need;
    }
}

// X(K) stands in word K + 1, so the first push makes Length 1, asks for 12 bytes and writes word
// 2. X(0) in word 1 is not written here.
void TLine::PushX(int32_t Value) {
    ++Length;
    const int32_t Need = (Length + 2) * 4;
    if (!XPos || XPos[0] < Need) GrowXPos(Need);
    XPos[Length + 1] = Value;
}

void TLine::FreeXPos() {
    std::free(XPos);
    XPos = nullptr;
}

void TLine::CopyRecordFrom(const TLine& Source) {
    // The old entry must go while the flag still tells of it, because the copy below overwrites
    // Flags.
    DropSideRecord(*this);
    int32_t* Own = XPos;
    std::memcpy(static_cast<void*>(this), static_cast<const void*>(&Source), sizeof(TLine));
    XPos = Own;
    // The copied flag speaks of the source's entry, not of one under this address. It is cleared
    // first and set again only when the source's values are really copied.
    Flags &= ~uint32_t(lfSideRecord);
    if (const TLineSideRecord* Side = SideRecordOf(Source)) SideRecordFor(*this) = *Side;
}

// The side record and the x block are let go first, as zeroing would lose track of both. Zero
// bytes equal a new line only while every field's default is zero or null.
void TLine::Reset() {
    DropSideRecord(*this);
    FreeXPos();
    std::memset(static_cast<void*>(this), 0, sizeof(TLine));
}

TField* TLine::Footnote() const {
    const TLineSideRecord* Side = SideRecordOf(*this);
    return Side ? Side->Footnote : nullptr;
}

TField* TLine::Endnote() const {
    const TLineSideRecord* Side = SideRecordOf(*this);
    return Side ? Side->Endnote : nullptr;
}

int32_t TLine::LineNumber() const {
    const TLineSideRecord* Side = SideRecordOf(*this);
    return Side ? Side->LineNumber : 0;
}

// Clearing a reference on a line without an entry returns early, so no entry is made just to hold
// null. Clearing the last value that was set removes the entry. SetEndnote and SetLineNumber work
// the same way.
void TLine::SetFootnote(TField* Field) {
    if (!Field && !HasFlag(lfSideRecord)) return;
    TLineSideRecord& Side = SideRecordFor(*this);
    Side.Footnote = Field;
    if (Side.Empty()) DropSideRecord(*this);
}

void TLine::SetEndnote(TField* Field) {
    if (!Field && !HasFlag(lfSideRecord)) return;
    TLineSideRecord& Side = SideRecordFor(*this);
    Side.Endnote = Field;
    if (Side.Empty()) DropSideRecord(*this);
}

void TLine::SetLineNumber(int32_t Number) {
    if (Number == 0 && !HasFlag(lfSideRecord)) return;
    TLineSideRecord& Side = SideRecordFor(*this);
    Side.LineNumber = Number;
    if (Side.Empty()) DropSideRecord(*this);
}

// Only requests of exactly one TLine come from the slot blocks. operator delete makes the same
// test, so memory goes back to where it was taken from; the two conditions must stay equal.
void* TLine::operator new(size_t Size) {
    if (!UseLineBlocks || Size != sizeof(TLine)) return ::operator new(Size);
    return LineBlocks().Take();
}

void TLine::operator delete(void* Line, size_t Size) noexcept {
    if (!UseLineBlocks || Size != sizeof(TLine)) ::operator delete(Line);
    else LineBlocks().Give(Line);
}

bool LineEndsWithBreak(const TPar& Par, const TLine& Line) {
    const int32_t End = Line.EndOffset();
    auto IsBreak = [](uint8_t C) { return C == tcColumnBreak || C == tcLineBreak || C == tcPageBreak; };
    if (End >= 1 && IsBreak(Par.CharAt(End - 1))) return true;
    // Covers a page break that has one more character after it on its line. Column and line breaks
    // do not count in this place.
    return End >= 2 && Par.CharAt(End - 2) == tcPageBreak;
}

// Each rectangle takes 16 bytes, so number 2 starts at byte 32. The order of the fields must match
// AddExclusion.
TRect TWrapContext::Exclusion(int32_t I) const {
    TRect R{};
    R.Left = Exclusions.IntAt(I * 16);
    R.Top = Exclusions.IntAt(I * 16 + 4);
    R.Right = Exclusions.IntAt(I * 16 + 8);
    R.Bottom = Exclusions.IntAt(I * 16 + 12);
    return R;
}

void TWrapContext::AddExclusion(const TRect& Rect) {
    Exclusions.AppendInt(Rect.Left);
    Exclusions.AppendInt(Rect.Top);
    Exclusions.AppendInt(Rect.Right);
    Exclusions.AppendInt(Rect.Bottom);
}

bool TContentCursor::AtEnd(const TPar& Par) const { return ContentIndex >= Par.Content.Size; }

// ---------------------------------------------------------------------------
// The simple breaker

namespace {

class TFixedWidthMeasurer : public TTextMeasurer {
public:
    int32_t CharWidth(const TCharFormat& Format, uint8_t Code) override {
        // An unset, zero or negative size counts as 20, which gives a width of 100 and, below, a
        // line height of 240.
        const int32_t Size = Format[csSize] > 0 && Format[csSize] != UnsetInt32 ? Format[csSize] : 20;
        return std::max(1, Size * 5);
    }
    int32_t LineHeight(const TCharFormat& Format) override {
        const int32_t Size = Format[csSize] > 0 && Format[csSize] != UnsetInt32 ? Format[csSize] : 20;
        return Size * 12;
    }
};

TFixedWidthMeasurer FixedWidthMeasurer;
TTextMeasurer* InstalledMeasurer = nullptr;

TTextMeasurer& Measurer() { return InstalledMeasurer ? *InstalledMeasurer : FixedWidthMeasurer; }

int32_t LineIndentTwips(const TPar& Par, int32_t Offset) {
    int32_t Left = GetParFormatField(Par.ParFormat, paLeftIndent);
    if (Left == UnsetInt32) Left = 0;
    // The first-line indent also holds for a line that has only breaks before it. A left indent of
    // 720 with a first indent of -360 gives 360; a negative sum becomes 0.
    if (Par.OnlyBreaksBefore(Offset)) {
        const int32_t First = GetParFormatField(Par.ParFormat, paFirstIndent);
        if (First != UnsetInt32) Left += First;
    }
    return std::max(0, Left);
}

class TSimpleLineBreaker : public TLineBreaker {
public:
    void BreakLine(TPar& Par, TLine& Line, TContentCursor& Cursor, TWrapContext* Context) override;
    void MeasureLine(TPar& Par, TLine& Line) override;
};

// The right edge of a piece that starts at Left on a band Top..Bottom.
int32_t WrapPieceRight(const TWrapContext& Context, int32_t Left, int32_t Top, int32_t Bottom) {
    int32_t Right = Context.RightLimit;
    for (int32_t I = 0; I < Context.ExclusionCount(); ++I) {
        const TRect R = Context.Exclusion(I);
        // Only obstacles that start at or right of the piece and overlap its band narrow it;
        // touching the band's edge is no overlap. With a limit of 9000 and an obstacle from 4000
        // to 6000, a piece at 0 ends at 4000.
        if (R.Left >= Left && R.Top < Bottom && R.Bottom > Top) Right = std::min(Right, R.Left);
    }
    return Right;
}

// Takes characters until one no longer fits, then goes back to the last space or tab. The cursor
// is left where the next line starts, with the format in force there.
void TSimpleLineBreaker::BreakLine(TPar& Par, TLine& Line, TContentCursor& Cursor, TWrapContext* Context) {
    TDoc& Doc = *Par.Doc;
    Line.ContentStart = Cursor.ContentIndex;
    Line.StartOffset = Cursor.Offset;
    // Lines refer to their start format by index, so an entry must keep its place as long as a
    // line uses it.
    Doc.LayoutStates.push_back(Cursor.State);
    Line.StateIndex = int32_t(Doc.LayoutStates.size()) - 1;

    int32_t Left = LineIndentTwips(Par, Cursor.Offset), Right = Line.RightLimit;
    const int32_t Height = Measurer().LineHeight(Cursor.State);
    if (Context) {
        Left = Context->CurrentLeft;
        Right = WrapPieceRight(*Context, Left, Context->CurrentTop, Context->CurrentTop + Height);
    }
    const int32_t Available = std::max(0, Right - Left);

    const uint8_t* D = Par.Content.Data;
    const int32_t Size = Par.Content.Size;
    TContentCursor Break;          // after the last space or tab
    bool HasBreak = false;
    int32_t Width = 0, BreakWidth = 0, Characters = 0;
    while (Cursor.ContentIndex < Size) {
        const int32_t I = Cursor.ContentIndex;
        uint8_t Code;
        if (D[I] != 0) {
            Code = D[I];
        } else {
            if (ItemCutShort(Size - I)) break;
            // Format items change the state and have no width or offset of their own, so only the
            // byte position moves.
            if (IsCharFormatCode(D[I + 1])) {
                Cursor.State[D[I + 1]] = ItemValueAt(D + I);
                Cursor.ContentIndex += ContentItemSize;
                continue;
            }
            if (!IsPositionCode(D[I + 1])) {
                Cursor.ContentIndex += ContentItemSize;
                continue;
            }
            Code = TextCodeOfItem(D[I + 1], ItemValueAt(D + I));
        }
        const int32_t W = IsParEndTextCode(Code) ? 0 : Measurer().CharWidth(Cursor.State, Code);
        // The first character is taken even when it is too wide, so every line with text moves
        // forward. Spaces and the paragraph end may stand past the edge. With 1000 available and
        // widths of 100, the eleventh letter breaks the line.
        if (Characters > 0 && Width + W > Available && Code != ' ' && !IsParEndTextCode(Code)) {
            if (HasBreak) {
                // Position, offset and format go back together, so format items read after the
                // break are read again for the next line.
                Cursor = Break;
                Width = BreakWidth;
            }
            break;
        }
        Cursor.ContentIndex += D[I] != 0 ? 1 : ContentItemSize;
        ++Cursor.Offset;
        ++Characters;
        Width += W;
        if (Code == ' ' || Code == tcTab) {
            Break = Cursor;
            BreakWidth = Width;
            HasBreak = true;
        }
        if (IsParEndTextCode(Code) || Code == tcColumnBreak || Code == tcLineBreak || Code == tcPageBreak) break;
    }
    // Zero-width items after the paragraph end belong to the last line.
    if (Cursor.Offset >= Par.Length())
        while (Cursor.ContentIndex < Size) Cursor.ContentIndex += D[Cursor.ContentIndex] != 0 ? 1 : ContentItemSize;
    Line.Length = Cursor.Offset - Line.StartOffset;
    Line.ContentLength = std::min(Cursor.ContentIndex, Size) - Line.ContentStart;
    if (Context) {
        // The last 16 bytes of Pieces are the current piece; its rectangle is overwritten with the
        // extent really used.
        if (Context->Pieces && Context->Pieces->Size >= 16) {
            const int32_t At = Context->Pieces->Size - 16;
            const int32_t Extent[4] = {Left, Context->CurrentTop, Left + Width, Context->CurrentTop + Height};
            std::memcpy(Context->Pieces->Data + At, Extent, sizeof Extent);
        }
        // A piece that took no characters still moves the left on by at least 1, so the row cannot
        // stand still.
        Context->CurrentLeft = Line.Length > 0 ? Right : std::max(Right, Left + 1);
        // Leaving one obstacle can lead into another that stands earlier in the list, so the scan
        // repeats until nothing moves. With 500..800 listed before 300..500, a left of 300 goes to
        // 500 and in the next pass to 800.
        for (bool Moved = true; Moved;) {
            Moved = false;
            for (int32_t K = 0; K < Context->ExclusionCount(); ++K) {
                const TRect R = Context->Exclusion(K);
                if (Context->CurrentLeft >= R.Left && Context->CurrentLeft < R.Right && Context->CurrentTop >= R.Top &&
                    Context->CurrentTop < R.Bottom) {
                    Context->CurrentLeft = R.Right;
                    Moved = true;
                }
            }
        }
    }
}

// Replays the line's format items from its stored start format. Without a valid index it starts
// from the default format.
void TSimpleLineBreaker::MeasureLine(TPar& Par, TLine& Line) {
    TCharFormat State = Par.Doc && Line.StateIndex >= 0 && Line.StateIndex < int32_t(Par.Doc->LayoutStates.size())
                            ? Par.Doc->LayoutStates[size_t(Line.StateIndex)]
                            : DefaultCharFormat;
    // The tallest character sets the line; a line without characters takes its start format.
    int32_t Height = 0;
    const uint8_t* D = Par.Content.Data;
    const int32_t End = std::min(Line.ContentStart + Line.ContentLength, Par.Content.Size);
    for (int32_t I = Line.ContentStart; I < End;) {
        if (D[I] != 0) {
            Height = std::max(Height, Measurer().LineHeight(State));
            // The bytes up to the next zero byte share one format, so one measurement serves the
            // whole run.
            I += FindZeroByte(D + I, End - I);
            continue;
        }
        if (End - I < ContentItemSize) break;
        if (IsCharFormatCode(D[I + 1])) State[D[I + 1]] = ItemValueAt(D + I);
        else if (IsPositionCode(D[I + 1])) Height = std::max(Height, Measurer().LineHeight(State));
        I += ContentItemSize;
    }
    if (Height == 0) Height = Measurer().LineHeight(State);
    Height = std::min(Height, 32767);
    Line.Height = Height;
}

TSimpleLineBreaker TheSimpleLineBreaker;
TLineBreaker* InstalledBreaker = nullptr;

} // namespace

TLineBreaker& SimpleLineBreaker() { return TheSimpleLineBreaker; }
TLineBreaker& CurrentLineBreaker() { return InstalledBreaker ? *InstalledBreaker : LayoutLineBreaker(); }
// Only the pointer is kept, so the breaker must live until another one or nullptr is set. Lines
// already broken are not touched.
void SetLineBreaker(TLineBreaker* Breaker) { InstalledBreaker = Breaker; }
void SetSimpleTextMeasurer(TTextMeasurer* Measurer) { InstalledMeasurer = Measurer; }

} // namespace qv
