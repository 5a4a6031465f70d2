// The valued zoom group: 206200 zooms the current document by a step around a
// point. The other ids of the group have no body here and do nothing.
#include "commands/ZoomCommands.h"

#include "commands/Command.h"
#include "document/Doc.h"
#include "document/Services.h"
#include "layout/Caret.h"

#include <algorithm>
#include <memory>

namespace qv {

namespace {

class TZcZoomGroup : public TValuedCommandGroup {
public:
    void Execute(int32_t Id, const void* Value) override {
        TDoc* Doc = CurrentDoc();
        if (Id == cmZoomByStep && Doc && Value) ZoomDocByStep(*Doc, *static_cast<const TZoomStepParams*>(Value));
    }
};

} // namespace

bool ZoomDocByStep(TDoc& Doc, const TZoomStepParams& Params) {
    const int32_t Current = Doc.EffectiveZoom;
    const int32_t Step = std::max(0, Params.Step);
    const int32_t Wanted = std::clamp(Params.ZoomIn ? Current + Step : Current - Step, MinZoomPercent, MaxZoomPercent);
    if (Wanted == Current) return false;
    const uint8_t OldFit = Doc.FitMode;
    Doc.FitMode = fmNone;
    Doc.ChangeZoom(Wanted, &Params.Anchor);
    // The zoom moved the view without telling the window: its bars and picture
    // follow now (after a fit mode the whole window is painted anew).
    if (CaretWindowHooks().ViewScrolled) CaretWindowHooks().ViewScrolled(Doc);
    if (OldFit != fmNone) Doc.Repaint();
    RequestUIUpdate();
    return true;
}

void InstallZoomCommands() {
    // The whole valued group (with 206100) is the valued commands' own; a program
    // that has not installed it gets the step zoom alone.
    if (!CommandManager().GroupMissingFor(206200)) return;
    CommandManager().SetValuedGroup(206000, std::make_unique<TZcZoomGroup>());
}

} // namespace qv
