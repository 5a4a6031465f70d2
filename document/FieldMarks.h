#pragma once
// Keeping field marks alive while the editing primitives replace text: the marks
// of the replaced span are taken out before the span goes (or before content goes
// in at a point) and put back once the new content is in place. Fields that lie
// wholly inside a replaced span go with it; fields that reach out of it survive.
#include "document/DocPos.h"

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace qv {

class TDoc;
class TField;

// State switch: a field spanning exactly the replaced range encloses the new
// content (a link's shown text typed over its old text).
constexpr uint8_t dsFieldEnclosesReplacement = 86;

// One mark taken out: its field, which mark and where it stood.
struct TDetachedMark {
    TField* Field;
    bool StartMark;
    TDocPos At;
    int32_t Rank;   // among the field marks standing at At
};

// The marks of one replacement, from the detach to the matching reattach. Each
// replacement holds its own list, so a replacement may run inside another.
struct TDetachedMarks {
    TDocPos From{}, To{};   // the span as scanned (To moved off a paragraph end)
    bool Insertion = false;
    std::vector<TDetachedMark> Marks;
    // The field index was current and these are the marks of the span's
    // paragraphs, in order, before any was taken out: when the marks come back
    // in the same order, only their offsets changed and the index is kept
    // instead of being rebuilt over the whole document.
    struct TKeptOrder {
        bool Valid = false;
        int32_t ParCount = 0;
        size_t FieldCount = 0;
        std::vector<std::vector<std::pair<const TField*, bool>>> Pars;   // from From.Par on
    } IndexOrder;
};

// Takes out, as undo steps of the open operation, the marks of the span From..To
// that must survive its removal (Insertion: content is about to go in at From =
// To) and removes the fields that lie wholly inside it. EndsOnly keeps only the
// end marks of fields that start before the span.
// KeepIndexOrder: the caller only removes text between the detach and the
// reattach (no content of its own goes in), so marks that come back in their
// order may keep the field index current instead of having it rebuilt.
TDetachedMarks DetachFieldMarks(TDoc& Doc, const TDocPos& From, const TDocPos& To, bool Insertion,
                                bool EndsOnly = false, bool KeepIndexOrder = false);

// Puts the marks back once the new content spans Start..End: marks that stood at
// the old start go to Start, all others to End (after the marks already there).
// An end mark never becomes the first thing of a paragraph. Marks taken out for
// an insertion go back in the order they stood in, so that no two fields cross.
// Empties the list.
void ReattachFieldMarks(TDoc& Doc, TDetachedMarks& Marks, const TDocPos& Start, const TDocPos& End);

// The fields whose start mark lies from From to To (both included), in document
// order: a binary search in the field index (rebuilt first when stale), so an
// edit that asks pays for the fields near it, not for every field.
std::vector<TField*> FieldsStartingBetween(TDoc& Doc, const TDocPos& From, const TDocPos& To);

} // namespace qv
