// The Document Properties dialog: its fields, OK and Cancel, the command that
// applies it as an undoable edit, and the offer before saving.
#include "tables_fields/DocPropertiesForm.h"

#include "commands/FileCommands.h"
#include "document/Doc.h"
#include "files/SaveCommands.h"
#include "foundation/MsgBox.h"
#include "foundation/Options.h"
#include "tests/commands/CommandTestSupport.h"
#include "tests/document/EditTestSupport.h"
#include "tests/files/WriterTestSupport.h"

#include <QLineEdit>
#include <QPlainTextEdit>

#include <gtest/gtest.h>

#include <filesystem>

namespace qv {
namespace QV_FILE_NS {

// Gives each of the eight fields a text of its own, so that two fields swapped on the way in or
// out would show. The comments hold a line break because their box takes several lines.
TDocProps SampleProps() {
    TDocProps P;
    P.Title = u"Annual report";
    P.Subject = u"Figures";
    P.Author = u"Ann Smith";
    P.Manager = u"Bob";
    P.Company = u"Acme";
    P.Category = u"Reports";
    P.Keywords = u"money; year";
    P.Comments = u"First line\nSecond line";
    return P;
}

// Answers the dialog with a change made to the filled form.
struct TPropsAnswer {
    // Installs the answer for as long as the object lives. The function gets the filled form, may
    // change or check it, and returns the modal result that the dialog is to end with.
    explicit TPropsAnswer(std::function<int(TDocPropertiesForm&)> Answer) { DocPropertiesDialogScript = std::move(Answer); }
    // Clears the script instead of bringing back an earlier one, so two answers must not be
    // nested; the tests give each its own block.
    ~TPropsAnswer() { DocPropertiesDialogScript = nullptr; }
};

TEST(DocPropertiesForm, ShowsAndStoresTheEightFieldsInOrder) {
    TDocPropertiesForm F;
    EXPECT_EQ(F.windowTitle(), "Document Properties");
    const TDocProps In = SampleProps();
    F.FillFromProps(In);
    EXPECT_EQ(F.TitleEdt->text(), "Annual report");
    EXPECT_EQ(F.SubjEdt->text(), "Figures");
    EXPECT_EQ(F.AuthorEdt->text(), "Ann Smith");
    EXPECT_EQ(F.ManagerEdt->text(), "Bob");
    EXPECT_EQ(F.CompanyEdt->text(), "Acme");
    EXPECT_EQ(F.CategoryEdt->text(), "Reports");
    EXPECT_EQ(F.KeywordsEdt->text(), "money; year");
    EXPECT_EQ(F.CommentMemo->toPlainText(), "First line\nSecond line");
    // Texts are taken as they are: no trimming.
    F.CompanyEdt->setText(QStringLiteral("  Acme Ltd  "));
    // Starts empty, so the equal texts below can only have come from StoreProps.
    TDocProps Out;
    F.StoreProps(Out);
    EXPECT_EQ(Out.Company, u"  Acme Ltd  ");
    EXPECT_EQ(Out.Title, In.Title);
    EXPECT_EQ(Out.Comments, In.Comments);
}

TEST(DocPropertiesForm, NoFieldTakesMoreThan2048Characters) {
    TDocPropertiesForm F;
    for (QLineEdit* E : {F.TitleEdt, F.SubjEdt, F.AuthorEdt, F.ManagerEdt, F.CompanyEdt, F.CategoryEdt, F.KeywordsEdt})
        EXPECT_EQ(E->maxLength(), 2048);
    // The multi-line box has no maxLength to ask for, so its limit is shown by its effect: of 3000
    // characters 2048 remain.
    F.CommentMemo->setPlainText(QString(3000, QChar('x')));
    EXPECT_EQ(F.CommentMemo->toPlainText().size(), 2048);
    F.TitleEdt->setText(QString(3000, QChar('y')));
    EXPECT_EQ(F.TitleEdt->text().size(), 2048);
}

// The form holds its own copy of the texts. The record passed in is written, and true returned,
// only when the dialog ends with mrOk.
TEST(DocPropertiesForm, OkStoresTheRecordAndCancelLeavesIt) {
    TDocProps P = SampleProps();
    {
        TPropsAnswer A([](TDocPropertiesForm& F) {
            F.SubjEdt->setText(QStringLiteral("Sales"));
            return int(mrCancel);
        });
        EXPECT_FALSE(RunDocPropertiesDialog(P));
    }
    EXPECT_EQ(P.Subject, u"Figures");
    {
        TPropsAnswer A([](TDocPropertiesForm& F) {
            F.SubjEdt->setText(QStringLiteral("Sales"));
            return int(mrOk);
        });
        EXPECT_TRUE(RunDocPropertiesDialog(P));
    }
    EXPECT_EQ(P.Subject, u"Sales");
    // OK writes the whole record back, so a field nobody touched must come through with its old
    // text.
    EXPECT_EQ(P.Title, u"Annual report");
}

// Texts in any script go through the dialog whole, both ways.
TEST(DocPropertiesForm, GreekAndChineseTextsAreShownAndStoredWhole) {
    const WideString Greek = u"\u0395\u03c4\u03ae\u03c3\u03b9\u03b1 \u03ad\u03ba\u03b8\u03b5\u03c3\u03b7";
    const WideString Chinese = u"\u5e74\u5ea6\u62a5\u544a\n\u7b2c\u4e8c\u884c";
    TDocProps P = SampleProps();
    P.Title = Greek;
    P.Comments = Chinese;
    {
        // The checks inside the function see the form after it was filled and before OK stores it,
        // which covers the way in; the ones after the block cover the way out.
        TPropsAnswer A([&](TDocPropertiesForm& F) {
            EXPECT_EQ(F.TitleEdt->text(), QString::fromStdU16String(Greek));
            EXPECT_EQ(F.CommentMemo->toPlainText(), QString::fromStdU16String(Chinese));
            // The first four characters stop just before the line break, which a single-line box
            // is not made to hold.
            F.SubjEdt->setText(QString::fromStdU16String(Chinese.substr(0, 4)));
            // The seventh character is the blank after the first word, so trimming would show in
            // the stored author.
            F.AuthorEdt->setText(QString::fromStdU16String(Greek.substr(0, 7)));
            return int(mrOk);
        });
        EXPECT_TRUE(RunDocPropertiesDialog(P));
    }
    EXPECT_EQ(P.Title, Greek);
    EXPECT_EQ(P.Comments, Chinese);
    EXPECT_EQ(P.Subject, Chinese.substr(0, 4));
    EXPECT_EQ(P.Author, Greek.substr(0, 7));
}

// Command 240 and the offer before saving, with the dialog installed as start-up does.
class DocPropertiesCommand : public test::TCommandFixture {
protected:
    std::unique_ptr<TDoc> Doc;
    uint16_t SavedFlags = 0;
    // The services are emptied before the dialog is installed, so that clearing them cannot take
    // away what the installation sets. The document becomes the active one last, when it is
    // complete.
    void SetUp() override {
        TCommandFixture::SetUp();
        SavedFlags = Options.LoadSave.Flags;
        Options.LoadSave.Flags &= uint16_t(~0x10);   // no backups
        InstallFileCommands();
        FileCommandServices() = TFileCommandServices{};
        InstallDocPropertiesDialog();
        Doc = test::MakeEditableDoc();
        Doc->InitNew();
        Doc->FormatId = dfRtf;
        SetActiveDoc(Doc.get());
    }
    // The active document is a plain pointer to what Doc owns, so it is cleared before Doc is
    // destroyed. The options are shared by the whole program and get their old flags back.
    void TearDown() override {
        SetActiveDoc(nullptr);
        Doc.reset();
        FileCommandServices() = TFileCommandServices{};
        SaveServices().RunPropertiesDialog = nullptr;
        SaveServices().RunSaveDialog = nullptr;
        Options.LoadSave.Flags = SavedFlags;
        TCommandFixture::TearDown();
    }
};

TEST_F(DocPropertiesCommand, TheCommandIsOneUndoableEditAndOkWithoutChangesCounts) {
    // Set directly and not through an edit, so the Undo below takes back the command's change and
    // not this one.
    Doc->DocProps = SampleProps();
    ASSERT_TRUE(CommandManager().IsEnabled(240));
    {
        TPropsAnswer A([](TDocPropertiesForm& F) {
            F.TitleEdt->setText(QStringLiteral("Final report"));
            return int(mrOk);
        });
        CommandManager().ExecuteCommand(240);
    }
    EXPECT_EQ(Doc->DocProps.Title, u"Final report");
    Doc->Undo(false);
    EXPECT_EQ(Doc->DocProps.Title, u"Annual report");

    // OK without a change is still an edit (one that changes nothing visible).
    Doc->Modified = 0;
    {
        TPropsAnswer A([](TDocPropertiesForm&) { return int(mrOk); });
        CommandManager().ExecuteCommand(240);
    }
    // The title is the same as before, so the flag is what tells that an edit took place.
    EXPECT_TRUE(Doc->Modified);
    EXPECT_EQ(Doc->DocProps.Title, u"Annual report");

    // Cancel leaves the properties and the document alone.
    Doc->Modified = 0;
    {
        TPropsAnswer A([](TDocPropertiesForm& F) {
            F.TitleEdt->setText(QStringLiteral("Other"));
            return int(mrCancel);
        });
        CommandManager().ExecuteCommand(240);
    }
    // Together with the unchanged title this shows that the text typed into the form went no
    // further than the form.
    EXPECT_FALSE(Doc->Modified);
    EXPECT_EQ(Doc->DocProps.Title, u"Annual report");
}

TEST_F(DocPropertiesCommand, FirstSaveAsOfAnUntitledDocumentOffersTheDialogWithItsFirstSentence) {
    // Two sentences, so the offered title can be told from the whole paragraph: only "Trip to the
    // coast." is expected.
    test::SetParContent(*Doc, 0, test::TextPar("Trip to the coast. We left early."));
    Doc->SetSwitch(dsUntitled, true);
    // Bit 0x4 turns on the offer of the properties before saving; it is taken away again for the
    // last part.
    Options.LoadSave.Flags |= 0x4;
    test::TDocumentFolder Folder;
    const std::string Path = Folder.File("trip.rtf");
    int Dialogs = 0;
    // Replaces the file dialog: it counts its calls, names the file and format, and accepts.
    SaveServices().RunSaveDialog = [&](TSaveDialogRequest& R) {
        ++Dialogs;
        R.FileName = Path;
        R.Format = dfRtf;
        return true;
    };
    QString Offered;
    {
        TPropsAnswer A([&](TDocPropertiesForm& F) {
            Offered = F.TitleEdt->text();
            return int(mrCancel);
        });
        // Cancelling the properties calls off the whole save, not just the offer.
        EXPECT_EQ(DocSaveAs(*Doc, Doc->DocFileName, true), srNotSaved);
    }
    EXPECT_EQ(Offered, "Trip to the coast.");
    // No call was counted, so the properties are offered before the file dialog, and Cancel ends
    // the save before a name is asked for.
    EXPECT_EQ(Dialogs, 0);
    EXPECT_FALSE(std::filesystem::exists(Path));
    {
        TPropsAnswer A([](TDocPropertiesForm& F) {
            F.AuthorEdt->setText(QStringLiteral("Eve"));
            return int(mrOk);
        });
        // The document was not saved the first time, so the same call offers the properties again.
        // This time OK stores the author and the save goes on to write the file.
        EXPECT_EQ(DocSaveAs(*Doc, Doc->DocFileName, true), srSaved);
    }
    EXPECT_EQ(Doc->DocProps.Author, u"Eve");
    EXPECT_TRUE(std::filesystem::exists(Path));

    // With the option off nothing is offered.
    Options.LoadSave.Flags &= uint16_t(~0x4);
    // Fails the test if it is called at all. The return type is written out because the script
    // must return an int.
    TPropsAnswer A([](TDocPropertiesForm&) -> int {
        ADD_FAILURE() << "the dialog was shown";
        return mrCancel;
    });
    EXPECT_EQ(DocSaveAs(*Doc, Path, true), srSaved);
}

} // namespace QV_FILE_NS
} // namespace qv
