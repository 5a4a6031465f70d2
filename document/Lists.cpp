/*
 * Turns list and note numbers into text and holds the format data of a list. Both number-text
 * functions rest on the same Roman and letter helpers, which cap the number so that the text stays
 * bounded. The list methods go through the effective level or the used level count, so a
 * single-level list is judged by level 0 alone. Copying and comparing cover the format, not the
 * list's identity or its numbering results.
 */
#include "document/Lists.h"

#include "document/Doc.h"
#include "document/Shape.h"

#include <algorithm>
#include <cstring>

namespace qv {

// nsNone lies above the bullet range but is excluded, so IsNumberStyle counts it as a number
// style.
bool IsBulletStyle(int32_t Style) { return Style >= nsFirstBullet && Style != nsNone; }

namespace {

AnsiString ListRomanNumeral(int32_t N, bool Upper) {
    // Values must stay in descending order with the subtractive pairs as entries of their own:
    // 1994 gives M, CM, XC, IV. Zero and below match no entry and give an empty text.
    static const struct { int32_t Value; const char* Text; } Steps[] = {
        {1000, "M"}, {900, "CM"}, {500, "D"}, {400, "CD"}, {100, "C"}, {90, "XC"},
        {50, "L"},   {40, "XL"},  {10, "X"},  {9, "IX"},   {5, "V"},   {4, "IV"}, {1, "I"}};
    AnsiString Out;
    N = std::min(N, MaxStyledNumber);
    for (const auto& S : Steps)
        while (N >= S.Value) {
            Out += S.Text;
            N -= S.Value;
        }
    if (!Upper)
        for (auto& C : Out) C = char(C + 32);
    return Out;
}

// 1 -> A, 26 -> Z, 27 -> AA, 53 -> AAA; nothing for 0 and below.
AnsiString ListLetterNumeral(int32_t N, bool Upper) {
    if (N <= 0) return {};
    N = std::min(N, MaxStyledNumber);
    // The remainder picks the letter and the quotient how often it repeats: 28 gives 27 % 26 = 1
    // and 27 / 26 + 1 = 2, so BB.
    const char Letter = char((Upper ? 'A' : 'a') + (N - 1) % 26);
    return AnsiString(size_t((N - 1) / 26 + 1), Letter);
}

} // namespace

// Kind codes are not style codes: 3 means lower Roman here but upper letters in ListNumberText.
AnsiString NumberToStyledText(int32_t Number, int32_t Kind) {
    switch (Kind) {
    case ntLowerLetters: return ListLetterNumeral(Number, false);
    case ntUpperLetters: return ListLetterNumeral(Number, true);
    case ntLowerRoman: return ListRomanNumeral(Number, false);
    case ntUpperRoman: return ListRomanNumeral(Number, true);
    default: return std::to_string(Number);
    }
}

AnsiString ListNumberText(int32_t Number, int32_t Style) {
    switch (Style) {
    case nsDecimal: return std::to_string(Number);
    case nsUpperRoman: return ListRomanNumeral(Number, true);
    case nsLowerRoman: return ListRomanNumeral(Number, false);
    case nsUpperLetter: return ListLetterNumeral(Number, true);
    case nsLowerLetter: return ListLetterNumeral(Number, false);
    default: break;
    }
    if (Number <= 0) return {};
    // "*", dagger, double dagger, section sign (Windows-1252 bytes).
    static const char Symbols[4] = {'*', char(0x86), char(0x87), char(0xA7)};
    const int32_t N = std::min(Number, MaxStyledNumber);
    // Each symbol is used once before the run grows: 6 gives (6 + 3) / 4 = 2 copies of symbol 5 %
    // 4 = 1, a double run of daggers.
    return AnsiString(size_t((N + 3) / 4), Symbols[(N - 1) % 4]);
}

TAutoList::TAutoList() : TReferenced(RefKindOf) {
    for (auto& Level : Levels) {
        CharFormatClear(Level.CharFormat);
        Level.ParFormat = ClearParFormat;
    }
}

int32_t TAutoList::EffectiveLevel(int32_t Level) const {
    if (SingleLevel) return 0;
    return std::clamp(Level, 0, ListLevelCount - 1);
}

// ListId, LinkedStyleId, the numbered paragraphs and the writers' marks stay this list's own.
// Picture bullets are copied as pointers, so both lists then refer to the same shapes.
void TAutoList::Assign(const TAutoList& Other) {
    if (&Other == this) return;
    SingleLevel = Other.SingleLevel;
    Flags = Other.Flags;
    Levels = Other.Levels;
}

void TAutoList::AssignCopyingPictures(const TAutoList& Other, TDoc& Target) {
    Assign(Other);
    for (int32_t L = 0; L < UsedLevelCount(); ++L) {
        TListLevel& Level = Levels[size_t(L)];
        if (Level.PictureBullet) Level.PictureBullet = Target.CloneShapeInto(*Level.PictureBullet);
    }
}

// The parameter hides the member Flags, so a difference in the hybrid mark does not count.
bool TAutoList::SameFormat(const TAutoList& Other, int32_t Flags) const {
    if (SingleLevel != Other.SingleLevel) return false;
    for (int32_t L = UsedLevelCount() - 1; L >= 0; --L) {
        const TListLevel& A = Levels[size_t(L)];
        const TListLevel& B = Other.Levels[size_t(L)];
        if (A.NumberStyle != B.NumberStyle) return false;
        if (Flags & lcNumberStylesOnly) continue;
        if (!(Flags & lcIgnoreStartNumbers) && A.StartNumber != B.StartNumber) return false;
        if (!CharFormatsEqual(A.CharFormat, B.CharFormat) || !ParFormatsEqual(A.ParFormat, B.ParFormat)) return false;
        if (A.Alignment != B.Alignment || A.Follow != B.Follow || A.NoRestart != B.NoRestart || A.Legal != B.Legal)
            return false;
        if (A.LevelText != B.LevelText || !SamePictureBullet(A.PictureBullet, B.PictureBullet)) return false;
    }
    return true;
}

int32_t TAutoList::Kind() const {
    if (!SingleLevel) return 2;
    return IsBulletLevel(0) ? 0 : 1;
}

bool TAutoList::IsBulletLevel(int32_t Level) const {
    return IsBulletStyle(Levels[size_t(EffectiveLevel(Level))].NumberStyle);
}

bool TAutoList::IsNumberLevel(int32_t Level) const {
    return IsNumberStyle(Levels[size_t(EffectiveLevel(Level))].NumberStyle);
}

// A level with style nsNone makes this false, as it counts as a number level.
bool TAutoList::IsBulletOnly() const {
    for (int32_t L = 0; L < UsedLevelCount(); ++L)
        if (IsNumberLevel(L)) return false;
    return true;
}

bool SamePictureBullet(const TShape* A, const TShape* B) {
    if (!A || !B) return A == B;
    // A shape without a picture reads as empty data, so two such shapes are equal.
    const std::string BytesA = A->Picture ? A->Picture->ReadData() : std::string();
    const std::string BytesB = B->Picture ? B->Picture->ReadData() : std::string();
    return BytesA == BytesB;
}

} // namespace qv
