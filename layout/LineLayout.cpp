/*
 * Measures laid-out text lines: converts lengths between twips, layout units and pixels, picks
 * fonts, and works out line heights, character positions and the offset under an x position. All
 * measuring runs through one shared engine: the run is converted to layout units, a font is
 * selected, the line is filled, then aligned and given its height. Positions are normally held at
 * sixteen times size; they can be dropped and rebuilt in the engine's scratch line. Pixel widths
 * for the current zoom come from those positions and are cached per paragraph. The engine's scaled
 * document decides the units, so it must be set before anything is converted.
 */
#include "layout/LineLayout.h"

#include "document/BorderSets.h"

#include "document/ContentStream.h"
#include "document/Doc.h"
#include "document/Fields.h"
#include "document/Par.h"
#include "document/Sections.h"
#include "document/Shape.h"
#include "document/Services.h"
#include "foundation/FontManager.h"
#include "foundation/Locale.h"
#include "foundation/SharedFont.h"
#include "foundation/Units.h"
#include "layout/Box.h"
#include "platform/Exception.h"
#include "platform/Gdi.h"
#include "platform/WinApi.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qv {

// ---------------------------------------------------------------------------
// Layout units

namespace {

// Rounds a non-negative quotient to nearest, exact halves up.
int64_t LineRoundDiv(int64_t N, int64_t D) { return (N * 2 + D) / (D * 2); }

} // namespace

// A missing document and a zoom of zero or less both count as 100, so callers can divide by the
// result.
int32_t LayoutZoom(const TDoc* Doc) { return Doc && Doc->Zoom > 0 ? Doc->Zoom : 100; }

// The answer is engine state, not a property of the document: the same length converts by the zoom
// while the document is the scaled one and by the fixed factor 16 otherwise. A value has to be
// converted back under the state it was converted in.
bool ScaledLayout(const TDoc* Doc) { return Doc && LayoutEngine().ScaledDoc == Doc; }

namespace {

// Halves round up: 10 at zoom 125 gives 1250 and so 13. A negative value is mirrored around one to
// keep the quotient non-negative: for -10, 11 * 125 = 1375 rounds to 14 and the result is 1 - 14 =
// -13.
int32_t ZoomedLayoutUnits(int32_t A, int32_t Zoom) {
    if (A >= 0) {
        const int64_t P = int64_t(A) * Zoom;
        return int32_t(P / 100 + (P % 100 >= 50 ? 1 : 0));
    }
    return int32_t(1 - LineRoundDiv((1 - int64_t(A)) * Zoom, 100));
}

int32_t UnzoomedLayoutUnits(int32_t A, int32_t Zoom) {
    if (A >= 0) {
        const int64_t P = int64_t(A) * 100;
        return int32_t(P / Zoom + (P % Zoom >= 50 ? 1 : 0));
    }
    // The mirror image of the negative branch above: -13 at zoom 125 gives 14 * 100 = 1400, which
    // is 11 with remainder 25, and so 1 - 11 = -10, the value it came from.
    const int64_t B = (1 - int64_t(A)) * 100;
    return int32_t(B % Zoom < 50 ? 1 - B / Zoom : -(B / Zoom));
}

} // namespace

int32_t ToLayoutUnitsByZoom(int32_t A, const TDoc* Doc) {
    if (ScaledLayout(Doc)) return ZoomedLayoutUnits(A, Doc->Zoom > 0 ? Doc->Zoom : 100);
    return A >= 0 ? A * 16 : 16 * A - 15;
}

int32_t ToLayoutUnits(int32_t A, const TDoc* Doc) {
    if (ScaledLayout(Doc)) return ZoomedLayoutUnits(A, LayoutZoom(Doc));
    // The -15 belongs to the same mirroring around one: -1 becomes -31, and FromLayoutUnitsPlain
    // computes 1 - 32 / 16 = -1 from it.
    return A >= 0 ? A * 16 : 16 * A - 15;
}

int32_t FromLayoutUnitsPlain(int32_t A) {
    // Rounds to nearest with halves up, so 40 units give 2 with remainder 8 and thus 3.
    if (A >= 0) return A / 16 + (A % 16 >= 8 ? 1 : 0);
    return int32_t(1 - LineRoundDiv(1 - int64_t(A), 16));
}

int32_t FromLayoutUnitsByZoom(int32_t A, const TDoc* Doc) {
    if (ScaledLayout(Doc)) return UnzoomedLayoutUnits(A, Doc->Zoom > 0 ? Doc->Zoom : 100);
    return FromLayoutUnitsPlain(A);
}

int32_t FromLayoutUnits(int32_t A, const TDoc* Doc) {
    if (ScaledLayout(Doc)) return UnzoomedLayoutUnits(A, LayoutZoom(Doc));
    return FromLayoutUnitsPlain(A);
}

// Enlarging before the change to pixels keeps fractions of a pixel that a direct conversion would
// round away. The way back therefore runs in the opposite order, pixels to twips first and the
// factor last.
int32_t TwipsToLayout(int32_t Twips, const TDoc* Doc) { return TwipsToPixels(ToLayoutUnits(Twips, Doc)); }
int32_t LayoutToTwips(int32_t X, const TDoc* Doc) { return FromLayoutUnits(PixelsToTwips(X), Doc); }
int32_t LayoutToTwipsByZoom(int32_t X, const TDoc* Doc) { return FromLayoutUnitsByZoom(PixelsToTwips(X), Doc); }

// ---------------------------------------------------------------------------
// Engine state and fonts

TLayoutEngine& LayoutEngine() {
    // Built on first use and shared by all documents, so code that changes its state for one
    // measurement has to put it back. TEngineStateGuard does that for lines measured on demand.
    static TLayoutEngine Engine;
    return Engine;
}

void EnsureLayoutGraphics() {
    // An existing font manager means the setup is done, which makes the call cheap enough for
    // SelectRunFont to repeat it for each run.
    if (FontManagerExists()) return;
    InitHeadlessGraphics();
    CreateSharedGraphics();
}

// Expects the size in E.Run to be in layout units already. E.Run itself is not changed: the
// reduced height and the replacements for font and scale only go into the selection, so the next
// call starts again from the full format.
void SelectRunFont(TDoc* Doc, uint32_t Flags) {
    EnsureLayoutGraphics();
    TLayoutEngine& E = LayoutEngine();
    int32_t Size = E.Run[csSize] > 0 && E.Run[csSize] != UnsetInt32 ? E.Run[csSize] : ToLayoutUnitsByZoom(24, Doc);
    // Raised and lowered text is set smaller; small capitals show lower case at 80 %.
    if ((Flags & 4) && E.Run[csScript] != 0 && E.Run[csScript] != UnsetInt32) Size = Size * 2 / 3;
    // Both reductions can apply in turn, each dropping its fraction: a size of 384 becomes 256
    // when raised, and 204 with small capitals as well.
    if ((Flags & 8) && E.Run[csSmallCaps] != 0 && E.Run[csSmallCaps] != UnsetInt32) Size = Size * 4 / 5;
    const int32_t Height = HalfPointsToFontHeight(std::max(1, Size));
    TCharFormat Key = E.Run;
    if (Key[csScale] <= 0 || Key[csScale] == UnsetInt32) Key[csScale] = 100;
    // The scale and font must be real values before the selection: an unset or non-positive scale
    // becomes 100, and an unset or unregistered font becomes the Times font, or font 0 if that
    // index is negative.
    if (Key[csFont] == UnsetInt32 || !FontManager().Font(Key[csFont])) Key[csFont] = std::max(0, FontManager().TimesFont);
    E.Font = FontManager().SelectSharedFont(Key.Slots.data(), Height, ScreenDC(), true, true);
    E.Kerning = nullptr;
    // The metrics are those of the font just selected, hence in layout units and of the reduced
    // size.
    E.FontAbove = E.Font->Ascent();
    E.FontBelow = E.Font->BelowBase;
    E.FontEm = E.Font->EmHeight();
    E.WideMeasuring = NeedsWideMeasuring(Key);
    E.MeasuringCodePage = E.WideMeasuring ? RunFontCodePage(Key) : 1252;
}

// Code page 1252 is the fallback for an unregistered font, for a symbol font and for a charset
// whose page lies below 1250.
int32_t RunFontCodePage(const TCharFormat& Run) {
    const TRegFont* F = FontManagerExists() ? FontManager().Font(Run[csFont]) : nullptr;
    if (!F || F->Charset == SymbolCharset) return 1252;
    const int32_t Page = CharsetToCodePage(F->Charset);
    return Page < 1250 ? 1252 : Page;
}

// Decides by charset alone: 0 and 2 are measured narrow, others wide. Without a registered font
// the answer is narrow too, and SelectRunFont then measures in code page 1252.
bool NeedsWideMeasuring(const TCharFormat& Run) {
    if (!FontManagerExists()) return false;
    const TRegFont* F = FontManager().Font(Run[csFont]);
    if (!F) return false;
    const int32_t Own = F->Charset;
    if (Own == 128 || Own == 134 || Own == 136) return true;
    return Own != 0 && Own != 2;
}

// ---------------------------------------------------------------------------
// Line font records: the document keeps them as model formats (half-points), so
// the paragraph can restart a line from its record without converting.

void RunToLayoutUnits(TCharFormat& Run, const TDoc* Doc) {
    // The unset marker must pass through untouched, as scaling it would turn it into a real size.
    // Kerning of zero or less is left alone as well, here and on the way back.
    if (Run[csSize] != UnsetInt32) Run[csSize] = ToLayoutUnitsByZoom(Run[csSize], Doc);
    if (Run[csKerning] != UnsetInt32 && Run[csKerning] > 0) Run[csKerning] = ToLayoutUnitsByZoom(Run[csKerning], Doc);
}

void RunFromLayoutUnits(TCharFormat& Run, const TDoc* Doc) {
    if (Run[csSize] != UnsetInt32) Run[csSize] = FromLayoutUnitsByZoom(Run[csSize], Doc);
    if (Run[csKerning] != UnsetInt32 && Run[csKerning] > 0) Run[csKerning] = FromLayoutUnitsByZoom(Run[csKerning], Doc);
}

// Takes a run in layout units and stores it in model units, so ScaledDoc must still be what it was
// when the run was converted. Equal formats share one record, and records are only appended here,
// which keeps the indexes that lines hold as StateIndex valid.
int32_t FontRecordIndex(TDoc& Doc, const TCharFormat& Run) {
    TCharFormat Model = Run;
    RunFromLayoutUnits(Model, &Doc);
    std::vector<TCharFormat>& Records = Doc.LayoutStates;
    // Newest first. Testing before the decrement ends the unsigned count at zero and also copes
    // with an empty list.
    for (size_t I = Records.size(); I-- > 0;)
        if (CharFormatsEqual(Records[I], Model)) return int32_t(I);
    Records.push_back(Model);
    return int32_t(Records.size()) - 1;
}

TCharFormat GetFontRecord(const TDoc& Doc, int32_t Index) {
    // An index outside the list yields the default format instead of failing. The result is in
    // model units and needs RunToLayoutUnits before it is measured.
    if (Index >= 0 && Index < int32_t(Doc.LayoutStates.size())) return Doc.LayoutStates[size_t(Index)];
    return DefaultCharFormat;
}

// ---------------------------------------------------------------------------
// Tab stops

namespace {
// Paragraphs name their own stops by an index into the program's tab manager.
bool TabManagerStops(const TDoc&, int32_t TableIndex, std::vector<uint32_t>& Stops) {
    const TTabTable* Table = TabManager().TabList(TableIndex);
    if (!Table) return false;
    Stops = Table->Stops;
    return true;
}
// One source serves all documents, so replacing it changes the tab stops of each paragraph
// prepared afterwards.
TTabTableSource TabSource = TabManagerStops;
}

// nullptr goes back to the tab manager.
void SetTabTableSource(TTabTableSource Source) { TabSource = Source ? Source : TabManagerStops; }

bool ParOwnTabStops(const TPar& Par, std::vector<uint32_t>& Stops) {
    // Cleared before any test, so a paragraph without a table of its own leaves the list empty;
    // PrepareTabsForPar relies on this and ignores the result.
    Stops.clear();
    const int32_t Table = GetParFormatField(Par.ParFormat, paTabs);
    if (!Par.Doc || !TabSource || Table == UnsetInt32 || Table <= 0) return false;
    return TabSource(*Par.Doc, Table, Stops) && !Stops.empty();
}

// Fills the engine's tab list for one paragraph: its own stops first, then default stops up to the
// limit. The list is replaced on each call, so it has to be prepared again before a line of
// another paragraph is measured.
void PrepareTabsForPar(const TPar& Par) {
    std::vector<uint32_t>& Tabs = LayoutEngine().Tabs;
    std::vector<uint32_t> Own;
    ParOwnTabStops(Par, Own);
    const int32_t Limit = 31680 - ParAttr(Par, paRightIndent);
    Tabs.clear();
    int32_t Last = 0;
    for (uint32_t S : Own) {
        // Bar stops do not halt a tab, and a stop at or beyond the limit could not be reached.
        if (TabStopKind(S) == tkBar || TabStopPosition(S) >= Limit) continue;
        Tabs.push_back(S);
        Last = std::max(Last, TabStopPosition(S));
    }
    const int32_t Step = Par.Doc && Par.Doc->DefaultTab > 0 ? Par.Doc->DefaultTab : 720;
    // Default stops begin at the first multiple of the step strictly beyond the last own stop.
    // With a step of 720 and a last stop at 1000 that is (1 + 1) * 720 = 1440; a last stop exactly
    // at 1440 gives 2160.
    for (int32_t P = (Last / Step + 1) * Step; P < Limit; P += Step) Tabs.push_back(PackTabStop(P, tkLeft, 0));
    // The list must not be empty: if the right indent leaves no room for a stop, a single one is
    // placed at the limit, at position 1 or later.
    if (Tabs.empty()) Tabs.push_back(PackTabStop(std::max(1, Limit), tkLeft, 0));
}

// ---------------------------------------------------------------------------
// Paragraph helpers

int32_t ParAttr(const TPar& Par, int Attribute) {
    const int32_t V = GetParFormatField(Par.ParFormat, Attribute);
    // Unset and zero look the same to callers. Code that must tell them apart, such as
    // ParOwnTabStops, reads the field directly.
    return V == UnsetInt32 ? 0 : V;
}

int32_t EffectiveSpaceBefore(const TPar& Par) {
    // A stored value wins as it stands, even if zero or negative; only the paragraph's own
    // attribute is held at zero or above.
    if (Par.StoredSpaceBefore != UnsetInt32) return Par.StoredSpaceBefore;
    const int32_t V = ParAttr(Par, paSpaceBefore);
    return V > 0 ? V : 0;
}

int32_t EffectiveSpaceAfter(const TPar& Par) {
    if (Par.StoredSpaceAfter != UnsetInt32) return Par.StoredSpaceAfter;
    const int32_t V = ParAttr(Par, paSpaceAfter);
    return V > 0 ? V : 0;
}

// The first-line indent counts for an offset with nothing but breaks before it, so text after a
// leading page break is indented like the start of the paragraph.
int32_t IndentAtTwips(const TPar& Par, int32_t Offset) {
    const int32_t Left = ParAttr(Par, paLeftIndent), First = ParAttr(Par, paFirstIndent);
    int32_t Twips = Left + (Par.OnlyBreaksBefore(Offset) ? First : 0);
    const bool Draft = Par.Doc && (Par.Doc->ViewMode == 1 || Par.Doc->ViewMode == 2);
    // In view modes 1 and 2 body text may not start left of the edge: a left indent of 360 with a
    // first-line indent of -720 gives -360 and is raised to 0. Table paragraphs and auxiliary ones
    // keep the negative value.
    if (Draft && Twips < 0 && !(Par.Flags & pflAuxiliary) && ParAttr(Par, paTableLevel) == 0) Twips = 0;
    return Twips;
}

// Finds the run of neighbouring paragraphs that share one border or shading setting and nearly the
// same indents, so they can be treated as one block. First and Last both equal ParIndex when no
// neighbour fits or the paragraph does not exist.
void GetParGroupRange(TDoc& Doc, int32_t ParIndex, int Attribute, int32_t& First, int32_t& Last) {
    First = Last = ParIndex;
    const TPar* P = Doc.Par(ParIndex);
    if (!P) return;
    int32_t Low = 0, High = Doc.ParCount() - 1;
    const int32_t Story = Doc.StoryOfPar(ParIndex);
    // The group may not leave the table cell, the story or the section. Only when none of these
    // applies do the limits stay at the whole document.
    if (ParAttr(*P, paTableLevel) > 0) {
        TDocRange Cell;
        Doc.GetCellRange(ParIndex, Cell);
        Low = Cell.Start.Par;
        High = Cell.End.Par;
    } else if (Story >= 1 && Story <= 3) {
        Low = Doc.FirstParOfStory(Story);
        High = Doc.LastParOfStory(Story);
    } else if (TSection* S = Doc.SectionOfPar(ParIndex)) {
        Low = S->FirstPar;
        High = S->LastPar;
    }
    const int32_t Set = GetParFormatField(P->ParFormat, Attribute);
    // Neighbours are compared with the starting paragraph, not with each other, so small
    // differences in indent cannot add up along the group.
    auto Belongs = [&](int32_t I) {
        const TPar* N = Doc.Par(I);
        if (!N || GetParFormatField(N->ParFormat, Attribute) != Set) return false;
        if (Attribute == paShading && GetParFormatField(N->ParFormat, paShading) < 0) return false;
        if (std::abs(ParAttr(*N, paLeftIndent) - ParAttr(*P, paLeftIndent)) >= 4) return false;
        if (std::abs(ParAttr(*N, paRightIndent) - ParAttr(*P, paRightIndent)) >= 4) return false;
        const int32_t A = ParAttr(*N, paFirstIndent), B = ParAttr(*P, paFirstIndent);
        // First-line indents match when they differ by less than 4 or when neither is negative: 0
        // and 360 stay together, 0 and -360 do not.
        return std::abs(A - B) < 4 || (A >= 0 && B >= 0);
    };
    while (First - 1 >= Low && Belongs(First - 1)) --First;
    while (Last + 1 <= High && Belongs(Last + 1)) ++Last;
}

// ---------------------------------------------------------------------------
// Queries of a line

namespace {

bool LineIsBreakCode(uint8_t C) { return C == tcColumnBreak || C == tcPageBreak; }

// The cache starts with a 4-byte zoom key, followed by one 16-bit width per character of the
// paragraph. EnsureWidthCache must have sized it before this is used.
uint16_t* WidthEntries(TPar& P) { return reinterpret_cast<uint16_t*>(P.WidthCache->Data + 4); }

// The engine's scratch line as a copy of a line's record, for measuring it again. The
// scratch line never belongs to a box or a paragraph's line list, so it keeps no box
// (which the page may free before the engine goes) and forgets its paragraph when done.
struct TScratchCopy {
    TLine& Line;
    TScratchCopy(TLayoutEngine& E, const TLine& Source) : Line(E.Scratch) { CopyFrom(Source); }
    ~TScratchCopy() {
        Line.Box = nullptr;
        Line.Par = nullptr;
    }
    void CopyFrom(const TLine& Source) {
        Line.CopyRecordFrom(Source);
        Line.Box = nullptr;
        Line.BoxIndex = -1;
    }
    TScratchCopy(const TScratchCopy&) = delete;
    TScratchCopy& operator=(const TScratchCopy&) = delete;
};

// The engine's measuring state, given back however the measuring of a line ends.
struct TEngineStateGuard {
    TLayoutEngine& E;
    TDoc* const Scaled;
    TDoc* const Remeasuring;
    const int32_t Forced;
    // A copy rather than a reference, because filling a line changes the engine's run. The
    // selected font and its metrics are not saved, so further measuring has to start with
    // SelectRunFont.
    const TCharFormat Run;
    explicit TEngineStateGuard(TLayoutEngine& Engine)
        : E(Engine), Scaled(Engine.ScaledDoc), Remeasuring(Engine.RemeasuringDoc), Forced(Engine.ForcedLineEnd),
          Run(Engine.Run) {}
    ~TEngineStateGuard() {
        E.ScaledDoc = Scaled;
        E.RemeasuringDoc = Remeasuring;
        E.ForcedLineEnd = Forced;
        E.Run = Run;
    }
    TEngineStateGuard(const TEngineStateGuard&) = delete;
    TEngineStateGuard& operator=(const TEngineStateGuard&) = delete;
};

// Lays the scratch line out over Length content units from Start, in the format
// the line starts with.
void FillScratchLine(TLayoutEngine& E, TDoc* Doc, int32_t StateIndex, TLine& S, int32_t Start, int32_t Length) {
    // The order matters: the record is in half-points, its conversion depends on ScaledDoc, and
    // the font is chosen from the converted run. The caller sets ScaledDoc, RemeasuringDoc and
    // ForcedLineEnd beforehand.
    E.Run = Doc ? GetFontRecord(*Doc, StateIndex) : DefaultCharFormat;
    RunToLayoutUnits(E.Run, Doc);
    SelectRunFont(Doc, 2 | 4 | 8);
    FillLayoutLine(S, Start, Length, nullptr);
    // Also aligns the line, so the positions left in the scratch line are final.
    S.ComputeHeight();
}

} // namespace

bool TLine::EndsWithBreak() const {
    if (!Par || Length <= 0) return false;
    const uint8_t C = Par->CharAt(EndOffset() - 1);
    if (C == tcColumnBreak || C == tcLineBreak || C == tcPageBreak) return true;
    // A page break may be followed by one more character on its line, such as the paragraph mark,
    // and still ends it.
    return Length > 1 && Par->CharAt(EndOffset() - 2) == tcPageBreak;
}

bool TLine::EndsWithPageBreak() const {
    if (!Par || Length <= 0) return false;
    const uint8_t C = Par->CharAt(EndOffset() - 1);
    if (LineIsBreakCode(C)) return true;
    if (Length > 1 && Par->CharAt(EndOffset() - 2) == tcPageBreak) return true;
    // A section break counts only if its kind lies between new page and odd page; other kinds let
    // the text go on without a new page.
    if (C == tcSectionBreak) {
        const TSection* S = Par->SectionBreak();
        return S && S->SectFormat.BreakKind >= sbNewPage && S->SectFormat.BreakKind <= sbOddPage;
    }
    return false;
}

bool TLine::IsLoneBreak() const { return Length == 1 && EndsWithPageBreak(); }

// True for the line where the paragraph's visible text begins. A line holding just a page or
// column break does not count, which passes the list label on to the line after it.
bool TLine::StartsParagraphText() const {
    if (!Par) return false;
    if (StartOffset != 0 && !Par->OnlyBreaksBefore(StartOffset)) return false;
    return !(Length <= 1 && LineIsBreakCode(Par->CharAt(StartOffset)));
}

bool TLine::ShowsListLabel() const {
    return Par && Par->NumberPar && Par->NumberPar->Length() >= 1 && StartsParagraphText() && !HasFlag(lfDropCap);
}

bool TLine::SelectionRangesIn(int32_t& First, int32_t& Last) const {
    First = Last = -1;
    if (!Par || !Par->Doc || !Par->Doc->Selection) return false;
    return SelectionRangesIn(*Par->Doc->Selection, First, Last);
}

// First and Last receive indexes of the ranges that touch this line, or -1 if there are none. The
// ranges must be in document order, since the search halves the list by paragraph index.
bool TLine::SelectionRangesIn(const TCompoundFragment& S, int32_t& First, int32_t& Last) const {
    First = Last = -1;
    if (!Par) return false;
    const int32_t P = Par->Index;
    TDocRange Mine;
    RangeFromOffsets(P, StartOffset, P, EndOffset(), Mine);
    int32_t Lo = 0, Hi = S.RangeCount() - 1, Found = -1;
    while (Lo <= Hi) {
        const int32_t Mid = (Lo + Hi) / 2;
        const TDocRange& R = *S.GetRange(Mid);
        if (R.End.Par < P) Lo = Mid + 1;
        else if (R.Start.Par > P) Hi = Mid - 1;
        else {
            Found = Mid;
            break;
        }
    }
    if (Found < 0) return false;
    // The hit is any range touching the paragraph, perhaps one on another line. Walking back and
    // then forward from it covers the other ranges of the same paragraph.
    for (int32_t I = Found; I >= 0 && S.GetRange(I)->End.Par >= P; --I)
        if (IntersectRanges(nullptr, *S.GetRange(I), Mine)) {
            First = I;
            if (Last < 0) Last = I;
        }
    bool Seen = First >= 0;
    for (int32_t I = Found + 1; I < S.RangeCount() && S.GetRange(I)->Start.Par <= P; ++I) {
        if (IntersectRanges(nullptr, *S.GetRange(I), Mine)) {
            if (First < 0) First = I;
            Last = I;
            Seen = true;
        } else if (Seen) {
            // With sorted ranges, the first miss after a hit means that the line's end has been
            // passed.
            break;
        }
    }
    return First >= 0;
}

// Appends the text ranges of the notes referenced on this line; NoteKind 1 selects endnotes and 0
// footnotes. Fragment stays null if there is no such note and is acquired on the first one; an
// existing fragment is extended.
void TLine::CollectNoteRanges(int32_t NoteKind, TCompoundFragment*& Fragment) const {
    if (!Par || !Par->Doc) return;
    const uint8_t* D = Par->Content.Data;
    int32_t I = ContentStart;
    // The first line of a paragraph with a drop cap is searched from the start of the content.
    if (Index == 0 && NoteKind == 0 && !Par->Lines.empty() && Par->Lines.front()->HasFlag(lfDropCap)) I = 0;
    const int32_t End = std::min(ContentStart + ContentLength, Par->Content.Size);
    while (I + ContentItemSize <= End) {
        // A non-zero byte is a single unit, while a zero byte opens an item of ContentItemSize
        // bytes. Stepping by any other amount would read the inside of an item as text.
        if (D[I] != 0) {
            ++I;
            continue;
        }
        if (D[I + 1] == icFieldEnd) {
            TField* F = FieldOfRef(ItemValueAt(D + I));
            if (F && F->Kind == fkNoteRef && F->LinkedField && (F->LinkedField->IsEndnote ? 1 : 0) == NoteKind) {
                TDocRange Text;
                Par->Doc->GetFieldRange(*F->LinkedField, Text);
                if (!Fragment) {
                    Fragment = AcquireFragment();
                    Fragment->SetRangeCount(0);
                }
                const int32_t N = Fragment->RangeCount();
                // Note texts in consecutive paragraphs become one range: if the last range ends in
                // paragraph 12 and this text starts in 13, only the end moves.
                if (N > 0 && Text.Start.Par == Fragment->GetRange(N - 1)->End.Par + 1) {
                    Fragment->GetRange(N - 1)->End = Text.End;
                } else {
                    Fragment->SetRangeCount(N + 1);
                    *Fragment->GetRange(N) = Text;
                }
            }
        }
        I += ContentItemSize;
    }
}

TPaginatedLineInfo::TPaginatedLineInfo(const TLine& Line)
    : Box(Line.Box), Top(Line.Top), BoxIndex(Line.BoxIndex), Flags(uint16_t(Line.Flags & 0xFFFF)), Height(Line.Height),
      LineNumber(Line.LineNumber()) {}

void TPaginatedLineInfo::RestoreTo(TLine& Line) const {
    Line.Box = Box;
    Line.BoxIndex = BoxIndex;
    Line.Top = Top;
    Line.SetLineNumber(LineNumber);
    // Flags are added and never cleared, and only those describing row pieces and a fixed top come
    // back. The saved height is not written to the line.
    Line.Flags |= Flags & uint32_t(lfRowPiece | lfFirstPiece | lfFirstRowPieces | lfLastRowPieces | lfTopFixed);
}

bool TLine::HoldsSelectedObject() const {
    if (!Par || !Par->Doc || !Par->Doc->SelectionIsSingleObject()) return false;
    const TDocRange& R = *Par->Doc->Selection->GetRange(0);
    return R.Start.Par == Par->Index && StartOffset <= R.Start.Offset && R.End.Offset <= EndOffset();
}

namespace {
// True for the second and later pieces of a row that is split over several lines.
bool ContinuesRow(const TLine& L) { return L.HasFlag(lfRowPiece) && !L.HasFlag(lfFirstPiece); }
} // namespace

TLine* TLine::FirstOfRow() {
    TLine* L = this;
    if (!Par) return L;
    for (int32_t I = Index; I > 0 && I < Par->LineCount() && ContinuesRow(*Par->Lines[size_t(I)]); --I)
        L = Par->Lines[size_t(I - 1)];
    return L;
}

TLine* TLine::LastOfRow() {
    TLine* L = this;
    if (!Par) return L;
    for (int32_t I = Index + 1; I < Par->LineCount() && ContinuesRow(*Par->Lines[size_t(I)]); ++I) L = Par->Lines[size_t(I)];
    return L;
}

int32_t TLine::MeasuredWidth() {
    // The positions may have been released, so they are rebuilt before the difference is taken.
    EnsureXPos();
    return XPos ? LayoutToTwips(X(Length) - X(0), Par ? Par->Doc : nullptr) : 0;
}

// The left edge in pixels at zoom 100: a position of 80 gives 5. It does not rebuild released
// positions but returns 0 without them, so EnsureXPos has to run first, as it does in OffsetToX.
int32_t TLine::StartX() const {
    if (!XPos || Length < 0) return 0;
    const TDoc* Doc = Par ? Par->Doc : nullptr;
    const int32_t Zoom = Doc && Doc->Zoom > 0 ? Doc->Zoom : 100;
    return MulDiv(X(0), LayoutZoom(Doc), Zoom) / 16;
}

bool TLine::IsFitPictureLine(const TBox* InBox) const {
    if (!HasFlag(lfFitPicture) || !Par || !Par->Doc) return false;
    if (Par->Doc->StoryOfPar(Par->Index) != stMain || ParAttr(*Par, paTableLevel) > 0) return false;
    const TBox* Column = InBox ? InBox->ColumnBox() : nullptr;
    return Column && Column->Column == 255;
}

// True if at least one border of the set has a type and a width above zero. Set is filled for any
// valid index, even when the result is false.
bool GetVisibleBorderSet(int32_t Index, TBorderSet& Set) {
    if (Index <= 0 || Index >= BorderSetCount()) return false;
    Set = GetBorderSet(Index);
    for (const TBorderRecord& R : Set.Borders)
        if (R.Type != btNone && R.Width > 0) return true;
    return false;
}

int32_t TPar::BorderSpaceBelow() const {
    // The bottom border closes a border group; inside the group the between border
    // separates this paragraph from the next.
    if ((Flags & pflAuxiliary) || !Doc) return 0;
    TBorderSet Set;
    if (!GetVisibleBorderSet(ParAttr(*this, paBorders), Set)) return 0;
    int32_t First = Index, Last = Index;
    GetParGroupRange(*Doc, Index, paBorders, First, Last);
    const TBorderRecord& B = Set.Borders[Last == Index ? bsBottom : bsInside];
    return B.Type != btNone ? B.Width + B.Distance : 0;
}

int32_t TLine::SpaceAbove() const {
    if (!Par) return 0;
    const TPar* O = Par;
    const TLine* L = this;
    // An auxiliary paragraph has no spacing of its own. While painting, its line stands for the
    // owner's line of the same index and takes the space from there.
    if (Par->Flags & pflAuxiliary) {
        if (!HasFlag(lfPainting) || !Par->OwnerPar) return 0;
        O = Par->OwnerPar;
        if (Index < 0 || Index >= O->LineCount()) return 0;
        L = O->Lines[size_t(Index)];
    }
    if (O->Lines.empty()) return 0;
    if (!L->HasFlag(lfHiddenSectionBreak)) {
        const uint8_t C = O->CharAt(L->StartOffset);
        if (C == tcSectionBreak || C == tcColumnBreak || C == tcPageBreak) return 0;
    }
    bool Qualifies = L->Index == 0 || L->HasFlag(lfFirstRowPieces);
    // The second line also carries the space when the first is only a drop cap or a lone break,
    // because the visible text begins there.
    if (!Qualifies && L->Index == 1) {
        const TLine& First = *O->Lines.front();
        Qualifies = First.HasFlag(lfDropCap) || (First.Length == 1 && LineIsBreakCode(O->CharAt(L->StartOffset - 1)));
    }
    if (!Qualifies) return 0;
    int32_t Result = EffectiveSpaceBefore(*O);
    const int32_t SetIndex = ParAttr(*O, paBorders);
    TBorderSet Set;
    if (O->Doc && GetVisibleBorderSet(SetIndex, Set)) {
        int32_t First = O->Index, Last = O->Index;
        GetParGroupRange(*O->Doc, O->Index, paBorders, First, Last);
        // Inside a border group the between border takes the place of the top border, matching the
        // choice BorderSpaceBelow makes at the lower end.
        const TBorderRecord& B = Set.Borders[First == O->Index ? bsTop : bsInside];
        if (B.Type != btNone) Result += B.Width + B.Distance;
    }
    return Result;
}

// Builds the height in twips from the base line extents, then the line spacing rule, then the
// space around the paragraph. Spacing comes last so that an exact line height does not swallow it.
// It needs freshly filled positions, because Align shifts them again on a second run.
void TLine::ComputeHeight() {
    TDoc* Doc = Par ? Par->Doc : nullptr;
    const bool DropCap = HasFlag(lfDropCap);
    if (!DropCap) {
        if (Length > 0) Align();
        // A list label may be taller than the text beside it. It is left out while this document
        // is being remeasured.
        if (LayoutEngine().RemeasuringDoc != Doc && ShowsListLabel() && !Par->NumberPar->Lines.empty()) {
            const TLine& Label = *Par->NumberPar->Lines.front();
            AboveBase = std::max(AboveBase, Label.AboveBase);
            TextAboveBase = std::max(TextAboveBase, Label.TextAboveBase);
        }
    }
    Height = LayoutToTwipsByZoom(AboveBase + BelowBase, Doc);
    if (!DropCap && Par) {
        const int32_t V = ParAttr(*Par, paLineSpacing), Rule = ParAttr(*Par, paLineRule);
        if (Rule == 0) {
            // With rule 0 a negative value is an exact height and a positive one a minimum: -300
            // gives 300 whatever the content, while 300 only raises lower lines.
            Height = V < 0 ? -V : std::max(Height, V);
        } else {
            // Otherwise the value counts in 240ths of a line, and only the text part grows: for
            // 360 and a text height of 276, 276 * 120 / 240 = 138 is added. Anything taller than
            // the text is not multiplied.
            if (V != 240) Height += MulDiv(LayoutToTwipsByZoom(TextAboveBase + BelowBase, Doc), V - 240, 240);
            Height = std::max(Height, 1);
        }
        if (Index >= Par->LineCount() - 1 || HasFlag(lfLastRowPieces))
            Height += Par->BorderSpaceBelow() + EffectiveSpaceAfter(*Par);
    }
    Height += SpaceAbove();
}

// Height and tops are rounded to pixels separately, so a line can end one pixel short of the next.
// With tops at pixels 10 and 31 and a height of 20, the result becomes 21 to close the gap.
int32_t TLine::PixelHeight() const {
    const int32_t Zoom = Par && Par->Doc ? Par->Doc->Zoom : 100;
    int32_t A = TwipsToZoomedPixels(Height, Zoom);
    if (Box && Box->Lines && !HasFlag(lfDropCap)) {
        const std::vector<TLine*>& List = *Box->Lines;
        const TLine* Next = nullptr;
        for (size_t I = size_t(BoxIndex) + 1; I < List.size(); ++I) {
            const TLine* N = List[I];
            if (!N) continue;
            Next = N;
            // Further pieces of the same row are passed over; the line below the row sets the gap.
            if (!(N->HasFlag(lfRowPiece) && !N->HasFlag(lfFirstPiece))) break;
        }
        if (Next && TwipsToZoomedPixels(Next->Top, Zoom) - TwipsToZoomedPixels(Top, Zoom) > A) ++A;
    }
    return A == 0 ? 1 : A;
}

// Moves the character positions for centred (1), right-aligned (2) or justified (3) text. The
// slack is computed from the current positions, so a centred line aligned twice moves twice: slack
// 400 shifts it by 200, and the remaining 200 by another 100.
void TLine::Align() {
    if (!Par || Length <= 0 || !XPos) return;
    TDoc* Doc = Par->Doc;
    int32_t Kind = 0;
    if (HasFlag(lfHorizontalRule)) {
        const uint8_t* D = Par->Content.Data;
        for (int32_t I = ContentStart; I + ContentItemSize <= ContentStart + ContentLength; ++I) {
            if (D[I] != 0) continue;
            if (D[I + 1] == icShape) {
                if (const TShape* S = RefTarget<TShape>(ItemValueAt(D + I))) Kind = S->Props.GetProp(916, 0);
                break;
            }
            I += ContentItemSize - 1;
        }
        // A horizontal rule takes its alignment from its shape and can be centred or
        // right-aligned, but not justified.
        if (Kind < 0 || Kind > 2) Kind = 0;
    } else {
        Kind = ParAttr(*Par, paAlignment);
    }
    if (Kind <= 0 || Kind > 3) return;
    int32_t N = Length;
    const uint8_t Last = Par->CharAt(StartOffset + N - 1);
    // The closing mark or break and the spaces before it may hang over the right limit, so they do
    // not reduce the slack.
    if (Last >= tcParMark && Last <= tcPageBreak) --N;
    while (N > 0 && Par->CharAt(StartOffset + N - 1) == ' ') --N;
    // The limit needs the same enlargement as the positions, which is the factor 16 unless the
    // layout is scaled.
    const int32_t Limit = ScaledLayout(Doc) ? TwipsToPixels(RightLimit) : TwipsToPixels(16 * RightLimit);
    const int32_t Slack = std::max(0, Limit - X(N));
    if (Kind == 1 || Kind == 2) {
        const int32_t Shift = Kind == 1 ? Slack / 2 : Slack;
        for (int32_t K = 0; K <= Length; ++K) X(K) += Shift;
        return;
    }
    // The last line of a paragraph is never stretched.
    if (Index >= Par->LineCount() - 1) return;
    int32_t Lead = 0;
    while (Lead < N && Par->CharAt(StartOffset + Lead) == ' ') ++Lead;
    int32_t Start = Lead;
    // Only the text after the last tab is stretched, since moving anything before it would pull
    // text away from its tab stop.
    for (int32_t K = N - 1; K >= Lead; --K)
        if (Par->CharAt(StartOffset + K) == tcTab) {
            Start = K + 1;
            break;
        }
    int32_t Spaces = 0;
    for (int32_t K = Start; K <= N - 2; ++K) Spaces += Par->CharAt(StartOffset + K) == ' ';
    if (Spaces <= 0) return;
    const double Per = double(Slack) / Spaces;
    const int32_t LastWidth = X(Length) - X(Length - 1);
    int32_t Count = 0, Add = 0;
    for (int32_t K = Start + 1; K <= Length - 1; ++K) {
        if (Count < Spaces && Par->CharAt(StartOffset + K - 1) == ' ') {
            ++Count;
            // Rounding the running total instead of each share makes the shares add up to the
            // slack: 10 pixels over 3 spaces give totals of 3, 7 and 10.
            Add = int32_t(std::nearbyint(Count * Per));
        }
        X(K) += Add;
    }
    // The last character keeps the width it had before the shift.
    X(Length) = X(Length - 1) + LastWidth;
}

// Sums the cached widths, which are pixels at the document's zoom, and scales the sum back to zoom
// 100 before adding the left edge. At zoom 200, 30 pixels count as 15. N is held between 0 and
// Length.
int32_t TLine::OffsetToX(int32_t N) {
    EnsureWidthCache();
    N = std::clamp(N, 0, Length);
    int64_t S = 0;
    if (Par && Par->WidthCache && N > 0) {
        const uint16_t* W = WidthEntries(*Par);
        for (int32_t K = 0; K < N; ++K) S += W[StartOffset + K];
    }
    const int32_t Zoom = Par && Par->Doc ? Par->Doc->Zoom : 100;
    if (Zoom == 100) return StartX() + int32_t(S);
    const int64_t P = S * 100;
    return StartX() + int32_t(P / Zoom + (P % Zoom >= 50 ? 1 : 0));
}

int32_t ListLabelEndX(TLine& Label) {
    Label.EnsureWidthCache();
    if (!Label.XPos || Label.Length <= 0) return Label.OffsetToX(Label.Length);
    const TDoc* Doc = Label.Par ? Label.Par->Doc : nullptr;
    const int32_t Zoom = Doc && Doc->Zoom > 0 ? Doc->Zoom : 100;
    // Taken from the layout position instead of the cached widths, so the per-character pixel
    // adjustments of the cache do not enter.
    return MulDiv(Label.X(Label.Length), LayoutZoom(Doc), Zoom) / 16;
}

int32_t TLine::XToOffset(int32_t XValue) {
    for (int32_t K = 0; K < Length; ++K) {
        const int32_t At = OffsetToX(K);
        if (At < XValue) continue;
        if (K == 0) return 0;
        // The nearer edge wins and a tie goes to the later one: between edges at 10 and 20, an x
        // of 15 gives the character edge at 20.
        return XValue - OffsetToX(K - 1) >= At - XValue ? K : K - 1;
    }
    const bool LastLine = Par && Index >= Par->LineCount() - 1;
    // Beyond the end, the last line stops before its final character, the paragraph mark; other
    // lines return their full length.
    return LastLine ? std::max(0, Length - 1) : Length;
}

// Finds the characters covered by a vertical band whose edges are in pixels at the document's
// zoom. With edges at 0, 10, 20 and 30 and zoom 100, a band from 4 to 26 gives 0 to 3. A band of
// no width gives an empty range at 0.
void TLine::ColumnRange(int32_t LeftX, int32_t RightX, int32_t& First, int32_t& Last) {
    if (LeftX > RightX) std::swap(LeftX, RightX);
    First = Last = 0;
    if (LeftX == RightX) return;
    const int32_t Zoom = Par && Par->Doc ? Par->Doc->Zoom : 100;
    auto At = [&](int32_t K) {
        const int64_t P = int64_t(OffsetToX(K)) * Zoom;
        return int32_t(P >= 0 ? (P + 50) / 100 : -((-P) / 100));
    };
    const bool LastLine = Par && Index >= Par->LineCount() - 1;
    const int32_t Usable = std::max(0, Length - (LastLine ? 1 : 0));
    First = 0;
    for (int32_t K = 1; K <= Usable; ++K) {
        if (std::abs(At(K) - LeftX) <= std::abs(At(First) - LeftX)) First = K;
        else break;
    }
    Last = First;
    while (Last < Usable && std::abs(At(Last + 1) - RightX) < std::abs(RightX - At(Last))) ++Last;
}

// Frees the position array and marks the line so that EnsureXPos can rebuild it. Without a
// document that would be impossible, and lines or paragraphs with the listed flags keep their
// positions. Returns true only if something was freed.
bool TLine::ReleaseXPos() {
    if (!XPos || !Par || XPosReleased()) return false;
    constexpr uint32_t Keeps = lfFitPicture | lfHorizontalRule | lfRowPiece | lfTopFixed | lfContinuedRow |
                               lfHiddenSectionBreak | lfDropCap | lfPainting;
    constexpr uint16_t ParKeeps = pflAuxiliary | pflHasShapes | pflAnchoredObjects | pflFlowsAround |
                                  pflHorizontalRule | pflDropCap;
    if ((Flags & Keeps) || (Par->Flags & ParKeeps) || !Par->Doc) return false;
    FreeXPos();
    Flags |= lfXPosReleased;
    return true;
}

void TLine::EnsureXPos() {
    if (!XPosReleased()) return;
    Flags &= ~uint32_t(lfXPosReleased);
    if (!Par || !Par->Doc) return;
    TDoc* Doc = Par->Doc;
    TLayoutEngine& E = LayoutEngine();
    TScratchCopy Scratch(E, *this);
    TLine& S = Scratch.Line;
    TEngineStateGuard Restore(E);
    // Stored positions are zoom-independent, so the line is rebuilt with the fixed factor 16 even
    // if the engine is currently laying out a scaled document.
    E.ScaledDoc = nullptr;
    E.ForcedLineEnd = -1;
    // Broken again from its start as line breaking broke it (the rest of the
    // paragraph in view, the same width and start format), then aligned as
    // measuring the line aligned it; the same choices give the same positions.
    auto Measure = [&](bool Remeasure) {
        E.RemeasuringDoc = Remeasure ? Doc : nullptr;
        Scratch.CopyFrom(*this);
        FillScratchLine(E, Doc, StateIndex, S, ContentStart, Remeasure ? ContentLength : Par->Content.Size - ContentStart);
    };
    Measure(false);
    // Content changed under a line that layout did not break again yet: its
    // characters measured as they stand.
    if (S.Length != Length || S.ContentLength != ContentLength) Measure(true);
    // If the line still comes out shorter, the missing characters get the last position and thus
    // no width, so that X can be read up to Length.
    if (S.Length != Length && S.XPos) {
        S.GrowXPos((Length + 2) * 4);
        for (int32_t K = S.Length + 1; K <= Length; ++K) S.X(K) = S.X(S.Length);
    }
    // The swap hands the new array over without copying, and the scratch line then frees whatever
    // this line held before.
    std::swap(XPos, S.XPos);
    S.FreeXPos();
}

// Brings the paragraph's pixel widths up to date for this line. The buffer is rebuilt when the
// paragraph's length changes and all lines become invalid when the zoom changes; otherwise
// lfWidthCacheValid decides, so it has to be cleared when text changes without changing length.
void TLine::EnsureWidthCache() {
    EnsureXPos();
    if (!Par || !XPos) return;
    TPar& P = *Par;
    TDoc* Doc = P.Doc;
    const int32_t Zoom = Doc && Doc->Zoom > 0 ? Doc->Zoom : 100, LZoom = LayoutZoom(Doc);
    const int32_t Key = Zoom + 65536 * LZoom;
    const int32_t Need = 2 * P.Length() + 4;
    bool Fresh = false;
    if (!P.WidthCache || P.WidthCache->Size != Need) {
        if (!P.WidthCache) P.WidthCache = std::make_unique<TMemory>();
        P.WidthCache->SetSize(Need);
        std::memset(P.WidthCache->Data, 0, size_t(Need));
        Fresh = true;
    }
    int32_t Stored;
    std::memcpy(&Stored, P.WidthCache->Data, 4);
    if (Fresh || Stored != Key) {
        std::memcpy(P.WidthCache->Data, &Key, 4);
        for (TLine* L : P.Lines) L->Flags &= ~uint32_t(lfWidthCacheValid);
        // Cleared separately because this line need not be in the paragraph's own list.
        Flags &= ~uint32_t(lfWidthCacheValid);
    }
    if (HasFlag(lfWidthCacheValid) || Length <= 0) return;
    TLayoutEngine& E = LayoutEngine();
    TScratchCopy Scratch(E, *this);
    TLine& S = Scratch.Line;
    {
        TEngineStateGuard Restore(E);
        // This time the line is measured at the document's zoom, which yields the advance each
        // character really has on screen. The engine state is given back at the end of the block;
        // Advances stays for the loop below.
        E.RemeasuringDoc = Doc;
        E.ScaledDoc = Doc;
        FillScratchLine(E, Doc, StateIndex, S, ContentStart, ContentLength);
        E.Advances.resize(size_t(std::max(Length, 1)));
        for (int32_t K = 0; K < Length; ++K)
            E.Advances[size_t(K)] = uint16_t(K + 1 <= S.Length ? S.X(K + 1) - S.X(K) : 0);
    }
    uint16_t* W = WidthEntries(P);
    int32_t F = 0;
    for (int32_t I = 0; I <= Length; ++I) {
        // The ideal position on screen: dividing by 16 * 100 undoes the enlargement and the
        // percentage. Starting from it for each character keeps rounding errors from adding up.
        const int64_t H = int64_t(X(I)) * LZoom;
        int32_t L = int32_t(H / 1600);
        // At the line start and after a tab there is no advance to fit, so the position is just
        // rounded, with an exact half going down.
        if (I == 0 || P.CharAt(StartOffset + I - 1) == tcTab) {
            if (H % 1600 > 800) ++L;
        } else {
            const int32_t N = E.Advances[size_t(I - 1)];
            const int32_t A = L - F;
            // Fits the ideal cell to the real advance by one pixel. For a cell from 10 to 18 and
            // an advance of 7, the start moves to 11, the previous character takes the spare pixel
            // and the width is 7. For an advance of 9 the end moves to 19 and the width is 9.
            if (N < A) {
                ++F;
                if (I > 1 && StartOffset + I - 2 < P.Length()) ++W[StartOffset + I - 2];
            } else if (N > A) {
                ++L;
            }
        }
        if (I > 0 && StartOffset + I - 1 < P.Length()) W[StartOffset + I - 1] = uint16_t(L - F);
        F = L;
    }
    Flags |= lfWidthCacheValid;
}

} // namespace qv
