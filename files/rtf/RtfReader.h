#pragma once
// The RTF reader's working state and its routines. One TRtfReader lives for one
// call of ReadRtf: a recursive group parser reads text straight into the current
// paragraph's content and text streams, applies control words to a group-scoped
// state and hands destination groups to their own readers (font, colour, style
// and list tables, information, fields, bookmarks, notes, headers and footers,
// and the pictures-and-shapes part in RtfPictures.cpp).
#include "document/ContentStream.h"
#include "document/Formats.h"
#include "document/Lists.h"
#include "document/Par.h"
#include "document/Sections.h"
#include "document/TabManager.h"
#include "document/TableRow.h"
#include "files/DocOpen.h"
#include "files/rtf/RtfWords.h"
#include "platform/Types.h"

#include <algorithm>
#include <array>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace qv {

// Mac Japanese as a document's code page and as a font's character set, read as
// Shift-JIS (its character set 128).
constexpr int32_t MacJapaneseCodePage = 10001;
constexpr int32_t MacJapaneseCharset = 78;
constexpr int32_t ShiftJisCharset = 128;

// The parser recurses per group down to this depth. Deeper, destinations are
// skipped whole and other groups are read in the loop of the group that holds
// them, their states kept on the group stack (at most RtfMaxFlatGroupStates of
// them; further levels only count their braces).
constexpr int32_t RtfMaxGroupDepth = 200;
constexpr int32_t RtfMaxFlatGroupStates = 20000;

struct TRtfGroupState {
    TCharFormat Char;
    TParFormat Par;
    int32_t SkipCount;
    uint8_t Ignore;
};

struct TDocFontInfo {
    int32_t Number = 0x7FFFFFFF;
    int32_t FontEntry = 0;
    std::string Face;
    int32_t Charset = UnsetInt32;
};

// Flags of the reader.
enum TRtfReadFlag : uint16_t {
    rfMac = 0x0001,
    rfStyleSheet = 0x0002,
    rfInNote = 0x0004,
    rfEndnote = 0x0008,
    rfInHeaderFooter = 0x0010,
    rfDeleted = 0x0020,
    rfInToc = 0x0040,
    rfFieldInst = 0x0080,
    rfListPicture = 0x0100,
    rfListOverride = 0x0200,
    rfOverrideStartAt = 0x0400,
    rfInShape = 0x0800,
    rfInPicProp = 0x1000,
    rfBordersPending = 0x2000,
    rfDropCapEnded = 0x4000,
};

using TRtfBorder = TBorderLine;

// The paragraph border set being read: left, top, right, bottom, between. A side
// starts as no border at its default distance from the text.
struct TRtfBorderSet {
    std::array<TRtfBorder, 5> Sides{};
    uint8_t SidesGiven = 0;   // bit per side named by a border word
    void Reset();
};


struct TRtfDropCap {
    uint8_t Kind = 0;       // 0 none, 1 in text, 2 in margin
    uint8_t Lines = 0;
    int16_t Distance = 0;
    int32_t LineHeight = 0;
};

// What a "row", a footnote or a header sets aside while its own rows are read.
struct TRtfRowState {
    std::unique_ptr<TTableRow> Row;
    TTableCell PendingCell;
    int32_t CellCount = 0;
    TRtfBorder* Targets = nullptr;
    std::vector<uint8_t> CellJoinsLeft;
    uint8_t PendingJoinsLeft = 0;
    int32_t JoinedMarks = 0;
};

class TRtfReader {
public:
    explicit TRtfReader(TDocReader& Reader);
    ~TRtfReader();
    TRtfReader(const TRtfReader&) = delete;
    TRtfReader& operator=(const TRtfReader&) = delete;

    bool Read();

    TDocReader& R;
    TDoc& Doc;

    // ---- Group state ----------------------------------------------------------
    std::vector<TRtfGroupState> Stack;
    TCharFormat Char{};
    int32_t SkipCount = 1;
    bool Ignore = false;
    uint16_t Flags = 0;
    int32_t Depth = 0;

    // ---- Tables of the header -----------------------------------------------
    std::vector<TDocFontInfo> Fonts;   // sorted by number after the font table
    TDocFontInfo DefaultFont;
    int32_t DocCodePage = 0;           // the header's ANSI code page (0: none named)
    int32_t PendingLead = -1;          // a double-byte lead byte waiting for its trail byte
    int32_t PendingLeadPage = 0;
    std::vector<int32_t> Colors;
    std::vector<std::unique_ptr<TStyle>> CharStyles;   // kept in R.ReaderStyles at the end
    TStyle* CurStyle = nullptr;
    TPar* StyleSheetPar = nullptr;
    bool StyleOverridesSeen = false;

    // ---- Where text goes ----------------------------------------------------------
    std::vector<std::unique_ptr<TPar>>* ParList = nullptr;
    TPar* Cur = nullptr;               // == R.CurPar
    std::unique_ptr<TPar> ScratchPar;  // list table text
    std::vector<std::vector<std::unique_ptr<TPar>>*> OpenStoryLists;   // notes and headers being read

    // ---- Sections, tables, borders, tabs ----------------------------------------
    TSection* Section = nullptr;
    int32_t ColumnNumber = 0;
    std::unique_ptr<TTableRow> Row;
    TTableCell PendingCell;
    int32_t CellCount = 0;
    // Old horizontal merges ("clmgf", "clmrg"): a cell merged into the one on its
    // left has no place of its own in a row, so that cell grows over it and keeps
    // its text. One flag per cell definition of the row; the cell marks of merged
    // cells are not ends of cells.
    std::vector<uint8_t> CellJoinsLeft;
    uint8_t PendingJoinsLeft = 0;
    int32_t JoinedMarks = 0;
    TRtfBorder* Targets = nullptr;     // pending border targets
    uint8_t TargetsLeft = 0;           // of width 1, style 2, colour 4, spacing 8: not used yet
    TRtfBorderSet PendingBorders;
    TTabTable PendingTabs;
    uint8_t PendingTabKind = 0;
    uint8_t PendingTabLeader = 0;
    int32_t ParShading = 0;
    int32_t ParPatternColor = int32_t(0xFF000000);
    int32_t CharShading = 0;
    int32_t CharPatternColor = int32_t(0xFF000000);
    TRtfDropCap DropCap;

    // ---- Lists ----------------------------------------------------------------------
    std::vector<TAutoList*> ListsRead;            // index 0 is the reader's own first list
    std::unique_ptr<TAutoList> FirstList;
    std::array<TListLevel, ListLevelCount> OverrideLevels{};
    int32_t OverrideLevelCounter = 0;
    int32_t OverrideListId = UnsetInt32;
    int32_t OverrideListNumber = 1;
    std::vector<TShape*> PictureBullets;

    // ---- Fields --------------------------------------------------------------------
    TField* CurField = nullptr;
    // The field being read had a result group, even an empty one: what a writer
    // stored as the field's result is then kept as it is.
    bool FieldResultRead = false;
    std::set<std::string> BookmarkNames;   // upper case
    size_t NoteOpenFieldsBase = 0;         // in a note: the open fields from before it

    // ---- Dates -----------------------------------------------------------------------
    int32_t DateParts[6] = {};

    // ---- Input ---------------------------------------------------------------------
    uint8_t*& Pos() { return R.BufPos; }
    uint8_t* End() const { return R.BufEnd; }
    bool AtDataEnd() {
        R.EnsureAhead(32);
        return R.BufPos >= R.BufEnd;
    }

    // ---- The parser (RtfReader.cpp) ----------------------------------------------
    void ParseGroup(bool Push);        // at a group's opening brace
    void ParseGroupBody(bool Push);    // inside a group, up to and with its closing brace
    void PushGroup();
    void PopGroup();
    void SkipGroup();
    // At "{": the id of the word after "{\" or "{\*\" when it is a destination word,
    // else -1; Token gets the word. Ignorable tells whether "\*" was there.
    int32_t FindDestination(TRtfToken& Token, bool& Ignorable);
    // Steps over "{", an optional "\*" and the first control word of a group.
    void SkipDestinationHead();
    // True when the group at the read position opens with the control word Word.
    bool GroupOpensWith(const char* Word);
    // True when the group at the read position is a destination ("\*" or a known word).
    bool GroupIsDestination();
    void Destination(int32_t WordId);
    void HandleControlWordAt();        // at a backslash followed by a letter
    void HandleControlWord(const TRtfToken& Token, int32_t Id);   // the input has passed the word
    // Reads the rest of the current group, up to and with its closing brace: each
    // nested group goes to OnGroup(Dest, Ignorable) as FindDestination found it (it
    // must consume the group), each control word to OnWord(Token, Id) once the input
    // has passed it, and other bytes are passed over.
    template <class TOnGroup, class TOnWord> void ReadGroupItems(TOnGroup OnGroup, TOnWord OnWord) {
        while (!AtDataEnd()) {
            uint8_t*& P = Pos();
            const uint8_t C = *P;
            if (C == '}') {
                ++P;
                return;
            }
            if (C == '{') {
                TRtfToken Token;
                bool Ignorable = false;
                const int32_t Dest = FindDestination(Token, Ignorable);
                OnGroup(Dest, Ignorable);
                continue;
            }
            if (C == '\\' && RtfIsControlWord(P, End())) {
                TRtfToken Token;
                RtfScanWord(P + 1, End(), Token);
                P = Token.Word + Token.End;
                OnWord(Token, RtfLookupWord(Token));
                continue;
            }
            P += (C == '\\') ? std::min<ptrdiff_t>(2, End() - P) : 1;
        }
    }
    // The same with control words handled as anywhere else.
    template <class TOnGroup> void ReadGroupItems(TOnGroup OnGroup) {
        ReadGroupItems(OnGroup, [this](const TRtfToken& Token, int32_t Id) { HandleControlWord(Token, Id); });
    }
    void HandleHexEscapes();
    void HandleUnicode(int32_t Param);
    // Stores one UTF-16 unit: as a byte of a font variant whose code page holds
    // it, as a special character, or as a Unicode item.
    void StoreUnicodeUnit(char16_t Unit);
    // Text bytes in a double-byte code page: each character (one or two bytes, a
    // lead byte waiting for its trail byte across escapes and words) is stored
    // as Unicode, since the layout shows 8-bit text one byte a character.
    void AppendDoubleByteText(const uint8_t* Bytes, int32_t Count, int32_t CodePage);
    void SkipUnicodeFallback();
    void SkipBinary(int32_t Count);
    std::string ReadDestText(bool Wide, WideString* WideOut, int32_t StopChar);
    void AppendDestBytes(WideString& Out, const std::string& Bytes);
    WideString ReadDestTextWide() {
        WideString W;
        ReadDestText(true, &W, -1);
        return W;
    }
    std::string ReadDestTextAnsi() { return ReadDestText(false, nullptr, -1); }
    void ConsumeClosingBrace();

    // ---- Writing into the current paragraph --------------------------------------
    void AppendFormatItem(int32_t Slot, int32_t Value);
    void AppendTextBytes(const uint8_t* Bytes, int32_t Count);
    void AppendSpecial(uint8_t Code);
    void AppendPositionItem(uint8_t Code, int32_t Value);
    void AppendFieldMark(uint8_t Code, TField* Field, TPar* Par = nullptr);
    bool SpecialChar(char16_t Char);
    int32_t FontCodePage() const;
    // True when the current font shows letters of the Western page (not a symbol
    // font, not the style sheet): Mac Roman letters outside it are read as characters.
    bool MacLetters() const;
    bool ParHasText() const { return Cur->Length() > 0; }
    uint8_t LastTextCode() const { return Cur->Length() > 0 ? Cur->Text.Data[Cur->Length() - 1] : 0; }
    bool CurParInTable() const { return GetParFormatField(Cur->ParFormat, paTableLevel) > 0; }
    bool TargetNotMain() const;
    // Marks make no paragraphs while the text goes nowhere in the document (the
    // style sheet, the list table's scratch paragraph, a destination's text).
    bool MarksHeld() const { return (Flags & rfStyleSheet) || (ScratchPar && Cur == ScratchPar.get()) || InDestText > 0; }
    int32_t InDestText = 0;
    // While set, destination text keeps its bytes undecoded (one unit a byte, the
    // mask marking them), for text whose font is known only after it.
    std::vector<bool>* DestRawMask = nullptr;
    void SetChar(TCharFormat& Target, int32_t Slot, int32_t Value);

    // ---- Marks (RtfReader.cpp) --------------------------------------------------------
    void ParMark();
    void CellMark();
    void RowMark();
    void SectMark();
    void NewParagraph();
    // Puts the pending tab stops and paragraph borders into the format (merged with
    // the tab list and border set it already has) and clears them.
    void CommitPendingTabsAndBorders(TParFormat& Format);
    void ResetPendingTabsAndBorders();
    TSection* AddSectionAfterCurrent();
    std::unique_ptr<TTableRow> NewRow(const TTableRow* FormatOf);
    void ResetPendingCell();

    // ---- Control words (RtfControlWords.cpp) ----------------------------------------
    void ControlWord(const TRtfToken& Token, int32_t WordId, TCharFormat& CF, TParFormat& PF);
    void PlainFormat(TCharFormat& CF);
    int32_t ColorOf(int32_t N) const;
    int32_t NormalizeLanguage(int32_t N) const;
    bool TocHyperlinkSkip(const TCharFormat& CF, int32_t Slot, int32_t Value) const;
    void SectionDefaults();
    int32_t FindStyleByNumber(int32_t Number) const;
    TAutoList* FindListByNumber(int32_t Number) const;

    // ---- Header tables (RtfTables.cpp) ----------------------------------------------------
    void ReadFontTable();
    void ReadFontEntry();
    void FinishFontTable(bool AnyRead);
    const TDocFontInfo& FindFont(int32_t Number) const;
    void ReadColorTable();
    void ReadStyleSheet();
    void ReadStyleEntry();
    void ReadKeyCode(TStyle& Style);
    void EndStyleEntry(std::unique_ptr<TStyle> Style, bool Discard, int32_t CharStyleNumber);
    void FinishStyleSheet(int32_t ContentSize, int32_t TextSize);
    void ReadListTable();
    void ReadList();
    void ReadListLevel(TListLevel& Level, TAutoList* List);
    void ReadLevelText(TListLevel& Level, std::vector<bool>& RawMask);
    void DecodeLevelText(TListLevel& Level, const std::vector<bool>& RawMask, int32_t ReadCodePage) const;
    void ReadListPicture();
    void ReadListOverride();
    void ReadLfoLevel();
    void ReadInfoString(int32_t WordId);
    void ReadDate(int32_t WordId);
    void ReadPn();
    void ReadOwnInfoText(int32_t WordId);

    // ---- Stories (RtfStories.cpp) -----------------------------------------------------------
    void ReadBookmarkStart();
    void ReadBookmarkEnd();
    void ReadField();
    void ReadFieldInst();
    void ReadIndexEntry();
    void ReadFootnote();
    void ReadHeaderFooter(int32_t Slot);
    void ReadShapeText();
    void ReadUpr();
    void ReadUd();
    void ReadNoteSeparator(bool Endnote);
    void ReadObject();
    // Makes List the paragraph list being read, with one empty paragraph in the
    // story's starting format: the character format in force where the story is
    // met. Returns the bytes of the format items that carry it.
    int32_t StartStory(std::vector<std::unique_ptr<TPar>>& List);
    // Drops the carried items of a story's first paragraph that the story sets
    // again before its first character.
    static void DropOverriddenCarriedFormats(TPar& First, int32_t CarriedBytes);
    // Drops the empty paragraph that a story's closing "par" leaves behind; true
    // when it went.
    bool DropEmptyLastStoryPar(std::vector<std::unique_ptr<TPar>>& List);
    void SaveRowState(TRtfRowState& Saved);
    void RestoreRowState(TRtfRowState& Saved);
    void EndFieldInCurrentOrPrevious(TField* Field);
    TPar* PreviousPar() const;

    // ---- Pictures and shapes (RtfPictures.cpp) ---------------------------------------
    void ReadPicture();
    void ReadShape();
    void ReadShapePicture(bool Alternative);
    void AddPlaceholderPicture();
    TShape* CurShape = nullptr;        // the shape being read (owned by its reader routine)
    std::string ShapePropName;         // text of the last "sn"
    TMemory HexData;                   // picture data being decoded
    TMemory JpegData;                  // the program's own "jpegdata"
};

} // namespace qv
