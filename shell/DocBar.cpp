// The Document Bar window: its buttons, mouse, dragging, icons, the drop
// target and painting.
#include "shell/DocBar.h"

#include "commands/CommandBarBand.h"
#include "commands/DragCursors.h"
#include "commands/ToolbarImages.h"
#include "commands/ToolbarManager.h"
#include "commands/ToolbarSettings.h"
#include "document/Doc.h"
#include "foundation/Options.h"
#include "platform/Screen.h"
#include "foundation/PersonalizeControlsW.h"
#include "shell/DocDisp.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QHelpEvent>
#include <QMimeData>
#include <QMimeDatabase>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <QStyle>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

namespace qv {

namespace {

// Not an owner: SetMainDocBar stores the pointer and the bar's destructor clears it, so MainDocBar
// can return null before the bar is set and after it is gone.
TDocBar* TheDocBar = nullptr;

// The pointer must move more than this on one axis before a press turns into a drag. A move of
// exactly 4 pixels still ends as a click.
constexpr int32_t DbDragThreshold = 4;
constexpr int32_t DbFarAway = 10;

// TRect's Right and Bottom lie just outside the area, while QRect::right() and bottom() are the
// last pixel inside. A TRect from 0 to 100 gives right() == 99, which is why some code below adds
// 1 to it.
QRect DbRect(const TRect& R) { return QRect(R.Left, R.Top, R.Right - R.Left, R.Bottom - R.Top); }

// Splits at '/' alone; a path without one comes back whole.
std::string DbFileName(const std::string& Path) {
    const size_t Slash = Path.find_last_of('/');
    return Slash == std::string::npos ? Path : Path.substr(Slash + 1);
}

// The result keeps its dot and is in lower case: "a/Report.TXT" gives ".txt" and "x.tar.gz" gives
// ".gz". A name that merely starts with a dot, such as ".profile", counts as having no extension.
std::string DbExtension(const std::string& Path) {
    const std::string Name = DbFileName(Path);
    const size_t Dot = Name.find_last_of('.');
    if (Dot == std::string::npos || Dot == 0) return std::string();
    std::string Ext = Name.substr(Dot);
    // The cast matters: std::tolower is undefined for the negative values that a plain char can
    // hold for non-ASCII bytes.
    for (char& C : Ext) C = char(std::tolower(static_cast<unsigned char>(C)));
    return Ext;
}

// The band's bar that holds an embedded Document Bar.
TCommandBar* DbBandBar() {
    // Null when there is no band, so callers must test the result.
    TCommandBarBand* Band = CommandBarBand();
    return Band ? Band->Bars[size_t(BarDocumentBar)] : nullptr;
}

QColor DbBarBackground() {
    // The colour carries red in its lowest byte and blue in its third, the reverse of the usual
    // RRGGBB order: 0x0000FF is pure red.
    const TColor C = BarBackgroundColor();
    return QColor(int(C & 0xFF), int((C >> 8) & 0xFF), int((C >> 16) & 0xFF));
}

// Captions are turned on a side bar unless horizontal captions are set. Layout, close button and
// painting all ask here, so that they agree on the direction.
bool DbRotated(uint8_t Align, bool HorizontalCaptions) {
    return (Align == dbaLeft || Align == dbaRight) && !HorizontalCaptions;
}


} // namespace

TDocBarHooks& DocBarHooks() {
    // One shared set, built at the first call. A hook may be unset, so it has to be tested before
    // it is called.
    static TDocBarHooks Hooks;
    return Hooks;
}

TDocBar* MainDocBar() { return TheDocBar; }
void SetMainDocBar(TDocBar* Bar) { TheDocBar = Bar; }

// ---- Buttons -------------------------------------------------------------------

void TDocBarButton::FitCaption(int32_t Width, bool Force) {
    // Measuring is skipped while the width stays the same. A caller that changes something other
    // than the width must pass Force, or the old shortened caption stays.
    if (!Force && Width == FittedWidth) return;
    FittedWidth = Width;
    // The bar's own font is measured because paintEvent draws with that font; another one would
    // cut captions at the wrong place.
    const QFontMetrics Metrics(Bar ? Bar->font() : QApplication::font());
    ShownCaption = FitDocBarCaption(FullCaption, Width, [&Metrics](const std::string& Text) {
        return Metrics.horizontalAdvance(QString::fromStdString(Text));
    });
}

void TDocBarButton::RefreshIcon() {
    if (!Bar) return;
    Icon = Bar->IconForPath(Path);
    // The width has not changed here, so without Force this call would return at once.
    FitCaption(FittedWidth, true);
    Bar->update();
}

QIcon TDocBar::IconForPath(const std::string& Path) {
    // One icon per extension; no file is made to ask for it.
    const std::string Ext = DbExtension(Path);
    // The key is the lower-case extension, so "A.TXT" and "b.txt" share one entry, and names
    // without an extension share the empty key.
    auto It = FIconCache.find(Ext);
    if (It != FIconCache.end()) return It->second;
    static const QMimeDatabase Mime;
    // MatchExtension goes by the name alone and does not read the file, so this works for
    // documents that are not on disk.
    const QMimeType Type = Mime.mimeTypeForFile(QString::fromStdString(DbFileName(Path)), QMimeDatabase::MatchExtension);
    // An icon theme may lack the exact type, so the search widens step by step: the type's icon,
    // its generic icon, the plain text icon, and last the icon built into the widget style.
    QIcon Icon = QIcon::fromTheme(Type.iconName());
    if (Icon.isNull()) Icon = QIcon::fromTheme(Type.genericIconName());
    if (Icon.isNull()) Icon = QIcon::fromTheme("text-x-generic");
    if (Icon.isNull()) Icon = QApplication::style()->standardIcon(QStyle::SP_FileIcon);
    FIconCache.emplace(Ext, Icon);
    return Icon;
}

// ---- The bar -------------------------------------------------------------------

TDocBar::TDocBar(QWidget* Parent) : QWidget(Parent), FHome(Parent) {
    setObjectName("DocBar");
    // Without tracking, Qt sends move events just while a button is held, and the hover look,
    // close button and sizing cursor would not follow the mouse.
    setMouseTracking(true);
    setAcceptDrops(true);
    // Qt no longer clears the background with this set, so paintEvent has to fill the whole
    // rectangle before it draws anything else.
    setAttribute(Qt::WA_OpaquePaintEvent);
    hide();
    ApplySettings();
}

// Makes the part that stands in the band's overflow bar. It keeps a pointer to the first part,
// reads the host from it and passes Rebuild on to it, so the first part must outlive it; the
// destructor sees to that.
TDocBar::TDocBar(QWidget* Parent, TDocBar& FirstPart) : QWidget(Parent), FFirstPart(&FirstPart) {
    setObjectName("DocBarSecondPart");
    setMouseTracking(true);
    setAcceptDrops(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    hide();
    ApplySettings();
}

TDocBar::~TDocBar() {
    if (TheDocBar == this) TheDocBar = nullptr;
    // A pending activation is called off, as the hook would otherwise still wait on behalf of a
    // bar that is gone. Passing null is how the drag code stops it as well.
    if (FDropDoc && DocBarHooks().StartDropActivation) DocBarHooks().StartDropActivation(nullptr);
    // The second part is a child of the overflow bar, not of this widget, so Qt would not delete
    // it together with this bar.
    delete FSecondPart.data();
}

void TDocBar::ApplySettings() {
    // Copies the options into the bar without laying anything out. A changed option therefore
    // shows after Rebuild, which calls this first. Alignment and rows are limited here, so later
    // code can rely on 1 to 5 rows.
    const uint16_t Flags = Options.View.Flags;
    FAlign = uint8_t(std::min<int>(Options.View.DocBarAlign, 4));
    FRows = std::clamp<int32_t>(Options.View.DocBarRows, 1, 5);
    FKeepExtension = (Flags & 0x80) != 0;
    FOnlyWithSeveral = (Flags & 0x100) != 0;
    FSorted = (Flags & 0x400) != 0;
    FHorizontalCaptions = (Flags & 0x800) != 0;
}

// Gathers the bar's present state for the layout and drop functions, which work on this input
// alone. The embedded fields are filled just for a bar in the band; LayoutButtons sets
// ScrollToActive itself.
TDocBarLayoutInput TDocBar::LayoutInput() const {
    TDocBarLayoutInput In;
    In.Align = FAlign;
    In.HorizontalCaptions = FHorizontalCaptions;
    In.Width = width();
    In.Height = height();
    In.Rows = FRows;
    In.Count = int32_t(FButtons.size());
    In.FirstShown = FFirstShown;
    In.Active = FActiveIndex;
    if (FAlign == dbaEmbedded) {
        const TToolbarMetrics& T = CurrentToolbarMetrics();
        // The second part has no host of its own, so the band's direction is read through the
        // first part.
        const TDocBar& First = FFirstPart ? *FFirstPart : *this;
        const auto* Host = static_cast<const TCommandBar*>(First.FHost.data());
        In.PerRow = FPerRow;
        In.Gap = T.Gap;
        In.ButtonSize = T.ButtonSize;
        In.VerticalBand = Host && Host->VerticalBand;
        In.SecondPart = FFirstPart != nullptr;
    }
    return In;
}

// Appends a button, so the calling order sets the positions: a button's index plus FDocOffset is
// its document's index. The returned pointer survives growth of the vector, because the vector
// holds unique_ptrs, but not the removal of the button.
TDocBarButton* TDocBar::AddDocButton(TDoc* Doc) {
    auto B = std::make_unique<TDocBarButton>();
    B->Bar = this;
    B->Doc = Doc;
    B->Owner = this;
    // With VizoBank set the path and the hint stay empty; the caption and the icon are still taken
    // from DocFileName.
    B->Path = Doc->FileState.VizoBank ? std::string() : Doc->DocFileName;
    B->Hint = B->Path;
    std::string Name = DbFileName(Doc->DocFileName);
    if (!FKeepExtension) {
        // Just the last extension goes: "x.tar.gz" becomes "x.tar". A name with its single dot in
        // front, like ".profile", stays whole, as it would otherwise become empty.
        const size_t Dot = Name.find_last_of('.');
        if (Dot != std::string::npos && Dot > 0) Name.erase(Dot);
    }
    B->FullCaption = Name;
    B->Icon = IconForPath(B->Path.empty() ? Doc->DocFileName : B->Path);
    FButtons.push_back(std::move(B));
    return FButtons.back().get();
}

// Fills the first part with as many documents as fit and hands the rest to the second part.
// Rebuild must have emptied both parts before, since buttons are only added here.
void TDocBar::RebuildEmbedded(const std::vector<TDoc*>& Docs, TDoc* Active) {
    TCommandBar* Host = DbBandBar();
    if (!Host) return;   // no band: the bar has no place to stand
    // The event filter has to move along with the host, because eventFilter uses it to follow the
    // host's size.
    if (FHost != Host) {
        if (FHost) FHost->removeEventFilter(this);
        FHost = Host;
        Host->installEventFilter(this);
    }
    // Qt hides a widget whose parent is set, so this is done just when the parent really differs.
    if (parentWidget() != Host) setParent(Host);
    // While docked, LayoutButtons fixes the height or the width. Those limits must be lifted
    // first, or setGeometry would be held to the old size.
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    setGeometry(3, 3, std::max(0, Host->width() - 6), std::max(0, Host->height() - 6));
    // Whole buttons that fit in the width, at least one: a width of 500 with a unit of 120 gives
    // 4. The second part starts from this number too.
    FPerRow = std::max(1, width() / std::max(1, DocBarMetrics().EmbeddedUnit));
    int Rows = 1;
    if (ToolbarManagerExists()) {
        const TToolbarSettings& S = ToolbarManager().ActiveSettings();
        Rows = Host->VerticalBand ? S.VerticalBarRows(BarDocumentBar) : std::clamp<int>(S.CommandRows, 1, 5);
    }
    FEmbeddedRows = std::max(1, Rows);
    FDocOffset = 0;
    // With 2 rows of 4 and 11 documents, 8 get a button here and the last 3 go to the second part,
    // which starts at document 8.
    const size_t Count = std::min(size_t(FEmbeddedRows) * size_t(FPerRow), Docs.size());
    for (size_t I = 0; I < Count; ++I) {
        if (Docs[I] == Active) FActiveIndex = int32_t(I);
        AddDocButton(Docs[I]);
    }
    LayoutButtons(true);
    TCommandBar* Over = Host->OverflowBar();
    if (Count == Docs.size()) {
        if (FSecondPart) FSecondPart->hide();
        if (Over) Over->setFixedHeight(0);
    } else if (Over) {
        // Made at the first overflow and then kept; when everything fits again it is merely hidden
        // and the overflow bar shrinks to no height.
        if (!FSecondPart) FSecondPart = new TDocBar(Over, *this);
        FSecondPart->FillSecondPart(Docs, Active, int32_t(Count));
    }
    // The overflow bar may have just changed its height, so an expanded band has to place its bars
    // again.
    if (Host->Expanded && CommandBarBand()) CommandBarBand()->LayoutBars(false);
}

// Needs the first part's host, width and FPerRow, so it runs after those are set. RebuildEmbedded
// calls it only with documents left over, so Remaining is at least 1.
void TDocBar::FillSecondPart(const std::vector<TDoc*>& Docs, TDoc* Active, int32_t From) {
    TDocBar& First = *FFirstPart;
    auto* Host = static_cast<TCommandBar*>(First.FHost.data());
    TCommandBar* Over = Host ? Host->OverflowBar() : nullptr;
    if (!Over) return;
    // This part holds its own copies of the settings, and Rebuild refreshes those of the first
    // part alone.
    ApplySettings();
    const bool Vertical = Host->VerticalBand;
    const TToolbarMetrics& T = CurrentToolbarMetrics();
    const int32_t Step = std::max(1, T.Gap + T.ButtonSize);
    const TScreenInfo Screen = GetScreenInfo();
    // Rows may take up half the screen's height, but no more than 15. A height of 1080 and a step
    // of 30 would allow 18, so 15 is used.
    const int32_t MaxRows = std::max(1, std::min(15, Screen.Height / 2 / Step));
    const int32_t Remaining = int32_t(Docs.size()) - From;
    int32_t PerRow = First.FPerRow, Width = First.width();
    // A vertical band's overflow window widens while it would be long and narrow.
    while (Vertical && Remaining >= 2 * std::min(Remaining, PerRow * MaxRows) && Width * 2 < Screen.Width / 3) {
        // Doubles while the documents would fill the space at least twice. With 70 left, 15 rows
        // and 1 per row, it goes to 2 (70 >= 30) and to 4 (70 >= 60), then stops because 4 per row
        // hold 60. The width limit may stop it earlier.
        PerRow *= 2;
        Width *= 2;
    }
    FPerRow = PerRow;
    FDocOffset = From;
    // Rounded up, so a last row that is partly filled counts: 9 documents at 4 per row need 3
    // rows.
    const int32_t Rows = std::min(MaxRows, (Remaining + PerRow - 1) / PerRow);
    const int32_t Count = std::min(Remaining, Rows * PerRow);
    for (int32_t I = 0; I < Count; ++I) {
        // FActiveIndex counts within this part, not in the whole document list; it stays -1 when
        // the active document is elsewhere.
        if (Docs[size_t(From + I)] == Active) FActiveIndex = I;
        AddDocButton(Docs[size_t(From + I)]);
    }
    const bool More = From + Count < int32_t(Docs.size());
    if (!FMore) {
        // Made once, then shown or hidden as needed. It stays outside FButtons and gets no Doc,
        // which is how PaintButton knows it; its Tag is the command that a click runs.
        FMore = std::make_unique<TDocBarButton>();
        FMore->Bar = this;
        FMore->Owner = this;
        FMore->FullCaption = FMore->ShownCaption = "More...";
        FMore->Tag = 90100;
    }
    FMore->Visible = More;
    // The "More..." button takes a row of its own. In a horizontal band, 3 rows plus that one at a
    // step of 30 give 4 * 30 - 2 = 118.
    const int32_t Height = (Rows + (More ? 1 : 0)) * Step + (Vertical ? T.Gap - 2 : 0) - 2;
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    setGeometry(3, Vertical ? 3 : 0, Width, std::max(0, Height));
    LayoutButtons(true);
    const bool Banners = ToolbarManagerExists() && ToolbarManager().ActiveSettings().Banners;
    // The extra 6 is the 3 pixel margin on both sides of the part, matching the x position of 3
    // set above.
    Over->setFixedSize(Width + 6, (Vertical ? 3 : 0) + std::max(0, Height) + 2 + (Banners ? 0 : 1));
    show();
    update();
}

// Builds all buttons anew from the document list. Called on either part, it starts at the first
// one, since that part decides how the documents are shared out.
void TDocBar::Rebuild() {
    if (FFirstPart) {
        FFirstPart->Rebuild();
        return;
    }
    ApplySettings();
    const TDocBarHooks& H = DocBarHooks();
    // Sorting has to come before the list is fetched below, or the buttons would show the old
    // order.
    if (FSorted && H.SortDocuments) H.SortDocuments();
    setUpdatesEnabled(false);
    for (TDocBar* Part : {this, FSecondPart.data()}) {
        if (!Part) continue;
        // The hovered and the dragged button are plain pointers into FButtons, so both must be let
        // go before the buttons are destroyed.
        Part->SetHovered(nullptr);
        Part->EndDrag();
        Part->FButtons.clear();
        Part->FActiveIndex = -1;
        Part->FFirstShown = 0;
    }
    TDoc* Active = H.ActiveDocument ? H.ActiveDocument() : nullptr;
    const std::vector<TDoc*> Docs = H.Documents ? H.Documents() : std::vector<TDoc*>();
    if (FAlign == dbaEmbedded) {
        RebuildEmbedded(Docs, Active);
    } else {
        // Docked: back in the frame, and the band's overflow part is empty.
        if (FHost) {
            // Without this the former host would go on sending its resize events to a bar that no
            // longer stands in it.
            FHost->removeEventFilter(this);
            if (TCommandBar* Over = static_cast<TCommandBar*>(FHost.data())->OverflowBar()) Over->setFixedHeight(0);
            FHost = nullptr;
        }
        if (FSecondPart) FSecondPart->hide();
        if (FHome && parentWidget() != FHome) setParent(FHome);
        FDocOffset = 0;
        for (TDoc* Doc : Docs) {
            // The size before the button is added is the index that the button will get.
            if (Doc == Active) FActiveIndex = int32_t(FButtons.size());
            AddDocButton(Doc);
        }
        LayoutButtons(true);
    }
    setUpdatesEnabled(true);
    update();
}

// Both parts look for the document. The one that lacks it, and both for a null Doc, end with index
// -1, which takes away the old highlight.
void TDocBar::SetActive(TDoc* Doc, bool ScrollIntoView) {
    const int32_t Index = IndexOfDoc(Doc);
    if (FSecondPart && FAlign == dbaEmbedded) FSecondPart->SetActive(Doc, ScrollIntoView);
    if (Index == FActiveIndex && !ScrollIntoView) return;
    FActiveIndex = Index;
    LayoutButtons(ScrollIntoView);
}

TDocBarButton* TDocBar::FindButton(const TDoc* Doc) const {
    const int32_t Index = IndexOfDoc(Doc);
    if (Index < 0) return FSecondPart && FAlign == dbaEmbedded ? FSecondPart->FindButton(Doc) : nullptr;
    return FButtons[size_t(Index)].get();
}

// The index is local to this part; add FDocOffset to get the position in the document list. A null
// Doc matches nothing and gives -1.
int32_t TDocBar::IndexOfDoc(const TDoc* Doc) const {
    for (size_t I = 0; I < FButtons.size(); ++I)
        if (Doc && FButtons[I]->Doc == Doc) return int32_t(I);
    return -1;
}

void TDocBar::DeleteButton(int32_t Index) {
    if (Index < 0 || Index >= int32_t(FButtons.size())) return;
    // Hover and drag must forget the button while it still exists.
    if (FHovered == FButtons[size_t(Index)].get()) SetHovered(nullptr);
    if (FDragButton == FButtons[size_t(Index)].get()) EndDrag();
    FButtons.erase(FButtons.begin() + Index);
    // Later buttons move down one place: with button 5 active, deleting button 2 leaves 4 active.
    // Deleting the active one leaves none active until SetActive or Rebuild picks another.
    if (FActiveIndex == Index) FActiveIndex = -1;
    else if (FActiveIndex > Index) --FActiveIndex;
    LayoutButtons(false);
}

// Turns the present state into button rectangles, check marks and fitted captions. Whatever
// changes the buttons, the active index, the scroll position or the size must end here, since
// painting and hit tests use the stored results.
void TDocBar::LayoutButtons(bool ScrollToActive) {
    TDocBarLayoutInput In = LayoutInput();
    In.ScrollToActive = ScrollToActive;
    const TDocBarMetrics& M = DocBarMetrics();
    // The bar's own size along its thickness comes first (inside the band the
    // band's bar gives it).
    if (In.Align == dbaEmbedded) {
    } else if (In.Align == dbaTop || In.Align == dbaBottom) {
        const int32_t Height = FRows * M.RowHeight + M.Margin + 3;
        // Changing the size can bring resizeEvent, which calls this method again. The comparison
        // ends that: on the inner call the height already matches.
        if (height() != Height) setFixedHeight(Height);
        In.Height = Height;
    } else if (FHorizontalCaptions) {
        const int32_t Width = std::max(M.MinWidth, Options.View.DocBarWidth);
        if (width() != Width) setFixedWidth(Width);
        In.Width = Width;
    } else {
        // SizeRowsTo turns this sum around to get rows from a width, so the two must change
        // together.
        const int32_t Width = FRows * M.RowHeight + 2 * M.Margin + 1;
        if (width() != Width) setFixedWidth(Width);
        In.Width = Width;
    }
    TDocBarLayout L = LayoutDocBarButtons(In);
    // When no layout was made, the former one stays in force as a whole, with its rectangles and
    // scroll position.
    if (!L.Done) return;
    FLayout = L;
    // The layout may choose another first button, for example to bring the active one into view,
    // and the next scroll starts from that choice.
    FFirstShown = L.FirstShown;
    const bool Rotated = DbRotated(FAlign, FHorizontalCaptions);
    for (size_t I = 0; I < FButtons.size(); ++I) {
        TDocBarButton& B = *FButtons[I];
        // Buttons the layout has no place for get an empty rectangle and so count as not visible;
        // ButtonAt and paintEvent pass over them.
        B.Bounds = I < L.Buttons.size() ? L.Buttons[I] : TRect{};
        B.Visible = B.Bounds.Right > B.Bounds.Left;
        B.CheckState = int32_t(I) == FActiveIndex ? 1 : 0;
        // Turned text runs down the button, so there the height is the room for the caption.
        if (B.Visible) B.FitCaption(Rotated ? B.Bounds.Bottom - B.Bounds.Top : B.Bounds.Right - B.Bounds.Left, false);
    }
    // The second part's "More..." button under its rows, across the part.
    if (FMore && FMore->Visible) {
        const int32_t Rows = (int32_t(FButtons.size()) + In.PerRow - 1) / std::max(1, In.PerRow);
        const int32_t Top = In.VerticalBand ? In.Gap - 2 : 0;
        const int32_t X = In.Gap - 2, Y = Rows * (In.ButtonSize + In.Gap) + Top;
        FMore->Bounds = TRect{X, Y, X + std::max(0, width() - 2 * In.Gap + 4), Y + In.ButtonSize};
    }
    update();
}

void TDocBar::Scroll(int32_t Direction) {
    // Direction is -1 for back and 1 for forward. The layout that follows must not scroll to the
    // active button, or it would undo this step.
    FFirstShown = ScrolledFirstShown(LayoutInput(), FLayout.PerRow, Direction);
    LayoutButtons(false);
}

// Asks for the real cursor position, so a stale hover goes even if no mouse event came. It just
// clears the hover; mouseMoveEvent sets it.
void TDocBar::TrackHover() {
    if (FSecondPart && FAlign == dbaEmbedded) FSecondPart->TrackHover();
    if (!FHovered) return;
    const QPoint P = mapFromGlobal(QCursor::pos());
    if (!rect().contains(P) || ButtonAt(P) != FHovered) SetHovered(nullptr);
}

// May also return the "More..." button, which has no document. Callers have to handle that case as
// well as null.
TDocBarButton* TDocBar::ButtonAt(QPoint P) const {
    for (const auto& B : FButtons)
        if (B->Visible && DbRect(B->Bounds).contains(P)) return B.get();
    if (FMore && FMore->Visible && DbRect(FMore->Bounds).contains(P)) return FMore.get();
    return nullptr;
}

// Exists for the hovered button alone. Otherwise the result is an empty rectangle, which contains
// no point, so hit tests fail by themselves.
QRect TDocBar::CloseButtonRect() const {
    if (!FHovered) return QRect();
    const int32_t Size = DocBarMetrics().CloseButton;
    const QRect B = DbRect(FHovered->Bounds);
    // A turned caption ends at the bottom, with its upper side to the right, so the close button
    // goes to the bottom right corner, two pixels from both edges.
    if (DbRotated(FAlign, FHorizontalCaptions)) return QRect(B.right() - 1 - Size, B.bottom() - 1 - Size, Size, Size);
    return QRect(B.right() - 1 - Size, B.top() + 2, Size, Size);
}

void TDocBar::SetHovered(TDocBarButton* Button) {
    if (Button == FHovered) return;
    FHovered = Button;
    // The flag belonged to the button hovered before and must not carry over to the new one.
    FCloseHot = false;
    update();
}

bool TDocBar::DropAllowed() const { return (Options.Edit.Flags & 1) != 0; }

// The sizing edge is the side turned away from the frame's border: 2 pixels on a top or bottom
// bar, 3 on a side bar. An embedded bar has none, as the band sets its size.
bool TDocBar::OnSizingEdge(QPoint P) const {
    if (FAlign == dbaTop) return P.y() >= height() - 2 && P.y() < height();
    if (FAlign == dbaBottom) return P.y() >= 0 && P.y() < 2;
    // Side bars: the grip along the inner edge.
    if (FAlign == dbaLeft) return P.x() >= width() - 3 && P.x() < width();
    if (FAlign == dbaRight) return P.x() >= 0 && P.x() < 3;
    return false;
}

void TDocBar::SizeRowsTo(QPoint P) {
    if (FAlign == dbaLeft || FAlign == dbaRight) {
        const TDocBarMetrics& M = DocBarMetrics();
        // Distance from the outer edge. On a right bar that edge is at width(), and P.x() turns
        // negative when pulled outwards: at width 100, x = -20 asks for 120.
        const int32_t Wanted = FAlign == dbaLeft ? P.x() : width() - P.x();
        if (FHorizontalCaptions) {
            // Any width from the smallest to a third of the screen.
            const int32_t Most = std::max(M.MinWidth, GetScreenInfo().Width / 3);
            const int32_t Width = std::clamp(Wanted, M.MinWidth, Most);
            if (Width == Options.View.DocBarWidth) return;
            // LayoutButtons reads the width straight from the options, so it must be stored before
            // the layout call below.
            Options.View.DocBarWidth = Width;
        } else {
            // Turned captions snap to whole columns.
            const double Exact = double(Wanted - 2 * M.Margin - 1) / double(std::max(1, M.RowHeight));
            // With a row height of 22 and a margin of 2, a wanted width of 60 gives 55 / 22 = 2.5,
            // which rounds to the even 2; one pixel more gives 3.
            const int32_t Rows = std::clamp(int32_t(std::nearbyint(Exact)), 1, 5);
            if (Rows == FRows) return;
            FRows = Rows;
            Options.View.DocBarRows = Rows;
        }
        LayoutButtons(true);
        return;
    }
    // Rows by the distance from the outer edge, to the nearest (halves to even).
    const int32_t Distance = FAlign == dbaTop ? P.y() : height() - P.y();
    // With a row height of 20, a distance of 54 gives 2.5 and so 2 rows, while 55 gives 3.
    const double Exact = double(Distance - 4) / double(std::max(1, DocBarMetrics().RowHeight));
    const int32_t Rows = std::clamp(int32_t(std::nearbyint(Exact)), 1, 5);
    if (Rows == FRows) return;
    FRows = Rows;
    Options.View.DocBarRows = Rows;
    LayoutButtons(true);
}

void TDocBar::EndDrag() {
    // A part may show the marker although the drag began in the other part, so the marker counts
    // too. If neither is set, cursor and picture are left alone.
    const bool Was = FDragStarted || FDropPos.Button >= 0;
    FDragButton = nullptr;
    FDragStarted = false;
    FDropPos = TDocBarDropPosition{};
    if (Was) {
        unsetCursor();
        update();
    }
}

// ---- Mouse ---------------------------------------------------------------------

void TDocBar::mousePressEvent(QMouseEvent* Event) {
    const QPoint P = Event->position().toPoint();
    if (Event->button() != Qt::LeftButton) {
        // Pressing another button during a drag calls it off; the document stays where it is.
        if (Dragging()) EndDrag();
        FEdgeResize = false;
        return;
    }
    // The press is tested against the sizing edge, the scroll arrows, the close button and then
    // the buttons. The first match takes it, and mouseReleaseEvent finishes the matching action.
    FPressedScroll = -1;
    if (OnSizingEdge(P)) {
        FEdgeResize = true;
        return;
    }
    if (FLayout.ScrollShown)
        for (int S = 0; S < 2; ++S)
            if (DbRect(FLayout.Scroll[S]).contains(P)) FPressedScroll = S;
    if (FPressedScroll >= 0) return;
    if (FHovered && CloseButtonRect().contains(P)) {
        // Tells mouseReleaseEvent that the press began on the close button; the document closes
        // only if the release is there too.
        FCloseHot = true;
        return;
    }
    FDragButton = ButtonAt(P);
    FPressPoint = P;
    FDragStarted = false;
    update();
}

void TDocBar::mouseMoveEvent(QMouseEvent* Event) {
    const QPoint P = Event->position().toPoint();
    if (FEdgeResize) {
        SizeRowsTo(P);
        return;
    }
    if (!(Event->buttons() & Qt::LeftButton)) {
        if (OnSizingEdge(P)) setCursor(FAlign == dbaLeft || FAlign == dbaRight ? Qt::SizeHorCursor : Qt::SizeVerCursor);
        else unsetCursor();
        TDocBarButton* Over = ButtonAt(P);
        // The "More..." button is left out of hovering, so it gets no highlight and no close
        // button.
        SetHovered(Over == FMore.get() ? nullptr : Over);
        const bool OverClose = FHovered && CloseButtonRect().contains(P);
        if (OverClose != FCloseHot) {
            FCloseHot = OverClose;
            update();
        }
        return;
    }
    if (!FDragButton || FDragButton == FMore.get()) return;
    if (!FDragStarted) {
        if (std::abs(P.x() - FPressPoint.x()) <= DbDragThreshold && std::abs(P.y() - FPressPoint.y()) <= DbDragThreshold)
            return;
        FDragStarted = true;
        SetHovered(nullptr);
    }
    const TPartDrop Drop = DropAt(P);
    // Drop positions count through the whole document list, so the local index needs this part's
    // offset.
    const int32_t From = FDocOffset + IndexOfDoc(FDragButton->Doc);
    // The marker stands in the part the document would go to.
    for (TDocBar* Part : {this, FFirstPart ? FFirstPart : FSecondPart.data()})
        if (Part && Part != Drop.Part && Part->FDropPos.Button >= 0) {
            Part->FDropPos = TDocBarDropPosition{};
            Part->update();
        }
    TDocBarDropPosition Shown = Drop.Pos;
    if (Drop.DocIndex < 0) {
        setCursor(Drop.Pos.FarAway ? DragRemoveCursor() : QCursor(Qt::ForbiddenCursor));
    } else if (FSorted || Drop.DocIndex == From || Drop.DocIndex == From + 1) {
        // DocIndex is a gap between documents, not a document. For document 3, the gaps 3 and 4
        // both lie beside it and change nothing, and a sorted bar allows no order by hand. The
        // marker is hidden as well.
        setCursor(Qt::ForbiddenCursor);
        Shown.Button = -1;
    } else {
        setCursor(DragTextCursor());
    }
    Drop.Part->FDropPos = Shown;
    Drop.Part->update();
    update();
}

// Finds the gap under a point given in this part's coordinates, looking in the other part when
// this one has none. DocIndex holds the place in the whole list and is left untouched if neither
// part has a gap there.
TDocBar::TPartDrop TDocBar::DropAt(QPoint P) const {
    TPartDrop Out;
    Out.Part = const_cast<TDocBar*>(this);
    Out.Pos = GetDocBarDropPosition(LayoutInput(), FLayout, TPoint{P.x(), P.y()});
    if (Out.Pos.Button >= 0) {
        Out.DocIndex = FDocOffset + Out.Pos.Button;
        return Out;
    }
    // Inside the band the other part counts too.
    TDocBar* Other = FFirstPart ? FFirstPart : FSecondPart.data();
    if (FAlign != dbaEmbedded || !Other || !Other->isVisible()) return Out;
    // The mouse stays with the part where the press began, so the point goes through screen
    // coordinates to reach the other part.
    const QPoint Q = Other->mapFromGlobal(mapToGlobal(P));
    const TDocBarDropPosition There = GetDocBarDropPosition(Other->LayoutInput(), Other->FLayout, TPoint{Q.x(), Q.y()});
    if (There.Button >= 0) {
        Out.Part = Other;
        Out.Pos = There;
        Out.DocIndex = Other->FDocOffset + There.Button;
        return Out;
    }
    // Far away must hold for both parts; a drop near either one must not close the document.
    Out.Pos.FarAway = Out.Pos.FarAway && There.FarAway;
    return Out;
}

void TDocBar::mouseReleaseEvent(QMouseEvent* Event) {
    const QPoint P = Event->position().toPoint();
    if (Event->button() != Qt::LeftButton) {
        if (Dragging()) EndDrag();
        return;
    }
    if (FEdgeResize) {
        FEdgeResize = false;
        return;
    }
    if (FPressedScroll >= 0) {
        const int32_t S = FPressedScroll;
        FPressedScroll = -1;
        // Arrow 0 goes back and arrow 1 forward, and the release has to be on the arrow that was
        // pressed.
        if (DbRect(FLayout.Scroll[S]).contains(P) && FLayout.ScrollEnabled[S]) Scroll(S == 0 ? -1 : 1);
        return;
    }
    if (FCloseHot) {
        FCloseHot = false;
        if (FHovered && CloseButtonRect().contains(P)) CloseButtonClick();
        return;
    }
    TDocBarButton* Button = FDragButton;
    if (!Button) return;
    const TDocBarHooks& H = DocBarHooks();
    if (!FDragStarted) {
        // Cleared before the click is carried out, because activating a document or running a
        // command may rebuild the bar and destroy the button.
        FDragButton = nullptr;
        if (ButtonAt(P) != Button) return;
        if (Button == FMore.get()) {
            if (H.RunCommand) H.RunCommand(FMore->Tag);
        } else {
            ButtonClick(*Button, Event->modifiers());
        }
        return;
    }
    const TPartDrop Drop = DropAt(P);
    TDoc* Doc = Button->Doc;
    const int32_t Local = IndexOfDoc(Doc);
    const int32_t From = FDocOffset + Local;
    // Everything needed was copied above, so both parts can drop their drag state before the hooks
    // run.
    EndDrag();
    for (TDocBar* Part : {FFirstPart, FSecondPart.data()})
        if (Part) Part->EndDrag();
    if (Drop.DocIndex >= 0) {
        if (FSorted || Drop.DocIndex == From || Drop.DocIndex == From + 1) return;
        // The target is the gap as counted before the document is taken out. The docked branch
        // below still uses Local, so this hook must leave the bar's buttons as they are.
        if (H.MoveDocument) H.MoveDocument(From, Drop.DocIndex);
        if (FAlign == dbaEmbedded) {
            // The parts share the documents out anew.
            if (H.RequestRebuild) H.RequestRebuild();
        } else {
            auto Moved = std::move(FButtons[size_t(Local)]);
            FButtons.erase(FButtons.begin() + Local);
            // Taking the button out moves later gaps down by one: from 1 to gap 4 it goes in at 3,
            // while from 4 to gap 1 it goes in at 1.
            const int32_t To = Drop.DocIndex > From ? Drop.DocIndex - 1 : Drop.DocIndex;
            FButtons.insert(FButtons.begin() + To, std::move(Moved));
            FActiveIndex = IndexOfDoc(H.ActiveDocument ? H.ActiveDocument() : nullptr);
            LayoutButtons(false);
        }
        if (H.RefreshUI) H.RefreshUI();
    } else if (Drop.Pos.FarAway) {
        // Dropped well away from the bar: the document closes.
        if (H.Activate) H.Activate(*Doc);
        if (H.RunCommand) H.RunCommand(140);
    }
}

void TDocBar::ButtonClick(TDocBarButton& Button, Qt::KeyboardModifiers Modifiers) {
    const TDocBarHooks& H = DocBarHooks();
    // Copied first, since the hooks called below may lead to the button being destroyed.
    TDoc* Doc = Button.Doc;
    if (H.Selection && (Modifiers & (Qt::ShiftModifier | Qt::ControlModifier))) {
        std::vector<TDoc*>& Selected = H.Selection();
        TDoc* Active = H.ActiveDocument ? H.ActiveDocument() : nullptr;
        if (Modifiers & Qt::ShiftModifier) {
            // Both ends must be in this part. If the active document is in the other one, the
            // selection stays as it was and the click just activates. Shift wins when Ctrl is held
            // too.
            const int32_t A = IndexOfDoc(Active), B = IndexOfDoc(Doc);
            if (A >= 0 && B >= 0)
                for (int32_t I = std::min(A, B); I <= std::max(A, B); ++I)
                    if (std::find(Selected.begin(), Selected.end(), FButtons[size_t(I)]->Doc) == Selected.end())
                        Selected.push_back(FButtons[size_t(I)]->Doc);
        } else {
            // The first Ctrl click takes the active document along: with A active, Ctrl on B
            // selects both. Ctrl on A itself adds it and takes it out again, leaving the selection
            // empty.
            if (Selected.empty() && Active) Selected.push_back(Active);
            auto It = std::find(Selected.begin(), Selected.end(), Doc);
            if (It != Selected.end()) Selected.erase(It);
            else Selected.push_back(Doc);
        }
        if (H.SelectionChanged) H.SelectionChanged();
    }
    if (H.Activate) H.Activate(*Doc);
}

void TDocBar::CloseButtonClick() {
    const TDocBarHooks& H = DocBarHooks();
    // Kept before the hover is cleared, as SetHovered resets the very pointer this method works
    // on.
    TDocBarButton* Button = FHovered;
    SetHovered(nullptr);
    if (!Button) return;
    TDoc* Active = H.ActiveDocument ? H.ActiveDocument() : nullptr;
    if (Button->Doc != Active && H.Activate) H.Activate(*Button->Doc);
    if (H.RunCommand) H.RunCommand(140);
}

void TDocBar::mouseDoubleClickEvent(QMouseEvent* Event) {
    // Does not pass the event on to mousePressEvent, as Qt's default would, so the second press of
    // a double click starts neither a drag nor a resize.
    if (Event->button() != Qt::LeftButton || !DocBarHooks().RunCommand) return;
    const QPoint P = Event->position().toPoint();
    // The sizing edge runs the Document Bar command; a button saves its document.
    if (OnSizingEdge(P)) DocBarHooks().RunCommand(6100);
    else if (ButtonAt(P)) DocBarHooks().RunCommand(180);
}

void TDocBar::leaveEvent(QEvent*) {
    if (!Dragging()) SetHovered(nullptr);
}

void TDocBar::contextMenuEvent(QContextMenuEvent* Event) {
    FEdgeResize = false;
    if (Dragging()) {
        // The right button during a drag cancels it and opens no menu.
        EndDrag();
        return;
    }
    if (DocBarHooks().ShowMenu) DocBarHooks().ShowMenu(Event->globalPos());
}

bool TDocBar::event(QEvent* Event) {
    if (Event->type() == QEvent::ToolTip) {
        auto* Help = static_cast<QHelpEvent*>(Event);
        if (TDocBarButton* B = ButtonAt(Help->pos())) {
            const bool Close = FHovered == B && CloseButtonRect().contains(Help->pos());
            // Qt hides the tip when the text is empty, so a button without a hint shows none.
            QToolTip::showText(Help->globalPos(), QString::fromStdString(Close ? std::string("Close") : B->Hint), this);
        } else {
            QToolTip::hideText();
        }
        return true;
    }
    return QWidget::event(Event);
}

void TDocBar::resizeEvent(QResizeEvent* Event) {
    QWidget::resizeEvent(Event);
    LayoutButtons(false);
}

bool TDocBar::eventFilter(QObject* Watched, QEvent* Event) {
    // The band's bar changed its size: the first part follows it, and the
    // documents are shared out anew at the next refresh.
    if (Watched == FHost && Event->type() == QEvent::Resize && FAlign == dbaEmbedded) {
        // The same 3 pixel inset that RebuildEmbedded uses. If the two differed, each resize of
        // the host would move the bar and ask for another rebuild.
        const QRect Inside(3, 3, std::max(0, FHost->width() - 6), std::max(0, FHost->height() - 6));
        if (geometry() != Inside) {
            setGeometry(Inside);
            if (DocBarHooks().RequestRebuild) DocBarHooks().RequestRebuild();
        }
    }
    // The event is only observed here; the host still gets it.
    return QWidget::eventFilter(Watched, Event);
}

// ---- Drop target ---------------------------------------------------------------

void TDocBar::dragEnterEvent(QDragEnterEvent* Event) {
    // Stays at IgnoreAction when the drag is refused, and dragMoveEvent reads that as its sign to
    // ignore the moves that follow.
    FDropAction = Qt::IgnoreAction;
    if (!DropAllowed()) return;
    const Qt::DropActions Allowed = Event->possibleActions();
    if (!(Allowed & (Qt::CopyAction | Qt::MoveAction))) return;
    // Move unless Ctrl alone is held (Shift and Ctrl+Shift keep move).
    const Qt::KeyboardModifiers Keys = Event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier);
    FDropAction = (Allowed & Qt::MoveAction) && Keys != Qt::ControlModifier ? Qt::MoveAction : Qt::CopyAction;
    FDropDoc = nullptr;
    Event->setDropAction(FDropAction);
    Event->accept();
}

void TDocBar::dragMoveEvent(QDragMoveEvent* Event) {
    if (!DropAllowed() || FDropAction == Qt::IgnoreAction) {
        Event->ignore();
        return;
    }
    const TDocBarHooks& H = DocBarHooks();
    TDocBarButton* B = ButtonAt(Event->position().toPoint());
    TDoc* Doc = B ? B->Doc : nullptr;
    if (Doc != FDropDoc) {
        // Runs only when the target changes, so moving about on one button does not restart the
        // wait. The old activation is stopped first, and none is started for the active document.
        if (H.StartDropActivation) H.StartDropActivation(nullptr);
        FDropDoc = Doc;
        TDoc* Active = H.ActiveDocument ? H.ActiveDocument() : nullptr;
        if (Doc && Doc != Active && H.StartDropActivation) H.StartDropActivation(Doc);
    }
    if (Doc) {
        Event->setDropAction(FDropAction);
        Event->accept();
    } else {
        Event->ignore();
    }
}

void TDocBar::dragLeaveEvent(QDragLeaveEvent*) {
    if (DocBarHooks().StartDropActivation) DocBarHooks().StartDropActivation(nullptr);
    FDropDoc = nullptr;
}

void TDocBar::dropEvent(QDropEvent* Event) {
    const TDocBarHooks& H = DocBarHooks();
    if (H.StartDropActivation) H.StartDropActivation(nullptr);
    FDropDoc = nullptr;
    // Nothing is inserted or opened by a drop on the bar; data without files
    // gets an explanation at the next idle step.
    if (DroppedFileNames(*Event->mimeData()).empty() && H.RefuseDrop) H.RefuseDrop();
    // Tells the source that nothing was taken, so that a source offering a move does not delete
    // its data.
    Event->setDropAction(Qt::IgnoreAction);
    Event->ignore();
}

// ---- Painting ------------------------------------------------------------------

void TDocBar::PaintButton(QPainter& Painter, TDocBarButton& B) {
    const QRect R = DbRect(B.Bounds);
    const bool Active = B.CheckState == 1;
    const bool Hot = FHovered == &B;
    const TDocBarHooks& H = DocBarHooks();
    const bool Selected = H.Selection && std::find(H.Selection().begin(), H.Selection().end(), B.Doc) != H.Selection().end();
    if (Active || Hot) {
        Painter.fillRect(R.adjusted(1, 1, -1, -1), Active ? QColor(200, 220, 250) : QColor(225, 235, 250));
        Painter.setPen(Active ? QColor(50, 100, 200) : QColor(140, 170, 220));
        // A one pixel pen draws the outline one pixel wider and higher than the rectangle given,
        // so this is one smaller than the fill and ends on the same pixels.
        Painter.drawRect(R.adjusted(1, 1, -2, -2));
    }
    if (Selected) {
        Painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
        Painter.drawRect(R.adjusted(2, 2, -3, -3));
    }
    const bool Rotated = DbRotated(FAlign, FHorizontalCaptions);
    const int32_t IconSize = DocBarMetrics().Icon;
    if (!B.Doc) {
        // "More...": a caption alone, centred.
        Painter.setPen(Qt::black);
        Painter.drawText(R, Qt::AlignCenter, QString::fromStdString(B.ShownCaption));
        return;
    }
    // The content is laid out across the button, then turned into it.
    const int Across = Rotated ? R.width() : R.height();
    const int Along = Rotated ? R.height() : R.width();
    // The gap that centres the icon, used on both axes. With 22 across and an icon of 16 it is 3,
    // and the text then starts at 16 + 2 * 3 = 22.
    const int Offset = (Across - IconSize) / 2;
    Painter.save();
    if (Rotated) {
        // The origin goes to the button's top right corner. After the quarter turn x runs down the
        // button and y runs left, so the drawing below is the same for both directions. The 1
        // makes up for right() being the last pixel inside.
        Painter.translate(R.right() + 1, R.top());
        Painter.rotate(90);
    } else {
        Painter.translate(R.topLeft());
    }
    Painter.drawPixmap(Offset, Offset, B.Icon.pixmap(IconSize, IconSize));
    const bool Modified = B.Doc && B.Doc->Modified;
    Painter.setPen(Modified ? QColor(255, 0, 0) : QColor(Qt::black));
    const int TextLeft = IconSize + 2 * Offset;
    Painter.drawText(QRect(TextLeft, 0, std::max(0, Along - TextLeft), Across), Qt::AlignVCenter | Qt::AlignLeft,
                     QString::fromStdString(B.ShownCaption));
    Painter.restore();
    // Comes after restore(), because CloseButtonRect is in the bar's own coordinates. While the
    // left button is down, no close button is drawn.
    if (Hot && !(QApplication::mouseButtons() & Qt::LeftButton)) {
        const QRect C = CloseButtonRect();
        if (FCloseHot) Painter.fillRect(C, QColor(230, 120, 120));
        Painter.setPen(QPen(FCloseHot ? Qt::white : Qt::darkGray, 1.5));
        Painter.drawLine(C.topLeft() + QPoint(3, 3), C.bottomRight() - QPoint(3, 3));
        Painter.drawLine(C.topRight() + QPoint(-3, 3), C.bottomLeft() + QPoint(3, -3));
    }
}

void TDocBar::paintEvent(QPaintEvent*) {
    QPainter P(this);
    if (FAlign == dbaEmbedded) {
        // Inside the band: the bar's own background, no edges.
        P.fillRect(rect(), DbBarBackground());
    } else {
        P.fillRect(rect(), QApplication::palette().color(QPalette::Window));
        P.setPen(QApplication::palette().color(QPalette::Mid));
        P.drawLine(0, 0, width() - 1, 0);
        if (FAlign == dbaLeft) P.drawLine(width() - 1, 0, width() - 1, height() - 1);
    }
    P.setFont(font());
    for (auto& B : FButtons)
        if (B->Visible) PaintButton(P, *B);
    if (FMore && FMore->Visible) PaintButton(P, *FMore);
    if (FLayout.ScrollShown) {
        const bool Side = FAlign == dbaLeft || FAlign == dbaRight;
        for (int S = 0; S < 2; ++S) {
            const QRect R = DbRect(FLayout.Scroll[S]);
            P.setPen(FLayout.ScrollEnabled[S] ? Qt::black : Qt::gray);
            P.setBrush(FLayout.ScrollEnabled[S] ? Qt::black : Qt::gray);
            const QPoint C = R.center();
            const int A = 5;
            if (Side) {
                // The sign of D turns the arrow. With -5 the base lies 2 below the centre and the
                // tip 2 above, so arrow 0 points up and arrow 1 down. The other branch does the
                // same for left and right.
                const int D = S == 0 ? -A : A;
                const QPoint Arrow[] = {{C.x() - A, C.y() - D / 2}, {C.x() + A, C.y() - D / 2}, {C.x(), C.y() + D / 2}};
                P.drawPolygon(Arrow, 3);
            } else {
                const int D = S == 0 ? -A : A;
                const QPoint Arrow[] = {{C.x() - D / 2, C.y() - A}, {C.x() - D / 2, C.y() + A}, {C.x() + D / 2, C.y()}};
                P.drawPolygon(Arrow, 3);
            }
        }
        // The black or grey brush must not stay set for what is drawn next.
        P.setBrush(Qt::NoBrush);
    }
    // The insertion marker of a drag: a line with serifs at its ends.
    if (FDropPos.Button >= 0) {
        const bool Inside = FAlign == dbaEmbedded;
        // The marker is as long as a row is thick. In the band it is 4 shorter than a button, and
        // the offset of 2 below centres it.
        const int32_t Thick = Inside ? std::max(0, CurrentToolbarMetrics().ButtonSize - 4) : DocBarMetrics().RowHeight;
        P.setPen(Qt::NoPen);
        P.setBrush(Qt::black);
        const QPoint M(FDropPos.Marker.X, FDropPos.Marker.Y);
        if (FAlign == dbaLeft || FAlign == dbaRight) {
            const int W = FHorizontalCaptions ? width() - 4 : Thick;
            P.drawRect(M.x(), M.y() - 1, W, 2);
            P.drawRect(M.x() - 2, M.y() - 3, 2, 6);
            P.drawRect(M.x() + W, M.y() - 3, 2, 6);
        } else {
            const int Top = M.y() + (Inside ? 2 : 0);
            P.drawRect(M.x() - 1, Top, 2, Thick);
            // The serifs stand inside the line's ends inside the band, beyond them when docked.
            P.drawRect(M.x() - 3, Inside ? Top : Top - 2, 6, 2);
            P.drawRect(M.x() - 3, Inside ? Top + Thick - 2 : Top + Thick, 6, 2);
        }
    }
    // Drawn last so that it lies over the buttons and the marker.
    PaintPersonalizeHighlight(P, rect(), pfDocBar);
}

} // namespace qv
