// List numbers: the renumbering pass that gives every list paragraph its number
// paragraph, the number texts of list styles, level previews, and the recogniser
// of list markers typed by hand.
#include "document/Doc.h"
#include "document/Line.h"
#include "document/Lists.h"
#include "document/ListNumberingPasses.h"
#include "document/Par.h"
#include "document/PostEdit.h"
#include "document/Shape.h"
#include "document/TableRow.h"
#include "foundation/NumberWords.h"

#include <algorithm>
#include <cstdio>

namespace qv {

namespace {

// Walks the paragraphs in document order and rebuilds the labels of those in lists, working out
// each number from a history that the list gathers during the pass. A level's text mixes ordinary
// characters with placeholder codes, which both the renumbering pass and the previews turn into
// text through ParNumberText. A label is stored as an auxiliary paragraph owned by the list
// paragraph, and is replaced only when it differs. The marker parser works the other way, from
// typed text to a level text with candidate styles and numbers.
constexpr char16_t PlaceholderLimit = 8;   // codes 0..8 stand for the levels' numbers

bool IsPlaceholder(char16_t C) { return C <= PlaceholderLimit; }

uint32_t ListNumberingPassCount = 0;

// The level a paragraph of the list numbers at.
int32_t NumberingLevelOf(const TAutoList& List, const TPar& Par) {
    // An unset level counts as level 0 before the list maps it to the level it really uses.
    const int32_t L = GetParFormatField(Par.ParFormat, paListLevel);
    return List.EffectiveLevel(L == UnsetInt32 ? 0 : L);
}

// The last number the list gave at Level before this paragraph, searching back
// through its history: a shallower entry ends the search unless the level does not
// restart. SawDeeper tells whether a deeper entry was passed on the way.
bool FindPreviousNumber(const TAutoList& List, int32_t Level, int32_t& Number, bool& SawDeeper) {
    // On failure Number is left untouched, so a caller can preload it with a fallback. With
    // history levels 0, 2 and a search for level 1, the 2 sets SawDeeper and the 0 then ends the
    // search with false.
    SawDeeper = false;
    const bool NoRestart = List.Levels[size_t(Level)].NoRestart != 0;
    for (size_t I = List.NumberedLevels.size(); I-- > 0;) {
        const int32_t At = List.NumberedLevels[I];
        if (At == Level) {
            Number = List.NumberedValues[I];
            return true;
        }
        if (At < Level) {
            if (!NoRestart) return false;
        } else {
            SawDeeper = true;
        }
    }
    return false;
}

// Whether the paragraph is in a table cell covered by the cell above it.
bool InContinuedMergeCell(const TDoc& Doc, int32_t ParIndex) {
    if (!Doc.IsTablePar(ParIndex)) return false;
    const TTableRow* Row = Doc.GetTableRow(ParIndex);
    if (!Row) return false;
    const int32_t Cell = Doc.CellIndexInRow(ParIndex);
    // The index is tested for being negative first, because the cast to size_t would turn -1 into
    // a huge subscript.
    return Cell >= 0 && Cell < int32_t(Row->Cells.size()) && Row->Cells[size_t(Cell)].Merged;
}

// Changes ASCII letters only; text that starts with any other byte comes back as it was.
AnsiString CapitalisedFirst(AnsiString Text) {
    if (!Text.empty() && Text[0] >= 'a' && Text[0] <= 'z') Text[0] = char(Text[0] - 32);
    return Text;
}

void AppendUnicodeItems(TMemory& Content, const WideString& Text) {
    for (char16_t C : Text) AppendContentItem(Content, icUnicodeChar, int32_t(C));
}

// Writes one item per slot that differs, using the slot number as the item code, so that text
// formatted as From continues as To. Equal formats add nothing.
void AppendFormatDifferences(TMemory& Content, const TCharFormat& From, const TCharFormat& To) {
    for (int S = 0; S < CharFormatSlotCount; ++S)
        if (To[S] != From[S]) AppendContentItem(Content, uint8_t(S), To[S]);
}

// Empties the label but keeps its paragraph object for reuse. A label that is missing or already
// empty returns early, so unnumbered paragraphs are not laid out again on each pass.
void ClearNumberPar(TDoc& Doc, TPar& Par) {
    if (!Par.NumberPar || Par.NumberPar->Content.Size == 0) return;
    Par.NumberPar->Content.Clear();
    Par.NumberPar->ContentChanged();
    Doc.MarkParForRelayout(Par.Index);
    RequestUIUpdate();
}

} // namespace

// Positions are 1-based and come in level order, not text order; only a level's first occurrence
// counts. A level without a placeholder is skipped, so an index in the result is not a level.
// Codes 0 '.' 1 '.' give 1, 3.
WideString ListLevelNumberPositions(const WideString& LevelText) {
    WideString Out;
    for (char16_t Level = 0; Level <= PlaceholderLimit; ++Level) {
        const size_t At = LevelText.find(Level);
        if (At != WideString::npos) Out += char16_t(At + 1);
    }
    return Out;
}

WideString TDoc::ParNumberText(int32_t ParIndex, int32_t Number, int32_t Style) {
    switch (Style) {
    case nsDecimal:
    case nsUpperRoman:
    case nsLowerRoman:
    case nsUpperLetter:
    case nsLowerLetter: return AnsiToWide(ListNumberText(Number, Style));
    case nsOrdinal:
    case nsCardinalText:
    case nsOrdinalText: {
        // The worded and ordinal styles drop the sign and cap the value. INT32_MIN is handled
        // apart because its absolute value does not fit in an int32_t.
        const int32_t Value = std::min(Number == INT32_MIN ? INT32_MAX : std::abs(Number), MaxStyledNumber);
        // The low ten bits of a language identifier are its primary language, so regional variants
        // share one wording: 0x0409 becomes 0x09. The language is read at the paragraph's end.
        const uint16_t Primary = uint16_t(LanguageAt(ParIndex, ParLength(ParIndex)) & 0x3FF);
        if (Style == nsOrdinal) return AnsiToWide(OrdinalNumberText(Value, Primary));
        if (Style == nsCardinalText) return AnsiToWide(CapitalisedFirst(NumberToWords(Value, Primary)));
        return AnsiToWide(CapitalisedFirst(NumberToOrdinalWords(Value, Primary)));
    }
    case nsDecimalTwoDigits: {
        char Buffer[16];
        // The precision pads to at least two digits: 7 gives "07", 12 gives "12" and -7 gives
        // "-07".
        std::snprintf(Buffer, sizeof Buffer, "%.2d", std::clamp(Number, -MaxStyledNumber, MaxStyledNumber));
        return AnsiToWide(Buffer);
    }
    // A style not handled above yields empty text, so its placeholder vanishes from the label.
    default: return {};
    }
}

// Expands a level's text without looking at the numbering history. Parts, when given, receives
// each number text with its level, in the order they occur in the level text.
WideString TDoc::ListLevelSampleText(const TAutoList& List, int32_t Level,
                                     std::vector<std::pair<WideString, int32_t>>* Parts) {
    const int32_t L = List.SingleLevel ? 0 : std::clamp(Level, 0, ListLevelCount - 1);
    const TListLevel& Own = List.Levels[size_t(L)];
    WideString Out;
    for (char16_t C : Own.LevelText) {
        if (!IsPlaceholder(C)) {
            Out += C;
            continue;
        }
        WideString Piece;
        int32_t PieceLevel;
        if (List.SingleLevel) {
            // A preview passes the item number as the level.
            PieceLevel = 0;
            // The sum is made in 64 bits so it cannot overflow before clamping. A start number of
            // 5 with Level 2 previews as item 7.
            const int64_t N = std::clamp<int64_t>(int64_t(Own.StartNumber) + Level, -MaxStyledNumber, MaxStyledNumber);
            Piece = ParNumberText(0, int32_t(N), Own.NumberStyle);
        } else {
            PieceLevel = C;
            const TListLevel& Of = List.Levels[size_t(C)];
            int32_t Style = Of.NumberStyle;
            // Legal numbering shows the other levels in decimal too, so an upper Roman level
            // starting at 4 reads "4", not "IV". The two-digit style keeps its leading zero.
            if ((Own.Legal && Style != nsDecimalTwoDigits) || IsBulletStyle(Style)) Style = nsDecimal;
            Piece = ParNumberText(0, Of.StartNumber, Style);
        }
        if (Parts) Parts->emplace_back(Piece, PieceLevel);
        Out += Piece;
    }
    return Out;
}

bool TDoc::SameListAt(int32_t A, int32_t B) const {
    const TPar* PA = Par(A);
    const TPar* PB = Par(B);
    if (!PA || !PB) return false;
    // Two paragraphs outside any list do not count as sharing one.
    const TAutoList* L = PA->List();
    return L && L == PB->List();
}

uint32_t ListNumberingPasses() { return ListNumberingPassCount; }

void TDoc::UpdateListNumbers() {
    ++ListNumberingPassCount;
    // The histories must be empty before the walk: leftovers would make the first items continue
    // the previous pass's count, and NumberedPars holds plain pointers to paragraphs.
    for (auto& L : Lists) {
        L->NumberedPars.clear();
        L->NumberedValues.clear();
        L->NumberedLevels.clear();
    }
    for (int32_t I = 0; I < ParCount(); ++I) {
        TPar& P = *Pars[size_t(I)];
        TAutoList* List = P.List();
        // These paragraphs get no label and add nothing to the history, so the next item takes the
        // number they would have had.
        if (!List || P.Length() == 0 || InContinuedMergeCell(*this, I)) {
            ClearNumberPar(*this, P);
            continue;
        }
        const int32_t Level = NumberingLevelOf(*List, P);
        const TListLevel& Own = List->Levels[size_t(Level)];
        int32_t Number = Own.StartNumber;
        {
            // With no earlier item the start number stands, unless a deeper item came first. That
            // deeper item's label already showed this level's start number, so with a start of 1
            // this one becomes 2. Both steps stop at MaxStyledNumber.
            int32_t Previous = 0;
            bool SawDeeper = false;
            if (FindPreviousNumber(*List, Level, Previous, SawDeeper))
                Number = Previous < MaxStyledNumber ? Previous + 1 : MaxStyledNumber;
            else if (SawDeeper)
                Number = Own.StartNumber < MaxStyledNumber ? Own.StartNumber + 1 : MaxStyledNumber;
        }

        // The level text, its placeholders replaced (from its last character back).
        WideString Text = Own.LevelText;
        // Going backwards keeps the positions still to be visited valid when a code grows into
        // several characters, and the inserted text is not scanned again.
        for (size_t K = Text.size(); K-- > 0;) {
            const char16_t C = Text[K];
            if (!IsPlaceholder(C)) continue;
            WideString Piece;
            if (C == Level) {
                const int32_t Style = Own.Legal && Own.NumberStyle != nsDecimalTwoDigits ? nsDecimal : Own.NumberStyle;
                Piece = ParNumberText(I, Number, Style);
            } else {
                const TListLevel& Other = List->Levels[size_t(C)];
                // Preloaded because the search leaves it alone on failure: a level not yet
                // numbered here shows its start number.
                int32_t Value = Other.StartNumber;
                bool SawDeeper = false;
                FindPreviousNumber(*List, C, Value, SawDeeper);
                int32_t Style = Other.NumberStyle;
                if (Own.Legal && IsNumberStyle(Style) && Style != nsDecimalTwoDigits) Style = nsDecimal;
                Piece = ParNumberText(I, Value, Style);
            }
            Text.replace(K, 1, Piece);
        }
        // This only makes the text non-empty so that the block below runs; the shape is written in
        // place of the text.
        if (Own.PictureBullet) Text = u"\n";

        TMemory Content;
        if (!Text.empty() || Own.Follow != lfNothing) {
            const TCharFormat Mark = GetParCharFormat(I, P.Length());
            // The label starts from the format of the paragraph's mark, without underline and, for
            // bullets, without the slots cleared below. The level's own format goes on last, so it
            // can set any of these again.
            TCharFormat Base = Mark;
            Base[csUnderline] = ulNone;
            if (IsBulletStyle(Own.NumberStyle)) {
                for (int S : {int(csBold), int(csItalic), int(csStrike), int(csDoubleStrike), int(csSmallCaps),
                              int(csAllCaps), int(csScript), int(csSpacing), int(csKerning)})
                    Base[S] = 0;
            }
            CharFormatOverwriteSet(Base, Own.CharFormat);
            AppendFormatDifferences(Content, DefaultCharFormat, Base);
            if (Own.PictureBullet) AppendContentItem(Content, icShape, Own.PictureBullet->Ref());
            else AppendUnicodeItems(Content, Text);
            if (Own.Follow != lfNothing) {
                // The tab or space after the number returns to the mark's format but keeps the
                // number's size.
                TCharFormat After = Mark;
                After[csSize] = Base[csSize];
                AppendFormatDifferences(Content, Base, After);
                if (Own.Follow == lfTab) AppendContentItem(Content, icSpecialChar, tcTab);
                else Content.AppendByte(' ');
            }
        }

        // Created on first need and kept between passes, which lets the comparison below spot an
        // unchanged label.
        if (!P.NumberPar) {
            P.NumberPar = std::make_unique<TPar>(this);
            P.NumberPar->Flags |= pflAuxiliary;
            P.NumberPar->OwnerPar = &P;
        }
        TPar& NumberPar = *P.NumberPar;
        TParFormat Format = P.ParFormat;
        SetParFormatField(Format, paAlignment, Own.Alignment);
        // Sizes are compared first so that std::equal does not read past the shorter content. An
        // unchanged label skips the paragraph's relayout.
        const bool Same = NumberPar.Content.Size == Content.Size &&
                          std::equal(Content.Data, Content.Data + Content.Size, NumberPar.Content.Data) &&
                          GetParFormatField(NumberPar.ParFormat, paFirstIndent) == GetParFormatField(Format, paFirstIndent) &&
                          GetParFormatField(NumberPar.ParFormat, paLeftIndent) == GetParFormatField(Format, paLeftIndent) &&
                          GetParFormatField(NumberPar.ParFormat, paTabs) == GetParFormatField(Format, paTabs) &&
                          GetParFormatField(NumberPar.ParFormat, paAlignment) == GetParFormatField(Format, paAlignment);
        if (!Same) {
            NumberPar.ParFormat = Format;
            NumberPar.SetContent(Content.Data, Content.Size, TContentShape::Piece);
            MarkParForRelayout(I);
            RequestUIUpdate();
        }
        // The label's line is what the paragraph's first line leaves room for and
        // paints; it is laid out here, placed for the level's alignment.
        if (!Same || NumberPar.Lines.empty()) LayOutListLabel(NumberPar, Own.Alignment, Own.Follow == lfTab);
        // The three arrays stay in step, one entry each. Adding them only now keeps the searches
        // above from finding this paragraph itself.
        List->NumberedPars.push_back(&P);
        List->NumberedValues.push_back(Number);
        List->NumberedLevels.push_back(Level);
    }
    if (!Switch(dsPostEditRunning)) {
        CurrentPostActions().CaretAfter = Caret;
        CurrentPostActions().SelectionAfter->AssignMemory(*Selection);
    }
    SetSwitch(dsListNumbersStale, false);
}

// Styles and Numbers are parallel and list each possible reading, since a marker can be ambiguous:
// "i." is Roman 1 or letter 9. All outputs are cleared first, so they are empty when it returns
// false.
bool ParseTypedListMarker(const AnsiString& Text, WideString& LevelText, std::vector<int32_t>& Styles,
                          std::vector<int32_t>& Numbers) {
    Styles.clear();
    Numbers.clear();
    LevelText.clear();
    if (Text.size() < 2) return false;
    const char Last = Text.back();
    if (Last != ')' && Last != '.') return false;
    const bool Opened = Text.front() == '(';
    if (Opened && Last != ')') return false;
    // Strips the closing character and any opening parenthesis. "()" leaves nothing and is refused
    // by the next test.
    const AnsiString Core = Text.substr(Opened ? 1 : 0, Text.size() - (Opened ? 2 : 1));
    if (Core.empty()) return false;

    const bool Digits = std::all_of(Core.begin(), Core.end(), [](char C) { return C >= '0' && C <= '9'; });
    if (Digits) {
        int64_t N = 0;
        // Capping at each digit keeps a long run of digits from overflowing.
        for (char C : Core) N = std::min<int64_t>(N * 10 + (C - '0'), MaxStyledNumber);
        // "05." can only be two-digit, "5." only decimal, while "12." is offered as both.
        if (Core.size() == 2 && Core[0] == '0') {
            Styles.push_back(nsDecimalTwoDigits);
            Numbers.push_back(int32_t(N));
        } else {
            Styles.push_back(nsDecimal);
            Numbers.push_back(int32_t(N));
            if (Core.size() > 1) {
                Styles.push_back(nsDecimalTwoDigits);
                Numbers.push_back(int32_t(N));
            }
        }
    } else {
        const bool Letters = std::all_of(Core.begin(), Core.end(), [](char C) {
            return (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z');
        });
        if (Letters) {
            AnsiString Upper = Core;
            for (char& C : Upper)
                if (C >= 'a' && C <= 'z') C = char(C - 32);
            const bool Lower = std::all_of(Core.begin(), Core.end(), [](char C) { return C >= 'a' && C <= 'z'; });
            // A Roman numeral in its standard form only ("IIX" is not one).
            const int32_t Roman = RomanToInt(Upper, 0);
            // Converting back and comparing rejects numerals that parse but are not in standard
            // form.
            if (Roman > 0 && Roman <= MaxStyledNumber && IntToRoman(Roman) == Upper) {
                Styles.push_back(Lower ? nsLowerRoman : nsUpperRoman);
                Numbers.push_back(Roman);
            }
            if (std::all_of(Core.begin(), Core.end(), [&](char C) { return C == Core[0]; })) {
                const bool LowerLetter = Core[0] >= 'a';
                const int32_t Position = (LowerLetter ? Core[0] - 'a' : Core[0] - 'A') + 1;
                Styles.push_back(LowerLetter ? nsLowerLetter : nsUpperLetter);
                // Repeated letters continue past z in steps of 26: "b" is 2 and "bb" is 28. The
                // same-letter test is case-sensitive, so "aA" is not accepted as a letter number.
                Numbers.push_back(std::min<int32_t>(Position + 26 * int32_t(Core.size() - 1), MaxStyledNumber));
            }
        }
    }
    if (Styles.empty()) return false;
    if (Opened) LevelText += u'(';
    // Code 0 is the placeholder for the first level's number, so "(iv)" becomes '(', code 0, ')'.
    LevelText += char16_t(0);
    LevelText += char16_t(static_cast<unsigned char>(Last));
    return true;
}

} // namespace qv
