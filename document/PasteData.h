#pragma once
// The records that describe one paste, what reading its source learnt, and the
// data of the shape-formatting edit; and the picture-file services that inserting
// pictures and pasting share.
#include "document/Doc.h"
#include "document/Shape.h"
#include "foundation/Memory.h"
#include "platform/Clipboard.h"
#include "platform/Dib.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qv {

// Picture kinds of picture files and the flags of a picture load.
enum TPictureFileKind : uint8_t {
    pfkBmp = 0, pfkEmf = 1, pfkWmf = 2, pfkJpeg = 3, pfkGif = 4, pfkPng = 5, pfkRecognise = 6, pfkRecognise2 = 7,
    pfkNotPicture = 255
};
constexpr int32_t pcfNoMessages = 1, pcfLinked = 2, pcfNoLockAspect = 4;
// The picture kind of a file by its extension (bmp, emf, wmf, jpg/jpeg, gif, png);
// pfkNotPicture for any other.
uint8_t PictureKindOfExtension(const std::string& Path);
// Loads the picture file into the shape's graphic (the order of attempts of the
// picture kinds); true when loaded.
bool LoadPicture(TShape& Shape, uint8_t Kind, const std::string& Path, int32_t Flags);
bool LoadPictureAs(TShape& Shape, uint8_t Kind, const std::string& Path, int32_t Flags);
// Gives the shape a PNG graphic of the bitmap (a palette PNG when it has at most
// 256 colours) and its natural size; false when the bitmap is empty.
bool SetPictureFromBitmap(TShape& Shape, TDib Bitmap);
// Scales the shape down (never up) so that it fits Width x Height twips.
void FitPictureToArea(TShape& Shape, int32_t Width, int32_t Height);

// The paste commands.
enum TPasteCommand : int32_t {
    pcPaste = 3360, pcPasteAsEnvironment = 3380, pcPasteAsNewRows = 3381, pcPasteAsNewColumns = 3382,
    pcPasteCells = 3383, pcPasteAsCellContents = 3384, pcPasteIntoSelectedCells = 3390,
    pcPasteTextIntoCells = 3391, pcPasteIntoEachRange = 3392, pcPasteColumnBlock = 3399
};

// The description of one paste.
struct TPasteData {
    uint8_t Kind = 0;       // 0 clipboard or dropped data, 1 file, 2 native buffer, 3 one character
    uint8_t Flags = 0;      // 1 a drop, 2 the content is not whole words
    int32_t Command = pcPaste;
    int32_t Format = 0;     // clipboard format to use; 0 = choose
    std::string Path;       // kind 1
    int32_t DocFormat = 7;  // kind 1: document format id, 7 = detect
    TMemory Buffer;         // kind 2: RTF
    int32_t Char = 0;       // kind 3: UTF-16 unit or an 8-bit code
    std::string FontName;   // kind 3
    uint8_t CharIs8Bit = 0;
    // The dropped data object (kind 0 with Flags 1); nullptr: the clipboard.
    const TClipboardSource* DropSource = nullptr;
};

// What reading a paste source learnt about the content.
struct TPasteSourceInfo {
    bool Failed = false;
    bool SinglePicture = false;
    bool ContainsTables = false;
    bool ExactlyOneTable = false;
    int32_t WholePars = 0;
    int32_t FormatRead = 0;
    bool Plain = false;            // read as plain text
};

// Edit kind 85's data: the property sets of mode 0 (one per listed shape), the
// anchor paragraph and offset of modes 1 and 3, the posh value of mode 1, and the
// z-order command of mode 4.
struct TFormatShapesData {
    std::vector<TShapeProps> Props;
    int32_t AnchorPar = 0;
    int32_t AnchorOffset = 0;
    int32_t PosH = 0;
    uint8_t Command = 0;
    // Moves, resizes and anchor drags of the mouse (modes 1 to 3): with Props the
    // complete new property sets, one per shape, and the page rectangles the drag
    // left the shapes at (TShape::DragRect); AnchorPar < 0 keeps the anchors.
    std::vector<TRect> DragRects;
};

// The "HTML Format" text a paste is reading now (its "SourceURL:" header names
// the page it came from); null while no paste reads HTML.
const std::string* HtmlBeingPasted();

} // namespace qv
