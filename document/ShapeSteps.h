#pragma once
// The undo steps of shapes: a shape's picture exchanged, the selected shapes
// recorded, a shape's properties exchanged, a floating shape's place in the
// z-order closed or reopened, and a shape moved to another z-order value.
#include "document/Operations.h"
#include "document/Shape.h"

#include <memory>
#include <vector>

namespace qv {

class TChangeShapeGraphicOperation : public TSubOperation {
public:
    TChangeShapeGraphicOperation(TDoc& Owner, TShape* Shape, std::unique_ptr<TDocGraphic> Picture, int32_t ParIndex)
        : TSubOperation(Owner), Shape(Shape), Picture(std::move(Picture)), ParIndex(ParIndex) {}
    TShape* Shape;
    std::unique_ptr<TDocGraphic> Picture;
    int32_t ParIndex;
    void Swap() override;
};

// Sets the selected shapes to a copy of the held list (recorded in pairs, before
// and after a change).
class TSelShapesOperation : public TSubOperation {
public:
    TSelShapesOperation(TDoc& Owner, std::vector<TShape*> Shapes) : TSubOperation(Owner), Shapes(std::move(Shapes)) {}
    std::vector<TShape*> Shapes;
    void Swap() override;
};

class TFormatShapeOperation : public TSubOperation {
public:
    TFormatShapeOperation(TDoc& Owner, TShape* Shape, int32_t ParIndex, std::unique_ptr<TShapeProps> Props)
        : TSubOperation(Owner), Shape(Shape), ParIndex(ParIndex), Props(std::move(Props)) {}
    TShape* Shape;
    int32_t ParIndex;
    std::unique_ptr<TShapeProps> Props;
    void Swap() override;

    // A mouse drag's step also exchanges the shape's drag rectangle.
    bool SwapsDragRect = false;
    TRect DragRect{};
};

class TRemoveShapeFromZOrderOperation : public TSubOperation {
public:
    TRemoveShapeFromZOrderOperation(TDoc& Owner, TShape* Shape) : TSubOperation(Owner), Shape(Shape) {}
    TShape* Shape;
    void Swap() override;
};

class TChangeShapeZOrderOperation : public TSubOperation {
public:
    TChangeShapeZOrderOperation(TDoc& Owner, TShape* Shape, int32_t ZOrder)
        : TSubOperation(Owner), Shape(Shape), ZOrder(ZOrder) {}
    TShape* Shape;
    int32_t ZOrder;
    void Swap() override;

private:
    // The values of the shapes of the layer before and after the first change, so
    // that undo gives every renumbered shape its exact old value back.
    std::vector<std::pair<TShape*, int32_t>> FBefore, FAfter;
    bool FDone = false;
    bool FApplied = false;
};

// Whether a shape floats (is not inline).
inline bool ShapeIsFloating(const TShape& Shape) { return Shape.Props.WrapKind != 0; }

} // namespace qv
