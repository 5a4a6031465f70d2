// The DOCX body as it is written: paragraphs and runs as differences from their
// styles, tables from their row records, fields as complex fields, bookmarks,
// notes into the notes parts, headers and footers into parts of their own, the
// section properties, and pictures as DrawingML (rules and bullets as VML).
#include "formats/DocxWriter.h"

#include "document/Doc.h"
#include "document/DocGraphic.h"
#include "document/Fields.h"
#include "document/Lists.h"
#include "document/Par.h"
#include "document/Sections.h"
#include "document/Shape.h"
#include "document/Styles.h"
#include "document/TableRow.h"
#include "files/DocWriter.h"
#include "formats/DocxInternal.h"
#include "foundation/Files.h"
#include "foundation/Locale.h"
#include "foundation/Units.h"
#include "foundation/XML.h"
#include "platform/WinApi.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>

namespace qv {
namespace docx {

namespace {

// Both schema addresses are written as namespace declarations right where their prefixes are used
// in WriteShape. The picture one is also the uri of a:graphicData, so the two places must keep the
// same text.
const char* const DrawingMain = "http://schemas.openxmlformats.org/drawingml/2006/main";
const char* const DrawingPicture = "http://schemas.openxmlformats.org/drawingml/2006/picture";

// What the stories share, kept aside while a note or a header is written in the
// middle of another story.
struct TDocxSharedState {
    // Fields whose start has been written and whose end has not, oldest first. WriteFieldMark adds
    // and removes them, and the last paragraph of a story closes whatever is left.
    std::vector<TField*> OpenMarks;
    // The drop cap whose letters are being written, or null. It is set at the start of a paragraph
    // and cleared when that field's end is met.
    TField* PendingDropCap = nullptr;
    // True just while the begin, code, separate and end runs of a complex field are made;
    // CurrentRun then leaves the font out.
    bool InFieldCode = false;
    bool FootnoteRef = false;
    bool EndnoteRef = false;
};

// Puts the writer into a fresh state for a nested story and gives the outer state back on leaving.
// Without it the last paragraph of a note would close the bookmarks and fields still open in the
// body, since WriteParagraph ends every open mark there.
class TDocxWriteStoryScope {
public:
    explicit TDocxWriteStoryScope(TDocxWriter& Writer) : FW(Writer) {
        // The values go in by position, so their order must match the fields of TDocxSharedState.
        FSaved = {std::move(Writer.OpenMarks), Writer.PendingDropCap, Writer.InFieldCode, Writer.FootnoteRefActive,
                  Writer.EndnoteRefActive};
        // A vector that was moved from has no guaranteed contents, so it is emptied explicitly
        // before the nested story uses it.
        Writer.OpenMarks.clear();
        Writer.PendingDropCap = nullptr;
        Writer.InFieldCode = Writer.FootnoteRefActive = Writer.EndnoteRefActive = false;
    }
    ~TDocxWriteStoryScope() {
        FW.OpenMarks = std::move(FSaved.OpenMarks);
        FW.PendingDropCap = FSaved.PendingDropCap;
        FW.InFieldCode = FSaved.InFieldCode;
        FW.FootnoteRefActive = FSaved.FootnoteRef;
        FW.EndnoteRefActive = FSaved.EndnoteRef;
    }
    // A copy would put the saved state back a second time, by then with an emptied list of marks.
    TDocxWriteStoryScope(const TDocxWriteStoryScope&) = delete;
    TDocxWriteStoryScope& operator=(const TDocxWriteStoryScope&) = delete;

private:
    TDocxWriter& FW;
    TDocxSharedState FSaved;
};

// A run counts as empty when it has no children or just its properties, so that it would show
// nothing in the document.
bool DocxRunIsEmpty(const TXML* Run) {
    return Run->Items.empty() || (Run->Items.size() == 1 && Run->Items[0]->Name == "w:rPr");
}

// A child put in front of the others (w:pPr must lead its paragraph).
TXML* AddFirstChild(TXML* Parent, const std::string& Name) {
    TXML* Child = Parent->AddChild(Name);
    // The new child was appended last; the rotation brings it to the front and keeps the order of
    // the rest: a, b, new becomes new, a, b.
    std::rotate(Parent->Items.begin(), Parent->Items.end() - 1, Parent->Items.end());
    return Child;
}

// The type "dxa" means twentieths of a point, so a width of 1440 is one inch.
void AddDocxTwipsWidth(int32_t Width, TXML* Element) {
    Element->AddWAttrInt("w", Width);
    Element->AddWAttr("type", "dxa");
}

// A file that can't be opened counts as different, so the caller stores the picture again instead
// of sharing one. The form of std::equal with both ends also copes with files of different
// lengths.
bool SameFileContents(const std::string& A, const std::string& B) {
    std::ifstream FA(A, std::ios::binary), FB(B, std::ios::binary);
    if (!FA || !FB) return false;
    return std::equal(std::istreambuf_iterator<char>(FA), std::istreambuf_iterator<char>(),
                      std::istreambuf_iterator<char>(FB), std::istreambuf_iterator<char>());
}

std::string GeneralNumber(double Value) {
    char Text[32];
    std::snprintf(Text, sizeof Text, "%g", Value);
    return Text;
}

} // namespace

// ---------------------------------------------------------------------------
// Stories and ranges

void TDocxWriter::WriteStory(const TDocRange& Range, TXML* PartRoot, TXML* Parent) {
    // The state lives as long as one story and is handed by reference through ranges, tables and
    // paragraphs, so field ends put off in one cell or paragraph reach the next.
    TDocxStoryState S;
    S.Story = Doc.StoryOfPar(Range.Start.Par);
    S.RangeEnd = Range.End;
    // At 0 WriteRange may open tables. At -1 it writes table paragraphs as plain ones, for a range
    // that does not cover its starting cell, and WriteParagraph then takes up no drop cap.
    S.InTable = RangeCoversStartCell(Doc, Range) ? 0 : -1;
    // Picture relationships belong to the part that holds the picture. The old part is put back
    // afterwards because a note or header is written in the middle of the body.
    TXML* SavedPart = PicturePart;
    PicturePart = PartRoot;
    WriteRange(Range, Parent, S);
    PicturePart = SavedPart;
    // Notes, headers and footers have no section properties of their own, and a copied table
    // selection goes without them too.
    if (S.Story != stMain || Doc.FileState.TableSelectionCopy) return;
    TSection* Section = Doc.SectionOfPar(Range.End.Par);
    // The section properties go directly under the parent when the range reaches the very end of a
    // section whose last paragraph has no section break. Where there is a break, WriteParagraph
    // has already put them into that paragraph's properties.
    if (Section && Section->LastPar == Range.End.Par && Range.End.Offset >= Doc.ParLength(Range.End.Par) &&
        !Doc.Par(Range.End.Par)->SectionBreak())
        WriteSectionProps(*Section, Parent);
}

// Alternates between stretches of plain paragraphs and whole tables. WriteTable calls back here
// for the contents of each cell it writes, with the same story state.
void TDocxWriter::WriteRange(const TDocRange& Range, TXML* Parent, TDocxStoryState& S) {
    int32_t Par = Range.Start.Par;
    while (Par <= Range.End.Par && Par < Doc.ParCount()) {
        if (S.InTable != 0 || !Doc.IsTablePar(Par)) {
            do {
                // Just the first and last paragraphs are cut. For a range from paragraph 3, offset
                // 5, to paragraph 6, offset 2, paragraph 3 starts at 5, paragraphs 4 and 5 go out
                // whole, and 6 ends at 2.
                const int32_t Start = Par == Range.Start.Par ? Range.Start.Offset : 0;
                const int32_t End = Par == Range.End.Par ? Range.End.Offset : Doc.ParLength(Par);
                WriteParagraph(Par, Start, End, Parent, S);
                ++Par;
            } while (Par <= Range.End.Par && Par < Doc.ParCount() && !(S.InTable == 0 && Doc.IsTablePar(Par)));
        } else {
            int32_t Next = Par + 1;
            // While the count is 1, the call for a cell's contents takes the paragraph branch.
            // Without this the cell's paragraphs would be seen as a table again and the recursion
            // would not end.
            ++S.InTable;
            WriteTable(Par, Range, Parent, S, Next);
            --S.InTable;
            // Moves on by at least one paragraph whatever WriteTable returned, so the loop can't
            // stand still.
            Par = std::max(Next, Par + 1);
        }
    }
}

// ---------------------------------------------------------------------------
// Tables

namespace {

// The table-level properties of a row; with First, only those that differ. The
// table's own (First nil) also take its indent and the fixed layout, each in its
// place of the schema's order.
void WriteDocxTableLevelProps(const TTableRow* First, const TTableRow& Row, TXML* Element, int32_t Indent = 0) {
    const TTableRowFormat& F = Row.Format;
    if (Row.PercentWidth != 0 && (!First || First->PercentWidth != Row.PercentWidth)) {
        TXML* Width = Element->AddChild("w:tblW");
        Width->AddWAttr("type", "pct");
        Width->AddWAttrInt("w", Row.PercentWidth);
    }
    if (!First || First->Format.Alignment != F.Alignment) {
        static const char* const Names[] = {"left", "center", "right"};
        // Values above 2 are written as "right", which keeps the index inside the table.
        Element->AddChild("w:jc")->AddWVal(Names[std::min<int>(F.Alignment, 2)]);
    }
    if (!First) AddDocxTwipsWidth(Indent, Element->AddChild("w:tblInd"));
    // Two values mean no colour of its own, automatic and unset. The table itself gets w:shd just
    // for a real colour, but a later row gets it for any difference from the first, so it can also
    // go back from a shaded first row.
    const bool Shaded = F.Background != ColorAutomatic && F.Background != UnsetInt32;
    if ((!First && Shaded) || (First && First->Format.Background != F.Background)) {
        TXML* Shd = Element->AddChild("w:shd");
        Shd->AddWVal("clear");
        Shd->AddWAttr("fill", DocxColorText(F.Background));
    }
    if (!First) Element->AddChild("w:tblLayout")->AddWAttr("type", "fixed");
    if (!First || First->Format.Paddings != F.Paddings) {
        TXML* Mar = Element->AddChild("w:tblCellMar");
        // Row paddings are stored left, top, right, bottom and written top, left, bottom, right,
        // hence the indexes 1, 0, 3, 2. Cell paddings in WriteTable are stored in another order,
        // so the two tables can't be shared.
        static const std::pair<int, const char*> Sides[] = {{1, "w:top"}, {0, "w:left"}, {3, "w:bottom"}, {2, "w:right"}};
        for (const auto& [Side, Name] : Sides) {
            TXML* Node = Mar->AddChild(Name);
            Node->AddWAttrInt("w", F.Paddings[size_t(Side)]);
            Node->AddWAttr("type", "dxa");
        }
    }
}

// Finds the nearest edge rather than an exact one, so small differences between rows still land on
// a grid line. With edges 0, 1000, 2000 the edge 990 gives 1. A tie such as 1500 also gives 1,
// because a later edge must be strictly nearer. An empty list gives 0.
int32_t GridIndexOf(const std::vector<int32_t>& Edges, int32_t Edge) {
    int32_t Best = 0;
    for (size_t I = 0; I < Edges.size(); ++I)
        if (std::abs(Edges[I] - Edge) < std::abs(Edges[size_t(Best)] - Edge)) Best = int32_t(I);
    return Best;
}

} // namespace

// Writes the rows that touch the range as one w:tbl. The column edges of all these rows are merged
// into one grid, and rows and cells are then placed by their indexes in it. Next receives the
// first paragraph after the table, where WriteRange goes on.
void TDocxWriter::WriteTable(int32_t FirstPar, const TDocRange& Range, TXML* Parent, TDocxStoryState& S, int32_t& Next) {
    std::vector<TTableRowPars> All = TableRowParsOf(Doc, FirstPar);
    std::vector<TTableRowPars> Rows;
    // Keeps the rows that end at or after the first paragraph, begin inside the range and have a
    // record; the code below uses the record without checking it again.
    for (TTableRowPars& R : All)
        if (R.End >= FirstPar && R.First <= Range.End.Par && R.Row) Rows.push_back(std::move(R));
    if (Rows.empty()) {
        // Not a table after all: the paragraph goes out as it is.
        const int32_t Start = FirstPar == Range.Start.Par ? Range.Start.Offset : 0;
        const int32_t End = FirstPar == Range.End.Par ? Range.End.Offset : Doc.ParLength(FirstPar);
        WriteParagraph(FirstPar, Start, End, Parent, S);
        Next = FirstPar + 1;
        return;
    }
    Next = Rows.back().End + 1;
    std::vector<TTableRow*> Records;
    for (const TTableRowPars& R : Rows) Records.push_back(R.Row);
    std::vector<int32_t> Edges = Doc.GetColumnBoundaries(FirstPar, &Records, false);
    // std::unique drops only neighbouring duplicates, so the edges must be sorted first. A
    // duplicate left in would become a grid column of width 0.
    std::sort(Edges.begin(), Edges.end());
    Edges.erase(std::unique(Edges.begin(), Edges.end()), Edges.end());
    // The leftmost edge of the rows becomes the indent of the whole table; rows that start
    // elsewhere are told apart from it below.
    int32_t Smallest = Records.front()->LeftEdge;
    for (const TTableRow* Row : Records) Smallest = std::min(Smallest, Row->LeftEdge);

    TXML* Tbl = Parent->AddChild("w:tbl");
    TXML* TblPr = Tbl->AddChild("w:tblPr");
    // The first row's format stands for the table. The later rows are compared with that same
    // record and write just their differences.
    WriteDocxTableLevelProps(nullptr, *Records.front(), TblPr, Smallest);
    TXML* Grid = Tbl->AddChild("w:tblGrid");
    // The grid has one column fewer than there are edges: 0, 1000, 2500 gives widths 1000 and
    // 1500.
    for (size_t I = 1; I < Edges.size(); ++I) Grid->AddChild("w:gridCol")->AddWAttrInt("w", Edges[I] - Edges[I - 1]);

    for (size_t RowIndex = 0; RowIndex < Rows.size(); ++RowIndex) {
        const TTableRowPars& RP = Rows[RowIndex];
        const TTableRow& Row = *RP.Row;
        TXML* Tr = Tbl->AddChild("w:tr");
        // The first row is the one the table's properties came from, so it can have no exceptions.
        if (RowIndex > 0) {
            TXML* Ex = Tr->AddChild("w:tblPrEx");
            WriteDocxTableLevelProps(Records.front(), Row, Ex);
            // A row like the first leaves the exceptions empty, and they are taken out again. The
            // element is still the last child of the row here, so it must be removed before w:trPr
            // is added.
            if (Ex->Items.empty()) {
                ReleaseXMLTree(Ex);
                Tr->Items.pop_back();
            }
        }
        TXML* TrPr = Tr->AddChild("w:trPr");
        // The number of grid columns left free before the row's first cell. With edges 0, 500,
        // 2000 a row starting at 500 skips one.
        const int32_t Before = GridIndexOf(Edges, Row.LeftEdge);
        if (Before > 0) TrPr->AddChild("w:gridBefore")->AddWAttrInt("val", Before);
        if (!Row.Cells.empty()) {
            // The last edge has the index size - 1, and the distance to it is the number of
            // columns left free at the end. With four edges and a row ending at index 2, one
            // column remains.
            const int32_t After = int32_t(Edges.size()) - 1 - GridIndexOf(Edges, Row.Cells.back().RightEdge);
            if (After > 0) TrPr->AddChild("w:gridAfter")->AddWAttrInt("val", After);
        }
        if (Row.LeftEdge != Smallest) AddDocxTwipsWidth(Row.LeftEdge, TrPr->AddChild("w:wBefore"));
        TXML* Height = TrPr->AddChild("w:trHeight");
        Height->AddWAttrInt("val", std::abs(Row.Format.Height));
        // The sign of the height carries the rule: -400 is written as exactly 400, 400 as at least
        // 400, and 0 as automatic.
        Height->AddWAttr("hRule", Row.Format.Height == 0 ? "auto" : Row.Format.Height < 0 ? "exact" : "atLeast");
        if (Row.Format.KeepTogether) TrPr->AddChild("w:cantSplit");
        if (Row.Format.HeaderRow) TrPr->AddChild("w:tblHeader");

        int32_t Left = Row.LeftEdge;
        // The record and the paragraphs may disagree on the number of cells; the smaller count
        // keeps both indexes valid.
        const size_t CellCount = std::min(Row.Cells.size(), RP.Cells.size());
        for (size_t C = 0; C < CellCount; ++C) {
            const TTableCell& Cell = Row.Cells[C];
            const auto [CellFirst, CellLast] = RP.Cells[C];
            // The cell's paragraphs are cut to the range, and a cell wholly outside it comes out
            // with From greater than To.
            const int32_t From = std::max(CellFirst, Range.Start.Par);
            const int32_t To = std::min(CellLast, Range.End.Par);
            const int32_t CellLeft = Left;
            // The edge moves on before the check below, so a cell that is skipped still gives the
            // next one its correct left side.
            Left = Cell.RightEdge;
            if (From > To) continue;
            TXML* Tc = Tr->AddChild("w:tc");
            TXML* TcPr = Tc->AddChild("w:tcPr");
            // The number of grid columns the cell covers. With edges 0, 1000, 2500 a cell from 0
            // to 2500 covers two, and one from 0 to 1000 needs no w:gridSpan.
            const int32_t Span = GridIndexOf(Edges, Cell.RightEdge) - GridIndexOf(Edges, CellLeft);
            if (Span > 1) TcPr->AddChild("w:gridSpan")->AddWAttrInt("val", Span);
            const TTableCellFormat& CF = Cell.Format;
            // The top cell of a vertical merge restarts it and the ones below continue it.
            // FirstMerged is tested first, so it wins where both flags are set.
            if (Cell.FirstMerged) TcPr->AddChild("w:vMerge")->AddWVal("restart");
            else if (Cell.Merged) TcPr->AddChild("w:vMerge")->AddWVal("continue");
            TXML* Borders = TcPr->AddChild("w:tcBorders");
            static const char* const BorderNames[] = {"w:left", "w:top", "w:right", "w:bottom"};
            // Borders are stored left, top, right, bottom but written top, left, bottom, right, so
            // the sides are visited as 1, 0, 3, 2.
            for (size_t Side : {size_t(1), size_t(0), size_t(3), size_t(2)}) {
                const TBorderLine& B = CF.Borders[Side];
                WriteDocxBorder(B.Width, B.Style, B.Color, 0, false, Borders->AddChild(BorderNames[Side]));
            }
            if (CF.Background != ColorAutomatic && CF.Background != UnsetInt32) {
                TXML* Shd = TcPr->AddChild("w:shd");
                Shd->AddWVal("clear");
                Shd->AddWAttr("fill", DocxColorText(CF.Background));
            }
            // Paddings are kept top, left, right, bottom.
            if (std::any_of(CF.Paddings.begin(), CF.Paddings.end(), [](int32_t P) { return P != UnsetInt32; })) {
                TXML* Mar = TcPr->AddChild("w:tcMar");
                static const std::pair<int, const char*> Sides[] = {{0, "w:top"}, {1, "w:left"}, {3, "w:bottom"}, {2, "w:right"}};
                for (const auto& [Side, Name] : Sides)
                    if (CF.Paddings[size_t(Side)] != UnsetInt32) AddDocxTwipsWidth(CF.Paddings[size_t(Side)], Mar->AddChild(Name));
            }
            if (CF.RelativeWidth) {
                TXML* Flag = TcPr->AddChild("qdx:tcRelativeWidth");
                Flag->Tag = 1;
            }
            static const char* const Align[] = {"top", "center", "bottom"};
            TcPr->AddChild("w:vAlign")->AddWVal(Align[std::min<int>(CF.VerticalAlign, 2)]);
            TDocRange CellRange{};
            CellRange.Start.Par = From;
            // The offsets of the whole range apply just where the cell holds its first or last
            // paragraph; elsewhere the cell goes out from 0 to the full length of its last
            // paragraph.
            CellRange.Start.Offset = From == Range.Start.Par ? Range.Start.Offset : 0;
            CellRange.End.Par = To;
            CellRange.End.Offset = To == Range.End.Par ? Range.End.Offset : Doc.ParLength(To);
            // The state is passed on unchanged, so S.RangeEnd still means the end of the story.
            // Fields that span several cells therefore stay open at the end of a cell.
            WriteRange(CellRange, Tc, S);
        }
    }
}

// ---------------------------------------------------------------------------
// Paragraphs and runs

TXML* TDocxWriter::CurrentRun(TDocxParState& P) {
    // P.Run is null whenever the format has changed or a mark has come between. Callers set it to
    // null to force a new run, and the next content creates one here with the format then in
    // force.
    if (P.Run) return P.Run;
    // A run that got no content before the format changed again is dropped, so that it does not
    // stay in the paragraph as an empty element.
    if (!P.P->Items.empty() && P.P->Items.back()->Name == "w:r" && DocxRunIsEmpty(P.P->Items.back())) {
        ReleaseXMLTree(P.P->Items.back());
        P.P->Items.pop_back();
    }
    P.Run = P.P->AddChild("w:r");
    // The run is compared with what the paragraph style already gives, or with the document
    // defaults when the style has no entry.
    TCharFormat Base = P.StyleIndex >= 0 && size_t(P.StyleIndex) < StyleChar.size() ? StyleChar[size_t(P.StyleIndex)] : DefaultChars;
    TCharFormat F = P.Format;
    const int32_t RefStyle = FootnoteRefActive ? FootnoteRefStyle : EndnoteRefActive ? EndnoteRefStyle : -1;
    if (RefStyle >= 0) {
        // The reference style's own settings are laid over the base first, so the run names the
        // style and does not repeat them as direct formatting.
        CharFormatOverwriteSet(Base, TempStyles[size_t(RefStyle)].Format);
        // The writer's added styles are numbered after the document's own: with 20 document
        // styles, added style 1 becomes 21.
        F[csCharStyle] = Doc.Styles->Count() + RefStyle;
    }
    // What equals the base is unset here, on a copy. P.Format keeps the full format, against which
    // later changes are compared.
    CharFormatUnsetEqual(F, Base);
    if (InFieldCode) F[csFont] = UnsetInt32;
    WriteRunProps(F, P.Run);
    return P.Run;
}

TXML* TDocxWriter::CurrentText(TDocxParState& P) {
    TXML* Run = CurrentRun(P);
    // Text is joined to a w:t just when that is the run's last child. After a tab or a break a new
    // one is needed, or "a", tab, "b" would come out as "ab" and a tab.
    if (!Run->Items.empty() && Run->Items.back()->Name == "w:t") return Run->Items.back();
    return Run->AddChild("w:t");
}

// Writes the part of one paragraph between two character offsets. It walks the stored content
// once, turning text bytes into w:t and items into format changes, breaks, pictures and field
// marks. A drop cap makes it write two w:p elements.
void TDocxWriter::WriteParagraph(int32_t Index, int32_t Start, int32_t End, TXML* Parent, TDocxStoryState& S) {
    TPar* Par = Doc.Par(Index);
    if (!Par) return;
    // This comes before the content's bytes and indexes are read below.
    Par->Normalize();
    if (S.Story == stMain) {
        ++W.ParsWritten;
        W.UpdateWriteProgress();
    }
    TDocxParState P;
    P.P = Parent->AddChild("w:p");
    const bool FromStart = Start <= 0;
    // The drop cap is taken up just in the main story and when the paragraph is written from its
    // start. Its data must have at least 8 bytes because the height is read from bytes 4 to 7.
    if (FromStart && S.InTable >= 0 && S.Story == stMain)
        if (TField* Drop = Doc.DropCapOfPar(Index); Drop && Drop->DropCapData && Drop->DropCapData->Size >= 8) PendingDropCap = Drop;

    int32_t Style = GetParFormatField(Par->ParFormat, paStyle);
    // An unset or unknown style becomes style 0, so Style can be used as an index below wherever
    // the style lists are not empty.
    if (Style == UnsetInt32 || Style < 0 || size_t(Style) >= StylePar.size()) Style = 0;
    P.StyleIndex = Style;
    auto ReducedFormat = [&](TParFormat F) {
        const TParFormat& StyleFormat = StylePar.empty() ? DefaultParFormat : StylePar[size_t(Style)];
        TParFormat Reduced = F;
        ParFormatUnsetEqual(Reduced, StyleFormat);
        // The two indents go together: if either differs from the style, both are written with the
        // paragraph's real values, even the one that equals the style.
        if (!IsParFormatFieldUnset(Reduced, paFirstIndent) || !IsParFormatFieldUnset(Reduced, paLeftIndent)) {
            CopyParFormatField(Reduced, paFirstIndent, F);
            CopyParFormatField(Reduced, paLeftIndent, F);
        }
        SetParFormatField(Reduced, paStyle, Style);
        UnsetParFormatField(Reduced, paTableLevel);
        return Reduced;
    };
    // Builds the format of the drop cap's frame paragraph from the defaults. It reads
    // PendingDropCap without a check and so may be called only while that is set.
    auto DropCapFormat = [&]() {
        TParFormat F = DefaultParFormat;
        const uint8_t* D = PendingDropCap->DropCapData->Data;
        // The height is stored low byte first: the bytes 88, 2, 0, 0 give 88 + 2 * 256 = 600, and
        // the line spacing is then set to -600.
        const int32_t Height = int32_t(uint32_t(D[4]) | (uint32_t(D[5]) << 8) | (uint32_t(D[6]) << 16) | (uint32_t(D[7]) << 24));
        if (Height > 0) {
            SetParFormatField(F, paLineRule, 0);
            SetParFormatField(F, paLineSpacing, -Height);
        }
        CopyParFormatField(F, paLeftIndent, Par->ParFormat);
        // The page break goes with the frame, which comes first; the rest of the paragraph has it
        // switched off below, so the page is not broken twice.
        CopyParFormatField(F, paPageBreakBefore, Par->ParFormat);
        // Keeps the letters on the same page as the text that follows them.
        SetParFormatField(F, paKeepWithNext, 1);
        SetParFormatField(F, paShading, -1);
        return F;
    };
    if (PendingDropCap) P.PPr = WriteParProps(ReducedFormat(DropCapFormat()), P.P, PendingDropCap);
    else P.PPr = WriteParProps(ReducedFormat(Par->ParFormat), P.P);

    // The format in force at the first written character. The format items met later change it one
    // field at a time.
    P.Format = Doc.GetParCharFormat(Index, std::max(0, Start));
    // Text bytes are stored in the code page of their font, so the code page has to follow each
    // font change.
    P.CodePage = FontCodePage(P.Format[csFont]);

    // Field ends that came after the previous paragraph's mark are written here, ahead of this
    // paragraph's text. The list is emptied first, as this paragraph may put off ends of its own.
    const std::vector<TField*> PutOff = std::move(S.PutOffEnds);
    S.PutOffEnds.clear();
    for (TField* F : PutOff) WriteFieldMark(F, false, P, S);

    const uint8_t* D = Par->Content.Data;
    const int32_t Size = Par->Content.Size;
    int32_t I = FromStart ? 0 : Par->ContentIndexOf(Start);
    int32_t EndByte = Size;
    // A negative End, or one at or past the length, takes the content to its last byte. An End of
    // 0 leaves EndByte at the start, so no text is written.
    if (End >= 0 && End < Par->Length()) {
        EndByte = I;
        if (End > 0) {
            const int32_t Last = Par->ContentIndexOf(End - 1);
            // The last character is one byte if it is plain text and a whole item if its first
            // byte is 0.
            EndByte = Last + (D[Last] != 0 ? 1 : ContentItemSize);
            // Marks of no width that follow the last character are looked through for field ends.
            // The end moves just past the last one found, so a field that closes right after the
            // selected text is still closed, while trailing format items are left out.
            for (int32_t J = EndByte; J + ContentItemSize <= Size && D[J] == 0 && IsZeroWidthCode(D[J + 1]); J += ContentItemSize)
                if (D[J + 1] == icFieldEnd) EndByte = J + ContentItemSize;
        }
        EndByte = std::max(EndByte, I);
    }
    // Compared with the end of the story, not of the current cell, since the open marks are closed
    // there.
    const bool LastOfRange = Index == S.RangeEnd.Par;

    while (I < EndByte) {
        // A byte other than 0 begins plain text that runs up to the next 0. A 0 begins an item of
        // fixed size: the code in the second byte, and its value.
        if (D[I] != 0) {
            const int32_t Run = FindZeroByte(D + I, EndByte - I);
            CurrentText(P)->Text += CodePageToWide(AnsiString(reinterpret_cast<const char*>(D + I), size_t(Run)), int32_t(P.CodePage));
            I += Run;
            continue;
        }
        // An item cut off by the end of the stretch is not read.
        if (I + ContentItemSize > EndByte) break;
        const uint8_t Code = D[I + 1];
        const int32_t Value = ItemValueAt(D + I);
        I += ContentItemSize;
        if (IsCharFormatCode(Code)) {
            // Just a real change ends the run, so repeated format items with the same value do not
            // split the text.
            if (P.Format[Code] != Value) {
                P.Format[Code] = Value;
                if (Code == csFont) P.CodePage = FontCodePage(Value);
                P.Run = nullptr;
            }
            continue;
        }
        switch (Code) {
        case icSpecialChar:
            switch (Value) {
            case tcParMark:
            case tcSectionBreak:
            case tcCellEnd:
            // The end marks produce no element. They are noted so that a field end after them can
            // be moved to the next paragraph.
            case tcRowEnd: P.EndReached = true; break;
            case tcColumnBreak:
            case tcLineBreak:
            case tcPageBreak:
                CurrentRun(P)->AddChild("w:br")->AddWAttr("type", Value == tcColumnBreak ? "column" : Value == tcLineBreak ? "textWrapping" : "page");
                break;
            case tcTab: CurrentRun(P)->AddChild("w:tab"); break;
            case tcNoBreakSpace: CurrentText(P)->Text += u'\u00A0'; break;
            case tcEmDash: CurrentText(P)->Text += u'\u2014'; break;
            case tcEnDash: CurrentText(P)->Text += u'\u2013'; break;
            case tcEnSpace: CurrentText(P)->Text += u'\u2002'; break;
            case tcEmSpace: CurrentText(P)->Text += u'\u2003'; break;
            case tcQuarterEmSpace: CurrentText(P)->Text += u'\u2005'; break;
            case tcNoBreakHyphen: CurrentRun(P)->AddChild("w:noBreakHyphen"); break;
            case tcSoftHyphen: CurrentRun(P)->AddChild("w:softHyphen"); break;
            // The automatic number is an element of the notes parts, so in other stories it writes
            // nothing.
            case tcAutoNoteNumber:
                if (S.Story == stFootnotes) CurrentRun(P)->AddChild("w:footnoteRef");
                else if (S.Story == stEndnotes) CurrentRun(P)->AddChild("w:endnoteRef");
                break;
            default: break;
            }
            break;
        case icUnicodeChar: CurrentText(P)->Text += char16_t(Value); break;
        case icSectionBreak:
            P.EndReached = true;
            if (TSection* Section = RefTarget<TSection>(Value)) {
                // The properties element may not exist when the paragraph has none of its own; it
                // is then put in front of what has already been written.
                if (!P.PPr) P.PPr = AddFirstChild(P.P, "w:pPr");
                WriteSectionProps(*Section, P.PPr);
            }
            break;
        case icShape:
            if (TShape* Shape = RefTarget<TShape>(Value)) WriteShape(*Shape, CurrentRun(P));
            break;
        case icFieldStart:
            if (TField* F = FieldOfRef(Value)) {
                if (F->Kind == fkNoteRef)
                    // The reference takes the format of the mark that follows it.
                    for (; I + ContentItemSize <= EndByte && D[I] == 0 && IsCharFormatCode(D[I + 1]); I += ContentItemSize) {
                        P.Format[D[I + 1]] = ItemValueAt(D + I);
                        P.Run = nullptr;
                    }
                WriteFieldMark(F, true, P, S);
            }
            break;
        case icFieldEnd:
            if (TField* F = FieldOfRef(Value)) {
                if (F->Kind == fkDropCap && PendingDropCap == F) {
                    // The letters stay in their frame; the rest of the paragraph follows.
                    PendingDropCap = nullptr;
                    // From here on P points to the second paragraph element. PendingDropCap was
                    // cleared first, and the run is reset because it belongs to the frame
                    // paragraph.
                    P.P = Parent->AddChild("w:p");
                    P.Run = nullptr;
                    TParFormat Rest = Par->ParFormat;
                    SetParFormatField(Rest, paPageBreakBefore, 0);
                    P.PPr = WriteParProps(ReducedFormat(Rest), P.P);
                } else if (P.EndReached && !LastOfRange &&
                           std::find(OpenMarks.begin(), OpenMarks.end(), F) != OpenMarks.end()) {
                    // The end lies after the paragraph mark, so it is kept for the next paragraph.
                    // This is done just for marks that are open and when another paragraph of the
                    // range follows.
                    S.PutOffEnds.push_back(F);
                } else {
                    WriteFieldMark(F, false, P, S);
                }
            }
            break;
        default: break;
        }
    }
    // Marks still open at the end of the story are closed, the latest first. WriteFieldMark
    // removes the first entry it finds for the field; the check after it also removes a repeated
    // entry at the back, so the list shrinks on every pass.
    if (LastOfRange)
        while (!OpenMarks.empty()) {
            TField* F = OpenMarks.back();
            WriteFieldMark(F, false, P, S);
            if (!OpenMarks.empty() && OpenMarks.back() == F) OpenMarks.pop_back();
        }
    // The last format change may have left a run with no content behind.
    if (!P.P->Items.empty() && P.P->Items.back()->Name == "w:r" && DocxRunIsEmpty(P.P->Items.back())) {
        ReleaseXMLTree(P.P->Items.back());
        P.P->Items.pop_back();
    }

    // The paragraph mark's own properties.
    TCharFormat Mark = P.Format;
    CharFormatUnsetEqual(Mark, StyleChar.empty() ? DefaultChars : StyleChar[size_t(Style)]);
    Mark[csCharStyle] = UnsetInt32;
    if (!CharFormatIsClear(Mark)) {
        if (!P.PPr) P.PPr = AddFirstChild(P.P, "w:pPr");
        WriteRunProps(Mark, P.PPr);
        // w:rPr goes before a w:sectPr.
        auto Sect = std::find_if(P.PPr->Items.begin(), P.PPr->Items.end(), [](const TXML* N) { return N->Name == "w:sectPr"; });
        // The run properties were appended last. If a section break has put w:sectPr in before
        // them, the rotation turns sectPr, rPr into rPr, sectPr.
        if (Sect != P.PPr->Items.end()) std::rotate(Sect, P.PPr->Items.end() - 1, P.PPr->Items.end());
    }
}

// ---------------------------------------------------------------------------
// Field marks and notes

void TDocxWriter::WriteFieldMark(TField* F, bool Start, TDocxParState& P, TDocxStoryState& S) {
    // Writes the start or end of a field and keeps OpenMarks in step. An end whose start was not
    // written, as when the range begins inside the field, is ignored, so no unpaired end gets into
    // the file. The iterator is not used after push_back, which may invalidate it.
    auto Open = std::find(OpenMarks.begin(), OpenMarks.end(), F);
    if (Start) OpenMarks.push_back(F);
    else if (Open == OpenMarks.end()) return;
    else OpenMarks.erase(Open);
    switch (F->Kind) {
    case fkField:
        // Begin, code, separate and end each stand in a run of their own, so P.Run is reset before
        // and after them.
        P.Run = nullptr;
        InFieldCode = true;
        if (Start) {
            CurrentRun(P)->AddChild("w:fldChar")->AddWAttr("fldCharType", "begin");
            P.Run = nullptr;
            WideString Code = F->CodeText;
            // Control characters other than the tab are taken out, as XML 1.0 does not allow most
            // of them in text.
            Code.erase(std::remove_if(Code.begin(), Code.end(), [](char16_t C) { return C < 32 && C != 9; }), Code.end());
            CurrentRun(P)->AddChild("w:instrText")->Text = u" " + Code + u" ";
            P.Run = nullptr;
            // An index entry has no result to show, so it goes from its code straight to the end
            // mark.
            if (F->FieldType != ftXE) CurrentRun(P)->AddChild("w:fldChar")->AddWAttr("fldCharType", "separate");
        } else {
            CurrentRun(P)->AddChild("w:fldChar")->AddWAttr("fldCharType", "end");
        }
        InFieldCode = false;
        P.Run = nullptr;
        break;
    case fkBookmark:
        // The start and the end are both left out, so the pair stays balanced, while OpenMarks is
        // still kept up to date above.
        if (F->NoteFlags & nfHiddenBookmark) break;
        P.Run = nullptr;
        if (Start) {
            TXML* Mark = P.P->AddChild("w:bookmarkStart");
            // The start and end are matched by this id, and the name stands on the start alone.
            Mark->AddWAttrInt("id", F->FileBookmarkId);
            Mark->AddAttrW("w:name", F->CodeText);
        } else {
            P.P->AddChild("w:bookmarkEnd")->AddWAttrInt("id", F->FileBookmarkId);
        }
        break;
    case fkNoteRef:
        if (Start) WriteNoteReference(F, P);
        else {
            // The reference style applies just inside the mark; the reset run makes the following
            // text start without it.
            FootnoteRefActive = EndnoteRefActive = false;
            P.Run = nullptr;
        }
        break;
    case fkNoteNumber: {
        const int32_t Story = S.Story;
        P.Run = nullptr;
        if (Start) {
            // The style is switched on only if there is one, an index below 0 meaning none. The
            // number itself is written when its item comes up in WriteParagraph.
            if (Story == stFootnotes) FootnoteRefActive = FootnoteRefStyle >= 0;
            else if (Story == stEndnotes) EndnoteRefActive = EndnoteRefStyle >= 0;
        } else {
            FootnoteRefActive = EndnoteRefActive = false;
        }
        break;
    }
    case fkAnchored:
        // The picture goes in where the field starts; its end needs no element.
        if (Start && F->FieldObject) WriteShape(*F->FieldObject, CurrentRun(P));
        break;
    default: break;
    }
}

TXML* TDocxWriter::EnsureNotesPart(int Kind) {
    // The part is made at the first note of its kind, so a document without notes gets none. Later
    // calls return the same root.
    if (NotesRoot[Kind]) return NotesRoot[Kind];
    const char* Plural = Kind == 0 ? "footnotes" : "endnotes";
    const char* Single = Kind == 0 ? "w:footnote" : "w:endnote";
    TXML* Root = NewPart(std::string("word/") + Plural + ".xml", std::string("w:") + Plural);
    Root->PreserveSpace = 1;
    AddNamespaces(Root);
    AddOverride(std::string("/word/") + Plural + ".xml",
                std::string("application/vnd.openxmlformats-officedocument.wordprocessingml.") + Plural + "+xml");
    AddRelationship(DocumentPart, std::string("http://schemas.openxmlformats.org/officeDocument/2006/relationships/") + Plural,
                    std::string(Plural) + ".xml");
    // Bit 1 is for the footnote separators and bit 2 for those of the endnotes. When they are not
    // shown, both entries are still written but with empty paragraphs.
    const bool Shown = (Doc.FileState.NoteSeparators & (Kind == 0 ? 1 : 2)) != 0;
    for (int Id = 0; Id < 2; ++Id) {
        TXML* Note = Root->AddChild(Single);
        Note->AddWAttr("type", Id == 0 ? "separator" : "continuationSeparator");
        Note->AddWAttrInt("id", Id);
        TXML* Par = Note->AddChild("w:p");
        TXML* Spacing = Par->AddChild("w:pPr")->AddChild("w:spacing");
        Spacing->AddWAttrInt("after", 0);
        Spacing->AddWAttrInt("line", 240);
        Spacing->AddWAttr("lineRule", "auto");
        if (Shown) Par->AddChild("w:r")->AddChild(Id == 0 ? "w:separator" : "w:continuationSeparator");
    }
    NotesRoot[Kind] = Root;
    // The two separators took ids 0 and 1, so the first real note gets 2.
    NoteIds[Kind] = 2;
    return Root;
}

void TDocxWriter::WriteNoteReference(TField* F, TDocxParState& P) {
    TField* Body = F->LinkedField;
    if (!Body) return;
    const int Kind = Body->IsEndnote ? 1 : 0;
    TXML* Root = EnsureNotesPart(Kind);
    // The number is taken before the body is written and joins the note in the notes part with the
    // reference in the text.
    const int32_t Id = NoteIds[Kind]++;
    TXML* Note = Root->AddChild(Kind == 0 ? "w:footnote" : "w:endnote");
    Note->AddWAttrInt("id", Id);
    TDocRange Range{};
    Doc.GetFieldRange(*Body, Range);
    {
        // The inner block ends this scope before the flags below are set. If it lasted to the end
        // of the method, its destructor would overwrite them with the saved values.
        TDocxWriteStoryScope Scope(*this);
        // The root is passed as the part, so pictures inside the note get their relationships from
        // the notes part.
        WriteStory(Range, Root, Note);
    }
    P.Run = nullptr;
    // The flag stays on after this method and is cleared by the end mark of the reference, so a
    // mark typed by hand after it also gets the reference style.
    if (Kind == 0) FootnoteRefActive = FootnoteRefStyle >= 0;
    else EndnoteRefActive = EndnoteRefStyle >= 0;
    TXML* Ref = CurrentRun(P)->AddChild(Kind == 0 ? "w:footnoteReference" : "w:endnoteReference");
    // Without automatic numbering the mark is ordinary text after the reference, and this
    // attribute says so.
    if (!(F->NoteFlags & nfAutoNumbered)) Ref->AddWAttr("customMarkFollows", "1");
    Ref->AddWAttrInt("id", Id);
}

// ---------------------------------------------------------------------------
// Sections, headers and footers

void TDocxWriter::WriteHeaderFooter(TSection& Section, int Slot, TXML* SectPr) {
    TField* Story = Section.HeaderFooters[size_t(Slot)];
    if (!Story) return;
    const TDocRange& R = Range();
    // Sections that the written range does not touch get no header or footer parts.
    if (Section.FirstPar > R.End.Par || Section.LastPar < R.Start.Par) return;
    if (Doc.EditedHeaderFooter && (Doc.FileState.SavingSelection || Doc.Switch(dsWritingClipboardPart))) return;
    TDocRange StoryRange{};
    Doc.GetFieldRange(*Story, StoryRange);
    // A length of 1 or less means the single paragraph holds nothing beyond its mark.
    const bool Empty = StoryRange.Start.Par == StoryRange.End.Par && Doc.ParLength(StoryRange.Start.Par) <= 1;
    // An empty header is left out just for the section where the range begins, which has nothing
    // before it. In a later section it must be written, because a section without a reference
    // takes over the header of the one before.
    if (Empty && R.Start.Par >= Section.FirstPar) return;
    const bool Header = Slot == hfEvenHeader || Slot == hfHeader || Slot == hfFirstHeader;
    const char* Kind = Header ? "header" : "footer";
    const std::string File = std::string(Kind) + std::to_string(Header ? HeaderCounter++ : FooterCounter++) + ".xml";
    TXML* Root = NewPart("word/" + File, Header ? "w:hdr" : "w:ftr");
    Root->PreserveSpace = 1;
    AddNamespaces(Root);
    AddOverride("/word/" + File, std::string("application/vnd.openxmlformats-officedocument.wordprocessingml.") + Kind + "+xml");
    const std::string Id =
        AddRelationship(DocumentPart, std::string("http://schemas.openxmlformats.org/officeDocument/2006/relationships/") + Kind, File);
    TXML* Ref = SectPr->AddChild(Header ? "w:headerReference" : "w:footerReference");
    // Indexed by slot, header and footer in turn for even and default pages, then both for the
    // first page. The order must match the slot numbers.
    static const char* const Types[] = {"even", "default", "even", "default", "first", "first"};
    Ref->AddWAttr("type", Types[Slot]);
    Ref->AddAttr("r:id", Id);
    // A header is written while the section properties of the body are being built, possibly in
    // the middle of a paragraph, so the body's open marks must be set aside.
    TDocxWriteStoryScope Scope(*this);
    WriteStory(StoryRange, Root, Root);
}

void TDocxWriter::WriteNoteProps(const TNoteSettings& Settings, TXML* Element) {
    // Styles without a case below are written as plain decimal numbers.
    const char* Format = "decimal";
    switch (Settings.NumberStyle) {
    case 1: Format = "upperRoman"; break;
    case 2: Format = "lowerRoman"; break;
    case 3: Format = "upperLetter"; break;
    case 4: Format = "lowerLetter"; break;
    case 9: Format = "chicago"; break;
    default: break;
    }
    Element->AddChild("w:numFmt")->AddWVal(Format);
    static const char* const Restart[] = {"continuous", "eachSect", "eachPage"};
    // Just the low byte of the mode is looked at, and it is held to the three names: a low byte of
    // 5 gives "eachPage".
    Element->AddChild("w:numRestart")->AddWVal(Restart[std::clamp(Settings.RestartMode & 0xFF, 0, 2)]);
    Element->AddChild("w:numStart")->AddWAttrInt("val", Settings.StartNumber);
    static const char* const Positions[] = {"sectEnd", "pageBottom", "beneathText", "docEnd"};
    Element->AddChild("w:pos")->AddWVal(Positions[std::clamp(Settings.Placement, 0, 3)]);
}

// Writes one w:sectPr, either into the properties of the paragraph that ends the section or
// directly under the story's parent for the last one. It also creates the header and footer parts
// the section refers to.
void TDocxWriter::WriteSectionProps(TSection& Section, TXML* Parent) {
    const TPageParams& PP = Section.PageParams;
    const TSectionFormat& SF = Section.SectFormat;
    TXML* SectPr = Parent->AddChild("w:sectPr");
    // In the order of the standard's schema: the header and footer references first.
    for (int Slot = 0; Slot < HeaderFooterSlotCount; ++Slot) WriteHeaderFooter(Section, Slot, SectPr);
    WriteNoteProps(Section.FootnoteSettings, SectPr->AddChild("w:footnotePr"));
    WriteNoteProps(Section.EndnoteSettings, SectPr->AddChild("w:endnotePr"));
    if (Section.FirstPar > 0) {
        // The kind of break is stored with the section before it, while w:type describes how the
        // section itself begins, so it is read from the previous one. A new page is what a missing
        // w:type means and is not written.
        if (TSection* Before = Doc.SectionOfPar(Section.FirstPar - 1); Before && Before != &Section && Before->SectFormat.BreakKind != sbNewPage) {
            static const char* const Kinds[] = {"continuous", "nextPage", "evenPage", "oddPage"};
            SectPr->AddChild("w:type")->AddWVal(Kinds[std::min<int>(Before->SectFormat.BreakKind, 3)]);
        }
    }
    TXML* Size = SectPr->AddChild("w:pgSz");
    Size->AddWAttrInt("w", PP.PageWidth);
    Size->AddWAttrInt("h", PP.PageHeight);
    if (PP.Orientation == 1) Size->AddWAttr("orient", "landscape");
    TXML* Mar = SectPr->AddChild("w:pgMar");
    Mar->AddWAttrInt("top", PP.TopMargin);
    Mar->AddWAttrInt("right", PP.RightMargin);
    Mar->AddWAttrInt("bottom", PP.BottomMargin);
    Mar->AddWAttrInt("left", PP.LeftMargin);
    Mar->AddWAttrInt("header", PP.HeaderDistance);
    Mar->AddWAttrInt("footer", PP.FooterDistance);
    Mar->AddWAttrInt("gutter", 0);
    if (PP.LineNumberCountBy > 0) {
        TXML* Lines = SectPr->AddChild("w:lnNumType");
        Lines->AddWAttrInt("countBy", PP.LineNumberCountBy);
        if (PP.LineNumberDistance > 0) Lines->AddWAttrInt("distance", PP.LineNumberDistance);
        // The start is written one lower than it is stored, so a numbering that begins at 1 goes
        // out as 0.
        Lines->AddWAttrInt("start", PP.LineNumberStart - 1);
        // Other values write no attribute, which means that the numbers restart on each page.
        if (PP.LineNumberRestart == 1) Lines->AddWAttr("restart", "newSection");
        else if (PP.LineNumberRestart == 2) Lines->AddWAttr("restart", "continuous");
    }
    TXML* PgNum = SectPr->AddChild("w:pgNumType");
    static const char* const NumberFormats[] = {"decimal", "lowerLetter", "upperLetter", "lowerRoman", "upperRoman"};
    PgNum->AddWAttr("fmt", NumberFormats[std::clamp(Section.PageNumberStyle, 0, 4)]);
    // A start of -1 means that the page numbers carry on from the section before.
    if (Section.PageNumberStart != -1) PgNum->AddWAttrInt("start", Section.PageNumberStart);
    TXML* Cols = SectPr->AddChild("w:cols");
    if (!SF.EqualColumns) Cols->AddWAttr("equalWidth", "0");
    if (SF.LineBetween) Cols->AddWAttr("sep", "1");
    Cols->AddWAttrInt("space", SF.ColumnSpacing);
    if (SF.ColumnCount > 1) {
        Cols->AddWAttrInt("num", SF.ColumnCount);
        if (!SF.EqualColumns)
            for (int32_t C = 0; C < std::min(SF.ColumnCount, MaxColumns); ++C) {
                TXML* Col = Cols->AddChild("w:col");
                Col->AddWAttrInt("w", SF.Columns[size_t(C)].Width);
                // The last column has no neighbour to its right and so gets no space.
                if (C + 1 < SF.ColumnCount) Col->AddWAttrInt("space", SF.Columns[size_t(C)].SpaceAfter);
            }
    }
    if (PP.NoEndnotesHere) SectPr->AddChild("w:noEndnote");
    if (PP.TitlePage) SectPr->AddChild("w:titlePg");
}

// ---------------------------------------------------------------------------
// Pictures

std::string TDocxWriter::WriteMedia(TShape& Shape) {
    // Stores the picture in the media folder, or finds it already stored, and returns the id of
    // its relationship. A shape without a graphic still gets a file, an empty one, so that the
    // relationship has a target.
    TDocGraphic* G = Shape.Picture.get();
    const bool Jpeg = G && G->Kind == pkJpeg;
    // The counter goes up even when an earlier file is then reused, so the numbers of the stored
    // files may have gaps.
    const std::string Name = "image" + std::to_string(++ImageCounter) + (Jpeg ? ".jpeg" : ".png");
    AddDefaultType(Jpeg ? 1 : 2);
    const std::string Folder = PartsRoot() + "word/media/";
    CreateFolderTree(Folder);
    std::string Media;
    // A PNG or JPEG that has a file of its own is used unchanged; other pictures go out as their
    // PNG data.
    if (G && (G->Kind == pkPng || G->Kind == pkJpeg) && !G->FileName.empty()) {
        const int64_t Size = GetFileSizeByName(G->FileName);
        // Looks for the same picture among those already stored, the latest first. The sizes are
        // compared first, so files are read just when they are equally long, and the same path
        // needs no reading at all.
        for (auto It = Sources.rbegin(); It != Sources.rend() && Media.empty(); ++It)
            if (It->Size == Size && (It->Path == G->FileName || SameFileContents(It->Path, G->FileName))) Media = It->Media;
        if (Media.empty()) {
            // An empty file holds the place in the media folder, and SourceMap records the file
            // its contents come from.
            SaveTextToFile(Folder + Name, std::string());
            MediaNames.push_back(Name);
            SourceMap[Folder + Name] = G->FileName;
            Sources.push_back({G->FileName, Size, Name});
            Media = Name;
        }
    } else {
        std::string Bytes;
        if (G) {
            G->EnsurePngData();
            // A negative size counts as 0, since converting it to size_t would ask for a huge
            // string.
            Bytes.assign(reinterpret_cast<const char*>(G->PngCopy.Data), size_t(std::max(0, G->PngCopy.Size)));
        }
        SaveTextToFile(Folder + Name, Bytes);
        MediaNames.push_back(Name);
        Media = Name;
    }
    // The relationship is added to the part being written even when the media file is shared, as
    // an id is valid only inside its own part.
    return AddRelationship(PicturePart, "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image",
                           "media/" + Media);
}

// Writes a horizontal rule as a VML rectangle and any other shape as a DrawingML picture, floating
// or in line. The children are added in the order the elements must have in the file, so new ones
// have to go in at their place.
void TDocxWriter::WriteShape(TShape& Shape, TXML* Run) {
    const TShapeProps& Pr = Shape.Props;
    if (Shape.IsHorizontalRule()) {
        TXML* Rect = Run->AddChild("w:pict")->AddChild("v:rect");
        std::string Style;
        const int32_t Width = Pr.GetProp(spDxWidthHR, 0), Height = Pr.GetProp(spDxHeightHR, 0);
        // Twips become points: 1440 times 0.05 gives "width:72pt". The default in GetProp covers a
        // property that is absent, so the unset marker is tested for separately.
        if (Width > 0 && Width != ShapePropUnset) Style = "width:" + GeneralNumber(Width * 0.05) + "pt";
        if (Height > 0 && Height != ShapePropUnset) Style += (Style.empty() ? "" : ";") + std::string("height:") + GeneralNumber(Height * 0.05) + "pt";
        if (!Style.empty()) Rect->AddAttr("style", Style);
        const int32_t Pct = Pr.GetProp(spPctHR, -1);
        if (Pct >= 0 && Pct != ShapePropUnset) Rect->AddAttrInt("o:hrpct", Pct);
        const int32_t Align = Pr.GetProp(spAlignHR, 0);
        Rect->AddAttr("o:hralign", Align == 1 ? "center" : Align == 2 ? "right" : "left");
        Rect->AddAttr("o:hrstd", "t");
        Rect->AddAttr("o:hrnoshade", "t");
        Rect->AddAttr("o:hr", "t");
        Rect->AddAttr("fillcolor", "#" + DocxColorText(Pr.GetProp(spFillColor, 0x808080)));
        Rect->AddAttr("stroked", "f");
        return;
    }
    // A wrap kind of 0 means that the picture stands in the line like a character.
    const bool Floating = Pr.WrapKind != 0;
    // The media file comes first because its relationship id is needed for a:blip further down.
    const std::string Id = WriteMedia(Shape);
    TXML* Frame = Run->AddChild("w:drawing")->AddChild(Floating ? "wp:anchor" : "wp:inline");
    int64_t Cx = 0, Cy = 0;
    const TRect& Rect = Pr.StoredRect;
    if (Floating) {
        auto Dist = [&](int32_t Prop) { const int32_t V = Pr.GetProp(Prop, 0); return V == ShapePropUnset ? 0 : V; };
        Frame->AddAttrInt("distL", Dist(spDxWrapDistLeft));
        Frame->AddAttrInt("distT", Dist(spDyWrapDistTop));
        Frame->AddAttrInt("distR", Dist(spDxWrapDistRight));
        Frame->AddAttrInt("distB", Dist(spDyWrapDistBottom));
        Frame->AddAttr("simplePos", "0");
        Frame->AddAttrInt("relativeHeight", Pr.ZOrder);
        Frame->AddAttrInt("behindDoc", Pr.GetProp(spBehindDocument, 0) == 1 ? 1 : 0);
        Frame->AddAttr("locked", "0");
        Frame->AddAttrInt("layoutInCell", Pr.GetProp(spLayoutInCell, 1) == 0 ? 0 : 1);
        Frame->AddAttr("allowOverlap", "1");
        TXML* Simple = Frame->AddChild("wp:simplePos");
        Simple->AddAttr("x", "0");
        Simple->AddAttr("y", "0");
        const bool RectSet = Rect.Left != ShapePropUnset && Rect.Top != ShapePropUnset && Rect.Right != ShapePropUnset &&
                             Rect.Bottom != ShapePropUnset;
        static const char* const RelH[] = {"margin", "page", "column", "character", "leftMargin", "rightMargin", "insideMargin", "outsideMargin"};
        static const char* const RelV[] = {"margin", "page", "paragraph", "line", "topMargin", "bottomMargin", "insideMargin", "outsideMargin"};
        static const char* const AlignH[] = {"", "left", "center", "right", "inside", "outside"};
        static const char* const AlignV[] = {"", "top", "center", "bottom", "inside", "outside"};
        auto Position = [&](const char* Name, int32_t PosProp, int32_t RelProp, const char* const* Rel, const char* const* Aligns,
                            int32_t Offset) {
            TXML* Node = Frame->AddChild(Name);
            // A property that is absent or unset falls back to index 2, "column" across and
            // "paragraph" down. The clamp keeps other values inside the eight names.
            const int32_t RelValue = Pr.GetProp(RelProp, 2);
            Node->AddAttr("relativeFrom", Rel[std::clamp(RelValue == ShapePropUnset ? 2 : RelValue, 0, 7)]);
            const int32_t Pos = Pr.GetProp(PosProp, 0);
            // Positions 1 to 5 name an alignment, such as 2 for "center", and the offset is then
            // not used. Anything else is written as a distance.
            if (Pos > 0 && Pos <= 5 && Pos != ShapePropUnset) Node->AddChild("wp:align")->Text = Utf8ToWide(Aligns[Pos]);
            else Node->AddChild("wp:posOffset")->Text = Utf8ToWide(std::to_string(int64_t(Offset) * 635));
        };
        Position("wp:positionH", spPosH, spPosRelH, RelH, AlignH, RectSet ? Rect.Left : 0);
        Position("wp:positionV", spPosV, spPosRelV, RelV, AlignV, RectSet ? Rect.Top : 0);
        // A complete rectangle gives the size directly; without one it comes from the picture's
        // goal size and its scales.
        if (RectSet) {
            Cx = int64_t(Rect.Right - Rect.Left) * 635;
            Cy = int64_t(Rect.Bottom - Rect.Top) * 635;
        } else {
            Cx = int64_t(ScaleByPercent(Pr.GoalWidth, Pr.ScaleX)) * 635;
            Cy = int64_t(ScaleByPercent(Pr.GoalHeight, Pr.ScaleY)) * 635;
        }
    } else {
        int32_t ScaleX = Pr.ScaleX, ScaleY = Pr.ScaleY;
        // The fit-to-page scale takes the place of both scales, so the picture keeps the
        // proportions of its goal size.
        if (Pr.FitToPage && Pr.FitToPageScale != 0) ScaleX = ScaleY = Pr.FitToPageScale;
        Cx = int64_t(ScaleByPercent(Pr.GoalWidth, ScaleX)) * 635;
        Cy = int64_t(ScaleByPercent(Pr.GoalHeight, ScaleY)) * 635;
    }
    // A rectangle with its sides swapped would give a negative size, which the format does not
    // allow for an extent.
    Cx = std::max<int64_t>(0, Cx);
    Cy = std::max<int64_t>(0, Cy);
    TXML* Extent = Frame->AddChild("wp:extent");
    Extent->AddAttr("cx", std::to_string(Cx));
    Extent->AddAttr("cy", std::to_string(Cy));
    if (Floating) {
        static const char* const Wraps[] = {"", "wp:wrapTopAndBottom", "wp:wrapSquare", "wp:wrapNone", "wp:wrapTight", "wp:wrapThrough"};
        // Kinds outside the table are held to 1 to 5; the empty name at index 0 belongs to
        // pictures in line, which do not get here.
        const int32_t Kind = std::clamp(Pr.WrapKind, 1, 5);
        TXML* Wrap = Frame->AddChild(Wraps[Kind]);
        // Square, tight and through wrapping have text at the sides and need to say at which; the
        // other two do not.
        if (Kind == 2 || Kind == 4 || Kind == 5) {
            static const char* const Sides[] = {"bothSides", "left", "right", "largest"};
            Wrap->AddAttr("wrapText", Sides[std::clamp(Pr.WrapSide, 0, 3)]);
        }
        if (Kind == 4 || Kind == 5) {
            const bool Own = Pr.HasWrapPolygon();
            TXML* Polygon = Wrap->AddChild("wp:wrapPolygon");
            Polygon->AddAttr("edited", Own ? "1" : "0");
            auto Point = [&](const char* Name, int32_t X, int32_t Y) {
                TXML* Node = Polygon->AddChild(Name);
                Node->AddAttrInt("x", X);
                Node->AddAttrInt("y", Y);
            };
            if (Own) {
                const int32_t Count = Pr.WrapPointCount();
                // The outline starts at its last point and then visits them all, so the final line
                // comes back to the start and closes it. Points A, B, C give start C, then lines
                // to A, B and C.
                const TPoint Last = Pr.WrapPoint(Count - 1);
                Point("wp:start", Last.X, Last.Y);
                for (int32_t K = 0; K < Count; ++K) {
                    const TPoint Q = Pr.WrapPoint(K);
                    Point("wp:lineTo", Q.X, Q.Y);
                }
            } else {
                // Without an outline of its own the picture is wrapped along its full rectangle,
                // with corners from 0 to 21600 in both directions.
                Point("wp:start", 0, 0);
                Point("wp:lineTo", 21600, 0);
                Point("wp:lineTo", 21600, 21600);
                Point("wp:lineTo", 0, 21600);
                Point("wp:lineTo", 0, 0);
            }
        }
    }
    TXML* DocPr = Frame->AddChild("wp:docPr");
    DocPr->AddAttr("id", "1");
    DocPr->AddAttr("name", "");
    if (Pr.GetProp(spLockAspectRatio, 0) == 1) {
        TXML* Locks = Frame->AddChild("wp:cNvGraphicFramePr")->AddChild("a:graphicFrameLocks");
        Locks->AddAttr("xmlns:a", DrawingMain);
        Locks->AddAttr("noChangeAspect", "1");
    }
    TXML* Graphic = Frame->AddChild("a:graphic");
    // The prefix is declared here again because the declaration on the locks above covers just
    // that element and is not always written.
    Graphic->AddAttr("xmlns:a", DrawingMain);
    TXML* Data = Graphic->AddChild("a:graphicData");
    Data->AddAttr("uri", DrawingPicture);
    TXML* Pic = Data->AddChild("pic:pic");
    Pic->AddAttr("xmlns:pic", DrawingPicture);
    TXML* Nv = Pic->AddChild("pic:nvPicPr");
    TXML* CNvPr = Nv->AddChild("pic:cNvPr");
    CNvPr->AddAttr("id", "0");
    CNvPr->AddAttr("name", "");
    Nv->AddChild("pic:cNvPicPr");
    TXML* Fill = Pic->AddChild("pic:blipFill");
    Fill->AddChild("a:blip")->AddAttr("r:embed", Id);
    Fill->AddChild("a:srcRect");
    Fill->AddChild("a:stretch")->AddChild("a:fillRect");
    TXML* SpPr = Pic->AddChild("pic:spPr");
    SpPr->AddAttr("bwMode", "auto");
    TXML* Xfrm = SpPr->AddChild("a:xfrm");
    TXML* Off = Xfrm->AddChild("a:off");
    Off->AddAttr("x", "0");
    Off->AddAttr("y", "0");
    TXML* Ext = Xfrm->AddChild("a:ext");
    // The same size as in wp:extent, so the picture fills its frame without being scaled again.
    Ext->AddAttr("cx", std::to_string(Cx));
    Ext->AddAttr("cy", std::to_string(Cy));
    TXML* Geometry = SpPr->AddChild("a:prstGeom");
    Geometry->AddAttr("prst", "rect");
    Geometry->AddChild("a:avLst");
    SpPr->AddChild("a:noFill");
    // Records that the size came from fitting to the page, which the plain extent alone can't
    // tell.
    if (Pr.FitToPage) {
        TXML* Fit = Frame->AddChild("qdx:zoomToFitPage");
        Fit->SetTextInt(1);
        Fit->Tag = 1;
    }
}

} // namespace docx
} // namespace qv
