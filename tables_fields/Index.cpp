// Index generation: the document's index entries (XE fields) with their page
// numbers, sorted level by level, grouped, and written as paragraphs in the
// styles "Index 1" to "Index 9" (indented or run-in, with letter headings and
// columns when asked) inside one INDEX field. The edit entry runs generation
// again while the index moves its own entries to other pages, a few times at most.
#include "document/Doc.h"
#include "document/Editing.h"
#include "document/Fields.h"
#include "document/Operations.h"
#include "document/Par.h"
#include "document/PostEdit.h"
#include "document/Sections.h"
#include "document/Styles.h"
#include "document/TabManager.h"
#include "document/TableRow.h"
#include "document/UndoSteps.h"
#include "platform/Locale.h"
#include "tables_fields/FieldEvaluation.h"

#include <algorithm>

namespace qv {

namespace {

// Format switches inside composed text: a private-use character per switch, so
// that they can never be confused with text (the page numbers follow tabs).
enum TIndexEscape : char16_t {
    // GenerateIndex takes every character from ieBoldOn to ieColourOff as a switch, so a new
    // switch has to be added between these two to be stripped from the text.
    ieBoldOn = 0xE000, ieBoldOff, ieItalicOn, ieItalicOff, ieColourOn, ieColourOff,
};
// Colour of the two messages that can stand in the index: an invalid bookmark, and no entries at
// all.
constexpr int32_t IndexErrorColour = 0x0000C0;
constexpr int32_t IndexStyleId = 10;            // "Index 1" .. "Index 9": 10 .. 18
constexpr int32_t IndexHeadingStyleId = 33;

WideString IxEsc(char16_t E) { return WideString(1, E); }

// One XE field whose cleaned text is not empty. Page counts from 0 and is that of the field's
// start.
struct TIxEntry {
    WideString Text;
    TField* Field = nullptr;
    TXEOptions Options;
    int32_t Page = 0;
};

// One page reference of a group. First and Last are equal for a plain entry and may differ for a
// bookmark range. Pos is the place of the entry's field; it decides which of several records with
// the same pages comes first, and so whose bold and italic are kept.
struct TIxPageRecord {
    int32_t First, Last;
    TDocPos Pos;
    bool Bold, Italic;
};

// The entries that share one full text, levels included. PageText holds the joined page numbers
// followed by the cross-references, still with their switches.
struct TIxGroup {
    WideString Text;
    WideString PageText;
};

struct TIxParagraph {
    int32_t StyleId;   // built-in id; 0 "Normal"
    WideString Text;   // with escapes
};

// Makes one colon of a doubled one and drops colons at both ends, so that neither the first nor
// the last level is empty: ":Tree:oak:" becomes "Tree:oak". A text of colons alone comes out
// empty, and GenerateIndex leaves that entry out.
WideString IxCleanEntryText(const WideString& Raw) {
    WideString T;
    for (size_t I = 0; I < Raw.size(); ++I) {
        if (Raw[I] == u':' && I + 1 < Raw.size() && Raw[I + 1] == u':') {
            T += u':';
            ++I;
        } else {
            T += Raw[I];
        }
    }
    size_t A = 0, B = T.size();
    while (A < B && T[A] == u':') ++A;
    while (B > A && T[B - 1] == u':') --B;
    return T.substr(A, B - A);
}

// The loop runs one step past the last character, so that the last level is closed like the
// others: "Tree:oak" gives "Tree" and "oak". Even an empty text gives one level, so callers may
// read the first without a test.
std::vector<WideString> IxLevels(const WideString& Text) {
    std::vector<WideString> Out;
    size_t Start = 0;
    for (size_t I = 0; I <= Text.size(); ++I)
        if (I == Text.size() || Text[I] == u':') {
            Out.push_back(Text.substr(Start, I - Start));
            Start = I + 1;
        }
    return Out;
}

// Works on a copy, because LocatePos writes the page into the position it is given. A negative
// page is raised to 0.
int32_t IxPageOf(TDoc& Doc, const TDocPos& Pos) {
    TDocPos At = Pos;
    Doc.LocatePos(At, 0);
    return std::max(0, At.Page);
}

// The number and its style are found separately. A section whose PageNumberStart is -1 goes on
// from the section before it, so with the starts 1, -1, -1 a page in the third section is written
// in the style of the first.
WideString IxPageNumber(TDoc& Doc, int32_t PageIndex) {
    TSection* Section = Doc.SectionOfPage(PageIndex);
    const int32_t Number = PageNumberOfPage(Doc, PageIndex, Section);
    // Walk back to the section whose numbering applies for its style.
    Doc.UpdateSectionRanges();
    int32_t Si = Section ? Doc.SectionIndexOf(Section) : -1;
    while (Si > 0 && Doc.Sections[size_t(Si)]->PageNumberStart == -1) --Si;
    // A PAGE field that never enters the document, made only for its number formatting.
    TField Formatter(fkField, ftPage);
    Formatter.CodeText = u"PAGE";
    return Formatter.FormatNumberResult(Number, Si >= 0 ? Doc.Sections[size_t(Si)]->PageNumberStyle : 0);
}

// The switches are closed right after the number, so that the comma or dash added behind it keeps
// the plain format.
WideString IxPageText(TDoc& Doc, int32_t PageIndex, bool Bold, bool Italic) {
    WideString T = IxPageNumber(Doc, PageIndex);
    if (Italic) T = IxEsc(ieItalicOn) + T + IxEsc(ieItalicOff);
    if (Bold) T = IxEsc(ieBoldOn) + T + IxEsc(ieBoldOff);
    return T;
}

// Level counts from 0. Levels beyond the ninth share "Index 9": level 10 is held to 8 and gives
// style 18.
int32_t IxStyle(int32_t Level) { return IndexStyleId + std::clamp(Level, 0, 8); }

} // namespace

// Replaces the index at the caret or selection start, or makes a new one there. Entries become
// sorted groups, groups become paragraphs with switches, and these go in as one text that is then
// formatted and wrapped in the field. The page numbers are read before the new paragraphs are
// inserted, so an index that pushes its entries to other pages needs another run.
void TDoc::GenerateIndex(const WideString& Code) {
    RebuildFieldIndex();
    TDocPos I = HasSelection() ? Selection->GetRange(0)->Start : Caret;
    if (!Par(I.Par)) return;
    // The length includes the paragraph end, so the last valid offset is one less.
    I.Offset = std::clamp(I.Offset, 0, ParLength(I.Par) - 1);
    TDocRange OldRange;
    if (TField* Old = FindFieldAt(I, &OldRange, ftIndex, fkField)) {
        // OldRange was filled by FindFieldAt, so it can still be used to delete the text once the
        // field itself is gone.
        RemoveField(Old);
        RebuildFieldIndex();
        if (!IsRangeEmpty(OldRange)) DeleteFragment(nullptr, OldRange.Start, OldRange.End, dfKeepEndParFormat);
        RebuildFieldIndex();
        I = OldRange.Start;
    }
    // An index that started on a row end (a table made around its first lines) or
    // a selection from one: nothing there is on a page, and paragraphs put before
    // the row end would belong to no cell, so it goes where typed text would.
    I = PosOffRowEnd(I);
    if (IsRowEnd(I.Par)) return;
    TIndexFieldOptions O;
    ParseIndexFieldCode(Code, O);
    // 0 columns means no section of its own for the index; 1 to 4 ask for one.
    O.Columns = std::clamp(O.Columns, 0, 4);
    const uint16_t Language = uint16_t(O.Language ? O.Language : GetUserDefaultLangID());
    // Without the sublanguage, every English variant gives 9 and every French one 12, the two
    // values that choose wording and punctuation below.
    const uint16_t Primary = PrimaryLangId(Language);
    const bool InTable = IsTablePar(I.Par);

    // The entries with their pages.
    PaginateAll();
    RebuildFieldIndex();
    std::vector<TIxEntry> Entries;
    // The largest number of level colons in an entry. It stays 0 for a run-in index, which puts
    // all levels into paragraphs of the first style.
    int32_t Depth = 0;
    for (TField* F : FieldOrder) {
        if (F->Kind != fkField || F->FieldType != ftXE) continue;
        TIxEntry E;
        ParseXeFieldCode(F->CodeText, E.Options);
        E.Text = IxCleanEntryText(E.Options.Text);
        if (E.Text.empty()) continue;
        E.Field = F;
        E.Page = IxPageOf(*this, F->Range.Start);
        if (!O.RunIn) Depth = std::max(Depth, int32_t(std::count(E.Text.begin(), E.Text.end(), u':')));
        Entries.push_back(std::move(E));
    }
    std::vector<WideString> Texts;
    for (const TIxEntry& E : Entries) Texts.push_back(E.Text);
    // Sorts positions rather than entries, because the comparison takes indexes into Texts. The
    // sort is stable, so entries that compare equal stay in the order of FieldOrder.
    std::vector<int32_t> Order(Entries.size());
    for (size_t K = 0; K < Order.size(); ++K) Order[K] = int32_t(K);
    std::stable_sort(Order.begin(), Order.end(),
                     [&Texts](int32_t A, int32_t B) { return CompareIndexEntryTexts(Texts, A, B) < 0; });

    // Groups of equal texts with their page text.
    std::vector<TIxGroup> Groups;
    // K to End is a run of neighbours with exactly the same text. The comparison respects case, so
    // "Tree" and "tree" make two groups.
    for (size_t K = 0; K < Order.size();) {
        size_t End = K + 1;
        while (End < Order.size() && Texts[size_t(Order[End])] == Texts[size_t(Order[K])]) ++End;
        std::vector<WideString> CrossRefs;
        std::vector<TIxPageRecord> Records;
        auto AddCross = [&CrossRefs](const WideString& T) {
            if (std::find(CrossRefs.begin(), CrossRefs.end(), T) == CrossRefs.end()) CrossRefs.push_back(T);
        };
        for (size_t G = K; G < End; ++G) {
            const TIxEntry& E = Entries[size_t(Order[G])];
            // A cross-reference wins over a bookmark, and a bookmark over the entry's own page, so
            // an entry with a cross-reference adds no page number.
            if (!E.Options.CrossReference.empty()) {
                WideString T = E.Options.CrossReference;
                // Only the leading word is set in italics, and only when it is spelled exactly so:
                // in "See trees" the word "trees" stays plain. Other languages have no such word
                // here.
                const WideString Word = Primary == 9 ? u"See " : Primary == 12 ? u"Voir " : u"";
                if (!Word.empty() && T.compare(0, Word.size(), Word) == 0)
                    T = IxEsc(ieItalicOn) + Word + IxEsc(ieItalicOff) + T.substr(Word.size());
                AddCross(T);
            } else if (!E.Options.RangeBookmark.empty()) {
                if (TField* B = FindBookmark(E.Options.RangeBookmark)) {
                    // The pages come from the bookmark; the position and the bold and italic
                    // options come from the entry.
                    Records.push_back({IxPageOf(*this, B->Range.Start), IxPageOf(*this, B->Range.End),
                                       E.Field->Range.Start, E.Options.Bold != 0, E.Options.Italic != 0});
                } else {
                    // The message takes the place of a page number and travels with the
                    // cross-references, so repeated ones are dropped. Page counts from 0, hence
                    // the 1 added.
                    const std::string Message = "Error: invalid bookmark \"" + E.Options.RangeBookmark +
                                                "\" in entry on page " + std::to_string(E.Page + 1) + "!";
                    AddCross(IxEsc(ieBoldOn) + IxEsc(ieColourOn) + AnsiToWide(Message) + IxEsc(ieColourOff) +
                             IxEsc(ieBoldOff));
                }
            } else {
                Records.push_back({E.Page, E.Page, E.Field->Range.Start, E.Options.Bold != 0, E.Options.Italic != 0});
            }
        }
        std::stable_sort(Records.begin(), Records.end(), [](const TIxPageRecord& A, const TIxPageRecord& B) {
            if (A.First != B.First) return A.First < B.First;
            if (A.Last != B.Last) return A.Last < B.Last;
            return ComparePos(A.Pos, B.Pos) < 0;
        });
        // After the sort, records with the same pages are neighbours, and the one earliest in the
        // document is kept. A page inside a range is not absorbed by it: 3-5, 3 and 3-5 come out
        // as "3, 3-5".
        std::vector<TIxPageRecord> Kept;
        for (const TIxPageRecord& R : Records)
            if (Kept.empty() || Kept.back().First != R.First || Kept.back().Last != R.Last) Kept.push_back(R);
        // This order goes by character code, and the switches lie above the Latin letters, so a
        // plain reference comes before one that opens with an italic "See ".
        std::sort(CrossRefs.begin(), CrossRefs.end());
        // Pages are parted by commas, and each cross-reference follows a full stop: pages 2 and 5
        // to 7 with one reference give "2, 5-7. See trees".
        WideString PageText;
        for (const TIxPageRecord& R : Kept) {
            if (!PageText.empty()) PageText += u", ";
            PageText += IxPageText(*this, R.First, R.Bold, R.Italic);
            if (R.Last != R.First) PageText += u"-" + IxPageText(*this, R.Last, R.Bold, R.Italic);
        }
        for (const WideString& C : CrossRefs) {
            if (!PageText.empty()) PageText += u". ";
            PageText += C;
        }
        Groups.push_back({Texts[size_t(Order[K])], PageText});
        K = End;
    }

    // The deepest level that needs a style, counted from 0: an entry "a:b:c" has two colons, so K
    // is 2 and "Index 1" to "Index 3" are made sure of.
    const int32_t K = std::min(8, Depth);
    if (!Groups.empty()) {
        for (int32_t L = 0; L <= K; ++L) EnsureBuiltInStyle(IndexStyleId + L);
        if (O.HeadingLetters) EnsureBuiltInStyle(IndexHeadingStyleId);
    }

    // The paragraphs.
    std::vector<TIxParagraph> Out;
    const bool RightAligned = !O.RunIn && O.TabSeparator;
    if (Groups.empty()) {
        // Even without entries one paragraph is written, so that the field has text to enclose and
        // a later run can find it.
        Out.push_back({0, IxEsc(ieBoldOn) + IxEsc(ieColourOn) + u"No index entries found." + IxEsc(ieColourOff) +
                              IxEsc(ieBoldOff)});
    } else {
        WideString Heading;
        bool HaveHeading = false;
        std::vector<WideString> Previous;
        for (size_t G = 0; G < Groups.size();) {
            const TIxGroup& Group = Groups[G];
            if (O.HeadingLetters) {
                // The first character is put in upper case and decomposed, and only its base
                // letter is kept, so that "é" stands under the heading "E".
                const WideString Upper = UpperCaseInLanguage(Group.Text.substr(0, 1), Language);
                const WideString Folded = DecomposeCanonical(Upper);
                const WideString Letter = Folded.substr(0, 1);
                if (!HaveHeading || Letter != Heading) {
                    Out.push_back({IndexHeadingStyleId, Letter});
                    Heading = Letter;
                    HaveHeading = true;
                }
            }
            if (O.RunIn) {
                const WideString Sep = Primary == 12 ? WideString(u" :") : WideString(u":");
                WideString Key = Group.Text + (Primary == 12 ? WideString(u" ") : WideString()) + u":";
                // Cut after the first colon, the key is the main entry alone: "Tree:oak" gives
                // "Tree:", which "Tree:pine" matches and "Treehouse" does not.
                Key = Key.substr(0, Key.find(u':') + 1);
                auto KeyOf = [&](const WideString& T) {
                    WideString W = T + u":";
                    return W.compare(0, Key.size(), Key) == 0;
                };
                size_t End = G + 1;
                while (End < Groups.size() && KeyOf(Groups[End].Text) && !(O.HeadingLetters && false)) ++End;
                WideString Text;
                // The first group writes the main entry, and the following ones add only their
                // sublevels. In English, "Tree" on page 2 and "Tree:oak" on page 5 become "Tree,
                // 2; oak, 5".
                for (size_t R = G; R < End; ++R) {
                    const std::vector<WideString> Levels = IxLevels(Groups[R].Text);
                    if (R == G) {
                        Text += Levels[0];
                        if (Levels.size() > 1) Text += Primary == 12 ? u" : " : u": ";
                    } else {
                        Text += u"; ";
                    }
                    for (size_t L = 1; L < Levels.size(); ++L) {
                        if (L > 1) Text += u"; ";
                        Text += Levels[L];
                    }
                    Text += u", " + Groups[R].PageText;
                }
                (void)Sep;
                Out.push_back({IndexStyleId, Text});
                G = End;
                continue;
            }
            const std::vector<WideString> Levels = IxLevels(Group.Text);
            // Levels shared with the group before are not written again: after "Tree:oak", the
            // group "Tree:pine" adds only "pine", in the style "Index 2".
            size_t Same = 0;
            while (Same < Levels.size() && Same < Previous.size() && Levels[Same] == Previous[Same]) ++Same;
            // When every level is shared, the last one is still written, because it carries the
            // page numbers.
            if (Same == Levels.size()) Same = Levels.size() - 1;
            for (size_t L = Same; L < Levels.size(); ++L) {
                WideString Text = Levels[L];
                // Only the last level gets the pages; a higher level that had no line yet stands
                // alone as a parent line.
                if (L + 1 == Levels.size()) Text += (RightAligned ? WideString(u"\t") : WideString(u", ")) + Group.PageText;
                Out.push_back({IxStyle(int32_t(L)), Text});
            }
            Previous = Levels;
            ++G;
        }
    }

    // Columns: a section of their own between two continuous breaks.
    const bool ColumnSection = O.Columns > 0 && !InTable && !Groups.empty();
    if (RightAligned && !Groups.empty()) {
        int32_t Position = 0;
        if (InTable) {
            int32_t Left = 0, Right = 0;
            GetCellEdges(I.Par, Left, Right);
            // The cell's own left and right paddings, else the row's.
            int32_t Margins = 0;
            if (TTableRow* Row = GetTableRow(I.Par); Row && !Row->Cells.empty()) {
                const int32_t Cell = std::min<int32_t>(CellIndexInRow(I.Par), int32_t(Row->Cells.size()) - 1);
                const auto& Own = Row->Cells[size_t(Cell)].Format.Paddings;
                // The value 0x80000000 in a cell's padding means that the cell has none of its
                // own.
                const int32_t L = Own[1] != int32_t(0x80000000) ? Own[1] : Row->Format.Paddings[0];
                const int32_t R = Own[2] != int32_t(0x80000000) ? Own[2] : Row->Format.Paddings[2];
                Margins = L + R;
            }
            Position = Right - Left - Margins;
        } else if (TSection* S = PageSectionOfPar(I.Par)) {
            const int32_t Text = S->PageParams.PageWidth - S->PageParams.LeftMargin - S->PageParams.RightMargin;
            Position = O.Columns > 1 ? 0 : Text;
            if (O.Columns > 1) {
                // The columns do not exist yet, so the width of the first one is worked out on a
                // copy of the section's format with the new column count.
                TSectionFormat F = S->SectFormat;
                F.ColumnCount = O.Columns;
                F.EqualColumns = 1;
                TColumnPosition Col;
                GetColumnPosition(F, S->PageParams, 0, Col);
                Position = Col.Width;
            }
        }
        if (Position > 0) {
            TTabTable One;
            One.Stops.push_back(PackTabStop(Position, tkRight, O.DigitOption));
            const int32_t Tabs = TabManager().InternTabList(One);
            auto Info = std::make_unique<TFormatStyleListInfo>();
            // The tab stop is set in the index styles, not in the paragraphs. The change is made
            // on a copy of the whole style list, which is then applied in one go.
            Info->NewStyles = std::make_unique<TStyleList>(this);
            Info->NewStyles->AssignStyles(*Styles);
            for (int32_t L = 0; L <= K; ++L) {
                const int32_t S = Info->NewStyles->IndexOfBuiltIn(IndexStyleId + L);
                if (S >= 0) SetParFormatField(Info->NewStyles->At(S)->ParFormat, paTabs, Tabs);
            }
            TStateSwitchGuard Keep(*this, dsKeepView, true);
            ApplyStyleListInfo(nullptr, nullptr, std::move(Info));
        }
    }

    // The plain text goes in first; styles and formats follow paragraph by paragraph.
    WideString Text;
    // Inside a paragraph, a paragraph end goes in first so that the index starts on its own line;
    // at offset 0 there is nothing to split.
    const bool Split = I.Offset > 0;
    if (Split) Text += u"\r";
    // The zero is added as a character of its own, because inside the literal it would end the
    // string.
    if (ColumnSection) Text += WideString(u"\f") + char16_t(0) + char16_t(sbContinuous);
    // For each paragraph, the switches with the offset at which they take effect. Offsets count
    // only the characters that are kept, so bold around "12" gives bold on at 0 and bold off at 2.
    std::vector<std::vector<std::pair<int32_t, char16_t>>> Switches;
    for (const TIxParagraph& P : Out) {
        std::vector<std::pair<int32_t, char16_t>> S;
        int32_t Offset = 0;
        for (char16_t C : P.Text) {
            if (C >= ieBoldOn && C <= ieColourOff) {
                S.push_back({Offset, C});
                continue;
            }
            Text += C;
            ++Offset;
        }
        // The last paragraph gets its end too, so whatever stood after the caret begins a
        // paragraph behind the index.
        Text += u"\r";
        Switches.push_back(std::move(S));
    }
    if (ColumnSection) Text += WideString(u"\f") + char16_t(0) + char16_t(sbContinuous);
    UpdateTypingFormats(I, true);
    InsertText(Text, I, isUnicodeText);
    // The split and the opening break each add a paragraph in front. With the caret inside
    // paragraph 10, columns and three lines, First is 12 and Last is 14, and the breaks stand in
    // 11 and 15.
    const int32_t First = I.Par + (Split ? 1 : 0) + (ColumnSection ? 1 : 0);
    const int32_t Last = First + int32_t(Out.size()) - 1;
    if (ColumnSection) {
        // The break paragraphs stand in "Normal"; the index's own section takes the columns.
        for (int32_t P : {First - 1, Last + 1}) {
            TDocRange R;
            RangeFromOffsets(P, 0, P, ParLength(P), R);
            ApplyStyle(nullptr, &R, nullptr, nullptr, true, 0);
        }
        // The section ranges have to take in the new breaks before the section around the index is
        // looked up.
        UpdateSectionRanges();
        if (TSection* S = SectionOfPar(First)) {
            TFormatSectOperation::TBlock Block;
            // Format and page numbering are carried over from the section as it is; only the
            // column count and the equal widths change.
            Block.Format = S->SectFormat;
            Block.Format.ColumnCount = O.Columns;
            Block.Format.EqualColumns = 1;
            Block.PageNumberStyle = S->PageNumberStyle;
            Block.PageNumberStart = S->PageNumberStart;
            TSubOperation::Perform(
                std::make_unique<TFormatSectOperation>(*this, S->FirstPar, S->LastPar, false, std::vector{Block}));
        }
    }
    for (size_t K2 = 0; K2 < Out.size(); ++K2) {
        const int32_t P = First + int32_t(K2);
        // StyleId is a built-in id, while ApplyStyle wants a place in the style list. An id that
        // is not in the list falls back to place 0.
        const int32_t Style = Out[K2].StyleId ? Styles->IndexOfBuiltIn(Out[K2].StyleId) : 0;
        TDocRange Whole;
        RangeFromOffsets(P, 0, P, ParLength(P), Whole);
        ApplyStyle(nullptr, &Whole, nullptr, nullptr, true, std::max(0, Style));
        // From here on the range leaves out the paragraph end, and an empty paragraph needs no
        // character formats.
        RangeFromOffsets(P, 0, P, ParLength(P) - 1, Whole);
        if (IsRangeEmpty(Whole)) continue;
        ResetToStyleFormat(nullptr, &Whole, true);
        TCharFormat Lang = ClearCharFormat;
        Lang[csLanguage] = Language;
        FormatFont(nullptr, &Whole, Lang, 0);
        // Bold, italic and colour runs from the switches.
        const TCharFormat Base = GetParCharFormat(P, 0);
        bool Bold = false, Italic = false, Colour = false;
        int32_t From = 0;
        // Formats the run from From to To with the flags in force. A run without flags is left to
        // the style.
        auto Flush = [&](int32_t To) {
            if (To <= From || (!Bold && !Italic && !Colour)) return;
            TCharFormat F = ClearCharFormat;
            if (Bold) F[csBold] = 1;
            if (Italic) F[csItalic] = 1;
            if (Colour) F[csTextColor] = IndexErrorColour;
            TDocRange R;
            RangeFromOffsets(P, From, P, To, R);
            FormatFont(nullptr, &R, F, 0);
        };
        // Each switch first closes the run before it and then changes its flag. Two switches at
        // one offset leave an empty run between them, which Flush drops.
        for (const auto& [At, Switch] : Switches[K2]) {
            Flush(At);
            From = At;
            switch (Switch) {
            case ieBoldOn: Bold = true; break;
            // Switching off goes back to what the style has, so the text after a bold number stays
            // bold in a bold style.
            case ieBoldOff: Bold = Base[csBold] == 1; break;
            case ieItalicOn: Italic = true; break;
            case ieItalicOff: Italic = Base[csItalic] == 1; break;
            case ieColourOn: Colour = true; break;
            default: Colour = false; break;
            }
        }
        // The text after the last switch has no switch to close it.
        Flush(ParLength(P) - 1);
    }

    // The INDEX field around its paragraphs, up to the start of the one after them.
    // With columns the two break paragraphs belong to the index too.
    const int32_t FieldFirst = ColumnSection ? First - 1 : First;
    const int32_t FieldEnd = ColumnSection ? Last + 2 : Last + 1;
    auto Index = std::make_unique<TField>(fkField, uint8_t(ftIndex));
    // The field keeps the code as it was given, not the options as they were limited above.
    Index->CodeText = Code;
    TDocPos A, B;
    MakePos(FieldFirst, 0, A);
    MakePos(FieldEnd, 0, B);
    auto Step = TInsDelFieldOperation::Insertion(*this, std::move(Index), A, B);
    Step->StartRank = 0;
    Step->EndRank = 0;
    TSubOperation::Perform(std::move(Step));
    RebuildFieldIndex();
    ClearSelection(0);
    // The edit ends with no selection and the caret at the start of the paragraph after the index.
    CurrentPostActions().SelectionAfter->Clear();
    MakePos(FieldEnd, 0, A);
    CurrentPostActions().CaretAfter = A;
}

} // namespace qv
