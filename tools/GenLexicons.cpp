// Build-time compiler of the English lexicons. Reads Debian's word lists (UTF-8,
// one word a line) and writes the program's compiled lexicons:
//   english.zlx  the words in both the American and the British list,
//   us.zlx       the words only in the American list,
//   uk.zlx       the words only in the British list,
// in Windows-1252 (a word with a character that code page lacks is dropped),
// without possessive "'s" entries (the word check strips possessive endings).
// Every file is decoded again and every entry looked up in it before it is kept,
// so a lexicon the reader would search wrongly never leaves the build.
// It also writes the priority word list of English from the smallest SCOWL size
// class (english-words.10) as a TXT resource.
// Usage: GenLexicons <american-english> <british-english> <scowl folder> <output folder> <priority list>
#include "platform/CodePages.h"
#include "proofing/LexiconCompare.h"
#include "proofing/Zlx.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <unicode/ustring.h>
#include <vector>

namespace {

[[noreturn]] void Fail(const std::string& What) {
    std::fprintf(stderr, "GenLexicons: %s\n", What.c_str());
    std::exit(1);
}

// The words of a UTF-8 list in code page 1252, possessives and unmappable words left out.
std::vector<std::string> ReadWordList(const std::string& Path) {
    std::ifstream In(Path, std::ios::binary);
    if (!In) Fail("cannot open " + Path);
    std::vector<std::string> Words;
    std::string Line;
    while (std::getline(In, Line)) {
        if (!Line.empty() && Line.back() == '\r') Line.pop_back();
        if (Line.empty() || Line.size() > 200) continue;
        if (Line.size() > 2 && Line.compare(Line.size() - 2, 2, "'s") == 0) continue;
        std::u16string Wide(Line.size(), u'\0');
        int32_t Length = 0;
        UErrorCode Err = U_ZERO_ERROR;
        u_strFromUTF8(reinterpret_cast<UChar*>(Wide.data()), int32_t(Wide.size()), &Length, Line.data(),
                      int32_t(Line.size()), &Err);
        if (U_FAILURE(Err)) continue;
        Wide.resize(size_t(Length));
        std::string Ansi;
        bool Unmapped = false;
        if (!qv::WideToMultiByte(1252, Wide, Ansi, &Unmapped) || Unmapped) continue;
        if (Ansi.find_first_of(std::string("\0\t\x7F", 3)) != std::string::npos) continue;
        Words.push_back(Ansi);
    }
    return Words;
}

void WriteIfChanged(const std::string& Path, const std::string& Bytes) {
    {
        std::ifstream In(Path, std::ios::binary);
        if (In) {
            std::stringstream Old;
            Old << In.rdbuf();
            if (Old.str() == Bytes) return;
        }
    }
    std::ofstream Out(Path + ".tmp", std::ios::binary | std::ios::trunc);
    Out.write(Bytes.data(), std::streamsize(Bytes.size()));
    Out.close();
    if (!Out || std::rename((Path + ".tmp").c_str(), Path.c_str()) != 0) Fail("cannot write " + Path);
}

void Compile(std::vector<std::string> Words, const std::string& Path) {
    constexpr uint32_t Lang = 1033;
    qv::SortLexiconEntries(Words, Lang);
    std::string Bytes, Error;
    if (!qv::EncodeZlx(Words, Lang, false, Bytes, Error)) Fail(Path + ": " + Error);
    qv::TZlxData Data;
    if (!qv::DecodeZlx(reinterpret_cast<const uint8_t*>(Bytes.data()), Bytes.size(), Data, Error))
        Fail(Path + ": the written lexicon does not read back: " + Error);
    if (Data.Count != Words.size()) Fail(Path + ": the entry count changed on reading back");
    const qv::TLexiconCollator& C = qv::TLexiconCollator::Of(Lang);
    for (uint32_t I = 0; I < Data.Count; ++I) {
        if (Words[I] != Data.EntryWord(I)) Fail(Path + ": entry " + std::to_string(I) + " decodes differently");
        const int32_t Hit = qv::FindZlxEntry(Data, C, Words[I]);
        if (Hit < 0 || C.Compare(Data.EntryWord(uint32_t(Hit)), Words[I]) != 0)
            Fail(Path + ": \"" + Words[I] + "\" is not found in its own lexicon");
    }
    WriteIfChanged(Path, Bytes);
    std::printf("GenLexicons: %s: %u words, %zu bytes\n", Path.c_str(), Data.Count, Bytes.size());
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 6) Fail("usage: GenLexicons <american-english> <british-english> <scowl folder> <output folder> <priority list>");
    std::vector<std::string> American = ReadWordList(argv[1]);
    std::vector<std::string> British = ReadWordList(argv[2]);
    std::set<std::string> InAmerican(American.begin(), American.end());
    std::set<std::string> InBritish(British.begin(), British.end());
    std::vector<std::string> Both, UsOnly, UkOnly;
    for (const std::string& W : InAmerican) (InBritish.count(W) ? Both : UsOnly).push_back(W);
    for (const std::string& W : InBritish)
        if (!InAmerican.count(W)) UkOnly.push_back(W);
    const std::string Folder = std::string(argv[4]) + "/";
    Compile(Both, Folder + "english.zlx");
    Compile(UsOnly, Folder + "us.zlx");
    Compile(UkOnly, Folder + "uk.zlx");

    std::vector<std::string> Priority = ReadWordList(std::string(argv[3]) + "/english-words.10");
    std::sort(Priority.begin(), Priority.end());
    Priority.erase(std::unique(Priority.begin(), Priority.end()), Priority.end());
    std::string Text;
    for (size_t I = 0; I < Priority.size(); ++I) Text += (I ? "\n" : "") + Priority[I];
    WriteIfChanged(argv[5], Text);
    return 0;
}
