// A compiled lexicon (.zlx) as a damaged or hostile file may hold it: decoded,
// and when it reads, every entry looked up again and its corrections listed.
#include "proofing/Zlx.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    qv::TZlxData Lexicon;
    std::string Error;
    if (!qv::DecodeZlx(Data, Size, Lexicon, Error)) return 0;
    const qv::TLexiconCollator& Collator = qv::TLexiconCollator::Of(Lexicon.LangId);
    for (uint32_t I = 0; I < Lexicon.Count && I < 4096; ++I) {
        const char* Word = Lexicon.EntryWord(I);
        qv::FindZlxEntry(Lexicon, Collator, std::string_view(Word, std::strlen(Word)));
        Lexicon.EntryCorrections(I);
    }
    return 0;
}
