// DOCX paragraph and run properties (w:pPr, w:rPr) read into the program's
// paragraph and character formats, with borders, shading, colours and tab stops,
// and the merging of inherited paragraph formats.
#include "formats/DocxInternal.h"

#include "document/BorderSets.h"
#include "document/Doc.h"
#include "document/Lists.h"
#include "document/Styles.h"
#include "document/TabManager.h"
#include "files/DocOpen.h"
#include "files/ReaderRoutines.h"
#include "foundation/FontManager.h"
#include "foundation/Locale.h"

#include <algorithm>

namespace qv {
namespace docx {

namespace {

// Each table serves both directions: LookUpDocxValue turns a name into its number, NameOfDocxValue
// turns the number back into a name. Both take the first row that fits, so where two names share a
// number the upper row is the one given back: 255 in BorderNames gives "nil", not "none".
struct TDocxNamedValue {
    const char* Name;
    int32_t Value;
};

// Value is left alone when the name has no row. Callers therefore put their default into it first,
// and several ignore the result. The comparison is exact, case included.
template <size_t N>
bool LookUpDocxValue(const TDocxNamedValue (&Table)[N], const std::string& Name, int32_t& Value) {
    for (const TDocxNamedValue& Entry : Table)
        if (Name == Entry.Name) {
            Value = Entry.Value;
            return true;
        }
    return false;
}

const TDocxNamedValue UnderlineNames[] = {
    {"dash", 7}, {"dashDotDotHeavy", 26}, {"dashDotHeavy", 25}, {"dashedHeavy", 23}, {"dashLong", 39},
    {"dashLongHeavy", 55}, {"dotDash", 9}, {"dotDotDash", 10}, {"dotted", 4}, {"dottedHeavy", 20}, {"double", 3},
    {"none", 0}, {"single", 1}, {"thick", 6}, {"wave", 11}, {"wavyDouble", 43}, {"wavyHeavy", 27}, {"words", 2},
};

const TDocxNamedValue BorderNames[] = {
    {"dashDotStroked", 23}, {"dashed", 7}, {"dashSmallGap", 22}, {"dotDash", 8}, {"dotDotDash", 9}, {"dotted", 6},
    {"double", 3}, {"doubleWave", 21}, {"inset", 27}, {"nil", 255}, {"none", 255}, {"outset", 26}, {"single", 1},
    {"thick", 2}, {"thickThinLargeGap", 18}, {"thickThinMediumGap", 15}, {"thickThinSmallGap", 12},
    {"thinThickLargeGap", 17}, {"thinThickMediumGap", 14}, {"thinThickSmallGap", 11}, {"thinThickThinLargeGap", 19},
    {"thinThickThinMediumGap", 16}, {"thinThickThinSmallGap", 13}, {"threeDEmboss", 24}, {"threeDEngrave", 25},
    {"triple", 10}, {"wave", 20},
};

// Colours hold red in the lowest byte and blue in the third, so "red" is 0x0000FF and "blue"
// 0xFF0000.
const TDocxNamedValue HighlightNames[] = {
    {"black", 0x000000}, {"blue", 0xFF0000}, {"cyan", 0xFFFF00}, {"darkBlue", 0x800000}, {"darkCyan", 0x808000},
    {"darkGray", 0x808080}, {"darkGreen", 0x008000}, {"darkMagenta", 0x800080}, {"darkRed", 0x000080},
    {"darkYellow", 0x008080}, {"green", 0x00FF00}, {"lightGray", 0xC0C0C0}, {"magenta", 0xFF00FF},
    {"none", HighlightNone}, {"red", 0x0000FF}, {"white", 0xFFFFFF}, {"yellow", 0x00FFFF},
};

// The number for "clear" has to agree with ClearTabKind.
const TDocxNamedValue TabKindNames[] = {{"left", 0}, {"center", 1}, {"right", 2}, {"decimal", 3}, {"bar", 4}, {"clear", 5}};
// Two pairs of names share a number, so reading turns "middleDot" into a plain dot leader and
// "heavy" into an underscore.
const TDocxNamedValue TabLeaderNames[] = {{"dot", 1}, {"middleDot", 1}, {"hyphen", 2}, {"heavy", 3}, {"underscore", 3}};

// A stop of this kind marks a position where an inherited stop is cancelled. It lives in the tab
// table like a real stop until RemoveClearTabs takes it out.
constexpr uint8_t ClearTabKind = 5;

// Index of the style with that id in a list, searched from the end; -1 when none.
int32_t FindDocxStyleById(const TStyleList& Styles, const AnsiString& Id) {
    // A style read without an id holds an empty one and would otherwise match here.
    if (Id.empty()) return -1;
    for (int32_t I = Styles.Count() - 1; I >= 0; --I)
        if (Styles.Items[size_t(I)]->DocxStyleId == Id) return I;
    return -1;
}

bool TabTableHasClear(const TTabTable& Table) {
    return std::any_of(Table.Stops.begin(), Table.Stops.end(), [](uint32_t S) { return TabStopKind(S) == ClearTabKind; });
}

} // namespace

namespace {

// Gives null when no row holds the number, so callers have to test the result before using it as
// text.
template <size_t N>
const char* NameOfDocxValue(const TDocxNamedValue (&Table)[N], int32_t Value) {
    for (const TDocxNamedValue& Entry : Table)
        if (Entry.Value == Value) return Entry.Name;
    return nullptr;
}

} // namespace

const char* DocxUnderlineName(int32_t Code) { return NameOfDocxValue(UnderlineNames, Code); }
const char* DocxBorderName(int32_t Code) { return NameOfDocxValue(BorderNames, Code); }
const char* DocxHighlightName(int32_t Color) { return NameOfDocxValue(HighlightNames, Color); }

// An argument changes only when its attribute is present or, for the style, when its name is
// known. What the caller passes in therefore serves as the default.
void ReadDocxBorder(const TXML* Node, int32_t& Width, int32_t& Style, int32_t& Color, int32_t& Space) {
    LookUpDocxValue(BorderNames, ReadDocxVal(Node), Style);
    int32_t Value = 0;
    // The file counts eighths of a point and Width is in twentieths: 4 gives 4 * 20 / 8 = 10. The
    // product is taken in 64 bits so that a huge number reaches the clamp without overflowing.
    if (AttrInt(Node, "w:sz", Value)) Width = int32_t(std::clamp<int64_t>(int64_t(Value) * 20 / 8, -31680, 31680));
    if (HasAttr(Node, "w:color")) Color = ParseDocxColor(AttrAscii(Node, "w:color"));
    // Points become twentieths of a point. The limit of 1584 points gives 31680, the same bound as
    // for the width.
    if (AttrInt(Node, "w:space", Value)) Space = std::min(std::max(0, Value), 1584) * 20;
}

// With a solid pattern the pattern colour hides the fill, so w:color is the one seen. For other
// patterns the fill alone is kept. Target stays as it was when the chosen attribute is missing.
void ReadDocxShading(const TXML* Node, int32_t& Target) {
    const char* Name = ReadDocxVal(Node) == "solid" ? "w:color" : "w:fill";
    if (HasAttr(Node, Name)) Target = ParseDocxColor(AttrAscii(Node, Name));
}

// Values already in Destination win over those in Source, but tab stops are joined position by
// position instead of one list replacing the other. With own stops at 720 and a clear at 1440, and
// inherited stops at 1440 and 2880, the result is 720, clear 1440 and 2880: the clear marker
// occupies its position and keeps the inherited stop out.
void MergeParFormat(TParFormat& Destination, const TParFormat& Source) {
    const int32_t Own = GetParFormatField(Destination, paTabs);
    const int32_t Inherited = GetParFormatField(Source, paTabs);
    // Equal indexes mean the same table, so there is nothing to join. Zero and below stand for no
    // table.
    if (Own != UnsetInt32 && Own > 0 && Inherited != UnsetInt32 && Inherited > 0 && Own != Inherited) {
        const TTabTable* A = TabManager().TabList(Own);
        const TTabTable* B = TabManager().TabList(Inherited);
        if (A && B) {
            // The join is made on a copy, because a table is reached through its index and other
            // formats may hold the same index.
            TTabTable Joined = *A;
            for (uint32_t Stop : B->Stops)
                if (!TabListHasStop(Joined, TabStopPosition(Stop))) TabListAddStop(Joined, Stop);
            TabListSort(Joined);
            SetParFormatField(Destination, paTabs, TabManager().InternTabList(Joined));
        }
    }
    ParFormatFillUnset(Destination, Source);
}

// Run this only after all inherited formats are merged. The clear markers are what hold back
// inherited stops in MergeParFormat, so removing them earlier would let those stops return.
void RemoveClearTabs(TParFormat& Format) {
    const int32_t Index = GetParFormatField(Format, paTabs);
    if (Index == UnsetInt32 || Index <= 0) return;
    const TTabTable* Table = TabManager().TabList(Index);
    // A table without markers keeps its index, and no new table is interned.
    if (!Table || !TabTableHasClear(*Table)) return;
    TTabTable Kept;
    for (uint32_t Stop : Table->Stops)
        if (TabStopKind(Stop) != ClearTabKind) Kept.Stops.push_back(Stop);
    SetParFormatField(Format, paTabs, TabManager().InternTabList(Kept));
}

// Gives the index of the interned table, or UnsetInt32 when no usable stop was found. Sorting
// comes before interning, so the order of the stops in the file does not matter.
int32_t TDocxReader::ReadTabs(const TXML* Tabs) {
    TTabTable List;
    for (const TXML* Tab : Tabs->Items) {
        // Without this test a tab lacking w:pos would become a stop at 0.
        if (Tab->Name != "w:tab" || !HasAttr(Tab, "w:pos")) continue;
        int32_t Kind = 0;
        if (!LookUpDocxValue(TabKindNames, ReadDocxVal(Tab), Kind)) continue;
        int32_t Leader = 0;
        // The result is ignored on purpose: a missing or unknown leader leaves 0, no leader, and
        // the stop is still kept. An unknown kind, by contrast, drops the whole stop.
        LookUpDocxValue(TabLeaderNames, AttrAscii(Tab, "w:leader"), Leader);
        const int32_t Position = AttrIntOr(Tab, "w:pos", 0);
        if (Position < MinTabPosition) continue;
        TabListAddStop(List, PackTabStop(Position, uint8_t(Kind), uint8_t(Leader)));
    }
    if (List.Stops.empty()) return UnsetInt32;
    TabListSort(List);
    return TabManager().InternTabList(List);
}

// Id 0 means no list. The search runs from the end, so of two lists with one id the later wins.
// Only lists already in Doc.Lists are found, so ReadNumbering has to run before styles and body
// paragraphs are read. The list stays owned by Doc.
TAutoList* TDocxReader::FindListByNumId(int32_t Id) const {
    if (Id == 0) return nullptr;
    for (auto It = Doc.Lists.rbegin(); It != Doc.Lists.rend(); ++It)
        if ((*It)->ListId == Id) return It->get();
    return nullptr;
}

// Only fields whose elements occur in PPr are written; the others keep what Target held.
// InStyleDef and InBodyParProps change how some elements are taken, so the caller has to set them
// first. ApplyListLevel adds the formatting of the paragraph's list level at the end.
void TDocxReader::ReadParProps(const TXML* PPr, TParFormat& Target, bool ApplyListLevel) {
    // A switched-on toggle: 1 in the body; in a style 127 (129 for widow control).
    auto Toggle = [&](const TXML* Node, int Attr) {
        const bool On = ReadDocxToggle(Node);
        int32_t Value = On ? 1 : 0;
        if (On && InStyleDef) Value = Attr == paWidowControl ? CharToggleValue : ParToggleValue;
        // Off is written as 0 and not left unset, so that it overrides a switched-on value from a
        // base style.
        SetParFormatField(Target, Attr, Value);
    };
    for (const TXML* Node : PPr->Items) {
        int32_t V = 0;
        switch (DocxElementIndex(Node)) {
        case El("ind"):
            if (AttrInt(Node, "w:left", V)) SetParFormatField(Target, paLeftIndent, V);
            if (AttrInt(Node, "w:right", V)) SetParFormatField(Target, paRightIndent, V);
            if (AttrInt(Node, "w:firstLine", V)) SetParFormatField(Target, paFirstIndent, V);
            // Read after w:firstLine, so a hanging indent wins when both are given. It shares the
            // field as a negative number: w:hanging of 360 is stored as -360.
            if (AttrInt(Node, "w:hanging", V)) SetParFormatField(Target, paFirstIndent, -V);
            break;
        case El("spacing"): {
            bool Auto = false;
            ReadDocxBoolAttr(Node, "w:beforeAutospacing", Auto);
            // Automatic spacing is stored as -20 in place of a distance, and an explicit w:before
            // beside it is ignored.
            if (Auto) SetParFormatField(Target, paSpaceBefore, -20);
            else if (AttrInt(Node, "w:before", V)) SetParFormatField(Target, paSpaceBefore, V);
            // Reset so that the answer for the space before cannot carry over to the space after.
            Auto = false;
            ReadDocxBoolAttr(Node, "w:afterAutospacing", Auto);
            if (Auto) SetParFormatField(Target, paSpaceAfter, -20);
            else if (AttrInt(Node, "w:after", V)) SetParFormatField(Target, paSpaceAfter, V);
            if (AttrInt(Node, "w:line", V)) {
                // Zero is replaced before the rule is looked at, so it becomes 240, a single line
                // under the automatic rule, and -240 under the exact one.
                if (V == 0) V = 240;
                const std::string Rule = AttrAscii(Node, "w:lineRule");
                // The range is symmetric, so the negation for an exact height below stays inside
                // it.
                V = std::clamp(V, -32767, 32767);
                if (Rule.empty() || Rule == "auto") {
                    // Rule 1 takes the spacing in 240ths of a line, so 360 is one and a half
                    // lines. Under rule 0 the sign tells the kinds apart: "exact" with 280 is
                    // stored as -280, the other rules as 280.
                    SetParFormatField(Target, paLineRule, 1);
                    SetParFormatField(Target, paLineSpacing, V);
                } else {
                    SetParFormatField(Target, paLineRule, 0);
                    SetParFormatField(Target, paLineSpacing, Rule == "exact" ? -V : V);
                }
            }
            break;
        }
        case El("numPr"): {
            const TXML* NumId = Node->FindChild("w:numId");
            // In a style a w:numPr without w:numId sets only the level and leaves the list field
            // alone. In the body the same element writes list 0.
            if (NumId != EmptyXMLNode || !InStyleDef) {
                const TAutoList* List = FindListByNumId(AttrIntOr(NumId, "w:val", 0));
                SetParFormatField(Target, paList, List ? List->Ref() : 0);
                // A paragraph that names numbering id 0 (or an id no list has) takes
                // itself out of its style's list: the loader must not give it back.
                if (InBodyParProps && !InStyleDef && NumId != EmptyXMLNode && !List) R.ParsOutOfStyleList.insert(R.CurPar);
            }
            // The level is written even when w:ilvl is missing, as 0. A list has nine levels, 0 to
            // 8.
            SetParFormatField(Target, paListLevel, std::clamp(AttrIntOr(Node->FindChild("w:ilvl"), "w:val", 0), 0, 8));
            break;
        }
        case El("jc"): {
            // A value not named here leaves the alignment as it was.
            const std::string Value = ReadDocxVal(Node);
            if (Value == "both") SetParFormatField(Target, paAlignment, 3);
            else if (Value == "center") SetParFormatField(Target, paAlignment, 1);
            else if (Value == "left") SetParFormatField(Target, paAlignment, 0);
            else if (Value == "right") SetParFormatField(Target, paAlignment, 2);
            break;
        }
        case El("keepNext"): Toggle(Node, paKeepWithNext); break;
        case El("keepLines"): Toggle(Node, paKeepTogether); break;
        case El("pageBreakBefore"): Toggle(Node, paPageBreakBefore); break;
        case El("widowControl"): Toggle(Node, paWidowControl); break;
        case El("suppressAutoHyphens"): Toggle(Node, paNoHyphenation); break;
        case El("contextualSpacing"): Toggle(Node, paContextualSpacing); break;
        case El("suppressLineNumbers"): Toggle(Node, paNoLineNumbers); break;
        // An unknown style id gives -1 from the search, which becomes style 0.
        case El("pStyle"): SetParFormatField(Target, paStyle, std::max(0, FindDocxStyleById(*Doc.Styles, ReadDocxVal(Node)))); break;
        case El("outlineLvl"): SetParFormatField(Target, paOutlineLevel, std::clamp(AttrIntOr(Node, "w:val", 0), 0, 9)); break;
        case El("tabs"): SetParFormatField(Target, paTabs, ReadTabs(Node)); break;
        case El("pBdr"): {
            // The five sides form one set, stored under one index, so this element replaces the
            // paragraph's borders as a whole. Sides that are absent keep the zeros of the empty
            // set.
            TBorderSet Set{};
            static const std::pair<const char*, int> Sides[] = {
                {"w:left", bsLeft}, {"w:top", bsTop}, {"w:right", bsRight}, {"w:bottom", bsBottom}, {"w:between", bsInside}};
            for (const auto& [Name, Side] : Sides) {
                const TXML* B = Node->FindChild(Name);
                if (B == EmptyXMLNode) continue;
                TBorderRecord& Rec = Set.Borders[Side];
                ReadDocxBorder(B, Rec.Width, Rec.Type, Rec.Color, Rec.Distance);
            }
            SetParFormatField(Target, paBorders, FindOrAddBorderSet(Set));
            break;
        }
        case El("shd"): {
            // The present colour is fetched first because ReadDocxShading may leave it alone;
            // writing it back then changes nothing.
            int32_t Color = GetParFormatField(Target, paShading);
            ReadDocxShading(Node, Color);
            SetParFormatField(Target, paShading, Color);
            break;
        }
        case El("framePr"): {
            if (!InBodyParProps) break;
            const std::string Kind = AttrAscii(Node, "w:dropCap");
            DropCap.Kind = Kind == "drop" ? 1 : Kind == "margin" ? 2 : 0;
            // The result goes to DropCap and not to Target. Lines and HSpace are refreshed only
            // for a real drop cap, so they have meaning only while Kind is not 0.
            if (DropCap.Kind != 0) {
                DropCap.Lines = std::clamp(AttrIntOr(Node, "w:lines", 0), 0, 255);
                DropCap.HSpace = std::clamp(AttrIntOr(Node, "w:hSpace", 0), 0, 31680);
            }
            break;
        }
        default:
            if (Node->Name == "w15:collapsed" && InBodyParProps && !InStyleDef && !R.Flags.NotMainStory &&
                !R.Flags.InTable) {
                SetParFormatField(Target, paCollapsed, 1);
                Doc.FileState.HasCollapsedHeadings = true;
            }
            break;
        }
    }
    // The list level comes last, after all elements are read, so the paragraph's own indents and
    // spacing win wherever w:numPr stands among them. Tab stops of the level are joined with the
    // paragraph's own.
    if (!ApplyListLevel) return;
    const int32_t ListRef = GetParFormatField(Target, paList);
    const int32_t Level = GetParFormatField(Target, paListLevel);
    if (ListRef == UnsetInt32 || ListRef == 0 || Level == UnsetInt32) return;
    if (const TAutoList* List = ListOfRef(ListRef)) MergeParFormat(Target, List->Levels[size_t(std::clamp(Level, 0, 8))].ParFormat);
}

// Writes only the slots whose elements occur in RPr. Elements are taken in file order, so where
// two write the same slot the later one wins.
void TDocxReader::ReadRunProps(const TXML* RPr, TCharFormat& Target) {
    for (const TXML* Node : RPr->Items) {
        int32_t V = 0;
        const int32_t Index = DocxElementIndex(Node);
        auto Toggle = [&](int Slot) { Target[Slot] = ReadDocxToggle(Node) ? (InStyleDef ? CharToggleValue : 1) : 0; };
        switch (Index) {
        // Up to three sources write the font slot in turn: w:ascii, then the theme font, then the
        // East Asian font when the hint asks for it. The last that applies wins. MinorFont and
        // MajorFont come from ReadSettings, which has to run first.
        case El("rFonts"): {
            const WideString Ascii = AttrText(Node, "w:ascii");
            if (!Ascii.empty() && FontManagerExists()) Target[csFont] = FontOfName(DocxNarrow(Ascii));
            const WideString East = AttrText(Node, "w:eastAsia");
            // The first East Asian font met is kept for the whole reader and is not replaced by
            // later runs.
            if (!East.empty() && !EastAsianFontSet) {
                EastAsianFont = East;
                EastAsianFontSet = true;
            }
            const std::string Theme = AttrAscii(Node, "w:asciiTheme");
            if (!Theme.empty() && FontManagerExists()) {
                // The last branch is a temporary, so the expression gives a copy, which the
                // reference keeps alive to the end of the block. Other theme names give an empty
                // face and leave the font alone.
                const AnsiString& Face = Theme == "minorHAnsi" ? MinorFont : Theme == "majorHAnsi" ? MajorFont : AnsiString();
                if (!Face.empty()) Target[csFont] = FontOfName(Face);
            }
            if (AttrAscii(Node, "w:hint") == "eastAsia" && EastAsianFontSet && FontManagerExists())
                Target[csFont] = FontOfName(DocxNarrow(EastAsianFont));
            break;
        }
        case El("sz"):
            // Sizes are in half-points, so the range is 1 to 1000 points. A size outside it is
            // ignored, not clamped.
            if (AttrInt(Node, "w:val", V) && V >= 2 && V <= 2000) Target[csSize] = V;
            break;
        case El("b"): Toggle(csBold); break;
        case El("i"): Toggle(csItalic); break;
        case El("strike"): Toggle(csStrike); break;
        case El("dstrike"): Toggle(csDoubleStrike); break;
        case El("smallCaps"): Toggle(csSmallCaps); break;
        case El("caps"): Toggle(csAllCaps); break;
        case El("shadow"): Toggle(csShadow); break;
        case El("outline"): Toggle(csOutline); break;
        case El("emboss"): Toggle(csEmboss); break;
        case El("imprint"): Toggle(csEngrave); break;
        // Unlike the paragraph style, an unknown id stays -1. The index counts in the list of
        // character styles, not in Doc.Styles.
        case El("rStyle"): Target[csCharStyle] = FindDocxStyleById(*R.ReaderStyles, ReadDocxVal(Node)); break;
        case El("color"): Target[csTextColor] = ParseDocxColor(ReadDocxVal(Node)); break;
        case El("highlight"): {
            int32_t Color = HighlightNone;
            LookUpDocxValue(HighlightNames, ReadDocxVal(Node), Color);
            Target[csHighlight] = Color;
            break;
        }
        // Shading and highlight share one slot, so the later of the two elements decides.
        case El("shd"): ReadDocxShading(Node, Target[csHighlight]); break;
        case El("vertAlign"): {
            const std::string Value = ReadDocxVal(Node);
            Target[csScript] = Value == "superscript" ? 1 : Value == "subscript" ? 2 : 0;
            break;
        }
        case El("w"): {
            V = AttrIntOr(Node, "w:val", 100);
            if (V >= 1 && V <= 600) Target[csScale] = V;
            break;
        }
        case El("spacing"):
            if (AttrInt(Node, "w:val", V)) Target[csSpacing] = std::clamp(V, -31680, 31680);
            break;
        case El("position"):
            // The file gives half-points and the slot takes half that number, rounded towards
            // zero: 7 gives 3 and -7 gives -3.
            if (AttrInt(Node, "w:val", V)) Target[csOffset] = std::clamp(V, -3168, 3168) / 2;
            break;
        case El("kern"):
        case El("kerning"):
            if (AttrInt(Node, "w:val", V)) Target[csKerning] = std::clamp(V, 0, 3276);
            break;
        case El("lang"): {
            const int32_t Id = LanguageIdFromText(ReadDocxVal(Node));
            // Ids up to 1024 are dropped; 1024 itself is the value w:noProof writes below.
            if (Id > 1024) Target[csLanguage] = Id;
            break;
        }
        case El("noProof"):
            if (!InStyleDef && ReadDocxToggle(Node)) Target[csLanguage] = 1024;
            break;
        case El("u"): {
            // An unknown underline name leaves the slot as it was, unlike an unknown highlight,
            // which becomes HighlightNone.
            LookUpDocxValue(UnderlineNames, ReadDocxVal(Node), Target[csUnderline]);
            if (HasAttr(Node, "w:color")) Target[csUnderlineColor] = ParseDocxColor(AttrAscii(Node, "w:color"));
            break;
        }
        default:
            // Holds the colour as a number, so it can name one that has no row in HighlightNames.
            if (Node->Name == "qdx:hilite") Target[csHighlight] = NodeIntOr(Node, HighlightNone);
            break;
        }
    }
}

} // namespace docx
} // namespace qv
