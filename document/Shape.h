#pragma once
// Shapes: the pictures and drawing objects of a document. A shape is inline (it
// sits in a text line like a character) or floating (it has a rectangle on a page
// and text wraps around it); either way an object character anchors it in a
// paragraph. Its attributes live in a TShapeProps: a short sorted list of Office
// Art property id/value pairs plus the fixed fields that every shape has. Its
// picture is a TDocGraphic (DocGraphic.h).
#include "document/DocGraphic.h"
#include "document/Forward.h"
#include "document/ObjectRefs.h"
#include "foundation/Memory.h"
#include "platform/Types.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qv {

// Shape property ids (the RTF shape-property vocabulary). Lengths are EMU
// (635 to the twip) unless noted.
enum TShapePropId : int32_t {
    spShapeType = 1,
    spLockAspectRatio = 120,
    spPib = 260,
    spFillColor = 385,
    spFilled = 443,
    spLine = 508,
    spWrapPolygonVertices = 899,
    spDxWrapDistLeft = 900,
    spDyWrapDistTop = 901,
    spDxWrapDistRight = 902,
    spDyWrapDistBottom = 903,
    spPosH = 911,
    spPosRelH = 912,
    spPosV = 913,
    spPosRelV = 914,
    spPctHR = 915,
    spAlignHR = 916,
    spDxHeightHR = 917,
    spDxWidthHR = 918,
    spLayoutInCell = 944,
    spStandardHR = 946,
    spNoShadeHR = 947,
    spFHorizRule = 948,
    spBehindDocument = 954,
};

// The value that means "not set" for every property, and the stored rectangle's
// "not set" marker.
constexpr int32_t ShapePropUnset = INT32_MIN;
// The picture-frame shape type, the only type the program keeps.
constexpr int32_t PictureFrameShapeType = 75;
// Wrap polygon coordinates run 0..21600 across the shape.
constexpr int32_t WrapPolygonExtent = 21600;

// Whether the id is one of the 24 properties of the vocabulary.
bool IsKnownShapeProp(int32_t Id);

class TShapeProps {
public:
    TShapeProps() = default;
    TShapeProps(const TShapeProps& Other) { Assign(Other); }
    TShapeProps& operator=(const TShapeProps& Other) {
        if (this != &Other) Assign(Other);
        return *this;
    }

    // id, value, id, value ... sorted by increasing id.
    std::vector<int32_t> Pairs;
    int32_t GoalWidth = 0;         // natural picture size, twips
    int32_t GoalHeight = 0;
    int32_t ScaleX = 0;            // display scale, percent
    int32_t ScaleY = 0;
    uint8_t FitToPage = 0;         // inline picture shrinks to fit the text area
    int32_t FitToPageScale = 0;    // the percentage the line builder chose
    // 0 inline, 1 top and bottom, 2 square, 3 none (in front or behind by
    // fBehindDocument), 4 tight, 5 through.
    int32_t WrapKind = 0;
    // 0 both sides, 1 left only, 2 right only, 3 largest side.
    int32_t WrapSide = 0;
    // Points as pairs of 32-bit integers in 0..21600; empty = none.
    TMemory WrapPolygon;
    int32_t ZOrder = 0;
    // Position relative to the references, twips; ShapePropUnset in all four = not set.
    TRect StoredRect{};

    int32_t PairCount() const { return int32_t(Pairs.size() / 2); }
    bool HasProp(int32_t Id) const;
    // The pair's value, else the id's default (ShapePropUnset when it has none).
    int32_t GetProp(int32_t Id) const;
    // The pair's value, else Fallback.
    int32_t GetProp(int32_t Id, int32_t Fallback) const;
    // A value equal to the default, or ShapePropUnset, removes the pair (explicit
    // values of fLockAspectRatio and fLayoutInCell are always kept).
    void SetProp(int32_t Id, int32_t Value);
    void DeleteProp(int32_t Id);
    // Puts an existing pair (or the given value) first in the list, leaving the
    // others sorted (the shape type goes first for the writers).
    void PutPropFirst(int32_t Id, int32_t Value);
    void Assign(const TShapeProps& Other);
    bool Equals(const TShapeProps& Other) const;
    // At least three points and not exactly the default four-point polygon.
    bool HasWrapPolygon() const;
    void SetDefaultWrapPolygon();
    void AddWrapPoint(int32_t X, int32_t Y);
    int32_t WrapPointCount() const { return WrapPolygon.Size / 8; }
    TPoint WrapPoint(int32_t Index) const;

    // Inline to floating (Floating true, only when the wrap kind is 0) or back.
    // The caller sets the wrap kind afterwards.
    void SetFloating(TShape& Shape, bool Floating);

    // The pairs as "{\sp{\sn name}{\sv value}}" groups (vocabulary ids only).
    std::string SaveToRtf() const;
    // Reads properties from that text form (through the RTF reader).
    void LoadFromRtf(const std::string& Text);
};

// The four points of the default wrap polygon, 32 bytes.
extern const std::array<int32_t, 8> DefaultWrapPolygon;

// The RTF reading of property text that LoadFromRtf needs. The file layer
// installs it (it opens the text as an RTF document and copies the first shape's
// properties into Props); until then LoadFromRtf reads nothing.
using TShapePropsRtfLoader = bool (*)(const std::string& RtfText, TShapeProps& Props);
extern TShapePropsRtfLoader ShapePropsRtfLoader;

// Where the layout put a shape's anchor character: its x in twips from the
// left of its line's box, and the baseline's distance in twips from the top of the
// anchor paragraph's first line on that page. The layout installs it; without it
// SetFloating places the picture at the reference corner.
using TShapeAnchorPlacement = bool (*)(const TShape& Shape, int32_t& LeftTwips, int32_t& BaselineTwips);
extern TShapeAnchorPlacement ShapeAnchorPlacement;

// The rule properties of a picture that is a horizontal rule: height 30 when
// unset, filled, no outline, standard, without shading, marked as a rule.
void SetHorizontalLineProps(TShapeProps& Props);

// Story kind of a shape anchored in a header or footer.
constexpr uint8_t HeaderFooterStoryKind = 3;
// Bit of TShape::Flags: the contour rectangles are cached.
constexpr uint8_t sfWrapRectsCached = 8;
// Bit of TShape::Flags: the picture of a picture bullet, written hidden and
// never shown in the text.
constexpr uint8_t sfHiddenPictureBullet = 4;

// Handle numbers 1..8: top-left, top-middle, top-right, middle-left, middle-right,
// bottom-left, bottom-middle, bottom-right; a set has bit n for handle n.
constexpr uint16_t CornerHandles = (1 << 1) | (1 << 3) | (1 << 6) | (1 << 8);   // 330

// Selection-handle size in pixels: 8 at 96 dpi, scaled with the screen.
int32_t ShapeHandleSize();

// What a handle drag knows: the handle, the rectangle at the start and the
// current size in pixels.
struct THandleDrag {
    int32_t Handle = 0;
    TRect StartRect{};
    int32_t CurrentWidth = 0;
    int32_t CurrentHeight = 0;
};

class TShape : public TReferenced {
public:
    static constexpr TRefKind RefKindOf = TRefKind::Shape;

    // Properties with the single pair shapeType = 75, scales 100 x 100, stored
    // rectangle not set, and a new empty picture.
    explicit TShape(TDoc* Owner);
    ~TShape() override;

    TDoc* Doc;
    uint8_t StoryKind = 0;         // 3 when anchored in a header or footer
    uint8_t Flags = 0;             // painters' and layout's bits; sfWrapRectsCached
    bool Deleted = false;          // held by an undo step, not in the text
    std::unique_ptr<TDocGraphic> Picture;
    TPar* AnchorPar = nullptr;     // paragraph holding the object character
    int32_t AnchorOffset = 0;
    TBox* LayoutBox = nullptr;     // where the layout placed the shape
    TField* AnchorField = nullptr; // the floating-object field holding it
    TShapeProps Props;
    int32_t ExportNumber = 0;      // the web page writer's picture number
    TRect PageRect{};              // relative to its page, twips
    TBox* Page = nullptr;          // page box pagination placed it on
    TRect StoredPageRect{};        // page-relative rectangle read from a file; empty = none
    uint8_t DraftAlignment = 0;    // 1 left, 2 centre, 3 right
    std::unique_ptr<TMemory> WrapRects;   // cached contour rectangles, made lazily

    // ---- Where a mouse drag left the shape ----
    // The page rectangle (twips) the last move, resize or anchor drag gave the
    // shape; empty = none. Pagination places the shape there and forgets it
    // afterwards unless the layout options keep drag rectangles (flag 0x10).
    TRect DragRect{};

    void Draw(const TPaintRequest& Request);
    // A pair pctHR, dxHeightHR or dxWidthHR, or fHorizRule > 0.
    bool IsHorizontalRule() const;
    // Gives a horizontal rule its picture: a 1 x 1 PNG of the fill colour.
    void MakeFillColorPicture();
    // The line holding the anchor (paginating up to 8 pages further while the
    // shape is not laid out); nullptr when there is none.
    TLine* AnchorLine();
    bool IsLaidOut() const;
    // Goal size in screen pixels, each at most 4000.
    TSize NaturalPixelSize() const;
    // The fit-to-page scale for both when fit-to-page is on, else the scales.
    void GetScale(int32_t& X, int32_t& Y) const;
    // The page rectangle in pixels at the document's zoom.
    TRect GetPixelRect() const;
    // Selection handles of the pixel rectangle: the set (0 when the document edits
    // a shape's wrap points) and the eight rectangles, index 0 = handle 1.
    uint16_t GetHandleRects(std::array<TRect, 8>& Rects) const;
    // The page rectangle after a handle drag.
    TRect ResizeByHandle(const THandleDrag& Drag) const;
};

// Header and footer shapes first (they lie under the text), then increasing
// z-order: negative, 0 or positive.
int CompareShapesForDrawing(const TShape* A, const TShape* B);

// Set while the document edits the wrap points of a shape (no handles then).
// The shape-editing code sets it; nil when none.
extern const TShape* WrapPointEditingShape;

} // namespace qv
