// Section, header/footer slot and note-setting edits: each turns a requested change
// into the undo steps of sections and notes and performs them inside the current
// operation. Also the edit kinds that change section breaks, merge sections, and
// set document and field properties.
#include "document/Doc.h"

#include "document/EditEntry.h"
#include "document/Fields.h"
#include "document/Par.h"
#include "document/PostEdit.h"
#include "document/Sections.h"
#include "document/TableRow.h"
#include "document/TableSplit.h"
#include "document/UndoSteps.h"

#include <algorithm>

namespace qv {

namespace {

// Post-edit caret and selection of the section and note edits: the caret where it
// is (line 0) and the selection as it is.
void SectionEditKeepsCaret(TDoc& Doc) {
    TPostActions& R = Doc.CurrentPostActions();
    MakePos(Doc.Caret.Par, Doc.Caret.Offset, R.CaretAfter);
    R.SelectionAfter->AssignMemory(*Doc.Selection);
}

// Unlike SectionEditKeepsCaret, this takes over the caret position whole and leaves nothing
// selected afterwards. ChangeSectionBreak and MergeSections end with it.
void SectionEditClearsSelection(TDoc& Doc) {
    TPostActions& R = Doc.CurrentPostActions();
    R.CaretAfter = Doc.Caret;
    R.SelectionAfter->Clear();
}

// The column records of equal columns, so that explicit widths start where the
// equal ones were.
void FixColumnWidths(TSectionFormat& Format, const TPageParams& Params) {
    if (Format.ColumnCount < 2) return;
    // The equal layout is worked out on a copy with the flag switched on, so the result does not
    // depend on the flag the caller has set in Format.
    TSectionFormat Equal = Format;
    Equal.EqualColumns = 1;
    // The column count can come straight from a request; the limit keeps the index inside the
    // Columns array.
    const int32_t Count = std::min(Format.ColumnCount, MaxColumns);
    for (int32_t I = 0; I < Count; ++I) {
        TColumnPosition P;
        GetColumnPosition(Equal, Params, I, P);
        Format.Columns[size_t(I)].Width = P.Width;
        // The last column has no neighbour to be parted from: of three columns, the first two keep
        // their gap and the third gets 0.
        Format.Columns[size_t(I)].SpaceAfter = I < Count - 1 ? P.SpaceAfter : 0;
    }
}

// The sections from the one of the range's first paragraph through the one that
// holds its last.
std::vector<TSection*> SectionsOfParRange(TDoc& Doc, int32_t FirstPar, int32_t LastPar) {
    TDocRange R;
    RangeFromOffsets(FirstPar, 0, LastPar, 0, R);
    return Doc.SectionsOfRange(R);
}

// Rows of a relative width are fitted to their column by the layout, which
// rescales their edges after an edit that changes the column. Taken back, the
// edit gives the rows the edges they had before it: this step, the operation's
// first, keeps them and trades them with the ones the layout left.
class TRowGeometryStep : public TSubOperation {
public:
    // Takes the rows of the whole document that have a relative width, not just those of the
    // sections being changed. It has to be built before the edit touches any column, or it would
    // keep the edges of the new layout.
    explicit TRowGeometryStep(TDoc& Owner) : TSubOperation(Owner) {
        for (const auto& Row : Owner.TableRows)
            if (Row && Row->PercentWidth != 0) FRows.push_back(Take(*Row));
    }
    // Trades the kept edges with the current ones, so the same call serves both directions: the
    // first swap puts the old edges back and keeps the new ones, the next does the reverse.
    void Swap() override {
        for (TGeometry& G : FRows) {
            TTableRow* Row = RefTarget<TTableRow>(G.Ref);
            // The row is looked up by its reference number, not held by pointer, as it may be gone
            // by now. A row with another number of cells is skipped too, because the kept right
            // edges could not be matched to its cells.
            if (!Row || Row->Cells.size() != G.Rights.size()) continue;
            // Must be read before the assignments below, which overwrite the values it saves.
            TGeometry Now = Take(*Row);
            Row->LeftEdge = G.Left;
            for (size_t C = 0; C < G.Rights.size(); ++C) Row->Cells[C].RightEdge = G.Rights[C];
            Row->FittedWidth = G.Fitted;
            G = std::move(Now);
        }
    }

private:
    struct TGeometry {
        int32_t Ref = 0;
        int32_t Left = 0;
        int32_t Fitted = 0;
        std::vector<int32_t> Rights;
    };
    static TGeometry Take(const TTableRow& Row) {
        TGeometry G{Row.Ref(), Row.LeftEdge, Row.FittedWidth, {}};
        for (const TTableCell& C : Row.Cells) G.Rights.push_back(C.RightEdge);
        return G;
    }
    std::vector<TGeometry> FRows;
};

// Records nothing when no row has a relative width. Otherwise the call has to come before the
// steps that change columns, so that undoing in reverse order reaches the row edges last, when the
// columns are already back.
void KeepRowGeometry(TDoc& Doc) {
    if (std::none_of(Doc.TableRows.begin(), Doc.TableRows.end(),
                     [](const auto& Row) { return Row && Row->PercentWidth != 0; }))
        return;
    TSubOperation::Perform(std::make_unique<TRowGeometryStep>(Doc));
}

} // namespace

// ---------------------------------------------------------------------------
// Section formats, header/footer slots, note settings

void TDoc::FormatSectionFormat(const TDocRange& Range, const TSectionFormat& Requested) {
    std::vector<TFormatSectOperation::TBlock> Blocks;
    // An unset column count means that each section keeps its own column records and the request
    // alters only single settings; a set count makes the requested format the starting point for
    // every section.
    const bool CountSet = Requested.ColumnCount != UnsetInt32;
    for (TSection* S : SectionsOfRange(Range)) {
        TFormatSectOperation::TBlock Block;
        Block.Format = CountSet ? Requested : S->SectFormat;
        Block.PageNumberStyle = S->PageNumberStyle;
        Block.PageNumberStart = S->PageNumberStart;
        // The widths are computed from the page that the section is laid out on, which is looked
        // up through the section's first paragraph and need not be the section's own page
        // parameters.
        const TPageParams& Page = PageSectionOfPar(S->FirstPar)->PageParams;
        const bool SectionEqualColumns = S->SectFormat.ColumnCount > 1 && S->SectFormat.EqualColumns;
        // Two special values ask for a decision per section. 0x80 keeps the section's flag. 0xFF
        // keeps equal columns only where the section has more than one and they are equal;
        // otherwise explicit widths are written. A one-column section given three columns with
        // 0xFF gets flag 0 and three records of equal width.
        if (Requested.EqualColumns == 0x80) {
            Block.Format.EqualColumns = S->SectFormat.EqualColumns;
        } else if (Requested.EqualColumns == 0xFF) {
            if (SectionEqualColumns) {
                Block.Format.EqualColumns = 1;
            } else {
                Block.Format.EqualColumns = 0;
                FixColumnWidths(Block.Format, Page);
            }
        } else {
            Block.Format.EqualColumns = Requested.EqualColumns;
            // Turning equal widths off keeps the columns where they were.
            if (!CountSet && Requested.EqualColumns == 0 && S->SectFormat.EqualColumns) {
                Block.Format.EqualColumns = 1;
                FixColumnWidths(Block.Format, Page);
                Block.Format.EqualColumns = 0;
            }
        }
        // A block copied from the request may still carry unset markers, so the line setting and
        // the break kind fall back to the section's own values here.
        Block.Format.LineBetween = Requested.LineBetween != UnsetInt32 ? Requested.LineBetween : S->SectFormat.LineBetween;
        if (Requested.BreakKind == 255) Block.Format.BreakKind = S->SectFormat.BreakKind;
        Blocks.push_back(Block);
    }
    if (Blocks.empty()) return;
    // Goes ahead of the format step so that the row edges are captured while the old columns still
    // apply.
    KeepRowGeometry(*this);
    TSubOperation::Perform(std::make_unique<TFormatSectOperation>(*this, Range.Start.Par, Range.End.Par, false,
                                                                  std::move(Blocks)));
    SectionEditKeepsCaret(*this);
}

void TDoc::ChangeSectionHeaders(TSection* Section, const std::array<TField*, HeaderFooterSlotCount>& Slots) {
    TSubOperation::Perform(std::make_unique<TChangeSectHeadersOperation>(*this, Section, Slots));
}

void TDoc::FormatNotes(const TDocRange& Range, const TNoteSettings& Footnotes, const TNoteSettings& Endnotes,
                       const TCharFormat& FootnoteRef, const TCharFormat& EndnoteRef) {
    // Footnotes first, then endnotes. A pass is skipped when the wanted reference format equals
    // the one the document has, so existing text is reformatted only for the kind that changes.
    // The comparison needs the old formats, which is why the notes step that receives the new ones
    // comes after the loop.
    for (int Pass = 0; Pass < 2; ++Pass) {
        const bool Endnote = Pass == 1;
        const TCharFormat& Wanted = Endnote ? EndnoteRef : FootnoteRef;
        if (CharFormatsEqual(Wanted, Endnote ? EndnoteRefFormat : FootnoteRefFormat)) continue;
        // The references anywhere in the main text and the number marks of the
        // notes' own story (the story's note bodies are not what is formatted).
        std::vector<TField*> References, Marks;
        auto CollectOfKind = [this](std::vector<TField*>& List, int32_t Story, uint8_t Kind) {
            // A story without paragraphs has no first or last one to build a range from.
            if (StoryParCounts[size_t(Story)] == 0) return;
            TDocRange R;
            RangeFromOffsets(FirstParOfStory(Story), 0, LastParOfStory(Story), ParLength(LastParOfStory(Story)), R);
            CollectFieldsInFragment(nullptr, R, List, 255, Kind);
        };
        // References to both kinds of note lie mixed in the main text, so this list is filtered by
        // the linked note further down. The number marks need no such filter, as footnotes and
        // endnotes have stories of their own.
        CollectOfKind(References, stMain, fkNoteRef);
        CollectOfKind(Marks, Endnote ? stEndnotes : stFootnotes, fkNoteNumber);
        std::vector<TDocRange> Targets;
        for (TField* F : Marks)
            if (F->Kind == fkNoteNumber) {
                TDocRange R;
                GetFieldRange(*F, R);
                Targets.push_back(R);
            }
        for (TField* F : References)
            if (F->Kind == fkNoteRef && F->LinkedField && (F->LinkedField->IsEndnote != 0) == Endnote) {
                TDocRange R;
                GetFieldRange(*F, R);
                Targets.push_back(R);
            }
        for (const TDocRange& R : Targets)
            if (!IsRangeEmpty(R)) TSubOperation::Perform(std::make_unique<TFormatFontOperation>(*this, R.Start, R.End, Wanted));
    }
    std::vector<TNoteSettings> Foot, End;
    // The step takes one settings record per section, so the same settings are repeated: a range
    // over three sections yields three copies in each list.
    for (size_t I = 0, N = SectionsOfRange(Range).size(); I < N; ++I) {
        Foot.push_back(Footnotes);
        End.push_back(Endnotes);
    }
    auto Step = std::make_unique<TFormatNotesOperation>(*this, Range.Start.Par, Range.End.Par, std::move(Foot),
                                                        std::move(End), FootnoteRef, EndnoteRef);
    ReserveSubOperation();
    // The step is run by hand here, not through Perform, because only running it shows whether
    // anything changes. If not, it is dropped and leaves no entry; font steps made above stay
    // recorded.
    Step->Redo();
    if (!Step->Changed) return;
    AddSubOperation(std::move(Step));
    SectionEditKeepsCaret(*this);
}

void TDoc::SetNoteSeparator(uint8_t Separator) {
    TSubOperation::Perform(std::make_unique<TNoteSeparatorOperation>(*this, Separator));
    CurrentPostActions().CaretAfter = Caret;
    CurrentPostActions().SelectionAfter->AssignMemory(*Selection);
}

// ---------------------------------------------------------------------------
// Section breaks and merging

void TDoc::ChangeSectionBreak(int32_t ParIndex, uint8_t Kind) {
    const TPar* P = Par(ParIndex);
    TSection* S = P ? P->SectionBreak() : nullptr;
    // Nothing is recorded when the paragraph does not exist or ends no section, when the break
    // already has this kind, or when the kind lies above sbOddPage.
    if (!S || S->SectFormat.BreakKind == Kind || Kind > sbOddPage) return;
    TSubOperation::Perform(std::make_unique<TChangeSectBreakOperation>(*this, ParIndex, Kind));
    SectionEditClearsSelection(*this);
}

void TDoc::MergeSections(TSection* A, TSection* B) {
    if (!A || !B || A == B) return;
    // The code below finds the break through FirstPar and LastPar, so these have to be current.
    UpdateSectionRanges();
    TSubOperation::Perform(std::make_unique<TAssignSectOperation>(*this, A, B));
    // The arguments may come in either order; the break to remove is the one that closes the
    // section lying first. If A starts at paragraph 40 and B covers 12 to 39, B is the earlier and
    // the break is sought at the end of 39.
    TSection* Earlier = A->FirstPar < B->FirstPar ? A : B;
    const int32_t BreakPar = Earlier->LastPar;
    const int32_t Length = ParLength(BreakPar);
    // Without a section break as the last character there is no text to remove, and the edit ends
    // with the assignment alone.
    if (Length <= 0 || Pars[size_t(BreakPar)]->CharAt(Length - 1) != tcSectionBreak) return;
    TStateSwitchGuard Merging(*this, dsDeleteRunning, true);
    // A paragraph mark before the break, then the break (now a paragraph of its own) goes.
    TMemory Mark;
    AppendContentItem(Mark, icSpecialChar, tcParMark);
    Mark.AppendByte(StreamParEnd);
    TDocPos At;
    // Say the break is the last character of paragraph 39, whose length is 8. The mark goes in at
    // offset 7, so the text stays in 39 and the break stands alone in 40. Removing from the start
    // of 40 to the start of 41 then takes out that paragraph alone, and the text before it keeps a
    // paragraph end.
    MakePos(BreakPar, Length - 1, At);
    TSubOperation::Perform(TInsDelOperation::Insertion(*this, At, Mark.Data, Mark.Size, 1));
    TDocPos Start, End;
    MakePos(BreakPar + 1, 0, Start);
    MakePos(BreakPar + 2, 0, End);
    TSubOperation::Perform(TInsDelOperation::Removal(*this, Start, End));
    SectionEditClearsSelection(*this);
}

// ---------------------------------------------------------------------------
// Document and field properties

void TDoc::ChangeDocProps(const TDocProps& Props) {
    TSubOperation::Perform(std::make_unique<TChangeDocPropsOperation>(*this, Props));
}

void TDoc::ChangeFieldProps(const std::vector<TField*>& List, uint8_t Type, const WideString& Arguments) {
    // Works from the back of the list. When the list is in document order, a new field result of
    // another length then does not shift the fields still to be done.
    for (auto It = List.rbegin(); It != List.rend(); ++It) {
        TField* F = *It;
        WideString Code = AnsiToWide(FieldTypeKeyword(Type));
        // The space is added only with arguments, so a field without them gets the bare keyword as
        // its code.
        if (!Arguments.empty()) Code += u" " + Arguments;
        TSubOperation::Perform(std::make_unique<TChangeFieldPropsOperation>(*this, F, Type, Code));
        TDocRange R;
        // Read after the step, since the new code may have changed the extent of the field.
        GetFieldRange(*F, R);
        // A set of 256 bits, one per field type, that limits the update to this type: type 37 sets
        // bit 5 of byte 4, the value 32. Any uint8_t fits, as 255 / 8 is 31.
        uint8_t Set[32] = {};
        Set[Type / 8] = uint8_t(1 << (Type % 8));
        UpdateFields(nullptr, R, Set);
    }
}

// ---------------------------------------------------------------------------
// Edit kinds

namespace {

// The arguments are fetched by position and type, so a caller must hand over the range first and
// the format second; the other kinds below follow the same pattern with their own parameters.
void SectionFormatKind(TEditCall& Call) {
    Call.Doc.FormatSectionFormat(Call.Arg<TDocRange>(0), Call.Arg<TSectionFormat>(1));
}
void SectionBreakKind(TEditCall& Call) { Call.Doc.ChangeSectionBreak(Call.Arg<int32_t>(0), Call.Arg<uint8_t>(1)); }
void MergeSectionsKind(TEditCall& Call) {
    Call.Doc.MergeSections(Call.Arg<TSection*>(0), Call.Arg<TSection*>(1));
}
void FieldPropsKind(TEditCall& Call) {
    Call.Doc.ChangeFieldProps(Call.Arg<std::vector<TField*>>(0), Call.Arg<uint8_t>(1), Call.Arg<WideString>(2));
}
void DocPropsKind(TEditCall& Call) { Call.Doc.ChangeDocProps(Call.Arg<TDocProps>(0)); }
void NoteSeparatorKind(TEditCall& Call) { Call.Doc.SetNoteSeparator(Call.Arg<uint8_t>(0)); }

void SameAsPreviousKind(TEditCall& Call) { Call.Doc.ToggleSameAsPrevious(); }

} // namespace

// Must run before any of these kinds is requested by number. The numbers are the link between a
// caller and its function, so changing one here means changing it at the callers as well.
void RegisterSectionEditKinds() {
    RegisterEditKind(27, SectionFormatKind);
    RegisterEditKind(43, SectionBreakKind);
    RegisterEditKind(44, SameAsPreviousKind);
    RegisterEditKind(45, MergeSectionsKind);
    RegisterEditKind(50, FieldPropsKind);
    RegisterEditKind(79, DocPropsKind);
    RegisterEditKind(82, NoteSeparatorKind);
}

} // namespace qv

// ---------------------------------------------------------------------------
// Applying section settings to a scope

namespace qv {

namespace {

// FormatSections decides by this comparison whether a page setup step and new-page breaks are
// needed. A page parameter missing from the list would not count as a difference when it is the
// only one changed.
bool SamePageSetup(const TPageParams& A, const TPageParams& B) {
    return A.PageWidth == B.PageWidth && A.PageHeight == B.PageHeight && A.Orientation == B.Orientation &&
           A.LeftMargin == B.LeftMargin && A.RightMargin == B.RightMargin && A.TopMargin == B.TopMargin &&
           A.BottomMargin == B.BottomMargin && A.HeaderDistance == B.HeaderDistance &&
           A.FooterDistance == B.FooterDistance && A.MirrorMargins == B.MirrorMargins &&
           A.FacingPages == B.FacingPages && A.TitlePage == B.TitlePage;
}

// A break that ends a continuous section before a new page setup becomes a new-page break.
void ScopeBreakToNewPage(TDoc& Doc, TSection* S) {
    // The last section is left out because no break follows it. Breaks of other kinds stay as they
    // are.
    if (S && S != Doc.Sections.back().get() && S->SectFormat.BreakKind == sbContinuous)
        Doc.ChangeSectionBreak(S->LastPar, sbNewPage);
}

} // namespace

// Widens a selection to whole rows, turns the scope into a range, inserting section breaks where
// the range needs them, and then applies one group of settings to the sections of that range. The
// steps collect in one operation, so a single undo takes back the breaks together with the
// settings. Returns false when nothing was recorded.
bool TDoc::FormatSections(uint8_t Scope, const TDocRange* Given, const TSectionSettingsRequest& Request, uint8_t What) {
    TCriticalChangeGuard Critical(*this);
    auto Operation = std::make_unique<TOperation>(*this, 42);
    // A copy is needed because the selection is cleared below, while the scope is still worked out
    // from it afterwards.
    TPooledFragment Copy(CloneFragment(*Selection));
    {
        TOperationGuard Recording(*this, Operation.get());
        try {
            KeepRowGeometry(*this);
            if (Scope == atSelectedText) {
                // A section break may not fall inside a row, so an end that lies in a table moves
                // out to the edge of its row.
                for (int32_t I = 0; I < Copy->RangeCount(); ++I) {
                    TDocRange& R = *Copy->GetRange(I);
                    TDocRange Row;
                    if (IsTablePar(R.Start.Par)) {
                        GetRowRange(R.Start.Par, Row);
                        R.Start = Row.Start;
                    }
                    if (IsTablePar(R.End.Par)) {
                        GetRowRange(R.End.Par, Row);
                        R.End = Row.End;
                    }
                }
                // Widening can make ranges meet or overlap: two cells selected in one row both
                // become that whole row.
                NormalizeFragment(*Copy);
                ClearSelection(0);
            }
            UpdateSectionRanges();
            TDocRange Range;
            // A range given by the caller replaces the one derived from the scope, and no section
            // breaks are inserted.
            if (Given) {
                Range = *Given;
            } else {
                switch (Scope) {
                case atThisPointForward: {
                    TDocPos At = Caret;
                    int32_t From = -1;   // the first paragraph of the new section, when not At's
                    if (IsTablePar(At.Par)) {
                        // A section break never goes into a row: before the first row
                        // it goes in front of the table; below, the table is split in
                        // front of the caret's row and the parting paragraph takes it.
                        TDocRange Row, Table;
                        GetRowRange(At.Par, Row);
                        GetTableRange(At.Par, Table);
                        At = Table.Start;
                        if (Row.Start.Par > Table.Start.Par) {
                            const int32_t Parting = SplitTableBefore(*this, Row.Start.Par);
                            if (Parting >= 0) {
                                UpdateSectionRanges();
                                MakePos(Parting, 0, At);
                                From = Parting + 1;
                            }
                        }
                    }
                    const TSection* S = SectionOfPar(At.Par);
                    // At the very start of a section no break is needed, as the settings can go to
                    // that section itself.
                    if (!(At.Par == S->FirstPar && At.Offset == 0)) InsertSectionBreakAt(At);
                    else From = -1;
                    // Fetched after the break went in, because the insertion can move the end of
                    // the main text.
                    const TDocRange Main = GetMainTextRange();
                    // A break inside a paragraph splits it, so with the caret in paragraph 10 at
                    // offset 5 the new section begins at paragraph 11.
                    if (From < 0) From = At.Offset > 0 ? At.Par + 1 : At.Par;
                    RangeFromOffsets(From, 0, Main.End.Par, Main.End.Offset, Range);
                    break;
                }
                case atSelectedText: {
                    TDocRange Extent;
                    Copy->GetExtent(Extent);
                    TSection* EndSection = SectionOfPar(Extent.End.Par);
                    // The last character of a section's last paragraph is its closing mark, so an
                    // end in front of it counts as the section's end: with a length of 20, offsets
                    // 19 and 20 both do.
                    const bool EndIsSectionEnd =
                        Extent.End.Par == EndSection->LastPar && Extent.End.Offset >= ParLength(Extent.End.Par) - 1;
                    // The break at the end goes in before the one at the start, so that it cannot
                    // move the start position.
                    if (!EndIsSectionEnd) InsertSectionBreakAt(Extent.End);
                    TSection* StartSection = SectionOfPar(Extent.Start.Par);
                    if (!(Extent.Start.Par == StartSection->FirstPar && Extent.Start.Offset == 0)) {
                        // A table parted in front of the start, or the start's paragraph
                        // split by the break, puts the range one paragraph further on.
                        const int32_t Added = InsertSectionBreakAt(Extent.Start);
                        if (Extent.Start.Offset > 0) {
                            // For a selection within paragraph 5 from offset 4 to 10, the break at
                            // 4 moves the selected text into paragraph 6, where it runs from 0 to
                            // 6. An end in a later paragraph keeps its offset and only its
                            // paragraph number rises.
                            if (Extent.End.Par == Extent.Start.Par) Extent.End.Offset -= Extent.Start.Offset;
                            ++Extent.Start.Par;
                            ++Extent.End.Par;
                            Extent.Start.Offset = 0;
                        } else if (Added > 0) {
                            Extent.Start.Par += Added;
                            Extent.End.Par += Added;
                        }
                    }
                    Range = Extent;
                    MoveCaretTo(Range.Start.Par, Range.Start.Offset, 0, 0);
                    break;
                }
                case atThisSection: {
                    const int32_t First = SectionOfPar(Caret.Par)->FirstPar;
                    // One character is enough, because the settings are applied to whole sections
                    // and the range merely has to touch this one.
                    RangeFromOffsets(First, 0, First, 1, Range);
                    break;
                }
                case atSelectedSections: Copy->GetExtent(Range); break;
                default: Range = GetMainTextRange(); break;
                }
            }
            SetSwitch(dsKeepCaretFormat, false);
            // The breaks inserted above have changed which paragraphs belong to which section.
            UpdateSectionRanges();
            switch (What) {
            case ssColumns:
                FormatSectionFormat(Range, Request.SectFormat);
                Operation->NameIndex = 42;
                break;
            case ssNoteSettings:
                FormatNotes(Range, Request.FootnoteSettings, Request.EndnoteSettings, Request.FootnoteRefFormat,
                            Request.EndnoteRefFormat);
                Operation->NameIndex = 60;
                break;
            default: {
                const std::vector<TSection*> Touched = SectionsOfRange(Range);
                bool Differs = false;
                for (TSection* S : Touched) Differs |= !SamePageSetup(S->PageParams, Request.PageParams);
                TPageParams Params = Request.PageParams;
                TDocRange ParRange = Range;
                // Edit kind 0 stands left of the && and is therefore run even when no page setup
                // differs. The step below is made only when that call returns false and there is a
                // difference.
                if (!RunEditKindInOperation(*this, 0, {&Params, &ParRange}) && Differs) {
                    std::vector<TPageParams> Records(Touched.size(), Params);
                    TSubOperation::Perform(std::make_unique<TChangePageParamsOperation>(
                        *this, uint8_t(7), Range.Start.Par, Range.End.Par, std::move(Records)));
                }
                if (Differs && !Touched.empty()) {
                    // A section's break lies at its own end, so the new setup begins at the break
                    // of the section before the first touched one and ends at the break of the
                    // last. With sections 2 and 3 touched, the breaks closing 1 and 3 are looked
                    // at; the one between 2 and 3 is left, as both now share one setup.
                    const int32_t First = SectionIndexOf(Touched.front());
                    if (First > 0) ScopeBreakToNewPage(*this, Sections[size_t(First - 1)].get());
                    ScopeBreakToNewPage(*this, SectionOfPar(Range.End.Par));
                }
                Operation->NameIndex = 1;
                break;
            }
            }
        } catch (...) {
            // Recording ends before the steps are taken back. They are swapped from last to first,
            // because each step fits the document only as it was right after that step ran. Once
            // the document is restored the exception goes on to the caller.
            Recording.End();
            for (auto It = Operation->Steps.rbegin(); It != Operation->Steps.rend(); ++It) (*It)->Swap();
            Operation->Steps.clear();
            Critical.Recovered();
            throw;
        }
    }
    // The kept row edges alone change nothing.
    if (Operation->Steps.size() == 1 && dynamic_cast<TRowGeometryStep*>(Operation->Steps.front().get()))
        Operation->Steps.clear();
    if (Operation->Steps.empty()) return false;
    // In headless mode the changes stay in the document, but the operation is destroyed on return,
    // so no undo entry remains.
    if (!Switch(dsHeadless)) {
        PostEditUpdate();
        CommitOperation(std::move(Operation));
    }
    return true;
}

} // namespace qv
