#pragma once
// The document list dialog: the open documents by their window captions, one
// to choose ("Activate Window", "View Side by Side With ...").
#include "foundation/BaseForm.h"

#include <cstdint>
#include <string>
#include <vector>

class QListWidget;

namespace qv {

class TDoc;

class TDocListForm : public TStdDlgForm {
    Q_OBJECT
public:
    // Lists the dispatcher's documents but Excluded, each caption shortened to the list.
    TDocListForm(QWidget* Owner, const std::string& Caption, TDoc* Excluded, int32_t HelpTopic);
    QListWidget* WndLstBx;
    std::vector<TDoc*> Docs;   // one per list item
    // The selected item's document; nullptr when none.
    TDoc* SelectedDoc() const;
};

// Runs the dialog: the chosen document on OK, nullptr on Cancel or with
// nothing to choose.
TDoc* ChooseDocumentFromList(const std::string& Caption, TDoc* Excluded, int32_t HelpTopic);
// A document's window caption as the frame shows it (the file name when it has no window).
std::string DocWindowCaptionOf(TDoc& Doc);

} // namespace qv
