// The edit kinds of bookmarks, hyperlinks, tables of contents and indexes:
// 28 and 29 add and remove bookmarks, 33 to 36 change hyperlinks, 37 and 38 make
// and remove a table of contents, 80 generates an index. The bodies call the TDoc
// operations of Bookmarks.cpp, Hyperlinks.cpp, TocGeneration.cpp and
// IndexGeneration.cpp.
#include "document/Doc.h"
#include "document/EditEntry.h"
#include "document/Editing.h"
#include "document/Fields.h"
#include "document/PostEdit.h"
#include "foundation/Options.h"

#include <algorithm>
#include <memory>

namespace qv {

TField* TDoc::InsertBookmark(const AnsiString& Name) {
    if (Name.empty()) return nullptr;
    RebuildFieldIndex();
    std::vector<TDocRange> Ranges;
    if (HasSelection())
        for (int32_t I = 0; I < Selection->RangeCount(); ++I) Ranges.push_back(*Selection->GetRange(I));
    else
        Ranges.push_back(TDocRange{Caret, Caret});
    TField* First = nullptr;
    for (size_t K = 0; K < Ranges.size(); ++K) {
        TDocRange R = Ranges[K];
        if (!Par(R.Start.Par) || !Par(R.End.Par)) continue;
        // Marks stand in front of a character: a range over a paragraph mark ends before it.
        R.Start.Offset = std::clamp(R.Start.Offset, 0, ParLength(R.Start.Par) - 1);
        R.End.Offset = std::clamp(R.End.Offset, 0, ParLength(R.End.Par) - 1);
        if (ComparePos(R.End, R.Start) < 0) R.End = R.Start;
        AnsiString Own = Name;
        if (First) {
            // Further ranges: the name with the first free number from 2.
            for (int32_t J = 2;; ++J) {
                Own = Name + "_" + std::to_string(J);
                if (!BookmarkExists(Own)) break;
            }
        } else if (TField* Old = FindBookmark(Name)) {
            // One name, one place: a bookmark of the same name moves here.
            RemoveField(Old);
            RebuildFieldIndex();
        }
        auto Bookmark = std::make_unique<TField>(fkBookmark);
        Bookmark->CodeText = AnsiToWide(Own);
        TField* Added = WrapRangeInField(std::move(Bookmark), R.Start.Par, R.Start.Offset, R.End.Par, R.End.Offset);
        RebuildFieldIndex();
        if (!First) First = Added;
    }
    return First;
}

namespace {

void AddBookmarkKind(TEditCall& Call) { Call.CreatedField = Call.Doc.InsertBookmark(Call.Arg<AnsiString>(0)); }

void RemoveBookmarkKind(TEditCall& Call) {
    TDoc& Doc = Call.Doc;
    if (TField* B = Doc.FindBookmark(Call.Arg<AnsiString>(0))) Doc.RemoveField(B);
    Doc.RebuildFieldIndex();
}

// Kind 33: the link at the caret (or the one given).
void DeactivateHyperlinkKind(TEditCall& Call) {
    auto* Given = static_cast<TField* const*>(Call.RawArg(0));
    TField* Link = Given && *Given ? *Given : Call.Doc.FieldAtSelection(ftHyperlink);
    Call.Doc.DeactivateHyperlink(Link);
    Call.Doc.CurrentPostActions().SelectionAfter->Clear();
}

void DeactivateSelectedHyperlinksKind(TEditCall& Call) { Call.Doc.DeactivateSelectedHyperlinks(); }

// Kind 35: the code and the display text (may be missing).
void InsertHyperlinkKind(TEditCall& Call) {
    Call.Doc.InsertHyperlink(Call.Arg<WideString>(0), static_cast<const WideString*>(Call.RawArg(1)));
}

// Kind 36: the links (the selection's list when missing).
void ShowHyperlinkAddressesKind(TEditCall& Call) {
    TDoc& Doc = Call.Doc;
    if (auto* Given = static_cast<std::vector<TField*>*>(Call.RawArg(0))) {
        Doc.ShowHyperlinkAddresses(*Given);
        return;
    }
    Doc.CollectSelectionFields(255);
    const std::vector<TField*> Links = Doc.SelHyperlinks;
    Doc.ShowHyperlinkAddresses(Links);
}

// Kind 37: the options, the regenerate flag (uint8_t, may be missing) and the
// preview source document (TDoc*, may be missing).
void GenerateTocKind(TEditCall& Call) {
    const auto* Regenerate = static_cast<const uint8_t*>(Call.RawArg(1));
    auto* Source = static_cast<TDoc* const*>(Call.RawArg(2));
    Call.EntryCount = Call.Doc.GenerateTableOfContents(Call.Arg<TGenerateTOC_Options>(0), Regenerate && *Regenerate,
                                                       Source ? *Source : nullptr);
}

// Kind 38: the table of contents at the selection start, or the caret.
void RemoveTocKind(TEditCall& Call) {
    TDoc& Doc = Call.Doc;
    Doc.CollectSelectionFields(255);
    if (Doc.SelTocs.empty()) return;
    TField* Toc = Doc.SelTocs.front();
    TDocRange Range;
    Doc.GetFieldRange(*Toc, Range);
    std::vector<TField*> Inside;
    for (const auto& F : Doc.Fields)
        if (F.get() != Toc && F->Kind == fkField && (F->FieldType == ftPageRef || F->FieldType == ftHyperlink) &&
            RangeContainsPos(F->Range.Start, Range))
            Inside.push_back(F.get());
    for (auto It = Inside.rbegin(); It != Inside.rend(); ++It) Doc.RemoveField(*It);
    Doc.RemoveField(Toc);
    Doc.RebuildFieldIndex();
}

void GenerateIndexKind(TEditCall& Call) { Call.Doc.GenerateIndex(Call.Arg<WideString>(0)); }

} // namespace

void RegisterBookmarkEditKinds() {
    RegisterEditKind(28, AddBookmarkKind);
    RegisterEditKind(29, RemoveBookmarkKind);
    RegisterEditKind(33, DeactivateHyperlinkKind);
    RegisterEditKind(34, DeactivateSelectedHyperlinksKind);
    RegisterEditKind(35, InsertHyperlinkKind);
    RegisterEditKind(36, ShowHyperlinkAddressesKind);
    RegisterEditKind(37, GenerateTocKind);
    RegisterEditKind(38, RemoveTocKind);
    RegisterEditKind(80, GenerateIndexKind);
}

} // namespace qv
