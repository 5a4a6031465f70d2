/*
 * Keeps a shape's properties as a flat list of id and value pairs, and works out from them and the
 * page rectangle how the shape is placed, sized, dragged and ordered. Property edits go through
 * SetProp, which keeps defaults out of the list, or PutPropFirst, which bypasses that rule.
 * Switching between inline and floating rewrites the list and converts between goal size with
 * scale and a stored rectangle. Loading from RTF and finding the anchor's place rely on hooks that
 * start out null, so both have a fallback. Finding the anchor line may paginate the document
 * further.
 */
#include "document/Shape.h"

#include "document/Doc.h"
#include "document/Line.h"
#include "document/Par.h"
#include "foundation/Constants.h"
#include "foundation/Files.h"
#include "foundation/PNG.h"
#include "foundation/Units.h"
#include "platform/Jpeg.h"
#include "platform/WinApi.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace qv {

// Four corners as x, y pairs on a 0 to 21600 box. HasWrapPolygon compares against these values in
// this order, so the same box starting at another corner counts as a custom polygon.
const std::array<int32_t, 8> DefaultWrapPolygon = {21600, 0, 21600, 21600, 0, 21600, 0, 0};
TShapePropsRtfLoader ShapePropsRtfLoader = nullptr;
TShapeAnchorPlacement ShapeAnchorPlacement = nullptr;
// Not owned; the shape's destructor clears it. While set, GetHandleRects gives no handles for any
// shape of the same document.
const TShape* WrapPointEditingShape = nullptr;

bool IsKnownShapeProp(int32_t Id) { return !ShapePropNameById(Id).empty(); }

// Eight pixels at 96 dpi, scaled with the screen: 12 at 144 dpi. The floor of 1 keeps the handles
// from vanishing at very low resolutions.
int32_t ShapeHandleSize() { return std::max(1, 8 * ScreenDpi / 96); }

// ---------------------------------------------------------------------------
// TShapeProps

bool TShapeProps::HasProp(int32_t Id) const {
    for (size_t I = 0; I + 1 < Pairs.size(); I += 2)
        if (Pairs[I] == Id) return true;
    return false;
}

int32_t TShapeProps::GetProp(int32_t Id, int32_t Fallback) const {
    for (size_t I = 0; I + 1 < Pairs.size(); I += 2)
        if (Pairs[I] == Id) return Pairs[I + 1];
    return Fallback;
}

// Falls back to the property's own default, which is what makes it possible for SetProp to leave
// default values out.
int32_t TShapeProps::GetProp(int32_t Id) const {
    for (size_t I = 0; I + 1 < Pairs.size(); I += 2)
        if (Pairs[I] == Id) return Pairs[I + 1];
    return ShapePropDefault(Id);
}

// Storing a default value removes the pair, so HasProp can be false right after a call. Use
// GetProp to learn the effective value and HasProp only to learn whether something was stored.
void TShapeProps::SetProp(int32_t Id, int32_t Value) {
    bool Unset = Value == ShapePropUnset;
    // These two properties are stored even at their default value, so an explicit choice stays
    // distinguishable from none.
    if (!Unset && Id != spLockAspectRatio && Id != spLayoutInCell && Value == ShapePropDefault(Id)) Unset = true;
    for (size_t I = Pairs.size(); I >= 2; I -= 2) {
        if (Pairs[I - 2] != Id) continue;
        if (Unset) Pairs.erase(Pairs.begin() + std::ptrdiff_t(I - 2), Pairs.begin() + std::ptrdiff_t(I));
        else Pairs[I - 1] = Value;
        return;
    }
    if (Unset) return;
    // A new pair goes before the first one whose id is not smaller.
    size_t At = 0;
    while (At + 1 < Pairs.size() && Pairs[At] < Id) At += 2;
    Pairs.insert(Pairs.begin() + std::ptrdiff_t(At), {Id, Value});
}

void TShapeProps::DeleteProp(int32_t Id) {
    // Walking backwards means an erase shifts only pairs that were already visited, so duplicates
    // of the id all go.
    for (size_t I = Pairs.size(); I >= 2; I -= 2)
        if (Pairs[I - 2] == Id) Pairs.erase(Pairs.begin() + std::ptrdiff_t(I - 2), Pairs.begin() + std::ptrdiff_t(I));
}

// Places the pair ahead of the others whatever its id, and stores it even if it equals the
// default.
void TShapeProps::PutPropFirst(int32_t Id, int32_t Value) {
    DeleteProp(Id);
    Pairs.insert(Pairs.begin(), {Id, Value});
}

// A field added to the properties has to be added here and in Equals, or copies will lose it and
// changes to it will go unnoticed.
void TShapeProps::Assign(const TShapeProps& Other) {
    Pairs = Other.Pairs;
    GoalWidth = Other.GoalWidth;
    GoalHeight = Other.GoalHeight;
    ScaleX = Other.ScaleX;
    ScaleY = Other.ScaleY;
    FitToPage = Other.FitToPage;
    FitToPageScale = Other.FitToPageScale;
    WrapKind = Other.WrapKind;
    WrapSide = Other.WrapSide;
    WrapPolygon.Assign(Other.WrapPolygon.Data, Other.WrapPolygon.Size);
    ZOrder = Other.ZOrder;
    StoredRect = Other.StoredRect;
}

// Pairs are compared in stored order, so the same properties in a different order count as
// unequal. The size test before memcmp avoids passing it the data pointer of an empty polygon.
bool TShapeProps::Equals(const TShapeProps& Other) const {
    return GoalWidth == Other.GoalWidth && GoalHeight == Other.GoalHeight && ScaleX == Other.ScaleX &&
           ScaleY == Other.ScaleY && FitToPage == Other.FitToPage && FitToPageScale == Other.FitToPageScale &&
           WrapKind == Other.WrapKind && WrapSide == Other.WrapSide && WrapPolygon.Size == Other.WrapPolygon.Size &&
           (WrapPolygon.Size == 0 || std::memcmp(WrapPolygon.Data, Other.WrapPolygon.Data, size_t(WrapPolygon.Size)) == 0) &&
           ZOrder == Other.ZOrder && StoredRect == Other.StoredRect && Pairs == Other.Pairs;
}

// A point takes 8 bytes, so under 24 bytes there are fewer than three points and no area. The
// default box also answers false, since it says nothing beyond the shape's own rectangle.
bool TShapeProps::HasWrapPolygon() const {
    if (WrapPolygon.Size < 24) return false;
    if (WrapPolygon.Size != int32_t(sizeof(DefaultWrapPolygon))) return true;
    for (int32_t I = 0; I < 8; ++I)
        if (WrapPolygon.IntAt(I * 4) != DefaultWrapPolygon[size_t(I)]) return true;
    return false;
}

void TShapeProps::SetDefaultWrapPolygon() {
    WrapPolygon.Clear();
    for (int32_t V : DefaultWrapPolygon) WrapPolygon.AppendInt(V);
}

void TShapeProps::AddWrapPoint(int32_t X, int32_t Y) {
    WrapPolygon.AppendInt(X);
    WrapPolygon.AppendInt(Y);
}

TPoint TShapeProps::WrapPoint(int32_t Index) const {
    if (Index < 0 || Index >= WrapPointCount()) return TPoint{};
    return TPoint{WrapPolygon.IntAt(Index * 8), WrapPolygon.IntAt(Index * 8 + 4)};
}

std::string TShapeProps::SaveToRtf() const {
    std::string Text;
    for (size_t I = 0; I + 1 < Pairs.size(); I += 2) {
        const std::string Name = ShapePropNameById(Pairs[I]);
        // Ids without a name cannot be written as RTF and are dropped, so a save and load does not
        // bring them back.
        if (Name.empty()) continue;
        Text += "{\\sp{\\sn " + Name + "}{\\sv " + std::to_string(Pairs[I + 1]) + "}}";
    }
    return Text;
}

// The loader reads a whole document, so the bare property text is wrapped in a minimal one with a
// picture group. With no loader, or when it fails, the properties stay as they were; on success
// everything is replaced, sizes and wrapping included.
void TShapeProps::LoadFromRtf(const std::string& Text) {
    if (!ShapePropsRtfLoader) return;
    TShapeProps Read;
    if (ShapePropsRtfLoader("{\\rtf1\\ansi{\\pict{\\*\\picprop" + Text + "}}}", Read)) Assign(Read);
}

// Reads WrapKind as the current state and does not change it, so the caller must call this before
// setting the new kind. A call that asks for the state already in force does nothing.
void TShapeProps::SetFloating(TShape& Shape, bool Floating) {
    if (Floating) {
        if (WrapKind != 0) return;
        PutPropFirst(spShapeType, PictureFrameShapeType);
        int32_t Sx = 100, Sy = 100;
        Shape.GetScale(Sx, Sy);
        int32_t Left = 0, Baseline = 0;
        const bool Placed = ShapeAnchorPlacement && ShapeAnchorPlacement(Shape, Left, Baseline);
        const int32_t Height = MulDiv(GoalHeight, Sy, 100);
        // The picture sits on the baseline; without a layout it goes to the corner.
        const int32_t Top = Placed ? Baseline - int32_t(int64_t(Sy) * GoalHeight / 100) : 0;
        StoredRect = TRect{Left, Top, Left + MulDiv(GoalWidth, Sx, 100), Top + Height};
        // Position properties that are already stored win; only absent ones are filled in.
        // Paragraph alignment 1 becomes position 2, alignment 2 becomes 3, and others become 0.
        if (!HasProp(spPosH)) {
            const int32_t Alignment = Shape.AnchorPar ? GetParFormatField(Shape.AnchorPar->ParFormat, paAlignment) : 0;
            SetProp(spPosH, Alignment == 1 ? 2 : Alignment == 2 ? 3 : 0);
        }
        if (!HasProp(spPosV)) SetProp(spPosV, 0);
        if (!HasProp(spPosRelH)) SetProp(spPosRelH, 2);
        if (!HasProp(spPosRelV)) SetProp(spPosRelV, 2);
        if (!HasProp(spLayoutInCell)) SetProp(spLayoutInCell, 1);
        FitToPage = 0;
        return;
    }
    if (WrapKind == 0) return;
    // Drops the named properties except the aspect lock; ids without a name stay in the list.
    for (size_t I = Pairs.size(); I >= 2; I -= 2)
        if (Pairs[I - 2] != spLockAspectRatio && IsKnownShapeProp(Pairs[I - 2]))
            Pairs.erase(Pairs.begin() + std::ptrdiff_t(I - 2), Pairs.begin() + std::ptrdiff_t(I));
    TDocGraphic* Picture = Shape.Picture.get();
    int32_t PixelWidth = 1440, PixelHeight = 1440;
    if (Picture) {
        // The image must be loaded before its pixel size can be read; it is unloaded again below
        // if picture memory is over its limit.
        Picture->SetUnloaded(false);
        if (Picture->Kind == pkPng && Picture->PngImage) {
            PixelWidth = Picture->PngImage->Width;
            PixelHeight = Picture->PngImage->Height;
        } else if (Picture->Kind == pkJpeg && Picture->JpegImage) {
            PixelWidth = Picture->JpegImage->Width();
            PixelHeight = Picture->JpegImage->Height();
        } else if (Picture->Kind == pkMetafile && Picture->Metafile) {
            const TSize Size = Picture->Metafile->SizeInPixels(ScreenDpi, ScreenDpi);
            PixelWidth = Size.Cx;
            PixelHeight = Size.Cy;
        }
        if (PictureMemoryExceeded()) Picture->SetUnloaded(true);
    }
    const int32_t StoredWidth = StoredRect.Width(), StoredHeight = StoredRect.Height();
    // 15 twips per pixel is 96 dpi. A 200 pixel wide image gets a goal width of 3000, and a stored
    // width of 1500 then gives a scale of 50. The lower bound of 1 keeps the divisor below from
    // being zero.
    GoalWidth = int32_t(std::clamp<int64_t>(int64_t(PixelWidth) * 15, 1, INT32_MAX));
    GoalHeight = int32_t(std::clamp<int64_t>(int64_t(PixelHeight) * 15, 1, INT32_MAX));
    ScaleX = MulDiv(StoredWidth, 100, GoalWidth);
    ScaleY = MulDiv(StoredHeight, 100, GoalHeight);
    StoredRect = TRect{};
}

void SetHorizontalLineProps(TShapeProps& Props) {
    // A rule is shape type 1, written first.
    Props.DeleteProp(spShapeType);
    Props.PutPropFirst(spShapeType, 1);
    // A positive height already set is kept; a missing, zero or negative one becomes 30.
    if (Props.GetProp(spDxHeightHR, 0) <= 0) Props.SetProp(spDxHeightHR, 30);
    Props.SetProp(spFilled, 1);
    Props.SetProp(spLine, 0);
    Props.SetProp(spStandardHR, 1);
    Props.SetProp(spNoShadeHR, 1);
    Props.SetProp(spFHorizRule, 1);
}

// ---------------------------------------------------------------------------
// TShape

TShape::TShape(TDoc* Owner) : TReferenced(RefKindOf), Doc(Owner) {
    Props.Pairs = {spShapeType, PictureFrameShapeType};
    Props.ScaleX = Props.ScaleY = 100;
    Props.StoredRect = TRect{ShapePropUnset, ShapePropUnset, ShapePropUnset, ShapePropUnset};
    Picture = std::make_unique<TDocGraphic>(this);
}

// Clears the global pointers to this shape, which would otherwise dangle.
TShape::~TShape() {
    if (LastDrawnShape == this) LastDrawnShape = nullptr;
    if (WrapPointEditingShape == this) WrapPointEditingShape = nullptr;
}

void TShape::Draw(const TPaintRequest& Request) {
    if (Picture) Picture->Draw(Request);
}

bool TShape::IsHorizontalRule() const {
    return Props.HasProp(spPctHR) || Props.HasProp(spDxHeightHR) || Props.HasProp(spDxWidthHR) ||
           Props.GetProp(spFHorizRule) > 0;
}

// Writes a one-pixel PNG in the fill colour, white when unset, over the picture's existing file or
// to a new temporary one. Throws if writing fails, before the picture is pointed at the file.
void TShape::MakeFillColorPicture() {
    if (!Picture) Picture = std::make_unique<TDocGraphic>(this);
    TColor Color = TColor(Props.GetProp(spFillColor));
    if (Color == ShapePropUnset) Color = 0xFFFFFF;
    TPNGImage Png;
    Png.SetSize(1, 1, 24);
    // TColor holds red in the low byte while the PNG pixel wants it high: 0x0000FF becomes
    // 0xFF0000.
    Png.SetPixelColor(0, 0, (uint32_t(GetRValue(Color)) << 16) | (uint32_t(GetGValue(Color)) << 8) | GetBValue(Color));
    TMemory Bytes;
    Png.SaveToStream(Bytes);
    const std::string Name = Picture->FileName.empty() ? MakeTempFileNameExt(0) : Picture->FileName;
    std::FILE* Out = std::fopen(Name.c_str(), "wb");
    const bool Written = Out && std::fwrite(Bytes.Data, 1, size_t(Bytes.Size), Out) == size_t(Bytes.Size);
    if (Out) std::fclose(Out);
    if (!Written) throw Exception("Cannot write the picture to \"" + Name + "\".");
    Picture->StoreData(Name, nullptr, 0, true);
    Picture->Kind = pkPng;
}

bool TShape::IsLaidOut() const {
    if (!AnchorPar || !(AnchorPar->Flags & pflLinesValid) || AnchorPar->LineCount() == 0) return false;
    const int32_t I = AnchorPar->FindLine(AnchorOffset, 0, false);
    return I >= 0 && I < AnchorPar->LineCount() && AnchorPar->Lines[size_t(I)]->Box != nullptr;
}

// Paginates in steps of eight pages until the anchor is laid out, and stops when the page count no
// longer grows. A returned line may therefore still have no box; null means no paragraph, document
// or matching line.
TLine* TShape::AnchorLine() {
    if (!AnchorPar || !Doc) return nullptr;
    while (!IsLaidOut()) {
        const int32_t Pages = Doc->PageCount();
        Doc->Paginate(Pages, Pages + 8);
        if (Doc->PageCount() <= Pages) break;   // nothing more to lay out
    }
    if (AnchorPar->LineCount() == 0) return nullptr;
    const int32_t I = AnchorPar->FindLine(AnchorOffset, 0, false);
    return I >= 0 && I < AnchorPar->LineCount() ? AnchorPar->Lines[size_t(I)] : nullptr;
}

// Ignores the scale. Width and height are capped separately, so a very large picture can lose its
// proportions here.
TSize TShape::NaturalPixelSize() const {
    return TSize{std::min(TwipsToPixels(Props.GoalWidth), 4000), std::min(TwipsToPixels(Props.GoalHeight), 4000)};
}

void TShape::GetScale(int32_t& X, int32_t& Y) const {
    if (Props.FitToPage) {
        X = Y = Props.FitToPageScale;
    } else {
        X = Props.ScaleX;
        Y = Props.ScaleY;
    }
}

TRect TShape::GetPixelRect() const {
    const int32_t Zoom = Doc ? Doc->Zoom : 100;
    return TRect{TwipsToZoomedPixels(PageRect.Left, Zoom), TwipsToZoomedPixels(PageRect.Top, Zoom),
                 TwipsToZoomedPixels(PageRect.Right, Zoom), TwipsToZoomedPixels(PageRect.Bottom, Zoom)};
}

// Bit n of the result says handle n is to be shown, and its rectangle is Rects[n - 1]. Rectangles
// are filled in for hidden handles too, so callers must check the bit.
uint16_t TShape::GetHandleRects(std::array<TRect, 8>& Rects) const {
    Rects.fill(TRect{});
    if (WrapPointEditingShape && WrapPointEditingShape->Doc == Doc) return 0;
    const TRect R = GetPixelRect();
    const int32_t S = ShapeHandleSize();
    uint16_t Set = CornerHandles;
    // Middle handles appear only where three handles fit along the side.
    if (R.Width() >= 3 * S) Set |= (1 << 2) | (1 << 7);
    if (R.Height() >= 3 * S) Set |= (1 << 4) | (1 << 5);
    const int32_t Mx = (R.Left + R.Right) / 2, My = (R.Top + R.Bottom) / 2;
    // Outer handles are pushed outwards on small shapes so they don't cover the middle. With S =
    // 8, edges 100 and 200 give columns 97, 146 and 195, while edges 100 and 104 give 86, 98 and
    // 110.
    const int32_t Columns[3] = {std::min(R.Left - S / 2 + 1, Mx - 2 * S), Mx - S / 2, std::max(R.Right - S / 2 - 1, Mx + S)};
    const int32_t Rows[3] = {std::min(R.Top - S / 2 + 1, My - 2 * S), My - S / 2, std::max(R.Bottom - S / 2 - 1, My + S)};
    // Handle n at (column, row).
    static const int Places[8][2] = {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {2, 1}, {0, 2}, {1, 2}, {2, 2}};
    for (int N = 0; N < 8; ++N) {
        const int32_t X = Columns[Places[N][0]], Y = Rows[Places[N][1]];
        Rects[size_t(N)] = TRect{X, Y, X + S, Y + S};
    }
    return Set;
}

// Turns the drag's pixel sizes into ratios and applies them to the page rectangle, so the result
// does not depend on the zoom. The side opposite the handle stays put.
TRect TShape::ResizeByHandle(const THandleDrag& Drag) const {
    const int32_t StartWidth = Drag.StartRect.Width(), StartHeight = Drag.StartRect.Height();
    double Fx = StartWidth > 0 ? double(Drag.CurrentWidth) / StartWidth : 1.0;
    double Fy = StartHeight > 0 ? double(Drag.CurrentHeight) / StartHeight : 1.0;
    const int32_t H = Drag.Handle;
    const bool Corner = H == 1 || H == 3 || H == 6 || H == 8;
    // With the aspect locked, a corner drag from 100 by 50 to 150 by 60 has ratios 1.5 and 1.2 and
    // uses 1.5 for both.
    if (Corner && Props.GetProp(spLockAspectRatio) > 0) Fx = Fy = std::max(Fx, Fy);
    TRect R = PageRect;
    // nearbyint rounds halves to even in the default rounding mode.
    const int32_t Width = int32_t(std::clamp(std::nearbyint(double(R.Width()) * Fx), 72.0, 1e9));
    // The lower limit also stops a drag past the opposite side from turning the rectangle inside
    // out; the upper one keeps the cast within int32_t.
    const int32_t Height = int32_t(std::clamp(std::nearbyint(double(R.Height()) * Fy), 72.0, 1e9));
    if (H == 1 || H == 4 || H == 6) R.Left = R.Right - Width;
    if (H == 3 || H == 5 || H == 8) R.Right = R.Left + Width;
    if (H == 1 || H == 2 || H == 3) R.Top = R.Bottom - Height;
    if (H == 6 || H == 7 || H == 8) R.Bottom = R.Top + Height;
    return R;
}

// Header and footer shapes sort before body shapes whatever their ZOrder, then lower ZOrder comes
// first. Ties give 0, so only a stable sort keeps their existing order.
int CompareShapesForDrawing(const TShape* A, const TShape* B) {
    const bool HeaderA = A->StoryKind == HeaderFooterStoryKind;
    const bool HeaderB = B->StoryKind == HeaderFooterStoryKind;
    if (HeaderA != HeaderB) return HeaderA ? -1 : 1;
    if (A->Props.ZOrder != B->Props.ZOrder) return A->Props.ZOrder < B->Props.ZOrder ? -1 : 1;
    return 0;
}

} // namespace qv
