// Event sounds: the event table and its display texts, wave checking, schemes,
// the user's own files, the rules of the player (disabled events, held keys, six
// at once, suspension, "sd"), the one-at-a-time road, and the settings in both
// stores. Sounds go to a recording output: no device is needed.
#include "tests/shell/SoundTestSupport.h"

#include "foundation/Constants.h"
#include "foundation/DialogSupport.h"
#include "foundation/Pictures.h"
#include "foundation/Settings.h"

#ifdef QV_HAVE_MULTIMEDIA
#include <QAudioDevice>
#include <QMediaDevices>
#endif

#include <algorithm>
#include <chrono>
#include <cstring>
#include <set>

namespace qv::test {
namespace QV_FILE_NS {

using test::BytesText;
using test::Deflated;
using test::MakeScheme;
using test::MakeWave;

// The table is compared as raw bytes, so the names are case-sensitive: "copy" finds nothing
// although "COPY" gives 2320. An unknown or empty name, or a bare prefix such as "TYPE_KEY_",
// yields -1 and not a nearby entry.
TEST(SoundEvents, TableHoldsEveryNamedEventSortedByName) {
    const std::vector<TEventName>& T = EventNameTable();
    ASSERT_EQ(T.size(), 108u);
    // Strictly less, not less or equal, so this check also rules out two entries with the same
    // name.
    for (size_t I = 1; I < T.size(); ++I) EXPECT_LT(std::strcmp(T[I - 1].Name, T[I].Name), 0) << T[I].Name;
    const struct {
        const char* Name;
        int32_t Id;
    } Cases[] = {{"START", 200},          {"COPY", 2320},         {"TYPE_KEY_A", 12100}, {"TYPE_KEY_Z", 12125},
                 {"TYPE_KEY_0", 12200},   {"TYPE_KEY_9", 12209},  {"WRITINGTARGET", 15000},
                 {"MOUSE_DOUBLECLICK", 13100}, {"copy", -1},      {"", -1},              {"TYPE_KEY_", -1}};
    // Letter and digit keys have consecutive ids counted from a base: Z is 12100 + 25 = 12125 and
    // 9 is 12200 + 9 = 12209.
    for (const auto& C : Cases) EXPECT_EQ(EventIdByName(C.Name), C.Id) << C.Name;
}

TEST(SoundEvents, DisplayTextsAreTheListedEventsInIdOrder) {
    TNameList Texts;
    const TPackedBlock Block = EventNamesResource();
    LoadPackedStringList(Block.Data, Block.Size, Texts);
    ASSERT_EQ(Texts.size(), 68u);
    EXPECT_EQ(Texts.front(), (std::pair<std::string, int32_t>{"Program start", 200}));
    EXPECT_EQ(Texts.back(), (std::pair<std::string, int32_t>{"Writing target reached", 15000}));
    // The name table is sorted by name, not by id, so the ids go into a set before the listed
    // events are looked up in it.
    std::set<int32_t> Named;
    for (const TEventName& E : EventNameTable()) Named.insert(E.Id);
    for (size_t I = 0; I < Texts.size(); ++I) {
        // Strict again: the ids rise and none repeats. The first entry has no predecessor to
        // compare with.
        if (I) EXPECT_LT(Texts[I - 1].second, Texts[I].second);
        // Every listed event can sound from a scheme, apart from overtyping (no name).
        EXPECT_TRUE(Named.count(Texts[I].second) || Texts[I].second == 12460) << Texts[I].second;
    }
    EXPECT_EQ(FindPackedString(Block.Data, Block.Size, 12500), "Typing - \"end of line\" warning");
    EXPECT_EQ(FindPackedString(Block.Data, Block.Size, 12460), "Overtyping text");
    // Having a name is not enough to have a display text: 12100 (TYPE_KEY_A) and 13100
    // (MOUSE_DOUBLECLICK) are in the name table, yet the lookup gives an empty string for them.
    for (int32_t Silent : {12300, 12400, 12420, 12430, 13100, 12100})
        EXPECT_EQ(FindPackedString(Block.Data, Block.Size, Silent), "") << Silent;
}

TEST(SoundWaves, OnlyPlainPcmWithEveryChunkInsideIsPlayed) {
    // Takes the image by value, so each case damages its own copy. It overwrites bytes in place
    // and does not grow the vector: the offset plus the patch must stay inside the image.
    auto Patched = [](std::vector<uint8_t> W, size_t At, std::vector<uint8_t> Bytes) {
        std::copy(Bytes.begin(), Bytes.end(), W.begin() + std::ptrdiff_t(At));
        return W;
    };
    std::vector<uint8_t> Odd;   // an odd-sized chunk before the data is padded
    {
        std::vector<uint8_t> W = MakeWave(8);
        // The first 36 bytes are the 12-byte RIFF header and the format chunk (8 + 16 bytes), so
        // the extra chunk lands directly before "data".
        Odd.assign(W.begin(), W.begin() + 36);
        test::SndPutTag(Odd, "LIST");
        test::SndPutLong(Odd, 3);
        // The chunk declares 3 bytes, but 4 are written, because RIFF chunks start at even
        // offsets. A parser that steps by the declared size alone would look for the "data" tag
        // one byte too early.
        Odd.insert(Odd.end(), {1, 2, 3, 0});
        Odd.insert(Odd.end(), W.begin() + 36, W.end());
        // The RIFF size counts what follows the first 8 bytes and is stored low byte first at
        // offsets 4 to 7. It must be rewritten because the image grew by 12 bytes: 52 + 12 = 64,
        // so the size becomes 56.
        const uint32_t Riff = uint32_t(Odd.size() - 8);
        for (int I = 0; I < 4; ++I) Odd[size_t(4 + I)] = uint8_t(Riff >> (8 * I));
    }
    // Kept in a variable because the "cut header" case needs two iterators into the same vector;
    // two MakeWave calls would give iterators of different ones.
    const std::vector<uint8_t> Whole = MakeWave(8);
    std::vector<uint8_t> DataFirst = MakeWave(4);   // "data" before "fmt "
    // Only the two tags are exchanged, the sizes and contents stay. The "fmt " tag has to be
    // copied to offset 36 before offset 12 is overwritten with "data".
    std::copy(DataFirst.begin() + 12, DataFirst.begin() + 16, DataFirst.begin() + 36);
    DataFirst[12] = 'd', DataFirst[13] = 'a', DataFirst[14] = 't', DataFirst[15] = 'a';
    // The two cases with 0xFF bytes patch a chunk size, at offset 40 for the data and at 16 for
    // the format. The first claims 65535 bytes in a 52-byte image; the second is 0x7FFFFFFF, which
    // would overflow if an offset were added in signed 32-bit arithmetic.
    const struct {
        const char* What;
        std::vector<uint8_t> Image;
        bool Valid;
        // Expected sample bytes after cutting to whole frames: 101 bytes of 16-bit mono are 50
        // frames of 2 bytes, hence 100. For invalid images the value is not compared.
        size_t Data;
    } Cases[] = {
        {"16-bit mono", MakeWave(100), true, 100},
        {"8-bit stereo", MakeWave(10, 2, 8, 8000), true, 10},
        {"a last partial frame is left out", MakeWave(101), true, 100},
        {"padded odd chunk", Odd, true, 8},
        {"data before fmt", DataFirst, false, 0},
        {"float samples", MakeWave(8, 1, 16, 22050, 3), false, 0},
        {"24-bit", MakeWave(9, 1, 24), false, 0},
        {"three channels", MakeWave(12, 3, 16), false, 0},
        {"rate 1000", MakeWave(8, 1, 16, 1000), false, 0},
        {"data chunk past the end", Patched(MakeWave(8), 40, {0xFF, 0xFF, 0, 0}), false, 0},
        {"fmt chunk past the end", Patched(MakeWave(8), 16, {0xFF, 0xFF, 0xFF, 0x7F}), false, 0},
        {"not RIFF", Patched(MakeWave(8), 0, {'R', 'I', 'F', 'X'}), false, 0},
        {"cut header", std::vector<uint8_t>(Whole.begin(), Whole.begin() + 20), false, 0},
    };
    for (const auto& C : Cases) {
        TWaveInfo Info;
        EXPECT_EQ(ParseWave(C.Image.data(), C.Image.size(), Info), C.Valid) << C.What;
        if (C.Valid) EXPECT_EQ(Info.DataSize, C.Data) << C.What;
    }
}

// Adds nothing to the fixture; the derived class gives the tests below their suite name.
class Sounds : public test::TSoundFixture {};

TEST_F(Sounds, SchemeSoundsPlayAndTheLaterOfTwoItemsForAnEventWins) {
    UseScheme({{"COPY", Deflated(MakeWave(100))}, {"PASTE", Deflated(MakeWave(50))}, {"COPY", Deflated(MakeWave(300))},
               {"NO_SUCH_EVENT", Deflated(MakeWave(10))}});
    ASSERT_TRUE(M().Scheme->Valid);
    // The repeated COPY and the unknown name both stay in Samples, so this is the number of items
    // in the file, not of events that can sound.
    EXPECT_EQ(M().Scheme->Samples.size(), 4u);
    M().PlayEvent(2320);
    M().PlayEvent(2340);
    M().PlayEvent(2360);   // no sound for cutting
    ASSERT_EQ(Output.Events(), (std::vector<int32_t>{2320, 2340}));
    // The two COPY waves differ in length so that the size tells which one played: 300 is the
    // later item, 100 would be the earlier one.
    EXPECT_EQ(Output.Played[0].Bytes, 300u);
    EXPECT_EQ(Output.Played[0].Format.SampleRate, 22050u);
    EXPECT_TRUE(M().HasSound(2320));
    // An event the scheme has no item for is reported as having no sound, which agrees with 2360
    // leaving no trace in the output above.
    EXPECT_FALSE(M().HasSound(2360));
}

// The four-byte tag is the smallest file that passes as a scheme. Having no items is a normal
// state: lookups return null and the container still exists.
TEST_F(Sounds, SchemeOfOnlyItsTagIsValidAndEmpty) {
    const std::string Path = Scratch.File("Empty.qsd");
    std::vector<uint8_t> Tag;
    test::SndPutLong(Tag, SoundSchemeTag);
    WriteFile(Path, BytesText(Tag));
    TSoundScheme Scheme(Path);
    EXPECT_TRUE(Scheme.Valid);
    EXPECT_TRUE(Scheme.Samples.empty());
    EXPECT_NE(Scheme.Container, nullptr);
    EXPECT_EQ(Scheme.FindSample(2320), nullptr);
}

TEST_F(Sounds, BareSchemeNameIsFoundInTheDocumentsDataFolder) {
    // The folder string is joined to the name directly, so it has to end with a separator.
    WriteFile(GetDataFolder(4) + "Mine.qsd", BytesText(MakeScheme({{"BOLD", Deflated(MakeWave(20))}})));
    TSoundScheme Scheme("Mine.qsd");
    EXPECT_TRUE(Scheme.Valid);
    EXPECT_NE(Scheme.FindSample(4200), nullptr);
}

TEST_F(Sounds, DamagedSchemeAsksAndNoForgetsTheFile) {
    const std::string Path = Scratch.File("Broken.qsd");
    std::vector<uint8_t> File = MakeScheme({{"COPY", Deflated(MakeWave(100))}});
    // The tag and the earlier bytes stay intact, so the damage shows only when the declared size
    // of the last element is compared with what is left of the file.
    File.resize(File.size() - 5);   // the last element runs past the end
    WriteFile(Path, BytesText(File));
    const std::string Question = "File \"" + Path +
                                 "\" is corrupted, or is not a valid data plugin.\rDo you wish to retain this data plugin and "
                                 "make another attempt later?";
    // Yes keeps the file name in the settings, so a later load can try the file again; No clears
    // it. In both cases an empty scheme takes the place of the damaged one.
    for (int Answer : {mrYes, mrNo}) {
        // The loop variable hides the fixture's method of the same name, hence the explicit
        // "this".
        this->Answer({Answer});
        // Set anew in each round, because loading may clear it.
        M().Settings.SoundScheme = Path;
        M().LoadScheme();
        ASSERT_EQ(QuestionTexts(), std::vector<std::string>{Question});
        EXPECT_EQ(Script->Questions[0].Buttons, mbsYesNo);
        // A rejected file still counts as loaded; the player goes on with the empty scheme.
        EXPECT_TRUE(M().SchemeLoaded);
        EXPECT_TRUE(M().Scheme->Valid);   // replaced by an empty one
        EXPECT_EQ(M().Settings.SoundScheme, Answer == mrYes ? Path : "");
        M().PlayEvent(2320);
        EXPECT_TRUE(Output.Played.empty());
    }
}

TEST_F(Sounds, DamagedOrOversizedPackedWaveIsSilentAndInflatedOnce) {
    std::vector<uint8_t> Cut = Deflated(MakeWave(4000));
    // Half of a packed stream: inflating starts well and then runs out of input.
    Cut.resize(Cut.size() / 2);
    // Zeros pack to very little, so the packed size gives no hint of the trouble. The limit has to
    // be applied to the inflated bytes, which here exceed it by 1000.
    std::vector<uint8_t> Huge(MaxInflatedWave + 1000, 0);
    UseScheme({{"BOLD", Cut}, {"ITALIC", Deflated(Huge)}, {"UNDERLINE", {1, 2, 3, 4}}, {"LEFT", Deflated(MakeWave(40))}});
    // In this order the ids are BOLD, ITALIC, UNDERLINE and LEFT. The three bad items come first,
    // which shows that a failure does not stop a later good one from playing.
    for (int32_t Id : {4200, 4220, 4240, 4000}) M().PlayEvent(Id);
    EXPECT_EQ(Output.Events(), std::vector<int32_t>{4000});
    // The sample keeps what it inflated: the same image on every call.
    TSoundSample* Left = M().Scheme->FindSample(4000);
    ASSERT_NE(Left, nullptr);
    // Compares addresses, not contents: equal bytes from a second inflation would not be enough.
    EXPECT_EQ(Left->GetWave().get(), Left->GetWave().get());
}

TEST_F(Sounds, DisabledEventNeverSoundsEvenWithItsOwnFile) {
    UseScheme({{"COPY", Deflated(MakeWave(10))}, {"TYPE_DEFAULTKEY", Deflated(MakeWave(10))}});
    // 20 bytes against the 10 of the scheme's wave, so that the size checked at the end tells
    // which source was used.
    M().Settings.SetCustomSound(2320, WriteWaveFile("copy.wav", 20));
    M().Settings.DisabledEvents = {2320, 12000};
    M().PlayEvent(2320);
    // HasSound takes the disabled list into account, so it answers false here although both a file
    // and a scheme item exist.
    EXPECT_FALSE(M().HasSound(2320));
    // Switching off "Keystroke" silences every typing sound.
    EXPECT_FALSE(M().KeySoundsEnabled());
    M().PlayEvent(12000);
    EXPECT_TRUE(Output.Played.empty());
    // Clearing the list is enough to bring the sounds back; the user's file was kept while the
    // event was disabled.
    M().Settings.DisabledEvents.clear();
    EXPECT_TRUE(M().KeySoundsEnabled());
    M().PlayEvent(2320);
    ASSERT_EQ(Output.Played.size(), 1u);
    EXPECT_EQ(Output.Played[0].Bytes, 20u);   // the user's file, not the scheme's
}

// Each file gets its own length, so the number of bytes played identifies the file. The typing ids
// 12100, 12209, 12300, 12400 and 12450 borrow the 12-byte file of 12000, and 13100 borrows that of
// 13000; 12460, 12470 and 12500 use their own.
TEST_F(Sounds, KeystrokeFileServesTheTypingEventsThatHaveNoneOfTheirOwn) {
    UseScheme({});
    TSoundSettings& S = M().Settings;
    S.SetCustomSound(12000, WriteWaveFile("key.wav", 12));
    S.SetCustomSound(12460, WriteWaveFile("over.wav", 14));
    S.SetCustomSound(12470, WriteWaveFile("caps.wav", 16));
    S.SetCustomSound(12500, WriteWaveFile("eol.wav", 18));
    S.SetCustomSound(13000, WriteWaveFile("click.wav", 20));
    S.SetCustomSound(12100, WriteWaveFile("a.wav", 22));   // a key's own entry is never reached
    const struct {
        int32_t Id;
        size_t Bytes;
    } Cases[] = {{12000, 12}, {12100, 12}, {12209, 12}, {12300, 12}, {12400, 12}, {12450, 12},
                 {12460, 14}, {12470, 16}, {12500, 18}, {13000, 20}, {13100, 20}};
    for (const auto& C : Cases) {
        // There are eleven cases. Without this the seventh sound would find six still playing and
        // be dropped.
        Output.FinishAll();   // room for the next: six sounds at most play at once
        Output.Played.clear();
        M().PlayEvent(C.Id);
        ASSERT_EQ(Output.Played.size(), 1u) << C.Id;
        EXPECT_EQ(Output.Played[0].Bytes, C.Bytes) << C.Id;
    }
    // The borrowing does not cover the whole number range: 12455 has no entry and gets an empty
    // path, although 12450 uses the keystroke file.
    EXPECT_EQ(S.GetCustomSound(12455), "");
    // A file that is gone plays nothing.
    S.SetCustomSound(4200, Scratch.File("gone.wav"));
    // With a missing file and no wave in memory there is nothing to fall back on, and PlayWave
    // reports false.
    EXPECT_FALSE(M().PlayWave(Scratch.File("gone.wav"), nullptr, 4200));
}

TEST_F(Sounds, HeldKeyDoesNotRestartItsSoundWhileItPlays) {
    UseScheme({{"DELETE", Deflated(MakeWave(10))}, {"TYPE_BREAK", Deflated(MakeWave(10))}});
    int32_t KeyDowns = 1;
    // The count is captured by reference: changing the local variable below is how the test turns
    // a first press into a repeat.
    SoundHooks().KeyDownCount = [&KeyDowns] { return KeyDowns; };
    // PlayEventSound reaches the player through this replaceable function, so it must be set
    // before the calls below; it is put back to null at the end of the test.
    EventSoundPlayer() = PlayEventSoundNow;
    PlayEventSound(2300);   // the first press
    KeyDowns = 2;           // the key repeats
    PlayEventSound(2300);
    PlayEventSound(2300);
    EXPECT_EQ(Output.Events(), std::vector<int32_t>{2300});
    // The key still counts as held (KeyDowns stays 2). What lets the next call sound is that the
    // previous sound has ended.
    Output.FinishAll();
    PlayEventSound(2300);   // the previous sound ended: the repeat sounds again
    EXPECT_EQ(Output.Events(), (std::vector<int32_t>{2300, 2300}));
    // Events that are not deletions, copies, pastes or breaks restart while held.
    UseScheme({{"BOLD", Deflated(MakeWave(10))}});
    PlayEventSound(4200);
    PlayEventSound(4200);
    const std::vector<int32_t> Events = Output.Events();
    EXPECT_EQ(std::count(Events.begin(), Events.end(), 4200), 2);
    EventSoundPlayer() = nullptr;
}

TEST_F(Sounds, WithSixPlayingOnlyTheEventsThatMustBeHeardStart) {
    UseScheme({{"BOLD", Deflated(MakeWave(10))}, {"AUTOCORRECT", Deflated(MakeWave(10))}});
    // Fills the six places with the same event, which also shows that an event may overlap itself
    // when no key is held.
    for (int I = 0; I < 6; ++I) M().PlayEvent(4200);
    EXPECT_EQ(M().PlayingCount(), 6);
    M().PlayEvent(4200);
    EXPECT_EQ(Output.Played.size(), 6u);
    // 2200 (AUTOCORRECT) starts beyond the limit, as the seventh sound, where BOLD was dropped
    // just before.
    M().PlayEvent(2200);
    EXPECT_EQ(Output.Played.size(), 7u);
    EXPECT_EQ(Output.Played.back().EventId, 2200);
    // Finished sounds make room again.
    Output.FinishAll();
    M().PlayEvent(4200);
    EXPECT_EQ(Output.Played.size(), 8u);
    // Played is a history and goes on growing, while PlayingCount covers sounds still running:
    // seven have finished, one is new.
    EXPECT_EQ(M().PlayingCount(), 1);
}

TEST_F(Sounds, SuspensionNestsAndShutDownSwitchSilencesEverything) {
    UseScheme({{"BOLD", Deflated(MakeWave(10))}});
    // Suspension is counted. Two suspends and one resume leave one outstanding, so the first
    // PlayEvent is silent; the second resume brings the count to zero.
    M().SuspendSounds();
    M().SuspendSounds();
    M().ResumeSounds();
    M().PlayEvent(4200);
    EXPECT_TRUE(Output.Played.empty());
    M().ResumeSounds();
    // The switch is looked up when an event plays, not once at the start: clearing the arguments
    // makes the same call sound again.
    CommandLineArgs = {"-sd"};
    M().PlayEvent(4200);
    EXPECT_TRUE(Output.Played.empty());
    CommandLineArgs.clear();
    M().PlayEvent(4200);
    EXPECT_EQ(Output.Played.size(), 1u);
}

TEST_F(Sounds, FailedStartSwitchesToOneSoundAtATime) {
    UseScheme({{"BOLD", Deflated(MakeWave(10))}, {"AUTOCORRECT", Deflated(MakeWave(10))}});
    // The next single start fails and later ones succeed. One PlayEvent therefore gives exactly
    // one entry in Played, from the second attempt.
    Output.FailStarts = 1;
    M().PlayEvent(4200);   // fails on the several-at-once road, then plays on the other
    EXPECT_TRUE(SoundStreamingOff());
    ASSERT_EQ(Output.Played.size(), 1u);
    M().PlayEvent(4200);   // a new sound stops the one that plays
    // Playing is a flag shared with the running voice, so the record shows that the first sound
    // was stopped.
    EXPECT_FALSE(*Output.Played[0].Playing);
    // A sound that must be heard whole keeps playing; the next one is dropped.
    M().KeepCurrentSound = true;
    // An empty path with a wave plays the wave from memory. While KeepCurrentSound is set and a
    // sound runs, the call returns false and leaves both the sound and the flag as they were.
    EXPECT_FALSE(M().PlayWave(std::string(), M().Scheme->GetWave(2200), 2200));
    EXPECT_TRUE(*Output.Played[1].Playing);
    EXPECT_TRUE(M().KeepCurrentSound);
    Output.FinishAll();
    EXPECT_TRUE(M().PlayWave(std::string(), M().Scheme->GetWave(2200), 2200));
    EXPECT_FALSE(M().KeepCurrentSound);   // cleared once the sound started
    // No device at all: silence, and no message.
    Output.FailStarts = 100;
    EXPECT_FALSE(M().PlayWave(std::string(), M().Scheme->GetWave(2200), 2200));
    EXPECT_TRUE(Script->Questions.empty());
}

TEST_F(Sounds, SynchronousSoundIsWaitedForWithinItsLimit) {
    UseScheme({{"EXIT", Deflated(MakeWave(10))}});
    // The limit is what ends the wait: the recording output does not finish a sound unless
    // FinishAll is called.
    M().SynchronousLimitMs = 200;
    // In this mode PlayEvent returns after the sound has ended or the limit has passed. A sound
    // still running at the limit is stopped, so it does not go on after the call.
    M().Asynchronous = false;
    M().PlayEvent(220);   // the recorded sound never ends by itself
    M().Asynchronous = true;
    ASSERT_EQ(Output.Played.size(), 1u);
    EXPECT_EQ(Output.WaitedMs, 200);
    EXPECT_FALSE(*Output.Played[0].Playing);   // stopped at the limit
}

TEST_F(Sounds, MessageEventsWithoutAnySoundAreSilent) {
    UseScheme({});
    // With an empty scheme and no user files these ids have nothing to play, and no substitute
    // sound reaches the output.
    for (int32_t Id = 1000; Id <= 1003; ++Id) M().PlayEvent(Id);
    EXPECT_TRUE(Output.Played.empty());
}

TEST_F(Sounds, SettingsRoundTripThroughBothStores) {
    TSoundSettings S;
    S.SoundScheme = "Basic.qsd";
    // Deliberately not in ascending order: the vectors are compared whole, so both stores must
    // keep the order. The path with a space below checks that it is stored unaltered.
    S.DisabledEvents = {12000, 4200, 15000};
    S.CustomSounds = {{Scratch.File("a b.wav"), 2320}, {"/x/key.wav", 12000}};
    const std::string Ini = Scratch.File("Sounds.ini");
    {
        TIniFile Out(Ini, true);
        Out.Prefix = "\\Software\\Quenvale Word Processor\\";
        S.Save(Out);
        // Save writes under subsections of the prefix and must leave the caller's prefix as it
        // found it, or whatever is stored next would land in the wrong section.
        EXPECT_EQ(Out.Prefix, "\\Software\\Quenvale Word Processor\\");
        Out.Commit();
    }
    const std::string Text = test::ReadFile(Ini);
    EXPECT_NE(Text.find("[\\Software\\Quenvale Word Processor\\Sounds\\Overrides]"), std::string::npos);
    TIniFile In(Ini, false);
    TSoundSettings FromIni;
    FromIni.Load(In);
    EXPECT_EQ(FromIni.SoundScheme, S.SoundScheme);
    EXPECT_EQ(FromIni.DisabledEvents, S.DisabledEvents);
    EXPECT_EQ(FromIni.CustomSounds, S.CustomSounds);

    TRegistryEx Reg(Scratch.File("Hive"));
    S.Save(Reg);
    Reg.Commit();
    // A second object on the same hive, opened after Commit: the values have to come from the
    // stored data and not from the memory of the first object.
    TRegistryEx RegIn(Scratch.File("Hive"));
    TSoundSettings FromReg;
    FromReg.Load(RegIn);
    EXPECT_EQ(FromReg.SoundScheme, S.SoundScheme);
    EXPECT_EQ(FromReg.DisabledEvents, S.DisabledEvents);
    EXPECT_EQ(FromReg.CustomSounds, S.CustomSounds);
}

TEST_F(Sounds, DamagedCountsAreCappedAndEmptyFilesSkipped) {
    // The file does not exist; the object starts empty and gets its contents from LoadText.
    TIniFile In(Scratch.File("none.ini"), false);
    In.LoadText("[\\Software\\Quenvale Word Processor\\Sounds\\Disabled Events]\r\nCount=2147483647\r\n0=4200\r\n1=4200\r\n"
                "[\\Software\\Quenvale Word Processor\\Sounds\\Overrides]\r\nCount=2000000000\r\n0=2320\r\nWav0=\r\n1=2340\r\n"
                "Wav1=/p.wav\r\n");
    TSoundSettings S;
    const auto Start = std::chrono::steady_clock::now();
    S.Load(In);
    // The counts claim about two thousand million entries while two exist in each section. A loop
    // that trusted them would run far beyond this bound.
    EXPECT_LT(std::chrono::steady_clock::now() - Start, std::chrono::seconds(2));
    // The two entries with 4200 become one, and the entries that are missing add nothing.
    EXPECT_EQ(S.DisabledEvents, std::vector<int32_t>{4200});
    // Entry 0 has an id but an empty path and is skipped without ending the loop, so entry 1 is
    // still read.
    EXPECT_EQ(S.CustomSounds, (std::vector<std::pair<std::string, int32_t>>{{"/p.wav", 2340}}));
    EXPECT_EQ(S.SoundScheme, "");
}

TEST_F(Sounds, BasicSchemeShipsTypewriterAndMessageSounds) {
    InstallBasicScheme();
    const std::string Path = GetDataFolder(4) + "Basic.qsd";
    ASSERT_TRUE(FileExists(Path));
    // An existing copy is the user's: never written over.
    WriteFile(Path, "mine");
    InstallBasicScheme();
    EXPECT_EQ(test::ReadFile(Path), "mine");
    const TPackedBlock Shipped = BasicSchemeResource();
    // The step before left "mine" in the file, which is no scheme; the shipped bytes have to be
    // put back before loading.
    WriteFile(Path, std::string(reinterpret_cast<const char*>(Shipped.Data), Shipped.Size));
    M().Settings.SoundScheme = "Basic.qsd";
    M().LoadScheme();
    for (const char* Name : {"TYPE_DEFAULTKEY", "TYPE_SPACE", "TYPE_BREAK", "WARNINGMSG", "ERRORMSG", "INFORMATIONMSG",
                             "CONFIRMATIONMSG"}) {
        TWaveBytes Wave = M().Scheme->GetWave(EventIdByName(Name));
        ASSERT_NE(Wave, nullptr) << Name;
        TWaveInfo Info;
        EXPECT_TRUE(ParseWave(Wave->data(), Wave->size(), Info)) << Name;
        EXPECT_GT(Info.DataSize, 1000u) << Name;
    }
    // Typing "a" sounds as a keystroke through the fallback of the document window.
    EXPECT_FALSE(M().HasSound(12100));
    EXPECT_TRUE(M().HasSound(12000));
}

TEST(SoundDevice, PlaysThroughTheDefaultOutputWhereThereIsOne) {
#ifdef QV_HAVE_MULTIMEDIA
    // A machine without an audio device skips the test instead of failing it.
    if (QMediaDevices::defaultAudioOutput().isNull()) GTEST_SKIP() << "no audio device";
    auto Image = std::make_shared<const std::vector<uint8_t>>(MakeWave(4410 * 2));   // a tenth of a second
    TWaveInfo Wave;
    ASSERT_TRUE(ParseWave(Image->data(), Image->size(), Wave));
    std::unique_ptr<TAudioVoice> Voice = AudioOutput().Start(Image, Wave, 0);
    if (!Voice) GTEST_SKIP() << "the device refused the sound";
    // The deadline keeps a stuck device from hanging the run. It is generous: 8820 bytes of 16-bit
    // mono are 4410 frames, 0.2 seconds at 22050 frames a second.
    const auto Start = std::chrono::steady_clock::now();
    while (Voice->Playing() && std::chrono::steady_clock::now() - Start < std::chrono::seconds(3)) AudioOutput().Wait(10);
    EXPECT_FALSE(Voice->Playing());
#else
    GTEST_SKIP() << "built without Qt Multimedia";
#endif
}

} // namespace QV_FILE_NS
} // namespace qv::test
