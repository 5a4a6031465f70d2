/*
 * Carries out the editing commands: typing breaks and special characters, deleting, copying and
 * pasting, duplicating, and working on fields and drop caps. The command group asks a registered
 * unit first and otherwise checks and runs the id itself, mostly by packing arguments for the
 * document's PerformEdit. Deleting helpers only leave a mark when two tables may come to touch;
 * Execute reads it after the command and does the join. Whether pasting is possible is cached in
 * the command manager and probed again after a clipboard change. InstallEditCommands has to run
 * before the group can serve commands.
 */
#include "commands/EditCommands.h"
#include "commands/EditUnits.h"

#include "commands/Command.h"
#include "document/ContentStream.h"
#include "document/Doc.h"
#include "document/EditEntry.h"
#include "document/Editing.h"
#include "document/Fields.h"
#include "document/Line.h"
#include "document/Par.h"
#include "document/PasteData.h"
#include "document/Services.h"
#include "foundation/Constants.h"
#include "foundation/DialogSupport.h"
#include "foundation/MsgBox.h"
#include "foundation/Options.h"
#include "platform/Clipboard.h"
#include "shell/ClipboardManager.h"
#include "shell/Sounds.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace qv {

namespace {

// Sound events of the editing commands.
constexpr int32_t SoundDeletion = 2300, SoundCopy = 2320, SoundPaste = 2340, SoundCut = 2360;
constexpr int32_t SoundAutoCorrect = 2200;

// Edit kinds the commands run.
constexpr uint8_t ekTypeText = 13, ekPaste = 14, ekDelete = 16, ekCopyFragment = 18,
                  ekAutoCorrect = 25, ekJoinTables = 76;

constexpr uint32_t EditSmartSpacingBit = 0x20;   // "Edit" Flags bit 5
constexpr uint32_t EditCollectPlainTextBit = 0x200;   // "Edit" Flags bit 9
// This bit and the next belong to Options.AutocorrectFlags, not to the "Edit" flags above.
// EcDuplicate clears this one for a moment while it types a helper paragraph mark.
constexpr uint16_t AutocorrectOnBit = 0x1;
constexpr uint16_t AutocorrectJoinTablesBit = 0x800;

const char* const CopyErrorMessage =
    "Error copying data to the clipboard. This error might be caused by lack of system resources.";

// Indexed by command id minus 3000, so the order is fixed: 3003 gives entry 3, code 9, and 3022
// gives entry 22, code 15. The entries from index 25 on do not fit in one byte, and
// EcTypeOneCharacter relies on that boundary.
const char16_t CommandCharacters[28] = {13,  11,  12,  9,   169, 174, 153, 160, 16,  31,  133, 151, 150, 39,
                                        145, 146, 147, 148, 171, 187, 132, 147, 15,  167, 182, 0x2003, 0x2002, 0x2005};

// True only while EcCopy works with the clipboard; other code reads it through
// ClipboardOperationRunning.
bool ClipboardOperation = false;
// Set by the delete commands; after the command the tables at the caret may be joined.
bool TableJoinMark = false;


uint8_t EcMouseMode() {
    auto& Hooks = CommandHooks();
    return Hooks.MouseMode ? Hooks.MouseMode() : 0;
}

// The check for commands without rules of their own. A missing document refuses without giving a
// reason, while selected objects refuse with reason 108.
bool EcDefaultCheck(TDoc* Doc) {
    if (!Doc) return false;
    if (SelectionHasObjects(*Doc)) {
        CommandManager().SetReason(108);
        return false;
    }
    return true;
}

// A static inside the function is built on first use, so units can be added without depending on
// the order in which global objects are initialised. The list owns the units.
std::vector<std::unique_ptr<TEditCommandUnit>>& EcUnits() {
    static std::vector<std::unique_ptr<TEditCommandUnit>> Units;
    return Units;
}

// The first unit that handles the id wins, so the order of registration decides between two that
// claim the same one. The pointer stays owned by the list and is good only until
// InstallEditCommands clears it.
TEditCommandUnit* EcUnitFor(int32_t Id) {
    for (auto& Unit : EcUnits())
        if (Unit->Handles(Id)) return Unit.get();
    return nullptr;
}

bool EcWordChar(uint8_t C) { return C >= 32 && !WordSeparators.Contains(C); }


// Position and text are copied because the edit takes pointers it may write through, and because a
// caller may pass Doc.Caret itself, which can move during the edit. The sound depends on
// dsEditCommitted, so an attempt that corrects nothing stays silent.
void EcPlayAutoCorrect(TDoc& Doc, const TDocPos& At, const WideString& Typed) {
    if (!(Options.AutocorrectFlags & AutocorrectOnBit) || !EditKindAvailable(ekAutoCorrect)) return;
    TDocPos Pos = At;
    WideString Text = Typed;
    Doc.PerformEdit(ekAutoCorrect, {&Pos, &Text});
    if (Doc.Switch(dsEditCommitted)) {
        PlayEventSound(SoundAutoCorrect);
        // The correction's sound is heard whole: the next keystroke does not cut it.
        if (SoundManager()) SoundManager()->KeepCurrentSound = true;
    }
}

// ---------------------------------------------------------------------------
// Characters and breaks

bool EcCaretAtTableStart(TDoc& Doc) {
    // True only for a bare caret at the very first position of a table. Run uses it to send
    // command 3000 to 16112 there instead of typing a paragraph end.
    if (Doc.HasSelection() || !Doc.IsTablePar(Doc.Caret.Par)) return false;
    TDocRange Table;
    Doc.GetTableRange(Doc.Caret.Par, Table);
    return SamePos(Table.Start, Doc.Caret);
}

bool EcInOneTable(TDoc& Doc) {
    return Doc.HasSelection() ? Doc.SelectionInOneTable() : Doc.IsTablePar(Doc.Caret.Par);
}

// Codes 0 (paragraph end), 1 (line break), 2 (page break) and 22 (column break).
void EcTypeBreak(TDoc& Doc, int32_t Code) {
    // A range that ends just before a table keeps the paragraph mark in front of it.
    if (Doc.HasSelection()) {
        TDocRange& Last = *Doc.Selection->GetRange(Doc.Selection->RangeCount() - 1);
        const int32_t Par = Last.End.Par;
        const int32_t Story = Doc.StoryOfPar(Par);
        if (Last.End.Offset == Doc.ParLength(Par) && !Doc.IsTablePar(Par) && Par < Doc.LastParOfStory(Story) &&
            Doc.IsTablePar(Par + 1)) {
            // ParLength counts the paragraph mark, so an end equal to it includes the mark. For
            // "abc" the length is 4, and moving the end from 4 to 3 leaves the mark out of the
            // range.
            --Last.End.Offset;
            Doc.SelectionChanged();
            Doc.Caret = Last.End;
        }
    }
    const bool PageOrColumn = Code == 2 || Code == 22;
    // This has to come before everything below, because the command may move the caret or change
    // the selection, and the paragraph start test and the noted position must use the result.
    if (PageOrColumn && EcInOneTable(Doc)) CommandManager().ExecuteCommand(16112);
    const char16_t Char = CommandCharacters[Code];
    WideString Text;
    if (PageOrColumn) {
        // A page or column break begins its own paragraph. In the middle of a paragraph a page
        // break therefore types mark, 12, mark, while at offset 0 the first mark is left out. A
        // column break has no mark after it. Several selected ranges count as not being at a
        // paragraph start.
        const bool AtParStart = Doc.HasSelection() ? Doc.HasSingleSelection() && Doc.Selection->GetRange(0)->Start.Offset == 0
                                                   : Doc.Caret.Offset == 0;
        if (!AtParStart) Text += u'\r';
    }
    Text += Char;
    if (Code == 2) Text += u'\r';
    // Only the first of several ranges stays selected for the typing. It is copied by value first,
    // since SetSingleRange rewrites the selection it is read from.
    if (Doc.Selection->RangeCount() > 1) {
        const TDocRange First = *Doc.Selection->GetRange(0);
        Doc.Selection->SetSingleRange(First.Start.Par, First.Start.Offset, First.End.Par, First.End.Offset);
        Doc.SelectionChanged();
    }
    // The place where the text will begin is noted before typing, because the edit moves the caret
    // and autocorrect needs the starting position.
    TDocPos Noted = Doc.Caret;
    const bool NotedOk = !Doc.HasSelection() || Doc.HasSingleSelection();
    if (Doc.HasSingleSelection()) Noted = Doc.Selection->GetRange(0)->Start;
    {
        // The inner block ends the guard before autocorrect runs, so the language switch covers
        // the typing alone.
        TStateSwitchGuard KeepLanguage(Doc, dsKeepTypingLanguage, true);
        int32_t Flags = isUnicodeText;
        Doc.PerformEdit(ekTypeText, {&Text, &Flags});
    }
    if (NotedOk) EcPlayAutoCorrect(Doc, Noted, Text);
}

// The character goes in through the paste edit, not the typing edit, with Data carrying the single
// code. Command 3004 passes 169 as an 8-bit code, while 3025 passes 0x2003, which is marked as not
// 8-bit. Autocorrect is tried only when no selection remains after the edit.
void EcTypeOneCharacter(TDoc& Doc, int32_t Code) {
    TPasteData Data;
    Data.Kind = 3;
    Data.Command = pcPaste;
    Data.Char = CommandCharacters[Code];
    Data.CharIs8Bit = Code >= 25 ? 0 : 1;
    Doc.PerformEdit(ekPaste, {&Data});
    if (!Doc.HasSelection()) EcPlayAutoCorrect(Doc, Doc.Caret, WideString(1, CommandCharacters[Code]));
}

// The text is three bytes: 12, 0 and the kind, so command 3082 types 12, 0, 2. They are appended
// one at a time because a zero inside a string literal would end it early. The flags stay 0 since
// this is a byte string and not Unicode text.
void EcSectionBreak(TDoc& Doc, int32_t Kind) {
    if (EcInOneTable(Doc)) CommandManager().ExecuteCommand(16112);
    AnsiString Text;
    Text += char(12);
    Text += char(0);
    Text += char(Kind);
    TStateSwitchGuard KeepLanguage(Doc, dsKeepTypingLanguage, true);
    int32_t Flags = 0;
    Doc.PerformEdit(ekTypeText, {&Text, &Flags});
}

// ---------------------------------------------------------------------------
// Deleting

void EcDeleteBetween(TDoc& Doc, const TDocPos& Start, const TDocPos& End, int32_t Flags) {
    // An empty or reversed range ends here, without an edit or a sound. Command 3300 with the
    // caret already at the start of its line arrives this way, both positions being equal.
    if (ComparePos(Start, End) >= 0) return;
    TDocPos A = Start, B = End;
    Doc.PerformEdit(ekDelete, {nullptr, &A, &B, &Flags});
    PlayEventSound(SoundDeletion);
}

// Deletes the one character from Start, forward or backward from the caret.
void EcDeleteOneCharacter(TDoc& Doc, const TDocPos& Start, int32_t Flags) {
    TDocPos End = Start;
    ++End.Offset;
    // The code is read before the edit, as the character is gone afterwards. A position outside
    // the text gives 0, which is no word character, so the misspelling update is then skipped.
    const uint8_t Code = Doc.Par(Start.Par) && Start.Offset < Doc.ParLength(Start.Par)
                             ? Doc.Par(Start.Par)->CharAt(Start.Offset)
                             : uint8_t(0);
    // Start may be a reference to Doc.Caret, which the edit can move, so the edit gets its own
    // copy.
    TDocPos A = Start;
    Doc.PerformEdit(ekDelete, {nullptr, &A, &End, &Flags});
    if (Doc.Switch(dsEditCommitted) && EcWordChar(Code)) Doc.UpdateMisspeltWordAtCaret(true);
    PlayEventSound(SoundDeletion);
}

// True for an ordinary paragraph with a table directly above and below in the same story. The
// story limits are tested first, so the neighbours looked up really belong to that story.
bool EcTableJoinCandidate(TDoc& Doc, int32_t Par) {
    const int32_t Story = Doc.StoryOfPar(Par);
    return Par > Doc.FirstParOfStory(Story) && Par < Doc.LastParOfStory(Story) && Doc.IsTablePar(Par - 1) &&
           Doc.IsTablePar(Par + 1) && !Doc.IsTablePar(Par);
}

// Deletes forward. A selection or selected objects go to DeleteSelection; otherwise one character
// goes at the caret, unless that would touch the end of a note's text or the last mark of the
// story.
void EcDelete(TDoc& Doc) {
    if (Doc.HasSelection() || SelectionHasObjects(Doc)) {
        DeleteSelection(true);
        return;
    }
    if (Doc.IsNoteTextEnd(Doc.Caret)) {
        ShowInfoBox(NoteMarkMessage);
        return;
    }
    // A length of 1 or less means the paragraph holds nothing but its mark. Removing it lets the
    // tables above and below touch, so the mark is set now, and Execute checks the real outcome
    // before joining.
    if (Doc.Caret.Offset == 0 && Doc.ParLength(Doc.Caret.Par) <= 1 && EcTableJoinCandidate(Doc, Doc.Caret.Par))
        TableJoinMark = true;
    if (Doc.Caret.Offset >= Doc.ParLength(Doc.Caret.Par)) return;
    // The last paragraph mark of a story stays.
    if (Doc.Caret.Offset == Doc.ParLength(Doc.Caret.Par) - 1 &&
        Doc.Caret.Par == Doc.LastParOfStory(Doc.StoryOfPar(Doc.Caret.Par)))
        return;
    EcDeleteOneCharacter(Doc, Doc.Caret, dfAllowFinalMark);
}

// Deletes backward. Whole selected cells go to command 16150 and other selections to
// DeleteSelection. A bare caret at the first position of its story has nothing before it and does
// nothing.
void EcBackspace(TDoc& Doc) {
    if (Doc.HasSelection()) {
        if (Doc.FragmentIsWholeCells(*Doc.Selection)) CommandManager().ExecuteCommand(16150);
        else DeleteSelection(false);
        return;
    }
    const TDocPos Caret = Doc.Caret;
    const int32_t Story = Doc.StoryOfPar(Caret.Par);
    if (Caret.Offset == 0 && Caret.Par <= Doc.FirstParOfStory(Story)) return;
    TDocPos Start = Caret;
    // At offset 0 the character before the caret is the previous paragraph's mark, which sits at
    // length minus one. If that paragraph is "abc", with length 4, the deletion starts at offset 3
    // and joins the two paragraphs.
    if (Caret.Offset > 0) --Start.Offset;
    else MakePos(Caret.Par - 1, Doc.ParLength(Caret.Par - 1) - 1, Start);
    if (Doc.IsNoteTextEnd(Start)) {
        ShowInfoBox(NoteMarkMessage);
        return;
    }
    // The mirror of the case in EcDelete: the caret stands at the start of a table, above it is an
    // empty paragraph, and above that another table. The lower limit of 2 keeps the lookup two
    // paragraphs up inside the document.
    if (Caret.Offset == 0 && Doc.IsTablePar(Caret.Par) && Caret.Par >= 2 && !Doc.IsTablePar(Caret.Par - 1) &&
        Doc.ParLength(Caret.Par - 1) <= 1 && Doc.IsTablePar(Caret.Par - 2)) {
        TDocRange Table;
        Doc.GetTableRange(Caret.Par, Table);
        if (SamePos(Table.Start, Caret)) TableJoinMark = true;
    }
    EcDeleteOneCharacter(Doc, Start, dfCarryListFormat);
}

// The laid-out line that holds the position: its start offset and length.
void EcLineAt(TDoc& Doc, const TDocPos& Pos, int32_t& Start, int32_t& Length) {
    // Lines exist only after layout, so it is ensured first. Each line covers its start but not
    // its end: where one line ends at 30 and the next begins there, offset 30 belongs to the next.
    // If no line holds the position, the whole paragraph is the answer.
    Doc.EnsureParLaidOut(Pos.Par);
    Start = 0;
    Length = Doc.ParLength(Pos.Par);
    const TPar* Par = Doc.Par(Pos.Par);
    if (!Par) return;
    for (const TLine* Line : Par->Lines)
        if (Line && Pos.Offset >= Line->StartOffset && Pos.Offset < Line->StartOffset + Line->Length) {
            Start = Line->StartOffset;
            Length = Line->Length;
            return;
        }
}

// With no selection, or with several ranges, the caret counts; only a single range gives its own
// start.
TDocPos EcPosition(TDoc& Doc) { return Doc.HasSingleSelection() ? Doc.Selection->GetRange(0)->Start : Doc.Caret; }

int32_t EcSmartSpaceFlag() { return (EditFlagsOption() & EditSmartSpacingBit) ? isSmartSpacing : 0; }

void EcDeleteLinePart(TDoc& Doc, int32_t Id) {
    const TDocPos Pos = EcPosition(Doc);
    int32_t Start = 0, Length = 0;
    EcLineAt(Doc, Pos, Start, Length);
    const int32_t ParLength = Doc.ParLength(Pos.Par);
    int32_t End = Start + Length;
    const bool LastLine = End >= ParLength;
    const uint8_t LastCode = End > 0 && End <= ParLength ? Doc.Par(Pos.Par)->CharAt(End - 1) : uint8_t(0);
    TDocPos A, B;
    switch (Id) {
    case 3280:   // the whole line; the paragraph's own mark stays when the line holds it
        if (LastLine) End = std::min(End, ParLength - 1);
        MakePos(Pos.Par, Start, A);
        MakePos(Pos.Par, End, B);
        break;
    case 3300:
        MakePos(Pos.Par, Start, A);
        B = Pos;
        break;
    default:   // 3320
        if (LastLine || LastCode == tcLineBreak) --End;
        A = Pos;
        // With the caret on the line break or the paragraph mark nothing is left to delete. The
        // maximum keeps the end from falling before the start, and EcDeleteBetween then ignores
        // the empty range.
        MakePos(Pos.Par, std::max(End, Pos.Offset), B);
        break;
    }
    const TDocPos Caret = Doc.Caret;
    EcDeleteBetween(Doc, A, B, dfAllowFinalMark);
    // After a whole line has gone, the caret returns to its old offset in the paragraph, but no
    // further than the mark. An old offset of 25 in a paragraph now 12 long becomes 11.
    if (Id == 3280 && Doc.Par(Caret.Par)) Doc.Caret.Offset = std::min(Caret.Offset, Doc.ParLength(Caret.Par) - 1);
}

// ---------------------------------------------------------------------------
// Clipboard

bool EcCopy(TDoc& Doc, bool Cut) {
    ClipboardOperation = true;
    // Recorded before the copy because a cut reads it again below to choose how the selection is
    // deleted.
    CommandManager().SelectionTableKind = TableSelectionKindOf(Doc);
    TClipboardManager& Manager = ClipboardManager();
    bool Copied = false;
    try {
        if (Manager.Open(10000)) Copied = Manager.CopySelection(Doc);
    } catch (const std::exception&) {
        Copied = false;
    }
    // Reached whether the clipboard could be opened or not, and also after a caught exception, so
    // the flag below is cleared on all those paths.
    Manager.Close();
    ClipboardOperation = false;
    if (!Cut) {
        if (Copied && !Manager.VizoCollectsClipboard) PlayEventSound(SoundCopy);
        if (!Copied) ShowMessageBox(CopyErrorMessage, mkError, mbsOK);
        RequestUIUpdate();
        return Copied;
    }
    // The text goes only when it is safely on the clipboard.
    if (!Copied) {
        ShowMessageBox(CopyErrorMessage, mkError, mbsOK);
        return false;
    }
    // Table kinds 1 to 3 are removed by command 16150, everything else as ordinary text.
    // DeleteSelection may refuse, as at a note mark, and then the selection is still there and the
    // cut sound stays silent.
    const uint8_t Kind = CommandManager().SelectionTableKind;
    if (Kind >= 1 && Kind <= 3) CommandManager().ExecuteCommand(16150);
    else DeleteSelection(true);
    if (!Doc.HasSelection()) PlayEventSound(SoundCut);
    return true;
}

// A selection is enough unless it covers nothing but row ends, which gives reason 8. Without one,
// selected objects or shapes will do; otherwise the reason is 7.
bool EcCopyCheck(TDoc& Doc) {
    if (Doc.HasSelection()) {
        if (Doc.SelectionOnRowEndsOnly()) {
            CommandManager().SetReason(8);
            return false;
        }
        return true;
    }
    if (!SelectionHasObjects(Doc) && Doc.ShapeSelection.empty()) {
        CommandManager().SetReason(7);
        return false;
    }
    return true;
}

bool EcPasteCheck(TDoc& Doc, int32_t Id) {
    TCommandManager& M = CommandManager();
    if (Doc.HasSelection() && Doc.SelectionOnRowEndsOnly()) {
        M.SetReason(8);
        return false;
    }
    TClipboardManager& Clip = ClipboardManager();
    // Opening the clipboard on each check would be costly, so the answer is kept in the command
    // manager. Bit 0 of StateFlags says it is out of date; the change handler set up in
    // InstallEditCommands raises it.
    if (M.StateFlags & 1) {
        const bool Opened = Clip.Open(0);
        M.ClipboardHasData = Opened && Clip.CanPaste();
        M.ClipboardTableKind = 255;
        if (Opened) {
            // The bit is cleared only once the clipboard could be opened. If another program holds
            // it, the bit stays set and an update is requested, so a later check tries again.
            M.StateFlags &= ~1u;
            if (const std::string* Kind = Clip.GetFormatData(Clip.TableSelectionTypeFormat); Kind && !Kind->empty())
                M.ClipboardTableKind = uint8_t((*Kind)[0]);
        } else {
            RequestUIUpdate();
        }
        Clip.Close();
    }
    const bool Further = Clip.FurtherPasteSource && Clip.FurtherPasteSource();
    if (!M.ClipboardHasData && !Clip.DataObject && !Further) {
        M.SetReason(9);
        return false;
    }
    if (Id == 3360 || Id == 3380 || Id == 3400) return true;
    // The remaining ids, 3381 to 3384, paste table parts. They need a table kind on the clipboard,
    // where 255 stands for none, and a bare caret inside a table. This refusal sets no reason.
    if (M.ClipboardTableKind == 255 || Doc.HasSelection() || !Doc.IsTablePar(Doc.Caret.Par)) return false;
    // Tables of the document model are never nested in one another, so whole
    // columns or a whole table can always be added as columns.
    if (Id == 3382) return M.ClipboardTableKind == 1 || M.ClipboardTableKind == 3;
    return true;
}

// Command 3400 pastes as pcPaste in the format picked in its dialog. The other ids are passed on
// as the paste command themselves, with format 0.
void EcPaste(TDoc& Doc, int32_t Id, int32_t Format) {
    TPasteData Data;
    Data.Kind = 0;
    Data.Command = Id == 3400 ? pcPaste : Id;
    Data.Format = Format;
    // A drop on a document window pastes the dropped data, not the clipboard's.
    Data.DropSource = ClipboardManager().DataObject;
    Doc.PerformEdit(ekPaste, {&Data});
    PlayEventSound(SoundPaste);
}

// ---------------------------------------------------------------------------
// Duplicate and formatting

void EcDuplicate(TDoc& Doc) {
    // Works on a clone because the selection is cleared and moved on the way. The copy is placed
    // right behind the source's last range.
    TPooledFragment Source(CloneFragment(*Doc.Selection));
    Doc.NormalizeFragment(*Source);
    int32_t Flags = 2;
    if (Source->RangeCount() == 1 && (EditFlagsOption() & EditSmartSpacingBit) && Doc.FragmentIsWholeWords(*Source))
        Flags |= isSmartSpacing;
    // A range that ends with its paragraph where no paragraph of the same kind
    // follows (the story ends, or a table begins) gets a paragraph end to copy in
    // front of; the spare mark goes again afterwards.
    bool TypedEnd = false;
    // The untouched positions are kept so that the source text can be selected again at the end.
    const TDocRange Original = *Source->GetRange(0);
    if (Source->RangeCount() == 1) {
        // A range that ends at offset 0 of a later paragraph really ends with the paragraph
        // before. From paragraph 3 to offset 0 of paragraph 5, Par is 4 and the range counts as
        // ending with its paragraph.
        const int32_t Par = Original.End.Offset == 0 && Original.End.Par > Original.Start.Par ? Original.End.Par - 1
                                                                                                 : Original.End.Par;
        const bool AtParEnd = Par != Original.End.Par || Original.End.Offset >= Doc.ParLength(Par);
        const int32_t Story = Doc.StoryOfPar(Par);
        const bool LastOfStory = Par >= Doc.LastParOfStory(Story);
        // The first half picks the ends that need help: the first or last paragraph of a story, or
        // text in front of a table. The second half leaves out a table paragraph followed by
        // another table paragraph, unless the story ends there.
        if (AtParEnd && (Par == Doc.FirstParOfStory(Story) || LastOfStory || (!Doc.IsTablePar(Par) && Doc.IsTablePar(Par + 1))) &&
            (LastOfStory || !Doc.IsTablePar(Par + 1) || !Doc.IsTablePar(Par))) {
            TDocPos End;
            // Typing in front of the existing mark splits off an empty paragraph behind the text.
            // "abc" with length 4 gets the new mark at offset 3, keeps its length, and is followed
            // by a paragraph of length 1.
            MakePos(Par, Doc.ParLength(Par) - 1, End);
            Doc.ClearSelection(0);
            Doc.Caret = End;
            Doc.UpdateTypingFormats(End, true);
            // Autocorrect is a program-wide option, so it is put back on the normal path and also
            // when the edit throws. Left on, the typed mark could set off a correction of the
            // user's text.
            const uint16_t SavedAutocorrect = Options.AutocorrectFlags;
            Options.AutocorrectFlags = uint16_t(SavedAutocorrect & ~AutocorrectOnBit);
            WideString Mark(1, u'\r');
            int32_t TypeFlags = isUnicodeText;
            Doc.NextOperationName = 13;
            try {
                Doc.PerformEdit(ekTypeText, {&Mark, &TypeFlags});
            } catch (...) {
                Options.AutocorrectFlags = SavedAutocorrect;
                throw;
            }
            Options.AutocorrectFlags = SavedAutocorrect;
            TypedEnd = Doc.Switch(dsEditCommitted);
        }
    }
    TDocPos Target = Source->GetRange(Source->RangeCount() - 1)->End;
    // The end of a paragraph, past its mark, is the same place as the start of the next one, and
    // the copy goes there. In the last paragraph of the document there is no next one, so the
    // target stays.
    if (Target.Offset >= Doc.ParLength(Target.Par) && Target.Par + 1 < Doc.ParCount()) MakePos(Target.Par + 1, 0, Target);
    TDocPos None;
    if (!TypedEnd) {
        Doc.PerformEdit(ekCopyFragment, {Source.get(), &None, &None, &Target, &Flags});
        return;
    }
    const int32_t ParsBefore = Doc.ParCount();
    Doc.PerformChainedEdit(ekCopyFragment, {Source.get(), &None, &None, &Target, &Flags});
    // The empty paragraph stood at the target and was pushed down by as many paragraphs as the
    // copy added. With the target in paragraph 5 and one paragraph added, it is now 6. The length
    // test makes sure only an empty one is removed.
    const int32_t Spare = Target.Par + (Doc.ParCount() - ParsBefore);
    if (Spare > 0 && Spare < Doc.ParCount() && Doc.ParLength(Spare) <= 1) {
        // The copy ends with its own paragraph mark; the empty paragraph of the
        // typed end joins it again.
        TDocPos A, B;
        MakePos(Spare - 1, Doc.ParLength(Spare - 1) - 1, A);
        MakePos(Spare - 1, Doc.ParLength(Spare - 1), B);
        int32_t DeleteFlags = dfAllowFinalMark;
        Doc.PerformChainedEdit(ekDelete, {nullptr, &A, &B, &DeleteFlags});
    }
    Doc.Selection->SetSingleRange(Original.Start.Par, Original.Start.Offset, Original.End.Par, Original.End.Offset);
    Doc.SelectionChanged();
}

// ---------------------------------------------------------------------------
// Fields and drop caps

// The computed fields at the selection, or the innermost one at the caret (its
// end included when nothing else is found).
std::vector<TField*> EcFieldsAtSelection(TDoc& Doc) {
    std::vector<TField*> List;
    // The index is rebuilt first so that the searches below see the current fields. With a
    // selection the result is final even when it is empty; the caret is not tried then.
    Doc.RebuildFieldIndex();
    if (Doc.HasSelection()) {
        for (int32_t I = 0; I < Doc.Selection->RangeCount(); ++I)
            Doc.CollectFieldsInFragment(nullptr, *Doc.Selection->GetRange(I), List, 255, fkField);
        return List;
    }
    TField* F = Doc.FindFieldAt(Doc.Caret, nullptr, 255, fkField);
    if (!F) {
        TStateSwitchGuard EndInside(Doc, dsFieldEndsInside, true);
        F = Doc.FindFieldAt(Doc.Caret, nullptr, 255, fkField);
    }
    if (F) List.push_back(F);
    return List;
}

// Type 255 stands for no choice, and both it and a cancelled dialog leave the document alone. The
// dialog starts with a single empty code.
void EcInsertField(TDoc& Doc) {
    auto& Choose = EditCommandServices().ChooseFieldCode;
    uint8_t Type = 255;
    std::vector<std::u16string> Codes(1);
    if (!Choose || !Choose(Doc, Type, Codes) || Codes.empty() || Type == 255) return;
    // Date and time fields take the language at the caret for their result.
    if (DateTimeTypes().Has(Type)) {
        const uint16_t SavedFixed = Doc.FixedTypingLanguage;
        // The caret's language is read before the switch turns the fixed language on. The old
        // value comes back even when the edit throws, so later typing is not left in this
        // language.
        Doc.FixedTypingLanguage = Doc.LanguageAtCaret();
        TStateSwitchGuard Fixed(Doc, dsFixedTypingLanguage, true);
        try {
            Doc.PerformEdit(40, {&Type, &Codes[0]});
        } catch (...) {
            Doc.FixedTypingLanguage = SavedFixed;
            throw;
        }
        Doc.FixedTypingLanguage = SavedFixed;
        return;
    }
    Doc.PerformEdit(40, {&Type, &Codes[0]});
}

// Modify Properties: the Field dialog on the fields at the selection; each field
// then takes the chosen type and its own new code, all in one undo.
void EcModifyFieldProperties(TDoc& Doc) {
    auto& Choose = EditCommandServices().ChooseFieldCode;
    const std::vector<TField*> Fields = EcFieldsAtSelection(Doc);
    if (!Choose || Fields.empty()) return;
    uint8_t Type = Fields.front()->FieldType;
    std::vector<std::u16string> Codes;
    for (TField* F : Fields) Codes.push_back(F->CodeText);
    // Codes are matched to fields by index, so a list of another length cannot be applied and is
    // dropped. The dialog was opened with the first field's type and the codes of all.
    if (!Choose(Doc, Type, Codes) || Codes.size() != Fields.size()) return;
    for (size_t I = 0; I < Fields.size(); ++I) {
        std::vector<TField*> One{Fields[I]};
        Doc.NextOperationName = 47;
        if (I == 0) Doc.PerformEdit(50, {&One, &Type, &Codes[I]});
        else Doc.PerformChainedEdit(50, {&One, &Type, &Codes[I]});
    }
}

// Insert Drop Cap: the dialog on the last settings; position none removes the
// drop caps of the selection.
// 5353-5355: the fragments highlighted in the Selection pane become the
// selection, then are deleted, copied (the selection comes back) or shown.
void EcLockedFragmentCommand(TDoc& Doc, int32_t Id) {
    TCommandManager& M = CommandManager();
    if (Id == 5355 && Doc.EditedHeaderFooter && M.IsEnabled(7200)) M.ExecuteCommand(7200);
    const auto& Highlighted = EditCommandServices().SelectedLockedRanges;
    const std::vector<TField*> Fields = Highlighted ? Highlighted(Doc) : std::vector<TField*>{};
    if (Fields.empty()) return;
    // A copy of the user's selection, needed by 5354 to put it back. The selection itself is
    // rebuilt from the highlighted fields, so that ordinary commands can then act on it.
    TPooledFragment Kept = AcquirePooledFragment();
    Kept->AssignMemory(*Doc.Selection);
    {
        TStateSwitchGuard Quiet(Doc, dsNoSelectionRepaint, true);
        Doc.Selection->Clear();
        for (TField* F : Fields) Doc.Selection->InsertRange(Doc.Selection->RangeCount(), F->Range);
        Doc.NormalizeSelection();
        Doc.SelectionChanged();
    }
    const auto& Focus = EditUnitServices().FocusDocWindow;
    switch (Id) {
    case 5353:
        // This is the group's own backspace command, which deletes the selection just built. The
        // kept selection is not restored, as its positions may no longer fit the shortened text.
        M.ExecuteCommand(3220);
        if (Focus) Focus(Doc);
        break;
    case 5354:
        M.ExecuteCommand(cmCopy);
        Doc.Selection->AssignMemory(*Kept);
        Doc.SelectionChanged();
        break;
    case 5355: {
        {
            TStateSwitchGuard ViewChanging(Doc, dsViewChanging, true);
            TStateSwitchGuard KeepView(Doc, dsKeepView, true);
            Doc.Caret = Doc.Selection->GetRange(0)->Start;
        }
        Doc.ScrollCaretIntoView(1);
        Doc.Repaint();
        if (Focus) Focus(Doc);
        break;
    }
    default: break;
    }
    if (Id != 5353) RequestUIUpdate();
}

void EcInsertDropCap(TDoc& Doc) {
    auto& Run = EditCommandServices().RunDropCapDialog;
    if (!Run) return;
    auto& Stored = Options.Internal.DropCapProps;
    // The dialog works on copies, so cancelling leaves the stored settings as they were. Accepting
    // stores them even when the choice is to remove the drop caps, which is a first setting of 0.
    uint8_t Settings[4] = {Stored[0], Stored[1], Stored[2], Stored[3]};
    std::string Font = Options.Internal.DropCapFont;
    if (!Run(Settings, Font)) return;
    std::copy(Settings, Settings + 4, Stored.begin());
    Options.Internal.DropCapFont = Font;
    if (Settings[0] == 0) {
        Doc.PerformEdit(86, {nullptr, nullptr, nullptr});
        return;
    }
    AnsiString Face = Font;
    Doc.PerformEdit(86, {nullptr, Settings, Font.empty() ? nullptr : &Face});
}

// The first selected paragraph can take a drop cap: it begins with a character
// (or a Unicode item) rather than a space or special code.
bool EcFirstParTakesDropCap(TDoc& Doc) {
    const int32_t P = Doc.HasSelection() ? Doc.Selection->GetRange(0)->Start.Par : Doc.Caret.Par;
    const TPar* Par = Doc.Par(P);
    if (!Par || Par->Text.Size < 1) return false;
    const uint8_t C = Par->CharAt(0);
    return C == 17 || C > 32;
}

// The order decides which reason the user sees when several apply. SelDropCaps is read only after
// CollectSelectionFields has run. An existing drop cap is enough by itself, so it can be changed
// or removed even where the paragraph could not take a new one.
bool EcDropCapCheck(TDoc& Doc) {
    TCommandManager& M = CommandManager();
    const int32_t P = Doc.HasSelection() ? Doc.Selection->GetRange(0)->Start.Par : Doc.Caret.Par;
    if (Doc.EditedHeaderFooter) return M.SetReason(24), false;
    if (Doc.IsTablePar(P)) return M.SetReason(13), false;
    if (Doc.SelectionInNotes()) return M.SetReason(14), false;
    Doc.CollectSelectionFields(255);
    if (Doc.SelDropCaps.empty() && !EcFirstParTakesDropCap(Doc)) return M.SetReason(111), false;
    if (SelectionHasObjects(Doc)) return M.SetReason(108), false;
    return true;
}

// ---------------------------------------------------------------------------

class TEditInsertGroup : public TCommandGroup {
public:
    bool IsEnabled(int32_t Id) override;
    void Execute(int32_t Id) override;

private:
    // The document may be null: units and the two option switches 3485 and 3486 are served before
    // one is needed.
    void Run(TDoc* Doc, int32_t Id);
};

// The ids this group runs itself; the others of its range belong to parts of the
// program that are not built yet and stay disabled with that reason.
bool EcHasBody(int32_t Id) {
    // A command added to Run needs its id here too, or IsEnabled refuses it before reaching its
    // own check. Ids handled by a unit need no entry, since the units are asked first.
    if ((Id >= 3000 && Id <= 3027) || (Id >= 3080 && Id <= 3083) || (Id >= 3380 && Id <= 3384)) return true;
    switch (Id) {
    case 3200: case 3220: case 3240: case 3260: case 3280: case 3300: case 3320: case 3340: case 3360: case 3400:
    case 3420: case 3440: case 3445: case 3460: case 3480: case 3485: case 3486: case 3500: case 3510: case 3511:
    case 3370:   // the holder of the paste options in the Edit menu
    case 5000:                         // Update Fields
    case 3595: case 3630: case 4930:   // drop cap, insert field, field properties
    case 5352: case 5353: case 5354: case 5355:   // the locked fragments of the Selection pane
        return true;
    default: return false;
    }
}

// A unit's answer is final. After it come the ids without a body, then those that work without a
// document, and last the checks of each command. A refusal need not carry a reason: a missing
// document gives none.
bool TEditInsertGroup::IsEnabled(int32_t Id) {
    if (TEditCommandUnit* Unit = EcUnitFor(Id)) return Unit->IsEnabled(CurrentDoc(), Id);
    if (!EcHasBody(Id)) {
        CommandManager().SetReason(drNotAvailableYet);
        return false;
    }
    switch (Id) {
    case 3370: case 3485: case 3486: case 4227: case 4548: case 5105: case 5215: return true;
    default: break;
    }
    if (Id >= 4230 && Id <= 4242) return true;
    TDoc* Doc = CurrentDoc();
    if (!Doc) return false;
    TCommandManager& M = CommandManager();
    switch (Id) {
    case 3200: case 3640: case 3641: case 3740: return true;
    // Page, column and section breaks are refused in a header or footer and in notes. Paragraph
    // ends and line breaks, 3000 and 3001, take the default check and stay allowed there.
    case 3002: case 3022: case 3080: case 3081: case 3082: case 3083:
        if (Doc->EditedHeaderFooter) {
            M.SetReason(24);
            return false;
        }
        if (Doc->SelectionInNotes()) {
            M.SetReason(25);
            return false;
        }
        return EcDefaultCheck(Doc);
    case 3340: case 3420: return EcCopyCheck(*Doc);
    case 3595:
        // The document's own refusals come first; then whether the dialog is there.
        if (!EcDropCapCheck(*Doc)) return false;
        if (!EditCommandServices().RunDropCapDialog) {
            M.SetReason(drNotAvailableYet);
            return false;
        }
        return true;
    case 5352: case 5353: case 5354: case 5355: {
        // Releasing and deleting are refused while a header or footer is edited. Showing a
        // fragment, 5355, stays available because its command first runs 7200 in that case.
        if ((Id == 5352 || Id == 5353) && Doc->EditedHeaderFooter) {
            M.SetReason(24);
            return false;
        }
        Doc->RebuildFieldIndex();
        if (Doc->LockedRanges.empty()) {
            M.SetReason(100);
            return false;
        }
        auto& Highlighted = EditCommandServices().SelectedLockedRanges;
        if (!Highlighted || Highlighted(*Doc).empty()) {
            M.SetReason(101);
            return false;
        }
        return true;
    }
    case 3630:
        if (!EditCommandServices().ChooseFieldCode) {
            M.SetReason(drNotAvailableYet);
            return false;
        }
        return EcDefaultCheck(Doc);
    case 4930:
        if (!EditCommandServices().ChooseFieldCode) {
            M.SetReason(drNotAvailableYet);
            return false;
        }
        return !EcFieldsAtSelection(*Doc).empty();
    case 3400:
        if (!EditCommandServices().RunPasteSpecialDialog) {
            M.SetReason(drNotAvailableYet);
            return false;
        }
        return EcPasteCheck(*Doc, Id);
    case 3360: case 3380: case 3381: case 3382: case 3383: case 3384: return EcPasteCheck(*Doc, Id);
    case 3440: case 3445: case 3460: case 3480:
        // The same hook answers both questions: false as its last argument asks whether the
        // command is available, and true, passed by Run, carries it out.
        if (auto& Bank = EditCommandServices().VizoBankCommand) return Bank(Doc, Id, false);
        M.SetReason(Id != 3460 && Doc->FileState.VizoBank ? 19 : 20);
        return false;
    case 3500:
        if (SelectionHasObjects(*Doc)) {
            M.SetReason(108);
            return false;
        }
        if (!Doc->HasSelection()) {
            M.SetReason(7);
            return false;
        }
        if (SelectionEndsOnNoteMark(*Doc)) {
            M.SetReason(16);
            return false;
        }
        if (Doc->SelectionOnRowEndsOnly()) {
            M.SetReason(8);
            return false;
        }
        return true;
    case 3510: case 3511:
        // Both halves run through the paragraph and font groups.
        if (M.GroupMissingFor(9020) || M.GroupMissingFor(12020)) {
            M.SetReason(drNotAvailableYet);
            return false;
        }
        if (EcMouseMode() == 2) {
            M.SetReason(23);
            return false;
        }
        if (SelectionHasObjects(*Doc)) {
            M.SetReason(108);
            return false;
        }
        // The command runs 9040 and 12040 one after the other, so it is worth offering as soon as
        // either of them is enabled.
        if (Id == 3511 && !M.IsEnabled(9040) && !M.IsEnabled(12040)) {
            M.SetReason(78);
            return false;
        }
        return true;
    default: return EcDefaultCheck(Doc);
    }
}

// Wraps each command with the table join. The mark is cleared before and after, so one left by an
// earlier command cannot cause a join now.
void TEditInsertGroup::Execute(int32_t Id) {
    TDoc* Doc = CurrentDoc();
    if (Doc) Doc->AccumulateEditTime();
    TableJoinMark = false;
    Run(Doc, Id);
    // The document is fetched again because the command may have changed which one is current, or
    // left none.
    Doc = CurrentDoc();
    if (TableJoinMark && Doc && (Options.AutocorrectFlags & AutocorrectJoinTablesBit) && !Doc->HasSelection() &&
        Doc->Caret.Offset == 0 && Doc->IsTablePar(Doc->Caret.Par) && Doc->Caret.Par > 0 &&
        Doc->IsTablePar(Doc->Caret.Par - 1) && EditKindAvailable(ekJoinTables)) {
        TDocRange Table;
        Doc->GetTableRange(Doc->Caret.Par, Table);
        // Two table paragraphs in a row may simply belong to one table. Only when the caret stands
        // at the start of its own table is the paragraph above the end of another one, and the two
        // can be joined.
        if (SamePos(Table.Start, Doc->Caret)) {
            int32_t Par = Doc->Caret.Par;
            Doc->PerformEdit(ekJoinTables, {&Par});
        }
    }
    TableJoinMark = false;
}

void TEditInsertGroup::Run(TDoc* Doc, int32_t Id) {
    if (TEditCommandUnit* Unit = EcUnitFor(Id)) {
        Unit->Execute(Doc, Id);
        return;
    }
    if (Id == 3485) {
        ClipboardManager().VizoCollectsClipboard = !ClipboardManager().VizoCollectsClipboard;
        RequestUIUpdate();
        return;
    }
    if (Id == 3486) {
        SetEditFlagsOption(EditFlagsOption() ^ EditCollectPlainTextBit);
        RequestUIUpdate();
        return;
    }
    if (!Doc) return;
    if (Id == 3000 && EcCaretAtTableStart(*Doc)) {
        CommandManager().ExecuteCommand(16112);
        return;
    }
    // Must be tested before the range below, which also contains 3022. Otherwise a column break
    // would be pasted as a plain character, without the handling of tables and paragraph starts.
    if (Id == 3000 || Id == 3001 || Id == 3002 || Id == 3022) {
        EcTypeBreak(*Doc, Id - 3000);
        return;
    }
    if (Id >= 3003 && Id <= 3027) {
        EcTypeOneCharacter(*Doc, Id - 3000);
        return;
    }
    if (Id >= 3080 && Id <= 3083) {
        EcSectionBreak(*Doc, Id - 3080);
        return;
    }
    switch (Id) {
    case 3440: case 3445: case 3460: case 3480:
        if (auto& Bank = EditCommandServices().VizoBankCommand) Bank(Doc, Id, true);
        break;
    case 3200: EcDelete(*Doc); break;
    case 3220: EcBackspace(*Doc); break;
    case 3240: {
        // The position is taken first, while the selection still exists. The caret then goes to
        // the selection's start, and the word before it is deleted, not the selected text.
        const TDocPos Pos = EcPosition(*Doc);
        if (Doc->HasSelection()) Doc->CaretToSelectionStart();
        const TDocPos Start = Doc->PrevWordStart(Pos);
        EcDeleteBetween(*Doc, Start, Pos, EcSmartSpaceFlag());
        break;
    }
    case 3260: {
        const TDocPos Pos = EcPosition(*Doc);
        EcDeleteBetween(*Doc, Pos, Doc->NextWordStart(Pos), dfAllowFinalMark | EcSmartSpaceFlag());
        break;
    }
    case 3280: case 3300: case 3320: EcDeleteLinePart(*Doc, Id); break;
    case 3340: EcCopy(*Doc, false); break;
    case 3420: EcCopy(*Doc, true); break;
    case 3360: case 3380: case 3381: case 3382: case 3383: case 3384: EcPaste(*Doc, Id, 0); break;
    case 3400: {
        int32_t Format = 0;
        auto& Dialog = EditCommandServices().RunPasteSpecialDialog;
        // A cancelled dialog returns false, and nothing is pasted.
        if (Dialog && Dialog(Format)) EcPaste(*Doc, Id, Format);
        break;
    }
    case 3500: EcDuplicate(*Doc); break;
    case 5000: {
        // The selected ranges, or the whole text with its notes (headers and
        // footers show each page's own values when the page is laid out).
        if (Doc->HasSelection()) {
            TPooledFragment Ranges(CloneFragment(*Doc->Selection));
            Doc->UpdateFieldsInRange(Ranges.get(), *Ranges->GetRange(0));
        } else {
            // The last paragraph of the endnotes is the end of the range, so it runs from the
            // first character of paragraph 0 through the main text and the notes.
            const int32_t Last = Doc->LastParOfStory(stEndnotes);
            TDocRange All;
            RangeFromOffsets(0, 0, Last, Doc->ParLength(Last), All);
            Doc->UpdateFieldsInRange(nullptr, All);
        }
        break;
    }
    case 3595: EcInsertDropCap(*Doc); break;
    case 3630: EcInsertField(*Doc); break;
    case 5353: case 5354: case 5355: EcLockedFragmentCommand(*Doc, Id); break;
    case 5352: {
        // The fragments highlighted in the Selection pane are released.
        auto& Highlighted = EditCommandServices().SelectedLockedRanges;
        std::vector<TField*> Fields = Highlighted ? Highlighted(*Doc) : std::vector<TField*>{};
        if (!Fields.empty()) Doc->PerformEdit(81, {&Fields});
        break;
    }
    case 4930: EcModifyFieldProperties(*Doc); break;
    case 3510:
        CommandManager().ExecuteCommand(9020);
        CommandManager().ExecuteCommand(12020);
        break;
    case 3511:
        CommandManager().ExecuteCommand(9040);
        CommandManager().ExecuteCommand(12040);
        break;
    default: break;
    }
}

} // namespace

// The hooks are set from outside and may be empty, so the callers here test a hook before using
// it. IsEnabled turns a missing dialog into drNotAvailableYet.
TEditCommandServices& EditCommandServices() {
    static TEditCommandServices Services;
    return Services;
}

// Gives the character for ids 3000 to 3027, such as 31 for 3009, and 0 for any other id.
char16_t CommandCharacter(int32_t Id) {
    return Id >= 3000 && Id <= 3027 ? CommandCharacters[Id - 3000] : char16_t(0);
}

bool ClipboardOperationRunning() { return ClipboardOperation; }

// Ranges that span paragraphs are passed over, and if no other range is left the answer is false.
// A single range holding a tab gives false too, because codes below 32 are no word characters.
bool SelectionIsWordCharsOnly(TDoc& Doc) {
    bool Answer = false;
    for (int32_t I = Doc.Selection->RangeCount() - 1; I >= 0; --I) {
        const TDocRange R = *Doc.Selection->GetRange(I);
        if (R.Start.Par != R.End.Par) continue;
        const TPar* Par = Doc.Par(R.Start.Par);
        if (!Par) continue;
        for (int32_t O = R.Start.Offset; O < R.End.Offset && O < Par->Length(); ++O)
            if (!EcWordChar(Par->CharAt(O))) return Answer;
        Answer = true;
    }
    return Answer;
}

// Deletes the current document's selection. Selected shapes go along only when Forward is set,
// which EcBackspace does not do. A selection that ends on a note mark is refused with a message.
void DeleteSelection(bool Forward) {
    TDoc* Doc = CurrentDoc();
    if (!Doc) return;
    if (SelectionEndsOnNoteMark(*Doc)) {
        ShowInfoBox(NoteMarkMessage);
        return;
    }
    if (Doc->HasSingleSelection()) {
        const TDocRange R = *Doc->Selection->GetRange(0);
        const int32_t Story = Doc->StoryOfPar(R.Start.Par);
        if (R.Start.Offset == 0 && R.Start.Par > Doc->FirstParOfStory(Story) && R.End.Offset == Doc->ParLength(R.End.Par) &&
            R.End.Par < Doc->LastParOfStory(Story) && Doc->IsTablePar(R.Start.Par - 1) && Doc->IsTablePar(R.End.Par + 1)) {
            TDocRange Before, After;
            Doc->GetTableRange(R.Start.Par - 1, Before);
            Doc->GetTableRange(R.End.Par + 1, After);
            // Rows selected in the middle of a table also have table paragraphs on both sides, but
            // those belong to one table with one start. Only different starts mean that two tables
            // will meet.
            if (!SamePos(Before.Start, After.Start)) TableJoinMark = true;
        }
    }
    int32_t Flags = dfAllowFinalMark;
    if (Forward) Flags |= dfDeleteSelectedShapes;
    if ((EditFlagsOption() & EditSmartSpacingBit) && !SelectionIsWordCharsOnly(*Doc)) Flags |= dfSmartSpacingWholeWords;
    // The edit receives a copy of the ranges, since deleting changes the document's own selection
    // while they are in use.
    TPooledFragment Ranges(CloneFragment(*Doc->Selection));
    TDocPos None;
    Doc->PerformEdit(ekDelete, {Ranges.get(), &None, &None, &Flags});
    PlayEventSound(SoundDeletion);
}

bool EditDefaultCheck(TDoc* Doc) { return EcDefaultCheck(Doc); }


// Ownership passes to the list. Units have to be added after InstallEditCommands has cleared it,
// as InstallEditCommandUnits is there to do.
void AddEditCommandUnit(std::unique_ptr<TEditCommandUnit> Unit) { EcUnits().push_back(std::move(Unit)); }

void InstallEditCommands() {
    // Clearing first keeps a second installation from registering the units twice.
    EcUnits().clear();
    InstallEditCommandUnits();
    CommandManager().SetGroup(cmgEditInsert, std::make_unique<TEditInsertGroup>());
    SetClipboardChangedHandler([] {
        // Only marks the cached paste state as out of date; the clipboard's contents are looked at
        // when EcPasteCheck next runs.
        CommandManager().StateFlags |= 1;
        ClipboardManager().NoteClipboardChange();
    });
}

} // namespace qv
