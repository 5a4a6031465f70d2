// Placement, sizes and typed-text reading of the typing popups.
#include "layout/TypingPopups.h"

#include <algorithm>

namespace qv {

namespace {
// Works out where a popup goes, how large it is and what it lists, without touching a widget. For
// clips, the result of ParseClipTyping feeds FindClipItems, which asks the installed search and
// sorts its answer. That search is the only state kept between calls; the rest depends on the
// arguments alone.
TClipSearch ClipSearchHook;
}

TPopupPlace PlaceTypingPopup(const TPopupPlaceRequest& R) {
    TPopupPlace P;
    P.Top = R.CaretBottom;
    if (P.Top + R.Height > R.WorkArea.Bottom) {
        // Above the caret line: the popup's bottom at the caret's top.
        P.Top = R.CaretTop - R.Height;
        P.Above = true;
    }
    // The old left edge stays only while the popup is shown, keeps its top and the wanted edge is
    // not further left.
    P.Left = R.CurrentLeft;
    // The popup never jumps right while the word grows.
    if (!R.Visible || P.Top != R.CurrentTop || R.X < R.CurrentLeft) P.Left = std::min(R.X, R.WorkArea.Right - R.Width);
    return P;
}

TCompletionListSize MeasureCompletionList(int32_t WidestText, int32_t ItemHeight, int32_t Count, int32_t ScreenHeight,
                                          int32_t ScrollBarWidth) {
    TCompletionListSize S;
    const int32_t Item = std::max(1, ItemHeight);
    // With a 1080 pixel screen and 20 pixel items, 13 fit in the quarter, so a 14th proposal
    // brings the scroll bar, though up to 21 rows are shown.
    S.ScrollBar = ScreenHeight / 4 / Item < Count;
    S.ListWidth = WidestText + 8 + (S.ScrollBar ? ScrollBarWidth : 0);
    S.FormWidth = S.ListWidth + 4;
    S.VisibleItems = std::min(ScreenHeight * 2 / 5 / Item, Count);
    S.ListHeight = S.VisibleItems * Item + 4;
    S.FormHeight = S.ListHeight + 4;
    return S;
}

int32_t ArrangeCompletionList(std::vector<std::string>& Proposals, bool Above, const std::string& LastChosen) {
    if (!LastChosen.empty()) {
        const auto It = std::find(Proposals.begin(), Proposals.end(), LastChosen);
        // A remembered choice keeps the given order, even above the caret.
        if (It != Proposals.end()) return int32_t(It - Proposals.begin());
    }
    if (Above && LastChosen.empty() && !Proposals.empty()) {
        std::reverse(Proposals.begin(), Proposals.end());
        return int32_t(Proposals.size()) - 1;
    }
    return 0;
}

TClipTyping ParseClipTyping(const std::string& T) {
    TClipTyping R;
    const size_t Last = T.rfind('*');
    if (Last == std::string::npos) return R;
    int32_t Stars = 0;
    // Counts back from the last asterisk and stops at the string's start: "a**bc" gives 2.
    for (size_t I = Last + 1; I-- > 0 && T[I] == '*';) ++Stars;
    if (Stars > 3) return R;
    R.Stars = Stars;
    R.Name = T.substr(Last + 1);
    R.ReplaceLength = int32_t(R.Name.size()) + Stars;
    // "*ab" stays hidden, "*abc" shows and replaces 4 characters, and "***" shows with no name.
    R.Show = !(R.Name.size() <= 2 && Stars < 3);
    return R;
}

bool IsClipFolderItem(const std::string& Item) { return !Item.empty() && Item.back() == '/'; }

std::string ClipItemCaption(const std::string& Item) {
    if (IsClipFolderItem(Item)) {
        const std::string Path = Item.substr(0, Item.size() - 1);
        const size_t Slash = Path.rfind('/');
        return Slash == std::string::npos ? Path : Path.substr(Slash + 1);
    }
    const size_t Slash = Item.rfind('/');
    std::string Name = Slash == std::string::npos ? Item : Item.substr(Slash + 1);
    const size_t Dot = Name.rfind('.');
    // A leading dot is not taken as an extension, so the caption never becomes empty through it.
    if (Dot != std::string::npos && Dot > 0) Name.resize(Dot);
    return Name;
}

const char* ClipPopupLabel(bool FirstItemIsFolder) {
    return FirstItemIsFolder ? "Press Enter to open highlighted folder:" : "Press Enter to insert highlighted clip:";
}

void SetClipSearch(TClipSearch Search) { ClipSearchHook = std::move(Search); }

std::vector<std::string> FindClipItems(const TClipTyping& Typing) {
    // Calling an empty std::function would throw.
    if (!Typing.Show || !ClipSearchHook) return {};
    std::vector<std::string> Items = ClipSearchHook(Typing.Stars, Typing.Name);
    std::sort(Items.begin(), Items.end());
    return Items;
}

} // namespace qv
