// A user pattern file loaded in the Customize Hyphenation dialog, then used to hyphenate.
#include "proofing/Hyphenation.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    const std::string Text(reinterpret_cast<const char*>(Data), Size);
    const std::vector<qv::AnsiString> Patterns = qv::ReadHyphPatternText(Text);
    qv::TLangHyphData D;
    D.Language = 9;
    D.SetUserForms(Patterns);
    std::vector<int32_t> Points;
    for (const qv::AnsiString& Letters : D.UserList) D.Hyphenate(Letters, Points);
    // The lines as patterns of the module's own kind, over a word made of the text.
    D.SetPatterns(Patterns);
    D.HasData = true;
    const std::string Word = qv::HyphLowerCase(Text.substr(0, 48));
    D.Hyphenate(Word, Points);
    qv::ApplyHyphenationPatterns(Word, qv::PreHyphenate(Word, 12), Patterns, 12);
    return 0;
}
