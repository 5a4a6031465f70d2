/*
 * Lets the user pick a language from a list and reports the choice. LanguageListEntries builds the
 * ids with the recent languages first, the form turns them into items carrying the id and a mark
 * for the last recent one, and TLangItemDelegate reads those two values back when painting.
 * RunChooseLangDialog shows the form modally and writes the choice to the caller's variable only
 * when it is accepted.
 */
#include "proofing/ChooseLangForm.h"

#include "document/Formats.h"
#include "foundation/KeyboardLayouts.h"
#include "foundation/SharedControlsW.h"
#include "foundation/Units.h"

#include <QListWidget>
#include <QPainter>

#include <algorithm>

namespace qv {

void TLangItemDelegate::paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const {
    Painter->save();
    const bool Selected = (Option.state & QStyle::State_Selected) != 0;
    const QPalette& P = Option.palette;
    // Brush and pen are set before the call because DrawLangItem receives no colours of its own;
    // save and restore keep them from reaching the next item.
    Painter->setBrush(Selected ? P.highlight().color() : P.base().color());
    Painter->setPen(Selected ? P.highlightedText().color() : P.text().color());
    DrawLangItem(LangManager(), Index.data(Qt::UserRole).toInt(), *Painter, Index.data(Qt::UserRole + 1).toBool(),
                 Option.rect);
    Painter->restore();
}

std::vector<int32_t> LanguageListEntries(bool Neutral, int32_t Extra, int32_t& LastRecent) {
    const TLangManager& M = LangManager();
    std::vector<int32_t> Out(M.History.begin(), M.History.end());
    // An empty history gives -1, which matches no index, so no entry gets the line.
    LastRecent = int32_t(Out.size()) - 1;
    if (Neutral) Out.push_back(1024);
    // Recent languages are not left out here, so an id can appear twice in the list.
    for (const auto& Entry : M.Languages) Out.push_back(Entry.second);
    if (Extra != int32_t(UnsetInt32) && std::find(Out.begin(), Out.end(), Extra) == Out.end()) Out.push_back(Extra);
    return Out;
}

TChooseLangForm::TChooseLangForm(int32_t Language, uint8_t Options, QWidget* Owner)
    : TStdDlgForm(Owner, 260, 320), Chosen(Language), ChooseOptions(Options) {
    LangLstBx = new QListWidget(this);
    LangLstBx->setGeometry(ScaleToUIFont(8), ScaleToUIFont(8), ScaleToUIFont(244), ScaleToUIFont(272));
    LangLstBx->setItemDelegate(new TLangItemDelegate(LangLstBx));
    int32_t LastRecent = -1;
    const std::vector<int32_t> Entries = LanguageListEntries((Options & clOfferNeutral) != 0, Language, LastRecent);
    for (size_t I = 0; I < Entries.size(); ++I) {
        const AnsiString Name = LangManager().GetLanguageName(Entries[I]);
        auto* Item = new QListWidgetItem(QString::fromLatin1(Name.data(), qsizetype(Name.size())), LangLstBx);
        Item->setData(Qt::UserRole, Entries[I]);
        Item->setData(Qt::UserRole + 1, int32_t(I) == LastRecent);
        // The first occurrence (among the recent ones) is the one selected.
        if (Entries[I] == Language && LangLstBx->currentRow() < 0) LangLstBx->setCurrentItem(Item);
    }
    connect(LangLstBx, &QListWidget::itemDoubleClicked, this, [this] {
        // The null sender passes the button test in ButtonClick, so a double click stores the
        // choice just as the first button does, before the dialog ends.
        ButtonClick(nullptr);
        SetModalResult(mrOk);
    });
}

void TChooseLangForm::ButtonClick(QObject* Sender) {
    if (Sender && !IsDlgButton(Sender, 0)) return;
    QListWidgetItem* Item = LangLstBx->currentItem();
    // Without a current item the choice is unset and nothing enters the history.
    Chosen = Item ? Item->data(Qt::UserRole).toInt() : int32_t(UnsetInt32);
    if (Chosen != int32_t(UnsetInt32)) LangManager().AddToHistory(Chosen);
}

bool RunChooseLangDialog(int32_t& Language, uint8_t Options, const std::string& Caption, int32_t HelpTopic) {
    TChooseLangForm F(Language, Options);
    F.setWindowTitle(QString::fromStdString(Caption));
    F.SetHelpTopic(HelpTopic);
    if (F.ShowModal() != mrOk) return false;
    // ButtonClick has already put the language in the history, even when the choice is reported
    // here as unchanged.
    if (F.Chosen == Language && !(Options & clReportUnchanged)) return false;
    Language = F.Chosen;
    return true;
}

} // namespace qv
