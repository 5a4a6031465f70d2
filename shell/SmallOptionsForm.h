#pragma once
// The small option dialogs: optional messages, plain-text files, the text
// cursor, the default zoom, the font sizes and the document formats. Each works
// on a copy of its values and hands them back on OK.
#include "foundation/BaseForm.h"

#include <QTimer>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QRadioButton;
class QSlider;
class QWidget;

namespace qv {

class TValEdit;
class TUpDownEdit;
class TColorPalComboBox;
struct TDefDocTemplates;

// The optional messages in the order the dialog lists them.
extern const std::array<uint8_t, 48> OptionalMessageOrder;
// A message as one line of the list: carriage returns become blanks, "%s"
// "###" and "%d" "#".
std::string OptionalMessageListText(const std::string& Text);

class TOptionalMsgForm : public TStdDlgForm {
    Q_OBJECT
public:
    explicit TOptionalMsgForm(QWidget* Owner = nullptr);
    QListWidget* ChkLstBx;
    QLabel* Lbl2;
    QComboBox* AnswerCmbBx;
    std::vector<uint8_t> Answers;   // the edited block of remembered answers

    void LoadAnswers(const std::vector<uint8_t>& Block);
    // The message number of a list row.
    uint8_t MessageOf(int Row) const { return OptionalMessageOrder[size_t(Row)]; }
    bool IsShortened(int Row) const;
    void SelectRow(int Row);
    void SetRowChecked(int Row, bool Checked);
    void AnswerChosen(int Index);

private:
    void ItemChanged(QListWidgetItem* Item);
    void ShowAnswer();
    bool FFilling = false;
};
// True on OK, with Block holding the edited answers.
bool RunOptionalMessagesDialog(std::vector<uint8_t>& Block);

// The 12 encodings and 4 line ends of plain-text saving.
extern const std::array<const char*, 12> PlainTextEncodingNames;
extern const std::array<const char*, 4> PlainTextLineEndNames;

class TTxtSettingsForm : public TStdDlgForm {
    Q_OBJECT
public:
    explicit TTxtSettingsForm(QWidget* Owner = nullptr);
    QRadioButton* RadBtn1;
    QRadioButton* RadBtn2;
    QWidget* Panel;
    QListWidget* LstBx;
    QComboBox* CRLFCmbBx;
    void Load(int32_t Encoding, uint8_t LineEnd);
    void Store(int32_t& Encoding, uint8_t& LineEnd) const;
};
bool RunPlainTextOptionsDialog(int32_t& Encoding, uint8_t& LineEnd);

// The caret record of the "Edit" section, in its order.
struct TCaretRecord {
    int32_t Flags = 0;
    int32_t CX = 0;
    int32_t Col = 0;
    int32_t OvrCX = 5;
    int32_t OvrCol = 255;
    int32_t IndCX = 1;
    int32_t IndCol = 0x00FF00;
    bool operator==(const TCaretRecord&) const = default;
};

class TCaretOptForm : public TStdDlgForm {
    Q_OBJECT
public:
    explicit TCaretOptForm(QWidget* Owner = nullptr);
    QComboBox* InsCXCmbBx;
    QComboBox* OvrCXCmbBx;
    TColorPalComboBox* InsColCmbBx;
    TColorPalComboBox* OvrColCmbBx;
    TColorPalComboBox* IndColCmbBx;
    QCheckBox* IndChkBx;
    QSlider* IndTrackBar;
    QWidget* PreviewBox;
    QTimer BlinkTimer;
    bool BlinkOn = true;
    TCaretRecord Record;

    void Load(const TCaretRecord& R);
    // Takes the controls' values into the record and shows them again.
    void ControlChange();
    void ShowValues();
    // The preview as it is drawn now.
    void PaintPreview(QWidget* Target);

private:
    bool FSetting = false;
};
bool RunTextCursorOptionsDialog(TCaretRecord& Record);

class TDefZoomForm : public TStdDlgForm {
    Q_OBJECT
public:
    explicit TDefZoomForm(QWidget* Owner = nullptr);
    QCheckBox* ChkBx;
    TValEdit* Edt;
    std::array<QRadioButton*, 7> Btns{};
    int32_t Value = 0;   // "DefZoom"
    void Load(int32_t AValue);
    void ShowValue();
    void ButtonClick(QObject* Sender) override;

private:
    bool FSetting = false;
};
// True on OK, with Value the chosen "DefZoom".
bool RunDefaultZoomDialog(int32_t& Value);

class TFontSizesForm : public TStdDlgForm {
    Q_OBJECT
public:
    explicit TFontSizesForm(QWidget* Owner = nullptr);
    QListWidget* LstBx;
    TUpDownEdit* UpDnEdt;
    QPushButton* AddBtn;
    QPushButton* RemoveBtn;
    QPushButton* RestoreBtn;
    std::vector<int32_t> Sizes;   // half-points

    void Load(const std::vector<int32_t>& List);
    void AddClick();
    void RemoveClick();
    void RestoreClick();
    void ButtonClick(QObject* Sender) override;

private:
    void Fill(int Select);
};
// The form's OK sets the program's font-size list; true on OK.
bool RunFontSizesDialog();
// A size in half-points as the lists show it ("10", "10.5").
std::string HalfPointsText(int32_t HalfPoints);

} // namespace qv
