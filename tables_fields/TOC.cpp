// Tables of contents: the headings below the insertion point become entry
// paragraphs in the styles "TOC 1" to "TOC 9", each a hyperlink to a bookmark on
// its heading followed by a PAGEREF to the same bookmark, all inside one TOC
// field with a bookmark of its own. Generating again at an existing table
// replaces it; with the regenerate flag its look is carried over into the styles.
#include "document/Doc.h"
#include "document/Editing.h"
#include "document/Fields.h"
#include "document/Operations.h"
#include "document/Par.h"
#include "document/PostEdit.h"
#include "document/Sections.h"
#include "document/Styles.h"
#include "document/TabManager.h"
#include "document/Services.h"
#include "document/TemplateStyles.h"
#include "document/UndoSteps.h"
#include "files/DocFormats.h"
#include "foundation/Files.h"
#include "layout/DocPreview.h"
#include "foundation/Options.h"

#include <algorithm>

namespace qv {

namespace {

constexpr int32_t TocTitleStyleId = 91;
constexpr int32_t TocEntryMaxChars = 256;

int32_t TgBuiltInIdOfPar(TDoc& Doc, int32_t P) {
    const TStyle* S = Doc.Styles->At(GetParFormatField(Doc.Pars[size_t(P)]->ParFormat, paStyle));
    return S ? BuiltInIdOfStyle(*S) : -1;
}

struct TTocHeading {
    int32_t Par;
    int32_t Level;
};

// The headings from paragraph From to the end of the main text, or up to the
// paragraph before the next table of contents.
std::vector<TTocHeading> TgCollectHeadings(TDoc& Doc, int32_t From, int32_t Levels, const TField* Skip) {
    Doc.RebuildFieldIndex();
    int32_t Last = Doc.LastParOfStory(stMain);
    for (TField* F : Doc.FieldOrder)
        if (F != Skip && F->Kind == fkField && F->FieldType == ftTOC && F->Range.Start.Par > From &&
            F->Range.Start.Par - 1 < Last)
            Last = F->Range.Start.Par - 1;
    std::vector<TTocHeading> Out;
    for (int32_t P = std::max(0, From); P <= Last && P < Doc.ParCount(); ++P) {
        const int32_t Id = TgBuiltInIdOfPar(Doc, P);
        if (Id < 1 || Id > Levels) continue;
        if (Doc.ParLength(P) <= 1 && !Doc.Pars[size_t(P)]->IsNumbered()) continue;
        Out.push_back({P, Id});
    }
    return Out;
}

// A heading's text as one line of an entry: breaks and tabs become blanks (none
// at the start), note reference marks go.
WideString TgEntryText(TDoc& Doc, int32_t P) {
    WideString Out;
    if (Doc.Pars[size_t(P)]->IsNumbered()) {
        for (char16_t C : Doc.Pars[size_t(P)]->ListNumberText()) Out += C;
    }
    const int32_t Length = std::min(Doc.ParLength(P) - 1, TocEntryMaxChars);
    for (int32_t I = 0; I < Length; ++I) {
        const char16_t C = Doc.CharAt(P, I);
        if (C == 9 || C == 10 || C == 11 || C == 12 || C == 13 || C == 14) {
            if (!Out.empty()) Out += u' ';
        } else if (C >= 32 && C != 0xFFFC) {
            Out += C;
        }
    }
    return Out;
}

bool TocEntryNeedsTab(const TTabTable& Table, int32_t Position, uint8_t Leader) {
    if (Table.Count() != 1) return true;
    const TTabStop S = UnpackTabStop(Table.Stops[0]);
    return !(S.Kind == tkRight && S.Position <= Position && S.Leader == Leader);
}

const TTabTable* TgTabsOfPar(TDoc& Doc, int32_t P) {
    const int32_t Index = GetParFormatField(Doc.Pars[size_t(P)]->ParFormat, paTabs);
    if (Index == UnsetInt32 || Index <= 0 || Index >= int32_t(TabManager().Tables.size())) return nullptr;
    return &TabManager().Tables[size_t(Index)];
}

// Carries the look of an old table over into the styles: the first paragraph of
// each TOC style in it redefines that style.
void TgCarryOverLook(TDoc& Doc, int32_t First, int32_t Last) {
    std::vector<int32_t> Done;
    const TDocPos Caret = Doc.Caret;
    for (int32_t P = First; P <= Last; ++P) {
        const int32_t Id = TgBuiltInIdOfPar(Doc, P);
        if (!(Id == TocTitleStyleId || (Id >= 19 && Id <= 27))) continue;
        if (std::find(Done.begin(), Done.end(), Id) != Done.end()) continue;
        Done.push_back(Id);
        Doc.ClearSelection(0);
        Doc.Caret = TDocPos{P, 0, 0, 0};
        Doc.UpdateStyleFromSelection(GetParFormatField(Doc.Pars[size_t(P)]->ParFormat, paStyle));
    }
    Doc.Caret = Caret;
}

} // namespace

void TDoc::ImportTocStyles(TDoc* PreviewSource, TDoc* FormatTemplate, TDoc* DocTemplate, int32_t Levels,
                           bool Regenerate) {
    Levels = std::clamp(Levels, 1, 9);
    std::vector<int32_t> Concerned{TocTitleStyleId};
    for (int32_t N = 1; N <= Levels; ++N) Concerned.push_back(18 + N);
    auto Info = std::make_unique<TFormatStyleListInfo>();
    Info->NewStyles = std::make_unique<TStyleList>(this);
    Info->NewStyles->AssignStyles(*Styles);
    bool Changed = false;
    auto ImportFrom = [&](TDoc* Source, bool All, bool Replace) {
        if (!Source || Source == this) return;
        TImportStylesInfo Import(Source->Styles.get());
        Import.Mode = Replace ? 1 : 0;
        Import.RequestedOnly = 1;
        for (int32_t I = 0; I < Source->Styles->Count(); ++I) {
            const int32_t Id = BuiltInIdOfStyle(*Source->Styles->At(I));
            const bool Wanted = All || std::find(Concerned.begin(), Concerned.end(), Id) != Concerned.end();
            if (Wanted && (Replace || All || Info->NewStyles->IndexOfBuiltIn(Id) < 0)) Import.Requested.push_back(I);
        }
        if (Import.Requested.empty()) return;
        if (Info->NewStyles->ImportStyles(Import, false) && (!Import.Added.empty() || !Import.Replaced.empty()))
            Changed = true;
    };
    ImportFrom(PreviewSource, true, false);
    ImportFrom(FormatTemplate, false, !Regenerate);
    ImportFrom(DocTemplate, false, false);
    // What no source had comes from the built-in sheet, in one change.
    {
        const TStyleList& Standard = StyleManager().Standard;
        TImportStylesInfo Import(&Standard);
        for (int32_t Id : Concerned)
            if (Info->NewStyles->IndexOfBuiltIn(Id) < 0 && Standard.IndexOfBuiltIn(Id) >= 0)
                Import.Requested.push_back(Standard.IndexOfBuiltIn(Id));
        if (!Import.Requested.empty() && Info->NewStyles->ImportStyles(Import, false) && !Import.Added.empty())
            Changed = true;
    }
    if (Changed) ApplyStyleListInfo(nullptr, nullptr, std::move(Info));
}

int32_t TDoc::GenerateTableOfContents(const TGenerateTOC_Options& Given, bool Regenerate, TDoc* PreviewSource) {
    TGenerateTOC_Options O = Given;
    O.Levels = std::clamp(O.Levels, 1, 9);
    RebuildFieldIndex();
    TDocPos I = HasSelection() ? Selection->GetRange(0)->Start : Caret;
    TDocPos Look;
    MakePos(I.Par, std::max(0, I.Offset - 1), Look);
    TDocRange OldRange{};
    TField* Old = FindFieldAt(Look, &OldRange, ftTOC, fkField);
    int32_t OldFirst = -1, OldLast = -1;
    WideString OldCode;
    if (Old) {
        OldFirst = OldRange.Start.Par;
        OldLast = OldRange.End.Offset == 0 && OldRange.End.Par > OldRange.Start.Par ? OldRange.End.Par - 1
                                                                                      : OldRange.End.Par;
        OldCode = Old->CodeText;
    }
    // Nothing changes when there is no heading to list.
    if (TgCollectHeadings(*this, Old ? OldLast + 1 : I.Par, Old && Regenerate ? 9 : O.Levels, Old).empty() &&
        (!Old || !Regenerate))
        return 0;
    if (Old) {
        if (Regenerate) {
            TgCarryOverLook(*this, OldFirst, OldLast);
            ParseTocFieldCode(OldCode, O);
            // Page numbers and their alignment as the old table shows them.
            O.PageNum = 0;
            O.RightAlign = 0;
            for (const auto& F : Fields)
                if (F->Kind == fkField && F->FieldType == ftPageRef && F->Range.Start.Par >= OldFirst &&
                    F->Range.Start.Par <= OldLast)
                    O.PageNum = 1;
            for (int32_t P = OldFirst; P <= OldLast; ++P) {
                const int32_t Id = TgBuiltInIdOfPar(*this, P);
                if (Id < 19 || Id > 27) continue;
                const TTabTable* Tabs = TgTabsOfPar(*this, P);
                bool HasTab = false;
                for (int32_t K = 0; K < ParLength(P); ++K)
                    if (CharAt(P, K) == 9) HasTab = true;
                if (Tabs && Tabs->Count() > 0 && HasTab) {
                    const TTabStop S = UnpackTabStop(Tabs->Stops.back());
                    if (S.Kind == tkRight) {
                        O.RightAlign = 1;
                        O.TabLeader = int8_t(S.Leader);
                    }
                }
                break;
            }
        }
        // The old table goes whole, its paragraph marks with it, and with it the
        // fields and bookmarks that lie inside it (also those whose marks stand at its edges).
        TDocPos From, To;
        MakePos(OldFirst, 0, From);
        if (OldLast + 1 < ParCount() && StoryOfPar(OldLast + 1) == StoryOfPar(OldFirst)) MakePos(OldLast + 1, 0, To);
        else MakePos(OldLast, ParLength(OldLast) - 1, To);
        std::vector<TField*> Inside;
        for (TField* F : FieldOrder)
            if ((F->Kind == fkField || F->Kind == fkBookmark) && ComparePos(F->Range.Start, From) >= 0 &&
                ComparePos(F->Range.End, To) <= 0)
                Inside.push_back(F);
        for (auto It = Inside.rbegin(); It != Inside.rend(); ++It) RemoveField(*It);
        RebuildFieldIndex();
        DeleteFragment(nullptr, From, To, dfKeepEndParFormat);
        RebuildFieldIndex();
        MakePos(OldFirst, 0, I);
    }
    // A table that started on a row end (a table made around its first lines) or a
    // selection from one: nothing there is on a page, and paragraphs put before
    // the row end would belong to no cell, so it goes where typed text would.
    I = PosOffRowEnd(I);
    if (IsRowEnd(I.Par)) return 0;
    I.Offset = 0;
    ClearSelection(0);
    CurrentPostActions().SelectionAfter->Clear();

    std::vector<TTocHeading> Headings = TgCollectHeadings(*this, I.Par, O.Levels, nullptr);
    if (Headings.empty()) return 0;
    {
        // The chosen format template (unless the table keeps its own look) and the
        // document's own template bring their TOC styles.
        std::unique_ptr<TDoc> OwnedFormat;
        TDoc* Format = nullptr;
        if (!Regenerate && !O.Template.empty()) {
            const std::string Path = GetTemplatesFolder() + O.Template;
            Format = FindOpenDoc(Path);
            if (!Format && FileExists(Path)) {
                OwnedFormat = OpenDocForPreview(Path, dfDetect);
                Format = OwnedFormat.get();
            }
        }
        bool Owned = false;
        TDoc* Template = OpenDocTemplate(*this, Owned);
        std::unique_ptr<TDoc> OwnedTemplate(Owned ? Template : nullptr);
        ImportTocStyles(PreviewSource, Format, Template, O.Levels, Regenerate);
    }
    if (Switch(dsListNumbersStale)) UpdateListNumbers();

    // The table's text: the title, then one line per heading with "?" standing
    // for its page number until the fields are updated.
    WideString Text;
    const bool Title = O.ShowTitle != 0;
    if (Title) Text += O.TitleW + u"\r";
    for (const TTocHeading& H : Headings) {
        Text += TgEntryText(*this, H.Par);
        if (O.PageNum) Text += WideString(O.RightAlign ? u"\t" : u" ") + u"?";
        Text += u"\r";
    }
    // A new table is followed by an empty paragraph; a replaced one by the text
    // that followed the old one.
    if (!Old) Text += u"\r";
    const int32_t HeadingStyle = GetParFormatField(Pars[size_t(I.Par)]->ParFormat, paStyle);
    UpdateTypingFormats(I, true);
    InsertText(Text, I, isUnicodeText | isIgnoreTable);
    const int32_t TablePars = int32_t(Headings.size()) + (Title ? 1 : 0);
    const int32_t First = I.Par, Last = I.Par + TablePars - 1;
    const int32_t Shift = TablePars + (Old ? 0 : 1);
    if (!Old) {
        TDocRange Empty;
        RangeFromOffsets(Last + 1, 0, Last + 1, ParLength(Last + 1), Empty);
        ApplyStyle(nullptr, &Empty, nullptr, nullptr, true, 0);
    }
    if (GetParFormatField(Pars[size_t(I.Par + Shift)]->ParFormat, paStyle) != HeadingStyle) {
        TDocRange Moved;
        RangeFromOffsets(I.Par + Shift, 0, I.Par + Shift, ParLength(I.Par + Shift), Moved);
        ApplyStyle(nullptr, &Moved, nullptr, nullptr, true, HeadingStyle);
    }

    // Styles, with every direct format reset.
    for (int32_t K = 0; K < TablePars; ++K) {
        const int32_t P = First + K;
        const int32_t Id = Title && K == 0 ? TocTitleStyleId : 18 + Headings[size_t(K - (Title ? 1 : 0))].Level;
        const int32_t Style = Styles->IndexOfBuiltIn(Id);
        TDocRange R;
        RangeFromOffsets(P, 0, P, ParLength(P), R);
        if (Style >= 0) ApplyStyle(nullptr, &R, nullptr, nullptr, true, Style);
    }
    TDocRange Table;
    RangeFromOffsets(First, 0, Last, ParLength(Last) - 1, Table);
    ResetToStyleFormat(nullptr, &Table, true);

    // Right-aligned page numbers: one right tab at the text width (or the first column).
    if (O.PageNum && O.RightAlign) {
        int32_t Position = 0;
        if (TSection* S = SectionOfPar(First)) {
            if (S->SectFormat.ColumnCount > 1) {
                TColumnPosition Col;
                GetColumnPosition(S->SectFormat, S->PageParams, 0, Col);
                Position = Col.Width;
            }
        }
        if (Position <= 0)
            if (TSection* S = PageSectionOfPar(First))
                Position = S->PageParams.PageWidth - S->PageParams.LeftMargin - S->PageParams.RightMargin;
        for (int32_t P = First; P <= Last && Position > 0; ++P) {
            const TTabTable* Tabs = TgTabsOfPar(*this, P);
            uint8_t Leader = uint8_t(O.TabLeader);
            if (O.TabLeader < 0) Leader = Tabs && Tabs->Count() > 0 ? UnpackTabStop(Tabs->Stops.back()).Leader : 1;
            if (Tabs && !TocEntryNeedsTab(*Tabs, Position, Leader)) continue;
            TTabTable One;
            One.Stops.push_back(PackTabStop(Position, tkRight, Leader));
            TParFormat F = ClearParFormat;
            SetParFormatField(F, paTabs, TabManager().InternTabList(One));
            TDocRange R;
            RangeFromOffsets(P, 0, P, ParLength(P), R);
            FormatParagraphs(nullptr, &R, F);
        }
    }

    // Bookmarks on the headings, then the links and page references of the entries.
    std::vector<AnsiString> Names;
    for (const TTocHeading& H : Headings) {
        const int32_t P = H.Par + Shift;
        RebuildFieldIndex();
        TField* Found = nullptr;
        for (TField* B : Bookmarks)
            if (B->Range.Start.Par == P) {
                Found = B;
                break;
            }
        if (Found) {
            Names.push_back(WideToAnsi(Found->CodeText));
            continue;
        }
        int32_t S = 0;
        const int32_t E = std::max(0, ParLength(P) - 1);
        while (S < E && CharAt(P, S) >= 2 && CharAt(P, S) <= 8) ++S;
        TDocRange Over;
        RangeFromOffsets(P, S, P, E, Over);
        const AnsiString Name = ProposeBookmarkName(Over);
        auto Bookmark = std::make_unique<TField>(fkBookmark);
        Bookmark->CodeText = AnsiToWide(Name);
        WrapRangeInField(std::move(Bookmark), P, S, P, E);
        Names.push_back(Name);
    }
    for (size_t K = 0; K < Headings.size(); ++K) {
        const int32_t P = First + int32_t(K) + (Title ? 1 : 0);
        const int32_t End = ParLength(P) - 1;
        if (End <= 0) continue;
        if (O.PageNum) {
            auto Ref = std::make_unique<TField>(fkField, uint8_t(ftPageRef));
            Ref->CodeText = AnsiToWide("PAGEREF " + Names[K]);
            WrapRangeInField(std::move(Ref), P, End - 1, P, End);
        }
        auto Link = std::make_unique<TField>(fkField, uint8_t(ftHyperlink));
        Link->CodeText = BuildHyperlinkFieldCode("", Names[K], WideString());
        TDocPos A, B;
        MakePos(P, 0, A);
        MakePos(P, End, B);
        auto Step = TInsDelFieldOperation::Insertion(*this, std::move(Link), A, B);
        Step->StartRank = TInsDelFieldOperation::AfterAllMarks;
        Step->EndRank = TInsDelFieldOperation::AfterAllMarks;
        TSubOperation::Perform(std::move(Step));
    }

    // The TOC field around the whole table, up to the start of the paragraph after it.
    auto Toc = std::make_unique<TField>(fkField, uint8_t(ftTOC));
    Toc->CodeText = Old && Regenerate ? OldCode : BuildTocFieldCode(O);
    {
        TDocPos A, B;
        MakePos(First, 0, A);
        MakePos(Last + 1, 0, B);
        auto Step = TInsDelFieldOperation::Insertion(*this, std::move(Toc), A, B);
        Step->StartRank = 0;
        Step->EndRank = 0;
        TSubOperation::Perform(std::move(Step));
    }
    RebuildFieldIndex();
    AnsiString Name = "_Table_Of_Contents";
    if (BookmarkExists(Name))
        for (int32_t J = 2;; ++J)
            if (!BookmarkExists("_Table_Of_Contents_" + std::to_string(J))) {
                Name = "_Table_Of_Contents_" + std::to_string(J);
                break;
            }
    auto Mark = std::make_unique<TField>(fkBookmark);
    Mark->CodeText = AnsiToWide(Name);
    WrapRangeInField(std::move(Mark), First, 0, Last, ParLength(Last) - 1);
    RebuildFieldIndex();
    TDocPos After;
    MakePos(Last, ParLength(Last) - 1, After);
    CurrentPostActions().CaretAfter = After;
    return int32_t(Headings.size());
}

} // namespace qv
