/*
 * Orders and case-maps 8-bit lexicon words by the rules of their language. Of maps the language
 * id, then builds or finds the one collator for it; the constructor fills byte tables for widening
 * and case, which later calls only read. Compare tries a plain letter loop for English and
 * otherwise goes, like CompareWithCase, through CompareWith, which widens both words and asks ICU.
 * Sorted data depends on these results, so a change here can make words already stored in order
 * unfindable.
 */
#include "proofing/LexiconCompare.h"

#include "platform/CodePages.h"
#include "platform/Locale.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <unicode/ucol.h>

namespace qv {

// The low ten bits are the primary language. It is tested first, so a bare 118 gives 1033 and not
// 1024, while a bare 9 gives 1024 and 1033 stays 1033.
uint32_t LexiconLocale(uint32_t LangId) {
    const uint32_t Primary = LangId & 0x3FF;
    if (Primary == 118 || Primary > 146) return 1033;
    if (LangId < 1024) return 1024;
    return LangId & 0xFFFF;
}

namespace {

// Entries are not removed while the program runs, because Of hands out references to them.
struct TCollatorTable {
    std::mutex Lock;
    std::map<uint32_t, std::unique_ptr<TLexiconCollator>> Items;
};

TCollatorTable& Collators() {
    static TCollatorTable Table;
    return Table;
}

UCollator* OpenCollator(const std::string& Locale, UColAttributeValue Strength) {
    UErrorCode Err = U_ZERO_ERROR;
    UCollator* C = ucol_open(Locale.c_str(), &Err);
    if (U_FAILURE(Err) || !C) {
        // ICU calls do nothing when handed a failed status, so it is cleared before the root
        // collator is tried. Null comes back only if that fails too.
        Err = U_ZERO_ERROR;
        C = ucol_open("", &Err);
        if (U_FAILURE(Err)) return nullptr;
    }
    ucol_setStrength(C, Strength);
    // Hyphens and apostrophes are letters of the order, not ignorable marks.
    ucol_setAttribute(C, UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE, &Err);
    return C;
}

} // namespace

const TLexiconCollator& TLexiconCollator::Of(uint32_t LangId) {
    const uint32_t Lang = LexiconLocale(LangId);
    TCollatorTable& Table = Collators();
    std::lock_guard Guard(Table.Lock);
    // The lock is held through construction, so two threads asking for one language get the same
    // object.
    auto& Slot = Table.Items[Lang];
    if (!Slot) Slot.reset(new TLexiconCollator(Lang));
    return *Slot;
}

TLexiconCollator::TLexiconCollator(uint32_t Lang) : LangId(Lang) {
    std::string Locale = IcuLocaleOfLanguage(Lang);
    // Secondary strength ignores case but still tells accents apart; tertiary adds case.
    FNoCase = OpenCollator(Locale, UCOL_SECONDARY);
    FCase = OpenCollator(Locale, UCOL_TERTIARY);
    CodePage = LocaleAnsiCodePage(Lang);
    if (CodePage == 0 || !IsCodePageSupported(CodePage)) CodePage = 1252;
    FSingleByte = !IsDoubleByteCodePage(CodePage);
    for (int B = 0; B < 256; ++B) {
        std::u16string W;
        const char Byte = char(B);
        if (FSingleByte && MultiByteToWide(CodePage, std::string_view(&Byte, 1), W) && W.size() == 1)
            FWide[size_t(B)] = W[0];
        else
            FWide[size_t(B)] = char16_t(B < 128 ? B : 0xFFFD);
        // Each byte starts as its own upper and lower case, so one without a usable mapping passes
        // through unchanged.
        FUpper[size_t(B)] = FLower[size_t(B)] = uint8_t(B);
    }
    // Bytes of a double-byte code page may be halves of a character, so only ASCII letters get
    // case pairs here.
    if (!FSingleByte) {
        for (int B = 'a'; B <= 'z'; ++B) FUpper[size_t(B)] = uint8_t(B - 32), FLower[size_t(B - 32)] = uint8_t(B);
        return;
    }
    for (int B = 32; B < 256; ++B) {
        const std::u16string One(1, FWide[size_t(B)]);
        for (int Upper = 0; Upper < 2; ++Upper) {
            std::u16string Mapped = Upper ? UpperCaseInLanguage(One, uint16_t(Lang)) : LowerCaseInLanguage(One, uint16_t(Lang));
            // A mapping to several characters cannot fit a one-byte table.
            if (Mapped.size() != 1 || Mapped == One) continue;
            int Other = WideCharToSingleByte(CodePage, Mapped[0]);
            // Only a byte of its own: a look-alike would make two letters one.
            if (Other < 0 || !CodePageHasChar(CodePage, Mapped[0])) continue;
            (Upper ? FUpper : FLower)[size_t(B)] = uint8_t(Other);
        }
    }
}

TLexiconCollator::~TLexiconCollator() {
    if (FNoCase) ucol_close(FNoCase);
    if (FCase) ucol_close(FCase);
}

int TLexiconCollator::CompareWith(UCollator* C, std::string_view A, std::string_view B) const {
    // Without a collator the order is that of the raw bytes, case included.
    if (!C) return A.compare(B) < 0 ? -1 : A.compare(B) > 0;
    constexpr size_t Room = 256;
    // Words of up to 256 bytes are widened on the stack; longer ones take the string path below.
    if (FSingleByte && A.size() <= Room && B.size() <= Room) {
        UChar WA[Room], WB[Room];
        for (size_t I = 0; I < A.size(); ++I) WA[I] = FWide[uint8_t(A[I])];
        for (size_t I = 0; I < B.size(); ++I) WB[I] = FWide[uint8_t(B[I])];
        return int(ucol_strcoll(C, WA, int32_t(A.size()), WB, int32_t(B.size())));
    }
    std::u16string WA, WB;
    if (FSingleByte) {
        for (char Ch : A) WA.push_back(FWide[uint8_t(Ch)]);
        for (char Ch : B) WB.push_back(FWide[uint8_t(Ch)]);
    } else {
        MultiByteToWide(CodePage, A, WA);
        MultiByteToWide(CodePage, B, WB);
    }
    return int(ucol_strcoll(C, reinterpret_cast<const UChar*>(WA.data()), int32_t(WA.size()),
                            reinterpret_cast<const UChar*>(WB.data()), int32_t(WB.size())));
}

namespace {

bool LcAsciiLetter(uint8_t C) { return (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z'); }

// English gives the letters a to z one primary weight each, in the order of the
// alphabet whatever their case, and no contractions: while two words hold only
// those letters, the first letters that differ decide, and a word that ends
// where the other goes on with a letter comes first. Anything else (a hyphen,
// an apostrophe, a byte above 127) leaves the answer to the collator.
bool LcCompareAsciiLetters(std::string_view A, std::string_view B, int& Result) {
    const size_t N = std::min(A.size(), B.size());
    for (size_t I = 0; I < N; ++I) {
        const uint8_t CA = uint8_t(A[I]), CB = uint8_t(B[I]);
        if (!LcAsciiLetter(CA) || !LcAsciiLetter(CB)) return false;
        // Setting bit 32 folds case: 'A' (65) becomes 97, the same as 'a'.
        const uint8_t LA = CA | 0x20, LB = CB | 0x20;
        if (LA != LB) {
            Result = LA < LB ? -1 : 1;
            return true;
        }
    }
    if (A.size() == B.size()) {
        Result = 0;
        return true;
    }
    const std::string_view& Longer = A.size() > B.size() ? A : B;
    // "cat" and "cats" agree for three letters and 's' follows, so the result is -1; with "cat's"
    // the apostrophe hands the pair to the collator.
    if (!LcAsciiLetter(uint8_t(Longer[N]))) return false;
    Result = A.size() < B.size() ? -1 : 1;
    return true;
}

} // namespace

int TLexiconCollator::Compare(std::string_view A, std::string_view B) const {
    int Result = 0;
    // The shortcut needs FNoCase because its case-blind answers would not agree with the byte
    // order used when there is no collator.
    if (FNoCase && FSingleByte && (LangId & 0x3FF) == 9 && LcCompareAsciiLetters(A, B, Result)) return Result;
    return CompareWith(FNoCase, A, B);
}

int TLexiconCollator::CompareWithCase(std::string_view A, std::string_view B) const {
    return CompareWith(FCase, A, B);
}

std::string TLexiconCollator::Upper(std::string_view Text) const {
    std::string Out(Text);
    for (char& Ch : Out) Ch = char(FUpper[uint8_t(Ch)]);
    return Out;
}

std::string TLexiconCollator::Lower(std::string_view Text) const {
    std::string Out(Text);
    for (char& Ch : Out) Ch = char(FLower[uint8_t(Ch)]);
    return Out;
}

} // namespace qv
