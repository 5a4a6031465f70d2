#pragma once
// The Overused Words window: a floating tool window that stays open while the
// user edits, with its pages " Repetitions ", " Frequencies " and "Overlong
// Sentences" driving the analyses of the overused-words check.
#include "foundation/BaseForm.h"
#include "proofing/OverusedWordsCheck.h"

#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QWidget>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace qv {

class TDoc;

// The box that shows a frequency item too wide for the list: its text and its
// count, one item high.
class TOverusedWordsLstBxHintWindow : public QWidget {
    Q_OBJECT
public:
    explicit TOverusedWordsLstBxHintWindow(QWidget* Owner = nullptr);
    std::string Text;
    int32_t Count = 0;
    bool Unwanted = false;
    // Shows the item at a global point of the list's row.
    void ShowItem(const QPoint& At, int32_t RowHeight, const QFont& Font);

protected:
    void paintEvent(QPaintEvent* Event) override;
};

class TOverusedWordsForm : public TFloatingNonModalForm {
    Q_OBJECT
public:
    TOverusedWordsForm();
    ~TOverusedWordsForm() override;

    QTabWidget* PgCtrl = nullptr;
    // " Repetitions "
    QCheckBox* InflectChkBx = nullptr;
    QPushButton* InflectBtn = nullptr;
    QCheckBox* HomophoneChkBx = nullptr;
    QPushButton* HomophoneBtn = nullptr;
    QSpinBox* MinDistUpDnEdt = nullptr;
    QPushButton* PrevBtn = nullptr;
    QPushButton* NextBtn = nullptr;
    QPushButton* IgnoreBtn = nullptr;
    QPushButton* IgnoredBtn = nullptr;
    // " Frequencies "
    QListWidget* WordLstBx = nullptr;
    std::array<QToolButton*, 6> ToggleBtns{};
    QWidget* AbortedPanel = nullptr;
    QPushButton* ResumeBtn = nullptr;
    QPushButton* PrevOccurBtn = nullptr;
    QPushButton* NextOccurBtn = nullptr;
    QPushButton* SelAllBtn = nullptr;
    QPushButton* UnwantedBtn = nullptr;
    QPushButton* AddToUnwantedBtn = nullptr;
    QPushButton* RmvFromUnwantedBtn = nullptr;
    // "Overlong Sentences"
    QSpinBox* SentSizeEdt = nullptr;
    QPushButton* SentPrevBtn = nullptr;
    QPushButton* SentNextBtn = nullptr;
    QPushButton* CloseBtn = nullptr;
    TOverusedWordsLstBxHintWindow* HintWindow = nullptr;

    // The shown frequency list and what it was built from.
    std::vector<TFrequencyEntry> Entries;
    int32_t StatsLanguage = 1033;
    bool Building = false, Cancelled = false, Initialized = false;
    TDoc* BuiltDoc = nullptr;
    uint32_t BuiltSerial = 0, BuiltRedoSerial = 0;
    uint8_t BuiltFlags = 0;
    int32_t Builds = 0;   // how many times the list was counted anew

    void RefreshControls();
    void BuildFrequencyList(bool ResortOnly);
    // The language of the word lists the editors change.
    int32_t WindowLanguage();

    void FormActivate();
    void FormDeactivate();
    void PgCtrlChange();
    void InflectChkBxClick();
    void HomophoneChkBxClick();
    void WordlistBtnClick(int Tag);
    void FindWordBtnClick(bool Next);
    void IgnoreBtnClick();
    void WordLstBxClick();
    void SelAllBtnClick();
    void SendToClipboardMenuItemClick();
    void ResumeBtnClick();
    void FindWordBtn2Click(bool Next);
    void UnwantedBtnClick();
    void AddRmvUnwantedBtnClick(bool Add);
    void FindSentBtnClick(bool Next);
    void CloseBtnClick();
    void ToggleBtnClick(int Index);
    // The hint of the list item under a point of the list (false: none needed).
    bool WordLstBxHint(const QPoint& ListPoint);

protected:
    bool event(QEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    const TFrequencyEntry* SelectedEntry() const;
    void FillList(const std::string& KeepText, int32_t KeepTop);
};

// Command 890: shows the window (made on first use).
void ShowOverusedWords();
TOverusedWordsForm* OverusedWordsFormIfMade();
// Browsing by repetition (Sentences false) or overlong sentence: the window is
// shown on that page and its previous or next button pressed.
void BrowseOverusedWords(bool Sentences, bool Forward);
void FreeOverusedWordsForm();
// Connects command 890 and the closing of the window when header or footer
// editing starts.
void InstallOverusedWordsWindow();

} // namespace qv
