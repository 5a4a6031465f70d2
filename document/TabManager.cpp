/*
 * Stores tab stops as single 32-bit values, interns lists of them and works out the stops that
 * apply to a paragraph. Interned lists are found by index, while entry 0 of the manager's tables
 * is rewritten by PrepareForPar, which copies the paragraph's own stops and then continues with
 * default stops up to the line limit. The tab set and default width of the last preparation are
 * remembered, and a match skips the rebuild until ForgetCurrentTabSet is called. NextStop returns
 * the first match in list order, so stops have to be in ascending order for it to give the nearest
 * one. Ruler snapping at the end shares no state with the tables.
 */
#include "document/TabManager.h"

#include "document/Doc.h"
#include "document/Formats.h"
#include "document/Par.h"
#include "foundation/Units.h"
#include "platform/OsServices.h"
#include "platform/Types.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace qv {

namespace {
// Marks the cache as holding nothing. PrepareForPar tests for it before comparing tab sets, so the
// next call rebuilds the table.
constexpr int32_t UnsetTabSet = 0x8000;
constexpr int VirtualKeyAlt = 0x12;

void AddTabStopLimited(TTabTable& List, uint32_t Packed, int32_t Limit) {
    if (List.Count() >= Limit) return;
    if (TabStopPosition(Packed) < MinTabPosition) Packed = (Packed & 0xFF000000u) | uint32_t(MinTabPosition);
    // The whole packed value is compared, so two stops at one position with different kinds or
    // leaders both stay.
    if (std::find(List.Stops.begin(), List.Stops.end(), Packed) != List.Stops.end()) return;
    List.Stops.push_back(Packed);
}

// A document's default tab width as the preparation can use it: a width of 0 or
// below would never reach the line's end.
int32_t UsableDefaultTab(int32_t Width) { return std::clamp(Width, MinTabPosition, TabLineLimit); }
} // namespace

uint32_t PackTabStop(int32_t Position, uint8_t Kind, uint8_t Leader) {
    const int32_t P = Position < 16 ? MinTabPosition : std::min(Position, MaxTabPosition);
    // Bits 0 to 23 hold the position, 24 to 27 the kind and 28 to 31 the leader. Position 720
    // (0x2D0) with kind 2 and leader 1 packs to 0x120002D0.
    return uint32_t(P) | (uint32_t(Kind & 0xF) << 24) | (uint32_t(Leader & 0xF) << 28);
}

TTabStop UnpackTabStop(uint32_t Value) {
    return TTabStop{TabStopPosition(Value), TabStopKind(Value), uint8_t(Value >> 28)};
}

uint32_t TTabTable::NextStop(int32_t X, bool IncludeX) const {
    for (uint32_t S : Stops) {
        if (TabStopKind(S) == tkBar) continue;
        const int32_t P = TabStopPosition(S);
        if (P > X || (IncludeX && P == X)) return S;
    }
    return PackTabStop(MaxTabPosition, tkLeft, tlNone);
}

int32_t TabListIndexOf(const TTabTable& List, int32_t Position) {
    // Searching from the end finds the stop added last when several share the position, so
    // TabListDeleteStop removes that one and leaves the others.
    for (int32_t I = List.Count() - 1; I >= 0; --I)
        if (TabStopPosition(List.Stops[size_t(I)]) == Position) return I;
    return -1;
}

void TabListAddStop(TTabTable& List, uint32_t Packed) { AddTabStopLimited(List, Packed, MaxTabStops); }

void TabListDeleteStop(TTabTable& List, int32_t Position) {
    const int32_t I = TabListIndexOf(List, Position);
    if (I >= 0) List.Stops.erase(List.Stops.begin() + I);
}

void TabListSort(TTabTable& List) {
    // A stable sort keeps stops at the same position in the order they were added, on which the
    // backward search of TabListIndexOf depends.
    std::stable_sort(List.Stops.begin(), List.Stops.end(),
                     [](uint32_t A, uint32_t B) { return TabStopPosition(A) < TabStopPosition(B); });
}

TTabManager::TTabManager() : Tables(1), FCachedTabSet(UnsetTabSet) {}

int32_t TTabManager::InternTabList(const TTabTable& List) {
    if (List.Stops.empty()) return 0;
    // Starts at 1 because entry 0 is the changing working table. Lists are equal only if their
    // stops come in the same order. Adding a list may move the storage of Tables, which ends
    // earlier pointers from TabList and references from WorkingTable.
    for (size_t I = 1; I < Tables.size(); ++I)
        if (Tables[I].Stops == List.Stops) return int32_t(I);
    Tables.push_back(List);
    return int32_t(Tables.size() - 1);
}

const TTabTable* TTabManager::TabList(int32_t Index) const {
    return Index > 0 && Index < int32_t(Tables.size()) ? &Tables[size_t(Index)] : nullptr;
}

void TTabManager::ForgetCurrentTabSet() { FCachedTabSet = UnsetTabSet; }

void TTabManager::PrepareForPar(const TPar& Par) {
    int32_t TabSet = GetParFormatField(Par.ParFormat, paTabs);
    if (TabSet == UnsetInt32) TabSet = 0;
    const int32_t DefaultTab = UsableDefaultTab(Par.Doc ? Par.Doc->DefaultTab : 720);
    if (FCachedTabSet != UnsetTabSet && FCachedTabSet == TabSet && FCachedDefaultTab == DefaultTab) return;

    TTabTable& Work = Tables[0];
    Work.Stops.clear();
    FCachedTabSet = TabSet;
    FCachedDefaultTab = DefaultTab;

    int32_t RightIndent = GetParFormatField(Par.ParFormat, paRightIndent);
    if (RightIndent == UnsetInt32) RightIndent = 0;
    const int32_t Limit = TabLineLimit - RightIndent;
    // The working table is not bound by the limit of a user's list.
    const int32_t NoLimit = 0x7FFFFFFF;

    int32_t C = 0;
    if (const TTabTable* Own = TabList(TabSet)) {
        for (uint32_t S : Own->Stops) {
            if (TabStopKind(S) == tkBar) continue;
            // The first stop is taken even beyond the limit, as long as the table is still empty;
            // later ones there end the copying.
            if (TabStopPosition(S) >= Limit && !Work.Stops.empty()) break;
            AddTabStopLimited(Work, S, NoLimit);
            C = TabStopPosition(S);
        }
    }
    const int64_t D = DefaultTab;
    for (;;) {
        // Gives the next multiple of D above C. With D = 720, C = 1000 leads to 1440, and C = 1440
        // leads to 2160.
        const int64_t Next = D * ((int64_t(C) + D) / D);
        if (!Work.Stops.empty() && Next > Limit) break;
        if (Next > MaxTabPosition) break;
        AddTabStopLimited(Work, PackTabStop(int32_t(Next), tkLeft, tlNone), NoLimit);
        C = int32_t(Next);
    }
}

TTabManager& TabManager() {
    static TTabManager Manager;
    return Manager;
}

int32_t SnapRulerPosition(int32_t Position, int32_t ExtraCandidate, const std::vector<int32_t>& Candidates,
                          bool HonourAlt) {
    if (HonourAlt && IsVirtualKeyDown(VirtualKeyAlt)) return Position;
    // Major ruler step in twips and its subdivisions, per unit.
    double Major;
    int32_t Parts;
    switch (MeasureUnit()) {
    case 0: Major = 1440.0 / 2.54; Parts = 4; break;          // 1 cm in 4
    case 1: Major = 1440.0; Parts = 8; break;                  // 1 inch in 8
    case 2: Major = 36 * 20.0; Parts = 6; break;               // 36 pt in 6
    case 3: Major = 6 * 240.0; Parts = 6; break;               // 6 pi in 6
    default: Major = 20 * 1440.0 / 25.4; Parts = 10; break;    // 20 mm in 10
    }
    // The grid is half a subdivision: for inches 1440 / 8 / 2 = 90 twips, so position 1000 rounds
    // to 990 on the grid.
    const double Step = Major / Parts / 2;
    const int32_t OnGrid = int32_t(std::lround(std::round(Position / Step) * Step));
    const int32_t Snapped = HundredthsUnitToTwips(TwipsToHundredthsUnit(OnGrid));

    bool Found = false;
    int32_t Best = 0;
    int64_t BestDistance = 0;
    auto Consider = [&](int32_t Candidate) {
        if (Candidate == UnsetInt32) return;
        const int64_t Distance = std::llabs(int64_t(Candidate) - Position);
        if (!Found || Distance < BestDistance) {
            Found = true;
            Best = Candidate;
            BestDistance = Distance;
        }
    };
    Consider(ExtraCandidate);
    for (int32_t C : Candidates) Consider(C);
    // A candidate has to be closer than 96 twips and strictly closer than the grid position; a tie
    // goes to the grid. Between equally near candidates the first one considered wins, so
    // ExtraCandidate comes before the list.
    if (Found && BestDistance < 96 && BestDistance < std::llabs(int64_t(Snapped) - Position)) return Best;
    return Snapped;
}

} // namespace qv
