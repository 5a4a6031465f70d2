// DOCX tables (w:tbl, w:tr, w:tc with their properties and table styles) and
// section properties (w:sectPr).
#include "formats/DocxInternal.h"

#include "document/ContentStream.h"
#include "document/Doc.h"
#include "document/Par.h"
#include "document/Sections.h"
#include "files/DocOpen.h"
#include "files/ReaderRoutines.h"

#include <algorithm>

namespace qv {
namespace docx {

// Turns table and section markup into rows, cells, cell marks and section settings of the document
// being loaded. ReadTable builds a template row from the default style, the named style chain and
// the table's own properties; ReadRow copies it, and ReadCell adds cells to that copy while their
// text goes into the paragraph list. They reach one another through WalkChildren and share the
// Table member, which ReadTable saves and restores around a nested table. Properties are applied
// from weakest to strongest onto one record. Only the outermost table becomes rows; text of nested
// ones flows into the enclosing cell. ReadSectionProps works apart from this, on the last section.
void MarkCellEnd(TPar& P);
void UnmarkCellEnd(TPar& P);

namespace {

// Table styles based on one another: deeper chains than this are cut.
constexpr int32_t MaxTableStyleDepth = 16;
// Stands in for a grid column without a usable width, and for columns that a cell covers beyond
// the end of the grid.
constexpr int32_t GridColumnFallback = 180;

// Changes Target only for type dxa (twips) with a readable number, or for nil, which means zero.
// Other types such as pct or auto leave it alone, so a value set earlier by a style survives.
void ReadDocxTwipsWidth(const TXML* Node, int32_t& Target) {
    const std::string Type = AttrAscii(Node, "w:type");
    int32_t Value = 0;
    if (Type == "dxa" && AttrInt(Node, "w:w", Value)) Target = std::clamp(Value, -31680, 31680);
    else if (Type == "nil") Target = 0;
}

// A border element that is absent must not touch Line, because Line may already hold the border of
// a weaker style.
void ReadDocxTableBorder(const TXML* Node, TBorderLine& Line) {
    if (Node == EmptyXMLNode) return;
    ReadDocxBorder(Node, Line.Width, Line.Style, Line.Color, Line.Spacing);
}

void InitTableBorder(TBorderLine& Line) {
    Line = TBorderLine{};
    Line.Width = 10;
    Line.Color = ColorAutomatic;
}

// The order matters: entry K names the table style part that is switched on by character K of a
// w:cnfStyle string. "100000000000" selects firstRow, "000000100000" selects band1Horz.
const char* const CnfPartNames[] = {"firstRow", "lastRow", "firstCol", "lastCol", "band1Vert", "band2Vert",
                                     "band1Horz", "band2Horz", "nwCell", "neCell", "swCell", "seCell"};

} // namespace

// ---------------------------------------------------------------------------
// Properties

void TDocxReader::ReadTableProps(const TXML* TblPr, TDocxRow& Row, int32_t Depth) {
    // The style goes in first, so that the direct properties read below override it. The call may
    // also extend Table.Chain, which later decides the row and cell properties.
    const TXML* Style = TblPr->FindChild("w:tblStyle");
    if (Style != EmptyXMLNode && Depth < MaxTableStyleDepth) ReadTableStyle(AttrText(Style, "w:val"), Row, Depth + 1);
    const TXML* Borders = TblPr->FindChild("w:tblBorders");
    // The positions match Format.Borders of a row: four outer sides, then the inner horizontal and
    // vertical lines.
    static const char* const BorderNames[] = {"w:left", "w:top", "w:right", "w:bottom", "w:insideH", "w:insideV"};
    for (size_t I = 0; I < 6; ++I) {
        const TXML* B = Borders->FindChild(BorderNames[I]);
        // Newer files name the left and right sides start and end.
        if (B == EmptyXMLNode && I == 0) B = Borders->FindChild("w:start");
        if (B == EmptyXMLNode && I == 2) B = Borders->FindChild("w:end");
        ReadDocxTableBorder(B, Row.Format.Borders[I]);
    }
    const TXML* Margins = TblPr->FindChild("w:tblCellMar");
    ReadDocxTwipsWidth(Margins->FindChild("w:left"), Row.Format.Paddings[0]);
    ReadDocxTwipsWidth(Margins->FindChild("w:top"), Row.Format.Paddings[1]);
    ReadDocxTwipsWidth(Margins->FindChild("w:right"), Row.Format.Paddings[2]);
    ReadDocxTwipsWidth(Margins->FindChild("w:bottom"), Row.Format.Paddings[3]);
    std::string Align = ReadDocxVal(TblPr->FindChild("w:jc"));
    const TXML* Floating = TblPr->FindChild("w:tblpPr");
    // The position of a floating table replaces the w:jc alignment.
    if (HasAttr(Floating, "w:tblpXSpec")) Align = AttrAscii(Floating, "w:tblpXSpec");
    if (Align == "center") Row.Format.Alignment = 1;
    else if (Align == "right") Row.Format.Alignment = 2;
    else if (Align == "left") Row.Format.Alignment = 0;
    // An indent counts only for a left-aligned table. The test uses the merged alignment, so a
    // style that centres the table also suppresses the indent given here.
    if (Row.Format.Alignment == 0) ReadDocxTwipsWidth(TblPr->FindChild("w:tblInd"), Row.Indent);
    const TXML* Width = TblPr->FindChild("w:tblW");
    if (Width != EmptyXMLNode) {
        if (AttrAscii(Width, "w:type") == "pct") {
            int32_t Value = 0;
            // Percent widths are in fiftieths of a percent, so 2500 is half the available width.
            // An unreadable number is kept as UnsetInt32, which ReadRow later turns into 0.
            Row.PercentWidth = AttrInt(Width, "w:w", Value) ? std::clamp(Value, 0, 50000) : UnsetInt32;
        } else {
            // A width element of another type cancels a percent width inherited from a style;
            // without the element the inherited one stays.
            Row.PercentWidth = 0;
        }
    }
    ReadDocxShading(TblPr->FindChild("w:shd"), Row.Format.Background);
}

void TDocxReader::ReadRowProps(const TXML* TrPr, TDocxRow& Row) {
    if (TrPr == EmptyXMLNode) return;
    const TXML* Height = TrPr->FindChild("w:trHeight");
    int32_t H = std::clamp(AttrIntOr(Height, "w:val", 0), 0, 31680);
    // The sign carries the height rule: 400 with rule exact is stored as -400, with another rule
    // as 400.
    if (AttrAscii(Height, "w:hRule") == "exact") H = -H;
    Row.Format.Height = H;
    const TXML* CantSplit = TrPr->FindChild("w:cantSplit");
    // The element is tested for presence first, so that a row without it keeps the style's
    // setting, while an explicit off value can still clear it.
    if (CantSplit != EmptyXMLNode) Row.Format.KeepTogether = ReadDocxToggle(CantSplit) ? 1 : 0;
    const TXML* Header = TrPr->FindChild("w:tblHeader");
    if (Header != EmptyXMLNode) Row.Format.HeaderRow = ReadDocxToggle(Header) ? 1 : 0;
    Row.GridBefore = std::clamp(AttrIntOr(TrPr->FindChild("w:gridBefore"), "w:val", 0), 0, MaxCellsPerRow);
}

void TDocxReader::ReadCellProps(const TXML* TcPr, TTableCell& Cell) {
    if (TcPr == EmptyXMLNode) return;
    TTableCellFormat& F = Cell.Format;
    const TXML* Margins = TcPr->FindChild("w:tcMar");
    ReadDocxTwipsWidth(Margins->FindChild("w:top"), F.Paddings[0]);
    ReadDocxTwipsWidth(Margins->FindChild("w:left"), F.Paddings[1]);
    ReadDocxTwipsWidth(Margins->FindChild("w:right"), F.Paddings[2]);
    ReadDocxTwipsWidth(Margins->FindChild("w:bottom"), F.Paddings[3]);
    F.RelativeWidth = TcPr->FindChild("qdx:tcRelativeWidth") != EmptyXMLNode ? 1 : 0;
    const TXML* Merge = TcPr->FindChild("w:vMerge");
    if (Merge != EmptyXMLNode) {
        Cell.Merged = 1;
        // A w:vMerge without a value continues the merged cell above, so it sets Merged alone;
        // "restart" marks the top cell of the merged group as well.
        if (ReadDocxVal(Merge) == "restart") Cell.FirstMerged = 1;
    }
    const std::string Align = ReadDocxVal(TcPr->FindChild("w:vAlign"));
    if (Align == "center") F.VerticalAlign = 1;
    else if (Align == "bottom") F.VerticalAlign = 2;
    const TXML* Borders = TcPr->FindChild("w:tcBorders");
    static const char* const BorderNames[] = {"w:left", "w:top", "w:right", "w:bottom"};
    for (size_t I = 0; I < 4; ++I) {
        const TXML* B = Borders->FindChild(BorderNames[I]);
        if (B == EmptyXMLNode && I == 0) B = Borders->FindChild("w:start");
        if (B == EmptyXMLNode && I == 2) B = Borders->FindChild("w:end");
        ReadDocxTableBorder(B, F.Borders[I]);
    }
    ReadDocxShading(TcPr->FindChild("w:shd"), F.Background);
}

// Applies the based-on style first and then this one, so the derived style wins. Table.Chain grows
// in the same order, from base to derived, and MatchTableStyleParts depends on that.
void TDocxReader::ReadTableStyle(const WideString& Id, TDocxRow& Row, int32_t Depth) {
    const TXML* Style = StylesPart.Root->FindChildByAttr("w:style", "w:styleId", Id);
    if (Style == EmptyXMLNode || Depth > MaxTableStyleDepth) return;
    // A style already in the chain closes a cycle of based-on styles.
    if (std::find(Table.Chain.begin(), Table.Chain.end(), Style) != Table.Chain.end()) return;
    const TXML* Base = Style->FindChild("w:basedOn");
    if (Base != EmptyXMLNode && AttrText(Base, "w:val") != Id) ReadTableStyle(AttrText(Base, "w:val"), Row, Depth + 1);
    // The base call may have added this very style. A style joins the chain only after its base
    // returns, so a loop of A on B on A first runs down to the depth limit; the two innermost
    // calls add one style each, and the outer calls stop here instead of adding them again.
    if (std::find(Table.Chain.begin(), Table.Chain.end(), Style) != Table.Chain.end()) return;
    Table.Chain.push_back(const_cast<TXML*>(Style));
    ReadTableProps(Style->FindChild("w:tblPr"), Row, Depth + 1);
    ReadRowProps(Style->FindChild("w:trPr"), Row);
}

void TDocxReader::MergeCnfStyle(const TXML* Props) {
    const std::string New = ReadDocxVal(Props->FindChild("w:cnfStyle"));
    if (New.empty()) return;
    if (Table.Cnf.empty()) {
        Table.Cnf = New;
        return;
    }
    for (size_t I = 0; I < std::min(New.size(), Table.Cnf.size()); ++I)
        if (New[I] == '1') Table.Cnf[I] = '1';
}

// Lists the style nodes that apply to the current row or cell, strongest first: conditional parts
// chosen by Table.Cnf, then the whole styles from derived to base. Callers walk the list
// backwards, so that whole styles are applied before the conditional parts.
std::vector<TXML*> TDocxReader::MatchTableStyleParts() const {
    std::vector<TXML*> Parts;
    if (Table.Chain.empty()) return Parts;
    if (!Table.Cnf.empty())
        for (TXML* Style : Table.Chain)
            for (TXML* Child : Style->Items) {
                if (Child->Name != "w:tblStylePr") continue;
                const std::string Type = AttrAscii(Child, "w:type");
                for (size_t K = 0; K < 12 && K < Table.Cnf.size(); ++K)
                    if (Table.Cnf[K] == '1' && Type == CnfPartNames[K]) Parts.push_back(Child);
            }
    for (auto It = Table.Chain.rbegin(); It != Table.Chain.rend(); ++It) Parts.push_back(*It);
    return Parts;
}

// ---------------------------------------------------------------------------
// Tables, rows and cells

void TDocxReader::ReadTable(const TXML* Tbl, TDocxRunState& S) {
    // TableDepth is not raised here, so ReadRow and ReadCell see a depth other than 1 for an
    // outermost table and pass its text through as well.
    if (TablesAsText || R.Flags.NoTables) {
        WalkChildren(Tbl, S);
        return;
    }
    ++S.TableDepth;
    // An outer table may be in the middle of a cell, so its whole state is put aside and moved
    // back at the end. References to the Table member held by ReadCell stay valid, as the member
    // itself remains in place.
    TDocxTableState Saved = std::move(Table);
    Table = TDocxTableState{};
    for (const TXML* Col : Tbl->FindChild("w:tblGrid")->Items)
        if (Col->Name == "w:gridCol") Table.Grid.push_back(std::clamp(AttrIntOr(Col, "w:w", GridColumnFallback), 0, 31680));
    // These are the borders a table has when neither a style nor its own properties give any.
    for (TBorderLine& B : Table.Template.Format.Borders) InitTableBorder(B);
    Table.Template.Format.Background = ColorAutomatic;
    if (!DefaultTableStyleLooked) {
        // Set before the search, so that a document without a default table style is also scanned
        // just once.
        DefaultTableStyleLooked = true;
        for (TXML* Style : StylesPart.Root->Items) {
            bool IsDefault = false;
            ReadDocxBoolAttr(Style, "w:default", IsDefault);
            if (Style->Name == "w:style" && AttrAscii(Style, "w:type") == "table" && IsDefault) {
                DefaultTableStyle = Style;
                break;
            }
        }
    }
    if (DefaultTableStyle) {
        Table.Chain.push_back(DefaultTableStyle);
        // Passing the maximum depth keeps ReadTableProps from following a w:tblStyle here. The
        // style is already in the chain, so a table that names it explicitly does not apply it
        // twice.
        ReadTableProps(DefaultTableStyle->FindChild("w:tblPr"), Table.Template, MaxTableStyleDepth);
    }
    ReadTableProps(Tbl->FindChild("w:tblPr"), Table.Template);

    // The last paragraph in the list is still open and receives the first text of the table, so
    // the table begins there. The list must not be empty.
    const size_t First = ParList->size() - 1;
    WalkChildren(Tbl, S);
    if (S.TableDepth == 1) {
        // The final paragraph is left out: it is the open one after the last row end and belongs
        // to the text that follows the table.
        for (size_t I = First; I + 1 < ParList->size(); ++I) SetParFormatField((*ParList)[I]->ParFormat, paTableLevel, 1);
        Doc.FileState.HasTables = true;
    }
    Table = std::move(Saved);
    --S.TableDepth;
}

void TDocxReader::ReadRow(const TXML* Tr, TDocxRunState& S) {
    if (S.TableDepth != 1) {
        WalkChildren(Tr, S);
        return;
    }
    if (Table.HasRow) return;
    Table.HasRow = true;
    // Starting from the template gives each row the table's properties afresh, so exceptions of
    // one row do not leak into the next.
    Table.Row = Table.Template;
    Table.Row.Cells.clear();
    Table.Row.LastCellPar = nullptr;
    // The row's w:tblPrEx can name a style and lengthen the chain; cutting back to this size at
    // the end drops those additions.
    const size_t ChainSize = Table.Chain.size();
    ReadTableProps(Tr->FindChild("w:tblPrEx"), Table.Row);
    const std::string SavedCnf = Table.Cnf;
    const TXML* TrPr = Tr->FindChild("w:trPr");
    MergeCnfStyle(TrPr);
    const std::vector<TXML*> Parts = MatchTableStyleParts();
    for (auto It = Parts.rbegin(); It != Parts.rend(); ++It) ReadRowProps((*It)->FindChild("w:trPr"), Table.Row);
    ReadRowProps(TrPr, Table.Row);
    // The upper bound by the grid size keeps the loop below inside Table.Grid, whatever the file
    // asks for.
    Table.Row.GridBefore = std::clamp(Table.Row.GridBefore, 0, std::min<int32_t>(int32_t(Table.Grid.size()), MaxCellsPerRow));
    // The left edge is the indent plus the skipped grid columns: indent 100 with one skipped
    // column of 500 gives 600.
    int32_t Left = Table.Row.Indent;
    for (int32_t I = 0; I < Table.Row.GridBefore; ++I) Left += Table.Grid[size_t(I)];
    Table.Row.LeftEdge = std::clamp(Left, -31680, 31680);
    Table.Column = Table.Row.GridBefore;

    WalkChildren(Tr, S);

    // A row that collected no cells leaves no row end and no record in the document.
    if (!Table.Row.Cells.empty()) {
        auto Row = std::make_unique<TTableRow>();
        Row->LeftEdge = Table.Row.LeftEdge;
        Row->Cells = Table.Row.Cells;
        Row->Format = Table.Row.Format;
        Row->PercentWidth = Table.Row.PercentWidth == UnsetInt32 ? 0 : Table.Row.PercentWidth;
        R.CurPar->ParFormat = DefaultTableParFormat;
        SetParFormatField(R.CurPar->ParFormat, paTableLevel, 1);
        // The row end is appended to the open paragraph, which NewParagraph then closes. Ref has
        // to be taken before the move below, which empties the pointer.
        Append(icRowEnd, Row->Ref());
        Doc.TableRows.push_back(std::move(Row));
        NewParagraph(0);
    }
    Table.Chain.resize(ChainSize);
    Table.Cnf = SavedCnf;
    Table.HasRow = false;
}

void TDocxReader::ReadCell(const TXML* Tc, TDocxRunState& S) {
    if (S.TableDepth != 1) {
        WalkChildren(Tc, S);
        return;
    }
    if (!Table.HasRow) return;
    TDocxRow& Row = Table.Row;
    TTableCell Cell;
    InitCellRecord(Cell);
    const std::string SavedCnf = Table.Cnf;
    const TXML* TcPr = Tc->FindChild("w:tcPr");
    MergeCnfStyle(TcPr);
    const std::vector<TXML*> Parts = MatchTableStyleParts();
    for (auto It = Parts.rbegin(); It != Parts.rend(); ++It) ReadCellProps((*It)->FindChild("w:tcPr"), Cell);
    ReadCellProps(TcPr, Cell);
    const int32_t Grid = int32_t(Table.Grid.size());
    // A span is at least 1, even with an empty grid, and no wider than the grid.
    const int32_t Span = std::clamp(AttrIntOr(TcPr->FindChild("w:gridSpan"), "w:val", 1), 1, std::max(1, std::min(Grid, MaxCellsPerRow)));
    // Cells store only right edges, each counted from the one before. With a left edge of 0 and
    // columns 1000, 2000 and 1500, a first cell spanning two ends at 3000 and the next at 4500.
    int32_t Right = Row.Cells.empty() ? Row.LeftEdge : Row.Cells.back().RightEdge;
    for (int32_t K = 0; K < Span; ++K) {
        const int32_t Column = Table.Column + K;
        Right += Column < Grid ? Table.Grid[size_t(Column)] : GridColumnFallback;
    }
    // Without a grid the edges are mere guesses, so the row is set to 100 percent (5000
    // fiftieths).
    if (Grid == 0) Row.PercentWidth = 5000;
    Table.Column += Span;
    Cell.RightEdge = std::clamp(Right, -31680, 31680);

    // A row keeps at most 63 cells: the text of further cells joins the last one.
    const bool Overflow = int32_t(Row.Cells.size()) >= MaxCellsPerRow;
    // Removing the end mark of the last cell lets the text read next continue that cell; the mark
    // is set again further down.
    if (Overflow && Row.LastCellPar) UnmarkCellEnd(*Row.LastCellPar);

    const size_t Before = ParList->size();
    WalkChildren(Tc, S);
    if (ParList->size() > Before) {
        // The last list entry is the paragraph still open, so the one before it is the last
        // finished paragraph of this cell. Its closing paragraph mark becomes the cell end.
        TPar& Last = *(*ParList)[ParList->size() - 2];
        if (Last.Text.Size > 0 && Last.Text.Data[Last.Text.Size - 1] == tcParMark) {
            MarkCellEnd(Last);
            Row.LastCellPar = &Last;
            // The last cell is widened to cover the one merged into it, so the row keeps its full
            // width.
            if (Overflow) Row.Cells.back().RightEdge = Cell.RightEdge;
            else Row.Cells.push_back(Cell);
        }
    } else if (Overflow && Row.LastCellPar) {
        // The extra cell added no paragraph, so the end mark removed above goes back where it was.
        MarkCellEnd(*Row.LastCellPar);
    }
    Table.Cnf = SavedCnf;
}

// ---------------------------------------------------------------------------
// Sections

void TDocxReader::ReadSectionProps(const TXML* SectPr) {
    TSection& Section = *Doc.Sections.back();
    TPageParams& P = Section.PageParams;
    TSectionFormat& F = Section.SectFormat;
    // Document-wide note settings come first; footnotePr and endnotePr of this section then
    // override them in the loop.
    Section.FootnoteSettings = FootnoteProps;
    Section.EndnoteSettings = EndnoteProps;
    for (const TXML* Node : SectPr->Items) {
        switch (DocxElementIndex(Node)) {
        case El("pgSz"):
            P.PageWidth = std::clamp(AttrIntOr(Node, "w:w", 12240), 0, 31680);
            P.PageHeight = std::clamp(AttrIntOr(Node, "w:h", 15840), 0, 31680);
            if (AttrAscii(Node, "w:orient") == "landscape") P.Orientation = 1;
            break;
        case El("pgMar"): {
            auto Margin = [&](const char* Name, int32_t Default, int32_t& Target) {
                // A missing attribute keeps the section's present margin; the default serves only
                // an attribute that is there but unreadable.
                if (!HasAttr(Node, Name)) return;
                Target = std::clamp(AttrIntOr(Node, Name, Default), -31680, 31680);
            };
            Margin("w:top", 1440, P.TopMargin);
            Margin("w:bottom", 1440, P.BottomMargin);
            // Vertical margins lose their sign, while left and right margins may stay negative.
            P.TopMargin = std::abs(P.TopMargin);
            P.BottomMargin = std::abs(P.BottomMargin);
            Margin("w:left", 1440, P.LeftMargin);
            Margin("w:right", 1440, P.RightMargin);
            Margin("w:header", 720, P.HeaderDistance);
            Margin("w:footer", 720, P.FooterDistance);
            break;
        }
        case El("cols"): {
            bool Equal = F.EqualColumns != 0;
            ReadDocxBoolAttr(Node, "w:equalWidth", Equal);
            F.EqualColumns = Equal ? 1 : 0;
            F.ColumnCount = std::clamp(AttrIntOr(Node, "w:num", 1), 1, MaxColumns);
            bool Line = F.LineBetween != 0;
            ReadDocxBoolAttr(Node, "w:sep", Line);
            F.LineBetween = Line ? 1 : 0;
            F.ColumnSpacing = std::clamp(AttrIntOr(Node, "w:space", 720), 0, 31680);
            if (!Equal) {
                int32_t Count = 0;
                for (const TXML* Col : Node->Items) {
                    if (DocxElementIndex(Col) != El("col") || Count >= MaxColumns) continue;
                    const int32_t Width = std::clamp(AttrIntOr(Col, "w:w", 0), 0, 31680);
                    // Columns without a width take up no slot: widths 3000, 0 and 2000 give two
                    // columns. For unequal columns this count replaces w:num.
                    if (Width == 0) continue;
                    F.Columns[size_t(Count)].Width = Width;
                    F.Columns[size_t(Count)].SpaceAfter = std::clamp(AttrIntOr(Col, "w:space", 720), 0, 31680);
                    ++Count;
                }
                F.ColumnCount = std::max(1, Count);
            }
            break;
        }
        case El("titlePg"): P.TitlePage = ReadDocxToggle(Node) ? 1 : 0; break;
        case El("noEndnote"): P.NoEndnotesHere = ReadDocxToggle(Node) ? 1 : 0; break;
        case El("pgNumType"): {
            // -1 is also the result for an unreadable number.
            if (HasAttr(Node, "w:start")) Section.PageNumberStart = std::clamp(AttrIntOr(Node, "w:start", -1), -1, 32767);
            const std::string Fmt = AttrAscii(Node, "w:fmt");
            Section.PageNumberStyle = Fmt == "lowerLetter" ? 1 : Fmt == "upperLetter" ? 2 : Fmt == "lowerRoman" ? 3 : Fmt == "upperRoman" ? 4 : 0;
            break;
        }
        case El("lnNumType"): {
            int32_t CountBy = AttrIntOr(Node, "w:countBy", 0);
            // Out-of-range values fall back to 0 instead of being clamped to the nearest limit.
            P.LineNumberCountBy = CountBy >= 0 && CountBy <= 100 ? CountBy : 0;
            const int32_t Distance = AttrIntOr(Node, "w:distance", 0);
            P.LineNumberDistance = Distance >= 0 && Distance <= 31680 ? Distance : 0;
            const std::string Restart = AttrAscii(Node, "w:restart");
            P.LineNumberRestart = uint8_t(Restart == "newSection" ? 1 : Restart == "continuous" ? 2 : 0);
            // The file's number is one less than the first line number, so 4 becomes 5. The sum is
            // made in 64 bits because adding 1 to the largest int32_t would overflow.
            const int64_t Start = int64_t(AttrIntOr(Node, "w:start", 0)) + 1;
            P.LineNumberStart = Start >= 1 && Start <= 32767 ? int32_t(Start) : 1;
            break;
        }
        case El("footnotePr"): ReadNoteProps(Node, Section.FootnoteSettings); break;
        case El("endnotePr"): ReadNoteProps(Node, Section.EndnoteSettings); break;
        case El("headerReference"):
        case El("footerReference"): {
            const bool Header = DocxElementIndex(Node) == El("headerReference");
            const std::string Type = AttrAscii(Node, "w:type");
            const int32_t Slot = Header ? (Type == "even" ? hfEvenHeader : Type == "first" ? hfFirstHeader : hfHeader)
                                        : (Type == "even" ? hfEvenFooter : Type == "first" ? hfFirstFooter : hfFooter);
            ReadHeaderFooter(Slot, AttrText(Node, "r:id"));
            break;
        }
        case El("type"): {
            // The type tells how this section begins, but BreakKind is stored with the section
            // before it. The first section has no predecessor, so its type is dropped.
            if (Doc.Sections.size() < 2) break;
            const std::string Type = ReadDocxVal(Node);
            TSection& Before = *Doc.Sections[Doc.Sections.size() - 2];
            Before.SectFormat.BreakKind = uint8_t(Type == "continuous" ? sbContinuous : Type == "evenPage" ? sbEvenPage
                                                 : Type == "oddPage"  ? sbOddPage
                                                                      : sbNewPage);
            break;
        }
        default: break;
        }
    }
}

} // namespace docx
} // namespace qv
