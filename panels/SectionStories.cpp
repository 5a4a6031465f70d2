/*
 * Creates, deletes, opens and previews the header and footer stories of a section.
 * RunHeaderFooterLink ties the rest together: it refreshes the section ranges, leaves running
 * header or footer editing, creates or deletes the story, and then asks FirstPageShowingStory
 * where it can be opened. Creating and deleting both go through SsRunOperation, which records the
 * change as one operation; comparing operation serials before and after tells whether something
 * was recorded and may have to be taken back. Copying and previewing a story take the same route:
 * its paragraphs are written as RTF into memory and read into a separate document.
 */
#include "panels/SectionStories.h"

#include "commands/Command.h"
#include "document/ContentStream.h"
#include "document/Doc.h"
#include "document/DocPos.h"
#include "document/Fields.h"
#include "document/Operations.h"
#include "document/RecordedSteps.h"
#include "document/Sections.h"
#include "document/Services.h"
#include "files/DocFormats.h"
#include "files/DocOpen.h"
#include "files/DocWriter.h"
#include "foundation/MsgBox.h"
#include "foundation/Options.h"
#include "layout/Box.h"
#include "panels/ControlBoard.h"
#include "panels/ListPaneRefresh.h"

#include <algorithm>
#include <memory>

namespace qv {

namespace {

// The Sections pane's edits carry this operation name.
constexpr uint8_t SsFormatSections = 42;
constexpr int32_t SsHeaderStyleId = 31, SsFooterStyleId = 32;

bool SsIsHeader(int32_t Kind) { return Kind == hfEvenHeader || Kind == hfHeader || Kind == hfFirstHeader; }

// Each argument replaces the first placeholder still in the text, %s or %d alike, so the arguments
// must come in the order of the text. "Section %d, %s" with {"2", "header"} becomes "Section 2,
// header". Extra arguments are dropped and extra placeholders stay. The search restarts at the
// front each time, so an argument must not contain a placeholder itself.
std::string SsFill(std::string Text, std::initializer_list<std::string> Args) {
    for (const std::string& A : Args) {
        size_t At = Text.find("%s");
        const size_t D = Text.find("%d");
        // Takes the %d when there is no %s or when the %d stands before it. With neither present,
        // At stays npos and the loop ends.
        if (At == std::string::npos || (D != std::string::npos && D < At)) At = D;
        if (At == std::string::npos) break;
        Text.replace(At, 2, A);
    }
    return Text;
}

void SsLeaveHeaderFooterEditing(TDoc& Doc) {
    if (!Doc.EditedHeaderFooter) return;
    if (!CommandManager().GroupMissingFor(7200) && CommandManager().IsEnabled(7200)) CommandManager().ExecuteCommand(7200);
    // Checked again because the command may be unavailable, or may have run without ending the
    // mode.
    if (Doc.EditedHeaderFooter) Doc.ToggleHeaderFooterEditing(nullptr, 0, TDocPos{UnsetInt32, 0, 0, 0});
}

// Runs Body as one "format sections" operation that leaves caret and selection as
// they were; chained to the operation just before it when Chain is set. True when
// something was recorded.
template <typename F> bool SsRunOperation(TDoc& Doc, bool Chain, F Body) {
    auto Operation = std::make_unique<TOperation>(Doc, SsFormatSections);
    // Caret and selection are copied before Body runs, since its edits can move both.
    const TDocPos KeptCaret = Doc.Caret;
    TPooledFragment KeptSelection(CloneFragment(*Doc.Selection));
    RecordSteps(Doc, *Operation, Body);
    if (Operation->Steps.empty()) return false;
    Doc.Caret = KeptCaret;
    Doc.Selection->AssignMemory(*KeptSelection);
    // The post-edit actions get the kept values as well, and before PostEditUpdate runs, so that
    // the update ends at the old caret and selection.
    Doc.CurrentPostActions().CaretAfter = KeptCaret;
    Doc.CurrentPostActions().SelectionAfter->AssignMemory(*KeptSelection);
    if (Chain) Operation->Flags |= ofChained;
    // A headless document stops here: the edit stays in the text, but there is no view update, and
    // the operation is dropped on return instead of being committed.
    if (Doc.Switch(dsHeadless)) return true;
    {
        TStateSwitchGuard KeepView(Doc, dsKeepView, true);
        Doc.PostEditUpdate();
    }
    Doc.CommitOperation(std::move(Operation));
    return true;
}

// The paragraphs of Source written as RTF, read back into a document of their
// own and poured into a stream that the new story's field marks enclose: the
// start before it, the end before its last paragraph end.
int32_t SsOwnCopyStream(TDoc& Doc, TField& Source, TField& Story, TMemory& Stream) {
    // Returns the number of paragraph ends in Stream, or 0 when writing, reading or splitting
    // gives nothing usable. CreateSectionStory takes 0 as the sign to build an empty story, so
    // Stream may hold leftovers in that case.
    TDocRange R;
    Doc.GetFieldRange(Source, R);
    TDocRange Whole;
    // Widened to whole paragraphs, from offset 0 of the first to the full length of the last.
    RangeFromOffsets(R.Start.Par, 0, R.End.Par, Doc.ParLength(R.End.Par), Whole);
    TMemory Rtf;
    TDocSavingOptions Request;
    Request.ToMemory = 1;
    Request.Output = &Rtf;
    Request.Format = dfRtf;
    Request.Range = Whole;
    {
        TStateSwitchGuard Writing(Doc, dsWritingClipboardPart, true);
        if (WriteDocument(Doc, Request) != WriteSucceeded) return 0;
    }
    auto Scratch = std::make_unique<TDoc>(true);
    if (!OpenRtfText(*Scratch, Rtf.AsText())) return 0;
    // Source paragraphs 4 to 6 ask for 3; if the scratch document's main text holds only 2, then 2
    // are taken.
    const int32_t Pars = std::clamp(R.End.Par - R.Start.Par + 1, 1, Scratch->StoryParCounts[stMain]);
    Doc.BuildStreamFromDocument(*Scratch, Pars, Stream);
    if (Stream.Size == 0) return 0;
    // The pieces are walked to count the paragraph ends and to find the offset where the last of
    // them ends its content, which is where the end mark belongs.
    const std::vector<TParStreamPiece> Pieces = SplitParStream(Stream.Data, Stream.Size);
    int32_t Breaks = 0, LastEnd = -1;
    for (const TParStreamPiece& P : Pieces)
        if (P.EndsParagraph) {
            ++Breaks;
            LastEnd = P.Start + P.Length;
        }
    if (Breaks == 0) return 0;
    TMemory Mark;
    AppendContentItem(Mark, icFieldEnd, Story.Ref());
    // The end mark goes in first because LastEnd counts from the stream's present start. With
    // LastEnd 40 and a start mark of 6 bytes, inserting the start mark first would move the right
    // place to 46.
    Stream.Insert(Mark.Data, LastEnd, Mark.Size);
    Mark.Clear();
    AppendContentItem(Mark, icFieldStart, Story.Ref());
    Stream.Insert(Mark.Data, 0, Mark.Size);
    return Breaks;
}

// The nearest earlier section's own story of the kind.
TField* SsEarlierStory(TDoc& Doc, TSection& Section, int32_t Kind) {
    // Walks back from the section just before this one to the first. The first section has none
    // before it and gets nullptr.
    for (int32_t I = Doc.SectionIndexOf(&Section) - 1; I >= 0; --I)
        if (TField* F = Doc.Sections[size_t(I)]->HeaderFooters[size_t(Kind)]) return F;
    return nullptr;
}

// Asks the document for the section's index and does not read through the pointer here, so a
// caller can test a pointer kept from before an edit. Null gives false.
bool SsAlive(TDoc& Doc, TSection* S) { return S && Doc.SectionIndexOf(S) >= 0; }

void SsHighlight(TDoc& Doc, TSection& S) {
    PaneMemory(Doc, cbpSections).Highlighted = &S;
    RequestUIUpdate();
}

// Empty means a single paragraph of length 1 at most; two blank paragraphs already count as
// content.
bool SsStoryEmpty(TDoc& Doc, TField& Story) {
    TDocRange R;
    Doc.GetFieldRange(Story, R);
    return R.Start.Par == R.End.Par && Doc.ParLength(R.Start.Par) <= 1;
}

} // namespace

const char* HeaderFooterNoun(int32_t Kind) { return SsIsHeader(Kind) ? "header" : "footer"; }

TField* CreateSectionStory(TDoc& Doc, TSection& Section, int32_t Kind, bool Own) {
    if (Kind < 0 || Kind >= HeaderFooterSlotCount || Section.HeaderFooters[size_t(Kind)]) return nullptr;
    TField* Source = Own ? SsEarlierStory(Doc, Section, Kind) : nullptr;
    // Refused before anything is touched, so a copy without a source leaves no operation behind.
    if (Own && !Source) return nullptr;
    // The first section's missing stories come first (their own step, taken back
    // together with this one).
    const uint32_t Before = Doc.LastOperationSerial();
    Doc.EnsureFirstSectionStories();
    // The serial moves only if EnsureFirstSectionStories recorded something. Then the operation
    // below is chained to it, and both carry the same name.
    const bool Chain = Doc.LastOperationSerial() != Before;
    if (Chain)
        if (TOperation* Made = Doc.NewestOperation()) Made->NameIndex = SsFormatSections;
    // For the first section, the step above may have filled the requested slot already; a second
    // operation would have nothing to add.
    if (Section.HeaderFooters[size_t(Kind)]) return Section.HeaderFooters[size_t(Kind)];
    TField* Story = nullptr;
    SsRunOperation(Doc, Chain, [&] {
        TField* New = Doc.AddField(fkStory);
        TMemory Stream;
        int32_t Breaks = 0;
        if (Source) Breaks = SsOwnCopyStream(Doc, *Source, *New, Stream);
        if (Breaks == 0) {
            // An empty story: its start, one paragraph mark, its end.
            Stream.Clear();
            AppendContentItem(Stream, icFieldStart, New->Ref());
            AppendContentItem(Stream, icSpecialChar, tcParMark);
            AppendContentItem(Stream, icFieldEnd, New->Ref());
            Stream.AppendByte(StreamParEnd);
            Breaks = 1;
            // Cleared so that the style step below treats the story as empty when the copy failed.
            // A story that was copied skips that step and keeps the formatting it came with.
            Source = nullptr;
        }
        Doc.InsertStoryParagraphs(Stream, Breaks, stHeadersFooters);
        // Both styles are ensured whichever kind is made, and for a copy too. A negative index
        // means there is no style to apply.
        const int32_t Header = Doc.EnsureBuiltInStyle(SsHeaderStyleId);
        const int32_t Footer = Doc.EnsureBuiltInStyle(SsFooterStyleId);
        if (!Source) {
            const int32_t Style = SsIsHeader(Kind) ? Header : Footer;
            if (Style >= 0) {
                TDocRange R;
                // The story's range can be asked for only now, after its field marks have gone
                // into the text with InsertStoryParagraphs.
                Doc.GetFieldRange(*New, R);
                Doc.ApplyStyle(nullptr, &R, nullptr, nullptr, true, Style);
            }
        }
        // The slots are changed in a copy and handed over whole, so the change passes through
        // ChangeSectionHeaders and is recorded. Writing to the section directly would bypass undo.
        std::array<TField*, HeaderFooterSlotCount> Slots = Section.HeaderFooters;
        Slots[size_t(Kind)] = New;
        Doc.ChangeSectionHeaders(&Section, Slots);
        Story = New;
    });
    return Story;
}

bool DeleteSectionStory(TDoc& Doc, TSection& Section, int32_t Kind) {
    if (Kind < 0 || Kind >= HeaderFooterSlotCount) return false;
    TField* Story = Section.HeaderFooters[size_t(Kind)];
    if (!Story) return false;
    // A story that another slot still shows keeps its text.
    int32_t Users = 0;
    // Counts the slots of all sections, this one included. 1 means that only the slot being
    // emptied shows the story; with 2 or more the text must stay.
    for (auto& S : Doc.Sections)
        for (TField* F : S->HeaderFooters) Users += F == Story ? 1 : 0;
    return SsRunOperation(Doc, false, [&] {
        std::array<TField*, HeaderFooterSlotCount> Slots = Section.HeaderFooters;
        Slots[size_t(Kind)] = nullptr;
        // The slot lets go of the story before its paragraphs are removed, so the section does not
        // point at text that is gone.
        Doc.ChangeSectionHeaders(&Section, Slots);
        if (Users == 1) {
            TDocRange R;
            Doc.GetFieldRange(*Story, R);
            // A story from paragraph 7 to 9 removes 9 - 7 + 1 = 3 paragraphs.
            Doc.RemoveWholeParagraphs(R.Start.Par, R.End.Par - R.Start.Par + 1);
        }
    });
}

int32_t FirstPageShowingStory(TDoc& Doc, const TField* Story) {
    // Needed for more than speed: a page without a header or footer has a null field, which a null
    // Story would match.
    if (!Story) return -1;
    Doc.PaginateAll();
    for (TPage* Page : Doc.PageList)
        if (Page && (Page->HeaderField == Story || Page->FooterField == Story)) return Page->Index;
    return -1;
}

// Gives nullptr when the story cannot be written or read back, or when the result has no section.
// The source document's text is only read.
std::unique_ptr<TDoc> MakeStoryPreviewDocument(TDoc& Doc, TSection& Section, TField& Story) {
    TDocRange R;
    Doc.GetFieldRange(Story, R);
    TDocRange Whole;
    RangeFromOffsets(R.Start.Par, 0, R.End.Par, Doc.ParLength(R.End.Par), Whole);
    TMemory Rtf;
    TDocSavingOptions Request;
    Request.ToMemory = 1;
    Request.Output = &Rtf;
    Request.Format = dfRtf;
    Request.Range = Whole;
    {
        TStateSwitchGuard Writing(Doc, dsWritingClipboardPart, true);
        if (WriteDocument(Doc, Request) != WriteSucceeded) return nullptr;
    }
    auto Preview = std::make_unique<TDoc>(true);
    if (!OpenRtfText(*Preview, Rtf.AsText()) || Preview->Sections.empty()) return nullptr;
    // The settings go in before PaginateAll, so the preview's pages are laid out with the
    // section's own measures.
    for (auto& S : Preview->Sections) S->Assign(Section);
    // Page numbers and the like have no page to take their value from yet.
    Preview->UpdateFields(nullptr, Preview->GetMainTextRange(), nullptr);
    Preview->PaginateAll();
    return Preview;
}

TSectionStoryHooks& SectionStoryHooks() {
    // Built at the first call and shared by all callers, so start-up code can install hooks in
    // whatever order it runs.
    static TSectionStoryHooks Hooks;
    return Hooks;
}

// True means the link was handled, which includes a declined question or a message that nothing
// can be shown. False is returned for a section no longer in the document and for a kind or action
// out of range.
bool RunHeaderFooterLink(TDoc& Doc, TSection* Section, int32_t Kind, int32_t Action) {
    // Must come first: the lookup of the section and the FirstPar and LastPar used below depend on
    // current ranges.
    Doc.UpdateSectionRanges();
    if (!SsAlive(Doc, Section) || Kind < 0 || Kind >= HeaderFooterSlotCount || Action < 0 || Action > 3) return false;
    TSection& S = *Section;
    const std::string Noun = HeaderFooterNoun(Kind);
    const std::string Number = std::to_string(Doc.SectionIndexOf(Section) + 1);
    Doc.SetViewMode(0);
    if (Action == hfaDelete) {
        // Editing ends before the deletion, so the editor is not left inside a story whose
        // paragraphs go away.
        SsLeaveHeaderFooterEditing(Doc);
        DeleteSectionStory(Doc, S, Kind);
        SsHighlight(Doc, S);
        return true;
    }
    if (Action == hfaCreate) {
        // The page type must be on before a story for it can be made.
        if ((Kind == hfFirstHeader || Kind == hfFirstFooter) && !S.PageParams.TitlePage) {
            const std::string Ask = SsFill(
                "You need to activate \"Different header and footer on the first page of Section %d\" before a First "
                "Page %s can be created.\r\rWould you like Quenvale to activate this option for you?",
                {Number, Noun});
            if (ShowMessageBox(Ask, mkConfirmation, mbsYesNo) != mrYes) return true;
            // Only one flag differs from the section's present settings, so the other page
            // settings are written back as they were.
            TPageParams Params = S.PageParams;
            Params.TitlePage = 1;
            TDocRange R;
            RangeFromOffsets(S.FirstPar, 0, S.LastPar, 0, R);
            Doc.PerformEdit(0, {&Params, &R});
            if (TOperation* Op = Doc.NewestOperation()) Op->NameIndex = SsFormatSections;
        } else if ((Kind == hfEvenHeader || Kind == hfEvenFooter) && !S.PageParams.FacingPages) {
            const std::string Ask =
                "You need to activate \"All the document sections have different headers/footers on odd and even "
                "pages\" before specific headers or footers can be created for odd or even pages.\r\rWould you like "
                "Quenvale to activate this option for you?";
            if (ShowMessageBox(Ask, mkConfirmation, mbsYesNo) != mrYes) return true;
            TPageParams Params = S.PageParams;
            Params.FacingPages = 1;
            TDocRange R;
            RangeFromOffsets(S.FirstPar, 0, S.LastPar, 0, R);
            Doc.PerformEdit(0, {&Params, &R});
            if (TOperation* Op = Doc.NewestOperation()) Op->NameIndex = SsFormatSections;
        }
        // The page setting edit can change the section list, so the ranges are renewed and the
        // section is looked up again before S is used.
        Doc.UpdateSectionRanges();
        if (!SsAlive(Doc, Section)) return false;
    }
    // Read only after the edit above, which could have changed the slots.
    TField* Story = S.HeaderFooters[size_t(Kind)];
    // The story is already open, so scrolling to it is enough; going on would close and reopen it.
    if (Action == hfaView && Story && Doc.EditedHeaderFooter == Story) {
        Doc.ScrollHeaderFooterIntoView();
        return true;
    }
    SsLeaveHeaderFooterEditing(Doc);
    bool Created = false;
    if ((Action == hfaCreate || Action == hfaCreateOwn) && !Story) {
        const uint32_t Before = Doc.LastOperationSerial();
        Story = CreateSectionStory(Doc, S, Kind, Action == hfaCreateOwn);
        // A story pointer alone does not prove that an operation was recorded. The serial does,
        // and the Undo further down relies on it.
        Created = Doc.LastOperationSerial() != Before;
    }
    // Reached when viewing an empty slot or when creation gave nothing.
    if (!Story) {
        SsHighlight(Doc, S);
        return true;
    }
    const int32_t Page = FirstPageShowingStory(Doc, Story);
    if (Page >= 0) {
        if ((Options.View.Flags & 0x08) && !CommandManager().GroupMissingFor(8110) && CommandManager().IsEnabled(8110))
            CommandManager().ExecuteCommand(8110);
        Doc.ToggleHeaderFooterEditing(Story, Page, Doc.Caret);
        if (SectionStoryHooks().FocusDocument) SectionStoryHooks().FocusDocument();
        SsHighlight(Doc, S);
        return true;
    }
    // The story has no page to be edited on. If it was made just now it is undone, and the redo
    // steps are discarded so that Redo cannot bring it back. A story that was in the slot before
    // is left alone.
    if (Action != hfaView) {
        if (Created) {
            Doc.Undo(true);
            Doc.DiscardRedoSteps();
        }
        SsHighlight(Doc, S);
        ShowInfoBox(SsFill("This %s cannot be created because currently no page of the required type belongs to Section "
                           "%d.\rPlease create the required page type for Section %d, and try again.",
                           {Noun, Number, Number}));
        return true;
    }
    const std::string Unused = SsFill(
        "Currently, none of the document pages use this %s. Accordingly, it cannot be viewed or edited in the "
        "document window.\r\rTo view or edit this %s in the document window, please create the appropriate pages "
        "for Section %d, and try again. You might also need to adjust the settings at the bottom of the \"Section "
        "properties\" box.",
        {Noun, Noun, Number});
    bool Preview = false;
    if (SsStoryEmpty(Doc, *Story)) {
        ShowInfoBox(Unused);
    } else {
        const int32_t Index = Doc.SectionIndexOf(Section);
        // Looks at the section before: for the third section Index is 2 and Sections[1] is read.
        // The first section has none, hence the test for Index > 0.
        const bool AfterContinuous = Index > 0 && Doc.Sections[size_t(Index - 1)]->SectFormat.BreakKind == sbContinuous;
        // After a continuous break the preview opens straight away, because the || skips the
        // message box.
        Preview = AfterContinuous ||
                  ShowOptionalMessageBox(Unused + SsFill("\r\rWould you like to preview the contents of this %s in a "
                                                         "separate window?",
                                                         {Noun}),
                                         mkConfirmation, 44) == mrYes;
    }
    // The preview document is destroyed as soon as the hook returns, so ShowPreview must be done
    // with it by then.
    if (Preview && SectionStoryHooks().ShowPreview)
        if (std::unique_ptr<TDoc> Shown = MakeStoryPreviewDocument(Doc, S, *Story)) SectionStoryHooks().ShowPreview(*Shown);
    SsHighlight(Doc, S);
    return true;
}

} // namespace qv
