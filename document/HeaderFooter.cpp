// Editing headers and footers in place on a page of the print-layout view: entering
// and leaving the mode (with the first section's six stories made when missing),
// keeping it consistent when the pages change, and filling headers or footers with
// page numbers.
#include "document/Doc.h"

#include "document/ContentStream.h"
#include "document/EditEntry.h"
#include "document/Fields.h"
#include "document/Par.h"
#include "document/PostEdit.h"
#include "document/Sections.h"
#include "document/Shape.h"
#include "document/Styles.h"
#include "document/TemplateStyles.h"
#include "document/TableRow.h"
#include "document/RecordedSteps.h"
#include "document/UndoSteps.h"
#include "foundation/Options.h"
#include "foundation/SharedDialogs.h"

#include <algorithm>

namespace qv {

// Editing in place is kept as state on the document: EditedHeaderFooter is the story field being
// edited, HeaderFooterEditPage the page it is shown on, and SavedCaret the body position to return
// to. Entering saves the caret, switches to the print layout, makes the first section's missing
// stories and then hands over to EditHeaderFooter, which can also be called while editing to move
// to another story. A section's empty slot stands for the story of the nearest earlier section
// that has one, and the code for "Same as Previous" walks the sections back on that rule. Page
// numbers are put in through the same mode, as a chain of undoable operations. Stories are
// inserted and removed as whole paragraphs wrapped in a story field.
void TDoc::ToggleHeaderFooterEditing(TField* Field, int32_t PageIndex, const TDocPos& ReturnCaret) {
    EndOvertypeMultiSelection();
    if (EditedHeaderFooter) {
        {
            TStateSwitchGuard Quiet(*this, dsNoSelectionRepaint, true);
            ClearSelection(0);
        }
        ClearEditedHeaderFooter(HeaderFooterEditPage);
        EditedHeaderFooter = nullptr;
        RestartSpellScan();
        // An unset paragraph in ReturnCaret means that the caller has no place of its own, so the
        // caret goes back to the position saved on entry.
        if (ReturnCaret.Par != UnsetInt32) SavedCaret = ReturnCaret;
        MoveCaretTo(SavedCaret.Par, SavedCaret.Offset, 0, SavedCaret.Line);
        Repaint();
        RequestUIUpdate();
        return;
    }
    // Saved before any of the steps below, since both MoveCaretToPageStories and EditHeaderFooter
    // move the caret.
    SavedCaret = Caret;
    // PageIndex counts only together with a Field. Without one, EditHeaderFooter takes the page
    // from the caret.
    if (Field) {
        TDocPos At = Caret;
        LocatePos(At, 0);
        if (At.Page != PageIndex) {
            TStateSwitchGuard KeepView(*this, dsKeepView, true);
            MoveCaretToPageStories(PageIndex);
        }
    }
    if (PrintPreview) SetPrintPreview(false);
    SetViewMode(vmPrintLayout);
    if (Options.View.Flags & 0x08) {
        // Headers and footers show only with the white space between pages.
        Options.View.Flags = uint16_t(Options.View.Flags & ~0x08);
        RelayoutAll();
    }
    // Must come before EditHeaderFooter, which gives up when it has no Field and the page has no
    // header story.
    EnsureFirstSectionStories();
    EditHeaderFooter(Field, PageIndex);
}

// Makes Field the edited story, or the header of the caret's page when Field is null. It leaves
// SavedCaret alone, so moving from one story to another while editing keeps the body position to
// return to.
void TDoc::EditHeaderFooter(TField* Field, int32_t PageIndex) {
    if (DocWindowHooks().CloseEditingSideWindows) DocWindowHooks().CloseEditingSideWindows();
    EndOvertypeMultiSelection();
    TStateSwitchGuard Quiet(*this, dsNoSelectionRepaint, true);
    TStateSwitchGuard ViewChanging(*this, dsViewChanging, true);
    ClearSelection(0);
    if (EditedHeaderFooter) ClearEditedHeaderFooter(HeaderFooterEditPage);
    if (!Field) {
        TDocPos At = Caret;
        LocatePos(At, 0);
        PageIndex = At.Page;
        Field = PageHeaderField(PageIndex);
        if (!Field) return;   // the caret's page has no header to edit
    }
    EditedHeaderFooter = Field;
    HeaderFooterEditPage = PageIndex;
    {
        // The page's fields (its number, its section's page count) show their
        // values for the page the story is edited on; nothing of this is undoable.
        const TDocPos Kept = Caret;
        TStateSwitchGuard Evaluating(*this, dsEvaluatingEditedStory, true);
        // The page may not be laid out yet; then the fields are evaluated without a section. The
        // page number counts from 1, so PageIndex 0 evaluates as page 1.
        FieldEvalSection = PageIndex < PageCount() ? PageSection(PageIndex) : nullptr;
        FieldEvalPageNumber = PageIndex + 1;
        TOperationGuard Unrecorded(*this, nullptr);
        const TDocRange Range = GetEditedHeaderFooterRange();
        UpdateFields(nullptr, Range, nullptr);
        // Put back at once, so that later field updates do not take this page's values.
        FieldEvalSection = nullptr;
        FieldEvalPageNumber = 0;
        Caret = Kept;
    }
    // The page must exist before it can be marked. Layout resumes at the last known page: with 3
    // pages and PageIndex 5 the call is Paginate(2, 5), and with no pages it starts at 0.
    if (PageIndex >= PageCount()) Paginate(std::max(0, PageCount() - 1), PageIndex);
    RestartSpellScan();
    MarkEditedHeaderFooter(PageIndex, Field);
    RequestSpotlightRefresh();
    const TDocRange Range = GetEditedHeaderFooterRange();
    MoveCaretTo(Range.Start.Par, Range.Start.Offset, 0, 0);
    ScrollHeaderFooterIntoView();
    Repaint();
    RequestUIUpdate();
}

// Brings the whole story box into view, not just the caret. The two switches ask for a caret
// placement first, and the box then corrects it if needed.
void TDoc::ScrollHeaderFooterIntoView() {
    if (Switch(dsScrollEditedStoryPlacement2)) ScrollCaretIntoView(2);
    else if (Switch(dsScrollEditedStoryPlacement7)) ScrollCaretIntoView(7);
    if (!EditedHeaderFooter) return;
    // The edited story is either the page's header or its footer, so whatever is not the header is
    // taken as the footer.
    const bool Footer = PageHeaderField(HeaderFooterEditPage) != EditedHeaderFooter;
    TRect Box;
    if (!PageStoryBox(HeaderFooterEditPage, Footer, Box)) return;
    // An eighth of the view's height, at most 50: a view 240 high gives 30, one 800 high gives 50.
    const int32_t Margin = std::min(50, ViewSize.Cy / 8);
    Box.Top -= Margin;
    Box.Bottom += Margin;
    // A box one unit wide, just inside the present left edge, is in view horizontally already, so
    // the scroll is about the vertical position.
    Box.Left = ScrollOrigin.X + 15;
    Box.Right = Box.Left + 1;
    TPoint To;
    ScrollPosToShow(Box, 0, To);
    SetScrollPos(To);
}

// Checks the mode against the new pages. If the page is gone, or no longer shows the edited story
// as its header or footer, the mode is dropped without moving the caret. Otherwise the page's
// fields are evaluated again.
void TDoc::RefreshHeaderFooterEditing() {
    if (!EditedHeaderFooter) return;
    const int32_t Page = HeaderFooterEditPage;
    if (Page < 0 || Page >= PageCount() ||
        (PageHeaderField(Page) != EditedHeaderFooter && PageFooterField(Page) != EditedHeaderFooter)) {
        EditedHeaderFooter = nullptr;
        return;
    }
    const TDocRange Before = GetEditedHeaderFooterRange();
    {
        TStateSwitchGuard Evaluating(*this, dsEvaluatingEditedStory, true);
        TStateSwitchGuard Reevaluating(*this, dsReevaluatingAfterPagination, true);
        FieldEvalSection = PageSection(Page);
        FieldEvalPageNumber = Page + 1;
        UpdateFields(nullptr, Before, nullptr);
        FieldEvalSection = nullptr;
        FieldEvalPageNumber = 0;
    }
    const TDocRange After = GetEditedHeaderFooterRange();
    // New field results can change the story's length, as when page 9 becomes page 10. Selected
    // positions are then out of date, and the caret goes to the story's start unless it still lies
    // in the new range, its end included.
    if (!RangesEqual(Before, After)) {
        if (!RangeContainsPosClosed(Caret, After)) MoveCaretTo(After.Start.Par, After.Start.Offset, 0, 0);
        ClearSelection(0);
    }
    MarkEditedHeaderFooter(Page, EditedHeaderFooter);
    RequestUIUpdate();
}

// How far the top of the footer's line lies below the start of the bottom margin. With a page
// height of 15840, a bottom margin of 1440 and a line top of 14700 the result is 14700 + 1440 -
// 15840 = 300. It is 0 when no footer is being edited or the line has no known top.
int32_t TDoc::EditedFooterTextOffset() {
    if (!EditedHeaderFooter || PageFooterField(HeaderFooterEditPage) != EditedHeaderFooter) return 0;
    int32_t LineTop = 0;
    if (!PageFooterLineTop(HeaderFooterEditPage, LineTop)) return 0;
    const TSection* S = SectionOfPage(HeaderFooterEditPage);
    return LineTop + S->PageParams.BottomMargin - S->PageParams.PageHeight;
}

} // namespace qv

// ---------------------------------------------------------------------------
// Making the first section's stories, "Same as Previous", page numbers

namespace qv {

namespace {

bool IsHeaderSlot(int32_t Slot) { return Slot == hfEvenHeader || Slot == hfHeader || Slot == hfFirstHeader; }

// A new story field holding one empty paragraph, at the start of the headers and
// footers story; the field is returned.
TField* InsertEmptyStory(TDoc& Doc) {
    TField* Story = Doc.AddField(fkStory);
    TMemory Stream;
    // The paragraph mark stands between the field's two marks, so the field covers the paragraph
    // with its mark.
    AppendContentItem(Stream, icFieldStart, Story->Ref());
    AppendContentItem(Stream, icSpecialChar, tcParMark);
    AppendContentItem(Stream, icFieldEnd, Story->Ref());
    Stream.AppendByte(StreamParEnd);
    TDocPos At;
    MakePos(Doc.FirstParOfStory(stHeadersFooters), 0, At);
    Doc.UpdateTypingFormats(At, true);
    TStateSwitchGuard Inserting(Doc, dsInsertingStory, true);
    // The last argument is the number of paragraphs in the stream and has to agree with the single
    // paragraph end appended above.
    auto Step = TInsDelOperation::Insertion(Doc, At, Stream.Data, Stream.Size, 1);
    Step->Story = stHeadersFooters;
    // Before the marks that open the paragraph there: they belong to the story's next text.
    Step->KeptFieldMarks = std::make_unique<std::vector<TField*>>();
    TSubOperation::Perform(std::move(Step));
    return Story;
}

// Default paragraph format and the Header or Footer style.
void FormatStoryParagraphs(TDoc& Doc, TField* Story, bool Header) {
    TDocRange R;
    Doc.GetFieldRange(*Story, R);
    TParFormat Default = DefaultParFormat;
    // Edit kind 1 sets a paragraph format and takes a fragment, a range and the format, in that
    // order; with no fragment the range is used.
    RunEditKindInOperation(Doc, 1, {nullptr, &R, &Default});
    const AnsiString Name = Header ? "Header" : "Footer";
    // Without that style, "Normal": a new story must not keep the style of the
    // story it was made beside.
    const int32_t Style = std::max(0, Doc.Styles->IndexOfName(Name));
    if (Doc.Styles->At(Style)) {
        // Read again, because the format edit ran in between.
        Doc.GetFieldRange(*Story, R);
        Doc.ApplyStyle(nullptr, &R, nullptr, nullptr, true, Style);
    }
}

} // namespace

// Takes away Count paragraphs from First on, marks included. Paragraph 0 is refused, as is a run
// that reaches past the last paragraph. The caller clears references to a story before its
// paragraphs go.
void TDoc::RemoveWholeParagraphs(int32_t First, int32_t Count) {
    if (Count <= 0 || First <= 0 || First + Count > ParCount()) return;
    int32_t At = First;
    if (First + Count < ParCount() && StoryOfPar(First + Count) != StoryOfPar(First)) {
        // A removal may not cross into the next story: the paragraphs go to the end
        // of the document first, where whole paragraphs can be taken away.
        const uint8_t From = uint8_t(StoryOfPar(First));
        TSubOperation::Perform(
            std::make_unique<TMoveParsOperation>(*this, First, Count, ParCount(), true, true, From, uint8_t(stHeadersFooters)));
        // A move leaves the number of paragraphs as it was. With 20 paragraphs and 2 to remove,
        // they now stand at 18 and 19, and the removal runs from the start of 18 to position 20,
        // one past the last.
        At = ParCount() - Count;
    }
    TDocPos Start, End;
    MakePos(At, 0, Start);
    MakePos(At + Count, 0, End);
    TSubOperation::Perform(TInsDelOperation::Removal(*this, Start, End));
}

// Puts the stream's paragraphs before paragraph Before, as part of Story. ParBreaks must be the
// number of paragraphs in the stream, because the place of the added ones is worked out from it.
void TDoc::InsertWholeParagraphs(const TMemory& Stream, int32_t ParBreaks, int32_t Story, int32_t Before) {
    TStateSwitchGuard Inserting(*this, dsInsertingStory, true);
    if (Before < ParCount() && StoryOfPar(Before) == Story) {
        TDocPos At;
        MakePos(Before, 0, At);
        auto Step = TInsDelOperation::Insertion(*this, At, Stream.Data, Stream.Size, ParBreaks);
        Step->Story = uint8_t(Story);
        // Before the marks that open the paragraph there: they belong to its own text.
        Step->KeptFieldMarks = std::make_unique<std::vector<TField*>>();
        TSubOperation::Perform(std::move(Step));
        return;
    }
    // An insertion may not end in the next story: the paragraphs are added at the
    // end of the document and moved to their place.
    TDocPos End;
    MakePos(ParCount(), 0, End);
    // Read before the insertion: paragraphs added at the end first belong to the story that ends
    // the document, and the move below needs to know which one that was.
    const uint8_t Last = uint8_t(StoryOfPar(ParCount() - 1));
    auto Step = TInsDelOperation::Insertion(*this, End, Stream.Data, Stream.Size, ParBreaks);
    Step->Story = Last;
    TSubOperation::Perform(std::move(Step));
    const int32_t Added = ParCount() - ParBreaks;
    // Before counts paragraphs as they were before the insertion. With 20 paragraphs and 2 added,
    // Added is 20, and a larger Before is cut to that. If Before equals Added but the story
    // differs, the move just changes the story the paragraphs belong to.
    if (Last != Story || Before < Added)
        TSubOperation::Perform(std::make_unique<TMoveParsOperation>(*this, Added, ParBreaks, std::min(Before, Added), true,
                                                                    true, Last, uint8_t(Story)));
}

// Gives the first section a story in each slot, since later sections with an empty slot look back
// to an earlier one and the first has nothing before it. The work is one undoable operation, or
// none when the stories and both styles are there already.
void TDoc::EnsureFirstSectionStories() {
    TSection* First = Sections.front().get();
    if (std::all_of(First->HeaderFooters.begin(), First->HeaderFooters.end(), [](TField* F) { return F != nullptr; }) &&
        HasHeaderFooterStyles(*this))
        return;
    auto Operation = std::make_unique<TOperation>(*this, 51);
    const TDocPos KeptCaret = Caret;
    TPooledFragment KeptSelection(CloneFragment(*Selection));
    {
        TCriticalChangeGuard Critical(*this);
        TOperationGuard Recording(*this, Operation.get());
        try {
            // The stories take the "Header" and "Footer" styles, brought in first when missing.
            EnsureHeaderFooterStyles(*this);
            std::array<TField*, HeaderFooterSlotCount> Slots = First->HeaderFooters;
            // Each story is inserted at the start of the headers and footers, in front of those
            // made before it. Going from the last slot to the first therefore leaves the new ones
            // in slot order.
            for (int32_t Slot = HeaderFooterSlotCount - 1; Slot >= 0; --Slot) {
                if (Slots[size_t(Slot)]) continue;
                Slots[size_t(Slot)] = InsertEmptyStory(*this);
                FormatStoryParagraphs(*this, Slots[size_t(Slot)], IsHeaderSlot(Slot));
            }
            // The slots are filled in a copy and handed over in one step, after the stories they
            // point to are in the document.
            if (Slots != First->HeaderFooters) ChangeSectionHeaders(First, Slots);
        } catch (...) {
            // Recording ends first, so that taking the steps back is not recorded in turn. The
            // steps are swapped in reverse order, the last change first, and the operation is
            // emptied before the error goes on to the caller.
            Recording.End();
            for (auto It = Operation->Steps.rbegin(); It != Operation->Steps.rend(); ++It) (*It)->Swap();
            Operation->Steps.clear();
            Critical.Recovered();
            throw;
        }
    }
    // Making stories must not show in the body: caret and selection are put back, and also entered
    // in the post actions so that PostEditUpdate ends with the same ones.
    Caret = KeptCaret;
    Selection->AssignMemory(*KeptSelection);
    CurrentPostActions().CaretAfter = KeptCaret;
    CurrentPostActions().SelectionAfter->AssignMemory(*KeptSelection);
    // Headless, the stories stay, but the view is not updated and no operation is committed.
    if (Switch(dsHeadless)) return;
    {
        TStateSwitchGuard KeepView(*this, dsKeepView, true);
        PostEditUpdate();
    }
    CommitOperation(std::move(Operation));
}

namespace {

// The paragraphs of a story field as a stream wrapped in a new story field: the
// fields, shapes and table rows it holds are copied, so the copy stands alone.
void CopyStoryAsStream(TDoc& Doc, TField& Old, TField& New, TMemory& Stream) {
    TDocRange Range;
    Doc.GetFieldRange(Old, Range);
    // Each reference is copied once. A field's start and end marks carry the same reference, so
    // both must find the same copy, or the new field would have two unrelated ends.
    std::vector<std::pair<int32_t, int32_t>> Copies;   // old reference, new reference
    auto CopyOf = [&](int32_t Code, int32_t Ref) -> int32_t {
        for (auto [From, To] : Copies)
            if (From == Ref) return To;
        int32_t To = Ref;
        if (Code == icFieldStart || Code == icFieldEnd) {
            if (TField* F = FieldOfRef(Ref)) {
                TField* C = Doc.AddField(F->Kind, F->FieldType);
                C->CodeText = F->CodeText;
                C->NoteFlags = F->NoteFlags;
                C->StoredResult = F->StoredResult;
                To = C->Ref();
            }
        } else if (Code == icShape) {
            if (TShape* S = RefTarget<TShape>(Ref)) To = Doc.CloneShapeInto(*S)->Ref();
        } else if (Code == icRowEnd) {
            if (TTableRow* R = RefTarget<TTableRow>(Ref)) {
                TTableRow* C = Doc.AddTableRow();
                C->LeftEdge = R->LeftEdge;
                C->Cells = R->Cells;
                C->PercentWidth = R->PercentWidth;
                C->RowNumber = R->RowNumber;
                To = C->Ref();
            }
        }
        Copies.emplace_back(Ref, To);
        return To;
    };
    AppendContentItem(Stream, icFieldStart, New.Ref());
    for (int32_t P = Range.Start.Par; P <= Range.End.Par; ++P) {
        TPar& Par = *Doc.Pars[size_t(P)];
        Par.Normalize();
        const uint8_t* D = Par.Content.Data;
        // A byte other than 0 is text and is copied as it is. A 0 byte opens an item of
        // ContentItemSize bytes, with its code in the second byte and its value after it.
        for (int32_t I = 0; I < Par.Content.Size;) {
            if (D[I] != 0) {
                Stream.AppendByte(D[I++]);
                continue;
            }
            if (I + ContentItemSize > Par.Content.Size) break;
            const uint8_t Code = D[I + 1];
            const int32_t Value = ItemValueAt(D + I);
            I += ContentItemSize;
            // The old story's own marks are left out, because the marks of New take their place
            // around the whole copy.
            if ((Code == icFieldStart || Code == icFieldEnd) && FieldOfRef(Value) == &Old) continue;
            const bool Object = Code == icFieldStart || Code == icFieldEnd || Code == icShape || Code == icRowEnd;
            // Only fields, shapes and table rows are referred to by reference and need a copy; the
            // values of other items are carried over unchanged.
            AppendContentItem(Stream, Code, Object ? CopyOf(Code, Value) : Value);
        }
        // The closing mark has to come before the last paragraph's end record, or it would fall
        // outside the copied paragraphs.
        if (P == Range.End.Par) AppendContentItem(Stream, icFieldEnd, New.Ref());
        AppendParEndRecord(Stream, Par.ParFormat);
    }
}

} // namespace

namespace {
// The section whose header or footer the page shows; without pages, the section
// of the body caret.
TSection* HeaderFooterPageSection(TDoc& Doc) {
    if (Doc.PageCount() > 0) return Doc.SectionOfPage(Doc.HeaderFooterEditPage);
    return Doc.SectionOfPar(std::clamp(Doc.SavedCaret.Par, 0, Doc.LastParOfStory(stMain)));
}
} // namespace

// Switches the edited story between the section's own and the one it takes over from an earlier
// section. The owner is found by walking back from the page's section; if that is an earlier
// section, the link is broken with a copy, else the section's own story is removed.
void TDoc::ToggleSameAsPrevious() {
    if (!EditedHeaderFooter) return;
    TSection* PageSection = HeaderFooterPageSection(*this);
    int32_t Index = SectionIndexOf(PageSection);
    int32_t Slot = -1;
    for (; Index >= 0 && Slot < 0; --Index)
        for (int32_t K = 0; K < HeaderFooterSlotCount; ++K)
            if (Sections[size_t(Index)]->HeaderFooters[size_t(K)] == EditedHeaderFooter) {
                Slot = K;
                break;
            }
    if (Slot < 0) return;
    // The loop steps Index down once more after the find: with the owner at 2 it ends at 1, and
    // this brings it back to 2.
    ++Index;   // the owner
    TField* Now = nullptr;
    if (Sections[size_t(Index)].get() != PageSection) {
        // Linked to an earlier section: the page's section gets its own copy.
        TDocRange Range;
        GetFieldRange(*EditedHeaderFooter, Range);
        TMemory Stream;
        TField* Story = AddField(fkStory);
        CopyStoryAsStream(*this, *EditedHeaderFooter, *Story, Stream);
        TDocPos At;
        MakePos(FirstParOfStory(stHeadersFooters), 0, At);
        {
            TStateSwitchGuard Inserting(*this, dsInsertingStory, true);
            // The count matches the stream: CopyStoryAsStream writes one paragraph end for each
            // paragraph of the old story.
            auto Step = TInsDelOperation::Insertion(*this, At, Stream.Data, Stream.Size, Range.End.Par - Range.Start.Par + 1);
            Step->Story = stHeadersFooters;
            // Before the marks that open the paragraph there: they belong to the story's next text.
            Step->KeptFieldMarks = std::make_unique<std::vector<TField*>>();
            TSubOperation::Perform(std::move(Step));
        }
        std::array<TField*, HeaderFooterSlotCount> Slots = PageSection->HeaderFooters;
        Slots[size_t(Slot)] = Story;
        ChangeSectionHeaders(PageSection, Slots);
        Now = Story;
    } else {
        // Its own: it goes, and the page shows the previous section's again.
        std::array<TField*, HeaderFooterSlotCount> Slots = PageSection->HeaderFooters;
        TField* Old = Slots[size_t(Slot)];
        Slots[size_t(Slot)] = nullptr;
        // The slot is emptied before the paragraphs go, so that no section points to a story whose
        // text has been removed.
        ChangeSectionHeaders(PageSection, Slots);
        TDocRange Range;
        GetFieldRange(*Old, Range);
        RemoveWholeParagraphs(Range.Start.Par, Range.End.Par - Range.Start.Par + 1);
        // The nearest earlier section with a story in this slot supplies the one now shown. For
        // the first section there is none and Now stays null.
        for (int32_t I = Index - 1; I >= 0 && !Now; --I) Now = Sections[size_t(I)]->HeaderFooters[size_t(Slot)];
    }
    EditedHeaderFooter = Now;
    TPostActions& R = CurrentPostActions();
    if (Now) {
        TDocRange Range;
        GetFieldRange(*Now, Range);
        MakePos(Range.Start.Par, 0, R.CaretAfter);
    }
    // The old selection may lie in the story just removed or no longer shown.
    R.SelectionAfter->Clear();
}

} // namespace qv

// ---------------------------------------------------------------------------
// Page numbers

namespace qv {

namespace {

// The order counts: InsertPageNumbers reads these as the odd, the even and the first page's slot,
// and edits the story of the first entry.
constexpr std::array<int32_t, 3> HeaderSlots{hfHeader, hfEvenHeader, hfFirstHeader};
constexpr std::array<int32_t, 3> FooterSlots{hfFooter, hfEvenFooter, hfFirstFooter};

// Whether every non-empty paragraph of the story starts with a PAGE field that
// reaches its last position.
bool StoryHoldsOnlyPageNumbers(TDoc& Doc, TField* Story) {
    TDocRange Range;
    Doc.GetFieldRange(*Story, Range);
    for (int32_t P = Range.Start.Par; P <= Range.End.Par; ++P) {
        const int32_t Length = Doc.ParLength(P);
        // The paragraph mark counts as one position, so a length of 1 is an empty paragraph.
        if (Length <= 1) continue;
        TDocPos Start;
        MakePos(P, 0, Start);
        TDocRange Field;
        // A paragraph holding just the number 12 has length 3, and its field runs from 0 to 2,
        // which reaches Length - 1. With more text after the number the field ends sooner, and the
        // story counts as having content of its own.
        if (!Doc.FindFieldAt(Start, &Field, ftPage, fkField) || !SamePos(Field.Start, Start) || Field.End.Par != P ||
            Field.End.Offset < Length - 1)
            return false;
    }
    return true;
}

// A PAGE field at the start of the story's first paragraph, which takes the alignment.
void InsertPageNumberInto(TDoc& Doc, TField* Story, uint8_t Alignment) {
    TDocRange Range;
    Doc.GetFieldRange(*Story, Range);
    // Edit kind 40 is given the field's type but no position, so the caret is placed where the
    // number belongs.
    Doc.MoveCaretTo(Range.Start.Par, 0, 0, 0);
    Doc.UpdateTypingFormats(Doc.Caret, true);
    TDocPos At;
    MakePos(Range.Start.Par, 0, At);
    uint8_t Type = ftPage;
    // When the edit kind does not do the work, the field is built here from its two marks, with no
    // text between them and no paragraph break.
    if (!RunEditKindInOperation(Doc, 40, {&Type, nullptr})) {
        TField* Page = Doc.AddField(fkField, ftPage);
        Page->CodeText = u"PAGE";
        TMemory Stream;
        AppendContentItem(Stream, icFieldStart, Page->Ref());
        AppendContentItem(Stream, icFieldEnd, Page->Ref());
        TSubOperation::Perform(TInsDelOperation::Insertion(Doc, At, Stream.Data, Stream.Size, 0));
    }
    Doc.GetFieldRange(*Story, Range);
    // Only the alignment is set in an otherwise clear format, so the edit leaves the other
    // properties alone. The range covers the whole story.
    TParFormat Format = ClearParFormat;
    SetParFormatField(Format, paAlignment, Alignment);
    if (!RunEditKindInOperation(Doc, 1, {nullptr, &Range, &Format})) {
        auto Step = std::make_unique<TFormatParsOperation>(Doc);
        for (int32_t P = Range.Start.Par; P <= Range.End.Par; ++P) Step->AddPar(P, {{uint8_t(paAlignment), Alignment}});
        TSubOperation::Perform(std::move(Step));
    }
}

} // namespace

void TDoc::InsertPageNumbers() {
    TPageNumberPlacement Placement;
    if (!DocWindowHooks().AskPageNumberPlacement || !DocWindowHooks().AskPageNumberPlacement(Placement)) return;
    InsertPageNumbers(Placement);
}

// Checks the stories first, then enters the mode, sets the page parameters, moves to the chosen
// story and replaces the old numbers. Each stage relies on the one before it: the slots written to
// last are those that entering the mode has filled.
void TDoc::InsertPageNumbers(const TPageNumberPlacement& Placement) {
    const bool Top = Placement.Position == 0;
    const auto& Slots = Top ? HeaderSlots : FooterSlots;
    // Checked for all sections before anything changes. Stories holding only page numbers pass,
    // since they are cleared and filled anew below.
    for (auto& S : Sections)
        for (int32_t Slot : Slots)
            if (TField* Story = S->HeaderFooters[size_t(Slot)]; Story && !StoryHoldsOnlyPageNumbers(*this, Story)) {
                ShowInfoBox("This document contains one or more nonempty headers or footers. Page numbers cannot be "
                            "inserted automatically in the existing headers/footers because this might affect the "
                            "current contents of these headers or footers badly.\r\rTo insert a page number, "
                            "please\r\r a) activate the \"View | Header and Footer\" mode,\r b) place the caret within "
                            "the target header or footer,\r c) use the \"Insert Page Number\" button from the "
                            "\"Header/Footer\" toolbar.");
                return;
            }
    // Entering the mode may commit an operation that makes the stories. A changed serial shows
    // that it did, and that operation then takes the page number name as well.
    const uint32_t SerialBefore = LastOperationSerial();
    if (!EditedHeaderFooter) ToggleHeaderFooterEditing(nullptr, 0, Caret);
    const bool StoriesMade = LastOperationSerial() != SerialBefore;
    if (StoriesMade)
        if (TOperation* Made = NewestOperation()) Made->NameIndex = 53;
    const bool InsideOutside = Placement.Alignment == 3 || Placement.Alignment == 4;
    auto RunChained = [&](auto&& Body) {
        auto Operation = std::make_unique<TOperation>(*this, 53);
        // Chained only to an operation committed earlier in this call. If no stories were made,
        // the first stage stands alone, and once it is committed the second finds a new serial and
        // is chained to it.
        const bool Chain = StoriesMade || SerialBefore != LastOperationSerial();
        RecordSteps(*this, *Operation, Body);
        if (Operation->Steps.empty() || Switch(dsHeadless)) return;
        if (Chain) Operation->Flags |= ofChained;
        PostEditUpdate();
        CommitOperation(std::move(Operation));
    };
    RunChained([&] {
        TSection* First = Sections.front().get();
        TPageParams Params = First->PageParams;
        // Inside and outside differ between odd and even pages, so they need separate even-page
        // stories.
        if (InsideOutside) Params.FacingPages = 1;
        // A first page without a number is made by giving it a story of its own, which is then
        // left without one.
        Params.TitlePage = Placement.ShowOnFirstPage ? 0 : 1;
        // FirstPar and LastPar are read just below and must be current.
        UpdateSectionRanges();
        TDocRange Range;
        RangeFromOffsets(First->FirstPar, 0, First->LastPar, 0, Range);
        if (!RunEditKindInOperation(*this, 0, {&Params, &Range}))
            TSubOperation::Perform(std::make_unique<TChangePageParamsOperation>(*this, uint8_t(7), First->FirstPar,
                                                                                First->LastPar,
                                                                                std::vector<TPageParams>{Params}));
    });
    // The edited story moves to the chosen position.
    if (EditedHeaderFooter) {
        // Entering the mode without a field opens a header, so numbers at the bottom need a change
        // to the footer.
        TField* Target = Sections.front()->HeaderFooters[size_t(Slots[0])];
        if (Target && Target != EditedHeaderFooter) EditHeaderFooter(Target, HeaderFooterEditPage);
    }
    RunChained([&] {
        for (auto& S : Sections)
            for (int32_t Slot : Slots) {
                TField* Story = S->HeaderFooters[size_t(Slot)];
                if (!Story) continue;
                TDocRange Range;
                GetFieldRange(*Story, Range);
                for (int32_t P = Range.End.Par; P >= Range.Start.Par; --P) {
                    const int32_t Length = ParLength(P);
                    if (Length <= 1) continue;
                    TDocPos A, B;
                    MakePos(P, 0, A);
                    // Stops before the paragraph mark, so the paragraph itself stays: with length
                    // 6, positions 0 to 5 are removed and the mark remains.
                    MakePos(P, Length - 1, B);
                    TSubOperation::Perform(TInsDelOperation::Removal(*this, A, B));
                }
            }
        TDocPos InEdited{UnsetInt32, 0, 0, 0};
        for (auto& S : Sections) {
            const int32_t Odd = Slots[0], Even = Slots[1], FirstPage = Slots[2];
            auto Put = [&](int32_t Slot, uint8_t Alignment) {
                TField* Story = S->HeaderFooters[size_t(Slot)];
                if (!Story) return;
                InsertPageNumberInto(*this, Story, Alignment);
                if (Story != EditedHeaderFooter) return;
                TDocRange Range, Number;
                GetFieldRange(*Story, Range);
                InEdited = Range.Start;
                if (FindFieldAt(Range.Start, &Number, ftPage, fkField)) InEdited = Number.End;
            };
            // Alignment 0 is left and 2 is right. Values 3 and 4 are not alignments a paragraph
            // can take; they are turned into left or right for each slot here.
            switch (Placement.Alignment) {
            case 3:   // inside: left on odd pages, right on even ones
                Put(Odd, 0);
                Put(Even, 2);
                break;
            case 4:   // outside
                Put(Odd, 2);
                Put(Even, 0);
                break;
            default:
                Put(Odd, Placement.Alignment);
                Put(Even, Placement.Alignment);
                if (Placement.ShowOnFirstPage) Put(FirstPage, Placement.Alignment);
                break;
            }
        }
        // The caret ends after the number of the story being edited: left in
        // another story (the first page's), it would end the editing and go
        // back to the document's start.
        if (InEdited.Par != UnsetInt32) {
            Caret = InEdited;
            CurrentPostActions().CaretAfter = InEdited;
        }
    });
}

} // namespace qv
