// The navigation, browsing, bookmark and hyperlink commands of the editing group.
#include "commands/Command.h"
#include "commands/EditCommands.h"
#include "commands/EditUnits.h"
#include "commands/NameChecks.h"
#include "document/Doc.h"
#include "document/EditEntry.h"
#include "document/Fields.h"
#include "document/Line.h"
#include "document/Par.h"
#include "document/Sections.h"
#include "document/Services.h"
#include "document/Styles.h"
#include "foundation/MsgBox.h"
#include "foundation/Options.h"
#include "layout/Box.h"
#include "shell/LinkFollowing.h"
#include "document/TemplateStyles.h"

#include <algorithm>
#include <memory>

namespace qv {

namespace {

// The flag in Options.Internal.Flags that command 4534 sets and 4535 clears.
constexpr int32_t EnBookmarksByNameBit = 1 << 17;
// Placement codes that EnGoTo hands to ScrollCaretIntoView after a jump, 6 when going forwards and
// 5 when going backwards. EnStay passes a plain 5 as well, so a change of values has to take in
// that call too.
constexpr uint8_t EnPlaceBackwards = 5, EnPlaceForwards = 6;
const char* const EnManyLinksMessage =
    "Opening multiple hyperlinks at once may take a long time and cause your computer to respond slowly.\r\rDo you "
    "want to proceed?";
constexpr uint8_t EnManyLinksMessageId = 51;

// Records the reason and returns false, so a check can end in "condition || EnRefuse(reason)". The
// short circuit means the reason is set only when the condition fails.
bool EnRefuse(uint8_t Reason) {
    CommandManager().SetReason(Reason);
    return false;
}

// Goes to an item: to its position, or to its range selected.
void EnGoTo(TDoc& Doc, const TDocPos& Pos, const TDocRange* Range, bool Forward) {
    {
        // Both guards live only in this inner block, so they are destroyed before the scrolling
        // and repainting below run.
        TStateSwitchGuard ViewChanging(Doc, dsViewChanging, true);
        TStateSwitchGuard NoRepaint(Doc, dsNoSelectionRepaint, true);
        // A missing range and an empty one are treated alike: only the caret moves, and nothing is
        // selected. A bookmark that marks a point takes this way.
        if (!Range || IsRangeEmpty(*Range)) {
            Doc.ClearSelection(0);
            Doc.MoveCaretTo(Pos.Par, Pos.Offset, 4, 0x7FFFFFFF);
        } else {
            Doc.ClearSelection(0);
            Doc.MoveCaretTo(Range->Start.Par, Range->Start.Offset, 0, 0x7FFFFFFF);
            Doc.SelectRange(Range->Start.Par, Range->Start.Offset, Range->End.Par, Range->End.Offset, 0);
            // The caret is put at the start of the selection. EnBrowseFields searches from the
            // caret, so an item just reached still counts as "at or after" it and is told apart by
            // EnSameRange.
            Doc.Caret = Range->Start;
        }
    }
    Doc.ScrollCaretIntoView(Forward ? EnPlaceForwards : EnPlaceBackwards);
    Doc.Repaint();
    RequestUIUpdate();
}

// The answer to a browse step that finds no further item: the caret keeps its place and is
// scrolled into view. Only bookmark browsing also asks for the selection to be cleared.
void EnStay(TDoc& Doc, bool ClearSelection) {
    if (ClearSelection) Doc.ClearSelection(0);
    Doc.ScrollCaretIntoView(2);
    Doc.ScrollCaretIntoView(5);
}

// True only when exactly one range is selected and both its ends match. The test for a single
// selection comes first because GetRange(0) is read right after it.
bool EnSameRange(const TDocRange& A, TDoc& Doc) {
    return Doc.HasSingleSelection() && SamePos(A.Start, Doc.Selection->GetRange(0)->Start) &&
           SamePos(A.End, Doc.Selection->GetRange(0)->End);
}

// The last paragraph, itself included, that the graphics, heading and table searches look at. They
// count up to it or down to paragraph 0, so they do not end with the main text.
int32_t EnLastTextPar(TDoc& Doc) { return Doc.LastParOfStory(stEndnotes); }

// A paragraph in a heading style, or with an outline level of its own.
bool EnIsHeadingPar(TDoc& Doc, int32_t P) {
    const TPar* Par = Doc.Par(P);
    if (!Par) return false;
    if (HeadingStyleLevel(Par->Style()) > 0) return true;
    // Without a heading style, the paragraph's own outline level decides: 0 to 8 make it a
    // heading, while 9 or a negative value does not.
    const int32_t Level = GetParFormatField(Par->ParFormat, paOutlineLevel);
    return Level >= 0 && Level < 9;
}

// Whether a field is an item of the browse object.
bool EnFieldMatches(const TField& F, uint8_t Object) {
    // Objects 5 and 6 leave out empty fields because a hit is selected. Object 7 takes empty
    // bookmarks too, since browsing only sets the caret there. Hyperlinks are kept out of object 5
    // because they have object 6 to themselves.
    switch (Object) {
    case 5: return F.Kind == fkField && F.FieldType != ftXE && F.FieldType != ftSymbol && F.FieldType != ftHyperlink &&
                   !IsRangeEmpty(F.Range);
    case 6: return F.Kind == fkField && F.FieldType == ftHyperlink && !IsRangeEmpty(F.Range);
    case 7: return F.Kind == fkBookmark;
    case 8: case 9:
        // A reference without a linked note never matches. The comparison of the two truth values
        // lets object 9 take endnotes only and object 8 footnotes only.
        return F.Kind == fkNoteRef && F.LinkedField && (F.LinkedField->IsEndnote != 0) == (Object == 9);
    default: return false;
    }
}

// Takes the first match from the front of FieldOrder, or from its back when going backwards. That
// is the nearest item only while FieldOrder is sorted by start position, so BrowseStep rebuilds
// the field index before calling.
bool EnBrowseFields(TDoc& Doc, uint8_t Object, bool Forward) {
    const TDocPos Caret = Doc.Caret;
    const int32_t Count = int32_t(Doc.FieldOrder.size());
    auto Candidate = [&](TField& F) {
        if (!EnFieldMatches(F, Object)) return false;
        if (Doc.StoryOfPar(F.Range.Start.Par) == stHeadersFooters) return false;
        // Browsing to a bookmark selects nothing, so the current one is recognised by the caret
        // standing at its start. The other objects are recognised by their selected range.
        if (Object == 7) return !SamePos(F.Range.Start, Caret);
        return !EnSameRange(F.Range, Doc);
    };
    if (Forward) {
        for (int32_t I = 0; I < Count; ++I) {
            TField& F = *Doc.FieldOrder[size_t(I)];
            // A start equal to the caret counts as ahead. With the caret at offset 5 before a
            // field covering 5 to 9, the first step selects that field and leaves the caret at 5;
            // the second step skips it through EnSameRange and goes on to the next.
            if (ComparePos(F.Range.Start, Caret) < 0 || !Candidate(F)) continue;
            const TDocRange Range = F.Range;
            EnGoTo(Doc, Range.Start, Object == 7 ? nullptr : &Range, true);
            return true;
        }
    } else {
        for (int32_t I = Count - 1; I >= 0; --I) {
            TField& F = *Doc.FieldOrder[size_t(I)];
            // Backwards the start must lie strictly before the caret, so the item just reached is
            // not found again.
            if (ComparePos(F.Range.Start, Caret) >= 0 || !Candidate(F)) continue;
            const TDocRange Range = F.Range;
            EnGoTo(Doc, Range.Start, Object == 7 ? nullptr : &Range, false);
            return true;
        }
    }
    return false;
}

// Pictures as characters of the text (inline shapes), from the caret on.
bool EnBrowseGraphics(TDoc& Doc, bool Forward) {
    // The search starts at the outer edge of the selection in the direction of travel, so a
    // selected picture is not found again. With a picture selected as offsets 4 to 5, forwards
    // begins at 5 and backwards looks at 3 first.
    const TDocPos From = Doc.HasSelection() ? (Forward ? Doc.Selection->LastRange->End : Doc.Selection->GetRange(0)->Start)
                                            : Doc.Caret;
    const int32_t Last = EnLastTextPar(Doc);
    auto Check = [&](int32_t P, int32_t O) {
        TDocPos Pos;
        MakePos(P, O, Pos);
        if (!Doc.ShapeAtPos(Pos)) return false;
        TDocRange Range;
        // An inline shape takes up one character, so selecting it means the range from O to O + 1.
        RangeFromOffsets(P, O, P, O + 1, Range);
        EnGoTo(Doc, Pos, &Range, Forward);
        return true;
    };
    if (Forward) {
        for (int32_t P = From.Par; P <= Last; ++P)
            for (int32_t O = P == From.Par ? From.Offset : 0; O < Doc.ParLength(P); ++O)
                if (Check(P, O)) return true;
    } else {
        // Only the starting paragraph begins at the caret's offset; the earlier ones begin at
        // their last character, so a length of 10 starts at 9. From offset 0 the inner loop starts
        // at -1, does nothing, and the search moves to the paragraph before.
        for (int32_t P = From.Par; P >= 0; --P)
            for (int32_t O = (P == From.Par ? From.Offset : Doc.ParLength(P)) - 1; O >= 0; --O)
                if (Check(P, O)) return true;
    }
    return false;
}

// Within a note story: the neighbouring note.
bool EnBrowseInNoteStory(TDoc& Doc, int32_t Story, bool Forward) {
    // Returns false when the caret is in no note text or there is no neighbour within the story;
    // BrowseStep then only scrolls the caret into view.
    TField* Note = Doc.FindFieldAt(Doc.Caret, nullptr, 255, fkNoteText);
    if (!Note) return false;
    if (Forward) {
        if (Note->Range.End.Par >= Doc.LastParOfStory(Story)) return false;
        TDocPos Next;
        // The neighbour is looked up in the paragraph right after this note's last one: for a note
        // in paragraphs 40 to 41, that is 42.
        MakePos(Note->Range.End.Par + 1, 0, Next);
        TField* Target = Doc.FindFieldAt(Next, nullptr, 255, fkNoteText);
        if (!Target) return false;
        EnGoTo(Doc, Target->Range.Start, nullptr, true);
    } else {
        if (Note->Range.Start.Par <= Doc.FirstParOfStory(Story)) return false;
        TDocPos Previous;
        // The paragraph before may be the last of a longer note. The lookup yields the whole note
        // field, so the caret still goes to that note's start.
        MakePos(Note->Range.Start.Par - 1, 0, Previous);
        TField* Target = Doc.FindFieldAt(Previous, nullptr, 255, fkNoteText);
        if (!Target) return false;
        EnGoTo(Doc, Target->Range.Start, nullptr, false);
    }
    return true;
}

void EnBrowsePage(TDoc& Doc, bool Forward) {
    // The page count and the page of the caret are read next, so the whole document is paginated
    // first.
    Doc.PaginateAll();
    const int32_t Count = Doc.PageCount();
    if (Count <= 0) return;
    int32_t Current = Doc.PageOfPos(Doc.Caret);
    // A caret that is on no page counts as being on the first one.
    if (Current == UnsetInt32) Current = 0;
    // At either end the target stays the current page, so the step goes to the top of that page.
    // With 5 pages, going forwards from index 4 gives 5, which is clamped back to 4.
    int32_t Target = std::clamp(Current + (Forward ? 1 : -1), 0, Count - 1);
    // A blank page that a section start inserted is passed over.
    auto Blank = [&Doc](int32_t I) {
        const TPage* Page = Doc.PageList[size_t(I)];
        return !Page || !Page->FirstLine(StoryBit(stMain));
    };
    // One blank page is skipped: from page 2 with page 3 blank, the target becomes 4. If page 3 is
    // also the last, the clamp leaves it at 3 and the next line gives up without moving.
    if (Target != Current && Blank(Target)) Target = std::clamp(Target + (Forward ? 1 : -1), 0, Count - 1);
    if (Blank(Target)) return;
    TRect Rect;
    Doc.GetPageRect(Target, Rect);
    // The page top is placed 10 units below the top of the view, but never at a negative position;
    // the horizontal position is kept.
    Doc.SetScrollPos(TPoint{Doc.ScrollOrigin.X, std::max(0, Rect.Top - 10)});
    // While a header or footer is being edited, the view scrolls but the caret stays where it is.
    if (Doc.EditedHeaderFooter) return;
    const TLine* First = Doc.PageList[size_t(Target)]->FirstLine(StoryBit(stMain));
    if (!First || !First->Par) return;
    TStateSwitchGuard ViewChanging(Doc, dsViewChanging, true);
    Doc.ClearSelection(0);
    // A page can begin in the middle of a paragraph, so the caret goes to the start offset of the
    // page's first main-text line and not to offset 0.
    Doc.MoveCaretTo(First->Par->Index, First->StartOffset, 4, 0x7FFFFFFF);
    Doc.Repaint();
    RequestUIUpdate();
}

// The search leaves out the caret's own paragraph, so a step from within a heading goes to the
// neighbouring heading and not to the start of this one.
void EnBrowseHeading(TDoc& Doc, bool Forward) {
    const int32_t Last = EnLastTextPar(Doc);
    const int32_t From = Doc.Caret.Par;
    if (Forward) {
        for (int32_t P = From + 1; P <= Last; ++P)
            if (EnIsHeadingPar(Doc, P)) return EnGoTo(Doc, TDocPos{P, 0, 0, 0}, nullptr, true);
    } else {
        // The caret may stand beyond the searched paragraphs. With Last at 50 and the caret in 60,
        // the search starts at 50.
        for (int32_t P = std::min(From, Last + 1) - 1; P >= 0; --P)
            if (EnIsHeadingPar(Doc, P)) return EnGoTo(Doc, TDocPos{P, 0, 0, 0}, nullptr, false);
    }
    // With no heading left in that direction, the caret is scrolled into view only if it stands in
    // a heading; otherwise nothing happens.
    if (EnIsHeadingPar(Doc, From)) EnStay(Doc, false);
}

void EnBrowseSection(TDoc& Doc, bool Forward) {
    // FirstPar and LastPar of the sections are read below, so they are brought up to date first.
    Doc.UpdateSectionRanges();
    TSection* Section = Doc.SectionOfPar(Doc.Caret.Par);
    const int32_t Index = Section ? Doc.SectionIndexOf(Section) : -1;
    // The target stays the caret's paragraph when there is no neighbouring section or the caret is
    // in none. The step then goes to the start of that paragraph.
    int32_t Target = Doc.Caret.Par;
    const int32_t Sections = int32_t(Doc.Sections.size());
    if (Index >= 0) {
        if (!Forward && Index > 0) Target = Doc.Sections[size_t(Index - 1)]->FirstPar;
        if (Forward && Index + 1 < Sections && Section->LastPar < Doc.LastParOfStory(stMain))
            Target = Doc.Sections[size_t(Index + 1)]->FirstPar;
    }
    EnGoTo(Doc, TDocPos{Target, 0, 0, 0}, nullptr, Forward);
}

void EnBrowseTable(TDoc& Doc, bool Forward) {
    if (!Doc.HasTables()) return;
    const int32_t Last = EnLastTextPar(Doc);
    const int32_t Caret = Doc.Caret.Par;
    const bool InTable = Doc.IsTablePar(Caret);
    TDocRange Own;
    if (InTable) Doc.GetTableRange(Caret, Own);
    if (Forward) {
        // Inside a table the search starts beyond its edge, otherwise the next cell would count as
        // the next table. For a table in paragraphs 10 to 25, forwards starts at 26 and backwards
        // at 9.
        for (int32_t P = (InTable ? Own.End.Par : Caret) + 1; P <= Last; ++P)
            if (Doc.IsTablePar(P)) return EnGoTo(Doc, TDocPos{P, 0, 0, 0}, nullptr, true);
    } else {
        for (int32_t P = (InTable ? Own.Start.Par : Caret) - 1; P >= 0; --P)
            if (Doc.IsTablePar(P)) {
                // Going backwards, the table is met at its far end, so its range is fetched to
                // reach its first paragraph. Going forwards, the first paragraph met already
                // serves as the target.
                TDocRange Table;
                Doc.GetTableRange(P, Table);
                return EnGoTo(Doc, TDocPos{Table.Start.Par, 0, 0, 0}, nullptr, false);
            }
    }
    if (InTable) EnStay(Doc, false);
}

// Unlike a browse step to a bookmark, which only sets the caret, this selects the marked text. The
// range is copied first, so EnGoTo does not read it through the field.
void EnGoToBookmark(TDoc& Doc, TField& Bookmark) {
    const TDocRange Range = Bookmark.Range;
    EnGoTo(Doc, Range.Start, &Range, true);
}

// The address as a hyperlink shows it: address, then "#" and the location.
WideString EnLinkAddress(TField& Link) {
    // A link with only a location comes out as "#top", one with both parts as "page.htm#top".
    AnsiString Address, Location;
    ParseHyperlinkFieldCode(Link.CodeText, Address, Location, nullptr);
    AnsiString Shown = Address;
    if (!Location.empty()) Shown += "#" + Location;
    return AnsiToWide(Shown);
}

// The comparison is exact, so a difference in letter case alone counts as not showing the address.
bool EnLinkShowsAddress(TDoc& Doc, TField& Link) {
    // The shown text is the result: what follows the code up to the field's end.
    TDocRange Range = Link.Range;
    const WideString Shown = Doc.GetMultiParRangeTextW(Range, 0);
    return Shown == EnLinkAddress(Link);
}

// The hyperlink commands work in two steps: IsEnabled collects the links of the selection into
// SelHyperlinks, and Execute acts on that list without collecting again. Execute also calls
// EditName, ShowBrowseList and BookmarkPaneCommand without testing them, because IsEnabled refuses
// when they are not set. So IsEnabled has to pass before Execute is called.
class TEditNavUnit : public TEditCommandUnit {
public:
    bool Handles(int32_t Id) const override {
        if (Id >= 4230 && Id <= 4242) return true;
        switch (Id) {
        case 4220: case 4225: case 4226: case 4227: case 4500: case 4510: case 4511: case 4530: case 4531:
        case 4532: case 4533: case 4534: case 4535: case 4536: case 4537: case 4538: case 4540: case 4541:
        case 4545: case 4546: case 4547: case 4548: case 4550: case 4555: case 4560: case 4561: case 4565:
            return true;
        default: return false;
        }
    }

    bool IsEnabled(TDoc* Doc, int32_t Id) override {
        TEditUnitServices& S = EditUnitServices();
        if (Id >= 4230 && Id <= 4242) return true;
        switch (Id) {
        case 4548: return true;
        case 4227:
            if (!S.ShowBrowseObjectChooser) return EnRefuse(drNotAvailableYet);
            return true;
        case 4530: case 4532: case 4533: case 4536:
            if (!S.BookmarkPaneCommand) return EnRefuse(drNotAvailableYet);
            // The same service answers both questions: false asks whether the command is
            // available, true in Execute carries it out.
            return S.BookmarkPaneCommand(Id, false) || EnRefuse(0);
        case 4540: case 4541:
            if (!EditCommandServices().ShowHyperlinkDialog) return EnRefuse(drNotAvailableYet);
            if (!EditDefaultCheck(Doc)) return false;
            // Command 4541 needs exactly one hyperlink in the selection; none and several are
            // refused with different reasons.
            if (Id == 4541) {
                Doc->CollectSelectionFields(255);
                if (Doc->SelHyperlinks.empty()) return EnRefuse(0);
                if (Doc->SelHyperlinks.size() > 1) return EnRefuse(34);
            }
            return true;
        case 4500:
            if (!S.ShowGoTo) return EnRefuse(drNotAvailableYet);
            return EditDefaultCheck(Doc);
        default: break;
        }
        // The commands handled above can be enabled without a document or pass the pointer on to a
        // check; the ones below use it directly.
        if (!Doc) return false;
        TDoc& D = *Doc;
        switch (Id) {
        case 4225: case 4226: {
            const uint8_t Object = BrowseObject();
            // Page browsing works only in view mode 0; BrowseStep makes the same test before it
            // turns a page.
            if (D.ViewMode != 0 && Object == 4) return EnRefuse(0);
            // Find, repetitions and overlong sentences browse through their windows.
            if ((Object == 0 && !S.ShowFindReplace) || ((Object == 10 || Object == 11) && !S.BrowseOverusedWords))
                return EnRefuse(drNotAvailableYet);
            return true;
        }
        case 4510: case 4511:
            if (D.EditedHeaderFooter) return EnRefuse(0);
            if (SelectionHasObjects(D)) return EnRefuse(108);
            // Bookmarks is read from the field index, so the index is rebuilt before asking
            // whether there are any.
            D.RebuildFieldIndex();
            if (D.Bookmarks.empty()) return EnRefuse(64);
            return true;
        case 4531: case 4537:
            // The first test that fails decides the reason given, so the order of these tests
            // matters.
            if (D.HasSelection() && D.SelectionOnRowEndsOnly()) return EnRefuse(8);
            if (D.EditedHeaderFooter) return EnRefuse(24);
            if (SelectionHasObjects(D)) return EnRefuse(108);
            if (!EditKindAvailable(28) || !S.EditName) return EnRefuse(drNotAvailableYet);
            return true;
        case 4546: return D.CanGoHyperlinkBack() || EnRefuse(0);
        case 4547: return D.CanGoHyperlinkForward() || EnRefuse(0);
        case 4560:
            if (!D.FieldAtSelection(ftHyperlink)) return EnRefuse(0);
            return true;
        case 4534: case 4535:
            D.RebuildFieldIndex();
            if (D.Bookmarks.empty()) return EnRefuse(64);
            return true;
        case 4538:
            D.RebuildFieldIndex();
            if (D.Bookmarks.empty()) return EnRefuse(64);
            if (!S.ShowBrowseList) return EnRefuse(drNotAvailableYet);
            return true;
        case 4545: case 4550: case 4555: case 4565:
            // This fills the list that Execute uses for following, selecting, copying and deleting
            // links.
            D.CollectSelectionFields(255);
            if (D.SelHyperlinks.empty()) return EnRefuse(0);
            return true;
        case 4561: {
            D.CollectSelectionFields(255);
            if (D.SelHyperlinks.empty()) return EnRefuse(0);
            // One link whose text differs from its address is enough to enable the command, even
            // if the others already show theirs.
            bool AnyDiffers = false;
            for (TField* Link : D.SelHyperlinks)
                if (!EnLinkShowsAddress(D, *Link)) AnyDiffers = true;
            if (!AnyDiffers) return EnRefuse(35);
            // Changing the shown text of a hyperlink is not part of this version yet.
            if (!EditKindAvailable(36)) return EnRefuse(drNotAvailableYet);
            return true;
        }
        default: return EditDefaultCheck(Doc);
        }
    }

    void Execute(TDoc* Doc, int32_t Id) override {
        TEditUnitServices& S = EditUnitServices();
        if (Id >= 4230 && Id <= 4242) {
            // Thirteen commands map to objects 0 to 12 by subtraction, so 4237 chooses 7, the
            // bookmarks. This comes before the document test because the choice belongs to no
            // document.
            BrowseObject() = uint8_t(Id - 4230);
            if (S.HideBrowseObjectChooser) S.HideBrowseObjectChooser();
            RequestUIUpdate();
            return;
        }
        if (Id == 4500) {
            if (S.ShowGoTo) S.ShowGoTo();
            return;
        }
        if (!Doc) return;
        TDoc& D = *Doc;
        switch (Id) {
        case 4227:
            if (S.ShowBrowseObjectChooser) S.ShowBrowseObjectChooser(D);
            break;
        case 4220:
            // Centres the document horizontally: with an extent of 1000 and a view of 600, the
            // position becomes 200. The vertical position is kept.
            D.SetScrollPos(TPoint{(D.DocExtent.Cx - D.ViewSize.Cx) / 2, D.ScrollOrigin.Y});
            break;
        case 4225: BrowseStep(D, false); break;
        case 4226: BrowseStep(D, true); break;
        case 4510: D.GoToPreviousBookmark(); break;
        case 4511: D.GoToNextBookmark(); break;
        case 4530: case 4532: case 4533: case 4536: S.BookmarkPaneCommand(Id, true); break;
        case 4540: case 4541:
            if (auto& Show = EditCommandServices().ShowHyperlinkDialog) Show(D, Id);
            break;
        case 4546: D.HyperlinkHistoryBack(); break;
        case 4547: D.HyperlinkHistoryForward(); break;
        case 4560: {
            TField* Link = D.FieldAtSelection(ftHyperlink);
            D.PerformEdit(33, {&Link});
            break;
        }
        case 4531: case 4537: {
            std::string Name;
            if (D.HasSingleSelection()) {
                const TDocRange R = *D.Selection->GetRange(0);
                // Selected text is proposed as the name only if it lies within one paragraph;
                // otherwise the name starts empty.
                if (R.Start.Par == R.End.Par) Name = D.GetRangeText(R);
            }
            // The name check keeps the dialog open on a name a bookmark cannot have.
            const auto Check = [&D](std::string& Typed) { return CheckBookmarkName(Typed, &D); };
            if (!S.EditName(Name, "New bookmark", 40, Check)) break;
            // Spaces become underscores only after the dialog has accepted the name, so "my mark"
            // is stored as "my_mark".
            std::replace(Name.begin(), Name.end(), ' ', '_');
            AnsiString Stored = Name;
            D.PerformEdit(28, {&Stored});
            // The new bookmark has to be in the index before the interface is updated.
            D.RebuildFieldIndex();
            RequestUIUpdate();
            break;
        }
        case 4534: case 4535:
            if (Id == 4534) Options.Internal.Flags |= EnBookmarksByNameBit;
            else Options.Internal.Flags &= ~EnBookmarksByNameBit;
            RequestUIUpdate();
            break;
        case 4538: {
            D.RebuildFieldIndex();
            std::vector<std::string> Names;
            for (TField* B : D.Bookmarks) Names.push_back(WideToAnsi(B->CodeText));
            // The names stand in the order of Bookmarks, so the chosen list index is also the
            // index that GoToBookmarkByIndex expects.
            S.ShowBrowseList(Names, [](int32_t Index) { GoToBookmarkByIndex(Index); });
            break;
        }
        case 4545: {
            // A copy is used because following a link can change the document and its
            // SelHyperlinks while the loop runs.
            std::vector<TField*> Links = D.SelHyperlinks;
            if (Links.size() > 1 &&
                ShowOptionalMessageBox(EnManyLinksMessage, mkConfirmation, EnManyLinksMessageId) != mrYes)
                break;
            // An earlier link may have led to a change that removed a later one, so each is
            // checked to be still in the document before it is followed.
            for (TField* Link : Links)
                if (D.FieldInDocument(Link)) D.FollowHyperlink(*Link);
            break;
        }
        case 4548: D.CloseHyperlinkHistory(); break;
        case 4550: SelectFields(D, D.SelHyperlinks); break;
        case 4555: CopyFields(D, D.SelHyperlinks); break;
        case 4561: {
            std::vector<TField*> Links = D.SelHyperlinks;
            D.PerformEdit(36, {&Links});
            break;
        }
        case 4565: DeleteFields(D, D.SelHyperlinks); break;
        default: break;
        }
    }
};

} // namespace

// Sends one step to the search for the current browse object. Objects 0, 10 and 11 go to their own
// services and leave header editing and the field index alone; the rest search the document from
// the caret or selection.
void BrowseStep(TDoc& Doc, bool Forward) {
    const uint8_t Object = BrowseObject();
    if (Object == 0) {
        if (auto& Browse = EditUnitServices().BrowseFind) Browse(Doc, Forward);
        else CommandManager().ExecuteCommand(3640);
        return;
    }
    if (Object == 10 || Object == 11) {
        if (auto& Browse = EditUnitServices().BrowseOverusedWords) Browse(Object == 11, Forward);
        return;
    }
    // Header editing ends before the search, as EnBrowseFields passes over fields in headers and
    // footers.
    LeaveHeaderFooterEditing(Doc);
    Doc.RebuildFieldIndex();
    switch (Object) {
    case 1:
        // If no further picture is found, the view scrolls back only when an object is selected or
        // active.
        if (!EnBrowseGraphics(Doc, Forward) && (Doc.SelectionIsSingleObject() || Doc.ActiveShape)) EnStay(Doc, false);
        return;
    case 2: EnBrowseHeading(Doc, Forward); return;
    case 3: EnBrowseSection(Doc, Forward); return;
    case 4:
        if (Doc.ViewMode == 0) EnBrowsePage(Doc, Forward);
        return;
    case 8: case 9: {
        const int32_t Story = Object == 8 ? stFootnotes : stEndnotes;
        // With the caret inside the note texts, a step goes from note to note. From anywhere else
        // it falls through to the field search, which goes to the note references instead.
        if (Doc.StoryOfPar(Doc.Caret.Par) == Story) {
            if (!EnBrowseInNoteStory(Doc, Story, Forward)) EnStay(Doc, false);
            return;
        }
        break;
    }
    case 12: EnBrowseTable(Doc, Forward); return;
    default: break;
    }
    if (!EnBrowseFields(Doc, Object, Forward)) EnStay(Doc, Object == 7);
}

// Returns false, with caret and selection untouched, when no bookmark has this name.
bool GoToBookmarkNamed(TDoc& Doc, const AnsiString& Name) {
    Doc.RebuildFieldIndex();
    TField* Bookmark = Doc.FindBookmark(Name);
    if (!Bookmark) return false;
    EnGoToBookmark(Doc, *Bookmark);
    return true;
}

void GoToBookmarkByIndex(int32_t Index) {
    TDoc* Doc = CurrentDoc();
    if (!Doc) return;
    // The document may have changed since the list was shown, so the index is rebuilt and the
    // position checked again. One that no longer exists is ignored.
    Doc->RebuildFieldIndex();
    if (Index < 0 || Index >= int32_t(Doc->Bookmarks.size())) return;
    EnGoToBookmark(*Doc, *Doc->Bookmarks[size_t(Index)]);
}

// The unit is handed over as a unique_ptr, so ownership passes to the callee.
void InstallEditNavCommands() { AddEditCommandUnit(std::make_unique<TEditNavUnit>()); }

} // namespace qv
