// The paragraph's side of line layout: which lines it needs, in which order they
// are built, how they flow around floating objects and when they go stale. The
// breaking and measuring of one line is the line breaker's (Line.h).
#include "document/Par.h"

#include "document/Doc.h"
#include "document/Fields.h"
#include "document/Line.h"
#include "document/Sections.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace qv {

// The flag alone is not enough: freshly broken lines count as laid out only once the first of them
// has a Box.
bool TPar::IsLaidOut() const { return (Flags & pflLinesValid) && !Lines.empty() && Lines.front()->Box != nullptr; }

// Line pointers taken before this call must not be used afterwards, as the lines go back to the
// pool.
void TPar::InvalidateLines(bool Rebuild, int32_t Width) {
    for (TLine* L : Lines) ReleaseLine(L);
    Lines.clear();
    if (!Rebuild) {
        // Clearing pflNormalized too makes the next Normalize recompute the flags and the anchors
        // of shapes.
        Flags &= uint16_t(~(pflLinesValid | pflNormalized));
        return;
    }
    Normalize();
    int32_t Right = GetParFormatField(ParFormat, paRightIndent);
    // An unset indent counts as 0. A negative one widens the lines, Width 600 and Right -50 giving
    // 650, except in view modes 1 and 2, where it is taken as 0.
    if (Right == UnsetInt32 || (Right < 0 && Doc && (Doc->ViewMode == 1 || Doc->ViewMode == 2))) Right = 0;
    BuildLines(0, Width - Right, nullptr);
    Flags |= pflLinesValid;
}

// True at offset 0 and behind leading page or column breaks: for a page break followed by "ab",
// offset 1 gives true and offset 2 false. Through it LineIndentAt gives the first-line indent to
// text after such breaks.
bool TPar::OnlyBreaksBefore(int32_t Offset) const {
    for (int32_t I = 0; I < std::min(Offset, Text.Size); ++I)
        if (CharAt(I) != tcColumnBreak && CharAt(I) != tcPageBreak) return false;
    return true;
}

int32_t TPar::LineIndentAt(int32_t Offset) const {
    auto Attr = [this](int N) {
        const int32_t V = GetParFormatField(ParFormat, N);
        return V == UnsetInt32 ? 0 : V;
    };
    const int32_t Left = Attr(paLeftIndent), First = Attr(paFirstIndent);
    // Left 720 and First -360 put the first line at 360 twips, returned as 384 sixteenths (24
    // pixels); later lines get 720 twips, returned as 768.
    int32_t Twips = Left + (OnlyBreaksBefore(Offset) ? First : 0);
    // The draft shift is the same for each line: with Left 0 and First -360 the first line goes
    // from -360 to 0 and the others from 0 to 360, which keeps the hanging shape.
    const bool Draft = Doc && (Doc->ViewMode == 1 || Doc->ViewMode == 2);
    // In draft views no line begins left of the text area.
    if (Draft && !(Flags & pflAuxiliary) && std::min(Left, Left + First) < 0) Twips -= std::min(Left, Left + First);
    // Twips to screen pixels at 96 ppi, in sixteenths (the unscaled layout unit).
    const int64_t Sixteenths = int64_t(Twips) * 96 * 16;
    // Rounds to the nearest unit on both sides of zero: 8 twips are 8.53 units and give 9, -8
    // twips give -9.
    return int32_t(Sixteenths >= 0 ? (Sixteenths + 720) / 1440 : -((-Sixteenths + 720) / 1440));
}

// Binary search, so the lines must be in text order. An offset before the first line gives 0 and
// one behind the last line gives the last. Without lines the result is also 0, which is then no
// valid index.
int32_t TPar::FindLine(int32_t Offset, int32_t LowestLine, bool PreferPrevious) const {
    int32_t Lo = 0, Hi = LineCount() - 1, Mid = 0;
    while (Hi >= Lo) {
        Mid = (Lo + Hi) / 2;
        const TLine& L = *Lines[size_t(Mid)];
        if (L.StartOffset > Offset) {
            Hi = Mid - 1;
        } else if (L.EndOffset() <= Offset) {
            Lo = Mid + 1;
        } else {
            if (Mid > LowestLine && Mid > 0 && Offset == L.StartOffset &&
                (PreferPrevious || !LineEndsWithBreak(*this, *Lines[size_t(Mid - 1)])))
                return Mid - 1;
            return Mid;
        }
    }
    return Mid;
}

namespace {

// The character format in force after all the content before Index.
TCharFormat LinesFormatBefore(const TPar& P, int32_t Index) {
    // Replays the format items from the start of the paragraph, so the cost grows with Index;
    // BuildLines prefers a stored state where it has one.
    TCharFormat F = DefaultCharFormat;
    const uint8_t* D = P.Content.Data;
    for (int32_t I = 0; I < Index && I < P.Content.Size;) {
        if (D[I] != 0) {
            // The run is followed only up to Index, which may lie in the middle of text.
            I += FindZeroByte(D + I, Index - I);
            continue;
        }
        if (ItemCutShort(P.Content.Size - I)) break;
        if (IsCharFormatCode(D[I + 1])) F[D[I + 1]] = ItemValueAt(D + I);
        I += ContentItemSize;
    }
    return F;
}

TRect LinesPiece(const TMemory& Pieces, int32_t I) {
    TRect R{};
    std::memcpy(&R.Left, Pieces.Data + I * 16, 4);
    std::memcpy(&R.Top, Pieces.Data + I * 16 + 4, 4);
    std::memcpy(&R.Right, Pieces.Data + I * 16 + 8, 4);
    std::memcpy(&R.Bottom, Pieces.Data + I * 16 + 12, 4);
    return R;
}

// Edges that only touch do not overlap: a right edge at 100 and a left edge at 100 are clear of
// each other.
bool LinesOverlap(const TRect& A, const TRect& B) {
    return A.Left < B.Right && B.Left < A.Right && A.Top < B.Bottom && B.Top < A.Bottom;
}

} // namespace

// Keeps the lines before FirstLine and breaks the rest anew, from a cursor set up from the lines
// that are there. Without Context the lines get the full Width; with one they are fitted in rows
// between its exclusions. Setting pflLinesValid is left to the caller.
void TPar::BuildLines(int32_t FirstLine, int32_t Width, TWrapContext* Context) {
    Normalize();
    // A partial build keeps the flag, since the lines that stay may be the ones that flow around
    // an object.
    if (FirstLine == 0) Flags &= uint16_t(~pflFlowsAround);
    TContentCursor Cursor;
    if (FirstLine == 0 || Lines.empty()) {
        // With no lines any FirstLine becomes 0, and breaking starts at the first byte in the
        // default format.
        FirstLine = std::min(FirstLine, LineCount());
        Cursor.State = DefaultCharFormat;
        Cursor.ContentIndex = FirstLine == 0 ? 0 : Lines.back()->ContentStart + Lines.back()->ContentLength;
        Cursor.Offset = FirstLine == 0 ? 0 : Lines.back()->EndOffset();
        if (FirstLine > 0) Cursor.State = LinesFormatBefore(*this, Cursor.ContentIndex);
    } else if (FirstLine < LineCount()) {
        const TLine& From = *Lines[size_t(FirstLine)];
        Cursor.ContentIndex = From.ContentStart;
        Cursor.Offset = From.StartOffset;
        // A StateIndex outside LayoutStates is not used; the format is then worked out from the
        // content.
        Cursor.State = Doc && From.StateIndex >= 0 && From.StateIndex < int32_t(Doc->LayoutStates.size())
                           ? Doc->LayoutStates[size_t(From.StateIndex)]
                           : LinesFormatBefore(*this, From.ContentStart);
    } else {
        // Continues behind the last line, for example after a drop-cap line, where a build from 0
        // stops.
        FirstLine = LineCount();
        const TLine& Last = *Lines.back();
        Cursor.ContentIndex = Last.ContentStart + Last.ContentLength;
        Cursor.Offset = Last.EndOffset();
        Cursor.State = Doc ? Doc->GetParCharFormat(Index, Cursor.Offset + 1) : LinesFormatBefore(*this, Cursor.ContentIndex);
    }
    // The cursor has copied what it needs by now; From refers to a line released here.
    for (size_t I = size_t(FirstLine); I < Lines.size(); ++I) ReleaseLine(Lines[I]);
    Lines.resize(size_t(FirstLine));
    TLineBreaker& Breaker = CurrentLineBreaker();

    if (FirstLine == 0 && (Flags & pflDropCap) && Doc) {
        // The drop cap is one line of its own; the box layout builds the rest beside it.
        TDocPos Start;
        MakePos(Index, 0, Start);
        TDocRange Range;
        if (Doc->FindFieldAt(Start, &Range, 255, fkDropCap)) {
            TLine* L = NewLine(*this);
            L->RightLimit = Width;
            L->Flags |= lfDropCap;
            TStateSwitchGuard DropCap(*Doc, 69, true);
            // The line runs to the end of the drop-cap field, whatever fits.
            int32_t End = 0, Position = 0;
            const uint8_t* D = Content.Data;
            // End counts bytes, Position characters. For a field start item, "A" and a field end
            // item the loop stops at byte 8 with position 1, and the step over zero-width items
            // takes in the end item: Length is 1 and ContentLength 15.
            while (End < Content.Size && Position < Range.End.Offset) {
                if (D[End] != 0) {
                    ++End;
                    ++Position;
                    continue;
                }
                if (IsPositionCode(D[End + 1])) ++Position;
                End += ContentItemSize;
            }
            while (End + ContentItemSize <= Content.Size && D[End] == 0 && IsZeroWidthCode(D[End + 1])) End += ContentItemSize;
            L->Length = Position;
            L->ContentLength = End;
            // Stored so that StateIndex can name it and a later build can resume from this line.
            Doc->LayoutStates.push_back(DefaultCharFormat);
            L->StateIndex = int32_t(Doc->LayoutStates.size()) - 1;
            Breaker.MeasureLine(*this, *L);
            return;
        }
    }

    // The measuring loop at the end stops here, so lines kept from before are not measured again.
    const int32_t Built = FirstLine;
    if (!Context) {
        while (!Cursor.AtEnd(*this)) {
            TLine* L = NewLine(*this);
            L->RightLimit = Width;
            const int32_t Before = Cursor.ContentIndex;
            Breaker.BreakLine(*this, *L, Cursor, nullptr);
            if (Cursor.ContentIndex == Before) break;   // a breaker that consumes nothing cannot loop us
        }
    } else {
        TMemory Pieces;
        // Pieces is a local, so the pointer has to be taken back before this block ends.
        Context->Pieces = &Pieces;
        Context->RightLimit = Width;
        Context->MinPieceWidth = 1;
        // Plain: no exclusion reaches below CurrentTop, and the rest is broken at full width.
        // NextFixed: the next plain line must stand at CurrentTop. KeepLeft: CurrentLeft already
        // comes from the downward search and is not reset to the indent.
        bool Plain = false, NextFixed = false, KeepLeft = false;
        int32_t Guard = 0;
        // Guard bounds the rounds, because a round in which nothing fits consumes no text.
        while (!Cursor.AtEnd(*this) && ++Guard < 100000) {
            if (!Plain) {
                Plain = true;
                for (int32_t K = 0; K < Context->ExclusionCount(); ++K)
                    if (Context->Exclusion(K).Bottom > Context->CurrentTop) Plain = false;
            }
            if (Plain) {
                TLine* L = NewLine(*this);
                L->RightLimit = Width;
                if (NextFixed) {
                    L->Flags |= lfTopFixed;
                    L->Top = Context->CurrentTop;
                    NextFixed = false;
                }
                const int32_t Before = Cursor.ContentIndex;
                Breaker.BreakLine(*this, *L, Cursor, nullptr);
                if (Cursor.ContentIndex == Before) break;
                continue;
            }
            const int32_t RowStart = LineCount();
            Pieces.Clear();
            if (!KeepLeft) {
                // Turns sixteenths of a pixel back into twips: 384 * 1440 / 1536 = 360.
                Context->CurrentLeft = int32_t(int64_t(LineIndentAt(Cursor.Offset)) * 1440 / (96 * 16));
                // Repeated until a pass moves nothing, because leaving one exclusion can land in
                // another checked earlier. With 200 to 300 listed before 100 to 200, a left of 150
                // moves to 200 in the first pass and to 300 in the second. Each move goes right,
                // so the loop ends.
                for (bool Moved = true; Moved;) {
                    Moved = false;
                    for (int32_t K = 0; K < Context->ExclusionCount(); ++K) {
                        const TRect R = Context->Exclusion(K);
                        if (Context->CurrentLeft >= R.Left && Context->CurrentLeft < R.Right &&
                            Context->CurrentTop >= R.Top && Context->CurrentTop < R.Bottom) {
                            Context->CurrentLeft = R.Right;
                            Moved = true;
                        }
                    }
                }
            }
            KeepLeft = false;
            // Each round makes one piece at the same top. Nothing in this loop moves the cursor or
            // CurrentLeft itself, so its end depends on BreakLine advancing one of them.
            while (!Cursor.AtEnd(*this) && Context->CurrentLeft < Context->RightLimit) {
                TLine* L = NewLine(*this);
                const bool FirstPiece = LineCount() - 1 == RowStart;
                L->RightLimit = Width;
                L->Top = Context->CurrentTop;
                L->Flags |= lfRowPiece | lfTopFixed | (FirstPiece ? uint32_t(lfFirstPiece) : 0u);
                // The piece starts as an empty rectangle at the current point, which BreakLine can
                // reach through Context->Pieces.
                const int32_t Piece[4] = {Context->CurrentLeft, Context->CurrentTop, Context->CurrentLeft,
                                          Context->CurrentTop};
                Pieces.Append(Piece, 16);
                Breaker.BreakLine(*this, *L, Cursor, Context);
                // An empty piece leaves both lists together, so that piece K belongs to line
                // RowStart + K, as the measuring below assumes.
                if (L->Length == 0 && L->ContentLength == 0) {
                    ReleaseLine(L);
                    Lines.pop_back();
                    Pieces.SetSize(Pieces.Size - 16);
                }
            }
            if (LineCount() == RowStart) {
                // Nothing fits at this top: search down for the first top where a piece fits.
                Flags |= pflFlowsAround;
                NextFixed = true;
                // Room can open up first at the nearest exclusion bottom below the current top, so
                // the search starts there.
                int32_t Candidate = INT32_MAX;
                for (int32_t K = 0; K < Context->ExclusionCount(); ++K) {
                    const int32_t B = Context->Exclusion(K).Bottom;
                    if (B > Context->CurrentTop) Candidate = std::min(Candidate, B);
                }
                if (Candidate == INT32_MAX) {
                    Plain = true;
                    continue;
                }
                for (int32_t Tries = 0; Tries < 1000; ++Tries) {
                    int32_t Left = int32_t(int64_t(LineIndentAt(Cursor.Offset)) * 1440 / (96 * 16));
                    int32_t Step = INT32_MAX;
                    bool Overlap = false;
                    for (int32_t K = 0; K < Context->ExclusionCount(); ++K) {
                        const TRect R = Context->Exclusion(K);
                        // The height is at least 1: with 0, a candidate level with an exclusion's
                        // top would pass as free.
                        const TRect Probe{Left, Candidate, Left + Context->MinPieceWidth,
                                          Candidate + std::max(1, Context->MinPieceHeight)};
                        if (LinesOverlap(Probe, R)) {
                            Overlap = true;
                            Left = R.Right;
                            // The next try goes down to the nearest bottom among the exclusions
                            // hit: from 100, with bottoms at 130 and 160, to 130.
                            Step = std::min(Step, R.Bottom - Candidate);
                        }
                    }
                    if (!Overlap || Left + Context->MinPieceWidth <= Context->RightLimit) {
                        Context->CurrentTop = Candidate;
                        Context->CurrentLeft = Left;
                        KeepLeft = true;
                        break;
                    }
                    Candidate += std::max(1, Step);
                }
                continue;
            }
            // The row is done: the next top is below its first piece.
            const TRect First = LinesPiece(Pieces, 0);
            // At least 1, so that CurrentTop moves down even when the pieces measure 0 high.
            const int32_t RowHeight = std::max(First.Bottom - First.Top, 1);
            int32_t Height = 0;
            for (int32_t I = RowStart; I < LineCount(); ++I) {
                TLine& L = *Lines[size_t(I)];
                Breaker.MeasureLine(*this, L);
                Height = std::max(Height, L.Height);
                // Stretched to the right limit, the piece meets the exclusions beside it, and the
                // nearest left edge becomes its RightLimit: from left 0, with exclusions starting
                // at 3000 and 6000, that is 3000.
                TRect Extended = LinesPiece(Pieces, I - RowStart);
                Extended.Right = Context->RightLimit;
                L.RightLimit = Context->RightLimit;
                for (int32_t K = 0; K < Context->ExclusionCount(); ++K) {
                    const TRect R = Context->Exclusion(K);
                    if (LinesOverlap(Extended, R) && R.Left >= Extended.Left) L.RightLimit = std::min(L.RightLimit, R.Left);
                }
            }
            // Pieces of a row share the height of the tallest, and the next row starts below that.
            for (int32_t I = RowStart; I < LineCount(); ++I) Lines[size_t(I)]->Height = Height;
            Context->CurrentTop = First.Top + (Height > 0 ? Height : RowHeight);
        }
        Context->Pieces = nullptr;
        if (!Lines.empty() && Lines.front()->HasFlag(lfRowPiece)) {
            for (int32_t I = 0; I < LineCount(); ++I) {
                // Another lfFirstPiece means that the next row begins.
                if (I > 0 && Lines[size_t(I)]->HasFlag(lfFirstPiece)) break;
                Lines[size_t(I)]->Flags |= lfFirstRowPieces;
            }
        }
        if (!Lines.empty() && Lines.back()->HasFlag(lfRowPiece)) {
            for (int32_t I = LineCount() - 1; I >= 0; --I) {
                // Marked before the test, so the row's first piece is included.
                Lines[size_t(I)]->Flags |= lfLastRowPieces;
                if (Lines[size_t(I)]->HasFlag(lfFirstPiece)) break;
            }
        }
    }

    for (int32_t I = LineCount() - 1; I >= Built; --I) {
        TLine& L = *Lines[size_t(I)];
        Breaker.MeasureLine(*this, L);
        if (Context && L.HasFlag(lfTopFixed) && !(Flags & pflFlowsAround)) {
            // The band is practically unbounded to the sides, so only the line's top and height
            // decide.
            const TRect Band{INT32_MIN / 2, L.Top, INT32_MAX / 2, L.Top + L.Height};
            for (int32_t K = 0; K < Context->ExclusionCount(); ++K)
                if (LinesOverlap(Band, Context->Exclusion(K))) Flags |= pflFlowsAround;
        }
    }
}

// Numbers the auto-numbered references from LineIndex to the paragraph's end. The counters go in
// and out, so a caller can carry them on to the next paragraph: with NextFootnote 3, two footnote
// references get 3 and 4 and the counter returns as 5. This paragraph's own lines are not
// invalidated here; the result reports the change.
bool TPar::RenumberNoteRefs(int32_t LineIndex, int32_t& NextFootnote, int32_t& NextEndnote) {
    if (!Doc || LineIndex < 0 || LineIndex >= LineCount()) return false;
    Normalize();
    const uint8_t* D = Content.Data;
    int32_t I = Lines[size_t(LineIndex)]->ContentStart;
    // Zero-width items just before the line belong to its first character.
    while (ItemEndsAt(D, I) && IsZeroWidthCode(D[I - ContentItemSize + 1])) I -= ContentItemSize;
    bool Changed = false;
    TSection* Section = Doc->SectionOfPar(Index);
    for (; I < Content.Size;) {
        if (D[I] != 0) {
            I += FindZeroByte(D + I, Content.Size - I);
            continue;
        }
        if (ItemCutShort(Content.Size - I)) break;
        if (D[I + 1] == icFieldStart) {
            TField* F = FieldOfRef(ItemValueAt(D + I));
            if (F && F->Kind == fkNoteRef && (F->NoteFlags & nfAutoNumbered)) {
                // A reference without a linked field counts as a footnote.
                const bool Endnote = F->LinkedField && F->LinkedField->IsEndnote;
                int32_t& Next = Endnote ? NextEndnote : NextFootnote;
                if (Section && F->SetNoteNumber(*Section, Next)) {
                    Changed = true;
                    if (F->LinkedField) {
                        TDocRange Text;
                        Doc->GetFieldRange(*F->LinkedField, Text);
                        // The note's paragraphs can show the number in marks of their own, so
                        // their lines have to be broken again.
                        for (int32_t P = Text.Start.Par; P <= Text.End.Par; ++P)
                            if (TPar* Note = Doc->Par(P)) Note->InvalidateLines(false, 0);
                    }
                }
                // Counts on even when the number was already right or no section was found, or
                // later notes would repeat it.
                ++Next;
            }
        }
        I += ContentItemSize;
    }
    return Changed;
}

// Copies the number text of the reference into the number marks of the note found at this
// paragraph's start. False means that no mark changed, which includes a paragraph outside a note
// and a reference that is not auto-numbered.
bool TPar::SyncNoteNumberMarks() {
    if (!Doc) return false;
    TDocPos Start;
    MakePos(Index, 0, Start);
    const TField* Note = Doc->FindFieldAt(Start, nullptr, 255, fkNoteText);
    const TField* Reference = Note ? Note->LinkedField : nullptr;
    if (!Reference || !(Reference->NoteFlags & nfAutoNumbered)) return false;
    Normalize();
    bool Changed = false;
    const uint8_t* D = Content.Data;
    for (int32_t I = 0; I < Content.Size;) {
        if (D[I] != 0) {
            I += FindZeroByte(D + I, Content.Size - I);
            continue;
        }
        if (ItemCutShort(Content.Size - I)) break;
        if (D[I + 1] == icFieldStart) {
            TField* Mark = FieldOfRef(ItemValueAt(D + I));
            // Equal texts are left alone, so a second call in a row returns false.
            if (Mark && Mark->Kind == fkNoteNumber && Mark->NoteNumberText != Reference->NoteNumberText) {
                Mark->NoteNumberText = Reference->NoteNumberText;
                Changed = true;
            }
        }
        I += ContentItemSize;
    }
    return Changed;
}

} // namespace qv
