/*
 * Holds one working copy of the properties per picture and turns each change made in a dialog into
 * edits on these copies. Merge walks the copies and reports the values on which they agree. The
 * Set and Choose methods loop over the same copies and skip shapes a setting does not concern.
 * Floating shapes are sized by a stored rectangle, inline ones by a scale on their natural size,
 * so most size code has two branches. The ratios in Aspect must match the copies before a locked
 * size change, and are recomputed when wrapping or the lock changes. The last function builds an
 * information text from the pictures alone.
 */
#include "panels/PictureFormatLogic.h"

#include "document/DocGraphic.h"
#include "foundation/Files.h"
#include "foundation/PNG.h"
#include "foundation/Utils.h"
#include "layout/ShapeRebase.h"
#include "platform/Jpeg.h"
#include "platform/WinApi.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace qv {

// The position in this table is the index that WrapPicture returns and SetWrapStyle accepts, so
// the order must not change alone. The last two entries share wrap kind 3 and differ only in
// Behind.
const std::array<TShpWrapStyle, 7> ShpWrapStyles = {{
    {"&In line\rwith text", 0, false},
    {"S&quare", 2, false},
    {"Ti&ght", 4, true},
    {"Thro&ugh", 5, true},
    {"T&op and\rbottom", 1, false},
    {"Behin&d\rtext", 3, true},
    {"In &front\rof text", 3, false},
}};

// The stored number is not the list position: 3 does not occur, so the fourth item stores 4.
const std::array<TShpRelItem, 7> ShpHorRelItems = {{
    {"Margin", 0}, {"Page", 1}, {"Column", 2}, {"Left margin", 4}, {"Right margin", 5}, {"Inside margin", 6},
    {"Outside margin", 7},
}};

// Numbers match the horizontal list, but 2, 4 and 5 carry vertical names.
const std::array<TShpRelItem, 7> ShpVerRelItems = {{
    {"Margin", 0}, {"Page", 1}, {"Paragraph", 2}, {"Top margin", 4}, {"Bottom margin", 5}, {"Inside margin", 6},
    {"Outside margin", 7},
}};

namespace {

// Merges one shape's value into a shared one: the first value is taken, a
// different later one makes it mixed.
void PfMerge(int32_t& Slot, int32_t Value, bool First) {
    // The first value needs its own flag because a slot starts out as ShpMixed. Once mixed, a slot
    // stays mixed: for 5, 7, 5 it goes 5, mixed, mixed.
    if (First) Slot = Value;
    else if (Slot != Value) Slot = ShpMixed;
}

// Clamping comes before rounding, so the result fits 32 bits even when a ratio yields a huge
// value.
int32_t PfRound(double V) { return int32_t(std::lround(std::clamp(V, -2e9, 2e9))); }

} // namespace

// The stored rectangle counts only when all four edges are set; a single unset edge selects the
// fallback. There a goal width of 2880 at ScaleX 50 gives a right edge of 1440. A scale of zero or
// less is taken as 100.
TRect ShpRectOf(const TShapeProps& P) {
    const TRect& R = P.StoredRect;
    if (R.Left != ShapePropUnset && R.Top != ShapePropUnset && R.Right != ShapePropUnset && R.Bottom != ShapePropUnset)
        return R;
    return TRect{0, 0, MulDiv(std::max(0, P.GoalWidth), P.ScaleX > 0 ? P.ScaleX : 100, 100),
                 MulDiv(std::max(0, P.GoalHeight), P.ScaleY > 0 ? P.ScaleY : 100, 100)};
}

int32_t TShpMerged::WrapPicture() const {
    if (WrapKind == ShpMixed) return -1;
    for (size_t I = 0; I < ShpWrapStyles.size(); ++I) {
        if (ShpWrapStyles[I].WrapKind != WrapKind) continue;
        // Wrap kind 3 belongs to entries 5 and 6, so the table search alone would stop at 5. The
        // merged Behind value decides, and if the shapes disagree on it no picture is selected.
        if (WrapKind == 3) {
            if (Behind == ShpMixed) return -1;
            return Behind > 0 ? 5 : 6;
        }
        return int32_t(I);
    }
    return -1;
}

// Both lists are kept by reference, so they must outlive this object. They run in parallel:
// Shapes[I] and Props[I] describe the same picture.
TShpFormatData::TShpFormatData(const std::vector<TShape*>& AShapes, std::vector<TShapeProps>& AProps)
    : Shapes(AShapes), Props(AProps) {
    ComputeAspectRatios();
}

void TShpFormatData::ComputeAspectRatios() {
    Aspect.assign(Props.size(), 1.0);
    for (size_t I = 0; I < Props.size(); ++I) {
        const TShapeProps& P = Props[I];
        double W, H;
        if (Floating(I)) {
            const TRect R = ShpRectOf(P);
            W = R.Right - R.Left;
            H = R.Bottom - R.Top;
        } else {
            // The percent factor is left in both products because it cancels in the ratio: a 2000
            // by 1000 picture at 50 and 100 percent gives 100000 / 100000 = 1.0.
            W = double(P.GoalWidth) * P.ScaleX;
            H = double(P.GoalHeight) * P.ScaleY;
        }
        // A missing width or height gives 1.0, so later divisions by the ratio stay defined.
        Aspect[I] = W > 0 && H > 0 ? W / H : 1.0;
    }
}

// Every slot is merged over all shapes, with the size taken from the rectangle or from the scale
// depending on the shape. The result is a snapshot and changes nothing in the copies.
TShpMerged TShpFormatData::Merge() const {
    TShpMerged M;
    bool FirstInline = true;
    for (size_t I = 0; I < Props.size(); ++I) {
        const TShapeProps& P = Props[I];
        const bool First = I == 0;
        PfMerge(M.WrapKind, P.WrapKind, First);
        PfMerge(M.WrapSide, P.WrapSide, First);
        PfMerge(M.Behind, P.GetProp(spBehindDocument) > 0 ? 1 : 0, First);
        // The property holds 635 units per twip, so 114300 shows as 180. SetDistance multiplies by
        // the same factor.
        PfMerge(M.DistLeft, P.GetProp(spDxWrapDistLeft) / 635, First);
        PfMerge(M.DistTop, P.GetProp(spDyWrapDistTop) / 635, First);
        PfMerge(M.DistRight, P.GetProp(spDxWrapDistRight) / 635, First);
        PfMerge(M.DistBottom, P.GetProp(spDyWrapDistBottom) / 635, First);
        PfMerge(M.PosH, P.GetProp(spPosH), First);
        PfMerge(M.PosRelH, P.GetProp(spPosRelH), First);
        PfMerge(M.PosV, P.GetProp(spPosV), First);
        PfMerge(M.PosRelV, P.GetProp(spPosRelV), First);
        PfMerge(M.Lock, Locked(I) ? 1 : 0, First);
        // At least 1, because these are the divisors for the scale of a floating shape.
        const int32_t GoalW = std::max(1, P.GoalWidth), GoalH = std::max(1, P.GoalHeight);
        M.MaxNaturalWidth = std::max(M.MaxNaturalWidth, P.GoalWidth);
        M.MaxNaturalHeight = std::max(M.MaxNaturalHeight, P.GoalHeight);
        if (Floating(I)) {
            const TRect R = ShpRectOf(P);
            PfMerge(M.Left, R.Left, First);
            PfMerge(M.Top, R.Top, First);
            PfMerge(M.Width, R.Right - R.Left, First);
            PfMerge(M.Height, R.Bottom - R.Top, First);
            // The scale a floating picture shows follows from its rectangle.
            PfMerge(M.ScaleX, MulDiv(R.Right - R.Left, 100, GoalW), First);
            PfMerge(M.ScaleY, MulDiv(R.Bottom - R.Top, 100, GoalH), First);
            M.AllInline = false;
        } else {
            // An inline shape has no position of its own. Merging the mixed value makes the corner
            // mixed for the whole selection, even when the other shapes agree.
            PfMerge(M.Left, ShpMixed, First);
            PfMerge(M.Top, ShpMixed, First);
            PfMerge(M.Width, MulDiv(P.GoalWidth, P.ScaleX, 100), First);
            PfMerge(M.Height, MulDiv(P.GoalHeight, P.ScaleY, 100), First);
            PfMerge(M.ScaleX, P.ScaleX, First);
            PfMerge(M.ScaleY, P.ScaleY, First);
            // The zoom is compared among inline shapes only, so it needs its own first flag: shape
            // 0 may be floating. After 255 neither 0 nor 1 can match, so mixed stays mixed.
            if (FirstInline) M.Zoom = P.FitToPage ? 1 : 0;
            else if (M.Zoom != (P.FitToPage ? 1 : 0)) M.Zoom = 255;
            FirstInline = false;
            M.AnyInline = true;
        }
    }
    // The loop never ran for an empty list, and the initial true would claim inline shapes that do
    // not exist.
    if (Props.empty()) M.AllInline = false;
    return M;
}

void TShpFormatData::SetWrapStyle(int32_t Index) {
    if (Index < 0 || Index >= int32_t(ShpWrapStyles.size())) return;
    const TShpWrapStyle& Style = ShpWrapStyles[size_t(Index)];
    for (size_t I = 0; I < Props.size(); ++I) {
        TShapeProps& P = Props[I];
        TShape& Shape = *Shapes[I];
        // These two kinds need a wrap polygon. The default one is set when there is no picture to
        // trace or the tracing left none.
        if (Style.WrapKind == 4 || Style.WrapKind == 5) {
            // A polygon of the shape's own is kept; otherwise one is traced from the picture.
            if (!P.HasWrapPolygon()) {
                if (Shape.Picture) Shape.Picture->TraceWrapContour(P.WrapPolygon);
                if (!P.HasWrapPolygon()) P.SetDefaultWrapPolygon();
            }
        }
        if (Style.Behind) P.SetProp(spBehindDocument, 1);
        else P.DeleteProp(spBehindDocument);
        // SetFloating runs only when the shape crosses between inline and floating. The test reads
        // the old wrap kind, so it must come before the assignment below.
        if ((P.WrapKind == 0) != (Style.WrapKind == 0)) P.SetFloating(Shape, Style.WrapKind != 0);
        P.WrapKind = Style.WrapKind;
    }
    // A shape that crossed over now takes its size from the other source, so the ratios are worked
    // out again.
    ComputeAspectRatios();
}

void TShpFormatData::SetWrapSide(int32_t Side) {
    for (size_t I = 0; I < Props.size(); ++I)
        if (Floating(I)) Props[I].WrapSide = std::clamp(Side, 0, 3);
}

// The product is formed in 64 bits and then limited, since anything above 3381864 twips would
// overflow 32 bits. Negative distances become 0, and inline shapes are left alone.
void TShpFormatData::SetDistance(int32_t PropId, int32_t Twips) {
    for (size_t I = 0; I < Props.size(); ++I)
        if (Floating(I)) Props[I].SetProp(PropId, int32_t(std::clamp<int64_t>(int64_t(Twips) * 635, 0, INT32_MAX)));
}

void TShpFormatData::ChooseAlignment(bool Vertical) {
    const int32_t Pos = Vertical ? spPosV : spPosH, Rel = Vertical ? spPosRelV : spPosRelH;
    for (size_t I = 0; I < Props.size(); ++I) {
        if (!Floating(I)) continue;
        const int32_t Now = Props[I].GetProp(Pos);
        // Positions 1 to 3 are the alignments SetAlignment can store. A shape that has one keeps
        // it together with its reference.
        if (Now >= 1 && Now <= 3) continue;
        Props[I].SetProp(Pos, 1);
        Props[I].SetProp(Rel, 0);
    }
}

// The list index is limited to 0 to 2 before 1 is added, so an index of -1, an empty choice,
// stores 1.
void TShpFormatData::SetAlignment(bool Vertical, int32_t Index) {
    for (size_t I = 0; I < Props.size(); ++I)
        if (Floating(I)) Props[I].SetProp(Vertical ? spPosV : spPosH, std::clamp(Index, 0, 2) + 1);
}

void TShpFormatData::SetAlignRelation(bool Vertical, int32_t Number) {
    for (size_t I = 0; I < Props.size(); ++I)
        if (Floating(I)) Props[I].SetProp(Vertical ? spPosRelV : spPosRelH, Number);
}

void TShpFormatData::ChooseAbsolute(bool Vertical, int32_t Number) {
    const int32_t Pos = Vertical ? spPosV : spPosH;
    for (size_t I = 0; I < Props.size(); ++I) {
        if (!Floating(I)) continue;
        // The button on a picture placed absolutely already changes nothing.
        if (Number < 0 && Props[I].GetProp(Pos) == 0) continue;
        // A reference picked from the list reaches this call even for a shape already placed
        // absolutely, since its rectangle must then be restated against the new reference.
        RebaseShapeRect(*Shapes[I], Props[I], Vertical, Number < 0 ? 2 : Number);
    }
}

// Moves one edge and carries the opposite one along, so the size is kept: left 100, right 500
// moved to 300 gives right 700. A shape without a stored rectangle gets one here.
void TShpFormatData::SetAbsolutePosition(bool Vertical, int32_t Twips) {
    for (size_t I = 0; I < Props.size(); ++I) {
        if (!Floating(I)) continue;
        TShapeProps& P = Props[I];
        TRect R = ShpRectOf(P);
        if (Vertical) R = TRect{R.Left, Twips, R.Right, Twips + (R.Bottom - R.Top)};
        else R = TRect{Twips, R.Top, Twips + (R.Right - R.Left), R.Bottom};
        P.StoredRect = R;
    }
}

// Solves GoalW * ScaleX / (GoalH * ScaleY) = Aspect for ScaleY. With a 2000 by 1000 picture, ratio
// 1.0 and ScaleX 80, ScaleY becomes 160. The minimum scale takes precedence over the ratio.
void TShpFormatData::FollowScaleY(size_t I) {
    TShapeProps& P = Props[I];
    const double GoalW = std::max(1, P.GoalWidth), GoalH = std::max(1, P.GoalHeight);
    if (Locked(I)) P.ScaleY = std::max(ShpMinScale, PfRound(GoalW * P.ScaleX / (GoalH * Aspect[I])));
}

// The same equation solved for ScaleX. Only one of the two runs per change, so they do not feed
// each other.
void TShpFormatData::FollowScaleX(size_t I) {
    TShapeProps& P = Props[I];
    const double GoalW = std::max(1, P.GoalWidth), GoalH = std::max(1, P.GoalHeight);
    if (Locked(I)) P.ScaleX = std::max(ShpMinScale, PfRound(GoalH * P.ScaleY * Aspect[I] / GoalW));
}

// A floating shape keeps its top left corner and moves the right edge; with the lock, 1440 twips
// at ratio 1.5 give a height of 960. An inline shape stores a percentage instead: 1440 on a
// natural width of 2880 is 50. The ratio is not recomputed here, so repeated changes do not add up
// rounding errors.
void TShpFormatData::WidthOf(size_t I, int32_t Twips) {
    TShapeProps& P = Props[I];
    if (Floating(I)) {
        TRect R = ShpRectOf(P);
        R.Right = R.Left + Twips;
        if (Locked(I)) R.Bottom = R.Top + PfRound(Twips / Aspect[I]);
        P.StoredRect = R;
        return;
    }
    P.ScaleX = std::max(ShpMinScale, PfRound(double(Twips) * 100 / std::max(1, P.GoalWidth)));
    FollowScaleY(I);
}

// Mirrors WidthOf: here the height leads, and a locked width is the height times the ratio.
void TShpFormatData::HeightOf(size_t I, int32_t Twips) {
    TShapeProps& P = Props[I];
    if (Floating(I)) {
        TRect R = ShpRectOf(P);
        R.Bottom = R.Top + Twips;
        if (Locked(I)) R.Right = R.Left + PfRound(Twips * Aspect[I]);
        P.StoredRect = R;
        return;
    }
    P.ScaleY = std::max(ShpMinScale, PfRound(double(Twips) * 100 / std::max(1, P.GoalHeight)));
    FollowScaleX(I);
}

void TShpFormatData::SetWidth(int32_t Twips) {
    for (size_t I = 0; I < Props.size(); ++I) WidthOf(I, Twips);
}

void TShpFormatData::SetHeight(int32_t Twips) {
    for (size_t I = 0; I < Props.size(); ++I) HeightOf(I, Twips);
}

void TShpFormatData::SetScaleX(int32_t Percent) {
    for (size_t I = 0; I < Props.size(); ++I) {
        TShapeProps& P = Props[I];
        if (Floating(I)) {
            // For a floating shape the percentage is turned into a width, the reverse of what
            // Merge does to show its scale. Going through WidthOf also applies the lock.
            WidthOf(I, MulDiv(std::max(0, P.GoalWidth), Percent, 100));
            continue;
        }
        P.ScaleX = std::max(ShpMinScale, Percent);
        FollowScaleY(I);
    }
}

void TShpFormatData::SetScaleY(int32_t Percent) {
    for (size_t I = 0; I < Props.size(); ++I) {
        TShapeProps& P = Props[I];
        if (Floating(I)) {
            HeightOf(I, MulDiv(std::max(0, P.GoalHeight), Percent, 100));
            continue;
        }
        P.ScaleY = std::max(ShpMinScale, Percent);
        FollowScaleX(I);
    }
}

// Width and height may have been changed separately while unlocked, so the ratio to keep is taken
// from the present size.
void TShpFormatData::SetLock(bool On) {
    for (TShapeProps& P : Props) P.SetProp(spLockAspectRatio, On ? 1 : 0);
    ComputeAspectRatios();
}

void TShpFormatData::SetZoomToPage(bool On) {
    for (size_t I = 0; I < Props.size(); ++I)
        if (!Floating(I)) Props[I].FitToPage = On ? 1 : 0;
}

std::string ShpPictureInfo(const std::vector<TShape*>& Shapes) {
    static const char* const Names[3] = {"JPEG", "PNG", "metafile"};
    std::array<int32_t, 3> Counts{};   // by name order: JPEG, PNG, metafile
    int64_t Bytes = 0;
    int32_t PixelW = -1, PixelH = -1;
    // Starts true only if there is a shape, and once cleared is never set again.
    bool OnePixelSize = !Shapes.empty();
    for (TShape* S : Shapes) {
        TDocGraphic* G = S ? S->Picture.get() : nullptr;
        const uint8_t Kind = G ? G->Kind : pkNone;
        if (Kind == pkJpeg) ++Counts[0];
        else if (Kind == pkPng) ++Counts[1];
        else if (Kind == pkMetafile) ++Counts[2];
        // Only pictures with a file name add to the sum, and a negative size counts as 0. Two
        // shapes using the same file count it twice.
        if (G && !G->FileName.empty()) Bytes += std::max<int64_t>(0, GetFileSizeByName(G->FileName));
        int32_t W = -1, H = -1;
        if (G && (Kind == pkPng || Kind == pkJpeg)) {
            // Loaded to be measured; let go again when pictures take too much memory.
            G->SetUnloaded(false);
            if (Kind == pkPng && G->PngImage) W = G->PngImage->Width, H = G->PngImage->Height;
            if (Kind == pkJpeg && G->JpegImage) W = G->JpegImage->Width(), H = G->JpegImage->Height();
            if (PictureMemoryExceeded()) G->SetUnloaded(true);
        }
        // A shape that could not be measured has width -1 and drops the pixel line. The PixelW
        // test lets the first shape through, as there is nothing to compare it with yet.
        if (W < 0 || (PixelW >= 0 && (W != PixelW || H != PixelH))) OnePixelSize = false;
        PixelW = W;
        PixelH = H;
    }
    std::string Formats;
    int32_t Kinds = 0;
    // Counts the formats that occur, not the pictures. One format is named alone; one JPEG and two
    // PNG pictures give "JPEG (1), PNG (2)".
    for (int32_t C : Counts) Kinds += C > 0 ? 1 : 0;
    if (Kinds == 1) {
        for (size_t I = 0; I < 3; ++I)
            if (Counts[I] > 0) Formats = Names[I];
    } else {
        for (size_t I = 0; I < 3; ++I) {
            if (Counts[I] == 0) continue;
            if (!Formats.empty()) Formats += ", ";
            Formats += std::string(Names[I]) + " (" + std::to_string(Counts[I]) + ")";
        }
    }
    std::string Text = std::string(Kinds == 1 ? "Graphic format" : "Graphic formats") + ": " + Formats + "\r\r";
    Text += std::string(Shapes.size() == 1 ? "Graphic file size" : "Total graphic file size") + ": " +
            FormatGroupedNumber(double(Bytes)) + " bytes\r\r";
    if (OnePixelSize)
        Text += "Original size in pixels: " + std::to_string(PixelW) + " x " + std::to_string(PixelH);
    return Text;
}

} // namespace qv
