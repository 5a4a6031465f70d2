// The file group against a small stand-in for the document dispatcher and the
// dialogs: creating, saving, closing and reopening documents, Close All,
// projects, and the names and texts the commands make.
#include "commands/FileCommands.h"

#include "document/Doc.h"
#include "files/DocFormats.h"
#include "files/DocOpen.h"
#include "files/SaveCommands.h"
#include "foundation/MsgBox.h"
#include "foundation/Options.h"
#include "tests/commands/CommandTestSupport.h"
#include "tests/document/EditTestSupport.h"
#include "tests/files/WriterTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <algorithm>

namespace qv::test {
namespace QV_FILE_NS {

// The dispatcher's lists and the window's save question, as the file commands see them.
class FileCommands : public TCommandFixture {
protected:
    // Owns the documents. Selected, the active document and Asked hold plain pointers into it, so
    // an entry may be erased only after the first two have let go of it; Asked keeps its pointers
    // and is used for counting and comparing addresses.
    std::vector<std::unique_ptr<TDoc>> Docs;
    std::vector<TDoc*> Selected;
    std::vector<TDoc*> Asked;                  // documents asked whether they may close
    TDoc* RefuseClose = nullptr;
    std::vector<std::string> OpenAnswer;       // files the Open dialog chooses
    std::string Project;
    int ProjectWrites = 0;
    uint16_t SavedLoadSaveFlags = 0;

    void SetUp() override {
        TCommandFixture::SetUp();
        SavedLoadSaveFlags = Options.LoadSave.Flags;
        Options.LoadSave.Flags &= uint16_t(~0x10);   // no backups
        InstallFileCommands();
        auto& S = FileCommandServices();
        // A fresh set of services clears what is there after the install call, so whatever is not
        // assigned below stays at its default in each test.
        S = TFileCommandServices{};
        // Not the keyboard's real state: a key test that ran before may leave Ctrl
        // down in the application's idea of it.
        S.CtrlKeyDown = [] { return false; };
        S.OpenDocuments = [this] {
            std::vector<TDoc*> Out;
            for (auto& D : Docs) Out.push_back(D.get());
            return Out;
        };
        S.SelectedDocuments = [this] { return Selected; };
        S.SetSelectedDocuments = [this](const std::vector<TDoc*>& List) { Selected = List; };
        S.NewDocument = [this](int32_t Format, const std::string&, int32_t) { return Add(Format); };
        // The document joins Docs and becomes the active one only after it has loaded. When
        // loading fails, the local owner frees it and nullptr goes back, with the list and the
        // active document unchanged.
        S.OpenDoc = [this](const std::string& File, int32_t, int32_t) -> TDoc* {
            auto Doc = std::make_unique<TDoc>(true);
            TDocOpeningOptions O;
            O.FileName = File;
            TOpenFlags Flags;
            Flags.NoPrompts = true;
            if (!OpenDocument(*Doc, O, Flags)) return nullptr;
            Doc->DocFileName = File;
            Docs.push_back(std::move(Doc));
            SetActiveDoc(Docs.back().get());
            return Docs.back().get();
        };
        // The order matters: Selected and the active slot give up the pointer first, then the
        // erase destroys the document. Callers must not touch Doc afterwards. If the active
        // document went, the last one left in the list takes its place.
        S.RemoveDoc = [this](TDoc& Doc, bool) {
            Selected.erase(std::remove(Selected.begin(), Selected.end(), &Doc), Selected.end());
            if (ActiveDoc() == &Doc) SetActiveDoc(nullptr);
            // The test compares addresses only, because moving a later pointer over the matching
            // one already destroys the document while remove_if is still running.
            Docs.erase(std::remove_if(Docs.begin(), Docs.end(), [&Doc](const auto& D) { return D.get() == &Doc; }), Docs.end());
            if (!ActiveDoc() && !Docs.empty()) SetActiveDoc(Docs.back().get());
        };
        S.QueryClose = [this](TDoc& Doc) {
            Asked.push_back(&Doc);
            return &Doc != RefuseClose;
        };
        // An empty OpenAnswer stands for a cancelled dialog; a test that wants a file opened fills
        // it before running the command.
        S.RunOpenDialog = [this](TOpenDocRequest& R) {
            R.Files = OpenAnswer;
            return !OpenAnswer.empty();
        };
        S.ProjectFileName = [this] { return Project; };
        S.WriteProject = [this] {
            ++ProjectWrites;
            return true;
        };
        S.FreeProject = [this] { Project.clear(); };
        S.RenameProject = [this](const std::string& Name) { Project = Name; };
    }
    // The services go first because their lambdas hold this fixture, and the active pointer is
    // cleared before Docs destroys what it points to.
    void TearDown() override {
        FileCommandServices() = TFileCommandServices{};
        SaveServices().RunSaveDialog = nullptr;
        Options.LoadSave.Flags = SavedLoadSaveFlags;
        SetActiveDoc(nullptr);
        Docs.clear();
        TCommandFixture::TearDown();
    }
    // An empty name makes an untitled document. A given name is only stored and no file is
    // written, so paths such as /tmp/a.rtf need not exist. The new document becomes the active
    // one, which several tests rely on.
    TDoc* Add(int32_t Format = dfRtf, const std::string& Name = std::string()) {
        auto Doc = MakeEditableDoc();
        Doc->InitNew();
        Doc->FormatId = Format;
        Doc->SetSwitch(dsUntitled, Name.empty());
        Doc->DocFileName = Name;
        Docs.push_back(std::move(Doc));
        SetActiveDoc(Docs.back().get());
        return Docs.back().get();
    }
    void Run(int32_t Id) { CommandManager().ExecuteCommand(Id); }
};

TEST_F(FileCommands, CreateSaveCloseAndReopenThroughTheCommands) {
    TDocumentFolder Folder;
    const std::string Path = Folder.File("letter.rtf");
    Run(1000);
    ASSERT_EQ(Docs.size(), 1u);
    TDoc* Doc = Docs[0].get();
    EXPECT_EQ(Doc->FormatId, dfRtf);
    SetParContent(*Doc, 0, TextPar("Dear reader"));
    Doc->Modified = 1;

    // The new document is untitled, so saving it has to ask for a name; this answer supplies the
    // path and the format. The lambda refers to the local Path and is therefore removed in
    // TearDown.
    SaveServices().RunSaveDialog = [&Path](TSaveDialogRequest& R) {
        R.FileName = Path;
        R.Format = dfRtf;
        return true;
    };
    Run(200);
    ASSERT_TRUE(std::filesystem::exists(Path));
    EXPECT_FALSE(Doc->NeedsSaving());
    // Reason tells why the latest IsEnabled call said no, so the two are kept next to each other.
    // Reason 1 is the answer for a document with nothing to save.
    EXPECT_FALSE(CommandManager().IsEnabled(180));
    EXPECT_EQ(CommandManager().Reason(), 1);
    const auto& Recent = OptionsHolder().FileLists[flRecentDocs].Items;
    ASSERT_FALSE(Recent.empty());
    EXPECT_EQ(Recent.front(), Path);

    Run(140);
    EXPECT_TRUE(Docs.empty());
    EXPECT_FALSE(CommandManager().IsEnabled(140));

    OpenAnswer = {Path};
    Run(120);
    ASSERT_EQ(Docs.size(), 1u);
    // "Dear reader" has 11 characters; cutting there leaves out the paragraph end that DocText
    // writes after it.
    EXPECT_EQ(DocText(*Docs[0]).substr(0, 11), "Dear reader");
}

// The document that refuses is the last one asked. Had the command closed each document right
// after its question, the first two would be gone; three questions and three remaining documents
// show that it asks everyone before closing.
TEST_F(FileCommands, CloseAllClosesNoneWhenOneDocumentRefuses) {
    Add(dfRtf, "/tmp/a.rtf");
    Add(dfRtf, "/tmp/b.rtf");
    TDoc* Third = Add(dfRtf, "/tmp/c.rtf");
    RefuseClose = Third;
    Run(160);
    EXPECT_EQ(Docs.size(), 3u);
    EXPECT_EQ(Asked.size(), 3u);
}

TEST_F(FileCommands, CloseAllWithCtrlFromTheMenuKeepsTheCurrentDocument) {
    Add(dfRtf, "/tmp/a.rtf");
    TDoc* Current = Add(dfRtf, "/tmp/b.rtf");
    bool FromHotKey = false;
    // Ctrl is held in both runs and only FromHotKey differs. From the menu, Ctrl means keeping the
    // current document, which is b.rtf as the last one added; from the hot key, Ctrl belongs to
    // the key itself and everything closes.
    FileCommandServices().CtrlKeyDown = [] { return true; };
    FileCommandServices().FromHotKey = [&FromHotKey] { return FromHotKey; };
    Run(160);
    ASSERT_EQ(Docs.size(), 1u);
    EXPECT_EQ(Docs[0].get(), Current);
    FromHotKey = true;
    Run(160);
    EXPECT_TRUE(Docs.empty());
}

TEST_F(FileCommands, ClosingTheLastDocumentOfAProjectAsksAboutTheProject) {
    Project = "/tmp/work.qvp";
    Add(dfRtf, "/tmp/a.rtf");
    TMessageBoxScript Script({mrNo});
    Run(140);
    ASSERT_EQ(Script.Questions.size(), 1u);
    // The question shows the project's name without folder and extension: /tmp/work.qvp becomes
    // "work".
    EXPECT_EQ(Script.Questions[0].Text, "Would you like to close the active document project \"work\"?");
    EXPECT_EQ(Project, "/tmp/work.qvp") << "No keeps the project open with no documents";
}

TEST_F(FileCommands, ClosingAProjectWithNoStillAsksEachDocument) {
    Project = "/tmp/work.qvp";
    TDoc* A = Add(dfRtf, "/tmp/a.rtf");
    TDoc* B = Add(dfRtf, "/tmp/b.rtf");
    {
        TMessageBoxScript Script({mrNo});
        RefuseClose = B;
        Run(1315);
        // No to the project question does not skip the documents' own save questions: A agrees, B
        // refuses, and the refusal also stops the project from being closed.
        EXPECT_EQ(Asked, (std::vector<TDoc*>{A, B}));
        EXPECT_EQ(Docs.size(), 2u) << "a refused save question keeps every document";
        EXPECT_EQ(Project, "/tmp/work.qvp");
    }
    {
        TMessageBoxScript Script({mrNo});
        RefuseClose = nullptr;
        Run(1316);
        EXPECT_EQ(Docs.size(), 2u) << "1316 leaves the documents open";
        EXPECT_TRUE(Project.empty());
    }
}

TEST_F(FileCommands, ProjectSaveAsWithTheSameNameInOtherCaseDoesNothing) {
    Project = "/tmp/Work.qvp";
    FileCommandServices().RunSaveProjectDialog = [](TFileSaveRequest& R) {
        R.FileName = "/TMP/WORK.QVP";
        return true;
    };
    // The unsaved document is the probe here: it would be saved if the command went past the
    // comparison of names, so its still needing a save shows that the command stopped there.
    TDoc* Doc = Add();
    Doc->Modified = 1;
    Run(1314);
    EXPECT_EQ(Project, "/tmp/Work.qvp");
    EXPECT_EQ(ProjectWrites, 0);
    EXPECT_TRUE(Doc->NeedsSaving());
}

TEST_F(FileCommands, ZipNames) {
    TDoc* One = Add(dfDocx, "/home/u/report.docx");
    // One named document lends its own name with the extension exchanged. With several, the count
    // leads the name, and the second argument picks the short form "docs" over "Documents".
    EXPECT_EQ(ZipNameForDocuments({One}, false), "report.zip");
    std::vector<TDoc*> Four = {One, Add(), Add(), Add()};
    EXPECT_EQ(ZipNameForDocuments(Four, false), "4_Documents.zip");
    EXPECT_EQ(ZipNameForDocuments(Four, true), "4_docs.zip");
}

TEST_F(FileCommands, SendZippedRemovesItsArchiveEvenWhenSendingFails) {
    TDoc* Doc = Add(dfRtf, "/tmp/qv-mail-test-doc.rtf");
    std::string Written;
    FileCommandServices().SaveDocsAsZip = [&Written](const std::vector<TDoc*>&, const std::string& Zip) {
        Written = Zip;
        // A real file is written, since without one the final check that the archive is gone would
        // prove nothing. The temporary stream closes at the end of the statement, before the
        // command goes on.
        std::ofstream(Zip) << "zip";
        return true;
    };
    FileCommandServices().SendFilesByMail = [](const std::string&, const std::string& Display) {
        EXPECT_EQ(Display, "qv-mail-test-doc.zip");
        return false;
    };
    SetActiveDoc(Doc);
    Run(305);
    ASSERT_FALSE(Written.empty());
    EXPECT_FALSE(std::filesystem::exists(Written));
}

TEST_F(FileCommands, WordCountNamesEachFormatWithItsCount) {
    std::vector<TDoc*> List = {Add(dfRtf), Add(dfRtf), Add(dfText), Add(dfRtf)};
    const std::string Text = SelectedDocumentsStatisticsText(List);
    // RTF, RTF, text, RTF is counted per format and not per run of neighbours, which gives 3 and 1
    // in one line.
    EXPECT_NE(Text.find("\rFormat: Rich Text Format (3), Plain Text (1)"), std::string::npos) << Text;
    EXPECT_NE(Text.find("File size: 0 bytes"), std::string::npos) << "new documents have no file";
    EXPECT_NE(SelectedDocumentsStatisticsText({List[0]}).find("Format: Rich Text Format"), std::string::npos);
}

TEST_F(FileCommands, EnabledStatesOfHistoriesAndDocumentBarCommands) {
    EXPECT_TRUE(CommandManager().IsEnabled(345));
    EXPECT_FALSE(CommandManager().IsEnabled(349)) << "the picture history needs a document";
    Add(dfRtf, "/tmp/a.rtf");
    EXPECT_TRUE(CommandManager().IsEnabled(349));
    // With a single document 1420 is disabled; once a second one is added it selects both, and
    // 1421 empties the selection again. 1427 follows the selection: enabled with two selected,
    // disabled with none.
    EXPECT_FALSE(CommandManager().IsEnabled(1420));
    Add(dfRtf, "/tmp/b.rtf");
    Run(1420);
    EXPECT_EQ(Selected.size(), 2u);
    EXPECT_TRUE(CommandManager().IsEnabled(1427));
    Run(1421);
    EXPECT_TRUE(Selected.empty());
    EXPECT_FALSE(CommandManager().IsEnabled(1427));
    EXPECT_FALSE(CommandManager().IsEnabled(280)) << "printing is not there";
    EXPECT_EQ(CommandManager().GetDisableReasonText(), "it is not available in this version yet")
        << "a document is open: the reason is the missing printing";
}

TEST_F(FileCommands, ProjectTextMarksTheActiveDocument) {
    TDoc* A = Add(dfRtf, "/tmp/a.rtf");
    TDoc* B = Add(dfRtf, "/tmp/b.rtf");
    TDoc* New = Add();
    // The active document's line gets the star, the untitled one is left out, and the line break
    // stands between entries with none after the last.
    EXPECT_EQ(DocumentProjectText({A, B, New}, B), "/tmp/a.rtf\r\n*/tmp/b.rtf");
}

} // namespace
} // namespace qv::test
