// Files dropped on the main window or on a document window.
#include "shell/DocDisp.h"

#include "commands/Command.h"
#include "document/Doc.h"
#include "document/EditEntry.h"
#include "document/Fields.h"
#include "document/Operations.h"
#include "document/PasteData.h"
#include "foundation/Files.h"
#include "foundation/Links.h"
#include "platform/CodePages.h"

#include <QMimeData>
#include <QUrl>

#include <filesystem>
#include <system_error>

namespace qv {

namespace {

constexpr uint8_t DdTypingEdit = 13;
constexpr uint8_t DdPasteEdit = 14;
constexpr uint8_t DdHyperlinkInsertEdit = 35;   // code, shown text
constexpr uint8_t DdDropSwitch = 125;
constexpr uint8_t DdTypingSwitch = 47;
constexpr uint8_t DdHyperlinkOperationName = 44;

std::string DdLowerExtension(const std::string& Path) {
    std::string E = ExtractFileExt(Path);
    for (char& C : E) C = char(std::tolower(uint8_t(C)));
    return E;
}

// A link dropped stands for its target: a symbolic link, or a ".desktop" link
// file whose target is a local file. Anything else stays the plain file it is;
// nothing dropped is ever run.
std::string DdResolveLink(const std::string& Path) {
    std::error_code Error;
    if (std::filesystem::is_symlink(Path, Error)) {
        const std::filesystem::path Target = std::filesystem::canonical(Path, Error);
        if (!Error) return Target.string();
        return Path;
    }
    if (DdLowerExtension(Path) == ".desktop" || DdLowerExtension(Path) == ".lnk") {
        const std::string Target = ResolveShellLink(Path);
        if (!Target.empty() && Target[0] == '/') return Target;
        if (Target.rfind("file://", 0) == 0) return Target.substr(7);
    }
    return Path;
}

WideString DdWide(const std::string& Utf8) {
    std::u16string Out;
    if (!MultiByteToWide(65001, Utf8, Out)) Out.assign(Utf8.begin(), Utf8.end());
    return Out;
}

} // namespace

std::vector<std::string> DroppedFileNames(const QMimeData& Data) {
    std::vector<std::string> Files;
    for (const QUrl& Url : Data.urls())
        if (Url.isLocalFile()) Files.push_back(Url.toLocalFile().toStdString());   // nothing from the network
    return Files;
}

std::vector<std::string> ReadDroppedFiles(const std::vector<std::string>& Names, int32_t Mode) {
    std::vector<std::string> Out;
    for (std::string Name : Names) {
        const size_t Zero = Name.find('\0');
        if (Zero != std::string::npos) Name.resize(Zero);
        if (Name.empty()) continue;
        Name = DdResolveLink(Name);
        // An internet shortcut inserted into a document gives its address: a
        // private temporary file holding only the address is inserted instead.
        if (Mode == 1 && DdLowerExtension(Name) == ".url") {
            const std::string Address = ReadUrlShortcut(Name);
            const std::string Temp = MakeTempFileName(".URL");
            if (!Temp.empty()) {
                try {
                    SaveTextToFile(Temp, Address);
                    Name = Temp;
                } catch (const std::exception&) {
                }
            }
        }
        if (!Name.empty()) Out.push_back(Name);
    }
    return Out;
}

bool TDocDispatcher::DropFiles(const std::vector<std::string>& Dropped, int32_t Mode, TDoc* Target) {
    const std::vector<std::string> Files = ReadDroppedFiles(Dropped, Mode);
    bool Done = false;
    if (Mode == 0) {
        for (const std::string& File : Files) {
            if (!CanAddDocument()) break;   // its message is shown once
            Done = OpenFile(File) || Done;
        }
        return Done;
    }
    if (Mode != 1 && Mode != 2) return false;
    if (Files.empty()) return false;
    if (!Target && FDocuments.empty()) CommandManager().ExecuteCommand(100);
    TDoc* Doc = Target ? Target : CurrentDoc();
    if (!Doc || !Contains(Doc)) return false;
    // Hyperlinks need the hyperlink edit; until it exists a Ctrl-drop inserts nothing.
    if (Mode == 2 && !EditKindAvailable(DdHyperlinkInsertEdit)) return false;
    // Every edit after the first that made an undo step is chained to the one
    // before it, so that one Undo takes back the whole drop.
    auto Run = [&](uint8_t Kind, std::initializer_list<void*> Params) {
        const uint32_t Before = Doc->LastOperationSerial();
        const size_t First = size_t(Doc->UndoIndex + 1);   // where the edit's first step goes
        Doc->PerformEdit(Kind, Params);
        if (Doc->LastOperationSerial() == Before) return;
        // An edit may make several steps (a field and its update): the first
        // of them joins the drop's earlier ones.
        if (Done && First < Doc->UndoList.size()) Doc->UndoList[First]->Flags |= ofChained;
        Done = true;
    };
    bool First = true;
    for (const std::string& File : Files) {
        TStateSwitchGuard Dropping(*Doc, DdDropSwitch, true);
        if (Mode == 1) {
            TPasteData Data;
            Data.Kind = 1;
            Data.Flags = 1;
            Data.Command = pcPaste;
            Data.Path = File;
            Run(DdPasteEdit, {&Data});
            continue;
        }
        if (First) {
            Doc->PlaceCaret(Doc->Caret, 0);
        } else {
            TStateSwitchGuard Typing(*Doc, DdTypingSwitch, true);
            AnsiString Blank = " ";
            int32_t Flags = 0;
            Run(DdTypingEdit, {&Blank, &Flags});
        }
        First = false;
        WideString Code = BuildHyperlinkFieldCode(File, AnsiString(), WideString());
        WideString Shown = DdWide(File);
        Doc->NextOperationName = DdHyperlinkOperationName;
        Run(DdHyperlinkInsertEdit, {&Code, &Shown});
    }
    return Done;
}

} // namespace qv
