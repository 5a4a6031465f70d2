// The Document Bar window: its buttons, mouse, dragging, icons, the drop
// target and painting.
#include "shell/DocBar.h"

#include "document/Doc.h"
#include "foundation/Options.h"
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

TDocBar* TheDocBar = nullptr;

constexpr int32_t DbDragThreshold = 4;
constexpr int32_t DbFarAway = 10;

QRect DbRect(const TRect& R) { return QRect(R.Left, R.Top, R.Right - R.Left, R.Bottom - R.Top); }

std::string DbFileName(const std::string& Path) {
    const size_t Slash = Path.find_last_of('/');
    return Slash == std::string::npos ? Path : Path.substr(Slash + 1);
}

std::string DbExtension(const std::string& Path) {
    const std::string Name = DbFileName(Path);
    const size_t Dot = Name.find_last_of('.');
    if (Dot == std::string::npos || Dot == 0) return std::string();
    std::string Ext = Name.substr(Dot);
    for (char& C : Ext) C = char(std::tolower(static_cast<unsigned char>(C)));
    return Ext;
}

bool DbRotated(uint8_t Align, bool HorizontalCaptions) {
    return (Align == dbaLeft || Align == dbaRight) && !HorizontalCaptions;
}

// The removal cursor: the arrow with a red cross, drawn once.
QCursor DbRemovalCursor() {
    static QCursor Cursor = [] {
        QPixmap Picture(32, 32);
        Picture.fill(Qt::transparent);
        QPainter P(&Picture);
        P.setRenderHint(QPainter::Antialiasing);
        P.setPen(QPen(Qt::red, 3));
        P.drawLine(14, 14, 28, 28);
        P.drawLine(28, 14, 14, 28);
        P.setPen(QPen(Qt::black, 1));
        P.setBrush(Qt::white);
        const QPoint Arrow[] = {{0, 0}, {0, 16}, {4, 12}, {7, 18}, {9, 17}, {6, 11}, {11, 11}};
        P.drawPolygon(Arrow, 7);
        return QCursor(Picture, 0, 0);
    }();
    return Cursor;
}

} // namespace

TDocBarHooks& DocBarHooks() {
    static TDocBarHooks Hooks;
    return Hooks;
}

TDocBar* MainDocBar() { return TheDocBar; }
void SetMainDocBar(TDocBar* Bar) { TheDocBar = Bar; }

// ---- Buttons -------------------------------------------------------------------

void TDocBarButton::FitCaption(int32_t Width, bool Force) {
    if (!Force && Width == FittedWidth) return;
    FittedWidth = Width;
    const QFontMetrics Metrics(Bar ? Bar->font() : QApplication::font());
    ShownCaption = FitDocBarCaption(FullCaption, Width, [&Metrics](const std::string& Text) {
        return Metrics.horizontalAdvance(QString::fromStdString(Text));
    });
}

void TDocBarButton::RefreshIcon() {
    if (!Bar) return;
    Icon = Bar->IconForPath(Path);
    FitCaption(FittedWidth, true);
    Bar->update();
}

QIcon TDocBar::IconForPath(const std::string& Path) {
    // One icon per extension; no file is made to ask for it.
    const std::string Ext = DbExtension(Path);
    auto It = FIconCache.find(Ext);
    if (It != FIconCache.end()) return It->second;
    static const QMimeDatabase Mime;
    const QMimeType Type = Mime.mimeTypeForFile(QString::fromStdString(DbFileName(Path)), QMimeDatabase::MatchExtension);
    QIcon Icon = QIcon::fromTheme(Type.iconName());
    if (Icon.isNull()) Icon = QIcon::fromTheme(Type.genericIconName());
    if (Icon.isNull()) Icon = QIcon::fromTheme("text-x-generic");
    if (Icon.isNull()) Icon = QApplication::style()->standardIcon(QStyle::SP_FileIcon);
    FIconCache.emplace(Ext, Icon);
    return Icon;
}

// ---- The bar -------------------------------------------------------------------

TDocBar::TDocBar(QWidget* Parent) : QWidget(Parent) {
    setObjectName("DocBar");
    setMouseTracking(true);
    setAcceptDrops(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    hide();
    ApplySettings();
}

TDocBar::~TDocBar() {
    if (TheDocBar == this) TheDocBar = nullptr;
    if (FDropDoc && DocBarHooks().StartDropActivation) DocBarHooks().StartDropActivation(nullptr);
}

void TDocBar::ApplySettings() {
    const uint16_t Flags = Options.View.Flags;
    FAlign = uint8_t(std::min<int>(Options.View.DocBarAlign, 4));
    FRows = std::clamp<int32_t>(Options.View.DocBarRows, 1, 5);
    FKeepExtension = (Flags & 0x80) != 0;
    FOnlyWithSeveral = (Flags & 0x100) != 0;
    FSorted = (Flags & 0x400) != 0;
    FHorizontalCaptions = (Flags & 0x800) != 0;
}

TDocBarLayoutInput TDocBar::LayoutInput() const {
    TDocBarLayoutInput In;
    In.Align = FAlign == dbaEmbedded ? uint8_t(dbaTop) : FAlign;
    In.HorizontalCaptions = FHorizontalCaptions;
    In.Width = width();
    In.Height = height();
    In.Rows = FRows;
    In.Count = int32_t(FButtons.size());
    In.FirstShown = FFirstShown;
    In.Active = FActiveIndex;
    return In;
}

void TDocBar::Rebuild() {
    ApplySettings();
    const TDocBarHooks& H = DocBarHooks();
    if (FSorted && H.SortDocuments) H.SortDocuments();
    setUpdatesEnabled(false);
    SetHovered(nullptr);
    EndDrag();
    FButtons.clear();
    FActiveIndex = -1;
    TDoc* Active = H.ActiveDocument ? H.ActiveDocument() : nullptr;
    for (TDoc* Doc : H.Documents ? H.Documents() : std::vector<TDoc*>()) {
        auto B = std::make_unique<TDocBarButton>();
        B->Bar = this;
        B->Doc = Doc;
        B->Owner = this;
        B->Path = Doc->FileState.VizoBank ? std::string() : Doc->DocFileName;
        B->Hint = B->Path;
        std::string Name = DbFileName(Doc->DocFileName);
        if (!FKeepExtension) {
            const size_t Dot = Name.find_last_of('.');
            if (Dot != std::string::npos && Dot > 0) Name.erase(Dot);
        }
        B->FullCaption = Name;
        B->Icon = IconForPath(B->Path.empty() ? Doc->DocFileName : B->Path);
        if (Doc == Active) FActiveIndex = int32_t(FButtons.size());
        FButtons.push_back(std::move(B));
    }
    LayoutButtons(true);
    setUpdatesEnabled(true);
    update();
}

void TDocBar::SetActive(TDoc* Doc, bool ScrollIntoView) {
    const int32_t Index = IndexOfDoc(Doc);
    if (Index == FActiveIndex && !ScrollIntoView) return;
    FActiveIndex = Index;
    LayoutButtons(ScrollIntoView);
}

TDocBarButton* TDocBar::FindButton(const TDoc* Doc) const {
    const int32_t Index = IndexOfDoc(Doc);
    return Index < 0 ? nullptr : FButtons[size_t(Index)].get();
}

int32_t TDocBar::IndexOfDoc(const TDoc* Doc) const {
    for (size_t I = 0; I < FButtons.size(); ++I)
        if (Doc && FButtons[I]->Doc == Doc) return int32_t(I);
    return -1;
}

void TDocBar::DeleteButton(int32_t Index) {
    if (Index < 0 || Index >= int32_t(FButtons.size())) return;
    if (FHovered == FButtons[size_t(Index)].get()) SetHovered(nullptr);
    if (FDragButton == FButtons[size_t(Index)].get()) EndDrag();
    FButtons.erase(FButtons.begin() + Index);
    if (FActiveIndex == Index) FActiveIndex = -1;
    else if (FActiveIndex > Index) --FActiveIndex;
    LayoutButtons(false);
}

void TDocBar::LayoutButtons(bool ScrollToActive) {
    TDocBarLayoutInput In = LayoutInput();
    In.ScrollToActive = ScrollToActive;
    const TDocBarMetrics& M = DocBarMetrics();
    // The bar's own size along its thickness comes first.
    if (In.Align == dbaTop || In.Align == dbaBottom) {
        const int32_t Height = FRows * M.RowHeight + M.Margin + 3;
        if (height() != Height) setFixedHeight(Height);
        In.Height = Height;
    } else if (FHorizontalCaptions) {
        const int32_t Width = std::max(M.MinWidth, Options.View.DocBarWidth);
        if (width() != Width) setFixedWidth(Width);
        In.Width = Width;
    } else {
        const int32_t Width = FRows * M.RowHeight + 2 * M.Margin + 1;
        if (width() != Width) setFixedWidth(Width);
        In.Width = Width;
    }
    TDocBarLayout L = LayoutDocBarButtons(In);
    if (!L.Done) return;
    FLayout = L;
    FFirstShown = L.FirstShown;
    const bool Rotated = DbRotated(FAlign, FHorizontalCaptions);
    for (size_t I = 0; I < FButtons.size(); ++I) {
        TDocBarButton& B = *FButtons[I];
        B.Bounds = I < L.Buttons.size() ? L.Buttons[I] : TRect{};
        B.Visible = B.Bounds.Right > B.Bounds.Left;
        B.CheckState = int32_t(I) == FActiveIndex ? 1 : 0;
        if (B.Visible) B.FitCaption(Rotated ? B.Bounds.Bottom - B.Bounds.Top : B.Bounds.Right - B.Bounds.Left, false);
    }
    update();
}

void TDocBar::Scroll(int32_t Direction) {
    FFirstShown = ScrolledFirstShown(LayoutInput(), FLayout.PerRow, Direction);
    LayoutButtons(false);
}

void TDocBar::TrackHover() {
    if (!FHovered) return;
    const QPoint P = mapFromGlobal(QCursor::pos());
    if (!rect().contains(P) || ButtonAt(P) != FHovered) SetHovered(nullptr);
}

TDocBarButton* TDocBar::ButtonAt(QPoint P) const {
    for (const auto& B : FButtons)
        if (B->Visible && DbRect(B->Bounds).contains(P)) return B.get();
    return nullptr;
}

QRect TDocBar::CloseButtonRect() const {
    if (!FHovered) return QRect();
    const int32_t Size = DocBarMetrics().CloseButton;
    const QRect B = DbRect(FHovered->Bounds);
    if (DbRotated(FAlign, FHorizontalCaptions)) return QRect(B.right() - 1 - Size, B.bottom() - 1 - Size, Size, Size);
    return QRect(B.right() - 1 - Size, B.top() + 2, Size, Size);
}

void TDocBar::SetHovered(TDocBarButton* Button) {
    if (Button == FHovered) return;
    FHovered = Button;
    FCloseHot = false;
    update();
}

bool TDocBar::DropAllowed() const { return (Options.Edit.Flags & 1) != 0; }

bool TDocBar::OnSizingEdge(QPoint P) const {
    if (FAlign == dbaTop) return P.y() >= height() - 2 && P.y() < height();
    if (FAlign == dbaBottom) return P.y() >= 0 && P.y() < 2;
    return false;
}

void TDocBar::SizeRowsTo(QPoint P) {
    // Rows by the distance from the outer edge, to the nearest (halves to even).
    const int32_t Distance = FAlign == dbaTop ? P.y() : height() - P.y();
    const double Exact = double(Distance - 4) / double(std::max(1, DocBarMetrics().RowHeight));
    const int32_t Rows = std::clamp(int32_t(std::nearbyint(Exact)), 1, 5);
    if (Rows == FRows) return;
    FRows = Rows;
    Options.View.DocBarRows = Rows;
    LayoutButtons(true);
}

void TDocBar::EndDrag() {
    const bool Was = FDragStarted;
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
        if (Dragging()) EndDrag();
        FEdgeResize = false;
        return;
    }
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
        if (OnSizingEdge(P)) setCursor(Qt::SizeVerCursor);
        else unsetCursor();
        SetHovered(ButtonAt(P));
        const bool OverClose = FHovered && CloseButtonRect().contains(P);
        if (OverClose != FCloseHot) {
            FCloseHot = OverClose;
            update();
        }
        return;
    }
    if (!FDragButton) return;
    if (!FDragStarted) {
        if (std::abs(P.x() - FPressPoint.x()) <= DbDragThreshold && std::abs(P.y() - FPressPoint.y()) <= DbDragThreshold)
            return;
        FDragStarted = true;
        SetHovered(nullptr);
    }
    FDropPos = GetDocBarDropPosition(LayoutInput(), FLayout, TPoint{P.x(), P.y()});
    const int32_t From = IndexOfDoc(FDragButton->Doc);
    if (FDropPos.Button < 0) {
        setCursor(FDropPos.FarAway ? DbRemovalCursor() : QCursor(Qt::ForbiddenCursor));
    } else if (FSorted || FDropPos.Button == From || FDropPos.Button == From + 1) {
        setCursor(Qt::ForbiddenCursor);
        FDropPos.Button = -1;
    } else {
        setCursor(Qt::DragMoveCursor);
    }
    update();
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
        FDragButton = nullptr;
        if (ButtonAt(P) == Button) ButtonClick(*Button, Event->modifiers());
        return;
    }
    const TDocBarDropPosition Drop = GetDocBarDropPosition(LayoutInput(), FLayout, TPoint{P.x(), P.y()});
    TDoc* Doc = Button->Doc;
    const int32_t From = IndexOfDoc(Doc);
    EndDrag();
    if (Drop.Button >= 0) {
        if (FSorted || Drop.Button == From || Drop.Button == From + 1) return;
        if (H.MoveDocument) H.MoveDocument(From, Drop.Button);
        auto Moved = std::move(FButtons[size_t(From)]);
        FButtons.erase(FButtons.begin() + From);
        const int32_t To = Drop.Button > From ? Drop.Button - 1 : Drop.Button;
        FButtons.insert(FButtons.begin() + To, std::move(Moved));
        FActiveIndex = IndexOfDoc(H.ActiveDocument ? H.ActiveDocument() : nullptr);
        LayoutButtons(false);
        if (H.RefreshUI) H.RefreshUI();
    } else if (Drop.FarAway) {
        // Dropped well away from the bar: the document closes.
        if (H.Activate) H.Activate(*Doc);
        if (H.RunCommand) H.RunCommand(140);
    }
}

void TDocBar::ButtonClick(TDocBarButton& Button, Qt::KeyboardModifiers Modifiers) {
    const TDocBarHooks& H = DocBarHooks();
    TDoc* Doc = Button.Doc;
    if (H.Selection && (Modifiers & (Qt::ShiftModifier | Qt::ControlModifier))) {
        std::vector<TDoc*>& Selected = H.Selection();
        TDoc* Active = H.ActiveDocument ? H.ActiveDocument() : nullptr;
        if (Modifiers & Qt::ShiftModifier) {
            const int32_t A = IndexOfDoc(Active), B = IndexOfDoc(Doc);
            if (A >= 0 && B >= 0)
                for (int32_t I = std::min(A, B); I <= std::max(A, B); ++I)
                    if (std::find(Selected.begin(), Selected.end(), FButtons[size_t(I)]->Doc) == Selected.end())
                        Selected.push_back(FButtons[size_t(I)]->Doc);
        } else {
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
    TDocBarButton* Button = FHovered;
    SetHovered(nullptr);
    if (!Button) return;
    TDoc* Active = H.ActiveDocument ? H.ActiveDocument() : nullptr;
    if (Button->Doc != Active && H.Activate) H.Activate(*Button->Doc);
    if (H.RunCommand) H.RunCommand(140);
}

void TDocBar::mouseDoubleClickEvent(QMouseEvent* Event) {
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

// ---- Drop target ---------------------------------------------------------------

void TDocBar::dragEnterEvent(QDragEnterEvent* Event) {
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
        Painter.drawRect(R.adjusted(1, 1, -2, -2));
    }
    if (Selected) {
        Painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
        Painter.drawRect(R.adjusted(2, 2, -3, -3));
    }
    const bool Rotated = DbRotated(FAlign, FHorizontalCaptions);
    const int32_t IconSize = DocBarMetrics().Icon;
    // The content is laid out across the button, then turned into it.
    const int Across = Rotated ? R.width() : R.height();
    const int Along = Rotated ? R.height() : R.width();
    const int Offset = (Across - IconSize) / 2;
    Painter.save();
    if (Rotated) {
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
    const QColor Background = QApplication::palette().color(QPalette::Window);
    P.fillRect(rect(), Background);
    P.setPen(QApplication::palette().color(QPalette::Mid));
    P.drawLine(0, 0, width() - 1, 0);
    if (FAlign == dbaLeft) P.drawLine(width() - 1, 0, width() - 1, height() - 1);
    P.setFont(font());
    for (auto& B : FButtons)
        if (B->Visible) PaintButton(P, *B);
    if (FLayout.ScrollShown) {
        const bool Side = FAlign == dbaLeft || FAlign == dbaRight;
        for (int S = 0; S < 2; ++S) {
            const QRect R = DbRect(FLayout.Scroll[S]);
            P.setPen(FLayout.ScrollEnabled[S] ? Qt::black : Qt::gray);
            P.setBrush(FLayout.ScrollEnabled[S] ? Qt::black : Qt::gray);
            const QPoint C = R.center();
            const int A = 5;
            if (Side) {
                const int D = S == 0 ? -A : A;
                const QPoint Arrow[] = {{C.x() - A, C.y() - D / 2}, {C.x() + A, C.y() - D / 2}, {C.x(), C.y() + D / 2}};
                P.drawPolygon(Arrow, 3);
            } else {
                const int D = S == 0 ? -A : A;
                const QPoint Arrow[] = {{C.x() - D / 2, C.y() - A}, {C.x() - D / 2, C.y() + A}, {C.x() + D / 2, C.y()}};
                P.drawPolygon(Arrow, 3);
            }
        }
        P.setBrush(Qt::NoBrush);
    }
    // The insertion marker of a drag: a line with serifs at its ends.
    if (Dragging() && FDropPos.Button >= 0) {
        const int32_t Thick = DocBarMetrics().RowHeight;
        P.setPen(Qt::NoPen);
        P.setBrush(Qt::black);
        const QPoint M(FDropPos.Marker.X, FDropPos.Marker.Y);
        if (FAlign == dbaLeft || FAlign == dbaRight) {
            const int W = FHorizontalCaptions ? width() - 4 : Thick;
            P.drawRect(M.x(), M.y() - 1, W, 2);
            P.drawRect(M.x() - 2, M.y() - 3, 2, 6);
            P.drawRect(M.x() + W, M.y() - 3, 2, 6);
        } else {
            P.drawRect(M.x() - 1, M.y(), 2, Thick);
            P.drawRect(M.x() - 3, M.y() - 2, 6, 2);
            P.drawRect(M.x() - 3, M.y() + Thick, 6, 2);
        }
    }
    PaintPersonalizeHighlight(P, rect(), pfDocBar);
}

} // namespace qv
