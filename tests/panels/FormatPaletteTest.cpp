// The Format Palette: the built-in palette against its definition, naming and
// name checks, the stored palette across a restart and when damaged, the
// default's empty setting, the drawn formats, the Format Brush mark, and an
// entry applied as one undoable edit through the pane's command.
#include "panels/FormatPalManager.h"
#include "panels/FormatPalPane.h"
#include "panels/FormatPalette.h"

#include "commands/CheckedState.h"
#include "commands/FormatCommandServices.h"
#include "commands/FormatObjectCommands.h"
#include "document/Doc.h"
#include "document/FormattingEdits.h"
#include "document/Styles.h"
#include "files/DocOpen.h"
#include "foundation/FontManager.h"
#include "foundation/MsgBox.h"
#include "foundation/Settings.h"
#include "tests/SharedGraphics.h"
#include "tests/commands/CommandTestSupport.h"
#include "tests/document/EditTestSupport.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <map>


namespace qv {
namespace QV_FILE_NS {

// A settings store in memory: section + name to value.
class TMemoryStorage : public TSettingsStorage {
public:
    // Keys are section, a newline, then the name, so equal names in different sections stay apart.
    std::map<std::string, std::string> Values;
    std::string Section;
    // The prefix is joined on when the section is opened. Changing Prefix later does not move a
    // section that is already open, so Prefix must be set first.
    void OpenSection(const std::string& Name) override { Section = Prefix + Name; }
    bool SectionExists(const std::string& Name) override {
        // The trailing newline makes the match cover a whole section name; without it a section
        // "Pal" would seem to exist as soon as "Palette" held a value.
        const std::string Wanted = Prefix + Name + "\n";
        for (const auto& V : Values)
            if (V.first.compare(0, Wanted.size(), Wanted) == 0) return true;
        return false;
    }
    // A name stored with an empty value returns that empty value and not Default, which lets a
    // test tell "stored as empty" from "never stored".
    std::string ReadString(const std::string& Name, const std::string& Default) override {
        auto It = Values.find(Section + "\n" + Name);
        return It == Values.end() ? Default : It->second;
    }
    // The two unnamed arguments are ignored, so a stored number comes back exactly as it was
    // written. The value must be decimal text, because std::stoi throws on anything else.
    int32_t ReadInteger(const std::string& Name, int32_t, int32_t, int32_t Default) override {
        auto It = Values.find(Section + "\n" + Name);
        return It == Values.end() ? Default : std::stoi(It->second);
    }
    void WriteString(const std::string& Name, const std::string& Value) override { Values[Section + "\n" + Name] = Value; }
    // Integers share the string map, so ReadString on the same name returns the number as decimal
    // text.
    void WriteInteger(const std::string& Name, int32_t Value) override { WriteString(Name, std::to_string(Value)); }
};

// Gives an empty string for an unset font slot or a number the font manager does not know, so a
// comparison with a face name fails cleanly instead of following a null pointer.
std::string FontName(int32_t Font) {
    const TRegFont* F = Font == UnsetInt32 ? nullptr : FontManager().Font(Font);
    return F ? F->GetFaceName() : std::string();
}

class FormatPaletteFixture : public ::testing::Test {
protected:
    // The palette, the highlight and the brush are shared by the whole process. They are reset
    // before each test as well as after it, so a test does not depend on what ran earlier.
    void SetUp() override {
        FreeFormatPalette();
        FormatPalManager().Selected = -1;
        ClearFormatBrush();
    }
    void TearDown() override {
        FreeFormatPalette();
        FormatPalManager().Selected = -1;
        ClearFormatBrush();
    }
    // Returns the shared palette and not a copy, so what the manager does later in a test shows
    // through the same reference.
    static TFormatPalette& Default() {
        FormatPalette().LoadDefault();
        return FormatPalette();
    }
};

TEST_F(FormatPaletteFixture, TheBuiltInPaletteHoldsItsTwentyTwoEntries) {
    const TFormatPalette& P = Default();
    const std::vector<std::string> Names = {
        "No formatting", "Bold", "Italic", "Bold Italic", "Bold Red", "Underline", "Strikethrough", "Arial", "Verdana",
        "Times New Roman", "Font Size 8pt", "Font Size 10pt", "Font Size 12pt", "Font Size 14pt", "Condensed",
        "Expanded", "Internet Address", "Shadow", "Outline", "Shadow+Outline", "Embossed", "Engraved"};
    // Stops the test on a wrong count, because the loop and the slot checks below follow entry
    // pointers up to number 22.
    ASSERT_EQ(P.EntryCount(), int32_t(Names.size()));
    // Entry numbers start at 1 while the vector starts at 0: Names[4], "Bold Red", is entry 5.
    for (size_t I = 0; I < Names.size(); ++I) EXPECT_EQ(P.Entry(int32_t(I) + 1)->Name, Names[I]) << I;
    EXPECT_FALSE(P.Custom);
    auto Slot = [&P](int32_t Entry, int S) { return P.Entry(Entry)->CharFormat[S]; };
    EXPECT_TRUE(CharFormatIsClear(P.Entry(1)->CharFormat));
    EXPECT_EQ(Slot(2, csBold), 1);
    EXPECT_EQ(Slot(4, csBold), 1);
    EXPECT_EQ(Slot(4, csItalic), 1);
    EXPECT_EQ(Slot(5, csBold), 1);
    // Colours keep red in the low byte and blue in the high one, so red is 0x0000FF here and blue
    // is 0xFF0000 for entry 17.
    EXPECT_EQ(Slot(5, csTextColor), 0x0000FF);   // red
    EXPECT_NE(Slot(6, csUnderline), UnsetInt32);
    EXPECT_EQ(Slot(7, csStrike), 1);
    EXPECT_EQ(FontName(Slot(8, csFont)), "Arial");
    EXPECT_EQ(FontName(Slot(9, csFont)), "Verdana");
    // Kept although they equal the defaults.
    EXPECT_EQ(FontName(Slot(10, csFont)), "Times New Roman");
    // Sizes are in half points: 12pt is stored as 24, 8pt as 16, 10pt as 20 and 14pt as 28.
    EXPECT_EQ(Slot(13, csSize), 24);
    EXPECT_EQ(Slot(11, csSize), 16);
    EXPECT_EQ(Slot(12, csSize), 20);
    EXPECT_EQ(Slot(14, csSize), 28);
    EXPECT_LT(Slot(15, csSpacing), 0);
    EXPECT_GT(Slot(16, csSpacing), 0);
    // Condensed and Expanded use the same distance with opposite signs, negative drawing the
    // characters together.
    EXPECT_EQ(Slot(15, csSpacing), -Slot(16, csSpacing));
    EXPECT_EQ(Slot(17, csTextColor), 0xFF0000);   // blue
    EXPECT_NE(Slot(17, csUnderline), UnsetInt32);
    EXPECT_EQ(Slot(18, csShadow), 1);
    EXPECT_EQ(Slot(19, csOutline), 1);
    EXPECT_EQ(Slot(20, csShadow), 1);
    EXPECT_EQ(Slot(20, csOutline), 1);
    EXPECT_EQ(Slot(21, csEmboss), 1);
    EXPECT_EQ(Slot(22, csEngrave), 1);
    // Only the formats named are set.
    EXPECT_EQ(Slot(2, csItalic), UnsetInt32);
    EXPECT_EQ(Slot(8, csSize), UnsetInt32);
}

TEST_F(FormatPaletteFixture, NewFormatsTakeTheFirstFreeNumbers) {
    TFormatPalette& P = FormatPalette();
    // Loading an empty text leaves a palette without entries, so the automatic names start from 1.
    P.LoadFromText(std::string());
    P.AddEntry(nullptr);   // Format 1
    P.AddEntry(nullptr);   // Format 2
    P.AddEntry(nullptr);   // Format 3
    // Leaves "Format 1" and "Format 3", a gap that the next new name has to fill.
    P.DeleteEntry(2);
    // Were names compared with case, "Format 1" would look free here and would be handed out a
    // second time.
    P.Entry(1)->Name = "format 1";   // names compare without case
    TCharFormat Bold;
    CharFormatClear(Bold);
    Bold[csBold] = 1;
    // AddFormat returns a position counted from 0, the same counting as Selected, while Entry
    // counts from 1. The result 2 is therefore the entry read below as Entry(3).
    EXPECT_EQ(FormatPalManager().AddFormat(&Bold), 2);
    EXPECT_EQ(FormatPalManager().AddFormat(nullptr), 3);
    EXPECT_EQ(P.Entry(3)->Name, "Format 2");
    EXPECT_EQ(P.Entry(3)->CharFormat[csBold], 1);
    // The numbers 1, 2 and 3 are taken by now, so the next free one is 4 and not a repeat.
    EXPECT_EQ(P.Entry(4)->Name, "Format 4");
    EXPECT_TRUE(CharFormatIsClear(P.Entry(4)->CharFormat));
    // The highlight moves to the newest format: position 3 is entry 4.
    EXPECT_EQ(FormatPalManager().Selected, 3);
    EXPECT_TRUE(P.Custom);
}

TEST_F(FormatPaletteFixture, NameChecks) {
    Default();
    struct TCase {
        std::string Name;
        // The position, counted from 0, of the entry being named; its own name does not count as a
        // duplicate. "Bold" is entry 2 and so position 1, which is why "bold" passes for item 1
        // while "BOLD" is refused for item 0.
        int32_t Item;
        bool Accepted;
        std::string Message;
    };
    const std::vector<TCase> Cases = {
        {"", 0, false, "Format name cannot be blank."},
        {std::string(256, 'a'), 0, false, "Format name cannot be longer than 255 characters."},
        {std::string(255, 'a'), 0, true, ""},
        {"BOLD", 0, false,
         "The Format Palette already includes a format with the \"BOLD\" name.\rPlease choose another name."},
        {"bold", 1, true, ""},   // its own name in another case
        {"Bold Green", 0, true, ""},
    };
    for (const TCase& C : Cases) {
        // The script answers message boxes and records their texts. A new one for each case starts
        // with an empty record, so a box can't be counted for the wrong name.
        TMessageBoxScript Script({mrOk});
        EXPECT_EQ(FormatPalManager().ValidateFormatName(C.Name, C.Item), C.Accepted) << C.Name;
        if (C.Message.empty()) {
            EXPECT_TRUE(Script.Questions.empty()) << C.Name;
        } else {
            // Must hold before Questions[0] is read; it also shows that a refused name raises one
            // message and not several.
            ASSERT_EQ(Script.Questions.size(), 1u) << C.Name;
            EXPECT_EQ(Script.Questions[0].Text, C.Message);
        }
    }
}

TEST_F(FormatPaletteFixture, AChangedPaletteSurvivesARestart) {
    TMemoryStorage Store;
    {
        // A palette of its own, apart from the shared one, so only the store can carry the changes
        // over to the second object.
        TFormatPalette P;
        P.Create(&Store);   // nothing stored: the built-in palette
        ASSERT_EQ(P.EntryCount(), 22);
        EXPECT_FALSE(P.Custom);
        // AddEntry returns the entry number counted from 1, here 23, unlike the manager's
        // AddFormat.
        const int32_t Added = P.AddEntry(nullptr);
        P.Entry(Added)->Name = P.Entry(Added)->DisplayName = "Mine";
        // The character code sits above the low eight bits, which hold the modifiers: 'M' is 0x4D,
        // so the key is 0x4D04.
        P.Entry(Added)->HotKey = 0x04 | uint32_t('M') << 8;
        P.Entry(Added)->CharFormat[csItalic] = 1;
        // Swapping two built-in entries lets the test see that the order is stored too, not just
        // the added entry.
        P.ExchangeEntries(1, 2);   // "Bold" first
        // Needed before saving: a palette that is not custom is stored as an empty text, and the
        // changes would be lost.
        P.Custom = true;
        P.SaveToSettings(Store);
        EXPECT_EQ(Store.Prefix, std::string());   // put back
    }
    TFormatPalette Again;
    Again.Create(&Store);
    EXPECT_TRUE(Again.Custom);
    ASSERT_EQ(Again.EntryCount(), 23);
    EXPECT_EQ(Again.Entry(1)->Name, "Bold");
    EXPECT_EQ(Again.Entry(2)->Name, "No formatting");
    EXPECT_EQ(Again.Entry(23)->Name, "Mine");
    EXPECT_EQ(Again.Entry(23)->CharFormat[csItalic], 1);
    EXPECT_EQ(Again.Entry(23)->HotKey, 0x04 | uint32_t('M') << 8);
    // The lookup gives the entry number counted from 1, or -1 when no entry has the key.
    EXPECT_EQ(Again.IndexOfHotKey(0x04 | uint32_t('M') << 8), 23);
    // Zero means no hot key, so it must not match an entry that has none.
    EXPECT_EQ(Again.IndexOfHotKey(0), -1);
}

TEST_F(FormatPaletteFixture, ADamagedStoredPaletteGivesTheBuiltInOne) {
    // Text that is no RTF gives the built-in palette; RTF that the reader opens,
    // however odd, is used as it stands (one without styles is an empty palette,
    // as a user who deleted every format left it). Every entry is there to use.
    const struct {
        // A std::string, because one case holds a NUL in the middle. That case is built with an
        // explicit length; without it the text would end at the NUL and the bytes after it would
        // not be tested.
        std::string Text;
        bool BuiltIn;
    } Cases[] = {
        {"not rtf at all", true},
        {std::string(3000, '{'), true},
        {"{\\rtf1{\\stylesheet{\\s1\\b", false},
        {std::string("{\\rtf1\0\xff\xfe{{{{", 12), false},
        {"{\\rtf1{\\stylesheet{\\s99999999999\\sbasedon-5\\snext77 Bad;}}\\par}", false},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Text.substr(0, 40));
        TMemoryStorage Store;
        // The text is written under the root prefix, where Create looks for it, and the prefix is
        // cleared again so that Create starts from the same state as with an ordinary store.
        Store.Prefix = SettingsRootPrefix;
        Store.WriteLongString("FormatPalette", C.Text);
        Store.Prefix.clear();
        TFormatPalette P;
        P.Create(&Store);
        // A stored text that is accepted makes the palette custom even when it yields no entries;
        // falling back to the built-in palette does not.
        EXPECT_EQ(P.Custom, !C.BuiltIn);
        if (C.BuiltIn) EXPECT_EQ(P.EntryCount(), 22);
        // Runs zero times for an empty palette, which is a valid result here. Otherwise even an
        // entry read from a broken style must have a name to show.
        for (int32_t I = 1; I <= P.EntryCount(); ++I) {
            ASSERT_NE(P.Entry(I), nullptr) << I;
            EXPECT_FALSE(P.Entry(I)->Name.empty()) << I;
        }
    }
    // LoadFromText alone does not fall back: it returns false and leaves the fresh palette empty.
    // Choosing the built-in palette instead is done in Create.
    TFormatPalette Broken;
    EXPECT_FALSE(Broken.LoadFromText("garbage"));
    EXPECT_EQ(Broken.EntryCount(), 0);
}

TEST_F(FormatPaletteFixture, RestoringTheDefaultStoresNothingAndDisablesTheCommand) {
    TFormatPalette& P = FormatPalette();
    P.LoadFromText(std::string());
    P.Custom = true;
    // Command 15825, which restores the default, is enabled only while the palette is custom; the
    // checks below follow it off and on again.
    EXPECT_TRUE(FormatPalManager().CommandEnabled(15825));
    {
        TMessageBoxScript Script({mrYes});
        FormatPalManager().RestoreDefault();
        ASSERT_EQ(Script.Questions.size(), 1u);
        EXPECT_EQ(Script.Questions[0].Text, "Are you sure that you want to restore the default Format Palette?");
    }
    EXPECT_EQ(P.EntryCount(), 22);
    EXPECT_EQ(FormatPalManager().Selected, 0);
    EXPECT_FALSE(FormatPalManager().CommandEnabled(15825));
    TMemoryStorage Store;
    Store.Prefix = SettingsRootPrefix;
    // An older text is planted first, so the save has to overwrite it. With an empty store, a save
    // that wrote nothing could not be told from one that kept stale text.
    Store.WriteLongString("FormatPalette", "old text");
    Store.Prefix.clear();
    P.SaveToSettings(Store);
    Store.Prefix = SettingsRootPrefix;
    // The default "missing" would come back if the setting were absent, so an empty result proves
    // that an empty value was really stored.
    EXPECT_EQ(Store.ReadLongString("FormatPalette", "missing"), "");
    // The next change makes it custom again.
    FormatPalManager().AddFormat(nullptr);
    EXPECT_TRUE(FormatPalManager().CommandEnabled(15825));
}

TEST_F(FormatPaletteFixture, DeletingAsksAndKeepsTheHighlightInPlace) {
    TFormatPalette& P = Default();
    FormatPalManager().Selected = 21;   // the last entry
    {
        TMessageBoxScript Script({mrNo});
        FormatPalManager().DeleteFormat();
        ASSERT_EQ(Script.Questions.size(), 1u);
        EXPECT_EQ(Script.Questions[0].Text, "Are you sure that you want to delete the highlighted format?");
    }
    // Answering No leaves all 22 entries in place.
    EXPECT_EQ(P.EntryCount(), 22);
    {
        TMessageBoxScript Script({mrYes});
        FormatPalManager().DeleteFormat();
    }
    EXPECT_EQ(P.EntryCount(), 21);
    // Position 21 no longer exists after the deletion, so the highlight drops to the new last one,
    // 20, which is entry 21.
    EXPECT_EQ(FormatPalManager().Selected, 20);
    EXPECT_TRUE(P.Custom);
    FormatPalManager().Selected = 0;
    FormatPalManager().MoveFormat(-1);   // outside: nothing moves
    EXPECT_EQ(P.Entry(1)->Name, "No formatting");
    // The highlight travels with the moved entry: "No formatting" goes from entry 1 to entry 2 and
    // Selected from 0 to 1.
    FormatPalManager().MoveFormat(1);
    EXPECT_EQ(P.Entry(2)->Name, "No formatting");
    EXPECT_EQ(FormatPalManager().Selected, 1);
}

TEST_F(FormatPaletteFixture, DrawingKeepsNamesReadableAndSizesModest) {
    TFormatPalette& P = FormatPalette();
    P.LoadFromText(std::string());
    TCharFormat Symbol;
    CharFormatClear(Symbol);
    Symbol[csFont] = FontManager().FindOrAddFont("Symbol", SymbolCharset, false);
    const int32_t SymbolEntry = P.AddEntry(&Symbol);
    TCharFormat Huge;
    CharFormatClear(Huge);
    Huge[csSize] = 144;
    const int32_t HugeEntry = P.AddEntry(&Huge);
    // Checked only where the font found really counts as a symbol font, which depends on the
    // machine. A name drawn in such a font would be unreadable, so the default font replaces it.
    if (IsSymbolFont(Symbol[csFont])) EXPECT_EQ(P.DrawCharFormat(SymbolEntry)[csFont], DefaultCharFormat[csFont]);
    // The size is capped for drawing: 144 half points, or 72pt, is drawn as 28, or 14pt.
    EXPECT_EQ(P.DrawCharFormat(HugeEntry)[csSize], 28);
    // A number beyond the last entry is accepted and gives a plain format of 22 half points, or
    // 11pt.
    EXPECT_EQ(P.DrawCharFormat(HugeEntry + 100)[csSize], 22);
    P.Entry(HugeEntry)->HotKey = 0x04 | uint32_t('Q') << 8;
    EXPECT_EQ(P.EntryText(HugeEntry, true), "Format 2 (" + THotKeyManager::KeyCodeToText(0x04 | uint32_t('Q') << 8) + ")");
    EXPECT_EQ(P.EntryText(HugeEntry, false), "Format 2");
    int Width = 0;
    // With no painter the call only measures and returns the needed width, which must be more than
    // a few pixels of margin.
    DrawFormatPaletteEntry(HugeEntry, nullptr, Width, 1, true, false, false, QRect(0, 0, 200, 28));
    EXPECT_GT(Width, 10);
}

TEST_F(FormatPaletteFixture, TheBrushMarkIsRedAndReplacesTheSelectionFrame) {
    TFormatPalette& P = Default();
    // The brush must hold both the character format and the paragraph format with its name before
    // the entry is recognised as the one loaded in it.
    FormatBrush().CharFormat = P.Entry(2)->CharFormat;
    LoadBrushParagraphFormat(P.Entry(2)->ParFormat, P.Entry(2)->Name);
    EXPECT_TRUE(P.IsBrushEntry(2));
    EXPECT_FALSE(P.IsBrushEntry(3));
    QImage Image(200, 30, QImage::Format_RGB32);
    Image.fill(Qt::gray);
    int Width = 0;
    {
        // The inner scope ends the painter before the pixels are read, and before another painter
        // is opened on the same image.
        QPainter Painter(&Image);
        // The last two flags are the brush mark and the selection; the calls below change just
        // these two.
        DrawFormatPaletteEntry(2, &Painter, Width, 1, true, true, false, QRect(0, 0, 200, 30));
    }
    // Row 15 is halfway down the 30 pixel entry, so the samples meet the left side of the frame
    // and not a corner. Red at columns 0 and 2 shows that the mark reaches from the outer edge
    // past column 1, where the selection frame is drawn.
    EXPECT_EQ(QColor(Image.pixel(0, 15)), QColor(255, 0, 0));
    EXPECT_EQ(QColor(Image.pixel(2, 15)), QColor(255, 0, 0));
    // Selected without the brush: blue at the inset, the outer edge left alone;
    // neither selected nor marked: the outer edge in the background colour.
    Image.fill(Qt::gray);
    {
        QPainter Painter(&Image);
        DrawFormatPaletteEntry(2, &Painter, Width, 1, true, false, true, QRect(0, 0, 200, 30));
    }
    EXPECT_EQ(QColor(Image.pixel(1, 15)), QColor(0, 0, 255));
    // Qt::gray is (160, 160, 164), unlike the 192 grey of the plain frame, so a pixel that was
    // left alone can be told from one that was painted.
    EXPECT_EQ(QColor(Image.pixel(0, 15)), QColor(Qt::gray));
    {
        QPainter Painter(&Image);
        DrawFormatPaletteEntry(2, &Painter, Width, 1, true, false, false, QRect(0, 0, 200, 30));
    }
    // The image is not refilled before this drawing, so it also shows that an unselected entry
    // paints over the blue left by the selected one.
    EXPECT_EQ(QColor(Image.pixel(0, 15)), QColor(255, 255, 255));
    EXPECT_EQ(QColor(Image.pixel(1, 15)), QColor(192, 192, 192));
}

// ---------------------------------------------------------------------------
// Through the commands

class FormatPaletteCommands : public test::TCommandFixture {
protected:
    // Owned by the fixture, while the active document refers to it without owning it; see the
    // order in TearDown.
    std::unique_ptr<TDoc> Doc;
    uint8_t Mode = 0;
    void SetUp() override {
        TCommandFixture::SetUp();
        FreeFormatPalette();
        ClearFormatBrush();
        InstallFormatObjectCommands();
        // The command manager reaches the palette through these service functions, so the tests
        // run the same path as a menu command.
        FormatCommandServices().FormatPaletteCommandEnabled = [](int32_t Id) {
            return FormatPalManager().CommandEnabled(Id);
        };
        FormatCommandServices().RunFormatPaletteCommand = [](int32_t Id) { FormatPalManager().RunCommand(Id); };
        CommandHooks().MouseMode = [this] { return Mode; };
        FormatPalette().LoadDefault();
    }
    void TearDown() override {
        // The active document is cleared before the object is destroyed, or the commands would be
        // left with a dangling pointer.
        SetActiveDoc(nullptr);
        Doc.reset();
        FormatCommandServices() = TFormatCommandServices{};
        FreeFormatPalette();
        FormatPalManager().Selected = -1;
        ClearFormatBrush();
        TCommandFixture::TearDown();
    }
};

TEST_F(FormatPaletteCommands, ApplyingAnEntryIsOneUndoableEdit) {
    Doc = test::MakeEditableDoc();
    ASSERT_TRUE(OpenRtfText(*Doc, "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs24 abc def\\par}"));
    Doc->SetSwitch(dsHeadless, false);
    SetActiveDoc(Doc.get());
    // Selects characters 0 to 3 of the first paragraph, "abc", and leaves " def" outside.
    Doc->SelectRange(0, 0, 0, 3, 0);
    // Selected counts from 0, so 4 is entry 5.
    FormatPalManager().Selected = 4;   // "Bold Red"
    ASSERT_TRUE(CommandManager().IsEnabled(15835));
    const size_t Steps = Doc->UndoList.size();
    CommandManager().ExecuteCommand(15835);
    // Bold and colour together must add a single step, so that one Undo takes the whole entry
    // back.
    ASSERT_EQ(Doc->UndoList.size(), Steps + 1);
    TDocPos Pos;
    MakePos(0, 1, Pos);
    EXPECT_EQ(Doc->GetCharFormatAt(Pos)[csBold], 1);
    EXPECT_EQ(Doc->GetCharFormatAt(Pos)[csTextColor], 0x0000FF);
    // Position 5 is inside "def", outside the selection, and must stay unchanged.
    MakePos(0, 5, Pos);
    EXPECT_NE(Doc->GetCharFormatAt(Pos)[csBold], 1);
    Doc->Undo(true);
    MakePos(0, 1, Pos);
    EXPECT_NE(Doc->GetCharFormatAt(Pos)[csBold], 1);
}

// With no item highlighted the commands act on the item the pane shows
// highlighted, the first, rather than on nothing.
TEST_F(FormatPaletteCommands, WithNothingHighlightedTheFirstItemIsApplied) {
    Doc = test::MakeEditableDoc();
    ASSERT_TRUE(OpenRtfText(*Doc, "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs24 abc def\\par}"));
    Doc->SetSwitch(dsHeadless, false);
    SetActiveDoc(Doc.get());
    FormatPalette().LoadFromText(std::string());
    TCharFormat Bold = ClearCharFormat;
    Bold[csBold] = 1;
    FormatPalManager().AddFormat(&Bold);
    FormatPalManager().AddFormat(nullptr);
    // Adding a format moves the highlight to it, so it has to be cleared again here. The second
    // entry sets no formats, so bold text below can come only from the first.
    FormatPalManager().Selected = -1;
    Doc->SelectRange(0, 0, 0, 3, 0);
    ASSERT_TRUE(CommandManager().IsEnabled(15835));
    CommandManager().ExecuteCommand(15835);
    TDocPos Pos;
    MakePos(0, 1, Pos);
    EXPECT_EQ(Doc->GetCharFormatAt(Pos)[csBold], 1);
    EXPECT_EQ(FormatPalManager().Selected, 0);
}

TEST_F(FormatPaletteCommands, EnabledStatesAndReasons) {
    struct TCase {
        int32_t Id;
        uint8_t Mode;
        bool Empty;
        bool Enabled;
        // The expected reason code, compared only when the command is disabled. Mouse mode 2 gives
        // 23 for 15800 and 15820 but does not stop 15830; an empty palette gives 74, and 15825 on
        // the built-in palette gives 75.
        uint8_t Reason;
    };
    const std::vector<TCase> Cases = {
        {15800, 0, false, true, 0},  {15800, 2, false, false, 23}, {15810, 0, true, false, 74},
        {15820, 2, false, false, 23}, {15830, 2, false, true, 0},  {15830, 0, true, false, 74},
        {15825, 0, false, false, 75}, {15835, 0, false, false, 0},   // no document
    };
    for (const TCase& C : Cases) {
        // The MouseMode hook reads this member at the time of the call, so the new value counts
        // from the next check on.
        Mode = C.Mode;
        if (C.Empty) FormatPalette().LoadFromText(std::string());
        else FormatPalette().LoadDefault();
        EXPECT_EQ(CommandManager().IsEnabled(C.Id), C.Enabled) << C.Id;
        // Reason takes no command number and speaks of the last check, so it has to be read
        // directly after IsEnabled.
        if (!C.Enabled) EXPECT_EQ(CommandManager().Reason(), C.Reason) << C.Id;
    }
}

TEST_F(FormatPaletteCommands, AHotKeyAppliesOrLoadsTheBrush) {
    Doc = test::MakeEditableDoc();
    ASSERT_TRUE(OpenRtfText(*Doc, "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs24 abc def\\par}"));
    Doc->SetSwitch(dsHeadless, false);
    SetActiveDoc(Doc.get());
    // 'I' is 0x49, so the key is 0x4905. Key + 1 keeps the letter but changes the low bits to
    // 0x06, which no entry uses.
    const uint32_t Key = 0x05 | uint32_t('I') << 8;
    FormatPalette().Entry(3)->HotKey = Key;   // "Italic"
    EXPECT_FALSE(FormatPalManager().RunHotKey(Key + 1));
    // No selection: the brush is loaded (mode 702 asked for).
    EXPECT_TRUE(FormatPalManager().RunHotKey(Key));
    EXPECT_EQ(FormatBrush().CharFormat[csItalic], 1);
    EXPECT_TRUE(FormatPalette().IsBrushEntry(3));
    // Emptied so that the second press starts without a loaded brush and has only the selection to
    // act on.
    ClearFormatBrush();
    // Selects "def". With a selection the same key changes the text at once, as one undo step,
    // instead of loading the brush.
    Doc->SelectRange(0, 4, 0, 7, 0);
    const size_t Steps = Doc->UndoList.size();
    EXPECT_TRUE(FormatPalManager().RunHotKey(Key));
    EXPECT_EQ(Doc->UndoList.size(), Steps + 1);
    TDocPos Pos;
    MakePos(0, 5, Pos);
    EXPECT_EQ(Doc->GetCharFormatAt(Pos)[csItalic], 1);
}

} // namespace QV_FILE_NS
} // namespace qv
