#pragma once
// The small numbering dialogs of sections: Line Numbers, Page Numbering Format,
// Footnote & Endnote (note settings, the mark of a new note, inserting it) and
// Convert Notes.
#include "document/NoteEdits.h"
#include "document/Sections.h"
#include "foundation/BaseForm.h"

#include <cstdint>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;

namespace qv {

class TDoc;
class TField;
class TUpDownEdit;

// ---- Line numbering -------------------------------------------------------------

struct TLineNumbering {
    int32_t CountBy = 0;     // 0: no line numbers
    int32_t Distance = 0;    // twips from the text; 0 automatic
    int32_t Start = 1;
    uint8_t Restart = 0;     // 0 each page, 1 each section, 2 continuous
};
TLineNumbering LineNumberingOf(const TPageParams& Params);
void SetLineNumbering(TPageParams& Params, const TLineNumbering& Numbering);

class TLineNumForm : public TStdDlgForm {
    Q_OBJECT
public:
    explicit TLineNumForm(const TLineNumbering& Numbering, QWidget* Owner = nullptr);
    QCheckBox* EnableChkBx;
    TUpDownEdit *StartAtEdt, *DistEdt, *ModEdt;
    QRadioButton *PageRadBtn, *SectRadBtn, *ContRadBtn;
    const TLineNumbering& Numbering() const { return FNumbering; }
    void ControlChange(QObject* Sender);
    void RefreshControls(QObject* Typing = nullptr);
    void ButtonClick(QObject* Sender) override;

private:
    TLineNumbering FNumbering;
    bool FUpdating = false;
};
bool RunLineNumbersDialog(TLineNumbering& Numbering);

// ---- Page numbering format ------------------------------------------------------

class TPgnFmtForm : public TStdDlgForm {
    Q_OBJECT
public:
    TPgnFmtForm(int32_t Format, int32_t Start, QWidget* Owner = nullptr);
    QComboBox* NumFmtCmbBx;
    QRadioButton *ContRadBtn, *RestartRadBtn;
    TUpDownEdit* InitNumUpDnEdt;
    int32_t Format() const { return FFormat; }
    int32_t Start() const { return FStart; }
    void ButtonClick(QObject* Sender) override;

private:
    int32_t FFormat, FStart;
    bool FUpdating = false;
    void RefreshControls(QObject* Typing = nullptr);
};
// The two values (format, start; -1 continues); true on OK, with the values
// rewritten only when one of them changed.
bool RunPageNumberFormatDialog(int32_t& Format, int32_t& Start);
// The page numbering format command: the section of the page whose header or
// footer is edited, else the caret's section; one undoable edit.
bool RunPageNumberFormatCommand(TDoc& Doc);

// ---- Footnote & Endnote ---------------------------------------------------------

enum TFootnoteFrmResult : int { nfrInsert = 0, nfrCancel = 1, nfrApply = 2 };

class TFootnoteFrm : public TStdDlgForm {
    Q_OBJECT
public:
    TFootnoteFrm(TDoc& Doc, const TNoteSettings& Footnotes, const TNoteSettings& Endnotes, bool OptionsMode, bool PaneMode,
                 const TInsertNote_Options& Options, QWidget* Owner = nullptr);
    QRadioButton *FootRadBtn, *EndRadBtn;
    QComboBox *FootLocatCmbBx, *EndLocatCmbBx, *NumFmtCmbBx, *NumberingCmbBx, *ApplyCmbBx;
    QLineEdit* CustomMarkEdtW;
    QPushButton *SymbBtn, *FntBtn, *InsertBtn, *ConvertBtn;
    TUpDownEdit* StartAtUpDnEdt;
    QLabel* ApplyLbl;

    bool Endnotes() const;
    void SetKind(bool Endnote);
    const TNoteSettings& Settings(bool Endnote) const { return Endnote ? FEndnotes : FFootnotes; }
    const TInsertNote_Options& Options() const { return FOptions; }
    uint8_t ApplyTo() const;
    int Result() const { return FResult; }
    void ControlChange(QObject* Sender);
    void RefreshControls(QObject* Typing = nullptr);
    void SymbolClick();
    void FontClick();
    void InsertClick();
    void ConvertClick();
    void ButtonClick(QObject* Sender) override;

    // The kind chosen at the last Insert or Apply, the apply-to code (255 at
    // first) and the symbol chosen last, for the run.
    static uint8_t RememberedKind;
    static uint8_t RememberedApplyTo;
    static std::string LastSymbolFont;
    static uint32_t LastSymbolChar;

private:
    TDoc& FDoc;
    TNoteSettings FFootnotes, FEndnotes;
    TInsertNote_Options FOptions;
    bool FPaneMode;
    bool FMarkIsSymbol = false;
    std::string FSymbolFont;
    uint32_t FSymbolChar = 0;
    std::vector<uint8_t> FCodes;
    int FResult = nfrCancel;
    bool FUpdating = false;
    bool Close(int Result);
};

struct TNoteDialogRequest {
    TNoteSettings Footnotes{}, Endnotes{};
    TInsertNote_Options Options;
    uint8_t ApplyTo = 255;
};
// The dialog; 0 Insert, 2 Apply (OK in pane mode), 1 Cancel.
int RunFootnoteDialog(TDoc& Doc, TNoteDialogRequest& Request, bool OptionsMode, bool PaneMode);
// The commands "Footnote & endnote" (5050) and "Note options" (5074): the dialog
// on the caret's section, its settings applied to the chosen scope and, for
// Insert, a note inserted (the two undone together).
void RunNoteCommand(TDoc& Doc, bool OptionsMode);
// What the commands do with the dialog's answer.
void ApplyNoteDialogResult(TDoc& Doc, const TNoteDialogRequest& Request, int Result);

// ---- Convert Notes ----------------------------------------------------------------

// The note texts of one kind in document order (both kinds for Swap).
std::vector<TField*> NoteBodies(TDoc& Doc, bool Footnotes, bool Endnotes);

class TConvertNotesForm : public TStdDlgForm {
    Q_OBJECT
public:
    explicit TConvertNotesForm(TDoc& Doc, QWidget* Owner = nullptr);
    QRadioButton *F2ERadBtn, *E2FRadBtn, *SwapRadBtn;
    void ButtonClick(QObject* Sender) override;

private:
    TDoc& FDoc;
};
// True on OK after the conversion was made (one undoable edit).
bool RunConvertNotesDialog(TDoc& Doc);

} // namespace qv
