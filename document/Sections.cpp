/*
 * Supplies the page and column arithmetic behind sections, along with the section object that
 * stores the results. Page values start from fixed defaults and are clamped in a fixed order.
 * Column positions are computed on demand from a section format and a text width, and stored
 * unequal widths are rescaled when they no longer fill that width. A section asks its document
 * which section governs the page before measuring columns, so its own page values may not be the
 * ones used.
 */
#include "document/Sections.h"

#include "document/Doc.h"
#include "platform/WinApi.h"

#include <algorithm>

namespace qv {

void InitPageParams(TPageParams& Params) {
    Params = TPageParams{};
    Params.PageWidth = 12240;
    Params.PageHeight = 15840;
    Params.LeftMargin = Params.RightMargin = Params.TopMargin = Params.BottomMargin = 1440;
    Params.HeaderDistance = Params.FooterDistance = 720;
    // Must agree with the width and side margins above: 12240 - 1440 - 1440 = 9360.
    Params.TextWidth = 9360;
    Params.LineNumberStart = 1;
}

namespace {
// Lower bound first, then upper, as page setup has always clamped.
int32_t ClampPageParamValue(int32_t Value, int32_t Low, int32_t High) {
    if (Value < Low) Value = Low;
    if (Value > High) Value = High;
    return Value;
}
} // namespace

// The page size is settled first because the margin limits derive from it, and the left and top
// margins win over their opposites. At least 180 units remain between them: on a width of 1440, a
// left margin of 2000 becomes 1260 and the right one 0. TextWidth is not recomputed here.
void ClampPageParams(TPageParams& P) {
    P.PageWidth = ClampPageParamValue(P.PageWidth, 1440, 31680);
    P.PageHeight = ClampPageParamValue(P.PageHeight, 1440, 31680);
    P.LeftMargin = ClampPageParamValue(P.LeftMargin, 0, P.PageWidth - 180);
    P.RightMargin = ClampPageParamValue(P.RightMargin, 0, P.PageWidth - 180 - P.LeftMargin);
    P.TopMargin = ClampPageParamValue(P.TopMargin, 0, P.PageHeight - 180);
    P.BottomMargin = ClampPageParamValue(P.BottomMargin, 0, P.PageHeight - 180 - P.TopMargin);
    const int32_t MaxDistance = MulDiv(P.PageHeight, 40, 100);
    P.HeaderDistance = ClampPageParamValue(P.HeaderDistance, 0, MaxDistance);
    P.FooterDistance = ClampPageParamValue(P.FooterDistance, 0, MaxDistance);
}

const TSectionFormat DefaultSectionFormat = [] {
    TSectionFormat F{};
    F.BreakKind = sbNewPage;
    F.ColumnCount = 1;
    F.EqualColumns = 1;
    F.ColumnSpacing = 720;
    return F;
}();

// Neighbouring areas meet in the middle of the gap. With a text width of 9360, two equal columns
// and spacing 720, each column is 4320 wide, the second starts at 5040, and both areas meet at
// 4680.
void GetColumnPosition(const TSectionFormat& Format, const TPageParams& Params, int32_t Column, TColumnPosition& Out) {
    Out = TColumnPosition{};
    const int32_t TextWidth = Params.TextWidth;
    // A column count read from a file may be anything; the records hold 64.
    const int32_t Count = std::clamp(Format.ColumnCount, 1, MaxColumns);
    if (Count == 1) {
        Out.Width = TextWidth;
        Out.AreaRight = TextWidth;
        return;
    }
    const int32_t A = std::clamp(Column, 0, Count - 1);
    int32_t PreviousSpace = 0;
    if (Format.EqualColumns) {
        // All gaps together may take at most 70% of the text width, so columns keep some room:
        // three columns at 9360 get gaps of at most 3276.
        const int32_t Space = std::min<int32_t>(Format.ColumnSpacing, int32_t(int64_t(TextWidth) * 7 / 10 / (Count - 1)));
        Out.Width = std::max<int32_t>(0, int32_t((int64_t(TextWidth) - int64_t(Space) * (Count - 1)) / Count));
        Out.SpaceAfter = Space;
        Out.Left = A * (Out.Width + Space);
        PreviousSpace = Space;
    } else {
        int64_t Left = 0;
        for (int32_t I = 0; I < A; ++I) Left += int64_t(Format.Columns[size_t(I)].Width) + Format.Columns[size_t(I)].SpaceAfter;
        Out.Left = int32_t(std::clamp<int64_t>(Left, INT32_MIN, INT32_MAX));
        Out.Width = Format.Columns[size_t(A)].Width;
        Out.SpaceAfter = Format.Columns[size_t(A)].SpaceAfter;
        if (A > 0) PreviousSpace = Format.Columns[size_t(A - 1)].SpaceAfter;
    }
    Out.AreaLeft = Out.Left - (A > 0 ? int32_t(uint32_t(PreviousSpace) / 2) : 0);
    Out.AreaRight = Out.Left + Out.Width + (A < Count - 1 ? int32_t(uint32_t(Out.SpaceAfter) / 2) : 0);
}

// Gaps keep their size and only the widths are scaled, in proportion. Widths 3000 and 6000 with a
// gap of 720 in 9360 share 8640 and become 2880 and 5760.
void FitColumnWidths(TSectionFormat& Format, const TPageParams& Params) {
    if (Format.EqualColumns || Format.ColumnCount < 2) return;
    const int32_t Count = std::min(Format.ColumnCount, MaxColumns);
    int64_t Widths = 0, Spaces = 0;
    for (int32_t I = 0; I < Count; ++I) {
        Widths += Format.Columns[size_t(I)].Width;
        if (I < Count - 1) Spaces += Format.Columns[size_t(I)].SpaceAfter;
    }
    // The sum of widths is the divisor below, so it must be positive and fit 32 bits.
    if (Widths + Spaces == Params.TextWidth || Widths <= 0 || Widths > INT32_MAX) return;
    const int32_t Available = int32_t(std::clamp<int64_t>(Params.TextWidth - Spaces, INT32_MIN, INT32_MAX));
    for (int32_t I = 0; I < Count; ++I) {
        TColumnDef& C = Format.Columns[size_t(I)];
        // Each width is rounded separately, so the total can miss the available width by a few
        // units.
        C.Width = MulDiv(C.Width, Available, int32_t(Widths));
    }
}

bool SameColumnSetup(const TSectionFormat& A, const TSectionFormat& B) {
    if (A.ColumnCount != B.ColumnCount || A.EqualColumns != B.EqualColumns) return false;
    if (A.ColumnCount < 2) return true;
    if (A.EqualColumns) return A.ColumnSpacing == B.ColumnSpacing;
    const int32_t Count = std::min(A.ColumnCount, MaxColumns);
    for (int32_t I = 0; I < Count; ++I) {
        const TColumnDef& X = A.Columns[size_t(I)];
        const TColumnDef& Y = B.Columns[size_t(I)];
        // The space after the last column separates nothing, so a difference there doesn't count.
        if (X.Width != Y.Width || (I < Count - 1 && X.SpaceAfter != Y.SpaceAfter)) return false;
    }
    return true;
}

// Folds another section into a running result for a selection, marking what differs. A column
// count once unset stays unset; fields other than these three keep the destination's values.
void IntersectSectionFormat(TSectionFormat& Destination, const TSectionFormat& Other) {
    if (Destination.ColumnCount != UnsetInt32 && !SameColumnSetup(Destination, Other)) Destination.ColumnCount = UnsetInt32;
    if (Destination.LineBetween != Other.LineBetween) Destination.LineBetween = UnsetInt32;
    if (Destination.EqualColumns != Other.EqualColumns) Destination.EqualColumns = 0x80;
}

const char* ApplyToText(uint8_t Choice) {
    static const char* const Texts[] = {"Whole document", "This point forward", "Selected text", "This section",
                                        "Selected sections"};
    // The choice is the index, so the order of the texts matters; values from 5 up give an empty
    // string.
    return Choice < 5 ? Texts[Choice] : "";
}

TSection::TSection(TDoc* Owner) : TReferenced(RefKindOf), Doc(Owner) {}

void TSection::SetDefaults() {
    SectFormat = DefaultSectionFormat;
    InitPageParams(PageParams);
    PageNumberStyle = 0;
    PageNumberStart = -1;
    FootnoteSettings = TNoteSettings{1, 0, 1, 0};
    EndnoteSettings = TNoteSettings{3, 2, 1, 0};
}

// Copies settings only: the owner, paragraph range, number and page range stay this section's own.
void TSection::Assign(const TSection& Other) {
    SectFormat = Other.SectFormat;
    PageParams = Other.PageParams;
    PageNumberStyle = Other.PageNumberStyle;
    PageNumberStart = Other.PageNumberStart;
    FootnoteSettings = Other.FootnoteSettings;
    EndnoteSettings = Other.EndnoteSettings;
}

void TSection::GetColumnPosition(int32_t Column, TColumnPosition& Out) const {
    // Sections joined by continuous breaks share a page, so the first of the run supplies the text
    // width. Without a document the section uses its own.
    const TSection* PageSection = Doc ? Doc->PageSectionOfPar(FirstPar) : nullptr;
    qv::GetColumnPosition(SectFormat, (PageSection ? PageSection : this)->PageParams, Column, Out);
}

bool TSection::EndsBeforePos(int32_t Par, int32_t Offset) const {
    if (Par > LastPar) return true;
    // A part of a document written for the clipboard ends one paragraph early.
    const int32_t Last = LastPar - (Doc && Doc->Switch(dsWritingClipboardPart) ? 1 : 0);
    // In the last paragraph only the position right at its end counts as past the section, and
    // testing that needs the document for the length.
    return Par == Last && Doc && Offset == Doc->ParLength(Par);
}

} // namespace qv
