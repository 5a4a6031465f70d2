#pragma once
// The Paragraph Borders & Shading dialog and its Border Spacing dialog. The
// user chooses a width and a colour and clicks borders in a picture of two
// bordered paragraphs (drawn by the document's own layout), or uses the four
// group buttons; the picture's context menu copies and pastes borders.
#include "document/BorderSets.h"
#include "foundation/BaseForm.h"
#include "panels/BorderLogic.h"

#include <array>
#include <cstdint>

class QComboBox;
class QImage;
class QMenu;

namespace qv {

class TColorPalComboBox;
class TUpDownEdit;
class TBorderPicture;

class TBorderForm : public TStdDlgForm {
    Q_OBJECT
public:
    // Index 0x80000000: a mixed selection (every border unset).
    TBorderForm(int32_t BorderSet, int32_t Shading, bool AllowUndefined, QWidget* Owner = nullptr);

    QComboBox* BorderWidthCmbBx;
    TColorPalComboBox* BorderColorCmbBx;
    TBorderPicture* PaintBox;
    std::array<QPushButton*, 4> GroupBtns{};   // remove all, inside, outside, all
    QPushButton* SpaceBtn;
    TColorPalComboBox* ShadingCmbBox;
    QMenu* PictureMenu;

    const TBorderSet& Set() const { return FSet; }
    int32_t Shading() const;
    int32_t ChosenWidth() const;
    int32_t ChosenColor() const;
    int Hot() const { return FHot; }
    // The hot rectangles of the picture, in its pixels.
    const std::array<TRect, BorderSideCount>& HotRects() const { return FRects; }
    bool AllowUndefined() const { return FAllowUndefined; }
    // The picture as last drawn.
    const QImage& PictureImage() const;

    // The picture's mouse, as its handlers call them.
    void MouseMove(TPoint Point);
    void MouseDown();
    void Click();
    void GroupClick(int Button);
    void CopyBorder(bool All);
    void PasteBorder(bool All);
    void SpaceClick();
    // The picture and the hot rectangles made again for the working set.
    void Redraw();

private:
    TBorderSet FSet;
    bool FAllowUndefined;
    int FHot = 255;
    uint32_t FPressedAt = 0;
    std::array<TRect, BorderSideCount> FRects{};

    void Apply(uint8_t SetMask, uint8_t ClearMask, bool Paste);
    void ShowChoice(int32_t Width, int32_t Color);
};

class TBorderSpaceForm : public TStdDlgForm {
    Q_OBJECT
public:
    // Left, top, right, bottom in twips.
    TBorderSpaceForm(const std::array<int32_t, 4>& Distances, QWidget* Owner = nullptr);
    std::array<TUpDownEdit*, 4> Edits{};   // LEdt, TEdt, REdt, BEdt
    std::array<int32_t, 4> Result() const;
    void ButtonClick(QObject* Sender) override;
};

// True on OK when a border or the shading is set: then the index is that of the
// working set (when its borders are set) and the shading the chosen one.
bool RunBordersDialog(int32_t& BorderSet, int32_t& Shading, bool AllowUndefined);
// The outcome of OK on a form (what RunBordersDialog hands back).
bool BordersDialogResult(const TBorderForm& Form, int32_t& BorderSet, int32_t& Shading);
bool RunBorderSpaceDialog(std::array<int32_t, 4>& Distances);
// The nine border widths as a list box shows them: the name, then a bar as thick
// as the width; each item carries its width in twips.
void FillBorderWidthList(QComboBox* Box);

} // namespace qv
