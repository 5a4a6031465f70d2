// Build-time generator of the shell's built-in resources. Reads the editable
// sources under resources/shell/ and writes one C++ file holding:
//   EventNames.txt  ->  "EVENTNAMES"  (id, tab, text)
//   HelpIndex.txt   ->  "HELPINDEX"   (id or first-last, tab, page; one entry per id)
//     both packed id-text blocks: a count N, N ascending ids, N descriptors
//     (bits 0-9 length, 10-31 offset from the block start), the texts;
//   the sound scheme "Basic.qsd": typewriter and message sounds synthesised here
//     (no recordings), each a 16-bit mono RIFF WAVE packed with zlib, in the
//     data-plugin container (tag 0xAFE54C04, elements: length, kind, name, data).
// Usage: GenShellResources <resources/shell folder> <output .cpp> [<Basic.qsd to write>]
#include "GeneratorSupport.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <map>

namespace {

uint32_t ParseId(const std::string& Path, int Line, const std::string& Text) {
    char* End = nullptr;
    unsigned long Value = std::strtoul(Text.c_str(), &End, 10);
    if (Text.empty() || *End != 0 || Value > 0x7FFFFFFFul)
        GeneratorFail(Path, Line, "not an id: " + Text);
    return uint32_t(Value);
}

std::vector<uint8_t> PackTexts(const std::string& Path, const std::map<uint32_t, std::string>& Texts) {
    std::vector<uint8_t> Out;
    uint32_t N = uint32_t(Texts.size());
    PutLong(Out, N);
    for (auto& Entry : Texts)
        PutLong(Out, Entry.first);
    uint32_t Offset = 4 + 8 * N;
    for (auto& Entry : Texts) {
        if (Offset >= (1u << 22))
            GeneratorFail(Path, 0, "texts too long for the descriptor");
        PutLong(Out, uint32_t(Entry.second.size()) | (Offset << 10));
        Offset += uint32_t(Entry.second.size());
    }
    for (auto& Entry : Texts)
        Out.insert(Out.end(), Entry.second.begin(), Entry.second.end());
    return Out;
}

// "ids<TAB>text" lines; ids is one id or "first-last" when Ranges.
std::vector<uint8_t> PackSource(const std::string& Path, bool Ranges) {
    std::map<uint32_t, std::string> Texts;
    for (auto& [Line, Text] : ReadSourceLines(Path)) {
        size_t Tab = Text.find('\t');
        if (Tab == std::string::npos)
            GeneratorFail(Path, Line, "expected id, tab, text");
        std::string Ids = Text.substr(0, Tab), Value = Text.substr(Tab + 1);
        if (Value.empty() || Value.size() > 1023)
            GeneratorFail(Path, Line, "empty text or longer than 1023 bytes");
        uint32_t First, Last;
        size_t Dash = Ids.find('-');
        if (Dash != std::string::npos && Ranges) {
            First = ParseId(Path, Line, Ids.substr(0, Dash));
            Last = ParseId(Path, Line, Ids.substr(Dash + 1));
            if (Last < First || Last - First > 100)
                GeneratorFail(Path, Line, "bad range");
        } else {
            First = Last = ParseId(Path, Line, Ids);
        }
        for (uint32_t Id = First; Id <= Last; ++Id)
            if (!Texts.emplace(Id, Value).second)
                GeneratorFail(Path, Line, "id given twice");
    }
    return PackTexts(Path, Texts);
}

// ---------------------------------------------------------------------------
// Sounds made from sines, decays and a fixed noise sequence.

constexpr int Rate = 22050;
constexpr double Pi = 3.14159265358979323846;

struct TNoise {
    uint32_t State = 12345;
    double Next() {
        State = State * 1664525u + 1013904223u;
        return double(State >> 8) / double(1u << 24) * 2.0 - 1.0;
    }
};

using TSamples = std::vector<double>;

TSamples Silence(double Seconds) { return TSamples(size_t(Seconds * Rate), 0.0); }

// Adds Other into Into starting at Seconds.
void Mix(TSamples& Into, const TSamples& Other, double Seconds, double Gain) {
    size_t Start = size_t(Seconds * Rate);
    if (Into.size() < Start + Other.size())
        Into.resize(Start + Other.size(), 0.0);
    for (size_t I = 0; I < Other.size(); ++I)
        Into[Start + I] += Gain * Other[I];
}

// A struck click: noise through a one-pole low-pass with a fast decay, plus a
// low body tone.
TSamples Click(double Seconds, double NoiseDecay, double Body, double BodyDecay, double Brightness, uint32_t Seed) {
    TNoise Noise;
    Noise.State = Seed;
    TSamples S(size_t(Seconds * Rate));
    double Low = 0;
    for (size_t I = 0; I < S.size(); ++I) {
        double T = double(I) / Rate;
        Low += Brightness * (Noise.Next() - Low);
        S[I] = Low * std::exp(-T / NoiseDecay) + 0.6 * std::sin(2 * Pi * Body * T) * std::exp(-T / BodyDecay);
    }
    return S;
}

// A tone with a few partials, a soft attack and an exponential decay.
TSamples Tone(double Seconds, double Frequency, double Decay, std::initializer_list<double> Partials) {
    TSamples S(size_t(Seconds * Rate));
    for (size_t I = 0; I < S.size(); ++I) {
        double T = double(I) / Rate;
        double V = 0;
        int K = 1;
        for (double Gain : Partials)
            V += Gain * std::sin(2 * Pi * Frequency * K++ * T);
        double Attack = std::min(1.0, T / 0.004);
        double Release = std::min(1.0, (Seconds - T) / 0.01);
        S[I] = V * Attack * Release * std::exp(-T / Decay);
    }
    return S;
}

std::vector<uint8_t> WaveImage(const TSamples& Samples) {
    double Peak = 1e-9;
    for (double V : Samples)
        Peak = std::max(Peak, std::fabs(V));
    std::vector<uint8_t> Data;
    for (double V : Samples) {
        int Value = int(std::lround(V / Peak * 0.7 * 32767));
        Data.push_back(uint8_t(Value & 0xFF));
        Data.push_back(uint8_t((Value >> 8) & 0xFF));
    }
    std::vector<uint8_t> Out = {'R', 'I', 'F', 'F'};
    PutLong(Out, uint32_t(36 + Data.size()));
    for (char C : std::string("WAVEfmt "))
        Out.push_back(uint8_t(C));
    PutLong(Out, 16);
    Out.push_back(1), Out.push_back(0);   // PCM
    Out.push_back(1), Out.push_back(0);   // mono
    PutLong(Out, Rate);
    PutLong(Out, Rate * 2);
    Out.push_back(2), Out.push_back(0);
    Out.push_back(16), Out.push_back(0);
    for (char C : std::string("data"))
        Out.push_back(uint8_t(C));
    PutLong(Out, uint32_t(Data.size()));
    Out.insert(Out.end(), Data.begin(), Data.end());
    return Out;
}

std::vector<uint8_t> Packed(const std::vector<uint8_t>& Bytes) {
    uLongf Size = compressBound(uLong(Bytes.size()));
    std::vector<uint8_t> Out(Size);
    if (compress2(Out.data(), &Size, Bytes.data(), uLong(Bytes.size()), 9) != Z_OK)
        GeneratorFail("Basic.qsd", 0, "cannot pack a sound");
    Out.resize(Size);
    return Out;
}

void PutElement(std::vector<uint8_t>& Out, const std::string& Name, const std::vector<uint8_t>& Data) {
    PutLong(Out, uint32_t(2 + Name.size() + Data.size()));
    Out.push_back(0);   // kind
    Out.push_back(uint8_t(Name.size()));
    Out.insert(Out.end(), Name.begin(), Name.end());
    Out.insert(Out.end(), Data.begin(), Data.end());
}

std::vector<uint8_t> BasicScheme() {
    std::map<std::string, TSamples> Sounds;
    // A key: the type bar's strike on the platen and the key's return a moment later.
    TSamples Key = Click(0.05, 0.004, 170, 0.010, 0.55, 101);
    Mix(Key, Click(0.03, 0.003, 240, 0.006, 0.35, 202), 0.014, 0.35);
    Sounds["TYPE_DEFAULTKEY"] = Key;
    // The space bar: a duller, lower knock.
    TSamples Space = Click(0.07, 0.006, 110, 0.016, 0.25, 303);
    Mix(Space, Click(0.04, 0.004, 150, 0.01, 0.2, 404), 0.02, 0.3);
    Sounds["TYPE_SPACE"] = Space;
    // The carriage return: the ratchet of the lever, then the carriage's stop.
    TSamples Return = Silence(0.02);
    for (int I = 0; I < 7; ++I)
        Mix(Return, Click(0.02, 0.002, 900, 0.003, 0.8, 500 + uint32_t(I)), 0.02 + 0.028 * I, 0.5);
    Mix(Return, Click(0.09, 0.008, 95, 0.025, 0.3, 777), 0.23, 1.0);
    Sounds["TYPE_BREAK"] = Return;
    // The margin bell.
    Sounds["TYPE_ENDOFLINE_WARNING"] = Tone(0.6, 1568, 0.18, {1.0, 0.0, 0.35, 0.0, 0.12});
    // The four message boxes.
    TSamples Warning = Tone(0.13, 880, 0.2, {1.0, 0.3, 0.1});
    Mix(Warning, Tone(0.16, 660, 0.2, {1.0, 0.3, 0.1}), 0.14, 1.0);
    Sounds["WARNINGMSG"] = Warning;
    Sounds["ERRORMSG"] = Tone(0.28, 196, 0.3, {1.0, 0.0, 0.33, 0.0, 0.2, 0.0, 0.14});
    Sounds["INFORMATIONMSG"] = Tone(0.4, 1047, 0.12, {1.0, 0.2, 0.05});
    TSamples Question = Tone(0.12, 660, 0.2, {1.0, 0.2});
    Mix(Question, Tone(0.18, 990, 0.15, {1.0, 0.2}), 0.12, 0.9);
    Sounds["CONFIRMATIONMSG"] = Question;

    std::vector<uint8_t> File;
    PutLong(File, 0xAFE54C04u);
    for (auto& [Name, Samples] : Sounds) {
        std::vector<uint8_t> Item;
        PutElement(Item, "EVENT", std::vector<uint8_t>(Name.begin(), Name.end()));
        PutElement(Item, "WAVE", Packed(WaveImage(Samples)));
        PutElement(File, "SOUND", Item);
    }
    return File;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: GenShellResources <resources/shell folder> <output .cpp> [<Basic.qsd>]\n");
        return 2;
    }
    const std::string Folder = std::string(argv[1]) + "/";
    std::vector<uint8_t> Scheme = BasicScheme();
    std::ostringstream Out;
    Out << "// Generated by tools/GenShellResources.cpp from resources/shell/. Do not edit.\n"
           "#include \"shell/Sounds.h\"\nnamespace qv {\nnamespace {\n";
    WriteByteArray(Out, "const uint8_t EventNamesData[]", PackSource(Folder + "EventNames.txt", false));
    WriteByteArray(Out, "const uint8_t HelpIndexData[]", PackSource(Folder + "HelpIndex.txt", true));
    WriteByteArray(Out, "const uint8_t BasicSchemeData[]", Scheme);
    Out << "} // namespace\n"
           "TPackedBlock EventNamesResource() { return {EventNamesData, sizeof(EventNamesData) - 1}; }\n"
           "TPackedBlock HelpIndexResource() { return {HelpIndexData, sizeof(HelpIndexData) - 1}; }\n"
           "TPackedBlock BasicSchemeResource() { return {BasicSchemeData, sizeof(BasicSchemeData) - 1}; }\n"
           "} // namespace qv\n";
    if (argc > 3) {
        std::ofstream File(argv[3], std::ios::binary | std::ios::trunc);
        File.write(reinterpret_cast<const char*>(Scheme.data()), std::streamsize(Scheme.size()));
    }
    return WriteIfChanged(argv[2], Out.str());
}
