// Fast navigation marks: validating the slots, the buttons' hints, marking a place.
#include "layout/FastNav.h"

#include "document/Doc.h"
#include "document/Fields.h"
#include "document/Services.h"
#include "document/ViewState.h"
#include "foundation/Options.h"
#include "foundation/Files.h"

#include <algorithm>
#include <cstdio>

namespace qv {

// The bit is stored inverted, so flags of zero leave the feature on.
bool FastNavigationEnabled() { return (Options.Edit.Flags & 0x100000) == 0; }

namespace {

// Looks the pointer up among the document's fields before reading its flags, because a field
// deleted from the text may leave its address behind in the slot.
bool FastNavMarkAlive(TDoc& Doc, const TField* Mark) {
    if (!Mark) return false;
    const bool Present = std::any_of(Doc.Fields.begin(), Doc.Fields.end(), [Mark](const auto& F) { return F.get() == Mark; });
    return Present && (Mark->NoteFlags & FastNavMarkerFlag) != 0;
}

} // namespace

void ValidateFastNavSlots() {
    const bool Enabled = FastNavigationEnabled();
    for (int32_t I = 0; I < 10; ++I) {
        TFastNavSlot& Slot = FastNavSlot(I);
        if (!Slot.Doc) continue;
        bool Keep = Enabled && IsDispatcherDocument(*Slot.Doc) && !Slot.Marks.empty();
        // One dead mark gives up the whole slot. Once Keep is false the call is skipped, so the
        // fields of a closed document are not read.
        for (TField* Mark : Slot.Marks) Keep = Keep && FastNavMarkAlive(*Slot.Doc, Mark);
        if (!Keep) Slot = TFastNavSlot{};
    }
}

std::string FastNavHint(int32_t Digit) {
    if (Digit < 0 || Digit > 9) return "";
    TFastNavSlot& Slot = FastNavSlot(Digit);
    if (!Slot.Doc || Slot.Marks.empty()) return "";
    TDoc& Doc = *Slot.Doc;
    const std::string Name = (Options.General.Flags & 0x08) ? Doc.DocFileName : ExtractFileName(Doc.DocFileName);
    TDocRange Range;
    Doc.GetFieldRange(*Slot.Marks.front(), Range);
    char Buffer[1024];
    if (Doc.ViewMode == vmPrintLayout) {
        TDocPos Pos = Range.Start;
        Doc.LocatePos(Pos, 0);
        const int32_t Page = Doc.PageOfPos(Pos);
        // Pages count from zero, so page 4 shows as 5. A position with no known page shows as page
        // 1.
        std::snprintf(Buffer, sizeof Buffer, "%s (page %d)", Name.c_str(), int((Page == UnsetInt32 ? 0 : Page) + 1));
    } else {
        std::snprintf(Buffer, sizeof Buffer, "%s (paragraph %d)", Name.c_str(), int(Range.Start.Par + 1));
    }
    return std::string(Buffer) + "\r\rClick to remove this location from fast navigation.";
}

bool SelectFastNavDigit(TDoc* Doc, int32_t Digit) {
    if (Digit < 0 || Digit > 9) return true;
    // Must run before the slot is read: a slot left over from a closed document then counts as
    // free, and the digit marks a new place instead of merely clearing the old one.
    ValidateFastNavSlots();
    TFastNavSlot& Slot = FastNavSlot(Digit);
    if (Slot.Doc) {
        // The marks stay in the document; only the slot lets them go.
        Slot = TFastNavSlot{};
        return true;
    }
    if (!Doc) return false;
    Doc->NextOperationName = 67;
    Doc->PerformEdit(84, {&Digit});
    return false;
}

} // namespace qv
