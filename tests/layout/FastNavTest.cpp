// Fast navigation: a free digit marks the caret (one edit, the window closes), a
// marked digit is freed (the window stays), and marks of closed documents or with
// the option off count as free.
#include "document/Fields.h"
#include "document/Services.h"
#include "document/ViewState.h"
#include "foundation/Options.h"
#include "layout/FastNav.h"
#include "layout/FastNavForm.h"
#include "tests/layout/LayoutTestSupport.h"

#include <QTest>

namespace qv {
namespace QV_FILE_NS {

// Tests the ten fast navigation slots against one document of three lines with the caret in the
// second. The slots, the two option words and the open-document query live outside the fixture, so
// SetUp saves or sets them and TearDown puts them back. Tests mark or free a digit through
// SelectFastNavDigit or a key press in the form, then read the slot, its hint and the form's
// state.
class FastNav : public test::LayoutTest {
protected:
    std::unique_ptr<TDoc> Doc;
    bool Open = true;
    int32_t SavedEdit = 0;
    uint8_t SavedGeneral = 0;

    void SetUp() override {
        LayoutTest::SetUp();
        SavedEdit = Options.Edit.Flags;
        SavedGeneral = Options.General.Flags;
        Options.Edit.Flags &= ~0x100000;
        Options.General.Flags &= uint8_t(~0x08);
        Doc = test::MakeEditableDoc();
        Doc->DocFileName = "/home/user/notes.rtf";
        Doc->ViewMode = vmDraft;
        for (int32_t I = 0; I < 3; ++I) test::SetParContent(*Doc, I, test::TextPar("line " + std::to_string(I)));
        MakePos(1, 2, Doc->Caret);
        // Only this document counts as open, and only while Open is true, so a test closes it by
        // flipping the flag without destroying it.
        DispatcherQueries().IsOpenDocument = [this](const TDoc& D) { return Open && &D == Doc.get(); };
    }
    void TearDown() override {
        // A marked slot holds the address of Doc, which dies with the fixture, so the slots are
        // emptied first.
        for (int32_t I = 0; I < 10; ++I) FastNavSlot(I) = TFastNavSlot{};
        DispatcherQueries().IsOpenDocument = nullptr;
        Options.Edit.Flags = SavedEdit;
        Options.General.Flags = SavedGeneral;
    }
};

TEST_F(FastNav, AFreeDigitMarksTheCaretAndAMarkedOneIsFreed) {
    const int32_t Before = Doc->UndoIndex;
    EXPECT_FALSE(SelectFastNavDigit(Doc.get(), 3));
    ASSERT_EQ(FastNavSlot(3).Doc, Doc.get());
    ASSERT_EQ(FastNavSlot(3).Marks.size(), 1u);
    EXPECT_EQ(Doc->UndoIndex, Before + 1);
    EXPECT_EQ(Doc->NewestOperation()->NameIndex, 67);
    // The caret is in paragraph index 1, which the hint counts as 2. With bit 0x08 clear, only the
    // file name is given, without its directory.
    EXPECT_EQ(FastNavHint(3), "notes.rtf (paragraph 2)\r\rClick to remove this location from fast navigation.");
    EXPECT_EQ(FastNavHint(4), "");
    Options.General.Flags |= 0x08;
    EXPECT_EQ(FastNavHint(3).substr(0, 31), "/home/user/notes.rtf (paragraph");
    const size_t Fields = Doc->Fields.size();
    EXPECT_TRUE(SelectFastNavDigit(Doc.get(), 3));
    EXPECT_EQ(FastNavSlot(3).Doc, nullptr);
    EXPECT_EQ(Doc->Fields.size(), Fields);   // the mark field stays in the text
}

TEST_F(FastNav, MarksOfClosedDocumentsOrWithTheOptionOffAreFree) {
    SelectFastNavDigit(Doc.get(), 1);
    SelectFastNavDigit(Doc.get(), 2);
    ValidateFastNavSlots();
    EXPECT_EQ(FastNavSlot(1).Doc, Doc.get());
    Open = false;
    ValidateFastNavSlots();
    EXPECT_EQ(FastNavSlot(1).Doc, nullptr);
    // The slot stays free after reopening, so the digit is marked anew to give the option check
    // below something to free.
    Open = true;
    SelectFastNavDigit(Doc.get(), 1);
    Options.Edit.Flags |= 0x100000;
    ValidateFastNavSlots();
    EXPECT_EQ(FastNavSlot(1).Doc, nullptr);
    EXPECT_FALSE(FastNavigationEnabled());
}

TEST_F(FastNav, TheWindowTakesDigitKeys) {
    TFastNavForm Form(Doc.get());
    // Ten buttons run 1 to 9 and then 0, so digit 3 is Buttons[2] below.
    EXPECT_EQ(Form.width(), 13 * Form.Gap + 10 * Form.Unit);
    EXPECT_EQ(Form.Buttons[0]->Digit, 1);
    EXPECT_EQ(Form.Buttons[9]->Digit, 0);
    Form.show();
    QTest::keyClick(&Form, Qt::Key_3);
    EXPECT_EQ(FastNavSlot(3).Doc, Doc.get());
    EXPECT_FALSE(Form.isVisible());
    // The second window is built after the mark exists and so starts with a hint on that button.
    // Freeing the digit leaves the window open, and the hint must empty in place.
    TFastNavForm Again(Doc.get());
    EXPECT_FALSE(Again.Buttons[2]->toolTip().isEmpty());
    Again.show();
    QTest::keyClick(&Again, Qt::Key_3);
    EXPECT_EQ(FastNavSlot(3).Doc, nullptr);
    EXPECT_TRUE(Again.isVisible());
    EXPECT_TRUE(Again.Buttons[2]->toolTip().isEmpty());
}

} // namespace
} // namespace qv
