// Hyperlinks: making links over the selected ranges, turning them back into
// plain text, showing their addresses as their text, finding links to bookmarks
// that are gone, following a link and the document's history of followed links.
// Following never runs anything: addresses go through OpenHyperlink, which sends
// web and mail addresses to the desktop and opens other files only after a Yes.
#include "document/Doc.h"
#include "document/Editing.h"
#include "document/FieldMarks.h"
#include "document/Fields.h"
#include "document/Operations.h"
#include "document/Par.h"
#include "document/PostEdit.h"
#include "document/Services.h"
#include "document/StoryHolder.h"
#include "document/Styles.h"
#include "document/UndoSteps.h"
#include "foundation/DialogSupport.h"
#include "foundation/Links.h"
#include "foundation/Options.h"

#include <algorithm>
#include <filesystem>

namespace qv {

namespace {

// A hyperlink is a field whose code holds an address, a bookmark or both, and whose range is the
// text shown. The edits collect the links or ranges first and work through them from the last to
// the first, so that a change does not shift those still to come. The history is a list of field
// references with an index on the entry that going back visits next; entries whose field has left
// the document are passed over. Stored field ranges are read after RebuildFieldIndex, which brings
// them up to date.
constexpr int32_t HlFollowSound = 10140;
constexpr int32_t HlBrokenLinksQuestion = 38;
constexpr int32_t HlScrollWithContext = 6;

THyperlinkDocFinder& HlDocFinder() {
    // Kept inside the function, so it is set up on first use whatever the start order of other
    // files.
    static THyperlinkDocFinder Finder;
    return Finder;
}

// Null when the reference leads nowhere, or to a field that is no longer part of the document,
// such as one deleted since it was followed.
TField* HlLiveField(TDoc& Doc, int32_t Ref) {
    TField* F = FieldOfRef(Ref);
    return F && Doc.FieldInDocument(F) ? F : nullptr;
}

bool HlInHeaderFooter(TDoc& Doc, const TField& F) { return Doc.StoryOfPar(F.Range.Start.Par) == stHeadersFooters; }

} // namespace

// Hands back the finder it replaces, so that a caller can put it back later.
THyperlinkDocFinder SetHyperlinkDocFinder(THyperlinkDocFinder Finder) {
    THyperlinkDocFinder Previous = std::move(HlDocFinder());
    HlDocFinder() = std::move(Finder);
    return Previous;
}

// All but underline and colour is left clear, so laying it over text keeps the font, size and the
// rest.
TCharFormat HyperlinkCharFormat() {
    TCharFormat F = ClearCharFormat;
    F[csUnderline] = Options.Edit.HLinkULine;
    F[csTextColor] = Options.Edit.HLinkColor;
    return F;
}

TField* TDoc::FieldAtSelection(uint8_t FieldType) {
    TDocPos At = Caret;
    // A caret outside the selection says nothing about what is selected, so the start of the first
    // range is used.
    if (HasSelection() && !PosInSelection(Caret)) At = Selection->GetRange(0)->Start;
    TField* F = FindFieldAt(At, nullptr, FieldType, fkField);
    if (!F) {
        // Second try: with this switch a position at the very end of a field also counts as in it.
        TStateSwitchGuard Ends(*this, dsFieldEndsInside, true);
        F = FindFieldAt(At, nullptr, FieldType, fkField);
    }
    return F;
}

void TDoc::InsertHyperlink(const WideString& Code, const WideString* DisplayText) {
    CollectSelectionFields(255);
    const std::vector<TField*> Old = SelHyperlinks;
    // Links already in the selection go first, so the new one does not end up nested with them.
    // The loop runs over a copy of the list, since fields are removed meanwhile.
    for (auto It = Old.rbegin(); It != Old.rend(); ++It) RemoveField(*It);
    RebuildFieldIndex();
    std::vector<TDocRange> Ranges;
    if (HasSelection())
        for (int32_t I = 0; I < Selection->RangeCount(); ++I) Ranges.push_back(*Selection->GetRange(I));
    else
        Ranges.push_back(TDocRange{Caret, Caret});
    const TCharFormat Look = HyperlinkCharFormat();
    for (auto It = Ranges.rbegin(); It != Ranges.rend(); ++It) {
        TDocRange R = *It;
        if (IsRangeEmpty(R) || DisplayText) {
            const WideString Text = DisplayText ? *DisplayText : WideString();
            if (Text.empty() && IsRangeEmpty(R)) continue;
            // The shown text replaces the range without the smart spacing of pastes.
            const uint32_t Flags = EditFlagsOption();
            // Restored on both ways out, the normal one and the error, because the option outlives
            // this call.
            SetEditFlagsOption(Flags & ~0x20u);
            try {
                // A field over exactly the range (a bookmark) goes around the new text.
                TStateSwitchGuard Enclose(*this, dsFieldEnclosesReplacement, true);
                if (IsRangeEmpty(R)) InsertText(Text, R.Start, isUnicodeText);
                else ReplaceRangeWithText(R.Start, R.End, Text, isUnicodeText);
            } catch (...) {
                SetEditFlagsOption(Flags);
                throw;
            }
            SetEditFlagsOption(Flags);
            // The range now spans the new text: a start at offset 4 and the text "Home" give an
            // end of 8.
            MakePos(R.Start.Par, R.Start.Offset + int32_t(Text.size()), R.End);
        }
        // The link stays within the header, footer or note it starts in, as any
        // new field does: one reaching into the next note came apart when the
        // notes took the order of their references.
        if (const int32_t Last = HolderLastPar(*this, R.Start.Par); R.End.Par > Last)
            MakePos(Last, ParLength(Last), R.End);
        R.Start.Offset = std::clamp(R.Start.Offset, 0, ParLength(R.Start.Par) - 1);
        // Keeps the end in front of the paragraph mark: in a paragraph of length 10, an end at 10
        // is drawn back to 9. A range left empty by this gets no link.
        R.End.Offset = std::clamp(R.End.Offset, 0, ParLength(R.End.Par) - 1);
        if (ComparePos(R.End, R.Start) <= 0) continue;
        auto Link = std::make_unique<TField>(fkField, uint8_t(ftHyperlink));
        Link->CodeText = Code;
        auto Step = TInsDelFieldOperation::Insertion(*this, std::move(Link), R.Start, R.End);
        Step->StartRank = TInsDelFieldOperation::AfterAllMarks;
        Step->EndRank = TInsDelFieldOperation::AfterAllMarks;
        TSubOperation::Perform(std::move(Step));
        FormatFont(nullptr, &R, Look, 0);
    }
    RebuildFieldIndex();
    CurrentPostActions().SelectionAfter->Clear();
}

// Removes the field but keeps its text, then gives the text the underline and colour it would have
// without the link. Where these come from depends on what the link covered: the paragraph's style,
// the text before it, or the character after it.
void TDoc::DeactivateHyperlink(TField* Link) {
    if (!Link || !FieldInDocument(Link) || Link->Kind != fkField || Link->FieldType != ftHyperlink) return;
    TDocRange R;
    // Read before the field is removed; the formatting below still needs to know where the link
    // was.
    GetFieldRange(*Link, R);
    RemoveField(Link);
    RebuildFieldIndex();
    // True when the link starts a paragraph and takes in at least that whole paragraph and its
    // mark. From 3,0 to 5,0 it holds, and from 3,0 to 4,7 if paragraph 4 has length 8; a link
    // within one paragraph does not count.
    const bool WholePars = R.Start.Offset == 0 && (R.End.Offset == 0 ? R.End.Par > R.Start.Par
                                                                     : R.End.Offset >= ParLength(R.End.Par) - 1 &&
                                                                           R.End.Par > R.Start.Par);
    TCharFormat Model;
    if (WholePars) {
        // No neighbouring text can serve as the model here, so the first paragraph's style is
        // applied over the default format.
        const TStyle* Style = Styles->At(GetParFormatField(Pars[size_t(R.Start.Par)]->ParFormat, paStyle));
        Model = DefaultCharFormat;
        if (Style) Style->GetEffectiveFormats(&Model, nullptr, 0);
    } else if (R.Start.Offset > 0) {
        Model = GetParCharFormat(R.Start.Par, R.Start.Offset);   // in effect at the start: the text before
    } else {
        Model = GetParCharFormat(R.End.Par, R.End.Offset + 1);   // the character right after the link
    }
    TCharFormat Look = ClearCharFormat;
    Look[csUnderline] = Model[csUnderline];
    Look[csTextColor] = Model[csTextColor];
    if (!IsRangeEmpty(R)) FormatFont(nullptr, &R, Look, 0);
}

void TDoc::DeactivateSelectedHyperlinks() {
    CollectSelectionFields(255);
    const std::vector<TField*> Links = SelHyperlinks;
    for (auto It = Links.rbegin(); It != Links.rend(); ++It) DeactivateHyperlink(*It);
}

void TDoc::ShowHyperlinkAddresses(const std::vector<TField*>& Links) {
    for (auto It = Links.rbegin(); It != Links.rend(); ++It) {
        TField* Link = *It;
        if (!FieldInDocument(Link)) continue;
        AnsiString Address, Bookmark;
        ParseHyperlinkFieldCode(Link->CodeText, Address, Bookmark, nullptr);
        AnsiString Text = Address;
        // A link to a place in this document has no address, so the bookmark Top shows as "#Top".
        if (!Bookmark.empty()) Text += "#" + Bookmark;
        TDocRange R;
        GetFieldRange(*Link, R);
        const int32_t Story = StoryOfPar(R.End.Par);
        if ((Story == stFootnotes || Story == stEndnotes) && IsNoteTextEnd(R.End)) {
            ShowInfoBox("This operation is not possible when the selection includes the last paragraph mark of a "
                        "footnote/endnote.");
            continue;
        }
        // Skipped when the text already is the address, which avoids a needless edit, and when the
        // code holds nothing to show.
        if (WideToAnsi(GetMultiParRangeTextW(R, 0)) == Text || Text.empty()) continue;
        TStateSwitchGuard Language(*this, dsKeepTypingLanguage, true);
        TStateSwitchGuard Keep(*this, dsKeepHyperlinkOnReplace, true);
        const WideString New = AnsiToWide(Text);
        if (R.Start.Par == R.End.Par && R.End.Offset > R.Start.Offset) {
            // The new text goes in after the first old character, inside the field
            // whatever the marks' order, then the old text around it goes.
            TDocPos Inside;
            MakePos(R.Start.Par, R.Start.Offset + 1, Inside);
            UpdateTypingFormats(Inside, true);
            InsertText(New, Inside, isUnicodeText);
            const int32_t Added = int32_t(New.size());
            TDocPos A, B;
            // For old text at 5 to 9 and 12 new characters, the text went in at 6, the old rest
            // now lies at 18 to 21 and goes first, then the first character at 5 to 6. The new
            // text ends up at 5 to 17.
            MakePos(R.Start.Par, R.Start.Offset + 1 + Added, A);
            MakePos(R.End.Par, R.End.Offset + Added, B);
            // Old text of a single character leaves nothing after the new text.
            if (ComparePos(A, B) < 0) DeleteFragment(nullptr, A, B, 0);
            MakePos(R.Start.Par, R.Start.Offset, A);
            MakePos(R.Start.Par, R.Start.Offset + 1, B);
            DeleteFragment(nullptr, A, B, 0);
        } else {
            ReplaceRangeWithText(R.Start, R.End, New, isUnicodeText);
        }
        RebuildFieldIndex();
    }
    CurrentPostActions().SelectionAfter->Clear();
}

void TDoc::CheckBrokenHyperlinks() {
    if (Fields.empty()) return;
    RebuildFieldIndex();
    std::vector<TDocRange> Broken;
    for (TField* F : FieldOrder) {
        // Links in headers and footers are left out: the found links are selected together in the
        // body, outside header editing.
        if (F->Kind != fkField || F->FieldType != ftHyperlink || HlInHeaderFooter(*this, *F)) continue;
        AnsiString Address, Bookmark;
        ParseHyperlinkFieldCode(F->CodeText, Address, Bookmark, nullptr);
        // With an address, the bookmark belongs to another document and cannot be looked up here.
        if (Address.empty() && !Bookmark.empty() && !BookmarkExists(Bookmark)) Broken.push_back(F->Range);
    }
    if (Broken.empty()) return;
    if (!AskOptionalConfirmation(
            "One or several hyperlinks in this document are referring to bookmarks that no longer exist. Would you "
            "like Quenvale to select these hyperlinks?\r\rWhen they are selected, you can deactivate, or delete them "
            "all at one go.\r\rIf you want to deal with these hyperlinks one by one, do no forget to format the "
            "multiple selection in any suitable way first so that you do not lose track of the hyperlinks.",
            HlBrokenLinksQuestion))
        return;
    // The unset paragraph asks for the caret saved on entry.
    if (EditedHeaderFooter) ToggleHeaderFooterEditing(nullptr, 0, TDocPos{UnsetInt32, 0, 0, 0});
    std::sort(Broken.begin(), Broken.end(),
              [](const TDocRange& A, const TDocRange& B) { return ComparePos(A.Start, B.Start) < 0; });
    Selection->SetRangeCount(0);
    for (const TDocRange& R : Broken) Selection->InsertRange(Selection->RangeCount(), R);
    NormalizeSelection();
    SelectionChanged();
    {
        TStateSwitchGuard Hold(*this, dsViewChanging, true);
        const TDocPos Start = Selection->GetRange(0)->Start;
        MoveCaretTo(Start.Par, 0, 0, 0x7FFFFFFF);
    }
    ScrollCaretIntoView(HlScrollWithContext);
    Repaint();
    RequestUIUpdate();
}

// Without an address the link leads to a bookmark in this document. Web-like addresses go on with
// their bookmark attached; others are treated as files, and the bookmark is looked up once the
// file is open.
void TDoc::FollowHyperlink(TField& Link) {
    AnsiString Address, Bookmark;
    ParseHyperlinkFieldCode(Link.CodeText, Address, Bookmark, nullptr);
    if (Address.empty()) {
        if (!Bookmark.empty()) GoToBookmark(Bookmark, false, &Link);
        return;
    }
    PlayEventSound(HlFollowSound);
    if (!IsUrlLike(Address) || Address.find("file://") != AnsiString::npos) {
        // A relative file name belongs to the document's folder; the process's
        // current folder stays as it is (it belongs to the whole program).
        AnsiString Target = Address;
        const bool FileScheme = Target.compare(0, 7, "file://") == 0;
        if (FileScheme) Target.erase(0, 7);
        if (!Target.empty() && Target[0] != '/' && !DocFileName.empty()) {
            const std::filesystem::path Folder = std::filesystem::path(DocFileName).parent_path();
            // For a document in /home/a, "../b.rtf" becomes "/home/b.rtf". A document without a
            // file name has no folder, and the name stays relative.
            if (!Folder.empty()) Target = (Folder / Target).lexically_normal().string();
        }
        OpenHyperlink(FileScheme && Target[0] != '/' ? Address : Target);
        if (!Bookmark.empty() && HlDocFinder())
            if (TDoc* Opened = HlDocFinder()(Target)) Opened->GoToBookmark(Bookmark, false, nullptr);
        return;
    }
    OpenHyperlink(Bookmark.empty() ? Address : Address + "#" + Bookmark);
}

// Following a link from the history must not record it again, hence the replaying flag. The entry
// the index stands on is not added twice in a row.
void TDoc::PushHyperlinkHistory(TField* Field) {
    if (!Field || HyperlinkHistoryReplaying) return;
    if (HyperlinkHistoryIndex >= 0 && HyperlinkHistoryIndex < int32_t(HyperlinkHistory.size()) &&
        HyperlinkHistory[size_t(HyperlinkHistoryIndex)] == Field->Ref())
        return;
    // A new link drops what lay ahead: with A, B, C and the index on A, adding D leaves A, D and
    // the index on D.
    HyperlinkHistory.resize(size_t(HyperlinkHistoryIndex + 1));
    HyperlinkHistory.push_back(Field->Ref());
    HyperlinkHistoryIndex = int32_t(HyperlinkHistory.size()) - 1;
}

bool TDoc::CanGoHyperlinkBack() {
    for (int32_t I = std::min(HyperlinkHistoryIndex, int32_t(HyperlinkHistory.size()) - 1); I >= 0; --I)
        if (HlLiveField(*this, HyperlinkHistory[size_t(I)])) return true;
    return false;
}

bool TDoc::CanGoHyperlinkForward() {
    for (int32_t I = HyperlinkHistoryIndex + 1; I < int32_t(HyperlinkHistory.size()); ++I)
        if (HlLiveField(*this, HyperlinkHistory[size_t(I)])) return true;
    return false;
}

// Goes to the place where the link stands, not to its target, and then sets the index one below
// it. With A, B and the index on B, this shows B and leaves the index on A, so that going forward
// follows B again.
void TDoc::HyperlinkHistoryBack() {
    if (EditedHeaderFooter) ToggleHeaderFooterEditing(nullptr, 0, TDocPos{UnsetInt32, 0, 0, 0});
    int32_t I = std::min(HyperlinkHistoryIndex, int32_t(HyperlinkHistory.size()) - 1);
    while (I >= 0 && !HlLiveField(*this, HyperlinkHistory[size_t(I)])) --I;
    if (I < 0) return;
    TField* F = HlLiveField(*this, HyperlinkHistory[size_t(I)]);
    RebuildFieldIndex();
    // The body caret cannot be put on a link in a header or footer; only the index moves then.
    if (!HlInHeaderFooter(*this, *F)) {
        ClearSelection(0);
        MoveCaretTo(F->Range.Start.Par, F->Range.Start.Offset, 0, 0x7FFFFFFF);
        ScrollCaretIntoView(HlScrollWithContext);
    }
    HyperlinkHistoryIndex = I - 1;
    RequestUIUpdate();
}

void TDoc::HyperlinkHistoryForward() {
    int32_t I = HyperlinkHistoryIndex + 1;
    while (I < int32_t(HyperlinkHistory.size()) && !HlLiveField(*this, HyperlinkHistory[size_t(I)])) ++I;
    if (I >= int32_t(HyperlinkHistory.size())) return;
    TField* F = HlLiveField(*this, HyperlinkHistory[size_t(I)]);
    HyperlinkHistoryReplaying = true;
    // Clears the flag on any way out, an exception included; left set, it would stop the history
    // from recording.
    struct TClear {
        bool& Flag;
        ~TClear() { Flag = false; }
    } Clear{HyperlinkHistoryReplaying};
    // Page and note references can act as links too, but they carry no address, so their targets
    // are found in this document.
    if (F->FieldType == ftPageRef && F->HasHyperlinkSwitch()) {
        AnsiString Bookmark;
        ParsePageRefFieldCode(F->CodeText, nullptr, nullptr, Bookmark);
        GoToBookmark(Bookmark, false, nullptr);
    } else if (F->FieldType == ftNoteRef && F->HasHyperlinkSwitch()) {
        if (TField* Ref = F->FindRefTarget(*this); Ref && Ref->LinkedField) {
            RebuildFieldIndex();
            ClearSelection(0);
            MoveCaretTo(Ref->LinkedField->Range.Start.Par, Ref->LinkedField->Range.Start.Offset, 0, 0x7FFFFFFF);
            ScrollCaretIntoView(HlScrollWithContext);
        }
    } else {
        FollowHyperlink(*F);
    }
    HyperlinkHistoryIndex = I;
    RequestUIUpdate();
}

void TDoc::CloseHyperlinkHistory() {
    HyperlinkHistory.clear();
    // The value -1 matches the empty list: the next link added resizes it to 0 and becomes entry
    // 0.
    HyperlinkHistoryIndex = -1;
    RequestUIUpdate();
}

} // namespace qv
