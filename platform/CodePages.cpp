/*
 * Converts text between UTF-16 and Windows code pages with tables built from ICU's data the first
 * time a page is asked for. The conversions and look-ups get their page through TablesOf, which
 * builds it once and hands the same tables to all callers. Single-byte pages then need just an
 * array look-up per character, while double-byte pages run a shared ICU converter under a lock,
 * with callbacks that put in the replacements. The UTF-8 check, the legacy tables and the charset
 * detection do not use these tables.
 */
#include "platform/CodePages.h"

#include <algorithm>
#include <array>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>
#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/ucsdet.h>
#include <unicode/unorm2.h>
#include <unicode/uset.h>

namespace qv {

namespace {

// IcuName is null for the symbol page, whose tables are computed without ICU. DoubleByte decides
// whether a converter is kept and which branch the conversions take.
struct TCodePageName {
    int CodePage;
    const char* IcuName;
    bool DoubleByte;
};

constexpr TCodePageName CodePageNames[] = {
    {CP_SYMBOL, nullptr, false},       {437, "ibm-437", false},           {874, "windows-874", false},
    {932, "windows-932", true},        {936, "windows-936", true},        {949, "windows-949", true},
    {950, "windows-950", true},        {1250, "windows-1250", false},     {1251, "windows-1251", false},
    {1252, "windows-1252", false},     {1253, "windows-1253", false},     {1254, "windows-1254", false},
    {1255, "windows-1255", false},     {1256, "windows-1256", false},     {1257, "windows-1257", false},
    {1258, "windows-1258", false},     {CP_MACROMAN, "macintosh", false},
};
// A page's position in CodePageNames is also its index in CpTableOnce and CpTables, which take
// their size from this count.
constexpr size_t CodePageCount = sizeof(CodePageNames) / sizeof(CodePageNames[0]);

constexpr char16_t ReplacementChar = 0xFFFD;

// What one code page needs for fast conversion, built on first use. FromWide holds,
// for each UTF-16 code unit, the single byte that stands for it (its own or a
// look-alike), -1 for none; Exact marks the code units the page holds exactly.
struct TCodePageTables {
    const TCodePageName* Name = nullptr;
    std::array<char16_t, 256> ToWide{};
    // Full size, so any UTF-16 unit is a valid index without a check; 16 bits wide, so that -1
    // stays apart from the bytes 0 to 255.
    std::vector<int16_t> FromWide = std::vector<int16_t>(0x10000, -1);
    std::vector<bool> Exact = std::vector<bool>(0x10000, false);
    UConverter* Converter = nullptr;      // double-byte pages only
    std::mutex ConverterLock;             // ICU converters carry state

    TCodePageTables() = default;
    // The destructor closes Converter, so a copy would close it a second time.
    TCodePageTables(const TCodePageTables&) = delete;
    TCodePageTables& operator=(const TCodePageTables&) = delete;
    ~TCodePageTables() {
        if (Converter) ucnv_close(Converter);
    }
};

std::array<std::once_flag, CodePageCount> CpTableOnce;
std::array<std::unique_ptr<TCodePageTables>, CodePageCount> CpTables;

int IndexOfCodePage(int CodePage) {
    for (size_t I = 0; I < CodePageCount; ++I)
        if (CodePageNames[I].CodePage == CodePage) return int(I);
    return -1;
}

void CpToUnicodeReplace(const void*, UConverterToUnicodeArgs* Args, const char*, int32_t,
                        UConverterCallbackReason Reason, UErrorCode* Err) {
    // The reasons after UCNV_IRREGULAR report a reset, close or clone of the converter, where
    // there is no character to replace.
    if (Reason > UCNV_IRREGULAR) return;
    static const UChar Sub = ReplacementChar;
    *Err = U_ZERO_ERROR;
    // With the error cleared, ICU writes this one character and carries on instead of stopping at
    // the bad bytes.
    ucnv_cbToUWriteUChars(Args, &Sub, 1, 0, Err);
}

// Lives on the stack of one WideToMultiByte call and carries the page's tables in and the loss
// flag out.
struct TCpFromUnicodeContext {
    const TCodePageTables* Owner;
    bool Unmapped;
};

void CpFromUnicodeReplace(const void* Context, UConverterFromUnicodeArgs* Args, const UChar*, int32_t,
                          UChar32 CodePoint, UConverterCallbackReason Reason, UErrorCode* Err) {
    if (Reason > UCNV_IRREGULAR) return;
    auto* C = static_cast<TCpFromUnicodeContext*>(const_cast<void*>(Context));
    C->Unmapped = true;
    char Byte = '?';
    if (CodePoint >= 0 && CodePoint <= 0xFFFF && C->Owner->FromWide[size_t(CodePoint)] >= 0)
        Byte = char(C->Owner->FromWide[size_t(CodePoint)]);
    *Err = U_ZERO_ERROR;
    ucnv_cbFromUWriteBytes(Args, &Byte, 1, 0, Err);
}

// The bytes ICU gives for one code unit, without fallbacks; empty when none.
std::string CpEncodeOne(UConverter* Conv, char16_t C) {
    char Buffer[8];
    UErrorCode Err = U_ZERO_ERROR;
    // Drops what the previous character may have left in the converter, as each unit is tried by
    // itself. Whether fallbacks count is up to the caller's ucnv_setFallback.
    ucnv_reset(Conv);
    int32_t N = ucnv_fromUChars(Conv, Buffer, sizeof(Buffer), reinterpret_cast<const UChar*>(&C), 1, &Err);
    if (U_FAILURE(Err) || N <= 0) return {};
    return std::string(Buffer, size_t(N));
}

void BuildSymbolTables(TCodePageTables& T) {
    for (int B = 0; B < 256; ++B) {
        // Byte 0x41 becomes U+F041 and back. A plain U+0041 also finds byte 0x41 below, but is not
        // marked Exact, so WideToMultiByte reports it as unmapped.
        char16_t W = B < 0x20 ? char16_t(B) : char16_t(0xF000 + B);
        T.ToWide[size_t(B)] = W;
        T.FromWide[W] = int16_t(B);
        T.Exact[W] = true;
        // Symbol text that went through a program which dropped the private-use
        // offset still finds its byte.
        if (B >= 0x20) T.FromWide[size_t(B)] = int16_t(B);
    }
}

void BuildIcuTables(TCodePageTables& T) {
    UErrorCode Err = U_ZERO_ERROR;
    UConverter* Conv = ucnv_open(T.Name->IcuName, &Err);
    if (U_FAILURE(Err) || !Conv) return;
    // Stopping turns an unmappable character into an error; with ICU's default substitution the
    // probes below could not tell it from a real mapping.
    ucnv_setFromUCallBack(Conv, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &Err);
    ucnv_setToUCallBack(Conv, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &Err);

    // Bytes to UTF-16, one byte at a time: in a double-byte page a lead byte alone
    // fails and stays unassigned.
    for (int B = 0; B < 256; ++B) {
        char Byte = char(B);
        UChar W[4];
        Err = U_ZERO_ERROR;
        ucnv_reset(Conv);
        int32_t N = ucnv_toUChars(Conv, W, 4, &Byte, 1, &Err);
        T.ToWide[size_t(B)] = (U_SUCCESS(Err) && N == 1) ? char16_t(W[0]) : ReplacementChar;
    }

    // The characters the page holds exactly, and their single bytes.
    USet* Set = uset_openEmpty();
    Err = U_ZERO_ERROR;
    ucnv_getUnicodeSet(Conv, Set, UCNV_ROUNDTRIP_SET, &Err);
    int32_t Ranges = uset_getItemCount(Set);
    for (int32_t R = 0; R < Ranges; ++R) {
        UChar32 Start = 0, End = 0;
        Err = U_ZERO_ERROR;
        // Zero means a range of characters; a string item or an error gives another value and is
        // passed over.
        if (uset_getItem(Set, R, &Start, &End, nullptr, 0, &Err) != 0) continue;
        for (UChar32 C = Start; C <= End && C <= 0xFFFF; ++C) {
            if (C >= 0xD800 && C <= 0xDFFF) continue;
            T.Exact[size_t(C)] = true;
            std::string Bytes = CpEncodeOne(Conv, char16_t(C));
            // In a double-byte page a character with two bytes is Exact but keeps -1 here.
            if (Bytes.size() == 1) T.FromWide[size_t(C)] = int16_t(uint8_t(Bytes[0]));
        }
    }

    // Look-alikes the page's own table offers (full-width forms and the like).
    uset_clear(Set);
    Err = U_ZERO_ERROR;
    ucnv_getUnicodeSet(Conv, Set, UCNV_ROUNDTRIP_AND_FALLBACK_SET, &Err);
    ucnv_setFallback(Conv, true);
    Ranges = uset_getItemCount(Set);
    for (int32_t R = 0; R < Ranges; ++R) {
        UChar32 Start = 0, End = 0;
        Err = U_ZERO_ERROR;
        if (uset_getItem(Set, R, &Start, &End, nullptr, 0, &Err) != 0) continue;
        for (UChar32 C = Start; C <= End && C <= 0xFFFF; ++C) {
            // Exact characters are passed over so that a fallback cannot replace their own byte.
            if ((C >= 0xD800 && C <= 0xDFFF) || T.Exact[size_t(C)]) continue;
            std::string Bytes = CpEncodeOne(Conv, char16_t(C));
            if (Bytes.size() == 1) T.FromWide[size_t(C)] = int16_t(uint8_t(Bytes[0]));
        }
    }
    // The converter of a double-byte page lives on. With fallbacks left on, ICU would write
    // look-alikes itself and CpFromUnicodeReplace would not get to report them.
    ucnv_setFallback(Conv, false);
    uset_close(Set);

    if (T.Name->DoubleByte) {
        Err = U_ZERO_ERROR;
        ucnv_setToUCallBack(Conv, CpToUnicodeReplace, nullptr, nullptr, nullptr, &Err);
        // The tables own the converter from here and their destructor closes it.
        T.Converter = Conv;
    } else {
        ucnv_close(Conv);
    }
}

// Letters with accents the page lacks fall back to the plain letter ("ā" -> "a"),
// as Windows' best-fit conversion does.
void AddDecomposedLookAlikes(TCodePageTables& T) {
    // In page 1252, U+1EA5 decomposes to U+0061 U+0302 U+0301, so its first unit gives byte 0x61.
    // Entries already filled are kept, which is why this step runs last.
    UErrorCode Err = U_ZERO_ERROR;
    const UNormalizer2* Nfd = unorm2_getNFDInstance(&Err);
    if (U_FAILURE(Err)) return;
    for (uint32_t C = 0x80; C <= 0xFFFF; ++C) {
        if (T.FromWide[C] >= 0 || (C >= 0xD800 && C <= 0xDFFF)) continue;
        UChar Decomposed[8];
        Err = U_ZERO_ERROR;
        int32_t N = unorm2_getDecomposition(Nfd, UChar32(C), Decomposed, 8, &Err);
        // A unit without a decomposition gives a negative N, and one too long for the buffer an
        // error.
        if (U_FAILURE(Err) || N < 1 || U16_IS_SURROGATE(Decomposed[0])) continue;
        char16_t Base = char16_t(Decomposed[0]);
        // The base must be a character the page really holds, so a look-alike is not built on
        // another look-alike.
        if (T.Exact[Base] && T.FromWide[Base] >= 0) T.FromWide[C] = T.FromWide[Base];
    }
}

// Look-alikes that neither ICU's tables nor decomposition give: combining marks
// and a few letters, mapped to the page's spacing accent or nearest letter.
struct TCpLookAlike {
    int CodePage;
    char16_t Char;
    uint8_t Byte;
};
constexpr TCpLookAlike CpLookAlikes[] = {
    {1252, 0x0189, 0xD0}, {1252, 0x0191, 0x83}, {1252, 0x02C9, 0xAF}, {1252, 0x02CA, 0xB4},
    {1252, 0x02DA, 0xB0}, {1252, 0x0301, 0xB4}, {1252, 0x0304, 0xAF}, {1252, 0x0305, 0xAF},
    {1252, 0x0308, 0xA8}, {1252, 0x030A, 0xB0}, {1252, 0x0327, 0xB8}, {1250, 0x02BB, 0x91},
    {1250, 0x0306, 0xA2}, {1250, 0x0307, 0xFF}, {1250, 0x030C, 0xA1}, {1253, 0x030D, 0xB4},
    {1254, 0x0303, 0x98}, {1254, 0x030E, 0x22}, {1252, 0x0110, 0xD0},
};

// Bytes that Windows assigns and ICU's tables leave out.
struct TCpExtraByte {
    int CodePage;
    uint8_t Byte;
    char16_t Char;
};
constexpr TCpExtraByte CpExtraBytes[] = {
    {1255, 0xCA, 0x05BA},   // Hebrew point holam haser for vav
};

void AddListedLookAlikes(TCodePageTables& T) {
    for (const auto& E : CpExtraBytes)
        if (E.CodePage == T.Name->CodePage && T.ToWide[E.Byte] == ReplacementChar) {
            T.ToWide[E.Byte] = E.Char;
            T.FromWide[E.Char] = E.Byte;
            T.Exact[E.Char] = true;
        }
    // A listed look-alike fills just an empty entry. The same holds for the C1 controls: U+0080
    // gets byte 0x80, which reads back as the euro sign, because 1252 assigns that byte to it.
    for (const auto& L : CpLookAlikes)
        if (L.CodePage == T.Name->CodePage && T.FromWide[L.Char] < 0) T.FromWide[L.Char] = L.Byte;
    // The C1 controls keep their byte, as text decoded as Latin-1 expects.
    if (T.Name->CodePage == 1252)
        for (char16_t C = 0x80; C <= 0x9F; ++C)
            if (T.FromWide[C] < 0) T.FromWide[C] = int16_t(C);
}

const TCodePageTables* TablesOf(int CodePage) {
    int I = IndexOfCodePage(CodePage);
    if (I < 0) return nullptr;
    // The first caller builds while others for the same page wait. If the build throws, the flag
    // stays unset and the next call tries again. Afterwards the tables are only read, apart from
    // the converter, which has its own lock.
    std::call_once(CpTableOnce[size_t(I)], [I] {
        auto T = std::make_unique<TCodePageTables>();
        T->Name = &CodePageNames[I];
        if (T->Name->CodePage == CP_SYMBOL) BuildSymbolTables(*T);
        else BuildIcuTables(*T);
        if (T->Name->CodePage != CP_SYMBOL) {
            AddListedLookAlikes(*T);
            AddDecomposedLookAlikes(*T);
        }
        CpTables[size_t(I)] = std::move(T);
    });
    return CpTables[size_t(I)].get();
}

} // namespace

bool IsCodePageSupported(int CodePage) { return IndexOfCodePage(CodePage) >= 0; }

bool IsDoubleByteCodePage(int CodePage) {
    int I = IndexOfCodePage(CodePage);
    return I >= 0 && CodePageNames[size_t(I)].DoubleByte;
}

bool IsLeadByteOf(int CodePage, uint8_t B) {
    switch (CodePage) {
    case 932: return (B >= 0x81 && B <= 0x9F) || (B >= 0xE0 && B <= 0xFC);
    case 936:
    case 949:
    case 950: return B >= 0x81 && B <= 0xFE;
    default: return false;
    }
}

bool MultiByteToWide(int CodePage, std::string_view Bytes, std::u16string& Out) {
    const TCodePageTables* T = TablesOf(CodePage);
    if (!T) return false;
    Out.clear();
    if (!T->Name->DoubleByte) {
        Out.resize(Bytes.size());
        for (size_t I = 0; I < Bytes.size(); ++I) Out[I] = T->ToWide[uint8_t(Bytes[I])];
        return true;
    }
    if (!T->Converter) return false;
    // A unit takes at least one byte, so the input's length is enough; the extra one is room for
    // ICU's terminating zero.
    Out.resize(Bytes.size() + 1);
    // The lock covers the reset as well as the conversion, since both change the converter that
    // all callers of the page share.
    std::lock_guard Guard(const_cast<TCodePageTables*>(T)->ConverterLock);
    UErrorCode Err = U_ZERO_ERROR;
    ucnv_reset(T->Converter);
    int32_t N = ucnv_toUChars(T->Converter, reinterpret_cast<UChar*>(Out.data()), int32_t(Out.size()), Bytes.data(),
                              int32_t(Bytes.size()), &Err);
    // After an error N may be the size ICU wanted, not what it wrote, so Out is emptied.
    if (U_FAILURE(Err)) N = 0;
    Out.resize(size_t(N));
    return U_SUCCESS(Err);
}

bool WideToMultiByte(int CodePage, std::u16string_view Text, std::string& Out, bool* Unmapped) {
    const TCodePageTables* T = TablesOf(CodePage);
    if (Unmapped) *Unmapped = false;
    if (!T) return false;
    Out.clear();
    if (!T->Name->DoubleByte) {
        Out.reserve(Text.size());
        bool Lost = false;
        for (size_t I = 0; I < Text.size(); ++I) {
            char16_t C = Text[I];
            if (U16_IS_LEAD(C) && I + 1 < Text.size() && U16_IS_TRAIL(Text[I + 1])) ++I;   // one "?" per pair
            else if (!U16_IS_SURROGATE(C)) {
                // A look-alike is written but still counts as lost: U+0101 in page 1252 gives "a"
                // and sets Lost.
                if (!T->Exact[C]) Lost = true;
                int16_t B = T->FromWide[C];
                if (B >= 0) {
                    Out.push_back(char(B));
                    continue;
                }
            }
            Lost = true;
            Out.push_back('?');
        }
        if (Unmapped) *Unmapped = Lost;
        return true;
    }
    if (!T->Converter) return false;
    std::lock_guard Guard(const_cast<TCodePageTables*>(T)->ConverterLock);
    TCpFromUnicodeContext Context{T, false};
    UErrorCode Err = U_ZERO_ERROR;
    UConverterFromUCallback OldCallback;
    const void* OldContext;
    // Set for this call because Context is a local; the old callback goes back below, so the
    // converter does not keep a pointer to a dead stack frame.
    ucnv_setFromUCallBack(T->Converter, CpFromUnicodeReplace, &Context, &OldCallback, &OldContext, &Err);
    ucnv_reset(T->Converter);
    Out.resize(Text.size() * 2 + 8);
    Err = U_ZERO_ERROR;
    int32_t N = ucnv_fromUChars(T->Converter, Out.data(), int32_t(Out.size()),
                                reinterpret_cast<const UChar*>(Text.data()), int32_t(Text.size()), &Err);
    if (U_FAILURE(Err)) N = 0;
    Out.resize(size_t(N));
    // ICU does nothing when handed an error code that already holds a failure, so the restore gets
    // its own and runs even after a failed conversion.
    UErrorCode Ignored = U_ZERO_ERROR;
    ucnv_setFromUCallBack(T->Converter, OldCallback, OldContext, nullptr, nullptr, &Ignored);
    if (Unmapped) *Unmapped = Context.Unmapped;
    return U_SUCCESS(Err);
}

int WideCharToSingleByte(int CodePage, char16_t C) {
    const TCodePageTables* T = TablesOf(CodePage);
    if (!T || U16_IS_SURROGATE(C)) return -1;
    return T->FromWide[C];
}

// The page's tables are looked up once for the whole text: per character, the
// look-up cost as much as the conversion (a fifth of reading a DOCX's text).
bool WideToSingleBytePerUnit(int CodePage, const char16_t* Text, char* Target, int Length) {
    const TCodePageTables* T = TablesOf(CodePage);
    if (!T) return false;
    for (int I = 0; I < Length; ++I) {
        const char16_t C = Text[I];
        const int B = U16_IS_SURROGATE(C) ? -1 : T->FromWide[C];
        Target[I] = B >= 0 ? char(B) : '?';
    }
    return true;
}

bool CodePageHasChar(int CodePage, char16_t C) {
    const TCodePageTables* T = TablesOf(CodePage);
    return T && !U16_IS_SURROGATE(C) && T->Exact[C];
}

bool IsValidUtf8(std::string_view Bytes) {
    const auto* P = reinterpret_cast<const uint8_t*>(Bytes.data());
    const size_t Size = Bytes.size();
    size_t I = 0;
    while (I < Size) {
        const uint8_t B = P[I];
        if (B < 0x80) {
            ++I;
            continue;
        }
        size_t Need = 0;
        // The narrowed ranges reject longer forms than needed (E0 80 80), surrogates (ED A0 80)
        // and values above U+10FFFF (F4 90 80 80). C0, C1 and F5 to FF match no branch at all.
        uint8_t Low = 0x80, High = 0xBF;   // the range of the second byte
        if (B >= 0xC2 && B <= 0xDF) Need = 1;
        else if (B == 0xE0) Need = 2, Low = 0xA0;
        else if (B >= 0xE1 && B <= 0xEC) Need = 2;
        else if (B == 0xED) Need = 2, High = 0x9F;
        else if (B >= 0xEE && B <= 0xEF) Need = 2;
        else if (B == 0xF0) Need = 3, Low = 0x90;
        else if (B >= 0xF1 && B <= 0xF3) Need = 3;
        else if (B == 0xF4) Need = 3, High = 0x8F;
        else return false;
        for (size_t K = 1; K <= Need; ++K) {
            // Bytes present before the cut have been checked: E2 82 at the end passes, E2 41 does
            // not.
            if (I + K >= Size) return true;   // cut off by the end of the block
            const uint8_t C = P[I + K];
            if (K == 1 ? (C < Low || C > High) : (C < 0x80 || C > 0xBF)) return false;
        }
        I += Need + 1;
    }
    return true;
}

namespace {

// The Windows page whose letters a detected single-byte charset shares.
int WindowsPageOfCharset(std::string_view Name) {
    static constexpr std::pair<const char*, int> Pages[] = {
        {"windows-1250", 1250}, {"windows-1251", 1251}, {"windows-1252", 1252}, {"windows-1253", 1253},
        {"windows-1254", 1254}, {"windows-1255", 1255}, {"windows-1256", 1256}, {"windows-1257", 1257},
        {"ISO-8859-1", 1252},   {"ISO-8859-2", 1250},   {"ISO-8859-7", 1253},   {"ISO-8859-8", 1255},
        {"ISO-8859-8-I", 1255}, {"ISO-8859-9", 1254},   {"KOI8-R", CP_KOI8R},
    };
    for (const auto& [N, Page] : Pages)
        if (Name == N) return Page;
    // 0 for charsets without such a page, UTF-8 among them; the caller then goes on to the next
    // match.
    return 0;
}

} // namespace

const char16_t* LegacySingleByteTable(int CodePage) {
    using TTable = std::array<char16_t, 256>;
    // When ICU cannot open the charset, the table stays all U+FFFD, so callers still get 256 valid
    // entries.
    auto Build = [](const char* IcuName) {
        TTable T;
        T.fill(ReplacementChar);
        UErrorCode Err = U_ZERO_ERROR;
        UConverter* Conv = ucnv_open(IcuName, &Err);
        if (U_FAILURE(Err) || !Conv) return T;
        ucnv_setToUCallBack(Conv, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &Err);
        for (int B = 0; B < 256; ++B) {
            const char Byte = char(B);
            UChar W[4];
            Err = U_ZERO_ERROR;
            ucnv_reset(Conv);
            if (ucnv_toUChars(Conv, W, 4, &Byte, 1, &Err) == 1 && U_SUCCESS(Err)) T[size_t(B)] = W[0];
        }
        ucnv_close(Conv);
        return T;
    };
    if (CodePage == CP_DOS_CYRILLIC) {
        // A static local is built once, even with several threads, and lives to the end of the
        // program, so the returned pointer stays good.
        static const TTable Dos = Build("ibm-866");
        return Dos.data();
    }
    if (CodePage == CP_KOI8R) {
        static const TTable Koi = Build("KOI8-R");
        return Koi.data();
    }
    return nullptr;
}

int DetectSingleByteCodePage(std::string_view Bytes, const int* Candidates, int CandidateCount, int* Confidence) {
    if (Confidence) *Confidence = 0;
    if (Bytes.empty() || !Candidates || CandidateCount <= 0) return 0;
    UErrorCode Err = U_ZERO_ERROR;
    std::unique_ptr<UCharsetDetector, void (*)(UCharsetDetector*)> Detector(ucsdet_open(&Err), ucsdet_close);
    if (U_FAILURE(Err) || !Detector) return 0;
    // At most the first 1,048,576 bytes are judged, which bounds the time spent on a big file.
    const int32_t Size = int32_t(std::min<size_t>(Bytes.size(), 1 << 20));
    ucsdet_setText(Detector.get(), Bytes.data(), Size, &Err);
    int32_t Found = 0;
    const UCharsetMatch** Matches = ucsdet_detectAll(Detector.get(), &Found, &Err);
    if (U_FAILURE(Err) || !Matches) return 0;
    // Matches come best first.
    for (int32_t I = 0; I < Found; ++I) {
        UErrorCode E = U_ZERO_ERROR;
        const char* Name = ucsdet_getName(Matches[I], &E);
        if (U_FAILURE(E) || !Name) continue;
        const int Page = WindowsPageOfCharset(Name);
        // Page 0 skips the loop. The first match that is a candidate wins, so a better match
        // outside the list is passed over and the confidence given is the winner's own.
        for (int C = 0; Page && C < CandidateCount; ++C)
            if (Candidates[C] == Page) {
                if (Confidence) *Confidence = ucsdet_getConfidence(Matches[I], &E);
                return Page;
            }
    }
    return 0;
}

} // namespace qv
