#pragma once
// The Control Board's Find/Replace pane: the find and replace boxes of the Find
// and Replace window in the side panel (one shared state), a background search
// of the current, the selected or all open documents while the user types, and
// the list of every hit with its context, grouped by document.
#include "document/Formats.h"
#include "platform/Types.h"

#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QToolButton;

namespace qv {

class TDoc;
class THyperBox;
class TMenu;

// The program's own answers of the pane's hooks: the dispatcher's open and
// selected documents, the active document, the Find and Replace window shown,
// the pane current on a shown board.
std::vector<TDoc*> OpenDocumentList();
std::vector<TDoc*> SelectedDocumentList();
TDoc* ActiveDocument();
bool FindReplaceWindowShown();
bool FindPaneOnShownBoard();
void ActivateDocument(TDoc& Doc);   // document/Services.h

// What the pane asks of the program; the timing tool and tests stand in for it.
struct TFindPaneHooks {
    std::function<std::vector<TDoc*>()> OpenDocs = OpenDocumentList;
    std::function<std::vector<TDoc*>()> SelectedDocs = SelectedDocumentList;
    std::function<TDoc*()> ActiveDoc = ActiveDocument;
    std::function<void(TDoc&)> Activate = ActivateDocument;
    // Whether the Find and Replace window is shown.
    std::function<bool()> WindowVisible = FindReplaceWindowShown;
    // Whether the pane is current on a shown board.
    std::function<bool()> PaneShown = FindPaneOnShownBoard;
};
TFindPaneHooks& FindPaneHooks();

inline constexpr const char* FindPaneUnavailableText =
    "This tool is unavailable because the \"Find/Replace\" dialog is diplaying.";

class TFindPanel : public QWidget {
public:
    explicit TFindPanel(QWidget* Owner = nullptr);
    ~TFindPanel() override;

    QLabel* SearchLbl;
    QComboBox* DocsCmb;
    QToolButton* OptionsBtn;
    QLabel* FindLbl;
    QComboBox* FindCmb;
    QToolButton* FindSymBtn;
    QToolButton* MoreBtn;
    QCheckBox* FindFmtChk;
    QLabel* ReplaceLbl;
    QComboBox* ReplaceCmb;
    QToolButton* ReplaceSymBtn;
    QCheckBox* ReplaceFmtChk;
    // The format bars of the find (0) and replace (1) side: font, paragraph,
    // style, language.
    std::array<std::array<QToolButton*, 4>, 2> FormatBtns{};
    QLabel* ResultsLbl;
    THyperBox* ResultsBox;
    QPushButton* SelectAllBtn;
    QPushButton* ReplaceAllBtn;

    bool Ready = false;
    int32_t DocSet = 0;                 // 0 current, 1 selected, 2 all documents
    bool PatternValid = false;
    bool ResultsFinal = false;
    bool SelectText = false;
    uint32_t LastChangeTick = 0;        // 0: no change pending
    QComboBox* PendingBox = nullptr;    // the box whose change waits for the idle step
    int32_t TopLine = 0;
    QSize LastBoxSize;

    std::vector<TDoc*> GetSearchDocs() const;
    // Compiles the find box; the message is empty when the pattern is valid.
    bool CheckPattern(std::string& Message);
    void Arrange(int Width, int Height);
    void ApplyColors();
    // The idle step re-sends a deferred box change.
    void ProcessPendingChange();
    void NoteChange(QComboBox* Box);
    void LinkClick(int32_t Id, int32_t Sub);
    std::string LinkHint(int32_t Id, int32_t Sub);
    void LinkHover(int32_t Id, int32_t Sub);
    void SelectAll();
    void ReplaceAll();
    void PopupOptions();
    // The format bars follow "More", the "Format" boxes and the formats (hints).
    void UpdateFormatBars();

protected:
    void resizeEvent(QResizeEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    std::unique_ptr<TMenu> FMenu;
};

TFindPanel* FindPanel();

// The refresh routine of the pane.
void RefreshFindPane();
// Whether the pane is current on a shown board.
bool FindPaneShown();
// What the painter asks: whether the document's hits are to be highlighted (the
// pane shown with a valid pattern, the window hidden, the document searched).
bool FindPaneHighlights(const TDoc& Doc);
// One idle step: the pending change, the refresh after a pause and one search slice.
void RunFindPaneIdleStep();
// The results text of the searched documents (Docs in the open-document order
// Index gives); Listable tells whether some document has 1 to 32767 hits.
WideString BuildFindResultsText(const std::vector<TDoc*>& Docs, bool SeveralDocs, bool ReplaceMode,
                                const std::function<int32_t(TDoc*)>& Index, bool& Listable);
// The caption suffix of a running search at that time.
const char16_t* FindPaneAnimation(uint32_t Now);
// Digit grouping of a count ("40,000").
WideString GroupDigits(int64_t N);

// The format buttons of the search (the window's and the pane's): the font
// dialog, the paragraph dialog and the language chooser edit the format a search
// looks for (the find side) or gives to what it replaces (the replace side).
// Nothing in a document changes; a new find format voids the Find pane's hits in
// every document, and the window's hints follow.
// The dialogs the commands open; tests script them. Unset, the program's own run.
struct TFindFormatDialogs {
    // The font dialog with its options (every slot may stay unset; the find side
    // also offers the highlight "(Any)").
    std::function<bool(TCharFormat& Format, uint32_t Options, int32_t HelpTopic)> Font;
    // The paragraph dialog with every attribute allowed to stay unset.
    std::function<bool(TParFormat& Format, int32_t HelpTopic)> Paragraph;
    // The language chooser ("Language"): true when another language was chosen.
    std::function<bool(int32_t& Language, int32_t HelpTopic)> Language;
};
TFindFormatDialogs& FindFormatDialogs();

// Commands 12001/12002 (font), 9001/9002 (paragraph) and 12441/12442 (language):
// the odd id edits the find format, the even one the replace format. True when
// the format changed.
bool RunFindFormatCommand(int32_t Id);

void RegisterFindPane();

} // namespace qv
