// The Overused Words window.
#include "proofing/OverusedWordsForm.h"

#include "commands/ToolsCommands.h"
#include "document/Doc.h"
#include "document/Services.h"
#include "foundation/Locale.h"
#include "foundation/MsgBox.h"
#include "foundation/Options.h"
#include "foundation/SharedDialogs.h"
#include "foundation/StrLstEditForm.h"
#include "platform/Locale.h"
#include "platform/Shell.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QHelpEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>

namespace qv {

namespace {

// Runs a floating tool window with three pages that search the active document for repetitions,
// count its words and phrases, and look for overlong sentences. The window does no analysis
// itself: button handlers store the user's choices in the global Options, call the check's
// functions, and then let RefreshControls set the controls again from those options and the
// window's state. The frequency page keeps its result in Entries, and the list items refer to it
// by index, so a change to Entries has to be followed by FillList. Repetition searches and
// frequency counts run inside a TOwfPass, which lets an application-wide event filter take Esc and
// drop other input. One instance is made on first use and is hidden, not destroyed, by its Close
// button.
TOverusedWordsForm* OwfForm = nullptr;

// Qt::UserRole itself holds the item's index into Entries, so the painting data starts one above
// it.
constexpr int OwfCountRole = Qt::UserRole + 1;
constexpr int OwfUnwantedRole = Qt::UserRole + 2;

// The hints, the captions, ToggleBtns and the Bits table in ToggleBtnClick share one index, so a
// change of order has to be made in all four.
const char* const OwfToggleHints[6] = {"Sort in alphabetical order", "Sort by frequency", "Bring unwanted words to top",
                                       "Group inflected forms",      "Report numerals",   "Report phrases"};
const char* const OwfToggleCaptions[6] = {"A-Z", "9-1", "!", "~", "#", "..."};

// Returns a reference, so a handler that assigns to it changes the stored option at once and
// nothing has to be copied back.
uint8_t& OwfFlags() { return Options.OverusedWords.Flags; }

// Esc during a long pass of the window (counting the statistics, walking the
// text for a repetition): the pass asks now and then for pending input, which is
// handled then; Esc ends the pass, other keys and clicks are dropped so that
// nothing edits the document under it.
class TOwfEscWatch : public QObject {
public:
    // Number of passes now running, counting nested ones. At 0 the filter lets everything through.
    int Depth = 0;
    bool Escaped = false;
    QElapsedTimer SinceInput;
    // Installed on the application, so it sees the events of every object. Returning true drops an
    // event before its target gets it. Esc is dropped as well, and leaves only the Escaped flag
    // for the pass to find. Painting, timers and other events go through the default branch.
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        if (Depth == 0) return QObject::eventFilter(Watched, Event);
        switch (Event->type()) {
        case QEvent::KeyPress:
            if (static_cast<QKeyEvent*>(Event)->key() == Qt::Key_Escape) Escaped = true;
            return true;
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
            return true;
        default:
            return QObject::eventFilter(Watched, Event);
        }
    }
    // Called from inside a running pass. The first call of a pass finds the timer invalid and
    // handles input at once; later ones wait for 40 ms to go by. With calls at 0, 10 and 45 ms,
    // events are handled at 0 and 45.
    void ProcessInput() {
        if (Depth == 0 || !qApp) return;
        // Often enough to answer Esc at once, rarely enough to cost nothing.
        if (SinceInput.isValid() && SinceInput.elapsed() < 40) return;
        // Restarted before the events are handled, so a call that comes back here from one of
        // those handlers within 40 ms returns instead of nesting further.
        SinceInput.start();
        QCoreApplication::processEvents();
    }
};

TOwfEscWatch& OwfEscWatch() {
    // Made once and kept until the program ends. The filter is installed only during this first
    // call, so the application object must exist by then.
    static TOwfEscWatch* Watch = [] {
        auto* W = new TOwfEscWatch;
        if (qApp) qApp->installEventFilter(W);
        return W;
    }();
    return *Watch;
}

// Marks a pass that Esc may end.
struct TOwfPass {
    // Only the outermost pass clears the Esc flag: a nested one must not forget an Esc already
    // pressed for the pass around it. Invalidating the timer makes the first ProcessInput act
    // without waiting.
    TOwfPass() {
        TOwfEscWatch& W = OwfEscWatch();
        if (W.Depth++ == 0) {
            W.Escaped = false;
            W.SinceInput.invalidate();
        }
    }
    // Escaped may stay true after the last pass ends. That does no harm, because CancelRequested
    // also asks for a Depth above 0 and the next outermost pass clears the flag.
    ~TOwfPass() { --OwfEscWatch().Depth; }
    // A copy would lower Depth a second time for a single increase.
    TOwfPass(const TOwfPass&) = delete;
    TOwfPass& operator=(const TOwfPass&) = delete;
};

// The check's texts are bytes in DefaultCodePage, while Qt draws and measures UTF-16, so list and
// hint texts pass through here.
QString OwfText(const std::string& Ansi) { return QString::fromStdU16String(CodePageToWide(Ansi, DefaultCodePage)); }

// Unwanted entries in red, the count in bold at the right, the text cut with
// "..." before it.
class TOwfItemDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    TOverusedWordsForm* Form = nullptr;
    void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
        // A pass handles pending events, so a paint request can arrive in the middle of a count.
        // The rows are then left undrawn until the list is filled again.
        if (Form && (Form->Building || Form->Cancelled)) return;
        const bool Selected = Option.state.testFlag(QStyle::State_Selected);
        Painter->fillRect(Option.rect, Selected ? Option.palette.highlight() : Option.palette.base());
        const QString Count = QString::number(Index.data(OwfCountRole).toInt());
        QFont Bold = Option.font;
        Bold.setBold(true);
        const int CountWidth = QFontMetrics(Bold).horizontalAdvance(Count);
        Painter->setFont(Bold);
        Painter->setPen(Selected ? Option.palette.highlightedText().color() : Option.palette.text().color());
        Painter->drawText(Option.rect.adjusted(0, 0, -4, 0), Qt::AlignRight | Qt::AlignVCenter, Count);
        Painter->setFont(Option.font);
        if (Index.data(OwfUnwantedRole).toBool()) Painter->setPen(Qt::red);
        // Leaves 15 pixels for the gap and 4 for the left margin. In a row 200 wide with a count
        // 20 wide, the text gets 161: it ends at 165 at the latest and the count begins at 176.
        const int Room = Option.rect.width() - CountWidth - 15 - 4;
        // A very narrow list can make Room negative, hence the floor of 0.
        const QString Text = QFontMetrics(Option.font).elidedText(Index.data(Qt::DisplayRole).toString(), Qt::ElideRight, std::max(0, Room));
        Painter->drawText(Option.rect.adjusted(4, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, Text);
    }
};

// Captions are read as UTF-8 because one of them contains bytes outside ASCII.
QPushButton* OwfButton(const char* Caption, QWidget* Parent) { return new QPushButton(QString::fromUtf8(Caption), Parent); }

} // namespace

// ---------------------------------------------------------------------------

TOverusedWordsLstBxHintWindow::TOverusedWordsLstBxHintWindow(QWidget* Owner)
    : QWidget(Owner, Qt::ToolTip | Qt::FramelessWindowHint) {
    // The hint must not take activation from the form, which would otherwise get a deactivate
    // event and run FormDeactivate whenever a hint appears.
    setAttribute(Qt::WA_ShowWithoutActivating);
}

void TOverusedWordsLstBxHintWindow::ShowItem(const QPoint& At, int32_t RowHeight, const QFont& Font) {
    setFont(Font);
    QFont Bold = Font;
    Bold.setBold(true);
    const int TextWidth = QFontMetrics(Font).horizontalAdvance(OwfText(Text));
    const int CountWidth = QFontMetrics(Bold).horizontalAdvance(QString::number(Count));
    // The 25 extra pixels cover the margins and the gap. The text starts 5 from the left and the
    // count ends 4 from the right, which leaves 16 between them.
    setFixedSize(TextWidth + CountWidth + 15 + 10, RowHeight);
    move(At);
    show();
    // The hint may already be visible with another item's text, in which case show does nothing,
    // so a repaint is asked for here.
    update();
}

void TOverusedWordsLstBxHintWindow::paintEvent(QPaintEvent*) {
    QPainter P(this);
    P.fillRect(rect(), palette().color(QPalette::ToolTipBase));
    P.setPen(Unwanted ? QColor(Qt::red) : palette().color(QPalette::ToolTipText));
    P.drawText(rect().adjusted(5, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, OwfText(Text));
    QFont Bold = font();
    Bold.setBold(true);
    P.setFont(Bold);
    P.setPen(palette().color(QPalette::ToolTipText));
    P.drawText(rect().adjusted(0, 0, -4, 0), Qt::AlignRight | Qt::AlignVCenter, QString::number(Count));
}

// ---------------------------------------------------------------------------

TOverusedWordsForm::TOverusedWordsForm() {
    setWindowTitle("Overused Words");
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    SetHelpTopic(20020);
    auto* Main = new QVBoxLayout(this);
    PgCtrl = new QTabWidget(this);
    Main->addWidget(PgCtrl);

    // Repetitions.
    auto* Rep = new QWidget;
    auto* RL = new QVBoxLayout(Rep);
    auto* Row1 = new QHBoxLayout;
    InflectChkBx = new QCheckBox("Report in&flected forms", Rep);
    InflectBtn = OwfButton("&Custom...", Rep);
    Row1->addWidget(InflectChkBx);
    Row1->addWidget(InflectBtn);
    RL->addLayout(Row1);
    auto* Row2 = new QHBoxLayout;
    HomophoneChkBx = new QCheckBox("Report &homophones", Rep);
    HomophoneBtn = OwfButton("C&ustom...", Rep);
    Row2->addWidget(HomophoneChkBx);
    Row2->addWidget(HomophoneBtn);
    RL->addLayout(Row2);
    auto* Row3 = new QHBoxLayout;
    auto* DistLbl = new QLabel("Ign&ore repetitions\nseparated by at least", Rep);
    MinDistUpDnEdt = new QSpinBox(Rep);
    MinDistUpDnEdt->setRange(1, 500);
    DistLbl->setBuddy(MinDistUpDnEdt);
    Row3->addWidget(DistLbl);
    Row3->addWidget(MinDistUpDnEdt);
    Row3->addWidget(new QLabel("words", Rep));
    RL->addLayout(Row3);
    auto* Row4 = new QHBoxLayout;
    PrevBtn = OwfButton("&Previous", Rep);
    NextBtn = OwfButton("&Next", Rep);
    NextBtn->setDefault(true);
    IgnoreBtn = OwfButton("Always &Ignore", Rep);
    IgnoredBtn = OwfButton("Words to I&gnore...", Rep);
    for (QPushButton* B : {PrevBtn, NextBtn, IgnoreBtn, IgnoredBtn}) Row4->addWidget(B);
    RL->addLayout(Row4);
    PgCtrl->addTab(Rep, " Repetitions ");

    // Frequencies.
    auto* Freq = new QWidget;
    auto* FL = new QVBoxLayout(Freq);
    auto* Toggles = new QHBoxLayout;
    Toggles->addStretch();
    for (int I = 0; I < 6; ++I) {
        ToggleBtns[size_t(I)] = new QToolButton(Freq);
        ToggleBtns[size_t(I)]->setText(OwfToggleCaptions[I]);
        ToggleBtns[size_t(I)]->setToolTip(OwfToggleHints[I]);
        ToggleBtns[size_t(I)]->setCheckable(true);
        Toggles->addWidget(ToggleBtns[size_t(I)]);
        connect(ToggleBtns[size_t(I)], &QToolButton::clicked, this, [this, I] { ToggleBtnClick(I); });
    }
    FL->addLayout(Toggles);
    WordLstBx = new QListWidget(Freq);
    WordLstBx->setFont(QFont("Arial"));
    WordLstBx->setUniformItemSizes(true);
    // Without tracking, mouse moves arrive only while a button is held, and the hint would not
    // follow the pointer.
    WordLstBx->setMouseTracking(true);
    auto* Delegate = new TOwfItemDelegate(WordLstBx);
    Delegate->Form = this;
    WordLstBx->setItemDelegate(Delegate);
    WordLstBx->setContextMenuPolicy(Qt::CustomContextMenu);
    // The list's mouse events go to its viewport, so the filter is set there and eventFilter
    // compares against that widget.
    WordLstBx->viewport()->installEventFilter(this);
    FL->addWidget(WordLstBx);
    AbortedPanel = new QWidget(Freq);
    auto* AL = new QVBoxLayout(AbortedPanel);
    auto* AbortedLbl = new QLabel("Operation aborted by user.", AbortedPanel);
    QFont BoldFont = AbortedLbl->font();
    BoldFont.setBold(true);
    AbortedLbl->setFont(BoldFont);
    ResumeBtn = OwfButton("Resume", AbortedPanel);
    AL->addWidget(AbortedLbl);
    AL->addWidget(ResumeBtn);
    FL->addWidget(AbortedPanel);
    auto* OccRow = new QHBoxLayout;
    PrevOccurBtn = OwfButton("&Previous Occurence", Freq);
    NextOccurBtn = OwfButton("&Next Occurence", Freq);
    SelAllBtn = OwfButton("Select &All Occurences", Freq);
    for (QPushButton* B : {PrevOccurBtn, NextOccurBtn, SelAllBtn}) OccRow->addWidget(B);
    FL->addLayout(OccRow);
    auto* UnwRow = new QHBoxLayout;
    UnwantedBtn = OwfButton("&Unwanted Words && Phrases...", Freq);
    AddToUnwantedBtn = OwfButton("+", Freq);
    AddToUnwantedBtn->setToolTip("Add highlighted item to Unwanted Words & Phrases");
    RmvFromUnwantedBtn = OwfButton("\xE2\x80\x93", Freq);
    RmvFromUnwantedBtn->setToolTip("Remove highlighted item from Unwanted Words & Phrases");
    for (QPushButton* B : {UnwantedBtn, AddToUnwantedBtn, RmvFromUnwantedBtn}) UnwRow->addWidget(B);
    FL->addLayout(UnwRow);
    PgCtrl->addTab(Freq, " Frequencies ");

    // Overlong sentences.
    auto* Sent = new QWidget;
    auto* SL = new QVBoxLayout(Sent);
    auto* SRow = new QHBoxLayout;
    auto* SentLbl = new QLabel("&Sentences of at least", Sent);
    SentSizeEdt = new QSpinBox(Sent);
    SentSizeEdt->setRange(2, 500);
    SentLbl->setBuddy(SentSizeEdt);
    SRow->addWidget(SentLbl);
    SRow->addWidget(SentSizeEdt);
    SRow->addWidget(new QLabel("words are overlong", Sent));
    SL->addLayout(SRow);
    auto* SBtns = new QHBoxLayout;
    SentPrevBtn = OwfButton("&Previous", Sent);
    SentNextBtn = OwfButton("&Next", Sent);
    SentNextBtn->setDefault(true);
    SBtns->addWidget(SentPrevBtn);
    SBtns->addWidget(SentNextBtn);
    SL->addLayout(SBtns);
    SL->addStretch();
    PgCtrl->addTab(Sent, "Overlong Sentences");

    CloseBtn = OwfButton("Close", this);
    CloseBtn->setProperty("CancelRole", true);
    auto* Bottom = new QHBoxLayout;
    Bottom->addStretch();
    Bottom->addWidget(CloseBtn);
    Main->addLayout(Bottom);

    // Connected after the pages were added, so that adding them does not call the handler.
    connect(PgCtrl, &QTabWidget::currentChanged, this, [this] { PgCtrlChange(); });
    // The clicked signal is sent for the user's clicks but not for setChecked, so RefreshControls
    // can set the boxes without starting these handlers again.
    connect(InflectChkBx, &QCheckBox::clicked, this, [this] { InflectChkBxClick(); });
    connect(HomophoneChkBx, &QCheckBox::clicked, this, [this] { HomophoneChkBxClick(); });
    // The number picks the word list in WordlistBtnClick: 0 for ignored pairs, 1 for inflected
    // forms, 2 for homophones.
    connect(InflectBtn, &QPushButton::clicked, this, [this] { WordlistBtnClick(1); });
    connect(HomophoneBtn, &QPushButton::clicked, this, [this] { WordlistBtnClick(2); });
    connect(IgnoredBtn, &QPushButton::clicked, this, [this] { WordlistBtnClick(0); });
    connect(PrevBtn, &QPushButton::clicked, this, [this] { FindWordBtnClick(false); });
    connect(NextBtn, &QPushButton::clicked, this, [this] { FindWordBtnClick(true); });
    connect(IgnoreBtn, &QPushButton::clicked, this, [this] { IgnoreBtnClick(); });
    connect(WordLstBx, &QListWidget::currentRowChanged, this, [this] { WordLstBxClick(); });
    connect(WordLstBx, &QListWidget::itemDoubleClicked, this, [this] { SelAllBtnClick(); });
    connect(WordLstBx, &QWidget::customContextMenuRequested, this, [this](const QPoint& At) {
        QMenu Menu(this);
        QAction* Send = Menu.addAction("Send to &Clipboard");
        // A menu closed without a choice returns null, which differs from Send, so nothing is
        // copied.
        if (Menu.exec(WordLstBx->mapToGlobal(At)) == Send) SendToClipboardMenuItemClick();
    });
    connect(ResumeBtn, &QPushButton::clicked, this, [this] { ResumeBtnClick(); });
    connect(PrevOccurBtn, &QPushButton::clicked, this, [this] { FindWordBtn2Click(false); });
    connect(NextOccurBtn, &QPushButton::clicked, this, [this] { FindWordBtn2Click(true); });
    connect(SelAllBtn, &QPushButton::clicked, this, [this] { SelAllBtnClick(); });
    connect(UnwantedBtn, &QPushButton::clicked, this, [this] { UnwantedBtnClick(); });
    connect(AddToUnwantedBtn, &QPushButton::clicked, this, [this] { AddRmvUnwantedBtnClick(true); });
    connect(RmvFromUnwantedBtn, &QPushButton::clicked, this, [this] { AddRmvUnwantedBtnClick(false); });
    connect(SentPrevBtn, &QPushButton::clicked, this, [this] { FindSentBtnClick(false); });
    connect(SentNextBtn, &QPushButton::clicked, this, [this] { FindSentBtnClick(true); });
    connect(CloseBtn, &QPushButton::clicked, this, [this] { CloseBtnClick(); });

    // Stored values are brought into the range of the box: 0 becomes 1 and 900 becomes 500. The
    // option itself changes only when a search is started.
    MinDistUpDnEdt->setValue(std::clamp(Options.OverusedWords.MinDistance, 1, 500));
    SentSizeEdt->setValue(std::clamp(Options.OverusedWords.SentSize, 2, 500));
    if (Options.OverusedWords.x != UnsetInt32 && Options.OverusedWords.y != UnsetInt32) {
        SavedLeft = Options.OverusedWords.x;
        SavedTop = Options.OverusedWords.y;
    }
    RefreshControls();
    // Set last, because handlers that test it must do nothing until all controls exist and hold
    // their values.
    Initialized = true;
}

// The position is written to the options only here. Closing the window merely hides it, so the
// form has to be destroyed for the position to be kept.
TOverusedWordsForm::~TOverusedWordsForm() {
    Options.OverusedWords.x = x();
    Options.OverusedWords.y = y();
    if (OwfForm == this) OwfForm = nullptr;
}

bool TOverusedWordsForm::event(QEvent* Event) {
    // Activation is the moment to catch up with edits made while the user worked in the document.
    // The base class still gets the event afterwards.
    if (Event->type() == QEvent::WindowActivate) FormActivate();
    else if (Event->type() == QEvent::WindowDeactivate) FormDeactivate();
    return TFloatingNonModalForm::event(Event);
}

bool TOverusedWordsForm::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == WordLstBx->viewport()) {
        if (Event->type() == QEvent::MouseMove) {
            // A hint left over from another row is hidden when the pointer reaches an item that
            // fits or an empty part of the list.
            if (!WordLstBxHint(static_cast<QMouseEvent*>(Event)->position().toPoint()) && HintWindow) HintWindow->hide();
        } else if (Event->type() == QEvent::Leave && HintWindow) {
            HintWindow->hide();
        }
    }
    return TFloatingNonModalForm::eventFilter(Watched, Event);
}

// Prefers the language at the first word of the shown repetition, so that the list editors and
// Always Ignore work on the language of what the user is looking at. Failing that it takes the
// language at the caret, and 1033 when no document is open.
int32_t TOverusedWordsForm::WindowLanguage() {
    const TRepetitionResult& Shown = ShownRepetition();
    TDoc* Doc = ActiveDoc();
    // The positions belong to the document that was searched, so they are used only while that
    // document is the active one.
    if (Shown.Shown && Shown.Doc && Shown.Doc == Doc) return Doc->LanguageAt(Shown.First.Start.Par, Shown.First.Start.Offset);
    return Doc ? Doc->LanguageAtCaret() : 1033;
}

// Goes through the index stored in the item and returns null when no valid row is current. The
// pointer leads into Entries and must not be used after Entries is refilled, sorted or shortened.
const TFrequencyEntry* TOverusedWordsForm::SelectedEntry() const {
    const int Row = WordLstBx->currentRow();
    if (Row < 0 || Row >= WordLstBx->count()) return nullptr;
    const int Index = WordLstBx->item(Row)->data(Qt::UserRole).toInt();
    return Index >= 0 && size_t(Index) < Entries.size() ? &Entries[size_t(Index)] : nullptr;
}

// Sets the controls from the flags, the list and Cancelled alone, so it may be called at any time
// and as often as needed. Handlers call it after they have changed that state, not before.
void TOverusedWordsForm::RefreshControls() {
    const uint8_t F = OwfFlags();
    InflectChkBx->setChecked(F & owInflectedForms);
    HomophoneChkBx->setChecked(F & owHomophones);
    InflectBtn->setEnabled(F & owInflectedForms);
    HomophoneBtn->setEnabled(F & owHomophones);
    IgnoreBtn->setEnabled(ShownRepetition().Shown && ShownRepetition().Doc == ActiveDoc());
    ToggleBtns[0]->setChecked(F & owAlphabetical);
    // The first two buttons show a single flag, so exactly one of them is down.
    ToggleBtns[1]->setChecked(!(F & owAlphabetical));
    ToggleBtns[2]->setChecked(F & owUnwantedOnTop);
    ToggleBtns[3]->setChecked(F & owGroupInflected);
    ToggleBtns[4]->setChecked(F & owNumerals);
    ToggleBtns[5]->setChecked(F & owPhrases);
    AbortedPanel->setVisible(Cancelled);
    WordLstBx->setVisible(!Cancelled);
    const bool Any = !Cancelled && WordLstBx->count() > 0;
    PrevOccurBtn->setEnabled(Any);
    NextOccurBtn->setEnabled(Any);
    SelAllBtn->setEnabled(Any);
    UnwantedBtn->setEnabled(!Cancelled);
    const TFrequencyEntry* E = Any ? SelectedEntry() : nullptr;
    // Decides which of the two buttons, add or remove, is available; they are never enabled
    // together.
    const bool Listed = E && EntryHasUnwantedWord(*E, StatsLanguage);
    AddToUnwantedBtn->setEnabled(E && !Listed);
    RmvFromUnwantedBtn->setEnabled(E && Listed);
}

// Rebuilds the items from Entries and selects the one that matches KeepText, or the first if none
// does. KeepTop is the number of rows to leave above the selection; a negative value means no
// scrolling.
void TOverusedWordsForm::FillList(const std::string& KeepText, int32_t KeepTop) {
    WordLstBx->clear();
    int Select = 0;
    for (size_t I = 0; I < Entries.size(); ++I) {
        auto* Item = new QListWidgetItem(OwfText(Entries[I].Text));
        Item->setData(Qt::UserRole, int(I));
        Item->setData(OwfCountRole, Entries[I].Count);
        Item->setData(OwfUnwantedRole, Entries[I].Unwanted);
        WordLstBx->addItem(Item);
        if (!KeepText.empty()) {
            const std::string& T = Entries[I].Text;
            // A kept word may have moved into or out of a group, so it is also looked for among
            // texts joined with " / ". With KeepText "close", both "close" and "close / closing"
            // match. If several entries match, the last one wins.
            if (T == KeepText || T.rfind(KeepText + " / ", 0) == 0 || T.find(" / " + KeepText) != std::string::npos) Select = int(I);
        }
    }
    if (WordLstBx->count() > 0) {
        // Changing the current row calls WordLstBxClick, which refreshes the buttons for the new
        // selection.
        WordLstBx->setCurrentRow(Select);
        // With row 20 selected and KeepTop 3, row 17 goes to the top, so the selection stays at
        // the same height in the list.
        if (KeepTop >= 0) WordLstBx->scrollToItem(WordLstBx->item(std::max(0, Select - KeepTop)), QAbstractItemView::PositionAtTop);
    }
}

// Brings the list up to date by the cheapest way: nothing if it is still valid, a sort if
// ResortOnly, otherwise a new count. In each case the controls are refreshed before it returns.
void TOverusedWordsForm::BuildFrequencyList(bool ResortOnly) {
    TDoc* Doc = ActiveDoc();
    // Counting can take long, so it is done only while the frequency page is in front. After an
    // aborted count nothing is tried again until ResumeBtnClick clears Cancelled, or each
    // activation would start the count anew.
    if (PgCtrl->currentIndex() != 1 || !Doc || Cancelled) {
        RefreshControls();
        return;
    }
    // Only the flags inside this mask can make the list stale; a change in the others does not
    // cause a new count.
    const uint8_t Bits = OwfFlags() & 0x78;
    // The list stands as long as the document, both of its serials and the masked flags equal
    // those noted at the last count.
    if (!ResortOnly && Doc == BuiltDoc && BuiltSerial == Doc->LastOperationSerial() && BuiltRedoSerial == Doc->NextRedoSerial() &&
        Bits == BuiltFlags) {
        RefreshControls();
        return;
    }
    std::string Keep;
    int32_t Top = -1;
    if (const TFrequencyEntry* E = SelectedEntry()) {
        // Only the part before the first " / " is kept, since grouping may change the rest: "close
        // / closing" gives "close".
        Keep = E->Text.substr(0, E->Text.find(" / "));
        const QModelIndex First = WordLstBx->indexAt(QPoint(1, 1));
        // Rows between the first visible one and the selection: with row 12 current and row 9 at
        // the top this is 3.
        Top = First.isValid() ? WordLstBx->currentRow() - First.row() : -1;
    }
    if (ResortOnly) {
        SortFrequencyEntries(Entries, OwfFlags(), StatsLanguage);
    } else {
        // Tells the delegate and the hint to stand back while events are handled inside the count.
        Building = true;
        // Counted into a separate vector, so Entries stays whole and matches the list items while
        // the count runs.
        std::vector<TFrequencyEntry> Built;
        bool Done = false;
        {
            // The inner block ends the pass before the list is filled, so that keys and clicks
            // work again from there on.
            TOwfPass Pass;
            Done = BuildFrequencyEntries(*Doc, OwfFlags(), Built, StatsLanguage);
        }
        Building = false;
        ++Builds;
        if (!Done) {
            Cancelled = true;
            Entries.clear();
            WordLstBx->clear();
            // With no document noted, the comparison above fails next time, so Resume leads to a
            // real count.
            BuiltDoc = nullptr;
            RefreshControls();
            return;
        }
        Entries = std::move(Built);
        BuiltDoc = Doc;
        BuiltSerial = Doc->LastOperationSerial();
        BuiltRedoSerial = Doc->NextRedoSerial();
        BuiltFlags = Bits;
    }
    FillList(Keep, Top);
    RefreshControls();
}

void TOverusedWordsForm::FormActivate() {
    if (Initialized) BuildFrequencyList(false);
}

void TOverusedWordsForm::FormDeactivate() {
    if (OverusedWordsStatusMessage()) OverusedWordsStatusMessage()(0, std::string());
}

void TOverusedWordsForm::PgCtrlChange() {
    if (Initialized) BuildFrequencyList(false);
}

void TOverusedWordsForm::InflectChkBxClick() {
    if (!Initialized) return;
    // The box has already changed when clicked is sent, so it gives the new state. The casts are
    // needed because the bit operators widen to int.
    OwfFlags() = InflectChkBx->isChecked() ? uint8_t(OwfFlags() | owInflectedForms) : uint8_t(OwfFlags() & ~owInflectedForms);
    RefreshControls();
}

void TOverusedWordsForm::HomophoneChkBxClick() {
    if (!Initialized) return;
    OwfFlags() = HomophoneChkBx->isChecked() ? uint8_t(OwfFlags() | owHomophones) : uint8_t(OwfFlags() & ~owHomophones);
    RefreshControls();
}

// The language is read once, so the caption, the lines offered and the list written back all
// belong together.
void TOverusedWordsForm::WordlistBtnClick(int Tag) {
    const int32_t Language = WindowLanguage();
    TOverusedWords_LangData& Data = GetOverusedWordsLangData(Language);
    static const char* const Captions[3] = {"Words to ignore: %s", "Inflected forms: %s", "Homophones: %s"};
    static const char* const Labels[3] = {"Word to &ignore:", "&Inflected forms:", "&Homophones:"};
    static const char* const Help[3] = {
        "Enter word pairs.\rSeparate words with a comma.\r\rExample: problem,problematic",
        "Enter sets of two or more words.\rSeparate words with a comma.\r\rExamples:\rclose,closing\rbad,worse,worst",
        "Enter sets of two or more words.\rSeparate words with a comma.\r\rExamples:\rI,eye\rallusion,elusion,illusion"};
    std::vector<std::string> Lines;
    if (Tag == 0)
        for (const auto& Item : Data.IgnoredPairs.Items) Lines.push_back(Item.Word);
    else
        Lines = Tag == 1 ? Data.CustomInflections : Data.CustomHomophones;
    std::string Caption = Captions[Tag];
    Caption.replace(Caption.find("%s"), 2, GetLanguageDisplayName(uint16_t(Language)));
    TStringCheck Check = [Tag](const std::string& Line) { return OverusedListLineValid(Line, Tag); };
    // Puts the help text below the dialog's own controls. The label is placed at the old height
    // before the form grows: a form 300 high with a label 80 high puts it at 300 and ends at 385.
    auto Setup = [Tag](TStrLstEditForm* Form) {
        std::string Text = Help[Tag];
        // The help texts separate lines with carriage returns, while the label breaks lines at
        // newlines.
        std::replace(Text.begin(), Text.end(), '\r', '\n');
        auto* Lbl = new QLabel(QString::fromStdString(Text), Form);
        Lbl->adjustSize();
        Lbl->move(10, Form->height());
        Form->resize(Form->width(), Form->height() + Lbl->height() + 5);
        Lbl->show();
    };
    // A cancelled dialog returns here, before anything in Data has been touched.
    if (!EditStringList(Lines, nullptr, Caption, Labels[Tag], uint16_t(Language), 0, false, Check, nullptr, Setup)) return;
    Lines = CleanOverusedListLines(Lines);
    if (Tag == 0) {
        Data.IgnoredPairs.Clear();
        for (const std::string& L : Lines) Data.IgnoredPairs.Add(L);
        Data.IgnoredPairs.Sort();
    } else if (Tag == 1) {
        Data.CustomInflections = Lines;
    } else {
        Data.CustomHomophones = Lines;
    }
    RebuildUserIndexes(Data);
    CommitOverusedWordsData();
}

void TOverusedWordsForm::FindWordBtnClick(bool Next) {
    // The box's value becomes the stored option when a search starts, not while it is being
    // edited.
    Options.OverusedWords.MinDistance = MinDistUpDnEdt->value();
    TDoc* Doc = ActiveDoc();
    if (Doc) {
        TOwfPass Pass;
        FindRepetition(*Doc, Next, OwfFlags(), Options.OverusedWords.MinDistance);
    }
    RefreshControls();
}

void TOverusedWordsForm::IgnoreBtnClick() {
    TRepetitionResult& Shown = ShownRepetition();
    TDoc* Doc = ActiveDoc();
    if (!Shown.Shown || Shown.Doc != Doc || !Doc) return;
    // Must come before Shown is reset below, because WindowLanguage reads the shown repetition to
    // find the language.
    TOverusedWords_LangData& Data = GetOverusedWordsLangData(WindowLanguage());
    // The same form the user types in the ignore list: "problem" and "problematic" give
    // "problem,problematic".
    const std::string Pair = Shown.FirstText + "," + Shown.SecondText;
    // A pair already in the list is not added twice, but the selection and the shown repetition
    // are still cleared.
    if (Data.IgnoredPairs.IndexOf(Pair) < 0) {
        Data.IgnoredPairs.Add(Pair);
        Data.IgnoredPairs.Sort();
        CommitOverusedWordsData();
    }
    Doc->ClearSelection(0);
    // Shown is a reference to the shared result, so this empties it for all who ask, and
    // RefreshControls then disables Always Ignore.
    Shown = TRepetitionResult{};
    RefreshControls();
}

void TOverusedWordsForm::WordLstBxClick() {
    if (Initialized) RefreshControls();
}

void TOverusedWordsForm::SelAllBtnClick() {
    const TFrequencyEntry* E = SelectedEntry();
    TDoc* Doc = ActiveDoc();
    if (!E || !Doc || E->Occurrences.empty()) return;
    SelectOccurrences(*Doc, E->Occurrences);
}

// Copies all entries in their present order, not only the selected one, converting from the code
// page to UTF-8.
void TOverusedWordsForm::SendToClipboardMenuItemClick() { SetClipboardText(WideToUtf8(CodePageToWide(FrequencyListText(Entries), DefaultCodePage))); }

void TOverusedWordsForm::ResumeBtnClick() {
    // Must be cleared first, because BuildFrequencyList returns early while it is set.
    Cancelled = false;
    BuildFrequencyList(false);
}

void TOverusedWordsForm::FindWordBtn2Click(bool Next) {
    const TFrequencyEntry* E = SelectedEntry();
    TDoc* Doc = ActiveDoc();
    if (!E || !Doc) return;
    GoToOccurrence(*Doc, E->Occurrences, Next);
}

void TOverusedWordsForm::UnwantedBtnClick() {
    // Uses the language the list was counted with, not that of the caret, as this button belongs
    // to the frequency list.
    TOverusedWords_LangData& Data = GetOverusedWordsLangData(StatsLanguage);
    std::vector<std::string> Lines;
    for (const auto& Item : Data.UserWordList.Items) Lines.push_back(Item.Word);
    std::string Caption = "Unwanted words: %s";
    Caption.replace(Caption.find("%s"), 2, GetLanguageDisplayName(uint16_t(StatsLanguage)));
    if (!EditStringList(Lines, nullptr, Caption, "&Unwanted words && phrases:", uint16_t(StatsLanguage), 0, false)) return;
    Data.UserWordList.Clear();
    for (const std::string& L : Lines)
        if (!L.empty()) Data.UserWordList.Add(L);
    Data.UserWordList.Sort();
    CommitOverusedWordsData();
    MarkAllStatisticsOutOfDate();
    BuildFrequencyList(false);
}

void TOverusedWordsForm::AddRmvUnwantedBtnClick(bool Add) {
    const int Row = WordLstBx->currentRow();
    if (Row < 0) return;
    const int Index = WordLstBx->item(Row)->data(Qt::UserRole).toInt();
    if (Index < 0 || size_t(Index) >= Entries.size()) return;
    TFrequencyEntry& E = Entries[size_t(Index)];
    SetEntryUnwanted(E, StatsLanguage, Add);
    // The documents' statistics carry the flag too: count them again when next asked.
    MarkAllStatisticsOutOfDate();
    // Without its mark, a phrase found once leaves the list. Erasing ends the use of E and shifts
    // later entries down: after entry 4 is removed, the item still holding index 4 leads to the
    // former entry 5, which BuildFrequencyList then keeps selected.
    if (!Add && E.Phrase && E.Count == 1) Entries.erase(Entries.begin() + Index);
    // The entry was changed in place, so sorting and refilling are enough to show it, without a
    // new count.
    BuildFrequencyList(true);
}

void TOverusedWordsForm::FindSentBtnClick(bool Next) {
    Options.OverusedWords.SentSize = SentSizeEdt->value();
    Options.OverusedWords.Flags = InflectChkBx->isChecked() ? uint8_t(OwfFlags() | owInflectedForms) : uint8_t(OwfFlags() & ~owInflectedForms);
    TDoc* Doc = ActiveDoc();
    // Runs without a TOwfPass, so ProcessInput does nothing here and keys wait until the search
    // returns.
    if (Doc) FindOverlongSentence(*Doc, Next, Options.OverusedWords.SentSize);
    RefreshControls();
}

// The form, its list and its position stay in memory, and ShowOverusedWords brings them back.
void TOverusedWordsForm::CloseBtnClick() { hide(); }

void TOverusedWordsForm::ToggleBtnClick(int Index) {
    uint8_t& F = OwfFlags();
    if (Index <= 1) {
        const bool Alphabetical = Index == 0;
        if (bool(F & owAlphabetical) != Alphabetical) {
            F = Alphabetical ? uint8_t(F | owAlphabetical) : uint8_t(F & ~owAlphabetical);
            BuildFrequencyList(true);
        }
        // Needed even when the order did not change: a click on the button already down has
        // released it, and this presses it again.
        RefreshControls();
        return;
    }
    // The first two places are never read, since those buttons were dealt with above.
    static const uint8_t Bits[6] = {0, 0, owUnwantedOnTop, owGroupInflected, owNumerals, owPhrases};
    F ^= Bits[Index];
    // While the count is aborted this only refreshes the buttons. The flipped flag then takes
    // effect with Resume.
    BuildFrequencyList(false);
}

bool TOverusedWordsForm::WordLstBxHint(const QPoint& ListPoint) {
    QListWidgetItem* Item = WordLstBx->itemAt(ListPoint);
    if (!Item || Building || Cancelled) return false;
    const int Index = Item->data(Qt::UserRole).toInt();
    if (Index < 0 || size_t(Index) >= Entries.size()) return false;
    const TFrequencyEntry& E = Entries[size_t(Index)];
    QFont Bold = WordLstBx->font();
    Bold.setBold(true);
    // Measured in the fonts used for painting, the count in bold. Text 150 wide and a count 20
    // wide make 185: a view 180 wide gets a hint, one 190 wide does not.
    const int Width = QFontMetrics(WordLstBx->font()).horizontalAdvance(OwfText(E.Text)) +
                      QFontMetrics(Bold).horizontalAdvance(QString::number(E.Count)) + 15;
    if (Width <= WordLstBx->viewport()->width()) return false;
    // Made at the first need and then reused. As a child of the form it is destroyed along with
    // it.
    if (!HintWindow) HintWindow = new TOverusedWordsLstBxHintWindow(this);
    HintWindow->Text = E.Text;
    HintWindow->Count = E.Count;
    HintWindow->Unwanted = E.Unwanted;
    const QRect R = WordLstBx->visualItemRect(Item);
    // The hint is laid exactly over the row, so the row's corner is taken from view to screen
    // coordinates.
    HintWindow->ShowItem(WordLstBx->viewport()->mapToGlobal(R.topLeft()), R.height(), WordLstBx->font());
    return true;
}

// ---------------------------------------------------------------------------

TOverusedWordsForm* OverusedWordsFormIfMade() { return OwfForm; }

void ShowOverusedWords() {
    if (!OwfForm) OwfForm = new TOverusedWordsForm;
    // The options or the active document may have changed while the window was hidden.
    OwfForm->RefreshControls();
    OwfForm->ShowFloating(true);
    OwfForm->show();
    OwfForm->raise();
}

void BrowseOverusedWords(bool Sentences, bool Forward) {
    ShowOverusedWords();
    OwfForm->PgCtrl->setCurrentIndex(Sentences ? 2 : 0);
    QPushButton* Button = Sentences ? (Forward ? OwfForm->SentNextBtn : OwfForm->SentPrevBtn)
                                    : (Forward ? OwfForm->NextBtn : OwfForm->PrevBtn);
    // Pressing the button runs the same handler as a user's click, so browsing also takes over the
    // value in the page's box.
    Button->click();
}

void FreeOverusedWordsForm() {
    delete OwfForm;
    OwfForm = nullptr;
}

void InstallOverusedWordsWindow() {
    ToolsCommandServices().ShowOverusedWords = ShowOverusedWords;
    // Only the window's own passes handle input or stop on Esc.
    OwfEscWatch();
    ProofingQueries().ProcessPendingInput = [] { OwfEscWatch().ProcessInput(); };
    // Asked by the check while it works. Outside this window's passes the answer is false, so an
    // Esc left from an earlier pass cannot stop other callers.
    ProofingQueries().CancelRequested = [] {
        TOwfEscWatch& W = OwfEscWatch();
        return W.Depth > 0 && W.Escaped;
    };
}

} // namespace qv
