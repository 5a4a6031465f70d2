#include "foundation/FitToText.h"

#include "foundation/DialogSupport.h"
#include "foundation/Units.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QFontMetrics>
#include <QFrame>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStackedWidget>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <QWidget>

#include <algorithm>
#include <vector>

namespace qv {

namespace {

// Containers whose children stand where the form's code put them: the form
// itself, plain panels, frames and group boxes, and the pages of page controls.
// Any other widget with children (an edit with its spin buttons, a list with its
// scroll bars) arranges them itself.
bool FttIsPlainContainer(const QWidget* W) {
    const char* Name = W->metaObject()->className();
    return qstrcmp(Name, "QWidget") == 0 || qstrcmp(Name, "QFrame") == 0 || qobject_cast<const QGroupBox*>(W);
}

// The child controls placed by hand: all of them, or only those the form shows.
std::vector<QWidget*> FttChildren(const QWidget* W, bool ShownOnly) {
    std::vector<QWidget*> Out;
    for (QObject* O : W->children()) {
        auto* C = qobject_cast<QWidget*>(O);
        if (!C || C->isWindow()) continue;
        if (W->layout() && W->layout()->indexOf(C) >= 0) continue;
        if (ShownOnly && C->isHidden()) continue;
        Out.push_back(C);
    }
    return Out;
}

// setGeometry stops at a fixed size; a fitted control keeps being fixed, at its new size.
void FttSetGeometry(QWidget* C, const QRect& R) {
    if (R.width() != C->width()) {
        if (C->minimumWidth() == C->maximumWidth()) C->setFixedWidth(R.width());
        else if (C->maximumWidth() < R.width()) C->setMaximumWidth(R.width());
    }
    if (R.height() != C->height()) {
        if (C->minimumHeight() == C->maximumHeight()) C->setFixedHeight(R.height());
        else if (C->maximumHeight() < R.height()) C->setMaximumHeight(R.height());
    }
    C->setGeometry(R);
}

// Stretches the container's x axis at X0 by D: what starts at or right of X0
// moves, what spans X0 (or ends on it) widens. Monotone, so no new overlaps.
void FttInsertColumn(QWidget* W, int X0, int D) {
    for (QWidget* C : FttChildren(W, false)) {
        QRect R = C->geometry();
        if (R.left() >= X0) R.translate(D, 0);
        else if (R.left() + R.width() >= X0) R.setWidth(R.width() + D);
        else continue;
        FttSetGeometry(C, R);
    }
}

void FttInsertRow(QWidget* W, int Y0, int D) {
    for (QWidget* C : FttChildren(W, false)) {
        QRect R = C->geometry();
        if (R.top() >= Y0) R.translate(0, D);
        else if (R.top() + R.height() >= Y0) R.setHeight(R.height() + D);
        else continue;
        FttSetGeometry(C, R);
    }
}

// Captions whose frame is transparent: the design may have drawn them wider or
// taller than their text, under a neighbour.
bool FttIsCaption(const QWidget* C) {
    return qobject_cast<const QLabel*>(C) || qobject_cast<const QCheckBox*>(C) || qobject_cast<const QRadioButton*>(C);
}

// A group box or frame drawn behind the controls that lie inside it.
bool FttHolds(const QWidget* Frame, const QWidget* C) {
    return (qobject_cast<const QGroupBox*>(Frame) || qstrcmp(Frame->metaObject()->className(), "QFrame") == 0) &&
           Frame->geometry().contains(C->geometry());
}

// A caption that reaches under a neighbour ends where the neighbour starts (or
// starts where the one above it ends), as long as its text keeps its height; the
// text fit then makes the room the text really needs, moving the neighbour.
void FttTrimCaptions(QWidget* W) {
    const std::vector<QWidget*> Shown = FttChildren(W, true);
    for (QWidget* C : Shown) {
        if (!FttIsCaption(C)) continue;
        const int Least = QFontMetrics(C->font()).height();
        for (QWidget* O : Shown) {
            QRect R = C->geometry();
            const QRect S = O->geometry();
            if (O == C || !R.intersects(S) || FttHolds(O, C)) continue;
            // A neighbour beside the caption covers its height; one above or below
            // its width; otherwise the smaller overlap tells which it is.
            const QRect Both = R.intersected(S);
            const bool Beside = S.top() <= R.top() && S.bottom() >= R.bottom();
            const bool AboveOrBelow = S.left() <= R.left() && S.right() >= R.right();
            if (Beside || (!AboveOrBelow && Both.width() <= Both.height())) {
                if (S.left() <= R.left()) continue;
                R.setRight(S.left() - 1);
            } else if (S.top() > R.top() && S.top() - R.top() >= Least) {
                R.setBottom(S.top() - 1);
            } else if (S.bottom() < R.bottom() && R.bottom() - S.bottom() >= Least) {
                R.setTop(S.bottom() + 1);
            } else {
                continue;
            }
            FttSetGeometry(C, R);
        }
    }
}

QSize FttFitChildren(QWidget* W, QSize Size);

// The pages of a page control all get the stack's size; the largest need wins.
QSize FttFitPages(QStackedWidget* Stack) {
    const QSize PageSize = Stack->contentsRect().size();
    QSize Need(0, 0);
    for (int I = 0; I < Stack->count(); ++I) {
        QWidget* Page = Stack->widget(I);
        if (Page && FttIsPlainContainer(Page)) Need = Need.expandedTo(FttFitChildren(Page, PageSize));
    }
    return Need;
}

QStackedWidget* FttStackOf(QWidget* C) {
    if (auto* Stack = qobject_cast<QStackedWidget*>(C)) return Stack;
    if (qobject_cast<QTabWidget*>(C)) return C->findChild<QStackedWidget*>(QString(), Qt::FindDirectChildrenOnly);
    return nullptr;
}

// A container's growth, given the size it has (or will have, for a page).
QSize FttFitChildren(QWidget* W, QSize Size) {
    const QSize Start = Size;
    const bool Free = W->layout() == nullptr;
    auto Widen = [&](int X0, int D) {
        if (D <= 0 || !Free) return;
        FttInsertColumn(W, X0, D);
        if (X0 <= Size.width()) Size.rwidth() += D;
    };
    auto Lengthen = [&](int Y0, int D) {
        if (D <= 0 || !Free) return;
        FttInsertRow(W, Y0, D);
        if (Y0 <= Size.height()) Size.rheight() += D;
    };
    // Inner containers first: their growth is room made at their right and bottom edges.
    for (QWidget* C : FttChildren(W, true)) {
        QSize Need(0, 0);
        if (QStackedWidget* Stack = FttStackOf(C)) Need = FttFitPages(Stack);
        else if (FttIsPlainContainer(C)) Need = FttFitChildren(C, C->size());
        if (Need.isNull()) continue;
        if (!Free) {
            C->setMinimumSize(C->size() + Need);
            continue;
        }
        Widen(C->x() + C->width(), Need.width());
        Lengthen(C->y() + C->height(), Need.height());
    }
    if (!Free) return QSize(0, 0);
    FttTrimCaptions(W);
    for (QWidget* C : FttChildren(W, true)) {
        Widen(C->x() + C->width(), NeededTextWidth(C) - C->width());
        Lengthen(C->y() + C->height(), NeededTextHeight(C) - C->height());
    }
    // What still reaches past the edge (a button cut by its page's frame) makes
    // the container grow, with a little room at the edge.
    const int Edge = ScaleToUIFont(4);
    int Right = 0, Bottom = 0;
    for (QWidget* C : FttChildren(W, true)) {
        Right = std::max(Right, C->x() + C->width());
        Bottom = std::max(Bottom, C->y() + C->height());
    }
    if (Right > Size.width()) Size.setWidth(Right + Edge);
    if (Bottom > Size.height()) Size.setHeight(Bottom + Edge);
    return Size - Start;
}

void FttResize(QWidget* W, const QSize& S) {
    FttSetGeometry(W, QRect(W->pos(), S));
}

} // namespace

int NeededTextWidth(const QWidget* Control) {
    const QFontMetrics Metrics(Control->font());
    if (auto* Label = qobject_cast<const QLabel*>(Control)) {
        if (Label->wordWrap() || Label->text().isEmpty() || !Label->pixmap().isNull() || Label->movie()) return 0;
        return Label->sizeHint().width();
    }
    if (qobject_cast<const QCheckBox*>(Control) || qobject_cast<const QRadioButton*>(Control))
        return static_cast<const QAbstractButton*>(Control)->text().isEmpty() ? 0 : Control->sizeHint().width();
    if (auto* Button = qobject_cast<const QPushButton*>(Control)) {
        if (Button->text().isEmpty()) return 0;
        // The button's text with its margins and frame, without the style's least
        // width for buttons (which a short caption does not need).
        const QStyle* Style = Button->style();
        int Width = Metrics.size(Qt::TextShowMnemonic, Button->text()).width();
        if (!Button->icon().isNull()) Width += Button->iconSize().width() + 4;
        if (Button->menu()) Width += Style->pixelMetric(QStyle::PM_MenuButtonIndicator, nullptr, Button);
        return Width + Style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, Button) +
               2 * Style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, Button);
    }
    if (auto* Tool = qobject_cast<const QToolButton*>(Control)) {
        if (Tool->text().isEmpty() || Tool->toolButtonStyle() == Qt::ToolButtonIconOnly) return 0;
        return Tool->sizeHint().width();
    }
    if (auto* Group = qobject_cast<const QGroupBox*>(Control)) {
        if (Group->title().isEmpty()) return 0;
        if (!Group->layout()) return Group->minimumSizeHint().width();
        return Metrics.size(Qt::TextShowMnemonic, Group->title()).width() + 3 * Metrics.averageCharWidth();
    }
    return 0;
}

int NeededTextHeight(const QWidget* Control) {
    auto* Label = qobject_cast<const QLabel*>(Control);
    if (!Label || !Label->wordWrap() || Label->text().isEmpty()) return 0;
    return Label->heightForWidth(Label->width());
}

QRect WorkAreaOf(const QWidget* Window) {
    // The program's own measure of the screen its main window is on, as every
    // placement of a window uses it.
    if (ScreenWidth > 0 && ScreenHeight > 0) return QRect(ScreenLeft, ScreenTop, ScreenWidth, ScreenHeight);
    QScreen* Screen = QGuiApplication::screenAt(Window->geometry().center());
    if (!Screen) Screen = Window->screen();
    if (!Screen) Screen = QGuiApplication::primaryScreen();
    return Screen ? Screen->availableGeometry() : QRect();
}

void KeepWindowInWorkArea(QWidget* Window) {
    const QRect Area = WorkAreaOf(Window);
    if (Area.isEmpty()) return;
    const QRect Frame = Window->frameGeometry();
    int X = Frame.x(), Y = Frame.y();
    // The top left corner wins: the title bar and the first controls stay reachable.
    X = std::max(std::min(X, Area.x() + Area.width() - Frame.width()), Area.x());
    Y = std::max(std::min(Y, Area.y() + Area.height() - Frame.height()), Area.y());
    if (X != Frame.x() || Y != Frame.y()) Window->move(Window->x() + X - Frame.x(), Window->y() + Y - Frame.y());
}

bool FitFormToText(QWidget* Form) {
    if (!Form) return false;
    QSize Grow(0, 0);
    if (FttIsPlainContainer(Form) || Form->isWindow()) {
        Grow = FttFitChildren(Form, Form->size());
        if (!Grow.isNull()) {
            FttResize(Form, Form->size() + Grow);
            // It grows about its centre, where it was placed.
            if (Form->isWindow()) Form->move(Form->x() - Grow.width() / 2, Form->y() - Grow.height() / 2);
        }
    }
    if (Form->isWindow()) KeepWindowInWorkArea(Form);
    return !Grow.isNull();
}

} // namespace qv
