#pragma once
// The character grid of the Symbols window: 16 columns of character cells with a
// vertical scroll bar. One grid shows the characters of a font (or a list of codes
// a caller restricts it to), the other the favourite symbols, each cell in its own
// font. The grid selects by mouse and keys, shows the selection enlarged in a
// magnifier while it moves, and reports every change to the window around it.
#include <QScrollBar>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qv {

class TCharMap;

// The name of the Unicode block holding the code; "Specials" when none does.
std::string UnicodeBlockOf(uint32_t Code);

// The magnifier: a frameless window over the selected cell showing its character
// large. It never takes the focus, and mouse input goes through it to the grid.
class TSymbolLargePreviewForm : public QWidget {
    Q_OBJECT
public:
    explicit TSymbolLargePreviewForm(QWidget* Owner = nullptr);
    uint32_t Code = 0;
    QFont CharFont;
    QString Hint;

protected:
    void paintEvent(QPaintEvent* Event) override;
};

// What a grid asks of the window it sits in.
class TCharMapOwner {
public:
    virtual ~TCharMapOwner() = default;
    virtual bool HexCodes() const = 0;
    // The grid whose selection the code field shows.
    virtual TCharMap* ActiveGrid() const = 0;
    virtual void SetActiveGrid(TCharMap* Grid) = 0;
    virtual void SetCodeText(const std::string& Text) = 0;
    virtual void FillSubsets(const std::vector<std::string>& Names) = 0;
    virtual void SelectSubset(const std::string& Name) = 0;
    virtual void UpdateHotKeyDisplay() = 0;
    virtual void RepaintGrids() = 0;
    virtual TSymbolLargePreviewForm* Magnifier() = 0;
};

// The code in the notation of the window: lower-case hexadecimal without prefix,
// or decimal.
std::string FormatSymbolCode(uint32_t Code, bool Hex);

class TCharMap : public QWidget {
    Q_OBJECT
public:
    TCharMap(QWidget* Parent, TCharMapOwner* Owner, bool PerCellFonts = false);
    ~TCharMap() override;

    TCharMapOwner* Owner;
    const bool PerCellFonts;            // the favourites grid
    std::vector<uint32_t> Characters;   // increasing for a font
    std::vector<std::string> CellFonts; // favourites grid: the font of each cell
    std::vector<uint32_t> RestrictTo;   // when not empty, shown instead of the font's characters
    std::string FontName;
    QFont GridFont, MagnifierFont;
    int32_t TextHeight = 0;
    int32_t Columns = 16;
    int32_t VisibleRows = 5;
    int32_t Rows = 5;
    int32_t TopRow = 0;
    int32_t CellWidth = 30, CellHeight = 32;
    uint32_t SelectedCode = 0;
    int32_t SelectedIndex = 0;
    std::string SelectedFont;
    bool MagnifierShown = false;
    bool UnicodeMap = false;
    bool Dragging = false;
    int64_t LastPressTime = 0;
    QScrollBar* ScrollBar;
    std::vector<std::string> Subsets;   // as last given to the window
    std::function<void()> OnDblClick;

    void ArrangeSize();
    // Recreates the fonts; the character grid also reloads its characters and
    // subsets and reselects its code (or the first character).
    void SetFont(const std::string& Name);
    void UpdateScrollRange();
    // RowHint: an index whose row is to be shown, -1 for none.
    void SelectChar(uint32_t Code, const std::string& Font, int32_t RowHint, bool Magnify);
    // Index of the cell under a point (client coordinates); -1 for none.
    int32_t CellAt(QPoint Point, bool Nearest) const;
    // The first character of a subset (-1 when none belongs to it).
    int32_t FirstIndexOfSubset(const std::string& Name) const;
    // Favourites grid: appends a favourite unless it is there (its index either way).
    int32_t AddFavorite(uint32_t Code, const std::string& Font);
    void DeleteAt(int32_t Index);
    bool IsEmpty() const { return Characters.empty(); }
    bool HasCode(uint32_t Code) const;
    // The font of the selection: the favourite's own, or the grid's.
    std::string SelectionFont() const { return PerCellFonts ? SelectedFont : FontName; }
    // The main window's 150 ms timer while the left button is held: scrolls by one
    // row towards the cursor when it is above or below the grid.
    void AutoScroll(QPoint CursorInGrid);
    void HideMagnifier();
    QRect CellRect(int32_t Index) const;

protected:
    void paintEvent(QPaintEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void focusInEvent(QFocusEvent* Event) override;
    void focusOutEvent(QFocusEvent* Event) override;
    bool event(QEvent* Event) override;

private:
    bool FScrolling = false;
    void ScrollBarMoved(int Position);
    void SelectIndex(int32_t Index, bool Magnify);
    void EndDrag();
    void ShowMagnifier();
    QFont FontForCell(int32_t Index, bool Magnifier) const;
};

} // namespace qv
