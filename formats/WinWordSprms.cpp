// The Word binary reader's formatting: property modifiers (sprms) of both
// generations, character and paragraph property lists, and the bin tables that
// find the formatting run of a file position through the FKP pages.
#include "document/Doc.h"
#include "document/TabManager.h"
#include "files/DocOpen.h"
#include "files/ReaderRoutines.h"
#include "formats/WinWordInternal.h"
#include "document/Lists.h"
#include "document/BorderSets.h"
#include "foundation/Locale.h"

#include <algorithm>

namespace qv {
namespace wwr {

namespace {

// The real operand lengths in the table go no higher than 12, so 254 and 255 cannot be mistaken
// for one.
constexpr uint8_t Var6 = 255;     // operand length in its first byte
constexpr uint8_t Special6 = 254; // a length rule of its own

// Operand lengths of the Word 6 sprms by number.
struct TWord6Lengths {
    // A number that is never set keeps length 0. SprmLength then counts its opcode byte alone, and
    // the walk goes on with the byte after it.
    uint8_t Length[256] = {};
    TWord6Lengths() {
        auto Set = [&](int From, int To, uint8_t L) {
            for (int N = From; N <= To; ++N) Length[N] = L;
        };
        Set(2, 2, 2), Set(3, 3, Var6), Set(4, 11, 1), Set(12, 12, Var6), Set(13, 14, 1), Set(15, 15, Var6);
        Set(16, 19, 2), Set(20, 20, 4), Set(21, 22, 2), Set(23, 23, Special6), Set(24, 25, 1), Set(26, 28, 2);
        Set(29, 29, 1), Set(30, 36, 2), Set(37, 37, 1), Set(38, 43, 2), Set(44, 44, 1), Set(45, 49, 2);
        Set(50, 51, 1), Set(65, 67, 1), Set(68, 68, Var6), Set(69, 69, 2), Set(70, 70, 4), Set(71, 71, 1);
        Set(72, 72, 2), Set(73, 73, 3), Set(74, 74, Var6), Set(75, 75, 1), Set(80, 80, 2), Set(81, 82, Var6);
        Set(85, 92, 1), Set(93, 93, 2), Set(94, 94, 1), Set(95, 95, 3), Set(96, 97, 2), Set(98, 98, 1);
        Set(99, 99, 2), Set(100, 102, 1), Set(103, 103, Var6), Set(104, 104, 1), Set(105, 106, Var6);
        Set(107, 107, 2), Set(108, 108, Var6), Set(109, 110, 2), Set(117, 119, 1), Set(120, 120, Var6);
        Set(121, 124, 2), Set(131, 132, 2), Set(133, 133, Var6), Set(136, 137, 3), Set(138, 139, 1);
        Set(140, 141, 2), Set(142, 143, 1), Set(144, 145, 2), Set(146, 147, 1), Set(148, 149, 2);
        Set(150, 153, 1), Set(154, 157, 2), Set(158, 159, 1), Set(160, 161, 2), Set(162, 162, 1);
        // Special6 is given to 188 and 190 here and to 23 above. SprmLength tests these three by
        // number before it uses the table's length, so a further Special6 entry would need its own
        // branch there.
        Set(164, 171, 2), Set(182, 184, 2), Set(185, 186, 1), Set(187, 187, 12), Set(188, 188, Special6);
        Set(189, 189, 2), Set(190, 190, Special6), Set(191, 191, Var6), Set(192, 192, 4), Set(193, 193, 5);
        Set(194, 194, 4), Set(195, 195, 2), Set(196, 196, 4), Set(197, 198, 2), Set(199, 199, 5), Set(200, 200, 4);
    }
};
const TWord6Lengths Word6Lengths;

// The Word 97 opcode of the Word 6 sprms the reader acts on.
uint16_t Word6ToWord97(uint8_t N) {
    // Section sprms are absent because ApplySepSprms replaces the code with that of
    // Word6SectionSprm. A code of 0 matches no case in the functions that apply sprms, so it
    // changes nothing, yet its length still counts in the walk.
    switch (N) {
    case 2: return 0x4600;
    case 12: return 0xC63E;
    case 13: return 0x240D;
    case 68: return 0x6A03;
    case 5: return 0x2403;
    case 7: return 0x2405;
    case 8: return 0x2406;
    case 9: return 0x2407;
    case 14: return 0x240C;
    case 15: return 0xC60D;
    case 16: return 0x840E;
    case 17: return 0x840F;
    case 19: return 0x8411;
    case 20: return 0x6412;
    case 21: return 0xA413;
    case 22: return 0xA414;
    case 23: return 0xC615;
    case 24: return 0x2416;
    case 25: return 0x2417;
    case 38: return 0x6424;
    case 39: return 0x6425;
    case 40: return 0x6426;
    case 41: return 0x6427;
    case 42: return 0x6428;
    case 44: return 0x242A;
    case 46: return 0x442C;
    case 49: return 0x842F;
    case 51: return 0x2431;
    case 65: return 0x0800;
    case 71: return 0x0806;
    case 75: return 0x080A;
    case 80: return 0x4A30;
    case 85: return 0x0835;
    case 86: return 0x0836;
    case 87: return 0x0837;
    case 88: return 0x0838;
    case 89: return 0x0839;
    case 90: return 0x083A;
    case 91: return 0x083B;
    case 93: return 0x4A4F;
    case 94: return 0x2A3E;
    case 96: return 0x8840;
    case 97: return 0x486D;
    case 98: return 0x2A42;
    case 99: return 0x4A43;
    case 101: return 0x4845;
    case 104: return 0x2A48;
    case 107: return 0x484B;
    case 182: return 0x5400;
    case 183: return 0x9601;
    case 184: return 0x9602;
    case 185: return 0x3403;
    case 186: return 0x3404;
    case 187: return 0xD605;
    case 189: return 0x9407;
    case 190: return 0xD608;
    case 191: return 0xD609;
    case 117: return 0x0855;
    case 118: return 0x0856;
    default: return 0;
    }
}

// Length of the tab-change operand from its first byte (Avail bytes there).
uint32_t TabChangeLength(const uint8_t* Op, uint32_t Avail) {
    if (Avail < 1) return 0;
    // In the short form the first byte counts the bytes after it. The value 255 means the size did
    // not fit, and it has to be worked out from the two tab counts.
    if (Op[0] != 255) return uint32_t(Op[0]) + 1;
    if (Avail < 2) return 0;
    const uint32_t Del = Op[1];
    if (Avail < 2 + 4 * Del + 1) return 0;
    const uint32_t Add = Op[2 + 4 * Del];
    // Three single bytes (the 255 and both counts), 4 bytes for each deleted tab and 3 for each
    // added one: 2 deleted and 3 added give 8 + 9 + 3 = 20.
    return 4 * Del + 3 * Add + 3;
}

// One decoded sprm: the Word 97 opcode (0 for one the reader passes over) and
// its operand.
struct TSprm {
    uint16_t Code = 0;
    const uint8_t* Op = nullptr;
    uint32_t OpLength = 0;
    bool Word6 = false;
    bool Word6Var = false;   // a Word 6 variable operand: Op is after its length byte
};

// Length must be the non-zero result of SprmLength for the same bytes; the subtractions below
// would wrap on a shorter one. Op points into the caller's buffer, so the result must not outlive
// it.
TSprm DecodeSprm(const uint8_t* P, uint32_t Length, bool Word97) {
    TSprm S;
    if (Word97) {
        S.Code = Peek16(P);
        const uint32_t Spra = S.Code >> 13;
        // Group 6 has a length byte after the opcode, which is stepped over. The three exceptions
        // have length rules of their own, and their operand still begins with the length field,
        // which the code that applies them skips.
        if (Spra == 6 && S.Code != 0xC615 && S.Code != 0xD606 && S.Code != 0xD608) {
            S.Op = P + 3;
            S.OpLength = Length - 3;
        } else {
            S.Op = P + 2;
            S.OpLength = Length - 2;
        }
    } else {
        S.Word6 = true;
        S.Code = Word6ToWord97(P[0]);
        const uint8_t L = Word6Lengths.Length[P[0]];
        if (L == Var6) {
            S.Op = P + 2;
            S.OpLength = Length - 2;
            S.Word6Var = true;
        } else {
            S.Op = P + 1;
            S.OpLength = Length - 1;
        }
    }
    return S;
}

// An operand too short for the wanted width is read at the next smaller width, down to 0 for an
// empty one, so these helpers do not read past the operand.
int32_t OpU8(const TSprm& S) { return S.OpLength >= 1 ? S.Op[0] : 0; }
int32_t OpU16(const TSprm& S) { return S.OpLength >= 2 ? Peek16(S.Op) : OpU8(S); }
// Goes through 16 bits to restore the sign: 0xFFFE becomes -2.
int32_t OpS16(const TSprm& S) { return int16_t(uint16_t(OpU16(S))); }
int32_t OpU32(const TSprm& S) { return S.OpLength >= 4 ? int32_t(Peek32(S.Op)) : OpU16(S); }
// A value whose size depends on the form: 8 bits in Word 6 where Word 97 has 16.
int32_t OpSmall(const TSprm& S, bool Word6Byte) { return Word6Byte && S.Word6 ? OpU8(S) : OpU16(S); }

// The colours have the same form as the 32-bit ones that sprm 0x6870 stores directly in the same
// slot.
constexpr int32_t IcoColors[17] = {ColorAutomatic, 0x000000, 0xFF0000, 0xFFFF00, 0x00FF00, 0xFF00FF, 0x0000FF,
                                   0x00FFFF, 0xFFFFFF, 0x800000, 0x808000, 0x008000, 0x800080, 0x000080,
                                   0x008080, 0x808080, 0xC0C0C0};
// Index 0 and indexes above 16 give the automatic colour, so a bad index cannot reach past the
// table.
int32_t IcoColor(int32_t Ico) { return Ico > 0 && Ico <= 16 ? IcoColors[Ico] : ColorAutomatic; }

bool UnderlineKindKnown(int32_t Kind) {
    switch (Kind) {
    case ulNone: case ulSingle: case ulWords: case ulDouble: case ulDotted: case ulThick: case ulDash:
    case ulDotDash: case ulDotDotDash: case ulWave: case ulThickDotted: case ulThickDash: case ulThickDotDash:
    case ulThickDotDotDash: case ulHeavyWave: case ulLongDash: case ulDoubleWave: return true;
    default: return false;
    }
}

// A toggle slot holds 0 or 1 for off and on, 128 for "as the style" and 129 for "the opposite".
// chStyleToggles has one bit for each slot whose value came from a character style. On such a slot
// 128 leaves the value alone and 129 turns it round, so a 1 followed by 129 becomes 0.
void SetToggle(TWordChp& C, int Slot, int32_t Value) {
    const int32_t Bit = int32_t(1) << Slot;
    const int32_t FromStyle = C[chStyleToggles] == UnsetInt32 ? 0 : C[chStyleToggles];
    int32_t& V = C[size_t(Slot)];
    if ((FromStyle & Bit) && (Value == 128 || Value == 129) && (V == 0 || V == 1)) {
        // "As the style" and "the opposite of the style" after a character style
        // that set the slot: the style in force is the character style.
        if (Value == 129) V ^= 1;
    } else {
        // Two "opposite" settings in a row cancel out, which leaves the slot unset so that the
        // style below shows through.
        V = (Value == 129 && V == 129) ? UnsetInt32 : Value;
    }
    // A setting other than 128 replaces what the character style gave, so the slot no longer
    // counts as the style's. This also turns an unset mask into 0.
    if (Value != 128) C[chStyleToggles] = FromStyle & ~Bit;
}

// Writes the one slot a sprm stands for, over whatever an earlier sprm of the list left there, so
// the order of the list matters. An unknown code changes nothing.
void ApplyCharacterSprm(TWordFile& F, const TSprm& S, TWordChp& C) {
    switch (S.Code) {
    case 0x0800: C[chDeleted] = OpU8(S); break;
    case 0x0806: C[chData] = OpU8(S); break;
    case 0x080A: C[chOle2] = OpU8(S); break;
    case 0x0835: SetToggle(C, csBold, OpU8(S)); break;
    case 0x0836: SetToggle(C, csItalic, OpU8(S)); break;
    case 0x0837: SetToggle(C, csStrike, OpU8(S)); break;
    case 0x0838: SetToggle(C, csOutline, OpU8(S)); break;
    case 0x0839: SetToggle(C, csShadow, OpU8(S)); break;
    case 0x083A: SetToggle(C, csSmallCaps, OpU8(S)); break;
    case 0x083B: SetToggle(C, csAllCaps, OpU8(S)); break;
    case 0x0854: SetToggle(C, csEngrave, OpU8(S)); break;
    case 0x0858: SetToggle(C, csEmboss, OpU8(S)); break;
    case 0x2A53: SetToggle(C, csDoubleStrike, OpU8(S)); break;
    case 0x0855: C[chSpecial] = OpU8(S); break;
    case 0x0856: C[chObject] = OpU8(S); break;
    case 0x286F: C[chFontHint] = OpU8(S); break;
    case 0x2A0C: {
        const int32_t Ico = OpU8(S) & 0x1F;
        // Colour 0 and colours out of range mean no highlight here, not the automatic colour that
        // IcoColor would give.
        C[csHighlight] = Ico == 0 || Ico > 16 ? HighlightNone : IcoColor(Ico);
        break;
    }
    case 0x2A3E: C[csUnderline] = UnderlineKindKnown(OpU8(S)) ? OpU8(S) : ulSingle; break;
    case 0x2A42: C[csTextColor] = IcoColor(OpU8(S)); break;
    case 0x2A48: C[csScript] = std::min(OpU8(S), 2); break;
    // The file counts in halves of the slot's unit, and the division rounds toward zero: 6 gives 3
    // and -5 gives -2. Word 6 stores a single signed byte, which has to be widened with its sign.
    case 0x4845: C[csOffset] = (S.Word6 ? int32_t(int8_t(OpU8(S))) : OpS16(S)) / 2; break;
    case 0x484B: C[csKerning] = OpU16(S); break;
    case 0x4852:
        if (OpU16(S) >= 1 && OpU16(S) <= 600) C[csScale] = OpU16(S);
        break;
    case 0x486D: {
        const int32_t Lid = OpU16(S);
        // A value that fits one byte is a bare primary language, and adding 1024 selects its
        // default form: 9 becomes 1033. Zero takes the program's default language.
        C[csLanguage] = Lid == 0 ? DefaultCharFormat[csLanguage] : Lid <= 255 ? Lid + 1024 : Lid;
        break;
    }
    case 0x4A30: {
        // A character style: its settings under the run's own.
        const int32_t Istd = OpU16(S);
        const TWordStyle* Style = F.Style(Istd);
        // A missing style, or a paragraph style used here by mistake, leaves the run as it was.
        if (!Style || Style->Paragraph) break;
        for (int Slot = 0; Slot < CharFormatSlotCount; ++Slot) {
            const int32_t V = Style->EffectiveChar[Slot];
            if (V == UnsetInt32 || Slot == csCharStyle) continue;
            if (IsToggleSlot(Slot)) {
                SetToggle(C, Slot, V);
                // SetToggle has just cleared the slot's bit, so the bit can be set only after that
                // call. It marks the value as the style's, which lets a later 128 or 129 in the
                // run refer to it.
                if (C[size_t(Slot)] == 0 || C[size_t(Slot)] == 1)
                    C[chStyleToggles] = (C[chStyleToggles] == UnsetInt32 ? 0 : C[chStyleToggles]) | (int32_t(1) << Slot);
            } else {
                C[size_t(Slot)] = V;
            }
        }
        C[csCharStyle] = Istd;
        break;
    }
    case 0x4A43: C[csSize] = std::clamp(OpU16(S), 2, 3276); break;
    case 0x4A4F: C[csFont] = F.FontOf(OpU16(S)); break;
    case 0x4A50: C[chFarEastFont] = F.FontOf(OpU16(S)); break;
    case 0x680E: C[chObjLocation] = OpU32(S); break;
    // A non-zero top byte is no plain colour value and is read as automatic.
    case 0x6870: C[csTextColor] = OpU32(S) & 0xFF000000 ? ColorAutomatic : OpU32(S); break;
    case 0x6877: C[csUnderlineColor] = OpU32(S) & 0xFF000000 ? ColorAutomatic : OpU32(S); break;
    case 0x6A03:
        C[chPicLocation] = OpU32(S);
        // The location is of use only with the special flag, so both are set together.
        C[chSpecial] = 1;
        break;
    case 0x6A09: {
        if (S.OpLength < 3) break;
        const int32_t Ftc = Peek16(S.Op);
        const int32_t Char = S.OpLength >= 4 ? Peek16(S.Op + 2) : S.Op[2];
        // Packs the font number in the low half and the character in the high half: font 3 with
        // character 0xB7 gives 0x00B70003.
        C[chSymbol] = (Ftc & 0xFFFF) | (Char << 16);
        if (Ftc < int32_t(F.FontMap.size())) C[csFont] = F.FontMap[size_t(Ftc)];
        C[chSpecial] = 1;
        break;
    }
    case 0x8840: C[csSpacing] = OpS16(S); break;
    case 0xCA71:
        // Only a plain fill is taken: automatic foreground, pattern 0 and at least 10 bytes of
        // operand. Another kind of shading leaves the highlight as it is.
        if (S.OpLength >= 10 && Peek32(S.Op) == 0xFF000000u && Peek16(S.Op + 8) == 0) {
            const uint32_t Back = Peek32(S.Op + 4);
            C[csHighlight] = Back & 0xFF000000 ? HighlightNone : int32_t(Back);
        }
        break;
    default: break;
    }
}

// The tab changes of a paragraph's property list, on its tab table.
void ApplyTabChanges(const TWordFile& F, const TSprm& S, TWordPap& P, bool WithTolerance, bool StyleMode) {
    // Works on a copy of the table in force, since the stored one is reached by its id and other
    // paragraphs may use it. A style being read starts from StyleBaseTabs because its own format
    // is cleared and has no tabs yet.
    TTabTable Tabs;
    const int32_t From = StyleMode ? F.StyleBaseTabs : GetParFormatField(P.Par, paTabs);
    if (const TTabTable* Old = TabManager().TabList(From)) Tabs = *Old;
    const uint8_t* Op = S.Op;
    uint32_t Avail = S.OpLength;
    // The tolerance form keeps its length byte in the operand.
    if (WithTolerance || S.Word6) {
        if (Avail < 1) return;
        ++Op;
        --Avail;
    }
    if (Avail < 1) return;
    const uint32_t Del = Op[0];
    // A deleted tab takes 2 bytes for its position and, in the tolerance form, 2 more. All
    // positions come first and the tolerances follow as a second array.
    const uint32_t DelBytes = Del * (WithTolerance ? 4 : 2);
    // The count of added tabs sits right after the deletions and must itself lie inside the
    // operand before it is read.
    if (1 + DelBytes + 1 > Avail) return;
    for (uint32_t I = 0; I < Del; ++I) {
        const int32_t At = int16_t(Peek16(Op + 1 + 2 * I));
        // Without tolerances just the exact position is removed; with a tolerance of 10, a
        // deletion at 720 removes stops from 710 to 730.
        const int32_t Tolerance = WithTolerance ? int16_t(Peek16(Op + 1 + 2 * Del + 2 * I)) : 0;
        Tabs.Stops.erase(std::remove_if(Tabs.Stops.begin(), Tabs.Stops.end(),
                                        [&](uint32_t T) { return std::abs(TabStopPosition(T) - At) <= std::abs(Tolerance); }),
                         Tabs.Stops.end());
    }
    const uint8_t* AddAt = Op + 1 + DelBytes;
    const uint32_t Add = AddAt[0];
    // Each added tab needs 2 bytes of position and 1 of description, again in two arrays. If they
    // do not fit, the function returns before storing, so the deletions are dropped as well.
    if (1 + DelBytes + 1 + 3 * Add > Avail) return;
    for (uint32_t I = 0; I < Add; ++I) {
        const int32_t At = int16_t(Peek16(AddAt + 1 + 2 * I));
        const uint8_t Tbd = AddAt[1 + 2 * Add + I];
        // The low three bits are the alignment and the bits above them the leader: 0x0A gives kind
        // 2 with leader 1. Kinds above 4 fall back to a left tab.
        const uint8_t Kind = Tbd & 7;
        if (Kind == 6 || At < 0) continue;  // bar tabs are not kept
        // Removes a stop already at this position, so the new one replaces it and does not double
        // it.
        TabListDeleteStop(Tabs, At);
        const uint8_t Leader = (Tbd & 0x20) ? uint8_t(tlUnderline) : uint8_t((Tbd >> 3) & 7);
        TabListAddStop(Tabs, PackTabStop(At, Kind > 4 ? uint8_t(tkLeft) : Kind, std::min<uint8_t>(Leader, uint8_t(tlUnderline))));
    }
    TabListSort(Tabs);
    SetParFormatField(P.Par, paTabs, TabManager().InternTabList(Tabs));
}

// Border lines of the three generations.
TBorderLine BorderOf6(uint32_t V) {
    // The value 0 means no line, and 0xFFFF gives style 255, which ApplyBorders also treats as no
    // line.
    TBorderLine B;
    if (V == 0) {
        B.Color = 0;
        return B;
    }
    if (V == 0xFFFF) {
        B.Style = 255;
        return B;
    }
    // The low three bits are a width in steps of 15, so 2 gives 30, except that 6 and 7 choose a
    // line style drawn at width 15.
    const uint32_t W = V & 7;
    if (W == 6 || W == 7) {
        B.Width = 15;
        B.Style = W == 6 ? 6 : 22;
    } else {
        B.Width = int32_t(15 * W);
        B.Style = int32_t((V >> 3) & 3);
    }
    // The rest of the word holds colour and spacing: 0x0849 is width 15, style 1, colour 1 and
    // spacing 20.
    B.Color = IcoColor(int32_t((V >> 6) & 0x1F));
    B.Spacing = int32_t((V >> 11) & 0x1F) * 20;
    return B;
}
TBorderLine BorderOf80(uint32_t V) {
    TBorderLine B;
    if (V == 0) {
        B.Color = 0;
        return B;
    }
    if (V == 0xFFFFFFFFu) {
        B.Style = 255;
        return B;
    }
    // Eighths of a point become twentieths: 4 gives 10 and 6 gives 15. The product is taken first
    // so that the division loses less.
    B.Width = int32_t(V & 0xFF) * 20 / 8;
    B.Style = int32_t((V >> 8) & 0xFF);
    // Styles above 27 are drawn as a single line.
    if (B.Style > 27) B.Style = 1;
    B.Color = IcoColor(int32_t((V >> 16) & 0xFF));
    B.Spacing = int32_t((V >> 24) & 0x1F) * 20;
    return B;
}
TBorderLine BorderOf97(const uint8_t* P) {
    // The first four bytes are the colour, so the tests for an empty or absent line look at the
    // second four. P must have 8 readable bytes.
    const uint32_t Second = Peek32(P + 4);
    TBorderLine B;
    if (Second == 0) {
        B.Color = 0;
        return B;
    }
    if (Second == 0xFFFFFFFFu) {
        B.Style = 255;
        return B;
    }
    B.Color = int32_t(Peek32(P));
    B.Width = int32_t(P[4]) * 20 / 8;
    B.Style = P[5] > 27 ? 1 : P[5];
    B.Spacing = int32_t(P[6] & 0x1F) * 20;
    return B;
}

// Table properties: the row definition and what the row-end mark builds from.
void ApplyTableSprm(const TSprm& S, TWordTap& T) {
    switch (S.Code) {
    case 0x5400: T.Jc = std::min(OpU16(S), 2); break;
    case 0x9601: {
        // Moves the whole row so that its first boundary lands at the operand less the half gap.
        // With a half gap of 108, operand 0 and a first boundary of 50, the shift is -158 and the
        // boundary becomes -108. It acts on the boundaries known so far, so the result depends on
        // the order of the sprms.
        const int32_t Shift = OpS16(S) - (T.GapHalf == UnsetInt32 ? 0 : T.GapHalf) - T.Centers[0];
        for (int32_t I = 0; I <= T.ItcMac; ++I) T.Centers[size_t(I)] += Shift;
        break;
    }
    case 0x9602: {
        const int32_t Old = T.GapHalf == UnsetInt32 ? 0 : T.GapHalf;
        T.GapHalf = OpS16(S);
        // Keeps the sum of first boundary and half gap the same: going from 0 to 108 moves a
        // boundary at 0 to -108. The other boundaries stay.
        T.Centers[0] += Old - T.GapHalf;
        break;
    }
    case 0x3403: T.CantSplit = OpU8(S); break;
    case 0x3404: T.Header = OpU8(S); break;
    case 0x9407: T.RowHeight = OpS16(S); break;
    case 0xD605:
    case 0xD613: {
        // One border takes 8, 4 or 2 bytes by generation. The loop takes up to six and stops at
        // the first that does not fit, leaving the rest as they were.
        const uint32_t Size = S.Code == 0xD613 ? 8 : S.Word6 ? 2 : 4;
        const uint8_t* Op = S.Op;
        const uint32_t Avail = S.OpLength;
        for (uint32_t I = 0; I < 6 && (I + 1) * Size <= Avail; ++I)
            T.Borders[I] = Size == 8 ? BorderOf97(Op + 8 * I) : Size == 4 ? BorderOf80(Peek32(Op + 4 * I)) : BorderOf6(Peek16(Op + 2 * I));
        break;
    }
    case 0xD606:
    case 0xD608: {
        // itcMac, the boundaries, then one TC per cell while it lies inside the operand.
        if (S.OpLength < 3) break;
        // The operand still begins with its two-byte length, which is skipped here.
        const uint8_t* Op = S.Op + 2;
        const uint32_t Avail = S.OpLength - 2;
        const int32_t Count = std::min<int32_t>(Op[0], MaxCellsPerRow);
        if (1 + 2 * uint32_t(Count + 1) > Avail) break;
        T.ItcMac = Count;
        for (int32_t I = 0; I <= Count; ++I) T.Centers[size_t(I)] = int16_t(Peek16(Op + 1 + 2 * I));
        for (int32_t I = 0; I < Count; ++I) {
            // The cells start afresh, so shading, merging or alignment that came before the row
            // definition is lost; these sprms take effect when they follow it.
            T.Cells[size_t(I)] = TTableCell{};
            T.JoinsLeft[size_t(I)] = 0;
        }
        const uint32_t TcSize = S.Word6 ? 10 : 20;
        // Uses the count in the file, not the limited one, because all of the file's boundaries
        // stand before the cell records. Three cells have four boundaries, which puts the records
        // at 1 + 8 = 9.
        const uint32_t TcAt = 1 + 2 * uint32_t(Op[0] + 1);
        for (int32_t I = 0; I < Count && TcAt + TcSize * uint32_t(I + 1) <= Avail; ++I) {
            const uint8_t* Tc = Op + TcAt + TcSize * uint32_t(I);
            TTableCell& Cell = T.Cells[size_t(I)];
            const uint16_t Flags = Peek16(Tc);
            // The first cell has no neighbour to join, so its flag is ignored.
            T.JoinsLeft[size_t(I)] = uint8_t(I > 0 && (Flags & 2));
            TBorderLine Top, Left, Bottom, Right;
            if (S.Word6) {
                Top = BorderOf6(Peek16(Tc + 2)), Left = BorderOf6(Peek16(Tc + 4));
                Bottom = BorderOf6(Peek16(Tc + 6)), Right = BorderOf6(Peek16(Tc + 8));
            } else {
                Cell.Merged = uint8_t((Flags >> 5) & 1);
                // A cell can start a vertical merge only if it is part of one.
                Cell.FirstMerged = uint8_t(Cell.Merged && ((Flags >> 6) & 1));
                Cell.Format.VerticalAlign = uint8_t(std::min((Flags >> 7) & 3, 2));
                Cell.Format.RelativeWidth = uint8_t(((Flags >> 14) & 3) == 1);
                Top = BorderOf80(Peek32(Tc + 4)), Left = BorderOf80(Peek32(Tc + 8));
                Bottom = BorderOf80(Peek32(Tc + 12)), Right = BorderOf80(Peek32(Tc + 16));
            }
            // The file's order is top, left, bottom, right; the cell keeps left, top, right,
            // bottom.
            Cell.Format.Borders = {Left, Top, Right, Bottom};
        }
        break;
    }
    case 0xD609:
        for (uint32_t I = 0; I < uint32_t(T.ItcMac) && 2 * (I + 1) <= S.OpLength; ++I) {
            // Five bits of foreground, five of background, then the pattern. Pattern 1 is solid
            // and shows the foreground: 0x0402 gives colour 2 from the low bits, and 0x0040 with
            // pattern 0 gives colour 2 from the background.
            const uint32_t V = Peek16(S.Op + 2 * I);
            const int32_t Ico = ((V >> 10) & 0x3F) == 1 ? int32_t(V & 0x1F) : int32_t((V >> 5) & 0x1F);
            T.Cells[I].Format.Background = IcoColor(Ico);
        }
        break;
    case 0xD612:
        for (uint32_t I = 0; I < uint32_t(T.ItcMac) && 10 * (I + 1) <= S.OpLength; ++I) {
            const uint8_t* Shd = S.Op + 10 * I;
            // The same choice for the 10-byte form: foreground at 0, background at 4, pattern at
            // 8.
            const uint32_t Color = Peek16(Shd + 8) == 1 ? Peek32(Shd) : Peek32(Shd + 4);
            T.Cells[I].Format.Background = Color & 0xFF000000 ? ColorAutomatic : int32_t(Color);
        }
        break;
    case 0xD62B:
        if (S.OpLength >= 2 && S.Op[0] < T.ItcMac) {
            TTableCell& Cell = T.Cells[S.Op[0]];
            // 0 takes the cell out of a vertical merge, 1 continues one and 3 starts one; other
            // values change nothing.
            if (S.Op[1] == 0) Cell.Merged = Cell.FirstMerged = 0;
            else if (S.Op[1] == 1) Cell.Merged = 1, Cell.FirstMerged = 0;
            else if (S.Op[1] == 3) Cell.Merged = Cell.FirstMerged = 1;
        }
        break;
    case 0xD62C:
        // Names a range of cells whose end is exclusive and is cut at the row's cell count, so 1
        // and 3 set cells 1 and 2.
        if (S.OpLength >= 3)
            for (int32_t I = S.Op[0]; I < std::min<int32_t>(S.Op[1], T.ItcMac); ++I)
                T.Cells[size_t(I)].Format.VerticalAlign = uint8_t(std::min<int>(S.Op[2], 2));
        break;
    default: break;
    }
}

// Paragraph attributes go straight into Par. Numbering, borders and nesting data are collected in
// P, and ParsePapx resolves the list, the Word 6 numbering and the borders after the whole
// property list has been read. Codes not known here are tried as table properties.
void ApplyParagraphSprm(TWordFile& F, const TSprm& S, TWordPap& P, bool StyleMode, int Depth) {
    TParFormat& Par = P.Par;
    switch (S.Code) {
    case 0x4600:
        if (!StyleMode) {
            const TWordStyle* Style = F.Style(OpSmall(S, false));
            // The file's style number is turned into the document's own index. A missing style or
            // a character style gives index 0.
            const int32_t Index = Style && Style->Paragraph ? Style->Index : 0;
            SetParFormatField(Par, paStyle, Index);
        }
        break;
    case 0x2403:
    // An alignment above 3 becomes 3 in Word 6 and 0 in Word 97.
    case 0x2461: SetParFormatField(Par, paAlignment, S.Word6 ? std::min(OpU8(S), 3) : OpU8(S) < 4 ? OpU8(S) : 0); break;
    case 0x2405: SetParFormatField(Par, paKeepTogether, MapToggleValue(uint8_t(OpU8(S)))); break;
    case 0x2406: SetParFormatField(Par, paKeepWithNext, MapToggleValue(uint8_t(OpU8(S)))); break;
    case 0x2407: SetParFormatField(Par, paPageBreakBefore, MapToggleValue(uint8_t(OpU8(S)))); break;
    case 0x240C: SetParFormatField(Par, paNoLineNumbers, MapToggleValue(uint8_t(OpU8(S)))); break;
    case 0xC60D: ApplyTabChanges(F, S, P, false, StyleMode); break;
    case 0xC615: ApplyTabChanges(F, S, P, true, StyleMode); break;
    case 0x840E:
    case 0x845D: SetParFormatField(Par, paRightIndent, OpS16(S)); break;
    case 0x840F:
    case 0x845E: SetParFormatField(Par, paLeftIndent, OpS16(S)); break;
    case 0x8411:
    case 0x8460: SetParFormatField(Par, paFirstIndent, OpS16(S)); break;
    case 0x6412:
        if (S.OpLength >= 4) {
            // The first half is the signed spacing, the second tells by zero or not which rule it
            // follows.
            SetParFormatField(Par, paLineSpacing, int16_t(Peek16(S.Op)));
            SetParFormatField(Par, paLineRule, Peek16(S.Op + 2) ? 1 : 0);
        }
        break;
    case 0xA413: SetParFormatField(Par, paSpaceBefore, std::min(OpU16(S), 31680)); break;
    case 0xA414: SetParFormatField(Par, paSpaceAfter, std::min(OpU16(S), 31680)); break;
    case 0x245B:
    case 0x245C: {
        // Automatic spacing is kept as the marker -20 in the spacing itself. Switching it off
        // clears the marker to 0 but leaves a real distance alone: 240 stays 240.
        const int Attr = S.Code == 0x245B ? paSpaceBefore : paSpaceAfter;
        if (OpU8(S) == 1) SetParFormatField(Par, Attr, -20);
        else if (GetParFormatField(Par, Attr) == -20) SetParFormatField(Par, Attr, 0);
        break;
    }
    case 0x2417: P.RowEnd = OpU8(S); break;
    case 0x2416: P.InTable = OpU8(S); break;
    case 0x6424:
    case 0x6425:
    case 0x6426:
    case 0x6427:
    case 0x6428:
    case 0xC64E:
    case 0xC64F:
    case 0xC650:
    case 0xC651:
    case 0xC652: {
        const bool Wide = S.Code >= 0xC64E;
        // The five sides have consecutive opcodes in both ranges, so the difference is the index.
        // ApplyBorders lists its sides in this same order.
        const int Side = Wide ? S.Code - 0xC64E : S.Code - 0x6424;
        // Must be tested first, because Word 6 borders arrive under the opcodes of the 4-byte form
        // although they have 2 bytes.
        if (S.Word6) P.Borders[size_t(Side)] = BorderOf6(uint32_t(OpU16(S)));
        else if (Wide && S.OpLength >= 8) P.Borders[size_t(Side)] = BorderOf97(S.Op);
        else if (!Wide) P.Borders[size_t(Side)] = BorderOf80(uint32_t(OpU32(S)));
        else break;
        // Marks the side as given, so ApplyBorders can tell an explicit empty border from a side
        // the list never named.
        P.BordersSet |= uint8_t(1 << Side);
        break;
    }
    case 0x240D:
        // Word 6 numbering level; 12 marks a paragraph without a number.
        if (!S.Word6) break;
        if (OpU8(S) == 12) P.NotNumbered = true;
        else SetParFormatField(Par, paListLevel, OpU8(S) >= 1 && OpU8(S) <= 9 ? OpU8(S) - 1 : 0);
        break;
    case 0xC63E:
        // The raw bytes are kept because the numbering level may come later in the list; ApplyAnld
        // decodes them once everything is read.
        if (S.Word6) P.Anld.assign(reinterpret_cast<const char*>(S.Op), S.OpLength);
        break;
    case 0x260A: P.Ilvl = OpU8(S) <= 8 ? OpU8(S) : 0; break;
    case 0x460B: P.Ilfo = OpU16(S); break;
    case 0x6649: P.Itap = OpU32(S); break;
    case 0x242A: SetParFormatField(Par, paNoHyphenation, MapToggleValue(uint8_t(OpU8(S)))); break;
    case 0x442C: P.Dcs = OpU16(S); break;
    case 0xC64D:
        // As with characters, only a plain fill with automatic foreground is taken, and a
        // background that is no plain colour becomes -1, no shading.
        if (S.OpLength >= 10 && Peek32(S.Op) == 0xFF000000u && Peek16(S.Op + 8) == 0) {
            const uint32_t Back = Peek32(S.Op + 4);
            SetParFormatField(Par, paShading, Back & 0xFF000000 ? -1 : int32_t(Back));
        } else if (S.Word6) {
            const int32_t V = OpU16(S);
            if ((V & 0x1F) == 0 && V < 1024) {
                const int32_t Ico = (V >> 5) & 0x1F;
                SetParFormatField(Par, paShading, Ico == 0 ? -1 : IcoColor(Ico));
            }
        }
        break;
    case 0x842F: P.DxaFromText = OpS16(S); break;
    case 0x2431: SetParFormatField(Par, paWidowControl, OpU8(S) ? 1 : 0); break;
    case 0x246D: SetParFormatField(Par, paContextualSpacing, MapToggleValue(uint8_t(OpU8(S)))); break;
    case 0x2640: SetParFormatField(Par, paOutlineLevel, OpU8(S) <= 9 ? OpU8(S) : 9); break;
    case 0x6645:
    case 0x6646: {
        // A property list too long for its page, kept in the data stream. A list
        // found there that points on again is not followed.
        if (Depth > 0 || !F.Data || S.OpLength < 4) break;
        // At is 64 bits wide, so the additions in the bounds checks cannot wrap for an offset near
        // the 32-bit limit.
        const uint64_t At = Peek32(S.Op);
        const std::string& Data = *F.Data;
        if (At + 2 > Data.size()) break;
        const uint64_t Length = Get16(Data, At);
        if (At + 2 + Length > Data.size()) break;
        const auto* List = reinterpret_cast<const uint8_t*>(Data.data()) + At + 2;
        ApplyPapSprms(F, List, uint32_t(Length), P, StyleMode, Depth + 1);
        break;
    }
    // Row properties come in the same lists as paragraph ones, so what is left is offered to the
    // table state.
    default: ApplyTableSprm(S, P.Tap); break;
    }
}

} // namespace

// Gives the full size, opcode and length fields included. Zero means that the sprm is cut off or
// runs past Avail, and the callers then stop, as the start of the next one is unknown.
uint32_t SprmLength(const uint8_t* P, uint32_t Avail, bool Word97) {
    uint32_t Length = 0;
    if (Word97) {
        if (Avail < 2) return 0;
        const uint16_t Code = Peek16(P);
        if (Code == 0xC615) {
            const uint32_t T = TabChangeLength(P + 2, Avail - 2);
            Length = T ? T + 2 : 0;
        } else if (Code == 0xD606 || Code == 0xD608) {
            // The stored count is one more than the bytes after it: a count of 16 means 2 of
            // opcode, 2 of count and 15 of data, 19 in all.
            Length = Avail >= 4 ? uint32_t(Peek16(P + 2)) + 3 : 0;
        } else {
            // The top three bits of the opcode give the operand size: 1, 2, 4 or 3 bytes, or for
            // group 6 a size held in the next byte.
            switch (Code >> 13) {
            case 0:
            case 1: Length = 3; break;
            case 2:
            case 4:
            case 5: Length = 4; break;
            case 3: Length = 6; break;
            case 7: Length = 5; break;
            default: Length = Avail >= 3 ? uint32_t(P[2]) + 3 : 0; break;
            }
        }
    } else {
        if (Avail < 1) return 0;
        const uint8_t N = P[0];
        const uint8_t L = Word6Lengths.Length[N];
        if (N == 23) {
            const uint32_t T = TabChangeLength(P + 1, Avail - 1);
            Length = T ? T + 1 : 0;
        } else if (N == 188 || N == 190) {
            // The same count that is one too high, but with a one-byte opcode, hence 2 and not 3.
            Length = Avail >= 3 ? uint32_t(Peek16(P + 1)) + 2 : 0;
        } else if (L == Var6) {
            Length = Avail >= 2 ? uint32_t(P[1]) + 2 : 0;
        } else {
            Length = uint32_t(L) + 1;
        }
    }
    return Length <= Avail ? Length : 0;
}

void ClearChp(TWordChp& Chp) { Chp.fill(UnsetInt32); }

// Lays the run's settings over a base format. Unset slots keep the base, and for toggle slots 128
// and 129 are resolved against it, so 129 over a bold base gives 0. An unset base counts as off.
void MergeChp(TCharFormat& Base, const TWordChp& Run) {
    for (int Slot = 0; Slot < CharFormatSlotCount; ++Slot) {
        const int32_t V = Run[size_t(Slot)];
        if (V == UnsetInt32) continue;
        if (IsToggleSlot(Slot) && (V == 128 || V == 129)) {
            const int32_t B = Base[Slot] == UnsetInt32 ? 0 : Base[Slot];
            Base[Slot] = V == 128 ? B : ((B & 0x7F) ^ 1);
        } else {
            Base[Slot] = V;
        }
    }
}

// Widens the format to a TWordChp so that MergeChp's rules hold here too; the slots beyond the
// format's own stay unset.
void MergeCharFormat(TCharFormat& Base, const TCharFormat& Run) {
    TWordChp Chp;
    ClearChp(Chp);
    std::copy(Run.Slots.begin(), Run.Slots.end(), Chp.begin());
    MergeChp(Base, Chp);
}

// Adds to what Target already holds; a caller who wants the list alone must clear it first, as
// ParseChpx does.
void ApplyChpSprms(TWordFile& F, const uint8_t* P, uint32_t Length, TWordChp& Target) {
    const bool Word97 = F.Fib.Word97;
    uint32_t At = 0;
    // A Word 97 opcode needs two bytes, so a single byte left at the end of the list is ignored.
    while (At < Length && (!Word97 || At + 1 < Length)) {
        const uint32_t L = SprmLength(P + At, Length - At, Word97);
        if (L == 0) break;  // runs past the end of its list
        ApplyCharacterSprm(F, DecodeSprm(P + At, L, Word97), Target);
        At += L;
    }
}

// Applies the list in order to Target. Depth is 0 for a list from the file's pages and 1 for one
// reached through the data stream, which keeps such a list from leading to another.
void ApplyPapSprms(TWordFile& F, const uint8_t* P, uint32_t Length, TWordPap& Target, bool StyleMode, int Depth) {
    const bool Word97 = F.Fib.Word97;
    uint32_t At = 0;
    while (At < Length && (!Word97 || At + 1 < Length)) {
        const uint32_t L = SprmLength(P + At, Length - At, Word97);
        if (L == 0) break;
        const TSprm S = DecodeSprm(P + At, L, Word97);
        if (S.Code == 0x460B) {
            // From here on, attributes set directly are noted so that ApplyList does not overwrite
            // them. A second list reference starts the record again.
            Target.ListMet = true;
            Target.SetAfterList = 0;
        } else if (Target.ListMet) {
            // What this sprm sets, found on a cleared copy of the state: the
            // paragraph keeps it over the list level's settings, as the sprm
            // comes after the list's.
            TWordPap Probe = Target;
            Probe.Par = ClearParFormat;
            ApplyParagraphSprm(F, S, Probe, StyleMode, Depth);
            // The record is a 32-bit mask, so attributes numbered 32 and above cannot be noted.
            for (int A = 0; A < ParAttrCount && A < 32; ++A)
                if (!IsParFormatFieldUnset(Probe.Par, A)) Target.SetAfterList |= 1u << A;
        }
        ApplyParagraphSprm(F, S, Target, StyleMode, Depth);
        At += L;
    }
}

void ParseChpx(TWordFile& F, const uint8_t* P, uint32_t Length, TWordChp& Target) {
    ClearChp(Target);
    ApplyChpSprms(F, P, Length, Target);
}

// Word 6 automatic numbering (an ANLD): the paragraph's level of a list made for
// it, shared by the paragraphs with the same numbering at that level.
void ApplyAnld(TWordFile& F, TWordPap& P) {
    // The numbering record is a 20-byte head with up to 32 characters of text behind it. A shorter
    // record, or a paragraph marked as not numbered, gets no list.
    constexpr uint32_t TextAt = 20, TextChars = 32;
    if (P.Anld.size() < TextAt || P.NotNumbered) return;
    const auto* B = reinterpret_cast<const uint8_t*>(P.Anld.data());
    int32_t LevelIndex = GetParFormatField(P.Par, paListLevel);
    LevelIndex = LevelIndex == UnsetInt32 ? 0 : std::clamp(LevelIndex, 0, 8);
    // The key is the record's exact bytes plus the level. The reference lets the new list be
    // stored in the map directly, so the next paragraph with the same key continues its numbering.
    TAutoList*& List = F.AnldLists[{P.Anld, LevelIndex}];
    if (!List) {
        List = F.Reader->Doc.AddList();
        TListLevel& Level = List->Levels[size_t(LevelIndex)];
        Level.StartNumber = int16_t(Peek16(B + 10));
        Level.NumberStyle = B[0];
        Level.Alignment = uint8_t(std::min(B[3] & 3, 2));
        // The texts before and after the number; a character below 32 would read as
        // a number placeholder and ends its text.
        const uint32_t Chars = std::min<uint32_t>(TextChars, uint32_t(P.Anld.size() - TextAt));
        const uint32_t Before = std::min<uint32_t>(B[1], Chars);
        // Both lengths are limited to the text present, the first taking precedence: 30 and 10 in
        // a text of 32 give 30 and 2.
        const uint32_t After = std::min<uint32_t>(B[2], Chars - Before);
        auto Text = [&](uint32_t From, uint32_t Count) {
            std::string Bytes;
            for (uint32_t I = From; I < From + Count && B[TextAt + I] >= 32; ++I) Bytes += char(B[TextAt + I]);
            return CodePageToWide(Bytes, DefaultCodePage);
        };
        WideString LevelText = Text(0, Before);
        // The level's own index as a character marks the place of the number in the text; a bullet
        // has no number and gets none.
        if (B[0] != nsFirstBullet) LevelText += char16_t(LevelIndex);
        // A single zero character after the number stands for a full stop, which the cut at 32 in
        // Text would otherwise drop.
        const bool DotAfter = After == 1 && B[TextAt + Before] == 0;
        LevelText += DotAfter ? WideString(u".") : Text(Before, After);
        Level.LevelText = LevelText;
        TCharFormat& C = Level.CharFormat;
        // Each attribute has one bit that says whether it is given and another with its value, so
        // an attribute not given stays as the new level had it.
        if (B[3] & 0x10) C[csBold] = (B[4] >> 3) & 1;
        if (B[3] & 0x20) C[csItalic] = (B[4] >> 4) & 1;
        if (B[3] & 0x40) C[csSmallCaps] = (B[4] >> 5) & 1;
        if (B[3] & 0x80) C[csAllCaps] = (B[4] >> 6) & 1;
        if (B[4] & 0x01) C[csStrike] = (B[4] >> 7) & 1;
        if (B[4] & 0x02) C[csUnderline] = UnderlineKindKnown(B[5] & 7) ? B[5] & 7 : ulSingle;
        if ((B[5] >> 3) <= 16) C[csTextColor] = IcoColor(B[5] >> 3);
        const uint16_t Ftc = Peek16(B + 6);
        if (Ftc < F.FontMap.size()) C[csFont] = F.FontMap[Ftc];
        // A size of 0 means none is given.
        if (Peek16(B + 8) != 0) C[csSize] = std::clamp<int32_t>(Peek16(B + 8), 2, 3276);
        // The indents come from the paragraph that first needs the list; later ones with the same
        // key share them.
        CopyParFormatField(Level.ParFormat, paFirstIndent, P.Par);
        CopyParFormatField(Level.ParFormat, paLeftIndent, P.Par);
        List->SingleLevel = uint8_t(LevelIndex == 0);
    }
    SetParFormatField(P.Par, paList, List->Ref());
}

// The list of a paragraph (sprmPIlfo): the list that serves the LFO, its level's
// paragraph settings and tabs.
void ApplyList(TWordFile& F, TWordPap& P) {
    if (P.Ilvl != UnsetInt32) SetParFormatField(P.Par, paListLevel, P.Ilvl);
    // No list reference was met, so the list that came with the style stays. A reference of 0,
    // handled next, removes it instead.
    if (P.Ilfo == UnsetInt32) return;
    if (P.Ilfo == 0) {
        SetParFormatField(P.Par, paList, 0);
        return;
    }
    // The file counts these references from 1, the lookup from 0.
    TAutoList* List = F.ListOfLfo(P.Ilfo - 1);
    if (!List) return;
    const int32_t LevelIndex = P.Ilvl == UnsetInt32 ? 0 : P.Ilvl;
    const TListLevel& Level = List->Levels[size_t(List->EffectiveLevel(LevelIndex))];
    for (int A = 0; A < ParAttrCount; ++A) {
        if (A == paListLevel || A == paTableLevel || A == paTabs || IsParFormatFieldUnset(Level.ParFormat, A)) continue;
        // The attribute was set after the list reference, so it wins over the level: a left indent
        // that follows the reference survives, one before it is replaced.
        if (A < 32 && (P.SetAfterList >> A) & 1) continue;
        CopyParFormatField(P.Par, A, Level.ParFormat);
    }
    // Tabs are joined, not replaced: the level's stops are added to a copy of the paragraph's own.
    const TTabTable* LevelTabs = TabManager().TabList(GetParFormatField(Level.ParFormat, paTabs));
    if (LevelTabs && LevelTabs->Count() > 0) {
        TTabTable Tabs;
        if (const TTabTable* Own = TabManager().TabList(GetParFormatField(P.Par, paTabs))) Tabs = *Own;
        for (uint32_t Stop : LevelTabs->Stops) TabListAddStop(Tabs, Stop);
        TabListSort(Tabs);
        SetParFormatField(P.Par, paTabs, TabManager().InternTabList(Tabs));
    }
    SetParFormatField(P.Par, paList, List->Ref());
    SetParFormatField(P.Par, paListLevel, LevelIndex);
}

// The borders met become the paragraph's border set (over the set it had).
void ApplyBorders(TWordPap& P) {
    if (!P.BordersSet) return;
    TBorderSet Set;
    // Starts from the set inherited through the style, so that sides not named in the list keep
    // their lines.
    const int32_t Old = GetParFormatField(P.Par, paBorders);
    if (Old > 0) Set = GetBorderSet(Old);
    else InitBorderSet(Set);
    const TBorderSide Sides[5] = {bsTop, bsLeft, bsBottom, bsRight, bsInside};
    for (int I = 0; I < 5; ++I) {
        if (!(P.BordersSet & (1 << I))) continue;
        const TBorderLine& B = P.Borders[size_t(I)];
        TBorderRecord& Rec = Set.Borders[Sides[I]];
        const bool None = B.Style == 0 || B.Style == 255 || B.Width == 0;
        Rec.Width = None ? 0 : B.Width;
        Rec.Type = None ? btNone : B.Style;
        // A missing line gets the automatic colour, while colour 0 on a line that is drawn is kept
        // as it is.
        Rec.Color = B.Color == 0 && None ? ColorAutomatic : B.Color;
        Rec.Distance = ClampBorderDistance(B.Spacing);
    }
    SetParFormatField(P.Par, paBorders, FindOrAddBorderSet(Set));
}

// Rebuilds Target from the style named at the front of the list, applies the sprms to it, and then
// settles numbering and borders. In style mode the format starts cleared instead, so that it ends
// up holding what the style's list sets. The list step must come after the sprms, since it depends
// on the record of what followed the list reference.
void ParsePapx(TWordFile& F, const uint8_t* P, uint32_t Length, TWordPap& Target, bool StyleMode) {
    Target = TWordPap{};
    if (StyleMode) {
        Target.Par = ClearParFormat;
    } else {
        // Word 97 uses two bytes for the style number and Word 6 the first one; in both the sprms
        // begin at byte 2. A list too short for a number takes style 0.
        const int32_t Istd = Length >= 2 ? (F.Fib.Word97 ? Peek16(P) : P[0]) : 0;
        const TWordStyle* Style = F.Style(Istd);
        // An unknown style or a character style falls back to style 0, and if that is no paragraph
        // style either, to the default format.
        if (!Style || !Style->Paragraph) Style = F.Style(0);
        Target.Par = Style && Style->Paragraph ? Style->EffectivePar : DefaultParFormat;
        SetParFormatField(Target.Par, paStyle, Style && Style->Paragraph ? Style->Index : 0);
    }
    if (Length > 2) ApplyPapSprms(F, P + 2, Length - 2, Target, StyleMode);
    ApplyList(F, Target);
    // The list references of ApplyList come from Word 97 sprms and the records used here from Word
    // 6 ones, so for a given file at most one of the two steps attaches a list.
    ApplyAnld(F, Target);
    ApplyBorders(Target);
    // A first-line indent is measured from the left indent, so a paragraph with only the former
    // gets an explicit left indent of 0.
    if (!StyleMode && IsParFormatFieldUnset(Target.Par, paLeftIndent) && !IsParFormatFieldUnset(Target.Par, paFirstIndent))
        SetParFormatField(Target.Par, paLeftIndent, 0);
}

namespace {

// The Word 97 opcode of the Word 6 section sprms.
uint16_t Word6SectionSprm(uint8_t N) {
    switch (N) {
    case 136: return 0xF203;
    case 137: return 0xF204;
    case 138: return 0x3005;
    case 142: return 0x3009;
    case 143: return 0x300A;
    case 144: return 0x500B;
    case 145: return 0x900C;
    case 147: return 0x300E;
    case 150: return 0x3011;
    case 151: return 0x3012;
    case 152: return 0x3013;
    case 153: return 0x0001;  // the Word 6 header mask, which has no Word 97 form
    case 154: return 0x5015;
    case 155: return 0x9016;
    case 156: return 0xB017;
    case 157: return 0xB018;
    case 158: return 0x3019;
    case 160: return 0x501B;
    case 161: return 0x501C;
    case 162: return 0x301D;
    case 164: return 0xB01F;
    case 165: return 0xB020;
    case 166: return 0xB021;
    case 167: return 0xB022;
    case 168: return 0x9023;
    case 169: return 0x9024;
    default: return 0;
    }
}

} // namespace

// Writes just the slots named in the list, so the caller can fill Sep with the unset marker
// beforehand and see what was given, as TSectionTable::At does.
void ApplySepSprms(const TWordFile& F, const uint8_t* P, uint32_t Length, TWordSep& Sep) {
    const bool Word97 = F.Fib.Word97;
    uint32_t At = 0;
    while (At < Length && (!Word97 || At + 1 < Length)) {
        const uint32_t L = SprmLength(P + At, Length - At, Word97);
        if (L == 0) break;
        TSprm S = DecodeSprm(P + At, L, Word97);
        // DecodeSprm has used the table for characters and paragraphs, which does not serve
        // section numbers. The lookup must come before At moves on, as it needs the opcode byte.
        if (!Word97) S.Code = Word6SectionSprm(P[At]);
        At += L;
        auto Set = [&](int Index, int32_t Value) { Sep.V[size_t(Index)] = Value; };
        switch (S.Code) {
        case 0xF203:
        case 0xF204:
            // The first byte is the column and the next two its signed measure; the two opcodes
            // fill width and following space.
            if (S.OpLength >= 3 && S.Op[0] < 64)
                Sep.Columns[S.Op[0]][S.Code == 0xF203 ? 0 : 1] = int16_t(Peek16(S.Op + 1));
            break;
        case 0x3005: Set(13, OpU8(S)); break;
        case 0x3009: Set(12, OpU8(S)); break;
        case 0x300A: Set(9, OpU8(S)); break;
        // The file stores one less than the number of columns, so 0 means a single column.
        case 0x500B: Set(11, OpU16(S) + 1); break;
        case 0x900C: Set(14, OpS16(S)); break;
        case 0x300E: Set(16, OpU8(S)); break;
        case 0x3011: Set(18, OpU8(S)); break;
        case 0x3012: Set(26, OpU8(S)); break;
        case 0x3013: Set(27, OpU8(S)); break;
        case 0x0001: Set(10, OpU8(S)); break;
        case 0x5015: Set(28, OpU16(S)); break;
        case 0x9016: Set(29, OpS16(S)); break;
        case 0xB017: Set(7, OpU16(S)); break;
        case 0xB018: Set(8, OpU16(S)); break;
        case 0x3019: Set(15, OpU8(S)); break;
        case 0x501B: Set(30, OpU16(S)); break;
        case 0x501C: Set(17, OpU16(S)); break;
        case 0x301D: Set(0, OpU8(S)); break;
        case 0xB01F: Set(1, OpU16(S)); break;
        case 0xB020: Set(2, OpU16(S)); break;
        case 0xB021: Set(3, OpS16(S)); break;
        case 0xB022: Set(4, OpS16(S)); break;
        case 0x9023: Set(5, OpS16(S)); break;
        case 0x9024: Set(6, OpS16(S)); break;
        case 0x303B: Set(19, OpU8(S)); break;
        case 0x303C: Set(22, OpU8(S)); break;
        case 0x303E: Set(25, OpU8(S)); break;
        case 0x503F: Set(21, OpU16(S)); break;
        case 0x5040: Set(20, OpU16(S)); break;
        case 0x5041: Set(24, OpU16(S)); break;
        case 0x5042: Set(23, OpU16(S)); break;
        default: break;
        }
    }
}

// ---------------------------------------------------------------------------
// Bin tables

void TBinTable::Read(const TWordFile& F, bool Paragraphs) {
    // The table keeps a pointer to F and reads its stream page by page later, so F must outlive
    // the table.
    File = &F;
    Pap = Paragraphs;
    const std::string Block = FibBlock(F.Fib, Paragraphs ? fpPlcfBtePapx : fpPlcfBteChpx, *F.Table);
    // Page numbers take 4 bytes in Word 97 and 2 in Word 6, so a block of 20 bytes holds two
    // entries in the former.
    const uint64_t Unit = F.Fib.Word97 ? 4 : 2;
    if (Block.size() < 4 + 4 + Unit) return;
    const uint64_t Count = (Block.size() - 4) / (4 + Unit);
    Fcs.resize(Count + 1);
    Pages.resize(Count);
    for (uint64_t I = 0; I <= Count; ++I) Fcs[I] = Get32(Block, 4 * I);
    const uint64_t PagesAt = 4 * (Count + 1);
    // In the 4-byte form only the low 22 bits are the page number, so the rest is masked off.
    for (uint64_t I = 0; I < Count; ++I)
        Pages[I] = Unit == 4 ? (Get32(Block, PagesAt + 4 * I) & 0x3FFFFF) : Get16(Block, PagesAt + 2 * I);
}

// Keeps one 512-byte page at a time. A number whose page does not lie wholly inside the stream
// gives false and leaves the current page in place.
bool TBinTable::LoadPage(int64_t Number) {
    if (Number == PageNumber) return true;
    const std::string& Word = *File->Word;
    const uint64_t At = uint64_t(Number) * 512;
    if (Number < 0 || At + 512 > Word.size()) return false;
    Page.assign(Word, At, 512);
    PageNumber = Number;
    // The remembered run gives offsets into the old page, so it must be dropped.
    HasRun = false;
    return true;
}

// Finds the run that holds Fc in the loaded page and remembers its limits and property list. The
// page has the run boundaries at its start, one record for each run after them, and the run count
// in its last byte.
bool TBinTable::FindInPage(uint32_t Fc) {
    const auto* B = reinterpret_cast<const uint8_t*>(Page.data());
    // The record size of one run. It also sets how many runs fit: 507 / 17 = 29 for Word 97
    // paragraphs, 507 / 11 = 46 for Word 6 ones and 507 / 5 = 101 for characters.
    const uint32_t Bx = Pap ? (File->Fib.Word97 ? 13 : 7) : 1;
    // crun is bounded by what fits the page.
    const uint32_t Crun = std::min<uint32_t>(B[511], (511 - 4) / (4 + Bx));
    if (Crun == 0 || Fc < Peek32(B) || Fc >= Peek32(B + 4 * Crun)) return false;
    uint32_t I = 0;
    while (I + 1 < Crun && Fc >= Peek32(B + 4 * (I + 1))) ++I;
    // The record's first byte counts in words, so 100 means byte 200. Zero means no property list,
    // and the run is still found, with length 0.
    const uint32_t Offset = 2 * uint32_t(B[4 * (Crun + 1) + I * Bx]);
    uint32_t Start = 0, Length = 0;
    if (Offset != 0 && Offset < 511) {
        if (Pap) {
            uint32_t Words = B[Offset];
            Start = Offset + 1;
            // A Word 97 paragraph list may have a zero first, with the real count in the byte
            // after it: 0 then 5 gives 10 bytes starting at Offset + 2.
            if (Words == 0 && File->Fib.Word97 && Offset + 1 < 511) {
                Words = B[Offset + 1];
                Start = Offset + 2;
            }
            Length = 2 * Words;
        } else {
            Length = B[Offset];
            Start = Offset + 1;
        }
        // The property list stays inside the page.
        if (Start >= 511) Length = 0;
        else Length = std::min(Length, 511 - Start);
    }
    // The limits are kept so that Find can answer for other positions in this run without a
    // search.
    RunFirst = Peek32(B + 4 * I);
    RunLim = Peek32(B + 4 * (I + 1));
    RunOffset = Start;
    RunLength = Length;
    HasRun = true;
    return true;
}

// Tries the remembered run, then the bin table, then neighbouring pages. True with a length of 0
// means a run without properties of its own. Props points into the page buffer, so it must be used
// before the next call, which may load another page.
bool TBinTable::Find(uint32_t Fc, const uint8_t** Props, uint32_t* Length) {
    if (!File) return false;
    bool Found = false;
    if (InRun(Fc)) {
        Found = true;
    } else if (!Fallback) {
        // The first entry whose next FC lies beyond Fc.
        const auto It = std::upper_bound(Fcs.begin() + (Fcs.empty() ? 0 : 1), Fcs.end(), Fc);
        // A position at or beyond the last boundary has no entry.
        if (!Fcs.empty() && It != Fcs.end()) {
            const size_t Entry = size_t(It - Fcs.begin()) - 1;
            Found = LoadPage(Pages[Entry]) && FindInPage(Fc);
        }
        // In a file that is not complex, one miss in the bin table gives up on it, and the later
        // calls go by pages alone.
        if (!Found && !File->Fib.Complex) Fallback = true;
    }
    // Looks in the loaded page and then in the one after it, so this suits positions that rise
    // from call to call. Even a miss leaves the next page loaded, and the search does not go back
    // to an earlier one.
    if (!Found && Fallback && PageNumber >= 0) {
        Found = FindInPage(Fc) || (LoadPage(PageNumber + 1) && FindInPage(Fc));
    }
    if (!Found) return false;
    *Props = reinterpret_cast<const uint8_t*>(Page.data()) + RunOffset;
    *Length = RunLength;
    return true;
}

} // namespace wwr
} // namespace qv
