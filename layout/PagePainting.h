#pragma once
// The page painter: a page, or any box of it, with everything below it, into a
// device context at a pixel origin. The document view calls it for each visible
// page; previews and printing call it with their own context.
#include "document/Forward.h"
#include "platform/Gdi.h"
#include "platform/Types.h"

#include <cstdint>
#include <vector>

namespace qv {

class TBox;
class TTableBox;
class TPage;

// Paints the box tree (TBox.Paint). Children are painted at (X + the child's pixel
// left, Y + its pixel top). With a fragment only the lines near its ranges are
// painted, and the painted bands go into the current paint's painted region.
void PaintBox(TBox& Box, TDeviceContext& Dc, int32_t X, const TCompoundFragment* Fragment, int32_t Y);

// A piece of a table that continues it below repeated header rows shows those
// rows: while the loan lasts, the header-row cell boxes of the table's first
// piece are lent to it (in front of its own cells, moved sideways by the
// difference of the two pieces' left insets); they are given back, in their
// places, when it ends. Painting and the word list of the pages walk the piece
// under a loan. Any other box borrows nothing.
class THeaderRowLoan {
public:
    explicit THeaderRowLoan(TBox& Box);
    ~THeaderRowLoan();
    THeaderRowLoan(const THeaderRowLoan&) = delete;
    THeaderRowLoan& operator=(const THeaderRowLoan&) = delete;

private:
    static void Shift(TBox& C, int32_t Twips, int32_t Pixels);
    TTableBox* FPiece = nullptr;
    std::vector<TBox*> FCells;
    int32_t FTwips = 0, FPixels = 0;
};

// For the paint of a page whose tables continue below repeated header rows: the
// floating shapes anchored in those header rows, taken from the page of each
// table's first piece, are lent to this page (added to its shape list; those
// placed relative to their paragraph or line moved by the distance between the
// two table pieces) and given back, in their places, when the loan ends.
class THeaderRowShapeLoan {
public:
    explicit THeaderRowShapeLoan(TPage& Page);
    ~THeaderRowShapeLoan();
    THeaderRowShapeLoan(const THeaderRowShapeLoan&) = delete;
    THeaderRowShapeLoan& operator=(const THeaderRowShapeLoan&) = delete;

private:
    struct TLent {
        TShape* Shape;
        int32_t Dx, Dy;
    };
    TPage* FPage = nullptr;
    std::vector<TLent> FLent;
};

// Table borders of a table box, merged into maximal segments, weaker borders
// first (TableBorders.cpp).
void PaintTableBorders(TTableBox& Table, TDeviceContext& Dc, int32_t X, int32_t Y);

// The header/footer label texts by slot, then "Header", "Footer", the section
// form and "Same as Previous".
const char* HeaderFooterLabelText(int32_t Index);
// The label a page shows above its header (Footer false) or below its footer
// while headers and footers are edited.
std::string HeaderFooterLabel(TDoc& Doc, TPage& Page, int32_t PageIndex, bool Footer);

// Colour of the margin corners: each channel moves by 4 (down from 64 on, else up);
// white stays.
TColor MarginCornerColor(TColor Color);

} // namespace qv
