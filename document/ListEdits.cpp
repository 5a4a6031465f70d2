// The list edits: putting paragraphs into a list and taking them out, deleting and
// redefining lists, turning numbers into text, sizing numbers, and finding a list
// next to the selection that new items should continue.
#include "document/Doc.h"
#include "document/FieldMarks.h"
#include "document/EditEntry.h"
#include "document/FormatCommands.h"
#include "document/FormattingEdits.h"
#include "document/Lists.h"
#include "document/Par.h"
#include "document/Shape.h"
#include "document/Styles.h"
#include "document/TableRow.h"
#include "document/UndoSteps.h"
#include "foundation/MsgBox.h"
#include "foundation/Locale.h"

#include <algorithm>
#include <map>
#include <set>

namespace qv {

namespace {

// The length counts the paragraph mark, so 1 means a paragraph with nothing but its mark.
bool ListParIsEmpty(const TPar& P) { return P.Length() <= 1; }

// An unset level counts as 0. The result is used directly as an index into arrays with one entry
// per level.
int32_t ListLevelOfPar(const TAutoList& L, const TPar& P) {
    const int32_t V = GetParFormatField(P.ParFormat, paListLevel);
    return L.EffectiveLevel(V == UnsetInt32 ? 0 : V);
}

bool StyleCarriesList(const TPar& P) {
    const TStyle* S = P.Style();
    return S && S->HasList();
}

int32_t ListFieldOrZero(const TParFormat& F, int N) {
    const int32_t V = GetParFormatField(F, N);
    return V == UnsetInt32 ? 0 : V;
}

// Paragraph indices of the selection (or the caret's paragraph), in order.
std::vector<int32_t> ListTargetPars(TDoc& Doc) {
    // Works on a copy of the selection, so normalizing it leaves the document's own selection
    // alone.
    TPooledFragment F = Doc.SelectionOrCaretPar();
    Doc.NormalizeFragment(*F);
    std::vector<int32_t> Out;
    for (int32_t I = 0; I < F->RangeCount(); ++I) {
        int32_t First, Last;
        ParsOfFormattingRange(Doc, *F->GetRange(I), First, Last);
        // Neighbouring ranges can meet in one paragraph; taking only larger indices keeps the list
        // ascending and free of duplicates. Ranges that cover 3..5 and 5..6 give 3, 4, 5, 6. The
        // grouping loops and the binary search below depend on this order.
        for (int32_t P = First; P <= Last; ++P)
            if (Out.empty() || Out.back() < P) Out.push_back(P);
    }
    return Out;
}

// U+E000 to U+F8FF is Unicode's private use area, where symbol fonts commonly have their glyphs.
bool IsPrivateUseListChar(char16_t C) { return C >= 0xE000 && C <= 0xF8FF; }

} // namespace

// ---------------------------------------------------------------------------
// Queries

bool TDoc::CanFormatListDirectly() {
    TPooledFragment F = SelectionOrCaretPar();
    const int32_t S = GetParFormatField(GetCommonParFormat(*F), paStyle);
    const TStyle* Style = Styles->At(S);
    // Paragraphs of different styles have no common paStyle and pass, so the question comes only
    // when all of them share one style with a list.
    if (S == UnsetInt32 || !Style || !Style->HasList()) return true;
    const std::string Name = WideToUtf8(AnsiToWide(Style->DisplayName));
    const std::string Text =
        "The list format of the selected paragraphs is style-controlled. Direct formatting cannot be used to "
        "override style-controlled list formatting.\r\rIf you want to change the list formatting characteristics "
        "of the selected paragraphs, please open the \"Format | Style...\" dialog, select the associated \"" +
        Name + "\" style, click \"Modify > List\", and adjust the list formatting characteristics of this style to "
               "your liking.\r\rWould you like to adjust the list formatting characteristics of the \"" +
        Name + "\" style right now?";
    // Even after Yes the answer is false: the list is then changed through the style, and the
    // caller must not go on to format directly.
    if (ShowMessageBox(Text, mkConfirmation, mbsYesNo) == mrYes) EditStyleListFormat(S);
    return false;
}

namespace {
TStyleListFormatEditor DocStyleListFormatEditor = nullptr;
} // namespace

// Keeps one editor for all documents; with nullptr EditStyleListFormat does nothing.
void SetStyleListFormatEditor(TStyleListFormatEditor Editor) { DocStyleListFormatEditor = Editor; }

void TDoc::EditStyleListFormat(int32_t StyleIndex) {
    // The list format dialog belongs to the formatting dialogs, which install it.
    if (!Styles->At(StyleIndex) || !DocStyleListFormatEditor) return;
    DocStyleListFormatEditor(*this, StyleIndex);
}

// Gives one range for each paragraph of the list, mark included, in document order. Scope 3 takes
// only headers and footers, 0 everything outside them, and other values such as -1 take both. A
// null list matches no paragraph.
TPooledFragment TDoc::ParsOfList(const TAutoList* List, int32_t Scope) const {
    TPooledFragment F(AcquireFragment());
    F->SetRangeCount(0);
    const int32_t HeadersFirst = FirstParOfStory(stHeadersFooters);
    for (int32_t P = 0; P < ParCount(); ++P) {
        if (Pars[size_t(P)]->List() != List || !List) continue;
        // The index test comes first, so the story is looked up only for paragraphs that can be in
        // a header or footer.
        const bool InHeaders = P >= HeadersFirst && StoryOfPar(P) == stHeadersFooters;
        if (Scope == 3 && !InHeaders) continue;
        if (Scope == 0 && InHeaders) continue;
        TDocRange R;
        RangeFromOffsets(P, 0, P, ParLength(P), R);
        F->InsertRange(F->RangeCount(), R);
    }
    // When nothing matched, the fragment holds one empty range, which callers recognise with
    // IsFragmentEmpty.
    if (F->RangeCount() == 0) F->SetSingleRange(0, 0, 0, 0);
    return F;
}

bool TDoc::IsListUsedByStyle(const TAutoList* List) const {
    for (const auto& S : Styles->Items)
        if (S->List() == List) return true;
    return false;
}

// True only if the list has at least one paragraph on the level and all of those are selected. An
// unset Level, or a list with a single level, takes in all its paragraphs.
bool TDoc::ListWhollySelected(const TAutoList* List, int32_t Level) {
    const std::vector<int32_t> Selected = ListTargetPars(*this);
    bool Any = false;
    for (const auto& P : Pars) {
        if (P->List() != List) continue;
        if (Level != UnsetInt32 && !List->SingleLevel && ListLevelOfPar(*List, *P) != Level) continue;
        Any = true;
        if (!std::binary_search(Selected.begin(), Selected.end(), P->Index)) return false;
    }
    return Any;
}

// Gathers for each level the formatting its paragraphs have in common; fields on which they differ
// end up unset. A level without paragraphs stays wholly cleared.
void TDoc::GetListLevelFormats(const TAutoList* List, std::array<TParFormat, ListLevelCount>& ParFormats,
                               std::array<TCharFormat, ListLevelCount>& CharFormats) {
    std::array<bool, ListLevelCount> Seen{};
    for (auto& F : ParFormats) F = ClearParFormat;
    for (auto& C : CharFormats) CharFormatClear(C);
    for (const auto& P : Pars) {
        if (P->List() != List || !List) continue;
        const int32_t L = ListLevelOfPar(*List, *P);
        TParFormat F = P->ParFormat;
        // Style, list and level are left out because the result is applied again to paragraphs
        // that have moved to another list; with paList in it they would go back to the old one.
        UnsetParFormatField(F, paStyle);
        UnsetParFormatField(F, paList);
        UnsetParFormatField(F, paListLevel);
        // The mark's own format where it differs from the paragraph's uniform text.
        TCharFormat Mark = GetParCharFormat(P->Index, P->Length());
        if (P->Length() > 1) {
            TDocRange Text;
            RangeFromOffsets(P->Index, 0, P->Index, P->Length() - 1, Text);
            const TCharFormat Uniform = GetCommonCharFormat(Text);
            // Only slots where the mark differs from uniform text survive. A mark of size 28 after
            // text of size 20 keeps 28; with equal sizes, or text of mixed sizes, the slot is
            // unset.
            for (int S = 0; S < CharFormatSlotCount; ++S)
                if (Uniform[S] == UnsetInt32 || Uniform[S] == Mark[S]) Mark[S] = UnsetInt32;
        }
        // The first paragraph of a level has to be copied. Intersecting it with the cleared format
        // would leave every field unset.
        if (!Seen[size_t(L)]) {
            ParFormats[size_t(L)] = F;
            CharFormats[size_t(L)] = Mark;
            Seen[size_t(L)] = true;
        } else {
            ParFormatIntersect(ParFormats[size_t(L)], F);
            CharFormatIntersect(CharFormats[size_t(L)], Mark);
        }
    }
}

// ---------------------------------------------------------------------------
// Kind 51

namespace {

// The characters of a list marker typed by hand at the start of a paragraph: a
// bullet and its separator, or a recognised number and its separator; 0 for none.
int32_t TypedMarkerLength(TDoc& Doc, int32_t ParIndex) {
    TPar& P = *Doc.Pars[size_t(ParIndex)];
    const int32_t Length = P.Length();
    // A marker, its separator and at least one more character are needed, and the paragraph mark
    // counts among them.
    if (Length < 3) return 0;
    const char16_t First = Doc.CharAt(ParIndex, 0);
    const uint8_t Code0 = P.CharAt(0);
    const uint8_t Code1 = P.CharAt(1);
    // The format asked for at position 1 is that of the first character, in the same way as
    // position Length() gives the mark's.
    const bool SymbolFont = IsSymbolFont(Doc.GetParCharFormat(ParIndex, 1)[csFont]);
    const bool BulletChar = SymbolFont || Code0 == tcEmDash || Code0 == tcEnDash || First == u'*' || First == u'-' ||
                            First == u'>' || IsPrivateUseListChar(First);
    const bool Separated = Code1 == tcTab || Code1 == ' ';
    if (BulletChar && Separated) {
        const char16_t Third = Doc.CharAt(ParIndex, 2);
        // A bullet counts only when a letter or digit follows its separator: "- 5 items" gives 2,
        // while "* * *" gives 0 and stays text.
        if (IsAlphaNumericChar(Third)) return 2;
        return 0;
    }
    // The first tab or space within offsets 0 to 12 ends the candidate, and the parser decides
    // whether the text before it is a number. For "12) Text" the separator is at offset 3, so an
    // accepted marker gives 4, separator included.
    for (int32_t Offset = 0; Offset <= 12 && Offset < Length; ++Offset) {
        const uint8_t C = P.CharAt(Offset);
        if (C != tcTab && C != ' ') continue;
        if (Offset == 0) return 0;
        TDocSpan Span;
        MakePos(ParIndex, 0, Span.Pos);
        Span.Count = Offset;
        WideString Level;
        std::vector<int32_t> Styles, Numbers;
        return ParseTypedListMarker(Doc.GetSpanText(Span), Level, Styles, Numbers) ? Offset + 1 : 0;
    }
    return 0;
}

// Deletes the first Count characters as a step of the running edit and moves the caret and
// selection positions of this paragraph with the text.
void RemoveTypedMarker(TDoc& Doc, int32_t ParIndex, int32_t Count) {
    TDocPos Start, End;
    MakePos(ParIndex, 0, Start);
    MakePos(ParIndex, Count, End);
    // The marks standing there (a note text's start) outlive the typed marker.
    TDetachedMarks Marks = DetachFieldMarks(Doc, Start, End, false, false, true);
    TSubOperation::Perform(TInsDelOperation::Removal(Doc, Start, End));
    ReattachFieldMarks(Doc, Marks, Start, Start);
    auto Shift = [&](TDocPos& Pos) {
        // Positions inside the marker fall to the start of the paragraph: with a Count of 3,
        // offset 5 becomes 2 and offset 1 becomes 0.
        if (Pos.Par == ParIndex) Pos.Offset = std::max(0, Pos.Offset - Count);
    };
    Shift(Doc.Caret);
    for (int32_t I = 0; I < Doc.Selection->RangeCount(); ++I) {
        Shift(Doc.Selection->GetRange(I)->Start);
        Shift(Doc.Selection->GetRange(I)->End);
    }
    // The positions kept for the end of the edit still count the deleted characters, so they move
    // by the same amount.
    Shift(Doc.CurrentPostActions().CaretAfter);
    for (int32_t I = 0; I < Doc.CurrentPostActions().SelectionAfter->RangeCount(); ++I) {
        Shift(Doc.CurrentPostActions().SelectionAfter->GetRange(I)->Start);
        Shift(Doc.CurrentPostActions().SelectionAfter->GetRange(I)->End);
    }
}

} // namespace

// Puts the selected paragraphs into the list in two passes. For an outline list, levels are first
// derived from the paragraphs' indents; then runs of similar neighbours get the list and one pair
// of indents. Paragraphs whose style carries a list are left out of both passes. The paragraph
// count does not change on the way, so the indices in Targets stay valid.
void TDoc::ApplyList(TAutoList* List) {
    if (!List) return;
    std::vector<int32_t> Targets = ListTargetPars(*this);
    const bool AllEmpty = std::all_of(Targets.begin(), Targets.end(), [&](int32_t P) { return ListParIsEmpty(*Pars[size_t(P)]); });
    // Empty paragraphs between others are passed over unless they are in a list already. If the
    // whole selection is empty, all of it takes the list.
    auto Counts = [&](int32_t P) {
        const TPar& Par = *Pars[size_t(P)];
        return AllEmpty || !ListParIsEmpty(Par) || Par.List();
    };

    if (!List->SingleLevel) {
        // Outline levels from the paragraphs' first-line positions.
        std::vector<int32_t> Positions;
        for (int32_t P : Targets) {
            const TPar& Par = *Pars[size_t(P)];
            if (Par.List() || StyleCarriesList(Par) || !Counts(P)) continue;
            // The left indent plus the first-line indent is where the first line starts, so a
            // hanging indent counts at its outer position.
            Positions.push_back(ListFieldOrZero(Par.ParFormat, paLeftIndent) + ListFieldOrZero(Par.ParFormat, paFirstIndent));
        }
        std::sort(Positions.begin(), Positions.end());
        Positions.erase(std::unique(Positions.begin(), Positions.end()), Positions.end());
        // One position tells nothing about levels, and more than eight are not taken as an
        // outline; in both cases the levels stay as they are. First lines at 0, 720, 720 and 1440
        // reduce to three positions and give the levels 0, 1, 1, 2.
        if (Positions.size() >= 2 && Positions.size() <= 8) {
            for (int32_t P : Targets) {
                const TPar& Par = *Pars[size_t(P)];
                if (Par.List() || StyleCarriesList(Par) || !Counts(P)) continue;
                const int32_t At = ListFieldOrZero(Par.ParFormat, paLeftIndent) + ListFieldOrZero(Par.ParFormat, paFirstIndent);
                TParFormat F = ClearParFormat;
                // Each position was put into the sorted list above and setting a level does not
                // move it, so the search finds the exact entry.
                SetParFormatField(F, paListLevel, int32_t(std::lower_bound(Positions.begin(), Positions.end(), At) - Positions.begin()));
                TDocRange R;
                RangeFromOffsets(P, 0, P, ParLength(P), R);
                FormatParagraphs(nullptr, &R, F);
            }
        }
    }

    for (size_t K = 0; K < Targets.size();) {
        const int32_t P = Targets[K];
        const TPar& Par = *Pars[size_t(P)];
        if (StyleCarriesList(Par) || !Counts(P)) {
            ++K;
            continue;
        }
        const int32_t Style = GetParFormatField(Par.ParFormat, paStyle);
        const int32_t Level = List->SingleLevel ? 0 : ListFieldOrZero(Par.ParFormat, paListLevel);
        // A run takes consecutive paragraphs with the same style and, in an outline list, the same
        // level, so that one format fits them all. Targets 4, 5, 6 and 9 that agree in both form
        // the runs 4..6 and 9.
        size_t End = K + 1;
        while (End < Targets.size() && Targets[End] == Targets[End - 1] + 1) {
            const TPar& Next = *Pars[size_t(Targets[End])];
            if (StyleCarriesList(Next) || !Counts(Targets[End]) || GetParFormatField(Next.ParFormat, paStyle) != Style ||
                (!List->SingleLevel && ListFieldOrZero(Next.ParFormat, paListLevel) != Level))
                break;
            ++End;
        }
        // The indents the list's paragraphs of this story already share, else the level's.
        const int32_t Story = StoryOfPar(P);
        // The search is made anew for each run, so paragraphs that earlier runs have just put into
        // the list count as well.
        bool Found = false, Agree = true;
        int32_t First = 0, Left = 0;
        for (const auto& Other : Pars) {
            // Headers, notes and the main text may indent the same list differently, so only
            // paragraphs of the run's own story are asked.
            if (Other->List() != List || StoryOfPar(Other->Index) != Story) continue;
            if (!List->SingleLevel && ListLevelOfPar(*List, *Other) != Level) continue;
            const int32_t F = ListFieldOrZero(Other->ParFormat, paFirstIndent), L = ListFieldOrZero(Other->ParFormat, paLeftIndent);
            if (!Found) {
                First = F;
                Left = L;
                Found = true;
            } else if (F != First || L != Left) {
                Agree = false;
            }
        }
        // With no paragraph to follow, or with paragraphs that disagree, the indents come from the
        // list's definition of the level.
        if (!Found || !Agree) {
            const TParFormat& LevelFormat = List->Levels[size_t(List->EffectiveLevel(Level))].ParFormat;
            First = ListFieldOrZero(LevelFormat, paFirstIndent);
            Left = ListFieldOrZero(LevelFormat, paLeftIndent);
        }
        TParFormat Group = ClearParFormat;
        SetParFormatField(Group, paList, List->Ref());
        SetParFormatField(Group, paFirstIndent, First);
        SetParFormatField(Group, paLeftIndent, Left);
        const int32_t FirstPar = Targets[K], LastPar = Targets[End - 1];
        // Typed markers go before the range is made: removing one shortens its paragraph, and the
        // range ends at the length of the last one.
        for (int32_t Q = FirstPar; Q <= LastPar; ++Q)
            if (const int32_t Marker = TypedMarkerLength(*this, Q); Marker > 0) RemoveTypedMarker(*this, Q, Marker);
        TDocRange R;
        RangeFromOffsets(FirstPar, 0, LastPar, ParLength(LastPar), R);
        FormatParagraphs(nullptr, &R, Group);
        K = End;
    }
    // The numbers are not computed here; the mark has them brought up to date later.
    SetSwitch(dsListNumbersStale, true);
}

// ---------------------------------------------------------------------------
// Kind 52

void TDoc::RemoveListFromSelection() {
    // Takes the selected paragraphs out of their lists, one run of neighbours with the same list
    // and style at a time. Paragraphs whose style carries the list are passed over, so DeleteList
    // has to change the styles first.
    std::vector<int32_t> Targets = ListTargetPars(*this);
    for (size_t K = 0; K < Targets.size();) {
        const int32_t P = Targets[K];
        const TPar& Par = *Pars[size_t(P)];
        if (StyleCarriesList(Par) || !Par.List()) {
            ++K;
            continue;
        }
        const TAutoList* List = Par.List();
        const int32_t Style = GetParFormatField(Par.ParFormat, paStyle);
        size_t End = K + 1;
        while (End < Targets.size() && Targets[End] == Targets[End - 1] + 1) {
            const TPar& Next = *Pars[size_t(Targets[End])];
            if (StyleCarriesList(Next) || Next.List() != List || GetParFormatField(Next.ParFormat, paStyle) != Style) break;
            ++End;
        }
        const int32_t FirstPar = Targets[K], LastPar = Targets[End - 1];
        TParFormat F = ClearParFormat;
        // Zero is a set value that means no list; a field left unset in F would not express the
        // removal.
        SetParFormatField(F, paList, 0);
        SetParFormatField(F, paListLevel, 0);
        // The switch is on while numbers are turned into text, and then the paragraphs keep the
        // list's indents.
        if (!Switch(dsListNumbersToText)) {
            const int32_t Story = StoryOfPar(FirstPar);
            // A usable model is a paragraph of the same story and style that is in no list.
            // Positions past either end of the document give null and are refused.
            auto Plain = [&](int32_t Q) {
                const TPar* X = this->Par(Q);
                return X && StoryOfPar(Q) == Story && !X->List() && GetParFormatField(X->ParFormat, paStyle) == Style;
            };
            int32_t Source = -1;
            for (int32_t Q = FirstPar - 1; Q >= FirstParOfStory(Story) && Source < 0; --Q)
                if (Plain(Q)) Source = Q;
            // A model directly before the run wins, then one directly after it, then the nearest
            // one before, and last the nearest one after. For the run 10..12, models at 6 and 13
            // give 13, while models at 6 and 15 give 6.
            if (Source >= 0 && Source != FirstPar - 1 && Plain(LastPar + 1)) Source = LastPar + 1;
            for (int32_t Q = LastPar + 1; Source < 0 && Q <= LastParOfStory(Story); ++Q)
                if (Plain(Q)) Source = Q;
            if (Source >= 0) {
                CopyParFormatField(F, paFirstIndent, Pars[size_t(Source)]->ParFormat);
                CopyParFormatField(F, paLeftIndent, Pars[size_t(Source)]->ParFormat);
            } else {
                // Without a model the indents come from the style, or from the default format when
                // there is no style.
                TParFormat StyleFormat = DefaultParFormat;
                if (const TStyle* S = Styles->At(Style)) S->GetEffectiveFormats(nullptr, &StyleFormat, 0);
                CopyParFormatField(F, paFirstIndent, StyleFormat);
                CopyParFormatField(F, paLeftIndent, StyleFormat);
            }
        }
        TDocRange R;
        RangeFromOffsets(FirstPar, 0, LastPar, ParLength(LastPar), R);
        FormatParagraphs(nullptr, &R, F);
        K = End;
    }
    SetSwitch(dsListNumbersStale, true);
}

// ---------------------------------------------------------------------------
// Kind 58

void TDoc::ChangeListDefinition(TAutoList* List, const TAutoList& Definition) {
    if (!List) return;
    TAutoList Old;
    // The operation changes the list in place, so the old levels must be copied beforehand for the
    // comparison below.
    Old.Assign(*List);
    TSubOperation::Perform(std::make_unique<TFormatAutoListOperation>(*this, List, Definition));
    TPooledFragment Of = ParsOfList(List, -1);
    if (IsFragmentEmpty(Of.get())) return;
    TPooledFragment Saved(CloneFragment(*Selection));
    const TDocPos SavedCaret = Caret;
    // ApplyList works on the document's selection. It is lent out here for the list's paragraphs
    // and put back together with the caret.
    Selection->AssignMemory(*Of);
    ApplyList(List);
    Selection->AssignMemory(*Saved);
    Caret = SavedCaret;
    const bool KindChanged = Old.SingleLevel != List->SingleLevel;
    for (int32_t L = 0; L < List->UsedLevelCount(); ++L) {
        const TParFormat& Was = Old.Levels[size_t(L)].ParFormat;
        const TParFormat& Now = List->Levels[size_t(L)].ParFormat;
        const bool Moved = GetParFormatField(Was, paFirstIndent) != GetParFormatField(Now, paFirstIndent) ||
                           GetParFormatField(Was, paLeftIndent) != GetParFormatField(Now, paLeftIndent);
        // ApplyList prefers indents the list's paragraphs already share, which are the old ones
        // here, so moved levels have to be formatted explicitly. A change between single-level and
        // outline does this for every used level.
        if (!Moved && !KindChanged) continue;
        for (int32_t P = 0; P < ParCount(); ++P) {
            const TPar& Par = *Pars[size_t(P)];
            if (Par.List() != List || ListLevelOfPar(*List, Par) != L) continue;
            TDocRange R;
            RangeFromOffsets(P, 0, P, ParLength(P), R);
            FormatParagraphs(nullptr, &R, Now);
        }
    }
    SetSwitch(dsListNumbersStale, true);
}

// ---------------------------------------------------------------------------
// Kind 53

void TDoc::DeleteList(TAutoList* List) {
    if (!List) return;
    // Styles come first: RemoveListFromSelection skips paragraphs whose style carries the list, so
    // they would stay in it.
    if (IsListUsedByStyle(List)) {
        auto Info = std::make_unique<TFormatStyleListInfo>();
        Info->NewStyles = std::make_unique<TStyleList>(this);
        // The change is made in a copy of the style list and handed over as one step, along with
        // the indices of the styles it altered.
        Info->NewStyles->AssignStyles(*Styles);
        for (int32_t I = 0; I < Info->NewStyles->Count(); ++I) {
            TStyle& S = *Info->NewStyles->At(I);
            if (S.List() != List) continue;
            SetParFormatField(S.ParFormat, paList, 0);
            UnsetParFormatField(S.ParFormat, paListLevel);
            Info->ChangedStyles.push_back(I);
        }
        ApplyStyleListInfo(nullptr, nullptr, std::move(Info));
    }
    TPooledFragment Saved(CloneFragment(*Selection));
    const TDocPos SavedCaret = Caret;
    int32_t FirstOther = -1;
    // Headers and footers are handled apart from the rest, because only a paragraph outside them
    // may become the place of the caret afterwards.
    for (int32_t Scope : {3, 0}) {
        TPooledFragment Of = ParsOfList(List, Scope);
        if (IsFragmentEmpty(Of.get())) continue;
        // ParsOfList goes through the document in order, so the first range holds the first
        // paragraph.
        if (Scope == 0) FirstOther = Of->GetRange(0)->Start.Par;
        Selection->AssignMemory(*Of);
        RemoveListFromSelection();
        Selection->AssignMemory(*Saved);
        Caret = SavedCaret;
    }
    // A list that stood only in headers and footers leaves the caret and selection planned for the
    // end of the edit unchanged.
    if (FirstOther >= 0) {
        MakePos(FirstOther, 0, CurrentPostActions().CaretAfter);
        CurrentPostActions().SelectionAfter->SetSingleRange(FirstOther, 0, FirstOther, 0);
    }
}

// ---------------------------------------------------------------------------
// Kind 54

void TDoc::ApplyListCopyKeepingLevels(TAutoList* List) {
    if (!List) return;
    std::array<TParFormat, ListLevelCount> ParFormats;
    std::array<TCharFormat, ListLevelCount> CharFormats;
    // The formats must be read before ApplyList, which gives the paragraphs the indents of the new
    // list.
    GetListLevelFormats(List, ParFormats, CharFormats);
    TAutoList* Copy = AddList();
    Copy->Assign(*List);
    ApplyList(Copy);
    for (int32_t L = 0; L < ListLevelCount; ++L) {
        for (int32_t P = 0; P < ParCount(); ++P) {
            const TPar& Par = *Pars[size_t(P)];
            // The copy is new, so its paragraphs are exactly those just moved to it. Those in
            // headers and footers keep what ApplyList gave them.
            if (Par.List() != Copy || ListLevelOfPar(*Copy, Par) != L || StoryOfPar(P) == stHeadersFooters) continue;
            TDocRange R;
            RangeFromOffsets(P, 0, P, ParLength(P), R);
            FormatParagraphs(nullptr, &R, ParFormats[size_t(L)]);
            // The last character is the paragraph mark: in a paragraph of length 12 the range is
            // 11..12. Only the mark gets the character format; the text is not touched.
            RangeFromOffsets(P, ParLength(P) - 1, P, ParLength(P), R);
            FormatFont(nullptr, &R, CharFormats[size_t(L)], 0);
        }
    }
}

// ---------------------------------------------------------------------------
// Kind 55

void TDoc::ConvertListNumbersToText(TAutoList* List) {
    // Writes each paragraph's number as text at its start, then deletes the list while keeping the
    // indents.
    if (!List) return;
    // The text is taken from the number paragraphs, so they have to be current first.
    UpdateListNumbers();
    for (int32_t P = 0; P < ParCount(); ++P) {
        TPar& Par = *Pars[size_t(P)];
        if (Par.List() != List || !Par.NumberPar || Par.NumberPar->Content.Size == 0) continue;
        TMemory Stream;
        // Starting with a complete default format keeps the number from taking on the format at
        // the place of insertion; its own items then apply on top.
        AppendCharFormatItems(Stream, DefaultCharFormat);
        const TPar& Number = *Par.NumberPar;
        const uint8_t* D = Number.Content.Data;
        for (int32_t I = 0; I < Number.Content.Size;) {
            if (D[I] != 0) {
                const int32_t Run = FindZeroByte(D + I, Number.Content.Size - I);
                Stream.Append(D + I, Run);
                I += Run;
                continue;
            }
            if (ItemCutShort(Number.Content.Size - I)) break;
            const int32_t Value = ItemValueAt(D + I);
            // Values from 32 to 126 fit in one plain byte, so a Unicode item with the value 65
            // becomes the letter A. Other values are copied as whole items.
            if (D[I + 1] == icUnicodeChar && Value >= 32 && Value < 127) {
                // Plain characters of the number become ordinary text.
                Stream.AppendByte(uint8_t(Value));
            } else if (D[I + 1] == icShape) {
                // The text gets its own copy of a picture bullet.
                if (const TShape* Picture = RefTarget<TShape>(Value))
                    AppendContentItem(Stream, icShape, CloneShapeInto(*Picture)->Ref());
            } else {
                Stream.Append(D + I, ContentItemSize);
            }
            I += ContentItemSize;
        }
        // The paragraph's own text keeps the format it had.
        AppendCharFormatItems(Stream, DefaultCharFormat);
        const int32_t NumberLength = Number.Length();
        TDocPos At;
        MakePos(P, 0, At);
        TSubOperation::Perform(TInsDelOperation::Insertion(*this, At, Stream.Data, Stream.Size, 0));
        // Keeps the caret at the same text: at offset 3, with a number of 4 characters before it,
        // it goes to 7.
        if (Caret.Par == P) Caret.Offset += NumberLength;
    }
    // Makes RemoveListFromSelection, called from DeleteList, leave the indents alone.
    TStateSwitchGuard KeepIndents(*this, dsListNumbersToText, true);
    DeleteList(List);
    // DeleteList plans a caret of its own at the list's first paragraph, so these values must be
    // set after it.
    CurrentPostActions().CaretAfter = Caret;
    CurrentPostActions().SelectionAfter->SetSingleRange(0, 0, 0, 0);
}

// ---------------------------------------------------------------------------
// Kind 57

bool TDoc::StepListNumberSize(bool Grow, bool Perform) {
    // The set holds each list and level once, so a level is stepped one time however many of its
    // paragraphs are selected.
    std::set<std::pair<TAutoList*, int32_t>> Marked;
    for (int32_t P : ListTargetPars(*this))
        if (TAutoList* L = Pars[size_t(P)]->List()) Marked.insert({L, ListLevelOfPar(*L, *Pars[size_t(P)])});
    bool Changed = false;
    for (const auto& [List, Level] : Marked) {
        const TListLevel& L = List->Levels[size_t(Level)];
        int32_t Size = L.CharFormat[csSize];
        // A level without a size of its own shows the size of the paragraph marks. Growing starts
        // from the largest and shrinking from the smallest: marks of 20 and 28 step up from 28 or
        // down from 20.
        if (Size == UnsetInt32) {
            for (const auto& Par : Pars) {
                if (Par->List() != List || ListLevelOfPar(*List, *Par) != Level) continue;
                const int32_t Mark = GetParCharFormat(Par->Index, Par->Length())[csSize];
                if (Size == UnsetInt32 || (Grow ? Mark > Size : Mark < Size)) Size = Mark;
            }
        }
        if (Size == UnsetInt32) continue;
        const int32_t New = SteppedListNumberSize(Size, Grow);
        // A size that the step leaves unchanged is no change, so the result can stay false.
        if (New == Size) continue;
        Changed = true;
        // Without Perform this only finds out whether a step would change anything, and the
        // document stays as it is.
        if (!Perform) continue;
        TCharFormat Format = L.CharFormat;
        Format[csSize] = New;
        TSubOperation::Perform(std::make_unique<TFormatListLevelOperation>(*this, List, Level, Format));
    }
    return Changed;
}

// ---------------------------------------------------------------------------
// Lists to continue

TAutoList* TDoc::FindNearbyEqualList(const TAutoList* List, const TCompoundFragment* Fragment) {
    // Looks for a list of the same format that the given paragraphs, or the selection, could
    // continue. The search goes up from the first paragraph and, only if that finds nothing, down
    // from the last, so a list above wins over a nearer one below.
    if (!List) return nullptr;
    // Both branches yield a fragment that F then owns; release passes on the one from
    // SelectionOrCaretPar.
    TPooledFragment F(Fragment ? CloneFragment(*Fragment) : SelectionOrCaretPar().release());
    if (IsFragmentEmpty(F.get())) F->SetSingleRange(Caret.Par, 0, Caret.Par, ParLength(Caret.Par));
    NormalizeFragment(*F);
    std::vector<std::pair<int32_t, int32_t>> Ranges;
    for (int32_t I = 0; I < F->RangeCount(); ++I) {
        int32_t First, Last;
        ParsOfFormattingRange(*this, *F->GetRange(I), First, Last);
        Ranges.emplace_back(First, Last);
    }
    if (Ranges.empty()) return nullptr;
    const int32_t Story = StoryOfPar(Ranges.back().second);
    int32_t AreaFirst = FirstParOfStory(Story), AreaLast = LastParOfStory(Story);
    // All headers and footers share one story. The search is kept to the one being edited, so that
    // it does not continue a list from another.
    if (Story == stHeadersFooters && EditedHeaderFooter) {
        TDocRange R;
        GetFieldRange(*EditedHeaderFooter, R);
        AreaFirst = R.Start.Par;
        AreaLast = R.End.Par;
    }
    auto InFragment = [&](int32_t P) {
        return std::any_of(Ranges.begin(), Ranges.end(), [P](const auto& R) { return P >= R.first && P <= R.second; });
    };
    auto DistanceToRanges = [&](int32_t P) {
        int32_t Best = INT32_MAX;
        // The distance goes to the nearer end of a range: paragraph 15 is 3 away from the range
        // 10..12.
        for (const auto& R : Ranges) Best = std::min({Best, std::abs(P - R.first), std::abs(P - R.second)});
        return Best;
    };
    auto Compatible = [&](TAutoList* Candidate) {
        if (!Candidate || !Candidate->SameFormat(*List, 0) || IsListUsedByStyle(Candidate)) return false;
        // Bullets have no count to continue, so their distance does not matter; in headers and
        // footers the area is limit enough.
        if (Candidate->IsBulletOnly() || Story == stHeadersFooters) return true;
        std::vector<int32_t> Own;
        for (int32_t P = 0; P < ParCount(); ++P)
            if (Pars[size_t(P)]->List() == Candidate && StoryOfPar(P) != stHeadersFooters) Own.push_back(P);
        for (int32_t P : Own)
            if (DistanceToRanges(P) <= 1) return true;
        // A list of one paragraph shows no spacing to judge by, so it may be up to 10 paragraphs
        // away.
        if (Own.size() == 1) return DistanceToRanges(Own[0]) <= 10;
        if (Own.size() >= 2) {
            int64_t Sum = 0;
            bool Gaps = false;
            for (size_t I = 1; I < Own.size(); ++I) {
                Sum += Own[I] - Own[I - 1];
                Gaps = Gaps || Own[I] - Own[I - 1] > 1;
            }
            // The average step between the list's paragraphs, rounded to the nearest: 10, 14 and
            // 21 have steps of 4 and 7, and (11 + 1) / 2 gives 6. Such a list may then be up to 12
            // paragraphs away.
            const int32_t Average = int32_t((Sum + int64_t(Own.size() - 1) / 2) / int64_t(Own.size() - 1));
            // A list without gaps continues only from a paragraph directly beside it, which was
            // tested above.
            if (Gaps)
                for (int32_t P : Own)
                    if (DistanceToRanges(P) <= 2 * Average) return true;
        }
        return false;
    };
    for (int32_t P = Ranges.front().first - 1; P >= AreaFirst; --P)
        if (!InFragment(P))
            if (TAutoList* L = Pars[size_t(P)]->List(); L && Compatible(L)) return L;
    for (int32_t P = Ranges.back().second + 1; P <= AreaLast && P < ParCount(); ++P)
        if (!InFragment(P))
            if (TAutoList* L = Pars[size_t(P)]->List(); L && Compatible(L)) return L;
    return nullptr;
}

// Joins pasted lists to equal lists near the places where they were pasted, and empties the vector
// at the end so that they are not handled again.
void TDoc::MergePastedLists(std::vector<TAutoList*>& PastedLists) {
    for (TAutoList* Pasted : PastedLists) {
        TPooledFragment Of = ParsOfList(Pasted, -1);
        if (IsFragmentEmpty(Of.get())) continue;
        TAutoList* Nearby = FindNearbyEqualList(Pasted, Of.get());
        // A list that was pasted along is no target: pasted lists join only lists from outside the
        // vector.
        if (!Nearby || std::find(PastedLists.begin(), PastedLists.end(), Nearby) != PastedLists.end()) continue;
        TPooledFragment Saved(CloneFragment(*Selection));
        Selection->AssignMemory(*Of);
        ApplyList(Nearby);
        Selection->AssignMemory(*Saved);
    }
    PastedLists.clear();
}

// ---------------------------------------------------------------------------
// Registration

namespace {

// The argument comes as an untyped pointer, so the caller of the kind must pass a TAutoList in
// this place.
TAutoList* ListEditArg(const TEditCall& Call, int32_t I) { return static_cast<TAutoList*>(Call.RawArg(I)); }

void ApplyListKind(TEditCall& Call) { Call.Doc.ApplyList(ListEditArg(Call, 0)); }
void RemoveListKind(TEditCall& Call) { Call.Doc.RemoveListFromSelection(); }
void DeleteListKind(TEditCall& Call) { Call.Doc.DeleteList(ListEditArg(Call, 0)); }
void ApplyListCopyKind(TEditCall& Call) { Call.Doc.ApplyListCopyKeepingLevels(ListEditArg(Call, 0)); }
void ConvertNumbersKind(TEditCall& Call) { Call.Doc.ConvertListNumbersToText(ListEditArg(Call, 0)); }
void StepListNumberSizeKind(TEditCall& Call) {
    const uint8_t Grow = Call.Arg<uint8_t>(0);
    // Argument 2 may be left out, and the step is then carried out. Argument 1 is an optional byte
    // that receives whether something changed.
    const void* Perform = Call.RawArg(2);
    const bool Changed = Call.Doc.StepListNumberSize(Grow != 0, !Perform || *static_cast<const uint8_t*>(Perform) != 0);
    if (void* Out = Call.RawArg(1)) *static_cast<uint8_t*>(Out) = Changed ? 1 : 0;
}
void ChangeListDefinitionKind(TEditCall& Call) {
    Call.Doc.ChangeListDefinition(ListEditArg(Call, 0), Call.Arg<TAutoList>(1));
}

} // namespace

// The numbers are the keys by which edits are called, so each must stay with its handler and that
// handler's order of arguments. Kind 56 is not registered here.
void RegisterListEditKinds() {
    RegisterEditKind(51, ApplyListKind);
    RegisterEditKind(52, RemoveListKind);
    RegisterEditKind(53, DeleteListKind);
    RegisterEditKind(54, ApplyListCopyKind);
    RegisterEditKind(55, ConvertNumbersKind);
    RegisterEditKind(57, StepListNumberSizeKind);
    RegisterEditKind(58, ChangeListDefinitionKind);
}

} // namespace qv
