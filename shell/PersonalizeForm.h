#pragma once
// The Quick Personalization wizard: ten pages of interface settings (toolbar
// style and buttons, Document Bar, toolbar autohide, Control Board, interface
// background colour, rulers, colour scheme, typewriter sounds, backup files).
// Every choice takes effect at once behind the wizard; the element a page is
// about blinks with a red frame and the sounds page types a sample text.
// Cancel puts every setting back.
#include "foundation/BaseForm.h"
#include "foundation/Colors.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QCheckBox;
class QLabel;
class QListWidget;
class QPainter;
class QPushButton;
class QRadioButton;
class QTimer;

namespace qv {

class TDoc;

// The steps: title and help topic of "More Info..." (0: no button).
struct TPersonalizeStep {
    const char* Title;
    int32_t HelpTopic;
};
extern const std::array<TPersonalizeStep, 10> PersonalizeSteps;
// The sample text of the typing demonstration (123 characters).
extern const char* const PersonalizeSampleText;
// The colour boxes, first row then second row.
extern const std::array<uint32_t, 14> PersonalizeBoxColors;

class TPersonalizeForm : public TFormEx {
public:
    explicit TPersonalizeForm(bool AFirstRun, QWidget* Owner = nullptr);
    ~TPersonalizeForm() override;

    bool FirstRun;
    std::vector<int> StepList;   // the steps shown, in order
    int Position = 0;            // index into StepList
    std::vector<TDoc*> DemoDocs;
    int CharIndex = 0;
    uint32_t LastTick = 0;
    int HoveredBox = -1;
    bool CancelConfirmed = false;
    // The clock (milliseconds) and the random delays of the demonstrations.
    std::function<uint32_t()> Clock;
    std::function<int(int Below)> Random;

    QWidget* PaintBoxL;
    QWidget* PaintBoxT;
    std::array<QWidget*, 10> Panels{};
    QRadioButton *ToolBandsRdBtn, *ClassicRdBtn;
    QRadioButton *SmallRdBtn, *NormalRdBtn, *LargeRdBtn, *CompactRdBtn, *UncondensedRdBtn;
    QCheckBox* ShowDocBarChkBx;
    QWidget* DocBarPosGrp;
    QRadioButton *DocBarTopRdBtn, *DocBarLeftRdBtn, *DocBarRightRdBtn, *DocBarBottomRdBtn, *DocBarEmbeddedRdBtn;
    QCheckBox* HideSingleDocBarChkBx;
    QCheckBox* AutohideChkBx;
    QCheckBox* ShowCBChkBx;
    QWidget* CBPosGrp;
    QRadioButton *CBLeftRdBtn, *CBRightRdBtn, *CBBothRdBtn;
    std::array<QWidget*, 14> ColorBoxes{};
    QCheckBox* RulersChkBx;
    QListWidget* SchemeLstBx;
    std::vector<TColorScheme> Schemes;
    QCheckBox* SoundsChkBx;
    QCheckBox* BackupChkBx;
    QPushButton* BackupCustomizeBtn;
    QPushButton *MoreInfoBtn, *BackBtn, *NextBtn, *CancelBtn;
    QTimer* Timer;

    int CurrentStep() const { return StepList.empty() ? 0 : StepList[size_t(Position)]; }
    void ShowStep();
    void ControlChange(QObject* Sender);
    void ColorBoxClick(int Index);
    void TimerTick();
    void StopDemonstrations();
    void PaintBoxLPaint(QPainter& Painter);
    void PaintBoxTPaint(QPainter& Painter);
    void PaintColorBox(QPainter& Painter, int Index);
    void FormCloseQuery(QObject* Sender, bool& CanClose) override;

private:
    bool FShowing = false;
    void BuildPanels();
    void LayoutColorBoxes();
    void GoTo(int NewPosition);
    void OpenDemoDocs(int Step);
    void CancelClick();
};

// Tests put their own run of the wizard here (the form as made; the answer is
// the modal result).
extern std::function<int(TPersonalizeForm&)> PersonalizeScript;
// True while the wizard runs.
bool PersonalizationRunning();

// Runs the wizard modally; FirstRun from the offer at the first start.
void RunQuickPersonalization(bool FirstRun);
// The first start's offer of the wizard (after start-up finished).
void OfferQuickPersonalization();
// Start-up: commands 620 and 642 and what the hot-key dialogs ask of the main window.
void InstallPersonalization();

} // namespace qv
