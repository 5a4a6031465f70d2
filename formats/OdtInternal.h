#pragma once
// What the units of the OpenDocument reader share: the name table the reader
// switches on, the reader's state for one read, and the operations of the style
// unit (OdtStyles.cpp) that the text unit (OdtText.cpp) calls. Element and
// attribute names are matched as whole prefixed names ("text:p"), as the usual
// namespace prefixes write them.
#include "document/Formats.h"
#include "formats/OdtReader.h"
#include "foundation/Memory.h"
#include "foundation/XML.h"
#include "platform/Types.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qv {

class TAutoList;
class TDoc;
class TDocReader;
class TField;
class TPar;
class TSection;
class TShape;
class TStyle;
class TStyleList;
class TUnpackedZip;
struct TListLevel;

namespace odt {

// Every element, attribute and keyword the reader switches on, sorted by byte
// value; index 0 is the empty name and stands for every unknown one.
inline constexpr std::array<std::string_view, 190> OdtNames = {
    "",
    "always", "center", "chapter", "char", "content:qdx", "dash", "dc:creator", "dc:date", "dc:description",
    "dc:subject", "dc:title", "document", "dot-dash", "dot-dot-dash", "dotted", "double", "draw:a", "draw:frame",
    "draw:g", "embossed", "end", "engraved", "fo:background-color", "fo:break-before", "fo:color", "fo:font-size",
    "fo:font-style", "fo:font-variant", "fo:font-weight", "fo:hyphenate", "fo:keep-together", "fo:keep-with-next",
    "fo:language", "fo:letter-spacing", "fo:line-height", "fo:margin-bottom", "fo:margin-left", "fo:margin-right",
    "fo:margin-top", "fo:orphans", "fo:page-height", "fo:page-width", "fo:text-align", "fo:text-indent",
    "fo:text-shadow", "fo:text-transform", "fo:widows", "justify", "long-dash", "meta:creation-date",
    "meta:initial-creator", "meta:keyword", "meta:print-date", "none", "normal", "nothing", "number:am-pm",
    "number:day", "number:day-of-week", "number:hours", "number:minutes", "number:month", "number:seconds",
    "number:text", "number:year", "page", "portrait", "right", "section", "small-caps", "solid", "space",
    "style:column", "style:column-sep", "style:columns", "style:default-style", "style:font-name",
    "style:font-relief", "style:letter-kerning", "style:line-height-at-least", "style:line-spacing",
    "style:num-format", "style:print-orientation", "style:style", "style:tab-stop", "style:tab-stop-distance",
    "style:tab-stops", "style:text-line-through-style", "style:text-line-through-type", "style:text-outline",
    "style:text-position", "style:text-scale", "style:text-underline-color", "style:text-underline-style",
    "style:use-window-font-color", "table:table", "table:table-cell", "table:table-column", "table:table-header-rows",
    "table:table-row", "text", "text:a", "text:author-initials", "text:author-name", "text:bibliography-mark",
    "text:bookmark", "text:bookmark-end", "text:bookmark-ref", "text:bookmark-start", "text:chapter",
    "text:character-count", "text:conditional-text", "text:creation-date", "text:creation-time", "text:creator",
    "text:date", "text:description", "text:drop-down", "text:editing-cycles", "text:editing-duration",
    "text:file-name", "text:footnotes-position", "text:h", "text:image-count", "text:index-body", "text:index-title",
    "text:initial-creator", "text:keywords", "text:line-break", "text:list", "text:list-header", "text:list-item",
    "text:list-level-style-bullet", "text:list-level-style-image", "text:list-level-style-number",
    "text:modification-date", "text:modification-time", "text:note", "text:note-ref", "text:numbered-paragraph",
    "text:object-count", "text:outline-level-style", "text:p", "text:page-continuation", "text:page-count",
    "text:page-number", "text:paragraph-count", "text:print-date", "text:print-time", "text:printed-by",
    "text:reference-ref", "text:s", "text:section", "text:sender-city", "text:sender-company", "text:sender-country",
    "text:sender-email", "text:sender-fax", "text:sender-firstname", "text:sender-initials", "text:sender-lastname",
    "text:sender-phone-private", "text:sender-phone-work", "text:sender-position", "text:sender-postal-code",
    "text:sender-state-or-province", "text:sender-street", "text:sender-title", "text:sequence", "text:sequence-ref",
    "text:span", "text:start-numbering-at", "text:start-value", "text:subject", "text:tab", "text:table-count",
    "text:table-index", "text:table-of-content", "text:template-name", "text:text-input", "text:time", "text:title",
    "text:user-defined", "text:user-field-get", "text:word-count", "true", "uppercase", "wave", "zxx",
};

// The index of a name (a constant expression, for case labels); 0 when unknown.
constexpr int32_t Nm(std::string_view Name) {
    size_t Low = 1, High = OdtNames.size();
    while (Low < High) {
        const size_t Mid = (Low + High) / 2;
        if (OdtNames[Mid] < Name) Low = Mid + 1;
        else High = Mid;
    }
    return Low < OdtNames.size() && OdtNames[Low] == Name ? int32_t(Low) : 0;
}

// Attribute helpers: the value ("" when missing), whether it is there, its
// number in the name table.
WideString OdtAttr(const TXML* Node, const char* Name);
bool OdtHasAttr(const TXML* Node, const char* Name);
int32_t OdtAttrId(const TXML* Node, const char* Name);
// A decimal integer (an optional sign and digits); Default when it does not parse.
int32_t OdtIntOr(const WideString& Text, int32_t Default);
// The colour of an attribute value written "#RRGGBB".
int32_t OdtColorValue(const WideString& Value);
// Wide text as the program's 8-bit names and as the reader's UTF-8 ids.
AnsiString OdtNarrow(const WideString& Text);
std::string OdtId(const WideString& Text);
// Round to the nearest integer, halves to the even one, within the int32 range.
int32_t OdtRound(double Value);

// Modes of the walk.
enum TOdtMode : int32_t { omBody = 0, omFootnote = 1, omEndnote = 2, omHeaderFooter = 3 };

// What the reader keeps of a list beyond the model's record.
struct TOdtListInfo {
    std::string XmlId;          // the "xml:id" it was made with
    std::string StyleName;      // the list style it was made from
    uint16_t IndentAdds = 0;    // bit n: level n's indent adds to the paragraph's own
};

// Own and effective formats of a paragraph style the reader resolved.
struct TOdtStyleFormats {
    TCharFormat Char{};
    TParFormat Par{};
};

class TOdtReader {
public:
    TOdtReader(TDocReader& Reader, TUnpackedZip& Zip);
    ~TOdtReader();
    TOdtReader(const TOdtReader&) = delete;
    TOdtReader& operator=(const TOdtReader&) = delete;

    TDocReader& R;
    TDoc& Doc;
    TUnpackedZip& Zip;

    TXML* Content = nullptr;   // content.xml; EmptyXMLNode when missing
    TXML* Styles = nullptr;    // styles.xml
    std::vector<TXML*> Trees;

    int32_t Mode = omBody;
    bool TabsRelativeToIndent = true;
    bool ForInsertion = false;   // read into a story that keeps no sections

    // Automatic styles of both parts, private to the read.
    std::unique_ptr<TStyleList> AutoPar;
    std::unique_ptr<TStyleList> AutoText;
    // Effective formats of the document's paragraph styles and of the automatic
    // paragraph styles, by index.
    std::vector<TOdtStyleFormats> DocEffective;
    std::vector<TOdtStyleFormats> AutoEffective;
    std::map<const TStyle*, WideString> MasterPageOfStyle;
    std::map<const TSection*, WideString> MasterPageOfSection;
    std::map<const TAutoList*, TOdtListInfo> ListInfo;

    // Character formats of the paragraph being read.
    TCharFormat Base{};
    TCharFormat Cur{};
    TCharFormat Emitted{};

    // Block state.
    std::vector<std::unique_ptr<TPar>>* ParList = nullptr;
    bool InPar = false;
    std::vector<const TXML*> Deferred;
    bool DeferredBusy = false;
    TAutoList* CurList = nullptr;
    int32_t ListLevel = -1;
    bool FirstItemPar = false;
    bool ListHeader = false;
    WideString PendingMaster;
    bool HasNoteStart = false;
    TMemory NoteStartContent;
    TMemory NoteStartText;
    bool InSection = false;
    bool InToc = false;
    int32_t TocLimit = 9;
    bool ChapterSeen = false;
    int32_t Depth = 0;
    bool Progress = false;
    // HYPERLINK fields with the table-of-contents limit in force when read.
    std::vector<std::pair<TField*, int32_t>> Hyperlinks;

    // ---- The package (OdtStyles.cpp) ----
    TXML* ParseMember(const std::string& Name);
    bool ContentIsEncrypted();
    void ReadViewSettings(const TXML* Settings);
    void ReadMetaElement(const TXML* Element);

    // ---- Properties and styles (OdtStyles.cpp) ----
    void ReadOdtProperties(const TXML* Props, TParFormat& Par, TCharFormat& Chars);
    void ApplyTabsRelativeToIndent(TParFormat& Format) const;
    int32_t FontOfName(const WideString& Name);
    void ReadOdtStyle(const TXML* Element, bool Automatic, bool Prefixed);
    void ReadOdtStyles();
    // -1 when not found.
    int32_t FindOdtStyle(const TStyleList& List, bool Prefixable, const WideString& Id) const;
    // A paragraph style: index, whether automatic; false when none found.
    bool FindParStyle(const WideString& Id, int32_t& Index, bool& Automatic) const;
    // A text style's own character format; nullptr when none found.
    const TStyle* FindTextStyle(const WideString& Id) const;
    void ReadOdtLevelStyle(const TXML* Element, TAutoList& List);
    void ReadOdtListLevelProperties(const TXML* Element, TAutoList& List, int32_t Level);
    void ReadOdtColumns(const TXML* Element, TSection& Section);
    void ReadOdtHeaderFooter(const TXML* Element, int32_t Slot, TSection& S, TSection* P);
    void ApplyOdtMasterPage(const WideString& Name, TSection& S);
    // The page style a page break without a style name continues with: "Standard",
    // or, in a file that has no master page of that name, the page style in force.
    WideString MasterPageForBreak() const;
    WideString OdtDataStylePicture(const WideString& Name) const;
    const TXML* FindAutomaticStyle(const TXML* Root, const WideString& Name) const;
    // The automatic styles of a part by name (the first of a name wins), made on
    // the first look-up: tables name a style in every row and cell, and a long
    // table's file holds thousands of them.
    mutable std::map<const TXML*, std::unordered_map<WideString, const TXML*>> AutomaticStylesByName;

    // ---- Text (OdtText.cpp) ----
    // BlankTextIsNoText: text of blanks and tabs alone between the elements is left out.
    void ReadOdtElements(const TXML* Element, bool BlankTextIsNoText = false);
    void ReadOdtElement(const TXML* Child);
    void ReadOdtParagraph(const TXML* Element);
    void ReadOdtList(const TXML* Element);
    void ReadOdtListItem(const TXML* Element);
    void ReadOdtNote(const TXML* Element, int32_t Class);
    void ReadOdtNoteCitation(const TXML* Citation, TField* Reference);
    TField* StartOdtField(uint8_t Type);
    void FinishOdtField(const TXML* Element, TField* Field);
    void ReadOdtNumberField(const TXML* Element, uint8_t Type);
    void ReadOdtPlainField(const TXML* Element, uint8_t Type);
    void ReadOdtDateField(const TXML* Element, uint8_t Type);
    void ReadOdtHyperlink(const TXML* Element);
    void ReadOdtBookmark(const TXML* Element, int32_t Kind);
    void ReadOdtSection(const TXML* Element);
    void ReadOdtFrame(const TXML* Element);
    void ReadOdtTableOfContents(const TXML* Element);
    void ReadOdtTableElement(const TXML* Element);
    void AppendOdtText(const WideString& Text);
    void EmitOdtCharFormat();
    void AppendSpecial(uint8_t Code);
    void AppendSuperscriptNoteMark();
    void CloseParagraph();
    void NewCurrentParagraph();
    // Turns the paragraph end that closes Par into a section break carrying Section.
    static void ParEndToSectionBreak(TPar& Par, TSection& Section);
    static bool EndsWithSectionBreak(const TPar& Par);
    // A paragraph about to be freed takes its fields along: those whose start mark
    // it holds leave the document's fields and the open ones.
    void DropFieldsOf(const TPar& Par);
    // Removes the open paragraph a story's walk leaves behind; its marks go behind
    // the end of the paragraph before it, or, when it holds text or stands alone,
    // its fields go with it.
    void DropOpenParagraph(std::vector<std::unique_ptr<TPar>>& Pars);
    // Fix-ups after the walks.
    void DropTrailingSectionBreak();
    void LinkOdtOutlineHyperlinks();
    void FixOdtChapterFields();
    // Pictures: a member named by an "xlink:href" written to a temporary file and
    // made into a picture; nullptr when it is missing, outside the package or not a
    // picture.
    TShape* PictureFromHref(const WideString& Href);
};

} // namespace odt
} // namespace qv
