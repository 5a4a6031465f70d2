// Builds the hyphenation module "Hyphenation.dat" at build time.
//
//   GenHyphenation OUT.dat LANG PATTERNS.dic [WORDS] [LANG PATTERNS.dic [WORDS]] ...
//
// Each language block takes the standard patterns of a hyphenation pattern file
// (the encoding line, the minimum settings, comments and non-standard patterns
// are left out; text in code page 1252) and, when a word list is given, every
// word of it (lower case) with the break mask the pattern file's own
// hyphenation library gives it with the same minimums, so that common words
// break as the patterns intend.
#include <hyphen.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// First four bytes of the output. Block offsets count from the start of the file, so the first
// block begins at offset 4.
constexpr uint32_t Tag = 0xAA07C3D2;
// The most leading characters one count character can take over ("0" + 41 = "Y").
constexpr size_t MaxShared = 41;

std::string ReadAll(const std::string& Path) {
    std::ifstream In(Path, std::ios::binary);
    if (!In) throw std::runtime_error("cannot read " + Path);
    std::ostringstream S;
    S << In.rdbuf();
    return S.str();
}

// UTF-8 to code page 1252 for Latin-1 letters; false for anything else.
bool Utf8To1252(const std::string& In, std::string& Out) {
    Out.clear();
    for (size_t I = 0; I < In.size();) {
        const auto C = uint8_t(In[I]);
        if (C < 0x80) {
            Out.push_back(char(C));
            ++I;
        } else if ((C & 0xE0) == 0xC0 && I + 1 < In.size()) {
            // Joins the low five bits of the lead byte with the low six of the next: C3 A9 gives
            // (3 << 6) | 0x29 = 0xE9.
            const uint32_t U = ((C & 0x1Fu) << 6) | (uint8_t(In[I + 1]) & 0x3Fu);
            // From 0xC0 to 0xFF, Unicode and code page 1252 share the same numbers, so the value
            // can be stored as a byte without a table.
            if (U < 0xC0 || U > 0xFF) return false;
            Out.push_back(char(U));
            I += 2;
        } else {
            return false;
        }
    }
    return true;
}

std::string Lower1252(std::string S) {
    for (char& Ch : S) {
        const auto C = uint8_t(Ch);
        // Capitals and small letters lie 32 apart in both ranges. 215 is the multiplication sign
        // and has no small form.
        if ((C >= 'A' && C <= 'Z') || (C >= 192 && C <= 222 && C != 215)) Ch = char(C + 32);
    }
    return S;
}

// Expects lowered text: 223 is the sharp s, where the accented small letters begin, and 247 is the
// division sign.
bool IsWordLetter(uint8_t C) { return (C >= 'a' && C <= 'z') || (C >= 223 && C != 247); }

// Writes the low byte first whatever the build machine's byte order, so the module is the same
// everywhere.
void PutU32(std::string& S, uint32_t V) {
    for (int I = 0; I < 4; ++I) S.push_back(char((V >> (8 * I)) & 0xFF));
}

// Reads the number after the first occurrence of Name in the pattern text. A missing setting gives
// Default; a zero or unreadable one gives 1.
int MinimumOf(const std::string& Patterns, const char* Name, int Default) {
    const size_t At = Patterns.find(Name);
    if (At == std::string::npos) return Default;
    return std::max(1, std::atoi(Patterns.c_str() + At + std::strlen(Name)));
}

// Returns one compressed block. Unpacked, it holds the pattern length and patterns, the word text
// length and words, then the word count and break masks. Without a word list the last parts are
// still written, with zero length and count, so the layout does not change.
std::string BuildBlock(const std::string& PatternPath, const std::string& WordsPath) {
    const std::string Source = ReadAll(PatternPath);
    std::istringstream Lines(Source);
    std::string Line, PatternText;
    bool First = true;
    size_t Count = 0;
    while (std::getline(Lines, Line)) {
        if (!Line.empty() && Line.back() == '\r') Line.pop_back();
        if (First) {   // the encoding line
            First = false;
            continue;
        }
        if (Line.empty() || Line[0] == '%' || Line[0] == '#' || Line.find('/') != std::string::npos) continue;
        if (std::isupper(uint8_t(Line[0]))) continue;   // LEFTHYPHENMIN, NOHYPHEN and the like
        std::string Converted;
        // A pattern with a letter outside the convertible range is dropped whole, as the text
        // cannot express it.
        if (!Utf8To1252(Line, Converted) || Converted.find(' ') != std::string::npos) continue;
        PatternText += Converted + "\n";
        ++Count;
    }

    std::string WordText, Masks;
    size_t WordCount = 0;
    if (!WordsPath.empty()) {
        // The library loads the pattern file itself, not the filtered PatternText, so the rules
        // left out above can still shape the masks.
        HyphenDict* Dict = hnj_hyphen_load(PatternPath.c_str());
        if (!Dict) throw std::runtime_error("cannot load " + PatternPath);
        const int Left = MinimumOf(Source, "LEFTHYPHENMIN", 2), Right = MinimumOf(Source, "RIGHTHYPHENMIN", 3);
        // The set merges words that become equal after lowering and keeps them sorted, which puts
        // words with common beginnings next to each other for the prefix sharing below.
        std::set<std::string> Words;
        std::istringstream List(ReadAll(WordsPath));
        while (std::getline(List, Line)) {
            std::string W;
            if (!Utf8To1252(Line, W) || W.empty()) continue;
            W = Lower1252(W);
            if (std::all_of(W.begin(), W.end(), [](char C) { return IsWordLetter(uint8_t(C)); })) Words.insert(W);
        }
        std::string Previous;
        for (const std::string& W : Words) {
            // The library reads UTF-8 words.
            std::string U;
            for (char Ch : W) {
                const auto C = uint8_t(Ch);
                if (C < 0x80) U.push_back(char(C));
                else {
                    U.push_back(char(0xC0 | (C >> 6)));
                    U.push_back(char(0x80 | (C & 0x3F)));
                }
            }
            // The library needs a buffer five bytes longer than the word.
            std::vector<char> Hyphens(U.size() + 5, '0');
            char** Rep = nullptr;
            int* Pos = nullptr;
            int* Cut = nullptr;
            // The minimums are passed twice: once for the ends of the word and once for the parts
            // of a compound.
            const int Rc = hnj_hyphen_hyphenate3(Dict, U.c_str(), int(U.size()), Hyphens.data(), nullptr, &Rep, &Pos,
                                                 &Cut, Left, Right, Left, Right);
            // The library allocates these arrays only when a replacement spelling occurs, and the
            // caller must free them. Entries without a replacement are null, which free() accepts.
            if (Rep) {
                for (size_t I = 0; I < U.size(); ++I) std::free(Rep[I]);
                std::free(Rep);
                std::free(Pos);
                std::free(Cut);
            }
            // Skipped before anything is appended, so WordText, Masks and WordCount stay in step.
            if (Rc != 0) continue;
            // Hyphens holds one digit per byte of the UTF-8 word: count letters.
            uint32_t Mask = 0;
            uint32_t Letters = 0;
            for (size_t I = 0; I < U.size(); ++I) {
                if ((uint8_t(U[I]) & 0xC0) == 0x80) continue;
                size_t Last = I;
                while (Last + 1 < U.size() && (uint8_t(U[Last + 1]) & 0xC0) == 0x80) ++Last;
                ++Letters;
                // An odd digit allows a break. Bit L stands for a break after letter L, counted
                // from 1, so bit 0 stays clear: "ta-ble" gives 1 << 2 = 4.
                if ((Hyphens[Last] - '0') & 1) {
                    if (Letters < 32) Mask |= uint32_t(1) << Letters;   // breaks beyond bit 31 are dropped
                }
            }
            size_t Shared = 0;
            while (Shared < Previous.size() && Shared < W.size() && Shared < MaxShared && Previous[Shared] == W[Shared])
                ++Shared;
            // The count character replaces the beginning shared with the word before: "tables"
            // after "table" becomes "5s". Counts end at "Y", below every word letter, so a line
            // starting with a letter is a whole word. As the words are sorted and distinct,
            // something always remains after the count.
            if (Shared > 0) WordText += char('0' + Shared) + W.substr(Shared);
            else WordText += W;
            WordText += '\n';
            // One bit per letter rounded up to bytes, four at most. The width follows from the
            // word's length and is not stored: 8 letters take one byte, 9 take two. The last
            // letter needs no bit, so the highest break of an 8-letter word is bit 7.
            const size_t Bytes = W.size() <= 8 ? 1 : W.size() <= 16 ? 2 : W.size() <= 24 ? 3 : 4;
            for (size_t B = 0; B < Bytes; ++B) Masks.push_back(char((Mask >> (8 * B)) & 0xFF));
            // Only a written word may become the prefix source, because a reader can rebuild a
            // line only from the one before it.
            Previous = W;
            ++WordCount;
        }
        hnj_hyphen_free(Dict);
    }
    std::string Raw;
    PutU32(Raw, uint32_t(PatternText.size()));
    Raw += PatternText;
    PutU32(Raw, uint32_t(WordText.size()));
    Raw += WordText;
    PutU32(Raw, uint32_t(WordCount));
    Raw += Masks;
    uLongf Size = compressBound(uLong(Raw.size()));
    std::string Packed(Size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(Packed.data()), &Size, reinterpret_cast<const Bytef*>(Raw.data()),
                  uLong(Raw.size()), 9) != Z_OK)
        throw std::runtime_error("compression failed");
    // compress2 has replaced the upper bound in Size with the real length.
    Packed.resize(Size);
    std::cerr << "GenHyphenation: " << PatternPath << ": " << Count << " patterns, " << WordCount << " words\n";
    return Packed;
}

} // namespace

int main(int Argc, char** Argv) {
    try {
        if (Argc < 4) {
            std::cerr << "usage: GenHyphenation OUT.dat LANG PATTERNS.dic [WORDS] ...\n";
            return 2;
        }
        std::string File;
        PutU32(File, Tag);
        std::string Directory;
        for (int I = 2; I < Argc;) {
            // Text that is not a number makes stoul throw, which ends in the handler below with
            // exit code 1.
            const uint32_t Lang = uint32_t(std::stoul(Argv[I]));
            const std::string Patterns = Argv[I + 1];
            std::string Words;
            I += 2;
            // An argument starting with a digit opens the next language group, so a word list's
            // path must start with some other character.
            if (I < Argc && !std::isdigit(uint8_t(Argv[I][0]))) Words = Argv[I++];
            const std::string Block = BuildBlock(Patterns, Words);
            PutU32(Directory, Lang);
            // The offset must be taken before the block is appended. Each directory entry is 12
            // bytes: language, offset, packed length.
            PutU32(Directory, uint32_t(File.size()));
            PutU32(Directory, uint32_t(Block.size()));
            File += Block;
        }
        File += Directory;
        // The directory's length comes last, so a reader can start from the final four bytes and
        // step back to the directory; two languages give 24.
        PutU32(File, uint32_t(Directory.size()));
        // Writing beside the target and renaming afterwards keeps a failed write from leaving a
        // half-written module under the final name.
        const std::string Temp = std::string(Argv[1]) + ".tmp";
        {
            std::ofstream Out(Temp, std::ios::binary | std::ios::trunc);
            Out.write(File.data(), std::streamsize(File.size()));
            if (!Out) throw std::runtime_error("cannot write " + Temp);
        }
        // The stream has been closed by the end of its scope, so its buffer is flushed before the
        // rename.
        if (std::rename(Temp.c_str(), Argv[1]) != 0) throw std::runtime_error("cannot rename " + Temp);
        return 0;
    } catch (const std::exception& E) {
        std::cerr << "GenHyphenation: " << E.what() << "\n";
        return 1;
    }
}
