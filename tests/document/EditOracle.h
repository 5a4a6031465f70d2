#pragma once
// The undo oracle: random edits of every kind the document model has, made
// through the edit entry as the commands make them (typing, inserting, deleting,
// replacing, character and paragraph formats, styles, paste and drag, copy and
// paste through the program's own clipboard container, paragraph commands, case
// changes, sections and section scopes, notes, lists, table rows, document
// settings), each checked against the whole-document dump: undo gives the dump
// from before, redo the dump from after, and the document stays sound (see
// TEditOracle::Soundness). The choices come from a
// TEditChoices: a seeded generator in the tests, the fuzzer's bytes in the fuzz
// target. Needs no test framework.
#include "document/Doc.h"
#include "document/EditEntry.h"
#include "document/Fields.h"
#include "document/FormattingEdits.h"
#include "document/Lists.h"
#include "document/NoteEdits.h"
#include "document/Operations.h"
#include "document/Par.h"
#include "document/PasteData.h"
#include "document/RowFormats.h"
#include "document/Sections.h"
#include "document/Styles.h"
#include "document/TableCells.h"
#include "document/TableRow.h"
#include "document/UndoSteps.h"
#include "files/DocFormats.h"
#include "files/SaveSelection.h"
#include "foundation/MsgBox.h"
#include "files/DocWriter.h"
#include "foundation/Options.h"
#include "panels/SelectionContainer.h"
#include "platform/Clipboard.h"
#include "platform/Exception.h"
#include "shell/ClipboardManager.h"
#include "tests/document/DocDump.h"
#include "tests/document/TableSoundness.h"

#include <cstdlib>
#include <typeinfo>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace qv::test {

// Where the edits' choices come from.
class TEditChoices {
public:
    virtual ~TEditChoices() = default;
    // A number from Lo to Hi, both included (Lo when Hi < Lo).
    virtual int32_t Int(int32_t Lo, int32_t Hi) = 0;
    // No more choices to make (a fuzzer's input is used up).
    virtual bool Exhausted() const { return false; }
};

class TSeededChoices : public TEditChoices {
public:
    explicit TSeededChoices(uint32_t Seed) : FRng(Seed) {}
    int32_t Int(int32_t Lo, int32_t Hi) override {
        return Hi <= Lo ? Lo : std::uniform_int_distribution<int32_t>(Lo, Hi)(FRng);
    }

private:
    std::mt19937 FRng;
};

class TByteChoices : public TEditChoices {
public:
    TByteChoices(const uint8_t* Data, size_t Size) : FData(Data), FSize(Size) {}
    int32_t Int(int32_t Lo, int32_t Hi) override {
        if (Hi <= Lo) return Lo;
        const uint32_t Span = uint32_t(int64_t(Hi) - Lo + 1);
        uint32_t V = 0;
        for (int K = 0; K < (Span > 256 ? 2 : 1); ++K) V = (V << 8) | (FPos < FSize ? FData[FPos++] : 0);
        return int32_t(int64_t(Lo) + V % Span);
    }
    bool Exhausted() const override { return FPos >= FSize; }

private:
    const uint8_t* FData;
    size_t FSize;
    size_t FPos = 0;
};

// The edit kinds the oracle makes, by the name a failure reports.
enum TOracleEdit : int32_t {
    oeType, oeInsertStream, oeDelete, oeReplace, oeFormatFont, oeFormatParagraphs, oeResetToStyle, oeApplyStyle,
    oePaste, oePasteTable, oeDrag, oeJoin, oeSort, oeMoveParagraphs, oeChangeCase, oeSectionColumns, oeSectionBreak,
    oePageNumbers, oeHyphenation, oeApplyList, oeRemoveList, oeInsertNote, oeConvertNotes, oeDocProps,
    oeNoteSeparator, oeDefaultLanguage, oeInsertSymbol, oeTabs, oeRowFormats, oeHeaderFooterStories, oePageSetup,
    oeStepParagraphValue, oeInsertField, oeUpdateFields, oeLockRanges, oeDropCaps, oeTableCells, oeBookmarks, oeHyperlinks,
    oeTableOfContents, oeIndex, oeCopyPaste, oeSectionScope, OracleEditCount
};

inline const char* OracleEditName(int32_t Edit) {
    static const char* const Names[OracleEditCount] = {
        "type", "insert stream", "delete", "replace", "format font", "format paragraphs", "reset to style",
        "apply style", "paste", "paste table", "drag", "join paragraphs", "sort paragraphs", "move paragraphs",
        "change case", "section columns", "section break", "page numbers", "hyphenation", "apply list",
        "remove list", "insert note", "convert notes", "document properties", "note separator",
        "default language", "insert symbol", "tabs", "row formats", "header and footer stories", "page setup",
        "step paragraph value", "insert field", "update fields", "lock ranges", "drop caps", "table cells", "bookmarks", "hyperlinks",
        "table of contents", "index", "copy and paste", "section scope"};
    return Edit >= 0 && Edit < OracleEditCount ? Names[Edit] : "?";
}

class TEditOracle {
public:
    TEditOracle(TDoc& Doc, TEditChoices& Choices) : FDoc(Doc), R(Choices) {}

    // Makes edit Edit with random arguments and checks it; the message of the
    // first fault, empty when the edit (or its refusal) was sound.
    std::string Check(int32_t Edit) {
        // Pages laid out by an edit would be laid out again after every later one;
        // the oracle is about the document, not its pages or their painting.
        FDoc.FreePages();
        FDoc.SetSwitch(dsNoPostEditRepaint, true);
        // What holds of the document before the edit must hold after it, after
        // undo and after redo (an opened document may start out unsound).
        // The layout gives a new table's cells the edges its edit left open, and
        // fits a percent-wide row, its left edge too, to the column it stands in
        // when it next reaches it (whichever later edit lays pages out would change
        // them, and the page shows the fitted row either way): laid out before.
        if (std::any_of(FDoc.TableRows.begin(), FDoc.TableRows.end(), [](const auto& Row) {
                return Row && (Row->PercentWidth != 0 ||
                               std::any_of(Row->Cells.begin(), Row->Cells.end(),
                                           [](const TTableCell& C) { return C.RightEdge == int32_t(0x80000000); }));
            }))
            FDoc.PaginateAll();
        const bool TablesWhole = CheckTables && TableStructureError(FDoc).empty();
        const bool PagesWhole = CheckPages && UnplacedParagraphError(FDoc).empty();
        FDoc.FreePages();
        const std::string Before = DumpWholeDoc(FDoc);
        if (Trace) std::fprintf(stderr, "---- %s on (%d)\n%s", OracleEditName(Edit), Edit, Before.c_str());
        const size_t Undos = FDoc.UndoList.size();
        const int32_t UndoIndex = FDoc.UndoIndex;
        try {
            Make(Edit);
        } catch (const Exception& E) {
            if (Trace) std::fprintf(stderr, "---- refused: %s\n", E.Message().c_str());
            // A refused edit must leave the document as it was.
            if (const std::string Now = DumpWholeDoc(FDoc); Now != Before)
                return Fault(Edit, "failed with \"" + E.Message() + "\" and changed the document", Before, Now);
            return {};
        }
        if (const std::string Error = Soundness(TablesWhole); !Error.empty()) {
            if (Trace) std::fprintf(stderr, "---- after it\n%s", DumpWholeDoc(FDoc).c_str());
            return Fault(Edit, "after the edit: " + Error);
        }
        if (FDoc.UndoIndex == UndoIndex && FDoc.UndoList.size() <= Undos) {
            if (const std::string Now = DumpWholeDoc(FDoc); Now != Before)
                return Fault(Edit, "changed the document without an undo step", Before, Now);
            return {};
        }
        // Laid out first: the layout gives a new table's cells the edges the edit
        // left open, in the rows that redo brings back.
        if (const std::string Error = PagesFault(PagesWhole); !Error.empty()) {
            if (Trace) std::fprintf(stderr, "---- after it\n%s", DumpWholeDoc(FDoc).c_str());
            return Fault(Edit, "after the edit: " + Error);
        }
        const std::string After = DumpWholeDoc(FDoc);
        if (Trace) {
            std::fprintf(stderr, "---- after it\n%s", After.c_str());
            if (const TOperation* Op = FDoc.NewestOperation())
                for (const auto& Step : Op->Steps) std::fprintf(stderr, "step %s\n", typeid(*Step).name());
        }
        FDoc.FreePages();
        FDoc.Undo(true);
        if (const std::string Undone = DumpWholeDoc(FDoc); Undone != Before) return Fault(Edit, "undo differs", Before, Undone);
        if (const std::string Error = Soundness(TablesWhole); !Error.empty()) return Fault(Edit, "after undo: " + Error);
        if (const std::string Error = PagesFault(PagesWhole); !Error.empty()) return Fault(Edit, "after undo: " + Error);
        FDoc.FreePages();
        FDoc.Redo();
        if (const std::string Redone = DumpWholeDoc(FDoc); Redone != After) return Fault(Edit, "redo differs", After, Redone);
        if (const std::string Error = Soundness(TablesWhole); !Error.empty()) return Fault(Edit, "after redo: " + Error);
        if (const std::string Error = PagesFault(PagesWhole); !Error.empty()) return Fault(Edit, "after redo: " + Error);
        ++Committed[size_t(Edit)];
        return {};
    }

    std::string CheckRandom() { return Check(R.Int(0, OracleEditCount - 1)); }

    // A choice from the extra stream; Lo when there is none.
    int32_t Widened(int32_t Lo, int32_t Hi) { return Extra ? Extra->Int(Lo, Hi) : Lo; }

    // Prints each edit's name and the document before it (to find a fault's cause).
    bool Trace = std::getenv("QV_ORACLE_TRACE") != nullptr;
    // Tables stay whole after each edit, undo and redo: every cell in a row, and
    // every row ending as many cells as its record describes.
    bool CheckTables = true;
    // Lays the document out after each edit, undo and redo: every paragraph of
    // the main text must be on a page.
    bool CheckPages = true;

    // Where the choices of the later kinds of selections come from (text in a cell
    // with an empty range beside it, whole rows for the section scopes): a stream
    // of their own, so that the inputs kept for earlier faults take the paths they
    // took. Without it those selections are never made.
    TEditChoices* Extra = nullptr;

    // Edits of each kind that changed the document and undid exactly.
    std::vector<int32_t> Committed = std::vector<int32_t>(OracleEditCount, 0);

private:
    TDoc& FDoc;
    TEditChoices& R;
    // Questions the edits ask are answered with Cancel; no dialog is shown.
    TMessageBoxScript FQuiet;
    // Copies go through the program's own clipboard container, as after start-up.
    struct TContainerScope {
        decltype(SelectionSaveServices().MakeSelectionContainer) Saved = SelectionSaveServices().MakeSelectionContainer;
        TContainerScope() { InstallSelectionContainer(); }
        ~TContainerScope() { SelectionSaveServices().MakeSelectionContainer = Saved; }
    } FContainer;

    // The document's invariants (DocInvariantError), and whole tables when they
    // were whole before.
    std::string Soundness(bool TablesWhole) {
        if (std::string Error = DocInvariantError(FDoc); !Error.empty()) return Error;
        return TablesWhole ? TableStructureError(FDoc) : std::string();
    }
    std::string PagesFault(bool PagesWhole) {
        if (!PagesWhole) return {};
        std::string Error = UnplacedParagraphError(FDoc);
        FDoc.FreePages();
        return Error;
    }

    static std::string FirstDifference(const std::string& A, const std::string& B) {
        size_t Line = 0, Start = 0;
        const size_t N = std::min(A.size(), B.size());
        size_t I = 0;
        for (; I < N && A[I] == B[I]; ++I)
            if (A[I] == '\n') {
                ++Line;
                Start = I + 1;
            }
        auto LineOf = [Start](const std::string& S) { return S.substr(Start, S.find('\n', Start) - Start); };
        return "line " + std::to_string(Line) + "\n  expected: " + LineOf(A) + "\n  got:      " + LineOf(B);
    }

    std::string Fault(int32_t Edit, const std::string& What, const std::string& Expected = {}, const std::string& Got = {}) {
        std::string Out = std::string(OracleEditName(Edit)) + ": " + What;
        if (!Expected.empty() && !Got.empty()) Out += " at " + FirstDifference(Expected, Got);
        return Out;
    }

    // ---- Choices in the document ----

    int32_t Story() {
        const int32_t Pick = R.Int(0, 9);
        const int32_t S = Pick < 7 ? stMain : Pick == 7 ? stFootnotes : Pick == 8 ? stEndnotes : stHeadersFooters;
        return FDoc.StoryParCounts[size_t(S)] > 0 ? S : stMain;
    }
    int32_t ParIn(int32_t Story) { return R.Int(FDoc.FirstParOfStory(Story), FDoc.LastParOfStory(Story)); }
    TDocPos PosIn(int32_t Par) {
        TDocPos P;
        MakePos(Par, R.Int(0, std::max(0, FDoc.ParLength(Par) - 1)), P);
        return P;
    }
    // A range within one story, sometimes through a paragraph mark.
    TDocRange RangeIn(int32_t Story, int32_t MaxPars = 3) {
        const int32_t Last = FDoc.LastParOfStory(Story);
        TDocPos A = PosIn(ParIn(Story));
        TDocPos B = PosIn(R.Int(A.Par, std::min(Last, A.Par + MaxPars)));
        if (B.Par == A.Par && B.Offset < A.Offset) std::swap(A, B);
        if (R.Int(0, 3) == 0) B.Offset = FDoc.ParLength(B.Par);
        TDocRange Out;
        MakeRange(A, B, Out);
        return Out;
    }
    // A user edits a header or footer only after entering it: the document then
    // knows which one is edited (and keeps the results of its page fields with
    // each edit, for undo to start from).
    void EnterStoryAt(const TDocPos& At) {
        FDoc.EditedHeaderFooter = nullptr;
        if (FDoc.StoryOfPar(At.Par) != stHeadersFooters) return;
        TDocPos Start;
        MakePos(At.Par, 0, Start);
        TDocRange Holder;
        FDoc.EditedHeaderFooter = FDoc.FindFieldAt(Start, &Holder, 255, fkStory);
    }
    void PlaceCaret(const TDocPos& At) {
        FDoc.ClearSelection(0);
        FDoc.Caret = At;
        EnterStoryAt(At);
    }
    // As the program selects: the selection's formats (which the paste commands
    // read to tell a selection in a table) follow the new selection.
    void Select(const TDocRange& Range) {
        FDoc.Selection->SetSingleRange(Range.Start.Par, Range.Start.Offset, Range.End.Par, Range.End.Offset);
        FDoc.Caret = Range.Start;
        EnterStoryAt(Range.Start);
        FDoc.SelectionChanged();
    }
    std::string SelectionText() {
        if (!FDoc.HasSelection()) return "none";
        std::string Out;
        for (int32_t I = 0; I < FDoc.Selection->RangeCount(); ++I) {
            const TDocRange& G = *FDoc.Selection->GetRange(I);
            Out += (I ? "|" : "") + std::to_string(G.Start.Par) + "." + std::to_string(G.Start.Offset) + "-" +
                   std::to_string(G.End.Par) + "." + std::to_string(G.End.Offset);
        }
        return Out;
    }
    AnsiString Text() {
        static const char* const Words[] = {"a", "word", " ", "two words", "x\ry", "\t", "Etc. and", "\r"};
        AnsiString Out;
        for (int32_t K = R.Int(1, 3); K > 0; --K) Out += Words[R.Int(0, 7)];
        return Out;
    }
    int32_t TablePar() {
        std::vector<int32_t> In;
        for (int32_t P = 0; P < FDoc.ParCount(); ++P)
            if (FDoc.IsTablePar(P)) In.push_back(P);
        return In.empty() ? -1 : In[size_t(R.Int(0, int32_t(In.size()) - 1))];
    }
    TField* NoteBody() {
        std::vector<TField*> Notes;
        for (const auto& F : FDoc.Fields)
            if (F->Kind == fkNoteText && F->LinkedField && FieldInText(*F)) Notes.push_back(F.get());
        return Notes.empty() ? nullptr : Notes[size_t(R.Int(0, int32_t(Notes.size()) - 1))];
    }
    bool FieldInText(TField& F) {
        TDocRange Range;
        FDoc.GetFieldRange(F, Range);
        return Range.Start.Par >= 0 && Range.Start.Par < FDoc.ParCount();
    }

    // A selection as the mouse makes it: text, or in a table one row, several
    // rows, the whole table, whole columns, or cells of several rows (one range
    // per row, each from its first cell's start to its last cell's end).
    void SelectForCopy(int32_t Story) {
        const int32_t P = R.Int(0, 2) ? TablePar() : -1;
        if (P >= 0 && !FDoc.IsRowEnd(P) && Widened(0, 5) == 5) {
            // Text inside one cell plus an empty range elsewhere (a click with Ctrl held)
            // in the same story: a user selects in the story being edited only.
            TDocRange Text, Empty;
            RangeFromOffsets(P, 0, P, std::max(0, FDoc.ParLength(P) - 1), Text);
            const TDocPos E = PosIn(ParIn(FDoc.StoryOfPar(P)));
            MakeRange(E, E, Empty);
            // The two ranges and no other (a cleared selection is an empty range of
            // its own, left where it was).
            const bool EmptyFirst = E.Par < P;
            const TDocRange& A = EmptyFirst ? Empty : Text;
            FDoc.Selection->SetSingleRange(A.Start.Par, A.Start.Offset, A.End.Par, A.End.Offset);
            FDoc.Selection->InsertRange(1, EmptyFirst ? Text : Empty);
            FDoc.Caret = FDoc.Selection->GetRange(0)->Start;
            FDoc.SelectionChanged();
            EnterStoryAt(FDoc.Caret);
            return;
        }
        std::vector<TTableRowPars> Rows;
        if (P >= 0) Rows = TableRowParsOf(FDoc, P);
        if (Rows.empty()) {
            Select(RangeIn(Story, 4));
            return;
        }
        int32_t First = R.Int(0, int32_t(Rows.size()) - 1), Last = R.Int(First, int32_t(Rows.size()) - 1);
        if (R.Int(0, 3) == 0) First = 0, Last = int32_t(Rows.size()) - 1;
        int32_t Width = 1 << 30;
        for (int32_t K = First; K <= Last; ++K) Width = std::min(Width, int32_t(Rows[size_t(K)].Cells.size()));
        if (Width <= 0) {
            Select(RangeIn(Story, 4));
            return;
        }
        int32_t A = 0, Z = Width - 1;
        if (R.Int(0, 1)) {
            A = R.Int(0, Width - 1);
            Z = R.Int(A, Width - 1);
        }
        // The rows' ranges and no other (a cleared selection is an empty range of
        // its own, left where it was: in another story it made a selection no user
        // can make).
        for (int32_t K = First; K <= Last; ++K) {
            const TTableRowPars& Row = Rows[size_t(K)];
            const int32_t End = Row.Cells[size_t(Z == Width - 1 ? int32_t(Row.Cells.size()) - 1 : Z)].second;
            TDocRange Range;
            RangeFromOffsets(Row.Cells[size_t(A)].first, 0, End, FDoc.ParLength(End), Range);
            if (K == First) FDoc.Selection->SetSingleRange(Range.Start.Par, Range.Start.Offset, Range.End.Par, Range.End.Offset);
            else FDoc.Selection->InsertRange(FDoc.Selection->RangeCount(), Range);
        }
        FDoc.Caret = FDoc.Selection->GetRange(0)->Start;
        FDoc.SelectionChanged();
        EnterStoryAt(FDoc.Caret);
    }

    // What Copy puts on the clipboard for the selection (every format but the
    // web page, whose pictures go to files).
    bool CopyAsTheProgram(TClipboardSource& Clip) {
        TClipboardManager& M = ClipboardManager();
        for (int32_t Format : M.SelectionFormats(FDoc)) {
            if (Format == M.HtmlFormat) continue;
            std::string Bytes = M.RenderSelectionFormat(FDoc, Format);
            if (!Bytes.empty()) Clip.SetData(Format, std::move(Bytes));
        }
        return Clip.HasFormat(M.RtfFormat);
    }

    // The RTF of a range of the document, as the copy commands write it.
    bool CopyRange(const TDocRange& Range, TPasteData& Data, int32_t TableKind) {
        TDocSavingOptions Request;
        Request.ToMemory = 1;
        Request.Output = &Data.Buffer;
        Request.Format = dfRtf;
        Request.Range = Range;
        const bool KeepCopy = FDoc.FileState.TableSelectionCopy;
        const int32_t KeepKind = FDoc.FileState.TableSelectionKind;
        FDoc.FileState.TableSelectionCopy = TableKind >= 0;
        FDoc.FileState.TableSelectionKind = std::max(0, TableKind);
        bool Written;
        {
            TStateSwitchGuard Writing(FDoc, dsWritingClipboardPart, true);
            Written = WriteDocument(FDoc, Request) == WriteSucceeded;
        }
        FDoc.FileState.TableSelectionCopy = KeepCopy;
        FDoc.FileState.TableSelectionKind = KeepKind;
        Data.Kind = 2;
        return Written;
    }

    // ---- The edits ----

    void Make(int32_t Edit) {
        const int32_t S = Story();
        int32_t Flags = 0;
        switch (Edit) {
        case oeType: {
            if (R.Int(0, 2) == 0) Select(RangeIn(S));
            else PlaceCaret(PosIn(ParIn(S)));
            AnsiString T = Text();
            if (Trace)
                std::fprintf(stderr, "type \"%s\" at %d.%d over %s\n", T.c_str(), FDoc.Caret.Par, FDoc.Caret.Offset,
                             SelectionText().c_str());
            FDoc.PerformEdit(13, {&T, &Flags});
            break;
        }
        case oeInsertStream: {
            PlaceCaret(PosIn(ParIn(S)));
            TMemory Stream;
            if (R.Int(0, 1)) AppendContentItem(Stream, csBold, R.Int(0, 1));
            for (char C : std::string("new")) Stream.AppendByte(uint8_t(C));
            int32_t Breaks = 0;
            if (R.Int(0, 2) == 0) {
                AppendContentItem(Stream, icSpecialChar, tcParMark);
                Stream.AppendByte(StreamParEnd);
                Stream.AppendByte('z');
                Breaks = 1;
            }
            Flags = R.Int(0, 1) ? isSmartSpacing : 0;
            FDoc.PerformEdit(12, {&Stream, &Breaks, &Flags});
            break;
        }
        case oeDelete: {
            const TDocRange Range = RangeIn(S);
            if (R.Int(0, 1)) Flags = dfAllowFinalMark;
            TDocPos A = Range.Start, B = Range.End;
            EnterStoryAt(A);
            if (Trace)
                std::fprintf(stderr, "delete %d.%d-%d.%d flags %x\n", A.Par, A.Offset, B.Par, B.Offset, unsigned(Flags));
            FDoc.PerformEdit(16, {nullptr, &A, &B, &Flags});
            break;
        }
        case oeReplace: {
            const TDocRange Range = RangeIn(S);
            TDocPos A = Range.Start, B = Range.End;
            AnsiString T = Text();
            if (Trace) std::fprintf(stderr, "replace %d.%d-%d.%d with \"%s\"\n", A.Par, A.Offset, B.Par, B.Offset, T.c_str());
            FDoc.PerformEdit(17, {&A, &B, &T, &Flags});
            break;
        }
        case oeFormatFont: {
            TDocRange Range = RangeIn(S);
            TCharFormat F = ClearCharFormat;
            switch (R.Int(0, 4)) {
            case 0: F[csBold] = R.Int(0, 1); break;
            case 1: F[csItalic] = R.Int(0, 1); break;
            case 2: F[csSize] = 2 * R.Int(4, 36); break;
            case 3: F[csUnderline] = R.Int(0, 2); break;
            default: F[csTextColor] = R.Int(0, 0xFFFFFF); break;
            }
            uint8_t Mode = uint8_t(R.Int(0, 1));
            FDoc.PerformEdit(2, {nullptr, &Range, &F, &Mode});
            break;
        }
        case oeFormatParagraphs: {
            TDocRange Range = RangeIn(S);
            TParFormat F = ClearParFormat;
            switch (R.Int(0, 3)) {
            case 0: SetParFormatField(F, paAlignment, R.Int(0, 3)); break;
            case 1: SetParFormatField(F, paLeftIndent, 180 * R.Int(0, 8)); break;
            case 2: SetParFormatField(F, paSpaceAfter, 60 * R.Int(0, 4)); break;
            default: SetParFormatField(F, paKeepWithNext, R.Int(0, 1)); break;
            }
            FDoc.PerformEdit(1, {nullptr, &Range, &F});
            break;
        }
        case oeResetToStyle: {
            TDocRange Range = RangeIn(S);
            uint8_t Characters = uint8_t(R.Int(0, 1));
            FDoc.PerformEdit(7, {nullptr, &Range, &Characters});
            break;
        }
        case oeApplyStyle: {
            Select(RangeIn(S));
            int32_t Style = R.Int(0, FDoc.Styles->Count() - 1);
            uint8_t Full = uint8_t(R.Int(0, 1));
            FDoc.PerformEdit(9, {&Style, &Full});
            break;
        }
        case oePaste:
        case oeDrag: {
            const TDocRange Source = RangeIn(S, 4);
            const int32_t Target = Story();
            const TDocPos At = PosIn(ParIn(Target));
            if (Edit == oeDrag) {
                Flags = (R.Int(0, 1) ? 0x4000 : 0) | (R.Int(0, 1) ? isSmartSpacing : 0);
                TDocPos A = Source.Start, B = Source.End, To = At;
                if (Trace)
                    std::fprintf(stderr, "drag %d.%d-%d.%d to %d.%d flags %x (lengths %d %d)\n", A.Par, A.Offset, B.Par,
                                 B.Offset, To.Par, To.Offset, unsigned(Flags), FDoc.ParLength(A.Par), FDoc.ParLength(B.Par));
                FDoc.PerformEdit(18, {nullptr, &A, &B, &To, &Flags});
                break;
            }
            TPasteData Data;
            if (!CopyRange(Source, Data, -1)) break;
            const bool OverSelection = R.Int(0, 3) == 0;
            TDocRange Over;
            if (OverSelection) {
                Over = RangeIn(Target);
                Select(Over);
            } else
                PlaceCaret(At);
            if (Trace) {
                if (OverSelection)
                    std::fprintf(stderr, "paste %d.%d-%d.%d over %d.%d-%d.%d\n", Source.Start.Par, Source.Start.Offset,
                                 Source.End.Par, Source.End.Offset, Over.Start.Par, Over.Start.Offset, Over.End.Par,
                                 Over.End.Offset);
                else
                    std::fprintf(stderr, "paste %d.%d-%d.%d at %d.%d\n", Source.Start.Par, Source.Start.Offset,
                                 Source.End.Par, Source.End.Offset, At.Par, At.Offset);
            }
            FDoc.PerformEdit(14, {&Data});
            break;
        }
        case oePasteTable: {
            // Rows, columns or cells of a table, pasted into a table.
            const int32_t From = TablePar(), To = TablePar();
            if (From < 0) break;
            std::vector<TTableRowPars> Rows = TableRowParsOf(FDoc, From);
            if (Rows.empty()) break;
            const int32_t First = R.Int(0, int32_t(Rows.size()) - 1);
            const int32_t Last = R.Int(First, std::min(int32_t(Rows.size()) - 1, First + 2));
            TDocRange Range;
            RangeFromOffsets(Rows[size_t(First)].First, 0, Rows[size_t(Last)].End, 1, Range);
            TPasteData Data;
            if (!CopyRange(Range, Data, R.Int(0, 2))) break;
            PlaceCaret(PosIn(To));
            FDoc.PerformEdit(14, {&Data});
            break;
        }
        case oeCopyPaste: {
            // Copied as Copy does, pasted with a paste command the place allows,
            // at a caret (in text or in a cell) or over a selection.
            SelectForCopy(S);
            if (!FDoc.HasSelection()) break;
            if (Trace) std::fprintf(stderr, "copy %s\n", SelectionText().c_str());
            TClipboardSource Clip;
            if (!CopyAsTheProgram(Clip)) break;
            const std::string Kind = Clip.GetData(ClipboardManager().TableSelectionTypeFormat);
            const int32_t TableKind = Kind.empty() ? 255 : uint8_t(Kind[0]);
            TPasteData Data;
            Data.DropSource = &Clip;
            Data.Command = pcPaste;
            const int32_t Cell = TablePar();
            switch (R.Int(0, 3)) {
            case 0:
                if (Cell >= 0) {
                    PlaceCaret(PosIn(Cell));
                    // The table paste commands, where Paste Options offers them.
                    static const int32_t TableCommands[] = {pcPasteAsNewRows, pcPasteAsNewColumns, pcPasteCells,
                                                            pcPasteAsCellContents};
                    const int32_t Command = TableCommands[R.Int(0, 3)];
                    if (TableKind != 255 && R.Int(0, 1) &&
                        (Command != pcPasteAsNewColumns || TableKind == 1 || TableKind == 3))
                        Data.Command = Command;
                    break;
                }
                [[fallthrough]];
            case 1: PlaceCaret(PosIn(ParIn(Story()))); break;
            case 2: SelectForCopy(Story()); break;
            default: Select(RangeIn(Story())); break;
            }
            if (FDoc.HasSelection() && FDoc.SelectionOnRowEndsOnly()) break;
            if (Trace)
                std::fprintf(stderr, "paste command %d (table kind %d) at %d.%d over %s\n", Data.Command, TableKind,
                             FDoc.Caret.Par, FDoc.Caret.Offset, SelectionText().c_str());
            FDoc.PerformEdit(14, {&Data});
            break;
        }
        case oeSectionScope: {
            // The page setup or column dialogs' "Apply to" choices, with the caret
            // or the selection anywhere in the main text, tables included.
            const int32_t Cell = TablePar();
            if (Cell >= 0 && Cell < FDoc.StoryParCounts[stMain] && R.Int(0, 1)) {
                // The caret in a cell, or whole rows selected (the row of the cell
                // through the row of a paragraph below it in the same table).
                if (Widened(0, 2) == 2) {
                    TDocRange Row, Table, Down;
                    FDoc.GetRowRange(Cell, Row);
                    FDoc.GetTableRange(Cell, Table);
                    FDoc.GetRowRange(R.Int(Cell, Table.End.Par), Down);
                    Row.End = Down.End;
                    Select(Row);
                } else {
                    PlaceCaret(PosIn(Cell));
                }
            } else if (R.Int(0, 2) == 0) Select(RangeIn(stMain, 6));
            else PlaceCaret(PosIn(ParIn(stMain)));
            FDoc.SelectionChanged();
            const uint8_t What = R.Int(0, 2) ? ssColumns : ssPageSetup;
            std::vector<uint8_t> Choices;
            uint8_t Default = 255;
            FDoc.FillApplyToList(What, Choices, Default);
            if (Choices.empty()) break;
            const uint8_t Scope = Choices[size_t(R.Int(0, int32_t(Choices.size()) - 1))];
            TSectionSettingsRequest Request;
            Request.SectFormat = DefaultSectionFormat;
            Request.SectFormat.ColumnCount = R.Int(1, 3);
            Request.SectFormat.EqualColumns = 1;
            Request.SectFormat.ColumnSpacing = 720;
            Request.SectFormat.BreakKind = 255;
            Request.PageParams = FDoc.Sections.front()->PageParams;
            Request.PageParams.LeftMargin = 720 * R.Int(1, 3);
            Request.PageParams.Orientation = R.Int(0, 1);
            if (Trace)
                std::fprintf(stderr, "section scope %d what %d at %d.%d over %s\n", Scope, What, FDoc.Caret.Par,
                             FDoc.Caret.Offset, SelectionText().c_str());
            FDoc.FormatSections(Scope, nullptr, Request, What);
            break;
        }
        case oeJoin: {
            const int32_t P = ParIn(S);
            int32_t First = P, Last = std::min(FDoc.LastParOfStory(S), P + R.Int(1, 3));
            FDoc.PerformEdit(19, {&First, &Last});
            break;
        }
        case oeSort: {
            const int32_t P = ParIn(S);
            int32_t First = P, Last = std::min(FDoc.LastParOfStory(S), P + R.Int(1, 5));
            // Sometimes the whole story, over its sections and tables.
            if (R.Int(0, 3) == 0) First = FDoc.FirstParOfStory(S), Last = FDoc.LastParOfStory(S);
            uint8_t Descending = uint8_t(R.Int(0, 1));
            PlaceCaret(PosIn(P));
            FDoc.PerformEdit(21, {&First, &Last, &Descending});
            break;
        }
        case oeMoveParagraphs: {
            Select(RangeIn(S, 1));
            int32_t Direction = R.Int(0, 1) ? 1 : -1;
            FDoc.PerformEdit(22, {&Direction});
            break;
        }
        case oeChangeCase: {
            TDocRange Range = RangeIn(S);
            uint8_t Mode = uint8_t(R.Int(1, 5)), CaseFlags = 0;
            FDoc.PerformEdit(23, {nullptr, &Range, &Mode, &CaseFlags, nullptr});
            break;
        }
        case oeSectionColumns: {
            TDocRange Range = RangeIn(stMain);
            TSectionFormat F = DefaultSectionFormat;
            F.ColumnCount = R.Int(1, 3);
            F.EqualColumns = 1;
            F.ColumnSpacing = 720;
            F.LineBetween = R.Int(0, 1);
            FDoc.PerformEdit(27, {&Range, &F});
            break;
        }
        case oeSectionBreak: {
            std::vector<int32_t> Breaks;
            for (int32_t P = 0; P < FDoc.StoryParCounts[stMain]; ++P)
                if (FDoc.Pars[size_t(P)]->SectionBreak()) Breaks.push_back(P);
            if (Breaks.empty()) break;
            int32_t P = Breaks[size_t(R.Int(0, int32_t(Breaks.size()) - 1))];
            uint8_t Kind = uint8_t(R.Int(0, 3));
            FDoc.PerformEdit(43, {&P, &Kind});
            break;
        }
        case oePageNumbers: {
            PlaceCaret(PosIn(ParIn(stMain)));
            int32_t Style = R.Int(0, 4), Start = R.Int(-1, 9);
            FDoc.PerformEdit(47, {&Style, &Start});
            break;
        }
        case oeHyphenation: {
            int32_t Auto = R.Int(0, 1) | (R.Int(0, 1) << 8), Zone = 144 * R.Int(1, 5), Limit = R.Int(0, 4);
            FDoc.PerformEdit(49, {&Auto, &Zone, &Limit});
            break;
        }
        case oeApplyList: {
            Select(RangeIn(S));
            TAutoList List;
            List.SingleLevel = uint8_t(R.Int(0, 1));
            for (TListLevel& L : List.Levels) {
                L.NumberStyle = R.Int(0, 1) ? nsDecimal : nsFirstBullet;
                L.LevelText = L.NumberStyle == nsFirstBullet ? WideString(u"\u2022") : WideString(u"\u0000.", 2);
            }
            FDoc.PerformEdit(51, {&List});
            break;
        }
        case oeRemoveList: {
            Select(RangeIn(S));
            FDoc.PerformEdit(52, {nullptr});
            break;
        }
        case oeInsertNote: {
            if (S != stMain) break;
            if (R.Int(0, 2) == 0) Select(RangeIn(stMain, 0));
            else PlaceCaret(PosIn(ParIn(stMain)));
            TInsertNote_Options O;
            O.NoteKind = uint8_t(R.Int(0, 1) ? nkEndnote : nkFootnote);
            if (R.Int(0, 3) == 0) O.CustomMark = u"*";
            if (Trace) {
                const TDocRange* Sel = FDoc.HasSelection() ? FDoc.Selection->GetRange(0) : nullptr;
                std::fprintf(stderr, "insert note kind %d at %d.%d selection %d.%d-%d.%d\n", O.NoteKind, FDoc.Caret.Par,
                             FDoc.Caret.Offset, Sel ? Sel->Start.Par : -1, Sel ? Sel->Start.Offset : -1,
                             Sel ? Sel->End.Par : -1, Sel ? Sel->End.Offset : -1);
            }
            FDoc.PerformEdit(59, {&O});
            break;
        }
        case oeConvertNotes: {
            TField* Body = NoteBody();
            if (!Body) break;
            std::vector<TField*> Notes{Body};
            FDoc.PerformEdit(60, {&Notes});
            break;
        }
        case oeDocProps: {
            TDocProps Props = FDoc.DocProps;
            Props.Title = R.Int(0, 1) ? u"Title" : u"";
            Props.Keywords = u"k" + WideString(1, char16_t(u'0' + R.Int(0, 9)));
            FDoc.PerformEdit(79, {&Props});
            break;
        }
        case oeNoteSeparator: {
            uint8_t Kind = uint8_t(R.Int(0, 2));
            FDoc.PerformEdit(82, {&Kind});
            break;
        }
        case oeDefaultLanguage: {
            static const int32_t Languages[] = {1033, 1031, 1036, 2057};
            int32_t Language = Languages[R.Int(0, 3)];
            FDoc.PerformEdit(24, {&Language});
            break;
        }
        case oeInsertSymbol: {
            PlaceCaret(PosIn(ParIn(S)));
            int32_t Code = R.Int(0, 1) ? 0x41 + R.Int(0, 25) : 0x2022;
            AnsiString Font = R.Int(0, 1) ? "Symbol" : "";
            uint8_t Unicode = uint8_t(Code > 255);
            FDoc.PerformEdit(46, {&Code, &Font, &Unicode});
            break;
        }
        case oeTabs: {
            TFormatTabsArgs Args;
            Args.DefaultTab = 360 * R.Int(1, 4);
            FDoc.PerformEdit(6, {&Args});
            break;
        }
        case oeTableCells: {
            // Columns, cells, merges, splits and conversions on cells of a table.
            const int32_t P = TablePar();
            if (P < 0) break;
            const std::vector<TTableRowPars> Rows = TableRowParsOf(FDoc, P);
            if (Rows.empty()) break;
            const TTableRowPars& Row = Rows[size_t(R.Int(0, int32_t(Rows.size()) - 1))];
            if (Row.Cells.empty()) break;
            const int32_t A = R.Int(0, int32_t(Row.Cells.size()) - 1);
            const int32_t Z = R.Int(A, int32_t(Row.Cells.size()) - 1);
            const TTableRowPars& Down = Rows[size_t(R.Int(0, int32_t(Rows.size()) - 1))];
            const int32_t Last = Row.First <= Down.First && Z < int32_t(Down.Cells.size()) ? Down.Cells[size_t(Z)].second
                                                                                              : Row.Cells[size_t(Z)].second;
            TDocRange Cells;
            RangeFromOffsets(Row.Cells[size_t(A)].first, 0, Last, FDoc.ParLength(Last), Cells);
            if (R.Int(0, 3) == 0) PlaceCaret(TDocPos{Row.Cells[size_t(A)].first, 0});
            else Select(Cells);
            FDoc.SelectionChanged();
            switch (R.Int(0, 9)) {
            case 0: FDoc.PerformEdit(73, {}); break;
            case 1: FDoc.PerformEdit(74, {}); break;
            case 2: case 3: {
                uint8_t Down2 = uint8_t(R.Int(0, 1));
                FDoc.PerformEdit(75, {&Down2});
                break;
            }
            case 4: {
                int32_t Mode = R.Int(0, 3);
                FDoc.PerformEdit(67, {&Mode});
                break;
            }
            case 5: {
                TMergeCheckResult Check;
                if (FDoc.CheckMergeCells(Check)) FDoc.PerformEdit(64, {});
                break;
            }
            case 6: case 7: {
                int32_t Columns = R.Int(1, 3), Split = R.Int(1, 3);
                FDoc.PerformEdit(65, {&Columns, &Split});
                break;
            }
            case 8: {
                static const uint8_t Separators[] = {2, 9, 44, '-'};
                uint8_t Sep = Separators[R.Int(0, 3)];
                FDoc.PerformEdit(77, {&Sep});
                break;
            }
            default: {
                // Text around the table made into a table.
                const TDocRange Text = RangeIn(stMain, 2);
                bool InTable = false;
                for (int32_t Q = Text.Start.Par; Q <= Text.End.Par && !InTable; ++Q) InTable = FDoc.IsTablePar(Q);
                if (InTable || IsRangeEmpty(Text)) break;
                Select(Text);
                FDoc.SelectionChanged();
                int32_t Columns = R.Int(1, 3), Count = R.Int(1, 3);
                static const uint8_t Separators[] = {2, 9, 44, ' '};
                uint8_t Sep = Separators[R.Int(0, 3)];
                FDoc.PerformEdit(78, {&Columns, &Count, &Sep});
                break;
            }
            }
            break;
        }
        case oeRowFormats: {
            const int32_t P = TablePar();
            if (P < 0) break;
            TRowFormatRequest Request;
            TDocRange Table;
            for (const TTableRowPars& Row : TableRowParsOf(FDoc, P, &Table)) {
                if (!Row.Row) continue;
                std::vector<int32_t> Words = RowDataWords(*Row.Row);
                if (Words.size() > 3 && R.Int(0, 1)) Words[3] += 90 * R.Int(-2, 2);
                Request.Rows.push_back(Row.Row);
                Request.NewFormats.push_back(Words);
            }
            if (Request.Rows.empty()) break;
            Request.TablePar = Table.Start.Par;
            FDoc.PerformEdit(63, {&Request});
            break;
        }
        case oeHeaderFooterStories: {
            // Entering header and footer editing makes the first section's stories.
            FDoc.EnsureFirstSectionStories();
            break;
        }
        case oePageSetup: {
            TPageParams Params = FDoc.Sections.front()->PageParams;
            Params.LeftMargin = 720 * R.Int(1, 3);
            Params.Orientation = R.Int(0, 1);
            TDocRange Range = RangeIn(stMain);
            FDoc.PerformEdit(0, {&Params, &Range});
            break;
        }
        case oeStepParagraphValue: {
            TDocRange Range = RangeIn(S);
            uint8_t Which = uint8_t(R.Int(0, 7));
            int32_t Step = R.Int(0, 1) ? 1 : -1;
            FDoc.PerformEdit(8, {nullptr, &Range, &Which, &Step});
            break;
        }
        case oeInsertField: {
            // A field of a computed type, updated by the chained edit.
            static const uint8_t Types[] = {15, 17, 26, 27, 28, 31, 33, 65};
            if (R.Int(0, 2) == 0) Select(RangeIn(S));
            else PlaceCaret(PosIn(ParIn(S)));
            uint8_t Type = Types[R.Int(0, 7)];
            WideString Argument = R.Int(0, 1) ? WideString(u"\\* Upper") : WideString();
            if (Trace) {
                const TDocRange* Sel = FDoc.HasSelection() ? FDoc.Selection->GetRange(0) : nullptr;
                std::fprintf(stderr, "insert field type %d story %d at %d.%d selection %d.%d-%d.%d\n", Type, int(S),
                             FDoc.Caret.Par, FDoc.Caret.Offset, Sel ? Sel->Start.Par : -1, Sel ? Sel->Start.Offset : -1,
                             Sel ? Sel->End.Par : -1, Sel ? Sel->End.Offset : -1);
            }
            FDoc.PerformEdit(40, {&Type, &Argument});
            break;
        }
        case oeUpdateFields: {
            TDocRange Range = RangeIn(S, 40);
            if (R.Int(0, 3) == 0) Range = FDoc.GetMainTextRange();
            FDoc.PerformEdit(41, {nullptr, &Range, nullptr});
            break;
        }
        case oeLockRanges: {
            if (R.Int(0, 2) == 0) {
                FDoc.RebuildFieldIndex();
                std::vector<TField*> Locked = FDoc.LockedRanges;
                FDoc.PerformEdit(81, {&Locked});
            } else {
                Select(RangeIn(S));
                FDoc.PerformEdit(81, {nullptr});
            }
            break;
        }
        case oeDropCaps: {
            PlaceCaret(PosIn(ParIn(stMain)));
            uint8_t Settings[4] = {uint8_t(R.Int(1, 2)), uint8_t(R.Int(1, 5)), uint8_t(R.Int(0, 200)), 0};
            FDoc.PerformEdit(86, {nullptr, R.Int(0, 3) ? Settings : nullptr, nullptr});
            break;
        }
        case oeBookmarks: {
            // A new bookmark over a range (or at the caret), or one removed by name.
            FDoc.RebuildFieldIndex();
            if (!FDoc.Bookmarks.empty() && R.Int(0, 2) == 0) {
                AnsiString Name = WideToAnsi(FDoc.Bookmarks[size_t(R.Int(0, int32_t(FDoc.Bookmarks.size()) - 1))]->CodeText);
                FDoc.PerformEdit(29, {&Name});
                break;
            }
            if (R.Int(0, 2) == 0) PlaceCaret(PosIn(ParIn(S)));
            else Select(RangeIn(S));
            AnsiString Name = FDoc.ProposeBookmarkName(FDoc.HasSelection() ? *FDoc.Selection->GetRange(0)
                                                                           : TDocRange{FDoc.Caret, FDoc.Caret});
            FDoc.PerformEdit(28, {&Name});
            break;
        }
        case oeHyperlinks: {
            const int32_t Kind = R.Int(33, 36);
            if (R.Int(0, 2) == 0) PlaceCaret(PosIn(ParIn(S)));
            else Select(RangeIn(S));
            if (Kind == 35) {
                WideString Code = BuildHyperlinkFieldCode(R.Int(0, 1) ? "http://example.invalid/" : "", "bm", u"");
                WideString Shown = u"link";
                FDoc.PerformEdit(35, {&Code, R.Int(0, 1) ? &Shown : nullptr});
            } else {
                FDoc.PerformEdit(uint8_t(Kind), {nullptr});
            }
            break;
        }
        case oeTableOfContents: {
            PlaceCaret(PosIn(ParIn(stMain)));
            TGenerateTOC_Options O;
            O.Levels = R.Int(1, 9);
            O.PageNum = uint8_t(R.Int(0, 1));
            O.RightAlign = uint8_t(R.Int(0, 1));
            O.ShowTitle = uint8_t(R.Int(0, 1));
            uint8_t Regenerate = uint8_t(R.Int(0, 1));
            FDoc.PerformEdit(37, {&O, &Regenerate, nullptr});
            break;
        }
        case oeIndex: {
            PlaceCaret(PosIn(ParIn(stMain)));
            static const char16_t* const Codes[] = {u"INDEX", u"INDEX \\r \\h \"A\"", u"INDEX \\c \"2\"",
                                                    u"INDEX \\e \"\t\" \\y2"};
            WideString Code = Codes[R.Int(0, 3)];
            FDoc.PerformEdit(80, {&Code});
            break;
        }
        default: break;
        }
    }
};

} // namespace qv::test
