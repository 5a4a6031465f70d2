#pragma once
// Command bars: a list of command ids shown as small picture buttons,
// separators and value boxes, laid out in rows. A bar keeps its buttons'
// enabled and checked looks and its value boxes in step with the command
// manager and the current document; an extendable bar shows what does not fit
// in an overflow window under it, with a banner naming its category, and a
// button rested on long enough shows the command's long hint.
//
// The layout is a plain computation (LayoutBarControls), so it can be checked
// without windows; TCommandBar makes its controls from it.
#include "commands/CommandIds.h"
#include "commands/ToolbarSettings.h"
#include "foundation/ScrollControlsW.h"
#include "platform/Types.h"

#include <QComboBox>
#include <QImage>
#include <QPointer>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qv {

class TMenu;
class TCommandBar;
class TExtCommandBarForm;

constexpr int32_t cmBandScrollBack = 151120;
constexpr int32_t cmBandScrollForward = 151121;
constexpr int32_t BarEntryNewRow = -2;
constexpr int32_t BarEntryGap = -1;   // an empty place of one button (the panes' lists)
constexpr int32_t UnlimitedRows = 2147483647;
constexpr int32_t NoListIndex = 2147483647;
// Layout flags.
constexpr uint32_t blfKeepSize = 1, blfPalette = 2;

// The commands whose whole button opens the general drop-down menu.
bool CommandHasWholeDropDown(int32_t Id);

// ---------------------------------------------------------------------------
// Layout

enum TBarControlKind : uint8_t { bckButton, bckArrowHalf, bckSeparator, bckCombo, bckRowBreak };

struct TBarControlPlace {
    TBarControlKind Kind = bckButton;
    int32_t Id = 0;
    int32_t ListIndex = 0;
    int Row = 0;
    int Left = 0, Top = 0, Width = 0, Height = 0;
};

struct TBarLayoutInput {
    const std::vector<int32_t>* List = nullptr;
    size_t First = 0;
    uint32_t Flags = 0;
    int BarId = 0;
    int MaxRows = UnlimitedRows;
    int MaxWidth = 0;
    bool Extendable = false;
    bool IsOverflowBar = false;
    bool Customisable = false;
    bool VerticalBand = false;
    TToolbarMetrics Metrics;
    // The width of a value box on this bar (the stored one or the table's).
    std::function<int(int32_t Id)> ComboWidth;
};

struct TBarLayout {
    std::vector<TBarControlPlace> Controls;
    int RowsUsed = 0;
    // The entry from which an extendable bar's overflow bar goes on; -1: all placed.
    int64_t OverflowFrom = -1;
    int Width = 0, Height = 0;   // the bar's size (unless blfKeepSize)
};

TBarLayout LayoutBarControls(const TBarLayoutInput& Input);
// One line per control: row, left, width, id and whether it is an arrow half.
std::string DumpBarLayout(const TBarLayout& Layout);
// The top inset of a bar's rows.
int BarTopInset(const TToolbarMetrics& M, bool IsOverflowBar, bool VerticalBand, int Rows);
// The value box widths of the table, at the current resolution.
int DefaultComboWidth(int32_t Id, int ButtonSize, bool Compact);

// ---------------------------------------------------------------------------
// The tone pass over a painted button.

struct TShadeInput {
    bool EnabledLook = true;
    int Brightness = 1;           // 0-4
    uint8_t CheckState = 0;       // 0 off, 1 on, 2 mixed
    TColor Background = 0xFFFFFF; // the toolbar background colour
    bool AlwaysFramed = false;
    bool HotLook = false;
    bool Captured = false;
    // The Document Bar: a button of a document in the multiple selection, of a modified one.
    bool MultiSelected = false;
    bool Modified = false;
    int DocFrameWidth = 6;
};
bool IsDarkBarBackground(TColor Color);
void ShadeGlyph(QImage& Image, const TShadeInput& In);

// ---------------------------------------------------------------------------
// Controls

// A button without a window of its own, painted by its bar.
class TCommandBarButton {
public:
    int32_t Tag = 0;
    int HomeX = 0;
    bool Hot = false;
    int32_t ListIndex = NoListIndex;
    int32_t ImageIndex = 0;
    uint8_t CheckState = 0;
    bool Pressed = false;
    bool StateFrames = true;
    bool AlwaysFramed = false;
    int GlyphWidth = 24, GlyphHeight = 24;
    std::function<void(TCommandBarButton&, QImage&)> CustomPaint;
    TCommandBarButton* Paired = nullptr;
    bool HasArrowHalf = false, IsArrowHalf = false;
    TMenu* DropDownMenu = nullptr;
    bool Enabled = true;
    bool Visible = true;
    bool Separator = false;
    std::string Hint;
    TRect Bounds;   // in the owner's coordinates

    void SetChecked(bool On);
    QWidget* Owner = nullptr;
    void Invalidate();
};

// A sizing grip the Customize Toolbars window attaches to the red side of the
// bar being customised (and to its value boxes): the side can be dragged
// between Min and Max; dropping it reports the width, a double click resets it.
struct TBarSizeFrame {
    bool Active = false;
    uint8_t Kind = 3;          // 4: the bar has an overflow part
    bool Leftwards = false;    // the left side sizes
    bool SizesBand = false;    // a vertical band: the side sizes the whole band
    int Min = 0, Max = 0;
    std::function<void(int Width)> Dropped;
    std::function<void()> DoubleClicked;
};

class TCommandBarComboBox : public TAdvComboBox {
public:
    explicit TCommandBarComboBox(QWidget* Parent);
    TBarSizeFrame SizeFrame;
    int32_t Tag = 0;
    int32_t ListIndex = NoListIndex;
    bool ListShown = false;
    TCommandBar* Bar = nullptr;
    void showPopup() override;
    void hidePopup() override;

protected:
    void enterEvent(QEnterEvent* Event) override;
    void leaveEvent(QEvent* Event) override;
    bool event(QEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
};

// A window that paints light buttons and runs their mouse handling: the bars
// and the band (its two scroll buttons).
class TButtonHost : public QWidget {
public:
    explicit TButtonHost(QWidget* Parent, Qt::WindowFlags Flags = {});
    std::vector<std::unique_ptr<TCommandBarButton>> Buttons;
    TCommandBarButton* ButtonAt(const QPoint& Point) const;
    TCommandBarButton* AddButton();
    void PaintButton(QPainter& Painter, TCommandBarButton& Button);
    // Runs when a button is clicked (released over it); default: the command.
    std::function<void(TCommandBarButton&)> OnButtonClick;

protected:
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void leaveEvent(QEvent* Event) override;
    bool event(QEvent* Event) override;
    virtual void ButtonEntered(TCommandBarButton&) {}
    virtual void ButtonLeft(TCommandBarButton&) {}
    virtual void ButtonPressed(TCommandBarButton&) {}
    virtual void ButtonReleased(TCommandBarButton&, bool Over);
    virtual bool ShowsPlainHint() const { return true; }
    TCommandBarButton* FHotButton = nullptr;
    TCommandBarButton* FPressedButton = nullptr;
};

// The program's own answers to what the bars ask (the defaults of the hooks below).
TPoint ScreenCursorPos();
bool ProgramWindowActive();
bool MenuOrValueListOpen();   // a popup menu or a bar's open value list has the keys
bool ControlHoldsMouse();
bool ActiveDocInMouseOperation();
TRect ScreenWorkArea();
bool ToolbarsBeingCustomized();   // the command manager's customising mark

// What the bars ask of the rest of the program; tests replace them (and put
// the saved table back).
struct TCommandBarHooks {
    std::function<TPoint()> CursorPos = ScreenCursorPos;
    std::function<bool()> ApplicationActive = ProgramWindowActive;
    std::function<bool()> MenuModeActive = MenuOrValueListOpen;
    std::function<TRect()> WorkArea = ScreenWorkArea;
    std::function<bool()> MouseCaptured = ControlHoldsMouse;
    std::function<bool()> MouseOperationActive = ActiveDocInMouseOperation;
    std::function<bool()> StylesChanged;           // the main window's styles-changed flag
    std::function<bool()> Customizing = ToolbarsBeingCustomized;
};
TCommandBarHooks& CommandBarHooks();

class TCommandBar : public TButtonHost {
public:
    explicit TCommandBar(QWidget* Parent);
    ~TCommandBar() override;

    int32_t Tag = 0;   // the category
    // Hover (advanced tooltip) and overflow tracking.
    void* HoverControl = nullptr;
    int32_t HoverCommand = 0;
    uint32_t HoverStart = 0;
    uint32_t EnterTime = 0, LeaveTime = 0;
    int RowsUsed = 0;
    bool Extendable = false;
    bool Expanded = false;
    bool IsOverflowBar = false;
    uint8_t Edges = 0;
    bool AdvancedTooltips = false;
    bool Palette = false;
    // The palette shows its category's banner under its rows, as the band bar
    // of that category shows it under its overflow part.
    bool PaletteBanner = false;
    int PaletteBannerHeight = 0;
    bool Contextual = false;
    bool Customisable = false;
    bool SizesLeftwards = false;
    bool VerticalBand = false;
    uint8_t Alignment = 0;   // of the band: 0 top, 1 left, 2 right
    TExtCommandBarForm* OverflowForm = nullptr;
    TCommandBar* OverflowBar() const;
    TCommandBar* ParentBar = nullptr;
    std::vector<TCommandBarComboBox*> Combos;
    TBarLayout LastLayout;
    std::vector<int32_t> List;

    void LayoutButtons(const std::vector<int32_t>& Commands, size_t First, uint32_t Flags, int BarId, int MaxRows,
                       int MaxWidth);
    void UpdateButtons();
    // Hovering (overflow and advanced tooltips).
    void TrackHover();
    void ShowOverflow();
    void CloseOverflow();
    void WMTimer();
    void BeginHover(void* Control, int32_t Command);
    void HideExtHint();
    bool IsExtHintShown() const;
    bool OwnsActivePopup() const;
    bool ShowsBanner() const;
    std::string BannerText() const;
    // The timer runs only while the mouse is over the bar, its overflow window or
    // banner, or a tooltip is timed.
    void EnsureTimer();
    bool TimerRunning() const { return FTimer != 0; }

    // Editing with the mouse while the toolbars are customised.
    TBarSizeFrame SizeFrame;
    QImage Snapshot1, Snapshot2;
    bool DragFromPalette = false, DragFromThisBar = false;
    bool DragInside = false;
    bool RowResizeActive = false;
    int ResizeLine = 0;        // screen row of the resize line
    int ResizeGrab = 0;
    // This bar (or, for an overflow bar, its parent) is the bar being customised.
    bool BeingCustomized() const;
    // Controls drag: the bar being customised, or the palette.
    bool CustomiseLook() const;
    struct TDropPosition {
        int32_t Index = -1;    // NoListIndex: at the end; -1: no drop here
        QPoint Marker;
    };
    TDropPosition GetDropPosition(QPoint Point) const;
    void StartDrag(int32_t Command, int32_t ListIndex, QWidget* Control);
    bool DragOver(QPoint Point, bool Entering);
    void DragLeave();
    void DragDrop(QPoint Point);
    // The bar's own list when it is the band bar being customised (its parent's for an overflow bar).
    int EditedBar() const;
    // Whether the point (bar coordinates) lies on the bottom strip of a vertical band bar.
    bool OnRowResizeStrip(QPoint Point) const;
    // The side of the size frame under the point, when active.
    bool OnSizeFrame(QPoint Point) const;
    // A cancelled drag: the press that began it starts no new one.
    void ForgetPress() { FPressed = false; }

protected:
    void paintEvent(QPaintEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void PaintCustomizeBorder(QPainter& Painter);
    void enterEvent(QEnterEvent* Event) override;
    void timerEvent(QTimerEvent* Event) override;
    void ButtonEntered(TCommandBarButton& Button) override;
    void ButtonLeft(TCommandBarButton& Button) override;
    void ButtonPressed(TCommandBarButton& Button) override;
    void ButtonReleased(TCommandBarButton& Button, bool Over) override;
    bool ShowsPlainHint() const override;

private:
    friend class TCommandBarComboBox;   // Escape puts the box's value back
    void CreateCombo(int32_t Id, const TBarControlPlace& Place, bool PaletteMode);
    void RefreshCombo(TCommandBarComboBox& Combo);
    bool CursorOverTracking() const;
    int FTimer = 0;
    // A press in customise look that may become a drag.
    int32_t FPressCommand = 0, FPressIndex = NoListIndex;
    QWidget* FPressControl = nullptr;
    QPoint FPressPoint;
    bool FPressed = false;
    // A size frame being dragged (the bar's own or a value box's).
    TBarSizeFrame* FSizing = nullptr;
    QWidget* FSizingTarget = nullptr;
    int FSizingStartWidth = 0, FSizingStartX = 0, FSizingWidth = 0;
    QPointer<QWidget> FResizeLineWidget;
    bool BeginCustomPress(QWidget* Control, QPoint BarPoint, const QPoint& Global);
    void CustomMove(const QPoint& Global);
    void CustomRelease(const QPoint& Global);
    // Ends the size-frame drag and hands its width to the frame.
    void EndSizing();
    void PlaceResizeLine();
};

// The drag of a command bar control while the toolbars are customised.
class TCommandBarDragControlObject;
TCommandBarDragControlObject* ActiveBarDrag();
// The drag cursor where the drag stands: 1 "DragText" (the drop would be taken),
// 2 the default drag cursor (palette, own bar), 3 "DragRmv" (the command goes).
int CurrentBarDragCursor();
// Cancels a running drag (the main window's Escape).
void CancelBarDrag();
// Every command bar that exists, for the drop search.
const std::vector<TCommandBar*>& AllCommandBars();
void RegisterCommandBar(TCommandBar* Bar, bool Add);

// The 32-bit work image the buttons are painted into.
QImage& CommandBarWorkImage(int Width, int Height);
// Whether a popup menu, the manager's drop-down, a bar's open value list or the
// main menu bar has the mouse and keys.
bool IsMenuModeActive();
// The list index of a control (a button or a value box), NoListIndex for none.
int32_t CommandListIndex(const TCommandBarButton* Button);
// The button whose drop-down menu is open (nullptr when none).
TCommandBarButton*& OpenMenuButton();

// The shared banner and advanced tooltip (created on first need).
class TCommandBarCatHintWindow;
class TCommandBarExtHintWindow;
TCommandBarCatHintWindow* BannerWindow(bool Create);
TCommandBarExtHintWindow* ExtHintWindow(bool Create);
// The banner's text, rectangle in screen coordinates and owning bar.
struct TBannerState {
    std::string Text;
    TRect Rect;
    TCommandBar* Bar = nullptr;
    bool Visible = false;
};
TBannerState BannerState();
// The tooltip's rectangle in screen coordinates, owner and text.
struct TExtHintState {
    TRect Rect;
    TCommandBar* Bar = nullptr;
    bool Visible = false;
    std::string Text;
    int Lines = 0;
};
TExtHintState ExtHintState();
// The banner text of a category for the current document (the replacements).
std::string CategoryBannerText(int Category, bool Customizing);
// Frees the banner and the tooltip (the program's end; tests).
void FreeCommandBarHintWindows();

// Places a window of width x height beside or under a bar (the tooltip rule).
struct TExtHintPlaceInput {
    TRect Bar;              // screen
    TRect WorkArea;
    TPoint Cursor;
    int Width = 300, Height = 40;
    bool VerticalBand = false;
    uint8_t Alignment = 0;
    bool UseCursorX = false;
    int RightOfBar = 0;     // bar width, or the banner's when wider
    TRect Below;            // the overflow window or banner under which it goes (vertical band), empty: none
};
TPoint PlaceExtHint(const TExtHintPlaceInput& In);

} // namespace qv
