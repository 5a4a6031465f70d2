// Edit kind 23: the characters of a fragment are rewritten where they stand,
// keeping every format, field mark and object: text typed on the wrong keyboard
// layout, upper, lower, inverted, sentence and heading case, and the switch of
// fonts to another character set. Each run of changed characters is one in-place
// replacement step, so the marks around the text never move and undo gives the
// old characters back exactly.
#include "document/Doc.h"
#include "document/Editing.h"
#include "document/Par.h"
#include "document/UndoSteps.h"
#include "foundation/Constants.h"
#include "foundation/FontManager.h"
#include "foundation/KeyboardLayouts.h"
#include "foundation/Locale.h"
#include "platform/CodePages.h"
#include "platform/Locale.h"

#include <algorithm>
#include <string>
#include <vector>

namespace qv {

// The layout dialog (window code); false when the user cancelled.
bool ChooseKeyboardLayouts(TLayout*& Source, TLayout*& Target);

namespace {

// Indexed by the Mode of TDoc::ChangeText, 0 to 6, so the order must follow the cases in
// TransformParagraphSpan.
constexpr const char* ChangeTextNames[7] = {"convert between keyboard layouts", "upper case", "lower case",
                                            "invert case", "change case (sentence)", "change case (heading)",
                                            "change font character set"};

// One character position of a span as the walk found it.
struct CtTTextCell {
    // Offset within the paragraph, not within the span, so it can go straight into MakePos.
    int32_t Offset = 0;
    bool RunByte = false;     // a byte of a text run (changeable in place)
    bool Unicode = false;     // a UTF-16 item
    char16_t Char = 0;        // the character; 0 for objects and special codes
    // The stored byte of a text run, 0 for items. It is written back when an unchanged character
    // lies inside a replaced run.
    uint8_t Byte = 0;
    uint16_t Lang = 0;
    int32_t CodePage = 1252;
    int32_t Font = 0;
    // Starts equal to Char. The writing stage touches a cell only where the two differ and NewChar
    // is not 0.
    char16_t NewChar = 0;
};

uint16_t ChangeTextLangOf(const TCharFormat& F) {
    const int32_t L = F[csLanguage];
    // An unset language, 0 and 1024 name no definite language, so case mapping falls back to the
    // user's default.
    if (L == UnsetInt32 || L == 0 || L == 1024) return GetUserDefaultLangID();
    return uint16_t(L);
}

int32_t ChangeTextFontForCharset(int32_t Font, int32_t Charset) {
    if (Font == UnsetInt32 || !FontManagerExists()) return Font;
    TFontManager& Manager = FontManager();
    const TRegFont* Entry = Manager.Font(Font);
    // A font already in the wanted character set needs no change, and symbol fonts keep their
    // glyphs, so both come back as they are. The caller sees the same number and makes no
    // formatting step.
    if (!Entry || Entry->Charset == Charset || Entry->Charset == SymbolCharset) return Font;
    const int32_t Member = Manager.GetFontForCharset(Entry->FaceId, Charset);
    // A negative answer means the face has no member for the character set; the old font then
    // stays.
    return Member >= 0 ? Member : Font;
}

// The positions From..To-1 of a paragraph with the format in force at each.
std::vector<CtTTextCell> CtCollectCells(TPar& P, int32_t From, int32_t To) {
    P.Normalize();
    std::vector<CtTTextCell> Cells;
    // The format in force is rebuilt by walking from the paragraph's start: format items change F,
    // and each cell copies the font and language it needs from it.
    TCharFormat F = DefaultCharFormat;
    const uint8_t* D = P.Content.Data;
    const int32_t N = P.Content.Size;
    int32_t Pos = 0;
    // Pos advances for positions outside From..To too, though they get no cell. The walk cannot
    // start at From, because format items before it still apply there.
    auto Add = [&](bool Run, bool Uni, char16_t C, uint8_t Byte) {
        if (Pos >= From && Pos < To) {
            CtTTextCell Cell;
            Cell.Offset = Pos;
            Cell.RunByte = Run;
            Cell.Unicode = Uni;
            Cell.Byte = Byte;
            Cell.Font = F[csFont];
            Cell.Lang = ChangeTextLangOf(F);
            const uint8_t Charset = FontCharset(F[csFont]);
            Cell.CodePage = Charset == SymbolCharset ? CP_SYMBOL : int32_t(CodePageOfCharset(Charset));
            if (Run) {
                std::u16string W;
                // The byte is decoded through its font's code page: 0xE9 in 1252 becomes U+00E9. A
                // symbol font, or a byte that does not decode to exactly one unit, gives 0, and
                // the case modes then leave it alone.
                if (Cell.CodePage != CP_SYMBOL && MultiByteToWide(Cell.CodePage, std::string_view(reinterpret_cast<const char*>(&Byte), 1), W) &&
                    W.size() == 1)
                    C = W[0];
                else
                    C = 0;
            }
            Cell.Char = C;
            Cell.NewChar = C;
            Cells.push_back(Cell);
        }
        ++Pos;
    };
    for (int32_t I = 0; I < N && Pos < To;) {
        if (D[I] != 0) {
            Add(true, false, 0, D[I]);
            ++I;
            continue;
        }
        // An item cut short at the end of the data stops the walk before its value would be read
        // past the buffer.
        if (I + ContentItemSize > N) break;
        const uint8_t Code = D[I + 1];
        const int32_t Value = ItemValueAt(D + I);
        // An unset value in the stream stands for the default of that slot, so F holds a usable
        // value rather than the unset mark.
        if (IsCharFormatCode(Code)) F[Code] = Value == UnsetInt32 ? DefaultCharFormat[Code] : Value;
        else if (Code == icUnicodeChar) Add(false, true, char16_t(Value), 0);
        else if (IsPositionCode(Code)) Add(false, false, 0, 0);
        I += ContentItemSize;
    }
    return Cells;
}

char16_t CtUpperOf(char16_t C, uint16_t Lang) {
    if (C == 0) return 0;
    const WideString U = UpperCaseText(WideString(1, C), Lang);
    return U.size() == 1 ? U[0] : C;   // a letter that grows (sharp s) keeps its place
}
char16_t CtLowerOf(char16_t C, uint16_t Lang) {
    if (C == 0) return 0;
    const WideString L = LowerCaseText(WideString(1, C), Lang);
    return L.size() == 1 ? L[0] : C;
}
// Character 0, used for objects and undecodable bytes, is no letter, so such a cell ends a word.
bool CtIsLetterOrDigit(char16_t C) { return C != 0 && IsAlphaNumericChar(C); }

bool CtIsApostropheChar(char16_t C) { return C == 39 || C == 96 || C == 0x2018 || C == 0x2019; }

// Word spans of the cells: letters and digits, with apostrophes inside a word
// unless the language elides articles before them.
std::vector<std::pair<size_t, size_t>> ChangeTextWords(const std::vector<CtTTextCell>& Cells, size_t From, size_t To) {
    std::vector<std::pair<size_t, size_t>> Words;
    size_t I = From;
    while (I < To) {
        if (!CtIsLetterOrDigit(Cells[I].Char)) {
            ++I;
            continue;
        }
        size_t J = I + 1;
        while (J < To) {
            const char16_t C = Cells[J].Char;
            if (CtIsLetterOrDigit(C)) {
                ++J;
                continue;
            }
            // The apostrophe and the letter after it are taken together. "don't" is one word in a
            // language without elision, while "l'eau" in one that elides gives "l" and "eau"; an
            // apostrophe at a word's end stays outside.
            if (CtIsApostropheChar(C) && !LanguageElidesArticles(Cells[J].Lang) && J + 1 < To &&
                CtIsLetterOrDigit(Cells[J + 1].Char)) {
                J += 2;
                continue;
            }
            break;
        }
        // Spans are half open, first index included and last excluded, and come in ascending order
        // without overlap.
        Words.emplace_back(I, J);
        I = J;
    }
    return Words;
}

// True when no character would change in upper case. Digits and signs pass too, so "B2", "123" and
// an empty span all count as capitals.
bool CtCellsAllCapitals(const std::vector<CtTTextCell>& Cells, size_t From, size_t To) {
    for (size_t I = From; I < To; ++I)
        if (Cells[I].Char && CtUpperOf(Cells[I].Char, Cells[I].Lang) != Cells[I].Char) return false;
    return true;
}

// Case of one sentence (Cells From..To-1): its first letter up, the rest down
// unless its word is in capitals and the sentence is not.
void CtSentenceCase(std::vector<CtTTextCell>& Cells, size_t From, size_t To) {
    // Objects and separators ahead of the sentence are passed over. The table covers only
    // characters below 256, so a curly quote is not skipped here and is dealt with in the loop
    // below.
    size_t First = From;
    while (First < To && (Cells[First].Char == 0 || (Cells[First].Char < 256 && WordSeparators[uint8_t(Cells[First].Char)])))
        ++First;
    if (First >= To) return;
    // Decided once for the sentence, from the original characters. It tells a sentence typed in
    // capitals, which is lowered, from one that merely holds a word in capitals.
    const bool AllCaps = CtCellsAllCapitals(Cells, First, To);
    const auto Words = ChangeTextWords(Cells, First, To);
    bool Capitalised = false;
    for (size_t I = First; I < To; ++I) {
        CtTTextCell& C = Cells[I];
        if (!C.Char) continue;
        // When the first cell is a quote or another sign, the search goes on to the first letter
        // or digit. A digit ends it as well, so "3 apples" keeps its small a.
        if (!Capitalised && (I == First || CtIsLetterOrDigit(C.Char))) {
            C.NewChar = CtUpperOf(C.Char, C.Lang);
            if (CtIsLetterOrDigit(C.Char)) Capitalised = true;
            continue;
        }
        bool FirstOfWord = false, WordCaps = false;
        for (const auto& [A, B] : Words)
            if (I >= A && I < B) {
                FirstOfWord = I == A;
                WordCaps = CtCellsAllCapitals(Cells, A, B);
                break;
            }
        // The first letter of a later word is kept, since it may be a name. "hELLO World NATO"
        // becomes "Hello World NATO", and "HELLO WORLD", all in capitals, becomes "Hello world".
        if (AllCaps || (!FirstOfWord && !WordCaps)) C.NewChar = CtLowerOf(C.Char, C.Lang);
    }
}

void CtHeadingCase(std::vector<CtTTextCell>& Cells, size_t From, size_t To) {
    // Words in capitals are kept only when the sentence has something else: "the NATO treaty"
    // becomes "The NATO Treaty", but "THE END" becomes "The End".
    const bool SentenceCaps = CtCellsAllCapitals(Cells, From, To);
    for (const auto& [A, B] : ChangeTextWords(Cells, From, To)) {
        if (CtCellsAllCapitals(Cells, A, B) && !SentenceCaps) continue;
        bool First = true;
        for (size_t I = A; I < B; ++I) {
            CtTTextCell& C = Cells[I];
            if (First && CtIsLetterOrDigit(C.Char)) {
                C.NewChar = CtUpperOf(C.Char, C.Lang);
                First = false;
            } else {
                C.NewChar = CtLowerOf(C.Char, C.Lang);
            }
        }
    }
}

// What stays the same over all spans of one ChangeText call. The layouts are set in mode 0 only,
// the character set in modes 0 and 6; the layouts are borrowed from the layout manager.
struct TChangeTextContext {
    TDoc& Doc;
    uint8_t Mode;
    const TLayout* Source = nullptr;
    const TLayout* Target = nullptr;
    int32_t TargetCharset = 0;
};

// Rewrites offsets From..To-1 of one paragraph.
void TransformParagraphSpan(TChangeTextContext& Ctx, int32_t ParIndex, int32_t From, int32_t To) {
    TDoc& Doc = Ctx.Doc;
    TPar& P = *Doc.Pars[size_t(ParIndex)];
    // The cells are collected once and serve both the font and the character steps. This holds
    // because each step puts one position in place of one, so the offsets stay true.
    std::vector<CtTTextCell> Cells = CtCollectCells(P, From, To);
    if (Cells.empty()) return;
    switch (Ctx.Mode) {
    case 0:
        // This mode works on bytes, not characters. Char is overwritten with the old byte so that
        // the later comparison with NewChar sets byte against byte; UTF-16 items are left as they
        // are.
        for (CtTTextCell& C : Cells)
            if (C.RunByte && Ctx.Source && Ctx.Target) {
                const uint8_t New = LayoutManager().TranslateChar(C.Byte, *Ctx.Source, *Ctx.Target);
                C.NewChar = New;
                C.Char = C.Byte;
            }
        break;
    case 1:
        for (CtTTextCell& C : Cells) C.NewChar = CtUpperOf(C.Char, C.Lang);
        break;
    case 2:
        for (CtTTextCell& C : Cells) C.NewChar = CtLowerOf(C.Char, C.Lang);
        break;
    case 3:
        // A character that lower case leaves alone is small or has no case and goes up, the others
        // go down: "aB3" becomes "Ab3".
        for (CtTTextCell& C : Cells)
            C.NewChar = C.Char && CtLowerOf(C.Char, C.Lang) == C.Char ? CtUpperOf(C.Char, C.Lang) : CtLowerOf(C.Char, C.Lang);
        break;
    case 4:
    case 5: {
        // Sentence by sentence, each clipped to the span being changed.
        const auto ChangeSentence = Ctx.Mode == 4 ? CtSentenceCase : CtHeadingCase;
        size_t I = 0;
        while (I < Cells.size()) {
            TDocPos At;
            MakePos(ParIndex, Cells[I].Offset, At);
            const TDocRange S = Doc.GetSentenceAt(At);
            // A sentence that runs on into a later paragraph is cut at the end of this span; its
            // end offset there would mean nothing here.
            int32_t SentenceEnd = S.End.Par > ParIndex ? To : std::min(To, S.End.Offset);
            // At least one cell is taken on each turn, or an end at or before the current cell
            // would keep the loop from ever finishing.
            if (SentenceEnd <= Cells[I].Offset) SentenceEnd = Cells[I].Offset + 1;
            size_t J = I;
            while (J < Cells.size() && Cells[J].Offset < SentenceEnd) ++J;
            ChangeSentence(Cells, I, J);
            I = J;
        }
        break;
    }
    default: break;
    }

    // Fonts move to the target character set (modes 0 and 6), one step per run of
    // one font.
    if (Ctx.Mode == 0 || Ctx.Mode == 6) {
        size_t I = 0;
        while (I < Cells.size()) {
            size_t J = I + 1;
            while (J < Cells.size() && Cells[J].Font == Cells[I].Font) ++J;
            // The same number back means that nothing is to be done, so runs already in the
            // character set leave no undo step.
            const int32_t Member = ChangeTextFontForCharset(Cells[I].Font, Ctx.TargetCharset);
            if (Member != Cells[I].Font) {
                // Only the font slot is filled in; the request starts from the cleared format so
                // that the other attributes of the text are not asked to change.
                TCharFormat Requested = ClearCharFormat;
                Requested[csFont] = Member;
                TDocPos A, B;
                MakePos(ParIndex, Cells[I].Offset, A);
                MakePos(ParIndex, Cells[J - 1].Offset + 1, B);
                TSubOperation::Perform(std::make_unique<TFormatFontOperation>(Doc, A, B, Requested));
                const int32_t NewCodePage = int32_t(CodePageOfCharset(uint8_t(Ctx.TargetCharset)));
                for (size_t K = I; K < J; ++K) Cells[K].CodePage = NewCodePage;
            }
            I = J;
        }
    }
    // Changing the character set leaves the bytes alone: they are simply read through another code
    // page from now on.
    if (Ctx.Mode == 6) return;

    // Characters: runs of text bytes change in place; a character that has no byte
    // in its font's code page (or a UTF-16 item) is replaced on its own.
    std::vector<std::pair<int32_t, char16_t>> Singles;
    size_t I = 0;
    while (I < Cells.size()) {
        // Gives the byte to write, -1 when the cell keeps what it has, or -2 when its new
        // character has no usable byte and needs a UTF-16 item.
        auto NewByte = [&](const CtTTextCell& C) -> int {
            if (!C.RunByte || C.NewChar == C.Char || C.NewChar == 0) return -1;
            // In mode 0 NewChar already is a byte of the target character set. Values 1 to 31
            // become a blank, because bytes below 32 are not allowed in a text run.
            if (Ctx.Mode == 0) return C.NewChar < 32 ? 32 : int(C.NewChar);
            if (!CodePageHasChar(C.CodePage, C.NewChar)) return -2;
            const int B = WideCharToSingleByte(C.CodePage, C.NewChar);
            return B >= 32 ? B : -2;
        };
        const int First = NewByte(Cells[I]);
        if (First == -2 || (Cells[I].Unicode && Cells[I].NewChar != Cells[I].Char && Cells[I].NewChar)) {
            // Put aside until the runs are done. The loop at the end writes them from the last to
            // the first, each taking the place of exactly one position.
            Singles.emplace_back(Cells[I].Offset, Cells[I].NewChar);
            ++I;
            continue;
        }
        if (First < 0) {
            ++I;
            continue;
        }
        AnsiString Text(1, char(First));
        size_t J = I + 1;
        // A run starts at a changed byte and then also takes in unchanged ones, written back as
        // they were. Upper case of "Hello" thus makes a single step, "ELLO" at offset 1, instead
        // of many.
        while (J < Cells.size() && Cells[J].Offset == Cells[J - 1].Offset + 1 && Cells[J].RunByte) {
            const int B = NewByte(Cells[J]);
            // The run stops before a character without a byte, and the outer loop picks that one
            // up as a single.
            if (B == -2) break;
            Text += char(B < 0 ? Cells[J].Byte : B);
            ++J;
        }
        TSubOperation::Perform(std::make_unique<TFastReplaceTextOperation>(Doc, ParIndex, Cells[I].Offset, Text));
        I = J;
    }
    for (auto It = Singles.rbegin(); It != Singles.rend(); ++It) {
        TDocPos A, B;
        MakePos(ParIndex, It->first, A);
        MakePos(ParIndex, It->first + 1, B);
        // Kept as a UTF-16 character in the format of the one it replaces.
        TMemory Stream;
        AppendContentItem(Stream, icUnicodeChar, It->second);
        Doc.ReplaceRangeWithStream(A, B, Stream, 0, isKeepObjects);
    }
}

} // namespace

void TDoc::ChangeText(const TCompoundFragment* Fragment, const TDocRange* Range, uint8_t Mode, uint8_t Flags,
                      const void* Argument) {
    if (Mode > 6) return;
    // The steps below may move the caret and the selection, so both are copied first and put back
    // at the end.
    const TDocPos OldCaret = Caret;
    TPooledFragment OldSelection(CloneFragment(*Selection));
    TPooledFragment Work(AcquireFragment());
    // A range with content wins over the fragment, the fragment over an empty range, and without
    // either the current selection is used. The work is done on a copy, so the caller's ranges
    // stay untouched.
    if (Range && !IsRangeEmpty(*Range)) Work->SetSingleRange(Range->Start.Par, Range->Start.Offset, Range->End.Par, Range->End.Offset);
    else if (Fragment) Work->AssignMemory(*Fragment);
    else if (Range) Work->SetSingleRange(Range->Start.Par, Range->Start.Offset, Range->End.Par, Range->End.Offset);
    else Work->AssignMemory(*Selection);
    // With nothing selected the caret becomes an empty range, which may then grow to a word or
    // sentence.
    if (Work->RangeCount() == 0) Work->SetSingleRange(Caret.Par, Caret.Offset, Caret.Par, Caret.Offset);

    TChangeTextContext Ctx{*this, Mode};
    TLayout* Source = nullptr;
    TLayout* Target = nullptr;
    for (int32_t K = 0; K < Work->RangeCount(); ++K) {
        TDocRange R = *Work->GetRange(K);
        // An empty range grows only when this option bit is set: to the sentence in mode 4,
        // otherwise to the word. Where there is no word it stays empty and is dropped further
        // down.
        if (IsRangeEmpty(R) && (EditFlagsOption() & 0x80)) {
            if (Mode == 4) {
                R = GetSentenceAt(R.Start);
            } else {
                const TDocSpan Word = GetWordAt(R.Start);
                if (Word.Count > 0) RangeFromOffsets(Word.Pos.Par, Word.Pos.Offset, Word.Pos.Par, Word.Pos.Offset + Word.Count, R);
            }
        }
        // The layouts are chosen once, at the first range, and hold for the rest. This happens
        // inside the loop because one way of choosing needs the language at that range's start.
        if (K == 0 && Mode == 0) {
            TLayoutManager& Layouts = LayoutManager();
            Layouts.Reload();
            if (Layouts.Count() < 2) {
                ShowInfoBox(std::string("The \"") + ChangeTextNames[0] +
                            "\" operation requires at least two keyboard layouts to be installed.");
                return;
            }
            // Argument is untyped and its meaning depends on Mode: a TLayoutChoice here, an
            // int32_t in mode 6. Null counts as choice 0.
            const auto* Choice = static_cast<const TLayoutChoice*>(Argument);
            const uint8_t How = Choice ? Choice->Choice : 0;
            int32_t S, T;
            // Choice 2 takes both indexes from the caller, clamped to the list. The others start
            // from the active layout, or for choice 1 from the layout of the text's language when
            // it has one.
            if (How == 2) {
                S = std::clamp(Choice->Source, 0, Layouts.Count() - 1);
                T = std::clamp(Choice->Target, 0, Layouts.Count() - 1);
            } else {
                S = Layouts.ActiveIndex;
                if (How == 1) {
                    const uint16_t Lang = LanguageAt(R.Start.Par, R.Start.Offset);
                    S = Lang == 0 || Lang == 1024 ? Layouts.ActiveIndex : Layouts.IndexOfLanguage(Lang);
                }
                // The lookup by language may give an index outside the list, which must not reach
                // Items.
                S = std::clamp(S, 0, Layouts.Count() - 1);
                // The target is the layout before the source, wrapping round: of three, source 0
                // gives 2 and source 2 gives 1. Of two it is always the other one.
                T = S == 0 ? Layouts.Count() - 1 : S - 1;
            }
            Source = Layouts.Items[size_t(S)].get();
            Target = Layouts.Items[size_t(T)].get();
            // For choice 1 the pair is only a proposal that the dialog may replace. Cancelling
            // returns before any text has changed.
            if (How == 1 && !ChooseKeyboardLayouts(Source, Target)) return;
            Ctx.Source = Source;
            Ctx.Target = Target;
            Ctx.TargetCharset = Target->Charset;
        }
        if (K == 0 && Mode == 6) {
            // A negative argument is a code page and a positive one a language: -1251 asks for the
            // character set of code page 1251.
            const int32_t Arg = Argument ? *static_cast<const int32_t*>(Argument) : 0;
            Ctx.TargetCharset = Arg < 0 ? CodePageToCharset(-Arg) : LanguageCharset(uint32_t(Arg), true);
        }
        // The end steps back over a paragraph mark and off the start of a paragraph.
        if (R.End.Par > R.Start.Par && R.End.Offset == 0) MakePos(R.End.Par - 1, ParLength(R.End.Par - 1), R.End);
        // With five characters and the end code a paragraph has length 6. An end at offset 0 of
        // the next paragraph first becomes 6 here and then 5, so the paragraph mark is never
        // rewritten.
        if (R.End.Offset >= ParLength(R.End.Par) && R.End.Offset > 0) MakePos(R.End.Par, ParLength(R.End.Par) - 1, R.End);
        if (ComparePos(R.End, R.Start) <= 0) continue;
        for (int32_t P = R.Start.Par; P <= R.End.Par; ++P) {
            const int32_t From = P == R.Start.Par ? R.Start.Offset : 0;
            // Inner paragraphs are taken whole but for their end code, the last position.
            const int32_t To = P == R.End.Par ? R.End.Offset : ParLength(P) - 1;
            if (To > From) TransformParagraphSpan(Ctx, P, From, To);
        }
        // The language is set after the conversion, since the cells take their language from the
        // text as it was. A later call with choice 1 then finds the new language.
        if (Mode == 0 && Target) {
            TCharFormat Language = ClearCharFormat;
            Language[csLanguage] = Target->Language();
            TSubOperation::Perform(std::make_unique<TFormatFontOperation>(*this, R.Start, R.End, Language));
        }
    }
    // The target becomes the active layout, so with two layouts the same command run again
    // converts the text back. Target is looked up by address because the dialog may have replaced
    // it.
    if (Mode == 0 && Target) {
        TLayoutManager& Layouts = LayoutManager();
        for (int32_t I = 0; I < Layouts.Count(); ++I)
            if (Layouts.Items[size_t(I)].get() == Target) Layouts.ActiveIndex = I;
    }
    // The old positions still fit, because no step changed the number of positions in a paragraph.
    Caret = OldCaret;
    CurrentPostActions().CaretAfter = OldCaret;
    // This flag bit asks for the selection to be kept after the edit.
    if (Flags & 2) CurrentPostActions().SelectionAfter->AssignMemory(*OldSelection);
}

namespace {

// Unpacks the untyped arguments by position: fragment, range, mode, flags and the mode's own
// argument. A missing mode means upper case and missing flags mean 0; the last one is handed on
// unread, since only the mode tells its type.
void ChangeTextKind(TEditCall& Call) {
    const auto* Fragment = static_cast<const TCompoundFragment*>(Call.RawArg(0));
    const auto* Range = static_cast<const TDocRange*>(Call.RawArg(1));
    const void* ModeArg = Call.RawArg(2);
    const void* FlagsArg = Call.RawArg(3);
    Call.Doc.ChangeText(Fragment, Range, ModeArg ? *static_cast<const uint8_t*>(ModeArg) : 1,
                        FlagsArg ? *static_cast<const uint8_t*>(FlagsArg) : 0, Call.RawArg(4));
}

} // namespace

// The number ties stored or requested edits of kind 23 to the function above, so it has to stay
// the same.
void RegisterChangeTextKind() { RegisterEditKind(23, ChangeTextKind); }

} // namespace qv
