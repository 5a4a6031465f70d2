// The Options dialog: the bits its boxes edit, the colour schemes (live, undone
// on Cancel, recognised by their colours, saved and deleted), the field checks,
// the help page, the file buttons and what OK carries out.
#include "tests/shell/ShellTestSupport.h"

#include "commands/CheckedState.h"
#include "commands/ColorPalForm.h"
#include "commands/Command.h"
#include "commands/CommandIds.h"
#include "foundation/BaseForm.h"
#include "foundation/Colors.h"
#include "panels/NumBoxAccess.h"
#include "foundation/Settings.h"
#include "foundation/ScrollControlsW.h"
#include "foundation/StrEditForm.h"
#include "foundation/StrLstEditForm.h"
#include "files/DocFormats.h"
#include "foundation/SystemServices.h"
#include "layout/DocForm.h"
#include "layout/DocFormFrame.h"
#include "layout/DocFormMouse.h"
#include "layout/LineLayout.h"
#include "shell/DocDisp.h"
#include "shell/Main.h"
#include "shell/MainForm.h"
#include "shell/OptionsEditorForm.h"
#include "shell/SmallOptionsForm.h"
#include "tests/foundation/WindowTestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QPushButton>
#include <QTabWidget>

#include <gtest/gtest.h>

namespace qv {
namespace QV_FILE_NS {

// Records the commands of a group's range that run.
class TRecordingOptionsGroup : public TCommandGroup {
public:
    // The log belongs to the test and is held by reference, so the group has to be taken out of
    // the command manager before the vector goes out of scope.
    explicit TRecordingOptionsGroup(std::vector<int32_t>& Log) : FLog(Log) {}
    // Every command counts as enabled, so none is held back before it reaches Execute and the log.
    bool IsEnabled(int32_t) override { return true; }
    void Execute(int32_t Id) override { FLog.push_back(Id); }

private:
    std::vector<int32_t>& FLog;
};

// Keeps the process-wide state that the dialog changes from leaking between tests: the colour
// scheme, the program queued for a restart, the hooks and the flag for the font boxes.
class OptionsDialogFixture : public test::TShellFixture {
protected:
    TColorScheme SavedScheme;
    // The colour manager comes with the shared graphics, made once per process.
    static void SetUpTestSuite() { EnsureLayoutGraphics(); }
    void SetUp() override {
        TShellFixture::SetUp();
        SavedScheme = CurrentColorScheme;
        // Tests expect this flag to change from false to true, so it must not arrive set from an
        // earlier one.
        CommandBarFontBoxesStale = false;
    }
    void TearDown() override {
        CurrentColorScheme = SavedScheme;
        // Assigning CurrentColorScheme does not by itself refresh the colour manager's colours, so
        // the scheme is applied as well.
        ColorManager().ApplyScheme();
        PendingProgram.clear();
        PendingProgramArgs.clear();
        // The hooks may hold lambdas that refer to a finished test's locals, so they are emptied
        // before the next test runs.
        CheckedStateHooks().FullScreen = nullptr;
        FormServices().ShowHelpTopic = nullptr;
        TShellFixture::TearDown();
    }
    // Compares as strings, since comparing two char pointers would compare addresses. Returns -1
    // for an unknown name, so the name must match the table exactly.
    static int SchemeIndex(const char* Name) {
        for (size_t I = 0; I < BuiltinColorSchemes.size(); ++I)
            if (std::string(BuiltinColorSchemes[I].Name) == Name) return int(I);
        return -1;
    }
};

TEST_F(OptionsDialogFixture, AllSymbolsBoxAndSingleBoxes) {
    TOptionsEditorForm F;
    EXPECT_TRUE(F.ViewAllSymbChkBx->isChecked());
    F.ViewAllSymbChkBx->click();
    // The seven symbol boxes own the low seven bits. Switching all of them off leaves 0x80, and
    // switching them on one by one ends at 0x80 + 0x7F = 0xFF.
    EXPECT_EQ(F.Opt.View.SpecSymbTypesEx, 0x80);
    for (QCheckBox* B : F.ViewSymbChkBxs) EXPECT_FALSE(B->isChecked());
    for (size_t I = 0; I < 7; ++I) {
        F.ViewSymbChkBxs[I]->click();
        // The common box is ticked only once the last of the seven is on, at I == 6.
        EXPECT_EQ(F.ViewAllSymbChkBx->isChecked(), I == 6) << I;
    }
    EXPECT_EQ(F.Opt.View.SpecSymbTypesEx, 0xFF);
    // "Full Screen" boxes are ticked while their bit is clear.
    EXPECT_FALSE(F.FSChkBxs[7]->isChecked());   // default 128: the taskbar stays
    EXPECT_EQ(F.FSChkBxs[7]->text().toStdString(), "&Taskbar");
    // The click unticks the box and so sets its bit: 128 + 1 = 129.
    F.FSChkBxs[0]->click();
    EXPECT_EQ(F.Opt.View.FS_GUI, 129);
    // Inverted edit bits and kept bits.
    F.Opt.Edit.Flags |= 0x40000000;
    F.SelInstancesChkBx->click();
    EXPECT_TRUE(F.Opt.Edit.Flags & 0x10000);
    // This bit was set by hand and must survive, as a box may change its own bit alone.
    EXPECT_TRUE(F.Opt.Edit.Flags & 0x40000000);
    // Safeguarding: on sets 3 minutes, off empties the field.
    F.SafeguardChkBx->click();
    EXPECT_EQ(F.Opt.LoadSave.AutoSave, 0);
    EXPECT_TRUE(LineEditOf(F.SafeguardIntEdt)->text().isEmpty());
    F.SafeguardChkBx->click();
    EXPECT_EQ(F.Opt.LoadSave.AutoSave, 3);
    // Underlining misspellings needs spelling as you type.
    F.Opt.Edit.Flags &= ~0x1000;
    // The click is made only when the box is on, so the box ends up off whatever the default is.
    if (F.SplChkAsYouTypeChkBx->isChecked()) F.SplChkAsYouTypeChkBx->click();
    EXPECT_FALSE(F.UlineSpellMistChkBx->isEnabled());
    EXPECT_TRUE(F.Opt.SpellcheckFlags2 & 0x20);
}

TEST_F(OptionsDialogFixture, SpellingAsYouTypeKeepsZuzedIrudInStep) {
    TOptionsEditorForm F;
    F.Opt.Edit.Flags |= 0x1000;
    F.Opt.SpellcheckFlags2 |= 0x80;
    // Opt was changed behind the form's back, so the controls have to be filled from it again
    // before they are clicked.
    F.ShowOptions();
    Answer({mrNo});
    F.SplChkAsYouTypeChkBx->click();
    EXPECT_TRUE(F.SplChkAsYouTypeChkBx->isChecked());   // No keeps it on
    Answer({mrYes});
    F.SplChkAsYouTypeChkBx->click();
    // Bits 0x1000 and 0x2000 change places: turning the box off leaves 0x2000 alone, turning it on
    // again leaves 0x1000 alone.
    EXPECT_EQ(F.Opt.Edit.Flags & 0x3000, 0x2000);
    Answer({mrYes});
    F.SplChkAsYouTypeChkBx->click();
    EXPECT_EQ(F.Opt.Edit.Flags & 0x3000, 0x1000);
    ASSERT_EQ(Script->Questions.size(), 1u);
    EXPECT_EQ(Script->Questions[0].OptionalId, 41);
}

TEST_F(OptionsDialogFixture, SchemesAreRecognisedAppliedLiveAndUndone) {
    TOptionsEditorForm F;
    EXPECT_EQ(F.ColSchemeCmbBx->count(), 17);
    EXPECT_EQ(F.ColSchemeCmbBx->currentText().toStdString(), "Standard");
    EXPECT_EQ(F.ColItemLstBx->count(), 15);
    EXPECT_EQ(F.ColItemLstBx->item(4)->text().toStdString(), "Page margin");
    // Editing the colours one by one to those of "Deep Blue" shows "Deep Blue".
    TColorScheme Deep;
    Deep.FromHex(BuiltinColorSchemes[1].Colors);
    // The list shows the colours in its own order, so ColorItemOrder translates the row into the
    // index within Colors. Using the row directly would give colours to the wrong items.
    for (int Row = 0; Row < 15; ++Row) {
        F.ColItemLstBx->setCurrentRow(Row);
        F.ColCmbBx->SetValue(uint32_t(Deep.Colors[size_t(ColorItemOrder[size_t(Row)])]));
        F.ColorItemChanged();
    }
    // No scheme was chosen from the box. The name appears because the fifteen colours now equal
    // those of a built-in scheme.
    EXPECT_EQ(F.ColSchemeCmbBx->currentText().toStdString(), "Deep Blue");
    EXPECT_TRUE(F.SchemeApplied);
    EXPECT_TRUE(TColorManager::SameColors(CurrentColorScheme, Deep));
    // The colour manager has the new colour as well, so the change is live before OK.
    EXPECT_EQ(ColorManager().Current->operator[](crPageBackground), Deep.GetColor(crPageBackground));
    // One colour more: no scheme has these colours.
    F.ColItemLstBx->setCurrentRow(0);
    F.ColCmbBx->SetValue(0x123456);
    F.ColorItemChanged();
    // With no matching scheme the box has no current entry, and so there is nothing for the delete
    // button to act on.
    EXPECT_EQ(F.ColSchemeCmbBx->currentIndex(), -1);
    EXPECT_FALSE(F.DelColSchemeBtn->isEnabled());
}

TEST_F(OptionsDialogFixture, CancelPutsThePreviousColoursBack) {
    // Taken before the dialog runs, to be compared with the colour manager's value after Cancel.
    const TColor Before = ColorManager().Current->operator[](crPageBackground);
    test::WhenShown<TOptionsEditorForm>([](TOptionsEditorForm* F) {
        EXPECT_TRUE(OptionsDialogShowing);
        EXPECT_EQ(F->PageControl->currentIndex(), 4);
        F->SelectScheme(SchemeIndex("Plum Aroma"));
        // Makes sure that the scheme really changed while the dialog was open; otherwise the
        // comparison after Cancel would prove nothing.
        EXPECT_NE(CurrentColorScheme.ToHex(), TColorScheme{}.ToHex());
        F->Buttons->Buttons[1]->click();
    });
    RunOptionsDialog(4);
    EXPECT_FALSE(OptionsDialogShowing);
    EXPECT_EQ(CurrentColorScheme.ToHex(), SavedScheme.ToHex());
    EXPECT_EQ(ColorManager().Current->operator[](crPageBackground), Before);
    // OK keeps the scheme and stores it.
    test::WhenShown<TOptionsEditorForm>([](TOptionsEditorForm* F) {
        EXPECT_EQ(F->PageControl->currentIndex(), 4);   // the page shown last
        F->SelectScheme(SchemeIndex("Plum Aroma"));
        F->Buttons->Buttons[0]->click();
    });
    // -1 asks for no page in particular, so the dialog opens on page 4, where the previous run
    // left it.
    RunOptionsDialog(-1);
    TColorScheme Plum;
    // Plum Aroma is the last of the 17 built-in schemes, hence index 16.
    Plum.FromHex(BuiltinColorSchemes[16].Colors);
    EXPECT_TRUE(TColorManager::SameColors(CurrentColorScheme, Plum));
    EXPECT_EQ(Options.ColorScheme.Colors2, Plum.ToHex());
}

TEST_F(OptionsDialogFixture, SavingSchemesRefusesBuiltinNames) {
    TOptionsEditorForm F;
    F.SelectScheme(SchemeIndex("Plum Aroma"));
    // One colour is changed first, so that the colours to be saved differ from the built-in scheme
    // selected above.
    F.ColItemLstBx->setCurrentRow(0);
    F.ColCmbBx->SetValue(0x010203);
    F.ColorItemChanged();
    // A built-in name is refused (the dialog stays, then is cancelled).
    test::WhenShown<TStrEditForm>([](TStrEditForm* Ask) {
        EXPECT_EQ(Ask->StrEdt->text().toStdString(), "Color Scheme 1");
        Ask->StrEdt->setText(QStringLiteral("Plum Aroma"));
        Ask->Buttons->Buttons[0]->click();
        // Still visible after OK, so the name was refused without closing the question; Cancel
        // then ends it.
        EXPECT_TRUE(Ask->isVisible());
        Ask->Buttons->Buttons[1]->click();
    });
    F.SaveSchemeAs();
    ASSERT_EQ(Script->Questions.size(), 1u);
    EXPECT_EQ(Script->Questions[0].Text,
              "\"Plum Aroma\" is the name of a built-in color scheme of Quenvale.\rYou cannot modify built-in color schemes.");
    EXPECT_EQ(F.Schemes.size(), 17u);
    test::WhenShown<TStrEditForm>([](TStrEditForm* Ask) {
        Ask->StrEdt->setText(QStringLiteral("Mine"));
        Ask->Buttons->Buttons[0]->click();
    });
    F.SaveSchemeAs();
    ASSERT_EQ(F.Schemes.size(), 18u);
    EXPECT_EQ(F.ColSchemeCmbBx->currentText().toStdString(), "Mine");
    EXPECT_EQ(F.CustomSchemeName, "Mine");
    // Index 3 lies among the built-in schemes, which refuse deletion. Index 17 below is the first
    // place after them and holds "Mine".
    F.ColSchemeCmbBx->setCurrentIndex(3);
    F.DeleteScheme();
    EXPECT_EQ(Script->Questions.back().Text, "The built-in color schemes of Quenvale cannot be deleted.");
    F.ColSchemeCmbBx->setCurrentIndex(17);
    F.DeleteScheme();
    EXPECT_EQ(F.Schemes.size(), 17u);
    EXPECT_EQ(F.ColSchemeCmbBx->count(), 17);
    // The deleted scheme must also be gone from the options that OK would hand over, not just from
    // the box.
    EXPECT_TRUE(F.ResultOptions().ColorScheme.UserSchemes.empty());
}

TEST_F(OptionsDialogFixture, InvalidHistoryCountKeepsTheDialogOpen) {
    Script.reset();   // the real warning, answered from outside while its own loop runs
    TOptionsEditorForm F;
    // Starts on a page other than the one with the history field, so finding page 0 afterwards
    // shows that the failed check switched to it.
    F.PageControl->setCurrentIndex(3);
    std::vector<std::string> Shown;
    bool Open = false;
    int Page = -1;
    QWidget* Focus = nullptr;
    const int Result = test::RunShownModal(F, [&] {
        // 31 is one past the allowed maximum, and 30 further down is the maximum itself.
        LineEditOf(F.HistEdt)->setText(QStringLiteral("31"));
        Shown = test::ClickAnsweringMessages(F.Buttons->Buttons[0]);
        // Lets queued events run, so that visibility, page and focus are read after the refusal
        // has settled.
        for (int I = 0; I < 5; ++I) QCoreApplication::processEvents();
        Open = F.isVisible();
        Page = F.PageControl->currentIndex();   // the field is brought into view
        Focus = F.focusWidget();
        // A valid value and a second OK are needed to leave the modal loop; without them
        // RunShownModal would not return.
        LineEditOf(F.HistEdt)->setText(QStringLiteral("30"));
        QTest::mouseClick(F.Buttons->Buttons[0], Qt::LeftButton);
    });
    EXPECT_EQ(Shown, std::vector<std::string>{"The number must be between 0 and 30."});
    EXPECT_TRUE(Open);
    EXPECT_EQ(Page, 0);
    EXPECT_EQ(Focus, LineEditOf(F.HistEdt));
    EXPECT_EQ(Result, mrOk);
    EXPECT_EQ(F.Opt.General.DocsToKeep, 30);
}

TEST_F(OptionsDialogFixture, HelpFollowsThePage) {
    std::vector<int32_t> Topics;
    FormServices().ShowHelpTopic = [&Topics](int32_t Topic) { Topics.push_back(Topic); };
    TOptionsEditorForm F;
    F.PageControl->setCurrentIndex(3);
    F.PageControl->setCurrentIndex(4);
    F.WMHelp();
    // Changing pages asks for no help. The single request carries the topic of the page now
    // showing, 24004 for page 4.
    EXPECT_EQ(Topics, std::vector<int32_t>{24004});
}

TEST_F(OptionsDialogFixture, SaveToFileWritesWhatAFreshHolderReadsBack) {
    const std::string File = Scratch.File("Saved.ini");
    TOptionsEditorForm F;
    // Takes the place of the file picker: the path goes back through Name, and true means that a
    // file was chosen.
    F.ChooseSaveFile = [&File](std::string& Name) {
        Name = File;
        return true;
    };
    F.UserNameEdt->setText(QStringLiteral("Ann"));
    F.Opt.General.UsrName = "Ann";
    LineEditOf(F.HistEdt)->setText(QStringLiteral("7"));
    F.ViewSymbChkBxs[1]->click();
    F.SelectScheme(SchemeIndex("Deep Blue"));
    F.SaveToFileClick();
    // Taken before Options is reset, as the reference for what the file should contain.
    const TOptions Written = F.ResultOptions();
    // With the global options back at their defaults, the values found after LoadAll must have
    // come from the file.
    Options = TOptions{};
    {
        TOptionsHolder Fresh;
        Fresh.UseStorage(std::make_unique<TIniFile>(File, false));
        Fresh.LoadAll();
    }
    EXPECT_EQ(Options.General.UsrName, "Ann");
    EXPECT_EQ(Options.General.DocsToKeep, 7);
    EXPECT_EQ(Options.View.SpecSymbTypesEx, Written.View.SpecSymbTypesEx);
    EXPECT_EQ(Options.ColorScheme.Colors2, Written.ColorScheme.Colors2);
    EXPECT_EQ(Options.Edit.Flags, Written.Edit.Flags);
    EXPECT_EQ(Options.LoadSave.Flags, Written.LoadSave.Flags);
    // A file that cannot be written is reported.
    F.ChooseSaveFile = [this](std::string& Name) {
        // The folder does not exist, so the file cannot be created there.
        Name = Scratch.Path() + "no such folder/x.ini";
        return true;
    };
    F.SaveToFileClick();
    EXPECT_FALSE(Script->Questions.empty());
}

TEST_F(OptionsDialogFixture, LoadFromFileQueuesTheProgramAndExits) {
    std::vector<int32_t> Log;
    const bool Missing = CommandManager().GroupMissingFor(360);
    // Command 360 must have no group yet, or the recording group would replace a real one and the
    // clean-up below would remove it for good.
    ASSERT_TRUE(Missing);
    CommandManager().SetGroup(cmgFileTools, std::make_unique<TRecordingOptionsGroup>(Log));
    const std::string SavedProgram = ProgramFileName;
    // A fixed path makes the expected PendingProgram predictable; the real one is put back at the
    // end.
    ProgramFileName = "/opt/quenvale/qdx";
    const std::string File = Scratch.File("Other.ini");
    test::WhenShown<TOptionsEditorForm>([&File](TOptionsEditorForm* F) {
        F->ChooseLoadFile = [&File](std::string& Name) {
            Name = File;
            return true;
        };
        F->LoadFromFileClick();
    });
    // The answer has to be ready before the dialog runs, because the question comes up inside that
    // call.
    Answer({mrYes});
    RunOptionsDialog(0);
    CommandManager().SetGroup(cmgFileTools, nullptr);
    ASSERT_EQ(Script->Questions.size(), 1u);
    EXPECT_EQ(Script->Questions[0].Text, "Do you want to load the settings from \"" + File + "\", and restart Quenvale?");
    EXPECT_EQ(PendingProgramArgs, (std::vector<std::string>{"-lsi", "-sfn", File}));
    EXPECT_EQ(PendingProgram, "/opt/quenvale/qdx");
    // The dialog only queues the program and its arguments, then runs command 360.
    EXPECT_EQ(Log, std::vector<int32_t>{360});
    ProgramFileName = SavedProgram;
}

TEST_F(OptionsDialogFixture, OkTakesTheCopyAndCarriesOutItsSteps) {
    std::vector<int32_t> Log;
    ASSERT_TRUE(CommandManager().GroupMissingFor(7000));
    CommandManager().SetGroup(cmgView, std::make_unique<TRecordingOptionsGroup>(Log));
    // Makes the program believe it is in full screen, the state in which a changed set of
    // full-screen parts has to be carried out at once.
    CheckedStateHooks().FullScreen = [] { return true; };
    Options.OverusedWords.LangCustomData = {1, 2, 3};
    test::WhenShown<TOptionsEditorForm>([](TOptionsEditorForm* F) {
        F->FSChkBxs[2]->click();
        // The dialog's copy loses this data on purpose. Options must still hold 1, 2, 3 after OK,
        // so OK does not take this member from the copy.
        F->Opt.OverusedWords.LangCustomData.clear();
        F->Buttons->Buttons[0]->click();
    });
    RunOptionsDialog(1);
    CommandManager().SetGroup(cmgView, nullptr);
    // The default 128 stays, and the third box adds bit 2, giving 132.
    EXPECT_EQ(Options.View.FS_GUI, 128 | 4);
    EXPECT_EQ(Log, (std::vector<int32_t>{7000, 7000}));
    EXPECT_EQ(Options.OverusedWords.LangCustomData, (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_FALSE(CommandBarFontBoxesStale);
    // A change of the font sizes marks the command bars; Cancel gives the old list back.
    test::WhenShown<TOptionsEditorForm>([](TOptionsEditorForm* F) {
        // Registered before the button is clicked, because that click runs the inner dialog and
        // returns only once it is closed.
        test::WhenShown<TFontSizesForm>([](TFontSizesForm* Sizes) {
            LineEditOf(Sizes->UpDnEdt)->setText(QStringLiteral("10.5"));
            Sizes->AddClick();
            Sizes->Buttons->Buttons[0]->click();
        });
        F->FntSizesBtn->click();
        F->Buttons->Buttons[0]->click();
    });
    RunOptionsDialog(0);
    EXPECT_TRUE(CommandBarFontBoxesStale);
    // The 16 default sizes and the added 10.5 make 17.
    EXPECT_EQ(Options.General.FontSizes.size(), 17u);
    test::WhenShown<TOptionsEditorForm>([](TOptionsEditorForm* F) {
        test::WhenShown<TFontSizesForm>([](TFontSizesForm* Sizes) {
            // The inner OK shortens the list to its 16 defaults, but the outer dialog is then
            // cancelled, so the 17 sizes must return.
            Sizes->RestoreClick();
            Sizes->Buttons->Buttons[0]->click();
        });
        F->FntSizesBtn->click();
        F->Buttons->Buttons[1]->click();
    });
    RunOptionsDialog(0);
    EXPECT_EQ(Options.General.FontSizes.size(), 17u);
}

} // namespace QV_FILE_NS
} // namespace qv

namespace qv {
namespace QV_FILE_NS {

// A document window shows the scheme chosen in the dialog at once, and its old
// colours again after Cancel.
class OptionsDialogWindowsIsolated : public OptionsDialogFixture {
protected:
    // The main form and the dispatcher must both exist before they are connected, and the window
    // gets a size that leaves room for a page whose pixels can be counted.
    void SetUp() override {
        OptionsDialogFixture::SetUp();
        CreateMainForm();
        CreateDocDispatcher();
        ConnectDispatcherToFrame();
        MainForm()->Widget()->resize(900, 700);
        MainForm()->Show();
    }
    // Takes things down in the opposite order, the dispatcher before the main form. The mouse and
    // frame hooks go back to empty and no document stays active before the base fixture restores
    // the colours.
    void TearDown() override {
        FreeDocDispatcher();
        FreeMainForm();
        DocFormMouseHooks() = TDocFormMouseHooks{};
        DocFormFrameHooks() = TDocFormFrameHooks{};
        SetActiveDoc(nullptr);
        OptionsDialogFixture::TearDown();
    }
    static int TomatoPixels(QWidget* Window) {
        // Pending events are handled first, so that a change of scheme has taken effect before the
        // window is grabbed.
        QApplication::processEvents();
        return test::PixelsOfColor(Window->grab().toImage(), qRgb(0xDB, 0x04, 0x04));
    }
};

TEST_F(OptionsDialogWindowsIsolated, PageColourFollowsTheSchemeAndCancel) {
    ASSERT_TRUE(DocDispatcher()->NewDocument("", dfRtf, 0));
    QWidget* Window = DocDispatcher()->Documents().back()->Window;
    ASSERT_NE(Window, nullptr);
    // None of this colour is there beforehand, so the pixels counted later come from the chosen
    // scheme.
    EXPECT_EQ(TomatoPixels(Window), 0);
    int Shown = 0;
    test::WhenShown<TOptionsEditorForm>([&Shown, Window](TOptionsEditorForm* F) {
        F->SelectScheme(SchemeIndex("Tomato Rhapsody"));
        // Counted while the dialog is still open, which is what shows that the document window
        // follows the choice live.
        Shown = TomatoPixels(Window);
        F->Buttons->Buttons[1]->click();
    });
    RunOptionsDialog(4);
    EXPECT_GT(Shown, 1000);
    EXPECT_EQ(TomatoPixels(Window), 0);
}

} // namespace QV_FILE_NS
} // namespace qv

namespace qv {
namespace QV_FILE_NS {

// The favourite-fonts editor previews the highlighted font beside its list; OK
// marks the favourites as changed, Cancel does not.
TEST_F(OptionsDialogFixture, FavouriteFontsShowAPreviewHint) {
    TOptionsEditorForm F;
    bool HintShown = false;
    test::WhenShown<TStrLstEditForm>([&HintShown](TStrLstEditForm* Editor) {
        ASSERT_NE(Editor->PredefCmbBx, nullptr);
        // highlighted(0) needs a first entry, and the list may be empty on a machine without the
        // expected fonts.
        if (Editor->PredefCmbBx->count() == 0) Editor->PredefCmbBx->addItem(QStringLiteral("Arial"));
        Editor->PredefCmbBx->showPopup();
        emit Editor->PredefCmbBx->highlighted(0);
        // The hint is a separate window owned by the editor. Qt::ToolTip consists of several bits
        // shared with other window types, so the masked flags are compared with the whole value
        // and not just tested for non-zero.
        for (QWidget* W : Editor->findChildren<QWidget*>())
            if (W->isWindow() && (W->windowFlags() & Qt::ToolTip) == Qt::ToolTip && W->isVisible()) HintShown = true;
        Editor->PredefCmbBx->hidePopup();
        Editor->Buttons->Buttons[1]->click();
    });
    F.FavoriteFontsClick();
    EXPECT_TRUE(HintShown);
    EXPECT_FALSE(F.FavoritesChanged);
    // OK is pressed without editing anything, and that alone marks the favourites as changed.
    test::WhenShown<TStrLstEditForm>([](TStrLstEditForm* Editor) { Editor->Buttons->Buttons[0]->click(); });
    F.FavoriteFontsClick();
    EXPECT_TRUE(F.FavoritesChanged);
}

} // namespace QV_FILE_NS
} // namespace qv
