// Which paragraphs, pages and selections belong to which section. The section-break
// items in the main text are the truth; the paragraph ranges of the sections are
// recomputed lazily when an edit marked them stale. Also the "Apply to" choices of
// the page setup, column and note dialogs and the section breaks a scope needs.
#include "document/Doc.h"

#include "document/Fields.h"
#include "document/Par.h"
#include "document/Sections.h"
#include "document/TableSplit.h"
#include "document/UndoSteps.h"
#include "document/FieldMarks.h"

#include <algorithm>

namespace qv {

namespace {

bool CompareSectionsByFirstPar(const TSection* A, const TSection* B) { return A->FirstPar < B->FirstPar; }

bool ScopeParInNotes(const TDoc& Doc, int32_t Par) {
    const int32_t Story = Doc.StoryOfPar(Par);
    return Story == stFootnotes || Story == stEndnotes;
}

void AddApplyToChoice(std::vector<uint8_t>& Choices, uint8_t Choice) {
    if (std::find(Choices.begin(), Choices.end(), Choice) == Choices.end()) Choices.push_back(Choice);
}

} // namespace

// ---------------------------------------------------------------------------
// Section ranges

void TDoc::UpdateSectionRanges() {
    if (!Switch(dsSectionRangesStale)) return;
    SetSwitch(dsSectionRangesStale, false);
    const int32_t MainCount = StoryParCounts[stMain];
    // Steps that give sections back may leave the list out of document order: the
    // breaks decide it, and the sections without one follow.
    if (Sections.size() >= 2) {
        std::vector<TSection*> ByBreaks;
        for (int32_t I = 0; I < MainCount; ++I)
            if (TSection* S = Pars[size_t(I)]->SectionBreak())
                if (std::find(ByBreaks.begin(), ByBreaks.end(), S) == ByBreaks.end()) ByBreaks.push_back(S);
        auto Rank = [&ByBreaks](const std::unique_ptr<TSection>& S) {
            const auto It = std::find(ByBreaks.begin(), ByBreaks.end(), S.get());
            return It == ByBreaks.end() ? INT32_MAX : int32_t(It - ByBreaks.begin());
        };
        if (!std::is_sorted(Sections.begin(), Sections.end(),
                            [&Rank](const auto& A, const auto& B) { return Rank(A) < Rank(B); }))
            std::stable_sort(Sections.begin(), Sections.end(),
                             [&Rank](const auto& A, const auto& B) { return Rank(A) < Rank(B); });
    }
    int32_t Number = 0, First = 0;
    if (Sections.size() >= 2) {
        // A section whose break is not in the text (one a paste has taken over
        // before its paragraphs go in) holds no paragraph: no range finds it.
        for (size_t K = 0; K + 1 < Sections.size(); ++K) {
            Sections[K]->FirstPar = MainCount;
            Sections[K]->LastPar = MainCount - 1;
        }
        for (int32_t I = 0; I < MainCount; ++I) {
            const TPar& P = *Pars[size_t(I)];
            if (P.Length() == 0 || P.CharAt(P.Length() - 1) != tcSectionBreak) continue;
            TSection* S = P.SectionBreak();
            if (!S || S == Sections.back().get()) continue;
            S->FirstPar = First;
            S->LastPar = I;
            S->Number = Number++;
            First = I + 1;
        }
    }
    TSection& Last = *Sections.back();
    Last.FirstPar = First;
    Last.LastPar = MainCount - 1;
    Last.Number = Number;
    SectionIndex.clear();
    for (auto& S : Sections) SectionIndex.push_back(S.get());
    std::stable_sort(SectionIndex.begin(), SectionIndex.end(), CompareSectionsByFirstPar);
    UpdateMaxPageSizes();
}

TSection* TDoc::SectionOfPar(int32_t Index) {
    UpdateSectionRanges();
    if (Switch(dsColumnWidthsStale)) {
        SetSwitch(dsColumnWidthsStale, false);
        for (auto& S : Sections) FitColumnWidths(S->SectFormat, PageSectionOfPar(S->FirstPar)->PageParams);
    }
    const bool Draft = ViewMode == vmDraft || ViewMode == vmDraftWrapped;
    const int32_t LastMain = StoryParCounts[stMain] - 1;
    const int32_t Story = StoryOfPar(Index);
    const bool EndnotesAtEnd = Sections.front()->EndnoteSettings.Placement == 3;
    if ((Story == stFootnotes && Draft) || (Story == stEndnotes && (Draft || EndnotesAtEnd))) {
        Index = LastMain;
    } else if (Story == stFootnotes || Story == stEndnotes) {
        TDocPos Start;
        MakePos(Index, 0, Start);
        TField* Note = FindFieldAt(Start, nullptr, 255, fkNoteText);
        if (Note && Note->LinkedField) {
            TDocRange Reference;
            GetFieldRange(*Note->LinkedField, Reference);
            Index = Reference.Start.Par;
        }
    } else if (Story == stHeadersFooters && EditedHeaderFooter && HeaderFooterEditPage >= 0 &&
               HeaderFooterEditPage < PageCount()) {
        // The header or footer being edited belongs to the page it is edited on.
        TDocPos Start;
        MakePos(Index, 0, Start);
        TDocRange Edited;
        GetFieldRange(*EditedHeaderFooter, Edited);
        if (RangeContainsPosClosed(Start, Edited)) return SectionOfPage(HeaderFooterEditPage);
    }
    auto It = std::upper_bound(SectionIndex.begin(), SectionIndex.end(), Index,
                               [](int32_t I, const TSection* S) { return I < S->FirstPar; });
    if (It != SectionIndex.begin() && Index <= (*std::prev(It))->LastPar) return *std::prev(It);
    return Sections.back().get();
}

int32_t TDoc::SectionIndexOf(const TSection* Section) const {
    for (size_t I = 0; I < Sections.size(); ++I)
        if (Sections[I].get() == Section) return int32_t(I);
    return -1;
}

TSection* TDoc::PageSectionOfPar(int32_t Index) {
    TSection* S = SectionOfPar(Index);
    int32_t I = SectionIndexOf(S);
    if (I < 0) return S;
    while (I > 0 && Sections[size_t(I - 1)]->SectFormat.BreakKind == sbContinuous) --I;
    return Sections[size_t(I)].get();
}

TSection* TDoc::SectionOfPage(int32_t PageIndex) {
    const int32_t Count = PageCount();
    if (Count <= 0) return Sections.front().get();
    TSection* S = PageSection(std::clamp(PageIndex, 0, Count - 1));
    return S ? S : Sections.front().get();
}

TField* TDoc::DropCapOfPar(int32_t Index) {
    TPar* P = Par(Index);
    if (!P) return nullptr;
    P->Normalize();
    if (!(P->Flags & pflDropCap)) return nullptr;
    TDocPos Start;
    MakePos(Index, 0, Start);
    return FindFieldAt(Start, nullptr, 255, fkDropCap);
}

void TDoc::GetCaretPageParams(TPageParams& Out) { Out = PageSectionOfPar(Caret.Par)->PageParams; }

void TDoc::GetMaxPageSizes(TMaxPageSizes& Out) {
    UpdateSectionRanges();
    Out = MaxPageSizes;
}

void TDoc::GetSelSectionFormat(TSectionFormat& Out) {
    if (!HasSelection()) {
        Out = SectionOfPar(Caret.Par)->SectFormat;
        return;
    }
    bool First = true;
    for (int32_t I = 0; I < Selection->RangeCount(); ++I) {
        const TDocRange R = *Selection->GetRange(I);
        std::vector<TSection*> Touched;
        if (StoryOfPar(R.Start.Par) == stMain) Touched = SectionsOfRange(R);
        else Touched.push_back(SectionOfPar(R.Start.Par));
        for (TSection* S : Touched) {
            if (First) Out = S->SectFormat;
            else IntersectSectionFormat(Out, S->SectFormat);
            First = false;
        }
    }
}

std::vector<TSection*> TDoc::SectionsOfRange(const TDocRange& Range) {
    std::vector<TSection*> Out;
    TSection* First = SectionOfPar(Range.Start.Par);
    TSection* Last = SectionOfPar(Range.End.Par);
    int32_t I = SectionIndexOf(First);
    const int32_t J = SectionIndexOf(Last);
    if (I < 0) return Out;
    for (; I < int32_t(Sections.size()); ++I) {
        Out.push_back(Sections[size_t(I)].get());
        if (I >= J) break;
    }
    return Out;
}

std::vector<TSection*> TDoc::SectionsOfFragment(const TCompoundFragment& Fragment) {
    std::vector<TSection*> Out;
    for (int32_t I = 0; I < Fragment.RangeCount(); ++I)
        for (TSection* S : SectionsOfRange(*Fragment.GetRange(I)))
            if (std::find(Out.begin(), Out.end(), S) == Out.end()) Out.push_back(S);
    return Out;
}

TDocRange TDoc::ExpandRangeToSections(const TDocRange& Range) {
    TDocRange Out = Range;
    Out.Start.Par = PageSectionOfPar(Range.Start.Par)->FirstPar;
    int32_t I = SectionIndexOf(SectionOfPar(Range.End.Par));
    const int32_t LastMain = SectionIndexOf(SectionOfPar(LastParOfStory(stMain)));
    while (I >= 0 && I < LastMain && Sections[size_t(I)]->SectFormat.BreakKind == sbContinuous) ++I;
    if (I >= 0) Out.End.Par = Sections[size_t(I)]->LastPar;
    return Out;
}

void TDoc::ResetSectionPageRanges(TSection* Section) {
    UpdateSectionRanges();
    std::vector<TSection*> List;
    if (Section) List.push_back(Section);
    else
        for (auto& S : Sections) List.push_back(S.get());
    for (TSection* S : List) {
        S->FirstPage = INT32_MAX;
        S->LastPage = UnsetInt32;
    }
    CollectSectionPages(List);
}

// ---------------------------------------------------------------------------
// "Apply to"

void TDoc::FillApplyToList(uint8_t What, std::vector<uint8_t>& Choices, uint8_t& DefaultChoice) {
    UpdateSectionRanges();
    const bool SeveralSections = Sections.size() > 1;
    const bool Selected = HasSelection();
    if (Selected) {
        if (EditedHeaderFooter) {
            AddApplyToChoice(Choices, atThisSection);
        } else if (Selection->RangeCount() > 1) {
            if (What != ssPageSetup) {
                bool AnyInNotes = false;
                for (int32_t I = 0; I < Selection->RangeCount(); ++I)
                    AnyInNotes |= ScopeParInNotes(*this, Selection->GetRange(I)->Start.Par);
                if (SeveralSections && !AnyInNotes) AddApplyToChoice(Choices, atSelectedSections);
                if (!AnyInNotes) AddApplyToChoice(Choices, atSelectedText);
            }
        } else {
            const TDocRange R = *Selection->GetRange(0);
            const bool InNotes = ScopeParInNotes(*this, R.Start.Par);
            const bool WholeMain = RangesEqual(R, GetMainTextRange());
            if (!SeveralSections) {
                if (!WholeMain && !InNotes) AddApplyToChoice(Choices, atSelectedText);
            } else if (SectionOfPar(R.Start.Par) == SectionOfPar(R.End.Par)) {
                const bool Offer = What == ssPageSetup ? !WholeMain && !InNotes : !InNotes;
                if (Offer) AddApplyToChoice(Choices, atSelectedText);
                AddApplyToChoice(Choices, atThisSection);
            } else {
                if (!InNotes) AddApplyToChoice(Choices, atSelectedSections);
                if (!WholeMain && !InNotes) AddApplyToChoice(Choices, atSelectedText);
            }
        }
        AddApplyToChoice(Choices, atWholeDocument);
    } else {
        if (SeveralSections) AddApplyToChoice(Choices, atThisSection);
        AddApplyToChoice(Choices, atWholeDocument);
        const int32_t LastMain = LastParOfStory(stMain);
        const bool AtStart = Caret.Par == 0 && Caret.Offset == 0;
        const bool AtEnd = Caret.Par > LastMain || (Caret.Par == LastMain && Caret.Offset >= ParLength(LastMain) - 1);
        if (!EditedHeaderFooter && !AtStart && !AtEnd) AddApplyToChoice(Choices, atThisPointForward);
    }
    if (!Choices.empty() && (DefaultChoice == 255 || (DefaultChoice == 0 && (Selected || SeveralSections))))
        DefaultChoice = Choices.front();
}

// ---------------------------------------------------------------------------
// Continuous breaks

int32_t TDoc::InsertSectionBreakAt(const TDocPos& At) {
    TDocPos P = At;
    const int32_t LastMain = LastParOfStory(stMain);
    if (P.Offset > 0 && P.Offset >= ParLength(P.Par) && P.Par < LastMain) MakePos(P.Par + 1, 0, P);
    // In front of a row that follows another row (of the same table, or of a
    // table right above) the break would go into a cell, where it cannot end a
    // section: the table is parted there and the parting paragraph takes it.
    int32_t Added = 0;
    auto TopLevel = [this](int32_t Q) { return GetParFormatField(Pars[size_t(Q)]->ParFormat, paTableLevel) == 1; };
    if (P.Offset == 0 && P.Par > 0 && P.Par <= LastMain && IsTablePar(P.Par) && IsRowEnd(P.Par - 1) && TopLevel(P.Par) &&
        TopLevel(P.Par - 1)) {
        const int32_t Parting = SplitTableBefore(*this, P.Par);
        if (Parting >= 0) {
            MakePos(Parting, 0, P);
            Added = 1;
        }
    }
    // In front of a table the break ends the paragraph before it, in place of
    // that paragraph's mark: put into the first cell, it would not end a
    // paragraph, and taking the mark away would join that paragraph to the cell.
    if (P.Offset == 0 && P.Par > 0 && IsTablePar(P.Par) && !IsTablePar(P.Par - 1) && ParLength(P.Par - 1) > 0)
        MakePos(P.Par - 1, ParLength(P.Par - 1) - 1, P);
    const int32_t Length = ParLength(P.Par);
    const int32_t BeforePar = P.Offset == 0 && P.Par > 0 ? P.Par - 1 : P.Par;
    const TParFormat Remembered = Pars[size_t(BeforePar)]->ParFormat;
    {
        TStateSwitchGuard KeepLanguage(*this, dsKeepTypingLanguage, true);
        UpdateTypingFormats(P, true);
        InsertText(AnsiString("\x0c\x00\x00", 3), P, 0);
    }
    // Inside a table the text before the break keeps the format it had.
    if (IsTablePar(P.Par)) {
        std::vector<std::pair<uint8_t, int32_t>> Entries;
        for (uint8_t A = 0; A < ParAttrCount; ++A)
            if (GetParFormatField(Pars[size_t(P.Par)]->ParFormat, A) != GetParFormatField(Remembered, A))
                Entries.emplace_back(A, GetParFormatField(Remembered, A));
        if (!Entries.empty()) {
            auto Step = std::make_unique<TFormatParsOperation>(*this);
            Step->AddPar(P.Par, Entries);
            TSubOperation::Perform(std::move(Step));
        }
    }
    if (P.Offset == 0 && P.Par > 0 && !IsTablePar(P.Par - 1)) {
        // The break ends the previous paragraph in place of its mark (a row's end
        // mark stays: the break then ends a paragraph of its own).
        const int32_t Prev = P.Par - 1;
        const int32_t L = ParLength(Prev);
        if (L > 0 && Pars[size_t(Prev)]->CharAt(L - 1) != tcSectionBreak) {
            TDocPos A, B;
            MakePos(Prev, L - 1, A);
            MakePos(P.Par, 0, B);
            // The ends of fields that stood before the mark (a table of contents,
            // a page reference) outlive it.
            TDetachedMarks Marks = DetachFieldMarks(*this, A, B, false, false, true);
            TSubOperation::Perform(TInsDelOperation::Removal(*this, A, B));
            ReattachFieldMarks(*this, Marks, A, A);
        }
    } else if (P.Offset == Length - 1) {
        // No empty paragraph stays after the break.
        const int32_t Next = P.Par + 1;
        if (Next < LastParOfStory(stMain) && ParLength(Next) > 0 && Pars[size_t(Next)]->CharAt(0) != tcSectionBreak) {
            TDocPos A, B;
            MakePos(Next, 0, A);
            MakePos(Next + 1, 0, B);
            // The end of a field that stood after the old mark (a table of
            // contents ending with its paragraph) outlives it.
            TDetachedMarks Marks = DetachFieldMarks(*this, A, B, false, false, true);
            TSubOperation::Perform(TInsDelOperation::Removal(*this, A, B));
            ReattachFieldMarks(*this, Marks, A, A);
        }
    }
    SetSwitch(dsSectionRangesStale, true);
    return Added;
}

} // namespace qv
