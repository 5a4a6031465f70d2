// Sending documents by e-mail and packing them into ZIP files.
#include "shell/DocDisp.h"

#include "document/Doc.h"
#include "files/SaveCommands.h"
#include "foundation/Files.h"
#include "foundation/MsgBox.h"
#include "foundation/Zip.h"
#include "platform/KeptFile.h"

#include <QProcess>
#include <QStringList>

#include <filesystem>
#include <system_error>

namespace qv {

namespace {

// Waiting for the mail program's launcher: it hands the message to the mail
// program and ends.
constexpr int DsMailLauncherTimeoutMs = 60000;

// The extension includes its dot, so "x.txt" gives "x" and a name without an extension comes back
// whole.
std::string DsNameWithoutExtension(const std::string& Name) {
    const std::string Ext = ExtractFileExt(Name);
    return Name.substr(0, Name.size() - Ext.size());
}

} // namespace

// Appends one entry for each non-null document, in the order of Docs, and the callers pair entries
// with documents by position. On failure List still holds the copies made so far, so
// DeleteTempCopies has to run after a false result too.
bool TDocDispatcher::SaveDocsToTemp(const std::vector<TDoc*>& Docs, std::vector<TTempCopy>& List) {
    for (TDoc* Doc : Docs) {
        if (!Doc) continue;
        // The file on disk can stand in for the document only while it holds the same content
        // under the document's own name. The entry is marked as not temporary, which keeps
        // DeleteTempCopies from removing the user's file.
        if (Doc->File && !Doc->Modified && !Doc->FileState.OpenedFromCopy && !Doc->Switch(dsUntitled) &&
            FileExists(Doc->DocFileName)) {
            List.push_back({Doc->DocFileName, false});
            continue;
        }
        const std::string Name = ExtractFileName(Doc->DocFileName);
        std::string Target = GetTempFolder() + Name;
        // The document's own name is used while it is free in the temporary folder. With two
        // modified documents both called x.txt, the second finds the first one's copy there and
        // gets a made-up name with the same extension.
        if (Name.empty() || FileExists(Target)) Target = MakeTempFileName(ExtractFileExt(Doc->DocFileName));
        if (Target.empty()) return false;
        // The write goes to a new file renamed into place: a failed one leaves
        // nothing behind to delete (MakeTempFileName's empty placeholder aside).
        if (DocSaveToPath(*Doc, Target, false) != srSaved) {
            std::error_code Error;
            if (FileExists(Target) && std::filesystem::file_size(Target, Error) == 0) std::filesystem::remove(Target, Error);
            return false;
        }
        List.push_back({Target, true});
    }
    return true;
}

// Removes just the entries marked temporary. Errors are ignored, so one file that cannot be
// deleted does not stop the rest, and the emptied list makes a second call harmless.
void TDocDispatcher::DeleteTempCopies(std::vector<TTempCopy>& List) {
    std::error_code Error;
    for (auto It = List.rbegin(); It != List.rend(); ++It)
        if (It->Temporary) std::filesystem::remove(It->Path, Error);
    List.clear();
}

bool TDocDispatcher::SaveDocsAsZip(const std::vector<TDoc*>& Docs, const std::string& ZipPath) {
    TZipFile Zip;
    if (!Zip.Open(ZipPath)) return false;
    std::vector<TTempCopy> List;
    bool Result = SaveDocsToTemp(Docs, List);
    if (Result) {
        size_t I = 0;
        for (TDoc* Doc : Docs) {
            if (!Doc) continue;
            if (I >= List.size() || !Zip.AddFile(List[I].Path, ExtractFileName(Doc->DocFileName))) {
                Result = false;
                break;
            }
            ++I;
        }
    }
    DeleteTempCopies(List);
    // The archive is written beside its place and put there only when it
    // closes whole: a failed one leaves no half-made file (and an older file of
    // that name as it was).
    if (!Result) Zip.Failed = true;
    if (!Zip.Close()) Result = false;
    return Result;
}

bool TDocDispatcher::SendDocsByMail(const std::vector<TDoc*>& Docs) {
    std::vector<TTempCopy> List;
    bool Result = false;
    if (SaveDocsToTemp(Docs, List)) {
        std::vector<std::string> Names, Paths;
        // Names and Paths both leave out null documents, so they stay equal in length and order,
        // as SendFilesByMail requires.
        for (TDoc* Doc : Docs)
            if (Doc) Names.push_back(Doc->DocFileName);
        for (const TTempCopy& Copy : List) Paths.push_back(Copy.Path);
        Result = SendFilesByMail(Names, Paths);
    }
    // The copies can go now, because SendFilesByMail attaches its own duplicates from another
    // folder and not these paths.
    DeleteTempCopies(List);
    return Result;
}

// Gives every attachment a different name, since they all land in one folder and a repeated name
// would overwrite an earlier file. Names are compared with case: "/a/x.txt", "/b/x.txt" and
// "/c/x.txt" become "x.txt", "x (1).txt" and "x (2).txt".
std::vector<std::string> MailAttachmentNames(const std::vector<std::string>& Names) {
    std::vector<std::string> Out;
    for (const std::string& Given : Names) {
        std::string Name = ExtractFileName(Given);
        auto Taken = [&Out](const std::string& N) { return std::find(Out.begin(), Out.end(), N) != Out.end(); };
        if (Taken(Name)) {
            const std::string Base = DsNameWithoutExtension(Name), Ext = ExtractFileExt(Name);
            for (int N = 1;; ++N) {
                const std::string Candidate = Base + " (" + std::to_string(N) + ")" + Ext;
                if (!Taken(Candidate)) {
                    Name = Candidate;
                    break;
                }
            }
        }
        Out.push_back(Name);
    }
    return Out;
}

// Names[I] is the name shown for the file at Paths[I]; lists of different length count as a
// failure. The folder with the copies is left in place on return, as the mail program may still
// read them after the launcher has ended.
bool SendFilesByMail(const std::vector<std::string>& Names, const std::vector<std::string>& Paths) {
    const std::string Folder = CreateTempFolder();
    bool Ready = !Folder.empty() && Names.size() == Paths.size();
    QStringList Arguments;
    if (Ready) {
        const std::vector<std::string> Attachments = MailAttachmentNames(Names);
        for (size_t I = 0; I < Paths.size(); ++I) {
            const std::string Copy = AddTrailingBackslash(Folder) + Attachments[I];
            std::error_code Error;
            std::filesystem::copy_file(Paths[I], Copy, std::filesystem::copy_options::overwrite_existing, Error);
            if (Error) {
                Ready = false;
                break;
            }
            Arguments << "--attach" << QString::fromStdString(Copy);
        }
    }
    if (Ready) {
        // An argument list, never a shell line: names cannot become commands.
        QProcess Launcher;
        Launcher.setProgram("xdg-email");
        Launcher.setArguments(Arguments);
        Launcher.start();
        // The order matters: exit status and exit code mean something only once the process has
        // finished. A launcher still running after the timeout counts as a failure.
        Ready = Launcher.waitForStarted() && Launcher.waitForFinished(DsMailLauncherTimeoutMs) &&
                Launcher.exitStatus() == QProcess::NormalExit && Launcher.exitCode() == 0;
    }
    if (!Ready) ShowInfoBox("Error launching mail client.");
    return Ready;
}

} // namespace qv
