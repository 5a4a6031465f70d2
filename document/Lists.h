#pragma once
// List definitions: a bulleted, numbered or outline list with nine levels, and the
// number texts that list levels, notes and page numbers share. Paragraphs refer to
// a list through attribute paList of their format (the list's reference number).
#include "document/Forward.h"
#include "document/Formats.h"
#include "document/ObjectRefs.h"
#include "foundation/NumberStyleCodes.h"
#include "platform/Types.h"

#include <array>
#include <cstdint>
#include <vector>

namespace qv {

// Number styles of list levels and notes (decimal and the Roman numerals, which
// the numeric boxes share, are in NumberStyleCodes.h).
enum TNumberStyle : int32_t {
    nsUpperLetter = 3,
    nsLowerLetter = 4,
    nsOrdinal = 5,
    nsCardinalText = 6,
    nsOrdinalText = 7,
    nsDecimalTwoDigits = 22,
    nsFirstBullet = 23,     // 23 and up: bullets (the level text itself)
    nsNone = 255,
};

bool IsBulletStyle(int32_t Style);
inline bool IsNumberStyle(int32_t Style) { return !IsBulletStyle(Style); }

// Kinds of NumberToStyledText (page numbers and field results).
enum TNumberTextKind : int32_t { ntArabic = 0, ntLowerLetters = 1, ntUpperLetters = 2, ntLowerRoman = 3, ntUpperRoman = 4 };

// Numbers beyond this are written as the cap: letters and Roman numerals of larger
// numbers would run to thousands of characters.
constexpr int32_t MaxStyledNumber = 32767;

AnsiString NumberToStyledText(int32_t Number, int32_t Kind);
// Styles 0-4 as list levels write them; any other style gives the note symbol
// sequence "*", dagger, double dagger, section sign, repeated.
AnsiString ListNumberText(int32_t Number, int32_t Style);

enum TListFollow : uint8_t { lfTab = 0, lfSpace = 1, lfNothing = 2 };

struct TListLevel {
    int32_t StartNumber = 1;
    int32_t NumberStyle = nsDecimal;
    TShape* PictureBullet = nullptr;   // not owned
    TCharFormat CharFormat{};
    TParFormat ParFormat{};
    uint8_t Alignment = 0;             // 0 left, 1 centre, 2 right
    uint8_t Follow = lfTab;
    uint8_t NoRestart = 0;             // a shallower level does not restart this one
    uint8_t Legal = 0;                 // all numbers of the text in arabic
    WideString LevelText;              // a character 0..8 stands for the number of that level
};

constexpr int32_t ListLevelCount = 9;

// Bit of TAutoList::Flags: a hybrid list as Word files mark it (RTF \listhybrid,
// the DOC list record's hybrid bit, DOCX "hybridMultilevel"). Such a list keeps
// its own level indents when it is edited from the Lists pane.
constexpr uint8_t ListFlagHybrid = 0x10;

// Flags of TAutoList::SameFormat.
enum TListCompareFlags : int32_t { lcIgnoreStartNumbers = 1, lcNumberStylesOnly = 2 };

class TAutoList : public TReferenced {
public:
    static constexpr TRefKind RefKindOf = TRefKind::List;

    // Nine levels starting at 1 with unset character formats and clear paragraph formats.
    TAutoList();

    int32_t ListId = 0;            // the list's identifier in the file it was read from
    uint8_t SingleLevel = 0;       // 1 = only level 0 is used
    uint8_t Flags = 0;             // ListFlagHybrid; copied by Assign, kept by the file formats
    AnsiString LinkedStyleId;      // a style the list is linked to (readers)
    std::array<TListLevel, ListLevelCount> Levels;
    // Kept by the numbering pass: the paragraphs numbered so far, with their levels
    // and numbers.
    std::vector<TPar*> NumberedPars;
    std::vector<int32_t> NumberedValues;
    std::vector<int32_t> NumberedLevels;
    std::array<int32_t, 4> WriterMarks{};   // the writers' marks: in use, number in the written table

    int32_t UsedLevelCount() const { return SingleLevel ? 1 : ListLevelCount; }
    // The level that applies when Level is asked for: 0 in a single-level list.
    int32_t EffectiveLevel(int32_t Level) const;

    void Assign(const TAutoList& Other);
    // Assign, then each used level's picture bullet becomes a copy in Target.
    void AssignCopyingPictures(const TAutoList& Other, TDoc& Target);
    bool SameFormat(const TAutoList& Other, int32_t Flags) const;
    // 0 single-level bulleted, 1 single-level numbered, 2 multilevel.
    int32_t Kind() const;
    bool IsBulletLevel(int32_t Level) const;
    bool IsNumberLevel(int32_t Level) const;
    bool IsBulletOnly() const;
};

// The RTF "levelnumbers" value: for each level 0-8 with a placeholder in the text,
// one character whose code is the 1-based position of its first placeholder.
WideString ListLevelNumberPositions(const WideString& LevelText);

// A list marker typed by hand ("1.", "(a)", "iv)", "01."): the level text with the
// number replaced by placeholder 0, and each reading of the number as a style and
// a value (both "i" and "c" read as Roman numerals and as letters).
bool ParseTypedListMarker(const AnsiString& Text, WideString& LevelText, std::vector<int32_t>& Styles,
                          std::vector<int32_t>& Numbers);

// Both nil: true; one nil: false; else whether the pictures' data are byte-equal.
bool SamePictureBullet(const TShape* A, const TShape* B);

// The list format dialog of a style (TDoc::EditStyleListFormat), installed by the
// formatting dialogs at start-up.
using TStyleListFormatEditor = void (*)(TDoc& Doc, int32_t StyleIndex);
void SetStyleListFormatEditor(TStyleListFormatEditor Editor);

inline TAutoList* ListOfRef(int32_t Ref) { return RefTarget<TAutoList>(Ref); }

} // namespace qv
