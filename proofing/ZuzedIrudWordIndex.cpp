#include "proofing/ZuzedIrudWordIndex.h"

#include "document/Doc.h"
#include "document/Par.h"
#include "document/ParUnicodeText.h"
#include "document/ParWatch.h"
#include "proofing/LexiconCompare.h"
#include "proofing/WordForms.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace qv {

namespace {

// A few documents' indexes: typing goes on in one document, and the second pass
// of a search (apostrophes splitting words) has an index of its own.
constexpr size_t ZcKeptIndexes = 4;
// Shards of the word table (by the top byte of a word's hash) and the first size
// of each; a shard doubles when it is half full.
constexpr size_t ZcShards = 256;
constexpr size_t ZcFirstShardSlots = 16;
// For reserving the lists of words at the first look at a document: about this
// many words not seen before per paragraph of a long text.
constexpr size_t ZcNewWordsPerParagraph = 4;
// Changes recorded beyond the paragraph count before an index starts over.
constexpr size_t ZcMostNoticed = 1024;

bool ZcIndexEnabled = true;

// FNV-1a over a word's key bytes, taken byte by byte while the text is split.
constexpr uint64_t ZcHashStart = 14695981039346656037ull;
inline uint64_t ZcHashByte(uint64_t Hash, uint8_t Byte) { return (Hash ^ Byte) * 1099511628211ull; }
inline size_t ZcShardOf(uint64_t Hash) { return size_t(Hash >> 56); }
inline size_t ZcSlotOf(uint64_t Hash, size_t Mask) { return size_t(Hash ^ (Hash >> 29)) & Mask; }
// What a slot keeps of a hash to tell words apart before comparing their bytes.
inline uint32_t ZcTagOf(uint64_t Hash) { return uint32_t(Hash >> 24); }

struct TZcRegistry {
    std::vector<std::unique_ptr<TZcWordIndex>> Items;   // most recently used first
    ~TZcRegistry() { SetParWatch(nullptr); }
};

TZcRegistry& ZcRegistry() {
    static TZcRegistry Registry;
    return Registry;
}

void ZcWatch(const TPar& Par, bool Gone) {
    // Generated list numbers come and go with layout; they are not text.
    if (Par.Flags & pflAuxiliary) return;
    for (auto& Index : ZcRegistry().Items)
        if (Par.Doc == &Index->Doc()) Index->Noticed(Par, Gone);
}

} // namespace

TZcWordIndex::TZcWordIndex(TDoc& Doc, uint32_t Language)
    : FDoc(&Doc), FDocSerial(Doc.DocSerial), FLanguage(Language), FSeparators(WordSeparators) {
    // The folding of quotes goes byte for byte; so does lower case.
    const TLexiconCollator& C = TLexiconCollator::Of(Language);
    std::string All(255, ' ');
    for (int B = 1; B < 256; ++B) All[size_t(B - 1)] = char(B);
    const std::string Folded = NormalizeQuotes(All, Language);
    FKeyByte[0] = 0;
    FWordByte[0] = false;
    for (int B = 1; B < 256; ++B) {
        const uint8_t F = uint8_t(Folded[size_t(B - 1)]);
        FKeyByte[B] = C.ToLower(F);
        FWordByte[B] = F != 0 && !FSeparators.Contains(F) && !ObjectCodes.Contains(F);
    }
    FShards.resize(ZcShards);
    for (TShard& S : FShards) S.Slots.assign(ZcFirstShardSlots, TSlot{0, 0});
}

void TZcWordIndex::Noticed(const TPar& Par, bool Gone) {
    if (FPars.empty()) return;   // everything is read afresh anyway
    if (Gone) {
        FChanged.erase(&Par);
        FGone.insert(&Par);
    } else {
        FChanged.insert(&Par);
    }
    // A document edited long without a search (completion off, or another
    // document typed in): rather than keep a record of every change, start over.
    if (FChanged.size() + FGone.size() > FPars.size() + ZcMostNoticed) Reset();
}

void TZcWordIndex::Reset() {
    FPars.clear();
    FPars.shrink_to_fit();
    std::fill(FTotals.begin(), FTotals.end(), 0);
    FInvalid = 0;
    FChanged.clear();
    FGone.clear();
}

void TZcWordIndex::Forget(TParWords& Entry) {
    if (!Entry.Valid) return;
    for (uint32_t W : Entry.Words) --FTotals[W];
    Entry.Words.clear();
    Entry.Words.shrink_to_fit();
    Entry.Valid = false;
    ++FInvalid;
}

void TZcWordIndex::Sync() {
    // A destroyed paragraph's address may hold another paragraph by now.
    if (!FGone.empty()) {
        for (TParWords& E : FPars)
            if (E.Par && FGone.count(E.Par)) {
                Forget(E);
                E.Par = nullptr;
            }
        FGone.clear();
    }
    // Paragraphs that came, went or moved: what lies between the unchanged start
    // and end of the list is redone.
    const size_t N = size_t(FDoc->ParCount());
    const size_t Old = FPars.size();
    if (Old == 0 && N > 0) {
        // Room for the words a text of this length is likely to hold (reserved,
        // not yet touched), so that the lists seldom move while searches fill them.
        if (FTotals.empty()) {
            const size_t Words = N * ZcNewWordsPerParagraph + 64;
            FTotals.reserve(Words);
            FHashes.reserve(Words);
            FStart.reserve(Words);
            FLength.reserve(Words);
            FBytes.reserve(Words * 10);
        }
        FPars.resize(N);
        for (size_t I = 0; I < N; ++I) FPars[I].Par = FDoc->Pars[I].get();
        FInvalid = int32_t(N);
        FChanged.clear();
        return;
    }
    const size_t Shorter = std::min(N, Old);
    size_t Front = 0;
    while (Front < Shorter && FPars[Front].Par == FDoc->Pars[Front].get()) ++Front;
    size_t Back = 0;
    while (Back < Shorter - Front && FPars[Old - 1 - Back].Par == FDoc->Pars[N - 1 - Back].get()) ++Back;
    if (Front + Back != Old || Front + Back != N) {
        for (size_t I = Front; I < Old - Back; ++I) {
            Forget(FPars[I]);
            --FInvalid;
        }
        FPars.erase(FPars.begin() + std::ptrdiff_t(Front), FPars.begin() + std::ptrdiff_t(Old - Back));
        std::vector<TParWords> Fresh(N - Back - Front);
        for (size_t I = 0; I < Fresh.size(); ++I) Fresh[I].Par = FDoc->Pars[Front + I].get();
        FInvalid += int32_t(Fresh.size());
        FPars.insert(FPars.begin() + std::ptrdiff_t(Front), std::make_move_iterator(Fresh.begin()),
                     std::make_move_iterator(Fresh.end()));
    }
    // Paragraphs whose text changed.
    if (!FChanged.empty()) {
        auto Position = [&](const TPar* P) -> int32_t {
            const int32_t I = P->Index;
            if (I >= 0 && size_t(I) < N && FPars[size_t(I)].Par == P) return I;
            for (size_t K = 0; K < N; ++K)
                if (FPars[K].Par == P) return int32_t(K);
            return -1;
        };
        if (FChanged.size() <= 64) {
            for (const TPar* P : FChanged) {
                if (P->Doc != FDoc) continue;
                const int32_t I = Position(P);
                if (I >= 0) Forget(FPars[size_t(I)]);
            }
        } else {
            for (TParWords& E : FPars)
                if (FChanged.count(E.Par)) Forget(E);
        }
        FChanged.clear();
    }
}

// The index reads every paragraph of the document: none is given a copy of its codes.
std::string TZcWordIndex::FoldedText(const TPar& Par) const {
    std::string Codes;
    return NormalizeQuotes(std::string(ParTextCodes(Par, Codes)), FLanguage);
}

void TZcWordIndex::Grow(TShard& Shard) {
    std::vector<TSlot> Old(Shard.Slots.size() * 2, TSlot{0, 0});
    Old.swap(Shard.Slots);
    const size_t Mask = Shard.Slots.size() - 1;
    for (const TSlot& S : Old) {
        if (S.Word == 0) continue;
        size_t At = ZcSlotOf(FHashes[S.Word - 1], Mask);
        while (Shard.Slots[At].Word != 0) At = (At + 1) & Mask;
        Shard.Slots[At] = S;
    }
}

int32_t TZcWordIndex::Lookup(const char* Key, size_t Length, uint64_t Hash) const {
    const std::vector<TSlot>& Slots = FShards[ZcShardOf(Hash)].Slots;
    const size_t Mask = Slots.size() - 1;
    for (size_t At = ZcSlotOf(Hash, Mask);; At = (At + 1) & Mask) {
        const TSlot& S = Slots[At];
        if (S.Word == 0) return -1;
        const uint32_t W = S.Word - 1;
        if (S.Tag == ZcTagOf(Hash) && FLength[W] == Length && std::memcmp(FBytes.data() + FStart[W], Key, Length) == 0)
            return int32_t(W);
    }
}

uint32_t TZcWordIndex::Intern(const char* Key, size_t Length, uint64_t Hash) {
    TShard& Shard = FShards[ZcShardOf(Hash)];
    const size_t Mask = Shard.Slots.size() - 1;
    size_t At = ZcSlotOf(Hash, Mask);
    for (;; At = (At + 1) & Mask) {
        const TSlot& S = Shard.Slots[At];
        if (S.Word == 0) break;
        const uint32_t W = S.Word - 1;
        if (S.Tag == ZcTagOf(Hash) && FLength[W] == Length && std::memcmp(FBytes.data() + FStart[W], Key, Length) == 0)
            return W;
    }
    const uint32_t Word = uint32_t(FTotals.size());
    Shard.Slots[At] = {ZcTagOf(Hash), Word + 1};
    FHashes.push_back(Hash);
    FStart.push_back(uint32_t(FBytes.size()));
    FLength.push_back(uint32_t(Length));
    FBytes.append(Key, Length);
    FTotals.push_back(0);
    if (++Shard.Count * 2 > Shard.Slots.size()) Grow(Shard);
    return Word;
}

void TZcWordIndex::Build(int32_t Index) {
    if (Index < 0 || Index >= ParCount()) return;
    TParWords& E = FPars[size_t(Index)];
    if (E.Valid || !E.Par) return;
    std::string Codes;
    const std::string_view Read = ParTextCodes(*E.Par, Codes);
    const uint8_t* Text = reinterpret_cast<const uint8_t*>(Read.data());
    const size_t Size = Read.size();
    FScratch.clear();
    char Key[256];
    std::string Long;
    size_t I = 0;
    while (I < Size) {
        while (I < Size && !FWordByte[Text[I]]) ++I;
        if (I >= Size) break;
        size_t End = I;
        uint64_t Hash = ZcHashStart;
        for (; End < Size && FWordByte[Text[End]]; ++End) {
            const uint8_t K = FKeyByte[Text[End]];
            Hash = ZcHashByte(Hash, K);
            if (End - I < sizeof(Key)) Key[End - I] = char(K);
        }
        const size_t Length = End - I;
        const char* Bytes = Key;
        if (Length > sizeof(Key)) {
            Long.clear();
            for (size_t K = I; K < End; ++K) Long += char(FKeyByte[Text[K]]);
            Bytes = Long.data();
        }
        const uint32_t Word = Intern(Bytes, Length, Hash);
        ++FTotals[Word];
        FScratch.push_back(Word);
        I = End;
    }
    E.Words.assign(FScratch.begin(), FScratch.end());
    E.Valid = true;
    --FInvalid;
}

bool TZcWordIndex::BuildFew(int32_t Most, const std::function<bool()>& Stop) {
    if (FInvalid > Most) return false;
    for (int32_t I = 0; I < ParCount() && FInvalid > 0; ++I)
        if (!FPars[size_t(I)].Valid) {
            if (Stop()) return false;
            Build(I);
        }
    return true;
}

bool TZcWordIndex::BuildSome(const std::function<bool()>& Stop) {
    const size_t N = FPars.size();
    if (FBuildCursor >= N) FBuildCursor = 0;
    for (size_t Looked = 0; Looked < N && FInvalid > 0; ++Looked) {
        if ((Looked & 15) == 0 && Stop()) return false;
        const size_t I = FBuildCursor;
        FBuildCursor = FBuildCursor + 1 < N ? FBuildCursor + 1 : 0;
        if (!FPars[I].Valid) Build(int32_t(I));
    }
    return Complete();
}

int32_t TZcWordIndex::Find(const std::string& Word) const {
    uint64_t Hash = ZcHashStart;
    for (char C : Word) Hash = ZcHashByte(Hash, uint8_t(C));
    return Lookup(Word.data(), Word.size(), Hash);
}

size_t TZcWordIndex::Bytes() const {
    size_t B = sizeof(*this) + FPars.capacity() * sizeof(TParWords) + FTotals.capacity() * sizeof(int32_t) +
               FBytes.capacity() + (FStart.capacity() + FLength.capacity()) * sizeof(uint32_t) +
               FHashes.capacity() * sizeof(uint64_t);
    for (const TParWords& E : FPars) B += E.Words.capacity() * sizeof(uint32_t);
    for (const TShard& S : FShards) B += sizeof(TShard) + S.Slots.capacity() * sizeof(TSlot);
    return B;
}

TZcWordIndex& ZuzedIrudWordIndex(TDoc& Doc, uint32_t Language) {
    auto& Items = ZcRegistry().Items;
    SetParWatch(ZcWatch);
    auto It = std::find_if(Items.begin(), Items.end(), [&](const std::unique_ptr<TZcWordIndex>& I) {
        return &I->Doc() == &Doc && I->Language() == Language && I->Separators().Table == WordSeparators.Table;
    });
    std::unique_ptr<TZcWordIndex> Found;
    if (It != Items.end()) {
        Found = std::move(*It);
        Items.erase(It);
        // Another document at the same address.
        if (Found->DocSerial() != Doc.DocSerial) Found.reset();
    }
    if (!Found) Found = std::make_unique<TZcWordIndex>(Doc, Language);
    Items.insert(Items.begin(), std::move(Found));
    if (Items.size() > ZcKeptIndexes) Items.resize(ZcKeptIndexes);
    return *Items.front();
}

size_t ZuzedIrudWordIndexBytes(const TDoc& Doc) {
    size_t B = 0;
    for (const auto& I : ZcRegistry().Items)
        if (&I->Doc() == &Doc) B += I->Bytes();
    return B;
}

void SetZuzedIrudWordIndexEnabled(bool On) { ZcIndexEnabled = On; }
bool ZuzedIrudWordIndexEnabled() { return ZcIndexEnabled; }

std::vector<std::pair<std::string, int64_t>>& LastZuzedIrudNearbyScores() {
    static std::vector<std::pair<std::string, int64_t>> Scores;
    return Scores;
}

} // namespace qv
