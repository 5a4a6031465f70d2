// The matcher of compiled find patterns and the search loop.
//
// The token tree is turned into a small program for a backtracking machine with
// an explicit stack, so that no pattern and no text can exhaust the call stack.
// Alternatives are tried in the order the pattern language promises: a lazy
// repeat takes its minimum and grows only when what follows fails, a greedy one
// takes all it can and gives back one repetition at a time. Every start position
// has a budget of steps; the deadline, Esc and the progress step are checked
// every few thousand steps inside matching, not only between paragraphs.
#include "proofing/FindPattern.h"
#include "proofing/FindPaneSearch.h"

#include "document/ContentStream.h"
#include "document/Doc.h"
#include "document/SearchScope.h"
#include "document/Fields.h"
#include "document/Par.h"
#include "document/ParUnicodeText.h"
#include "document/Services.h"
#include "document/Styles.h"
#include "foundation/Constants.h"
#include "foundation/Options.h"
#include "foundation/Units.h"
#include "platform/CollationFold.h"
#include "platform/Locale.h"
#include "platform/WinApi.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <map>
#include <memory>

namespace qv {

namespace {

// ---------------------------------------------------------------------------
// Character comparison

// What the search makes of a character beside its collation class: the spaces,
// the dashes and the quotes are one class each; the optional hyphen and the other
// codes below 32 are themselves only.
char16_t FmSearchClass(char16_t C, char16_t Collated) {
    switch (C) {
    case u'\x0b': case u'\x12': case u'\x13': case u'\x14': case u' ': case u'\u00a0': case u'\u2002':
    case u'\u2003': case u'\u2005':
        return u' ';
    case u'\x0c': case u'\x0d': case u'\x0e': case u'-': case u'\u2010': case u'\u2011': case u'\u2013':
    case u'\u2014': case u'\u2015':
        return u'-';
    case u'"': case u'\u00ab': case u'\u00bb': case u'\u201c': case u'\u201d': case u'\u201e': return u'"';
    case u'\'': case u'`': case u'\u2018': case u'\u2019': return u'\'';
    default: return C < 32 ? C : Collated;
    }
}

// The class of every character for comparisons that ignore case and accents.
// A search meets few blocks of 256 characters, and a block is worked out when a
// character of it is first compared: the whole table took about 30 ms of
// collation keys before the first search could start.
class TFindFold {
public:
    explicit TFindFold(uint16_t Lang) : Blocks(Lang), Table(65536) {}
    char16_t operator[](char16_t C) const {
        const uint32_t Block = uint32_t(C) >> 8;
        if (!Ready[Block]) Fill(Block);
        return Table[C];
    }

private:
    void Fill(uint32_t Block) const {
        char16_t* Out = &Table[Block << 8];
        Blocks.Fill(Block, Out);
        for (uint32_t I = 0; I < 256; ++I) Out[I] = FmSearchClass(char16_t((Block << 8) + I), Out[I]);
        Ready[Block] = true;
    }
    mutable TPrimaryFoldBlocks Blocks;
    mutable std::vector<char16_t> Table;
    mutable std::array<bool, 256> Ready{};
};

std::map<uint16_t, std::unique_ptr<TFindFold>>& FmFoldTables() {
    static std::map<uint16_t, std::unique_ptr<TFindFold>> Tables;
    return Tables;
}

const TFindFold& FmFoldTable() {
    std::map<uint16_t, std::unique_ptr<TFindFold>>& Tables = FmFoldTables();
    const uint16_t Lang = GetUserDefaultLangID();
    std::unique_ptr<TFindFold>& Table = Tables[Lang];
    if (!Table) Table = std::make_unique<TFindFold>(Lang);
    return *Table;
}

bool FmNoteMarkMatches(uint16_t Code, TDoc* Doc, const TDocPos* Pos) {
    if (!Doc || !Pos) return false;
    const int32_t Story = Doc->StoryOfPar(Pos->Par);
    if (Story == stFootnotes) return Code == fcFootnoteMark;
    if (Story == stEndnotes) return Code == fcEndnoteMark;
    TField* Note = Doc->FindFieldAt(*Pos, nullptr, 255, fkNoteRef);
    if (!Note) return false;
    return (Note->IsEndnote != 0) == (Code == fcEndnoteMark);
}

bool FmCompare(uint16_t Code, char16_t C, bool Exact, const TFindFold& Fold, TDoc* Doc,
               const TDocPos* Pos) {
    switch (Code) {
    case fcAnyChar: return true;
    case fcAnyDigit: return C >= u'0' && C <= u'9';
    case fcAnyLetter: return C >= 32 && IsCharAlphaW(C);
    case fcUpperLetter: return C >= 32 && IsCharUpperW(C);
    case fcLowerLetter: return C >= 32 && IsCharLowerW(C);
    case fcFootnoteMark: case fcEndnoteMark: return C == tcAutoNoteNumber && FmNoteMarkMatches(Code, Doc, Pos);
    default: break;
    }
    if (Exact) return Code == C;
    return Code == C || Fold[Code] == Fold[C];
}

// ---------------------------------------------------------------------------
// The program

enum TOp : uint8_t { opLeaf, opRepLeaf, opGroupInit, opGroupLoop, opGroupIterEnd, opSave, opMatch };

struct TSetMatcher {
    std::vector<uint8_t> Bits;                         // folded codes, 65536 bits (non-exact entries)
    std::vector<std::pair<uint16_t, uint16_t>> Exact;  // exact ranges
    std::vector<uint16_t> Classes;                     // class codes 21-28
    bool Negated = false;
};

struct TInstr {
    TOp Op = opMatch;
    const TToken* Token = nullptr;
    int32_t Min = 1, Max = 1;
    bool Greedy = false;
    bool Context = false;
    int32_t Set = -1;       // index of the set matcher
    int32_t Group = -1;     // group loops: the group's register; references: the member's slots
    int32_t Slot = -1;
    int32_t Target = -1;    // loop: the exit; iteration end: the loop
};

struct TProgram {
    uint32_t Serial = 0xFFFFFFFF;
    uint8_t Exact = 0xFF;
    std::vector<TInstr> Code;
    std::vector<TSetMatcher> Sets;
    int32_t SlotCount = 0;
    int32_t GroupCount = 0;
    int32_t BarSlot = -1;             // slots of the first and second bar
    std::vector<int32_t> GroupMember; // per group: its member index in the root
    std::vector<const TToken*> GroupTokens;
    int32_t MemberCount = 0;
    int32_t FirstLeaf = -1;           // instruction that must match at a start, -1 none
    const TFindFold* Fold = nullptr;
};

bool FmSetMatches(const TSetMatcher& S, char16_t C, const TFindFold& Fold, TDoc* Doc,
                  const TDocPos* Pos) {
    bool Hit = false;
    if (!S.Bits.empty()) {
        const char16_t F = Fold[C];
        Hit = (S.Bits[F >> 3] >> (F & 7)) & 1;
    }
    for (size_t I = 0; !Hit && I < S.Exact.size(); ++I) Hit = C >= S.Exact[I].first && C <= S.Exact[I].second;
    for (size_t I = 0; !Hit && I < S.Classes.size(); ++I) Hit = FmCompare(S.Classes[I], C, true, Fold, Doc, Pos);
    return S.Negated ? !Hit : Hit;
}

TSetMatcher FmBuildSet(const TToken& T, bool ExactOption, const TFindFold& Fold) {
    TSetMatcher S;
    S.Negated = T.Kind == tkNegatedSet;
    for (size_t I = 0; I < T.Ranges.size(); ++I) {
        const uint16_t Low = uint16_t(T.Ranges[I] & 0xFFFF), High = uint16_t(T.Ranges[I] >> 16);
        if (Low == High && Low >= fcAnyChar && Low <= fcEndnoteMark && T.RangeFlags[I]) {
            S.Classes.push_back(Low);
            continue;
        }
        if (ExactOption || T.RangeFlags[I]) {
            S.Exact.emplace_back(Low, High);
            continue;
        }
        if (S.Bits.empty()) S.Bits.assign(8192, 0);
        for (uint32_t X = Low; X <= High; ++X) {
            const char16_t F = Fold[X];
            S.Bits[F >> 3] |= uint8_t(1u << (F & 7));
        }
    }
    return S;
}

void FmEmitLeaf(TProgram& P, const TToken& T, bool Context, bool ExactOption, bool LeadingAnyChar) {
    TInstr I;
    I.Token = &T;
    I.Context = Context;
    if (T.Kind == tkSet || T.Kind == tkNegatedSet) {
        I.Set = int32_t(P.Sets.size());
        P.Sets.push_back(FmBuildSet(T, ExactOption, *P.Fold));
    }
    I.Min = T.Minimum;
    I.Max = T.Maximum;
    I.Greedy = T.Greedy != 0;
    // Longer leading runs of any characters are what the next start positions
    // find: the first token takes no more than it must.
    if (LeadingAnyChar) I.Max = std::max(I.Min, 1);
    if (T.IsBound()) I.Min = I.Max = 1;
    I.Op = (I.Min == 1 && I.Max == 1) ? opLeaf : opRepLeaf;
    if (T.Kind == tkGroupRef) {
        I.Group = T.GroupNumber;
    }
    P.Code.push_back(I);
}

void FmBuildProgram(TProgram& P, const TToken& Root, bool ExactOption) {
    P.Code.clear();
    P.Sets.clear();
    P.GroupMember.clear();
    P.GroupTokens.clear();
    P.Fold = &FmFoldTable();
    P.MemberCount = int32_t(Root.Members.size());
    P.BarSlot = 2 * P.MemberCount;
    P.SlotCount = 2 * P.MemberCount + 2;
    P.GroupCount = int32_t(Root.Groups.size());
    P.GroupMember.assign(Root.Groups.size(), -1);
    P.GroupTokens.assign(Root.Groups.begin(), Root.Groups.end());
    P.FirstLeaf = -1;
    const int32_t First = Root.FirstBar, Second = Root.SecondBar;
    auto InContext = [&](int32_t M) {
        if (First == NoBar) return false;
        if (Second == NoBar) return M < First;
        return M < First || M >= Second;
    };
    bool SeenNonBound = false;
    for (int32_t M = 0; M <= P.MemberCount; ++M) {
        if (M == First) P.Code.push_back(TInstr{opSave, nullptr, 1, 1, false, false, -1, -1, P.BarSlot, -1});
        if (M == Second) P.Code.push_back(TInstr{opSave, nullptr, 1, 1, false, false, -1, -1, P.BarSlot + 1, -1});
        if (M == P.MemberCount) break;
        const TToken& T = *Root.Members[size_t(M)];
        const bool Context = InContext(M);
        P.Code.push_back(TInstr{opSave, nullptr, 1, 1, false, false, -1, -1, 2 * M, -1});
        if (T.Kind == tkSequence) {
            int32_t G = -1;
            for (size_t I = 0; I < Root.Groups.size(); ++I)
                if (Root.Groups[I] == &T) G = int32_t(I);
            if (G < 0) {
                G = P.GroupCount++;
                P.GroupMember.push_back(-1);
                P.GroupTokens.push_back(&T);
            }
            P.GroupMember[size_t(G)] = M;
            TInstr Init{opGroupInit, &T, T.Minimum, T.Maximum, T.Greedy != 0, Context, -1, G, -1, -1};
            P.Code.push_back(Init);
            const int32_t Loop = int32_t(P.Code.size());
            P.Code.push_back(TInstr{opGroupLoop, &T, T.Minimum, T.Maximum, T.Greedy != 0, Context, -1, G, -1, -1});
            for (const auto& Member : T.Members) FmEmitLeaf(P, *Member, Context, ExactOption, false);
            P.Code.push_back(TInstr{opGroupIterEnd, &T, T.Minimum, T.Maximum, T.Greedy != 0, Context, -1, G, -1, Loop});
            P.Code[size_t(Loop)].Target = int32_t(P.Code.size());
            SeenNonBound = true;
        } else {
            const bool Leading = !SeenNonBound && !FormatOnlyPattern && T.Kind == tkChar &&
                                 T.Character == fcAnyChar && T.Maximum == Unbounded;
            if (!SeenNonBound && !T.IsBound() && T.Kind != tkGroupRef && T.Minimum >= 1)
                P.FirstLeaf = int32_t(P.Code.size());
            FmEmitLeaf(P, T, Context, ExactOption, Leading);
            if (!T.IsBound()) SeenNonBound = true;
        }
        P.Code.push_back(TInstr{opSave, nullptr, 1, 1, false, false, -1, -1, 2 * M + 1, -1});
    }
    P.Code.push_back(TInstr{opMatch});
}

TProgram& FmProgram(bool ExactOption) {
    static TProgram P;
    const uint8_t Exact = ExactOption ? 1 : 0;
    if (P.Serial != FindPatternSerial || P.Exact != Exact || P.Fold != &FmFoldTable()) {
        FmBuildProgram(P, FindPattern(), ExactOption);
        P.Serial = FindPatternSerial;
        P.Exact = Exact;
    }
    return P;
}

// ---------------------------------------------------------------------------
// The working copy of the find format

struct TWorkingFormat {
    TCharFormat Char{};
    bool CharSearched = false;
    TParFormat Par{};
    bool ParSearched = false;
};

TWorkingFormat& FmWorking() {
    static TWorkingFormat W;
    return W;
}

void FmTakeFindFormat(TDoc& Doc) {
    TWorkingFormat& W = FmWorking();
    const TFindFormat& F = FindState().FindFormat;
    W.Char = F.CharFormat;
    W.CharSearched = !CharFormatIsClear(F.CharFormat);
    W.Par = F.ParFormat;
    if (!F.StyleName.empty()) {
        const int32_t Index = Doc.Styles ? Doc.Styles->IndexOfDisplayName(F.StyleName) : -1;
        SetParFormatField(W.Par, paStyle, Index);
    } else {
        UnsetParFormatField(W.Par, paStyle);
    }
    W.ParSearched = !ParFormatsEqual(W.Par, ClearParFormat);
}

// ---------------------------------------------------------------------------
// The machine

struct TPos2 {
    int32_t Par;
    int32_t Off;
};
inline bool operator==(const TPos2& A, const TPos2& B) { return A.Par == B.Par && A.Off == B.Off; }
inline bool operator<(const TPos2& A, const TPos2& B) { return A.Par != B.Par ? A.Par < B.Par : A.Off < B.Off; }
constexpr TPos2 NoPos{INT32_MIN, 0};

enum TBackKind : uint8_t { bkBranch, bkRestoreSlot, bkRestoreReg, bkGreedy, bkLazy };

struct TBack {
    TBackKind Kind;
    int32_t Pc;
    TPos2 Pos;
    int32_t A;   // slot / register / greedy: count / lazy: count
    int32_t B;   // greedy: base index in the position arena; restore: old register value
    int32_t C;   // register: which one (0 count, 1 iteration start par, 2 iteration start offset)
};

enum TRunEnd : uint8_t { reNoMatch, reMatch, reTooComplex, reStopped };

} // namespace

// The text of a paragraph that keeps no copy of its own is read into one of two
// buffers, and the paragraph is left without a copy: a search converts each
// paragraph once, and a match that walks two paragraphs at a time (a group's text
// in one, the candidate in the next) converts neither again.
struct TParScratch {
    int32_t Par = -1;
    TPar* P = nullptr;
    WideString Units;
};
struct TParScratches {
    std::array<TParScratch, 2> Slots;
    const TParScratch* Last = nullptr;   // the buffer read last
};

struct TFindTextKeeper::TStore {
    TDoc* Doc = nullptr;
    TParScratches Scratch;
};

namespace {

TFindTextKeeper::TStore*& ActiveFindTextStore() {
    static TFindTextKeeper::TStore* Store = nullptr;
    return Store;
}

class TMatcher {
public:
    TMatcher(TDoc& Doc, TProgram& P, bool Exact) : Doc(Doc), P(P), Exact(Exact), Fold(*P.Fold) {
        const TDocRange Stories = Doc.GetTextStoriesRange();
        LastTextPar = Stories.End.Par;
        Slots.resize(size_t(P.SlotCount));
        Counts.resize(size_t(P.GroupCount));
        IterStart.resize(size_t(P.GroupCount));
        ScopeAll = SearchStateOf(Doc).Scope == 0 && Doc.CollapsedRangeCount() == 0;
        if (TFindTextKeeper::TStore* Kept = ActiveFindTextStore(); Kept && Kept->Doc == &Doc) Texts = &Kept->Scratch;
    }

    TDoc& Doc;
    TProgram& P;
    bool Exact;
    const TFindFold& Fold;
    int32_t LastTextPar = 0;
    bool ScopeAll = true;
    TPos2 Candidate{};
    int32_t CandidateStory = 0;
    bool Backward = false;
    TPos2 Limit{};
    uint32_t Deadline = 0;
    int64_t Steps = 0;

    std::vector<TPos2> Slots;
    std::vector<int32_t> Counts;
    std::vector<TPos2> IterStart;
    std::vector<TBack> Stack;
    std::vector<TPos2> Arena;
    TPos2 MatchEnd{};

    // Cached paragraph text.
    int32_t CachedPar = -1;
    TPar* CachedP = nullptr;
    const char16_t* Text = nullptr;
    int32_t Length = 0;
    // The buffers of paragraphs without a copy of their own: this search's, or
    // those a text keeper holds over the searches of its run.
    TParScratches OwnTexts;
    TParScratches* Texts = &OwnTexts;
    const TParScratch* InScratch = nullptr;   // where Text is, null for the paragraph's own copy

    bool LoadPar(int32_t Index) {
        // The paragraph's own copy is read again when anything rebuilt it meanwhile.
        if (Index == CachedPar && CachedP &&
            (InScratch || ((CachedP->Flags & pflUnicodeValid) && CachedP->Side().UnicodeText.data() == Text)))
            return true;
        CachedPar = Index;
        CachedP = Doc.Par(Index);
        InScratch = nullptr;
        if (!CachedP) {
            Text = nullptr;
            Length = 0;
            return false;
        }
        TParScratch* Slot = nullptr;
        for (TParScratch& S : Texts->Slots)
            if (S.Par == Index && S.P == CachedP) Slot = &S;
        if (!Slot) {
            // The buffer not read last.
            Slot = Texts->Last == &Texts->Slots[0] ? &Texts->Slots[1] : &Texts->Slots[0];
            const WideString& Units = ParUnicodeText(*CachedP, Slot->Units);
            if (&Units != &Slot->Units) {
                Text = Units.data();
                Length = int32_t(Units.size());
                return true;
            }
            Slot->Par = Index;
            Slot->P = CachedP;
        }
        InScratch = Texts->Last = Slot;
        Text = Slot->Units.data();
        Length = int32_t(Slot->Units.size());
        return true;
    }

    // After the program's events ran, every paragraph is read again.
    void ForgetText() {
        CachedPar = -1;
        for (TParScratch& S : Texts->Slots) S.Par = -1;
    }

    // Moves a position at or past its paragraph's end to the next paragraph; false
    // when the text ends there for this match.
    bool Normalize(TPos2& Pos) {
        if (!LoadPar(Pos.Par)) return false;
        if (Pos.Off < Length) return true;
        const int32_t Next = Pos.Par + 1;
        if (Next > LastTextPar || Doc.StoryOfPar(Next) != CandidateStory || !Doc.Par(Next)) return false;
        Pos = TPos2{Next, 0};
        return LoadPar(Next) && Length > 0;
    }

    bool InScope(const TPos2& Pos) {
        if (ScopeAll) return true;
        TDocPos D;
        MakePos(Pos.Par, Pos.Off, D);
        return InSearchScope(Doc, D);
    }

    bool IsSeparatorAt(int32_t Off) { return WordSeparators.Contains(CachedP->CharAt(Off)); }

    bool FormatHolds(const TInstr& I, const TPos2& Pos) {
        if (I.Context) return true;
        const TWorkingFormat& W = FmWorking();
        if (W.ParSearched && !FindParFormatMatches(Doc, Pos.Par)) return false;
        if (W.CharSearched && !FindCharFormatMatches(Doc, Pos.Par, Pos.Off)) return false;
        LoadPar(Pos.Par);
        return true;
    }

    // Matches one character leaf (kinds 1-3) at Pos; Pos moves past it.
    bool MatchChar(const TInstr& I, TPos2& Pos) {
        if (!Normalize(Pos)) return false;
        if (SkipOptionalHyphens) {
            while (Pos.Off < Length - 1 && Text[Pos.Off] == tcSoftHyphen) ++Pos.Off;
        }
        if (Backward && !(Pos < Limit)) return false;
        const char16_t C = Text[Pos.Off];
        if (C == tcCellEnd || C == tcRowEnd) return false;
        if (Pos.Off == 0 && Candidate.Par < Pos.Par && Pos.Par > 0 && !Doc.IsTablePar(Pos.Par - 1) &&
            Doc.IsTablePar(Pos.Par)) {
            LoadPar(Pos.Par);
            return false;
        }
        LoadPar(Pos.Par);
        bool Hit;
        TDocPos D;
        MakePos(Pos.Par, Pos.Off, D);
        if (I.Set >= 0) Hit = FmSetMatches(P.Sets[size_t(I.Set)], C, Fold, &Doc, &D);
        else Hit = FmCompare(I.Token->Character, C, Exact || I.Token->Exact, Fold, &Doc, &D);
        if (!Hit) return false;
        if (!FormatHolds(I, Pos)) return false;
        TPos2 Next{Pos.Par, Pos.Off + 1};
        if (!InScope(Next)) return false;
        Pos = Next;
        return true;
    }

    bool MatchBound(uint8_t Kind, TPos2& Pos) {
        if (!Normalize(Pos)) return false;
        if (Backward && !(Pos < Limit)) return false;
        switch (Kind) {
        case tkWordStart: return (Pos.Off == 0 || IsSeparatorAt(Pos.Off - 1)) && !IsSeparatorAt(Pos.Off);
        case tkWordEnd: return Pos.Off >= 1 && !IsSeparatorAt(Pos.Off - 1) && IsSeparatorAt(Pos.Off);
        case tkParStart: return Pos.Off == 0;
        default: return false;
        }
    }

    char16_t CharAtPos(int32_t Par, int32_t Off) {
        if (!LoadPar(Par) || Off < 0 || Off >= Length) return 0;
        return Text[Off];
    }

    bool SameChars(char16_t A, char16_t B) { return Exact ? A == B : (A == B || Fold[A] == Fold[B]); }

    // A reference to the text of group member G at Pos.
    bool MatchRef(const TInstr& I, TPos2& Pos) {
        const int32_t G = I.Group;
        if (G < 0 || G >= int32_t(P.GroupMember.size())) return false;
        const int32_t M = P.GroupMember[size_t(G)];
        if (M < 0) return false;
        const TPos2 GS = Slots[size_t(2 * M)], GE = Slots[size_t(2 * M + 1)];
        if (GS.Par == INT32_MIN || GE.Par == INT32_MIN) return false;
        if (!Normalize(Pos)) return false;
        if (Backward && !(Pos < Limit)) return false;
        const TToken* Group = P.GroupTokens[size_t(G)];
        // The group's leading bounds hold at the candidate's start.
        for (const auto& Member : Group->Members) {
            if (!Member->IsBound()) break;
            TPos2 Q = Pos;
            if (!MatchBound(Member->Kind, Q)) return false;
        }
        TPos2 Cur = Pos;
        TPos2 Src = GS;
        if (!LoadPar(Src.Par)) return false;
        // Walk the group's text and the candidate together.
        while (Src < GE) {
            if (!LoadPar(Src.Par)) return false;
            if (Src.Off >= Length) {
                Src = TPos2{Src.Par + 1, 0};
                continue;
            }
            const char16_t A = Text[Src.Off];
            if (!Normalize(Cur)) return false;
            const char16_t B = Text[Cur.Off];
            if (Src.Off == Length - 1 && Length > 0) {
                // A paragraph end in the group must meet one in the candidate.
            }
            if (!SameChars(A, B)) return false;
            if (!I.Context) {
                const TWorkingFormat& W = FmWorking();
                if ((W.ParSearched && !FindParFormatMatches(Doc, Cur.Par)) ||
                    (W.CharSearched && !FindCharFormatMatches(Doc, Cur.Par, Cur.Off)))
                    return false;
            }
            ++Cur.Off;
            ++Src.Off;
            if (++Steps % 4096 == 0 && !Checkpoint()) return false;
        }
        if (!Group->Members.empty() && Group->Members.back()->Kind == tkWordEnd) {
            TPos2 Q = Cur;
            if (!MatchBound(tkWordEnd, Q)) return false;
        }
        if (!InScope(Cur)) return false;
        Pos = Cur;
        return true;
    }

    bool MatchOnce(const TInstr& I, TPos2& Pos) {
        const TToken& T = *I.Token;
        if (T.IsBound()) return MatchBound(T.Kind, Pos);
        if (T.Kind == tkGroupRef) return MatchRef(I, Pos);
        return MatchChar(I, Pos);
    }

    bool Stopped = false;
    bool TooComplex = false;

    // The deadline, Esc and the progress step; false when matching must stop.
    bool Checkpoint() {
        TFindState& S = FindState();
        if (!S.SilentSearch && S.ProgressStep && TickDiff(GetTickCount31(), S.LastProgressTick) >= 1000) {
            S.LastProgressTick = GetTickCount31();
            S.ProgressStep();
            ForgetText();
        }
        if (S.SearchCancelled || (Deadline != 0 && int32_t(GetTickCount31() - Deadline) >= 0)) {
            Stopped = true;
            return false;
        }
        if (Steps > S.StepBudget) {
            TooComplex = true;
            return false;
        }
        return true;
    }

    void SetSlot(int32_t Slot, const TPos2& Pos) {
        Stack.push_back(TBack{bkRestoreSlot, 0, Slots[size_t(Slot)], Slot, 0, 0});
        Slots[size_t(Slot)] = Pos;
    }

    // Runs the program at the candidate.
    TRunEnd Run(const TPos2& Start) {
        Steps = 0;
        Stopped = TooComplex = false;
        Stack.clear();
        Arena.clear();
        std::fill(Slots.begin(), Slots.end(), NoPos);
        std::fill(Counts.begin(), Counts.end(), 0);
        Candidate = Start;
        CandidateStory = Doc.StoryOfPar(Start.Par);
        int32_t Pc = 0;
        TPos2 Pos = Start;
        while (true) {
            if ((++Steps & 4095) == 0 && !Checkpoint()) return TooComplex ? reTooComplex : reStopped;
            const TInstr& I = P.Code[size_t(Pc)];
            bool Fail = false;
            switch (I.Op) {
            case opSave:
                SetSlot(I.Slot, Pos);
                ++Pc;
                break;
            case opLeaf:
                if (MatchOnce(I, Pos)) ++Pc;
                else Fail = true;
                break;
            case opRepLeaf: {
                if (I.Greedy) {
                    const int32_t Base = int32_t(Arena.size());
                    Arena.push_back(Pos);
                    int32_t Count = 0;
                    TPos2 Q = Pos;
                    while (Count < I.Max) {
                        TPos2 R = Q;
                        if (!MatchOnce(I, R) || R == Q) break;
                        Q = R;
                        Arena.push_back(Q);
                        ++Count;
                        if ((++Steps & 4095) == 0 && !Checkpoint()) return TooComplex ? reTooComplex : reStopped;
                    }
                    if (Count < I.Min) {
                        Arena.resize(size_t(Base));
                        Fail = true;
                        break;
                    }
                    if (Count > I.Min) Stack.push_back(TBack{bkGreedy, Pc, Pos, Count, Base, 0});
                    else Arena.resize(size_t(Base));
                    Pos = Q;
                    ++Pc;
                } else {
                    int32_t Count = 0;
                    TPos2 Q = Pos;
                    while (Count < I.Min) {
                        TPos2 R = Q;
                        if (!MatchOnce(I, R)) break;
                        Q = R;
                        ++Count;
                        if ((++Steps & 4095) == 0 && !Checkpoint()) return TooComplex ? reTooComplex : reStopped;
                    }
                    if (Count < I.Min) {
                        Fail = true;
                        break;
                    }
                    if (Count < I.Max) Stack.push_back(TBack{bkLazy, Pc, Q, Count, 0, 0});
                    Pos = Q;
                    ++Pc;
                }
                break;
            }
            case opGroupInit:
                Stack.push_back(TBack{bkRestoreReg, 0, NoPos, I.Group, Counts[size_t(I.Group)], 0});
                Counts[size_t(I.Group)] = 0;
                ++Pc;
                break;
            case opGroupLoop: {
                const int32_t C = Counts[size_t(I.Group)];
                const int32_t Body = Pc + 1;
                if (C < I.Min) {
                    Stack.push_back(TBack{bkRestoreReg, 0, IterStart[size_t(I.Group)], I.Group, C, 1});
                    IterStart[size_t(I.Group)] = Pos;
                    Pc = Body;
                } else if (C >= I.Max) {
                    Pc = I.Target;
                } else if (I.Greedy) {
                    Stack.push_back(TBack{bkBranch, I.Target, Pos, 0, 0, 0});
                    Stack.push_back(TBack{bkRestoreReg, 0, IterStart[size_t(I.Group)], I.Group, C, 1});
                    IterStart[size_t(I.Group)] = Pos;
                    Pc = Body;
                } else {
                    // Lazy: go on first; one more repetition when that fails.
                    Stack.push_back(TBack{bkBranch, -(Pc + 1), Pos, I.Group, 0, 0});
                    Pc = I.Target;
                }
                break;
            }
            case opGroupIterEnd: {
                const int32_t C = Counts[size_t(I.Group)];
                // An empty repetition beyond the minimum would loop for ever.
                if (Pos == IterStart[size_t(I.Group)] && C >= I.Min) {
                    Fail = true;
                    break;
                }
                Stack.push_back(TBack{bkRestoreReg, 0, NoPos, I.Group, C, 0});
                Counts[size_t(I.Group)] = C + 1;
                Pc = I.Target;
                break;
            }
            case opMatch:
                if (Pos == Start) {
                    Fail = true;
                    break;
                }
                MatchEnd = Pos;
                return reMatch;
            }
            if (!Fail) continue;
            // Backtrack.
            bool Resumed = false;
            while (!Stack.empty() && !Resumed) {
                if ((++Steps & 4095) == 0 && !Checkpoint()) return TooComplex ? reTooComplex : reStopped;
                TBack& B = Stack.back();
                switch (B.Kind) {
                case bkRestoreSlot:
                    Slots[size_t(B.A)] = B.Pos;
                    Stack.pop_back();
                    break;
                case bkRestoreReg:
                    if (B.C == 0) Counts[size_t(B.A)] = B.B;
                    else IterStart[size_t(B.A)] = B.Pos;
                    Stack.pop_back();
                    break;
                case bkBranch: {
                    const int32_t Target = B.Pc;
                    const TPos2 At = B.Pos;
                    const int32_t G = B.A;
                    Stack.pop_back();
                    Pos = At;
                    if (Target >= 0) {
                        Pc = Target;
                    } else {
                        // A lazy group takes one more repetition.
                        Pc = -Target;
                        Stack.push_back(TBack{bkRestoreReg, 0, IterStart[size_t(G)], G, 0, 1});
                        IterStart[size_t(G)] = Pos;
                    }
                    Resumed = true;
                    break;
                }
                case bkGreedy: {
                    const TInstr& R = P.Code[size_t(B.Pc)];
                    --B.A;
                    Pos = Arena[size_t(B.B + B.A)];
                    Pc = B.Pc + 1;
                    if (B.A <= R.Min) {
                        Arena.resize(size_t(B.B));
                        Stack.pop_back();
                    }
                    Resumed = true;
                    break;
                }
                case bkLazy: {
                    const TInstr& R = P.Code[size_t(B.Pc)];
                    TPos2 Q = B.Pos;
                    if (B.A < R.Max && MatchOnce(R, Q) && !(Q == B.Pos)) {
                        B.Pos = Q;
                        ++B.A;
                        Pos = Q;
                        Pc = B.Pc + 1;
                        if (B.A >= R.Max) Stack.pop_back();
                        Resumed = true;
                    } else {
                        Stack.pop_back();
                    }
                    break;
                }
                }
            }
            if (!Resumed) return reNoMatch;
        }
    }

    // Runs the straight start of the program at Off (single characters and
    // bounds, in this paragraph) as Run would; false when it fails there, with
    // FailSteps the steps Run would have counted, so that the budget of a search
    // is what it was. A word's candidates nearly all fail on their second or third
    // character, and starting the machine for each was most of a search. It
    // answers true, leaving the rest to Run, at the paragraph's end, at an
    // optional hyphen the match would skip, and at the first repeat, group or
    // reference: from there Run could take another way.
    bool LeadMayMatch(int32_t Par, int32_t Off, int64_t& FailSteps) {
        if (!LoadPar(Par)) return true;
        // Nothing here goes past the paragraph's end: the story is not needed.
        Candidate = TPos2{Par, Off};
        TPos2 Pos = Candidate;
        int64_t Saves = 0;
        for (size_t Pc = 0; Pc < P.Code.size(); ++Pc) {
            const TInstr& I = P.Code[Pc];
            // Each instruction run is a step, and so is undoing each save.
            FailSteps = int64_t(Pc) + 1 + Saves;
            if (I.Op == opSave) {
                ++Saves;
                continue;
            }
            if (I.Op != opLeaf || !I.Token || I.Token->Kind == tkGroupRef) return true;
            if (Pos.Off >= Length || (Text[Pos.Off] == tcSoftHyphen && SkipOptionalHyphens)) return true;
            // A plain character that differs fails in MatchChar too (whatever else
            // it checks first fails as well): the quick answer for most candidates.
            const TToken& T = *I.Token;
            if (I.Set < 0 && T.Kind == tkChar && !(T.Character >= fcAnyChar && T.Character <= fcClipboard) &&
                !FmCompare(T.Character, Text[Pos.Off], Exact || T.Exact, Fold, nullptr, nullptr))
                return false;
            if (!MatchOnce(I, Pos)) return false;
        }
        return true;
    }

    // Whether a match can start at the candidate: the first character leaf.
    bool MayStartAt(int32_t Off) {
        if (P.FirstLeaf < 0) return true;
        const char16_t C = Text[Off];
        if (C == tcSoftHyphen && SkipOptionalHyphens) return true;
        const TInstr& I = P.Code[size_t(P.FirstLeaf)];
        if (I.Set >= 0) {
            const TSetMatcher& S = P.Sets[size_t(I.Set)];
            if (!S.Classes.empty()) return true;
            return FmSetMatches(S, C, Fold, nullptr, nullptr);
        }
        const uint16_t Code = I.Token->Character;
        if (Code == fcFootnoteMark || Code == fcEndnoteMark) return C == tcAutoNoteNumber;
        return FmCompare(Code, C, Exact || I.Token->Exact, Fold, nullptr, nullptr);
    }

    // The first offset from Off in paragraph Par where MayStartAt holds (Length
    // when none). A pattern that starts with a plain character is looked for
    // with one comparison a character: trying every offset was nearly all of a
    // search over a long document.
    int32_t NextStartIn(int32_t Par, int32_t Off) {
        if (!LoadPar(Par)) return Off;
        Off = std::max(Off, 0);
        if (P.FirstLeaf < 0) return Off;
        const TInstr& I = P.Code[size_t(P.FirstLeaf)];
        const uint16_t Code = I.Set < 0 && I.Token ? I.Token->Character : 0;
        if (I.Set >= 0 || (Code >= fcAnyChar && Code <= fcClipboard)) {
            while (Off < Length && !MayStartAt(Off)) ++Off;
            return Off;
        }
        const bool Folded = !(Exact || I.Token->Exact);
        const char16_t Want = Folded ? Fold[Code] : char16_t(Code);
        const auto Starts = [&](char16_t C) {
            return C == Code || (Folded && Fold[C] == Want) || (C == tcSoftHyphen && SkipOptionalHyphens);
        };
        // The answers for the first 256 characters, where nearly all text is, in
        // one table.
        if (!LowStartsMade) {
            for (uint32_t C = 0; C < 256; ++C) LowStarts[C] = Starts(char16_t(C));
            LowStartsMade = true;
        }
        const char16_t* T = Text;
        for (; Off < Length; ++Off) {
            const char16_t C = T[Off];
            if (C < 256 ? LowStarts[C] : Starts(C)) break;
        }
        return Off;
    }
    std::array<bool, 256> LowStarts{};
    bool LowStartsMade = false;
};

TDocPos FmDocPos(const TPos2& P) {
    TDocPos D;
    MakePos(P.Par, P.Off, D);
    return D;
}

} // namespace

bool PrepareFindComparison() {
    if (FmFoldTables().count(GetUserDefaultLangID())) return false;
    FmFoldTable();
    return true;
}

bool CompareFindChar(uint16_t PatternCode, char16_t DocChar, bool Exact, TDoc* Doc, const TDocPos* Pos) {
    return FmCompare(PatternCode, DocChar, Exact, FmFoldTable(), Doc, Pos);
}

bool InSearchScope(TDoc& Doc, const TDocPos& Pos) {
    if (SearchStateOf(Doc).Scope == 0 && Doc.CollapsedRangeCount() == 0) return true;
    return FragmentContainsPosClosed(Pos, *SearchStateOf(Doc).SearchRange);
}

bool FindParFormatMatches(TDoc& Doc, int32_t ParIndex) {
    const TWorkingFormat& W = FmWorking();
    if (!W.ParSearched) return true;
    const TPar* P = Doc.Par(ParIndex);
    if (!P) return false;
    for (int A = ParAttrCount - 1; A >= 0; --A) {
        if (IsParFormatFieldUnset(W.Par, A)) continue;
        const int32_t Want = GetParFormatField(W.Par, A), Have = GetParFormatField(P->ParFormat, A);
        if (A == paFirstIndent || A == paLeftIndent || A == paRightIndent) {
            if (TwipsToHundredthsUnit(Want) != TwipsToHundredthsUnit(Have)) return false;
        } else if (Want != Have) {
            return false;
        }
    }
    return true;
}

bool FindCharFormatMatches(TDoc& Doc, int32_t ParIndex, int32_t Offset) {
    const TWorkingFormat& W = FmWorking();
    if (!W.CharSearched) return true;
    TCharFormat F;
    {
        TStateSwitchGuard Stored(Doc, dsStoredFormat, true);
        F = Doc.GetParCharFormat(ParIndex, Offset + 1);
    }
    if (W.Char[csFont] != UnsetInt32 && !SameFontFamily(W.Char[csFont], F[csFont])) return false;
    for (int S = CharFormatSlotCount - 1; S >= 1; --S) {
        const int32_t Want = W.Char[S];
        if (Want == UnsetInt32) continue;
        if (S == csHighlight && Want == HighlightAny) {
            if (F[S] == HighlightNone) return false;
            continue;
        }
        if (F[S] != Want) return false;
    }
    return true;
}

TFindTextKeeper::TFindTextKeeper(TDoc& Doc) : Store(std::make_unique<TStore>()), Outer(ActiveFindTextStore()) {
    Store->Doc = &Doc;
    ActiveFindTextStore() = Store.get();
}

TFindTextKeeper::~TFindTextKeeper() { ActiveFindTextStore() = Outer; }

void FindFrom(TDoc& Doc, const TDocPos& Start, TFindResult& Result, uint32_t Deadline, int32_t ProgressBase,
              bool ShowProgress, const TDocPos& Limit) {
    TFindState& S = FindState();
    const bool Backward = (S.OptionByte & foBackward) != 0;
    const bool Exact = (S.OptionByte & foExactMatch) != 0;
    Result = TFindResult{};
    FmTakeFindFormat(Doc);
    TProgram& Program = FmProgram(Exact);
    TMatcher M(Doc, Program, Exact);
    M.Backward = Backward;
    M.Limit = TPos2{Limit.Par, Limit.Offset};
    M.Deadline = Deadline;
    TDocRange Range;
    SearchStateOf(Doc).SearchRange->GetExtent(Range);
    if (SearchStateOf(Doc).Scope == 0 && Doc.CollapsedRangeCount() == 0) Range = Doc.GetTextStoriesRange();
    const int32_t FirstPar = std::max(Range.Start.Par, 0);
    const int32_t LastPar = std::min(Range.End.Par, Doc.ParCount() - 1);
    TPos2 Cand{Start.Par, Start.Offset};
    int32_t Done = 0;
    auto Report = [&] {
        if (ShowProgress && S.ProgressPosition) S.ProgressPosition(ProgressBase + Done);
    };
    // The budget of one start position does not bound a pattern whose every
    // start runs far ahead and fails ('a*b' with no later 'b'): each start stays
    // under it, yet together they are quadratic in the text. The steps of the
    // failed starts may therefore pass the budget by no more than a generous
    // share per start position tried; a search beyond that gives up as too complex.
    constexpr int64_t StepsPerStartShare = 1024;
    int64_t FailedSteps = 0, StartsTried = 0;
    // 0: no match here, 1: the search ends (found, stopped or given up).
    auto TryAt = [&](int32_t Off) -> int {
        if (!M.LoadPar(Cand.Par) || Off >= M.Length || !M.MayStartAt(Off)) return 0;
        if (int64_t Skipped = 0; !M.LeadMayMatch(Cand.Par, Off, Skipped)) {
            ++StartsTried;
            FailedSteps += Skipped;
            return 0;
        }
        Cand.Off = Off;
        const TRunEnd End = M.Run(Cand);
        ++StartsTried;
        if (End == reNoMatch) FailedSteps += M.Steps;
        if (End == reTooComplex || End == reStopped ||
            (End == reNoMatch && FailedSteps > S.StepBudget + StartsTried * StepsPerStartShare)) {
            Result.TooComplex = End != reStopped;
            Result.Resume = FmDocPos(Cand);
            return 1;
        }
        if (End != reMatch || !InSearchScope(Doc, FmDocPos(Cand)) || !InSearchScope(Doc, FmDocPos(M.MatchEnd)))
            return 0;
        TPos2 FStart = Cand, FEnd = M.MatchEnd;
        TToken& Root = FindPattern();
        if (Root.FirstBar != NoBar) {
            const TPos2 Bar1 = M.Slots[size_t(Program.BarSlot)];
            FStart = Bar1.Par == INT32_MIN ? M.MatchEnd : Bar1;
            if (Root.SecondBar != NoBar) {
                const TPos2 Bar2 = M.Slots[size_t(Program.BarSlot + 1)];
                if (Bar2.Par != INT32_MIN) FEnd = Bar2;
            }
        }
        if (FStart.Off >= Doc.ParLength(FStart.Par) && FStart < FEnd) FStart = TPos2{FStart.Par + 1, 0};
        if (SkipOptionalHyphens) {
            while (FStart < FEnd && M.CharAtPos(FStart.Par, FStart.Off) == tcSoftHyphen) ++FStart.Off;
            while (FStart < FEnd && FEnd.Off > 0 && M.CharAtPos(FEnd.Par, FEnd.Off - 1) == tcSoftHyphen) --FEnd.Off;
            if (FEnd.Off == 0 && FStart.Par < FEnd.Par) FEnd = TPos2{FEnd.Par - 1, Doc.ParLength(FEnd.Par - 1)};
        }
        if (!(FStart < FEnd)) return 0;
        // Where each member matched, for the replacement.
        for (int32_t I = 0; I < Program.MemberCount; ++I) {
            TToken& Member = *Root.Members[size_t(I)];
            const TPos2 A = M.Slots[size_t(2 * I)], B = M.Slots[size_t(2 * I + 1)];
            Member.Matched = A.Par != INT32_MIN && B.Par != INT32_MIN;
            if (Member.Matched) {
                Member.MatchStart = FmDocPos(A);
                Member.MatchEnd = FmDocPos(B);
            }
        }
        Root.Matched = true;
        Root.MatchStart = FmDocPos(Cand);
        Root.MatchEnd = FmDocPos(M.MatchEnd);
        Result.Found = true;
        Result.Start = FmDocPos(FStart);
        Result.End = FmDocPos(FEnd);
        Result.Resume = Result.End;
        SearchStateOf(Doc).LastWholeMatch.Start = Root.MatchStart;
        SearchStateOf(Doc).LastWholeMatch.End = Root.MatchEnd;
        return 1;
    };
    while (true) {
        if (S.SearchCancelled && !Backward) break;
        if (Backward ? Cand.Par < FirstPar : Cand.Par > LastPar) break;
        if (Backward && Cand.Par > LastPar) Cand = TPos2{LastPar, Doc.ParLength(LastPar) - 1};
        if (!M.LoadPar(Cand.Par)) break;
        const int32_t Length = M.Length;
        if (!Backward) {
            for (int32_t Off = M.NextStartIn(Cand.Par, Cand.Off); Off < Length; Off = M.NextStartIn(Cand.Par, Off + 1))
                if (TryAt(Off)) return;
            ++Done;
            Report();
            Cand = TPos2{Cand.Par + 1, 0};
            if (Deadline != 0 && int32_t(GetTickCount31() - Deadline) >= 0) break;
        } else {
            // A cancelled backward search runs on to the start without matching.
            for (int32_t Off = std::min(Cand.Off, Length - 1); Off >= 0 && !S.SearchCancelled; --Off)
                if (TryAt(Off)) return;
            ++Done;
            Report();
            const int32_t Prev = Cand.Par - 1;
            Cand = TPos2{Prev, Prev >= 0 ? Doc.ParLength(Prev) - 1 : 0};
        }
    }
    Result.Resume = FmDocPos(Cand);
}

void FindWordOccurrences(TDoc& Doc, int32_t ParIndex, const WideString& Word, std::vector<TDocRange>& Hits) {
    TFindState& S = FindState();
    // A running search owns the compiled pattern.
    if (Word.empty() || !Doc.Par(ParIndex) || S.SearchRunning) return;
    const bool SavedSilent = S.SilentSearch;
    const uint8_t SavedOptions = S.OptionByte;
    const TFindFormat SavedFormat = S.FindFormat;
    const uint8_t SavedScope = SearchStateOf(Doc).Scope;
    TPooledFragment SavedRange(CloneFragment(*SearchStateOf(Doc).SearchRange));
    S.SilentSearch = true;
    const TCharClass SavedSeparators = WordSeparators, SavedNoBlanks = WordSeparatorsNoBlanks;
    TreatApostrophesAsSeparators();
    S.OptionByte = (Options.Edit.Flags & 0x20000) ? foExactMatch : 0;
    S.FindFormat.Clear();
    SearchStateOf(Doc).Scope = 1;
    const int32_t Length = Doc.ParLength(ParIndex);
    SearchStateOf(Doc).SearchRange->SetSingleRange(ParIndex, 0, ParIndex, Length);
    int32_t Position = 1;
    if (TToken::Compile(FindPattern(), Word, Position, false, false, 0)) {
        const bool WordStartChar = IsWordPatternChar(Word.front());
        const bool WordEndChar = IsWordPatternChar(Word.back());
        TPar* P = Doc.Par(ParIndex);
        TDocPos From;
        MakePos(ParIndex, 0, From);
        TDocPos NoLimit;
        MakePos(ParIndex, Length, NoLimit);
        while (From.Offset < Length) {
            TFindResult R;
            FindFrom(Doc, From, R, 0, 0, false, NoLimit);
            if (!R.Found || R.Start.Par != ParIndex) break;
            bool Keep = true;
            if (WordStartChar && R.Start.Offset > 0 && !WordSeparators.Contains(P->CharAt(R.Start.Offset - 1)))
                Keep = false;
            if (WordEndChar && R.End.Par == ParIndex && R.End.Offset < Length - 1 &&
                !WordSeparators.Contains(P->CharAt(R.End.Offset)))
                Keep = false;
            if (Keep) {
                TDocRange Hit;
                MakeRange(R.Start, R.End, Hit);
                Hits.push_back(Hit);
                From = R.End.Par == ParIndex ? R.End : NoLimit;
            } else {
                MakePos(ParIndex, R.Start.Offset + 1, From);
            }
        }
    }
    // The pattern compiled here is not the user's: the next search compiles its own.
    FindPattern().Clear();
    ++FindPatternSerial;
    SearchStateOf(Doc).SearchRange->AssignMemory(*SavedRange);
    SearchStateOf(Doc).Scope = SavedScope;
    S.FindFormat = SavedFormat;
    S.OptionByte = SavedOptions;
    WordSeparators = SavedSeparators;
    WordSeparatorsNoBlanks = SavedNoBlanks;
    S.SilentSearch = SavedSilent;
}

} // namespace qv
