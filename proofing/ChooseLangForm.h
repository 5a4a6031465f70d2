#pragma once
// The language chooser ("Language" and its other captions): the recently used
// languages, optionally the neutral entry, then every language the program
// knows, each drawn with its dictionary mark. Also the delegate that draws
// language entries for the other language lists.
#include "foundation/BaseForm.h"

#include <QStyledItemDelegate>

#include <cstdint>
#include <string>
#include <vector>

class QListWidget;

namespace qv {

// Option flags of the chooser.
constexpr uint8_t clOfferNeutral = 1;      // the neutral entry (1024) is offered
constexpr uint8_t clReportUnchanged = 2;   // a choice equal to the starting language counts

// Draws a list entry whose data (Qt::UserRole) is a language id as the program
// draws language entries; an entry with Qt::UserRole + 1 set carries the line
// under the recently used languages.
class TLangItemDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;
};

// The entries of a language list: the recent languages, the neutral entry when
// asked, all languages, and Extra appended when it is set and absent. The index
// of the last recent language is returned in LastRecent (-1 none).
std::vector<int32_t> LanguageListEntries(bool Neutral, int32_t Extra, int32_t& LastRecent);

class TChooseLangForm : public TStdDlgForm {
    Q_OBJECT
public:
    TChooseLangForm(int32_t Language, uint8_t Options, QWidget* Owner = nullptr);
    QListWidget* LangLstBx;
    int32_t Chosen;
    uint8_t ChooseOptions;
    void ButtonClick(QObject* Sender) override;
};

// Runs the chooser; true when it ended with OK and the choice differs from the
// starting language or clReportUnchanged is set (Language then holds it).
bool RunChooseLangDialog(int32_t& Language, uint8_t Options, const std::string& Caption, int32_t HelpTopic);

} // namespace qv
