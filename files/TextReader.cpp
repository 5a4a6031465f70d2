#include "files/TextReader.h"

#include "document/ContentStream.h"
#include "document/Doc.h"
#include "document/Formats.h"
#include "document/Par.h"
#include "files/DocOpen.h"
#include "files/ReaderRoutines.h"
#include "foundation/Constants.h"
#include "foundation/FontManager.h"
#include "foundation/Locale.h"
#include "platform/CodePages.h"
#include "platform/KeptFile.h"
#include "platform/Locale.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <string_view>
#include <utility>

namespace qv {

TTextReaderServices& TextReaderServices() {
    static TTextReaderServices Services;
    return Services;
}

TConfirmedTextEncoding& ConfirmedTextEncoding() {
    static TConfirmedTextEncoding Confirmed;
    return Confirmed;
}

void ForgetConfirmedTextEncoding() { ConfirmedTextEncoding().Encoding = -1; }

namespace {

// ---------------------------------------------------------------------------
// Letter frequencies

struct TLetterWeight {
    char16_t Letter;   // lower case where the script has case
    uint16_t Weight;
};

struct TFrequencyTable {
    int32_t CodePage;
    uint8_t Threshold;
    std::initializer_list<TLetterWeight> Letters;
};

// Weights follow the letter frequencies of the languages written in each code
// page (per mille x 100 of the most frequent letter's scale); letters of the page
// that are not listed weigh a little, every other byte nothing.
const TFrequencyTable TextFrequencyTables[8] = {
    {1250, 65, {{u'a', 11270}, {u'i', 10040}, {u'o', 9010}, {u'e', 8680}, {u'z', 6530}, {u'n', 6420}, {u's', 5720},
                {u'r', 5200}, {u'w', 4650}, {u'c', 4200}, {u't', 4200}, {u'y', 3980}, {u'k', 3900}, {u'd', 3500},
                {u'p', 3100}, {u'm', 3000}, {u'u', 2800}, {u'l', 2700}, {u'j', 2300}, {u'v', 1800}, {u'b', 1600},
                {u'g', 1500}, {u'h', 1300}, {u'f', 300}, {u'\u0142', 1800}, {u'\u0105', 1000}, {u'\u0119', 1100},
                {u'\u00f3', 850}, {u'\u015b', 700}, {u'\u0107', 400}, {u'\u017c', 900}, {u'\u017a', 100},
                {u'\u0144', 200}, {u'\u010d', 450}, {u'\u0159', 400}, {u'\u0161', 450}, {u'\u017e', 400},
                {u'\u00fd', 600}, {u'\u00e1', 1500}, {u'\u00ed', 1100}, {u'\u00e9', 900}, {u'\u016f', 300},
                {u'\u00fa', 200}, {u'\u011b', 700}, {u'\u0151', 500}, {u'\u0171', 200}, {u'\u00f6', 300},
                {u'\u00fc', 300}, {u'\u0103', 900}, {u'\u00ee', 500}, {u'\u00e2', 400}, {u'\u0163', 500},
                {u'\u015f', 500}}},
    {1251, 129, {{u'\u0430', 16380}, {u'\u043e', 11180}, {u'\u0438', 9660}, {u'\u0435', 8750}, {u'\u043d', 6700},
                 {u'\u0442', 6300}, {u'\u0441', 5500}, {u'\u0440', 4700}, {u'\u0432', 4500}, {u'\u043b', 4400},
                 {u'\u043a', 3500}, {u'\u043c', 3200}, {u'\u0434', 3000}, {u'\u043f', 2800}, {u'\u0443', 2600},
                 {u'\u044f', 2000}, {u'\u044b', 1900}, {u'\u044c', 1700}, {u'\u0433', 1700}, {u'\u0437', 1600},
                 {u'\u0431', 1600}, {u'\u0447', 1400}, {u'\u0439', 1200}, {u'\u0445', 1000}, {u'\u0436', 900},
                 {u'\u0448', 700}, {u'\u044e', 600}, {u'\u0446', 500}, {u'\u0449', 400}, {u'\u044d', 300},
                 {u'\u0444', 300}, {u'\u044a', 300}, {u'\u0451', 100}, {u'\u0456', 600}, {u'\u0457', 300},
                 {u'\u0454', 300}, {u'\u045e', 200}, {u'\u0491', 50}}},
    {1252, 65, {{u'e', 19310}, {u'a', 12210}, {u'n', 10530}, {u'i', 10460}, {u's', 9800}, {u'r', 9400}, {u't', 9100},
                {u'o', 8300}, {u'l', 6200}, {u'd', 5600}, {u'u', 5300}, {u'c', 4300}, {u'h', 4200}, {u'm', 3600},
                {u'g', 3000}, {u'p', 2700}, {u'b', 2000}, {u'v', 1500}, {u'f', 1900}, {u'w', 1700}, {u'k', 1400},
                {u'y', 1200}, {u'z', 1100}, {u'j', 400}, {u'q', 300}, {u'x', 300}, {u'\u00e9', 1700},
                {u'\u00e8', 400}, {u'\u00e0', 500}, {u'\u00e4', 600}, {u'\u00f6', 400}, {u'\u00fc', 600},
                {u'\u00df', 300}, {u'\u00e7', 300}, {u'\u00ea', 250}, {u'\u00f1', 300}, {u'\u00e1', 500},
                {u'\u00ed', 400}, {u'\u00f3', 500}, {u'\u00fa', 200}, {u'\u00e3', 400}, {u'\u00f5', 200},
                {u'\u00e2', 100}, {u'\u00ee', 100}, {u'\u00f4', 100}, {u'\u00fb', 100}, {u'\u00e5', 500},
                {u'\u00f8', 400}, {u'\u00e6', 300}, {u'\u00ef', 50}, {u'\u00eb', 50}, {u'\u00f9', 50}}},
    {1253, 162, {{u'\u03b1', 10750}, {u'\u03c4', 7890}, {u'\u03bf', 7700}, {u'\u03b9', 7400}, {u'\u03b5', 7200},
                 {u'\u03bd', 6700}, {u'\u03c3', 5000}, {u'\u03c2', 2600}, {u'\u03ba', 3900}, {u'\u03c1', 3900},
                 {u'\u03c0', 3600}, {u'\u03bc', 3100}, {u'\u03b7', 3000}, {u'\u03c5', 2800}, {u'\u03bb', 2400},
                 {u'\u03b4', 1600}, {u'\u03b3', 1600}, {u'\u03c9', 1400}, {u'\u03c7', 1100}, {u'\u03b8', 1000},
                 {u'\u03c6', 800}, {u'\u03b2', 600}, {u'\u03be', 400}, {u'\u03b6', 300},
                 {u'\u03c8', 100}, {u'\u03ac', 1800}, {u'\u03ad', 1300}, {u'\u03af', 1500}, {u'\u03cc', 1400},
                 {u'\u03ae', 1000}, {u'\u03cd', 700}, {u'\u03ce', 600}}},
    {1254, 65, {{u'a', 11560}, {u'e', 9390}, {u'\u0130', 8610}, {u'i', 8600}, {u'n', 7500}, {u'r', 7000},
                {u'l', 6000}, {u'\u0131', 5100}, {u'd', 4700}, {u'k', 4700}, {u'm', 3700}, {u'y', 3300},
                {u'u', 3200}, {u't', 3000}, {u's', 3000}, {u'b', 2800}, {u'o', 2500}, {u'\u00fc', 1900},
                {u'\u015f', 1800}, {u'z', 1500}, {u'g', 1300}, {u'\u00e7', 1200}, {u'h', 1200}, {u'\u011f', 1100},
                {u'v', 1000}, {u'c', 1000}, {u'\u00f6', 800}, {u'p', 800}, {u'f', 400}, {u'j', 50}}},
    {1255, 224, {{u'\u05d9', 11060}, {u'\u05d4', 10870}, {u'\u05d5', 10380}, {u'\u05dc', 7400}, {u'\u05d0', 6300},
                 {u'\u05e8', 5600}, {u'\u05ea', 5300}, {u'\u05d1', 4800}, {u'\u05de', 4800}, {u'\u05e9', 4300},
                 {u'\u05e2', 3000}, {u'\u05d3', 2500}, {u'\u05e0', 2400}, {u'\u05dd', 2200}, {u'\u05db', 2000},
                 {u'\u05e7', 1900}, {u'\u05d7', 1900}, {u'\u05e4', 1600}, {u'\u05e1', 1200}, {u'\u05d6', 900},
                 {u'\u05d2', 900}, {u'\u05d8', 800}, {u'\u05e6', 800}, {u'\u05df', 1100}, {u'\u05da', 700},
                 {u'\u05e3', 300}, {u'\u05e5', 200}}},
    {1256, 193, {{u'\u0627', 12500}, {u'\u0644', 12000}, {u'\u064a', 6500}, {u'\u0645', 6200}, {u'\u0648', 5700},
                 {u'\u0646', 5600}, {u'\u0628', 3700}, {u'\u0631', 3600}, {u'\u0639', 3000}, {u'\u062a', 2900},
                 {u'\u0641', 2700}, {u'\u0629', 2700}, {u'\u0647', 2500}, {u'\u062f', 2200}, {u'\u0642', 1800},
                 {u'\u0633', 1700}, {u'\u0643', 1600}, {u'\u062d', 1500}, {u'\u0623', 1500}, {u'\u0649', 1100},
                 {u'\u062c', 1000}, {u'\u0625', 900}, {u'\u0635', 700}, {u'\u0634', 700}, {u'\u0637', 600},
                 {u'\u062e', 600}, {u'\u0630', 600}, {u'\u062b', 500}, {u'\u0632', 400}, {u'\u0636', 400},
                 {u'\u063a', 300}, {u'\u0638', 200}, {u'\u0626', 300}, {u'\u0621', 300}, {u'\u0624', 100},
                 {u'\u0622', 100}}},
    {1257, 65, {{u'a', 12770}, {u'e', 10820}, {u'i', 9530}, {u's', 8060}, {u't', 5800}, {u'r', 5400}, {u'n', 5300},
                {u'u', 4600}, {u'o', 4500}, {u'k', 4000}, {u'l', 3800}, {u'm', 3400}, {u'p', 2600}, {u'd', 2500},
                {u'v', 2300}, {u'j', 2000}, {u'g', 1500}, {u'b', 1300}, {u'z', 900}, {u'c', 500}, {u'h', 300},
                {u'f', 200}, {u'y', 1100}, {u'\u0101', 2500}, {u'\u0113', 1100}, {u'\u012b', 1200},
                {u'\u016b', 600}, {u'\u0161', 1100}, {u'\u017e', 600}, {u'\u010d', 500}, {u'\u0137', 200},
                {u'\u013c', 300}, {u'\u0146', 300}, {u'\u0123', 200}, {u'\u0117', 1300}, {u'\u0105', 600},
                {u'\u0119', 300}, {u'\u012f', 500}, {u'\u0173', 400}, {u'\u00f5', 400}, {u'\u00e4', 600},
                {u'\u00f6', 200}, {u'\u00fc', 200}}},
};

// Letters of the page that the table does not list.
constexpr uint16_t UnlistedLetterWeight = 100;

// Lower case of the letters the tables know (Latin, Greek, Cyrillic).
char16_t TextReaderLowerCase(char16_t C) {
    if (C >= u'A' && C <= u'Z') return char16_t(C + 32);
    if (C >= 0xC0 && C <= 0xDE && C != 0xD7) return char16_t(C + 32);
    if (C >= 0x100 && C <= 0x137) return C == 0x130 ? C : char16_t(C | 1);
    if (C >= 0x139 && C <= 0x148) return (C & 1) ? char16_t(C + 1) : C;
    if (C >= 0x14A && C <= 0x177) return char16_t(C | 1);
    if (C == 0x178) return 0xFF;
    if (C >= 0x179 && C <= 0x17E) return (C & 1) ? char16_t(C + 1) : C;
    if (C >= 0x391 && C <= 0x3AB && C != 0x3A2) return char16_t(C + 32);
    switch (C) {
    case 0x386: return 0x3AC;
    case 0x388: return 0x3AD;
    case 0x389: return 0x3AE;
    case 0x38A: return 0x3AF;
    case 0x38C: return 0x3CC;
    case 0x38E: return 0x3CD;
    case 0x38F: return 0x3CE;
    default: break;
    }
    if (C >= 0x410 && C <= 0x42F) return char16_t(C + 32);
    if (C >= 0x400 && C <= 0x40F) return char16_t(C + 80);
    if (C == 0x490) return 0x491;
    return C;
}

bool TextReaderIsLetter(char16_t C) {
    const char16_t L = TextReaderLowerCase(C);
    if (L != C || (C >= u'a' && C <= u'z')) return true;
    if (C >= 0xDF && C <= 0xFF && C != 0xF7) return true;
    if (C >= 0x100 && C <= 0x24F) return true;
    if (C >= 0x3AC && C <= 0x3CE) return true;
    if (C >= 0x430 && C <= 0x45F) return true;
    if (C == 0x491) return true;
    if (C >= 0x5D0 && C <= 0x5EA) return true;
    if (C >= 0x621 && C <= 0x64A) return true;
    return false;
}

using TWeightTable = std::array<uint16_t, 256>;

const std::array<TWeightTable, 8>& WeightTables() {
    static const std::array<TWeightTable, 8> Tables = [] {
        std::array<TWeightTable, 8> Out{};
        for (size_t T = 0; T < 8; ++T) {
            const TFrequencyTable& F = TextFrequencyTables[T];
            for (int B = F.Threshold; B < 256; ++B) {
                std::u16string Wide;
                const char Byte = char(B);
                if (!MultiByteToWide(F.CodePage, std::string_view(&Byte, 1), Wide) || Wide.size() != 1) continue;
                const char16_t C = Wide[0];
                if (C == 0xFFFD || !TextReaderIsLetter(C)) continue;
                uint16_t Weight = UnlistedLetterWeight;
                for (const TLetterWeight& L : F.Letters)
                    if (L.Letter == C) Weight = L.Weight;
                if (Weight == UnlistedLetterWeight) {
                    const char16_t Lower = TextReaderLowerCase(C);
                    for (const TLetterWeight& L : F.Letters)
                        if (L.Letter == Lower) Weight = L.Weight;
                }
                Out[T][size_t(B)] = Weight;
            }
        }
        return Out;
    }();
    return Tables;
}

} // namespace

uint16_t TextEncodingWeight(int32_t Encoding, uint8_t Byte) {
    if (Encoding < teFirstWindowsCodePage || Encoding >= TextEncodingCount) return 0;
    return WeightTables()[size_t(Encoding - teFirstWindowsCodePage)][Byte];
}

int32_t TextEncodingScore(int32_t Encoding, const uint8_t* Block, int32_t Size) {
    if (Encoding < teFirstWindowsCodePage || Encoding >= TextEncodingCount || !Block) return 0;
    const TWeightTable& Table = WeightTables()[size_t(Encoding - teFirstWindowsCodePage)];
    const uint8_t Threshold = TextFrequencyTables[Encoding - teFirstWindowsCodePage].Threshold;
    int64_t Sum = 0;
    int64_t Count = 0;
    for (int32_t I = 0; I < Size; ++I) {
        const uint8_t B = Block[I];
        if (B >= Threshold) Sum += Table[B];
        if (B >= 65) ++Count;
    }
    return Count == 0 ? 0 : int32_t(Sum / Count);
}

namespace {
// Below this the detector's answer is a guess no better than the letter scores.
constexpr int TextDetectorMinConfidence = 30;
} // namespace

namespace {

// UTF-16 without a byte-order mark: 8-bit text holds no zero bytes, while UTF-16
// text of an alphabetic script has the zero high byte of its spaces, digits and
// line breaks on one side of the pairs. A zero unit (as UTF-32 has) is no UTF-16.
int32_t UnmarkedUtf16(const uint8_t* Block, int32_t Size) {
    if (Size < 4) return -1;
    int32_t ZeroFirst = 0, ZeroSecond = 0;
    const int32_t Units = Size / 2;
    for (int32_t I = 0; I + 1 < Size; I += 2) {
        if (Block[I] == 0 && Block[I + 1] == 0) return -1;
        ZeroFirst += Block[I] == 0;
        ZeroSecond += Block[I + 1] == 0;
    }
    if (ZeroSecond * 8 >= Units && ZeroSecond > 4 * ZeroFirst) return teUtf16LE;
    if (ZeroFirst * 8 >= Units && ZeroFirst > 4 * ZeroSecond) return teUtf16BE;
    return -1;
}

// Weights of the bytes of a DOS or KOI8 Cyrillic page, on the scale of the
// Windows Cyrillic page's letter score. Only small letters weigh: running text
// is mostly small letters, and the pages put their capitals where other pages
// have common small letters (KOI8-R's capitals are where the Greek page has its
// small letters), so capitals would let those texts pass for Cyrillic.
const TWeightTable& LegacyCyrillicWeights(int32_t CodePage) {
    auto Build = [](int32_t Page) {
        TWeightTable Out{};
        const char16_t* Chars = LegacySingleByteTable(Page);
        for (int B = 128; Chars && B < 256; ++B) {
            const char16_t C = Chars[B];
            if (!((C >= 0x430 && C <= 0x45F) || C == 0x491)) continue;
            const int Windows = WideCharToSingleByte(1251, C);
            if (Windows >= 0) Out[size_t(B)] = TextEncodingWeight(5, uint8_t(Windows));
        }
        return Out;
    };
    static const TWeightTable Dos = Build(CP_DOS_CYRILLIC);
    static const TWeightTable Koi = Build(CP_KOI8R);
    return CodePage == CP_KOI8R ? Koi : Dos;
}

// The letter score of a DOS or KOI8 Cyrillic page, comparable with TextEncodingScore.
int32_t LegacyCyrillicScore(int32_t CodePage, const uint8_t* Block, int32_t Size) {
    const TWeightTable& Table = LegacyCyrillicWeights(CodePage);
    int64_t Sum = 0;
    int64_t Count = 0;
    for (int32_t I = 0; I < Size; ++I) {
        Sum += Table[Block[I]];
        if (Block[I] >= 65) ++Count;
    }
    return Count == 0 ? 0 : int32_t(Sum / Count);
}

} // namespace

int32_t GuessTextEncoding(const uint8_t* Block, int32_t Size, int32_t& BomLength, int32_t* SourceCodePage) {
    BomLength = 0;
    if (SourceCodePage) *SourceCodePage = 0;
    bool SevenBit = true;
    for (int32_t I = 0; I < Size && SevenBit; ++I) {
        const uint8_t B = Block[I];
        SevenBit = B == 9 || B == 10 || B == 12 || B == 13 || (B >= 32 && B <= 127);
    }
    if (SevenBit) return teUtf8;
    if (Size >= 2 && Size % 2 == 0) {
        if (Block[0] == 0xFF && Block[1] == 0xFE) {
            BomLength = 2;
            return teUtf16LE;
        }
        if (Block[0] == 0xFE && Block[1] == 0xFF) {
            BomLength = 2;
            return teUtf16BE;
        }
    }
    if (const int32_t Utf16 = UnmarkedUtf16(Block, Size); Utf16 >= 0) return Utf16;
    // Text that is well-formed UTF-8 and holds bytes above 127 is UTF-8: an 8-bit
    // text in a Windows code page almost never forms valid sequences by chance.
    const std::string_view Bytes(reinterpret_cast<const char*>(Block), size_t(std::max(Size, 0)));
    if (std::find(Bytes.begin(), Bytes.end(), '\0') == Bytes.end() && IsValidUtf8(Bytes)) return teUtf8;
    int32_t Best = -1, BestScore = -1;
    std::array<int32_t, TextEncodingCount> Scores{};
    for (int32_t E = TextEncodingCount - 1; E >= teFirstWindowsCodePage; --E) {
        Scores[size_t(E)] = TextEncodingScore(E, Block, Size);
        if (Scores[size_t(E)] > BestScore) {
            BestScore = Scores[size_t(E)];
            Best = E;
        }
    }
    const int UserPage = LocaleAnsiCodePage(GetUserDefaultLangID());
    const int32_t UserEncoding = UserPage >= 1250 && UserPage <= 1257 ? UserPage - 1246 : 6;
    int32_t Tied = 0;
    for (int32_t E = teFirstWindowsCodePage; E < TextEncodingCount; ++E) Tied += Scores[size_t(E)] == BestScore;
    if (Scores[size_t(UserEncoding)] == BestScore) Best = UserEncoding;
    else if (Scores[6] == BestScore) Best = 6;
    // The letter scores decide. A statistical detector only breaks a tie between
    // pages that score the same: sure of itself on a short text, it takes a few
    // Western words with accents for Central European ones.
    static constexpr int Pages[] = {1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257};
    if (Tied > 1) {
        int Confidence = 0;
        const int Detected = DetectSingleByteCodePage(Bytes, Pages, 8, &Confidence);
        if (Detected >= 1250 && Detected <= 1257 && Confidence >= TextDetectorMinConfidence &&
            Scores[size_t(Detected - 1246)] == BestScore)
            Best = Detected - 1246;
    }
    // Russian texts also come in KOI8-R and the DOS Cyrillic page, which the
    // eight pages cannot tell from Greek or Western text. They are read into the
    // Windows Cyrillic page, in which they are saved again.
    int32_t Legacy = 0;
    int32_t LegacyScore = BestScore;
    for (const int32_t Page : {CP_KOI8R, CP_DOS_CYRILLIC}) {
        const int32_t Score = LegacyCyrillicScore(Page, Block, Size);
        if (Score > LegacyScore) {
            LegacyScore = Score;
            Legacy = Page;
        }
    }
    if (!Legacy) return Best;
    if (SourceCodePage) *SourceCodePage = Legacy;
    return 5;
}

namespace {

// ---------------------------------------------------------------------------
// Reading

// The member of Font's family in a character set; Font itself when the family
// has none or there is no font table.
int32_t TextReaderFontVariant(int32_t Font, int32_t Charset) {
    if (!FontManagerExists()) return Font;
    const TRegFont* F = FontManager().Font(Font);
    const int32_t Variant = F ? FontManager().GetFontForCharset(F->FaceId, Charset) : -1;
    return Variant >= 0 ? Variant : Font;
}

class TTextReader {
public:
    explicit TTextReader(TDocReader& Reader) : R(Reader), Doc(Reader.Doc) {}
    bool Run();

private:
    TDocReader& R;
    TDoc& Doc;
    int32_t Encoding = -1;
    TMemory StartItems;          // the character-format items every paragraph starts with
    TParFormat StartParFormat{};
    TCharFormat StartCharFormat{};
    bool HasTemplate = false;
    int32_t BaseFont = 0;        // the font whose variants the text switches between
    int32_t LastCodePage = 0;
    uint8_t BreakBits = 0;
    // A KOI8-R or DOS Cyrillic file: its bytes are decoded through that page and
    // kept as text of the Windows Cyrillic page (the document's encoding).
    int32_t SourceCodePage = 0;
    bool AsciiAsBytes = false;   // ASCII characters become bytes of the Western page

    bool SettleEncoding();
    void LoadTemplateFormats();
    void PrepareStartValues();
    void StartParagraph(TPar& Par);
    void NewParagraph();
    // Decodes the character at BufPos without moving; Length its byte count
    // (0 at the end of the data).
    uint32_t PeekChar(int32_t& Length) const;
    void AppendText(const uint8_t* Bytes, int32_t Count);
    void AppendItem(uint8_t Code, int32_t Value, uint8_t TextCode);
    void AppendUnicodeChar(uint32_t C);
    void AppendRecodedChar(uint32_t C);
};

bool TTextReader::SettleEncoding() {
    const uint8_t* Block = R.BufPos;
    const int32_t Size = int32_t(R.BufEnd - R.BufPos);
    if (R.Flags.HoldsUtf16Text) {
        Encoding = teUtf16LE;
    } else if (R.FileSize >= 3 && Size >= 3 && Block[0] == 0xEF && Block[1] == 0xBB && Block[2] == 0xBF) {
        Encoding = teUtf8Bom;
        R.BufPos += 3;
    } else {
        int32_t Bom = 0;
        Encoding = GuessTextEncoding(Block, Size, Bom, &SourceCodePage);
        R.BufPos += Bom;
    }
    const int32_t Guessed = Encoding;
    if (R.Options.FromMemory == 0 && Encoding != teUtf8 && Encoding != teUtf8Bom) {
        TConfirmedTextEncoding& Confirmed = ConfirmedTextEncoding();
        if (Confirmed.Encoding >= 0 && Confirmed.FileName == R.Options.FileName) {
            Encoding = Confirmed.Encoding;
        } else if (TextReaderServices().RunConversionDialogForLoading && !R.Flags.Preview) {
            // A preview asks nothing: the encoding found is read.
            TTextConversionRequest Ask;
            Ask.Encoding = Encoding;
            Ask.LineBreaks = Doc.LineBreakStyle;
            Ask.PreviewBytes.assign(reinterpret_cast<const char*>(Block), size_t(Size));
            if (const char16_t* Chars = SourceCodePage ? LegacySingleByteTable(SourceCodePage) : nullptr) {
                // The preview shows the text as it will be read.
                std::u16string Wide;
                for (int32_t I = 0; I < Size; ++I) Wide += Chars[Block[I]];
                std::string Recoded;
                if (WideToMultiByte(TextEncodingCodePage(Encoding), Wide, Recoded)) Ask.PreviewBytes = std::move(Recoded);
            }
            Ask.PreviewFont = BaseFont;
            Confirmed.FileName = R.Options.FileName;
            if (TextReaderServices().RunConversionDialogForLoading(Ask) && Ask.Encoding >= 0 &&
                Ask.Encoding < TextEncodingCount)
                Encoding = Ask.Encoding;
            else Encoding = -1;
            Confirmed.Encoding = Encoding;
        }
    }
    // Another encoding chosen in the dialog is read as it stands.
    if (Encoding != Guessed) SourceCodePage = 0;
    if (Encoding < 0) {
        R.Flags.SuppressOpenError = true;
        return false;
    }
    Doc.TextEncoding = Encoding;
    return true;
}

void TTextReader::LoadTemplateFormats() {
    const TDoc* Template = R.Template;
    HasTemplate = Template && Template != &Doc && Template->ParCount() > 0;
    StartCharFormat = DefaultCharFormat;
    StartParFormat = DefaultParFormat;
    if (HasTemplate) {
        TPar& First = *Template->Pars.front();
        StartParFormat = First.ParFormat;
        const uint8_t* D = First.Content.Data;
        for (int32_t I = 0; I + ContentItemSize <= First.Content.Size && D[I] == 0; I += ContentItemSize)
            if (IsCharFormatCode(D[I + 1])) StartCharFormat[D[I + 1]] = ItemValueAt(D + I);
    }
    if (StartCharFormat[csFont] == UnsetInt32) StartCharFormat[csFont] = DefaultCharFormat[csFont];
    BaseFont = StartCharFormat[csFont];
}

void TTextReader::PrepareStartValues() {
    const int32_t Charset =
        Encoding >= teFirstWindowsCodePage ? CodePageToCharset(TextEncodingCodePage(Encoding)) : DefaultCharset;
    if (HasTemplate && StartCharFormat[csLanguage] != DefaultCharFormat[csLanguage])
        Doc.DefaultLanguage = StartCharFormat[csLanguage];
    BaseFont = TextReaderFontVariant(BaseFont, Charset);
    StartItems.Clear();
    AppendContentItem(StartItems, csFont, BaseFont);
    if (HasTemplate)
        for (int Slot = icLastCharFormat; Slot >= 0; --Slot)
            if (Slot != csFont && StartCharFormat[Slot] != DefaultCharFormat[Slot])
                AppendContentItem(StartItems, uint8_t(Slot), StartCharFormat[Slot]);
}

void TTextReader::StartParagraph(TPar& Par) {
    Par.Content.AppendMemory(StartItems);
    Par.ParFormat = StartParFormat;
    // A recoded text starts in the Cyrillic variant of the font.
    LastCodePage = SourceCodePage ? TextEncodingCodePage(Encoding) : DefaultCodePage;
}

void TTextReader::NewParagraph() {
    AppendItem(icSpecialChar, tcParMark, tcParMark);
    // A finished paragraph gives back its slack, and a plain one its text stream,
    // while the next one grows: a long file is not held twice while it is read.
    R.CurPar->Content.ShrinkToFit();
    R.CurPar->ShareTextWithContent();
    auto Next = std::make_unique<TPar>(&Doc);
    Next->Index = Doc.ParCount();
    TPar* Added = Next.get();
    Doc.Pars.push_back(std::move(Next));
    R.CurPar = Added;
    StartParagraph(*Added);
}

void TTextReader::AppendText(const uint8_t* Bytes, int32_t Count) {
    R.CurPar->Content.Append(Bytes, Count);
    R.CurPar->Text.Append(Bytes, Count);
}

void TTextReader::AppendItem(uint8_t Code, int32_t Value, uint8_t TextCode) {
    AppendContentItem(R.CurPar->Content, Code, Value);
    R.CurPar->Text.AppendByte(TextCode);
}

uint32_t TTextReader::PeekChar(int32_t& Length) const {
    const uint8_t* P = R.BufPos;
    const int64_t Left = R.BufEnd - P;
    Length = 0;
    if (Left <= 0) return 0;
    switch (Encoding) {
    case teUtf8:
    case teUtf8Bom: {
        // A stray byte, or a broken or cut-short sequence, is one "?".
        int Taken = 0;
        const uint32_t C = DecodeUtf8Char(P, size_t(Left), Taken);
        Length = Taken;
        return C == Utf8Broken ? '?' : C;
    }
    case teUtf16LE:
    case teUtf16BE:
        if (Left < 2) {
            Length = int32_t(Left);   // a lone last byte is no character
            return 0xFFFFFFFF;
        }
        Length = 2;
        return Encoding == teUtf16LE ? uint32_t(P[0] | (P[1] << 8)) : uint32_t((P[0] << 8) | P[1]);
    default:
        Length = 1;
        if (SourceCodePage) {
            const char16_t* Chars = LegacySingleByteTable(SourceCodePage);
            return Chars ? Chars[P[0]] : P[0];
        }
        return P[0];
    }
}

void TTextReader::AppendRecodedChar(uint32_t C) {
    const int32_t Page = TextEncodingCodePage(Encoding);
    int Byte = -1;
    if (C < 128) Byte = int(C);
    else if (C <= 0xFFFF && CodePageHasChar(Page, char16_t(C))) Byte = WideCharToSingleByte(Page, char16_t(C));
    if (Byte >= 0 && ForeignCharToSpecialCode[Byte] != 0) {
        const uint8_t Code = ForeignCharToSpecialCode[Byte];
        AppendItem(icSpecialChar, Code, Code);
    } else if (Byte >= 32) {
        if (LastCodePage != Page) {
            AppendContentItem(R.CurPar->Content, csFont, BaseFont);
            LastCodePage = Page;
        }
        const uint8_t B = uint8_t(Byte);
        AppendText(&B, 1);
    } else if (C >= 32 && C != 0xFFFD) {
        AppendUnicodeChar(C);
    }
    // other control characters are dropped
}

void TTextReader::AppendUnicodeChar(uint32_t C) {
    if (C > 0xFFFF) {
        // Two Unicode items: the surrogate pair, which the writer joins again.
        C -= 0x10000;
        AppendItem(icUnicodeChar, int32_t(0xD800 + (C >> 10)), tcUnicode);
        AppendItem(icUnicodeChar, int32_t(0xDC00 + (C & 0x3FF)), tcUnicode);
        return;
    }
    const char16_t Unit = char16_t(C);
    const int32_t Page = CodePageForChar(Unit, UnsetInt32);
    if (Page == UnsetInt32 || !IsCodePageSupported(Page)) {
        AppendItem(icUnicodeChar, int32_t(Unit), tcUnicode);
        return;
    }
    const int Byte = WideCharToSingleByte(Page, Unit);
    if (Byte < 32) {
        AppendItem(icUnicodeChar, int32_t(Unit), tcUnicode);
        return;
    }
    if (Page != LastCodePage) {
        AppendContentItem(R.CurPar->Content, csFont, TextReaderFontVariant(BaseFont, CodePageToCharset(Page)));
        LastCodePage = Page;
    }
    const uint8_t B = uint8_t(Byte);
    AppendText(&B, 1);
}

bool TTextReader::Run() {
    LoadTemplateFormats();
    if (!SettleEncoding()) return false;
    PrepareStartValues();
    TPar& First = *R.CurPar;
    First.Content.Clear();
    First.Text.Clear();
    StartParagraph(First);
    AsciiAsBytes = IsCodePageSupported(1252) && CodePageForChar(u'a', UnsetInt32) == 1252;

    for (;;) {
        R.EnsureAhead(32);
        if (R.ReadFailed) return false;
        int32_t Length = 0;
        const uint32_t C = PeekChar(Length);
        if (Length == 0) break;
        if (C == 0xFFFFFFFF) {
            R.BufPos += Length;
            continue;
        }
        if (C == 13 || C == 10) {
            R.BufPos += Length;
            NewParagraph();
            R.EnsureAhead(32);
            int32_t NextLength = 0;
            const uint32_t Next = PeekChar(NextLength);
            const bool Pair = NextLength > 0 && (Next == 13 || Next == 10) && Next != C;
            if (Pair) {
                R.BufPos += NextLength;
                BreakBits |= C == 13 ? 1 : 8;
            } else {
                // A break not followed by its partner: CR alone or LF alone.
                BreakBits |= C == 13 ? 2 : 4;
            }
            continue;
        }
        if (C == 0) break;
        if (SourceCodePage) {
            R.BufPos += Length;
            AppendRecodedChar(C);
            continue;
        }
        if (C <= 255 && ForeignCharToSpecialCode[C] != 0) {
            const uint8_t Code = ForeignCharToSpecialCode[C];
            AppendItem(icSpecialChar, Code, Code);
            R.BufPos += Length;
            continue;
        }
        if (C >= 32) {
            if (Encoding >= teFirstWindowsCodePage) {
                const int32_t Run = std::max(1, OrdinaryByteRunLength(R.BufPos, int32_t(R.BufEnd - R.BufPos)));
                AppendText(R.BufPos, Run);
                R.BufPos += Run;
                continue;
            }
            // Plain ASCII in UTF-8 is kept byte for byte once the text is in the
            // Western page: a run at a time instead of a character at a time.
            if (C < 128 && AsciiAsBytes && LastCodePage == 1252 && (Encoding == teUtf8 || Encoding == teUtf8Bom)) {
                const uint8_t* P = R.BufPos;
                const int32_t Left = int32_t(R.BufEnd - P);
                int32_t Run = 0;
                while (Run < Left && P[Run] >= 32 && P[Run] < 128 && ForeignCharToSpecialCode[P[Run]] == 0) ++Run;
                // None when the "?" stands for a broken sequence: read as below.
                if (Run > 0) {
                    AppendText(P, Run);
                    R.BufPos += Run;
                    continue;
                }
            }
            R.BufPos += Length;
            if (Encoding == teUtf16LE || Encoding == teUtf16BE) {
                // A high surrogate followed by a low one is one character.
                if (C >= 0xD800 && C <= 0xDBFF) {
                    R.EnsureAhead(32);
                    int32_t LowLength = 0;
                    const uint32_t Low = PeekChar(LowLength);
                    if (LowLength == 2 && Low >= 0xDC00 && Low <= 0xDFFF) {
                        R.BufPos += LowLength;
                        AppendUnicodeChar(0x10000 + ((C - 0xD800) << 10) + (Low - 0xDC00));
                        continue;
                    }
                }
            }
            AppendUnicodeChar(C);
            continue;
        }
        R.BufPos += Length;   // other control characters are dropped
    }

    switch (BreakBits) {
    case 8: Doc.LineBreakStyle = lbLfCr; break;
    case 2: Doc.LineBreakStyle = lbCr; break;
    case 4: Doc.LineBreakStyle = lbLf; break;
    default: Doc.LineBreakStyle = lbCrLf; break;
    }
    return true;
}

} // namespace

bool ReadPlainText(TDocReader& Reader) {
    if (Reader.Flags.SkipReading) return true;
    TTextReader Text(Reader);
    return Text.Run();
}

} // namespace qv
