// The sound and help managers in the program's start-up and shut-down, and the
// hooks through which the windows reach them.
#include "shell/ProgramSounds.h"

#include "commands/FileCommands.h"
#include "commands/HotKeys.h"
#include "document/Doc.h"
#include "document/Services.h"
#include "foundation/BaseForm.h"
#include "foundation/Constants.h"
#include "foundation/DialogSupport.h"
#include "foundation/Options.h"
#include "layout/DocForm.h"
#include "shell/Help.h"
#include "shell/Main.h"
#include "shell/Sounds.h"

namespace qv {

namespace {

// This function and the next two are named functions rather than lambdas because the disconnection
// compares the hooks with their addresses.
void SoundsPlayDocEvent(int32_t Event) { PlayEventSound(Event); }
// Without a sound manager the answer is false, so a window may ask before it exists or after it is
// freed.
bool SoundsEventHasSound(int32_t Event) { return SoundManager() && SoundManager()->HasSound(Event); }
bool SoundsTypingOn() { return SoundManager() && SoundManager()->KeySoundsEnabled(); }

void SoundsShowHelp(int32_t Topic) { HelpManager().ShowHelpTopic(Topic); }

} // namespace

void ConnectSoundAndHelpHooks() {
    EventSoundPlayer() = PlayEventSoundNow;
    SoundHooks().KeyDownCount = [] {
        TDoc* Doc = ActiveDoc();
        // With no active document, or one without a window, the count is 0.
        return Doc && Doc->Window ? Doc->Window->KeystrokeCounter : 0;
    };
    TDocFormHooks& D = DocFormHooks();
    D.PlayEvent = SoundsPlayDocEvent;
    D.EventEnabled = SoundsEventHasSound;
    D.TypingSoundsOn = SoundsTypingOn;
    OptionsHolder().Hooks.SaveSounds = [](TSettingsStorage& Store) {
        if (SoundManager()) SoundManager()->Settings.Save(Store);
    };
    FormServices().ShowHelpTopic = SoundsShowHelp;
    HotKeyHooks().ShowHelpTopic = SoundsShowHelp;
    FileCommandServices().RunSoundSettingsDialog = [] { RunSoundSettingsDialog(); };
}

// The counterpart of ConnectSoundAndHelpHooks, run before the sound manager is freed.
void DisconnectSoundAndHelpHooks() {
    EventSoundPlayer() = nullptr;
    SoundHooks().KeyDownCount = nullptr;
    TDocFormHooks& D = DocFormHooks();
    // The three document window hooks are cleared only while they still hold this unit's
    // functions; a function set by someone else stays. The other hooks are cleared
    // unconditionally.
    if (D.PlayEvent == SoundsPlayDocEvent) D.PlayEvent = nullptr;
    if (D.EventEnabled == SoundsEventHasSound) D.EventEnabled = nullptr;
    if (D.TypingSoundsOn == SoundsTypingOn) D.TypingSoundsOn = nullptr;
    OptionsHolder().Hooks.SaveSounds = nullptr;
    FormServices().ShowHelpTopic = nullptr;
    HotKeyHooks().ShowHelpTopic = nullptr;
    FileCommandServices().RunSoundSettingsDialog = nullptr;
}

// The icon is installed at once; the other steps are only stored here and run when start-up or
// shut-down calls the part.
void InstallSoundAndHelpParts(TProgramParts& Parts) {
    InstallProgramIcon();
    if (!Parts.CreateSoundManager)
        Parts.CreateSoundManager = [] {
            // The manager must exist before its settings are loaded, and the hooks are connected
            // last, when the settings and the basic scheme are in place.
            CreateSoundManager();
            // Read before the rest of the options; "dls" starts from no settings.
            if (!HasCommandLineSwitch(clsDontLoadSettings)) SoundManager()->Settings.Load(OptionsHolder().Storage());
            InstallBasicScheme();
            ConnectSoundAndHelpHooks();
        };
    if (!Parts.FreeSoundManager)
        Parts.FreeSoundManager = [] {
            // The hooks go first, so that no window reaches the manager while it is being freed.
            DisconnectSoundAndHelpHooks();
            FreeSoundManager();
        };
    if (!Parts.SuspendSounds)
        Parts.SuspendSounds = [](bool On) {
            if (TSoundManager* M = SoundManager()) On ? M->SuspendSounds() : M->ResumeSounds();
        };
    if (!Parts.PlaySound)
        Parts.PlaySound = [](int32_t EventId, bool Synchronous) {
            TSoundManager* M = SoundManager();
            if (!M) return;
            // The exit sound is waited for (within the manager's time limit), so
            // that it is heard before the program ends.
            M->Asynchronous = !Synchronous;
            PlayEventSound(EventId);
            // Later event sounds play without holding up the program again.
            M->Asynchronous = true;
        };
    if (!Parts.FreeHelpManager) Parts.FreeHelpManager = [] { FreeHelpManager(); };
}

} // namespace qv
