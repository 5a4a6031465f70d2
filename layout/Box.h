#pragma once
// Layout boxes and pages. The layout of a document is a list of pages, each the
// root of a tree of rectangular boxes: header and footer boxes, section bands,
// columns, story boxes, lines boxes, table and cell boxes. A box holds laid-out
// lines or child boxes. Boxes are made and recycled through per-kind free lists,
// and a page can save the state of its tree and go back to it, so layout can try
// a placement and take it back.
//
// Lengths are twips; every box has a twips rectangle relative to its parent's
// top-left corner and a pixel rectangle derived from it at the zoom.
#include "document/DocPos.h"
#include "document/Forward.h"
#include "platform/Types.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace qv {

struct TTableCell;

enum TBoxKind : uint8_t { bkBox = 0, bkCellBox = 1, bkTableBox = 2, bkPage = 3 };

enum TBoxFlag : uint32_t {
    bfSectionBand = 0x0001,
    bfColumn = 0x0002,
    bfStoryBox = 0x0004,
    bfLinesBox = 0x0008,
    bfTableBox = 0x0010,
    bfCellBox = 0x0020,
    bfCellStart = 0x0040,
    bfComplete = 0x0080,
    bfFirstRow = 0x0100,
    bfRowEnd = 0x0200,
    bfMergedAway = 0x0400,
    bfTableStarts = 0x0800,
    bfTableEnds = 0x1000,
    bfKeepShapes = 0x2000,
    bfFooter = 0x4000,
    bfRepeatedHeader = 0x8000,
    bfDropCap = 0x10000,
    // A table cell box whose row is finished on its page: its content no longer
    // changes, so page states neither save nor prune what it holds.
    bfSealed = 0x20000,
};

constexpr uint8_t NoStory = 255;
constexpr int32_t UnlimitedHeight = 0x7FFFFFFF;

// A set of story kinds 0-7 as bits; 0 passes every box.
using TStorySet = uint8_t;
inline constexpr TStorySet StoryBit(int Story) { return TStorySet(1u << Story); }

class TPage;
class TCellBox;
class TTableBox;

class TBox {
public:
    TBox(TBox* AParent, TDoc* ADoc);
    virtual ~TBox();
    TBox(const TBox&) = delete;
    TBox& operator=(const TBox&) = delete;

    std::vector<TBox*> Children;            // owned; given back with ReleaseBox
    TDoc* Doc = nullptr;
    uint32_t Flags = 0;
    uint8_t Kind = bkBox;
    uint8_t Story = NoStory;
    uint8_t HitDepthScratch = 0;
    uint8_t Column = 255;                   // in its band; 255 one column or a draft view
    TBox* Parent = nullptr;
    TPage* Page = nullptr;                  // the root page (nil in a page)
    std::unique_ptr<std::vector<TLine*>> Lines;   // a lines box's lines, top to bottom
    TRect Rect{};                           // twips, relative to the parent
    TRect PixelRect{};
    int32_t MaxHeight = UnlimitedHeight;
    TRect Insets{};                         // left, top, right, bottom twips
    TRect PixelInsets{};
    int16_t SeparatorHeight = 0;
    uint16_t BottomSlack = 0;
    int32_t Cursor = 0;                     // lines box: y of the next line; table box: shift below shapes
    int32_t HitDx = 0, HitDy = 0;
    int32_t Index = 0;
    uint64_t SealedAt = 0;                  // with bfSealed: the layout clock when it was sealed

    int32_t Width() const { return Rect.Right - Rect.Left; }
    int32_t Height() const { return Rect.Bottom - Rect.Top; }
    bool HasFlag(uint32_t F) const { return (Flags & F) != 0; }
    bool PassesStories(TStorySet Set) const { return Set == 0 || Story == NoStory || (Story < 8 && (Set & StoryBit(Story))); }

    // Adds a line at the end of the line list and points it back here.
    void AddLine(TLine* Line);
    void ReleaseChildren();

    TLine* FirstLine(TStorySet Set) const;
    TLine* LastLine(TStorySet Set) const;
    std::vector<TLine*> CollectLines(TStorySet Set) const;
    int32_t CountLines(TStorySet Set) const;
    bool IsEmpty() const;
    bool LinesWithin(TStorySet Set, const TDocRange& Range) const;
    bool HasAncestor(const TBox* Other) const;
    TBox* ColumnBox();
    const TBox* ColumnBox() const;
    TCellBox* EnclosingCellBox();
    TTableBox* EnclosingTableBox();
    bool InCellStart() const;
    TBox* StoryRoot();
    TBox* GetStoryBox(uint8_t StoryKind);
    bool IsAtColumnTop() const;
    bool IsCellSelected() const;
    TColor CellShading() const;
    int32_t TextWidth(const TPar& Par) const;

    // Coordinates
    TPoint ToAncestorTwips(TPoint P, const TBox* Ancestor) const;
    TPoint ToAncestorPixels(TPoint P, const TBox* Ancestor) const;
    TPoint ToViewPoint(TPoint P) const { return ToAncestorPixels(P, nullptr); }
    TPoint ToPagePoint(TPoint P) const;
    void UpdatePixelRects();

    // Stacking: heights are kept, tops reassigned.
    void StackTopDown();
    void StackStoryBoxes();
    void StackCentered();
    void StackBottomUp(bool MoveShapes);
    void AlignCellContent();

    // Asks the box to make Child taller by Need twips (growing itself and its
    // ancestors as needed). Granted gets what was given.
    bool GrowChild(TBox* Child, int32_t Need, bool Force, int32_t& Granted);

    // Hit test: the nearest box to a pixel point relative to this box.
    TBox* FindNearestBox(int32_t X, int32_t Y, TStorySet Set, bool AnyBox);
    int32_t HitDepth() const;
};

class TCellBox : public TBox {
public:
    TCellBox(TBox* AParent, TDoc* ADoc) : TBox(AParent, ADoc) { Kind = bkCellBox; }
    TDocRange CellRange{};
    TTableCell* Cell = nullptr;
    int32_t MergeRowId = 0;
    TTableRow* Row = nullptr;
    TDocRange RowRange{};
    // A cell covered by a vertical merge (bfMergedAway): the first paragraph of
    // the origin cell that is drawn over it; -1 for every other cell box.
    int32_t OriginPar = -1;

    // (left, right) of the cell in the row's coordinates; 0x3fffffff twice for a row end.
    void GetColumnEdges(int32_t& Left, int32_t& Right) const;
};

class TTableBox : public TBox {
public:
    TTableBox(TBox* AParent, TDoc* ADoc) : TBox(AParent, ADoc) { Kind = bkTableBox; }
    TRect TableRect{};
    TRect TablePixelRect{};
    TRect MoveHandleRect{};
    TRect ResizeHandleRect{};
    int32_t HeaderRowCount = 0;
    int32_t HeaderRowsHeight = 0;
    int32_t LastHeaderPar = 0;
    // Children before this index are sealed (SealTableBoxes): page states pass
    // over them without a look.
    size_t SealedPrefix = 0;
};

// Seals the box (bfSealed) at the current layout clock; a table box's sealed
// prefix grows over its leading sealed children.
void SealBox(TBox& Box);

// One saved box of a page state.
struct TBoxStateEntry {
    TBox* Box;
    int32_t LineCount;
    int32_t Bottom;
    int32_t Cursor;
};

struct TPageStateRecord {
    std::vector<TBoxStateEntry> Entries;
    uint64_t TakenAt = 0;                   // the layout clock when the state was taken
    int32_t NextFootnote = 0;
    int32_t NextEndnote = 0;
    TCompoundFragment* FootnoteCarry = nullptr;   // copies, released with the record
    TCompoundFragment* EndnoteCarry = nullptr;
    std::vector<TShape*> Shapes;
};

class TPage : public TBox {
public:
    explicit TPage(TDoc* ADoc);
    ~TPage() override;

    TSection* Section = nullptr;
    TField* HeaderField = nullptr;
    TField* FooterField = nullptr;
    TBox* HeaderBox = nullptr;
    TBox* FooterBox = nullptr;
    int32_t NextFootnote = 0;
    int32_t NextEndnote = 0;
    TCompoundFragment* FootnoteCarry = nullptr;   // owned (pool)
    TCompoundFragment* EndnoteCarry = nullptr;
    // The paragraph counts of the main text and the footnotes when the page was
    // laid out: the carries name note paragraphs by index.
    int32_t CarryMainPars = -1;
    int32_t CarryFootnotePars = -1;
    std::vector<TPageStateRecord*> StateStack;
    std::vector<TShape*> Shapes;                  // placed on the page, not owned
    std::vector<TShape*> DeferredShapes;
    std::vector<TRect> HeaderFooterShapeRects;
    // Twips cut from the page's top by the view arrangement (draft views, hidden
    // white space); its floating objects' rectangles are moved up by it.
    int32_t TopTrim = 0;

    TSection* GetSection() const;
    int32_t FirstLineOfPar(const TPar& Par) const;
    int32_t IndexOfLine(const TLine& Line) const;
    int32_t EffectiveTopMargin() const;
    int32_t EffectiveBottomMargin() const;

    void PushState();
    void RestoreState();
    void DropState();
    // Drops one record of the state stack wherever it stands (the others stay valid:
    // each record is a whole snapshot).
    void DropStateRecord(TPageStateRecord* Record);
    void ReleaseEditedHeaderFooter();
    // Lays the page's header or footer text (Field is the page's header or footer
    // field) out again into its box, for painting or editing on this page: a
    // header paragraph holds one set of lines and shows on many pages, so pagination
    // keeps only the box's size. A header stacks from its top, a footer from its
    // bottom; the pixel rectangles follow.
    void LayoutHeaderFooter(TField* Field);
    void ShapesToPageCoordinates();

    // The free carries and shapes of a page given back to its free list.
    void ClearForReuse();
};

// Makes a box of a kind (from its free list when it has one). Parent is the
// parent box for kinds 0-2 (nil allowed for a free-standing box); a page takes
// the document. The caller adds the box to its parent's children.
TBox* CreateBox(TBoxKind Kind, TBox* Parent, TDoc* Doc = nullptr);
TPage* CreatePage(TDoc* Doc);
// Gives a box and its subtree back (destroys it above the memory ceiling).
void ReleaseBox(TBox* Box);
// Frees the free lists (at shut-down and in tests).
void FreeBoxPools();
int32_t FreeBoxCount(TBoxKind Kind);

} // namespace qv
