// Typing: typed text and ready streams at the caret or over a selection,
// overtype, Enter at the end of a paragraph (next style, leaving a list), the
// language and font typed text takes from the keyboard, typing into every range
// of a multiple selection through marker bookmarks, and the fast-navigation
// marks. Also the bodies of the edit kinds of inserting, deleting and typing.
#include "document/Doc.h"
#include "document/EditEntry.h"
#include "document/Editing.h"
#include "document/Fields.h"
#include "document/Par.h"
#include "document/Styles.h"
#include "document/UndoSteps.h"
#include "foundation/FontManager.h"
#include "foundation/KeyboardLayouts.h"
#include "foundation/Locale.h"
#include "platform/Exception.h"
#include "platform/Locale.h"

#include <algorithm>
#include <cstdio>

namespace qv {

namespace {

constexpr uint8_t MarkerFlag = 0x04;            // a marker of a multiple selection
constexpr uint8_t MultiSelectionMarkerFlags = 0x06;
constexpr uint8_t FastNavMarkFlags = 0x0A;

// Empties the live selection and the one recorded for after the edit together, so that the two
// agree once the edit is finished.
void TypingClearSelection(TDoc& Doc) {
    Doc.Selection->Clear();
    Doc.CurrentPostActions().SelectionAfter->Clear();
}

// A range's end past a paragraph mark stands for the start of the next paragraph.
void TypingPlaceCaret(TDoc& Doc, TDocPos Pos) {
    // With a paragraph 4 of length 6, position 4:6 becomes 5:0 when paragraph 5 belongs to the
    // same story. At the end of a story it becomes 4:5 instead, in front of the mark, so the caret
    // does not slip into another story. A paragraph index outside the document passes through
    // unchanged.
    if (Pos.Par >= 0 && Pos.Par < Doc.ParCount() && Pos.Offset >= Doc.ParLength(Pos.Par)) {
        if (Pos.Par + 1 < Doc.ParCount() && Doc.StoryOfPar(Pos.Par + 1) == Doc.StoryOfPar(Pos.Par))
            MakePos(Pos.Par + 1, 0, Pos);
        else
            Pos.Offset = std::max(0, Doc.ParLength(Pos.Par) - 1);
    }
    Doc.Caret = Pos;
    Doc.CurrentPostActions().CaretAfter = Pos;
}

// A caret in a row-end paragraph steps to the paragraph after it.
// Text never goes into a row end: the caret moves on past row ends and cells
// covered by a merge (inside the story).
void TypingStepOffRowEnd(TDoc& Doc) {
    if (!Doc.IsRowEnd(Doc.Caret.Par)) return;
    const TDocPos Was = Doc.Caret;
    Doc.SkipRowEndAtCaret();
    if (SamePos(Was, Doc.Caret)) return;
    const TDocPos Next = Doc.Caret;
    // SkipRowEndAtCaret moves the document's own caret, so the old one is put back and the result
    // goes through TypingPlaceCaret, which also records it as the caret after the edit.
    Doc.Caret = Was;
    TypingPlaceCaret(Doc, Next);
}

// Paragraph attributes through one step.
void TypingSetParAttributes(TDoc& Doc, const std::vector<int32_t>& Pars,
                            const std::vector<std::pair<uint8_t, int32_t>>& Entries) {
    auto Step = std::make_unique<TFormatParsOperation>(Doc);
    for (int32_t P : Pars) Step->AddPar(P, Entries);
    if (Step->Changes.Size > 0) TSubOperation::Perform(std::move(Step));
}

// The language of the active keyboard layout.
uint16_t TypingKeyboardLanguage() {
    if (LayoutManagerInstance.Exists()) return uint16_t(LayoutManager().GetCurrentLayout() & 0xFFFF);
    return GetUserDefaultLangID();
}

// Finds the member of Font's face that covers Charset. The font comes back unchanged when there is
// no font table, when it is unset or unknown, when it already has that character set, or when the
// face has no such member (a negative answer).
int32_t TypingFontForCharset(int32_t Font, int32_t Charset) {
    if (!FontManagerExists() || Font == UnsetInt32) return Font;
    TFontManager& Manager = FontManager();
    const TRegFont* Entry = Manager.Font(Font);
    if (!Entry || Entry->Charset == Charset) return Font;
    const int32_t Member = Manager.GetFontForCharset(Entry->FaceId, Charset);
    return Member >= 0 ? Member : Font;
}

// Enter at the end of a paragraph: the next style, and an empty list item ends the list.
void TypingAfterEnter(TDoc& Doc) {
    // Runs after the insertion, whose recorded caret stands in the new paragraph. The caret must
    // be in front of the closing mark, so Enter in the middle of a text changes no style;
    // paragraph 0 is left out because the one before it is read below.
    const TDocPos At = Doc.CurrentPostActions().CaretAfter;
    TPar* New = Doc.Par(At.Par);
    if (!New || At.Offset != New->Length() - 1 || At.Par == 0) return;
    const int32_t StyleIndex = GetParFormatField(New->ParFormat, paStyle);
    const TStyle* Style = Doc.Styles ? Doc.Styles->At(StyleIndex) : nullptr;
    if (Style && Style->NextStyle >= 0 && Style->NextStyle != StyleIndex && Doc.Styles->At(Style->NextStyle)) {
        if (StyleRoutines().ApplyStyle) {
            TDocRange R;
            RangeFromOffsets(At.Par, 0, At.Par, New->Length(), R);
            StyleRoutines().ApplyStyle(Doc, R, Style->NextStyle, ClearParFormat, ClearCharFormat);
        } else {
            TypingSetParAttributes(Doc, {At.Par}, {{paStyle, Style->NextStyle}});
        }
        Doc.SetSwitch(dsKeepCaretFormat, false);
    }
    // A length of 1 means the paragraph before holds its mark alone: Enter was pressed in an empty
    // list item. Both it and the new paragraph then leave the list.
    const TPar& Before = *Doc.Pars[size_t(At.Par - 1)];
    if (Before.Length() == 1 && Before.List()) {
        if (StyleRoutines().RemoveList) StyleRoutines().RemoveList(Doc, At.Par - 1, At.Par);
        else TypingSetParAttributes(Doc, {At.Par - 1, At.Par}, {{paList, 0}, {paListLevel, 0}});
        TypingClearSelection(Doc);
        Doc.SetSwitch(dsKeepCaretFormat, true);
    }
}

// Both TypeText overloads end here. A selection that PrepareSelectionForTyping leaves standing is
// replaced as a whole and the rest is skipped, overtype and the handling of Enter included;
// otherwise the text goes in at the caret.
void TypingTextImpl(TDoc& Doc, const WideString& Text, int32_t Flags) {
    Doc.PrepareSelectionForTyping();
    if (Doc.HasSelection()) {
        const TDocRange R = *Doc.Selection->GetRange(0);
        Doc.ReplaceRangeWithText(R.Start, R.End, Text, Flags | isUnicodeText);
        return;
    }
    TypingStepOffRowEnd(Doc);
    Doc.UpdateTypingFormats(Doc.Caret, false);
    Doc.InsertText(Text, Doc.Caret, Flags | isUnicodeText | isBeforeUpdatedFields);
    TDocPos After = Doc.CurrentPostActions().CaretAfter;
    // A single printable character or a tab overtypes; Enter and longer text push the following
    // text on. Typing x at offset 1 of "abc" gives "axbc" with its mark at offset 4; the caret is
    // at 2, below 4, so the b goes and "axc" remains. In front of the mark nothing is deleted, or
    // the paragraph would lose it.
    if (TypingMode() == 1 && !Doc.Switch(dsVizoPaste) && Text.size() == 1 && (Text[0] >= 32 || Text[0] == 9) &&
        After.Offset < Doc.ParLength(After.Par) - 1) {
        // Overtype: the typed character takes the next one's place.
        Doc.Caret = After;
        TDocPos Next = After;
        ++Next.Offset;
        Doc.DeleteFragment(nullptr, After, Next, Flags & ~isUnicodeText);
        TypingPlaceCaret(Doc, After);
    }
    if (Text.size() == 1 && Text[0] == 13) TypingAfterEnter(Doc);
}

// ---- Edit kind bodies ----------------------------------------------------------

int32_t KindFlags(const TEditCall& Call, int32_t Index) {
    const void* P = Call.RawArg(Index);
    return P ? *static_cast<const int32_t*>(P) : 0;
}

void KindInsertStreamAtCaret(TEditCall& Call) {
    Call.Doc.InsertStreamAtCaret(Call.Arg<TMemory>(0), Call.Arg<int32_t>(1), KindFlags(Call, 2));
}

void KindTypeText(TEditCall& Call) {
    const int32_t Flags = KindFlags(Call, 1);
    // The flag tells which string type argument 0 holds, so it must match what the caller passed:
    // the argument is read as that type.
    if (Flags & isUnicodeText) Call.Doc.TypeText(Call.Arg<WideString>(0), Flags);
    else Call.Doc.TypeText(Call.Arg<AnsiString>(0), Flags);
}

void KindDeleteFragment(TEditCall& Call) {
    const auto* Fragment = static_cast<const TCompoundFragment*>(Call.RawArg(0));
    TDocPos None;
    const TDocPos Start = Call.RawArg(1) ? Call.Arg<TDocPos>(1) : None;
    const TDocPos End = Call.RawArg(2) ? Call.Arg<TDocPos>(2) : None;
    Call.Doc.DeleteFragment(Fragment, Start, End, KindFlags(Call, 3));
}

void KindReplaceRangeWithText(TEditCall& Call) {
    const int32_t Flags = KindFlags(Call, 3);
    const TDocPos Start = Call.Arg<TDocPos>(0), End = Call.Arg<TDocPos>(1);
    if (Flags & isUnicodeText) Call.Doc.ReplaceRangeWithText(Start, End, Call.Arg<WideString>(2), Flags);
    else Call.Doc.ReplaceRangeWithText(Start, End, Call.Arg<AnsiString>(2), Flags);
}

void KindBeginOvertypeMultiSelection(TEditCall& Call) { Call.Doc.BeginOvertypeMultiSelection(); }

void KindInsertFastNavMarks(TEditCall& Call) { Call.Doc.InsertFastNavMarks(Call.Arg<int32_t>(0)); }

// A new field with an empty range at the caret. The field is handed over as a
// std::unique_ptr<TField> the body moves from.
void KindInsertEmptyFieldAtCaret(TEditCall& Call) {
    auto& Field = Call.Arg<std::unique_ptr<TField>>(0);
    if (!Field) return;
    TDoc& Doc = Call.Doc;
    const TDocPos At = Doc.Caret;
    TSubOperation::Perform(TInsDelFieldOperation::Insertion(Doc, std::move(Field), At, At));
    Doc.CurrentPostActions().CaretAfter = At;
}

// The marks of each field of a list, from the last (the text stays); an object's
// anchor takes its floating shape with it.
void KindRemoveFields(TEditCall& Call) {
    TDoc& Doc = Call.Doc;
    const auto& List = Call.Arg<std::vector<TField*>>(0);
    for (auto It = List.rbegin(); It != List.rend(); ++It) {
        TField* Field = *It;
        // Each removal leaves the field index stale, and the next step reads the field's range
        // from it.
        Doc.RebuildFieldIndex();
        // The pointer is looked up in the document's list before it is followed, so an entry that
        // is null, or whose field has already left the document, is passed over.
        if (!Field || std::none_of(Doc.Fields.begin(), Doc.Fields.end(), [Field](const auto& F) { return F.get() == Field; }))
            continue;
        uint8_t Options = 0;
        if (Field->Kind == fkAnchored && Field->FieldObject) {
            // The shape leaves the stacking order here; the option then has the step mark the
            // shape as deleted, and undo clears that mark again.
            Doc.RemoveShapeFromZOrder(*Field->FieldObject);
            Options = TInsDelFieldOperation::foAnchoredObject;
        }
        TSubOperation::Perform(TInsDelFieldOperation::Removal(Doc, Field, TInsDelFieldOperation::fmBoth, Options));
    }
}

} // namespace

void RegisterEditingKinds() {
    RegisterEditKind(12, KindInsertStreamAtCaret);
    RegisterEditKind(13, KindTypeText);
    RegisterEditKind(16, KindDeleteFragment);
    RegisterEditKind(17, KindReplaceRangeWithText);
    RegisterEditKind(83, KindBeginOvertypeMultiSelection);
    RegisterEditKind(84, KindInsertFastNavMarks);
    RegisterEditKind(39, KindInsertEmptyFieldAtCaret);
    RegisterEditKind(42, KindRemoveFields);
}

// ---------------------------------------------------------------------------

void TDoc::PrepareSelectionForTyping() {
    // Afterwards there is either no selection, with the caret where the text shall go, or one
    // range that can be replaced whole. Several ranges, a range touching a note field and a range
    // cutting a table row (unless it is exactly one cell) are dropped without deleting their text,
    // and the caret moves to the end of the first range.
    if (!HasSelection()) return;
    const TDocRange First = *Selection->GetRange(0);
    if (Selection->RangeCount() > 1 || SelectionOverlapsNoteField()) {
        TypingPlaceCaret(*this, First.End);
        TypingClearSelection(*this);
        return;
    }
    if (Switch(dsNoTableChecks) || !RangeCutsTableRow(First)) return;
    TDocRange Cell;
    GetCellRange(First.Start.Par, Cell);
    if (IsTablePar(First.Start.Par) && RangesEqual(First, Cell)) {
        // Exactly one cell with its mark: the text goes, the cell stays.
        TDocPos End = First.End;
        --End.Offset;
        // Stepping back over the cell mark can land at offset 0, when the last paragraph of the
        // cell holds nothing else. The end then moves to the paragraph before: in a cell of
        // paragraphs 3 and 4, 4:1 becomes 4:0 and then the end of 3.
        if (End.Offset == 0 && End.Par > First.Start.Par) MakePos(End.Par - 1, ParLength(End.Par - 1), End);
        // Nothing lies in front of the cell mark, so the cell is empty and the caret goes in at
        // its start.
        if (ComparePos(End, First.Start) <= 0) {
            TypingPlaceCaret(*this, First.Start);
            TypingClearSelection(*this);
            return;
        }
        Selection->SetSingleRange(First.Start.Par, First.Start.Offset, End.Par, End.Offset);
        return;
    }
    TypingPlaceCaret(*this, First.End);
    TypingClearSelection(*this);
}

void TDoc::TypeText(const AnsiString& Text, int32_t Flags) { TypingTextImpl(*this, AnsiToWide(Text), Flags); }

void TDoc::TypeText(const WideString& Text, int32_t Flags) { TypingTextImpl(*this, Text, Flags); }

void TDoc::InsertStreamAtCaret(const TMemory& Stream, int32_t ParBreaks, int32_t Flags) {
    PrepareSelectionForTyping();
    if (HasSelection()) {
        const TDocRange R = *Selection->GetRange(0);
        ReplaceRangeWithStream(R.Start, R.End, Stream, ParBreaks, Flags);
        return;
    }
    TypingStepOffRowEnd(*this);
    const TDocPos After = InsertStream(Stream, Caret, ParBreaks, StoryOfPar(Caret.Par), Flags);
    // Unlike typed text, a stream overtypes only with dsOvertypeStreams on, and it takes the place
    // of one character however long it is.
    if (TypingMode() == 1 && !Switch(dsVizoPaste) && Switch(dsOvertypeStreams) && After.Offset < ParLength(After.Par) - 1) {
        Caret = After;
        TDocPos Next = After;
        ++Next.Offset;
        DeleteFragment(nullptr, After, Next, Flags);
        TypingPlaceCaret(*this, After);
    }
}

// Chooses the language for typed text and, from it, the character set of its font. With
// dsKeepTypingLanguage on, the format is left as it is.
void TDoc::SetTypingLanguageAndFont(TCharFormat& Format) {
    if (Switch(dsKeepTypingLanguage)) return;
    uint16_t Language = 0;
    // The clipboard's locale (switch 45) needs the clipboard unit; without it the
    // next sources decide.
    if (Switch(dsFixedTypingLanguage) && FixedTypingLanguage) {
        Language = FixedTypingLanguage;
    } else {
        const int32_t Own = SelectionCharFormat[csLanguage];
        const uint16_t Keyboard = TypingKeyboardLanguage();
        // The selection's own language is kept while it and the keyboard both use code page 1252
        // and the layout was not switched. German text (0x0407) typed on a US layout (0x0409)
        // stays German; on a Russian layout, with code page 1251, it becomes Russian.
        const bool OwnUsable = Own != UnsetInt32 && !Switch(dsKeyboardLayoutChanged) &&
                               GetLocaleCodePage(uint32_t(Own) & 0xFFFF) == 1252 &&
                               GetLocaleCodePage(Keyboard) == 1252;
        Language = OwnUsable ? uint16_t(Own & 0xFFFF) : Keyboard;
    }
    Format[csLanguage] = ForcedLanguage ? ForcedLanguage : Language;
    Format[csFont] = TypingFontForCharset(Format[csFont], LanguageCharset(Language, Switch(dsClipboardLanguage)));
}

uint16_t TDoc::LanguageAtCaret() {
    if (SelectionCharFormat[csLanguage] != UnsetInt32) return uint16_t(SelectionCharFormat[csLanguage]);
    const TDocPos At = HasSelection() ? Selection->GetRange(0)->Start : Caret;
    return LanguageAt(At.Par, At.Offset + 1);
}

// ---------------------------------------------------------------------------
// Typing into every range of a multiple selection

void TDoc::BeginOvertypeMultiSelection() {
    // Leaves a numbered marker at the start of each range and deletes the text of the ranges. It
    // works on a copy, so that splitting into rows and cells leaves the selection itself alone.
    TPooledFragment Ranges(AcquireFragment());
    if (FragmentIsWholeCells(*Selection)) {
        TPooledFragment Rows = SplitFragmentAtRows(*Selection);
        Ranges->AssignMemory(*Rows);
        SplitFragmentAtCells(*Ranges);
        SetSwitch(dsDeleting, true);
    } else {
        Ranges->AssignMemory(*Selection);
        SetSwitch(dsDeleting, false);
    }
    if (IsFragmentEmpty(Ranges.get())) return;
    RebuildFieldIndex();
    std::vector<TField*> OldMarkers;
    for (const auto& F : Fields)
        if (F->Kind == fkBookmark && (F->NoteFlags & MarkerFlag)) OldMarkers.push_back(F.get());
    for (TField* F : OldMarkers) TSubOperation::Perform(TInsDelFieldOperation::Removal(*this, F));
    // Markers go in while the ranges still name the right offsets, before the text is deleted. A
    // mark takes no character position, so the marker of one range does not move the others. Three
    // ranges get the numbers 2, 1 and 0 in that order, each after a control character.
    for (int32_t I = Ranges->RangeCount() - 1; I >= 0; --I) {
        const TDocPos At = Ranges->GetRange(I)->Start;
        auto Marker = std::make_unique<TField>(fkBookmark);
        char Name[16];
        std::snprintf(Name, sizeof Name, "\001%d", int(I));
        Marker->CodeText = AnsiToWide(Name);
        Marker->NoteFlags = MultiSelectionMarkerFlags;
        TSubOperation::Perform(TInsDelFieldOperation::Insertion(*this, std::move(Marker), At, At));
    }
    DeleteFragment(Ranges.get(), TDocPos{}, TDocPos{}, 0);
    // Undo or redo past this point ends the typing mode.
    ReserveSubOperation();
    // Its Swap turns the switch off whichever way it is run, so the mode does not come back with
    // redo.
    AddSubOperation(std::make_unique<TDeactivate_OvertypeMulSelection_Operation>(*this));
}

void TDoc::EndOvertypeMultiSelection() {
    if (!Switch(dsOvertypeMultiSelection)) return;
    SetSwitch(dsOvertypeMultiSelection, false);
    ScheduleRepaint(0);
}

void TDoc::InsertFastNavMarks(int32_t Slot) {
    TStateSwitchGuard Marks(*this, dsFastNavMarks, true);
    TFastNavSlot& Set = FastNavSlot(Slot);
    Set.Doc = this;
    Set.Marks.clear();
    TPooledFragment Ranges(AcquireFragment());
    if (HasSelection()) Ranges->AssignMemory(*Selection);
    else Ranges->SetSingleRange(Caret.Par, Caret.Offset, Caret.Par, Caret.Offset);
    RebuildFieldIndex();
    int32_t Number = 1;
    for (int32_t I = 0; I < Ranges->RangeCount(); ++I) {
        const TDocRange R = *Ranges->GetRange(I);
        AnsiString Name;
        // Takes the first number no bookmark uses yet. Number runs on from one range to the next:
        // with __fastnav1 already there, two ranges get 2 and 3.
        for (;; ++Number) {
            char Buffer[32];
            std::snprintf(Buffer, sizeof Buffer, "__fastnav%d", int(Number));
            Name = Buffer;
            const WideString Wide = AnsiToWide(Name);
            if (std::none_of(Fields.begin(), Fields.end(),
                             [&Wide](const auto& F) { return F->Kind == fkBookmark && F->CodeText == Wide; }))
                break;
        }
        ++Number;
        auto Mark = std::make_unique<TField>(fkBookmark);
        Mark->CodeText = AnsiToWide(Name);
        Mark->NoteFlags = FastNavMarkFlags;
        // The slot keeps a bare pointer, taken before the step receives the field.
        Set.Marks.push_back(Mark.get());
        TSubOperation::Perform(TInsDelFieldOperation::Insertion(*this, std::move(Mark), R.Start, R.End));
    }
    TPostActions& Post = CurrentPostActions();
    Post.CaretAfter = Caret;
    Post.SelectionAfter->AssignMemory(*Selection);
}

} // namespace qv
