#pragma once
// The window-level rules of the document window that need no window to decide:
// whether it may close (and the question it asks), its smallest size, and how a
// split view divides the view area into two panes and the bar between them.
#include "document/Forward.h"
#include "layout/SplitView.h"   // SplitBarThickness
#include "platform/Types.h"

#include <cstdint>
#include <functional>
#include <string>

namespace qv {

// The smallest outer size of a document window, pixels.
constexpr int32_t MinDocWindowWidth = 100;
constexpr int32_t MinDocWindowHeight = 100;
TSize ClampDocWindowSize(TSize Outer);


// Divides the view rectangle: without a split the active pane is the whole of
// it. Ratio is the first pane's share of the length in ten-thousandths; the
// second pane, when active, is counted from the far end.
void GetPaneRects(const TRect& View, bool SplitOpen, bool SideBySide, int32_t Ratio, bool SecondActive, TRect& Active,
                  TRect& Inactive, TRect& Bar);

// Whether the changes recorded in the undo list are not worth the question
// (the only operation is of name 51, or the one after the saved point of 65 or 67).
bool ChangesNeedNoQuestion(const TDoc& Doc);

// The answers of the save question (message box results).
enum TSaveAnswer : int32_t { saYes = 6, saNo = 7, saCancel = 2 };

struct TCloseQueryContext {
    bool Busy = false;            // the program's busy switch
    bool ClosingAllQuietly = false;
    // Asks the question with Yes, No and Cancel (after activating the window).
    std::function<int32_t(const std::string& Question)> Ask;
    // Saves the document; true when it was saved.
    std::function<bool()> Save;
};
// The close query of the window: true when it may close.
bool DocFormCloseQuery(TDoc& Doc, const TCloseQueryContext& Context);

// What closing and activating a document window ask of the program around it.
// Each empty member answers the neutral value given.
struct TDocFormFrameHooks {
    // The close question of a document (activates its window, asks, saves on
    // Yes); without it a modified document's window does not close.
    std::function<bool(TDoc&)> CloseQuery;
    // Takes the document out of the program and frees it with its window.
    std::function<void(TDoc&)> RemoveDoc;
    // Clears the status bar's message panel.
    std::function<void()> ClearStatusMessage;
};
TDocFormFrameHooks& DocFormFrameHooks();
// "Document "%s" has been modified. Save changes?" for the document.
std::string SaveChangesQuestion(const TDoc& Doc);

} // namespace qv
