// Services and shared checks of the formatting command groups.
#include "commands/FormatCommandServices.h"

#include "commands/Command.h"
#include "document/Doc.h"
#include "document/Services.h"

namespace qv {

// Holds the one table of services the formatting commands call, and the checks they share. The
// table is built on the first call and lives as long as the program, its entries empty until
// installed.
TFormatCommandServices& FormatCommandServices() {
    static TFormatCommandServices Services;
    return Services;
}

bool FormatBrushModeOn() {
    const auto& Mode = CommandHooks().MouseMode;
    // Without a mouse-mode hook the answer is false.
    return Mode && Mode() == 2;
}

bool FormatCommandDocReady(TDoc*& Doc, bool CheckObjects, bool CheckRowContext) {
    // Doc is filled in even when a later check answers false.
    Doc = CurrentDoc();
    if (!Doc) {
        CommandManager().SetReason(0);
        return false;
    }
    if (CheckObjects && SelectionHasObjects(*Doc)) {
        CommandManager().SetReason(108);
        return false;
    }
    if (CheckRowContext && Doc->IsTableRowContext()) {
        CommandManager().SetReason(8);
        return false;
    }
    return true;
}

bool FormatServiceMissing() {
    CommandManager().SetReason(drNotAvailableYet);
    return false;
}

void FormatCommandStart(TDoc& Doc) { Doc.AccumulateEditTime(); }

void FormatCommandRefresh() { RequestUIUpdate(); }

} // namespace qv
