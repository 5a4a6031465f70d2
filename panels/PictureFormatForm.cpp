/*
 * Builds and runs a modal dialog with three pages that edits the text wrapping, position and size
 * of one or more pictures. A user's action reaches ChooseWrapStyle, ControlChange or EditChange,
 * which passes the new value to Data and then calls Refresh. Refresh merges the shapes' values
 * into one record and sets the controls from it, showing values that differ between shapes as
 * undefined, grayed or unselected. FRefreshing keeps the handlers quiet while the code itself sets
 * controls, and FTyping protects the box being typed into. OK goes through ButtonClick, which
 * keeps the dialog open while an edit is invalid.
 */
#include "panels/PictureFormatForm.h"

#include "foundation/Colors.h"
#include "foundation/NumEditControlsW.h"
#include "foundation/Pictures.h"
#include "foundation/Units.h"
#include "platform/WinApi.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QRadioButton>
#include <QTabWidget>

#include <algorithm>
#include <functional>

namespace qv {

namespace {

// The tab page of the last OK, for as long as the program runs.
int SfRememberedPage = 0;

int Sf(int Pixels) { return ScaleToUIFont(Pixels); }

QColor SfColor(TColor C) { return QColor(GetRValue(C), GetGValue(C), GetBValue(C)); }

// The manager is asked for only when it exists; otherwise the fallback colour is used, so painting
// works without a palette.
TColor SfPaletteColor(int Role, TColor Fallback) {
    return ColorManagerExists() ? (*ColorManager().Current)[Role] : Fallback;
}

QString SfText(const std::string& Text) {
    QString Q = QString::fromStdString(Text);
    // A carriage return becomes a line feed, the character at which a QLabel breaks its plain
    // text.
    Q.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return Q;
}

// Presses and double clicks on a control that has no signal for them.
class TSfMouseFilter : public QObject {
public:
    // Either callback may be null and is then skipped. The parent owns the filter, as
    // installEventFilter does not take ownership.
    TSfMouseFilter(QObject* Parent, std::function<void()> Press, std::function<void()> DoubleClick)
        : QObject(Parent), FPress(std::move(Press)), FDoubleClick(std::move(DoubleClick)) {}

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        // A press is reported and still goes on to the control, so a radio button keeps its normal
        // behaviour.
        if (Event->type() == QEvent::MouseButtonPress && FPress) FPress();
        if (Event->type() == QEvent::MouseButtonDblClick && FDoubleClick) {
            FDoubleClick();
            // The double click ends here; otherwise Qt would by default treat it as another press
            // on the control, after the callback may already have ended the dialog.
            return true;
        }
        return QObject::eventFilter(Watched, Event);
    }

private:
    std::function<void()> FPress, FDoubleClick;
};

// The limits come in twips but are kept in hundredths of the current measure unit, which is what
// the two decimal digits show. Convert any later change to Min or Max in the same way, as Refresh
// does.
TUpDownEdit* SfLengthEdit(QWidget* Parent, int32_t MinTwips, int32_t MaxTwips) {
    auto* E = new TUpDownEdit(Parent);
    E->SetSepDigits(2);
    E->SetTailString(MeasureUnitSuffix());
    E->Min = TwipsToHundredthsUnit(MinTwips);
    E->Max = TwipsToHundredthsUnit(MaxTwips);
    return E;
}

QLabel* SfLabel(QWidget* Parent, const char* Text, int X, int Y, int W, QWidget* Buddy) {
    auto* L = new QLabel(QString::fromUtf8(Text), Parent);
    L->setGeometry(Sf(X), Sf(Y), Sf(W), Sf(16));
    if (Buddy) L->setBuddy(Buddy);
    return L;
}

// Without WithParagraph, item number 2 is left out of the vertical list only. The list is
// recognised by its address, so callers must pass the table itself and not a copy. Each entry
// carries its number as item data, since its index need not match.
void SfFillRelations(QComboBox* Box, const std::array<TShpRelItem, 7>& Items, bool WithParagraph) {
    for (const TShpRelItem& Item : Items)
        if (WithParagraph || Item.Number != 2 || &Items == &ShpHorRelItems) Box->addItem(QString::fromUtf8(Item.Text), Item.Number);
}

void SfSelectNumber(QComboBox* Box, int32_t Number) {
    // findData answers -1 for a number the list does not hold, so an unknown relation clears the
    // selection just as a mixed one does.
    Box->setCurrentIndex(Number == ShpMixed ? -1 : Box->findData(Number));
}

} // namespace

// One wrapping picture: a one-item list drawing its preview, framed in the
// selection colour when it is the shapes' style.
class TShpWrapPicture : public QWidget {
public:
    TShpWrapPicture(TShpFormatForm* Form, int32_t Index, QWidget* Parent)
        : QWidget(Parent), FForm(Form), FIndex(Index) {
        // Accepts focus by Tab and by click, which the label's shortcut and the Space key both
        // depend on.
        setFocusPolicy(Qt::StrongFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter P(this);
        // The selection is read from the form at paint time, so Refresh only has to set
        // FWrapPicture and call update on each picture.
        const bool Selected = FForm->SelectedWrapPicture() == FIndex;
        const QColor Frame = SfColor(Selected ? SfPaletteColor(crSelection, RGB(0, 120, 215))
                                              : SfPaletteColor(crPageBackground, RGB(255, 255, 255)));
        P.fillRect(rect(), Frame);
        const TDib* Dib = WrapPreviews[size_t(FIndex)].get();
        if (Dib && !Dib->Empty()) {
            // Format_RGB32 needs four bytes a pixel, so other depths are converted first. The
            // QImage only refers to Rgb's bits, so Rgb must outlive the drawing.
            const TDib Rgb = Dib->BitsPerPixel == 32 ? *Dib : Dib->Converted(32);
            const QImage Image(Rgb.Bits.data(), Rgb.Width, Rgb.Height, Rgb.Stride(), QImage::Format_RGB32);
            P.drawImage(QPoint((width() - Rgb.Width) / 2, (height() - Rgb.Height) / 2), Image);
        }
        // The focus frame stays one pixel inside each edge. In a widget 60 pixels wide the outline
        // runs from 1 to 58, because drawRect draws its right and bottom lines one pixel further
        // than the rectangle's own edge.
        if (hasFocus()) P.drawRect(rect().adjusted(1, 1, -2, -2));
    }
    void mousePressEvent(QMouseEvent*) override { FForm->ChooseWrapStyle(FIndex); }
    // Chooses the style first and then presses button 0, the one ButtonClick treats as OK, so the
    // choice is in Data before the dialog is checked and closed.
    void mouseDoubleClickEvent(QMouseEvent*) override {
        FForm->ChooseWrapStyle(FIndex);
        FForm->Buttons->Buttons[0]->Click();
        FForm->CheckModalResult();
    }
    // Repaints on gaining focus, and below on losing it, because the focus frame is drawn by
    // paintEvent.
    void focusInEvent(QFocusEvent* Event) override {
        QWidget::focusInEvent(Event);
        update();
    }
    void focusOutEvent(QFocusEvent* Event) override {
        QWidget::focusOutEvent(Event);
        update();
    }
    void keyPressEvent(QKeyEvent* Event) override {
        if (Event->key() == Qt::Key_Space) FForm->ChooseWrapStyle(FIndex);
        else QWidget::keyPressEvent(Event);
    }

private:
    TShpFormatForm* FForm;
    int32_t FIndex;
};

// Sets FRefreshing before any control exists, so changes made while building are not taken for
// user input. The order matters: build the pages, connect the handlers, clear the flag, then call
// Refresh, which would return at once if the flag were still set.
TShpFormatForm::TShpFormatForm(const std::vector<TShape*>& Shapes, std::vector<TShapeProps>& Props, QWidget* Owner)
    : TStdDlgForm(Owner, 430, 330), Data(Shapes, Props) {
    FRefreshing = true;
    setWindowTitle(Shapes.size() > 1 ? QStringLiteral("Pictures (%1)").arg(Shapes.size()) : QStringLiteral("Picture"));
    SetHelpTopic(19000);
    // The previews are shared by all pictures and kept after the dialog closes, so they are
    // created only when the first entry is still empty.
    if (!WrapPreviews[0]) CreateWrapPreviewImages();
    Pages = new QTabWidget(this);
    Pages->setGeometry(Sf(8), Sf(8), Sf(414), Sf(284));
    auto* WrapPage = new QWidget;
    auto* PosPage = new QWidget;
    auto* SizePage = new QWidget;
    Pages->addTab(WrapPage, QStringLiteral("Text Wrapping"));
    Pages->addTab(PosPage, QStringLiteral("Position"));
    Pages->addTab(SizePage, QStringLiteral("Size"));
    BuildWrapPage(WrapPage);
    BuildPositionPage(PosPage);
    BuildSizePage(SizePage);
    // The loops copy the member pointers, so they must come after the three Build calls that fill
    // them.
    for (TUpDownEdit* E : {LDistEdt, RDistEdt, TDistEdt, BDistEdt, HorAbsEdit, VerAbsEdit, WidthEdit, HeightEdit, ScaleXEdit,
                           ScaleYEdit})
        E->OnValChange = [this](TValEdit* Sender) { EditChange(Sender); };
    // clicked and activated come from user actions, not from setChecked or setCurrentIndex, so
    // Refresh can set these controls without calling ControlChange.
    for (QRadioButton* B : {BothSidesBtn, LSideBtn, RSideBtn, LargestSideBtn, HorAlignBtn, HorAbsBtn, VerAlignBtn, VerAbsBtn})
        connect(B, &QRadioButton::clicked, this, [this, B] { ControlChange(B); });
    for (QComboBox* C : {HorAlignBox, HorAlignRelBox, HorAbsRelBox, VerAlignBox, VerAlignRelBox, VerAbsRelBox})
        connect(C, QOverload<int>::of(&QComboBox::activated), this, [this, C] { ControlChange(C); });
    for (QCheckBox* C : {LockAspectBox, ZoomPageBox})
        connect(C, &QCheckBox::clicked, this, [this, C] { ControlChange(C); });
    InfoLbl2->setText(SfText(ShpPictureInfo(Shapes)));
    FRefreshing = false;
    Refresh();
    // The clamp keeps the index within the pages that exist.
    Pages->setCurrentIndex(std::clamp(SfRememberedPage, 0, Pages->count() - 1));
}

// Lays out seven equal columns, each with a picture and its label, above the side buttons and the
// distance boxes. Column is taken from the already scaled panel width, so values derived from it
// are not passed through Sf again.
void TShpFormatForm::BuildWrapPage(QWidget* Page) {
    WrapStylePanel = new QWidget(Page);
    WrapStylePanel->setGeometry(Sf(4), Sf(4), Sf(400), Sf(100));
    const int Column = WrapStylePanel->width() / 7;
    const int Box = WrapPreviewSize * 3 / 2;
    // Never negative, so a box wider than its column still starts at the panel's top edge.
    const int Top = std::max(0, (Column - Box) / 6);
    for (int32_t I = 0; I < 7; ++I) {
        auto* Picture = new TShpWrapPicture(this, I, WrapStylePanel);
        Picture->setGeometry(I * Column + (Column - Box) / 2, Top, Box, Box);
        WrapPictures[size_t(I)] = Picture;
        auto* Label = new QLabel(SfText(ShpWrapStyles[size_t(I)].Label), WrapStylePanel);
        Label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        Label->setGeometry(I * Column, Top + Box + Box / 10, Column, Sf(30));
        Label->setBuddy(Picture);
        // Makes the label act like its picture: a press chooses the style, and a double click
        // chooses it and confirms the dialog.
        Label->installEventFilter(new TSfMouseFilter(Label, [this, I] { ChooseWrapStyle(I); }, [this, I] {
            ChooseWrapStyle(I);
            Buttons->Buttons[0]->Click();
            CheckModalResult();
        }));
        WrapLabels[size_t(I)] = Label;
    }
    auto* Sides = new QGroupBox(QStringLiteral("Wrap text"), Page);
    Sides->setGeometry(Sf(4), Sf(108), Sf(400), Sf(46));
    BothSidesBtn = new QRadioButton(QStringLiteral("both &sides"), Sides);
    LSideBtn = new QRadioButton(QStringLiteral("&left only"), Sides);
    RSideBtn = new QRadioButton(QStringLiteral("&right only"), Sides);
    LargestSideBtn = new QRadioButton(QStringLiteral("largest onl&y"), Sides);
    int X = 10;
    for (QRadioButton* B : {BothSidesBtn, LSideBtn, RSideBtn, LargestSideBtn}) {
        B->setGeometry(Sf(X), Sf(20), Sf(94), Sf(18));
        // The buttons start at 10, 106, 202 and 298. With a width of 94 the last one ends at 392,
        // inside the 400 of the group.
        X += 96;
        // No press callback is needed, as the button handles a press itself. On a double click,
        // click() sends the side through ControlChange before OK is pressed.
        B->installEventFilter(new TSfMouseFilter(B, nullptr, [this, B] {
            B->click();
            Buttons->Buttons[0]->Click();
            CheckModalResult();
        }));
    }
    auto* Dist = new QGroupBox(QStringLiteral("Distance from text"), Page);
    Dist->setGeometry(Sf(4), Sf(160), Sf(400), Sf(80));
    // Qt's default tab order follows creation, so Tab goes through top, bottom, left and right.
    TDistEdt = SfLengthEdit(Dist, 0, 31680);
    BDistEdt = SfLengthEdit(Dist, 0, 31680);
    LDistEdt = SfLengthEdit(Dist, 0, 31680);
    RDistEdt = SfLengthEdit(Dist, 0, 31680);
    SfLabel(Dist, "To&p:", 10, 24, 60, TDistEdt);
    TDistEdt->setGeometry(Sf(74), Sf(21), Sf(90), Sf(21));
    SfLabel(Dist, "Bo&ttom:", 10, 52, 60, BDistEdt);
    BDistEdt->setGeometry(Sf(74), Sf(49), Sf(90), Sf(21));
    SfLabel(Dist, "L&eft:", 206, 24, 60, LDistEdt);
    LDistEdt->setGeometry(Sf(270), Sf(21), Sf(90), Sf(21));
    SfLabel(Dist, "Ri&ght:", 206, 52, 60, RDistEdt);
    RDistEdt->setGeometry(Sf(270), Sf(49), Sf(90), Sf(21));
}

// One lambda builds both groups, so the horizontal and vertical controls stay alike; its last step
// stores the new controls in the members for that direction.
void TShpFormatForm::BuildPositionPage(QWidget* Page) {
    auto Build = [this, Page](bool Vertical, int Y) {
        // Each direction needs its own parent, because Qt makes sibling radio buttons exclusive.
        // In a shared parent, choosing a vertical button would clear the horizontal one.
        auto* Group = new QGroupBox(Vertical ? QStringLiteral("Vertical") : QStringLiteral("Horizontal"), Page);
        Group->setGeometry(Sf(4), Sf(Y), Sf(400), Sf(112));
        auto* AlignBtn = new QRadioButton(Vertical ? QStringLiteral("Align&ment") : QStringLiteral("&Alignment"), Group);
        AlignBtn->setGeometry(Sf(10), Sf(24), Sf(130), Sf(18));
        auto* AlignBox = new QComboBox(Group);
        AlignBox->setGeometry(Sf(144), Sf(22), Sf(90), Sf(22));
        if (Vertical) AlignBox->addItems({QStringLiteral("Top"), QStringLiteral("Centered"), QStringLiteral("Bottom")});
        else AlignBox->addItems({QStringLiteral("Left"), QStringLiteral("Centered"), QStringLiteral("Right")});
        new QLabel(QStringLiteral("relative to"), Group);
        // Takes the label created just above, as the newest child comes last. No other label may
        // be created in between.
        Group->findChildren<QLabel*>().back()->setGeometry(Sf(240), Sf(25), Sf(60), Sf(16));
        auto* AlignRel = new QComboBox(Group);
        AlignRel->setGeometry(Sf(300), Sf(22), Sf(94), Sf(22));
        SfFillRelations(AlignRel, Vertical ? ShpVerRelItems : ShpHorRelItems, false);
        auto* AbsBtn = new QRadioButton(Vertical ? QStringLiteral("Ab&solute position") : QStringLiteral("A&bsolute position"),
                                        Group);
        AbsBtn->setGeometry(Sf(10), Sf(64), Sf(130), Sf(18));
        // Negative positions are allowed, down to -31680 twips, unlike the distances on the first
        // page.
        auto* AbsEdit = SfLengthEdit(Group, -31680, 31680);
        AbsEdit->setGeometry(Sf(144), Sf(62), Sf(78), Sf(21));
        new QLabel(Vertical ? QStringLiteral("below") : QStringLiteral("to the right of"), Group);
        Group->findChildren<QLabel*>().back()->setGeometry(Sf(240), Sf(65), Sf(60), Sf(16));
        auto* AbsRel = new QComboBox(Group);
        AbsRel->setGeometry(Sf(300), Sf(62), Sf(94), Sf(22));
        SfFillRelations(AbsRel, Vertical ? ShpVerRelItems : ShpHorRelItems, true);
        if (Vertical) {
            VerAlignBtn = AlignBtn, VerAlignBox = AlignBox, VerAlignRelBox = AlignRel;
            VerAbsBtn = AbsBtn, VerAbsEdit = AbsEdit, VerAbsRelBox = AbsRel;
        } else {
            HorAlignBtn = AlignBtn, HorAlignBox = AlignBox, HorAlignRelBox = AlignRel;
            HorAbsBtn = AbsBtn, HorAbsEdit = AbsEdit, HorAbsRelBox = AbsRel;
        }
    };
    Build(false, 4);
    Build(true, 124);
}

// Builds the size boxes, the scale boxes and the two check boxes. The maximum given for width and
// height only holds until the first Refresh, which sets it from the pictures' natural size. The
// minimum of 1 twip rules out a size of zero.
void TShpFormatForm::BuildSizePage(QWidget* Page) {
    WidthEdit = SfLengthEdit(Page, 1, 31680);
    HeightEdit = SfLengthEdit(Page, 1, 31680);
    SfLabel(Page, "&Width:", 10, 14, 70, WidthEdit);
    WidthEdit->setGeometry(Sf(84), Sf(11), Sf(90), Sf(21));
    SfLabel(Page, "&Height:", 10, 42, 70, HeightEdit);
    HeightEdit->setGeometry(Sf(84), Sf(39), Sf(90), Sf(21));
    // Loops over the addresses of the members, so both boxes are created and stored with the same
    // settings. The value 100 stands until Refresh shows the merged scale.
    for (TUpDownEdit** Edit : {&ScaleXEdit, &ScaleYEdit}) {
        *Edit = new TUpDownEdit(Page);
        (*Edit)->SetSepDigits(0);
        (*Edit)->SetTailString("%");
        (*Edit)->Min = ShpMinScale;
        (*Edit)->Max = 1000;
        (*Edit)->Increment = 10;
        (*Edit)->SetValue(100);
    }
    SfLabel(Page, "Scale &X:", 210, 14, 70, ScaleXEdit);
    ScaleXEdit->setGeometry(Sf(284), Sf(11), Sf(80), Sf(21));
    SfLabel(Page, "Scale &Y:", 210, 42, 70, ScaleYEdit);
    ScaleYEdit->setGeometry(Sf(284), Sf(39), Sf(80), Sf(21));
    LockAspectBox = new QCheckBox(QStringLiteral("&Lock aspect ratio"), Page);
    LockAspectBox->setGeometry(Sf(10), Sf(72), Sf(180), Sf(18));
    ZoomPageBox = new QCheckBox(QStringLiteral("Zoom to &fit page"), Page);
    ZoomPageBox->setGeometry(Sf(210), Sf(72), Sf(180), Sf(18));
    InfoLbl2 = new QLabel(Page);
    InfoLbl2->setGeometry(Sf(10), Sf(104), Sf(390), Sf(140));
    InfoLbl2->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    InfoLbl2->setWordWrap(true);
}

void TShpFormatForm::ChooseWrapStyle(int32_t Index) {
    if (FRefreshing || Index < 0 || Index > 6) return;
    // FWrapPicture is the picture found by the last Refresh; choosing it again writes nothing.
    // This also makes the second call during a double click harmless.
    if (Index == FWrapPicture) return;
    Data.SetWrapStyle(Index);
    Refresh();
}

// Finds the control by its pointer. The horizontal and vertical controls share a branch, and the
// comparison with the vertical one supplies the direction argument. Refresh follows every change,
// because one choice can enable, disable or clear other controls.
void TShpFormatForm::ControlChange(QObject* Sender) {
    if (FRefreshing) return;
    if (Sender == BothSidesBtn) Data.SetWrapSide(0);
    else if (Sender == LSideBtn) Data.SetWrapSide(1);
    else if (Sender == RSideBtn) Data.SetWrapSide(2);
    else if (Sender == LargestSideBtn) Data.SetWrapSide(3);
    else if (Sender == HorAlignBtn || Sender == VerAlignBtn) Data.ChooseAlignment(Sender == VerAlignBtn);
    else if (Sender == HorAbsBtn || Sender == VerAbsBtn) Data.ChooseAbsolute(Sender == VerAbsBtn, -1);
    else if (Sender == HorAlignBox || Sender == VerAlignBox) {
        auto* Box = static_cast<QComboBox*>(Sender);
        // Passes the list index, 0 to 2, whereas the relation lists below pass the number kept as
        // item data.
        if (Box->currentIndex() >= 0) Data.SetAlignment(Sender == VerAlignBox, Box->currentIndex());
    } else if (Sender == HorAlignRelBox || Sender == VerAlignRelBox) {
        auto* Box = static_cast<QComboBox*>(Sender);
        if (Box->currentIndex() >= 0) Data.SetAlignRelation(Sender == VerAlignRelBox, Box->currentData().toInt());
    } else if (Sender == HorAbsRelBox || Sender == VerAbsRelBox) {
        auto* Box = static_cast<QComboBox*>(Sender);
        if (Box->currentIndex() >= 0) Data.ChooseAbsolute(Sender == VerAbsRelBox, Box->currentData().toInt());
    } else if (Sender == LockAspectBox) {
        // A grayed box becomes a plain one once the user decides.
        LockAspectBox->setTristate(false);
        // A click on a grayed box has already moved it to checked, so the first decision on a
        // mixed value turns it on.
        Data.SetLock(LockAspectBox->isChecked());
    } else if (Sender == ZoomPageBox) {
        ZoomPageBox->setTristate(false);
        Data.SetZoomToPage(ZoomPageBox->isChecked());
    }
    Refresh();
}

void TShpFormatForm::EditChange(TValEdit* Edit) {
    // Half-typed input is not an error here: undefined, empty or invalid text is left alone and
    // Data keeps its last value. ButtonClick does the validation on OK.
    if (FRefreshing || Edit->Undefined || Edit->text().trimmed().isEmpty() || !Edit->IsValid()) return;
    if (Edit == LDistEdt) Data.SetDistance(spDxWrapDistLeft, Edit->GetTwips());
    else if (Edit == RDistEdt) Data.SetDistance(spDxWrapDistRight, Edit->GetTwips());
    else if (Edit == TDistEdt) Data.SetDistance(spDyWrapDistTop, Edit->GetTwips());
    else if (Edit == BDistEdt) Data.SetDistance(spDyWrapDistBottom, Edit->GetTwips());
    else if (Edit == HorAbsEdit) Data.SetAbsolutePosition(false, Edit->GetTwips());
    else if (Edit == VerAbsEdit) Data.SetAbsolutePosition(true, Edit->GetTwips());
    else if (Edit == WidthEdit) Data.SetWidth(Edit->GetTwips());
    else if (Edit == HeightEdit) Data.SetHeight(Edit->GetTwips());
    else if (Edit == ScaleXEdit) Data.SetScaleX(Edit->Value);
    else if (Edit == ScaleYEdit) Data.SetScaleY(Edit->Value);
    // The box being typed into keeps its text.
    FTyping = Edit;
    Refresh();
    FTyping = nullptr;
}

namespace {

void SfShowTwips(TValEdit* Edit, int32_t Twips, const QObject* Typing) {
    if (Edit == Typing) return;
    if (Twips == ShpMixed) {
        Edit->SetUndefined(true);
        return;
    }
    // The clamp changes only what is shown. FRefreshing is set at this time, so EditChange does
    // not write the limited number back to Data.
    Edit->SetValue(std::clamp(TwipsToHundredthsUnit(Twips), Edit->Min, Edit->Max));
}

// Sizes are shown as they are, even beyond the box's range.
void SfShowUnchecked(TValEdit* Edit, int32_t Value, const QObject* Typing) {
    if (Edit == Typing) return;
    if (Value == ShpMixed) {
        Edit->SetUndefined(true);
        return;
    }
    // The check is off only while the value is set, so later typing is still held to the range.
    Edit->CheckRange = false;
    Edit->SetValue(Value);
    Edit->CheckRange = true;
}

void SfShowCheck(QCheckBox* Box, int32_t Value) {
    // The value 255 is shown like a mixed one. For a definite value the third state is taken away,
    // so clicks only switch between on and off.
    Box->setTristate(Value == ShpMixed || Value == 255);
    Box->setCheckState(Value == ShpMixed || Value == 255 ? Qt::PartiallyChecked : Value ? Qt::Checked : Qt::Unchecked);
}

} // namespace

// Shows one direction in one of three states: all pictures inline with everything disabled and
// cleared, aligned, or absolute. The side not in use is cleared as well as disabled, so no old
// value stays visible.
void TShpFormatForm::RefreshPosition(const TShpMerged& M, bool Vertical) {
    QRadioButton* AlignBtn = Vertical ? VerAlignBtn : HorAlignBtn;
    QRadioButton* AbsBtn = Vertical ? VerAbsBtn : HorAbsBtn;
    QComboBox* AlignBox = Vertical ? VerAlignBox : HorAlignBox;
    QComboBox* AlignRel = Vertical ? VerAlignRelBox : HorAlignRelBox;
    QComboBox* AbsRel = Vertical ? VerAbsRelBox : HorAbsRelBox;
    TUpDownEdit* AbsEdit = Vertical ? VerAbsEdit : HorAbsEdit;
    const int32_t Pos = Vertical ? M.PosV : M.PosH, Rel = Vertical ? M.PosRelV : M.PosRelH;
    if (M.AllInline) {
        for (QWidget* W : std::initializer_list<QWidget*>{AlignBtn, AbsBtn, AlignBox, AlignRel, AbsRel, AbsEdit})
            W->setEnabled(false);
        for (QRadioButton* B : {AlignBtn, AbsBtn}) {
            // Qt does not let the checked button of an exclusive group be unchecked, so the
            // exclusiveness is lifted for a moment.
            B->setAutoExclusive(false);
            B->setChecked(false);
            B->setAutoExclusive(true);
        }
        for (QComboBox* C : {AlignBox, AlignRel, AbsRel}) C->setCurrentIndex(-1);
        if (AbsEdit != FTyping) AbsEdit->SetUndefined(true);
        return;
    }
    // Positions 1 to 3 are alignments and select entry Pos - 1, so 2 selects "Centered". Any other
    // value is shown as an absolute position.
    const bool Aligned = Pos >= 1 && Pos <= 3;
    // Enables both buttons again, since an earlier pass may have disabled them while all pictures
    // were inline.
    AlignBtn->setEnabled(true);
    AbsBtn->setEnabled(true);
    AlignBtn->setChecked(Aligned);
    AbsBtn->setChecked(!Aligned);
    AlignBox->setEnabled(Aligned);
    AlignRel->setEnabled(Aligned);
    AbsEdit->setEnabled(!Aligned);
    AbsRel->setEnabled(!Aligned);
    if (Aligned) {
        AlignBox->setCurrentIndex(Pos - 1);
        SfSelectNumber(AlignRel, Rel);
        AbsRel->setCurrentIndex(-1);
        if (AbsEdit != FTyping) AbsEdit->SetUndefined(true);
    } else {
        AlignBox->setCurrentIndex(-1);
        AlignRel->setCurrentIndex(-1);
        SfSelectNumber(AbsRel, Rel);
        SfShowTwips(AbsEdit, Vertical ? M.Top : M.Left, FTyping);
    }
}

// Works from a single merged record, so all pages show the same state. It returns at once when
// called during another refresh or while the constructor is building.
void TShpFormatForm::Refresh() {
    if (FRefreshing) return;
    FRefreshing = true;
    const TShpMerged M = Data.Merge();
    FWrapPicture = M.WrapPicture();
    for (TShpWrapPicture* P : WrapPictures) P->update();

    const bool Mixed = M.WrapKind == ShpMixed;
    // Kind 2 uses both the side and the top and bottom distances, 4 and 5 only the sides, and 1
    // only top and bottom. Mixed kinds leave everything enabled.
    const bool Sides = Mixed || M.WrapKind == 2 || M.WrapKind == 4 || M.WrapKind == 5;
    const bool TopBottom = Mixed || M.WrapKind == 1 || M.WrapKind == 2;
    const std::array<QRadioButton*, 4> SideBtns{BothSidesBtn, LSideBtn, RSideBtn, LargestSideBtn};
    for (size_t I = 0; I < SideBtns.size(); ++I) {
        SideBtns[I]->setEnabled(Sides);
        // With a mixed side no index matches and all four buttons must end up unchecked, which an
        // exclusive group would refuse.
        SideBtns[I]->setAutoExclusive(false);
        SideBtns[I]->setChecked(M.WrapSide == int32_t(I));
        SideBtns[I]->setAutoExclusive(true);
    }
    LDistEdt->setEnabled(Sides);
    RDistEdt->setEnabled(Sides);
    TDistEdt->setEnabled(TopBottom);
    BDistEdt->setEnabled(TopBottom);
    SfShowTwips(LDistEdt, M.DistLeft, FTyping);
    SfShowTwips(RDistEdt, M.DistRight, FTyping);
    SfShowTwips(TDistEdt, M.DistTop, FTyping);
    SfShowTwips(BDistEdt, M.DistBottom, FTyping);

    RefreshPosition(M, false);
    RefreshPosition(M, true);

    // Ten times the largest natural size, to match the scale limit of 1000%: a natural width of
    // 1440 twips allows 14400. The lower bound of 1 keeps the maximum from being computed from
    // zero.
    WidthEdit->Max = TwipsToHundredthsUnit(std::max(1, M.MaxNaturalWidth) * 10);
    HeightEdit->Max = TwipsToHundredthsUnit(std::max(1, M.MaxNaturalHeight) * 10);
    // ShpMixed is tested before the conversion, which would otherwise turn the marker into an
    // ordinary number.
    SfShowUnchecked(WidthEdit, M.Width == ShpMixed ? ShpMixed : TwipsToHundredthsUnit(M.Width), FTyping);
    SfShowUnchecked(HeightEdit, M.Height == ShpMixed ? ShpMixed : TwipsToHundredthsUnit(M.Height), FTyping);
    SfShowUnchecked(ScaleXEdit, M.ScaleX, FTyping);
    SfShowUnchecked(ScaleYEdit, M.ScaleY, FTyping);
    SfShowCheck(LockAspectBox, M.Lock);
    // With no inline picture the box is disabled and shown unchecked, whatever the merged value
    // is.
    ZoomPageBox->setEnabled(M.AnyInline);
    SfShowCheck(ZoomPageBox, M.AnyInline ? M.Zoom : 0);
    FRefreshing = false;
}

void TShpFormatForm::ButtonClick(QObject* Sender) {
    if (IsDlgButton(Sender, 0)) {
        if (!ValidateEdits()) {
            // Clears the result and returns before the base class handles the button, so the
            // dialog stays open for the user to correct the edit.
            SetModalResult(mrNone);
            return;
        }
        // Reached only when the edits are valid; Cancel or a refused OK leaves the remembered page
        // as it was.
        SfRememberedPage = Pages->currentIndex();
    }
    TStdDlgForm::ButtonClick(Sender);
}

bool RunPictureFormatDialog(const std::vector<TShape*>& Shapes, std::vector<TShapeProps>& Props) {
    // Props must hold one entry for each shape. An empty selection or a different count answers
    // false, the same as Cancel, and no dialog is shown.
    if (Shapes.empty() || Shapes.size() != Props.size()) return false;
    TShpFormatForm Form(Shapes, Props);
    return Form.ShowModal() == mrOk;
}

} // namespace qv
