// The format-object group (15000-17999). The commands whose dialogs, panes or
// edits are not part of this version are disabled with their reason.
#include "commands/FormatObjectCommands.h"

#include "commands/Command.h"
#include "commands/FormatCommandServices.h"
#include "document/Doc.h"
#include "document/Par.h"
#include "document/Sections.h"
#include "document/Services.h"
#include "foundation/DialogSupport.h"

#include <memory>

namespace qv {

bool PaletteApplyRunning = false;

namespace {

// The section whose break ends the caret's paragraph; nullptr when it ends none.
TSection* FocSectionBreakAtCaret(TDoc& Doc) {
    const TPar* P = Doc.Par(Doc.Caret.Par);
    return P ? P->SectionBreak() : nullptr;
}

class TFormatObjectGroup : public TCommandGroup {
public:
    bool IsEnabled(int32_t Id) override;
    void Execute(int32_t Id) override;
};

bool FocHasBody(int32_t Id) {
    switch (Id) {
    case 15132: case 15550: case 15641: case 15642: case 15650: case 15651: case 15652: case 15653: case 15750:
        return true;
    default: return false;
    }
}

bool TFormatObjectGroup::IsEnabled(int32_t Id) {
    TCommandManager& M = CommandManager();
    TDoc* Doc = CurrentDoc();
    const bool NoDocNeeded = (Id >= 15800 && Id <= 15835) || Id == 16119;
    if (!Doc && !NoDocNeeded) {
        M.SetReason(0);
        return false;
    }
    switch (Id) {
    case 15641: case 15642: case 15650: case 15651: case 15652: case 15653:
        if (FormatDocHasSelectedObjects(*Doc)) { M.SetReason(108); return false; }
        if (!FocSectionBreakAtCaret(*Doc)) { M.SetReason(90); return false; }
        break;
    default: break;
    }
    if (!FocHasBody(Id)) return FormatServiceMissing();
    return true;
}

void TFormatObjectGroup::Execute(int32_t Id) {
    TDoc* Doc = CurrentDoc();
    if (Doc) FormatCommandStart(*Doc);
    switch (Id) {
    case 15132:
        Doc->PerformEdit(86, {nullptr, nullptr, nullptr});
        break;
    case 15550: ApplyFormatBrush(); break;
    case 15641: case 15642: {
        Doc->UpdateSectionRanges();
        TSection* Here = Doc->SectionOfPar(Doc->Caret.Par);
        TSection* Next = Doc->Par(Doc->Caret.Par + 1) ? Doc->SectionOfPar(Doc->Caret.Par + 1) : nullptr;
        if (!Here || !Next) break;
        if (Id == 15641) Doc->PerformEdit(45, {&Next, &Here});
        else Doc->PerformEdit(45, {&Here, &Next});
        break;
    }
    case 15650: case 15651: case 15652: case 15653: {
        int32_t Par = Doc->Caret.Par;
        uint8_t Kind = uint8_t(Id - 15650);
        Doc->PerformEdit(43, {&Par, &Kind});
        break;
    }
    case 15750: Doc->InsertPageNumbers(); break;
    default: break;
    }
    FormatCommandRefresh();
}

} // namespace

void ApplyFormatBrush() {
    TDoc* Doc = CurrentDoc();
    if (!Doc) return;
    Doc->PerformEdit(4, {});
    if (!PaletteApplyRunning) {
        const TDocPos Caret = Doc->Caret;
        Doc->PlaceCaret(Caret, 4);
    }
    PlayEventSound(10080);
}

void InstallFormatObjectCommands() {
    CommandManager().SetGroup(cmgFormatObject, std::make_unique<TFormatObjectGroup>());
}

} // namespace qv
