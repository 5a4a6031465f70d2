// The Magnifying Glass: a click zooms by a step around the clicked point, so
// that what lay under the mouse stays there.
#include "layout/DocMouse.h"

#include "document/Doc.h"
#include "layout/Box.h"
#include "layout/HitTest.h"

namespace qv {

void TDocMouse::ZoomAtPoint(TPoint Client, bool Enlarge, uint32_t Keys) {
    const TRect View = Host.ViewRect(Doc);
    if (Client.X == int32_t(0x80000000))
        Client = TPoint{(View.Left + View.Right) / 2, (View.Top + View.Bottom) / 2};
    TZoomStepParams Step;
    Step.ZoomIn = Enlarge ? 1 : 0;
    Step.Step = (Keys & mkControl) ? 10 : (Keys & mkShift) ? 100 : 25;
    Step.Anchor.WindowPoint = TPoint{Client.X - View.Left, Client.Y - View.Top};
    const TPoint At = Host.ClientToView(Doc, Client);
    Step.Anchor.DocPoint = At;
    TDocHitInfo H;
    HitTest(Client, H, 0);
    if (H.Page) {
        // On a page the point is kept relative to it: the pages move apart as
        // the zoom grows.
        TRect Page;
        Doc.GetPageRect(H.Page->Index, Page);
        Step.Anchor.Page = H.Page->Index;
        Step.Anchor.DocPoint = TPoint{At.X - Page.Left, At.Y - Page.Top};
    }
    Host.RunZoomStep(Step);
    Host.PlayEventSound(Enlarge ? 10120 : 10100);
}

} // namespace qv
