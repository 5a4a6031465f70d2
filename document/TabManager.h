#pragma once
// Tab stops packed into 32-bit values, tab lists, and the program-wide table of
// interned tab lists that paragraph formats refer to by index (attribute paTabs).
// Entry 0 of the manager is the working table: the stops of the paragraph that
// was prepared last, its own stops followed by the default stops.
#include "document/Forward.h"

#include <cstdint>
#include <vector>

namespace qv {

enum TTabKind : uint8_t { tkLeft = 0, tkCenter = 1, tkRight = 2, tkDecimal = 3, tkBar = 4, tkList = 6 };
enum TTabLeader : uint8_t { tlNone = 0, tlDots = 1, tlHyphens = 2, tlUnderline = 3 };

constexpr int32_t MinTabPosition = 15;
constexpr int32_t MaxTabPosition = 0xFFFFFF;
constexpr int32_t MaxTabStops = 50;
// The widest line a paragraph can have, 22 inches: default stops end there.
constexpr int32_t TabLineLimit = 31680;

struct TTabStop {
    int32_t Position = 0;
    uint8_t Kind = tkLeft;
    uint8_t Leader = tlNone;
};

// Positions below 16 become 15; positions beyond 24 bits are clamped to the largest.
uint32_t PackTabStop(int32_t Position, uint8_t Kind, uint8_t Leader);
TTabStop UnpackTabStop(uint32_t Value);
inline int32_t TabStopPosition(uint32_t Value) { return int32_t(Value & 0xFFFFFF); }
inline uint8_t TabStopKind(uint32_t Value) { return uint8_t((Value >> 24) & 0xF); }

class TTabTable {
public:
    std::vector<uint32_t> Stops;

    int32_t Count() const { return int32_t(Stops.size()); }
    // The first stop in table order that is not a bar tab and lies beyond X (or at
    // X when IncludeX); a left stop at the largest position when there is none.
    uint32_t NextStop(int32_t X, bool IncludeX) const;
};

int32_t TabListIndexOf(const TTabTable& List, int32_t Position);
inline bool TabListHasStop(const TTabTable& List, int32_t Position) { return TabListIndexOf(List, Position) >= 0; }
// Appends the stop unless the list is full or holds the same packed value.
void TabListAddStop(TTabTable& List, uint32_t Packed);
void TabListDeleteStop(TTabTable& List, int32_t Position);
void TabListSort(TTabTable& List);

class TTabManager {
public:
    TTabManager();

    // Entry 0 is the working table; interned lists from 1 up. Never shrinks, so an
    // index stays valid for every document and the undo history.
    std::vector<TTabTable> Tables;

    // 0 for an empty list; else the index of an equal interned list, added when new.
    int32_t InternTabList(const TTabTable& List);
    // The interned list of an index; nullptr for 0 and for indexes it never gave.
    const TTabTable* TabList(int32_t Index) const;
    // Fills the working table for the paragraph (its own stops, then the defaults).
    void PrepareForPar(const TPar& Par);
    const TTabTable& WorkingTable() const { return Tables[0]; }
    // The working table no longer matches any paragraph (tab or page settings changed).
    void ForgetCurrentTabSet();

private:
    int32_t FCachedTabSet;
    int32_t FCachedDefaultTab = 0;
};

// The program's tab manager (made on first use).
TTabManager& TabManager();

// Snapping of dragged ruler positions to the unit grid or to a nearby candidate.
// Unset candidates (0x80000000) are skipped.
int32_t SnapRulerPosition(int32_t Position, int32_t ExtraCandidate, const std::vector<int32_t>& Candidates,
                          bool HonourAlt);

} // namespace qv
