// Revealed formatting: which character formats, paragraph formats, special
// characters, tables, fields and pictures a fragment holds, and where each
// occurs. The formatting pane reads the result; the same collection over the whole
// text finds all text formatted like the selection.
#include "document/Doc.h"
#include "document/Fields.h"
#include "document/Par.h"
#include "document/Shape.h"
#include "document/Styles.h"
#include "foundation/MsgBox.h"

#include <algorithm>

namespace qv {

void TRevealedFormatting::Clear() {
    Kinds.clear();
    Values.clear();
    Fragments.clear();
}

// Returns the first match only. Add can file several entries with the same kind and value, told
// apart by a second attribute or by style, so a caller that cares about those must search itself.
int32_t TRevealedFormatting::Find(int32_t Kind, int32_t Value) const {
    for (int32_t I = 0; I < Count(); ++I)
        if (Kinds[size_t(I)] == Kind && Values[size_t(I)] == Value) return I;
    return -1;
}

namespace {

constexpr uint32_t RfRevealAtCaret = 0x20;    // reveal the text's formats even at a bare caret
constexpr uint32_t RfOnlyNonStyle = 0x40;     // reveal only what differs from the style

// Chooses which of the document's three lists Add files into; the joining rules there differ by
// list.
enum class TRfCollection { Chars, Pars, Specials };

// The sorted, non-empty intersection of two normalised fragments.
void RfIntersect(TCompoundFragment& Result, const TCompoundFragment& Other) {
    // Walks both range lists once, which works only because each is sorted. For example, 0-5 and
    // 8-12 against 3-10 in one paragraph gives 3-5 and 8-10.
    TPooledFragment Out = AcquirePooledFragment();
    Out->SetRangeCount(0);
    int32_t I = 0, J = 0;
    while (I < Result.RangeCount() && J < Other.RangeCount()) {
        const TDocRange& A = *Result.GetRange(I);
        const TDocRange& B = *Other.GetRange(J);
        TDocRange Both;
        if (IntersectRanges(&Both, A, B)) Out->InsertRange(Out->RangeCount(), Both);
        // The range that ends first can meet nothing later in the other list, so it is the one
        // left behind.
        if (ComparePos(A.End, B.End) < 0) ++I;
        else ++J;
    }
    if (Out->RangeCount() == 0) Out->Clear();
    Result.AssignMemory(*Out);
}

// The count is tested first because a fragment may hold no range at all, as well as hold only an
// empty one.
bool RfFragmentEmpty(const TCompoundFragment& F) { return F.RangeCount() == 0 || IsFragmentEmpty(&F); }

} // namespace

// One collection run with its options, so that no program-wide setting has to be
// changed for the run of the similar-format command.
struct TRevealRun {
    TDoc& Doc;
    uint32_t Flags;
    bool NonStyle() const { return (Flags & RfOnlyNonStyle) != 0; }

    // Gives nullptr for an index outside the document. Callers compare the pointers, so two
    // paragraphs without a style count as having the same one.
    const TStyle* StyleOf(int32_t ParIndex) const {
        const TPar* P = Doc.Par(ParIndex);
        return P ? P->Style() : nullptr;
    }
    // The paragraph whose style an entry's last range stands for.
    int32_t StyleParOfRange(const TDocRange& R) const {
        // RevealPart may have stretched the range over a row end; the paragraph before it is the
        // one whose style counts.
        int32_t P = R.End.Par;
        if (P > 0 && Doc.IsRowEnd(P)) --P;
        return P;
    }
    // Left indent goes with first indent, and line spacing with its rule. Two paragraphs with left
    // indent 720 but first indents 0 and 360 therefore get separate entries. Other kinds give 0,
    // which compares equal.
    int32_t SecondAttribute(int32_t ParIndex, int32_t Kind) const {
        const TPar* P = Doc.Par(ParIndex);
        if (!P) return UnsetInt32;
        if (Kind == paLeftIndent) return GetParFormatField(P->ParFormat, paFirstIndent);
        if (Kind == paLineSpacing) return GetParFormatField(P->ParFormat, paLineRule);
        return 0;
    }

    // Finds the entry for this value, then either lengthens its last range or appends a new one.
    // Only the last range is looked at, so spans must arrive in document order.
    void Add(TRfCollection Which, int32_t Kind, int32_t Value, const TDocRange& Span) {
        TRevealedFormatting& C = Which == TRfCollection::Chars  ? Doc.RevealedChars
                                 : Which == TRfCollection::Pars ? Doc.RevealedPars
                                                                : Doc.RevealedSpecials;
        int32_t Entry = -1;
        for (int32_t I = 0; I < C.Count() && Entry < 0; ++I) {
            if (C.Kinds[size_t(I)] != Kind || C.Values[size_t(I)] != Value) continue;
            const TCompoundFragment& F = *C.Fragments[size_t(I)];
            // The first paragraph can speak for the whole entry, since each later span had to
            // agree with it to be let in.
            if (Which == TRfCollection::Pars && (Kind == paLeftIndent || Kind == paLineSpacing) &&
                SecondAttribute(F.GetRange(0)->Start.Par, Kind) != SecondAttribute(Span.Start.Par, Kind))
                continue;
            // When only differences from the style are revealed, the same value under another
            // style is a separate entry. Language is exempt and is gathered across styles.
            if (NonStyle() && Which != TRfCollection::Specials && !(Which == TRfCollection::Chars && Kind == csLanguage) &&
                StyleOf(StyleParOfRange(*F.LastRange)) != StyleOf(Span.Start.Par))
                continue;
            Entry = I;
        }
        if (Entry < 0) {
            TPooledFragment F = AcquirePooledFragment();
            F->SetSingleRange(Span.Start.Par, Span.Start.Offset, Span.End.Par, Span.End.Offset);
            C.Kinds.push_back(Kind);
            C.Values.push_back(Value);
            C.Fragments.push_back(std::move(F));
            return;
        }
        TCompoundFragment& F = *C.Fragments[size_t(Entry)];
        TDocRange& Last = *F.LastRange;
        // Special characters are never joined, so each occurrence stays a range of its own. Other
        // spans join only within one story.
        if (Which != TRfCollection::Specials && Doc.StoryOfPar(Last.End.Par) == Doc.StoryOfPar(Span.Start.Par)) {
            bool Continues = Span.Start.Par == Last.End.Par && Span.Start.Offset <= Last.End.Offset;
            if (!Continues && Span.Start.Offset == 0 && Last.End.Offset >= Doc.ParLength(Last.End.Par)) {
                int32_t Next = Last.End.Par + 1;
                // A row end between two cells does not break the run: with the last range ending
                // in paragraph 7, a row end at 8 and a span starting in 9, Next becomes 9.
                if (Doc.IsRowEnd(Next) && Span.Start.Par == Next + 1) Next = Span.Start.Par;
                Continues = Span.Start.Par == Next && (!NonStyle() || StyleOf(Last.End.Par) == StyleOf(Span.Start.Par));
            }
            if (Continues) {
                // The end only moves forward; a span already covered changes nothing.
                if (ComparePos(Span.End, Last.End) > 0) Last.End = Span.End;
                return;
            }
        }
        F.InsertRange(F.RangeCount(), Span);
    }

    // The lowest font index of the same family, so that one family in several
    // character sets counts as one value.
    static int32_t FamilyFont(int32_t Font) {
        // If fonts 2 and 5 are of one family and no lower index is, both give 2. Filing and
        // searching must both go through this mapping or their values would not meet.
        for (int32_t I = 0; I < Font; ++I)
            if (SameFontFamily(I, Font)) return I;
        return Font;
    }

    void FlushRun(int32_t P, int32_t From, int32_t To, const TCharFormat& RunFormat) {
        if (To <= From) return;
        // At a bare caret the caret's own format stands in for the text's. A run over the whole
        // text has to set RfRevealAtCaret, or every run would be filed under that one format.
        TCharFormat F = (Flags & RfRevealAtCaret) || Doc.HasSelection() ? RunFormat : Doc.SelectionCharFormat;
        // Slots equal to the style's are unset, and the loop below passes over unset slots.
        if (NonStyle())
            if (const TStyle* S = StyleOf(P))
                for (int Slot = 0; Slot < CharFormatSlotCount; ++Slot)
                    if (F[Slot] == S->CharFormat[Slot]) F[Slot] = UnsetInt32;
        TDocRange Span;
        RangeFromOffsets(P, From, P, To, Span);
        for (int Slot = 0; Slot < CharFormatSlotCount; ++Slot) {
            if (Slot == csCharStyle || F[Slot] == UnsetInt32) continue;
            Add(TRfCollection::Chars, Slot, Slot == csFont ? FamilyFont(F[Slot]) : F[Slot], Span);
        }
    }

    // Files the formats of positions Start up to, not including, End of one paragraph. A negative
    // or too large End means the paragraph's end; an empty part files nothing.
    void RevealPart(int32_t P, int32_t Start, int32_t End) {
        TPar* Par = Doc.Par(P);
        if (!Par) return;
        if (Doc.IsRowEnd(P)) {
            // The row end joins the entries that reach the end of the paragraph before it.
            const int32_t Before = P - 1;
            for (TRevealedFormatting* C : {&Doc.RevealedChars, &Doc.RevealedPars})
                for (auto& F : C->Fragments) {
                    TDocRange& Last = *F->LastRange;
                    // Only an entry that covers the previous paragraph to its end takes in the row
                    // end; one that stops earlier keeps its range.
                    if (Before >= 0 && Last.End.Par == Before && Last.End.Offset >= Doc.ParLength(Before)) {
                        Last.End.Par = P;
                        Last.End.Offset = 1;
                    }
                }
            return;
        }
        // Comes before the length and the content pointer are read, so that both describe the
        // normalised paragraph.
        Par->Normalize();
        const int32_t L = Par->Length();
        if (End < 0 || End > L) End = L;
        Start = std::clamp(Start, 0, End);
        if (Start == End) return;
        TDocRange Span;
        RangeFromOffsets(P, Start, P, End, Span);

        // Paragraph attributes.
        TParFormat PF = Par->ParFormat;
        if (NonStyle())
            if (const TStyle* S = Par->Style()) ParFormatUnsetEqual(PF, S->ParFormat);
        if (!IsParFormatFieldUnset(PF, paLeftIndent)) Add(TRfCollection::Pars, paLeftIndent, GetParFormatField(PF, paLeftIndent), Span);
        if (!IsParFormatFieldUnset(PF, paLineSpacing))
            Add(TRfCollection::Pars, paLineSpacing, GetParFormatField(PF, paLineSpacing), Span);
        for (int A = 4; A < ParAttrCount; ++A) {
            // SelectSimilarFormatting passes over the same attributes. Keep the two in step: a
            // search for an attribute that is not filed here finds no entry and fails.
            if (A >= paList && A <= paCollapsed) continue;
            if (!IsParFormatFieldUnset(PF, A)) Add(TRfCollection::Pars, A, GetParFormatField(PF, A), Span);
        }

        // Characters: runs of one format, and the special characters.
        TCharFormat Format = DefaultCharFormat;
        int32_t Pos = 0, RunStart = Start;
        const uint8_t* Data = Par->Content.Data;
        const int32_t Size = Par->Content.Size;
        for (int32_t I = 0; I < Size && Pos < End;) {
            // A zero byte opens an item, with its code in the next byte; any other byte is a
            // character.
            if (Data[I] != 0) {
                ++Pos;
                ++I;
                continue;
            }
            if (ItemCutShort(Size - I)) break;
            const uint8_t Code = Data[I + 1];
            const int32_t Value = ItemValueAt(Data + I);
            I += ContentItemSize;
            if (IsCharFormatCode(Code)) {
                // Formats before Start are still read, since they build up the format in force at
                // Start, but they close no run. The flush must precede the assignment below,
                // because the run that ends here had the old format.
                if (Pos >= Start) {
                    FlushRun(P, RunStart, Pos, Format);
                    RunStart = Pos;
                }
                Format[Code] = Value;
                continue;
            }
            if (!IsPositionCode(Code)) continue;
            if (Pos >= Start) {
                int32_t Special = -1;
                if (Code == icSpecialChar && (Value == tcSectionBreak || (Value >= tcColumnBreak && Value <= tcSoftHyphen) ||
                                              (Value >= tcEnSpace && Value <= tcQuarterEmSpace)))
                    Special = Value;
                else if (Code == icSectionBreak) Special = tcSectionBreak;
                else if (Code == icShape) {
                    // A shape reference without a target is filed as tcObject, like any shape that
                    // is not a horizontal rule.
                    const TShape* Shape = RefTarget<TShape>(Value);
                    Special = Shape && Shape->IsHorizontalRule() ? 232 : tcObject;
                }
                if (Special >= 0) {
                    TDocRange One;
                    RangeFromOffsets(P, Pos, P, Pos + 1, One);
                    Add(TRfCollection::Specials, Special, Special, One);
                }
            }
            ++Pos;
        }
        // No format item follows the last run, so it is closed here.
        FlushRun(P, RunStart, End, Format);
    }
};

void TDoc::CollectRevealedFormatting(const TCompoundFragment& Fragment) {
    CollectRevealedFormattingWith(Fragment, InternalFlagsOption());
}

void TDoc::CollectRevealedFormattingWith(const TCompoundFragment& Fragment, uint32_t Flags) {
    // The lists are kept while the fragment has the same ranges; PostEditUpdate drops
    // RevealedFragment after an edit. Flags are not compared, so a run with other flags must reset
    // RevealedFragment before and after, as SelectSimilarFormatting does.
    if (RevealedFragment && RevealedFragment->SameRanges(Fragment)) return;
    RevealedChars.Clear();
    RevealedPars.Clear();
    RevealedSpecials.Clear();
    TRevealRun Run{*this, Flags};
    {
        TStateSwitchGuard Stored(*this, dsStoredFormat, true);
        for (int32_t I = 0; I < Fragment.RangeCount(); ++I) {
            const TDocRange& R = *Fragment.GetRange(I);
            if (R.Start.Par == R.End.Par) {
                Run.RevealPart(R.Start.Par, R.Start.Offset, R.End.Offset);
                continue;
            }
            // A range from paragraph 2, offset 5 to paragraph 4, offset 3 reveals 2 from offset 5,
            // all of 3, and the first three positions of 4.
            Run.RevealPart(R.Start.Par, R.Start.Offset, -1);
            for (int32_t P = R.Start.Par + 1; P < R.End.Par; ++P) Run.RevealPart(P, 0, -1);
            Run.RevealPart(R.End.Par, 0, R.End.Offset);
        }
    }

    RevealedTables.reset(AcquireFragment());
    RevealedTables->SetRangeCount(0);
    for (int32_t I = 0; I < Fragment.RangeCount(); ++I) {
        const TDocRange& R = *Fragment.GetRange(I);
        for (int32_t P = R.Start.Par; P <= R.End.Par; ++P) {
            if (!IsTablePar(P)) continue;
            TDocRange Table;
            GetTableRange(P, Table);
            // Two ranges of the fragment may lie in the same table, which is listed once.
            if (RevealedTables->IndexOfRangeContaining(Table) < 0)
                RevealedTables->InsertRange(RevealedTables->RangeCount(), Table);
            // Goes on behind the table; std::max keeps P from stepping back and looping.
            P = std::max(P, Table.End.Par);
        }
    }

    RebuildFieldIndex();
    RevealedFields.clear();
    RevealedBrokenRefs.clear();
    for (const auto& F : Fields) {
        bool Inside = false;
        for (int32_t I = 0; I < Fragment.RangeCount() && !Inside; ++I) {
            const TDocRange& R = *Fragment.GetRange(I);
            // The second test catches a field that starts before the range and reaches into it:
            // field 4-9 and range 6-7 pass, as 4 < 7 and 9 > 6.
            Inside = RangeContainsPosClosed(F->Range.Start, R) ||
                     (ComparePos(F->Range.Start, R.End) < 0 && ComparePos(F->Range.End, R.Start) > 0);
        }
        if (!Inside) continue;
        RevealedFields.push_back(F.get());
        if (F->Kind != fkField) continue;
        AnsiString Bookmark;
        bool Checked = true;
        if (F->FieldType == ftPageRef) {
            ParsePageRefFieldCode(F->CodeText, nullptr, nullptr, Bookmark);
        } else if (F->FieldType == ftNoteRef) {
            ParseRefFieldCode(WideToAnsi(F->CodeText), nullptr, nullptr, Bookmark);
        } else if (F->FieldType == ftHyperlink) {
            AnsiString Address;
            ParseHyperlinkFieldCode(F->CodeText, Address, Bookmark, nullptr);
            // A link with an address is not checked; only one without must name a bookmark of this
            // document.
            Checked = Address.empty();
        } else {
            Checked = false;
        }
        if (Checked && !FindBookmark(Bookmark)) RevealedBrokenRefs.push_back(F.get());
    }
    CollectSelectedAnchoredShapes(Fragment, RevealedShapes);
    RevealedFragment.reset(CloneFragment(Fragment));
}

// Collects the formats of all text stories, then intersects the entries matching each set
// attribute of the selection. What survives becomes the new selection; one attribute without a
// match ends the search.
void TDoc::SelectSimilarFormatting(bool Characters, bool Paragraphs) {
    TPooledFragment Stories = AcquirePooledFragment();
    GetTextStoriesFragment(*Stories);
    RevealedFragment.reset();
    CollectRevealedFormattingWith(*Stories, (InternalFlagsOption() | RfRevealAtCaret) & ~RfOnlyNonStyle);
    // The lists now describe the whole text, so the next reveal must collect afresh.
    RevealedFragment.reset();

    TPooledFragment Result;
    bool Failed = false;
    auto Narrow = [&](const TRevealedFormatting& C, int32_t Entry) {
        if (Entry < 0) {
            Failed = true;
            return;
        }
        // The first entry is cloned because RfIntersect overwrites its first argument. Result
        // stays null while no attribute has taken part.
        if (!Result) Result.reset(CloneFragment(*C.Fragments[size_t(Entry)]));
        else RfIntersect(*Result, *C.Fragments[size_t(Entry)]);
        if (RfFragmentEmpty(*Result)) Failed = true;
    };
    if (Characters) {
        for (int Slot = csKerning; Slot >= 0 && !Failed; --Slot) {
            // Character styles are not revealed, so they cannot narrow the result.
            if (Slot == csCharStyle || SelectionCharFormat[Slot] == UnsetInt32) continue;
            const int32_t Value = Slot == csFont ? TRevealRun::FamilyFont(SelectionCharFormat[Slot]) : SelectionCharFormat[Slot];
            Narrow(RevealedChars, RevealedChars.Find(Slot, Value));
        }
    }
    if (Paragraphs && !Failed) {
        for (int A = ParAttrCount - 1; A >= 0 && !Failed; --A) {
            if (A == paFirstIndent || A == paLineRule || A == paStyle || (A >= paList && A <= paCollapsed)) continue;
            if (IsParFormatFieldUnset(SelectionParFormat, A)) continue;
            const int32_t Value = GetParFormatField(SelectionParFormat, A);
            // Find would stop at the first entry with this value, whose first indent or line rule
            // may differ, so the entries are searched here with the second attribute compared too.
            int32_t Entry = -1;
            for (int32_t I = 0; I < RevealedPars.Count() && Entry < 0; ++I) {
                if (RevealedPars.Kinds[size_t(I)] != A || RevealedPars.Values[size_t(I)] != Value) continue;
                if (A == paLeftIndent || A == paLineSpacing) {
                    const int32_t Second = A == paLeftIndent ? paFirstIndent : paLineRule;
                    const TPar* First = Par(RevealedPars.Fragments[size_t(I)]->GetRange(0)->Start.Par);
                    if (!First || GetParFormatField(First->ParFormat, Second) != GetParFormatField(SelectionParFormat, Second))
                        continue;
                }
                Entry = I;
            }
            Narrow(RevealedPars, Entry);
        }
    }

    if (Result && !Failed) {
        // Runs backwards so that deleting a range does not shift those still to be visited.
        for (int32_t I = Result->RangeCount() - 1; I >= 0; --I) {
            TDocRange& R = *Result->GetRange(I);
            // An end at offset 0 covers nothing of its paragraph: a range from (3, 0) to (5, 0)
            // now ends at the end of paragraph 4.
            if (R.End.Offset == 0 && R.End.Par > R.Start.Par) {
                --R.End.Par;
                R.End.Offset = ParLength(R.End.Par);
            }
            if (R.Start.Offset >= ParLength(R.Start.Par) && R.Start.Par < R.End.Par) {
                ++R.Start.Par;
                R.Start.Offset = 0;
            }
            if (IsRangeEmpty(R) || ComparePos(R.Start, R.End) > 0) Result->DeleteRange(I);
        }
        if (Result->RangeCount() == 0) Failed = true;
        else NormalizeFragment(*Result);
    }
    bool Same = !Result || Failed;
    if (!Same) {
        Same = Result->SameRanges(*Selection);
        // With a paragraph-only search, a result that is just the caret's own paragraph means that
        // no other one matched.
        if (!Same && !Characters) {
            TPooledFragment CaretPar = AcquirePooledFragment();
            CaretPar->SetSingleRange(Caret.Par, 0, Caret.Par, ParLength(Caret.Par));
            Same = Result->SameRanges(*CaretPar);
        }
    }
    if (Same) {
        ShowInfoBox("The document contains no fragments formatted similarly to the current selection.");
        RequestUIUpdate();
        return;
    }
    Selection->AssignMemory(*Result);
    SelectionChanged();
    {
        // The view is held while the caret moves; it scrolls afterwards only if the new selection
        // is out of sight.
        TStateSwitchGuard KeepView(*this, dsKeepView, true);
        const TDocRange& First = *Selection->GetRange(0);
        MoveCaretTo(First.Start.Par, First.Start.Offset, 0, 0);
    }
    if (IsSelectionOutOfView()) {
        TStateSwitchGuard Changing(*this, dsViewChanging, true);
        ScrollCaretIntoView(4);
    }
    Paint(nullptr, nullptr);
    ShowInfoBox(FormatMessage("%d similarly formatted fragment(s) found.", std::to_string(Selection->RangeCount())));
    RequestUIUpdate();
}

} // namespace qv
