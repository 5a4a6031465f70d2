/*
 * Runs a real sound manager against a fake audio output, on sound data built byte by byte.
 * UseScheme takes packed waves through MakeScheme into a scratch file, names that file in the
 * manager's settings and has it loaded. When the manager then plays something, its call arrives in
 * Output.Start, and the test reads the result from Played. A record there and the voice handed to
 * the manager share one flag, so a sound ended on either side is ended for both. The manager lives
 * from SetUp to TearDown, and M() and UseScheme may be used just in between.
 */
#pragma once
// Sound tests never need a device: TRecordingOutput stands in for the audio
// output and records every sound started (event, bytes, format); its voices play
// until the test ends them. MakeWave and MakeScheme build wave images and scheme
// files in memory.
#include "platform/Audio.h"
#include "shell/Sounds.h"
#include "tests/shell/ShellTestSupport.h"

#include <zlib.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qv::test {

class TRecordingOutput : public TAudioOutput {
public:
    struct TPlayed {
        int32_t EventId = 0;
        size_t Bytes = 0;
        TWaveInfo Format;
        std::shared_ptr<bool> Playing;
    };
    std::vector<TPlayed> Played;
    int FailStarts = 0;         // the next starts that fail (no device)
    // The sum of all waits asked for. Nothing sleeps, so tests of waiting code take no time.
    int32_t WaitedMs = 0;

    class TVoice : public TAudioVoice {
    public:
        explicit TVoice(std::shared_ptr<bool> P) : FPlaying(std::move(P)) {}
        bool Playing() override { return *FPlaying; }
        void Stop() override { *FPlaying = false; }

    private:
        // Shared ownership, so that the voice and the record in Played may go in either order.
        std::shared_ptr<bool> FPlaying;
    };

    std::unique_ptr<TAudioVoice> Start(const TWaveBytes& Image, const TWaveInfo& Wave, int32_t EventId) override {
        // A failing start returns null and leaves no record: with FailStarts at 2, two calls fail
        // and the third is the first entry in Played.
        if (FailStarts > 0) {
            --FailStarts;
            return nullptr;
        }
        auto Flag = std::make_shared<bool>(true);
        // Bytes comes from the parsed wave description, not from the length of Image, which
        // includes the headers.
        Played.push_back({EventId, Wave.DataSize, Wave, Flag});
        return std::make_unique<TVoice>(Flag);
    }
    void Wait(int32_t Milliseconds) override { WaitedMs += Milliseconds; }

    std::vector<int32_t> Events() const {
        std::vector<int32_t> Out;
        for (const TPlayed& P : Played) Out.push_back(P.EventId);
        return Out;
    }
    // The records stay, so Events() gives the same list afterwards.
    void FinishAll() {
        for (TPlayed& P : Played) *P.Playing = false;
    }
};

// Low byte first, whatever the machine's own order: 0x12345678 is written as 78 56 34 12.
inline void SndPutLong(std::vector<uint8_t>& Out, uint32_t V) {
    for (int I = 0; I < 4; ++I) Out.push_back(uint8_t(V >> (8 * I)));
}
inline void SndPutWord(std::vector<uint8_t>& Out, uint16_t V) {
    Out.push_back(uint8_t(V));
    Out.push_back(uint8_t(V >> 8));
}
// Copies exactly four characters and no terminator, so a shorter tag needs padding, as in "fmt ".
inline void SndPutTag(std::vector<uint8_t>& Out, const char* Tag) { Out.insert(Out.end(), Tag, Tag + 4); }

// A PCM wave of DataBytes bytes of samples.
inline std::vector<uint8_t> MakeWave(size_t DataBytes, uint16_t Channels = 1, uint16_t Bits = 16, uint32_t Rate = 22050,
                                     uint16_t FormatTag = 1) {
    std::vector<uint8_t> W;
    SndPutTag(W, "RIFF");
    // Counts what follows the first eight bytes: 4 for "WAVE", 24 for the format chunk, 8 for the
    // data header and the samples. Ten sample bytes give 46 here and an image of 54.
    SndPutLong(W, uint32_t(36 + DataBytes));
    SndPutTag(W, "WAVE");
    SndPutTag(W, "fmt ");
    SndPutLong(W, 16);
    SndPutWord(W, FormatTag);
    SndPutWord(W, Channels);
    SndPutLong(W, Rate);
    // Bytes per second, multiplied before dividing: 22050 * 1 * 16 / 8 is 44100.
    SndPutLong(W, Rate * Channels * Bits / 8);
    SndPutWord(W, uint16_t(Channels * Bits / 8));
    SndPutWord(W, Bits);
    SndPutTag(W, "data");
    SndPutLong(W, uint32_t(DataBytes));
    for (size_t I = 0; I < DataBytes; ++I) W.push_back(uint8_t(I * 7));
    return W;
}

// The buffer starts at zlib's upper limit; compress2 puts the true length into Size, and the
// resize cuts off the unused tail, which would otherwise become part of the scheme item.
inline std::vector<uint8_t> Deflated(const std::vector<uint8_t>& Bytes) {
    uLongf Size = compressBound(uLong(Bytes.size()));
    std::vector<uint8_t> Out(Size);
    compress2(Out.data(), &Size, Bytes.data(), uLong(Bytes.size()), 6);
    Out.resize(Size);
    return Out;
}

// The length covers the two bytes after it, the name and the data, but not its own four: "EVENT"
// with "COPY" gives 2 + 5 + 4 = 11, or 15 bytes in all. The name's length has one byte, so 255
// characters are the limit.
inline void SndPutElement(std::vector<uint8_t>& Out, const std::string& Name, const std::vector<uint8_t>& Data) {
    SndPutLong(Out, uint32_t(2 + Name.size() + Data.size()));
    Out.push_back(0);
    Out.push_back(uint8_t(Name.size()));
    Out.insert(Out.end(), Name.begin(), Name.end());
    Out.insert(Out.end(), Data.begin(), Data.end());
}

// A scheme file: one SOUND item for each (event name, packed wave).
inline std::vector<uint8_t> MakeScheme(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& Sounds) {
    std::vector<uint8_t> File;
    SndPutLong(File, SoundSchemeTag);
    for (const auto& [Name, Packed] : Sounds) {
        // Elements nest: the finished EVENT and WAVE elements, one after the other, are the data
        // of the SOUND element.
        std::vector<uint8_t> Item;
        SndPutElement(Item, "EVENT", std::vector<uint8_t>(Name.begin(), Name.end()));
        SndPutElement(Item, "WAVE", Packed);
        SndPutElement(File, "SOUND", Item);
    }
    return File;
}

inline std::string BytesText(const std::vector<uint8_t>& B) { return std::string(B.begin(), B.end()); }

// Scratch folders, a recording output and a fresh sound manager; everything put
// back afterwards.
class TSoundFixture : public TShellFixture {
protected:
    TRecordingOutput Output;
    void SetUp() override {
        TShellFixture::SetUp();
        // Set before the manager is created, so that it never meets a real device.
        SetAudioOutput(&Output);
        SoundStreamingOff() = false;
        CreateSoundManager();
    }
    void TearDown() override {
        // The manager goes first, while the output its voices came from is still there; then the
        // global pointer is cleared before Output itself is destroyed with the fixture.
        FreeSoundManager();
        SetAudioOutput(nullptr);
        SoundStreamingOff() = false;
        SoundHooks() = TSoundHooks{};
        TShellFixture::TearDown();
    }
    TSoundManager& M() { return *SoundManager(); }
    // Writes a scheme into the scratch folder and makes it the manager's.
    std::string UseScheme(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& Sounds,
                          const std::string& Name = "Test.qsd") {
        const std::string Path = Scratch.File(Name);
        WriteFile(Path, BytesText(MakeScheme(Sounds)));
        M().Settings.SoundScheme = Path;
        // LoadScheme is given no path and goes by the settings, so the file and the setting must
        // both be ready by now.
        M().LoadScheme();
        return Path;
    }
    std::string WriteWaveFile(const std::string& Name, size_t DataBytes) {
        const std::string Path = Scratch.File(Name);
        WriteFile(Path, BytesText(MakeWave(DataBytes)));
        return Path;
    }
};

} // namespace qv::test
