// The character grid (rows, scroll range, the nearest cell, keys at the end of the
// list, subsets, codes) and the Symbols & Characters window (the code field and its
// notation, favourites, exporting a symbol as a clip, inserting as one undoable
// edit, hot keys, the choosing mode).
#include "panels/CharMap.h"
#include "panels/InsertSymbolWindow.h"

#include "commands/Command.h"
#include "commands/EditCommands.h"
#include "commands/HotKeyControlsW.h"
#include "commands/HotKeyForm.h"
#include "commands/HotKeys.h"
#include "document/Doc.h"
#include "document/Services.h"
#include "foundation/Files.h"
#include "foundation/MsgBox.h"
#include "foundation/Options.h"
#include "tests/SharedGraphics.h"
#include "tests/document/EditTestSupport.h"
#include "files/DocOpen.h"
#include "tests/foundation/WindowTestSupport.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>


namespace qv {
namespace QV_FILE_NS {

// A window stand-in that records what a grid tells it.
class TRecordingOwner : public TCharMapOwner {
public:
    // Tests set this before loading or selecting, because the grid asks for the notation through
    // HexCodes.
    bool Hex = false;
    TCharMap* Active = nullptr;
    std::string Code;
    std::vector<std::string> Subsets;
    std::string Subset;
    bool HexCodes() const override { return Hex; }
    TCharMap* ActiveGrid() const override { return Active; }
    void SetActiveGrid(TCharMap* Grid) override { Active = Grid; }
    void SetCodeText(const std::string& Text) override { Code = Text; }
    void FillSubsets(const std::vector<std::string>& Names) override { Subsets = Names; }
    void SelectSubset(const std::string& Name) override { Subset = Name; }
    void UpdateHotKeyDisplay() override {}
    void RepaintGrids() override {}
    TSymbolLargePreviewForm* Magnifier() override { return nullptr; }
};

// Consecutive codes make a cell's index easy to check: in a grid loaded from 0x41, index 26 holds
// 0x41 + 26 = 0x5B.
std::vector<uint32_t> CodesFrom(uint32_t First, int Count) {
    std::vector<uint32_t> Codes;
    for (int I = 0; I < Count; ++I) Codes.push_back(First + uint32_t(I));
    return Codes;
}

class CharMapGrid : public ::testing::Test {
protected:
    // Declared before Grid, so it is destroyed after it: the grid holds a pointer to this owner.
    TRecordingOwner Owner;
    std::unique_ptr<TCharMap> Grid;
    // RestrictTo is a plain field, so it has to be filled before SetFont, which builds the
    // character list. A new grid for each call drops the selection and scroll position of the one
    // before.
    void Load(const std::vector<uint32_t>& Codes) {
        Grid = std::make_unique<TCharMap>(nullptr, &Owner);
        Grid->RestrictTo = Codes;
        Grid->SetFont("DejaVu Sans");
    }
    // VisibleRow counts from the top of the view, not of the list, so a scrolled grid shows
    // another character there. With cells 20 wide, column 3 gives x = 3 * 20 + 10 = 70.
    QPoint CellCentre(int Column, int VisibleRow) const {
        return QPoint(Column * Grid->CellWidth + Grid->CellWidth / 2, VisibleRow * Grid->CellHeight + Grid->CellHeight / 2);
    }
};

TEST_F(CharMapGrid, RowsAndScrollRangeFollowTheCharacterCount) {
    // A row holds 16 cells, so 33 characters fill two rows and put one in a third. Rows does not
    // fall below the five the view shows, which leaves nothing to scroll.
    Load(CodesFrom(0x41, 33));
    EXPECT_EQ(Grid->Rows, 5) << "three rows are filled, the grid still counts five";
    EXPECT_FALSE(Grid->ScrollBar->isEnabled());
    // 81 is the smallest count that needs a sixth row: 5 * 16 = 80 characters still fit in the
    // view.
    Load(CodesFrom(0x41, 81));
    EXPECT_EQ(Grid->Rows, 6);
    EXPECT_TRUE(Grid->ScrollBar->isEnabled());
    // The range counts top rows: 0..1 with a page of 5 is the maximum 5 of a 6-row list.
    EXPECT_EQ(Grid->ScrollBar->maximum(), 1);
    EXPECT_EQ(Grid->ScrollBar->pageStep(), 5);
    EXPECT_EQ(Grid->ScrollBar->maximum() + Grid->ScrollBar->pageStep() - 1, 5);
}

TEST_F(CharMapGrid, APressBelowTheLastCharacterTakesTheNearestFilledCell) {
    Load(CodesFrom(0x41, 33));   // rows 0 and 1 full, row 2 holds index 32 alone
    // Row 4, column 10 would be index 4 * 16 + 10 = 74, past the last index 32. With false the
    // empty cell is reported as -1, with true the search for a filled cell starts.
    EXPECT_EQ(Grid->CellAt(CellCentre(10, 4), false), -1);
    EXPECT_EQ(Grid->CellAt(CellCentre(10, 4), true), 26) << "row 1, column 10: three steps away";
    EXPECT_EQ(Grid->CellAt(CellCentre(0, 3), true), 32) << "row 2, column 0: one step away";
    // Distance is counted as columns plus rows. Index 17 (row 1, column 1) is 0 + 2 away and index
    // 32 (row 2, column 0) is 1 + 1 away, so both score 2. A straight-line distance would give 32
    // instead.
    EXPECT_EQ(Grid->CellAt(CellCentre(1, 3), true), 17) << "a tie: the first cell from the top wins";
    // The cell itself is filled (16 + 3 = 19), so asking for the nearest changes nothing.
    EXPECT_EQ(Grid->CellAt(CellCentre(3, 1), true), 19);
    Grid->show();
    // The press goes through the same nearest-cell search as CellAt with true, so an empty spot
    // still selects index 26.
    QTest::mousePress(Grid.get(), Qt::LeftButton, {}, CellCentre(10, 4));
    QTest::mouseRelease(Grid.get(), Qt::LeftButton, {}, CellCentre(10, 4));
    EXPECT_EQ(Grid->SelectedIndex, 26);
    EXPECT_EQ(Grid->SelectedCode, 0x41u + 26);
    EXPECT_EQ(Owner.Active, Grid.get()) << "the pressed grid becomes the active one";
    EXPECT_FALSE(Grid->Dragging);
}

TEST_F(CharMapGrid, KeysStopAtTheEndsOfTheList) {
    // 100 characters make seven rows: six full ones (96) and four cells in row 6. Index 99 is
    // therefore row 6, column 3, and the last possible top row is 7 - 5 = 2.
    Load(CodesFrom(0x100, 100));
    Grid->show();
    QTest::keyClick(Grid.get(), Qt::Key_End);
    EXPECT_EQ(Grid->SelectedIndex, 99);
    EXPECT_EQ(Grid->TopRow, Grid->Rows - 5) << "the last row is shown";
    QTest::keyClick(Grid.get(), Qt::Key_Right);
    EXPECT_EQ(Grid->SelectedIndex, 99);
    QTest::keyClick(Grid.get(), Qt::Key_End);
    EXPECT_EQ(Grid->SelectedIndex, 99);
    QTest::keyClick(Grid.get(), Qt::Key_Down);
    EXPECT_EQ(Grid->SelectedIndex, 99) << "no row below";
    // One row up keeps the column: 99 - 16 = 83.
    QTest::keyClick(Grid.get(), Qt::Key_Up);
    EXPECT_EQ(Grid->SelectedIndex, 83);
    QTest::keyClick(Grid.get(), Qt::Key_Home);
    EXPECT_EQ(Grid->SelectedIndex, 0);
    EXPECT_EQ(Grid->TopRow, 0);
    QTest::keyClick(Grid.get(), Qt::Key_Left);
    EXPECT_EQ(Grid->SelectedIndex, 0);
    // A full page would move the top row to 5, but the range ends at 2. The selection moves by the
    // rows the view really moved, so it lands on 0 + 2 * 16 = 32, and PageUp brings it back to 0.
    QTest::keyClick(Grid.get(), Qt::Key_PageDown);
    EXPECT_EQ(Grid->TopRow, 2) << "seven rows: the view moves to its last top row";
    EXPECT_EQ(Grid->SelectedIndex, 32);
    QTest::keyClick(Grid.get(), Qt::Key_PageUp);
    EXPECT_EQ(Grid->SelectedIndex, 0);
}

TEST_F(CharMapGrid, CodesAndSubsets) {
    // Hexadecimal codes are written in lower case without a prefix. The code field and the tests
    // that read it depend on this form.
    EXPECT_EQ(FormatSymbolCode(0x20AC, true), "20ac");
    EXPECT_EQ(FormatSymbolCode(0x20AC, false), "8364");
    Owner.Hex = true;
    Load({0x41, 0x20AC, 0xF000, 0xFFFD});
    // The owner gets one name for each block that occurs, in the order of the characters, here one
    // block per code.
    EXPECT_EQ(Owner.Subsets, (std::vector<std::string>{"Basic Latin", "Currency Symbols", "Private Use Area", "Specials"}));
    Grid->SelectChar(0x20AC, "", -1, false);
    EXPECT_EQ(Owner.Code, "20ac");
    EXPECT_EQ(Owner.Subset, "Currency Symbols");
    Grid->SelectChar(0xFFFD, "", -1, false);
    EXPECT_EQ(Owner.Subset, "Specials");
    // The answer is an index into the character list, not a code: 0xF000 is the third entry.
    EXPECT_EQ(Grid->FirstIndexOfSubset("Private Use Area"), 2);
    // A code that is not in the list selects the first character.
    Grid->SelectChar(0x42, "", -1, false);
    EXPECT_EQ(Grid->SelectedCode, 0x41u);
    // Codes below 32 are control characters and are grouped under Specials instead of Basic Latin.
    EXPECT_EQ(UnicodeBlockOf(0x1F), "Specials");
    EXPECT_EQ(UnicodeBlockOf(0xE9), "Latin-1");
}

TEST_F(CharMapGrid, AFontWithoutItsFaceOffersTheCodesOfAnEightBitFont) {
    // Load is not used here: RestrictTo has to stay empty so that the list comes from the font
    // itself.
    Grid = std::make_unique<TCharMap>(nullptr, &Owner);
    Grid->SetFont("No Such Face At All");
    EXPECT_FALSE(Grid->UnicodeMap);
    ASSERT_FALSE(Grid->IsEmpty());
    EXPECT_EQ(Grid->Characters.front(), 32u);
    EXPECT_EQ(Grid->Characters.back(), 255u);
    EXPECT_FALSE(Grid->HasCode(128));
    EXPECT_FALSE(Grid->HasCode(160));
    EXPECT_FALSE(Grid->HasCode(173));
    // 32 to 255 are 224 codes. Taken out are the 33 codes from 128 to 160 and the single code 173,
    // which leaves 190.
    EXPECT_EQ(Grid->Characters.size(), 224u - 33u - 1u);
    Grid->SetFont("DejaVu Sans");
    EXPECT_TRUE(Grid->UnicodeMap);
    EXPECT_TRUE(Grid->HasCode(0x20AC));
    // A loose bound, because the number of blocks depends on the installed version of the face.
    EXPECT_GT(Owner.Subsets.size(), 5u);
}

// ---------------------------------------------------------------------------
// The window

class SymbolsWindow : public ::testing::Test {
protected:
    // The options, hot keys and service hooks are global to the process. SetUp copies them before
    // changing them and TearDown puts them back, so one test cannot affect the next.
    TOptions SavedOptions;
    std::vector<std::string> SavedFavorites, SavedHotKeys;
    TInsertSymbolServices SavedServices;
    THotKeyHooks SavedHotKeyHooks;
    TEditCommandServices SavedEditServices;
    // The directory is deleted with the fixture, and the exported clips with it.
    QTemporaryDir Library;
    std::unique_ptr<TDoc> Doc;

    void SetUp() override {
        SavedOptions = Options;
        SavedFavorites = HotKeyManager().FavoriteSymbols;
        SavedHotKeys = HotKeyManager().SymbolHotKeyList;
        SavedServices = InsertSymbolServices();
        SavedHotKeyHooks = HotKeyHooks();
        SavedEditServices = EditCommandServices();
        HotKeyManager().FavoriteSymbols.clear();
        HotKeyManager().SymbolHotKeyList.clear();
        // This bit stands for hexadecimal notation. Clearing it makes each test start with decimal
        // codes, whatever the options held before.
        Options.Internal.Flags &= ~0x100000;
        Options.Internal.InsertSymbol = TInsertSymbolFormState{};
        Options.ClipLib.ClipLibFolder = Library.path().toStdString() + "/Clip Library";
        Options.ClipLib.RecentClip.clear();
        Doc = test::MakeEditableDoc();
        // One paragraph with the text "ab" is enough for the insert tests. If this assertion
        // fails, the test body is skipped but TearDown still runs, which is why the globals are
        // saved further up.
        ASSERT_TRUE(OpenRtfText(*Doc, "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs24 ab\\par}"));
        // With the switch off the document keeps an undo history, which the insert test needs.
        Doc->SetSwitch(dsHeadless, false);
        // The window is created without a document and inserts into the active one.
        SetActiveDoc(Doc.get());
    }
    void TearDown() override {
        // The shared window goes first, while the document is still active. Doc itself is a member
        // and is destroyed after TearDown, when no global refers to it as the active document any
        // more.
        FreeInsertSymbolForm();
        SetActiveDoc(nullptr);
        Options = SavedOptions;
        HotKeyManager().FavoriteSymbols = SavedFavorites;
        HotKeyManager().SymbolHotKeyList = SavedHotKeys;
        // The hooks set by tests capture locals of the test body by reference. Those are gone by
        // now, so the old hooks have to come back before another test runs.
        InsertSymbolServices() = SavedServices;
        HotKeyHooks() = SavedHotKeyHooks;
        EditCommandServices() = SavedEditServices;
    }
    // Real key events take the path of a user's typing. QLineEdit::setText would emit textChanged
    // but not textEdited.
    static void TypeCode(TInsertSymbolForm& Form, const char* Text) {
        Form.CodeEdt->clear();
        QTest::keyClicks(Form.CodeEdt, QString::fromLatin1(Text));
    }
    // Looks at the first paragraph alone, which is where the fixture's text and the inserted
    // symbols are. The Unicode text is brought up to date before it is read.
    std::u16string MainText() const {
        if (Doc->Pars.empty()) return {};
        Doc->Pars[0]->EnsureUnicodeText();
        return Doc->Pars[0]->Side().UnicodeText;
    }
};

TEST_F(SymbolsWindow, StartsOnTheStoredFontOrSymbol) {
    Options.Internal.InsertSymbol.InsSymbol_Font = "No Such Face At All";
    Options.Internal.InsertSymbol.InsSymbol_Symbol = 65;
    TInsertSymbolForm Form;
    EXPECT_EQ(Form.windowTitle(), "Symbols & Characters");
    EXPECT_EQ(Form.CharMap->FontName, "Symbol") << "a face that is not installed falls back to Symbol";
    EXPECT_EQ(Form.CharMap->SelectedCode, 65u);
    EXPECT_EQ(Form.CodeEdt->text(), "65");
    EXPECT_EQ(Form.FontCmbBx->currentText(), "Symbol");
    // The form is not shown in this test, so isVisible would be false for each control.
    // isVisibleTo tells whether the control would appear once the form does.
    EXPECT_FALSE(Form.SubsetCmbBx->isVisibleTo(&Form)) << "no Unicode map, no subsets";
    EXPECT_EQ(Form.SpecSymbLstBx->count(), 22);
    // Rows count from 0. The export test uses this same row because its name contains a slash.
    EXPECT_EQ(Form.SpecSymbLstBx->item(7)->text(), "1/4 Em Space");
    EXPECT_EQ(Form.HotKeyEdt->text(), "(None)");
    EXPECT_FALSE(Form.DelFavBtn->isEnabled());
}

TEST_F(SymbolsWindow, TheNotationRewritesOnlyCodesOfCharacters) {
    TInsertSymbolForm Form;
    TypeCode(Form, "31");
    // Switching the notation rewrites the field when it holds the code of a character. Converted,
    // 31 would have become "1f".
    Form.HexRadBtn->click();
    EXPECT_TRUE(Options.Internal.Flags & 0x100000);
    EXPECT_EQ(Form.CodeEdt->text(), "31") << "31 is no character code: left as typed";
    Form.DecRadBtn->click();
    TypeCode(Form, "65");
    EXPECT_EQ(Form.CharMap->SelectedCode, 65u) << "typing a code selects it";
    Form.HexRadBtn->click();
    EXPECT_EQ(Form.CodeEdt->text(), "41");
    // "7e" is no decimal number, so it selects a character just because hexadecimal is on: 7 * 16
    // + 14 = 126.
    TypeCode(Form, "7e");
    EXPECT_EQ(Form.CharMap->SelectedCode, 0x7Eu);
}

TEST_F(SymbolsWindow, FavoritesAreOnePerCodeAndFont) {
    // A valid line is a font, a tab and a decimal code. The others fail in turn on the missing
    // tab, the empty font, a control code, a code above 65535, a letter in the number and a third
    // field.
    HotKeyManager().FavoriteSymbols = {"Arial\t65", "bad line", "\t66", "Arial\t12", "Arial\t70000", "Arial\t6x",
                                       "Arial\t66\t1"};
    TInsertSymbolForm Form;
    ASSERT_EQ(Form.FavCharMap->Characters.size(), 1u) << "lines that do not parse are skipped";
    EXPECT_EQ(Form.FavCharMap->CellFonts[0], "Arial");
    Form.SelectFontAndChar("Symbol", 66);
    Form.AddToFavClick();
    // The same code in the same font a second time adds no line. Further down, 66 in another font
    // does count as a new favourite.
    Form.AddToFavClick();
    EXPECT_EQ(Form.FavoriteLines(), (std::vector<std::string>{"Arial\t65", "Symbol\t66"}));
    Form.SelectFontAndChar("DejaVu Sans", 66);
    Form.AddToFavClick();
    EXPECT_EQ(Form.FavoriteLines(), (std::vector<std::string>{"Arial\t65", "Symbol\t66", "DejaVu Sans\t66"}));
    // Adding a favourite makes its grid the active one and selects the new cell, which is the
    // third, index 2.
    EXPECT_EQ(Form.ActiveGrid(), Form.FavCharMap);
    EXPECT_EQ(Form.FavCharMap->SelectedIndex, 2);
    EXPECT_EQ(Form.FavCharMap->SelectedFont, "DejaVu Sans");
}

TEST_F(SymbolsWindow, DeletingTheLastFavoriteGoesBackToTheCharacterGrid) {
    HotKeyManager().FavoriteSymbols = {"Arial\t65", "Arial\t66"};
    TInsertSymbolForm Form;
    Form.show();
    Form.activateWindow();
    // Keyboard focus is given to widgets of an active window. Without this wait the hasFocus check
    // at the end could fail for reasons outside the grids.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Form));
    Form.FavCharMap->setFocus();
    // Picks the last of the two favourites, so that the deletion has no following cell to move to
    // and must go back to index 0.
    Form.FavCharMap->SelectChar(66, "Arial", -1, false);
    Form.DelFavClick();
    ASSERT_EQ(Form.FavCharMap->Characters.size(), 1u);
    EXPECT_EQ(Form.FavCharMap->SelectedCode, 65u) << "the one before takes the place of the last";
    Form.DelFavClick();
    EXPECT_TRUE(Form.FavCharMap->IsEmpty());
    // An empty grid has nothing to select, so activity and focus both return to the character
    // grid.
    EXPECT_EQ(Form.ActiveGrid(), Form.CharMap);
    EXPECT_TRUE(Form.CharMap->hasFocus());
    EXPECT_FALSE(Form.DelFavBtn->isEnabled());
}

TEST_F(SymbolsWindow, ExportNamesTheClipAfterFontAndCode) {
    // The code is padded to five digits, so 65 becomes 00065.
    EXPECT_EQ(SymbolClipFileName("Symbol", 65), "Symbol (#00065).rtf");
    EXPECT_EQ(SymbolClipFileName("../..", 65), ".._.. (#00065).rtf");
    // The literal is split because "\x01c" would be read as one longer hexadecimal escape. The
    // slash, the control character and the colon each become an underscore.
    EXPECT_EQ(SymbolClipFileName(std::string("a/b\x01" "c:d"), 9), "a_b_c_d (#00009).rtf");
    // A font name that is just ".." gets an underscore in front, whereas the dots in the longer
    // name above are kept.
    EXPECT_EQ(SymbolClipFileName("..", 1), "_.. (#00001).rtf");
    int Changes = 0;
    InsertSymbolServices().ClipLibraryChanged = [&Changes] { ++Changes; };
    TInsertSymbolForm Form;
    Form.SelectFontAndChar("Symbol", 65);
    Form.ExportSymbol(true);
    // The fixture creates neither the library folder nor its Symbols subfolder, so the export has
    // to make them itself.
    const std::string Path = Options.ClipLib.ClipLibFolder + "/Symbols/Symbol (#00065).rtf";
    EXPECT_TRUE(FileExists(Path));
    EXPECT_EQ(Options.ClipLib.RecentClip, Path);
    EXPECT_EQ(Changes, 1);
    // The Special Characters tab names the clip after the row, "/" made "_".
    Form.PageCtrl->setCurrentWidget(Form.SpecialPage);
    Form.SpecSymbLstBx->setCurrentRow(7);
    Form.ExportSymbol(true);
    EXPECT_TRUE(FileExists(Options.ClipLib.ClipLibFolder + "/Symbols/1_4 Em Space.rtf"));
}

TEST_F(SymbolsWindow, InsertIsOneUndoableEditAndBadCodesAreReported) {
    TInsertSymbolForm Form;
    Form.SelectFontAndChar("DejaVu Sans", 0x20AC);
    const std::u16string Before = MainText();
    Form.InsertClick();
    EXPECT_NE(MainText().find(u'\u20AC'), std::u16string::npos);
    // A single undo must bring back the old text, which proves that the insertion is one step in
    // the history.
    Doc->Undo(true);
    EXPECT_EQ(MainText(), Before);
    {
        // The script stands in for the message boxes: its list holds the answers and Questions
        // records what was asked. Each block has its own script, so the counts start again from
        // zero.
        TMessageBoxScript Script({});
        TypeCode(Form, "zz");
        Form.InsertClick();
        ASSERT_EQ(Script.Questions.size(), 1u);
        EXPECT_EQ(Script.Questions[0].Text, "The specified number is invalid.");
    }
    {
        // A code the font lacks: the offer to search, declined.
        TMessageBoxScript Script({mrNo});
        // Unlike "zz", this is a valid number, so the window gets as far as looking it up in the
        // font.
        TypeCode(Form, "1");
        Form.InsertClick();
        ASSERT_EQ(Script.Questions.size(), 1u);
        EXPECT_EQ(Script.Questions[0].Text,
                  "The selected font has no character with code 1.\rWould you like Quenvale to search for a character "
                  "with same code in your installed fonts?");
    }
    EXPECT_EQ(MainText(), Before);
}

TEST_F(SymbolsWindow, AHotKeyChosenInTheWindowInsertsTheSymbol) {
    TMessageBoxScript Script({});
    InstallSymbolsWindow();
    std::vector<uint32_t> Unused;
    // Taking a key from the manager's own list of unused ones keeps the test from clashing with a
    // command's hot key.
    HotKeyManager().ListUnusedKeys(Unused, false);
    ASSERT_FALSE(Unused.empty());
    const uint32_t Key = Unused.front();
    std::string Title;
    // Set after InstallSymbolsWindow, so that the installation cannot replace it. The chosen key
    // goes back through the reference, and true means that a choice was made.
    InsertSymbolServices().ChooseHotKey = [&](const std::string& T, uint32_t& K) {
        Title = T;
        K = Key;
        return true;
    };
    TInsertSymbolForm Form;
    Form.SelectFontAndChar("DejaVu Sans", 0x263A);
    EXPECT_TRUE(Form.HotKeyBtn->isEnabled());
    Form.HotKeyClick();
    EXPECT_EQ(Title, "'DejaVu Sans' symbol #9786");
    ASSERT_EQ(HotKeyManager().SymbolHotKeyList.size(), 1u);
    // The line holds font, decimal code and key code, separated by tabs: 0x263A is written as
    // 9786.
    EXPECT_EQ(HotKeyManager().SymbolHotKeyList[0], "DejaVu Sans\t9786\t" + std::to_string(Key));
    EXPECT_EQ(Form.HotKeyEdt->text().toStdString(), THotKeyManager::KeyCodeToText(Key));
    // Running the key must find the stored line and insert into the active document without a
    // click on Insert.
    EXPECT_TRUE(HotKeyManager().RunKey(Key));
    // Nothing should have been asked. An unexpected box fails the test with its own text, which
    // tells more than a count.
    for (const auto& Q : Script.Questions) ADD_FAILURE() << Q.Text;
    EXPECT_NE(MainText().find(u'\u263A'), std::u16string::npos);
    // Choosing no key removes the line.
    InsertSymbolServices().ChooseHotKey = [](const std::string&, uint32_t& K) {
        // Key 0 together with true means "no key". It differs from cancelling, since the existing
        // line is removed.
        K = 0;
        return true;
    };
    Form.HotKeyClick();
    EXPECT_TRUE(HotKeyManager().SymbolHotKeyList.empty());
    EXPECT_EQ(Form.HotKeyEdt->text(), "(None)");
}

TEST_F(SymbolsWindow, TheSymbolsHotKeyIsSetInTheHotKeyDialog) {
    TMessageBoxScript Script({});
    InstallSymbolsWindow();
    std::string Target;
    bool Chords = false;
    // Works the dialog in place of a user. Clicking the first button sets the modal result, which
    // the script then hands back.
    HotKeyFormScript = [&](THotKeyForm& Form) {
        Target = Form.TargetText;
        Chords = Form.HotKey->AllowChords;
        Form.HotKey->SetHotKey(0x517A04);   // Ctrl+F11, Q: free
        Form.Buttons->Buttons[0]->Click();
        return Form.ModalResult();
    };
    TInsertSymbolForm Form;
    Form.SelectFontAndChar("DejaVu Sans", 0x263A);
    Form.HotKeyClick();
    // The script holds references to Target and Chords, and the fixture does not restore it, so it
    // is cleared before they go out of scope.
    HotKeyFormScript = nullptr;
    EXPECT_EQ(Target, "'DejaVu Sans' symbol #9786");
    EXPECT_TRUE(Chords);
    ASSERT_EQ(HotKeyManager().SymbolHotKeyList.size(), 1u);
    EXPECT_EQ(HotKeyManager().SymbolHotKeyList[0], "DejaVu Sans\t9786\t" + std::to_string(0x517A04));
    EXPECT_TRUE(Script.Questions.empty());
}

TEST_F(SymbolsWindow, ChoosingModeTwoHidesTheFontAndTheFavorites) {
    HotKeyManager().FavoriteSymbols = {"Arial\t65"};
    // Proves that the callback below ran. Without it, checks that were never reached would go
    // unnoticed.
    bool Checked = false;
    // Has to be registered before PickSymbol, which returns only after the window has been closed.
    test::WhenShown<TInsertSymbolForm>([&Checked](TInsertSymbolForm* Form) {
        EXPECT_FALSE(Form->FontCmbBx->isVisible());
        EXPECT_FALSE(Form->FontLbl->isVisible());
        EXPECT_FALSE(Form->FavCharMap->isVisible());
        EXPECT_FALSE(Form->HotKeyBtn->isVisible());
        EXPECT_FALSE(Form->ClipBtn->isVisible());
        EXPECT_EQ(Form->InsertBtn->text(), "OK");
        EXPECT_EQ(Form->CloseBtn->text(), "Cancel");
        EXPECT_EQ(Form->CharMap->Characters, (std::vector<uint32_t>{0x2022, 0x25A0, 0x2713}));
        Form->CharMap->SelectChar(0x25A0, "", -1, false);
        Checked = true;
        Form->InsertBtn->click();
    });
    std::string Font = "DejaVu Sans";
    const std::vector<uint32_t> Only{0x2022, 0x25A0, 0x2713};
    EXPECT_EQ(PickSymbol(Font, 0x2022, &Only, PickSymbolFixedFont), 0x25A0u);
    EXPECT_TRUE(Checked);
    EXPECT_EQ(Font, "DejaVu Sans");
    // The window outlives the choosing and is reused, so its labels, its restriction and its font
    // must all be back to normal.
    TInsertSymbolForm* Form = InsertSymbolForm();
    ASSERT_NE(Form, nullptr);
    EXPECT_EQ(Form->InsertBtn->text(), "Insert") << "everything is put back";
    EXPECT_TRUE(Form->CharMap->RestrictTo.empty());
    EXPECT_EQ(Form->CharMap->FontName, "Symbol");
    // Cancel answers 0 and leaves the font alone.
    test::WhenShown<TInsertSymbolForm>([](TInsertSymbolForm* Form) { Form->CloseBtn->click(); });
    Font = "DejaVu Sans";
    EXPECT_EQ(PickSymbol(Font, 0x41, nullptr, PickSymbolChangeFont), 0u);
    EXPECT_EQ(Font, "DejaVu Sans");
}

// Installs the editing commands for the rest of the process.
class SymbolsWindowIsolated : public SymbolsWindow {};

TEST_F(SymbolsWindowIsolated, CommandOpensTheWindowOnceInstalled) {
    InstallSymbolsWindow();
    InstallEditCommands();
    EXPECT_TRUE(CommandManager().IsEnabled(3580));
    CommandManager().ExecuteCommand(3580);
    ASSERT_NE(InsertSymbolForm(), nullptr);
    EXPECT_TRUE(InsertSymbolForm()->isVisible());
    TInsertSymbolForm* First = InsertSymbolForm();
    // Running the command again must reuse the existing window, hence the comparison of pointers.
    CommandManager().ExecuteCommand(3580);
    EXPECT_EQ(InsertSymbolForm(), First) << "one window, brought to the front";
}

} // namespace QV_FILE_NS
} // namespace qv
