#pragma once
// The Date & Time dialog (TDateTimeForm): every date and time format of a
// language as it prints now, the language's default date and time formats, a
// letter case and whether the insertion is a self-updating field. And the
// format editor (TEditDateFmtForm) with a live preview and a legend of the
// picture codes. Changes reach the program-wide formats only on OK.
#include "foundation/BaseForm.h"
#include "foundation/DateFormats.h"
#include "platform/Types.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

namespace qv {

class TDoc;
class TEditW;

// The case choices of the dialog: 0 original, 1 upper, 2 lower, 3 first
// capital (only the first character), 4 title case (every word's first letter,
// the rest lower case).
WideString ApplyDateTimeCase(const WideString& Text, uint8_t Case, uint16_t Lang);

// The legend of the picture codes: the time codes only, or the date and time codes.
WideString DateTimeLegend(bool TimeOnly);

class TDateTimeForm : public TStdDlgForm {
    Q_OBJECT
public:
    // CaretLang: the language at the caret (0 none); Moment: the time every
    // preview shows (0: now).
    TDateTimeForm(uint16_t CaretLang, TDateTime Moment = 0, QWidget* Owner = nullptr);

    QListWidget* FmtLstBx;
    QComboBox* LangCmbBx;
    QListWidget* CaseLstBx;
    QCheckBox* UpdChkBx;
    QPushButton* DefDateFmtBtn;
    QPushButton* DefTimeFmtBtn;
    QPushButton* EditBtn;
    QPushButton* RestoreBtn;

    TDateTimeFormatInfo Work;   // the working copy
    TDateTime Moment;
    std::vector<TDateTimeFormatItem> Items;
    bool TimeSelected = false;
    // The character set the format list is drawn in: the chosen language's.
    int32_t ListCharset = 0;
    // The format editor the "&Edit..." button runs (EditDateTimeFormat).
    std::function<bool(std::string& Format, bool TimeOnly, uint32_t Lang)> RunEditor;

    uint16_t Language() const;
    TLangDateTimeFormatInfo& Entry();
    // The preset index of the selected format (-1 none).
    int SelectedPreset() const;
    // The texts the list shows, in order.
    std::vector<WideString> ItemTexts() const;
    // The hint over a row at x (pixels from the left, unscaled); "" none.
    std::string HintAt(int Row, int X) const;

    void Refresh();
    void FmtLstBxClick();
    void DefDateFmtBtnClick();
    void DefTimeFmtBtnClick();
    void EditBtnClick();
    void RestoreBtnClick();
    void LangCmbBxChange();
    void CaseLstBxClick();
    void ButtonClick(QObject* Sender) override;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    bool FUpdating = false;
    void SelectPreset(int Preset);
};

// Runs the dialog; on OK the program-wide formats take its choices and Lang the
// chosen language.
bool ChooseDateTimeFormat(TDoc* Doc, uint16_t& Lang);

class TEditDateFmtForm : public TStdDlgForm {
    Q_OBJECT
public:
    TEditDateFmtForm(const std::string& Format, bool TimeOnly, uint32_t Lang, TDateTime Moment = 0,
                     QWidget* Owner = nullptr);
    TEditW* FormatEdt;
    QLineEdit* PreviewEdt;
    QPlainTextEdit* LegendMemo;
    uint32_t Lang;
    TDateTime Moment;
    void FormatEdtChange();
    void ButtonClick(QObject* Sender) override;
};

// The format editor; on OK Format is the edited text.
bool EditDateTimeFormat(std::string& Format, bool TimeOnly, uint32_t Lang);

} // namespace qv
