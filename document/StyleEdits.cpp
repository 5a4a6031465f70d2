// Style application: applying a style, resetting text to its style, changing the
// style sheet, redefining a style from the selection, and the format brush.
#include "document/Doc.h"
#include "document/EditEntry.h"
#include "document/Fields.h"
#include "document/FormatCommands.h"
#include "document/FormattingEdits.h"
#include "document/Lists.h"
#include "document/Par.h"
#include "document/RowFormats.h"
#include "document/Styles.h"
#include "document/TemplateStyles.h"
#include "document/UndoSteps.h"

#include <algorithm>
#include <set>

namespace qv {

// One brush serves all documents. It is created on the first call and lives until the program
// ends; CaptureBrushTableRows fills its rows and PasteFormatBrush reads it.
TFormatBrush& FormatBrush() {
    static TFormatBrush Brush;
    return Brush;
}

// Starting from cleared formats, a brush that has captured nothing has no paragraph format for
// PasteFormatBrush to apply.
TFormatBrush::TFormatBrush() {
    CharFormatClear(CharFormat);
    ParFormat = ClearParFormat;
}

namespace {

// Per position of a paragraph: the stored format, and whether the position lies in
// a hyperlink (outside a table of contents) or a note mark.
struct TStylePosition {
    TCharFormat Format;
    bool InLink = false;
    bool InNoteMark = false;
};

// Replays the paragraph's content stream. Nonzero bytes are text, one position each; a zero byte
// opens an item of ContentItemSize bytes whose second byte is its code. After "ab", a colour item
// and "c", positions 0 and 1 keep the old colour and position 2 has the new one.
void CollectStylePositions(TDoc& Doc, int32_t ParIndex, std::vector<TStylePosition>& Out) {
    TPar& P = *Doc.Pars[size_t(ParIndex)];
    // Comes before the length and the data pointer are read, since both must describe the
    // normalized content.
    P.Normalize();
    Out.assign(size_t(P.Length()), TStylePosition{DefaultCharFormat});
    TCharFormat F = DefaultCharFormat;
    const uint8_t* D = P.Content.Data;
    const int32_t Size = P.Content.Size;
    int32_t Offset = 0;
    for (int32_t I = 0; I < Size && Offset <= P.Length();) {
        if (D[I] != 0) {
            const int32_t Run = FindZeroByte(D + I, Size - I);
            for (int32_t K = 0; K < Run && Offset < P.Length(); ++K) Out[size_t(Offset++)].Format = F;
            I += Run;
            continue;
        }
        // An incomplete item at the end stops the walk; positions not reached keep
        // DefaultCharFormat.
        if (ItemCutShort(Size - I)) break;
        const uint8_t Code = D[I + 1];
        // A character format item changes the running format for what follows and takes no
        // position itself. A position code takes one position, and other items take none.
        if (IsCharFormatCode(Code)) F[Code] = ItemValueAt(D + I);
        else if (IsPositionCode(Code) && Offset < P.Length()) Out[size_t(Offset++)].Format = F;
        I += ContentItemSize;
    }
    Doc.RebuildFieldIndex();
    // Tables of contents are gathered first, so that links wholly inside one can be passed over
    // below and take the style's colour and underline like plain text.
    std::vector<const TField*> Tocs;
    for (const auto& Field : Doc.Fields)
        if (Field->Kind == fkField && Field->FieldType == ftTOC) Tocs.push_back(Field.get());
    for (const auto& Field : Doc.Fields) {
        const bool Link = Field->Kind == fkField && Field->FieldType == ftHyperlink;
        const bool Note = Field->Kind == fkNoteRef || Field->Kind == fkNoteNumber;
        if (!Link && !Note) continue;
        const TDocRange& R = Field->Range;
        if (R.Start.Par > ParIndex || R.End.Par < ParIndex) continue;
        if (Link && std::any_of(Tocs.begin(), Tocs.end(), [&](const TField* T) {
                return ComparePos(T->Range.Start, R.Start) <= 0 && ComparePos(R.End, T->Range.End) <= 0;
            }))
            continue;
        // Clips the field to this paragraph. For a field running from paragraph 3 to 5, paragraph
        // 4 is marked from 0 to its full length.
        const int32_t From = R.Start.Par < ParIndex ? 0 : R.Start.Offset;
        const int32_t To = R.End.Par > ParIndex ? P.Length() : std::min(R.End.Offset, P.Length());
        for (int32_t K = std::max(0, From); K < To; ++K) (Link ? Out[size_t(K)].InLink : Out[size_t(K)].InNoteMark) = true;
    }
}

// Where a drop cap at the start of a paragraph ends (0 when there is none).
int32_t StyleDropCapEnd(TDoc& Doc, int32_t ParIndex) {
    // The flag spares most paragraphs the field search. A field that ends in another paragraph
    // counts as no drop cap.
    if (!(Doc.Pars[size_t(ParIndex)]->Flags & pflDropCap)) return 0;
    TDocPos Start;
    MakePos(ParIndex, 0, Start);
    TDocRange Range;
    if (Doc.FindFieldAt(Start, &Range, 255, fkDropCap) && Range.End.Par == ParIndex) return Range.End.Offset;
    return 0;
}

} // namespace

// ---------------------------------------------------------------------------
// Kind 9

void TDoc::ApplyStyle(const TCompoundFragment* Fragment, const TDocRange* Range, const TParFormat* ParOverride,
                      const TCharFormat* CharOverride, bool Full, int32_t StyleIndex) {
    // With Full off, just the paragraphs' style reference changes. With Full on, the text of each
    // touched paragraph is formatted piece by piece, keeping link, note and mixed formatting where
    // the rules below say so, and the paragraph formats follow at the end.
    const TStyle* Style = Styles->At(StyleIndex);
    if (!Style) return;
    TPooledFragment Target = FormattingTarget(*this, Fragment, Range);
    // With nothing to format, the caret's position stands in, so the caret's paragraph takes the
    // style.
    if (IsFragmentEmpty(Target.get())) Target->SetSingleRange(Caret.Par, Caret.Offset, Caret.Par, Caret.Offset);
    if (!Full) {
        TParFormat OnlyStyle = ClearParFormat;
        SetParFormatField(OnlyStyle, paStyle, StyleIndex);
        FormatParagraphs(Target.get(), nullptr, OnlyStyle);
        return;
    }
    TCharFormat ChainOnly, Complete;
    TParFormat ParFormat;
    // ChainOnly leaves UnsetInt32 in slots that no style of the chain sets, while Complete is the
    // format to apply. Comparing the two later tells a value the style really asks for from a
    // filled-in one.
    Style->GetEffectiveFormats(&ChainOnly, nullptr, effStartUnset);
    Style->GetEffectiveFormats(&Complete, nullptr, 0);
    Style->GetEffectiveFormats(nullptr, &ParFormat, effListLevelIndents);
    // An override replaces the whole format rather than merging with it, so a caller has to merge
    // first, as ApplyStyleRoutine does.
    if (CharOverride) Complete = *CharOverride;
    if (ParOverride) ParFormat = *ParOverride;
    // Cleared here so that ApplyStyleListInfo can test afterwards whether the caret format was
    // changed during the work.
    SetSwitch(dsCaretFormatChanged, false);

    // Holds ascending paragraph numbers without repeats: ranges over 2 to 4 and 4 to 6 give 2, 3,
    // 4, 5, 6. This relies on the ranges being in document order, as a number not above the last
    // one is dropped.
    std::vector<int32_t> Touched;
    for (int32_t I = 0; I < Target->RangeCount(); ++I) {
        int32_t First, Last;
        ParsOfFormattingRange(*this, *Target->GetRange(I), First, Last);
        for (int32_t P = First; P <= Last; ++P)
            if (Touched.empty() || Touched.back() < P) Touched.push_back(P);
    }
    std::vector<TStylePosition> Positions;
    for (int32_t P : Touched) {
        // Character formatting begins behind a drop cap, so its letters keep their own font. A
        // paragraph with nothing after it gets paragraph formatting alone.
        const int32_t Start = StyleDropCapEnd(*this, P);
        CollectStylePositions(*this, P, Positions);
        const int32_t Length = int32_t(Positions.size());
        if (Start >= Length) continue;
        // Slots that differ between the text's runs (the mark not counted).
        std::array<bool, CharFormatSlotCount> Varies{};
        // Leaves out the last position. With Start 0 and Length 6, positions 1 to 4 are compared
        // with position 0; with Length 1 there is nothing to compare.
        const int32_t TextEnd = std::max(Start + 1, Length - 1);
        for (int32_t K = Start + 1; K < TextEnd; ++K)
            for (int S = 0; S < CharFormatSlotCount; ++S)
                if (Positions[size_t(K)].Format[S] != Positions[size_t(Start)].Format[S]) Varies[size_t(S)] = true;
        // Cuts the paragraph where the link or note state changes, since each kind needs its own
        // Segment. With 10 positions and a link on 3 to 5, the pieces are 0-3, 3-6 and 6-10.
        for (int32_t K = Start; K < Length;) {
            const bool Link = Positions[size_t(K)].InLink, Note = Positions[size_t(K)].InNoteMark;
            int32_t End = K + 1;
            while (End < Length && Positions[size_t(End)].InLink == Link && Positions[size_t(End)].InNoteMark == Note) ++End;
            TCharFormat Segment = Complete;
            // UnsetInt32 means the slot is not applied, so a link keeps its own colour and
            // underline, and a note mark below keeps its raised or lowered script.
            if (Link) {
                Segment[csTextColor] = UnsetInt32;
                Segment[csUnderline] = UnsetInt32;
            }
            if (Note) Segment[csScript] = UnsetInt32;
            // Emphasis on part of a paragraph survives unless the style chain sets that slot. One
            // red word among black text stays red under a style without a text colour, but a
            // paragraph red throughout does not vary and takes the colour in Complete.
            for (int S = 0; S < CharFormatSlotCount; ++S)
                if (Varies[size_t(S)] && ChainOnly[S] == UnsetInt32) Segment[S] = UnsetInt32;
            TDocRange Piece;
            RangeFromOffsets(P, K, P, End, Piece);
            FormatFont(nullptr, &Piece, Segment, 0);
            K = End;
        }
    }
    FormatParagraphs(Target.get(), nullptr, ParFormat);
}

// ---------------------------------------------------------------------------
// Kind 7

int32_t TDoc::EnsureBuiltInStyle(int32_t Id) {
    // A style read from a file is its built-in style by name: never a second copy.
    const int32_t Have = IndexOfBuiltInStyle(*Styles, Id);
    if (Have >= 0) return Have;
    // The document's template first, then the built-in sheet.
    bool Owned = false;
    TDoc* Template = OpenDocTemplate(*this, Owned);
    // Frees the template on return when OpenDocTemplate passed ownership, and holds null
    // otherwise. It must outlive the import below, which reads the template's styles.
    std::unique_ptr<TDoc> Freed(Owned ? Template : nullptr);
    if (!ImportMissingBuiltInStyles(*this, Template ? Template->Styles.get() : nullptr, {Id})) return -1;
    // Looked up again because the import reports success, not the new index. The method returns -1
    // when the style could not be added.
    return IndexOfBuiltInStyle(*Styles, Id);
}

void TDoc::ResetToStyleFormat(const TCompoundFragment* Fragment, const TDocRange* Range, bool Characters) {
    // Cuts the target into pieces that each carry one paragraph style, then applies that style's
    // full format to each piece: to the characters or to the paragraphs, as Characters says, never
    // both.
    TPooledFragment Target = FormattingTarget(*this, Fragment, Range);
    if (IsFragmentEmpty(Target.get())) Target->SetSingleRange(Caret.Par, Caret.Offset, Caret.Par, Caret.Offset);
    std::vector<TDocRange> Pieces;
    for (int32_t I = 0; I < Target->RangeCount(); ++I) {
        const TDocRange R = *Target->GetRange(I);
        // A range within one paragraph has one style already and needs no cutting.
        if (R.Start.Par == R.End.Par) {
            Pieces.push_back(R);
            continue;
        }
        TDocRange Piece;
        RangeFromOffsets(R.Start.Par, R.Start.Offset, R.Start.Par, ParLength(R.Start.Par), Piece);
        Pieces.push_back(Piece);
        // Whole paragraphs in the middle are joined while their style stays the same. For a range
        // over 2 to 7 where 3 and 4 share one style and 5 and 6 another, the pieces are 2, 3-4,
        // 5-6 and 7.
        for (int32_t P = R.Start.Par + 1; P < R.End.Par;) {
            const int32_t Style = GetParFormatField(Pars[size_t(P)]->ParFormat, paStyle);
            int32_t Last = P;
            while (Last + 1 < R.End.Par && GetParFormatField(Pars[size_t(Last + 1)]->ParFormat, paStyle) == Style) ++Last;
            RangeFromOffsets(P, 0, Last, ParLength(Last), Piece);
            Pieces.push_back(Piece);
            P = Last + 1;
        }
        RangeFromOffsets(R.End.Par, 0, R.End.Par, R.End.Offset, Piece);
        Pieces.push_back(Piece);
    }
    for (const TDocRange& Piece : Pieces) {
        // The first paragraph speaks for the whole piece, which holds because of the grouping
        // above.
        const TPar* First = Par(Piece.Start.Par);
        const TStyle* Style = First ? First->Style() : nullptr;
        TCharFormat C = DefaultCharFormat;
        // When the paragraph has no style the defaults are applied, but the text's language is
        // left as it is.
        C[csLanguage] = UnsetInt32;
        TParFormat P = DefaultParFormat;
        if (Style) Style->GetEffectiveFormats(&C, &P, effListLevelIndents);
        if (Characters) {
            if (IsRangeEmpty(Piece)) {
                TPooledFragment AtCaret(AcquireFragment());
                AtCaret->SetSingleRange(Piece.Start.Par, Piece.Start.Offset, Piece.End.Par, Piece.End.Offset);
                FormatFont(AtCaret.get(), nullptr, C, 0);
            } else {
                FormatFont(nullptr, &Piece, C, 0);
            }
        } else {
            TPooledFragment Pars_(AcquireFragment());
            Pars_->SetSingleRange(Piece.Start.Par, Piece.Start.Offset, Piece.End.Par, Piece.End.Offset);
            FormatParagraphs(Pars_.get(), nullptr, P);
        }
    }
}

// ---------------------------------------------------------------------------
// Kind 4

namespace {

// The table cells a fragment covers, grouped by row in document order: each
// touched row with the indexes of its covered cells.
struct TBrushRowCells {
    // Points at the document's own row, so an entry is good only while that row exists.
    TTableRow* Row = nullptr;
    std::vector<int32_t> Cells;
};

std::vector<TBrushRowCells> BrushCellsOf(TDoc& Doc, const TCompoundFragment& Fragment) {
    // The set sorts the paragraphs and drops repeats from overlapping ranges. The grouping below
    // needs this order, as it compares each row and cell with the last one added.
    std::set<int32_t> Pars;
    for (int32_t I = 0; I < Fragment.RangeCount(); ++I) {
        const TDocRange& R = *Fragment.GetRange(I);
        // A range that ends at the start of a paragraph does not take it.
        const int32_t Last = R.End.Par > R.Start.Par && R.End.Offset == 0 ? R.End.Par - 1 : R.End.Par;
        for (int32_t P = R.Start.Par; P <= Last; ++P) Pars.insert(P);
    }
    std::vector<TBrushRowCells> Out;
    for (int32_t P : Pars) {
        if (!Doc.IsTablePar(P) || Doc.IsRowEnd(P)) continue;
        TTableRow* Row = Doc.GetTableRow(P);
        if (!Row) continue;
        const int32_t Cell = Doc.CellIndexInRow(P);
        if (Cell >= int32_t(Row->Cells.size())) continue;
        if (Out.empty() || Out.back().Row != Row) Out.push_back({Row, {}});
        // A cell with several paragraphs is listed once, because they follow each other.
        if (Out.back().Cells.empty() || Out.back().Cells.back() != Cell) Out.back().Cells.push_back(Cell);
    }
    return Out;
}

// Whether every paragraph of the fragment lies in the table of its first one.
bool BrushTargetInOneTable(TDoc& Doc, const TCompoundFragment& Fragment, TDocRange& Table) {
    // Table is filled as soon as the first paragraph proves to be in a table, even if a later
    // range then makes the result false. Callers should use it after a true result.
    if (Fragment.RangeCount() == 0) return false;
    const int32_t First = Fragment.GetRange(0)->Start.Par;
    if (!Doc.IsTablePar(First)) return false;
    Doc.GetTableRange(First, Table);
    for (int32_t I = 0; I < Fragment.RangeCount(); ++I) {
        const TDocRange& R = *Fragment.GetRange(I);
        if (R.Start.Par < Table.Start.Par || R.End.Par > Table.End.Par) return false;
    }
    return true;
}

} // namespace

void CaptureBrushTableRows(TDoc& Doc, const TCompoundFragment& Selection) {
    TFormatBrush& Brush = FormatBrush();
    // Rows of an earlier capture are dropped first, so a selection outside tables leaves the list
    // empty and PasteFormatBrush then skips its table part.
    Brush.CapturedRows.clear();
    for (const TBrushRowCells& R : BrushCellsOf(Doc, Selection)) {
        TRowFormatBlock Block = RowFormatOf(*R.Row);
        // The covered cells alone are stored, packed from index 0: if cells 2 and 3 of a row are
        // covered, they become captured cells 0 and 1. Paste pairs them by order, not by column.
        Block.Cells.clear();
        for (int32_t C : R.Cells) Block.Cells.push_back(R.Row->Cells[size_t(C)]);
        Brush.CapturedRows.push_back(std::move(Block));
    }
}

void TDoc::PasteFormatBrush() {
    const TFormatBrush& Brush = FormatBrush();
    TPooledFragment Target = SelectionOrCaretPar();
    // A brush that names a style applies that style alone. If this document has no style of that
    // name, nothing is changed.
    if (!Brush.StyleName.empty()) {
        const int32_t Index = Styles->IndexOfDisplayName(Brush.StyleName);
        if (Index >= 0) ApplyStyle(Target.get(), nullptr, nullptr, nullptr, true, Index);
        return;
    }
    // The character format goes to the selection itself, while the paragraph format goes to
    // Target, which also covers the caret's paragraph when nothing is selected.
    FormatFont(Selection.get(), nullptr, Brush.CharFormat, 0);
    if (!ParFormatIsClear(Brush.ParFormat)) FormatParagraphs(Target.get(), nullptr, Brush.ParFormat);

    // Captured table rows: the cells of the target take the captured cells'
    // formats (never their widths or merge marks), and with a capture of whole
    // rows the rows take the captured row's own format too.
    TDocRange Table;
    if (Brush.CapturedRows.empty() || !BrushTargetInOneTable(*this, *Target, Table)) return;
    const bool WholeRows = Brush.TableCapture == 2 || Brush.TableCapture == 3;
    if (!WholeRows && IsTableRowContext()) return;
    TRowFormatRequest Request;
    Request.TablePar = Table.Start.Par;
    const std::vector<TBrushRowCells> Touched = BrushCellsOf(*this, *Target);
    for (size_t I = 0; I < Touched.size(); ++I) {
        // The last captured row repeats when the target has more rows: 2 captured rows over 4
        // target rows are used as 0, 1, 1, 1. The list is known not to be empty here, so size() -
        // 1 cannot wrap.
        const TRowFormatBlock& From = Brush.CapturedRows[std::min(I, Brush.CapturedRows.size() - 1)];
        // Starts from the row's present format, so cells outside the target are handed back
        // unchanged.
        TRowFormatBlock Block = RowFormatOf(*Touched[I].Row);
        if (WholeRows) Block.Format = From.Format;
        size_t Next = 0;
        const TTableCell* Previous = nullptr;
        for (int32_t C : Touched[I].Cells) {
            // A captured cell that continues a merge carries nothing of its own.
            while (Next < From.Cells.size() && From.Cells[Next].Merged && !From.Cells[Next].FirstMerged) ++Next;
            // When the captured cells run out, the last one used repeats across the rest of the
            // row. With none usable at all, Source is null and the cells stay as they are.
            const TTableCell* Source = Next < From.Cells.size() ? &From.Cells[Next++] : Previous;
            if (!Source) break;
            Previous = Source;
            Block.Cells[size_t(C)].Format = Source->Format;
        }
        // Rows and NewBlocks go in step: the block at an index belongs to the row at the same
        // index.
        Request.Rows.push_back(Touched[I].Row);
        Request.NewBlocks.push_back(std::move(Block));
    }
    if (!Request.Rows.empty()) FormatRows(Request);
}

// ---------------------------------------------------------------------------
// Kind 10

void TDoc::ApplyStyleListInfo(const TCompoundFragment* Fragment, const TDocRange* Range,
                              std::unique_ptr<TFormatStyleListInfo> Info) {
    // Works in a fixed order: list definitions, then the style sheet, then the style. Info is
    // owned here and is consumed on the way.
    if (!Info) return;
    // Definitions are matched to the document's lists by index. Entries beyond the shorter of the
    // two, null entries and lists whose format already agrees are passed over.
    for (size_t I = 0; I < Info->ListOfLists.size() && I < Lists.size(); ++I) {
        const TAutoList* Definition = Info->ListOfLists[I];
        if (Definition && !Lists[I]->SameFormat(*Definition, 0)) ChangeListDefinition(Lists[I].get(), *Definition);
    }
    // Read before Info is moved into the operation, after which it is null. The style is applied
    // last, so its index refers to the new sheet; a negative index applies none.
    const int32_t Apply = Info->ApplyStyleIndex;
    if (Info->NewStyles) TSubOperation::Perform(std::make_unique<TFormatStyleListOperation>(*this, std::move(Info)));
    if (Apply >= 0) ApplyStyle(Fragment, Range, nullptr, nullptr, true, Apply);
    if (!Switch(dsCaretFormatChanged)) SetSwitch(dsKeepCaretFormat, false);
}

// ---------------------------------------------------------------------------
// Kind 11

namespace {

// Paragraphs with the list that use a style of their own which carries no list and
// is not the style being updated.
bool ListHasForeignStyledPars(TDoc& Doc, const TAutoList* List, int32_t StyleIndex) {
    // Looks through the whole document, not just the selection, because a changed list definition
    // reaches all paragraphs that use the list.
    for (const auto& P : Doc.Pars) {
        if (P->List() != List) continue;
        const int32_t S = GetParFormatField(P->ParFormat, paStyle);
        const TStyle* Style = Doc.Styles->At(S);
        if (S != StyleIndex && Style && !Style->HasList()) return true;
    }
    return false;
}

} // namespace

void TDoc::UpdateStyleFromSelection(int32_t StyleIndex) {
    // Turns the selection's common formatting into a new definition of the style, stored as
    // differences from its base style. The change is made on a copy of the style sheet and passed
    // to ApplyStyleListInfo.
    TPooledFragment Target = SelectionOrCaretPar();
    const TParFormat CommonPar = GetCommonParFormat(*Target);
    // A negative index means the style the selection already has. When its paragraphs differ in
    // style, the common value is UnsetInt32, which leads to the message below.
    if (StyleIndex < 0) StyleIndex = GetParFormatField(CommonPar, paStyle);
    const TStyle* Style = Styles->At(StyleIndex);
    if (StyleIndex == UnsetInt32 || !Style) {
        ShowInfoBox(std::string("The \"") + OperationName(27) +
                    "\" operation can only be applied to a selection of paragraphs of the same style.");
        return;
    }
    TParFormat NewPar = CommonPar;
    TCharFormat NewChar = GetCommonCharFormat(*Target);
    TCharFormat BaseChar = DefaultCharFormat;
    TParFormat BasePar = DefaultParFormat;
    // Without a base style, or with a style based on itself, the defaults serve as the base.
    if (const TStyle* Base = Styles->At(Style->BasedOn); Base && Base != Style)
        Base->GetEffectiveFormats(&BaseChar, &BasePar, 0);
    // Values equal to the base become unset and are inherited from then on. If the base has a left
    // indent of 0 and the selection 720, the 720 is kept; if both have 720, the style stores no
    // left indent.
    ParFormatUnsetEqual(NewPar, BasePar);
    CharFormatUnsetEqual(NewChar, BaseChar);
    // Built-in ids 1 to 9 get outline levels 0 to 8, so id 3 gives level 2. Set after the
    // comparison with the base, so the level is stored even when the base has the same one.
    if (const int32_t Id = BuiltInIdOfStyle(*Style); Id >= 1 && Id <= 9) SetParFormatField(NewPar, paOutlineLevel, Id - 1);
    SetParFormatField(NewPar, paStyle, StyleIndex);

    auto Info = std::make_unique<TFormatStyleListInfo>();
    Info->NewStyles = std::make_unique<TStyleList>(this);
    Info->NewStyles->AssignStyles(*Styles);
    // Changed lies in the copied sheet, while Style still points into the document's sheet and
    // serves for the comparison with the old definition.
    TStyle& Changed = *Info->NewStyles->At(StyleIndex);

    // The list of the selection: its level's indents follow the selection's.
    const int32_t ListRef = GetParFormatField(CommonPar, paList);
    TAutoList* List = ListRef == UnsetInt32 || ListRef == 0 ? nullptr : ListOfRef(ListRef);
    // Puts the list reference back if the comparison with the base removed it, so the style names
    // its list itself.
    CopyParFormatField(NewPar, paList, CommonPar);
    if (List) {
        const int32_t LevelAttr = GetParFormatField(CommonPar, paListLevel);
        const int32_t Level = List->EffectiveLevel(LevelAttr == UnsetInt32 ? 0 : LevelAttr);
        const TParFormat& LevelFormat = List->Levels[size_t(Level)].ParFormat;
        // Where the selection's paragraphs disagree on an indent, the base style's value is used.
        auto Wanted = [&](int N) {
            const int32_t V = GetParFormatField(CommonPar, N);
            return V == UnsetInt32 ? GetParFormatField(BasePar, N) : V;
        };
        const bool Differ = Wanted(paFirstIndent) != GetParFormatField(LevelFormat, paFirstIndent) ||
                            Wanted(paLeftIndent) != GetParFormatField(LevelFormat, paLeftIndent);
        const bool Foreign = ListHasForeignStyledPars(*this, List, StyleIndex);
        if (Differ || Foreign) {
            TAutoList Copy;
            Copy.Assign(*List);
            SetParFormatField(Copy.Levels[size_t(Level)].ParFormat, paFirstIndent, Wanted(paFirstIndent));
            SetParFormatField(Copy.Levels[size_t(Level)].ParFormat, paLeftIndent, Wanted(paLeftIndent));
            // Paragraphs that use this list under another style without a list would take on the
            // changed indents. The style then gets a new list with the copied definition and the
            // old list stays as it was; otherwise the definition is changed in place.
            if (Foreign) {
                TAutoList* Added = AddList();
                Added->Assign(Copy);
                SetParFormatField(NewPar, paList, Added->Ref());
            } else {
                ChangeListDefinition(List, Copy);
            }
        }
        SetParFormatField(NewPar, paListLevel, Level);
    }
    // Language, table level and collapsed state belong to the selected text, not to a style, so
    // they are not stored in it.
    NewChar[csLanguage] = UnsetInt32;
    UnsetParFormatField(NewPar, paTableLevel);
    UnsetParFormatField(NewPar, paCollapsed);

    TCharFormat OwnChar = Style->CharFormat;
    // Two font ids of the same family count as equal and the style's own id is kept. Otherwise the
    // test below would see a change where the family is the same.
    const bool SameFont = NewChar[csFont] == OwnChar[csFont] ||
                          (NewChar[csFont] != UnsetInt32 && OwnChar[csFont] != UnsetInt32 &&
                           SameFontFamily(NewChar[csFont], OwnChar[csFont]));
    NewChar[csFont] = SameFont ? OwnChar[csFont] : NewChar[csFont];
    if (ParFormatsEqual(NewPar, Style->ParFormat) && CharFormatsEqual(NewChar, OwnChar)) return;

    Changed.ParFormat = NewPar;
    Changed.CharFormat = NewChar;
    // The style comes first, followed by those derived from it, since they inherit the changed
    // values.
    Info->ChangedStyles.push_back(StyleIndex);
    Info->NewStyles->GetDerivedStyles(StyleIndex, Info->ChangedStyles, true);
    ApplyStyleListInfo(Target.get(), nullptr, std::move(Info));
}

// ---------------------------------------------------------------------------
// Registration

namespace {

const TCompoundFragment* StyleFragmentArg(const TEditCall& Call, int32_t I) {
    return static_cast<const TCompoundFragment*>(Call.RawArg(I));
}
const TDocRange* StyleRangeArg(const TEditCall& Call, int32_t I) {
    return static_cast<const TDocRange*>(Call.RawArg(I));
}
// A missing argument reads as 0, so an absent flag means false.
uint8_t StyleByteArg(const TEditCall& Call, int32_t I) {
    const void* P = Call.RawArg(I);
    return P ? *static_cast<const uint8_t*>(P) : 0;
}

void PasteFormatBrushKind(TEditCall& Call) { Call.Doc.PasteFormatBrush(); }
void ResetToStyleFormatKind(TEditCall& Call) {
    Call.Doc.ResetToStyleFormat(StyleFragmentArg(Call, 0), StyleRangeArg(Call, 1), StyleByteArg(Call, 2) != 0);
}
// Argument 0 is the style index and argument 1 the full flag. Without the flag, the paragraphs get
// the style reference alone.
void ApplyStyleKind(TEditCall& Call) {
    Call.Doc.ApplyStyle(Call.Doc.Selection.get(), nullptr, nullptr, nullptr, StyleByteArg(Call, 1) != 0,
                        Call.Arg<int32_t>(0));
}
void ApplyStyleListInfoKind(TEditCall& Call) {
    // The caller hands the record over.
    auto* Info = static_cast<TFormatStyleListInfo*>(Call.RawArg(0));
    if (!Info) return;
    // Ownership is taken before any other work, so the record is freed on every way out. NewStyles
    // is tested ahead of the move, which empties Owned.
    std::unique_ptr<TFormatStyleListInfo> Owned(Info);
    if (Owned->NewStyles) Call.Operation.NameIndex = 8;
    Call.Doc.ApplyStyleListInfo(Call.Doc.Selection.get(), nullptr, std::move(Owned));
}
void UpdateStyleFromSelectionKind(TEditCall& Call) {
    Call.NoScroll = true;
    Call.Doc.UpdateStyleFromSelection(Call.Arg<int32_t>(0));
}

// Lays the overrides over the style's effective formats, slot by slot where an override is set,
// because TDoc::ApplyStyle takes the formats it is given as complete replacements.
void ApplyStyleRoutine(TDoc& Doc, const TDocRange& Range, int32_t StyleIndex, const TParFormat& ParOverrides,
                       const TCharFormat& CharOverrides) {
    TCharFormat C;
    TParFormat P;
    const TStyle* Style = Doc.Styles->At(StyleIndex);
    if (!Style) return;
    Style->GetEffectiveFormats(&C, nullptr, 0);
    Style->GetEffectiveFormats(nullptr, &P, effListLevelIndents);
    CharFormatOverwriteSet(C, CharOverrides);
    ParFormatOverwriteSet(P, ParOverrides);
    Doc.ApplyStyle(nullptr, &Range, &P, &C, true, StyleIndex);
}

void UpdateStyleRoutine(TDoc& Doc, int32_t StyleIndex) { Doc.UpdateStyleFromSelection(StyleIndex); }

// List removal works on the selection, so the selection is set to paragraphs First to Last for the
// call and then restored from a clone. An invalid paragraph range returns before the selection is
// touched.
void RemoveListRoutine(TDoc& Doc, int32_t First, int32_t Last) {
    if (First < 0 || Last < First || Last >= Doc.ParCount()) return;
    TPooledFragment Saved(CloneFragment(*Doc.Selection));
    Doc.Selection->SetSingleRange(First, 0, Last, Doc.ParLength(Last));
    Doc.RemoveListFromSelection();
    Doc.Selection->AssignMemory(*Saved);
}

} // namespace

// Connects the edit kind numbers to the functions above and hands over the style routines. Until
// it has run, these kinds and routines are not registered from here.
void RegisterStyleEditKinds() {
    RegisterEditKind(4, PasteFormatBrushKind);
    RegisterEditKind(7, ResetToStyleFormatKind);
    RegisterEditKind(9, ApplyStyleKind);
    RegisterEditKind(10, ApplyStyleListInfoKind);
    RegisterEditKind(11, UpdateStyleFromSelectionKind);
    TStyleRoutines Routines;
    Routines.ApplyStyle = ApplyStyleRoutine;
    Routines.UpdateStyleFromSelection = UpdateStyleRoutine;
    Routines.RemoveList = RemoveListRoutine;
    SetStyleRoutines(Routines);
}

} // namespace qv
