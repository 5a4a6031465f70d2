// The Bullets and Numbering dialog: the level-text rules, the indents, the
// "Apply changes to" choices, the dialog's controls through their handlers, the
// validation order, the List Gallery editor's commands, and the List command as
// one undoable edit.
#include "panels/ListForm.h"

#include "commands/FormatCommandServices.h"
#include "commands/ParagraphCommands.h"
#include "commands/ToolbarManager.h"
#include "document/Doc.h"
#include "document/Par.h"
#include "document/Styles.h"
#include "foundation/MsgBox.h"
#include "foundation/NumEditControlsW.h"
#include "foundation/Options.h"
#include "foundation/ServiceBitmap.h"
#include "foundation/Units.h"
#include "panels/ListGallery.h"
#include "shell/FloatingToolbarForm.h"
#include "tests/TestSupport.h"
#include "tests/commands/CommandTestSupport.h"
#include "tests/files/WriterTestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

namespace qv {
namespace QV_FILE_NS {

// Builds level text from character codes. Codes such as 0 and 1 are placeholders for the numbers
// of levels 1 and 2, and a plain string literal would end at the first zero.
WideString W(std::initializer_list<int> Codes) {
    WideString S;
    for (int C : Codes) S += char16_t(C);
    return S;
}

TEST(ListLevelRules, NoneAndDecimalRoundTripKeepTheParenthesis) {
    TListLevel L;
    L.NumberStyle = nsDecimal;
    L.LevelText = W({0, ')'});
    // The last argument is the level's own placeholder code. Style none removes that placeholder
    // and leaves the rest of the text, so the way back only has to put it in front of the
    // parenthesis.
    SetLevelNumberStyle(L, nsNone, 0);
    EXPECT_EQ(L.LevelText, W({')'}));
    SetLevelNumberStyle(L, nsDecimal, 0);
    EXPECT_EQ(L.LevelText, W({0, ')'}));
}

TEST(ListLevelRules, OwnPlaceholderGoesBeforeATrailingSeparator) {
    const struct {
        WideString Text;
        char16_t Own;
        WideString Expected;
    } Cases[] = {
        {W({0, '.', 1, '.', 2, '.'}), 3, W({0, '.', 1, '.', 2, 3, '.'})},   // level 4: before the last full stop
        {W({0, '.', 1, '.'}), 2, W({0, '.', 1, '.', 2})},                   // level 3: appended
        {W({}), 0, W({0})},
        {W({'x', '.'}), 0, W({'x', '.', 0})},                               // a letter before: appended
        {W({'(', ')'}), 0, W({'(', 0, ')'})},
    };
    for (const auto& C : Cases) {
        TListLevel L;
        // Starting from none means that the text has no own placeholder yet, so the change to
        // decimal has to find a place for it.
        L.NumberStyle = nsNone;
        L.LevelText = C.Text;
        SetLevelNumberStyle(L, nsDecimal, C.Own);
        EXPECT_EQ(L.LevelText, C.Expected);
    }
}

TEST(ListLevelRules, DeletingTheOwnPlaceholderMeansNoneAndReinsertingMeansDecimal) {
    TListLevel L;
    L.NumberStyle = nsLowerLetter;
    L.LevelText = W({0, '.', 1, ')'});
    // The result is true in this test where the edit changed the number style, and false where
    // just the text changed.
    EXPECT_TRUE(LevelTextEdited(L, W({0, '.', ')'}), 1));
    EXPECT_EQ(L.NumberStyle, nsNone);
    // Between the full stop and the parenthesis, where the placeholder was deleted.
    int32_t Caret = 2;
    EXPECT_TRUE(InsertLevelPlaceholder(L, 1, Caret, 1));
    // The earlier lower-case letter style is not remembered: a reinserted placeholder starts as
    // decimal.
    EXPECT_EQ(L.NumberStyle, nsDecimal);
    EXPECT_EQ(L.LevelText, W({0, '.', 1, ')'}));
    EXPECT_EQ(Caret, 3);
    // A placeholder already present moves to the caret.
    Caret = 4;
    // Removing the placeholder at 0 shifts the insertion point from 4 to 3. The caret then stands
    // behind the inserted character, at 4 again.
    EXPECT_FALSE(InsertLevelPlaceholder(L, 0, Caret, 1));
    EXPECT_EQ(L.LevelText, W({'.', 1, ')', 0}));
    EXPECT_EQ(Caret, 4);
    // The text is capped.
    EXPECT_FALSE(LevelTextEdited(L, W({1}) + WideString(400, u'x'), 1));
    EXPECT_EQ(L.LevelText.size(), MaxLevelTextLength);
}

TEST(ListLevelRules, TextIndentMovesTheTextAndKeepsTheNumber) {
    TListLevel L;
    L.ParFormat = ClearParFormat;
    // The first-line indent is relative to the left indent, so the number stands at 720 - 360 =
    // 360.
    SetParFormatField(L.ParFormat, paFirstIndent, -360);
    SetParFormatField(L.ParFormat, paLeftIndent, 720);
    // Moving the text to 1080 has to lower the first-line indent to 360 - 1080 = -720, or the
    // number would move along with it.
    SetLevelTextIndent(L, 1080);
    EXPECT_EQ(GetParFormatField(L.ParFormat, paLeftIndent), 1080);
    EXPECT_EQ(GetParFormatField(L.ParFormat, paFirstIndent), -720);
    EXPECT_EQ(LevelNumberPosition(L), 360);
    // The opposite case: the left indent stays at 1080 and the first-line indent alone takes up
    // the change, 0 - 1080.
    SetLevelNumberPosition(L, 0);
    EXPECT_EQ(GetParFormatField(L.ParFormat, paFirstIndent), -1080);
    EXPECT_EQ(LevelTextIndent(L), 1080);
    // Indents that are not set count as 0, so the number stays at 0 and the first-line indent
    // becomes 0 - 500.
    TListLevel Unset;
    Unset.ParFormat = ClearParFormat;
    SetLevelTextIndent(Unset, 500);
    EXPECT_EQ(GetParFormatField(Unset.ParFormat, paFirstIndent), -500);
}

// A document of three list paragraphs with a fresh built-in gallery.
class ListFormFixture : public test::TCommandFixture {
protected:
    TInternalOptions SavedInternal;
    std::string SavedClipLib;
    std::unique_ptr<TDoc> Doc;
    TAutoList* List = nullptr;

    void SetUp() override {
        TCommandFixture::SetUp();
        SavedInternal = Options.Internal;
        SavedClipLib = Options.ClipLib.ClipLibFolder;
        // A path that does not exist keeps a clip library on the machine out of the tests.
        Options.ClipLib.ClipLibFolder = "/nonexistent/clip-library";
        // Drops the gallery left by an earlier test, so that the entry counts and positions used
        // below are those of the built-in one.
        FreeListGallery();
        LoadListGallery(true);
        Doc = test::TextDoc("one");
        Doc->SetSwitch(dsHeadless, false);   // a history to undo
        // The same stream is added twice, which gives the paragraphs "one", "two" and "two".
        test::TStreamBuilder B;
        B.AppendFormats().Run("two").Mark();
        test::AddStreamPar(*Doc, stMain, B);
        test::AddStreamPar(*Doc, stMain, B);
        List = Doc->AddList();
        // Kinds holds the bulleted lists at 0, the simple numbered ones at 1 and the outlines at
        // 2. The document gets its own copy of the first numbered entry, so editing it leaves the
        // gallery alone.
        List->AssignCopyingPictures(*ListGallery().Kinds[1][0], *Doc);
        // The third paragraph stays without a list. The last test relies on that.
        for (int P = 0; P < 2; ++P) SetParFormatField(Doc->Pars[size_t(P)]->ParFormat, paList, List->Ref());
        SetActiveDoc(Doc.get());
    }
    void TearDown() override {
        // The active document is cleared before it is destroyed, so that no global is left
        // pointing to it.
        SetActiveDoc(nullptr);
        Doc.reset();
        FreeListGallery();
        // These hooks belong to the installed dialog. Clearing them returns each test to the state
        // before InstallListFormatDialog.
        FormatCommandServices().ListFormatCommand = nullptr;
        SetStyleListFormatEditor(nullptr);
        ToolbarManagerHooks().DrawListGalleryItem = nullptr;
        ToolbarManagerHooks().UseListGalleryItem = nullptr;
        Options.Internal = SavedInternal;
        Options.ClipLib.ClipLibFolder = SavedClipLib;
        TCommandFixture::TearDown();
    }
    // Runs from the start of the first paragraph to the end of the last, so whole paragraphs are
    // covered.
    void Select(int32_t FromPar, int32_t ToPar) {
        Doc->Selection->SetSingleRange(FromPar, 0, ToPar, Doc->ParLength(ToPar));
    }
};

TEST_F(ListFormFixture, ApplyToIsDisabledForStyleListsAndWholeSelections) {
    // With nothing selected the choice is open and "whole list" (index 1) is preset.
    TApplyToChoices C = GetApplyToChoices(*Doc, List);
    EXPECT_EQ(C.Items, (std::vector<std::string>{"current paragraph", "whole list"}));
    EXPECT_TRUE(C.Enabled);
    EXPECT_EQ(C.Selected, 1);
    // The list has exactly these two paragraphs. Selecting both makes the two choices mean the
    // same, so the box is locked on the whole list.
    Select(0, 1);
    C = GetApplyToChoices(*Doc, List);
    EXPECT_EQ(C.Items[0], "selected paragraphs");
    EXPECT_FALSE(C.Enabled);
    EXPECT_EQ(C.Selected, 1);
    // Now one list paragraph is left out, so the choice matters again and the selected paragraphs
    // are preset.
    Select(0, 0);
    C = GetApplyToChoices(*Doc, List);
    EXPECT_TRUE(C.Enabled);
    EXPECT_EQ(C.Selected, 0);
    // A style that refers to the list locks the box too, this time on the first choice.
    TStyle* S = Doc->Styles->Add("Listed");
    SetParFormatField(S->ParFormat, paList, List->Ref());
    C = GetApplyToChoices(*Doc, List);
    EXPECT_FALSE(C.Enabled);
    EXPECT_EQ(C.Selected, 0);
}

TEST_F(ListFormFixture, DialogEditsTheNumberLevelThroughItsControls) {
    TListForm F(*Doc, List, 0, "List", lfoGallery | lfoNoListItem | lfoApplyTo, nullptr);
    EXPECT_EQ(F.windowTitle(), "List");
    // The tab follows the kind of the list passed in: 1 is the numbered tab.
    EXPECT_EQ(F.TabCtrl1->currentIndex(), 1);
    EXPECT_TRUE(F.NumPanel->isVisibleTo(&F));
    EXPECT_FALSE(F.BulPanel->isVisibleTo(&F));
    // "(None)" then decimal on "[1].".
    F.NumStyleCmbBx->setCurrentIndex(F.NumStyleCmbBx->findData(255));
    F.ControlChange(F.NumStyleCmbBx);
    EXPECT_EQ(F.Model.Current->Levels[0].LevelText, W({'.'}));
    // Without a number there is nothing to start counting from.
    EXPECT_FALSE(F.StartEdt->isEnabled());
    EXPECT_EQ(F.LevelTextEdt->Items(), W({'.'}));
    F.NumStyleCmbBx->setCurrentIndex(F.NumStyleCmbBx->findData(0));
    F.ControlChange(F.NumStyleCmbBx);
    EXPECT_EQ(F.Model.Current->Levels[0].LevelText, W({0, '.'}));
    EXPECT_TRUE(F.StartEdt->isEnabled());
    // Typing into the level text: the own placeholder deleted means "(None)".
    F.LevelTextEdt->setFocus();
    // The caret stands right behind the placeholder, which is a single item in the box, so one
    // Backspace removes it whole.
    F.LevelTextEdt->SetCaret(1);
    QKeyEvent Back(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
    // sendEvent returns after the box has handled the key, so the model can be checked at once.
    QApplication::sendEvent(F.LevelTextEdt, &Back);
    EXPECT_EQ(F.Model.Current->Levels[0].NumberStyle, nsNone);
    EXPECT_EQ(F.NumStyleCmbBx->currentData().toInt(), 255);
    EXPECT_FALSE(F.StartEdt->isEnabled());
    // "Indent paragraph text at": the text moves, the number stays at 360.
    F.ParTextEdt->SetTwips(1080);
    F.ControlChange(F.ParTextEdt);
    // The box keeps the length in the user's unit, so the twips may round a little.
    EXPECT_EQ(GetParFormatField(F.Model.Current->Levels[0].ParFormat, paLeftIndent), F.ParTextEdt->GetTwips());
    EXPECT_NEAR(LevelTextIndent(F.Model.Current->Levels[0]), 1080, 5);
    // The first-line indent made up for the move: about 1080 - 720 is still 360.
    EXPECT_EQ(LevelNumberPosition(F.Model.Current->Levels[0]), 360);
    // The apply-to box: nothing selected, so the whole list.
    EXPECT_TRUE(F.ApplyToCmbBx->isEnabled());
    EXPECT_EQ(F.ApplyTo(), 1);
}

TEST_F(ListFormFixture, OutlineLevelsSwitchBetweenBulletAndNumberTemplates) {
    TAutoList* Outline = Doc->AddList();
    Outline->Assign(*ListGallery().Kinds[2][1]);
    // Levels count from 0, so 3 opens the fourth level.
    TListForm F(*Doc, Outline, 3, "List", lfoGallery, nullptr);
    EXPECT_EQ(F.Model.Level, 3);
    EXPECT_TRUE(F.LevelPanel->isVisibleTo(&F));
    // Offers the three levels above and the level itself.
    EXPECT_EQ(F.PrevLvlNumCmbBx->count(), 4);
    // A copy, not a reference, because the switches below change the level in place.
    const TListLevel Before = F.Model.Current->Levels[3];
    F.BulletedRBtn->setChecked(true);
    F.ControlChange(F.BulletedRBtn);
    EXPECT_TRUE(IsBulletStyle(F.Model.Current->Levels[3].NumberStyle));
    EXPECT_TRUE(F.BulPanel->isVisibleTo(&F));
    F.NumberedRBtn->setChecked(true);
    F.ControlChange(F.NumberedRBtn);
    EXPECT_EQ(F.Model.Current->Levels[3].LevelText, Before.LevelText);
    // "Insert level number": level 2's placeholder at the caret.
    F.LevelTextEdt->SetCaret(0);
    F.PrevLvlNumCmbBx->setCurrentIndex(1);
    // Emitted by hand, because setting the index does not send this signal. Index 1 stands for
    // level 2, whose placeholder is the character 1.
    emit F.PrevLvlNumCmbBx->activated(1);
    EXPECT_EQ(F.Model.Current->Levels[3].LevelText.substr(0, 1), W({1}));
    // The box works like a command and returns to no selection, so the same level can be picked
    // twice running.
    EXPECT_EQ(F.PrevLvlNumCmbBx->currentIndex(), -1);
}

TEST_F(ListFormFixture, MixedSelectionShowsItsNoteAndATabStartsFromTheDefault) {
    // A position within the bulleted entries, counted from 0, so the bulleted tab should start
    // from Kinds[0][2].
    Options.Internal.DefBulList = 2;
    // The mixed value is a marker and not a list that can be read. IsRealList has to be checked
    // before Current is dereferenced.
    TListForm F(*Doc, MixedListValue(), 0, "List", lfoGallery | lfoApplyTo, nullptr);
    EXPECT_TRUE(F.NoListLbl->isVisibleTo(&F));
    EXPECT_TRUE(F.NoListLbl->text().startsWith("The document selection contains multiple lists"));
    EXPECT_FALSE(F.Model.KindChosen);
    EXPECT_EQ(F.Model.Current, MixedListValue());
    EXPECT_FALSE(F.ApplyToCmbBx->isVisibleTo(&F));
    // No kind is chosen yet, so the entries of all three kinds are shown. Choosing the bulleted
    // tab narrows them to 8.
    EXPECT_EQ(F.LstBx->count(), 20);
    F.TabCtrl1Change(0);
    ASSERT_TRUE(IsRealList(F.Model.Current));
    EXPECT_TRUE(F.Model.Current->SameFormat(*ListGallery().Kinds[0][2], 0));
    EXPECT_EQ(F.LstBx->count(), 8);
}

TEST_F(ListFormFixture, InvalidBoxesAreReportedInOrder) {
    TListForm F(*Doc, List, 0, "List", 0, nullptr);
    // Both boxes are made invalid at once, so the result shows which one is checked first.
    F.ParTextEdt->setText("x");
    F.NumPosEdt->setText("y");
    {
        // One answer is enough: validation stops at the first bad box, reports it and selects its
        // text for retyping.
        TMessageBoxScript Script({mrOk});
        EXPECT_FALSE(F.ValidateLevelBoxes());
        EXPECT_EQ(Script.Questions.size(), 1u);
        // The number position comes before the paragraph text indent.
        EXPECT_TRUE(F.NumPosEdt->hasSelectedText());
        EXPECT_FALSE(F.ParTextEdt->hasSelectedText());
    }
    // With the first box repaired, the next run reaches the paragraph text indent.
    F.NumPosEdt->SetTwips(360);
    {
        TMessageBoxScript Script({mrOk});
        EXPECT_FALSE(F.ValidateLevelBoxes());
        EXPECT_TRUE(F.ParTextEdt->hasSelectedText());
    }
    F.ParTextEdt->SetTwips(720);
    EXPECT_TRUE(F.ValidateLevelBoxes());
}

TEST_F(ListFormFixture, GalleryMovesAreLimitedToTheKind) {
    {
        TListForm F(*Doc, List, 0, "List", lfoGallery | lfoNoListItem, nullptr);
        ASSERT_EQ(F.LstBx->count(), 8);   // "(No list)" and the seven numbered entries
        F.LstBx->setCurrentRow(1);
        // 9505 moves an entry up and 9506 moves it down. Row 1 is the first numbered entry, with
        // just "(No list)" above it, so it cannot go up.
        EXPECT_FALSE(F.GalleryCommandEnabled(9505));
        EXPECT_TRUE(F.GalleryCommandEnabled(9506));
        F.LstBx->setCurrentRow(2);
        EXPECT_TRUE(F.GalleryCommandEnabled(9505));
        // The last of the seven entries, so there is no place further down.
        F.LstBx->setCurrentRow(7);
        EXPECT_FALSE(F.GalleryCommandEnabled(9506));
        F.LstBx->setCurrentRow(0);
        EXPECT_TRUE(F.GalleryCommandEnabled(9501));
        EXPECT_FALSE(F.GalleryCommandEnabled(9503));
    }
    // Without lfoNoListItem the rows start directly with the entries: 0 to 7 are bulleted and 8 is
    // the first numbered one. It has rows above it but may not move in among the bullets.
    TListForm All(*Doc, nullptr, 0, "List", lfoGallery, nullptr);
    ASSERT_EQ(All.LstBx->count(), 20);
    All.LstBx->setCurrentRow(8);   // the first numbered entry, after the bulleted ones
    EXPECT_FALSE(All.GalleryCommandEnabled(9505));
    All.LstBx->setCurrentRow(9);
    EXPECT_TRUE(All.GalleryCommandEnabled(9505));
}

TEST_F(ListFormFixture, GalleryEditsStayAfterCancelAndTheButtonReadsClose) {
    TListForm F(*Doc, List, 0, "List", lfoGallery | lfoNoListItem, nullptr);
    // 9508 restores the built-in gallery, so it stays disabled until something has been changed.
    EXPECT_FALSE(F.GalleryCommandEnabled(9508));
    // A changed start number makes a new format: added without a question.
    F.StartEdt->SetValue(3);
    F.ControlChange(F.StartEdt);
    {
        TMessageBoxScript Script({});
        F.RunGalleryCommand(9500);
        EXPECT_TRUE(Script.Questions.empty());
    }
    EXPECT_EQ(ListGallery().Kinds[1].size(), 8u);
    // The gallery has already been changed and leaving the dialog does not take that back, so the
    // button no longer promises to cancel.
    EXPECT_EQ(F.CancelButton()->text(), "Close");
    EXPECT_TRUE(F.GalleryCommandEnabled(9508));
    // The same again asks about the duplicate.
    {
        TMessageBoxScript Script({mrNo});
        F.RunGalleryCommand(9500);
        ASSERT_EQ(Script.Questions.size(), 1u);
        EXPECT_TRUE(test::Has(Script.Questions[0].Text, "already contains a list with identical formatting"));
    }
    EXPECT_EQ(ListGallery().Kinds[1].size(), 8u);
    // The default entry cannot be deleted; the one before it can.
    SetListGalleryDefault(ListGallery().Kinds[1][2]);
    // Kept as a pointer, since positions shift when an entry before it is deleted.
    TAutoList* Default = ListGallery().Kinds[1][2];
    F.RebuildGalleryList();
    // Row 0 is "(No list)", so row 3 is Kinds[1][2], the default. Deleting it is refused with a
    // message.
    F.LstBx->setCurrentRow(3);
    {
        TMessageBoxScript Script({mrOk});
        F.RunGalleryCommand(9504);
        ASSERT_EQ(Script.Questions.size(), 1u);
        EXPECT_TRUE(test::Has(Script.Questions[0].Text, "the default simple numbered list"));
    }
    // Row 2 is Kinds[1][1], just before the default.
    F.LstBx->setCurrentRow(2);
    {
        TMessageBoxScript Script({mrYes});
        F.RunGalleryCommand(9504);
    }
    EXPECT_EQ(ListGalleryDefaultEntry(1), Default);
    // The stored default is a position, so it has to drop from 2 to 1 to keep naming the same
    // entry.
    EXPECT_EQ(Options.Internal.DefNumList, 1);
    F.reject();
    // Seven built-in entries, one added and one deleted. Leaving through reject undoes neither.
    EXPECT_EQ(ListGallery().Kinds[1].size(), 7u);
    // Restoring asks first.
    {
        TMessageBoxScript Script({mrYes});
        F.RunGalleryCommand(9508);
    }
    EXPECT_EQ(ListGallery().Doc->Lists.size(), 20u);
}

TEST_F(ListFormFixture, AssociatingAStyleShowsOptionalMessage35) {
    TStyle* Other = Doc->Styles->Add("Other");
    // A second style that uses the list, so the dialog has a list style to offer for the
    // association.
    SetParFormatField(Other->ParFormat, paList, List->Ref());
    TStyle* Edited = Doc->Styles->Add("Edited");
    TGenerateListPreviewOptions O;
    O.Style = Edited;
    O.StyleIndex = Edited->Index();
    // Optional messages can be switched off in the options. Zeroing the entries lets the message
    // checked below appear.
    Options.Internal.OptMsgs.assign(Options.Internal.OptMsgs.size(), 0);
    TListForm F(*Doc, nullptr, 0, "\"Edited\" Style - List Format", lfoGallery | lfoNoListItem, &O);
    EXPECT_TRUE(F.NoListLbl->text().startsWith("This style currently has no list-formatting properties.\nList"));
    ASSERT_EQ(F.TabCtrl2->count(), 2);
    // The second tab shows the lists of the document instead of the gallery, and this document has
    // one.
    F.TabCtrl2->setCurrentIndex(1);
    ASSERT_EQ(F.LstBx->count(), 1);
    F.LstBx->setCurrentRow(0);
    EXPECT_TRUE(F.GalleryCommandEnabled(9520));
    // 9521 becomes available once 9520 has associated a list.
    EXPECT_FALSE(F.GalleryCommandEnabled(9521));
    {
        TMessageBoxScript Script({mrOk});
        F.RunGalleryCommand(9520);
        ASSERT_EQ(Script.Questions.size(), 1u);
        EXPECT_TRUE(test::Has(Script.Questions[0].Text, "associated the \"Edited\" style"));
    }
    EXPECT_EQ(F.Model.AssociatedList, List);
    EXPECT_TRUE(F.GalleryCommandEnabled(9521));
    TAutoList* Result = F.TakeResult(nullptr);
    // The result is the existing list itself and not a copy, so both styles share it.
    EXPECT_EQ(Result, List);
}

// The preview box of an outline too big for it offers the full-size preview at
// its bottom right corner, which then draws the whole list.
TEST_F(ListFormFixture, TruncatedPreviewOffersTheFullSizePreview) {
    TAutoList* Outline = Doc->AddList();
    Outline->AssignCopyingPictures(*ListGallery().Kinds[2][0], *Doc);
    TListForm F(*Doc, Outline, 0, "List", lfoGallery, nullptr);
    F.show();
    // Paints the box right away. The hit test that follows needs the outcome of the painting,
    // namely whether the list fitted.
    F.PreviewPntBx->grab();
    const QPoint Inside = F.PreviewPntBx->mapToGlobal(F.PreviewPntBx->rect().center());
    TPoint Button{}, Anchor{};
    TPreviewItem Item;
    ASSERT_TRUE(F.PreviewHitTest(false, TPoint{Inside.x(), Inside.y()}, Button, Item, Anchor));
    // QRect::bottomRight lies one pixel inside the true edge, hence the added point. The hit test
    // works in screen coordinates.
    const QPoint Corner = F.PreviewPntBx->mapToGlobal(F.PreviewPntBx->rect().bottomRight() + QPoint(1, 1));
    EXPECT_EQ(Button.X, Corner.x() - ScaleToUIFont(32));
    EXPECT_EQ(Button.Y, Corner.y() - ScaleToUIFont(32));
    EXPECT_GT(Item.Rect.Bottom, F.PreviewPntBx->height()) << "room for all nine levels";
    TServiceBitmap Full(Item.Rect.Right, Item.Rect.Bottom);
    // The pixel memory has to exist before it is filled and drawn on.
    Full.AllocateBits();
    Full.FillArea(0, 0, Full.Width, Full.Height, RGB(255, 255, 255));
    F.PaintFullPreview(Full, Item);
    // Drawing goes through the device context and has to be finished before the pixels are read
    // directly.
    Full.DC.Flush();
    int Dark = 0;
    // The comparison yields 0 or 1, so the sum counts the pixels whose lowest colour byte is below
    // 0x60. On the white ground these come from the drawn text.
    for (int32_t I = 0; I < Full.Width * Full.Height; ++I) Dark += (Full.Bits()[I] & 0xFF) < 0x60;
    EXPECT_GT(Dark, 100) << "the nine levels are drawn";
    // A simple list fits: nothing offered.
    TListForm Simple(*Doc, List, 0, "List", lfoGallery, nullptr);
    Simple.show();
    Simple.PreviewPntBx->grab();
    const QPoint SimpleInside = Simple.PreviewPntBx->mapToGlobal(Simple.PreviewPntBx->rect().center());
    EXPECT_FALSE(Simple.PreviewHitTest(false, TPoint{SimpleInside.x(), SimpleInside.y()}, Button, Item, Anchor));
}

// The List command applies the dialog's list to the whole list as one edit that
// undoes exactly.
TEST_F(ListFormFixture, ListCommandIsOneUndoableEdit) {
    InstallListFormatDialog();
    TAutoList Before;
    Before.Assign(*List);
    // The command does not return until its modal dialog closes. A zero timer queued beforehand
    // fires inside the dialog's event loop and works the controls there.
    QTimer::singleShot(0, [] {
        auto* F = qobject_cast<TListForm*>(QApplication::activeModalWidget());
        if (!F) return;
        F->NumStyleCmbBx->setCurrentIndex(F->NumStyleCmbBx->findData(3));
        F->ControlChange(F->NumStyleCmbBx);
        // Applies the change to the whole list. OK then closes the dialog and lets the command go
        // on.
        F->ApplyToCmbBx->setCurrentIndex(1);
        F->Buttons->Buttons[0]->Click();
    });
    // The numbers are brought up to date before the snapshot, so that a later update cannot show
    // up as a difference after the undo.
    Doc->UpdateListNumbers();
    const std::string Rtf = test::WriteToMemory(*Doc);
    const size_t Steps = Doc->UndoList.size();
    FormatCommandServices().ListFormatCommand();
    EXPECT_EQ(List->Levels[0].NumberStyle, nsUpperLetter);
    EXPECT_EQ(Doc->UndoList.size(), Steps + 1);
    Doc->Undo(true);
    EXPECT_EQ(test::WriteToMemory(*Doc), Rtf);
    EXPECT_TRUE(List->SameFormat(Before, 0));
    // Undo has to restore the link to the same list object, not to an equal copy.
    EXPECT_EQ(Doc->Pars[0]->List(), List);
}

TEST_F(ListFormFixture, AGalleryItemClickedOnceAppliesOnOk) {
    // Format > Bullets and Numbering on a paragraph without a list: one click on
    // a gallery entry, then OK.
    InstallListFormatDialog();
    Doc->ClearSelection(0);
    // Puts the caret in the third paragraph, the one the fixture left without a list.
    Doc->Caret = TDocPos{2, 0, 0, 0};
    TAutoList* Chosen = nullptr;
    QTimer::singleShot(0, [&Chosen] {
        auto* F = qobject_cast<TListForm*>(QApplication::activeModalWidget());
        if (!F) return;
        QListWidget* Gallery = F->LstBx;
        ASSERT_GT(Gallery->count(), 2);
        // Each item carries a pointer to its gallery entry. The entry belongs to the gallery, so
        // it can still be compared after the dialog has gone.
        Chosen = static_cast<TAutoList*>(Gallery->item(2)->data(Qt::UserRole).value<void*>());
        // Item views receive mouse events on their viewport, and visualItemRect is given in its
        // coordinates.
        QTest::mouseClick(Gallery->viewport(), Qt::LeftButton, {}, Gallery->visualItemRect(Gallery->item(2)).center());
        ASSERT_EQ(Gallery->currentRow(), 2);
        F->Buttons->Buttons[0]->Click();
    });
    FormatCommandServices().ListFormatCommand();
    ASSERT_TRUE(Chosen);
    const TAutoList* Applied = Doc->Pars[2]->List();
    ASSERT_TRUE(Applied) << "the clicked entry is not applied";
    // Start numbers are left out of the comparison: what matters is that the document's list has
    // the format of the clicked entry.
    EXPECT_TRUE(Applied->SameFormat(*Chosen, lcIgnoreStartNumbers));
}

} // namespace QV_FILE_NS
} // namespace qv
