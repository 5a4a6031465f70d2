/*
 * Exercises the wide-text controls, the painted scroll bar with its list boxes, and the combo box
 * with its hint, using real widgets and simulated keys and clicks. Text goes in through the wide
 * setters or the keyboard and is read back in wide and 8-bit form, while counters on the handlers
 * show how often a change is reported. Some state is brought up to date as a widget paints, so
 * tests call grab to force a paint before looking at it. Handlers refer to local variables, which
 * therefore have to outlive the widgets or be detached first.
 */
#include "foundation/BaseForm.h"
#include "foundation/ControlsW.h"
#include "foundation/ScrollControlsW.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QTest>

namespace qv {
namespace QV_FILE_NS {

TEST(UnicodeControls, WideTextNotifiesOncePerChange) {
    TEditW Edit;
    int Changes = 0;
    Edit.OnChange = [&] { ++Changes; };
    Edit.SetWideText(u"\u041F\u0440\u0438\u0432\u0435\u0442");   // Cyrillic
    EXPECT_EQ(Changes, 1);
    // Setting the text that is already there must not notify again.
    Edit.SetWideText(u"\u041F\u0440\u0438\u0432\u0435\u0442");
    EXPECT_EQ(Changes, 1);
    EXPECT_EQ(Edit.GetWideText(), u"\u041F\u0440\u0438\u0432\u0435\u0442");
    // The 8-bit form has no letters for it: one stand-in byte each.
    AnsiString Ansi = Edit.GetText();
    EXPECT_EQ(Ansi.size(), 6u);
    for (char C : Ansi) EXPECT_LT(uint8_t(C), 0x80);
    Edit.SetWideText(u"caf\u00E9");
    EXPECT_EQ(Edit.GetText(), "caf\xE9");

    Edit.SetWideText(u"ab\u4E2Dcd");
    // The arguments are start and length: three characters from position 1 are replaced, which
    // leaves the outer "a" and "d".
    Edit.setSelection(1, 3);
    Edit.SetSelTextW(u"\u00E9");
    EXPECT_EQ(Edit.GetWideText(), u"a\u00E9d");

    TMemoW Memo;
    int MemoChanges = 0;
    Memo.OnChange = [&] { ++MemoChanges; };
    Memo.SetWideText(u"\u4E2D\u6587\n\u0391");
    Memo.SetWideText(u"\u4E2D\u6587\n\u0391");
    EXPECT_EQ(MemoChanges, 1);
    EXPECT_EQ(Memo.GetWideText(), u"\u4E2D\u6587\n\u0391");

    TLabelW Label;
    Label.SetWideText(u"\u00C5ngstr\u00F6m");
    EXPECT_EQ(Label.GetWideText(), u"\u00C5ngstr\u00F6m");
}

TEST(UnicodeControls, TypedTextReadsBackUnchanged) {
    TEditW Edit;
    Edit.show();
    // The characters are sent as event text with an unknown key code, so the control has to take
    // them from the text, as with input that has no key of its own.
    for (QChar Typed : QString::fromUtf16(u"\u0416\u4E2D"))
        QTest::sendKeyEvent(QTest::Click, &Edit, Qt::Key_unknown, QString(Typed), Qt::NoModifier);
    EXPECT_EQ(Edit.GetWideText(), u"\u0416\u4E2D");
}

TEST(UnicodeControls, ItemsKeepTheirData) {
    TComboBoxW Box;
    TWideItems Items = {{u"\u0391lpha", 7}, {u"\u0392eta", -3}};
    Box.SetItemsW(Items);
    EXPECT_EQ(Box.GetItemsW(), Items);
    TComboBoxW Copy;
    Copy.SetItemsW({{u"\u0391lpha", 1}, {u"\u0392eta", 2}});
    Copy.AssignItemsW(Box);   // same texts: nothing taken, the data stay
    EXPECT_EQ(Copy.GetItemsW()[0].Data, 1);
    Box.SetItemsW({{u"Gamma", 5}});
    Copy.AssignItemsW(Box);
    // Now the texts differ, so both the texts and their data are taken over.
    EXPECT_EQ(Copy.GetItemsW(), (TWideItems{{u"Gamma", 5}}));

    TListBoxW List;
    List.SetItemsW(Items);
    EXPECT_EQ(List.GetItemsW(), Items);
}

TEST(UnicodeControls, AcceleratorShowsOnceTheKeyboardIsUsed) {
    TStdDlgForm Form(nullptr, 200, 100);
    auto* Label = new TLabelW(&Form);
    Label->setText("&Name:");
    Form.show();
    // The underline stays hidden until the keyboard is used.
    EXPECT_TRUE(Label->DrawFlags() & Qt::TextHideMnemonic);
    EXPECT_FALSE(Label->DrawFlags() & Qt::TextShowMnemonic);
    // The key goes to the form and not to the label, so the form's keyboard state has to reach its
    // children.
    QTest::keyClick(&Form, Qt::Key_Alt, Qt::AltModifier);
    EXPECT_TRUE(Label->DrawFlags() & Qt::TextShowMnemonic);
}

TEST(UnicodeControls, EnterInAnOpenListDoesNotSubmitTheDialog) {
    TStdDlgForm Form(nullptr, 300, 120);
    int Clicks = 0;
    Form.Buttons->OnClick = [&](QObject*) { ++Clicks; };
    auto* Box = new TComboBoxW(&Form);
    Box->addItems({"one", "two"});
    Form.setModal(true);
    Form.show();
    Box->showPopup();
    ASSERT_TRUE(Box->view()->isVisible());
    QTest::keyClick(Box->view(), Qt::Key_Down);
    // Return has to end at the list. If it went on to the form, the default button would be
    // clicked and the dialog could close.
    QTest::keyClick(Box->view(), Qt::Key_Return);
    EXPECT_FALSE(Box->view()->isVisible());
    EXPECT_TRUE(Form.isVisible());
    EXPECT_EQ(Clicks, 0);
    EXPECT_EQ(Box->currentText(), "two");
}

// ---------------------------------------------------------------------------

TEST(PaintedScrollBar, ClicksMoveThePosition) {
    TScrollBarEx Bar;
    Bar.Max = 100;
    Bar.PageSize = 10;
    Bar.LargeChange = 10;
    Bar.resize(Bar.Thickness, 200);
    // The range and page fields are set directly, so the layout is worked out after them and after
    // the resize, before any click is tested against it.
    Bar.Layout();
    int Changes = 0;
    Bar.OnChange = [&] { ++Changes; };
    Bar.show();
    // A click near the bottom end, at 195 of 200, hits the arrow and moves one step, from 0 to 1.
    // The click at 150 lands between thumb and arrow and moves by LargeChange, from 1 to 11.
    QTest::mouseClick(&Bar, Qt::LeftButton, {}, QPoint(Bar.Thickness / 2, 195));
    EXPECT_EQ(Bar.Position, 1);
    QTest::mouseClick(&Bar, Qt::LeftButton, {}, QPoint(Bar.Thickness / 2, 150));
    EXPECT_EQ(Bar.Position, 11);
    EXPECT_EQ(Changes, 2);
    QImage Shot = Bar.grab().toImage();
    EXPECT_EQ(Shot.size(), Bar.size());
}

TEST(PaintedScrollBar, ListShowsItsBarOnlyWhenItemsOverflow) {
    QWidget Host;
    Host.resize(300, 300);
    auto* List = new TListBoxEx(&Host);
    List->setGeometry(10, 10, 150, 120);
    for (int I = 0; I < 3; ++I) List->addItem(QString("item %1").arg(I));
    Host.show();
    List->grab();   // a paint
    EXPECT_FALSE(List->NeedsScrollBar());
    EXPECT_FALSE(List->ScrollBar->isVisible());
    for (int I = 3; I < 40; ++I) List->addItem(QString("item %1").arg(I));
    // Adding items is followed by another paint, after which the bar has to be showing.
    List->grab();
    ASSERT_TRUE(List->NeedsScrollBar());
    EXPECT_TRUE(List->ScrollBar->isVisible());
    // The bar is a sibling of the list and not its child, so its geometry is in the host's
    // coordinates. The final -1 below is there because QRect::right is inclusive.
    EXPECT_EQ(List->ScrollBar->parentWidget(), &Host);
    EXPECT_EQ(List->ScrollBar->Max, 40);
    EXPECT_EQ(List->ScrollBar->PageSize, List->VisibleRows());
    EXPECT_EQ(List->ScrollBar->geometry().right(), 10 + 150 - List->frameWidth() - 1);
    // Moving the bar scrolls the list.
    List->ScrollBar->SetPosition(5);
    EXPECT_EQ(List->TopIndex(), 5);
    // Qt hides children along with their parent but not siblings, so the list has to hide the bar
    // itself.
    List->hide();
    EXPECT_FALSE(List->ScrollBar->isVisible());
}

TEST(PaintedScrollBar, NonFlickListErasesBelowItsRows) {
    QWidget Host;
    auto* List = new TNonFlickListBox(&Host);
    List->setGeometry(0, 0, 150, 200);
    List->addItems({"a", "b"});
    Host.show();
    QRect Free = List->UncoveredRect();
    // Two rows cover pixels 0 to 2h - 1, so the free area starts at 2h. Its bottom is inclusive,
    // hence the height less 1.
    EXPECT_EQ(Free.top(), 2 * List->ItemHeight());
    EXPECT_EQ(Free.bottom(), List->viewport()->height() - 1);
    List->BackgroundColor = RGB(10, 20, 30);
    EXPECT_EQ(List->EffectiveBackground(), QColor(10, 20, 30));
    QImage Shot = List->viewport()->grab().toImage();
    // Three pixels above the lower edge lies below both rows, where the background colour has to
    // show.
    EXPECT_EQ(Shot.pixelColor(5, Shot.height() - 3), QColor(10, 20, 30));
}

TEST(AdvancedComboBox, QuietWhileTheListIsOpen) {
    std::vector<int32_t> Sounds;
    // The player is global and refers to a local vector, so it is cleared at the end of the test.
    EventSoundPlayer() = [&](int32_t Event) { Sounds.push_back(Event); };
    // The counters outlive the box: hiding it as the host goes closes its list up.
    int Selects = 0, CloseUps = 0;
    QWidget Host;
    auto* Box = new TAdvComboBox(&Host);
    Box->addItems({"a", "b", "c"});
    Box->OnSelect = [&] { ++Selects; };
    Box->OnCloseUp = [&] { ++CloseUps; };
    Host.show();
    QTest::keyClick(Box, Qt::Key_Down);   // opens the list instead of moving
    ASSERT_TRUE(Box->DroppedDown());
    EXPECT_EQ(Box->currentIndex(), 0);
    // Two steps move the highlight from 0 to 2 without reporting a selection; Return then reports
    // one.
    QTest::keyClick(Box->view(), Qt::Key_Down);
    QTest::keyClick(Box->view(), Qt::Key_Down);
    EXPECT_EQ(Selects, 0);
    QTest::keyClick(Box->view(), Qt::Key_Return);
    EXPECT_EQ(Selects, 1);
    EXPECT_EQ(Box->currentIndex(), 2);
    // Escape chooses nothing.
    Box->DropDown();
    QTest::keyClick(Box->view(), Qt::Key_Up);
    QTest::keyClick(Box->view(), Qt::Key_Escape);
    EXPECT_EQ(Selects, 1);
    EXPECT_TRUE(Box->SelectionCancelled);
    // One for the list closed by Return and one for the list closed by Escape.
    EXPECT_EQ(CloseUps, 2);
    // Two rounds of opening and closing give two sounds, and moving the highlight adds none.
    EXPECT_EQ(Sounds, (std::vector<int32_t>{410, 410}));
    // Hiding the list when it is not open (the toolkit does so as the box
    // hides) closes nothing up.
    Box->hidePopup();
    Host.hide();
    EXPECT_EQ(CloseUps, 2);
    EventSoundPlayer() = nullptr;
}

TEST(AdvancedComboBox, HintFollowsTheHighlightedItem) {
    QWidget Host;
    auto* Box = new TAdvComboBox(&Host);
    Box->addItems({"a", "b", "c"});
    std::vector<int> Painted;
    // The hint draws nothing of its own choice here: it passes the item number to this callback,
    // which records it.
    auto* Hint = new TComboBoxHint(Box, [&](TComboBoxHint*, QPainter&, int Item) { Painted.push_back(Item); }, 120, 60);
    Host.show();
    Box->DropDown();
    EXPECT_TRUE(Hint->isVisible());
    EXPECT_EQ(Hint->size(), QSize(120, 60));
    QTest::keyClick(Box->view(), Qt::Key_Down);
    EXPECT_EQ(Hint->LastItem, 1);
    // Forces a paint, so that the callback has run for the highlighted item before the record is
    // read.
    Hint->grab();
    ASSERT_FALSE(Painted.empty());
    EXPECT_EQ(Painted.back(), 1);
    QTest::keyClick(Box->view(), Qt::Key_Escape);
    // Closing the list with Escape has to take the hint away too.
    EXPECT_FALSE(Hint->isVisible());
}

} // namespace
} // namespace qv
