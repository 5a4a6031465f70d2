#include "document/Shape.h"

namespace qv {

int32_t TShapeProps::GetProp(int32_t Id, int32_t Default) const {
    auto It = FProps.find(Id);
    return It == FProps.end() ? Default : It->second;
}

int64_t PictureMemoryInUse = 0;

TDocGraphic::~TDocGraphic() { Unload(); }

void TDocGraphic::SetData(const void* Bytes, int32_t Size) {
    Unload();
    FData.Assign(Bytes, Size);
    FHeld = true;
    PictureMemoryInUse += FData.Size;
}

void TDocGraphic::Unload() {
    if (FHeld) PictureMemoryInUse -= FData.Size;
    FHeld = false;
}

TShape::TShape(TDoc* Owner) : TReferenced(RefKindOf), Doc(Owner) {}

bool TShape::IsHorizontalRule() const {
    return Props.HasProp(spPctHR) || Props.HasProp(spDxHeightHR) || Props.HasProp(spDxWidthHR) ||
           Props.GetProp(spFHorizRule) > 0;
}

int CompareShapesForDrawing(const TShape* A, const TShape* B) {
    const bool HeaderA = A->Layer == HeaderFooterLayer;
    const bool HeaderB = B->Layer == HeaderFooterLayer;
    if (HeaderA != HeaderB) return HeaderA ? -1 : 1;
    if (A->Props.ZOrder != B->Props.ZOrder) return A->Props.ZOrder < B->Props.ZOrder ? -1 : 1;
    return 0;
}

} // namespace qv
