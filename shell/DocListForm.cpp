/*
 * Lets the user pick one open document from a modal list. The constructor copies the dispatcher's
 * documents, less an excluded one, into Docs and adds one row for each in the same order, so a row
 * number is also an index into Docs. Captions are collected before any row is added, because the
 * widest one decides the list's width and each is then shortened to it. The pointers in Docs are
 * not owned and may go stale while the dialog is up, so the chosen one is checked against the
 * dispatcher before it is returned.
 */
#include "shell/DocListForm.h"

#include "document/Doc.h"
#include "foundation/Files.h"
#include "foundation/Units.h"
#include "layout/DocForm.h"
#include "shell/DocDisp.h"
#include "shell/MainForm.h"

#include <QApplication>
#include <QFontMetrics>
#include <QListWidget>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>

namespace qv {

// The title comes from the widget around the document's window, not from the window itself. A
// missing parent or an empty title falls back to the file name.
std::string DocWindowCaptionOf(TDoc& Doc) {
    if (Doc.Window && Doc.Window->parentWidget() && !Doc.Window->parentWidget()->windowTitle().isEmpty())
        return Doc.Window->parentWidget()->windowTitle().toStdString();
    return Doc.DocFileName;
}

TDocListForm::TDocListForm(QWidget* Owner, const std::string& Caption, TDoc* Excluded, int32_t HelpTopic)
    : TStdDlgForm(Owner, 320, 300) {
    setWindowTitle(QString::fromStdString(Caption));
    if (HelpTopic) SetHelpTopic(HelpTopic);
    WndLstBx = new QListWidget(this);
    WndLstBx->setUniformItemSizes(true);
    const QFontMetrics Metrics(WndLstBx->font());
    const QSize Screen = QApplication::primaryScreen() ? QApplication::primaryScreen()->size() : QSize(1920, 1080);

    if (TDocDispatcher* D = DocDispatcher())
        for (TDoc* Doc : D->Documents())
            if (Doc != Excluded) Docs.push_back(Doc);
    std::vector<std::string> Captions;
    int Widest = 0;
    for (TDoc* Doc : Docs) {
        Captions.push_back(DocWindowCaptionOf(*Doc));
        Widest = std::max(Widest, Metrics.horizontalAdvance(QString::fromStdString(Captions.back())));
    }
    const int ScrollBar = WndLstBx->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const int Margin = ScaleToUIFont(10);
    // The lower bound is itself capped at four fifths of the screen, because std::clamp needs a
    // lower bound no greater than the upper one. On a screen 320 wide both become 256 instead of
    // 300 and 256.
    const int Width = std::clamp(Widest + Margin + ScrollBar, std::min(ScaleToUIFont(300), Screen.width() * 4 / 5),
                                 Screen.width() * 4 / 5);
    auto TextWidth = [&Metrics](const std::string& Text) {
        return int(Metrics.horizontalAdvance(QString::fromStdString(Text)));
    };
    // The margin and scroll bar are taken off again, so a caption still fits when the list is long
    // enough to scroll.
    for (const std::string& Text : Captions)
        WndLstBx->addItem(QString::fromStdString(ShortenPathToWidth(Text, TextWidth, Width - Margin - ScrollBar)));
    TDoc* Active = ActiveDoc();
    const auto It = std::find(Docs.begin(), Docs.end(), Active);
    // The active document is preselected; when it is the excluded one, the first row is. An empty
    // list gets no current row.
    if (!Docs.empty()) WndLstBx->setCurrentRow(It != Docs.end() ? int(It - Docs.begin()) : 0);
    QObject::connect(WndLstBx, &QListWidget::itemDoubleClicked, this, [this] {
        ButtonClick(WndLstBx);
        CheckModalResult();
    });

    const int ItemHeight = std::max(1, Metrics.height() + 2);
    const int Height = std::clamp(int(Docs.size()) * ItemHeight + Margin, std::min(ScaleToUIFont(250), Screen.height() * 2 / 3),
                                  Screen.height() * 2 / 3);
    WndLstBx->setGeometry(ScaleToUIFont(10), ScaleToUIFont(10), Width, Height);
    setFixedSize(Width + ScaleToUIFont(20), Height + ScaleToUIFont(50));
    Buttons->CreateButtons();
}

TDoc* TDocListForm::SelectedDoc() const {
    const int Row = WndLstBx->currentRow();
    // Qt reports -1 when no row is current, which ends here as nullptr.
    if (Row < 0 || Row >= int(Docs.size()) || WndLstBx->count() == 0) return nullptr;
    return Docs[size_t(Row)];
}

TDoc* ChooseDocumentFromList(const std::string& Caption, TDoc* Excluded, int32_t HelpTopic) {
    TDocListForm Form(MainForm() ? MainForm()->Widget() : nullptr, Caption, Excluded, HelpTopic);
    if (Form.ShowModal() != mrOk) return nullptr;
    TDoc* Chosen = Form.SelectedDoc();
    // The list may be older than the documents: a document closed meanwhile is no answer.
    return Chosen && DocDispatcher() && DocDispatcher()->Contains(Chosen) ? Chosen : nullptr;
}

} // namespace qv
