// The document dispatcher: the built-in templates, new documents, opening,
// reverting, the limit, removing and its part of the start-up.
#include "tests/shell/ShellTestSupport.h"

#include "document/Par.h"
#include "document/Sections.h"
#include "document/Styles.h"
#include "files/Backups.h"
#include "files/DocOpen.h"
#include "foundation/Files.h"
#include "foundation/Options.h"
#include "foundation/Pictures.h"
#include "layout/HoverPreview.h"
#include "panels/FontFormatForm.h"
#include "panels/PageFormatForm.h"
#include "panels/ParFormatForm.h"
#include "platform/KeptFile.h"
#include "platform/WinApi.h"
#include "shell/Emergency.h"
#include "shell/IdleWork.h"
#include "shell/ViewExtrasIdle.h"
#include "shell/WorkProtection.h"
#include "tests/files/WriterTestSupport.h"

#include <QImage>

#include <stdexcept>

namespace qv::test {
namespace QV_FILE_NS {

// Takes documents through their life in the dispatcher: made from templates, opened, reverted,
// backed up, closed at the user's wish or after an exception that broke off a change. The tests
// share one global dispatcher, reached through D(); FreeDocDispatcher() lets a test begin again
// with an empty one. Message boxes are scripted: Answer() sets the replies before the step that
// asks, and QuestionTexts() or Script->Questions shows afterwards what was asked. Options and
// hooks are global too, so tests that change shared hooks or backup settings put them back
// themselves.
class DocDispatcherTest : public TShellFixture {
protected:
    // May be called any number of times: the tests read counts such as DocsCreated through it
    // after earlier calls, so they rely on CreateDocDispatcher() keeping a dispatcher that already
    // exists.
    TDocDispatcher& D() {
        CreateDocDispatcher();
        return *DocDispatcher();
    }
    // Characters below 32 are left out, so a comparison sees the plain text without control codes.
    // The document must have a paragraph, as Pars[0] is taken unchecked.
    static std::string FirstParText(const TDoc& Doc) {
        std::string Out;
        const TPar& P = *Doc.Pars[0];
        for (int32_t I = 0; I < P.Length(); ++I) {
            const uint8_t C = P.CharAt(I);
            if (C >= 32) Out += char(C);
        }
        return Out;
    }
    // "Index out of range" thrown inside a change of Doc and handled as the program
    // handles it; the user takes note of the closing and agrees to the emergency save.
    void FailInsideAChangeAndAgreeToSave(TDoc& Doc) {
        try {
            // Unwinding destroys the guard before the catch block runs, so the handler is called
            // when the change has already been broken off. It is given only the exception and must
            // find the document through what the guard left behind.
            TCriticalChangeGuard Change(Doc);
            throw std::runtime_error("Index out of range");
        } catch (const std::exception& Error) {
            // The replies are used in the order of the boxes: mrOk for the notice of closing,
            // mrYes for the save offer. The second box comes only for a modified document, so
            // callers set Modified first.
            Answer({mrOk, mrYes});
            HandleApplicationException(Error);
        }
    }
    // The string is built from pointer and size, so the resource needs no closing zero and the
    // sizes compared in the tests are its exact byte counts.
    static std::string Resource(const char* Name) {
        const TResourceData R = GetResourceData(Name, "DOCTEMPLATE");
        return std::string(reinterpret_cast<const char*>(R.Data), R.Size);
    }
};

TEST_F(DocDispatcherTest, BuiltInTemplatesAreWrittenOnceAndNotWithDss) {
    const std::string Folder = TDocDispatcher::GetTemplatesFolder();
    EXPECT_EQ(Resource("NORMAL").size(), 363u);
    EXPECT_EQ(Resource("PLAIN").size(), 139u);

    // The -dss run has to come first: once a normal run has written Normal.rtf, its absence could
    // no longer show that nothing was installed.
    CommandLineArgs = {"-dss"};
    TDocDispatcher::InstallBuiltinTemplates();
    EXPECT_FALSE(FileExists(Folder + "Normal.rtf"));

    CommandLineArgs.clear();
    // The folder must exist before Plain.rtf is written into it by hand, because the -dss run
    // above installed nothing.
    ASSERT_TRUE(TDocDispatcher::EnsureTemplatesFolder());
    WriteFile(Folder + "Plain.rtf", "{\\rtf1 mine\\par}");
    TDocDispatcher::InstallBuiltinTemplates();
    EXPECT_EQ(ReadFile(Folder + "Normal.rtf"), Resource("NORMAL"));
    // One resource serves two file names, so both files must hold the same bytes.
    EXPECT_EQ(ReadFile(Folder + "Varodu Vizo.rtf"), Resource("NORMAL"));
    EXPECT_EQ(ReadFile(Folder + "Plain.rtf"), "{\\rtf1 mine\\par}");   // an existing file stays

    EXPECT_TRUE(TDocDispatcher::IsBuiltinTemplatePath(Folder + "Normal.rtf"));
    EXPECT_FALSE(TDocDispatcher::IsBuiltinTemplatePath(Folder + "Other.rtf"));
    // The path alone decides: neither Letters nor Letter.rtf was created here, and a file in a
    // subfolder counts as inside.
    EXPECT_TRUE(TDocDispatcher::IsInTemplatesFolder(Folder + "Letters/Letter.rtf"));
    EXPECT_FALSE(TDocDispatcher::IsInTemplatesFolder(Scratch.File("Letter.rtf")));
}

TEST_F(DocDispatcherTest, NewDocumentsComeFromTheirFormatsTemplate) {
    // No template files on disk: the built-in ones serve without a message.
    ASSERT_TRUE(D().NewDocument("", dfRtf, 0));
    // The list holds pointers, so this reference stays good when the second document is added
    // below.
    TDoc& Rtf = *D().Documents().back();
    EXPECT_TRUE(Rtf.Switch(dsUntitled));
    EXPECT_FALSE(Rtf.Modified);
    EXPECT_EQ(Rtf.FormatId, dfRtf);
    // IndexOfName gives a negative number for a missing style. Finding a heading style shows that
    // NORMAL served and not PLAIN.
    EXPECT_GE(Rtf.Styles->IndexOfName("Heading 3"), 0);
    EXPECT_EQ(ExtractFilePath(Rtf.DocFileName), Scratch.Path());
    EXPECT_EQ(ExtractFileExt(Rtf.DocFileName), ".rtf");
    EXPECT_EQ(ActiveDoc(), &Rtf);

    ASSERT_TRUE(D().NewDocument("", dfText, 0));
    TDoc& Text = *D().Documents().back();
    EXPECT_EQ(Text.FormatId, dfText);
    EXPECT_EQ(ExtractFileExt(Text.DocFileName), ".txt");
    EXPECT_LT(Text.Styles->IndexOfName("Heading 1"), 0);   // Plain has Normal only
    EXPECT_NE(Text.DocFileName, Rtf.DocFileName);
    EXPECT_EQ(D().DocsCreated, 2);
    EXPECT_TRUE(Script->Questions.empty());
}

// "Default..." in the Font, Paragraph and Page Settings dialogs: Yes to the question
// changes the template on disk, and a new document then starts with the change; No
// leaves new documents as they were.
TEST_F(DocDispatcherTest, DefaultButtonsOfTheFormatDialogsReachNewDocuments) {
    TDocDispatcher::InstallBuiltinTemplates();
    D();
    // The dialog services are global. The destructor puts them back even when a failed ASSERT
    // leaves the test early.
    struct TRestore {
        TFormatDialogServices Saved = FormatDialogServices();
        ~TRestore() { FormatDialogServices() = Saved; }
    } Restore;
    // As the program's start-up connects the buttons.
    FormatDialogServices().ChangeTemplate = [](const std::string& Question,
                                               const std::function<void(TDoc& Template)>& Change) {
        // Without a dispatcher this returns false and does not follow a null pointer.
        return DocDispatcher() && DocDispatcher()->ChangeTemplate(Question, Change);
    };
    // EXPECT is used here because ASSERT returns without a value, which a lambda returning a
    // reference does not allow.
    const auto NewDoc = [this]() -> TDoc& {
        EXPECT_TRUE(D().NewDocument("", dfRtf, 0));
        return *D().Documents().back();
    };
    // One row for each dialog: the start of its question, a step that opens the form with altered
    // settings and presses the button, and a check of a later document for those settings.
    struct TCase {
        const char* Question;
        std::function<void(TDoc& Current)> PressDefault;
        std::function<bool(TDoc& New)> HasChange;
    };
    const TCase Cases[] = {
        {"Do you want the current font settings to become the default font settings?",
         [](TDoc& Current) {
             TCharFormat F = Current.GetParCharFormat(0, 0);
             // The values have to differ from the template's own, or the check after No would find
             // the "change" in an untouched document.
             F[csSize] = 37;
             F[csBold] = 1;
             TFontFormatForm Form(F, 0, 0);
             Form.DefBtn->click();
         },
         [](TDoc& New) {
             const TCharFormat F = New.GetParCharFormat(0, 0);
             return F[csSize] == 37 && F[csBold] == 1;
         }},
        {"Do you want the current paragraph settings to become the default paragraph settings?",
         [](TDoc& Current) {
             TParFormat F = Current.Par(0)->ParFormat;
             SetParFormatField(F, paAlignment, 2);
             SetParFormatField(F, paSpaceAfter, 360);
             TParFormatForm Form(F, 0, 0);
             Form.DefBtn->click();
         },
         [](TDoc& New) {
             return GetParFormatField(New.Par(0)->ParFormat, paAlignment) == 2 &&
                    GetParFormatField(New.Par(0)->ParFormat, paSpaceAfter) == 360;
         }},
        {"Do you want the current page settings to become the default page settings?",
         [](TDoc& Current) {
             TPageParams P;
             // The form starts from the page settings at the caret, and only the two margins
             // checked below are altered.
             Current.GetCaretPageParams(P);
             P.LeftMargin = 2160;
             P.TopMargin = 720;
             TPageFormatForm Form(Current, P);
             Form.DefBtn->click();
         },
         [](TDoc& New) {
             TPageParams P;
             New.GetCaretPageParams(P);
             return P.LeftMargin == 2160 && P.TopMargin == 720;
         }},
    };
    // No comes before Yes in each round because Yes changes the template for good. Changes of
    // earlier rows stay in it, which does no harm as each row checks only its own fields. A round
    // makes four documents, twelve in all, well under the limit.
    for (const TCase& C : Cases) {
        // No: nothing changes.
        Answer({mrNo});
        C.PressDefault(NewDoc());
        // Answer() also starts a new list of questions, so the count is 1 each time although six
        // questions are asked over the whole loop.
        ASSERT_EQ(QuestionTexts().size(), 1u) << C.Question;
        // A position of 0 means that the box begins with this text; more may follow it.
        EXPECT_EQ(QuestionTexts()[0].find(C.Question), 0u) << QuestionTexts()[0];
        EXPECT_FALSE(C.HasChange(NewDoc())) << C.Question;
        // Yes: the next new document has the change.
        Answer({mrYes});
        C.PressDefault(NewDoc());
        ASSERT_EQ(QuestionTexts().size(), 1u) << C.Question;
        EXPECT_TRUE(C.HasChange(NewDoc())) << C.Question;
    }
}

TEST_F(DocDispatcherTest, MissingTemplateReportsAndFallsBackToNormal) {
    // The named file does not exist, unlike in the test of new documents above, where no template
    // was named and the built-in ones served silently.
    Options.General.DefDocTemplates.Template_DOC = "Gone.rtf";
    ASSERT_TRUE(D().NewDocument("", dfDoc, 0));
    ASSERT_EQ(QuestionTexts().size(), 1u);
    EXPECT_EQ(QuestionTexts()[0], "Cannot open file \"" + TDocDispatcher::GetTemplatesFolder() + "Gone.rtf\".");
    // A heading style proves that the fallback was Normal, since Plain has none. The format stays
    // the one asked for, although the content comes from an RTF template.
    EXPECT_GE(D().Documents().back()->Styles->IndexOfName("Heading 1"), 0);
    EXPECT_EQ(D().Documents().back()->FormatId, dfDoc);
}

TEST_F(DocDispatcherTest, TemplateOnDiskAndOpenTemplateWithChangesAreUsed) {
    TDocDispatcher::InstallBuiltinTemplates();
    const std::string Normal = TDocDispatcher::GetTemplatesFolder() + "Normal.rtf";
    // The built-in template is overwritten with text of its own, so the new document shows whether
    // the file or the resource was read.
    WriteFile(Normal, "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 From disk\\par}");
    ASSERT_TRUE(D().NewDocument("", dfRtf, 0));
    EXPECT_EQ(FirstParText(*D().Documents().back()), "From disk");

    // The template open in a window serves as it stands, unsaved changes and all.
    ASSERT_TRUE(D().OpenDoc(Normal, dfDetect, odfPlainOpen));
    TDoc* Open = D().FindDoc(Normal, true);
    ASSERT_NE(Open, nullptr);
    // Starts as true so that the false expected below can only come from the call; OwnedOther
    // starts the other way round for the same reason.
    bool Owned = true;
    EXPECT_EQ(D().GetTemplateDoc("Normal.rtf", Owned), Open);
    EXPECT_FALSE(Owned);
    bool OwnedOther = false;
    TDoc* Plain = D().GetTemplateDoc("Plain.rtf", OwnedOther);
    EXPECT_TRUE(OwnedOther);
    EXPECT_NE(Plain, Open);
    // Owned came back true, so the caller must free this document. The one open in a window
    // belongs to the dispatcher and must not be deleted here.
    delete Plain;
}

TEST_F(DocDispatcherTest, OpeningAnOpenDocumentActivatesOrReverts) {
    const std::string Path = WriteRtf("a.rtf", "First");
    ASSERT_TRUE(D().OpenDoc(Path, dfDetect, odfPlainOpen));
    ASSERT_EQ(D().DocumentCount(), 1);
    TDoc* Doc = D().Documents()[0];
    EXPECT_EQ(Doc->DocFileName, Path);
    EXPECT_EQ(FirstParText(*Doc), "First");

    // Unchanged: brought to the front only, no second window, no question.
    EXPECT_FALSE(D().OpenFile(Path));
    EXPECT_EQ(D().DocumentCount(), 1);
    EXPECT_TRUE(Script->Questions.empty());
    EXPECT_EQ(OptionsHolder().FileLists[flRecentDocs].Items.front(), Path);

    // Modified, answer No: the changes stay.
    Doc->SetModified(true);
    // The file gets new text behind the open document, so keeping the document and reading it
    // again give different results.
    WriteRtf("a.rtf", "Second");
    Answer({mrNo});
    EXPECT_FALSE(D().OpenFile(Path));
    ASSERT_EQ(Script->Questions.size(), 1u);
    EXPECT_EQ(Script->Questions[0].Text,
              "You are trying to open \"" + Path +
                  "\". This document is already being edited in Quenvale.\rDo you want to ignore all possible changes "
                  "made to the currently open document and revert to the version of \"" +
                  Path + "\" that was last saved on your hard drive?");
    EXPECT_EQ(Script->Questions[0].OptionalId, 1);
    // The same pointer shows that after No the document was neither closed nor replaced.
    EXPECT_EQ(D().Documents()[0], Doc);

    // Yes: read again from the file.
    Answer({mrYes});
    EXPECT_TRUE(D().OpenFile(Path));
    ASSERT_EQ(D().DocumentCount(), 1);
    // The document is fetched from the list again and not through Doc, so the check holds whether
    // or not the revert keeps the object.
    EXPECT_EQ(FirstParText(*D().Documents()[0]), "Second");
    EXPECT_FALSE(D().Documents()[0]->Modified);
}

TEST_F(DocDispatcherTest, AFileThatCannotBeReadLeavesNoDocument) {
    MessageBoxesSuppressed = true;
    EXPECT_FALSE(D().OpenDoc(Scratch.File("missing.rtf"), dfDetect, odfPlainOpen));
    MessageBoxesSuppressed = false;
    EXPECT_EQ(D().DocumentCount(), 0);
    // A failed opening must not count as a document made, because the rule about the empty start
    // document depends on how many were made.
    EXPECT_EQ(D().DocsCreated, 0);
    EXPECT_EQ(ActiveDoc(), nullptr);
}

TEST_F(DocDispatcherTest, TheHundredAndFirstDocumentIsRefused) {
    for (int I = 0; I < MaxOpenDocuments; ++I) ASSERT_TRUE(D().NewDocument("", dfRtf, 0)) << I;
    EXPECT_FALSE(D().NewDocument("", dfRtf, 0));
    EXPECT_FALSE(D().OpenFile(WriteRtf("b.rtf", "b")));
    // Making and opening are refused separately, each with its own message, so two questions are
    // recorded.
    ASSERT_EQ(Script->Questions.size(), 2u);
    EXPECT_EQ(Script->Questions[0].Text,
              "No more than 100 documents can be opened at a time. Please close some of the presently opened "
              "documents before opening or creating any new document.");
    EXPECT_EQ(Script->Questions[0].Kind, mkInformation);
    EXPECT_EQ(D().DocumentCount(), MaxOpenDocuments);
    // A safe copy being restored is not counted against the limit.
    EXPECT_TRUE(D().OpenDoc(WriteRtf("c.rtf", "c"), dfDetect, odfSafeCopy));
    EXPECT_TRUE(D().Documents().back()->FileState.RestoredFromSafeCopy);
}

// A safe copy's own file name says nothing of the document it keeps: restored,
// the document opens in the view its own name calls for, not in the view of a
// file of unknown kind.
TEST_F(DocDispatcherTest, ARestoredSafeCopyOpensInTheViewOfItsDocument) {
    Options.ViewMode = 0;
    Options.ViewModeTXT = 2;
    struct TCase {
        const char* Name;
        uint8_t View;
    };
    for (const TCase& C : {TCase{"Draft.rtf", 0}, TCase{"Notes.txt", 2}}) {
        SCOPED_TRACE(C.Name);
        std::string Copy;
        {
            // The document lives only in this block. Its copy's path is taken before the end, and
            // SafeCopyFile is let go first so that destroying the document leaves the file on
            // disk.
            auto Doc = TextDoc("work in progress");
            Doc->DocFileName = Scratch.File(C.Name);
            Doc->Modified = 1;
            Doc->SetSwitch(dsNeedsSafeCopy, true);
            MakeSafeCopy(*Doc);
            ASSERT_TRUE(Doc->FileState.HasSafeCopy);
            Copy = Doc->FileState.SafeCopyPath;
            Doc->SafeCopyFile.reset();   // the program stops without closing the document
        }
        ASSERT_TRUE(D().OpenDoc(Copy, dfDetect, odfSafeCopy));
        TDoc* Restored = D().Documents().back();
        EXPECT_EQ(Restored->DocFileName, Scratch.File(C.Name));
        // The name decides: Draft.rtf gets Options.ViewMode, 0, and Notes.txt gets
        // Options.ViewModeTXT, 2. The two options differ so that a mix-up shows.
        EXPECT_EQ(Restored->ViewMode, C.View);
        D().RemoveDoc(Restored, true);
    }
}

TEST_F(DocDispatcherTest, TheEmptyStartDocumentMakesWayForTheFirstRealOne) {
    Options.General.Flags |= 0x01;
    D();
    // Made by the command, as a user would; it stays untouched, which is what allows the opened
    // file to take its place.
    ASSERT_NE(NewDocumentByCommand(), nullptr);
    ASSERT_TRUE(D().OpenFile(WriteRtf("a.rtf", "a")));
    ASSERT_EQ(D().DocumentCount(), 1);
    EXPECT_EQ(D().Documents()[0]->DocFileName, Scratch.File("a.rtf"));

    // Not once more than one document was made.
    FreeDocDispatcher();
    D();
    ASSERT_NE(NewDocumentByCommand(), nullptr);
    ASSERT_NE(NewDocumentByCommand(), nullptr);
    ASSERT_TRUE(D().OpenFile(WriteRtf("b.rtf", "b")));
    // Two new documents and the opened file: with two made, neither is taken for the empty start
    // document.
    EXPECT_EQ(D().DocumentCount(), 3);
}

TEST_F(DocDispatcherTest, PictureFilesOpenAsPicturesNeverAsText) {
    Options.General.Flags |= 0x01;
    D();
    // What start-up installs, taken away again at the end of the test.
    InstallWorkProtection();
    // Runs at the end of the test and also when an ASSERT leaves it early, so the protection does
    // not reach later tests.
    struct TRemove {
        ~TRemove() { RemoveWorkProtection(); }
    } Remove;
    QImage Image(8, 6, QImage::Format_RGB32);
    Image.fill(Qt::red);
    for (const char* Name : {"photo.png", "scan.bmp", "picture.JPEG"}) {
        SCOPED_TRACE(Name);
        const std::string Path = Scratch.File(Name);
        const std::string Ext = ExtractFileExt(Path);
        // The extension in capitals matches neither comparison and falls through to JPEG, so the
        // name in the list needs no lower-case form here.
        ASSERT_TRUE(Image.save(QString::fromStdString(Path), Ext == ".bmp" ? "BMP" : Ext == ".png" ? "PNG" : "JPEG"));
        const int32_t Before = D().DocumentCount();
        ASSERT_TRUE(D().OpenFile(Path));
        ASSERT_EQ(D().DocumentCount(), Before + 1);
        TDoc* Doc = D().Documents().back();
        EXPECT_EQ(Doc->Shapes.size(), 1u);   // the picture, not its bytes as text
        // The PNG signature alone is 8 bytes, so a PNG file read as text would not stay under this
        // bound, while a picture with its paragraph end does.
        EXPECT_LT(Doc->GetRangeText(Doc->GetMainTextRange()).size(), 8u);
        EXPECT_FALSE(Doc->Modified);
        // Names are compared without their extensions, so a document may take another extension
        // than the picture had.
        EXPECT_EQ(ExtractFileName(RemoveFileExt(Doc->DocFileName)), RemoveFileExt(Name));
    }
}

TEST_F(DocDispatcherTest, ClosingADocumentDeletesItsSafeCopy) {
    ASSERT_TRUE(D().OpenFile(WriteRtf("Draft.rtf", "draft")));
    TDoc* Doc = D().Documents()[0];
    Doc->Modified = 1;
    Doc->SetSwitch(dsNeedsSafeCopy, true);
    MakeSafeCopy(*Doc);
    // The path is copied out because RemoveDoc takes the document away, and with it FileState.
    const std::string Copy = Doc->FileState.SafeCopyPath;
    ASSERT_TRUE(FileExists(Copy));
    D().RemoveDoc(Doc, true);
    // Not offered at the next start as if the program had crashed.
    EXPECT_FALSE(FileExists(Copy));
    EXPECT_TRUE(FindLeftSafeCopies().empty());
}

// The periodic backups of a document that was never saved (such as the typing
// demonstration of the Quick Personalization) go when it is closed unsaved; a
// saved document's backups stay.
TEST_F(DocDispatcherTest, ClosingADocumentThatWasNeverSavedLeavesNoBackup) {
    const TLoadSaveOptions SavedOptions = Options.LoadSave;
    const std::string SavedFolder = OptionsHolder().BackupFolder;
    struct TRestore {
        TLoadSaveOptions Options;
        std::string Folder;
        ~TRestore() {
            // The member named Options hides the global one inside this struct, so the global
            // needs its namespace.
            qv::Options.LoadSave = Options;
            OptionsHolder().BackupFolder = Folder;
        }
    } Restore{SavedOptions, SavedFolder};
    const std::string Backups = Scratch.File("Backups/");
    OptionsHolder().BackupFolder = Backups;
    // Sets 0x10 and clears 0x20, leaving the other bits alone: 0x30 becomes 0x10. The cast is
    // needed because the arithmetic is done in int.
    Options.LoadSave.Flags = uint16_t((Options.LoadSave.Flags | 0x10) & ~0x20);   // one folder for all
    Options.LoadSave.Backup_MaxFiles = 5;
    auto Count = [&Backups] {
        std::vector<std::string> Files;
        // The folder need not exist yet; a missing one counts as no files.
        if (FolderExists(Backups)) ListFilesInTree(Backups, "*", Files, false);
        return Files.size();
    };
    // The saved one is opened first: opening a file closes an untouched new document.
    ASSERT_TRUE(D().OpenFile(WriteRtf("Kept.rtf", "kept")));
    TDoc* Saved = D().Documents().back();
    Saved->Modified = 1;
    ASSERT_TRUE(BackupDocumentNow(*Saved, false));
    D().NewDocument(std::string(), dfRtf, 0);
    TDoc* Untitled = D().Documents().back();
    ASSERT_TRUE(Untitled->Switch(dsUntitled));
    Untitled->Modified = 1;
    ASSERT_TRUE(BackupDocumentNow(*Untitled, false));
    const size_t Before = Count();
    ASSERT_GE(Before, 2u);
    D().RemoveDoc(Untitled, true);
    // Exactly one file may go, the backup of the untitled document. Both documents share the
    // folder, so a clean-up by folder would also take the saved one's.
    EXPECT_EQ(Count(), Before - 1);
    D().RemoveDoc(Saved, true);
    EXPECT_EQ(Count(), Before - 1);
}

TEST_F(DocDispatcherTest, RemovingTheLastDocumentRemembersItsWindowState) {
    bool Maximized = true;
    // The hook holds the variable by reference, so the test can change the reported window state
    // between the two removals.
    D().Hooks.IsWindowMaximized = [&](TDoc&) { return Maximized; };
    ASSERT_TRUE(D().NewDocument("", dfRtf, 0));
    ASSERT_TRUE(D().NewDocument("", dfRtf, 0));
    TDoc* A = D().Documents()[0];
    TDoc* B = D().Documents()[1];
    D().SelectedDocs = {A, B};
    // The option starts as the opposite of what the hook reports, so storing the state too early
    // would show as 1. Before the second removal both are turned round, and the stored value must
    // then drop from 1 to 0.
    Options.Maximize = 0;
    D().RemoveDoc(A, true);
    EXPECT_TRUE(D().SelectedDocs.empty());   // a selection of one is kept empty
    EXPECT_EQ(Options.Maximize, 0);          // not the last document
    Maximized = false;
    Options.Maximize = 1;
    D().RemoveDoc(B, true);
    EXPECT_EQ(Options.Maximize, 0);
    EXPECT_EQ(D().DocumentCount(), 0);
    EXPECT_EQ(ActiveDoc(), nullptr);
}

TEST_F(DocDispatcherTest, StartUpOpensTheCommandLineAndStopsAtTheFirstFailure) {
    const std::string A = WriteRtf("a.rtf", "a");
    const std::string B = WriteRtf("b.rtf", "b");
    // The missing file stands between two good ones: A opens, the failure ends the list, and B is
    // not reached although it exists.
    CommandLineFiles = {A, Scratch.File("missing.rtf"), B};
    CommandLineMode = 1;
    Options.General.Flags |= 0x01;
    MessageBoxesSuppressed = true;
    D().StartUp();
    MessageBoxesSuppressed = false;
    ASSERT_EQ(D().DocumentCount(), 1);
    EXPECT_EQ(D().Documents()[0]->DocFileName, A);
    EXPECT_EQ(D().DocToActivate, A);
    // The start-up flag must be cleared on the failing path as well, or the dispatcher would go on
    // behaving as if still starting.
    EXPECT_EQ(D().Flags & ddfStartingUp, 0);
    EXPECT_TRUE(FileExists(TDocDispatcher::GetTemplatesFolder() + "Normal.rtf"));
}

TEST_F(DocDispatcherTest, StartUpReopensTheLastSessionOrMakesANewDocument) {
    const std::string A = WriteRtf("a.rtf", "a");
    const std::string B = WriteRtf("b.rtf", "b");
    // The leading and the doubled semicolon make empty entries, which must be skipped: this list
    // gives two documents.
    D().DocsToReopen = ";" + A + ";;" + B;
    // B is opened last, so A is active at the end only because DocToActivate is applied after the
    // list.
    D().DocToActivate = A;
    D().StartUp();
    ASSERT_EQ(D().DocumentCount(), 2);
    EXPECT_EQ(ActiveDoc(), D().FindDoc(A, true));
    // Reopened documents stay out of the recent lists.
    EXPECT_TRUE(OptionsHolder().FileLists[flRecentDocs].Items.empty());

    FreeDocDispatcher();
    Options.General.Flags |= 0x01;
    D().StartUp();
    EXPECT_EQ(D().DocumentCount(), 1);   // the new empty document

    FreeDocDispatcher();
    // The flag set for the round before is still on, so it is -n that keeps the new document from
    // being made.
    CommandLineArgs = {"-n"};
    D().StartUp();
    EXPECT_EQ(D().DocumentCount(), 0);
}

// ---------------------------------------------------------------------------
// The exception hook

TEST_F(DocDispatcherTest, EmergencyNameKeepsTheExtension) {
    // The addition goes between name and extension, so the emergency file keeps its type; without
    // an extension it goes at the end.
    EXPECT_EQ(EmergencySaveName("/texts/Letter.rtf"), "/texts/Letter_Emergency saving.rtf");
    EXPECT_EQ(EmergencySaveName("/texts/notes"), "/texts/notes_Emergency saving");
}

TEST_F(DocDispatcherTest, AnExceptionOutsideAChangeIsOnlyReported) {
    ASSERT_TRUE(D().NewDocument("", dfRtf, 0));
    // No guard was active, so no document is to blame: there is one message and the open document
    // stays.
    HandleApplicationException(std::runtime_error("Boom"));
    ASSERT_EQ(QuestionTexts().size(), 1u);
    EXPECT_EQ(QuestionTexts()[0], "Exception:\rBoom");
    EXPECT_EQ(D().DocumentCount(), 1);
}

TEST_F(DocDispatcherTest, AnExceptionInsideAChangeClosesTheDocumentAfterOfferingASave) {
    ASSERT_TRUE(D().OpenFile(WriteRtf("Letter.rtf", "x")));
    // Made after the file was opened, since opening a file can close an untouched new document. It
    // must outlive the failure in the other one.
    ASSERT_TRUE(D().NewDocument("", dfRtf, 0));
    TDoc* Doc = D().Documents()[0];
    Doc->SetModified(true);
    std::string Proposed;
    EmergencyHooks().SaveAs = [&](TDoc&, const std::string& Name) {
        Proposed = Name;
        // True reports a finished save, which lets the closing go ahead.
        return true;
    };
    FailInsideAChangeAndAgreeToSave(*Doc);
    // Cleared before the checks: the hook refers to the local Proposed, and a failed ASSERT would
    // otherwise leave it installed after that variable is gone.
    EmergencyHooks() = TEmergencyHooks{};
    ASSERT_EQ(QuestionTexts().size(), 2u);
    EXPECT_EQ(QuestionTexts()[0], "Index out of range. Document \"" + Scratch.File("Letter.rtf") + "\" will be closed.");
    EXPECT_EQ(Script->Questions[1].Kind, mkError);
    EXPECT_EQ(Script->Questions[1].Buttons, mbsYesNo);
    EXPECT_EQ(Proposed, Scratch.File("Letter_Emergency saving.rtf"));
    ASSERT_EQ(D().DocumentCount(), 1);
    // Doc was closed, so its address may be compared but no longer followed.
    EXPECT_NE(D().Documents()[0], Doc);
    EXPECT_FALSE(EmergencyHandling());
    EXPECT_EQ(DocOfFailedChange(), nullptr);

    // The next failure outside a change is only reported again.
    Answer({});
    HandleApplicationException(std::runtime_error("Later"));
    EXPECT_EQ(QuestionTexts(), std::vector<std::string>{"Exception:\rLater"});
}

TEST_F(DocDispatcherTest, ADocumentWhoseEmergencySaveFailsStaysOpen) {
    ASSERT_TRUE(D().OpenFile(WriteRtf("Letter.rtf", "x")));
    TDoc* Doc = D().Documents()[0];
    Doc->SetModified(true);
    int Tries = 0;
    EmergencyHooks().SaveAs = [&](TDoc&, const std::string&) {
        ++Tries;
        return false;   // the dialog was cancelled or the write failed
    };
    FailInsideAChangeAndAgreeToSave(*Doc);
    EmergencyHooks() = TEmergencyHooks{};
    EXPECT_EQ(Tries, 1);
    ASSERT_EQ(D().DocumentCount(), 1);
    // Closing depends on the save: when SaveAs returns false the document is kept with its changes
    // and the offer is not repeated.
    EXPECT_EQ(D().Documents()[0], Doc);
    EXPECT_TRUE(Doc->Modified);
    EXPECT_FALSE(EmergencyHandling());
    EXPECT_EQ(DocInCriticalChange(), nullptr);
}

TEST_F(DocDispatcherTest, AnUnmodifiedDocumentIsClosedWithoutTheSaveOffer) {
    ASSERT_TRUE(D().NewDocument("", dfRtf, 0));
    TDoc* Doc = D().Documents()[0];
    // Written out without the helper, which would also queue a reply to a save offer that must not
    // come here.
    try {
        TCriticalChangeGuard Change(*Doc);
        throw std::runtime_error("Bad");
    } catch (const std::exception& Error) {
        HandleApplicationException(Error);
    }
    EXPECT_EQ(QuestionTexts().size(), 1u);
    EXPECT_EQ(D().DocumentCount(), 0);
}

TEST_F(DocDispatcherTest, IdleWorkAdvancesEachOpenDocumentsViewExtras) {
    ASSERT_TRUE(D().NewDocument("", dfRtf, 0));
    TDoc& Doc = *D().Documents().back();
    TDocRange R;
    RangeFromOffsets(0, 0, 0, 0, R);
    Doc.BeginHoverPreview(nullptr, &R, false);
    // Moving the start of the stage 1000 ticks back makes its waiting time pass at once, without a
    // sleep in the test.
    HighlightState(Doc).StageTime = GetTickCount31() - 1000;
    Doc.SetSwitch(dsInactivePaneStale, true);   // stale, but the split is closed
    TIdleWork Work;
    InstallViewExtrasIdleSteps(Work);
    InstallViewExtrasIdleSteps(Work);   // a second install adds nothing
    Work.AppIdle();
    // A single idle pass must both advance the highlighting and clear the stale mark, which has no
    // pane to refresh while the split is closed.
    EXPECT_EQ(HighlightState(Doc).Stage, 2);
    EXPECT_FALSE(Doc.Switch(dsInactivePaneStale));
    Doc.EndHoverPreview();
}

} // namespace
} // namespace qv::test
