// The commands on a selected index: "Modify Properties" runs the Index dialog on
// the index's code and builds the index again with the new code; "Update" builds
// it again from the entries as its code stands. Both need an index at the
// selection, and one Undo takes either back.
#include "tables_fields/TOCForm.h"

#include "commands/EditCommands.h"
#include "document/Doc.h"
#include "document/Fields.h"
#include "document/Par.h"
#include "document/Services.h"
#include "document/Styles.h"
#include "foundation/Options.h"
#include "tests/commands/CommandTestSupport.h"
#include "tests/document/FieldTestSupport.h"
#include "tests/foundation/WindowTestSupport.h"

#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

namespace qv {
namespace QV_FILE_NS {

using test::TFieldDoc;

// Runs the two index commands through the command manager on small documents built in code, and
// compares the index's text, its field code and a dump of the whole document. Both tests build an
// index with edit 80 in the empty last paragraph, put the caret or a selection in it, run the
// command and then undo it. The helpers rebuild the field index before they read the field order,
// so they see the document as the last edit left it; this one gives the first index, or null when
// there is none.
TField* FindIndex(TDoc& Doc) {
    Doc.RebuildFieldIndex();
    for (TField* F : Doc.FieldOrder)
        if (F->Kind == fkField && F->FieldType == ftIndex) return F;
    return nullptr;
}

// The index's paragraphs, "|" between them; "no index" without one. Several
// indexes would show as the count.
std::string IndexText(TDoc& Doc) {
    Doc.RebuildFieldIndex();
    int32_t Count = 0;
    for (TField* F : Doc.FieldOrder) Count += F->Kind == fkField && F->FieldType == ftIndex;
    TField* Index = FindIndex(Doc);
    if (!Index) return "no index";
    std::string Out = Count > 1 ? std::to_string(Count) + " indexes: " : "";
    // A range that ends at offset 0 takes nothing from that paragraph, so the last one to show is
    // the one before it.
    const int32_t Last = Index->Range.End.Offset == 0 ? Index->Range.End.Par - 1 : Index->Range.End.Par;
    for (int32_t P = Index->Range.Start.Par; P <= Last; ++P) {
        if (P > Index->Range.Start.Par) Out += "|";
        // The length counts the paragraph mark, which is left out: "pear, 1" has length 8 and
        // gives 7 characters.
        Out += WideToAnsi(Doc.ParDisplayText(P).substr(0, size_t(std::max(0, Doc.ParLength(P) - 1))));
    }
    return Out;
}

class IndexCommands : public test::TCommandFixture {
protected:
    WideString SavedInstr;
    void SetUp() override {
        test::TCommandFixture::SetUp();
        // The default index code is shared by the whole program and the modify test overwrites it,
        // so it is kept here and put back in TearDown.
        SavedInstr = Options.Internal.INDEX_Instr;
        InstallEditCommands();
        EditCommandServices().RunIndexCommand = [](TDoc& Doc, bool Modify, bool SkipDialog) {
            RunIndexCommand(Doc, Modify, SkipDialog);
        };
    }
    void TearDown() override {
        EditCommandServices() = TEditCommandServices{};
        Options.Internal.INDEX_Instr = SavedInstr;
        test::TCommandFixture::TearDown();
    }
};

TEST_F(IndexCommands, UpdateBuildsTheSelectedIndexAgainFromTheEntries) {
    // "<1" opens field 1 and "1>" closes it, so "<11>" is an entry field with no text between.
    TFieldDoc D("pear<11>|plum<22>|", {{'1', fkField, ftXE, u"XE \"pear\""}, {'2', fkField, ftXE, u"XE \"plum\""}});
    TDoc& Doc = *D.Doc;
    StyleManager().AddStandardStyles(*Doc.Styles);
    SetActiveDoc(&Doc);
    Doc.Caret = D.Pos(2, 0);
    WideString Code = u"INDEX";
    Doc.PerformEdit(80, {&Code});
    ASSERT_EQ(IndexText(Doc), "pear, 1|plum, 1");

    // Outside the index both commands wait for one.
    Doc.ClearSelection(0);
    Doc.Caret = D.Pos(0, 1);
    EXPECT_FALSE(CommandManager().IsEnabled(5330));
    EXPECT_FALSE(CommandManager().IsEnabled(5331));

    // A new entry, then Update from a selection inside the index's second paragraph.
    WideString Entry = u"XE \"apple\"";
    Doc.PerformEdit(30, {&Entry});
    // The dump is taken with the new entry in place, because the Undo below must take back the
    // update and leave the entry.
    const std::string WithEntry = test::DumpDoc(Doc);
    TField* Index = FindIndex(Doc);
    ASSERT_TRUE(Index);
    Doc.SelectRange(Index->Range.Start.Par + 1, 1, Index->Range.Start.Par + 1, 3, 0);
    ASSERT_TRUE(CommandManager().IsEnabled(5331));
    CommandManager().ExecuteCommand(5331);
    EXPECT_EQ(IndexText(Doc), "apple, 1|pear, 1|plum, 1");
    EXPECT_EQ(WideToAnsi(FindIndex(Doc)->CodeText), "INDEX");
    Doc.Undo(true);
    EXPECT_EQ(test::DumpDoc(Doc), WithEntry);
}

TEST_F(IndexCommands, ModifyRunsTheDialogOnTheIndexCodeAndRebuildsWithTheNewOne) {
    TFieldDoc D("cats<11>|bears<22>|",
                {{'1', fkField, ftXE, u"XE \"mammals:cats\""}, {'2', fkField, ftXE, u"XE \"mammals:bears\""}});
    TDoc& Doc = *D.Doc;
    StyleManager().AddStandardStyles(*Doc.Styles);
    SetActiveDoc(&Doc);
    Doc.Caret = D.Pos(2, 0);
    WideString Code = u"INDEX \\z \"1033\"";
    Doc.PerformEdit(80, {&Code});
    ASSERT_EQ(IndexText(Doc), "mammals|bears, 1|cats, 1");
    // A default unlike the index's code shows two mistakes: a dialog that starts from the default,
    // and a modify that stores its result there.
    Options.Internal.INDEX_Instr = u"INDEX \\h \"A\"";
    const std::string Before = test::DumpDoc(Doc);
    Doc.Caret = FindIndex(Doc)->Range.Start;
    Doc.Caret.Offset = 2;

    // Cancel changes nothing.
    test::WhenShown<TIndexForm>([](TIndexForm* F) { F->Buttons->Buttons[1]->click(); });
    ASSERT_TRUE(CommandManager().IsEnabled(5330));
    CommandManager().ExecuteCommand(5330);
    EXPECT_EQ(test::DumpDoc(Doc), Before);

    WideString Shown;
    // The handler is set before the command runs, since the dialog opens and closes inside
    // ExecuteCommand. It reads the code before it checks the run-in button, so Shown is the code
    // as loaded.
    test::WhenShown<TIndexForm>([&Shown](TIndexForm* F) {
        Shown = F->BuildFieldCode();
        F->RunInRBtn->setChecked(true);
        F->Buttons->Buttons[0]->click();
    });
    CommandManager().ExecuteCommand(5330);
    EXPECT_EQ(WideToAnsi(Shown), "INDEX \\z \"1033\"") << "the dialog starts from the index's own code";
    EXPECT_EQ(IndexText(Doc), "mammals: bears, 1; cats, 1");
    EXPECT_EQ(WideToAnsi(FindIndex(Doc)->CodeText), "INDEX \\r \\z \"1033\"");
    EXPECT_EQ(WideToAnsi(Options.Internal.INDEX_Instr), "INDEX \\h \"A\"") << "a modified index is not a new default";
    Doc.Undo(true);
    EXPECT_EQ(test::DumpDoc(Doc), Before);
}

} // namespace QV_FILE_NS
} // namespace qv
