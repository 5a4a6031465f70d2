// The cost of an event sound on the user-interface thread once its sample is
// decoded: PlayEventSound of a keystroke with the basic scheme loaded, the
// output a stand-in that accepts every sound at once (the device's own start-up
// runs in the audio system, not in this call). Each sample inflates once, so
// every call after the first only looks up, checks and hands over the wave.
#include "foundation/DialogSupport.h"
#include "foundation/Files.h"
#include "platform/Audio.h"
#include "platform/WinApi.h"
#include "shell/Sounds.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

namespace {

using namespace qv;

class TAcceptingOutput : public TAudioOutput {
public:
    class TVoice : public TAudioVoice {
    public:
        bool Playing() override { return false; }
        void Stop() override {}
    };
    std::unique_ptr<TAudioVoice> Start(const TWaveBytes&, const TWaveInfo&, int32_t) override {
        return std::make_unique<TVoice>();
    }
    void Wait(int32_t) override {}
};

void BM_PlayEventSound_Keystroke(benchmark::State& State) {
    TAcceptingOutput Output;
    SetAudioOutput(&Output);
    const std::string File = "/tmp/qv-bench-basic-" + std::to_string(GetTickCount31()) + ".qsd";
    const TPackedBlock Scheme = BasicSchemeResource();
    WriteFileAtomic(File, Scheme.Data, Scheme.Size);
    CreateSoundManager();
    SoundManager()->Settings.SoundScheme = File;
    EventSoundPlayer() = PlayEventSoundNow;
    PlayEventSound(12000);   // loads the scheme and inflates the sample
    for (auto _ : State) PlayEventSound(12000);
    EventSoundPlayer() = nullptr;
    FreeSoundManager();
    SetAudioOutput(nullptr);
    std::remove(File.c_str());
}
BENCHMARK(BM_PlayEventSound_Keystroke)->Unit(benchmark::kMicrosecond);

} // namespace
