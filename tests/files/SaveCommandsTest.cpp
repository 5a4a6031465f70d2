// Save commands: where documents go, what is asked, and that a failed save leaves
// the previous file whole.
#include "files/Backups.h"
#include "files/DocFormats.h"
#include "files/FormatRegistry.h"
#include "files/SaveCommands.h"
#include "foundation/Encrypt.h"
#include "foundation/Files.h"
#include "foundation/MsgBox.h"
#include "foundation/Options.h"
#include "platform/FileCopy.h"
#include "platform/KeptFile.h"
#include "tests/TestSupport.h"
#include "tests/files/FilesTestSupport.h"
#include "tests/files/WriterTestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qv {
namespace QV_FILE_NS {

using test::ReadFile;
using test::TextDoc;
using TScratchFolder = test::TDocumentFolder;
using test::WriteFile;

using test::Has;

// Answers the save dialog with the given names and formats, one per call.
class TDialogScript {
public:
    TDialogScript(std::vector<std::pair<std::string, int32_t>> Answers) : FAnswers(std::move(Answers)) {
        SaveServices().RunSaveDialog = [this](TSaveDialogRequest& R) {
            Offered.push_back(R.FileName);
            if (FAnswers.empty()) return false;
            R.FileName = FAnswers.front().first;
            R.Format = FAnswers.front().second;
            FAnswers.erase(FAnswers.begin());
            return true;
        };
    }
    ~TDialogScript() {
        SaveServices().RunSaveDialog = nullptr;
        SaveServices().AskPasswordForSaving = nullptr;
    }
    std::vector<std::string> Offered;

private:
    std::vector<std::pair<std::string, int32_t>> FAnswers;
};

std::unique_ptr<TDoc> ModifiedDoc(const std::string& Text) {
    auto Doc = TextDoc(Text);
    Doc->SetSwitch(dsUntitled, true);
    Doc->Modified = 1;
    return Doc;
}

// Backups are switched off: these tests are about the documents themselves
// (the backup tests give backups a folder of their own).
class SaveCommands : public testing::Test {
protected:
    void SetUp() override {
        FSavedFlags = Options.LoadSave.Flags;
        Options.LoadSave.Flags &= uint16_t(~0x10);
    }
    void TearDown() override { Options.LoadSave.Flags = FSavedFlags; }

private:
    uint16_t FSavedFlags = 0;
};

// Runs Body in a child process (which may drop privileges or limit file sizes
// without touching the test process) and gives its exit code.
int RunInChild(const std::function<int()>& Body) {
    std::fflush(nullptr);
    const pid_t Child = fork();
    if (Child == 0) _exit(Body());
    int Status = 0;
    waitpid(Child, &Status, 0);
    return WIFEXITED(Status) ? WEXITSTATUS(Status) : 100;
}

TEST_F(SaveCommands, SaveAsThenSaveInPlace) {
    TScratchFolder Folder;
    TDialogScript Dialog({{Folder.File("letter.rtf"), dfRtf}});
    auto Doc = ModifiedDoc("First version");
    Doc->DocFileName = "/nowhere/Doc01.rtf";
    ASSERT_EQ(DocSave(*Doc), srSaved);
    ASSERT_EQ(Dialog.Offered.size(), 1u);
    EXPECT_EQ(Doc->DocFileName, Folder.File("letter.rtf"));
    EXPECT_FALSE(Doc->Switch(dsUntitled));
    EXPECT_FALSE(Doc->Modified);
    EXPECT_EQ(Doc->DocProps.Version, 1);
    EXPECT_TRUE(Has(ReadFile(Folder.File("letter.rtf")), "First version"));
    // The saved file is kept open and locked while the document lives.
    EXPECT_TRUE(Doc->File && Doc->File->IsOpen());
    EXPECT_TRUE(IsFileLockedByOther(Folder.File("letter.rtf")));

    // Save again: in place, no dialog; no file is left beside it.
    test::TStreamBuilder B;
    B.AppendFormats().Run("Second version").Mark();
    Doc->Pars[0]->SetContent(B.Data(), B.Size());
    Doc->Modified = 1;
    ASSERT_EQ(DocSave(*Doc), srSaved);
    EXPECT_EQ(Dialog.Offered.size(), 1u);
    EXPECT_TRUE(Has(ReadFile(Folder.File("letter.rtf")), "Second version"));
    EXPECT_EQ(Doc->DocProps.Version, 2);
    std::vector<std::string> Files;
    ListFilesInTree(Folder.Path(), "*", Files, false);
    EXPECT_EQ(Files.size(), 1u);
}

// The name typed in the save dialog says the format: "letter.docx" is a DOCX file
// even while the type box still says RTF, and opens as the same document. A
// name of no format the program writes keeps the chosen type and gets its
// extension.
TEST_F(SaveCommands, TheNamesExtensionChoosesTheFormat) {
    const struct {
        const char* Given;
        int32_t Chosen;
        const char* Name;
        int32_t Format;
    } Cases[] = {
        {"/d/letter.docx", dfRtf, "/d/letter.docx", dfDocx}, {"/d/letter.DOC", dfText, "/d/letter.DOC", dfDoc},
        {"/d/letter.txt", dfDocx, "/d/letter.txt", dfText},   {"/d/letter.rtf", dfRtf, "/d/letter.rtf", dfRtf},
        {"/d/letter.cod", dfRtf, "/d/letter.cod", dfEncrypted},
        {"/d/letter.foo", dfRtf, "/d/letter.foo.rtf", dfRtf}, {"/d/letter.odt", dfDoc, "/d/letter.odt.doc", dfDoc},
        {"/d/letter", dfDocx, "/d/letter.docx", dfDocx},      {"/d/letter.", dfRtf, "/d/letter.rtf", dfRtf},
    };
    for (const auto& C : Cases) {
        std::string Name = C.Given;
        int32_t Format = C.Chosen;
        FitSaveNameToFormat(Name, Format);
        EXPECT_EQ(Name, C.Name) << C.Given;
        EXPECT_EQ(Format, C.Format) << C.Given;
    }

    TScratchFolder Folder;
    {
        TDialogScript Dialog({{Folder.File("letter.docx"), dfRtf}});
        auto Doc = ModifiedDoc("Dear reader");
        ASSERT_EQ(DocSaveAs(*Doc, Doc->DocFileName, true), srSaved);
        EXPECT_EQ(Doc->FormatId, dfDocx);
        EXPECT_EQ(Doc->DocFileName, Folder.File("letter.docx"));
    }
    EXPECT_EQ(ReadFile(Folder.File("letter.docx")).substr(0, 4), "PK\x03\x04");
    bool Ok = false;
    auto Again = test::OpenFileAs(dfDetect, Folder.File("letter.docx"), &Ok);
    ASSERT_TRUE(Ok);
    EXPECT_EQ(Again->FormatId, dfDocx);
    EXPECT_TRUE(Has(test::MainText(*Again), "Dear reader"));

    // "notes.foo.rtf" exists already: replacing it is asked; No shows the dialog again.
    WriteFile(Folder.File("notes.foo.rtf"), "kept");
    {
        TDialogScript Dialog({{Folder.File("notes.foo"), dfRtf}, {Folder.File("other.rtf"), dfRtf}});
        TMessageBoxScript Script({mrNo});
        auto Doc = ModifiedDoc("Notes");
        ASSERT_EQ(DocSaveAs(*Doc, Doc->DocFileName, true), srSaved);
        ASSERT_EQ(Script.Questions.size(), 1u);
        EXPECT_TRUE(Has(Script.Questions[0].Text, "notes.foo.rtf\" already exists")) << Script.Questions[0].Text;
        EXPECT_EQ(Dialog.Offered.size(), 2u);
        EXPECT_EQ(Doc->DocFileName, Folder.File("other.rtf"));
    }
    EXPECT_EQ(ReadFile(Folder.File("notes.foo.rtf")), "kept");
}

TEST_F(SaveCommands, FailedSaveToReadOnlyFolderKeepsTheOldFile) {
    TScratchFolder Scratch;
    const std::string Folder = Scratch.File("ro/");
    ASSERT_EQ(mkdir(Folder.c_str(), 0755), 0);
    const std::string Target = Folder + "kept.rtf";
    WriteFile(Target, "old contents");
    chmod(Scratch.Path().c_str(), 0755);
    chmod(Target.c_str(), 0666);
    chmod(Folder.c_str(), 0555);
    const int Code = RunInChild([&] {
        // Root may write anywhere: drop to an ordinary user for the check.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) return 10;
        auto Doc = TextDoc("new contents");
        Doc->DocFileName = Target;
        Doc->Modified = 1;
        TMessageBoxScript Script({mrCancel});
        if (DocSave(*Doc) != srNotSaved) return 1;
        // The message names the system's reason.
        if (Script.Questions.empty() || Script.Questions[0].Text != "Error writing file \"" + Target + "\".\rPermission denied.")
            return 2;
        if (!Doc->Modified || Doc->DocFileName != Target) return 3;
        return 0;
    });
    chmod(Folder.c_str(), 0755);
    EXPECT_EQ(Code, 0);
    EXPECT_EQ(ReadFile(Target), "old contents");
}

TEST_F(SaveCommands, FailedSaveOnAFullDiskKeepsTheOldFile) {
    // A file-size limit stands in for a full disk: writes beyond it fail, as they
    // do when the disk is full, and no privileges are needed to set it.
    TScratchFolder Folder;
    const std::string Target = Folder.File("big.rtf");
    WriteFile(Target, "old contents");
    const int Code = RunInChild([&] {
        std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit Limit {4096, 4096};
        if (setrlimit(RLIMIT_FSIZE, &Limit) != 0) return 10;
        auto Doc = TextDoc(std::string(200000, 'x'));
        Doc->DocFileName = Target;
        Doc->Modified = 1;
        TMessageBoxScript Script({mrRetry, mrCancel});
        if (DocSave(*Doc) != srNotSaved) return 1;
        if (Script.Questions.size() != 2) return 2;
        for (const auto& Question : Script.Questions)
            if (Question.Text != "Error writing file \"" + Target + "\".\rFile too large.") return 4;
        if (!Doc->Modified) return 3;
        return 0;
    });
    EXPECT_EQ(Code, 0);
    EXPECT_EQ(ReadFile(Target), "old contents");
    std::vector<std::string> Files;
    ListFilesInTree(Folder.Path(), "*", Files, false);
    EXPECT_EQ(Files.size(), 1u);   // the unfinished new file is gone
}

TEST_F(SaveCommands, SaveAsRefusesTheNameOfAnotherOpenDocument) {
    TScratchFolder Folder;
    static TDoc* Other = nullptr;
    static std::string OtherName;
    auto OtherDoc = TextDoc("other");
    Other = OtherDoc.get();
    OtherName = Folder.File("taken.rtf");
    SetOpenDocFinder([](const std::string& Name) { return Name == OtherName ? Other : nullptr; });
    TDialogScript Dialog({{Folder.File("taken.rtf"), dfRtf}, {Folder.File("free.rtf"), dfRtf}});
    TMessageBoxScript Script({mrOk});
    auto Doc = ModifiedDoc("mine");
    EXPECT_EQ(DocSaveAs(*Doc, Folder.File("mine.rtf"), true), srSaved);
    SetOpenDocFinder(nullptr);
    ASSERT_EQ(Script.Questions.size(), 1u);
    EXPECT_TRUE(Has(Script.Questions[0].Text, "You cannot overwrite open documents. A document with same name (\"taken.rtf\")"));
    EXPECT_EQ(Dialog.Offered.size(), 2u);
    EXPECT_EQ(Doc->DocFileName, Folder.File("free.rtf"));
    EXPECT_FALSE(FileExists(Folder.File("taken.rtf")));
}

TEST_F(SaveCommands, SaveCopyAsLeavesTheDocumentAlone) {
    TScratchFolder Folder;
    TDialogScript Dialog({{Folder.File("copy.cod"), dfEncrypted}});
    SaveServices().AskPasswordForSaving = [](std::string& P) {
        P = "copy password";
        return true;
    };
    auto Doc = ModifiedDoc("text");
    Doc->DocFileName = Folder.File("orig.rtf");
    ASSERT_EQ(DocSaveCopyAs(*Doc), srSaved);
    EXPECT_EQ(Doc->DocFileName, Folder.File("orig.rtf"));
    EXPECT_EQ(Doc->FormatId, dfRtf);
    EXPECT_TRUE(Doc->Modified);
    EXPECT_TRUE(Doc->FileState.Password.empty());
    const std::string Copy = ReadFile(Folder.File("copy.cod"));
    EXPECT_TRUE(CheckDocumentPassword(Copy.data(), Copy.size(), "copy password"));
}

TEST_F(SaveCommands, UnsavableFormatIsSavedAsAnotherFormat) {
    TScratchFolder Folder;
    TDialogScript Dialog({{Folder.File("from-odt.rtf"), dfRtf}});
    TMessageBoxScript Script({mrOk});
    auto Doc = TextDoc("opened from ODT");
    Doc->FormatId = dfOdt;
    Doc->DocFileName = Folder.File("from-odt.odt");
    Doc->Modified = 1;
    ASSERT_EQ(DocSave(*Doc), srSaved);
    ASSERT_EQ(Script.Questions.size(), 1u);
    EXPECT_TRUE(Has(Script.Questions[0].Text, "doesn't support saving documents in the \"OpenDocument ODF\" format"));
    ASSERT_EQ(Dialog.Offered.size(), 1u);
    EXPECT_EQ(ExtractFileExt(Dialog.Offered[0]), ".rtf");
    EXPECT_EQ(Doc->FormatId, dfRtf);
}

// The DOC writer taken out of the format registry for a test, and put back.
struct TWithoutDocWriter {
    TDocFormatHandler Saved = DocFormatHandlers()[dfDoc];
    TWithoutDocWriter() { DocFormatHandlers()[dfDoc].Write = nullptr; }
    ~TWithoutDocWriter() { DocFormatHandlers()[dfDoc] = Saved; }
};

TEST_F(SaveCommands, AFormatWithoutAWriterIsRefusedWithAMessage) {
    // No DOC writer and no password dialog here: each choice says so and the
    // dialog comes back; nothing is written under the chosen name.
    TWithoutDocWriter NoDocWriter;
    for (int32_t Format : {dfDoc, dfEncrypted}) {
        SCOPED_TRACE(Format);
        TScratchFolder Folder;
        const std::string Chosen = Folder.File("chosen." + DocFormatExtension(Format));
        TDialogScript Dialog({{Chosen, Format}, {Folder.File("chosen.rtf"), dfRtf}});
        TMessageBoxScript Script({mrOk});
        int Captions = 0;
        SaveServices().UpdateDocCaptions = [&Captions] { ++Captions; };
        auto Doc = ModifiedDoc("text");
        EXPECT_EQ(DocSaveAs(*Doc, "Doc01.rtf", true), srSaved);
        SaveServices().UpdateDocCaptions = nullptr;
        ASSERT_EQ(Script.Questions.size(), 1u);
        EXPECT_TRUE(Has(Script.Questions[0].Text,
                        "doesn't support saving documents in the \"" + DocFormatName(Format) + "\" format"));
        EXPECT_FALSE(FileExists(Chosen));
        EXPECT_TRUE(Has(ReadFile(Folder.File("chosen.rtf")), "text"));
        EXPECT_EQ(Doc->DocFileName, Folder.File("chosen.rtf"));
        EXPECT_EQ(Doc->FormatId, dfRtf);
        EXPECT_EQ(Captions, 1);   // the window's caption follows the new name
    }
}

TEST_F(SaveCommands, ANewDocDocumentIsOfferedInAFormatThatCanBeWritten) {
    TWithoutDocWriter NoDocWriter;
    TScratchFolder Folder;
    for (int32_t Format : {dfDoc}) {
        SCOPED_TRACE(Format);
        std::vector<std::pair<std::string, int32_t>> Offered;
        SaveServices().RunSaveDialog = [&Offered, &Folder](TSaveDialogRequest& R) {
            Offered.emplace_back(ExtractFileName(R.FileName), R.Format);
            R.FileName = Folder.File(ExtractFileName(R.FileName));   // accepted in the scratch folder
            return true;
        };
        auto Doc = ModifiedDoc("new text");
        Doc->FormatId = Format;
        Doc->DocFileName = Folder.File("Doc01." + DocFormatExtension(Format));
        EXPECT_EQ(DocSave(*Doc), srSaved);
        SaveServices().RunSaveDialog = nullptr;
        EXPECT_EQ(Offered, (std::vector<std::pair<std::string, int32_t>>{{"Doc01.rtf", dfRtf}}));
        EXPECT_TRUE(Has(ReadFile(Folder.File("Doc01.rtf")), "new text"));
    }
}

TEST_F(SaveCommands, SaveAsEncryptedAsksForAPassword) {
    TScratchFolder Folder;
    TDialogScript Dialog({{Folder.File("a.cod"), dfEncrypted}, {Folder.File("b.cod"), dfEncrypted}});
    int Asked = 0;
    SaveServices().AskPasswordForSaving = [&Asked](std::string& P) {
        P = "pw" + std::to_string(++Asked);
        return true;
    };
    auto Doc = ModifiedDoc("secret");
    ASSERT_EQ(DocSaveAs(*Doc, "Doc01.rtf", true), srSaved);
    EXPECT_EQ(Asked, 1);
    EXPECT_EQ(Doc->FormatId, dfEncrypted);
    // An encrypted document saved already is asked again on Save As.
    ASSERT_EQ(DocSaveAs(*Doc, Doc->DocFileName, true), srSaved);
    EXPECT_EQ(Asked, 2);
    const std::string File = ReadFile(Folder.File("b.cod"));
    EXPECT_TRUE(CheckDocumentPassword(File.data(), File.size(), "pw2"));
    EXPECT_FALSE(CheckDocumentPassword(File.data(), File.size(), "pw1"));
    // The password is held enciphered, never as typed.
    EXPECT_FALSE(Has(Doc->FileState.Password, "pw2"));
}

TEST_F(SaveCommands, CancelledDialogChangesNothing) {
    TDialogScript Dialog({});
    auto Doc = ModifiedDoc("text");
    Doc->DocFileName = "Doc01.rtf";
    EXPECT_EQ(DocSave(*Doc), srNotSaved);
    EXPECT_EQ(Doc->DocFileName, "Doc01.rtf");
    EXPECT_TRUE(Doc->Modified);
    EXPECT_TRUE(Doc->Switch(dsUntitled));
}

} // namespace
} // namespace qv
