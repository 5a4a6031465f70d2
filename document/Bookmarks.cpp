// Bookmarks: looking names up, proposing a free name from text, going to a
// bookmark and stepping to the previous or next one. The edits that add and
// remove bookmarks are in BookmarkEdits.cpp.
#include "document/Doc.h"
#include "document/Fields.h"
#include "document/Par.h"
#include "foundation/Constants.h"

#include <algorithm>

namespace qv {

namespace {

// The quote characters a proposed name never keeps (Windows-1252 codes).
bool BmIsQuote(uint8_t C) {
    switch (C) {
    case 34: case 39: case 96: case 132: case 145: case 146: case 147: case 148: case 171: case 187: return true;
    default: return false;
    }
}

// Placing the caret at a bookmark scrolls with a few lines of context around it.
constexpr int32_t BmScrollWithContext = 6;

} // namespace

bool TDoc::BookmarkExists(const AnsiString& Name) {
    RebuildFieldIndex();
    return FindBookmark(Name) != nullptr;
}

AnsiString TDoc::ProposeBookmarkName(const TDocRange& Range) {
    TDocRange R = Range;
    if (IsRangeEmpty(R)) {
        const TDocRange Sentence = GetSentenceAt(Caret);
        R = Sentence;
        if (ComparePos(Caret, Sentence.Start) > 0 && ComparePos(Caret, Sentence.End) <= 0) R.Start = Caret;
    }
    WideString Text;
    if (Par(R.Start.Par)) {
        TDocRange Within = R;
        if (Within.End.Par != Within.Start.Par) MakePos(Within.Start.Par, ParLength(Within.Start.Par), Within.End);
        Text = GetRangeTextW(Within, 0);
        // The paragraph mark is no part of a name.
        while (!Text.empty() && (Text.back() == u'\r' || Text.back() == u'\n')) Text.pop_back();
        if (Text.size() > 40) Text.resize(40);
        if (Text.empty()) Text = Pars[size_t(R.Start.Par)]->ListNumberText();
    }
    WideString Narrow;
    for (char16_t C : Text)
        if (C <= 255) Narrow += C;
    AnsiString Name = WideToAnsi(Narrow);
    if (Name.size() > 40) Name.resize(40);
    for (char& C : Name) {
        const uint8_t U = uint8_t(C);
        if (WordSeparators.Contains(U) || BmIsQuote(U)) C = '_';
    }
    if (!Name.empty() && Name[0] >= '0' && Name[0] <= '9') Name.insert(Name.begin(), '_');
    while (!Name.empty() && Name.back() == '_') Name.pop_back();
    // The first free number: the names in use are finite, so the search ends.
    const AnsiString Base = Name.empty() ? AnsiString("Bookmark") : Name;
    if (!Name.empty() && !BookmarkExists(Name)) return Name;
    for (int32_t J = 1;; ++J) {
        AnsiString Candidate = Base + "_" + std::to_string(J);
        if (!BookmarkExists(Candidate)) return Candidate;
    }
}

void TDoc::GoToBookmark(const AnsiString& Name, bool Select, TField* Link) {
    RebuildFieldIndex();
    TField* Bookmark = FindBookmark(Name);
    if (!Bookmark) return;
    if (EditedHeaderFooter) {
        ToggleHeaderFooterEditing(nullptr, 0, TDocPos{UnsetInt32, 0, 0, 0});
        RebuildFieldIndex();
    }
    const TDocRange Range = Bookmark->Range;
    {
        TStateSwitchGuard Hold(*this, dsViewChanging, true);
        ClearSelection(0);
        MoveCaretTo(Range.End.Par, Range.End.Offset, 0, 0x7FFFFFFF);
        if (Select && !IsRangeEmpty(Range))
            SelectRange(Range.Start.Par, Range.Start.Offset, Range.End.Par, Range.End.Offset, 0);
    }
    Caret = Range.Start;
    ScrollCaretIntoView(BmScrollWithContext);
    Repaint();
    if (Link) PushHyperlinkHistory(Link);
    LastBookmarkGoneTo = Name;
    RequestUIUpdate();
}

void TDoc::GoToPreviousBookmark() {
    RebuildFieldIndex();
    if (Bookmarks.empty()) return;
    const TDocPos Ref = HasSelection() ? Selection->GetRange(0)->Start : Caret;
    TField* Target = Bookmarks.back();
    for (size_t I = 0; I < Bookmarks.size(); ++I) {
        if (ComparePos(Bookmarks[I]->Range.End, Ref) < 0) continue;
        if (I > 0) Target = Bookmarks[I - 1];
        break;
    }
    GoToBookmark(WideToAnsi(Target->CodeText), false, nullptr);
}

void TDoc::GoToNextBookmark() {
    RebuildFieldIndex();
    if (Bookmarks.empty()) return;
    const TDocPos Ref = HasSelection() ? Selection->GetRange(0)->End : Caret;
    TField* Target = Bookmarks.front();
    for (TField* B : Bookmarks)
        if (ComparePos(B->Range.Start, Ref) > 0) {
            Target = B;
            break;
        }
    GoToBookmark(WideToAnsi(Target->CodeText), false, nullptr);
}

} // namespace qv
