/*
 * Fills the Control Board's list panes from a document and pushes a change to a TListPaneView
 * mainly where its rows, highlight or first row differ. A document refresh gathers items, compares
 * them with those the view holds, picks a row from the document's pane memory or else from the
 * caret or selection, and then sets items, index and first row in that order. Shared state lives
 * in function-local statics: the memory per document, the change marks, the options and the
 * snapshot of the Lists pane. The overloads without a document or view, at the end, find the
 * registered view and, where needed, the active document.
 */
#include "panels/ListPaneRefresh.h"

#include "document/Doc.h"
#include "document/DocPos.h"
#include "document/Fields.h"
#include "document/ListNumberingPasses.h"
#include "document/Lists.h"
#include "document/Par.h"
#include "document/Sections.h"
#include "document/Services.h"
#include "document/Styles.h"
#include "foundation/Options.h"
#include "layout/HoverPreview.h"
#include "panels/ControlBoardSettings.h"
#include "panels/SectionReport.h"
#include "tables_fields/IndexEntries.h"

#include <algorithm>
#include <map>
#include <memory>

namespace qv {

namespace {

// Keyed by the document's address, so ForgetPaneMemory has to erase an entry before another
// document can occupy that address and inherit its rows.
std::map<const TDoc*, std::array<TPaneMemory, ControlBoardPaneCount>>& LPMemories() {
    static std::map<const TDoc*, std::array<TPaneMemory, ControlBoardPaneCount>> Memories;
    return Memories;
}

// One char becomes one wide character; multi-byte sequences are not decoded.
WideString LPWide(const std::string& Text) { return WideString(Text.begin(), Text.end()); }

// Refreshes that test this return before touching the view or clearing a change mark, so the work
// stays pending while a preview is up.
bool LPPreviewShown(TDoc& Doc) { return HighlightState(Doc).Stage != 0; }

// Equal positions count as before, which lets an item starting exactly at the caret be the one
// chosen.
bool LPBefore(const TDocPos& A, const TDocPos& B) {
    return A.Par < B.Par || (A.Par == B.Par && A.Offset <= B.Offset);
}

// The empty state: one grey placeholder, the pane disabled.
void LPShowEmpty(TListPaneView& View, const char16_t* Text) {
    // The placeholder is recognised by its null object and its text, so repeated refreshes of an
    // empty document neither refill the view nor raise Reloads.
    const auto& Items = View.PaneItems();
    if (!(Items.size() == 1 && Items[0].Object == nullptr && Items[0].Text == Text)) {
        View.SetPaneItems({{Text, nullptr}}, true);
        ++View.Reloads;
    }
    View.SetItemIndex(-1);
    if (View.PaneEnabled()) View.SetPaneEnabled(false);
}

// Highlight and first row of a list pane whose rows are Items; the first row
// remembered negative brings the highlight into view.
void LPShowList(TListPaneView& View, const std::vector<TListPaneItem>& Items, bool Changed, int Row,
                TPaneMemory& Memory) {
    // A negative FirstRow means "row ~FirstRow, but bring the highlight into view once". The
    // complement is used because it can mark row 0 too (~0 is -1). Example: -5 decodes to 4; with
    // Row 12 and 5 visible rows the result is 8, which is stored back as a plain row.
    int Top = Memory.FirstRow;
    if (Top < 0) {
        Top = Row >= 0 ? KeepRowVisible(Row, ~Top, View.VisibleRows()) : ~Top;
        Memory.FirstRow = Top;
    }
    const bool Same = !Changed && View.ItemIndex() == Row && View.TopRow() == Top;
    // Nothing to move or refill, but an earlier empty state may have left the pane disabled.
    if (Same) {
        if (!View.PaneEnabled()) View.SetPaneEnabled(true);
        return;
    }
    View.SetHintText(WideString());
    if (Changed) {
        View.SetPaneItems(Items, false);
        ++View.Reloads;
    }
    // The index refers to the new items, so it follows them; the first row comes last so that any
    // scrolling caused by selecting a row does not override it.
    View.SetItemIndex(Row);
    View.SetTopRow(Top);
    if (!View.PaneEnabled()) View.SetPaneEnabled(true);
}

// Null finds no row, so a placeholder, whose object is null, is not taken for a match. Objects are
// compared by address and not read.
int LPRowOf(const std::vector<TListPaneItem>& Items, const void* Object) {
    if (!Object) return -1;
    for (size_t I = 0; I < Items.size(); ++I)
        if (Items[I].Object == Object) return int(I);
    return -1;
}

} // namespace

// Returns a reference to the slot, so a pane registers by assigning to it and unregisters by
// assigning null. A pane number out of range is clamped to the first or last slot.
TListPaneView*& ListPaneView(int Pane) {
    static std::array<TListPaneView*, ControlBoardPaneCount> Views{};
    return Views[size_t(std::clamp(Pane, 0, ControlBoardPaneCount - 1))];
}

// The first call for a document creates its entry. The reference stays valid while other documents
// are added or removed, as map nodes do not move, and ends with ForgetPaneMemory for this
// document.
TPaneMemory& PaneMemory(const TDoc& Doc, int Pane) {
    return LPMemories()[&Doc][size_t(std::clamp(Pane, 0, ControlBoardPaneCount - 1))];
}

void ForgetPaneMemory(const TDoc& Doc) { LPMemories().erase(&Doc); }

// Drops the remembered objects and style name but keeps the first rows, so the scroll positions
// survive. It uses find so that a document without memory does not get an entry.
void ForgetRememberedPaneItems(const TDoc& Doc) {
    auto It = LPMemories().find(&Doc);
    if (It == LPMemories().end()) return;
    for (int Pane : {cbpBookmarks, cbpIndex, cbpSections, cbpStyles, cbpLists}) {
        It->second[size_t(Pane)].Highlighted = nullptr;
        It->second[size_t(Pane)].StyleName.clear();
    }
}

// Marks are shared by all documents. They stay set until the refresh that acts on them clears
// them.
TPaneChangeMarks& PaneChangeMarks() {
    static TPaneChangeMarks Marks;
    return Marks;
}

TListPaneOptions& ListPaneOptions() {
    static TListPaneOptions O;
    return O;
}

// Smallest scroll that shows Row. With TopRow 4 and 5 visible rows, 4 to 8 are shown: row 8 keeps
// 4, row 9 gives 9 - 5 + 1 = 5, and row 2 gives 2.
int KeepRowVisible(int Row, int TopRow, int VisibleRows) {
    if (Row < TopRow) return Row;
    if (Row - VisibleRows >= TopRow) return Row - VisibleRows + 1;
    return TopRow;
}

int KeepRowVisible(int Row, int TopRow, int RowsPerColumn, int Columns) {
    // A single column scrolls row by row, without the rounding below.
    if (Columns <= 1) return KeepRowVisible(Row, TopRow, RowsPerColumn);
    // At least one row per column, because the value is used as a divisor.
    const int PerColumn = std::max(1, RowsPerColumn);
    const int Shown = PerColumn * Columns;
    // A list box with columns scrolls by whole columns.
    TopRow = std::max(0, TopRow) / PerColumn * PerColumn;
    if (Row < TopRow) return Row / PerColumn * PerColumn;
    // Example with 10 rows per column, 2 columns and TopRow 13, rounded to 10: rows 10 to 29 are
    // shown, so row 29 keeps 10, while row 35 gives (35 - 20 + 10) / 10 * 10 = 20, the column
    // start that shows 20 to 39.
    if (Row - Shown >= TopRow) return (Row - Shown + PerColumn) / PerColumn * PerColumn;
    return TopRow;
}

// ---------------------------------------------------------------------------

void RefreshBookmarksPane(TDoc* Doc, TListPaneView& View) {
    // Without a document the view is left exactly as it is, not emptied.
    if (!Doc) return;
    if (LPPreviewShown(*Doc)) return;
    // Runs before the bookmark vectors are read, since the items below keep pointers to their
    // fields.
    Doc->RebuildFieldIndex();
    // The option decides the order of the rows only; the search by caret further down uses the
    // location order in either case.
    const std::vector<TField*>& Source = ListPaneOptions().BookmarksByName ? Doc->SortedBookmarks : Doc->Bookmarks;
    if (Source.empty()) {
        LPShowEmpty(View, u"<No bookmark in document>");
        return;
    }
    std::vector<TListPaneItem> Items;
    Items.reserve(Source.size());
    for (TField* F : Source) Items.push_back({F->CodeText, F});
    const bool Changed = Items != View.PaneItems();
    TPaneMemory& Memory = PaneMemory(*Doc, cbpBookmarks);
    const void* Highlight = Memory.Highlighted;
    // The remembered pointer is only looked up among the current fields, so a bookmark that is
    // gone is simply not found and gets forgotten.
    if (LPRowOf(Items, Highlight) < 0) {
        Highlight = nullptr;
        Memory.Highlighted = nullptr;
    }
    if (!Highlight) {
        // The last bookmark (in location order) that starts at or before the
        // caret, else the first; brought into view.
        TField* Found = Doc->Bookmarks.front();
        // No early exit: the last match wins. With bookmarks starting in paragraphs 2, 5 and 9 and
        // the caret in 6, the one in 5 is taken.
        for (TField* F : Doc->Bookmarks)
            if (LPBefore(F->Range.Start, Doc->Caret)) Found = F;
        // The choice is not written to the memory, so the highlight keeps following the caret
        // until something else sets Memory.Highlighted.
        Highlight = Found;
        // Only a plain row is complemented; doing it to one already marked would turn the request
        // off again.
        if (Memory.FirstRow >= 0) Memory.FirstRow = ~Memory.FirstRow;
    }
    const int Row = LPRowOf(Items, Highlight);
    std::vector<bool> Selections;
    // Row selections are saved and restored by position, which makes sense only while the rows are
    // the same; after a change they are dropped.
    if (!Changed) Selections = View.RowSelections();
    LPShowList(View, Items, Changed, Row, Memory);
    if (!Changed && !Selections.empty()) View.SetRowSelections(Selections);
}

// Text, then the details in brackets on a second line. A cross-reference hides a page range, and
// formatting follows after a comma. An entry "Apple" with cross-reference "Fruit" in italic gives
// "Apple" above (cross-reference: "Fruit", italic); without details the text stands alone.
WideString IndexEntryHint(const WideString& Code, const WideString& Text) {
    TXEOptions O;
    ParseXeFieldCode(Code, O);
    WideString Details;
    if (!O.CrossReference.empty()) Details = u"cross-reference: \"" + O.CrossReference + u"\"";
    else if (!O.RangeBookmark.empty()) Details = u"page range - bookmark \"" + LPWide(O.RangeBookmark) + u"\"";
    if (O.Bold || O.Italic) {
        if (!Details.empty()) Details += u", ";
        Details += O.Bold && O.Italic ? u"bold & italic" : O.Bold ? u"bold" : u"italic";
    }
    return Details.empty() ? Text : Text + u"\r(" + Details + u")";
}

void RefreshIndexPane(TDoc* Doc, TListPaneView& View) {
    if (!Doc) return;
    if (LPPreviewShown(*Doc)) return;
    Doc->RebuildFieldIndex();
    const std::vector<TField*>& Entries = UpdateIndexEntryList(*Doc, ListPaneOptions().IndexAlphabetical);
    if (Entries.empty()) {
        LPShowEmpty(View, u"<No index entries in document>");
        return;
    }
    std::vector<TListPaneItem> Items;
    for (TField* F : Entries) {
        TXEOptions O;
        ParseXeFieldCode(F->CodeText, O);
        Items.push_back({O.Text, F});
    }
    const bool Changed = Items != View.PaneItems();
    TPaneMemory& Memory = PaneMemory(*Doc, cbpIndex);
    // A remembered entry counts only while it still has a row; otherwise the caret decides, as for
    // bookmarks.
    const void* Highlight = LPRowOf(Items, Memory.Highlighted) >= 0 ? Memory.Highlighted : nullptr;
    if (!Highlight) {
        Memory.Highlighted = nullptr;
        const TField* Found = nullptr;
        const TField* After = nullptr;
        // The entries may be in alphabetical order, so positions are compared instead of relying
        // on the sequence. Found becomes the nearest entry at or before the caret, After the
        // nearest one behind it. For entries in paragraphs 8, 2 and 5, a caret in 6 gives 5, and a
        // caret in 1 gives 2 through After.
        for (TField* F : Entries) {
            if (LPBefore(F->Range.Start, Doc->Caret)) {
                if (!Found || LPBefore(Found->Range.Start, F->Range.Start)) Found = F;
            } else if (!After || LPBefore(F->Range.Start, After->Range.Start)) {
                After = F;
            }
        }
        Highlight = Found ? Found : After;
        if (Memory.FirstRow >= 0) Memory.FirstRow = ~Memory.FirstRow;
    }
    if (Changed) {
        std::vector<WideString> Hints;
        for (size_t I = 0; I < Entries.size(); ++I) Hints.push_back(IndexEntryHint(Entries[I]->CodeText, Items[I].Text));
        View.SetRowHints(Hints);
    }
    std::vector<bool> Selections;
    if (!Changed) Selections = View.RowSelections();
    LPShowList(View, Items, Changed, LPRowOf(Items, Highlight), Memory);
    if (!Changed && !Selections.empty()) View.SetRowSelections(Selections);
}

void RefreshSectionsPane(TDoc* Doc, TListPaneView& View) {
    if (!Doc) return;
    if (LPPreviewShown(*Doc)) return;
    Doc->UpdateSectionRanges();
    std::vector<TListPaneItem> Items;
    for (size_t I = 0; I < Doc->Sections.size(); ++I)
        Items.push_back({u"Section " + LPWide(std::to_string(I + 1)), Doc->Sections[I].get()});
    // The mark forces a refill even when names and section objects compare equal.
    const bool Changed = PaneChangeMarks().SectionsChanged || Items != View.PaneItems();
    TPaneMemory& Memory = PaneMemory(*Doc, cbpSections);
    int Row = LPRowOf(Items, Memory.Highlighted);
    // Either form of the stored row is accepted; a negative one is decoded and saved back below as
    // a plain row.
    int Top = std::max(0, Memory.FirstRow < 0 ? ~Memory.FirstRow : Memory.FirstRow);
    if (Row < 0) {
        Memory.Highlighted = nullptr;
        // The sections concerned: of the edited page's header or footer, of the
        // selection, or of the caret.
        std::vector<const TSection*> Concerned;
        // While a header or footer is edited, the saved caret tells the page it belongs to, and
        // that page's section is used.
        if (Doc->EditedHeaderFooter) {
            Concerned.push_back(Doc->PageSectionOfPar(Doc->SavedCaret.Par));
        } else if (Doc->HasSelection()) {
            TDocRange Extent;
            Doc->Selection->GetExtent(Extent);
            // Both ends are clamped into the main text before the lookup: if its last paragraph is
            // 40, a selection ending in 43 counts as ending in 40.
            const TSection* First = Doc->SectionOfPar(std::max(0, std::min(Extent.Start.Par, Doc->LastParOfStory(stMain))));
            const TSection* Last = Doc->SectionOfPar(std::max(0, std::min(Extent.End.Par, Doc->LastParOfStory(stMain))));
            Concerned.push_back(First);
            if (Last != First) Concerned.push_back(Last);
        } else {
            Concerned.push_back(Doc->SectionOfPar(std::max(0, std::min(Doc->Caret.Par, Doc->LastParOfStory(stMain)))));
        }
        // A selection that begins and ends in different sections picks no row, so Row stays -1 and
        // the report says that none is selected.
        if (Concerned.size() == 1) {
            Row = LPRowOf(Items, Concerned.front());
            if (Row >= 0) Top = KeepRowVisible(Row, Top, View.VisibleRows());
        }
    }
    Memory.FirstRow = Top;
    if (Changed || View.ItemIndex() != Row || View.TopRow() != Top) {
        if (Changed || View.PaneItems().empty()) {
            View.SetPaneItems(Items, false);
            ++View.Reloads;
        }
        View.SetItemIndex(Row);
        View.SetTopRow(Top);
        PaneChangeMarks().SectionsChanged = false;
    }
    // Rows were built in section order, so the row number is also the section's index for the
    // report.
    WideString Report = Row < 0 ? WideString(u"\017<No section selected>") : BuildSectionReport(*Doc, Row);
    // The report box's scroll belongs to the document: a text of another
    // document, or the same text after switching back, takes its first line.
    if (Report != View.ReportText() || View.ReportTopLine() != Memory.ReportTop) {
        View.SetReportText(Report, Memory.ReportTop);
        // Reads back the line the view really took. If it stops short of the requested one,
        // keeping the request would make the test above succeed on each refresh.
        Memory.ReportTop = View.ReportTopLine();
    }
}

// Sorts style indices by shown name once, marks the used ones, then builds the tree from the roots
// down. Because children are picked by walking the same sorted order, siblings are sorted at every
// level. No style sheet gives an empty tree.
std::vector<TStyleTreeNode> BuildStyleTree(TDoc& Doc) {
    std::vector<TStyleTreeNode> Roots;
    if (!Doc.Styles) return Roots;
    const TStyleList& Styles = *Doc.Styles;
    std::vector<int32_t> Sorted(size_t(Styles.Count()));
    for (int32_t I = 0; I < Styles.Count(); ++I) Sorted[size_t(I)] = I;
    auto Name = [&Styles](int32_t I) {
        const TStyle& S = *Styles.Items[size_t(I)];
        return S.DisplayName.empty() ? S.Name : S.DisplayName;
    };
    std::stable_sort(Sorted.begin(), Sorted.end(), [&](int32_t A, int32_t B) { return Name(A) < Name(B); });
    std::vector<bool> Used(size_t(Styles.Count()), false);
    for (const auto& P : Doc.Pars) {
        // Only a style that a paragraph carries itself is marked; the styles it is based on are
        // not.
        const int32_t S = GetParFormatField(P->ParFormat, paStyle);
        if (S >= 0 && S < Styles.Count()) Used[size_t(S)] = true;
    }
    // A std::function because the lambda calls itself.
    std::function<void(TStyleTreeNode&, int32_t, int)> Add = [&](TStyleTreeNode& Node, int32_t Index, int Depth) {
        Node.Name = LPWide(Name(Index));
        Node.Used = Used[size_t(Index)];
        Node.StyleIndex = Index;
        if (Depth > Styles.Count()) return;   // a based-on loop goes no deeper
        for (int32_t Child : Sorted)
            if (Child != Index && Styles.Items[size_t(Child)]->BasedOn == Index) {
                // A child's whole subtree is finished before the next sibling is appended, so
                // growth of the container cannot move a node that is still being filled.
                Node.Children.emplace_back();
                Add(Node.Children.back(), Child, Depth + 1);
            }
    };
    for (int32_t I : Sorted) {
        const int32_t Base = Styles.Items[size_t(I)]->BasedOn;
        // A root is a style whose base is not a valid index; the others are reached through their
        // base.
        if (Base < 0 || Base >= Styles.Count()) {
            Roots.emplace_back();
            Add(Roots.back(), I, 0);
        }
    }
    return Roots;
}

void RefreshStylesPane(TDoc* Doc, TListPaneView& View) {
    if (!Doc || !Doc->Styles) return;
    std::vector<TListPaneItem> Items;
    const TStyleList& Styles = *Doc->Styles;
    for (const auto& S : Styles.Items) Items.push_back({LPWide(S->DisplayName.empty() ? S->Name : S->DisplayName), S.get()});
    std::stable_sort(Items.begin(), Items.end(),
                     [](const TListPaneItem& A, const TListPaneItem& B) { return A.Text < B.Text; });
    TPaneChangeMarks& Marks = PaneChangeMarks();
    const bool Changed = Marks.StylesChanged || Items != View.PaneItems();
    TPaneMemory& Memory = PaneMemory(*Doc, cbpStyles);
    int Row = -1;
    // This pane remembers the style by its shown name, not by a pointer; if several items share
    // the name, the last one is taken.
    if (!Memory.StyleName.empty()) {
        for (size_t I = 0; I < Items.size(); ++I)
            if (Items[I].Text == LPWide(Memory.StyleName)) Row = int(I);
    }
    int Top = std::max(0, Memory.FirstRow);
    if (Row < 0) {
        // Without a remembered style, the row is that of the style of the caret's paragraph,
        // scrolled into view.
        const TPar* P = Doc->Par(Doc->Caret.Par);
        const int32_t Index = P ? GetParFormatField(P->ParFormat, paStyle) : -1;
        if (Index >= 0 && Index < Styles.Count()) Row = LPRowOf(Items, Styles.Items[size_t(Index)].get());
        if (Row >= 0) Top = KeepRowVisible(Row, Top, View.VisibleRows());
    }
    if (Changed || View.PaneItems().empty() || View.ItemIndex() != Row || View.TopRow() != Top ||
        Marks.StyleListRefreshRequested) {
        if (Changed || View.PaneItems().empty()) {
            View.SetPaneItems(Items, false);
            ++View.Reloads;
        }
        View.SetItemIndex(Row);
        View.SetTopRow(Top);
        Memory.FirstRow = Top;
        Marks.StyleListRefreshRequested = false;
    }
    // Runs on each refresh that gets this far, even when no row moved.
    View.UpdatePaneButtons();
    Marks.StylesChanged = false;
}

// Kinds below 3 must match exactly: a list of kind 1 passes filters 1 and 3 but not 2.
bool ListPassesFilter(int32_t ListKind, int Filter) { return Filter >= 3 || Filter == ListKind; }

namespace {

// What the Lists pane showed when it last walked the document: the lists with
// their use marks and owning style, each with a copy of its definition to see
// changes by. The key tells whether anything the walk reads may have changed
// since: the document, its style sheet, its list and paragraph counts, the
// filter and the list renumbering passes (every change of a paragraph's list,
// level or indents and of a list definition marks the numbers stale).
struct TLPListsKey {
    // Filled by position in RefreshListsPane, so the order of the members there and here must
    // agree. A member added here takes part in the defaulted comparison without further work.
    int32_t DocSerial = 0;
    uint32_t Passes = 0;
    const void* Styles = nullptr;
    int32_t StyleCount = 0;
    size_t ListCount = 0;
    int32_t ParCount = 0;
    int Filter = 0;
    bool operator==(const TLPListsKey&) const = default;
};

struct TLPListEntry {
    // Points at the document's own list and does not own it; Copy is the snapshot's property.
    TAutoList* List = nullptr;
    uint8_t Use = 0;          // bit 0 directly, bit 1 through a style
    int32_t Style = -1;       // the first style through which it is used
    // Null in the result of a walk; filled only when that result becomes the new snapshot.
    std::unique_ptr<TAutoList> Copy;
};

// One snapshot serves all documents. Switching documents changes the key, which leads to a new
// walk.
struct TLPListsSnapshot {
    const TListPaneView* View = nullptr;
    bool Valid = false;
    TLPListsKey Key;
    std::vector<TLPListEntry> Entries;
};

TLPListsSnapshot& LPListsSnapshot() {
    static TLPListsSnapshot Snapshot;
    return Snapshot;
}

// The walk over the whole paragraph list (main text, notes, headers and
// footers) and then the styles: the lists that pass the filter in first-use
// order, lists used only by styles last.
std::vector<TLPListEntry> LPCollectLists(TDoc& Doc, int Filter) {
    std::vector<TLPListEntry> Out;
    // A linear search over Out, which keeps the entries in the order of first use.
    auto Find = [&Out](const TAutoList* L) -> TLPListEntry* {
        for (TLPListEntry& E : Out)
            if (E.List == L) return &E;
        return nullptr;
    };
    const int32_t StyleCount = Doc.Styles ? Doc.Styles->Count() : 0;
    for (const auto& P : Doc.Pars) {
        TAutoList* L = P->List();
        if (!L || !ListPassesFilter(L->Kind(), Filter)) continue;
        TLPListEntry* E = Find(L);
        if (!E) {
            // E is taken after the append, since push_back may move the entries. Both use bits
            // start clear and are set just below.
            Out.push_back(TLPListEntry{L, 0, -1, nullptr});
            E = &Out.back();
        }
        const int32_t S = GetParFormatField(P->ParFormat, paStyle);
        const TStyle* Style = S >= 0 && S < StyleCount ? Doc.Styles->At(S) : nullptr;
        if (Style && Style->HasList()) {
            // Tested before the bit is set, so only the first such style is recorded. A list used
            // by one plain paragraph and then through styles 4 and 7 ends with Use 3 and Style 4.
            if (!(E->Use & 2)) E->Style = S;
            E->Use |= 2;
        } else {
            E->Use |= 1;
        }
    }
    for (int32_t S = 0; S < StyleCount; ++S) {
        TAutoList* L = Doc.Styles->At(S)->List();
        if (!L || !ListPassesFilter(L->Kind(), Filter)) continue;
        // A list already found in paragraphs can only gain a style here; its use bits go on
        // telling how the paragraphs reach it.
        if (TLPListEntry* E = Find(L)) {
            if (E->Style < 0) E->Style = S;
            continue;
        }
        Out.push_back(TLPListEntry{L, 2, S, nullptr});
    }
    return Out;
}

// A is a fresh walk and B the stored snapshot, and they are not interchangeable: the live list is
// compared with the old copy, because both entries point at the same object and would otherwise
// compare equal after an edit. Order, use marks and style count as well.
bool LPSameLists(const std::vector<TLPListEntry>& A, const std::vector<TLPListEntry>& B) {
    if (A.size() != B.size()) return false;
    for (size_t I = 0; I < A.size(); ++I) {
        const TLPListEntry& Old = B[I];
        if (A[I].List != Old.List || A[I].Use != Old.Use || A[I].Style != Old.Style) return false;
        if (!Old.Copy || !A[I].List->SameFormat(*Old.Copy, 0)) return false;
    }
    return true;
}

} // namespace

// Resets Valid and drops the list pointers and copies, so the next refresh walks the document and
// refills the pane.
void ForgetListsPaneSnapshot() { LPListsSnapshot() = TLPListsSnapshot{}; }

void RefreshListsPane(TDoc* Doc, TListPaneView& View) {
    if (!Doc) return;
    if (LPPreviewShown(*Doc)) return;
    TPaneChangeMarks& Marks = PaneChangeMarks();
    const int Filter = std::clamp<int>(Options.View.LstMan_ShowLists, 0, 3);
    TLPListsSnapshot& Snapshot = LPListsSnapshot();
    const TLPListsKey Key{Doc->DocSerial,    ListNumberingPasses(),       Doc->Styles.get(),
                          Doc->Styles ? Doc->Styles->Count() : 0, Doc->Lists.size(), Doc->ParCount(), Filter};
    // Typing that changes no list leaves the key as it was: no walk at all.
    const bool Walk = !Snapshot.Valid || Snapshot.View != &View || !(Snapshot.Key == Key) ||
                      Doc->Switch(dsListNumbersStale) || Marks.ListsChanged;
    // These cases refill the view even if the walk finds the same lists as before.
    bool Changed = Marks.ListsChanged || Snapshot.View != &View || !Snapshot.Valid;
    if (Walk) {
        std::vector<TLPListEntry> Found = LPCollectLists(*Doc, Filter);
        if (Changed || !LPSameLists(Found, Snapshot.Entries)) {
            Changed = true;
            // Copies are renewed only here; as long as LPSameLists holds, the old ones still
            // describe the current formats.
            for (TLPListEntry& E : Found) {
                E.Copy = std::make_unique<TAutoList>();
                E.Copy->Assign(*E.List);
            }
            Snapshot.Entries = std::move(Found);
        } else if (!Snapshot.Entries.empty()) {
            // The same lists; the indents their paragraphs use may have moved.
            View.Repaint();
        }
        // Recorded after a walk whether or not the lists differed; otherwise a pass that changed
        // no list would cause a walk on each later refresh.
        Snapshot.View = &View;
        Snapshot.Key = Key;
        Snapshot.Valid = true;
    }
    std::vector<TListPaneItem> Items;
    Items.reserve(Snapshot.Entries.size());
    // The rows have no text, so comparing items notices only a different set or order of lists; a
    // changed format is noticed through the copies above.
    for (const TLPListEntry& E : Snapshot.Entries) Items.push_back({WideString(), E.List});
    if (Items.empty()) {
        LPShowEmpty(View, u"<No list in document>");
        Marks.ListsChanged = false;
        return;
    }
    // Catches a view whose rows are not those of the snapshot, for example one still showing the
    // placeholder.
    if (Items != View.PaneItems()) Changed = true;
    TPaneMemory& Memory = PaneMemory(*Doc, cbpLists);
    int Row = LPRowOf(Items, Memory.Highlighted);
    int Top = std::max(0, Memory.FirstRow < 0 ? ~Memory.FirstRow : Memory.FirstRow);
    if (Row < 0) {
        Memory.Highlighted = nullptr;
        const TPar* P = Doc->Par(Doc->Caret.Par);
        // A caret paragraph outside any list gives null and therefore no row.
        Row = P ? LPRowOf(Items, P->List()) : -1;
        // At least one visible row is passed, since with 0 the single-column formula would give
        // Row + 1 and scroll past the highlight.
        if (Row >= 0) Top = KeepRowVisible(Row, Top, std::max(1, View.VisibleRows()), View.VisibleColumns());
    }
    // Items is not empty here, so the upper bound is valid. If the pane shrinks from 9 lists to 3,
    // a first row of 6 becomes 2.
    Top = std::clamp(Top, 0, int(Items.size()) - 1);
    if (Changed || View.ItemIndex() != Row || View.TopRow() != Top) {
        if (Changed) {
            View.SetPaneItems(Items, false);
            ++View.Reloads;
        }
        View.SetItemIndex(Row);
        View.SetTopRow(Top);
    }
    if (!View.PaneEnabled()) View.SetPaneEnabled(true);
    Marks.ListsChanged = false;
}

void RefreshFormatPalettePane(TListPaneView& View) {
    TPaneChangeMarks& Marks = PaneChangeMarks();
    // A full reload takes precedence over a repaint, and both marks are cleared whichever one ran.
    if (Marks.FormatPaletteChanged) View.Reload();
    else if (Marks.FormatPaletteRepaint) View.Repaint();
    Marks.FormatPaletteChanged = false;
    Marks.FormatPaletteRepaint = false;
    View.UpdatePaneButtons();
}

void RefreshClipLibraryPane(TListPaneView& View) {
    TPaneChangeMarks& Marks = PaneChangeMarks();
    // A rescan mark alone triggers nothing here and stays set; it is cleared together with the
    // change mark after a reload.
    if (Marks.ClipLibraryChanged) {
        View.Reload();
        Marks.ClipLibraryChanged = false;
        Marks.ClipLibraryRescan = false;
    }
    View.UpdatePaneButtons();
}

// A pane without a registered view is skipped, and without an active document the refresh it calls
// returns at once.
void RefreshBookmarksPane() {
    if (TListPaneView* V = ListPaneView(cbpBookmarks)) RefreshBookmarksPane(ActiveDoc(), *V);
}
void RefreshIndexPane() {
    if (TListPaneView* V = ListPaneView(cbpIndex)) RefreshIndexPane(ActiveDoc(), *V);
}
void RefreshSectionsPane() {
    if (TListPaneView* V = ListPaneView(cbpSections)) RefreshSectionsPane(ActiveDoc(), *V);
}
void RefreshStylesPane() {
    if (TListPaneView* V = ListPaneView(cbpStyles)) RefreshStylesPane(ActiveDoc(), *V);
}
void RefreshListsPane() {
    if (TListPaneView* V = ListPaneView(cbpLists)) RefreshListsPane(ActiveDoc(), *V);
}
// The format palette and the clip library do not depend on a document, so only the view is passed.
void RefreshFormatPalettePane() {
    if (TListPaneView* V = ListPaneView(cbpFormatPalette)) RefreshFormatPalettePane(*V);
}
void RefreshClipLibraryPane() {
    if (TListPaneView* V = ListPaneView(cbpClipLibrary)) RefreshClipLibraryPane(*V);
}

} // namespace qv
