#pragma once
// The Control Board's Reveal Formatting pane: the report of RevealReport.h in a
// hypertext box, its scope list, the compare-formatting steps, and the action,
// hint, cursor and hover preview behind every link of the report.
#include "document/Formats.h"
#include "platform/Types.h"

#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>

class QComboBox;
class QLabel;

namespace qv {

class TDoc;
class THyperBox;

class TRevealPanel : public QWidget {
public:
    explicit TRevealPanel(QWidget* Owner = nullptr);
    ~TRevealPanel() override;

    QLabel* TitleLbl;
    QComboBox* ScopeCmb;
    QLabel* CompareLbl;
    THyperBox* ReportBox;
    bool Ready = false;
    bool LayoutPending = false;

    void Arrange(int Width, int Height);
    void ApplyColors();
    void ScopeChange(int Item);
    // The "HYPERBOX" menu: 6590 "&Expand All", 6591 "&Collapse All".
    void MenuCommand(int32_t Id);

protected:
    void resizeEvent(QResizeEvent* Event) override;
};

TRevealPanel* RevealPanel();

// The pane's refresh routine (nothing while the document shows a hover preview).
void RefreshRevealPane(TDoc* Doc);

// What a click on a link of the report does (id, the "m" of "n:m", the key of
// a 7000/7001 link, Ctrl held). Runs with the format-without-selection option
// off; false when the link's objects are gone and nothing was done.
bool RunRevealLink(TDoc& Doc, int32_t Id, int32_t Sub, const std::string& Key, bool Ctrl);
// The hint of a link.
std::string RevealLinkHint(TDoc& Doc, int32_t Id, int32_t Sub);
// The hover preview of a link (-1: none under the mouse).
void RevealLinkHover(TDoc& Doc, int32_t Id, int32_t Sub);
// Command 17005: starts comparing formatting (state 1); a selection of one or
// two ranges is taken as the first fragment (state 2) or as both (state 3).
void StartCompareFormatting(TDoc& Doc);

// The program's own dialogs of the link actions: Font, Paragraph and Language
// (false when cancelled or not there).
bool RunRevealFontDialog(TCharFormat& Format);
bool RunRevealParagraphDialog(TParFormat& Format, int32_t Mode);
bool RunRevealLanguageDialog(int32_t& Language);

// Dialogs the link actions open; tests script them.
struct TRevealPaneHooks {
    std::function<bool(TCharFormat& Format)> FontDialog = RunRevealFontDialog;
    std::function<bool(TParFormat& Format, int32_t Mode)> ParagraphDialog = RunRevealParagraphDialog;
    std::function<bool(int32_t& Language)> LanguageDialog = RunRevealLanguageDialog;
};
TRevealPaneHooks& RevealPaneHooks();

void RegisterRevealPane();

} // namespace qv
