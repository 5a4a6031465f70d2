// Index entries: marking one and marking all occurrences, the Mark Index Entry
// dialog's checks and codes, the Index pane (list, type-ahead, delete, go to)
// and the commands that run them, with Index AutoMark from a concordance file.
#include "tables_fields/IndexEntries.h"
#include "tables_fields/IndexPane.h"
#include "tables_fields/XEForm.h"

#include "commands/EditCommands.h"
#include "document/Fields.h"
#include "foundation/ControlsW.h"
#include "foundation/MsgBox.h"
#include "panels/ControlBoardSettings.h"
#include "tests/commands/CommandTestSupport.h"
#include "tests/document/FieldTestSupport.h"
#include "tests/files/FilesTestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace qv {
namespace QV_FILE_NS {

using test::TFieldDoc;

// Tests index entries from the edits up to the commands: where XE fields land, how the dialog
// checks its input and turns field code into controls and back, how the pane finds a row from
// typed keys, and what the commands do with these. The edit tests call edit 30 for an entry at the
// selection and edit 31 for marking all. The command tests put lambdas in place of the dialog and
// the file chooser, and a script answers the message boxes. The pane is refreshed by hand before
// its rows are read. This helper lists the codes in field order.
std::vector<std::string> EntryCodes(TDoc& Doc) {
    Doc.RebuildFieldIndex();
    std::vector<std::string> Out;
    for (TField* F : Doc.FieldOrder)
        if (F->Kind == fkField && F->FieldType == ftXE) Out.push_back(WideToAnsi(F->CodeText));
    return Out;
}

TEST(IndexEntryEdits, MarkAllTakesTheFirstWholeWordOfEachParagraphOnce) {
    TFieldDoc D("cat, catalogue and cat.|catalogue|the cat", {});
    TDoc& Doc = *D.Doc;
    std::vector<WideString> Texts{u"cat"}, Codes{u"XE \"cat\""};
    Doc.PerformEdit(31, {&Texts, &Codes});
    // The second "cat" of the first paragraph gets nothing because the first match there is
    // enough, and "catalogue" fails the whole-word test.
    EXPECT_EQ(test::FieldText(Doc, D.Named), "<aa>cat, catalogue and cat.|catalogue|the <bb>cat");
    Doc.PerformEdit(31, {&Texts, &Codes});
    EXPECT_EQ(EntryCodes(Doc).size(), 2u) << "a second run adds nothing";
    Doc.Undo(false);
    Doc.Undo(false);
    EXPECT_TRUE(EntryCodes(Doc).empty());
    // A text ending in a non-word character needs no word end after it; a text
    // as long as the paragraph is not searched.
    TFieldDoc E("x C++ y|C++|C+", {});
    std::vector<WideString> Plus{u"C++"}, PlusCode{u"XE \"C++\""};
    E.Doc->PerformEdit(31, {&Plus, &PlusCode});
    // With its mark the paragraph "C+" has length 3, as long as the text "C++", so it is passed
    // over; the paragraph "C++" has length 4 and is searched.
    EXPECT_EQ(test::FieldText(*E.Doc, E.Named), "x <aa>C++ y|<bb>C++|C+");
}

TEST(IndexEntryEdits, MarkAllSkipsTablesOfContents) {
    // The second "cat" stands after the contents field but in the same paragraph, and it stays
    // unmarked too.
    TFieldDoc D("<1cat1> cat", {{'1', fkField, ftTOC, u"TOC \\o"}});
    std::vector<WideString> Texts{u"cat"}, Codes{u"XE \"cat\""};
    D.Doc->PerformEdit(31, {&Texts, &Codes});
    EXPECT_TRUE(EntryCodes(*D.Doc).empty());
}

TEST(IndexEntryEdits, AnEntryGoesToTheStartOfEachRangeAndTheCaretStays) {
    TFieldDoc D("one two|three", {});
    TDoc& Doc = *D.Doc;
    MakePos(0, 2, Doc.Caret);
    WideString Code = u"XE \"one\"";
    Doc.PerformEdit(30, {&Code});
    EXPECT_EQ(test::FieldText(Doc, D.Named), "on<aa>e two|three");
    // The field goes in at offset 2 and the caret keeps that offset, so it now stands in front of
    // the field.
    EXPECT_EQ(Doc.Caret.Offset, 2);
    Doc.Undo(false);
    // The selection runs from "two" into the second paragraph: it gets one entry, at its start,
    // and its text stays.
    Doc.Selection->SetSingleRange(0, 4, 1, 2);
    Doc.PerformEdit(30, {&Code});
    EXPECT_EQ(test::FieldText(Doc, D.Named), "one <aa>two|three");
}

// ---------------------------------------------------------------------------
// The dialog

class XEDialog : public ::testing::Test {
protected:
    TFieldDoc D{"x<1y1>z", {{'1', fkBookmark, 0, u"Intro"}}};
};

TEST_F(XEDialog, ChecksInTheirOrder) {
    struct TCase {
        const char* Entry;
        int Type;   // 0 page, 1 cross-reference, 2 range
        const char* Box;
        bool MarkAll;
        const char* Message;   // "" passes
    };
    // A failing row has one thing wrong, so its message can come from one check. "a: :b", ":a" and
    // "a:" leave a level empty in the middle, at the front and at the end; the rows after them use
    // the good entry "a:b" to get past the entry checks.
    const TCase Cases[] = {
        {"cat", 1, "See dog", true, "This command is available only when the reference type is \"Current page\"."},
        {"   ", 0, "", false, "The entry is empty."},
        {"a: :b", 0, "", false, "Invalid entry text."},
        {":a", 0, "", false, "Invalid entry text."},
        {"a:", 0, "", false, "Invalid entry text."},
        {"a:b", 1, "", false, "The cross-reference is empty."},
        {"a:b", 2, "  ", false, "No bookmark name."},
        {"a:b", 2, "Intro", false, ""},
        {"a:b", 0, "", true, ""},
    };
    for (const TCase& C : Cases) {
        TXEForm F(*D.Doc, 0);
        F.EntryEdt->SetWideText(AnsiToWide(C.Entry));
        (C.Type == 0 ? F.PageRBtn : C.Type == 1 ? F.XRefRBtn : F.RangeRBtn)->setChecked(true);
        if (C.Type == 1) F.XRefEdt->SetWideText(AnsiToWide(C.Box));
        if (C.Type == 2) F.BookmarkCmbBx->setEditText(QString::fromUtf8(C.Box));
        TMessageBoxScript Script({mrOk});
        F.Press(C.MarkAll);
        if (*C.Message) {
            ASSERT_EQ(Script.Questions.size(), 1u) << C.Entry;
            EXPECT_EQ(Script.Questions[0].Text, C.Message);
            EXPECT_EQ(F.Result, xeCancel);
        } else {
            EXPECT_TRUE(Script.Questions.empty()) << C.Entry;
            EXPECT_EQ(F.Result, C.MarkAll ? xeMarkAll : xeMark);
        }
    }
    // A bookmark the document does not have is asked about; No keeps the dialog.
    TXEForm F(*D.Doc, 0);
    F.EntryEdt->SetWideText(u"a");
    F.RangeRBtn->setChecked(true);
    F.BookmarkCmbBx->setEditText(QStringLiteral("Missing"));
    // One script answers both presses in order: No leaves Result at xeCancel and the form in use,
    // then Yes lets the unknown name into the code.
    TMessageBoxScript Script({mrNo, mrYes});
    F.Press(false);
    EXPECT_EQ(F.Result, xeCancel);
    ASSERT_EQ(Script.Questions.size(), 1u);
    EXPECT_NE(Script.Questions[0].Text.find("There is no bookmark with name \"Missing\""), std::string::npos);
    F.Press(false);
    EXPECT_EQ(F.Result, xeMark);
    EXPECT_EQ(WideToAnsi(F.BuildCode()), "XE \"a\" \\r \"Missing\"");
}

TEST_F(XEDialog, ModifyModeLoadsTheCodeAndBuildsItBack) {
    TXEForm F(*D.Doc, 1);
    EXPECT_EQ(F.windowTitle().toStdString(), "Modify Index Entry");
    EXPECT_EQ(F.MarkBtn->text().toStdString(), "OK");
    EXPECT_TRUE(F.MarkAllBtn->isHidden());
    // In field code a backslash before a quote keeps it inside the quoted text. Loading takes the
    // backslash off, so the box shows See "Pear", and building puts it back; otherwise an edit
    // with no changes would alter the entry.
    F.LoadCode(u"XE \"Fruit:Apple\" \\t \"See \\\"Pear\\\"\" \\b");
    EXPECT_TRUE(F.XRefRBtn->isChecked());
    EXPECT_EQ(WideToAnsi(F.XRefEdt->GetWideText()), "See \"Pear\"");
    EXPECT_EQ(WideToAnsi(F.EntryEdt->GetWideText()), "Fruit:Apple");
    EXPECT_TRUE(F.BoldChkBx->isChecked());
    EXPECT_FALSE(F.ItalicChkBx->isChecked());
    EXPECT_EQ(WideToAnsi(F.BuildCode()), "XE \"Fruit:Apple\" \\t \"See \\\"Pear\\\"\" \\b");

    TXEForm G(*D.Doc, 0);
    EXPECT_EQ(G.windowTitle().toStdString(), "Mark Index Entry");
    G.LoadCode(u"XE \"x\" \\r \"Intro\" \\i");
    EXPECT_TRUE(G.RangeRBtn->isChecked());
    EXPECT_EQ(G.BookmarkCmbBx->currentText().toStdString(), "Intro");
    EXPECT_EQ(WideToAnsi(G.XRefEdt->GetWideText()), "See ");
    EXPECT_EQ(WideToAnsi(G.BuildCode()), "XE \"x\" \\r \"Intro\" \\i");
    // The form still has the range type from the load before, so a code without \t or \r must
    // switch it back to the page type.
    G.LoadCode(u"XE \"plain\"");
    EXPECT_TRUE(G.PageRBtn->isChecked());
}

// ---------------------------------------------------------------------------
// The pane

TEST(IndexPane, TypeAheadFindsTheLineAndRestartsWithTheKey) {
    const std::vector<WideString> Lines{u"alpha", u"Mango", u"maxim", u"xylo"};
    WideString Prefix;
    int Row = -1;
    // "max" fits maxim alone, at row 2. A negative result means no line was found, and the row
    // stays where it was.
    for (char16_t Key : {u'm', u'a', u'x'}) {
        const int Found = IndexTypeAhead(Prefix, Key, Lines, Row);
        if (Found >= 0) Row = Found;
    }
    EXPECT_EQ(Row, 2);
    EXPECT_EQ(WideToAnsi(Prefix), "max");
    // Here "max" fits no line, so the prefix starts again from the last key: "x" finds xylo at row
    // 1.
    const std::vector<WideString> NoMax{u"Mango", u"xylo"};
    Prefix.clear();
    Row = -1;
    for (char16_t Key : {u'm', u'a', u'x'}) {
        const int Found = IndexTypeAhead(Prefix, Key, NoMax, Row);
        if (Found >= 0) Row = Found;
    }
    EXPECT_EQ(Row, 1);
    EXPECT_EQ(WideToAnsi(Prefix), "x");
}

class IndexPaneCommands : public test::TCommandFixture {
protected:
    TIndexEntryServices Saved;
    void SetUp() override {
        TCommandFixture::SetUp();
        Saved = IndexEntryServices();
        InstallEditCommands();
        EditCommandServices().IndexEntryCommand = [](TDoc* Doc, int32_t Id, bool Run) {
            return IndexEntryCommand(Doc, Id, Run);
        };
    }
    void TearDown() override {
        IndexEntryServices() = Saved;
        EditCommandServices() = TEditCommandServices{};
        // The test's document is a local of the test body and is gone by now, so the active
        // pointer must not go on to the next test.
        SetActiveDoc(nullptr);
        TCommandFixture::TearDown();
    }
    static std::vector<std::string> Lines(TIndexPanel& P) {
        std::vector<std::string> Out;
        for (int I = 0; I < P.count(); ++I) Out.push_back(WideToAnsi(P.Line(I)));
        return Out;
    }
};

TEST_F(IndexPaneCommands, ThePaneListsEditsDeletesAndGoesToEntries) {
    TFieldDoc D("a<1b1>c<2d2>e<3f3>g", {{'1', fkField, ftXE, u"XE \"pear\" \\b"},
                                     {'2', fkField, ftXE, u"XE \"apple\" \\t \"See fruit\""},
                                     {'3', fkField, ftXE, u"XE \"plum\""}});
    TDoc& Doc = *D.Doc;
    SetActiveDoc(&Doc);
    TIndexPanel Pane;
    Pane.resize(300, 200);
    RefreshIndexPane(&Doc, Pane);
    ASSERT_TRUE(Pane.Ready);
    // Rows follow the order of the fields in the text, not the alphabet, and the formatting or
    // cross-reference is added in brackets.
    EXPECT_EQ(Lines(Pane), (std::vector<std::string>{"pear (bold)", "apple (cross-reference: \"See fruit\")", "plum"}));

    // Delete runs only with a highlighted entry; the row after the deleted one is kept.
    Pane.SetItemIndex(0);
    EXPECT_FALSE(CommandManager().IsEnabled(5305)) << "the pane is not shown";
    Pane.show();
    ASSERT_TRUE(CommandManager().IsEnabled(5310));
    // Rows 0 and 1 are now both highlighted. Edit (5305) needs a single entry, while delete (5310)
    // takes both at once and leaves plum.
    Pane.item(1)->setSelected(true);
    EXPECT_FALSE(CommandManager().IsEnabled(5305)) << "two entries highlighted";
    CommandManager().ExecuteCommand(5310);
    EXPECT_EQ(EntryCodes(Doc), (std::vector<std::string>{"XE \"plum\""}));
    // The highlight is remembered as a field, not a row number: plum was row 2 and becomes row 0
    // after the refresh.
    EXPECT_EQ(PaneMemory(Doc, cbpIndex).Highlighted, D['3']);
    RefreshIndexPane(&Doc, Pane);
    EXPECT_EQ(Lines(Pane), (std::vector<std::string>{"plum"}));

    // Edit runs the dialog in modify mode on the entry's code.
    Pane.SetItemIndex(0);
    // The lambda takes the dialog's place: it changes Code in place and returns xeMark, and the
    // command then writes that code to the entry.
    IndexEntryServices().RunDialog = [](TDoc&, WideString& Code, int Mode) {
        EXPECT_EQ(Mode, 1);
        EXPECT_EQ(WideToAnsi(Code), "XE \"plum\"");
        Code = u"XE \"prune\" \\i";
        return int(xeMark);
    };
    ASSERT_TRUE(CommandManager().IsEnabled(5305));
    CommandManager().ExecuteCommand(5305);
    EXPECT_EQ(EntryCodes(Doc), (std::vector<std::string>{"XE \"prune\" \\i"}));

    // Go to puts the caret at the entry.
    RefreshIndexPane(&Doc, Pane);
    Pane.SetItemIndex(0);
    MakePos(0, 0, Doc.Caret);
    CommandManager().ExecuteCommand(5320);
    EXPECT_TRUE(SamePos(Doc.Caret, D['3']->Range.Start));

    // Deleting the last entry leaves the placeholder.
    Pane.SetItemIndex(0);
    CommandManager().ExecuteCommand(5310);
    RefreshIndexPane(&Doc, Pane);
    EXPECT_FALSE(Pane.Ready);
    // The placeholder is a row of its own, so the count is 1; Ready is what tells it from an
    // entry.
    ASSERT_EQ(Pane.count(), 1);
    EXPECT_EQ(Pane.item(0)->text().toStdString(), "<No index entries in document>");
    EXPECT_FALSE(CommandManager().IsEnabled(5310));
}

TEST_F(IndexPaneCommands, NewIndexEntryMarksOneOrAll) {
    TFieldDoc D("the cat sat|a cat", {});
    TDoc& Doc = *D.Doc;
    SetActiveDoc(&Doc);
    MakePos(0, 5, Doc.Caret);   // in "cat"
    WideString Seen;
    int Answer = xeMark;
    IndexEntryServices().RunDialog = [&](TDoc&, WideString& Code, int Mode) {
        EXPECT_EQ(Mode, 0);
        Seen = Code;
        return Answer;
    };
    ASSERT_TRUE(CommandManager().IsEnabled(5300));
    CommandManager().ExecuteCommand(5300);
    EXPECT_EQ(WideToAnsi(Seen), "XE \"cat\"") << "the word at the caret";
    // A single entry goes in at the caret, even inside the word: "the c" is five characters.
    // Marking all puts it before the word.
    EXPECT_EQ(test::FieldText(Doc, D.Named), "the c<aa>at sat|a cat");
    Doc.Undo(false);
    Answer = xeMarkAll;
    TMessageBoxScript Script({mrOk});
    CommandManager().ExecuteCommand(5301);
    ASSERT_EQ(Script.Questions.size(), 1u);
    EXPECT_EQ(Script.Questions[0].Text, "New entries added: 2");
    EXPECT_EQ(test::FieldText(Doc, D.Named), "the <aa>cat sat|a <bb>cat");
}

TEST_F(IndexPaneCommands, AutoMarkUsesTheConcordanceTable) {
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    // The file closes when the lambda returns, so its text is on disk before the command reads it.
    auto Write = [&Dir](const char* Name, const std::string& Rtf) {
        const QString Path = QDir(Dir.path()).filePath(QString::fromUtf8(Name));
        QFile F(Path);
        EXPECT_TRUE(F.open(QIODevice::WriteOnly));
        F.write(Rtf.data(), qint64(Rtf.size()));
        return Path.toStdString();
    };
    // Column one is the text to find, column two the entry. The second "cat" row adds nothing, and
    // neither does the row with an empty first cell or the text around the table.
    const std::string Concordance =
        Write("concordance.rtf", "{\\rtf1\\ansi Words\\par"
                                 "\\trowd\\cellx2000\\cellx4000\\intbl cat\\cell Animals:cat\\cell\\row"
                                 "\\trowd\\cellx2000\\cellx4000\\intbl dog\\cell Animals:\"dog\"\\cell\\row"
                                 "\\trowd\\cellx2000\\cellx4000\\intbl cat\\cell again\\cell\\row"
                                 "\\trowd\\cellx2000\\cellx4000\\intbl \\cell empty\\cell\\row"
                                 "\\pard after\\par}");
    const std::string Plain = Write("plain.rtf", "{\\rtf1\\ansi no table here\\par}");
    TFieldDoc D("the cat and the dog|a dog|nothing", {});
    TDoc& Doc = *D.Doc;
    SetActiveDoc(&Doc);
    std::string Chosen = Concordance;
    IndexEntryServices().ChooseDocument = [&Chosen](std::string& File) {
        File = Chosen;
        return true;
    };
    {
        TMessageBoxScript Script({mrOk});
        ASSERT_TRUE(CommandManager().IsEnabled(5303));
        CommandManager().ExecuteCommand(5303);
        ASSERT_EQ(Script.Questions.size(), 1u);
        // One paragraph holds "cat" and two hold "dog": 1 + 2 = 3.
        EXPECT_EQ(Script.Questions[0].Text, "New entries added: 3");
    }
    // The quotes in the cell get a backslash in the code, since a bare quote would end the entry
    // text.
    EXPECT_EQ(EntryCodes(Doc), (std::vector<std::string>{"XE \"Animals:cat\"", "XE \"Animals:\\\"dog\\\"\"",
                                                         "XE \"Animals:\\\"dog\\\"\""}));
    Chosen = Plain;
    TMessageBoxScript Script({mrOk});
    CommandManager().ExecuteCommand(5303);
    ASSERT_EQ(Script.Questions.size(), 1u);
    EXPECT_EQ(Script.Questions[0].Text, "The \"" + Plain + "\" document doesn't contain a two-column table.");
    EXPECT_EQ(EntryCodes(Doc).size(), 3u);
}

} // namespace QV_FILE_NS
} // namespace qv
