// The Drop Cap dialog driven through its form object, and the Insert Drop Cap
// command that runs it.
#include "panels/DropCapForm.h"

#include "commands/EditCommands.h"
#include "commands/FormatObjectCommands.h"
#include "foundation/MsgBox.h"
#include "foundation/Options.h"
#include "tests/commands/CommandTestSupport.h"
#include "tests/document/EditTestSupport.h"
#include "tests/document/FieldTestSupport.h"
#include "tests/foundation/WindowTestSupport.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace qv {
namespace QV_FILE_NS {

// A default request means position 1 with three lines, and an empty font name is shown as
// "(current font)". Position 0 means no drop cap: the other boxes have nothing to act on and are
// disabled, but OK still accepts the choice.
TEST(DropCapForm, PositionNoneDisablesTheOtherBoxes) {
    TDropCapForm F(TDropCapRequest{}, "");
    EXPECT_EQ(F.windowTitle(), "Drop Cap");
    EXPECT_EQ(F.Position(), 1);
    EXPECT_TRUE(F.LinesBox()->isEnabled());
    EXPECT_EQ(F.LinesBox()->text(), "3");
    EXPECT_EQ(F.FntBx->currentText(), "(current font)");
    F.SetPosition(0);
    EXPECT_FALSE(F.LinesBox()->isEnabled());
    EXPECT_FALSE(F.DistanceBox()->isEnabled());
    EXPECT_FALSE(F.FntBx->isEnabled());
    F.Buttons->Buttons[0]->Click();
    EXPECT_EQ(F.ModalResult(), mrOk);
    EXPECT_EQ(F.Request().Position, 0);
}

// The two keep values stand for settings that differ among several drop caps. They are shown as
// empty boxes, and a box left empty must come back as the same keep value instead of being refused
// as a bad number.
TEST(DropCapForm, MixedValuesShowEmptyAndStayUnset) {
    TDropCapRequest Mixed;
    Mixed.Position = 2;
    Mixed.Lines = DropCapKeepByte;
    Mixed.Distance = DropCapKeepDistance;
    TDropCapForm F(Mixed, "");
    EXPECT_TRUE(F.LinesBox()->text().isEmpty());
    EXPECT_TRUE(F.DistanceBox()->text().isEmpty());
    F.Buttons->Buttons[0]->Click();
    EXPECT_EQ(F.ModalResult(), mrOk);
    const TDropCapRequest R = F.Request();
    EXPECT_EQ(R.Position, 2);
    EXPECT_EQ(R.Lines, DropCapKeepByte);
    EXPECT_EQ(R.Distance, DropCapKeepDistance);
    const auto Bytes = R.Bytes();
    // Byte 1 holds the line count and bytes 2 and 3 the distance, whose keep value comes out as
    // 0x00 followed by 0x80.
    EXPECT_EQ(Bytes[1], 0x80);
    EXPECT_EQ(Bytes[2], 0x00);
    EXPECT_EQ(Bytes[3], 0x80);
}

TEST(DropCapForm, AnInvalidLineCountKeepsTheDialogOpen) {
    TDropCapForm F(TDropCapRequest{}, "");
    std::vector<std::string> Shown;
    bool Open = false;
    QString Kept;
    QWidget* Focus = nullptr;
    // The function runs while the dialog's modal loop is active, and the result is the one the
    // dialog finally closes with.
    const int Result = test::RunShownModal(F, [&] {
        // One above the highest number allowed, which is 10.
        F.LinesBox()->setText(QStringLiteral("11"));
        // The real warning, answered from outside while its own loop runs.
        Shown = test::ClickAnsweringMessages(F.Buttons->Buttons[0]);
        // Lets a close that is still queued happen before the visibility is read.
        for (int I = 0; I < 5; ++I) QCoreApplication::processEvents();
        Open = F.isVisible();
        // The text and the focus are noted before the number is corrected, because the next steps
        // change both the box and the dialog.
        Kept = F.LinesBox()->text();
        Focus = F.focusWidget();
        F.LinesBox()->setText(QStringLiteral("4"));
        // A valid number lets this second click close the dialog, which is what ends the modal
        // loop.
        QTest::mouseClick(F.Buttons->Buttons[0], Qt::LeftButton);
    });
    EXPECT_EQ(Shown, std::vector<std::string>{"The number must be between 1 and 10."});
    EXPECT_TRUE(Open);
    EXPECT_EQ(Kept, "11");
    // The refused text is left as typed and its box gets the focus, so the user can correct it in
    // place.
    EXPECT_EQ(Focus, F.LinesBox());
    EXPECT_EQ(Result, mrOk);
    EXPECT_EQ(F.Request().Lines, 4);
}

// Insert Drop Cap with a dialog service that drives the form object.
class DropCapCommand : public test::TCommandFixture {
protected:
    // The Insert Drop Cap command writes the settings last used into the program's options, so
    // they are put aside here and restored in TearDown.
    std::array<uint8_t, 8> SavedProps{};
    std::string SavedFont;
    // Set by each test to change the form after it was filled. When it is empty, the settings go
    // back as the form read them.
    std::function<void(TDropCapForm&)> Choose;
    void SetUp() override {
        TCommandFixture::SetUp();
        SavedProps = Options.Internal.DropCapProps;
        SavedFont = Options.Internal.DropCapFont;
        InstallEditCommands();
        // Settings and FontName carry values both ways: the form is filled from them and its
        // request is written over them. The caller's buffer must have room for all the bytes of
        // the request. No button is pressed, so the request is read straight from the boxes, and
        // true stands for OK.
        EditCommandServices().RunDropCapDialog = [this](uint8_t* Settings, std::string& FontName) {
            TDropCapForm F(TDropCapRequest::FromBytes(Settings), FontName);
            if (Choose) Choose(F);
            const auto Bytes = F.Request().Bytes();
            std::copy(Bytes.begin(), Bytes.end(), Settings);
            FontName = F.FontName();
            return true;
        };
    }
    // The service function holds a pointer to this fixture, so it is dropped first.
    void TearDown() override {
        EditCommandServices() = TEditCommandServices{};
        Options.Internal.DropCapProps = SavedProps;
        Options.Internal.DropCapFont = SavedFont;
        SetActiveDoc(nullptr);
        TCommandFixture::TearDown();
    }
};

TEST_F(DropCapCommand, MakesTheDropCapAndRemembersTheSettings) {
    test::TFieldDoc D("Once upon a time", {});
    TDoc& Doc = *D.Doc;
    SetActiveDoc(&Doc);
    MakePos(0, 3, Doc.Caret);
    Choose = [](TDropCapForm& F) {
        F.SetPosition(2);
        F.LinesBox()->setText(QStringLiteral("2"));
    };
    ASSERT_TRUE(CommandManager().IsEnabled(3595));
    // The whole document is dumped, so Undo and Redo are checked against all its content and not
    // just the drop cap.
    const std::string Before = test::DumpDoc(Doc);
    const size_t Steps = Doc.UndoList.size();
    CommandManager().ExecuteCommand(3595);
    TField* Drop = Doc.DropCapOfPar(0);
    ASSERT_TRUE(Drop && Drop->DropCapData);
    // Byte 0 of the field's data is the position and byte 1 the line count; the same layout is
    // remembered in the options.
    EXPECT_EQ(Drop->DropCapData->Data[0], 2);
    EXPECT_EQ(Drop->DropCapData->Data[1], 2);
    EXPECT_EQ(Options.Internal.DropCapProps[0], 2);
    EXPECT_EQ(Options.Internal.DropCapProps[1], 2);
    // The dialog's change is one undo step that gives the document back as it was.
    ASSERT_EQ(Doc.UndoList.size(), Steps + 1);
    const std::string Made = test::DumpDoc(Doc);
    Doc.Undo(true);
    EXPECT_FALSE(Doc.DropCapOfPar(0));
    EXPECT_EQ(test::DumpDoc(Doc), Before);
    Doc.Redo();
    EXPECT_EQ(test::DumpDoc(Doc), Made);
    // Position none removes it again.
    Choose = [](TDropCapForm& F) { F.SetPosition(0); };
    // The same command serves for removal: position 0 takes away the drop cap that the paragraph
    // has.
    CommandManager().ExecuteCommand(3595);
    EXPECT_FALSE(Doc.DropCapOfPar(0));
}

TEST_F(DropCapCommand, FormatAndSelectWorkOnEverySelectedDropCap) {
    // The commands that format and select drop caps are installed separately from the edit
    // commands of SetUp.
    InstallFormatObjectCommands();
    test::TFieldDoc D("Once upon a time|There was a king", {});
    TDoc& Doc = *D.Doc;
    SetActiveDoc(&Doc);
    // Two drop caps that differ in their line count.
    uint8_t Three[4] = {1, 3, 0, 0}, Two[4] = {1, 2, 0, 0};
    // Makes the drop cap at the caret by a direct edit. The dialog is not involved, so the
    // remembered settings stay as they were for the check further down.
    Doc.PerformEdit(86, {nullptr, Three, nullptr});
    MakePos(1, 2, Doc.Caret);
    Doc.PerformEdit(86, {nullptr, Two, nullptr});
    ASSERT_TRUE(Doc.DropCapOfPar(0) && Doc.DropCapOfPar(1));

    // Reaches from the start of the first paragraph into the second, so both drop caps are
    // covered.
    Doc.Selection->SetSingleRange(0, 0, 1, 4);
    TDropCapRequest Shown;
    std::string ShownFont = "unset";
    // Notes what the command put into the form before changing anything. Equal settings arrive as
    // their common value, differing ones as the keep value.
    Choose = [&](TDropCapForm& F) {
        Shown = F.Request();
        ShownFont = F.FontName();
        F.SetPosition(2);   // in the margin; the line count stays open
    };
    ASSERT_TRUE(CommandManager().IsEnabled(15130));
    CommandManager().ExecuteCommand(15130);
    EXPECT_EQ(Shown.Position, 1);
    EXPECT_EQ(Shown.Lines, DropCapKeepByte);   // the two differ
    EXPECT_EQ(Shown.Distance, 0);
    EXPECT_EQ(ShownFont, "");                   // "(current font)"
    for (int32_t P : {0, 1}) {
        TField* Drop = Doc.DropCapOfPar(P);
        ASSERT_TRUE(Drop && Drop->DropCapData) << P;
        EXPECT_EQ(Drop->DropCapData->Data[0], 2) << P;
        // The keep value for the lines leaves each drop cap its own count: paragraph 0 stays at 3
        // and paragraph 1 at 2, while both take the new position.
        EXPECT_EQ(Drop->DropCapData->Data[1], P == 0 ? 3 : 2) << P;
    }
    EXPECT_EQ(Options.Internal.DropCapProps, SavedProps);   // Insert Drop Cap's memory is its own

    // Select drop cap: exactly the two drop-cap ranges.
    MakePos(0, 5, Doc.Caret);
    // Wider than the drop caps themselves, so the command has to narrow it to their exact ranges.
    Doc.Selection->SetSingleRange(0, 0, 1, 8);
    CommandManager().ExecuteCommand(15131);
    // Stops the test on failure, because the loop reads both ranges.
    ASSERT_EQ(Doc.Selection->RangeCount(), 2);
    for (int32_t I : {0, 1}) {
        TDocRange Expected;
        Doc.GetFieldRange(*Doc.DropCapOfPar(I), Expected);
        EXPECT_EQ(Doc.Selection->GetRange(I)->Start.Par, Expected.Start.Par);
        EXPECT_EQ(Doc.Selection->GetRange(I)->Start.Offset, Expected.Start.Offset);
        EXPECT_EQ(Doc.Selection->GetRange(I)->End.Offset, Expected.End.Offset);
    }

    // Position none removes them.
    Choose = [](TDropCapForm& F) { F.SetPosition(0); };
    // The selection now consists of the two separate ranges made by the select command, and both
    // drop caps must still be reached.
    CommandManager().ExecuteCommand(15130);
    EXPECT_FALSE(Doc.DropCapOfPar(0));
    EXPECT_FALSE(Doc.DropCapOfPar(1));
}

TEST_F(DropCapCommand, NotOfferedForAParagraphThatBeginsWithASpace) {
    test::TFieldDoc D(" leading space", {});
    SetActiveDoc(D.Doc.get());
    MakePos(0, 2, D.Doc->Caret);
    // The caret stands after the space, at offset 2, so it is the first character of the paragraph
    // that counts and not the one at the caret.
    EXPECT_FALSE(CommandManager().IsEnabled(3595));
}

} // namespace QV_FILE_NS
} // namespace qv
