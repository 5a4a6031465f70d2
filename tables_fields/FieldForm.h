#pragma once
// The Field dialog: inserts a field of one of 25 choices, or changes the codes of
// selected fields. It shows only the options the chosen type takes and hands
// back the type and, for every field concerned, a new code of switches and
// arguments (the caller puts the type's keyword in front).
#include "document/Forward.h"
#include "foundation/BaseForm.h"
#include "platform/Types.h"

#include <cstdint>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QListWidget;
class QRadioButton;
class QWidget;

namespace qv {

// One choice of the field list.
struct TFieldChoice {
    const char* Caption;
    uint8_t Type;
    const char* Switch;    // "\p", "\k", "\n" or ""
    uint8_t Options;       // foNoCase ... foBookmark
    const char* Description;
};

enum TFieldChoiceOption : uint8_t {
    foNoCase = 1, foNumber = 2, foDate = 4, foTime = 8, foStyle = 16, foSearch = 32, foBookmark = 64,
};

constexpr int FieldChoiceCount = 25;
const TFieldChoice& FieldChoice(int Row);

// The row chosen last (program-wide, 0 until the dialog was once closed with OK).
int& FieldFormLastRow();

class TFieldForm : public TStdDlgForm {
    Q_OBJECT
public:
    // CodeCount: the number of fields the dialog works for (1 when inserting).
    TFieldForm(TDoc& Doc, int CodeCount, QWidget* Owner = nullptr);

    QListWidget* FieldLstBx;
    QLabel* DescrLbl;
    QLabel* FmtLbl;
    QFrame* FmtBevel;
    QListWidget* CaseLstBx;
    QListWidget* NumFmtLstBx;
    QListWidget* DateLstBx;
    QListWidget* TimeLstBx;
    QLabel* StyleLbl;
    QListWidget* StyleLstBx;
    QWidget* SearchPnl;
    QRadioButton* TopRBtn;
    QRadioButton* BottomRBtn;
    QLabel* BookmarkLbl;
    QListWidget* BookmarkLstBx;
    QCheckBox* HyperlinkChkBx;
    QCheckBox* RelPosChkBx;
    QWidget* NotePnl;
    QComboBox* NoteKindCmbBx;
    QLabel* NoteLbl;
    QListWidget* FootnoteLstBx;
    QListWidget* EndnoteLstBx;
    QCheckBox* FormattedChkBx;
    QCheckBox* NoteHyperlinkChkBx;

    void FieldLstBxClick();
    void NumFmtLstBxClick();
    void ButtonClick(QObject* Sender) override;

    // Sets the dialog from the stored codes of the fields being edited.
    void LoadCodes(uint8_t Type, const std::vector<WideString>& Codes);
    // The type of the chosen row.
    uint8_t ChosenType() const;
    // Replaces each code by the one the choices build; Codes holds each field's
    // old code (empty when inserting), whose arguments fill what is not chosen.
    void BuildCodes(std::vector<WideString>& Codes);
    bool OkEnabled() const;

    // The note reference listed in a row of the footnote or endnote list.
    TField* NoteAt(bool Endnote, int Row) const;

private:
    TDoc& FDoc;
    int FCodeCount;
    bool FNumberClicked = false;
    uint16_t FLanguage = 0;
    std::vector<std::string> FDateFormats, FTimeFormats;   // by list row
    std::vector<TField*> FFootnotes, FEndnotes;            // by list row
    int Row() const;
    void FillNoteLists();
    void RefreshDateTexts();
};

// Runs the dialog modally. In: Type 255 and one empty code to insert, or a type
// and the stored codes of the fields to edit. On OK: the chosen type, each code
// replaced by the built one, the row remembered; true.
bool ChooseFieldCode(TDoc& Doc, uint8_t& Type, std::vector<WideString>& Codes);

// The name of the innermost bookmark at a note reference; empty when there is
// none (making one needs the bookmark edit, which is not built yet).
AnsiString RefNoteBookmark(TDoc& Doc, TField& Reference);

} // namespace qv
