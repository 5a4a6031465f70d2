/*
 * Makes the program the default handler of file extensions in the user's desktop settings, undoes
 * that, and uninstalls the program. The settings store holds the list of associated extensions and
 * one record for each, and the handler file and MIME package are generated from these. Associating
 * writes list and record first, then the generated files, then the entry in mimeapps.list.
 * Dissociating reads the record to decide whether the earlier handler comes back. Uninstalling
 * works backwards through the install log and undoes the associations before it deletes the
 * settings that describe them.
 */
#include "shell/Associate.h"

#include "foundation/Constants.h"
#include "foundation/Files.h"
#include "foundation/MsgBox.h"
#include "foundation/Utils.h"
#include "platform/Folders.h"
#include "platform/InstanceChannel.h"
#include "platform/Registry.h"
#include "shell/InstallLog.h"

#include <QMimeDatabase>
#include <QProcess>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>

namespace qv {

const char* const HandlerDesktopFileName = "quenvale-documents.desktop";
const char* const LauncherDesktopFileName = "Quenvale Word Processor.desktop";
const char* const MimePackageFileName = "quenvale.xml";

namespace {

namespace fs = std::filesystem;

const char* const AsInternalKey = "Software\\Quenvale Word Processor\\Internal";
// The extension with its dot is appended directly, so the trailing backslash is needed. The value
// "FileAssoc" under the Internal key holds the list, while this key of the same name holds the
// records.
const char* const AsRecordKey = "Software\\Quenvale Word Processor\\Internal\\FileAssoc\\";
const char* const AsProgramKey = "Software\\Quenvale Word Processor";
const char* const AsDefaultSection = "[Default Applications]";

struct TAsProgId {
    const char* Id;
    const char* Description;
};
// The order is fixed: other code picks entry 0 for ordinary documents, 1 for ".cod" and 2 for
// ".qdpr".
const TAsProgId AsProgIds[] = {
    {"Quenvale.Document", "Quenvale Document"},
    {"Quenvale.EncryptedDocument", "Quenvale Encrypted Document"},
    {"Quenvale.DocumentProject", "Quenvale Document Project"},
};

// The types the system's MIME database knows for the extensions the program offers,
// and the program's own two.
struct TAsKnownType {
    const char* Extension;
    const char* MimeType;
};
// MimeTypeOfExtension searches this table before it asks the system, so these extensions get the
// same type whatever the installed MIME database says.
const TAsKnownType AsKnownTypes[] = {
    {".qdpr", "application/x-quenvale-project"},
    {".cod", "application/x-quenvale-encrypted"},
    {".doc", "application/msword"},
    {".docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
    {".dot", "application/msword-template"},
    {".rtf", "application/rtf"},
    {".txt", "text/plain"},
    {".wri", "application/x-mswrite"},
};
// The prefix marks types made up for extensions the system does not know. It also decides which
// associated types are written to the MIME package.
const char* const AsOwnTypePrefix = "text/x-quenvale-";

std::string AsReadSmallFile(const std::string& Name) {
    // The user's lists are small; a file far larger is not one of them.
    constexpr size_t Limit = size_t(4) << 20;
    std::ifstream In(Name, std::ios::binary);
    if (!In) return {};
    // The buffer has room for one byte more than the limit, so a file of exactly 4194304 bytes is
    // accepted and a longer one is noticed and treated as empty.
    std::string Text(Limit + 1, '\0');
    In.read(Text.data(), std::streamsize(Text.size()));
    const size_t Got = size_t(In.gcount());
    if (Got > Limit) return {};
    Text.resize(Got);
    return Text;
}

std::string AsTrim(const std::string& Text) {
    size_t A = 0, B = Text.size();
    while (A < B && std::isspace(uint8_t(Text[A]))) ++A;
    while (B > A && std::isspace(uint8_t(Text[B - 1]))) --B;
    return Text.substr(A, B - A);
}

bool AsIsKnownOwnType(const std::string& MimeType) { return MimeType.rfind(AsOwnTypePrefix, 0) == 0; }

} // namespace

// Works in three layers: percent signs are doubled, the argument is quoted if it holds a reserved
// character, and the result gets the file's string escapes. The escapes come last because a reader
// of the file undoes them first. For example, a$b becomes "a\$b" with its quotes, and then "a\\$b"
// in the file.
std::string DesktopExecArgument(const std::string& Argument) {
    static const std::string Reserved = " \t\n\"'\\><~|&;$*?#()`";
    std::string Arg;
    for (char C : Argument) {
        if (C == '%') Arg += "%%";
        else Arg += C;
    }
    if (Arg.find_first_of(Reserved) != std::string::npos) {
        std::string Quoted = "\"";
        for (char C : Arg) {
            if (C == '"' || C == '`' || C == '$' || C == '\\') Quoted += '\\';
            Quoted += C;
        }
        Arg = Quoted + "\"";
    }
    std::string Out;
    for (char C : Arg) {
        switch (C) {
        case '\\': Out += "\\\\"; break;
        case '\n': Out += "\\n"; break;
        case '\t': Out += "\\t"; break;
        case '\r': Out += "\\r"; break;
        default: Out += C;
        }
    }
    return Out;
}

namespace {

std::string AsXmlText(const std::string& Text) {
    std::string Out;
    for (char C : Text) {
        switch (C) {
        case '&': Out += "&amp;"; break;
        case '<': Out += "&lt;"; break;
        case '>': Out += "&gt;"; break;
        case '"': Out += "&quot;"; break;
        default: Out += C;
        }
    }
    return Out;
}

// Creates the folder first, since the user may not have it yet. A failure of either step is
// returned as false and not thrown, so callers may ignore it.
bool AsSaveFile(const std::string& Name, const std::string& Text) {
    if (!CreateFolderTree(ExtractFilePath(Name))) return false;
    try {
        SaveTextToFile(Name, Text);
        return true;
    } catch (const std::exception&) {
        // As registry writes before: a failed write shows in the dialog's next filling.
        return false;
    }
}

void AsUpdateMimeDatabase() { AssociateHooks().UpdateMimeDatabase(GetXdgDataFolder() + "mime"); }

// The record of one extension in the settings store.
struct TAsRecord {
    bool Exists = false;
    // Kept apart from Save because an empty saved handler has a meaning of its own: the type had
    // no default before, and dissociating removes the entry again.
    bool HasSave = false;
    std::string Save, Last, MimeType;
};

// A missing record gives a result with Exists false and empty texts. The key is opened without
// being created, so merely asking about an extension leaves no trace in the store.
TAsRecord AsReadRecord(TRegistry& Reg, const std::string& Extension) {
    TAsRecord R;
    if (!Reg.OpenKey(AsRecordKey + Extension, false)) return R;
    R.Exists = true;
    auto Text = [&](const char* Name, std::string& Out) {
        const TRegValue* V = Reg.GetValue(Name);
        if (V) Out = V->Data;
        return V != nullptr;
    };
    R.HasSave = Text("Quenvale_Save", R.Save);
    Text("Quenvale_Last", R.Last);
    Text("MimeType", R.MimeType);
    Reg.CloseKey();
    return R;
}

std::string AsReadFileAssoc(TRegistry& Reg) {
    std::string Value;
    if (Reg.OpenKey(AsInternalKey, false)) {
        if (const TRegValue* V = Reg.GetValue("FileAssoc")) Value = V->Data;
        Reg.CloseKey();
    }
    return Value;
}

void AsFlush(TRegistry& Reg) {
    try {
        Reg.Flush();
    } catch (const std::exception&) {
        // Not reported, as the associations' registry writes were not: the
        // dialog's next filling shows the real state.
    }
}

// Empty items are dropped, which matters because the stored list ends with a blank: ".rtf .cod "
// gives ".rtf" and ".cod", and the start then stands at 10, the length of the text.
std::vector<std::string> AsSplitBlanks(const std::string& Text) {
    std::vector<std::string> Items;
    size_t Start = 0;
    while (Start < Text.size()) {
        size_t End = Text.find(' ', Start);
        if (End == std::string::npos) End = Text.size();
        if (End > Start) Items.push_back(Text.substr(Start, End - Start));
        Start = End + 1;
    }
    return Items;
}

// The MIME types of the handler file: every offered extension and every
// associated one.
std::vector<std::string> AsHandledTypes(TRegistry& Reg) {
    std::vector<std::string> Types;
    // Adds a type only once and keeps the order of first appearance, since several extensions can
    // share one type.
    auto Add = [&](const std::string& Type) {
        if (!Type.empty() && std::find(Types.begin(), Types.end(), Type) == Types.end()) Types.push_back(Type);
    };
    for (const std::string& E : AssociableExtensions()) Add(MimeTypeOfExtension("." + E));
    for (const std::string& E : AsSplitBlanks(AsReadFileAssoc(Reg))) {
        const TAsRecord R = AsReadRecord(Reg, E);
        // The recorded type wins over a new lookup, because the system's answer for an extension
        // can change after it was associated.
        Add(R.MimeType.empty() ? MimeTypeOfExtension(E) : R.MimeType);
    }
    return Types;
}

// The program path is escaped once and used for both commands. The "%F" is appended after the
// escaping, as its percent sign must stay single for the desktop to replace it with the files.
std::string AsHandlerText(const std::vector<std::string>& Types) {
    const std::string Program = DesktopExecArgument(ProgramFileName);
    std::string Text = "[Desktop Entry]\n"
                       "Type=Application\n"
                       "Name=Quenvale Word Processor\n"
                       "GenericName=Word Processor\n"
                       "Comment=" + std::string(AsProgIds[0].Description) + "\n"
                       "Exec=" + Program + " %F\n"
                       "Terminal=false\n"
                       "NoDisplay=true\n"
                       "Categories=Office;WordProcessor;\n"
                       "MimeType=";
    for (const std::string& T : Types) Text += T + ";";
    Text += "\nActions=Print;\n\n"
            "[Desktop Action Print]\n"
            "Name=Print\n"
            "Exec=" + Program + " -p %F\n";
    return Text;
}

std::string AsMimePackageText(TRegistry& Reg) {
    std::string Text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n";
    auto Type = [&](const std::string& Name, const std::string& Comment, const std::string& Extension, bool PlainText) {
        Text += "  <mime-type type=\"" + AsXmlText(Name) + "\">\n"
                "    <comment>" + AsXmlText(Comment) + "</comment>\n";
        if (PlainText) Text += "    <sub-class-of type=\"text/plain\"/>\n";
        Text += "    <glob pattern=\"*" + AsXmlText(Extension) + "\"/>\n  </mime-type>\n";
    };
    Type(MimeTypeOfExtension(".cod"), AsProgIds[1].Description, ".cod", false);
    Type(MimeTypeOfExtension(".qdpr"), AsProgIds[2].Description, ".qdpr", false);
    for (const std::string& E : AsSplitBlanks(AsReadFileAssoc(Reg))) {
        const TAsRecord R = AsReadRecord(Reg, E);
        // Types the system already defines need no entry here. The comparison with the normalised
        // form drops list items from the store that are not proper extensions, so none of them
        // reaches a glob pattern.
        if (AsIsKnownOwnType(R.MimeType) && NormalizeExtension(E) == E) Type(R.MimeType, AsProgIds[0].Description, E, true);
    }
    return Text + "</mime-info>\n";
}

// The database is updated last because it is built from the package files in the folder, so the
// new package must be in place by then.
void AsWriteHandlerFiles() {
    TRegistry Reg;
    AsSaveFile(HandlerDesktopFilePath(), AsHandlerText(AsHandledTypes(Reg)));
    AsSaveFile(MimePackagePath(), AsMimePackageText(Reg));
    AsUpdateMimeDatabase();
}

// A link in the desktop's templates folder, so that new RTF files made from the
// file manager start from the Normal template.
void AsLinkRtfTemplate() {
    const std::string Template = GetDataFolder(4) + "Templates/Normal.rtf";
    const std::string Folder = GetXdgUserFolder("TEMPLATES", "Templates");
    const std::string Link = Folder + "Quenvale Document.rtf";
    std::error_code Error;
    // The status of the link itself is read, not of its target, so a link whose template has gone
    // is still found and replaced.
    const fs::file_status Status = fs::symlink_status(Link, Error);
    if (fs::exists(Status)) {
        if (!fs::is_symlink(Status)) return;   // a file of the user's own
        fs::remove(Link, Error);
    }
    if (!CreateFolderTree(Folder)) return;
    fs::create_symlink(Template, Link, Error);
}

std::string AsOwnHandler() { return HandlerDesktopFileName; }

} // namespace

void RunUpdateMimeDatabase(const std::string& MimeFolder) {
    QProcess Process;
    Process.start(QStringLiteral("update-mime-database"), {QString::fromStdString(MimeFolder)});
    // Blocks the caller while the tool runs. If it does not start, nothing more happens; if it
    // runs longer than 30 seconds it is killed.
    if (Process.waitForStarted(5000) && !Process.waitForFinished(30000)) Process.kill();
}

bool OtherProgramCopiesRunning() { return !OtherInstanceSockets().empty(); }

// One shared, changeable object: replacing a function in it affects every later call made through
// the hooks.
TAssociateHooks& AssociateHooks() {
    static TAssociateHooks Hooks;
    return Hooks;
}

const std::vector<std::string>& AssociableExtensions() {
    static const std::vector<std::string> List{"qdpr", "cod", "doc", "docx", "dot", "rtf", "txt", "wri"};
    return List;
}

std::string HandlerDesktopFilePath() { return GetXdgDataFolder() + "applications/" + HandlerDesktopFileName; }
std::string MimePackagePath() { return GetXdgDataFolder() + "mime/packages/" + MimePackageFileName; }
std::string MimeAppsListPath() { return GetXdgConfigFolder() + "mimeapps.list"; }

// Blanks around the text and one leading dot are removed before the length is checked, so " .RTF "
// gives ".rtf", while "tar.gz" and "..doc" give an empty text because of the remaining dot.
// Refusing inner blanks also protects the stored list, which is separated by blanks.
std::string NormalizeExtension(const std::string& Extension) {
    std::string E = AsTrim(Extension);
    if (!E.empty() && E[0] == '.') E.erase(0, 1);
    if (E.empty() || E.size() > 32) return {};
    for (char& C : E) {
        const uint8_t B = uint8_t(C);
        if (B >= 'A' && B <= 'Z') C = char(B + 32);
        else if (!((B >= 'a' && B <= 'z') || (B >= '0' && B <= '9') || C == '_' || C == '-' || C == '+')) return {};
    }
    return "." + E;
}

std::string MimeTypeOfExtension(const std::string& Extension) {
    for (const TAsKnownType& K : AsKnownTypes)
        if (Extension == K.Extension) return K.MimeType;
    // Asks by name only, with an invented file "x" plus the extension, so no file has to exist.
    // The default type means that the system does not know the extension, and ".abc" then becomes
    // "text/x-quenvale-abc".
    const QMimeType Type =
        QMimeDatabase().mimeTypeForFile(QStringLiteral("x") + QString::fromStdString(Extension), QMimeDatabase::MatchExtension);
    if (Type.isValid() && !Type.isDefault() && !Type.name().startsWith(QLatin1String(AsOwnTypePrefix)))
        return Type.name().toStdString();
    // A type the system does not know becomes a text type of the program's own package.
    return AsOwnTypePrefix + Extension.substr(Extension.empty() ? 0 : 1);
}

// Returns the whole value of the first matching entry in the section, which may be a list of
// several handlers and not just one name.
std::string DefaultApplicationOf(const std::string& MimeType) {
    bool InSection = false;
    for (const std::string& Raw : SplitLines(AsReadSmallFile(MimeAppsListPath()))) {
        const std::string Line = AsTrim(Raw);
        if (!Line.empty() && Line[0] == '[') {
            InSection = Line == AsDefaultSection;
            continue;
        }
        if (!InSection) continue;
        const size_t Equal = Line.find('=');
        if (Equal != std::string::npos && AsTrim(Line.substr(0, Equal)) == MimeType) return AsTrim(Line.substr(Equal + 1));
    }
    return {};
}

bool SetDefaultApplication(const std::string& MimeType, const std::string& DesktopIds) {
    std::vector<std::string> Lines = SplitLines(AsReadSmallFile(MimeAppsListPath()));
    while (!Lines.empty() && AsTrim(Lines.back()).empty()) Lines.pop_back();
    const std::string Entry = MimeType + "=" + DesktopIds;
    bool InSection = false, Done = false;
    size_t SectionEnd = std::string::npos;   // after the section's last entry
    for (size_t I = 0; I < Lines.size() && !Done; ++I) {
        const std::string Line = AsTrim(Lines[I]);
        if (!Line.empty() && Line[0] == '[') {
            if (InSection) break;   // the section ended without the type
            InSection = Line == AsDefaultSection;
            if (InSection) SectionEnd = I + 1;
            continue;
        }
        if (!InSection || Line.empty()) continue;
        SectionEnd = I + 1;
        const size_t Equal = Line.find('=');
        if (Equal == std::string::npos || AsTrim(Line.substr(0, Equal)) != MimeType) continue;
        // Erasing shifts the later lines, which does no harm because Done ends the loop before the
        // index is used again.
        if (DesktopIds.empty()) Lines.erase(Lines.begin() + long(I));
        else Lines[I] = Entry;
        Done = true;
    }
    if (!Done && !DesktopIds.empty()) {
        if (SectionEnd == std::string::npos) {
            if (!Lines.empty()) Lines.push_back(std::string());
            Lines.push_back(AsDefaultSection);
            Lines.push_back(Entry);
        } else {
            Lines.insert(Lines.begin() + long(SectionEnd), Entry);
        }
    }
    std::string Text;
    for (const std::string& Line : Lines) Text += Line + "\n";
    return AsSaveFile(MimeAppsListPath(), Text);
}

void RegisterProgIDs() { AsWriteHandlerFiles(); }

bool AssociateExtension(const std::string& Extension) {
    const std::string E = NormalizeExtension(Extension);
    if (E.empty()) return false;
    const char* ProgId = E == ".cod" ? AsProgIds[1].Id : E == ".qdpr" ? AsProgIds[2].Id : AsProgIds[0].Id;
    if (!AssociateExtensionWith(E, ProgId)) return false;
    // The template link is made only after the association succeeded.
    if (E == ".rtf") AsLinkRtfTemplate();
    return true;
}

bool AssociateExtensionWith(const std::string& Extension, const std::string& ProgId) {
    const std::string E = NormalizeExtension(Extension);
    if (E.empty()) return false;
    TRegistry Reg;
    const std::string FileAssoc = AsReadFileAssoc(Reg);
    const std::vector<std::string> Items = AsSplitBlanks(FileAssoc);
    // A repeated association leaves the list unchanged, so the original order stays. Each item is
    // stored with a trailing blank, which lets the next one simply be appended.
    if (std::find(Items.begin(), Items.end(), E) == Items.end() && Reg.OpenKey(AsInternalKey, true)) {
        Reg.WriteString("FileAssoc", FileAssoc + E + " ");
        Reg.CloseKey();
    }
    const TAsRecord Old = AsReadRecord(Reg, E);
    const std::string Type = Old.MimeType.empty() ? MimeTypeOfExtension(E) : Old.MimeType;
    // Only a newly recorded type of the program's own changes the MIME package. In other cases
    // rewriting the handler file is enough, and the slower database update is avoided.
    const bool NewOwnType = AsIsKnownOwnType(Type) && !Old.Exists;
    if (Reg.OpenKey(AsRecordKey + E, true)) {
        // The handler before the first association is the one to put back.
        if (!Old.HasSave) Reg.WriteString("Quenvale_Save", DefaultApplicationOf(Type));
        // Dissociating compares this with the current default to learn whether another program has
        // taken the type since.
        Reg.WriteString("Quenvale_Last", AsOwnHandler());
        Reg.WriteString("MimeType", Type);
        Reg.WriteString("ProgID", ProgId);
        Reg.CloseKey();
    }
    // List and record must be complete before this point, as the files written below are generated
    // by reading them back.
    AsFlush(Reg);
    // The handler file must list the type before the desktop honours the default.
    if (NewOwnType || !FileExists(HandlerDesktopFilePath())) AsWriteHandlerFiles();
    else {
        const std::vector<std::string> Types = AsHandledTypes(Reg);
        AsSaveFile(HandlerDesktopFilePath(), AsHandlerText(Types));
    }
    return SetDefaultApplication(Type, AsOwnHandler());
}

void DissociateExtension(const std::string& Extension) {
    const std::string E = NormalizeExtension(Extension);
    // An empty extension would make the deletion below name the parent key of all the records.
    if (E.size() <= 1) return;
    TRegistry Reg;
    const TAsRecord R = AsReadRecord(Reg, E);
    if (R.Exists && R.HasSave) {
        const std::string Type = R.MimeType.empty() ? MimeTypeOfExtension(E) : R.MimeType;
        // Nobody else took the type since: the saved handler comes back.
        if (DefaultApplicationOf(Type) == R.Last) SetDefaultApplication(Type, R.Save);
    }
    if (R.Exists) Reg.DeleteKey(AsRecordKey + E);
    std::string Rest;
    for (const std::string& Item : AsSplitBlanks(AsReadFileAssoc(Reg)))
        if (Item != E) Rest += Item + " ";
    if (Reg.OpenKey(AsInternalKey, false)) {
        if (Rest.empty()) Reg.DeleteValue("FileAssoc");
        else Reg.WriteString("FileAssoc", Rest);
        Reg.CloseKey();
    }
    AsFlush(Reg);
}

// Empties the list first and then works from its copy, which is enough because dissociating relies
// on the records. Going backwards undoes the newest association first. If two extensions share a
// type, the later one saved this program as its handler and puts that back, and the earlier one
// then restores the original.
void RemoveAllAssociations() {
    std::vector<std::string> Items;
    {
        TRegistry Reg;
        Items = AsSplitBlanks(AsReadFileAssoc(Reg));
        if (Reg.OpenKey(AsInternalKey, false)) {
            Reg.DeleteValue("FileAssoc");
            Reg.CloseKey();
        }
        AsFlush(Reg);
    }
    for (auto It = Items.rbegin(); It != Items.rend(); ++It) DissociateExtension(*It);
}

// Empty items between separators are skipped, so "rtf__cod" gives two extensions, and a text of
// separators alone falls back to the three defaults. Items that are no valid extension are passed
// over without stopping the rest.
void RegisterFileAssociations(const std::string& List) {
    RegisterProgIDs();
    std::vector<std::string> Items;
    size_t Start = 0;
    while (Start <= List.size() && !List.empty()) {
        size_t End = List.find('_', Start);
        if (End == std::string::npos) End = List.size();
        if (End > Start) Items.push_back(List.substr(Start, End - Start));
        Start = End + 1;
    }
    if (Items.empty()) Items = {"rtf", "cod", "qdpr"};
    for (const std::string& Item : Items) AssociateExtension(Item);
}

bool ExtensionAssociatedNow(const std::string& Extension) {
    const std::string E = NormalizeExtension(Extension);
    if (E.empty()) return false;
    TRegistry Reg;
    const TAsRecord R = AsReadRecord(Reg, E);
    const std::string Type = R.MimeType.empty() ? MimeTypeOfExtension(E) : R.MimeType;
    // Searches within the value because it may list several handlers; the program counts as
    // associated wherever it stands in that list.
    return DefaultApplicationOf(Type).find(HandlerDesktopFileName) != std::string::npos;
}

std::vector<std::string> AssociatedExtensions() {
    TRegistry Reg;
    return AsSplitBlanks(AsReadFileAssoc(Reg));
}

// ---------------------------------------------------------------------------
// Uninstall

namespace {

std::vector<std::string> AsProgramFolders() {
    return {ProgramFolder, GetDataFolder(3), GetDataFolder(0)};
}

// The launchers that installing made: only these files of the user's menu and
// desktop folders belong to the program.
bool AsIsOwnLauncher(const std::string& Path) {
    for (int Folder : {2, 0}) {
        // The expected launcher goes through the same path check as the path it is compared with,
        // so both have the same form. An empty result must not count as a match.
        const std::string Own = ConfinedPath(GetShellFolderPath(Folder) + LauncherDesktopFileName, {GetShellFolderPath(Folder)});
        if (!Own.empty() && Own == Path) return true;
    }
    return false;
}

// Where a log line may act: inside the program's folders, never inside the
// documents data folder. "" for anywhere else.
std::string AsUninstallTarget(const std::string& Path) {
    // An empty result means that the entry is left alone. Paths outside the program's folders are
    // accepted only if they are one of the two launchers.
    std::string Target = ConfinedPath(Path, AsProgramFolders());
    if (Target.empty()) {
        const std::string Launcher = ConfinedPath(Path, {GetShellFolderPath(2), GetShellFolderPath(0)});
        if (!Launcher.empty() && AsIsOwnLauncher(Launcher)) return Launcher;
        return {};
    }
    // Checked even for accepted paths, as the documents folder may lie within one of the program's
    // folders. The folder itself is compared separately below, with a trailing separator added
    // because GetDataFolder returns one.
    if (!ConfinedPath(Target, {GetDataFolder(4)}).empty()) return {};
    const std::string Docs = GetDataFolder(4);
    if (AddTrailingBackslash(Target) == Docs) return {};
    return Target;
}

bool AsOtherCopiesRunning() { return AssociateHooks().OtherCopiesRunning(); }

} // namespace

// Nothing is changed until no other copy runs, the user has agreed and the log has been read.
// After that, single failures are passed over and the removal goes on.
void UninstallProgram() {
    if (AsOtherCopiesRunning()) {
        ShowInfoBox("There are running instances of Quenvale Word Processor on your computer.\rPlease close them first.");
        return;
    }
    if (ShowMessageBox("Are you sure that you want to completely remove Quenvale Word Processor from your computer?",
                       mkConfirmation, mbsYesNo) != mrYes)
        return;
    const std::string LogName = ProgramFolder + InstallLogName;
    std::vector<std::string> Lines;
    if (!ReadInstallLog(LogName, Lines)) {
        ShowErrorBox(FormatMessage("Cannot open install log file (\"%s\").\rUnable to uninstall.", LogName));
        return;
    }
    std::vector<std::string> Skipped;
    // Read from the end, so that files logged after their folder are removed before it; a folder
    // goes only once it is empty.
    for (auto It = Lines.rbegin(); It != Lines.rend(); ++It) {
        std::string Path;
        const TInstallLogItem Item = ParseInstallLogLine(*It, Path);
        if (Item == TInstallLogItem::Other) continue;
        std::error_code Missing;
        // Looks at the entry itself and does not follow links, so a dangling link still counts as
        // present. Checking first also keeps entries that are already gone out of the skipped
        // list.
        if (!fs::exists(fs::symlink_status(Path, Missing))) continue;   // gone already
        const std::string Target = AsUninstallTarget(Path);
        if (Target.empty()) {
            Skipped.push_back(Path);
            continue;
        }
        std::error_code Error;
        const fs::file_status Status = fs::symlink_status(Target, Error);
        // A file entry never removes a folder, and any other entry removes nothing but a folder,
        // even if something else now has that name.
        if (Item == TInstallLogItem::FileCopy) {
            // The running program's own file goes too: the system keeps it until the process ends.
            if (fs::exists(Status) && !fs::is_directory(Status)) fs::remove(Target, Error);
        } else if (fs::is_directory(Status)) {
            fs::remove(Target, Error);   // only an empty folder goes
        }
    }
    std::error_code Error;
    fs::remove(LogName, Error);
    const std::string Shared = GetDataFolder(0);
    // This removes a whole tree, so it is left out if the folder is the documents folder or lies
    // inside it.
    if (ConfinedPath(Shared, {GetDataFolder(4)}).empty() && AddTrailingBackslash(Shared) != GetDataFolder(4))
        DeleteFolderTree(Shared);
    // Must come before the settings key is deleted below, because the handlers to put back are
    // stored under that key.
    RemoveAllAssociations();
    // The handler file and the MIME package name a program that is gone now.
    fs::remove(HandlerDesktopFilePath(), Error);
    // The removal reports true only if the package was there and went, so the database is not
    // rebuilt for nothing.
    if (fs::remove(MimePackagePath(), Error)) AsUpdateMimeDatabase();
    {
        TRegistry Reg;
        Reg.DeleteKey(AsProgramKey);
        AsFlush(Reg);
    }
    if (!Skipped.empty()) {
        std::string List;
        for (const std::string& Path : Skipped) List += "\r" + Path;
        ShowWarningBox("These entries of the install log lie outside the program's folders and were left in place:\r" + List);
    }
    ShowInfoBox(FormatMessage(
        "Uninstallation complete.\rYou might need to remove the following folder manually:\r\r%s", GetDataFolder(4)));
}

} // namespace qv
