// The compiler of the find and replace pattern language.
#include "proofing/FindPattern.h"

#include "document/ContentStream.h"
#include "foundation/KeyboardLayouts.h"
#include "foundation/Locale.h"
#include "platform/Locale.h"

#include <algorithm>

namespace qv {

std::string PatternError;
bool FormatOnlyPattern = false;
bool SkipOptionalHyphens = true;
uint32_t FindPatternSerial = 0;

TToken& FindPattern() {
    static TToken Root;
    return Root;
}

TToken& ReplacePattern() {
    static TToken Root;
    return Root;
}

TFindState& FindState() {
    static TFindState State;
    return State;
}

void TToken::Clear() {
    Members.clear();
    Groups.clear();
    FirstBar = SecondBar = NoBar;
    Referenced = Placed = 0;
    Matched = false;
}

void TFindFormat::Clear() {
    CharFormat = ClearCharFormat;
    CharFormatClear(CharFormat);
    ParFormat = ClearParFormat;
    StyleName.clear();
}

bool TFindFormat::IsEmpty() const {
    return CharFormatIsClear(CharFormat) && ParFormatsEqual(ParFormat, ClearParFormat) && StyleName.empty();
}

const TCaretCodeRow CaretCodeTable[23] = {
    {'p', 2, 0, "&Paragraph End Mark"},   {'l', 7, 0, "&Line Break"},
    {'n', 6, 0, "Col&umn Break"},         {'m', 8, 0, "P&age Break"},
    {'b', 3, 1, "Section &Break"},        {'t', 9, 0, "&Tab"},
    {'g', 10, 1, "Pi&cture"},             {'f', 27, 1, "&Footnote Mark"},
    {'e', 28, 1, "Endnote Mar&k"},        {'w', 26, 1, "&White Space"},
    {'s', 11, 0, "Nonbreaking &Space"},   {'~', 12, 0, "Nonbreaking &Hyphen"},
    {'-', 15, 0, "Optio&nal Hyphen"},     {'+', 13, 0, "Long &Dash"},
    {'=', 14, 0, "Sho&rt Dash"},          {'^', 94, 0, "L&id Symbol"},
    {'?', 21, 1, "An&y Character"},       {'#', 22, 1, "Any Di&git"},
    {'$', 23, 1, "Any L&etter"},          {'U', 24, 1, "Any Uppercase Letter"},
    {'L', 25, 1, "Any Lowercase Letter"}, {'&', 29, 2, "Find What Text"},
    {'c', 30, 2, "Clipboard Contents"},
};

bool IsWordPatternChar(uint16_t Code) {
    if (Code >= fcAnyChar && Code <= fcLowerLetter) return true;
    if (Code <= 32) return false;
    const char16_t C = char16_t(Code);
    return IsCharAlphaW(C) || (C >= u'0' && C <= u'9');
}

namespace {

// The white-space class of ^w.
const uint16_t FpWhiteSpaceCodes[6] = {32, tcQuarterEmSpace, tcEmSpace, tcEnSpace, tcNoBreakSpace, tcTab};

std::string FpUtf8(const WideString& Text) { return WideToUtf8(Text); }

std::string FpNotAllowed(const std::string& What) { return "\"" + What + "\" is not allowed."; }

void FpFail(const std::string& Detail) { PatternError = Detail; }

uint16_t FpSpecialOrSelf(uint32_t Value) {
    const uint8_t Special = UnicodeToSpecialCode(char16_t(Value));
    return Special != 255 ? Special : uint16_t(Value);
}

// The list separator of the user's locale, when it is one character.
char16_t FpListSeparator() {
    const std::u16string S = GetLocaleInfoW(GetUserDefaultLangID(), LOCALE_SLIST);
    return S.size() == 1 ? S[0] : u',';
}

class TPatternCompiler {
public:
    TPatternCompiler(TToken& Root, const WideString& Text, bool Wildcards, bool Replacement)
        : Root(Root), Text(Text), Wildcards(Wildcards), Replacement(Replacement) {}

    TToken& Root;
    const WideString& Text;
    bool Wildcards;
    bool Replacement;
    size_t Pos = 0;   // 0-based here
    // What the last element read was: 0 a token, 1 a bar, 2 a word start, 3 a
    // paragraph start, 4 a word end, 5 nothing yet.
    int LastElement = 5;
    int32_t ClosedGroups = 0;

    bool AtEnd() const { return Pos >= Text.size(); }

    // One element that stands for a character: a plain character or a caret code.
    // Returns the code (0 on error), IsCaret whether it was a caret code, and for
    // ^w in Set the six white-space codes instead.
    uint16_t ParseCaretCode(bool& IsCaret, bool& WhiteSpace, std::string& Written) {
        IsCaret = false;
        WhiteSpace = false;
        const char16_t C = Text[Pos];
        if (C != u'^') {
            ++Pos;
            Written = FpUtf8(WideString(1, C));
            const uint16_t Code = FpSpecialOrSelf(C);
            if (Code < 32 && Code == C && C != u'\t') {
                FpFail("");
                return 0;
            }
            return Code;
        }
        IsCaret = true;
        if (Pos + 1 >= Text.size()) {
            FpFail("\"^\" must be followed by a character to form a valid special character.");
            return 0;
        }
        const char16_t L = Text[Pos + 1];
        if ((L >= u'0' && L <= u'9') || L == u'u') {
            const bool Unicode = L == u'u';
            size_t P = Pos + (Unicode ? 2 : 1);
            const size_t DigitsStart = P;
            uint32_t Value = 0;
            // At most five digits: no value above 99999 is ever built.
            while (P < Text.size() && P - DigitsStart < 5 && Text[P] >= u'0' && Text[P] <= u'9')
                Value = Value * 10 + uint32_t(Text[P++] - u'0');
            const WideString Read = Text.substr(Pos, P - Pos);
            Written = FpUtf8(Read);
            Pos = P;
            if (P == DigitsStart || Value > 65535) {
                FpFail(FpNotAllowed(Written));
                return 0;
            }
            if (Value >= 32) {
                uint32_t Unit = Value;
                if (!Unicode && Value <= 255) {
                    const int32_t Page = Text[DigitsStart] == u'0' ? AnsiPageOfKeyboard() : 437;
                    const WideString W = CodePageToWide(AnsiString(1, char(Value)), Page);
                    if (!W.empty()) Unit = W[0];
                }
                return FpSpecialOrSelf(Unit);
            }
            switch (Value) {
            case 1: case 2:
                if (Replacement) {
                    FpFail(FpNotAllowed(Written));
                    return 0;
                }
                return Value == 1 ? tcObject : tcAutoNoteNumber;
            case 9: return tcTab;
            case 11: return tcLineBreak;
            case 12: return tcPageBreak;
            case 13: return tcParMark;
            case 14: return tcColumnBreak;
            default: FpFail(FpNotAllowed(Written)); return 0;
            }
        }
        Pos += 2;
        Written = FpUtf8(WideString{u'^', L});
        const uint16_t Code = CaretCodeOf(WideString{u'^', L}, Replacement);
        if (Code == fcWhiteSpace) WhiteSpace = true;
        return Code;
    }

    static int32_t AnsiPageOfKeyboard() {
        uint32_t Layout = LayoutManagerInstance.Exists() ? LayoutManager().GetCurrentLayout() : GetUserDefaultLangID();
        const int32_t Page = GetLocaleCodePage(Layout & 0xFFFF);
        return Page != 0 ? Page : 1252;
    }

    std::unique_ptr<TToken> CharToken(uint16_t Code, bool Exact) {
        auto T = std::make_unique<TToken>();
        T->Kind = tkChar;
        T->Character = Code;
        T->Exact = Exact ? 1 : 0;
        return T;
    }

    std::unique_ptr<TToken> WhiteSpaceToken() {
        auto T = std::make_unique<TToken>();
        T->Kind = tkSet;
        for (uint16_t C : FpWhiteSpaceCodes) {
            T->Ranges.push_back(uint32_t(C) | (uint32_t(C) << 16));
            T->RangeFlags.push_back(1);
        }
        T->Minimum = 1;
        T->Maximum = Unbounded;
        T->Greedy = 1;
        return T;
    }

    // A character element outside a set (plain or caret); false on error.
    bool ReadCharElement(TToken& Seq) {
        bool IsCaret = false, White = false;
        std::string Written;
        const uint16_t Code = ParseCaretCode(IsCaret, White, Written);
        if (Code == 0) return false;
        if (White) Seq.Members.push_back(WhiteSpaceToken());
        else Seq.Members.push_back(CharToken(Code, IsCaret));
        LastElement = 0;
        return true;
    }

    // True when a group's members can all match zero times.
    static bool CanBeEmpty(const TToken& Group) {
        for (const auto& M : Group.Members)
            if (!M->IsBound() && M->Minimum > 0) return false;
        return true;
    }

    static bool OnlyAnyCharsOrBounds(const TToken& Group) {
        for (const auto& M : Group.Members)
            if (!M->IsBound() && !(M->Kind == tkChar && M->Character == fcAnyChar)) return false;
        return true;
    }

    bool ReadRepeat(TToken& Seq) {
        const size_t Open = Pos;
        if (LastElement == 1) {
            FpFail(FpNotAllowed("|{"));
            return false;
        }
        if (Seq.Members.empty() || LastElement == 5) {
            FpFail("\"{\" must be preceded by a character.");
            return false;
        }
        const size_t Close = Text.find(u'}', Open);
        if (Close == WideString::npos) {
            FpFail("Missing closing bracket \"}\".");
            return false;
        }
        const std::string Shown = FpUtf8(Text.substr(Open, Close - Open + 1));
        size_t P = Open + 1;
        auto SkipSpaces = [&] {
            while (P < Close && Text[P] == u' ') ++P;
        };
        auto ReadNumber = [&](int64_t& Value) {
            const size_t From = P;
            Value = 0;
            while (P < Close && Text[P] >= u'0' && Text[P] <= u'9') {
                Value = std::min<int64_t>(Value * 10 + (Text[P] - u'0'), 1000000);
                ++P;
            }
            return P > From;
        };
        int64_t N = 0, M = 0;
        SkipSpaces();
        if (!ReadNumber(N)) {
            FpFail(FpNotAllowed(Shown));
            return false;
        }
        SkipSpaces();
        bool Bounded = true;
        if (P == Close) {
            M = N;
            if (N == 0) {
                FpFail(FpNotAllowed(Shown));
                return false;
            }
        } else {
            const char16_t Sep = Text[P];
            if (Sep != u',' && Sep != u'-' && Sep != u':' && Sep != u';' && Sep != FpListSeparator()) {
                FpFail(FpNotAllowed(Shown));
                return false;
            }
            ++P;
            SkipSpaces();
            Bounded = ReadNumber(M);
            if (P != Close) {
                // "}" must follow the second number directly.
                FpFail("Missing closing bracket \"}\".");
                return false;
            }
            if (!Bounded) M = Unbounded;
            if (Bounded && N == 0 && M == 0) {
                FpFail(FpNotAllowed("{0,0}"));
                return false;
            }
            if (Bounded && M < N) {
                FpFail(FpNotAllowed(Shown));
                return false;
            }
        }
        // Counts beyond 65535 would only make a search run for ever.
        if (N > 65535 || (Bounded && M > 65535)) {
            FpFail(FpNotAllowed(Shown));
            return false;
        }
        Pos = Close + 1;
        TToken& Last = *Seq.Members.back();
        if (Last.IsBound()) return true;
        if (Last.Kind == tkSequence && CanBeEmpty(Last) && !(Bounded && N == M)) {
            FpFail("");
            return false;
        }
        Last.Minimum = int32_t(N);
        Last.Maximum = int32_t(M);
        Last.Greedy = 1;
        if (Last.Kind == tkChar && Last.Character == fcAnyChar && Last.Maximum == Unbounded && !FormatOnlyPattern)
            Last.Greedy = 0;
        if (Last.Kind == tkSequence && OnlyAnyCharsOrBounds(Last)) Last.Greedy = 0;
        LastElement = 0;
        return true;
    }

    bool ReadAt(TToken& Seq) {
        if (LastElement == 1) {
            FpFail(FpNotAllowed("|@"));
            return false;
        }
        if (Seq.Members.empty() || LastElement == 5) {
            FpFail("\"@\" must be preceded by a character.");
            return false;
        }
        ++Pos;
        TToken& Last = *Seq.Members.back();
        if (Last.IsBound()) return true;
        if (Last.Kind == tkSequence && CanBeEmpty(Last)) {
            FpFail("");
            return false;
        }
        Last.Maximum = Unbounded;
        Last.Greedy = 0;
        LastElement = 0;
        return true;
    }

    // One element of a set: its code, whether it was a caret code; White for ^w.
    bool ReadSetElement(uint16_t& Code, bool& IsCaret, bool& White) {
        White = false;
        IsCaret = false;
        const char16_t C = Text[Pos];
        if (C == u'\\') {
            if (Pos + 2 >= Text.size()) {
                FpFail("\"\\\" must be followed by a character.");
                return false;
            }
            const char16_t Next = Text[Pos + 1];
            if (Next < 32) {
                FpFail("");
                return false;
            }
            Pos += 2;
            Code = FpSpecialOrSelf(Next);
            return true;
        }
        if (C == u'^' && Pos + 1 < Text.size() && Text[Pos + 1] == u'?') {
            FpFail(FpNotAllowed("[...^?...]"));
            return false;
        }
        std::string Written;
        Code = ParseCaretCode(IsCaret, White, Written);
        return Code != 0;
    }

    bool ReadSet(TToken& Seq) {
        const size_t Open = Pos;
        ++Pos;
        auto T = std::make_unique<TToken>();
        T->Kind = tkSet;
        if (Pos < Text.size() && Text[Pos] == u'!') {
            T->Kind = tkNegatedSet;
            ++Pos;
        }
        if (Text.find(u']', Pos) == WideString::npos) {
            FpFail("Missing closing bracket \"]\".");
            return false;
        }
        if (Text[Pos] == u']') {
            FpFail(FpNotAllowed("[]"));
            return false;
        }
        if (Text[Pos] == u'-') {
            FpFail(FpNotAllowed("[-"));
            return false;
        }
        (void)Open;
        while (true) {
            if (AtEnd()) {
                FpFail("Missing closing bracket \"]\".");
                return false;
            }
            if (Text[Pos] == u']') {
                ++Pos;
                break;
            }
            uint16_t Low = 0;
            bool LowCaret = false, White = false;
            if (!ReadSetElement(Low, LowCaret, White)) return false;
            if (White) {
                for (uint16_t W : FpWhiteSpaceCodes) {
                    T->Ranges.push_back(uint32_t(W) | (uint32_t(W) << 16));
                    T->RangeFlags.push_back(1);
                }
                continue;
            }
            uint16_t High = Low;
            bool HighCaret = LowCaret;
            if (Pos < Text.size() && Text[Pos] == u'-') {
                if (Pos + 1 < Text.size() && Text[Pos + 1] == u']') {
                    FpFail(FpNotAllowed("...-]"));
                    return false;
                }
                if (Pos + 1 < Text.size() && Text[Pos + 1] == u'-') {
                    FpFail(FpNotAllowed("[...--"));
                    return false;
                }
                if (LowCaret && Low < 32) {
                    FpFail(FpNotAllowed("[^...-"));
                    return false;
                }
                ++Pos;
                if (AtEnd()) {
                    FpFail("Missing closing bracket \"]\".");
                    return false;
                }
                bool HighWhite = false;
                if (!ReadSetElement(High, HighCaret, HighWhite)) return false;
                if ((HighCaret && High < 32) || HighWhite) {
                    FpFail(FpNotAllowed("[...-^..."));
                    return false;
                }
                if (High < Low) {
                    FpFail(FpNotAllowed("[...z-a..."));
                    return false;
                }
            }
            T->Ranges.push_back(uint32_t(Low) | (uint32_t(High) << 16));
            T->RangeFlags.push_back((LowCaret || HighCaret) ? 1 : 0);
            // The Latin ligatures count as letters of the alphabet's range.
            if (Low <= u'a' && High >= u'z' && !(Low <= 0xE6 && High >= 0x153)) {
                T->Ranges.push_back(0xE6u | (0xE6u << 16));
                T->RangeFlags.push_back(0);
                T->Ranges.push_back(0x153u | (0x153u << 16));
                T->RangeFlags.push_back(0);
            }
            if (Low <= u'A' && High >= u'Z' && !(Low <= 0xC6 && High >= 0x152)) {
                T->Ranges.push_back(0xC6u | (0xC6u << 16));
                T->RangeFlags.push_back(0);
                T->Ranges.push_back(0x152u | (0x152u << 16));
                T->RangeFlags.push_back(0);
            }
        }
        Seq.Members.push_back(std::move(T));
        LastElement = 0;
        return true;
    }

    bool ReadBar(TToken& Seq, int32_t Nested) {
        if (Nested) {
            FpFail(FpNotAllowed("(...|...)"));
            return false;
        }
        if (LastElement == 1) {
            FpFail(FpNotAllowed("||"));
            return false;
        }
        if (Root.SecondBar != NoBar) {
            FpFail(FpNotAllowed("...|...|...|..."));
            return false;
        }
        if (Root.FirstBar == NoBar) Root.FirstBar = int32_t(Seq.Members.size());
        else Root.SecondBar = int32_t(Seq.Members.size());
        ++Pos;
        LastElement = 1;
        return true;
    }

    bool ReadBackslash(TToken& Seq) {
        if (Pos + 1 >= Text.size()) {
            FpFail("\"\\\" must be followed by a character.");
            return false;
        }
        const char16_t Next = Text[Pos + 1];
        if (Next < 32) {
            FpFail("");
            return false;
        }
        if (Next >= u'0' && Next <= u'9') {
            const int32_t Number = Next - u'0';
            if (Replacement) {
                const TToken& Find = FindPattern();
                const int32_t Index = Number - 1;
                bool Valid = Number >= 1 && Index < int32_t(Find.Groups.size());
                if (Valid) {
                    // The group must lie in the found-text part.
                    int32_t Member = -1;
                    for (size_t I = 0; I < Find.Members.size(); ++I)
                        if (Find.Members[I].get() == Find.Groups[size_t(Index)]) Member = int32_t(I);
                    if (Find.FirstBar != NoBar) {
                        const bool TwoBars = Find.SecondBar != NoBar;
                        const int32_t From = TwoBars ? Find.FirstBar : Find.FirstBar;
                        const int32_t To = TwoBars ? Find.SecondBar : int32_t(Find.Members.size());
                        if (Member < From || Member >= To) Valid = false;
                    }
                }
                if (!Valid) {
                    FpFail(FpNotAllowed(FpUtf8(WideString{u'\\', Next})));
                    return false;
                }
                auto T = std::make_unique<TToken>();
                T->Kind = tkGroupRef;
                T->GroupNumber = Index;
                Seq.Members.push_back(std::move(T));
            } else {
                if (Number == 0 || Number > ClosedGroups) {
                    FpFail("\"\\" + std::to_string(Number) + "\" is not a valid group number.");
                    return false;
                }
                auto T = std::make_unique<TToken>();
                T->Kind = tkGroupRef;
                T->GroupNumber = Number - 1;
                Seq.Members.push_back(std::move(T));
            }
            Pos += 2;
            LastElement = 0;
            return true;
        }
        Pos += 2;
        Seq.Members.push_back(CharToken(FpSpecialOrSelf(Next), false));
        LastElement = 0;
        return true;
    }

    static bool OnlyBounds(const TToken& Seq) {
        return std::all_of(Seq.Members.begin(), Seq.Members.end(), [](const auto& M) { return M->IsBound(); });
    }

    // Reads elements into Seq until the end (or, in a group, its closing bracket).
    bool ReadSequence(TToken& Seq, int32_t Nested) {
        while (!AtEnd()) {
            const char16_t C = Text[Pos];
            const bool Special = Wildcards && !Replacement;
            if (Replacement && Wildcards && C == u'\\') {
                if (!ReadBackslash(Seq)) return false;
                continue;
            }
            if (!Special) {
                if (!ReadCharElement(Seq)) return false;
                continue;
            }
            switch (C) {
            case u'(': {
                if (Nested) {
                    FpFail(FpNotAllowed("(...(...)...)"));
                    return false;
                }
                ++Pos;
                auto Group = std::make_unique<TToken>();
                Group->Kind = tkSequence;
                LastElement = 5;
                if (!ReadSequence(*Group, 1)) return false;
                if (OnlyBounds(*Group)) {
                    FpFail("");
                    return false;
                }
                Root.Groups.push_back(Group.get());
                ++ClosedGroups;
                Seq.Members.push_back(std::move(Group));
                LastElement = 0;
                break;
            }
            case u')':
                if (Nested) {
                    ++Pos;
                    return true;
                }
                FpFail("Closing bracket \")\" with no opening bracket.");
                return false;
            case u']': FpFail("Closing bracket \"]\" with no opening bracket."); return false;
            case u'}': FpFail("Closing bracket \"}\" with no opening bracket."); return false;
            case u'?':
                ++Pos;
                Seq.Members.push_back(CharToken(fcAnyChar, false));
                LastElement = 0;
                break;
            case u'*': {
                ++Pos;
                auto T = CharToken(fcAnyChar, false);
                T->Minimum = 0;
                T->Maximum = Unbounded;
                Seq.Members.push_back(std::move(T));
                LastElement = 0;
                break;
            }
            case u'@':
                if (!ReadAt(Seq)) return false;
                break;
            case u'{':
                if (!ReadRepeat(Seq)) return false;
                break;
            case u'<': {
                if (LastElement == 4) {
                    FpFail(FpNotAllowed("><"));
                    return false;
                }
                size_t Run = 0;
                while (Pos + Run < Text.size() && Text[Pos + Run] == u'<') ++Run;
                if (Run >= 4) {
                    FpFail(FpNotAllowed("<<<<"));
                    return false;
                }
                Pos += Run;
                if (Run >= 2) {
                    auto T = std::make_unique<TToken>();
                    T->Kind = tkParStart;
                    Seq.Members.push_back(std::move(T));
                    LastElement = 3;
                }
                if (Run != 2) {
                    auto T = std::make_unique<TToken>();
                    T->Kind = tkWordStart;
                    Seq.Members.push_back(std::move(T));
                    LastElement = 2;
                }
                break;
            }
            case u'>': {
                if (LastElement == 2 || LastElement == 3 || LastElement == 4) {
                    FpFail(FpNotAllowed("<>"));
                    return false;
                }
                ++Pos;
                auto T = std::make_unique<TToken>();
                T->Kind = tkWordEnd;
                Seq.Members.push_back(std::move(T));
                LastElement = 4;
                break;
            }
            case u'[':
                if (!ReadSet(Seq)) return false;
                break;
            case u'|':
                if (!ReadBar(Seq, Nested)) return false;
                break;
            case u'\\':
                if (!ReadBackslash(Seq)) return false;
                break;
            default:
                if (!ReadCharElement(Seq)) return false;
                break;
            }
        }
        if (Nested) {
            FpFail("Missing closing bracket \")\".");
            return false;
        }
        return true;
    }
};

} // namespace

uint16_t CaretCodeOf(const WideString& Text, bool Replacement) {
    if (Text.size() == 1) return FpSpecialOrSelf(Text[0]);
    if (Text.size() == 2 && Text[0] == u'^') {
        for (const TCaretCodeRow& Row : CaretCodeTable) {
            if (char16_t(uint8_t(Row.Letter)) != Text[1]) continue;
            if ((Row.Allowed == 1 && Replacement) || (Row.Allowed == 2 && !Replacement)) break;
            return Row.Code;
        }
    }
    PatternError = FpNotAllowed(FpUtf8(Text));
    return 0;
}

bool TToken::Compile(TToken& Root, const WideString& Source, int32_t& Position, bool Wildcards, bool Replacement,
                     int32_t Nested) {
    (void)Nested;
    if (&Root == &FindPattern()) ++FindPatternSerial;
    PatternError.clear();
    Root.Clear();
    Root.Kind = tkSequence;
    WideString Text = Source;
    const bool PlainMode = !Wildcards;
    if (!Replacement) {
        FormatOnlyPattern = false;
        SkipOptionalHyphens = true;
        if (Text.empty()) {
            const TFindFormat& F = FindState().FindFormat;
            Text = ParFormatsEqual(F.ParFormat, ClearParFormat) && F.StyleName.empty()
                       ? WideString(u"?{1,}")
                       : WideString(u"[!^p^b]{0,}[^p^b]{0,1}");
            FormatOnlyPattern = true;
            Wildcards = true;
        }
    }
    TPatternCompiler Compiler(Root, Text, Wildcards, Replacement);
    Compiler.Pos = size_t(std::max(Position, 1) - 1);
    const bool Ok = Compiler.ReadSequence(Root, 0);
    Position = int32_t(Compiler.Pos) + 1;
    if (!Ok) {
        Root.Clear();
        return false;
    }
    if (!Replacement) {
        if (TPatternCompiler::OnlyBounds(Root)) {
            PatternError.clear();
            Root.Clear();
            return false;
        }
        if (Text.find(u"^-") != WideString::npos) SkipOptionalHyphens = false;
        if (PlainMode && (FindState().OptionByte & foWholeWords) && !Root.Members.empty()) {
            const TToken& First = *Root.Members.front();
            const TToken& Last = *Root.Members.back();
            const bool AddEnd = FormatOnlyPattern || (Last.Kind == tkChar && IsWordPatternChar(Last.Character));
            const bool AddStart = FormatOnlyPattern || (First.Kind == tkChar && IsWordPatternChar(First.Character));
            if (AddEnd) {
                auto T = std::make_unique<TToken>();
                T->Kind = tkWordEnd;
                Root.Members.push_back(std::move(T));
            }
            if (AddStart) {
                auto T = std::make_unique<TToken>();
                T->Kind = tkWordStart;
                Root.Members.insert(Root.Members.begin(), std::move(T));
                if (Root.FirstBar != NoBar) ++Root.FirstBar;
                if (Root.SecondBar != NoBar) ++Root.SecondBar;
            }
        }
        return true;
    }
    bool Whole = false, Numbered = false;
    for (auto& M : Root.Members) {
        if (M->Kind == tkChar && M->Character == fcFoundText) {
            M->Kind = tkGroupRef;
            M->GroupNumber = -1;
            Whole = true;
        } else if (M->Kind == tkGroupRef) {
            Numbered = true;
        }
    }
    if (Whole && Numbered) {
        PatternError = FpNotAllowed("^&...\\n");
        Root.Clear();
        return false;
    }
    return true;
}

} // namespace qv
