// The command table, hints and the command frame: enabled states with their
// reasons, running commands, the current document.
#include "tests/commands/CommandTestSupport.h"
#include "tests/document/EditTestSupport.h"
#include "tests/files/FilesTestSupport.h"

#include "document/FormattingEdits.h"
#include "foundation/Options.h"

#include "platform/Locale.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

namespace qv {
namespace QV_FILE_NS {

using test::TCommandFixture;

// Builds a document whose paragraph 0 holds Text. The caller owns it and must keep it alive while
// it is active, because the tests hand SetActiveDoc only the raw pointer.
std::unique_ptr<TDoc> DocWithText(const std::string& Text) {
    auto Doc = std::make_unique<TDoc>(true);
    test::SetParContent(*Doc, 0, test::TextPar(Text));
    return Doc;
}

// ---------------------------------------------------------------------------
// Packed tables

std::string PackIdTexts(const std::vector<std::pair<uint32_t, std::string>>& Entries) {
    // The block is laid out as the entry count, then the ids, then one locator word per entry,
    // then the texts back to back without terminators. Ids go out in the order given, with no
    // sorting, which lets a test build an unsorted block on purpose.
    std::string Block;
    // Writes a word low byte first whatever the host's byte order, so 700 (0x2BC) becomes BC 02 00
    // 00.
    auto Put = [&Block](uint32_t V) {
        for (int I = 0; I < 4; ++I)
            Block += char(V >> (8 * I));
    };
    Put(uint32_t(Entries.size()));
    for (auto& E : Entries)
        Put(E.first);
    // Texts start after the 4 count bytes and 8 bytes per entry, 4 for the id and 4 for the
    // locator. With three entries the first text lies at 4 + 24 = 28.
    uint32_t Offset = uint32_t(4 + 8 * Entries.size());
    for (auto& E : Entries) {
        // The low 10 bits hold the length and the upper 22 the offset from the start of the block,
        // so a text must stay below 1024 bytes or its length would run into the offset. "five" at
        // offset 28 gives 4 | 28 << 10 = 28676.
        Put(uint32_t(E.second.size()) | Offset << 10);
        Offset += uint32_t(E.second.size());
    }
    for (auto& E : Entries)
        Block += E.second;
    return Block;
}

TEST(PackedIdTexts, FindsTextsByIdAndRejectsBlocksThatDoNotFit) {
    // The middle entry has an empty text, so the entry for 700 shares its offset: the three texts
    // start at 28, 32 and 32, and the block ends at 45.
    std::string Good = PackIdTexts({{5, "five"}, {9, ""}, {700, "seven hundred"}});
    TPackedIdTexts Table;
    ASSERT_TRUE(Table.Load(reinterpret_cast<const unsigned char*>(Good.data()), Good.size()));
    EXPECT_EQ(Table.Find(5), "five");
    EXPECT_EQ(Table.Find(700), "seven hundred");
    // Text starts as "x" so that the empty result below shows Find really wrote to it. This
    // overload's return value is what tells an entry with an empty text (9) from an id that is
    // absent (6).
    std::string Text = "x";
    EXPECT_TRUE(Table.Find(9, Text));
    EXPECT_EQ(Text, "");
    EXPECT_FALSE(Table.Find(6, Text));

    // The ids stand in descending order here, and Load must refuse them.
    std::string Unsorted = PackIdTexts({{9, "a"}, {5, "b"}});
    // Cutting 3 bytes leaves 42, while the last text still claims the range 32 to 45.
    std::string Truncated = Good.substr(0, Good.size() - 3);
    std::string HugeCount = Good;
    // Byte 3 is the top byte of the count, which becomes 0x40000003. In 32-bit arithmetic 4 + 8 *
    // count wraps round to 28, exactly the header size of the real three entries, so a size check
    // done in 32 bits would let this block through.
    HugeCount[3] = char(0x40);
    for (const std::string* Bad : {&Unsorted, &Truncated, &HugeCount}) {
        TPackedIdTexts Broken;
        EXPECT_FALSE(Broken.Load(reinterpret_cast<const unsigned char*>(Bad->data()), Bad->size()));
        // A refused block must leave the table empty, not half loaded. Id 5 is present in all
        // three blocks, so finding nothing for it shows that no entry was kept.
        EXPECT_EQ(Broken.Count(), 0);
        EXPECT_EQ(Broken.Find(5), "");
    }
}

TEST(CommandTables, BuiltInBlocksLoadWhole) {
    for (TResourceBlock Block : {CommandHintsResource(), CommandExtHintsResource()}) {
        TPackedIdTexts Table;
        EXPECT_TRUE(Table.Load(Block.Data, Block.Size));
        EXPECT_GT(Table.Count(), 100);
    }
    // This pins the table at 1344 bytes, so adding or removing hot keys means changing the count
    // here too.
    EXPECT_EQ(HotKeyTableResource().Size, 168u * 8);
}

// Every command that a category lists has a hint of its own, so the customise
// dialogs and the category window never show "Unknown command", and an
// extended hint for the advanced tooltip of its button.
TEST(CommandTables, EveryCategoryCommandHasItsHints) {
    TPackedIdTexts Extended;
    // The result of Load is not checked here because BuiltInBlocksLoadWhole covers it. If loading
    // failed, the Find below would fail for each id.
    Extended.Load(CommandExtHintsResource().Data, CommandExtHintsResource().Size);
    for (int C = 0; C < CommandCategoryCount; ++C) {
        const TCommandCategory& Category = CommandCategory(C);
        for (int32_t I = 0; I < Category.Count; ++I) {
            const int32_t Id = Category.Ids[I];
            // The third argument asks for an empty string in place of "Unknown command". Without
            // it a missing hint would come back non-empty and this check could not notice it.
            EXPECT_FALSE(CommandManager().GetHint(Id, false, true, false).empty()) << "category " << C << " id " << Id;
            std::string Text;
            // Find alone would also succeed for an entry whose text is empty, hence the second
            // condition.
            EXPECT_TRUE(Extended.Find(uint32_t(Id), Text) && !Text.empty()) << "category " << C << " id " << Id;
        }
    }
}

TEST(CommandTables, ToolbarIdsMapToCategories) {
    // 255 is the answer for a toolbar id that belongs to no category, as for 33 and 0.
    const std::pair<int32_t, int> Cases[] = {{1, 0}, {13, 12}, {28, 13}, {14, 14}, {29, 21}, {21, 22},
                                             {30, 26}, {32, 28}, {25, 29}, {27, 31}, {33, 255}, {0, 255}};
    for (auto [ToolbarId, Category] : Cases)
        EXPECT_EQ(ToolbarIdToCategory(ToolbarId), Category) << ToolbarId;
    // The round trip must return to the same category, which also means that no two categories may
    // share a toolbar id.
    for (int C = 0; C < CommandCategoryCount; ++C)
        EXPECT_EQ(ToolbarIdToCategory(CategoryToolbarId(C)), C);
}

TEST(CommandTables, UnderlineKinds) {
    // Id 100 is not an underline command and gets 27, the same kind as 12169, so callers can't use
    // the result to tell whether an id is an underline command.
    const std::pair<int32_t, int32_t> Cases[] = {{12160, 1}, {12161, 2}, {12162, 3}, {12163, 4}, {12164, 7},
                                                 {12165, 9}, {12166, 11}, {12167, 39}, {12168, 43}, {12169, 27},
                                                 {100, 27}};
    for (auto [Id, Kind] : Cases)
        EXPECT_EQ(UnderlineKindOfCommand(Id), Kind) << Id;
}

// ---------------------------------------------------------------------------
// Hints

class CommandHints : public TCommandFixture {};

TEST_F(CommandHints, ShortHintsWithAliasesKeysAndCategories) {
    TCommandManager& M = CommandManager();
    // The flags after the id are, in order: append the hot key, return an empty string for an id
    // without a hint, append the category.
    EXPECT_EQ(M.GetHint(180, false, false, false), "Save document");
    EXPECT_EQ(M.GetHint(180, true, false, false), "Save document (Ctrl+S)");
    EXPECT_EQ(M.GetHint(4537, false, false, false), "New bookmark");
    // 5301 has to resolve to the hint of 5300, whatever that text is.
    EXPECT_EQ(M.GetHint(5301, false, false, false), M.GetHint(5300, false, false, false));
    EXPECT_EQ(M.GetHint(3510, false, false, true), "Copy all formatting (Category: Font)");
    EXPECT_EQ(M.GetHint(4601, false, false, true), "Modify Table of Contents (Category: Table of Contents)");
    // An id without a hint.
    EXPECT_EQ(M.GetHint(18000, false, true, false), "");
    EXPECT_EQ(M.GetHint(18000, false, false, false), "Unknown command");
    // The fallback text stands alone: neither a key nor a category is appended to it, even when
    // both are asked for.
    EXPECT_EQ(M.GetHint(18000, true, false, true), "Unknown command");
    // Twins show the key of the command they stand for.
    EXPECT_EQ(M.GetHotKeyText(291), "Ctrl+F2");
    EXPECT_EQ(M.GetHotKeyText(212100), "Ctrl+Shift+F");
    EXPECT_EQ(M.GetHotKeyText(4510), "Ctrl+/ (NumPad)");
}

TEST_F(CommandHints, StateTablesKeptInCode) {
    TCommandManager& M = CommandManager();
    EXPECT_EQ(M.GetHint(660, false, false, false), "Install to removable drive");
    // The hooks are asked on each GetHint call, so changing one takes effect at once and the text
    // of these ids must not be cached.
    CommandHooks().IsPortableCopy = [] { return true; };
    EXPECT_EQ(M.GetHint(660, false, false, false), "Install to PC");
    CommandHooks().BrowseTarget = [] { return uint8_t(12); };
    EXPECT_EQ(M.GetHint(4225, false, false, false), "Previous table");
    EXPECT_EQ(M.GetHint(4226, true, false, false), "Next table (Ctrl+PgDn)");
    CommandHooks().BrowseTarget = [] { return uint8_t(4); };
    EXPECT_EQ(M.GetHint(4226, false, false, false), "Next page");
}

TEST_F(CommandHints, ExtendedHintTakesTheHelpIdOnlyAfterAHash) {
    TCommandManager& M = CommandManager();
    auto Doc = DocWithText("Some text");
    SetActiveDoc(Doc.get());
    // Starting from -1 shows that the call itself sets the help id. It sets 0 when there is none,
    // as for 4900 below.
    int32_t HelpId = -1;
    std::string Text = M.GetExtHint(100, HelpId);
    EXPECT_EQ(HelpId, 200000);
    // rfind with position 0 can match only at the start, so this is a "starts with" check.
    EXPECT_EQ(Text.rfind("^b", 0), 0u);
    EXPECT_NE(Text.find("^bCreate a new document^d     ^b^CCtrl+N^d^p^p"), std::string::npos) << Text;
    // The "#200000" at the end of the stored text is cut off and handed back through HelpId. The
    // F1 line checked next depends on that id: 4900 yields 0 and gets no such line.
    EXPECT_EQ(Text.find("#200000"), std::string::npos);
    EXPECT_NE(Text.find("^p^pPress ^bF1^d for more details."), std::string::npos);

    // An id without an extended hint.
    Text = M.GetExtHint(4900, HelpId);
    EXPECT_EQ(HelpId, 0);
    EXPECT_EQ(Text.find("Press"), std::string::npos);

    // 5301 reads as 5300.
    int32_t TwinHelp = 0;
    EXPECT_EQ(M.GetExtHint(5301, TwinHelp), M.GetExtHint(5300, HelpId));
    EXPECT_EQ(TwinHelp, HelpId);
}

TEST(CommandHelpIds, DigitsCountOnlyAfterAHash) {
    struct TCase {
        const char* Text;
        int32_t HelpId;
        const char* Rest;
    };
    // TakeTrailingHelpId edits its argument in place: on success the hash and digits are removed,
    // otherwise the text stays as it was. "Set 12 pt" has digits but not at the end, and
    // 12345678901 does not fit in an int32_t, so both give 0 and keep their text.
    const TCase Cases[] = {{"Styles.#214200", 214200, "Styles."},
                           {"Styles.214200", 0, "Styles.214200"},
                           {"Set 12 pt", 0, "Set 12 pt"},
                           {"#5", 5, ""},
                           {"Ends in #", 0, "Ends in #"},
                           {"Too long #12345678901", 0, "Too long #12345678901"}};
    for (const TCase& Case : Cases) {
        std::string Text = Case.Text;
        EXPECT_EQ(TakeTrailingHelpId(Text), Case.HelpId) << Case.Text;
        EXPECT_EQ(Text, Case.Rest);
    }
}

TEST_F(CommandHints, FontSizeHintUsesTheLocaleSeparator) {
    auto Doc = DocWithText("Text");
    SetActiveDoc(Doc.get());
    int32_t HelpId = 0;
    std::string Text = CommandManager().GetExtHint(212200, HelpId);
    // The expected text is "8.5" or "8,5" depending on the locale, so the separator must not be
    // written out in the test.
    EXPECT_NE(Text.find(std::string("8") + LocaleDecimalSeparator() + "5"), std::string::npos) << Text;
    EXPECT_EQ(Text.find('%'), std::string::npos);
}

TEST_F(CommandHints, ExtendedHintExplainsStateOrReason) {
    // The group's check allows commands only while there is a current document, so the first query
    // below is refused and the later ones pass until customising is switched on.
    InstallRecordingGroups([](int32_t) { return CurrentDoc() != nullptr; });
    TCommandManager& M = CommandManager();
    int32_t HelpId = 0;
    // No document: the reason of the outermost query.
    std::string Text = M.GetExtHint(12120, HelpId);
    EXPECT_NE(Text.find("^p^pThis command is currently unavailable because there is no active document."),
              std::string::npos)
        << Text;

    auto Doc = DocWithText("Some text");
    SetActiveDoc(Doc.get());
    // The edit flags are global and outlive the test, so they are saved here and put back once
    // both states of bit 0x80 have been checked. EXPECT failures don't leave the function, so the
    // restoring line is still reached.
    const uint32_t SavedEditFlags = EditFlagsOption();
    SetEditFlagsOption(SavedEditFlags & ~0x80u);
    Text = M.GetExtHint(12120, HelpId);
    EXPECT_NE(Text.find("\"Format without selection\" option is unchecked"), std::string::npos);
    SetEditFlagsOption(SavedEditFlags | 0x80u);
    Text = M.GetExtHint(12120, HelpId);
    EXPECT_NE(Text.find("\"Format without selection\" option is checked"), std::string::npos) << Text;
    SetEditFlagsOption(SavedEditFlags);
    Doc->SelectRange(0, 0, 0, 4, 0);
    // UnsetInt32 in a selection format means that the selected text has no single value for the
    // field. It is written after SelectRange and stands in for a real mixture, since the text
    // itself is uniform.
    Doc->SelectionCharFormat[csBold] = UnsetInt32;   // bold and non-bold text selected
    Text = M.GetExtHint(12120, HelpId);
    EXPECT_NE(Text.find("Would be applied to the current selection.^p^pThe selected text contains both bold and "
                        "non-bold fragments."),
              std::string::npos)
        << Text;

    // In mouse mode 2 the hint describes the Format Brush and reads the brush's format, no longer
    // that of the selection made above.
    CommandHooks().MouseMode = [] { return uint8_t(2); };
    UnsetParFormatField(FormatBrush().ParFormat, paAlignment);   // the brush leaves the alignment alone
    Text = M.GetExtHint(9081, HelpId);
    EXPECT_NE(Text.find("changes the formatting borne by the Format Brush.^p^pThis formatting attribute is currently "
                        "excluded"),
              std::string::npos)
        << Text;

    // While toolbars are customised a disabled command explains nothing.
    M.ToolbarsCustomizing = true;
    Text = M.GetExtHint(12120, HelpId);
    EXPECT_EQ(Text.find("unavailable"), std::string::npos);
}

TEST_F(CommandHints, ReasonTextsFillTheirPlaceholders) {
    TCommandManager& M = CommandManager();
    const int32_t SavedLevels = Options.View.DocMap_Lvls;
    Options.View.DocMap_Lvls = 3;
    CommandHooks().HighlightedStyleName = [] { return AnsiString("Heading 2"); };
    // Installs a paragraph group that refuses everything with the given code, asks about a command
    // of that group and returns the resulting text. SetGroup replaces the group of the previous
    // call, so the calls don't affect one another.
    auto Check = [&M](uint8_t Code) {
        auto Group = std::make_unique<test::TRecordingGroup>();
        Group->Check = [Code](int32_t) {
            CommandManager().SetReason(Code);
            return false;
        };
        M.SetGroup(cmgParagraph, std::move(Group));
        EXPECT_FALSE(M.IsEnabled(9000));
        return M.GetDisableReasonText();
    };
    // The level in the text is one more than the option: DocMap_Lvls of 3 gives "Heading 4" here
    // and "level 4" for code 63.
    EXPECT_EQ(Check(61), "the document contains no paragraphs associated with the \"Heading 1\"..\"Heading 4\" style");
    EXPECT_EQ(Check(63), "some of the selected headings are of level 4, and can't be demoted even further");
    EXPECT_EQ(Check(70), "the \"Heading 2\" style is the default style and cannot be deleted");
    EXPECT_EQ(Check(111), "the first selected paragraph is blank, or begins with a space or special character");
    // Options is global, so the saved level count must go back before the next test runs.
    Options.View.DocMap_Lvls = SavedLevels;
}

TEST_F(CommandHints, ValuedHintsAndClipboardCaptions) {
    TCommandManager& M = CommandManager();
    EXPECT_EQ(M.GetValuedHint(0, {"Arial", 0}), "Font (Arial)");
    // Font sizes are passed in half points: 17 gives 8.5 and 24 gives a plain 12 with no decimals.
    EXPECT_EQ(M.GetValuedHint(1, {"", 17}), std::string("Font size (8") + LocaleDecimalSeparator() + "5 pt)");
    EXPECT_EQ(M.GetValuedHint(1, {"", 24}), "Font size (12 pt)");
    // The same colour value reads differently by kind, "Auto" for the font and "(None)" for the
    // highlight. The latter brings its own parentheses, hence the double ones below.
    EXPECT_EQ(M.GetValuedHint(2, {"", int32_t(0xFF000000u)}), "Font color (Auto)");
    EXPECT_EQ(M.GetValuedHint(3, {"", int32_t(0xFF000000u)}), "Highlight color ((None))");
    // Red sits in the low byte of the colour value, so 0xFF is pure red.
    EXPECT_EQ(M.GetValuedHint(3, {"", 0xFF}), "Highlight color (Red)");

    EXPECT_EQ(M.GetClipboardCaption(3420), "C&ut");
    EXPECT_EQ(M.GetClipboardCaption(3383), "Paste Cells");
    EXPECT_EQ(M.GetClipboardCaption(3360), "&Paste");
}

TEST_F(CommandHints, CategoryCommandListsSkipIdsAlreadyListed) {
    std::vector<std::pair<std::string, int32_t>> List;
    // The second argument is a bit mask with one bit per category index, so this asks for
    // categories 2 and 3.
    CommandManager().ListCategoryCommands(List, (1u << 2) | (1u << 3));
    const TCommandCategory& Font = CommandCategory(2);
    const TCommandCategory& Paragraph = CommandCategory(3);
    // 3510 and 3511 stand in both: they come once, in the Font list's place.
    EXPECT_EQ(List.size(), size_t(Font.Count + Paragraph.Count - 2));
    EXPECT_EQ(List.front().second, 212100);
    EXPECT_EQ(List.front().first, "Font");
    std::set<int32_t> Seen;
    // insert reports false in its second member for an id already seen, so a repeated id fails
    // here and is named.
    for (auto& Entry : List)
        EXPECT_TRUE(Seen.insert(Entry.second).second) << Entry.second;
}

// ---------------------------------------------------------------------------
// Enabled state and dispatch

class CommandDispatch : public TCommandFixture {};

// A command whose group is not installed has nothing to run: it is disabled and
// says why, with or without a document. Placeholders and ids outside every group
// keep the frame's own answers.
TEST_F(CommandDispatch, CommandsWithoutTheirGroupAreDisabledWithTheReason) {
    struct TCase {
        int32_t Id;
        bool Enabled;
    };
    // The values include edges: 217999 still belongs to a group and is disabled without it, while
    // 218000 lies outside and stays enabled.
    const TCase Cases[] = {
        {100, false},    {180, false},    {3340, false},   {3740, false},   {6140, false},   {9080, false},
        {12120, false},  {15900, false},  {90000, false},  {100000, false}, {101220, false}, {150100, false},
        {150230, true},  {18000, true},   {95000, true},   {200600, false}, {206100, false}, {212100, false},
        {217999, false}, {218000, true},
    };
    TCommandManager& M = CommandManager();
    auto Doc = DocWithText("Text");
    for (TDoc* Current : {static_cast<TDoc*>(nullptr), Doc.get()}) {
        SetActiveDoc(Current);
        for (const TCase& Case : Cases) {
            EXPECT_EQ(M.IsEnabled(Case.Id), Case.Enabled) << Case.Id << (Current ? " with" : " without") << " a document";
            // 150100 is disabled as well, but not for want of a group, so it is left out of the
            // check on the reason text.
            if (!Case.Enabled && Case.Id != 150100)
                EXPECT_EQ(M.GetDisableReasonText(), "it is not available in this version yet") << Case.Id;
        }
    }
    // -1 means that no query is open. Anything else here would mean that one of the queries above
    // did not close its level.
    EXPECT_EQ(M.QueryDepth(), -1);
    // With the groups in place their checks decide.
    InstallRecordingGroups();
    SetActiveDoc(nullptr);
    EXPECT_TRUE(M.IsEnabled(12120));
    EXPECT_TRUE(M.IsEnabled(200600));
    // The frame refuses this one itself: no document is active, yet the groups just installed let
    // the two commands above through.
    EXPECT_TRUE(M.IsEnabled(206100) == false) << "the zoom needs a document";
}

TEST_F(CommandDispatch, ValuedRulesRecordTheirReasons) {
    InstallRecordingGroups();
    TCommandManager& M = CommandManager();
    auto Doc = DocWithText("Text");
    SetActiveDoc(Doc.get());
    // The hook captures this flag by reference, so setting it to false further down changes the
    // answer without installing the hook again.
    bool Objects = true;
    CommandHooks().HasSelectedObjects = [&Objects](TDoc&) { return Objects; };
    EXPECT_FALSE(M.IsEnabled(212100));
    EXPECT_EQ(M.Reason(), 108);
    EXPECT_EQ(M.GetDisableReasonText(), "it is inapplicable to the selected objects");
    EXPECT_FALSE(M.IsEnabled(204000));
    EXPECT_EQ(M.Reason(), 108);
    EXPECT_TRUE(M.IsEnabled(206100));   // the zoom does not care

    Objects = false;
    uint8_t Mode = 2;
    CommandHooks().MouseMode = [&Mode] { return Mode; };
    // Mouse mode 2 refuses 209150 with reason 23 but leaves 209050 enabled, and back in mode 0 the
    // first is allowed too.
    EXPECT_FALSE(M.IsEnabled(209150));
    EXPECT_EQ(M.Reason(), 23);
    EXPECT_TRUE(M.IsEnabled(209050));
    Mode = 0;
    EXPECT_TRUE(M.IsEnabled(209150));
}

TEST_F(CommandDispatch, CustomisingToolbarsDisablesEverythingWithoutRunningChecks) {
    int Checks = 0;
    InstallRecordingGroups([&Checks](int32_t) {
        ++Checks;
        return true;
    });
    TCommandManager& M = CommandManager();
    M.ToolbarsCustomizing = true;
    // 18000 and 150230 are in the list because they are enabled even without any group, so only
    // the customising flag can turn them off.
    for (int32_t Id : {100, 3340, 18000, 150230, 200600, 212100})
        EXPECT_FALSE(M.IsEnabled(Id)) << Id;
    M.ExecuteCommand(100);
    // The counter covers ExecuteCommand too: it has to stop at the flag before it consults a
    // group.
    EXPECT_EQ(Checks, 0);
    EXPECT_TRUE(Ran.empty());
    EXPECT_EQ(M.QueryDepth(), -1);
}

TEST_F(CommandDispatch, RunsTheBodyOfTheRangeOnlyWhenEnabled) {
    InstallRecordingGroups([](int32_t Id) { return Id != 3340; });
    TCommandManager& M = CommandManager();
    int Hidden = 0;
    CommandHooks().HideTypingPopups = [&Hidden] { ++Hidden; };
    for (int32_t Id : {100, 2999, 3000, 3340, 6000, 9000, 12000, 17999, 90000, 102999, 150100, 150230, 18000})
        M.ExecuteCommand(Id);
    // Of the 13 ids nine run. 3340 is refused by the check, and 150100, 150230 and 18000 have no
    // group body to run.
    EXPECT_EQ(Ran, (std::vector<int32_t>{100, 2999, 3000, 6000, 9000, 12000, 17999, 90000, 102999}));
    // The popups are hidden once per call, for refused commands and placeholders too, so the count
    // is 13 and not 9.
    EXPECT_EQ(Hidden, 13);

    int32_t Size = 24;
    auto Doc = DocWithText("Text");
    SetActiveDoc(Doc.get());
    M.ExecuteValuedCommand(212200, &Size);
    M.ExecuteValuedCommand(150230, &Size);   // not a valued id: nothing
    ASSERT_EQ(RanValued.size(), 1u);
    EXPECT_EQ(RanValued[0].first, 212200);
    // The address is compared, not the value: the group must receive the caller's own pointer.
    EXPECT_EQ(RanValued[0].second, &Size);
}

TEST_F(CommandDispatch, EveryCommandMarksActivityButAFailingBodyDoesNot) {
    InstallRecordingGroups([](int32_t Id) { return Id != 200; });
    TCommandManager& M = CommandManager();
    Now = 5000;
    M.ExecuteCommand(200);   // refused, still a user action
    Now = 5050;
    // At 5050 only 50 have passed since the refused command. At 5100 exactly 100 have, and that
    // already counts as idle, so the limit is inclusive.
    EXPECT_FALSE(IdleSince(100));
    Now = 5100;
    EXPECT_TRUE(IdleSince(100));

    class TFailingGroup : public TCommandGroup {
    public:
        bool IsEnabled(int32_t) override { return true; }
        void Execute(int32_t) override { throw std::runtime_error("body failed"); }
    };
    M.SetGroup(cmgFont, std::make_unique<TFailingGroup>());
    Now = 9000;
    EXPECT_THROW(M.ExecuteCommand(12120), std::runtime_error);
    // The last mark is still the one from 5000, 4000 ago. Had the throwing command been marked at
    // 9000, the idle time would be 0 and this would fail. Activity must therefore be marked only
    // after the body has returned.
    EXPECT_TRUE(IdleSince(3000));
    // The exception must not leave a query level open, or later reasons would be stored one level
    // too deep.
    EXPECT_EQ(M.QueryDepth(), -1);
}

TEST_F(CommandDispatch, NestedQueriesKeepTheOuterReason) {
    TCommandManager& M = CommandManager();
    auto Doc = DocWithText("Text");
    SetActiveDoc(Doc.get());
    auto Group = std::make_unique<test::TRecordingGroup>();
    std::vector<int> Depths;
    Group->Check = [&M, &Depths](int32_t Id) {
        Depths.push_back(M.QueryDepth());
        if (Id == 3360) {
            // The reason is set before the nested query on purpose: with a single shared slot the
            // 49 from the variant would overwrite this 9.
            M.SetReason(9);
            // The paste check asks for a variant, which records its own reason.
            M.IsEnabled(3383);
            return false;
        }
        M.SetReason(49);
        return false;
    };
    M.SetGroup(cmgEditInsert, std::move(Group));
    EXPECT_FALSE(M.IsEnabled(3360));
    // The outer check runs at depth 0 and the nested one at depth 1. Each level has a reason of
    // its own, and the text for the user comes from level 0.
    EXPECT_EQ(Depths, (std::vector<int>{0, 1}));
    EXPECT_EQ(M.Reason(0), 9);
    EXPECT_EQ(M.Reason(1), 49);
    EXPECT_EQ(M.GetDisableReasonText(), "the clipboard contains no data in any of the supported formats");
    EXPECT_EQ(M.QueryDepth(), -1);
}

TEST_F(CommandDispatch, DeepNestingNeverWritesOutsideTheReasons) {
    TCommandManager& M = CommandManager();
    auto Group = std::make_unique<test::TRecordingGroup>();
    Group->Check = [&M](int32_t Id) {
        // The code equals the nesting depth, since 9000 is asked at depth 0, 9001 at depth 1 and
        // so on. Slot N must therefore hold N if it is stored at all.
        M.SetReason(uint8_t(Id - 9000));
        // The recursion ends at 9020, which makes 21 nested queries, well beyond the levels that
        // keep a reason.
        if (Id < 9020)
            M.IsEnabled(Id + 1);
        return false;
    };
    M.SetGroup(cmgParagraph, std::move(Group));
    EXPECT_FALSE(M.IsEnabled(9000));
    EXPECT_EQ(M.Reason(0), 0);
    EXPECT_EQ(M.Reason(10), 10);
    // Level 11 did set reason 11, but only levels 0 to 10 are kept. Asking for a deeper level
    // gives 0 and does not read past the storage.
    EXPECT_EQ(M.Reason(11), 0);
    EXPECT_EQ(M.QueryDepth(), -1);
}

TEST_F(CommandDispatch, CurrentDocumentOverridesNest) {
    auto Active = DocWithText("Active");
    auto A = DocWithText("A");
    auto B = DocWithText("B");
    SetActiveDoc(Active.get());
    EXPECT_EQ(CurrentDoc(), Active.get());
    // Overrides form a stack, so each push needs its pop in reverse order. TCurrentDocScope below
    // does this by itself.
    PushCurrentDoc(A.get());
    PushCurrentDoc(B.get());
    EXPECT_EQ(CurrentDoc(), B.get());
    PopCurrentDoc();
    EXPECT_EQ(CurrentDoc(), A.get());
    PopCurrentDoc();
    EXPECT_EQ(CurrentDoc(), Active.get());
    {
        TCurrentDocScope Scope(nullptr);
        EXPECT_EQ(CurrentDoc(), Active.get());   // a pushed "none" leaves the active document
    }
    try {
        TCurrentDocScope Scope(A.get());
        // Leaving by an exception must still pop the override, which works because the scope's
        // destructor runs during unwinding.
        throw std::runtime_error("x");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(CurrentDoc(), Active.get());
}

TEST_F(CommandDispatch, SelectionBreaksAreFoundInWholeParagraphs) {
    auto Doc = std::make_unique<TDoc>(true);
    test::SetParContent(*Doc, 0, test::TextPar("First"));
    test::TStreamBuilder Break;
    // The break stands between two runs of text, at position 6, so a selection of the first two
    // characters does not touch it.
    Break.Run("Before").Item(icSpecialChar, tcPageBreak).Run("after").Mark();
    test::SetParContent(*Doc, 1, Break);
    test::SetParContent(*Doc, 2, test::TextPar("Last"));
    SetActiveDoc(Doc.get());
    EXPECT_FALSE(SelectionHasBreaks());   // no selection
    Doc->SelectRange(0, 0, 0, 3, 0);
    EXPECT_FALSE(SelectionHasBreaks());
    Doc->SelectRange(1, 0, 1, 2, 0);      // the break lies after the selected part
    EXPECT_TRUE(SelectionHasBreaks());
    Doc->SelectRange(2, 0, 2, 4, 0);
    EXPECT_FALSE(SelectionHasBreaks());
    // An active document alone does not count as a document window.
    EXPECT_FALSE(AnyDocWindowNotMinimized());
    EXPECT_FALSE(HasMinimizedByCommand());
}

TEST_F(CommandDispatch, ClipboardMessagesRunTheirCommandsOnce) {
    InstallRecordingGroups();
    TCommandManager& M = CommandManager();
    const std::pair<uint32_t, int32_t> Cases[] = {{WM_CUT, 3420}, {WM_COPY, 3340}, {WM_PASTE, 3360}, {WM_CLEAR, 3200}};
    for (auto [Message, Id] : Cases) {
        // Clearing the list first makes the comparison below exact: one entry means that the
        // command ran once for this message.
        Ran.clear();
        intptr_t Result = 0;
        EXPECT_TRUE(M.HandleClipboardMessage(Message, Result));
        EXPECT_EQ(Result, 1);
        EXPECT_EQ(Ran, std::vector<int32_t>{Id});
    }
    intptr_t Result = 0;
    // A message other than the four is reported as not handled and leaves Result at 0, so the
    // caller can pass it on.
    EXPECT_FALSE(M.HandleClipboardMessage(0x0100, Result));
    EXPECT_EQ(Result, 0);
}

TEST_F(CommandDispatch, PasteCommandFollowsTheClipboardTable) {
    TCommandManager& M = CommandManager();
    auto Doc = DocWithText("Text");
    SetActiveDoc(Doc.get());
    std::set<int32_t> Enabled = {3381, 3382, 3383};
    // Only the paste variants 3381 to 3383 depend on the set. Other ids stay enabled, so 3360
    // remains available as the fallback.
    InstallRecordingGroups([&Enabled](int32_t Id) { return Id < 3381 || Id > 3383 || Enabled.count(Id) > 0; });
    M.ClipboardTableKind = 1;
    EXPECT_EQ(M.GetPasteCommand(), 3382);
    M.ClipboardTableKind = 2;
    EXPECT_EQ(M.GetPasteCommand(), 3381);
    // The caret at the end of a table row pastes cells.
    auto Table = test::ReadRtfText("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\trowd\\cellx1000\\cellx2000\\intbl a\\cell "
                                   "b\\cell\\row after\\par}");
    ASSERT_TRUE(Table);
    SetActiveDoc(Table.get());
    int32_t RowEnd = 0;
    while (RowEnd < Table->ParCount() && !Table->IsRowEnd(RowEnd)) ++RowEnd;
    // Without this stop, a table read without a row end would put the caret on a paragraph that
    // does not exist.
    ASSERT_LT(RowEnd, Table->ParCount());
    MakePos(RowEnd, 0, Table->Caret);
    EXPECT_EQ(M.GetPasteCommand(), 3383);
    // At the end of a row the position of the caret decides, so the answer stays 3383 for either
    // kind of clipboard table.
    M.ClipboardTableKind = 255;
    EXPECT_EQ(M.GetPasteCommand(), 3383);
    Enabled.erase(3383);
    // With the cell variant disabled, the choice falls back to the plain paste command.
    EXPECT_EQ(M.GetPasteCommand(), 3360);
    // Table is destroyed when the test returns, so it is made inactive while it still exists.
    SetActiveDoc(nullptr);
}

} // namespace
} // namespace qv
