// What the menus' special items read of the active document: the Undo and Redo
// captions, the items shown only when there is something to act on, and the
// counts in the captions of the selection's objects.
#include "shell/MenuStateHooks.h"

#include "commands/Menus.h"
#include "document/Doc.h"
#include "document/Operations.h"
#include "document/Par.h"
#include "document/Sections.h"
#include "document/Services.h"
#include "foundation/KeyboardLayouts.h"
#include "shell/DocDisp.h"

#include <string>
#include <vector>

namespace qv {

namespace {

TDoc* MshDoc() { return CurrentDoc(); }

int32_t MshSelectedObjects(int Kind) {
    TDoc* Doc = MshDoc();
    if (!Doc) return 0;
    std::vector<TShape*> Objects;
    Doc->CollectSelectedObjects(&Objects, nullptr, uint8_t(Kind));
    return int32_t(Objects.size());
}

} // namespace

void InstallMenuStateHooks() {
    TMenuStateHooks& H = MenuStateHooks();
    H.UndoOperationName = [](bool Redo) -> std::string {
        TDoc* Doc = MshDoc();
        if (!Doc) return {};
        const int32_t Index = Redo ? Doc->UndoIndex + 1 : Doc->UndoIndex;
        if (Index < 0 || Index >= int32_t(Doc->UndoList.size())) return {};
        const char* Name = OperationName(Doc->UndoList[size_t(Index)]->NameIndex);
        return Name ? Name : "";
    };
    H.HasBookmarks = [] {
        TDoc* Doc = MshDoc();
        if (!Doc) return false;
        Doc->RebuildFieldIndex();
        return !Doc->Bookmarks.empty();
    };
    H.LanguageHistoryExists = [] { return !LangManager().History.empty(); };
    H.SelectedPictures = [] { return MshSelectedObjects(1); };
    H.SelectedHorizontalLines = [] { return MshSelectedObjects(2); };
    H.SectionBreakKindAtCaret = []() -> int32_t {
        TDoc* Doc = MshDoc();
        const TPar* P = Doc ? Doc->Par(Doc->Caret.Par) : nullptr;
        const TSection* S = P ? P->SectionBreak() : nullptr;
        return S ? int32_t(S->SectFormat.BreakKind) : -1;
    };
    H.OpenDocumentNames = [] {
        std::vector<std::string> Names;
        TDocDispatcher* D = DocDispatcher();
        TDoc* Active = MshDoc();
        if (!D) return Names;
        if (Active) Names.push_back(Active->DocFileName);
        for (TDoc* Doc : D->Documents())
            if (Doc != Active) Names.push_back(Doc->DocFileName);
        return Names;
    };
}

} // namespace qv
