#pragma once
// The EPUB package writer's state, shared by the style-sheet analysis, the
// chapter writer and the package writer.
#include "formats/Ebook.h"

#include "document/Formats.h"
#include "foundation/Utils.h"
#include "platform/FontFiles.h"

#include <array>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace qv {

class TDoc;
class TAutoList;
class TField;
class TPar;
class TShape;

namespace ebook {

constexpr int32_t NoLimit = 2147483647;

struct TKindRecord {
    TFrequencyMemList Pars{ParFormatSize};
    TFrequencyMemList Chars{int(sizeof(TCharKey))};
    TCharFormat Base{};
    std::set<int> EmptyClasses;
    int32_t BaseSize() const { return Base[csSize] == UnsetInt32 ? 22 : Base[csSize]; }
};

struct TChapter {
    std::string Name;          // "#" while merged during splitting
    int32_t First = 0;
    int64_t Size = 0;
    WideString Title;
    bool Picture = false;
    bool Merged() const { return !Name.empty() && Name.find('#') != std::string::npos; }
};

struct TManifestItem {
    std::string Id, Href, Media;
};

// A list-level class: the list item's normalised paragraph format, its level's
// number style and its nesting level.
struct TListClass {
    uint8_t Format[ParFormatSize];
    int32_t Style;
    int32_t Level;
};
static_assert(sizeof(TListClass) == ParFormatSize + 8, "list classes are compared as whole records");

struct TGlyph {
    TCharFormat Format{};
    char16_t Code = 0;
    std::string FileName;
};

// One complete write of the book into a work folder.
class TEbookWriter {
public:
    TEbookWriter(TDoc& Document, const TSaveDocAsEbook_Options& Meta) : Doc(Document), Options(Meta) {}

    TDoc& Doc;
    const TSaveDocAsEbook_Options& Options;
    std::string Work;            // ends with "/"
    std::string Ops;             // Work + "Ops/"
    std::string Language = "en";
    std::string Identifier;      // UTF-8
    std::string BracketOpen, BracketClose;
    std::string TocBookmark, StartBookmark;
    std::vector<std::string> Skipped;   // pictures left out

    // Paragraph facts.
    int32_t MainEnd = 0;         // first footnote paragraph
    int32_t NotesEnd = 0;        // one past the last endnote paragraph
    int32_t TopLevel = 0;
    bool SingleSpacing = true;
    std::vector<int32_t> Kinds;  // per paragraph
    std::set<int32_t> PicturePars, MergeStarts;
    std::vector<TChapter> Chapters;
    int32_t FirstNotesChapter = -1, LastNotesChapter = -1;
    TShape* Cover = nullptr;
    int32_t CoverPar = -1;
    int32_t CoverPageChapter = -1;
    std::map<const TField*, int32_t> FieldNumbers;
    std::map<const TField*, int32_t> NoteNumbers;   // references: number in document order

    // Style sheet.
    std::array<TKindRecord, 10> KindRecords;
    TFrequencyMemList ListClasses{int(sizeof(TListClass))};
    std::set<const TAutoList*> HtmlLists;       // numbered lists written as "ol"
    std::map<const TPar*, int32_t> ListNumbers;  // a list item's own number
    std::vector<std::string> CssLines;
    std::vector<std::string> CellStyles, RuleStyles;
    std::vector<TManifestItem> Manifest;
    std::vector<std::pair<std::string, std::string>> PictureFiles;   // (contents key, file name)
    std::vector<TGlyph> Glyphs;
    // Embedded fonts: the installed font files (read once per export), the
    // entries that get a font-face rule and the copied file names, in the
    // order of their source paths.
    std::vector<TInstalledFontFile> InstalledFonts;
    bool InstalledFontsRead = false;
    std::vector<TInstalledFontFile> EmbeddedFonts;
    std::vector<std::string> FontItems;
    int32_t ImageCounter = 0;

    // ---- Paragraph predicates (EbookPackage.cpp) ----
    int32_t KindOf(int32_t Par) const { return Par >= 0 && Par < int32_t(Kinds.size()) ? Kinds[size_t(Par)] : 0; }
    bool IsHeading(int32_t Par) const { return KindOf(Par) > 0 && Par < MainEnd; }
    int32_t HeadingLevel(int32_t Par) const;
    bool IsHidden(int32_t Par) const;
    bool IsFullPagePicture(int32_t Par) const;
    bool IsForcedBreak(int32_t Par) const;
    bool InTable(int32_t Par) const;
    bool IsPictureChapter(size_t Index) const;
    int32_t ChapterLast(size_t Index) const;
    std::string BookmarkHref(const WideString& Name, int32_t Current) const;
    std::string FieldHref(const TField* Field, int32_t Current) const;
    int32_t ChapterOfPar(int32_t Par) const;

    // ---- Package (EbookPackage.cpp) ----
    void Prepare();
    bool Write(int32_t Limit, int32_t& OptionalSplits, int64_t& Total, int64_t& Largest, std::string& Error);
    void SplitChapters(int32_t Limit, int32_t& OptionalSplits);
    void MergeSmallChapters(int32_t Limit);
    std::string WriteOpf();
    std::string WriteNcx();
    void SaveText(const std::string& Path, const std::string& Text);

    // ---- Style sheet (EbookStyles.cpp) ----
    void AnalyseEbookFormats();
    // Copies the files of the fonts the book uses into "Ops/fonts" ("Save and
    // embed" only): not those of the exception list, nor those whose embedding
    // permission forbids it.
    void CollectEbookFonts();
    void BeginEbookStyleSheet();
    void FinishEbookStyleSheet();
    TCharKey MakeKey(const TCharFormat& Running, const TParFormat& Format) const;
    TParFormat ParKey(int32_t Par) const;
    // Lists: whether a paragraph has a list (with its generated number text),
    // whether it is written as an HTML list item, its number and its level.
    bool HasList(int32_t Par) const;
    bool IsHtmlListItem(int32_t Par) const;
    int32_t ListNumberOf(int32_t Par) const;
    int32_t ListLevelOf(int32_t Par) const;
    TListClass ListClassOf(int32_t Par) const;
    void FindHtmlLists();
    int32_t ResolveColor(int32_t Color, int32_t Background) const;
    void NormalizeEbookCharFormat(TCharFormat& F) const;
    std::string CharTag(int32_t Kind) const { return Kind == 0 ? "" : "h" + std::to_string(Kind); }
    std::string Tag(int32_t Kind) const { return Kind == 0 ? "p" : "h" + std::to_string(Kind); }

    // ---- Chapters (EbookChapters.cpp) ----
    int64_t WriteChapterFile(size_t Index);
    void WriteParagraphs(int32_t First, int32_t Last);
    int32_t WriteTable(int32_t First, int32_t Last);
    void WriteContent(int32_t Par);
    void WritePicture(TShape* Shape);
    void WriteSymbolGlyph(char16_t Code);
    void FlushTextRun();
    void WriteFieldMark(TField* Field, bool Start);
    // Closes the open list levels deeper than Level (-1: all of them).
    void CloseLists(int32_t Level);
    void Emit() {
        Lines.push_back(Line);
        Line.clear();
    }

    // Chapter state.
    size_t CurChapter = 0;
    bool PictureChapter = false, CoverChapter = false, BlockPicture = false;
    std::vector<std::string> Lines;
    std::string Line;
    struct TPiece {
        WideString Text;
        bool Raw = false;   // markup: neither escaped nor upper-cased
    };
    std::vector<TPiece> Run;
    std::vector<std::string> PendingAnchors;
    TCharFormat Cur{};
    int32_t CodePage = 1252;
    int32_t CurKind = 0;
    int32_t CurPar = 0;
    int32_t Background = -1;
    TField* Link = nullptr;
    TField* Symbol = nullptr;
    AnsiString SymbolFont;
    bool DropCapOpen = false;
    std::vector<std::string> OpenLists;   // the list tag of each open level
    int32_t OpenListStyle = 0, LastListNumber = 0;
    bool LineStart = true;
    bool InNoteText = false;
    int32_t ParsWritten = 0;

    void AddText(const WideString& Text) { Run.push_back({Text, false}); }
    void AddRaw(const std::string& Markup) { Run.push_back({Utf8ToWideRaw(Markup), true}); }
    static WideString Utf8ToWideRaw(const std::string& S);
    std::string NumberText(const TField* Ref) const;
};

std::string EscapeXmlText(const WideString& Text);

} // namespace ebook
} // namespace qv
