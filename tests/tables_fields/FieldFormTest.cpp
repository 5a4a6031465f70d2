// The Field dialog driven through its form object: the row chosen last, the
// options each row shows, the codes it builds and reads back, when OK may be
// pressed, the note lists, and the Insert Field and Modify Properties commands
// that run it.
#include "tables_fields/FieldForm.h"

#include "commands/EditCommands.h"
#include "document/Fields.h"
#include "document/Styles.h"
#include "tests/commands/CommandTestSupport.h"
#include "tests/document/FieldTestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

namespace qv {
namespace QV_FILE_NS {

using test::TFieldDoc;

// Two styles the style list offers, the second the first heading style.
void AddStyles(TDoc& Doc) {
    if (!Doc.Styles) Doc.Styles = std::make_unique<TStyleList>(&Doc);
    Doc.Styles->Add("Normal");
    TStyle* Heading = Doc.Styles->Add("heading 1");
    Heading->BuiltInId = 1;
    Heading->DisplayName = "Heading 1";
}

// The row chosen last is program-wide; each test starts from the first row and
// leaves it as it found it.
class FieldForm : public ::testing::Test {
protected:
    int SavedRow = 0;
    void SetUp() override {
        SavedRow = FieldFormLastRow();
        FieldFormLastRow() = 0;
    }
    void TearDown() override { FieldFormLastRow() = SavedRow; }

    static int RowOf(const char* Caption) {
        for (int I = 0; I < FieldChoiceCount; ++I)
            if (std::string(FieldChoice(I).Caption) == Caption) return I;
        return -1;
    }
    static std::string Built(TFieldForm& F, const WideString& Old = WideString()) {
        std::vector<WideString> Codes{Old};
        F.BuildCodes(Codes);
        return WideToAnsi(Codes[0]);
    }
    static bool Shown(TFieldForm& F, QWidget* W) { return W->isVisibleTo(&F); }
};

TEST_F(FieldForm, OpensOnTheRowChosenLastAndRemembersItOnOk) {
    TFieldDoc D("text", {});
    {
        TFieldForm F(*D.Doc, 1);
        EXPECT_EQ(F.windowTitle(), "Field");
        EXPECT_EQ(F.FieldLstBx->count(), 25);
        EXPECT_EQ(F.FieldLstBx->currentItem()->text(), "Document Title");
        EXPECT_EQ(F.DescrLbl->text(), "The document title as found in the \"File | Properties...\" dialog.");
        F.FieldLstBx->setCurrentRow(RowOf("Word Count"));
        EXPECT_EQ(F.ChosenType(), ftNumWords);
        EXPECT_EQ(Built(F), "\\* Arabic \\* MERGEFORMAT") << "the first number item is written as Arabic";
    }
    TFieldForm Again(*D.Doc, 1);
    EXPECT_EQ(Again.FieldLstBx->currentItem()->text(), "Word Count");
}

TEST_F(FieldForm, EachRowShowsOnlyItsOptions) {
    TFieldDoc D("text", {});
    TFieldForm F(*D.Doc, 1);
    struct TCase {
        const char* Row;
        bool Case, Number, Date, Time, Style, Search, Bookmark, PageRefBoxes, Notes;
    };
    const TCase Cases[] = {
        {"Document Title", true, false, false, false, false, false, false, false, false},
        {"Document File Size (in kilobytes)", true, true, false, false, false, false, false, false, false},
        {"Current Date", true, false, true, false, false, false, false, false, false},
        {"Current Time", true, false, false, true, false, false, false, false, false},
        {"Page Reference", false, true, false, false, false, false, true, true, false},
        {"Style Reference (numbering only)", true, false, false, false, true, true, false, false, false},
        {"Note Reference", false, false, false, false, false, false, false, false, true},
    };
    for (const TCase& C : Cases) {
        F.FieldLstBx->setCurrentRow(RowOf(C.Row));
        SCOPED_TRACE(C.Row);
        EXPECT_EQ(Shown(F, F.CaseLstBx), C.Case);
        EXPECT_EQ(Shown(F, F.FmtLbl), C.Case);
        EXPECT_EQ(Shown(F, F.NumFmtLstBx), C.Number);
        EXPECT_EQ(Shown(F, F.DateLstBx), C.Date);
        EXPECT_EQ(Shown(F, F.TimeLstBx), C.Time);
        EXPECT_EQ(Shown(F, F.StyleLstBx), C.Style);
        EXPECT_EQ(Shown(F, F.SearchPnl), C.Search);
        EXPECT_EQ(Shown(F, F.BookmarkLstBx), C.Bookmark);
        EXPECT_EQ(Shown(F, F.HyperlinkChkBx), C.PageRefBoxes);
        EXPECT_EQ(Shown(F, F.RelPosChkBx), C.PageRefBoxes);
        EXPECT_EQ(Shown(F, F.NotePnl), C.Notes);
    }
}

TEST_F(FieldForm, DefaultNumberingBelongsToPageAndPageReferenceOnly) {
    TFieldDoc D("text", {});
    TFieldForm F(*D.Doc, 1);
    F.FieldLstBx->setCurrentRow(RowOf("Current Page Number"));
    ASSERT_EQ(F.NumFmtLstBx->count(), 6);
    EXPECT_EQ(F.NumFmtLstBx->currentItem()->text(), "Use Default Numbering");
    EXPECT_EQ(Built(F), "\\* MERGEFORMAT") << "default numbering writes no number switch";
    F.FieldLstBx->setCurrentRow(RowOf("Word Count"));
    EXPECT_EQ(F.NumFmtLstBx->count(), 5);
    EXPECT_EQ(F.NumFmtLstBx->currentRow(), 0);
    // Once the user has picked a number format, PAGE keeps it.
    F.NumFmtLstBx->setCurrentRow(3);
    F.NumFmtLstBxClick();
    F.FieldLstBx->setCurrentRow(RowOf("Current Page Number"));
    EXPECT_EQ(F.NumFmtLstBx->currentRow(), 3);
    EXPECT_EQ(Built(F), "\\* roman \\* MERGEFORMAT");
    EXPECT_EQ(F.ChosenType(), ftPage);
}

TEST_F(FieldForm, BuildsTheCodesOfEveryOption) {
    TFieldDoc D("text<1here1>", {{'1', fkBookmark, 0, u"Intro"}});
    AddStyles(*D.Doc);
    TFieldForm F(*D.Doc, 1);
    EXPECT_EQ(F.StyleLstBx->currentItem()->text(), "Heading 1") << "the first heading style is chosen";
    F.FieldLstBx->setCurrentRow(RowOf("Page Reference"));
    ASSERT_EQ(F.BookmarkLstBx->count(), 1);
    F.HyperlinkChkBx->setChecked(true);
    EXPECT_EQ(Built(F), "\"Intro\" \\h \\* MERGEFORMAT");
    F.RelPosChkBx->setChecked(true);
    F.NumFmtLstBx->setCurrentRow(2);
    EXPECT_EQ(Built(F), "\"Intro\" \\h \\p \\* ALPHABETIC \\* MERGEFORMAT");

    F.FieldLstBx->setCurrentRow(RowOf("Document Filename (including path)"));
    F.CaseLstBx->setCurrentRow(4);
    EXPECT_EQ(Built(F), "\\p \\* Caps \\* MERGEFORMAT");

    F.FieldLstBx->setCurrentRow(RowOf("Current Date"));
    F.CaseLstBx->setCurrentRow(0);
    ASSERT_GT(F.DateLstBx->count(), 0);
    const std::string Date = Built(F);
    EXPECT_EQ(Date.rfind("\\@ \"", 0), 0u) << Date;
    EXPECT_NE(Date.find("\" \\* MERGEFORMAT"), std::string::npos) << Date;

    F.FieldLstBx->setCurrentRow(RowOf("Style Reference (numbering only)"));
    ASSERT_GT(F.StyleLstBx->count(), 0);
    F.StyleLstBx->setCurrentRow(0);
    F.BottomRBtn->setChecked(true);
    const std::string Style = "\\n \"" + F.StyleLstBx->item(0)->text().toStdString() + "\" \\l \\* MERGEFORMAT";
    EXPECT_EQ(Built(F), Style);
}

TEST_F(FieldForm, LoadsExistingCodes) {
    TFieldDoc D("text<1here1>", {{'1', fkBookmark, 0, u"Intro"}});
    TDoc& Doc = *D.Doc;
    {
        TFieldForm F(Doc, 1);
        F.LoadCodes(ftPage, {u"PAGE \\* roman \\* Caps \\* MERGEFORMAT"});
        EXPECT_EQ(F.FieldLstBx->currentRow(), RowOf("Current Page Number"));
        EXPECT_EQ(F.NumFmtLstBx->currentItem()->text(), "i, ii, iii, iv, v, ...");
        EXPECT_EQ(F.CaseLstBx->currentItem()->text(), "Title case");
    }
    {
        TFieldForm F(Doc, 1);
        F.LoadCodes(ftFileSize, {u"FILESIZE \\k"});
        EXPECT_EQ(F.FieldLstBx->currentRow(), RowOf("Document File Size (in kilobytes)"));
        F.LoadCodes(ftFileName, {u"FILENAME"});
        EXPECT_EQ(F.FieldLstBx->currentRow(), RowOf("Document Filename"));
    }
    {
        TFieldForm F(Doc, 1);
        F.LoadCodes(ftPageRef, {u"PAGEREF \"Intro\" \\p"});
        EXPECT_FALSE(F.HyperlinkChkBx->isChecked());
        EXPECT_TRUE(F.RelPosChkBx->isChecked());
        ASSERT_TRUE(F.BookmarkLstBx->currentItem());
        EXPECT_EQ(F.BookmarkLstBx->currentItem()->text(), "Intro");
        EXPECT_EQ(F.NumFmtLstBx->currentRow(), 5) << "no number word: default numbering";
    }
}

// Only the word after "\*" chooses the case: a case word in an argument (a new
// title, a style name) chooses nothing.
TEST_F(FieldForm, TheCaseComesFromTheFormatSwitchOnly) {
    TFieldDoc D("text", {});
    AddStyles(*D.Doc);
    struct TCase {
        uint8_t Type;
        const char16_t* Code;
        const char* Case;
    };
    for (const TCase& C : {TCase{ftTitle, u"TITLE \"Upper and Lower\" \\* MERGEFORMAT", "Original case"},
                           TCase{ftTitle, u"TITLE \"Upper part\" \\* Lower \\* MERGEFORMAT", "Lowercase"},
                           TCase{ftTitle, u"TITLE \\*FirstCap", "First capital"},
                           TCase{ftTitle, u"TITLE \"Caps\" \\* Upper", "Uppercase"},
                           TCase{ftStyleRef, u"STYLEREF \"Heading 1\" \\* Caps", "Title case"},
                           TCase{ftStyleRef, u"STYLEREF \"Upper\"", "Original case"}}) {
        TFieldForm F(*D.Doc, 1);
        F.LoadCodes(C.Type, {C.Code});
        ASSERT_TRUE(F.CaseLstBx->currentItem());
        EXPECT_EQ(F.CaseLstBx->currentItem()->text().toStdString(), C.Case) << WideToAnsi(C.Code);
    }
}

TEST_F(FieldForm, FieldsNamingDifferentStylesKeepTheirOwn) {
    TFieldDoc D("text", {});
    TDoc& Doc = *D.Doc;
    AddStyles(Doc);
    ASSERT_TRUE(Doc.Styles && Doc.Styles->Count() >= 2);
    const AnsiString A = Doc.Styles->At(Doc.Styles->Count() - 2)->DisplayName;
    const AnsiString B = Doc.Styles->At(Doc.Styles->Count() - 1)->DisplayName;
    ASSERT_NE(A, B);
    std::vector<WideString> Codes{u"STYLEREF \"" + AnsiToWide(A) + u"\"", u"STYLEREF \"" + AnsiToWide(B) + u"\""};
    TFieldForm F(Doc, 2);
    F.LoadCodes(ftStyleRef, Codes);
    EXPECT_EQ(F.FieldLstBx->currentRow(), RowOf("Style Reference (without numbering)"));
    EXPECT_EQ(F.StyleLstBx->currentRow(), -1);
    F.BuildCodes(Codes);
    EXPECT_EQ(WideToAnsi(Codes[0]), "\"" + A + "\" \\* MERGEFORMAT");
    EXPECT_EQ(WideToAnsi(Codes[1]), "\"" + B + "\" \\* MERGEFORMAT");
}

TEST_F(FieldForm, OkNeedsABookmarkForPageReferencesAndANoteForNoteReferences) {
    TFieldDoc D("text", {});
    TFieldForm F(*D.Doc, 1);
    QPushButton* Ok = F.Buttons->Buttons[0];
    F.FieldLstBx->setCurrentRow(RowOf("Page Reference"));
    EXPECT_FALSE(Ok->isEnabled()) << "no bookmarks in the document";
    F.FieldLstBx->setCurrentRow(RowOf("Note Reference"));
    EXPECT_FALSE(Ok->isEnabled()) << "no note to refer to";
    // A double click in a list while OK is disabled does nothing.
    F.ButtonClick(F.FootnoteLstBx);
    EXPECT_EQ(F.ModalResult(), mrNone);
    F.FieldLstBx->setCurrentRow(RowOf("Page Count"));
    EXPECT_TRUE(Ok->isEnabled());
    // Editing several note references needs no note chosen.
    TFieldForm Many(*D.Doc, 2);
    Many.FieldLstBx->setCurrentRow(RowOf("Note Reference"));
    EXPECT_TRUE(Many.Buttons->Buttons[0]->isEnabled());
}

TEST_F(FieldForm, RelativePositionIsOffWhileAHeaderIsEdited) {
    TFieldDoc D("text", {});
    TField Header(fkStory);
    D.Doc->EditedHeaderFooter = &Header;
    D.Doc->ViewMode = 1;
    TFieldForm F(*D.Doc, 1);
    D.Doc->EditedHeaderFooter = nullptr;
    EXPECT_FALSE(F.RelPosChkBx->isEnabled());
}

TEST_F(FieldForm, ANoteReferenceWithoutABookmarkGetsTheFirstFreeRefName) {
    TFieldDoc D("<3See3> <1x1> here|<2A footnote2>",
                {{'1', fkNoteRef}, {'2', fkNoteText}, {'3', fkBookmark, 0, u"_Ref1"}});
    TDoc& Doc = *D.Doc;
    Doc.StoryParCounts[stMain] = 1;
    Doc.StoryParCounts[stFootnotes] = 1;
    D['1']->LinkedField = D['2'];
    D['2']->LinkedField = D['1'];
    Doc.ViewMode = 1;
    MakePos(0, 7, Doc.Caret);
    TFieldForm F(Doc, 1);
    F.FieldLstBx->setCurrentRow(RowOf("Note Reference"));
    F.FootnoteLstBx->setCurrentRow(0);
    EXPECT_EQ(Built(F), "\"_Ref2\" \\* MERGEFORMAT");
    TField* Made = Doc.FindBookmark("_Ref2");
    ASSERT_TRUE(Made);
    TDocRange Mark, Ref;
    Doc.GetFieldRange(*Made, Mark);
    Doc.GetFieldRange(*D['1'], Ref);
    EXPECT_EQ(Mark.Start.Offset, Ref.Start.Offset);
    EXPECT_EQ(Mark.End.Offset, Ref.End.Offset);
    EXPECT_EQ(Doc.Caret.Offset, 7) << "the caret stays where it was";
    EXPECT_FALSE(Doc.HasSelection());
    // Asked again, the reference now has its bookmark.
    EXPECT_EQ(Built(F), "\"_Ref2\" \\* MERGEFORMAT");
    EXPECT_FALSE(Doc.FindBookmark("_Ref3"));
}

TEST_F(FieldForm, ListsNotesCutTo24CharactersAndFindsTheirBookmarks) {
    TFieldDoc D("See<3<1x1>3> here|<2A footnote text that goes on and on2>",
                {{'1', fkNoteRef}, {'2', fkNoteText}, {'3', fkBookmark, 0, u"_Ref7"}});
    TDoc& Doc = *D.Doc;
    Doc.StoryParCounts[stMain] = 1;
    Doc.StoryParCounts[stFootnotes] = 1;
    D['1']->LinkedField = D['2'];
    D['2']->LinkedField = D['1'];
    Doc.ViewMode = 1;   // the draft view shows no page numbers
    TFieldForm F(Doc, 1);
    ASSERT_EQ(F.FootnoteLstBx->count(), 1);
    EXPECT_EQ(F.EndnoteLstBx->count(), 0);
    EXPECT_EQ(F.FootnoteLstBx->item(0)->text(), "A footnote text that goe...");
    F.LoadCodes(ftNoteRef, {u"NOTEREF \"_ref7\" \\h"});
    EXPECT_EQ(F.FieldLstBx->currentRow(), RowOf("Note Reference"));
    EXPECT_EQ(F.FootnoteLstBx->currentRow(), 0) << "the bookmark name matches without regard to case";
    EXPECT_TRUE(F.NoteHyperlinkChkBx->isChecked());
    EXPECT_FALSE(F.FormattedChkBx->isChecked());
    EXPECT_TRUE(F.Buttons->Buttons[0]->isEnabled());
    F.FormattedChkBx->setChecked(true);
    EXPECT_EQ(Built(F), "\"_Ref7\" \\f \\h \\* MERGEFORMAT");
    // The end-note list shows after the kind box.
    F.NoteKindCmbBx->setCurrentIndex(1);
    EXPECT_EQ(F.NoteLbl->text(), "Select end&note:");
    EXPECT_TRUE(F.EndnoteLstBx->isVisibleTo(&F) && !F.FootnoteLstBx->isVisibleTo(&F));
    EXPECT_FALSE(F.Buttons->Buttons[0]->isEnabled());
}

// The commands that run the dialog, with a dialog service that drives the form
// object instead of showing it.
class FieldCommands : public test::TCommandFixture {
protected:
    int SavedRow = 0;
    std::function<void(TFieldForm&)> Choose;
    void SetUp() override {
        TCommandFixture::SetUp();
        SavedRow = FieldFormLastRow();
        InstallEditCommands();
        EditCommandServices().ChooseFieldCode = [this](TDoc& Doc, uint8_t& Type, std::vector<WideString>& Codes) {
            if (Codes.empty()) Codes.emplace_back();
            TFieldForm F(Doc, int(Codes.size()));
            if (Type != 255) F.LoadCodes(Type, Codes);
            if (Choose) Choose(F);
            Type = F.ChosenType();
            F.BuildCodes(Codes);
            return true;
        };
    }
    void TearDown() override {
        EditCommandServices() = TEditCommandServices{};
        SetActiveDoc(nullptr);
        FieldFormLastRow() = SavedRow;
        TCommandFixture::TearDown();
    }
};

TEST_F(FieldCommands, InsertFieldInsertsTheChosenFieldAndOneUndoTakesItBack) {
    TFieldDoc D("ab", {});
    TDoc& Doc = *D.Doc;
    SetActiveDoc(&Doc);
    MakePos(0, 1, Doc.Caret);
    Doc.DocProps.Title = u"Report";
    Choose = [](TFieldForm& F) {
        F.FieldLstBx->setCurrentRow(0);
        F.CaseLstBx->setCurrentRow(1);
    };
    ASSERT_TRUE(CommandManager().IsEnabled(3630));
    CommandManager().ExecuteCommand(3630);
    Doc.RebuildFieldIndex();
    ASSERT_EQ(Doc.FieldOrder.size(), 1u);
    TField* F = Doc.FieldOrder[0];
    EXPECT_EQ(F->FieldType, ftTitle);
    EXPECT_EQ(WideToAnsi(F->CodeText), "TITLE \\* Upper \\* MERGEFORMAT");
    EXPECT_EQ(WideToAnsi(Doc.GetRangeTextW(F->Range, 0)), "REPORT") << "the chained update shows the result";
    Doc.Undo(false);
    Doc.RebuildFieldIndex();
    EXPECT_TRUE(Doc.FieldOrder.empty());
    EXPECT_EQ(test::FieldText(Doc, D.Named), "ab");
}

TEST_F(FieldCommands, ModifyPropertiesGivesEachFieldItsNewCode) {
    TFieldDoc D("<1x1> and <2y2>", {{'1', fkField, ftPage, u"PAGE"}, {'2', fkField, ftPage, u"PAGE \\* roman"}});
    TDoc& Doc = *D.Doc;
    SetActiveDoc(&Doc);
    Doc.Selection->SetSingleRange(0, 0, 0, Doc.ParLength(0) - 1);
    Choose = [](TFieldForm& F) { F.NumFmtLstBx->setCurrentRow(4); };
    ASSERT_TRUE(CommandManager().IsEnabled(4930));
    CommandManager().ExecuteCommand(4930);
    EXPECT_EQ(WideToAnsi(D['1']->CodeText), "PAGE \\* ROMAN \\* MERGEFORMAT");
    EXPECT_EQ(WideToAnsi(D['2']->CodeText), "PAGE \\* ROMAN \\* MERGEFORMAT");
    Doc.Undo(false);
    EXPECT_EQ(WideToAnsi(D['1']->CodeText), "PAGE");
    EXPECT_EQ(WideToAnsi(D['2']->CodeText), "PAGE \\* roman") << "one undo takes back every field's change";
}

TEST_F(FieldCommands, WithoutTheDialogTheCommandsAreNotAvailable) {
    TFieldDoc D("ab", {});
    SetActiveDoc(D.Doc.get());
    EditCommandServices().ChooseFieldCode = nullptr;
    EXPECT_FALSE(CommandManager().IsEnabled(3630));
    EXPECT_FALSE(CommandManager().IsEnabled(4930));
}

} // namespace QV_FILE_NS
} // namespace qv
