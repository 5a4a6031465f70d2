// The hot-key edit control driven by key events, the Hot Key dialog's owner
// check, and the Hot Keys dialog and Assigned Hot Keys window run through their
// scripts (never shown).
#include "tests/commands/CommandTestSupport.h"

#include "commands/HotKeyControlsW.h"
#include "commands/HotKeyForm.h"
#include "commands/HotKeysForm.h"
#include "foundation/MsgBox.h"

#include <QApplication>
#include <QClipboard>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace qv {
namespace QV_FILE_NS {

using test::TCommandFixture;

// Drives the hot-key control with synthetic key events, then runs the dialogs built on it against
// the shared hot-key manager. A dialog test installs a script callback that receives the form,
// sets keys, presses buttons and returns the modal result. Questions raised on the way are
// answered in order by a TMessageBoxScript, which also records their text. Results are then read
// from the manager's overrides, complex keys and symbol keys, so the fixture has to clear the
// scripts and hooks after each test.
constexpr uint32_t CtrlB = 0x4204, CtrlI = 0x4904, CtrlK = 0x4B04;

std::string ControlText(const THotKey& Box) { return Box.text().toStdString(); }

// One key event as the window system sends it (QTest adds presses and releases
// of the modifiers on its own).
void SendKey(THotKey& Box, QEvent::Type Type, Qt::Key Key, Qt::KeyboardModifiers Mods) {
    QKeyEvent Event(Type, Key, Mods);
    QApplication::sendEvent(&Box, &Event);
}

void LoseFocus(THotKey& Box) {
    // Delivered straight to the control, which is not shown and so has no real focus to lose.
    QFocusEvent Out(QEvent::FocusOut, Qt::MouseFocusReason);
    QApplication::sendEvent(&Box, &Out);
}

TEST(HotKeyControl, TakesOnlyKeysThatTypeNoCharacter) {
    THotKey Box;
    struct TCase {
        Qt::Key Key;
        Qt::KeyboardModifiers Mods;
        // The low byte holds the modifiers (Shift 1, Alt 2, Ctrl 4) and the next byte the virtual
        // key: Ctrl+A is 0x41 above 0x04, giving 0x4104.
        uint32_t Expected;
        const char* Text;
    } Cases[] = {
        {Qt::Key_A, Qt::NoModifier, 0, "(None)"},
        {Qt::Key_A, Qt::ShiftModifier, 0, "(None)"},
        {Qt::Key_A, Qt::ControlModifier, 0x4104, "Ctrl+A"},
        {Qt::Key_A, Qt::AltModifier, 0x4102, "Alt+A"},
        {Qt::Key_Space, Qt::ControlModifier, 0x2004, "Ctrl+Space"},
        {Qt::Key_F5, Qt::NoModifier, 0x7400, "F5"},
    };
    for (const TCase& C : Cases) {
        // Starts each case from no key, so an expected 0 means this stroke was refused, not that
        // an earlier value was replaced.
        Box.SetHotKey(0);
        QTest::keyClick(&Box, C.Key, C.Mods);
        EXPECT_EQ(Box.HotKeyValue, C.Expected) << C.Text;
        EXPECT_EQ(ControlText(Box), C.Text);
    }
    // A typing key leaves a key already there alone.
    Box.SetHotKey(0x4104);
    QTest::keyClick(&Box, Qt::Key_B);
    EXPECT_EQ(Box.HotKeyValue, 0x4104u);
}

TEST(HotKeyControl, EscapeAndTheLockKeysNeverBecomeAValue) {
    THotKey Box;
    const std::pair<Qt::Key, Qt::KeyboardModifiers> Keys[] = {{Qt::Key_Escape, Qt::ShiftModifier},
                                                              {Qt::Key_Escape, Qt::ControlModifier},
                                                              {Qt::Key_CapsLock, Qt::NoModifier},
                                                              {Qt::Key_NumLock, Qt::NoModifier},
                                                              {Qt::Key_ScrollLock, Qt::ControlModifier}};
    for (const auto& [Key, Mods] : Keys) {
        // A key is set first because these strokes must clear it, unlike a plain typing key, which
        // leaves the old value in place.
        Box.SetHotKey(0x4104);
        QTest::keyClick(&Box, Key, Mods);
        EXPECT_EQ(Box.HotKeyValue, 0u) << Key;
        EXPECT_EQ(ControlText(Box), "(None)");
    }
    Box.SetHotKey(0x1B04);   // Ctrl+Esc set from outside is refused too
    EXPECT_EQ(Box.HotKeyValue, 0u);
}

TEST(HotKeyControl, ChordPrefixesWaitForTheSecondStroke) {
    THotKey Box;
    // Ctrl+K alone is only a prefix, so the control shows an open-ended text and waits instead of
    // settling on 0x4B04.
    QTest::keyClick(&Box, Qt::Key_K, Qt::ControlModifier);
    EXPECT_TRUE(Box.WaitingSecondStroke);
    EXPECT_EQ(ControlText(Box), "Ctrl+K, ");
    // The second stroke's modifiers are not part of the code.
    QTest::keyClick(&Box, Qt::Key_Q, Qt::ShiftModifier);
    EXPECT_FALSE(Box.WaitingSecondStroke);
    // The second stroke goes above the first: Q is 0x51, shifted by 16 bits and joined with
    // 0x4B04. Including its Shift would have changed the code.
    EXPECT_EQ(Box.HotKeyValue, 0x514B04u);
    EXPECT_EQ(ControlText(Box), "Ctrl+K, Q");

    // With chords off a prefix is no usable key at all: it neither waits nor stands alone, and the
    // chord entered before is lost.
    Box.AllowChords = false;
    QTest::keyClick(&Box, Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(Box.HotKeyValue, 0u);
    EXPECT_FALSE(Box.WaitingSecondStroke);
    EXPECT_EQ(ControlText(Box), "(None)");

    // A click elsewhere while the second stroke is awaited leaves no key.
    Box.AllowChords = true;
    QTest::keyClick(&Box, Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(ControlText(Box), "Ctrl+Shift+K, ");
    LoseFocus(Box);
    EXPECT_EQ(Box.HotKeyValue, 0u);
    EXPECT_FALSE(Box.WaitingSecondStroke);
    EXPECT_EQ(ControlText(Box), "(None)");
}

TEST(HotKeyControl, HeldModifiersShowUntilReleased) {
    THotKey Box;
    int Changes = 0;
    Box.OnChange = [&] { ++Changes; };
    // The modifiers passed with each event are those held before it, so the press of Ctrl carries
    // none and the release of Shift still carries Shift. The control has to add or remove the key
    // itself to show the right text.
    SendKey(Box, QEvent::KeyPress, Qt::Key_Control, Qt::NoModifier);
    EXPECT_EQ(ControlText(Box), "Ctrl+");
    SendKey(Box, QEvent::KeyPress, Qt::Key_Shift, Qt::ControlModifier);
    EXPECT_EQ(ControlText(Box), "Ctrl+Shift+");
    EXPECT_EQ(Box.HotKeyValue, 0u);
    SendKey(Box, QEvent::KeyRelease, Qt::Key_Shift, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(ControlText(Box), "Ctrl+");
    SendKey(Box, QEvent::KeyRelease, Qt::Key_Control, Qt::ControlModifier);
    EXPECT_EQ(ControlText(Box), "(None)");
    // Each of the four events changed the text and must be notified; more notifications than that
    // are allowed.
    EXPECT_GE(Changes, 4);

    // Releasing the modifiers after a key keeps the key.
    QTest::keyPress(&Box, Qt::Key_Control, Qt::NoModifier);
    QTest::keyClick(&Box, Qt::Key_F2, Qt::ControlModifier);
    QTest::keyRelease(&Box, Qt::Key_Control, Qt::ControlModifier);
    EXPECT_EQ(ControlText(Box), "Ctrl+F2");
    EXPECT_EQ(Box.HotKeyValue, 0x7104u);
}

// Resets the global script callbacks and hooks after each test, since many of them capture a
// test's local variables by reference and would dangle in the next one. The registered ids are
// emptied as well, because a test that fakes system registration leaves its id recorded there.
class HotKeyDialogs : public TCommandFixture {
protected:
    void TearDown() override {
        HotKeyFormScript = nullptr;
        ChooseHotKeyScript = nullptr;
        HotKeysDialogScript = nullptr;
        AssignedHotKeysScript = nullptr;
        HotKeyOwnerHooks() = THotKeyOwnerHooks{};
        HotKeyManager().RegisteredIds.clear();
        TCommandFixture::TearDown();
    }
    // Presses the first button and reads the outcome. A result of mrNone means the form refused to
    // close, so a script can correct the key and press again.
    static int ClickOk(TStdDlgForm& Form) {
        Form.Buttons->Buttons[0]->Click();
        return Form.ModalResult();
    }
    // Shows the command in "Commands:" through "All Commands".
    static void SelectCommand(THotKeysFrm& Form, int32_t Id) {
        // The category goes first, because the command rows searched below depend on it.
        // RowCommands is parallel to the visible list, so an index found there is also the row to
        // select.
        Form.CategoryLstBx->setCurrentRow(Form.AllCommandsIndex);
        for (size_t Row = 0; Row < Form.RowCommands.size(); ++Row)
            if (Form.RowCommands[Row] == Id) {
                Form.CmdLstBx->setCurrentRow(int(Row));
                return;
            }
        // Records a failure but does not stop the calling test, which goes on with whatever row
        // was selected before.
        ADD_FAILURE() << "command " << Id << " is not listed";
    }
    // Sets the value directly on the control, bypassing key events, so chords can be entered in
    // one call.
    static void Enter(THotKeysFrm& Form, uint32_t Key) { Form.HotKey->SetHotKey(Key); }
    // Copies the raw override block, so that a later comparison is not affected when the manager
    // changes its own memory.
    std::vector<uint8_t> OverrideBytes() const {
        const TMemory& M = HotKeyManager().Overrides;
        return std::vector<uint8_t>(M.Data, M.Data + M.Size);
    }
};

TEST_F(HotKeyDialogs, TheHotKeyDialogChecksOnlyAChangedKeyForItsOwner) {
    TMessageBoxScript Script({mrNo, mrYes});
    // Ctrl+B belongs to command 12120, yet pressing OK without changing it asks nothing, which
    // leaves both scripted answers for the second half.
    uint32_t Key = CtrlB;
    HotKeyFormScript = [](THotKeyForm& Form) { return ClickOk(Form); };
    EXPECT_TRUE(EditHotKey(Key, "Format Palette item (Red)", false));
    EXPECT_EQ(Key, CtrlB);
    EXPECT_TRUE(Script.Questions.empty());

    Key = 0;
    int Clicks = 0;
    HotKeyFormScript = [&](THotKeyForm& Form) {
        EXPECT_FALSE(Form.HotKey->AllowChords);
        Form.HotKey->SetHotKey(CtrlB);
        EXPECT_EQ(ClickOk(Form), mrNone);   // No: the dialog stays
        ++Clicks;
        return ClickOk(Form);               // Yes
    };
    EXPECT_TRUE(EditHotKey(Key, "Format Palette item (Red)", false));
    // The script ran once and pressed OK twice; the two recorded questions are the refused and the
    // accepted attempt.
    EXPECT_EQ(Clicks, 1);
    ASSERT_EQ(Script.Questions.size(), 2u);
    EXPECT_EQ(Script.Questions[0].Text, "The \"Ctrl+B\" hot key is already assigned to the \"" +
                                            CommandManager().GetHint(12120, false, true, false) +
                                            "\" command.\rWould you like to reassign this hot key to the \"Format "
                                            "Palette item (Red)\" command?");
    EXPECT_EQ(Key, CtrlB);
    // Agreeing takes the key from command 12120 but gives it to no other command: the new key is
    // only handed back to the caller through Key.
    EXPECT_EQ(HotKeyManager().FindCommand(CtrlB), -1);
    EXPECT_TRUE(HotKeyManager().KeysOfCommand(12120).empty());
}

TEST_F(HotKeyDialogs, TheHotKeyDialogRefusesReservedKeysAndFreesSymbolKeys) {
    TMessageBoxScript Script({mrOk, mrYes});
    const uint32_t CtrlShiftF11 = 0x7A05;
    // A symbol line holds font, character code and key, separated by tabs, with the key in
    // decimal: 0x7A05 is written as 31237.
    HotKeyManager().SymbolHotKeyList.push_back("Symbol\t65\t" + std::to_string(CtrlShiftF11));
    uint32_t Key = 0;
    HotKeyFormScript = [&](THotKeyForm& Form) {
        Form.HotKey->SetHotKey(0x2502);   // Alt+Left is free, Left alone reserved
        Form.HotKey->SetHotKey(0x2500);
        EXPECT_EQ(ClickOk(Form), mrNone);
        Form.HotKey->SetHotKey(CtrlShiftF11);
        return ClickOk(Form);
    };
    EXPECT_TRUE(EditHotKey(Key, "'Arial' symbol #66", true));
    ASSERT_EQ(Script.Questions.size(), 2u);
    EXPECT_EQ(Script.Questions[0].Text, "The \"Left\" hot key is reserved. Please choose another hot key.");
    EXPECT_NE(Script.Questions[1].Text.find("\"'Symbol' symbol #65\" command"), std::string::npos);
    // The symbol line held only this key, so reassigning the key removes the whole line.
    EXPECT_TRUE(HotKeyManager().SymbolHotKeyList.empty());
    EXPECT_EQ(Key, CtrlShiftF11);
}

TEST_F(HotKeyDialogs, ChooseHotKeyOffersOnlyUnusedKeys) {
    ChooseHotKeyScript = [](TChooseHotKeyFrm& Form) {
        EXPECT_GT(Form.LstBx->count(), 0);
        EXPECT_EQ(Form.LstBx->count(), int(Form.Keys.size()));
        for (uint32_t Key : Form.Keys) EXPECT_EQ(HotKeyManager().FindCommand(Key), -1);
        // The second row is chosen so that the result proves the selection was used and not simply
        // the first entry.
        Form.LstBx->setCurrentRow(1);
        return int(mrOk);
    };
    uint32_t Key = 0;
    std::vector<uint32_t> Unused;
    HotKeyManager().ListUnusedKeys(Unused, false);
    // Guards the access to Unused[1] below. The list is made with the same flag as the dialog, so
    // the rows should match.
    ASSERT_GT(Unused.size(), 1u);
    EXPECT_TRUE(ChooseHotKey(false, Key));
    EXPECT_EQ(Key, Unused[1]);
    ChooseHotKeyScript = [](TChooseHotKeyFrm&) { return int(mrCancel); };
    EXPECT_FALSE(ChooseHotKey(true, Key));
}

TEST_F(HotKeyDialogs, TwoStrokeKeysCannotReachTheSystemWideCommand) {
    TMessageBoxScript Script;
    THotKeysFrm Form;
    SelectCommand(Form, 845);
    const std::vector<uint32_t> Before = HotKeyManager().KeysOfCommand(845);
    Enter(Form, 0x584B04);   // Ctrl+K, X
    // The button stays enabled for a chord; the refusal comes only on the click, and leaves the
    // command's keys as they were.
    ASSERT_TRUE(Form.AssignBtn->isEnabled());
    Form.AssignBtnClick();
    ASSERT_EQ(Script.Questions.size(), 1u);
    EXPECT_EQ(Script.Questions[0].Text, "The \"" + CommandManager().GetHint(845, false, true, false) +
                                            "\" operation cannot be associated with\ra hot key containing any of the "
                                            "following components:\r\rCtrl+K\rCtrl+Shift+K\rShift+Alt+K");
    EXPECT_EQ(HotKeyManager().KeysOfCommand(845), Before);
}

TEST_F(HotKeyDialogs, ReassigningABuiltInKeyAndRestoringIt) {
    TMessageBoxScript Script({mrNo, mrYes});
    THotKeysFrm Form;
    SelectCommand(Form, 12140);
    Enter(Form, CtrlB);
    Form.AssignBtnClick();   // No: nothing changes
    EXPECT_EQ(HotKeyManager().FindCommand(CtrlB), 12120);
    Enter(Form, CtrlB);
    Form.AssignBtnClick();   // Yes
    ASSERT_EQ(Script.Questions.size(), 2u);
    EXPECT_EQ(HotKeyManager().FindCommand(CtrlB), 12140);
    // The built-in key comes first and the new one is appended, so an assignment adds to a
    // command's keys and does not replace them.
    EXPECT_EQ(HotKeyManager().KeysOfCommand(12140), (std::vector<uint32_t>{CtrlI, CtrlB}));
    // 12120 keeps an override record without Ctrl+B.
    EXPECT_TRUE(HotKeyManager().KeysOfCommand(12120).empty());
    // The built-in list ignores overrides, which is what lets the form still show the original key
    // and restore it.
    EXPECT_EQ(HotKeyManager().BuiltInKeysOfCommand(12120), (std::vector<uint32_t>{CtrlB}));
    EXPECT_EQ(Form.AssignedLstBx->count(), 2);
    EXPECT_TRUE(Form.RestoreBtn->isEnabled());

    // Restore on 12120 takes its key back from 12140.
    SelectCommand(Form, 12120);
    EXPECT_EQ(Form.AssignedLstBx->item(0)->text(), "(None)");
    EXPECT_EQ(Form.OriginalLstBx->item(0)->text(), "Ctrl+B");
    Form.RestoreBtnClick();
    EXPECT_EQ(HotKeyManager().KeysOfCommand(12120), (std::vector<uint32_t>{CtrlB}));
    EXPECT_EQ(HotKeyManager().KeysOfCommand(12140), (std::vector<uint32_t>{CtrlI}));
    EXPECT_FALSE(Form.RestoreBtn->isEnabled());

    // Remove takes the selected key away.
    Form.RmvBtnClick();
    EXPECT_TRUE(HotKeyManager().KeysOfCommand(12120).empty());
}

TEST_F(HotKeyDialogs, ValuesGetOneKeyEach) {
    TMessageBoxScript Script;
    THotKeysFrm Form;
    // Value categories follow the one with all commands. Their rows are described by RowValues,
    // and ComplexKind gives the index into ComplexHotKeys.
    Form.CategoryLstBx->setCurrentRow(Form.AllCommandsIndex + 2);   // "Font Sizes"
    ASSERT_EQ(Form.ComplexKind(), 1);
    ASSERT_GT(Form.CmdLstBx->count(), 2);
    Form.CmdLstBx->setCurrentRow(2);
    const int32_t Size = Form.RowValues[2].Value;
    Enter(Form, 0x7505);   // Ctrl+Shift+F6
    Form.AssignBtnClick();
    Enter(Form, 0x7605);   // Ctrl+Shift+F7 replaces it
    Form.AssignBtnClick();
    ASSERT_EQ(HotKeyManager().ComplexHotKeys[1].size(), 1u);
    // The second assignment replaced the first, so one line is left: the size, a tab, and 0x7605
    // in decimal, 30213.
    EXPECT_EQ(HotKeyManager().ComplexHotKeys[1][0], std::to_string(Size) + "\t" + std::to_string(0x7605));
    EXPECT_EQ(Form.AssignedLstBx->item(0)->text(), "Ctrl+Shift+F7");
    Form.RmvBtnClick();
    EXPECT_TRUE(HotKeyManager().ComplexHotKeys[1].empty());
    EXPECT_TRUE(Script.Questions.empty());
}

TEST_F(HotKeyDialogs, RestoreAllKeepsSymbolHotKeys) {
    TMessageBoxScript Script({mrNo, mrYes});
    THotKeyManager& Keys = HotKeyManager();
    Keys.AddKey(3740, 0x7A04);
    Keys.ComplexHotKeys[0].push_back("Arial\t" + std::to_string(0x7B04));
    Keys.SymbolHotKeyList.push_back("Symbol\t65\t" + std::to_string(0x7905));
    THotKeysFrm Form;
    Form.RestoreAllBtnClick();
    // The first answer was No, so the key added above is still the third one of its command.
    EXPECT_EQ(Keys.KeysOfCommand(3740).size(), 3u);
    Form.RestoreAllBtnClick();
    ASSERT_EQ(Script.Questions.size(), 2u);
    EXPECT_EQ(Script.Questions[1].Text, "Do you want to restore the original hot keys of Quenvale?");
    // Four zero bytes are an empty override block: no records, only the terminator.
    EXPECT_EQ(OverrideBytes(), (std::vector<uint8_t>{0, 0, 0, 0}));
    EXPECT_TRUE(Keys.ComplexHotKeys[0].empty());
    EXPECT_EQ(Keys.SymbolHotKeyList.size(), 1u);
}

TEST_F(HotKeyDialogs, CancelPutsTheTablesBackButNotTheSymbolKeys) {
    THotKeyManager& Keys = HotKeyManager();
    Keys.AddKey(845, 0x7705);   // the system-wide command gets a key to register
    Keys.AddKey(3740, 0x7A04);
    Keys.ComplexHotKeys[2].push_back("255\t" + std::to_string(0x7B04));
    Keys.SymbolHotKeyList.push_back("Symbol\t65\t" + std::to_string(0x7905));
    // Taken after the additions above, so Cancel has to bring back the user's own overrides and
    // not merely the built-in state.
    const std::vector<uint8_t> Before = OverrideBytes();
    const auto ComplexBefore = Keys.ComplexHotKeys[2];
    std::vector<int32_t> Registered;
    HotKeyHooks().RegisterHotKey = [&](int32_t Id, uint32_t, uint8_t) {
        Registered.push_back(Id);
        return true;
    };
    // One answer is for taking the key from the symbol, the other for restoring all keys.
    TMessageBoxScript Script({mrYes, mrYes});
    HotKeysDialogScript = [](THotKeysFrm& Form) {
        SelectCommand(Form, 12140);
        Enter(Form, 0x7905);   // the symbol's key
        Form.AssignBtnClick();
        Form.RestoreAllBtnClick();
        return int(mrCancel);
    };
    ShowHotKeysDialog();
    EXPECT_EQ(OverrideBytes(), Before);
    EXPECT_EQ(Keys.ComplexHotKeys[2], ComplexBefore);
    // Reassigning dropped the symbol line during the dialog, and Cancel does not bring it back.
    // Since the override is undone too, the key ends up with no owner.
    EXPECT_TRUE(Keys.SymbolHotKeyList.empty());
    EXPECT_EQ(Keys.FindCommand(0x7905), -1);
    // The system-wide key is registered again afterwards.
    EXPECT_EQ(Registered, (std::vector<int32_t>{845}));

    // OK keeps the changes and binds the menus again.
    int Bound = 0;
    HotKeysDialogHooks().BindMenus = [&] { ++Bound; };
    HotKeysDialogScript = [](THotKeysFrm& Form) {
        SelectCommand(Form, 12140);
        Enter(Form, 0x7906);
        Form.AssignBtnClick();
        return ClickOk(Form);
    };
    ShowHotKeysDialog();
    // The hook refers to the local Bound, so it must be removed before the test ends.
    HotKeysDialogHooks().BindMenus = nullptr;
    EXPECT_EQ(Bound, 1);
    EXPECT_EQ(Keys.FindCommand(0x7906), 12140);
}

TEST_F(HotKeyDialogs, OkWithAKeyNotAssignedAsks) {
    TMessageBoxScript Script({mrNo});
    THotKeysFrm Form;
    SelectCommand(Form, 12140);
    Enter(Form, 0x7906);
    // The key was entered but not assigned; answering No keeps the dialog open.
    EXPECT_EQ(ClickOk(Form), mrNone);
    ASSERT_EQ(Script.Questions.size(), 1u);
    EXPECT_EQ(Script.Questions[0].Text, "Are you sure that you want to close this dialog without assigning the "
                                        "\"Ctrl+Alt+F10\" hot key to the \"" +
                                            Form.CmdLstBx->currentItem()->text().toStdString() + "\" command?");
}

TEST_F(HotKeyDialogs, AssignedHotKeysMarksTheUsersKeysAndCopiesTheList) {
    THotKeyManager& Keys = HotKeyManager();
    Keys.AddKey(12140, 0x7906);
    Keys.SymbolHotKeyList.push_back("Symbol\t65\t" + std::to_string(0x7905));
    HotKeyOwnerHooks().FormatPaletteKeys = [] {
        return std::vector<std::pair<uint32_t, std::string>>{{0x7A06, "Red"}};
    };
    const std::string Italic = CommandManager().GetHint(12140, false, true, false);
    // Starts at -1 so that a missing row can be told from one that is listed but not bold.
    int BoldOfUser = -1, BoldOfBuiltIn = -1;
    bool Palette = false, Symbol = false;
    for (const auto& [Text, Bold] : AssignedHotKeyItems()) {
        if (Text == "Ctrl+Alt+F10\t" + Italic) BoldOfUser = Bold;
        if (Text == "Ctrl+I\t" + Italic) BoldOfBuiltIn = Bold;
        Palette = Palette || Text == "Ctrl+Alt+F11\tFormat Palette item (Red)";
        Symbol = Symbol || Text == "Ctrl+Shift+F10\t'Symbol' symbol #65";
    }
    EXPECT_EQ(BoldOfUser, 1);
    EXPECT_EQ(BoldOfBuiltIn, 0);
    EXPECT_TRUE(Palette);
    EXPECT_TRUE(Symbol);

    AssignedHotKeysScript = [](TAssignedHotKeysForm& Form) {
        Form.CopyBtnClick();
        return int(mrCancel);
    };
    ShowAssignedHotKeys();
    const std::string Copied = QApplication::clipboard()->text().toStdString();
    // The line break shows that rows are copied one per line. The next check leaves it out, so
    // that key may also be the last row.
    EXPECT_NE(Copied.find("Ctrl+I\t" + Italic + "\n"), std::string::npos);
    EXPECT_NE(Copied.find("Ctrl+Alt+F10\t" + Italic), std::string::npos);
}

} // namespace QV_FILE_NS
} // namespace qv
