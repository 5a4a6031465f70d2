#pragma once
// The one order of every lexicon: the .zlx compiler sorts by it, the compiled and
// text lexicons search by it. ICU collation in the lexicon's language with letter
// case ignored and punctuation not ignorable (hyphens and apostrophes count, as the
// string sort of the Windows design treats them), over 8-bit words in the
// language's ANSI code page. The compiler and the reader share this code, so a
// file is always searched in the order it was written.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

struct UCollator;

namespace qv {

// The language whose locale compares and case-maps a lexicon's words: primary
// ids 118 and above 146 use US English, ids below 1024 the user's default.
uint32_t LexiconLocale(uint32_t LangId);

class TLexiconCollator {
public:
    // The collator of a language, made once and kept for the run.
    static const TLexiconCollator& Of(uint32_t LangId);

    uint32_t LangId = 0;       // after LexiconLocale
    int CodePage = 1252;

    // Below 0, 0, above 0 with letter case ignored. No allocation for words of
    // up to 255 bytes in a single-byte code page.
    int Compare(std::string_view A, std::string_view B) const;
    // The same with letter case counting (only to order words that Compare finds equal).
    int CompareWithCase(std::string_view A, std::string_view B) const;
    bool Less(std::string_view A, std::string_view B) const {
        int R = Compare(A, B);
        return R < 0 || (R == 0 && CompareWithCase(A, B) < 0);
    }

    // Case mapping of one byte by the language (the byte itself when the other
    // case has no byte of its own in the code page).
    uint8_t ToUpper(uint8_t B) const { return FUpper[B]; }
    uint8_t ToLower(uint8_t B) const { return FLower[B]; }
    // The case toggle of the .zlx format: a byte equal to its upper-case form
    // becomes lower case, any other byte upper case.
    uint8_t Toggle(uint8_t B) const { return FUpper[B] == B ? FLower[B] : FUpper[B]; }
    std::string Upper(std::string_view Text) const;
    std::string Lower(std::string_view Text) const;
    char16_t ToWide(uint8_t B) const { return FWide[B]; }

    TLexiconCollator(const TLexiconCollator&) = delete;
    TLexiconCollator& operator=(const TLexiconCollator&) = delete;
    ~TLexiconCollator();

private:
    explicit TLexiconCollator(uint32_t Lang);
    int CompareWith(UCollator* C, std::string_view A, std::string_view B) const;

    UCollator* FNoCase = nullptr;
    UCollator* FCase = nullptr;
    bool FSingleByte = true;
    std::array<char16_t, 256> FWide{};
    std::array<uint8_t, 256> FUpper{};
    std::array<uint8_t, 256> FLower{};
};

} // namespace qv
