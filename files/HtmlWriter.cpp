/*
 * Writes a range of a document as an HTML page, either to a file with a picture folder beside it
 * or as the marked fragment for the clipboard. WriteHtml makes one THtmlWriter and runs PreScan
 * first, because the most frequent formats it finds go into the style rule of the head, and later
 * paragraphs and text runs state only what differs from them. WriteBody goes through the stories,
 * WriteStory hands on to WriteTable or WriteParagraph, and WalkContent reads the mixed text and
 * items of a paragraph. Text waits in two buffers under the current format, so they are flushed
 * before that format changes or a tag goes out.
 */
#include "files/HtmlWriter.h"

#include "document/BorderSets.h"
#include "document/ContentStream.h"
#include "document/Doc.h"
#include "document/Fields.h"
#include "document/Lists.h"
#include "document/Par.h"
#include "document/Services.h"
#include "document/Shape.h"
#include "document/TableRow.h"
#include "files/DocWriter.h"
#include "foundation/Colors.h"
#include "foundation/Files.h"
#include "foundation/FontManager.h"
#include "foundation/Locale.h"
#include "foundation/Options.h"
#include "foundation/PNG.h"
#include "foundation/Quantizer.h"
#include "foundation/ServiceBitmap.h"
#include "foundation/Units.h"
#include "platform/Exception.h"
#include "platform/Gdi.h"
#include "platform/Locale.h"
#include "platform/WinApi.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

namespace qv {

// Goes into the generator line of the head through Cp1252ToWide, so it has to be text in code page
// 1252.
std::string HtmlGeneratorAddress = "https://www.quenvale.example/";
// Filled before WriteHtml runs and only read here. While Prepared is false, the writer names the
// picture folder and the pictures itself and takes the title, author and keywords from the
// document.
THtmlPagePlan HtmlPagePlan;

namespace {

const std::string HtmlGeneratorProduct = std::string("Quenvale Word Processor ") + ProgramVersion;
// As an int32_t this is -16777216, so a test for a value below 0 catches it too. It is tested
// beside UnsetInt32, which is a separate mark.
constexpr int32_t HtmlNoColor = int32_t(0xFF000000);

// The pattern must take exactly one int. A result over 127 characters is cut by snprintf and does
// not overrun the buffer, so patterns have to stay short.
std::string HtmlFormat(const char* Pattern, int32_t A) {
    char Buffer[128];
    std::snprintf(Buffer, sizeof Buffer, Pattern, A);
    return Buffer;
}


// A link or file address for an attribute: spaces as "%20", "\" as "/", UTF-8.
std::string HtmlAddress(const WideString& Address) {
    std::string Out;
    // Testing single bytes is enough: the bytes of a multi-byte UTF-8 character are all 0x80 or
    // higher and match none of these ASCII cases. A percent sign is kept as it is, so an address
    // that already has "%20" in it is not escaped twice.
    for (char C : WideToUtf8(Address)) {
        if (C == ' ') Out += "%20";
        else if (C == '\\') Out += '/';
        else if (C == '"') Out += "&quot;";
        else if (C == '&') Out += "&amp;";
        else if (C == '<') Out += "&lt;";
        else if (C == '>') Out += "&gt;";
        else Out += C;
    }
    return Out;
}

// The style word of a border kind; empty for the kinds without one.
const char* HtmlBorderStyleWord(int32_t Kind) {
    // A kind without a case, such as 7, comes out as dashed, so a new kind needs a line here only
    // if dashed does not suit it. Kind 255 does not get this far, because BorderSideToCss answers
    // it first.
    switch (Kind) {
    case 0: case 4: return "";
    case 1: case 2: case 5: case 20: return "solid";
    case 3: case 10: case 21: return "double";
    case 6: case 9: return "dotted";
    case 24: return "ridge";
    case 25: return "groove";
    case 26: return "outset";
    case 27: return "inset";
    default: return "dashed";
    }
}

// A glyph picture written for a character of a symbol font: the format that drew
// it (font, size, bold, italic and colour), its code and its file.
struct TSymbolGlyph {
    // Serves as a search key: WriteSymbolGlyph clears it and fills in just the five slots named
    // above. A difference in another slot, such as underline, therefore does not lead to a second
    // picture.
    TCharFormat Format{};
    char16_t Code = 0;
    std::string FileName;   // relative to the page
};

// Lets a paragraph format be a map key by its raw bytes. Two formats share a key just when every
// byte agrees, and the order has no meaning beyond being consistent.
struct TFormatKey {
    std::array<uint8_t, ParFormatSize> Bytes;
    bool operator<(const TFormatKey& O) const { return Bytes < O.Bytes; }
};

} // namespace

// Cuts to one decimal and does not round: 1255 hundredths give "12.5pt". The sign is taken off
// first and put back as text, because -50 / 100 is 0 in integers and "-0.5pt" would lose its
// minus. Zero has no unit, which CSS allows.
std::string TwipsToCssPt(int32_t Twips) {
    const int32_t H = TwipsToHundredthsPt(Twips);
    if (H == 0) return "0";
    const bool Negative = H < 0;
    const int32_t A = Negative ? -H : H;
    std::string Out = (Negative ? "-" : "") + std::to_string(A / 100);
    const int32_t Tenths = (A % 100) / 10;
    if (Tenths) Out += "." + std::to_string(Tenths);
    return Out + "pt";
}

// The text must still be raw, since the ampersand of a finished reference would be escaped a
// second time. Pass true for Attribute when the result stands between double quotes, or a quote in
// the text would end the attribute.
std::string HtmlEscapeText(const WideString& Text, bool Attribute) {
    WideString T = Text;
    // HTML shows a run of spaces as one, so each space with another behind it becomes a no-break
    // space. The last one stays plain and the line can still break there: three spaces turn into
    // two no-break spaces and a space. Comparing I + 1 with the size avoids the wrap that size
    // minus 1 would have for empty text.
    for (size_t I = 0; I + 1 < T.size(); ++I)
        if (T[I] == u' ' && T[I + 1] == u' ') T[I] = 0x00A0;
    std::string Out;
    for (char C : WideToUtf8(T)) {
        if (C == '&') Out += "&amp;";
        else if (C == '<') Out += "&lt;";
        else if (C == '>') Out += "&gt;";
        else if (C == '"' && Attribute) Out += "&quot;";
        else Out += C;
    }
    return Out;
}

// A field is written only if it is set, so callers choose the output by unsetting fields
// beforehand with ParFormatUnsetEqual. The result has no final semicolon and is empty if none of
// these fields is set; callers that add more must put the separator in themselves. Borders and
// shading are not covered here, WriteParagraph turns them into blocks of their own.
std::string ParFormatToCss(const TParFormat& F) {
    std::string Out;
    auto Set = [&](int A) { return !IsParFormatFieldUnset(F, A); };
    auto Add = [&](const std::string& S) { Out += S + ";"; };
    if (Set(paFirstIndent)) Add("text-indent:" + TwipsToCssPt(GetParFormatField(F, paFirstIndent)));
    if (Set(paLeftIndent)) Add("margin-left:" + TwipsToCssPt(GetParFormatField(F, paLeftIndent)));
    if (Set(paLineSpacing)) {
        const int32_t V = GetParFormatField(F, paLineSpacing);
        const int32_t Rule = Set(paLineRule) ? GetParFormatField(F, paLineRule) : 0;
        // With a rule other than 0 the spacing counts in 240ths of a line, so 360 gives a line
        // height of 1.5. With rule 0 a negative value is a fixed height: -280 is written as 280
        // twips, which is 14pt. Zero and positive values then give single spacing.
        if (Rule != 0) {
            char Buffer[32];
            std::snprintf(Buffer, sizeof Buffer, "%g", V / 240.0);
            Add(std::string("line-height:") + Buffer);
        } else if (V < 0) {
            Add("line-height:" + TwipsToCssPt(-V));
        } else {
            Add("line-height:1");
        }
    }
    if (Set(paRightIndent)) Add("margin-right:" + TwipsToCssPt(GetParFormatField(F, paRightIndent)));
    if (Set(paAlignment)) {
        static const char* const Aligns[4] = {"left", "center", "right", "justify"};
        // The clamp keeps the index inside the table of four words: an alignment of 7 is written
        // as "justify".
        Add(std::string("text-align:") + Aligns[std::clamp(GetParFormatField(F, paAlignment), 0, 3)]);
    }
    if (Set(paPageBreakBefore)) Add(std::string("page-break-before:") + (GetParFormatField(F, paPageBreakBefore) ? "always" : "auto"));
    // Spacing below zero is held at 0, because a negative CSS margin would pull the paragraph
    // towards its neighbour.
    if (Set(paSpaceBefore)) Add("margin-top:" + TwipsToCssPt(std::max(0, GetParFormatField(F, paSpaceBefore))));
    if (Set(paSpaceAfter)) Add("margin-bottom:" + TwipsToCssPt(std::max(0, GetParFormatField(F, paSpaceAfter))));
    if (!Out.empty()) Out.pop_back();
    return Out;
}

// Has two modes. With StyleOnly it returns a bare declaration list for a style rule and leaves
// Close alone. Otherwise it returns opening tags and fills Close with the end tags in reverse
// order. Unset slots write nothing, so the caller unsets what the text inherits. Underline and
// strike exist only as tags here, and PreScan sets them to 0 in the page format.
std::string CharFormatToHtml(const TCharFormat& Format, bool StyleOnly, std::string* Close, int32_t DefaultSize) {
    TCharFormat F = Format;
    auto Set = [&](int S) { return F[S] != UnsetInt32; };
    // Shadow has no output of its own and is shown as bold. When shadow is set to 0, bold is
    // written as off too, unless the format says something about bold itself.
    if (Set(csShadow)) {
        if (F[csShadow]) F[csBold] = 1;
        else if (!Set(csBold)) F[csBold] = 0;
    }
    // Embossed and engraved text gives up its own colour. The automatic colour is written as 0
    // further down, which is black.
    if ((Set(csEmboss) && F[csEmboss]) || (Set(csEngrave) && F[csEngrave])) F[csTextColor] = ColorAutomatic;
    std::string Style;
    // Without a font manager, or with a font it does not find, no family is written and the text
    // inherits the one around it.
    if (Set(csFont) && FontManagerExists())
        if (TRegFont* Font = FontManager().Font(F[csFont])) {
            // Face names are kept in their font's code page.
            const WideString Face = CodePageToWide(Font->GetFaceName(), int32_t(FontCodePage(F[csFont])));
            Style += "font-family:" + HtmlEscapeText(Face, true) + ";";
        }
    if (Set(csSize)) {
        // The size is in half-points: 21 gives 10 from the division and ".5" from the remainder.
        const int32_t H = F[csSize];
        Style += "font-size:" + std::to_string(H / 2) + (H % 2 ? ".5" : "") + "pt;";
    }
    // Switching off is written as a style in both modes, because HTML has no tag for "not bold".
    // Switching on is a style only in StyleOnly mode; otherwise the b tag below does it. Italic
    // works the same way.
    if (Set(csBold)) {
        if (!F[csBold]) Style += "font-weight:normal;";
        else if (StyleOnly) Style += "font-weight:bold;";
    }
    if (Set(csItalic)) {
        if (!F[csItalic]) Style += "font-style:normal;";
        else if (StyleOnly) Style += "font-style:italic;";
    }
    if (Set(csSmallCaps)) Style += F[csSmallCaps] ? "font-variant:small-caps;" : "font-variant:normal;";
    if (Set(csAllCaps)) Style += F[csAllCaps] ? "text-transform:uppercase;" : "text-transform:none;";
    if (Set(csTextColor)) Style += "color:" + ColorToHtml(TColor(F[csTextColor] == ColorAutomatic ? 0 : F[csTextColor])) + ";";
    if (Set(csHighlight)) {
        if (F[csHighlight] == HighlightNone) Style += "background:transparent;";
        else Style += "background:" + ColorToHtml(TColor(F[csHighlight])) + ";";
    }
    // Outside StyleOnly a raised or lowered script becomes a sup or sub tag below, so only the
    // return to the baseline is a style. The offset further down uses the same property, and in
    // CSS the later declaration wins.
    if (Set(csScript) && (StyleOnly || F[csScript] == 0))
        Style += std::string("vertical-align:") + (F[csScript] == 1 ? "super;" : F[csScript] == 2 ? "sub;" : "baseline;");
    if (Set(csSpacing)) Style += "letter-spacing:" + TwipsToCssPt(F[csSpacing]) + ";";
    if (Set(csOffset)) {
        if (F[csOffset] == 0) Style += "vertical-align:baseline;";
        else if (StyleOnly) Style += "vertical-align:" + TwipsToCssPt(F[csOffset] * 20) + ";";
    }
    if (!Style.empty()) Style.pop_back();
    if (StyleOnly) return Style;

    std::string Open;
    std::vector<std::string> Closing;
    if (!Style.empty()) {
        // The style span is opened first and so encloses all the tags that follow. A tag inside it
        // can still override it, as the smaller font size of a script does.
        Open += "<span style=\"" + Style + "\">";
        Closing.push_back("</span>");
    }
    auto On = [&](int S) { return Set(S) && F[S] != 0; };
    auto Tag = [&](const char* Name) {
        Open += std::string("<") + Name + ">";
        Closing.push_back(std::string("</") + Name + ">");
    };
    if (On(csBold)) Tag("b");
    if (On(csItalic)) Tag("i");
    if (On(csStrike) || On(csDoubleStrike)) Tag("s");
    if (On(csUnderline)) Tag("u");
    if (On(csScript)) {
        Tag(F[csScript] == 1 ? "sup" : "sub");
        // The size may be unset because it equals the inherited one, so DefaultSize has to be the
        // size the text would inherit. Scripts are drawn at 80 percent: 24 half-points give 24 *
        // 0.8 / 2, which is 9.6pt.
        const int32_t Size = Set(csSize) ? F[csSize] : DefaultSize;
        char Buffer[64];
        std::snprintf(Buffer, sizeof Buffer, "<span style=\"font-size:%gpt;\">", Size * 0.8 / 2);
        Open += Buffer;
        Closing.push_back("</span>");
    }
    if (On(csOffset)) Tag(F[csOffset] > 0 ? "sup" : "sub");
    if (Close) {
        Close->clear();
        for (auto It = Closing.rbegin(); It != Closing.rend(); ++It) *Close += *It;
    }
    return Open;
}

// The result ends in a semicolon, so sides can be strung together. Width is in twips: width 20
// with kind 1 gives "1pt solid" and the colour. Kinds 26 and 27, outset and inset, are written
// without a colour. HtmlNoColor is written as black.
std::string BorderSideToCss(int32_t Width, int32_t Kind, int32_t Color, const std::string& Property) {
    if (Kind == 255) return Property + ":none;";
    std::string Out = Property + ":" + TwipsToCssPt(Width) + " " + HtmlBorderStyleWord(Kind);
    if (Kind != 26 && Kind != 27) Out += " " + ColorToHtml(TColor(Color == HtmlNoColor ? 0 : Color));
    return Out + ";";
}

// The parameters come as left, top, right, bottom, but CSS wants top, right, bottom, left. Four
// equal values use the short form. Left and right of 100 twips with top and bottom of 0 give
// "padding:0 5pt 0 5pt;".
std::string PaddingToCss(int32_t Left, int32_t Top, int32_t Right, int32_t Bottom) {
    std::string Out = "padding:" + TwipsToCssPt(Top);
    if (!(Left == Top && Right == Top && Bottom == Top))
        Out += " " + TwipsToCssPt(Right) + " " + TwipsToCssPt(Bottom) + " " + TwipsToCssPt(Left);
    return Out + ";";
}

// Takes the run of paragraphs with a table level above 0 that starts at First. The last character
// of a paragraph tells what it closes: a cell end stores a range of paragraph indexes, both ends
// included, and a row end stores the row. If 6 and 7 end cells and 8 ends the row, a start at 5
// gives the cells 5 to 6 and 7 to 7, and End is 9.
THtmlTableRows CollectHtmlTableRows(const TDoc& Doc, int32_t First, int32_t Last) {
    THtmlTableRows Table;
    int32_t I = First, CellStart = First;
    THtmlTableRow Current;
    while (I <= Last && I < Doc.ParCount() && GetParFormatField(Doc.Pars[size_t(I)]->ParFormat, paTableLevel) > 0) {
        const TPar& P = *Doc.Pars[size_t(I)];
        const uint8_t End = P.Length() > 0 ? P.CharAt(P.Length() - 1) : 0;
        if (End == tcCellEnd) {
            Current.Cells.push_back({CellStart, I});
            CellStart = I + 1;
        } else if (End == tcRowEnd) {
            // A row-end paragraph holds items only (marks, formats, the row end).
            const TMemory& M = P.Content;
            for (int32_t K = 0; K + ContentItemSize <= M.Size; K += ContentItemSize)
                if (M.Data[K] == 0 && M.Data[K + 1] == icRowEnd) Current.Row = RefTarget<TTableRow>(ItemValueAt(M.Data + K));
            Table.Rows.push_back(std::move(Current));
            // A moved-from row is in no defined state, so a fresh one replaces it before the next
            // cells are added.
            Current = THtmlTableRow{};
            CellStart = I + 1;
        }
        ++I;
    }
    // At least First + 1, so a caller that goes on at End moves forward in every case.
    Table.End = std::max(I, First + 1);
    // Stopping in the middle of a cell leaves CellStart behind I, and the table does not count as
    // whole. The loop below also asks for a row record in each row, because WriteTable reads the
    // cell edges from it without a test for null.
    Table.Whole = !Table.Rows.empty() && CellStart == I;
    for (const THtmlTableRow& R : Table.Rows)
        if (!R.Row) Table.Whole = false;
    return Table;
}

// Length turns twips into the CSS length the caller wants. The result starts with a space and
// includes the closing quote, so it can be appended to an unfinished tag as it stands.
std::string FloatingPictureStyle(const TShape& Shape, const std::function<std::string(int32_t Twips)>& Length) {
    const TShapeProps& P = Shape.Props;
    // Wrapping distances are stored in EMUs (635 to the twip).
    auto Distance = [&](int32_t Id) {
        // Zero and unset distances are written as a plain "0". A value of 114300 gives 114300 /
        // 635 = 180 twips, which is 9pt with TwipsToCssPt.
        const int32_t V = P.GetProp(Id, 0);
        return V == 0 || V == ShapePropUnset ? std::string("0") : Length(V / 635);
    };
    std::string Style, Left = "0", Right = "0";
    // Wrap kind 1 becomes a block with no text beside it, placed by its margins. Alignment 1 has a
    // left margin of 0 and sits left, 3 has a right margin of 0 and sits right, and other values
    // have auto on both sides, which centres the picture.
    if (P.WrapKind == 1) {
        Style = " style=\"display:block";
        Left = Shape.DraftAlignment == 1 ? "0" : "auto";
        Right = Shape.DraftAlignment == 3 ? "0" : "auto";
    } else {
        // A float gets a side distance only towards the text: on its left when it floats right, on
        // its right otherwise. The outer side stays 0, flush with the edge.
        const bool RightFloat = Shape.DraftAlignment == 3;
        Style = std::string(" style=\"float:") + (RightFloat ? "right" : "left");
        if (RightFloat) Left = Distance(spDxWrapDistLeft);
        else Right = Distance(spDxWrapDistRight);
    }
    return Style + ";margin:" + Distance(spDyWrapDistTop) + " " + Right + " " + Distance(spDyWrapDistBottom) + " " + Left +
           "\"";
}

// Draws one character on white and stores it as a PNG. The order matters: the font has to be
// selected before the text is measured, and the measured extent gives the size of the bitmap that
// is then filled and drawn on.
void SaveSymbolGlyphPng(const TCharFormat& Cur, char16_t Code, const std::string& Path) {
    TLogFont Log;
    std::string Face = "Symbol";
    uint8_t Charset = SymbolCharset;
    if (FontManagerExists())
        if (TRegFont* Font = FontManager().Font(Cur[csFont])) {
            Face = Font->GetFaceName();
            Charset = uint8_t(Font->Charset);
        }
    std::snprintf(Log.FaceName, sizeof Log.FaceName, "%s", Face.c_str());
    Log.CharSet = Charset;
    // The size is in half-points, and 20 stands in if there is none. A half is cut off, so 21
    // gives 10 points, and the result is at least 1.
    const int32_t Points = std::max(1, (Cur[csSize] == UnsetInt32 ? 20 : Cur[csSize]) / 2);
    // In a GDI font record a negative height asks for the height of the characters and not of the
    // line cell. At 96 pixels per inch 10 points give -13.
    Log.Height = -MulDiv(Points, 96, 72);
    if (Cur[csBold] == 1) Log.Weight = 700;
    if (Cur[csItalic] == 1) Log.Italic = 1;
    TDeviceContext Dc;
    Dc.SelectFont(CreateFontIndirect(Log));
    // Symbol characters arrive as 0xF000 plus their byte, and the low byte is what the font is
    // asked for: 0xF0B7 is drawn as 0xB7.
    const char Byte = char(Code & 0xFF);
    const TSize Extent = Dc.GetTextExtentPoint(&Byte, 1);
    // A character without any extent still gets a bitmap of one pixel, because a side of 0 would
    // leave nothing to draw on or save.
    auto Bitmap = std::make_shared<TGdiBitmap>(std::max(1, Extent.Cx), std::max(1, Extent.Cy));
    Bitmap->Fill(TColor(0xFFFFFF));
    Dc.SelectBitmap(Bitmap);
    Dc.SetBkMode(TRANSPARENT);
    const int32_t Color = Cur[csTextColor];
    Dc.SetTextColor(TColor(Color == UnsetInt32 || Color == ColorAutomatic ? 0 : Color));
    Dc.TextOut(0, 0, &Byte, 1);
    // The bitmap leaves the device context before its pixels are read, as GDI requires for that.
    Dc.SelectBitmap(nullptr);
    TDib Dib = GdiBitmapToDib(*Bitmap);
    ReduceBitmapToPalette(Dib);
    TPNGImage Png;
    Png = Dib;
    Png.SaveToFile(Path);
}

namespace {

// Holds the state of one export and refers to the writer and its document without owning them, so
// it must not outlive either. WriteHtml fills in the folders and flags; PreScan has to run before
// the methods that write.
class THtmlWriter {
public:
    THtmlWriter(TDocWriter& Writer) : W(Writer), Doc(Writer.Doc) {}

    TDocWriter& W;
    TDoc& Doc;
    // Not the same as an empty HtmlFolder: a prepared clipboard page can be written to a file and
    // then has both a folder and this flag.
    bool Clipboard = false;
    std::string HtmlFolder;        // with a trailing "/"; empty for memory
    std::string PictureFolderName; // relative, with a trailing "/"
    // The last number given out. With a prepared plan it starts at the count of planned names, so
    // new numbers do not collide with them.
    int32_t PictureCounter = 0;
    TParFormat PageParFormat{};    // the most frequent paragraph format, whole
    TCharFormat PageCharFormat{};  // the most frequent character format, whole
    // The format of the text being read. WriteParagraph sets it to the default and WalkContent
    // changes it item by item.
    TCharFormat Cur{};
    // Belongs to the font in Cur and has to be updated wherever that font changes. A symbol font
    // leaves it alone, since its characters are not decoded through a code page.
    int32_t CodePage = 1252;
    // Stands behind Pending in reading order. Code that adds finished markup to Pending must first
    // flush this buffer or move it over, or the two would change places on the page.
    WideString PendingRaw;         // not yet escaped
    std::string Pending;           // escaped
    // The field whose link is open, or null. HTML does not allow a link inside a link, so there is
    // one at most. Only the end mark of this same field closes it, apart from WriteParagraph,
    // which ends a link with the paragraph.
    TField* OpenLink = nullptr;
    TField* OpenSymbol = nullptr;
    AnsiString SymbolFont;
    bool InToc = false;
    bool DropCapOpen = false;
    // True as long as nothing has been put on the current line. Spaces read in this state need
    // special care, because HTML drops them at the start of a line.
    bool LineStart = true;
    int32_t Background = HtmlNoColor;   // of the paragraph being written
    int32_t Story = stMain;
    // The position of a field in Doc.Fields, which is also its number in the page: field 12 gets
    // the id "_12" and links reach it through "#_12".
    std::map<const TField*, int32_t> FieldIndex;
    std::vector<TSymbolGlyph> Glyphs;
    std::map<const TField*, std::string> NoteNumbers;   // note references: their number text
    TField* CurNoteText = nullptr;                        // the note text being written
    int32_t GlyphCounter = 0;
    std::set<const TShape*> WrittenPictures;   // a picture used many times is written once

    void Out(const std::string& S) { W.WriteString(S); }
    int32_t IndexOf(const TField* F) {
        const auto It = FieldIndex.find(F);
        return It == FieldIndex.end() ? 0 : It->second;
    }

    void PreScan();
    void WriteHead();
    void WriteBody();
    void WriteStory(int32_t First, int32_t Last);
    int32_t WriteTable(int32_t First, int32_t Last);
    void WriteParagraph(int32_t Index);
    void WalkContent(const TPar& Par, bool Label);
    void AddText(const WideString& Text);
    void FlushText();
    void WriteField(TField* Field, bool Start);
    // LabelHeight: a list label's picture bullet, as high as the label's text (twips).
    void WriteShape(TShape* Shape, int32_t LabelHeight = 0);
    void WriteSymbolGlyph(char16_t Code);
    int32_t ResolveColor(int32_t Color) const;
};

// An explicit colour is returned as it is. An automatic or unset one depends on what lies behind
// the text: the paragraph's background, or else the page background from the options. With neither
// of them the result is 0, black.
int32_t THtmlWriter::ResolveColor(int32_t Color) const {
    if (Color != ColorAutomatic && Color != UnsetInt32) return Color;
    int32_t Back = Background;
    if (Back == HtmlNoColor || Back == UnsetInt32) Back = Options.SaveAsWeb.BkClr == UnsetInt32 ? HtmlNoColor : Options.SaveAsWeb.BkClr;
    if (Back == HtmlNoColor || Back < 0) return 0;
    return int32_t(PickContrastingColor(TColor(0), TColor(Back)));
}

// Counts formats over the main text, footnotes and endnotes, even if only part of the main text
// gets written. A paragraph format counts once per paragraph, a character format once per
// character, so long text outweighs many short bits.
void THtmlWriter::PreScan() {
    // The positions taken on the next line become ids in the page, so the order of Doc.Fields must
    // not change until the page is finished.
    Doc.RebuildFieldIndex();
    for (size_t I = 0; I < Doc.Fields.size(); ++I) FieldIndex[Doc.Fields[I].get()] = int32_t(I);
    std::map<TFormatKey, int64_t> ParCounts;
    std::map<std::array<int32_t, CharFormatSlotCount>, int64_t> CharCounts;
    const int32_t Last = Doc.StoryParCounts[stMain] + Doc.StoryParCounts[stFootnotes] + Doc.StoryParCounts[stEndnotes];
    for (int32_t I = 0; I < Last && I < Doc.ParCount(); ++I) {
        const TPar& P = *Doc.Pars[size_t(I)];
        TParFormat F = P.ParFormat;
        // WriteParagraph turns -20 into 0 in the same way. Both have to agree, or a paragraph in
        // the common format would not be recognized as such.
        if (GetParFormatField(F, paSpaceBefore) == -20) SetParFormatField(F, paSpaceBefore, 0);
        if (GetParFormatField(F, paSpaceAfter) == -20) SetParFormatField(F, paSpaceAfter, 0);
        TFormatKey Key;
        std::copy(std::begin(F.Bytes), std::end(F.Bytes), Key.Bytes.begin());
        ++ParCounts[Key];
        TCharFormat C = DefaultCharFormat;
        const TMemory& M = P.Content;
        // Content mixes two things: a run of bytes other than zero is text, and a zero byte starts
        // an item of ContentItemSize bytes with its code in the second byte. Both are stepped over
        // whole, so a zero inside an item's value is not mistaken for a new item. An item cut off
        // at the end stops the loop.
        for (int32_t K = 0; K < M.Size;) {
            if (M.Data[K] != 0) {
                const int32_t Run = FindZeroByte(M.Data + K, M.Size - K);
                CharCounts[C.Slots] += Run;
                K += Run;
                continue;
            }
            if (M.Size - K < ContentItemSize) break;
            const uint8_t Code = M.Data[K + 1];
            // The code of a format item is also the slot it changes. Unicode and special
            // characters count as one character each, but marks that end a paragraph do not, so
            // empty paragraphs have no say in the character format.
            if (IsCharFormatCode(Code)) C[Code] = ItemValueAt(M.Data + K);
            else if (Code == icUnicodeChar || (Code == icSpecialChar && !IsParEndTextCode(uint8_t(ItemValueAt(M.Data + K)))))
                CharCounts[C.Slots] += 1;
            K += ContentItemSize;
        }
    }
    // Note numbers in document order, footnotes and endnotes counted apart.
    std::vector<TField*> Refs;
    for (auto& F : Doc.Fields)
        if (F->Kind == fkNoteRef) Refs.push_back(F.get());
    std::stable_sort(Refs.begin(), Refs.end(), [](const TField* A, const TField* B) {
        const TDocPos& X = A->Range.Start;
        const TDocPos& Y = B->Range.Start;
        return X.Par != Y.Par ? X.Par < Y.Par : X.Offset < Y.Offset;
    });
    int32_t Footnotes = 0, Endnotes = 0;
    for (TField* Ref : Refs) {
        const bool Endnote = Ref->LinkedField && Ref->LinkedField->IsEndnote;
        // A reference with a text of its own still uses up a number: if the second of three
        // footnotes is marked "*", the third is still 3.
        const int32_t Number = Endnote ? ++Endnotes : ++Footnotes;
        NoteNumbers[Ref] = !Ref->NoteNumberText.empty() ? Ref->NoteNumberText : std::to_string(Number);
    }

    PageParFormat = DefaultParFormat;
    // Only a higher count replaces the best one, so on a tie the first key in map order stays. In
    // a document without text the default format remains.
    int64_t Best = -1;
    for (const auto& [Key, Count] : ParCounts)
        if (Count > Best) {
            Best = Count;
            std::copy(Key.Bytes.begin(), Key.Bytes.end(), PageParFormat.Bytes);
        }
    PageCharFormat = DefaultCharFormat;
    Best = -1;
    for (const auto& [Slots, Count] : CharCounts)
        if (Count > Best) {
            Best = Count;
            PageCharFormat.Slots = Slots;
        }
    // In CSS a child cannot take off the text decoration of its parent, so these must not get into
    // the rule for all paragraphs. With 0 here, underlined or struck text differs from the page
    // format and receives its own tags. Highlight is kept out of the rule in the same way.
    PageCharFormat[csUnderline] = 0;
    PageCharFormat[csStrike] = 0;
    PageCharFormat[csDoubleStrike] = 0;
    PageCharFormat[csHighlight] = HighlightNone;
}

void THtmlWriter::WriteHead() {
    Out("<head>\r\n<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">\r\n");
    Out("<meta name=Generator content=\"" + std::string(HtmlGeneratorProduct) + ", " +
        HtmlEscapeText(Cp1252ToWide(HtmlGeneratorAddress), true) + "\">\r\n");
    // A prepared page has the title, author and keywords its dialog gave.
    const bool Planned = HtmlPagePlan.Prepared && !HtmlPagePlan.Clipboard;
    const WideString Title = Planned ? HtmlPagePlan.Title : Doc.DocProps.Title;
    const WideString Author = Planned ? HtmlPagePlan.Author : Doc.DocProps.Author;
    const WideString Keywords = Planned ? HtmlPagePlan.Keywords : Doc.DocProps.Keywords;
    if (!Title.empty()) Out("<title>" + HtmlEscapeText(Title, false) + "</title>\r\n");
    if (!Author.empty()) Out("<meta name=\"Author\" content=\"" + HtmlEscapeText(Author, true) + "\">\r\n");
    if (!Keywords.empty()) Out("<meta name=\"keywords\" content=\"" + HtmlEscapeText(Keywords, true) + "\">\r\n");
    // The page rule: the common paragraph format, then the common character format.
    TParFormat P = PageParFormat;
    // Read before the next step unsets everything that equals the default. Browsers give
    // paragraphs margins of their own, so both spacings must stand in the rule even if they are 0.
    const int32_t Before = GetParFormatField(P, paSpaceBefore), After = GetParFormatField(P, paSpaceAfter);
    ParFormatUnsetEqual(P, DefaultParFormat);
    SetParFormatField(P, paSpaceBefore, Before == UnsetInt32 ? 0 : Before);
    SetParFormatField(P, paSpaceAfter, After == UnsetInt32 ? 0 : After);
    TCharFormat C = PageCharFormat;
    CharFormatUnsetEqual(C, DefaultCharFormat);
    // Font and size are put back for the same reason: if they were left out as defaults, the
    // browser's own font and size would show.
    if (C[csFont] == UnsetInt32) C[csFont] = DefaultCharFormat[csFont];
    if (C[csSize] == UnsetInt32) C[csSize] = DefaultCharFormat[csSize];
    std::string Rule = ParFormatToCss(P);
    const std::string CharRule = CharFormatToHtml(C, true);
    // Neither part ends in a semicolon, so one goes between them, and only if the first part is
    // there.
    if (!CharRule.empty()) Rule += (Rule.empty() ? "" : ";") + CharRule;
    if (!Rule.empty()) Out("<style>p{" + Rule + "}</style>\r\n");
    Out("</head>\r\n");
}

// Inside a symbol field text is not collected. The first flush writes what stood before it, and
// the second sends the span with the field's font at once, before more text can join it. Without a
// font name from the field code the text goes the normal way.
void THtmlWriter::AddText(const WideString& Text) {
    if (OpenSymbol && !SymbolFont.empty()) {
        FlushText();
        Pending = "<span face=\"" + HtmlEscapeText(Cp1252ToWide(SymbolFont), true) + "\">" + HtmlEscapeText(Text, false) +
                  "</span>";
        FlushText();
        return;
    }
    PendingRaw += Text;
}

// Writes the collected text inside tags for what Cur has beyond the page format. It has to run
// while Cur still is the format of that text, so callers flush first and change the format
// afterwards. With both buffers empty it writes nothing, not even empty tags.
void THtmlWriter::FlushText() {
    if (!PendingRaw.empty()) {
        Pending += HtmlEscapeText(PendingRaw, false);
        PendingRaw.clear();
    }
    if (Pending.empty()) return;
    TCharFormat F = Cur;
    const int32_t Color = ResolveColor(F[csTextColor]);
    TCharFormat Base = PageCharFormat;
    Base[csTextColor] = ResolveColor(Base[csTextColor]);
    F[csTextColor] = Color;
    CharFormatUnsetEqual(F, Base);
    // The browser gives link text its colour and underline, so values equal to the link options
    // are dropped. In a table of contents both are dropped whatever they are.
    if (OpenLink || InToc) {
        if (F[csTextColor] == Options.Edit.HLinkColor || InToc) F[csTextColor] = UnsetInt32;
        if (F[csUnderline] == Options.Edit.HLinkULine || InToc) F[csUnderline] = UnsetInt32;
    }
    std::string Close;
    const std::string Open = CharFormatToHtml(F, false, &Close, PageCharFormat[csSize]);
    Out(Open + Pending + Close);
    Pending.clear();
}

// Called for the start mark and the end mark of a field. An anchor is written as a span while a
// link is open, because one a element may not stand in another.
void THtmlWriter::WriteField(TField* Field, bool Start) {
    if (!Field) return;
    // Text before the mark has to be out before a tag is, or it would end up inside the link.
    FlushText();
    const int32_t Index = IndexOf(Field);
    switch (Field->Kind) {
    // The anchor is empty and stands at the start of the bookmark, and the end mark writes
    // nothing. A bookmark over several paragraphs therefore cannot leave a tag open across them.
    case fkBookmark:
        if (Start && !(Field->NoteFlags & nfHiddenBookmark))
            Out((OpenLink ? "<span id=\"" : "<a id=\"") + HtmlEscapeText(Field->CodeText, true) +
                (OpenLink ? "\"></span>" : "\"></a>"));
        return;
    case fkNoteText:
        if (Start) {
            Out(HtmlFormat(OpenLink ? "<span id=\"_%d\"></span>" : "<a id=\"_%d\"></a>", Index));
            CurNoteText = Field;
        } else if (CurNoteText == Field) {
            CurNoteText = nullptr;
        }
        return;
    case fkNoteRef:
        // The reference links to its note text; the automatic number inside it is
        // written where it stands.
        if (Start) {
            if (OpenLink) {
                Out(HtmlFormat("<span id=\"_%d\"></span>", Index));
                return;
            }
            // Reference and note text point at each other by field number: if reference 4 belongs
            // to note text 5, this writes the id "_4" and opens a link to "#_5".
            Out(HtmlFormat("<a id=\"_%d\"></a>", Index) + HtmlFormat("<a href=\"#_%d\">", IndexOf(Field->LinkedField)));
            OpenLink = Field;
        } else if (OpenLink == Field) {
            Out("</a>");
            OpenLink = nullptr;
        }
        return;
    case fkNoteNumber:
        if (Start && !OpenLink) {
            TField* Text = nullptr;
            // The note text this number belongs to: the innermost note-text field here.
            for (auto& F : Doc.Fields)
                if (F->Kind == fkNoteText && F->Range.Start.Par == Field->Range.Start.Par) Text = F.get();
            // LinkedField is followed in both directions: from a reference it leads to the note
            // text, and here from the note text back to the reference.
            TField* Ref = Text ? Text->LinkedField : nullptr;
            Out(HtmlFormat("<a href=\"#_%d\">", IndexOf(Ref)));
            OpenLink = Field;
        } else if (!Start && OpenLink == Field) {
            Out("</a>");
            OpenLink = nullptr;
        }
        return;
    case fkDropCap:
        // WriteParagraph opened this span. If the end mark does not come within the paragraph, it
        // closes the span as well, and the flag makes sure that only one of the two does.
        if (!Start && DropCapOpen) {
            Out("</span>");
            DropCapOpen = false;
        }
        return;
    case fkField: break;
    default: return;
    }
    const uint8_t Type = Field->FieldType;
    if (Type == ftTOC) {
        InToc = Start;
        return;
    }
    if (Type == ftSymbol) {
        if (Start) {
            OpenSymbol = Field;
            ParseSymbolFieldCode(WideToCodePage(Field->CodeText, 1252), SymbolFont);
        } else if (OpenSymbol == Field) {
            OpenSymbol = nullptr;
            SymbolFont.clear();
        }
        return;
    }
    // Page and note references become links only if their field code has the hyperlink switch;
    // otherwise their text is written plain.
    const bool LinkKind = Type == ftHyperlink || ((Type == ftPageRef || Type == ftNoteRef) && Field->HasHyperlinkSwitch());
    if (!LinkKind) return;
    if (!Start) {
        if (OpenLink == Field) {
            Out("</a>");
            OpenLink = nullptr;
        }
        return;
    }
    if (OpenLink) return;
    WideString Target, Tooltip;
    if (Type == ftHyperlink) {
        AnsiString Address, Bookmark;
        ParseHyperlinkFieldCode(Field->CodeText, Address, Bookmark, &Tooltip);
        if (Address.size() >= 4 && (Address[0] | 0x20) == 'w' && (Address[1] | 0x20) == 'w' && (Address[2] | 0x20) == 'w' &&
            Address[3] == '.')
            Address = "http://" + Address;
        Target = Cp1252ToWide(Address);
        // A link with a bookmark and no address becomes "#" and the name, which matches the id
        // written for that bookmark.
        if (!Bookmark.empty()) Target += u"#" + Cp1252ToWide(Bookmark);
    } else if (Type == ftPageRef) {
        AnsiString Bookmark;
        ParsePageRefFieldCode(Field->CodeText, nullptr, nullptr, Bookmark);
        if (!Bookmark.empty()) Target = u"#" + Cp1252ToWide(Bookmark);
    } else if (TField* Ref = Field->FindRefTarget(Doc)) {
        Target = Cp1252ToWide("#_" + std::to_string(IndexOf(Ref)));
    }
    // Without a target no link is opened. OpenLink stays null, so the end mark writes nothing
    // either and the text appears plain.
    if (Target.empty()) return;
    OpenLink = Field;
    std::string Tag = "<a href=\"" + HtmlAddress(Target) + "\"";
    if (!Tooltip.empty()) Tag += " title=\"" + HtmlEscapeText(Tooltip, true) + "\"";
    if (!InToc) {
        std::string Style;
        const int32_t Color = ResolveColor(Cur[csTextColor]);
        if (Color != Options.Edit.HLinkColor) Style += "color:" + ColorToHtml(TColor(Color)) + ";";
        const bool Under = Cur[csUnderline] != 0 && Cur[csUnderline] != UnsetInt32;
        const bool Strike = Cur[csStrike] == 1;
        // The property is written if underlining differs from the usual look of links, or if the
        // text is struck. One declaration has to carry both, because a second one would replace
        // the first: underlined and struck text gets "underline line-through".
        if (Under != (Options.Edit.HLinkULine != 0) || Strike)
            Style += std::string("text-decoration:") +
                     (Under && Strike ? "underline line-through" : Strike ? "line-through" : Under ? "underline" : "none");
        if (!Style.empty()) Tag += " style=\"" + Style + "\"";
    }
    Out(Tag + ">");
    if (Type == ftNoteRef)
        if (TField* Ref = Field->FindRefTarget(Doc); Ref && (Ref->NoteFlags & nfAutoNumbered)) {
            Pending = HtmlEscapeText(Cp1252ToWide(Ref->NoteNumberText), false);
            FlushText();
        }
}

// A horizontal rule becomes an hr element; a picture is saved as a file and shown with an img
// element. Shapes with neither, and pictures without data, write nothing.
void THtmlWriter::WriteShape(TShape* Shape, int32_t LabelHeight) {
    if (!Shape) return;
    const TShapeProps& P = Shape->Props;
    if (Shape->IsHorizontalRule()) {
        const int32_t Pct = P.GetProp(spPctHR, 1000);
        std::string Width;
        if (Pct < 10 || Pct > 1000) {
            const int32_t Dx = P.GetProp(spDxWidthHR, 0);
            Width = Dx < 1 ? "100%" : TwipsToCssPt(Dx);
        } else {
            // Pct is in tenths of a percent. A value of 500 gives a width of 50 and margins of
            // (100 - 50) / 2 = 25 on both sides, which centres the rule. Align comes later in the
            // same style, so its margin of 0 overrides one of them. Outside 10 to 1000 the width
            // in twips counts, or the full width if there is none.
            const int32_t Percent = Pct / 10;
            const int32_t Margin = std::max(0, 100 - Percent) / 2;
            char Buffer[96];
            std::snprintf(Buffer, sizeof Buffer, "%d%%;margin-left:%d%%;margin-right:%d%%;", Percent, Margin, Margin);
            Width = Buffer;
        }
        std::string Align;
        const int32_t A = P.GetProp(spAlignHR, 1);
        if (A == 0) Align = ";text-align:left;margin-left:0";
        else if (A == 2) Align = ";text-align:right;margin-right:0";
        // Heights outside 2 to 31680 twips, which is 22 inches, are replaced by 30 twips, or
        // 1.5pt.
        int32_t Height = P.GetProp(spDxHeightHR, 30);
        if (Height < 2 || Height > 31680) Height = 30;
        const int32_t Fill = P.GetProp(spFillColor, 0x808080);
        FlushText();
        Pending = "<hr style=\"width:" + Width + ";height:" + TwipsToCssPt(Height) + ";background:" +
                  ColorToHtml(TColor(Fill == ShapePropUnset ? 0x808080 : Fill)) + ";border:0" + Align + "\">";
        // Goes out directly, because FlushText would wrap the rule in the tags of the current
        // character format.
        Out(Pending);
        Pending.clear();
        return;
    }
    if (!Shape->Picture || HtmlFolder.empty()) return;   // a page in memory has no picture folder
    TDocGraphic& Picture = *Shape->Picture;
    std::string Bytes;
    std::string Ext;
    // PNG and JPEG data is stored unchanged. A metafile is written through its PNG copy, as
    // browsers cannot be expected to show it.
    if (Picture.Kind == pkPng || Picture.Kind == pkJpeg) {
        Bytes = Picture.ReadData();
        Ext = Picture.Kind == pkPng ? ".png" : ".jpg";
    } else if (Picture.Kind == pkMetafile) {
        Picture.EnsurePngData();
        Bytes.assign(reinterpret_cast<const char*>(Picture.PngCopy.Data), size_t(std::max(0, Picture.PngCopy.Size)));
        Ext = ".png";
        // Comes after the data has been copied into Bytes, so unloading the picture does not
        // affect what is written.
        if (PictureMemoryExceeded()) Picture.SetUnloaded(true);
    }
    if (Bytes.empty()) return;
    std::string Relative;
    const auto& Names = HtmlPagePlan.PictureNames;
    // ExportNumber counts from 1, so number 3 takes the third name, at index 2.
    if (HtmlPagePlan.Prepared && Shape->ExportNumber > 0 && size_t(Shape->ExportNumber) <= Names.size()) {
        Relative = Names[size_t(Shape->ExportNumber - 1)];
    } else {
        if (HtmlPagePlan.Prepared || Shape->ExportNumber <= 0) Shape->ExportNumber = ++PictureCounter;
        Relative = PictureFolderName + "image" + std::to_string(Shape->ExportNumber) + Ext;
    }
    const std::string Full = HtmlFolder + Relative;
    if (WrittenPictures.insert(Shape).second) {
        if (!CreateFolderTree(HtmlFolder + PictureFolderName)) throw Exception("Cannot create folder \"" + HtmlFolder + PictureFolderName + "\".");
        std::ofstream File(Full, std::ios::binary | std::ios::trunc);
        File.write(Bytes.data(), std::streamsize(Bytes.size()));
        if (!File) throw Exception("Error writing file \"" + Full + "\".");
    }
    FlushText();
    // A clipboard page is pasted without a place of its own, so its pictures need full file
    // addresses. A saved page uses relative ones and can be moved together with its folder.
    std::string Tag = "<img border=\"0\" src=\"" + HtmlAddress(Utf8ToWide(Clipboard ? "file://" + Full : Relative)) + "\"";
    int32_t Width = 0, Height = 0;
    if (LabelHeight > 0) {
        // A picture bullet is scaled to the label's height with its proportions kept. A goal size
        // of 400 by 200 with a label height of 240 gives a width of 480, or 32 by 16 pixels. A
        // scale of 0 or less counts as 100, a goal height of 0 gives a square, and neither side
        // falls below one pixel.
        const int32_t GoalWidth = MulDiv(P.GoalWidth, P.ScaleX > 0 ? P.ScaleX : 100, 100);
        const int32_t GoalHeight = MulDiv(P.GoalHeight, P.ScaleY > 0 ? P.ScaleY : 100, 100);
        Height = LabelHeight;
        Width = GoalHeight > 0 ? MulDiv(GoalWidth, LabelHeight, GoalHeight) : LabelHeight;
        char Size[64];
        std::snprintf(Size, sizeof Size, " width=\"%d\" height=\"%d\">", std::max(1, MulDiv(96, Width, 1440)),
                      std::max(1, MulDiv(96, Height, 1440)));
        Out(Tag + Size);
        return;
    }
    const bool InTable = Shape->AnchorPar && GetParFormatField(Shape->AnchorPar->ParFormat, paTableLevel) > 0;
    // Such a picture follows the width of its cell, so it gets no fixed size in pixels.
    if (P.FitToPage && InTable) {
        Out(Tag + " style=\"width:100%;max-height:100%\">");
        return;
    }
    if (P.WrapKind != 0) {
        Tag += FloatingPictureStyle(*Shape, TwipsToCssPt);
        // A picture with text wrapping has the size of its stored rectangle. If that is empty or
        // turned round, the goal size times the scale in percent is used, as for a picture in the
        // line.
        Width = P.StoredRect.Right - P.StoredRect.Left;
        Height = P.StoredRect.Bottom - P.StoredRect.Top;
        if (Width <= 0 || Height <= 0) {
            Width = MulDiv(P.GoalWidth, P.ScaleX, 100);
            Height = MulDiv(P.GoalHeight, P.ScaleY, 100);
        }
    } else {
        Width = MulDiv(P.GoalWidth, P.ScaleX, 100);
        Height = MulDiv(P.GoalHeight, P.ScaleY, 100);
    }
    char Size[64];
    // There are 1440 twips to the inch and 96 pixels to the inch here, so a width of 2880 twips
    // becomes 192.
    std::snprintf(Size, sizeof Size, " width=\"%d\" height=\"%d\">", MulDiv(96, Width, 1440), MulDiv(96, Height, 1440));
    Out(Tag + Size);
}

void THtmlWriter::WriteSymbolGlyph(char16_t Code) {
    if (HtmlFolder.empty()) {
        AddText(WideString(1, Code));   // a page in memory has no picture folder
        return;
    }
    // Cleared first, so slots that do not affect the picture are alike in all keys and do not
    // spoil the comparison.
    TCharFormat Key;
    CharFormatClear(Key);
    for (int S : {int(csFont), int(csSize), int(csBold), int(csItalic), int(csTextColor)}) Key[S] = Cur[S];
    std::string FileName;
    for (const TSymbolGlyph& G : Glyphs)
        if (G.Code == Code && CharFormatsEqual(G.Format, Key)) FileName = G.FileName;
    if (FileName.empty()) {
        ++GlyphCounter;
        // Names only need to be new in the picture folder.
        for (uint32_t N = GetTickCount31() + uint32_t(GlyphCounter);; ++N) {
            // Counts on from the clock until neither the folder nor a glyph of this page has the
            // name. The mask keeps the number from turning negative as an int32_t, which would put
            // a minus sign into the name.
            FileName = PictureFolderName + HtmlFormat("symbol%d.png", int32_t(N & 0x7FFFFFFF));
            bool Taken = std::filesystem::exists(HtmlFolder + FileName);
            for (const TSymbolGlyph& G : Glyphs)
                if (G.FileName == FileName) Taken = true;
            if (!Taken) break;
        }
        if (!CreateFolderTree(HtmlFolder + PictureFolderName))
            throw Exception("Cannot create folder \"" + HtmlFolder + PictureFolderName + "\".");
        SaveSymbolGlyphPng(Cur, Code, HtmlFolder + FileName);
        Glyphs.push_back(TSymbolGlyph{Key, Code, FileName});
    }
    FlushText();
    Out("<img border=\"0\" src=\"" + HtmlAddress(Utf8ToWide(Clipboard ? "file://" + HtmlFolder + FileName : FileName)) + "\">");
}

// Reads the content once from left to right. The caller sets Cur, CodePage and LineStart
// beforehand and calls FlushText afterwards, since the last text may still be in the buffers.
// Label is true for the paragraph that forms a list label.
void THtmlWriter::WalkContent(const TPar& Par, bool Label) {
    const TMemory& M = Par.Content;
    for (int32_t K = 0; K < M.Size;) {
        if (M.Data[K] != 0) {
            const int32_t Run = FindZeroByte(M.Data + K, M.Size - K);
            const AnsiString Bytes(reinterpret_cast<const char*>(M.Data + K), size_t(Run));
            K += Run;
            WideString Text;
            // The cast to uint8_t below is needed where char is signed: byte 0xB7 would count as
            // -73 and give 0xEFB7 in place of 0xF0B7.
            if (Cur[csFont] != UnsetInt32 && IsSymbolFont(Cur[csFont])) {
                // Characters of symbol fonts become glyph pictures.
                for (char C : Bytes) WriteSymbolGlyph(char16_t(0xF000 + uint8_t(C)));
                LineStart = false;
                continue;
            } else {
                Text = CodePageToWide(Bytes, CodePage);
            }
            // HTML drops spaces at the start of a line, so each of them becomes a no-break space.
            // If the text was nothing but spaces, LineStart stays true and spaces in the next run
            // are kept as well.
            if (LineStart) {
                size_t Lead = 0;
                while (Lead < Text.size() && Text[Lead] == u' ') ++Lead;
                if (Lead) {
                    FlushText();
                    for (size_t L = 0; L < Lead; ++L) Pending += "&nbsp;";
                    Text.erase(0, Lead);
                }
            }
            if (!Text.empty()) {
                AddText(Text);
                LineStart = false;
            }
            continue;
        }
        if (M.Size - K < ContentItemSize) break;
        const uint8_t Code = M.Data[K + 1];
        const int32_t Value = ItemValueAt(M.Data + K);
        K += ContentItemSize;
        if (IsCharFormatCode(Code)) {
            // An item that repeats the current value is skipped, so it does not cut the text into
            // two spans with the same format.
            if (Cur[Code] == Value) continue;
            // The collected text still belongs to the old format and must go out before the slot
            // changes.
            FlushText();
            Cur[Code] = Value;
            if (Code == csFont && !IsSymbolFont(Value)) CodePage = int32_t(FontCodePage(Value));
            continue;
        }
        switch (Code) {
        case icSpecialChar: {
            const bool NextLineStart = false;
            switch (Value) {
            case tcColumnBreak:
            case tcLineBreak:
            case tcPageBreak:
                FlushText();
                Pending += "<br>";
                LineStart = true;
                // Uses continue and not break, because the end of this case sets LineStart to
                // false and spaces after the line break would be lost.
                continue;
            // The waiting raw text is escaped and moved over first. That keeps the order, and the
            // no-break space reference itself is not escaped as it would be in PendingRaw. The
            // same holds for the no-break space and the soft hyphen below.
            case tcTab: Pending += (PendingRaw.empty() ? "" : HtmlEscapeText(PendingRaw, false)) + "&nbsp;"; PendingRaw.clear(); break;
            case tcNoBreakSpace: Pending += (PendingRaw.empty() ? "" : HtmlEscapeText(PendingRaw, false)) + "&nbsp;"; PendingRaw.clear(); break;
            case tcNoBreakHyphen: AddText(u"\u2011"); break;
            case tcEmDash: AddText(u"\u2014"); break;
            case tcEnDash: AddText(u"\u2013"); break;
            case tcSoftHyphen: Pending += (PendingRaw.empty() ? "" : HtmlEscapeText(PendingRaw, false)) + "&shy;"; PendingRaw.clear(); break;
            case tcEnSpace: AddText(u"\u2002"); break;
            case tcEmSpace: AddText(u"\u2003"); break;
            case tcQuarterEmSpace: AddText(u"\u2005"); break;
            case tcAutoNoteNumber: {
                // In a reference: its number. In a note text: the number, linked
                // back to the reference.
                TField* Ref = nullptr;
                if (OpenLink && OpenLink->Kind == fkNoteRef) Ref = OpenLink;
                else if (CurNoteText) Ref = CurNoteText->LinkedField;
                if (!Ref) break;
                const auto It = NoteNumbers.find(Ref);
                const std::string Number = It == NoteNumbers.end() ? std::string() : It->second;
                FlushText();
                const bool Back = !OpenLink;
                if (Back) Out(HtmlFormat("<a href=\"#_%d\">", IndexOf(Ref)));
                Pending = HtmlEscapeText(Cp1252ToWide(Number), false);
                FlushText();
                if (Back) Out("</a>");
                break;
            }
            default: break;
            }
            (void)NextLineStart;
            LineStart = false;
            break;
        }
        case icUnicodeChar:
            if (Cur[csFont] != UnsetInt32 && IsSymbolFont(Cur[csFont])) WriteSymbolGlyph(char16_t(Value));
            else AddText(WideString(1, char16_t(Value)));
            LineStart = false;
            break;
        case icShape:
            // The size is in half-points, and times 10 gives twips: 22 becomes 220, the height of
            // 11 point text. Without a size the bullet is 240 twips high.
            if (!Label) WriteShape(RefTarget<TShape>(Value));
            // A picture bullet stands as high as the label's text would.
            else WriteShape(RefTarget<TShape>(Value), Cur[csSize] > 0 && Cur[csSize] != UnsetInt32 ? Cur[csSize] * 10 : 240);
            LineStart = false;
            break;
        case icFieldStart:
        case icFieldEnd: {
            // The character formats among the field marks that follow apply first,
            // so a link takes the format of its text.
            FlushText();
            std::vector<std::pair<TField*, bool>> Marks{{FieldOfRef(Value), Code == icFieldStart}};
            // Collects neighbouring field marks and stops at the first text or other item. Formats
            // are applied to Cur at once, while the fields are written only after the loop,
            // because WriteField reads colour, underline and strike from Cur when it opens a link.
            while (K + ContentItemSize <= M.Size && M.Data[K] == 0) {
                const uint8_t Next = M.Data[K + 1];
                const int32_t NextValue = ItemValueAt(M.Data + K);
                if (IsCharFormatCode(Next)) {
                    Cur[Next] = NextValue;
                    if (Next == csFont && !IsSymbolFont(NextValue)) CodePage = int32_t(FontCodePage(NextValue));
                } else if (Next == icFieldStart || Next == icFieldEnd) {
                    Marks.push_back({FieldOfRef(NextValue), Next == icFieldStart});
                } else {
                    break;
                }
                K += ContentItemSize;
            }
            for (const auto& [F, IsStart] : Marks)
                if (F && F->Kind != fkAnchored) WriteField(F, IsStart);   // anchored objects went first
            break;
        }
        default: break;
        }
    }
}

// Opens the blocks from outside to inside: the border box, the shading, then the paragraph
// element. Inside it come anchored shapes, the list label, the drop cap and the text. The end tags
// follow in reverse order. The border box is shared by a group, so its start and end tags can come
// from different paragraphs.
void THtmlWriter::WriteParagraph(int32_t Index) {
    TPar& Par = *Doc.Pars[size_t(Index)];
    const TParFormat& PF = Par.ParFormat;
    // Border groups.
    const int32_t BorderIndex = GetParFormatField(PF, paBorders);
    // The group is found anew for each paragraph by looking in both directions. Its first member
    // opens the box and its last one closes it. Neighbours in another story or at another table
    // level do not belong, since a box across them would cut through other elements.
    int32_t GroupFirst = Index, GroupLast = Index;
    if (BorderIndex > 0 && BorderIndex != UnsetInt32) {
        // Neighbouring paragraphs with the same border set share one box.
        const int32_t Level = GetParFormatField(PF, paTableLevel);
        auto SameGroup = [&](int32_t K) {
            return K >= 0 && K < Doc.ParCount() && Doc.StoryOfPar(K) == Doc.StoryOfPar(Index) &&
                   GetParFormatField(Doc.Pars[size_t(K)]->ParFormat, paBorders) == BorderIndex &&
                   GetParFormatField(Doc.Pars[size_t(K)]->ParFormat, paTableLevel) == Level;
        };
        while (SameGroup(GroupFirst - 1)) --GroupFirst;
        while (SameGroup(GroupLast + 1)) ++GroupLast;
        const TBorderSet Set = GetBorderSet(BorderIndex);
        const TBorderRecord* B = Set.Borders;
        if (Index == GroupFirst) {
            std::string Css;
            auto Same = [](const TBorderRecord& X, const TBorderRecord& Y) {
                return X.Width == Y.Width && X.Type == Y.Type && X.Color == Y.Color && X.Distance == Y.Distance;
            };
            // Four equal sides need only one declaration; otherwise each side is written by
            // itself.
            if (Same(B[bsLeft], B[bsRight]) && Same(B[bsLeft], B[bsTop]) && Same(B[bsLeft], B[bsBottom])) {
                Css = BorderSideToCss(B[bsLeft].Width, B[bsLeft].Type, B[bsLeft].Color, "border");
            } else {
                Css = BorderSideToCss(B[bsLeft].Width, B[bsLeft].Type, B[bsLeft].Color, "border-left") +
                      BorderSideToCss(B[bsRight].Width, B[bsRight].Type, B[bsRight].Color, "border-right") +
                      BorderSideToCss(B[bsTop].Width, B[bsTop].Type, B[bsTop].Color, "border-top") +
                      BorderSideToCss(B[bsBottom].Width, B[bsBottom].Type, B[bsBottom].Color, "border-bottom");
            }
            Css += PaddingToCss(B[bsLeft].Distance, B[bsTop].Distance, B[bsRight].Distance, B[bsBottom].Distance);
            Out("<div style=\"" + Css + "\">\r\n");
        } else if (B[bsInside].Type != btNone) {
            // Paragraphs after the first put the inside line above themselves as an empty block.
            // BorderSideToCss ends in a semicolon, so the padding can follow directly.
            Out("<div style=\"" + BorderSideToCss(B[bsInside].Width, B[bsInside].Type, B[bsInside].Color, "border-top") +
                "padding-bottom:" + TwipsToCssPt(B[bsInside].Distance) + "\"></div>\r\n");
        }
    }
    // Negative values and UnsetInt32 mean no shading.
    const int32_t Shading = int32_t(GetParFormatField(PF, paShading));
    const bool Shaded = Shading >= 0 && Shading != UnsetInt32;
    Background = Shaded ? Shading : HtmlNoColor;
    if (Shaded) Out("<div style=\"background:" + ColorToHtml(TColor(Shading)) + "\">\r\n");

    TParFormat F = PF;
    if (GetParFormatField(F, paSpaceBefore) == -20) SetParFormatField(F, paSpaceBefore, 0);
    if (GetParFormatField(F, paSpaceAfter) == -20) SetParFormatField(F, paSpaceAfter, 0);
    // Fields equal to the page format are unset and come from the style rule in the head, so a
    // paragraph in the common format starts with a bare tag.
    ParFormatUnsetEqual(F, PageParFormat);
    const std::string Css = ParFormatToCss(F);
    // A paragraph may not hold a rule in HTML: one that does is written as a
    // block of its own kind.
    bool HoldsRule = false;
    // All items are looked at before anything is written, because the name of the element has to
    // be known for its start tag. A browser would end an open p element as soon as it meets a
    // rule.
    for (int32_t K = 0; K + ContentItemSize <= Par.Content.Size;) {
        const uint8_t* D = Par.Content.Data + K;
        if (D[0] != 0) {
            K += FindZeroByte(D, Par.Content.Size - K);
            continue;
        }
        if (D[1] == icShape)
            if (TShape* S = RefTarget<TShape>(ItemValueAt(D)); S && S->IsHorizontalRule()) HoldsRule = true;
        K += ContentItemSize;
    }
    const std::string Element = HoldsRule ? "div" : "p";
    Out(Css.empty() ? "<" + Element + ">" : "<" + Element + " style=\"" + Css + "\">");

    // Floating shapes of the paragraph first.
    Cur = DefaultCharFormat;
    CodePage = int32_t(FontCodePage(Cur[csFont]));
    LineStart = true;
    {
        const TMemory& M = Par.Content;
        // Shapes that are anchored go in front of the text, because a float only affects what
        // comes after it. WalkContent passes over these marks later. The loop may stop before a
        // last bit of text shorter than an item, where no mark could fit.
        for (int32_t K = 0; K + ContentItemSize <= M.Size;) {
            if (M.Data[K] != 0) {
                K += FindZeroByte(M.Data + K, M.Size - K);
                continue;
            }
            if (M.Data[K + 1] == icFieldStart)
                if (TField* Field = FieldOfRef(ItemValueAt(M.Data + K)); Field && Field->Kind == fkAnchored)
                    WriteShape(Field->FieldObject);
            K += ContentItemSize;
        }
    }
    // The list label in front of the text: a number, a bullet or a picture bullet.
    if (Par.IsNumbered() || (Par.List() && Par.NumberPar && Par.NumberPar->Length() > 0)) {
        if (Par.NumberPar) {
            WalkContent(*Par.NumberPar, true);
            FlushText();
            // The label may have changed font and colour, so the text of the paragraph starts
            // again from the default format.
            Cur = DefaultCharFormat;
            CodePage = int32_t(FontCodePage(Cur[csFont]));
        } else {
            const WideString Label = Par.ListNumberText();
            if (!Label.empty()) {
                AddText(Label + u" ");
                FlushText();
            }
        }
        LineStart = false;
    }
    if (TField* Drop = (Par.Flags & pflDropCap) ? Doc.DropCapOfPar(Index) : nullptr) {
        int32_t Distance = 0;
        // Bytes 2 and 3 hold the distance in twips with the low byte first: 0x68 and 0x01 give
        // 360, which is 18pt. The size test covers the reading of both; shorter data leaves the
        // distance at 0.
        if (Drop->DropCapData && Drop->DropCapData->Size >= 4)
            Distance = Drop->DropCapData->Data[2] | (Drop->DropCapData->Data[3] << 8);
        Out("<span style=\"float:left;margin-right:" + TwipsToCssPt(Distance) + "\">");
        DropCapOpen = true;
    }
    WalkContent(Par, false);
    const bool OnlyMark = Par.Length() <= 1 && !Par.IsNumbered();
    // A browser gives an empty paragraph no height, so one with nothing but its end mark gets a
    // no-break space to keep its line.
    if (OnlyMark) Pending += "&nbsp;";
    FlushText();
    // A link has to end inside its paragraph element. If the field runs on, its text in the
    // following paragraphs is not linked, and its end mark finds OpenLink changed and writes
    // nothing.
    if (OpenLink) {
        Out("</a>");
        OpenLink = nullptr;
    }
    if (DropCapOpen) {
        Out("</span>");
        DropCapOpen = false;
    }
    Out("</" + Element + ">\r\n");
    if (Shaded) Out("</div>\r\n");
    if (BorderIndex > 0 && BorderIndex != UnsetInt32 && Index == GroupLast) Out("</div>\r\n");
    Background = HtmlNoColor;
}

// Writes the table starting at First and returns the index after it.
int32_t THtmlWriter::WriteTable(int32_t First, int32_t Last) {
    const THtmlTableRows Table = CollectHtmlTableRows(Doc, First, Last);
    const std::vector<THtmlTableRow>& Rows = Table.Rows;
    const int32_t After = Table.End;
    // A table without whole rows (a range that cuts it) is written as paragraphs.
    const bool Whole = Table.Whole;
    if (!Whole) {
        for (int32_t K = First; K < After; ++K) WriteParagraph(K);
        return After;
    }
    // Builds the column grid from all cell edges of all rows, sorted and without duplicates; a
    // column lies between two neighbouring bounds. Rows with the edges 0, 100, 300 and 0, 200, 300
    // give the bounds 0, 100, 200, 300, so the cell from 100 to 300 covers two columns.
    std::vector<int32_t> Bounds;
    for (const THtmlTableRow& R : Rows) {
        Bounds.push_back(R.Row->LeftEdge);
        for (const TTableCell& C : R.Row->Cells) Bounds.push_back(C.RightEdge);
    }
    std::sort(Bounds.begin(), Bounds.end());
    Bounds.erase(std::unique(Bounds.begin(), Bounds.end()), Bounds.end());
    const int32_t Total = Bounds.size() >= 2 ? Bounds.back() - Bounds.front() : 0;
    const TTableRow& FirstRow = *Rows.front().Row;
    const bool Relative = FirstRow.PercentWidth > 0;
    // Edges passed in come from the same rows as the bounds, so the search finds the exact entry
    // and not just the next higher one.
    auto BoundIndex = [&](int32_t Edge) {
        return int32_t(std::lower_bound(Bounds.begin(), Bounds.end(), Edge) - Bounds.begin());
    };
    auto CssWidth = [&](int32_t Twips) {
        // A relative table states its columns as shares of the grid: 100 twips of 300 give 33.33%.
        // The test of Total avoids a division by zero.
        if (Relative && Total > 0) {
            char Buffer[48];
            std::snprintf(Buffer, sizeof Buffer, "width:%.2f%%;", Twips * 100.0 / Total);
            return std::string(Buffer);
        }
        return "width:" + TwipsToCssPt(Twips) + ";";
    };
    // Row spans and the extra column for row heights.
    std::vector<std::vector<int32_t>> Spans(Rows.size());
    bool HeightColumn = false;
    int32_t WidthRow = -1;
    for (size_t R = 0; R < Rows.size(); ++R) {
        const TTableRow& Row = *Rows[R].Row;
        Spans[R].assign(Row.Cells.size(), 1);
        for (size_t C = 0; C < Row.Cells.size(); ++C) {
            if (!Row.Cells[C].FirstMerged) continue;
            // A merged cell reaches down as long as the next row has a continuing cell with the
            // same right edge. Edges are compared and not cell numbers, because rows may be
            // divided differently. The first row without such a cell ends the span.
            for (size_t Below = R + 1; Below < Rows.size(); ++Below) {
                bool Continues = false;
                for (const TTableCell& X : Rows[Below].Row->Cells)
                    if (X.Merged && !X.FirstMerged && X.RightEdge == Row.Cells[C].RightEdge) Continues = true;
                if (!Continues) break;
                ++Spans[R][C];
            }
            // One row like this switches the extra column on for the whole table, so that every
            // row has the same number of columns. Its cells have no width and carry the height of
            // the row.
            if (Row.Format.Height != 0) HeightColumn = true;
        }
        // Remembers the first row that has one cell for each grid column, as only such a row can
        // state all column widths. Five bounds need four cells.
        if (WidthRow < 0 && int32_t(Row.Cells.size()) == int32_t(Bounds.size()) - 1) WidthRow = int32_t(R);
    }
    std::string Start = "<table style=\"border-spacing:0;border-collapse:collapse;";
    if (FirstRow.Format.Alignment == 0 && !Bounds.empty() && Bounds.front() != 0)
        Start += "margin-left:" + TwipsToCssPt(Bounds.front()) + ";";
    if (Relative) {
        char Buffer[32];
        // The stored width counts in fiftieths of a percent: 5000 gives 100%.
        std::snprintf(Buffer, sizeof Buffer, "width:%d%%", FirstRow.PercentWidth / 50);
        Start += Buffer;
    } else {
        Start += "width:" + TwipsToCssPt(Total);
    }
    if (FirstRow.Format.Alignment == 1) Start += ";margin-left:auto;margin-right:auto";
    else if (FirstRow.Format.Alignment == 2) Start += ";margin-left:auto;margin-right:0";
    Out(Start + "\">\r\n");
    for (size_t R = 0; R < Rows.size(); ++R) {
        const TTableRow& Row = *Rows[R].Row;
        Background = HtmlNoColor;
        // The sign of the height is dropped, so 400 and -400 are both written as 20pt.
        Out(Row.Format.Height != 0 ? "<tr style=\"height:" + TwipsToCssPt(std::abs(Row.Format.Height)) + "\">\r\n"
                                   : std::string("<tr>\r\n"));
        const int32_t RowStart = BoundIndex(Row.LeftEdge);
        // A row that begins to the right of the leftmost edge is filled up with a cell without
        // borders, so its first real cell falls into the right column. The right end is filled in
        // the same way after the cells.
        if (RowStart > 0)
            Out(HtmlFormat("<td colspan=\"%d\" style=\"", RowStart) + CssWidth(Row.LeftEdge - Bounds.front()) +
                "border:none\"></td>\r\n");
        int32_t Left = Row.LeftEdge;
        for (size_t C = 0; C < Row.Cells.size(); ++C) {
            const TTableCell& Cell = Row.Cells[C];
            const int32_t From = BoundIndex(Left), To = BoundIndex(Cell.RightEdge);
            const int32_t Width = Cell.RightEdge - Left;
            // Moved on before a covered cell is skipped, otherwise the cell after it would start
            // in the wrong column and come out too wide.
            Left = Cell.RightEdge;
            if (Cell.Merged && !Cell.FirstMerged) continue;   // covered by the cell above
            std::string Td = "<td";
            static const char* const VAligns[3] = {" valign=\"top\"", " valign=\"middle\"", " valign=\"bottom\""};
            // Values above 2 count as bottom, which keeps the index inside the table.
            Td += VAligns[std::min<int>(Cell.Format.VerticalAlign, 2)];
            if (Cell.FirstMerged && Spans[R][C] > 1) Td += HtmlFormat(" rowspan=\"%d\"", Spans[R][C]);
            if (To - From > 1) Td += HtmlFormat(" colspan=\"%d\"", To - From);
            Td += " style=\"";
            if (int32_t(R) == WidthRow) Td += CssWidth(Width);
            // The two lists are ordered differently: a cell has top, left, right, bottom and a row
            // has left, top, right, bottom. That is why the first two calls cross their indexes.
            // An unset cell value falls back to that of the row.
            auto Pad = [&](int CellSide, int RowSide) {
                const int32_t V = Cell.Format.Paddings[size_t(CellSide)];
                return V == UnsetInt32 ? Row.Format.Paddings[size_t(RowSide)] : V;
            };
            Td += PaddingToCss(Pad(1, 0), Pad(0, 1), Pad(2, 2), Pad(3, 3));
            int32_t Shade = Cell.Format.Background;
            // A cell without a background of its own takes that of its row.
            if (Shade == HtmlNoColor) Shade = Row.Format.Background;
            if (Shade != HtmlNoColor && Shade != UnsetInt32) Td += "background:" + ColorToHtml(TColor(Shade)) + ";";
            const auto& B = Cell.Format.Borders;   // left, top, right, bottom
            Td += BorderSideToCss(B[0].Width, B[0].Style, B[0].Color, "border-left") +
                  BorderSideToCss(B[2].Width, B[2].Style, B[2].Color, "border-right") +
                  BorderSideToCss(B[1].Width, B[1].Style, B[1].Color, "border-top") +
                  BorderSideToCss(B[3].Width, B[3].Style, B[3].Color, "border-bottom");
            Out(Td + "\">\r\n");
            Background = Shade == HtmlNoColor || Shade == UnsetInt32 ? HtmlNoColor : Shade;
            // The row record may list more cells than paragraphs were found for; those cells are
            // written empty.
            if (C < Rows[R].Cells.size())
                for (int32_t K = Rows[R].Cells[C].first; K <= Rows[R].Cells[C].second; ++K) {
                    const int32_t Saved = Background;
                    WriteParagraph(K);
                    Background = Saved;
                }
            Background = HtmlNoColor;
            Out("</td>\r\n");
        }
        const int32_t RowEnd = BoundIndex(Left);
        if (RowEnd < int32_t(Bounds.size()) - 1)
            Out(HtmlFormat("<td colspan=\"%d\" style=\"", int32_t(Bounds.size()) - 1 - RowEnd) + CssWidth(Bounds.back() - Left) +
                "border:none\"></td>\r\n");
        if (HeightColumn)
            Out("<td style=\"width:0;height:" + TwipsToCssPt(std::abs(Row.Format.Height)) + ";border:none\"></td>\r\n");
        Out("</tr>\r\n");
    }
    // If no row could state the widths, a last row without height does it, with one cell for each
    // grid column.
    if (WidthRow < 0 && Bounds.size() >= 2) {
        Out("<tr style=\"height:0;border:none\">\r\n");
        for (size_t B = 1; B < Bounds.size(); ++B) Out("<td style=\"" + CssWidth(Bounds[B] - Bounds[B - 1]) + "border:none\"></td>\r\n");
        if (HeightColumn) Out("<td style=\"width:0;border:none\"></td>\r\n");
        Out("</tr>\r\n");
    }
    Out("</table>\r\n");
    return After;
}

// A table level above 0 marks the start of a table. WriteTable returns an index behind the one it
// got, so the loop always moves on.
void THtmlWriter::WriteStory(int32_t First, int32_t Last) {
    for (int32_t I = First; I <= Last && I < Doc.ParCount();) {
        if (GetParFormatField(Doc.Pars[size_t(I)]->ParFormat, paTableLevel) > 0) {
            I = WriteTable(I, Last);
            continue;
        }
        WriteParagraph(I);
        ++I;
    }
}

void THtmlWriter::WriteBody() {
    const TDocRange& Range = W.Request.Range;
    // The range is held inside the main text, because notes follow it in the same paragraph list
    // and are written separately below.
    const int32_t MainLast = std::min(Range.End.Par, Doc.StoryParCounts[stMain] - 1);
    WriteStory(std::max(0, Range.Start.Par), MainLast);
    // Part of a document gets notes only if the writer has a flag for them, and then both note
    // stories are written in full. The whole main text brings them along in any case.
    const bool Whole = Range.Start.Par <= 0 && Range.End.Par >= Doc.StoryParCounts[stMain] - 1;
    if (!Whole && !W.HasFootnotes && !W.HasEndnotes) return;
    for (int32_t S : {int32_t(stFootnotes), int32_t(stEndnotes)}) {
        if (Doc.StoryParCounts[size_t(S)] <= 0) continue;
        Story = S;
        Out("<p>&nbsp;</p>\r\n<hr align=\"left\" size=\"1\" width=\"33%\">\r\n");
        const int32_t FirstPar = Doc.FirstParOfStory(S);
        WriteStory(FirstPar, FirstPar + Doc.StoryParCounts[size_t(S)] - 1);
    }
    Story = stMain;
}

} // namespace

// Answers with WriteSucceeded or WriteFailed and turns exceptions from the steps in the try block
// into the latter. Files written before a failure are not removed here.
int32_t WriteHtml(TDocWriter& Writer) {
    TDoc& Doc = Writer.Doc;
    THtmlWriter H(Writer);
    const THtmlPagePlan& Plan = HtmlPagePlan;
    H.Clipboard = Writer.ToMemory() || (Plan.Prepared && Plan.Clipboard);
    if (Plan.Prepared) {
        H.PictureFolderName = Plan.FolderPrefix;
        // Names of the plan that are not taken are numbered after them.
        H.PictureCounter = int32_t(Plan.PictureNames.size());
    }
    if (!Writer.ToMemory()) {
        // The place and the folder name can come from different paths. Writing to "/tmp/x.tmp" for
        // the document "/docs/Letter.html" puts the page into "/tmp/" and its pictures into
        // "Letter_files/".
        const std::string Target = Doc.FileState.WritePath.empty() ? Doc.DocFileName : Doc.FileState.WritePath;
        H.HtmlFolder = ExtractFilePath(Target);
        // Later code joins folder and name directly, so the slash must be there. An empty folder
        // stays empty, which means no pictures are written.
        if (!H.HtmlFolder.empty() && H.HtmlFolder.back() != '/') H.HtmlFolder += '/';
        std::string Base = ExtractFileName(Doc.DocFileName.empty() ? Target : Doc.DocFileName);
        const size_t Dot = Base.find_last_of('.');
        // A dot at the very start belongs to the name and is kept, otherwise the base name would
        // be empty.
        if (Dot != std::string::npos && Dot > 0) Base.erase(Dot);
        if (!Plan.Prepared) H.PictureFolderName = Base + "_files/";
    }
    try {
        H.PreScan();
        H.Out("<html>\r\n");
        H.WriteHead();
        std::string Body = "<body";
        // The clipboard's page never has a background.
        const bool Background = !H.Clipboard;
        if (Background && Options.SaveAsWeb.BkClr != UnsetInt32 && Options.SaveAsWeb.BkClr >= 0)
            Body += " bgcolor=" + ColorToHtml(TColor(Options.SaveAsWeb.BkClr));
        // The page's background picture goes to the picture folder.
        const std::string& Picture = Options.SaveAsWeb.BkImg;
        std::error_code Error;
        // The overload with an error code answers false for a path that cannot be read and does
        // not throw, so a missing background picture is left out and the page is still written.
        if (Background && !Picture.empty() && !H.HtmlFolder.empty() && std::filesystem::is_regular_file(Picture, Error)) {
            const bool Named = Plan.Prepared && Plan.BackgroundNumber > 0 && size_t(Plan.BackgroundNumber) <= Plan.PictureNames.size();
            const std::string Relative = Named ? Plan.PictureNames[size_t(Plan.BackgroundNumber - 1)]
                                               : H.PictureFolderName + "background" + ExtractFileExt(Picture);
            // The folder has to exist before the copy, and a picture left from an earlier save is
            // replaced.
            if (!CreateFolderTree(H.HtmlFolder + H.PictureFolderName) ||
                !std::filesystem::copy_file(Picture, H.HtmlFolder + Relative, std::filesystem::copy_options::overwrite_existing, Error))
                throw Exception("Error writing file \"" + H.HtmlFolder + Relative + "\".");
            Body += " background=\"" + HtmlAddress(Utf8ToWide(Relative)) + "\"";
        }
        H.Out(Body + ">\r\n");
        // Programs that read HTML from the Windows clipboard take what lies between these two
        // comments as the copied part, so the body must be written between them.
        if (H.Clipboard) H.Out("<!--StartFragment-->\r\n\r\n");
        H.WriteBody();
        if (H.Clipboard) H.Out("\r\n<!--EndFragment-->\r\n");
        H.Out("</body>\r\n</html>");
    } catch (const EAbort&) {
        return WriteFailed;
    } catch (const std::exception&) {
        return WriteFailed;
    }
    return WriteSucceeded;
}

} // namespace qv
