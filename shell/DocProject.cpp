// Document projects: reading, writing and opening ".qdpr" files.
#include "shell/DocProject.h"

#include "commands/FileCommands.h"
#include "document/Doc.h"
#include "document/Services.h"
#include "foundation/Files.h"
#include "foundation/MsgBox.h"
#include "foundation/Options.h"
#include "foundation/Utils.h"
#include "platform/CodePages.h"
#include "shell/DocDisp.h"
#include "shell/MainForm.h"

#include <algorithm>
#include <fstream>

namespace qv {

namespace {

// Holds the one open project, shared by the functions and hooks below; null means that none is
// open. The reference lets callers replace or reset it in place.
std::unique_ptr<TDocProject>& DpOpen() {
    static std::unique_ptr<TDocProject> Project;
    return Project;
}

// The document projects opened or named in this run, newest first: the list
// that "Remove obsolete" and "Remove all" (351, 352) work on.
void DpNoteRecent(const std::string& Path) {
    // Erasing first keeps each path in the list once: noting b in {a, b, c} gives {b, a, c}. Paths
    // are compared as exact strings.
    std::vector<std::string>& List = RecentDocProjects();
    List.erase(std::remove(List.begin(), List.end(), Path), List.end());
    List.insert(List.begin(), Path);
}

std::string DpFormat(const std::string& Pattern, const std::string& Argument) { return FormatMessage(Pattern, Argument); }

// Windows-1252 to UTF-8: Latin-1 but for the printable characters of 0x80-0x9F.
std::string DpFromWindows1252(const std::string& Bytes) {
    static const char16_t High[32] = {0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD,
                                      0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};
    std::string Out;
    for (unsigned char C : Bytes) {
        // Bytes from 0xA0 up equal their code point, so 0xE9 becomes the two bytes C3 A9. Byte
        // 0x80 goes through the table to 0x20AC and becomes the three bytes E2 82 AC. No table
        // value needs a fourth byte.
        const char16_t U = C < 0x80 ? C : C < 0xA0 ? High[C - 0x80] : char16_t(C);
        if (U < 0x80) {
            Out.push_back(char(U));
        } else if (U < 0x800) {
            Out.push_back(char(0xC0 | (U >> 6)));
            Out.push_back(char(0x80 | (U & 0x3F)));
        } else {
            Out.push_back(char(0xE0 | (U >> 12)));
            Out.push_back(char(0x80 | ((U >> 6) & 0x3F)));
            Out.push_back(char(0x80 | (U & 0x3F)));
        }
    }
    return Out;
}

// A document a project never stores: untitled ones, the clip container, and a
// safe copy restored while no file of its name exists.
bool DpStored(const TDoc& Doc) {
    if (Doc.FileState.VizoBank || Doc.Switch(dsUntitled) || Doc.DocFileName.empty()) return false;
    if (Doc.FileState.RestoredFromSafeCopy && !FileExists(Doc.DocFileName)) return false;
    return true;
}

void DpUpdateCaption() {
    if (FileCommandServices().UpdateCaption) FileCommandServices().UpdateCaption();
    else if (MainForm()) MainForm()->UpdateCaption(OpenProjectFileName());
}

// "/media/<user>/<label>/", "/run/media/<user>/<label>/" and "/mnt/<label>/"
// are drives even when nothing is mounted there any more.
std::string DpRemovablePrefix(const std::string& Path) {
    // Levels is the number of folder names that must follow Base, each ended by a slash.
    // "/media/u/disk/a.txt" gives "/media/u/disk/", while "/mnt/a.txt" gives nothing because no
    // slash follows the name.
    auto Prefix = [&Path](const std::string& Base, int Levels) -> std::string {
        if (Path.compare(0, Base.size(), Base) != 0) return std::string();
        size_t At = Base.size();
        for (int I = 0; I < Levels; ++I) {
            const size_t Slash = Path.find('/', At);
            if (Slash == std::string::npos || Slash == At) return std::string();
            At = Slash + 1;
        }
        return Path.substr(0, At);
    };
    for (const auto& [Base, Levels] : {std::pair<std::string, int>{"/run/media/", 2}, {"/media/", 2}, {"/mnt/", 1}}) {
        std::string P = Prefix(Base, Levels);
        if (!P.empty()) return P;
    }
    return std::string();
}

} // namespace

std::string DecodeProjectBytes(const std::string& Bytes) {
    // Plain ASCII reads the same both ways. Bytes that happen to form valid UTF-8 are taken as
    // UTF-8 even if they were written as Windows-1252.
    return IsValidUtf8(Bytes) ? Bytes : DpFromWindows1252(Bytes);
}

bool ProjectTextHasControlBytes(const std::string& Text) {
    // The loop variable must be unsigned: where char is signed, the bytes of accented letters
    // would be negative and count as control bytes. A tab counts as one too.
    for (unsigned char C : Text)
        if (C < 32 && C != 10 && C != 13) return true;
    return false;
}

// The separator goes before each line but the first, so the text has no line break at its end. The
// star marks the active document; if that one is not stored, no line has a star.
std::string BuildProjectText(const std::vector<TDoc*>& Docs, const TDoc* Active) {
    std::string Text;
    bool ActiveWritten = false;
    for (const TDoc* Doc : Docs) {
        if (!Doc || !DpStored(*Doc)) continue;
        if (!Text.empty()) Text += "\r\n";
        if (Doc == Active && !ActiveWritten) {
            Text += "*";
            ActiveWritten = true;
        }
        Text += MakePortablePath(Doc->DocFileName);
    }
    return Text;
}

std::vector<TProjectLine> ParseProjectText(const std::string& Text, const std::string& ProjectPath) {
    std::vector<TProjectLine> Lines;
    const std::string Folder = ExtractFilePath(ProjectPath);
    size_t At = 0;
    // N counts every line read, including the empty and overlong ones that are skipped below, so
    // the limit bounds the work and not the number of results.
    for (int32_t N = 0; N < ProjectLineLimit && At < Text.size(); ++N) {
        size_t End = Text.find_first_of("\r\n", At);
        if (End == std::string::npos) End = Text.size();
        std::string Line = Text.substr(At, End - At);
        At = End;
        if (At < Text.size() && Text[At] == '\r') ++At;
        // Steps over one line break, be it CR, LF or CR LF. For CR LF the line above passes the CR
        // and this one the LF after it. Of two LFs only the first is passed, and the second yields
        // an empty line in the next round.
        if (At < Text.size() && Text[At] == '\n' && (At == End || Text[At - 1] == '\r')) ++At;
        // The position has already moved past this line, so skipping it cannot stall the loop. The
        // length tested includes the star.
        if (Line.size() > ProjectLineLength) continue;
        TProjectLine P;
        if (!Line.empty() && Line[0] == '*') {
            P.Active = true;
            Line.erase(0, 1);
        }
        P.Path = ExpandPortablePath(Line);
        if (P.Path.empty()) continue;
        // A bare file name belongs to the project's own folder: "a.txt" listed in "/p/x.qdpr"
        // becomes "/p/a.txt".
        if (P.Path.find('/') == std::string::npos) P.Path = Folder + P.Path;
        Lines.push_back(std::move(P));
    }
    return Lines;
}

// Returned by reference so that the way drives are found can be replaced. The default tries the
// removable prefixes first, as they are recognised from the path alone, and then asks DriveOf.
std::function<std::string(const std::string&)>& ProjectDriveOf() {
    static std::function<std::string(const std::string&)> Drive = [](const std::string& Path) {
        std::string Removable = DpRemovablePrefix(Path);
        return Removable.empty() ? DriveOf(Path) : Removable;
    };
    return Drive;
}

// Swaps the drive part and keeps the rest: "/media/u/old/d/a.txt" with a project on
// "/media/u/new/" becomes "/media/u/new/d/a.txt". The path comes back unchanged when either drive
// is unknown.
std::string RebaseOnProjectDrive(const std::string& Path, const std::string& ProjectPath) {
    const std::string From = ProjectDriveOf()(Path);
    const std::string To = ProjectDriveOf()(ProjectPath);
    if (From.empty() || To.empty() || Path.compare(0, From.size(), From) != 0) return Path;
    return To + Path.substr(From.size());
}

// Text and FileName are set only after the whole read has worked; a failure shows its own message
// and leaves both as they were.
bool TDocProject::Read(const std::string& Path, std::string& Text) {
    std::ifstream In(Path, std::ios::binary);
    if (!In) {
        ShowErrorBox(DpFormat("Cannot open file \"%s\".", Path));
        return false;
    }
    std::string Bytes;
    char Buffer[8192];
    // The last block is usually shorter than the buffer, which makes read fail though bytes
    // arrived; the gcount test still takes them in.
    while (In.read(Buffer, sizeof Buffer) || In.gcount() > 0) {
        Bytes.append(Buffer, size_t(In.gcount()));
        if (int64_t(Bytes.size()) > ProjectFileSizeLimit) break;   // only the first lines matter
        if (In.eof()) break;
    }
    if (In.bad()) {
        ShowErrorBox(DpFormat("Error reading file \"%s\".", Path));
        return false;
    }
    if (int64_t(Bytes.size()) > ProjectFileSizeLimit) Bytes.resize(size_t(ProjectFileSizeLimit));
    Text = DecodeProjectBytes(Bytes);
    FileName = Path;
    return true;
}

// The content is built from the documents open at the time of the call, so it must run before they
// are closed. A true result means that the caller may go on, not that the file was written.
bool TDocProject::Write(const std::string& Path) {
    TDocDispatcher* D = DocDispatcher();
    const std::string Content = BuildProjectText(D ? D->Documents() : std::vector<TDoc*>{}, ActiveDoc());
    if (FileExists(Path)) {
        std::ifstream In(Path, std::ios::binary);
        std::string Old((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
        if (In.good() || In.eof())
            if (Old == Content) return true;   // nothing changed: the file keeps its time
    }
    for (;;) {
        try {
            // Written beside the file and renamed over it: a failure keeps the old file.
            SaveTextToFile(Path, Content);
            return true;
        } catch (const std::exception&) {
            const int Answer = ShowMessageBox(DpFormat("Error writing file \"%s\".", Path), mkError,
                                              ButtonBit(mbRetry) | ButtonBit(mbCancel) | ButtonBit(mbIgnore));
            // Retry writes the same content again. Ignore reports success so that the caller's
            // work continues, and any other answer reports failure and stops it.
            if (Answer == mrRetry) continue;
            return Answer == mrIgnore;
        }
    }
}

TDocProject* OpenProject() { return DpOpen().get(); }

std::vector<std::string>& RecentDocProjects() {
    static std::vector<std::string> List;
    return List;
}

std::string OpenProjectFileName() { return DpOpen() ? DpOpen()->FileName : std::string(); }

bool OpenDocProject(const std::string& Path) {
    TDocDispatcher* D = DocDispatcher();
    if (!D) return false;
    auto Project = std::make_unique<TDocProject>();
    std::string Text;
    // The new project is read and checked before anything is closed, so an unreadable file leaves
    // the open project and its documents alone.
    if (!Project->Read(Path, Text)) return false;
    if (ProjectTextHasControlBytes(Text)) return false;   // not a project: nothing is said

    // Every open document may refuse to close; the clip container is not asked.
    std::vector<TDoc*> Docs = D->Documents();
    // All documents are asked before the first is removed, so a refusal part of the way through
    // leaves every one of them open.
    for (TDoc* Doc : Docs)
        if (Doc && !Doc->FileState.VizoBank && !DocCloseQuery(*Doc)) return false;
    if (DpOpen()) {
        // The old project is written while its documents are still open; after the removal below
        // its list would lack them.
        if (!DpOpen()->Write(DpOpen()->FileName)) return false;
        DpOpen().reset();
        DpUpdateCaption();
        if (MainForm()) MainForm()->RefreshUI();
    }
    // The list is fetched again, as the questions and the writing above may have changed it. The
    // loop runs over this copy because RemoveDoc changes the dispatcher's own list, and Contains
    // passes over documents already gone.
    Docs = D->Documents();
    for (auto It = Docs.rbegin(); It != Docs.rend(); ++It)
        if (*It && !(*It)->FileState.VizoBank && D->Contains(*It)) D->RemoveDoc(*It, true);

    // Kept for a comparison at the end, since the move below empties Project.
    TDocProject* Opened = Project.get();
    DpOpen() = std::move(Project);
    DpNoteRecent(Path);
    const std::vector<TProjectLine> Lines = ParseProjectText(Text, Path);
    const bool StartingUp = (D->Flags & ddfStartingUp) != 0;
    const uint16_t SavedFlags = D->Flags;
    D->Flags |= ddfOpeningProject;
    std::string ActivePath;
    try {
        // The stored paths win while all of them exist, even if copies lie on the project's drive.
        // With three lines, one missing and all three found on that drive, all three are rebased;
        // if just two are found there, none is. A project without lines is never rebased.
        int32_t Missing = 0, OnProjectDrive = 0;
        for (const TProjectLine& L : Lines) {
            if (!FileExists(L.Path)) ++Missing;
            if (FileExists(RebaseOnProjectDrive(L.Path, Path))) ++OnProjectDrive;
        }
        // A project moved to another drive together with all its documents
        // opens the moved copies.
        const bool Rebase = Missing >= 1 && OnProjectDrive == int32_t(Lines.size());
        for (const TProjectLine& L : Lines) {
            const std::string File = Rebase ? RebaseOnProjectDrive(L.Path, Path) : L.Path;
            D->OpenFile(File);
            // Holds the path as it was opened, rebased or not, so that FindDoc can match it. If
            // several lines have a star, the last one counts.
            if (L.Active) ActivePath = File;
        }
    } catch (...) {
        // The flag must not stay set when an exception leaves this function.
        D->Flags = uint16_t((D->Flags & ~ddfOpeningProject) | (SavedFlags & ddfOpeningProject));
        throw;
    }
    // Puts back the one bit and not the whole saved word, so other flags changed while the files
    // were opening keep their new values.
    D->Flags = uint16_t((D->Flags & ~ddfOpeningProject) | (SavedFlags & ddfOpeningProject));
    bool Result = true;
    if (!StartingUp) {
        if (!ActivePath.empty())
            if (TDoc* Doc = D->FindDoc(ActivePath, false)) D->ActivateDoc(*Doc);
    } else if (D->DocumentCount() > 0) {
        // During startup the activation is left to the dispatcher, which is handed the path here
        // instead of being told to activate at once.
        D->DocToActivate = ActivePath;
    } else {
        // A startup that opened no document drops the project and reports failure. The comparison
        // spares a different project that may have taken its place meanwhile. Outside startup the
        // project stays open even if none of its files could be opened.
        if (DpOpen().get() == Opened) DpOpen().reset();
        Result = false;
    }
    DpUpdateCaption();
    RequestUIUpdate();
    return Result;
}

void InstallDocProjects() {
    if (TDocDispatcher* D = DocDispatcher()) {
        D->Hooks.OpenDocProject = OpenDocProject;
        D->Hooks.OpenProjectName = OpenProjectFileName;
    }
    TFileCommandServices& S = FileCommandServices();
    S.ProjectFileName = OpenProjectFileName;
    // Replaces the open project without writing it, so a caller that wants it kept must use
    // WriteProject first. Nothing is written for the new one here either.
    S.NewProject = [](const std::string& Path) {
        DpOpen() = std::make_unique<TDocProject>();
        DpOpen()->FileName = Path;
        DpNoteRecent(Path);
    };
    // Changes the name alone: the file under the old name stays on disk, and the next write goes
    // to the new path.
    S.RenameProject = [](const std::string& Path) {
        if (!DpOpen()) return;
        DpOpen()->FileName = Path;
        DpNoteRecent(Path);
    };
    S.RecentProjects = [] { return &RecentDocProjects(); };
    // Having no open project counts as success, so callers need not check for one first.
    S.WriteProject = [] { return !DpOpen() || DpOpen()->Write(DpOpen()->FileName); };
    S.FreeProject = [] { DpOpen().reset(); };
    MainFormHooks().WriteOpenProject = [] { return !DpOpen() || DpOpen()->Write(DpOpen()->FileName); };
}

void RemoveDocProjects() {
    if (TDocDispatcher* D = DocDispatcher()) {
        D->Hooks.OpenDocProject = nullptr;
        D->Hooks.OpenProjectName = nullptr;
    }
    TFileCommandServices& S = FileCommandServices();
    S.NewProject = nullptr;
    S.RenameProject = nullptr;
    S.WriteProject = nullptr;
    S.FreeProject = nullptr;
    S.RecentProjects = nullptr;
    MainFormHooks().WriteOpenProject = nullptr;
    // The open project is dropped without being written, so any wanted write has to come before
    // this call. The list of recent projects is kept.
    DpOpen().reset();
}

} // namespace qv
