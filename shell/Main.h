#pragma once
// The program's start and end: every singleton comes up in a fixed order on the
// user-interface thread, the main window shows, the message loop runs until the
// application is told to terminate, and everything goes down in a fixed order.
// A start that only hands its documents to a running copy, or does a one-off
// task, ends after the start-up without showing anything.
//
// The parts of the program that later Parts build (sounds, the clipboard
// manager, the AutoCorrect manager, the toolbar manager, the Find/Replace
// window, file associations, the single-instance hand-over ...) come in through
// TProgramParts; an empty member is a part that is not there and does nothing.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qv {

struct TProgramParts {
    std::function<void()> CreateSoundManager, FreeSoundManager;
    std::function<void(bool On)> SuspendSounds;
    // Plays an event sound; Synchronous: returns when the sound has ended.
    std::function<void(int32_t EventId, bool Synchronous)> PlaySound;
    std::function<void()> CreateClipboardManager, FreeClipboardManager;
    std::function<void()> CreateInlinePreviewCache, FreeInlinePreviewCache;
    std::function<void()> CreateAutocorrectManager, FreeAutocorrectManager;
    std::function<void(const std::string& Value)> RegisterFileAssociations;
    std::function<void()> UninstallProgram;
    std::function<void()> FinishUpdate;
    // True when the command line's documents went to a copy that runs already.
    std::function<bool()> HandOverToRunningInstance;
    std::function<void()> CreateToolbarManager, FreeToolbarManager;
    std::function<void()> CreatePopupMenus;     // the toolbar manager's drop-down menus
    std::function<void()> LoadToolbarImages;
    std::function<void()> CreateFindReplaceForm, FreeFindReplaceForm;
    // The Overused Words, Symbols and Go To windows and the batch conversion dialog.
    std::function<void()> FreeSideWindows;
    std::function<void()> RepaintBand;
    std::function<void()> FreeSpellcheckers, FreeHelpManager, FreeFormatPalette;
    std::function<void()> StartupDone;          // the start-up-done notification
};
TProgramParts& ProgramParts();

// State the start-up owns and other parts read.
struct TProgramState {
    int32_t LastRunVersion = 0;
    std::string BaseCaption;
    int SavedWindowState = 0;               // for "pt"
    bool ElevatedRestartRequested = false;
    bool DriveRemovalClosing = false;
    bool DriveGone = false;
    bool Starting = false;                  // from the first step until the loop runs
};
TProgramState& ProgramState();

// Each step of start-up and shut-down reports its name here while a sink is
// installed (the start-up test records the order).
std::function<void(const std::string& Step)>& StartupTraceSink();

// Runs the program with its arguments (without argument 0): start-up, the
// message loop, shut-down. The application object must exist. Answers the exit
// code.
int RunProgram(const std::vector<std::string>& Args);

// Connects the document dispatcher's window hooks to the main window (both
// must exist): MDI children, activation, placement, captions and refresh, and
// the fast-navigation keys and the re-layout idle step.
void ConnectDispatcherToFrame();

} // namespace qv
