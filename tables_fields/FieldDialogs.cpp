/*
 * Fills the function slots through which the editing commands, the hyperlink dialog and the index
 * commands reach dialogs and open documents, then registers the Index pane. InstallFieldDialogs
 * has to run before these slots are used.
 */
#include "tables_fields/FieldDialogs.h"

#include "commands/EditCommands.h"
#include "commands/FileCommands.h"
#include "panels/BookmarkPanel.h"
#include "shell/ExOpenDlg.h"
#include "tables_fields/DateTimeForm.h"
#include "tables_fields/HyperlinkForm.h"
#include "tables_fields/IndexPane.h"

namespace qv {

void InstallFieldDialogs() {
    TEditCommandServices& S = EditCommandServices();
    S.ChooseDateTimeFormat = [](TDoc& Doc, uint16_t& Lang) { return ChooseDateTimeFormat(&Doc, Lang); };
    S.ShowHyperlinkDialog = [](TDoc& Doc, int32_t Id) { ShowHyperlinkDialog(Doc, Id); };
    THyperlinkFormServices& H = HyperlinkFormServices();
    H.ChooseBookmark = [](TDoc& Doc, std::string& Name) { return ChooseBookmark(Doc, Name); };
    H.DocumentOpenDialog = []() -> TOpenDialog* { return MainFileDialogs().OpenDocDlg.get(); };
    H.OpenDocuments = [] {
        // Looked up at each call, so the file commands may be set up later; until then the list is
        // empty.
        auto& Open = FileCommandServices().OpenDocuments;
        return Open ? Open() : std::vector<TDoc*>{};
    };
    S.IndexEntryCommand = [](TDoc* Doc, int32_t Id, bool Run) { return IndexEntryCommand(Doc, Id, Run); };
    TIndexEntryServices& I = IndexEntryServices();
    // Copies the function assigned above, so it must come after it.
    I.OpenDocuments = H.OpenDocuments;
    I.ChooseDocument = [](std::string& File) {
        TExOpenDialog* Dialog = MainFileDialogs().OpenDocDlg.get();
        if (!Dialog) return false;
        // The dialog is shared with other commands: multiple selection is switched off for this
        // call, and the options are restored before the result is tested, so cancelling restores
        // them too.
        const TOpenOptions Saved = Dialog->Options;
        Dialog->Options &= ~TOpenOptions(ofAllowMultiSelect);
        const bool Chosen = Dialog->Execute();
        Dialog->Options = Saved;
        if (!Chosen || Dialog->FileName.empty()) return false;
        File = Dialog->FileName;
        return true;
    };
    RegisterIndexPane();
}

} // namespace qv
