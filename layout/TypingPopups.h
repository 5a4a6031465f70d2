#pragma once
// What the two typing popups of the document window compute before they show:
// the word-completion list (proposals for the word being typed) and the clip name
// list (clips of the clip library named by "*name" typed in the text). Both open
// under the caret line, or above it when they would cross the bottom of the work
// area, and never jump right while the typed word grows.
#include "platform/Types.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qv {

class TDoc;

// The word-completion popup as the typing code drives it: the proposals (text in
// the program's 8-bit code page) under the caret of the document's window, the
// prefix starting at PrefixOffset of the caret's paragraph. Key 13 (Enter or a
// double click) and 27 (Escape) go to Forward. Empty proposals hide the popup.
void ShowWordCompletionAtCaret(TDoc& Doc, const std::vector<std::string>& Proposals, int32_t PrefixOffset,
                               std::function<void(int32_t Key)> Forward);
// The highlighted proposal (8-bit text); empty when the popup is not shown.
std::string WordCompletionChoice();
bool WordCompletionPopupShown();
void HideWordCompletionPopup();
// Hides the word-completion and the clip name popups.
void HideTypingPopupLists();

struct TPopupPlaceRequest {
    TRect WorkArea{};
    int32_t CaretTop = 0, CaretBottom = 0;   // screen pixels
    int32_t X = 0;                           // the wanted left edge
    int32_t Width = 0, Height = 0;           // the popup's size
    bool Visible = false;                    // the popup is shown already
    int32_t CurrentLeft = 0, CurrentTop = 0;
};
struct TPopupPlace {
    int32_t Left = 0, Top = 0;
    bool Above = false;
};
TPopupPlace PlaceTypingPopup(const TPopupPlaceRequest& Request);

// The word-completion list's size: one item per proposal, at most 2/5 of the
// screen's height of items, a scroll bar when the proposals do not fit in a
// quarter of the screen's height.
struct TCompletionListSize {
    int32_t ListWidth = 0, ListHeight = 0, FormWidth = 0, FormHeight = 0, VisibleItems = 0;
    bool ScrollBar = false;
};
TCompletionListSize MeasureCompletionList(int32_t WidestText, int32_t ItemHeight, int32_t Count, int32_t ScreenHeight,
                                          int32_t ScrollBarWidth);
// The list's font size in half-points: the caret's, at least 8 points.
inline int32_t CompletionFontHalfPoints(int32_t HalfPoints) { return HalfPoints < 16 ? 16 : HalfPoints; }
// Above the caret, and no proposal chosen before: the best proposal goes next to
// the caret (the list is reversed and its last item selected). Returns the index
// to select: the last chosen text's, or the first (the last when reversed).
int32_t ArrangeCompletionList(std::vector<std::string>& Proposals, bool Above, const std::string& LastChosen);

// The typed text before the caret read for the clip name popup: the last "*" and
// the asterisks directly before it (one to three: clips by name, folders by name,
// clips of the open folder), the name after them, and how many characters the
// insertion replaces. Show is false when no popup is wanted.
struct TClipTyping {
    bool Show = false;
    int32_t Stars = 0;
    std::string Name;
    int32_t ReplaceLength = 0;
};
TClipTyping ParseClipTyping(const std::string& TextBeforeCaret);

// A clip list item: a folder's path ends with "/"; a clip item is a folder's path
// and the clip's file name. The shown text: the folder's own name, or the clip's
// name without folder and extension.
bool IsClipFolderItem(const std::string& Item);
std::string ClipItemCaption(const std::string& Item);
// "Press Enter to open highlighted folder:" or "Press Enter to insert highlighted clip:".
const char* ClipPopupLabel(bool FirstItemIsFolder);

// The clip library's search, installed by the library: the items for the typed
// stars and name. Without a library nothing is found and no popup opens.
using TClipSearch = std::function<std::vector<std::string>(int32_t Stars, const std::string& Name)>;
void SetClipSearch(TClipSearch Search);
std::vector<std::string> FindClipItems(const TClipTyping& Typing);

} // namespace qv
