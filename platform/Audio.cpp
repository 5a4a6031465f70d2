/*
 * Checks PCM wave images held in memory and plays them through the system's default audio device.
 * An image, for instance one loaded by ReadWaveFile, has to pass ParseWave first, because Start
 * relies on the sample offset, size and format found there. Start then hands back a voice that
 * plays on its own and can be polled or stopped, or null when the sound cannot be played.
 * AudioOutput chooses between an installed output and the built-in device one, which keeps its
 * device between sounds.
 */
#include "platform/Audio.h"

#include <QBuffer>
#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#ifdef QV_HAVE_MULTIMEDIA
#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QMediaDevices>
#endif

#include <algorithm>
#include <fstream>

namespace qv {

namespace {

// Builds the value byte by byte, lowest first, so neither the host's byte order nor the alignment
// of P matters. Four bytes must be readable at P.
uint32_t AudioLong(const uint8_t* P) {
    return uint32_t(P[0]) | uint32_t(P[1]) << 8 | uint32_t(P[2]) << 16 | uint32_t(P[3]) << 24;
}
uint16_t AudioWord(const uint8_t* P) { return uint16_t(P[0] | P[1] << 8); }

#ifdef QV_HAVE_MULTIMEDIA
// One sound on a sink of the default device, pulling its samples from the shared
// image without copying them.
class TSinkVoice : public TAudioVoice {
public:
    TSinkVoice(TWaveBytes Image, const TWaveInfo& Wave) : FImage(std::move(Image)) {
        // fromRawData only points into the image, so the samples stay valid just as long as FImage
        // holds it.
        FData = QByteArray::fromRawData(reinterpret_cast<const char*>(FImage->data() + Wave.DataOffset),
                                        qsizetype(Wave.DataSize));
        FBuffer.setData(FData);
    }
    ~TSinkVoice() override {
        if (FSink) FSink->stop();
    }
    bool Begin(const QAudioDevice& Device, const QAudioFormat& Format) {
        FSink = std::make_unique<QAudioSink>(Device, Format);
        if (!FBuffer.open(QIODevice::ReadOnly)) return false;
        FSink->start(&FBuffer);
        return FSink->error() == QAudio::NoError && FSink->state() != QAudio::StoppedState;
    }
    // An idle sink has merely run out of data for the moment; the sound counts as finished only
    // when the buffer has also been read to its end.
    bool Playing() override {
        if (!FSink) return false;
        const QAudio::State State = FSink->state();
        if (State == QAudio::StoppedState) return false;
        if (State == QAudio::IdleState && FBuffer.atEnd()) return false;
        return FSink->error() == QAudio::NoError;
    }
    void Stop() override {
        if (FSink) FSink->stop();
    }

private:
    // Members are destroyed in reverse order, so the sink goes first and the image last; the sink
    // reads from the buffer, and the buffer from the image's bytes.
    TWaveBytes FImage;
    QByteArray FData;
    QBuffer FBuffer;
    std::unique_ptr<QAudioSink> FSink;
};
#endif

class TDeviceOutput : public TAudioOutput {
public:
    std::unique_ptr<TAudioVoice> Start(const TWaveBytes& Image, const TWaveInfo& Wave, int32_t EventId) override {
#ifdef QV_HAVE_MULTIMEDIA
        if (!Image || !QCoreApplication::instance() || Wave.DataSize == 0) return nullptr;
        // Asking the audio system for its device costs more than a keystroke may:
        // without one, it is asked again only every few seconds.
        if (FDevice.isNull()) {
            // FAsked is invalid until the first request, so the first sound asks at once; after a
            // request that found no device, sounds within five seconds get null.
            if (FAsked.isValid() && FAsked.elapsed() < 5000) return nullptr;
            FAsked.start();
            FDevice = QMediaDevices::defaultAudioOutput();
            if (FDevice.isNull()) return nullptr;
        }
        const QAudioDevice& Device = FDevice;
        QAudioFormat Format;
        Format.setSampleRate(int(Wave.SampleRate));
        Format.setChannelCount(Wave.Channels);
        Format.setSampleFormat(Wave.BitsPerSample == 8 ? QAudioFormat::UInt8 : QAudioFormat::Int16);
        if (!Device.isFormatSupported(Format)) return nullptr;
        auto Voice = std::make_unique<TSinkVoice>(Image, Wave);
        if (!Voice->Begin(Device, Format)) {
            FDevice = QAudioDevice();   // gone, perhaps: asked again next time
            return nullptr;
        }
        return Voice;
#else
        return nullptr;
#endif
    }
    void Wait(int32_t Milliseconds) override {
        if (QCoreApplication::instance())
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, Milliseconds);
        QThread::msleep(unsigned(Milliseconds));
    }

private:
#ifdef QV_HAVE_MULTIMEDIA
    QAudioDevice FDevice;
    QElapsedTimer FAsked;
#endif
};

TAudioOutput*& InstalledOutput() {
    static TAudioOutput* Output = nullptr;
    return Output;
}

} // namespace

// Info is meaningful only when the answer is true, since a failure can leave it partly filled.
// True with a DataSize of 0 is possible; Start answers null for that.
bool ParseWave(const uint8_t* Image, size_t Size, TWaveInfo& Info) {
    Info = TWaveInfo{};
    if (!Image || Size < 12 || AudioLong(Image) != 0x46464952u /* RIFF */ || AudioLong(Image + 8) != 0x45564157u /* WAVE */)
        return false;
    // The RIFF size may claim less than the image holds, never more.
    const size_t End = std::min<size_t>(Size, size_t(AudioLong(Image + 4)) + 8);
    bool HaveFormat = false;
    size_t Position = 12;
    while (Position + 8 <= End) {
        const uint32_t Id = AudioLong(Image + Position);
        const size_t ChunkSize = AudioLong(Image + Position + 4);
        const size_t Body = Position + 8;
        const bool IsData = Id == 0x61746164u;   // "data"
        // The loop condition keeps Body at or below End, so the subtraction cannot wrap around.
        if (ChunkSize > End - Body) return false;   // a chunk past the end: damaged
        if (Id == 0x20746D66u) {   // "fmt "
            if (ChunkSize < 16) return false;
            const uint16_t Tag = AudioWord(Image + Body);
            Info.Channels = AudioWord(Image + Body + 2);
            Info.SampleRate = AudioLong(Image + Body + 4);
            const uint16_t BlockAlign = AudioWord(Image + Body + 12);
            Info.BitsPerSample = AudioWord(Image + Body + 14);
            if (Tag != 1 || (Info.Channels != 1 && Info.Channels != 2) ||
                (Info.BitsPerSample != 8 && Info.BitsPerSample != 16) || Info.SampleRate < 4000 ||
                Info.SampleRate > 192000 || BlockAlign != Info.Channels * Info.BitsPerSample / 8)
                return false;
            HaveFormat = true;
        } else if (IsData) {
            if (!HaveFormat) return false;
            // Only whole frames are kept: 16-bit stereo has 4-byte frames, so a chunk of 4098
            // bytes gives a DataSize of 4096.
            const size_t Frame = size_t(Info.Channels) * Info.BitsPerSample / 8;
            Info.DataOffset = Body;
            Info.DataSize = ChunkSize - ChunkSize % Frame;
            return true;
        }
        // Chunks start at even offsets: a 5-byte body at 20 is followed by a pad byte, and the
        // next chunk starts at 26.
        Position = Body + ChunkSize + (ChunkSize & 1);
    }
    return false;
}

TAudioOutput& AudioOutput() {
    static TDeviceOutput Device;
    return InstalledOutput() ? *InstalledOutput() : Device;
}

// The pointer is borrowed and never deleted here, so the output must outlive its use; null brings
// the device output back.
void SetAudioOutput(TAudioOutput* Output) { InstalledOutput() = Output; }

bool ReadWaveFile(const std::string& FileName, size_t MaxBytes, std::vector<uint8_t>& Bytes) {
    Bytes.clear();
    std::ifstream In(FileName, std::ios::binary);
    if (!In) return false;
    In.seekg(0, std::ios::end);
    const std::streamoff Length = In.tellg();
    // The limit is tested before the resize, so an oversized file costs no memory. An empty file
    // succeeds with no bytes, which ParseWave then rejects.
    if (Length < 0 || uint64_t(Length) > MaxBytes) return false;
    In.seekg(0);
    Bytes.resize(size_t(Length));
    return Length == 0 || bool(In.read(reinterpret_cast<char*>(Bytes.data()), Length));
}

} // namespace qv
