#pragma once
// What the units of the DOCX reader share: the package (its parts and their
// relationships), the reader's state while it walks the stories, and the small
// value readers of WordprocessingML. Element and attribute names are matched as
// whole prefixed names ("w:p", "r:id"); namespace declarations are never resolved,
// so a package that uses other prefixes reads as empty.
#include "document/Formats.h"
#include "document/Sections.h"
#include "document/TableRow.h"
#include "formats/DocxReader.h"
#include "foundation/XML.h"
#include "platform/Types.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

class TAutoList;
class TDoc;
class TDocReader;
class TField;
class TPar;
class TShape;
class TStyleList;
class TUnpackedZip;

namespace docx {

// ---------------------------------------------------------------------------
// Element names: the local names after "w:" that the reader dispatches on, in
// sorted order; index 0 stands for every other name.

inline constexpr std::array<std::string_view, 106> ElementNames = {
    "", "autoHyphenation", "b", "bookmarkEnd", "bookmarkStart", "br", "caps", "col", "color", "cols",
    "contextualSpacing", "defaultTabStop", "doNotHyphenateCaps", "docDefaults", "drawing", "dstrike", "emboss",
    "endnotePr", "endnoteRef", "endnoteReference", "evenAndOddHeaders", "fldChar", "fldSimple", "footerReference",
    "footnotePr", "footnoteRef", "footnoteReference", "framePr", "headerReference", "highlight", "hyperlink",
    "hyphenationZone", "i", "imprint", "ind", "instrText", "isLgl", "jc", "keepLines", "keepNext", "kern", "kerning",
    "lang", "lnNumType", "lvl", "lvlJc", "lvlPicBulletId", "lvlRestart", "lvlText", "mirrorMargins", "noBreakHyphen",
    "noEndnote", "noProof", "numFmt", "numPr", "numRestart", "numStart", "numStyleLink", "object", "outline",
    "outlineLvl", "p", "pBdr", "pPr", "pStyle", "pageBreakBefore", "pgMar", "pgNum", "pgNumType", "pgSz", "pict",
    "pos", "position", "ptab", "r", "rFonts", "rPr", "rStyle", "sectPr", "shadow", "shd", "smallCaps", "softHyphen",
    "spacing", "start", "strike", "style", "suff", "suppressAutoHyphens", "suppressLineNumbers", "sym", "sz", "t",
    "tab", "tabs", "tbl", "tc", "titlePg", "tr", "trPr", "type", "u", "vertAlign", "w", "widowControl", "zoom",
};

// The index of a local name in the table (a constant expression, for case labels);
// 0 when it is not there.
constexpr int32_t El(std::string_view Local) {
    size_t Low = 1, High = ElementNames.size();
    while (Low < High) {
        const size_t Mid = (Low + High) / 2;
        if (ElementNames[Mid] < Local) Low = Mid + 1;
        else High = Mid;
    }
    return Low < ElementNames.size() && ElementNames[Low] == Local ? int32_t(Low) : 0;
}

// The index of an element's name: longer than two characters, "w:" first, the
// rest in the table; 0 otherwise.
int32_t DocxElementIndex(const TXML* Node);

// ---------------------------------------------------------------------------
// Attribute and value readers

// The attribute's text; empty when it is missing.
WideString AttrText(const TXML* Node, const char* Name);
std::string AttrAscii(const TXML* Node, const char* Name);
bool HasAttr(const TXML* Node, const char* Name);
// A decimal integer (an optional sign, digits, nothing else); false when the
// attribute is missing or does not parse.
bool ParseDocxInt(const WideString& Text, int32_t& Value);
bool AttrInt(const TXML* Node, const char* Name, int32_t& Value);
int32_t AttrIntOr(const TXML* Node, const char* Name, int32_t Default);
// The text of w:val ("" when missing).
std::string ReadDocxVal(const TXML* Node);
// Missing, empty, "on", "1", "true": on; anything else off.
bool ReadDocxToggle(const TXML* Node);
// "on", "1", "true" give true, other values false; a missing attribute leaves Target.
void ReadDocxBoolAttr(const TXML* Node, const char* Name, bool& Target);
// "auto" and text that is not six hexadecimal digits give automatic.
int32_t ParseDocxColor(const std::string& Text);
// A node's text as an integer; Default when it does not parse.
int32_t NodeIntOr(const TXML* Node, int32_t Default);
// Wide text to the program's 8-bit names (style ids, font names, properties).
AnsiString DocxNarrow(const WideString& Text);

// ---------------------------------------------------------------------------
// The package

struct TDocxPart {
    TXML* Root = nullptr;       // EmptyXMLNode when the part is missing
    TXML* Rels = nullptr;       // its relationships, EmptyXMLNode when none
    std::string Name;           // member name ("word/document.xml")
};

class TDocxPackage {
public:
    TDocxPackage(TUnpackedZip& Zip);
    ~TDocxPackage();
    TDocxPackage(const TDocxPackage&) = delete;
    TDocxPackage& operator=(const TDocxPackage&) = delete;

    TUnpackedZip& Zip;
    TXML* Types = nullptr;

    // Parses [Content_Types].xml; false when it has no root element.
    bool ReadContentTypes();
    // The part whose Override has that content type (prefix + suffix; an empty
    // prefix stands for "application/vnd.openxmlformats-officedocument.").
    TDocxPart OpenByType(const std::string& Prefix, const std::string& Suffix, bool Trim);
    // The part a relationship of Owner names (internal targets only).
    TDocxPart OpenByRelId(const TDocxPart& Owner, const WideString& Id, bool Trim);
    TDocxPart OpenMember(const std::string& Name, bool Trim);
    // The Relationship element of Owner with that Id; EmptyXMLNode when none.
    TXML* FindRelationship(const TDocxPart& Owner, const WideString& Id) const;
    // A relationship target resolved against the owner's folder; empty when it
    // leaves the package or is absolute.
    static std::string ResolveTarget(const std::string& OwnerName, const std::string& Target);

private:
    std::vector<TXML*> FTrees;
    // Each member is parsed once per trimming mode, however often it is named.
    std::map<std::pair<std::string, bool>, TXML*> FParsed;
    TXML* Parse(const std::string& Name, bool Trim);
};

// A picture made from member Index (named Member) of a package, through a
// temporary copy of its bytes; nil when the member is damaged, empty or no picture.
TShape* PictureFromPackageMember(TDoc& Doc, TUnpackedZip& Zip, int Index, const std::string& Member);

// ---------------------------------------------------------------------------
// Reader state

constexpr int32_t MaxFieldDepth = 16;

struct TDocxRunState {
    TCharFormat Base{};
    TCharFormat Run{};
    TCharFormat Emitted{};
    int32_t TableDepth = 0;
};

// A row while it is read: what the row record gets, and what only the reading
// needs (the indent, the grid columns before the first cell).
struct TDocxRow {
    TTableRowFormat Format;
    int32_t PercentWidth = UnsetInt32;     // fiftieths of a per cent; 0 not a percentage
    int32_t Indent = 0;
    int32_t GridBefore = 0;
    int32_t LeftEdge = 0;
    std::vector<TTableCell> Cells;
    TPar* LastCellPar = nullptr;           // the paragraph ending the last cell
};

struct TDocxTableState {
    std::vector<int32_t> Grid;
    int32_t Column = 0;
    bool HasRow = false;
    TDocxRow Row;                          // the row being read
    TDocxRow Template;                     // what each row starts from
    std::vector<TXML*> Chain;              // table-style elements that apply
    std::string Cnf;                       // the current cnfStyle string
};

struct TDocxDropCap {
    int32_t Kind = 0;
    int32_t Lines = 0;
    int32_t HSpace = 0;
    int32_t LineHeight = 0;
};

class TDocxReader {
public:
    TDocxReader(TDocReader& Reader, TDocxPackage& Package);

    TDocReader& R;
    TDoc& Doc;
    TDocxPackage& Pkg;

    TDocxPart Main, Current, Footnotes, Endnotes, StylesPart, Numbering;
    std::vector<std::unique_ptr<TPar>>* ParList = nullptr;

    bool InHeader = false;
    bool InNote = false;
    bool InPar = false;
    bool InStyleDef = false;
    bool InBodyParProps = false;
    bool TablesAsText = false;
    bool Progress = false;
    TDocxDropCap DropCap;
    WideString EastAsianFont;
    bool EastAsianFontSet = false;
    AnsiString MinorFont, MajorFont;
    // The font table's character sets by face name (lower case); a face the
    // table does not name, or names in the ANSI set, takes the default set.
    std::map<std::string, int32_t> FontCharsets;

    // Complex fields: one entry per "begin" still open (nil until the field is made).
    std::vector<TField*> FieldStack;
    // Where each open field's result began (paragraph, content size).
    std::vector<std::pair<TPar*, int32_t>> FieldStarts;
    std::array<WideString, MaxFieldDepth> Instr{};
    std::array<bool, MaxFieldDepth> InInstr{};
    int32_t FieldDepth = 0;
    // "begin"s past the last level: their marks are counted, not kept.
    int32_t DroppedDepth = 0;
    TField* PendingCustomRef = nullptr;
    // Open fields and complex-field levels of the stories around the one being read.
    size_t StoryOpenBase = 0;
    size_t StoryStackBase = 0;

    TDocxTableState Table;
    TXML* DefaultTableStyle = nullptr;
    bool DefaultTableStyleLooked = false;

    TNoteSettings FootnoteProps{};
    TNoteSettings EndnoteProps{};

    std::unique_ptr<TStyleList> NumberingStyles;
    // Each paragraph style's formats resolved along its based-on chain.
    std::vector<TCharFormat> StyleChar;
    std::vector<TParFormat> StylePar;
    // The paragraph style of paragraphs that name none (the style marked as the
    // default, else the first).
    int32_t DefaultParStyle = -1;
    std::vector<AnsiString> BookmarkNames;

    // ---- Properties (DocxProps.cpp) ----
    void ReadParProps(const TXML* PPr, TParFormat& Target, bool ApplyListLevel);
    void ReadRunProps(const TXML* RPr, TCharFormat& Target);
    int32_t ReadTabs(const TXML* Tabs);

    // ---- Styles, numbering, settings (DocxStyles.cpp) ----
    void ReadSettings();
    void ReadFontTable();
    // The font-manager entry of a face, in the set the font table gives it.
    int32_t FontOfName(const AnsiString& Face) const;
    void ReadProperties();
    void ReadNumbering();
    void ReadListLevel(TAutoList& List, const TXML* Lvl);
    void ReadStyles();
    TAutoList* FindListByNumId(int32_t Id) const;
    void ReadNoteProps(const TXML* Pr, TNoteSettings& Target);

    // ---- Body (DocxBody.cpp) ----
    void ReadStory(const TXML* Element, bool WithProgress);
    void ReadElement(const TXML* Element, TDocxRunState& S);
    void WalkChildren(const TXML* Element, TDocxRunState& S);
    void EmitRunFormat(TDocxRunState& S);
    void ReadHeaderFooter(int32_t Slot, const WideString& RelId);
    void ReadNoteReference(const TXML* Element, bool Endnote);
    void ReadTextBox(const TXML* Content, TDocxRunState& S);
    void ReadParagraph(const TXML* P, TDocxRunState& S);
    void ReadRun(const TXML* Run, TDocxRunState& S);
    void ReadFieldChar(const TXML* Node);
    void EndComplexField();
    void Append(uint8_t Code, int32_t Value);         // a position-taking item
    void AppendSpecial(uint8_t Code);
    void AppendText(TDocxRunState& S, const WideString& Text);
    void NewParagraph(uint8_t MarkCode);              // 0: no mark
    void AppendFieldStart(TField* Field);
    void AppendFieldEnd(TField* Field, TPar* Par = nullptr);
    void ClosePendingCustomRef();
    TField* StartField(const WideString& Code);

    // ---- Tables and sections (DocxTables.cpp) ----
    void ReadTable(const TXML* Tbl, TDocxRunState& S);
    void ReadRow(const TXML* Tr, TDocxRunState& S);
    void ReadCell(const TXML* Tc, TDocxRunState& S);
    void ReadTableProps(const TXML* TblPr, TDocxRow& Row, int32_t Depth = 0);
    void ReadRowProps(const TXML* TrPr, TDocxRow& Row);
    void ReadCellProps(const TXML* TcPr, TTableCell& Cell);
    void ReadTableStyle(const WideString& Id, TDocxRow& Row, int32_t Depth);
    void MergeCnfStyle(const TXML* Props);
    std::vector<TXML*> MatchTableStyleParts() const;
    void ReadSectionProps(const TXML* SectPr);

    // ---- Pictures (DocxPictures.cpp) ----
    TShape* LoadPicture(const TXML* Element);
    void ReadDrawing(const TXML* Drawing);
    TShape* ReadVmlPicture(const TXML* Element);

};

// The first name of the reader's value tables with that code; nil when none.
const char* DocxUnderlineName(int32_t Code);
const char* DocxBorderName(int32_t Code);
const char* DocxHighlightName(int32_t Color);

// After a read that broke off: one empty paragraph, no stories.
void DropHalfReadText(TDocReader& Reader);

// Fills unset attributes of Destination from Source, joining the tab tables.
void MergeParFormat(TParFormat& Destination, const TParFormat& Source);
// A table with clear stops is replaced by one without them.
void RemoveClearTabs(TParFormat& Format);
// The border element read into a record: style, width, colour, space.
void ReadDocxBorder(const TXML* Node, int32_t& Width, int32_t& Style, int32_t& Color, int32_t& Space);
// w:shd: the colour of w:color for "solid", else of w:fill; Target left when missing.
void ReadDocxShading(const TXML* Node, int32_t& Target);

} // namespace docx

} // namespace qv
