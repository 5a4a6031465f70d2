// Edit kinds of the document services: symbols (kind 46), the default language
// (24), the page numbers of sections (47), the hyphenation options (49), and the
// manual hyphenation run that walks text line by line and asks where each hyphen
// goes. Envelopes (48) live in Envelopes.cpp.
#include "document/Doc.h"
#include "document/Envelopes.h"
#include "document/Fields.h"
#include "document/Line.h"
#include "document/Par.h"
#include "document/PasteData.h"
#include "document/Sections.h"
#include "document/UndoSteps.h"
#include "foundation/MsgBox.h"
#include "foundation/Options.h"

#include <algorithm>

namespace qv {

namespace {

// Name index that HyphenatePiece puts on the newest operation after each committed change of a
// word.
constexpr uint8_t HyphenationOperationName = 57;
constexpr int32_t SpellAsYouTypeBit = 0x80;

// The Kind functions unpack arguments by position, so the pointer list given to PerformEdit must
// match in order and type: kind 49 reads Auto, Zone and Limit from places 0, 1 and 2.
void KindInsertSymbol(TEditCall& Call) {
    Call.Doc.InsertSymbol(Call.Arg<int32_t>(0), Call.Arg<AnsiString>(1), Call.Arg<uint8_t>(2));
}

void KindChangeDefaultLanguage(TEditCall& Call) { Call.Doc.ChangeDefaultLanguage(Call.Arg<int32_t>(0)); }

void KindSetSectionPageNumbers(TEditCall& Call) {
    Call.Doc.SetSectionPageNumbers(Call.Arg<int32_t>(0), Call.Arg<int32_t>(1));
}

void KindChangeHyphenationOptions(TEditCall& Call) {
    Call.Doc.ChangeHyphenationOptions(Call.Arg<int32_t>(0), Call.Arg<int32_t>(1), Call.Arg<int32_t>(2));
}

// Called after the sub-operation has run, so that the edit ends with the caret and selection as
// they stand.
void DekKeepCaretAndSelection(TDoc& Doc) {
    TPostActions& R = Doc.CurrentPostActions();
    R.CaretAfter = Doc.Caret;
    R.SelectionAfter->AssignMemory(*Doc.Selection);
}

// The sections whose paragraphs meet First..Last, as the section-format step finds them.
std::vector<TSection*> DekSectionsOfRange(TDoc& Doc, int32_t First, int32_t Last) {
    // The overlap test reads FirstPar and LastPar, so they are brought up to date first. Both ends
    // count: a section of paragraphs 4 to 9 meets the range 9 to 12, since 9 >= 9 and 4 <= 12.
    Doc.UpdateSectionRanges();
    std::vector<TSection*> Out;
    for (const auto& S : Doc.Sections)
        if (S->LastPar >= First && S->FirstPar <= Last) Out.push_back(S.get());
    // A range that meets no section falls back to the section of its first paragraph, a negative
    // index being taken as 0.
    if (Out.empty() && !Doc.Sections.empty()) Out.push_back(Doc.SectionOfPar(std::max(0, First)));
    return Out;
}

} // namespace

// Has to run before edits of these kinds are performed: HyphenateManually, for one, reaches
// ChangeHyphenationOptions through kind 49.
void RegisterDocumentServiceKinds() {
    RegisterEditKind(46, KindInsertSymbol);
    RegisterEditKind(24, KindChangeDefaultLanguage);
    RegisterEditKind(47, KindSetSectionPageNumbers);
    RegisterEditKind(49, KindChangeHyphenationOptions);
    RegisterEnvelopeKind();
}

void TDoc::InsertSymbol(int32_t Character, const AnsiString& FontName, uint8_t CharIs8Bit) {
    TPasteData Data;
    Data.Kind = 3;
    Data.Flags = 0;
    Data.Command = pcPaste;
    Data.Char = Character;
    Data.FontName = FontName;
    Data.CharIs8Bit = CharIs8Bit;
    SetSwitch(dsInsertingSymbol, true);
    // Turns the switch off on the way out even when Paste throws; left on, it would mark later
    // pastes as symbol insertions too.
    struct TSymbolOff {
        TDoc& Doc;
        ~TSymbolOff() { Doc.SetSwitch(dsInsertingSymbol, false); }
    } Off{*this};
    Paste(Data);
}

void TDoc::ChangeDefaultLanguage(int32_t Language) {
    // An unchanged language adds no step, and without a current operation there is nothing to add
    // the change to.
    if (Language == DefaultLanguage || !CurrentOperation) return;
    TSubOperation::Perform(std::make_unique<TChangeDefLangOperation>(*this, Language));
    DekKeepCaretAndSelection(*this);
}

void TDoc::SetSectionPageNumbers(int32_t PageNumberStyle, int32_t PageNumberStart) {
    int32_t First, Last;
    if (EditedHeaderFooter || !HasSelection()) {
        // The caret's section; for a header or footer, the section of its page.
        const TSection* S = SectionOfPar(Caret.Par);
        // One paragraph is enough to stand for the whole section, since DekSectionsOfRange finds a
        // section by any overlap.
        First = Last = S ? S->FirstPar : 0;
    } else {
        // With a selection of several ranges, the first one alone decides which sections change.
        First = Selection->GetRange(0)->Start.Par;
        Last = Selection->GetRange(0)->End.Par;
    }
    std::vector<TFormatSectOperation::TBlock> Blocks;
    for (const TSection* S : DekSectionsOfRange(*this, First, Last)) {
        TFormatSectOperation::TBlock B;
        // Each block carries its section's present format beside the new numbering. All the
        // sections found get the same start number, so two of them with a start of 5 both get 5.
        B.Format = S->SectFormat;
        B.PageNumberStyle = PageNumberStyle;
        B.PageNumberStart = PageNumberStart;
        Blocks.push_back(B);
    }
    if (Blocks.empty()) return;
    TSubOperation::Perform(std::make_unique<TFormatSectOperation>(*this, First, Last, true, std::move(Blocks)));
    DekKeepCaretAndSelection(*this);
}

void TDoc::ChangeHyphenationOptions(int32_t Auto, int32_t Zone, int32_t Limit) {
    TSubOperation::Perform(std::make_unique<TChangeHyphOptionsOperation>(*this, Auto, Zone, Limit));
    DekKeepCaretAndSelection(*this);
}

// ---------------------------------------------------------------------------
// Manual hyphenation

namespace {
// While a manual hyphenation run goes on after its options were recorded: every
// change of a word is chained to the step before it, so that one undo takes the
// whole run back (options included).
bool HyphRunChained = false;
} // namespace

// Records the options as an edit of their own, then sends the text piece by piece through
// HyphenatePiece. Cancelling stops the walk but does not take back the words already changed.
void TDoc::HyphenateManually(int32_t Auto, int32_t Zone, int32_t Limit) {
    const uint16_t SavedFlags = Options.SpellcheckFlags2;
    Options.SpellcheckFlags2 = uint16_t(SavedFlags & ~SpellAsYouTypeBit);
    struct TRestore {
        uint16_t Flags;
        // Puts back this one bit and leaves the others as the run left them: with 0x80 saved and
        // 0x02 set meanwhile, the result is 0x82.
        ~TRestore() { Options.SpellcheckFlags2 = uint16_t((Options.SpellcheckFlags2 & ~SpellAsYouTypeBit) | (Flags & SpellAsYouTypeBit)); }
    } Restore{SavedFlags};

    PerformEdit(49, {&Auto, &Zone, &Limit});
    // Chaining needs a committed options edit to chain to; without one, each word starts an undo
    // step of its own. The destructor ends the chaining on every way out.
    struct TRunChain {
        explicit TRunChain(bool On) { HyphRunChained = On; }
        ~TRunChain() { HyphRunChained = false; }
    } Chain(Switch(dsEditCommitted));

    // The walk needs its own fragment, because HyphenatePiece moves and clears the live selection
    // as it goes.
    TPooledFragment Text = AcquirePooledFragment();
    if (HasSelection()) {
        Text->AssignMemory(*Selection);
    } else {
        const TDocRange Story = GetCurrentStoryRange();
        Text->SetSingleRange(Story.Start.Par, Story.Start.Offset, Story.End.Par, Story.End.Offset);
    }
    int32_t Skipped = 0;
    bool Cancelled = false;
    for (int32_t I = 0; I < Text->RangeCount() && !Cancelled; ++I) {
        const TDocRange R = *Text->GetRange(I);
        for (int32_t P = R.Start.Par; P <= R.End.Par && !Cancelled; ++P) {
            // A range from paragraph 3, offset 10, to paragraph 5, offset 4, gives three pieces: 3
            // from 10 to its end, 4 whole, and 5 from 0 to 4.
            const int32_t From = P == R.Start.Par ? R.Start.Offset : 0;
            const int32_t To = P == R.End.Par ? R.End.Offset : ParLength(P);
            Cancelled = !HyphenatePiece(P, From, To, Skipped);
        }
    }

    ResetLayout();
    PaginateAll();
    PlaceCaret(Caret, 4);
    if (Cancelled) return;
    if (Skipped == 0) {
        ShowInfoBox("Hyphenation is complete.");
    } else {
        ShowInfoBox(FormatMessage(
            "Hyphenation is complete.\r\rQuenvale skipped over %d paragraph(s) which had the \"Do not hyphenate\" "
            "attribute set. If you now want to hyphenate these paragraphs either automatically or manually, you "
            "must first toggle the \"Do not hyphenate\" attribute off for these paragraphs (\"Format | "
            "Paragraph...\" dialog, \"Line and Page Breaks\" tab).",
            std::to_string(Skipped)));
    }
}

// Returns false when the question is cancelled or nobody can ask it, which ends the whole run.
// Paragraphs passed over return true, and hidden ones are not counted in Skipped.
bool TDoc::HyphenatePiece(int32_t ParIndex, int32_t From, int32_t To, int32_t& Skipped) {
    TPar* P = Par(ParIndex);
    if (!P || IsParHidden(ParIndex)) return true;
    const int32_t NoHyphenation = GetParFormatField(P->ParFormat, paNoHyphenation);
    if (NoHyphenation != UnsetInt32 && NoHyphenation != 0) {
        ++Skipped;
        return true;
    }
    const THyphenationQueries& Q = HyphenationQueries();
    To = std::min(To, P->Length());
    int32_t C = From;
    // Guard bounds the passes by the paragraph's length, so the loop ends even if the line breaks
    // keep shifting.
    for (int32_t Guard = 0; C < To && Guard <= P->Length() + 1; ++Guard) {
        // Hyphens placed in the last pass change the line breaks, so the layout up to To is asked
        // for again and P is fetched anew before lines are looked up.
        TDocPos End{ParIndex, To, 0, 0};
        LocatePos(End, 0);
        P = Par(ParIndex);
        if (!(P->Flags & pflLinesValid) || P->Lines.empty()) {
            const TSection* S = PageSectionOfPar(ParIndex);
            P->InvalidateLines(true, S ? S->PageParams.TextWidth : 9360);
        }
        int32_t LineIndex = P->FindLine(C, 0, false);
        // A place at the end of one line and the start of the next belongs to the
        // next here: the walk goes on from the line the last one handed over to.
        if (LineIndex >= 0 && LineIndex + 1 < P->LineCount() && P->Lines[size_t(LineIndex)]->EndOffset() <= C) ++LineIndex;
        if (LineIndex < 0 || LineIndex >= P->LineCount()) break;
        const int32_t LineStart = P->Lines[size_t(LineIndex)]->StartOffset;
        int32_t LineEnd = P->Lines[size_t(LineIndex)]->EndOffset();
        THyphenationCandidate W;
        if (Q.CandidateAtLine && Q.CandidateAtLine(*this, ParIndex, LineIndex, W) && W.Length > 0) {
            const int32_t WordEnd = W.Start + W.Length;
            // With break points on offer, the last character of the line is selected to show where
            // the line breaks; otherwise the whole word is.
            if (!W.Points.empty() && W.Start < LineEnd) SelectRange(ParIndex, LineEnd - 1, ParIndex, LineEnd, 0);
            else SelectRange(ParIndex, W.Start, ParIndex, WordEnd, 0);
            MoveCaretTo(Selection->GetRange(0)->Start.Par, Selection->GetRange(0)->Start.Offset, 0, 0);
            ScrollCaretIntoView(1);
            std::vector<int32_t> Hyphens;
            // Collects optional hyphens from this line's start on, leaving those in a part of the
            // word on the line before. Nothing is removed until the question is answered, so a
            // cancel keeps them.
            for (int32_t O = std::max(LineStart, W.Start); O < WordEnd; ++O)
                if (P->CharAt(O) == tcSoftHyphen) Hyphens.push_back(O);
            int32_t Chosen = -1;
            if (!Q.AskHyphenPosition || !Q.AskHyphenPosition(*this, W, Chosen)) return false;
            // One undo takes back the whole change of the word, and of the run
            // when its options were recorded first.
            bool First = !HyphRunChained;
            auto Named = [this, &First](uint8_t Kind, std::initializer_list<void*> Params) {
                if (First) PerformEdit(Kind, Params);
                else PerformChainedEdit(Kind, Params);
                // Without a committed edit the newest operation would be an earlier, unrelated
                // one, which must keep its name.
                if (Switch(dsEditCommitted))
                    if (TOperation* Newest = NewestOperation()) Newest->NameIndex = HyphenationOperationName;
                First = false;
            };
            // Goes from the back so that the remaining offsets stay right: with hyphens at 12 and
            // 15, removing 15 first leaves 12 in place.
            for (auto It = Hyphens.rbegin(); It != Hyphens.rend(); ++It) {
                TDocPos A{ParIndex, *It, 0, 0}, B{ParIndex, *It + 1, 0, 0};
                int32_t Flags = 3;
                Named(16, {nullptr, &A, &B, &Flags});
                --To;
                --LineEnd;
            }
            if (Chosen >= 0) {
                // Chosen counts from the word's start without optional hyphens. With the word at
                // 20, Chosen 4 and a hyphen left at 22, At goes from 24 to 25. A negative Chosen
                // just leaves the old hyphens removed.
                int32_t At = W.Start + Chosen;
                // Optional hyphens still standing in the word before the place move it on.
                for (int32_t O = W.Start; O < At && O < WordEnd; ++O)
                    if (Par(ParIndex)->CharAt(O) == tcSoftHyphen) ++At;
                ClearSelection(0);
                MoveCaretTo(ParIndex, At, 0, 0);
                AnsiString Hyphen(1, char(31));
                int32_t Flags = 1;
                Named(13, {&Hyphen, &Flags});
                ++To;
                ++LineEnd;
            }
        }
        // On to the line after this one.
        if (LineEnd <= C) break;
        C = LineEnd;
    }
    return true;
}

} // namespace qv
