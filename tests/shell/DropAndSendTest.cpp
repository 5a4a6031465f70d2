// Dropped files (opened, inserted, linked), the file-kind tables, and sending
// documents by e-mail and packing them into ZIP files.
#include "files/FormatRegistry.h"
#include "tests/shell/ShellTestSupport.h"

#include "document/EditEntry.h"
#include "document/Fields.h"
#include "document/Operations.h"
#include "document/Par.h"
#include "document/Services.h"
#include "document/UndoSteps.h"
#include "foundation/Links.h"
#include "layout/LineLayout.h"
#include "platform/CodePages.h"
#include "shell/FileKinds.h"
#include "tests/document/DocumentTestSupport.h"

#include <QMimeData>
#include <QUrl>

#include <sys/stat.h>

namespace qv::test {
namespace QV_FILE_NS {

// Drives the document dispatcher with files made in a scratch folder and checks what is left
// behind: document text, open files, questions asked, temporary copies. Two helpers flatten a
// document into a plain string so that the text before an edit and after its undo can be compared.
// The drop mode passed to the dispatcher selects opening (0), inserting (1) or linking (2).
// Hyperlink insertion and the mail program are replaced by recorders, which have to be in place
// before the drop or the sending starts.
std::string ParText(const TDoc& Doc, int32_t P) {
    std::string Out;
    const TPar& Par = *Doc.Pars[size_t(P)];
    // Codes below 32 are skipped, so field marks do not show and a field appears as its text
    // alone.
    for (int32_t I = 0; I < Par.Length(); ++I)
        if (Par.CharAt(I) >= 32) Out += char(Par.CharAt(I));
    return Out;
}

// Each paragraph is closed by a bar, so "Start|" means one paragraph and a paragraph too many
// shows up as an extra bar.
std::string AllText(const TDoc& Doc) {
    std::string Out;
    for (int32_t P = 0; P < Doc.ParCount(); ++P) Out += ParText(Doc, P) + "|";
    return Out;
}

// Sends the paths through file URLs, as a drop from a file manager does, so that names with blanks
// are encoded and decoded on the way. The result should hold the local paths only.
std::vector<std::string> UriListFiles(const std::vector<std::string>& Paths) {
    QMimeData Data;
    QList<QUrl> Urls;
    for (const std::string& P : Paths) Urls << QUrl::fromLocalFile(QString::fromStdString(P));
    Urls << QUrl("https://example.com/not-a-file.rtf");   // never taken
    Data.setUrls(Urls);
    EXPECT_TRUE(Data.hasFormat("text/uri-list"));
    return DroppedFileNames(Data);
}

// The field-insert edit as a stand-in that records the codes it gets and
// inserts a word, so that the drop's undo steps can be seen.
std::vector<WideString> LinkCodes;
// Stands in for the hyperlink edit (code, shown text), which a later part builds.
void RecordingHyperlinkInsert(TEditCall& Call) {
    TDoc& Doc = Call.Doc;
    LinkCodes.push_back(Call.Arg<WideString>(0));
    // The field is created first because both of its marks in the text carry its reference.
    TField* Field = Doc.AddField(fkField, ftHyperlink);
    TStreamBuilder B;
    B.Item(icFieldStart, Field->Ref()).Run("LINK").Item(icFieldEnd, Field->Ref());
    // A copy of the caret, so the place of insertion stays known after the edit below.
    const TDocPos At = Doc.Caret;
    // Performed as a part of the running edit. The drop of three links can then be taken back by a
    // single Undo.
    TSubOperation::Perform(TInsDelOperation::Insertion(Doc, At, B.Data(), B.Size(), 0));
    MakePos(At.Par, At.Offset + 4, Doc.CurrentPostActions().CaretAfter);
}

class DropAndSendTest : public TShellFixture {
protected:
    static void SetUpTestSuite() { EnsureLayoutGraphics(); }
    void SetUp() override {
        TShellFixture::SetUp();
        CreateDocDispatcher();
        LinkCodes.clear();
    }
    void TearDown() override {
        // Cleared first, so that no active document is set while the base class takes the rest
        // down.
        SetActiveDoc(nullptr);
        TShellFixture::TearDown();
    }
    // Opens the file, finds the document again by its path and makes it the active one. The
    // dispatcher keeps the document; callers only borrow the reference.
    TDoc& Open(const std::string& Path) {
        EXPECT_TRUE(DocDispatcher()->OpenDoc(Path, 0, 0));
        TDoc* Doc = DocDispatcher()->FindDoc(Path, true);
        EXPECT_NE(Doc, nullptr);
        Doc->SetSwitch(dsHeadless, false);   // edits keep their history as in a window
        SetActiveDoc(Doc);
        return *Doc;
    }
    // The path returned ends in a slash, so callers can append a file name directly.
    std::string Folder(const std::string& Name) {
        std::filesystem::create_directories(Scratch.File(Name));
        return Scratch.File(Name) + "/";
    }
};

TEST(FileKinds, FormatTablesAndKindsByExtension) {
    EXPECT_EQ(DocFormatFromName("RTF"), 0);
    EXPECT_EQ(DocFormatFromName("DOCX"), 2);
    EXPECT_EQ(DocFormatFromName("TXT"), 6);
    // Format names are matched in capitals only. An unknown or empty name gives the lowest 32-bit
    // integer, which cannot be mistaken for a format id.
    EXPECT_EQ(DocFormatFromName("rtf"), int32_t(0x80000000u));
    EXPECT_EQ(DocFormatFromName(""), int32_t(0x80000000u));
    // Indexed by format id, giving the position in the save dialog's filter list, or -1 for a
    // format not offered there. Ids 3 and 5 have no position, so id 4 is at 4 and id 6 at 5.
    const int32_t Filter[7] = {1, 2, 3, -1, 4, -1, 5};
    for (int32_t Id = 0; Id < 7; ++Id) {
        EXPECT_EQ(IsOfferedSaveFormat(Id), Filter[Id] > 0) << Id;
        if (Filter[Id] < 0) continue;
        EXPECT_EQ(SaveFilterIndex(Id), Filter[Id]) << Id;
        // The way back must give the same id, so the two functions have to be changed together.
        EXPECT_EQ(FormatFromSaveFilterIndex(Filter[Id]), Id) << Id;
    }
    EXPECT_TRUE(HasDocumentExtension("/a/Report.DOCX"));
    EXPECT_FALSE(HasDocumentExtension("/a/rtf"));
    // The extension must match as a whole; beginning with a known one is not enough.
    EXPECT_FALSE(HasDocumentExtension("/a/b.rtfx"));
    EXPECT_EQ(PictureKindOfFile("/a/Photo.JPEG"), 3);
    // Only the part after the last dot decides.
    EXPECT_EQ(PictureKindOfFile("/a/b.tar.png"), 5);
    EXPECT_EQ(PictureKindOfFile("/a/bmp"), NoPictureFileKind);
    EXPECT_EQ(PictureKindOfFile("/a/b.tiff"), NoPictureFileKind);
    EXPECT_TRUE(IsWebOrMediaFile("/a/index.HTML"));
    EXPECT_TRUE(IsWebOrMediaFile("/a/song.mp3"));
    EXPECT_FALSE(IsWebOrMediaFile("/a/mp3"));
}

TEST_F(DropAndSendTest, FilesDroppedOnTheMainWindowOpenUpToTheLimit) {
    // Leaves room for exactly one more document, so the first dropped file opens and the other two
    // are refused.
    for (int I = 0; I < MaxOpenDocuments - 1; ++I) ASSERT_TRUE(DocDispatcher()->NewDocument("", 0, 0));
    const std::string A = WriteRtf("a.rtf", "A"), B = WriteRtf("b.rtf", "B"), C = WriteRtf("c.rtf", "C");
    // More answers than needed, so that a question for each refused file would show up in the
    // count below.
    Answer({mrOk, mrOk, mrOk});
    EXPECT_TRUE(DocDispatcher()->DropFiles(UriListFiles({A, B, C}), 0));
    EXPECT_TRUE(DocDispatcher()->IsFileOpen(A));
    EXPECT_FALSE(DocDispatcher()->IsFileOpen(B));
    EXPECT_FALSE(DocDispatcher()->IsFileOpen(C));
    EXPECT_EQ(Script->Questions.size(), 1u) << "the limit is told once";
}

TEST_F(DropAndSendTest, ALinkFileOpensItsTarget) {
    const std::string Target = WriteRtf("target.rtf", "T");
    ASSERT_TRUE(CreateShellLink(Scratch.File("shortcut.desktop"), Target, "", "", ""));
    std::filesystem::create_symlink(Target, Scratch.File("symlink.rtf"));
    EXPECT_TRUE(DocDispatcher()->DropFiles(UriListFiles({Scratch.File("shortcut.desktop")}), 0));
    EXPECT_TRUE(DocDispatcher()->IsFileOpen(Target));
    // The list is read directly here, which shows that a symbolic link is replaced by the path it
    // points to before anything is opened.
    EXPECT_EQ(ReadDroppedFiles({Scratch.File("symlink.rtf")}, 0), std::vector<std::string>{Target});
    // Any other desktop file is a plain file: it is never run.
    WriteFile(Scratch.File("app.desktop"), "[Desktop Entry]\nType=Application\nExec=touch " + Scratch.File("ran") + "\n");
    EXPECT_EQ(ReadDroppedFiles({Scratch.File("app.desktop")}, 0), std::vector<std::string>{Scratch.File("app.desktop")});
}

TEST_F(DropAndSendTest, FilesDroppedIntoADocumentAreOneUndo) {
    TDoc& Doc = Open(WriteRtf("doc.rtf", "Start"));
    const std::string Before = AllText(Doc);
    const std::string A = WriteRtf("a.rtf", "Alpha"), B = WriteRtf("b.rtf", "Beta");
    WriteFile(Scratch.File("site.url"), "[InternetShortcut]\r\nURL=https://example.com/page\r\n");
    // Offset 5 is the end of "Start".
    Doc.MoveCaretTo(0, 5, 0, 0);
    ASSERT_TRUE(DocDispatcher()->DropFiles(UriListFiles({A, B, Scratch.File("site.url")}), 1, &Doc));
    const std::string After = AllText(Doc);
    EXPECT_TRUE(Has(After, "Alpha")) << After;
    EXPECT_TRUE(Has(After, "Beta")) << After;
    EXPECT_TRUE(Has(After, "https://example.com/page")) << After;
    EXPECT_FALSE(Has(After, "InternetShortcut")) << "only the address";
    Doc.Undo(true);
    EXPECT_EQ(AllText(Doc), Before);
}

TEST_F(DropAndSendTest, CtrlDropInsertsHyperlinksSeparatedByBlanks) {
    TDoc& Doc = Open(WriteRtf("doc.rtf", "Start"));
    const std::string A = WriteRtf("a.rtf", "A"), B = WriteRtf("b b.rtf", "B");
    const std::string Url = Scratch.File("site.url");
    WriteFile(Url, "[InternetShortcut]\r\nURL=https://example.com/\r\n");
    Doc.MoveCaretTo(0, 5, 0, 0);
    {
        // Until the hyperlink edit exists, nothing is inserted.
        TEditKindOverride Missing(35, nullptr);
        // The drop reports failure and the text stays untouched.
        EXPECT_FALSE(DocDispatcher()->DropFiles({A}, 2, &Doc));
        EXPECT_EQ(AllText(Doc), "Start|");
    }
    // The first override ended with its block, so edit kind 35 now goes to the recorder.
    TEditKindOverride Recording(35, RecordingHyperlinkInsert);
    ASSERT_TRUE(DocDispatcher()->DropFiles(UriListFiles({A, B, Url}), 2, &Doc));
    // Blanks stand between the links only: none after "Start" and none after the last link.
    EXPECT_EQ(AllText(Doc), "StartLINK LINK LINK|");
    ASSERT_EQ(LinkCodes.size(), 3u);
    // A link to the shortcut file itself, not to its address.
    const std::vector<std::string> Paths = {A, B, Url};
    for (size_t I = 0; I < 3; ++I)
        EXPECT_EQ(LinkCodes[I], BuildHyperlinkFieldCode(Paths[I], AnsiString(), WideString())) << I;
    Doc.Undo(true);
    EXPECT_EQ(AllText(Doc), "Start|");
}

class SendByMail : public DropAndSendTest {
protected:
    // PATH stays changed for as long as this object lives.
    std::unique_ptr<TEnvOverride> Path;
    std::string Log;
    // Puts a script named xdg-email in front of any installed one. Call it before sending;
    // ExitCode is what the script reports back as its result.
    void Stub(int ExitCode) {
        const std::string Bin = Folder("bin");
        Log = Scratch.File("mail.log");
        // Records each argument and the content of each attachment.
        WriteFile(Bin + "xdg-email", "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\" >> '" + Log +
                                          "'; if [ -f \"$a\" ]; then cat \"$a\" >> '" + Log + "'; echo >> '" + Log +
                                          "'; fi; done\nexit " + std::to_string(ExitCode) + "\n");
        // The script has to be executable to be started by name.
        chmod((Bin + "xdg-email").c_str(), 0755);
        const char* Old = std::getenv("PATH");
        // The old PATH stays behind the new folder because the script itself needs cat. If PATH is
        // not set, the usual system folders take its place.
        Path = std::make_unique<TEnvOverride>("PATH", (Bin + ":" + (Old ? Old : "/usr/bin:/bin")).c_str());
    }
    void TearDown() override {
        // PATH is restored before the base class cleans up the scratch folder it refers to.
        Path.reset();
        DropAndSendTest::TearDown();
    }
    // Matches any name containing "Report", so numbered copies such as "Report (1).rtf" are found
    // as well.
    std::vector<std::string> TempReports() const {
        std::vector<std::string> Left;
        for (const auto& E : std::filesystem::directory_iterator(GetTempFolder()))
            if (E.path().filename().string().find("Report") != std::string::npos) Left.push_back(E.path().string());
        return Left;
    }
};

TEST_F(SendByMail, AttachesUniqueNamesWithTheCurrentContent) {
    Stub(0);
    // Two folders allow two documents with the same file name, which forces the numbering of the
    // attachments.
    Folder("x");
    Folder("y");
    TDoc& First = Open(WriteRtf("x/Report.rtf", "First report"));
    TDoc& Second = Open(WriteRtf("y/Report.rtf", "Second report"));
    AnsiString Typed = " EDITED";
    int32_t Flags = 0;
    Second.MoveCaretTo(0, 5, 0, 0);
    // Typed at offset 5, the text becomes "Secon EDITEDd report". It is not saved by the test, so
    // finding it in the log shows that the attachment was written from the open document and not
    // taken from the file on disk.
    Second.PerformEdit(13, {&Typed, &Flags});
    ASSERT_TRUE(Second.Modified);
    ASSERT_TRUE(DocDispatcher()->SendDocsByMail({&First, &Second}));
    const std::string Recorded = ReadFile(Log);
    EXPECT_TRUE(Has(Recorded, "--attach\n")) << Recorded;
    // The script logs an argument and then the file's content, so this one match proves both the
    // attachment's name and that it was readable RTF at that moment.
    EXPECT_TRUE(Has(Recorded, "/Report.rtf\n{\\rtf1")) << Recorded;
    EXPECT_TRUE(Has(Recorded, "/Report (1).rtf\n{\\rtf1")) << Recorded;
    EXPECT_TRUE(Has(Recorded, "EDITED")) << "the modified document goes with its current text";
    EXPECT_TRUE(TempReports().empty()) << "the temporary copies are gone";
}

TEST_F(SendByMail, AFailingMailProgramIsReportedAndTheCopiesGo) {
    Stub(3);
    TDoc& Doc = Open(WriteRtf("Report.rtf", "Report"));
    AnsiString Typed = "x";
    int32_t Flags = 0;
    // The edit makes the document differ from its file, so the failure is tested with a modified
    // document.
    Doc.PerformEdit(13, {&Typed, &Flags});
    Answer({mrOk});
    EXPECT_FALSE(DocDispatcher()->SendDocsByMail({&Doc}));
    ASSERT_EQ(Script->Questions.size(), 1u);
    EXPECT_EQ(Script->Questions[0].Text, "Error launching mail client.");
    EXPECT_TRUE(TempReports().empty());
    // A number is added until the name is free: the third "R.rtf" finds (1) taken and gets (2).
    // The last one is already called "R (1).rtf", which is taken too, so it gets a number of its
    // own behind that.
    EXPECT_EQ(MailAttachmentNames({"/a/R.rtf", "/b/R.rtf", "/c/R.rtf", "/d/R (1).rtf"}),
              (std::vector<std::string>{"R.rtf", "R (1).rtf", "R (2).rtf", "R (1) (1).rtf"}));
}

TEST_F(DropAndSendTest, AZipOfDocumentsAndAFailedOneLeavesNoFile) {
    TDoc& A = Open(WriteRtf("Alpha.rtf", "A"));
    TDoc& B = Open(WriteRtf("Beta.rtf", "B"));
    const std::string Zip = Scratch.File("out.zip");
    ASSERT_TRUE(DocDispatcher()->SaveDocsAsZip({&A, &B}, Zip));
    const std::string Bytes = ReadFile(Zip);
    // A ZIP file stores entry names uncompressed, so a plain search of the bytes finds them.
    EXPECT_TRUE(Has(Bytes, "Alpha.rtf"));
    EXPECT_TRUE(Has(Bytes, "Beta.rtf"));

    // A copy that cannot be written (a folder stands where it would go).
    TDoc& Broken = Open(WriteRtf("Broken.rtf", "C"));
    AnsiString Typed = "x";
    int32_t Flags = 0;
    Broken.PerformEdit(13, {&Typed, &Flags});
    // The folder is not empty, so it can be neither written as a file nor removed by a simple
    // delete.
    std::filesystem::create_directories(GetTempFolder() + "Broken.rtf/inside");
    Answer({mrOk, mrOk, mrOk});
    const std::string Failed = Scratch.File("failed.zip");
    // Alpha alone could be packed, yet one document that fails makes the whole archive fail.
    EXPECT_FALSE(DocDispatcher()->SaveDocsAsZip({&A, &Broken}, Failed));
    EXPECT_FALSE(std::filesystem::exists(Failed));
    EXPECT_TRUE(std::filesystem::exists(GetTempFolder() + "Broken.rtf/inside")) << "nothing of others deleted";
    // The blocking folder lies in the temporary folder, outside the scratch files, so the test
    // removes it itself.
    std::filesystem::remove_all(GetTempFolder() + "Broken.rtf");
}

} // namespace QV_FILE_NS
} // namespace qv::test
