// Clipboard HTML into the document being opened: the clipboard header, the walk
// over the element tree and what each element becomes.
#include "files/HtmlImport.h"

#include "document/ContentStream.h"
#include "document/Doc.h"
#include "document/Fields.h"
#include "document/Lists.h"
#include "document/Par.h"
#include "document/PasteTarget.h"
#include "document/Shape.h"
#include "document/Styles.h"
#include "document/TableRow.h"
#include "files/DocOpen.h"
#include "files/DocWriter.h"
#include "files/HtmlWriter.h"
#include "foundation/FontManager.h"
#include "foundation/Locale.h"
#include "foundation/MsgBox.h"
#include "foundation/Options.h"
#include "foundation/PNG.h"
#include "foundation/Utils.h"
#include "platform/Exception.h"
#include "platform/Gif.h"
#include "platform/Locale.h"
#include "platform/Jpeg.h"
#include "platform/WinApi.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

namespace qv {

namespace {

// Pictures larger than this are left out (decoded data and local files alike).
constexpr size_t HtmlMaxPictureBytes = 64u << 20;
// A colspan above the number of cells a row can hold is cut to that number.
constexpr int32_t HtmlMaxColSpan = MaxCellsPerRow;
constexpr int32_t HtmlMaxRowSpan = 32767;
// A list level the import has not given a number style yet.
constexpr int32_t HtmlNoStyleYet = -1;

// Skips leading spaces, reads the decimal digits that follow and ignores the rest, so " 50%" gives
// 50. Returns -1 when no digit is found, which callers use as "no number"; a minus sign gives -1
// too.
int32_t HtmlAttrInt(const WideString& V) {
    int64_t N = 0;
    size_t I = 0;
    while (I < V.size() && V[I] == u' ') ++I;
    bool Any = false;
    // Stopping once N has reached 1000000 keeps the result at 9999999 or less, so the cast to
    // int32_t cannot overflow however many digits are given.
    while (I < V.size() && V[I] >= u'0' && V[I] <= u'9' && N < 1000000) {
        N = N * 10 + (V[I++] - u'0');
        Any = true;
    }
    return Any ? int32_t(N) : -1;
}

// The picture kind of some bytes by their signature; pkNone when unknown. GIF
// pictures are turned into PNG.
uint8_t HtmlPictureKind(std::string& Bytes) {
    if (Bytes.size() >= 8 && std::memcmp(Bytes.data(), PNGSignature, 8) == 0) return pkPng;
    if (Bytes.size() >= 3 && uint8_t(Bytes[0]) == 0xFF && uint8_t(Bytes[1]) == 0xD8 && uint8_t(Bytes[2]) == 0xFF) return pkJpeg;
    // A GIF is decoded and written again as PNG, and Bytes is replaced by the new data. Callers
    // must therefore store Bytes after this call, together with the kind it returns.
    if (Bytes.size() >= 6 && (std::memcmp(Bytes.data(), "GIF87a", 6) == 0 || std::memcmp(Bytes.data(), "GIF89a", 6) == 0)) {
        TDib Dib;
        DecodeGif(Bytes.data(), Bytes.size(), Dib);
        // A decode that gives no picture area counts as an unknown format.
        if (Dib.Width <= 0 || Dib.Height <= 0) return pkNone;
        TPNGImage Png;
        Png = Dib;
        TMemory Out;
        Png.SaveToStream(Out);
        Bytes.assign(reinterpret_cast<const char*>(Out.Data), size_t(Out.Size));
        return pkPng;
    }
    return pkNone;
}

// Reads the whole file into Bytes. Returns false when the file cannot be opened, is empty, is
// larger than the picture limit or cannot be read to its end.
bool HtmlReadLocalFile(const std::string& Path, std::string& Bytes) {
    std::ifstream In(Path, std::ios::binary);
    if (!In) return false;
    In.seekg(0, std::ios::end);
    // tellg gives -1 on failure, which the test for Size <= 0 below catches as well.
    const std::streamoff Size = In.tellg();
    if (Size <= 0 || uint64_t(Size) > HtmlMaxPictureBytes) return false;
    In.seekg(0);
    Bytes.resize(size_t(Size));
    In.read(Bytes.data(), Size);
    return bool(In);
}

// Replaces "%20" by a space in place and leaves other percent codes as they are. The search goes
// on from the replaced position, so the loop moves forward through the string.
std::string HtmlPercentDecodeSpaces(std::string S) {
    for (size_t P = S.find("%20"); P != std::string::npos; P = S.find("%20", P)) S.replace(P, 3, " ");
    return S;
}


} // namespace

// Emitted holds the formats already written into the current paragraph; it starts at the defaults,
// as it does again after each paragraph start.
THtmlImport::THtmlImport(TDocReader& Reader, THtmlTree& HtmlTree) : R(Reader), Doc(Reader.Doc), Tree(HtmlTree) {
    Emitted = DefaultCharFormat;
}

THtmlImport::~THtmlImport() = default;

// Text also receives a byte for items that take a position, such as line breaks and shapes with a
// position code, so a paragraph without letters can still count as having text.
bool THtmlImport::CurHasText() const { return Cur && Cur->Text.Size > 0; }

// Counts the elements on the stack with this id. An element is pushed partway through
// ConvertHtmlNode: before that the count covers ancestors alone, afterwards it includes the
// element itself.
int32_t THtmlImport::CountEnclosing(int32_t Id) const {
    int32_t N = 0;
    for (const THtmlElementState* E : Stack)
        if (E->Id == Id) ++N;
    return N;
}

// Writes one item to Content. A code that takes a position also adds one byte to Text and one to
// EmitCount, which keeps Text in step with the positions; other codes leave both alone, so a
// format change does not make a paragraph look filled.
void THtmlImport::AppendItem(uint8_t Code, int32_t Value) {
    AppendContentItem(Cur->Content, Code, Value);
    if (IsPositionCode(Code)) {
        Cur->Text.AppendByte(TextCodeOfItem(Code, Value));
        ++EmitCount;
    }
}

// Ends the current paragraph and makes a new last one current. The paragraph mark is left out
// after a cell end or row end, because those already close the paragraph.
void THtmlImport::StartNewParagraph() {
    const uint8_t Last = Cur->Text.Size > 0 ? Cur->Text.Data[Cur->Text.Size - 1] : 0;
    if (Last != tcCellEnd && Last != tcRowEnd) AppendItem(icSpecialChar, tcParMark);
    auto Next = std::make_unique<TPar>(&Doc);
    Next->ParFormat = DefaultParFormat;
    // The table level follows Row: while a row is open, new paragraphs belong to the table. EndRow
    // gives Row away before it calls this, so the paragraph after a row is outside.
    if (Row) SetParFormatField(Next->ParFormat, paTableLevel, 1);
    // Taken before the push, the count equals the position the new paragraph will have.
    Next->Index = Doc.ParCount();
    Cur = Next.get();
    Doc.Pars.push_back(std::move(Next));
    // The reader's current paragraph has to move along with Cur.
    R.CurPar = Cur;
    // A new paragraph carries no format items yet, so differences are counted from the defaults
    // again.
    Emitted = DefaultCharFormat;
}

// Writes the formats of the innermost element that differ from what the paragraph already has. Two
// bold runs in a row give one bold item; a slot that is unset in the element is left as it was.
void THtmlImport::EmitCharFormat() {
    const THtmlElementState* E = Top();
    if (!E) return;
    for (int Slot = 0; Slot < CharFormatSlotCount; ++Slot) {
        // These slots are left out of the output whatever value the element's format holds.
        if (Slot == csDoubleStrike || Slot == csCharStyle || (Slot >= csShadow && Slot <= csEngrave) ||
            Slot == csScale || Slot == csOffset || Slot == csKerning)
            continue;
        // The colour of a rule goes into the fill of its shape, see AddRule, and not into the text
        // format.
        if (Slot == csTextColor && E->Id == heHr) continue;
        const int32_t V = E->Format[Slot];
        if (V == UnsetInt32 || V == Emitted[Slot]) continue;
        AppendItem(uint8_t(Slot), V);
        Emitted[Slot] = V;
    }
}

// Splits the text into runs by code page and writes each with a font of a matching charset.
// Characters in a code page go out as plain bytes, the others as Unicode items. Empty text, or a
// call outside the walk, writes nothing.
void THtmlImport::EmitHtmlText(const WideString& Text) {
    THtmlElementState* E = Top();
    if (Text.empty() || !E) return;
    const int Length = int(Text.size());
    std::string Bytes(size_t(Length), '\0');
    std::vector<int32_t> Pages, Ends;
    // Bytes has one byte per UTF-16 unit, so Bytes[I] and Text[I] are the same character. Run K
    // ends before Ends[K] and starts where the run before it ended.
    WideToCodePageRuns(Text.data(), Bytes.data(), Length, Pages, Ends);
    const int32_t OwnFont = E->Format[csFont];
    int32_t Start = 0;
    for (size_t K = 0; K < Pages.size() && K < Ends.size(); ++K) {
        const int32_t End = std::min<int32_t>(Ends[K], Length);
        // This page value marks a run without a code page; the branch below writes it as Unicode
        // items.
        if (Pages[K] != int32_t(0x80000000)) {
            if (FontManagerExists() && OwnFont != UnsetInt32) {
                if (TRegFont* Font = FontManager().Font(OwnFont)) {
                    const int32_t Charset = CodePageToCharset(Pages[K]);
                    // A symbol font keeps its own charset. For other fonts the same face is looked
                    // up in the charset of the run, and the font stays as it is if there is none.
                    if (Font->Charset != SymbolCharset && Font->Charset != Charset) {
                        const int32_t Other = FontManager().GetFontForCharset(Font->FaceId, Charset);
                        if (Other >= 0) E->Format[csFont] = Other;
                    }
                }
            }
            EmitCharFormat();
            // The other font was for this run's format items alone; the next run must start its
            // lookup from the element's own font.
            E->Format[csFont] = OwnFont;
            std::string Run;
            // Plain bytes are collected and appended in one go, with one position counted per
            // byte. The run must be flushed before any AppendItem, or the item would land ahead of
            // text that precedes it.
            auto FlushRun = [&] {
                if (Run.empty()) return;
                Cur->Content.Append(Run.data(), int32_t(Run.size()));
                Cur->Text.Append(Run.data(), int32_t(Run.size()));
                EmitCount += int64_t(Run.size());
                Run.clear();
            };
            for (int32_t I = Start; I < End; ++I) {
                const uint8_t B = uint8_t(Bytes[size_t(I)]);
                const char16_t C = Text[size_t(I)];
                if (C == 0 || B == 0) continue;
                const uint8_t Special = UnicodeToSpecialCode(C);
                if (C == u'\r') {
                    FlushRun();
                    AppendItem(icSpecialChar, tcLineBreak);
                } else if (Special != 255 && IsSpecialItemCode(Special)) {
                    FlushRun();
                    AppendItem(icSpecialChar, Special);
                } else if (B >= 32) {
                    // Bytes below 32 that are neither a line break nor a special character are
                    // dropped.
                    Run += char(B);
                }
            }
            FlushRun();
        } else {
            EmitCharFormat();
            for (int32_t I = Start; I < End; ++I) {
                const char16_t C = Text[size_t(I)];
                if (C == 0) continue;
                const uint8_t Special = UnicodeToSpecialCode(C);
                if (Special != 255 && IsSpecialItemCode(Special)) AppendItem(icSpecialChar, Special);
                else if (C >= 32) AppendItem(icUnicodeChar, int32_t(C));
            }
        }
        Start = End;
    }
}

// ---------------------------------------------------------------------------
// Lists

void THtmlImport::DefaultListLevel(int32_t LevelIndex, bool Numbered) {
    // Sets the style and text of one level of the current list; List must not be null and the
    // index must be a valid level.
    TListLevel& L = List->Levels[size_t(LevelIndex)];
    if (Numbered) {
        L.NumberStyle = nsDecimal;
        // The first character is the level index itself as a code, not a digit: level 2 gives the
        // code 2 followed by a dot.
        L.LevelText = WideString{char16_t(LevelIndex), u'.'};
        return;
    }
    // The bullets repeat every three levels, so levels 0, 3 and 6 look alike. The third comes from
    // Wingdings and the other two from the symbol font, so character and font must be changed
    // together.
    static constexpr char16_t Bullets[3] = {0xF0B7, 0xF0B0, 0xF0A7};
    const int32_t Kind = LevelIndex % 3;
    L.NumberStyle = nsFirstBullet;
    L.LevelText = WideString(1, Bullets[Kind]);
    if (FontManagerExists()) L.CharFormat[csFont] = Kind == 2 ? FontManager().WingdingsFont : FontManager().SymbolFont;
}

// ---------------------------------------------------------------------------
// Tables

void THtmlImport::AddSpanContinuations() {
    // Adds the cells a row needs under cells from above that span several rows. With A (colspan 2,
    // rowspan 3) and B above, an empty row first gets a continuation of A with colspan 2 and
    // rowspan 2; the next column is then 2, where B spans no further, and the loop ends.
    if (!Row || Rows.empty() || RowSpans.empty()) return;
    const TTableRow* Previous = Rows.back();
    const std::vector<THtmlCellSpan>& Above = RowSpans.back();
    while (int32_t(Row->Cells.size()) < MaxCellsPerRow) {
        // The grid column where the next cell starts is the sum of the spans so far; a span of 0
        // counts as one column.
        int32_t Column = 0;
        for (const THtmlCellSpan& S : RowCells) Column += std::max(1, S.ColSpan);
        int32_t At = 0;
        size_t Found = Above.size();
        for (size_t K = 0; K < Above.size() && K < Previous->Cells.size(); ++K) {
            // A cell above matches when it starts at exactly this column. If none does, nothing is
            // added.
            if (At == Column) {
                Found = K;
                break;
            }
            At += std::max(1, Above[K].ColSpan);
        }
        if (Found >= Above.size() || Above[Found].RowSpan <= 1) return;
        TTableCell Cell;
        Cell.Merged = 1;
        Cell.Format.Borders = Previous->Cells[Found].Format.Borders;
        Row->Cells.push_back(Cell);
        THtmlCellSpan Span;
        Span.ColSpan = Above[Found].ColSpan;
        // The continuation passes on one row less, so the chain ends by itself: 3 above becomes 2
        // here and 1 in the next row.
        Span.RowSpan = Above[Found].RowSpan - 1;
        RowCells.push_back(Span);
        // A continuation has no content, but it still needs its cell end and leaves a fresh
        // paragraph for the next cell.
        AppendItem(icCellEnd, 0);
        StartNewParagraph();
    }
}

void THtmlImport::StartCell(THtmlElementState& E) {
    (void)E;
    // Closes a full row and goes on in a new one, so cells beyond the limit wrap into another row
    // of the same table.
    auto RestartRow = [&] {
        EndRow();
        Row = std::make_unique<TTableRow>();
        RowCells.clear();
        // EndRow started this paragraph while no row was open, so its table level has to be set
        // here.
        SetParFormatField(Cur->ParFormat, paTableLevel, 1);
    };
    if (int32_t(Row->Cells.size()) >= MaxCellsPerRow) RestartRow();
    AddSpanContinuations();
    // The continuations may have filled the row up to the limit, so the test is needed a second
    // time.
    if (int32_t(Row->Cells.size()) >= MaxCellsPerRow) RestartRow();
    TTableCell Cell;
    for (TBorderLine& B : Cell.Format.Borders) {
        B.Style = 255;
        B.Width = 0;
        B.Color = ColorAutomatic;
    }
    // Row->Cells and RowCells must grow together: spans and widths are matched to cells by index.
    Row->Cells.push_back(Cell);
    RowCells.push_back(THtmlCellSpan{});
}

// Closes the open row, if there is one, and hands it to the document. The last cell end has
// already started a new paragraph, and that paragraph becomes the row end.
void THtmlImport::EndRow() {
    if (!Row) return;
    // Columns at the right that are still covered from above get their cells before the row is
    // closed.
    AddSpanContinuations();
    // A row-end paragraph holds the row end only.
    Cur->Content.Clear();
    Cur->Text.Clear();
    // The format items were cleared with the content, so the record of what was written must go
    // back to the defaults too.
    Emitted = DefaultCharFormat;
    // The document takes ownership of the row below; this plain pointer stays usable for Rows,
    // which does not own its entries.
    TTableRow* Done = Row.get();
    AppendItem(icRowEnd, Done->Ref());
    Doc.TableRows.push_back(std::move(Row));
    Doc.FileState.HasTables = true;
    R.WantsTableRepair = true;
    Rows.push_back(Done);
    // The spans are kept for the continuations in the next row and for the widths at the end of
    // the table.
    RowSpans.push_back(RowCells);
    RowCells.clear();
    StartNewParagraph();
}

// Works out column widths once all rows are known and turns them into the right edges of the
// cells. A negative TableWidth is a percentage of the text area: -50 gives half of AvailWidth. A
// positive one is a length, cut to AvailWidth.
void THtmlImport::FinishTableWidths(const THtmlElementState& E) {
    if (Rows.empty()) return;
    const int32_t Width = E.TableWidth < 0 ? MulDiv(AvailWidth, std::min(100, -E.TableWidth), 100)
                                           : std::min(E.TableWidth, AvailWidth);
    // The table has as many columns as its widest row, counted in spans and not in cells.
    int32_t Columns = 0;
    for (const auto& Spans : RowSpans) {
        int32_t N = 0;
        for (const THtmlCellSpan& S : Spans) N += std::max(1, S.ColSpan);
        Columns = std::max(Columns, N);
    }
    if (Columns <= 0) return;
    std::vector<int32_t> Widths(size_t(Columns), UnsetInt32);
    int32_t Column = 0;
    // The first row alone sets explicit widths. A cell's width is divided over the columns it
    // spans, and negative values are percentages of the table: -50 over two columns is -25 each, a
    // quarter of Width.
    for (const THtmlCellSpan& S : RowSpans.front()) {
        const int32_t Span = std::max(1, S.ColSpan);
        if (S.Width != UnsetInt32) {
            int32_t Each = S.Width / Span;
            if (Each < 0) Each = MulDiv(Width, -Each, 100);
            for (int32_t K = 0; K < Span && Column + K < Columns; ++K) Widths[size_t(Column + K)] = Each;
        }
        Column += Span;
    }
    int64_t Known = 0;
    int32_t Open = 0;
    for (int32_t W : Widths) {
        if (W == UnsetInt32) ++Open;
        else Known += W;
    }
    if (Open > 0) {
        // Columns without a width share what is left: with a Width of 9000 and one of three
        // columns at 3000, the others get 3000 each. The clamp keeps a usable width when the known
        // columns already take up everything.
        const int32_t Share = int32_t(std::clamp<int64_t>((int64_t(Width) - Known) / Open, 180, 31680));
        for (int32_t& W : Widths)
            if (W == UnsetInt32) W = Share;
    }
    // Right edges are running sums from the left edge. C goes on from cell to cell, so a spanning
    // cell adds all its columns before its edge is stored.
    for (size_t K = 0; K < Rows.size() && K < RowSpans.size(); ++K) {
        TTableRow& Done = *Rows[K];
        Done.LeftEdge = 0;
        int64_t Edge = 0;
        int32_t C = 0;
        for (size_t Cell = 0; Cell < Done.Cells.size() && Cell < RowSpans[K].size(); ++Cell) {
            const int32_t Span = std::max(1, RowSpans[K][Cell].ColSpan);
            for (int32_t S = 0; S < Span && C < Columns; ++S, ++C) Edge += std::max(0, Widths[size_t(C)]);
            // The sum is kept in 64 bits and capped before it is narrowed to the field.
            Done.Cells[Cell].RightEdge = int32_t(std::min<int64_t>(Edge, 31680 * 4));
        }
    }
}

// ---------------------------------------------------------------------------
// Rules, pictures and bookmarks

void THtmlImport::AddBookmark(const WideString& Name) {
    // The first use of a name wins; a repeated or empty name adds no bookmark.
    if (Name.empty() || BookmarkNames.count(Name)) return;
    BookmarkNames.insert(Name);
    TField* Field = Doc.AddField(fkBookmark);
    Field->CodeText = Name;
    // Start and end are adjacent, so the bookmark marks a place and encloses no text.
    AppendItem(icFieldStart, Field->Ref());
    AppendItem(icFieldEnd, Field->Ref());
}

// Turns a rule into a shape in the text. The properties start at full width and grey, then the
// align attribute and the element's declarations change them.
void THtmlImport::AddRule(TXML* Node, THtmlElementState& E) {
    auto Shape = std::make_unique<TShape>(&Doc);
    TShapeProps& P = Shape->Props;
    // Tenths of a percent, so 1000 is the full width.
    P.SetProp(spPctHR, 1000);
    P.SetProp(spFillColor, 0x808080);
    P.SetProp(spAlignHR, 1);
    WideString Align;
    if (THtmlTree::Attr(Node, "align", Align)) {
        const WideString A = HtmlLowerCase(HtmlTrimSpace(Align));
        if (A == u"left") P.SetProp(spAlignHR, 0);
        else if (A == u"right") P.SetProp(spAlignHR, 2);
    }
    // Declarations are read in the order they were added, so a later width or height replaces an
    // earlier one.
    for (int32_t I = E.DeclStart; I < E.DeclEnd && I < DeclCount; ++I) {
        const TCssDeclaration& D = Decls[size_t(I)];
        // The colour comes from the format already worked out for the element; the declaration
        // just shows that one was given.
        if (D.Property == cpColor) {
            if (E.Format[csTextColor] != UnsetInt32 && E.Format[csTextColor] != ColorAutomatic)
                P.SetProp(spFillColor, E.Format[csTextColor]);
            continue;
        }
        if (D.Property != cpHeight && D.Property != cpWidth) continue;
        const TCSS_NumAttrVal L = ParseCssLength(D.Value, E.Format[csSize], BaseHalfPoints);
        if (!L.Valid) continue;
        if (D.Property == cpHeight) {
            if (L.Twips != UnsetInt32 && L.Twips > 1 && L.Twips >= P.GoalHeight) P.SetProp(spDxHeightHR, L.Twips);
        } else if (L.UnitType == cuPercent) {
            const double Tenths = std::nearbyint(L.Number * 10);
            // From 1 to 100 percent is accepted: 50% is stored as 500, and values outside leave
            // the width unchanged.
            if (Tenths >= 10 && Tenths <= 1000) P.SetProp(spPctHR, int32_t(Tenths));
        } else if (L.Twips != UnsetInt32 && L.Twips > 0) {
            P.SetProp(spDxWidthHR, std::min(L.Twips, AvailWidth));
            // A fixed width replaces the percentage, which is therefore set to 0.
            P.SetProp(spPctHR, 0);
        }
    }
    SetHorizontalLineProps(P);
    Shape->MakeFillColorPicture();
    // The document owns the shape from here on, so the returned pointer is used for the reference.
    TShape* Added = Doc.AddShape(std::move(Shape));
    EmitCharFormat();
    AppendItem(icShape, Added->Ref());
}

// Finds the picture data, checks it and adds it as a shape, either in the line or floating. Each
// early return leaves the document without this picture and the walk goes on.
void THtmlImport::AddPicture(TXML* Node, THtmlElementState& E) {
    // The source: the widest "srcset" candidate, else "src".
    WideString Source;
    WideString SrcSet;
    if (THtmlTree::Attr(Node, "srcset", SrcSet)) {
        std::vector<WideString> Candidates;
        size_t Start = 0;
        for (size_t I = 0; I <= SrcSet.size(); ++I)
            if (I == SrcSet.size() || SrcSet[I] == u',') {
                Candidates.push_back(HtmlTrimSpace(SrcSet.substr(Start, I - Start)));
                Start = I + 1;
            }
        int32_t Best = -1;
        // Walks from last to first and needs a strictly larger number, so of equal candidates the
        // last one listed wins.
        for (auto It = Candidates.rbegin(); It != Candidates.rend(); ++It) {
            const size_t Space = It->find_last_of(u' ');
            if (Space == WideString::npos) continue;
            WideString Word = It->substr(Space + 1);
            if (Word.size() < 2) continue;
            // Drops the unit letter: "640w" gives 640 and "2x" gives 2. For "a.png 320w, b.png
            // 640w" the result is b.png.
            Word.pop_back();
            const int32_t N = HtmlAttrInt(Word);
            if (N < 0 || N <= Best) continue;
            Best = N;
            Source = HtmlTrimSpace(It->substr(0, Space));
        }
    }
    if (Source.empty()) THtmlTree::Attr(Node, "src", Source);
    Source = HtmlTrimSpace(Source);
    if (Source.empty()) return;

    std::string Bytes;
    const WideString Lower = HtmlLowerCase(Source);
    if (Lower.compare(0, 5, u"data:") == 0) {
        // Data that is not marked as base64 is left out.
        const size_t Marker = Lower.find(u";base64,");
        if (Marker == WideString::npos) return;
        Bytes = WideToCodePage(Source.substr(Marker + 8), 1252);
        // Four base64 characters hold three bytes, so the decoded size can be checked before any
        // decoding.
        if (Bytes.size() / 4 * 3 > HtmlMaxPictureBytes) return;
        Base64DecodeInPlace(Bytes);
    } else {
        // A local file ("file:", no scheme, or a drive letter). Addresses of the web
        // are not fetched.
        std::string Address = WideToUtf8(Source);
        // What stands before the first colon is taken as the scheme and compared in lower case.
        const size_t Colon = Address.find(':');
        std::string Scheme = Colon == std::string::npos ? std::string() : Address.substr(0, Colon);
        for (char& C : Scheme) C = char(std::tolower(uint8_t(C)));
        std::string Path;
        if (Scheme == "file") {
            Path = Address.substr(Colon + 1);
            if (Path.compare(0, 2, "//") == 0) {
                const size_t Slash = Path.find('/', 2);
                const std::string Host = Path.substr(2, Slash == std::string::npos ? std::string::npos : Slash - 2);
                if (!Host.empty() && Host != "localhost") return;
                Path = Slash == std::string::npos ? std::string() : Path.substr(Slash);
            }
        } else if (Scheme.empty() && !Address.empty() && Address[0] == '/') {
            Path = Address;
        } else {
            // Any other scheme, and a relative name, ends here without a picture.
            return;
        }
        Path = HtmlPercentDecodeSpaces(Path);
        if (Path.empty()) return;
        // LocalPictures is 0 until decided, then 1 to insert or 2 to leave out. The user is asked
        // once, and the answer holds for the later pictures of this import; where prompts are not
        // allowed the answer is no.
        if (LocalPictures == 0 && R.Flags.NoPrompts) LocalPictures = 2;
        if (LocalPictures == 0) {
            const std::string Text = "The pasted text refers to pictures on this computer. Insert them?";
            LocalPictures = ShowMessageBox(Text, mkConfirmation, mbsYesNo) == mrYes ? 1 : 2;
        }
        if (LocalPictures != 1 || !HtmlReadLocalFile(Path, Bytes)) return;
    }
    // Checks the real size after decoding or reading, since the test on base64 text was an
    // estimate.
    if (Bytes.empty() || Bytes.size() > HtmlMaxPictureBytes) return;
    // The signature decides the kind, not the file name or the type given in the address.
    const uint8_t Kind = HtmlPictureKind(Bytes);
    if (Kind == pkNone) return;

    auto Shape = std::make_unique<TShape>(&Doc);
    TDocGraphic& Picture = *Shape->Picture;
    Picture.StoreData({}, Bytes.data(), int32_t(Bytes.size()));
    Picture.Kind = Kind;
    Picture.SetUnloaded(false);
    int32_t PixelWidth = 0, PixelHeight = 0;
    if (Kind == pkPng && Picture.PngImage) {
        PixelWidth = Picture.PngImage->Width;
        PixelHeight = Picture.PngImage->Height;
    } else if (Kind == pkJpeg && Picture.JpegImage) {
        PixelWidth = Picture.JpegImage->Width();
        PixelHeight = Picture.JpegImage->Height();
    }
    // Under memory pressure the picture is unloaded, but not before its pixel size has been read
    // from the decoded image above.
    if (PictureMemoryExceeded()) Picture.SetUnloaded(true);
    // The shape is not in the document yet, so returning here simply frees it.
    if (PixelWidth <= 0 || PixelHeight <= 0) return;
    TShapeProps& P = Shape->Props;
    // One pixel is 15 twips, at 96 pixels per inch: 100 pixels give 1500.
    P.GoalWidth = int32_t(std::min<int64_t>(int64_t(PixelWidth) * 15, 31680 * 20));
    P.GoalHeight = int32_t(std::min<int64_t>(int64_t(PixelHeight) * 15, 31680 * 20));

    // Floating and scales from the element's own declarations.
    int32_t ScaleX = UnsetInt32, ScaleY = UnsetInt32;
    bool Floating = false;
    int32_t PosH = 0;
    for (int32_t I = E.DeclStart; I < E.DeclEnd && I < DeclCount; ++I) {
        const TCssDeclaration& D = Decls[size_t(I)];
        const WideString V = HtmlLowerCase(HtmlTrimSpace(D.Value));
        if (D.Property == cpFloat) {
            // The last float declaration decides; a value other than left or right makes the
            // picture inline again.
            Floating = V == u"left" || V == u"right";
            PosH = V == u"left" ? 1 : V == u"right" ? 3 : 0;
        } else if (D.Property == cpHeight || D.Property == cpWidth) {
            int32_t& Scale = D.Property == cpHeight ? ScaleY : ScaleX;
            if (V == u"auto") {
                // "auto" cancels a size from an earlier declaration, so that side follows the
                // other one below.
                Scale = UnsetInt32;
                continue;
            }
            const TCSS_NumAttrVal L = ParseCssLength(V, E.Format[csSize], BaseHalfPoints);
            // A scale is a percentage of the natural size: 750 twips for a picture 1500 wide gives
            // 50.
            if (L.Valid && L.Twips != UnsetInt32 && L.Twips > 0)
                Scale = MulDiv(L.Twips, 100, D.Property == cpHeight ? P.GoalHeight : P.GoalWidth);
        }
    }
    // With one side given, the other takes the same scale and the proportions stay; with neither,
    // the picture keeps its natural size.
    if (ScaleX == UnsetInt32 && ScaleY == UnsetInt32) ScaleX = ScaleY = 100;
    else if (ScaleX == UnsetInt32) ScaleX = ScaleY;
    else if (ScaleY == UnsetInt32) ScaleY = ScaleX;
    // A very small length can round to 0 percent, and the scales are divisors below.
    ScaleX = std::max(ScaleX, 1);
    ScaleY = std::max(ScaleY, 1);
    // Fx and Fy are the largest scales that fit the text area. A picture 18000 wide in an area of
    // 9000 has an Fx of 50; at scale 100, with enough height, the factor is 0.5 and both sides end
    // at 50.
    const int32_t Fx = MulDiv(AvailWidth, 100, P.GoalWidth);
    const int32_t Fy = MulDiv(AvailHeight, 100, P.GoalHeight);
    if (ScaleX > Fx || ScaleY > Fy) {
        const double Factor = std::min(double(Fx) / ScaleX, double(Fy) / ScaleY);
        // Shrinking to fit stops at 5 percent on each side.
        ScaleX = std::max(5, int32_t(std::nearbyint(ScaleX * Factor)));
        ScaleY = std::max(5, int32_t(std::nearbyint(ScaleY * Factor)));
    }
    P.ScaleX = ScaleX;
    P.ScaleY = ScaleY;
    P.SetProp(spLockAspectRatio, 1);
    if (Floating) {
        P.WrapKind = 2;
        P.SetProp(spPosH, PosH);
        P.SetProp(spPosRelH, 0);
        // The products are made in 64 bits, because size times percentage can exceed 32 bits.
        P.StoredRect = TRect{0, 0, int32_t(int64_t(P.GoalWidth) * ScaleX / 100), int32_t(int64_t(P.GoalHeight) * ScaleY / 100)};
        TShape* Added = Doc.AddShape(std::move(Shape));
        TField* Field = Doc.AddField(fkAnchored);
        // A floating picture is tied to its place in the text by an empty anchor field that points
        // to the shape; an inline one is an item in the text itself.
        Field->FieldObject = Added;
        AppendItem(icFieldStart, Field->Ref());
        AppendItem(icFieldEnd, Field->Ref());
    } else {
        P.WrapKind = 0;
        P.DeleteProp(spPosH);
        TShape* Added = Doc.AddShape(std::move(Shape));
        EmitCharFormat();
        AppendItem(icShape, Added->Ref());
    }
}

// ---------------------------------------------------------------------------
// The walk

void THtmlImport::ConvertHtmlNode(TXML* Node) {
    // Converts one element and, by recursion, its children: it settles the element's role in lists
    // and tables, breaks the paragraph if needed, gathers declarations, writes text and children,
    // then closes what it opened. E lives in this call's frame, and Stack points to it meanwhile.
    const int32_t Id = Node->Data1;
    // Scripts, and the head with its style sheets and title, are never content
    // (the walk starts at the root when a page has no "body").
    if (Id == heScript || Id == heHead || Id == heStyle) return;
    if (Id == heText && Node->Text.empty()) return;
    THtmlElementState E;
    E.Node = Node;
    E.Id = Id;
    // Decls works as a stack shared by the whole walk. This element owns the part from DeclStart
    // to DeclEnd, its children add theirs above it, and the count is set back at the end.
    E.DeclStart = DeclCount;
    TAutoList* const SavedList = List;
    const int32_t SavedLevel = Level;
    const int32_t ParentId = Node->Parent ? Node->Parent->Data1 : heRoot;
    const bool TablesAllowed = !R.Flags.NoTables;
    auto HasChild = [&](std::initializer_list<int32_t> Ids) {
        for (const TXML* C : Node->Items)
            if (std::find(Ids.begin(), Ids.end(), C->Data1) != Ids.end()) return true;
        return false;
    };

    // ---- Structure ------------------------------------------------------------
    E.Block = Node->Parent && Id >= 0 && IsHtmlBlockElement(Id);
    // An item counts as a real list item directly inside "ol" or "ul" with a list open; elsewhere
    // it is handled as a plain block.
    if (Id == heLi) {
        E.ProperList = List && (ParentId == heOl || ParentId == heUl);
        E.Plain = !E.ProperList;
    } else if (Id == heOl || Id == heUl) {
        if (!HasChild({heLi})) {
            E.Plain = true;
        } else {
            E.ProperList = true;
            const bool Numbered = Id == heOl;
            const int32_t Style = List ? List->Levels[size_t(std::min(Level, 8))].NumberStyle : HtmlNoStyleYet;
            // A nested list goes one level deeper in the same list if the present level is of the
            // same kind. An "ol" in an "ol" does so; a "ul" in an "ol" gets a new list.
            const bool Matches = List && Style != HtmlNoStyleYet && Style != nsNone && IsBulletStyle(Style) != Numbered;
            if (Matches) {
                Level = std::min(Level + 1, 8);
            } else {
                // A new list inside another one starts at the next deeper level, not at 0, so its
                // indent still shows the nesting.
                const int32_t NewLevel = List ? std::min(Level + 1, 8) : 0;
                TAutoList* New = Doc.AddList();
                for (int32_t L = 0; L < ListLevelCount; ++L) {
                    TListLevel& LV = New->Levels[size_t(L)];
                    LV.NumberStyle = HtmlNoStyleYet;
                    LV.LevelText.clear();
                    // Level 0 is indented by 720 and level 2 by 1440, with the first line hanging
                    // 360 to the left.
                    SetParFormatField(LV.ParFormat, paLeftIndent, 720 + 360 * L);
                    SetParFormatField(LV.ParFormat, paFirstIndent, -360);
                }
                List = New;
                Level = NewLevel;
            }
            DefaultListLevel(std::min(Level, 8), Numbered);
        }
    } else if (Id == heTable) {
        // A table inside an open row is not built as a table; its elements are then plain, and its
        // text goes into the surrounding cell.
        E.ProperTable = TablesAllowed && !Row;
        E.Plain = !E.ProperTable;
        if (E.ProperTable) {
            // Index of the paragraph before the last one. If that belongs to a table and Cur is
            // last, Cur is closed as a separating paragraph, so that two tables in a row do not
            // run together.
            const int32_t Before = Doc.ParCount() - 2;
            if (Before >= 0 && GetParFormatField(Doc.Pars[size_t(Before)]->ParFormat, paTableLevel) > 0 &&
                Doc.Pars.back().get() == Cur)
                StartNewParagraph();
            Rows.clear();
            RowSpans.clear();
        }
    } else if (Id == heTd || Id == heTh) {
        // A cell needs an open row, a "tr" as direct parent, no open list and exactly one
        // enclosing table. The element is not on the stack yet, so the count covers its ancestors.
        E.ProperCell = TablesAllowed && Row && !List && ParentId == heTr && CountEnclosing(heTable) == 1;
        E.Plain = !E.ProperCell;
    } else if (Id == heTr) {
        E.ProperRow = TablesAllowed && !Row && !List && HasChild({heTd, heTh}) && CountEnclosing(heTable) == 1;
        E.Plain = !E.ProperRow;
    }

    Stack.push_back(&E);
    // Takes the element off the stack on every way out, including an exception; otherwise Stack
    // would keep a pointer into a frame that is gone.
    struct TPopGuard {
        std::vector<THtmlElementState*>& S;
        ~TPopGuard() { S.pop_back(); }
    } Pop{Stack};

    if (E.Block || PendingBlock) {
        // The row is opened before the break, so that a paragraph started below gets its table
        // level.
        if (E.ProperRow) {
            Row = std::make_unique<TTableRow>();
            RowCells.clear();
        }
        // An empty paragraph is reused, so nested blocks such as a "p" in a "div" start one
        // paragraph and not two.
        if (CurHasText()) {
            bool InItem = false;
            // Looks for a list item among the ancestors; the element itself, last on the stack, is
            // not counted.
            for (size_t K = 0; K + 1 < Stack.size(); ++K)
                if (Stack[K]->Id == heLi && Stack[K]->ProperList) InItem = true;
            if (!InItem || Id == heLi || Id == heOl || Id == heUl) {
                StartNewParagraph();
            } else {
                // Inside an item a block becomes a line break, because a new paragraph would split
                // the item. Folded also stops it from counting as a paragraph start below.
                E.Folded = true;
                EmitCharFormat();
                AppendItem(icSpecialChar, tcLineBreak);
            }
        }
    }
    // The break a finished block asked for is made now, once.
    PendingBlock = false;
    if (E.ProperCell) StartCell(E);

    // ---- Declarations -------------------------------------------------------------
    const bool IsLink = Id == heA && [&] {
        WideString Href;
        if (!THtmlTree::Attr(Node, "href", Href) || Href.empty()) return false;
        // A link inside another link is not made into a field of its own.
        for (size_t K = 0; K + 1 < Stack.size(); ++K)
            if (Stack[K]->Link) return false;
        return true;
    }();
    // The order of the calls matters: built-in defaults first, then the style sheet, then the
    // attributes in the order written.
    auto Declare = [&](int32_t Prop, const WideString& Value) { AddDeclaration(Prop, Value); };
    if (Id >= 0) {
        if (IsLink) {
            if (Options.Edit.HLinkULine) Declare(cpTextDecoration, u"underline");
            if (Options.Edit.HLinkColor != ColorAutomatic && Options.Edit.HLinkColor != UnsetInt32) {
                const uint32_t C = uint32_t(Options.Edit.HLinkColor);
                char Hex[8];
                // The stored colour has red in its lowest byte, so 0x0000FF is written as
                // "#ff0000".
                std::snprintf(Hex, sizeof Hex, "#%02x%02x%02x", C & 0xFF, (C >> 8) & 0xFF, (C >> 16) & 0xFF);
                Declare(cpColor, Cp1252ToWide(Hex));
            }
        }
        switch (Id) {
        case heB: case heStrong: Declare(cpFontWeight, u"bold"); break;
        case heBig: Declare(cpFontSize, u"larger"); break;
        case heSmall: Declare(cpFontSize, u"smaller"); break;
        case heCode: Declare(cpFontFamily, u"monospace"); break;
        case heEm: case heI: Declare(cpFontStyle, u"italic"); break;
        case heU: Declare(cpTextDecoration, u"underline"); break;
        case heImg: Declare(cpTextDecoration, u"none"); break;
        case heP: case hePre:
            if (!E.Plain) Declare(cpMargin, u"1em 0");
            if (Id == hePre) Declare(cpFontFamily, u"monospace");
            break;
        case heTd: case heTh:
            Declare(cpVerticalAlign, u"middle");
            Declare(cpBorderWidth, u"3");
            if (Id == heTh) {
                Declare(cpFontWeight, u"bold");
                Declare(cpTextAlign, u"center");
            }
            break;
        default: break;
        }
        if (IsHtmlHeading(Id)) {
            // Both tables are indexed by the distance from heH1, so the nine heading ids must be
            // consecutive.
            static const char16_t* const Sizes[9] = {u"2em", u"1.5em", u"1.17em", u"1em", u"0.83em", u"0.67em",
                                                     u"0.67em", u"0.67em", u"0.67em"};
            static const char16_t* const Margins[9] = {u"0.67em 0", u"0.83em 0", u"1em 0", u"1.33em 0", u"1.67em 0",
                                                       u"2.33em 0", u"2.33em 0", u"2.33em 0", u"2.33em 0"};
            Declare(cpFontWeight, u"bold");
            Declare(cpFontSize, Sizes[Id - heH1]);
            if (!E.Plain) Declare(cpMargin, Margins[Id - heH1]);
        }
        ApplyStyleSheet(E);
        if (Node->FirstAttr >= 0) {
            // The attributes of a node are a range in the shared tables with LastAttr included;
            // the range is cut to the size of the table.
            const int32_t Last = std::min<int32_t>(Node->LastAttr, int32_t(XMLAttrNames.size()) - 1);
            for (int32_t A = Node->FirstAttr; A <= Last; ++A) {
                const std::string& Name = XMLAttrNames[size_t(A)];
                const WideString Value = XMLAttrValues[size_t(A)];
                if (Name == "align") Declare(cpTextAlign, Value);
                else if (Name == "bgcolor") Declare(cpBackgroundColor, Value);
                else if (Name == "color" && Id == heFont) Declare(cpColor, Value);
                else if (Name == "face" && Id == heFont) Declare(cpFontFamily, Value);
                else if (Name == "height") Declare(cpHeight, Value);
                else if (Name == "width") Declare(cpWidth, Value);
                else if (Name == "style") ParseDeclarations(Value);
                else if ((Name == "colspan" || Name == "rowspan") && E.ProperCell && !RowCells.empty()) {
                    const int32_t N = HtmlAttrInt(Value);
                    // Text without a number gives -1 and is clamped to 0, which later counts as
                    // one column.
                    if (Name == "colspan") RowCells.back().ColSpan = std::clamp(N, 0, HtmlMaxColSpan);
                    else if (N >= 0) {
                        RowCells.back().RowSpan = std::min(N, HtmlMaxRowSpan);
                        // Marks the top cell of a vertical merge. The continuations added to the
                        // rows below have Merged set without FirstMerged.
                        if (N > 1) Row->Cells.back().FirstMerged = Row->Cells.back().Merged = 1;
                    }
                } else if (Name == "id") {
                    // The bookmark is written before the element's own text, so it stands at the
                    // start of the element.
                    AddBookmark(Value);
                }
            }
        }
    }
    E.DeclEnd = DeclCount;
    const bool StartsParagraph = (E.Block && !E.Folded) || !CurHasText();
    // From here E.Format holds the formats that the text, the rule and the picture below rely on.
    ApplyCssProperties(E, StartsParagraph);

    // ---- List styles of proper lists and items ------------------------------------
    if (E.ProperList && List) {
        const int32_t L = std::min(Level, 8);
        for (int32_t I = E.DeclStart; I < E.DeclEnd; ++I) {
            const TCssDeclaration& D = Decls[size_t(I)];
            if (D.Property != cpListStyle && D.Property != cpListStyleType) continue;
            for (const WideString& T : SplitCssValue(HtmlLowerCase(D.Value))) {
                // The style goes to the level of the shared list, so one set on a single item
                // changes the look of the whole level.
                TListLevel& LV = List->Levels[size_t(L)];
                auto Bullet = [&](char16_t C, bool Wingdings) {
                    LV.NumberStyle = nsFirstBullet;
                    LV.LevelText = WideString(1, C);
                    if (FontManagerExists()) LV.CharFormat[csFont] = Wingdings ? FontManager().WingdingsFont : FontManager().SymbolFont;
                };
                auto Numbered = [&](int32_t Style) {
                    LV.NumberStyle = Style;
                    LV.LevelText = WideString{char16_t(L), u'.'};
                };
                if (T == u"circle") Bullet(0xF0B0, false);
                else if (T == u"disc") Bullet(0xF0B7, false);
                else if (T == u"square") Bullet(0xF0A7, true);
                else if (T == u"decimal") Numbered(nsDecimal);
                else if (T == u"decimal-leading-zero") Numbered(nsDecimalTwoDigits);
                else if (T == u"lower-alpha" || T == u"lower-latin") Numbered(nsLowerLetter);
                else if (T == u"upper-alpha" || T == u"upper-latin") Numbered(nsUpperLetter);
                else if (T == u"lower-roman") Numbered(nsLowerRoman);
                else if (T == u"upper-roman") Numbered(nsUpperRoman);
                else if (T == u"none") {
                    LV.NumberStyle = nsNone;
                    LV.LevelText.clear();
                }
            }
        }
    }

    // ---- Quotes -------------------------------------------------------------------
    if (Id == heQ) {
        // The element is on the stack by now, so the outermost quote has depth 0. Depth 1 uses
        // entries 2 and 3, and missing entries are filled with plain quotation marks.
        const size_t Depth = size_t(CountEnclosing(heQ) - 1);
        while (E.Quotes.size() < 2 * Depth + 2) E.Quotes.push_back(u"\"");
        EmitHtmlText(E.Quotes[2 * Depth]);
        E.CloseQuote = E.Quotes[2 * Depth + 1];
    }
    // Compared with EmitCount after the children to notice an element without content; it is taken
    // after the opening quote, which therefore does not count.
    const int64_t EmittedBefore = EmitCount;

    // ---- Own text and element actions ------------------------------------------------
    if (!Node->Text.empty()) {
        EmitHtmlText(Node->Text);
        if (Id == heImg) EmitCharFormat();
    }
    TField* LinkField = nullptr;
    int64_t LinkStart = 0;
    if (IsLink) {
        WideString Href, Title;
        THtmlTree::Attr(Node, "href", Href);
        THtmlTree::Attr(Node, "title", Title);
        const size_t Hash = Href.find(u'#');
        // "page.htm#top" gives the address "page.htm" and the mark "top", while "#top" gives a
        // mark alone. A bare "#" has neither and makes no field.
        const WideString Address = HtmlTrimSpace(Href.substr(0, Hash));
        const WideString Mark = Hash == WideString::npos ? WideString() : Href.substr(Hash + 1);
        if (!Address.empty() || !Mark.empty()) {
            LinkField = Doc.AddField(fkField, ftHyperlink);
            LinkField->CodeText =
                BuildHyperlinkFieldCode(WideToCodePage(Address, 1252), WideToCodePage(Mark, 1252), Title);
            E.Link = true;
            AppendItem(icFieldStart, LinkField->Ref());
            // Taken after the field start, so that an empty link can be recognised at the end.
            LinkStart = EmitCount;
        }
    }
    switch (Id) {
    case heBr:
        EmitCharFormat();
        AppendItem(icSpecialChar, tcLineBreak);
        break;
    case heHr: AddRule(Node, E); break;
    case heImg: AddPicture(Node, E); break;
    case heTable:
    case heTd:
    case heTh:
        if (E.ProperTable || E.ProperCell) {
            int32_t Width = UnsetInt32;
            for (int32_t I = E.DeclStart; I < E.DeclEnd; ++I) {
                if (Decls[size_t(I)].Property != cpWidth) continue;
                const TCSS_NumAttrVal L = ParseCssLength(Decls[size_t(I)].Value, E.Format[csSize], BaseHalfPoints);
                if (!L.Valid) continue;
                // Percentages are stored as negative numbers, as FinishTableWidths expects;
                // lengths stay positive. Later declarations replace earlier ones.
                if (L.UnitType == cuPercent && L.Number > 0) Width = -int32_t(std::nearbyint(std::min(L.Number, 1000.0)));
                else if (L.Twips != UnsetInt32 && L.Twips > 0) Width = L.Twips;
            }
            if (E.ProperTable) {
                if (Width != UnsetInt32) E.TableWidth = Width;
            } else if (!RowCells.empty()) {
                RowCells.back().Width = Width;
            }
        }
        break;
    default: break;
    }

    // ---- Children -------------------------------------------------------------------
    for (TXML* Child : Node->Items) ConvertHtmlNode(Child);

    if (Id == heQ) {
        EmitHtmlText(E.CloseQuote);
        if (EmitCount == EmittedBefore) EmitCharFormat();
    }

    // ---- End actions ----------------------------------------------------------------
    if (LinkField) {
        // An empty link gets a space, so that the field has something to show.
        if (EmitCount == LinkStart) EmitHtmlText(u" ");
        AppendItem(icFieldEnd, LinkField->Ref());
    }
    // An empty item still needs its own paragraph; without this the next item would reuse the
    // empty one and the item would be lost.
    if (Id == heLi && E.ProperList && EmitCount == EmittedBefore) StartNewParagraph();
    if ((Id == heOl || Id == heUl) && E.ProperList && List) {
        // Levels that no nested list has used take the kind of the list that ends here.
        for (int32_t L = 0; L < ListLevelCount; ++L)
            if (List->Levels[size_t(L)].NumberStyle == HtmlNoStyleYet) DefaultListLevel(L, Id == heOl);
    }
    if (E.ProperTable) {
        // This has to wait for the last row, because the number of columns depends on all of them.
        FinishTableWidths(E);
        Rows.clear();
        RowSpans.clear();
    }
    if (E.ProperCell && Row) {
        Row->Cells.back().Format.Paddings = {E.CellPaddings[1], E.CellPaddings[0], E.CellPaddings[2], E.CellPaddings[3]};
        // The paragraph started after the cell end serves the next cell or, after the last one,
        // the end of the row.
        AppendItem(icCellEnd, 0);
        StartNewParagraph();
    }
    if (E.ProperRow) EndRow();

    // The list and level of the parent apply again to whatever follows this element.
    List = SavedList;
    Level = SavedLevel;
    DeclCount = E.DeclStart;
    // A finished block asks for a break, and the next element makes it if the paragraph has text,
    // so blocks that end together cause one break. The body leaves the request of its last child
    // in place for Run.
    if (Id != heBody) PendingBlock = E.Block;
}

// Settles the starting format, base size and text area, reads the style sheets, then walks the
// body. The base values must be known before the walk, since lengths and scales are worked out
// from them.
void THtmlImport::Run() {
    Cur = R.CurPar;
    // The starting format, the base font and the area: without a target document,
    // the program's defaults.
    if (Doc.Styles && Doc.Styles->Count() == 0) Doc.Styles->AssignStyles(StyleManager().Standard);
    StartFormat = DefaultCharFormat;
    if (TDoc* Target = R.Flags.ForPaste ? DocBeingPastedInto() : nullptr; Target && Target != &Doc) {
        // A paste: the format at the place (the selection's start, else the typing
        // format), the size of the target's normal style as the base, and the
        // target's text area.
        StartFormat = Target->HasSelection() ? Target->GetCharFormatAt(Target->Selection->GetRange(0)->Start)
                                             : Target->TypingFormat;
        // Slots left unset at the place of pasting are filled from the defaults.
        CharFormatFillUnset(StartFormat, DefaultCharFormat);
        if (Target->Styles && Target->Styles->Count() > 0) {
            TCharFormat Normal = DefaultCharFormat;
            Target->Styles->At(0)->GetEffectiveFormats(&Normal, nullptr, 0);
            if (Normal[csSize] != UnsetInt32 && Normal[csSize] > 0) BaseHalfPoints = Normal[csSize];
        }
        const TSize Area = Target->GetTextAreaSize();
        if (Area.Cx > 0) AvailWidth = Area.Cx;
        if (Area.Cy > 0) AvailHeight = Area.Cy;
    } else if (Doc.Styles && Doc.Styles->Count() > 0) {
        // Without a target, the first style of the document itself gives the base size and font.
        TCharFormat Normal = DefaultCharFormat;
        Doc.Styles->At(0)->GetEffectiveFormats(&Normal, nullptr, 0);
        if (Normal[csSize] != UnsetInt32 && Normal[csSize] > 0) BaseHalfPoints = Normal[csSize];
        if (Normal[csFont] != UnsetInt32) StartFormat[csFont] = Normal[csFont];
        StartFormat[csSize] = BaseHalfPoints;
    } else if (StartFormat[csSize] != UnsetInt32 && StartFormat[csSize] > 0) {
        BaseHalfPoints = StartFormat[csSize];
    }
    BaseFont = StartFormat[csFont];

    // Style sheets of the head.
    TXML* Html = nullptr;
    for (TXML* C : Tree.Root->Items)
        if (C->Data1 == heHtml) Html = C;
    if (Html) {
        for (TXML* Head : Html->Items) {
            if (Head->Data1 != heHead) continue;
            // Rules must be read before the walk, which applies them element by element. This loop
            // takes the style elements directly inside the head, and the walk skips all of them.
            for (TXML* Style : Head->Items) {
                if (Style->Data1 != heStyle) continue;
                for (TXML* Text : Style->Items)
                    if (THtmlTree::IsText(Text)) ParseStyleSheet(Text->Text);
            }
        }
    }
    TXML* Body = nullptr;
    if (Html)
        for (TXML* C : Html->Items)
            if (C->Data1 == heBody) Body = C;
    if (!Body) {
        // Without a body the root takes over its id, and with it the treatment of a body; a head
        // below it is skipped in the walk.
        Body = Tree.Root;
        Body->Data1 = heBody;
    }
    ConvertHtmlNode(Body);
    // The last block asked for a break that no later element has made.
    if (PendingBlock && CurHasText()) StartNewParagraph();
    // Levels that never got a number style are plain.
    for (auto& L : Doc.Lists)
        for (TListLevel& LV : L->Levels)
            if (LV.NumberStyle == HtmlNoStyleYet) {
                LV.NumberStyle = nsNone;
                LV.LevelText.clear();
            }
}

// Finds the start of the HTML from the clipboard header, parses it and runs the import. Returns
// true also when there is nothing to import, that is for an empty buffer or one without the header
// key; false means the parsing or the import was broken off by an exception.
bool ReadClipboardHtml(TDocReader& Reader) {
    const uint8_t* Data = Reader.BufStart;
    const size_t Size = size_t(Reader.BufEnd - Reader.BufStart);
    if (!Data || Size == 0) return true;
    static const char Key[] = "StartHTML:";
    // The length leaves out the terminating zero of the key, which the data does not contain at
    // that place.
    const uint8_t* Found = std::search(Data, Data + Size, Key, Key + sizeof Key - 1);
    if (Found == Data + Size) return true;
    size_t Start = 0;
    {
        const uint8_t* P = Found + sizeof Key - 1;
        uint64_t N = 0;
        bool Any = false;
        // Reading stops once N has reached Size, so a long row of digits cannot overflow.
        // "StartHTML:0000000105" gives 105.
        while (P < Data + Size && *P >= '0' && *P <= '9' && N < Size) {
            N = N * 10 + uint64_t(*P++ - '0');
            Any = true;
        }
        // Without digits, or with an offset beyond the data, parsing starts at the beginning of
        // the buffer.
        if (Any && N < Size) Start = size_t(N);
    }
    try {
        THtmlTree Tree;
        Tree.Parse(Data + Start, Size - Start);
        Tree.NormalizeHtmlSpace();
        Tree.CollapseHtmlSpace();
        // The import keeps references to the reader and the tree, so both must outlive it.
        THtmlImport Import(Reader, Tree);
        Import.Run();
    } catch (const EAbort&) {
        // What the import has already added to the document is not taken back here.
        return false;
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

} // namespace qv
