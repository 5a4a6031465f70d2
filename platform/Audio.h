#pragma once
// Playing wave sounds. The program's sounds are RIFF WAVE images held in memory;
// this layer checks them and hands their samples to an audio output. The output
// is an interface so that tests record what would have played: the real one plays
// each sound on a sink of the default audio device and, when there is no device
// or the device refuses the format, plays nothing and reports failure quietly.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qv {

// What a checked wave holds: plain PCM of 8 or 16 bits, one or two channels.
struct TWaveInfo {
    uint32_t SampleRate = 0;
    uint16_t Channels = 0;
    uint16_t BitsPerSample = 0;
    size_t DataOffset = 0;   // the samples: whole frames inside the image
    size_t DataSize = 0;
};

// Checks a RIFF WAVE image: every chunk lies inside the image, a "fmt " chunk of
// plain PCM (8 or 16 bits, 1 or 2 channels, 4000-192000 frames a second, a
// matching block size) comes before the "data" chunk. False for anything else.
// A last partial frame of the data is left out.
bool ParseWave(const uint8_t* Image, size_t Size, TWaveInfo& Info);

// The wave bytes a sound plays from, shared so that a sound still playing keeps
// them alive when the scheme that made them goes.
using TWaveBytes = std::shared_ptr<const std::vector<uint8_t>>;

// One sound started on an output.
class TAudioVoice {
public:
    virtual ~TAudioVoice() = default;
    virtual bool Playing() = 0;
    virtual void Stop() = 0;
};

class TAudioOutput {
public:
    virtual ~TAudioOutput() = default;
    // Starts the checked wave; nullptr when the output cannot play it (no device,
    // a format the device refuses). EventId is what the sound was started for.
    virtual std::unique_ptr<TAudioVoice> Start(const TWaveBytes& Image, const TWaveInfo& Wave, int32_t EventId) = 0;
    // Lets the output do its work while a caller waits for a sound to end.
    virtual void Wait(int32_t Milliseconds) = 0;
};

// The output sounds go to: the default audio device unless a test installed its own.
TAudioOutput& AudioOutput();
// Installs an output (not owned) in place of the device; nullptr restores the device.
void SetAudioOutput(TAudioOutput* Output);

// Reads a whole file into memory; false when it cannot be read or is larger than
// MaxBytes.
bool ReadWaveFile(const std::string& FileName, size_t MaxBytes, std::vector<uint8_t>& Bytes);

} // namespace qv
