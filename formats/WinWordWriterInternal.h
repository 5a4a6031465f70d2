#pragma once
// What the units of the Word binary writer share: the workspace of one save
// (TWordWriteContext) with the streams it builds, and the sprm encoders.
#include "document/Formats.h"
#include "document/Forward.h"
#include "platform/Types.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qv {

class TDocWriter;
class TShape;
struct TDocSavingOptions;
struct TBorderRecord;
struct TBorderLine;

namespace wwt {

void Put8(std::string& S, uint32_t V);
void Put16(std::string& S, uint32_t V);
void Put32(std::string& S, uint32_t V);
void Set16(std::string& S, size_t At, uint32_t V);
void Set32(std::string& S, size_t At, uint32_t V);
void PutWide(std::string& S, const WideString& Text);
WideString AnsiToWide(const AnsiString& Text);
// A 16-bit count and the UTF-16 units, at most Max of them.
void AppendSttbString(std::string& Buffer, const WideString& Text, size_t Max);

// The program name and version the summary information names.
extern std::string ApplicationName;

// The fc/lcb pairs the writer fills, by their place in the FIB's list.
enum : int {
    fpwStshf = 1, fpwPlcffndRef = 2, fpwPlcffndTxt = 3, fpwPlcfSed = 6, fpwPlcfHdd = 11, fpwPlcfBteChpx = 12,
    fpwPlcfBtePapx = 13, fpwSttbfFfn = 15, fpwPlcfFldMom = 16, fpwPlcfFldHdr = 17, fpwPlcfFldFtn = 18,
    fpwSttbfBkmk = 21, fpwPlcfBkf = 22, fpwPlcfBkl = 23, fpwDop = 31, fpwSttbfAssoc = 32, fpwClx = 33,
    fpwPlcSpaMom = 40, fpwPlcSpaHdr = 41, fpwPlcfendRef = 46, fpwPlcfendTxt = 47, fpwPlcfFldEdn = 48,
    fpwDggInfo = 50, fpwPlfLst = 73, fpwPlfLfo = 74, fpwPlcfBteLvc = 86, fpwSttbListNames = 91,
};

// A page of runs (CHPX or PAPX) being filled.
struct TFkpBuilder {
    bool Pap = false;
    std::vector<uint32_t> Fcs;        // first FC, then each run's limit
    std::vector<uint8_t> Offsets;     // property offset / 2 per run
    std::vector<std::pair<std::string, uint8_t>> Props;   // property lists placed, with their offset / 2
    int32_t Top = 511;                // lowest byte used by property lists
    std::string Pages;                // the finished pages
    std::vector<std::pair<uint32_t, uint32_t>> PageFcs;   // first and last FC of each finished page
    int32_t PageCount = 0;
    bool Empty() const { return Offsets.empty(); }
    // Adds a run; closes the page first when it does not fit.
    void Add(uint32_t First, uint32_t Limit, const std::string& Grpprl);
    void Close();

private:
    bool Fits(int32_t PropSize) const;
};

// One OfficeArt record with its own bytes and its child records; its length is
// filled when it is written.
class TEscherRecord {
public:
    TEscherRecord(uint16_t VerInstance, uint16_t Type) : VerInstance(VerInstance), Type(Type) {}
    TEscherRecord* AddChild(uint16_t VerInstance, uint16_t Type);
    // A 6-byte property entry; the record becomes a property list (version 3)
    // whose instance counts the entries.
    void AddProperty(uint16_t Id, uint32_t Value);
    uint32_t TotalSize() const;
    void WriteTo(std::string& Buffer);

    uint16_t VerInstance;
    uint16_t Type;
    uint32_t Length = 0;
    std::string Body;
    std::vector<std::unique_ptr<TEscherRecord>> Children;
};

struct TWrittenBookmark {
    TField* Field = nullptr;   // null for the program's own markers
    WideString Name;
    int32_t EndIndex = -1;
};

struct TWrittenNote {
    TField* Body = nullptr;
    bool Auto = true;
};

class TWordWriteContext {
public:
    explicit TWordWriteContext(TDocWriter& Writer);
    // Runs every pass and returns the compound file.
    std::string Run();

    TDocWriter& W;
    TDoc& Doc;
    const TDocSavingOptions& R;
    std::string Fib;
    std::string Word;
    std::string Table;
    std::string Data;
    bool HasData = false;
    std::string SummaryStream, DocSummaryStream;
    bool Unicode = true;
    int32_t CodePage = 1252;
    bool SymbolFont = false;          // the current run's font has the symbol character set
    void SetCurrentFont(int32_t Font);
    uint32_t FcMac = 1536;
    int64_t Ccp[4] = {0, 0, 0, 0};   // main, footnotes, headers, endnotes (FIB order)
    int64_t BaseCp = 0;
    int32_t Story = 0;                // 0 main, 1 footnotes, 2 endnotes, 3 headers
    bool MainDone = false;
    bool RangeHasTables = false;
    bool HasPictures = false;
    uint32_t InlineShapes = 0;        // inline pictures written so far; they number their shapes
    int32_t LastParOfRange = -1;
    int32_t FirstParOfRange = 0;     // the main text's first saved paragraph
    // The main text's first row end written and how many of its row's cells lie
    // before the saved range.
    mutable int32_t FirstRowEnd = -1, FirstRowSkip = 0;
    int32_t CurParIndex = -1;
    int32_t ChpxPageCount = 0, PapxPageCount = 0;

    // Styles: the istd of each style of the document's list; the temporary
    // character styles live here only.
    std::vector<int32_t> Istds;
    // The built-in id each style is written with: its own, else the one whose name
    // it bears (a list read from a file names its built-in styles only by name)
    // unless another style holds that id; -1 for a style of the user's.
    std::vector<int32_t> WordStyleIds;
    int32_t FootnoteRefIstd = 11, EndnoteRefIstd = 12;
    int32_t IstdOf(int32_t StyleIndex) const;

    // Runs.
    TCharFormat CurChar{};
    TCharFormat BaseChar{};
    TParFormat BasePar{};
    int32_t GroupStyle = 0;
    uint32_t RunStart = 1536;
    uint32_t PapxEnd = 1536;
    uint32_t ParMarkFc = 0;
    TFkpBuilder Chpx, Papx;
    std::vector<std::pair<std::string, uint32_t>> HugePapx;
    bool InNoteRef = false, NoteRefEndnote = false;
    TField* DropCapOpen = nullptr;
    bool DropCapFrameDone = false;

    // Sections: the CP after each break with the section it ends.
    std::vector<std::pair<int64_t, TSection*>> SectionEnds;

    // Fields, bookmarks, notes, headers.
    std::vector<TField*> OpenFields;
    std::string FieldCps[4], FieldFlds[4];   // main, headers, footnotes, endnotes
    std::vector<TWrittenBookmark> Bookmarks;
    std::vector<int64_t> BookmarkStarts, BookmarkEnds;
    std::vector<int64_t> NoteRefCps[2], NoteTextCps[2];
    std::vector<TWrittenNote> Notes[2];
    std::vector<int64_t> HeaderCps;
    std::vector<WideString> MarkerNames;   // the markers due at the end of the range
    int32_t CollapsedCounter = 1;
    void AddVirtualBookmark(const WideString& Name, int64_t StartCp, int64_t EndCp);
    bool HasBookmarkNamed(const WideString& Name) const;
    void WriteEndMarkers();
    // The picture-bullet index of a list level; -1 when it has none.
    int32_t PictureBulletIndex(const TAutoList* List, int32_t Level) const;

    // Pictures: the pictures of picture bullets in their numbering order with
    // each level's index; the floating shapes written (main text and notes, then
    // the header story) with their anchor CPs and FSPAs.
    std::vector<TShape*> BulletPictures;
    std::map<std::pair<const TAutoList*, int32_t>, int32_t> BulletIndexes;
    std::vector<TShape*> FloatingShapes[2];
    std::string SpaCps[2], Fspas[2];
    void WriteInlinePicture(TShape& Shape, bool Hidden);
    void WriteShapeAnchor(TField* Field);
    void WritePictureBullets();

    void SetPair(int Pair, uint32_t Fc, uint32_t Lcb);
    uint32_t WriteTableBlock(int Pair, const std::string& Block);
    int64_t CpAt(uint32_t Fc) const;
    // CP relative to the current story.
    int64_t StoryCp() const { return CpAt(uint32_t(Word.size())) - BaseCp; }
    void AppendUnit(char16_t C);
    // The last character of the text written so far (0 when there is none).
    uint32_t LastUnitWritten() const {
        if (Word.size() < 2) return 0;
        return Unicode ? uint32_t(uint8_t(Word[Word.size() - 2])) | (uint32_t(uint8_t(Word.back())) << 8)
                       : uint32_t(uint8_t(Word.back()));
    }
    void AppendText(const uint8_t* Bytes, int32_t Count);
    void AppendWide(const WideString& Text);
    int32_t FontCodePageOf(int32_t Font) const;

    // Passes and their parts.
    void FillFibConstants();
    void FinishFib();
    void NumberFontsForWord();
    void PrepareWordStyles();
    void CollectPictureBullets();
    void AddMarkerBookmarks();
    void RemoveMarkerBookmarks();
    void AddCollapsedMarker(TPar& P);
    void WriteStyleSheet();
    void WriteStories();
    int64_t WriteStoryRange(int32_t StartPar, int32_t StartOffset, int32_t EndPar, int32_t EndOffset);
    void WriteParagraph(int32_t Index, int32_t Start, int32_t End);
    void StartGroup(int32_t StyleIndex);
    void EndRun();
    void WriteSpecialRun(char16_t Char, bool Vanish);
    void WriteParagraphEnd(TPar& P, bool Extra);
    void WriteExtraParagraphMark(int32_t ParIndex, bool OutsideTable = false);
    void WriteInlineShape(int32_t Ref);
    void WriteFieldMark(TField* Field, bool Start);
    bool WriteNoteStories(bool Endnotes);
    bool WriteHeaderStories();
    void CloseFkpPages();
    void WriteDrawingGroup();
    void WriteHeaderPlex();
    void WriteBinTables();
    void WriteSectionTable();
    void WriteShapePlexes();
    void WriteNotePlcs();
    void WriteBookmarkTables();
    void WriteFieldPlcs();
    void WriteListTables();
    void WriteClx();
    void WriteFontTable();
    void WriteDop();
    void WriteAssocAndSummary();

    // Encoders.
    int32_t FtcOf(int32_t Font) const;
    void EncodeCharSprms(const TCharFormat& F, std::string& G) const;
    void EncodeParSprms(const TParFormat& F, std::string& G, bool StyleSheet, const TParFormat* StyleEffective) const;
    void EncodeTabsOperand(const TParFormat& F, bool StyleSheet, const TParFormat* StyleEffective, int32_t StyleIndex,
                           std::string& G) const;
    // Skip: leading cells of the row that lie wholly before the saved range.
    void EncodeTableRowSprms(TTableRow& Row, std::string& G, int32_t Skip = 0) const;
    int32_t CellsBeforeRange(const TPar& RowEnd) const;
    std::string EncodeRunFormat() const;
    std::string PrepareParGrpprl(const TParFormat& Own, TPar* P, bool RowEnd);
    void MoveHugePapx(std::string& G);
};

bool NeedsUnicodeText(TWordWriteContext& C);
// The sprm with its operand.
void Sprm8(std::string& G, uint16_t Code, uint32_t V);
void Sprm16(std::string& G, uint16_t Code, uint32_t V);
void Sprm32(std::string& G, uint16_t Code, uint32_t V);
void EncodeBrcSprm(const TBorderRecord& B, uint16_t Code, std::string& G);
// The character format in effect at a content byte: the paragraph's format items up to it.
TCharFormat FormatBefore(const TPar& P, int32_t Byte);
int32_t NearestIco(int32_t Color);

} // namespace wwt
} // namespace qv
