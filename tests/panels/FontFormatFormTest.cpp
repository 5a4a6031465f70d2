// The Font Format dialog: its record logic (the couplings between slots), the
// form driven through its controls on records built here, and the Font command
// applying what the dialog hands back as one undoable edit.
#include "commands/ColorPalForm.h"
#include "panels/FontFormatForm.h"
#include "panels/ScaleFontForm.h"

#include "commands/CheckedState.h"
#include "commands/FontCommands.h"
#include "commands/FormatCommandServices.h"
#include "document/FormattingEdits.h"
#include "files/DocOpen.h"
#include "foundation/FontManager.h"
#include "foundation/MsgBox.h"
#include "panels/NumBoxAccess.h"
#include "foundation/Options.h"
#include "tests/SharedGraphics.h"
#include "tests/commands/CommandTestSupport.h"
#include "tests/document/EditTestSupport.h"
#include "tests/files/WriterTestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

// Character formatting is checked at three depths: free functions that change slots of a
// TCharFormat, dialog forms clicked and typed into without being shown, and command 12000 run on a
// small RTF document. A record goes into a form, its controls change the form's copy, and Result()
// hands a record back in which UnsetInt32 marks a slot without a value. Sizes count half-points
// and spacing counts twentieths of a point, so 24 shows as 12 and 20 as 1 pt. The format brush,
// preview text, remembered page and last scaling percentage outlive a form, so the fixtures and
// tests here reset or restore them.
QV_TEST_SHARED_GRAPHICS();

namespace qv {
namespace QV_FILE_NS {

TCharFormat AllUnset() {
    TCharFormat F;
    CharFormatClear(F);
    return F;
}

// An installed face, so that the name needs no question.
std::string InstalledFace() {
    // Takes the first name the font manager lists, so the face differs between machines; tests
    // compare with this function rather than a fixed name. An empty list falls back to Arial.
    TNameList Names;
    FontManager().FillFontNameList(Names);
    return Names.empty() ? std::string("Arial") : Names.front().first;
}

// The known starting record: 12 pt text in automatic colour. The colour is pinned because the
// emboss and shadow checks expect to come back to FontAutoColor.
TCharFormat Plain() {
    TCharFormat F = DefaultCharFormat;
    F[csFont] = FontManager().FindOrAddFont(InstalledFace(), 0, false);
    F[csSize] = 24;
    F[csTextColor] = FontAutoColor;
    return F;
}

// Clicks a check box the way the user does (the toolkit cycles its states).
void Click(QCheckBox* Box) { QTest::mouseClick(Box, Qt::LeftButton, {}, QPoint(4, Box->height() / 2)); }

// Setting the index from code does not make Qt emit activated, which is reserved for a user's
// choice, so it is emitted by hand for handlers that listen to it.
void Choose(QComboBox* Box, int Index) {
    Box->setCurrentIndex(Index);
    emit Box->activated(Index);
}

// ---------------------------------------------------------------------------
// The record logic

TEST(FontFormatLogic, CouplingsBetweenSlots) {
    // One record runs through all the steps below, so each step starts from what the previous ones
    // left and their order matters.
    TCharFormat F = Plain();
    FontSetCheck(F, csScript, ckOn, 0, 1);
    FontSetCheck(F, csScript, ckOn, 0, 2);   // subscript over superscript
    EXPECT_EQ(F[csScript], 2);
    // Superscript and subscript share one slot, 1 for the first and 2 for the second. The last
    // argument says which of the two values a box stands for, so with 2 stored the box for 1 reads
    // as off.
    EXPECT_EQ(FontCheckStateOf(F, csScript, 1), ckOff);
    EXPECT_EQ(FontCheckStateOf(F, csScript, 2), ckOn);
    FontSetCheck(F, csScript, ckOff, 0, 1);  // unchecking the unchecked one keeps subscript
    EXPECT_EQ(F[csScript], 2);

    FontSetCheck(F, csEmboss, ckOn, 0);
    EXPECT_EQ(F[csTextColor], FontWhite);
    FontSetCheck(F, csEmboss, ckOff, 0);
    EXPECT_EQ(F[csTextColor], FontAutoColor);
    FontSetCheck(F, csEngrave, ckOn, 0);
    EXPECT_EQ(F[csEmboss], 0);
    // Engraving is still on from the step above, so its 0 afterwards is the shadow's doing.
    FontSetCheck(F, csShadow, ckOn, 0);
    EXPECT_EQ(F[csEngrave], 0);
    EXPECT_EQ(F[csEmboss], 0);
    EXPECT_EQ(F[csTextColor], FontAutoColor);   // white text would vanish under a shadow

    FontSetCheck(F, csStrike, ckOn, 0);
    FontSetCheck(F, csDoubleStrike, ckOn, 0);
    EXPECT_EQ(F[csStrike], 0);
    FontSetCheck(F, csSmallCaps, ckOn, 0);
    FontSetCheck(F, csAllCaps, ckOn, 0);
    EXPECT_EQ(F[csSmallCaps], 0);
    // A grayed state means the value is undetermined, and that spreads to the partner: small caps
    // goes from 0 to unset, not to off.
    FontSetCheck(F, csAllCaps, ckGrayed, fdoAllowUndefined);
    EXPECT_EQ(F[csSmallCaps], UnsetInt32);

    // Plain() set a size of 24, so it has to be unset to reach the fallback.
    F[csSize] = UnsetInt32;
    FontSetCheck(F, csKerning, ckOn, 0);
    EXPECT_EQ(F[csKerning], 20);   // 10 pt when the size is unset
}

TEST(FontFormatLogic, SpacingAndPositionKinds) {
    TCharFormat F = Plain();
    // The sign of the slot carries the kind: above zero is expanded (1), below zero is compressed
    // (2). From 0 there is no amount to keep, so choosing a kind gives 20, which is 1 pt.
    F[csSpacing] = 0;
    FontSetSpacingKind(F, 1);
    EXPECT_EQ(F[csSpacing], 20);
    FontSetSpacingKind(F, 2);
    EXPECT_EQ(F[csSpacing], -20);
    // An existing amount survives a change of kind and only its sign turns: -45 becomes 45.
    F[csSpacing] = -45;
    FontSetSpacingKind(F, 1);
    EXPECT_EQ(F[csSpacing], 45);
    EXPECT_EQ(FontSpacingKind(F), 1);
    // An unset slot has kind -1, the index of a combo box with nothing selected. Choosing a kind
    // then supplies a default amount.
    F[csOffset] = UnsetInt32;
    EXPECT_EQ(FontOffsetKind(F), -1);
    FontSetOffsetKind(F, 2);
    EXPECT_EQ(F[csOffset], -3);
    // Each blank becomes a no-break space, three more pad either side, and seven underscores close
    // each end. No-break spaces give the preview no place to wrap.
    EXPECT_EQ(FontPreviewLine(u"a b"), u"_______\u00A0\u00A0\u00A0a\u00A0b\u00A0\u00A0\u00A0_______");
}

// ---------------------------------------------------------------------------
// The form

class FontFormatForm : public ::testing::Test {
protected:
    TFormatBrush SavedBrush;
    bool SavedLoaded = false;
    // The brush is shared by the whole program, so it is saved before CharLoaded is cleared. With
    // nothing loaded, a new form starts with Paste disabled.
    void SetUp() override {
        SavedBrush = FormatBrush();
        SavedLoaded = FormatBrushState().CharLoaded;
        FormatBrushState().CharLoaded = false;
        TFontFormatForm::RememberedPage = 0;
    }
    // Also empties the preview text, which one test fills; otherwise it would carry over into the
    // next form's sample.
    void TearDown() override {
        FormatBrush() = SavedBrush;
        FormatBrushState().CharLoaded = SavedLoaded;
        FontPreviewText.clear();
        TFontFormatForm::RememberedPage = 0;
    }
};

TEST_F(FontFormatForm, EverySlotUnsetWithUndefinedValuesAllowed) {
    TFontFormatForm F(AllUnset(), fdoAllowUndefined, 0);
    EXPECT_EQ(F.windowTitle(), "Font Format");
    for (QCheckBox* Box : {F.BChkBx, F.IChkBx, F.StrikeChkBx, F.SupChkBx, F.SubChkBx, F.ShadChkBx, F.KernChkBx})
        EXPECT_EQ(Box->checkState(), Qt::PartiallyChecked) << Box->text().toStdString();
    for (QLineEdit* Box : std::initializer_list<QLineEdit*>{F.FontEdt, LineEditOf(F.FontSizeEdt), LineEditOf(F.CharScaleUpDnEdt),
                                                            LineEditOf(F.IntervalValUpDnEdt), LineEditOf(F.LocatValUpDnEdt), LineEditOf(F.KernEdt)})
        EXPECT_TRUE(Box->text().isEmpty()) << Box->metaObject()->className();
    // No entry is selected, since neither normal, expanded nor compressed would be true of an
    // unset spacing.
    EXPECT_EQ(F.IntervalTypeCmbBx->currentIndex(), -1);
    EXPECT_TRUE(F.UColorCmbBx->isEnabled());
    F.Buttons->Buttons[0]->Click();
    EXPECT_EQ(F.ModalResult(), mrOk);
    // Accepting an untouched form must give back a clear record. If filling the controls wrote
    // values into the slots, the caller would take them for choices of the user.
    EXPECT_TRUE(CharFormatIsClear(F.Result()));
}

TEST_F(FontFormatForm, AnEmptyFontNameIsRefusedUnlessItCameInUnset) {
    TFontFormatForm F(Plain(), 0, 0);
    EXPECT_EQ(F.FontEdt->text().toStdString(), InstalledFace());
    F.FontEdt->selectAll();
    QTest::keyClick(F.FontEdt, Qt::Key_Delete);
    {
        // The script holds one answer, mrOk, and keeps the question asked so that its text can be
        // compared.
        TMessageBoxScript Script({mrOk});
        F.Buttons->Buttons[0]->Click();
        ASSERT_EQ(Script.Questions.size(), 1u);
        EXPECT_EQ(Script.Questions[0].Text, "Font name cannot be blank.");
    }
    // The refused OK leaves the form without a result, so the user can still correct the name.
    EXPECT_EQ(F.ModalResult(), mrNone);

    // An empty box is legitimate here because the name came in unset; it goes back unset, even
    // though undefined values were not allowed in the options.
    TCharFormat NoFont = Plain();
    NoFont[csFont] = UnsetInt32;
    TFontFormatForm Mixed(NoFont, 0, 0);
    Mixed.Buttons->Buttons[0]->Click();
    EXPECT_EQ(Mixed.ModalResult(), mrOk);
    EXPECT_EQ(Mixed.Result()[csFont], UnsetInt32);
}

TEST_F(FontFormatForm, CheckBoxesFollowTheCouplings) {
    TFontFormatForm F(Plain(), 0, 0);
    Click(F.SupChkBx);
    EXPECT_EQ(F.Format()[csScript], 1);
    Click(F.SubChkBx);
    EXPECT_FALSE(F.SupChkBx->isChecked());
    EXPECT_TRUE(F.SubChkBx->isChecked());
    EXPECT_EQ(F.Format()[csScript], 2);
    Click(F.EmbossChkBx);
    EXPECT_EQ(F.Format()[csTextColor], FontWhite);
    // The record and the colour box are checked separately, as a coupling has to reach the control
    // as well as the slot.
    EXPECT_EQ(F.ColorCmbBx->Value(), uint32_t(FontWhite));
    Click(F.EmbossChkBx);
    EXPECT_EQ(F.Format()[csTextColor], FontAutoColor);
    // Embossing goes on again so that the shadow has something to clear.
    Click(F.EmbossChkBx);
    Click(F.ShadChkBx);
    EXPECT_FALSE(F.EmbossChkBx->isChecked());
    EXPECT_FALSE(F.EngraveChkBx->isChecked());
    EXPECT_EQ(F.Format()[csEmboss], 0);
}

TEST_F(FontFormatForm, ExpandedAndCompressedSpacingShowPoints) {
    TCharFormat In = Plain();
    In[csSpacing] = 0;
    TFontFormatForm F(In, 0, 0);
    Choose(F.IntervalTypeCmbBx, 1);
    EXPECT_EQ(F.Format()[csSpacing], 20);
    EXPECT_EQ(LineEditOf(F.IntervalValUpDnEdt)->text(), "1 pt");
    Choose(F.IntervalTypeCmbBx, 2);
    EXPECT_EQ(LineEditOf(F.IntervalValUpDnEdt)->text(), "-1 pt");
    // A positive value typed while "Compressed" shows makes the list say "Expanded".
    LineEditOf(F.IntervalValUpDnEdt)->selectAll();
    QTest::keyClicks(LineEditOf(F.IntervalValUpDnEdt), "2");
    EXPECT_EQ(F.Format()[csSpacing], 40);
    EXPECT_EQ(F.IntervalTypeCmbBx->currentIndex(), 1);
}

TEST_F(FontFormatForm, SizesInAndOutOfTheList) {
    TCharFormat In = Plain();
    // 23 half-points are 11.5 pt, a size without a row in the list, so the box shows it while no
    // row is selected.
    In[csSize] = 23;
    TFontFormatForm F(In, 0, 0);
    EXPECT_EQ(F.FontSizeLstBx->currentRow(), -1);
    EXPECT_EQ(LineEditOf(F.FontSizeEdt)->text(), "11.5");
    LineEditOf(F.FontSizeEdt)->selectAll();
    // Typing a listed size selects its row too: "12" is stored as 24 and the list moves to 12.
    QTest::keyClicks(LineEditOf(F.FontSizeEdt), "12");
    EXPECT_EQ(F.Format()[csSize], 24);
    ASSERT_GE(F.FontSizeLstBx->currentRow(), 0);
    EXPECT_EQ(F.FontSizeLstBx->currentItem()->text(), "12");
    LineEditOf(F.FontSizeEdt)->selectAll();
    QTest::keyClicks(LineEditOf(F.FontSizeEdt), "2000");
    {
        TMessageBoxScript Script({mrOk});
        F.Buttons->Buttons[0]->Click();
        ASSERT_EQ(Script.Questions.size(), 1u);
    }
    EXPECT_EQ(F.ModalResult(), mrNone);
}

TEST_F(FontFormatForm, LongSampleStaysOnOneLine) {
    // Set before the form is built, and far longer than the preview is wide.
    FontPreviewText = u"a long selection of many words that would never fit the preview's width in one line of text";
    TFontFormatForm F(Plain(), 0, 0);
    EXPECT_EQ(F.PreviewSample(), FontPreviewText);
    EXPECT_EQ(F.PreviewLines(), 1);
    const QImage& Image = F.PreviewImage();
    int Ink = 0;
    // Counts the pixels that are not white, leaving out the one-pixel edge so that a frame does
    // not count as text. A single line would also be reported for an empty picture; the ink shows
    // that something was drawn.
    for (int Y = 1; Y < Image.height() - 1; ++Y)
        for (int X = 1; X < Image.width() - 1; ++X) Ink += QColor(Image.pixel(X, Y)) != QColor(Qt::white);
    EXPECT_GT(Ink, 100);
}

TEST_F(FontFormatForm, LanguageComesBackUnsetAndCopyPasteUseTheStore) {
    TCharFormat In = Plain();
    // A real language goes in so that the unset slot in the result, checked last, shows that the
    // form drops it.
    In[csLanguage] = 1033;
    In[csBold] = 1;
    TFontFormatForm F(In, 0, 0);
    EXPECT_FALSE(F.PasteBtn->isEnabled());
    F.CopyClick();
    EXPECT_TRUE(FormatBrushState().CharLoaded);
    EXPECT_EQ(FormatBrush().CharFormat[csBold], 1);
    EXPECT_TRUE(F.PasteBtn->isEnabled());
    // Bold is switched off after the copy, so its return can only come from the paste.
    Click(F.BChkBx);
    EXPECT_EQ(F.Format()[csBold], 0);
    F.PasteClick();
    EXPECT_EQ(F.Format()[csBold], 1);
    EXPECT_TRUE(F.BChkBx->isChecked());
    EXPECT_EQ(F.Result()[csLanguage], UnsetInt32);
}

TEST_F(FontFormatForm, ClearUnsetsTheSlotOfItsControl) {
    TFontFormatForm F(Plain(), fdoAllowUndefined, 0);
    ASSERT_NE(F.UndefMenu, nullptr);
    // The control passed in decides the slot: the size box clears csSize, and the font list below
    // clears csFont and empties the name box beside it.
    F.ClearSlotOf(LineEditOf(F.FontSizeEdt));
    EXPECT_EQ(F.Format()[csSize], UnsetInt32);
    EXPECT_TRUE(LineEditOf(F.FontSizeEdt)->text().isEmpty());
    F.ClearSlotOf(F.FontLstBx);
    EXPECT_EQ(F.Format()[csFont], UnsetInt32);
    EXPECT_TRUE(F.FontEdt->text().isEmpty());
    F.Pages->setCurrentIndex(1);
    F.Buttons->Buttons[0]->Click();
    EXPECT_EQ(TFontFormatForm::RememberedPage, 1);
    // A second form with a fresh record opens on page 1, since the page is kept in a static member
    // and not in the form.
    TFontFormatForm Again(Plain(), 0, 0);
    EXPECT_EQ(Again.Pages->currentIndex(), 1);
}


TEST(ScaleFontForm, StartsAtTheLastPercentageAndIgnoresHundred) {
    // The percentage is a program option, so it is saved here and put back on the last line.
    const int32_t Saved = Options.Internal.LastFntScaleFactor;
    Options.Internal.LastFntScaleFactor = 150;
    {
        TScaleFontForm F;
        EXPECT_EQ(F.windowTitle(), "Proportional Font Scaling");
        EXPECT_EQ(F.Percent(), 150);
        // OK accepts 100 and it is remembered as the last percentage, yet the result is false, so
        // the caller has nothing to scale.
        LineEditOf(F.PercentageUpDnEdt)->setText("100");
        F.Buttons->Buttons[0]->Click();
        int32_t Percent = 0;
        EXPECT_FALSE(ScaleFontDialogResult(F, Percent));   // 100 changes nothing
        EXPECT_EQ(Options.Internal.LastFntScaleFactor, 100);
    }
    {
        TScaleFontForm F;
        // Zero is refused with one message and the form stays usable: the same form then accepts
        // 250.
        LineEditOf(F.PercentageUpDnEdt)->setText("0");
        {
            TMessageBoxScript Script({mrOk});
            F.Buttons->Buttons[0]->Click();
            EXPECT_EQ(Script.Questions.size(), 1u);
        }
        EXPECT_EQ(F.ModalResult(), mrNone);
        LineEditOf(F.PercentageUpDnEdt)->setText("250");
        F.Buttons->Buttons[0]->Click();
        int32_t Percent = 0;
        EXPECT_TRUE(ScaleFontDialogResult(F, Percent));
        EXPECT_EQ(Percent, 250);
    }
    Options.Internal.LastFntScaleFactor = Saved;
}

// ---------------------------------------------------------------------------
// Through the Font command: one undoable edit

class FontDialogCommand : public test::TCommandFixture {
protected:
    std::unique_ptr<TDoc> Doc;
    void SetUp() override {
        TCommandFixture::SetUp();
        InstallFontCommands();
        ClearFormatBrush();
    }
    // The active document is unset before the document is destroyed, so that no pointer to a
    // deleted document remains. The services are reset to drop the dialog function a test
    // installed.
    void TearDown() override {
        SetActiveDoc(nullptr);
        Doc.reset();
        FormatCommandServices() = TFormatCommandServices{};
        ClearFormatBrush();
        TCommandFixture::TearDown();
    }
};

TEST_F(FontDialogCommand, OkIsOneUndoStep) {
    Doc = test::MakeEditableDoc();
    ASSERT_TRUE(OpenRtfText(*Doc, "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs24 abc def\\par}"));
    Doc->SetSwitch(dsHeadless, false);
    SetActiveDoc(Doc.get());
    Doc->SelectRange(0, 0, 0, 3, 0);
    // Stands in for the modal dialog: a real form is built on the command's record, driven and
    // accepted. The record is overwritten only after mrOk; returning false reports a cancel.
    FormatCommandServices().RunFontFormatDialog = [](TCharFormat& Format, bool, int32_t Help) {
        TFontFormatForm Form(Format, 0, Help);
        Click(Form.IChkBx);
        LineEditOf(Form.FontSizeEdt)->selectAll();
        QTest::keyClicks(LineEditOf(Form.FontSizeEdt), "18");
        Form.Buttons->Buttons[0]->Click();
        if (Form.ModalResult() != mrOk) return false;
        Format = Form.Result();
        return true;
    };
    ASSERT_TRUE(CommandManager().IsEnabled(12000));
    const std::string Before = test::WriteToMemory(*Doc);
    // Italic and size change together, so a count that grows by exactly one shows that they share
    // an undo step.
    const size_t Steps = Doc->UndoList.size();
    CommandManager().ExecuteCommand(12000);
    ASSERT_EQ(Doc->UndoList.size(), Steps + 1);
    TDocPos Pos;
    // Offset 1 lies in the selected "abc", where 18 pt is stored as 36. Offset 5, checked next,
    // lies in "def" and must stay upright.
    MakePos(0, 1, Pos);
    EXPECT_EQ(Doc->GetCharFormatAt(Pos)[csItalic], 1);
    EXPECT_EQ(Doc->GetCharFormatAt(Pos)[csSize], 36);
    MakePos(0, 5, Pos);
    EXPECT_EQ(Doc->GetCharFormatAt(Pos)[csItalic], 0);
    Doc->Undo(true);
    // Comparing the whole written document catches any leftover the undo missed, not just the two
    // slots checked above.
    EXPECT_EQ(test::WriteToMemory(*Doc), Before);
}

} // namespace QV_FILE_NS
} // namespace qv
