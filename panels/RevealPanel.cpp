/*
 * Shows the formatting report and carries out the links in it. A click in the report box arrives
 * with an Id and a Sub number; RunRevealLink picks the action by Id and finds the text concerned
 * through the document's reveal state. Actions change the document through PerformEdit or change
 * options, then ask for a UI update, and RefreshRevealPane puts the new report text into the box.
 * Recorded fragments can be older than the document, so their ranges are checked before use.
 * Comparing two fragments is a small state machine kept per document. Hints and hover previews use
 * the same Id and Sub numbers.
 */
#include "panels/RevealPanel.h"

#include "commands/Command.h"
#include "commands/FormatCommandServices.h"
#include "commands/ViewCommands.h"
#include "document/Doc.h"
#include "document/FormatDescriptions.h"
#include "document/Operations.h"
#include "document/Par.h"
#include "document/Services.h"
#include "document/Shape.h"
#include "document/Styles.h"
#include "document/UndoSteps.h"
#include "foundation/SharedControlsW.h"
#include "foundation/HyperBoxControlsW.h"
#include "foundation/InterfaceColors.h"
#include "foundation/Locale.h"
#include "foundation/MsgBox.h"
#include "foundation/Options.h"
#include "foundation/Units.h"
#include "layout/HoverPreview.h"
#include "panels/ControlBoard.h"
#include "panels/ControlBoardSettings.h"
#include "panels/EditStyleForm.h"
#include "panels/RevealReport.h"
#include "panels/StyleEditing.h"
#include "panels/StylePanel.h"
#include "proofing/SpellcheckManager.h"
#include "document/TemplateStyles.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMenu>

#include <algorithm>

namespace qv {

namespace {

// Set by the panel's constructor and cleared by its destructor; null means there is no pane to
// refresh.
TRevealPanel* TheRevealPanel = nullptr;

// Given to NextOperationName just before an edit, to name the step that edit records.
constexpr uint8_t RpOpPasteAllFormatting = 14;
constexpr uint8_t RpOpChangeLanguage = 39;

// The program-wide state switch that marks a link action of the pane.
constexpr uint8_t RpLinkActionSwitch = 162;

// The host callback may be unset, in which case the focus stays where it is.
void RpFocusDocument() {
    if (const auto& Focus = ControlBoardHost().FocusDocument) Focus();
}

// Moves the caret to a position and scrolls it into view.
void ShowPosAndScroll(TDoc& Doc, const TDocPos& Pos) {
    // The position may come from before an edit that shortened the document. A paragraph that is
    // gone ends the call; an offset too large is cut to the paragraph's length.
    if (Pos.Par < 0 || Pos.Par >= Doc.ParCount()) return;
    Doc.MoveCaretTo(Pos.Par, std::min(Pos.Offset, Doc.ParLength(Pos.Par)), 0, 0x7FFFFFFF);
    Doc.ScrollCaretIntoView(1);
}

// Whether every range of a target lies inside the document as it is now.
bool RpTargetValid(TDoc& Doc, const TCompoundFragment* F) {
    if (!F) return false;
    for (int32_t I = 0; I < F->RangeCount(); ++I) {
        const TDocRange& R = *F->GetRange(I);
        if (R.Start.Par < 0 || R.End.Par >= Doc.ParCount() || R.Start.Par > R.End.Par) return false;
        if (R.End.Offset > Doc.ParLength(R.End.Par) || R.Start.Offset < 0) return false;
    }
    // A fragment without ranges is refused too, so callers can read range 0 of an accepted one
    // without a test.
    return F->RangeCount() > 0;
}

// Null means that the link leads nowhere now, for example because its paragraphs were deleted.
// Callers then do nothing and report failure.
const TCompoundFragment* RpTarget(TDoc& Doc, int32_t Sub) {
    const TCompoundFragment* F = RevealDocState(Doc).Target(Sub);
    return RpTargetValid(Doc, F) ? F : nullptr;
}

// The fragment behind an object link: note references, drop caps and fields by
// the id, the other kinds from the pane's objects.
const TCompoundFragment* LinkFragment(TDoc& Doc, int32_t Id, int32_t Sub) {
    (void)Id;
    return RpTarget(Doc, Sub);
}

TStyle* RpStyle(TDoc& Doc, int32_t Index) { return Doc.Styles ? Doc.Styles->At(Index) : nullptr; }

// The first range alone decides. A row end mark is not a text paragraph, so the paragraph before
// it is asked. An unset style counts as style 0, and -1 means there is no such paragraph.
int32_t RpStyleOfFragment(TDoc& Doc, const TCompoundFragment& F) {
    int32_t P = F.GetRange(0)->Start.Par;
    if (Doc.IsRowEnd(P) && P > 0) --P;
    const TPar* Par = Doc.Par(P);
    if (!Par) return -1;
    const int32_t S = GetParFormatField(Par->ParFormat, paStyle);
    return S == UnsetInt32 ? 0 : S;
}

AnsiString RpStyleName(TDoc& Doc, int32_t Index) {
    const TStyle* S = RpStyle(Doc, Index);
    if (!S) return {};
    // The display name wins; the plain name serves styles that have none.
    return S->DisplayName.empty() ? S->Name : S->DisplayName;
}

// Without Ctrl the fragment becomes the selection. With Ctrl it is selected only for the length of
// one edit, and the user's own selection and caret come back. Both ways work on a normalized
// clone, so the link's fragment is not altered.
void SelectText(TDoc& Doc, const TCompoundFragment& Text, bool Ctrl) {
    TPooledFragment Wanted(CloneFragment(Text));
    Doc.NormalizeFragment(*Wanted);
    if (Ctrl) {
        Doc.AcceptHoverPreview(true);
        // Selection and caret are saved separately, since assigning the ranges does not bring back
        // the caret.
        TPooledFragment Saved(CloneFragment(*Doc.Selection));
        const TDocPos Caret = Doc.Caret;
        Doc.Selection->AssignMemory(*Wanted);
        Doc.PerformEdit(81, {nullptr});
        Doc.Selection->AssignMemory(*Saved);
        Doc.Caret = Caret;
        Doc.SelectionChanged();
        Doc.Repaint();
        return;
    }
    TPooledFragment Current(CloneFragment(*Doc.Selection));
    Doc.NormalizeFragment(*Current);
    // The text is already selected, so a click only settles a running preview or, without one,
    // scrolls to the caret. Both sides are normalized first, or equal text could compare as
    // different.
    if (Current->SameRanges(*Wanted)) {
        if (HighlightState(Doc).Stage != 0) Doc.AcceptHoverPreview(true);
        else Doc.ScrollCaretIntoView(1);
        return;
    }
    Doc.AcceptHoverPreview(false);
    Doc.Selection->AssignMemory(*Wanted);
    const TDocRange& First = *Wanted->GetRange(0);
    {
        TStateSwitchGuard Guard(Doc, 39, true);
        Doc.MoveCaretTo(First.Start.Par, First.Start.Offset, 0, 0x7FFFFFFF);
    }
    // Assigned again after the caret move, so that the wanted ranges stand whatever the move did
    // to the selection.
    Doc.Selection->AssignMemory(*Wanted);
    Doc.SelectionChanged();
    // Scrolls only when needed; a selection already in view leaves the page where it is.
    if (Doc.IsSelectionOutOfView()) {
        TStateSwitchGuard Guard(Doc, 13, true);
        Doc.ScrollCaretIntoView(4);
    }
    Doc.Repaint();
}

// The three dialogs are reached through hooks, so another function can be put in their place
// without touching the code that uses the answers.
bool RpFontDialog(TCharFormat& F) { return RevealPaneHooks().FontDialog(F); }
bool RpParagraphDialog(TParFormat& F, int32_t Mode) { return RevealPaneHooks().ParagraphDialog(F, Mode); }
bool RpLanguageDialog(int32_t& Language) { return RevealPaneHooks().LanguageDialog(Language); }

// The whole scope of the report: the analysed fragment, or the selection.
const TCompoundFragment* RpScope(TDoc& Doc) {
    TRevealDocState& S = RevealDocState(Doc);
    // A recorded scope that no longer fits the document is passed over for the selection, which
    // may be empty.
    if (S.Scope && RpTargetValid(Doc, S.Scope.get())) return S.Scope.get();
    return Doc.Selection.get();
}

// Shows the common format of the text in the dialog and applies only what the user changed there.
// For the whole scope the common format comes from the last report instead of being gathered
// again.
void FontDialogFor(TDoc& Doc, const TCompoundFragment* Text, bool WholeScope) {
    TCharFormat F = WholeScope ? RevealPaneState().CommonChars : Doc.GetCommonCharFormat(*Text);
    // Language has its own link and dialog. It is blanked before the copy for comparison is taken,
    // so blanking it does not count as a change.
    F[csLanguage] = UnsetInt32;
    const TCharFormat Before = F;
    if (!RpFontDialog(F) || CharFormatsEqual(F, Before)) return;
    // Sending the complete format would flatten text that differs in other attributes. If only the
    // size was changed, only the size slot is set and mixed fonts stay mixed.
    TCharFormat Changed = ClearCharFormat;
    for (int Slot = 0; Slot < CharFormatSlotCount; ++Slot)
        if (F[Slot] != Before[Slot]) Changed[Slot] = F[Slot];
    uint8_t Flags = 0;
    Doc.PerformEdit(2, {const_cast<TCompoundFragment*>(Text), nullptr, &Changed, &Flags});
    if (!WholeScope && Text->RangeCount() > 0) ShowPosAndScroll(Doc, Text->GetRange(0)->Start);
}

void ParagraphDialogFor(TDoc& Doc, const TCompoundFragment* Text, bool WholeScope) {
    TPooledFragment Target(CloneFragment(*Text));
    // With nothing selected the target is an empty range at the caret, so that there is a
    // paragraph to work on.
    if (IsFragmentEmpty(Target.get())) Target->SetSingleRange(Doc.Caret.Par, Doc.Caret.Offset, Doc.Caret.Par, Doc.Caret.Offset);
    TParFormat F = WholeScope ? RevealPaneState().CommonPars : Doc.GetCommonParFormat(*Target);
    // One heading among the target's paragraphs is enough to open the dialog in mode 2 rather than
    // 0. Both loops stop at the first one found.
    bool Heading = false;
    for (int32_t I = 0; I < Target->RangeCount() && !Heading; ++I) {
        const TDocRange& R = *Target->GetRange(I);
        for (int32_t P = R.Start.Par; P <= R.End.Par && !Heading; ++P)
            if (const TPar* Par = Doc.Par(P))
                Heading = HeadingStyleLevel(Par->Style()) > 0;
    }
    const TParFormat Before = F;
    if (!RpParagraphDialog(F, Heading ? 2 : 0) || ParFormatsEqual(F, Before)) return;
    // As with characters, only fields that differ from the state before the dialog are sent.
    TParFormat Changed = ClearParFormat;
    for (int A = 0; A < ParAttrCount; ++A)
        if (GetParFormatField(F, A) != GetParFormatField(Before, A)) CopyParFormatField(Changed, A, F);
    Doc.PerformEdit(1, {Target.get(), nullptr, &Changed});
    if (!WholeScope) ShowPosAndScroll(Doc, Target->GetRange(0)->Start);
}

// Cancelling, or choosing the language already shown, makes no edit and so adds no undo step.
void LanguageFor(TDoc& Doc, const TCompoundFragment* Text, int32_t Language) {
    int32_t Chosen = Language;
    if (!RpLanguageDialog(Chosen) || Chosen == Language) return;
    TCharFormat F = ClearCharFormat;
    F[csLanguage] = Chosen;
    uint8_t Flags = 0;
    Doc.NextOperationName = RpOpChangeLanguage;
    Doc.PerformEdit(2, {const_cast<TCompoundFragment*>(Text), nullptr, &F, &Flags});
}

// The character (or paragraph) entries of the last analysis whose fragment is
// the link's fragment, or, for one range, the entry holding that range.
template <typename Fn>
void ForMatchingEntries(const TRevealedFormatting& C, const TCompoundFragment& Text, bool OneRange, Fn Each) {
    for (int32_t I = 0; I < C.Count(); ++I) {
        // Fragments, Kinds and Values run in parallel; one index names one entry.
        const TCompoundFragment& F = *C.Fragments[size_t(I)];
        // A link for a single range matches any entry that contains it, even among others.
        // Otherwise the ranges must be the same: an entry covering A and B does not match a link
        // for A alone.
        const bool Match = OneRange ? F.IndexOfRangeContaining(*Text.GetRange(0)) >= 0 : F.SameRanges(Text);
        if (Match) Each(C.Kinds[size_t(I)], C.Values[size_t(I)]);
    }
}

// Direct formatting is removed by writing the style's own values over it, and only for attributes
// the report lists for this text. Language and the style assignment are left as they are.
void ResetDirect(TDoc& Doc, const TCompoundFragment& Text, bool Characters, bool OneRange) {
    const int32_t StyleIndex = RpStyleOfFragment(Doc, Text);
    const TStyle* Style = RpStyle(Doc, StyleIndex);
    // The program defaults stand in when the paragraph has no style that can be found.
    TCharFormat StyleChars = DefaultCharFormat;
    TParFormat StylePars = DefaultParFormat;
    if (Style) Style->GetEffectiveFormats(&StyleChars, &StylePars, 0);
    TPooledFragment Target(CloneFragment(Text));
    if (Characters) {
        TCharFormat F = ClearCharFormat;
        ForMatchingEntries(Doc.RevealedChars, Text, OneRange, [&](int32_t Slot, int32_t) {
            if (Slot != csLanguage) F[Slot] = StyleChars[Slot];
        });
        uint8_t Flags = 0;
        Doc.PerformEdit(2, {Target.get(), nullptr, &F, &Flags});
    } else {
        TParFormat F = ClearParFormat;
        ForMatchingEntries(Doc.RevealedPars, Text, OneRange, [&](int32_t A, int32_t) {
            if (A == paStyle) return;
            CopyParFormatField(F, A, StylePars);
            // Two attributes have a partner: the left indent takes the first line indent with it,
            // and line spacing its rule. Resetting one alone would leave a value to be read with
            // the wrong partner.
            if (A == paLeftIndent) CopyParFormatField(F, paFirstIndent, StylePars);
            if (A == paLineSpacing) CopyParFormatField(F, paLineRule, StylePars);
        });
        Doc.PerformEdit(1, {Target.get(), nullptr, &F});
    }
    ShowPosAndScroll(Doc, Text.GetRange(0)->Start);
}

bool RpEditStyle(TStyle& Style, int32_t Index) {
    return StylePaneHooks().EditStyle(Style, Index, 0);
}

// Edits a style in its dialog (Fold false), or folds the link's direct
// formatting into the style of its paragraph.
void ChangeStyle(TDoc& Doc, int32_t Index, const TCompoundFragment* Fold, bool Characters) {
    if (!Doc.Styles) return;
    // Taken before the dialog can run, so that changes to lists can be put back or passed on with
    // the style change.
    TListSnapshot Lists(Doc);
    auto Info = NewStyleListChange(Doc);
    TStyleList& L = *Info->NewStyles;
    if (!L.At(Index)) return;
    // Editing happens on a copy. The new style list is touched only after the change is confirmed.
    TStyle Copy(&L, *L.At(Index));
    Copy.EditorIndex[0] = L.At(Index)->EditorIndex[0];
    Copy.EditorIndex[1] = Index;
    if (Fold) {
        if (Characters) {
            ForMatchingEntries(Doc.RevealedChars, *Fold, false, [&](int32_t Slot, int32_t Value) {
                if (Slot != csLanguage) Copy.CharFormat[Slot] = Value;
            });
        } else {
            // The report entry carries the indent or spacing value but not its partner, so the
            // partner is read from the first paragraph of the fragment.
            const TPar* First = Doc.Par(Fold->GetRange(0)->Start.Par);
            ForMatchingEntries(Doc.RevealedPars, *Fold, false, [&](int32_t A, int32_t Value) {
                if (A == paStyle) return;
                SetParFormatField(Copy.ParFormat, A, Value);
                if (First && A == paLeftIndent) CopyParFormatField(Copy.ParFormat, paFirstIndent, First->ParFormat);
                if (First && A == paLineSpacing) CopyParFormatField(Copy.ParFormat, paLineRule, First->ParFormat);
            });
        }
    } else if (!RpEditStyle(Copy, Index)) {
        // Cancelled: the lists return to the snapshot, and Info is dropped without reaching the
        // document.
        Lists.Restore();
        return;
    }
    MarkStyleAndDerivedChanged(*Info, L, Index);
    L.At(Index)->Assign(Copy);
    StyleManager().MatchBuiltInStyles(L);
    Lists.HandTo(*Info);
    TStateSwitchGuard Guard(Doc, 39, true);
    // release() passes ownership of the change to the edit; Info must not be used after this.
    Doc.PerformEdit(10, {Info.release()});
}

void DeleteStyles(TDoc& Doc, const std::vector<AnsiString>& Names) {
    if (!Doc.Styles || Names.empty()) return;
    auto Info = NewStyleListChange(Doc);
    bool Any = false;
    for (const AnsiString& Name : Names) {
        // Looked up anew for each name, because an earlier deletion can shift the indexes. The
        // display name is tried first, as that is what the callers pass when a style has one.
        int32_t Index = Info->NewStyles->IndexOfDisplayName(Name);
        if (Index < 0) Index = Info->NewStyles->IndexOfName(Name);
        // Covers both a name not found and style 0, which is not deleted.
        if (Index <= 0) continue;
        Any |= DeleteStyleFromList(*Info, Index, true);
    }
    // The change is handed over only if something was deleted; otherwise Info frees it and no undo
    // step arises.
    if (Any) Doc.PerformEdit(10, {Info.release()});
}

// CompareState runs 1 (waiting for the first fragment), 2 (waiting for the second), 3 (both
// recorded); 0 means no comparison. Each call with a selection moves one step on, and states 0 and
// 3 ignore it.
void RecordCompareFragment(TDoc& Doc) {
    TRevealDocState& S = RevealDocState(Doc);
    if (!Doc.HasSelection()) return;
    TPooledFragment Sel(CloneFragment(*Doc.Selection));
    Doc.NormalizeFragment(*Sel);
    if (S.CompareState == 2) {
        // Comparing a text with itself is refused, and the state stays at 2 so the user can select
        // again.
        if (S.Fragment1 && S.Fragment1->SameRanges(*Sel)) {
            ShowInfoBox("Please make a selection different from the first recorded selection.");
            return;
        }
        S.Fragment2 = std::move(Sel);
        S.CompareState = 3;
        ShowPosAndScroll(Doc, S.Fragment2->GetRange(0)->Start);
    } else if (S.CompareState == 1) {
        S.Fragment1 = std::move(Sel);
        S.CompareState = 2;
        ShowPosAndScroll(Doc, S.Fragment1->GetRange(0)->Start);
    }
}

// N names the fragment whose format is the source: 1 puts the format of fragment 1 on fragment 2,
// and 2 the reverse.
void ApplyCompared(TDoc& Doc, int32_t N) {
    TRevealDocState& S = RevealDocState(Doc);
    if (S.CompareState != 3 || N < 1 || N > 2) return;
    TCompoundFragment* Target = N == 1 ? S.Fragment2.get() : S.Fragment1.get();
    if (!RpTargetValid(Doc, Target)) return;
    const TRevealPaneState& P = RevealPaneState();
    TCharFormat Chars = P.CompareChars[size_t(N - 1)];
    TParFormat Pars = P.ComparePars[size_t(N - 1)];
    // The paragraphs keep their own style; only the other paragraph attributes are carried over.
    UnsetParFormatField(Pars, paStyle);
    TPooledFragment Text(CloneFragment(*Target));
    // The newest operation is noted before, between and after the two edits. A changed pointer
    // shows that an edit recorded a step, and the second is chained only when both did; otherwise
    // Undo would also take back an unrelated earlier step.
    TOperation* Before = Doc.NewestOperation();
    uint8_t Flags = 0;
    Doc.NextOperationName = RpOpPasteAllFormatting;
    Doc.PerformEdit(2, {Text.get(), nullptr, &Chars, &Flags});
    TOperation* AfterFont = Doc.NewestOperation();
    Doc.NextOperationName = RpOpPasteAllFormatting;
    Doc.PerformEdit(1, {Text.get(), nullptr, &Pars});
    TOperation* AfterPars = Doc.NewestOperation();
    // One Undo takes both steps back.
    if (AfterFont != Before && AfterPars != AfterFont && AfterPars) AfterPars->Flags |= ofChained;
    ShowPosAndScroll(Doc, Text->GetRange(0)->Start);
}

} // namespace

// With no dialog registered this returns false, the same as a cancelled dialog, so callers need no
// separate case. The next two functions follow the same rule.
bool RunRevealFontDialog(TCharFormat& F) {
    const auto& Run = FormatCommandServices().RunFontFormatDialog;
    return Run && Run(F, false, 9000);
}

bool RunRevealParagraphDialog(TParFormat& F, int32_t Mode) {
    const auto& Run = FormatCommandServices().RunParFormatDialog;
    return Run && Run(F, Mode, 10000);
}

bool RunRevealLanguageDialog(int32_t& Language) {
    const auto& Run = FormatCommandServices().RunChooseLangDialog;
    return Run && Run(Language, 16000);
}

TRevealPaneHooks& RevealPaneHooks() {
    // Created at the first call and shared by the whole program, so a hook set once holds for
    // every document.
    static TRevealPaneHooks Hooks;
    return Hooks;
}

// Starts or restarts a comparison. From state 1 or 2, or with no selection or more than two
// ranges, both fragments are dropped and the choice begins afresh.
void StartCompareFormatting(TDoc& Doc) {
    TRevealDocState& S = RevealDocState(Doc);
    const int32_t Ranges = Doc.HasSelection() ? Doc.Selection->RangeCount() : 0;
    // Copies one range of the selection into a fragment of its own, so that it lasts when the
    // selection changes.
    auto RangeOfSelection = [&Doc](int32_t I) {
        const TDocRange R = *Doc.Selection->GetRange(I);
        TPooledFragment F(AcquireFragment());
        F->SetSingleRange(R.Start.Par, R.Start.Offset, R.End.Par, R.End.Offset);
        return F;
    };
    if ((S.CompareState == 0 || S.CompareState == 3) && (Ranges == 1 || Ranges == 2)) {
        // What is selected already is recorded: two ranges are both fragments,
        // one is the first, and the second is still to be chosen.
        S.Fragment1 = RangeOfSelection(0);
        if (Ranges == 2) {
            S.Fragment2 = RangeOfSelection(1);
            S.CompareState = 3;
        } else {
            S.Fragment2.reset();
            // Only the second fragment is missing now, so the first step of the choice is skipped.
            S.CompareState = 2;
            Doc.PlaceCaret(S.Fragment1->GetRange(0)->Start, 4);
        }
    } else {
        S.CompareState = 1;
        S.Fragment1.reset();
        S.Fragment2.reset();
    }
    // The pane shows at once what it waits for.
    RefreshRevealPane(&Doc);
    RequestUIUpdate();
}

// Returns false when the Id is unknown or its target is gone. Those that find no target leave at
// once, without a UI update; an unknown Id still asks for one.
bool RunRevealLink(TDoc& Doc, int32_t Id, int32_t Sub, const std::string& Key, bool Ctrl) {
    const uint32_t EditFlags = EditFlagsOption();
    // One option bit is off while the action runs. The guard object below puts the flags back on
    // every way out, the early returns included.
    SetEditFlagsOption(EditFlags & ~0x80u);
    struct TRestore {
        uint32_t Flags;
        ~TRestore() { SetEditFlagsOption(Flags); }
    } Restore{EditFlags};
    TStateSwitchGuard Guard(Doc, RpLinkActionSwitch, true);
    TRevealDocState& S = RevealDocState(Doc);
    bool Done = true;
    if (Id >= 0 && Id <= 7) {
        // Ids 0 to 7 are the report's groups, one bit each: Id 3 flips bit value 8 and so opens or
        // closes that group.
        Options.Internal.RevealCategories = uint8_t(Options.Internal.RevealCategories ^ (1u << Id));
    } else if (Id == 50) {
        Options.Internal.Flags ^= int32_t(RevealDirectOnlyBit);
        // The analysis depends on the view: it runs again.
        Doc.RevealedFragment.reset();
    } else if (Id >= 60 && Id <= 63) {
        // Sub is a style index here, not a fragment number.
        if (!RpStyle(Doc, Sub)) return false;
        ChangeStyle(Doc, Sub, nullptr, false);
    } else if (Id == 65) {
        // Style 0 is refused here as well as in DeleteStyles, so that the call reports failure.
        if (!RpStyle(Doc, Sub) || Sub == 0) return false;
        DeleteStyles(Doc, {RpStyleName(Doc, Sub)});
    } else if (Id == 66) {
        // Names are collected instead of indexes, since indexes could shift while several styles
        // are deleted.
        std::vector<AnsiString> Names;
        for (const auto& [Name, Flag] : RevealPaneState().StyleNames)
            if (Flag) Names.push_back(Name);
        DeleteStyles(Doc, Names);
    } else if (Id == 70 || Id == 71) {
        const TCompoundFragment* F = RpTarget(Doc, Sub);
        if (!F) return false;
        // The command works on the current selection, so the link's text is selected for its
        // duration. Afterwards the user's ranges and caret return, followed by a notice of the
        // change.
        TPooledFragment Saved(CloneFragment(*Doc.Selection));
        const TDocPos Caret = Doc.Caret;
        Doc.Selection->AssignMemory(*F);
        Doc.SelectionChanged();
        CommandManager().ExecuteCommand(9300);
        Doc.Selection->AssignMemory(*Saved);
        Doc.Caret = Caret;
        Doc.SelectionChanged();
    } else if (Id == 200 || Id == 8000 || Id == 10500 || (Id >= 1000 && Id < 2000) || (Id >= 3000 && Id < 4000)) {
        const TCompoundFragment* F = Id >= 1000 && Id < 4000 ? LinkFragment(Doc, Id, Sub) : RpTarget(Doc, Sub);
        if (!F) return false;
        SelectText(Doc, *F, Ctrl);
    } else if (Id == 4100 || Id == 4101) {
        if (Doc.RevealedShapes.empty()) return false;
        // For 4101 Sub picks one of the revealed shapes and must lie in the list; 4100 takes the
        // first.
        if (Id == 4101 && (Sub < 0 || Sub >= int32_t(Doc.RevealedShapes.size()))) return false;
        // The text selection goes before a shape becomes active, so the command that follows meets
        // the shape alone.
        Doc.ClearSelection(0);
        Doc.ActiveShape = Doc.RevealedShapes[size_t(Id == 4101 ? Sub : 0)];
        CommandManager().ExecuteCommand(15045);
    } else if (Id == 4900) {
        // The whole scope is used, so Sub plays no part and the format comes from the report's
        // common values.
        FontDialogFor(Doc, RpScope(Doc), true);
    } else if (Id == 5000 || Id == 5100 || Id == 9000) {
        const TCompoundFragment* F = RpTarget(Doc, Sub);
        if (!F) return false;
        FontDialogFor(Doc, F, false);
    } else if (Id == 6000 || Id == 10000 || Id == 6100 || Id == 10200) {
        const TCompoundFragment* F = RpTarget(Doc, Sub);
        if (!F) return false;
        // The edit can change the fragments the pane holds, so the action works on a clone. The
        // branches below do the same.
        TPooledFragment Copy(CloneFragment(*F));
        // The Id carries two choices: 6000 and 10000 reset characters, the others paragraphs;
        // 10000 and 10200 match by a single range, the others by the complete fragment.
        ResetDirect(Doc, *Copy, Id == 6000 || Id == 10000, Id == 10000 || Id == 10200);
    } else if (Id == 6200 || Id == 6220) {
        const TCompoundFragment* F = RpTarget(Doc, Sub);
        if (!F) return false;
        TPooledFragment Copy(CloneFragment(*F));
        // Folds into the style of the fragment's first paragraph: 6200 its character formatting,
        // 6220 its paragraph formatting.
        ChangeStyle(Doc, RpStyleOfFragment(Doc, *Copy), Copy.get(), Id == 6200);
    } else if (Id == 6250) {
        ParagraphDialogFor(Doc, RpScope(Doc), true);
    } else if (Id == 6350 || Id == 6400 || Id == 10100) {
        const TCompoundFragment* F = RpTarget(Doc, Sub);
        if (!F) return false;
        TPooledFragment Copy(CloneFragment(*F));
        ParagraphDialogFor(Doc, Copy.get(), false);
    } else if (Id == 7000 || Id == 7001) {
        // The key arrives as UTF-8 and is widened for the lookup; 7000 expands the entry and 7001
        // collapses it.
        S.ToggleExpanded(Utf8ToWide(Key), Id == 7000);
    } else if (Id == 11000) {
        TPooledFragment Copy(CloneFragment(*RpScope(Doc)));
        LanguageFor(Doc, Copy.get(), RevealPaneState().Language);
    } else if (Id == 12000 || Id == 13000) {
        const TCompoundFragment* F = RpTarget(Doc, Sub);
        if (!F) return false;
        TPooledFragment Copy(CloneFragment(*F));
        // Stays unset if the report has no language entry with exactly these ranges; the dialog
        // then opens without a known language.
        int32_t Language = UnsetInt32;
        if (Id == 12000) {
            const TRevealedFormatting& C = Doc.RevealedChars;
            for (int32_t I = 0; I < C.Count(); ++I)
                if (C.Kinds[size_t(I)] == csLanguage && C.Fragments[size_t(I)]->SameRanges(*Copy))
                    Language = C.Values[size_t(I)];
        } else {
            Language = Doc.GetCommonCharFormat(*Copy)[csLanguage];
        }
        LanguageFor(Doc, Copy.get(), Language);
    } else if (Id == 20000) {
        RecordCompareFragment(Doc);
    } else if (Id == 20001) {
        // Ends the comparison. Going back to 0 lets the title and the scope box reappear at the
        // next refresh.
        S.CompareState = 0;
        S.Fragment1.reset();
        S.Fragment2.reset();
    } else if (Id == 20005) {
        ApplyCompared(Doc, Sub);
    } else {
        Done = false;
    }
    RequestUIUpdate();
    return Done;
}

// Builds the tooltip for the same Ids that RunRevealLink carries out, so a new link needs an entry
// in both. An Id without a text gives an empty string.
std::string RevealLinkHint(TDoc& Doc, int32_t Id, int32_t Sub) {
    const TCompoundFragment* F = RpTarget(Doc, Sub);
    const bool Several = F && F->RangeCount() > 1;
    auto ParStyle = [&]() -> std::string { return F ? RpStyleName(Doc, RpStyleOfFragment(Doc, *F)) : std::string(); };
    if (Id >= 60 && Id <= 63) {
        const TStyle* Style = RpStyle(Doc, Sub);
        if (!Style) return {};
        AnsiString Text;
        // Id 61 gives the full description. Id 62 keeps only the character attributes, 63 only the
        // paragraph ones, and 60 both.
        if (Id == 61) {
            Style->DescriptionText(true, Text);
            return Text + "\r\rClick to edit the style's default formatting.";
        }
        TCharFormat Chars = ClearCharFormat;
        TParFormat Pars = ClearParFormat;
        if (Id != 63) Chars = Style->CharFormat;
        if (Id != 62) Pars = Style->ParFormat;
        // Values equal to the program defaults are left out to keep the hint short. Font and size
        // stay in even when they are the defaults.
        for (int Slot = 0; Slot < CharFormatSlotCount; ++Slot)
            if (Slot != csFont && Slot != csSize && Chars[Slot] == DefaultCharFormat[Slot]) Chars[Slot] = UnsetInt32;
        UnsetParFormatField(Pars, paStyle);
        // The same filter for paragraph fields; unset ones are skipped, as they are not described
        // anyway.
        for (int A = 0; A < ParAttrCount; ++A)
            if (!IsParFormatFieldUnset(Pars, A) && GetParFormatField(Pars, A) == GetParFormatField(DefaultParFormat, A))
                UnsetParFormatField(Pars, A);
        DescribeFormatting(Chars, Pars, ", ", Text, 0);
        if (Text.empty()) return "Click to edit the style's default formatting";
        return "Default formatting of the \"" + RpStyleName(Doc, Sub) + "\" style:\r\r" + Text +
               ".\r\rClick to edit the style's default formatting.";
    }
    switch (Id) {
    case 65: return "Click to delete the style";
    case 70: case 71: return "Click to choose a different style";
    case 200: return Several ? "Click to select fragments in the document" : "Click to select fragment in the document";
    case 4100: return Doc.RevealedShapes.size() > 1 ? "Click to select objects in the document" : "Click to select object in the document";
    case 4101: return "Click to select object in the document";
    case 4900: return "Click to change the font format";
    case 5000: return Several ? "Click to change the font format of the fragments" : "Click to change the font format of the fragment";
    case 5100: return "Click to change the font format of the \"" + ParStyle() + "\" paragraphs";
    case 6000: case 6100: case 10000: case 10200: return "Click to remove direct formatting";
    case 6200: case 6220:
        return "Click to include this direct formatting into the default formatting of the \"" + ParStyle() + "\" style";
    case 6250: return "Click to change the paragraph format";
    case 6350:
        return Several ? "Click to change the paragraph format of the fragments"
                       : "Click to change the paragraph format of the fragment";
    case 6400: return "Click to change the paragraph format of the \"" + ParStyle() + "\" paragraphs";
    case 7000: return "Click to expand fragments";
    case 7001: return "Click to collapse fragments";
    case 8000: return "Click to select fragment in the document";
    case 9000: return "Click to change the font format of the fragment";
    case 10100: return "Click to change the paragraph format of the fragment";
    case 10500: return "Click to select the \"" + ParStyle() + "\" paragraphs";
    case 11000: return "Click to change language";
    case 12000: return Several ? "Click to change language of the fragments" : "Click to change language of the fragment";
    case 13000: return "Click to change language of the fragment";
    default: break;
    }
    // The object links fill two ranges of Ids, which is why they are tested here and not in the
    // switch.
    if ((Id >= 1000 && Id < 2000) || (Id >= 3000 && Id < 4000))
        return Several ? "Click to select objects in the document" : "Click to select object in the document";
    return {};
}

// Previews only links that select text. Moving to another kind of link, or to one whose target is
// gone, ends the preview that was showing.
void RevealLinkHover(TDoc& Doc, int32_t Id, int32_t Sub) {
    if (!(Options.View.Flags & 0x200)) return;
    const bool Preview = Id == 200 || Id == 10500 || Id == 8000 || (Id >= 1000 && Id < 2000) || (Id >= 3000 && Id < 4000);
    const TCompoundFragment* F = Preview ? RpTarget(Doc, Sub) : nullptr;
    if (!F) {
        Doc.EndHoverPreview();
        return;
    }
    // Id 8000 stands for a single range and hands over only that; the others preview the complete
    // fragment.
    if (Id == 8000) Doc.BeginHoverPreview(nullptr, F->GetRange(0), false);
    else Doc.BeginHoverPreview(F, nullptr, false);
}

// ---- The pane ------------------------------------------------------------------

TRevealPanel::TRevealPanel(QWidget* Owner) : QWidget(Owner) {
    TitleLbl = new QLabel(QStringLiteral("Reveal formatting"), this);
    ScopeCmb = new QComboBox(this);
    CompareLbl = new QLabel(QStringLiteral("Comparing formatting:"), this);
    QFont Bold = CompareLbl->font();
    Bold.setBold(true);
    CompareLbl->setFont(Bold);
    CompareLbl->setAlignment(Qt::AlignCenter);
    CompareLbl->hide();
    ReportBox = new THyperBox(this);
    ReportBox->OnLinkClick = [](THyperBox*, THyperBoxHLink Link, QPoint, int Button) {
        // Only button 0 runs a link; other buttons are left to things like the context menu.
        if (Button != 0) return;
        TDoc* Doc = CurrentDoc();
        if (!Doc) return;
        const bool Ctrl = QApplication::keyboardModifiers() & Qt::ControlModifier;
        RunRevealLink(*Doc, Link.Id, Link.SubId, Link.Data, Ctrl);
        // The click took the focus to the pane; it goes back so that typing continues in the
        // document.
        RpFocusDocument();
    };
    ReportBox->OnGetCursor = [](THyperBox*, int32_t Id) {
        // The group links 0 to 7 keep the arrow; all others show the hand.
        return Id >= 0 && Id <= 7 ? Qt::ArrowCursor : Qt::PointingHandCursor;
    };
    ReportBox->OnGetHint = [](THyperBox*, int32_t Id, int32_t Sub) {
        TDoc* Doc = CurrentDoc();
        return Doc ? RevealLinkHint(*Doc, Id, Sub) : std::string();
    };
    ReportBox->OnHotChange = [](THyperBox* Box) {
        TDoc* Doc = CurrentDoc();
        if (!Doc || !QApplication::activeWindow()) return;
        // A hot link outside the list means the mouse is over no link, so the preview ends.
        if (Box->HotLink < 0 || size_t(Box->HotLink) >= Box->Links.size()) {
            Doc->EndHoverPreview();
            return;
        }
        const THyperBoxHLink& L = Box->Links[size_t(Box->HotLink)];
        RevealLinkHover(*Doc, L.Id, L.SubId);
    };
    ReportBox->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ReportBox, &QWidget::customContextMenuRequested, this, [this](const QPoint& At) {
        QMenu Menu;
        QAction* Expand = Menu.addAction(QStringLiteral("&Expand All"));
        QAction* Collapse = Menu.addAction(QStringLiteral("&Collapse All"));
        // The menu's items are the commands 6590 and 6591, which reach this
        // box while its menu is open.
        ContextMenuControlHandler() = [this](int32_t Id) { MenuCommand(Id); };
        // Blocks until the menu closes, so the handler set above is in force only while the menu
        // is open. It captures this and is therefore removed straight after.
        QAction* Chosen = Menu.exec(ReportBox->mapToGlobal(At));
        if (Chosen == Expand) CommandManager().ExecuteCommand(6590);
        else if (Chosen == Collapse) CommandManager().ExecuteCommand(6591);
        ContextMenuControlHandler() = nullptr;
    });
    connect(ScopeCmb, QOverload<int>::of(&QComboBox::activated), this, [this](int Item) { ScopeChange(Item); });
    ApplyColors();
    // The pane's controls, the report box included, show their text in Arial.
    SetControlFontName(this, "Arial");
    TheRevealPanel = this;
    // Set last: ScopeChange ignores the scope box until the panel is complete.
    Ready = true;
}

TRevealPanel::~TRevealPanel() {
    // Clears the pointer only if it still means this panel, since a newer one may have taken its
    // place.
    if (TheRevealPanel == this) TheRevealPanel = nullptr;
}

TRevealPanel* RevealPanel() { return TheRevealPanel; }

void TRevealPanel::ApplyColors() {
    // The colours are loaded first because the shared state below copies the box's background. The
    // report text is built from that state.
    ReportBox->LoadColors();
    RevealPaneState().PanelColor = ReportBox->BackgroundColor;
    RevealPaneState().DarkInterface = InterfaceColors().DarkStyle;
}

void TRevealPanel::ScopeChange(int Item) {
    // RefreshRevealPane lowers Ready while it fills the box, so its own changes are not taken for
    // a choice by the user.
    if (!Ready) return;
    if (Item == 1) Options.Internal.Flags |= int32_t(RevealWholeDocumentBit);
    else Options.Internal.Flags &= ~int32_t(RevealWholeDocumentBit);
    RequestUIUpdate();
}

void TRevealPanel::MenuCommand(int32_t Id) { HyperBoxMenuCommand(Id); }

// The groups shown open are a setting: the commands hold for the pane shown now
// and for the next one.
void HyperBoxMenuCommand(int32_t Id) {
    // 255 sets all eight group bits, the same bits that links 0 to 7 flip one at a time.
    if (Id == 6590) Options.Internal.RevealCategories = 255;
    else if (Id == 6591) Options.Internal.RevealCategories = 0;
    else return;
    RequestUIUpdate();
}

void TRevealPanel::Arrange(int Width, int Height) {
    // Without a document there is no report to lay out. The request is remembered, and
    // RefreshRevealPane repeats it once there is one.
    if (!CurrentDoc()) {
        LayoutPending = true;
        return;
    }
    LayoutPending = false;
    const int M = ScaleToUIFont(2), Row = StdRowHeight();
    TitleLbl->setGeometry(M, 0, Width - 2 * M, Row);
    ScopeCmb->setGeometry(M, Row, Width - 2 * M, Row);
    const int BoxTop = 2 * Row + M;
    // Covers the area of the title and the scope box; RefreshRevealPane shows either this label or
    // those two.
    CompareLbl->setGeometry(M, 0, Width - 2 * M, BoxTop - M);
    const int Line = std::max(1, ReportBox->LineHeight());
    // The box height is cut to whole lines plus 8 for its frame. With 210 left and lines of 16,
    // (210 - 8) / 16 gives 12 lines and a height of 200, so no line is cut in half.
    const int Lines = std::max(1, (Height - BoxTop - M - 8) / Line);
    ReportBox->setGeometry(M, BoxTop, Width - 2 * M, Lines * Line + 8);
    if (TDoc* Doc = CurrentDoc()) {
        TRevealDocState& S = RevealDocState(*Doc);
        if (ReportBox->Text != S.Text) ReportBox->Text = S.Text;
        // The scroll position lives with the document, so each document returns to the place in
        // the report where it was left.
        ReportBox->Reformat(0, &S.TopLine);
    }
}

void TRevealPanel::resizeEvent(QResizeEvent* Event) {
    QWidget::resizeEvent(Event);
    Arrange(width(), height());
}

void RefreshRevealPane(TDoc* Doc) {
    TRevealPanel* Pane = RevealPanel();
    if (!Pane || !Doc) return;
    // A running highlight leaves the pane untouched; otherwise the report would change under the
    // mouse while a link is being previewed.
    if (HighlightState(*Doc).Stage != 0) return;
    Pane->Ready = false;
    const int32_t Scope = RevealReportScope(*Doc);
    const QString First = Doc->HasSelection() ? QStringLiteral("of current selection") : QStringLiteral("at current cursor position");
    QString Second = QStringLiteral("of whole document");
    if (Doc->EditedHeaderFooter) Second = Scope == rsFooter ? QStringLiteral("of active footer") : QStringLiteral("of active header");
    // Items are added once and then only renamed when the text differs, which avoids needless
    // changes to the box.
    if (Pane->ScopeCmb->count() < 1) Pane->ScopeCmb->addItem(First);
    else if (Pane->ScopeCmb->itemText(0) != First) Pane->ScopeCmb->setItemText(0, First);
    if (Pane->ScopeCmb->count() < 2) Pane->ScopeCmb->addItem(Second);
    else if (Pane->ScopeCmb->itemText(1) != Second) Pane->ScopeCmb->setItemText(1, Second);
    const int Item = (RevealFlags() & RevealWholeDocumentBit) ? 1 : 0;
    if (Pane->ScopeCmb->currentIndex() != Item) Pane->ScopeCmb->setCurrentIndex(Item);
    TRevealDocState& S = RevealDocState(*Doc);
    const bool Comparing = S.CompareState != 0;
    Pane->TitleLbl->setVisible(!Comparing);
    Pane->ScopeCmb->setVisible(!Comparing);
    Pane->CompareLbl->setVisible(Comparing);
    const WideString Text = RevealTextForRefresh(*Doc, Scope);
    // Kept with the document even if the box cannot show it yet; Arrange picks it up from there.
    S.Text = Text;
    // Unchanged text is not laid out again. A box without width is skipped, as there is nothing to
    // wrap the lines to.
    if (Pane->ReportBox->width() > 0 && Pane->ReportBox->Text != Text) {
        Pane->ReportBox->Text = Text;
        Pane->ReportBox->Reformat(0, &S.TopLine);
        Pane->ReportBox->update();
    }
    // Makes up for a layout that was asked for while no document was open.
    if (Pane->LayoutPending) Pane->Arrange(Pane->width(), Pane->height());
    Pane->Ready = true;
}

void RegisterRevealPane() {
    TControlBoardPaneClass& C = ControlBoardPaneClass(cbpReveal);
    C.Create = [](QWidget* Owner) -> QWidget* { return new TRevealPanel(Owner); };
    C.Refresh = [](QWidget*, TDoc* Doc) { RefreshRevealPane(Doc); };
    // The cast holds because Create above makes nothing but TRevealPanel objects for this pane
    // class.
    C.ApplyColors = [](QWidget* Pane) { static_cast<TRevealPanel*>(Pane)->ApplyColors(); };
    FormatCommandServices().StartCompareFormatting = [](TDoc& Doc) { StartCompareFormatting(Doc); };
    RevealReportHooks().HasSpellchecker = [](int32_t Language) {
        // Tests that the manager exists before asking it, so that a report does not bring the
        // spelling checker to life.
        return SpellcheckManagerExists() && SpellcheckManager().SupportsLanguage(uint32_t(Language));
    };
}

} // namespace qv
