#pragma once
// The base windows of the program. Every dialog derives from TFormEx, which adds
// help on F1 and on the title-bar help button, a check of all numeric edits for
// the dialog's OK handling (ValidateEdits), and routes a close by the close box
// through the Cancel button's handling. Modal dialogs derive from TStdDlgForm,
// which owns a row of OK / Cancel / Apply buttons (TDlgButtons) and sends every
// click to one handler per dialog, ButtonClick.
//
// The contract of ButtonClick: when it runs, the form's modal result has already
// been set from the clicked button (OK and Apply mrOk, Cancel mrCancel). The
// handler validates and applies; to keep the dialog open it sets the modal
// result back to mrNone. The result only takes effect once the handler has
// returned: a message box the handler shows runs its own event loop, and the
// dialog must not close under it before the handler could refuse. A typical
// override:
//
//   void TMyDlg::ButtonClick(QObject* Sender) {
//       if (IsDlgButton(Sender, 0) && !ValidateEdits()) { SetModalResult(mrNone); return; }
//       ...apply...
//   }
//
// Dialogs are built in code with fixed geometry (the sizes are designed for a
// 13-pixel interface font and pass through ScaleToUIFont, Units.h); as a form is
// shown, FitFormToText (FitToText.h) makes room for the texts in the font in use.
#include "foundation/DialogSupport.h"
#include "foundation/MsgBox.h"

#include <QDialog>
#include <QEvent>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <string>

namespace qv {

class TDlgButtons;

// What the base forms ask of the rest of the program; each later part installs
// its own, and until then nothing happens (no help system, no main window to
// place floating windows by).
struct TFormServices {
    std::function<void(int32_t Topic)> ShowHelpTopic;      // the help manager
    // The main window places a floating window centred over itself, its bottom
    // that many status-bar heights above its own bottom edge.
    std::function<void(QWidget* Form, uint8_t BottomOffset)> PlaceFormAtBottom;
    // Every event of a command form is first offered to the command manager.
    std::function<void(QWidget* Form, QEvent* Event)> CommandFormEvent;
};
TFormServices& FormServices();

// Measures the interface font (the application font) for ScaleToUIFont. Forms do it
// once, when the first of them is made; MeasureInterfaceFont measures again.
void EnsureInterfaceFontMeasured();
void MeasureInterfaceFont();

class TFormEx : public QDialog {
    Q_OBJECT
public:
    explicit TFormEx(QWidget* Owner = nullptr);

    // 0: the form has no help. A non-zero topic adds the title-bar help button.
    int32_t HelpTopic = 0;
    void SetHelpTopic(int32_t Topic);

    // The first numeric edit (in creation order) that is defined and not valid is
    // reported (brought into view, focused, warning shown): false. True when all
    // are valid.
    virtual bool ValidateEdits();

    int ModalResult() const { return FModalResult; }
    // A non-zero result ends the modal run once the close query agrees.
    void SetModalResult(int Result);
    // Runs the form modally and returns its modal result.
    int ShowModal();
    // Ends the modal run with the current result, unless it is mrNone or the close
    // query refuses (then the result goes back to mrNone).
    void CheckModalResult();

    // Help for the form: its topic plus the active page of its first page control.
    void WMHelp();

    // Closing a modal form with mrCancel that did not come from the Cancel button
    // itself clicks that button first; its handler may refuse (mrNone).
    virtual void FormCloseQuery(QObject* Sender, bool& CanClose);

    // Brackets a handler that may set the modal result and then show a message
    // (the button row's handler runs inside one): no close happens while it
    // runs; when the outermost one ends, the result that stands closes the form.
    class THandlerScope {
    public:
        explicit THandlerScope(TFormEx* Form);
        ~THandlerScope();
        THandlerScope(const THandlerScope&) = delete;
        THandlerScope& operator=(const THandlerScope&) = delete;

    private:
        QPointer<TFormEx> FForm;
    };

protected:
    void closeEvent(QCloseEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void showEvent(QShowEvent* Event) override;
    bool event(QEvent* Event) override;

public slots:
    void accept() override;
    void reject() override;

private:
    bool CloseQuery();
    void QueueModalCheck(int DelayMs = 0);
    void RunQueuedModalCheck();
    void PlaceFirstFocus();
    void EnsureDefaultButton();
    int FModalResult = 0;
    bool FCheckPending = false;
    int FHandlerDepth = 0;
    bool FFirstShowDone = false;
    int FCheckLoopLevel = 0;   // the event loop the pending check was queued in
};

// A button of a dialog row: kind 0 OK, 1 Cancel, 2 Apply.
class TDlgButton : public QPushButton {
    Q_OBJECT
public:
    TDlgButton(uint8_t ButtonKind, QWidget* Parent);
    uint8_t Kind;
    int ButtonModalResult() const { return Kind == 1 ? mrCancel : mrOk; }
    // The click as the program makes it: the form's modal result from the button,
    // then the row's handler. The user's click also ends the modal run afterwards.
    void Click();
};

// True when Sender is a dialog button of that kind.
bool IsDlgButton(QObject* Sender, uint8_t Kind);

class TDlgButtons : public QObject {
    Q_OBJECT
public:
    explicit TDlgButtons(QWidget* Form);

    // Layout in pixels, scaled once to the interface font by ScaleLayout.
    int32_t ButtonWidth = 74;
    int32_t ButtonHeight = 22;
    int32_t RightMargin = 8;
    int32_t BottomMargin = 8;
    int32_t ButtonGap = 6;
    // One digit per button, left to right, each a button kind.
    std::string ButtonIndexes = "01";
    std::function<void(QObject* Sender)> OnClick;
    std::array<TDlgButton*, 3> Buttons{};   // by kind; nullptr where the kind is not in the row
    uint8_t LastClicked = 255;              // kind clicked last; 255 before any click

    void ScaleLayout();
    // Removes the buttons and makes them again, right-aligned at the bottom right
    // of the form's client area (dialogs that change size call it again).
    void CreateButtons();
    void ButtonClicked(TDlgButton* Button);

private:
    QWidget* FForm;
};

class TStdDlgForm : public TFormEx {
    Q_OBJECT
public:
    // The client size is that of the dialog's design; the row is made for it.
    TStdDlgForm(QWidget* Owner, int ClientWidth, int ClientHeight, const std::string& ButtonIndexes = "01");
    TDlgButtons* Buttons;
    // The dialog's one handler of its button row; with a Sender that is not a
    // dialog button (a list double-click) the base version means OK.
    virtual void ButtonClick(QObject* Sender);
};

// A tool window that floats beside the main window and remembers where it was.
class TFloatingNonModalForm : public TFormEx {
    Q_OBJECT
public:
    explicit TFloatingNonModalForm(QWidget* Owner = nullptr);
    uint8_t BottomOffset = 0;
    int32_t ShowCount = 0;
    int32_t SavedLeft = UnsetInt32;   // UnsetInt32: no remembered place
    int32_t SavedTop = UnsetInt32;
    // Placed only on the first showing; later showings keep wherever the user left it.
    void ShowFloating(bool Show);
};

// A borderless popup that casts a shadow.
class TShadowedForm : public QWidget {
    Q_OBJECT
public:
    explicit TShadowedForm(QWidget* Owner = nullptr);
};

// A popup that frees itself as soon as it loses activation or is cancelled.
class TPopupStayOnTopForm : public TShadowedForm {
    Q_OBJECT
public:
    explicit TPopupStayOnTopForm(QWidget* Owner = nullptr);
    void CancelMode();

protected:
    bool event(QEvent* Event) override;
};

// Clipboard requests that reach a command form (the cut, copy, paste and clear of
// context menus and input methods).
class TClipboardMessageEvent : public QEvent {
public:
    enum TKind { cmCut, cmCopy, cmPaste, cmClear };
    static QEvent::Type EventType();
    explicit TClipboardMessageEvent(TKind K) : QEvent(EventType()), Kind(K) {}
    TKind Kind;
    int Result = 0;   // 1 once the command manager ran the command
};

// A window whose events first pass through the command manager, then through its
// own processing as well (the main window and the document windows).
class TCommandForm : public QWidget {
    Q_OBJECT
public:
    explicit TCommandForm(QWidget* Owner = nullptr) : QWidget(Owner) {}

protected:
    bool event(QEvent* Event) override;
};

// Makes a form of the class, runs it modally and frees it: true for mrOk only.
template <class TForm>
bool ExecuteFormClass() {
    TForm Form(nullptr);
    return Form.ShowModal() == mrOk;
}

} // namespace qv
