// Command bars: layout of a command list into rows, the light buttons with
// their painting and tone pass, the value boxes and their refresh, and the
// mouse handling of buttons.
#include "commands/CommandBar.h"
#include "commands/CommandBarHints.h"

#include "commands/CheckedState.h"
#include "commands/HotKeys.h"
#include "commands/Command.h"
#include "commands/MenuBar.h"
#include "commands/Menus.h"
#include "commands/ToolbarImages.h"
#include "commands/ToolbarManager.h"
#include "document/Doc.h"
#include "document/FormattingEdits.h"
#include "document/Operations.h"
#include "document/Services.h"
#include "document/Styles.h"
#include "foundation/FontManager.h"
#include "foundation/InterfaceColors.h"
#include "foundation/Options.h"
#include "foundation/ScrollBarModel.h"
#include "foundation/ServiceBitmap.h"
#include "platform/Keys.h"
#include "foundation/Utils.h"
#include "platform/Screen.h"

#include <QAbstractItemView>
#include <QPointer>
#include <QApplication>
#include <QCursor>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QStyle>
#include <QPainter>
#include <QScreen>
#include <QTimerEvent>
#include <QToolTip>

#include <algorithm>
#include <cstdio>

namespace qv {

namespace {

// Turns a list of command ids into rows of buttons and value boxes, paints them and keeps them in
// step with the document. LayoutButtons computes the places with LayoutBarControls, which creates
// no widgets, then builds a button or box for each place and passes what is left over to the
// overflow bar. UpdateButtons later asks the command manager for enabled and checked states and
// refills the boxes. Mouse events arrive in TButtonHost, which tracks the hot and pressed button
// and calls methods that TCommandBar overrides for hints, menus and commands. The hot, pressed and
// open-menu pointers point into Buttons, so they are reset before that list is cleared.
constexpr int32_t WholeDropDownIds[] = {4040, 8127, 9235, 12150, 15001, 15049, 15640, 15670, 15810, 15940, 15950, 16170, 16180};

bool BarCustomizing() { return CommandBarHooks().Customizing(); }

// Answers 0, no mode, while the hook is not installed; calling an empty std::function would throw.
uint8_t BarMouseMode() { return CommandHooks().MouseMode ? CommandHooks().MouseMode() : 0; }

bool BarInBrushPickList(int32_t Id) {
    for (int32_t C : TCommandManager::FormatBrushCommands())
        if (C == Id) return true;
    return false;
}

// TColor keeps red in its lowest byte and blue in the third, so 0x0000FF becomes QColor(255, 0,
// 0).
QColor BarQc(TColor C) { return QColor(int(C & 0xFF), int((C >> 8) & 0xFF), int((C >> 16) & 0xFF)); }

QImage BarStripImage() {
    const TDib& Strip = ToolbarImageStrip();
    if (Strip.Empty() || Strip.BitsPerPixel != 32) return QImage();
    // The image wraps the strip's own pixels without copying them, so it must not be kept longer
    // than the strip's buffer. PaintButton fetches a new one for each glyph it draws.
    return QImage(Strip.Bits.data(), Strip.Width, Strip.Height, Strip.Stride(), QImage::Format_RGB32);
}

} // namespace

bool CommandHasWholeDropDown(int32_t Id) {
    return std::find(std::begin(WholeDropDownIds), std::end(WholeDropDownIds), Id) != std::end(WholeDropDownIds);
}

TCommandBarHooks& CommandBarHooks() {
    static TCommandBarHooks Hooks;
    return Hooks;
}

TPoint ScreenCursorPos() {
    const QPoint P = QCursor::pos();
    return TPoint{P.x(), P.y()};
}

bool ProgramWindowActive() { return QApplication::activeWindow() != nullptr; }

bool ControlHoldsMouse() { return QWidget::mouseGrabber() != nullptr; }

TRect ScreenWorkArea() {
    TRect R;
    GetWorkArea(R);
    return R;
}

bool ToolbarsBeingCustomized() { return CommandManager().ToolbarsCustomizing; }

bool ActiveDocInMouseOperation() {
    TDoc* Doc = ActiveDoc();
    return Doc && Doc->IsMouseOperationActive();
}

// Hands out a reference to the one slot of the program, so callers both read it and assign through
// it. The slot does not own the button: LayoutButtons and the bar's destructor empty it when it
// points to one of their buttons.
TCommandBarButton*& OpenMenuButton() {
    static TCommandBarButton* Button = nullptr;
    return Button;
}

int DefaultComboWidth(int32_t Id, int ButtonSize, bool Compact) {
    const int Row = ValueComboIndex(Id);
    if (Row < 0) return 0;
    // The width table has two columns for a button size, normal and then compact: size 1 with
    // Compact gives column 1 * 2 + 1 = 3. Sizes outside 0-2 are clamped, and an id that is no
    // value box has left with 0 above.
    const int Column = std::clamp(ButtonSize, 0, 2) * 2 + (Compact ? 1 : 0);
    return ToolbarDpi(BaseComboWidths[size_t(Row)][size_t(Column)]);
}

// ---------------------------------------------------------------------------
// Layout

int BarTopInset(const TToolbarMetrics& M, bool IsOverflowBar, bool VerticalBand, int Rows) {
    // An overflow bar has no inset unless it belongs to a vertical band and has rows.
    // LayoutBarControls works out the same inset itself instead of calling this, so a change to
    // the rule has to be made in both.
    if (IsOverflowBar && !(VerticalBand && Rows > 0)) return 0;
    return M.Gap + 1;
}

// Places entries from left to right and moves to a new row when one does not fit. An entry takes
// its own width plus a gap on both sides, but X moves on by one gap less, so neighbours share a
// gap. With buttons of 24 and a gap of 2 the first button covers 3 to 27, X becomes 27 and the
// next button starts at 29.
TBarLayout LayoutBarControls(const TBarLayoutInput& In) {
    TBarLayout Out;
    const TToolbarMetrics& M = In.Metrics;
    const bool PaletteMode = (In.Flags & blfPalette) != 0;
    const int MaxRows = std::max(1, In.MaxRows);
    const int RowInset = (In.IsOverflowBar && !In.VerticalBand) ? 0 : M.Gap + 1;
    int X = 1, Row = 0;
    bool Taken = false;
    const std::vector<int32_t> Empty;
    const std::vector<int32_t>& List = In.List ? *In.List : Empty;
    size_t I = In.First;
    while (I < List.size()) {
        const int32_t Id = List[I];
        // A zero id ends the list, even when entries follow it.
        if (Id == 0) break;
        // Starts a new row without placing a control. Two of these in a row leave a blank row,
        // which still counts in RowsUsed.
        if (Id == BarEntryNewRow) {
            X = 1;
            ++Row;
            ++I;
            continue;
        }
        const bool Arrow = !PaletteMode && CommandHasArrowHalf(Id);
        const bool Combo = IsValueCombo(Id);
        int W = Id == cmToolbarSeparator ? M.SeparatorWidth : M.ButtonSize + (Arrow ? M.SeparatorWidth : 0);
        // A box's width replaces the button width chosen above; the gaps are added afterwards and
        // taken off again for the control itself.
        if (Combo) W = In.ComboWidth ? In.ComboWidth(Id) : DefaultComboWidth(Id, 1, true);
        W += 2 * M.Gap;
        // The first entry of a row is accepted at whatever width, otherwise one wider than the bar
        // would be retried on new rows without end. A single-row bar that has no overflow and is
        // not an overflow bar itself keeps everything on its row, even past the edge. With
        // MaxWidth 100, buttons of 24 and a gap of 2, the fourth button has X = 79 and needs 28;
        // 107 is not below 100, so it goes to the next row.
        const bool Fits = X == 1 || X + W < In.MaxWidth ||
                          (!In.Extendable && !In.IsOverflowBar && MaxRows == 1) ||
                          (In.Customisable && Id == cmToolbarRowBreak);
        if (Fits) {
            Taken = true;
            const int Y = RowInset + Row * (M.ButtonSize + M.Gap);
            TBarControlPlace P;
            P.Id = Id;
            P.ListIndex = int32_t(I);
            P.Row = Row;
            P.Left = X + M.Gap;
            P.Top = Y;
            P.Height = M.ButtonSize;
            // The gap entry still advances X below, so its place stays free.
            if (Id == BarEntryGap) {
                // An empty place: no control.
            } else if (Id == cmToolbarSeparator) {
                P.Kind = bckSeparator;
                P.Width = M.SeparatorWidth;
                Out.Controls.push_back(P);
            } else if (Combo) {
                P.Kind = bckCombo;
                P.Width = W - 2 * M.Gap;
                Out.Controls.push_back(P);
            } else {
                P.Kind = Id == cmToolbarRowBreak ? bckRowBreak : bckButton;
                P.Width = M.ButtonSize;
                Out.Controls.push_back(P);
                // The arrow half is pushed directly after its button and starts at the button's
                // right edge. LayoutButtons relies on this order to pair the two.
                if (Arrow) {
                    TBarControlPlace A = P;
                    A.Kind = bckArrowHalf;
                    A.Left = X + M.Gap + M.ButtonSize;
                    A.Width = M.SeparatorWidth;
                    Out.Controls.push_back(A);
                }
            }
            X = X + W - M.Gap;
            ++I;
            if (Id != cmToolbarRowBreak) continue;
            // A row break ends its row.
        }
        // While rows remain, the entry that did not fit is tried again at X = 1, where it is
        // accepted. With MaxRows 2 the first overflow moves from row 0 to row 1; the second finds
        // 1 + 1 equal to 2 and falls through to the end of the layout.
        if (Row + 1 != MaxRows) {
            X = 1;
            ++Row;
            if (!Fits) continue;   // the same entry again (a row break is not repeated)
            continue;
        }
        if (!Fits || Id == cmToolbarRowBreak) {
            // The rows are used up.
            size_t Rest = Fits ? I : I;
            // The index is that of the entry that did not fit, or the one after a row break. When
            // the break was the last entry it equals the list's size, and the overflow bar then
            // comes out empty. A bar that cannot be extended drops the rest.
            if (In.Extendable) Out.OverflowFrom = int64_t(Rest);
            break;
        }
    }
    // Row counts from 0, so one is added once something was placed; a list that placed nothing on
    // its first row uses 0 rows.
    Out.RowsUsed = Row + (Taken ? 1 : 0);
    Out.Width = In.MaxWidth;
    // Overflow bars and bars with unlimited rows are as high as the rows they used, while other
    // bars take the height of MaxRows even when fewer are filled. With buttons of 24, a gap of 2
    // and two rows, a normal bar is 3 + 2 * 26 + 1 = 56 high; an overflow bar without rows is 0.
    const int N = (In.IsOverflowBar || In.MaxRows == UnlimitedRows) ? Out.RowsUsed : In.MaxRows;
    const int Inset = In.IsOverflowBar ? ((In.VerticalBand && N > 0) ? M.Gap + 1 : 0) : M.Gap + 1;
    Out.Height = Inset + N * (M.ButtonSize + M.Gap) + (N > 0 ? 1 : 0);
    return Out;
}

// Writes one line per control with row, left, width, id and 1 for an arrow half, and then a line
// with the totals. Equal layouts therefore give equal texts.
std::string DumpBarLayout(const TBarLayout& Layout) {
    std::string Out;
    char Line[96];
    for (const TBarControlPlace& P : Layout.Controls) {
        std::snprintf(Line, sizeof Line, "%d %d %d %d %d\n", P.Row, P.Left, P.Width, int(P.Id), P.Kind == bckArrowHalf ? 1 : 0);
        Out += Line;
    }
    std::snprintf(Line, sizeof Line, "rows %d overflow %lld size %d x %d\n", Layout.RowsUsed, (long long)Layout.OverflowFrom,
                  Layout.Width, Layout.Height);
    Out += Line;
    return Out;
}

// ---------------------------------------------------------------------------
// Tone pass

bool IsDarkBarBackground(TColor C) { return (C & 0xFF) <= 80 && ((C >> 8) & 0xFF) <= 80 && ((C >> 16) & 0xFF) <= 80; }

// Recolours a glyph drawn on white, in place. The steps depend on their order: lighten, tint for
// the checked state, grey out when disabled, darken or lighten for the mouse, blend towards the
// bar's colour, and add the glow last.
void ShadeGlyph(QImage& Image, const TShadeInput& In) {
    if (Image.isNull()) return;
    // The loop reads the scan lines as 32-bit QRgb values, so other formats have to be converted
    // first.
    if (Image.format() != QImage::Format_RGB32) Image = Image.convertToFormat(QImage::Format_RGB32);
    const bool E = In.EnabledLook;
    // D is the number of tenths by which a channel moves towards white. A larger Brightness
    // lightens less, and a disabled look adds 3. Enabled with Brightness 1, D is 3 and a channel
    // of 100 becomes 100 + 3 * 155 / 10 = 146.
    const int D = (E ? 0 : 3) - std::clamp(In.Brightness, 0, 4) + 4;
    const int Pr = E ? 200 : 180, Pg = E ? 223 : 200, Pb = E ? 247 : 222;
    const int R0 = int(In.Background & 0xFF), G0 = int((In.Background >> 8) & 0xFF), B0 = int((In.Background >> 16) & 0xFF);
    // T grows with the darkness of the bar: 0 on white, 1 on black, about 0.25 on a grey of 192.
    // On a white bar the blend at the end of the loop therefore changes nothing.
    const float T = 1.0f - float(R0 + G0 + B0) / 765.0f;
    const bool Dark = IsDarkBarBackground(In.Background);
    const int W = Image.width(), H = Image.height();
    for (int Y = 0; Y < H; ++Y) {
        auto* Line = reinterpret_cast<QRgb*>(Image.scanLine(Y));
        for (int X = 0; X < W; ++X) {
            int R = qRed(Line[X]), G = qGreen(Line[X]), B = qBlue(Line[X]);
            bool F;
            const int Fw = In.DocFrameWidth;
            // In the border of a multi-selected picture this pattern replaces the check state: the
            // ring one pixel in from the edge is solid, the rest is diagonal stripes of three
            // pixels on and three off. Inside the border, or without multiple selection, a checked
            // glyph is tinted throughout and a mixed one in stripes of two.
            if (In.MultiSelected && (X < Fw || Y < Fw || X >= W - Fw || Y >= H - Fw))
                F = X == 1 || Y == 1 || X == W - 2 || Y == H - 2 || (X + Y) % 6 < 3;
            else
                F = In.CheckState == 1 || (In.CheckState == 2 && (X + Y) % 4 < 2);
            int Glow = 0;
            if (Dark) {
                // Taken from the glyph's original colours, before they are lightened below. On a
                // dark bar it raises dark pixels most: black in an enabled look with D = 3 gives
                // 765 / 4 = 191, then 1910 / 9 = 212, while white gives 0. The divisions are
                // integer, so regrouping them changes the result.
                Glow = (765 - R - G - B) / ((E ? 0 : 8) + 4) * 10 / (D + 6) + (F ? 48 : 0);
                if (In.Modified) Glow /= 2;
            }
            R = R + D * (255 - R) / 10;
            G = G + D * (255 - G) / 10;
            B = B + D * (255 - B) / 10;
            // White becomes the tint colour itself, and darker channels keep two thirds of their
            // distance from white. In the enabled look a red channel of 255 gives 200 and one of 0
            // gives 200 - 170 = 30.
            if (F) {
                R = std::max(0, Pr - (255 - R) * 2 / 3);
                G = std::max(0, Pg - (255 - G) * 2 / 3);
                B = std::max(0, Pb - (255 - B) * 2 / 3);
            }
            const int S = R + G + B;
            const float O = T * float(S) / 765.0f;
            // A disabled glyph loses its colour and moves towards white, by a third of the way on
            // a white bar and by more on a darker one. An average of 90 on white becomes 90 + 165
            // / 3 = 145.
            if (!E) {
                const int A = S / 3;
                const int V = A + int(float(255 - A) / (3.0f - O));
                R = G = B = V;
            }
            if (!In.AlwaysFramed && E && In.HotLook) {
                // A held button is darkened by half of each channel's distance from white, so 200
                // becomes 173 and white stays white. A merely hot one is lightened by a ninth, so
                // 90 becomes 100.
                if (In.Captured) {
                    R = std::max(0, R - (255 - R) / 2);
                    G = std::max(0, G - (255 - G) / 2);
                    B = std::max(0, B - (255 - B) / 2);
                } else {
                    R = std::min(255, R * 10 / 9);
                    G = std::min(255, G * 10 / 9);
                    B = std::min(255, B * 10 / 9);
                }
            }
            // O is largest for light pixels on a dark bar, so the white ground takes on the bar's
            // colour while the dark lines of the glyph largely keep theirs.
            R = int(O * float(R0) + (1.0f - O) * float(R));
            G = int(O * float(G0) + (1.0f - O) * float(G));
            B = int(O * float(B0) + (1.0f - O) * float(B));
            if (Dark) {
                R = std::min(255, R + Glow);
                G = std::min(255, G + Glow);
                B = std::min(255, B + Glow);
            }
            Line[X] = qRgb(R, G, B);
        }
    }
}

// One image is shared by the callers and grows to the largest width and height asked for, without
// shrinking. It may be larger than requested, growing discards its contents, and the next caller
// uses the same pixels, so a caller must not rely on what it left there.
QImage& CommandBarWorkImage(int Width, int Height) {
    static QImage Image;
    if (Image.width() < Width || Image.height() < Height)
        Image = QImage(std::max(Width, Image.width()), std::max(Height, Image.height()), QImage::Format_RGB32);
    return Image;
}

// ---------------------------------------------------------------------------
// Buttons

void TCommandBarButton::Invalidate() {
    // Bounds holds edges while QRect takes a width and height, hence the subtractions. A button
    // without an owner has nothing to repaint.
    if (Owner) Owner->update(QRect(Bounds.Left, Bounds.Top, Bounds.Right - Bounds.Left, Bounds.Bottom - Bounds.Top));
}

// Calling this with the state already set causes no repaint. A mixed state (2) is replaced by on
// or off.
void TCommandBarButton::SetChecked(bool On) {
    const uint8_t S = On ? 1 : 0;
    if (S == CheckState) return;
    CheckState = S;
    Invalidate();
}

TButtonHost::TButtonHost(QWidget* Parent, Qt::WindowFlags Flags) : QWidget(Parent, Flags) {
    // Without tracking, Qt sends move events only while a mouse button is held, and buttons would
    // not light up under the pointer.
    setMouseTracking(true);
    // Qt no longer clears the background, so paintEvent has to fill the whole area itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

TCommandBarButton* TButtonHost::AddButton() {
    // The buttons live behind unique_ptr, so the returned address stays valid while the vector
    // grows. It ends when Buttons is cleared, as a new layout does.
    Buttons.push_back(std::make_unique<TCommandBarButton>());
    Buttons.back()->Owner = this;
    return Buttons.back().get();
}

// The right and bottom edges do not belong to a button, so a point on the border between a button
// and its arrow half hits one of them. Hidden buttons are passed over, which keeps row breaks out
// of reach outside customising.
TCommandBarButton* TButtonHost::ButtonAt(const QPoint& P) const {
    for (const auto& B : Buttons)
        if (B->Visible && P.x() >= B->Bounds.Left && P.x() < B->Bounds.Right && P.y() >= B->Bounds.Top &&
            P.y() < B->Bounds.Bottom)
            return B.get();
    return nullptr;
}

void TButtonHost::PaintButton(QPainter& Painter, TCommandBarButton& B) {
    const int W = B.Bounds.Right - B.Bounds.Left, H = B.Bounds.Bottom - B.Bounds.Top;
    if (W <= 0 || H <= 0 || !B.Visible) return;
    const bool Custom = BarCustomizing();
    // While customising, buttons look enabled whatever their command says. The two band scroll
    // buttons keep their real state.
    const bool EnabledLook = B.Enabled || (Custom && B.Tag != cmBandScrollBack && B.Tag != cmBandScrollForward);
    // The button whose menu is open stays lit although the pointer has moved into the menu;
    // nothing is lit while the program is inactive.
    const bool HotLook = (B.Hot || OpenMenuButton() == &B) && CommandBarHooks().ApplicationActive();
    QImage& Work = CommandBarWorkImage(W, H);
    QImage Img = Work.copy(0, 0, W, H);
    // ShadeGlyph blends light pixels into the bar's colour, so the unpainted ground has to be
    // white.
    Img.fill(Qt::white);
    if (B.CustomPaint) {
        B.CustomPaint(B, Img);
    } else if (B.ImageIndex > 0) {
        // Image index 0 means no picture, which is why LayoutButtons turns negative indexes into
        // 0.
        const QImage Strip = BarStripImage();
        const int Icon = CurrentToolbarMetrics().IconSize;
        if (!Strip.isNull()) {
            QPainter P(&Img);
            const int Gw = std::min(B.GlyphWidth, Icon), Gh = std::min(B.GlyphHeight, Strip.height());
            // A narrow glyph is the middle of its cell.
            const int Sx = B.ImageIndex * Icon + (Icon - Gw) / 2;
            P.drawImage(QPoint((W - Gw) / 2, (H - Gh) / 2), Strip, QRect(Sx, 0, Gw, Gh));
        }
    }
    TShadeInput S;
    S.EnabledLook = EnabledLook;
    S.Brightness = ToolbarManagerExists() ? ToolbarManager().ActiveSettings().IconBrightness : 1;
    S.CheckState = B.CheckState;
    S.Background = BarBackgroundColor();
    S.AlwaysFramed = B.AlwaysFramed;
    S.HotLook = HotLook;
    S.Captured = FPressedButton == &B;
    S.DocFrameWidth = CurrentToolbarMetrics().DocFrameWidth;
    // The shading comes before the colour strip and the frames, so those keep their exact colours.
    ShadeGlyph(Img, S);
    QPainter P(&Img);
    const int Icon = CurrentToolbarMetrics().IconSize;
    // The colour strip of the highlight and font colour buttons.
    if ((B.Tag == 704 || B.Tag == 705) && !B.IsArrowHalf && EnabledLook && !Custom && ToolbarManagerExists()) {
        const int Off = (W - B.GlyphWidth) / 2;
        // The strip's place is given in 24ths of the icon and moved by the glyph's offset. With an
        // icon of 24 on a 28-pixel button the offset is 2, so it runs from 4 to 24 across and from
        // 20 to 24 down. R serves as the bottom edge too.
        const int L = Icon * 2 / 24 + Off, R = Icon * 22 / 24 + Off, T = Icon * 18 / 24 + Off;
        const bool Brush = BarMouseMode() == 2;
        uint32_t Color = B.Tag == 704 ? ToolbarManager().CurrentHighlightColor : ToolbarManager().CurrentFontColor;
        // In Format Brush mode the brush's colour is shown instead of the current one. It is
        // fetched before the special values below, so those apply to it as well: 0xFF000000 shows
        // as white for highlight and black for text, and 0x80000000 as a hatch instead of a
        // colour.
        if (Brush) Color = uint32_t(FormatBrush().CharFormat[B.Tag == 704 ? csHighlight : csTextColor]);
        if (Color == 0xFF000000) Color = B.Tag == 704 ? 0xFFFFFF : 0x000000;
        if (Color == 0x80000000) {
            for (int Y = T; Y < R; ++Y)
                for (int X = L; X < R; ++X)
                    if (X >= 0 && Y >= 0 && X < W && Y < H)
                        Img.setPixel(X, Y, (X + Y) % 4 > 1 ? qRgb(255, 255, 255) : qRgb(200, 223, 247));
        } else {
            P.fillRect(QRect(L, T, R - L, R - T), BarQc(TColor(Color)));
        }
        P.setPen(QColor(226, 226, 226));
        P.drawRect(QRect(L - 1, T - 1, R - L + 1, R - T + 1));
    }
    bool BrushFrame = false;
    if (BarMouseMode() == 2 && !B.IsArrowHalf && BarInBrushPickList(B.Tag)) {
        P.setPen(QColor(255, 0, 0));
        P.drawRect(0, 0, W - 1, H - 1);
        P.drawRect(1, 1, W - 3, H - 3);
        BrushFrame = true;
    }
    // The first matching state decides the outer frame: held, then hot, then the red brush frame,
    // which is left standing. Otherwise the frame is grey or takes the bar's own colour and
    // disappears. A button and its arrow half are framed together when either is held.
    if (B.StateFrames) {
        QColor Frame;
        bool Draw = true;
        const bool Captured = FPressedButton == &B || (B.Paired && FPressedButton == B.Paired);
        if (Captured) Frame = QColor(0, 0, 139);
        else if (EnabledLook && HotLook) Frame = BarQc(InterfaceColors().Gui[11]);
        else if (BrushFrame) Draw = false;
        else Frame = B.AlwaysFramed ? QColor(176, 176, 176) : BarQc(BarBackgroundColor());
        if (Draw) {
            P.setPen(Frame);
            P.drawRect(0, 0, W - 1, H - 1);
        }
        if (FPressedButton == &B && HotLook) {
            P.setPen(Qt::black);
            P.drawRect(1, 1, W - 3, H - 3);
        }
    }
    // The painter has to let go of the image before the image is drawn to the bar.
    P.end();
    Painter.drawImage(QPoint(B.Bounds.Left, B.Bounds.Top), Img);
}

void TButtonHost::mouseMoveEvent(QMouseEvent* Event) {
    TCommandBarButton* Over = ButtonAt(Event->position().toPoint());
    if (Over == FHotButton) return;
    // The old button is left before the new one is entered: ButtonLeft hides the extended hint,
    // and would otherwise end the hover that ButtonEntered has just begun.
    if (FHotButton && !IsMenuModeActive()) {
        FHotButton->Hot = false;
        FHotButton->Invalidate();
        ButtonLeft(*FHotButton);
    }
    FHotButton = nullptr;
    if (Over && !IsMenuModeActive()) {
        FHotButton = Over;
        Over->Hot = true;
        Over->Invalidate();
        ButtonEntered(*Over);
    }
}

void TButtonHost::leaveEvent(QEvent*) {
    // While a menu is open the button keeps its hot look, although the pointer leaves the bar to
    // reach the menu.
    if (FHotButton && !IsMenuModeActive()) {
        FHotButton->Hot = false;
        FHotButton->Invalidate();
        ButtonLeft(*FHotButton);
        FHotButton = nullptr;
    }
}

void TButtonHost::mousePressEvent(QMouseEvent* Event) {
    if (Event->button() != Qt::LeftButton) return;
    TCommandBarButton* B = ButtonAt(Event->position().toPoint());
    // Separators and empty places take no press. A disabled button does, but ButtonReleased then
    // refuses the click.
    if (!B || B->Separator) return;
    FPressedButton = B;
    B->Pressed = true;
    B->Invalidate();
    ButtonPressed(*B);
}

void TButtonHost::mouseReleaseEvent(QMouseEvent* Event) {
    if (Event->button() != Qt::LeftButton) return;
    TCommandBarButton* B = FPressedButton;
    // The pressed state is cleared completely before ButtonReleased, which can run a command or
    // open a menu. Nothing uses B after that call, because a new layout of the bar destroys its
    // buttons.
    FPressedButton = nullptr;
    if (!B) return;
    const bool Over = ButtonAt(Event->position().toPoint()) == B;
    B->Invalidate();
    const bool WasPressed = B->Pressed;
    B->Pressed = false;
    if (WasPressed) ButtonReleased(*B, Over);
}

void TButtonHost::ButtonReleased(TCommandBarButton& B, bool Over) {
    // Moving off a button before letting go cancels the click.
    if (!Over || !B.Enabled) return;
    if (OnButtonClick) OnButtonClick(B);
}

bool TButtonHost::event(QEvent* Event) {
    if (Event->type() == QEvent::ToolTip) {
        auto* Help = static_cast<QHelpEvent*>(Event);
        TCommandBarButton* B = ButtonAt(Help->pos());
        if (B && ShowsPlainHint() && !B->Hint.empty())
            QToolTip::showText(Help->globalPos(), QString::fromLatin1(B->Hint.c_str()), this);
        else
            QToolTip::hideText();
        // Answering true keeps Qt from handling the tooltip event again, also when no hint was
        // shown.
        return true;
    }
    return QWidget::event(Event);
}

// ---------------------------------------------------------------------------
// Value boxes

TCommandBarComboBox::TCommandBarComboBox(QWidget* Parent) : TAdvComboBox(Parent) {}

void TCommandBarComboBox::showPopup() {
    if (Bar) Bar->HideExtHint();
    // Set before the list opens. UpdateButtons then leaves the box alone, and Enter and Escape go
    // to the list instead of the box's own handling.
    ListShown = true;
    // The list is as wide as its widest entry (a font name is read whole), not
    // only as wide as the box on the bar; at most half the screen.
    if (QAbstractItemView* List = view()) {
        const int Scroll = List->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        // Adds the frame, the scroll bar and a little room to the widest entry. An entry of 180
        // with a frame of 1 and a scroll bar of 16 asks for 202 pixels; a box wider than that sets
        // the width instead.
        int Wanted = List->sizeHintForColumn(0) + 2 * List->frameWidth() + Scroll + 4;
        if (const QScreen* Screen = screen()) Wanted = std::min(Wanted, Screen->availableGeometry().width() / 2);
        List->setMinimumWidth(std::max(width(), Wanted));
    }
    TAdvComboBox::showPopup();
}

void TCommandBarComboBox::hidePopup() {
    ListShown = false;
    TAdvComboBox::hidePopup();
}

void TCommandBarComboBox::enterEvent(QEnterEvent* Event) {
    TAdvComboBox::enterEvent(Event);
    // An open list gets no extended hint, which would get in its way.
    if (Bar && !IsMenuModeActive() && !ListShown) {
        Bar->EnsureTimer();
        Bar->BeginHover(this, Tag);
    }
}

void TCommandBarComboBox::leaveEvent(QEvent* Event) {
    TAdvComboBox::leaveEvent(Event);
    if (Bar && !IsMenuModeActive()) Bar->HideExtHint();
}

namespace {

// Enter applies a bar box's value and Escape abandons it; either gives the keys
// back to the document. Neither is a key of the document meanwhile.
uint8_t BarComboOwnKey(const QKeyEvent& Key) {
    // Shift and the keypad flag are not in the mask, so Shift+Enter and the keypad's Enter count
    // as Enter. With Ctrl, Alt or Meta the key stays free for hot keys.
    if (Key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return 0;
    switch (Key.key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter: return VK_RETURN;
        case Qt::Key_Escape: return VK_ESCAPE;
        default: return 0;
    }
}

} // namespace

bool TCommandBarComboBox::event(QEvent* Event) {
    if (Event->type() == QEvent::ToolTip && Bar && Bar->IsExtHintShown()) return true;
    // The frame runs hot keys before a control sees the key unless the control
    // claims it: these two keys are the box's.
    if (Event->type() == QEvent::ShortcutOverride && !ListShown && BarComboOwnKey(*static_cast<QKeyEvent*>(Event))) {
        Event->accept();
        return true;
    }
    return TAdvComboBox::event(Event);
}

void TCommandBarComboBox::keyPressEvent(QKeyEvent* Event) {
    const uint8_t Key = ListShown ? 0 : BarComboOwnKey(*Event);
    if (Key && ToolbarManagerExists()) {
        const int32_t Command = Tag;
        // The text is copied before the refresh below puts the document's value back, so
        // ComboKeyPress receives what was typed for Escape too.
        const std::string Text = currentText().toStdString();
        Event->accept();
        if (Key == VK_ESCAPE && Bar) Bar->RefreshCombo(*this);   // the value abandoned
        // ComboKeyPress may cause a new layout, which deletes the boxes. The QPointer turns null
        // then, and the focus is not set on a deleted box.
        QPointer<TCommandBarComboBox> Self(this);
        ToolbarManager().ComboKeyPress(Command, Key, Text);
        // A refused value keeps the keys in the box, to be mended there.
        if (Key == VK_RETURN && Self && ToolbarManager().LastValueRefused) Self->setFocus(Qt::OtherFocusReason);
        return;
    }
    TAdvComboBox::keyPressEvent(Event);
}

bool IsMenuModeActive() { return CommandBarHooks().MenuModeActive(); }

bool MenuOrValueListOpen() {
    // The colour drop-downs are popups too.
    if (QApplication::activePopupWidget()) return true;
    // The flag is tested as well, because a box sets it before its list is on the screen.
    if (auto* Combo = dynamic_cast<TCommandBarComboBox*>(QApplication::focusWidget()))
        if (Combo->ListShown) return true;
    return false;
}

int32_t CommandListIndex(const TCommandBarButton* Button) { return Button ? Button->ListIndex : NoListIndex; }

// ---------------------------------------------------------------------------
// The bar

TCommandBar::TCommandBar(QWidget* Parent) : TButtonHost(Parent) {
    RegisterCommandBar(this, true);
    // Clicks on a bar that is being customised run no command. B.Tag is the id given to the button
    // by the layout.
    OnButtonClick = [](TCommandBarButton& B) {
        if (BarCustomizing()) return;
        CommandManager().ExecuteCommand(B.Tag);
    };
}

TCommandBar::~TCommandBar() {
    RegisterCommandBar(this, false);
    delete FResizeLineWidget.data();
    // Removes the bar from the places that outlive it: the open-menu slot here and the banner
    // window below. Left in place, these pointers would refer to a destroyed bar.
    if (OpenMenuButton() && OpenMenuButton()->Owner == this) OpenMenuButton() = nullptr;
    CloseOverflow();
    HideExtHint();
    if (TCommandBarCatHintWindow* B = BannerWindow(false))
        if (B->Bar == this) B->Bar = nullptr;
    delete OverflowForm;   // a top-level window of its own
    OverflowForm = nullptr;
}

void TCommandBar::LayoutButtons(const std::vector<int32_t>& Commands, size_t First, uint32_t Flags, int BarId,
                                int MaxRows, int MaxWidth) {
    // Hints, hover and button pointers are dropped first, because they may refer to the buttons
    // and boxes deleted just below.
    HideExtHint();
    HoverStart = 0;
    if (OpenMenuButton() && OpenMenuButton()->Owner == this) OpenMenuButton() = nullptr;
    FHotButton = nullptr;
    FPressedButton = nullptr;
    Buttons.clear();
    for (TCommandBarComboBox* C : Combos) delete C;
    Combos.clear();
    // The bar keeps its own copy, since the layout input points to it and the ListIndex of buttons
    // and boxes counts in it.
    List = Commands;
    const bool PaletteMode = (Flags & blfPalette) != 0;
    const bool Custom = BarCustomizing();
    const TToolbarMetrics M = CurrentToolbarMetrics();
    TBarLayoutInput In;
    In.List = &List;
    In.First = First;
    In.Flags = Flags;
    In.BarId = BarId;
    In.MaxRows = MaxRows;
    In.MaxWidth = MaxWidth;
    In.Extendable = Extendable;
    In.IsOverflowBar = IsOverflowBar;
    In.Customisable = Customisable;
    In.VerticalBand = VerticalBand;
    In.Metrics = M;
    // Uses the width stored in the settings for this box on this bar, or the built-in width while
    // there is no toolbar manager.
    In.ComboWidth = [BarId](int32_t Id) {
        if (!ToolbarManagerExists()) return DefaultComboWidth(Id, 1, true);
        const TToolbarSettings& S = ToolbarManager().ActiveSettings();
        return S.ComboWidth(BarId, Id);
    };
    LastLayout = LayoutBarControls(In);
    // The last plain button created. An arrow half directly follows its button in the layout, so
    // this is the button it pairs with.
    TCommandBarButton* Main = nullptr;
    for (const TBarControlPlace& P : LastLayout.Controls) {
        if (P.Kind == bckCombo) {
            CreateCombo(P.Id, P, PaletteMode);
            continue;
        }
        TCommandBarButton* B = AddButton();
        B->Tag = P.Id;
        B->ListIndex = P.ListIndex;
        B->HomeX = P.Left;
        B->Bounds = TRect{P.Left, P.Top, P.Left + P.Width, P.Top + P.Height};
        B->GlyphWidth = M.IconSize;
        B->GlyphHeight = M.IconSize;
        switch (P.Kind) {
            case bckSeparator:
                B->Separator = true;
                B->ImageIndex = std::max(0, ToolbarImageIndex(cmToolbarSeparator));
                B->GlyphWidth = M.NarrowGlyphWidth;
                B->StateFrames = false;
                if (Custom) B->Hint = CommandManager().GetHint(P.Id, false, true, false);
                break;
            case bckArrowHalf:
                B->IsArrowHalf = true;
                B->ImageIndex = std::max(0, ToolbarImageIndex(cmDropDownArrowImage));
                B->GlyphWidth = M.NarrowGlyphWidth;
                B->Paired = Main;
                if (Main) {
                    // Both halves point to each other, so that pressing either one frames both.
                    Main->Paired = B;
                    Main->HasArrowHalf = true;
                }
                B->Hint = Main ? Main->Hint : std::string();
                if (ToolbarManagerExists() && !PaletteMode) B->DropDownMenu = ToolbarManager().DropDownMenuFor(P.Id);
                break;
            case bckRowBreak:
                // A row break takes its place in the layout at all times, but is seen and can be
                // hit only while customising.
                B->Visible = Custom;
                B->ImageIndex = std::max(0, ToolbarImageIndex(P.Id));
                break;
            default:
                B->ImageIndex = std::max(0, ToolbarImageIndex(P.Id));
                B->Hint = CommandManager().GetHint(P.Id, !AdvancedTooltips, true, false);
                // On these commands the button itself opens a menu: ButtonReleased sees
                // DropDownMenu and does not run the command.
                if (CommandHasWholeDropDown(P.Id) && ToolbarManagerExists() && !PaletteMode)
                    B->DropDownMenu = ToolbarManager().DropDownMenuFor(P.Id);
                Main = B;
                break;
        }
    }
    RowsUsed = LastLayout.RowsUsed;
    // What does not fit goes to the overflow bar; a bar whose list fitted has
    // an empty one (the Document Bar keeps its own).
    if (Extendable && !IsOverflowBar) {
        // Created at the first layout that needs it and kept for later ones; the destructor
        // deletes it.
        if (!OverflowForm) OverflowForm = new TExtCommandBarForm(*this);
        TCommandBar* Over = OverflowBar();
        Over->VerticalBand = VerticalBand;
        Over->Alignment = Alignment;
        Over->AdvancedTooltips = AdvancedTooltips;
        const bool Banners = ToolbarManagerExists() && ToolbarManager().ActiveSettings().Banners;
        // The bits are the edges paintEvent draws: 1 left, 2 right, 4 top, 8 bottom. A horizontal
        // bar with a banner below gets 3, a vertical one without a banner 15.
        Over->Edges = uint8_t(1 | 2 | (VerticalBand ? 4 : 0) | (Banners && ShowsBanner() ? 0 : 8));
        const int OverWidth = VerticalBand && ToolbarManagerExists() ? ToolbarManager().ActiveSettings().DefaultBarWidth(BarId) : MaxWidth;
        if (LastLayout.OverflowFrom >= 0) {
            // The whole list is passed with a start index instead of a shortened copy, so the
            // ListIndex of an overflow button still counts in the full list.
            Over->LayoutButtons(List, size_t(LastLayout.OverflowFrom), 0, BarId, UnlimitedRows, OverWidth);
            if (VerticalBand) {
                // In a vertical band the overflow bar shrinks to its rightmost control, but not
                // below the width of its banner text plus 30 pixels. It is not widened here.
                int Right = 0;
                for (const TBarControlPlace& P : Over->LastLayout.Controls) Right = std::max(Right, P.Left + P.Width);
                int W = Right + M.Gap + 1;
                if (Banners) W = std::max(W, QFontMetrics(QFont("Arial", 10, QFont::Bold)).horizontalAdvance(QString::fromLatin1(BannerText().c_str())) + 30);
                if (W < Over->width()) Over->setFixedWidth(W);
            }
        } else if (!Over->Buttons.empty() || !Over->Combos.empty() || Tag != BarDocumentBar) {
            Over->LayoutButtons(std::vector<int32_t>{}, 0, 0, BarId, UnlimitedRows, OverWidth);
        }
    }
    PaletteBannerHeight = 0;
    if (Palette && PaletteBanner) PaletteBannerHeight = CommandBannerHeight(BannerText(), LastLayout.Width);
    // With blfKeepSize the caller keeps control of the size and only the contents change.
    if (!(Flags & blfKeepSize)) {
        int H = LastLayout.Height;
        if (IsOverflowBar && LastLayout.RowsUsed == 0) H = 0;
        setFixedSize(std::max(0, LastLayout.Width), std::max(0, H + PaletteBannerHeight));
    }
    update();
}

namespace {

// The preview beside an open list: the style's name in its character format,
// the font's sample, or the size in the current font.
void AttachPreviewHint(TCommandBarComboBox& C) {
    int W = 0, H = 0;
    switch (C.Tag) {
        case cmStyleCombo: W = 200; H = 30; break;
        case cmFontCombo: W = 230; H = 50; break;
        case cmFontSizeCombo: {
            // The hint is as high as the size list, counting at most 30 rows: 16 sizes with rows
            // of 18 and a frame of 1 give 290. The lower limits keep the height positive for an
            // empty list.
            const int Row = std::max(1, C.view()->sizeHintForRow(0));
            W = 120;
            H = std::min(30, std::max(1, C.count())) * Row + 2 * C.view()->frameWidth();
            break;
        }
        default: return;
    }
    TCommandBarComboBox* Box = &C;
    // The drawing code runs at every paint of the hint, so it looks up the document, the brush
    // mode and the box's text anew instead of keeping them from when the box was made.
    new TComboBoxHint(
        Box,
        [Box](TComboBoxHint* Hint, QPainter& Painter, int Item) {
            const QString Text = Item >= 0 && Item < Box->count() ? Box->itemText(Item) : Box->currentText();
            TDoc* Doc = CurrentDoc();
            const bool Brush = BarMouseMode() == 2;
            // The format comes from the brush in Format Brush mode, else from the selection.
            // Without a document it is null and the preview keeps its defaults.
            const TCharFormat* F = Brush ? &FormatBrush().CharFormat : Doc ? &Doc->SelectionCharFormat : nullptr;
            auto FaceOf = [](int32_t Index) {
                const TRegFont* Font = Index != UnsetInt32 ? FontManager().Font(Index) : nullptr;
                return Font ? Font->GetFaceName() : std::string("Arial");
            };
            const QRect R(0, 0, Hint->width(), Hint->height());
            if (Box->Tag == cmStyleCombo) {
                Painter.fillRect(R, Qt::white);
                if (!Doc) return;
                TServiceBitmap Sample(1, 1);
                TRect Content;
                if (!PaintStylePreview(*Doc, Text.toLatin1().toStdString(), Sample, Content) || Content.Width() <= 0) return;
                // Image uses the pixels of Sample directly, so Sample has to live until the
                // drawing below is done.
                const QImage Image(reinterpret_cast<const uchar*>(Sample.Bits()), Sample.Width, Sample.Height, Sample.Width * 4,
                                   QImage::Format_RGB32);
                // The hint grows to the sample; the hint window keeps itself on the screen.
                const int Pad = 6;
                const QSize Need(Content.Width() + 2 * Pad, Content.Height() + 2 * Pad);
                // A hint that is too small is enlarged and moved, and this paint ends without the
                // sample. The requested repaint then finds enough room and draws it, so the
                // resizing does not repeat.
                if (Need.width() > Hint->width() || Need.height() > Hint->height()) {
                    Hint->resize(std::max(Need.width(), Hint->width()), std::max(Need.height(), Hint->height()));
                    const QPoint BoxLeft = Box->mapToGlobal(QPoint(0, 0));
                    const QWidget* List = Box->view()->window();
                    const int DropWidth = std::max(Box->width(), List && List->isVisible() ? List->width() : Box->view()->minimumWidth());
                    Hint->move(ComboHintLeft(BoxLeft.x(), Box->width(), DropWidth, Hint->width()), Hint->y());
                    Hint->update();
                    return;
                }
                Painter.drawImage(QPoint(Pad, (Hint->height() - Content.Height()) / 2), Image,
                                  QRect(Content.Left, Content.Top, Content.Width(), Content.Height()));
                return;
            }
            TComboPreview P;
            P.Command = Box->Tag;
            P.Item = Text.toStdString();
            // Fields without a common value in the selection are skipped and leave the preview's
            // defaults in force.
            if (F) {
                P.CurrentFont = FaceOf((*F)[csFont]);
                if ((*F)[csSize] != UnsetInt32 && (*F)[csSize] > 0) P.CurrentHalfPoints = (*F)[csSize];
                P.Bold = (*F)[csBold] == 1;
                P.Italic = (*F)[csItalic] == 1;
                P.Underline = (*F)[csUnderline] != UnsetInt32 && (*F)[csUnderline] > 0;
                if ((*F)[csTextColor] != UnsetInt32 && (*F)[csTextColor] >= 0) P.Color = TColor((*F)[csTextColor]);
            }
            if (Doc && Doc->HasSelection() && Doc->HasSingleSelection()) {
                const TDocRange* Sel = Doc->Selection->GetRange(0);
                // The selected text serves as sample only when a single range lies within one
                // paragraph, cut to 40 characters of the string.
                if (Sel->Start.Par == Sel->End.Par) P.Sample = Doc->GetRangeText(*Sel).substr(0, 40);
            }
            DrawComboPreview(&Painter, TRect{0, 0, Hint->width(), Hint->height()}, P);
        },
        W, H);
}

} // namespace

void TCommandBar::CreateCombo(int32_t Id, const TBarControlPlace& P, bool PaletteMode) {
    auto* C = new TCommandBarComboBox(this);
    C->Bar = this;
    C->Tag = Id;
    C->ListIndex = P.ListIndex;
    C->setFocusPolicy(Qt::ClickFocus);
    C->setToolTip(QString::fromLatin1(CommandManager().GetHint(Id, !AdvancedTooltips, true, false).c_str()));
    const bool Custom = BarCustomizing() && Customisable;
    // In a palette or while customising, the box merely shows the name of its command as its one
    // entry and takes no typing.
    const bool ListOnly = PaletteMode || Custom;
    C->setEditable(!ListOnly && Id != cmOutlineLevelCombo);
    const TToolbarMetrics M = CurrentToolbarMetrics();
    int Width = P.Width;
    if (PaletteMode) Width = C->fontMetrics().horizontalAdvance(QString::fromLatin1(CommandManager().GetHint(Id, false, true, false).c_str())) + 26;
    const int H = std::min(C->sizeHint().height(), M.ButtonSize + 2 * M.Gap);
    // Centres the box on the button row, including the gaps. With buttons of 24, a gap of 2 and a
    // box of 22 the space is 28, so the box starts 3 below its upper end, at P.Top + 1.
    const int Y = P.Top - M.Gap + (M.ButtonSize + 2 * M.Gap - H) / 2;
    C->setGeometry(P.Left, std::max(0, Y), Width, H);
    if (ListOnly) {
        C->addItem(QString::fromLatin1(CommandManager().GetHint(Id, false, true, false).c_str()));
        C->setCurrentIndex(0);
    } else {
        switch (Id) {
            case cmOutlineLevelCombo:
                // The data is the level stored in the paragraph format: Level 1 is 0, Level 9 is 8
                // and body text 9. RefreshCombo finds the entry by this number, not by its text.
                C->addItem("Body text", 9);
                for (int L = 1; L <= 9; ++L) C->addItem(QString("Level %1").arg(L), L - 1);
                break;
            case cmFontCombo: {
                TNameList Names;
                FontManager().FillFontNameList(Names);
                for (const auto& N : Names) C->addItem(QString::fromLatin1(N.first.c_str()), N.second);
                break;
            }
            case cmFontSizeCombo: {
                // The conditional yields a vector of its own, which the reference keeps alive
                // until the end of the block.
                const std::vector<int32_t>& Sizes = Options.General.FontSizes.empty()
                                                        ? std::vector<int32_t>(BuiltinFontSizes.begin(), BuiltinFontSizes.end())
                                                        : Options.General.FontSizes;
                // Sizes are in half-points: 24 shows as "12" and 21 as "10.5".
                for (int32_t Hp : Sizes)
                    C->addItem(Hp % 2 ? QString("%1.5").arg(Hp / 2) : QString::number(Hp / 2), Hp);
                break;
            }
            case cmStyleCombo: {
                TDoc* Doc = ActiveDoc();
                QStringList Names;
                if (Doc && Doc->Styles)
                    for (int32_t I = 0; I < Doc->Styles->Count(); ++I)
                        if (TStyle* S = Doc->Styles->At(I)) Names << QString::fromLatin1(S->DisplayName.c_str());
                // RefreshCombo sorts in the same way before it compares, so an unchanged style
                // list is not filled again.
                Names.sort(Qt::CaseInsensitive);
                C->addItems(Names);
                break;
            }
            default: break;
        }
        // Adding entries selects the first one; clearing it leaves the box without a value until
        // RefreshCombo sets one.
        C->setCurrentIndex(-1);
        if (!BarCustomizing()) AttachPreviewHint(*C);
        // A choice from the list runs the command; typed text runs on Enter (the
        // box's own key handling).
        QObject::connect(C, QOverload<int>::of(&QComboBox::activated), C, [C](int Index) {
            if (!ToolbarManagerExists() || Index < 0) return;
            const QVariant V = C->itemData(Index);
            ToolbarManager().ComboChange(C->Tag, C->itemText(Index).toStdString(), V.isValid(), V.isValid() ? V.toInt() : 0);
        });
    }
    // In customise look the bar takes the box's mouse (drags and the size frame).
    C->installEventFilter(this);
    // A child added to a parent that is already visible stays hidden until it is shown.
    C->show();
    Combos.push_back(C);
}

void TCommandBar::RefreshCombo(TCommandBarComboBox& C) {
    TDoc* Doc = ActiveDoc();
    const bool Brush = BarMouseMode() == 2;
    // Writes only when the value differs, so regular updates leave the cursor and the selection in
    // the box alone. In a box without typing, a text that is not in the list selects nothing.
    auto SetText = [&C](const QString& Text) {
        if (C.isEditable()) {
            if (C.currentText() != Text) {
                C.setEditText(Text);
                // A long name shows its start.
                if (C.lineEdit()) C.lineEdit()->setCursorPosition(0);
            }
        } else {
            const int I = C.findText(Text);
            if (C.currentIndex() != I) C.setCurrentIndex(I);
        }
    };
    // The tests stop at a missing document, so Doc is not dereferenced when it is null.
    const bool NoValues = !Doc || Doc->IsTableRowContext() ||
                          SelectionHasObjects(*Doc);
    switch (C.Tag) {
        case cmZoomCombo: {
            // The number of entries also tells which list is loaded: nine percentages, ten with
            // Text Width, thirteen with the four fitting modes. When entries are added, these
            // counts must change with them and stay different from each other, or the list is
            // refilled constantly or not at all.
            const int Want = !Doc ? 9 : Doc->ViewMode == 0 ? 13 : Doc->ViewMode == 1 ? 10 : 9;
            if (C.count() != Want) {
                C.clear();
                for (int P : {500, 250, 200, 150, 100, 75, 50, 25, 10}) C.addItem(QString("%1%").arg(P), P);
                if (Want == 13) {
                    // The fitting modes use the bits from 16 up, so their data cannot be mistaken
                    // for a percentage, which goes up to 500.
                    C.addItem("Page Width", 1 << 16);
                    C.addItem("Text Width", 2 << 16);
                    C.addItem("Whole Pages", 3 << 16);
                    C.addItem("Two Pages", 4 << 16);
                } else if (Want == 10) {
                    C.addItem("Text Width", 2 << 16);
                }
            }
            SetText(Doc ? QString("%1%").arg(Doc->EffectiveZoom) : QString());
            break;
        }
        case cmStyleCombo: {
            // Refilled when the main window says the styles changed, and when the
            // document (or its number of styles) is another than the list's.
            const bool Changed = CommandBarHooks().StylesChanged && CommandBarHooks().StylesChanged();
            const int Count = Doc && Doc->Styles ? Doc->Styles->Count() : 0;
            if (Changed || C.count() != Count || C.property("qvStyleDoc").value<void*>() != static_cast<void*>(Doc)) {
                // The document's address is kept on the box, because two documents may have the
                // same number of styles and the count alone would miss the switch.
                C.setProperty("qvStyleDoc", QVariant::fromValue(static_cast<void*>(Doc)));
                QStringList Names;
                if (Doc && Doc->Styles)
                    for (int32_t I = 0; I < Doc->Styles->Count(); ++I)
                        if (TStyle* S = Doc->Styles->At(I)) Names << QString::fromLatin1(S->DisplayName.c_str());
                Names.sort(Qt::CaseInsensitive);
                QStringList Have;
                for (int I = 0; I < C.count(); ++I) Have << C.itemText(I);
                // The entries are replaced only when the names really differ. Clearing also
                // empties the edit field, so its text is saved and put back.
                if (Have != Names) {
                    const QString Keep = C.currentText();
                    C.clear();
                    C.addItems(Names);
                    C.setEditText(Keep);
                }
            }
            QString Text;
            // In Format Brush mode the brush's style name wins while the document has such a
            // style. Otherwise the selection's paragraph style is shown, and nothing when it is
            // mixed or has no value here.
            if (Doc && Brush && !FormatBrush().StyleName.empty() && Doc->Styles &&
                Doc->Styles->IndexOfDisplayName(FormatBrush().StyleName) >= 0) {
                Text = QString::fromLatin1(FormatBrush().StyleName.c_str());
            } else if (Doc && !NoValues && !IsParFormatFieldUnset(Doc->SelectionParFormat, paStyle) && Doc->Styles) {
                if (TStyle* S = Doc->Styles->At(GetParFormatField(Doc->SelectionParFormat, paStyle)))
                    Text = QString::fromLatin1(S->DisplayName.c_str());
            }
            SetText(Text);
            break;
        }
        case cmOutlineLevelCombo: {
            int Select = -1;
            // Stays at -1, no entry, when objects are selected or the paragraphs have different
            // levels.
            if (Doc && !SelectionHasObjects(*Doc) &&
                !IsParFormatFieldUnset(Doc->SelectionParFormat, paOutlineLevel))
                Select = C.findData(GetParFormatField(Doc->SelectionParFormat, paOutlineLevel));
            if (C.currentIndex() != Select) C.setCurrentIndex(Select);
            break;
        }
        case cmFontCombo: {
            QString Text;
            // The reference needs some format even without a document; the brush's stands in, and
            // the test of Doc below keeps it from being shown.
            const TCharFormat& F = Brush ? FormatBrush().CharFormat : (Doc ? Doc->SelectionCharFormat : FormatBrush().CharFormat);
            if (Doc && !NoValues && F[csFont] != UnsetInt32)
                if (TRegFont* Font = FontManager().Font(F[csFont])) Text = QString::fromLatin1(Font->GetFaceName().c_str());
            SetText(Text);
            break;
        }
        case cmFontSizeCombo: {
            QString Text;
            const TCharFormat& F = Brush ? FormatBrush().CharFormat : (Doc ? Doc->SelectionCharFormat : FormatBrush().CharFormat);
            if (Doc && !NoValues && F[csSize] != UnsetInt32 && F[csSize] > 0)
                Text = F[csSize] % 2 ? QString("%1.5").arg(F[csSize] / 2) : QString::number(F[csSize] / 2);
            SetText(Text);
            break;
        }
        default: break;
    }
}

void TCommandBar::UpdateButtons() {
    const bool Custom = BarCustomizing();
    TCommandManager& Manager = CommandManager();
    const int Width = width();
    for (auto& Bp : Buttons) {
        TCommandBarButton& B = *Bp;
        if (B.Separator) continue;
        // While customising, buttons count as enabled and unchecked, so the user sees them in
        // their plain look.
        bool Enabled = Custom || Manager.IsEnabled(B.Tag);
        uint8_t State = B.CheckState;
        if (Custom) State = 0;
        else if (B.IsArrowHalf) {
            // The arrow of command 1260 can be used even when the command itself is disabled.
            if (B.Tag == 1260) Enabled = true;
        } else {
            const uint8_t C = CommandHooks().IsChecked ? CommandHooks().IsChecked(B.Tag) : 0;
            State = C == 1 ? 1 : C == 2 ? 2 : 0;
        }
        if (B.Tag == cmToolbarRowBreak) {
            B.Visible = Custom;
            // Keeps the mark at least 3 pixels from the bar's right edge and its width from going
            // negative. In a bar of 200 with the mark at 185, a button size of 24 is cut to 12.
            B.Bounds.Right = B.Bounds.Left + std::max(0, std::min(CurrentToolbarMetrics().ButtonSize, Width - B.Bounds.Left - 3));
            continue;
        }
        if ((B.Tag == 3840 || B.Tag == 3860) && !B.IsArrowHalf) {
            std::string Hint = Manager.GetHint(B.Tag, !AdvancedTooltips, true, false);
            TDoc* Doc = CurrentDoc();
            if (Enabled && !Custom && Doc) {
                // Command 3840 is named after the operation at UndoIndex and 3860 after the one
                // that follows. With UndoIndex 2 and four entries these are entries 2 and 3; an
                // index outside the list leaves the hint without a name.
                const int32_t At = B.Tag == 3840 ? Doc->UndoIndex : Doc->UndoIndex + 1;
                if (At >= 0 && size_t(At) < Doc->UndoList.size() && Doc->UndoList[size_t(At)])
                    if (const char* Name = OperationName(Doc->UndoList[size_t(At)]->NameIndex)) {
                        // The name goes after the short hint, before the key text.
                        const size_t Paren = Hint.find(" (");
                        // A hint such as "Undo (Ctrl+Z)" takes the name before the bracket; a hint
                        // without key text takes it at the end.
                        Hint.insert(Paren == std::string::npos ? Hint.size() : Paren, std::string(" ") + Name);
                    }
            }
            B.Hint = Hint;
        }
        // Repaints only buttons whose state changed, so frequent calls cost little and do not
        // flicker.
        if (Enabled != B.Enabled || State != B.CheckState) {
            B.Enabled = Enabled;
            B.CheckState = State;
            B.Invalidate();
        }
    }
    for (TCommandBarComboBox* C : Combos) {
        const bool Editing = C->hasFocus() && C->isEditable();
        const bool StylesChanged = CommandBarHooks().StylesChanged && CommandBarHooks().StylesChanged();
        // A box being typed in or with an open list is left alone, or the refresh would overwrite
        // the user's input. A change of styles overrides this for the style box, whose list would
        // otherwise show outdated names.
        if ((Editing || C->ListShown) && !(C->Tag == cmStyleCombo && StylesChanged)) continue;
        C->setEnabled(Custom || Manager.IsEnabled(C->Tag));
        if (!Custom) RefreshCombo(*C);
    }
    // The overflow bar is a window of its own and is brought up to date from here.
    if (TCommandBar* Over = OverflowBar()) Over->UpdateButtons();
}

void TCommandBar::paintEvent(QPaintEvent*) {
    QPainter P(this);
    const QColor Back = BarQc(BarBackgroundColor());
    const QColor Edge = BarQc(InterfaceColors().Gui[8]);
    const int W = width(), H = height();
    P.fillRect(rect(), Back);
    if (Edges & 1) P.fillRect(0, 0, 1, H, Edge);
    if (Edges & 2) P.fillRect(W - 1, 0, 1, H, Edge);
    // The bottom line is left out where an opened overflow bar or a banner continues below, so the
    // two look like one bar.
    const bool Joined = !VerticalBand && ShowsBanner() && Expanded &&
                        ((OverflowBar() && OverflowBar()->height() > 0) ||
                         (ToolbarManagerExists() && ToolbarManager().ActiveSettings().Banners));
    if ((Edges & 8) && !Joined) P.fillRect(0, H - 1, W, 1, Edge);
    const bool Custom = BarCustomizing();
    // A contextual bar has a three-pixel accent, along the top when horizontal and down one side
    // in a vertical band: the right side when Alignment is 2, else the left.
    if (Contextual && !Custom) {
        const QColor Accent(255, 128, 144);
        if (!VerticalBand) P.fillRect(1, 0, W - 2, 3, Accent);
        else {
            if (Edges & 4) P.fillRect(0, 0, W, 1, Edge);
            if (Alignment == 2) P.fillRect(W - 3, 1, 3, H - 2, Accent);
            else P.fillRect(0, 1, 3, H - 2, Accent);
        }
    } else if (Edges & 4) {
        P.fillRect(0, 0, W, 1, Edge);
    }
    if (Custom && BeingCustomized()) PaintCustomizeBorder(P);
    for (auto& B : Buttons) PaintButton(P, *B);
    if (PaletteBannerHeight > 0)
        PaintCommandBanner(P, QRect(0, H - PaletteBannerHeight, W, PaletteBannerHeight), BannerText(), true);
    // The drop marker of a drag over the bar, inverted into a snapshot of it.
    if (DragInside && !Snapshot2.isNull()) P.drawImage(0, 0, Snapshot2);
    if (BarMouseMode() == 2 && !Custom) {
        P.setPen(QColor(255, 0, 0));
        // The boxes are child widgets and paint over the bar, so their red frames are drawn one
        // and two pixels outside their geometry.
        for (TCommandBarComboBox* C : Combos)
            if (BarInBrushPickList(C->Tag)) {
                const QRect R = C->geometry();
                P.drawRect(R.adjusted(-1, -1, 0, 0));
                P.drawRect(R.adjusted(-2, -2, 1, 1));
            }
    }
}

bool TCommandBar::ShowsPlainHint() const { return !IsExtHintShown(); }

void TCommandBar::enterEvent(QEnterEvent* Event) {
    TButtonHost::enterEvent(Event);
    EnsureTimer();
}

void TCommandBar::ButtonEntered(TCommandBarButton& B) {
    // An arrow half starts no hover of its own; the timer is still made sure of.
    if (!B.IsArrowHalf) BeginHover(&B, B.Tag);
    EnsureTimer();
}

void TCommandBar::ButtonLeft(TCommandBarButton&) { HideExtHint(); }

void TCommandBar::ButtonPressed(TCommandBarButton&) { HideExtHint(); }

void TCommandBar::ButtonReleased(TCommandBarButton& B, bool Over) {
    if (Over && B.DropDownMenu && !BarCustomizing()) {
        // Marks the button as the open one, so PaintButton keeps it lit while the menu shows.
        OpenMenuButton() = &B;
        B.Invalidate();
        QPointer<TCommandBar> Self(this);
        const QPoint At = mapToGlobal(QPoint(B.Bounds.Left, B.Bounds.Bottom));
        if (ToolbarManagerExists()) {
            // The command and the button's rectangle, in screen coordinates, are stored before the
            // menu is built, so code that runs while building it can already read them.
            ToolbarManager().DropDownCommand = B.Tag;
            const QPoint Top = mapToGlobal(QPoint(B.Bounds.Left, B.Bounds.Top));
            ToolbarManager().DropDownButton = TRect{Top.x(), Top.y(), At.x() + (B.Bounds.Right - B.Bounds.Left), At.y()};
        }
        if (QMenu* Menu = BuildQtPopupMenu(CommandManager(), *B.DropDownMenu, this)) {
            // A drop-down that showed a window of its own instead (the colours)
            // leaves its menu empty: an empty menu shown here would hold the keys
            // and the next click, unseen.
            if (Menu->actions().isEmpty()) {
                delete Menu;
            } else {
                Menu->setAttribute(Qt::WA_DeleteOnClose);
                Menu->exec(At);
            }
        }
        // Menu->exec runs an event loop of its own, in which the bar can be destroyed. Self is
        // null then, and no member may be touched.
        if (!Self) return;
        if (OpenMenuButton() == &B) OpenMenuButton() = nullptr;
        B.Invalidate();
        return;
    }
    // Pressing hid the hint, so the hover begins again here. It comes before the click because the
    // command may lay out the bar anew and destroy B.
    if (Over && CommandBarHooks().ApplicationActive()) BeginHover(&B, B.Tag);
    TButtonHost::ButtonReleased(B, Over);
}

} // namespace qv
