#pragma once
// The hyphenation dialogs: the Hyphenation dialog (a document's hyphenation
// options, opening the other two), Customize Hyphenation (a language's user
// patterns) and Manual Hyphenation (the break of one word during manual
// hyphenation, with its word box).
#include "foundation/BaseForm.h"
#include "platform/Types.h"

#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace qv {

class TLangHyphData;
class TUpDownEdit;

struct THyphOptions {
    int32_t Auto = 0;
    int32_t Caps = 1;
    int32_t Zone = 360;    // twips
    int32_t Limit = 0;     // 0: no limit
};

// The limit field's text: "No limit" (any case) reads as 0.
bool ParseHyphLimitText(const std::string& Text, int32_t& Value);

class THyphOptForm : public TStdDlgForm {
    Q_OBJECT
public:
    THyphOptForm(THyphOptions& Options, int32_t Language, QWidget* Owner = nullptr);
    QCheckBox* AutoBx;
    QCheckBox* CapsBx;
    TUpDownEdit* HyphZoneEdt;
    TUpDownEdit* HyphLimitEdt;
    QPushButton* ManBtn;
    QPushButton* CustBtn;
    int Result = 1;   // 0 OK, 1 Cancel, 2 Manual

    void ButtonClick(QObject* Sender) override;
    void ManBtnClick();
    void CustBtnClick();
    // Shows "No limit" for 0.
    void ShowLimit();
    // Cancel: the language's user patterns as they were when the dialog opened.
    void Restore();

private:
    THyphOptions& FOptions;
    TLangHyphData& FLang;
    int32_t FLanguage = 0;   // the language as the caller gave it (its name is shown)
    std::vector<AnsiString> FSavedList, FSavedForms;
    bool FSavedChanged = false;
    bool Accept();
};

class TCustomizeHyphForm : public TStdDlgForm {
    Q_OBJECT
public:
    TCustomizeHyphForm(int32_t Language, QWidget* Owner = nullptr);
    QLineEdit* PatternEdt;
    QPushButton* AddBtn;
    QListWidget* PatternLstBx;
    QPushButton* DelBtn;
    QPushButton* LoadBtn;
    QPushButton* SaveBtn;
    // The sorted letters of the patterns; the list box holds their forms in this order.
    std::vector<AnsiString> Letters;

    void SetPatterns(const std::vector<AnsiString>& Forms);
    std::vector<AnsiString> Forms() const;
    void EditChanged(bool FromList);
    void AddBtnClick();
    void DelBtnClick();
    void ListClick();
    void LoadBtnClick();
    void SaveBtnClick();
    void ButtonClick(QObject* Sender) override;
    // A file name "Hyphenation Patterns %d.txt" in Folder that does not exist yet.
    static std::string ProposedSaveName(const std::string& Folder);

private:
    bool FFromList = false;
};

class THyphenationBox : public QWidget {
    Q_OBJECT
public:
    explicit THyphenationBox(QWidget* Parent);
    AnsiString Word;
    std::vector<int32_t> Boundaries;   // x of boundary k (0..length)
    std::vector<int32_t> Suggestions;
    int32_t FirstAllowed = 1;
    int32_t AfterCount = 1;            // letters that must stay after the break
    int32_t Chosen = INT32_MIN;        // unset, -1 none, or a position
    std::function<void()> OnChoose;

    void SetWord(const AnsiString& AWord);
    int32_t LastAllowed() const { return int32_t(Word.size()) - AfterCount; }
    // The boundary a click at x chooses (compared 4 pixels left of it), clamped
    // into the allowed positions.
    int32_t PositionAt(int32_t X) const;
    // The last suggestion that is allowed, else -1.
    int32_t LastAllowedSuggestion() const;

protected:
    void paintEvent(QPaintEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
};

class TManualHyphForm : public TFormEx {
    Q_OBJECT
public:
    TManualHyphForm(const AnsiString& Word, int32_t Language, const std::vector<int32_t>& Suggestions,
                    int32_t AfterCount, int32_t BeforeCount, QWidget* Owner = nullptr);
    QLabel* Lbl1;
    THyphenationBox* Box;
    QLabel* Lbl2;
    QPushButton* YesBtn;
    QPushButton* NoBtn;
    QPushButton* CustomizeBtn;
    QPushButton* CancelBtn;
    void Choose();
    void CustomizeBtnClick();
    void Arrange();

private:
    int32_t FLanguage;
};

// 0 OK, 2 OK through "&Manual...", 1 Cancel.
int RunHyphenationOptions(THyphOptions& Options, int32_t Language);
// True on OK; the two lists are then replaced by the dialog's.
bool RunCustomizeHyphenation(std::vector<AnsiString>& UserList, std::vector<AnsiString>& UserForms,
                             int32_t Language, const AnsiString& InitialPattern);
// True with the chosen position ("&Hyphenate") or -1 ("Do&n't Hyphenate"); false on Cancel.
bool RunManualHyphenation(const AnsiString& Word, int32_t Language, const std::vector<int32_t>& Suggestions,
                          int32_t& Chosen, int32_t AfterCount, int32_t BeforeCount);

// The question of manual hyphenation for one word: the Manual Hyphenation dialog
// with the word's possible hyphen points; false when the user cancels, else the
// chosen position in the word (-1 for none).
bool ShowManualHyphenation(const WideString& Word, uint16_t Language, const std::vector<int32_t>& Points,
                           int32_t& Chosen);

// Runs the dialogs' modal loops in place of ShowModal while set (tests).
std::function<int(TFormEx&)>& HyphenationFormRunner();

// The Hyphenation command's dialog and the manual hyphenation question joined to
// the program (start-up).
void InstallHyphenationDialogs();

} // namespace qv
