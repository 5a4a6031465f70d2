#pragma once
// Event sounds. Code anywhere fires a numbered program event through
// PlayEventSound (foundation/DialogSupport.h); the sound manager decides what, if
// anything, plays: the user's own wave file for the event, else the sound the
// chosen sound scheme holds for it. A scheme is a data-plugin file (".qsd") of
// SOUND items, each an event name and a zlib-packed RIFF WAVE image. The settings
// (scheme, disabled events, the user's own files) live under "Sounds" of the
// settings store.
//
// Sounds go to the audio output of platform/Audio.h: up to six at once, or, after
// the output once failed to start a sound, one at a time for the rest of the run.
// Without an audio device nothing is heard and nothing is reported.
#include "foundation/DataPlugin.h"
#include "platform/Audio.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qv {

class TSettingsStorage;

// ---------------------------------------------------------------------------
// Program events

struct TEventName {
    int32_t Id;
    const char* Name;
};
// The 108 named events, sorted by name in byte order.
const std::vector<TEventName>& EventNameTable();
// The id of an event name (exact, case-sensitive); -1 when there is none.
int32_t EventIdByName(const std::string& Name);

// The packed id-text block "EVENTNAMES": the display texts of the events the
// Sounds dialog lists, in increasing id order. And "HELPINDEX" (shell/Help.h).
struct TPackedBlock {
    const uint8_t* Data = nullptr;
    size_t Size = 0;
};
TPackedBlock EventNamesResource();
TPackedBlock HelpIndexResource();
// The sound scheme that ships with the program, as the bytes of its file.
TPackedBlock BasicSchemeResource();
// Start-up: writes "Basic.qsd" into the documents data folder when it is missing.
void InstallBasicScheme();

constexpr uint32_t SoundSchemeTag = 0xAFE54C04;
// One sample never inflates to more than this; a larger stream counts as damaged.
constexpr size_t MaxInflatedWave = 16u << 20;
// Counts read from the settings are capped: a damaged "Count" cannot run away.
constexpr int32_t MaxStoredSoundEntries = 4096;

// ---------------------------------------------------------------------------
// Settings

class TSoundSettings {
public:
    std::string SoundScheme;                 // empty: no scheme
    std::vector<int32_t> DisabledEvents;
    // The user's own wave files, each with its event id.
    std::vector<std::pair<std::string, int32_t>> CustomSounds;

    void Assign(const TSoundSettings& Other) { *this = Other; }
    // Read and write the "Sounds" settings; the store's prefix is put back after.
    void Load(TSettingsStorage& Store);
    void Save(TSettingsStorage& Store) const;
    bool IsDisabled(int32_t EventId) const;
    // The typing events share the file of "Keystroke" (12000 to 12450) and the
    // double click that of the click (13100 as 13000); others have their own.
    std::string GetCustomSound(int32_t EventId) const;
    // The file kept for exactly this id ("" when none).
    std::string ExactCustomSound(int32_t EventId) const;
    void SetCustomSound(int32_t EventId, const std::string& FileName);   // "" removes it
    void ToggleDisabled(int32_t EventId);
};

// ---------------------------------------------------------------------------
// Schemes

class TSoundScheme;

class TSoundSample {
public:
    std::unique_ptr<TDPElementList> Elements;
    TDPElement* WaveElement = nullptr;
    std::string EventName;
    TSoundScheme* Owner = nullptr;
    int32_t EventId = -1;   // -1: the sample is not usable

    // The inflated wave image, made on the first call and kept; nullptr when the
    // packed stream is damaged or inflates past MaxInflatedWave.
    TWaveBytes GetWave();

private:
    TWaveBytes FWave;
    bool FInflated = false;
};

class TSoundScheme {
public:
    std::vector<std::unique_ptr<TSoundSample>> Samples;
    std::unique_ptr<TDataPlugin> Container;   // none for an empty scheme
    bool Valid = true;

    TSoundScheme() = default;
    // Reads the scheme file; an empty name gives an empty, valid scheme. A bare
    // name that does not exist is looked for in the documents data folder.
    explicit TSoundScheme(const std::string& FileName);
    // The last usable sample of the event; nullptr when none.
    TSoundSample* FindSample(int32_t EventId) const;
    TWaveBytes GetWave(int32_t EventId) const;
};

// ---------------------------------------------------------------------------
// The manager

class TSoundManager {
public:
    TSoundManager();
    ~TSoundManager();
    TSoundManager(const TSoundManager&) = delete;
    TSoundManager& operator=(const TSoundManager&) = delete;

    int32_t SuspendCount = 0;
    bool SchemeLoaded = false;
    bool Asynchronous = true;          // off only around the exit sound
    bool KeepCurrentSound = false;     // a sound that must be heard whole is playing
    int32_t RepeatEventId = 0;         // for one play request; 0 none
    std::unique_ptr<TSoundScheme> Scheme;
    TSoundSettings Settings;

    void PlayEvent(int32_t EventId);
    bool HasSound(int32_t EventId);
    bool KeySoundsEnabled() const { return !Settings.IsDisabled(12000); }
    void SuspendSounds() { ++SuspendCount; }
    void ResumeSounds() { --SuspendCount; }
    void LoadScheme();
    void UnloadScheme();
    // Plays a wave file (FileName not empty) or a wave image; true when a sound
    // started, or one still plays for the repeat event.
    bool PlayWave(const std::string& FileName, const TWaveBytes& Image, int32_t EventId);
    // Sounds still playing on the several-at-once road.
    int PlayingCount();
    // Stops every sound.
    void StopAll();
    // How long a synchronous sound may hold the caller.
    int32_t SynchronousLimitMs = 3000;

private:
    struct TPlaying {
        std::unique_ptr<TAudioVoice> Voice;
        int32_t EventId = 0;
    };
    std::vector<TPlaying> FPlaying;
    std::unique_ptr<TAudioVoice> FSingleVoice;   // the one-at-a-time road
    bool PlaySingle(const TWaveBytes& Image, const TWaveInfo& Wave, int32_t EventId);
};

// The manager; nullptr until start-up creates it.
TSoundManager* SoundManager();
void CreateSoundManager();
void FreeSoundManager();
// After a sound failed to start on the several-at-once road, every later sound
// takes the one-at-a-time road (for the rest of the run; tests reset it).
bool& SoundStreamingOff();

// What the manager asks of the window side: how many key-down messages the
// active document window has counted since the last key-up (0 without one).
struct TSoundHooks {
    std::function<int32_t()> KeyDownCount;
    // The exit sound is played with the manager's asynchronous flag off.
};
TSoundHooks& SoundHooks();

// The player behind PlayEventSound: marks held-key repeats of deletions, copies,
// pastes and breaks (and every safeguard sound) so that they do not restart a
// sound that still plays, then plays the event.
void PlayEventSoundNow(int32_t EventId);

} // namespace qv
