#pragma once
// The command manager: everything the program knows about a command apart from
// its body. It answers the short and extended hints, the hot-key text, the
// category and the reason a command is disabled; it runs plain and valued
// commands through the body of the group their id selects, after asking
// whether they are enabled; and it keeps the document that commands act on
// (CurrentDoc). The group bodies and checks belong to their own units, which
// install them with SetGroup; the shell installs what the manager asks of the
// rest of the program through CommandHooks().
#include "commands/CommandIds.h"
#include "commands/CommandTables.h"
#include "platform/Types.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qv {

class TAutoList;
class TDoc;

// ---------------------------------------------------------------------------
// Categories, toolbar ids and reasons

constexpr int CommandCategoryCount = 32;
struct TCommandCategory {
    const char* Name;          // may hold a carriage return where a caption breaks
    const int32_t* Ids;        // in list order
    int32_t Count;
};
const TCommandCategory& CommandCategory(int Index);
// The toolbar id (1-32) that stored toolbar settings give the bar of a category.
uint8_t CategoryToolbarId(int Index);
// The category of a toolbar id, searched from 31 down; 255 when none.
uint8_t ToolbarIdToCategory(int32_t ToolbarId);

// Disable reasons 0-114: clauses that complete "... because %s". 61 and 63 hold
// "%d", 69 and 70 "%s"; GetDisableReasonText fills them.
constexpr int DisableReasonCount = 115;
// The reason of a command whose body is not part of this version yet.
constexpr uint8_t drNotAvailableYet = 112;
// The side-by-side pair's commands (90405-90407) while there is no pair.
constexpr uint8_t drSideBySideOff = 113;
// Clear Ignored Words while no word is ignored.
constexpr uint8_t drNoIgnoredWords = 114;
const char* DisableReasonPattern(int Code);

// The underline style an underline command stands for (27 for any other id).
int32_t UnderlineKindOfCommand(int32_t Id);

// Takes a trailing "#" and decimal help id off an extended hint and answers the
// id; 0 (and the text unchanged) when the digits do not follow a "#".
int32_t TakeTrailingHelpId(std::string& Text);

// The parameter of a complex hot key or a valued command shown in a hint: a text
// (font name) or a 32-bit value (size in half-points, colour).
struct TVarCommand_Param {
    AnsiString Text;
    int32_t Value = 0;
};

// ---------------------------------------------------------------------------
// The document commands act on

// The pushed override when there is one, else the active document.
TDoc* CurrentDoc();
void PushCurrentDoc(TDoc* Doc);
void PopCurrentDoc();
// Pushes on construction and pops on destruction, also when an exception passes.
class TCurrentDocScope {
public:
    explicit TCurrentDocScope(TDoc* Doc) { PushCurrentDoc(Doc); }
    ~TCurrentDocScope() { PopCurrentDoc(); }
    TCurrentDocScope(const TCurrentDocScope&) = delete;
    TCurrentDocScope& operator=(const TCurrentDocScope&) = delete;
};

// The time of the last command or user action, and whether at least the given
// milliseconds passed since it. The clock is the tick count unless a test
// installs its own.
void MarkUserActivity();
bool IdleSince(uint32_t Milliseconds);
using TTickSource = std::function<uint32_t()>;
void SetCommandTickSource(TTickSource Source);   // empty: the system tick count
uint32_t CommandTickCount();

// Checks of the window and editing groups: some document window is not
// minimised; some carries the mark "Minimize all" puts on the windows it
// minimised (both answered by the window code, false without windows); some
// paragraph of the current document's selection holds a section, column or
// page break.
bool AnyDocWindowNotMinimized();
bool HasMinimizedByCommand();
bool SelectionHasBreaks();

// ---------------------------------------------------------------------------
// Command groups

// The body and the check of one plain group. The check answers whether the id
// may run now; when it answers false it may record a reason through
// TCommandManager::SetReason (the frame has stored 0 before calling it).
class TCommandGroup {
public:
    virtual ~TCommandGroup() = default;
    virtual bool IsEnabled(int32_t Id) = 0;
    virtual void Execute(int32_t Id) = 0;
    // A group that runs only some ids of its range (a stand-in until the whole
    // group is there) leaves the others missing.
    virtual bool Handles(int32_t) const { return true; }
};
// The body of one valued group; Value points to the command's parameter.
class TValuedCommandGroup {
public:
    virtual ~TValuedCommandGroup() = default;
    virtual void Execute(int32_t Id, const void* Value) = 0;
};

// Whether pictures or shapes are selected as objects: the active shape, or a
// selection that is one object.
bool DocHasSelectedObjects(TDoc& Doc);
// The selected-objects test every command check, checked state and bar uses
// (through CommandHooks().HasSelectedObjects, where tests may stand in).
bool SelectionHasObjects(TDoc& Doc);
// The list of the caret's paragraph (nullptr when it is not in a list).
TAutoList* CaretParagraphList(TDoc& Doc);
// Whether this copy of the program runs as a portable copy.
bool RunningAsPortableCopy();

// What the command manager asks of the rest of the program. Each hook has a
// neutral answer while the unit that owns it has not installed it; a hook with
// a default holds the program's own answer from the start.
struct TCommandHooks {
    std::function<void()> HideTypingPopups;
    // Tests stand in for the selected objects; the default is the document's own view.
    std::function<bool(TDoc&)> HasSelectedObjects = DocHasSelectedObjects;
    // The main window's mouse mode: 0 none, 2 Format Brush, 4 Highlight, 5 Font color.
    std::function<uint8_t()> MouseMode;
    std::function<AnsiString()> HighlightedStyleName;   // the styles pane's selection
    std::function<uint8_t(int32_t)> IsChecked;      // 0 off, 1 on, 2 mixed
    std::function<bool()> IsPortableCopy = RunningAsPortableCopy;
    std::function<uint8_t()> BrowseTarget;          // 0-12
    std::function<bool()> AnyDocWindowNotMinimized;
    std::function<bool()> HasMinimizedByCommand;
    // Whether the window a valued command opens exists yet (203600 the Go To
    // window, 209100 the Tabs dialog); without an answer both are disabled.
    std::function<bool(int32_t Id)> ValuedWindowExists;
};
TCommandHooks& CommandHooks();

// ---------------------------------------------------------------------------
// The manager

class TCommandManager {
public:
    TCommandManager();
    ~TCommandManager();
    TCommandManager(const TCommandManager&) = delete;
    TCommandManager& operator=(const TCommandManager&) = delete;

    // Installs the body and check of the plain group that starts at FirstId (one
    // of the cmg constants), or the body of the valued group at FirstId
    // (200000, 203000 ... 215000). Nullptr takes it away again.
    void SetGroup(int32_t FirstId, std::unique_ptr<TCommandGroup> Group);
    void SetValuedGroup(int32_t FirstId, std::unique_ptr<TValuedCommandGroup> Group);

    // Running commands. A disabled command is refused silently; nothing is
    // reported to the caller. An exception of a body passes to the caller.
    void ExecuteCommand(int32_t Id);
    void ExecuteValuedCommand(int32_t Id, const void* Value);

    // Enabled state, recording the reason at the current query depth.
    bool IsEnabled(int32_t Id);
    // Whether the id belongs to a group (plain or valued) that is not installed:
    // nothing would run it.
    bool GroupMissingFor(int32_t Id) const;
    // Groups record why their check answered false.
    void SetReason(uint8_t Code);
    // The reason recorded at query level Depth (0 the outermost).
    uint8_t Reason(int Depth = 0) const;
    int QueryDepth() const { return FQueryDepth; }
    // While the toolbars are customised, every command is disabled.
    bool ToolbarsCustomizing = false;

    // Hints.
    std::string GetHint(int32_t Id, bool WithHotKey, bool Quiet, bool WithCategory);
    // Extended hint with mark-up; HelpId the help page (0 when none).
    std::string GetExtHint(int32_t Id, int32_t& HelpId);
    std::string GetHotKeyText(int32_t Id);
    std::string GetDisableReasonText();
    std::string GetValuedHint(int32_t Kind, const TVarCommand_Param& Param);
    // For each category whose bit is set in CategorySet, the ids of its list
    // that are not yet in List, with their quiet short hint.
    void ListCategoryCommands(std::vector<std::pair<std::string, int32_t>>& List, uint32_t CategorySet);
    std::string GetClipboardCaption(int32_t Id) const;
    int32_t GetPasteCommand();

    // Standard clipboard messages of the windows: cut, copy, paste and clear run
    // their commands; true (result 1) when the message was one of them.
    bool HandleClipboardMessage(uint32_t Message, intptr_t& Result);

    // Recorded by the paste check of the editing group.
    bool ClipboardHasData = false;
    uint8_t ClipboardTableKind = 255;
    // State flags (bit 0 clipboard changed, bits 5-7 menus to rebuild, bit 8 a
    // popup-menu command, bits 11-13 as their users say).
    uint32_t StateFlags = 0xE1;
    // The table kind of the selection Copy, Cut and the selection savers work on.
    uint8_t SelectionTableKind = 255;
    std::vector<std::string> Favorites;

    // The Format Brush commands (44 ids).
    static const std::array<int32_t, 44>& FormatBrushCommands();

private:
    static constexpr int ReasonLevels = 11;
    void LoadHints();
    void CloseTypingPopupsAndPreview();
    bool RunGroupCheck(int32_t Id);
    TPackedIdTexts FHints, FExtHints;
    std::array<uint8_t, ReasonLevels> FReasons{};
    int FQueryDepth = -1;
    std::array<std::unique_ptr<TCommandGroup>, 8> FGroups;
    std::array<std::unique_ptr<TValuedCommandGroup>, 6> FValuedGroups;
};

TCommandManager& CommandManager();

// Window messages of the clipboard.
constexpr uint32_t WM_CUT = 0x0300;
constexpr uint32_t WM_COPY = 0x0301;
constexpr uint32_t WM_PASTE = 0x0302;
constexpr uint32_t WM_CLEAR = 0x0303;

} // namespace qv
