#pragma once
// The text of a hyperlink list box: a UTF-16 string in which characters below 32
// are codes (links, check and expand boxes, bold, colours, indents, rules, small
// pictures, colour swatches, line ends). This unit lays such a text out into
// lines for a width, finds its links, and hit-tests a line; the painted control
// (THyperBox) and the tree view built on it use it. Positions are 0-based
// offsets into the text.
//
//   code 1 ... 1    a link: 1, target 2 id[:sub] 3, optional data 4 text 4, shown text, 1
//   code 5 ... 5    an inactive link (never hot, pressed or clicked), same form
//   6 / 7 / 11      expanded box, collapsed box, empty space of a box's width
//   8 / 9           check box, unchecked / ticked
//   12              bold on/off           13  end of line
//   14 n 14         text colour n (empty: the default)
//   15              text colour toggles between the alternate and the default colour
//   16 n 16         background n (empty: the default): this line's when no content
//                   came before it on the line, else from the next line on
//   17              a rule, on a line of its own
//   18 n 18         picture n of the small-icon strip
//   19 n 19         colour swatch of colour n
//   20 / 21 / 22    first indent, second indent, centring on/off
//   32 / 160        blank (a break opportunity) / no-break space
#include "platform/Types.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qv {

enum THyperCode : char16_t {
    hcLink = 1, hcTargetStart = 2, hcTargetEnd = 3, hcData = 4, hcInactiveLink = 5,
    hcExpanded = 6, hcCollapsed = 7, hcUncheckedBox = 8, hcCheckedBox = 9, hcBoxSpace = 11,
    hcBold = 12, hcLineEnd = 13, hcTextColor = 14, hcAltColor = 15, hcBackground = 16, hcRule = 17,
    hcPicture = 18, hcSwatch = 19, hcFirstIndent = 20, hcSecondIndent = 21, hcCentre = 22,
    hcNoBreakSpace = 160
};

// Link texts: code 1, code 2, the id, code 3, the text, code 1 (with ":" and the
// sub-id after the id for the second form).
WideString MakeHyperLink(int32_t Id, const WideString& Text);
WideString MakeHyperLink2(int32_t Id, int32_t SubId, const WideString& Text);
// A colour or background code with its value (TColor as a decimal number).
WideString HyperColorCode(char16_t Code, TColor Color);

// The running format while laying out and painting.
struct THyperFormat {
    bool Bold = false;
    bool FirstIndent = false;
    bool SecondIndent = false;
    bool Centred = false;
    TColor TextColor = 0;
    TColor Background = 0;
    friend bool operator==(const THyperFormat&, const THyperFormat&) = default;
};

// Pixel sizes of the box, for the screen in use.
struct THyperMetrics {
    int32_t ExpandBox = 9;       // made odd after scaling
    int32_t CheckBox = 13;
    int32_t LeftMargin = 8;
    int32_t FirstIndent = 12;
    int32_t SecondIndent = 22;   // not scaled
    int32_t BoxGap = 4;          // added to a box's width, scaled to the interface font
    int32_t CheckGap = 5;
    int32_t PictureWidth = 16;   // pictures and swatches, scaled to the screen
    int32_t TopMargin = 4;
    // Sizes for a screen of Dpi pixels per inch (96 gives the designed sizes).
    static THyperMetrics ForScreen(int32_t Dpi);
    int32_t IndentOf(const THyperFormat& Format) const {
        return (Format.FirstIndent ? FirstIndent : 0) + (Format.SecondIndent ? SecondIndent : 0);
    }
};

class THyperMeasurer {
public:
    virtual ~THyperMeasurer() = default;
    virtual int32_t CharWidth(char16_t Char, bool Bold) = 0;
};

struct THyperBoxLine {
    int32_t Start = 0;
    int32_t Length = 0;                // characters, codes included
    std::vector<int32_t> Widths;       // per character; 0 for codes
    int32_t Width = 0;                 // x extent, starting at the line's indent
    THyperFormat StartFormat;          // bold, indents, centring, colours at the start
    TColor Background = 0;
    bool IsRule = false;
};

struct THyperBoxHLink {
    bool Inactive = false;
    int32_t Start = 0;     // position of the opening code
    int32_t End = 0;       // position of the closing code
    int32_t Id = 0;
    int32_t SubId = 0;
    std::string Data;      // UTF-8
    bool Contains(int32_t Position) const { return Position >= Start && Position <= End; }
};

// Lays the text out for Width (the box's width less its margins). A line always
// takes at least one character, however narrow the width.
std::vector<THyperBoxLine> LayoutHyperLines(const WideString& Text, int32_t Width, const THyperMetrics& Metrics,
                                            THyperMeasurer& Measurer, TColor TextColor, TColor Background,
                                            TColor AltColor);
std::vector<THyperBoxHLink> CollectHyperLinks(const WideString& Text);
// The link holding a position; -1 when none (inactive links count as none when
// SkipInactive).
int FindHyperLink(const std::vector<THyperBoxHLink>& Links, int32_t Position, bool SkipInactive);
// Where a line's first character starts: its indent, and half the free width when centred.
int32_t HyperLineStartX(const THyperBoxLine& Line, const THyperMetrics& Metrics, int32_t LayoutWidth);
// The text position under x (relative to the line's left edge, margin excluded);
// -1 outside the line's characters.
int32_t HyperLineCharAt(const THyperBoxLine& Line, const THyperMetrics& Metrics, int32_t LayoutWidth, int32_t X);
// The widest line.
int32_t MaxHyperLineWidth(const std::vector<THyperBoxLine>& Lines);

} // namespace qv
