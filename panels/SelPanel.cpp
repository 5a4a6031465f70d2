#include "panels/SelPanel.h"

#include "commands/Command.h"
#include "document/Doc.h"
#include "document/Fields.h"
#include "foundation/ControlsW.h"
#include "foundation/Units.h"
#include "panels/ControlBoard.h"

#include <QLabel>
#include <QListWidget>

#include <algorithm>

namespace qv {

namespace {

TSelPanel*& ThePanel() {
    static TSelPanel* Panel = nullptr;
    return Panel;
}

constexpr int32_t MaxRowText = 100;

// The fragment's text from its start, never past its first paragraph.
WideString RowText(TDoc& Doc, const TDocRange& Range) {
    TDocRange R = Range;
    if (R.End.Par != R.Start.Par) {
        R.End.Par = R.Start.Par;
        R.End.Offset = Doc.ParLength(R.Start.Par);
    }
    R.End.Offset = std::min(R.End.Offset, R.Start.Offset + MaxRowText);
    WideString Text = Doc.GetRangeTextW(R, 0);
    if (Text.size() > size_t(MaxRowText)) Text.resize(size_t(MaxRowText));
    size_t A = 0, B = Text.size();
    while (A < B && Text[A] <= u' ') ++A;
    while (B > A && Text[B - 1] <= u' ') --B;
    return Text.substr(A, B - A);
}

} // namespace

TSelPanel::TSelPanel(QWidget* Owner) : QWidget(Owner) {
    CaptionLbl = new QLabel(this);
    FragmentLstBx = new QListWidget(this);
    FragmentLstBx->hide();
    CaptionLbl->setText(QStringLiteral("<No selected fragments>"));
    // A double click puts the caret at the start of the row's fragment; a locked
    // selection stays as it is.
    connect(FragmentLstBx, &QListWidget::itemDoubleClicked, this, [this] {
        TDoc* Doc = CurrentDoc();
        const int Row = FragmentLstBx->currentRow();
        if (!Doc || Row < 0 || NoFragments) return;
        TDocPos Start;
        if (ShowsLocked) {
            if (Doc->EditedHeaderFooter && CommandManager().IsEnabled(7200)) CommandManager().ExecuteCommand(7200);
            Doc->RebuildFieldIndex();
            if (size_t(Row) >= Doc->LockedRanges.size()) return;
            Start = Doc->LockedRanges[size_t(Row)]->Range.Start;
        } else {
            if (!Doc->HasSelection() || Row >= Doc->Selection->RangeCount()) return;
            Start = Doc->Selection->GetRange(Row)->Start;
        }
        Doc->MoveCaretTo(Start.Par, Start.Offset, ShowsLocked ? 4 : 0, 0);
        Doc->ScrollCaretIntoView(1);
        if (const auto& Focus = ControlBoardHost().FocusDocument) Focus();
    });
}

void TSelPanel::Layout(int Width, int Height) {
    const int M = ScaleToUIFont(2), Row = ScaleToUIFont(20);
    CaptionLbl->setGeometry(M, 0, std::max(0, Width - 2 * M), Row);
    FragmentLstBx->setGeometry(M, Row, std::max(0, Width - 2 * M), std::max(0, Height - Row - M));
}

void TSelPanel::Refresh(TDoc* Doc) {
    LaidOut = true;
    std::vector<TDocRange> Ranges;
    if (Doc) {
        Doc->RebuildFieldIndex();
        ShowsLocked = !Doc->LockedRanges.empty();
        if (ShowsLocked)
            for (TField* F : Doc->LockedRanges) Ranges.push_back(F->Range);
        else if (Doc->HasSelection())
            for (int32_t I = 0; I < Doc->Selection->RangeCount(); ++I) Ranges.push_back(*Doc->Selection->GetRange(I));
    }
    QFont Font = CaptionLbl->font();
    if (Ranges.empty()) {
        NoFragments = true;
        ShowsLocked = false;
        Font.setBold(false);
        CaptionLbl->setFont(Font);
        CaptionLbl->setText(QStringLiteral("<No selected fragments>"));
        CaptionLbl->setEnabled(false);
        FragmentTexts.clear();
        FragmentLstBx->clear();
        FragmentLstBx->hide();
        return;
    }
    NoFragments = false;
    Font.setBold(true);
    CaptionLbl->setFont(Font);
    CaptionLbl->setEnabled(true);
    CaptionLbl->setText((ShowsLocked ? QStringLiteral("Locked fragments (%1):") : QStringLiteral("Selected fragments (%1):"))
                            .arg(int(Ranges.size())));
    FragmentLstBx->setSelectionMode(ShowsLocked ? QAbstractItemView::ExtendedSelection
                                                : QAbstractItemView::SingleSelection);
    std::vector<WideString> Texts;
    for (const TDocRange& R : Ranges) Texts.push_back(RowText(*Doc, R));
    if (Texts != FragmentTexts || FragmentLstBx->count() != int(Texts.size())) {
        FragmentTexts = Texts;
        FragmentLstBx->clear();
        for (size_t I = 0; I < Texts.size(); ++I)
            FragmentLstBx->addItem(QString::number(I + 1) + QStringLiteral(". ") + WideToQString(Texts[I]));
    }
    FragmentLstBx->show();
}

std::vector<TField*> TSelPanel::SelectedLockedFields(TDoc& Doc) const {
    std::vector<TField*> Out;
    if (!ShowsLocked || NoFragments) return Out;
    Doc.RebuildFieldIndex();
    for (int I = 0; I < FragmentLstBx->count(); ++I)
        if (FragmentLstBx->item(I)->isSelected() && size_t(I) < Doc.LockedRanges.size())
            Out.push_back(Doc.LockedRanges[size_t(I)]);
    return Out;
}

TSelPanel* SelPanel() { return ThePanel(); }
void SetSelPanel(TSelPanel* Panel) { ThePanel() = Panel; }

void RefreshSelectionPane(TDoc* Doc) {
    if (TSelPanel* P = SelPanel()) P->Refresh(Doc);
}

} // namespace qv
