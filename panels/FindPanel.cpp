/*
 * Runs the search pane of the Control Board, from typed text to clickable results. An edit is only
 * noted at first; the idle step moves it into the shared find state, then searches the chosen
 * documents slice by slice. The refresh compiles the pattern, copies shared state into the
 * controls and, once the search is complete, builds the result list whose link numbers lead back
 * to documents and hits. PatternValid, PendingBox and LastChangeTick tie these steps together. The
 * last part edits the find and replace formats behind the format buttons. RegisterFindPane has to
 * run before the board can create the pane.
 */
#include "panels/FindPanel.h"

#include "commands/Command.h"
#include "commands/MenuBar.h"
#include "commands/Menus.h"
#include "document/Doc.h"
#include "document/Par.h"
#include "document/SearchScope.h"
#include "document/Services.h"
#include "foundation/HyperBoxControlsW.h"
#include "foundation/InterfaceColors.h"
#include "foundation/Options.h"
#include "foundation/Units.h"
#include "layout/HoverPreview.h"
#include "panels/ControlBoard.h"
#include "panels/ControlBoardSettings.h"
#include "panels/FontFormatForm.h"
#include "panels/FontFormatLogic.h"
#include "panels/ParFormatForm.h"
#include "panels/ParFormatLogic.h"
#include "panels/RevealReport.h"
#include "panels/SectionReport.h"
#include "proofing/ChooseLangForm.h"
#include "proofing/FindForm.h"
#include "proofing/FindOperations.h"
#include "proofing/FindPaneSearch.h"
#include "proofing/FindPattern.h"
#include "shell/DocDisp.h"
#include "shell/IdleWork.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

#include <algorithm>

namespace qv {

namespace {

// Set at the end of the constructor and cleared by the destructor, so it is null whenever no pane
// exists. The free functions below reach the pane through it and have to test it.
TFindPanel* TheFindPanel = nullptr;
// Tested in Options.Edit.Flags by the UseFindPane hook; without this bit the hook returns false
// and the pane does not take over.
constexpr uint32_t FpFindPaneBit = 0x200000;
// The format buttons under the find box and the replace box: font, paragraph, style, language.
constexpr int32_t FpFormatCommands[2][4] = {{12001, 9001, 9301, 12441}, {12002, 9002, 9302, 12442}};
// The picture of the "Add special symbol" buttons (one of the program's own small ones).
constexpr int32_t FpSymbolPicture = 1000000019;
// The order has to match the columns of FpFormatCommands, because one index picks both the command
// and its caption.
constexpr const char* FpFormatCaptions[4] = {"Font", "Paragraph", "Style", "Language"};
// The results wait until more than this many ticks have passed since the last change: 1000 still
// waits, 1001 rebuilds.
constexpr uint32_t FpRebuildPause = 1000;
constexpr uint32_t FpSliceWakeMs = 10;   // between two slices of a running search

QString FpQ(const WideString& T) { return QString::fromStdU16String(T); }
WideString FpW(const QString& T) { return T.toStdU16String(); }

// The order of this list matters: a document's place in it is the number written into the result
// links, and FpDocAt turns that number back into a document.
std::vector<TDoc*> FpOpenDocs() { return FindPaneHooks().OpenDocs(); }
std::vector<TDoc*> FpSelectedDocs() { return FindPaneHooks().SelectedDocs(); }
TDoc* FpActiveDoc() { return FindPaneHooks().ActiveDoc(); }
bool FpWindowVisible() { return FindPaneHooks().WindowVisible(); }

// Gives -1 for a document that is no longer open. FpDocAt is the inverse and answers null for an
// index outside the list.
int32_t FpIndexOf(TDoc* Doc) {
    const std::vector<TDoc*> Docs = FpOpenDocs();
    auto It = std::find(Docs.begin(), Docs.end(), Doc);
    return It == Docs.end() ? -1 : int32_t(It - Docs.begin());
}

TDoc* FpDocAt(int32_t Index) {
    const std::vector<TDoc*> Docs = FpOpenDocs();
    return Index >= 0 && Index < int32_t(Docs.size()) ? Docs[size_t(Index)] : nullptr;
}

void FpFocusDocument() {
    if (const auto& Focus = ControlBoardHost().FocusDocument) Focus();
}

void FpClearAllHits() {
    for (TDoc* D : FpOpenDocs()) D->ClearFindHighlight();
}

void FpLeaveHeaderFooter(TDoc& Doc) {
    if (Doc.EditedHeaderFooter) CommandManager().ExecuteCommand(7200);
}

std::string FpFileName(const TDoc& Doc) {
    const std::string& Path = Doc.DocFileName;
    const size_t Slash = Path.find_last_of("/\\");
    return Slash == std::string::npos ? Path : Path.substr(Slash + 1);
}

// The deferred text of a box, with tab characters written as "^t".
WideString FpBoxText(QComboBox* Box) {
    WideString T = FpW(Box->currentText());
    WideString Out;
    for (char16_t C : T) {
        if (C == u'\t') Out += u"^t";
        else Out += C;
    }
    return Out;
}

// The number of the line that holds Pos, counting every laid-out line of the
// paragraphs before it (1 for the first line); 0 when its paragraph has no lines.
int32_t FpLineNumber(TDoc& Doc, const TDocPos& Pos) {
    // With two paragraphs of 3 and 2 lines before it, a position on the first line of its own
    // paragraph gives 5 + 0 + 1 = 6.
    TPar* Own = Doc.Par(Pos.Par);
    if (!Own || Own->Lines.empty()) return 0;
    int32_t Before = 0;
    for (int32_t P = 0; P < Pos.Par; ++P)
        if (TPar* Par = Doc.Par(P)) Before += int32_t(Par->Lines.size());
    // The offset is held to the last character, so a position at the paragraph's end counts as its
    // last line; an empty paragraph uses offset 0. The second clamp keeps the result within the
    // lines that exist.
    const int32_t Line = Own->FindLine(std::clamp(Pos.Offset, 0, std::max(0, Own->Length() - 1)), 0, false);
    return Before + std::clamp(Line, 0, Own->LineCount() - 1) + 1;
}

} // namespace

// Before a dispatcher exists the list is empty, so callers can loop over it without a test of
// their own.
std::vector<TDoc*> OpenDocumentList() {
    if (TDocDispatcher* D = DocDispatcher()) return D->Documents();
    return {};
}

std::vector<TDoc*> SelectedDocumentList() {
    if (TDocDispatcher* D = DocDispatcher()) return D->SelectedDocs;
    return {};
}

TDoc* ActiveDocument() { return ActiveDoc(); }

bool FindReplaceWindowShown() {
    TFindReplaceForm* F = FindReplaceForm();
    return F && F->isVisible();
}

// One function-local instance serves the whole program. It is created on first use, so other code
// can fill in the hooks during start-up in any order.
TFindPaneHooks& FindPaneHooks() {
    static TFindPaneHooks Hooks;
    return Hooks;
}

// A comma goes in wherever the number of digits still to come is a multiple of three: 1234567 gets
// one before the 2 and one before the 5, giving 1,234,567. The minus sign is added afterwards so
// that it does not count as a digit.
WideString GroupDigits(int64_t N) {
    std::string Digits = std::to_string(N < 0 ? -N : N);
    std::string Out;
    for (size_t I = 0; I < Digits.size(); ++I) {
        if (I > 0 && (Digits.size() - I) % 3 == 0) Out += ',';
        Out += Digits[I];
    }
    if (N < 0) Out = "-" + Out;
    return WideString(Out.begin(), Out.end());
}

// Moves one step every 300 ticks and repeats after 1200; at 700 the index is 2, with the dots at
// the right. The second and fourth texts are equal, which makes the dots swing back and forth, and
// each text has five characters.
const char16_t* FindPaneAnimation(uint32_t Now) {
    static const char16_t* const Suffixes[4] = {u"...  ", u" ... ", u"  ...", u" ... "};
    return Suffixes[(Now / 300) % 4];
}

// Writes the markup shown in the results box. Links carry two numbers: 50 with the document index
// for a heading, 1000 plus the index with the hit number for a hit, and 10000 plus the index for
// its replace link. The fourth hit of document 2 is therefore 1002 and 3, and its replace link
// 10002 and 3. LinkClick, LinkHint and LinkHover decode the same ranges. Listable is only ever set
// to true here, so the caller has to start it at false.
WideString BuildFindResultsText(const std::vector<TDoc*>& Docs, bool SeveralDocs, bool ReplaceMode,
                                const std::function<int32_t(TDoc*)>& Index, bool& Listable) {
    WideString R;
    R.reserve(32768);
    const TRevealPaneState& P = RevealPaneState();
    const TColor Tint = PaneGreyTint(P.PanelColor, P.DarkInterface);
    // Numbers inside the markup are written without the commas of GroupDigits, which is kept for
    // counts the user reads.
    auto Num = [](int64_t N) {
        const std::string S = std::to_string(N);
        return WideString(S.begin(), S.end());
    };
    for (TDoc* Doc : Docs) {
        const std::vector<TDocRange>& Hits = FindPaneHitRanges(*Doc);
        // A document whose hits are out of date or empty adds nothing, not even a heading.
        if (!FindPaneHitsValid(*Doc) || Hits.empty()) continue;
        const TFindPaneHits& Rec = FindPaneHits(*Doc);
        const int32_t D = Index(Doc);
        const int32_t Count = int32_t(Hits.size());
        const bool Expanded = !Rec.Collapsed;
        // The heading carries the pair 50 and D twice, on the expand mark and on the file name, so
        // a click on either one folds the document.
        if (SeveralDocs) {
            if (!R.empty()) R += u"\021";
            R += u"\r" + HyperLink2(50, D, WideString(1, Expanded ? u'\006' : u'\007'));
            const std::string Name = FpFileName(*Doc);
            R += u"\005\002" + Num(50) + u":" + Num(D) + u"\003\f" + FpW(QString::fromStdString(Name)) + u"\f \016" +
                 Num(int64_t(uint32_t(RGB(255, 0, 0)))) + u"\016(" + GroupDigits(Count) + u")\016\016";
            if (Expanded) R += u":";
            R += u"\005\r";
            if (Expanded) R += u"\r";
        }
        // Set before the folded state is looked at, so a folded document still counts towards
        // enabling Select All.
        if (Count >= 1 && Count <= FindPaneListableHits) Listable = true;
        // With a single document there is no heading to unfold it again, so its hits are listed
        // even when Collapsed is set.
        if (Expanded || !SeveralDocs) {
            if (Count > FindPaneListableHits) {
                R += u"Too many matches.\r";
            } else {
                for (int32_t I = 0; I < Count; ++I) {
                    if (I > 0) R += u"\r";
                    // Rows alternate between the tint and the panel colour, starting with the tint
                    // for hit 0. The number shown to the user is one higher than the number in the
                    // link.
                    R += u"\020" + Num(int64_t(uint32_t(I % 2 == 0 ? Tint : P.PanelColor))) + u"\020\r" + Num(I + 1) +
                         u".\u00A0";
                    // HitTexts may hold fewer entries than there are hits; a hit without a text
                    // keeps its row and gets an empty one.
                    const WideString Text = size_t(I) < Rec.HitTexts.size() ? Rec.HitTexts[size_t(I)] : WideString();
                    R += HyperLink2(1000 + D, I, Text);
                    // An octal escape takes at most three digits, so the literal is the character
                    // 022, the digits 2 and 1, and the character 022 again.
                    if (ReplaceMode) R += u" " + HyperLink2(10000 + D, I, u"\02221\022");
                    R += u"\r";
                }
                // Puts the panel colour back after the last row, so that a tinted row does not
                // colour the heading of the next document.
                if (SeveralDocs) R += u"\r\020" + Num(int64_t(uint32_t(P.PanelColor))) + u"\020 ";
            }
        }
        R += u"\r";
    }
    return R;
}

// ---- The pane ------------------------------------------------------------------

TFindPanel::TFindPanel(QWidget* Owner) : QWidget(Owner) {
    // Ready is still false while the controls are built, so change handlers that test it ignore
    // signals sent before the pane is complete.
    SearchLbl = new QLabel(QStringLiteral("Search:"), this);
    DocsCmb = new QComboBox(this);
    OptionsBtn = new QToolButton(this);
    OptionsBtn->setText(QStringLiteral("\u2699"));
    OptionsBtn->setToolTip(QStringLiteral("Search options"));
    FindLbl = new QLabel(QStringLiteral("Find what:"), this);
    FindCmb = new QComboBox(this);
    FindCmb->setEditable(true);
    FindSymBtn = new QToolButton(this);
    ShowCommandPicture(*FindSymBtn, FpSymbolPicture, "Add special symbol", "^");
    FindSymBtn->setToolTip(QStringLiteral("Add special symbol"));
    MoreBtn = new QToolButton(this);
    FindFmtChk = new QCheckBox(QStringLiteral("Format"), this);
    ReplaceLbl = new QLabel(QStringLiteral("Replace with:"), this);
    ReplaceCmb = new QComboBox(this);
    ReplaceCmb->setEditable(true);
    ReplaceSymBtn = new QToolButton(this);
    ShowCommandPicture(*ReplaceSymBtn, FpSymbolPicture, "Add special symbol", "^");
    ReplaceSymBtn->setToolTip(QStringLiteral("Add special symbol"));
    ReplaceFmtChk = new QCheckBox(QStringLiteral("Format"), this);
    for (size_t Box = 0; Box < 2; ++Box)
        for (size_t I = 0; I < 4; ++I) {
            auto* B = new QToolButton(this);
            const int32_t Command = FpFormatCommands[Box][I];
            ShowCommandPicture(*B, Command, FpFormatCaptions[I]);
            connect(B, &QToolButton::clicked, this, [this, Command] {
                if (!Ready) return;
                CommandManager().ExecuteCommand(Command);
                UpdateFormatBars();
                RequestUIUpdate();
            });
            // The format buttons start hidden; UpdateFormatBars shows a bar only while the options
            // are open and its Format box is checked.
            B->hide();
            FormatBtns[Box][I] = B;
        }
    ResultsLbl = new QLabel(QStringLiteral("Results:"), this);
    ResultsLbl->setWordWrap(true);
    ResultsBox = new THyperBox(this);
    SelectAllBtn = new QPushButton(QStringLiteral("Select All"), this);
    ReplaceAllBtn = new QPushButton(QStringLiteral("Replace All"), this);

    FMenu = std::make_unique<TMenu>(true);
    LoadMenuResource(*FMenu, "FINDPANEL");
    BindMenu(CommandManager(), *FMenu);

    // Qt sends activated only when the user picks an entry, so the index set by the refresh does
    // not count as a change.
    connect(DocsCmb, QOverload<int>::of(&QComboBox::activated), this, [this](int Item) {
        if (!Ready) return;
        DocSet = DocsCmb->itemData(Item).toInt();
        // Zero in LastChangeTick means that no change is waiting. Setting the lowest bit keeps a
        // clock reading of 0 from being taken for that.
        LastChangeTick = FindPaneNow() | 1;
        RequestUIUpdate();
    });
    connect(OptionsBtn, &QToolButton::clicked, this, [this] { PopupOptions(); });
    // Unlike activated, editTextChanged also fires when code sets the text. The Ready test keeps
    // the refresh from recording its own updates as typing.
    connect(FindCmb, &QComboBox::editTextChanged, this, [this](const QString&) {
        if (Ready) NoteChange(FindCmb);
    });
    connect(ReplaceCmb, &QComboBox::editTextChanged, this, [this](const QString&) {
        if (Ready) NoteChange(ReplaceCmb);
    });
    connect(FindSymBtn, &QToolButton::clicked, this, [this] { TFindReplaceForm::ShowSymbolMenu(0, FindSymBtn, FindCmb); });
    connect(ReplaceSymBtn, &QToolButton::clicked, this,
            [this] { TFindReplaceForm::ShowSymbolMenu(1, ReplaceSymBtn, ReplaceCmb); });
    connect(MoreBtn, &QToolButton::clicked, this, [this] {
        // An existing find window is switched through its own button; without one the shared flag
        // is flipped here. Arrange has to follow, since it reads that flag to decide which
        // controls take up room.
        if (!Ready) return;
        if (TFindReplaceForm* F = FindReplaceForm()) F->MoreLessBtn->click();
        else FindReplaceOps().OptionsShown = !FindReplaceOps().OptionsShown;
        LastChangeTick = FindPaneNow() | 1;
        Arrange(width(), height());
        RequestUIUpdate();
    });
    auto Format = [this](QCheckBox* Mine, bool Find) {
        // Qt does not send clicked for setChecked, so the refresh can set the box without coming
        // back here.
        connect(Mine, &QCheckBox::clicked, this, [this, Mine, Find](bool On) {
            if (!Ready) return;
            if (TFindReplaceForm* F = FindReplaceForm()) (Find ? F->FindFmtChkBx : F->RplcFmtChkBx)->setChecked(On);
            (Find ? FindReplaceOps().FindFormatChecked : FindReplaceOps().ReplaceFormatChecked) = On;
            (void)Mine;
            // Only the find format decides what matches. A change to the replace format leaves the
            // hits as they are.
            if (Find) FpClearAllHits();
            LastChangeTick = FindPaneNow() | 1;
            RequestUIUpdate();
        });
    };
    Format(FindFmtChk, true);
    Format(ReplaceFmtChk, false);
    connect(SelectAllBtn, &QPushButton::clicked, this, [this] { SelectAll(); });
    connect(ReplaceAllBtn, &QPushButton::clicked, this, [this] { ReplaceAll(); });
    // The filter sits on the inner line edits, because they and not the combo boxes receive the
    // keys while the user types.
    FindCmb->lineEdit()->installEventFilter(this);
    ReplaceCmb->lineEdit()->installEventFilter(this);

    ResultsBox->OnLinkClick = [this](THyperBox*, THyperBoxHLink Link, QPoint, int Button) {
        if (Button == 0) LinkClick(Link.Id, Link.SubId);
    };
    ResultsBox->OnGetHint = [this](THyperBox*, int32_t Id, int32_t Sub) { return LinkHint(Id, Sub); };
    ResultsBox->OnGetCursor = [](THyperBox*, int32_t Id) { return Id == 50 ? Qt::ArrowCursor : Qt::PointingHandCursor; };
    // HotLink is an index into Links and negative when the mouse is on no link. The pair -1 and 0
    // then makes LinkHover end the preview.
    ResultsBox->OnHotChange = [this](THyperBox* Box) {
        if (Box->HotLink < 0 || size_t(Box->HotLink) >= Box->Links.size()) LinkHover(-1, 0);
        else LinkHover(Box->Links[size_t(Box->HotLink)].Id, Box->Links[size_t(Box->HotLink)].SubId);
    };
    ApplyColors();
    TheFindPanel = this;
    // Has to stay last: from here on the handlers treat signals as actions of the user.
    Ready = true;
}

TFindPanel::~TFindPanel() {
    // The test matters when a newer pane has already registered itself; destroying the older one
    // must not clear that pointer.
    if (TheFindPanel == this) TheFindPanel = nullptr;
}

TFindPanel* FindPanel() { return TheFindPanel; }

// The background has to be loaded before it is copied into the shared pane state, because
// BuildFindResultsText takes its row colours from there and not from the box.
void TFindPanel::ApplyColors() {
    ResultsBox->LoadColors();
    ResultsBox->LinkColor = InterfaceColors().Text;
    RevealPaneState().PanelColor = ResultsBox->BackgroundColor;
    RevealPaneState().DarkInterface = InterfaceColors().DarkStyle;
}

// DocSet 1 stands for the selected documents and needs at least two of them, 2 for all open ones,
// and other values for the active one. The result can be empty. It is worked out anew on each
// call, so it follows documents being opened, closed or selected.
std::vector<TDoc*> TFindPanel::GetSearchDocs() const {
    switch (DocSet) {
    case 1: {
        std::vector<TDoc*> Selected = FpSelectedDocs();
        if (Selected.size() < 2) return {};
        return Selected;
    }
    case 2: return FpOpenDocs();
    default: {
        TDoc* Doc = FpActiveDoc();
        return Doc ? std::vector<TDoc*>{Doc} : std::vector<TDoc*>{};
    }
    }
}

// Compiles the box text into the shared pattern and records the outcome in PatternValid, which the
// idle search and the highlighting both depend on. Message stays empty on success and otherwise
// holds the text for the results box.
bool TFindPanel::CheckPattern(std::string& Message) {
    TFindReplaceOps& Ops = FindReplaceOps();
    const WideString Text = FpBoxText(FindCmb);
    Message.clear();
    int32_t Position = 1;
    PatternValid = false;
    if (Text.empty()) {
        // An empty text is a valid search only when the options are open, Format is checked and
        // the find format sets something. Otherwise the message depends on which of these the user
        // could still supply.
        if (Ops.OptionsShown && Ops.FindFormatChecked && !FindState().FindFormat.IsEmpty()) {
            PatternValid = TToken::Compile(FindPattern(), Text, Position, Ops.Wildcards(), false, 0);
            return PatternValid;
        }
        Message = !Ops.OptionsShown ? SpecifyTextMessage
                  : Ops.FindFormatChecked ? SpecifyTextOrFormatMessage : SpecifyTextOrCheckFormatMessage;
        return false;
    }
    if (TToken::Compile(FindPattern(), Text, Position, Ops.Wildcards(), false, 0)) {
        PatternValid = true;
        return true;
    }
    Message = std::string(InvalidFindMessage) + (PatternError.empty() ? "" : "\r\r" + PatternError);
    return false;
}

void TFindPanel::NoteChange(QComboBox* Box) {
    // Only one box can be pending. If the other box was edited before, its text is processed
    // first; overwriting the pointer would lose that edit. Both expressions joined by the comma
    // belong to the else.
    if (!PendingBox || PendingBox == Box) PendingBox = Box;
    else ProcessPendingChange(), PendingBox = Box;
    LastChangeTick = FindPaneNow() | 1;
    RequestUIUpdate();
}

void TFindPanel::ProcessPendingChange() {
    QComboBox* Box = PendingBox;
    // Cleared before the work starts, because RefreshFindPane and LinkClick do nothing while a box
    // is pending.
    PendingBox = nullptr;
    if (!Box) return;
    TFindReplaceOps& Ops = FindReplaceOps();
    const WideString Text = FpBoxText(Box);
    if (Box == FindCmb) {
        // Hits are dropped only for a text that really differs. Typing a letter and deleting it
        // again before the idle step keeps the results already found.
        if (Text != Ops.FindText) {
            Ops.FindText = Text;
            // Every document starts again from its first paragraph.
            FpClearAllHits();
        }
    } else {
        Ops.ReplaceText = Text;
    }
    if (TFindReplaceForm* F = FindReplaceForm()) F->UpdateControls(false);
    LastChangeTick = FindPaneNow() | 1;
    RequestUIUpdate();
}

bool TFindPanel::eventFilter(QObject* Watched, QEvent* Event) {
    if (Event->type() == QEvent::KeyPress) {
        auto* Key = static_cast<QKeyEvent*>(Event);
        // The constructor installs the filter on two line edits only, so a key that is not from
        // the find box is from the replace box.
        const bool InFind = Watched == FindCmb->lineEdit();
        if (Key->key() == Qt::Key_Return || Key->key() == Qt::Key_Enter) {
            // The typed text may still be waiting for the idle step. Without this, Enter would
            // search with the previous text.
            ProcessPendingChange();
            TFindReplaceOps& Ops = FindReplaceOps();
            if (InFind) {
                if (TDoc* Doc = FpActiveDoc())
                    if (Ops.CheckFind(false)) Ops.FindNext(*Doc);
            } else {
                // Enter in the replace box only records the text in the history; nothing in the
                // document is replaced.
                Ops.AddToHistory(1, Ops.ReplaceText);
            }
            return true;
        }
        if (Key->key() == Qt::Key_Escape) {
            FpFocusDocument();
            return true;
        }
    }
    return QWidget::eventFilter(Watched, Event);
}

void TFindPanel::PopupOptions() {
    // The menu object lives as long as the pane, so its command states have to be brought up to
    // date before each showing.
    UpdatePopupMenu(CommandManager(), *FMenu);
    auto* Popup = new QMenu(this);
    FillQtMenu(*Popup, *FMenu);
    // The popup call returns while the menu is still open, so the menu cannot be a local object.
    // It deletes itself on closing, and each click makes a new one.
    Popup->setAttribute(Qt::WA_DeleteOnClose);
    Popup->popup(OptionsBtn->mapToGlobal(QPoint(0, OptionsBtn->height())));
}

void TFindPanel::LinkClick(int32_t Id, int32_t Sub) {
    // The destructor asks for a refresh on every way out of the method, including the early
    // returns.
    struct TRefresh {
        ~TRefresh() { RequestUIUpdate(); }
    } Refresh;
    // Nothing while the hits are still being collected or a change is pending.
    if (!ResultsFinal || LastChangeTick != 0 || PendingBox) return;
    // Folding only flips the flag. The list text built by the next refresh then differs from the
    // shown one and replaces it.
    if (Id == 50) {
        if (TDoc* Doc = FpDocAt(Sub)) FindPaneHits(*Doc).Collapsed = !FindPaneHits(*Doc).Collapsed;
        return;
    }
    // The ranges mirror BuildFindResultsText: 10002 is the replace link of document 2 and 1002 a
    // hit link of the same document. The list may have been drawn before a document was closed, so
    // index, hits and hit number are all checked.
    const bool Replace = Id >= 10000 && Id < 20000;
    TDoc* Doc = FpDocAt(Replace ? Id - 10000 : Id - 1000);
    if (!Doc || !FindPaneHitsValid(*Doc)) return;
    const std::vector<TDocRange>& Hits = FindPaneHitRanges(*Doc);
    if (Sub < 0 || Sub >= int32_t(Hits.size())) return;
    // Copied, because the steps below activate a document and change its selection while the range
    // is still needed.
    const TDocRange Hit = Hits[size_t(Sub)];
    // In the active document the hover preview is accepted. When the hit is elsewhere, the preview
    // in the active document has to end before the other document takes over.
    if (FpActiveDoc() == Doc) {
        Doc->AcceptHoverPreview(false);
    } else {
        if (TDoc* Active = FpActiveDoc()) Active->EndHoverPreview();
        FindPaneHooks().Activate(*Doc);
    }
    FpLeaveHeaderFooter(*Doc);
    TDocSearchState& Search = SearchStateOf(*Doc);
    // Stays 1 while the caret and selection move and the match is recorded, and returns to 0
    // before scrolling.
    Search.Selecting = 1;
    {
        TStateSwitchGuard Guard(*Doc, 39, true);
        Doc->MoveCaretTo(Hit.Start.Par, Hit.Start.Offset, 0, 0x7FFFFFFF);
        Doc->Selection->SetSingleRange(Hit.Start.Par, Hit.Start.Offset, Hit.End.Par, Hit.End.Offset);
        Doc->SelectionChanged();
    }
    Search.FoundItem = 1;
    const TFindPaneHits& Rec = FindPaneHits(*Doc);
    // The four numbers are start paragraph, start offset, end paragraph and end offset. A hit
    // without such an entry leaves LastWholeMatch as it was.
    if (size_t(Sub) < Rec.WholeMatches.size()) {
        const auto& W = Rec.WholeMatches[size_t(Sub)];
        MakePos(W[0], W[1], Search.LastWholeMatch.Start);
        MakePos(W[2], W[3], Search.LastWholeMatch.End);
    }
    Search.Selecting = 0;
    {
        TStateSwitchGuard Guard(*Doc, 13, true);
        Doc->ScrollCaretIntoView(2);
    }
    Doc->RequestSpotlightRefresh();
    Doc->Repaint();
    // Replacing comes last because it works on the hit that was selected and recorded above.
    if (Replace) {
        TFindReplaceOps& Ops = FindReplaceOps();
        Ops.ApplyScope(*Doc);
        Ops.Replace(*Doc, true);
    }
    FpFocusDocument();
}

std::string TFindPanel::LinkHint(int32_t Id, int32_t Sub) {
    if (Id >= 10000 && Id < 20000) return "Replace";
    // The heading link 50 falls below 1000 and gets no hint.
    if (Id < 1000 || Id >= 10000) return {};
    TDoc* Doc = FpDocAt(Id - 1000);
    if (!Doc || !FindPaneHitsValid(*Doc)) return {};
    const std::vector<TDocRange>& Hits = FindPaneHitRanges(*Doc);
    if (Sub < 0 || Sub >= int32_t(Hits.size())) return {};
    const std::string Click = "Click to select item in the document";
    const TDocPos At = Hits[size_t(Sub)].Start;
    if (Doc->ViewMode != 0 && !Doc->PrintPreview) {
        // Without pages the place is the line, counted from the start of the document.
        const int32_t Line = FpLineNumber(*Doc, At);
        return Line > 0 ? "Line " + std::to_string(Line) + "\r\r" + Click : Click;
    }
    const int32_t Page = Doc->PageOfPos(At);
    // A negative page means that none was found, so the hint drops the page line. Pages count from
    // 0, and index 4 reads as Page 5.
    if (Page < 0) return Click;
    return "Page " + std::to_string(Page + 1) + "\r\r" + Click;
}

void TFindPanel::LinkHover(int32_t Id, int32_t Sub) {
    // Hovering does nothing unless this view option is set and the program has an active window.
    if (!(Options.View.Flags & 0x200) || !QApplication::activeWindow()) return;
    const bool HitLink = Id >= 1000 && Id < 20000;
    TDoc* Doc = HitLink ? FpDocAt(Id >= 10000 ? Id - 10000 : Id - 1000) : nullptr;
    if (!Doc || !FindPaneHitsValid(*Doc) || Sub < 0 || Sub >= int32_t(FindPaneHitRanges(*Doc).size())) {
        if (TDoc* Active = FpActiveDoc()) Active->EndHoverPreview();
        return;
    }
    // Hovering over a hit of another document already activates that document, without a click.
    // The old preview is ended first so that it does not stay behind.
    if (FpActiveDoc() != Doc) {
        if (TDoc* Active = FpActiveDoc()) Active->EndHoverPreview();
        FindPaneHooks().Activate(*Doc);
    }
    const TDocRange Hit = FindPaneHitRanges(*Doc)[size_t(Sub)];
    Doc->BeginHoverPreview(nullptr, &Hit, false);
}

void TFindPanel::SelectAll() {
    // Checked here too, so that a call that does not come from the button obeys the same
    // condition.
    if (!SelectAllBtn->isEnabled()) return;
    const std::vector<TDoc*> Docs = GetSearchDocs();
    for (auto It = Docs.rbegin(); It != Docs.rend(); ++It) {
        TDoc& Doc = **It;
        const std::vector<TDocRange>& Hits = FindPaneHitRanges(Doc);
        // Documents in the search set without usable hits, or with too many, lose their selection,
        // so that only hits remain selected across the set.
        if (!FindPaneHitsValid(Doc) || Hits.empty() || int32_t(Hits.size()) > FindPaneListableHits) {
            Doc.ClearSelection(0);
            continue;
        }
        if (Doc.EditedHeaderFooter) {
            // This document need not be the active one, so it is made the current one while
            // command 7200 runs. The pop has to match the push.
            PushCurrentDoc(&Doc);
            CommandManager().ExecuteCommand(7200);
            PopCurrentDoc();
        }
        // The old ranges go first; each hit is then inserted at the index equal to the current
        // count, which appends it and keeps the order of the hits.
        Doc.Selection->SetRangeCount(0);
        for (const TDocRange& R : Hits) Doc.Selection->InsertRange(Doc.Selection->RangeCount(), R);
        Doc.NormalizeSelection();
        Doc.SelectionChanged();
        Doc.ScheduleRepaint(0);
    }
    FindReplaceOps().AddToHistory(0, FindReplaceOps().FindText);
    // Zero ends the waiting time, so the next refresh rebuilds at once.
    LastChangeTick = 0;
    RequestUIUpdate();
    FpFocusDocument();
}

void TFindPanel::ReplaceAll() {
    if (!ReplaceAllBtn->isEnabled()) return;
    const std::vector<TDoc*> Docs = GetSearchDocs();
    TFindReplaceOps& Ops = FindReplaceOps();
    // Each document worked on is activated, so going backwards leaves the first one of the list
    // with something to replace active at the end, unless the run is cancelled.
    for (auto It = Docs.rbegin(); It != Docs.rend(); ++It) {
        TDoc& Doc = **It;
        if (!FindPaneHitsValid(Doc) || FindPaneHitRanges(Doc).empty()) continue;
        FindPaneHooks().Activate(Doc);
        FpLeaveHeaderFooter(Doc);
        // Together with the cleared backward option this starts the run at the first paragraph and
        // takes it forwards.
        Doc.MoveCaretTo(0, 0, 0, 0x7FFFFFFF);
        uint8_t& Bits = Ops.OptionByte();
        // The backward option belongs to the user and is shared with the find window. It is
        // cleared for this one run and put back before the loop can be left.
        const uint8_t Saved = Bits;
        Bits = uint8_t(Bits & ~foBackward);
        const bool Completed = Ops.FindAll(Doc, true, true);
        Bits = Saved;
        // Only a cancelled search ends the whole command; a run that is incomplete for another
        // reason goes on to the next document.
        if (!Completed && FindState().SearchCancelled) break;
    }
    LastChangeTick = 0;
    RequestUIUpdate();
    FpFocusDocument();
}

// Places the controls from top to bottom, with Y as the top of the next row. Controls hidden by
// the closed options take no height, so it has to run again whenever OptionsShown changes.
void TFindPanel::Arrange(int Width, int Height) {
    const int M = ScaleToUIFont(2), Row = StdRowHeight();
    const int Button = std::max(ScaleToUIFont(20), Row);
    const int OptW = ScaleByDPI(12) + 2 * M;
    int Y = 0;
    const int LabelW = SearchLbl->sizeHint().width();
    // The document list moves to a row of its own when less than 120 scaled units would be left
    // beside the label. Unscaled, with a label of 50, OptW 16 and M 2, a width of 196 leaves
    // exactly 120 and keeps one row; 195 uses two.
    if (Width - LabelW - OptW - 5 * M < ScaleToUIFont(120)) {
        SearchLbl->setGeometry(M, 0, LabelW, Row);
        OptionsBtn->setGeometry(Width - OptW - M, 0, OptW, Row);
        DocsCmb->setGeometry(M, Row, Width - 2 * M, Row);
        Y = 2 * Row;
    } else {
        SearchLbl->setGeometry(M, 0, LabelW, Row);
        DocsCmb->setGeometry(LabelW + 2 * M, 0, Width - LabelW - OptW - 4 * M, Row);
        OptionsBtn->setGeometry(Width - OptW - M, 0, OptW, Row);
        Y = Row;
    }
    Y += 6 * M;
    FindLbl->setGeometry(M, Y, Width - 2 * M, Row);
    Y += Row;
    FindCmb->setGeometry(M, Y, Width - 2 * Button - 3 * M, Button);
    FindSymBtn->setGeometry(Width - 2 * Button - M, Y, Button, Button);
    MoreBtn->setGeometry(Width - Button - M, Y, Button, Button);
    Y += Button;
    const bool More = FindReplaceOps().OptionsShown;
    MoreBtn->setText(More ? QStringLiteral("\u02C4\u02C4") : QStringLiteral("\u02C5\u02C5"));
    MoreBtn->setToolTip(More ? QStringLiteral("Less") : QStringLiteral("More"));
    for (QWidget* W : {static_cast<QWidget*>(FindFmtChk), static_cast<QWidget*>(ReplaceLbl),
                       static_cast<QWidget*>(ReplaceCmb), static_cast<QWidget*>(ReplaceSymBtn),
                       static_cast<QWidget*>(ReplaceFmtChk), static_cast<QWidget*>(ReplaceAllBtn)})
        W->setVisible(More);
    // A "Format" box with its bar of four buttons at the right.
    auto FormatLine = [&](QCheckBox* Box, size_t Side) {
        const int BoxW = std::min(Box->sizeHint().width() + M, Width - 2 * M);
        Box->setGeometry(M, Y, BoxW, Row);
        const int BarLeft = M + BoxW + M;
        // At least 1, so that a very narrow pane does not give the buttons a zero or negative
        // width.
        const int ButtonW = std::max(1, (Width - BarLeft - M) / 4);
        for (size_t I = 0; I < 4; ++I)
            FormatBtns[Side][I]->setGeometry(BarLeft + int(I) * ButtonW, Y, ButtonW, Row);
    };
    if (More) {
        Y += 2 * M;
        FormatLine(FindFmtChk, 0);
        Y += Row + 5 * M;
        ReplaceLbl->setGeometry(M, Y, Width - 2 * M, Row);
        Y += Row;
        ReplaceCmb->setGeometry(M, Y, Width - Button - 2 * M, Button);
        ReplaceSymBtn->setGeometry(Width - Button - M, Y, Button, Button);
        Y += Button + 2 * M;
        FormatLine(ReplaceFmtChk, 1);
        Y += Row;
    }
    UpdateFormatBars();
    Y += 5 * M;
    // Qt answers -1 when a label's height does not depend on its width; one standard row is used
    // then.
    ResultsLbl->setGeometry(M, Y, Width - 2 * M, ResultsLbl->heightForWidth(Width - 2 * M) > 0
                                                      ? ResultsLbl->heightForWidth(Width - 2 * M)
                                                      : Row);
    Y += ResultsLbl->height();
    const int ButtonH = ScaleToUIFont(22);
    const int Line = std::max(1, ResultsBox->LineHeight());
    const int Lines = std::max(1, (Height - Y - ButtonH - 2 * M - 8) / Line);
    ResultsBox->setGeometry(M, Y, Width - 2 * M, Lines * Line + 8);
    const int HalfW = (Width - 3 * M) / 2;
    // The buttons normally sit at the bottom edge. In a pane too short for even one line they are
    // pushed below the box, past the edge, instead of covering the results.
    const int ButtonY = std::max(Y + Lines * Line + 8 + M, Height - ButtonH - M);
    SelectAllBtn->setGeometry(M, ButtonY, HalfW, ButtonH);
    ReplaceAllBtn->setGeometry(2 * M + HalfW, ButtonY, HalfW, ButtonH);
}

void TFindPanel::UpdateFormatBars() {
    const TFindReplaceOps& Ops = FindReplaceOps();
    for (QToolButton* B : {FindSymBtn, ReplaceSymBtn}) ShowCommandPicture(*B, FpSymbolPicture, "Add special symbol", "^");
    for (size_t Box = 0; Box < 2; ++Box) {
        const bool Checked = Box == 0 ? Ops.FindFormatChecked : Ops.ReplaceFormatChecked;
        const TFindFormat& Format = Box == 0 ? FindState().FindFormat : FindState().ReplaceFormat;
        for (size_t I = 0; I < 4; ++I) {
            QToolButton* B = FormatBtns[Box][I];
            ShowCommandPicture(*B, FpFormatCommands[Box][I], FpFormatCaptions[I]);
            B->setVisible(Ops.OptionsShown && Checked);
            const QString Hint = FpQ(FindFormatHint(Format, Box == 1, int32_t(I)));
            if (B->toolTip() != Hint) B->setToolTip(Hint);
        }
    }
}

void TFindPanel::resizeEvent(QResizeEvent* Event) {
    QWidget::resizeEvent(Event);
    Arrange(width(), height());
}

bool FindPaneShown() { return FindPaneHooks().PaneShown(); }

// Either of the two boards may hold the pane. It counts only when it is the current pane of a
// board that is visible.
bool FindPaneOnShownBoard() {
    if (!Options.View.ControlBoard) return false;
    for (TControlBoard* Board : {ControlBoard(), SecondControlBoard()})
        if (Board && Board->isVisible() && Board->CurrentPane() == cbpFindReplace) return true;
    return false;
}

// Brings the controls into line with the shared state, checks the pattern and then rebuilds the
// results if the pause is over. It does no searching itself; RunFindPaneIdleStep collects the hits
// that it counts and lists.
void RefreshFindPane() {
    TFindPanel* Pane = FindPanel();
    if (!Pane) return;
    // Typed text not yet taken over would be overwritten below by the older shared text.
    if (Pane->PendingBox) return;
    TFindReplaceOps& Ops = FindReplaceOps();
    Pane->Ready = false;
    // Setting the controls below sends change signals. Ready stays false until the function is
    // left, and the destructor restores it on the early return as well.
    struct TReady {
        TFindPanel* P;
        ~TReady() { P->Ready = true; }
    } MarkReady{Pane};
    const bool Resized = Pane->ResultsBox->size() != Pane->LastBoxSize;
    Pane->LastBoxSize = Pane->ResultsBox->size();

    // The documents to search.
    const bool Several = FpSelectedDocs().size() >= 2;
    // With fewer than two documents selected the entry for them disappears, so the choice falls
    // back to the current document.
    if (Pane->DocSet == 1 && !Several) Pane->DocSet = 0;
    std::vector<std::pair<QString, int>> Items = {{QStringLiteral("current document"), 0}};
    if (Several) Items.push_back({QStringLiteral("selected documents"), 1});
    Items.push_back({QStringLiteral("all documents"), 2});
    bool Same = Pane->DocsCmb->count() == int(Items.size());
    for (int I = 0; Same && I < int(Items.size()); ++I) Same = Pane->DocsCmb->itemText(I) == Items[size_t(I)].first;
    if (!Same) {
        Pane->DocsCmb->clear();
        for (const auto& [Text, Set] : Items) Pane->DocsCmb->addItem(Text, Set);
    }
    // The entry is looked up by its data, since positions shift: without the selected documents,
    // set 2 stands at position 1.
    const int Wanted = Pane->DocsCmb->findData(Pane->DocSet);
    if (Pane->DocsCmb->currentIndex() != Wanted) Pane->DocsCmb->setCurrentIndex(Wanted);

    // Provisional until the real value is set below. When the function returns early for the
    // pause, LastChangeTick is still nonzero, and LinkClick refuses clicks because of that.
    Pane->ResultsFinal = true;
    const bool WindowShown = FpWindowVisible();
    if (!WindowShown)
        for (TDoc* D : FpOpenDocs()) {
            SearchStateOf(*D).Scope = 0;
            SearchStateOf(*D).Selecting = 0;
        }
    for (QWidget* W : {static_cast<QWidget*>(Pane->DocsCmb), static_cast<QWidget*>(Pane->FindCmb),
                       static_cast<QWidget*>(Pane->FindSymBtn), static_cast<QWidget*>(Pane->MoreBtn),
                       static_cast<QWidget*>(Pane->OptionsBtn), static_cast<QWidget*>(Pane->FindFmtChk),
                       static_cast<QWidget*>(Pane->ReplaceCmb), static_cast<QWidget*>(Pane->ReplaceSymBtn),
                       static_cast<QWidget*>(Pane->ReplaceFmtChk)})
        W->setEnabled(!WindowShown);
    for (const auto& Bar : Pane->FormatBtns)
        for (QToolButton* B : Bar) B->setEnabled(!WindowShown);
    // The boxes follow the shared state.
    WideString WindowText = Ops.FindText;
    // As long as a find window exists, even a hidden one, its text wins over the shared text.
    if (TFindReplaceForm* F = FindReplaceForm()) WindowText = FpW(F->FindCmbBx->currentText());
    if (FpBoxText(Pane->FindCmb) != WindowText) {
        Pane->FindCmb->setEditText(FpQ(WindowText));
        Ops.FindText = WindowText;
        FpClearAllHits();
    }
    // Opening the search selects the find text (also when the pane took it over
    // already while it was being shown), so that typing replaces it.
    if (Pane->SelectText) Pane->FindCmb->lineEdit()->selectAll();
    // The request counts once; later refreshes leave the user's selection alone.
    Pane->SelectText = false;
    if (FpBoxText(Pane->ReplaceCmb) != Ops.ReplaceText) Pane->ReplaceCmb->setEditText(FpQ(Ops.ReplaceText));
    auto History = [](QComboBox* Box, const std::vector<WideString>& List) {
        bool Equal = Box->count() == int(List.size());
        for (int I = 0; Equal && I < Box->count(); ++I) Equal = Box->itemText(I) == FpQ(List[size_t(I)]);
        if (Equal) return;
        // Clearing an editable combo box also clears its edit text, so the text is kept and put
        // back after the list is filled.
        const QString Text = Box->currentText();
        Box->clear();
        for (const WideString& T : List) Box->addItem(FpQ(T));
        Box->setEditText(Text);
    };
    History(Pane->FindCmb, Ops.FindHistory);
    History(Pane->ReplaceCmb, Ops.ReplaceHistory);
    Pane->FindFmtChk->setChecked(Ops.FindFormatChecked);
    Pane->ReplaceFmtChk->setChecked(Ops.ReplaceFormatChecked);
    // The visibility of this box tells which layout is in place. If it disagrees with
    // OptionsShown, everything is arranged anew, and Arrange updates the format bars itself.
    if (Pane->FindFmtChk->isVisibleTo(Pane) != Ops.OptionsShown) Pane->Arrange(Pane->width(), Pane->height());
    else Pane->UpdateFormatBars();

    WideString Text;
    bool MaySearch = false;
    if (WindowShown) {
        Text = FpW(QString::fromLatin1(FindPaneUnavailableText));
        // Marking the pattern invalid stops the idle search and the highlighting while the find
        // window is on the screen.
        Pane->PatternValid = false;
    } else {
        std::string Message;
        MaySearch = Pane->CheckPattern(Message);
        Text = FpW(QString::fromStdString(Message));
    }
    const uint32_t Now = FindPaneNow();
    // A resized box skips the pause. The unsigned difference also holds when the clock wraps: from
    // 0xFFFFFFFB to 5 is 10 ticks.
    if (!Resized && Pane->LastChangeTick != 0 && uint32_t(Now - Pane->LastChangeTick) < FpRebuildPause + 1) return;
    Pane->LastChangeTick = 0;

    bool Listable = false;
    bool Complete = true;
    int64_t Total = 0;
    const std::vector<TDoc*> Docs = Pane->GetSearchDocs();
    if (MaySearch) {
        for (TDoc* D : Docs) {
            if (!FindPaneSearchComplete(*D)) Complete = false;
            // Hits of unfinished documents count too, so the label shows a running total during
            // the search.
            if (FindPaneHitsValid(*D)) Total += int64_t(FindPaneHitRanges(*D).size());
        }
        // While the search runs only the label changes, and the box keeps its previous text. A
        // total of 0 shows just the moving dots.
        if (!Complete) {
            Pane->ResultsLbl->setText(FpQ(u"Results (" + (Total ? GroupDigits(Total) : WideString()) +
                                          FindPaneAnimation(Now) + u"):"));
        } else if (Total > 0) {
            Pane->ResultsLbl->setText(FpQ(u"Results (" + GroupDigits(Total) + u"):"));
            Text = BuildFindResultsText(Docs, Pane->DocSet != 0, Ops.OptionsShown, FpIndexOf, Listable);
        } else {
            Pane->ResultsLbl->setText(QStringLiteral("Results:"));
            Text = u"No matches.";
        }
    } else {
        Pane->ResultsLbl->setText(QStringLiteral("Results:"));
    }
    Pane->ResultsFinal = MaySearch && Complete;
    // An unchanged text is not laid out again unless the size changed. During a running search
    // this condition is false, which leaves the old list standing.
    if ((Complete || !MaySearch) && (Pane->ResultsBox->Text != Text || Resized)) {
        Pane->ResultsBox->Text = Text;
        if (Pane->ResultsBox->width() > 0) Pane->ResultsBox->Reformat(0, &Pane->TopLine);
        Pane->ResultsBox->update();
    }
    // Select All needs a document with few enough hits to list. Replace All needs only a finished
    // search with some hit, so it also works when there are too many matches to show.
    Pane->SelectAllBtn->setEnabled(MaySearch && Listable);
    Pane->ReplaceAllBtn->setEnabled(MaySearch && Complete && Total > 0);
}

// Takes over a pending edit, then searches one slice of one document and returns, so that long
// documents do not block the interface. Each slice asks for another pass until all documents are
// complete.
void RunFindPaneIdleStep() {
    TFindPanel* Pane = FindPanel();
    if (!Pane || !FindPaneShown()) return;
    if (Pane->PendingBox) Pane->ProcessPendingChange();
    const uint32_t Now = FindPaneNow();
    // The pause after a change and the search's slices wait on the clock: the
    // next idle pass must come even when nothing else happens.
    const uint32_t SinceChange = uint32_t(Now - Pane->LastChangeTick);
    // Wakes exactly when the pause ends: with 300 ticks gone, the next pass comes after 701.
    if (Pane->LastChangeTick != 0 && SinceChange > FpRebuildPause) RequestUIUpdate();
    else if (Pane->LastChangeTick != 0) IdleWork().WakeIn(FpRebuildPause + 1 - SinceChange);
    if (!Pane->PatternValid || FpWindowVisible()) return;
    for (TDoc* Doc : Pane->GetSearchDocs()) {
        if (FindPaneSearchComplete(*Doc)) continue;
        IdleWork().WakeIn(FpSliceWakeMs);
        if (PrepareFindComparison()) {
            RequestUIUpdate();   // the search goes on in the next step
            break;
        }
        // Hits left from an earlier state of the document are discarded first, so the slice does
        // not add to outdated ones.
        if (!FindPaneHitsValid(*Doc)) ResetFindPaneHits(*Doc);
        SearchDocSlice(*Doc, FindReplaceOps().FindText);
        RequestUIUpdate();
        break;
    }
}

// True only for documents the pane is searching now. It follows the same conditions as the idle
// search, so the marks disappear as soon as the pane is hidden, the pattern is invalid or the find
// window opens.
bool FindPaneHighlights(const TDoc& Doc) {
    TFindPanel* Pane = FindPanel();
    if (!Pane || !Pane->PatternValid || !FindPaneShown() || FpWindowVisible()) return false;
    const std::vector<TDoc*> Docs = Pane->GetSearchDocs();
    return std::find(Docs.begin(), Docs.end(), &Doc) != Docs.end();
}

// Connects the pane with the board, the idle work, the highlighting and the find commands.
// Everything is passed as a function, so no pane needs to exist yet.
void RegisterFindPane() {
    TControlBoardPaneClass& C = ControlBoardPaneClass(cbpFindReplace);
    C.Create = [](QWidget* Owner) -> QWidget* { return new TFindPanel(Owner); };
    C.Refresh = [](QWidget*, TDoc*) {
        // Nothing while the active document shows a hover preview.
        if (TDoc* Doc = FpActiveDoc())
            if (HighlightState(*Doc).Stage != 0) return;
        RefreshFindPane();
    };
    C.ApplyColors = [](QWidget* Pane) { static_cast<TFindPanel*>(Pane)->ApplyColors(); };
    IdleWork().SetIdleStep(TIdleStep::FindPane, [] { RunFindPaneIdleStep(); });
    SetFindPanelHighlightQuery(FindPaneHighlights);
    // Returns true when the pane has taken the place of the find window, and false, with nothing
    // changed, when one of the three conditions fails.
    FindReplaceOps().Host.UseFindPane = [] {
        if (!(Options.Edit.Flags & FpFindPaneBit)) return false;
        if (!CommandManager().IsEnabled(6500)) return false;
        // A pane removed from the Control Board is not shown in the window's place.
        if (CBPaneSwitchedOff(Options.View, cbpFindReplace)) return false;
        // The window has to be hidden first, since the refresh disables the pane's controls as
        // long as it is visible.
        if (TFindReplaceForm* F = FindReplaceForm()) F->hide();
        if (!Options.View.ControlBoard) CommandManager().ExecuteCommand(6500);
        ShowControlBoardPane(cbpFindReplace);
        TFindReplaceOps& Ops = FindReplaceOps();
        // The replace controls of the pane are visible only with the options open, so tab 1 opens
        // them.
        if (Ops.ActiveTab == 1 && !Ops.OptionsShown) Ops.OptionsShown = true;
        if (TFindPanel* Pane = FindPanel()) {
            // Used up by the next refresh, which selects the find text after it has been brought
            // up to date.
            Pane->SelectText = true;
            Pane->FindCmb->setFocus();
        }
        RequestUIUpdate();
        return true;
    };
}

// ---- The format buttons ---------------------------------------------------------

namespace {

constexpr int32_t FfcFontHelp = 9000, FfcParHelp = 10000, FfcLangHelp = 16000;

// A hook, when one is set, takes the place of the real dialog and gets the same arguments. The two
// functions below work the same way, and false leaves the caller's format unchanged.
bool FfcFontDialog(TCharFormat& Format, uint32_t Options) {
    if (const auto& Hook = FindFormatDialogs().Font) return Hook(Format, Options, FfcFontHelp);
    return RunFontFormatDialog(Format, Options, FfcFontHelp);
}

bool FfcParDialog(TParFormat& Format) {
    if (const auto& Hook = FindFormatDialogs().Paragraph) return Hook(Format, FfcParHelp);
    return RunParagraphFormatDialog(Format, pdoAllowUndefined, FfcParHelp);
}

bool FfcLangDialog(int32_t& Language) {
    if (const auto& Hook = FindFormatDialogs().Language) return Hook(Language, FfcLangHelp);
    return RunChooseLangDialog(Language, 0, "Language", FfcLangHelp);
}

} // namespace

TFindFormatDialogs& FindFormatDialogs() {
    static TFindFormatDialogs Dialogs;
    return Dialogs;
}

// Odd numbers edit the find format and even ones the replace format: 12001 is find, 12002 replace.
// Dialogs work on a copy, so Cancel changes nothing. True is returned only for a real change; 9301
// and 9302 are not handled here and return false.
bool RunFindFormatCommand(int32_t Id) {
    const bool Replace = (Id % 2) == 0;
    TFindFormat& Format = Replace ? FindState().ReplaceFormat : FindState().FindFormat;
    bool Changed = false;
    switch (Id) {
    case 12001: case 12002: {
        // The language has a button of its own: the font dialog leaves it alone.
        TCharFormat F = Format.CharFormat;
        const int32_t Language = F[csLanguage];
        // Hidden from the dialog and put back before the comparison; otherwise a set language
        // would count as a change or be lost.
        F[csLanguage] = UnsetInt32;
        // Only the find format gets the extra highlight option.
        const uint32_t Options = fdoAllowUndefined | (Replace ? 0 : fdoAnyHighlight);
        if (!FfcFontDialog(F, Options)) break;
        F[csLanguage] = Language;
        Changed = !CharFormatsEqual(F, Format.CharFormat);
        Format.CharFormat = F;
        break;
    }
    case 9001: case 9002: {
        TParFormat F = Format.ParFormat;
        if (!FfcParDialog(F)) break;
        // The style is the style button's: the paragraph dialog does not choose it.
        CopyParFormatField(F, paStyle, Format.ParFormat);
        Changed = !ParFormatsEqual(F, Format.ParFormat);
        Format.ParFormat = F;
        break;
    }
    case 12441: case 12442: {
        int32_t Language = Format.CharFormat[csLanguage];
        // Cancel and a dialog closed without a language both keep the old one.
        if (!FfcLangDialog(Language) || Language == UnsetInt32) break;
        Changed = Language != Format.CharFormat[csLanguage];
        Format.CharFormat[csLanguage] = Language;
        break;
    }
    default: return false;
    }
    // Stopping here keeps the hits when OK was pressed without a change; clearing them would start
    // the search over.
    if (!Changed) return false;
    // What the Find pane marked was found with the old find format.
    if (!Replace)
        if (TDocDispatcher* D = DocDispatcher()) D->ClearFindHighlights();
    if (const auto& Refresh = FindReplaceOps().Host.Changed) Refresh();
    return true;
}

} // namespace qv
