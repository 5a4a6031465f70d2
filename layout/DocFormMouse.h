#pragma once
// The mouse side of the document window: the window as host of the document's
// mouse handlers (TDocMouse): capture, cursors, focus, the 1 ms auto-scroll
// timer, sounds, commands, the context menu, the drop caret, and drag and drop
// through the toolkit (a drag of the selection out of the window, and drops of
// document content, clip items and file lists into it).
#include "layout/DocMouse.h"
#include "layout/SpellingMenu.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QMimeData;
class QMouseEvent;
class QObject;
class QPainter;
class QTimer;

namespace qv {

class TClipboardSource;
class TDocForm;

// Runs the toolkit's drag of the data from the window (a QDrag offering move and
// copy) and returns the effect the receiver chose.
TDropEffect RunToolkitDrag(TDocForm& Source, QMimeData* Data);

// What the mouse of the window asks of the rest of the program. Each hook has
// a neutral answer until its owner installs it.
struct TDocFormMouseHooks {
    // The drag of the data; tests stand in for the toolkit's.
    std::function<TDropEffect(TDocForm& Source, QMimeData* Data)> RunDrag = RunToolkitDrag;
    // Inserts dropped files into the document: mode 1 as content, mode 2 as
    // hyperlinks; false when nothing was inserted (default: refused).
    std::function<bool(TDoc& Doc, const std::vector<std::string>& Files, int32_t Mode)> DropFiles;
    // A clip dragged from the Clip Library pane: the path its data carries.
    std::function<bool(TDoc& Doc, const std::string& ClipPath)> DropClip;
    // Opens a recognised web or e-mail address.
    std::function<void(const std::string& Address)> OpenAddress;
    // Follows a hyperlink field.
    std::function<void(TDoc& Doc, TField* Field)> FollowLink;
    // The status bar's message panel.
    std::function<void(const std::string& Text)> ShowStatusMessage;
    // Spell-as-you-type: whether the word at the caret is flagged (with the
    // "Spellcheck As-You-Type", "Underline Misspellings" and suggestions-in-menu
    // options on) and what was found; the recent proofing languages; what the
    // menu's items do. Without a spellchecker no word is flagged.
    std::function<bool(TDoc& Doc, TMisspellingState& State)> MisspellingAtCaret;
    std::function<std::vector<uint16_t>()> RecentLanguages;
    TSpellingMenuActions SpellingActions;
};
TDocFormMouseHooks& DocFormMouseHooks();

// After a change of the mouse mode: the document window under the pointer shows
// the new mode's cursor at once, without waiting for the next mouse move.
void RefreshCursorUnderMouse();

class TDocFormMouse : public TDocMouseHost {
public:
    explicit TDocFormMouse(TDocForm& AForm);
    ~TDocFormMouse() override;

    TDocForm& Form;
    TDocMouse Mouse;

    // ---- The host -------------------------------------------------------------
    TPoint ClientToView(const TDoc& Doc, TPoint Client) const override;
    TPoint ViewToClient(const TDoc& Doc, TPoint View) const override;
    TPoint ClientToScreen(TPoint Client) const override;
    TRect ViewRect(const TDoc& Doc) const override;
    void SetMouseCapture(bool On) override;
    bool HasMouseCapture() const override;
    bool OtherWindowHasCapture() const override;
    void SetCursorNow(int32_t Cursor) override;
    void TakeFocus() override;
    uint32_t DoubleClickTime() const override;
    uint8_t MouseMode() const override;
    bool ExecuteCommand(int32_t Id) override;
    bool ExecuteValuedCommand(int32_t Id, const std::string& Value) override;
    void PlayEventSound(int32_t Event) override;
    void SetAutoScrollTimer(bool On) override;
    void ShowStatusMessage(const std::string& Text) override;
    void ShowMessage(const std::string& Text) override;
    TDropEffect RunOutsideDrag(bool SinglePicture) override;
    bool LeftButtonHeld() const override;
    void Repaint() override;
    void UpdateFeedback() override;
    void FollowLink(TField* Field) override;
    void ShowContextMenu(TPoint Screen, const std::vector<std::string>& Slots) override;
    bool CaretOnMisspelledWord() override;
    void ShowSpellingMenu(const TDocPos& Pos) override;
    // The tool modes and the origin mark (DocFormActivation.cpp).
    void RunZoomStep(const TZoomStepParams& Step) override;
    bool AddPaletteFormat(const TCharFormat& Format) override;
    void ShowHandOrigin(TPoint Client) override;
    void HideHandOrigin() override;
    // The spelling menu last shown (tests read it).
    std::unique_ptr<TMenu> LastSpellingMenu;

    // ---- Toolkit events (the window passes them on) ----------------------------
    void MousePress(QMouseEvent& Event);
    void MouseMove(QMouseEvent& Event);
    void MouseRelease(QMouseEvent& Event);
    void MouseDoubleClick(QMouseEvent& Event);
    void ContextMenuKey();
    void FocusLost();
    void CancelMode();
    void DragEnter(QDragEnterEvent& Event);
    void DragMove(QDragMoveEvent& Event);
    void DragLeave();
    void Drop(QDropEvent& Event);

    // Draws the feedback of a running table drag over the painted view: a dotted
    // line, inverted, where the border would go, or the table's outline.
    void PaintFeedback(QPainter& Painter);
    // The resize frame of a running inline picture resize, inverted over the
    // view; the frame's client rectangle (empty when none is shown).
    void PaintPictureFeedback(QPainter& Painter);
    TRect ResizeFrameRect() const;

    // The hint at a client point (the window shows it as a tooltip); empty when
    // the point has none or a mouse operation runs.
    std::string HintAt(TPoint Client, int32_t* ReshowMs = nullptr);

    // The data of a drag of the selection: "Rich Text Format" first, then the
    // two text formats, or the two picture formats for a lone picture.
    std::unique_ptr<TClipboardSource> SelectionDragData(bool SinglePicture);

    // Set while a drag from elsewhere is over the window.
    bool DropAccepted = false;
    bool DropClipItem = false;
    int32_t DropEffect = 0;
    // The slots of the last context menu shown (tests read them).
    std::vector<std::string> LastContextSlots;
    // Whether the auto-scroll timer runs.
    bool AutoScrollArmed() const;

private:
    std::unique_ptr<QTimer> FAutoScrollTimer;
    std::unique_ptr<QObject> FHintFilter;
    bool FDropCaretDrawn = false;
    TDocPos FDropCaretAt{};
    bool FDropAllowsMove = false;
    bool Usable() const;
    // Draws, moves or removes the drop caret as the mouse state wants it.
    void SyncDropCaret();
    void AfterEvent();
    int32_t DropEffectNow(bool Shift, bool Ctrl) const;
};

} // namespace qv
