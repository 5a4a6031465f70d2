#pragma once
// The DOCX writer: a document (or a range of it) as an Office Open XML package.
// The parts are built as XML trees in a private staging folder, zipped there, and
// the archive's bytes go out through the save routine's writer, which puts them in
// place of the target only when everything was written.
#include "document/DocPos.h"
#include "document/Formats.h"
#include "platform/Types.h"

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace qv {

class TDoc;
class TDocWriter;
class TField;
class TShape;
class TStyle;
class TXML;
class TSection;
struct TNoteSettings;

// WriteSucceeded or WriteFailed (files/DocWriter.h).
int32_t WriteDocxPackage(TDocWriter& Writer);

namespace docx {

// A character style that lives only while one package is written (the note
// reference styles).
struct TDocxTempStyle {
    AnsiString Name;
    AnsiString Id;
    int32_t BuiltIn = -1;
    TCharFormat Format{};
};

// What one story write keeps (the main text, a note, a header or footer).
struct TDocxStoryState {
    int32_t Story = 0;
    int32_t InTable = 0;                 // -1: tables come out as plain paragraphs
    TDocPos RangeEnd{};
    std::vector<TField*> PutOffEnds;     // field ends due at the next paragraph
};

// What one paragraph write keeps.
struct TDocxParState {
    TXML* P = nullptr;
    TXML* PPr = nullptr;
    TXML* Run = nullptr;
    TCharFormat Format{};
    int32_t StyleIndex = 0;
    uint32_t CodePage = 1252;
    bool EndReached = false;
};

class TDocxWriter {
public:
    TDocxWriter(TDocWriter& Writer);
    ~TDocxWriter();
    TDocxWriter(const TDocxWriter&) = delete;
    TDocxWriter& operator=(const TDocxWriter&) = delete;

    TDocWriter& W;
    TDoc& Doc;

    std::string Staging;                 // ends with "/"
    std::string PartsRoot() const { return Staging + "parts/"; }
    std::vector<TXML*> Parts;            // every part tree, written at the end
    TXML* Types = nullptr;
    TXML* PackageRels = nullptr;
    TXML* DocumentPart = nullptr;
    std::map<const TXML*, TXML*> RelsOf; // part root -> its relationships root
    std::array<bool, 6> DefaultDeclared{};
    int32_t RelCounter = 0;
    int32_t ImageCounter = 0;
    int32_t HeaderCounter = 1;
    int32_t FooterCounter = 1;
    TXML* NotesRoot[2] = {nullptr, nullptr};   // footnotes, endnotes
    int32_t NoteIds[2] = {0, 0};
    TXML* PicturePart = nullptr;         // the part whose relationships take pictures

    // Pictures: the media names written, the sources stored (path, size, media
    // name) and the member-to-source map the ZIP writer reads.
    std::vector<std::string> MediaNames;
    struct TSource {
        std::string Path;
        int64_t Size = 0;
        std::string Media;
    };
    std::vector<TSource> Sources;
    std::map<std::string, std::string> SourceMap;

    // Styles: each style's formats resolved along its chain and filled from the
    // defaults; the note reference styles of this save.
    std::vector<TCharFormat> StyleChar;
    std::vector<TParFormat> StylePar;
    std::vector<TDocxTempStyle> TempStyles;
    int32_t FootnoteRefStyle = -1;       // index into TempStyles
    int32_t EndnoteRefStyle = -1;
    bool WritingStyles = false;
    TCharFormat DefaultChars{};
    // The font-manager entries named by rFonts, in the order first met.
    std::vector<int32_t> WrittenFonts;

    // Shared by all stories.
    std::vector<TField*> OpenMarks;
    TField* PendingDropCap = nullptr;
    bool InFieldCode = false;
    bool FootnoteRefActive = false;
    bool EndnoteRefActive = false;

    int32_t Write();

    // ---- Package (DocxWritePackage.cpp) ----
    TXML* NewPart(const std::string& Name, const std::string& RootName);
    void AddDefaultType(int Index);
    void AddOverride(const std::string& PartName, const std::string& ContentType);
    std::string AddRelationship(TXML* Owner, const std::string& Type, const std::string& Target);
    void AddNamespaces(TXML* Root);

    // ---- Properties, settings, styles, numbering (DocxWritePackage.cpp) ----
    void WriteProperties();
    void WriteSettings();
    void PrepareStyles();
    void WriteNumbering();
    void WriteStyles();
    void WriteFontTable();
    void WriteVmlPictureBullet(TShape& Shape, TXML* Parent);

    // ---- Property elements (DocxWriteProps.cpp) ----
    TXML* WriteParProps(const TParFormat& F, TXML* Parent, const TField* DropCap = nullptr, TXML* Existing = nullptr);
    void WriteRunProps(const TCharFormat& F, TXML* Parent);
    void WriteTabs(TXML* Tabs, const TParFormat& F);
    AnsiString StyleIdOfSlot(int32_t Index) const;

    // ---- Body (DocxWriteBody.cpp) ----
    void WriteStory(const TDocRange& Range, TXML* PartRoot, TXML* Parent);
    void WriteRange(const TDocRange& Range, TXML* Parent, TDocxStoryState& S);
    void WriteTable(int32_t FirstPar, const TDocRange& Range, TXML* Parent, TDocxStoryState& S, int32_t& Next);
    void WriteParagraph(int32_t Index, int32_t Start, int32_t End, TXML* Parent, TDocxStoryState& S);
    TXML* CurrentRun(TDocxParState& P);
    TXML* CurrentText(TDocxParState& P);
    void WriteFieldMark(TField* Field, bool Start, TDocxParState& P, TDocxStoryState& S);
    void WriteNoteReference(TField* Field, TDocxParState& P);
    TXML* EnsureNotesPart(int Kind);
    void WriteHeaderFooter(TSection& Section, int Slot, TXML* SectPr);
    void WriteSectionProps(TSection& Section, TXML* Parent);
    void WriteNoteProps(const TNoteSettings& Settings, TXML* Element);
    void WriteShape(TShape& Shape, TXML* Run);
    std::string WriteMedia(TShape& Shape);

    const TDocRange& Range() const;
};

// Property-value texts shared with the reader.
AnsiString DocxColorText(int32_t Color);
void WriteDocxBorder(int32_t Width, int32_t Style, int32_t Color, int32_t Space, bool WithSpace, TXML* Element);
// The bare element for a switched-on toggle, w:val="0" for an off one.
void AddDocxToggleVal(TXML* Element, int32_t Value);
// The letters and digits of a name.
AnsiString DocxIdOfName(const AnsiString& Name);

} // namespace docx
} // namespace qv
