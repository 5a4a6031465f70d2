// The file, edit and clipboard commands connected to the real document
// dispatcher and the desktop clipboard (offscreen): new, edit, save, save as,
// close and reopen, and cut, copy and paste within and between documents and
// with other programs.
#include "commands/Command.h"
#include "commands/FileCommands.h"
#include "document/ContentStream.h"
#include "document/Formats.h"
#include "document/Par.h"
#include "document/Fields.h"
#include "files/FormatRegistry.h"
#include "files/PostLoadPictures.h"
#include "files/SaveCommands.h"
#include "foundation/Locale.h"
#include "platform/Clipboard.h"
#include "platform/Shell.h"
#include "shell/ClipboardManager.h"
#include "shell/ExOpenDlg.h"
#include "shell/FileCommandDlg.h"
#include "shell/MainForm.h"
#include "tests/document/EditTestSupport.h"
#include "tests/files/WriterTestSupport.h"
#include "tests/shell/ShellTestSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QLineEdit>
#include <QKeyEvent>
#include <QTest>
#include <QTimer>
#include <QGuiApplication>
#include <QMimeData>

#include <gtest/gtest.h>

namespace qv::test {
namespace QV_FILE_NS {

class FileCommandShell : public TShellFixture {
protected:
    void SetUp() override {
        TShellFixture::SetUp();
        CreateDocDispatcher();
        ConnectFileCommandsToShell();
    }
    void TearDown() override {
        FileCommandServices() = TFileCommandServices{};
        SaveServices().RunSaveDialog = nullptr;
        SaveServices().AskPasswordForSaving = nullptr;
        SaveServices().RunPropertiesDialog = nullptr;
        MainFormHooks().PrepareForExit = nullptr;
        for (int32_t Start : {cmgFileTools, cmgEditInsert}) CommandManager().SetGroup(Start, nullptr);
        ClipboardManager().Close();
        SetActiveDoc(nullptr);
        TShellFixture::TearDown();
    }
    void Run(int32_t Id) { CommandManager().ExecuteCommand(Id); }
    // A new RTF document through the command, made the current one; it keeps
    // its undo history and modified state as one shown in a window does.
    TDoc* NewRtfDoc() {
        Run(1000);
        TDoc* Doc = DocDispatcher()->Documents().back();
        Doc->SetSwitch(dsHeadless, false);
        SetActiveDoc(Doc);
        return Doc;
    }
    static void Type(TDoc& Doc, const char* Text) {
        AnsiString Typed(Text);
        int32_t Flags = 0;
        Doc.PerformEdit(13, {&Typed, &Flags});
    }
    static void SetBoldItalic(TDoc& Doc, int32_t Start, int32_t End) {
        TCharFormat F = ClearCharFormat;
        F[csBold] = 1;
        F[csItalic] = 1;
        int32_t Flags = 0;
        TDocRange None{};
        TPooledFragment Sel(CloneFragment(*Doc.Selection));
        Sel->SetSingleRange(0, Start, 0, End);
        Doc.PerformEdit(2, {Sel.get(), &None, &F, &Flags});
    }
    // Pastes what the desktop clipboard holds at the end of the document's first paragraph.
    void PasteAtEnd(TDoc& Doc) {
        SetActiveDoc(&Doc);
        const int32_t End = Doc.Pars[0]->Length() - 1;   // before the paragraph mark
        MakePos(0, End, Doc.Caret);
        Doc.SelectRange(0, End, 0, End, 0);
        CommandManager().StateFlags |= 1;   // as the frame marks a clipboard change
        ASSERT_TRUE(CommandManager().IsEnabled(3360));
        Run(3360);
    }
    static int32_t FormatAt(TDoc& Doc, int32_t Offset, int32_t Slot) { return Doc.GetCharFormatAt(TDocPos{0, Offset})[Slot]; }
};

// The dialog's list comes from the format registry: every format with a writer of
// its own, encrypted documents only when a password can be asked.
TEST_F(FileCommandShell, TheSaveDialogOffersOnlyFormatsThatCanBeWritten) {
    SaveServices().AskPasswordForSaving = nullptr;
    EXPECT_EQ(SaveDialogFormats(), (std::vector<int32_t>{dfRtf, dfDoc, dfDocx, dfText}));
    SaveServices().AskPasswordForSaving = [](std::string&) { return false; };
    EXPECT_EQ(SaveDialogFormats(), (std::vector<int32_t>{dfRtf, dfDoc, dfDocx, dfEncrypted, dfText}));
    EXPECT_EQ(OfferedSaveFormats(), (std::vector<int32_t>{dfRtf, dfDoc, dfDocx, dfEncrypted, dfText}));
    // A stand-in taken out of the registry is no longer offered.
    const TDocFormatHandler Saved = DocFormatHandlers()[dfDoc];
    DocFormatHandlers()[dfDoc].Write = nullptr;
    EXPECT_EQ(SaveDialogFormats(), (std::vector<int32_t>{dfRtf, dfDocx, dfEncrypted, dfText}));
    DocFormatHandlers()[dfDoc] = Saved;
    SaveServices().AskPasswordForSaving = nullptr;
}

// In the shown Save As dialog the user types "letter.docx" while the type box says
// RTF: the type box follows the name, and a DOCX file is written.
TEST_F(FileCommandShell, TheSaveDialogsTypeFollowsTheNameTyped) {
    TDoc* Doc = NewRtfDoc();
    Type(*Doc, "Dear reader");
    const std::string Folder = Scratch.File("");
    std::string TypeWhileTyping;
    QTimer::singleShot(0, [&] {
        TExSaveDialog& Dialog = *MainFileDialogs().SaveAsDlg;
        QFileDialog* Shown = Dialog.Dialog();
        if (!Shown || QApplication::activeModalWidget() != Shown) return;
        Shown->setDirectory(QString::fromStdString(Folder));
        QLineEdit* Edit = Dialog.FileNameEdit();
        Edit->clear();
        // Typed key by key, as the user types.
        for (const QChar C : QStringLiteral("letter.docx")) {
            QKeyEvent Press(QEvent::KeyPress, 0, Qt::NoModifier, QString(C));
            QApplication::sendEvent(Edit, &Press);
        }
        TypeWhileTyping = Shown->selectedNameFilter().toStdString();
        QMetaObject::invokeMethod(Shown, "accept");
    });
    ASSERT_EQ(DocSaveAs(*Doc, Doc->DocFileName, true), srSaved);
    EXPECT_EQ(TypeWhileTyping.rfind("DOCX Documents", 0), 0u) << TypeWhileTyping;
    EXPECT_EQ(Doc->FormatId, dfDocx);
    EXPECT_EQ(Doc->DocFileName, Folder + "letter.docx");
    EXPECT_EQ(test::ReadFile(Folder + "letter.docx").substr(0, 4), "PK\x03\x04");
}

// View Backups makes the backup folder and hands it to the desktop; a desktop
// that cannot show it (its opener ends with an error) is reported.
TEST_F(FileCommandShell, ViewBackupsReportsADesktopThatCannotShowTheFolder) {
    SetDesktopOpener(nullptr);   // the program's own opener, which runs xdg-open
    TFakeDesktopOpener Desktop(Scratch.Path(), 3);
    NewRtfDoc();
    Answer({mrOk});
    ASSERT_TRUE(CommandManager().IsEnabled(122));
    Run(122);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !Script->Questions.empty(); }, 10000)) << "nothing was said; opened: " << Desktop.Opened();
    EXPECT_EQ(Script->Questions[0].Kind, mkError);
    EXPECT_EQ(Script->Questions[0].Text.rfind("Cannot open file \"", 0), 0u) << Script->Questions[0].Text;
    const std::string Opened = Desktop.Opened();
    EXPECT_NE(Opened.find("file://"), std::string::npos) << Opened;
    EXPECT_TRUE(FolderExists(GetBackupFolder()));
    // A desktop that shows it says nothing.
    Desktop.SetExitStatus(0);
    Answer({});
    Run(122);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Desktop.Opened().size() > Opened.size(); }, 10000));
    EXPECT_FALSE(QTest::qWaitFor([this] { return !Script->Questions.empty(); }, 1000));
}

TEST_F(FileCommandShell, NewSaveCloseAndOpenGoThroughTheDispatcher) {
    CommandManager().ExecuteCommand(1006);   // a new plain-text document
    ASSERT_EQ(DocDispatcher()->DocumentCount(), 1);
    TDoc* Doc = DocDispatcher()->Documents()[0];
    EXPECT_EQ(Doc->FormatId, 6);

    const std::string Path = Scratch.File("notes.rtf");
    SaveServices().RunSaveDialog = [&Path](TSaveDialogRequest& R) {
        R.FileName = Path;
        R.Format = 0;
        return true;
    };
    SetActiveDoc(Doc);
    CommandManager().ExecuteCommand(200);
    ASSERT_TRUE(FileExists(Path));
    EXPECT_EQ(OptionsHolder().FileLists[flRecentDocs].Items.front(), Path);

    Doc->Modified = 1;
    Answer({mrCancel});
    CommandManager().ExecuteCommand(140);
    EXPECT_EQ(DocDispatcher()->DocumentCount(), 1) << "the save question was cancelled";
    Answer({mrNo});
    CommandManager().ExecuteCommand(140);
    EXPECT_EQ(DocDispatcher()->DocumentCount(), 0);

    FileCommandServices().RunOpenDialog = [&Path](TOpenDocRequest& R) {
        R.Files = {Path};
        R.FilterIndex = 8;
        return true;
    };
    CommandManager().ExecuteCommand(120);
    ASSERT_EQ(DocDispatcher()->DocumentCount(), 1);
    EXPECT_EQ(DocDispatcher()->Documents()[0]->DocFileName, Path);
}

TEST_F(FileCommandShell, EditSaveSaveAsCloseAndReopenUpdateTheRecentList) {
    TDoc* Doc = NewRtfDoc();
    Type(*Doc, "Dear reader");
    EXPECT_TRUE(Doc->NeedsSaving());

    // Outside the temporary folder: a document there is offered the dialog on every save.
    TDocumentFolder Folder;
    const std::string First = Folder.File("letter.rtf"), Second = Folder.File("letter copy.rtf");
    std::string Target = First;
    int32_t DialogsShown = 0;
    SaveServices().RunSaveDialog = [&](TSaveDialogRequest& R) {
        ++DialogsShown;
        R.FileName = Target;
        R.Format = 0;
        return true;
    };
    Run(180);   // an untitled document asks for its name
    EXPECT_EQ(DialogsShown, 1);
    ASSERT_TRUE(FileExists(First));
    EXPECT_FALSE(Doc->NeedsSaving());

    Type(*Doc, ", again");
    Run(180);   // now it has a name: saved in place, no dialog
    EXPECT_EQ(DialogsShown, 1);
    EXPECT_NE(ReadFile(First).find("Dear reader, again"), std::string::npos);

    Target = Second;
    Run(200);
    EXPECT_EQ(DialogsShown, 2);
    EXPECT_EQ(Doc->DocFileName, Second);
    const auto& Recent = OptionsHolder().FileLists[flRecentDocs].Items;
    ASSERT_GE(Recent.size(), 2u);
    EXPECT_EQ(Recent[0], Second);
    EXPECT_EQ(Recent[1], First);

    Run(140);   // saved: closes without a question
    EXPECT_EQ(DocDispatcher()->DocumentCount(), 0);
    EXPECT_TRUE(Script->Questions.empty());

    FileCommandServices().RunOpenDialog = [&First](TOpenDocRequest& R) {
        R.Files = {First};
        R.FilterIndex = 8;
        return true;
    };
    Run(120);
    ASSERT_EQ(DocDispatcher()->DocumentCount(), 1);
    TDoc* Reopened = DocDispatcher()->Documents()[0];
    EXPECT_EQ(Reopened->DocFileName, First);
    EXPECT_EQ(DocText(*Reopened).substr(0, 18), "Dear reader, again");
    EXPECT_FALSE(Reopened->NeedsSaving());
    EXPECT_EQ(Recent[0], First);
    EXPECT_EQ(Recent[1], Second);
}

// A home or documents folder under /tmp (a fresh session's) is still where the
// user chose to keep the file: once named in Save As, Save writes in place.
TEST_F(FileCommandShell, SaveWritesInPlaceAfterSaveAsEvenUnderTheTemporaryFolder) {
    Options.LoadSave.DocFolder = Scratch.Path() + "Documents/";
    TDoc* Doc = NewRtfDoc();
    Type(*Doc, "First words");
    const std::string Path = Scratch.File("kept.rtf");   // under /tmp, outside the documents folder
    std::vector<std::string> InitialFolders;
    SaveServices().RunSaveDialog = [&](TSaveDialogRequest& R) {
        InitialFolders.push_back(R.InitialFolder);
        R.FileName = Path;
        R.Format = 0;
        return true;
    };
    Run(180);
    ASSERT_EQ(InitialFolders.size(), 1u);
    ASSERT_TRUE(FileExists(Path));
    Type(*Doc, " and more");
    ASSERT_TRUE(CommandManager().IsEnabled(180));
    Run(180);
    EXPECT_EQ(InitialFolders.size(), 1u) << "the second save asked for a name again";
    EXPECT_NE(ReadFile(Path).find("First words and more"), std::string::npos);
    EXPECT_FALSE(Doc->NeedsSaving());

    // Save As starts in the document's own folder, not in the documents folder.
    Run(200);
    ASSERT_EQ(InitialFolders.size(), 2u);
    EXPECT_EQ(InitialFolders[1], Scratch.Path());
}

// A file another program left in the temporary folder is offered a lasting place.
TEST_F(FileCommandShell, SaveOfAFileOpenedFromTheTemporaryFolderAsksForAName) {
    const std::string Attachment = WriteRtf("attachment.rtf", "From the mail");
    Options.LoadSave.DocFolder = Scratch.Path() + "Documents/";
    FileCommandServices().RunOpenDialog = [&](TOpenDocRequest& R) {
        R.Files = {Attachment};
        R.FilterIndex = 8;
        return true;
    };
    Run(120);
    ASSERT_EQ(DocDispatcher()->DocumentCount(), 1);
    TDoc* Doc = DocDispatcher()->Documents()[0];
    Doc->SetSwitch(dsHeadless, false);
    SetActiveDoc(Doc);
    Type(*Doc, "Reply: ");
    int32_t Dialogs = 0;
    SaveServices().RunSaveDialog = [&](TSaveDialogRequest& R) {
        ++Dialogs;
        EXPECT_EQ(R.FileName, Options.LoadSave.DocFolder + "attachment.rtf");
        return false;
    };
    Run(180);
    EXPECT_EQ(Dialogs, 1);
}

// Typed text carries a whole format (a face, a size, a scale, a language) into
// the file and back.
TEST_F(FileCommandShell, TypedTextKeepsItsWholeFormatThroughSaveAndReopen) {
    TDoc* Doc = NewRtfDoc();
    Type(*Doc, "Typed words");
    std::vector<TCharFormat> Typed;
    for (int32_t I = 1; I <= 11; ++I) Typed.push_back(Doc->GetCharFormatAt(TDocPos{0, I}));
    for (const TCharFormat& F : Typed) {
        TCharFormat Copy = F;
        EXPECT_GT(Copy[csSize], 0);
        EXPECT_GT(Copy[csScale], 0);
        EXPECT_NE(Copy[csLanguage], 0);
        EXPECT_NE(Copy[csFont], UnsetInt32);
    }
    TDocumentFolder Folder;
    const std::string Path = Folder.File("typed.rtf");
    SaveServices().RunSaveDialog = [&](TSaveDialogRequest& R) {
        R.FileName = Path;
        R.Format = 0;
        return true;
    };
    Run(180);
    const std::string Rtf = ReadFile(Path);
    // A control word with the value 0 and no further digit.
    auto HasZeroWord = [&Rtf](const std::string& Word) {
        for (size_t At = Rtf.find(Word); At != std::string::npos; At = Rtf.find(Word, At + 1)) {
            const size_t After = At + Word.size();
            if (After >= Rtf.size() || Rtf[After] < '0' || Rtf[After] > '9') return true;
        }
        return false;
    };
    for (const char* Broken : {"\\fs0", "\\charscalex0", "\\lang0"}) EXPECT_FALSE(HasZeroWord(Broken)) << Broken << " in " << Rtf;
    Run(140);
    FileCommandServices().RunOpenDialog = [&Path](TOpenDocRequest& R) {
        R.Files = {Path};
        R.FilterIndex = 8;
        return true;
    };
    Run(120);
    ASSERT_EQ(DocDispatcher()->DocumentCount(), 1);
    TDoc* Reopened = DocDispatcher()->Documents()[0];
    for (int32_t I = 1; I <= 11; ++I) {
        TCharFormat Now = Reopened->GetCharFormatAt(TDocPos{0, I});
        TCharFormat Then = Typed[size_t(I - 1)];
        for (int S : {csFont, csSize, csBold, csScale, csLanguage}) EXPECT_EQ(Now[S], Then[S]) << "character " << I << " slot " << S;
    }
}

TEST_F(FileCommandShell, CutAndPasteWithinADocumentAndCopyFormattingToAnother) {
    TDoc* A = NewRtfDoc();
    Type(*A, "move these words");
    A->SelectRange(0, 0, 0, 5, 0);   // "move "
    Run(3420);
    EXPECT_EQ(DocText(*A), "these words<2>|");
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "move ");
    PasteAtEnd(*A);
    EXPECT_EQ(DocText(*A), "these words move<2>|") << "smart spacing drops the space the cut took along";

    SetBoldItalic(*A, 6, 11);   // "words"
    A->SelectRange(0, 0, 0, 11, 0);
    SetActiveDoc(A);
    Run(3340);
    const QMimeData* Mime = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(Mime, nullptr);
    EXPECT_EQ(Mime->text().toStdString(), "these words");
    const std::string Rtf = Mime->data("text/rtf").toStdString();
    EXPECT_NE(Rtf.find("\\b"), std::string::npos) << Rtf;
    const std::string Html = Mime->data("text/html").toStdString();
    EXPECT_NE(Html.find("words"), std::string::npos) << Html;

    TDoc* B = NewRtfDoc();
    Type(*B, "x");
    PasteAtEnd(*B);
    const std::string Text = DocText(*B);
    const size_t Words = Text.find("words");
    ASSERT_NE(Words, std::string::npos) << Text;
    EXPECT_EQ(FormatAt(*B, int32_t(Words) + 1, csBold), 1);
    EXPECT_EQ(FormatAt(*B, int32_t(Words) + 1, csItalic), 1);
    EXPECT_NE(FormatAt(*B, int32_t(Text.find("these")) + 1, csBold), 1);
    EXPECT_EQ(DocText(*A).substr(0, 11), "these words") << "copying leaves the source alone";
}

TEST_F(FileCommandShell, PasteTakesTheFormsOtherProgramsPutOnTheClipboard) {
    TDoc* Doc = NewRtfDoc();
    Type(*Doc, "start");
    struct TCase {
        const char* Mime;
        const char* Data;
        const char* Word;   // the word pasted, and whether it arrives bold or italic
        int32_t Slot;
    };
    const TCase Cases[] = {
        {"text/plain", "plainword", "plainword", -1},
        {"text/html", "<html><body><p><b>htmlword</b></p></body></html>", "htmlword", csBold},
        {"text/rtf", "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 \\i rtfword\\i0}", "rtfword", csItalic},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Mime);
        auto* Mime = new QMimeData;
        if (std::string(C.Mime) == "text/plain") Mime->setText(C.Data);
        else Mime->setData(C.Mime, QByteArray(C.Data));
        QGuiApplication::clipboard()->setMimeData(Mime);
        PasteAtEnd(*Doc);
        const std::string Text = DocText(*Doc);
        const size_t At = Text.find(C.Word);
        ASSERT_NE(At, std::string::npos) << Text;
        if (C.Slot >= 0) EXPECT_EQ(FormatAt(*Doc, int32_t(At) + 1, C.Slot), 1);
        else EXPECT_NE(FormatAt(*Doc, int32_t(At) + 1, csBold), 1);
    }
    EXPECT_EQ(DocText(*Doc).find("<"), DocText(*Doc).find("<2>")) << "no markup pasted as text: " << DocText(*Doc);
}

// A browser copies a whole page (no fragment marks) with the address it came from.
// The page's style sheet reaches the importer (the paragraph of class "hot" is
// red), and the pasted link is made absolute against the page's address.
TEST_F(FileCommandShell, AWholePastedPageKeepsItsStyleSheetAndItsLinksBecomeAbsolute) {
    InstallLinkedPictureServices();
    struct TRestore {
        ~TRestore() { LinkedPictureServices() = TLinkedPictureServices{}; }
    } Restore;
    TDoc* Doc = NewRtfDoc();
    Type(*Doc, "start");
    auto* Mime = new QMimeData;
    Mime->setData("text/html", QByteArray("<html><head><style>p.hot { color: #ff0000 }</style></head><body>"
                                          "<p class=\"hot\">redword</p><p><a href=\"sub/next.html\">linkword</a></p>"
                                          "</body></html>"));
    const std::u16string Address = u"https://example.org/dir/page.html\nPage title";
    Mime->setData("text/x-moz-url-priv",
                  QByteArray(reinterpret_cast<const char*>(Address.data()), qsizetype(Address.size() * 2)));
    QGuiApplication::clipboard()->setMimeData(Mime);
    PasteAtEnd(*Doc);
    const std::string Text = DocText(*Doc);
    const size_t Red = Text.find("redword");
    ASSERT_NE(Red, std::string::npos) << Text;
    int32_t RedPar = 0, RedOffset = 0;
    for (int32_t P = 0; P < Doc->ParCount(); ++P) {
        const std::string Par(reinterpret_cast<const char*>(Doc->Pars[size_t(P)]->TextBytes().Data),
                              size_t(Doc->Pars[size_t(P)]->Length()));
        const size_t At = Par.find("redword");
        if (At == std::string::npos) continue;
        RedPar = P;
        RedOffset = int32_t(At);
    }
    EXPECT_EQ(Doc->GetCharFormatAt(TDocPos{RedPar, RedOffset + 1})[csTextColor], 0x0000FF);
    bool Found = false;
    for (const auto& F : Doc->Fields)
        if (F->Kind == fkField && F->FieldType == ftHyperlink) {
            Found = true;
            EXPECT_NE(WideToUtf8(F->CodeText).find("https://example.org/dir/sub/next.html"), std::string::npos)
                << WideToUtf8(F->CodeText);
        }
    EXPECT_TRUE(Found) << Text;
    // Nothing is resolved against that page once the paste is over.
    EXPECT_TRUE(LinkedPictureServices().BaseAddress().empty());
}

} // namespace
} // namespace qv::test
