#include "panels/SelectionContainer.h"

#include "document/Doc.h"
#include "files/SaveSelection.h"
#include "foundation/Options.h"
#include "panels/VizoBank.h"

#include <cstdint>

namespace qv {

std::unique_ptr<TDoc> MakeSelectionContainer(TDoc& Source) {
    TVizoBank Bank(&Source);
    // The copy must hold the selection exactly: smart cut and paste would add or
    // drop blanks at the pasted edges.
    struct TSmartPasteOff {
        int32_t Saved = Options.Edit.Flags;
        TSmartPasteOff() { Options.Edit.Flags = int32_t(uint32_t(Saved) & ~0x20u); }
        ~TSmartPasteOff() { Options.Edit.Flags = Saved; }
    } SmartPasteOff;
    if (!Bank.AddSelection(Source)) return nullptr;
    std::unique_ptr<TDoc> Copy = std::move(Bank.Doc);
    // Only the bank's own document is the Varodu Vizo; the copy is a plain document.
    Copy->FileState.VizoBank = false;
    Copy->DocFileName = Source.DocFileName;
    return Copy;
}

void InstallSelectionContainer() { SelectionSaveServices().MakeSelectionContainer = MakeSelectionContainer; }

} // namespace qv
