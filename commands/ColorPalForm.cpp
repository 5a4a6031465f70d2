/*
 * Shows the colour drop-down, the combo box that opens it and the dialog that edits its colours.
 * They share the palette in the options, where entry 0 is the automatic colour and the colours to
 * pick from follow. BuildButtons copies those colours and computes the rectangles that painting,
 * hit testing and hints use, so it has to run before the panel shows with a new value or palette.
 * A pick sets Value and calls OnChanged, through which the combo box or the toolbar manager hides
 * the drop-down and takes the colour. Hiding hands the activation back and ends the wait loop of a
 * blocking ShowAt.
 */
#include "commands/ColorPalForm.h"

#include "commands/HotKeys.h"
#include "commands/ToolbarManager.h"
#include "foundation/Colors.h"
#include "foundation/CommonDlg.h"
#include "foundation/MsgBox.h"
#include "foundation/Options.h"
#include "platform/Locale.h"
#include "platform/Screen.h"

#include <QApplication>
#include <QEventLoop>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QToolTip>

#include <algorithm>
#include <cmath>
#include <memory>
#include <tuple>

namespace qv {

namespace {

// Holds plain colours only; UserPalette puts the automatic entry in front of them.
const std::vector<uint32_t> DefaultPalette(BuiltinPalette.begin(), BuiltinPalette.end());

constexpr int HitMore = 1000, HitCustomize = 1001, HitAdd = 1002, HitNone = -100;

int PaletteScreenDpi() {
    const int Dpi = GetScreenInfo().PixelsPerInchX;
    return Dpi > 0 ? Dpi : 96;
}
// Scales a size given for 96 dpi and rounds down: 7 pixels at 144 dpi become 10.
int Scaled(int Pixels) { return Pixels * PaletteScreenDpi() / 96; }

// Red is in the low byte: 0xFF8000 gives red 0, green 128, blue 255.
QColor ToQColor(uint32_t C) { return QColor(int(C & 0xFF), int((C >> 8) & 0xFF), int((C >> 16) & 0xFF)); }
uint32_t FromQColor(const QColor& C) { return uint32_t(C.red()) | uint32_t(C.green()) << 8 | uint32_t(C.blue()) << 16; }
QRect ToQRect(const TRect& R) { return QRect(R.Left, R.Top, R.Width(), R.Height()); }
QString Text(const std::string& S) { return QString::fromStdU16String(Cp1252ToWide(S)); }

// Fills an empty palette in the options themselves, so the result has at least the automatic
// entry. BuildButtons relies on this when it starts at begin() + 1.
std::vector<uint32_t>& UserPalette() {
    std::vector<uint32_t>& P = Options.ColorScheme.Palette;
    if (P.empty()) {
        P.push_back(PalAutoColor);
        P.insert(P.end(), DefaultPalette.begin(), DefaultPalette.end());
    }
    return P;
}

std::string ColorName(uint32_t Color) { return TColorManager::GetColorName(TColor(Color)); }

// The key text of the complex hot key that sets a colour, empty when none.
std::string ColorKeyText(int32_t Command, uint32_t Color) {
    // Only commands 704 (highlight) and 705 (font colour) have a complex hot key to look up; for
    // others the hint shows the name alone.
    if (Command != 704 && Command != 705) return std::string();
    TVarCommand_Param Param;
    Param.Value = int32_t(Color);
    int32_t Line = 0;
    const uint32_t Key = HotKeyManager().FindComplexKeyOfValue(Command == 704 ? chkHighlightColor : chkFontColor, Param, Line);
    return Key ? THotKeyManager::KeyCodeToText(Key) : std::string();
}

} // namespace

const std::vector<uint32_t>& DefaultColorPalette() { return DefaultPalette; }

// Returns a reference so that a caller can install a replacement for the system colour dialog. The
// replacement answers false for a cancelled choice.
std::function<bool(TColor& Color)>& ColorDialogRunner() {
    static std::function<bool(TColor&)> Runner;
    return Runner;
}

namespace {
// False means cancelled, and callers then drop the colour. The system dialog changes Color only
// after it was accepted.
bool RunColorDialog(TColor& Color) {
    if (ColorDialogRunner()) return ColorDialogRunner()(Color);
    TColorDialog Dialog;
    Dialog.Color = Color;
    if (!Dialog.Execute()) return false;
    Color = Dialog.Color;
    return true;
}
} // namespace

// Computes the rectangles from its arguments alone, without a widget. With 40 colours, one special
// and no custom colour at 96 dpi, D is 21, the width 8 * 21 + 14 = 182 and the height 25 + 21 * 6
// + 18 = 169. The buttons then start at 169 - 25 - 7 = 137, just where the grid ends: 7 + 25 + 5 *
// 21.
TColorPalLayout ComputeColorPalLayout(size_t ColorCount, int ShownSpecials, bool Custom, int LabelWidth, int Dpi) {
    TColorPalLayout L;
    const int D = 21 * Dpi / 96;
    L.Cell = D;
    L.Custom = Custom;
    // Rounds up to full rows of eight: 41 colours need 6.
    const int Rows = int((ColorCount + 7) / 8);
    const int S = ShownSpecials, C = Custom ? 1 : 0;
    L.Width = 8 * D + 14;
    // The 18 is made up of the margins of 7 above and below and the 4 pixels by which the bottom
    // buttons are taller than a cell.
    L.Height = S * (D + 4) + C * (D * 2 / 3) + D * (Rows + C + 1) + 18;
    for (int I = 0; I < S; ++I) L.Specials.push_back(TRect{7, 7 + I * (D + 4), 7 + 8 * D, 7 + I * (D + 4) + D + 4});
    const int GridTop = 7 + S * (D + 4);
    for (size_t I = 0; I < ColorCount; ++I) {
        const int X = 7 + int(I % 8) * D, Y = GridTop + int(I / 8) * D;
        L.Colors.push_back(TRect{X, Y, X + D, Y + D});
    }
    if (Custom) {
        const int Top = GridTop + Rows * D + D / 2;
        // Moves the custom cell to the first grid column past the label. A label 80 wide gives (80
        // + 14 + 20) / 21 = 5 columns, so the cell starts at 7 + 105 = 112, clear of the label's
        // end at 94.
        const int Left = 7 + (LabelWidth + 14 + D - 1) / D * D;
        // The custom cell goes last, at index ColorCount, where BuildButtons puts its value in
        // FValues.
        L.Colors.push_back(TRect{Left, Top, Left + D, Top + D});
        L.Separator = TRect{7, Top - (D / 4 + 1), L.Width - 7, Top - (D / 4 + 1) + 2};
        L.Label = TRect{14, Top, 14 + LabelWidth, Top + D};
        L.Add = TRect{Left + D, Top, Left + 2 * D, Top + D};
    }
    const int Half = (L.Width - 14) / 2, ButtonTop = L.Height - (D + 4) - 7;
    L.More = TRect{7, ButtonTop, 7 + Half, ButtonTop + D + 4};
    L.Customize = TRect{Half + 7, ButtonTop, Half + 7 + Half, ButtonTop + D + 4};
    return L;
}

// ---------------------------------------------------------------------------
// TColorPal

TColorPal::TColorPal(QWidget* Parent) : QWidget(Parent) {
    Specials[0].Shown = true;
    Specials[0].Caption = "Auto";
    // Without tracking, Qt sends move events only while a button is held, and the hot cell would
    // not follow the mouse.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
}

// Call this after a change of Value, the specials or the palette that may add or remove the custom
// row. It can change the widget's size, and OnResized lets the form around it follow.
void TColorPal::BuildButtons() {
    const std::vector<uint32_t>& P = UserPalette();
    FValues.assign(P.begin() + 1, P.end());
    int Shown = 0;
    bool IsSpecial = false;
    for (const TSpecial& S : Specials) {
        if (!S.Shown) continue;
        ++Shown;
        IsSpecial = IsSpecial || S.Value == Value;
    }
    // A custom row appears only for a real colour that no shown special and no palette entry has.
    const bool Custom = Value != PalMixed && !IsSpecial && std::find(FValues.begin(), FValues.end(), Value) == FValues.end();
    QFont LabelFont = font();
    const int LabelWidth = QFontMetrics(LabelFont).horizontalAdvance(QStringLiteral("Custom color:"));
    FLayout = ComputeColorPalLayout(FValues.size(), Shown, Custom, LabelWidth, PaletteScreenDpi());
    // Added after the layout, which was given the count without it and made the extra rectangle
    // itself. FValues and the colour rectangles end up equally long.
    if (Custom) FValues.push_back(Value);
    resize(FLayout.Width, FLayout.Height);
    setFixedSize(FLayout.Width, FLayout.Height);
    UpdateDown();
    if (OnResized) OnResized();
}

// A full repaint is enough, as no pressed state is stored: painting compares each entry with
// Value.
void TColorPal::UpdateDown() { update(); }

// Negative numbers count the shown specials only. If specials 0 and 2 are shown, -1 is special 0
// and -2 is special 2.
bool TColorPal::IsPressed(int Button) const {
    if (Button < 0) {
        int Shown = 0;
        for (const TSpecial& S : Specials) {
            if (!S.Shown) continue;
            if (-1 - Shown == Button) return S.Value == Value;
            ++Shown;
        }
        return false;
    }
    return size_t(Button) < FValues.size() && FValues[size_t(Button)] == Value;
}

// Index counts the shown specials only, as the hit codes do. OnChanged also runs when the value
// picked is the current one, so a drop-down closes on that too.
void TColorPal::PickSpecial(int Index) {
    int Shown = 0;
    for (const TSpecial& S : Specials) {
        if (!S.Shown) continue;
        if (Shown++ == Index) {
            Value = S.Value;
            UpdateDown();
            if (OnChanged) OnChanged();
            return;
        }
    }
}

// Value is set before OnChanged, because the handlers read the colour from it.
void TColorPal::PickColor(size_t Index) {
    if (Index >= FValues.size()) return;
    Value = FValues[Index];
    UpdateDown();
    if (OnChanged) OnChanged();
}

void TColorPal::MoreColors() {
    // The colour dialog needs the keys and the mouse that the drop-down holds.
    if (dynamic_cast<TColorPalForm*>(window()) && OnClosing) OnClosing();
    // The dialog opens on the colour last chosen in it, not on the current Value.
    TColor Color = TColor(Options.ColorScheme.MoreCols);
    if (!RunColorDialog(Color)) {
        if (OnClosing) OnClosing();
        return;
    }
    // Keeps only the three colour bytes, the form that palette entries are compared in.
    Options.ColorScheme.MoreCols = int32_t(uint32_t(Color) & 0xFFFFFF);
    if (OnClosing) OnClosing();
    Value = uint32_t(Color) & 0xFFFFFF;
    // The chosen colour may lie outside the palette, so the custom row is worked out again before
    // OnChanged tells the owner.
    BuildButtons();
    if (OnChanged) OnChanged();
    if (OwnerCombo) OwnerCombo->update();
}

// The custom row exists only when Value is not in the palette, so this adds no duplicate. The
// rebuild then finds Value among the palette colours and removes the row.
void TColorPal::AddCustomColor() {
    if (!FLayout.Custom) return;
    UserPalette().push_back(Value);
    BuildButtons();
    if (OnPaletteChanged) OnPaletteChanged();
}

void TColorPal::EditPalette() {
    // A drop-down is no window to stand over: the editor goes over the window
    // the drop-down was opened from.
    QWidget* Owner = this;
    if (auto* Form = dynamic_cast<TColorPalForm*>(window()))
        if (QWidget* From = Form->OpenedFrom()) Owner = From;
    EditColorPalette(Owner);
}

void TColorPal::Customize() {
    // The drop-down closes first, so that the editor is the only window with the keys.
    const bool InDropDown = dynamic_cast<TColorPalForm*>(window()) != nullptr;
    if (InDropDown && OnClosing) OnClosing();
    EditPalette();
    if (InDropDown)
        if (QWidget* From = static_cast<TColorPalForm*>(window())->OpenedFrom(); From && From->isVisible())
            From->activateWindow();
    // The editor may have removed the current colour or added it, so the custom row and the size
    // are worked out afresh. This and OnPaletteChanged also happen after a cancelled edit.
    BuildButtons();
    if (!InDropDown && OnClosing) OnClosing();
    if (OnPaletteChanged) OnPaletteChanged();
}

// Specials are numbered among the shown ones, since the layout holds rectangles for those alone.
// The custom cell answers as an ordinary colour index.
int TColorPal::HitTest(const QPoint& P) const {
    const TPoint Point{P.x(), P.y()};
    for (size_t I = 0; I < FLayout.Specials.size(); ++I)
        if (FLayout.Specials[I].Contains(Point)) return -1 - int(I);
    for (size_t I = 0; I < FLayout.Colors.size(); ++I)
        if (FLayout.Colors[I].Contains(Point)) return int(I);
    if (FLayout.More.Contains(Point)) return HitMore;
    if (FLayout.Customize.Contains(Point)) return HitCustomize;
    if (FLayout.Custom && FLayout.Add.Contains(Point)) return HitAdd;
    return HitNone;
}

std::string TColorPal::HintAt(const QPoint& Point) const {
    const int Hit = HitTest(Point);
    if (Hit == HitAdd) return "Permanently add the custom color to the color palette for later use";
    // The second test also keeps out the button codes, which lie past the end of FValues.
    if (Hit >= 0 && size_t(Hit) < FValues.size()) {
        const std::string Name = ColorName(FValues[size_t(Hit)]);
        const std::string Key = ColorKeyText(Command, FValues[size_t(Hit)]);
        return Key.empty() ? Name : Name + " (" + Key + ")";
    }
    if (Hit == -1) {
        // The first special's key text, for the font colour and highlight drop-downs.
        for (const TSpecial& S : Specials)
            if (S.Shown) return ColorKeyText(Command, S.Value);
    }
    return std::string();
}

void TColorPal::paintEvent(QPaintEvent*) {
    QPainter P(this);
    const QPalette Pal = palette();
    P.fillRect(rect(), Pal.color(QPalette::Window));
    P.setPen(Pal.color(QPalette::Mid));
    // A one-pixel pen draws a rectangle one pixel wider and taller than its size, so the frames
    // here are shrunk by one to stay inside.
    P.drawRect(rect().adjusted(0, 0, -1, -1));
    QFont Arial = font();
    Arial.setFamily(QStringLiteral("Arial"));
    const QColor Shadow = Pal.color(QPalette::Dark);
    // Pressed wins over hot for the fill, and both get the same frame.
    auto Button = [&](const TRect& R, bool Pressed, bool Hot) {
        const QRect Q = ToQRect(R);
        if (Pressed) P.fillRect(Q, Pal.color(QPalette::Highlight).lighter(160));
        else if (Hot) P.fillRect(Q, Pal.color(QPalette::Highlight).lighter(185));
        if (Pressed || Hot) {
            P.setPen(Pal.color(QPalette::Highlight));
            P.drawRect(Q.adjusted(0, 0, -1, -1));
        }
    };
    int Shown = 0;
    for (const TSpecial& S : Specials) {
        if (!S.Shown) continue;
        // Shown, not the position in Specials, picks the rectangle, because hidden specials have
        // none.
        const TRect R = FLayout.Specials[size_t(Shown)];
        Button(R, S.Value == Value, FHot == -1 - Shown);
        const QRect Q = ToQRect(R);
        P.setPen(Pal.color(QPalette::Light));
        P.drawRect(Q.adjusted(1, 1, -2, -2));
        if (S.Swatch != PalNoSwatch) {
            const int Side = R.Height() - Scaled(10);
            const QRect Swatch(Q.left() + Scaled(5), Q.top() + (Q.height() - Side) / 2, Side, Side);
            P.fillRect(Swatch, ToQColor(S.Swatch));
            P.setPen(Shadow);
            P.drawRect(Swatch.adjusted(0, 0, -1, -1));
        }
        P.setFont(Arial);
        P.setPen(Pal.color(QPalette::WindowText));
        P.drawText(Q, Qt::AlignCenter, Text(S.Caption));
        ++Shown;
    }
    // Centres a swatch of 15 in the cell: at 96 dpi (21 - 15) / 2 leaves 3 pixels on each side.
    const int Inset = (FLayout.Cell - Scaled(15)) / 2;
    for (size_t I = 0; I < FLayout.Colors.size() && I < FValues.size(); ++I) {
        const TRect R = FLayout.Colors[I];
        Button(R, FValues[I] == Value, FHot == int(I));
        const QRect Swatch = ToQRect(R).adjusted(Inset, Inset, -Inset, -Inset);
        P.fillRect(Swatch, ToQColor(FValues[I]));
        P.setPen(Shadow);
        P.drawRect(Swatch.adjusted(0, 0, -1, -1));
    }
    if (FLayout.Custom) {
        P.fillRect(ToQRect(FLayout.Separator), Pal.color(QPalette::Mid));
        P.setFont(font());
        P.setPen(Pal.color(QPalette::WindowText));
        P.drawText(ToQRect(FLayout.Label), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Custom color:"));
        Button(FLayout.Add, false, FHot == HitAdd);
        // The add glyph: a small triangle of single pixels, odd width.
        int W = Scaled(7);
        // An odd width lets the triangle end in a single pixel: a width of 7 gives rows of 7, 5, 3
        // and 1.
        if (W % 2 == 0) ++W;
        const QRect A = ToQRect(FLayout.Add);
        const int X0 = A.center().x() - W / 2, Y0 = A.center().y() - W / 4;
        P.setPen(Pal.color(QPalette::ButtonText));
        for (int Row = 0; Row <= W / 2; ++Row) P.drawLine(X0 + Row, Y0 + Row, X0 + W - 1 - Row, Y0 + Row);
    }
    P.setFont(Arial);
    for (const auto& [R, Caption, Hit] : {std::tuple<TRect, const char*, int>{FLayout.More, "More Colors...", HitMore},
                                          std::tuple<TRect, const char*, int>{FLayout.Customize, "Customize...", HitCustomize}}) {
        const QRect Q = ToQRect(R);
        P.fillRect(Q, FHot == Hit ? Pal.color(QPalette::Midlight) : Pal.color(QPalette::Button));
        P.setPen(Pal.color(QPalette::Mid));
        P.drawRect(Q.adjusted(0, 0, -1, -1));
        P.setPen(Pal.color(QPalette::ButtonText));
        P.drawText(Q, Qt::AlignCenter, QString::fromLatin1(Caption));
    }
}

void TColorPal::mouseMoveEvent(QMouseEvent* Event) {
    const int Hit = HitTest(Event->position().toPoint());
    // Repaints only when the mouse enters another cell, not on each move.
    if (Hit != FHot) {
        FHot = Hit;
        update();
    }
}

void TColorPal::leaveEvent(QEvent*) {
    FHot = HitNone;
    update();
}

void TColorPal::mouseReleaseEvent(QMouseEvent* Event) {
    if (Event->button() != Qt::LeftButton) return;
    const int Hit = HitTest(Event->position().toPoint());
    // HitNone is negative too and has to be kept out. The code is turned back into an index: -2
    // gives special 1.
    if (Hit < 0 && Hit != HitNone) PickSpecial(-1 - Hit);
    else if (Hit >= 0 && Hit < HitMore) PickColor(size_t(Hit));
    else if (Hit == HitMore) MoreColors();
    else if (Hit == HitCustomize) Customize();
    else if (Hit == HitAdd) AddCustomColor();
}

void TColorPal::keyPressEvent(QKeyEvent* Event) {
    if (Event->key() == Qt::Key_Escape) {
        if (OnClosing) OnClosing();
        // Hides the window around the panel even when no OnClosing is set; a panel that is its own
        // window stays open.
        if (QWidget* Top = window(); Top != this) Top->hide();
        return;
    }
    QWidget::keyPressEvent(Event);
}

bool TColorPal::event(QEvent* Event) {
    if (Event->type() == QEvent::ToolTip) {
        auto* Help = static_cast<QHelpEvent*>(Event);
        const std::string Hint = HintAt(Help->pos());
        // An empty hint removes the tip of the cell the mouse was over before.
        if (Hint.empty()) QToolTip::hideText();
        else QToolTip::showText(Help->globalPos(), Text(Hint), this);
        return true;
    }
    return QWidget::event(Event);
}

// ---------------------------------------------------------------------------
// TColorPalForm

TColorPalForm::TColorPalForm(QWidget* Owner)
    // A popup, as a menu is: it has the mouse and the keys while it shows without
    // taking the activation from the window it drops from, and a click outside
    // closes it.
    : QWidget(nullptr, Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint),
      FOwner(Owner) {
    Palette = new TColorPal(this);
    Palette->move(0, 0);
    Palette->OnResized = [this] { resize(Palette->size()); };
    Palette->OnClosing = [this] {
        hide();
        if (FOwner) FOwner->setFocus();
    };
}

// The window recorded by ShowAt comes first, then the owner's window. The result is null when
// there is neither, so callers test it.
QWidget* TColorPalForm::OpenedFrom() const {
    if (FOpenedFrom) return FOpenedFrom;
    return FOwner ? FOwner->window() : nullptr;
}

void TColorPalForm::ShowAt(const QPoint& Point, bool RunLoop) {
    // The window that had the keys gets them back when the drop-down closes.
    QWidget* Active = QApplication::activeWindow();
    // The form must not record itself, or closing it would give the activation back to a hidden
    // window.
    FOpenedFrom = Active && Active != this ? Active : nullptr;
    resize(Palette->size());
    move(Point);
    show();
    Palette->setFocus();
    if (!RunLoop) return;
    // Blocks the caller until hideEvent quits the loop. FLoop points to a local object, so it is
    // cleared as soon as exec returns.
    QEventLoop Loop;
    FLoop = &Loop;
    Loop.exec();
    FLoop = nullptr;
}

void TColorPalForm::hideEvent(QHideEvent* Event) {
    QWidget::hideEvent(Event);
    // A drop-down that took the activation hands it back: without this the keys
    // and the next click went to no window until the user clicked one.
    if (QWidget* From = OpenedFrom(); From && From->isVisible() && !Event->spontaneous()) {
        From->activateWindow();
        if (QWidget* Focus = From->focusWidget()) Focus->setFocus(Qt::PopupFocusReason);
    }
    if (FLoop) FLoop->quit();
}

// ---------------------------------------------------------------------------
// TColorPalComboBox

TColorPalComboBox::TColorPalComboBox(QWidget* Parent) : QComboBox(Parent) {
    Form = new TColorPalForm(this);
    // Passing the flags again keeps the form a popup window; setParent without them would turn it
    // into a child drawn inside the combo box. The combo box now also owns it.
    Form->setParent(this, Form->windowFlags());
    Form->Palette->OwnerCombo = this;
    Form->Palette->OnChanged = [this] {
        Form->hide();
        update();
        if (OnChange) OnChange();
    };
}

// Sets the colour without calling OnChange. The rows are not rebuilt here, as showPopup does that
// before each opening.
void TColorPalComboBox::SetValue(uint32_t NewValue) {
    Form->Palette->Value = NewValue;
    update();
}

void TColorPalComboBox::showPopup() {
    Form->Palette->BuildButtons();
    const QPoint Below = mapToGlobal(QPoint(0, height()));
    // Does not wait: the choice arrives later through the palette's OnChanged.
    Form->ShowAt(Below, false);
}

void TColorPalComboBox::hidePopup() {
    Form->hide();
    QComboBox::hidePopup();
}

void TColorPalComboBox::paintEvent(QPaintEvent*) {
    QStylePainter P(this);
    QStyleOptionComboBox Option;
    initStyleOption(&Option);
    Option.currentText.clear();
    P.drawComplexControl(QStyle::CC_ComboBox, Option);
    const QRect Edit = style()->subControlRect(QStyle::CC_ComboBox, &Option, QStyle::SC_ComboBoxEditField, this);
    const TColorPal* Pal = Form->Palette;
    const uint32_t V = Pal->Value;
    const bool Special = Pal->Specials[0].Shown && V == Pal->Specials[0].Value;
    // A mixed value leaves the field empty, unless the first special itself stands for that value.
    if (V != PalMixed || Special) {
        const int Side = Edit.height() - 2;
        const QRect Swatch(Edit.left() + 1, Edit.top() + 1, Side, Side);
        const uint32_t Fill = Special ? Pal->Specials[0].Swatch : V;
        if (Fill != PalNoSwatch) {
            P.fillRect(Swatch, ToQColor(Fill));
            P.setPen(palette().color(QPalette::Dark));
            P.drawRect(Swatch.adjusted(0, 0, -1, -1));
        }
        if (Special) {
            P.setPen(palette().color(QPalette::WindowText));
            P.drawText(Edit.adjusted(Side + 6, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, Text(Pal->Specials[0].Caption));
        }
    }
}

// ---------------------------------------------------------------------------
// TEditColPalFrm

TEditColPalFrm::TEditColPalFrm(QWidget* Owner) : TStdDlgForm(Owner, 272, 250) {
    setWindowTitle(QStringLiteral("Customize Colors"));
    auto* Caption = new QLabel(QStringLiteral("&Colors:"), this);
    Caption->move(8, 8);
    LstBx = new QListWidget(this);
    LstBx->setGeometry(8, 27, 161, 184);
    LstBx->setIconSize(QSize(16, 16));
    Caption->setBuddy(LstBx);
    auto MakeButton = [this](const QString& Text, int Top, int Width) {
        auto* B = new QPushButton(Text, this);
        B->setGeometry(178, Top, Width, 25);
        return B;
    };
    NewBtn = MakeButton(QStringLiteral("&New..."), 27, 87);
    EditBtn = MakeButton(QStringLiteral("C&hange..."), 54, 87);
    DelBtn = MakeButton(QStringLiteral("&Delete"), 81, 87);
    UpBtn = MakeButton(QString(QChar(0x2191)), 115, 21);
    DownBtn = MakeButton(QString(QChar(0x2193)), 139, 21);
    RestoreBtn = MakeButton(QStringLiteral("&Restore Default"), 173, 87);
    QObject::connect(NewBtn, &QPushButton::clicked, [this] { NewClick(); });
    QObject::connect(EditBtn, &QPushButton::clicked, [this] { EditClick(); });
    QObject::connect(DelBtn, &QPushButton::clicked, [this] { DelClick(); });
    QObject::connect(UpBtn, &QPushButton::clicked, [this] { MoveClick(true); });
    QObject::connect(DownBtn, &QPushButton::clicked, [this] { MoveClick(false); });
    QObject::connect(RestoreBtn, &QPushButton::clicked, [this] { RestoreClick(); });
    QObject::connect(LstBx, &QListWidget::itemDoubleClicked, [this] { EditClick(); });
    // Connected after the buttons have been made, as UpdateButtons uses four of them.
    QObject::connect(LstBx, &QListWidget::currentRowChanged, [this] { UpdateButtons(); });
}

// Builds the list anew from Colors, so callers change Colors first and then pass the row to
// select.
void TEditColPalFrm::FillList(int Select) {
    LstBx->clear();
    for (uint32_t C : Colors) {
        QPixmap Swatch(16, 16);
        Swatch.fill(C == PalAutoColor ? QColor(Qt::black) : ToQColor(C));
        {
            // The inner block ends the painter before the pixmap is copied into the icon.
            QPainter P(&Swatch);
            P.setPen(Qt::black);
            P.drawRect(0, 0, 15, 15);
        }
        LstBx->addItem(new QListWidgetItem(QIcon(Swatch), Text(ColorName(C))));
    }
    // The empty case is separate because clamp is undefined when its upper bound, here -1, lies
    // below the lower one.
    LstBx->setCurrentRow(Colors.empty() ? -1 : std::clamp(Select, 0, int(Colors.size()) - 1));
    // Called directly as well, since an empty list keeps row -1 and then sends no change of row.
    UpdateButtons();
}

// Leaves out entry 0, the automatic colour, which ResultPalette puts back. An empty palette gives
// an empty list, as begin() + 1 would not be valid for it.
void TEditColPalFrm::LoadPalette(const std::vector<uint32_t>& Palette) {
    Colors.assign(Palette.empty() ? Palette.end() : Palette.begin() + 1, Palette.end());
    FillList(0);
}

std::vector<uint32_t> TEditColPalFrm::ResultPalette() const {
    std::vector<uint32_t> P{PalAutoColor};
    P.insert(P.end(), Colors.begin(), Colors.end());
    return P;
}

// The move buttons also depend on the row: the first entry cannot go up and the last cannot go
// down.
void TEditColPalFrm::UpdateButtons() {
    const bool Any = !Colors.empty();
    const int Row = LstBx->currentRow();
    EditBtn->setEnabled(Any);
    DelBtn->setEnabled(Any);
    UpBtn->setEnabled(Any && Row > 0);
    DownBtn->setEnabled(Any && Row >= 0 && Row + 1 < int(Colors.size()));
}

void TEditColPalFrm::NewClick() {
    TColor C = RGB(0, 0, 0);
    if (!RunColorDialog(C)) return;
    const uint32_t V = uint32_t(C) & 0xFFFFFF;
    // A colour already in the list is selected and not added a second time.
    auto It = std::find(Colors.begin(), Colors.end(), V);
    if (It == Colors.end()) {
        Colors.push_back(V);
        FillList(int(Colors.size()) - 1);
    } else {
        LstBx->setCurrentRow(int(It - Colors.begin()));
        UpdateButtons();
    }
}

void TEditColPalFrm::EditClick() {
    const int Row = LstBx->currentRow();
    if (Row < 0 || size_t(Row) >= Colors.size()) return;
    TColor C = TColor(Colors[size_t(Row)]);
    if (!RunColorDialog(C)) return;
    // The entry keeps its text; its swatch shows the new colour.
    const QString Kept = LstBx->item(Row)->text();
    Colors[size_t(Row)] = uint32_t(C) & 0xFFFFFF;
    // FillList deletes the items, so the text was copied before it and is set again after it. The
    // next FillList names the entry from its colour again.
    FillList(Row);
    LstBx->item(Row)->setText(Kept);
}

void TEditColPalFrm::DelClick() {
    const int Row = LstBx->currentRow();
    if (Row < 0 || size_t(Row) >= Colors.size()) return;
    Colors.erase(Colors.begin() + Row);
    // Selects the entry that moved into the gap, or the one before it if the last was deleted: of
    // three entries, deleting row 2 selects row 1. Deleting the only entry passes -1 to an empty
    // list.
    FillList(Row < int(Colors.size()) ? Row : Row - 1);
}

void TEditColPalFrm::MoveClick(bool Up) {
    const int Row = LstBx->currentRow();
    const int Other = Up ? Row - 1 : Row + 1;
    // Keeps both rows inside the list, including when no row is selected.
    if (Row < 0 || Other < 0 || size_t(Other) >= Colors.size()) return;
    std::swap(Colors[size_t(Row)], Colors[size_t(Other)]);
    FillList(Other);
}

// Changes only the dialog's own list; the options keep their palette until the dialog is accepted.
void TEditColPalFrm::RestoreClick() {
    Colors = DefaultPalette;
    FillList(0);
}

// The dialog works on a copy, so a cancel answers false and leaves the stored colours as they
// were.
bool EditColorPalette(QWidget* Owner) {
    TEditColPalFrm Form(Owner);
    Form.LoadPalette(UserPalette());
    if (Form.exec() != QDialog::Accepted) return false;
    Options.ColorScheme.Palette = Form.ResultPalette();
    return true;
}

// ---------------------------------------------------------------------------
// The toolbar manager's colour window

namespace {
// Made on first use, freed with the toolbar manager.
std::unique_ptr<TColorPalForm> ColorWindow;
} // namespace

// Qt widgets have to be destroyed before the application object, so the window is not left to the
// destruction of statics at exit. A later request makes a new one.
void FreeColorPaletteWindow() { ColorWindow.reset(); }

void InstallColorPaletteWindow() {
    ToolbarManagerHooks().ShowColorWindow = [](const TColorWindowRequest& R) {
        // It has no owner widget, so OpenedFrom knows only the window that was active when it was
        // shown.
        if (!ColorWindow) ColorWindow = std::make_unique<TColorPalForm>(nullptr);
        TColorPalForm* Window = ColorWindow.get();
        TColorPal* Pal = Window->Palette;
        Pal->Command = R.Command;
        Pal->Specials[0] = TColorPal::TSpecial{R.SpecialValue, R.SpecialSwatch, R.SpecialCaption, true};
        Pal->Value = R.Current;
        const int32_t Command = R.Command;
        // Set anew for each request, because it carries that request's command. It belongs to the
        // window's own palette, so the captured window pointer does not outlive the window.
        Pal->OnChanged = [Command, Window] {
            Window->hide();
            if (ToolbarManagerExists()) ToolbarManager().ColorChosen(Command, Window->Palette->Value);
        };
        // Has to follow the value and the special, which decide the custom row, and precede the
        // placing below, which uses the resulting size.
        Pal->BuildButtons();
        // Under the control, inside the work area; above it when there is no room below.
        const TRect Work = GetScreenInfo().WorkArea;
        // In a work area from 0 to 1920, a control at 1850 and a panel 182 wide give X = 1738. The
        // inner max keeps the bounds in order for a panel wider than the area.
        int X = std::clamp(R.Control.Left, Work.Left, std::max(Work.Left, Work.Right - Pal->width()));
        int Y = R.Control.Bottom;
        // With the area ending at 1040, a control from 1000 to 1022 and a panel 169 high, 1191 is
        // too low, so the panel goes to 1000 - 169 = 831.
        if (Y + Pal->height() > Work.Bottom) Y = std::max(Work.Top, R.Control.Top - Pal->height());
        Window->ShowAt(QPoint(X, Y), true);
        // Reached only after the drop-down has closed; the application may have begun to end
        // during the wait, and then no focus is set.
        if (!IsApplicationTerminating() && ToolbarManagerHooks().FocusDocument) ToolbarManagerHooks().FocusDocument();
    };
}

} // namespace qv
