/*
 * Routes numeric command ids from menus, bars, keys and clipboard messages to the group that owns
 * the id, and builds the hint texts shown for them. A plain id finds its group by fixed blocks of
 * ids, while an id from cmgFirstValued up goes to a valued group and carries a value. Both execute
 * paths first close popups and previews, then ask IsEnabled, then call the group, and finally
 * record the time for IdleSince. IsEnabled leaves a reason code at the current query depth, and
 * the hint code reads it back right after asking. The target document comes from CurrentDoc, which
 * a stack of overrides can redirect, and the rest of the program is reached through optional
 * hooks.
 */
#include "commands/Command.h"

#include "commands/HotKeys.h"
#include "document/ContentStream.h"
#include "document/Doc.h"
#include "document/FormattingEdits.h"
#include "document/Par.h"
#include "document/Services.h"
#include "foundation/Colors.h"
#include "foundation/Constants.h"
#include "foundation/Options.h"
#include "foundation/Utils.h"
#include "platform/Locale.h"
#include "platform/WinApi.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

namespace qv {

namespace {

// ---------------------------------------------------------------------------
// Categories, in index order, each with its ids in list order.
const int32_t CategoryIds0[] = {
    100, 105, 1000, 1001, 1002, 1006, 1004, 643, 120, 1260, 1270, 125, 15500, 180, 200, 205, 231,
    230, 202, 203, 235, 220, 225, 233, 122, 123, 240, 260, 265, 12310, 290, 280, 300, 305, 320, 325,
    140, 160, 1311, 1312, 360};
// The order inside each list is the order in which ListCategoryCommands adds the commands. An id
// may stand in several lists: 3510 is in both the Font and the Paragraph list, and 1311 is in both
// File and Document Project.
const int32_t CategoryIds1[] = {
    3840, 3860, 3880, 3900, 3340, 3420, 3360, 3380, 3400, 3640, 3641, 3645, 3647, 3646, 3648, 4500,
    3820, 4510, 4511, 5065, 5066, 5067, 5068, 5069, 5070, 3200, 3220, 3280, 3240, 3260, 3300, 3320,
    3740, 3760, 3785, 3780, 3800, 3805, 3810, 8050, 3500, 3745, 3680, 5250, 4040, 3980, 4000, 4020,
    4025, 4030, 3920, 3925, 3930, 3931, 3936, 3935, 3720, 3960, 3940, 6400, 3440, 3445, 3480, 3460,
    3485};
// Plain and valued ids are mixed freely in these lists, such as 212100 next to 12060. A list says
// where a command is presented, not which group runs it: 704 is listed here, but PlainGroupIndex
// puts it in block 0.
const int32_t CategoryIds2[] = {
    212100, 12060, 212200, 12080, 12260, 12280, 12300, 12120, 12140, 12160, 12161, 12162, 12163,
    12164, 12167, 12165, 12166, 12168, 12169, 12150, 12170, 12171, 704, 705, 702, 12180, 12200,
    12380, 12400, 12215, 12210, 12285, 12360, 12340, 12240, 12220, 12020, 12040, 3510, 3511, 12320,
    12000};
const int32_t CategoryIds3[] = {
    209050, 9060, 9310, 9080, 9081, 9082, 9083, 9320, 9321, 9322, 9120, 9100, 9170, 9140, 9160,
    9235, 9240, 9243, 9246, 9250, 9251, 9255, 9256, 9180, 9200, 9220, 9300, 9270, 9271, 9272, 9273,
    9274, 9280, 9285, 9315, 209150, 9020, 9040, 3510, 3511, 9260, 9000};
const int32_t CategoryIds4[] = {
    3580, 3000, 3001, 3002, 3003, 3007, 3025, 3026, 3027, 3008, 3009, 3010, 3011, 3012, 3014, 3015,
    3016, 3017, 3018, 3019, 3020, 3021, 3022, 3080, 3081, 3082, 3083, 3540, 3560, 3520, 3620, 3600,
    3590, 3595, 15600, 5050, 5051, 5052, 4540, 4531, 4538, 15900, 4600, 5300, 5303, 5295, 3630,
    5000, 15750, 5100};
const int32_t CategoryIds5[] = {
    206100, 6160, 6172, 6173, 6170, 6171, 6174, 6195, 6196, 703, 6200, 8100, 8102, 8101, 8110, 4220,
    6000, 8120, 7000, 6071, 6070, 6072, 6500, 7200, 6060, 6065, 6020, 6080, 6081, 6100, 6140, 701,
    8125, 90400, 90000, 90020, 90040, 90060, 90080, 90100, 90105, 90106, 90107, 90108, 90109, 90110,
    90111, 90112, 90113};
const int32_t CategoryIds6[] = {
    800, 845, 816, 12440, 12445, 870, 875, 850, 860, 863, 864, 600, 880, 890, 1200, 4120, 650, 660,
    620, 645, 642, 644, 641, 640, 647};
const int32_t CategoryIds10[] = {
    4546, 4547, 4548};
const int32_t CategoryIds11[] = {
    4541, 4545, 4550, 4555, 4560, 4561, 4565};
const int32_t CategoryIds12[] = {
    4601, 4620, 4630, 4640, 4645, 4650, 4655};
const int32_t CategoryIds13[] = {
    5330, 5331, 5332, 5333, 5334, 5335};
const int32_t CategoryIds14[] = {
    1311, 1312, 1313, 1314, 1315, 1316};
const int32_t CategoryIds15[] = {
    7400, 7401, 7350, 3570, 3571, 15700, 7340, 7300, 7410};
const int32_t CategoryIds16[] = {
    9560, 9562, 9564, 9370, 9371, 9380, 9340, 9341, 9535, 9530, 9531, 9532};
const int32_t CategoryIds17[] = {
    9561, 9563, 9565, 9372, 9373, 9381, 9342, 9343, 9536, 9350, 9351};
const int32_t CategoryIds18[] = {
    90405, 90401, 90402, 90403, 90406, 90407};
const int32_t CategoryIds19[] = {
    16000, 15950, 16100, 16170, 16180, 16110, 16111, 15940, 16150, 16156, 16155, 16190, 16112, 16160};
const int32_t CategoryIds20[] = {
    15000, 15001, 3700, 15045, 15046, 15049, 15047, 15092, 15093, 15090, 15091};
const int32_t CategoryIds21[] = {
    15110, 15115, 15120};
const int32_t CategoryIds22[] = {
    5074, 5075, 5080, 5085, 5058, 5063};
const int32_t CategoryIds23[] = {
    5074, 5076, 5081, 5086, 5057, 5064};
const int32_t CategoryIds24[] = {
    5074, 5059, 5080, 5085, 5081, 5086, 5062};
const int32_t CategoryIds25[] = {
    15640, 15641, 15642, 15643};
const int32_t CategoryIds26[] = {
    8121, 8122};
const int32_t CategoryIds27[] = {
    8126, 8133, 8127, 8128};
const int32_t CategoryIds28[] = {
    15130, 15131, 15132};
const int32_t CategoryIds29[] = {
    703, 291};
const int32_t CategoryIds30[] = {
    100000, 100070, 101210, 101120, 101121, 101125, 101122, 101123, 101124, 101220, 640};
// The position in this table is the category index, and it ties together ToolbarIds, the bits of
// CategorySet and the search in GetHint, so entries can't be moved alone. A '\r' in a name marks a
// line break, which GetHint turns into a space. Categories without fixed commands have a null list
// and a count of 0, which the loops treat as an empty range.
const std::array<TCommandCategory, CommandCategoryCount> CommandCategoryTable = {{
    {"File", CategoryIds0, int32_t(std::size(CategoryIds0))},
    {"Edit", CategoryIds1, int32_t(std::size(CategoryIds1))},
    {"Font", CategoryIds2, int32_t(std::size(CategoryIds2))},
    {"Paragraph", CategoryIds3, int32_t(std::size(CategoryIds3))},
    {"Insert", CategoryIds4, int32_t(std::size(CategoryIds4))},
    {"View", CategoryIds5, int32_t(std::size(CategoryIds5))},
    {"Tools", CategoryIds6, int32_t(std::size(CategoryIds6))},
    {"Custom 1", nullptr, 0},
    {"Custom 2", nullptr, 0},
    {"Custom 3", nullptr, 0},
    {"Hyperlink\rHistory", CategoryIds10, int32_t(std::size(CategoryIds10))},
    {"Hyperlink", CategoryIds11, int32_t(std::size(CategoryIds11))},
    {"Table of\rContents", CategoryIds12, int32_t(std::size(CategoryIds12))},
    {"Index", CategoryIds13, int32_t(std::size(CategoryIds13))},
    {"Document\rProject", CategoryIds14, int32_t(std::size(CategoryIds14))},
    {"Header &\rFooter", CategoryIds15, int32_t(std::size(CategoryIds15))},
    {"Bulleted List", CategoryIds16, int32_t(std::size(CategoryIds16))},
    {"Numbered List", CategoryIds17, int32_t(std::size(CategoryIds17))},
    {"View Side\rBy Side", CategoryIds18, int32_t(std::size(CategoryIds18))},
    {"Table", CategoryIds19, int32_t(std::size(CategoryIds19))},
    {"Picture", CategoryIds20, int32_t(std::size(CategoryIds20))},
    {"Horizontal\rLine", CategoryIds21, int32_t(std::size(CategoryIds21))},
    {"Footnote", CategoryIds22, int32_t(std::size(CategoryIds22))},
    {"Endnote", CategoryIds23, int32_t(std::size(CategoryIds23))},
    {"Footnote &\rEndnote", CategoryIds24, int32_t(std::size(CategoryIds24))},
    {"Section\rBreak", CategoryIds25, int32_t(std::size(CategoryIds25))},
    {"Spotlight", CategoryIds26, int32_t(std::size(CategoryIds26))},
    {"Split", CategoryIds27, int32_t(std::size(CategoryIds27))},
    {"Drop Cap", CategoryIds28, int32_t(std::size(CategoryIds28))},
    {"Print\rPreview", CategoryIds29, int32_t(std::size(CategoryIds29))},
    {"Help", CategoryIds30, int32_t(std::size(CategoryIds30))},
    {"Document Bar", nullptr, 0},
}};

// Indexed by category, and not simply the index plus one: category 13 (Index) has id 28 and
// category 21 (Horizontal Line) has id 29, which shifts the numbers after them. The values are
// unique and none is 0, so 0 can mean "no toolbar" in CategoryToolbarId.
const uint8_t ToolbarIds[CommandCategoryCount] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 28, 14, 15,
                                                  16, 17, 18, 19, 20, 29, 21, 22, 23, 24, 30, 31, 32, 25, 26, 27};

// The position of a text is its reason code, as passed to SetReason, so inserting a line in the
// middle would shift the meaning of later codes. Each text completes the sentence "This command is
// currently unavailable because ...". Entries 61 and 63 hold a %d and entries 69 and 70 a %s,
// which GetDisableReasonText fills by these very numbers.
const char* const DisableReasons[DisableReasonCount] = {
    "there is no active document",
    "the active document doesn't require saving",
    "none of the open documents require saving",
    "the current view mode is not \"Print Layout\"",
    "the active document has only one page",
    "there is no operation to undo",
    "there is no operation to redo",
    "nothing is selected in the active document",
    "the selected fragment in the active document contains only \"end of row\" characters",
    "the clipboard contains no data in any of the supported formats",
    "all items of the current selection are visible in the document window",
    "the active document contains multiple selection",
    "single paragraph selected",
    "the selection contains tables",
    "the selection contains footnotes/endnotes",
    "the selection contains multiple footnotes/endnotes",
    "the selection includes the last paragraph mark of a footnote/endnote",
    "the selection contains complex bookmarks and fields",
    "the selection contains page, column or section breaks",
    "the active document is Varodu Vizo",
    "the Varodu Vizo is empty or not loaded",
    "no font format was previously copied",
    "no paragraph format was previously copied",
    "the Format Brush mode is on",
    "a header/footer is being edited",
    "footnotes/endnotes are selected",
    "the Print Preview mode is on",
    "this window element is disabled under the Full Screen mode",
    "the Draft (wrap to window) view is on",
    "you do not have at least two open documents",
    "the thesaurus tool is available for English text only",
    "the thesaurus is not installed",
    "there are no more locations in the Hyperlink History to go to",
    "the active header/footer is the first header/footer in the document",
    "multiple hyperlinks selected",
    "selected hyperlinks already display their associated URLs in the document",
    "multiple notes selected",
    "list items of different levels selected",
    "current bullet size is too small",
    "current number size is too small",
    "current bullet size is too big",
    "current number size is too big",
    "no list items of level 2 or higher selected",
    "no list items of level 8 or lower selected",
    "the required level of the current style-controlled list is not associated with a paragraph style",
    "selected list items don't have a picture bullet",
    "current list is style-controlled",
    "selected list items are the beginning of the list",
    "there is no preceding numbered list to resume",
    "the current selection doesn't contain multiple cells",
    "selected cells cannot be merged",
    "nonadjacent rows selected",
    "only one row selected",
    "the table contains a single row",
    "selected table columns cannot be distributed evenly",
    "the table contains vertically merged cells, and the table rows have different number of cells",
    "the table contains vertically merged cells, and cell edges aren't identical in all rows",
    "all the table rows have a single cell",
    "the Table of Contents doesn't include automatic page references",
    "the document contains no paragraphs associated with the \"Heading 1\" style",
    "the document contains no paragraphs associated with the \"Heading 1\" or \"Heading 2\" style",
    "the document contains no paragraphs associated with the \"Heading 1\"..\"Heading %d\" style",
    "some of the selected headings are of level 1, and can't be promoted even further",
    "some of the selected headings are of level %d, and can't be demoted even further",
    "there are no bookmarks in the document",
    "there is only one section in the document",
    "no section selected in the Control Board above",
    "the first document section selected in the Control Board above",
    "the last document section selected in the Control Board above",
    "no paragraphs are formatted with the \"%s\" style, or such paragraphs are part of currently unavailable portions of the document",
    "the \"%s\" style is the default style and cannot be deleted",
    "no list selected in the Control Board above",
    "all the items of the list selected in the Control Board above, are selected in the document",
    "the document selection already belongs to the list selected in the Control Board above",
    "the Format Palette is empty",
    "the default Format Palette is already loaded",
    "no clip selected in the Control Board above",
    "the active document is newly created, and doesn't have a corresponding file on a disk yet",
    "no font or paragraph format was previously copied",
    "no misspelt word selected",
    "selection contains fragments associated with different languages",
    "no footnote selected",
    "no endnote selected",
    "no note selected",
    "there are no document windows to minimize",
    "there are no document windows previously minimized by the \"Minimize all\" command",
    "no table selected",
    "no picture selected",
    "selected pictures display in line with text",
    "selected pictures contain too few different colors",
    "no section break selected",
    "no bulleted list selected",
    "no automatic list selected",
    "no header/footer selected",
    "only the table's first row or a contiguous sequence of the table's top rows can be repeated as header rows",
    "multiple bookmarks are selected in the Control Board above",
    "there are no index entries in the document",
    "multiple index entries are selected in the Control Board above",
    "no Table of Contents selected",
    "no index selected",
    "no selection locked",
    "no fragment selected in the Control Board above",
    "the current selection in the active document is already locked",
    "no bookmark selected in the Control Board above",
    "the Spotlight mode is off",
    "there is no open document associated with this number",
    "the Split view is off",
    "selection contains collapsed headings",
    "it is inapplicable to the selected objects",
    "multiple pictures selected",
    "selected picture has no wrap points",
    "the first selected paragraph is blank, or begins with a space or special character",
    "it is not available in this version yet",
    "the side-by-side viewing is off",
    "the list of ignored words is empty",
};

// Hints kept in code, chosen by a state.
const char* const InstallHints[2] = {"Install to removable drive", "Install to PC"};
// Indexed by the browse target, 0 to 12. BrowseNextHints must keep the same order, because GetHint
// uses one target value for both tables.
const char* const BrowsePreviousHints[13] = {
    "Previous find", "Previous graphic", "Previous heading", "Previous section", "Previous page",
    "Previous field", "Previous hyperlink", "Previous bookmark", "Previous footnote", "Previous endnote",
    "Previous repetition", "Previous overlong sentence", "Previous table"};
const char* const BrowseNextHints[13] = {
    "Next find", "Next graphic", "Next heading", "Next section", "Next page", "Next field",
    "Next hyperlink", "Next bookmark", "Next footnote", "Next endnote", "Next repetition",
    "Next overlong sentence", "Next table"};

// The plain group of an id: index into the group table, -1 for none.
int PlainGroupIndex(int32_t Id) {
    // Ids are cut into blocks of 3000, except that the first block starts at 100. For example,
    // 12160 gives 4 and 90020 gives 6. Ids in the gaps, such as 20000, belong to no group and give
    // -1, which RunGroupCheck and ExecuteCommand handle separately.
    if (Id >= 100 && Id <= 2999) return 0;
    if (Id >= 3000 && Id <= 5999) return 1;
    if (Id >= 6000 && Id <= 8999) return 2;
    if (Id >= 9000 && Id <= 11999) return 3;
    if (Id >= 12000 && Id <= 14999) return 4;
    if (Id >= 15000 && Id <= 17999) return 5;
    if (Id >= 90000 && Id <= 92999) return 6;
    if (Id >= 100000 && Id <= 102999) return 7;
    return -1;
}

// Maps the first id of a group to its slot. The numbers must agree with those of PlainGroupIndex,
// since SetGroup stores through this function and the lookups read through the other; a mismatch
// would send commands to the wrong group.
int PlainGroupOfFirstId(int32_t FirstId) {
    switch (FirstId) {
    case cmgFileTools: return 0;
    case cmgEditInsert: return 1;
    case cmgView: return 2;
    case cmgParagraph: return 3;
    case cmgFont: return 4;
    case cmgFormatObject: return 5;
    case cmgWindow: return 6;
    case cmgHelp: return 7;
    default: return -1;
    }
}

// Valued blocks are 3000 ids wide and follow each other without gaps, so the division gives the
// slot: an id 3001 past cmgFirstValued gives 3001 / 3000 = 1. Ids outside the valued range give
// -1.
int ValuedGroupIndex(int32_t Id) {
    return Id >= cmgFirstValued && Id <= cmgLastValued ? (Id - cmgFirstValued) / 3000 : -1;
}

// The document override and its stack; the time of the last command.
TDoc* CurrentDocOverride = nullptr;
// Holds the overrides that were in force before each push, including null for "no override", so
// nested pushes unwind to exactly the earlier state.
std::vector<TDoc*> CurrentDocStack;
// Stays 0 until the first MarkUserActivity, so until then IdleSince measures from tick 0.
uint32_t LastCommandTick = 0;
// An empty source means the system tick count is used; SetCommandTickSource replaces it.
TTickSource CommandTicks;

// Counts one level of enabled queries; the level goes back also when a check
// raises.
class TQueryLevel {
public:
    // Keeps a reference to the caller's counter, so the counter must outlive this object. The
    // level rises on construction and falls in the destructor, which covers every early return of
    // IsEnabled.
    explicit TQueryLevel(int& Depth) : FDepth(Depth) { ++FDepth; }
    ~TQueryLevel() { --FDepth; }
    // A copy would lower the depth a second time when destroyed, so copying is ruled out.
    TQueryLevel(const TQueryLevel&) = delete;
    TQueryLevel& operator=(const TQueryLevel&) = delete;

private:
    int& FDepth;
};

// Replaces only the first %s and doesn't scan the inserted text again, so a style or font name
// that contains a percent sign comes through unchanged. A pattern without the placeholder is
// returned as it is, which a printf call could not promise for such input.
std::string FillTextPlaceholder(const char* Pattern, const std::string& Value) {
    std::string Result = Pattern;
    size_t At = Result.find("%s");
    if (At != std::string::npos)
        Result.replace(At, 2, Value);
    return Result;
}

// The counterpart for %d, with the same rule: the first placeholder only, and no change when there
// is none.
std::string FillNumberPlaceholder(const char* Pattern, int64_t Value) {
    std::string Result = Pattern;
    size_t At = Result.find("%d");
    if (At != std::string::npos)
        Result.replace(At, 2, std::to_string(Value));
    return Result;
}

bool IdIsOneOf(int32_t Id, std::initializer_list<int32_t> Ids) {
    return std::find(Ids.begin(), Ids.end(), Id) != Ids.end();
}

} // namespace

// ---------------------------------------------------------------------------

const TCommandCategory& CommandCategory(int Index) {
    // The function returns a reference, so the empty category for a bad index must be static to
    // outlive the call. Callers can loop over it without a check, as its count is 0.
    static const TCommandCategory None{"", nullptr, 0};
    return Index >= 0 && Index < CommandCategoryCount ? CommandCategoryTable[size_t(Index)] : None;
}

// An index outside the table gives 0, a value that no category uses.
uint8_t CategoryToolbarId(int Index) {
    return Index >= 0 && Index < CommandCategoryCount ? ToolbarIds[Index] : 0;
}

// The inverse of CategoryToolbarId: 28 gives 13, for instance. The ids are unique, so the
// direction of the search doesn't affect the result.
uint8_t ToolbarIdToCategory(int32_t ToolbarId) {
    for (int I = CommandCategoryCount - 1; I >= 0; --I)
        if (ToolbarIds[I] == ToolbarId)
            return uint8_t(I);
    // 255 can't be a real answer because the table has only 32 categories. Callers must test for
    // it before using the result as an index.
    return 255;
}

// A code outside the table falls back to text 0, "there is no active document", so the result is
// never null.
const char* DisableReasonPattern(int Code) {
    return Code >= 0 && Code < DisableReasonCount ? DisableReasons[Code] : DisableReasons[0];
}

// Cuts a help id off the end of a hint and returns it, or returns 0 and leaves Text alone.
// "Bold#12" has 7 characters and the digits start at 5; the character before them is '#', so the
// result is 12 and the text becomes "Bold".
int32_t TakeTrailingHelpId(std::string& Text) {
    // Digits count as a help id only when "#" stands before them, so a hint
    // that ends in a number of its own keeps it.
    size_t Digits = Text.size();
    // Walks back to the first trailing digit. When the text is empty or doesn't end in a digit,
    // Digits stays equal to the size, which the next test rejects.
    while (Digits > 0 && Text[Digits - 1] >= '0' && Text[Digits - 1] <= '9')
        --Digits;
    // The test for Digits == 0 must stand before the look at Text[Digits - 1], or a text made only
    // of digits would be read before its start. At most nine digits are accepted, so the largest
    // id is 999999999, which fits in int32_t and keeps stol from raising a range error.
    if (Digits == Text.size() || Digits == 0 || Text[Digits - 1] != '#' || Text.size() - Digits > 9)
        return 0;
    const int32_t Id = int32_t(std::stol(Text.substr(Digits)));
    // Shortens by one more than the digits so that the '#' goes too.
    Text.resize(Digits - 1);
    return Id;
}

// The kinds don't follow the order of the ids: 12164 gives 7 but 12167 gives 39. Any id not
// listed, 12169 among them, gets 27, so callers should pass only underline commands.
int32_t UnderlineKindOfCommand(int32_t Id) {
    switch (Id) {
    case 12160: return 1;
    case 12161: return 2;
    case 12162: return 3;
    case 12163: return 4;
    case 12164: return 7;
    case 12165: return 9;
    case 12166: return 11;
    case 12167: return 39;
    case 12168: return 43;
    default: return 27;
    }
}

// ---------------------------------------------------------------------------

TDoc* CurrentDoc() {
    // An override wins over the active document. Code that works on a command's target should ask
    // here rather than call ActiveDoc, or it would ignore a document set with PushCurrentDoc.
    if (CurrentDocOverride)
        return CurrentDocOverride;
    return ActiveDoc();
}

// Saves the override in force and sets the new one. Pushing null is allowed and makes CurrentDoc
// return the active document again until the matching PopCurrentDoc. The pointer is only borrowed,
// so the document must live at least until that pop.
void PushCurrentDoc(TDoc* Doc) {
    CurrentDocStack.push_back(CurrentDocOverride);
    CurrentDocOverride = Doc;
}

void PopCurrentDoc() {
    // A pop without a matching push clears the override instead of reading an empty vector.
    if (CurrentDocStack.empty()) {
        CurrentDocOverride = nullptr;
        return;
    }
    CurrentDocOverride = CurrentDocStack.back();
    CurrentDocStack.pop_back();
}

// The stored time of the last command is not converted, so after changing the source call
// MarkUserActivity before relying on IdleSince; otherwise ticks of two different clocks are
// compared.
void SetCommandTickSource(TTickSource Source) {
    CommandTicks = std::move(Source);
}

// MarkUserActivity and IdleSince both take their time from here, which keeps the two ends of the
// measured span on the same clock.
uint32_t CommandTickCount() {
    return CommandTicks ? CommandTicks() : GetTickCount31();
}

void MarkUserActivity() {
    LastCommandTick = CommandTickCount();
}

// The limit is inclusive: with 500 asked for, a difference of exactly 500 already counts as idle.
bool IdleSince(uint32_t Milliseconds) {
    return TickDiff(CommandTickCount(), LastCommandTick) >= Milliseconds;
}

// Without the hook the answer is false, the same as when every window is minimized.
// HasMinimizedByCommand treats its hook the same way.
bool AnyDocWindowNotMinimized() {
    auto& Hooks = CommandHooks();
    return Hooks.AnyDocWindowNotMinimized && Hooks.AnyDocWindowNotMinimized();
}

bool HasMinimizedByCommand() {
    auto& Hooks = CommandHooks();
    return Hooks.HasMinimizedByCommand && Hooks.HasMinimizedByCommand();
}

// Answers whether the paragraphs touched by the selection hold a section, column or page break. It
// covers every range of a multiple selection, and gives false when there is no document or no
// selection.
bool SelectionHasBreaks() {
    TDoc* Doc = CurrentDoc();
    if (!Doc || !Doc->HasSelection())
        return false;
    for (int32_t R = 0; R < Doc->Selection->RangeCount(); ++R) {
        const TDocRange& Range = *Doc->Selection->GetRange(R);
        // The lower bound is clamped to 0 and the upper one is checked against ParCount on every
        // step, so range ends outside the document can't index past Pars.
        for (int32_t P = std::max(Range.Start.Par, 0); P <= Range.End.Par && P < Doc->ParCount(); ++P) {
            const TPar& Par = *Doc->Pars[size_t(P)];
            for (int32_t I = Par.Length() - 1; I >= 0; --I) {
                const uint8_t Code = Par.CharAt(I);
                if (Code == tcSectionBreak || Code == tcColumnBreak || Code == tcPageBreak)
                    return true;
            }
        }
    }
    return false;
}

// The one set of hooks that the whole program shares and fills in. It is created on first use, so
// it can be set up at any stage of the start. A hook may be empty, and calling an empty
// std::function raises, which is why the code here tests each one before the call.
TCommandHooks& CommandHooks() {
    static TCommandHooks Hooks;
    return Hooks;
}

// ---------------------------------------------------------------------------

TCommandManager::TCommandManager() = default;
TCommandManager::~TCommandManager() = default;

// The single manager, created on first use. The groups, the loaded hints and the reasons all live
// in it.
TCommandManager& CommandManager() {
    static TCommandManager Manager;
    return Manager;
}

// Commands that change the Format Brush itself while its mode is on, plain and valued ids
// together. The count of 44 is part of the type, so adding an id means changing it here and in the
// declaration; a count larger than the list would silently add entries of 0.
const std::array<int32_t, 44>& TCommandManager::FormatBrushCommands() {
    static const std::array<int32_t, 44> Ids = {
        702,   9000,  9080,  9081,  9082,  9083,  9180,  9200,  9220,  9270,  9271,   9272,   9273,   9274,   9285,
        12000, 704,   705,   12120, 12140, 12160, 12161, 12162, 12163, 12164, 12165,  12166,  12167,  12168,  12169,
        12170, 12171, 12180, 12200, 12210, 12215, 12520, 12150, 212100, 212200, 12285, 209050, 212400, 212500};
    return Ids;
}

// Takes ownership of the group. A second call for the same first id destroys the group installed
// before. An unknown first id is ignored, and the group passed in is destroyed on return.
void TCommandManager::SetGroup(int32_t FirstId, std::unique_ptr<TCommandGroup> Group) {
    int Index = PlainGroupOfFirstId(FirstId);
    if (Index >= 0)
        FGroups[size_t(Index)] = std::move(Group);
}

void TCommandManager::SetValuedGroup(int32_t FirstId, std::unique_ptr<TValuedCommandGroup> Group) {
    int Index = ValuedGroupIndex(FirstId);
    // ValuedGroupIndex accepts any id inside a block, so this second test demands the exact start
    // of the block. An id one past the start has the same index but is rejected, and its group is
    // dropped.
    if (Index >= 0 && FirstId == cmgFirstValued + 3000 * Index)
        FValuedGroups[size_t(Index)] = std::move(Group);
}

// Writes the reason for the query now running. A check that asks IsEnabled about another command
// runs one level deeper and writes to a different slot, so it can't overwrite the reason of the
// outer query. Beyond ReasonLevels the code is dropped rather than written out of bounds.
void TCommandManager::SetReason(uint8_t Code) {
    if (FQueryDepth >= 0 && FQueryDepth < ReasonLevels)
        FReasons[size_t(FQueryDepth)] = Code;
}

// A depth outside the array reads as 0, which is also the cleared state.
uint8_t TCommandManager::Reason(int Depth) const {
    return Depth >= 0 && Depth < ReasonLevels ? FReasons[size_t(Depth)] : 0;
}

// The built-in answer that SelectionHasObjects uses when no hook is set: either an active shape or
// a selection that is a single object.
bool DocHasSelectedObjects(TDoc& Doc) { return Doc.ActiveShape != nullptr || Doc.SelectionIsSingleObject(); }

bool RunningAsPortableCopy() { return PortableMode; }

TAutoList* CaretParagraphList(TDoc& Doc) {
    // This must come before the clamp: with no paragraphs the upper bound would be -1, below the
    // lower bound 0, and std::clamp is undefined for that.
    if (Doc.Pars.empty()) return nullptr;
    // The clamp lets a caret index outside the document fall on the first or last paragraph. The
    // result can be null when that paragraph is in no list.
    return Doc.Pars[size_t(std::clamp(Doc.Caret.Par, 0, Doc.ParCount() - 1))]->List();
}

// The hook replaces the built-in test completely; the two answers are not combined.
bool SelectionHasObjects(TDoc& Doc) {
    const auto& Hook = CommandHooks().HasSelectedObjects;
    return Hook ? Hook(Doc) : DocHasSelectedObjects(Doc);
}

namespace {

// Gives 0 when no hook is set. The hint code below relies on three values: 2 for the Format Brush
// mode, 4 for Highlight and 5 for Font Color.
uint8_t CurrentMouseMode() {
    auto& Hooks = CommandHooks();
    return Hooks.MouseMode ? Hooks.MouseMode() : 0;
}

} // namespace

// Passes the question to the group that owns a plain id. The group itself sets the reason when it
// refuses, and since the depth isn't changed here, that reason lands in the slot of the running
// IsEnabled.
bool TCommandManager::RunGroupCheck(int32_t Id) {
    int Index = PlainGroupIndex(Id);
    // Ids outside all blocks have no group to ask and count as enabled, apart from the two toolbar
    // layout markers, which are no commands.
    if (Index < 0)
        return Id != cmToolbarSeparator && Id != cmToolbarRowBreak;
    if (auto& Group = FGroups[size_t(Index)])
        return Group->IsEnabled(Id);
    // Nothing would run: the command says so instead of answering enabled.
    SetReason(drNotAvailableYet);
    return false;
}

// Tells whether nothing stands behind an id. For a plain id that means no group or a group that
// doesn't handle it; for a valued id only the presence of the group is tested. An id that belongs
// to no block at all is not reported as missing. IsEnabled comes here only with valued ids,
// because it has already returned for plain ones.
bool TCommandManager::GroupMissingFor(int32_t Id) const {
    if (Id < cmgFirstValued) {
        const int Index = PlainGroupIndex(Id);
        return Index >= 0 && (FGroups[size_t(Index)] == nullptr || !FGroups[size_t(Index)]->Handles(Id));
    }
    const int Index = ValuedGroupIndex(Id);
    return Index >= 0 && FValuedGroups[size_t(Index)] == nullptr;
}

bool TCommandManager::IsEnabled(int32_t Id) {
    // Returns before a query level is opened and before the reason is reset, so in this state the
    // reason slot still holds an older answer. GetExtHint therefore leaves the reason text out
    // while toolbars are being customized.
    if (ToolbarsCustomizing)
        return false;
    // Must be opened before the first SetReason, as the depth selects the slot that is written.
    TQueryLevel Level(FQueryDepth);
    TDoc* Doc = CurrentDoc();
    // Done on every query and ahead of the group check, so a check runs with the selection fields
    // already collected.
    if (Doc)
        Doc->CollectSelectionFields(255);
    // Clears what an earlier query left at this depth. Code 0 is also the text "there is no active
    // document", so the branches below that fail for lack of a document simply return false
    // without setting a reason.
    SetReason(0);
    if (Id < cmgFirstValued)
        return RunGroupCheck(Id);
    // Stands ahead of the range rules, which would otherwise report a valued command as enabled
    // although no group could carry it out.
    if (GroupMissingFor(Id)) {
        SetReason(drNotAvailableYet);
        return false;
    }
    // These two ids also need their window to exist. A missing hook counts as no window.
    if ((Id == 203600 || Id == 209100) && !(CommandHooks().ValuedWindowExists && CommandHooks().ValuedWindowExists(Id)))
        return false;
    // This block doesn't depend on a document, so it is enabled even when none is open.
    if (Id >= 200000 && Id <= 202999)
        return true;
    // Two separate blocks share one rule: a document must be open, and its selection must not be
    // made of objects.
    if ((Id >= 203000 && Id <= 205999) || (Id >= 215000 && Id <= 217999)) {
        if (!Doc)
            return false;
        if (SelectionHasObjects(*Doc)) {
            SetReason(108);
            return false;
        }
        return true;
    }
    if (Id >= 206000 && Id <= 208999)
        return Doc != nullptr;
    if (Id >= 209000 && Id <= 214999) {
        if (!Doc)
            return false;
        // The order of these tests decides which reason the user reads when several apply:
        // selected objects (108) come first, then end of row characters (8), then the Format Brush
        // mode (23).
        if (SelectionHasObjects(*Doc)) {
            SetReason(108);
            return false;
        }
        if (Doc->IsTableRowContext()) {
            SetReason(8);
            return false;
        }
        // Only the outline level is refused while the Format Brush mode is on; the other commands
        // of this block stay available.
        if (Id == cmOutlineLevel && CurrentMouseMode() == 2) {
            SetReason(23);
            return false;
        }
        return true;
    }
    return true;
}

// A command closes the typing popups and ends the hover preview of the current
// document before it runs, also when it turns out to be disabled.
void TCommandManager::CloseTypingPopupsAndPreview() {
    // The popups are closed first and the document is handled afterwards. Both execute methods
    // call this before IsEnabled, so the check already sees the document with the preview ended.
    auto& Hooks = CommandHooks();
    if (Hooks.HideTypingPopups)
        Hooks.HideTypingPopups();
    if (TDoc* Doc = CurrentDoc())
        Doc->EndHoverPreview();
    // A command from a menu, a bar or a key ends typing into several places at
    // once: what it does applies to the selection as it stands.
    if (TDoc* Doc = CurrentDoc())
        Doc->EndOvertypeMultiSelection();
}

// Runs a plain command. A disabled command is skipped without any sign to the caller, and a valued
// id does nothing here because PlainGroupIndex gives -1 for it.
void TCommandManager::ExecuteCommand(int32_t Id) {
    CloseTypingPopupsAndPreview();
    if (IsEnabled(Id)) {
        int Index = PlainGroupIndex(Id);
        // The test is needed even after IsEnabled has agreed, since ids outside all blocks are
        // reported as enabled but have index -1.
        if (Index >= 0 && FGroups[size_t(Index)])
            FGroups[size_t(Index)]->Execute(Id);
    }
    // Comes after the command, so the time it took to run doesn't count as idle time. It is also
    // reached when the command was disabled, because the attempt is user activity too.
    MarkUserActivity();
}

// Value is passed on untyped and unchecked. Caller and group must agree on what an id points to,
// and the data must stay valid until the call returns.
void TCommandManager::ExecuteValuedCommand(int32_t Id, const void* Value) {
    CloseTypingPopupsAndPreview();
    if (IsEnabled(Id)) {
        int Index = ValuedGroupIndex(Id);
        if (Index >= 0 && FValuedGroups[size_t(Index)])
            FValuedGroups[size_t(Index)]->Execute(Id, Value);
    }
    MarkUserActivity();
}

// Translates the four standard edit messages of Windows into commands, so they pass the same
// enabled check and closing steps as a menu choice. Any other message returns false and leaves
// Result untouched.
bool TCommandManager::HandleClipboardMessage(uint32_t Message, intptr_t& Result) {
    int32_t Id;
    switch (Message) {
    case WM_CUT: Id = cmCut; break;
    case WM_COPY: Id = cmCopy; break;
    case WM_PASTE: Id = cmPaste; break;
    case WM_CLEAR: Id = cmDelete; break;
    default: return false;
    }
    ExecuteCommand(Id);
    // The message counts as handled even when the command was disabled, since ExecuteCommand
    // reports no outcome.
    Result = 1;
    return true;
}

// ---------------------------------------------------------------------------
// Hints

void TCommandManager::LoadHints() {
    // The texts are read on first use and kept. Every method that searches FHints or FExtHints
    // must call this first; the two tables are tested separately, so one that is already loaded
    // isn't read again.
    if (!FHints.Loaded()) {
        TResourceBlock Block = CommandHintsResource();
        FHints.Load(Block.Data, Block.Size);
    }
    if (!FExtHints.Loaded()) {
        TResourceBlock Block = CommandExtHintsResource();
        FExtHints.Load(Block.Data, Block.Size);
    }
}

namespace {

// Twin commands share the hint of their main command. GetHint replaces the id itself, so the
// shortcut and the category shown are also those of the main command.
int32_t AliasHintId(int32_t Id) {
    if (Id == cmNewBookmarkTwin) return cmNewBookmark;
    if (Id == cmNewIndexEntryTwin) return cmNewIndexEntry;
    return Id;
}

// Some commands show the shortcut assigned to a related one, for example the style box shows the
// key of the style list. This affects only the text shown, not which command a key runs.
int32_t AliasHotKeyId(int32_t Id) {
    switch (Id) {
    case cmClosePrintPreview: return cmPrintPreview;
    case cmCloseHeaderFooter: return cmHeaderFooter;
    case cmZoom: return cmZoomList;
    case cmStyle: return cmStyleList;
    case cmFont: return cmFontList;
    case cmFontSize: return cmFontSizeList;
    default: return Id;
    }
}

} // namespace

// Builds the short hint in a fixed order: text, then the shortcut, then the category. For 12120
// with a shortcut and the category asked for, the result is the text, the key in brackets and "
// (Category: Font)". Quiet only decides what an id without a text gives: an empty string, or
// "Unknown command".
std::string TCommandManager::GetHint(int32_t Id, bool WithHotKey, bool Quiet, bool WithCategory) {
    LoadHints();
    Id = AliasHintId(Id);
    auto& Hooks = CommandHooks();
    std::string Text;
    if (Id == cmInstallCopy) {
        // Index 1 is "Install to PC", offered when the running copy is the portable one. Without
        // the hook the program counts as installed and index 0 is used.
        Text = InstallHints[Hooks.IsPortableCopy && Hooks.IsPortableCopy() ? 1 : 0];
    } else if (Id == cmBrowsePrevious || Id == cmBrowseNext) {
        uint8_t Target = Hooks.BrowseTarget ? Hooks.BrowseTarget() : 0;
        // The hint tables have 13 entries, so a target above 12 is shown as target 0 instead of
        // reading past them.
        if (Target > 12)
            Target = 0;
        Text = Id == cmBrowsePrevious ? BrowsePreviousHints[Target] : BrowseNextHints[Target];
    } else {
        Text = FHints.Find(uint32_t(Id));
    }
    if (Text.empty())
        return Quiet ? std::string() : std::string("Unknown command");
    if (WithHotKey) {
        std::string Key = GetHotKeyText(Id);
        if (!Key.empty())
            Text += " (" + Key + ")";
    }
    if (WithCategory) {
        for (int I = 0; I < CommandCategoryCount; ++I) {
            const TCommandCategory& Category = CommandCategoryTable[size_t(I)];
            // The first category that holds the id wins, so a command listed in several shows the
            // earliest: 640 is in Tools and Help and is reported as Tools. A command found in no
            // category gets no such addition.
            if (std::find(Category.Ids, Category.Ids + Category.Count, Id) == Category.Ids + Category.Count)
                continue;
            std::string Name = Category.Name;
            std::replace(Name.begin(), Name.end(), '\r', ' ');
            Text += " (Category: " + Name + ")";
            break;
        }
    }
    return Text;
}

// A command may have several shortcuts, but only the first one is shown. The result is empty when
// it has none.
std::string TCommandManager::GetHotKeyText(int32_t Id) {
    std::vector<uint32_t> Keys = HotKeyManager().KeysOfCommand(AliasHotKeyId(Id));
    return Keys.empty() ? std::string() : HotKeyManager().KeyCodeToText(Keys.front());
}

// Describes the latest refusal stored at depth 0, so call it directly after the IsEnabled call it
// belongs to; another query in between would replace the code.
std::string TCommandManager::GetDisableReasonText() {
    const uint8_t Code = Reason(0);
    auto& Hooks = CommandHooks();
    const char* Pattern = DisableReasonPattern(Code);
    // The option holds one less than the level shown: a value of 2 fills in 3, which reads
    // "Heading 3" in text 61. Only these two codes have a number to fill.
    if (Code == 61 || Code == 63)
        return FillNumberPlaceholder(Pattern, int64_t(Options.View.DocMap_Lvls) + 1);
    // Without the hook the style name is empty and the text shows an empty pair of quotes.
    if (Code == 69 || Code == 70)
        return FillTextPlaceholder(Pattern, Hooks.HighlightedStyleName ? Hooks.HighlightedStyleName() : AnsiString());
    return Pattern;
}

namespace {

constexpr const char* BrushChangesText =
    "Since the Format Brush mode is on, this command changes the formatting borne by the Format Brush.";
constexpr const char* ExcludedText =
    "This formatting attribute is currently excluded from the Format Brush. The Format Brush will not modify the "
    "corresponding formatting of document text.";

bool IsFormatBrushCommand(int32_t Id) {
    const auto& Ids = TCommandManager::FormatBrushCommands();
    return std::find(Ids.begin(), Ids.end(), Id) != Ids.end();
}

// Paragraph attribute (numbering of the paragraph format) a command stands for; -1 none.
// An unset slot or attribute of the selection's format means the selection mixes values.
bool SelectionCharSlotMixed(int32_t Slot) {
    TDoc* Doc = CurrentDoc();
    // No document means "not mixed", so the hint gets no sentence about mixed formatting.
    return Doc && Doc->SelectionCharFormat[Slot] == UnsetInt32;
}

bool SelectionParAttributeMixed(int32_t Attribute) {
    TDoc* Doc = CurrentDoc();
    return Doc && GetParFormatField(Doc->SelectionParFormat, Attribute) == UnsetInt32;
}

// Several commands can stand for one attribute: the four from 9080 to 9083 all map to 5. A mix is
// therefore found for the attribute as a whole, and each of these commands reports it.
int32_t ParagraphAttributeOf(int32_t Id) {
    if (Id >= 9080 && Id <= 9083) return 5;
    if (Id == 9180 || Id == 9200 || Id == 9220) return 2;
    switch (Id) {
    case 9270: return 6;
    case 9271: return 7;
    case 9272: return 8;
    case 9273: return 9;
    case 9274: return 13;
    case 9320: case 9321: case 9322: return 18;
    case 209050: return 15;
    default: return -1;
    }
}

// Must give a text for every id to which ParagraphAttributeOf assigns an attribute.
// StateExplanation adds the result to a string without a null test, so a new case there needs one
// here as well.
const char* ParagraphMixedText(int32_t Id) {
    if (Id >= 9080 && Id <= 9083) return "The selected text contains paragraphs with different align.";
    if (Id == 9180 || Id == 9200 || Id == 9220) return "The selected text contains paragraphs with different line spacing.";
    switch (Id) {
    case 9270: return "The selected text contains both \"keep with next\" and not \"keep with next\" paragraphs.";
    case 9271: return "The selected text contains both \"keep lines together\" and not \"keep lines together\" paragraphs.";
    case 9272: return "The selected text contains both \"page break before\" and not \"page break before\" paragraphs.";
    case 9273: return "The selected text contains a mix of paragraphs with and without \"widow/orphan control\".";
    case 9274:
        return "The selected text contains a mix of paragraphs with and without \"don't add space between paragraphs "
               "of the same style\".";
    case 9320: case 9321: case 9322:
        return "The selected text contains paragraphs with different bullet and/or numbering formatting.";
    case 209050: return "The selected text contains paragraphs associated with different styles.";
    default: return nullptr;
    }
}

// Character-format slot a command stands for; -1 none.
int32_t CharacterSlotOf(int32_t Id) {
    // All ids of this range share slot 6, while CharacterMixedText has a sentence only for 12160.
    if (Id >= 12160 && Id <= 12169) return 6;
    switch (Id) {
    case 12120: return 2;
    case 12140: return 3;
    case 12170: return 4;
    case 12171: return 5;
    case 12180: case 12200: return 17;
    case 12210: return 9;
    case 12215: return 10;
    case 12285: return 11;
    case 212100: return 0;
    case 212200: return 1;
    default: return -1;
    }
}

// Null is a normal answer here: 12161, for instance, has a slot but no sentence. The caller tests
// for it and adds nothing.
const char* CharacterMixedText(int32_t Id) {
    switch (Id) {
    case 12120: return "The selected text contains both bold and non-bold fragments.";
    case 12140: return "The current selection contains both italic and non-italic fragments.";
    case 12160: return "The selected text contains fragments with different underline formatting.";
    case 12170: return "The selected text contains both stroke and non-stroke fragments.";
    case 12171: return "The selected text contains both double-stroke and non-double-stroke fragments.";
    case 12180: case 12200:
        return "The selected text contains both sub-/superscripted and non-sub-/superscripted fragments.";
    case 12210: return "The selected text contains both \"small caps\" and non-\"small caps\" fragments.";
    case 12215: return "The selected text contains both \"all caps\" and non-\"all caps\" fragments.";
    case 12285: return "The selected text contains both shadow and non-shadow fragments.";
    case 212100: return "The selected text contains fragments formatted with different fonts.";
    case 212200: return "The selected text contains fragments formatted with different font sizes.";
    default: return nullptr;
    }
}

// Selects the commands whose hint says what part of the document they apply to. Some, such as
// 9020, have no attribute in ParagraphAttributeOf and get only that first sentence.
bool IsParagraphHintCommand(int32_t Id) {
    return IdIsOneOf(Id, {9000, 9020, 9040, 9100, 9120, 9170, 9180, 9200, 9220, 9235, 9260, 9285, 9300, 9310, 209050}) ||
           (Id >= 9080 && Id <= 9083) || (Id >= 9270 && Id <= 9274) || (Id >= 9320 && Id <= 9322);
}

// The range up to 12171 takes in 12170 and 12171 as well, so they are not named in the list.
bool IsFontHintCommand(int32_t Id) {
    return IdIsOneOf(Id, {12000, 12040, 12120, 12140, 12150, 12180, 12200, 12210, 12215, 12220, 12240, 12285, 12320,
                     12340, 12360, 12380, 12400, 212100, 212200}) ||
           (Id >= 12160 && Id <= 12171);
}

bool CurrentDocHasSelection() {
    TDoc* Doc = CurrentDoc();
    return Doc && Doc->HasSelection();
}

// The state explanation of an enabled command (with its leading "^p^p").
std::string StateExplanation(int32_t Id) {
    // GetExtHint asks for this text only when the command is enabled. The special commands are
    // handled first and return, and the general paragraph and font rules follow. An empty result
    // means there is nothing to add, and "^p" is a paragraph mark in the hint markup.
    auto& Hooks = CommandHooks();
    const uint8_t Mode = CurrentMouseMode();
    const bool Selection = CurrentDocHasSelection();
    std::string Text;
    if (Id == cmFormatBrush) {
        // While the Format Brush mode is already on, the sentences about starting it would not
        // apply, so nothing is added.
        if (Mode == 2)
            return Text;
        if (!Selection)
            return "^p^pClick this command to start the Format Brush mode, and load the format at the current document "
                   "location onto the Format Brush.^p^pYou can also start the Format Brush mode by choosing an item "
                   "from the drop-down menu of this command.";
        return "^p^pClick this command to start the Format Brush mode, and load the format of the current document "
               "selection onto the Format Brush. If entire paragraphs are selected, the Format Brush would pick both "
               "the font & paragraph formatting of the selection. Otherwise only the font formatting of the selected "
               "text gets picked.^p^pAlternatively, choose an item from the drop-down menu of this command to apply the "
               "corresponding formatting to the document selection without starting the Format Brush mode.";
    }
    if (Id == cmHighlight || Id == cmFontColor) {
        const bool Highlight = Id == cmHighlight;
        const std::string What = Highlight ? "highlight" : "font color";
        if (Mode == 2) {
            Text = std::string("^p^p") + BrushChangesText + "^p^p";
            // An unset slot means that the brush leaves this attribute alone when it is applied.
            // The two texts below therefore explain either how to include the colour or how to
            // exclude it.
            const bool Set = FormatBrush().CharFormat[Highlight ? csHighlight : csTextColor] != UnsetInt32;
            if (!Set)
                Text += std::string(ExcludedText) + "^pTo include " + What +
                        " in the Format Brush, choose the desired color from the drop-down menu of this command.";
            else
                Text += "To exclude " + What + " from the Format Brush, click this command.^p^pTo change the " + What +
                        " color borne by the Format Brush, use the drop-down menu of this command.";
            return Text;
        }
        // Each of the two commands looks only for its own mode, so with the Highlight mode on, the
        // font colour hint continues with the ordinary texts below.
        if (Mode == (Highlight ? 4 : 5)) {
            const std::string ModeName = Highlight ? "Highlight" : "Font Color";
            const std::string Color = Highlight ? "highlight color" : "font color";
            return "^p^pThe " + ModeName + " mode is on. Now you can apply the chosen " + Color +
                   " to text fragments by selecting them with the mouse. The chosen " + Color +
                   " would also be applied to any text that you type under the " + ModeName +
                   " mode.^p^pClick this command to cancel the " + ModeName + " mode, or choose another color for the " +
                   ModeName + " mode from the drop-down list of this command.";
        }
        if (Selection)
            return "^p^pClick this command to apply the current " + What +
                   (Highlight ? " color" : "") +
                   " to the selected text. To apply a different color, choose it from the drop-down list of this command.";
        if (Highlight)
            return "^p^pClick this command to start the Highlight mode with the current highlight color, or choose another "
                   "color from the drop-down list of this command.^p^pWhen the Highlight mode is on, you can apply the "
                   "chosen highlight color to text fragments by selecting them with the mouse. The chosen highlight "
                   "color would also be applied to any text that you type under the Highlight mode.";
        return "^p^pClick this command to start the Font Color mode with the current color, or choose another color from "
               "the drop-down list of this command.^p^pWhen the Font Color mode is on, you can apply the chosen font color "
               "to text fragments by selecting them with the mouse. The chosen font color would also be applied to any "
               "text that you type under the Font Color mode.";
    }
    // Being in the Format Brush mode is not enough: a command outside the brush's list, such as
    // 9020, still acts on the document and keeps the "Would be applied" wording.
    const bool BrushCommand = Mode == 2 && IsFormatBrushCommand(Id);
    if (IsParagraphHintCommand(Id)) {
        Text = "^p^p";
        Text += BrushCommand ? BrushChangesText
                : Selection  ? "Would be applied to the selected paragraphs."
                             : "Would be applied to the current paragraph.";
        const int32_t Attribute = ParagraphAttributeOf(Id);
        if (Attribute >= 0) {
            // In the Format Brush mode the brush's own format is examined, where unset means
            // excluded. Otherwise the selection's format is examined, where unset means that the
            // paragraphs differ.
            if (Mode == 2) {
                if (GetParFormatField(FormatBrush().ParFormat, Attribute) == UnsetInt32)
                    Text += std::string("^p^p") + ExcludedText;
            } else if (SelectionParAttributeMixed(Attribute)) {
                Text += std::string("^p^p") + ParagraphMixedText(Id);
            }
        }
        return Text;
    }
    if (IsFontHintCommand(Id)) {
        Text = "^p^p";
        if (BrushCommand)
            Text += BrushChangesText;
        else if (Selection)
            Text += "Would be applied to the current selection.";
        else if (EditFlagsOption() & 0x80)   // "Format without selection"
            Text += "Would be applied to the current word because the \"Format without selection\" option is checked "
                    "on the \"Edit\" tab of the \"Tools | Options...\" dialog.";
        else
            Text += "Since there is no selection in the active document, and the \"Format without selection\" option "
                    "is unchecked on the \"Edit\" tab of the \"Tools | Options...\" dialog, this command has no "
                    "immediate effect. New formatting would be automatically applied to any new text you type at the "
                    "current location in the document.";
        const int32_t Slot = CharacterSlotOf(Id);
        if (Slot >= 0) {
            if (Mode == 2) {
                if (FormatBrush().CharFormat[Slot] == UnsetInt32)
                    Text += std::string("^p^p") + ExcludedText;
            } else if (SelectionCharSlotMixed(Slot)) {
                if (const char* Mixed = CharacterMixedText(Id))
                    Text += std::string("^p^p") + Mixed;
            }
        }
        return Text;
    }
    // A checked state of 2 stands for a mix of header and ordinary rows. The states 0 and 1 need
    // no explanation.
    if (Id == cmRepeatHeaderRow && Hooks.IsChecked && Hooks.IsChecked(Id) == 2)
        return "^p^pThe table selection contains a mix of header rows and non-header rows.";
    return Text;
}

} // namespace

// Builds the long hint from top to bottom: title and shortcut, extended text, a note on saving,
// then either the state explanation or the reason for refusal, and last the pointer to F1. HelpId
// is always set, to 0 when the extended text carries no id.
std::string TCommandManager::GetExtHint(int32_t Id, int32_t& HelpId) {
    HelpId = 0;
    LoadHints();
    Id = AliasHintId(Id);
    std::string Text = "^b" + GetHint(Id, false, false, false) + "^d";
    std::string Key = GetHotKeyText(Id);
    if (!Key.empty())
        Text += "     ^b^C" + Key + "^d";
    std::string Extended;
    if (FExtHints.Find(uint32_t(Id), Extended)) {
        // Has to happen before the text is added, otherwise the "#" and the number would show up
        // in the hint.
        HelpId = TakeTrailingHelpId(Extended);
        // In this one text a '%' stands for the decimal separator of the user's locale. The
        // replacement is limited to the font size command so that percent signs in other texts
        // survive.
        if (Id == cmFontSize)
            std::replace(Extended.begin(), Extended.end(), '%', LocaleDecimalSeparator());
        Text += "^p^p" + Extended;
    }
    if (Id == cmSaveDocument || Id == cmSaveAllDocuments) {
        TDoc* Doc = CurrentDoc();
        if (Doc && Doc->FileState.VizoBank) {
            const int32_t Minutes = Options.LoadSave.AutoSave;
            Text += "^p^p";
            // An interval of 0 means that timed saving is off, so the second text describes only
            // the save on closing.
            if (Minutes != 0)
                Text += FillNumberPlaceholder(
                    "The Varodu Vizo is automatically saved to file every %d minute(s) and on Quenvale close. To change "
                    "the Varodu Vizo autosave interval, adjust the \"Safeguard every NN minutes\" option on the "
                    "\"Load/Save\" tab of the \"Tools | Options...\" dialog.",
                    Minutes);
            else
                Text += "The Varodu Vizo is automatically saved to file on Quenvale close. If you enable the "
                        "\"Safeguard every NN minutes\" option on the \"Load/Save\" tab of the \"Tools | Options...\" "
                        "dialog, Quenvale would also automatically save the Varodu Vizo to file at specified time "
                        "interval.";
        }
    }
    // This query also stores the reason that GetDisableReasonText reads in the branch below, so
    // nothing that asks about another command may be put between them.
    if (IsEnabled(Id))
        Text += StateExplanation(Id);
    else if (!ToolbarsCustomizing)
        Text += "^p^p" + FillTextPlaceholder("This command is currently unavailable because %s.", GetDisableReasonText());
    if (HelpId != 0)
        Text += "^p^pPress ^bF1^d for more details.";
    return Text;
}

// Makes the hint for a command with a concrete value, such as one font or one colour. Kind selects
// both how the value is written and the pattern it is put into: 0 font name, 1 font size, 2 font
// colour, 3 highlight colour. An unknown kind gives an empty string.
std::string TCommandManager::GetValuedHint(int32_t Kind, const TVarCommand_Param& Param) {
    std::string Value;
    switch (Kind) {
    case 0: Value = Param.Text; break;
    case 1: {
        char Buffer[32];
        // The size comes in half points: 21 gives "10.5" and 24 gives "12", because %g drops
        // trailing zeros.
        std::snprintf(Buffer, sizeof Buffer, "%g", Param.Value * 0.5);
        Value = Buffer;
        // Written with the user's decimal separator, whatever the C locale says.
        for (char& C : Value)
            if (C == '.' || C == ',')
                C = LocaleDecimalSeparator();
        break;
    }
    case 2:
    case 3:
        // The automatic colour has no name of its own. For text it is shown as "Auto", while for a
        // highlight the same value means that there is none.
        if (uint32_t(Param.Value) == 0xFF000000u)
            Value = Kind == 2 ? "Auto" : "(None)";
        else
            Value = TColorManager::GetColorName(TColor(uint32_t(Param.Value)));
        break;
    default: return {};
    }
    // Indexed by Kind, which can only be 0 to 3 here because the switch has returned for other
    // values. A new kind needs an entry at the same position.
    static const char* const Patterns[4] = {"Font (%s)", "Font size (%s pt)", "Font color (%s)", "Highlight color (%s)"};
    return FillTextPlaceholder(Patterns[Kind], Value);
}

// Adds the commands of the chosen categories to List, which is not cleared first, so several calls
// can build one list.
void TCommandManager::ListCategoryCommands(std::vector<std::pair<std::string, int32_t>>& List, uint32_t CategorySet) {
    for (int I = 0; I < CommandCategoryCount; ++I) {
        if (!(CategorySet & (1u << I)))
            continue;
        const TCommandCategory& Category = CommandCategoryTable[size_t(I)];
        for (int32_t J = 0; J < Category.Count; ++J) {
            const int32_t Id = Category.Ids[J];
            // Compares with the whole list, including entries that were there before the call, so
            // an id shared by categories appears once, at the place of its first category.
            bool Present = std::any_of(List.begin(), List.end(), [Id](const auto& Entry) { return Entry.second == Id; });
            // Asks for the quiet form, so an id without a hint is still listed, but with an empty
            // text instead of "Unknown command".
            if (!Present)
                List.emplace_back(GetHint(Id, false, true, false), Id);
        }
    }
}

// Every id without a case of its own is captioned "&Paste", so callers should pass only clipboard
// commands.
std::string TCommandManager::GetClipboardCaption(int32_t Id) const {
    switch (Id) {
    case 3200: return "&Delete";
    case 3340: return "&Copy";
    case 3381: return "Paste As New Rows";
    case 3382: return "Paste As New Columns";
    case 3383: return "Paste Cells";
    case 3420: return "C&ut";
    default: return "&Paste";
    }
}

// Chooses what a general paste should do with the present clipboard and caret. With cell pasting
// refused it is an ordinary paste; otherwise the kind of table data on the clipboard decides
// between columns, rows and cells.
int32_t TCommandManager::GetPasteCommand() {
    if (!IsEnabled(cmPasteCells))
        return cmPaste;
    // Kind 1 becomes new columns only if that command is enabled. If it isn't, the kind also fails
    // the row test below and the result is cmPasteCells.
    if (ClipboardTableKind == 1 && IsEnabled(cmPasteAsNewColumns))
        return cmPasteAsNewColumns;
    TDoc* Doc = CurrentDoc();
    // Without a selection, the caret at the end of a table row pastes cells.
    const bool AtRowEnd = Doc && !Doc->HasSelection() && Doc->IsRowEnd(Doc->Caret.Par);
    // Only kinds 2 and 3 can become new rows, and even they are pasted as cells when the caret
    // stands at a row end without a selection.
    if ((ClipboardTableKind != 2 && ClipboardTableKind != 3) || AtRowEnd)
        return cmPasteCells;
    return cmPasteAsNewRows;
}

} // namespace qv
