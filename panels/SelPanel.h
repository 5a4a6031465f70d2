#pragma once
// The Selection pane: the fragments of the active document's multiple
// selection, or of its locked selection while there is one, each with its number
// and the start of its text. The locked fragments highlighted here are the ones
// "Exclude from locked selection" releases.
#include "document/Forward.h"
#include "platform/Types.h"

#include <QWidget>

#include <functional>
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
    // The row's fragment previewed in the document (hover preview); a row that is
    // none ends the preview.
    void PreviewRow(int Row);
    // Whether the mouse over the list may preview now.
    bool HoverPreviewAllowed() const;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
};

// The longest row text: a fragment's text is taken up to here.
constexpr int32_t SelRowTextLimit = 100;
// A fragment's row text: its text from its start, at most SelRowTextLimit
// characters and never past the end of its first paragraph, trimmed of spaces.
WideString SelectionRowText(TDoc& Doc, const TDocRange& Range);
// Text that does not fit Width (as Measure gives widths) loses characters from its
// end until it fits followed by "...", which is then appended.
WideString FitRowTextWithEllipsis(const WideString& Text, int Width, const std::function<int(const WideString&)>& Measure);
// The range the hover preview of a row shows: from the locked selection when it has
// fragments, else from the selection kept by a running preview, else from the
// selection; false for a row that is none.
bool SelectionRowRange(TDoc& Doc, int Row, TDocRange& Range);

// The one pane, once the side panel has made it; nil before.
TSelPanel* SelPanel();
void SetSelPanel(TSelPanel* Panel);
// Refreshes the pane, when there is one, for the document.
void RefreshSelectionPane(TDoc* Doc);

} // namespace qv
