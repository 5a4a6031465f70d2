#pragma once
// The floating Find and Replace window ("Find/Replace"): two tabs, the two boxes
// with their histories and "Add special symbol" menus, the options ("More" and
// "Less"), the format buttons and the scope line. Its state lives in
// FindReplaceOps(); the window shows it and runs the operations on the active
// document.
#include "foundation/BaseForm.h"
#include "platform/Types.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QToolButton>

#include <array>
#include <functional>

namespace qv {

class TDoc;
struct TFindReplaceState;
struct TFindFormat;

// A box of the window: pasted text shows its tabs as "^t".
class TFindBoxEdit : public QLineEdit {
    Q_OBJECT
public:
    using QLineEdit::QLineEdit;
    void PasteText(const QString& Text);

protected:
    void keyPressEvent(QKeyEvent* Event) override;
};

class TFindReplaceForm : public TFloatingNonModalForm {
    Q_OBJECT
public:
    explicit TFindReplaceForm(QWidget* Owner = nullptr);

    QTabBar* PageControl;
    QWidget* Panel;
    QLabel* FindLbl;
    QComboBox* FindCmbBx;
    QLabel* ReplaceLbl;
    QComboBox* ReplaceCmbBx;
    QCheckBox* FindFmtChkBx;
    QCheckBox* RplcFmtChkBx;
    QPushButton* FindNextBtn;
    QPushButton* FindAllBtn;
    QPushButton* RplcBtn;
    QPushButton* RplcAllBtn;
    QPushButton* MoreLessBtn;
    QPushButton* CloseBtn;
    QGroupBox* OptPanel;
    QCheckBox* WholeWordsChkBx;
    QCheckBox* MatchChkBx;
    QCheckBox* WildcardChkBx;
    QLabel* DirectionLbl;
    QComboBox* DirectionCmbBx;
    QLabel* SearchScopeLbl;
    QLabel* SearchScopeLbl2;
    QRadioButton* SelRadBtn;
    QRadioButton* WholeDocRadBtn;
    std::array<QToolButton*, 2> SymbolBtns{};
    std::array<std::array<QToolButton*, 4>, 2> FormatBtns{};
    bool Built = false;

    // Brings the controls in line with the state; Resize also sets the size.
    void UpdateControls(bool Resize);
    // The popup of special symbols for box 0 (find) or 1 (replace).
    void ShowSymbolMenu(int32_t Box);
    // The same popup at Button's top right corner, the chosen code going in at the
    // caret of Target: the pane's own buttons and boxes, which work without this
    // window.
    static void ShowSymbolMenu(int32_t Box, QToolButton* Button, QComboBox* Target);
    // The boxes' texts into the state and back.
    void TakeBoxes();
    void ShowScope(const std::string& Label, int32_t Radio);
    int32_t ScopeChoice() const;

protected:
    void closeEvent(QCloseEvent* Event) override;
    void changeEvent(QEvent* Event) override;

private:
    void ControlChange(QObject* Sender);
    void RunAction(int32_t Action);
    bool FUpdating = false;
};

// The hint of a format button (0 font, 1 paragraph, 2 style, 3 language) of the
// find or the replace side: what the format holds, or that nothing is set.
WideString FindFormatHint(const TFindFormat& Format, bool Replace, int32_t Button);

TFindReplaceForm* FindReplaceForm();
void CreateFindReplaceForm();
void FreeFindReplaceForm();
// Opens the search on tab 0 (Find) or 1 (Replace) (-1: the current tab), with the
// find text when given.
void ShowFindReplace(int32_t Tab, const WideString* FindText);
// The settings of "Internal\FindReplace" into the window and back.
void LoadFindReplaceSettings(const TFindReplaceState& State);
void SaveFindReplaceSettings(TFindReplaceState& State);
// The active document for the operations (the shell installs it).
void SetFindTargetDocument(std::function<TDoc*()> Active);
// Runs a command of the program (the format buttons); the shell installs it.
void SetFindCommandRunner(std::function<void(int32_t)> Run);
// The main window's frame on the screen: the window keeps its bottom inside it
// when "More" makes it taller.
void SetFindMainWindowRect(std::function<QRect()> Rect);

} // namespace qv
