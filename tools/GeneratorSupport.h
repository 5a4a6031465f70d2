#pragma once
// What the build-time generators of tools/ share: reading an editable source
// (comments, blank lines, line numbers for errors), stopping the build with the
// file and line, writing a byte array into the generated C++ file, and writing
// that file only when its text changed.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

[[noreturn]] void GeneratorFail(const std::string& File, int Line, const std::string& Why) {
    std::fprintf(stderr, "%s:%d: %s\n", File.c_str(), Line, Why.c_str());
    std::exit(1);
}

// Lines of a source with the number of each, without a trailing CR, blank
// lines and comments (a line whose first character is "#").
std::vector<std::pair<int, std::string>> ReadSourceLines(const std::string& Path) {
    std::ifstream In(Path, std::ios::binary);
    if (!In)
        GeneratorFail(Path, 0, "cannot open");
    std::vector<std::pair<int, std::string>> Lines;
    std::string Line;
    int Number = 0;
    while (std::getline(In, Line)) {
        ++Number;
        if (!Line.empty() && Line.back() == '\r')
            Line.pop_back();
        if (Line.empty() || Line[0] == '#')
            continue;
        Lines.emplace_back(Number, Line);
    }
    return Lines;
}

// A 32-bit value, little-endian.
void PutLong(std::vector<uint8_t>& Out, uint32_t Value) {
    for (int I = 0; I < 4; ++I)
        Out.push_back(uint8_t(Value >> (8 * I)));
}

// "<Declaration> = {bytes,0};" with a terminating zero after the bytes.
void WriteByteArray(std::ostream& Out, const std::string& Declaration, const std::vector<uint8_t>& Bytes) {
    Out << Declaration << " = {";
    for (size_t I = 0; I < Bytes.size(); ++I) {
        if (I % 24 == 0)
            Out << "\n";
        Out << unsigned(Bytes[I]) << ",";
    }
    Out << "0};\n";
}

// Writes the text only when the file does not hold it already, so that an
// unchanged source rebuilds nothing. The exit code of the generator.
int WriteIfChanged(const std::string& Path, const std::string& Text) {
    {
        std::ifstream Old(Path, std::ios::binary);
        std::stringstream Existing;
        Existing << Old.rdbuf();
        if (Old && Existing.str() == Text)
            return 0;
    }
    std::ofstream File(Path, std::ios::binary | std::ios::trunc);
    File << Text;
    if (!File) {
        std::fprintf(stderr, "cannot write %s\n", Path.c_str());
        return 1;
    }
    return 0;
}

} // namespace
