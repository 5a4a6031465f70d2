/*
 * Turns two sorted lists of texts with counts into the bytes of a cache and back. A 20-byte header
 * gives four block sizes, and one zlib stream holds the text and counts of the words, then those
 * of the pairs. Reading passes from the header to a single inflater that both lists share, so the
 * blocks must be taken in the order they were written. A failed read empties both lists. Searching
 * and inserting rely on Items being sorted by the collator and on Counts running parallel to it.
 */
#include "proofing/ZuzedIrud.h"

#include "proofing/LexiconCompare.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <sstream>
#include <stdexcept>
#include <zlib.h>

namespace qv {

namespace {

// Little-endian on any machine: the bytes 04 4B E5 BF give 0xBFE54B04. Each byte is widened first,
// since shifting it by 24 as an int could reach the sign bit.
uint32_t ZiGet32(const uint8_t* P) { return uint32_t(P[0]) | uint32_t(P[1]) << 8 | uint32_t(P[2]) << 16 | uint32_t(P[3]) << 24; }

void ZiPut32(std::string& Out, uint32_t V) {
    for (int I = 0; I < 4; ++I) Out += char((V >> (8 * I)) & 0xFF);
}

// Reads exactly Count inflated bytes; false when the stream ends or is damaged first.
class TZiInflater {
public:
    // In must outlive this object, which keeps only a reference. If inflateInit fails, FReady
    // stays false: reading any bytes is then refused and the destructor has nothing to release.
    explicit TZiInflater(std::istream& In) : FIn(In) {
        FZ.zalloc = nullptr;
        FZ.zfree = nullptr;
        FZ.opaque = nullptr;
        FReady = inflateInit(&FZ) == Z_OK;
    }
    ~TZiInflater() {
        if (FReady) inflateEnd(&FZ);
    }
    // A copy would share zlib's internal state, and both destructors would free it.
    TZiInflater(const TZiInflater&) = delete;
    TZiInflater& operator=(const TZiInflater&) = delete;

    // A Count of 0 succeeds without touching the stream, as the count block of an empty list
    // needs. Unused input stays in FBuffer, so the next call continues where this one stopped.
    bool Read(std::string& Out, uint32_t Count) {
        Out.clear();
        // Grown as the bytes arrive, so a header that claims much over a short
        // stream costs no more than the stream holds.
        while (Out.size() < Count) {
            if (!FReady || FEnded) return false;
            if (FZ.avail_in == 0) {
                FIn.read(FBuffer, sizeof FBuffer);
                // A short last read puts the stream in a fail state but still delivers bytes, so
                // the byte count decides here.
                const std::streamsize Got = FIn.gcount();
                if (Got <= 0) return false;
                FZ.next_in = reinterpret_cast<Bytef*>(FBuffer);
                FZ.avail_in = uInt(Got);
            }
            char Chunk[16384];
            // Never asks for more than is missing, so the next block's bytes stay in the inflater:
            // with Count 20000, a full first chunk of 16384 leaves 3616 to ask for.
            const size_t Want = std::min<size_t>(sizeof Chunk, Count - Out.size());
            FZ.next_out = reinterpret_cast<Bytef*>(Chunk);
            FZ.avail_out = uInt(Want);
            const int R = inflate(&FZ, Z_NO_FLUSH);
            Out.append(Chunk, Want - FZ.avail_out);
            // The end is only noted, because the last block may finish together with the stream;
            // the loop fails if it still needs bytes after that.
            if (R == Z_STREAM_END) FEnded = true;
            else if (R != Z_OK && R != Z_BUF_ERROR) return false;
            // With no input left this result just asks for more. With input left and nothing
            // produced, another round would change nothing and the loop would not end.
            if (R == Z_BUF_ERROR && FZ.avail_in != 0 && Want == FZ.avail_out) return false;
        }
        return true;
    }

private:
    std::istream& FIn;
    z_stream FZ{};
    bool FReady = false;
    bool FEnded = false;
    char FBuffer[16384];
};

// The entries of a list text: lines separated by CR LF (a lone CR or LF also ends one).
std::vector<std::string> ZiLines(const std::string& Text) {
    std::vector<std::string> Lines;
    // No text means no entries, not one empty entry, which agrees with a count block of 0 bytes.
    if (Text.empty()) return Lines;
    size_t P = 0;
    for (;;) {
        const size_t End = Text.find_first_of("\r\n", P);
        if (End == std::string::npos) {
            Lines.push_back(Text.substr(P));
            break;
        }
        Lines.push_back(Text.substr(P, End - P));
        P = End + 1;
        // CR LF counts as one break: in "a\r\nb" the CR is at 1, P becomes 2 and then 3, so no
        // empty entry appears between a and b.
        if (Text[End] == '\r' && P < Text.size() && Text[P] == '\n') ++P;
    }
    return Lines;
}

// Entries ab and cd make a text of 2 + 2 + 2 bytes plus its 0 byte, so TextSize is 7 and CountSize
// 8. Even an empty list has that 0 byte, so a TextSize of 0 is refused. List.Language must be set
// beforehand, as it picks the sort order.
bool ZiReadList(TZiInflater& In, uint32_t TextSize, uint32_t CountSize, TZuzedIrudList& List) {
    if (TextSize == 0 || TextSize > ZuzedIrudMaxBlock || CountSize % 4 != 0 || CountSize > ZuzedIrudMaxBlock) return false;
    std::string Text;
    if (!In.Read(Text, TextSize) || Text.back() != '\0') return false;
    Text.resize(std::strlen(Text.c_str()));
    std::vector<std::string> Items = ZiLines(Text);
    // The counts must be exactly one per entry read.
    if (uint64_t(Items.size()) * 4 != CountSize) return false;
    std::string Counts;
    if (!In.Read(Counts, CountSize)) return false;
    List.Items = std::move(Items);
    List.Counts.resize(List.Items.size());
    for (size_t I = 0; I < List.Items.size(); ++I)
        List.Counts[I] = int32_t(ZiGet32(reinterpret_cast<const uint8_t*>(Counts.data()) + 4 * I));
    // The lists were written sorted; one that is not (edited or damaged) is sorted
    // here, so that the searches stay right.
    const TLexiconCollator& C = TLexiconCollator::Of(List.Language);
    auto Less = [&C](const std::string& A, const std::string& B) { return C.Compare(A, B) < 0; };
    if (!std::is_sorted(List.Items.begin(), List.Items.end(), Less)) {
        // Indexes are sorted instead of texts so that each count follows its entry: pear 3, apple
        // 5 gives the order 1, 0 and so apple 5, pear 3.
        std::vector<size_t> Order(List.Items.size());
        std::iota(Order.begin(), Order.end(), size_t(0));
        std::stable_sort(Order.begin(), Order.end(), [&](size_t X, size_t Y) { return Less(List.Items[X], List.Items[Y]); });
        TZuzedIrudList Sorted;
        for (size_t I : Order) {
            Sorted.Items.push_back(std::move(List.Items[I]));
            Sorted.Counts.push_back(List.Counts[I]);
        }
        List.Items = std::move(Sorted.Items);
        List.Counts = std::move(Sorted.Counts);
    }
    return true;
}

void ZiDeflate(z_stream& Z, const std::string& In, std::string& Out, int Flush) {
    Z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(In.data()));
    Z.avail_in = uInt(In.size());
    char Chunk[16384];
    // A full chunk may mean that more output is waiting inside zlib, so the loop stops only when a
    // chunk has room left and the input is used up.
    do {
        Z.next_out = reinterpret_cast<Bytef*>(Chunk);
        Z.avail_out = sizeof Chunk;
        deflate(&Z, Flush);
        Out.append(Chunk, sizeof Chunk - Z.avail_out);
    } while (Z.avail_out == 0 || Z.avail_in != 0);
}

std::string ZiCountBytes(const TZuzedIrudList& List) {
    std::string Out;
    for (int32_t N : List.Counts) ZiPut32(Out, uint32_t(N));
    return Out;
}

} // namespace

int32_t TZuzedIrudList::IndexOf(const std::string& Text) const {
    const TLexiconCollator& C = TLexiconCollator::Of(Language);
    auto It = std::lower_bound(Items.begin(), Items.end(), Text,
                               [&C](const std::string& E, const std::string& T) { return C.Compare(E, T) < 0; });
    // lower_bound gives the first entry not below Text, which may be a different one, hence the
    // second comparison.
    if (It == Items.end() || C.Compare(*It, Text) != 0) return -1;
    return int32_t(It - Items.begin());
}

void TZuzedIrudList::Count(const std::string& Text, int32_t Initial) {
    const int32_t At = IndexOf(Text);
    if (At >= 0) {
        int32_t& N = Counts[size_t(At)];
        if (N < INT32_MAX) ++N;
        return;
    }
    const TLexiconCollator& C = TLexiconCollator::Of(Language);
    auto It = std::upper_bound(Items.begin(), Items.end(), Text, [&C](const std::string& T, const std::string& E) { return C.Less(T, E); });
    // Taken before the insert, which invalidates It; Counts needs the same position to stay
    // parallel.
    const auto Index = It - Items.begin();
    Items.insert(It, Text);
    Counts.insert(Counts.begin() + Index, Initial);
}

// An entry must not contain CR or LF itself: ZiLines would split it, and the count check would
// then refuse the cache.
std::string TZuzedIrudList::Text() const {
    std::string Out;
    for (size_t I = 0; I < Items.size(); ++I) {
        if (I) Out += "\r\n";
        Out += Items[I];
    }
    return Out;
}

bool ReadZuzedIrudHeader(const uint8_t* Data, size_t Size, TZuzedIrudHeader& Header) {
    if (Size < ZuzedIrudHeaderSize) return false;
    Header.Magic = ZiGet32(Data);
    Header.A = ZiGet32(Data + 4);
    Header.B = ZiGet32(Data + 8);
    Header.C = ZiGet32(Data + 12);
    Header.D = ZiGet32(Data + 16);
    return true;
}

bool ReadZuzedIrudLists(std::istream& Stream, const TZuzedIrudHeader& Header, TZuzedIrudList& Words,
                        TZuzedIrudList& Pairs) {
    bool Ok = false;
    try {
        TZiInflater In(Stream);
        Ok = Header.Magic == ZuzedIrudCacheMagic && ZiReadList(In, Header.A, Header.B, Words) &&
             ZiReadList(In, Header.C, Header.D, Pairs);
    } catch (const std::exception&) {
        Ok = false;
    }
    if (!Ok) {
        // Words may have been read in full before Pairs failed; it is dropped too, so callers
        // never see half a cache.
        Words.Clear();
        Pairs.Clear();
    }
    return Ok;
}

bool DecodeZuzedIrudCache(const std::string& Bytes, TZuzedIrudList& Words, TZuzedIrudList& Pairs) {
    TZuzedIrudHeader Header;
    if (Bytes.size() <= ZuzedIrudHeaderSize ||
        !ReadZuzedIrudHeader(reinterpret_cast<const uint8_t*>(Bytes.data()), Bytes.size(), Header) ||
        Header.Magic != ZuzedIrudCacheMagic) {
        Words.Clear();
        Pairs.Clear();
        return false;
    }
    std::istringstream In(Bytes.substr(ZuzedIrudHeaderSize));
    return ReadZuzedIrudLists(In, Header, Words, Pairs);
}

std::string EncodeZuzedIrudCache(const TZuzedIrudList& Words, const TZuzedIrudList& Pairs) {
    const std::string WordText = Words.Text() + std::string(1, '\0');
    const std::string PairText = Pairs.Text() + std::string(1, '\0');
    const std::string WordCounts = ZiCountBytes(Words), PairCounts = ZiCountBytes(Pairs);
    std::string Out;
    ZiPut32(Out, ZuzedIrudCacheMagic);
    ZiPut32(Out, uint32_t(WordText.size()));
    ZiPut32(Out, uint32_t(WordCounts.size()));
    ZiPut32(Out, uint32_t(PairText.size()));
    ZiPut32(Out, uint32_t(PairCounts.size()));
    z_stream Z{};
    // The cache is written often and read once: a middling level is enough.
    if (deflateInit(&Z, 6) != Z_OK) throw std::runtime_error("The compressor cannot start.");
    // All four blocks go into one stream, in the order of the header's sizes. Only the last call
    // finishes it; an earlier finish would end the stream before the reader has its later blocks.
    ZiDeflate(Z, WordText, Out, Z_NO_FLUSH);
    ZiDeflate(Z, WordCounts, Out, Z_NO_FLUSH);
    ZiDeflate(Z, PairText, Out, Z_NO_FLUSH);
    ZiDeflate(Z, PairCounts, Out, Z_FINISH);
    deflateEnd(&Z);
    return Out;
}

} // namespace qv
