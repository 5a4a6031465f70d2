// The table of contents, field menu, note, index, locked-selection, instance
// highlighting and heading commands of the editing group.
#include "commands/Command.h"
#include "commands/EditCommands.h"
#include "commands/EditUnits.h"
#include "document/Doc.h"
#include "document/EditEntry.h"
#include "document/Fields.h"
#include "document/NoteEdits.h"
#include "document/Par.h"
#include "document/Services.h"
#include "foundation/MsgBox.h"
#include "foundation/Options.h"

#include <algorithm>
#include <memory>

namespace qv {

namespace {

// Bits of Options.Edit.Flags that commands 5800 to 5803 change. The first one is inverted: when
// set, highlighting is off, so a cleared bit means on. They are unsigned, which is why Execute
// casts the flags to uint32_t and back.
constexpr uint32_t EfInstancesOffBit = 1u << 16, EfInstancesExactBit = 1u << 17, EfEnterSelectsBit = 1u << 18,
                   EfHoverPreviewsBit = 1u << 19;
// Belongs to Options.Internal.Flags, a different field from the bits above, so sharing position 18
// with EfEnterSelectsBit is no clash.
constexpr int32_t EfIndexAlphabeticalBit = 1 << 18;

const char* const EfInstancesOffMessage =
    "\"Highlight instances of selected text\" is now off.\r\rYou can reactivate it on the \"Edit\" tab of the "
    "\"Tools | Options...\" dialog.";

// Lets a check store its reason and refuse in a single return statement.
bool EfRefuse(uint8_t Reason) {
    CommandManager().SetReason(Reason);
    return false;
}

// Moves the caret to a position, without a selection, and shows it.
void EfGoTo(TDoc& Doc, const TDocPos& Pos, int32_t Placement) {
    // The old selection is dropped before the caret moves, so the jump doesn't leave the text
    // between the two places selected.
    Doc.ClearSelection(0);
    Doc.MoveCaretTo(Pos.Par, Pos.Offset, 4, 0x7FFFFFFF);
    Doc.ScrollCaretIntoView(Placement);
    RequestUIUpdate();
}

// The fields the field menu acts on: those of kind 0 that overlap the selection,
// or the innermost one at the caret.
std::vector<TField*> EfMenuFields(TDoc& Doc) {
    // The searches below read the field index, so it is brought up to date first.
    Doc.RebuildFieldIndex();
    std::vector<TField*> List;
    if (Doc.HasSelection()) {
        // Every range of the selection adds to the same list, so a selection of several pieces
        // yields the fields of all of them.
        for (int32_t I = 0; I < Doc.Selection->RangeCount(); ++I)
            Doc.CollectFieldsInFragment(nullptr, *Doc.Selection->GetRange(I), List, 255, fkField);
    } else if (TField* F = Doc.FindFieldAt(Doc.Caret, nullptr, 255, fkField)) {
        List.push_back(F);
    } else {
        // Second try, made only when the plain search at the caret found nothing: the same search
        // with dsFieldEndsInside switched on for as long as the guard lives.
        TStateSwitchGuard Ends(Doc, dsFieldEndsInside, true);
        if (TField* G = Doc.FindFieldAt(Doc.Caret, nullptr, 255, fkField)) List.push_back(G);
    }
    // May be empty, so callers that need a first field have to test for that.
    return List;
}

// Maps notes to the fields they are linked with. Null entries and notes without a link are left
// out, so the result can be shorter than the input, or empty.
std::vector<TField*> EfReferences(const std::vector<TField*>& Notes) {
    std::vector<TField*> Out;
    for (TField* Body : Notes)
        if (Body && Body->LinkedField) Out.push_back(Body->LinkedField);
    return Out;
}

// Toc itself is not counted, so true means that at least one other page reference lies in its
// range. Command 4630 would have nothing to update otherwise.
bool EfTocHasPageRefs(TDoc& Doc, TField& Toc) {
    std::vector<TField*> Inside;
    Doc.CollectFieldsInFragment(nullptr, Toc.Range, Inside, ftPageRef, fkField);
    return std::any_of(Inside.begin(), Inside.end(), [&Toc](TField* F) { return F != &Toc; });
}

// Counts the entries of the whole document, not only those in the selection. The check of 5315 and
// 5316 only compares the result with zero.
int32_t EfIndexEntryCount(TDoc& Doc) {
    Doc.RebuildFieldIndex();
    return int32_t(std::count_if(Doc.FieldOrder.begin(), Doc.FieldOrder.end(),
                                 [](const TField* F) { return F->Kind == fkField && F->FieldType == ftXE; }));
}

// ---------------------------------------------------------------------------
// Notes

void EfInsertNote(TDoc& Doc, bool Endnote) {
    // Comes before the story and the caret are read, so that both are taken after the pane switch.
    Doc.SwitchPaneBeforeJump();
    const int32_t Story = Doc.SelectionStory();
    if (Story != stFootnotes && Story != stEndnotes) {
        // The reference formats of both kinds are filled in from the document, whichever note is
        // inserted; only NoteKind depends on the command.
        TInsertNote_Options O;
        O.FootnoteRefFormat = Doc.FootnoteRefFormat;
        O.EndnoteRefFormat = Doc.EndnoteRefFormat;
        O.NoteKind = Endnote ? nkEndnote : nkFootnote;
        Doc.PerformEdit(59, {&O});
        return;
    }
    // Inside a note the command goes back behind its reference.
    Doc.RebuildFieldIndex();
    // Endnote plays no part from here on: 5051 and 5052 both return from whatever note holds the
    // caret. Without a note or a linked reference the caret stays where it is.
    TField* Body = Doc.FindFieldAt(Doc.Caret, nullptr, 255, fkNoteText);
    if (Body && Body->LinkedField) EfGoTo(Doc, Body->LinkedField->Range.End, 1);
}

// Previous, next and current note of a kind (Algorithms, Note moves).
void EfNoteMove(TDoc& Doc, int32_t Id) {
    // Ids 5065 and 5066 go to the current note, 5067 and 5069 to the previous and 5068 and 5070 to
    // the next; the first of each pair is for footnotes, the second for endnotes.
    const bool Endnote = Id == 5066 || Id == 5069 || Id == 5070;
    const int32_t Story = Endnote ? stEndnotes : stFootnotes;
    Doc.RebuildFieldIndex();
    std::vector<TField*> Notes;
    Doc.CollectStoryFields(Notes, Story);
    // Everything below uses LinkedField without testing it, so notes that have none must be gone
    // before the search starts.
    Notes.erase(std::remove_if(Notes.begin(), Notes.end(), [](TField* F) { return !F || !F->LinkedField; }),
                Notes.end());
    if (Notes.empty()) return;
    const TDocPos Caret = Doc.Caret;
    const bool Inside = Doc.StoryOfPar(Caret.Par) == Story;
    const int32_t Count = int32_t(Notes.size());
    // The starting values are the two ends of the list. A move past the first or last note
    // therefore stays on that note and doesn't wrap around.
    int32_t Previous = 0, Next = Count - 1, Current = -1;
    if (Inside) {
        Current = 0;
        // The last note that starts at or before the caret is the current one, which relies on the
        // list being in text order. With three notes and the caret in the second, Current is 1,
        // Previous 0 and Next 2.
        for (int32_t I = 0; I < Count; ++I)
            if (ComparePos(Notes[size_t(I)]->Range.Start, Caret) <= 0) Current = I;
        Previous = std::max(0, Current - 1);
        Next = std::min(Count - 1, Current + 1);
    } else {
        bool FoundPrevious = false, FoundNext = false;
        // Outside the notes the caret is compared with the references. Previous is overwritten
        // until the last reference before the caret, while Next is kept from the first one after
        // it. With references at 10, 20 and 30 and the caret at 25, Previous ends as 1 and Next as
        // 2.
        for (int32_t I = 0; I < Count; ++I) {
            const TDocRange& Ref = Notes[size_t(I)]->LinkedField->Range;
            if (ComparePos(Ref.Start, Caret) < 0) {
                Previous = I;
                FoundPrevious = true;
            }
            if (!FoundNext && ComparePos(Ref.Start, Caret) > 0) {
                Next = I;
                FoundNext = true;
            }
            // Only a reference that covers the caret counts here; one that ends exactly at the
            // caret does not, and is dealt with below.
            if (Current < 0 && ComparePos(Ref.Start, Caret) <= 0 && ComparePos(Ref.End, Caret) > 0) Current = I;
        }
        if (!FoundPrevious) Previous = 0;
        // With no reference at the caret, the following one serves as current, or the last one
        // when none follows.
        if (Current < 0) Current = Next;
        // A caret directly behind a reference belongs to that reference, not to the next one. With
        // references at 10-11 and 20-21 and the caret at 11, Current was set to 1 above; note 0
        // ends at 11, so Current becomes 0.
        if ((Id == 5065 || Id == 5066) && ComparePos(Notes[size_t(Current)]->LinkedField->Range.Start, Caret) > 0 &&
            Current > 0 && SamePos(Notes[size_t(Current - 1)]->LinkedField->Range.End, Caret))
            --Current;
    }
    int32_t Target = Current;
    if (Id == 5067 || Id == 5069) Target = Previous;
    if (Id == 5068 || Id == 5070) Target = Next;
    TField* Note = Notes[size_t(Target)];
    // The "current" commands cross over, from note to reference or back. The previous and next
    // commands stay on the side where the caret is.
    const bool ToReference = (Id == 5065 || Id == 5066) ? Inside : !Inside;
    EfGoTo(Doc, ToReference ? Note->LinkedField->Range.Start : Note->Range.Start, 1);
}

// Takes the first entry of a list that the check of 5075 and 5076 has just filled and found to
// hold exactly one note. It must not be called with an empty list, as front() needs an element.
void EfSwitchNoteAndReference(TDoc& Doc, bool Endnote) {
    TField* Note = Endnote ? Doc.SelEndnotes.front() : Doc.SelFootnotes.front();
    if (!Note || !Note->LinkedField) return;
    Doc.SwitchPaneBeforeJump();
    // Read after the pane switch, since the caret's story decides which end of the link is the
    // target.
    const bool InStory = Doc.StoryOfPar(Doc.Caret.Par) == (Endnote ? stEndnotes : stFootnotes);
    EfGoTo(Doc, InStory ? Note->LinkedField->Range.Start : Note->Range.Start, 1);
}

// ---------------------------------------------------------------------------
// Headings

bool EfCollapsed(const TPar& P) { return GetParFormatField(P.ParFormat, paCollapsed) != 0; }

// Whether a heading that can collapse is in the wanted state: among the selected
// headings when Selected.
bool EfAnyHeading(TDoc& Doc, bool Collapsed, bool Selected) {
    // SelHeadings is only as fresh as the last CollectSelectionFields, which IsEnabled calls for
    // 5810 and 5811 before it comes here.
    if (Selected) {
        for (int32_t P : Doc.SelHeadings)
            if (Doc.CanCollapsePar(P) && EfCollapsed(*Doc.Par(P)) == Collapsed) return true;
        return false;
    }
    // Without Selected the whole main story is searched, up to the first heading that fits.
    for (int32_t P = Doc.FirstParOfStory(stMain); P <= Doc.LastParOfStory(stMain); ++P)
        if (Doc.CanCollapsePar(P) && EfCollapsed(*Doc.Par(P)) == Collapsed) return true;
    return false;
}

// 5810 and 5812 collapse, 5811 and 5813 expand; the first two ids, 5810 and 5811, touch only
// selected headings, the others the whole main story.
void EfToggleHeadings(TDoc& Doc, int32_t Id) {
    const bool WantCollapsed = Id == 5811 || Id == 5813;   // the state of the headings changed
    const bool Selected = Id == 5810 || Id == 5811;
    int32_t FirstChanged = -1;
    const int32_t First = Doc.FirstParOfStory(stMain), Last = Doc.LastParOfStory(stMain);
    // Runs backwards so that FirstChanged ends up as the topmost changed heading, which is where
    // the new page layout has to begin.
    for (int32_t P = Last; P >= First; --P) {
        TPar* Par = Doc.Par(P);
        if (!Par || !Doc.CanCollapsePar(P) || EfCollapsed(*Par) != WantCollapsed) continue;
        if (Selected && std::find(Doc.SelHeadings.begin(), Doc.SelHeadings.end(), P) == Doc.SelHeadings.end()) continue;
        // The flag is written straight into the paragraph's format and not through PerformEdit, so
        // the layout, caret and paint steps that follow are this function's own job.
        SetParFormatField(Par->ParFormat, paCollapsed, WantCollapsed ? 0 : 1);
        FirstChanged = P;
    }
    if (FirstChanged < 0) return;
    // Set before SelectionChanged, so that whatever runs from there already finds the list marked
    // as stale.
    Doc.SetSwitch(dsCollapsedListStale, true);
    Doc.SelectionChanged();
    {
        // Caret updates stay off for this block, while the layout and perhaps the caret's
        // paragraph change; UpdateCaretMetrics catches up once the guard has ended.
        TStateSwitchGuard NoCaret(Doc, dsCaretUpdates, false);
        TDocPos At;
        MakePos(FirstChanged, 0, At);
        const int32_t Page = Doc.PageOfPos(At);
        // Pages before the first changed heading are left alone. If its page isn't known, layout
        // starts at page 0.
        Doc.Paginate(Page == UnsetInt32 ? 0 : Page, Doc.PageCount());
        // Collapsing can hide the paragraph that holds the caret. The caret then goes to the start
        // of the visible paragraph found at or before it, so that typing doesn't land in hidden
        // text.
        if (Doc.IsParHidden(Doc.Caret.Par)) {
            TDocPos Visible;
            Doc.VisiblePosAtOrBefore(Doc.Caret, Visible);
            Doc.ClearSelection(0);
            Doc.MoveCaretTo(Visible.Par, 0, 4, 0x7FFFFFFF);
        }
        Doc.RequestSpotlightRefresh();
        Doc.Paint(nullptr, nullptr);
    }
    Doc.UpdateCaretMetrics();
    RequestUIUpdate();
}

// The options behind the highlighting are shared by all documents, so each open one is cleared.
// When the service is absent or reports no documents, the given document is used, if there is one.
void EfClearInstanceHighlights(TDoc* Doc) {
    auto& Open = EditUnitServices().OpenDocuments;
    std::vector<TDoc*> Docs = Open ? Open() : std::vector<TDoc*>{};
    if (Docs.empty() && Doc) Docs.push_back(Doc);
    for (TDoc* D : Docs)
        if (D) D->ClearWordHighlight();
}

// The service is optional; without it the focus stays where it is.
void EfFocus(TDoc& Doc) {
    if (auto& Focus = EditUnitServices().FocusDocWindow) Focus(Doc);
}

// ---------------------------------------------------------------------------

class TEditFieldUnit : public TEditCommandUnit {
public:
    bool Handles(int32_t Id) const override {
        // Inside each of the four id blocks the answer is returned at once, so an id in a gap,
        // such as 4610, is refused here and never reaches the last line.
        if (Id >= 4600 && Id <= 4655) return Id == 4600 || Id == 4601 || Id == 4620 || Id == 4630 || Id == 4640 ||
                                             Id == 4645 || Id == 4650 || Id == 4655;
        // Accepts 4900, 4910, 4915, 4920 and 4925.
        if (Id >= 4900 && Id <= 4930) return Id % 5 == 0 && Id != 4905 && Id != 4930;   // 4930: the field dialog's group
        if (Id >= 5050 && Id <= 5086) return (Id >= 5050 && Id <= 5052) || (Id >= 5057 && Id <= 5059) ||
                                             (Id >= 5062 && Id <= 5070) || (Id >= 5074 && Id <= 5076) ||
                                             Id == 5080 || Id == 5081 || Id == 5085 || Id == 5086;
        if (Id >= 5295 && Id <= 5335) return Id == 5295 || Id == 5300 || Id == 5301 || Id == 5303 || Id == 5305 ||
                                             Id == 5310 || Id == 5315 || Id == 5316 || Id == 5320 ||
                                             (Id >= 5330 && Id <= 5335);
        return Id == 5350 || Id == 5351 || (Id >= 5800 && Id <= 5803) || (Id >= 5810 && Id <= 5813);
    }

    // Besides answering, many of these checks refill the document's lists of selected fields, and
    // Execute reads those lists without collecting again. A command must therefore be checked
    // directly before it is run.
    bool IsEnabled(TDoc* Doc, int32_t Id) override {
        switch (Id) {
        // Their dialogs, panes or edits are not part of this version yet: the
        // table of contents dialog and generation, the field and note dialogs,
        // the index and its entry dialog and pane come through their services;
        // the Selections pane's fragment commands are not part of this version yet.
        case 4600: case 5295:
            // This switch comes before the null test of the document, so a missing service is
            // reported even when no document is open.
            if (!(Id == 4600 ? bool(EditCommandServices().RunTocCommand) : bool(EditCommandServices().RunIndexCommand)))
                return EfRefuse(drNotAvailableYet);
            return EditDefaultCheck(Doc);
        case 4601: case 4620: case 4650: case 4655:
            if (!EditCommandServices().RunTocCommand) return EfRefuse(drNotAvailableYet);
            if (!Doc) return false;
            Doc->CollectSelectionFields(255);
            if (Doc->SelTocs.empty()) return EfRefuse(98);
            return true;
        case 5050: case 5074:
            if (!EditCommandServices().RunNoteCommand) return EfRefuse(drNotAvailableYet);
            return EditDefaultCheck(Doc);
        case 5300: case 5301: case 5303: case 5305: case 5310: case 5320:
            if (!EditCommandServices().IndexEntryCommand) return EfRefuse(drNotAvailableYet);
            // With Run false the service is only asked; it also gets a null document passed on and
            // has to judge that itself.
            return EditCommandServices().IndexEntryCommand(Doc, Id, false);
        case 5330: case 5331:
            if (!EditCommandServices().RunIndexCommand) return EfRefuse(drNotAvailableYet);
            if (!Doc) return false;
            Doc->CollectSelectionFields(255);
            if (Doc->SelIndexes.empty()) return EfRefuse(99);
            return true;
        default: break;
        }
        if (!Doc) return false;
        TDoc& D = *Doc;
        switch (Id) {
        case 4630: case 4640: case 4645:
            // Fills SelTocs, from which Execute takes the tables that 4630, 4640 and 4645 work on.
            D.CollectSelectionFields(255);
            if (D.SelTocs.empty()) return EfRefuse(98);
            // Only the first selected table is examined, as it is also the only one that Execute
            // updates.
            if (Id == 4630 && !EfTocHasPageRefs(D, *D.SelTocs.front())) return EfRefuse(58);
            return true;
        case 5051: case 5052: case 5065: case 5066: case 5067: case 5068: case 5069: case 5070:
        case 4900: case 4910: case 4915: case 4920: case 4925: case 5800: case 5801: case 5802: case 5803:
            return EditDefaultCheck(Doc);
        case 5057: case 5081: case 5086: case 5064:
            D.CollectSelectionFields(255);
            // 5057 wants endnotes and nothing else: a selection that also holds footnotes is
            // refused with the same reason as one without endnotes. Mixed selections are left to
            // 5059.
            if (D.SelEndnotes.empty() || (Id == 5057 && !D.SelFootnotes.empty())) return EfRefuse(82);
            return true;
        case 5058: case 5063: case 5080: case 5085:
            D.CollectSelectionFields(255);
            if (D.SelFootnotes.empty() || (Id == 5058 && !D.SelEndnotes.empty())) return EfRefuse(81);
            return true;
        case 5059: case 5062:
            D.CollectSelectionFields(255);
            if (D.SelFootnotes.empty() && D.SelEndnotes.empty()) return EfRefuse(83);
            return true;
        case 5075: case 5076: {
            D.CollectSelectionFields(255);
            const auto& List = Id == 5075 ? D.SelFootnotes : D.SelEndnotes;
            if (List.empty()) return EfRefuse(Id == 5075 ? 81 : 82);
            // Switching between a note and its reference needs one clear target, and
            // EfSwitchNoteAndReference looks at the first entry only.
            if (List.size() > 1) return EfRefuse(36);
            return true;
        }
        case 5315: case 5316:
            if (EfIndexEntryCount(D) == 0) return EfRefuse(96);
            return true;
        case 5332: case 5333: case 5334: case 5335:
            D.CollectSelectionFields(255);
            if (D.SelIndexes.empty()) return EfRefuse(99);
            return true;
        case 5350:
            if (SelectionHasObjects(D)) return EfRefuse(108);
            if (D.EditedHeaderFooter) return EfRefuse(24);
            D.RebuildFieldIndex();
            // Existing locks are enough without a selection, because Execute then releases them;
            // with none, there has to be something to lock.
            if (!D.HasSelection() && D.LockedRanges.empty()) return EfRefuse(7);
            return true;
        case 5351: {
            if (D.EditedHeaderFooter) return EfRefuse(24);
            D.RebuildFieldIndex();
            if (D.LockedRanges.empty()) return EfRefuse(100);
            if (SelectionHasObjects(D)) return EfRefuse(108);
            if (!D.HasSelection()) return EfRefuse(7);
            // Some selected range is not locked yet.
            for (int32_t I = 0; I < D.Selection->RangeCount(); ++I) {
                const TDocRange R = *D.Selection->GetRange(I);
                // A range counts as locked only when a single lock covers it completely. With
                // locks at 10-20 and 20-30, a selection of 15-25 lies in neither, so the command
                // stays enabled.
                const bool Locked = std::any_of(D.LockedRanges.begin(), D.LockedRanges.end(), [&R](TField* F) {
                    return ComparePos(F->Range.Start, R.Start) <= 0 && ComparePos(F->Range.End, R.End) >= 0;
                });
                if (!Locked) return true;
            }
            return EfRefuse(102);
        }
        case 5810: case 5811: case 5812: case 5813:
            // Only the variants for selected headings read SelHeadings, so only they pay for
            // collecting it.
            if (Id <= 5811) D.CollectSelectionFields(255);
            return EfAnyHeading(D, Id == 5811 || Id == 5813, Id <= 5811);
        default: return EditDefaultCheck(Doc);
        }
    }

    void Execute(TDoc* Doc, int32_t Id) override {
        // The option commands are handled before the null test of Doc, as they change program
        // settings and not the text.
        if (Id == 5801 || Id == 5802 || Id == 5803) {
            const uint32_t Bit = Id == 5801 ? EfInstancesExactBit : Id == 5802 ? EfEnterSelectsBit : EfHoverPreviewsBit;
            // Exclusive or flips just this one bit and keeps the others.
            Options.Edit.Flags = int32_t(uint32_t(Options.Edit.Flags) ^ Bit);
            if (Id == 5801) EfClearInstanceHighlights(Doc);
            RequestUIUpdate();
            return;
        }
        if (Id == 5800) {
            // The bit means "off", so clearing it turns highlighting on. Only the other direction
            // has highlights to remove and a message to show.
            if (uint32_t(Options.Edit.Flags) & EfInstancesOffBit) {
                Options.Edit.Flags = int32_t(uint32_t(Options.Edit.Flags) & ~EfInstancesOffBit);
            } else {
                Options.Edit.Flags = int32_t(uint32_t(Options.Edit.Flags) | EfInstancesOffBit);
                EfClearInstanceHighlights(Doc);
                ShowInfoBox(EfInstancesOffMessage);
            }
            RequestUIUpdate();
            return;
        }
        if (Id == 5315 || Id == 5316) {
            // The two commands set and clear the bit rather than flip it, so repeating one changes
            // nothing.
            if (Id == 5315) Options.Internal.Flags |= EfIndexAlphabeticalBit;
            else Options.Internal.Flags &= ~EfIndexAlphabeticalBit;
            RequestUIUpdate();
            return;
        }
        if (!Doc) return;
        TDoc& D = *Doc;
        switch (Id) {
        case 4630: {
            // Page references show page numbers, so the layout is completed before they are
            // updated.
            D.PaginateAll();
            TField* Toc = D.SelTocs.front();
            // The edit gets the address of this copy and not of the field's own range, so changes
            // to the field during the update can't shift the argument.
            TDocRange Range = Toc->Range;
            // Restricts the update to page references; other fields inside the table keep their
            // text.
            TTypeSet Types{ftPageRef};
            D.PerformEdit(41, {nullptr, &Range, Types.Bits});
            break;
        }
        case 4600: case 4601: case 4620: case 4650: case 4655:
            if (EditCommandServices().RunTocCommand) EditCommandServices().RunTocCommand(D, Id);
            break;
        case 5295: case 5330: case 5331:
            // 5330 modifies the selected index through the dialog; 5331 builds it again as its code says.
            if (EditCommandServices().RunIndexCommand) EditCommandServices().RunIndexCommand(D, Id != 5295, Id == 5331);
            break;
        case 5300: case 5301: case 5303: case 5305: case 5310: case 5320:
            if (EditCommandServices().IndexEntryCommand) EditCommandServices().IndexEntryCommand(&D, Id, true);
            break;
        case 4640: SelectFields(D, D.SelTocs); break;
        case 4645: CopyFields(D, D.SelTocs); break;
        case 4900: {
            std::vector<TField*> Fields = EfMenuFields(D);
            if (Fields.empty()) break;
            TField* First = Fields.front();
            // The results of these field types depend on the page layout, which must be complete
            // before they are worked out. Other types skip that cost.
            switch (First->FieldType) {
            case ftStyleRef: case ftNumPages: case ftPage: case ftPageRef: case ftSectionPages: case ftNoteRef:
                D.PaginateAll();
                break;
            default: break;
            }
            // The first field sets the type for the whole update. If the selection holds a page
            // field followed by fields of other types, only the page fields are updated.
            TTypeSet Set{First->FieldType};
            uint8_t* Types = Set.Bits;
            if (D.HasSelection()) {
                // The edit works on a clone, so it keeps its ranges even if the live selection
                // changes meanwhile.
                TPooledFragment Ranges(CloneFragment(*D.Selection));
                TDocRange Range = *Ranges->GetRange(0);
                D.PerformEdit(41, {Ranges.get(), &Range, Types});
            } else {
                TDocRange Range = First->Range;
                D.PerformEdit(41, {nullptr, &Range, Types});
            }
            break;
        }
        case 4910: SelectFields(D, EfMenuFields(D)); break;
        case 4915: CopyFields(D, EfMenuFields(D)); break;
        case 4920: {
            std::vector<TField*> Fields = EfMenuFields(D);
            if (!Fields.empty()) D.PerformEdit(42, {&Fields});
            break;
        }
        case 4925: DeleteFields(D, EfMenuFields(D)); break;
        case 5050: case 5074: EditCommandServices().RunNoteCommand(D, Id == 5074); break;
        case 5051: EfInsertNote(D, false); break;
        case 5052: EfInsertNote(D, true); break;
        case 5057: case 5058: case 5059: {
            // One body serves all three ids: the check lets 5057 through only without footnotes
            // and 5058 only without endnotes, so joining both lists gives the right notes each
            // time.
            std::vector<TField*> Notes = D.SelFootnotes;
            Notes.insert(Notes.end(), D.SelEndnotes.begin(), D.SelEndnotes.end());
            // The joined list has the footnotes first, so it is put into position order for the
            // edit.
            std::sort(Notes.begin(), Notes.end(),
                      [](const TField* A, const TField* B) { return ComparePos(A->Range.Start, B->Range.Start) < 0; });
            D.PerformEdit(60, {&Notes});
            break;
        }
        case 5062: case 5063: case 5064: {
            std::vector<TField*> Notes;
            // 5063 takes footnotes, 5064 endnotes and 5062 both.
            if (Id != 5064) Notes = D.SelFootnotes;
            if (Id != 5063) Notes.insert(Notes.end(), D.SelEndnotes.begin(), D.SelEndnotes.end());
            const std::vector<TField*> References = EfReferences(Notes);
            if (References.empty()) break;
            {
                // The references, not the notes, become the selection that the edit below acts on.
                // Repainting is held back for this step, since the selection is only a means to
                // that edit.
                TStateSwitchGuard NoRepaint(D, dsNoSelectionRepaint, true);
                SelectFields(D, References);
            }
            TPooledFragment Ranges(CloneFragment(*D.Selection));
            TDocPos None;
            int32_t Flags = 0;
            D.PerformEdit(16, {Ranges.get(), &None, &None, &Flags});
            break;
        }
        case 5065: case 5066: case 5067: case 5068: case 5069: case 5070: EfNoteMove(D, Id); break;
        case 5075: EfSwitchNoteAndReference(D, false); break;
        case 5076: EfSwitchNoteAndReference(D, true); break;
        case 5080: SelectFields(D, EfReferences(D.SelFootnotes)); break;
        case 5081: SelectFields(D, EfReferences(D.SelEndnotes)); break;
        case 5085: SelectFields(D, D.SelFootnotes); break;
        case 5086: SelectFields(D, D.SelEndnotes); break;
        case 5332: SelectFields(D, D.SelIndexes); break;
        case 5333: CopyFields(D, D.SelIndexes); break;
        case 5334: {
            // A copy, so the edit's list stays as it is even if SelIndexes is collected again
            // while the edit runs.
            std::vector<TField*> List = D.SelIndexes;
            D.PerformEdit(42, {&List});
            break;
        }
        case 5335: DeleteFields(D, D.SelIndexes); break;
        case 5350: case 5351: {
            // "Lock selection" releases every locked fragment when there are some.
            D.RebuildFieldIndex();
            // Copied after the index rebuild, so the edit doesn't walk the document's own list
            // while it releases those ranges.
            std::vector<TField*> Locked = D.LockedRanges;
            // Edit 81 releases the ranges in a list and locks the selection when given null. 5351
            // passes null even when locks exist, and so adds to them.
            if (Id == 5350 && !Locked.empty()) D.PerformEdit(81, {&Locked});
            else if (D.HasSelection()) D.PerformEdit(81, {nullptr});
            EfFocus(D);
            break;
        }
        case 5810: case 5811: case 5812: case 5813: EfToggleHeadings(D, Id); break;
        default: break;
        }
    }
};

} // namespace

// The group takes ownership of the unit and from then on asks it first for the ids that Handles
// accepts.
void InstallEditFieldCommands() { AddEditCommandUnit(std::make_unique<TEditFieldUnit>()); }

} // namespace qv
