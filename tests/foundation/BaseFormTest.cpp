#include "foundation/BaseForm.h"
#include "foundation/CommonDlg.h"
#include "foundation/NumEditControlsW.h"
#include "foundation/Options.h"
#include "tests/foundation/WindowTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

namespace qv {
namespace QV_FILE_NS {

using test::ClickAnsweringMessages;
using test::WhenShown;

// A dialog that counts its handler's calls and can refuse to close.
class TCountingDlg : public TStdDlgForm {
public:
    explicit TCountingDlg(QWidget* Owner = nullptr, const std::string& Indexes = "01")
        : TStdDlgForm(Owner, 300, 120, Indexes) {}
    int OkCalls = 0;
    int CancelCalls = 0;
    bool RefuseCancel = false;
    void ButtonClick(QObject* Sender) override {
        if (IsDlgButton(Sender, 1)) {
            ++CancelCalls;
            if (RefuseCancel) SetModalResult(mrNone);
        } else if (IsDlgButton(Sender, 0)) {
            ++OkCalls;
            if (!ValidateEdits()) SetModalResult(mrNone);
        } else {
            TStdDlgForm::ButtonClick(Sender);
        }
    }
};

TEST(DialogButtons, RowSitsAtTheBottomRight) {
    SetInterfaceFontHeight(13);   // the font the lengths are designed for
    TCountingDlg Dlg(nullptr, "021");
    TDlgButtons& Row = *Dlg.Buttons;
    ASSERT_TRUE(Row.Buttons[0] && Row.Buttons[1] && Row.Buttons[2]);
    // OK, Apply, Cancel from left to right, Cancel flush with the right margin.
    EXPECT_EQ(Row.Buttons[1]->geometry(), QRect(300 - 8 - 74, 120 - 8 - 22, 74, 22));
    EXPECT_EQ(Row.Buttons[2]->x(), 300 - 8 - 2 * 74 - 6);
    EXPECT_EQ(Row.Buttons[0]->x(), 300 - 8 - 3 * 74 - 2 * 6);
    EXPECT_EQ(Row.Buttons[0]->text(), "OK");
    EXPECT_EQ(Row.Buttons[1]->text(), "Cancel");
    EXPECT_EQ(Row.Buttons[2]->text(), "Apply");
    EXPECT_TRUE(Row.Buttons[0]->isDefault());
    EXPECT_EQ(Row.LastClicked, 255);

    TCountingDlg Plain;
    TDlgButtons& Two = *Plain.Buttons;
    EXPECT_LT(Two.Buttons[0]->x(), Two.Buttons[1]->x());
    EXPECT_EQ(Two.Buttons[2], nullptr);
    // A dialog that grows re-places its row, which still has exactly two buttons.
    int OldTop = Two.Buttons[0]->y();
    Plain.setFixedSize(300, 160);
    Two.CreateButtons();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(Two.Buttons[0]->y(), OldTop + 40);
    EXPECT_EQ(Plain.findChildren<TDlgButton*>().size(), 2);
}

TEST(DialogButtons, RowScalesToALargerInterfaceFont) {
    SetInterfaceFontHeight(26);
    TCountingDlg Dlg;
    SetInterfaceFontHeight(13);
    EXPECT_EQ(Dlg.Buttons->ButtonWidth, 148);
    EXPECT_EQ(Dlg.width(), 600);
    EXPECT_EQ(Dlg.Buttons->Buttons[1]->geometry(), QRect(600 - 16 - 148, 240 - 16 - 44, 148, 44));
}

TEST(BaseForms, CloseBoxGoesThroughCancel) {
    TCountingDlg Dlg;
    Dlg.RefuseCancel = true;
    Dlg.setModal(true);
    Dlg.show();
    Dlg.close();
    // The handler ran once and refused: the dialog stays.
    EXPECT_EQ(Dlg.CancelCalls, 1);
    EXPECT_TRUE(Dlg.isVisible());
    EXPECT_EQ(Dlg.ModalResult(), mrNone);

    Dlg.RefuseCancel = false;
    QTest::mouseClick(Dlg.Buttons->Buttons[1], Qt::LeftButton);
    EXPECT_EQ(Dlg.CancelCalls, 2);
    EXPECT_FALSE(Dlg.isVisible());
    EXPECT_EQ(Dlg.result(), mrCancel);

    // Closed with the Cancel button itself: the handler runs once, not twice.
    TCountingDlg Other;
    Other.setModal(true);
    Other.show();
    QTest::mouseClick(Other.Buttons->Buttons[1], Qt::LeftButton);
    EXPECT_EQ(Other.CancelCalls, 1);
    EXPECT_FALSE(Other.isVisible());

    // Escape is the Cancel button too.
    TCountingDlg Third;
    Third.setModal(true);
    Third.show();
    QTest::keyClick(&Third, Qt::Key_Escape);
    EXPECT_EQ(Third.CancelCalls, 1);
    EXPECT_FALSE(Third.isVisible());
}

TEST(BaseForms, HelpTopicFollowsTheActivePage) {
    std::vector<int32_t> Shown;
    FormServices().ShowHelpTopic = [&](int32_t Topic) { Shown.push_back(Topic); };
    TCountingDlg Dlg;
    auto* Pages = new QTabWidget(&Dlg);
    for (int I = 0; I < 3; ++I) Pages->addTab(new QWidget, QString::number(I));
    Pages->setCurrentIndex(2);
    QTest::keyClick(&Dlg, Qt::Key_F1);
    EXPECT_TRUE(Shown.empty());   // no topic, no help
    EXPECT_FALSE(Dlg.windowFlags() & Qt::WindowContextHelpButtonHint);
    Dlg.SetHelpTopic(500);
    EXPECT_TRUE(Dlg.windowFlags() & Qt::WindowContextHelpButtonHint);
    QTest::keyClick(&Dlg, Qt::Key_F1);
    QEvent WhatsThis(QEvent::EnterWhatsThisMode);
    QCoreApplication::sendEvent(&Dlg, &WhatsThis);
    EXPECT_EQ(Shown, (std::vector<int32_t>{502, 502}));
    FormServices().ShowHelpTopic = nullptr;
}

TEST(BaseForms, FirstInvalidNumericFieldIsFocusedAndReported) {
    TCountingDlg Dlg;
    auto* Mixed = new TValEdit(&Dlg);
    Mixed->SetUndefined(true);
    auto* Width = new TValEdit(&Dlg);
    Width->SetTailString(" cm");
    auto* Pages = new QTabWidget(&Dlg);
    auto* Later = new QWidget;
    Pages->addTab(new QWidget, "first");
    Pages->addTab(Later, "second");
    auto* Height = new TValEdit(Later);
    Height->SetTailString(" cm");
    Width->setText("abc");
    Height->setText("5");
    Dlg.setModal(true);
    Dlg.show();

    TMessageBoxScript Script({mrOk, mrOk});
    QTest::mouseClick(Dlg.Buttons->Buttons[0], Qt::LeftButton);
    EXPECT_EQ(Dlg.OkCalls, 1);
    EXPECT_TRUE(Dlg.isVisible());
    ASSERT_EQ(Script.Questions.size(), 1u);   // the later field is not examined
    EXPECT_EQ(Script.Questions[0].Text, "The specified number is invalid.");
    EXPECT_EQ(Script.Questions[0].Kind, mkWarning);
    EXPECT_EQ(Dlg.focusWidget(), Width);

    Width->setText("0.5 cm");
    QTest::mouseClick(Dlg.Buttons->Buttons[0], Qt::LeftButton);
    ASSERT_EQ(Script.Questions.size(), 2u);
    EXPECT_EQ(Script.Questions[1].Text, "The number must be between 0 cm and 1 cm.");
    EXPECT_EQ(Dlg.focusWidget(), Height);
    EXPECT_EQ(Pages->currentIndex(), 1);   // its page was brought forward

    Height->setText("0.75");
    QTest::mouseClick(Dlg.Buttons->Buttons[0], Qt::LeftButton);
    EXPECT_FALSE(Dlg.isVisible());
    EXPECT_EQ(Dlg.result(), mrOk);
    EXPECT_EQ(Width->Value, 50);
    EXPECT_EQ(Height->Value, 75);
    EXPECT_TRUE(Mixed->Undefined);
}

// A dialog with a text field first and a numeric field after it, as the
// program's dialogs are built: the button row is made before both.
class TFieldsDlg : public TCountingDlg {
public:
    explicit TFieldsDlg(QWidget* Owner = nullptr) : TCountingDlg(Owner) {
        Name = new QLineEdit(this);
        Name->setGeometry(10, 10, 200, 22);
        Width = new TValEdit(this);
        Width->SetTailString(" cm");
        Width->setGeometry(10, 40, 100, 22);
        Width->SetValue(50);
    }
    QLineEdit* Name;
    TValEdit* Width;
};

// The warning of a refused OK runs its own event loop: the dialog must still be
// there when the warning is answered, with what the user typed and the keys in
// the field to mend.
TEST(BaseForms, ARefusedOkKeepsTheDialogAndWhatWasTyped) {
    bool Checked = false;
    WhenShown<TFieldsDlg>([&](TFieldsDlg* Dlg) {
        QTest::keyClicks(Dlg->Name, "kept");
        Dlg->Width->setText("2 cm");
        const std::vector<std::string> Shown = ClickAnsweringMessages(Dlg->Buttons->Buttons[0]);
        EXPECT_EQ(Shown, std::vector<std::string>{"The number must be between 0 cm and 1 cm."});
        for (int I = 0; I < 5; ++I) QCoreApplication::processEvents();
        EXPECT_TRUE(Dlg->isVisible());
        EXPECT_EQ(Dlg->ModalResult(), mrNone);
        EXPECT_EQ(Dlg->Name->text(), "kept");
        EXPECT_EQ(Dlg->Width->text(), "2 cm");
        EXPECT_EQ(Dlg->focusWidget(), Dlg->Width);
        // Enter is OK too, and a refusal the same.
        Dlg->Width->setText("x");
        Dlg->Width->setFocus();
        QTimer::singleShot(0, [] {
            for (QWidget* W : QApplication::topLevelWidgets())
                if (auto* Box = qobject_cast<TMessageDlgForm*>(W); Box && Box->isVisible()) Box->Buttons[mbOK]->click();
        });
        QTest::keyClick(Dlg->Width, Qt::Key_Return);
        for (int I = 0; I < 5; ++I) QCoreApplication::processEvents();
        EXPECT_TRUE(Dlg->isVisible());
        EXPECT_EQ(Dlg->OkCalls, 2);
        Dlg->Width->setText("0.75 cm");
        QTest::mouseClick(Dlg->Buttons->Buttons[0], Qt::LeftButton);
        Checked = true;
    });
    EXPECT_TRUE(ExecuteFormClass<TFieldsDlg>());
    EXPECT_TRUE(Checked);
}

// Code that sets the result itself and then asks (a double-click that means
// OK, then a question) is not closed under its question either.
TEST(BaseForms, AResultSetBeforeAQuestionWaitsForTheAnswer) {
    class TAskingDlg : public TCountingDlg {
    public:
        using TCountingDlg::TCountingDlg;
        void ListDoubleClicked() {
            SetModalResult(mrOk);
            if (ShowMessageBox("Really?", mkConfirmation, mbsYesNo) != mrYes) SetModalResult(mrNone);
        }
    };
    TAskingDlg Dlg;
    Dlg.setModal(true);
    Dlg.show();
    QTimer::singleShot(0, [] {
        for (QWidget* W : QApplication::topLevelWidgets())
            if (auto* Box = qobject_cast<TMessageDlgForm*>(W); Box && Box->isVisible()) Box->Buttons[mbNo]->click();
    });
    Dlg.ListDoubleClicked();
    for (int I = 0; I < 5; ++I) QCoreApplication::processEvents();
    EXPECT_TRUE(Dlg.isVisible());
    QTimer::singleShot(0, [] {
        for (QWidget* W : QApplication::topLevelWidgets())
            if (auto* Box = qobject_cast<TMessageDlgForm*>(W); Box && Box->isVisible()) Box->Buttons[mbYes]->click();
    });
    Dlg.ListDoubleClicked();
    EXPECT_TRUE(QTest::qWaitFor([&Dlg] { return !Dlg.isVisible(); }, 2000));
    EXPECT_EQ(Dlg.result(), mrOk);
}

// The button row is made before the dialog's own controls; the keys still
// start in the first field, Enter has a default button to press and Escape
// closes a dialog that has no Cancel button as its close box would.
TEST(BaseForms, KeysStartInTheFirstFieldAndEscapeAlwaysCloses) {
    TFieldsDlg Dlg;
    Dlg.setModal(true);
    Dlg.show();
    QApplication::setActiveWindow(&Dlg);
    QCoreApplication::processEvents();
    EXPECT_EQ(Dlg.focusWidget(), Dlg.Name);
    QTest::keyClicks(QApplication::focusWidget(), "typed");
    EXPECT_EQ(Dlg.Name->text(), "typed");

    // A dialog that chose its own field keeps it.
    TFieldsDlg Chosen;
    Chosen.Width->setFocus();
    Chosen.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(Chosen.focusWidget(), Chosen.Width);
    Chosen.hide();

    // A window with only its own Close button: that button is the default, and
    // Escape closes the window.
    TFormEx Plain;
    auto* Field = new QLineEdit(&Plain);
    Field->setGeometry(10, 10, 100, 22);
    auto* Close = new QPushButton(QStringLiteral("Close"), &Plain);
    Close->setGeometry(10, 40, 80, 24);
    QObject::connect(Close, &QPushButton::clicked, &Plain, [&Plain] { Plain.SetModalResult(mrCancel); });
    Plain.setModal(true);
    Plain.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(Plain.focusWidget(), Field);
    EXPECT_TRUE(Close->isDefault());
    QTest::keyClick(Field, Qt::Key_Escape);
    EXPECT_FALSE(Plain.isVisible());
    EXPECT_EQ(Plain.result(), mrCancel);
    Dlg.hide();
}

TEST(BaseForms, ExecuteFormClassIsTrueForOkOnly) {
    WhenShown<TCountingDlg>([](TCountingDlg* Dlg) { QTest::mouseClick(Dlg->Buttons->Buttons[0], Qt::LeftButton); });
    EXPECT_TRUE(ExecuteFormClass<TCountingDlg>());
    WhenShown<TCountingDlg>([](TCountingDlg* Dlg) { QTest::mouseClick(Dlg->Buttons->Buttons[1], Qt::LeftButton); });
    EXPECT_FALSE(ExecuteFormClass<TCountingDlg>());
    WhenShown<TCountingDlg>([](TCountingDlg* Dlg) {
        Dlg->SetModalResult(mrYes);
        Dlg->CheckModalResult();
    });
    EXPECT_FALSE(ExecuteFormClass<TCountingDlg>());
    // A list double-click means OK.
    WhenShown<TCountingDlg>([](TCountingDlg* Dlg) {
        Dlg->ButtonClick(nullptr);
        Dlg->CheckModalResult();
    });
    EXPECT_TRUE(ExecuteFormClass<TCountingDlg>());
}

TEST(BaseForms, ADialogOpenedWhileAWindowStaysAboveStaysAboveToo) {
    bool Above = true;
    WhenShown<TCountingDlg>([&](TCountingDlg* Dlg) {
        Above = Dlg->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
        QTest::mouseClick(Dlg->Buttons->Buttons[1], Qt::LeftButton);
    });
    ExecuteFormClass<TCountingDlg>();
    EXPECT_FALSE(Above) << "nothing stays above: an ordinary dialog";
    // A floating window that stays above, as the Find/Replace window does.
    TFloatingNonModalForm Floating;
    Floating.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    Floating.resize(200, 100);
    Floating.SavedLeft = Floating.SavedTop = 0;
    Floating.ShowFloating(true);
    WhenShown<TCountingDlg>([&](TCountingDlg* Dlg) {
        Above = Dlg->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
        QTest::mouseClick(Dlg->Buttons->Buttons[1], Qt::LeftButton);
    });
    ExecuteFormClass<TCountingDlg>();
    EXPECT_TRUE(Above);
    Floating.hide();
}

// A modal window is owned by the window it was opened from, which the window
// manager keeps it above (a parentless one was put behind the main window), and
// the file dialogs stay above a window that stays above the others (Go To) as
// the program's own dialogs do.
TEST(BaseForms, ModalWindowsStayAboveTheirOwner) {
    QMainWindow Main;
    Main.resize(300, 200);
    Main.show();
    Main.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Main));
    QWindow* Owner = nullptr;
    WhenShown<TCountingDlg>([&](TCountingDlg* Dlg) {
        Owner = Dlg->windowHandle()->transientParent();
        QTest::mouseClick(Dlg->Buttons->Buttons[1], Qt::LeftButton);
    });
    ExecuteFormClass<TCountingDlg>();
    EXPECT_EQ(Owner, Main.windowHandle());

    TFloatingNonModalForm Floating;
    Floating.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    Floating.resize(200, 100);
    Floating.SavedLeft = Floating.SavedTop = 0;
    Floating.ShowFloating(true);
    Main.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Main));
    bool Above = false;
    Owner = nullptr;
    WhenShown<QFileDialog>([&](QFileDialog* Dialog) {
        Above = Dialog->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
        Owner = Dialog->windowHandle()->transientParent();
        Dialog->reject();
    });
    TOpenDialog Open;
    EXPECT_FALSE(Open.Execute());
    EXPECT_TRUE(Above);
    EXPECT_EQ(Owner, Main.windowHandle());
    Floating.hide();
}

TEST(BaseForms, FloatingWindowKeepsToTheScreen) {
    TFloatingNonModalForm Form;
    Form.resize(200, 100);
    Form.SavedLeft = 5000;
    Form.SavedTop = -50;
    Form.ShowFloating(true);
    // Flush with the screen's right edge and top, the window's frame included.
    EXPECT_EQ(Form.frameGeometry().right() + 1, ScreenLeft + ScreenWidth);
    EXPECT_EQ(Form.frameGeometry().top(), ScreenTop);
    EXPECT_TRUE(Form.isVisible());
    // Later showings keep wherever the user left it.
    Form.hide();
    Form.move(10, 20);
    Form.ShowFloating(true);
    EXPECT_EQ(Form.pos(), QPoint(10, 20));
    EXPECT_EQ(Form.ShowCount, 2);
    Form.hide();

    TFloatingNonModalForm Fresh;
    Fresh.BottomOffset = 3;
    int Asked = -1;
    FormServices().PlaceFormAtBottom = [&](QWidget*, uint8_t Offset) { Asked = Offset; };
    Fresh.ShowFloating(false);
    FormServices().PlaceFormAtBottom = nullptr;
    EXPECT_EQ(Asked, 3);
    EXPECT_FALSE(Fresh.isVisible());
}

TEST(BaseForms, PopupFreesItselfWhenItLosesActivation) {
    QPointer<TPopupStayOnTopForm> Popup = new TPopupStayOnTopForm;
    Popup->show();
    QEvent Deactivate(QEvent::WindowDeactivate);
    QCoreApplication::sendEvent(Popup, &Deactivate);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(Popup.isNull());
}

TEST(BaseForms, CommandFormOffersEveryEventFirst) {
    std::vector<int> Kinds;
    FormServices().CommandFormEvent = [&](QWidget*, QEvent* Event) {
        if (Event->type() == TClipboardMessageEvent::EventType()) {
            auto* Message = static_cast<TClipboardMessageEvent*>(Event);
            Kinds.push_back(Message->Kind);
            Message->Result = 1;
        }
    };
    TCommandForm Form;
    TClipboardMessageEvent Paste(TClipboardMessageEvent::cmPaste);
    QCoreApplication::sendEvent(&Form, &Paste);
    FormServices().CommandFormEvent = nullptr;
    EXPECT_EQ(Kinds, std::vector<int>{TClipboardMessageEvent::cmPaste});
    EXPECT_EQ(Paste.Result, 1);
}

// ---------------------------------------------------------------------------
// Numeric edits driven by keys

TEST(NumericEdits, StepWithKeysAndButtons) {
    QWidget Host;
    auto* Edit = new TUpDownEdit(&Host);
    Edit->Max = 10000;
    Edit->SetValue(95);
    Edit->setGeometry(10, 10, 70, 22);
    Host.show();
    ASSERT_NE(Edit->UpDown, nullptr);
    EXPECT_EQ(Edit->UpDown->geometry(), QRect(10 + 70 + 1, 10, Edit->UpDown->width(), 22));
    EXPECT_TRUE(Edit->UpDown->isVisible());

    int Steps = 0;
    Edit->OnStep = [&](TUpDownEdit*) { ++Steps; };
    QTest::keyClick(Edit, Qt::Key_Up);
    EXPECT_EQ(Edit->Value, 100);
    EXPECT_EQ(Edit->text(), "1");
    QTest::keyClick(Edit, Qt::Key_PageUp);   // one whole unit
    EXPECT_EQ(Edit->Value, 200);
    QTest::keyClick(Edit, Qt::Key_PageDown);
    QTest::keyClick(Edit, Qt::Key_Down);
    EXPECT_EQ(Edit->Value, 90);
    QTest::mouseClick(Edit->UpDown->UpButton, Qt::LeftButton);
    EXPECT_EQ(Edit->Value, 100);
    EXPECT_EQ(Steps, 5);

    // A typed plus sign survives the step.
    Edit->setText("+1.5");
    EXPECT_EQ(Edit->Value, 150);
    QTest::keyClick(Edit, Qt::Key_Up);
    EXPECT_EQ(Edit->text(), "+1.6");

    // Clamped to the range.
    Edit->Max = 100;
    Edit->SetValue(95);
    QTest::keyClick(Edit, Qt::Key_Up);
    EXPECT_EQ(Edit->Value, 100);
    QTest::keyClick(Edit, Qt::Key_Down);
    EXPECT_EQ(Edit->Value, 90);

    Edit->setEnabled(false);
    EXPECT_FALSE(Edit->UpDown->isEnabled());
    Edit->hide();
    EXPECT_FALSE(Edit->UpDown->isVisible());
}

// A dialog hides some of its boxes before it is first shown (rows it does not
// need yet): their buttons stay hidden with them, and come back beside the box
// when it is shown later.
TEST(NumericEdits, ButtonsOfABoxHiddenBeforeTheDialogShowsStayHidden) {
    QWidget Host;
    auto* Shown = new TUpDownEdit(&Host);
    auto* Hidden = new TUpDownEdit(&Host);
    Shown->setGeometry(10, 10, 70, 22);
    Hidden->setGeometry(10, 40, 70, 22);
    Hidden->setVisible(false);
    Host.show();
    ASSERT_TRUE(Shown->UpDown && Hidden->UpDown);
    EXPECT_TRUE(Shown->UpDown->isVisible());
    EXPECT_FALSE(Hidden->UpDown->isVisible()) << "stray buttons at " << Hidden->UpDown->x() << "," << Hidden->UpDown->y();
    Hidden->setVisible(true);
    EXPECT_TRUE(Hidden->UpDown->isVisible());
    EXPECT_EQ(Hidden->UpDown->geometry(), QRect(10 + 70 + 1, 40, Hidden->UpDown->width(), 22));
    Hidden->setVisible(false);
    EXPECT_FALSE(Hidden->UpDown->isVisible());
}

TEST(NumericEdits, UndefinedUntilTypedAndRangeChecked) {
    TValEdit Edit;
    int Changes = 0;
    Edit.Max = 400;
    Edit.OnValChange = [&](TValEdit*) { ++Changes; };
    Edit.SetValue(250);
    EXPECT_EQ(Changes, 1);
    EXPECT_EQ(Edit.text(), "2.5");
    Edit.SetValue(250);   // the text already says it
    Edit.SetValue(500);   // out of range: ignored
    EXPECT_EQ(Changes, 1);
    EXPECT_EQ(Edit.Value, 250);

    Edit.SetUndefined(true);
    EXPECT_TRUE(Edit.text().isEmpty());
    EXPECT_EQ(Changes, 1);
    Edit.show();
    QTest::keyClicks(&Edit, "0.5");
    EXPECT_FALSE(Edit.Undefined);
    EXPECT_EQ(Edit.Value, 50);
    EXPECT_EQ(Changes, 4);   // one per typed character

    // Invalid text keeps the value until OK reports it.
    Edit.setText("x");
    EXPECT_EQ(Edit.Value, 50);
    EXPECT_FALSE(Edit.IsValid());
    Edit.CheckRange = false;
    Edit.setText("7");
    EXPECT_TRUE(Edit.IsValid());
    EXPECT_EQ(Edit.Value, 700);

    // Twips through the user's unit.
    uint8_t Unit = Options.General.Measurements;
    Options.General.Measurements = 0;   // centimetres
    Edit.SetTwips(1440);
    EXPECT_EQ(Edit.Value, 254);
    EXPECT_EQ(Edit.GetTwips(), 1440);
    Options.General.Measurements = 2;   // points
    Edit.SetTwips(200);
    EXPECT_EQ(Edit.Value, 1000);        // 10 pt
    Options.General.Measurements = Unit;
}

} // namespace
} // namespace qv

namespace qv {
namespace QV_FILE_NS {

// A form designed for a smaller font: captions narrower than their texts, one
// drawn under the edit beside it, a page control whose page holds a cut caption.
struct TNarrowDlg : public TStdDlgForm {
    QLabel* Caption;
    QLineEdit* Edit;
    QCheckBox* Box;
    QPushButton* Beside;
    QTabWidget* Pages;
    QLabel* PageCaption;
    TNarrowDlg() : TStdDlgForm(nullptr, 220, 200) {
        Caption = new QLabel(QStringLiteral("A caption much longer than its room:"), this);
        Caption->setGeometry(8, 10, 40, 18);
        Edit = new QLineEdit(this);
        Edit->setGeometry(52, 8, 60, 22);
        Box = new QCheckBox(QStringLiteral("A check box reaching under the button"), this);
        Box->setGeometry(8, 40, 150, 20);
        Beside = new QPushButton(QStringLiteral("Go"), this);
        Beside->setGeometry(120, 38, 40, 24);
        Pages = new QTabWidget(this);
        Pages->setGeometry(8, 70, 200, 80);
        auto* Page = new QWidget;
        Pages->addTab(Page, QStringLiteral("One"));
        PageCaption = new QLabel(QStringLiteral("The caption of a page, longer than the page itself"), Page);
        PageCaption->setGeometry(4, 4, 100, 18);
    }
};

TEST(FitToText, EveryCaptionShowsItsWholeTextAndNothingComesToOverlap) {
    TNarrowDlg Form;
    const int DesignWidth = Form.width();
    Form.show();
    QApplication::processEvents();
    for (QWidget* C : std::initializer_list<QWidget*>{Form.Caption, Form.Box, Form.PageCaption})
        EXPECT_GE(C->width(), C->sizeHint().width()) << C->metaObject()->className();
    // What stood right of a widened caption moved, nothing overlaps.
    EXPECT_GE(Form.Edit->x(), Form.Caption->geometry().right());
    EXPECT_EQ(Form.Edit->width(), 60);
    EXPECT_FALSE(Form.Box->geometry().intersects(Form.Beside->geometry()));
    EXPECT_GT(Form.Beside->x(), 120);
    // The page control grew with its page, the form with all of it, and its row
    // of buttons went back to the bottom right corner.
    EXPECT_LE(Form.PageCaption->geometry().right(), Form.Pages->currentWidget()->width());
    EXPECT_GT(Form.width(), DesignWidth);
    EXPECT_EQ(Form.minimumWidth(), Form.width());   // still a fixed size
    TDlgButton* Cancel = Form.Buttons->Buttons[1];
    EXPECT_EQ(Cancel->geometry().right() + 1 + Form.Buttons->RightMargin, Form.width());
    // A second showing changes nothing.
    const QRect Before = Form.Edit->geometry();
    const QSize Size = Form.size();
    Form.hide();
    Form.show();
    QApplication::processEvents();
    EXPECT_EQ(Form.Edit->geometry(), Before);
    EXPECT_EQ(Form.size(), Size);
}

} // namespace QV_FILE_NS
} // namespace qv
