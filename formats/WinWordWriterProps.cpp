// The Word binary writer's property runs: character and paragraph formats as
// sprms, table rows, the FKP pages that hold the runs and their bin tables.
#include "formats/WinWordWriter.h"
#include "formats/WinWordWriterInternal.h"

#include "document/BorderSets.h"
#include "document/Doc.h"
#include "document/Fields.h"
#include "document/Lists.h"
#include "document/Par.h"
#include "document/Styles.h"
#include "document/TabManager.h"
#include "document/TableRow.h"
#include "files/DocWriter.h"
#include "foundation/FontManager.h"

#include <algorithm>
#include <cstdlib>

namespace qv {

namespace {

// Entries are 0xBBGGRR with blue in the high byte, and an entry's place plus one is its index:
// 0x0000FF, pure red, sits sixth and so is 6. Index 0 is left free for the automatic colour.
// ExactIco and NearestIco both take the place as the index, so the order must not change.
const int32_t WwIcoColors[16] = {0x000000, 0xFF0000, 0xFFFF00, 0x00FF00, 0xFF00FF, 0x0000FF, 0x00FFFF, 0xFFFFFF,
                                    0x800000, 0x808000, 0x008000, 0x800080, 0x000080, 0x008080, 0x808080, 0xC0C0C0};

// The exact standard colour index of a colour (1..16), 0 for the automatic colour, -1 otherwise.
int32_t ExactIco(int32_t Color) {
    // Callers that need a real standard colour test for a result above 0, which puts the automatic
    // colour with the inexact ones; the highlight code accepts 0 as well.
    if (Color == ColorAutomatic) return 0;
    for (int I = 0; I < 16; ++I)
        if (WwIcoColors[I] == Color) return I + 1;
    return -1;
}

// Widths in eighths of a point and spaces in points, clamped to the fields that hold them.
uint32_t BrcWidth(int32_t Twips) { return uint32_t(std::clamp(Twips * 8 / 20, 0, 255)); }
// The division drops the rest, so 39 twips give 1, and 31 is the largest value that five bits
// hold.
uint32_t BrcSpace(int32_t Twips) { return uint32_t(std::clamp(Twips / 20, 0, 31)); }

// A cell's border line says "none" with style 0 and a border record with btNone. The mapping lets
// EncodeBrc80 recognise an absent cell border.
TBorderRecord RecordOf(const TBorderLine& L) {
    TBorderRecord B;
    B.Width = L.Width;
    B.Type = L.Style == 0 ? btNone : L.Style;
    B.Color = L.Color;
    B.Distance = L.Spacing;
    return B;
}

} // namespace

// Packs a border into four bytes: width in bits 0 to 7, type in 8 to 15, colour index in 16 to 23
// and space from bit 24. A black line of type 1, 20 twips wide and without space, has width 20 * 8
// / 20 = 8 and gives 0x00010108. No border is all ones, which a packed border can't be, since its
// space stops at 31.
uint32_t EncodeBrc80(const TBorderRecord& B) {
    if (B.Type == btNone) return 0xFFFFFFFFu;
    // Types 26 and 27 are stored in this short form as 14 and 15. EncodeTableRowSprms writes the
    // real types of cell borders in a sprm of their own.
    const int32_t Type = B.Type == 26 ? 14 : B.Type == 27 ? 15 : B.Type;
    return BrcWidth(B.Width) | (uint32_t(Type & 0xFF) << 8) | (uint32_t(wwt::NearestIco(B.Color)) << 16) |
           (BrcSpace(B.Distance) << 24);
}

// Styles 1 to 4 and the file's codes run in opposite order, so the result is 5 minus the value: 1
// becomes 4 and 3 becomes 2. Other values fall to 0.
int32_t MapPageNumberStyle(int32_t Style) {
    switch (Style) {
        case 1: return 4;
        case 2: return 3;
        case 3: return 2;
        case 4: return 1;
        default: return 0;
    }
}

// Undoes MapPageNumberStyle for codes 0 to 4. Other codes become 0, so they don't survive a round
// trip.
int32_t PageNumberStyleOfNfc(int32_t Nfc) {
    switch (Nfc) {
        case 4: return 1;
        case 3: return 2;
        case 2: return 3;
        case 1: return 4;
        default: return 0;
    }
}

namespace wwt {

// Adds up the differences in the three colour bytes against each table entry and keeps the
// smallest sum. For 0x0000F0 pure red is 15 away and dark red 112, so the result is 6.
int32_t NearestIco(int32_t Color) {
    // Automatic, unset and values with bits in the top byte are not plain colours. They give 0
    // before distances are measured, so callers can pass them in unchecked.
    if (Color == ColorAutomatic || Color == UnsetInt32 || (Color & 0xFF000000)) return 0;
    int32_t Best = 1, BestDistance = INT32_MAX;
    for (int I = 0; I < 16; ++I) {
        const int32_t S = WwIcoColors[I];
        const int32_t D = std::abs((Color & 0xFF) - (S & 0xFF)) + std::abs(((Color >> 8) & 0xFF) - ((S >> 8) & 0xFF)) +
                          std::abs(((Color >> 16) & 0xFF) - ((S >> 16) & 0xFF));
        // Strictly smaller, so on a tie the entry earlier in the table wins.
        if (D < BestDistance) {
            BestDistance = D;
            Best = I + 1;
        }
    }
    return Best;
}

// The Sprm helpers write the two-byte code and then an operand of the width in their name. That
// width has to be the one the code implies, since a reader works out from the code how far to step
// to the next sprm.
void Sprm8(std::string& G, uint16_t Code, uint32_t V) {
    Put16(G, Code);
    Put8(G, V);
}
void Sprm16(std::string& G, uint16_t Code, uint32_t V) {
    Put16(G, Code);
    Put16(G, V);
}
void Sprm32(std::string& G, uint16_t Code, uint32_t V) {
    Put16(G, Code);
    Put32(G, V);
}

namespace {

// Ten bytes: an automatic foreground, the background and pattern 0. Callers write the length byte
// themselves, as 10 or as 10 for each cell, so this size and theirs have to change together.
void PutShd(std::string& G, int32_t Back) {
    Put32(G, 0xFF000000u);
    Put32(G, uint32_t(Back));
    Put16(G, 0);
}

} // namespace

// Unlike EncodeBrc80, this form keeps the full 32-bit colour and the type as it is. The length 8
// covers colour 4, width 1, type 1 and space 2. A missing border appends nothing, which leaves the
// short form written before it in force.
void EncodeBrcSprm(const TBorderRecord& B, uint16_t Code, std::string& G) {
    if (B.Type == btNone) return;
    Put16(G, Code);
    Put8(G, 8);
    Put32(G, uint32_t(B.Color));
    Put8(G, BrcWidth(B.Width));
    Put8(G, uint32_t(B.Type));
    Put16(G, BrcSpace(B.Distance));
}

// ---------------------------------------------------------------------------
// Sprms

int32_t TWordWriteContext::FtcOf(int32_t Font) const {
    // A negative index, no font manager, an unknown font and a font without a number all end at 0.
    // INT32_MIN marks the last case, so NumberFontsForWord has to run before formats are encoded.
    if (Font < 0 || !FontManagerExists()) return 0;
    const TRegFont* F = FontManager().Font(Font);
    return F && F->WordFtc != INT32_MIN ? F->WordFtc : 0;
}

// Unset slots are left out, so what the caller clears decides what is inherited: EncodeRunFormat
// passes the differences from the style, WriteExtraParagraphMark a whole format. G is appended to,
// not emptied as in EncodeParSprms.
void TWordWriteContext::EncodeCharSprms(const TCharFormat& F, std::string& G) const {
    // The reference style comes first because a later sprm overrides an earlier one, so the direct
    // formats below are applied on top of it.
    if (InNoteRef) Sprm16(G, 0x4A30, uint32_t(NoteRefEndnote ? EndnoteRefIstd : FootnoteRefIstd));
    auto Set = [&](int S) { return F[S] != UnsetInt32; };
    if (Set(csFont)) {
        // One sprm sets the font for ASCII characters and the other the font for other non-Asian
        // text, so both need the same number for the run to look uniform.
        Sprm16(G, 0x4A4F, uint32_t(FtcOf(F[csFont])));
        Sprm16(G, 0x4A51, uint32_t(FtcOf(F[csFont])));
    }
    if (Set(csSize)) Sprm16(G, 0x4A43, uint32_t(F[csSize]));
    if (Set(csBold)) Sprm8(G, 0x0835, uint32_t(F[csBold]));
    if (Set(csItalic)) Sprm8(G, 0x0836, uint32_t(F[csItalic]));
    if (Set(csStrike)) Sprm8(G, 0x0837, uint32_t(F[csStrike]));
    if (Set(csDoubleStrike)) Sprm8(G, 0x2A53, uint32_t(F[csDoubleStrike]));
    if (Set(csUnderline)) Sprm8(G, 0x2A3E, uint32_t(F[csUnderline]));
    if (Set(csUnderlineColor)) Sprm32(G, 0x6877, uint32_t(F[csUnderlineColor]));
    if (Set(csSmallCaps)) Sprm8(G, 0x083A, uint32_t(F[csSmallCaps]));
    if (Set(csAllCaps)) Sprm8(G, 0x083B, uint32_t(F[csAllCaps]));
    if (Set(csShadow)) Sprm8(G, 0x0839, uint32_t(F[csShadow]));
    if (Set(csOutline)) Sprm8(G, 0x0838, uint32_t(F[csOutline]));
    if (Set(csEmboss)) Sprm8(G, 0x0858, uint32_t(F[csEmboss]));
    if (Set(csEngrave)) Sprm8(G, 0x0854, uint32_t(F[csEngrave]));
    if (Set(csTextColor)) {
        // The palette index goes before the full colour: a reader that knows just the older sprm
        // gets the nearest standard colour, and one that knows both ends with the exact one.
        Sprm8(G, 0x2A42, uint32_t(NearestIco(F[csTextColor])));
        Sprm32(G, 0x6870, uint32_t(F[csTextColor]));
    }
    if (Set(csHighlight)) {
        // The highlight sprm holds an index. Standard colours and automatic, 0, fit into it;
        // another colour is written as character shading with that colour as the background.
        const int32_t Ico = ExactIco(F[csHighlight]);
        if (Ico >= 0) Sprm8(G, 0x2A0C, uint32_t(Ico));
        else {
            Put16(G, 0xCA71);
            Put8(G, 10);
            PutShd(G, F[csHighlight]);
        }
    }
    if (Set(csScript)) Sprm8(G, 0x2A48, uint32_t(F[csScript]));
    if (Set(csScale)) Sprm16(G, 0x4852, uint32_t(F[csScale]));
    if (Set(csSpacing)) Sprm16(G, 0x8840, uint32_t(F[csSpacing]));
    // The operand is in half-points, so an offset of 3 is written as 6.
    if (Set(csOffset)) Sprm16(G, 0x4845, uint32_t(F[csOffset] * 2));
    if (Set(csKerning)) Sprm16(G, 0x484B, uint32_t(F[csKerning]));
    if (Set(csLanguage)) {
        Sprm16(G, 0x486D, uint32_t(F[csLanguage]));
        Sprm16(G, 0x4873, uint32_t(F[csLanguage]));
    }
}

// Writes the slots that differ from BaseChar, the style's effective format from StartGroup. Bold
// text in a bold style gets no bold sprm, while plain text there gets one with 0 to turn it off.
// The clearing is done on a copy, so CurChar stays whole for the next run.
std::string TWordWriteContext::EncodeRunFormat() const {
    TCharFormat F = CurChar;
    for (int S = 0; S < CharFormatSlotCount; ++S)
        if (F[S] == BaseChar[S]) F[S] = UnsetInt32;
    std::string G;
    EncodeCharSprms(F, G);
    return G;
}

namespace {

// The most tab stops the operand's one-byte length leaves room for: a count byte
// each for deletions and additions, 2 bytes a deletion and 3 an addition.
void AddTabOperand(std::string& G, uint16_t Code, const std::vector<int32_t>& Deleted, const std::vector<uint32_t>& Added) {
    std::vector<int32_t> Del = Deleted;
    std::vector<uint32_t> Add = Added;
    // Additions are dropped from the end first, and deletions when no addition is left. With 10
    // deletions and 80 additions the size is 2 + 20 + 240 = 262, so three additions go and 253
    // remain.
    while (2 + 2 * Del.size() + 3 * Add.size() > 255) {
        if (!Add.empty()) Add.pop_back();
        else Del.pop_back();
    }
    Put16(G, Code);
    Put8(G, uint32_t(2 + 2 * Del.size() + 3 * Add.size()));
    Put8(G, uint32_t(Del.size()));
    for (int32_t P : Del) Put16(G, uint32_t(P));
    Put8(G, uint32_t(Add.size()));
    // The positions come together first, then one descriptor byte for each stop in the same order,
    // with the kind in bits 0 to 2 and the leader in bits 3 to 5.
    for (uint32_t T : Add) Put16(G, uint32_t(TabStopPosition(T)));
    for (uint32_t T : Add) {
        const TTabStop S = UnpackTabStop(T);
        Put8(G, uint32_t((S.Kind & 7) | ((S.Leader & 7) << 3)));
    }
}

// Null stands for "no stops of its own", whether the field is unset, 0 or negative, so callers
// treat it as an empty list.
const TTabTable* TabsOf(const TParFormat& F) {
    const int32_t Index = GetParFormatField(F, paTabs);
    if (Index == UnsetInt32 || Index <= 0) return nullptr;
    return TabManager().TabList(Index);
}

} // namespace

// Stops are written as a change against what the style gives, which is why deletions are needed
// besides additions. For a style the base chain is walked here; for a paragraph StyleEffective
// already holds the merged result.
void TWordWriteContext::EncodeTabsOperand(const TParFormat& F, bool StyleSheet, const TParFormat* StyleEffective,
                                          int32_t StyleIndex, std::string& G) const {
    std::vector<int32_t> Deleted;
    std::vector<uint32_t> Added;
    const TTabTable* Own = TabsOf(F);
    if (StyleSheet) {
        // Every stop of the base styles goes, nearest base first; the style's own come.
        const TStyle* S = StyleIndex >= 0 && StyleIndex < Doc.Styles->Count() ? Doc.Styles->Items[size_t(StyleIndex)].get() : nullptr;
        int Guard = 0;
        // Follows BasedOn towards the root. Guard ends the walk after 64 styles, so styles based
        // on each other in a circle can't hang the write.
        for (int32_t B = S ? S->BasedOn : -1; B >= 0 && B < Doc.Styles->Count() && Guard < 64; ++Guard) {
            const TStyle* Base = Doc.Styles->Items[size_t(B)].get();
            if (const TTabTable* T = TabsOf(Base->ParFormat))
                for (uint32_t Stop : T->Stops)
                    if (std::find(Deleted.begin(), Deleted.end(), TabStopPosition(Stop)) == Deleted.end())
                        Deleted.push_back(TabStopPosition(Stop));
            B = Base->BasedOn;
        }
        if (Own) Added = Own->Stops;
    } else {
        // A style's stop is deleted where the paragraph has none at that position, and a stop is
        // added unless the style has the identical packed one. With style stops at 720 and 1440
        // and an own stop at 720 of another kind, 1440 is deleted and the new 720 is added,
        // replacing the old one.
        const TTabTable* Style = StyleEffective ? TabsOf(*StyleEffective) : nullptr;
        if (Style)
            for (uint32_t Stop : Style->Stops)
                if (!Own || !TabListHasStop(*Own, TabStopPosition(Stop))) Deleted.push_back(TabStopPosition(Stop));
        if (Own)
            for (uint32_t Stop : Own->Stops)
                if (!Style || std::find(Style->Stops.begin(), Style->Stops.end(), Stop) == Style->Stops.end())
                    Added.push_back(Stop);
    }
    AddTabOperand(G, 0xC60D, Deleted, Added);
}

// Builds a property list from the set fields of F. The style number, where set, leads as a bare
// two-byte value without a sprm code; list levels leave it unset, so their lists begin with the
// first sprm. StyleSheet chooses whether tabs are compared with the base styles or with
// StyleEffective.
void TWordWriteContext::EncodeParSprms(const TParFormat& F, std::string& G, bool StyleSheet,
                                       const TParFormat* StyleEffective) const {
    // G is emptied here, so sprms that a caller adds itself, such as those of a table row, have to
    // come after this call.
    G.clear();
    const int32_t Style = GetParFormatField(F, paStyle);
    if (Style != UnsetInt32) Put16(G, uint32_t(IstdOf(Style)));
    auto V = [&](int A) { return GetParFormatField(F, A); };
    auto Set = [&](int A) { return !IsParFormatFieldUnset(F, A); };
    if (Set(paListLevel)) Sprm8(G, 0x260A, uint32_t(V(paListLevel)));
    if (Set(paList)) {
        TAutoList* L = ListOfRef(V(paList));
        Sprm16(G, 0x460B, uint32_t(L ? W.ListNumber(L) : 0));
    }
    if (Set(paFirstIndent)) {
        // Indents and alignment go out under two codes with the same value, the older code first,
        // so a reader that knows just one of them still gets it.
        Sprm16(G, 0x8411, uint32_t(V(paFirstIndent)));
        Sprm16(G, 0x8460, uint32_t(V(paFirstIndent)));
    }
    if (Set(paLeftIndent)) {
        Sprm16(G, 0x840F, uint32_t(V(paLeftIndent)));
        Sprm16(G, 0x845E, uint32_t(V(paLeftIndent)));
    }
    // Spacing and rule share one four-byte operand, so when just one is set the other still needs
    // a value: 240 with rule 1 is single spacing.
    if (Set(paLineSpacing) || Set(paLineRule)) {
        Put16(G, 0x6412);
        Put16(G, uint32_t(Set(paLineSpacing) ? V(paLineSpacing) : 240));
        Put16(G, uint32_t(Set(paLineRule) ? V(paLineRule) : 1));
    }
    if (Set(paRightIndent)) {
        Sprm16(G, 0x840E, uint32_t(V(paRightIndent)));
        Sprm16(G, 0x845D, uint32_t(V(paRightIndent)));
    }
    if (Set(paAlignment)) {
        Sprm8(G, 0x2403, uint32_t(V(paAlignment)));
        Sprm8(G, 0x2461, uint32_t(V(paAlignment)));
    }
    if (Set(paKeepWithNext)) Sprm8(G, 0x2406, uint32_t(V(paKeepWithNext)));
    if (Set(paKeepTogether)) Sprm8(G, 0x2405, uint32_t(V(paKeepTogether)));
    if (Set(paPageBreakBefore)) Sprm8(G, 0x2407, uint32_t(V(paPageBreakBefore)));
    if (Set(paWidowControl)) Sprm8(G, 0x2431, uint32_t(V(paWidowControl)));
    if (Set(paNoHyphenation)) Sprm8(G, 0x242A, uint32_t(V(paNoHyphenation)));
    if (Set(paSpaceBefore)) {
        // A value of -20 means automatic spacing: 280 is written as the distance and the flag
        // after it is 1. Otherwise the flag is written as 0, so that automatic spacing in the
        // style doesn't carry over. Space after works the same way.
        const bool Auto = V(paSpaceBefore) == -20;
        Sprm16(G, 0xA413, uint32_t(Auto ? 280 : V(paSpaceBefore)));
        Sprm8(G, 0x245B, Auto ? 1 : 0);
    }
    if (Set(paSpaceAfter)) {
        const bool Auto = V(paSpaceAfter) == -20;
        Sprm16(G, 0xA414, uint32_t(Auto ? 280 : V(paSpaceAfter)));
        Sprm8(G, 0x245C, Auto ? 1 : 0);
    }
    if (Set(paContextualSpacing)) Sprm8(G, 0x246D, uint32_t(V(paContextualSpacing)));
    if (Set(paNoLineNumbers)) Sprm8(G, 0x240C, uint32_t(V(paNoLineNumbers)));
    if (Set(paOutlineLevel)) {
        // A heading style's level goes with its built-in id.
        const int32_t Id = Style != UnsetInt32 && Style >= 0 && size_t(Style) < WordStyleIds.size() ? WordStyleIds[size_t(Style)] : -1;
        if (Id < 1 || Id > 9) Sprm8(G, 0x2640, uint32_t(V(paOutlineLevel)));
    }
    if (Set(paTabs) && V(paTabs) > 0) EncodeTabsOperand(F, StyleSheet, StyleEffective, Style, G);
    else if (!StyleSheet && StyleEffective && TabsOf(*StyleEffective)) EncodeTabsOperand(F, false, StyleEffective, Style, G);
    // The in-table mark goes only on table paragraphs (and as 0 where the style
    // itself is in a table): other readers take the mark's presence, whatever its
    // value, for a table paragraph and pull the text around a table into its cells.
    if (Set(paTableLevel) && RangeHasTables) {
        const bool StyleInTable = StyleEffective && GetParFormatField(*StyleEffective, paTableLevel) != UnsetInt32 &&
                                  GetParFormatField(*StyleEffective, paTableLevel) > 0;
        if (V(paTableLevel) > 0) Sprm8(G, 0x2416, 1);
        else if (StyleInTable) Sprm8(G, 0x2416, 0);
    }
    if (Set(paBorders) && V(paBorders) >= 0) {
        const TBorderSet Set5 = GetBorderSet(V(paBorders));
        // The model's order is left, top, right, bottom, between.
        const TBorderRecord& L = Set5.Borders[0];
        const TBorderRecord& T = Set5.Borders[1];
        const TBorderRecord& Rt = Set5.Borders[2];
        const TBorderRecord& B = Set5.Borders[3];
        const TBorderRecord& Btw = Set5.Borders[4];
        // Codes 0x6424 to 0x6428 run top, left, bottom, right, between. All five are written,
        // absent ones as 0xFFFFFFFF, so the paragraph's set replaces the style's as a whole.
        Sprm32(G, 0x6424, EncodeBrc80(T));
        Sprm32(G, 0x6425, EncodeBrc80(L));
        Sprm32(G, 0x6426, EncodeBrc80(B));
        Sprm32(G, 0x6427, EncodeBrc80(Rt));
        Sprm32(G, 0x6428, EncodeBrc80(Btw));
        // One colour outside the standard sixteen, automatic included, brings out the full-colour
        // form for the set. It follows the short form, so a reader that knows it ends with the
        // exact colours.
        bool Exact = true;
        for (const TBorderRecord* X : {&T, &L, &B, &Rt, &Btw})
            if (ExactIco(X->Color) <= 0) Exact = false;
        if (!Exact) {
            EncodeBrcSprm(T, 0xC64E, G);
            EncodeBrcSprm(L, 0xC64F, G);
            EncodeBrcSprm(B, 0xC650, G);
            EncodeBrcSprm(Rt, 0xC651, G);
            EncodeBrcSprm(Btw, 0xC652, G);
        }
    }
    if (Set(paShading) && V(paShading) >= 0) {
        Put16(G, 0xC64D);
        Put8(G, 10);
        PutShd(G, V(paShading));
    }
}

// ---------------------------------------------------------------------------
// Table rows

// The cells of the row ended by RowEnd that lie wholly before the saved range:
// only the main text's first saved row can have any.
int32_t TWordWriteContext::CellsBeforeRange(const TPar& RowEnd) const {
    const int32_t Index = CurParIndex;
    if (Story != 0 || Doc.Par(Index) != &RowEnd) return 0;
    // The answer is worked out once, at the first row end met in the main text, and kept in
    // FirstRowEnd and FirstRowSkip. Later row ends get 0, and asking again for the same one gives
    // the same number.
    if (FirstRowEnd >= 0) return Index == FirstRowEnd ? FirstRowSkip : 0;
    FirstRowEnd = Index;
    FirstRowSkip = 0;
    if (FirstParOfRange <= 0 || Index < FirstParOfRange || !Doc.IsTablePar(FirstParOfRange)) return 0;
    for (const TTableRowPars& Row : TableRowParsOf(Doc, Index)) {
        if (Row.End != Index) continue;
        if (Row.First >= FirstParOfRange) return 0;
        // A cell the range starts in is kept. With cells ending at paragraphs 4, 6 and 9 and a
        // range that starts at 6, just the first is skipped.
        for (const auto& Cell : Row.Cells)
            if (Cell.second < FirstParOfRange) ++FirstRowSkip;
        return FirstRowSkip;
    }
    return 0;
}

void TWordWriteContext::EncodeTableRowSprms(TTableRow& Row, std::string& G, int32_t Skip) const {
    // A row whose leading cells lie before the saved range is written from its
    // first saved cell, its edges moved left by the width of the cells left out.
    std::vector<TTableCell> Saved;
    const std::vector<TTableCell>* CellList = &Row.Cells;
    int32_t PercentWidth = Row.PercentWidth;
    // At least one cell stays. For a row without cells this gives -1, and the branch below isn't
    // taken.
    Skip = std::min<int32_t>(Skip, int32_t(Row.Cells.size()) - 1);
    if (Skip > 0) {
        // With a left edge of 0, cells ending at 1000, 2500 and 4000 and one cell skipped, the
        // shift is 1000 and the saved cells end at 1500 and 3000. The row keeps its left edge and
        // the cells keep their widths.
        const int32_t Shift = Row.Cells[size_t(Skip - 1)].RightEdge - Row.LeftEdge;
        Saved.assign(Row.Cells.begin() + Skip, Row.Cells.end());
        for (TTableCell& Cell : Saved) Cell.RightEdge -= Shift;
        CellList = &Saved;
        PercentWidth = 0;   // only a whole row keeps its preferred width
    }
    const std::vector<TTableCell>& Cells = *CellList;
    // Cells after the 63rd are left out. The one-byte lengths below rely on this limit: at four
    // bytes a cell, 63 cells need 252.
    const int32_t Count = int32_t(std::min<size_t>(Cells.size(), 63));
    const TTableRowFormat& RF = Row.Format;
    Sprm16(G, 0x9602, uint32_t(RF.Paddings[0]));
    // sprmTDefTable
    Put16(G, 0xD608);
    // After this length come 1 + 2 * (Count + 1) + 20 * Count bytes, and the stored value is one
    // more than that: two cells give 47 bytes and a length of 48. It takes two bytes, where the
    // other lengths in the row take one.
    Put16(G, uint32_t(22 * Count + 4));
    Put8(G, uint32_t(Count));
    Put16(G, uint32_t(Row.LeftEdge));
    for (int32_t I = 0; I < Count; ++I) Put16(G, uint32_t(Cells[size_t(I)].RightEdge));
    for (int32_t I = 0; I < Count; ++I) {
        const TTableCell& Cell = Cells[size_t(I)];
        uint32_t Flags = 0;
        // The first cell of a merge gets bits 5 and 6, and a cell that continues it bit 5 alone.
        if (Cell.Merged || Cell.FirstMerged) Flags |= 1u << 5;
        if (Cell.FirstMerged) Flags |= 1u << 6;
        Flags |= uint32_t(Cell.Format.VerticalAlign & 3) << 7;
        if (Cell.Format.RelativeWidth) Flags |= 1u << 14;
        Put16(G, Flags);
        Put16(G, 0);
        const auto& Bd = Cell.Format.Borders;   // left, top, right, bottom
        // Borders are written top, left, bottom, right, hence the indices 1, 0, 3, 2. The type and
        // colour sprms further down use the same order.
        Put32(G, EncodeBrc80(RecordOf(Bd[1])));
        Put32(G, EncodeBrc80(RecordOf(Bd[0])));
        Put32(G, EncodeBrc80(RecordOf(Bd[3])));
        Put32(G, EncodeBrc80(RecordOf(Bd[2])));
    }
    Sprm16(G, 0x9407, uint32_t(RF.Height));
    if (PercentWidth > 0) {
        Put16(G, 0xF614);
        Put8(G, 3);
        Put8(G, 2);
        Put16(G, uint32_t(PercentWidth));
    }
    if (RF.KeepTogether) Sprm8(G, 0x3466, 1);
    if (RF.HeaderRow) Sprm8(G, 0x3404, 1);
    Sprm16(G, 0x5400, RF.Alignment);
    Sprm16(G, 0x548A, RF.Alignment);
    auto HasBack = [](const TTableCell& C) { return C.Format.Background != ColorAutomatic && C.Format.Background != UnsetInt32; };
    // Shading operands have no cell numbers and go by position, so cells without a background
    // before the last shaded one still need an entry, while those after it can be left out.
    int32_t LastBack = -1;
    for (int32_t I = 0; I < Count; ++I)
        if (HasBack(Cells[size_t(I)])) LastBack = I;
    if (LastBack >= 0) {
        Put16(G, 0xD609);
        Put8(G, uint32_t(2 * (LastBack + 1)));
        for (int32_t I = 0; I <= LastBack; ++I) {
            const TTableCell& C = Cells[size_t(I)];
            // The background index sits above the five bits of the foreground index: red, 6, gives
            // 6 << 5 = 192.
            Put16(G, HasBack(C) ? uint32_t(NearestIco(C.Format.Background) << 5) : 0u);
        }
    }
    if (RF.Background != ColorAutomatic && RF.Background != UnsetInt32) {
        Put16(G, 0xD660);
        Put8(G, 10);
        PutShd(G, RF.Background);
    }
    for (int32_t I = 0; I < Count; ++I) {
        const auto& Pd = Cells[size_t(I)].Format.Paddings;   // top, left, right, bottom
        const int32_t Order[4][2] = {{0, 1}, {1, 2}, {3, 4}, {2, 8}};
        for (const auto& O : Order) {
            if (Pd[size_t(O[0])] == UnsetInt32) continue;
            Put16(G, 0xD632);
            Put8(G, 6);
            Put8(G, uint32_t(I));
            Put8(G, uint32_t(I + 1));
            Put8(G, uint32_t(O[1]));
            Put8(G, 3);
            Put16(G, uint32_t(Pd[size_t(O[0])]));
        }
    }
    {
        const auto& Pd = RF.Paddings;   // left, top, right, bottom
        // Row paddings are held with left first, where cells have top first, so the index pairs
        // differ from those above. Here 0 is left out as well as unset.
        const int32_t Order[4][2] = {{1, 1}, {0, 2}, {3, 4}, {2, 8}};
        for (const auto& O : Order) {
            if (Pd[size_t(O[0])] == 0 || Pd[size_t(O[0])] == UnsetInt32) continue;
            Put16(G, 0xD634);
            Put8(G, 6);
            Put8(G, 0);
            Put8(G, 1);
            Put8(G, uint32_t(O[1]));
            Put8(G, 3);
            Put16(G, uint32_t(Pd[size_t(O[0])]));
        }
    }
    // The short borders above hold 26 and 27 as 14 and 15, and colours as palette indices. If one
    // border needs more, the real types or colours follow for all written cells and sides, because
    // these operands go by position.
    bool Types = false, Colors = false;
    for (int32_t I = 0; I < Count; ++I)
        for (const TBorderLine& B : Cells[size_t(I)].Format.Borders) {
            if (B.Style == 26 || B.Style == 27) Types = true;
            if (B.Style != 0 && ExactIco(B.Color) <= 0) Colors = true;
        }
    if (Types) {
        Put16(G, 0xD662);
        Put8(G, uint32_t(4 * Count));
        for (int32_t I = 0; I < Count; ++I) {
            const auto& Bd = Cells[size_t(I)].Format.Borders;
            for (int K : {1, 0, 3, 2}) Put8(G, uint32_t(Bd[size_t(K)].Style));
        }
    }
    if (Colors) {
        const uint16_t Codes[4] = {0xD61A, 0xD61B, 0xD61C, 0xD61D};
        const int Sides[4] = {1, 0, 3, 2};
        for (int S = 0; S < 4; ++S) {
            Put16(G, Codes[S]);
            Put8(G, uint32_t(4 * Count));
            for (int32_t I = 0; I < Count; ++I) Put32(G, uint32_t(Cells[size_t(I)].Format.Borders[size_t(Sides[S])].Color));
        }
    }
    if (LastBack >= 0) {
        // One operand holds 22 cells (its length is one byte): the rest go to the
        // second and third shading sprms.
        const uint16_t Shd[3] = {0xD612, 0xD616, 0xD60C};
        const uint16_t Raw[3] = {0xD670, 0xD671, 0xD672};
        // Each code list covers cells 0 to 21, 22 to 43 and 44 to 65, as far as needed. If the
        // last background is in cell 29, the first sprm holds 22 entries in 220 bytes and the
        // second 8 entries in 80.
        for (const uint16_t* Codes : {Shd, Raw})
            for (int Part = 0; Part < 3; ++Part) {
                const int32_t First = Part * 22;
                if (First > LastBack) break;
                const int32_t Last = std::min(LastBack, First + 21);
                Put16(G, Codes[Part]);
                Put8(G, uint32_t(10 * (Last - First + 1)));
                for (int32_t I = First; I <= Last; ++I) {
                    const TTableCell& C = Cells[size_t(I)];
                    PutShd(G, HasBack(C) ? C.Format.Background : ColorAutomatic);
                }
            }
    }
}

// ---------------------------------------------------------------------------
// Runs

void TWordWriteContext::StartGroup(int32_t StyleIndex) {
    // An unset or out-of-range style falls back to the first one. The formats set up here are what
    // EncodeRunFormat and PrepareParGrpprl compare with, so they have to be in place before a
    // paragraph's runs are closed.
    GroupStyle = StyleIndex == UnsetInt32 || StyleIndex < 0 || StyleIndex >= Doc.Styles->Count() ? 0 : StyleIndex;
    BaseChar = DefaultCharFormat;
    BasePar = DefaultParFormat;
    // The index can still be out of range when the document has no styles; the defaults alone are
    // then the base.
    if (GroupStyle < Doc.Styles->Count()) Doc.Styles->Items[size_t(GroupStyle)]->GetEffectiveFormats(&BaseChar, &BasePar, 0);
    if (BaseChar[csCharStyle] == UnsetInt32) BaseChar[csCharStyle] = DefaultCharFormat[csCharStyle];
}

// Closes the run from RunStart to the end of the text with the format as it stands now, so it has
// to be called before CurChar or InNoteRef changes. An empty run adds nothing.
void TWordWriteContext::EndRun() {
    const uint32_t Fc = uint32_t(Word.size());
    if (RunStart < Fc) Chpx.Add(RunStart, Fc, EncodeRunFormat());
    RunStart = Fc;
}

// Gives a control character a run of its own: the text before it is closed first, then the
// character gets the current format plus the special mark, without which a reader would take it
// for plain text.
void TWordWriteContext::WriteSpecialRun(char16_t Char, bool Vanish) {
    EndRun();
    AppendUnit(Char);
    std::string G = EncodeRunFormat();
    Sprm8(G, 0x0855, 1);
    if (Vanish) Sprm8(G, 0x0802, 1);
    Chpx.Add(RunStart, uint32_t(Word.size()), G);
    RunStart = uint32_t(Word.size());
}

// Turns a full paragraph format into its stored list: it adds a hanging list's tab stop, drops
// what the style already gives, restores what the list level would override, and for a row end
// appends the row's definition. P is needed for the row alone; callers without a row pass null.
std::string TWordWriteContext::PrepareParGrpprl(const TParFormat& Own, TPar* P, bool RowEnd) {
    TParFormat F = Own;
    const int32_t FirstIndent = GetParFormatField(F, paFirstIndent);
    const int32_t LeftIndent = GetParFormatField(F, paLeftIndent);
    TAutoList* List = ListOfRef(GetParFormatField(F, paList));
    // A hanging list paragraph gets a list tab at its left indent unless a stop is there already,
    // so the text after the number lines up with the lines below. With a left indent of 720 and a
    // first indent of -360 the stop goes to 720.
    if (List && FirstIndent != UnsetInt32 && FirstIndent < 0 && LeftIndent != UnsetInt32 && LeftIndent > 0) {
        const int32_t TabsIndex = GetParFormatField(F, paTabs);
        TTabTable Tabs;
        if (TabsIndex != UnsetInt32 && TabsIndex > 0)
            if (const TTabTable* T = TabManager().TabList(TabsIndex)) Tabs = *T;
        if (!TabListHasStop(Tabs, LeftIndent)) {
            TabListAddStop(Tabs, PackTabStop(LeftIndent, tkList, tlNone));
            TabListSort(Tabs);
            SetParFormatField(F, paTabs, TabManager().InternTabList(Tabs));
        }
    }
    // Taken before the fields equal to the style are cleared, because the list step below has to
    // read them again.
    const TParFormat Prepared = F;
    ParFormatUnsetEqual(F, BasePar);
    if (List) {
        const int32_t Level = GetParFormatField(Prepared, paListLevel);
        const TListLevel& L = List->Levels[size_t(List->EffectiveLevel(Level == UnsetInt32 ? 0 : Level))];
        // The level's own fields are applied over the style's. A field the level sets is therefore
        // written out even where it equals the style's; otherwise the level's value would win over
        // the paragraph's.
        for (int A = 0; A < ParAttrCount; ++A)
            if (A != paStyle && !IsParFormatFieldUnset(L.ParFormat, A)) CopyParFormatField(F, A, Prepared);
        CopyParFormatField(F, paList, Prepared);
        CopyParFormatField(F, paListLevel, Prepared);
    }
    SetParFormatField(F, paStyle, GroupStyle);
    std::string G;
    EncodeParSprms(F, G, false, &BasePar);
    if (RowEnd && RangeHasTables && P) {
        Sprm8(G, 0x2416, 1);
        Sprm8(G, 0x2417, 1);
        // The row of a row-end paragraph is the value of its row-end item.
        const uint8_t* D = P->Content.Data;
        // A zero byte opens an item of ContentItemSize bytes. Items are stepped over whole, since
        // their value bytes can hold zeros too, and the search ends at the first row-end item.
        for (int32_t I = 0; I + ContentItemSize <= P->Content.Size; ++I)
            if (D[I] == 0 && D[I + 1] == icRowEnd) {
                if (TTableRow* Row = RefTarget<TTableRow>(ItemValueAt(D + I)))
                    EncodeTableRowSprms(*Row, G, CellsBeforeRange(*P));
                break;
            } else if (D[I] == 0) I += ContentItemSize - 1;
    }
    return G;
}

// Moves a list too long for a page to the data stream, as a two-byte length and its sprms, and
// leaves one sprm with the offset in its place. The style number, the first two bytes of G, stays
// in G. Equal bodies share one copy.
void TWordWriteContext::MoveHugePapx(std::string& G) {
    // A fresh paragraph page has 510 bytes, of which one run's header takes 21, leaving 489. A
    // list of 480 bytes needs 482 with its two leading bytes and still fits.
    if (G.size() < 481) return;
    const std::string Body = G.substr(2);
    uint32_t At = 0;
    auto It = std::find_if(HugePapx.begin(), HugePapx.end(), [&](const auto& E) { return E.first == Body; });
    if (It != HugePapx.end()) At = It->second;
    else {
        At = uint32_t(Data.size());
        Put16(Data, uint32_t(Body.size()));
        Data += Body;
        HasData = true;
        HugePapx.push_back({Body, At});
    }
    G.resize(2);
    Sprm32(G, 0x6646, At);
}

void TWordWriteContext::WriteParagraphEnd(TPar& P, bool Extra) {
    const uint32_t Limit = ParMarkFc ? ParMarkFc : uint32_t(Word.size());
    const bool RowEnd = !Extra && Doc.IsRowEnd(P.Index);
    TParFormat Own = P.ParFormat;
    // The frame written at the end of the drop cap in WriteFieldMark took over the paragraph's
    // page break. The flag is used up by the first paragraph end after it.
    if (DropCapFrameDone) {
        // The text after a drop cap's frame starts no new page.
        SetParFormatField(Own, paPageBreakBefore, 0);
        DropCapFrameDone = false;
    }
    std::string G = PrepareParGrpprl(Own, &P, RowEnd);
    MoveHugePapx(G);
    // A paragraph end that adds no characters gets no entry, and PapxEnd doesn't move back, so the
    // property ranges stay in order and without gaps.
    if (Limit > PapxEnd) Papx.Add(PapxEnd, Limit, G);
    PapxEnd = std::max(PapxEnd, Limit);
}

// Writes a paragraph mark that the document doesn't have, such as the one closing the notes, in
// the format of paragraph ParIndex. The run and group formats in use are saved and put back, so
// the text that follows is not affected.
void TWordWriteContext::WriteExtraParagraphMark(int32_t ParIndex, bool OutsideTable) {
    EndRun();
    TPar* P = Doc.Par(ParIndex);
    AppendUnit(13);
    const uint32_t Fc = uint32_t(Word.size());
    std::string C;
    TCharFormat Saved = CurChar;
    if (P) CurChar = FormatBefore(*P, P->Content.Size);
    const bool SavedNote = InNoteRef;
    // Switched off while the mark is encoded, or EncodeCharSprms would give it the note reference
    // style.
    InNoteRef = false;
    EncodeCharSprms(CurChar, C);
    InNoteRef = SavedNote;
    CurChar = Saved;
    Chpx.Add(RunStart, Fc, C);
    RunStart = Fc;
    std::string G;
    if (P) {
        const int32_t SavedStyle = GroupStyle;
        const TCharFormat SavedBase = BaseChar;
        const TParFormat SavedBasePar = BasePar;
        StartGroup(GetParFormatField(P->ParFormat, paStyle));
        TParFormat Format = P->ParFormat;
        // Level 0 makes the mark an ordinary paragraph even where P itself lies in a table.
        if (OutsideTable) SetParFormatField(Format, paTableLevel, 0);
        G = PrepareParGrpprl(Format, nullptr, false);
        GroupStyle = SavedStyle;
        BaseChar = SavedBase;
        BasePar = SavedBasePar;
    } else {
        // Without a paragraph the list is nothing but style number 0.
        Put16(G, 0);
    }
    MoveHugePapx(G);
    Papx.Add(PapxEnd, Fc, G);
    PapxEnd = Fc;
}

// ---------------------------------------------------------------------------
// FKP pages and bin tables

bool TFkpBuilder::Fits(int32_t PropSize) const {
    // Counts the run about to be added. Positions and run entries grow up from the page's start
    // while property lists grow down from Top, and a run fits while the two don't cross. With 3
    // runs in a paragraph page the header would become 4 * 5 + 13 * 4 = 72 bytes.
    const int32_t Runs = int32_t(Offsets.size()) + 1;
    const int32_t Header = 4 * (Runs + 1) + (Pap ? 13 : 1) * Runs;
    int32_t NewTop = Top;
    if (PropSize > 0) NewTop = (Top - PropSize) & ~1;
    return Header <= NewTop;
}

// Adds one run to the page being filled: it reuses an equal property list, closes the page if the
// run doesn't fit, then stores a new list at the top end. Runs have to arrive in file order and
// without gaps, since after the first start just the limits are kept.
void TFkpBuilder::Add(uint32_t First, uint32_t Limit, const std::string& Grpprl) {
    if (Limit <= First) return;
    // The property list as placed in the page.
    std::string Prop;
    if (Pap) {
        std::string G = Grpprl;
        if (G.size() < 2) G.assign(2, '\0');
        // A zero byte and then the size in words, which is why the list is padded to an even size:
        // 7 bytes give a count of 4 and one zero byte at the end.
        Put8(Prop, 0);
        Put8(Prop, uint32_t((G.size() + 1) / 2));
        Prop += G;
        if (G.size() % 2) Prop.push_back('\0');
    } else if (!Grpprl.empty()) {
        Put8(Prop, uint32_t(std::min<size_t>(Grpprl.size(), 255)));
        Prop += Grpprl.substr(0, 255);
    }
    int32_t Offset = -1;
    // Offset 0 says that a run has no properties. A list can't lie there, since the page's
    // positions begin at byte 0.
    if (Prop.empty()) Offset = 0;
    else
        for (auto It = Props.rbegin(); It != Props.rend(); ++It)
            if (It->first == Prop) {
                Offset = It->second;
                break;
            }
    // A list already in the page costs no room, so size 0 is tested for it. Closing the page makes
    // its offset useless, and the list is stored again in the new one. An empty page isn't closed,
    // as a fresh one would have no more room.
    if (!Empty() && !Fits(Offset >= 0 ? 0 : int32_t(Prop.size()))) {
        Close();
        if (Prop.empty()) Offset = 0;
        else Offset = -1;
    }
    if (Offset < 0) {
        if (!Fits(int32_t(Prop.size()))) {
            // A property list longer than a page holds is cut to what fits.
            Prop.resize(size_t(std::max(0, Top - (4 * 2 + (Pap ? 13 : 1)) - 2)));
        }
        // Lists begin at an even byte because the run's one-byte entry holds the offset in words.
        // A 20-byte list in a fresh paragraph page goes to byte 490 and is stored as 245.
        Top = (Top - int32_t(Prop.size())) & ~1;
        Offset = Top / 2;
        Props.push_back({Prop, uint8_t(Offset)});
    }
    if (Fcs.empty()) Fcs.push_back(First);
    Fcs.push_back(Limit);
    Offsets.push_back(uint8_t(Offset));
}

// Lays out a 512-byte page: positions from byte 0, then the run entries, the lists at their
// offsets and the number of runs in the last byte. Of a paragraph's 13-byte entry just the first
// byte, the offset, is filled.
void TFkpBuilder::Close() {
    if (Offsets.empty()) return;
    std::string Page(512, '\0');
    const size_t Runs = Offsets.size();
    for (size_t I = 0; I < Fcs.size(); ++I) Set32(Page, 4 * I, Fcs[I]);
    const size_t BxAt = 4 * (Runs + 1);
    for (size_t I = 0; I < Runs; ++I) Page[BxAt + (Pap ? 13 : 1) * I] = char(Offsets[I]);
    for (const auto& P : Props) std::copy(P.first.begin(), P.first.end(), Page.begin() + 2 * P.second);
    Page[511] = char(Runs);
    Pages += Page;
    PageFcs.push_back({Fcs.front(), Fcs.back()});
    ++PageCount;
    Fcs.clear();
    Offsets.clear();
    Props.clear();
    // Lists have to end below byte 511, which holds the number of runs.
    Top = Pap ? 510 : 511;
}

// The pages still being filled reach Pages when they are closed, so this has to come before
// WriteBinTables.
void TWordWriteContext::CloseFkpPages() {
    Chpx.Close();
    Papx.Close();
}

void TWordWriteContext::WriteBinTables() {
    auto Write = [this](const std::string& Pages, const std::vector<std::pair<uint32_t, uint32_t>>& Fcs, int Pair) {
        // Pages are found by number, so the stream is first padded to a multiple of 512: 1300
        // bytes grow to 1536, and the first page is number 3.
        if (Word.size() % 512) Word.resize((Word.size() + 511) / 512 * 512, '\0');
        const uint32_t FirstPage = uint32_t(Word.size() / 512);
        Word += Pages;
        std::string Plc;
        if (!Fcs.empty()) {
            // For n pages there are n + 1 positions and then n page numbers. One start is enough,
            // because a page begins where the one before it ended.
            Put32(Plc, Fcs.front().first);
            for (const auto& F : Fcs) Put32(Plc, F.second);
            for (size_t I = 0; I < Fcs.size(); ++I) Put32(Plc, FirstPage + uint32_t(I));
        }
        WriteTableBlock(Pair, Plc);
    };
    Write(Chpx.Pages, Chpx.PageFcs, fpwPlcfBteChpx);
    ChpxPageCount = Chpx.PageCount;
    Write(Papx.Pages, Papx.PageFcs, fpwPlcfBtePapx);
    PapxPageCount = Papx.PageCount;
    // A page built by hand in the layout that Close uses: one run from 1536 to FcMac, with its
    // entry in byte 8 after the two positions. 0xFE is 254 words, which is byte 508, where a list
    // of length 2 begins; byte 511 says there is one run.
    std::string Lvc(512, '\0');
    Set32(Lvc, 0, 1536);
    Set32(Lvc, 4, FcMac);
    Lvc[8] = char(0xFE);
    Lvc[508] = 2;
    Lvc[509] = 1;
    Lvc[510] = 1;
    Lvc[511] = 1;
    Write(Lvc, {{1536, FcMac}}, fpwPlcfBteLvc);
}

} // namespace wwt
} // namespace qv
