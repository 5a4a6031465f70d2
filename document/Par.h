#pragma once
// TPar: one paragraph. It holds its content stream (text runs and 7-byte items,
// see ContentStream.h), the text stream derived from it (one code byte per
// character position, what every position-based operation reads), its paragraph
// format, and caches for layout and proofing. Content is changed by the editing
// steps, which rewrite Content and Text and clear pflNormalized; the next reader
// normalises.
#include "document/ContentStream.h"
#include "document/Formats.h"
#include "document/Forward.h"
#include "foundation/Memory.h"
#include "platform/Types.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qv {

enum TParFlag : uint16_t {
    pflLinesValid = 0x0001,
    pflNormalized = 0x0002,
    pflLayoutState = 0x0004,
    pflAuxiliary = 0x0008,        // holds a generated list or line number; not in the paragraph list
    pflSymbolText = 0x0010,       // symbol-font text, a SYMBOL field or a Unicode item
    pflUnicodeValid = 0x0020,
    pflWordListValid = 0x0040,
    pflOffsetText = 0x0080,       // text with a non-zero vertical offset
    pflHasShapes = 0x0100,
    pflAnchoredObjects = 0x0200,
    pflFlowsAround = 0x0400,      // lines flow around floating objects
    pflHorizontalRule = 0x0800,
    pflDropCap = 0x1000,
};
// The flags Normalize recomputes.
constexpr uint16_t NormalizedFlagsMask = 0x1BF0;

// One entry of a paragraph's word list: which build gave it, where it lies and what
// it is. The word-frequency pass copies these records as they are.
struct TWordRecord {
    int32_t Stamp = 0;
    int32_t Start = 0;
    int32_t End = 0;
    uint8_t NumberLike = 0;   // digits, or digits with a suffix ("1,000", "2nd")
    uint8_t Phrase = 0;       // the entry joins several words
    uint8_t StopWord = 0;     // kept by the word-frequency pass as a listed word
    uint8_t Spare = 0;
};
static_assert(sizeof(TWordRecord) == 16, "word records are copied as 16 bytes");

// The words and phrases of a paragraph, built by TPar::BuildWordList.
struct TParWordList {
    struct TEntry {
        AnsiString Text;
        int32_t Sentence = 0;   // number of its sentence in the paragraph, from 0
    };
    std::vector<TEntry> Words;                       // in text order
    std::vector<int32_t> Sorted;                     // indexes into Words, by text ignoring case
    TMemory Records;                                 // one TWordRecord per entry of Words

    int32_t Count() const { return int32_t(Words.size()); }
    TWordRecord& Record(int32_t I) { return reinterpret_cast<TWordRecord*>(Records.Data)[I]; }
    const TWordRecord& Record(int32_t I) const { return reinterpret_cast<const TWordRecord*>(Records.Data)[I]; }
    // Index into Words of the entry with this text (ignoring case) that starts at
    // Start, else of any entry with this text; -1 when none.
    int32_t IndexOf(const AnsiString& Text, int32_t Start) const;
};

// Code page text with its capitals made small (the program's 8-bit page): the key
// under which words that differ only in letter case meet.
AnsiString FoldWordCase(const AnsiString& Text);
// Compares two texts as FoldWordCase would make them, without copying them.
int CompareFoldedWords(const AnsiString& A, const AnsiString& B);

// A mark the spell checker left in a paragraph.
struct TSpellMark {
    int32_t Key1 = 0;
    int32_t Key2 = 0;
    int32_t Value = 0;
};
constexpr int32_t SpellMarkValueWord = 0x800000;
constexpr uint32_t SpellMarkCountMask = 0x3FFFFFFF;
constexpr uint32_t SpellMarkHasWordValue = 0x40000000;
constexpr uint32_t SpellMarkHasOtherValue = 0x80000000;

// What a paragraph keeps for spelling and word searches, and its UTF-16 text:
// most paragraphs of a long document are never checked or searched, so these
// stand apart from the paragraph's record (TPar::Side).
struct TParSideData {
    WideString UnicodeText;                // valid with the paragraph's pflUnicodeValid
    int32_t SpellStamp = 0;
    int32_t SpellFrom = 0;
    int32_t SpellTo = 0;
    uint32_t SpellMarkCount = 0;           // count in bits 0..29, value summary in bits 30, 31
    std::vector<TSpellMark> SpellMarks;
    std::vector<int32_t> SpellValuesA;     // one value per installed spellchecker each
    std::vector<int32_t> SpellValuesB;
    std::unique_ptr<TParWordList> WordList;
};

// What SaveLayoutSnapshot keeps for a trial layout.
struct TParLayoutSnapshot {
    std::vector<TLine*> Lines;
    TMemory Content;
    // A copy with its bytes, also of a paragraph whose text stream is kept in
    // its content (TPar::Text): a trial layout may change the content, and the
    // paragraph it restores owns its text stream again, with the same codes.
    // Trial layouts are few, so the copy costs little (SaveLayoutSnapshot,
    // RestoreLayoutSnapshot).
    TMemory Text;
    uint16_t Flags = 0;
};

class TPar {
public:
    explicit TPar(TDoc* Owner);
    ~TPar();
    TPar(const TPar&) = delete;
    TPar& operator=(const TPar&) = delete;

    // The fields are ordered so that the record has no holes: a long document has
    // hundreds of thousands of paragraphs.
    TDoc* Doc;
    std::vector<TLine*> Lines;             // laid-out lines, given back to the line pool
    std::unique_ptr<TMemory> WidthCache;   // zoom key and one width per position, kept by layout
    int32_t Index = 0;                     // position in the document's paragraph list
    uint16_t Flags = 0;
    TParFormat ParFormat{};
    // In a number paragraph: how far its laid-out line reaches left of the indent
    // (layout units; 0 for a left-aligned number), and the uniform scale of a
    // picture bullet in percent.
    int32_t LabelOffset = 0;
    int32_t LabelPictureScale = 100;
    TMemory Content;
    // One code per position. A plain paragraph of a file just read (leading
    // format items, one run of characters, its paragraph end) keeps no copy:
    // Size is its length and Data nil, the codes being the run's bytes and the
    // paragraph mark (TextInContent). CharAt and Length read either form;
    // TextBytes makes the copy for readers of the bytes.
    TMemory Text;
    // Background statistics of the whole paragraph: characters without spaces
    // plus 1 (0: not counted), characters with spaces, words. Every change of the
    // content clears it.
    int32_t StatisticsCache[3] = {0, 0, 0};
    // The space before and after (twips) the lines were broken with, as the box
    // layout granted them; UnsetInt32 until layout placed the paragraph (the
    // format's values hold).
    int32_t StoredSpaceBefore = UnsetInt32;
    int32_t StoredSpaceAfter = UnsetInt32;
    std::unique_ptr<TPar> NumberPar;       // the generated list number
    TPar* OwnerPar = nullptr;              // in a number paragraph: whose number it holds
    std::vector<TShape*> AnchoredObjects;  // objects of the anchored-object fields here

    // The spelling cache, the word list and the UTF-16 text, made when first
    // asked for.
    TParSideData& Side() const;
    // Nil while nothing asked for them.
    TParSideData* SideData() const { return SideRecord.get(); }

    int32_t Length() const { return Text.Size; }
    // The text code at an offset; 0 outside the paragraph.
    uint8_t CharAt(int32_t Offset) const {
        if (Offset < 0 || Offset >= Text.Size) return 0;
        if (Text.Data) return Text.Data[Offset];
        return Offset == Text.Size - 1 ? uint8_t(tcParMark) : Content.Data[Content.Size - ContentItemSize - Text.Size + 1 + Offset];
    }
    // The text stream has no bytes of its own: see Text.
    bool TextInContent() const { return Text.Size > 0 && !Text.Data; }
    // The text stream with its bytes, made from the content when it has none.
    const TMemory& TextBytes() const;
    // The same, for code that rewrites characters in place in both streams: it
    // asks before it changes the content.
    TMemory& OwnText() { return const_cast<TMemory&>(TextBytes()); }
    // Lets a plain paragraph's text stream go (see Text); others keep theirs.
    void ShareTextWithContent();

    // Byte index in Content of the character at Offset (after the zero-width items
    // in front of it); the offset is clamped to the paragraph.
    int32_t ContentIndexOf(int32_t Offset) const;
    void Normalize();
    // The paragraph's UTF-16 text, made when it is not valid.
    const WideString& EnsureUnicodeText();
    // Offsets of symbol-font text, text in SYMBOL fields and Unicode items.
    std::vector<int32_t> SymbolCharOffsets();
    TSection* SectionBreak() const;
    TStyle* Style() const;
    TAutoList* List() const;
    bool IsNumbered() const;
    WideString ListNumberText() const;
    bool HasAutoNoteNumber() const;
    void SaveLayoutSnapshot(TParLayoutSnapshot& Snapshot);
    void RestoreLayoutSnapshot(TParLayoutSnapshot& Snapshot);

    // ---- Spelling cache and word list (WordList.cpp) --------------------------
    // Clears the cache when the spell checker's change counter moved on.
    void ValidateSpellCache();
    bool SpellRangeIsChecked(int32_t A, int32_t B);
    void ExtendSpellChecked(int32_t A, int32_t B);
    void AddSpellMark(int32_t Key1, int32_t Key2, int32_t Value);
    // Builds the word list unless it is current, then stamps every entry.
    void BuildWordList(int32_t Stamp);
    bool IsWordDelimiterAt(uint8_t Char, int32_t Offset);

    // The door for readers: checks the stream, takes it as the content and derives
    // the text. Throws Exception (naming the byte) on a damaged stream and leaves
    // the paragraph as it was.
    void SetContent(const uint8_t* Data, int32_t Size, TContentShape Shape = TContentShape::Paragraph);
    // Derives Text from Content and marks the paragraph changed; for code that has
    // written Content itself.
    void ContentChanged();

    // ---- Lines (ParLines.cpp) ----------------------------------------------
    int32_t LineCount() const { return int32_t(Lines.size()); }
    bool IsLaidOut() const;
    // Gives the lines back; with Rebuild breaks the paragraph again at Width.
    void InvalidateLines(bool Rebuild, int32_t Width);
    void BuildLines(int32_t FirstLine, int32_t Width, TWrapContext* Context);
    int32_t FindLine(int32_t Offset, int32_t LowestLine, bool PreferPrevious) const;
    bool OnlyBreaksBefore(int32_t Offset) const;
    // Left edge of a line starting at Offset, in layout units of a screen pixel.
    int32_t LineIndentAt(int32_t Offset) const;
    int32_t BorderSpaceBelow() const;
    bool RenumberNoteRefs(int32_t LineIndex, int32_t& NextFootnote, int32_t& NextEndnote);
    bool SyncNoteNumberMarks();

    // Checks the paragraph's own invariants: the content is whole and the text
    // stream matches it. For tests and debugging.
    bool CheckInvariants(std::string* Error = nullptr) const;

private:
    mutable std::unique_ptr<TParSideData> SideRecord;
    // Before the text stream is written: a stream kept in the content becomes empty.
    void DropSharedText();
};

// Paragraphs Count from First of a document as one multi-paragraph stream, each
// followed by byte 29 and, with WithFormats, byte 30 and its format.
void WriteParStream(const TDoc& Doc, int32_t First, int32_t Count, bool WithFormats, TMemory& Stream);

// One paragraph read from a multi-paragraph stream.
struct TStreamPar {
    std::unique_ptr<TPar> Par;
    bool EndsParagraph = false;   // false for a trailing piece of a paragraph
    bool HasParFormat = false;    // the stream gave its format (else it has Fallback's)
};
// Checks the stream first, then builds its paragraphs for Doc.
std::vector<TStreamPar> ReadParStream(TDoc& Doc, const uint8_t* Data, int32_t Size, const TParFormat& Fallback);

} // namespace qv
