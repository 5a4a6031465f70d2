#pragma once
// The part of shapes and pictures that the document model itself touches: where a
// shape is anchored, its layer and depth, its properties by id and its picture
// data. Drawing, layout and the shape operations build on this.
#include "document/Forward.h"
#include "document/ObjectRefs.h"
#include "foundation/Memory.h"
#include "platform/Types.h"

#include <cstdint>
#include <map>
#include <memory>

namespace qv {

// Shape property ids (as the RTF shape properties number them) the model reads.
enum TShapePropId : int32_t {
    spPosH = 911,
    spPosV = 913,
    spPctHR = 915,
    spDxHeightHR = 917,
    spDxWidthHR = 918,
    spFHorizRule = 948,
};

class TShapeProps {
public:
    uint8_t FloatingKind = 0;   // 0 = inline
    int32_t ZOrder = 0;
    TRect Position{};

    bool HasProp(int32_t Id) const { return FProps.count(Id) != 0; }
    int32_t GetProp(int32_t Id, int32_t Default = 0) const;
    void SetProp(int32_t Id, int32_t Value) { FProps[Id] = Value; }
    void Assign(const TShapeProps& Other) { *this = Other; }
    // Every property by id, in id order (the writers walk them).
    const std::map<int32_t, int32_t>& AllProps() const { return FProps; }

private:
    std::map<int32_t, int32_t> FProps;
};

// Program-wide bytes of picture data held in memory by all documents.
extern int64_t PictureMemoryInUse;

class TDocGraphic {
public:
    TDocGraphic() = default;
    ~TDocGraphic();
    TDocGraphic(const TDocGraphic&) = delete;
    TDocGraphic& operator=(const TDocGraphic&) = delete;

    uint8_t Form = 0;   // 0 metafile bits, 1 PNG, 2 JPEG
    // The picture's bytes; while HeldInMemory they count in PictureMemoryInUse.
    const TMemory& Data() const { return FData; }
    bool HeldInMemory() const { return FHeld; }
    void SetData(const void* Bytes, int32_t Size);
    void Unload();

private:
    TMemory FData;
    bool FHeld = false;
};

constexpr uint8_t HeaderFooterLayer = 3;

class TShape : public TReferenced {
public:
    static constexpr TRefKind RefKindOf = TRefKind::Shape;

    explicit TShape(TDoc* Owner);

    TDoc* Doc;
    uint8_t Layer = 0;             // 3 = header and footer layer
    bool Deleted = false;
    TPar* AnchorPar = nullptr;     // set when the paragraph holding it is normalised
    int32_t AnchorOffset = 0;
    TField* AnchorField = nullptr; // the anchored-object field, for floating shapes
    TShapeProps Props;
    TRect LayoutRect{};
    std::unique_ptr<TDocGraphic> Picture;

    // A horizontal rule carries one of pctHR, dxHeightHR or dxWidthHR, or fHorizRule > 0.
    bool IsHorizontalRule() const;
};

// Layer 3 first (header and footer shapes lie under the text), then increasing
// z-order: negative, 0 or positive.
int CompareShapesForDrawing(const TShape* A, const TShape* B);

} // namespace qv
