#pragma once
// A readable dump of a whole document, to compare its states before and after an
// edit and its undo: every paragraph with its paragraph format and its content
// (text, character-format items, special characters, the objects its items name),
// the table rows with every cell's edge, merge marks and format, the sections and
// their settings, header, footer and note stories, fields and bookmarks, shapes,
// styles with their owners and bases, lists and the document's settings.
//
// Objects are named by where they first appear (F1, F2 ... in text order), not by
// their reference numbers, so that an object an undo step rebuilds compares equal.
// What layout or the view keep (pixel sizes, laid-out widths, page numbers) and
// working fields of the readers are left out. Needs no test framework: the fuzz
// targets use it too.
#include "document/ContentStream.h"
#include "document/Doc.h"
#include "document/Fields.h"
#include "document/Lists.h"
#include "document/Operations.h"
#include "document/Par.h"
#include "document/Sections.h"
#include "document/Shape.h"
#include "document/Styles.h"
#include "document/TableRow.h"
#include "foundation/Locale.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace qv::test {

class TDocDumper {
public:
    explicit TDocDumper(TDoc& Doc) : FDoc(Doc) {}

    std::string Dump() {
        // The section list is put in document order lazily.
        FDoc.UpdateSectionRanges();
        std::string Out;
        Out += "stories";
        for (int S = 0; S < StoryCount; ++S) Out += " " + std::to_string(FDoc.StoryParCounts[size_t(S)]);
        Out += "\n";
        for (int32_t I = 0; I < FDoc.ParCount(); ++I) {
            TPar& P = *FDoc.Pars[size_t(I)];
            P.Normalize();
            Out += "p" + std::to_string(I) + " [" + ParFormatText(P.ParFormat) + "] " +
                   ContentText(P.Content, FDoc.StoryOfPar(I) == stHeadersFooters) + "\n";
        }
        // Sections in document order (the last one has no break item).
        for (const auto& S : FDoc.Sections) Out += "section " + Name(S.get(), 'S') + " " + SectionText(*S) + "\n";
        // Shapes that are part of the document, in z-order.
        Out += "shapes";
        for (const auto& S : FDoc.Shapes)
            if (!S->Deleted) Out += " " + Name(S.get(), 'G');
        Out += "\n";
        // Objects in the order they were named; naming more while dumping appends.
        for (size_t K = 0; K < FOrder.size(); ++K)
            if (FOrder[K].Kind != 'S') Out += ObjectText(FOrder[K]) + "\n";
        Out += StylesText();
        Out += ListsText();
        Out += SettingsText();
        return Out;
    }

private:
    struct TNamed {
        const void* Object;
        char Kind;   // F field, R row, S section, G shape
        std::string Name;
    };
    TDoc& FDoc;
    std::map<const void*, size_t> FIndex;
    std::vector<TNamed> FOrder;
    std::map<char, int32_t> FCounts;

    std::string Name(const void* Object, char Kind) {
        if (!Object) return "-";
        auto It = FIndex.find(Object);
        if (It != FIndex.end()) return FOrder[It->second].Name;
        const std::string N = std::string(1, Kind) + std::to_string(++FCounts[Kind]);
        FIndex[Object] = FOrder.size();
        FOrder.push_back({Object, Kind, N});
        return N;
    }

    static std::string Num(int32_t V) { return V == UnsetInt32 ? "?" : std::to_string(V); }

    static std::string Wide(const WideString& W) {
        std::string Out;
        for (char16_t C : W) {
            if (C >= 32 && C < 127) Out += char(C);
            else Out += "<" + std::to_string(int(C)) + ">";
        }
        return Out;
    }

    std::string ListName(int32_t Ref) {
        if (Ref == 0 || Ref == UnsetInt32) return Num(Ref);
        for (size_t I = 0; I < FDoc.Lists.size(); ++I)
            if (FDoc.Lists[I]->Ref() == Ref) return "L" + std::to_string(I);
        return "L(gone)";
    }

    std::string ParFormatText(const TParFormat& F) {
        std::string Out;
        for (int A = 0; A < ParAttrCount; ++A) {
            if (A) Out += ",";
            if (A == paList) Out += ListName(GetParFormatField(F, A));
            else Out += Num(GetParFormatField(F, A));
        }
        return Out;
    }

    static std::string CharFormatText(const TCharFormat& F) {
        std::string Out;
        for (int S = 0; S < CharFormatSlotCount; ++S) Out += (S ? "," : "") + Num(F[S]);
        return Out;
    }

    // Whether the item at Item starts a field whose result is evaluated per page.
    static bool MasksResult(const uint8_t* Item) {
        if (Item[1] != icFieldStart) return false;
        const TField* F = RefTarget<TField>(ItemValueAt(Item));
        return F && F->Kind == fkField && IsAutoUpdatedFieldType(F->FieldType);
    }

    // In a header or footer the results of the fields that are evaluated for each
    // page as it is laid out (outside any edit) stand as "{result}": what they hold
    // depends on the page laid out last, not on the edits. So does the format
    // change right after such a result (it is relative to the result's last
    // format): it stands as the change from the format in front of the result.
    std::string ContentText(const TMemory& Content, bool PerPageResults = false) {
        std::string Out;
        const uint8_t* D = Content.Data;
        const TField* Masked = nullptr;
        TCharFormat Running = DefaultCharFormat, InFront = DefaultCharFormat;
        for (int32_t I = 0; I < Content.Size;) {
            if (I + ContentItemSize <= Content.Size && D[I] == 0 && IsCharFormatCode(D[I + 1]))
                Running[D[I + 1]] = ItemValueAt(D + I);
            if (D[I] != 0) {
                if (!Masked) Out += char(D[I]);
                ++I;
                continue;
            }
            if (I + ContentItemSize > Content.Size) {
                Out += "<cut>";
                break;
            }
            const uint8_t Code = D[I + 1];
            const int32_t V = ItemValueAt(D + I);
            if (Masked && !(Code == icFieldEnd && RefTarget<TField>(V) == Masked)) {
                I += ContentItemSize;
                continue;
            }
            if (Masked) {
                Masked = nullptr;
                Out += "{result}{end " + Name(RefTarget<TField>(V), 'F') + "}";
                I += ContentItemSize;
                // Marks of other fields at the same place stand before the format
                // items there, and the change takes them in too.
                while (I + ContentItemSize <= Content.Size && D[I] == 0 &&
                       (IsCharFormatCode(D[I + 1]) || (IsFieldMarkCode(D[I + 1]) && !MasksResult(D + I)))) {
                    if (IsCharFormatCode(D[I + 1])) Running[D[I + 1]] = ItemValueAt(D + I);
                    else
                        Out += std::string(D[I + 1] == icFieldStart ? "{start " : "{end ") +
                               Name(RefTarget<TField>(ItemValueAt(D + I)), 'F') + "}";
                    I += ContentItemSize;
                }
                for (int S = 0; S < CharFormatSlotCount; ++S)
                    if (Running[S] != InFront[S]) Out += "{c" + std::to_string(S) + "=" + Num(Running[S]) + "}";
                continue;
            } else if (PerPageResults && MasksResult(D + I)) {
                Masked = RefTarget<TField>(V);
                InFront = Running;
            }
            Out += "{";
            switch (Code) {
            case icSectionBreak: Out += "break " + Name(RefTarget<TSection>(V), 'S'); break;
            case icRowEnd: Out += "row " + Name(RefTarget<TTableRow>(V), 'R'); break;
            case icShape: Out += "shape " + Name(RefTarget<TShape>(V), 'G'); break;
            case icFieldStart: Out += "start " + Name(RefTarget<TField>(V), 'F'); break;
            case icFieldEnd: Out += "end " + Name(RefTarget<TField>(V), 'F'); break;
            case icCellEnd: Out += "cell"; break;
            case icSpecialChar: Out += "sp " + Num(V); break;
            case icUnicodeChar: Out += "u " + Num(V); break;
            default: Out += "c" + std::to_string(int(Code)) + "=" + Num(V); break;
            }
            Out += "}";
            I += ContentItemSize;
        }
        return Out;
    }

    static std::string BorderText(const TBorderLine& B) {
        return Num(B.Width) + "/" + Num(B.Style) + "/" + Num(B.Color) + "/" + Num(B.Spacing);
    }

    static std::string CellFormatText(const TTableCellFormat& F) {
        std::string Out = "pad";
        for (int32_t P : F.Paddings) Out += " " + Num(P);
        Out += " rel " + Num(F.RelativeWidth) + " v " + Num(F.VerticalAlign) + " b";
        for (const TBorderLine& B : F.Borders) Out += " " + BorderText(B);
        Out += " bg " + Num(F.Background) + " pat " + Num(F.PatternColor) + " sh " + Num(F.Shading);
        return Out;
    }

    static std::string RowText(const TTableRow& R) {
        std::string Out = "left " + Num(R.LeftEdge) + " pct " + Num(R.PercentWidth);
        const TTableRowFormat& F = R.Format;
        Out += " h " + Num(F.Height) + " w " + Num(F.PreferredWidth) + "/" + Num(F.WidthUnit) + " pad";
        for (int32_t P : F.Paddings) Out += " " + Num(P);
        Out += " b";
        for (const TBorderLine& B : F.Borders) Out += " " + BorderText(B);
        Out += " bg " + Num(F.Background) + " pat " + Num(F.PatternColor) + " sh " + Num(F.Shading) + " al " +
               Num(F.Alignment) + " keep " + Num(F.KeepTogether) + " head " + Num(F.HeaderRow);
        // A percent-wide row's edges are the layout's: fitted to the width it was
        // laid out in last (a page, a note, another view), not the document's.
        for (const TTableCell& C : R.Cells)
            Out += "\n  cell " + (R.PercentWidth != 0 ? std::string("~") : Num(C.RightEdge)) + " m " + Num(C.FirstMerged) + "/" + Num(C.Merged) + " " +
                   CellFormatText(C.Format);
        return Out;
    }

    static std::string NoteSettingsText(const TNoteSettings& N) {
        return Num(N.Placement) + "/" + Num(N.NumberStyle) + "/" + Num(N.StartNumber) + "/" + Num(N.RestartMode);
    }

    std::string SectionText(const TSection& S) {
        const TSectionFormat& F = S.SectFormat;
        std::string Out = "break " + Num(F.BreakKind) + " cols " + Num(F.ColumnCount) + " eq " + Num(F.EqualColumns) +
                          " sp " + Num(F.ColumnSpacing) + " line " + Num(F.LineBetween);
        const int32_t Explicit = std::clamp(F.ColumnCount, 0, MaxColumns);
        for (int32_t C = 0; C < Explicit; ++C)
            Out += " c" + Num(F.Columns[size_t(C)].Width) + "/" + Num(F.Columns[size_t(C)].SpaceAfter);
        const TPageParams& P = S.PageParams;
        Out += " page " + Num(P.PageWidth) + "x" + Num(P.PageHeight) + " o " + Num(P.Orientation) + " m " +
               Num(P.LeftMargin) + "/" + Num(P.RightMargin) + "/" + Num(P.TopMargin) + "/" + Num(P.BottomMargin) +
               " hf " + Num(P.HeaderDistance) + "/" + Num(P.FooterDistance) + " mirror " + Num(P.MirrorMargins) +
               " facing " + Num(P.FacingPages) + " title " + Num(P.TitlePage) + " noend " + Num(P.NoEndnotesHere) +
               " tw " + Num(P.TextWidth) + " ln " + Num(P.LineNumberCountBy) + "/" + Num(P.LineNumberDistance) + "/" +
               Num(P.LineNumberStart) + "/" + Num(P.LineNumberRestart);
        Out += " pn " + Num(S.PageNumberStyle) + "/" + Num(S.PageNumberStart) + " fn " +
               NoteSettingsText(S.FootnoteSettings) + " en " + NoteSettingsText(S.EndnoteSettings) + " full " +
               Num(S.FullSection) + " slots";
        for (TField* F : S.HeaderFooters) Out += " " + Name(F, 'F');
        return Out;
    }

    std::string FieldText(const TField& F) {
        std::string Out = "kind " + Num(F.Kind) + " type " + Num(F.FieldType) + " endnote " + Num(F.IsEndnote) +
                          " flags " + Num(F.NoteFlags) + " code \"" + Wide(F.CodeText) + "\" linked " +
                          Name(F.LinkedField, 'F') + " object " + Name(F.FieldObject, 'G') + " result \"" +
                          Wide(F.StoredResult) + "\"";
        // Position, lines and distance; the exact line height after them is
        // written by layout each time it lays the drop cap out.
        // (as numbers: the bytes hold zeros, which would cut a printed dump short).
        if (F.DropCapData) {
            Out += " dropcap";
            for (unsigned char B : F.DropCapData->AsText().substr(0, 4)) Out += " " + Num(B);
        }
        return Out;
    }

    std::string ShapeText(const TShape& S) {
        std::string Out = "story " + Num(S.StoryKind) + " deleted " + Num(S.Deleted) + " field " +
                          Name(S.AnchorField, 'F') + " props";
        for (int32_t V : S.Props.Pairs) Out += " " + Num(V);
        Out += " goal " + Num(S.Props.GoalWidth) + "x" + Num(S.Props.GoalHeight) + " scale " + Num(S.Props.ScaleX) +
               "x" + Num(S.Props.ScaleY) + " fit " + Num(S.Props.FitToPage) + " stored " +
               Num(S.StoredPageRect.Left) + "," + Num(S.StoredPageRect.Top) + "," + Num(S.StoredPageRect.Right) +
               "," + Num(S.StoredPageRect.Bottom) + " align " + Num(S.DraftAlignment);
        return Out;
    }

    std::string ObjectText(TNamed N) {
        std::string Out = N.Name + " ";
        switch (N.Kind) {
        case 'F': Out += FieldText(*static_cast<const TField*>(N.Object)); break;
        case 'R': Out += RowText(*static_cast<const TTableRow*>(N.Object)); break;
        case 'G': Out += ShapeText(*static_cast<const TShape*>(N.Object)); break;
        default: break;
        }
        return Out;
    }

    std::string StylesText() {
        std::string Out;
        const TStyleList* List = FDoc.Styles.get();
        if (!List) return "styles none\n";
        Out += "styles " + std::to_string(List->Count()) + (List->Doc == &FDoc ? "" : " (list of another document)") + "\n";
        for (int32_t I = 0; I < List->Count(); ++I) {
            const TStyle& S = *List->Items[size_t(I)];
            Out += " s" + std::to_string(I) + " \"" + S.Name + "\" \"" + S.DisplayName + "\" id " + Num(S.BuiltInId) +
                   " base " + Num(S.BasedOn) + " next " + Num(S.NextStyle) + " key " + Num(int32_t(S.HotKey)) +
                   (S.Owner == List ? "" : " (owner is not the list)") + "\n  [" + CharFormatText(S.CharFormat) +
                   "] [" + ParFormatText(S.ParFormat) + "]\n";
        }
        return Out;
    }

    std::string ListsText() {
        std::string Out = "lists " + std::to_string(FDoc.Lists.size()) + "\n";
        for (size_t I = 0; I < FDoc.Lists.size(); ++I) {
            const TAutoList& L = *FDoc.Lists[I];
            Out += " L" + std::to_string(I) + " id " + Num(L.ListId) + " single " + Num(L.SingleLevel) + " link \"" +
                   L.LinkedStyleId + "\"\n";
            for (int32_t K = 0; K < ListLevelCount; ++K) {
                const TListLevel& V = L.Levels[size_t(K)];
                Out += "  " + Num(V.StartNumber) + " " + Num(V.NumberStyle) + " pic " + Name(V.PictureBullet, 'G') +
                       " [" + CharFormatText(V.CharFormat) + "] [" + ParFormatText(V.ParFormat) + "] " +
                       Num(V.Alignment) + "/" + Num(V.Follow) + "/" + Num(V.NoRestart) + "/" + Num(V.Legal) + " \"" +
                       Wide(V.LevelText) + "\"\n";
            }
        }
        return Out;
    }

    std::string SettingsText() {
        const TDocProps& P = FDoc.DocProps;
        std::string Out = "props";
        for (const WideString* Text : {&P.Title, &P.Subject, &P.Author, &P.Keywords, &P.Comments, &P.Manager, &P.Company, &P.Category})
            Out += " \"" + WideToUtf8(*Text) + "\"";
        Out += "\n";
        Out += "doc [" + CharFormatText(FDoc.DocCharFormat) + "] hyph " + Num(FDoc.HyphenateAuto) + "/" +
               Num(FDoc.HyphenateCaps) + "/" + Num(FDoc.HyphenationZone) + "/" + Num(FDoc.HyphenationLimit) + " tab " +
               Num(FDoc.DefaultTab) + " lang " + Num(FDoc.DefaultLanguage) + " sep " + Num(FDoc.NoteSeparator) +
               "\n fnref [" + CharFormatText(FDoc.FootnoteRefFormat) + "] enref [" +
               CharFormatText(FDoc.EndnoteRefFormat) + "]\n";
        return Out;
    }
};

// What must hold of any document between edits, as a message naming the first
// fault; empty when none: every paragraph whole (an opened document's last
// main-text paragraph may lack its mark), the story counts adding up, each
// row end naming a live row of its own, every field ending after it starts in the
// same story, each section break naming a section of the document, every
// paragraph of a note story lying in the text of a note, and each note's text
// belonging to a reference in the main text.
inline std::string DocInvariantError(const TDoc& Doc) {
    int32_t Total = 0;
    for (int S = 0; S < StoryCount; ++S) Total += Doc.StoryParCounts[size_t(S)];
    if (Total != Doc.ParCount()) return "story counts add up to " + std::to_string(Total);
    if (Doc.StoryParCounts[stMain] < 1) return "no main text";
    std::map<int32_t, int32_t> Rows;
    std::map<int32_t, std::pair<int32_t, int32_t>> Open;   // field: story, count
    int32_t OpenNotes = 0;                                  // note texts begun and not yet ended
    for (int32_t I = 0; I < Doc.ParCount(); ++I) {
        const TPar& P = *Doc.Pars[size_t(I)];
        std::string Error;
        // An opened document may keep its last main-text paragraph without a mark.
        const bool Unmarked = I == Doc.StoryParCounts[stMain] - 1 &&
                          (P.Length() == 0 || !IsParEndTextCode(P.CharAt(P.Length() - 1)));
        if (Unmarked ? !ValidateContent(P.Content.Data, P.Content.Size, TContentShape::Piece, &Error) : !P.CheckInvariants(&Error))
            return "paragraph " + std::to_string(I) + ": " + Error;
        if (P.Index != I) return "paragraph " + std::to_string(I) + " knows itself as " + std::to_string(P.Index);
        const int32_t Story = Doc.StoryOfPar(I);
        const bool NoteStory = Story == stFootnotes || Story == stEndnotes;
        bool InNote = OpenNotes > 0;
        for (int32_t K = 0; K + ContentItemSize <= P.Content.Size;) {
            if (P.Content.Data[K] != 0) {
                ++K;
                continue;
            }
            const uint8_t Code = P.Content.Data[K + 1];
            const int32_t V = ItemValueAt(P.Content.Data + K);
            const std::string Where = "paragraph " + std::to_string(I) + ": ";
            if (Code == icRowEnd) {
                if (!RefTarget<TTableRow>(V)) return Where + "a row end names no row";
                if (Rows.count(V)) return Where + "row also ends paragraph " + std::to_string(Rows[V]);
                Rows[V] = I;
            } else if (Code == icSectionBreak) {
                const TSection* S = RefTarget<TSection>(V);
                if (!S || std::none_of(Doc.Sections.begin(), Doc.Sections.end(), [S](const auto& X) { return X.get() == S; }))
                    return Where + "a section break names no section of the document";
            } else if (Code == icFieldStart) {
                if (!RefTarget<TField>(V)) return Where + "a field start names no field";
                if (Open.count(V)) return Where + "a field starts twice";
                Open[V] = {Story, 1};
                if (const TField* F = RefTarget<TField>(V); F && F->Kind == fkNoteText) {
                    ++OpenNotes;
                    InNote = true;
                }
            } else if (Code == icFieldEnd) {
                auto It = Open.find(V);
                if (It == Open.end() || It->second.second != 1) return Where + "a field ends before it starts";
                if (It->second.first != Story) return Where + "a field ends in another story";
                It->second.second = 2;
                if (const TField* F = RefTarget<TField>(V); F && F->Kind == fkNoteText) --OpenNotes;
            }
            K += ContentItemSize;
        }
        if (NoteStory && !InNote) return "paragraph " + std::to_string(I) + " of a note story lies in no note";
    }
    for (const auto& [Ref, State] : Open)
        if (State.second != 2) return "a field never ends";
    for (const auto& [Ref, State] : Open) {
        const TField* F = RefTarget<TField>(Ref);
        if (F->Kind != fkNoteText) continue;
        const TField* Reference = F->LinkedField;
        if (!Reference || !Open.count(Reference->Ref()) || Open.at(Reference->Ref()).first != stMain)
            return "a note's text belongs to no reference of the main text";
    }
    return {};
}

// The whole document as text, one line per paragraph, object and setting.
inline std::string DumpWholeDoc(TDoc& Doc) { return TDocDumper(Doc).Dump(); }

} // namespace qv::test
