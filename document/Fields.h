#pragma once
#include "foundation/Options.h"
// Fields: a stretch of a document marked with a meaning (a computed field, a
// bookmark, the parts of a note, a header or footer story, a locked range, an
// anchored object or a drop cap). A field stands in the content stream as a start
// item and an end item that both refer to it; the text between is its result. This
// unit also reads and writes the field codes the engine uses itself.
#include "document/DocPos.h"
#include "document/Forward.h"
#include "document/ObjectRefs.h"
#include "document/Services.h"
#include "foundation/Memory.h"
#include "platform/Types.h"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

namespace qv {

enum TFieldKind : uint8_t {
    fkField = 0,
    fkBookmark = 1,
    fkNoteText = 2,
    fkNoteRef = 3,
    fkNoteNumber = 4,
    fkStory = 5,        // a header or footer story
    fkLocked = 6,
    fkAnchored = 7,     // an anchored (floating) object
    fkDropCap = 8,
};

inline bool IsNoteKind(uint8_t Kind) { return Kind >= fkNoteText && Kind <= fkNoteNumber; }

// Field types, numbered as DOC files number them.
enum TFieldType : uint8_t {
    ftRef = 3, ftXE = 4, ftIndex = 8, ftStyleRef = 10, ftTOC = 13, ftTitle = 15, ftSubject = 16,
    ftAuthor = 17, ftKeywords = 18, ftComments = 19, ftLastSavedBy = 20, ftCreateDate = 21,
    ftSaveDate = 22, ftPrintDate = 23, ftNumPages = 26, ftNumWords = 27, ftNumChars = 28,
    ftFileName = 29, ftDate = 31, ftTime = 32, ftPage = 33, ftPageRef = 37, ftSymbol = 57,
    ftSection = 65, ftSectionPages = 66, ftFileSize = 69, ftNoteRef = 72, ftHyperlink = 88,
    ftListNum = 90,
};

// The keyword a field code of that type begins with; empty for an unknown type.
AnsiString FieldTypeKeyword(uint8_t Type);
// The type of a keyword (without regard to case); 0 when it names none.
uint8_t FieldTypeOfKeyword(const AnsiString& Keyword);
// The display name of a type ("Current Page Number"); empty when it has none.
AnsiString FieldTypeDisplayName(uint8_t Type);

// A set of field types: bit n of the twelve bytes is type n (0..95).
struct TTypeSet {
    uint8_t Bits[12] = {};
    TTypeSet() = default;
    TTypeSet(std::initializer_list<uint8_t> Types) {
        for (uint8_t T : Types) Add(T);
    }
    // From the raw twelve bytes callers pass around (nullptr: the empty set).
    static TTypeSet FromBytes(const uint8_t* Bytes) {
        TTypeSet S;
        if (Bytes)
            for (int I = 0; I < 12; ++I) S.Bits[I] = Bytes[I];
        return S;
    }
    void Add(uint8_t T) {
        if (T < 96) Bits[T / 8] = uint8_t(Bits[T / 8] | (1 << (T % 8)));
    }
    bool Has(uint8_t T) const { return T < 96 && (Bits[T / 8] >> (T % 8)) & 1; }
    bool Intersects(const TTypeSet& O) const {
        for (int I = 0; I < 12; ++I)
            if (Bits[I] & O.Bits[I]) return true;
        return false;
    }
    TTypeSet Without(std::initializer_list<uint8_t> Types) const {
        TTypeSet S = *this;
        for (uint8_t T : Types)
            if (T < 96) S.Bits[T / 8] = uint8_t(S.Bits[T / 8] & ~(1 << (T % 8)));
        return S;
    }
};
// The types Update Fields evaluates.
const TTypeSet& AutoUpdateTypes();
// The types whose result depends on the page a field is on or on the page count.
const TTypeSet& PageDependentTypes();
const TTypeSet& StatisticsTypes();
const TTypeSet& DateTimeTypes();

// NoteFlags bits.
constexpr uint8_t nfAutoNumbered = 0x01;    // kind 3: the reference text is the automatic note number
constexpr uint8_t nfHiddenBookmark = 0x02;  // kind 1: left out of the bookmark name lists

class TField : public TReferenced {
public:
    static constexpr TRefKind RefKindOf = TRefKind::Field;

    TField() : TReferenced(RefKindOf) {}
    explicit TField(uint8_t FieldKind, uint8_t Type = 0) : TReferenced(RefKindOf), Kind(FieldKind), FieldType(Type) {}

    uint8_t Kind = fkField;
    uint8_t FieldType = 0;       // kind 0: the TFieldType
    uint8_t IsEndnote = 0;       // kind 2
    uint8_t NoteFlags = 0;
    TDocRange Range;             // kept current by the field index
    TField* StartParent = nullptr;   // innermost field still open at the start
    TField* EndParent = nullptr;     // innermost field still open at the end
    // Kept by the document readers while they load.
    int32_t ReaderStart = 0;
    int32_t ReaderEnd = 0;
    int32_t FileBookmarkId = -1;
    WideString CodeText;         // kind 0: the field code; kind 1: the bookmark name
    TShape* FieldObject = nullptr;          // kind 7: the anchored object (owned by the document)
    std::unique_ptr<TMemory> DropCapData;   // kind 8: the drop cap's data, owned
    TField* LinkedField = nullptr;   // kind 3: its note text; kind 2: its reference
    int32_t NoteNumber = 0;          // kind 3
    AnsiString NoteNumberText;       // kind 3: the number in the note number style
    WideString StoredResult;         // kind 0: the result text field evaluation may take instead of computing

    // The display name of the type, else the first word of the code.
    WideString KindName() const;
    bool HasHyperlinkSwitch() const;
    // The note reference a NOTEREF field points to, through its bookmark.
    TField* FindRefTarget(TDoc& Doc) const;
    // True when the number text changed.
    bool SetNoteNumber(const TSection& Section, int32_t Number);
    WideString FormatNumberResult(int32_t Number, int32_t DefaultKind) const;
    WideString FormatDateResult(uint16_t Language, TDateTime Value) const;
    WideString ApplyCaseSwitch(const WideString& Text) const;
};

inline TField* FieldOfRef(int32_t Ref) { return RefTarget<TField>(Ref); }

// ---------------------------------------------------------------------------
// Field codes

// The argument tokens of a code, without the type keyword.
std::vector<WideString> SplitFieldCode(const WideString& Code);
// A backslash before every double quote and every backslash.
WideString EscapeFieldArg(const WideString& Text);

void ParseHyperlinkFieldCode(const WideString& Code, AnsiString& Address, AnsiString& Bookmark, WideString* Tooltip);
WideString BuildHyperlinkFieldCode(const AnsiString& Address, const AnsiString& Bookmark, const WideString& Tooltip);

// The options record of table-of-contents generation lives with the stored
// options (TGenerateTOC_Options); parsing a code fills its code-borne fields.
void ParseTocFieldCode(const WideString& Code, TGenerateTOC_Options& Options);
WideString BuildTocFieldCode(const TGenerateTOC_Options& Options);

struct TXEOptions {
    WideString Text;
    WideString CrossReference;   // \t
    AnsiString RangeBookmark;    // \r
    uint8_t Bold = 0;            // \b
    uint8_t Italic = 0;          // \i
};
void ParseXeFieldCode(const WideString& Code, TXEOptions& Options);

struct TIndexFieldOptions {
    int32_t Columns = 0;          // 0..4
    uint8_t RunIn = 0;            // \r
    uint8_t TabSeparator = 0;     // \e with a tab
    uint8_t DigitOption = 1;      // \y d: d - 1
    uint8_t HeadingLetters = 0;   // \h
    int32_t Language = 0;         // \z; the default language when absent or 0
};
void ParseIndexFieldCode(const WideString& Code, TIndexFieldOptions& Options);

// 1 "alphabetic", 2 "ALPHABETIC", 3 "roman", 4 "ROMAN"; else Default (0 for 255).
int32_t NumberFormatKindOf(const WideString& Code, int32_t Default);
// The argument after the last \@; empty when there is none.
AnsiString DateTimePictureOf(const WideString& Code);

int32_t ParseSymbolFieldCode(const AnsiString& Code, AnsiString& FontName);
AnsiString BuildSymbolFieldCode(int32_t CharCode, const AnsiString& FontName);

// Returns the \l flag.
bool ParseStyleRefFieldCode(const TStyleList& Styles, const WideString& Code, int32_t& StyleIndex, bool& NumberFlag,
                            AnsiString& StyleName);
void ParsePageRefFieldCode(const WideString& Code, bool* HyperlinkFlag, bool* PositionFlag, AnsiString& Bookmark);
void ParseRefFieldCode(const AnsiString& Code, bool* HyperlinkFlag, bool* FootnoteFlag, AnsiString& Bookmark);

// Index entry texts level by level (levels separated by ":"), first without regard
// to case, then with it; the text that ends first is smaller.
int CompareIndexEntryTexts(const std::vector<WideString>& List, int32_t I, int32_t J);

} // namespace qv
