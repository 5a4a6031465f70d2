/*
 * Turns a numbered program event into a sound. PlayEventSoundNow marks held-key repeats and hands
 * the event to the one manager, whose PlayEvent looks for the user's own wave file, then the
 * scheme's sample, then, for the four message events, a system sound. The scheme is read on first
 * need and its samples are inflated as they are asked for. PlayWave uses the several-at-once road
 * until the output fails to start a sound, and PlaySingle takes over from then on.
 * CreateSoundManager has to run first, as events without a manager are dropped.
 */
#include "shell/Sounds.h"

#include "foundation/Constants.h"
#include "foundation/DialogSupport.h"
#include "foundation/Files.h"
#include "foundation/MsgBox.h"
#include "foundation/Options.h"
#include "foundation/Settings.h"
#include "platform/Exception.h"
#include "platform/WinApi.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace qv {

namespace {

// The named events in id order; the table the program searches is sorted by name.
const TEventName SoundEventsById[] = {
    {200, "START"},
    {220, "EXIT"},
    {400, "TOOLBAR_DROPDOWNMENU_DROP"},
    {410, "TOOLBAR_COMBOBOX_LISTDROP"},
    {1000, "WARNINGMSG"},
    {1001, "ERRORMSG"},
    {1002, "INFORMATIONMSG"},
    {1003, "CONFIRMATIONMSG"},
    {2000, "NEWDOC"},
    {2020, "OPENDOC"},
    {2040, "CLOSEDOC"},
    {2060, "SAVEDOC"},
    {2065, "AUTOSAVE"},
    {2070, "AUTOSAVEDDOCSFOUND"},
    {2075, "AUTOSAVEDDOCSRESTORED"},
    {2080, "PRINTDOC"},
    {2100, "PRINTPREVIEW"},
    {2120, "EMAILDOC"},
    {2160, "STATISTICS"},
    {2180, "MISSPELLEDWORD"},
    {2190, "ZUZEDIRUD"},
    {2200, "AUTOCORRECT"},
    {2300, "DELETE"},
    {2320, "COPY"},
    {2340, "PASTE"},
    {2360, "CUT"},
    {2380, "VIZOBANK_APPEND"},
    {2385, "VIZOBANK_CUT"},
    {2400, "VIZOBANK_CLEAR"},
    {2420, "VIZOBANK_PASTE"},
    {2460, "DATETIME"},
    {2500, "TEXTFOUND"},
    {2520, "INS"},
    {2540, "UNDO"},
    {2560, "REDO"},
    {2660, "CALCULATE"},
    {3020, "HIDEALL"},
    {4000, "LEFT"},
    {4001, "CENTER"},
    {4002, "RIGHT"},
    {4003, "JUSTIFY"},
    {4100, "BULLET"},
    {4200, "BOLD"},
    {4220, "ITALIC"},
    {4240, "UNDERLINE"},
    {4400, "ACTIVATEDOC"},
    {8300, "HELP"},
    {8500, "TIPS"},
    {9000, "ABOUT"},
    {10000, "STARTDRAG"},
    {10020, "DRAGDROP"},
    {10040, "HANDCAPTURE"},
    {10060, "HANDRELEASE"},
    {10080, "FORMATBYTEMPLATE"},
    {10100, "MAGNGLASS_SHRINK"},
    {10120, "MAGNGLASS_ENLARGE"},
    {10140, "CLICK_URL"},
    {11000, "TAB_SWITCH"},
    {11020, "RULER_CHANGEMARGIN"},
    {11040, "RULER_DRAGBOX"},
    {11060, "RULER_PLACETABSTOP"},
    {11080, "RULER_DRAGTABSTOP"},
    {12000, "TYPE_DEFAULTKEY"},
    {12300, "TYPE_SPACE"},
    {12400, "TYPE_BREAK"},
    {12420, "TYPE_CAPSLOCK"},
    {12430, "TYPE_NUMLOCK"},
    {12470, "TYPE_CAPS_NUM_LOCK_WARNING"},
    {12500, "TYPE_ENDOFLINE_WARNING"},
    {13000, "MOUSE_CLICK"},
    {13100, "MOUSE_DOUBLECLICK"},
    {15000, "WRITINGTARGET"},
};

// Key names "TYPE_KEY_A" ... kept alive for the table's pointers.
const std::vector<std::string>& KeyEventNames() {
    // EventNameTable relies on this order: letters fill indexes 0 to 25 and digits 26 to 35. The
    // vector must not change once built, since the table keeps c_str() pointers into it.
    static const std::vector<std::string> Names = [] {
        std::vector<std::string> N;
        for (char C = 'A'; C <= 'Z'; ++C) N.push_back(std::string("TYPE_KEY_") + C);
        for (char C = '0'; C <= '9'; ++C) N.push_back(std::string("TYPE_KEY_") + C);
        return N;
    }();
    return Names;
}

// Events that may start a sound when six already play: they must be heard.
bool SoundHasPriority(int32_t EventId) {
    return EventId == 2065 || EventId == 2180 || EventId == 2190 || EventId == 2200 || EventId == 12500;
}

// The held-key events whose repeats must not restart a sound that still plays.
bool SoundRepeatsWhileHeld(int32_t EventId) {
    return EventId == 2300 || EventId == 2320 || EventId == 2340 || EventId == 12400;
}

std::unique_ptr<TSoundManager>& SoundManagerInstance() {
    static std::unique_ptr<TSoundManager> Manager;
    return Manager;
}

// Inflates a zlib stream of Length bytes at the stream's position, reading the
// input in pieces; false when the stream is damaged, ends early or grows past
// the cap.
bool SoundInflate(TDataPlugin& Plugin, int64_t Length, std::vector<uint8_t>& Out) {
    z_stream Z{};
    if (inflateInit(&Z) != Z_OK) return false;
    std::vector<uint8_t> In(16384), Piece(16384);
    int64_t Left = Length;
    int Status = Z_OK;
    bool Failed = false;
    while (Status != Z_STREAM_END && !Failed) {
        // Input is refilled once zlib has used up the last piece, because next_in points into In
        // and an earlier read would overwrite bytes not yet consumed.
        if (Z.avail_in == 0) {
            if (Left <= 0) break;   // the input ended before the stream did
            const int64_t Take = std::min<int64_t>(Left, int64_t(In.size()));
            Plugin.ReadBytes(In.data(), Take);
            Left -= Take;
            Z.next_in = In.data();
            Z.avail_in = uInt(Take);
        }
        Z.next_out = Piece.data();
        Z.avail_out = uInt(Piece.size());
        Status = inflate(&Z, Z_NO_FLUSH);
        if (Status != Z_OK && Status != Z_STREAM_END) Failed = true;
        const size_t Made = Piece.size() - Z.avail_out;
        // The size is tested before the append, so Out never grows past the cap of 16777216.
        // Exactly 1024 full pieces of 16384 bytes pass and one byte more fails.
        if (Out.size() + Made > MaxInflatedWave) Failed = true;
        else Out.insert(Out.end(), Piece.begin(), Piece.begin() + std::ptrdiff_t(Made));
    }
    inflateEnd(&Z);
    // A break on exhausted input leaves Status at Z_OK, which this test turns into false. Out may
    // then hold part of a wave, which the caller must drop.
    return !Failed && Status == Z_STREAM_END;
}

} // namespace

// ---------------------------------------------------------------------------
// Events

const std::vector<TEventName>& EventNameTable() {
    static const std::vector<TEventName> Table = [] {
        std::vector<TEventName> T(std::begin(SoundEventsById), std::end(SoundEventsById));
        const std::vector<std::string>& Keys = KeyEventNames();
        for (int I = 0; I < 26; ++I) T.push_back({12100 + I, Keys[size_t(I)].c_str()});
        // Digit names start at index 26, so 7 is read from index 33 and gets id 12207.
        for (int I = 0; I < 10; ++I) T.push_back({12200 + I, Keys[size_t(26 + I)].c_str()});
        // EventIdByName searches by strcmp, so the table must be sorted by the same comparison; in
        // it TYPE_KEY_7 comes before TYPE_KEY_A.
        std::sort(T.begin(), T.end(), [](const TEventName& A, const TEventName& B) { return std::strcmp(A.Name, B.Name) < 0; });
        return T;
    }();
    return Table;
}

int32_t EventIdByName(const std::string& Name) {
    const std::vector<TEventName>& T = EventNameTable();
    auto It = std::lower_bound(T.begin(), T.end(), Name,
                               [](const TEventName& E, const std::string& N) { return std::strcmp(E.Name, N.c_str()) < 0; });
    // lower_bound gives the first name not less than the one sought, which may be another name:
    // COPYX lands on CUT, fails the comparison and yields -1.
    return It != T.end() && Name == It->Name ? It->Id : -1;
}

// ---------------------------------------------------------------------------
// Settings

namespace {

// Puts the store's prefix back however the reads or writes end.
class TSoundPrefix {
public:
    // FSaved takes the old prefix in the initialiser list, before the body replaces it. The guard
    // holds a reference, so the store must outlive it.
    explicit TSoundPrefix(TSettingsStorage& Store) : FStore(Store), FSaved(Store.Prefix) {
        Store.Prefix = std::string(SettingsRootPrefix) + "Sounds\\";
    }
    ~TSoundPrefix() { FStore.Prefix = FSaved; }

private:
    TSettingsStorage& FStore;
    std::string FSaved;
};

} // namespace

void TSoundSettings::Load(TSettingsStorage& Store) {
    TSoundPrefix Prefix(Store);
    SoundScheme.clear();
    DisabledEvents.clear();
    CustomSounds.clear();
    Store.OpenSection("General Settings");
    SoundScheme = Store.ReadString("SoundScheme", std::string());
    Store.OpenSection("Disabled Events");
    int32_t Count = std::min(Store.ReadInteger("Count", 0, 2147483647, 0), MaxStoredSoundEntries);
    for (int32_t I = 0; I < Count; ++I) {
        const int32_t Id = Store.ReadInteger(std::to_string(I), 0, 2147483647, -1);
        // Duplicates are dropped because ToggleDisabled erases a single entry: a second copy would
        // keep the event disabled after the user enabled it.
        if (Id >= 0 && !IsDisabled(Id)) DisabledEvents.push_back(Id);
    }
    Store.OpenSection("Overrides");
    Count = std::min(Store.ReadInteger("Count", 0, 2147483647, 0), MaxStoredSoundEntries);
    for (int32_t I = 0; I < Count; ++I) {
        const int32_t Id = Store.ReadInteger(std::to_string(I), 0, 2147483647, -1);
        // Entry 3 is the pair of keys "3" for the id and "Wav3" for the file; without both, the
        // entry is dropped.
        const std::string File = Store.ReadString("Wav" + std::to_string(I), std::string());
        if (!File.empty() && Id >= 0) CustomSounds.emplace_back(File, Id);
    }
}

void TSoundSettings::Save(TSettingsStorage& Store) const {
    TSoundPrefix Prefix(Store);
    Store.OpenSection("General Settings");
    Store.WriteString("SoundScheme", SoundScheme);
    Store.OpenSection("Disabled Events");
    // Load reads Count entries and no further, so keys left over from a longer earlier list have
    // no effect.
    Store.WriteInteger("Count", int32_t(DisabledEvents.size()));
    for (size_t I = 0; I < DisabledEvents.size(); ++I) Store.WriteInteger(std::to_string(I), DisabledEvents[I]);
    Store.OpenSection("Overrides");
    Store.WriteInteger("Count", int32_t(CustomSounds.size()));
    for (size_t I = 0; I < CustomSounds.size(); ++I) {
        Store.WriteInteger(std::to_string(I), CustomSounds[I].second);
        Store.WriteString("Wav" + std::to_string(I), CustomSounds[I].first);
    }
}

bool TSoundSettings::IsDisabled(int32_t EventId) const {
    return std::find(DisabledEvents.begin(), DisabledEvents.end(), EventId) != DisabledEvents.end();
}

std::string TSoundSettings::GetCustomSound(int32_t EventId) const {
    // A letter key such as 12116 uses the file of 12000, while the warnings 12470 and 12500 lie
    // outside the range and keep their own. The disabled test in PlayEvent does not use this
    // mapping; it takes the id as fired.
    if (EventId == 13100) EventId = 13000;
    else if (EventId >= 12000 && EventId <= 12450) EventId = 12000;
    return ExactCustomSound(EventId);
}

std::string TSoundSettings::ExactCustomSound(int32_t EventId) const {
    for (const auto& Item : CustomSounds)
        if (Item.second == EventId) return Item.first;
    return std::string();
}

void TSoundSettings::SetCustomSound(int32_t EventId, const std::string& FileName) {
    // Removing before adding leaves at most one file per id, even when Load brought in an id
    // twice.
    CustomSounds.erase(std::remove_if(CustomSounds.begin(), CustomSounds.end(),
                                      [EventId](const auto& Item) { return Item.second == EventId; }),
                       CustomSounds.end());
    if (!FileName.empty()) CustomSounds.emplace_back(FileName, EventId);
}

void TSoundSettings::ToggleDisabled(int32_t EventId) {
    auto It = std::find(DisabledEvents.begin(), DisabledEvents.end(), EventId);
    if (It != DisabledEvents.end()) DisabledEvents.erase(It);
    else DisabledEvents.push_back(EventId);
}

// ---------------------------------------------------------------------------
// Schemes

TWaveBytes TSoundSample::GetWave() {
    // A failed attempt leaves FWave null and is remembered, so a damaged sample is read once and
    // not again each time its event fires.
    if (FInflated) return FWave;
    FInflated = true;   // once, whether it works or not
    if (!WaveElement || !Owner || !Owner->Container) return nullptr;
    auto Image = std::make_shared<std::vector<uint8_t>>();
    try {
        // The samples of a scheme share one container and its read position, so the seek has to
        // come right before SoundInflate, which reads from wherever the stream stands.
        WaveElement->Seek();
        if (!SoundInflate(*Owner->Container, WaveElement->Size(), *Image)) return nullptr;
    } catch (const Exception&) {
        return nullptr;
    }
    FWave = std::move(Image);
    return FWave;
}

TSoundScheme::TSoundScheme(const std::string& FileName) {
    if (FileName.empty()) return;
    std::string Path = FileName;
    // The name is tried as given first; then its folder part is dropped and the bare file name is
    // looked for in the data folder. When neither exists, Open gets the given name.
    if (!FileExists(Path)) {
        const std::string InData = GetDataFolder(4) + ExtractFileName(FileName);
        if (FileExists(InData)) Path = InData;
    }
    Container = std::make_unique<TDataPlugin>();
    if (!Container->Open(Path, SoundSchemeTag)) {
        Valid = false;
        return;
    }
    try {
        for (const auto& Element : Container->Elements->Items) {
            if (Element->Name != "SOUND") continue;
            auto Sample = std::make_unique<TSoundSample>();
            // Owner points back at this object, so a scheme must stay where it was built; the
            // manager holds it through a unique_ptr.
            Sample->Owner = this;
            Sample->Elements = std::make_unique<TDPElementList>(Element->DataStart, Element->DataEnd, Container.get());
            // Event names are short; a long "EVENT" is no name of the table.
            if (TDPElement* Event = Sample->Elements->Find("EVENT"); Event && Event->Size() <= 64)
                Sample->EventName = Event->ReadText();
            // A missing, overlong or unknown name gives -1. Such a sample still goes into Samples,
            // but FindSample passes it over.
            const int32_t Id = EventIdByName(Sample->EventName);
            if (Id >= 0) {
                // The id is set when there is a wave to play, so an EventId of 0 or more implies
                // that WaveElement is not null.
                Sample->WaveElement = Sample->Elements->Find("WAVE");
                if (Sample->WaveElement) Sample->EventId = Id;
            }
            Samples.push_back(std::move(Sample));
        }
    } catch (const Exception&) {
        Valid = false;
        return;
    }
}

TSoundSample* TSoundScheme::FindSample(int32_t EventId) const {
    if (!Container) return nullptr;
    // Walking from the end lets a later item win over an earlier one for the same event. The test
    // for 0 or more keeps a request for -1 from matching the unusable samples.
    for (auto It = Samples.rbegin(); It != Samples.rend(); ++It)
        if ((*It)->EventId == EventId && EventId >= 0) return It->get();
    return nullptr;
}

TWaveBytes TSoundScheme::GetWave(int32_t EventId) const {
    TSoundSample* Sample = FindSample(EventId);
    return Sample ? Sample->GetWave() : nullptr;
}

// ---------------------------------------------------------------------------
// The manager

TSoundManager::TSoundManager() = default;

TSoundManager::~TSoundManager() {
    StopAll();
    UnloadScheme();
}

void TSoundManager::StopAll() {
    for (TPlaying& P : FPlaying)
        if (P.Voice) P.Voice->Stop();
    FPlaying.clear();
    if (FSingleVoice) FSingleVoice->Stop();
    FSingleVoice.reset();
}

void TSoundManager::UnloadScheme() {
    // Of the playing sounds, just the single voice is stopped here; those on the several-at-once
    // road are left to StopAll.
    if (FSingleVoice) FSingleVoice->Stop();
    FSingleVoice.reset();
    Scheme.reset();
    SchemeLoaded = false;
}

void TSoundManager::LoadScheme() {
    UnloadScheme();
    // The question below may fire a sound event while SchemeLoaded is false. The suspension makes
    // PlayEvent return before it would enter LoadScheme again.
    SuspendSounds();
    Scheme = std::make_unique<TSoundScheme>(Settings.SoundScheme);
    if (!Scheme->Valid) {
        const int Answer = ShowMessageBox(
            FormatMessage("File \"%s\" is corrupted, or is not a valid data plugin.\rDo you wish to retain this data "
                          "plugin and make another attempt later?",
                          Settings.SoundScheme),
            mkWarning, mbsYesNo);
        // No forgets the scheme name, so later loads give an empty scheme; another answer keeps
        // it, and the next LoadScheme tries the file again. An empty scheme serves in both cases
        // for now.
        if (Answer == mrNo) Settings.SoundScheme.clear();
        Scheme = std::make_unique<TSoundScheme>();
    }
    ResumeSounds();
    // Set after a failed load as well, or the question would come back with the next event.
    SchemeLoaded = true;
}

void TSoundManager::PlayEvent(int32_t EventId) {
    // The mark is taken out first, so a request that returns early cannot leave it for an
    // unrelated later event; it is put back just before PlayWave needs it.
    const int32_t Repeat = RepeatEventId;
    RepeatEventId = 0;   // good for this request only
    // These tests stand before the load, so a disabled or suspended event does not cause the
    // scheme to be read.
    if (SuspendCount != 0 || Settings.IsDisabled(EventId) || HasCommandLineSwitch(clsShutDown)) return;
    if (!SchemeLoaded) LoadScheme();
    if (!SchemeLoaded) return;
    RepeatEventId = Repeat;
    const std::string Custom = Settings.GetCustomSound(EventId);
    if (!Custom.empty()) {
        // The result is ignored: when the user's file is missing or not a playable wave, the event
        // stays silent and the scheme is not tried.
        PlayWave(Custom, nullptr, EventId);
    } else if (TWaveBytes Wave = Scheme ? Scheme->GetWave(EventId) : nullptr) {
        PlayWave(std::string(), Wave, EventId);
    } else if (EventId >= 1000 && EventId <= 1003) {
        // Indexed by id minus 1000, so ERRORMSG, 1001, takes entry 1, which is 0x10.
        static const uint32_t IconTypes[4] = {0x30, 0x10, 0x40, 0x20};
        PlaySystemMessageSound(IconTypes[EventId - 1000]);
    }
    RepeatEventId = 0;
}

bool TSoundManager::HasSound(int32_t EventId) {
    if (!SchemeLoaded) LoadScheme();
    if (!SchemeLoaded || Settings.IsDisabled(EventId)) return false;
    // FindSample looks up without inflating, so a damaged sample still counts here. The system
    // sounds of the message events do not count.
    return !Settings.GetCustomSound(EventId).empty() || (Scheme && Scheme->FindSample(EventId));
}

int TSoundManager::PlayingCount() {
    int Count = 0;
    for (TPlaying& P : FPlaying) Count += P.Voice && P.Voice->Playing();
    return Count;
}

bool TSoundManager::PlayWave(const std::string& FileName, const TWaveBytes& Image, int32_t EventId) {
    TWaveBytes Bytes = Image;
    if (!FileName.empty()) {
        if (!FileExists(FileName)) return false;
        auto Read = std::make_shared<std::vector<uint8_t>>();
        if (!ReadWaveFile(FileName, MaxInflatedWave, *Read)) return false;
        Bytes = std::move(Read);
    }
    if (!Bytes) return false;
    TWaveInfo Wave;
    if (!ParseWave(Bytes->data(), Bytes->size(), Wave)) return false;   // not a wave we play: silence

    if (!SoundStreamingOff() && Asynchronous) {
        int StillPlaying = 0;
        // Finished voices are removed on the way. Going from the end down, an erase shifts just
        // the entries already visited, so no voice is skipped.
        for (size_t I = FPlaying.size(); I-- > 0;) {
            TPlaying& P = FPlaying[I];
            if (!P.Voice || !P.Voice->Playing()) {
                FPlaying.erase(FPlaying.begin() + std::ptrdiff_t(I));
                continue;
            }
            // The earlier sound of the event still plays, so the request counts as met and nothing
            // new is started.
            if (RepeatEventId != 0 && P.EventId == RepeatEventId) return true;
            ++StillPlaying;
        }
        // With six sounds playing, a COPY is dropped while an AUTOSAVE starts as the seventh.
        if (StillPlaying >= 6 && !SoundHasPriority(EventId)) return false;
        // An empty wave is turned away before the output sees it, since a failed start below would
        // switch the whole run to one sound at a time.
        if (Wave.DataSize == 0) {
            RepeatEventId = 0;
            return false;
        }
        std::unique_ptr<TAudioVoice> Voice = AudioOutput().Start(Bytes, Wave, EventId);
        if (Voice) {
            // Read before the move, after which Voice is null. A voice that has already ended is
            // still stored; a later request removes it.
            const bool Playing = Voice->Playing();
            FPlaying.push_back({std::move(Voice), EventId});
            RepeatEventId = 0;
            return Playing;
        }
        // The output could not start it: one sound at a time from now on.
        SoundStreamingOff() = true;
        RepeatEventId = 0;
    }
    return PlaySingle(Bytes, Wave, EventId);
}

bool TSoundManager::PlaySingle(const TWaveBytes& Image, const TWaveInfo& Wave, int32_t EventId) {
    if (KeepCurrentSound && FSingleVoice && FSingleVoice->Playing()) return false;   // the new sound is dropped
    if (FSingleVoice) FSingleVoice->Stop();
    FSingleVoice.reset();
    if (Wave.DataSize == 0) return false;
    FSingleVoice = AudioOutput().Start(Image, Wave, EventId);
    if (!FSingleVoice) return false;
    if (!Asynchronous) {
        // The exit sound: waited for, but never longer than the limit.
        int32_t Waited = 0;
        // Steps of 10 are counted, not measured against a clock: the default limit of 3000 gives
        // at most 300 waits.
        while (FSingleVoice->Playing() && Waited < SynchronousLimitMs) {
            AudioOutput().Wait(10);
            Waited += 10;
        }
        FSingleVoice->Stop();
    }
    // Cleared once a new sound has started, so a caller that wants this one protected has to set
    // the flag after the call.
    KeepCurrentSound = false;
    return true;
}

void InstallBasicScheme() {
    // Written once, as the built-in templates are; the user's own copy is kept.
    const std::string Folder = GetDataFolder(4);
    // Presence alone decides: an existing Basic.qsd is not opened or compared. The name is joined
    // without a separator, so the folder must end in one.
    if (Folder.empty() || FileExists(Folder + "Basic.qsd")) return;
    const TPackedBlock Scheme = BasicSchemeResource();
    try {
        WriteFileAtomic(Folder + "Basic.qsd", Scheme.Data, Scheme.Size);
    } catch (const Exception&) {
        // No scheme on disk: the program stays silent, as without a scheme.
    }
}

TSoundManager* SoundManager() { return SoundManagerInstance().get(); }

void CreateSoundManager() {
    if (!SoundManagerInstance()) SoundManagerInstance() = std::make_unique<TSoundManager>();
}

void FreeSoundManager() { SoundManagerInstance().reset(); }

bool& SoundStreamingOff() {
    // Kept outside the manager, so freeing and creating the manager does not bring back the
    // several-at-once road.
    static bool Off = false;
    return Off;
}

TSoundHooks& SoundHooks() {
    static TSoundHooks Hooks;
    return Hooks;
}

void PlayEventSoundNow(int32_t EventId) {
    TSoundManager* M = SoundManager();
    if (!M) return;
    // AUTOSAVE is marked each time, the held-key events from the second key-down on: the first
    // Delete starts a sound and the repeats leave it alone while it plays.
    if (EventId == 2065) M->RepeatEventId = EventId;
    else if (SoundRepeatsWhileHeld(EventId) && SoundHooks().KeyDownCount && SoundHooks().KeyDownCount() >= 2)
        M->RepeatEventId = EventId;
    M->PlayEvent(EventId);
}

} // namespace qv
