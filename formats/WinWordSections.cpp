// The Word binary reader's sections: the section table (PlcfSed), the section
// property lists (SEPX) and the document's sections filled from them.
#include "document/Doc.h"
#include "document/Sections.h"
#include "formats/WinWordInternal.h"

#include <algorithm>

namespace qv {
namespace wwr {

namespace {

// A value's index here is the slot that ApplySepSprms writes and FillSection reads, so the three
// must change together. UnsetInt32 marks a slot without a default; FillSection then leaves the
// section's own value alone. Slot 11, the column count, starts at 0 and becomes 1 through the
// clamp there.
constexpr int32_t SepDefaults[WordSepCount] = {1,    12240, 15840, 1800, 1800, 1440, 1440, 720, 720, 0, 0,
                                               0,    2,     1,     720,  0,    0,    1,    0,   UnsetInt32,
                                               UnsetInt32, UnsetInt32, UnsetInt32, UnsetInt32, UnsetInt32,
                                               UnsetInt32, 1,     0,     0,    0,    0};

} // namespace

// The block holds Count + 1 positions of 4 bytes, then Count entries of 12 bytes, so 36 bytes give
// two sections. Both vectors are appended to, so the table must be empty on entry; a block too
// short for one section adds nothing.
void TSectionTable::Read(const TWordFile& F) {
    const std::string Plc = FibBlock(F.Fib, fpPlcfSed, *F.Table);
    if (Plc.size() < 4 + 4 + 12) return;
    const uint64_t Count = (Plc.size() - 4) / 16;
    for (uint64_t I = 0; I <= Count; ++I) Cps.push_back(int32_t(Get32(Plc, 4 * I)));
    const uint64_t SedAt = 4 * (Count + 1);
    for (uint64_t I = 0; I < Count; ++I) Fcs.push_back(Get32(Plc, SedAt + 12 * I + 2));
}

// Needs Cps in ascending order. With Cps 0, 50, 120 the answer is true for 50 and false for 0 and
// 120.
bool TSectionTable::EndsSectionAt(int64_t CpAfter) const {
    // The last CP is the end of the text, not a break.
    if (Cps.size() < 3) return false;
    return std::binary_search(Cps.begin() + 1, Cps.end() - 1, CpAfter);
}

TWordSep TSectionTable::At(TWordFile& F, int64_t Cp) const {
    TWordSep Sep;
    std::copy(std::begin(SepDefaults), std::end(SepDefaults), Sep.V.begin());
    if (Fcs.empty()) return Sep;
    // A negative Cp asks for the last section.
    size_t Index = Fcs.size() - 1;
    if (Cp >= 0) {
        const auto It = std::upper_bound(Cps.begin() + 1, Cps.end(), Cp);
        if (It == Cps.end()) return Sep;
        Index = size_t(It - Cps.begin()) - 1;
    }
    const uint32_t Fc = Fcs[Index];
    const std::string& Word = *F.Word;
    if (Fc == 0xFFFFFFFFu || uint64_t(Fc) + 2 > Word.size()) return Sep;
    const uint64_t Length = Get16(Word, Fc);
    if (Fc + 2 + Length > Word.size()) return Sep;
    TWordSep Read;
    // Filled with the unset marker so that just the slots named in the property list replace the
    // defaults below.
    Read.V.fill(UnsetInt32);
    ApplySepSprms(F, reinterpret_cast<const uint8_t*>(Word.data()) + Fc + 2, uint32_t(Length), Read);
    for (int I = 0; I < WordSepCount; ++I)
        if (Read.V[size_t(I)] != UnsetInt32) Sep.V[size_t(I)] = Read.V[size_t(I)];
    Sep.Columns = Read.Columns;
    return Sep;
}

// Code 1 and unknown codes give -1, which callers must be ready for.
int32_t BreakKindOf(const TWordSep& Sep) {
    switch (Sep.V[12]) {
    case 0: return sbContinuous;
    case 2: return sbNewPage;
    case 3: return sbEvenPage;
    case 4: return sbOddPage;
    default: return -1;
    }
}

void FillSection(TWordFile&, TSection& Section, const TWordSep& Sep) {
    const auto& V = Sep.V;
    TPageParams& P = Section.PageParams;
    P.PageWidth = V[1];
    P.PageHeight = V[2];
    P.Orientation = V[0] != 1 ? 1 : 0;
    P.LeftMargin = V[3];
    P.RightMargin = V[4];
    // A negative top or bottom margin is kept whatever the header's height.
    P.TopMargin = std::abs(V[5]);
    P.BottomMargin = std::abs(V[6]);
    P.HeaderDistance = V[7];
    P.FooterDistance = V[8];
    P.TitlePage = uint8_t(V[9] != 0);
    P.NoEndnotesHere = uint8_t(V[26] == 0);
    if (V[28] != UnsetInt32) P.LineNumberCountBy = V[28] >= 0 && V[28] <= 100 ? V[28] : 0;
    if (V[27] != UnsetInt32) P.LineNumberRestart = uint8_t(std::clamp(V[27], 0, 2));
    if (V[29] != UnsetInt32) P.LineNumberDistance = V[29] >= 0 && V[29] <= 31680 ? V[29] : 0;
    if (V[30] != UnsetInt32) P.LineNumberStart = V[30] + 1 >= 1 && V[30] + 1 <= 32767 ? V[30] + 1 : 1;
    ClampPageParams(P);
    // Taken after the clamp, so that it agrees with the page size and margins finally kept.
    P.TextWidth = P.PageWidth - P.LeftMargin - P.RightMargin;

    TSectionFormat& S = Section.SectFormat;
    S.ColumnCount = std::clamp(V[11], 1, MaxColumns);
    S.EqualColumns = uint8_t(V[13] != 0);
    S.ColumnSpacing = std::max(0, V[14]);
    S.LineBetween = V[15];
    for (int I = 0; I < MaxColumns; ++I) {
        S.Columns[size_t(I)].Width = std::max(0, Sep.Columns[size_t(I)][0]);
        S.Columns[size_t(I)].SpaceAfter = std::max(0, Sep.Columns[size_t(I)][1]);
    }
    switch (V[16]) {
    case 1: Section.PageNumberStyle = 4; break;
    case 2: Section.PageNumberStyle = 3; break;
    case 3: Section.PageNumberStyle = 2; break;
    case 4: Section.PageNumberStyle = 1; break;
    default: Section.PageNumberStyle = 0; break;
    }
    // The start number counts only when the restart flag in slot 18 is set; -1 stands for no
    // restart.
    Section.PageNumberStart = V[18] ? V[17] : -1;
    if (V[19] != UnsetInt32) Section.FootnoteSettings.Placement = V[19] == 0 ? 1 : V[19];
    if (V[20] != UnsetInt32) Section.FootnoteSettings.NumberStyle = V[20];
    if (V[21] != UnsetInt32) Section.FootnoteSettings.StartNumber = std::clamp(V[21], 1, 16383);
    if (V[22] != UnsetInt32) Section.FootnoteSettings.RestartMode = std::clamp(V[22], 0, 2);
    if (V[23] != UnsetInt32) Section.EndnoteSettings.NumberStyle = V[23];
    if (V[24] != UnsetInt32) Section.EndnoteSettings.StartNumber = std::clamp(V[24], 1, 16383);
    if (V[25] != UnsetInt32) Section.EndnoteSettings.RestartMode = std::clamp(V[25], 0, 2);
}

} // namespace wwr
} // namespace qv
