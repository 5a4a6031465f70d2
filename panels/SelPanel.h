#pragma once
// The Selection pane: the fragments of the active document's multiple
// selection, or of its locked selection while there is one, each with its number
// and the start of its text. The locked fragments highlighted here are the ones
// "Exclude from locked selection" releases.
#include "document/Forward.h"
#include "platform/Types.h"

#include <QWidget>

#include <vector>

class QLabel;
class QListWidget;

namespace qv {

class TSelPanel : public QWidget {
    Q_OBJECT
public:
    explicit TSelPanel(QWidget* Owner = nullptr);

    QLabel* CaptionLbl;
    QListWidget* FragmentLstBx;
    std::vector<WideString> FragmentTexts;   // as last shown
    bool LaidOut = false;
    bool NoFragments = true;
    bool ShowsLocked = false;                // the rows are the locked fragments

    // The pane's refresh for a document (nil: none active).
    void Refresh(TDoc* Doc);
    // The locked ranges of the rows highlighted in the list (none unless the
    // locked selection is shown).
    std::vector<TField*> SelectedLockedFields(TDoc& Doc) const;
    void Layout(int Width, int Height);
};

// The one pane, once the side panel has made it; nil before.
TSelPanel* SelPanel();
void SetSelPanel(TSelPanel* Panel);
// Refreshes the pane, when there is one, for the document.
void RefreshSelectionPane(TDoc* Doc);

} // namespace qv
