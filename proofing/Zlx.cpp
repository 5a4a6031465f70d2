/*
 * Packs a sorted word list into a compact lexicon and unpacks it into a text block that is
 * searched in memory. Encoding stores what differs from the entry before and compresses the result
 * with zlib behind a 24-byte header. Decoding inflates it, checks and measures the entries in one
 * pass, then builds the text, offsets and first-letter ranges in a second. The search is binary,
 * so sorting, encoding and searching must all use the same collation, that of the language in the
 * header.
 */
#include "proofing/Zlx.h"

#include <algorithm>
#include <cstring>
#include <zlib.h>

namespace qv {

namespace {

// Writes the low byte first whatever the byte order of the machine; GetU32 reads it back the same
// way and needs four readable bytes.
void PutU32(std::string& Out, uint32_t V) {
    for (int I = 0; I < 4; ++I) Out.push_back(char((V >> (8 * I)) & 0xFF));
}

uint32_t GetU32(const uint8_t* P) { return uint32_t(P[0]) | uint32_t(P[1]) << 8 | uint32_t(P[2]) << 16 | uint32_t(P[3]) << 24; }

// Counts equal leading bytes, not letters, and distinguishes case.
size_t SharedLength(std::string_view A, std::string_view B) {
    size_t N = std::min(A.size(), B.size());
    size_t I = 0;
    while (I < N && A[I] == B[I]) ++I;
    return I;
}

// Returns false so that a caller can store the message and leave in one statement.
bool Fail(std::string& Error, std::string Message) {
    Error = std::move(Message);
    return false;
}

// Inflates exactly Size bytes; false when the stream is damaged or ends before.
bool InflateBody(const uint8_t* Data, size_t Size, std::vector<uint8_t>& Body, std::string& Error) {
    // The zeroed structure makes zlib use its own default allocator.
    z_stream Z{};
    if (inflateInit(&Z) != Z_OK) return Fail(Error, "the decompressor cannot start");
    Z.next_in = const_cast<Bytef*>(Data);
    Z.avail_in = uInt(Size);
    Z.next_out = Body.data();
    Z.avail_out = uInt(Body.size());
    int Result = Z_OK;
    while (Z.avail_out > 0) {
        Result = inflate(&Z, Z_NO_FLUSH);
        // Every call either moves on or returns an error or the end: no loop without progress.
        if (Result != Z_OK) break;
    }
    const size_t Got = Body.size() - Z.avail_out;
    inflateEnd(&Z);
    // Tested before the result code, so a stream that breaks off early is reported by the number
    // of bytes it gave.
    if (Got != Body.size())
        return Fail(Error, "the compressed body gives " + std::to_string(Got) + " of the " +
                               std::to_string(Body.size()) + " bytes the header states");
    // The loop also ends when the buffer is full, which can be before zlib reports the end of the
    // stream, so Z_OK counts as success too.
    if (Result != Z_OK && Result != Z_STREAM_END && Result != Z_BUF_ERROR)
        return Fail(Error, "the compressed body is damaged");
    return true;
}

} // namespace

// Relies on DecodeZlx having turned the TABs into zeros. The slot of "teh" with the correction
// "the" takes 8 bytes: the first string ends at 3, the correction starts at 4, and the next step
// reaches End. A word without corrections reaches End at once and gives an empty list.
std::vector<std::string> TZlxData::EntryCorrections(uint32_t I) const {
    std::vector<std::string> Out;
    if (I >= Count) return Out;
    const char* P = EntryWord(I);
    const char* End = Text.data() + Offsets[I + 1];
    P += std::strlen(P) + 1;
    while (P < End) {
        size_t N = strnlen(P, size_t(End - P));
        Out.emplace_back(P, N);
        P += N + 1;
    }
    return Out;
}

void SortLexiconEntries(std::vector<std::string>& Entries, uint32_t LangId) {
    const TLexiconCollator& C = TLexiconCollator::Of(LangId);
    std::stable_sort(Entries.begin(), Entries.end(),
                     [&](const std::string& A, const std::string& B) { return C.Less(A, B); });
    // Removes only neighbours that are equal byte for byte; entries that merely compare as equal
    // stay.
    Entries.erase(std::unique(Entries.begin(), Entries.end()), Entries.end());
}

// Expects the words in collation order and refuses them otherwise; equal words may follow each
// other. Out is not touched until compression has succeeded, so a failure leaves its old content.
bool EncodeZlx(const std::vector<std::string>& Entries, uint32_t LangId, bool Corrections, std::string& Out,
               std::string& Error) {
    const TLexiconCollator& C = TLexiconCollator::Of(LangId);
    std::string Body;
    uint64_t TextSize = 0;
    std::string Previous;
    for (size_t I = 0; I < Entries.size(); ++I) {
        const std::string& E = Entries[I];
        if (E.empty()) return Fail(Error, "entry " + std::to_string(I) + " is empty");
        // Both bytes have a meaning in the body: 127 ends an entry and 0 marks a toggled first
        // letter.
        if (E.find('\0') != std::string::npos || E.find('\x7F') != std::string::npos)
            return Fail(Error, "entry " + std::to_string(I) + " holds a byte 0 or 127");
        if (!Corrections && E.find('\t') != std::string::npos)
            return Fail(Error, "entry " + std::to_string(I) + " holds a TAB without the corrections flag");
        const std::string_view Word = std::string_view(E).substr(0, E.find('\t'));
        if (I > 0 && C.Compare(std::string_view(Previous).substr(0, Previous.find('\t')), Word) > 0)
            return Fail(Error, "entry " + std::to_string(I) + " \"" + std::string(Word) + "\" is out of order");
        // Counts the zero that will end the entry in the decoded text. The decoder compares its
        // own sum with this total.
        TextSize += E.size() + 1;
        // The first entry has nothing to share and is written without a count byte, which is how
        // the decoder reads it.
        if (I == 0) {
            Body += E;
            Body.push_back('\x7F');
            Previous = E;
            continue;
        }
        // Sharing is limited to 63 bytes and must leave the entry a byte of its own.
        size_t Shared = std::min<size_t>({SharedLength(Previous, E), 63, E.size() - 1});
        bool UseToggle = false;
        // Entries that differ in the case of the first letter share no bytes as they stand, though
        // the rest may be the same.
        if (uint8_t(E[0]) != uint8_t(Previous[0]) && C.Toggle(uint8_t(Previous[0])) == uint8_t(E[0])) {
            // "Paris" after "parish": share "Paris"'s letters and toggle the first back.
            std::string Toggled = E;
            Toggled[0] = Previous[0];
            // With "parish" before "Paris", "paris" shares 5 bytes, cut to 4 so that one is left.
            // The body gets 4, "s", 0 and 127, and the decoder builds "paris" and toggles it to
            // "Paris".
            size_t Alt = std::min<size_t>({SharedLength(Previous, Toggled), 63, E.size() - 1});
            // The mark costs a byte of its own, so sharing a single letter is not worth it.
            if (Alt >= 2) UseToggle = true, Shared = Alt;
        }
        const uint8_t FirstOwn = uint8_t(E[Shared]);
        // The decoder takes a leading byte up to 63 as a count. An entry such as "3D" that shares
        // nothing starts with byte 51 and so needs an explicit 0 in front, while one starting with
        // a letter can do without.
        if (Shared > 0 || FirstOwn < 64) Body.push_back(char(Shared));
        Body.append(E, Shared, std::string::npos);
        if (UseToggle) Body.push_back('\0');
        Body.push_back('\x7F');
        Previous = E;
    }
    // Must come before the sizes are narrowed to 32 bits for the header.
    if (Body.size() > ZlxMaxBodySize || TextSize > ZlxMaxBodySize) return Fail(Error, "the lexicon is too large");
    uLongf Packed = compressBound(uLong(Body.size()));
    std::string Stream(Packed, '\0');
    if (compress2(reinterpret_cast<Bytef*>(Stream.data()), &Packed, reinterpret_cast<const Bytef*>(Body.data()),
                  uLong(Body.size()), Z_BEST_COMPRESSION) != Z_OK)
        return Fail(Error, "compression failed");
    // compressBound gave only an upper limit; compress2 has put the real length into Packed.
    Stream.resize(Packed);
    Out.clear();
    PutU32(Out, ZlxMagic);
    PutU32(Out, uint32_t(Entries.size()));
    PutU32(Out, uint32_t(Body.size()));
    PutU32(Out, uint32_t(TextSize));
    PutU32(Out, LangId);
    Out.push_back(char(Corrections ? 1 : 0));
    // Fills the header up to 24 bytes: five 32-bit numbers, the flag byte and these three.
    Out.append(3, '\0');
    Out += Stream;
    return true;
}

// Out is reset first and partly filled along the way, so its content counts only when the result
// is true.
bool DecodeZlx(const uint8_t* Data, size_t Size, TZlxData& Out, std::string& Error) {
    Out = TZlxData{};
    if (Size < ZlxHeaderSize) return Fail(Error, "the file is shorter than its 24-byte header");
    if (GetU32(Data) != ZlxMagic) return Fail(Error, "the file does not start with the lexicon mark");
    const uint32_t Count = GetU32(Data + 4);
    const uint32_t BodySize = GetU32(Data + 8);
    const uint32_t TextSize = GetU32(Data + 12);
    Out.LangId = GetU32(Data + 16);
    Out.Corrections = Data[20] != 0;
    const size_t Packed = Size - ZlxHeaderSize;
    if (BodySize > ZlxMaxBodySize) return Fail(Error, "body size " + std::to_string(BodySize) + " is too large");
    // zlib cannot expand more than about 1032 to 1, so the file's own size caps the body.
    if (uint64_t(BodySize) > uint64_t(Packed) * 1040 + 64)
        return Fail(Error, "body size " + std::to_string(BodySize) + " is more than " + std::to_string(Packed) +
                               " compressed bytes can hold");
    // Each entry takes at least two bytes of the body and of the text block.
    if (uint64_t(Count) * 2 > BodySize || uint64_t(Count) * 2 > TextSize)
        return Fail(Error, "entry count " + std::to_string(Count) + " does not fit body size " +
                               std::to_string(BodySize) + " and text size " + std::to_string(TextSize));
    // Shared prefixes of at most 63 bytes bound how much text a body can give.
    if (uint64_t(TextSize) > uint64_t(BodySize) * 64 || TextSize > ZlxMaxBodySize)
        return Fail(Error, "text size " + std::to_string(TextSize) + " cannot come from body size " +
                               std::to_string(BodySize));
    std::vector<uint8_t> Body(BodySize);
    if (BodySize > 0 && !InflateBody(Data + ZlxHeaderSize, Packed, Body, Error)) return false;

    // First pass: every entry is checked and measured before anything is allocated
    // for the text, so a header that lies about the text size costs nothing.
    struct TEntrySpan {
        // Start is a position in Body, and Own leaves out the zero byte of a toggle.
        uint32_t Start, Own;
        uint8_t Shared;
        bool Toggle;
    };
    std::vector<TEntrySpan> Spans;
    Spans.reserve(Count);
    size_t Pos = 0, PreviousLength = 0;
    uint64_t Total = 0;
    for (uint32_t I = 0; I < Count; ++I) {
        size_t Shared = 0;
        if (I > 0 && Pos < Body.size() && Body[Pos] <= 63) {
            Shared = Body[Pos++];
            // A count beyond the entry before would make the second pass copy bytes that do not
            // belong to it.
            if (Shared > PreviousLength)
                return Fail(Error, "entry " + std::to_string(I) + " shares " + std::to_string(Shared) +
                                       " bytes of a " + std::to_string(PreviousLength) + "-byte entry");
        }
        const uint8_t* Start = Body.data() + Pos;
        // At the end of the body the search covers no bytes and finds nothing, so missing entries
        // fail here as well.
        const uint8_t* Stop = static_cast<const uint8_t*>(std::memchr(Start, 0x7F, Body.size() - Pos));
        if (!Stop) return Fail(Error, "entry " + std::to_string(I) + " runs past the end of the body");
        size_t Own = size_t(Stop - Start);
        // Also keeps the index Own - 1 below from wrapping.
        if (Own == 0) return Fail(Error, "entry " + std::to_string(I) + " has no bytes of its own");
        const bool Toggle = Start[Own - 1] == 0;
        if (Toggle) --Own;
        if (std::memchr(Start, 0, Own)) return Fail(Error, "entry " + std::to_string(I) + " holds a zero byte");
        const size_t Length = Shared + Own;
        // Happens when a toggle mark stands alone and nothing is shared.
        if (Length == 0) return Fail(Error, "entry " + std::to_string(I) + " is empty");
        Total += Length + 1;
        // Tested for each entry, so the sum cannot pass the size of the text block that the second
        // pass writes into.
        if (Total > TextSize)
            return Fail(Error, "entry " + std::to_string(I) + " runs past text size " + std::to_string(TextSize));
        Spans.push_back({uint32_t(Pos), uint32_t(Own), uint8_t(Shared), Toggle});
        PreviousLength = Length;
        Pos += size_t(Stop - Start) + 1;
    }
    if (Pos != Body.size())
        return Fail(Error, std::to_string(Body.size() - Pos) + " bytes follow the last of " + std::to_string(Count) + " entries");
    if (Total != TextSize)
        return Fail(Error, "the entries fill " + std::to_string(Total) + " of the " + std::to_string(TextSize) +
                               " bytes of text the header states");

    // Second pass: the checked entries are copied out.
    const TLexiconCollator& C = TLexiconCollator::Of(Out.LangId);
    Out.Count = Count;
    Out.Text.assign(size_t(TextSize) + 4, '\0');
    Out.Offsets.assign(size_t(Count) + 1, 0);
    Out.First.fill(ZlxNoEntry);
    Out.Last.fill(ZlxNoEntry);
    size_t TextPos = 0, PreviousStart = 0;
    for (uint32_t I = 0; I < Count; ++I) {
        const TEntrySpan& E = Spans[I];
        char* Target = Out.Text.data() + TextPos;
        // The entry before is copied with its final first letter, after any toggle, which is also
        // what the encoder compared against.
        std::memcpy(Target, Out.Text.data() + PreviousStart, E.Shared);
        std::memcpy(Target + E.Shared, Body.data() + E.Start, E.Own);
        const size_t Length = size_t(E.Shared) + E.Own;
        Target[Length] = 0;
        // Has to follow both copies, since the letter to toggle comes from the shared part.
        if (E.Toggle) Target[0] = char(C.Toggle(uint8_t(Target[0])));
        Out.Offsets[I] = uint32_t(TextPos);
        const uint8_t Lead = uint8_t(Target[0]);
        // First and Last hold the lowest and highest entry index for each leading byte and bound
        // the later search.
        if (Out.First[Lead] == ZlxNoEntry) Out.First[Lead] = int32_t(I);
        Out.Last[Lead] = int32_t(I);
        PreviousStart = TextPos;
        TextPos += Length + 1;
    }
    Out.Offsets[Count] = uint32_t(TextSize);
    // A word whose first letter exists only in the other case is still found.
    for (int B = 32; B < 256; ++B) {
        const uint8_t Other = C.ToUpper(uint8_t(B)) != B ? C.ToUpper(uint8_t(B)) : C.ToLower(uint8_t(B));
        // Handles each pair of cases once, from its lower byte, and skips bytes without another
        // case.
        if (Other == B || Other < B) continue;
        int32_t& F1 = Out.First[size_t(B)];
        int32_t& L1 = Out.Last[size_t(B)];
        int32_t& F2 = Out.First[Other];
        int32_t& L2 = Out.Last[Other];
        if (F1 == ZlxNoEntry && F2 == ZlxNoEntry) continue;
        if (F1 == ZlxNoEntry) F1 = F2, L1 = L2;
        else if (F2 == ZlxNoEntry) F2 = F1, L2 = L1;
        else {
            // Both cases get the joint range: with "P" at 10 to 19 and "p" at 12 to 30, each ends
            // up with 10 to 30.
            F1 = F2 = std::min(F1, F2);
            L1 = L2 = std::max(L1, L2);
        }
    }
    std::array<bool, 256> Present{};
    for (size_t I = 0; I < TextSize; ++I) Present[uint8_t(Out.Text[I])] = true;
    // Starting at 32 leaves out the zeros and TABs; letters that occur only in corrections are
    // included.
    for (int B = 32; B < 256; ++B)
        if (Present[size_t(B)] && B != 127) Out.Letters.emplace_back(1, char(B));
    std::sort(Out.Letters.begin(), Out.Letters.end(), [&](const std::string& A, const std::string& B) { return C.Less(A, B); });
    // From here on a zero ends the word itself, and the corrections follow it as strings of their
    // own.
    if (Out.Corrections)
        for (size_t I = 0; I < TextSize; ++I)
            if (Out.Text[I] == '\t') Out.Text[I] = 0;
    return true;
}

// Gives the index of an entry that compares as equal, or -1. Collator must be the one the entries
// were sorted by. Among several equal entries it returns whichever the halving meets first.
int32_t FindZlxEntry(const TZlxData& Lexicon, const TLexiconCollator& Collator, std::string_view Word) {
    if (Word.empty() || Lexicon.Count == 0) return -1;
    const uint8_t Lead = uint8_t(Word[0]);
    // The range is shared by both cases of the letter, so a capitalised word also reaches entries
    // in lower case.
    int32_t Low = Lexicon.First[Lead], High = Lexicon.Last[Lead];
    if (Low == ZlxNoEntry || High == ZlxNoEntry) return -1;
    while (Low <= High) {
        const int32_t Mid = Low + (High - Low) / 2;
        const char* Entry = Lexicon.EntryWord(uint32_t(Mid));
        // A plain word fills its slot up to the next entry's start; an entry with
        // corrections ends at its first zero.
        size_t Length = Lexicon.Offsets[size_t(Mid) + 1] - Lexicon.Offsets[size_t(Mid)] - 1;
        if (Lexicon.Corrections || Entry[Length] != 0) Length = std::strlen(Entry);
        const int R = Collator.Compare(std::string_view(Entry, Length), Word);
        if (R == 0) return Mid;
        if (R < 0) Low = Mid + 1;
        else High = Mid - 1;
    }
    return -1;
}

} // namespace qv
