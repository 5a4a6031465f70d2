#pragma once
// The class of the Symbols & Characters window (its entry points are in
// panels/InsertSymbolForm.h).
#include "foundation/BaseForm.h"
#include "panels/CharMap.h"
#include "panels/InsertSymbolForm.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QToolButton>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qv {

// No signals or slots of its own: its handlers are connected to lambdas.
class TInsertSymbolForm : public TFloatingNonModalForm, public TCharMapOwner {
public:
    explicit TInsertSymbolForm(QWidget* Owner = nullptr);
    ~TInsertSymbolForm() override;

    QTabWidget* PageCtrl;
    QWidget* CharMapPage;
    QWidget* SpecialPage;
    QLabel* FontLbl;
    QComboBox* FontCmbBx;
    QLabel* SubsetLbl;
    QComboBox* SubsetCmbBx;
    TCharMap* CharMap;
    QLabel* FavLbl;
    TCharMap* FavCharMap;
    QToolButton* AddToFavBtn;
    QToolButton* DelFavBtn;
    QLabel* CodeLbl;
    QLineEdit* CodeEdt;
    QRadioButton* DecRadBtn;
    QRadioButton* HexRadBtn;
    QLabel* HotKeyLbl;
    QLineEdit* HotKeyEdt;
    QPushButton* HotKeyBtn;
    QListWidget* SpecSymbLstBx;
    QPushButton* ClipBtn;
    QPushButton* CopyBtn;
    QPushButton* InsertBtn;
    QPushButton* CloseBtn;
    std::unique_ptr<TSymbolLargePreviewForm> LargePreview;

    int ChoosingMode = 0;   // 0 normal, 1 pick a symbol, 2 pick from a fixed font
    bool Chosen = false;
    bool Updating = true;

    void SelectFontAndChar(const std::string& Font, uint32_t Code);
    void ReloadFonts();
    void FontChanged();
    void SubsetChanged();
    void CodeEdited();
    void NotationClicked();
    void InsertClick();
    void AddToFavClick();
    void DelFavClick();
    void HotKeyClick();
    // Add to Clip Library (true) or Send to Clipboard (false).
    void ExportSymbol(bool ToClipLibrary);
    void UpdateFontControls();
    // The symbol the hot-key display is about; false when there is none.
    bool CurrentSymbol(uint32_t& Code, std::string& Font) const;
    // The favourites as stored: lines of font name, TAB, decimal code.
    std::vector<std::string> FavoriteLines() const;
    // The code field as a number; false when it is not one.
    bool ParseCode(uint32_t& Code) const;

    // TCharMapOwner
    bool HexCodes() const override;
    TCharMap* ActiveGrid() const override { return FActiveGrid; }
    void SetActiveGrid(TCharMap* Grid) override;
    void SetCodeText(const std::string& Text) override;
    void FillSubsets(const std::vector<std::string>& Names) override;
    void SelectSubset(const std::string& Name) override;
    void UpdateHotKeyDisplay() override;
    void RepaintGrids() override;
    TSymbolLargePreviewForm* Magnifier() override { return LargePreview.get(); }

    // The choosing mode's run (PickSymbol).
    uint32_t Pick(std::string& FontName, uint32_t Char, const std::vector<uint32_t>* RestrictTo, int Mode);

protected:
    void moveEvent(QMoveEvent* Event) override;
    void hideEvent(QHideEvent* Event) override;

private:
    TCharMap* FActiveGrid = nullptr;
    void FillFontCombo();
    void RunSpecialRow(TDoc& Doc, int Row);
    // Checks the code field against the grid as Insert does; false (after the
    // message) when nothing is to be inserted. Grid and Code are what to insert.
    bool ValidateCode(TCharMap*& Grid, uint32_t& Code);
    void ShiftForChoosing(int Delta, int GridDelta);
};

} // namespace qv
