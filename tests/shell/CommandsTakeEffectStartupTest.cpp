// Commands that were enabled and did nothing in the running program, tried in
// a real start-up as the user meets them: the bar's size box with Enter and
// Escape, Close All with Ctrl held, the tick of Lock selection, Expand All and
// Collapse All. Whole program runs, so each has a process of its own.
#include "tests/shell/ShellTestSupport.h"

#include "commands/CheckedState.h"
#include "commands/Command.h"
#include "commands/CommandBar.h"
#include "commands/CommandBarBand.h"
#include "commands/CommandIds.h"
#include "document/Doc.h"
#include "document/Par.h"
#include "files/DocFormats.h"
#include "foundation/Options.h"
#include "layout/DocForm.h"
#include "shell/DocDisp.h"
#include "shell/Main.h"
#include "shell/MainForm.h"
#include "tests/document/EditTestSupport.h"
#include "tests/foundation/WindowTestSupport.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QTest>

namespace qv::test {
namespace QV_FILE_NS {

class CommandsTakeEffectIsolated : public TStartUpFixture {};

// The box of Command on its bar, the bar shown as a user would show it (the
// default bars of a small screen leave the formatting bar hidden).
TCommandBarComboBox* ShownCombo(int32_t Command) {
    if (!CommandBarBand()) return nullptr;
    for (TCommandBar* Bar : CommandBarBand()->Bars)
        if (Bar)
            for (TCommandBarComboBox* Box : Bar->Combos) {
                if (Box->Tag != Command) continue;
                if (!Bar->isVisible()) Bar->setVisible(true);
                for (int I = 0; I < 3; ++I) QCoreApplication::processEvents();
                if (Box->isVisible()) return Box;
            }
    return nullptr;
}

int32_t SizeAt(TDoc& Doc, int32_t Offset) {
    TDocPos Pos;
    Pos.Par = 0;
    Pos.Offset = Offset;
    return Doc.GetCharFormatAt(Pos)[csSize];
}

// Select a word, click the bar's size box, type 14, Enter: the word takes the
// size, the document keeps its text and the keys go back to it. Escape abandons
// what was typed; a size out of range says so and leaves the keys in the box.
TEST_F(CommandsTakeEffectIsolated, EnterAndEscapeInTheSizeBoxNeverReachTheDocument) {
    bool Ran = false, HadDoc = false, HadBox = false;
    std::string TextAfterEnter, TextAfterEscape, TextAfterRange;
    int32_t SizeAfterEnter = 0, SizeAfterEscape = 0, SizeAfterRange = 0;
    bool DocFocusedAfterEnter = false, DocFocusedAfterEscape = false, BoxKeptKeys = false;
    std::vector<std::string> RangeMessages;
    ProgramParts().StartupDone = [&] {
        TDoc* Doc = CurrentDoc();
        TCommandBarComboBox* Box = ShownCombo(cmFontSizeCombo);
        HadDoc = Doc != nullptr;
        HadBox = Box != nullptr;
        if (!Doc || !Box || !MainForm()) return;
        Script.reset();   // the real message box
        QApplication::setActiveWindow(MainForm()->Widget());
        Doc->TypeText(WideString(u"word one"), 0);
        Doc->SelectRange(0, 0, 0, 4, 0);
        const int32_t Before = SizeAt(*Doc, 1);
        auto TypeInBox = [Box](const char* Text, Qt::Key Key) {
            QTest::mouseClick(Box->lineEdit(), Qt::LeftButton);
            QWidget* Keys = QApplication::focusWidget();
            Box->lineEdit()->selectAll();
            QTest::keyClicks(Keys, QString::fromLatin1(Text));
            QTest::keyClick(Keys, Key);
            for (int I = 0; I < 3; ++I) QCoreApplication::processEvents();
        };
        TypeInBox("14", Qt::Key_Return);
        TextAfterEnter = test::DocText(*Doc);
        SizeAfterEnter = SizeAt(*Doc, 1);
        DocFocusedAfterEnter = QApplication::focusWidget() == Doc->Window;

        TypeInBox("20", Qt::Key_Escape);
        TextAfterEscape = test::DocText(*Doc);
        SizeAfterEscape = SizeAt(*Doc, 1);
        DocFocusedAfterEscape = QApplication::focusWidget() == Doc->Window;

        RangeMessages = DoAnsweringMessages([&] { TypeInBox("0.4", Qt::Key_Return); });
        TextAfterRange = test::DocText(*Doc);
        SizeAfterRange = SizeAt(*Doc, 1);
        // The window's own focus (the keys once it is active again: the message
        // box's closing may leave no window active here).
        QWidget* Keys = Box->window()->focusWidget();
        BoxKeptKeys = Keys == Box || Keys == Box->lineEdit();
        Ran = Before != 28;
    };
    RunProgram({"-dls", "-dss", "-sd"});
    ASSERT_TRUE(HadDoc);
    ASSERT_TRUE(HadBox) << "no size box shown on the bars";
    ASSERT_TRUE(Ran) << "the text was 14 pt already";
    EXPECT_EQ(TextAfterEnter, "word one<2>|");
    EXPECT_EQ(SizeAfterEnter, 28);
    EXPECT_TRUE(DocFocusedAfterEnter);
    EXPECT_EQ(TextAfterEscape, "word one<2>|");
    EXPECT_EQ(SizeAfterEscape, 28);
    EXPECT_TRUE(DocFocusedAfterEscape);
    EXPECT_EQ(RangeMessages, std::vector<std::string>{"The number must be between 1 and 1000."});
    EXPECT_EQ(TextAfterRange, "word one<2>|");
    EXPECT_EQ(SizeAfterRange, 28);
    EXPECT_TRUE(BoxKeptKeys);
}

// Close All from the menu with Ctrl held keeps the current document open.
TEST_F(CommandsTakeEffectIsolated, CloseAllWithCtrlKeepsTheCurrentDocument) {
    int Left = -1;
    bool KeptTheCurrent = false;
    ProgramParts().StartupDone = [&] {
        TDocDispatcher* D = DocDispatcher();
        if (!D || !MainForm()) return;
        for (int I = 0; I < 2; ++I) D->NewDocument("", dfRtf, 0);
        if (D->DocumentCount() < 3) return;
        TDoc* Second = D->Documents()[1];
        D->ActivateDoc(*Second);
        QCoreApplication::processEvents();
        QWidget* Frame = MainForm()->Widget();
        QTest::keyPress(Frame, Qt::Key_Control, Qt::ControlModifier);
        CommandManager().ExecuteCommand(160);
        QTest::keyRelease(Frame, Qt::Key_Control, Qt::NoModifier);
        Left = D->DocumentCount();
        KeptTheCurrent = Left == 1 && D->Documents()[0] == Second;
    };
    RunProgram({"-dls", "-dss", "-sd"});
    EXPECT_EQ(Left, 1);
    EXPECT_TRUE(KeptTheCurrent);
}

// Lock selection shows its tick while the document holds a locked selection;
// Expand All and Collapse All open and close every group of Reveal Formatting.
TEST_F(CommandsTakeEffectIsolated, LockSelectionTicksAndExpandAllExpands) {
    uint8_t TickBefore = 9, TickLocked = 9, TickReleased = 9;
    int32_t Expanded = -1, Collapsed = -1;
    ProgramParts().StartupDone = [&] {
        TDoc* Doc = CurrentDoc();
        if (!Doc) return;
        Doc->TypeText(WideString(u"lock this"), 0);
        Doc->SelectRange(0, 0, 0, 4, 0);
        TCommandManager& M = CommandManager();
        TickBefore = IsCommandChecked(5350);
        M.ExecuteCommand(5350);
        TickLocked = IsCommandChecked(5350);
        M.ExecuteCommand(5350);
        TickReleased = IsCommandChecked(5350);
        Options.Internal.RevealCategories = 3;
        M.ExecuteCommand(6590);
        Expanded = Options.Internal.RevealCategories;
        M.ExecuteCommand(6591);
        Collapsed = Options.Internal.RevealCategories;
    };
    RunProgram({"-dls", "-dss", "-sd"});
    EXPECT_EQ(TickBefore, 0);
    EXPECT_EQ(TickLocked, 1);
    EXPECT_EQ(TickReleased, 0);
    EXPECT_EQ(Expanded, 255);
    EXPECT_EQ(Collapsed, 0);
}

// Alt held, 1 2 3 on the keypad, Alt released: the character of code 123 ("{"
// in the OEM code page), with Num Lock pressed around each digit as keyboard
// programs do it. Only the last digit's character came before.
TEST_F(CommandsTakeEffectIsolated, AltAndKeypadDigitsTypeTheCharacterOfTheWholeCode) {
    std::string Text;
    ProgramParts().StartupDone = [&] {
        TDoc* Doc = CurrentDoc();
        if (!Doc || !Doc->Window) return;
        QWidget* Window = Doc->Window;
        QApplication::setActiveWindow(Window->window());
        Window->setFocus();
        QTest::keyClicks(Window, "ab");
        // The keys as the keyboard sends them, Alt held throughout (QTest's
        // clicks would release it after each key).
        auto Key = [Window](QEvent::Type Type, int Code, Qt::KeyboardModifiers Mods, const QString& Text = {}) {
            QKeyEvent Event(Type, Code, Mods, Text);
            QApplication::sendEvent(Window, &Event);
        };
        Key(QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier);
        for (Qt::Key Digit : {Qt::Key_1, Qt::Key_2, Qt::Key_3}) {
            const QString Text(QChar('1' + (Digit - Qt::Key_1)));
            Key(QEvent::KeyPress, Qt::Key_NumLock, Qt::AltModifier);
            Key(QEvent::KeyRelease, Qt::Key_NumLock, Qt::AltModifier);
            Key(QEvent::KeyPress, Digit, Qt::AltModifier | Qt::KeypadModifier, Text);
            Key(QEvent::KeyRelease, Digit, Qt::AltModifier | Qt::KeypadModifier, Text);
        }
        Key(QEvent::KeyRelease, Qt::Key_Alt, Qt::NoModifier);
        for (int I = 0; I < 3; ++I) QCoreApplication::processEvents();
        Text = test::DocText(*Doc);
    };
    RunProgram({"-dls", "-dss", "-sd"});
    EXPECT_EQ(Text, "ab{<2>|");
}

} // namespace QV_FILE_NS
} // namespace qv::test
