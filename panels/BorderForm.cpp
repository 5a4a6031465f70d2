/*
 * Runs the paragraph borders and shading dialog and its small spacing dialog. The form edits a
 * working border set, FSet: the picture passes its mouse events on, and clicks, group buttons,
 * menu pastes and the spacing dialog change the set and then call Redraw. Redraw lays out two
 * sample paragraphs, finds where the borders landed and refreshes the hot bands that the next
 * mouse move is tested against. Copied borders live in the shared BorderStore(), outside the form.
 * Callers get the result through BordersDialogResult, and only after OK.
 */
#include "panels/BorderForm.h"

#include "commands/ColorPalForm.h"
#include "commands/Command.h"
#include "foundation/Colors.h"
#include "foundation/NumEditControlsW.h"
#include "foundation/ServiceBitmap.h"
#include "foundation/Units.h"
#include "layout/DocPreview.h"

#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QToolTip>

#include <algorithm>

namespace qv {

namespace {

// Positions are given in unscaled design units; scaling all four numbers here keeps the layout in
// proportion to the interface font.
void PlaceBorderControl(QWidget* W, int X, int Y, int Width, int Height) {
    W->setGeometry(ScaleToUIFont(X), ScaleToUIFont(Y), ScaleToUIFont(Width), ScaleToUIFont(Height));
}

int32_t TwipsOfPixels(int32_t Pixels) { return PixelsToTwips(Pixels); }

// The width list: the name right-aligned in a column, then a bar as thick as the
// width on the screen.
class TBorderWidthDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* P, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
        const bool Selected = Option.state & QStyle::State_Selected;
        P->fillRect(Option.rect, Selected ? Option.palette.highlight() : Option.palette.base());
        const QColor Ink = Selected ? Option.palette.highlightedText().color() : Option.palette.text().color();
        // The widest of all the names sets the column, not the name of this row, so the bars start
        // at the same place in every row.
        int Column = 0;
        for (const char* Name : BorderWidthNames) Column = std::max(Column, Option.fontMetrics.horizontalAdvance(QString::fromUtf8(Name)));
        Column += 5;
        const QRect R = Option.rect;
        P->setPen(Ink);
        P->drawText(QRect(R.left(), R.top(), Column, R.height()), Qt::AlignRight | Qt::AlignVCenter,
                    Index.data(Qt::DisplayRole).toString());
        // Qt::UserRole holds the width that FillBorderWidthList stored. A width that rounds to no
        // pixels still gets a bar of one.
        const int Thick = std::max(1, TwipsToPixels(Index.data(Qt::UserRole).toInt()));
        const int Left = R.left() + Column + 15, Right = R.right() - 10;
        // In a narrow box the gaps can use up the room beside the name; then the bar is left out.
        if (Right > Left) P->fillRect(QRect(Left, R.top() + (R.height() - Thick) / 2, Right - Left, Thick), Ink);
    }
};

} // namespace

// Each row carries its width as user data, which both the delegate and ChosenWidth read. The rows
// keep the order of BorderWidths, since ShowChoice uses a BorderWidthIndex result as the row
// number. The box owns the delegate.
void FillBorderWidthList(QComboBox* Box) {
    Box->setItemDelegate(new TBorderWidthDelegate(Box));
    Box->setMaxVisibleItems(BorderWidthCount);
    for (int I = 0; I < BorderWidthCount; ++I)
        Box->addItem(QString::fromUtf8(BorderWidthNames[size_t(I)]), BorderWidths[size_t(I)]);
}

// The picture of two bordered paragraphs; the form does the work.
class TBorderPicture : public QWidget {
public:
    // Without mouse tracking Qt sends move events only while a button is down, and no border would
    // light up under a hovering pointer.
    explicit TBorderPicture(TBorderForm* Form) : QWidget(Form), FForm(Form) { setMouseTracking(true); }
    QImage Image;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter P(this);
        P.drawImage(0, 0, Image);
    }
    void mouseMoveEvent(QMouseEvent* E) override {
        // The form must take the new position first: the hint below is for the border that is hot
        // after this move.
        FForm->MouseMove(TPoint{E->pos().x(), E->pos().y()});
        const int Hot = FForm->Hot();
        if (Hot < BorderSideCount)
            QToolTip::showText(E->globalPosition().toPoint(),
                               QString::fromStdString(BorderHint(FForm->Set().Borders[Hot], FForm->AllowUndefined()))
                                   .replace(QLatin1Char('\r'), QLatin1Char('\n')),
                               this);
        else
            QToolTip::hideText();
    }
    void mousePressEvent(QMouseEvent* E) override {
        if (E->button() == Qt::LeftButton) FForm->MouseDown();
    }
    void mouseReleaseEvent(QMouseEvent* E) override {
        // The left release finishes what the press began, because Click needs the time taken by
        // MouseDown. The right release opens the menu, whose single-border commands work on the
        // hot border.
        if (E->button() == Qt::LeftButton) FForm->Click();
        else if (E->button() == Qt::RightButton) FForm->PictureMenu->popup(E->globalPosition().toPoint());
    }

private:
    TBorderForm* FForm;
};

TBorderForm::TBorderForm(int32_t BorderSet, int32_t Shading, bool AllowUndefined, QWidget* Owner)
    : TStdDlgForm(Owner, 360, 330), FAllowUndefined(AllowUndefined) {
    setWindowTitle(QStringLiteral("Paragraph Borders & Shading"));
    SetHelpTopic(226100);
    // UnsetInt32 does not name a stored set, so it is caught before GetBorderSet is asked for one.
    FSet = BorderSet == UnsetInt32 ? UnsetBorderSet() : GetBorderSet(BorderSet);

    BorderWidthCmbBx = new QComboBox(this);
    FillBorderWidthList(BorderWidthCmbBx);
    PlaceBorderControl(BorderWidthCmbBx, 8, 26, 160, 22);
    auto* WidthLbl = new QLabel(QStringLiteral("Border &width to apply:"), this);
    PlaceBorderControl(WidthLbl, 8, 8, 160, 16);
    WidthLbl->setBuddy(BorderWidthCmbBx);
    BorderColorCmbBx = new TColorPalComboBox(this);
    BorderColorCmbBx->Palette()->Specials[0] = TColorPal::TSpecial{PalAutoColor, 0x000000, "Auto", true};
    PlaceBorderControl(BorderColorCmbBx, 184, 26, 160, 22);
    auto* ColorLbl = new QLabel(QStringLiteral("Border &color to apply:"), this);
    PlaceBorderControl(ColorLbl, 184, 8, 160, 16);
    ColorLbl->setBuddy(BorderColorCmbBx);

    auto* PictureLbl = new QLabel(QStringLiteral("Click below to apply borders:"), this);
    PlaceBorderControl(PictureLbl, 8, 56, 300, 16);
    PaintBox = new TBorderPicture(this);
    PlaceBorderControl(PaintBox, 8, 74, 336, 130);
    static const char* const GroupHints[4] = {"Remove all borders", "Set inside borders", "Set outside borders",
                                              "Set all borders"};
    static const char* const GroupGlyphs[4] = {"\u25A1", "\u2550", "\u25A2", "\u25A6"};
    // The gaps are as wide as the buttons: 4 * 25 + 3 * 25 = 175. Centred in the picture's width
    // of 336, the first button starts at 8 + (336 - 175) / 2 = 88 and the others at 138, 188 and
    // 238.
    const int Size = 25, Total = 4 * Size + 3 * Size;
    for (int I = 0; I < 4; ++I) {
        GroupBtns[size_t(I)] = new QPushButton(QString::fromUtf8(GroupGlyphs[I]), this);
        GroupBtns[size_t(I)]->setToolTip(QString::fromLatin1(GroupHints[I]));
        PlaceBorderControl(GroupBtns[size_t(I)], 8 + (336 - Total) / 2 + I * 2 * Size, 214, Size, Size);
        connect(GroupBtns[size_t(I)], &QPushButton::clicked, this, [this, I] { GroupClick(I); });
    }
    SpaceBtn = new QPushButton(QStringLiteral("Border &Spacing..."), this);
    PlaceBorderControl(SpaceBtn, 8, 254, 120, 22);
    connect(SpaceBtn, &QPushButton::clicked, this, [this] { SpaceClick(); });
    ShadingCmbBox = new TColorPalComboBox(this);
    // PalAutoColor again, but here it reads "(None)" and shows white, while in the border colour
    // box it is "Auto" and black.
    ShadingCmbBox->Palette()->Specials[0] = TColorPal::TSpecial{PalAutoColor, 0xFFFFFF, "(None)", true};
    PlaceBorderControl(ShadingCmbBox, 224, 254, 120, 22);
    auto* ShadingLbl = new QLabel(QStringLiteral("Sha&ding:"), this);
    PlaceBorderControl(ShadingLbl, 170, 257, 52, 16);
    ShadingLbl->setBuddy(ShadingCmbBox);
    ShadingCmbBox->SetValue(uint32_t(Shading));
    ShadingCmbBox->OnChange = [this] { Redraw(); };

    PictureMenu = new QMenu(this);
    QAction* CopyOne = PictureMenu->addAction(QStringLiteral("Copy Border"));
    QAction* CopyAll = PictureMenu->addAction(QStringLiteral("Copy All Borders"));
    PictureMenu->addSeparator();
    QAction* PasteOne = PictureMenu->addAction(QStringLiteral("Paste Border"));
    QAction* PasteAll = PictureMenu->addAction(QStringLiteral("Paste All Borders"));
    connect(CopyOne, &QAction::triggered, this, [this] { CopyBorder(false); });
    connect(CopyAll, &QAction::triggered, this, [this] { CopyBorder(true); });
    connect(PasteOne, &QAction::triggered, this, [this] { PasteBorder(false); });
    connect(PasteAll, &QAction::triggered, this, [this] { PasteBorder(true); });
    // The commands are enabled each time the menu opens, as the hot border and the store may have
    // changed since. A store holds either one border or a whole set, so at most one of the two
    // paste commands is available.
    connect(PictureMenu, &QMenu::aboutToShow, this, [this, CopyOne, PasteOne, PasteAll] {
        const TBorderStore& S = BorderStore();
        const bool HasHot = FHot < BorderSideCount;
        CopyOne->setEnabled(HasHot && FSet.Borders[FHot].Type >= 0);
        PasteOne->setEnabled(!S.WholeSet && HasHot && S.Borders[0].Type >= 0);
        bool AnyStored = false;
        for (const TBorderRecord& B : S.Borders) AnyStored |= B.Type >= 0;
        PasteAll->setEnabled(S.WholeSet && AnyStored);
    });

    // The left border decides what the two boxes show at first. Without a usable left border they
    // start at 10 twips, half a point, in the automatic colour; a width that is not in the list
    // also falls back to 10 but keeps its colour.
    const TBorderRecord& Left = FSet.Borders[bsLeft];
    if (Left.Type == UnsetInt32 || Left.Type == btNone) ShowChoice(10, int32_t(PalAutoColor));
    else ShowChoice(BorderWidthIndex(Left.Width) >= 0 ? Left.Width : 10, Left.Color);
    // activated comes only from a choice by the user, so ShowChoice can set the row without
    // causing a Redraw through this connection.
    connect(BorderWidthCmbBx, QOverload<int>::of(&QComboBox::activated), this, [this] { Redraw(); });
    BorderColorCmbBx->OnChange = [this] { Redraw(); };
    // This comes last because Redraw reads the shading box and sets the state of the spacing
    // button. It also gives the hot bands their first positions.
    Redraw();
}

const QImage& TBorderForm::PictureImage() const { return PaintBox->Image; }

// The cast reverses the one made for SetValue, so the result can be compared with UnsetInt32, as
// Redraw and BordersDialogResult do.
int32_t TBorderForm::Shading() const { return int32_t(ShadingCmbBox->Value()); }
int32_t TBorderForm::ChosenWidth() const { return BorderWidthCmbBx->currentData().toInt(); }
int32_t TBorderForm::ChosenColor() const { return int32_t(BorderColorCmbBx->Value()); }

// A width missing from the list leaves the width box as it was; the colour is set regardless.
void TBorderForm::ShowChoice(int32_t Width, int32_t Color) {
    const int Index = BorderWidthIndex(Width);
    if (Index >= 0) BorderWidthCmbBx->setCurrentIndex(Index);
    BorderColorCmbBx->SetValue(uint32_t(Color));
}

// The masks hold one bit for each side, bit N standing for Borders[N]. The chosen width and colour
// and the store are all handed over; Paste tells which source is meant.
void TBorderForm::Apply(uint8_t SetMask, uint8_t ClearMask, bool Paste) {
    ApplyBorders(FSet, SetMask, ClearMask, Paste, ChosenWidth(), ChosenColor(), BorderStore());
    Redraw();
}

// Button is the position in GroupBtns. The inside and outside buttons also clear the other group,
// so each gives exactly its own borders and does not add to those already there.
void TBorderForm::GroupClick(int Button) {
    switch (Button) {
    case 0: Apply(0, bmAll, false); break;
    case 1: Apply(bmInside, bmOutside, false); break;
    case 2: Apply(bmOutside, bmInside, false); break;
    default: Apply(bmAll, 0, false); break;
    }
}

void TBorderForm::MouseMove(TPoint Point) {
    const int Hot = BorderHitTest(FRects, FHot, Point);
    // A Redraw lays out the sample twice, too much work for every mouse move, so it is done only
    // when another border becomes hot.
    if (Hot == FHot) return;
    FHot = Hot;
    Redraw();
}

void TBorderForm::MouseDown() { FPressedAt = CommandTickCount(); }

// The time since MouseDown goes to ClickBorder along with the hot border. Width and Color go in as
// the current choice and may come back changed; when it returns true, the boxes are made to show
// them. BorderSideCount as FHot means no border is hot, and it must not be used as an index.
void TBorderForm::Click() {
    if (FHot >= BorderSideCount) return;
    int32_t Width = ChosenWidth(), Color = ChosenColor();
    if (ClickBorder(FSet, FHot, CommandTickCount() - FPressedAt, Width, Color)) ShowChoice(Width, Color);
    Redraw();
}

void TBorderForm::CopyBorder(bool All) {
    TBorderStore& S = BorderStore();
    if (All) {
        for (int N = 0; N < BorderSideCount; ++N) S.Borders[size_t(N)] = FSet.Borders[N];
        S.WholeSet = true;
    } else if (FHot < BorderSideCount) {
        // A single border goes into slot 0 whichever side it came from, and WholeSet tells later
        // pastes that only this slot counts.
        S.Borders[0] = FSet.Borders[FHot];
        S.WholeSet = false;
    }
}

void TBorderForm::PasteBorder(bool All) {
    TBorderStore& S = BorderStore();
    if (All) {
        Apply(bmAll, 0, true);
    } else if (FHot < BorderSideCount) {
        // The copied border is in slot 0 and is first put in the slot of the side it is going to.
        // With FHot at 2, slot 2 is filled and the mask is 1 << 2 = 4. Slot 0 stays as it is, so
        // the same border can be pasted again on other sides.
        S.Borders[size_t(FHot)] = S.Borders[0];
        Apply(uint8_t(1u << FHot), 0, true);
    }
}

void TBorderForm::SpaceClick() {
    std::array<int32_t, 4> D = {FSet.Borders[bsLeft].Distance, FSet.Borders[bsTop].Distance,
                                FSet.Borders[bsRight].Distance, FSet.Borders[bsBottom].Distance};
    if (!RunBorderSpaceDialog(D)) return;
    // This relies on bsLeft, bsTop, bsRight and bsBottom being 0 to 3 in the order of D. The
    // dialog has no field for the inside border, which takes the top distance.
    for (int N = 0; N < 4; ++N) FSet.Borders[N].Distance = D[size_t(N)];
    FSet.Borders[bsInside].Distance = D[1];
    Redraw();
}

// Works in two passes over one bitmap: a plain outline shows where the borders fall, then the real
// set is painted for display. The tint, the frame and the state of the spacing button follow.
void TBorderForm::Redraw() {
    // The designed size stands in while the picture widget is still empty.
    const QSize Size = PaintBox->size().isEmpty() ? QSize(ScaleToUIFont(336), ScaleToUIFont(130)) : PaintBox->size();
    const int W = Size.width(), H = Size.height();
    const TColor PageBack = ColorManagerExists() ? (*ColorManager().Current)[crPageBackground] : RGB(255, 255, 255);
    QImage Image(Size, QImage::Format_RGB32);
    Image.fill(QColor(GetRValue(PageBack), GetGValue(PageBack), GetBValue(PageBack)));

    // Two paragraphs of the working set, each one line of exactly half the
    // picture's inside height, drawn by the document's layout.
    // The borders take a few pixels of their own: the rows leave room for them.
    const int Margin = 25, Row = std::max(4, (H - 2 * Margin) / 2 - 4);
    // Unset sides are replaced in a copy only, so FSet still knows which sides are unset.
    TBorderSet Drawn = FSet;
    for (TBorderRecord& B : Drawn.Borders)
        if (B.Type == UnsetInt32) B = TBorderRecord{};
    const int32_t Shade = Shading();
    TServiceBitmap Bitmap(1, 1);
    TSampleLayout Layout;
    auto PaintSet = [&](const TBorderSet& Set, bool Shaded) {
        TParFormat Pars = DefaultParFormat;
        SetParFormatField(Pars, paBorders, FindOrAddBorderSet(Set));
        // The outline pass has no shading: a dark shade would be taken for border lines by the
        // scan below.
        SetParFormatField(Pars, paShading, !Shaded || Shade == UnsetInt32 ? -1 : Shade);
        // At a height of 130 a row is (130 - 50) / 2 - 4 = 36 pixels. The spacing is passed
        // negated to get the exact height.
        SetParFormatField(Pars, paLineSpacing, -TwipsOfPixels(Row));
        SetParFormatField(Pars, paLineRule, 0);
        SetParFormatField(Pars, paSpaceBefore, 0);
        SetParFormatField(Pars, paSpaceAfter, 0);
        // A fresh layout for each pass keeps PageImage from using the page rectangle of the
        // previous one.
        Layout = TSampleLayout{};
        Layout.ParCount = 2;
        Layout.Margin = TwipsOfPixels(Margin);
        Layout.PageHeight = TwipsOfPixels(2 * H);   // both paragraphs on the first page
        TRect Content;
        PaintFormatSample(u"    \u00B6", DefaultCharFormat, Pars, TwipsOfPixels(W), nullptr, Bitmap, Content, 0, INT32_MAX,
                          &Layout);
    };
    auto PageImage = [&] {
        if (!Bitmap.Bits() || Layout.PageRect.IsEmpty()) return QImage();
        // This image only wraps the bitmap's memory. The copy returned below owns its pixels, so
        // Reference survives when the second pass paints into the same bitmap.
        const QImage Page(reinterpret_cast<const uchar*>(Bitmap.Bits()), Bitmap.Width, Bitmap.Height, Bitmap.Width * 4,
                          QImage::Format_RGB32);
        return Page.copy(Layout.PageRect.Left, Layout.PageRect.Top, std::min(W, Layout.PageRect.Width()),
                         std::min(H, Layout.PageRect.Height()));
    };
    // Where the layout puts the five borders: the same paragraphs with thin lines
    // all round, whose outline and middle line give the hot bands.
    TBorderSet Outline = Drawn;
    for (TBorderRecord& B : Outline.Borders) {
        if (B.Type == btNone || B.Width <= 0) {
            B.Type = btSingle;
            B.Width = 10;
        }
        // Black is needed for the brightness test below. A pure yellow line has a grey value of
        // about 215, above the limit of 160, and would be missed.
        B.Color = 0;
    }
    PaintSet(Outline, false);
    const QImage Reference = PageImage();
    const QRgb Paper = qRgb(GetRValue(PageBack), GetGValue(PageBack), GetBValue(PageBack));
    // The bounds start inside out, so a scan that finds nothing leaves R below L and the fallback
    // to the margins takes over.
    int L = W, T = H, R = 0, B = 0;
    for (int Y = 1; Y < Reference.height() - 1; ++Y)
        for (int X = 1; X < Reference.width() - 1; ++X)
            if ((Reference.pixel(X, Y) & 0xFFFFFF) != (Paper & 0xFFFFFF) && qGray(Reference.pixel(X, Y)) < 160) {
                L = std::min(L, X);
                R = std::max(R, X);
                T = std::min(T, Y);
                B = std::max(B, Y);
            }
    if (R <= L || B <= T) {
        L = Margin;
        T = Margin;
        R = W - Margin;
        B = H - Margin;
    }
    // Halfway is the answer when no middle line turns up. The search goes down the central column
    // from just below the top edge and stops at the first dark pixel; the height test also keeps
    // it from reading a null Reference.
    int Mid = (T + B) / 2;
    const int Column = (L + R) / 2;
    for (int Y = T + 3; Y < B - 2 && Y < Reference.height(); ++Y)
        if (qGray(Reference.pixel(Column, Y)) < 160) {
            Mid = Y;
            break;
        }

    PaintSet(Drawn, true);
    QPainter P(&Image);
    const QImage Painted = PageImage();
    if (!Painted.isNull()) P.drawImage(QPoint(0, 0), Painted);
    // The hot bands along the edges of the bordered block.
    FRects[bsLeft] = TRect{L - 5, T, L + 4, B};
    FRects[bsTop] = TRect{L, T - 5, R, T + 4};
    FRects[bsRight] = TRect{R - 4, T, R + 5, B};
    FRects[bsBottom] = TRect{L, B - 4, R, B + 5};
    FRects[bsInside] = TRect{L - 1, Mid - 4, R, Mid + 5};
    // The painter must let go of the image before its pixels are changed directly.
    P.end();
    if (FHot < BorderSideCount) {
        // The hot border is tinted with the selection colour.
        const TColor Sel = ColorManagerExists() ? (*ColorManager().Current)[crSelection] : RGB(0, 120, 215);
        const TRect& Hot = FRects[size_t(FHot)];
        // A band may reach past the picture, so it is clipped before pixels are touched.
        for (int Y = std::max(0, Hot.Top); Y < std::min(H, Hot.Bottom); ++Y)
            for (int X = std::max(0, Hot.Left); X < std::min(W, Hot.Right); ++X) {
                const QColor C = Image.pixelColor(X, Y);
                // White takes the full selection colour and darker pixels less, which keeps lines
                // visible. With the selection at (0, 120, 215), white becomes just that and black
                // becomes (0, 0, 45), as 255 * 2 / 3 = 170 is taken off and the result stops at 0.
                auto Tint = [](int S, int Ch) { return std::max(0, S - (255 - Ch) * 2 / 3); };
                Image.setPixelColor(X, Y, QColor(Tint(GetRValue(Sel), C.red()), Tint(GetGValue(Sel), C.green()),
                                                 Tint(GetBValue(Sel), C.blue())));
            }
    }
    // The frame is drawn after the tint so that a hot band cannot colour it. One is taken off each
    // size because drawRect draws its far lines at x + width and y + height.
    QPainter Frame(&Image);
    Frame.setPen(palette().color(QPalette::Disabled, QPalette::Text));
    Frame.drawRect(0, 0, W - 1, H - 1);
    Frame.end();
    PaintBox->Image = Image;
    PaintBox->update();
    bool AllNone = true;
    // An unset side does not count as none. Spacing therefore needs a known left border and at
    // least one side that is not btNone.
    for (const TBorderRecord& Bd : FSet.Borders) AllNone &= Bd.Type == btNone;
    SpaceBtn->setEnabled(FSet.Borders[bsLeft].Type != UnsetInt32 && !AllNone);
}

// The left side speaks for the whole set: when it is unset, BorderSet is left alone. With both
// parts unset the result is false and nothing is written. Shading may be written as UnsetInt32
// when only the borders are known, so callers must be ready for it.
bool BordersDialogResult(const TBorderForm& Form, int32_t& BorderSet, int32_t& Shading) {
    const bool BordersSet = Form.Set().Borders[bsLeft].Type != UnsetInt32;
    if (!BordersSet && Form.Shading() == UnsetInt32) return false;
    if (BordersSet) BorderSet = FindOrAddBorderSet(Form.Set());
    Shading = Form.Shading();
    return true;
}

bool RunBordersDialog(int32_t& BorderSet, int32_t& Shading, bool AllowUndefined) {
    TBorderForm Form(BorderSet, Shading, AllowUndefined);
    if (Form.ShowModal() != mrOk) return false;
    return BordersDialogResult(Form, BorderSet, Shading);
}

// ---------------------------------------------------------------------------
// Border Spacing

TBorderSpaceForm::TBorderSpaceForm(const std::array<int32_t, 4>& Distances, QWidget* Owner) : TStdDlgForm(Owner, 220, 180) {
    setWindowTitle(QStringLiteral("Border Spacing"));
    auto* Group = new QLabel(QStringLiteral("Distance from text:"), this);
    PlaceBorderControl(Group, 8, 8, 200, 16);
    static const char* const Captions[4] = {"&Left:", "&Top:", "&Right:", "&Bottom:"};
    for (int I = 0; I < 4; ++I) {
        auto* Edit = new TUpDownEdit(this);
        // The fields count in hundredths of a point, shown with two decimals: a value of 150 reads
        // 1.50 pt, and the step of 100 is one point.
        Edit->SetSepDigits(2);
        Edit->SetTailString(" pt");
        Edit->Min = 0;
        Edit->Max = TwipsToHundredthsPt(MaxBorderDistance);
        Edit->Increment = 100;
        // A distance outside the range starts at the nearest limit, so the field opens with a
        // value it accepts.
        Edit->SetValue(std::clamp(TwipsToHundredthsPt(Distances[size_t(I)]), Edit->Min, Edit->Max));
        PlaceBorderControl(Edit, 90, 30 + 26 * I, 100, 21);
        auto* Label = new QLabel(QString::fromLatin1(Captions[I]), this);
        PlaceBorderControl(Label, 16, 33 + 26 * I, 70, 16);
        Label->setBuddy(Edit);
        // Result reads the fields by this index, so their order must stay that of Distances: left,
        // top, right, bottom.
        Edits[size_t(I)] = Edit;
    }
}

std::array<int32_t, 4> TBorderSpaceForm::Result() const {
    std::array<int32_t, 4> Out{};
    // A point is 20 twips, so one twip is 5 hundredths.
    for (int I = 0; I < 4; ++I) Out[size_t(I)] = HundredthsPtToTwips(Edits[size_t(I)]->Value);
    return Out;
}

void TBorderSpaceForm::ButtonClick(QObject* Sender) {
    // Only button 0 has its input checked; the others go straight to the base class. The first
    // invalid field is reported, and mrNone with the early return stops the dialog from being
    // accepted.
    if (IsDlgButton(Sender, 0))
        for (TUpDownEdit* Edit : Edits)
            if (!Edit->IsValid()) {
                Edit->ReportInvalid();
                SetModalResult(mrNone);
                return;
            }
    TStdDlgForm::ButtonClick(Sender);
}

// Distances changes only on OK, so SpaceClick can drop its copy after a cancel.
bool RunBorderSpaceDialog(std::array<int32_t, 4>& Distances) {
    TBorderSpaceForm Form(Distances);
    if (Form.ShowModal() != mrOk) return false;
    Distances = Form.Result();
    return true;
}

} // namespace qv
