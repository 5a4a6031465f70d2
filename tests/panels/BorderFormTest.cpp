// The Paragraph Borders & Shading dialog: widths in points, group buttons,
// clicking, removing and picking up borders, the hints, the result of OK, and
// the Border Spacing dialog; the Borders command as one undoable edit.
#include "panels/BorderForm.h"

#include "commands/ColorPalForm.h"
#include "commands/FormatCommandServices.h"
#include "commands/ParagraphCommands.h"
#include "files/DocOpen.h"
#include "foundation/BaseForm.h"
#include "foundation/MsgBox.h"
#include "panels/NumBoxAccess.h"
#include "tests/commands/CommandTestSupport.h"
#include "tests/document/EditTestSupport.h"
#include "tests/files/WriterTestSupport.h"

#include <QComboBox>
#include <QImage>

#include <algorithm>

#include <QLineEdit>

#include <gtest/gtest.h>

namespace qv {
namespace QV_FILE_NS {

// Drives the Paragraph Borders & Shading and Border Spacing dialogs through their own handlers and
// reads back the borders they hold. A border set enters the form as an index from
// FindOrAddBorderSet, and BordersDialogResult turns the form's state back into an index and a
// shading colour. The store behind those indices is shared, so the BorderForm fixture empties it
// and puts it back later. Time is the fixture's Now, moved by hand between press and click. The
// last case runs the real command with the dialog supplied as a service, and undoes it.
constexpr int32_t Auto = int32_t(0xFF000000);
// The low byte of a colour is its red part, so this value is red and not blue.
constexpr int32_t Red = 0x0000FF;

TPoint CentreOf(const TRect& R) { return TPoint{(R.Left + R.Right) / 2, (R.Top + R.Bottom) / 2}; }

TEST(BorderLogic, WidthsInPoints) {
    // A point has 20 twips. Whole, half and quarter points are written as fractions (45 is 2 1/4),
    // other widths as decimals: 7 / 20 gives 0.35.
    const std::pair<int32_t, const char*> Cases[] = {{5, "1/4"}, {10, "1/2"}, {30, "1 1/2"}, {45, "2 1/4"},
                                                     {60, "3"},  {7, "0.35"}, {20, "1"}};
    for (const auto& [Twips, Text] : Cases) EXPECT_EQ(FormatTwipsAsPoints(Twips), Text) << Twips;
    TBorderRecord B;
    B.Type = btSingle;
    B.Width = 7;
    B.Color = 0;
    // The first 16 characters reach just past the line break, so the wording of the colour part is
    // left open.
    EXPECT_EQ(BorderHint(B, false).substr(0, 16), "Width: 0.35 pt\rC");
    // An unset type is not the same as btNone: it means the border is not known. The second
    // argument picks the wording for that state.
    B.Type = UnsetInt32;
    EXPECT_EQ(BorderHint(B, true), "No border specified");
    EXPECT_EQ(BorderHint(B, false), "Mix of different border types");
    B.Type = btNone;
    EXPECT_EQ(BorderHint(B, false), "No border");
}

// The picture driven through the form: the mouse moves onto a border's band
// and clicks it; the clock is the command manager's.
class BorderForm : public test::TCommandFixture {
protected:
    TBorderStore SavedStore;
    void SetUp() override {
        TCommandFixture::SetUp();
        SavedStore = BorderStore();
        // Starting with an empty store keeps sets added by other cases out of the indices used
        // here.
        BorderStore() = TBorderStore{};
    }
    void TearDown() override {
        BorderStore() = SavedStore;
        TCommandFixture::TearDown();
    }
    // Click takes no position: it acts on the border made hot by the last move, hence the order
    // move, press, wait, click. A failed assertion in here leaves this helper but not the test
    // that called it.
    void ClickOn(TBorderForm& F, int Side, uint32_t HeldMs = 100) {
        F.MouseMove(CentreOf(F.HotRects()[size_t(Side)]));
        ASSERT_EQ(F.Hot(), Side);
        F.MouseDown();
        Now += HeldMs;
        F.Click();
    }
};

TEST_F(BorderForm, MixedSelectionSetsAllFiveAtOnce) {
    TBorderForm F(UnsetInt32, UnsetInt32, true);
    EXPECT_EQ(F.windowTitle(), "Paragraph Borders & Shading");
    EXPECT_EQ(F.ChosenWidth(), 10);
    // There is no spacing to set while no border is known to exist; the button comes alive once
    // the click has set them.
    EXPECT_FALSE(F.SpaceBtn->isEnabled());
    F.MouseMove(CentreOf(F.HotRects()[bsTop]));
    EXPECT_EQ(BorderHint(F.Set().Borders[F.Hot()], F.AllowUndefined()), "No border specified");
    // With all borders unset a click on the top one fills the other four too, so no border stays
    // unset beside one that is set.
    ClickOn(F, bsTop);
    for (const TBorderRecord& B : F.Set().Borders) {
        EXPECT_EQ(B.Type, btSingle);
        EXPECT_EQ(B.Width, 10);
        EXPECT_EQ(B.Color, Auto);
    }
    EXPECT_TRUE(F.SpaceBtn->isEnabled());
}

TEST_F(BorderForm, ClickingTheChosenBorderTogglesIt) {
    TBorderSet Set;
    InitBorderSet(Set);
    // The record holds width, type, colour and distance in that order. Width 10 and the automatic
    // colour are also what the form starts with, so this border already equals the chosen one and
    // a click takes it off.
    Set.Borders[bsLeft] = TBorderRecord{10, btSingle, Auto, 80, {0, 0, 0}};
    TBorderForm F(FindOrAddBorderSet(Set), Auto, false);
    ClickOn(F, bsLeft);
    EXPECT_EQ(F.Set().Borders[bsLeft].Type, btNone);
    ClickOn(F, bsLeft);
    EXPECT_EQ(F.Set().Borders[bsLeft].Type, btSingle);
    EXPECT_EQ(F.Set().Borders[bsLeft].Width, 10);
    // Here the set was known from the start, so the click on the left border leaves the others
    // alone.
    EXPECT_EQ(F.Set().Borders[bsTop].Type, btNone);
}

TEST_F(BorderForm, HoldingTheButtonPicksABorderUp) {
    TBorderSet Set;
    InitBorderSet(Set);
    Set.Borders[bsBottom] = TBorderRecord{60, btSingle, Red, 20, {0, 0, 0}};
    TBorderForm F(FindOrAddBorderSet(Set), Auto, false);
    EXPECT_EQ(F.ChosenWidth(), 10);
    // 1001 ms is just over the limit: the press counts as a pick-up and copies width and colour
    // from the border into the choice. At exactly 1000 ms it is still a click.
    ClickOn(F, bsBottom, 1001);
    EXPECT_EQ(F.ChosenWidth(), 60);
    EXPECT_EQ(F.ChosenColor(), Red);
    EXPECT_EQ(F.Set().Borders[bsBottom].Width, 60);   // a pick-up changes no border
    // With 3 pt red chosen, a click of one second on that border removes it.
    ClickOn(F, bsBottom, 1000);
    EXPECT_EQ(F.Set().Borders[bsBottom].Type, btNone);
}

TEST_F(BorderForm, GroupButtonsAndCopyPaste) {
    TBorderSet Set;
    InitBorderSet(Set);
    // Indices 0 to 3 are the outer borders; bsInside is the fifth.
    for (int N = 0; N < 4; ++N) Set.Borders[N] = TBorderRecord{20, btSingle, Auto, 80, {0, 0, 0}};
    TBorderForm F(FindOrAddBorderSet(Set), Auto, false);
    F.GroupClick(1);   // inside borders
    for (int N = 0; N < 4; ++N) EXPECT_EQ(F.Set().Borders[N].Type, btNone) << N;
    EXPECT_EQ(F.Set().Borders[bsInside].Type, btSingle);
    EXPECT_EQ(F.Set().Borders[bsLeft].Distance, 80);   // distances stay
    F.GroupClick(3);
    // The copy is made while all five borders are set and before they are cleared, so the paste
    // can bring them back only from the copy.
    F.CopyBorder(true);
    F.GroupClick(0);
    EXPECT_FALSE(F.SpaceBtn->isEnabled());
    F.PasteBorder(true);
    for (const TBorderRecord& B : F.Set().Borders) EXPECT_EQ(B.Type, btSingle);
}

TEST_F(BorderForm, ThePictureDrawsTheBordersWhereTheyAreClicked) {
    auto Dark = [](const QImage& Image, const TRect& R) {
        int Count = 0;
        // The band is clipped to the image, since reading a pixel outside it would not give a
        // usable value.
        for (int Y = std::max(0, R.Top); Y < std::min(Image.height(), R.Bottom); ++Y)
            for (int X = std::max(0, R.Left); X < std::min(Image.width(), R.Right); ++X)
                Count += qGray(Image.pixel(X, Y)) < 128;
        return Count;
    };
    TBorderSet Set;
    InitBorderSet(Set);
    TBorderForm F(FindOrAddBorderSet(Set), Auto, false);
    // The width is chosen first because the group button draws its borders with the current
    // choice.
    F.BorderWidthCmbBx->setCurrentIndex(BorderWidthIndex(60));
    EXPECT_EQ(Dark(F.PictureImage(), F.HotRects()[bsLeft]), 0);
    F.GroupClick(3);
    const TRect Left = F.HotRects()[bsLeft], Inside = F.HotRects()[bsInside];
    // A 3 pt line along the left band and between the two paragraphs.
    EXPECT_GT(Dark(F.PictureImage(), Left), 3 * Left.Height() / 2);
    // More than one dark pixel per column on average, so a line one pixel thick would not pass.
    EXPECT_GT(Dark(F.PictureImage(), Inside), Inside.Width());
}

TEST_F(BorderForm, OkOnNothingSetChangesNothing) {
    TBorderForm F(UnsetInt32, UnsetInt32, true);
    int32_t Index = UnsetInt32, Shading = UnsetInt32;
    // False tells the caller that there is nothing to apply; both values keep what they came in
    // with.
    EXPECT_FALSE(BordersDialogResult(F, Index, Shading));
    EXPECT_EQ(Index, UnsetInt32);
    // Shading alone is enough for a result, while the unset border index must come through unset.
    F.ShadingCmbBox->SetValue(uint32_t(Red));
    EXPECT_TRUE(BordersDialogResult(F, Index, Shading));
    EXPECT_EQ(Index, UnsetInt32);   // the borders stay as the paragraphs have them
    EXPECT_EQ(Shading, Red);
}

TEST(BorderSpaceForm, RefusesMoreThan31Points) {
    // Distances are held in twips and shown in points: 80 / 20 is the "4 pt" of the first field.
    TBorderSpaceForm F({80, 20, 80, 20});
    EXPECT_EQ(F.windowTitle(), "Border Spacing");
    EXPECT_EQ(LineEditOf(F.Edits[0])->text(), "4 pt");
    LineEditOf(F.Edits[2])->setText("31.5");
    {
        TMessageBoxScript Script({mrOk});
        F.Buttons->Buttons[0]->Click();
        ASSERT_EQ(Script.Questions.size(), 1u);
        EXPECT_EQ(Script.Questions[0].Text, "The number must be between 0 pt and 31 pt.");
    }
    EXPECT_EQ(F.ModalResult(), mrNone);
    LineEditOf(F.Edits[2])->setText("31");
    F.Buttons->Buttons[0]->Click();
    EXPECT_EQ(F.ModalResult(), mrOk);
    // 31 pt is the highest value accepted and comes back as 31 * 20 = 620 twips.
    EXPECT_EQ(F.Result()[2], 620);
}

// Both dialogs are of fixed size with OK and Cancel at the bottom: every control
// lies inside and above them (the Bottom field of Border Spacing once sat under
// the buttons).
TEST(BorderSpaceForm, EveryControlStandsClearOfTheButtonRow) {
    TBorderSpaceForm Spacing({80, 20, 80, 20});
    int32_t Set = UnsetInt32, Shading = UnsetInt32;
    TBorderForm Borders(Set, Shading, true);
    // The casts give both forms their common base type, which the braced list needs.
    for (TStdDlgForm* F : {static_cast<TStdDlgForm*>(&Spacing), static_cast<TStdDlgForm*>(&Borders)}) {
        SCOPED_TRACE(F->windowTitle().toStdString());
        // Top starts at the form's height and drops to the highest button. If no button were found
        // it would stay there, which the assertion below catches.
        int Top = F->height();
        for (TDlgButton* B : F->Buttons->Buttons)
            if (B) Top = std::min(Top, B->y());
        ASSERT_LT(Top, F->height());
        for (QWidget* W : F->findChildren<QWidget*>()) {
            // Buttons, hidden controls and containers are passed over, leaving the innermost
            // widgets. isVisibleTo asks whether a widget would show if the form did, so it works
            // though the form itself is not shown.
            if (qobject_cast<TDlgButton*>(W) || !W->isVisibleTo(F) || !W->findChildren<QWidget*>().isEmpty()) continue;
            // A widget's own position is relative to its parent, so nested ones are mapped to the
            // form before comparing.
            const QRect R(W->mapTo(F, QPoint(0, 0)), W->size());
            EXPECT_TRUE(F->rect().contains(R)) << W->metaObject()->className();
            // QRect::bottom() is the last row inside the rectangle, so a control may end directly
            // above the buttons.
            EXPECT_LT(R.bottom(), Top) << W->metaObject()->className() << " reaches into the button row";
        }
    }
}

class BordersCommand : public test::TCommandFixture {
protected:
    void SetUp() override {
        TCommandFixture::SetUp();
        InstallParagraphCommands();
    }
    void TearDown() override {
        // The document belongs to the test body, so the shared pointer to it must not outlast the
        // test.
        SetActiveDoc(nullptr);
        FormatCommandServices() = TFormatCommandServices{};
        TCommandFixture::TearDown();
    }
};

TEST_F(BordersCommand, OkIsOneUndoStep) {
    auto Doc = test::MakeEditableDoc();
    ASSERT_TRUE(OpenRtfText(*Doc, "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs24 one\\par two\\par}"));
    Doc->SetSwitch(dsHeadless, false);
    SetActiveDoc(Doc.get());
    Doc->SelectRange(0, 0, 0, 2, 0);
    // Takes the place of the dialog run: it builds the real form, presses a group button and
    // returns what OK would. The two references carry the paragraph's values in and the chosen
    // ones out.
    FormatCommandServices().RunBordersDialog = [](int32_t& Borders, int32_t& Shading, bool AllowUndefined) {
        TBorderForm Form(Borders, Shading, AllowUndefined);
        Form.GroupClick(2);   // outside borders
        return BordersDialogResult(Form, Borders, Shading);
    };
    ASSERT_TRUE(CommandManager().IsEnabled(9285));
    const std::string Before = test::WriteToMemory(*Doc);
    const size_t Steps = Doc->UndoList.size();
    CommandManager().ExecuteCommand(9285);
    // Borders and shading must arrive as one edit; a second undo step would leave the single undo
    // below halfway.
    ASSERT_EQ(Doc->UndoList.size(), Steps + 1);
    // The paragraph stores an index, not the borders: its format gives the paBorders field, and
    // that leads to the set.
    const TBorderSet Applied = GetBorderSet(GetParFormatField(Doc->Par(0)->ParFormat, paBorders));
    EXPECT_EQ(Applied.Borders[bsLeft].Type, btSingle);
    EXPECT_EQ(Applied.Borders[bsInside].Type, btNone);
    Doc->Undo(true);
    EXPECT_EQ(test::WriteToMemory(*Doc), Before);
}

} // namespace QV_FILE_NS
} // namespace qv
