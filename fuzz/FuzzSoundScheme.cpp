// Sound schemes: the input as a scheme file (the container, its SOUND items,
// each sample's inflation) with every usable sample's wave checked, and the
// input itself as a wave image. Nothing may be played or shown.
#include "foundation/Feedback.h"
#include "foundation/MsgBox.h"
#include "platform/Audio.h"
#include "shell/Sounds.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    using namespace qv;
    TWaveInfo Wave;
    ParseWave(Data, Size, Wave);
    static const std::string File = "/tmp/qv-fuzz-scheme-" + std::to_string(getpid()) + ".qsd";
    {
        std::ofstream Out(File, std::ios::binary | std::ios::trunc);
        Out.write(reinterpret_cast<const char*>(Data), std::streamsize(Size));
    }
    // The container reports a damaged file: not here.
    static const bool Quiet = [] {
        TFeedbackHandlers Silent;
        Silent.Error = [](const std::string&) {};
        SetFeedbackHandlers(Silent);
        MessageBoxesSuppressed = true;
        return true;
    }();
    (void)Quiet;
    {
        TSoundScheme Scheme(File);
        for (const auto& Sample : Scheme.Samples) {
            if (Sample->EventId < 0) continue;
            if (TWaveBytes Image = Sample->GetWave()) ParseWave(Image->data(), Image->size(), Wave);
        }
    }
    std::remove(File.c_str());
    return 0;
}
