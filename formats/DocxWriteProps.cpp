// DOCX paragraph and run properties written from the program's formats (w:pPr,
// w:rPr), with borders, shading, colours and tab stops.
#include "formats/DocxWriter.h"

#include "document/BorderSets.h"
#include "document/Doc.h"
#include "document/Fields.h"
#include "document/Lists.h"
#include "document/Styles.h"
#include "document/TabManager.h"
#include "files/DocWriter.h"
#include "formats/DocxInternal.h"
#include "foundation/Colors.h"
#include "foundation/FontManager.h"
#include "foundation/Locale.h"
#include "foundation/XML.h"

#include <algorithm>
#include <cctype>

namespace qv {
namespace docx {

// Turns paragraph and character formats into w:pPr and w:rPr trees, writing an element only for
// values the format states, so whatever is left out is inherited from the style. WriteParProps and
// WriteRunProps walk their formats in a fixed element order and lean on the small helpers for
// colours, borders, toggles and style ids. WriteTabs needs more than the format itself: it also
// compares with the base styles or with the resolved formats in StylePar, which must be filled
// before paragraphs are written. The WritingStyles flag switches between describing a style and
// describing a paragraph that uses one. WriteRunProps also records the fonts it names in
// WrittenFonts.
AnsiString DocxColorText(int32_t Color) {
    // Only a plain 24-bit colour has a hex form; a value with any bit set in the top byte comes
    // out as "auto", like the automatic and unset ones.
    if (Color == ColorAutomatic || Color == UnsetInt32 || (uint32_t(Color) >> 24) != 0) return "auto";
    std::string Hex = ColorToHexRGB(TColor(Color));
    for (char& C : Hex) C = char(std::toupper(static_cast<unsigned char>(C)));
    return Hex;
}

// Width and Space come in twips (20 to a point), while w:sz counts eighths of a point and w:space
// whole points. A width of 15 gives 15 * 8 / 20 = 6, that is 0.75 pt; multiplying before dividing
// keeps that fraction. A style without a DOCX name leaves w:val off.
void WriteDocxBorder(int32_t Width, int32_t Style, int32_t Color, int32_t Space, bool WithSpace, TXML* Element) {
    if (const char* Name = DocxBorderName(Style)) Element->AddWVal(Name);
    Element->AddWAttrInt("sz", Width * 8 / 20);
    if (WithSpace) Element->AddWAttrInt("space", Space / 20);
    Element->AddWAttr("color", DocxColorText(Color));
}

// An off toggle has to be written out, because a missing element would let the style's setting
// through. Any nonzero value counts as on.
void AddDocxToggleVal(TXML* Element, int32_t Value) {
    if (Value == 0) Element->AddWVal("0");
}

// Keeps ASCII letters and digits only, so "Heading 1" becomes "Heading1". The result can be empty,
// and different names can give the same id ("A-1" and "A1"), so a caller that needs unique ids has
// to see to that itself.
AnsiString DocxIdOfName(const AnsiString& Name) {
    AnsiString Id;
    for (char C : Name)
        if ((C >= '0' && C <= '9') || (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z')) Id += C;
    return Id;
}

namespace {

// Both name tables are indexed directly by the unpacked kind and leader values, so their order
// must follow those enums.
const char* const DocxTabKindNames[] = {"left", "center", "right", "decimal", "bar"};
const char* const DocxTabLeaderNames[] = {"none", "dot", "hyphen", "underscore"};

void AddDocxTabStop(TXML* Tabs, uint32_t Stop) {
    const TTabStop T = UnpackTabStop(Stop);
    TXML* Tab = Tabs->AddWChild("tab");
    // A kind beyond the table falls back to "left", and an unknown leader below to "none", instead
    // of reading past the arrays.
    Tab->AddWVal(T.Kind <= tkBar ? DocxTabKindNames[T.Kind] : "left");
    Tab->AddWAttrInt("pos", T.Position);
    Tab->AddWAttr("leader", T.Leader <= tlUnderline ? DocxTabLeaderNames[T.Leader] : "none");
}

void AddDocxClearStop(TXML* Tabs, int32_t Position) {
    TXML* Tab = Tabs->AddWChild("tab");
    Tab->AddWVal("clear");
    Tab->AddWAttrInt("pos", Position);
}

bool ParSet(const TParFormat& F, int Attr) { return !IsParFormatFieldUnset(F, Attr); }

} // namespace

// Tab stops add up along the style chain in DOCX, so a format that replaces the list must clear
// the inherited stops it does not want. A table index of zero or less means no stops of its own,
// in which case the inherited ones are cleared and nothing is added.
void TDocxWriter::WriteTabs(TXML* Tabs, const TParFormat& F) {
    const int32_t Own = GetParFormatField(F, paTabs);
    const TTabTable* OwnTable = Own > 0 ? TabManager().TabList(Own) : nullptr;
    if (WritingStyles) {
        // A style clears every stop of its bases, then states its own.
        std::vector<int32_t> Chain;
        // While styles are written, the style field of F is where the chain of bases starts, not a
        // reference to be written.
        const int32_t Self = GetParFormatField(F, paStyle);
        if (Self != UnsetInt32) Doc.Styles->GetBaseChain(Self, Chain);
        std::vector<int32_t> Cleared;
        for (int32_t Base : Chain) {
            const TStyle* S = Doc.Styles->At(Base);
            const int32_t Index = S ? GetParFormatField(S->ParFormat, paTabs) : 0;
            const TTabTable* Table = Index > 0 ? TabManager().TabList(Index) : nullptr;
            if (!Table) continue;
            for (uint32_t Stop : Table->Stops) {
                const int32_t Pos = TabStopPosition(Stop);
                // Several bases may have a stop at the same position; it is cleared once.
                if (std::find(Cleared.begin(), Cleared.end(), Pos) != Cleared.end()) continue;
                Cleared.push_back(Pos);
                AddDocxClearStop(Tabs, Pos);
            }
        }
        if (OwnTable)
            for (uint32_t Stop : OwnTable->Stops) AddDocxTabStop(Tabs, Stop);
        return;
    }
    const int32_t StyleIndex = GetParFormatField(F, paStyle);
    const TTabTable* Inherited = nullptr;
    // A slot outside StylePar has nothing to compare with, so no stop is cleared and all of the
    // paragraph's own are written.
    if (StyleIndex != UnsetInt32 && StyleIndex >= 0 && size_t(StyleIndex) < StylePar.size()) {
        const int32_t Index = GetParFormatField(StylePar[size_t(StyleIndex)], paTabs);
        if (Index > 0) Inherited = TabManager().TabList(Index);
    }
    // Only the difference from the style is written. Clearing goes by position, adding by the
    // whole packed stop. With left stops at 720 and 1440 in the style and a single right stop at
    // 720 in the paragraph, 1440 is cleared and the right stop is written; 720 needs no clearing,
    // since the new stop takes its place.
    if (Inherited)
        for (uint32_t Stop : Inherited->Stops)
            if (!OwnTable || !TabListHasStop(*OwnTable, TabStopPosition(Stop))) AddDocxClearStop(Tabs, TabStopPosition(Stop));
    if (OwnTable)
        for (uint32_t Stop : OwnTable->Stops)
            if (!Inherited || std::find(Inherited->Stops.begin(), Inherited->Stops.end(), Stop) == Inherited->Stops.end())
                AddDocxTabStop(Tabs, Stop);
}

// Document styles and temporary styles share one numbering: with 40 document styles, slot 41 is
// TempStyles[1]. The count is read on each call, so adding a document style during the save would
// shift the temporary slots. An index outside both gives an empty id, on which the callers leave
// out the style reference.
AnsiString TDocxWriter::StyleIdOfSlot(int32_t Index) const {
    if (Index < 0) return AnsiString();
    const int32_t Count = Doc.Styles->Count();
    if (Index < Count) return Doc.Styles->Items[size_t(Index)]->DocxStyleId;
    if (size_t(Index - Count) < TempStyles.size()) return TempStyles[size_t(Index - Count)].Id;
    return AnsiString();
}

// Returns the element that holds the properties, or Existing unchanged (possibly null) when there
// is nothing to write, so callers must be ready for null. New children are appended to a given
// Existing after those it already has.
TXML* TDocxWriter::WriteParProps(const TParFormat& F, TXML* Parent, const TField* DropCap, TXML* Existing) {
    bool Any = DropCap != nullptr;
    // A table level, style 0, or the style field while styles are written yields no element below,
    // so none of these alone is a reason to create w:pPr.
    for (int A = 0; A < ParAttrCount && !Any; ++A)
        if (A != paListLevel && A != paList && A != paTableLevel &&
            !(A == paStyle && (WritingStyles || GetParFormatField(F, A) == 0)) && ParSet(F, A))
            Any = true;
    if (ParSet(F, paList) || ParSet(F, paListLevel)) Any = true;
    if (!Any) return Existing;
    TXML* PPr = Existing ? Existing : Parent->AddChild("w:pPr");
    // The elements go in the order of the standard's schema: readers such as
    // LibreOffice apply them in file order, so a list's indents after the
    // paragraph's own would win over them.
    auto Toggle = [&](int Attr, const char* Name) {
        // An unset attribute writes nothing and stays inherited; a set one is written whether it
        // is on or off.
        if (ParSet(F, Attr)) AddDocxToggleVal(PPr->AddChild(std::string("w:") + Name), GetParFormatField(F, Attr));
    };
    if (!WritingStyles && ParSet(F, paStyle)) {
        const int32_t Style = GetParFormatField(F, paStyle);
        // A paragraph without w:pStyle takes the default paragraph style, so slot 0 is left
        // unnamed.
        if (Style != 0) {
            const AnsiString Id = StyleIdOfSlot(Style);
            if (!Id.empty()) PPr->AddChild("w:pStyle")->AddWVal(Id);
        }
    }
    Toggle(paKeepWithNext, "keepNext");
    Toggle(paKeepTogether, "keepLines");
    Toggle(paPageBreakBefore, "pageBreakBefore");
    // The drop cap data holds the kind, the line count and a little-endian 16-bit distance in
    // twips: bytes 0x68 0x01 give 0x0168 = 360. Data shorter than 8 bytes writes no frame.
    if (DropCap && DropCap->DropCapData && DropCap->DropCapData->Size >= 8) {
        const uint8_t* D = DropCap->DropCapData->Data;
        const int32_t Kind = D[0];
        const int32_t Lines = D[1];
        const int32_t Distance = int32_t(uint32_t(D[2]) | (uint32_t(D[3]) << 8));
        TXML* Frame = PPr->AddChild("w:framePr");
        Frame->AddWAttr("dropCap", Kind == 1 ? "drop" : Kind == 2 ? "margin" : "none");
        Frame->AddWAttrInt("lines", Lines);
        if (Distance > 0) Frame->AddWAttrInt("hSpace", Distance);
        Frame->AddWAttr("wrap", "auto");
        Frame->AddWAttr("vAnchor", "text");
        Frame->AddWAttr("hAnchor", Kind == 2 ? "page" : "text");
    }
    Toggle(paWidowControl, "widowControl");
    if (ParSet(F, paList) || ParSet(F, paListLevel)) {
        TXML* NumPr = PPr->AddChild("w:numPr");
        // List and level are independent: a level alone moves the paragraph within the list its
        // style gives it.
        if (ParSet(F, paListLevel)) NumPr->AddChild("w:ilvl")->AddWAttrInt("val", GetParFormatField(F, paListLevel));
        if (ParSet(F, paList)) {
            const int32_t Ref = GetParFormatField(F, paList);
            const TAutoList* List = Ref != 0 ? ListOfRef(Ref) : nullptr;
            // Number 0 means "no list" in DOCX and switches off the style's numbering. It is
            // written for reference 0 and for a reference that finds no list.
            NumPr->AddChild("w:numId")->AddWAttrInt("val", List ? W.ListNumber(List) : 0);
        }
    }
    Toggle(paNoLineNumbers, "suppressLineNumbers");
    if (ParSet(F, paBorders)) {
        const int32_t Index = GetParFormatField(F, paBorders);
        const TBorderSet Set = GetBorderSet(Index);
        TXML* Bdr = PPr->AddChild("w:pBdr");
        static const std::pair<int, const char*> Sides[] = {
            {bsTop, "w:top"}, {bsLeft, "w:left"}, {bsBottom, "w:bottom"}, {bsRight, "w:right"}, {bsInside, "w:between"}};
        for (const auto& [Side, Name] : Sides) {
            const TBorderRecord& B = Set.Borders[Side];
            // For border index 0 all five sides are written even when their type is btNone, so the
            // paragraph states them itself; in any other set a btNone side is left out.
            if (B.Type == btNone && Index != 0) continue;
            WriteDocxBorder(B.Width, B.Type, B.Color, B.Distance, true, Bdr->AddChild(Name));
        }
    }
    if (ParSet(F, paShading)) {
        TXML* Shd = PPr->AddChild("w:shd");
        // With the "clear" pattern only the fill colour shows.
        Shd->AddWVal("clear");
        Shd->AddWAttr("fill", DocxColorText(GetParFormatField(F, paShading)));
    }
    if (ParSet(F, paTabs)) {
        TXML* Tabs = PPr->AddChild("w:tabs");
        WriteTabs(Tabs, F);
        // WriteTabs adds nothing when the paragraph's stops equal the style's, and an empty w:tabs
        // is not valid. Tabs was the last child appended to PPr, which is what makes pop_back
        // remove the right pointer; nothing may be added to PPr in between.
        if (Tabs->Items.empty()) {
            ReleaseXMLTree(Tabs);
            PPr->Items.pop_back();
        }
    }
    Toggle(paNoHyphenation, "suppressAutoHyphens");
    if (ParSet(F, paSpaceBefore) || ParSet(F, paSpaceAfter) || ParSet(F, paLineSpacing)) {
        TXML* Spacing = PPr->AddChild("w:spacing");
        for (int Attr : {int(paSpaceBefore), int(paSpaceAfter)}) {
            if (!ParSet(F, Attr)) continue;
            const int32_t V = GetParFormatField(F, Attr);
            const char* Name = Attr == paSpaceBefore ? "before" : "after";
            const std::string AutoName = std::string(Name) + "Autospacing";
            // The value -20 marks automatic spacing: the flag is set, and 280 twips (14 pt) stands
            // beside it for readers that ignore the flag. Other values write the flag as 0, since
            // an inherited automatic setting would otherwise override the number.
            if (V == -20) {
                Spacing->AddWAttrInt(Name, 280);
                Spacing->AddWAttr(AutoName, "1");
            } else {
                Spacing->AddWAttrInt(Name, V);
                Spacing->AddWAttr(AutoName, "0");
            }
        }
        if (ParSet(F, paLineSpacing)) {
            const int32_t V = GetParFormatField(F, paLineSpacing);
            const int32_t Rule = GetParFormatField(F, paLineRule);
            // With a nonzero rule the value is a multiple in 240ths of a line, so 360 is one and a
            // half lines. Otherwise the sign decides: -240 is exactly 12 pt, 240 is at least 12
            // pt.
            if (Rule != UnsetInt32 && Rule != 0) {
                Spacing->AddWAttrInt("line", V);
                Spacing->AddWAttr("lineRule", "auto");
            } else if (V < 0) {
                Spacing->AddWAttrInt("line", -V);
                Spacing->AddWAttr("lineRule", "exact");
            } else {
                Spacing->AddWAttrInt("line", V);
                Spacing->AddWAttr("lineRule", "atLeast");
            }
        }
    }
    if (ParSet(F, paFirstIndent) || ParSet(F, paLeftIndent) || ParSet(F, paRightIndent)) {
        TXML* Ind = PPr->AddChild("w:ind");
        if (ParSet(F, paLeftIndent)) Ind->AddWAttrInt("left", GetParFormatField(F, paLeftIndent));
        if (ParSet(F, paFirstIndent)) {
            const int32_t First = GetParFormatField(F, paFirstIndent);
            // A hanging indent is a positive amount under its own attribute, so -360 becomes
            // hanging="360". Zero is written as firstLine="0", which replaces an indent from the
            // style.
            if (First < 0) Ind->AddWAttrInt("hanging", -First);
            else Ind->AddWAttrInt("firstLine", First);
        }
        if (ParSet(F, paRightIndent)) Ind->AddWAttrInt("right", GetParFormatField(F, paRightIndent));
    }
    Toggle(paContextualSpacing, "contextualSpacing");
    if (ParSet(F, paAlignment)) {
        static const char* const Names[] = {"left", "center", "right", "both"};
        // Values outside the table are clamped to its ends, so 5 is written as "both".
        PPr->AddChild("w:jc")->AddWVal(Names[std::clamp(GetParFormatField(F, paAlignment), 0, 3)]);
    }
    if (ParSet(F, paOutlineLevel)) PPr->AddChild("w:outlineLvl")->AddWAttrInt("val", GetParFormatField(F, paOutlineLevel));
    // Unlike the toggles, an off value writes no element.
    if (ParSet(F, paCollapsed) && GetParFormatField(F, paCollapsed) > 0) PPr->AddChild("w15:collapsed");
    return PPr;
}

// No w:rPr is created when every slot is unset; a negative character style counts as unset.
void TDocxWriter::WriteRunProps(const TCharFormat& F, TXML* Parent) {
    bool Any = false;
    for (int S = 0; S < CharFormatSlotCount; ++S)
        if (F[S] != UnsetInt32 && !(S == csCharStyle && F[S] < 0)) Any = true;
    if (!Any) return;
    TXML* RPr = Parent->AddChild("w:rPr");
    auto Set = [&](int S) { return F[S] != UnsetInt32; };
    auto Toggle = [&](int Slot, const char* Name) {
        if (Set(Slot)) AddDocxToggleVal(RPr->AddChild(std::string("w:") + Name), F[Slot]);
    };
    // In the order of the standard's schema.
    if (Set(csCharStyle) && F[csCharStyle] >= 0) {
        const AnsiString Id = StyleIdOfSlot(F[csCharStyle]);
        if (!Id.empty()) RPr->AddChild("w:rStyle")->AddWVal(Id);
    }
    if (Set(csFont) && FontManagerExists())
        if (TRegFont* Font = FontManager().Font(F[csFont])) {
            // Each font is recorded once, and only when the font manager knows it; an unknown font
            // gets no w:rFonts either.
            if (std::find(WrittenFonts.begin(), WrittenFonts.end(), F[csFont]) == WrittenFonts.end())
                WrittenFonts.push_back(F[csFont]);
            const std::string Face = Font->GetFaceName();
            TXML* Fonts = RPr->AddChild("w:rFonts");
            Fonts->AddWAttr("ascii", Face);
            Fonts->AddWAttr("hAnsi", Face);
            Fonts->AddWAttr("eastAsia", Face);
        }
    Toggle(csBold, "b");
    Toggle(csItalic, "i");
    Toggle(csAllCaps, "caps");
    Toggle(csSmallCaps, "smallCaps");
    Toggle(csStrike, "strike");
    Toggle(csDoubleStrike, "dstrike");
    Toggle(csOutline, "outline");
    Toggle(csShadow, "shadow");
    Toggle(csEmboss, "emboss");
    Toggle(csEngrave, "imprint");
    // Language 1024 stands for text without proofing: it becomes this flag and is kept out of
    // w:lang at the end.
    if (Set(csLanguage) && F[csLanguage] == 1024) RPr->AddChild("w:noProof")->AddWVal("1");
    if (Set(csTextColor)) RPr->AddChild("w:color")->AddWVal(DocxColorText(F[csTextColor]));
    if (Set(csSpacing)) RPr->AddChild("w:spacing")->AddWAttrInt("val", F[csSpacing]);
    if (Set(csScale)) RPr->AddChild("w:w")->AddWAttrInt("val", F[csScale]);
    if (Set(csKerning)) RPr->AddChild("w:kern")->AddWAttrInt("val", F[csKerning]);
    // The offset is in points and w:position in half-points, so 3 becomes 6. The size below goes
    // out unchanged because the slot already holds half-points: 24 is 12 pt.
    if (Set(csOffset)) RPr->AddChild("w:position")->AddWAttrInt("val", F[csOffset] * 2);
    if (Set(csSize)) RPr->AddChild("w:sz")->AddWAttrInt("val", F[csSize]);
    // DOCX highlighting knows only named colours. The result is kept because the fallback, w:shd,
    // has its place after w:u in the element order.
    const char* Highlight = Set(csHighlight) ? DocxHighlightName(F[csHighlight]) : nullptr;
    if (Highlight) RPr->AddChild("w:highlight")->AddWVal(Highlight);
    if (Set(csUnderline) || Set(csUnderlineColor)) {
        TXML* U = RPr->AddChild("w:u");
        if (Set(csUnderline)) {
            const char* Name = DocxUnderlineName(F[csUnderline]);
            // An underline style without a DOCX name still shows as a single line. When only the
            // colour is set, w:val is left off.
            U->AddWVal(Name ? Name : "single");
        }
        if (Set(csUnderlineColor)) U->AddWAttr("color", DocxColorText(F[csUnderlineColor]));
    }
    if (Set(csHighlight) && !Highlight) {
        // A colour that is not one of the highlight colours: as shading.
        TXML* Shd = RPr->AddChild("w:shd");
        Shd->AddWVal("clear");
        Shd->AddWAttr("fill", DocxColorText(F[csHighlight]));
    }
    if (Set(csScript)) {
        static const char* const Names[] = {"baseline", "superscript", "subscript"};
        RPr->AddChild("w:vertAlign")->AddWVal(Names[std::clamp(F[csScript], 0, 2)]);
    }
    // Zero and negative language values are skipped, leaving the inherited language in force.
    if (Set(csLanguage) && F[csLanguage] > 0 && F[csLanguage] != 1024)
        RPr->AddChild("w:lang")->AddWVal(CultureNameOfLanguage(uint32_t(F[csLanguage])));
}

} // namespace docx
} // namespace qv
