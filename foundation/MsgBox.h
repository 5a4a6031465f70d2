#pragma once
// Every question, warning and notice of the program goes through ShowMessageBox:
// a text, a kind (caption, icon, sound) and a set of buttons in, the modal result
// of the button pressed out. Optional messages carry a "Do not ask again" box;
// once ticked, the answer given is remembered and later calls return it without
// showing anything. Code that must not block queues a message for the main
// window to show when it is idle. Texts are UTF-8; "\r" breaks a line.
//
// Answering questions in tests
// ----------------------------
// Install a TMessageBoxScript for the scope of a test. Every message that would
// be shown is recorded in Questions instead and answered with the next scripted
// answer; a question with no answer left gets mrCancel (and is still recorded).
// Remembered answers of optional messages are honoured before the script is
// asked, exactly as before the dialog, so a remembered message records nothing.
//
//   TMessageBoxScript Script({mrYes, {mrNo, true}});   // {result, tick "Do not ask again"}
//   RunCodeThatAsks();
//   ASSERT_EQ(Script.Questions.size(), 2u);
//   EXPECT_EQ(Script.Questions[0].Text, "Document \"a.rtf\" has been modified. Save changes?");
//   EXPECT_EQ(Script.Questions[0].Buttons, mbsYesNoCancel);
//
// The lower-level SetMessageBoxHook takes any function from the question to an
// answer; the script is built on it. Only one hook is active at a time.
#include "platform/Types.h"

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace qv {

// Modal results, as dialogs and buttons report them.
enum TModalResult : int {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7,
    mrAll = 8,
    mrNoToAll = 9,
    mrYesToAll = 10,
};

// Message kinds.
enum TMessageKind : uint8_t {
    mkWarning = 0,
    mkError = 1,
    mkInformation = 2,
    mkConfirmation = 3,
    mkPlain = 4,   // no icon, no sound; the caller always supplies MessageDlgInfo.Caption
};

// Button indexes; a button set has bit i for button i.
enum TMessageButton : uint8_t {
    mbYes = 0, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore, mbAll, mbNoToAll, mbYesToAll, mbHelp,
    MessageButtonCount
};
constexpr uint16_t ButtonBit(uint8_t Button) { return uint16_t(1u << Button); }
constexpr uint16_t mbsYesNo = 3;
constexpr uint16_t mbsOK = 4;
constexpr uint16_t mbsYesNoCancel = 11;
constexpr uint16_t mbsOKCancel = 12;
constexpr uint16_t mbsNoIgnore = 66;
constexpr uint16_t mbsCancelRetry = 40;

// Button captions: variables, so that one dialog may use its own words (put them
// back afterwards). "OK" and "Cancel" also caption the dialogs' button rows.
extern std::array<std::string, MessageButtonCount> MessageButtonCaptions;
extern const std::array<int, MessageButtonCount> MessageButtonResults;
extern const std::array<const char*, 4> MessageKindCaptions;
// Sound events of the four kinds with an icon: 1000 + kind.
constexpr int32_t MessageSoundEvent(uint8_t Kind) { return 1000 + Kind; }

// The dialog being built. Callers set DefaultButton, LastButton and Caption just
// before a call; each holds for the next dialog only.
struct TMessageDlgInfo {
    std::string Text;               // as shown: every "&" doubled
    uint8_t Kind = mkWarning;
    uint16_t Buttons = 0;
    uint8_t DefaultButton = 255;    // 255: OK, else Yes, else Retry, else Cancel
    uint8_t LastButton = 255;       // a button placed after all others; 255 none
    std::string Caption;            // replaces the kind's caption once
    uint8_t OptionalId = 255;       // the optional message shown; 255 none
};
extern TMessageDlgInfo MessageDlgInfo;

// ---------------------------------------------------------------------------
// Optional messages: ids 0..53. Each entry is the pattern its caller formats
// (with "%s" or "%d") and its buttons; entries 7, 11, 17, 36, 46 and 47 are empty
// and never shown. The options dialog lists them by these texts.
struct TOptionalMessage {
    const char* Text;
    uint16_t Buttons;
};
constexpr int OptionalMessageCount = 54;
extern const std::array<TOptionalMessage, OptionalMessageCount> OptionalMessages;

// One state byte per id: bit 7 = do not show again, bits 0-6 = the button index
// of the remembered answer. The bytes are the option "OptMsgs"; a byte the option
// lacks reads as 0.
constexpr uint8_t OptionalMessageRemembered = 0x80;
uint8_t GetOptionalMessageState(uint8_t Id);
void SetOptionalMessageState(uint8_t Id, uint8_t State);
// Records a "Do not ask again" answer: the state byte becomes the button index +
// 128. For a message whose only button is OK, the user is then told how to bring
// it back (an information box that is itself not optional).
void RememberOptionalAnswer(uint8_t Id, uint8_t ButtonIndex, uint16_t Buttons);

// While set (scans of settings, drawing of lists), nothing is shown: ShowMessageBox
// returns mrCancel at once and QueueMessageBox drops its message.
extern bool MessageBoxesSuppressed;
// While set, each dialog button is 166 instead of 83 pixels wide.
extern bool WideMessageButtons;

// ---------------------------------------------------------------------------
// Showing messages

int ShowMessageBox(const std::string& Text, uint8_t Kind, uint16_t Buttons);
// The buttons come from the table entry of Id (taken modulo 128).
int ShowOptionalMessageBox(const std::string& Text, uint8_t Kind, uint8_t Id);
void ShowInfoBox(const std::string& Text);      // information, OK
void ShowWarningBox(const std::string& Text);   // warning, OK
void ShowErrorBox(const std::string& Text);     // error, OK
// Pattern with one "%s", filled with Argument.
void ShowInfoBoxFmt(const std::string& Pattern, const std::string& Argument);
void ShowErrorBoxFmt(const std::string& Pattern, const std::string& Argument);
// Fills the first "%s" or "%d" of a pattern with Argument ("%%" stays a percent sign).
std::string FormatMessage(const std::string& Pattern, const std::string& Argument);

// Runs the dialog for MessageDlgInfo as it stands (window code). A remembered
// optional message answers at once; closing without a Cancel button gives No
// when there is one, else OK.
int ShowMessageDialog();

// The window side (MsgDlg.cpp): the dialog itself and the last-resort plain box.
int RunMessageDlgForm();
void ShowPlainMessageBox(const std::string& Text);
bool IsApplicationTerminating();
void BringApplicationToFront();

// The system sound an icon type (0x10 hand, 0x20 question, 0x30 exclamation,
// 0x40 asterisk) plays: "Question", "Asterisk", "Hand" or "Exclamation" when the
// system has a sound of that name (HasSound), "" when it has none. A question
// without a sound of its own takes the exclamation sound.
std::string SystemSoundForIcon(uint32_t IconType, const std::function<bool(const std::string& NamePart)>& HasSound);

// ---------------------------------------------------------------------------
// The queue of messages that code which must not block leaves for the main
// window. The main window's timer calls ShowNextQueuedMessage.
struct TQueuedMessage {
    std::string Text;
    uint8_t Kind = mkInformation;
    uint16_t Buttons = mbsOK;
    uint8_t OptionalId = 255;
};
void QueueMessageBox(const std::string& Text, uint8_t Kind, uint16_t Buttons, uint8_t OptionalId);
std::deque<TQueuedMessage>& MainMessageQueue();
// Shows and removes the first queued message, unless a queued message is being
// shown already. True when one was shown.
bool ShowNextQueuedMessage();

// ---------------------------------------------------------------------------
// What the message box asks of the rest of the program. Each later part installs
// its own; until then the defaults do nothing.
// (The kinds' sounds go to PlayEventSound of DialogSupport.h.)
struct TMessageBoxServices {
    // While a box shows, spell-as-you-type is switched off and the spellcheck
    // manager's paused mark holds whether it was on (marks already found stay
    // drawn, nothing new is checked); false clears the mark afterwards.
    std::function<void(bool Paused)> SetSpellcheckPaused;
    // After each shown box: the main window refreshes its commands and an edit in
    // progress notes that a message showed.
    std::function<void()> End;
};
TMessageBoxServices& MessageBoxServices();

// ---------------------------------------------------------------------------
// The test hook.

// What a shown message asked.
struct TMessageBoxQuestion {
    std::string Text;        // as the caller gave it (ampersands not doubled)
    uint8_t Kind = 0;
    uint16_t Buttons = 0;
    uint8_t OptionalId = 255;
    std::string Caption;     // the caption the dialog would show
    uint8_t DefaultButton = 255;
};
// An answer: the modal result, and whether "Do not ask again" was ticked (it
// counts only for optional messages and for buttons other than Cancel).
struct TMessageBoxAnswer {
    int Result = mrCancel;
    bool DoNotAskAgain = false;
    TMessageBoxAnswer(int R = mrCancel, bool Remember = false) : Result(R), DoNotAskAgain(Remember) {}
};
using TMessageBoxHook = std::function<TMessageBoxAnswer(const TMessageBoxQuestion&)>;
// Replaces the dialog while set; an empty hook brings the dialog back.
void SetMessageBoxHook(TMessageBoxHook Hook);
bool MessageBoxHookActive();

// Scripted answers for one scope (see the top of this header).
class TMessageBoxScript {
public:
    explicit TMessageBoxScript(std::initializer_list<TMessageBoxAnswer> Answers = {});
    ~TMessageBoxScript();
    TMessageBoxScript(const TMessageBoxScript&) = delete;
    TMessageBoxScript& operator=(const TMessageBoxScript&) = delete;
    void Add(TMessageBoxAnswer Answer) { FAnswers.push_back(Answer); }
    std::vector<TMessageBoxQuestion> Questions;

private:
    std::deque<TMessageBoxAnswer> FAnswers;
};

} // namespace qv
