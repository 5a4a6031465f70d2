// File associations in the test's own XDG folders: the handler file, the MIME
// package, the user's defaults and the record that gives the old handler back;
// the File Associations dialog; and uninstalling.
#include "platform/Registry.h"
#include "shell/AssociateForm.h"
#include "shell/InstallLog.h"
#include "tests/shell/ProgramSetupTestSupport.h"

#include <QComboBox>
#include <QListWidget>
#include <QPushButton>

#include <filesystem>

namespace qv {
namespace QV_FILE_NS {

namespace fs = std::filesystem;
using test::Has;
using test::ReadFile;
using test::TProgramSetupFixture;
using test::PutFile;
using test::WriteFile;

class Associations : public TProgramSetupFixture {
protected:
    // The base SetUp must come first, as it prepares the scratch folder used here. The space in
    // "bin dir/" makes the program's path need quotes in the handler file.
    void SetUp() override {
        TProgramSetupFixture::SetUp();
        MakeProgramFolder("bin dir/");
        fs::create_directories(Scratch.File("home/.config"));
        // One default is written without a closing semicolon and one with it, because the saved
        // handler has to come back exactly as it was spelled.
        PutFile(MimeAppsListPath(), "[Default Applications]\ntext/plain=gedit.desktop\n"
                                      "application/msword=writer.desktop;\n\n"
                                      "[Added Associations]\ntext/plain=gedit.desktop;\n");
    }
    std::string Saved(const std::string& Extension) {
        TRegistry Reg;
        if (!Reg.OpenKey("Software\\Quenvale Word Processor\\Internal\\FileAssoc\\" + Extension, false)) return "<none>";
        const TRegValue* V = Reg.GetValue("Quenvale_Save");
        return V ? V->Data : "<none>";
    }
    // Looks for a value named FileAssoc on the Internal key, which is separate from the FileAssoc
    // subkey that Saved reads.
    bool FileAssocValueExists() {
        TRegistry Reg;
        return Reg.OpenKey("Software\\Quenvale Word Processor\\Internal", false) && Reg.ValueExists("FileAssoc");
    }
};

TEST_F(Associations, TxtTwiceKeepsTheFirstHandlerAndDissociatingRestoresIt) {
    ASSERT_TRUE(AssociateExtension("txt"));
    EXPECT_EQ(DefaultApplicationOf("text/plain"), HandlerDesktopFileName);
    // The program is already the default at this point. Saving the current handler again would
    // replace gedit.desktop with the program's own file, and nothing could be restored later.
    ASSERT_TRUE(AssociateExtension(".TXT"));
    EXPECT_EQ(Saved(".txt"), "gedit.desktop");
    EXPECT_EQ(AssociatedExtensions(), (std::vector<std::string>{".txt"}));
    EXPECT_TRUE(ExtensionAssociatedNow("txt"));

    DissociateExtension("TXT");
    EXPECT_EQ(DefaultApplicationOf("text/plain"), "gedit.desktop");
    EXPECT_EQ(Saved(".txt"), "<none>");
    // ".txt" was the last associated extension, so the list value itself must go and not stay
    // behind empty.
    EXPECT_FALSE(FileAssocValueExists());
    // The rest of the user's list is left as it was.
    EXPECT_TRUE(Has(MimeApps(), "application/msword=writer.desktop;"));
    EXPECT_TRUE(Has(MimeApps(), "[Added Associations]\ntext/plain=gedit.desktop;"));
}

TEST_F(Associations, ATypeAnotherProgramTookStaysWithIt) {
    ASSERT_TRUE(AssociateExtension("doc"));
    ASSERT_TRUE(AssociateExtension("rtf"));
    EXPECT_EQ(Saved(".doc"), "writer.desktop;");
    // A new entry goes at the end of its section, before the next one.
    EXPECT_TRUE(Has(MimeApps(), "application/rtf=" + std::string(HandlerDesktopFileName) + "\n\n[Added Associations]"))
        << MimeApps();
    // Plays the part of another program that takes the type over after the association was made.
    SetDefaultApplication("application/msword", "other.desktop");
    EXPECT_FALSE(ExtensionAssociatedNow(".doc"));
    // The current default is no longer the program's handler, so the saved writer.desktop is not
    // put back. The record is dropped all the same.
    DissociateExtension("doc");
    EXPECT_EQ(DefaultApplicationOf("application/msword"), "other.desktop");
    EXPECT_EQ(Saved(".doc"), "<none>");
    EXPECT_EQ(AssociatedExtensions(), (std::vector<std::string>{".rtf"}));
    // A type that had no default of the user's gets none back.
    RemoveAllAssociations();
    // There was no application/rtf line in the user's file, so nothing was saved and removal has
    // to leave the type without a default.
    EXPECT_EQ(DefaultApplicationOf("application/rtf"), "");
    EXPECT_FALSE(FileAssocValueExists());
}

// An empty value stands for the built-in three types. Otherwise underscores separate the names,
// empty pieces are skipped and case is folded: "_WRI__" yields only ".wri".
TEST_F(Associations, AssocSwitchAssociatesItsListOrTheProgramsOwnTypes) {
    const struct {
        const char* Value;
        std::vector<std::string> Expected;
    } Cases[] = {
        {"", {".rtf", ".cod", ".qdpr"}},
        {"rtf_doc_txt", {".rtf", ".doc", ".txt"}},
        {"_WRI__", {".wri"}},
    };
    for (const auto& Case : Cases) {
        // Clears what the case before associated; AssociatedExtensions would otherwise list those
        // as well.
        RemoveAllAssociations();
        RegisterFileAssociations(Case.Value);
        EXPECT_EQ(AssociatedExtensions(), Case.Expected) << Case.Value;
        for (const std::string& E : Case.Expected)
            EXPECT_EQ(DefaultApplicationOf(MimeTypeOfExtension(E)), HandlerDesktopFileName) << E;
    }
    // Read after the last case, when only ".wri" is associated. The types checked below must still
    // be listed, so the handler file does not shrink to the current associations.
    const std::string Handler = ReadFile(HandlerDesktopFilePath());
    EXPECT_TRUE(Has(Handler, "Exec=\"" + ProgramFileName + "\" %F\n")) << Handler;
    EXPECT_TRUE(Has(Handler, "Exec=\"" + ProgramFileName + "\" -p %F\n")) << Handler;
    for (const char* Type : {"application/rtf;", "application/x-quenvale-encrypted;", "application/x-quenvale-project;",
                             "text/plain;", "application/x-mswrite;"})
        EXPECT_TRUE(Has(Handler, Type)) << Type;
    const std::string Package = ReadFile(MimePackagePath());
    EXPECT_TRUE(Has(Package, "<glob pattern=\"*.cod\"/>"));
    EXPECT_TRUE(Has(Package, "<glob pattern=\"*.qdpr\"/>"));
    ASSERT_FALSE(MimeUpdates.empty());
    // The recorded update names the mime folder as a whole, not the package file written inside
    // it.
    EXPECT_EQ(MimeUpdates.back(), Scratch.File("home/.local/share/mime"));
    // ".rtf" also offers new RTF files from the file manager, started from Normal.
    const std::string Link = Scratch.File("home/Templates/Quenvale Document.rtf");
    // Only the first two cases associate ".rtf", so the link must also outlast the
    // RemoveAllAssociations call of the third.
    ASSERT_TRUE(fs::is_symlink(Link));
    EXPECT_EQ(fs::read_symlink(Link).string(), GetDataFolder(4) + "Templates/Normal.rtf");
}

TEST_F(Associations, ExtensionNamesAreCheckedAndUnknownTypesGetTheProgramsOwn) {
    // The extension becomes part of a registry key and a glob pattern, so path parts, inner spaces
    // and bytes outside ASCII are refused. NormalizeExtension reports that with an empty string,
    // and AssociateExtension then fails without recording anything.
    for (const char* Bad : {"", ".", "../x", "a/b", "x y", "\xC3\xA9t\xC3\xA9"}) {
        EXPECT_EQ(NormalizeExtension(Bad), "") << Bad;
        EXPECT_FALSE(AssociateExtension(Bad)) << Bad;
    }
    EXPECT_FALSE(FileAssocValueExists());
    // Spaces around the name are trimmed and letters lowered, while "+" is an allowed character.
    EXPECT_EQ(NormalizeExtension(" .Md+x "), ".md+x");
    ASSERT_TRUE(AssociateExtension("qvzz"));
    // An extension without a known type gets one built from its own name, which the desktop can
    // match only because the package declares it with a glob.
    EXPECT_EQ(MimeTypeOfExtension(".qvzz"), "text/x-quenvale-qvzz");
    const std::string Package = ReadFile(MimePackagePath());
    EXPECT_TRUE(Has(Package, "<mime-type type=\"text/x-quenvale-qvzz\">")) << Package;
    EXPECT_TRUE(Has(Package, "<glob pattern=\"*.qvzz\"/>")) << Package;
}

// Escaping happens twice: once for the quoted argument, then again for the string value in the
// desktop file. A quote, dollar sign or backtick thus gets two backslashes before it, and one
// backslash grows to two and then to four. A percent sign is doubled because a single one starts a
// field code, and that alone needs no quotes.
TEST_F(Associations, ExecArgumentsAreQuotedAsDesktopFilesRead) {
    const struct {
        const char* In;
        const char* Out;
    } Cases[] = {
        {"/opt/qdx", "/opt/qdx"},
        {"/my apps/qdx", "\"/my apps/qdx\""},
        {"/a\"b/$x`", "\"/a\\\\\"b/\\\\$x\\\\`\""},
        {"/100%/qdx", "/100%%/qdx"},
        {"/a\\b", "\"/a\\\\\\\\b\""},
    };
    for (const auto& Case : Cases) EXPECT_EQ(DesktopExecArgument(Case.In), Case.Out) << Case.In;
}

TEST_F(Associations, DialogAssociatesTypedUpperCaseAndDissociates) {
    TAssociateForm Form;
    EXPECT_EQ(Form.LstBx->count(), 0);
    EXPECT_FALSE(Form.UnAssocBtn->isEnabled());
    EXPECT_EQ(Form.CmbBx->count(), 8);

    Form.CmbBx->setEditText(QStringLiteral("DOC"));
    // Answers are queued before the click, since the click runs the whole exchange before it
    // returns: first the confirmation, then the closing message.
    Answer({mrYes, mrOk});
    Form.AssocBtn->click();
    EXPECT_EQ(AssociatedExtensions(), (std::vector<std::string>{".doc"}));
    EXPECT_EQ(DefaultApplicationOf("application/msword"), HandlerDesktopFileName);
    ASSERT_EQ(Form.LstBx->count(), 1);
    EXPECT_EQ(Form.LstBx->item(0)->text(), "doc");
    EXPECT_TRUE(Form.UnAssocBtn->isEnabled());
    EXPECT_EQ(Form.CmbBx->count(), 7);   // "doc" is offered no more
    // The messages repeat the typed "DOC", while the list and the registry hold the lowered form.
    EXPECT_EQ(QuestionTexts(),
              (std::vector<std::string>{
                  "Are you sure that you want Quenvale to be the default application for files with the \"DOC\" extension?",
                  "File association complete. Quenvale is now the default application for files with \"DOC\" extension."}));

    // An empty field ends with one message and no confirmation, so a single answer is enough.
    Form.CmbBx->setEditText(QString());
    Answer({mrOk});
    Form.AssocBtn->click();
    EXPECT_EQ(QuestionTexts(), (std::vector<std::string>{"Please specify file extension."}));

    Answer({mrYes, mrOk});
    // The test selects no row, yet the click has to act on "doc", the only one in the list. Its
    // messages take the name from the list and so show it in lower case.
    Form.UnAssocBtn->click();
    EXPECT_EQ(QuestionTexts(),
              (std::vector<std::string>{
                  "Are you sure that you want Quenvale to dissociate itself from files with \"doc\" extension?",
                  "Operation complete. Quenvale is no longer associated with \"doc\" files."}));
    EXPECT_EQ(Form.LstBx->count(), 0);
    EXPECT_FALSE(Form.UnAssocBtn->isEnabled());
    EXPECT_EQ(DefaultApplicationOf("application/msword"), "writer.desktop;");
}

// Uninstalling: the log's items inside the program's folders go, everything else stays.
class Uninstall : public TProgramSetupFixture {};

TEST_F(Uninstall, RemovesTheLoggedFilesInsideTheProgramsFoldersOnly) {
    const std::string Program = MakeProgramFolder("home/.local/opt/Quenvale/");
    // Lies in the program's folder but is not logged, so it has to stay, and the folder with it.
    PutFile(Program + "keep.txt", "not installed");
    const std::string Docs = GetDataFolder(4);
    // The reverse case: this file is logged below, but it is in the documents folder and must be
    // kept and reported.
    PutFile(Docs + "mine.rtf", "the user's");
    PutFile(Scratch.File("outside.txt"), "x");
    PutFile(Scratch.File("home/.local/x"), "x");
    fs::create_directories(Scratch.File("elsewhere"));
    PutFile(Scratch.File("elsewhere/victim.txt"), "x");
    // The link sits inside the program's folder and leads out of it. Judged by its text alone, the
    // logged path link/victim.txt would look like the program's own file.
    fs::create_symlink(Scratch.File("elsewhere"), Program + "link");
    // Launchers are outside the program's folder and still go, because they carry the launcher's
    // name in the menu and desktop folders. notes.txt in the same desktop folder does not qualify.
    const std::string Menu = GetShellFolderPath(2) + LauncherDesktopFileName;
    const std::string Desk = GetShellFolderPath(0) + LauncherDesktopFileName;
    const std::string Foreign = GetShellFolderPath(0) + "notes.txt";
    for (const std::string& F : {Menu, Desk, Foreign}) PutFile(F, "[Desktop Entry]\n");
    PutFile(MimeAppsListPath(), "[Default Applications]\ntext/plain=gedit.desktop\n");
    // Gives the uninstaller an association to undo, so the handler file, the user's default and
    // the registry key can be checked afterwards.
    ASSERT_TRUE(AssociateExtension("txt"));
    ASSERT_TRUE(FileExists(HandlerDesktopFilePath()));
    ASSERT_TRUE(TRegistry().KeyExists("Software\\Quenvale Word Processor\\Internal"));

    TInstallLog Log;
    // Logged ahead of the file it contains, yet the folder must be gone at the end, which needs it
    // to be empty first.
    Log.AddFolder(Program + "Spellcheck");
    // The path with ".." climbs from home/.local/opt/Quenvale to home/.local and so names the x
    // created above. gone.dat was not created, and its absence must not stop the run.
    for (const std::string& F : {Program + "Spellcheck/english.zlx", Program + "qdx", Program + "Hyphenation.dat",
                                 Menu, Desk, Foreign, Scratch.File("outside.txt"), Program + "../Quenvale/../../x",
                                 Program + "link/victim.txt", Docs + "mine.rtf", Program + "gone.dat"})
        Log.AddFile(F);
    // A line of neither known kind must be passed over without ending the reading of the log.
    Log.Lines.push_back("Something else");
    Log.Save(Program + InstallLogName);

    // One answer for each box in turn: the confirmation, the report of items left in place, and
    // the closing message.
    Answer({mrYes, mrOk, mrOk});
    UninstallProgram();

    // symlink_status looks at the entry itself, so a link with a missing target would still count
    // as present.
    for (const std::string& Gone : {Program + "qdx", Program + "Hyphenation.dat", Program + "Spellcheck", Menu, Desk,
                                    Program + InstallLogName, HandlerDesktopFilePath()})
        EXPECT_FALSE(fs::exists(fs::symlink_status(Gone))) << Gone;
    for (const std::string& Kept : {Program + "keep.txt", Foreign, Scratch.File("outside.txt"), Scratch.File("home/.local/x"),
                                    Scratch.File("elsewhere/victim.txt"), Docs + "mine.rtf"})
        EXPECT_TRUE(FileExists(Kept)) << Kept;
    EXPECT_EQ(DefaultApplicationOf("text/plain"), "gedit.desktop");
    EXPECT_FALSE(TRegistry().KeyExists("Software\\Quenvale Word Processor\\Internal"));
    ASSERT_EQ(Script->Questions.size(), 3u);
    // Refused items are listed in the spelling the log used, one after each "\r", so the path with
    // ".." appears unresolved.
    const std::string Report = Script->Questions[1].Text;
    for (const std::string& Line : {Foreign, Scratch.File("outside.txt"), Program + "../Quenvale/../../x",
                                    Program + "link/victim.txt", Docs + "mine.rtf"})
        EXPECT_TRUE(Has(Report, "\r" + Line)) << Line << " in " << Report;
    EXPECT_EQ(Script->Questions[2].Text,
              "Uninstallation complete.\rYou might need to remove the following folder manually:\r\r" + Docs);
}

TEST_F(Uninstall, RefusedWhileAnotherCopyRunsAndWithoutItsLog) {
    const std::string Program = MakeProgramFolder("opt/Quenvale/");
    TInstallLog Log;
    Log.AddFile(Program + "qdx");
    Log.Save(Program + InstallLogName);
    AssociateHooks().OtherCopiesRunning = [] { return true; };
    // A single answer is enough because the check for running copies comes before the
    // confirmation.
    Answer({mrOk});
    UninstallProgram();
    EXPECT_EQ(QuestionTexts(), (std::vector<std::string>{"There are running instances of Quenvale Word Processor on your "
                                                         "computer.\rPlease close them first."}));
    EXPECT_TRUE(FileExists(Program + "qdx"));

    AssociateHooks().OtherCopiesRunning = [] { return false; };
    Answer({mrNo});
    UninstallProgram();
    EXPECT_TRUE(FileExists(Program + "qdx"));

    fs::remove(Program + InstallLogName);
    // The missing log is noticed only after the user agrees, so a yes comes before the OK for the
    // error. With no log there is no list to go by, and nothing is deleted.
    Answer({mrYes, mrOk});
    UninstallProgram();
    ASSERT_EQ(Script->Questions.size(), 2u);
    EXPECT_EQ(Script->Questions[1].Text,
              "Cannot open install log file (\"" + Program + InstallLogName + "\").\rUnable to uninstall.");
    EXPECT_TRUE(FileExists(Program + "qdx"));
}

TEST(InstallLogReader, KeepsLinesWithinItsBounds) {
    // One character over the limit. The line is dropped whole and not cut, and reading goes on to
    // the last line, which has no line end. The "\r" and the blank line disappear too.
    const std::string Long(InstallLogLineLengthLimit + 1, 'x');
    const auto Lines = ParseInstallLogText("File Copy: /a\r\n\n" + Long + "\nMade Dir: /b");
    EXPECT_EQ(Lines, (std::vector<std::string>{"File Copy: /a", "Made Dir: /b"}));
    std::string Many;
    for (size_t I = 0; I < InstallLogLineLimit + 10; ++I) Many += "File Copy: /f\n";
    EXPECT_EQ(ParseInstallLogText(Many).size(), InstallLogLineLimit);
    std::string Path;
    EXPECT_EQ(ParseInstallLogLine("File Copy: /p q", Path), TInstallLogItem::FileCopy);
    EXPECT_EQ(Path, "/p q");
    EXPECT_EQ(ParseInstallLogLine("Made Dir: /d/", Path), TInstallLogItem::MadeDir);
    EXPECT_EQ(Path, "/d/");
    // The prefixes are matched with their exact case, so this is not taken for a file entry.
    EXPECT_EQ(ParseInstallLogLine("file copy: /x", Path), TInstallLogItem::Other);

    test::TScratchFolder Scratch;
    // One byte over the size limit makes the whole read fail, as a missing file does, so no
    // partial log is acted upon.
    PutFile(Scratch.File("big.log"), std::string(InstallLogSizeLimit + 1, '\n'));
    std::vector<std::string> Read;
    EXPECT_FALSE(ReadInstallLog(Scratch.File("big.log"), Read));
    EXPECT_FALSE(ReadInstallLog(Scratch.File("missing.log"), Read));
}

// An empty result means refused. Any ".." is rejected, even root/sub/../a, which would end up
// inside. The parent folder must exist and, with links followed, lie within a root, but the last
// part may be missing, as with root/sub/a. The root itself is refused, and rootx shares only its
// first letters. An accepted path loses "." parts and its closing slash.
TEST(InstallLogReader, ConfinedPathsStayInsideTheirFolders) {
    test::TScratchFolder Scratch;
    fs::create_directories(Scratch.File("root/sub"));
    fs::create_directories(Scratch.File("out"));
    fs::create_symlink(Scratch.File("out"), Scratch.File("root/link"));
    const std::vector<std::string> Roots{Scratch.File("root/")};
    const struct {
        std::string Path;
        std::string Expected;
    } Cases[] = {
        {Scratch.File("root/sub/a"), Scratch.File("root/sub/a")},
        {Scratch.File("root/./sub/"), Scratch.File("root/sub")},
        {Scratch.File("root/sub/../a"), ""},
        {Scratch.File("root/link/a"), ""},
        {Scratch.File("root"), ""},
        {Scratch.File("rootx/a"), ""},
        {"relative/a", ""},
        {Scratch.File("root/missing/a"), ""},
    };
    for (const auto& Case : Cases) EXPECT_EQ(ConfinedPath(Case.Path, Roots), Case.Expected) << Case.Path;
}

} // namespace QV_FILE_NS
} // namespace qv
