/*
 * Edits one section format through linked controls, holding the working copy in FFormat and the
 * page it must fit in FPage. The constructor reads both from the document, builds the controls and
 * ends with RefreshControls. A click on a pattern picture goes through PatternClick and the other
 * layout edits through ControlChange; both alter FFormat and then call RefreshControls, which
 * writes it back to the controls. FUpdating is set while the controls are filled, so that the
 * signals this raises do not come back as user edits. After OK, RunColumnsDialog passes the
 * finished form to ApplyColumns, which makes the change in the document.
 */
#include "panels/ColumnEditForm.h"

#include "document/Doc.h"
#include "foundation/NumEditControlsW.h"
#include "foundation/ServiceBitmap.h"
#include "foundation/Units.h"
#include "panels/PageFormatForm.h"
#include "panels/PageSetupLogic.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

namespace qv {

uint8_t TColumnEditForm::RememberedApplyTo = 255;

namespace {

// Takes unscaled layout units and scales position and size to the UI font, so callers must not
// scale first.
void CePlace(QWidget* W, int X, int Y, int Width, int Height) {
    W->setGeometry(ScaleToUIFont(X), ScaleToUIFont(Y), ScaleToUIFont(Width), ScaleToUIFont(Height));
}

// The buddy makes the "&" letter of the caption move focus to that control. Callers whose control
// does not exist yet pass null and set the buddy later.
QLabel* CeCaption(QWidget* Parent, const char* Text, int X, int Y, int W, QWidget* Buddy) {
    auto* Label = new QLabel(QString::fromUtf8(Text), Parent);
    CePlace(Label, X, Y, W, 16);
    if (Buddy) Label->setBuddy(Buddy);
    return Label;
}

// A box counts only when it is defined, not blank and passes its own check; ControlChange uses
// this to ignore half-typed numbers.
bool CeBoxValid(TValEdit* Edit) { return !Edit->Undefined && !Edit->text().trimmed().isEmpty() && Edit->IsValid(); }

// Mixed values have two markers, UnsetInt32 for LineBetween and 0x80 for the byte EqualColumns;
// both show as a partial check.
Qt::CheckState CeCheckOf(int32_t Value) {
    if (Value == UnsetInt32 || Value == 0x80) return Qt::PartiallyChecked;
    return Value == 1 ? Qt::Checked : Qt::Unchecked;
}

// The reverse of CeCheckOf. The caller passes the mixed marker because the two fields use
// different ones.
int32_t CeValueOf(QCheckBox* Box, int32_t Unset) {
    switch (Box->checkState()) {
    case Qt::Checked: return 1;
    case Qt::PartiallyChecked: return Unset;
    default: return 0;
    }
}

} // namespace

// One pattern picture: a default page cut to 4/5 of its height with the
// pattern's columns; framed in the highlight colour while it is the layout.
class TColumnPatternBox : public QWidget {
public:
    // Strong focus lets Tab and the caption's "&" letter reach the box, and focusInEvent then
    // picks the pattern without a mouse.
    TColumnPatternBox(TColumnEditForm* Form, int Pattern) : QWidget(Form), FForm(Form), FPattern(Pattern) {
        setFocusPolicy(Qt::StrongFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const int W = std::max(1, width()), H = std::max(1, height());
        TServiceBitmap Bitmap(W, H);
        Bitmap.AllocateBits();
        const QColor Window = palette().color(QPalette::Base);
        const TColor Back = RGB(Window.red(), Window.green(), Window.blue());
        Bitmap.FillArea(0, 0, W, H, Back);
        TPageParams Page{};
        InitPageParams(Page);
        Page.PageHeight = Page.PageHeight * 4 / 5;
        Page.TextWidth = Page.PageWidth - Page.LeftMargin - Page.RightMargin;
        TSectionFormat Pattern = ColumnPatternFormat(FPattern, Page.TextWidth);
        // The picture is drawn with gaps 240 wider than the preset's; unequal patterns keep their
        // gap in the first column's SpaceAfter. Pattern is a local copy, so the match test below,
        // which reads FForm->Preset, does not see the widening.
        Pattern.ColumnSpacing += 240;
        if (!Pattern.EqualColumns) Pattern.Columns[0].SpaceAfter += 240;
        // The target rectangle reaches Grow pixels beyond the bitmap on each side, so the outer
        // rim of the preview falls outside the picture.
        const int Grow = ScaleToUIFont(7);
        PaintPageSetupPreview(Bitmap, TRect{-Grow, -Grow, W + Grow, H + Grow}, Page, 0, 0, nullptr, &Pattern, Back);
        QPainter P(this);
        // The QImage wraps the bitmap's memory without copying it, so Bitmap must live until the
        // draw is done; the row length is W * 4 bytes.
        P.drawImage(0, 0, QImage(reinterpret_cast<const uchar*>(Bitmap.Bits()), W, H, W * 4, QImage::Format_RGB32));
        if (ColumnPatternMatches(FForm->Preset(FPattern), FForm->Format())) {
            const int Pen = ScaleToUIFont(1) + 1;
            P.setPen(QPen(palette().color(QPalette::Highlight), Pen));
            // The frame is inset by half the pen so that the whole stroke stays inside the widget:
            // with W 56 and Pen 2 it runs from 1 to 55 and paints 0 to 56.
            P.drawRect(QRectF(Pen / 2.0, Pen / 2.0, W - Pen, H - Pen));
        }
    }
    void mousePressEvent(QMouseEvent*) override { FForm->PatternClick(FPattern); }
    void mouseDoubleClickEvent(QMouseEvent*) override {
        FForm->PatternClick(FPattern);
        // Button 0 is the one ButtonClick treats as OK, so a double click passes the same checks
        // as pressing it.
        FForm->Buttons->Buttons[0]->Click();
        FForm->CheckModalResult();
    }
    void focusInEvent(QFocusEvent* Event) override {
        QWidget::focusInEvent(Event);
        // Focus that returns because the window was activated or a popup closed is no choice of
        // the user, and must not apply the pattern again.
        if (Event->reason() != Qt::ActiveWindowFocusReason && Event->reason() != Qt::PopupFocusReason)
            FForm->PatternClick(FPattern);
    }

private:
    TColumnEditForm* FForm;
    int FPattern;
};

TColumnEditForm::TColumnEditForm(TDoc& Doc, QWidget* Owner) : TStdDlgForm(Owner, 400, 330), FDoc(Doc) {
    setWindowTitle(QStringLiteral("Columns"));
    SetHelpTopic(15100);
    // Set before any control exists: a PatternClick let through now would reach RefreshControls
    // with control pointers that are not yet set.
    FUpdating = true;
    Doc.GetSelSectionFormat(FFormat);
    Doc.GetCaretPageParams(FPage);
    // Without a text width it is worked out from the page and margins, at least 1, before the
    // presets and the box limits are derived from it.
    if (FPage.TextWidth <= 0) FPage.TextWidth = std::max(1, FPage.PageWidth - FPage.LeftMargin - FPage.RightMargin);
    // An unset count means the selected sections differ and must stay unset, so only real counts
    // are clamped.
    if (FFormat.ColumnCount != UnsetInt32) FFormat.ColumnCount = std::clamp(FFormat.ColumnCount, 1, MaxColumns);
    UpdateColumnPresets(FPresets, FPage.TextWidth);

    static const char* const Captions[5] = {"&One", "T&wo", "&Three", "&Left", "&Right"};
    auto* Presets = new QGroupBox(QStringLiteral("Presets"), this);
    CePlace(Presets, 8, 6, 384, 96);
    for (int P = 0; P < ColumnPatternCount; ++P) {
        PresetBoxes[size_t(P)] = new TColumnPatternBox(this, P);
        // The box is built on the form, which it needs for its callbacks, then moved into the
        // group so that its coordinates count from there. The step is 74 units, which puts the
        // third box at 10 + 2 * 74 = 158.
        PresetBoxes[size_t(P)]->setParent(Presets);
        CePlace(PresetBoxes[size_t(P)], 10 + P * 74, 18, 56, 56);
        auto* L = CeCaption(Presets, Captions[P], 10 + P * 74, 76, 56, PresetBoxes[size_t(P)]);
        L->setAlignment(Qt::AlignHCenter);
    }
    ColCountEdt = new TUpDownEdit(this);
    ColCountEdt->SetSepDigits(0);
    ColCountEdt->Min = 1;
    ColCountEdt->Max = MaxColumns;
    CePlace(ColCountEdt, 130, 110, 60, 21);
    CeCaption(this, "&Number of columns:", 8, 113, 120, ColCountEdt);
    LineBetweenChkBx = new QCheckBox(QStringLiteral("Line &between"), this);
    CePlace(LineBetweenChkBx, 210, 111, 120, 19);

    auto* Widths = new QGroupBox(QStringLiteral("Width and spacing"), this);
    CePlace(Widths, 8, 138, 240, 150);
    ColHdr = CeCaption(Widths, "Col #:", 8, 16, 40, nullptr);
    WidthHdr = CeCaption(Widths, "W&idth:", 52, 16, 80, nullptr);
    SpacingHdr = CeCaption(Widths, "&Spacing:", 140, 16, 80, nullptr);
    // Three rows serve all columns: row R shows column FFirst + R, and the scroll bar moves
    // FFirst.
    for (int R = 0; R < 3; ++R) {
        ColLbls[size_t(R)] = CeCaption(Widths, "", 14, 38 + R * 28, 30, nullptr);
        WidthEdts[size_t(R)] = new TUpDownEdit(Widths);
        SpacingEdts[size_t(R)] = new TUpDownEdit(Widths);
        for (TUpDownEdit* E : {WidthEdts[size_t(R)], SpacingEdts[size_t(R)]}) {
            E->SetSepDigits(2);
            E->SetTailString(MeasureUnitSuffix());
            E->Min = 0;
            // A single width or gap may be as large as the whole text width; the sum over the
            // columns is not limited here.
            E->Max = TwipsToHundredthsUnit(std::max(0, FPage.TextWidth));
            E->OnValChange = [this](TValEdit* S) { ControlChange(S); };
        }
        CePlace(WidthEdts[size_t(R)], 52, 35 + R * 28, 80, 21);
        CePlace(SpacingEdts[size_t(R)], 140, 35 + R * 28, 80, 21);
    }
    // The buddies are the top row's boxes, whichever column is scrolled into it.
    WidthHdr->setBuddy(WidthEdts[0]);
    SpacingHdr->setBuddy(SpacingEdts[0]);
    ScrlBar = new QScrollBar(Qt::Vertical, Widths);
    CePlace(ScrlBar, 224, 35, 12, 77);
    EqualWidthChkBx = new QCheckBox(QStringLiteral("&Equal column width"), Widths);
    CePlace(EqualWidthChkBx, 8, 122, 200, 19);

    auto* PreviewGroup = new QGroupBox(QStringLiteral("Preview"), this);
    CePlace(PreviewGroup, 256, 138, 136, 120);
    PreviewImg = new TPagePreviewBox(PreviewGroup);
    CePlace(PreviewImg, 6, 16, 124, 98);
    PreviewImg->Paint = [this](TServiceBitmap& Bitmap, const TRect& R) {
        const QColor Face = PreviewImg->palette().color(QPalette::Button);
        TRect Grown{R.Left - 3, R.Top - 7, R.Right + 3, R.Bottom + 3};
        // Mixed values are replaced in a copy for the painter, which draws one equal column for
        // them; FFormat keeps its markers. ApplyTo reads the combo box created further down, which
        // exists by the time anything is painted.
        TSectionFormat Shown = FFormat;
        if (Shown.ColumnCount == UnsetInt32) Shown.ColumnCount = 1;
        if (Shown.EqualColumns == 0x80) Shown.EqualColumns = 1;
        PaintPageSetupPreview(Bitmap, Grown, FPage, ppfFrame, ApplyTo(), nullptr, &Shown,
                              RGB(Face.red(), Face.green(), Face.blue()));
    };
    ApplyToCmbBx = new QComboBox(this);
    CePlace(ApplyToCmbBx, 256, 276, 136, 22);
    CeCaption(this, "&Apply to:", 256, 260, 136, ApplyToCmbBx);

    uint8_t Proposed = RememberedApplyTo;
    // Under the section pane's dialog the scope is fixed: the list holds one code and the box is
    // disabled.
    if (SectionPaneDialogActive()) {
        FCodes = {atThisSection};
        Proposed = atThisSection;
        ApplyToCmbBx->setEnabled(false);
    } else {
        Doc.FillApplyToList(ssColumns, FCodes, Proposed);
    }
    for (uint8_t Code : FCodes) ApplyToCmbBx->addItem(QString::fromLatin1(ApplyToText(Code)), int(Code));
    // The scope code travels as item data, so neither text nor position matters. A proposed code
    // that is not in the list gives -1, and the first entry is taken.
    const int Index = ApplyToCmbBx->findData(int(Proposed));
    ApplyToCmbBx->setCurrentIndex(Index >= 0 ? Index : 0);

    // A third state is offered only where the sections differ at the start; elsewhere a click must
    // switch between on and off.
    LineBetweenChkBx->setTristate(FFormat.LineBetween == UnsetInt32);
    EqualWidthChkBx->setTristate(FFormat.EqualColumns == 0x80);
    ColCountEdt->OnValChange = [this](TValEdit* S) { ControlChange(S); };
    connect(LineBetweenChkBx, &QCheckBox::stateChanged, this, [this] { ControlChange(LineBetweenChkBx); });
    connect(EqualWidthChkBx, &QCheckBox::stateChanged, this, [this] { ControlChange(EqualWidthChkBx); });
    connect(ScrlBar, &QScrollBar::valueChanged, this, [this] { ControlChange(ScrlBar); });
    // The scope is not part of FFormat, so a new choice only needs the preview redrawn.
    connect(ApplyToCmbBx, QOverload<int>::of(&QComboBox::activated), this, [this] { PreviewImg->update(); });
    FUpdating = false;
    RefreshControls();
}

uint8_t TColumnEditForm::ApplyTo() const {
    const QVariant V = ApplyToCmbBx->currentData();
    return V.isValid() ? uint8_t(V.toInt()) : uint8_t(atWholeDocument);
}

// Copies a preset into FFormat and scrolls back to the first column, since the new layout may have
// fewer columns than were scrolled past.
void TColumnEditForm::PatternClick(int Pattern) {
    if (FUpdating || Pattern < 0 || Pattern >= ColumnPatternCount) return;
    ApplyColumnPattern(FFormat, FPresets[size_t(Pattern)]);
    FFirst = 0;
    RefreshControls();
}

void TColumnEditForm::ControlChange(QObject* Sender) {
    if (FUpdating) return;
    if (Sender == ColCountEdt) {
        // An unfinished entry leaves FFormat alone and skips the refresh, so the text stays as
        // typed; ButtonClick reports it at OK.
        if (!CeBoxValid(ColCountEdt)) return;
        const int32_t Old = FFormat.ColumnCount == UnsetInt32 ? 1 : FFormat.ColumnCount;
        // Mixed values are settled before the count changes: typing 3 over an unset count and
        // mixed widths first gives one column with equal widths, then ChangeColumnCount makes it
        // three.
        if (FFormat.ColumnCount == UnsetInt32) FFormat.ColumnCount = Old;
        if (FFormat.EqualColumns == 0x80 && ColCountEdt->Value > 1) FFormat.EqualColumns = 1;
        ChangeColumnCount(FFormat, ColCountEdt->Value, FPage);
    } else if (Sender == LineBetweenChkBx) {
        FFormat.LineBetween = CeValueOf(LineBetweenChkBx, UnsetInt32);
    } else if (Sender == EqualWidthChkBx) {
        FFormat.EqualColumns = uint8_t(CeValueOf(EqualWidthChkBx, 0x80));
        SetEqualColumnEntries(FFormat, FPage);
    } else {
        // The scroll bar also ends up here; it matches no box, so only FFirst changes below. With
        // FFirst 2, the second row edits index 3, the column labelled 4.
        for (size_t R = 0; R < 3; ++R) {
            const int32_t Column = FFirst + int32_t(R);
            if (Sender == WidthEdts[R] && CeBoxValid(WidthEdts[R])) ChangeColumnWidth(FFormat, Column, WidthEdts[R]->GetTwips(), FPage);
            if (Sender == SpacingEdts[R] && CeBoxValid(SpacingEdts[R])) ChangeColumnGap(FFormat, Column, SpacingEdts[R]->GetTwips());
        }
    }
    // Equal columns are shown from the first one, the only one whose width can be edited then.
    FFirst = FFormat.EqualColumns == 1 ? 0 : ScrlBar->value();
    RefreshControls(Sender);
}

// Writes FFormat to all controls. The box in Typing is left out, because setting its value would
// rewrite the text under the user's cursor.
void TColumnEditForm::RefreshControls(QObject* Typing) {
    FUpdating = true;
    for (auto* Box : PresetBoxes) Box->update();
    const bool CountSet = FFormat.ColumnCount != UnsetInt32;
    // Count 0 stands for a mixed count: the rows are hidden, but the two check boxes, hidden only
    // at exactly 1, stay visible.
    const int32_t Count = CountSet ? std::clamp(FFormat.ColumnCount, 1, MaxColumns) : 0;
    if (ColCountEdt != Typing) {
        if (CountSet) ColCountEdt->SetValue(Count);
        else ColCountEdt->SetUndefined(true);
    }
    // Keeps the three rows filled: with 5 columns FFirst is at most 2, showing columns 3 to 5;
    // with 3 or fewer it is 0.
    FFirst = std::clamp(FFirst, 0, std::max(0, Count - 3));
    LineBetweenChkBx->setCheckState(CeCheckOf(FFormat.LineBetween));
    LineBetweenChkBx->setVisible(Count != 1);
    EqualWidthChkBx->setCheckState(CeCheckOf(FFormat.EqualColumns));
    EqualWidthChkBx->setVisible(Count != 1);
    const bool Equal = FFormat.EqualColumns == 1;
    ColHdr->setVisible(CountSet);
    WidthHdr->setVisible(CountSet);
    SpacingHdr->setVisible(CountSet && Count > 1);
    ScrlBar->setVisible(CountSet && Count > 3);
    ScrlBar->setEnabled(!Equal);
    // The range must be set before the value, or the bar would cut the new value to the old range.
    ScrlBar->setRange(0, std::max(0, Count - 3));
    ScrlBar->setValue(FFirst);
    for (size_t R = 0; R < 3; ++R) {
        const int32_t C = FFirst + int32_t(R);
        const bool Shown = CountSet && C < Count;
        ColLbls[R]->setVisible(Shown);
        WidthEdts[R]->setVisible(Shown);
        // The last column has no gap after it.
        SpacingEdts[R]->setVisible(Shown && C < Count - 1);
        if (!Shown) continue;
        ColLbls[R]->setText(QString::number(C + 1));
        TColumnPosition P;
        GetColumnPosition(FFormat, FPage, C, P);
        // A single column always fills the text width, and equal columns take their width from the
        // first, so three equal columns leave only the first row editable.
        const bool WidthOn = !(Count < 2 || (C > 0 && Equal));
        WidthEdts[R]->setEnabled(WidthOn);
        QPalette Pal = WidthEdts[R]->palette();
        Pal.setColor(QPalette::Base, palette().color(WidthOn ? QPalette::Base : QPalette::Button));
        WidthEdts[R]->setPalette(Pal);
        if (WidthEdts[R] != Typing) WidthEdts[R]->SetTwips(Count == 1 ? FPage.TextWidth : P.Width);
        SpacingEdts[R]->setEnabled(!(C > 0 && Equal));
        if (SpacingEdts[R] != Typing && C < Count - 1) SpacingEdts[R]->SetTwips(P.SpaceAfter);
    }
    PreviewImg->update();
    FUpdating = false;
}

void TColumnEditForm::ButtonClick(QObject* Sender) {
    if (IsDlgButton(Sender, 0)) {
        std::vector<TValEdit*> Check;
        // An undefined count means the sections differ, which is a valid answer and not a missing
        // entry.
        if (!ColCountEdt->Undefined) Check.push_back(ColCountEdt);
        for (size_t R = 0; R < 3; ++R) {
            // Rows that are not shown may hold old text, which must not block OK. isVisibleTo
            // looks at the state relative to the form, whether or not the form itself is on
            // screen.
            if (WidthEdts[R]->isVisibleTo(this)) Check.push_back(WidthEdts[R]);
            if (SpacingEdts[R]->isVisibleTo(this)) Check.push_back(SpacingEdts[R]);
        }
        for (TValEdit* E : Check) {
            if (E->IsValid() && !E->text().trimmed().isEmpty()) continue;
            E->ReportInvalid();
            // Stops at the first bad box, without calling the base class and without remembering
            // the scope.
            SetModalResult(mrNone);
            return;
        }
        RememberedApplyTo = ApplyTo();
    }
    TStdDlgForm::ButtonClick(Sender);
}

bool ApplyColumns(TDoc& Doc, const TColumnEditForm& Form) {
    Doc.SetViewMode(0);
    TSectionSettingsRequest Request;
    Request.SectFormat = Form.Format();
    Request.SectFormat.BreakKind = 255;
    // Works on the request's copy, so the form's own format stays as the user left it.
    FitColumnWidths(Request.SectFormat, Form.Page());
    return Doc.FormatSections(Form.ApplyTo(), nullptr, Request, ssColumns);
}

// The result says that OK was pressed, not whether the document changed.
bool RunColumnsDialog(TDoc& Doc) {
    TColumnEditForm Form(Doc);
    if (Form.ShowModal() != mrOk) return false;
    ApplyColumns(Doc, Form);
    return true;
}

} // namespace qv
