#pragma once
// The Bullets and Numbering dialog: one list definition edited level by level
// (bullet or number, font, picture bullet, positions, level text, what follows
// the number), with the List Gallery and the style-controlled list formats in
// its lower half, where the gallery is also edited. The rules live in
// ListFormLogic.h; this file shows them. Also here: the level-text box and the
// Bullet Picture Size dialog.
#include "foundation/BaseForm.h"
#include "panels/ListFormLogic.h"
#include "panels/ListPreview.h"

#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <string>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTabBar;
class QToolButton;

namespace qv {

class TDoc;
struct TPreviewItem;
struct TPreviewProvider;
class TValEdit;
class TUpDownEdit;

// The level text: one item per UTF-16 character, placeholders (codes below 32)
// shown as the numbers of their levels on their levels' colours, with its own caret.
class TLevelTextEdit : public QWidget {
    Q_OBJECT
public:
    explicit TLevelTextEdit(QWidget* Parent);
    std::function<WideString(char16_t Placeholder)> PlaceholderText;
    std::function<TColor(char16_t Placeholder)> PlaceholderColor;
    std::function<void()> OnChange;

    const WideString& Items() const { return FItems; }
    int32_t Caret() const { return FCaret; }
    void SetItems(const WideString& Items, int32_t Caret);
    void SetCaret(int32_t Caret);
    // Clipboard text inserted at the caret up to a control character or 255 items.
    void Paste();

protected:
    void paintEvent(QPaintEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void focusInEvent(QFocusEvent* Event) override;
    void focusOutEvent(QFocusEvent* Event) override;

private:
    WideString FItems;
    int32_t FCaret = 0;
    int32_t FFirstVisible = 0;
    QString ItemText(char16_t C) const;
    int ItemWidth(char16_t C) const;
    void Changed();
    void KeepCaretVisible();
};

// A box whose picture is drawn by DrawListPreview through Paint.
class TListPreviewBox : public QWidget {
    Q_OBJECT
public:
    explicit TListPreviewBox(QWidget* Parent);
    std::function<void(TServiceBitmap& Bitmap, const TRect& Rect)> Paint;
    bool Framed = true;

protected:
    void paintEvent(QPaintEvent* Event) override;
};

class TListForm : public TStdDlgForm {
    Q_OBJECT
public:
    TListForm(TDoc& Doc, TAutoList* List, int32_t Level, const std::string& Caption, uint8_t Flags,
              const TGenerateListPreviewOptions* Options, QWidget* Owner = nullptr);
    ~TListForm() override;

    TListFormModel Model;

    QTabBar* TabCtrl1;
    QLabel* NoListLbl;
    QWidget* LevelPanel;
    QListWidget* LevelLstBx;
    QRadioButton* BulletedRBtn;
    QRadioButton* NumberedRBtn;
    QWidget* BulPanel;
    TListPreviewBox* BulPntBx;
    QPushButton *BulSymbolBtn, *BulPicBtn, *BulFntBtn, *BulPicSizeBtn;
    QComboBox* BulFollowCmbBx;
    TUpDownEdit* BulPosEdt;
    TUpDownEdit* BulTextEdt;
    QWidget* NumPanel;
    QComboBox* NumStyleCmbBx;
    TUpDownEdit* StartEdt;
    QLabel* TextLbl;
    TLevelTextEdit* LevelTextEdt;
    QLabel* PrevLvlNumLbl;
    QComboBox* PrevLvlNumCmbBx;
    QPushButton* NumFntBtn;
    QComboBox* NumFollowCmbBx;
    QLabel* NumFollowLbl;
    QCheckBox* RestartChkBx;
    QCheckBox* LegalChkBx;
    QComboBox* NumAlignCmbBx;
    TUpDownEdit* NumPosEdt;
    TUpDownEdit* ParTextEdt;
    TListPreviewBox* PreviewPntBx;
    QLabel* StyleNoteLbl;
    QLabel* ApplyToLbl;
    QComboBox* ApplyToCmbBx;
    // The lower half.
    QTabBar* TabCtrl2 = nullptr;
    QListWidget* LstBx = nullptr;
    std::map<int32_t, QToolButton*> CommandButtons;
    QPushButton* CancelButton() const;

    uint8_t Flags() const { return FFlags; }
    int32_t ApplyTo() const;
    // The list handed back on OK (see RunListFormatDialog).
    TAutoList* TakeResult(TAutoList* Given);

    void RefreshControls();
    void ControlChange(QObject* Sender);
    void TabCtrl1Change(int Index);
    bool BulSymbolBtnClick();
    bool BulPicBtnClick();
    void FntBtnClick();
    void BulPicSizeBtnClick();
    void ButtonClick(QObject* Sender) override;
    // The first invalid visible level box is reported: false.
    bool ValidateLevelBoxes();

    // The lower half: the gallery command of an id, when it is enabled.
    bool GalleryCommandEnabled(int32_t Id);
    void RunGalleryCommand(int32_t Id);
    void LstBxClick();
    void RebuildGalleryList();
    int32_t GalleryOffset() const;
    TAutoList* ItemList(int32_t Item) const;
    void MarkGalleryChanged();
    // FullSize: the full-size preview of the item (no metrics kept).
    void PaintGalleryItem(int32_t Item, TServiceBitmap& Bitmap, const TRect& Rect, bool FullSize = false);
    // The full-size previews of the preview box (Gallery false) and of the
    // gallery items whose previews are truncated.
    bool PreviewHitTest(bool Gallery, const TPoint& Mouse, TPoint& ButtonPos, TPreviewItem& Item, TPoint& Anchor);
    void PaintFullPreview(TServiceBitmap& Bitmap, const TPreviewItem& Item);
    // The style names of a previewed list (the edited style and those that use it).
    void CollectStyleNames(const TAutoList* List, TGenerateListPreviewOptions& Options);

private:
    TDoc& FDoc;
    uint8_t FFlags;
    TGenerateListPreviewOptions FOptions;
    bool FGuard = true;   // false while the controls are refreshed
    bool FSkipRebuild = false;
    bool FRebuildingGallery = false;
    // The user highlighted a gallery item after the last load: OK loads it.
    bool FGalleryPick = false;
    std::vector<TAutoList*> FStyleLists;   // the style-controlled list formats
    TApplyToChoices FApplyTo;
    std::vector<TListPreviewMetrics> FMetrics;
    std::vector<std::unique_ptr<TPreviewProvider>> FProviders;
    void RegisterPreviewProviders();

    void BuildUpper();
    void BuildLower();
    TUpDownEdit* LengthBox(QWidget* Parent);
    void FillNumberStyles();
    void ShowNote(const std::string& Text);
    void LevelTextChanged();
    void PrevLvlNumChosen(int Index);
    void InsertIntoGallery(const TAutoList& List);
    bool RunNested(TAutoList& List, const char* Caption, uint8_t Flags);
};

// Runs the dialog (see the flags in ListFormLogic.h). List: in nil, MixedListValue()
// or a list; out the result, whose ownership passes to the caller when it is a
// new working list (Owned is set then). Level in/out. True on OK.
bool RunListFormatDialog(TAutoList*& List, int32_t& Level, TDoc& Doc, const std::string& Caption, uint8_t* ApplyTo,
                         const TGenerateListPreviewOptions* Options, uint8_t Flags,
                         std::unique_ptr<TAutoList>* Owned = nullptr);

// "&Symbol..." and "&Picture..." on a level; true when the level changed.
bool ChooseBulletSymbol(TListLevel& Level);
bool ChoosePictureBullet(TListLevel& Level, TDoc& Doc);
// "Choose bullet symbol" and "Choose bullet picture" on the selection: Choose
// changes a copy of the selection's list at the first selected paragraph's
// level; when every paragraph of the list at that level is selected the list
// takes the copy's format, otherwise the copy becomes a new list of the
// selection (one edit either way). False when nothing was chosen.
bool ChooseBulletForSelection(TDoc& Doc, const std::function<bool(TListLevel& Level)>& Choose);

// The Bullet Picture Size dialog for a level; true on OK with its size slot changed.
bool RunBulletPictureSizeDialog(TAutoList& List, int32_t Level, TDoc& Doc, const TGenerateListPreviewOptions* Options,
                                uint32_t DrawFlags);
// The size the dialog proposes for a variable-size picture, in whole points.
int32_t ProposedBulletPictureSize(int32_t PictureHeightTwips);

// Start-up: the list format dialog behind the list commands and the style dialog.
void InstallListFormatDialog();

} // namespace qv
