#pragma once
// The record logic of the Picture dialog: the shapes being edited with one
// working copy of the properties each, the values they share (a value that
// differs between shapes is unset), and each change of a control applied to
// every copy in turn. The dialog only shows these values and forwards changes.
#include "document/Shape.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace qv {

// A value on which the shapes differ.
constexpr int32_t ShpMixed = ShapePropUnset;
// The smallest scale, percent.
constexpr int32_t ShpMinScale = 5;

// The seven wrapping styles in the order of their pictures.
struct TShpWrapStyle {
    const char* Label;
    int32_t WrapKind;
    bool Behind;   // fBehindDocument set, else removed
};
extern const std::array<TShpWrapStyle, 7> ShpWrapStyles;

// A position reference list item: its text and the reference number it stores.
struct TShpRelItem {
    const char* Text;
    int32_t Number;
};
extern const std::array<TShpRelItem, 7> ShpHorRelItems;
// Vertical references; "Paragraph" (2) only in the absolute list.
extern const std::array<TShpRelItem, 7> ShpVerRelItems;

struct TShpMerged {
    int32_t WrapKind = ShpMixed;
    int32_t WrapSide = ShpMixed;
    int32_t Behind = ShpMixed;
    // Wrap distances in twips.
    int32_t DistLeft = ShpMixed, DistTop = ShpMixed, DistRight = ShpMixed, DistBottom = ShpMixed;
    int32_t PosH = ShpMixed, PosRelH = ShpMixed, PosV = ShpMixed, PosRelV = ShpMixed;
    int32_t Left = ShpMixed, Top = ShpMixed;   // the rectangle's corner (floating)
    int32_t Width = ShpMixed, Height = ShpMixed;   // shown size, twips
    int32_t ScaleX = ShpMixed, ScaleY = ShpMixed;   // percent
    int32_t Lock = ShpMixed;                        // 0 or 1
    uint8_t Zoom = 255;                              // over the inline shapes; 255 mixed or none
    bool AnyInline = false;
    bool AllInline = true;
    int32_t MaxNaturalWidth = 0, MaxNaturalHeight = 0;
    // The index of the selected wrap picture, -1 when the shapes differ.
    int32_t WrapPicture() const;
};

class TShpFormatData {
public:
    TShpFormatData(const std::vector<TShape*>& Shapes, std::vector<TShapeProps>& Props);

    const std::vector<TShape*>& Shapes;
    std::vector<TShapeProps>& Props;
    std::vector<double> Aspect;   // width / height per shape

    void ComputeAspectRatios();
    TShpMerged Merge() const;

    // The changes of the controls.
    void SetWrapStyle(int32_t Index);
    void SetWrapSide(int32_t Side);
    void SetDistance(int32_t PropId, int32_t Twips);
    // The alignment button: posh (posv) 1 with reference 0 unless already aligned.
    void ChooseAlignment(bool Vertical);
    void SetAlignment(bool Vertical, int32_t Index);      // posh = Index + 1
    void SetAlignRelation(bool Vertical, int32_t Number); // posrelh / posrelv
    // The absolute button (Number -1: column, or paragraph vertically) and the
    // absolute reference list: the picture stays where it is on the page.
    void ChooseAbsolute(bool Vertical, int32_t Number);
    void SetAbsolutePosition(bool Vertical, int32_t Twips);
    void SetWidth(int32_t Twips);
    void SetHeight(int32_t Twips);
    void SetScaleX(int32_t Percent);
    void SetScaleY(int32_t Percent);
    void SetLock(bool Locked);
    void SetZoomToPage(bool On);

private:
    bool Floating(size_t I) const { return Props[I].WrapKind != 0; }
    bool Locked(size_t I) const { return Props[I].GetProp(spLockAspectRatio) > 0; }
    void WidthOf(size_t I, int32_t Twips);
    void HeightOf(size_t I, int32_t Twips);
    // With the aspect locked, one scale of an inline shape follows the other.
    void FollowScaleY(size_t I);
    void FollowScaleX(size_t I);
};

// A floating shape's rectangle, or its natural size at its scale from (0, 0)
// when it has none.
TRect ShpRectOf(const TShapeProps& Props);

// The information block: formats, file size and pixel size of the pictures,
// lines separated by "\r".
std::string ShpPictureInfo(const std::vector<TShape*>& Shapes);

} // namespace qv
