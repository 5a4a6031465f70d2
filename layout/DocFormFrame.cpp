/*
 * Decides window matters from plain values and a document's state, drawing nothing itself. The
 * close query passes from the program's switches to the document's undo state and only then to the
 * caller's callbacks for asking and saving. The split geometry depends on its arguments alone,
 * while the hooks are one object shared by the whole program.
 */
#include "layout/DocFormFrame.h"

#include "document/Doc.h"
#include "platform/WinApi.h"

#include <algorithm>

namespace qv {

TDocFormFrameHooks& DocFormFrameHooks() {
    // Built on the first call and handed out by reference, so a member set by one caller is seen
    // by the next.
    static TDocFormFrameHooks Hooks;
    return Hooks;
}

TSize ClampDocWindowSize(TSize Outer) {
    return TSize{std::max(Outer.Cx, MinDocWindowWidth), std::max(Outer.Cy, MinDocWindowHeight)};
}

void GetPaneRects(const TRect& View, bool SplitOpen, bool SideBySide, int32_t Ratio, bool SecondActive, TRect& Active,
                  TRect& Inactive, TRect& Bar) {
    Active = View;
    Inactive = TRect{};
    Bar = TRect{};
    if (!SplitOpen) return;
    const int32_t L = SideBySide ? View.Right - View.Left : View.Bottom - View.Top;
    const int32_t First = MulDiv(L - SplitBarThickness, Ratio, 10000);
    // The second pane takes the remainder, so rounding in First loses no pixel: with a bar of 4, a
    // length of 1004 and Ratio 2500, the panes get 250 and 750.
    const int32_t Length = SecondActive ? L - SplitBarThickness - First : First;
    const int32_t Start = SideBySide ? View.Left : View.Top;
    const int32_t End = SideBySide ? View.Right : View.Bottom;
    // The active pane, the bar next to it, the inactive pane beyond.
    int32_t ActiveFrom = Start, ActiveTo = Start + Length, BarFrom = ActiveTo;
    // Counting from the far end puts the bar at Start + First again, so switching the active pane
    // does not move it.
    if (SecondActive) {
        ActiveFrom = End - Length;
        ActiveTo = End;
        BarFrom = ActiveFrom - SplitBarThickness;
    }
    const int32_t BarTo = BarFrom + SplitBarThickness;
    const int32_t InactiveFrom = SecondActive ? Start : BarTo, InactiveTo = SecondActive ? BarFrom : End;
    if (SideBySide) {
        Active = TRect{ActiveFrom, View.Top, ActiveTo, View.Bottom};
        Bar = TRect{BarFrom, View.Top, BarTo, View.Bottom};
        Inactive = TRect{InactiveFrom, View.Top, InactiveTo, View.Bottom};
    } else {
        Active = TRect{View.Left, ActiveFrom, View.Right, ActiveTo};
        Bar = TRect{View.Left, BarFrom, View.Right, BarTo};
        Inactive = TRect{View.Left, InactiveFrom, View.Right, InactiveTo};
    }
}

bool ChangesNeedNoQuestion(const TDoc& Doc) {
    const int32_t Count = int32_t(Doc.UndoList.size());
    if (Count == 1 && Doc.UndoIndex == 0 && Doc.UndoList.front()->NameIndex == 51) return true;
    // With SavedIndex 2 this looks at operation 3 only when it is the current one; the bounds are
    // tested before the index is used.
    if (Doc.UndoIndex == Doc.SavedIndex + 1 && Doc.UndoIndex >= 0 && Doc.UndoIndex < Count) {
        const uint8_t Name = Doc.UndoList[size_t(Doc.UndoIndex)]->NameIndex;
        if (Name == 65 || Name == 67) return true;
    }
    return false;
}

std::string SaveChangesQuestion(const TDoc& Doc) {
    return "Document \"" + Doc.DocFileName + "\" has been modified. Save changes?";
}

bool DocFormCloseQuery(TDoc& Doc, const TCloseQueryContext& Context) {
    // Busy comes first, so it refuses even a quiet close of everything.
    if (Context.Busy) return false;
    if (Context.ClosingAllQuietly) return true;
    if (!Doc.Modified || Doc.FileState.VizoBank || ChangesNeedNoQuestion(Doc)) return true;
    if (!Context.Ask) return false;
    switch (Context.Ask(SaveChangesQuestion(Doc))) {
    // A missing or failed save keeps the window open, so the changes are not lost.
    case saYes: return Context.Save && Context.Save();
    case saNo: return true;
    default: return false;
    }
}

} // namespace qv
