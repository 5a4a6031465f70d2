#pragma once
// The two typing popups of the document window: the word-completion list
// (TZuzedIrudForm) and the clip name list (TReplaceClipFileNameForm). Both are
// borderless lists under the caret that never take the focus from the document
// window: Enter, Escape and double clicks go back to it.
#include "layout/TypingPopups.h"

#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QToolButton>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

namespace qv {

class TServiceBitmap;

// Where the caret stands, as the document window tells it (screen pixels).
struct TTypingPopupCaret {
    int32_t X = 0, Top = 0, Height = 0;
    TRect WorkArea{};
};

// A popup list: Enter and double clicks report key 13, Escape key 27, to the
// document window's handler.
class TTypingPopupForm : public QWidget {
    Q_OBJECT
public:
    TTypingPopupForm();
    QFrame* A = nullptr;
    QListWidget* LstBx = nullptr;
    std::function<void(int32_t Key)> ForwardKey;

    void LstBxDblClick();
    bool eventFilter(QObject* Object, QEvent* Event) override;
};

class TZuzedIrudForm : public TTypingPopupForm {
    Q_OBJECT
public:
    TZuzedIrudForm() = default;
};

struct TWordCompletionRequest {
    std::vector<std::string> Proposals;   // the spell-check manager's list; may be reversed here
    std::string FontFace;
    int32_t FontHalfPoints = 24;          // the zoomed size at the caret
    bool Bold = false, Italic = false;
    TTypingPopupCaret Caret;
    int32_t WordStartOffset = 0;          // pixels from the word's start to the caret
};
// Shows or refreshes the popup; the proposals come back in the order shown.
void ShowWordCompletionPopup(TWordCompletionRequest& Request);
void HideWordCompletionPopup();
bool WordCompletionPopupShown();
TZuzedIrudForm* WordCompletionForm();
// The text of the proposal last chosen (kept by the keyboard handling).
std::string& LastChosenCompletion();

class TReplaceClipFileNameForm : public TTypingPopupForm {
    Q_OBJECT
public:
    TReplaceClipFileNameForm();
    QLabel* MainLbl = nullptr;
    QToolButton* PreviewBtn = nullptr;
    bool PictureItems = false;
    int32_t ReplaceLength = 0;             // typed "*name" characters to replace
    std::vector<std::string> Items;

    void PreviewClick();
};

// Shows the clips named by the text before the caret (false: nothing to show,
// the popup is hidden).
bool ShowClipNamePopup(const std::string& TextBeforeCaret, const TTypingPopupCaret& Caret);
// The same for the text typed before the caret of the document's window (at most
// 260 characters of its paragraph), placed under the caret.
bool ShowClipNamePopupAtCaret(TDoc& Doc);
// Lists a folder's clips (an opened folder item); an empty folder says so.
bool ShowClipFolderPopup(const std::vector<std::string>& Clips, const TTypingPopupCaret& Caret);
void HideClipNamePopup();
bool ClipNamePopupShown();
TReplaceClipFileNameForm* ClipNameForm();
// Shows a clip's preview picture (the main window's picture preview); until one is
// installed a preview shows nothing.
using TPicturePreviewHook = std::function<void(TServiceBitmap* Bitmap, const std::string& Path)>;
void SetPicturePreviewHook(TPicturePreviewHook Hook);

} // namespace qv
