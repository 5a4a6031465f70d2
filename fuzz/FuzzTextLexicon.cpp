// A user dictionary and a spellchecker descriptor as a hand or a broken disk may
// leave them: the bytes read as a text lexicon (looked up, written out) and as a
// descriptor (loaded with its lexicon names and built-in set).
#include "foundation/MsgBox.h"
#include "proofing/SpellcheckManager.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

const std::string& Folder() {
    static const std::string Path = [] {
        char Template[] = "/tmp/qvfuzz-lexicon-XXXXXX";
        const char* Made = mkdtemp(Template);
        return std::string(Made ? Made : "/tmp") + "/";
    }();
    return Path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    qv::MessageBoxesSuppressed = true;
    const std::string Bytes(reinterpret_cast<const char*>(Data), Size);
    qv::TSpellcheckLexicon Lexicon(Size ? 1033u + Data[0] : 1033u, qv::lkText);
    Lexicon.LoadText(Bytes);
    for (int32_t I = 0; I < Lexicon.Count() && I < 256; ++I) Lexicon.Find(Lexicon.EntryWord(I));
    Lexicon.AddWord("quenvale");
    Lexicon.SaveText();

    static qv::TSpellcheckManager Manager(Folder());
    const std::string Descriptor = Folder() + "fuzz.qsp";
    { std::ofstream(Descriptor, std::ios::binary | std::ios::trunc) << Bytes; }
    qv::TSpellchecker Spellchecker(Manager, Descriptor);
    Spellchecker.LoadDescriptor();
    return 0;
}
