#pragma once
// The table insert marker: the small bar at a row's top edge or at a column
// boundary that inserts a row or a column when clicked. The window's hit test
// finds it, the document keeps the one shown (hover) and the one acted on.
#include <cstdint>

namespace qv {

class TTableRow;

enum TInsertMarkerKind : int32_t { imNone = 0, imRow = 1, imColumn = 2 };

struct TTableInsertMarker {
    int32_t Kind = imNone;
    int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;   // view pixels
    int32_t TablePar = 0;           // first paragraph of the table (filled before acting)
    TTableRow* Row = nullptr;       // the row before which a row goes (filled before acting)
    TTableRow* RowHit = nullptr;    // the row whose top edge was hit; nil below the last row
    int32_t Width = 0;              // marker below the last row: widest row extent + 2
    int32_t Boundary = 0;           // column marker: twips from the table's left

    // Markers are compared whole: a change of any field is a change of the marker.
    bool operator==(const TTableInsertMarker& Other) const {
        return Kind == Other.Kind && Left == Other.Left && Top == Other.Top && Right == Other.Right &&
               Bottom == Other.Bottom && TablePar == Other.TablePar && Row == Other.Row && RowHit == Other.RowHit &&
               Width == Other.Width && Boundary == Other.Boundary;
    }
    bool operator!=(const TTableInsertMarker& Other) const { return !(*this == Other); }
};

} // namespace qv
