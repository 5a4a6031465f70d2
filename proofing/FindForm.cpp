// The Find and Replace window.
#include "proofing/FindForm.h"

#include "commands/MenuBar.h"

#include "document/Doc.h"
#include "document/FormatDescriptions.h"
#include "document/Services.h"
#include "foundation/FitToText.h"
#include "foundation/KeyboardLayouts.h"
#include "foundation/Locale.h"
#include "foundation/Options.h"
#include "proofing/FindOperations.h"
#include "proofing/FindPattern.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QIcon>
#include <QMenu>
#include <QToolButton>

#include <algorithm>
#include <memory>

namespace qv {

namespace {

// The single window, created on demand and hidden rather than destroyed when closed, so code here
// tests it before use.
std::unique_ptr<TFindReplaceForm> FfInstance;
// This and the next two callbacks are set by the functions at the end of the file. They may be
// empty, so they are tested before each call.
std::function<TDoc*()> FfActiveDoc;
std::function<void(int32_t)> FfRunCommand;
std::function<QRect()> FfMainWindowRect;

QString FfQ(const WideString& W) { return QString::fromUtf16(W.data(), qsizetype(W.size())); }
// A QString holds UTF-16, so the code units are copied unchanged.
WideString FfW(const QString& Q) { return WideString(reinterpret_cast<const char16_t*>(Q.utf16()), size_t(Q.size())); }

// The format buttons: font, paragraph, style, language, for the find box and the replace box.
constexpr int32_t FfFormatCommands[2][4] = {{12001, 9001, 9301, 12441}, {12002, 9002, 9302, 12442}};
// The picture of the "Add special symbol" buttons (one of the program's own small ones).
constexpr int32_t FfSymbolPicture = 1000000019;
constexpr const char* FfFormatCaptions[4] = {"Font...", "Paragraph...", "Style...", "Language..."};


} // namespace

// Button is the column of the format buttons: 0 font, 1 paragraph, 2 style, anything else
// language. Each part has a text for the unset case, and the font and paragraph texts leave out
// what another button reports.
WideString FindFormatHint(const TFindFormat& Format, bool Replace, int32_t Button) {
    const TCharFormat& Chars = Format.CharFormat;
    auto Describe = [](const TCharFormat& C, const TParFormat& P) {
        AnsiString Out;
        DescribeFormatting(C, P, ", ", Out, dfSwitchedOff);
        return AnsiToWide(Out);
    };
    switch (Button) {
    case 0: {
        TCharFormat C = Chars;
        // The language has its own button, so a format that sets nothing else must count as clear
        // here.
        C[csLanguage] = UnsetInt32;
        if (CharFormatIsClear(C))
            return Replace ? u"No font format specified to format found text with"
                           : u"No font format specified to search for";
        return (Replace ? u"Format found text with " : u"Search for ") + Describe(C, ClearParFormat);
    }
    case 1: {
        TParFormat P = Format.ParFormat;
        // The style is left out for the same reason; it is reported by button 2.
        UnsetParFormatField(P, paStyle);
        if (ParFormatIsClear(P))
            return Replace ? u"No paragraph format specified to format found text with"
                           : u"No paragraph format specified to search for";
        // Describe takes both kinds of format, so a cleared character format is passed to get the
        // paragraph part alone.
        TCharFormat None;
        CharFormatClear(None);
        return (Replace ? u"Format found text with " : u"Search for ") + Describe(None, P);
    }
    case 2:
        if (Format.StyleName.empty())
            return Replace ? u"No style specified to apply to found text" : u"No style specified to search for";
        return Replace ? u"Apply \"" + AnsiToWide(Format.StyleName) + u"\" style to found text"
                       : u"Search for \"" + AnsiToWide(Format.StyleName) + u"\" style";
    default: {
        if (Chars[csLanguage] == UnsetInt32)
            return Replace ? u"No language specified to mark found text with" : u"No language specified to search for";
        const WideString Name = AnsiToWide(LangManager().GetLanguageName(Chars[csLanguage]));
        return Replace ? u"Mark found text with the \"" + Name + u"\" language"
                       : u"Search for text marked with the \"" + Name + u"\" language";
    }
    }
}

void TFindBoxEdit::PasteText(const QString& Text) {
    // Taken before the insertion, which replaces the selection and moves the caret.
    const int Start = hasSelectedText() ? selectionStart() : cursorPosition();
    insert(Text);
    QString All = this->text();
    // A tab is written as the code ^t, so pasting a, tab, b leaves "a^tb" in the box. The whole
    // text is searched, not just the pasted part.
    if (All.contains(QChar('\t'))) {
        All.replace(QChar('\t'), QStringLiteral("^t"));
        setText(All);
    }
    // The caret stays at the start of what was replaced.
    setCursorPosition(Start);
}

// Catches the paste shortcut so that keyboard pasting goes through PasteText; other keys are
// handled by QLineEdit.
void TFindBoxEdit::keyPressEvent(QKeyEvent* Event) {
    if (Event->matches(QKeySequence::Paste)) {
        if (QClipboard* C = QGuiApplication::clipboard()) PasteText(C->text());
        Event->accept();
        return;
    }
    QLineEdit::keyPressEvent(Event);
}

// Creates the controls, connects them and lets UpdateControls place them. Built stays false until
// the end, so signals sent while the controls are being filled do not reach the shared options.
TFindReplaceForm::TFindReplaceForm(QWidget* Owner) : TFloatingNonModalForm(Owner) {
    setWindowTitle(QStringLiteral("Find/Replace"));
    setWindowFlag(Qt::Tool, true);
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    HelpTopic = 6000;
    PageControl = new QTabBar(this);
    PageControl->addTab(QStringLiteral("Find"));
    PageControl->addTab(QStringLiteral("Replace"));
    PageControl->setGeometry(8, 6, 477, 24);
    Panel = new QWidget(this);
    Panel->setGeometry(8, 30, 477, 97);
    FindLbl = new QLabel(QStringLiteral("&Find what:"), Panel);
    FindLbl->setGeometry(8, 10, 90, 20);
    FindCmbBx = new QComboBox(Panel);
    FindCmbBx->setEditable(true);
    FindCmbBx->setLineEdit(new TFindBoxEdit(FindCmbBx));
    // The combo box must not add typed text by itself: the lists are filled from the histories in
    // FindReplaceOps.
    FindCmbBx->setInsertPolicy(QComboBox::NoInsert);
    FindCmbBx->setGeometry(100, 8, 250, 22);
    FindLbl->setBuddy(FindCmbBx);
    ReplaceLbl = new QLabel(QStringLiteral("&Replace with:"), Panel);
    ReplaceCmbBx = new QComboBox(Panel);
    ReplaceCmbBx->setEditable(true);
    ReplaceCmbBx->setLineEdit(new TFindBoxEdit(ReplaceCmbBx));
    ReplaceCmbBx->setInsertPolicy(QComboBox::NoInsert);
    ReplaceLbl->setBuddy(ReplaceCmbBx);
    for (int32_t Box = 0; Box < 2; ++Box) {
        QToolButton* B = new QToolButton(Panel);
        ShowCommandPicture(*B, FfSymbolPicture, "Add special symbol", "^");
        B->setToolTip(QStringLiteral("Add special symbol"));
        connect(B, &QToolButton::clicked, this, [this, Box] { ShowSymbolMenu(Box); });
        SymbolBtns[size_t(Box)] = B;
        for (int32_t I = 0; I < 4; ++I) {
            QToolButton* F = new QToolButton(Panel);
            const int32_t Command = FfFormatCommands[Box][I];
            ShowCommandPicture(*F, Command, FfFormatCaptions[I]);
            // Command is captured by value, since it changes with each turn of the loop. The
            // update afterwards refreshes the button hints to show the format just set.
            connect(F, &QToolButton::clicked, this, [this, Command] {
                if (FfRunCommand) FfRunCommand(Command);
                UpdateControls(false);
            });
            FormatBtns[size_t(Box)][size_t(I)] = F;
        }
    }
    FindFmtChkBx = new QCheckBox(QStringLiteral("For&mat"), Panel);
    RplcFmtChkBx = new QCheckBox(QStringLiteral("Forma&t"), Panel);
    FindNextBtn = new QPushButton(QStringLiteral("Find &Next"), this);
    FindNextBtn->setDefault(true);
    FindAllBtn = new QPushButton(QStringLiteral("Find && &Select All"), this);
    RplcBtn = new QPushButton(QStringLiteral("Re&place"), this);
    RplcAllBtn = new QPushButton(QStringLiteral("Replace &All"), this);
    MoreLessBtn = new QPushButton(QStringLiteral("More"), this);
    CloseBtn = new QPushButton(QStringLiteral("Close"), this);
    CloseBtn->setProperty("CancelRole", true);
    OptPanel = new QGroupBox(QStringLiteral("Options"), Panel);
    WholeWordsChkBx = new QCheckBox(QStringLiteral("&Whole words"), OptPanel);
    WholeWordsChkBx->setGeometry(8, 18, 120, 20);
    MatchChkBx = new QCheckBox(QStringLiteral("&Exact match"), OptPanel);
    MatchChkBx->setGeometry(8, 38, 120, 20);
    WildcardChkBx = new QCheckBox(QStringLiteral("&Use wildcards"), OptPanel);
    WildcardChkBx->setGeometry(8, 58, 120, 20);
    DirectionLbl = new QLabel(QStringLiteral("Search &direction:"), OptPanel);
    DirectionLbl->setGeometry(150, 18, 110, 20);
    DirectionCmbBx = new QComboBox(OptPanel);
    DirectionCmbBx->addItems({QStringLiteral("Backward"), QStringLiteral("Forward")});
    DirectionCmbBx->setGeometry(260, 16, 100, 22);
    DirectionLbl->setBuddy(DirectionCmbBx);
    SearchScopeLbl = new QLabel(this);
    QFont Bold = SearchScopeLbl->font();
    Bold.setBold(true);
    SearchScopeLbl->setFont(Bold);
    SearchScopeLbl->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    SearchScopeLbl2 = new QLabel(QStringLiteral("Search:"), this);
    SelRadBtn = new QRadioButton(QStringLiteral("se&lection"), this);
    WholeDocRadBtn = new QRadioButton(QStringLiteral("w&hole document"), this);
    // The scope radio buttons stay hidden until ShowScope is called with a radio value.
    SearchScopeLbl2->hide();
    SelRadBtn->hide();
    WholeDocRadBtn->hide();

    // The tab is stored in the shared state first, because UpdateControls reads it from there. The
    // window is resized since the two tabs can need different heights.
    connect(PageControl, &QTabBar::currentChanged, this, [this](int Index) {
        if (!Built || FUpdating) return;
        FindReplaceOps().ActiveTab = uint8_t(Index);
        UpdateControls(true);
    });
    for (QCheckBox* C : {FindFmtChkBx, RplcFmtChkBx, WholeWordsChkBx, MatchChkBx, WildcardChkBx})
        connect(C, &QCheckBox::toggled, this, [this, C] { ControlChange(C); });
    connect(DirectionCmbBx, &QComboBox::currentIndexChanged, this, [this] { ControlChange(DirectionCmbBx); });
    connect(MoreLessBtn, &QPushButton::clicked, this, [this] { ControlChange(MoreLessBtn); });
    connect(CloseBtn, &QPushButton::clicked, this, [this] { close(); });
    // The number selects the case in RunAction; the four buttons are not connected in the order of
    // those numbers.
    connect(FindNextBtn, &QPushButton::clicked, this, [this] { RunAction(0); });
    connect(FindAllBtn, &QPushButton::clicked, this, [this] { RunAction(2); });
    connect(RplcBtn, &QPushButton::clicked, this, [this] { RunAction(1); });
    connect(RplcAllBtn, &QPushButton::clicked, this, [this] { RunAction(3); });
    Built = true;
    UpdateControls(true);
}

// Copies both box texts to the shared state, which is where the operations read them.
void TFindReplaceForm::TakeBoxes() {
    TFindReplaceOps& Ops = FindReplaceOps();
    Ops.FindText = FfW(FindCmbBx->currentText());
    Ops.ReplaceText = FfW(ReplaceCmbBx->currentText());
}

void TFindReplaceForm::RunAction(int32_t Action) {
    TFindReplaceOps& Ops = FindReplaceOps();
    // Busy keeps a button press from starting a second operation while one is still going on.
    if (Ops.Busy) return;
    TDoc* Doc = FfActiveDoc ? FfActiveDoc() : nullptr;
    if (!Doc) return;
    TakeBoxes();
    switch (Action) {
    case 0: Ops.FindNext(*Doc); break;
    case 1: Ops.Replace(*Doc, false); break;
    case 2: Ops.FindAll(*Doc, false, false); break;
    case 3: Ops.FindAll(*Doc, true, false); break;
    default: break;
    }
    // An operation can change the histories and texts, so the controls are brought up to date,
    // without resizing the window.
    UpdateControls(false);
}

// Writes one changed control to the shared state and then refreshes the window from it. Changes
// that UpdateControls makes itself arrive here as signals too, and FUpdating turns them away.
void TFindReplaceForm::ControlChange(QObject* Sender) {
    if (!Built || FUpdating) return;
    TFindReplaceOps& Ops = FindReplaceOps();
    // A reference to the shared byte, so the assignments below take effect at once.
    uint8_t& Options = Ops.OptionByte();
    if (Sender == MoreLessBtn) {
        Ops.OptionsShown = !Ops.OptionsShown;
        // Hiding the options also drops both formats, so no format remains in force whose controls
        // are out of sight. The flags in the option byte are kept.
        if (!Ops.OptionsShown) {
            Ops.FindFormatChecked = Ops.ReplaceFormatChecked = false;
            FindState().FindFormat.Clear();
            FindState().ReplaceFormat.Clear();
        }
        UpdateControls(true);
        return;
    }
    if (Sender == FindFmtChkBx) {
        Ops.FindFormatChecked = FindFmtChkBx->isChecked();
        // Unchecking the box discards the format itself; checking it again starts with an empty
        // one.
        if (!Ops.FindFormatChecked) FindState().FindFormat.Clear();
    } else if (Sender == RplcFmtChkBx) {
        Ops.ReplaceFormatChecked = RplcFmtChkBx->isChecked();
        if (!Ops.ReplaceFormatChecked) FindState().ReplaceFormat.Clear();
    } else if (Sender == WholeWordsChkBx) {
        Options = uint8_t(WholeWordsChkBx->isChecked() ? Options | foWholeWords : Options & ~foWholeWords);
    } else if (Sender == MatchChkBx) {
        Options = uint8_t(MatchChkBx->isChecked() ? Options | foExactMatch : Options & ~foExactMatch);
    } else if (Sender == WildcardChkBx) {
        Options = uint8_t(WildcardChkBx->isChecked() ? Options | foWildcards : Options & ~foWildcards);
    } else if (Sender == DirectionCmbBx) {
        // Index 0 is "Backward", the first item added in the constructor.
        Options = uint8_t(DirectionCmbBx->currentIndex() == 0 ? Options | foBackward : Options & ~foBackward);
    }
    UpdateControls(false);
}

// Brings the whole window into line with the shared state. Resize also sets the panel and window
// size, and is needed when the tab or the options part changes; without it only contents,
// visibility and positions inside the window are refreshed.
void TFindReplaceForm::UpdateControls(bool Resize) {
    TFindReplaceOps& Ops = FindReplaceOps();
    // Setting checks, tabs and indices below sends the same signals as the user's clicks; with
    // this set, the handlers ignore them.
    FUpdating = true;
    // The old frame and top are needed further down, after the size has changed, to decide where
    // the window goes.
    const QRect Before = frameGeometry();
    const int BeforeY = y();
    const bool More = Ops.OptionsShown;
    const bool ReplaceTab = Ops.ActiveTab == 1;
    const uint8_t Options = Ops.OptionByte();
    PageControl->setCurrentIndex(Ops.ActiveTab);
    // The histories.
    auto Fill = [](QComboBox* Box, const std::vector<WideString>& Items) {
        // clear() and addItems() change the text in the edit box, so it is remembered here and put
        // back at the end.
        const QString Text = Box->currentText();
        QStringList List;
        for (const WideString& W : Items) List << FfQ(W);
        QStringList Old;
        for (int I = 0; I < Box->count(); ++I) Old << Box->itemText(I);
        // The list is rebuilt only when it differs from the history.
        if (Old != List) {
            Box->clear();
            Box->addItems(List);
        }
        Box->setEditText(Text);
    };
    Fill(FindCmbBx, Ops.FindHistory);
    Fill(ReplaceCmbBx, Ops.ReplaceHistory);
    // The texts in FindReplaceOps win over what the boxes show, which is why RunAction calls
    // TakeBoxes before it comes here.
    if (FfW(FindCmbBx->currentText()) != Ops.FindText) FindCmbBx->setEditText(FfQ(Ops.FindText));
    if (FfW(ReplaceCmbBx->currentText()) != Ops.ReplaceText) ReplaceCmbBx->setEditText(FfQ(Ops.ReplaceText));
    FindFmtChkBx->setVisible(More);
    FindFmtChkBx->setChecked(Ops.FindFormatChecked);
    OptPanel->setVisible(More);
    // With the options shown, the find box's format row lies below it: the
    // replace row goes under that row, and the panel grows by as much.
    const int ReplaceTop = More ? 56 : 36;
    // 16 more units are needed only where both format rows are on show, that is on the Replace tab
    // with the options open.
    const int ReplaceExtra = More && ReplaceTab ? 16 : 0;
    ReplaceLbl->setGeometry(8, ReplaceTop + 2, 90, 20);
    ReplaceCmbBx->setGeometry(100, ReplaceTop, 250, 22);
    SymbolBtns[1]->setGeometry(352, ReplaceTop - 1, 22, 24);
    SymbolBtns[0]->setGeometry(352, 7, 22, 24);
    for (QWidget* W : {static_cast<QWidget*>(ReplaceLbl), static_cast<QWidget*>(ReplaceCmbBx),
                       static_cast<QWidget*>(SymbolBtns[1]), static_cast<QWidget*>(RplcBtn),
                       static_cast<QWidget*>(RplcAllBtn)})
        W->setVisible(ReplaceTab);
    RplcFmtChkBx->setVisible(ReplaceTab && More);
    RplcFmtChkBx->setChecked(Ops.ReplaceFormatChecked);
    FindFmtChkBx->setGeometry(100, 32, 80, 18);
    RplcFmtChkBx->setGeometry(100, ReplaceTop + 24, 80, 18);
    for (int32_t Box = 0; Box < 2; ++Box) {
        // A row of format buttons needs the options open and its own Format box checked; the
        // replace row also needs the Replace tab.
        const bool Shown = More && (Box == 0 ? Ops.FindFormatChecked : (ReplaceTab && Ops.ReplaceFormatChecked));
        for (int32_t I = 0; I < 4; ++I) {
            QToolButton* B = FormatBtns[size_t(Box)][size_t(I)];
            B->setGeometry(180 + I * 26, Box == 0 ? 30 : ReplaceTop + 22, 26, 20);
            // The pictures come once the strip is loaded (after this window is made).
            ShowCommandPicture(*B, FfFormatCommands[Box][I], FfFormatCaptions[I]);
            B->setVisible(Shown);
        }
        ShowCommandPicture(*SymbolBtns[size_t(Box)], FfSymbolPicture, "Add special symbol", "^");
    }
    // The format hints say what is set.
    for (int32_t Box = 0; Box < 2; ++Box) {
        const TFindFormat& F = Box == 0 ? FindState().FindFormat : FindState().ReplaceFormat;
        for (int32_t I = 0; I < 4; ++I) FormatBtns[size_t(Box)][size_t(I)]->setToolTip(FfQ(FindFormatHint(F, Box == 1, I)));
    }
    // The option byte; "Whole words" means nothing with wildcards.
    const bool Wild = (Options & foWildcards) != 0;
    // With wildcards the box is shown unchecked, but the foWholeWords bit is left alone, so the
    // check returns when wildcards are switched off. FUpdating keeps this display change from
    // being written back.
    WholeWordsChkBx->setChecked(!Wild && (Options & foWholeWords));
    WholeWordsChkBx->setEnabled(!Wild);
    MatchChkBx->setChecked(Options & foExactMatch);
    WildcardChkBx->setChecked(Wild);
    // Forward is the state without the foBackward flag, so it is index 1.
    DirectionCmbBx->setCurrentIndex((Options & foBackward) ? 0 : 1);
    OptPanel->setGeometry(8, ReplaceTab ? ReplaceTop + 44 : 54, 460, 84);
    MoreLessBtn->setText(More ? QStringLiteral("Less \u25B2") : QStringLiteral("More \u25BC"));
    // The panel is 97 high with the options closed, 177 on the Find tab with them open and 193 on
    // the Replace tab.
    const int PanelHeight = 97 + (More ? 80 : 0) + ReplaceExtra;
    const int ButtonsTop = 30 + PanelHeight + 4;
    // The size is fixed, so the user cannot drag it; changing it is left to this function.
    if (Resize) {
        Panel->setGeometry(8, 30, 477, PanelHeight);
        const int ClientHeight = 145 + (More ? 80 : 0) + ReplaceExtra + 28;
        setFixedSize(493, ClientHeight);
    }
    int X = 8;
    for (QPushButton* B : {FindNextBtn, FindAllBtn, RplcBtn, RplcAllBtn, MoreLessBtn, CloseBtn}) {
        // isVisibleTo tells whether the button would show once the window does, so the row is also
        // right while the window is hidden. Leaving out the replace buttons closes the gap: on the
        // Find tab the buttons start at 8, 82, 196 and 270.
        if (!B->isVisibleTo(this) && (B == RplcBtn || B == RplcAllBtn)) continue;
        const int Width = B == FindAllBtn ? 110 : 70;
        B->setGeometry(X, ButtonsTop, Width, 24);
        X += Width + 4;
    }
    SearchScopeLbl->setGeometry(8, ButtonsTop + 28, 477, 18);
    SearchScopeLbl2->setGeometry(8, ButtonsTop + 28, 60, 18);
    SelRadBtn->setGeometry(70, ButtonsTop + 28, 100, 18);
    WholeDocRadBtn->setGeometry(170, ButtonsTop + 28, 140, 18);
    if (Resize && isVisible()) {
        // The design sizes above are for the design font: the texts get their
        // room again, as when the window was shown.
        FitFormToText(this);
        // Restores the former top before the difference in height is worked out.
        move(x(), BeforeY);
        // A window that grows keeps inside the main window's bottom edge; one that
        // shrinks while sitting on that edge stays on it.
        const int Delta = frameGeometry().height() - Before.height();
        if (Delta != 0 && FfMainWindowRect) {
            const QRect Main = FfMainWindowRect();
            // If the frame's bottom was at 780, grows by 96 and the main window ends at 800, it
            // would reach 876, so the window moves up by 76, though not above the main window's
            // top. A window at or below that bottom edge that shrinks by 96 moves down by 96
            // instead.
            if (Main.isValid() && Delta > 0 && Before.bottom() + Delta > Main.bottom())
                move(x(), std::max(Main.top(), BeforeY - (Before.bottom() + Delta - Main.bottom())));
            else if (Main.isValid() && Delta < 0 && Before.bottom() >= Main.bottom())
                move(x(), BeforeY - Delta);
        }
        KeepWindowInWorkArea(this);
    }
    // From here on the signals count as the user's again.
    FUpdating = false;
}

// A negative Radio shows the plain label; otherwise the label gives way to the two radio buttons,
// with 1 checking the selection and other values the whole document.
void TFindReplaceForm::ShowScope(const std::string& Label, int32_t Radio) {
    const bool Radios = Radio >= 0;
    SearchScopeLbl->setVisible(!Radios);
    SearchScopeLbl->setText(QString::fromStdString(Label));
    SearchScopeLbl2->setVisible(Radios);
    SelRadBtn->setVisible(Radios);
    WholeDocRadBtn->setVisible(Radios);
    if (Radios) (Radio == 1 ? SelRadBtn : WholeDocRadBtn)->setChecked(true);
}

int32_t TFindReplaceForm::ScopeChoice() const {
    // isVisible() is also false while the window itself is hidden, so -1 means that the user has
    // no scope choice in view.
    if (!SelRadBtn->isVisible()) return -1;
    return SelRadBtn->isChecked() ? 1 : 0;
}

void TFindReplaceForm::ShowSymbolMenu(int32_t Box) {
    ShowSymbolMenu(Box, SymbolBtns[size_t(Box)], Box == 0 ? FindCmbBx : ReplaceCmbBx);
}

// Offers the caret codes for one box and inserts the chosen one at the caret of Target. Button and
// Target are parameters, so the menu can serve other controls than this window's own.
void TFindReplaceForm::ShowSymbolMenu(int32_t Box, QToolButton* Button, QComboBox* Target) {
    QMenu Menu(Button);
    for (const TCaretCodeRow& Row : CaretCodeTable) {
        // A row with Allowed 2 is left out for the find box and one with 1 for the replace box;
        // any other row is offered for both.
        if ((Box == 0 && Row.Allowed == 2) || (Box == 1 && Row.Allowed == 1)) continue;
        const char Letter = Row.Letter;
        Menu.addAction(QString::fromUtf8(Row.Caption), Target, [Target, Letter] {
            // insert() replaces selected text, and the letter t, for example, goes in as ^t. The
            // focus returns to the box so that typing can go on.
            Target->lineEdit()->insert(QStringLiteral("^") + QChar(Letter));
            Target->setFocus();
        });
    }
    // exec() returns only after the menu has closed, so the local Menu lives as long as it is
    // needed.
    Menu.exec(Button->mapToGlobal(QPoint(Button->width(), 0)));
}

// The close is refused and the window only hidden, so its controls and position are still there
// when ShowFindReplace shows it again.
void TFindReplaceForm::closeEvent(QCloseEvent* Event) {
    // Hidden, not destroyed; every document forgets where its search began.
    Event->ignore();
    hide();
    if (FfActiveDoc)
        if (TDoc* Doc = FfActiveDoc()) Doc->ForgetFindStartPos();
}

// The scope radio buttons can be used only while this window is active. On activation the scope
// label is worked out again, since the document may have changed in the meantime.
void TFindReplaceForm::changeEvent(QEvent* Event) {
    TFloatingNonModalForm::changeEvent(Event);
    if (Event->type() == QEvent::ActivationChange) {
        SelRadBtn->setEnabled(isActiveWindow());
        WholeDocRadBtn->setEnabled(isActiveWindow());
        if (isActiveWindow() && FfActiveDoc)
            if (TDoc* Doc = FfActiveDoc()) FindReplaceOps().UpdateScopeLabel(*Doc);
    }
}

TFindReplaceForm* FindReplaceForm() { return FfInstance.get(); }

// Creates the window once and connects it with the shared operations; further calls return at
// once. Functions that need the window call this first.
void CreateFindReplaceForm() {
    if (FfInstance) return;
    FfInstance = std::make_unique<TFindReplaceForm>(nullptr);
    TFindReplaceOps& Ops = FindReplaceOps();
    Ops.LastOperation = 4;
    FindState().FindFormat.Clear();
    FindState().ReplaceFormat.Clear();
    TFindHost& H = Ops.Host;
    // The host functions look up FfInstance when they are called instead of keeping a pointer, so
    // they give a harmless result once the window has been freed.
    H.WindowVisible = [] { return FfInstance && FfInstance->isVisible(); };
    H.WindowActive = [] { return FfInstance && FfInstance->isActiveWindow(); };
    H.ShowWindow = [](bool Show) {
        if (!FfInstance) return;
        if (Show) FfInstance->ShowFloating(true);
        else FfInstance->hide();
    };
    H.FocusBox = [](int32_t Box) {
        if (!FfInstance || !FfInstance->isVisible()) return;
        if (Box == 1) FfInstance->ReplaceCmbBx->setFocus();
        else FfInstance->FindCmbBx->setFocus();
    };
    // -1 is the same answer ScopeChoice gives when no radio buttons are in view.
    H.ScopeChoice = [] { return FfInstance && FfInstance->isVisible() ? FfInstance->ScopeChoice() : -1; };
    H.ShowScope = [](const std::string& Label, int32_t Radio) {
        if (FfInstance) FfInstance->ShowScope(Label, Radio);
    };
    // Lets the operations refresh the window after they change the shared state themselves.
    H.Changed = [] {
        if (FfInstance) FfInstance->UpdateControls(false);
    };
}

void FreeFindReplaceForm() {
    // The host is emptied before the window goes, so the operations have no callback into it while
    // it is being destroyed.
    FindReplaceOps().Host = TFindHost{};
    FfInstance.reset();
}

// Sets the shared state, refreshes the window and then shows it. A negative Tab keeps the current
// tab, 1 picks Replace and other values Find; a null FindText keeps the current text.
void ShowFindReplace(int32_t Tab, const WideString* FindText) {
    CreateFindReplaceForm();
    TFindReplaceOps& Ops = FindReplaceOps();
    if (Tab >= 0) Ops.ActiveTab = uint8_t(Tab == 1 ? 1 : 0);
    if (FindText) Ops.FindText = *FindText;
    TFindReplaceForm* F = FfInstance.get();
    F->UpdateControls(F->ShowCount == 0);
    // When the host takes over with its pane, this window stays as it was, but the tab and the
    // text are already set for both.
    if (Ops.Host.UseFindPane && Ops.Host.UseFindPane()) return;
    F->ShowFloating(true);
    F->FindCmbBx->setFocus();
    // With the text selected, typing replaces the previous search.
    F->FindCmbBx->lineEdit()->selectAll();
    F->raise();
    F->activateWindow();
}

// Takes over the stored settings, creating the window if needed. The position goes to SavedLeft
// and SavedTop, the rest to the shared state, and the closing UpdateControls shows it.
void LoadFindReplaceSettings(const TFindReplaceState& State) {
    CreateFindReplaceForm();
    TFindReplaceOps& Ops = FindReplaceOps();
    FfInstance->SavedLeft = State.X;
    FfInstance->SavedTop = State.Y;
    // Size is used as a yes or no value: anything but 0 means the options part is open, and
    // SaveFindReplaceSettings writes 1 for it.
    Ops.OptionsShown = State.Size != 0;
    Ops.OptionByte() = State.FindTextFlags;
    Ops.FindHistory.clear();
    Ops.ReplaceHistory.clear();
    // Oldest first, each to the top: the stored order stays.
    for (auto It = State.FindHistory.rbegin(); It != State.FindHistory.rend(); ++It) Ops.AddToHistory(0, *It);
    for (auto It = State.ReplaceHistory.rbegin(); It != State.ReplaceHistory.rend(); ++It) Ops.AddToHistory(1, *It);
    // The boxes start empty, while the earlier texts are offered in their lists.
    Ops.FindText.clear();
    Ops.ReplaceText.clear();
    FfInstance->UpdateControls(true);
}

void SaveFindReplaceSettings(TFindReplaceState& State) {
    TFindReplaceOps& Ops = FindReplaceOps();
    // A window that was never shown has no position of the user's, so X and Y in State keep their
    // values.
    if (FfInstance && FfInstance->ShowCount > 0) {
        State.X = FfInstance->x();
        State.Y = FfInstance->y();
    }
    State.Size = Ops.OptionsShown ? 1 : 0;
    State.FindTextFlags = Ops.OptionByte();
    State.FindHistory = Ops.FindHistory;
    State.ReplaceHistory = Ops.ReplaceHistory;
}

// The callback may be replaced at any time or set to an empty function, in which case RunAction
// does nothing.
void SetFindTargetDocument(std::function<TDoc*()> Active) { FfActiveDoc = std::move(Active); }
void SetFindCommandRunner(std::function<void(int32_t)> Run) { FfRunCommand = std::move(Run); }
void SetFindMainWindowRect(std::function<QRect()> Rect) { FfMainWindowRect = std::move(Rect); }

} // namespace qv
