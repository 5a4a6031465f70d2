/*
 * Looks words up in installed thesaurus files. ThesaurusOf finds the files of a language and opens
 * them once; Open keeps the whole index in memory, sorted, but of the data file only its path.
 * Lookup turns the word into the file's encoding, finds its offset by binary search, reads one
 * chunk from there and has ParseThesaurusEntry turn it into UTF-8 meanings. Keys and index words
 * stay in the file's encoding throughout; only the results are converted.
 */
#include "platform/Thesaurus.h"

#include "platform/Locale.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

namespace qv {

namespace {

// The thesaurus packages install their files here, and nowhere else is looked at.
constexpr const char* ThesaurusFolder = "/usr/share/mythes/";
// Limits against damaged files: the index is read whole up to this size, an
// entry from at most this many bytes, with at most this many meanings.
constexpr size_t ThesaurusIndexLimit = size_t(64) << 20;
constexpr size_t ThesaurusEntryLimit = size_t(256) << 10;
constexpr int ThesaurusMeaningLimit = 200;

// Blank lines are kept because callers go by line number, but a final newline adds no empty line:
// "a\r\nb\n" gives "a" and "b".
std::vector<std::string> ThLines(const std::string& Text, size_t MaxLines) {
    std::vector<std::string> Lines;
    size_t Start = 0;
    while (Start < Text.size() && Lines.size() < MaxLines) {
        size_t End = Text.find('\n', Start);
        if (End == std::string::npos) End = Text.size();
        std::string Line = Text.substr(Start, End - Start);
        if (!Line.empty() && Line.back() == '\r') Line.pop_back();
        Lines.push_back(std::move(Line));
        Start = End + 1;
    }
    return Lines;
}

// Empty parts are kept, and even an empty line gives one part, so callers may use the first
// without a check.
std::vector<std::string> ThSplit(const std::string& Line) {
    std::vector<std::string> Parts;
    size_t Start = 0;
    for (;;) {
        const size_t Bar = Line.find('|', Start);
        Parts.push_back(Line.substr(Start, Bar == std::string::npos ? std::string::npos : Bar - Start));
        if (Bar == std::string::npos) break;
        Start = Bar + 1;
    }
    return Parts;
}

// Compares letters and digits only, so "utf-8" and "UTF8" are both taken.
bool ThIsUtf8(const std::string& Encoding) {
    std::string E;
    for (char C : Encoding)
        if (std::isalnum(uint8_t(C))) E.push_back(char(std::toupper(uint8_t(C))));
    return E == "UTF8";
}

// Text of the file's encoding as UTF-8: UTF-8 is kept (invalid bytes dropped),
// any other encoding is read as ISO 8859-1.
std::string ThToUtf8(const std::string& Text, bool Utf8) {
    if (Utf8) {
        std::string Out;
        for (size_t I = 0; I < Text.size();) {
            const auto C = uint8_t(Text[I]);
            // The lead byte gives the length of the sequence; 0 marks a byte that cannot start
            // one.
            const size_t Len = C < 0x80 ? 1 : (C & 0xE0) == 0xC0 ? 2 : (C & 0xF0) == 0xE0 ? 3 : (C & 0xF8) == 0xF0 ? 4 : 0;
            bool Ok = Len > 0 && I + Len <= Text.size();
            for (size_t K = 1; Ok && K < Len; ++K) Ok = (uint8_t(Text[I + K]) & 0xC0) == 0x80;
            if (Ok) Out.append(Text, I, Len);
            // After a bad sequence only one byte is skipped, so the good text behind it survives:
            // of the bytes C3 28, C3 is dropped and 28, "(", is kept.
            I += Ok ? Len : 1;
        }
        return Out;
    }
    std::string Out;
    for (char Ch : Text) {
        const auto C = uint8_t(Ch);
        if (C < 0x80) {
            Out.push_back(char(C));
        } else {
            // ISO 8859-1 codes equal the Unicode code points, so two bytes suffice: E9 becomes C3
            // A9.
            Out.push_back(char(0xC0 | (C >> 6)));
            Out.push_back(char(0x80 | (C & 0x3F)));
        }
    }
    return Out;
}

std::string ThLowerAscii(std::string S) {
    for (char& C : S) C = char(std::tolower(uint8_t(C)));
    return S;
}

} // namespace

bool ParseThesaurusIndex(const std::string& Text, std::string& Encoding,
                         std::vector<std::pair<std::string, uint32_t>>& Entries) {
    Entries.clear();
    const std::vector<std::string> Lines = ThLines(Text, size_t(-1));
    if (Lines.size() < 2) return false;
    Encoding = Lines[0];
    // Entries start at the third line; the second is skipped unread. Lines without a word or a
    // valid offset are passed over rather than failing the whole index.
    for (size_t I = 2; I < Lines.size(); ++I) {
        // The last bar separates the offset, so a word may itself contain bars.
        const size_t Bar = Lines[I].rfind('|');
        if (Bar == std::string::npos || Bar == 0 || Bar + 1 >= Lines[I].size()) continue;
        uint64_t Offset = 0;
        bool Digits = true;
        for (size_t K = Bar + 1; K < Lines[I].size() && Digits; ++K) {
            const char C = Lines[I][K];
            Digits = C >= '0' && C <= '9';
            Offset = Offset * 10 + uint64_t(C - '0');
            // Tested after each digit, so the 64-bit sum cannot overflow and the result fits 32
            // bits: 4294967295 is kept, 4294967296 drops the line.
            if (Offset > 0xFFFFFFFFu) Digits = false;
        }
        if (!Digits) continue;
        Entries.emplace_back(Lines[I].substr(0, Bar), uint32_t(Offset));
    }
    // Find's binary search relies on this byte order. Of equal words, the one with the lowest
    // offset comes first and is the one found.
    std::sort(Entries.begin(), Entries.end());
    return !Entries.empty();
}

bool ParseThesaurusEntry(const std::string& Chunk, const std::string& Word, const std::string& Encoding,
                         std::vector<TThesaurusMeaning>& Meanings) {
    Meanings.clear();
    // One line more than the meanings allowed, for the heading.
    const std::vector<std::string> Lines = ThLines(Chunk.substr(0, ThesaurusEntryLimit), ThesaurusMeaningLimit + 1);
    if (Lines.empty()) return false;
    const size_t Bar = Lines[0].rfind('|');
    // The heading must repeat the word exactly, in the file's encoding, which catches an offset
    // that points elsewhere.
    if (Bar == std::string::npos || Lines[0].substr(0, Bar) != Word) return false;
    int Count = 0;
    for (size_t K = Bar + 1; K < Lines[0].size(); ++K) {
        const char C = Lines[0][K];
        if (C < '0' || C > '9') return false;
        // Capping at each digit keeps the number small however long it is: "999" goes 9, 99, 200.
        Count = std::min(Count * 10 + (C - '0'), ThesaurusMeaningLimit);
    }
    const bool Utf8 = ThIsUtf8(Encoding);
    // A count larger than the lines present is no error; the meanings that are there are returned.
    for (int M = 1; M <= Count && size_t(M) < Lines.size(); ++M) {
        std::vector<std::string> Parts = ThSplit(Lines[size_t(M)]);
        TThesaurusMeaning Meaning;
        Meaning.Definition = ThToUtf8(Parts[0], Utf8);
        for (size_t P = 1; P < Parts.size(); ++P)
            if (!Parts[P].empty()) Meaning.Synonyms.push_back(ThToUtf8(Parts[P], Utf8));
        Meanings.push_back(std::move(Meaning));
    }
    return !Meanings.empty();
}

bool TThesaurus::Open(const std::string& IndexFile, const std::string& DataFile) {
    // Cleared first, so that after a failed Open every Lookup comes back empty.
    FEntries.clear();
    std::error_code Ec;
    const auto Size = std::filesystem::file_size(IndexFile, Ec);
    if (Ec || Size > ThesaurusIndexLimit || !std::filesystem::is_regular_file(DataFile, Ec)) return false;
    std::ifstream In(IndexFile, std::ios::binary);
    if (!In) return false;
    std::ostringstream Text;
    Text << In.rdbuf();
    if (!ParseThesaurusIndex(Text.str(), FEncoding, FEntries)) return false;
    // Opened only to see that it can be read; Lookup opens it anew each time.
    std::ifstream Data(DataFile, std::ios::binary);
    if (!Data) {
        FEntries.clear();
        return false;
    }
    FDataFile = DataFile;
    return true;
}

bool TThesaurus::Find(const std::string& Key, uint32_t& Offset) const {
    const auto It = std::lower_bound(FEntries.begin(), FEntries.end(), Key,
                                     [](const auto& E, const std::string& K) { return E.first < K; });
    if (It == FEntries.end() || It->first != Key) return false;
    Offset = It->second;
    return true;
}

std::vector<TThesaurusMeaning> TThesaurus::Lookup(const std::string& Word) const {
    std::vector<TThesaurusMeaning> Meanings;
    const bool Utf8 = ThIsUtf8(FEncoding);
    // "House" is tried as "House" and then as "house". The second try also follows when the first
    // was in the index but its entry could not be parsed.
    for (const std::string& Candidate : {Word, ThLowerAscii(Word)}) {
        // The files hold the words in their own encoding.
        std::string Key = Candidate;
        if (!Utf8) {
            Key.clear();
            for (size_t I = 0; I < Candidate.size(); ++I) {
                const auto C = uint8_t(Candidate[I]);
                if (C < 0x80) {
                    Key.push_back(char(C));
                } else if ((C & 0xE0) == 0xC0 && I + 1 < Candidate.size()) {
                    // Joins a two-byte sequence into its code point: C3 A9 gives E9. Code points
                    // from 256 up do not exist in ISO 8859-1 and become '?'.
                    const uint32_t U = ((C & 0x1Fu) << 6) | (uint8_t(Candidate[I + 1]) & 0x3Fu);
                    Key.push_back(U < 256 ? char(U) : '?');
                    ++I;
                } else {
                    Key.push_back('?');
                }
            }
        }
        uint32_t Offset = 0;
        if (!Find(Key, Offset)) continue;
        std::ifstream Data(FDataFile, std::ios::binary);
        if (!Data) return Meanings;
        Data.seekg(std::streamoff(Offset));
        std::string Chunk(ThesaurusEntryLimit, '\0');
        Data.read(Chunk.data(), std::streamsize(Chunk.size()));
        // Near the end of the file fewer bytes arrive than asked for, so the chunk is cut to what
        // was read.
        Chunk.resize(size_t(std::max<std::streamsize>(0, Data.gcount())));
        if (ParseThesaurusEntry(Chunk, Key, FEncoding, Meanings)) return Meanings;
    }
    return Meanings;
}

std::pair<std::string, std::string> ThesaurusFilesOf(uint32_t Language) {
    const std::string Locale = IcuLocaleOfLanguage(Language & 0xFFFF);
    if (Locale.empty()) return {};
    // The "_v2" files are preferred. A pair counts only when both files exist, otherwise the plain
    // name is tried.
    for (const char* Suffix : {"_v2", ""}) {
        const std::string Base = std::string(ThesaurusFolder) + "th_" + Locale + Suffix;
        std::error_code Ec;
        if (std::filesystem::is_regular_file(Base + ".idx", Ec) && std::filesystem::is_regular_file(Base + ".dat", Ec))
            return {Base + ".idx", Base + ".dat"};
    }
    return {};
}

// Opened is keyed by the index path, so languages that lead to the same files share one object. A
// failed Open is stored as null and not tried again during the run. The lock covers the search and
// the opening, so two threads cannot load the same files twice. Entries are never removed, which
// keeps the returned pointers valid; the map owns the objects.
TThesaurus* ThesaurusOf(uint32_t Language) {
    static std::map<std::string, std::unique_ptr<TThesaurus>> Opened;
    static std::mutex Lock;
    const auto Files = ThesaurusFilesOf(Language);
    if (Files.first.empty()) return nullptr;
    std::lock_guard<std::mutex> Guard(Lock);
    auto It = Opened.find(Files.first);
    if (It == Opened.end()) {
        auto T = std::make_unique<TThesaurus>();
        if (!T->Open(Files.first, Files.second)) T.reset();
        It = Opened.emplace(Files.first, std::move(T)).first;
    }
    return It->second.get();
}

} // namespace qv
