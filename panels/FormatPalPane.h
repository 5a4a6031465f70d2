#pragma once
// The Format Palette pane (pane 9 of the Control Board): the label "Formats:",
// the owner-drawn list of the palette's entries, "Popup descriptions" and the
// two buttons that move the highlighted entry. What it runs lives in
// TFormatPalManager (panels/FormatPalManager.h).
#include "panels/ListPaneRefresh.h"

#include <QWidget>

#include <cstdint>

class QCheckBox;
class QLabel;
class QListWidget;
class QPainter;
class QRect;
class QToolButton;

namespace qv {

class TListBoxEx;

// Draws entry Index (a style index of the palette) into Rect, or with no
// painter only measures it: Width receives the sample's width plus 10.
void DrawFormatPaletteEntry(int32_t Index, QPainter* Painter, int& Width, int Inset, bool ShowHotKey, bool BrushMark,
                            bool Selected, const QRect& Rect);

class TFormatPalPane : public QWidget, public TListPaneView {
    Q_OBJECT
public:
    explicit TFormatPalPane(QWidget* Owner);
    ~TFormatPalPane() override;

    QLabel* FormatsLbl;
    TListBoxEx* FormatLstBx;
    QCheckBox* PopupChk;
    QToolButton* UpBtn;
    QToolButton* DownBtn;

    void Rebuild();
    void ItemClicked(int Row);
    void ItemDoubleClicked();
    QString ItemHint(int Row) const;

    // TListPaneView
    const std::vector<TListPaneItem>& PaneItems() const override { return FItems; }
    void SetPaneItems(const std::vector<TListPaneItem>& Items, bool) override { FItems = Items; }
    int ItemIndex() const override;
    void SetItemIndex(int Index) override;
    int TopRow() const override;
    void SetTopRow(int Row) override;
    int VisibleRows() const override;
    bool PaneEnabled() const override { return isEnabled(); }
    void SetPaneEnabled(bool Enabled) override { setEnabled(Enabled); }
    void Reload() override { Rebuild(); }
    void Repaint() override;

protected:
    void resizeEvent(QResizeEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    std::vector<TListPaneItem> FItems;
    bool FRebuilding = false;
    void LayoutControls();
};

// Registers pane 9 with the Control Board.
void RegisterFormatPalettePane();

} // namespace qv
