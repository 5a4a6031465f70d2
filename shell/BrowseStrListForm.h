#pragma once
// The browse list popup: a small stay-on-top list of strings (the document's
// bookmark names) picked with the mouse or the keyboard, with incremental
// search and, for long lists, scroll buttons that repeat while held. The
// window remembers where the user was between two openings.
#include "platform/Types.h"

#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QTimer;

namespace qv {

// x of a point that asks for the window centred on the main window.
constexpr int32_t BrowseListCentred = int32_t(0x80000000u);

class TBrowseStrListForm : public QWidget {
    Q_OBJECT
public:
    TBrowseStrListForm(const std::vector<std::string>& Items, const TPoint& At, std::function<void(int32_t)> Picked);
    ~TBrowseStrListForm() override;

    std::vector<std::string> Items;
    std::function<void(int32_t)> OnPicked;
    int32_t RowHeight = 0;     // H
    int32_t TextWidth = 0;     // E
    int32_t Rows = 0;          // R, the visible rows
    int32_t Top = 0;
    int32_t Selected = 0;
    bool ScrollMode = false;
    QRect ListArea;
    QRect Buttons[6];          // first, page up, line up, line down, page down, last
    int32_t PressedButton = 6; // 6: none
    int32_t RepeatCount = 0;
    bool MouseDown = false;
    std::string SearchText;

    void SelectIndex(int32_t Index);
    // One scroll step of a button (0-5); moves the top row.
    void ScrollStep(int32_t Button);
    // The main window's tick: the auto-repeat of a held scroll button.
    void Tick();
    // Keys and characters as the window handles them.
    void HandleKey(int Key);
    void HandleChar(char16_t Char);
    // The mouse at a point of the window.
    void MouseDownAt(const QPoint& Point);
    void MouseUpAt(const QPoint& Point);
    void MouseMoveAt(const QPoint& Point);
    // Calls back with the selected index and closes.
    void Pick();

protected:
    void paintEvent(QPaintEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void focusOutEvent(QFocusEvent* Event) override;

private:
    QTimer* FTimer = nullptr;
    QPoint FMouse;
    int32_t RowAt(const QPoint& Point) const;
    int32_t ButtonAt(const QPoint& Point) const;
    void Remember();
};

// Shows the list at a screen point (BrowseListCentred: centred on the main
// window); nothing for an empty list. The window closes itself after calling back.
void ShowBrowseList(const std::vector<std::string>& Items, const TPoint& At, std::function<void(int32_t)> Picked);
// The open popup, if any.
TBrowseStrListForm* OpenBrowseList();
// Forgets the positions kept between openings.
void ResetBrowseListMemory();

} // namespace qv
