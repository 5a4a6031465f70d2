// The Lists pane: what its refresh lists and in which order, the kind filter,
// typing that changes no list leaving it untouched, the paragraphs of a list
// (headers, table cells), the hover preview's range, the highlight remembered
// per document, the commands 9330-9335 with their reasons, messages and single
// undo steps, the pane's items with their full-size previews, and the bullet
// symbol command 9530 on a whole list and on part of one.
#include "panels/ListManager.h"

#include "commands/Command.h"
#include "commands/FormatCommandServices.h"
#include "commands/ParagraphCommands.h"
#include "document/Doc.h"
#include "document/Par.h"
#include "document/PasteData.h"
#include "document/Shape.h"
#include "document/Styles.h"
#include "files/DocOpen.h"
#include "foundation/MsgBox.h"
#include "foundation/Options.h"
#include "foundation/Units.h"
#include "panels/ControlBoard.h"
#include "panels/ControlBoardSettings.h"
#include "panels/ListForm.h"
#include "panels/ListGallery.h"
#include "shell/FloatingToolbarForm.h"
#include "tests/TestSupport.h"
#include "tests/commands/CommandTestSupport.h"
#include "tests/document/EditTestSupport.h"
#include "tests/files/WriterTestSupport.h"

#include <QImage>
#include <QListWidget>
#include <QPainter>

#include <gtest/gtest.h>

namespace qv {
namespace QV_FILE_NS {

// A pane without widgets. A refresh reads the pane's state through the const getters and writes
// through the setters, and the double stores each value exactly as given, so a test can both
// prepare the state and see what the refresh asked for. The Reloads count the tests read is
// inherited from TListPaneView; only repaints and highlight changes are counted here.
class TListsPaneDouble : public TListPaneView {
public:
    std::vector<TListPaneItem> Items;
    bool Placeholder = false;
    // Index -1 means that no row is highlighted. Tests lower Visible to 1 when they need the
    // highlighted row to fall outside the view.
    int Index = -1, Top = 0, Visible = 2, Columns = 1;
    bool Enabled = true;
    int Repaints = 0, IndexSets = 0;
    const std::vector<TListPaneItem>& PaneItems() const override { return Items; }
    void SetPaneItems(const std::vector<TListPaneItem>& NewItems, bool AsPlaceholder) override {
        Items = NewItems;
        Placeholder = AsPlaceholder;
    }
    int ItemIndex() const override { return Index; }
    // Counts calls, not changes: setting the same row again raises IndexSets too. That is how a
    // test tells a pane left alone from one given the value it already had.
    void SetItemIndex(int I) override {
        Index = I;
        ++IndexSets;
    }
    int TopRow() const override { return Top; }
    // Stored without clamping to the number of items, so a wrong first row would show up in the
    // test and not be corrected here.
    void SetTopRow(int Row) override { Top = Row; }
    int VisibleRows() const override { return Visible; }
    int VisibleColumns() const override { return Columns; }
    bool PaneEnabled() const override { return Enabled; }
    void SetPaneEnabled(bool On) override { Enabled = On; }
    void Repaint() override { ++Repaints; }
    // The objects behind the rows, in row order. Tests compare them by address, so a different
    // list with an equal format does not match.
    std::vector<const void*> Shown() const {
        std::vector<const void*> Out;
        for (const TListPaneItem& I : Items) Out.push_back(I.Object);
        return Out;
    }
};

// Paragraphs "one" and "two" in a bulleted list, "three" in an outline list,
// "four" and "five" in none; a style "Numbered Item" carries a numbered list
// that no paragraph uses.
class ListsPaneFixture : public test::TCommandFixture {
protected:
    // Options is global. This copy is taken before a test changes anything and is put back in
    // TearDown.
    TOptions SavedOptions;
    std::unique_ptr<TDoc> Doc;
    // Plain pointers to lists added to Doc. The fixture never deletes them, and they must not be
    // used once Doc is reset.
    TAutoList *Bullets = nullptr, *Outline = nullptr, *Numbers = nullptr;

    // The order matters. The base fixture comes first, then the options are saved, then state
    // shared between tests is dropped, and the gallery is loaded before AddListLike copies entries
    // from it. The document becomes the active one last, when its lists and its style are
    // complete.
    void SetUp() override {
        TCommandFixture::SetUp();
        SavedOptions = Options;
        Options.ClipLib.ClipLibFolder.clear();
        // With 3 lists of all kinds are shown. The values 0, 1 and 2 let through only bulleted,
        // numbered or outline lists.
        Options.View.LstMan_ShowLists = 3;
        PaneChangeMarks() = TPaneChangeMarks{};
        ForgetListsPaneSnapshot();
        FreeListGallery();
        LoadListGallery(true);
        // Gives paragraphs 0 to 4, which the tests address by these indexes.
        Doc = MakeDoc("\\pard one\\par\\pard two\\par\\pard three\\par\\pard four\\par\\pard five\\par");
        Bullets = AddListLike(*Doc, 0);
        Outline = AddListLike(*Doc, 2);
        Numbers = AddListLike(*Doc, 1);
        SetList(*Doc, 0, Bullets);
        SetList(*Doc, 1, Bullets);
        SetList(*Doc, 2, Outline);
        TStyle* Style = Doc->Styles->Add("Numbered Item");
        // A format names its list by the reference number from Ref(), not by a pointer. Only this
        // style refers to Numbers, so the list is in use although no paragraph has it.
        SetParFormatField(Style->ParFormat, paList, Numbers->Ref());
        SetActiveDoc(Doc.get());
    }
    // Undoes SetUp in roughly the reverse order. The document stops being the active one, and its
    // pane memory is dropped, while it still exists; only then is it destroyed.
    void TearDown() override {
        SetActiveDoc(nullptr);
        // Doc is still null if SetUp stopped before creating it, and ForgetPaneMemory takes a
        // reference.
        if (Doc) ForgetPaneMemory(*Doc);
        Doc.reset();
        ForgetListsPaneSnapshot();
        // The hooks hold lambdas that capture locals of a test by reference. Left installed, they
        // would refer to variables that are gone when the next test runs.
        ListPaneHooks() = TListPaneHooks{};
        FormatCommandServices() = TFormatCommandServices{};
        FreeListGallery();
        Options = SavedOptions;
        TCommandFixture::TearDown();
    }
    // Wraps the body in a minimal RTF document with Arial at 12 points (\fs24 counts half points).
    // EXPECT_TRUE is used because the ASSERT macros cannot stand in a function that returns a
    // value.
    static std::unique_ptr<TDoc> MakeDoc(const std::string& Body) {
        auto D = test::MakeEditableDoc();
        EXPECT_TRUE(OpenRtfText(*D, "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs24 " + Body + "}"));
        return D;
    }
    // Fills a new list of the document with a copy of the gallery's default entry. Kind is 0 for
    // bulleted, 1 for numbered and 2 for outline. Being a copy, the list can be changed by a test
    // without changing the gallery entry that other checks compare with.
    static TAutoList* AddListLike(TDoc& D, int Kind) {
        TAutoList* L = D.AddList();
        L->AssignCopyingPictures(*ListGalleryDefaultEntry(Kind), D);
        return L;
    }
    // Set as a reader sets it, with the numbers marked stale as every edit does.
    static void SetList(TDoc& D, int32_t Par, const TAutoList* List, int32_t Level = 0) {
        // A null List writes reference 0, which means no list. The write goes straight into the
        // paragraph's format and not through PerformEdit, so it adds no undo step that a later
        // count would include.
        SetParFormatField(D.Pars[size_t(Par)]->ParFormat, paList, List ? List->Ref() : 0);
        SetParFormatField(D.Pars[size_t(Par)]->ParFormat, paListLevel, Level);
        D.SetSwitch(dsListNumbersStale, true);
    }
    // Selects whole paragraphs From to To and puts the caret at the end of the range. Select(3, 3)
    // therefore also makes "four" the caret's paragraph, which matters to the commands that look
    // at the caret.
    void Select(int32_t From, int32_t To) {
        Doc->Selection->SetSingleRange(From, 0, To, Doc->ParLength(To));
        Doc->Caret = Doc->Selection->GetRange(0)->End;
    }
    void Highlight(const TAutoList* List) { SetHighlightedPaneList(*Doc, List); }
};

TEST_F(ListsPaneFixture, ListsInFirstUseOrderWithStyleOnlyListsLastAndTheFilter) {
    TListsPaneDouble Pane;
    RefreshListsPane(Doc.get(), Pane);
    // Bullets is first used by paragraph 0 and Outline by paragraph 2. Numbers has no paragraph at
    // all, only the style, so it comes last.
    EXPECT_EQ(Pane.Shown(), (std::vector<const void*>{Bullets, Outline, Numbers}));
    EXPECT_TRUE(Pane.Enabled);
    EXPECT_EQ(Pane.Index, 0) << "the caret's paragraph is in the bulleted list";
    struct TCase {
        uint8_t Filter;
        std::vector<const void*> Lists;
    } Cases[] = {{0, {Bullets}}, {1, {Numbers}}, {2, {Outline}}, {3, {Bullets, Outline, Numbers}}};
    // The same pane is refreshed again with only the filter changed, so the refresh has to notice
    // the filter as well as changes to the document.
    for (const TCase& C : Cases) {
        Options.View.LstMan_ShowLists = C.Filter;
        RefreshListsPane(Doc.get(), Pane);
        EXPECT_EQ(Pane.Shown(), C.Lists) << int(C.Filter);
    }
    // A document without lists: the one grey item, the pane disabled.
    auto Plain = MakeDoc("\\pard plain\\par");
    RefreshListsPane(Plain.get(), Pane);
    ASSERT_EQ(Pane.Items.size(), 1u);
    EXPECT_TRUE(Pane.Placeholder);
    EXPECT_EQ(Pane.Items[0].Text, u"<No list in document>");
    EXPECT_FALSE(Pane.Enabled);
    // TearDown forgets only the memory of Doc. Other documents of a test must be forgotten by the
    // test itself before they are destroyed at the end of its scope.
    ForgetPaneMemory(*Plain);
}

TEST_F(ListsPaneFixture, TypingThatChangesNoListLeavesThePaneUntouched) {
    // SetList left the list numbers marked stale. They are brought up to date first, so the
    // baseline below is taken from a settled document.
    Doc->UpdateListNumbers();
    TListsPaneDouble Pane;
    RefreshListsPane(Doc.get(), Pane);
    ASSERT_EQ(Pane.Reloads, 1);
    // Taken after the first load, which may set the highlight itself. Only calls beyond this
    // number count as touching the pane.
    const int Sets = Pane.IndexSets;
    // The caret goes behind the first letter of "one", so the typing happens inside a paragraph
    // that is in a list, not merely somewhere else in the document.
    Doc->Caret = TDocPos{};
    Doc->Caret.Offset = 1;
    for (const char* Key : {"x", "y", " "}) {
        AnsiString Typed = Key;
        const int32_t Flags = 0;
        // The arguments travel as untyped pointers, so the text and the flags must be variables
        // that live through the call. The const_cast only makes the pointer fit the argument
        // array.
        Doc->PerformEdit(13, {&Typed, const_cast<int32_t*>(&Flags)});
        RefreshListsPane(Doc.get(), Pane);
    }
    EXPECT_EQ(Pane.Reloads, 1);
    EXPECT_EQ(Pane.IndexSets, Sets) << "nothing changed: nothing touched";
    EXPECT_EQ(Pane.Repaints, 0);
    // An edit that puts "four" into a new list shows that list at once.
    Select(3, 3);
    // The new list belongs to the document from here on, but no paragraph uses it until the edit
    // below.
    TAutoList* Fresh = AddListLike(*Doc, 1);
    Doc->PerformEdit(51, {Fresh});
    RefreshListsPane(Doc.get(), Pane);
    EXPECT_EQ(Pane.Reloads, 2);
    // Fresh is now used by paragraph 3, so it comes after Outline, first used by paragraph 2, and
    // before Numbers, which only the style uses.
    EXPECT_EQ(Pane.Shown(), (std::vector<const void*>{Bullets, Outline, Fresh, Numbers}));
    // A changed definition of a shown list reloads too.
    TAutoList Changed;
    Changed.Assign(*Bullets);
    Changed.Levels[0].LevelText = u"*";
    // The edit replaces the content of Bullets, while the row still refers to the same list
    // object. A refresh that compared only pointers would miss this change and keep a stale
    // picture.
    Doc->PerformEdit(58, {Bullets, &Changed});
    RefreshListsPane(Doc.get(), Pane);
    EXPECT_EQ(Pane.Reloads, 3);
}

TEST_F(ListsPaneFixture, HighlightAndTopRowFollowEachDocument) {
    TListsPaneDouble Pane;
    // With one visible row, any wish to bring the highlighted row into view would move the first
    // row, which makes the remembered position testable.
    Pane.Visible = 1;
    auto Other = MakeDoc("\\pard a\\par\\pard b\\par");
    TAutoList* OtherList = AddListLike(*Other, 2);
    // Only the second paragraph gets the list. The caret of the new document is in the first one,
    // so nothing is highlighted there.
    SetList(*Other, 1, OtherList);
    RefreshListsPane(Doc.get(), Pane);
    // The user highlights the third list, scrolled to the second row.
    SetHighlightedPaneList(*Doc, Numbers);
    // Stands for the user scrolling. Row 2 is highlighted while only row 1 is visible, and the
    // refresh must still keep first row 1: the remembered position wins over bringing the
    // highlight into view.
    PaneMemory(*Doc, cbpLists).FirstRow = 1;
    RefreshListsPane(Doc.get(), Pane);
    EXPECT_EQ(Pane.Index, 2);
    EXPECT_EQ(Pane.Top, 1);
    RefreshListsPane(Other.get(), Pane);
    EXPECT_EQ(Pane.Shown(), (std::vector<const void*>{OtherList}));
    EXPECT_EQ(Pane.Index, -1) << "the caret's paragraph has no list";
    // Back to the first document with the same pane, which has meanwhile shown other items.
    // Highlight and first row can only come from the memory kept per document.
    RefreshListsPane(Doc.get(), Pane);
    EXPECT_EQ(Pane.Shown(), (std::vector<const void*>{Bullets, Outline, Numbers}));
    EXPECT_EQ(Pane.Index, 2);
    EXPECT_EQ(Pane.Top, 1);
    ForgetPaneMemory(*Other);
}

TEST_F(ListsPaneFixture, CaretListIsScrolledIntoViewByWholeColumns) {
    // "four" and "five" in lists of their own: the caret's list is the fourth row.
    TAutoList* Fourth = AddListLike(*Doc, 1);
    TAutoList* Fifth = AddListLike(*Doc, 0);
    SetList(*Doc, 3, Fourth);
    SetList(*Doc, 4, Fifth);
    // The caret goes to "five". Its list is row 3, counted from zero: Bullets 0, Outline 1, Fourth
    // 2, Fifth 3, Numbers 4.
    MakePos(4, 0, Doc->Caret);
    struct TCase {
        int Columns, Top;
    } Cases[] = {{1, 3}, {2, 2}};
    for (const TCase& C : Cases) {
        // Each case starts with no remembered first row and no snapshot. Otherwise the second case
        // would start from the position the first one left behind.
        ForgetPaneMemory(*Doc);
        ForgetListsPaneSnapshot();
        TListsPaneDouble Pane;
        Pane.Visible = 1;
        Pane.Columns = C.Columns;
        RefreshListsPane(Doc.get(), Pane);
        ASSERT_EQ(Pane.Shown(), (std::vector<const void*>{Bullets, Outline, Fourth, Fifth, Numbers}));
        EXPECT_EQ(Pane.Index, 3);
        // With one column of one row, row 3 itself must be the first row. With two columns, rows 2
        // and 3 show together from first row 2, so scrolling stops there.
        EXPECT_EQ(Pane.Top, C.Top) << C.Columns << " column(s)";
    }
}

TEST_F(ListsPaneFixture, ParagraphsOfAListStayInTheirStoryAndLeaveMixedCellMarksOut) {
    auto T = MakeDoc("{\\header \\pard head\\par}"
                     "\\trowd\\cellx2000\\cellx4000"
                     "\\pard\\intbl plain\\par\\pard\\intbl listed\\cell\\pard\\intbl whole\\cell\\row"
                     "\\pard after\\par");
    // Guards the fixed indexes used below: 0 is "plain", 1 "listed" and 2 "whole".
    ASSERT_GE(T->ParCount(), 5);
    TAutoList* L = AddListLike(*T, 0);
    SetList(*T, 1, L);   // "listed", ending a cell that also holds "plain"
    SetList(*T, 2, L);   // "whole", alone in its cell
    // One pooled fragment serves the calls of this test in turn. The results for L must be checked
    // before the next call uses the fragment again.
    TPooledFragment F = AcquirePooledFragment();
    ASSERT_TRUE(CollectListParagraphs(*T, L, *F));
    ASSERT_EQ(F->RangeCount(), 2);
    // The mark that ends this cell also belongs to the cell as a whole, and "plain" in the same
    // cell is not in the list. The range therefore stops one position before the paragraph's
    // length.
    EXPECT_EQ(F->GetRange(0)->End.Offset, T->ParLength(1) - 1) << "the cell mark stays out";
    EXPECT_EQ(F->GetRange(1)->End.Offset, T->ParLength(2)) << "the whole cell: its mark too";
    // A list only in the header is out of reach while the main text is edited.
    TAutoList* HeaderList = AddListLike(*T, 1);
    // Header paragraphs are in the same paragraph array as the main text, in a story of their own,
    // so they are reached by index in the same way.
    const int32_t Head = T->FirstParOfStory(stHeadersFooters);
    ASSERT_LT(Head, T->ParCount());
    SetList(*T, Head, HeaderList);
    EXPECT_FALSE(CollectListParagraphs(*T, HeaderList, *F));
    // Answers the coming message box with OK and records its text. It has to exist before the call
    // that asks, or the box would not be answered by the script.
    TMessageBoxScript Script{{mrOk}};
    EXPECT_FALSE(SelectListInDocument(*T, HeaderList));
    ASSERT_EQ(Script.Questions.size(), 1u);
    EXPECT_EQ(Script.Questions[0].Text, "This list actually includes no paragraphs, or such paragraphs are part of "
                                        "currently unavailable portions of this document.");
    EXPECT_EQ(Script.Questions[0].Kind, mkInformation);
}

TEST_F(ListsPaneFixture, SelectingAListAndNoHoverPreviewOverTheSelectedList) {
    TPooledFragment F = AcquirePooledFragment();
    EXPECT_TRUE(ListHoverPreviewRange(*Doc, Bullets, *F)) << "not selected yet: a preview";
    EXPECT_FALSE(ListHoverPreviewRange(*Doc, Numbers, *F)) << "no paragraphs: nothing to preview";
    Highlight(Bullets);
    // The selection is made by the call itself. It starts at the list's first paragraph and leaves
    // the caret at the start, unlike Select, which leaves it at the end.
    ASSERT_TRUE(SelectListInDocument(*Doc, Bullets));
    TDocRange Extent;
    Doc->Selection->GetExtent(Extent);
    EXPECT_EQ(Extent.Start.Par, 0);
    EXPECT_EQ(Extent.End.Par, 1);
    EXPECT_EQ(Doc->Caret.Par, 0);
    EXPECT_EQ(Doc->Caret.Offset, 0);
    EXPECT_EQ(HighlightedPaneList(*Doc), Bullets) << "the pane keeps the list it selected";
    EXPECT_FALSE(ListHoverPreviewRange(*Doc, Bullets, *F)) << "exactly the selection: no preview";
    EXPECT_TRUE(ListHoverPreviewRange(*Doc, Outline, *F));
}

TEST_F(ListsPaneFixture, CommandsAreEnabledWithTheirReasons) {
    // The command manager must know the paragraph commands and those of the pane before it can be
    // asked about them.
    InstallParagraphCommands();
    RegisterListsPane();
    TCommandManager& M = CommandManager();
    for (int32_t Id : {9330, 9331, 9333, 9334, 9335}) {
        EXPECT_FALSE(M.IsEnabled(Id)) << Id;
        // Reason() tells why the latest IsEnabled call said no, so it has to be read before the
        // next command is asked about.
        EXPECT_EQ(M.Reason(), 71) << Id;
    }
    EXPECT_FALSE(M.IsEnabled(9332)) << "no pane";
    Highlight(Bullets);
    // Paragraph 0 is already in the highlighted list, so including it again would do nothing, and
    // the command gives its own reason.
    Doc->Caret = TDocPos{};
    EXPECT_FALSE(M.IsEnabled(9331)) << "the caret's paragraph is in that list";
    EXPECT_EQ(M.Reason(), 73);
    Select(0, 1);
    EXPECT_FALSE(M.IsEnabled(9333)) << "every item is selected";
    EXPECT_EQ(M.Reason(), 72);
    // "four" is in no list and the highlight is still Bullets. Neither obstacle tested above
    // applies now, so the five commands are available together.
    Select(3, 3);
    for (int32_t Id : {9330, 9331, 9333, 9334, 9335}) EXPECT_TRUE(M.IsEnabled(Id)) << Id;
    EXPECT_EQ(std::string(DisableReasonPattern(71)), "no list selected in the Control Board above");
}

TEST_F(ListsPaneFixture, IncludingTheSelectionIsOneEditAndRefusedForAStyleList) {
    Select(3, 3);
    // The undo list's length before the edits. A refused call must leave it alone and an accepted
    // one must add exactly one step.
    const size_t Steps = Doc->UndoList.size();
    {
        TMessageBoxScript Script{{mrOk}};
        EXPECT_FALSE(IncludeSelectionInList(*Doc, Numbers));
        ASSERT_EQ(Script.Questions.size(), 1u);
        EXPECT_EQ(Script.Questions[0].Text, "Sorry but you cannot include the document selection in a style-controlled list.");
    }
    EXPECT_EQ(Doc->UndoList.size(), Steps);
    // Unlike Numbers, Bullets is controlled by no style, so the same selection is accepted without
    // a question.
    ASSERT_TRUE(IncludeSelectionInList(*Doc, Bullets));
    EXPECT_EQ(Doc->Pars[3]->List(), Bullets);
    EXPECT_EQ(Doc->UndoList.size(), Steps + 1);
    Doc->Undo(true);
    EXPECT_EQ(Doc->Pars[3]->List(), nullptr);
}

TEST_F(ListsPaneFixture, NewListStartsFromTheGalleryEntryOfTheFilterOrTheHighlight) {
    // A filter that names one kind decides, even against a highlighted list of another kind.
    // Filter 3 names none, so the highlighted list decides, and without one the result is 0,
    // bulleted.
    EXPECT_EQ(NewListGalleryKind(2, Bullets), 2) << "the filter's kind";
    EXPECT_EQ(NewListGalleryKind(3, Outline), 2) << "all types: the highlighted list's kind";
    EXPECT_EQ(NewListGalleryKind(3, nullptr), 0);
    struct TSeen {
        std::string Caption;
        uint8_t Flags = 0;
        bool SameAsDefault = false;
    } Seen;
    // Replaces the dialog: it changes List in place and returns true for OK. The comparison with
    // the gallery entry comes before the start number is set, because afterwards the two formats
    // would differ.
    ListPaneHooks().RunListFormatDialog = [&Seen](TAutoList*& List, int32_t&, TDoc&, const std::string& Caption,
                                                  const TGenerateListPreviewOptions*, uint8_t Flags,
                                                  std::unique_ptr<TAutoList>*) {
        Seen.Caption = Caption;
        Seen.Flags = Flags;
        Seen.SameAsDefault = List->SameFormat(*ListGalleryDefaultEntry(2), 0);
        List->Levels[0].StartNumber = 4;
        return true;
    };
    Select(3, 4);
    const size_t Steps = Doc->UndoList.size();
    // The filter says outline while the highlighted list is bulleted, so this also checks that the
    // filter wins in the real command path.
    ASSERT_TRUE(NewListForSelection(*Doc, 2, Bullets));
    EXPECT_EQ(Seen.Caption, "New List Format");
    EXPECT_EQ(Seen.Flags, lfoGallery | lfoFixedKind);
    EXPECT_TRUE(Seen.SameAsDefault) << "a copy of the default outline entry";
    // Both selected paragraphs must get the same new list object, not one list each, and it must
    // carry the start number set in the dialog.
    TAutoList* Made = Doc->Pars[3]->List();
    ASSERT_NE(Made, nullptr);
    EXPECT_EQ(Doc->Pars[4]->List(), Made);
    EXPECT_EQ(Made->Kind(), 2);
    EXPECT_EQ(Made->Levels[0].StartNumber, 4);
    EXPECT_EQ(Doc->UndoList.size(), Steps + 1);
    Doc->Undo(true);
    EXPECT_EQ(Doc->Pars[3]->List(), nullptr);
    EXPECT_EQ(Doc->Pars[4]->List(), nullptr);
}

TEST_F(ListsPaneFixture, EditingTakesTheUsedIndentsAndIsOneUndoableEdit) {
    // Both items get the same indents of their own, -200 and 900. Because they agree, these
    // replace the level's indents in Used.
    SetParFormatField(Doc->Pars[0]->ParFormat, paFirstIndent, -200);
    SetParFormatField(Doc->Pars[0]->ParFormat, paLeftIndent, 900);
    SetParFormatField(Doc->Pars[1]->ParFormat, paFirstIndent, -200);
    SetParFormatField(Doc->Pars[1]->ParFormat, paLeftIndent, 900);
    TAutoList Used;
    TakeUsedListIndents(*Doc, *Bullets, Used);
    EXPECT_EQ(GetParFormatField(Used.Levels[0].ParFormat, paFirstIndent), -200);
    EXPECT_EQ(GetParFormatField(Used.Levels[0].ParFormat, paLeftIndent), 900);
    // Paragraphs that disagree leave the level's own indents.
    SetParFormatField(Doc->Pars[1]->ParFormat, paLeftIndent, 1000);
    // Used still holds 900 from the first call. The left indents are now 900 and 1000, so the call
    // must overwrite the old value with the level's own indent.
    TakeUsedListIndents(*Doc, *Bullets, Used);
    EXPECT_EQ(GetParFormatField(Used.Levels[0].ParFormat, paLeftIndent),
              GetParFormatField(Bullets->Levels[0].ParFormat, paLeftIndent));
    // A local copy of the pointer, so the lambda can capture it by value without capturing the
    // fixture.
    TAutoList* Bullet = Bullets;
    ListPaneHooks().RunListFormatDialog = [Bullet](TAutoList*& List, int32_t&, TDoc&, const std::string& Caption,
                                                   const TGenerateListPreviewOptions* Options, uint8_t Flags,
                                                   std::unique_ptr<TAutoList>*) {
        EXPECT_EQ(Caption, "Edit List Format");
        EXPECT_EQ(Flags, lfoGallery);
        EXPECT_NE(List, Bullet) << "the dialog edits a copy";
        List->Levels[0].LevelText = u"+";
        // OK is pressed only if the preview options name the real list. The ASSERT_TRUE on the
        // call below thus checks the options as well.
        return Options && Options->List == Bullet;
    };
    TAutoList Before;
    // A separate copy of the whole format. Bullets keeps its address through edit and undo, so
    // only the content can show whether the undo was complete.
    Before.Assign(*Bullets);
    const size_t Steps = Doc->UndoList.size();
    ASSERT_TRUE(EditPaneListFormat(*Doc, Bullets, 3));
    EXPECT_EQ(Bullets->Levels[0].LevelText, u"+");
    EXPECT_EQ(Doc->UndoList.size(), Steps + 1);
    Doc->Undo(true);
    EXPECT_TRUE(Bullets->SameFormat(Before, 0));
    // Cancel changes nothing.
    ListPaneHooks().RunListFormatDialog = [](TAutoList*&, int32_t&, TDoc&, const std::string&,
                                             const TGenerateListPreviewOptions*, uint8_t, std::unique_ptr<TAutoList>*) {
        return false;
    };
    EXPECT_FALSE(EditPaneListFormat(*Doc, Bullets, 3));
    // Undo leaves the undone step in UndoList, so the length is still one above the start. The
    // cancelled dialog must not have added another.
    EXPECT_EQ(Doc->UndoList.size(), Steps + 1);
}

TEST_F(ListsPaneFixture, EditCommandGivesTheUsedIndentsUnlessTheListIsHybrid) {
    InstallParagraphCommands();
    RegisterListsPane();
    for (int32_t P : {0, 1}) {
        SetParFormatField(Doc->Pars[size_t(P)]->ParFormat, paFirstIndent, -200);
        SetParFormatField(Doc->Pars[size_t(P)]->ParFormat, paLeftIndent, 900);
    }
    const int32_t OwnLeft = GetParFormatField(Bullets->Levels[0].ParFormat, paLeftIndent);
    // If the level's own indent were 900 too, the two cases below could not be told apart.
    ASSERT_NE(OwnLeft, 900);
    int32_t Shown = 0;
    // Records the left indent the dialog is given before anything is changed, then changes the
    // bullet so that OK has something to apply.
    ListPaneHooks().RunListFormatDialog = [&Shown](TAutoList*& List, int32_t&, TDoc&, const std::string&,
                                                   const TGenerateListPreviewOptions*, uint8_t,
                                                   std::unique_ptr<TAutoList>*) {
        Shown = GetParFormatField(List->Levels[0].ParFormat, paLeftIndent);
        List->Levels[0].LevelText = u"+";
        return true;
    };
    Highlight(Bullets);
    // A plain list shows the indents its items really use, 900. A hybrid one shows the indent
    // stored in its level, although its items use 900 as well.
    struct TCase {
        uint8_t Flags;
        int32_t Left;
    } Cases[] = {{0, 900}, {ListFlagHybrid, OwnLeft}};
    for (const TCase& C : Cases) {
        // Written directly, not through an edit, so the Undo at the end of the pass takes back the
        // format but leaves these flags in place.
        Bullets->Flags = C.Flags;
        ASSERT_TRUE(CommandManager().IsEnabled(9334));
        CommandManager().ExecuteCommand(9334);
        EXPECT_EQ(Shown, C.Left) << int(C.Flags);
        EXPECT_EQ(Bullets->Levels[0].LevelText, u"+");
        EXPECT_EQ(Bullets->Flags, C.Flags) << "the edited format keeps the list's flags";
        // One Undo takes the whole edit back.
        Doc->Undo(true);
        EXPECT_NE(Bullets->Levels[0].LevelText, u"+");
        EXPECT_EQ(Bullets->Flags, C.Flags);
    }
}

TEST_F(ListsPaneFixture, NewListLikeTheHighlightedOneAndRemovingAList) {
    Highlight(Bullets);
    Select(3, 3);
    const size_t Steps = Doc->UndoList.size();
    ASSERT_TRUE(FormatSelectionLikeList(*Doc, Bullets));
    TAutoList* Made = Doc->Pars[3]->List();
    ASSERT_NE(Made, nullptr);
    EXPECT_NE(Made, Bullets) << "a new list";
    // The copy is compared without its start numbers, the one part in which it may differ from the
    // list it was made from.
    EXPECT_TRUE(Made->SameFormat(*Bullets, lcIgnoreStartNumbers));
    EXPECT_EQ(HighlightedPaneList(*Doc), nullptr) << "the highlight is forgotten";
    EXPECT_EQ(Doc->UndoList.size(), Steps + 1);
    ASSERT_TRUE(RemovePaneListFormat(*Doc, Bullets));
    EXPECT_EQ(Doc->Pars[0]->List(), nullptr);
    EXPECT_EQ(Doc->Pars[1]->List(), nullptr);
    EXPECT_EQ(Doc->Pars[3]->List(), Made) << "other lists keep their items";
    EXPECT_EQ(Doc->UndoList.size(), Steps + 2);
    // Removing the format changed two paragraphs in one step, so a single Undo must give both
    // their list back.
    Doc->Undo(true);
    EXPECT_EQ(Doc->Pars[0]->List(), Bullets);
    EXPECT_EQ(Doc->Pars[1]->List(), Bullets);
}

TEST_F(ListsPaneFixture, BulletSymbolChangesTheWholeListOrMakesANewOne) {
    // Stands in for the symbol dialog: it changes the level it is given and returns true to say
    // that a bullet was chosen.
    auto Star = [](TListLevel& Level) {
        Level.LevelText = u"*";
        return true;
    };
    // Both items selected: the list itself changes, one undo step.
    Select(0, 1);
    const size_t Steps = Doc->UndoList.size();
    ASSERT_TRUE(ChooseBulletForSelection(*Doc, Star));
    EXPECT_EQ(Bullets->Levels[0].LevelText, u"*");
    EXPECT_EQ(Doc->Pars[0]->List(), Bullets);
    EXPECT_EQ(Doc->UndoList.size(), Steps + 1);
    // Puts the old bullet back. The second half relies on it, as it checks that Bullets does not
    // have the star when only one item was selected.
    Doc->Undo(true);
    EXPECT_NE(Bullets->Levels[0].LevelText, u"*");
    // One item of two: that paragraph gets a new list with the new bullet.
    Select(1, 1);
    ASSERT_TRUE(ChooseBulletForSelection(*Doc, Star));
    EXPECT_EQ(Doc->Pars[0]->List(), Bullets);
    ASSERT_NE(Doc->Pars[1]->List(), Bullets);
    EXPECT_EQ(Doc->Pars[1]->List()->Levels[0].LevelText, u"*");
    EXPECT_NE(Bullets->Levels[0].LevelText, u"*");
    // Nothing chosen: nothing changes.
    const size_t Now = Doc->UndoList.size();
    EXPECT_FALSE(ChooseBulletForSelection(*Doc, [](TListLevel&) { return false; }));
    EXPECT_EQ(Doc->UndoList.size(), Now);
}

TEST_F(ListsPaneFixture, TheSymbolAndPictureCommandsNeedABulletLevel) {
    InstallParagraphCommands();
    int Runs = 0;
    // Counts the calls in place of opening a dialog, so running the command shows only that it
    // reaches the service.
    FormatCommandServices().ChooseBulletForSelection = [&Runs](TDoc&, bool) { ++Runs; };
    TCommandManager& M = CommandManager();
    Doc->Caret = TDocPos{};
    EXPECT_TRUE(M.IsEnabled(9530));
    EXPECT_TRUE(M.IsEnabled(9531));
    M.ExecuteCommand(9531);
    EXPECT_EQ(Runs, 1);
    for (int32_t Par : {2, 3}) {   // an outline's number level; no list
        Doc->Caret.Par = Par;
        EXPECT_FALSE(M.IsEnabled(9530)) << Par;
        EXPECT_EQ(M.Reason(), 91);
    }
    // "Edit List Format..." of the list menus opens the List command's dialog on
    // a paragraph with a list, and is refused for a list a style controls.
    int Dialogs = 0;
    FormatCommandServices().ListFormatCommand = [&Dialogs] { ++Dialogs; };
    EXPECT_FALSE(M.IsEnabled(9560)) << "no list at the caret";
    EXPECT_EQ(M.Reason(), 92);
    Doc->Caret.Par = 2;
    ASSERT_TRUE(M.IsEnabled(9561));
    M.ExecuteCommand(9561);
    EXPECT_EQ(Dialogs, 1);
    // The paragraph gets both the style and the list that the style carries. Together they make
    // the list style-controlled, and the command has to ask first.
    SetParFormatField(Doc->Pars[4]->ParFormat, paStyle, Doc->Styles->IndexOfDisplayName("Numbered Item"));
    SetList(*Doc, 4, Numbers);
    Doc->Caret.Par = 4;
    // The answer is No, so the dialog count must stay at 1, from the call before.
    TMessageBoxScript Script{{mrNo}};
    M.ExecuteCommand(9561);
    EXPECT_EQ(Dialogs, 1);
    EXPECT_EQ(Script.Questions.size(), 1u) << "the style-controlled question";
}

// The pane itself, offscreen: titled items, the placeholder, and the full-size
// preview of an item whose preview is truncated.
TEST_F(ListsPaneFixture, PaneDrawsTitledPreviewsAndOffersFullPreviews) {
    QWidget Host;
    Host.resize(260, 420);
    // Host is the parent and deletes the pane, so there is no delete here.
    auto* Pane = new TListManager(&Host);
    Pane->setGeometry(0, 0, 260, 420);
    // The item rectangles and the grabbed picture used below need a laid-out, shown widget.
    Host.show();
    Pane->ShowDoc(Doc.get());
    RefreshListsPane(Doc.get(), *Pane);
    ASSERT_EQ(Pane->ListBx->count(), 3);
    EXPECT_EQ(Pane->ItemList(1), Outline);
    // One entry for each of the filter values 0 to 3.
    EXPECT_EQ(Pane->FilterCmbBx->count(), 4);
    EXPECT_EQ(Pane->FilterCmbBx->currentText().toStdString(), "lists of all types");
    const int ItemHeight = Pane->ListBx->visualItemRect(Pane->ListBx->item(0)).height();
    EXPECT_GE(ItemHeight, ScaleToUIFont(150)) << "rows of at least 150 scaled pixels fill the pane";
    const QImage Shot = Pane->ListBx->viewport()->grab().toImage();
    // The highlighted first item has its blue frame (made visible on the panel); the second has none.
    const QColor Frame(Shot.pixel(1, ItemHeight / 2));
    EXPECT_TRUE(Frame.red() == 0 && Frame.green() == 0 && Frame.blue() >= 128) << Frame.name().toStdString();
    const QColor Other(Shot.pixel(1, ItemHeight + ItemHeight / 2));
    EXPECT_FALSE(Other.red() == 0 && Other.green() == 0) << Other.name().toStdString();
    ASSERT_EQ(Pane->Metrics.size(), 3u);
    EXPECT_TRUE(Pane->Metrics[1].Truncated) << "nine outline levels do not fit";
    EXPECT_GT(Pane->Metrics[1].NeededHeight, ItemHeight);
    const QRect Second = Pane->ListBx->visualItemRect(Pane->ListBx->item(1));
    // The hit test takes screen positions, so the centre of the item is converted from viewport
    // coordinates first.
    const QPoint Inside = Pane->ListBx->viewport()->mapToGlobal(Second.center());
    TPoint Button{}, Anchor{};
    TPreviewItem Item;
    ASSERT_TRUE(Pane->PreviewHitTest(TPoint{Inside.x(), Inside.y()}, Button, Item, Anchor));
    // QRect::bottomRight() is the last pixel inside the rectangle. Adding one in each direction
    // gives the edge from which the button's height of 34 scaled pixels is measured.
    const QPoint Corner = Pane->ListBx->viewport()->mapToGlobal(Second.bottomRight() + QPoint(1, 1));
    EXPECT_EQ(Button.Y, Corner.y() - ScaleToUIFont(34));
    EXPECT_EQ(Item.Data1, 1);
    EXPECT_EQ(Item.Rect.Bottom, Pane->Metrics[1].NeededHeight);
    QImage Full(Item.Rect.Right + 2, Item.Rect.Bottom + 2, QImage::Format_RGB32);
    Full.fill(Qt::white);
    {
        // The painter must end before the pixels are read, which is why it has a block of its own.
        QPainter P(&Full);
        Pane->PaintFullPreview(P, Full.rect(), Item);
    }
    int Ink = 0;
    // Counts the dark pixels. The image started out white, so anything dark was painted by the
    // preview.
    for (int Y = 0; Y < Full.height(); ++Y)
        for (int X = 0; X < Full.width(); ++X) Ink += QColor(Full.pixel(X, Y)).lightness() < 128;
    EXPECT_GT(Ink, 50) << "the full preview draws the list";
    // The simple bulleted list fits: no full preview offered.
    const QPoint First = Pane->ListBx->viewport()->mapToGlobal(Pane->ListBx->visualItemRect(Pane->ListBx->item(0)).center());
    EXPECT_FALSE(Pane->PreviewHitTest(TPoint{First.x(), First.y()}, Button, Item, Anchor));
    // No lists: the grey item, the list disabled.
    auto Plain = MakeDoc("\\pard plain\\par");
    Pane->ShowDoc(Plain.get());
    RefreshListsPane(Plain.get(), *Pane);
    EXPECT_EQ(Pane->ItemList(0), nullptr);
    EXPECT_FALSE(Pane->PaneEnabled());
    EXPECT_EQ(Pane->ListBx->item(0)->text().toStdString(), "<No list in document>");
    // Plain is declared after Host and is therefore destroyed before it. The pane has to let go of
    // the document while both still exist.
    Pane->ShowDoc(nullptr);
    ForgetPaneMemory(*Plain);
}

// "Copy Picture Bullet" needs a bullet level with a picture; it runs the copy
// command on a document of its own whose whole selection is a copy of that
// picture, and leaves the user's document and its selection alone.
TEST_F(ListsPaneFixture, CopyPictureBulletCopiesThePictureAlone) {
    InstallParagraphCommands();
    TCommandManager& M = CommandManager();
    Doc->Caret = TDocPos{};
    EXPECT_FALSE(M.IsEnabled(9532));
    EXPECT_EQ(M.Reason(), 45) << "a bullet level without a picture";
    test::TScratchFolder Folder;
    QImage Image(4, 3, QImage::Format_RGB32);
    Image.fill(QColor(0, 128, 255));
    // A real file is needed because the picture is created from a file. Its size of 4 by 3 pixels
    // is arbitrary; only the resulting goal width is compared later.
    ASSERT_TRUE(Image.save(QString::fromStdString(Folder.File("dot.png")), "PNG"));
    TShape* Picture = Doc->CreatePictureFromFile(Folder.File("dot.png"), pfkRecognise, pcfNoMessages);
    ASSERT_NE(Picture, nullptr);
    Bullets->Levels[0].PictureBullet = Picture;
    // A number level is refused with the reason for a level that is no bullet, not with the one
    // for a missing picture.
    Doc->Caret.Par = 2;   // the outline's number level
    EXPECT_FALSE(M.IsEnabled(9532));
    EXPECT_EQ(M.Reason(), 91);
    Doc->Caret.Par = 1;
    ASSERT_TRUE(M.IsEnabled(9532));
    // The copy command, recorded with the document it ran on.
    struct TCopyRecorder : TCommandGroup {
        // The document pointer is only compared later, never followed, since the command's own
        // document need not outlive the command. What the test wants to know about the shape is
        // therefore copied here.
        std::vector<std::pair<TDoc*, int32_t>> Copies;   // document, shapes in its selection
        std::vector<int32_t> Widths;
        bool IsEnabled(int32_t) override { return true; }
        void Execute(int32_t Id) override {
            if (Id != 3340) return;
            TDoc* D = CurrentDoc();
            int32_t Shapes = 0;
            const TDocRange R = *D->Selection->GetRange(0);
            // Walks over every position of the selection and counts those that hold a shape. One
            // shape in a range of length 1 means the picture is there and no text with it.
            for (int32_t Off = R.Start.Offset; Off < R.End.Offset; ++Off)
                if (TShape* S = D->ShapeAtPos(TDocPos{R.Start.Par, Off})) {
                    ++Shapes;
                    Widths.push_back(S->Props.GoalWidth);
                }
            Copies.emplace_back(D, Shapes);
            EXPECT_EQ(D->Selection->RangeCount(), 1);
            EXPECT_EQ(R.End.Offset - R.Start.Offset, 1);
        }
    };
    auto Recorder = std::make_unique<TCopyRecorder>();
    // Kept because the manager takes over the ownership in the next line, while the test still has
    // to read the records.
    TCopyRecorder* Rec = Recorder.get();
    M.SetGroup(cmgEditInsert, std::move(Recorder));
    // A selection of two characters in the user's document. The last line checks that it still
    // ends at offset 2, so the copying did not pass through it.
    Doc->Selection->SetSingleRange(1, 0, 1, 2);
    M.ExecuteCommand(9532);
    ASSERT_EQ(Rec->Copies.size(), 1u);
    EXPECT_NE(Rec->Copies[0].first, Doc.get());
    EXPECT_EQ(Rec->Copies[0].second, 1);
    EXPECT_EQ(Rec->Widths, std::vector<int32_t>{Picture->Props.GoalWidth});
    EXPECT_EQ(CurrentDoc(), Doc.get());
    EXPECT_EQ(Doc->Selection->GetRange(0)->End.Offset, 2);
}

} // namespace QV_FILE_NS
} // namespace qv
