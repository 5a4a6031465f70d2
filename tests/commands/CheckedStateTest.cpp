// The checked state of commands: the table of toggles and radio groups, the
// format in force (document, objects, Format Brush), lists, underlines, line
// spacing and the selected objects' wrapping and position.
#include "tests/commands/CommandTestSupport.h"

#include "commands/CheckedState.h"
#include "document/Lists.h"
#include "document/Shape.h"

#include <gtest/gtest.h>

#include <map>

namespace qv {
namespace QV_FILE_NS {

// Feeds the checked-state code from plain members: the hooks read Settings, MouseMode and
// ObjectsSelected at each call, so a test changes a member and simply asks again. The answers are
// 0 for off, 1 for on and 2 for mixed.
class CheckedFixture : public test::TCommandFixture {
protected:
    std::map<std::string, int32_t> Settings;
    uint8_t MouseMode = 0;
    bool ObjectsSelected = false;
    // Stays null until a test calls OpenDoc, so a test can also ask about commands with no
    // document open.
    std::unique_ptr<TDoc> Doc;

    void SetUp() override {
        TCommandFixture::SetUp();
        // Starts from default hooks, so a hook set by an earlier test cannot answer here.
        CheckedStateHooks() = TCheckedStateHooks{};
        CheckedStateHooks().Setting = [this](const std::string& Name) {
            auto It = Settings.find(Name);
            // A setting the test did not give reads as 0, which the table below counts on for the
            // settings it leaves out.
            return It == Settings.end() ? 0 : It->second;
        };
        CommandHooks().MouseMode = [this] { return MouseMode; };
        CommandHooks().HasSelectedObjects = [this](TDoc&) { return ObjectsSelected; };
        InstallCheckedState();
        InstallRecordingGroups();   // the states of commands that something runs
        ClearFormatBrush();
    }
    void TearDown() override {
        // The active document is cleared before the object is destroyed, so nothing is left
        // pointing at a deleted document.
        SetActiveDoc(nullptr);
        Doc.reset();
        CheckedStateHooks() = TCheckedStateHooks{};
        ClearFormatBrush();
        TCommandFixture::TearDown();
    }
    // Makes a document and activates it with both selection formats cleared, so only the fields a
    // test sets have a value.
    TDoc& OpenDoc() {
        Doc = std::make_unique<TDoc>(true);
        SetActiveDoc(Doc.get());
        CharFormatClear(Doc->SelectionCharFormat);
        Doc->SelectionParFormat = ClearParFormat;
        return *Doc;
    }
};

// The status bar and the bars are ticked in the settings, but while their
// commands have no group nothing shows them: no tick.
TEST_F(CheckedFixture, CommandsWithoutTheirGroupAreNeverTicked) {
    Settings["StatusBar"] = 1;
    Settings["Toolbars"] = 1;
    EXPECT_EQ(IsCommandChecked(6140), 1);
    EXPECT_EQ(IsCommandChecked(6071), 1);
    // The two settings stay at 1 and only the group goes, so the drop from 1 to 0 comes from the
    // missing group alone.
    CommandManager().SetGroup(cmgView, nullptr);
    EXPECT_EQ(IsCommandChecked(6140), 0);
    EXPECT_EQ(IsCommandChecked(6071), 0);
    EXPECT_FALSE(CommandManager().IsEnabled(6140));
}

// Each row gives one setting and the answer expected for one command. Some commands test a bit:
// ScrollBars 3 ticks 6080, but 2 ticks only 6081. Others are inverted: 6133 is on while 0x800 is
// absent from Flags. The last row gives an unknown command every bit and still expects off.
TEST_F(CheckedFixture, SettingsAndWindowStateTable) {
    struct TCase {
        int32_t Id;
        const char* Setting;
        int32_t Value;
        uint8_t Expected;
    } Cases[] = {
        {6000, "Flags", 0x40, 1},     {6000, "Flags", 0x20, 0},     {6020, "Flags", 0x20, 1},
        {6133, "Flags", 0, 1},        {6133, "Flags", 0x800, 0},    {16100, "Flags", 0x04, 1},
        {8132, "Flags", 0x4000, 1},   {6060, "Ruler", 1, 1},        {6065, "VerRuler", 0, 0},
        {6080, "ScrollBars", 3, 1},   {6080, "ScrollBars", 2, 0},   {6081, "ScrollBars", 2, 1},
        {6071, "Toolbars", 1, 1},     {6072, "Toolbars", 1, 0},     {6079, "ToolbarStyle", 1, 1},
        {6076, "ToolbarAlign", 1, 1}, {6122, "DocBarAlign", 2, 1},  {6120, "DocBarAlign", 2, 0},
        {6506, "CBAlign", 1, 1},      {6523, "DocMap_Lvls", 3, 1},  {6564, "DocMap_FntSize", 4, 1},
        {6452, "CBTabs2", 4, 1},      {6422, "CBTabs2", 4, 0},      {6421, "DisCBTabs", 1, 1},
        {6420, "DisCBTabs", 1, 0},    {4535, "BookmarksByName", 0, 1}, {4534, "BookmarksByName", 1, 1},
        {5800, "NoInstanceHighlight", 0, 1}, {5803, "NoInstanceHoverPreview", 1, 0},
        {3672, "FindWildcards", 1, 1}, {4238, "BrowseTarget", 8, 1}, {4230, "BrowseTarget", 8, 0},
        {90403, "SideBySideHorizontal", 0, 1}, {12345, "Flags", -1, 0},
    };
    for (auto& Case : Cases) {
        // Replaces the whole map, so no setting of the previous row lingers.
        Settings = {{Case.Setting, Case.Value}};
        EXPECT_EQ(IsCommandChecked(Case.Id), Case.Expected) << Case.Id << " " << Case.Setting << "=" << Case.Value;
    }
    // Whole words do not show while wildcards are on.
    Settings = {{"FindWholeWords", 1}, {"FindWildcards", 1}};
    EXPECT_EQ(IsCommandChecked(3670), 0);
    Settings = {{"FindWholeWords", 1}};
    EXPECT_EQ(IsCommandChecked(3670), 1);
    // Classic toolbars always sit at the top.
    Settings = {{"ToolbarStyle", 1}, {"ToolbarAlign", 2}};
    // ToolbarStyle 1 overrides the stored alignment: ToolbarAlign 2 does not tick 6077, and 6075
    // is ticked instead.
    EXPECT_EQ(IsCommandChecked(6075), 1);
    EXPECT_EQ(IsCommandChecked(6077), 0);
    // Mouse mode 3 ticks 703 and not 700. Command 15830 is off here; a later test finds it on in
    // mode 2.
    MouseMode = 3;
    EXPECT_EQ(IsCommandChecked(703), 1);
    EXPECT_EQ(IsCommandChecked(700), 0);
    EXPECT_EQ(IsCommandChecked(15830), 0);
}

TEST_F(CheckedFixture, DocumentRowsAnswerOffWithoutADocument) {
    for (int32_t Id : {290, 875, 8101, 8129, 9080, 12120, 12160, 15081, 16190})
        EXPECT_EQ(IsCommandChecked(Id), 0) << Id;
    MouseMode = 2;
    // The brush holds bold and its mode is on, yet the answer stays off: the missing document
    // decides before the brush is looked at.
    FormatBrush().CharFormat[csBold] = 1;
    EXPECT_EQ(IsCommandChecked(12120), 0);   // also in the Format Brush mode

    TDoc& D = OpenDoc();
    // View mode 2 ticks 8102 and not 8101, while the preview flag ticks 290 independently of it.
    D.ViewMode = 2;
    D.PrintPreview = true;
    EXPECT_EQ(IsCommandChecked(8102), 1);
    EXPECT_EQ(IsCommandChecked(8101), 0);
    EXPECT_EQ(IsCommandChecked(290), 1);
    EXPECT_EQ(IsCommandChecked(8129), 1);    // never split: direction 0
    EXPECT_EQ(IsCommandChecked(8130), 0);
    // With fit mode 0 the zoom number counts: 100 ticks 6174 and 120 does not. Fit mode 3 then
    // ticks 6172 although the zoom is still 120.
    D.FitMode = 0;
    D.Zoom = 100;
    EXPECT_EQ(IsCommandChecked(6174), 1);
    D.Zoom = 120;
    EXPECT_EQ(IsCommandChecked(6174), 0);
    D.FitMode = 3;
    EXPECT_EQ(IsCommandChecked(6172), 1);
}

TEST_F(CheckedFixture, CharacterAndParagraphFormatsWithMixedStates) {
    TDoc& D = OpenDoc();
    // C and P are references into the document, so each change below is seen by the next query
    // without another step.
    TCharFormat& C = D.SelectionCharFormat;
    TParFormat& P = D.SelectionParFormat;
    C[csBold] = 1;
    C[csItalic] = 0;
    // Takes the kind from the command itself, so the test does not depend on its number; 12162
    // must then be on and the other underline command, 12160, off.
    C[csUnderline] = UnderlineKindOfCommand(12162);
    C[csScript] = 2;
    SetParFormatField(P, paAlignment, 2);
    SetParFormatField(P, paLineRule, 1);
    // Under line rule 1 the value 360 ticks 9200 and not 9180. Further down the rule changes to 0
    // and the same 360 ticks neither.
    SetParFormatField(P, paLineSpacing, 360);
    SetParFormatField(P, paKeepWithNext, 1);
    struct TCase {
        int32_t Id;
        uint8_t Expected;
    } Cases[] = {{12120, 1}, {12140, 0}, {12170, 2}, {12162, 1}, {12160, 0}, {12200, 1}, {12180, 0},
                 {9082, 1},  {9080, 0},  {9200, 1},  {9180, 0},  {9270, 1},  {9271, 2}};
    // Fields left unset answer 2, not 0: strike (12170) and 9271 were never given a value, whereas
    // italic (12140) was set to 0 and is off.
    for (auto& Case : Cases)
        EXPECT_EQ(IsCommandChecked(Case.Id), Case.Expected) << Case.Id;

    // An exact line height is none of the three spacings.
    SetParFormatField(P, paLineRule, 0);
    for (int32_t Id : {9180, 9200, 9220})
        EXPECT_EQ(IsCommandChecked(Id), 0) << Id;
    // A mixed underline is mixed for every underline command.
    C[csUnderline] = UnsetInt32;
    EXPECT_EQ(IsCommandChecked(12160), 2);
    EXPECT_EQ(IsCommandChecked(12162), 2);

    // Objects selected: every formatting slot reads as unset.
    ObjectsSelected = true;
    // Bold is still 1 in the document's format, so the 2 shows that selected objects take
    // precedence over it.
    EXPECT_EQ(IsCommandChecked(12120), 2);
    EXPECT_EQ(IsCommandChecked(9320), 2);
    ObjectsSelected = false;

    // The Format Brush mode shows the brush for its own commands only.
    MouseMode = 2;
    // The brush disagrees with the document on purpose: bold is 1 there and 0 here, and strike is
    // unset there and 1 here. The answers must follow the brush.
    FormatBrush().CharFormat[csBold] = 0;
    FormatBrush().CharFormat[csStrike] = 1;
    EXPECT_EQ(IsCommandChecked(12120), 0);
    EXPECT_EQ(IsCommandChecked(12170), 1);
    EXPECT_EQ(IsCommandChecked(9082), 2);    // the brush carries no alignment
    EXPECT_EQ(IsCommandChecked(15830), 1);
}

TEST_F(CheckedFixture, ListCommandsFollowTheListAndLevel) {
    TDoc& D = OpenDoc();
    TAutoList* List = D.AddList();
    // Stops the test here when no list was made, since the lines below dereference it.
    ASSERT_NE(List, nullptr);
    // A list of several levels with a bullet on level 0 and a decimal number on level 1, so that
    // the level alone decides between 9320 and 9321.
    List->SingleLevel = 0;
    List->Levels[0].NumberStyle = nsFirstBullet;
    List->Levels[1].NumberStyle = 0;   // decimal
    TParFormat& P = D.SelectionParFormat;
    SetParFormatField(P, paList, List->Ref());
    SetParFormatField(P, paListLevel, 0);
    EXPECT_EQ(IsCommandChecked(9320), 1);
    EXPECT_EQ(IsCommandChecked(9321), 0);
    EXPECT_EQ(IsCommandChecked(9322), 1);
    SetParFormatField(P, paListLevel, 1);
    EXPECT_EQ(IsCommandChecked(9320), 0);
    EXPECT_EQ(IsCommandChecked(9321), 1);
    // The list is still known but its level is not, so the bullet command turns mixed.
    UnsetParFormatField(P, paListLevel);
    EXPECT_EQ(IsCommandChecked(9320), 2);
    // Changes the list itself, not the paragraph format; 9322 goes off because it follows this
    // flag.
    List->SingleLevel = 1;
    EXPECT_EQ(IsCommandChecked(9322), 0);
    // Zero means surely no list and answers off. Unsetting the field, as done next, means the list
    // is not known and answers mixed.
    SetParFormatField(P, paList, 0);
    EXPECT_EQ(IsCommandChecked(9320), 0);
    UnsetParFormatField(P, paList);
    EXPECT_EQ(IsCommandChecked(9322), 2);
}

TEST_F(CheckedFixture, SelectedObjectsCombineWrappingAndPosition) {
    TDoc& D = OpenDoc();
    // The shapes are locals, so they are destroyed before TearDown deletes the document they were
    // made with.
    TShape Square(&D), Tight(&D), Behind(&D), Inline(&D);
    Square.Props.WrapKind = 2;
    Tight.Props.WrapKind = 4;
    Behind.Props.WrapKind = 3;
    Behind.Props.SetProp(spBehindDocument, 1);
    Inline.Props.WrapKind = 0;
    // Square alone matches 15082 and Tight does not, so together they are mixed; the same holds
    // for 15086 the other way round. An empty selection answers off, not mixed.
    EXPECT_EQ(ObjectsChecked(15082, {&Square, &Tight}), 2);
    EXPECT_EQ(ObjectsChecked(15086, {&Square, &Tight}), 2);
    EXPECT_EQ(ObjectsChecked(15082, {&Square}), 1);
    EXPECT_EQ(ObjectsChecked(15084, {&Behind}), 1);
    EXPECT_EQ(ObjectsChecked(15085, {&Behind}), 0);
    EXPECT_EQ(ObjectsChecked(15081, {}), 0);

    // Position: inline objects neither move nor stay; fixed by the vertical reference.
    EXPECT_EQ(ObjectsChecked(15095, {&Inline}), 0);
    EXPECT_EQ(ObjectsChecked(15096, {&Inline}), 0);
    // A vertical reference of 2 makes the square fixed: 15096 comes on and 15095 goes off.
    Square.Props.SetProp(spPosRelV, 2);
    EXPECT_EQ(ObjectsChecked(15096, {&Square}), 1);
    EXPECT_EQ(ObjectsChecked(15095, {&Square}), 0);

    // Preset grid: right (3) and middle (2) is 15104.
    Tight.Props.SetProp(spPosRelH, 0);
    Tight.Props.SetProp(spPosRelV, 0);
    Tight.Props.SetProp(spPosH, 3);
    Tight.Props.SetProp(spPosV, 2);
    EXPECT_EQ(ObjectsChecked(15104, {&Tight}), 1);
    EXPECT_EQ(ObjectsChecked(15098, {&Tight}), 0);
    // Square was given no preset position, so adding it turns the match of Tight into a mixed
    // answer.
    EXPECT_EQ(ObjectsChecked(15104, {&Tight, &Square}), 2);
}

TEST_F(CheckedFixture, HeaderRowsAskTheEnabledStateFirst) {
    OpenDoc();
    std::vector<uint8_t> Rows = {1, 1};
    // Captures Rows by reference, so assigning new flags below changes the next answer without
    // setting the hook again.
    CheckedStateHooks().SelectedRowHeaderFlags = [&Rows](TDoc&) { return Rows; };
    bool Enabled = false;
    // Reports 16190 as disabled until Enabled is set. Both rows are flagged as headers from the
    // start, so the first 0 can only come from the disabled state.
    InstallRecordingGroups([&Enabled](int32_t Id) { return Id != 16190 || Enabled; });
    EXPECT_EQ(IsCommandChecked(16190), 0);
    Enabled = true;
    EXPECT_EQ(IsCommandChecked(16190), 1);
    // One header row of two is mixed; a single row without the flag is plainly off.
    Rows = {1, 0};
    EXPECT_EQ(IsCommandChecked(16190), 2);
    Rows = {0};
    EXPECT_EQ(IsCommandChecked(16190), 0);
}

TEST_F(CheckedFixture, BrushParagraphFormatDropsWhereItCameFrom) {
    TParFormat Format = ClearParFormat;
    SetParFormatField(Format, paAlignment, 3);
    SetParFormatField(Format, paStyle, 4);
    SetParFormatField(Format, paList, 77);
    SetParFormatField(Format, paTableLevel, 1);
    // Rows captured earlier must not survive the loading of a paragraph format, so some are put
    // there first.
    FormatBrush().CapturedRows.resize(3);
    LoadBrushParagraphFormat(Format, "Quote");
    const TFormatBrush& Brush = FormatBrush();
    EXPECT_EQ(FormatBrushState().ParLoaded, 1);
    EXPECT_EQ(FormatBrushState().Name, "Quote");
    EXPECT_TRUE(FormatBrush().CapturedRows.empty());
    EXPECT_EQ(GetParFormatField(Brush.ParFormat, paAlignment), 3);
    // Style, list and table level were set above and must have been dropped, while the alignment
    // stays. The outline and list levels were never set and must not gain a value.
    for (int Attribute : {int(paStyle), int(paList), int(paTableLevel), int(paOutlineLevel), int(paListLevel)})
        EXPECT_TRUE(IsParFormatFieldUnset(Brush.ParFormat, Attribute)) << Attribute;

    int Repaints = 0;
    // Counts the repaints: dropping a name asks for exactly one.
    CheckedStateHooks().RepaintBand = [&Repaints] { ++Repaints; };
    DropBrushName();
    EXPECT_EQ(FormatBrushState().Name, "");
    EXPECT_EQ(Repaints, 1);

    // A brush with nothing in it keeps its name.
    ClearFormatBrush();
    FormatBrushState().Name = "Empty";
    DropBrushName();
    EXPECT_EQ(FormatBrushState().Name, "Empty");
    EXPECT_EQ(Repaints, 1);
}

} // namespace
} // namespace qv
