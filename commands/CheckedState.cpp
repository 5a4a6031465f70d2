// The checked state of commands and the Format Brush.
#include "commands/CheckedState.h"

#include "commands/Command.h"
#include "document/Doc.h"
#include "document/Lists.h"
#include "document/Shape.h"

#include <algorithm>

namespace qv {

// The static is built on the first call, so a hook can be installed at any moment of start-up, and
// each caller gets a reference to the same object.
TCheckedStateHooks& CheckedStateHooks() {
    static TCheckedStateHooks Hooks;
    return Hooks;
}

TFormatBrushState& FormatBrushState() {
    static TFormatBrushState State;
    return State;
}

// The brush is kept in two objects. Both are replaced with default values together, as a reset of
// one alone would leave a name or loaded flags beside empty formats.
void ClearFormatBrush() {
    FormatBrush() = TFormatBrush();
    FormatBrushState() = TFormatBrushState();
}

void LoadBrushParagraphFormat(const TParFormat& Format, const std::string& Name) {
    TFormatBrush& Brush = FormatBrush();
    TFormatBrushState& State = FormatBrushState();
    Brush.ParFormat = Format;
    // The fields are unset, which is not the same as zero: for the list commands a list reference
    // of 0 means no list and answers off, while an unset one answers mixed.
    for (int Attribute : {int(paStyle), int(paOutlineLevel), int(paList), int(paListLevel), int(paTableLevel),
                          int(paCollapsed)})
        UnsetParFormatField(Brush.ParFormat, Attribute);
    State.Name = Name;
    State.RowsCreated = true;
    Brush.CapturedRows.clear();
    State.ParLoaded = 1;
}

// Both hooks are optional. Calling an empty std::function throws, so each is tested before its
// call.
void RepaintFormatBars() {
    auto& Hooks = CheckedStateHooks();
    if (Hooks.RepaintBand)
        Hooks.RepaintBand();
    if (Hooks.RepaintFormatPalette)
        Hooks.RepaintFormatPalette();
}

void DropBrushName() {
    const TFormatBrush& Brush = FormatBrush();
    TFormatBrushState& State = FormatBrushState();
    // A brush without a name returns here, so calling this after each change of the brush costs no
    // repaint.
    if (State.Name.empty())
        return;
    // One set attribute in either part is enough to drop the name. While both parts still equal
    // the clear formats the name stays, since it is then all that the brush carries.
    const bool HasFormatting = !ParFormatsEqual(Brush.ParFormat, ClearParFormat) || !CharFormatIsClear(Brush.CharFormat);
    if (!HasFormatting)
        return;
    State.Name.clear();
    RepaintFormatBars();
}

namespace {

// Without the hook a setting reads as 0. Commands that test for a nonzero value are then off, but
// those that test for zero, such as 4535 and 5800, show as on.
int32_t CheckedSetting(const char* Name) {
    auto& Hooks = CheckedStateHooks();
    return Hooks.Setting ? Hooks.Setting(Name) : 0;
}

bool CheckedFlag(int32_t Bit) { return (CheckedSetting("Flags") & Bit) != 0; }

bool CheckedHook(const std::function<bool(TDoc&)>& Hook, TDoc& Doc) { return Hook && Hook(Doc); }

// Without the hook the mode is 0, so command 700 shows as on and the brush branch of
// IsCommandChecked, which needs mode 2, is not taken.
uint8_t CheckedMouseMode() { return CommandHooks().MouseMode ? CommandHooks().MouseMode() : 0; }

// Answers 1 when the value is set and the test holds, 2 when it is unset.
uint8_t SetAndTrue(int32_t Value, bool Holds) {
    // The unset test has to come first: Holds is worked out from the same value, and a test such
    // as "not 0" would take the unset marker for a set attribute.
    if (Value == UnsetInt32)
        return 2;
    return Holds ? 1 : 0;
}

// Answers for 9320 (bullet level), 9321 (number level) and 9322 (a list that is not single-level).
// The list reference is settled first, because without one list in common there is no level to ask
// about.
uint8_t ListChecked(int32_t Id, const TParFormat& Par) {
    const int32_t Ref = GetParFormatField(Par, paList);
    const int32_t Level = GetParFormatField(Par, paListLevel);
    if (Ref == UnsetInt32)
        return 2;
    // Reference 0 stands for no list. ListOfRef may also give null, and both cases answer 0 below.
    TAutoList* List = Ref != 0 ? ListOfRef(Ref) : nullptr;
    if (Id == 9322)
        return List && List->SingleLevel == 0 ? 1 : 0;
    if (!List)
        return 0;
    // Only 9320 and 9321 get this far. Paragraphs of one list at different levels have no common
    // level, so neither command can be decided.
    if (Level == UnsetInt32)
        return 2;
    return (Id == 9320 ? List->IsBulletLevel(Level) : List->IsNumberLevel(Level)) ? 1 : 0;
}

// The commands do not follow the order of the wrap kinds: kind 1 gives 15083 and kind 2 gives
// 15082. Kind 3 is shared by two commands and needs a second property to tell them apart.
int32_t ObjectWrapCommand(const TShape& Shape) {
    switch (Shape.Props.WrapKind) {
    case 0: return 15081;
    case 1: return 15083;
    case 2: return 15082;
    case 3: return Shape.Props.GetProp(spBehindDocument) < 1 ? 15085 : 15084;
    case 4: return 15086;
    case 5: return 15087;
    default: return -1;   // an unknown wrapping makes the answer mixed
    }
}

// Gives the preset position command that matches the shape, or 0, which equals none of the ids
// asked for. A preset needs wrap kind 2, 4 or 5, both relative-to properties at 0, and both
// positions from 1 to 3.
int32_t ObjectPresetCommand(const TShape& Shape) {
    const int32_t Wrap = Shape.Props.WrapKind;
    if ((Wrap != 2 && Wrap != 4 && Wrap != 5) || Shape.Props.GetProp(spPosRelH) != 0 ||
        Shape.Props.GetProp(spPosRelV) != 0)
        return 0;
    const int32_t Horizontal = Shape.Props.GetProp(spPosH);
    const int32_t Vertical = Shape.Props.GetProp(spPosV);
    if (Horizontal < 1 || Horizontal > 3 || Vertical < 1 || Vertical > 3)
        return 0;
    // The ids run through the vertical positions first: horizontal 2 with vertical 3 gives 15097 +
    // 3 + 2 = 15102, and the nine combinations fill 15097 to 15105.
    return 15097 + (Horizontal - 1) * 3 + (Vertical - 1);
}

} // namespace

uint8_t ObjectsChecked(int32_t Id, const std::vector<TShape*>& Objects) {
    // Has to precede the call of front(), which is undefined for an empty vector.
    if (Objects.empty())
        return 0;
    // The value of one object for this id: 1 on, 0 off, 2 undecidable.
    auto ValueOf = [Id](const TShape& Shape) -> int {
        if (Id >= 15081 && Id <= 15087) {
            const int32_t Wrap = ObjectWrapCommand(Shape);
            return Wrap < 0 ? 2 : (Wrap == Id ? 1 : 0);
        }
        if (Id == 15095 || Id == 15096) {
            // Wrap kind 0 leaves both 15095 and 15096 off.
            if (Shape.Props.WrapKind == 0)
                return 0;
            const int32_t Relative = Shape.Props.GetProp(spPosRelV);
            const bool Fixed = Relative == 2 || Relative == 3;
            // The two commands are opposites. With a relative value of 2 or 3, 15096 is on and
            // 15095 off; with another value it is the other way round.
            return (Id == 15096) == Fixed ? 1 : 0;
        }
        return ObjectPresetCommand(Shape) == Id ? 1 : 0;
    };
    // The first object sets the answer and the others must agree with it. On, on, off gives 2; an
    // undecidable object further on differs from a first 0 or 1 and so gives 2 as well.
    const int First = ValueOf(*Objects.front());
    if (First == 2)
        return 2;
    for (size_t I = 1; I < Objects.size(); ++I)
        if (ValueOf(*Objects[I]) != First)
            return 2;
    return uint8_t(First);
}

// Works in three stages: choose the formats to compare with, answer the ids that depend on
// settings or window state, then answer those that need a document. Id ranges are tested before
// each switch, and an id found nowhere answers 0. A new row that uses Doc has to go below the null
// test.
uint8_t IsCommandChecked(int32_t Id) {
    // A command nothing runs shows no state: a tick would claim a bar or a mode
    // that is not there.
    if (CommandManager().GroupMissingFor(Id)) return 0;
    auto& Hooks = CheckedStateHooks();
    TDoc* Doc = CurrentDoc();

    // The format the formatting commands compare with.
    TCharFormat Char;
    TParFormat Par;
    const auto& Brushed = TCommandManager::FormatBrushCommands();
    // The brush comes before the selection, but only for commands in the brush list; other
    // commands keep reading the selection while the mode is on.
    if (CheckedMouseMode() == 2 && std::find(Brushed.begin(), Brushed.end(), Id) != Brushed.end()) {
        Char = FormatBrush().CharFormat;
        Par = FormatBrush().ParFormat;
    } else if (!Doc || SelectionHasObjects(*Doc)) {
        // With objects selected, the text commands compare with clear formats and not with the
        // format of the text around the objects.
        CharFormatClear(Char);
        Par = ClearParFormat;
    } else {
        Char = Doc->SelectionCharFormat;
        Par = Doc->SelectionParFormat;
    }

    // Rows that need no document.
    if (Id >= 700 && Id <= 706)
        return CheckedMouseMode() == Id - 700 ? 1 : 0;
    if (Id >= 4230 && Id <= 4242)
        return CheckedSetting("BrowseTarget") == Id - 4230 ? 1 : 0;
    if (Id >= 6070 && Id <= 6072)
        return CheckedSetting("Toolbars") == Id - 6070 ? 1 : 0;
    if (Id >= 6075 && Id <= 6077) {
        // Toolbar style 1 counts as alignment 0, so 6075 is on then, whatever ToolbarAlign holds.
        const int32_t Align = CheckedSetting("ToolbarStyle") == 1 ? 0 : CheckedSetting("ToolbarAlign");
        return Align == Id - 6075 ? 1 : 0;
    }
    if (Id >= 6120 && Id <= 6125)
        return CheckedSetting("DocBarAlign") == Id - 6120 ? 1 : 0;
    if (Id >= 6420 && Id <= 6430) {
        // Commands 6420 to 6430 and 6450 to 6460 share bits. For 6423 the bit is 1 << 3 = 8: if
        // CBTabs2 has it, 6453 is on and 6423 is off; if only DisCBTabs has it, both are off.
        const int32_t Bit = 1 << (Id - 6420);
        return (CheckedSetting("DisCBTabs") & Bit) == 0 && (CheckedSetting("CBTabs2") & Bit) == 0 ? 1 : 0;
    }
    if (Id >= 6450 && Id <= 6460)
        return (CheckedSetting("CBTabs2") & (1 << (Id - 6450))) != 0 ? 1 : 0;
    if (Id >= 6505 && Id <= 6507)
        return CheckedSetting("CBAlign") == Id - 6505 ? 1 : 0;
    if (Id >= 6520 && Id <= 6528)
        return CheckedSetting("DocMap_Lvls") == Id - 6520 ? 1 : 0;
    if (Id >= 6560 && Id <= 6564)
        return CheckedSetting("DocMap_FntSize") == Id - 6560 ? 1 : 0;
    // These rows return a bool that becomes 0 or 1, so none of them answers mixed.
    switch (Id) {
    case 825: return CheckedSetting("SpellAsYouType") != 0;
    case 828: return CheckedSetting("UnderlineMisspellings") != 0;
    case 3485: return CheckedSetting("VizoCollectsClipboard") != 0;
    case 3486: return CheckedSetting("VizoCollectsPlainText") != 0;
    // Whole words shows as off while wildcards are on, even though its own setting may still be
    // nonzero.
    case 3670: return CheckedSetting("FindWholeWords") != 0 && CheckedSetting("FindWildcards") == 0;
    case 3671: return CheckedSetting("FindExactMatch") != 0;
    case 3672: return CheckedSetting("FindWildcards") != 0;
    case 3675: return CheckedSetting("UseFindPanel") != 0;
    case 4534: return CheckedSetting("BookmarksByName") != 0;
    case 4535: return CheckedSetting("BookmarksByName") == 0;
    case 5315: return CheckedSetting("IndexAlphabetical") != 0;
    case 5316: return CheckedSetting("IndexAlphabetical") == 0;
    case 5800: return CheckedSetting("NoInstanceHighlight") == 0;
    case 5801: return CheckedSetting("InstanceExactMatch") != 0;
    case 5802: return CheckedSetting("EnterSelectsInstances") != 0;
    case 5803: return CheckedSetting("NoInstanceHoverPreview") == 0;
    case 6000: return CheckedFlag(0x40);
    case 6020: return CheckedFlag(0x20);
    case 6060: return CheckedSetting("Ruler") != 0;
    case 6065: return CheckedSetting("VerRuler") != 0;
    case 6078: case 6079: return CheckedSetting("ToolbarStyle") == Id - 6078;
    // The value works as two bits: 1 ticks 6080, 2 ticks 6081 and 3 ticks both.
    case 6080: { const int32_t S = CheckedSetting("ScrollBars"); return S == 1 || S == 3; }
    case 6081: { const int32_t S = CheckedSetting("ScrollBars"); return S == 2 || S == 3; }
    case 6100: return CheckedSetting("DocBar") != 0;
    case 6131: return CheckedFlag(0x80);
    case 6132: return CheckedFlag(0x400);
    case 6133: return !CheckedFlag(0x800);
    case 6140: return CheckedSetting("StatusBar") != 0;
    case 6400: return Hooks.VizoWindowShown && Hooks.VizoWindowShown();
    case 6500: return CheckedSetting("ControlBoard") != 0;
    case 6510: return CheckedFlag(0x200);
    case 7000: return Hooks.FullScreen && Hooks.FullScreen();
    case 8110: return CheckedFlag(0x08);
    case 8131: return CheckedFlag(0x2000);
    case 8132: return CheckedFlag(0x4000);
    case 15830: return CheckedMouseMode() == 2;
    case 16100: return CheckedFlag(0x04);
    case 90400: return Hooks.SideBySide && Hooks.SideBySide();
    case 90401: return CheckedSetting("SideBySideSync") != 0;
    case 90402: return CheckedSetting("SideBySideHorizontal") != 0;
    case 90403: return CheckedSetting("SideBySideHorizontal") == 0;
    default: break;
    }

    // Rows that read the document, the format in force or the selected objects.
    if (!Doc)
        return 0;
    if (Id >= 6170 && Id <= 6174) {
        static const uint8_t Modes[] = {1, 2, 3, 4, 0};
        const uint8_t Mode = Modes[Id - 6170];
        // Mode 0 also needs a zoom of exactly 100, so with FitMode 0 at 75 percent none of the
        // five commands is on.
        return Doc->FitMode == Mode && (Mode != 0 || Doc->Zoom == 100) ? 1 : 0;
    }
    if (Id >= 9080 && Id <= 9083) {
        const int32_t Align = GetParFormatField(Par, paAlignment);
        return SetAndTrue(Align, Align == Id - 9080);
    }
    if (Id == 9180 || Id == 9200 || Id == 9220) {
        const int32_t Rule = GetParFormatField(Par, paLineRule);
        const int32_t Value = GetParFormatField(Par, paLineSpacing);
        if (Rule == UnsetInt32 || Value == UnsetInt32)
            return 2;
        // Rule 1 is required together with the value: 360, one and a half times 240, ticks 9200
        // only under that rule.
        const int32_t Wanted = Id == 9180 ? 240 : Id == 9200 ? 360 : 480;
        return Rule == 1 && Value == Wanted ? 1 : 0;
    }
    if (Id >= 9270 && Id <= 9274) {
        // The order of the table must follow the ids, as 9272 takes entry 2, paPageBreakBefore.
        static const int Attributes[] = {paKeepWithNext, paKeepTogether, paPageBreakBefore, paWidowControl,
                                         paContextualSpacing};
        const int32_t Value = GetParFormatField(Par, Attributes[Id - 9270]);
        return SetAndTrue(Value, Value != 0);
    }
    if (Id >= 9320 && Id <= 9322)
        return ListChecked(Id, Par);
    if (Id >= 12160 && Id <= 12169) {
        const int32_t Kind = Char[csUnderline];
        return SetAndTrue(Kind, Kind == UnderlineKindOfCommand(Id));
    }
    if ((Id >= 15081 && Id <= 15087) || Id == 15095 || Id == 15096 || (Id >= 15097 && Id <= 15105)) {
        std::vector<TShape*> Objects;
        Doc->CollectSelectedObjects(&Objects, nullptr, 0);
        return ObjectsChecked(Id, Objects);
    }
    switch (Id) {
    case 290: return Doc->PrintPreview;
    case 875: return Doc->HyphenateAuto != 0;
    case 5350:
        Doc->RebuildFieldIndex();   // the list of locked selections is refreshed first
        return !Doc->LockedRanges.empty();
    case 7200: return Doc->EditedHeaderFooter != nullptr;
    case 7300: return CheckedHook(Hooks.HideTextWhileHeaderFooter, *Doc);
    // The hook is asked only while a header or footer is being edited; otherwise the answer is
    // off.
    case 7340: return Doc->EditedHeaderFooter != nullptr && CheckedHook(Hooks.HeaderFooterFromPreviousSection, *Doc);
    case 8100: return Doc->ViewMode == 1;
    case 8101: return Doc->ViewMode == 0;
    case 8102: return Doc->ViewMode == 2;
    case 8120: return Doc->SpotlightActive();
    case 8125: return CheckedHook(Hooks.SplitView, *Doc);
    case 8129: case 8130: {
        const uint8_t Direction = Hooks.SplitDirection ? Hooks.SplitDirection(*Doc) : 0;
        // Exactly one of the pair is on: direction 0 ticks 8129 and another value ticks 8130.
        // Without the hook the direction counts as 0.
        return (Direction == 0) == (Id == 8129);
    }
    case 12120: case 12140: case 12170: case 12171: case 12210: case 12215: case 12285: {
        const int Slot = Id == 12120 ? csBold : Id == 12140 ? csItalic : Id == 12170 ? csStrike
                       : Id == 12171 ? csDoubleStrike : Id == 12210 ? csSmallCaps : Id == 12215 ? csAllCaps : csShadow;
        return SetAndTrue(Char[Slot], Char[Slot] != 0);
    }
    case 12180: case 12200:
        return SetAndTrue(Char[csScript], Char[csScript] == (Id == 12180 ? 1 : 2));
    case 15088: return WrapPointEditingShape && WrapPointEditingShape->Doc == Doc;
    case 16190: {
        // A disabled command shows no tick, and the rows are not collected for it.
        if (!CommandManager().IsEnabled(16190))
            return 0;
        const std::vector<uint8_t> Rows =
            Hooks.SelectedRowHeaderFlags ? Hooks.SelectedRowHeaderFlags(*Doc) : std::vector<uint8_t>();
        if (Rows.empty())
            return 0;
        // The empty case has been handled above, because all_of holds for an empty range and would
        // answer on. Flags 1, 1 give 1, and flags 1, 0 give 2.
        const bool AllOn = std::all_of(Rows.begin(), Rows.end(), [](uint8_t R) { return R != 0; });
        const bool AllOff = std::all_of(Rows.begin(), Rows.end(), [](uint8_t R) { return R == 0; });
        return AllOn ? 1 : AllOff ? 0 : 2;
    }
    default: return 0;
    }
}

void InstallCheckedState() { CommandHooks().IsChecked = IsCommandChecked; }

} // namespace qv
