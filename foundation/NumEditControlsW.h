#pragma once
// Numeric edits of the dialogs. TValEdit holds an integer value in units of
// 10^-SepDigits, shows it with the unit text (TailString), reads back what the
// user types in the same form, checks it against Min..Max, and can be empty
// (undefined) for a selection of mixed values. Text that is not a number is not
// refused while typing; the dialog's OK handling reports it (TFormEx::ValidateEdits).
// TUpDownEdit adds an up-down button and stepping with the arrow and page keys.
#include "foundation/NumEdit.h"

#include <QLineEdit>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>

class QToolButton;

namespace qv {

class TValEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TValEdit(QWidget* Parent = nullptr);

    int32_t Max = 100;
    int32_t Min = 0;
    int SepDigits = 2;
    std::string TailString;
    std::function<void(TValEdit* Sender)> OnValChange;
    std::string TrimmedTail;
    bool Undefined = false;
    bool NotifyChanges = true;
    int32_t Value = 0;
    bool CheckRange = true;
    TParseTextEvent OnParseText;
    int32_t NumberStyle = nsDecimal;

    void SetValue(int32_t NewValue);
    void SetUndefined(bool Flag);
    bool IsValid() const;
    void ReportInvalid();
    void SetSepDigits(int Digits);
    void SetTailString(const std::string& Tail);
    void SetNumberStyle(int32_t Style);
    // Measurement values (2 places, hundredths of the user's unit) in twips.
    int32_t GetTwips() const;
    void SetTwips(int32_t Twips);
    // The value shown again, not taken as input (after setting the properties).
    void Loaded();
    // The shown form of any value of this edit (the range warning uses it).
    std::string FormatValue(int32_t AValue) const;
    std::string TextUtf8() const { return text().toStdString(); }

protected:
    virtual void Change();
    void UpdateValue();
    void ShowValue();
    TValFormat Format() const;
};

// The small up-down button beside an up-down edit.
class TUpDown : public QWidget {
    Q_OBJECT
public:
    explicit TUpDown(QWidget* Parent);
    std::function<void(bool Up)> OnClick;
    QToolButton* UpButton;
    QToolButton* DownButton;

protected:
    void resizeEvent(QResizeEvent* Event) override;
};

class TUpDownEdit : public TValEdit {
    Q_OBJECT
public:
    explicit TUpDownEdit(QWidget* Parent = nullptr);
    ~TUpDownEdit() override;
    int32_t Increment = 10;
    TUpDown* UpDown = nullptr;
    std::function<void(TUpDownEdit* Sender)> OnStep;

    // One step in value units (negative = down), to the next multiple of the step.
    void Step(int32_t StepBy);
    void UpDownClick(bool Up);
    // Puts the up-down button at the edit's right edge + 1, same top and height,
    // with the edit's enabled and visible state.
    void PlaceUpDown();

protected:
    void keyPressEvent(QKeyEvent* Event) override;
    void changeEvent(QEvent* Event) override;
    void moveEvent(QMoveEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void showEvent(QShowEvent* Event) override;
    void hideEvent(QHideEvent* Event) override;
};

} // namespace qv
