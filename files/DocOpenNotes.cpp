// The part of the note-reference repair that turns runs in the note reference
// styles back into note structure: a styled run beside a note reference field
// belongs to that note; any other styled run is a note's own mark in its note
// story and gets the field that holds such a mark.
#include "files/DocOpenNotes.h"

#include "document/ContentStream.h"
#include "document/Doc.h"
#include "document/Fields.h"
#include "document/Formats.h"
#include "document/Par.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace qv {

namespace {

struct TNoteRunItem {
    int32_t Byte;      // where the item (or text run) starts in the content stream
    uint8_t Code;      // item code; 255 for text
    int32_t Value;
};

constexpr uint8_t NoteRunText = 255;

std::vector<TNoteRunItem> NoteRunItemsOf(const TPar& P) {
    std::vector<TNoteRunItem> Items;
    const uint8_t* D = P.Content.Data;
    for (int32_t I = 0; I < P.Content.Size;) {
        if (D[I] != 0) {
            Items.push_back({I, NoteRunText, 0});
            I += FindZeroByte(D + I, P.Content.Size - I);
            continue;
        }
        if (ItemCutShort(P.Content.Size - I)) break;
        const uint8_t Code = D[I + 1];
        // Position items are text too: they stand for a character.
        Items.push_back({I, IsPositionCode(Code) && Code != icFieldStart && Code != icFieldEnd ? NoteRunText : Code,
                         ItemValueAt(D + I)});
        if (Items.back().Code == NoteRunText) Items.back().Value = Code == icSpecialChar ? ItemValueAt(D + I) : -1;
        I += ContentItemSize;
    }
    return Items;
}

bool IsNoteFieldStart(const TNoteRunItem& Item, uint8_t Kind) {
    if (Item.Code != icFieldStart) return false;
    const TField* F = FieldOfRef(Item.Value);
    return F && F->Kind == Kind;
}

struct TNoteRunInsert {
    int32_t Byte;
    uint8_t Code;
    int32_t Value;
    int32_t Order;   // at one byte, lower first
};

} // namespace

bool StyleSuperscriptNoteMark(TPar& P, int32_t Style) {
    const std::vector<TNoteRunItem> Items = NoteRunItemsOf(P);
    bool Bookmark = false;
    for (const TNoteRunItem& It : Items)
        if (IsNoteFieldStart(It, fkBookmark)) Bookmark = true;
    if (!Bookmark) return false;
    size_t First = 0;
    while (First < Items.size() && !(Items[First].Code == csScript && Items[First].Value == 1)) ++First;
    size_t End = First + 1;
    while (End < Items.size() && !(Items[End].Code == csScript && Items[End].Value != 1)) ++End;
    if (First >= Items.size() || End >= Items.size()) return false;
    InsertContentItem(P.Content, Items[End].Byte, csCharStyle, -1);
    InsertContentItem(P.Content, Items[First].Byte, csCharStyle, Style);
    P.ContentChanged();
    return true;
}

void TieNoteReferenceRuns(TDoc& Doc, int32_t FootnoteStyle, int32_t EndnoteStyle) {
    auto IsNoteStyle = [&](int32_t Value) {
        return Value != UnsetInt32 && Value >= 0 && (Value == FootnoteStyle || Value == EndnoteStyle);
    };
    bool AnyField = false;
    for (auto& Owned : Doc.Pars) {
        TPar& P = *Owned;
        const std::vector<TNoteRunItem> Items = NoteRunItemsOf(P);
        std::vector<TNoteRunInsert> Inserts;
        std::vector<int32_t> Removed;   // bytes of field-end items moved elsewhere
        for (size_t I = 0; I < Items.size(); ++I) {
            if (Items[I].Code != csCharStyle || !IsNoteStyle(Items[I].Value)) continue;
            const int32_t Style = Items[I].Value;
            // A note field whose start stands among the items right before the style
            // item, or right after it before any text, owns the run already.
            const TField* Tied = nullptr;
            for (size_t Before = I; !Tied && Before > 0 && Items[Before - 1].Code != NoteRunText; --Before)
                if (IsNoteFieldStart(Items[Before - 1], fkNoteRef) || IsNoteFieldStart(Items[Before - 1], fkNoteNumber))
                    Tied = FieldOfRef(Items[Before - 1].Value);
            for (size_t After = I + 1; !Tied && After < Items.size() && Items[After].Code != NoteRunText; ++After)
                if (IsNoteFieldStart(Items[After], fkNoteRef) || IsNoteFieldStart(Items[After], fkNoteNumber))
                    Tied = FieldOfRef(Items[After].Value);
            // The run: up to the next style item of another value, or a field start or
            // end (other than the owning note's own).
            size_t RunEnd = I + 1;
            while (RunEnd < Items.size()) {
                const TNoteRunItem& It = Items[RunEnd];
                if (It.Code == csCharStyle && It.Value != Style) break;
                if ((It.Code == icFieldStart || It.Code == icFieldEnd) && !(Tied && FieldOfRef(It.Value) == Tied)) break;
                ++RunEnd;
            }
            if (Tied) {
                // The note's end goes behind the styled run when it stands inside it.
                const int32_t RunEndByte = RunEnd < Items.size() ? Items[RunEnd].Byte : P.Content.Size;
                for (size_t E = I + 1; E < RunEnd; ++E)
                    if (Items[E].Code == icFieldEnd && FieldOfRef(Items[E].Value) == Tied) {
                        Removed.push_back(Items[E].Byte);
                        Inserts.push_back({RunEndByte, icFieldEnd, Items[E].Value, 0});
                    }
            } else {
                bool HasText = false, AutoMark = false;
                for (size_t T = I + 1; T < RunEnd; ++T)
                    if (Items[T].Code == NoteRunText) {
                        HasText = true;
                        if (Items[T].Value == tcAutoNoteNumber) AutoMark = true;
                    }
                if (HasText) {
                    // The mark of a note numbered automatically starts at its superscript,
                    // but not in front of a field mark: a note's own mark stays inside
                    // the note's text.
                    int32_t StartByte = Items[I].Byte;
                    if (AutoMark)
                        for (size_t S = I; S > 0 && Items[S - 1].Code != NoteRunText && !IsFieldMarkCode(Items[S - 1].Code); --S)
                            if (Items[S - 1].Code == csScript && Items[S - 1].Value == 1) StartByte = Items[S - 1].Byte;
                    const int32_t EndByte = RunEnd < Items.size() ? Items[RunEnd].Byte : P.Content.Size;
                    TField* Number = Doc.AddField(fkNoteNumber);
                    Inserts.push_back({StartByte, icFieldStart, Number->Ref(), 1});
                    Inserts.push_back({EndByte, icFieldEnd, Number->Ref(), 0});
                    AnyField = true;
                }
            }
            // Later style items of the same run belong to it.
            I = RunEnd - 1;
        }
        if (Inserts.empty()) continue;
        // From the back, so that earlier byte positions stay valid.
        std::vector<std::pair<int32_t, int32_t>> Edits;   // byte, index into Inserts (-1 - k: removal k)
        for (size_t K = 0; K < Inserts.size(); ++K) Edits.emplace_back(Inserts[K].Byte, int32_t(K));
        for (size_t K = 0; K < Removed.size(); ++K) Edits.emplace_back(Removed[K], -1 - int32_t(K));
        std::stable_sort(Edits.begin(), Edits.end(), [&](const auto& A, const auto& B) {
            if (A.first != B.first) return A.first > B.first;
            // At one byte: a removal first (it names the item there), then the inserts
            // that must end up last, since each insert goes in front of the one before.
            const int32_t OA = A.second < 0 ? INT32_MAX : Inserts[size_t(A.second)].Order;
            const int32_t OB = B.second < 0 ? INT32_MAX : Inserts[size_t(B.second)].Order;
            return OA > OB;
        });
        for (const auto& [Byte, Which] : Edits) {
            if (Which < 0) P.Content.Delete(Byte, ContentItemSize);
            else InsertContentItem(P.Content, Byte, Inserts[size_t(Which)].Code, Inserts[size_t(Which)].Value);
        }
        P.ContentChanged();
    }
    if (AnyField) Doc.SetSwitch(dsFieldIndexStale, true);
}

} // namespace qv
