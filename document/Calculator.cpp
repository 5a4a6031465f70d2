/*
 * Evaluates arithmetic typed as text, with brackets, percentages and currency words, and formats
 * the result. TryEvaluate starts a recursive descent over spans of the text: each span is split
 * into terms, then into factors, then stripped of a percent sign or brackets, until a number is
 * left. Errors travel as exceptions and become a message and a place in TryEvaluate. The
 * currencies and the two-decimals mark gather over successive evaluations until Reset, and
 * FormatResult reads them, so it belongs after the evaluations it sums up.
 */
#include "document/Calculator.h"

#include "foundation/Utils.h"
#include "platform/Locale.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace qv {

// The order matters twice. Longer words stand before the words they contain, since removing
// "dollar" first would leave the "s" of "dollars" behind; and FormatResult picks the currency sign
// by these indexes. Entries must be in lower case, because only the text is lowered when
// comparing.
const char* const CurrencyWords[CurrencyWordCount] = {
    "dollars", "dollar", "euros", "euro", "usd", "eur", "$", "\x80", "\xA3", "\xA5",
};

namespace {

// An evaluation error with its place; overflow has none of its own.
struct TCalcError {
    std::string Message;
};
struct TCalcOverflow {};

constexpr char MiddleDot = '\xB7';

bool CalcIsDigit(char C) { return C >= '0' && C <= '9'; }
bool CalcIsLetter(char C) { return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z'); }
// The colon is a second division sign; the dot multiplies.
bool CalcIsMulOperator(char C) { return C == '*' || C == '/' || C == ':' || C == MiddleDot; }
char CalcLower(char C) { return C >= 'A' && C <= 'Z' ? char(C - 'A' + 'a') : C; }

// Stops infinity and NaN at the step that produced them, so they cannot spread through the rest of
// the calculation.
long double CheckedValue(long double V) {
    if (!std::isfinite(V)) throw TCalcOverflow{};
    return V;
}

// Removes every occurrence of Word (ignoring ASCII case); true when one was found.
bool RemoveCurrencyWord(std::string& Text, const char* Word) {
    const size_t N = std::strlen(Word);
    bool Found = false;
    for (size_t I = 0; I + N <= Text.size();) {
        bool Match = true;
        for (size_t K = 0; K < N && Match; ++K) Match = CalcLower(Text[I + K]) == Word[K];
        if (Match) {
            // The position stays put after a removal, because the text that closed up may start
            // with the same word again.
            Text.erase(I, N);
            Found = true;
        } else {
            ++I;
        }
    }
    return Found;
}

std::string TrimBlanks(const std::string& Text) {
    size_t A = 0, B = Text.size();
    while (A < B && Text[A] == ' ') ++A;
    while (B > A && Text[B - 1] == ' ') --B;
    return Text.substr(A, B - A);
}

// The run time's text-to-float rule: surrounding blanks, an optional sign, digits
// with at most one decimal separator (at least one digit), an optional exponent.
bool ConvertNumber(const std::string& Text, char Separator, long double& Value) {
    const std::string T = TrimBlanks(Text);
    // The number is rebuilt with a point in place of the separator, the form strtold reads in the
    // "C" locale.
    std::string Plain;
    size_t I = 0;
    if (I < T.size() && (T[I] == '+' || T[I] == '-')) Plain += T[I++];
    int Digits = 0;
    while (I < T.size() && CalcIsDigit(T[I])) Plain += T[I++], ++Digits;
    if (I < T.size() && T[I] == Separator) {
        Plain += '.';
        ++I;
        while (I < T.size() && CalcIsDigit(T[I])) Plain += T[I++], ++Digits;
    }
    // Accepts "5." and ".5" but refuses a lone sign or separator.
    if (Digits == 0) return false;
    if (I < T.size() && (T[I] == 'e' || T[I] == 'E')) {
        Plain += 'e';
        ++I;
        if (I < T.size() && (T[I] == '+' || T[I] == '-')) Plain += T[I++];
        int ExponentDigits = 0;
        while (I < T.size() && CalcIsDigit(T[I])) Plain += T[I++], ++ExponentDigits;
        if (ExponentDigits == 0) return false;
    }
    // Anything left over, such as a blank between digits in "2 3", makes the whole text invalid.
    // Value is then untouched.
    if (I != T.size()) return false;
    Value = std::strtold(Plain.c_str(), nullptr);
    return true;
}

} // namespace

// ---------------------------------------------------------------------------
// Splitters

TExpressionCalculator::TAdditiveScan TExpressionCalculator::ScanAdditive(const char* Span, int32_t Length) {
    // Finds a sign that opens the span and the place of the next plus or minus outside brackets,
    // or Length when there is none. For "-3+4" the sign is the minus at 0 and the split is 2. With
    // two signs in a row the second one is the split, which leaves an empty term that the caller
    // reports.
    TAdditiveScan R;
    R.Split = Length;
    int32_t Depth = 0;
    bool Seen = false;
    for (int32_t I = 0; I < Length; ++I) {
        const char C = Span[I];
        if (C == '+' || C == '-') {
            if (!Seen) {
                R.Sign = C;
                R.SignPos = I;
                Seen = true;
                continue;
            }
            // The minus in "2E-3" belongs to the number: it has a digit and an E before it and a
            // digit after it.
            const bool Exponent = I >= 2 && (Span[I - 1] == 'E' || Span[I - 1] == 'e') && CalcIsDigit(Span[I - 2]) &&
                                  Length - I >= 2 && CalcIsDigit(Span[I + 1]);
            if (Depth <= 0 && !Exponent) {
                R.Split = I;
                return R;
            }
        }
        if (C == '(') ++Depth;
        else if (C == ')') --Depth;
        if (C != ' ') Seen = true;
    }
    return R;
}

// Finds an operator that opens the span and the start of the next factor, which may follow without
// an operator. L is the last character that was not a blank. "2(3)" splits at 1, and "5 USD"
// splits before the word, which then counts as a factor of 1.
TExpressionCalculator::TMultiplicativeScan TExpressionCalculator::ScanMultiplicative(const char* Span, int32_t Length) {
    TMultiplicativeScan R;
    R.Split = Length;
    int32_t Depth = 0;
    bool Seen = false;
    char L = 0;
    for (int32_t I = 0; I < Length; ++I) {
        const char C = Span[I];
        if (!Seen && CalcIsMulOperator(C)) {
            R.Operator = C;
            R.OperatorPos = I;
            Seen = true;
            L = C;
            continue;
        }
        if (Seen && Depth <= 0 && C != ' ') {
            const bool BlankBefore = I > 0 && Span[I - 1] == ' ';
            const bool Letter = CalcIsLetter(C), Digit = CalcIsDigit(C), Open = C == '(';
            bool Split = CalcIsMulOperator(C);
            if (!Split && Open && (L == ')' || CalcIsDigit(L))) Split = true;
            if (!Split && (Letter || Digit || Open) && L == ')') Split = true;
            if (!Split && (Letter || Open) && CalcIsDigit(L)) {
                // In "5e3" the letter continues the number. In "5 euros" it does not, as no digit
                // or sign follows it, and a blank before the letter always makes it a new factor.
                const bool ExponentMark = (C == 'E' || C == 'e') && I + 1 < Length &&
                                          (Span[I + 1] == '+' || Span[I + 1] == '-' || CalcIsDigit(Span[I + 1]));
                Split = !ExponentMark || BlankBefore;
            }
            if (!Split && Open && CalcIsLetter(L)) Split = true;
            // "USD 5" splits at the digit, while "USD5" stays whole and loses the word in
            // EvaluateNumber.
            if (!Split && (Letter || Digit) && CalcIsLetter(L) && BlankBefore) Split = true;
            if (Split) {
                R.Split = I;
                return R;
            }
        }
        if (C == '(') ++Depth;
        else if (C == ')') --Depth;
        if (C != ' ') {
            Seen = true;
            L = C;
        }
    }
    return R;
}

// ---------------------------------------------------------------------------
// Evaluation

void TExpressionCalculator::Fail(const std::string& Message, int32_t Pos, int32_t Length) {
    // The place counts from the start of the whole text, so nested calls pass absolute positions.
    // This never returns; callers rely on the throw to stop.
    ErrorPos = Pos;
    ErrorLength = std::max(0, Length);
    throw TCalcError{Message};
}

void TExpressionCalculator::RememberCurrency(int32_t Index) {
    if (std::find(Currencies.begin(), Currencies.end(), Index) == Currencies.end()) Currencies.push_back(Index);
}

// Evaluates the span of FText given by Start and Length. OnlyCurrency tells the caller that the
// span held just a currency word, Percent that it ended in a percent sign; sums and products leave
// both false. Each recursive call gets a shorter span, so the descent ends.
long double TExpressionCalculator::EvaluateExpression(int32_t Start, int32_t Length, bool& OnlyCurrency, bool& Percent) {
    OnlyCurrency = false;
    Percent = false;
    const int32_t End = Start + Length;
    while (Start < End && FText[Start] == ' ') ++Start;
    int32_t Stop = End;
    while (Stop > Start && FText[Stop - 1] == ' ') --Stop;
    // A missing operand is reported as an empty place at the end of its span: for "2+" that is
    // position 2.
    if (Stop == Start) Fail("expression expected", End, 0);
    Length = Stop - Start;
    // Bounds the recursion, so that a long run of brackets gives an error instead of exhausting
    // the stack. The guard below counts back down even when an error is thrown.
    if (FDepth >= MaxExpressionDepth) Fail("expression too deeply nested", Start, Length);
    struct TDepth {
        int32_t& D;
        explicit TDepth(int32_t& Depth) : D(Depth) { ++D; }
        ~TDepth() { --D; }
    } DepthGuard(FDepth);
    const char* S = FText + Start;
    // Flags of the parts are kept apart from the caller's, because a part being a percentage does
    // not make the whole one.
    bool Oc = false, Pc = false;

    // Sums are split before products because they bind more loosely. Terms are applied from left
    // to right: "10-4-3" gives 10, then 6, then 3. A single signed term such as "-5" also takes
    // this branch, which strips its sign.
    const TAdditiveScan A = ScanAdditive(S, Length);
    if (A.Split < Length || A.Sign != ' ') {
        const int32_t First = A.Sign != ' ' ? A.SignPos + 1 : 0;
        long double V = EvaluateExpression(Start + First, A.Split - First, Oc, Pc);
        if (A.Sign == '-') V = -V;
        for (int32_t Pos = A.Split; Pos < Length;) {
            const TAdditiveScan Next = ScanAdditive(S + Pos, Length - Pos);
            const int32_t TermStart = Pos + Next.SignPos + 1;
            const int32_t TermEnd = Pos + Next.Split;
            long double T = EvaluateExpression(Start + TermStart, TermEnd - TermStart, Oc, Pc);
            // A percentage term is a share of the running value: 200 + 10% is 220.
            if (Pc) T = CheckedValue(V * T * 0.01L);
            V = CheckedValue(Next.Sign == '-' ? V - T : V + T);
            Pos = TermEnd;
        }
        return V;
    }

    const TMultiplicativeScan M = ScanMultiplicative(S, Length);
    if (M.Split < Length || M.Operator != ' ') {
        const int32_t First = M.Operator != ' ' ? M.OperatorPos + 1 : 0;
        long double V = EvaluateExpression(Start + First, M.Split - First, Oc, Pc);
        // In a product a percentage is a plain hundredth: 200 * 50% is 100.
        if (Oc) V = 1;
        else if (Pc) V *= 0.01L;
        // An opening division sign takes the reciprocal, so "/4" is 0.25; an opening
        // multiplication sign changes nothing.
        if (M.Operator == '/' || M.Operator == ':') {
            if (V == 0) Fail("division by zero", Start + M.Split, 0);
            V = CheckedValue(1 / V);
        }
        for (int32_t Pos = M.Split; Pos < Length;) {
            const TMultiplicativeScan Next = ScanMultiplicative(S + Pos, Length - Pos);
            // A factor without an operator multiplies with the same rank as a written sign:
            // "12/4(2)" is 12 / 4 = 3, then 3 * 2 = 6.
            const char Op = Next.Operator != ' ' ? Next.Operator : '*';
            const int32_t FactorStart = Next.Operator != ' ' ? Pos + Next.OperatorPos + 1 : Pos;
            const int32_t FactorEnd = Pos + Next.Split;
            long double T = EvaluateExpression(Start + FactorStart, FactorEnd - FactorStart, Oc, Pc);
            // A bare currency word evaluates to 0, so it must become 1 here or "5 USD" would be 0.
            if (Oc) T = 1;
            else if (Pc) T *= 0.01L;
            if (Op == '/' || Op == ':') {
                if (T == 0) Fail("division by zero", Start + FactorEnd, 0);
                V = CheckedValue(V / T);
            } else {
                V = CheckedValue(V * T);
            }
            Pos = FactorEnd;
        }
        return V;
    }

    // The value is returned undivided, since only the caller knows whether it is a share of a
    // running sum or a hundredth in a product.
    if (S[Length - 1] == '%') {
        const long double V = EvaluateExpression(Start, Length - 1, OnlyCurrency, Pc);
        Percent = true;
        return V;
    }
    if (S[0] != '(') return EvaluateNumber(Start, Length, OnlyCurrency);
    // This also catches a lone "(", so the length passed on below cannot become negative.
    if (S[Length - 1] != ')') Fail("closing bracket \")\" expected", Start + Length, 0);
    return EvaluateExpression(Start + 1, Length - 2, OnlyCurrency, Pc);
}

// Removes the currency words and remembers which were there, then converts the rest: "$12.50"
// becomes 12.5, with the dollar sign and the two decimals noted. If nothing but blanks is left,
// the result is 0 with OnlyCurrency set.
long double TExpressionCalculator::EvaluateNumber(int32_t Start, int32_t Length, bool& OnlyCurrency) {
    std::string Text(FText + Start, size_t(Length));
    for (int32_t I = 0; I < CurrencyWordCount; ++I)
        if (RemoveCurrencyWord(Text, CurrencyWords[I])) RememberCurrency(I);
    if (TrimBlanks(Text).empty()) {
        OnlyCurrency = true;
        return 0;
    }
    const std::string Converted = UseDecimalSeparator(Text);
    const char Separator = LocaleDecimalSeparator();
    long double V = 0;
    if (!ConvertNumber(Converted, Separator, V)) {
        // Long input is cut to 64 characters to keep the message short.
        std::string Shown = Converted.size() > 64 ? Converted.substr(0, 64) + "..." : Converted;
        Fail("invalid number \"" + Shown + "\"", Start, Length);
    }
    // A number too large for the type was converted to infinity and is reported as overflow here.
    CheckedValue(V);
    const std::string Trimmed = TrimBlanks(Converted);
    // Looks for the separator third from the end with something before it, as in "3.50". The mark
    // stays set for later evaluations.
    if (Trimmed.size() > 3 && Trimmed[Trimmed.size() - 3] == Separator) TwoDecimals = true;
    return V;
}

// On failure Value keeps what it had.
bool TExpressionCalculator::TryEvaluate(const AnsiString& Text, long double& Value) {
    ErrorMessage.clear();
    ErrorPos = 0;
    // The place starts out as the whole text, which is what an overflow reports, as it does not
    // set one.
    ErrorLength = int32_t(Text.size());
    // Borrows the characters of Text, so the pointer is good only while this call runs.
    FText = Text.c_str();
    FDepth = 0;
    try {
        bool OnlyCurrency = false, Percent = false;
        Value = EvaluateExpression(0, int32_t(Text.size()), OnlyCurrency, Percent);
        return true;
    } catch (const TCalcError& E) {
        ErrorMessage = E.Message;
    } catch (const TCalcOverflow&) {
        ErrorMessage = "overflow";
    } catch (...) {
        ErrorMessage = "unknown error";
    }
    return false;
}

// Starts a new calculation; without it, currencies and decimals of earlier evaluations still shape
// the next result.
void TExpressionCalculator::Reset() {
    Currencies.clear();
    TwoDecimals = false;
}

std::string TExpressionCalculator::FormatResult(long double Sum) const {
    char Buffer[128];
    const char Separator = LocaleDecimalSeparator();
    std::string Text;
    // Below 1e10 the result has up to six decimals, from there on an exponent form whose zeros are
    // kept.
    if (std::fabs(double(Sum)) < 1e10) {
        std::snprintf(Buffer, sizeof Buffer, "%.6Lf", Sum);
        Text = Buffer;
        const size_t Dot = Text.find('.');
        if (Dot != std::string::npos) {
            Text[Dot] = Separator;
            // Of six decimals at most four zeros may go when two must stay: 12.500000 becomes
            // "12.50" with the mark and "12.5" without.
            int32_t Removable = TwoDecimals ? 4 : 6;
            while (Removable > 0 && Text.back() == '0') {
                Text.pop_back();
                --Removable;
            }
            if (Text.back() == Separator) Text.pop_back();
        }
        // A tiny negative value rounds to zero but keeps its minus sign.
        if (Text == "-0") Text = "0";
    } else {
        std::snprintf(Buffer, sizeof Buffer, "%.6Le", Sum);
        Text = Buffer;
        const size_t Dot = Text.find('.');
        if (Dot != std::string::npos) Text[Dot] = Separator;
    }
    auto Has = [this](std::initializer_list<int32_t> Indexes) {
        for (int32_t I : Indexes)
            if (std::find(Currencies.begin(), Currencies.end(), I) != Currencies.end()) return true;
        return false;
    };
    // With several currencies in use the first match in this order labels the result; amounts are
    // not converted, so 5 $ + 3 EUR shows as "$8".
    if (Has({0, 1, 6})) return "$" + Text;
    if (Has({4})) return "USD" + Text;
    if (Has({5})) return Text + " EUR";
    if (Has({2, 3, 7})) return Text + " \x80";
    if (Has({8})) return "\xA3" + Text;
    if (Has({9})) return Text + "\xA5";
    return Text;
}

} // namespace qv
