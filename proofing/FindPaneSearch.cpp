#include "proofing/FindPaneSearch.h"

#include "document/Doc.h"
#include "document/SearchScope.h"
#include "document/Services.h"
#include "layout/HoverPreview.h"
#include "platform/WinApi.h"
#include "proofing/FindPattern.h"

#include <algorithm>
#include <map>

namespace qv {

namespace {

std::map<const TDoc*, TFindPaneHits>& FpsRecords() {
    static std::map<const TDoc*, TFindPaneHits> Records;
    return Records;
}

constexpr size_t FpsContextLength = 32;
constexpr size_t FpsMinimumKept = 9;

WideString FpsTrimRight(WideString T) {
    while (!T.empty() && (T.back() == u' ' || T.back() == 0xA0)) T.pop_back();
    return T;
}

WideString FpsTrimLeft(WideString T) {
    size_t I = 0;
    while (I < T.size() && (T[I] == u' ' || T[I] == 0xA0)) ++I;
    return T.substr(I);
}

// The text of paragraph P from From to To (To -1: up to, not including, its mark).
WideString FpsParText(TDoc& Doc, int32_t P, int32_t From, int32_t To) {
    const int32_t Length = Doc.ParLength(P);
    if (To < 0 || To > Length - 1) To = std::max(0, Length - 1);
    From = std::clamp(From, 0, To);
    if (From >= To) return {};
    TDocRange R;
    RangeFromOffsets(P, From, P, To, R);
    WideString T = Doc.GetRangeTextW(R, 1);
    for (char16_t& C : T)
        if (C < 32) C = u' ';
    return T;
}

// A context never shows more than about 32 characters, so only this much text
// next to a hit is read: a hit late in a long paragraph costs no more than one
// early in it. The margin keeps the cut at the same word boundary as a cut of
// the whole text, unless one word is longer than the margin.
constexpr int32_t FpsContextWindow = 256;

// The last FpsContextWindow characters of From..To of paragraph P.
WideString FpsParTextEnd(TDoc& Doc, int32_t P, int32_t From, int32_t To) {
    const int32_t End = To < 0 ? Doc.ParLength(P) - 1 : To;
    return FpsParText(Doc, P, std::max(From, End - FpsContextWindow), To);
}

// The first FpsContextWindow characters of From..To of paragraph P.
WideString FpsParTextStart(TDoc& Doc, int32_t P, int32_t From, int32_t To) {
    const int32_t Limit = From + FpsContextWindow;
    return FpsParText(Doc, P, From, To < 0 || To > Limit ? std::min(Limit, std::max(0, Doc.ParLength(P) - 1)) : To);
}

// Forgets the hits that start in paragraph Par or later.
void FpsDropHitsFrom(THighlightState& H, TFindPaneHits& Rec, int32_t Par) {
    size_t Keep = H.Hits.size();
    while (Keep > 0 && H.Hits[Keep - 1].Start.Par >= Par) --Keep;
    H.Hits.resize(Keep);
    Rec.WholeMatches.resize(std::min(Rec.WholeMatches.size(), Keep));
    Rec.HitTexts.resize(std::min(Rec.HitTexts.size(), Keep));
}

} // namespace

TFindPaneHits& FindPaneHits(TDoc& Doc) { return FpsRecords()[&Doc]; }

void ForgetFindPaneHits(TDoc& Doc) { FpsRecords().erase(&Doc); }

bool FindPaneHitsValid(TDoc& Doc) {
    // A change of the collapsed headings voids the hits; the list of hidden
    // ranges is rebuilt lazily, so bring it up to date before answering.
    if (Doc.Switch(dsCollapsedListStale)) Doc.CollapsedRangeCount();
    return Doc.Highlights && Doc.Highlights->HitsPresent;
}

const std::vector<TDocRange>& FindPaneHitRanges(TDoc& Doc) { return HighlightState(Doc).Hits; }

void ResetFindPaneHits(TDoc& Doc) {
    THighlightState& H = HighlightState(Doc);
    H.Hits.clear();
    H.HitsPresent = true;
    TFindPaneHits& R = FindPaneHits(Doc);
    R.WholeMatches.clear();
    R.HitTexts.clear();
    R.NextPar = 0;
}

bool FindPaneSearchComplete(TDoc& Doc) { return FindPaneHitsValid(Doc) && FindPaneHits(Doc).NextPar < 0; }

std::function<uint32_t()>& FindPaneClock() {
    static std::function<uint32_t()> Clock;
    return Clock;
}

uint32_t FindPaneNow() { return FindPaneClock() ? FindPaneClock()() : GetTickCount31(); }

bool SearchDocSlice(TDoc& Doc, const WideString& FindText, uint32_t SliceMs) {
    TFindState& S = FindState();
    TDocSearchState& Search = SearchStateOf(Doc);
    TFindPaneHits& Rec = FindPaneHits(Doc);
    THighlightState& H = HighlightState(Doc);
    if (!FindPaneHitsValid(Doc)) ResetFindPaneHits(Doc);
    if (Rec.NextPar < 0) return true;

    // The shared state this slice changes, put back at the end.
    const bool SavedSilent = S.SilentSearch;
    const uint8_t SavedOptions = S.OptionByte;
    const uint8_t SavedScope = Search.Scope;
    TPooledFragment SavedRange(CloneFragment(*Search.SearchRange));
    const TDocRange SavedWhole = Search.LastWholeMatch;
    struct TRestore {
        TFindState& S;
        TDocSearchState& Search;
        bool Silent;
        uint8_t Options, Scope;
        TPooledFragment& Range;
        TDocRange Whole;
        ~TRestore() {
            S.SilentSearch = Silent;
            S.OptionByte = Options;
            Search.Scope = Scope;
            Search.SearchRange->AssignMemory(*Range);
            Search.LastWholeMatch = Whole;
        }
    } Restore{S, Search, SavedSilent, SavedOptions, SavedScope, SavedRange, SavedWhole};

    S.SilentSearch = true;
    S.OptionByte = uint8_t(S.OptionByte & ~foBackward);
    Search.Scope = 1;
    const int32_t LastPar = Doc.LastParOfStory(stEndnotes) >= 0 ? Doc.LastParOfStory(stEndnotes) : Doc.ParCount() - 1;
    if (Rec.NextPar > LastPar) {
        Rec.NextPar = -1;
        return true;
    }
    Search.SearchRange->SetSingleRange(Rec.NextPar, 0, LastPar, Doc.ParLength(LastPar));
    Doc.RemoveHiddenFromFragment(*Search.SearchRange);
    if (Search.SearchRange->RangeCount() == 0 || IsFragmentEmpty(Search.SearchRange.get())) {
        Rec.NextPar = -1;
        return true;
    }

    // A slice that stopped inside a paragraph searches it again from its start.
    FpsDropHitsFrom(H, Rec, Rec.NextPar);

    int32_t Position = 1;
    const bool Wildcards = (S.OptionByte & foWildcards) != 0;
    if (!TToken::Compile(FindPattern(), FindText, Position, Wildcards, false, 0)) return false;

    // The matcher stops on the tick count; the slice's own check reads the
    // pane's clock (the same tick count outside tests).
    const uint32_t Deadline = GetTickCount31() + SliceMs;
    const uint32_t SliceEnd = FindPaneNow() + SliceMs;
    TDocPos From;
    MakePos(Rec.NextPar, 0, From);
    TDocPos Limit;
    MakePos(LastPar, Doc.ParLength(LastPar), Limit);
    int32_t Resume = Rec.NextPar;
    const int32_t FirstPar = Rec.NextPar;
    while (true) {
        if (int32_t(H.Hits.size()) >= FindPaneHitCap) {
            // The cap: the search of this document ends here.
            Resume = LastPar + 1;
            break;
        }
        TFindResult R;
        FindFrom(Doc, From, R, Deadline, 0, false, Limit);
        if (!R.Found) {
            Resume = R.TooComplex ? R.Resume.Par + 1 : R.Resume.Par;
            break;
        }
        // The clock, once per hit: past the deadline the slice ends at the
        // paragraph of this hit, which the next slice searches again whole. The
        // slice's first paragraph is always finished, so every slice gets on.
        if (R.Start.Par > FirstPar && int32_t(FindPaneNow() - SliceEnd) >= 0) {
            Resume = R.Start.Par;
            break;
        }
        TDocRange Hit{R.Start, R.End};
        H.Hits.push_back(Hit);
        const TToken& Root = FindPattern();
        Rec.WholeMatches.push_back({Root.MatchStart.Par, Root.MatchStart.Offset, Root.MatchEnd.Par, Root.MatchEnd.Offset});
        const size_t Index = H.Hits.size() - 1;
        if (Rec.HitTexts.size() <= Index) Rec.HitTexts.resize(Index + 1);
        Rec.HitTexts[Index] = BuildHitText(Doc, Hit);
        // An empty match moves on by one character.
        From = R.Resume;
        if (ComparePos(From, R.Start) <= 0) {
            From = R.Start;
            if (From.Offset + 1 < Doc.ParLength(From.Par)) ++From.Offset;
            else MakePos(From.Par + 1, 0, From);
        }
        if (From.Par > LastPar) {
            Resume = LastPar + 1;
            break;
        }
    }
    Rec.NextPar = Resume > LastPar ? -1 : Resume;
    if (Rec.NextPar >= 0) FpsDropHitsFrom(H, Rec, Rec.NextPar);
    if (Rec.NextPar < 0) Doc.ScheduleRepaint(100);
    return true;
}

WideString HitContextPart(TDoc& Doc, const TDocRange& Range, int32_t Mode) {
    WideString T;
    if (Range.Start.Par == Range.End.Par) {
        T = Mode == 0 ? FpsParTextEnd(Doc, Range.Start.Par, Range.Start.Offset, Range.End.Offset)
                      : FpsParTextStart(Doc, Range.Start.Par, Range.Start.Offset, Range.End.Offset);
    } else if (Mode != 0) {
        T = FpsParTextStart(Doc, Range.Start.Par, Range.Start.Offset, -1);
        if (T.size() < FpsContextLength + 1) {
            const int32_t Next = Range.Start.Par + 1;
            T += u'\r';
            T += FpsTrimRight(FpsParTextStart(Doc, Next, 0, Next == Range.End.Par ? Range.End.Offset : -1));
        }
    } else {
        T = FpsParTextEnd(Doc, Range.End.Par, 0, Range.End.Offset);
        if (T.size() < FpsContextLength + 1) {
            const int32_t Prev = Range.End.Par - 1;
            T = FpsTrimLeft(FpsParTextEnd(Doc, Prev, Prev == Range.Start.Par ? Range.Start.Offset : 0, -1)) + u"\r" + T;
        }
    }
    if (T.size() > FpsContextLength) T = ShortenHitContext(T, Mode != 0);
    return T;
}

WideString ShortenHitContext(WideString Text, bool FromEnd) {
    if (Text.size() <= FpsContextLength) return Text;
    // The kept part is Text[Begin, End): whole words (with the character beside
    // each) or single other characters leave the cut end.
    size_t Begin = 0, End = Text.size();
    while (End - Begin > FpsContextLength) {
        const size_t At = FromEnd ? End - 1 : Begin;
        if (IsAlphaNumericChar(Text[At])) {
            size_t Count = 0;
            if (FromEnd) {
                while (Count < End - Begin && IsAlphaNumericChar(Text[End - 1 - Count])) ++Count;
            } else {
                while (Count < End - Begin && IsAlphaNumericChar(Text[Begin + Count])) ++Count;
            }
            Count = std::min(Count + 1, End - Begin);
            if (End - Begin - Count < FpsMinimumKept) break;
            if (FromEnd) End -= Count;
            else Begin += Count;
        } else {
            if (FromEnd) --End;
            else ++Begin;
        }
    }
    const WideString Kept = Text.substr(Begin, End - Begin);
    return FromEnd ? Kept + u" ... " : u" ... " + Kept;
}

WideString BuildHitText(TDoc& Doc, const TDocRange& Hit) {
    WideString Out(1, u'\f');
    Out += HitContextPart(Doc, Hit, 1);
    Out += u'\f';
    // Before: from the start of the hit's paragraph, or of the previous
    // paragraph of the story when the hit starts a paragraph.
    TDocRange Before;
    Before.End = Hit.Start;
    MakePos(Hit.Start.Par, 0, Before.Start);
    if (Hit.Start.Offset == 0 && Hit.Start.Par > 0 && Doc.StoryOfPar(Hit.Start.Par - 1) == Doc.StoryOfPar(Hit.Start.Par))
        MakePos(Hit.Start.Par - 1, 0, Before.Start);
    // A hit at a paragraph's start is led by the end of the previous paragraph
    // and a line break, so the two paragraphs do not read as one.
    const WideString Lead = HitContextPart(Doc, Before, 0);
    if (!Lead.empty()) Out = u"\017" + Lead + u"\017" + Out;
    // After: to the end of its paragraph, or of the next one when the hit ends
    // at the paragraph's mark.
    const int32_t Length = Doc.ParLength(Hit.End.Par);
    WideString Tail;
    if (Hit.End.Offset >= Length - 1) {
        const int32_t Next = Hit.End.Par + 1;
        if (Next < Doc.ParCount() && Doc.StoryOfPar(Next) == Doc.StoryOfPar(Hit.End.Par)) {
            TDocRange After;
            After.Start = Hit.End;
            MakePos(Next, std::max(0, Doc.ParLength(Next) - 1), After.End);
            Tail = HitContextPart(Doc, After, 2);
        }
    } else {
        TDocRange After;
        After.Start = Hit.End;
        MakePos(Hit.End.Par, Length - 1, After.End);
        Tail = HitContextPart(Doc, After, 2);
    }
    if (!Tail.empty()) Out += u"\017" + Tail + u"\017";
    return Out;
}

} // namespace qv
