#pragma once
// "Options": the user's options on six pages (General, View, Edit, Load/Save,
// Colors, Spellcheck). The dialog edits a copy of the options and copies it back
// on OK; a colour scheme is shown on the running program at once and taken back
// on Cancel. It also writes the options to an INI file and restarts the program
// with the options of such a file.
#include "foundation/BaseForm.h"
#include "foundation/Colors.h"
#include "foundation/Options.h"

#include <array>
#include <functional>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;

namespace qv {

class TValEdit;
class TColorPalComboBox;

// The 17 built-in colour schemes: names and colour texts.
struct TBuiltinColorScheme {
    const char* Name;
    const char* Colors;
};
extern const std::array<TBuiltinColorScheme, 17> BuiltinColorSchemes;
// The built-in schemes, then the user's own, as the scheme lists show them.
std::vector<TColorScheme> AllColorSchemes();
// The colour slots in the order of the "&Items:" list.
extern const std::array<int, ColorRoleCount> ColorItemOrder;
// True while the Options dialog is open.
extern bool OptionsDialogShowing;
// Set when the font or size boxes of the command bars must be built again.
extern bool CommandBarFontBoxesStale;

// A check box that shows one bit of an options word (Word: which word).
struct TOptionBitBox {
    QCheckBox* Box;
    int Word;
    uint32_t Bit;
    bool Inverted;   // checked while the bit is clear
};

class TOptionsEditorForm : public TStdDlgForm {
    Q_OBJECT
public:
    explicit TOptionsEditorForm(QWidget* Owner = nullptr);

    TOptions Opt;                          // the copy every control edits
    std::vector<std::string> FavoriteFonts;
    TColorScheme EditedScheme;
    std::vector<TColorScheme> Schemes;     // 17 built-ins, then the user's
    std::string CustomSchemeName;
    bool ControlsReady = false;
    bool FavoritesChanged = false;
    bool SchemeApplied = false;
    std::vector<TOptionBitBox> BitBoxes;

    QTabWidget* PageControl;
    // General
    QCheckBox *NewDocAtStartUpChkBx, *ShowTemplChkBx, *ContNumChkBx, *FullPathsChkBx, *FavFntChkBx, *UpdateFldsChkBx;
    TValEdit* HistEdt;
    QComboBox* MeasSysCmbBx;
    QLineEdit* UserNameEdt;
    QPushButton *FavFnt, *FntSizesBtn, *OptMsgsBtn, *FormatsBtn, *AddrBooksBtn;
    // View
    std::array<QCheckBox*, 7> ViewSymbChkBxs{};
    QCheckBox* ViewAllSymbChkBx;
    std::array<QCheckBox*, 8> FSChkBxs{};
    QComboBox* FieldShadingCmbBx;
    QCheckBox *PicPlchldChkBx, *CentDraftChkBx, *HideDocBarChkBx;
    // Edit
    QCheckBox *DragDropChkBx, *GrpUndoChkBx, *UndoAfterSaveChkBx, *FindWordAtCursorChkBx, *SelWholeWordsChkBx,
        *SmartCutChkBx, *DiscreteScrollChkBx, *FrmtWithoutSelChkBx, *URLsAsWordsChkBx, *TabLstLvlChkBx,
        *ClprdHstrChkBx, *CtrlClkHLinkChkBx, *SelInstancesChkBx, *FastNavChkBx, *HLinkULineChkBx;
    TColorPalComboBox* HLinkColCmbBx;
    QPushButton* CaretOptBtn;
    // Load/Save
    QCheckBox *CompactRTFChkBx, *FileNameFromDocChkBx, *OfferDocPropChkBx, *SaveCaretPosChkBx, *ReloadDocsChkBx,
        *UseDocFldrChkBx, *HLinkChkBx, *LoadImgChkBx, *SafeguardChkBx;
    TValEdit* SafeguardIntEdt;
    QLineEdit* DocFldrEdt;
    QPushButton *BrowseFldrBtn, *BackupFilesBtn, *TxtSettingsBtn;
    // Colors
    QComboBox* ColSchemeCmbBx;
    QPushButton *SaveColSchemeBtn, *DelColSchemeBtn;
    QListWidget* ColItemLstBx;
    TColorPalComboBox* ColCmbBx;
    // Spellcheck
    QCheckBox *SplChkAsYouTypeChkBx, *UlineSpellMistChkBx, *CapWordsChkBx, *AllCapsWordsChkBx, *WordsWithNumsChkBx,
        *MixedCaseChkBx, *URLsChkBx, *DbldWordsChkBx;
    QPushButton* SpellcheckersBtn;
    QPushButton *SaveToFileBtn, *LoadFromFileBtn;

    // Where "Save to File..." and "Load from File..." ask for a file, and where
    // "B&rowse..." asks for a folder (tests put their own).
    std::function<bool(std::string& FileName)> ChooseSaveFile, ChooseLoadFile;
    std::function<bool(const std::string& Title, std::string& Folder)> BrowseFolder;

    void ShowOptions();
    void ControlChange(QObject* Sender);
    void SelectScheme(int Index);
    void SaveSchemeAs();
    void DeleteScheme();
    void ApplySchemeLive();
    void ColorItemChanged();
    void SaveToFileClick();
    void LoadFromFileClick();
    void BrowseFolderClick();
    void FavoriteFontsClick();
    // The copy with the dialog's favourites and schemes, as OK or a file takes it.
    TOptions ResultOptions() const;
    void ButtonClick(QObject* Sender) override;

private:
    void BuildGeneral();
    void BuildView();
    void BuildEdit();
    void BuildLoadSave();
    void BuildColors();
    void BuildSpellcheck();
    void PaintColorItems();
    QCheckBox* Box(QWidget* Page, const char* Caption, int X, int Y, int W = 190);
    QObject* FChanging = nullptr;   // the control whose change is being taken
};

// Runs the dialog at the page (0-5; -1 the page shown last) and carries out OK
// or Cancel.
void RunOptionsDialog(int32_t Page);

} // namespace qv
