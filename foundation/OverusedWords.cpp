/*
 * Builds, searches and stores the word lists of the overused-words check, one data object per
 * language. A request goes through the process-wide store, which unpacks the user's block on first
 * use, finds or creates the language's object and loads its built-in groups from a cache file or
 * the resource. A group is a comma-separated line; an index is a sorted word list whose values are
 * line numbers, so groups and index must change together. Searches need a sorted list, so adding
 * words is followed by a sort. User changes reach the options only when they are committed.
 */
#include "foundation/OverusedWords.h"
#include "foundation/Utils.h"

#include "foundation/Files.h"
#include "foundation/Locale.h"
#include "foundation/Options.h"
#include "foundation/Resources.h"
#include "platform/Locale.h"
#include "platform/WinApi.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <zlib.h>

namespace qv {

// An empty function is allowed here: LoadWordGroups then works with no groups at all.
std::function<std::vector<std::string>(const std::string& Name)> OverusedWordsResourceLoader = LoadTxtResource;

namespace {

// Limits on what a cache file or a stored block may unpack to: far above real
// word lists, far below what would hurt.
constexpr size_t OverusedUnpackLimit = 64u << 20;
constexpr size_t OverusedFileLimit = 16u << 20;

// Empty parts are kept: "a,,b" gives three parts and an empty text gives one empty part.
// ExpandFrontCodedWords relies on this to put a line together again with its commas in place.
std::vector<std::string> OverusedSplit(const std::string& Text, char Separator) {
    std::vector<std::string> Parts;
    size_t Start = 0;
    while (true) {
        size_t End = Text.find(Separator, Start);
        Parts.push_back(Text.substr(Start, End == std::string::npos ? std::string::npos : End - Start));
        if (End == std::string::npos) break;
        Start = End + 1;
    }
    return Parts;
}


std::string OverusedJoinLines(const std::vector<std::string>& Lines) {
    std::string Out;
    for (size_t I = 0; I < Lines.size(); ++I) {
        if (I) Out += "\r\n";
        Out += Lines[I];
    }
    return Out;
}

// The words of a group line, blanks around them removed and empty ones left out.
std::vector<std::string> OverusedGroupWords(const std::string& Line) {
    std::vector<std::string> Words;
    for (std::string W : OverusedSplit(Line, ',')) {
        size_t A = W.find_first_not_of(' '), B = W.find_last_not_of(' ');
        if (A == std::string::npos) continue;
        Words.push_back(W.substr(A, B - A + 1));
    }
    return Words;
}

// The low ten bits are the primary language, so 0x409 and 0x809 both come down to 9 and compare
// words by the same rules.
uint32_t CollationLanguageOf(int32_t Primary) { return MakeLangId(uint16_t(Primary & 0x3FF), 1); }

// --- zlib --------------------------------------------------------------------

bool OverusedInflate(const std::string& Packed, std::string& Out) {
    Out.clear();
    z_stream Z{};
    if (inflateInit(&Z) != Z_OK) return false;
    Z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Packed.data()));
    Z.avail_in = uInt(Packed.size());
    char Buffer[16384];
    int Result = Z_OK;
    while (Result == Z_OK) {
        Z.next_out = reinterpret_cast<Bytef*>(Buffer);
        Z.avail_out = sizeof(Buffer);
        Result = inflate(&Z, Z_NO_FLUSH);
        // An empty input or a call that can make no progress ends here too, since zlib answers it
        // with Z_BUF_ERROR.
        if (Result != Z_OK && Result != Z_STREAM_END) break;
        Out.append(Buffer, sizeof(Buffer) - Z.avail_out);
        // Checked after each piece of at most 16384 bytes, so the output passes the limit by no
        // more than one piece before unpacking stops.
        if (Out.size() > OverusedUnpackLimit) {
            Result = Z_MEM_ERROR;
            break;
        }
        // Room left in the buffer with no input left means nothing more can come. A full buffer
        // may still have output waiting inside zlib, so that case goes round again.
        if (Result == Z_OK && Z.avail_in == 0 && Z.avail_out != 0) {
            Result = Z_DATA_ERROR;   // the stream ends early
            break;
        }
    }
    // The loop is left by break, not return, so that zlib's state is released on failure as well.
    inflateEnd(&Z);
    return Result == Z_STREAM_END;
}

std::string OverusedDeflate(const std::string& Plain) {
    uLongf Size = compressBound(uLong(Plain.size()));
    std::string Out(Size, '\0');
    // Size goes in as the worst-case room and comes back as the length really written. A failure
    // gives an empty string, which cannot be confused with success because even empty data packs
    // to a few bytes.
    if (compress2(reinterpret_cast<Bytef*>(Out.data()), &Size, reinterpret_cast<const Bytef*>(Plain.data()),
                  uLong(Plain.size()), 6) != Z_OK)
        return {};
    Out.resize(Size);
    return Out;
}

// --- little-endian records ------------------------------------------------------

class TOverusedReader {
public:
    // Keeps a reference, not a copy: the string must outlive the reader and stay unchanged while
    // it is read.
    explicit TOverusedReader(const std::string& Data) : FData(Data) {}
    bool U8(uint32_t& V) { return Bytes(1, V); }
    bool U16(uint32_t& V) { return Bytes(2, V); }
    bool U32(uint32_t& V) { return Bytes(4, V); }
    bool Text(size_t N, std::string& Out) {
        // Comparing with what is left, instead of adding N to the position, cannot overflow
        // however large a length the data claims. FPos never passes the end, so the subtraction
        // cannot wrap either.
        if (N > FData.size() - FPos) return false;
        Out.assign(FData, FPos, N);
        FPos += N;
        return true;
    }
    size_t Remaining() const { return FData.size() - FPos; }

private:
    bool Bytes(int N, uint32_t& V) {
        if (size_t(N) > FData.size() - FPos) return false;
        V = 0;
        // Lowest byte first: the bytes 01 02 give 1 + 2 * 256 = 513. The cast to uint8_t keeps
        // bytes from 0x80 up from being sign-extended over the higher bits.
        for (int I = 0; I < N; ++I) V |= uint32_t(uint8_t(FData[FPos + size_t(I)])) << (8 * I);
        FPos += size_t(N);
        return true;
    }
    const std::string& FData;
    size_t FPos = 0;
};

void OverusedPutU32(std::string& Out, uint32_t V) {
    for (int I = 0; I < 4; ++I) Out.push_back(char(V >> (8 * I)));
}

bool OverusedReadFile(const std::string& Name, std::string& Out) {
    std::ifstream In(Name, std::ios::binary);
    if (!In) return false;
    // One byte more than allowed is asked for, so a file that is too long shows itself by filling
    // it; a file of exactly the limit still passes.
    Out.assign(OverusedFileLimit + 1, '\0');
    In.read(Out.data(), std::streamsize(Out.size()));
    size_t N = size_t(In.gcount());
    if (N > OverusedFileLimit) return false;
    Out.resize(N);
    return true;
}

// The cache: a 32-bit 0, the groups (16-bit length and text each), the index
// (length byte, word, 32-bit group number each). False for anything damaged.
bool ParseInflectionCache(const std::string& Data, std::vector<std::string>& Groups, TWordList& Index) {
    // On failure Groups and Index may be partly filled; ReadInflectionCache empties them. As an
    // example, the single group "go,went" with both words indexed takes 4 + 4 + 2 + 7 bytes for
    // the groups and 4 + 7 + 9 for the index, 37 in all.
    TOverusedReader R(Data);
    uint32_t Zero = 0, GroupCount = 0, IndexCount = 0;
    // A group takes at least its two length bytes, so a larger count cannot be true. Refusing it
    // here also keeps the reserve below within the size of the data.
    if (!R.U32(Zero) || Zero != 0 || !R.U32(GroupCount) || GroupCount > R.Remaining() / 2) return false;
    Groups.clear();
    Groups.reserve(GroupCount);
    for (uint32_t I = 0; I < GroupCount; ++I) {
        uint32_t Length = 0;
        std::string Text;
        if (!R.U16(Length) || !R.Text(Length, Text)) return false;
        Groups.push_back(std::move(Text));
    }
    // The smallest index entry is five bytes: a zero length and a four-byte group number.
    if (!R.U32(IndexCount) || IndexCount > R.Remaining() / 5) return false;
    Index.Clear();
    for (uint32_t I = 0; I < IndexCount; ++I) {
        uint32_t Length = 0, Group = 0;
        std::string Word;
        // Group numbers are used as positions in Groups later, so one outside the list makes the
        // whole cache invalid.
        if (!R.U8(Length) || !R.Text(Length, Word) || !R.U32(Group) || Group >= GroupCount) return false;
        Index.Add(Word, int32_t(Group));
    }
    return R.Remaining() == 0;
}

// Nothing is written when a group or word does not fit its length field: the
// next run then builds the lists from the resource again.
bool BuildInflectionCache(const std::vector<std::string>& Groups, const TWordList& Index, std::string& Out) {
    Out.clear();
    OverusedPutU32(Out, 0);
    OverusedPutU32(Out, uint32_t(Groups.size()));
    for (const std::string& G : Groups) {
        if (G.size() > 0xFFFF) return false;
        Out.push_back(char(G.size()));
        Out.push_back(char(G.size() >> 8));
        Out += G;
    }
    OverusedPutU32(Out, uint32_t(Index.Count()));
    // Sort keys are not written: they depend on the user's locale, and Add computes them afresh
    // when the cache is read.
    for (const auto& Item : Index.Items) {
        if (Item.Word.size() > 0xFF) return false;
        Out.push_back(char(Item.Word.size()));
        Out += Item.Word;
        OverusedPutU32(Out, uint32_t(Item.Value));
    }
    return true;
}

// The first item equal to Word under the language's comparison, found from a
// match of the sorted search by walking up; -1 when none.
int OverusedFirstEqualItem(const TOverusedWords_LangData& Data, const TWordList& Index, const std::string& Word) {
    // The search goes by the user locale's keys, while the walk compares by the rules of the
    // data's language. Items before the match can therefore have another key and still be the same
    // word. Index must be sorted.
    int I = Index.IndexOf(Word);
    if (I < 0) return -1;
    while (I > 0 && SameWordInLanguage(Data, Index.Items[size_t(I - 1)].Word, Word)) --I;
    return I;
}

} // namespace

// ---------------------------------------------------------------------------

std::string TWordList::KeyOf(const std::string& Word) const {
    // The key turns a locale comparison into a plain string comparison, so sorting and searching
    // need no further locale calls. A search must build its key the same way as Add did.
    if (FCaseSensitive) return Word;
    return CollationSortKey(GetUserDefaultLangID(), CodePageToWide(Word, DefaultCodePage), true);
}

// The key is fixed here. Changing Word in Items directly would leave the old key behind, and the
// item would be sorted and found under its former word.
void TWordList::Add(const std::string& Word, int32_t Value) { Items.push_back({Word, Value, KeyOf(Word)}); }

void TWordList::Sort() {
    // A stable sort keeps items with equal keys in the order they were added, so a built-in word
    // found in several groups lists the lowest group number first.
    std::stable_sort(Items.begin(), Items.end(), [](const TItem& A, const TItem& B) { return A.Key < B.Key; });
}

int TWordList::IndexOf(const std::string& Word) const {
    std::string Key = KeyOf(Word);
    // lower_bound gives the first of several items with the same key, and the position where the
    // word would belong when it is absent, hence the second check.
    auto It = std::lower_bound(Items.begin(), Items.end(), Key, [](const TItem& A, const std::string& K) { return A.Key < K; });
    return (It != Items.end() && It->Key == Key) ? int(It - Items.begin()) : -1;
}

std::string TWordList::Text() const {
    std::string Out;
    for (size_t I = 0; I < Items.size(); ++I) {
        if (I) Out += "\r\n";
        Out += Items[I].Word;
    }
    return Out;
}

void TWordList::SetText(const std::string& Text) {
    Clear();
    for (const std::string& Line : SplitLines(Text)) Add(Line);
    Sort();
}

bool ReadInflectionCache(const std::string& FileBytes, std::vector<std::string>& Groups, TWordList& Index) {
    std::string Plain;
    if (OverusedInflate(FileBytes, Plain) && Plain.size() > 4 && ParseInflectionCache(Plain, Groups, Index)) {
        // The file keeps the order of the run that wrote it; the user's locale may
        // sort differently now.
        Index.Sort();
        // A readable cache with an empty index counts as a failure, so that the caller turns to
        // the resource.
        if (!Index.Empty()) return true;
    }
    Groups.clear();
    Index.Clear();
    return false;
}

TOverusedWords_LangData::TOverusedWords_LangData(int32_t Language) : LangId(Language & 0x3FF) {
    DefaultIgnoredPairs = BuiltInIgnoredPairs(LangId);
    IgnoredPairs.SetText(DefaultIgnoredPairs);
    // Reads the text back after sorting, so that the default has the same order and line ends as
    // IgnoredPairs.Text(). PackLangCustomData compares the two as strings to see whether the user
    // changed the pairs.
    DefaultIgnoredPairs = IgnoredPairs.Text();
}

std::string BuiltInIgnoredPairs(int32_t Language) {
    if ((Language & 0x3FF) != 9) return {};
    return "a,a\r\na,an\r\nan,an\r\nas,as\r\nof,of\r\nthe,the\r\nto,to";
}

void LoadOverusedLangData(TOverusedWords_LangData& Data) {
    std::string Number = std::to_string(Data.LangId);
    Data.InflectionGroups = LoadWordGroups(Data, Data.InflectionIndex, "INFLECTEDFORMS_" + Number, "infl" + Number + ".tmp");
    // The homophone group texts are dropped: telling whether two words share a group needs only
    // the numbers in the index.
    LoadWordGroups(Data, Data.HomophoneIndex, "HOMOPHONES_" + Number, "");
    RebuildUserIndexes(Data);
    // Set last, so that an exception during loading leaves the flag false and the next Get loads
    // again.
    Data.Loaded = true;
}

std::vector<std::string> LoadWordGroups(TOverusedWords_LangData& Data, TWordList& Index, const std::string& ResourceName,
                                        const std::string& CacheName) {
    std::vector<std::string> Groups;
    Index.Clear();
    bool CacheRead = false;
    std::string CacheFile = CacheName.empty() ? std::string() : GetDataFolder(3) + CacheName;
    std::string Packed;
    if (!CacheFile.empty() && OverusedReadFile(CacheFile, Packed)) CacheRead = ReadInflectionCache(Packed, Groups, Index);
    if (Index.Empty()) {
        Groups = OverusedWordsResourceLoader ? OverusedWordsResourceLoader(ResourceName) : std::vector<std::string>();
        // Must come before the words are indexed, and it makes the returned and cached groups hold
        // full words, so a cache needs no expansion when read.
        ExpandFrontCodedWords(Groups);
        for (size_t I = 0; I < Groups.size(); ++I)
            for (const std::string& W : OverusedGroupWords(Groups[I])) Index.Add(W, int32_t(I));
        Index.Sort();
    }
    // Writes only after the lists were built from the resource; a cache that was just read is left
    // alone.
    if (!CacheFile.empty() && !Index.Empty() && !CacheRead) {
        std::string Plain;
        if (BuildInflectionCache(Groups, Index, Plain)) {
            std::string Packed = OverusedDeflate(Plain);
            try {
                if (!Packed.empty()) WriteFileAtomic(CacheFile, Packed.data(), Packed.size());
            } catch (const std::exception&) {
                // Only a cache: the next run builds the lists again.
            }
        }
    }
    return Groups;
}

void RebuildUserIndexes(TOverusedWords_LangData& Data) {
    Data.CustomInflectionIndex.Clear();
    size_t Line = 0;
    while (Line < Data.CustomInflections.size()) {
        std::vector<std::string> Words = OverusedGroupWords(Data.CustomInflections[Line]);
        int Earlier = -1;
        // The first word already indexed decides which group the line joins.
        for (const std::string& W : Words) {
            int Found = Data.CustomInflectionIndex.IndexOf(W);
            if (Found >= 0) {
                Earlier = Data.CustomInflectionIndex.Items[size_t(Found)].Value;
                break;
            }
        }
        if (Earlier >= 0) {
            // The line shares a word with an earlier group: the two become one.
            std::string& Target = Data.CustomInflections[size_t(Earlier)];
            Target += "," + Data.CustomInflections[Line];
            // Line is not advanced, because the next line moves into this place. Earlier is always
            // below Line, so the group numbers already in the index stay right.
            Data.CustomInflections.erase(Data.CustomInflections.begin() + long(Line));
        } else {
            Earlier = int(Line++);
        }
        for (const std::string& W : Words) Data.CustomInflectionIndex.Add(W, Earlier);
        // Sorted after every line, since the next line's words are looked up in this index.
        Data.CustomInflectionIndex.Sort();
    }
    Data.CustomHomophoneIndex.Clear();
    // Homophone lines are not merged: each keeps its number, and a word may stand in several
    // groups.
    for (size_t I = 0; I < Data.CustomHomophones.size(); ++I)
        for (const std::string& W : OverusedGroupWords(Data.CustomHomophones[I])) Data.CustomHomophoneIndex.Add(W, int32_t(I));
    Data.CustomHomophoneIndex.Sort();
}

void AddGroupWords(const TOverusedWords_LangData& Data, const std::string& Word, int32_t Value, TWordList& Target,
                   const TWordList& Index, const std::vector<std::string>& Groups) {
    // Only the group of the first equal item is used. The words go to the end of Target, which
    // must be sorted before it is searched.
    int I = OverusedFirstEqualItem(Data, Index, Word);
    if (I < 0) return;
    int32_t Group = Index.Items[size_t(I)].Value;
    if (Group < 0 || size_t(Group) >= Groups.size()) return;
    for (const std::string& W : OverusedGroupWords(Groups[size_t(Group)])) Target.Add(W, Value);
}

bool InSameGroup(const TOverusedWords_LangData& Data, const std::string& First, const std::string& Second,
                 const TWordList& Index) {
    int I = OverusedFirstEqualItem(Data, Index, First);
    if (I < 0) return false;
    std::vector<int32_t> Groups;
    // A word can belong to several groups, and its equal items stand next to each other. If First
    // has groups 2 and 5 and Second has 5 and 9, the shared 5 makes the answer true.
    for (size_t K = size_t(I); K < Index.Count() && SameWordInLanguage(Data, Index.Items[K].Word, First); ++K)
        Groups.push_back(Index.Items[K].Value);
    int J = OverusedFirstEqualItem(Data, Index, Second);
    if (J < 0) return false;
    for (size_t K = size_t(J); K < Index.Count() && SameWordInLanguage(Data, Index.Items[K].Word, Second); ++K)
        if (std::find(Groups.begin(), Groups.end(), Index.Items[K].Value) != Groups.end()) return true;
    return false;
}

bool SameWordInLanguage(const TOverusedWords_LangData& Data, const std::string& A, const std::string& B) {
    return CompareStringInLanguage(CollationLanguageOf(Data.LangId), CodePageToWide(A, DefaultCodePage),
                                   CodePageToWide(B, DefaultCodePage), true) == 0;
}

void ExpandFrontCodedWords(std::vector<std::string>& Lines) {
    for (std::string& Line : Lines) {
        std::vector<std::string> Words = OverusedSplit(Line, ',');
        bool Changed = false;
        // Goes left to right because each prefix comes from the word before it, already expanded.
        // After "walk", a word made of code 17 and "ed" takes 17 - 13 = 4 characters and becomes
        // "walked". A coded first word has nothing to borrow from and just loses its code.
        for (size_t I = 0; I < Words.size(); ++I) {
            std::string& W = Words[I];
            if (W.empty() || uint8_t(W[0]) < 14 || uint8_t(W[0]) > 31) continue;
            size_t Shared = uint8_t(W[0]) - 13;
            std::string Prefix = I > 0 ? Words[I - 1].substr(0, Shared) : std::string();
            W = Prefix + W.substr(1);
            Changed = true;
        }
        if (!Changed) continue;
        Line.clear();
        for (size_t I = 0; I < Words.size(); ++I) Line += (I ? "," : "") + Words[I];
    }
}

// ---------------------------------------------------------------------------

bool UnpackLangCustomData(const std::vector<uint8_t>& Block, std::vector<std::unique_ptr<TOverusedWords_LangData>>& Langs) {
    Langs.clear();
    if (Block.empty()) return true;
    std::string Plain;
    if (!OverusedInflate(std::string(Block.begin(), Block.end()), Plain)) return false;
    TOverusedReader R(Plain);
    // The block holds no count of languages: records follow one another until the data ends, and
    // each must be complete.
    while (R.Remaining() > 0) {
        uint32_t Language = 0;
        std::string Texts[4];
        if (!R.U32(Language) || Language > 0x3FF) return false;
        for (auto& Text : Texts) {
            uint32_t Length = 0;
            if (!R.U32(Length) || !R.Text(Length, Text)) return false;
        }
        // The constructor fills in the built-in pairs. The stored ones replace them below, while
        // DefaultIgnoredPairs stays for the comparison when packing.
        auto Data = std::make_unique<TOverusedWords_LangData>(int32_t(Language));
        Data->CustomInflections = SplitLines(Texts[0]);
        Data->CustomHomophones = SplitLines(Texts[1]);
        Data->IgnoredPairs.SetText(Texts[2]);
        Data->UserWordList.SetText(Texts[3]);
        Langs.push_back(std::move(Data));
    }
    return true;
}

std::vector<uint8_t> PackLangCustomData(const std::vector<std::unique_ptr<TOverusedWords_LangData>>& Langs) {
    std::string Plain;
    for (const auto& D : Langs) {
        bool Untouched = D->CustomInflections.empty() && D->CustomHomophones.empty() && D->UserWordList.Empty() &&
                         D->IgnoredPairs.Text() == D->DefaultIgnoredPairs;
        // A language left out here gets its built-in pairs again from the constructor when it is
        // next asked for.
        if (Untouched) continue;
        OverusedPutU32(Plain, uint32_t(D->LangId));
        // The order of the four texts is the format and must match UnpackLangCustomData. Each
        // record has 20 fixed bytes, the language and four lengths, besides the texts.
        for (const std::string& Text : {OverusedJoinLines(D->CustomInflections), OverusedJoinLines(D->CustomHomophones),
                                        D->IgnoredPairs.Text(), D->UserWordList.Text()}) {
            OverusedPutU32(Plain, uint32_t(Text.size()));
            Plain += Text;
        }
    }
    if (Plain.empty()) return {};
    std::string Packed = OverusedDeflate(Plain);
    return std::vector<uint8_t>(Packed.begin(), Packed.end());
}

TOverusedWords_LangData& TOverusedWordsStore::Get(int32_t Language, const std::vector<uint8_t>& StoredBlock) {
    if (!Unpacked) {
        // Set before unpacking, so the block is tried once only; later calls ignore StoredBlock.
        Unpacked = true;
        Damaged = !UnpackLangCustomData(StoredBlock, Langs);
    }
    int32_t Primary = Language & 0x3FF;
    TOverusedWords_LangData* Data = nullptr;
    for (auto& L : Langs)
        if (L->LangId == Primary) Data = L.get();
    if (!Data) {
        // The objects are held by pointer, so references handed out earlier stay valid when Langs
        // grows.
        Langs.push_back(std::make_unique<TOverusedWords_LangData>(Primary));
        Data = Langs.back().get();
    }
    if (!Data->Loaded) LoadOverusedLangData(*Data);
    return *Data;
}

TOverusedWordsStore& ProgramOverusedWords() {
    static TOverusedWordsStore Store;
    return Store;
}

TOverusedWords_LangData& GetOverusedWordsLangData(int32_t Language) {
    TOverusedWordsStore& Store = ProgramOverusedWords();
    // Must be read before Get, which sets Unpacked; otherwise damage would never be reported.
    bool First = !Store.Unpacked;
    TOverusedWords_LangData& Data = Store.Get(Language, Options.OverusedWords.LangCustomData);
    if (First) {
        OptionsHolder().Flags |= 4;
        if (Store.Damaged)
            OptionsHolder().ReportError("The overused-words lists stored with the settings are damaged and cannot be "
                                        "read. They are kept unchanged.");
    }
    return Data;
}

void CommitOverusedWordsData() {
    // Does no harm before the first use, because Pack then hands back the same block.
    Options.OverusedWords.LangCustomData = ProgramOverusedWords().Pack(Options.OverusedWords.LangCustomData);
}

void ResetOverusedWordsData() {
    // Destroys every language object, so references from GetOverusedWordsLangData must not be kept
    // across this call. Changes not committed are lost, and the next request unpacks the options'
    // block again.
    ProgramOverusedWords() = TOverusedWordsStore();
    OptionsHolder().Flags &= uint8_t(~4);
}

std::vector<uint8_t> TOverusedWordsStore::Pack(const std::vector<uint8_t>& StoredBlock) const {
    // After damage Langs may hold only the languages read before it, and packing those would drop
    // the rest of the user's data. Changes made in that state are therefore not stored.
    if (!Unpacked || Damaged) return StoredBlock;
    return PackLangCustomData(Langs);
}

} // namespace qv
