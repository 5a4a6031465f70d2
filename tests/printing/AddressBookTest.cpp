// Address book files: reading, numbering repeated titles, writing them back
// without ever losing a book, and the question asked when no book exists.
#include "printing/AddressBook.h"

#include "foundation/MsgBox.h"
#include "foundation/Options.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <fstream>

namespace qv {
namespace QV_FILE_NS {

// Copies each char into one wide character without decoding, so the text given here must be plain
// ASCII; bytes of a multi-byte sequence would become separate characters.
WideString W(const char* Text) { return WideString(Text, Text + std::char_traits<char>::length(Text)); }

// The way back from W: each wide character is cut to one char, so results compare correctly only
// while they are ASCII.
std::string Narrow(const WideString& Text) { return std::string(Text.begin(), Text.end()); }

// "Title=Line1|Line2;" for each entry.
std::string Dump(const TAddressList& List) {
    std::string Out;
    for (const TEnvAddress& E : List) {
        std::string A = Narrow(E.Address);
        // Each pass swaps two characters for one that cannot form a new CR LF, so the loop ends. A
        // lone CR or LF is left in the dump and makes the comparison fail, so wrong line ends
        // cannot pass unnoticed.
        for (size_t At; (At = A.find("\r\n")) != std::string::npos;) A.replace(At, 2, "|");
        Out += Narrow(E.Title) + "=" + A + ";";
    }
    return Out;
}

// Adds no sorting or numbering of its own: the order and the numbers in the expected strings come
// from ReadAddressBookText.
TAddressList Read(const std::string& Bytes) {
    TAddressList List;
    ReadAddressBookText(Bytes, List);
    return List;
}

// In the numbering case the second Smith becomes "Smith (2)". The entry that had that title in the
// file then finds it taken, goes back to the base "Smith" and gets the next free number, 3.
TEST(AddressBookFile, ReadingTable) {
    struct Case {
        const char* Name;
        std::string Bytes;
        const char* Expected;
    } Cases[] = {
        {"same title and address in other case is one entry", "Smith\r\n1 Main St\r\n\r\nSMITH\r\n1 MAIN ST\r\n",
         "Smith=1 Main St;"},
        {"repeated titles are numbered in file order",
         "Smith\n1 Main St\n\nSmith\n2 Oak Rd\n\nSmith (2)\n3 Elm Av\n",
         "Smith=1 Main St;Smith (2)=2 Oak Rd;Smith (3)=3 Elm Av;"},
        {"a title without address is dropped alone", "Lonely\n\nBob\nHere\n", "Bob=Here;"},
        {"any number of empty lines between entries", "\n\nA\nx\n\n\n\nB\ny\n\n\n", "A=x;B=y;"},
        {"CR, LF and CR LF all end lines", "A\rline1\r\nline2\nline3\r\rB\ny", "A=line1|line2|line3;B=y;"},
        {"a line of one space belongs to the address", "A\nl1\n \nl3\n", "A=l1| |l3;"},
        {"entries come out sorted by title", "b\n2\n\nA\n1\n\nc\n3\n", "A=1;b=2;c=3;"},
        {"empty file", "", ""},
    };
    for (const Case& C : Cases) EXPECT_EQ(Dump(Read(C.Bytes)), C.Expected) << C.Name;
}

// A number is stripped only when digits stand in brackets after a space and some title remains
// before them. So "Smith(2)" lacks the space, "(2)" would leave nothing, and "(a)" is no number;
// all three stay whole.
TEST(AddressBookFile, BaseTitles) {
    const std::pair<const char*, const char*> Cases[] = {
        {"Smith (2)", "Smith"}, {"Smith (15)", "Smith"}, {"Smith(2)", "Smith(2)"}, {"(2)", "(2)"},
        {"ab (2)", "ab"},       {"x (2)", "x"},     {"Smith (a)", "Smith (a)"}, {"Smith", "Smith"},
    };
    for (const auto& [Title, Base] : Cases) EXPECT_EQ(Narrow(AddressBaseTitle(W(Title))), Base) << Title;
}

TEST(AddressBookFile, NumberingChecksOnlyEarlierTitles) {
    // "Smith (2)" already stands later in the list: the numbered entry takes
    // it first, and the later one is numbered again when its turn comes.
    TAddressList List = {{W("Smith"), W("a")}, {W("Smith"), W("b")}, {W("Smith (2)"), W("c")}, {W("Smith"), W("A")}};
    // Works on the list in place. The fourth entry, Smith with "A", equals the first in all but
    // case, so it is removed rather than numbered and three entries remain.
    NormaliseAddressList(List);
    EXPECT_EQ(Dump(List), "Smith=a;Smith (2)=b;Smith (3)=c;");
}

TEST(AddressBookFile, LongTitlesAndAddressesAreCut) {
    const std::string Title(200, 't'), Line(300, 'a');
    TAddressList List = Read(Title + "\n" + Line + "\n" + Line + "\n");
    // Stops the test here if the entry was lost, since List[0] below would read outside an empty
    // list.
    ASSERT_EQ(List.size(), 1u);
    EXPECT_EQ(List[0].Title.size(), MaxAddressTitle);
    EXPECT_EQ(List[0].Address.size(), MaxAddressText);
    // A pair of UTF-16 halves is never split.
    WideString Pairs;
    for (int I = 0; I < 100; ++I) Pairs += u"\U0001F600";
    // Each of these characters takes two UTF-16 units, so a limit of 5 falls inside the third
    // pair; the cut steps back to 4 units, two whole characters.
    EXPECT_EQ(CutAddressText(Pairs, 5).size(), 4u);
}

TEST(AddressBookFile, WritingRoundTrips) {
    TAddressList List = Read("A\nx\n \nz\n\n\n\nB\ny\n");
    // The line of one space survives as address text, while the run of empty lines shrinks to the
    // single one that separates entries.
    EXPECT_EQ(AddressBookText(List), "A\r\nx\r\n \r\nz\r\n\r\nB\r\ny\r\n");
    EXPECT_EQ(Dump(Read(AddressBookText(List))), Dump(List));
    // An empty line inside an address would end the entry there.
    TAddressList Gap = {{W("G"), W("one\r\n\r\nthree")}};
    // The writer puts a space on the empty line, so reading gives one entry with three lines
    // instead of ending it after "one".
    EXPECT_EQ(Dump(Read(AddressBookText(Gap))), "G=one| |three;");
}

// Gives each test its own temporary folder of books by pointing the global Options at it; the
// folder is deleted with the fixture.
class AddressBookFolder : public testing::Test {
protected:
    QTemporaryDir Dir;
    // Copied while the fixture is constructed, before SetUp changes the folder, so TearDown can
    // put back the untouched options.
    TOptions SavedOptions = Options;
    std::string Folder;
    void SetUp() override {
        // The closing slash matters: Put joins the folder and the file name without adding one.
        Folder = Dir.path().toStdString() + "/Address Books/";
        Options.Internal.Envelopes.AddrBookFolder = Folder;
        QDir().mkpath(QString::fromStdString(Folder));
    }
    void TearDown() override { Options = SavedOptions; }
    void Put(const std::string& Name, const std::string& Bytes) {
        // Drops the part after the last slash, so "Work/Office.txt" creates the Work folder first;
        // an output stream does not create missing folders.
        QDir().mkpath(QString::fromStdString(Folder + Name).section('/', 0, -2));
        // Binary mode keeps the line ends exactly as given. The unnamed stream closes at the end
        // of the statement, so the file is complete before the test reads it.
        std::ofstream(Folder + Name, std::ios::binary) << Bytes;
    }
};

TEST_F(AddressBookFolder, BooksAreListedWithSubFoldersFirst) {
    Put("Home.txt", "A\nx\n");
    Put("Work/Office.txt", "B\ny\n");
    Put("notes.csv", "x");
    const std::vector<std::string> Books = ListAddressBooks();
    ASSERT_EQ(Books.size(), 2u);
    EXPECT_EQ(AddressBookName(Books[0]), "Office");
    EXPECT_EQ(AddressBookName(Books[1]), "Home");
    // The book holds "y", so this search ignores case, and it also reaches the book in the
    // sub-folder.
    EXPECT_TRUE(AddressInAnyBook(W("Y")));
    EXPECT_FALSE(AddressInAnyBook(W("z")));
}

TEST_F(AddressBookFolder, NewBookNamesCountUp) {
    EXPECT_EQ(NextFreeBookName(Folder), "My Address Book 1.txt");
    // Even an empty file takes its name, so the count moves on to 2.
    Put("My Address Book 1.txt", "");
    EXPECT_EQ(NextFreeBookName(Folder), "My Address Book 2.txt");
}

TEST_F(AddressBookFolder, WriteReplacesTheBookAndAFailureKeepsIt) {
    const std::string Book = Folder + "Home.txt";
    Put("Home.txt", "Old\nentry\n");
    ASSERT_TRUE(WriteAddressBook(Book, {{W("New"), W("entry")}}));
    TAddressList List;
    ReadAddressBook(Book, List);
    EXPECT_EQ(Dump(List), "New=entry;");
    // A path whose folder is a file cannot be written: the user is told, and
    // the book that was there stays whole.
    const std::string Blocked = Book + "/Inner.txt";
    TMessageBoxScript Script{mrOk};
    EXPECT_FALSE(WriteAddressBook(Blocked, {{W("Lost"), W("entry")}}));
    ASSERT_EQ(Script.Questions.size(), 1u);
    EXPECT_EQ(Script.Questions[0].Text, "Error writing file \"" + Blocked + "\".");
    // Emptied so that the second read shows only what the file holds now, not entries left from
    // the first.
    List.clear();
    ReadAddressBook(Book, List);
    EXPECT_EQ(Dump(List), "New=entry;");
}

TEST_F(AddressBookFolder, NoBookAnswersFalseWhateverTheUserSays) {
    {
        TMessageBoxScript Script{mrNo};
        EXPECT_FALSE(CheckAddressBooksExist());
        ASSERT_EQ(Script.Questions.size(), 1u);
        // Searching backwards from position 0 can match only at the very start, so this checks the
        // opening words and leaves the rest of the message free.
        EXPECT_EQ(Script.Questions[0].Text.rfind("No address books are currently available.", 0), 0u);
    }
    Put("Home.txt", "A\nx\n");
    TMessageBoxScript None;
    EXPECT_TRUE(CheckAddressBooksExist());
    EXPECT_TRUE(None.Questions.empty());
}

} // namespace QV_FILE_NS
} // namespace qv
