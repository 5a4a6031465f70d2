// What commands, panes and edits ask of the document about the selection: where it
// lies, which ranges make up a story, and which formats are in force there.
#include "document/Doc.h"

#include "document/ContentStream.h"
#include "document/Fields.h"
#include "document/Par.h"
#include "document/Shape.h"
#include "document/Styles.h"
#include "document/TemplateStyles.h"
#include "foundation/Constants.h"

#include <algorithm>

namespace qv {

// ---------------------------------------------------------------------------
// Stories and ranges

TDocRange TDoc::GetAllParsRange() const {
    TDocRange R;
    // Ranges here run from paragraph 0, offset 0 to an end offset equal to the last paragraph's
    // length, which is one past its last character.
    RangeFromOffsets(0, 0, ParCount() - 1, ParLength(ParCount() - 1), R);
    return R;
}

TDocRange TDoc::GetMainTextRange() const {
    TDocRange R;
    const int32_t Last = LastParOfStory(stMain);
    // Starting at paragraph 0 relies on the main story coming first in the paragraph list.
    RangeFromOffsets(0, 0, Last, ParLength(Last), R);
    return R;
}

// Returns an empty-initialised range when no header or footer is being edited, so callers test
// EditedHeaderFooter first, as the other range methods here do.
TDocRange TDoc::GetEditedHeaderFooterRange() {
    TDocRange R{};
    if (EditedHeaderFooter) GetFieldRange(*EditedHeaderFooter, R);
    return R;
}

TDocRange TDoc::GetCurrentStoryRange() {
    // An open header or footer wins over the caret: its field range is the story, whatever
    // paragraph Caret.Par names.
    if (EditedHeaderFooter) return GetEditedHeaderFooterRange();
    const int32_t Story = StoryOfPar(Caret.Par);
    TDocRange R;
    RangeFromOffsets(FirstParOfStory(Story), 0, LastParOfStory(Story), ParLength(LastParOfStory(Story)), R);
    return R;
}

// One unbroken range from paragraph 0 to the end of the endnotes. GetTextStoriesFragment covers
// the text story by story instead.
TDocRange TDoc::GetTextStoriesRange() {
    if (EditedHeaderFooter) return GetEditedHeaderFooterRange();
    TDocRange R;
    const int32_t Last = LastParOfStory(stEndnotes);
    RangeFromOffsets(0, 0, Last, ParLength(Last), R);
    return R;
}

void TDoc::GetTextStoriesFragment(TCompoundFragment& Fragment) {
    // The caller may hand in a used fragment, so its old ranges go first.
    Fragment.SetRangeCount(0);
    if (EditedHeaderFooter) {
        const TDocRange R = GetEditedHeaderFooterRange();
        Fragment.InsertRange(0, R);
        return;
    }
    for (int32_t S = stMain; S <= stEndnotes; ++S) {
        // An empty story has no first or last paragraph to build a range from, so it adds none.
        // The fragment can therefore hold fewer ranges than there are stories.
        if (StoryParCounts[size_t(S)] == 0) continue;
        TDocRange R;
        RangeFromOffsets(FirstParOfStory(S), 0, LastParOfStory(S), ParLength(LastParOfStory(S)), R);
        Fragment.InsertRange(Fragment.RangeCount(), R);
    }
    if (Fragment.RangeCount() == 0) Fragment.Clear();
}

// Without a selection the answer is the whole caret paragraph, not an empty range at the caret.
// Callers such as SelectionHasHeadings then have text to examine in both cases.
TPooledFragment TDoc::SelectionOrCaretPar() const {
    if (HasSelection()) return TPooledFragment(CloneFragment(*Selection));
    TPooledFragment F(AcquireFragment());
    F->SetSingleRange(Caret.Par, 0, Caret.Par, ParLength(Caret.Par));
    return F;
}

// Takes the start of range 0, so with several ranges the others play no part.
int32_t TDoc::FirstSelectedPar() const { return HasSelection() ? Selection->GetRange(0)->Start.Par : Caret.Par; }

// Compares the story at the start of each range; where a range ends is not looked at. If a later
// range starts in another story, the low byte becomes 255 to mean mixed: a first story of 2 gives
// (2 & ~0xFF) | 255 = 255.
int32_t TDoc::SelectionStory() const {
    if (!HasSelection()) return StoryOfPar(Caret.Par);
    const int32_t Story = StoryOfPar(Selection->GetRange(0)->Start.Par);
    for (int32_t I = 1; I < Selection->RangeCount(); ++I)
        if (StoryOfPar(Selection->GetRange(I)->Start.Par) != Story) return (Story & ~0xFF) | 255;
    return Story;
}

// ---------------------------------------------------------------------------
// Content queries

bool TDoc::FragmentHasHeadings(const TCompoundFragment& Fragment) const {
    for (int32_t I = 0; I < Fragment.RangeCount(); ++I) {
        const TDocRange& R = *Fragment.GetRange(I);
        // The test against ParCount() stops a range that reaches past the last paragraph from
        // indexing beyond Pars.
        for (int32_t P = R.Start.Par; P <= R.End.Par && P < ParCount(); ++P) {
            const TStyle* S = Pars[size_t(P)]->Style();
            // Built-in style ids 1 to 9 count as headings. A paragraph without a style gets -1 and
            // fails the test.
            if (const int32_t Id = S ? BuiltInIdOfStyle(*S) : -1; Id >= 1 && Id <= 9) return true;
        }
    }
    return false;
}

// The pooled fragment is a temporary that lives until the whole expression ends, so the reference
// passed on stays valid during the call.
bool TDoc::SelectionHasHeadings() const { return FragmentHasHeadings(*SelectionOrCaretPar()); }

// True when the range takes only part of a table row. A range inside one cell cuts nothing;
// otherwise a start behind its row's start, or an end before its row's end, is a cut. Whole rows,
// and text outside tables, give false.
bool TDoc::RangeCutsTableRow(const TDocRange& Range) const {
    TDocRange Cell;
    if (IsTablePar(Range.Start.Par)) {
        GetCellRange(Range.Start.Par, Cell);
        // The comparison is strict: a range that reaches the cell's end no longer counts as inside
        // the cell and goes on to the row tests.
        if (Range.End.Par <= Cell.End.Par && ComparePos(Range.End, Cell.End) < 0) return false;
    }
    TDocRange Row;
    if (IsTablePar(Range.Start.Par)) {
        GetRowRange(Range.Start.Par, Row);
        if (ComparePos(Range.Start, Row.Start) > 0) return true;
    }
    if (IsTablePar(Range.End.Par)) {
        GetRowRange(Range.End.Par, Row);
        if (ComparePos(Range.End, Row.End) < 0) return true;
    }
    return false;
}

// True when the range touches a note's text field including the field's last character. Selecting
// some words inside a note is not enough.
bool TDoc::RangeOverlapsNoteField(const TDocRange& Range) {
    auto InNotes = [this](int32_t P) {
        const int32_t S = StoryOfPar(P);
        return S == stFootnotes || S == stEndnotes;
    };
    // A cheap test of the two ends comes first, so text outside the notes does not pay for
    // rebuilding the field index.
    if (!InNotes(Range.Start.Par) && !InNotes(Range.End.Par)) return false;
    RebuildFieldIndex();
    for (const auto& F : Fields) {
        if (F->Kind != fkNoteText) continue;
        TDocRange Last;
        // Picks the character just before the field's end: with an end offset of 12 it is the one
        // at 11, and a range over 0 to 5 misses it. The max keeps the offset from going negative
        // when the field ends at 0.
        CharRangeAt(F->Range.End.Par, std::max(0, F->Range.End.Offset - 1), Last);
        if (IntersectRanges(nullptr, Range, Last) && IntersectRanges(nullptr, Range, F->Range)) return true;
    }
    return false;
}

bool TDoc::SelectionOverlapsNoteField() {
    if (!HasSelection()) return false;
    for (int32_t I = 0; I < Selection->RangeCount(); ++I)
        if (RangeOverlapsNoteField(*Selection->GetRange(I))) return true;
    return false;
}

// Only the start of each range decides, and one range starting in a footnote or endnote is enough.
bool TDoc::SelectionInNotes() const {
    auto InNotes = [this](int32_t P) {
        const int32_t S = StoryOfPar(P);
        return S == stFootnotes || S == stEndnotes;
    };
    if (!HasSelection()) return InNotes(Caret.Par);
    for (int32_t I = 0; I < Selection->RangeCount(); ++I)
        if (InNotes(Selection->GetRange(I)->Start.Par)) return true;
    return false;
}

bool TDoc::IsNoteTextEnd(const TDocPos& Pos) {
    // With no footnotes and no endnotes there can be no note text, so the field search is skipped.
    if (StoryParCounts[stFootnotes] == 0 && StoryParCounts[stEndnotes] == 0) return false;
    TDocRange R;
    if (!FindFieldAt(Pos, &R, 255, fkNoteText)) return false;
    // Exactly one character may remain between Pos and the field's end. For a field ending at
    // offset 8 only offset 7 qualifies, not 8 itself.
    return R.End.Par == Pos.Par && R.End.Offset == Pos.Offset + 1;
}

bool TDoc::RangeOverlapsBookmark(const TDocRange& Range) {
    RebuildFieldIndex();
    for (const TField* B : Bookmarks) {
        // A bookmark inside one paragraph is ignored; only those spanning several paragraphs
        // count.
        if (B->Range.Start.Par == B->Range.End.Par) continue;
        if (!IntersectRanges(nullptr, Range, B->Range)) continue;
        // The range must reach the bookmark's first or last paragraph. For a bookmark over
        // paragraphs 3 to 7, a range within 4 to 6 gives false, while one over 5 to 7 gives true.
        if (Range.Start.Par <= B->Range.Start.Par || Range.End.Par >= B->Range.End.Par) return true;
    }
    return false;
}

// Each end passes if it lies at a paragraph's start or end, or has a separator on either side.
// With the space as a separator, 0 to 3 in "one two" passes, but 1 to 3 fails because neither "o"
// nor "n" separates words.
bool TDoc::RangeIsWholeWords(const TDocRange& Range) {
    if (IsRangeEmpty(Range) || IsSingleObjectRange(Range)) return false;
    auto SeparatorAt = [this](int32_t P, int32_t O) {
        const TPar* Par = this->Par(P);
        // Offsets outside the paragraph, or a missing paragraph, count as no separator rather than
        // being read.
        return Par && O >= 0 && O < Par->Length() && WordSeparators.Contains(Par->CharAt(O));
    };
    const int32_t SO = Range.Start.Offset;
    if (SO > 0 && SO < ParLength(Range.Start.Par) && !SeparatorAt(Range.Start.Par, SO - 1) &&
        !SeparatorAt(Range.Start.Par, SO))
        return false;
    const int32_t EO = Range.End.Offset;
    if (EO > 0 && EO < ParLength(Range.End.Par) && !SeparatorAt(Range.End.Par, EO) && !SeparatorAt(Range.End.Par, EO - 1))
        return false;
    return true;
}

bool TDoc::FragmentIsWholeWords(const TCompoundFragment& Fragment) {
    for (int32_t I = 0; I < Fragment.RangeCount(); ++I)
        if (!RangeIsWholeWords(*Fragment.GetRange(I))) return false;
    // One failing range is enough for false, and a fragment without ranges gives true.
    return true;
}

bool TDoc::RangeContainsControlChar(const TDocRange& Range) const {
    // A range across paragraphs contains a paragraph break, which counts as a control character,
    // so the text need not be scanned.
    if (Range.Start.Par != Range.End.Par) return !IsRangeEmpty(Range);
    const TPar* P = Par(Range.Start.Par);
    if (!P) return false;
    for (int32_t O = std::max(0, Range.Start.Offset); O < std::min(Range.End.Offset, P->Length()); ++O)
        if (P->CharAt(O) < 32 && P->CharAt(O) != tcUnicode) return true;
    return false;
}

// Walks a story from one note text field to the next. It expects each field to cover the start of
// the paragraph after the previous one's end, and stops at the first paragraph where none is
// found, leaving the list with what came before.
void TDoc::CollectStoryFields(std::vector<TField*>& List, int32_t Story) {
    List.clear();
    if (StoryParCounts[size_t(std::clamp<int32_t>(Story, 0, StoryCount - 1))] == 0) return;
    for (int32_t P = FirstParOfStory(Story); P <= LastParOfStory(Story);) {
        TDocPos Start;
        MakePos(P, 0, Start);
        TDocRange R;
        TField* Block = FindFieldAt(Start, &R, 255, fkNoteText);
        if (!Block) break;
        List.push_back(Block);
        // Continues behind the field's last paragraph: a field over paragraphs 10 to 12 leads to
        // 13. The max makes P grow even if the field's end lies before it, so the loop cannot
        // hang.
        P = std::max(R.End.Par, P) + 1;
    }
}

TShape* TDoc::ShapeAtPos(const TDocPos& Pos) const {
    TPar* P = Par(Pos.Par);
    // An object character may stand for something other than a shape, so this only filters; the
    // content item behind it decides below.
    if (!P || Pos.Offset < 0 || Pos.Offset >= P->Length() || P->CharAt(Pos.Offset) != tcObject) return nullptr;
    const int32_t I = P->ContentIndexOf(Pos.Offset);
    // An item in the content begins with a zero byte followed by its code. The size is tested
    // first so that neither byte is read past the end.
    if (I + ContentItemSize > P->Content.Size || P->Content.Data[I] != 0 || P->Content.Data[I + 1] != icShape)
        return nullptr;
    return RefTarget<TShape>(ItemValueAt(P->Content.Data + I));
}

// ---------------------------------------------------------------------------
// Formats

TParFormat TDoc::GetCommonParFormat(const TCompoundFragment& Fragment) const {
    // Default format if no paragraph counts; otherwise the first one's format, narrowed by each
    // further paragraph through ParFormatIntersect.
    TParFormat Result = DefaultParFormat;
    bool Any = false;
    for (int32_t I = 0; I < Fragment.RangeCount(); ++I) {
        const TDocRange& R = *Fragment.GetRange(I);
        for (int32_t P = std::max(0, R.Start.Par); P <= R.End.Par && P < ParCount(); ++P) {
            // Row-end paragraphs are left out, so their format neither seeds nor narrows the
            // result.
            if (IsRowEnd(P)) continue;
            if (!Any) Result = Pars[size_t(P)]->ParFormat;
            else ParFormatIntersect(Result, Pars[size_t(P)]->ParFormat);
            Any = true;
        }
    }
    return Result;
}

// Wraps the range in a one-range fragment so that both overloads follow the same rules.
TParFormat TDoc::GetCommonParFormat(const TDocRange& Range) const {
    TCompoundFragment F;
    F.SetSingleRange(Range.Start.Par, Range.Start.Offset, Range.End.Par, Range.End.Offset);
    return GetCommonParFormat(F);
}

namespace {

// Walks one paragraph: the format at the range start, then every format item up
// to the range's last character compared against it.
TCharFormat QueryCommonFormatOfPar(TPar& P, int32_t From, int32_t To) {
    // Data and Size are fetched after this call, so they describe the normalized content.
    P.Normalize();
    const uint8_t* D = P.Content.Data;
    const int32_t Size = P.Content.Size;
    const int32_t I = P.ContentIndexOf(From);   // past the items in front of the first character
    TCharFormat Working = DefaultCharFormat;
    for (int32_t K = 0; K < I;) {
        // Non-zero bytes are text and a zero byte opens an item of ContentItemSize bytes.
        // FindZeroByte jumps over a run of text to the next item or to the limit.
        if (D[K] != 0) {
            K += FindZeroByte(D + K, I - K);
            continue;
        }
        if (ItemCutShort(Size - K)) break;
        // Later items overwrite earlier ones with the same code, so Working ends up as the format
        // in force at From.
        if (IsCharFormatCode(D[K + 1])) Working[D[K + 1]] = ItemValueAt(D + K);
        K += ContentItemSize;
    }
    // The last character that counts is To - 1: for 2 to 5 it is 4, and a change stored between 4
    // and 5 has no effect. An empty range falls back to the character at From.
    const int32_t Last = std::max(From, To - 1);
    const int32_t End = Last >= P.Length() ? Size : P.ContentIndexOf(Last);
    for (int32_t K = I; K < End;) {
        if (D[K] != 0) {
            K += FindZeroByte(D + K, End - K);
            continue;
        }
        if (ItemCutShort(Size - K)) break;
        const uint8_t Code = D[K + 1];
        if (IsCharFormatCode(Code)) {
            const int32_t Value = ItemValueAt(D + K);
            // Two font indexes of one family count as equal, and the first index is kept in the
            // result.
            const bool Same = Working[Code] == Value || (Code == csFont && SameFontFamily(Working[Code], Value));
            // A differing value marks the attribute as mixed: size 10 at the start and 12 further
            // on gives UnsetInt32, which a later item cannot turn back into the old value.
            if (!Same) Working[Code] = UnsetInt32;
        }
        K += ContentItemSize;
    }
    return Working;
}

} // namespace

TCharFormat TDoc::GetCommonCharFormat(const TCompoundFragment& Fragment) {
    TCharFormat Result = DefaultCharFormat;
    bool Any = false;
    for (int32_t I = 0; I < Fragment.RangeCount(); ++I) {
        const TDocRange& R = *Fragment.GetRange(I);
        for (int32_t P = std::max(0, R.Start.Par); P <= R.End.Par && P < ParCount(); ++P) {
            TPar& Par = *Pars[size_t(P)];
            // Row ends and empty paragraphs have no characters whose format could count.
            if (IsRowEnd(P) || Par.Length() == 0) continue;
            const int32_t From = P == R.Start.Par ? R.Start.Offset : 0;
            const int32_t To = P == R.End.Par ? R.End.Offset : Par.Length();
            // A range over several paragraphs that ends at offset 0 takes nothing of its last one:
            // from 3:5 to 4:0 only paragraph 3 is queried.
            if (To <= From && P == R.End.Par && P != R.Start.Par) continue;
            // A start at the paragraph's end is moved back onto the last character: with length 5
            // and From 5, character 4 is read.
            const TCharFormat F = QueryCommonFormatOfPar(Par, std::min(From, Par.Length() - 1), To);
            if (!Any) Result = F;
            else CharFormatIntersect(Result, F);
            Any = true;
        }
    }
    return Result;
}

TCharFormat TDoc::GetCommonCharFormat(const TDocRange& Range) {
    TCompoundFragment F;
    F.SetSingleRange(Range.Start.Par, Range.Start.Offset, Range.End.Par, Range.End.Offset);
    return GetCommonCharFormat(F);
}

namespace {

// The stored format of the character at Offset (of the first one at offset 0):
// every format item before it.
TCharFormat QueryStoredFormat(TPar& P, int32_t Offset) {
    P.Normalize();
    TCharFormat F = DefaultCharFormat;
    // Offsets past the end mean the last character, and an empty paragraph uses 0.
    const int32_t Target = std::clamp(Offset, 0, std::max(0, P.Length() - 1));
    const int32_t End = P.ContentIndexOf(Target);
    const uint8_t* D = P.Content.Data;
    for (int32_t I = 0; I < End;) {
        if (D[I] != 0) {
            I += FindZeroByte(D + I, End - I);
            continue;
        }
        if (ItemCutShort(P.Content.Size - I)) break;
        if (IsCharFormatCode(D[I + 1])) F[D[I + 1]] = ItemValueAt(D + I);
        I += ContentItemSize;
    }
    return F;
}

} // namespace

// Offset is a place between characters, and the format is that of the character before it: 5 reads
// character 4, while 0 and 1 both read character 0. Callers wanting the character after a position
// therefore pass Offset + 1. At the edges of some fields the result is then corrected so that the
// field's own look does not carry on.
TCharFormat TDoc::GetParCharFormat(int32_t ParIndex, int32_t Offset) {
    TPar* P = Par(ParIndex);
    if (!P) return DefaultCharFormat;
    TCharFormat Base = QueryStoredFormat(*P, std::max(0, Offset - 1));
    // With dsStoredFormat on, the caller gets the format exactly as stored, without the drop cap
    // and field corrections below.
    if (Switch(dsStoredFormat)) return Base;
    TDocPos Before;
    MakePos(ParIndex, std::max(0, Offset - 1), Before);
    TDocRange DropRange;
    if ((P->Flags & pflDropCap) && FindFieldAt(Before, &DropRange, 255, fkDropCap) && DropRange.End.Offset == Offset &&
        DropRange.End.Par == ParIndex)
        Base = QueryStoredFormat(*P, Offset);
    TDocRange R;
    TField* Field = FindFieldAt(Before, &R);
    if (!Field) return Base;
    const bool AtStart = Offset == 0 && R.Start.Par == ParIndex && R.Start.Offset == 0 && R.End.Par == ParIndex;
    const bool AtEnd = Offset > 0 && R.End.Par == ParIndex && R.End.Offset == Offset;
    if (!AtStart && !AtEnd) return Base;
    // The format outside the field: before its start, else after its end.
    bool Found = false;
    TCharFormat Outside{};
    // For a link over 4 to 9 and Offset 9, the character at 3 supplies the outside format. A field
    // at the paragraph's start uses the character at its end instead, provided another one follows
    // that.
    if (Offset > 0 && R.Start.Par == ParIndex && R.Start.Offset > 0) {
        Outside = QueryStoredFormat(*P, R.Start.Offset - 1);
        Found = true;
    } else if (R.End.Par == ParIndex && R.End.Offset < P->Length() - 1) {
        Outside = QueryStoredFormat(*P, R.End.Offset);
        Found = true;
    }
    if (!Found) return Base;
    // Only the attributes tied to the kind of field are replaced: script for notes, font for
    // symbols, underline and colour for links. The rest stays as inside the field.
    if (Field->Kind == fkNoteRef || Field->Kind == fkNoteNumber) Base[csScript] = Outside[csScript];
    else if (Field->Kind == fkField && Field->FieldType == ftSymbol) Base[csFont] = Outside[csFont];
    else if (Field->Kind == fkField && Field->FieldType == ftHyperlink) {
        Base[csUnderline] = Outside[csUnderline];
        Base[csTextColor] = Outside[csTextColor];
    }
    return Base;
}

uint16_t TDoc::LanguageAt(int32_t ParIndex, int32_t Offset) {
    // What GetParCharFormat changes at a field's edges is never the language, so
    // only a drop cap's end needs the whole routine.
    TPar* P = Par(ParIndex);
    if (P && !(P->Flags & pflDropCap)) return uint16_t(QueryStoredFormat(*P, std::max(0, Offset - 1))[csLanguage]);
    // A missing paragraph also comes this way and gets the language of DefaultCharFormat.
    return uint16_t(GetParCharFormat(ParIndex, Offset)[csLanguage]);
}

// Works out TypingFormat and its two neighbours, TypingFormatBefore and TypingFormatAfter. There
// are three cases: a selection, which Force overrides; a position given by Force or lying away
// from the caret; and the caret itself, where field marks next to it matter.
void TDoc::UpdateTypingFormats(const TDocPos& Pos, bool Force) {
    TDocPos P = Pos;
    // A position behind the last paragraph is moved to the end of the document.
    if (P.Par >= ParCount()) MakePos(ParCount() - 1, ParLength(ParCount() - 1), P);
    if (HasSelection() && !Force) {
        TDocPos S = Selection->GetRange(0)->Start;
        if (Switch(dsListBreakTyping)) S.Offset = ParLength(S.Par);
        TypingFormat = GetCharFormatAt(S);
        // Nothing precedes offset 0 in the paragraph, so the default format stands in.
        TypingFormatBefore = S.Offset != 0 ? TypingFormat : DefaultCharFormat;
        TDocPos E = Selection->GetRange(0)->End;
        // Looks past the selection: an end at 5:20 in a paragraph of length 20 moves to 6:0, then
        // to 6:1 if paragraph 6 has text. The end of the main text is not crossed.
        if (E.Offset >= ParLength(E.Par) && E.Par < LastParOfStory(stMain)) MakePos(E.Par + 1, 0, E);
        if (E.Offset < ParLength(E.Par)) ++E.Offset;
        TypingFormatAfter = GetCharFormatAt(E);
        TypingFormat[csHighlight] =
            SelectionCharFormat[csHighlight] == UnsetInt32 ? HighlightNone : SelectionCharFormat[csHighlight];
        return;
    }
    if (Force || !SamePos(P, Caret)) {
        {
            // The inner block ends the guard early: the two neighbours are read with
            // dsStoredFormat on, TypingFormat with the switch back as it was.
            TStateSwitchGuard Stored(*this, dsStoredFormat, true);
            TypingFormatBefore = TypingFormatAfter = GetCharFormatAt(P);
        }
        TypingFormat = GetCharFormatAt(P);
        if (P.Offset < ParLength(P.Par)) TypingFormat[csHighlight] = GetParCharFormat(P.Par, P.Offset + 1)[csHighlight];
        return;
    }
    // Without a selection the caret's format is always a whole one (a size, a
    // scale); one that is not was never taken from the text (a document typed
    // into before its caret was first placed).
    if (!HasSelection() && (SelectionCharFormat[csSize] <= 0 || SelectionCharFormat[csScale] <= 0))
        SelectionCharFormat = GetCharFormatAt(Caret);
    TypingFormat = Switch(dsListBreakTyping) ? GetParCharFormat(Caret.Par, ParLength(Caret.Par)) : SelectionCharFormat;
    TPar* Par = this->Par(Caret.Par);
    bool FieldEndHere = false, FieldStartNext = false;
    if (Par) {
        Par->Normalize();
        const int32_t I = Caret.Offset > 0 ? Par->ContentIndexOf(Caret.Offset - 1) : 0;
        int32_t J = I;
        if (Caret.Offset > 0 && J < Par->Content.Size) J += Par->Content.Data[J] != 0 ? 1 : ContentItemSize;
        const uint8_t* D = Par->Content.Data;
        for (int32_t K = J; K + ContentItemSize <= Par->Content.Size && D[K] == 0 && IsFieldMarkCode(D[K + 1]);
             K += ContentItemSize) {
            const TField* F = FieldOfRef(ItemValueAt(D + K));
            // Only the very first mark counts as a start, whereas an end is accepted anywhere in
            // the unbroken run of marks.
            if (K == J && D[K + 1] == icFieldStart) FieldStartNext = true;
            if (D[K + 1] == icFieldEnd && F && (F->Kind == fkField || F->Kind == fkNoteRef || F->Kind == fkNoteNumber))
                FieldEndHere = true;
        }
    }
    TStateSwitchGuard Stored(*this, dsStoredFormat, true);
    // An end outranks a start when two fields meet at the caret. Before then reads the last
    // character inside the field and After the one behind the caret.
    if (FieldEndHere) {
        TypingFormatBefore = GetParCharFormat(Caret.Par, Caret.Offset);
        TypingFormatAfter = GetParCharFormat(Caret.Par, Caret.Offset + 1);
    } else if (FieldStartNext) {
        TypingFormatAfter = GetParCharFormat(Caret.Par, Caret.Offset + 1);
        TypingFormatBefore = Caret.Offset > 0 ? GetParCharFormat(Caret.Par, Caret.Offset - 1) : TypingFormatAfter;
    } else if (Switch(dsCaretFormatChanged)) {
        TypingFormatBefore = TypingFormatAfter = GetParCharFormat(Caret.Par, Caret.Offset);
    } else {
        TypingFormatBefore = SelectionCharFormat;
        TypingFormatAfter = GetParCharFormat(Caret.Par, Caret.Offset);
    }
    const int32_t H = TypingFormat[csHighlight];
    // Highlighting carries on only if the character after the caret has it, so typing at the end
    // of a highlighted stretch comes out plain. In a paragraph of length 10 a caret at 9 or 10
    // gets HighlightNone.
    if (H != UnsetInt32 && H != HighlightNone)
        TypingFormat[csHighlight] =
            Caret.Offset < ParLength(Caret.Par) - 1 ? GetParCharFormat(Caret.Par, Caret.Offset + 1)[csHighlight] : HighlightNone;
}

void TDoc::RememberRangeEdgeFormats(const TDocRange& Range) {
    TStateSwitchGuard Stored(*this, dsStoredFormat, true);
    // The + 1 selects the character behind each edge: for 3 to 7 these are characters 3 and 7, the
    // first inside the range and the first after it. At a paragraph's end the last character is
    // used.
    RangeStartEdgeFormat = GetParCharFormat(Range.Start.Par, Range.Start.Offset + 1);
    RangeEndEdgeFormat = GetParCharFormat(Range.End.Par, Range.End.Offset + 1);
}

} // namespace qv
