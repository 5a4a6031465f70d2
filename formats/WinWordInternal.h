#pragma once
// What the units of the Word binary reader share: bounded reads of the streams,
// the FIB, the character and paragraph states, the bin tables with their FKP
// caches, the font map and the style sheet. Every offset, length and count taken
// from the file is checked against the buffer it points into before use.
#include "document/Formats.h"
#include "document/TableRow.h"
#include "platform/Exception.h"

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace qv {

class TAutoList;
class TCompoundFile;
class TDocReader;
class TShape;
class TDoc;

namespace wwr {

[[noreturn]] inline void Damaged() { throw Exception("The Word document is damaged."); }

// Little-endian values of a buffer; a read past the end is an error of the file.
inline uint8_t Get8(const std::string& S, uint64_t At) {
    if (At >= S.size()) Damaged();
    return uint8_t(S[At]);
}
inline uint16_t Get16(const std::string& S, uint64_t At) {
    if (At + 2 > S.size() || At + 2 < At) Damaged();
    return uint16_t(uint8_t(S[At]) | (uint8_t(S[At + 1]) << 8));
}
inline uint32_t Get32(const std::string& S, uint64_t At) {
    return uint32_t(Get16(S, At)) | (uint32_t(Get16(S, At + 2)) << 16);
}
// The same on a byte range whose length the caller has checked.
inline uint16_t Peek16(const uint8_t* P) { return uint16_t(P[0] | (P[1] << 8)); }
inline uint32_t Peek32(const uint8_t* P) { return uint32_t(Peek16(P)) | (uint32_t(Peek16(P + 2)) << 16); }

constexpr uint16_t WordIdent6 = 0xA5DC;
constexpr uint16_t WordIdent97 = 0xA5EC;

// Story numbers in the order of the CP space.
enum : int { wsMain, wsFootnotes, wsHeaders, wsAnnotations, wsEndnotes, wsTextBoxes, wsHeaderTextBoxes, WordStoryCount };

// The fc/lcb pairs the reader takes, by their place in the FIB's list (the same in
// both forms for the ones both have).
enum TFibPair : int {
    fpStshf = 1,
    fpPlcffndRef = 2,
    fpPlcffndTxt = 3,
    fpPlcfSed = 6,
    fpPlcfHdd = 11,
    fpPlcfBteChpx = 12,
    fpPlcfBtePapx = 13,
    fpSttbfFfn = 15,
    fpPlcfFldMom = 16,
    fpPlcfFldHdr = 17,
    fpPlcfFldFtn = 18,
    fpSttbfBkmk = 21,
    fpPlcfBkf = 22,
    fpPlcfBkl = 23,
    fpDop = 31,
    fpSttbfAssoc = 32,
    fpClx = 33,
    fpPlcfendRef = 46,
    fpPlcfendTxt = 47,
    fpPlcfFldEdn = 48,
    fpPlcSpaMom = 40,
    fpPlcSpaHdr = 41,
    fpDggInfo = 50,
    fpPlcftxbxTxt = 56,
    fpPlcfFldTxbx = 57,
    fpPlcfHdrtxbxTxt = 58,
    fpPlcffldHdrTxbx = 59,
    fpPlfLst = 73,
    fpPlfLfo = 74,
    FibPairCount = 75,
};

struct TFib {
    bool Word97 = false;
    bool Complex = false;
    bool Encrypted = false;
    bool WhichTable = false;
    uint16_t Lid = 0;
    uint32_t FcMin = 0;
    int64_t Ccp[WordStoryCount] = {};
    std::array<uint32_t, FibPairCount> Fc{};
    std::array<uint32_t, FibPairCount> Lcb{};
};

TFib ReadFib(const std::string& Word);

// The bytes of an fc/lcb pair in its stream; empty when the pair is absent or does
// not lie inside the stream (the structure then counts as absent).
std::string FibBlock(const TFib& Fib, int Pair, const std::string& Stream);

// ---------------------------------------------------------------------------
// Character and paragraph states

constexpr int WordChpCount = 34;
enum : int {
    chSpecial = 23,
    chSymbol = 24,
    chObject = 25,
    chData = 26,
    chOle2 = 27,
    chPicLocation = 28,
    chObjLocation = 29,
    // Bit (1 << slot) for each toggle slot whose value the run's character style gave
    // and no later sprm changed: an operand of 128 or 129 then means that value or its
    // opposite, not the paragraph style's.
    chStyleToggles = 30,
    chDeleted = 31,
    chFarEastFont = 32,
    chFontHint = 33,
};
using TWordChp = std::array<int32_t, WordChpCount>;
void ClearChp(TWordChp& Chp);
inline bool IsToggleSlot(int Slot) { return (Slot >= csBold && Slot <= csDoubleStrike) || (Slot >= csSmallCaps && Slot <= csEngrave); }
// Lays the set slots of Run over Base; toggle slots take 128 (as the base) and
// 129 (the opposite of the base).
void MergeChp(TCharFormat& Base, const TWordChp& Run);
void MergeCharFormat(TCharFormat& Base, const TCharFormat& Run);

// The table properties of a paragraph (those of its row at the row-end mark).
struct TWordTap {
    int32_t Jc = 0;
    int32_t GapHalf = UnsetInt32;
    int32_t RowHeight = 0;
    int32_t CantSplit = 0;
    int32_t Header = 0;
    int32_t ItcMac = 0;                                   // at most MaxCellsPerRow
    std::array<int32_t, MaxCellsPerRow + 1> Centers{};    // cell boundaries
    std::array<TTableCell, MaxCellsPerRow> Cells{};
    // Cells that continue a horizontal merge: the program joins them into the
    // cell before (a merged cell is one wider cell).
    std::array<uint8_t, MaxCellsPerRow> JoinsLeft{};
    std::array<TBorderLine, 6> Borders{};                 // top, left, bottom, right, inside h, inside v
    int32_t Shading = UnsetInt32;
};

struct TWordPap {
    TParFormat Par{};
    int32_t InTable = 0;
    int32_t Itap = UnsetInt32;
    int32_t RowEnd = UnsetInt32;
    int32_t Ilvl = UnsetInt32;
    int32_t Ilfo = UnsetInt32;
    // Paragraph attributes that sprms after the list's (sprmPIlfo) set, one bit per
    // attribute: the list's level does not take them over.
    uint32_t SetAfterList = 0;
    bool ListMet = false;
    // Borders met in the property list: top, left, bottom, right, between.
    std::array<TBorderLine, 5> Borders{};
    uint8_t BordersSet = 0;   // one bit per border above
    TWordTap Tap;
    int32_t Dcs = UnsetInt32;
    int32_t DxaFromText = UnsetInt32;
    // Word 6 automatic numbering: the ANLD met, and whether sprmPNLvlAnm said the
    // paragraph is not numbered.
    std::string Anld;
    bool NotNumbered = false;
};

// A style of the file, by its number (istd).
struct TWordStyle {
    bool Paragraph = false;
    int32_t Index = -1;          // in the document's style list (paragraph styles)
    int32_t Base = -1;           // istd of the base style
    TCharFormat OwnChar{};       // the style's own character settings (unset elsewhere)
    TCharFormat EffectiveChar{}; // resolved along the base chain
    TParFormat EffectivePar{};
};

// The reader's document-wide tables and states.
struct TWordFile {
    TDocReader* Reader = nullptr;
    TFib Fib;
    const std::string* Word = nullptr;   // "WordDocument"
    const std::string* Table = nullptr;  // the table stream ("WordDocument" in the Word 6 form)
    const std::string* Data = nullptr;   // "Data"; null when the file has none
    const TCompoundFile* Storage = nullptr;
    std::vector<int32_t> FontMap;        // font manager index of each font of the file
    std::vector<TWordStyle> Styles;      // by istd
    TCharFormat BaseChar{};              // default character format of the file
    uint8_t SeparatorMask = 0;           // Word 6: the separator stories present
    int32_t StyleBaseTabs = 0;           // tab table a style's tab changes start from
    // Word 6 form: the East Asian code page (932, 936, 949, 950) the summary names,
    // in which the bytes of fonts without a character set of their own are read; 0 none.
    int32_t TextCodePage = 0;
    // The document's lists with the LFO numbers (0-based) each serves.
    std::vector<std::pair<TAutoList*, std::vector<int32_t>>> Lists;
    std::vector<TAutoList*> ListByLfo;
    // The lists made for Word 6 numbering, by ANLD and level: paragraphs with the
    // same numbering are items of one list.
    std::map<std::pair<std::string, int32_t>, TAutoList*> AnldLists;
    TAutoList* ListOfLfo(int32_t Lfo) const;

    int32_t FontOf(int32_t Ftc) const;
    const TWordStyle* Style(int32_t Istd) const {
        return Istd >= 0 && size_t(Istd) < Styles.size() && (Styles[size_t(Istd)].Index >= 0 || !Styles[size_t(Istd)].Paragraph)
                   ? &Styles[size_t(Istd)]
                   : nullptr;
    }
};

// ---------------------------------------------------------------------------
// Sprms

// Full length of the sprm at P (opcode included), at most Avail; 0 when it does
// not fit.
uint32_t SprmLength(const uint8_t* P, uint32_t Avail, bool Word97);
void ParseChpx(TWordFile& F, const uint8_t* P, uint32_t Length, TWordChp& Target);
// Style mode: the style's own settings only (no style format underneath).
void ParsePapx(TWordFile& F, const uint8_t* P, uint32_t Length, TWordPap& Target, bool StyleMode);
void ApplyChpSprms(TWordFile& F, const uint8_t* P, uint32_t Length, TWordChp& Target);
void ApplyPapSprms(TWordFile& F, const uint8_t* P, uint32_t Length, TWordPap& Target, bool StyleMode, int Depth = 0);

// ---------------------------------------------------------------------------
// Bin tables and FKP pages

class TBinTable {
public:
    void Read(const TWordFile& F, bool Paragraphs);
    // The property bytes of the run that holds Fc: false when no run does. The
    // range of the run is kept, so that a lookup inside it costs one comparison.
    bool Find(uint32_t Fc, const uint8_t** Props, uint32_t* Length);
    bool InRun(uint32_t Fc) const { return HasRun && Fc >= RunFirst && Fc < RunLim; }
    uint32_t RunFirst = 0, RunLim = 0;

private:
    const TWordFile* File = nullptr;
    bool Pap = false;
    bool Fallback = false;
    std::vector<uint32_t> Fcs;    // n + 1
    std::vector<uint32_t> Pages;  // n
    std::string Page;             // the cached 512-byte page
    int64_t PageNumber = -1;
    bool HasRun = false;
    uint32_t RunOffset = 0, RunLength = 0;

    bool LoadPage(int64_t Number);
    bool FindInPage(uint32_t Fc);
};

// ---------------------------------------------------------------------------
// Document-wide tables

void ReadDop(TWordFile& F);
void ReadAssociatedStrings(TWordFile& F);
// The summary information and document summary information property sets of the
// storage (Word 97 form), over what the associated strings gave.
void ReadPropertySets(TWordFile& F);
// The East Asian code page the summary property set names; 0 for any other.
int32_t EastAsianSummaryCodePage(const TCompoundFile& Storage);
void ReadFontTable(TWordFile& F);
void ReadListTables(TWordFile& F);
void ReadStyleSheet(TWordFile& F);

} // namespace wwr
} // namespace qv

namespace qv {
class TSection;
namespace wwr {

// ---------------------------------------------------------------------------
// Sections

constexpr int WordSepCount = 31;
struct TWordSep {
    std::array<int32_t, WordSepCount> V{};
    std::array<std::array<int32_t, 2>, 64> Columns{};  // width, spacing after
};

class TSectionTable {
public:
    void Read(const TWordFile& F);
    // The CPs at which a section ends (the CP after its break character).
    bool EndsSectionAt(int64_t CpAfter) const;
    // The properties of the section that holds Cp (-1: the last one).
    TWordSep At(TWordFile& F, int64_t Cp) const;
    size_t Count() const { return Fcs.size(); }
    // The properties of section Index (in file order).
    TWordSep OfSection(TWordFile& F, size_t Index) const {
        return Index < Fcs.size() ? At(F, Cps[Index]) : At(F, -1);
    }

private:
    std::vector<int64_t> Cps;     // n + 1
    std::vector<uint32_t> Fcs;    // fcSepx of each SED
};

void ApplySepSprms(const TWordFile& F, const uint8_t* P, uint32_t Length, TWordSep& Target);
void FillSection(TWordFile& F, TSection& Section, const TWordSep& Sep);
// The kind of break from the bkc of the properties after it; -1 leaves it.
int32_t BreakKindOf(const TWordSep& Sep);

} // namespace wwr
} // namespace qv

#include <memory>
#include <unordered_map>

namespace qv {
namespace wwr {

// ---------------------------------------------------------------------------
// Pictures and drawing objects

// The picture scale a piece's property list gives (sprmPicScale), per mille; 0
// where not given.
struct TPictureScale {
    int32_t X = 0, Y = 0;
};
TPictureScale PieceScale(const std::string& Grpprl, bool Word97);

// The picture of a special character 1 with the run's state: null when the
// character is an OLE object, a linked picture or a picture the reader cannot
// load (nothing is written then).
std::unique_ptr<TShape> ReadInlinePicture(const TWordFile& F, TDoc& Doc, const TWordChp& Chp, TPictureScale Scale);

// What a form field's data (FFData, at the special character 1 of its code) says a
// check box or a drop-down shows. Read is false where the data is missing or
// damaged; the field then shows nothing, as before.
struct TWordFormField {
    bool Read = false;
    int32_t Kind = 0;          // 0 text, 1 check box, 2 drop-down
    bool Checked = false;      // check box
    int32_t BoxSize = 0;       // check box of a set size: half-points; 0 follows the text
    std::u16string Entry;      // drop-down: the chosen entry
};
TWordFormField ReadFormFieldData(const TWordFile& F, int32_t PicLocation);

// The anchor of a floating drawing object (FSPA).
struct TFspa {
    uint32_t Spid = 0;
    int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
    uint16_t Flags = 0;
};

// A shape of the drawing group with the properties the reader keeps.
struct TArtShape {
    uint32_t Spid = 0;
    uint16_t Type = 0;
    int32_t ZOrder = 0;
    std::vector<std::pair<int32_t, int32_t>> Props;   // id, value
    int32_t Blip = 0;                                  // 1-based in the blip store; 0 none
    int32_t TextBox = -1;                              // text box number; -1 none
    uint32_t Group = 0;                                // the group shape it belongs to; 0 none
    std::vector<std::pair<int32_t, int32_t>> Polygon;  // wrap polygon points
};

// The drawing group of a Word 97 file, walked once, with the anchors of both
// anchor plexes.
class TDrawingGroup {
public:
    void Read(const TWordFile& F);
    // The anchor at a CP of the main text (Header false) or of the header story
    // (Header true; the CP counted from the start of that story).
    bool Anchor(bool Header, int64_t Cp, TFspa& Out) const;
    // The shape of a shape id; null when there is none.
    const TArtShape* Shape(uint32_t Spid) const;
    // The shapes of a group (of its groups too), in drawing order.
    std::vector<const TArtShape*> Members(uint32_t GroupSpid) const;
    // The floating picture of a picture-frame shape; null when its BLIP gives no
    // picture.
    std::unique_ptr<TShape> Picture(const TWordFile& F, TDoc& Doc, const TArtShape& Art, const TFspa& Anchor,
                                    TPictureScale Scale) const;

private:
    std::string Dgg;
    std::vector<std::pair<uint64_t, uint64_t>> Blips;   // each FBSE's data and length in Dgg
    std::unordered_map<uint32_t, TArtShape> Shapes;
    std::vector<int64_t> AnchorCps[2];
    std::vector<TFspa> Anchors[2];
};

// Makes a shape a horizontal line when its properties say it is one; frees a shape
// without a picture; otherwise sizes and scales it. Null when nothing is kept.
std::unique_ptr<TShape> FinishPictureShape(std::unique_ptr<TShape> Shape);

} // namespace wwr
} // namespace qv
