#pragma once
// The command bar band: the strip of the main window that holds the 32
// category bars one after the other, scrolls them with two arrow buttons when
// they do not all fit, and stretches the Help bar to the end of a horizontal
// band. The placement is a plain computation (LayoutBandBars) so it can be
// checked without windows.
#include "commands/CommandBar.h"
#include "commands/CommandBarParts.h"

#include <array>
#include <cstdint>

class QToolBar;

namespace qv {

struct TBandLayoutInput {
    std::array<int, 32> Lengths{};   // a bar's length along the band
    uint32_t Visible = 0;
    int BandLength = 0;
    int Inset = 0;
    bool Vertical = false;
    int FirstShown = 0;
    int BringIntoView = -1;
    int ScrollButtonSize = 24;
};
struct TBandLayout {
    bool Scrolling = false;
    int FirstShown = 0;
    std::array<int, 32> Pos{};      // -1: hidden
    std::array<int, 32> Length{};   // the clamped length (bar 30 with its stretch)
    int Stretch = 0;                // what bar 30 grew by
    int Used = 0, Room = 0;
    bool ScrollBackEnabled = false, ScrollForwardEnabled = false;
    int ScrollBackPos = 0, ScrollForwardPos = 0;
};
TBandLayout LayoutBandBars(const TBandLayoutInput& In);

class TCommandBarBand : public TButtonHost {
public:
    explicit TCommandBarBand(QWidget* Parent);
    ~TCommandBarBand() override;
    std::array<TCommandBar*, 32> Bars{};
    uint32_t VisibleSet = 0;
    int FirstShown = 0;
    int BringIntoView = -1;
    bool Scrolling = false;
    uint8_t Alignment = 0;
    TBandLayout LastLayout;
    TCommandBarButton* ScrollBack = nullptr;
    TCommandBarButton* ScrollForward = nullptr;

    // Makes the 32 bars (once) and lays out each bar's buttons.
    void CreateBars();
    void LayoutBarButtons();
    void LayoutBars(bool Quick);
    void ScrollClick(TCommandBarButton& Button);
    void RepaintBand();
    void UpdateAllButtons();
    void CollapseOverflowBars();
    void RefreshBanner();
    bool CanAutoHide() const;
    bool DropDownCommand(int32_t Command);
    // The thickness the band needs across its axis.
    int Thickness() const;

protected:
    void paintEvent(QPaintEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;

private:
    std::string FBannerText;
};

TCommandBarBand* CommandBarBand();

} // namespace qv
