#pragma once
// The zoom commands that take a value: zooming by a step around a point of the
// window (the Magnifying Glass and the zoom keys).
#include "document/ViewState.h"

#include <cstdint>

namespace qv {

class TDoc;

constexpr int32_t cmZoomByStep = 206200;

// Zooms the document in or out by the step (clamped to 10-500 percent), keeping
// the anchor's document point under its window point; the fit mode goes back to
// a plain percentage. False when the zoom stays as it was.
bool ZoomDocByStep(TDoc& Doc, const TZoomStepParams& Params);

// Installs the body of the valued zoom group (206000-208999).
void InstallZoomCommands();

} // namespace qv
