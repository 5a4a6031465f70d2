/*
 * Keeps one word list searchable by binary search, as a compiled block or as a vector of strings,
 * with the language's collator deciding order and equality. Text entries come in through LoadText,
 * SetWords or AddWord, which leave the vector in collator order; Find relies on that order, so
 * code that touches Words directly must keep it. The length and phrase facts are cached until a
 * mutator clears the flag or the count differs. Edits stay in memory until WriteBack replaces the
 * file.
 */
#include "proofing/SpellcheckLexicon.h"

#include "platform/Exception.h"
#include "platform/SafeFile.h"

#include <algorithm>
#include <cstring>
#include <fstream>

namespace qv {

TSpellcheckLexicon::TSpellcheckLexicon(uint32_t Lang, uint8_t LexiconKind)
    : Kind(LexiconKind), Language(Lang), FCollator(&TLexiconCollator::Of(Lang)) {}

int32_t TSpellcheckLexicon::Find(std::string_view Word) const {
    if (Kind == lkCompiled) return FindZlxEntry(Compiled, *FCollator, Word);
    auto It = std::lower_bound(Words.begin(), Words.end(), Word, [this](const std::string& Entry, std::string_view W) {
        return FCollator->Compare(Entry, W) < 0;
    });
    // lower_bound also stops at the place where an absent word would go, so equality needs its own
    // test: with "apple" and "cherry" listed, "banana" stops at "cherry" and gives -1.
    if (It == Words.end() || FCollator->Compare(*It, Word) != 0) return -1;
    return int32_t(It - Words.begin());
}

std::string_view TSpellcheckLexicon::EntryWord(int32_t Index) const {
    if (Index < 0 || Index >= Count()) return {};
    if (Kind == lkText) return Words[size_t(Index)];
    const char* P = Compiled.EntryWord(uint32_t(Index));
    return std::string_view(P, std::strlen(P));
}

std::vector<std::string> TSpellcheckLexicon::Corrections(int32_t Index) const {
    if (Kind != lkCompiled || Index < 0 || Index >= Count()) return {};
    return Compiled.EntryCorrections(uint32_t(Index));
}

void TSpellcheckLexicon::Measure() const {
    const size_t N = size_t(Count());
    // The count check catches words added to or removed from the public list without clearing the
    // flag; an entry overwritten in place would go unnoticed.
    if (FMeasured && FMeasuredCount == N) return;
    FMaxEntryLength = 0;
    FHoldsPhrases = false;
    if (Kind == lkText) {
        for (const std::string& W : Words) {
            FMaxEntryLength = std::max(FMaxEntryLength, W.size());
            FHoldsPhrases = FHoldsPhrases || W.find(' ') != std::string::npos;
        }
    } else {
        // This spans the entry's whole storage, terminator and corrections included, so the figure
        // is an upper bound for the word itself. It reads one offset past the last entry.
        for (uint32_t I = 0; I < Compiled.Count; ++I)
            FMaxEntryLength = std::max<size_t>(FMaxEntryLength, Compiled.Offsets[I + 1] - Compiled.Offsets[I]);
        FHoldsPhrases = std::find(Compiled.Text.begin(), Compiled.Text.end(), ' ') != Compiled.Text.end();
    }
    FMeasured = true;
    FMeasuredCount = N;
}

size_t TSpellcheckLexicon::MaxEntryLength() const {
    Measure();
    return FMaxEntryLength;
}

bool TSpellcheckLexicon::HoldsPhrases() const {
    Measure();
    return FHoldsPhrases;
}

void TSpellcheckLexicon::AddWord(const std::string& Word) {
    FMeasured = false;
    // upper_bound puts the word behind entries equal to it ignoring case, so Find keeps answering
    // with the older one. Duplicates are not refused.
    auto It = std::upper_bound(Words.begin(), Words.end(), Word,
                               [this](const std::string& W, const std::string& Entry) { return FCollator->Less(W, Entry); });
    Words.insert(It, Word);
    Changed = true;
}

void TSpellcheckLexicon::SetWords(std::vector<std::string> Entries) {
    FMeasured = false;
    // The stable sort keeps words that differ only in case in their incoming order, which decides
    // which of them Find returns.
    std::stable_sort(Entries.begin(), Entries.end(),
                     [this](const std::string& A, const std::string& B) { return FCollator->Less(A, B); });
    Words = std::move(Entries);
}

void TSpellcheckLexicon::LoadText(std::string_view Bytes) {
    std::vector<std::string> Lines;
    size_t P = 0;
    while (P < Bytes.size()) {
        size_t End = Bytes.find_first_of("\r\n", P);
        if (End == std::string_view::npos) End = Bytes.size();
        Lines.emplace_back(Bytes.substr(P, End - P));
        // CR LF must count as one break; otherwise the LF would yield an empty line, whose removal
        // below marks an untouched lexicon as changed.
        if (End < Bytes.size() && Bytes[End] == '\r' && End + 1 < Bytes.size() && Bytes[End + 1] == '\n') ++End;
        P = End + 1;
    }
    const size_t Before = Lines.size();
    Lines.erase(std::remove_if(Lines.begin(), Lines.end(),
                               [](const std::string& L) { return L.empty() || L[0] == '#' || L[0] == ';'; }),
                Lines.end());
    if (Lines.size() != Before) Changed = true;
    SetWords(std::move(Lines));
}

std::string TSpellcheckLexicon::SaveText() const {
    std::string Text;
    for (size_t I = 0; I < Words.size(); ++I) {
        if (I) Text += "\r\n";
        Text += Words[I];
    }
    return Text;
}

bool TSpellcheckLexicon::WriteBack(std::string& Error) {
    try {
        TSafeFileWriter Writer;
        if (!Writer.Open(FileName)) {
            Error = Writer.LastError();
            return false;
        }
        const std::string Text = SaveText();
        Writer.Write(Text.data(), Text.size());
        Writer.Commit();
    } catch (const std::exception& E) {
        Error = E.what();
        return false;
    }
    // Reached only after the commit, so a failed write leaves the lexicon marked for another
    // attempt.
    Changed = false;
    return true;
}

bool ReadWholeFile(const std::string& Path, std::string& Bytes, size_t Limit) {
    std::ifstream In(Path, std::ios::binary);
    if (!In) return false;
    In.seekg(0, std::ios::end);
    const std::streamoff Size = In.tellg();
    // Tested before the resize, so an oversized file costs no memory.
    if (Size < 0 || uint64_t(Size) > Limit) return false;
    In.seekg(0);
    Bytes.resize(size_t(Size));
    In.read(Bytes.data(), Size);
    return bool(In) || In.gcount() == Size;
}

} // namespace qv
