#pragma once
// Two small tool windows of the main window. The floating toolbar is a
// stay-on-top grid of command buttons that pops up beside a control and never
// takes the focus (the one kind in use picks the browse object). The hover
// previews let a list offer a "Full preview" button beside the item under the
// mouse; its click opens a borderless window with a larger picture of the item,
// painted by the list's provider.
#include "foundation/BaseForm.h"
#include "platform/Types.h"

#include <QWidget>

#include <cstdint>
#include <functional>
#include <vector>

class QPainter;

namespace qv {

class TButtonHost;
class TCommandBar;
class TDoc;

// One row of the kind table: help topic, caption and the commands (0x80000000
// starts a new row, 0 ends the list).
struct TFloatingToolbarKind {
    int32_t HelpTopic;
    const char* Caption;
    int32_t Commands[16];
};
constexpr int32_t FloatingToolbarRowBreak = int32_t(0x80000000);
extern const TFloatingToolbarKind FloatingToolbarKinds[1];

class TFloatingToolbar : public TFormEx {
    Q_OBJECT
public:
    explicit TFloatingToolbar(uint8_t Kind);
    ~TFloatingToolbar() override;
    const uint8_t Kind;
    TCommandBar* Bar = nullptr;
    // The position its opener gave it; it stays there while a document is active.
    int32_t FixedLeft = 0, FixedTop = 0;
    void ShowAt(int32_t Left, int32_t Top);

protected:
    void moveEvent(QMoveEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void FocusMoved(QWidget* Now);
    bool FRestoring = false;
};

// The browse-object picker, made on first use and kept with the main window.
TFloatingToolbar* BrowseObjectToolbar();
void ShowBrowseObjectToolbar(TDoc& Doc);
// The picker is made again, with the bars' present look, when next shown.
void FreeBrowseObjectToolbar();
void FreeFloatingToolbars();

// ---------------------------------------------------------------------------
// Hover previews

// What a hit test answers of the item under the mouse: the preview's size in
// Rect, the vertical offset of the anchor in it, and two values for the paint.
struct TPreviewItem {
    TRect Rect{};
    int32_t VertOffset = 0;
    int32_t Data1 = 0, Data2 = 0;
};
// A list that offers full previews (owned by the pane that registers it).
struct TPreviewProvider {
    QWidget* Control = nullptr;
    // True when the screen point lies on an item with a preview: where the button
    // goes, the item, and the anchor point of the full preview (screen pixels).
    std::function<bool(const TPoint& Mouse, TPoint& ButtonPos, TPreviewItem& Item, TPoint& Anchor)> HitTest;
    std::function<void(QWidget* Window, QPainter& Painter, const TPreviewItem& Item)> Paint;
};
std::vector<TPreviewProvider*>& PreviewProviders();

class TFullListPreviewButtonForm : public QWidget {
    Q_OBJECT
public:
    TFullListPreviewButtonForm();
    TPreviewProvider* Provider = nullptr;
    TPoint Anchor{};
    TPreviewItem Item;
    TButtonHost* Host = nullptr;
    void ButtonClick();

protected:
    void paintEvent(QPaintEvent* Event) override;
};

class TFullListPreviewForm : public QWidget {
    Q_OBJECT
public:
    TFullListPreviewForm(TPreviewProvider* Provider, const TPreviewItem& Item);
    ~TFullListPreviewForm() override;
    TPreviewProvider* Provider;
    TPreviewItem Item;
    void Release();

protected:
    void paintEvent(QPaintEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void focusOutEvent(QFocusEvent* Event) override;
    bool event(QEvent* Event) override;
};

// The preview button (nullptr before the first hit) and the open full preview.
TFullListPreviewButtonForm* PreviewButton();
TFullListPreviewForm* FullListPreview();
// Set while a full preview window is being shown.
extern bool ShowingFullPreview;
// A rectangle moved inside the work area: past the right (bottom) edge its left
// (top) goes to the larger of the area's edge and the area's far edge less its
// size; left of (above) the area it moves to the area's edge.
TRect FitRectIntoWorkArea(const TRect& Rect, const TRect& Work);
// Shows the button over a previewable item under the mouse and hides it elsewhere.
void UpdateHoverPreviewButton();
// The idle step: the same, once after input reached the program (or a provider
// came), and not while the mouse is held or a full preview is open.
void HoverPreviewIdleStep();
// The step installed in the idle hook, and the browse chooser in the editing commands.
void InstallFloatingWindows();

} // namespace qv
