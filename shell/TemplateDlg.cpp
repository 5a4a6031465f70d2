/*
 * Lets the user pick a template through the shared open dialog, and applies a change to the
 * default template after confirmation. ChooseTemplateFile borrows the dialog: it saves the title,
 * file name and read-only option, repeats the dialog until a file under the templates folder is
 * chosen or the user cancels, and restores them on exit. ChangeTemplate works on a document from
 * GetTemplateDoc, whose Owned flag decides whether it is saved and freed here.
 */
#include "shell/TemplateDlg.h"

#include "document/Doc.h"
#include "document/Services.h"
#include "files/SaveCommands.h"
#include "foundation/Files.h"
#include "foundation/MsgBox.h"
#include "foundation/Options.h"
#include "shell/DocDisp.h"
#include "shell/ExOpenDlg.h"

#include <memory>

namespace qv {

bool ChooseTemplateFile(std::string& RelativePath, const std::string& Title) {
    TExOpenDialog& Dialog = *MainFileDialogs().OpenDocDlg;
    // The dialog's preview kind and everything it showed before come back at
    // the end, whatever happens.
    struct TRestore {
        TExOpenDialog& Dialog;
        std::string Title, FileName;
        bool ReadOnly;
        // PopCurrentFolder matches the PushCurrentFolder made right after this object, so no
        // return may slip in between the two.
        ~TRestore() {
            Dialog.PreviewKindSetting = nullptr;
            Dialog.Title = Title;
            Dialog.FileName = FileName;
            Dialog.ReadOnlyOption = ReadOnly;
            PopCurrentFolder();
        }
    } Restore{Dialog, Dialog.Title, Dialog.FileName, Dialog.ReadOnlyOption};
    PushCurrentFolder();
    Dialog.PreviewKindSetting = &Options.Internal.TemplateDlgPreview;
    const std::string Folder = TDocDispatcher::GetTemplatesFolder();
    if (!TDocDispatcher::EnsureTemplatesFolder()) {
        ShowErrorBoxFmt("Cannot create folder \"%s\".", Folder);
        return false;
    }
    Dialog.Title = Title;
    Dialog.ReadOnlyOption = false;
    for (;;) {
        Dialog.FileName.clear();
        if (!RelativePath.empty()) {
            Dialog.FileName = Folder + RelativePath;
            if (!FileExists(Dialog.FileName)) {
                Dialog.FileName.clear();
                // Clearing the caller's string as well means that after Cancel a template that no
                // longer exists comes back as an empty path.
                RelativePath.clear();
            }
        }
        Dialog.SetInitialDir(Dialog.FileName.empty() ? Folder : ExtractFilePath(Dialog.FileName));
        if (!Dialog.Execute()) return false;
        const std::string Chosen = Dialog.FileName;
        if (TDocDispatcher::IsInTemplatesFolder(Chosen)) {
            // Folder must end with its separator, as the join above also needs: "/t/" cut from
            // "/t/a/b" leaves "a/b".
            RelativePath = Chosen.substr(Folder.size());
            return true;
        }
        ShowInfoBoxFmt("Document templates should be stored under this folder (or any of its subfolders):\r\r%s", Folder);
    }
}

bool TDocDispatcher::ChangeTemplate(const std::string& Message, const std::function<void(TDoc& Template)>& Change) {
    const std::string Name = DefaultTemplateName(Options.General.DefDocTemplates.DefDocFmt);
    const std::string Text = Message + "\r\rThis change will affect all new documents created from the \"" +
                             ExtractFileName(Name) + "\" template.";
    if (ShowMessageBox(Text, mkConfirmation, mbsYesNo) != mrYes) return false;
    bool Owned = false;
    TDoc* Template = GetTemplateDoc(Name, Owned);
    // Deletes the template on exit only when Owned is set; otherwise this pointer stays empty and
    // the open document is left alone.
    std::unique_ptr<TDoc> OwnedTemplate(Owned ? Template : nullptr);
    if (Change) Change(*Template);
    // An open template keeps the change as an unsaved edit; one that is not open
    // is written back at once.
    if (Owned) {
        Template->CloseFileHandle();
        DocSaveToPath(*Template, Template->DocFileName, false);
    }
    return true;
}

} // namespace qv
