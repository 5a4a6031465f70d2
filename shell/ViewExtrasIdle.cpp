#include "shell/ViewExtrasIdle.h"

#include "commands/Command.h"
#include "document/Doc.h"
#include "layout/DocForm.h"
#include "layout/DocView.h"
#include "layout/HoverPreview.h"
#include "layout/SplitView.h"
#include "layout/ViewGeometry.h"
#include "platform/WinApi.h"
#include "shell/DocDisp.h"
#include "shell/IdleWork.h"

#include <vector>

namespace qv {

namespace {

// A copy of the list: a step may close or open documents.
std::vector<TDoc*> ViewExtrasDocs() {
    TDocDispatcher* Dispatcher = DocDispatcher();
    return Dispatcher ? Dispatcher->Documents() : std::vector<TDoc*>{};
}

bool ViewExtrasStillOpen(TDoc* Doc) {
    TDocDispatcher* Dispatcher = DocDispatcher();
    return Dispatcher && Dispatcher->Contains(Doc);
}

// Steps below wait on the clock (a stage delay, a quiet time, a deadline, the
// gap between slices); with the timers at rest only a wake brings the idle pass
// that finds them due. Waits of unknown length are looked at every 10 ms, as
// the spelling timer's ticks once paced them.
constexpr uint32_t ViewExtrasPollMs = 10;

} // namespace

void RunViewExtrasUpkeep(uint32_t Now, bool InputIdle500) {
    for (TDoc* Doc : ViewExtrasDocs()) {
        if (!ViewExtrasStillOpen(Doc)) continue;
        RunHoverPreviewStep(*Doc, Now);
        // Headers and footers that show page counts catch up once pagination is done.
        if (Doc->NeedsPageRefresh) Doc->UpdatePageDependentFields(false);
        RunInactivePaneRedraw(*Doc, InputIdle500 ? 500 : 0);
        if (!ViewExtrasStillOpen(Doc)) continue;
        if ((Doc->Highlights && Doc->Highlights->Stage != 0) || Doc->Switch(dsInactivePaneStale))
            IdleWork().WakeIn(ViewExtrasPollMs);
        // The rulers follow the caret and the selection.
        if (Doc->Window) Doc->Window->RefreshRulers();
    }
}

void RunViewExtrasFindHighlight() {
    for (TDoc* Doc : ViewExtrasDocs()) {
        if (!ViewExtrasStillOpen(Doc)) continue;
        CheckFindHitsShown(*Doc);
        // Scheduled repaints (the find hits shown or gone, a finished search) come due.
        const uint32_t Now = GetTickCount31();
        RunDueRepaint(*Doc, Now);
        if (!ViewExtrasStillOpen(Doc)) continue;
        if (const TViewGeometryCache& C = GeometryCache(*Doc); C.RepaintPending)
            IdleWork().WakeIn(int32_t(C.RepaintDeadline - Now) > 0 ? C.RepaintDeadline - Now : 1);
    }
}

void RunViewExtrasWordScan(uint32_t Now) {
    for (TDoc* Doc : ViewExtrasDocs()) {
        if (!ViewExtrasStillOpen(Doc)) continue;
        RunWordOccurrenceSearch(*Doc, Now);
        if (ViewExtrasStillOpen(Doc) && Doc->Highlights && Doc->Highlights->SearchCursor >= 0)
            IdleWork().WakeIn(ViewExtrasPollMs);
    }
}

void InstallViewExtrasIdleSteps(TIdleWork& Work) {
    // Once per idle work: a main window made again must not chain the steps twice.
    static std::vector<const TIdleWork*> Installed;
    for (const TIdleWork* Done : Installed)
        if (Done == &Work) return;
    Installed.push_back(&Work);
    Work.AddIdleStep(TIdleStep::DocumentUpkeep, [] { RunViewExtrasUpkeep(GetTickCount31(), IdleSince(500)); });
    Work.AddIdleStep(TIdleStep::FindHighlightRepaint, [] { RunViewExtrasFindHighlight(); });
    Work.AddIdleStep(TIdleStep::WordHighlightScan, [] { RunViewExtrasWordScan(GetTickCount31()); });
}

} // namespace qv
