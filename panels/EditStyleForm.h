#pragma once
// The style dialog ("New Style" / "Edit Style"): name, base style, next style,
// hot key and, through the formatting dialogs, the font, paragraph, tab, list
// and border settings of one style. It edits a copy that belongs to the style
// list being changed (a change record, panels/StyleEditing.h); its OK checks
// the name and the hot key with their messages.
#include "foundation/BaseForm.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace qv {

class TAutoList;
class TDoc;
class THotKey;
class TListSnapshot;
class TStyle;
class TStyleList;

// Flags of RunEditStyleDialog.
constexpr int32_t esfNewStyle = 1;        // "New Style"
constexpr int32_t esfNameEditable = 2;    // the name may change even for a built-in style

// The Bullets and Numbering dialog on a style's list (a copy; StyleHasList
// false: the style has none) and level; NoList set when "(No list)" was chosen.
// False on Cancel.
bool RunStyleListFormatDialog(TAutoList& List, bool StyleHasList, int32_t& Level, TDoc& Doc, const std::string& Caption,
                              bool& NoList);

// What the style dialog asks of dialogs other parts build: the list format
// dialog on a list and level (false on Cancel; the list may be replaced).
struct TEditStyleHooks {
    std::function<bool(TAutoList& List, bool StyleHasList, int32_t& Level, TDoc& Doc, const std::string& Caption,
                       bool& NoList)>
        RunListFormatDialog = RunStyleListFormatDialog;
};
TEditStyleHooks& EditStyleHooks();

class TEditStyleForm : public TStdDlgForm {
    Q_OBJECT
public:
    TEditStyleForm(TStyle& Style, int32_t Index, int32_t Flags, QWidget* Owner = nullptr);
    ~TEditStyleForm() override;

    QLineEdit* NameEdt;
    QComboBox* BasedOnCmbBx;
    QComboBox* NextCmbBx;
    THotKey* HotKeyEdt;
    QLabel* Desc2Lbl;
    QPushButton* FontBtn;
    QPushButton* ParagraphBtn;
    QPushButton* TabsBtn;
    QPushButton* ListBtn;
    QPushButton* BordersBtn;

    void RefreshControls();
    void NameChange();
    void BaseChange();
    void NextChange();
    void HotKeyLeave();
    void FontClick();
    void ParagraphClick();
    void TabsClick();
    void ListClick();
    void BordersClick();
    void ButtonClick(QObject* Sender) override;

private:
    TStyle& FStyle;
    const int32_t FIndex;
    TStyleList& FList;
    uint32_t FOpeningHotKey;
    bool FUpdating = false;
    std::unique_ptr<TListSnapshot> FLists;
    void FillCombo(QComboBox* Box, bool WithNone, bool WithSelf);
    void SelectIndex(QComboBox* Box, int32_t Index);
};

// True on OK. Style is a copy in the style list being edited, at Index.
bool RunEditStyleDialog(TStyle& Style, int32_t Index, int32_t Flags);

} // namespace qv
