#pragma once
// The interactive search operations: the scope of a search, Find Next, Replace,
// Find and Select All, Replace All, the wrap-around questions, the replacement of
// one found item and the progress step. They hold the state of the Find and
// Replace window (boxes, histories, option byte, format records) without being a
// window: the window and the Find pane show this state, and the program's own
// services (windows, Esc, progress, sounds) come in through THost.
#include "document/DocPos.h"
#include "platform/Types.h"
#include "proofing/FindPattern.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qv {

class TDoc;

// Messages of the search operations.
inline constexpr const char* NotFoundMessage = "No (other) instance of the search item could be found.";
inline constexpr const char* ReplacedMessage = "Search complete. Replaced %d occurrence(s).";
inline constexpr const char* SelectedMessage = "Search complete. Quenvale found and selected %d occurrence(s).";
inline constexpr const char* TooManyMessage =
    "Quenvale found too many items. They cannot all be selected together.\rOnly the first %d items were actually "
    "selected.";
inline constexpr const char* WrapDocumentMessage =
    "Quenvale has reached one end of the document.\rWould you like to relaunch searching from the other end of this "
    "document?";
inline constexpr const char* WrapHeaderFooterMessage =
    "Quenvale has reached one end of the Header/Footer.\rWould you like to relaunch searching from the other end of "
    "the Header/Footer?";
inline constexpr const char* WrapSelectionMessage =
    "Quenvale has finished searching the selection.\rWould you like to search the remainder of this document?";
inline constexpr const char* WrapSelectionHeaderFooterMessage =
    "Quenvale has finished searching the selection.\rWould you like to search the remainder of the Header/Footer?";
inline constexpr const char* NoteMarkReplaceMessage =
    "This operation is not possible when the selection includes the last paragraph mark of a footnote/endnote.";
inline constexpr const char* ParEndReplaceMessage = "The selected paragraph end marks cannot be replaced.";
inline constexpr const char* InvalidFindMessage = "The \"Find what\" pattern is invalid.";
inline constexpr const char* InvalidReplaceMessage = "The \"Replace with\" pattern is invalid.";
inline constexpr const char* SpecifyTextMessage = "Please specify text to find.";
inline constexpr const char* SpecifyTextOrFormatMessage =
    "Please either specify text to find, or use the buttons below the \"Find what\" box to specify a format pattern "
    "to search for.";
inline constexpr const char* SpecifyTextOrCheckFormatMessage =
    "Please either specify text to find, or check \"Format\" below the \"Find what\" box and specify a format "
    "pattern to search for.";
inline constexpr const char* SearchingProgressText = "Searching... Press Esc to cancel.";
constexpr int32_t MaxSelectedHits = 32766;
constexpr uint8_t WrapDocumentMessageId = 19, WrapSelectionMessageId = 37;
constexpr int32_t FoundTextSound = 2500;

// What the program around the search provides; empty hooks do nothing.
struct TFindHost {
    std::function<void(bool Enable)> EnableWindows;
    std::function<void()> RegisterEscape;
    std::function<void()> UnregisterEscape;
    std::function<void()> ProcessEvents;
    std::function<void(bool Busy)> BusyCursor;
    std::function<void(const std::string& Text, int32_t Steps)> StartProgress;
    std::function<void(int32_t Position)> ProgressPosition;
    std::function<void()> EndProgress;
    std::function<void(int32_t Event)> PlaySound;
    // The command manager's quiet state: no messages, no wrap questions.
    std::function<bool()> Quiet;
    // Pastes the clipboard at the caret (the "^c" replacement).
    std::function<void(TDoc&)> PasteClipboard;
    std::function<void(TDoc&)> FocusDocument;
    // The search user interface: whether it is visible and active; show or hide it,
    // focus a box (0 find, 1 replace); the radio buttons of the scope line (-1
    // hidden, 0 whole document, 1 selection) and the scope label.
    std::function<bool()> WindowVisible;
    std::function<bool()> WindowActive;
    std::function<void(bool Show)> ShowWindow;
    std::function<void(int32_t Box)> FocusBox;
    std::function<int32_t()> ScopeChoice;
    std::function<void(const std::string& Label, int32_t Radio)> ShowScope;
    // The controls follow the state (the window's UpdateControls).
    std::function<void()> Changed;
    // Shows the Find pane instead of the window when the user wants that; true when it did.
    std::function<bool()> UseFindPane;
    // Whether the user's document is in the middle of starting up (histories are not trimmed).
    std::function<bool()> StartingUp;
};

class TFindReplaceOps {
public:
    TFindHost Host;
    WideString FindText;
    WideString ReplaceText;
    std::vector<WideString> FindHistory;      // newest first
    std::vector<WideString> ReplaceHistory;
    bool FindFormatChecked = false;
    bool ReplaceFormatChecked = false;
    bool OptionsShown = false;                // "More"
    uint8_t ActiveTab = 0;                    // 0 Find, 1 Replace
    uint8_t LastOperation = 4;                // 0 Find Next, 1 Replace, 3 Replace All, 4 none yet
    int32_t WrapCounter = 0;
    bool Busy = false;
    bool FindNextRan = false;
    bool ReplaceRan = false;
    // Of the last Find All: hits and whether it gave up on a too complex pattern.
    int32_t LastHits = 0;
    bool LastTooComplex = false;

    uint8_t& OptionByte() { return FindState().OptionByte; }
    bool Wildcards() const { return (FindState().OptionByte & foWildcards) != 0; }

    bool CheckFind(bool Quiet);
    bool CheckReplace();
    void AddToHistory(int32_t Box, const WideString& Text);
    int32_t HistoryLimit() const;

    uint8_t ApplyScope(TDoc& Doc);
    void UpdateScopeLabel(TDoc& Doc);
    bool FindNext(TDoc& Doc);
    bool Replace(TDoc& Doc, bool FromPane);
    bool FindAll(TDoc& Doc, bool DoReplace, bool FromPane);
    // Replaces the found text Start..End; returns where the replaced text ends.
    TDocPos ReplaceCurrent(TDoc& Doc, const TDocRange& Found);
    bool AskWrap(TDoc& Doc);
    void RestoreStartPos(TDoc& Doc);
    void ProgressStep();
    // Commands 3645 to 3649 (Find next, Replace next, redo the last, Replace All).
    void RunCommand(TDoc& Doc, int32_t Action, const std::function<void(int32_t Tab)>& Open,
                    bool PaneReplaceVisible);

private:
    uint8_t ComputedScope(TDoc& Doc);
    bool SelectionIsPartOfWord(TDoc& Doc);
    void EndSearch(TDoc& Doc, bool WasActive);
    void BeginSearch();
};
TFindReplaceOps& FindReplaceOps();

// Encoding of the histories in the settings: each UTF-16 unit as four hexadecimal
// digits (low byte first) and back; a partial group is dropped.
// (WideStrToHex and HexToWideStr of foundation/Utils.h.)

} // namespace qv
