// The address book dialogs driven offscreen: the Address Books dialog's new,
// delete and placeholder; the Edit Address Book dialog's new entries, numbering,
// deleting and imports; the chooser's remembered entry; the offer to keep an
// envelope's address; and the CSV import dialog.
#include "printing/AddrBookFrm.h"
#include "printing/ImportCSVForm.h"

#include "foundation/MsgBox.h"
#include "foundation/Options.h"
#include "tests/foundation/WindowTestSupport.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <fstream>

namespace qv {
namespace QV_FILE_NS {

using test::WhenShown;

WideString Wd(const char* Text) { return WideString(Text, Text + std::char_traits<char>::length(Text)); }

// Options and the file dialog hooks are shared by the whole process, so the fixture copies them
// before a test changes them and puts them back afterwards. Each test gets its own temporary
// folder as the address book folder.
class AddressBookDialogs : public testing::Test {
protected:
    QTemporaryDir Dir;
    // Both copies are taken while the fixture is constructed, which is before SetUp writes to
    // Options.
    TOptions SavedOptions = Options;
    TAddressBookFileDialogs SavedDialogs = AddressBookFileDialogs();
    std::string Folder;
    std::vector<std::string> Proposed;

    void SetUp() override {
        // The trailing slash matters: the tests append bare file names to Folder.
        Folder = Dir.path().toStdString() + "/Address Books/";
        Options.Internal.Envelopes.AddrBookFolder = Folder;
        // Starts each test with every optional message at 0, whatever the settings held before,
        // since some tests expect such a question to be asked.
        Options.Internal.OptMsgs.assign(OptionalMessageCount, 0);
        QDir().mkpath(QString::fromStdString(Folder));
    }
    void TearDown() override {
        Options = SavedOptions;
        // The call returns a reference to the shared hooks. Restoring them also drops lambdas that
        // hold a pointer to this fixture.
        AddressBookFileDialogs() = SavedDialogs;
    }
    // Writes a file below Folder and returns its full path. Cutting off the last path section
    // gives the parent folder, which is created if needed. Binary mode keeps \r\n and \n as given,
    // and the temporary stream is closed before the return, so the file is complete when a form
    // reads it.
    std::string Put(const std::string& Name, const std::string& Bytes) {
        QDir().mkpath(QString::fromStdString(Folder + Name).section('/', 0, -2));
        std::ofstream(Folder + Name, std::ios::binary) << Bytes;
        return Folder + Name;
    }
    // The save dialog answers with these paths in turn, recording what it proposed.
    void AnswerNewBook(std::vector<std::string> Answers) {
        // The lambda is mutable because it uses up its own copy of the answers, one a call. When
        // none are left it returns false, which counts as cancelling, so a form that keeps asking
        // again comes to an end.
        AddressBookFileDialogs().ChooseNewBook = [this, Answers](std::string& Path) mutable {
            Proposed.push_back(Path);
            if (Answers.empty()) return false;
            Path = Answers.front();
            Answers.erase(Answers.begin());
            return true;
        };
    }
    // Returns the row texts from top to bottom. A placeholder is an ordinary row and is counted
    // too, so an empty book or folder gives one item, not none.
    static std::vector<std::string> Items(QListWidget* List) {
        std::vector<std::string> Out;
        for (int I = 0; I < List->count(); ++I) Out.push_back(List->item(I)->text().toStdString());
        return Out;
    }
};

TEST_F(AddressBookDialogs, ManageNewBookNamesAndFolderCheck) {
    TManageAddrBookFrm Form;
    EXPECT_EQ(Items(Form.AvailLstBx), std::vector<std::string>{"(No Address Books available)"});
    EXPECT_FALSE(Form.EditBtn->isEnabled());
    EXPECT_FALSE(Form.DelBtn->isEnabled());
    // A sub-folder is refused and the save dialog opens again.
    QDir().mkpath(QString::fromStdString(Folder + "Sub"));
    AnswerNewBook({Folder + "Sub/Inner.txt", Folder + "Friends.doc"});
    TMessageBoxScript Script{mrOk};
    Form.NewBtnClick();
    // One click leads to two proposals: the path in the sub-folder is turned down with a message,
    // then the second answer is taken.
    ASSERT_EQ(Proposed.size(), 2u);
    EXPECT_EQ(Proposed[0], Folder + "My Address Book 1.txt");
    ASSERT_EQ(Script.Questions.size(), 1u);
    // The folder is quoted without its trailing slash, and a single \r breaks the line.
    EXPECT_EQ(Script.Questions[0].Text,
              "All Address Books should be saved to their assigned folder:\r\"" + Folder.substr(0, Folder.size() - 1) + "\"");
    // The answer was Friends.doc, so the extension typed by the user is replaced by .txt.
    EXPECT_TRUE(QFile::exists(QString::fromStdString(Folder + "Friends.txt")));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(Folder + "Sub/Inner.txt")));
    EXPECT_EQ(Items(Form.AvailLstBx), std::vector<std::string>{"Friends"});
    EXPECT_TRUE(Form.EditBtn->isEnabled());
    // With "My Address Book 1.txt" present the next proposal is 2.
    Put("My Address Book 1.txt", "");
    Proposed.clear();
    // With no answers the dialog is cancelled at once and just the proposed name is checked. The
    // file was added while the form was open, so the number must reflect what is in the folder at
    // the time of the click.
    AnswerNewBook({});
    Form.NewBtnClick();
    ASSERT_EQ(Proposed.size(), 1u);
    EXPECT_EQ(Proposed[0], Folder + "My Address Book 2.txt");
}

TEST_F(AddressBookDialogs, ManageDeleteSelectsTheNewLastBook) {
    Put("A.txt", "");
    Put("B.txt", "");
    TManageAddrBookFrm Form;
    ASSERT_EQ(Items(Form.AvailLstBx), (std::vector<std::string>{"A", "B"}));
    // The last row is chosen so that its deletion leaves the old row number past the end of the
    // list; the selection then has to move to the new last row.
    Form.AvailLstBx->setCurrentRow(1);
    {
        // Answering no must leave the list alone. The script sits in its own block so that its
        // questions are not mixed with those of the next step.
        TMessageBoxScript Script{mrNo};
        Form.DelBtnClick();
        EXPECT_EQ(Items(Form.AvailLstBx).size(), 2u);
    }
    {
        TMessageBoxScript Script{mrYes};
        Form.DelBtnClick();
        if (QFile::exists(QString::fromStdString(Folder + "B.txt"))) {
            // The desktop has no trash here: the failure is reported and the book stays.
            ASSERT_EQ(Script.Questions.size(), 2u);
            // A result of 0 from rfind with start position 0 means that the text begins with these
            // words; the rest of the message may vary.
            EXPECT_EQ(Script.Questions[1].Text.rfind("Cannot move", 0), 0u);
            GTEST_SKIP() << "no trash available";
        }
    }
    EXPECT_EQ(Items(Form.AvailLstBx), std::vector<std::string>{"A"});
    EXPECT_EQ(Form.AvailLstBx->currentRow(), 0);
    // Deleting the only remaining book must bring back the placeholder row and disable the buttons
    // that need a real book.
    TMessageBoxScript Script{mrYes};
    Form.DelBtnClick();
    EXPECT_EQ(Items(Form.AvailLstBx), std::vector<std::string>{"(No Address Books available)"});
    EXPECT_FALSE(Form.EditBtn->isEnabled());
    EXPECT_FALSE(Form.DelBtn->isEnabled());
}

TEST_F(AddressBookDialogs, NewEntriesRepeatedOrNumbered) {
    const std::string Book = Put("Home.txt", "Smith\r\n1 Main St\r\n");
    // These flags open the book for editing; the chooser tests pass true, false instead and get
    // another title and fewer controls.
    TEditAddrBookFrm Form(false, true, Book, std::string());
    EXPECT_EQ(Form.windowTitle().toStdString(), "Edit Address Book - Home");
    EXPECT_FALSE(Form.BookPanel->isVisible());
    // Prepares the input for the next New Address dialog. It has to be called before NewBtnClick,
    // because the dialog runs inside that click and is filled in and accepted by this callback.
    auto Type = [](const char* Title, const char* Address) {
        WhenShown<TEditAddrForm>([Title, Address](TEditAddrForm* F) {
            EXPECT_EQ(F->windowTitle().toStdString(), "New Address");
            EXPECT_TRUE(F->BookPanel->isHidden());
            F->AddrNameEdt->setText(QString::fromUtf8(Title));
            F->AddrMemo->setPlainText(QString::fromUtf8(Address));
            F->Buttons->Buttons[0]->click();
        });
    };
    // The same entry in other letter case: nothing added, the existing one selected.
    Type("SMITH", "1 MAIN ST");
    Form.NewBtnClick();
    // Title and address both match when letter case is ignored, so the entry counts as a
    // duplicate.
    EXPECT_EQ(Items(Form.AddrLstBx), std::vector<std::string>{"Smith"});
    // Another address under the same title gets a number.
    Type("Smith", "2 Oak Rd\n\nTown");
    Form.NewBtnClick();
    EXPECT_EQ(Items(Form.AddrLstBx), (std::vector<std::string>{"Smith", "Smith (2)"}));
    ASSERT_EQ(Form.AddrLstBx->selectedItems().size(), 1);
    EXPECT_EQ(Form.AddrLstBx->selectedItems()[0]->text().toStdString(), "Smith (2)");
    // Entries in a book file are separated by an empty line, so an empty line within an address is
    // stored as a single space. Line ends become \r\n in the entry, while the memo below shows
    // plain \n.
    EXPECT_EQ(Form.Entries[1].Address, u"2 Oak Rd\r\n \r\nTown");
    EXPECT_EQ(Form.AddrMemo->toPlainText().toStdString(), "2 Oak Rd\n \nTown");
    // Delete asks optional message 21.
    {
        TMessageBoxScript Script{mrYes};
        Form.DelBtnClick();
        ASSERT_EQ(Script.Questions.size(), 1u);
        EXPECT_EQ(Script.Questions[0].OptionalId, 21);
    }
    EXPECT_EQ(Items(Form.AddrLstBx), std::vector<std::string>{"Smith"});
    // After the deletion the selection moves to the entry that is left.
    EXPECT_TRUE(Form.AddrLstBx->item(0)->isSelected());
    // Importing from another book when this is the only one.
    TMessageBoxScript Script{mrOk};
    Form.ImportFromBook();
    ASSERT_EQ(Script.Questions.size(), 1u);
    EXPECT_EQ(Script.Questions[0].Text.rfind("No other Quenvale Address Book is available.", 0), 0u);
    EXPECT_EQ(Form.Entries.size(), 1u);
}

TEST_F(AddressBookDialogs, EmptyBookShowsThePlaceholder) {
    const std::string Book = Put("Empty.txt", "");
    TEditAddrBookFrm Edit(false, true, Book, std::string());
    EXPECT_EQ(Items(Edit.AddrLstBx), std::vector<std::string>{"(No Addresses in this Address Book)"});
    EXPECT_FALSE(Edit.EditBtn->isEnabled());
    // An empty book can still be accepted in the editor, while the chooser below disables the same
    // button because there is nothing to choose.
    EXPECT_TRUE(Edit.Buttons->Buttons[0]->isEnabled());
    TEditAddrBookFrm Choose(true, false, Book, std::string());
    EXPECT_FALSE(Choose.Buttons->Buttons[0]->isEnabled());
}

TEST_F(AddressBookDialogs, ChooserStartsOnTheRememberedEntry) {
    // Three entries, each a title line followed by its address, with an empty line between them.
    const std::string Book = Put("Home.txt", "Ann\r\nx\r\n\r\nBob\r\ny\r\n\r\nCy\r\nz\r\n");
    Put("Work.txt", "Dee\r\nw\r\n");
    Options.Internal.Envelopes.LastAddrBook = Book;
    Options.Internal.Envelopes.LastAddr = "Bob";
    {
        TEditAddrBookFrm Form(true, false, Book, std::string());
        EXPECT_EQ(Form.windowTitle().toStdString(), "Choose Address From Address Book");
        EXPECT_TRUE(Form.HintLbl->isHidden());
        EXPECT_TRUE(Form.NewBtn->isHidden());
        // Bob is the second entry, so this cannot pass by simply starting on the first row.
        EXPECT_EQ(Form.AddrLstBx->currentItem()->text().toStdString(), "Bob");
    }
    // The remembered title is no longer in the book, so the chooser falls back to the first row.
    Options.Internal.Envelopes.LastAddr = "Gone";
    TEditAddrBookFrm Form(true, false, Book, std::string());
    EXPECT_EQ(Form.AddrLstBx->currentRow(), 0);
    // The chooser over ShowModal: the choice is remembered.
    WhenShown<TEditAddrBookFrm>([](TEditAddrBookFrm* F) {
        F->AddrLstBx->setCurrentRow(2);
        F->Buttons->Buttons[0]->click();
    });
    TAddressList Result;
    // The callback must be in place before this call, which does not return until the dialog is
    // closed. No book is named here; getting Cy back shows that Home.txt was opened.
    ASSERT_TRUE(ChooseAddresses(std::string(), Result, false));
    ASSERT_EQ(Result.size(), 1u);
    EXPECT_EQ(Result[0].Title, u"Cy");
    EXPECT_EQ(Options.Internal.Envelopes.LastAddr, "Cy");
    EXPECT_EQ(Options.Internal.Envelopes.LastAddrBook, Book);
}

TEST_F(AddressBookDialogs, OfferIsSkippedForAKnownAddressAndAddsOtherwise) {
    const std::string Book = Put("Home.txt", "Smith\r\n1 Main St\r\n");
    {
        // No answers are scripted, since a known address must not raise a question at all. The
        // comparison ignores letter case.
        TMessageBoxScript None;
        OfferToAddAddressToBook(u"1 MAIN ST");
        EXPECT_TRUE(None.Questions.empty());
    }
    // Set up ahead of the offer, because the dialog opens during that call once the question has
    // been answered with yes.
    WhenShown<TEditAddrForm>([](TEditAddrForm* F) {
        EXPECT_EQ(F->windowTitle().toStdString(), "Modify Address");
        // The first line of the envelope's address is proposed as the title.
        EXPECT_EQ(F->AddrNameEdt->text().toStdString(), "Jo Doe");
        EXPECT_EQ(F->BookCmbBx->currentText().toStdString(), "Home");
        F->Buttons->Buttons[0]->click();
    });
    TMessageBoxScript Script{mrYes};
    OfferToAddAddressToBook(u"Jo Doe\r\n2 Oak Rd");
    ASSERT_EQ(Script.Questions.size(), 1u);
    EXPECT_EQ(Script.Questions[0].OptionalId, 13);
    TAddressList Entries;
    ReadAddressBook(Book, Entries);
    ASSERT_EQ(Entries.size(), 2u);
    // The new entry comes before Smith although it was added later: the book is kept in title
    // order, not in order of adding.
    EXPECT_EQ(Entries[0].Title, u"Jo Doe");
}

TEST_F(AddressBookDialogs, AddressDialogRefusesEmptyFields) {
    WhenShown<TEditAddrForm>([](TEditAddrForm* F) {
        // The script is created inside the callback because both messages appear while the dialog
        // is open.
        TMessageBoxScript Script{mrOk, mrOk};
        F->Buttons->Buttons[0]->click();
        F->AddrNameEdt->setText(QStringLiteral("T"));
        // An address made up of line breaks alone counts as empty.
        F->AddrMemo->setPlainText(QStringLiteral("\n\n"));
        F->Buttons->Buttons[0]->click();
        ASSERT_EQ(Script.Questions.size(), 2u);
        EXPECT_EQ(Script.Questions[0].Text, "Please specify address title.");
        EXPECT_EQ(Script.Questions[1].Text, "Please specify address.");
        EXPECT_TRUE(F->isVisible());
        // Refused input keeps the dialog open, so it must be cancelled here; that is also why the
        // call below returns false.
        F->Buttons->Buttons[1]->click();
    });
    WideString Title, Address;
    EXPECT_FALSE(ShowEditAddressDialog(Title, Address, nullptr));
}

TEST_F(AddressBookDialogs, CsvImportDialog) {
    // The quoted fields contain commas, so they must be read as one value each and not split into
    // further columns.
    const std::string Csv = Put("contacts.csv",
                                "Name,Home Street,Home City,Home Postal Code,Home State,Home Country/Region,Phone\r\n"
                                "\"Doe, Jane\",\"1 Main St, Flat 2\",Springfield,12345,IL,USA,555\r\n");
    {
        TImportCSVForm Form;
        ASSERT_TRUE(Form.LoadCsvFile(Csv));
        EXPECT_EQ(Form.ValNameLstBx->count(), 7);
        EXPECT_EQ(Form.ValNameLstBx->item(0)->checkState(), Qt::Checked);
        // Phone is not ticked by itself, unlike the name column, and so its value is absent from
        // the sample.
        EXPECT_EQ(Form.ValNameLstBx->item(6)->checkState(), Qt::Unchecked);
        EXPECT_EQ(Form.SampleMemo->toPlainText().toStdString(),
                  "Doe, Jane\n1 Main St, Flat 2 Springfield\n12345 IL\nUSA\n");
        // A further tick discards the arrangement: file order, default digits.
        Form.ValNameLstBx->item(6)->setCheckState(Qt::Checked);
        // There is one digit for each ticked column, in step with the lines of the sample: 0 for
        // the name, 1 for street and city, 2 for postal code and state, 3 for the country, and now
        // 4 for the phone.
        EXPECT_EQ(Form.Import.Digits, "0112234");
        EXPECT_EQ(Form.Chips.size(), 7u);
        Form.Buttons->Buttons[0]->click();
        ASSERT_EQ(Form.Result.size(), 1u);
        EXPECT_EQ(Form.Result[0].Title, u"Doe, Jane");
        // Accepting the dialog stores the digits in Options, which is where the next form finds
        // them.
        EXPECT_EQ(Options.Internal.Envelopes.CSVTemplate, "0112234");
    }
    // The stored choice comes back next time.
    TImportCSVForm Again;
    ASSERT_TRUE(Again.LoadCsvFile(Csv));
    EXPECT_EQ(Again.Import.Digits, "0112234");
    // A file with no data row is refused with the message.
    const std::string Bad = Put("bad.csv", "Name,Street\r\n\r\n");
    TMessageBoxScript Script{mrOk};
    TImportCSVForm Refused;
    // The only row after the header is empty and does not count as data.
    EXPECT_FALSE(Refused.LoadCsvFile(Bad));
    ASSERT_EQ(Script.Questions.size(), 1u);
    // The message gives the bare file name without its folder.
    EXPECT_EQ(Script.Questions[0].Text, "Quenvale cannot import addresses from \"bad.csv\" because it is not a valid "
                                        "CSV file, or it contains no information to import.");
}

TEST_F(AddressBookDialogs, CsvImportIntoABookCountsTheImported) {
    const std::string Book = Put("Home.txt", "Smith\r\n1 Main St\r\n");
    const std::string Csv = Put("c.csv", "Name,Street\nSmith,1 Main St\nAnn,2 Oak\n");
    // The column names and digits are stored in advance, each name followed by two bars, so that
    // the dialog can be accepted without ticking anything.
    Options.Internal.Envelopes.CSVNames = "Name||Street||";
    Options.Internal.Envelopes.CSVTemplate = "01";
    // Takes the place of the file dialog: it fills in the path and returns true, as if the user
    // had picked the file.
    AddressBookFileDialogs().ChooseCsvFile = [Csv](std::string& Path) {
        Path = Csv;
        return true;
    };
    TEditAddrBookFrm Form(false, true, Book, std::string());
    // The import chooses the file, shows this dialog and then reports the count, so both the
    // callback and the script must be ready before ImportFromCsv is called.
    WhenShown<TImportCSVForm>([](TImportCSVForm* F) { F->Buttons->Buttons[0]->click(); });
    TMessageBoxScript Script{mrOk};
    Form.ImportFromCsv();
    ASSERT_EQ(Script.Questions.size(), 1u);
    // Both rows are counted, the second Smith included, because it was added under a number and
    // not dropped as a duplicate.
    EXPECT_EQ(Script.Questions[0].Text, "Imported 2 address(es).");
    // The imported Smith's address holds the name line too: another address.
    EXPECT_EQ(Items(Form.AddrLstBx), (std::vector<std::string>{"Ann", "Smith", "Smith (2)"}));
}

} // namespace QV_FILE_NS
} // namespace qv
