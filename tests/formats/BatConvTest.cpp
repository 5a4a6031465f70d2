// Batch conversion over a small tree of RTF, DOC, DOCX, ODT, COD and TXT files
// in temporary folders: collecting, every target format, the one password of a
// batch, a file that does not open, the dialog's checks and questions.
#include "formats/BatConv.h"
#include "formats/BatConvForm.h"

#include "commands/FileCommands.h"
#include "document/Doc.h"
#include "files/DocFormats.h"
#include "files/EncryptedDocs.h"
#include "files/SaveCommands.h"
#include "formats/WinWordWriter.h"
#include "foundation/Encrypt.h"
#include "foundation/Files.h"
#include "foundation/MsgBox.h"
#include "foundation/Options.h"
#include "foundation/Zip.h"
#include "tests/TestSupport.h"
#include "tests/formats/BatchTreeSupport.h"
#include "tests/files/FilesTestSupport.h"
#include "tests/files/WriterTestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>

namespace qv {
namespace QV_FILE_NS {

namespace fs = std::filesystem;

// The fixture's opening hook answers with this password and its saving hook with BatchPassword, so
// a test that reads back an encrypted target has to change the opening hook first.
const char* const SourcePassword = test::BatchSourcePassword;
const char* const BatchPassword = "batch-pass-22";

void WriteBytes(const std::string& Path, const std::string& Bytes) { test::WriteBatchBytes(Path, Bytes); }

std::string RtfWith(const std::string& Text) { return test::BatchRtfWith(Text); }

// Each test gets its own scratch root with a source and a destination folder, and hooks in place
// of the password dialogs that count how often they are asked. The hooks, the dialog script and
// the load and save options are global, so whatever a test changes there must be put back in
// TearDown.
class BatchConversion : public ::testing::Test {
protected:
    // Declared first and destroyed after TearDown has run. That order matters for
    // Options.LoadSave.Flags: SetUp saves the flags as Root's constructor left them, TearDown
    // returns to that state, and only then does Root's destructor restore what it had changed
    // itself.
    test::TDocumentFolder Root;
    std::string Src, Dest;
    int OpenAsked = 0, SaveAsked = 0;
    std::string SavedDestFmt;
    uint16_t SavedFlags = 0;

    void SetUp() override {
        // Both paths keep their trailing slash, because the tests and the helpers join names to
        // them by plain concatenation.
        Src = Root.File("src/");
        Dest = Root.File("out/");
        fs::create_directories(Src);
        fs::create_directories(Dest);
        SavedDestFmt = Options.LoadSave.BatConv_DestFmt;
        SavedFlags = Options.LoadSave.Flags;
        EncryptedDocServices().AskPasswordForOpening = [this](std::string& P) {
            ++OpenAsked;
            P = SourcePassword;
            return true;
        };
        SaveServices().AskPasswordForSaving = [this](std::string& P) {
            ++SaveAsked;
            P = BatchPassword;
            return true;
        };
    }
    void TearDown() override {
        // The hooks set in SetUp capture this fixture, so they must be gone before it is
        // destroyed.
        EncryptedDocServices().AskPasswordForOpening = nullptr;
        SaveServices().AskPasswordForSaving = nullptr;
        Options.LoadSave.BatConv_DestFmt = SavedDestFmt;
        Options.LoadSave.Flags = SavedFlags;
        BatConvDialogScript = nullptr;
        FileCommandServices().RunBatchConversion = nullptr;
    }
    // One file of every source type, two of them in the subfolder "x".
    void MakeTree() { test::MakeBatchTree(Src, Root.File("scratch/")); }
    // Builds a job without the dialog. Types are indexes into BatchSourcePatterns; the tests below
    // use 0 for RTF, 2 and 3 for DOCX and ODT, and 4 for COD. Target is the index of the output
    // format in the same way as the dialog's format box.
    TBatchJob Job(int Target, std::initializer_list<int> Types, bool Subfolders) {
        TBatchJob J;
        J.SourceFolder = Src;
        J.DestFolder = Dest;
        J.Target = Target;
        // Collecting adds to the list, so one call for each type gathers them all. The sort that
        // follows mixes the types by name, which the tests rely on when they say which file comes
        // first.
        for (int T : Types) CollectBatchFiles(Src, BatchSourcePatterns[T], Subfolders, J.Files);
        SortBatchFiles(J.Files);
        return J;
    }
    // Reads a converted file back as text. A file that fails to open gives a marker instead of
    // text, so the comparison fails with a readable message and the document is not touched.
    static std::string TextOf(const std::string& Path, int32_t Format = dfDetect) {
        bool Ok = false;
        auto Doc = test::OpenFileAs(Format, Path, &Ok);
        return Ok ? test::MainText(*Doc) : "<not opened>";
    }
};

TEST_F(BatchConversion, CollectingTakesExactExtensionsAndSubfoldersOnlyWhenAsked) {
    MakeTree();
    // A file in a folder whose name starts with a dot; the recursive search below must not list
    // it.
    WriteBytes(Src + ".hidden/z.rtf", RtfWith("hidden"));
    // The pattern has to match whatever the case of the extension. The name also checks the order:
    // by bytes "UPPER" would come before "a", but the expected lists have it after.
    WriteBytes(Src + "UPPER.RTF", RtfWith("upper"));
    // A link from the subfolder back to the source folder. Following it would list the same files
    // again under x/loop, and could go round without end.
    fs::create_directory_symlink(Src, Src + "x/loop");
    std::vector<std::string> Docs;
    // The tree also holds a DOCX file, which "*.doc" must not take by its first letters.
    CollectBatchFiles(Src, "*.doc", true, Docs);
    EXPECT_EQ(Docs, std::vector<std::string>{Src + "b.doc"});
    std::vector<std::string> Rtf;
    CollectBatchFiles(Src, "*.rtf", false, Rtf);
    SortBatchFiles(Rtf);
    EXPECT_EQ(Rtf, (std::vector<std::string>{Src + "a.rtf", Src + "UPPER.RTF"}));
    // Needed because collecting adds to the list; otherwise a.rtf and UPPER.RTF would be there
    // twice.
    Rtf.clear();
    CollectBatchFiles(Src, "*.rtf", true, Rtf);
    SortBatchFiles(Rtf);
    EXPECT_EQ(Rtf, (std::vector<std::string>{Src + "a.rtf", Src + "UPPER.RTF", Src + "x/y.rtf"}));
}

TEST_F(BatchConversion, EveryTargetFormatGetsEveryFile) {
    MakeTree();
    const std::vector<std::string>& Names = test::BatchTreeNames;
    const std::vector<std::string>& Texts = test::BatchTreeTexts;
    for (int Target = 0; Target < BatchTargetCount; ++Target) {
        SCOPED_TRACE(BatchTargetNames[Target]);
        // A fresh folder for each target, so no output of an earlier round can satisfy the checks.
        // Nothing creates it here: the batch has to make it.
        Dest = Root.File("out" + std::to_string(Target) + "/");
        TBatchJob J = Job(Target, {0, 1, 2, 3, 4, 5}, true);
        ASSERT_EQ(J.Files.size(), 7u);
        // The count is for one batch. Target 3, the encrypted format, must ask once for all seven
        // files, and the other targets must not ask at all.
        SaveAsked = 0;
        const TBatchResult R = RunBatch(J);
        EXPECT_FALSE(R.Stopped);
        EXPECT_EQ(R.Converted, 7);
        EXPECT_EQ(SaveAsked, Target == 3 ? 1 : 0);
        const std::string Ext = Target == 5 ? ".epub" : "." + std::string(Target == 0 ? "rtf" : Target == 1 ? "doc"
                                                                       : Target == 2                ? "docx"
                                                                       : Target == 3                ? "cod"
                                                                                                    : "txt");
        for (size_t I = 0; I < Names.size(); ++I) {
            const std::string Out = Dest + Names[I] + Ext;
            ASSERT_TRUE(fs::exists(Out)) << Out;
            // For e-books only the existence of the file is checked here; their content has a test
            // of its own.
            if (Target == 5) continue;
            if (Target == 3) {
                // The targets were encrypted with the batch password, so the opening hook must
                // give that one while they are read back.
                EncryptedDocServices().AskPasswordForOpening = [](std::string& P) {
                    P = BatchPassword;
                    return true;
                };
            }
            EXPECT_TRUE(test::Has(TextOf(Out), Texts[I])) << Out << ": " << TextOf(Out);
        }
        // Back to the source password before the next round, whose batch has to open the encrypted
        // source file again.
        EncryptedDocServices().AskPasswordForOpening = [](std::string& P) {
            P = SourcePassword;
            return true;
        };
    }
    EXPECT_FALSE(SaveServices().BatchConversionActive);
}

TEST_F(BatchConversion, OnlyCheckedTypesAndTheSubfolderIsMadeInTheDestination) {
    MakeTree();
    TBatchJob J = Job(1, {0}, true);
    ASSERT_EQ(J.Files.size(), 2u);
    EXPECT_EQ(RunBatch(J).Converted, 2);
    EXPECT_TRUE(fs::exists(Dest + "a.doc"));
    EXPECT_TRUE(fs::exists(Dest + "x/y.doc"));
    // b.doc exists in the source folder, but its type was not asked for, so nothing of that name
    // may reach the destination.
    EXPECT_FALSE(fs::exists(Dest + "b.doc"));
    TBatchJob Flat = Job(1, {0}, false);
    EXPECT_EQ(Flat.Files, std::vector<std::string>{Src + "a.rtf"});
}

TEST_F(BatchConversion, ThreeEncryptedTargetsAskOnePasswordAndCancelStopsBeforeTheFirst) {
    WriteBytes(Src + "1.rtf", RtfWith("one"));
    WriteBytes(Src + "2.rtf", RtfWith("two"));
    WriteBytes(Src + "3.rtf", RtfWith("three"));
    // Returning false stands for the user cancelling the password dialog.
    SaveServices().AskPasswordForSaving = [this](std::string&) {
        ++SaveAsked;
        return false;
    };
    TBatchJob Cancelled = Job(3, {0}, false);
    const TBatchResult R = RunBatch(Cancelled);
    EXPECT_TRUE(R.Stopped);
    // One question and no 1.cod: the password is asked for before the first file is written, and a
    // refusal is not followed by a question for the next file.
    EXPECT_EQ(SaveAsked, 1);
    EXPECT_FALSE(fs::exists(Dest + "1.cod"));

    SaveServices().AskPasswordForSaving = [this](std::string& P) {
        ++SaveAsked;
        P = BatchPassword;
        return true;
    };
    SaveAsked = 0;
    TBatchJob J = Job(3, {0}, false);
    EXPECT_EQ(RunBatch(J).Converted, 3);
    EXPECT_EQ(SaveAsked, 1);
    // The last of the three files is the one to check, since it shows that the single answer was
    // kept to the end of the batch.
    const std::string File = test::ReadFile(Dest + "3.cod");
    EXPECT_EQ(DecryptDocument(File.data(), File.size(), BatchPassword).find("three") != std::string::npos, true);
}

TEST_F(BatchConversion, AFileThatDoesNotOpenStopsTheBatch) {
    WriteBytes(Src + "1.rtf", RtfWith("one"));
    WriteBytes(Src + "2.cod", EncryptDocument(RtfWith("two"), SourcePassword, false));
    WriteBytes(Src + "3.rtf", RtfWith("three"));
    EncryptedDocServices().AskPasswordForOpening = [](std::string&) { return false; };   // given up
    // Sorted by name, the encrypted file stands between the two RTF files, so the test sees both
    // what was done before the failure and what was left undone after it.
    TBatchJob J = Job(0 + 4, {0, 4}, false);   // to TXT
    // Answers for the message boxes the failure may bring up; how many of them are used is not
    // checked here.
    TMessageBoxScript Script({mrOk, mrOk, mrOk});
    const TBatchResult R = RunBatch(J);
    EXPECT_TRUE(R.Stopped);
    // Stopping does not undo anything: the file converted before the failure stays.
    EXPECT_TRUE(fs::exists(Dest + "1.txt"));
    EXPECT_FALSE(fs::exists(Dest + "2.txt"));
    EXPECT_FALSE(fs::exists(Dest + "3.txt"));
}

TEST_F(BatchConversion, PlainTextAsksOnceAboutLostFormattingAndNoStopsTheBatch) {
    // The first file has nothing to lose, the other two have font formatting. So the question must
    // first come at 2.rtf, and 3.rtf shows whether the answer is remembered.
    WriteBytes(Src + "1.rtf", RtfWith("plain only"));
    WriteBytes(Src + "2.rtf", RtfWith("{\\b bold} two"));
    WriteBytes(Src + "3.rtf", RtfWith("{\\i italic} three"));
    {
        TMessageBoxScript Script({mrNo});
        TBatchJob J = Job(4, {0}, false);
        EXPECT_TRUE(RunBatch(J).Stopped);
        ASSERT_EQ(Script.Questions.size(), 1u);
        const std::string& Text = Script.Questions[0].Text;
        EXPECT_TRUE(test::Has(Text, "\"2.rtf\" contains formatting which will be lost")) << Text;
        EXPECT_TRUE(test::Has(Text, "The following formatting will be lost:\r\r\n* Font formatting.")) << Text;
        EXPECT_TRUE(fs::exists(Dest + "1.txt")) << "a document that loses nothing is converted before the question";
        EXPECT_FALSE(fs::exists(Dest + "2.txt"));
        EXPECT_FALSE(fs::exists(Dest + "3.txt"));
    }
    // Another folder, because 1.txt from the first run is still in the old one.
    Dest = Root.File("yes/");
    TMessageBoxScript Script({mrYes});
    TBatchJob J = Job(4, {0}, false);
    const TBatchResult R = RunBatch(J);
    EXPECT_FALSE(R.Stopped);
    EXPECT_EQ(R.Converted, 3);
    EXPECT_EQ(Script.Questions.size(), 1u) << "Yes holds for the rest of the batch";
    EXPECT_TRUE(test::Has(test::ReadFile(Dest + "3.txt"), "italic three"));
}

TEST_F(BatchConversion, EbooksAreTitledAfterTheirFileAndDatedToday) {
    // The document has no title of its own, so the book's title has to come from the file name
    // without its extension.
    WriteBytes(Src + "Trip Notes.rtf", RtfWith("untitled text"));
    TBatchJob J = Job(BatchTargetEpub, {0}, false);
    ASSERT_EQ(RunBatch(J).Converted, 1);
    const std::string Book = Dest + "Trip Notes.epub";
    ASSERT_TRUE(fs::exists(Book));
    TUnpackedZip Zip(Book, "");
    // An EPUB is a ZIP archive; its title and date stand in the package document.
    const int At = Zip.IndexOf("Ops/content.opf");
    ASSERT_GE(At, 0);
    const std::string Opf = Zip.ReadMember(At);
    EXPECT_TRUE(test::Has(Opf, "<dc:title>Trip Notes</dc:title>")) << Opf;
    // Room for the ten characters of the date and the closing zero. The day is taken in local
    // time, which is what the book must carry.
    char Today[16];
    const std::time_t Now = std::time(nullptr);
    std::tm Local{};
    localtime_r(&Now, &Local);
    std::strftime(Today, sizeof Today, "%Y-%m-%d", &Local);
    EXPECT_TRUE(test::Has(Opf, Today)) << Opf;
}

TEST_F(BatchConversion, TheDialogRefusesToReplaceSourcesAndAsksOnceAboutExistingTargets) {
    MakeTree();
    TBatConvForm& F = BatConvForm();
    F.SrcPathEdt->setText(QString::fromStdString(Src));
    F.DestPathEdt->setText(QString::fromStdString(Dest));
    F.SubFoldChkBx->setChecked(true);
    // With no type ticked the dialog must refuse before it looks for files. The steps below go on
    // with the same form, each changing only what it needs.
    for (QCheckBox* B : F.TypeChkBxs) B->setChecked(false);
    {
        TMessageBoxScript Script({mrOk});
        EXPECT_FALSE(F.ValidateAndCollect());
        ASSERT_EQ(Script.Questions.size(), 1u);
        EXPECT_EQ(Script.Questions[0].Text, "Please choose at least one document type to convert.");
    }
    F.TXTChkBx->setChecked(true);
    // The tree's text file lies in the subfolder, so with subfolders off the search finds nothing.
    F.SubFoldChkBx->setChecked(false);
    {
        TMessageBoxScript Script({mrOk});
        EXPECT_FALSE(F.ValidateAndCollect());
        ASSERT_EQ(Script.Questions.size(), 1u);
        EXPECT_EQ(Script.Questions[0].Text,
                  "The specified source folder doesn't contain document files of the requested type.");
    }
    // RTF into RTF in the same folder would write over the sources.
    F.TXTChkBx->setChecked(false);
    F.RTFChkBx->setChecked(true);
    F.DestFmtCmbBx->setCurrentIndex(0);
    F.DestPathEdt->setText(QString::fromStdString(Src));
    {
        TMessageBoxScript Script({mrOk});
        EXPECT_FALSE(F.ValidateAndCollect());
        ASSERT_EQ(Script.Questions.size(), 1u);
        EXPECT_EQ(Script.Questions[0].Text,
                  "The converted documents would replace the documents being converted. Please choose another folder.");
    }
    // Two existing targets: one question; Cancel returns, No keeps them, Yes replaces.
    F.DestPathEdt->setText(QString::fromStdString(Dest));
    F.DestFmtCmbBx->setCurrentIndex(4);
    F.SubFoldChkBx->setChecked(true);
    // These are the names a.rtf and x/y.rtf get as plain text, so exactly two targets are already
    // there. The second counts only because subfolders are ticked.
    WriteBytes(Dest + "a.txt", "old a");
    WriteBytes(Dest + "x/y.txt", "old y");
    // Yes must come last: Cancel and No leave the old files in place, so the same question with
    // the same count of two comes up in every round.
    for (int Answer : {int(mrCancel), int(mrNo), int(mrYes)}) {
        TMessageBoxScript Script({Answer});
        const bool Ok = F.ValidateAndCollect();
        ASSERT_EQ(Script.Questions.size(), 1u);
        EXPECT_EQ(Script.Questions[0].Text,
                  "2 converted document(s) would replace files that already exist in the destination folder. Replace them?");
        EXPECT_EQ(Script.Questions[0].Buttons, mbsYesNoCancel);
        // No is not a refusal. The dialog accepts and the batch may run, but it has to pass over
        // the existing files.
        EXPECT_EQ(Ok, Answer != mrCancel);
        if (Answer == mrNo) {
            RunBatch(F.Job);
            EXPECT_EQ(test::ReadFile(Dest + "a.txt"), "old a");
            EXPECT_EQ(test::ReadFile(Dest + "x/y.txt"), "old y");
        }
        if (Answer == mrYes) {
            RunBatch(F.Job);
            EXPECT_TRUE(test::Has(test::ReadFile(Dest + "a.txt"), "Alpha rtf"));
            EXPECT_TRUE(test::Has(test::ReadFile(Dest + "x/y.txt"), "Yankee rtf"));
        }
    }
}

// "sub/rich.docx" and "sub/rich.odt" both name "sub/rich.docx": the second gets a
// name of its own, neither replaces the other, and the dialog counts the files
// that really exist.
TEST_F(BatchConversion, TwoSourcesOfOneNameKeepBothTargetsAndTheCountIsTrue) {
    test::SaveBatchSource(Src + "sub/rich.docx", "Rich docx", dfDocx);
    test::WriteBatchOdt(Src + "sub/rich.odt", "Rich odt", Root.File("scratch/"));
    // The DOCX file sorts before the ODT file, so it keeps the plain name and the ODT file gets
    // the number.
    TBatchJob J = Job(2, {2, 3}, true);
    ASSERT_EQ(J.Files.size(), 2u);
    // The target names are settled for the whole job before anything is written, so a clash
    // between two sources is found even though neither target exists yet.
    EXPECT_EQ(BatchTargetPaths(J), (std::vector<std::string>{Dest + "sub/rich.docx", Dest + "sub/rich (2).docx"}));
    EXPECT_FALSE(BatchTargetsReplaceSources(J));
    const TBatchResult R = RunBatch(J);
    EXPECT_EQ(R.Converted, 2);
    EXPECT_TRUE(test::Has(TextOf(Dest + "sub/rich.docx"), "Rich docx")) << TextOf(Dest + "sub/rich.docx");
    EXPECT_TRUE(test::Has(TextOf(Dest + "sub/rich (2).docx"), "Rich odt")) << TextOf(Dest + "sub/rich (2).docx");

    // Run again into the same folder: both targets exist now, and only they.
    TBatConvForm& F = BatConvForm();
    F.SrcPathEdt->setText(QString::fromStdString(Src));
    F.DestPathEdt->setText(QString::fromStdString(Dest));
    F.SubFoldChkBx->setChecked(true);
    for (QCheckBox* B : F.TypeChkBxs) B->setChecked(false);
    F.DOCXChkBx->setChecked(true);
    F.ODTChkBx->setChecked(true);
    F.DestFmtCmbBx->setCurrentIndex(2);
    TMessageBoxScript Script({mrCancel});
    EXPECT_FALSE(F.ValidateAndCollect());
    ASSERT_EQ(Script.Questions.size(), 1u);
    EXPECT_EQ(Script.Questions[0].Text,
              "2 converted document(s) would replace files that already exist in the destination folder. Replace them?");
}

TEST_F(BatchConversion, TheCommandKeepsTheDialogsValuesAndReplacesAVanishedDestination) {
    MakeTree();
    // Puts the command into FileCommandServices, from where it is called below; TearDown takes it
    // out again.
    InstallBatchConversion();
    ASSERT_TRUE(FileCommandServices().RunBatchConversion);
    int Shown = 0;
    // Plays the user each time the command shows the dialog, and returns its modal result. The
    // first time it fills in the form and accepts; the second time it only looks at what the form
    // shows and cancels.
    BatConvDialogScript = [&](TBatConvForm& F) {
        ++Shown;
        if (Shown == 1) {
            F.SrcPathEdt->setText(QString::fromStdString(Src));
            F.DestPathEdt->setText(QString::fromStdString(Dest));
            for (QCheckBox* B : F.TypeChkBxs) B->setChecked(false);
            F.DOCXChkBx->setChecked(true);
            F.SubFoldChkBx->setChecked(true);
            F.DestFmtCmbBx->setCurrentIndex(0);
            F.Buttons->Buttons[0]->Click();
            return F.ModalResult();
        }
        EXPECT_EQ(F.SrcPathEdt->text().toStdString(), Src);
        EXPECT_TRUE(F.DOCXChkBx->isChecked());
        EXPECT_FALSE(F.RTFChkBx->isChecked());
        // The source folder and the ticked types are kept from the first run, but the destination
        // has been deleted in between, so the default folder must stand in its place.
        EXPECT_EQ(F.DestPathEdt->text().toStdString(), GetDefaultFilesFolder());
        return int(mrCancel);
    };
    FileCommandServices().RunBatchConversion();
    EXPECT_TRUE(fs::exists(Dest + "c.rtf"));
    // The format is stored by name, not by its index in the box.
    EXPECT_EQ(Options.LoadSave.BatConv_DestFmt, "RTF");
    EXPECT_TRUE(Options.LoadSave.Flags & 0x2000);
    fs::remove_all(Dest);
    FileCommandServices().RunBatchConversion();
    // Without this count the checks in the second half of the script could be skipped unnoticed.
    EXPECT_EQ(Shown, 2);
}

} // namespace QV_FILE_NS
} // namespace qv
