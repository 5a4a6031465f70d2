// Connects the editing group's units to the windows of the shell: the main
// window's overwrite mode, the Go To window, the browse list, the name dialog,
// the document windows and the browse object's checked state.
#include "shell/EditCommandsWindow.h"
#include "proofing/OverusedWordsForm.h"

#include "commands/CheckedState.h"
#include "commands/Command.h"
#include "commands/EditUnits.h"
#include "commands/ValuedCommands.h"
#include "document/Doc.h"
#include "document/Services.h"
#include "foundation/StrEditForm.h"
#include "foundation/CommonDlg.h"
#include "layout/DocForm.h"
#include "platform/Folders.h"
#include "shell/BrowseStrListForm.h"
#include "shell/DocDisp.h"
#include "shell/ExOpenDlg.h"
#include "shell/GoToFrm.h"
#include "shell/MainForm.h"

#include <QDir>
#include <QWidget>

namespace qv {

void ConnectEditCommandsToShell() {
    TEditUnitServices& S = EditUnitServices();
    // The typing code reads the mode itself: it is kept in one place only.
    S.OverwriteMode = [] { return uint8_t(TypingMode() == 1 ? 1 : 0); };
    S.SetOverwriteMode = [](uint8_t Mode) {
        SetTypingMode(Mode != 0 ? 1 : 0);
        // The caret takes the overwrite shape.
        if (TDoc* Doc = ActiveDoc(); Doc && DocWindowHooks().RecreateCaret) DocWindowHooks().RecreateCaret(*Doc);
    };
    S.ShowGoTo = [] { ShowGoToForm(); };
    // The valued command of the status bar and the bars opens it on a target.
    ValuedCommandHooks().OpenGoToWindow = [](uint8_t Kind) {
        ShowGoToForm();
        if (TGoToForm* Form = GoToFormIfMade()) Form->SelectTarget(Kind);
    };
    // Insert picture: the picture-open dialog with several files allowed, at the
    // folder given, else where it was last, else in the user's pictures folder.
    ValuedCommandHooks().ChoosePictureFiles = [](const std::string& Folder) {
        std::vector<std::string> Files;
        TExOpenDialog* Dialog = MainFileDialogs().OpenPicDlg.get();
        if (!Dialog) return Files;
        if (!Folder.empty()) {
            Dialog->SetInitialDir(Folder);
            Dialog->FileName.clear();
        } else if (Dialog->InitialDir().empty()) {
            Dialog->SetInitialDir(GetXdgUserFolder("PICTURES", "Pictures"));
        }
        const TOpenOptions SavedOptions = Dialog->Options;
        Dialog->Options = TOpenOptions(Dialog->Options | ofAllowMultiSelect);
        const QString SavedDir = QDir::currentPath();
        if (Dialog->Execute()) Files = Dialog->Files.empty() ? std::vector<std::string>{Dialog->FileName} : Dialog->Files;
        QDir::setCurrent(SavedDir);
        Dialog->Options = SavedOptions;
        return Files;
    };
    S.BrowseOverusedWords = [](bool Sentences, bool Forward) { BrowseOverusedWords(Sentences, Forward); };
    S.ShowBrowseList = [](const std::vector<std::string>& Items, std::function<void(int32_t)> Picked) {
        // Below the caret of the active document window, else centred on the main window.
        TPoint At{BrowseListCentred, 0};
        if (TDoc* Doc = ActiveDoc(); Doc && Doc->Window && Doc->CaretGeometry) {
            TRect Area;
            Doc->GetCaretArea(Area);
            const QPoint Local(Area.Left + 14 - Doc->ScrollOrigin.X + Doc->Window->ViewRect.Left,
                               Area.Bottom - 2 - Doc->ScrollOrigin.Y + Doc->Window->ViewRect.Top);
            const QPoint Screen = Doc->Window->mapToGlobal(Local);
            At = TPoint{Screen.x(), Screen.y()};
        }
        ShowBrowseList(Items, At, std::move(Picked));
    };
    S.EditName = [](std::string& Text, const std::string& Caption, int32_t MaxLength,
                    const std::function<bool(std::string& Name)>& NameCheck) {
        const TStringCheck Check = [MaxLength, NameCheck](const std::string& Typed) {
            if (int32_t(Typed.size()) > MaxLength) return false;
            std::string Name = Typed;
            return NameCheck ? NameCheck(Name) : !Name.empty();
        };
        return EditStringDialog(Text, Caption, Check);
    };
    S.FocusDocWindow = [](TDoc& Doc) {
        if (Doc.Window) Doc.Window->setFocus();
    };
    S.OpenDocuments = [] { return DocDispatcher() ? DocDispatcher()->Documents() : std::vector<TDoc*>{}; };

    CommandHooks().BrowseTarget = [] { return BrowseObject(); };
    // The browse object answers its checked state; the other names go on to the
    // settings query installed before.
    auto Previous = CheckedStateHooks().Setting;
    CheckedStateHooks().Setting = [Previous](const std::string& Name) -> int32_t {
        if (Name == "BrowseTarget") return BrowseObject();
        return Previous ? Previous(Name) : 0;
    };
    TDocWindowHooks Window = DocWindowHooks();
    Window.CloseEditingSideWindows = [] {
        if (TGoToForm* Form = GoToFormIfMade()) Form->hide();
        if (TOverusedWordsForm* Form = OverusedWordsFormIfMade()) Form->hide();
    };
    SetDocWindowHooks(Window);
}

void FreeEditCommandWindows() {
    FreeGoToForm();
    FreeOverusedWordsForm();
    delete OpenBrowseList();
}

} // namespace qv
