/*
 * Provides a line edit that holds an integer value, and a variant with up and down buttons beside
 * it. Typing reaches Change through textChanged, which updates Value if the text is valid and then
 * notifies; SetValue goes the other way and rewrites the text. NotifyChanges mutes the first path
 * while code sets the text, so one change is not handled twice. The buttons are a sibling of the
 * edit, not its child, so TUpDownEdit has to copy its position, visibility, enabled state and
 * parent to them.
 */
#include "foundation/NumEditControlsW.h"

#include "foundation/MsgBox.h"
#include "foundation/Units.h"
#include "platform/WinApi.h"

#include <QKeyEvent>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolButton>

namespace qv {

// ---------------------------------------------------------------------------
// TValEdit

TValEdit::TValEdit(QWidget* Parent) : QLineEdit(Parent) {
    resize(70, height());
    QObject::connect(this, &QLineEdit::textChanged, this, [this] { Change(); });
    ShowValue();
}

TValFormat TValEdit::Format() const {
    TValFormat F;
    F.SepDigits = SepDigits;
    F.TailString = TailString;
    F.NumberStyle = NumberStyle;
    F.OnParseText = OnParseText;
    return F;
}

std::string TValEdit::FormatValue(int32_t AValue) const { return FormatValEditValue(AValue, Format()); }

void TValEdit::ShowValue() {
    // setText emits textChanged at once, so the flag must be off during the call. Restoring the
    // saved state instead of true keeps an outer mute, such as the one in Step, in force.
    bool Saved = NotifyChanges;
    NotifyChanges = false;
    setText(Undefined ? QString() : QString::fromStdString(FormatValue(Value)));
    NotifyChanges = Saved;
}

void TValEdit::Loaded() { ShowValue(); }

void TValEdit::SetValue(int32_t NewValue) {
    // With CheckRange on, a value outside the limits is ignored, not moved to the nearest limit.
    if (CheckRange && (NewValue < Min || NewValue > Max)) return;
    int32_t Current = 0;
    // Compares with what the text means, not with Value, so an invalid text is replaced even if
    // Value already equals NewValue.
    if (!Undefined && ParseValEditText(TextUtf8(), Format(), Current) && Current == NewValue) return;
    Value = NewValue;
    Undefined = false;
    ShowValue();
    if (OnValChange) OnValChange(this);
}

// Value survives under the empty text; clearing the flag shows it again.
void TValEdit::SetUndefined(bool Flag) {
    Undefined = Flag;
    ShowValue();
}

// An empty edit, and so an undefined one, is not valid.
bool TValEdit::IsValid() const {
    int32_t Parsed = 0;
    if (!ParseValEditText(TextUtf8(), Format(), Parsed)) return false;
    return !CheckRange || (Parsed >= Min && Parsed <= Max);
}

void TValEdit::ReportInvalid() {
    // Bring the edit into view: every tab page on the way up becomes the current one.
    for (QWidget* Child = this; Child && Child->parentWidget(); Child = Child->parentWidget()) {
        auto* Stack = qobject_cast<QStackedWidget*>(Child->parentWidget());
        if (!Stack) continue;
        // A tab widget keeps its pages in an inner stack, so both are told: the stack for any
        // page, the tab widget to keep its tab bar in step.
        Stack->setCurrentWidget(Child);
        if (auto* Tabs = qobject_cast<QTabWidget*>(Stack->parentWidget())) Tabs->setCurrentWidget(Child);
    }
    // Comes after the page switch, since an edit on a hidden page cannot take the focus yet.
    setFocus(Qt::OtherFocusReason);
    selectAll();
    int32_t Parsed = 0;
    if (!ParseValEditText(TextUtf8(), Format(), Parsed))
        ShowWarningBox("The specified number is invalid.");
    else if (CheckRange && (Parsed < Min || Parsed > Max))
        ShowWarningBox("The number must be between " + FormatValue(Min) + " and " + FormatValue(Max) + ".");
}

void TValEdit::SetSepDigits(int Digits) {
    SepDigits = Digits;
    ShowValue();
}

void TValEdit::SetTailString(const std::string& Tail) {
    TailString = Tail;
    TrimmedTail = TValFormat{SepDigits, Tail, NumberStyle, nullptr}.TrimmedTail();
    ShowValue();
}

void TValEdit::SetNumberStyle(int32_t Style) {
    NumberStyle = Style;
    ShowValue();
}

// Value is taken as hundredths of the unit, which agrees with the shown number only at 2 places.
int32_t TValEdit::GetTwips() const { return HundredthsUnitToTwips(Value); }
void TValEdit::SetTwips(int32_t Twips) { SetValue(TwipsToHundredthsUnit(Twips)); }

// The handler is called for invalid text too, with Value still at the last good number; IsValid
// tells the cases apart.
void TValEdit::Change() {
    if (!NotifyChanges) return;
    UpdateValue();
    if (OnValChange) OnValChange(this);
}

void TValEdit::UpdateValue() {
    int32_t Parsed = 0;
    bool Valid = IsValid() && ParseValEditText(TextUtf8(), Format(), Parsed);
    bool WasDefined = !Undefined;
    // Any typing ends the undefined state, even if the text cannot be read yet.
    Undefined = false;
    if (!Valid) return;   // the value stays; OK will report the text
    if (WasDefined && Parsed == Value) return;
    Value = Parsed;
}

// ---------------------------------------------------------------------------
// TUpDown

TUpDown::TUpDown(QWidget* Parent) : QWidget(Parent) {
    UpButton = new QToolButton(this);
    DownButton = new QToolButton(this);
    UpButton->setArrowType(Qt::UpArrow);
    DownButton->setArrowType(Qt::DownArrow);
    for (QToolButton* Button : {UpButton, DownButton}) {
        Button->setAutoRepeat(true);
        // Clicking an arrow leaves the keyboard focus in the edit.
        Button->setFocusPolicy(Qt::NoFocus);
    }
    QObject::connect(UpButton, &QToolButton::clicked, this, [this] {
        if (OnClick) OnClick(true);
    });
    QObject::connect(DownButton, &QToolButton::clicked, this, [this] {
        if (OnClick) OnClick(false);
    });
    resize(16, 22);
}

void TUpDown::resizeEvent(QResizeEvent*) {
    int Half = height() / 2;
    UpButton->setGeometry(0, 0, width(), Half);
    // The lower button takes the odd pixel: a height of 21 splits into 10 and 11.
    DownButton->setGeometry(0, Half, width(), height() - Half);
}

// ---------------------------------------------------------------------------
// TUpDownEdit

namespace {

// A box hidden before its window is first shown gets no hide event, and one moved
// while hidden no move event: the buttons follow the box's own show and hide
// requests, which always arrive.
class TUpDownFollower : public QObject {
public:
    // Owned by the edit, so it needs no deletion of its own.
    explicit TUpDownFollower(TUpDownEdit* Edit) : QObject(Edit), FEdit(Edit) { Edit->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* Event) override {
        if (Event->type() == QEvent::HideToParent && FEdit->UpDown) FEdit->UpDown->hide();
        else if (Event->type() == QEvent::ShowToParent) FEdit->PlaceUpDown();
        return false;
    }

private:
    TUpDownEdit* FEdit;
};

} // namespace

TUpDownEdit::TUpDownEdit(QWidget* Parent) : TValEdit(Parent) {
    new TUpDownFollower(this);
    PlaceUpDown();
}

// The buttons belong to the host widget and would outlive the edit. If the host deleted them
// first, UpDown is already null and the delete does nothing.
TUpDownEdit::~TUpDownEdit() { delete UpDown; }

void TUpDownEdit::PlaceUpDown() {
    QWidget* Host = parentWidget();
    if (!Host) return;
    if (!UpDown) {
        UpDown = new TUpDown(Host);
        UpDown->OnClick = [this](bool Up) { UpDownClick(Up); };
        // Clears the pointer whoever deletes the buttons, so later calls do not touch a dead
        // object.
        QObject::connect(UpDown, &QObject::destroyed, this, [this] { UpDown = nullptr; });
    } else if (UpDown->parentWidget() != Host) {
        UpDown->setParent(Host);
    }
    // right() is the last pixel inside the edit, so + 2 leaves one free: an edit at 10 with width
    // 70 ends at 79 and the buttons start at 81.
    UpDown->setGeometry(geometry().right() + 2, y(), UpDown->width(), height());
    UpDown->setEnabled(isEnabled());
    // In a host not yet visible, an edit that is not hidden itself still has its buttons marked as
    // shown, so they appear together with the host.
    UpDown->setVisible(isVisible() || (!isHidden() && !Host->isVisible()));
}

void TUpDownEdit::Step(int32_t StepBy) {
    bool HadPlus = text().startsWith('+');
    // Starts from Value, so an unreadable text steps from the last good number. Min and Max apply
    // here even with CheckRange off.
    int32_t Next = StepValue(Value, StepBy, Min, Max);
    bool Saved = NotifyChanges;
    NotifyChanges = false;
    SetValue(Next);
    // SetValue rewrites the text without a typed plus, so it is put back; the mute keeps this from
    // counting as typing.
    if (HadPlus && !text().startsWith('+')) setText('+' + text());
    NotifyChanges = Saved;
    if (OnStep) OnStep(this);
}

void TUpDownEdit::UpDownClick(bool Up) { Step(Up ? Increment : -Increment); }

void TUpDownEdit::keyPressEvent(QKeyEvent* Event) {
    int32_t Unit = 1;
    // One whole shown unit: with 2 places Unit is 100, and Page Up takes 123 (1.23) to 200 (2).
    for (int I = 0; I < SepDigits; ++I) Unit *= 10;
    switch (Event->key()) {
    case Qt::Key_Up: Step(Increment); return;
    case Qt::Key_Down: Step(-Increment); return;
    case Qt::Key_PageUp: Step(Unit); return;
    case Qt::Key_PageDown: Step(-Unit); return;
    default: TValEdit::keyPressEvent(Event);
    }
}

void TUpDownEdit::changeEvent(QEvent* Event) {
    TValEdit::changeEvent(Event);
    if (Event->type() == QEvent::EnabledChange && UpDown) UpDown->setEnabled(isEnabled());
    // A new parent means a new host, to which PlaceUpDown moves the buttons.
    if (Event->type() == QEvent::ParentChange) PlaceUpDown();
}

void TUpDownEdit::moveEvent(QMoveEvent* Event) {
    TValEdit::moveEvent(Event);
    PlaceUpDown();
}

void TUpDownEdit::resizeEvent(QResizeEvent* Event) {
    TValEdit::resizeEvent(Event);
    PlaceUpDown();
}

void TUpDownEdit::showEvent(QShowEvent* Event) {
    TValEdit::showEvent(Event);
    if (UpDown) UpDown->show();
}

void TUpDownEdit::hideEvent(QHideEvent* Event) {
    TValEdit::hideEvent(Event);
    // A hide event also arrives when a parent is hidden. The edit is then not hidden itself, and
    // its buttons disappear with the host without losing their shown state.
    if (UpDown && isHidden()) UpDown->hide();
}

} // namespace qv
