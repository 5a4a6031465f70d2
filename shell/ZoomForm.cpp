/*
 * Shows the current document's zoom and changes it at once through cmZoomCombo, whose value packs
 * a fit mode above a 16-bit percentage. A click or a typed percentage goes through ApplyChoice,
 * which runs the command and then calls ShowZoom to set the controls from the document again. The
 * constructor stores the packed zoom before the user can change it, and RunZoomDialog sends that
 * value back unless the dialog ends with mrOk.
 */
#include "shell/ZoomForm.h"

#include "commands/Command.h"
#include "commands/ToolbarSettings.h"
#include "document/Doc.h"
#include "document/ViewState.h"
#include "foundation/NumEditControlsW.h"
#include "foundation/Options.h"
#include "foundation/Units.h"
#include "shell/SmallOptionsForm.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

namespace qv {

namespace {

// The order is fixed: the first three captions pair with ZfPercents, and the index of each later
// one less 2 is its fit mode, so "&Page width" at 3 means mode 1 and "Tw&o pages" at 6 means mode
// 4.
constexpr std::array<const char*, 7> ZfCaptions = {"&200%", "&100%", "&75%", "&Page width", "&Text width",
                                                   "&Whole pages", "Tw&o pages"};
constexpr std::array<int32_t, 3> ZfPercents = {200, 100, 75};

void ZfRunZoom(int32_t Value) { CommandManager().ExecuteValuedCommand(cmZoomCombo, &Value); }

} // namespace

int32_t ZoomCommandValue(const TDoc& Doc) {
    // Fit mode 1 at an effective 120% gives 65536 + 120 = 65656; without a fit mode the value is
    // the plain percentage.
    if (Doc.FitMode != fmNone) return (int32_t(Doc.FitMode) << 16) | (Doc.EffectiveZoom & 0xFFFF);
    return Doc.Zoom & 0xFFFF;
}

TZoomForm::TZoomForm(QWidget* Owner) : TStdDlgForm(Owner, 276, 190) {
    setWindowTitle(QStringLiteral("Zoom"));
    SetHelpTopic(215100);
    auto* Group = new QGroupBox(QStringLiteral("Zoom to"), this);
    Group->setGeometry(ScaleToUIFont(8), ScaleToUIFont(6), ScaleToUIFont(260), ScaleToUIFont(120));
    for (size_t I = 0; I < Btns.size(); ++I) {
        auto* B = new QRadioButton(QString::fromUtf8(ZfCaptions[I]), Group);
        // The buttons show the document's state: none is chosen while a typed
        // percentage matches no button.
        B->setAutoExclusive(false);
        // Percentages fill the left column and fit modes the right: index 4 lands in column 1, row
        // 1, at 130, 44 before scaling.
        const int Column = I < 3 ? 0 : 1;
        const int Row = I < 3 ? int(I) : int(I) - 3;
        B->setGeometry(ScaleToUIFont(10 + Column * 120), ScaleToUIFont(20 + Row * 24), ScaleToUIFont(110), ScaleToUIFont(20));
        connect(B, &QRadioButton::clicked, this, [this, B] { ApplyChoice(B); });
        Btns[I] = B;
    }
    auto* Label = new QLabel(QStringLiteral("P&ercent:"), Group);
    Label->setGeometry(ScaleToUIFont(10), ScaleToUIFont(94), ScaleToUIFont(50), ScaleToUIFont(18));
    Edt = new TValEdit(Group);
    Edt->SetSepDigits(0);
    Edt->Min = MinZoomPercent;
    Edt->Max = MaxZoomPercent;
    Edt->SetTailString("%");
    Edt->setGeometry(ScaleToUIFont(62), ScaleToUIFont(92), ScaleToUIFont(60), ScaleToUIFont(21));
    Label->setBuddy(Edt);
    Edt->OnValChange = [this](TValEdit*) { ApplyChoice(Edt); };
    DefBtn = new QPushButton(QStringLiteral("&Default..."), this);
    DefBtn->setGeometry(ScaleToUIFont(8), ScaleToUIFont(160), ScaleToUIFont(80), ScaleToUIFont(22));
    connect(DefBtn, &QPushButton::clicked, this, [this] { DefBtnClick(); });

    if (TDoc* Doc = CurrentDoc()) {
        SavedValue = ZoomCommandValue(*Doc);
        // Outside view mode 0 the page-based fits are disabled; mode 2 loses the text width too,
        // which leaves only percentages.
        if (Doc->ViewMode != 0) {
            Btns[3]->setEnabled(false);
            Btns[5]->setEnabled(false);
            Btns[6]->setEnabled(false);
        }
        if (Doc->ViewMode == 2) Btns[4]->setEnabled(false);
    }
    ShowZoom();
}

void TZoomForm::ApplyChoice(QObject* Control) {
    // Ignores changes that ShowZoom itself makes to the controls, which would otherwise run the
    // command again from inside the update.
    if (FSetting) return;
    TDoc* Doc = CurrentDoc();
    if (!Doc) return;
    // A fit button keeps this percentage in the low bits and changes only the mode.
    int32_t Percent = Doc->EffectiveZoom;
    int32_t Fit = fmNone;
    if (Control == Edt) {
        if (!Edt->IsValid()) return;
        Percent = Edt->Value;
    } else {
        for (size_t I = 0; I < Btns.size(); ++I) {
            if (Control != Btns[I]) continue;
            if (I < ZfPercents.size()) Percent = ZfPercents[I];
            else Fit = int32_t(I) - 2;
        }
    }
    ZfRunZoom((Fit << 16) | (Percent & 0xFFFF));
    // With auto-exclusion off, a click leaves the earlier button checked and can uncheck the
    // clicked one; setting all seven from the document puts both right.
    ShowZoom();
}

void TZoomForm::ShowZoom() {
    TDoc* Doc = CurrentDoc();
    if (!Doc) return;
    FSetting = true;
    // The field being typed into keeps what the user types.
    if (!(Edt->hasFocus() && Edt->IsValid() && Edt->Value == Doc->EffectiveZoom)) Edt->SetValue(Doc->EffectiveZoom);
    for (size_t I = 0; I < Btns.size(); ++I) {
        // A percentage button needs fmNone as well, so a page-width fit that happens to come to
        // 100% checks only the page-width button.
        const bool Checked = I < ZfPercents.size() ? Doc->FitMode == fmNone && Doc->EffectiveZoom == ZfPercents[I]
                                                   : Doc->FitMode == int32_t(I) - 2;
        Btns[I]->setChecked(Checked);
    }
    FSetting = false;
}

void TZoomForm::DefBtnClick() {
    int32_t Value = Options.View.DefZoom;
    if (RunDefaultZoomDialog(Value)) Options.View.DefZoom = Value;
}

void TZoomForm::ButtonClick(QObject* Sender) {
    // An invalid percentage stops button 0: mrNone keeps the dialog open and the focus moves to
    // the field. Other buttons pass on to the base class, so the dialog can still be left.
    if (IsDlgButton(Sender, 0) && !Edt->IsValid()) {
        Edt->setFocus(Qt::OtherFocusReason);
        SetModalResult(mrNone);
        return;
    }
    TStdDlgForm::ButtonClick(Sender);
}

void RunZoomDialog() {
    if (!CurrentDoc()) return;
    TZoomForm Form;
    // SavedValue carries the fit mode too, so a document that was fitted to page width returns to
    // that fit and not just to its percentage.
    if (Form.ShowModal() != mrOk && CurrentDoc()) ZfRunZoom(Form.SavedValue);
}

} // namespace qv
