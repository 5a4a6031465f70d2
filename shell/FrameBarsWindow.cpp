// The frame's bars: the status bar at the bottom, the Document Bar on its side,
// and the main menu's lists, connected to the dispatcher, the options and the
// command manager, and brought up to date by each interface refresh.
#include "shell/FrameBars.h"

#include "commands/Command.h"
#include "commands/EditUnits.h"
#include "commands/MenuBar.h"
#include "commands/Menus.h"
#include "commands/ToolbarManager.h"
#include "commands/ToolsCommands.h"
#include "document/Doc.h"
#include "document/Fields.h"
#include "document/Line.h"
#include "document/Par.h"
#include "document/Sections.h"
#include "document/Services.h"
#include "foundation/DialogSupport.h"
#include "foundation/Feedback.h"
#include "foundation/Files.h"
#include "foundation/KeyboardLayouts.h"
#include "foundation/Locale.h"
#include "foundation/MsgBox.h"
#include "foundation/Options.h"
#include "foundation/Units.h"
#include "foundation/Utils.h"
#include "layout/Box.h"
#include "layout/BoxPlace.h"
#include "layout/HoverPreview.h"
#include "platform/WinApi.h"
#include "shell/BackgroundWork.h"
#include "shell/BrowseStrListForm.h"
#include "shell/CustomizeStatBarDlg.h"
#include "shell/DocBar.h"
#include "shell/DocDisp.h"
#include "shell/DocumentMenus.h"
#include "shell/Help.h"
#include "shell/IdleWork.h"
#include "shell/InterfaceRefresh.h"
#include "shell/Main.h"
#include "shell/MainForm.h"
#include "shell/SpellingShell.h"
#include "shell/StatusBar.h"
#include "shell/WritingTarget.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMainWindow>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <memory>

namespace qv {

namespace {

// What the frame's bars share between refreshes, hooks and timer ticks. The widgets belong to the
// frame's Qt tree, so they are held by QPointer, which turns null by itself when Qt destroys them.
struct TFrameBarsState {
    QPointer<QWidget> Container;
    QPointer<QGridLayout> Grid;
    QPointer<TStatusBar> Status;
    QPointer<TDocBar> DocBar;
    QPointer<QTimer> BlinkTimer;
    // Set when the buttons no longer match the open documents. It stays set while the bar is
    // hidden, so the rebuild happens when the bar is next shown.
    bool RebuildPending = true;
    bool DropRefused = false;
    // The alignment last applied to the grid; -1 matches no earlier placement, so the first one is
    // always carried out.
    int PlacedAlign = -1;
    TDoc* LastActive = nullptr;   // compared only
    // The handlers in force before the bars were installed; RemoveFrameBars puts them back.
    TFeedbackHandlers SavedFeedback;
    int32_t ProgressNesting = 0;
    // The word-highlight scan of the active document: when it started and the
    // steps of its turning indicator (one each 300 ms).
    TDoc* ScanDoc = nullptr;   // compared only
    uint32_t ScanStart = 0;
    int32_t ScanSteps = 0;
    std::unique_ptr<TMenu> InstancesMenu;
};
TFrameBarsState& Fb() {
    static TFrameBarsState State;
    return State;
}

// With no hook set the toolbars count as not being customised.
bool FbCustomizing() { return MainFormHooks().ToolbarsBeingCustomized && MainFormHooks().ToolbarsBeingCustomized(); }

bool FbIsOpen(TDoc* Doc) {
    TDocDispatcher* D = DocDispatcher();
    return D && D->Contains(Doc);
}

// The lines of the caret's page (print layout) or of the whole text (draft)
// before the caret, and the caret's own line.
void FbCaretLine(TDoc& Doc, bool Draft, int32_t& Line, int32_t& Column, int32_t& Top) {
    Line = 1;
    Column = Doc.Caret.Offset + 1;
    Top = 0;
    TPar* CaretPar = Doc.Par(Doc.Caret.Par);
    if (!CaretPar) return;
    const TLine* Own = nullptr;
    int32_t Before = 0;
    for (TLine* L : CaretPar->Lines) {
        // Lines come in order of their start, so the last one starting at or before the caret is
        // its own. With starts 0, 40 and 80, a caret at 40 belongs to the second line.
        if (!L || L->StartOffset > Doc.Caret.Offset) break;
        Own = L;
    }
    if (!Own) return;
    // Columns count from 1: a caret at offset 45 in a line starting at 40 stands in column 6.
    Column = Doc.Caret.Offset - Own->StartOffset + 1;
    // The line's top is kept within its box (body, cell, note area): the place
    // on the page adds the box's inset and every box above it up to the page.
    Top = Own->Top;
    if (!Draft && Own->Box) Top += Own->Box->Insets.Top + BoxRectOnPage(Own->Box).Top;
    const int32_t Page = Draft ? -1 : Doc.PageOfLine(Own);
    // A caret outside the main text can have a paragraph number above the main story's last. The
    // paragraphs in between are then skipped, and counting goes on with the main text.
    const int32_t Last = std::min(Doc.Caret.Par, Doc.LastParOfStory(stMain));
    // Going backwards lets the print layout stop at the first paragraph that reaches an earlier
    // page. In draft view there is no such stop, so the walk runs to the first paragraph and takes
    // longer the further down the caret is.
    for (int32_t P = Doc.Caret.Par; P >= 0; --P) {
        TPar* Par = Doc.Par(P);
        if (!Par) break;
        if (P > Last && P != Doc.Caret.Par) continue;
        bool Earlier = false;
        for (TLine* L : Par->Lines) {
            if (!L) continue;
            if (P == Doc.Caret.Par && L == Own) break;
            if (!Draft) {
                const int32_t LinePage = Doc.PageOfLine(L);
                if (LinePage < Page) {
                    // The loop goes on because later lines of this paragraph may still lie on the
                    // caret's page. With three lines on page 2 and two on page 3, a caret further
                    // down page 3 gets two lines counted, and the walk ends after this paragraph.
                    Earlier = true;
                    continue;
                }
                if (LinePage != Page) continue;
            }
            ++Before;
        }
        if (Earlier) break;
    }
    Line = Before + 1;
}

// Measures progress from the count at which the target was set, using whole-document figures. At
// 5200 words with a base of 5000 the result is 200; it goes negative when the text shrinks below
// the base.
int32_t FbTargetProgress(TDoc& Doc) {
    const TBackgroundDocState& S = BackgroundState(Doc);
    const TDocFileState& F = Doc.FileState;
    const int32_t Count = F.WritingTargetKind == 0 ? S.DocCharsWithoutSpaces
                          : F.WritingTargetKind == 1 ? S.DocCharsWithSpaces
                                                     : S.DocWords;
    return Count - F.WritingTargetRelTo;
}

// Returns the documents selected together, or nothing when fewer than two remain. The stored
// selection is trimmed only by a refresh of a visible Document Bar, so closed documents are
// filtered out here as well and the count is tested again.
std::vector<TDoc*> FbSelectedDocs() {
    TDocDispatcher* D = DocDispatcher();
    if (!D || D->SelectedDocs.size() < 2) return {};
    std::vector<TDoc*> Docs;
    for (TDoc* Doc : D->SelectedDocs)
        if (D->Contains(Doc)) Docs.push_back(Doc);
    return Docs.size() < 2 ? std::vector<TDoc*>() : Docs;
}

// Adds up the sizes of the documents' files on disk. The result is -1 when no file gives a size,
// which keeps that case apart from an empty file with size 0.
int64_t FbFileSize(const std::vector<TDoc*>& Docs) {
    int64_t Sum = -1;
    for (TDoc* Doc : Docs) {
        if (!Doc || Doc->FileState.VizoBank || Doc->DocFileName.empty()) continue;
        const int64_t Size = GetFileSizeByName(Doc->DocFileName);
        // The first size found lifts the sum from -1 to 0 before adding. Sizes 1000, a failure and
        // 500 give 1500.
        if (Size >= 0) Sum = std::max<int64_t>(Sum, 0) + Size;
    }
    return Sum;
}

// ---- The frame's layout ---------------------------------------------------------

void FbPlaceDocBar() {
    // Called after each rebuild, so it returns early when the side has not changed and leaves the
    // layout alone.
    TFrameBarsState& S = Fb();
    if (!S.Grid || !S.DocBar) return;
    const int Align = S.DocBar->Align();
    if (Align == S.PlacedAlign) return;
    S.Grid->removeWidget(S.DocBar);
    // Drops the size limits the bar may still carry from its former side, which could otherwise
    // keep it from filling its new cell.
    S.DocBar->setMinimumSize(0, 0);
    S.DocBar->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    // The grid has the document area at row 1, column 1. Left and right bars take the cells beside
    // it, top and bottom bars span all three columns in rows 0 and 2, and the status bar keeps row
    // 3.
    switch (Align) {
    case dbaLeft: S.Grid->addWidget(S.DocBar, 1, 0); break;
    case dbaRight: S.Grid->addWidget(S.DocBar, 1, 2); break;
    case dbaBottom: S.Grid->addWidget(S.DocBar, 2, 0, 1, 3); break;
    case dbaTop: S.Grid->addWidget(S.DocBar, 0, 0, 1, 3); break;
    // A bar inside the band stands in the band's Document Bar (its rebuild put it there).
    default: break;
    }
    // Recorded for a bar inside the band too, so moving it back to a side counts as a change and
    // puts it into the grid again.
    S.PlacedAlign = Align;
}

// Wraps the window's central widget in a grid that leaves room for the bars on every side.
void FbBuildContainer(TMainForm& Form) {
    TFrameBarsState& S = Fb();
    QMainWindow* Main = Form.Widget();
    // The widget must be taken out first: setting a new central widget would make Qt delete the
    // old one.
    QWidget* Area = Main->takeCentralWidget();
    auto* Container = new QWidget(Main);
    auto* Grid = new QGridLayout(Container);
    Grid->setContentsMargins(0, 0, 0, 0);
    Grid->setSpacing(0);
    Grid->addWidget(Area, 1, 1);
    // Only the middle cell stretches, so extra space goes to the document area and not to the
    // bars.
    Grid->setRowStretch(1, 1);
    Grid->setColumnStretch(1, 1);
    S.Status = new TStatusBar(Container);
    Grid->addWidget(S.Status, 3, 0, 1, 3);
    S.DocBar = new TDocBar(Container);
    Main->setCentralWidget(Container);
    S.Container = Container;
    S.Grid = Grid;
    SetMainStatusBar(S.Status);
    SetMainDocBar(S.DocBar);
    // Comes last because the placement does nothing until both the grid and the bar are stored in
    // the state.
    FbPlaceDocBar();
}

// ---- Refresh --------------------------------------------------------------------

// The running scan's steps; true when they changed.
bool FbTrackScanSteps(TDoc* Doc, uint32_t Now) {
    TFrameBarsState& S = Fb();
    const THighlightState* H = Doc ? Doc->Highlights.get() : nullptr;
    if (!H || H->SearchCursor < 0) {
        // The end of a scan is reported as a change once, so that the caller refreshes and the
        // indicator goes away. Later calls find ScanDoc empty and return false.
        const bool Had = S.ScanDoc != nullptr;
        S.ScanDoc = nullptr;
        S.ScanSteps = 0;
        return Had;
    }
    // A scan that has not run a slice yet was just (re)started.
    if (S.ScanDoc != Doc || H->SliceTime == 0) {
        S.ScanDoc = Doc;
        S.ScanStart = Now;
        S.ScanSteps = 0;
        return false;
    }
    // Whole steps of 300 ms: 950 ms after the start gives 3. Calls within the same step return
    // false, so the 100 ms timer does not ask for a refresh at each tick.
    const int32_t Steps = int32_t((Now - S.ScanStart) / 300);
    if (Steps == S.ScanSteps) return false;
    S.ScanSteps = Steps;
    return true;
}

// What the found-instances panel says of the document; empty: not shown.
WideString FbFoundInstances(TDoc* Doc) {
    if (!Doc || !Doc->Highlights || Doc->PrintPreview || Doc->FindHitsVisible()) return WideString();
    const THighlightState& H = *Doc->Highlights;
    // SearchCursor is -2 after a completed scan, zero or more while one runs, and -1 when there is
    // none.
    const bool Finished = H.SearchCursor == -2;
    // A finished scan needs at least two instances to be worth showing. A running one must be the
    // tracked scan and have reached its third step, about 900 ms, so quick scans never flash the
    // panel.
    if (Finished ? H.FoundCount < 2 : (H.SearchCursor < 0 || Fb().ScanDoc != Doc || Fb().ScanSteps <= 2))
        return WideString();
    return FoundInstancesText(H.FoundCount, Finished, Fb().ScanSteps, Doc->HeaderFooterEditPage > 0);
}

// Carries out a click on one of the panel's links for the active document.
void FbFoundInstanceLink(int32_t Link, QPoint Global) {
    TDoc* Doc = ActiveDoc();
    if (!Doc) return;
    switch (Link) {
    case filSelectAll: Doc->SelectWordOccurrences(); break;
    case filOptions: {
        TFrameBarsState& S = Fb();
        if (!S.InstancesMenu) {
            // Loaded at the first click and kept in the shared state until the bars are removed.
            S.InstancesMenu = std::make_unique<TMenu>(true);
            LoadMenuResource(*S.InstancesMenu, "SELINSTANCES");
            BindMenu(CommandManager(), *S.InstancesMenu);
        }
        // Below the panel, a little left of the mouse.
        int Y = Global.y();
        if (TStatusBar* Bar = MainStatusBar())
            if (QWidget* Panel = Bar->FoundInstancesPanel())
                Y = Panel->mapToGlobal(QPoint(0, Panel->height())).y();
        if (MainForm())
            ShowMergedPopup(CommandManager(), Global.x() - 10, Y, {S.InstancesMenu.get()}, MainForm()->Widget());
        break;
    }
    case filHelp: HelpManager().ShowHelpTopic(234000); break;
    case filClose:
        // With -1 the scan is neither running nor finished, so FbFoundInstances returns an empty
        // text and the requested refresh hides the panel.
        HighlightState(*Doc).SearchCursor = -1;
        Doc->Repaint();
        IdleWork().RequestUIUpdate();
        break;
    default: break;
    }
}

void FbRefreshStatusBar() {
    TFrameBarsState& S = Fb();
    if (!S.Status || !MainForm()) return;
    TDoc* Active = ActiveDoc();
    // The option of the current view's element set.
    const bool OptionOn = Options.View.StatusBar != 0;
    const bool Wanted = StatusBarWanted(OptionOn, FbCustomizing(), MainForm()->FullScreen, uint32_t(Options.View.FS_GUI));
    S.Status->setVisible(Wanted);
    // A hidden bar skips the work below, which includes counting lines up to the caret.
    if (!Wanted) return;
    S.Status->SetView(StatusViewOfDocument(Active));
    S.Status->SetStarted(!ProgramState().Starting);
    // Must precede the next line: FbFoundInstances reads the scan document and steps that this
    // call updates. The result is not needed, as a refresh is already under way.
    FbTrackScanSteps(Active, GetTickCount31());
    S.Status->SetFoundInstances(FbFoundInstances(Active));
}

// The status bar's 100 ms timer has work while a reached writing target blinks
// and while a word-highlight scan turns its indicator (or just ended).
bool FbBlinkHasWork() {
    if (TStatusBar* Bar = MainStatusBar(); Bar && Bar->View().TargetReached) return true;
    // ScanDoc outlives the scan until FbTrackScanSteps next runs. Counting it as work gives the
    // timer the tick that clears it and requests the last refresh.
    if (Fb().ScanDoc) return true;
    const TDoc* Doc = ActiveDoc();
    return Doc && Doc->Highlights && Doc->Highlights->SearchCursor >= 0;
}

// Decides whether the Document Bar shows, rebuilds it if needed and tidies the set of documents
// selected together.
void FbRefreshDocBar() {
    TFrameBarsState& S = Fb();
    TDocDispatcher* D = DocDispatcher();
    if (!S.DocBar || !D || !MainForm()) return;
    TDoc* Active = ActiveDoc();
    // Compares addresses and never reads through LastActive, whose document may have been closed
    // since.
    if (Active != S.LastActive) {
        // The window list shows which document is active.
        S.LastActive = Active;
        CommandManager().StateFlags |= sfWindowsStale;
    }
    TDocBarInput In;
    In.DocBarOn = Options.View.DocBar != 0;
    In.OnlyWithSeveral = (Options.View.Flags & 0x100) != 0;
    In.OpenDocuments = D->DocumentCount();
    In.Customizing = FbCustomizing();
    In.DocBarAlign = Options.View.DocBarAlign;
    In.ToolbarsOption = Options.View.Toolbars;
    In.FullScreen = MainForm()->FullScreen;
    In.FsGui = uint32_t(Options.View.FS_GUI);
    In.HasActiveDocument = Active != nullptr;
    if (!DocBarShown(In)) {
        S.DocBar->hide();
        return;
    }
    const bool AlignChanged = S.DocBar->Align() != Options.View.DocBarAlign;
    if (AlignChanged || S.RebuildPending) {
        // Cleared before the rebuild, so a request that arrives while it runs is kept for the next
        // refresh.
        S.RebuildPending = false;
        S.DocBar->Rebuild();
        FbPlaceDocBar();
    }
    S.DocBar->SetActive(Active, true);
    S.DocBar->show();
    // The selection keeps the order of the open documents and only open ones.
    std::vector<TDoc*> Ordered;
    for (TDoc* Doc : D->Documents())
        if (std::find(D->SelectedDocs.begin(), D->SelectedDocs.end(), Doc) != D->SelectedDocs.end()) Ordered.push_back(Doc);
    // A single document is no joint selection. With A, B and C open, a stored C, A becomes A, C,
    // while a stored B alone becomes empty.
    if (Ordered.size() < 2) Ordered.clear();
    D->SelectedDocs = std::move(Ordered);
}

void FbRebuildMenus() {
    if (!MainForm() || !MainForm()->MainMenu()) return;
    TMenu& Main = *MainForm()->MainMenu();
    RebuildRecentMenu(CommandManager(), Main);
    RebuildWindowMenu(CommandManager(), Main);
    RebuildFavoritesMenu(CommandManager(), Main);
}

// The dispatcher added or took away a document: a closed document's button
// goes at once (it must never be painted again), the rest at the refresh.
void FbDocumentsChanged() {
    TFrameBarsState& S = Fb();
    // Both parts of the bar are searched, and the second may not exist. Counting down keeps the
    // indices of the buttons still to be tested valid after a deletion.
    if (S.DocBar)
        for (TDocBar* Part : {S.DocBar.data(), S.DocBar->SecondPart()})
            if (Part)
                for (int32_t I = Part->ButtonCount(); I-- > 0;)
                    if (!FbIsOpen(Part->Button(I).Doc)) Part->DeleteButton(I);
    S.RebuildPending = true;
    // The menus are only marked here, as their lists are rebuilt later through the command
    // manager's refresh.
    CommandManager().StateFlags |= sfRecentStale | sfWindowsStale;
    IdleWork().RequestUIUpdate();
}

// ---- Connections ----------------------------------------------------------------

void FbConnectStatusBar() {
    TStatusBarHooks& H = StatusBarHooks();
    H.ShowMenu = [](const char* Name, QPoint Global) {
        if (!MainForm()) return;
        // Each menu name has a slot of its own in the main window; a name other than these two
        // goes to the general status bar slot.
        const int32_t Slot = std::string(Name) == "STATBAR_SPLCHCK"       ? msStatusBarSpelling
                             : std::string(Name) == "STATBAR_WRITINGDATA" ? msStatusBarWritingData
                                                                          : msStatusBar;
        if (TMenu* Menu = MainForm()->GetPopupMenu(Slot, Name))
            ShowMergedPopup(CommandManager(), Global.x(), Global.y(), {Menu}, MainForm()->Widget());
    };
    H.ClearReachedTarget = [] {
        if (TDoc* Doc = ActiveDoc()) ClearReachedWritingTarget(*Doc);
    };
    H.OpenWritingTarget = [] { RunWritingTargetDialog(); };
    H.AcceptsMouse = [] {
        return MainForm() && MainForm()->AcceptsInput() && ActiveDoc() != nullptr && !OpenBrowseList();
    };
    // Right-click on the caret panels: the bookmarks, when there are any and no
    // header or footer is being edited; choosing one goes to it.
    H.ShowBookmarkList = [](QPoint Global) {
        TDoc* Doc = ActiveDoc();
        if (!Doc) return false;
        // The index is rebuilt before the list is read, since the names and the chosen index both
        // depend on its order.
        Doc->RebuildFieldIndex();
        if (Doc->HeaderFooterEditPage > 0 || Doc->Bookmarks.empty()) return false;
        std::vector<std::string> Names;
        for (TField* Bookmark : Doc->Bookmarks) Names.push_back(WideToAnsi(Bookmark->CodeText));
        // The list is answered later, so the callback looks up the active document anew and does
        // not hold on to Doc.
        ShowBrowseList(Names, TPoint{Global.x(), Global.y()}, [](int32_t Index) {
            TCurrentDocScope Current(ActiveDoc());
            GoToBookmarkByIndex(Index);
        });
        return true;
    };
    // True when the bar is visible and at least one panel in bits 7 to 9 of the mask is shown.
    StatusBarShowsCounts() = [] {
        TStatusBar* Bar = MainStatusBar();
        return Bar && Bar->isVisible() && (Bar->ShownPanels() & 0x380) != 0;
    };
    IdleWork().StepZoom = [](int32_t) {
        if (MainStatusBar()) MainStatusBar()->StepZoom();
    };
    // A reached writing target blinks every 500 ms.
    TFrameBarsState& S = Fb();
    // The status bar is the timer's parent and also the connection's context, so the ticks end
    // when the bar is destroyed.
    S.BlinkTimer = new QTimer(S.Status.data());
    // 100 ms is fine enough for both the 300 ms steps of the scan and the 500 ms blinking.
    S.BlinkTimer->setInterval(100);
    QObject::connect(S.BlinkTimer.data(), &QTimer::timeout, S.Status.data(), [] {
        if (MainStatusBar() && MainStatusBar()->isVisible()) MainStatusBar()->BlinkTick(CommandTickCount());
        // The turning indicator of a running word-highlight scan.
        if (FbTrackScanSteps(ActiveDoc(), GetTickCount31())) IdleWork().RequestUIUpdate();
        // Nothing to blink or turn: the timer rests until the idle step finds some.
        if (!FbBlinkHasWork() && Fb().BlinkTimer) Fb().BlinkTimer->stop();
    });
    TFoundInstancesHooks& F = FoundInstancesHooks();
    F.LinkClicked = [](int32_t Link, QPoint Global) { FbFoundInstanceLink(Link, Global); };
    F.LinkHint = [](int32_t Link) {
        return FoundInstancesLinkHint(Link, (Options.Edit.Flags & 0x40000) != 0, CommandManager().GetHint(100000, true, true, false));
    };
    // Resting on "select all" previews the selection of every instance.
    F.HoverChanged = [](bool OnSelectAll) {
        TDoc* Doc = ActiveDoc();
        if (!Doc || !Doc->Highlights) return;
        // The preview needs flag 0x80000 clear and an active window of the program; in other cases
        // a preview in progress is ended.
        if (OnSelectAll && (Options.Edit.Flags & 0x80000) == 0 && QApplication::activeWindow())
            Doc->BeginHoverPreview(&*Doc->Highlights->Occurrences, nullptr, false);
        else
            Doc->EndHoverPreview();
    };
    // The language menu of the language command, when the language list holds any.
    H.ShowLanguageMenu = [](QPoint Global) {
        // False tells the status bar that no menu was opened: there is no window, no language in
        // the history or no toolbar manager.
        if (!MainForm() || LangManager().History.empty() || !ToolbarManagerExists()) return false;
        TMenu* Menu = ToolbarManager().DropDownMenuFor(12440);
        if (!Menu) return false;
        // Set before the popup opens, with the same command number the menu was asked for.
        ToolbarManager().DropDownCommand = 12440;
        ShowMergedPopup(CommandManager(), Global.x(), Global.y(), {Menu}, MainForm()->Widget());
        return true;
    };
    // Started without looking for work; the first tick stops it if there is none, and the idle
    // step starts it again when needed.
    S.BlinkTimer->start();

    // Progress of long operations in place of the panels.
    TFeedbackHandlers Handlers;
    // An empty set goes in first just to obtain the previous handlers. Error is then copied from
    // them, so error messages keep their old route, and the completed set is installed below.
    S.SavedFeedback = SetFeedbackHandlers(Handlers);
    Handlers.Error = S.SavedFeedback.Error;
    Handlers.BeginProgress = [](int64_t Maximum, const std::string& Message) {
        // The window takes 32-bit values, so the range is clamped: 5,000,000,000 becomes
        // 2147483647 and a negative maximum becomes 0.
        if (MainForm()) MainForm()->BeginProgress(int32_t(std::clamp<int64_t>(Maximum, 0, INT_MAX)), Message);
    };
    Handlers.ProgressPosition = [](int64_t Position) {
        if (MainStatusBar()) MainStatusBar()->SetProgressPosition(int32_t(std::clamp<int64_t>(Position, 0, INT_MAX)));
    };
    Handlers.EndProgress = [](bool) {
        if (MainForm()) MainForm()->EndProgress();
    };
    SetFeedbackHandlers(Handlers);
}

// Gives the Document Bar its access to the dispatcher, the commands and the idle work. The
// dispatcher is looked up at each call, so the bar also gets an answer when there is none.
void FbConnectDocBar() {
    TDocBarHooks& H = DocBarHooks();
    H.Documents = [] { return DocDispatcher() ? DocDispatcher()->Documents() : std::vector<TDoc*>(); };
    H.ActiveDocument = [] { return ActiveDoc(); };
    H.Activate = [](TDoc& Doc) {
        if (DocDispatcher()) DocDispatcher()->ActivateDoc(Doc);
    };
    H.RunCommand = [](int32_t Command) { CommandManager().ExecuteCommand(Command); };
    H.MoveDocument = [](int32_t From, int32_t To) {
        if (DocDispatcher()) DocDispatcher()->MoveDoc(From, To);
        // The window menu lists documents in dispatcher order, so a move makes it out of date.
        CommandManager().StateFlags |= sfWindowsStale;
    };
    H.SortDocuments = [] {
        if (DocDispatcher()) DocDispatcher()->SortDocsByName();
    };
    H.Selection = []() -> std::vector<TDoc*>& {
        // The hook returns a reference, so an empty list must exist for the time without a
        // dispatcher.
        static std::vector<TDoc*> None;
        return DocDispatcher() ? DocDispatcher()->SelectedDocs : None;
    };
    H.SelectionChanged = [] { IdleWork().RequestUIUpdate(); };
    H.RefreshUI = [] {
        if (MainForm()) MainForm()->RefreshUI();
    };
    H.ShowMenu = [](QPoint Global) {
        if (!MainForm()) return;
        if (TMenu* Menu = MainForm()->GetPopupMenu(msDocBar, "DOCBAR"))
            ShowMergedPopup(CommandManager(), Global.x(), Global.y(), {Menu}, MainForm()->Widget());
    };
    // A document starts the timed activation during a drag; null cancels it, provided a timer can
    // be stopped at all.
    H.StartDropActivation = [](TDoc* Doc) {
        if (Doc) IdleWork().StartDropActivation(Doc);
        else if (IdleWork().KillTimer) IdleWork().KillTimer(tmDocBarDrop);
    };
    // Only notes the refusal. The message waits for the idle step, so no box opens in the middle
    // of the drop.
    H.RefuseDrop = [] { Fb().DropRefused = true; };
    H.RequestRebuild = [] {
        Fb().RebuildPending = true;
        IdleWork().RequestUIUpdate();
    };
    IdleWork().ActivateDropDoc = [](TDoc& Doc) {
        TDocDispatcher* D = DocDispatcher();
        if (!D) return;
        // Sounds are off just for this activation, which comes from dragging over a button; the
        // second call must follow so they return.
        if (D->Hooks.SuspendSounds) D->Hooks.SuspendSounds(true);
        D->ActivateDoc(Doc);
        if (D->Hooks.SuspendSounds) D->Hooks.SuspendSounds(false);
    };
    IdleWork().SetIdleStep(TIdleStep::DocBarIdle, [] {
        if (MainDocBar() && MainDocBar()->isVisible()) MainDocBar()->TrackHover();
        // The counterpart of the timer stopping itself: a scan or a reached target that appears
        // later sets it going again.
        if (QTimer* Blink = Fb().BlinkTimer; Blink && !Blink->isActive() && FbBlinkHasWork()) Blink->start();
    });
    IdleWork().SetIdleStep(TIdleStep::DocBarDropRefusal, [] {
        if (!Fb().DropRefused) return;
        // Cleared before the box opens, so an idle step that runs while it is open does not show
        // it a second time.
        Fb().DropRefused = false;
        ShowInfoBox("You cannot drop an item onto a document button.\r\rBut if you drag the item over a document "
                       "button without releasing the mouse button for about a second, the corresponding document "
                       "window will be activated and you can then drag the item into the document window.");
    });
    if (TDocDispatcher* D = DocDispatcher()) {
        // A change of the document list removes dead buttons at once, whereas the refresh hook
        // below only requests an update.
        D->Hooks.DocBarRebuild = [] { FbDocumentsChanged(); };
        D->Hooks.DocBarRefresh = [] { IdleWork().RequestUIUpdate(); };
    }
}

// Supplies the recent, window and favorites menus with their entries and with the actions for
// choosing one.
void FbConnectMenus() {
    TDocumentMenuSources& S = DocumentMenuSources();
    S.RecentPaths = [] {
        std::vector<std::string> Paths;
        // Paths may be stored in portable form, so they are expanded before the menu shows or
        // opens them.
        for (const std::string& Item : OptionsHolder().FileLists[size_t(flRecentDocs)].Items)
            Paths.push_back(ExpandPortablePath(Item));
        return Paths;
    };
    S.OpenWindows = [] {
        std::vector<TDocumentMenuSources::TWindowEntry> List;
        if (!DocDispatcher()) return List;
        for (TDoc* Doc : DocDispatcher()->Documents()) {
            TDocumentMenuSources::TWindowEntry E;
            E.Caption = Doc->DocFileName;
            E.Active = Doc == ActiveDoc();
            List.push_back(E);
        }
        return List;
    };
    S.FavoritesFolder = [] { return Options.Internal.FavoritesFolder; };
    S.ShortenToMenu = [](const std::string& Path) {
        // Widths are measured in the main window's font, or the default font without a window, so
        // the limit of 400 scaled units applies to the text as drawn.
        const QFontMetrics Metrics(MainForm() ? MainForm()->Widget()->font() : QFont());
        const int Width = ScaleToUIFont(400);
        return ShortenPathToWidth(
            Path, [&Metrics](const std::string& Text) { return Metrics.horizontalAdvance(QString::fromStdString(Text)); },
            Width);
    };
    S.OpenRecent = [](const std::string& Path) { return DocDispatcher() && DocDispatcher()->OpenDoc(Path, 7, 0); };
    S.OpenFile = [](const std::string& Path) { return DocDispatcher() && DocDispatcher()->OpenFile(Path); };
    S.PlaySound = [](int32_t Event) { PlayEventSound(Event); };
}

} // namespace

// Customising hides the bar in any mode. With the option on and full screen active, FsGui 0x40
// shows it and 0x3F does not.
bool StatusBarWanted(bool OptionOn, bool Customizing, bool FullScreen, uint32_t FsGui) {
    return OptionOn && !Customizing && (!FullScreen || (FsGui & 0x40) != 0);
}

// Gathers what the panels need in two records: V for the bar itself and In for the text
// formatting, whose result ends up in V. Without a document the default view is returned, with
// HasDocument unset.
TStatusBarView StatusViewOfDocument(TDoc* Doc) {
    TStatusBarView V;
    if (!Doc) return V;
    V.HasDocument = true;
    V.ViewMode = Doc->ViewMode;
    V.PrintPreview = Doc->PrintPreview;
    V.Zoom = Doc->EffectiveZoom > 0 ? Doc->EffectiveZoom : Doc->Zoom;
    V.Modified = Doc->Modified;
    V.Overwrite = TypingMode() == 1;
    // One bit per icon: 1 for a safe copy, 2 for a text restored from one, 4 for a password. A
    // document with a safe copy and a password gives 5.
    V.StatusIcons = uint8_t((Doc->FileState.SafeCopyPath.empty() ? 0 : 1) | (Doc->FileState.RestoredFromSafeCopy ? 2 : 0) |
                            (Doc->FileState.Password.empty() ? 0 : 4));
    const TBackgroundDocState& B = BackgroundState(*Doc);
    V.SpellState = DocSpellingState(*Doc);
    V.SectionCount = std::max<int32_t>(1, int32_t(Doc->Sections.size()));
    V.BookmarksReachable = !Doc->Bookmarks.empty() && Doc->HeaderFooterEditPage <= 0;

    TStatusTextInput In;
    In.HasDocument = true;
    // Print preview shows pages whatever the view mode, so lines are then counted per page.
    In.DraftView = Doc->ViewMode != 0 && !Doc->PrintPreview;
    // A caret not placed by layout yet stands on the first page.
    In.Page = Doc->Caret.Page >= 0 && Doc->Caret.Page < INT_MAX ? Doc->Caret.Page + 1 : 1;
    In.PageCount = PageCountText(*Doc);
    if (TSection* Section = Doc->SectionOfPar(Doc->Caret.Par)) In.Section = Doc->SectionIndexOf(Section) + 1;
    In.SectionCount = V.SectionCount;
    int32_t Top = 0;
    FbCaretLine(*Doc, In.DraftView, In.Line, In.Column, Top);
    In.VerticalPosition = FormatTwipsInUnit(Top);
    In.Modified = Doc->Modified;
    In.Overwrite = V.Overwrite;
    if (TPar* Par = Doc->Par(Doc->Caret.Par)) {
        (void)Par;
        // Unset or missing languages and the no-proofing value leave the language text empty.
        const int32_t Lang = Doc->TypingFormat[csLanguage];
        if (Lang > 0 && Lang != NoProofingLanguage) In.Language = GetLanguageDisplayName(uint32_t(Lang));
    }
    // Several documents selected and no selection in the text: the sums.
    const std::vector<TDoc*> Selected = FbSelectedDocs();
    V.SeveralSelected = !Selected.empty();
    V.CountsOfSelection = Doc->HasSelection();
    // A text selection in the active document takes precedence over the joint selection. Otherwise
    // the whole-document counts of the selected documents are added up.
    if (V.SeveralSelected && !Doc->HasSelection()) {
        for (TDoc* Each : Selected) {
            const TBackgroundDocState& E = BackgroundState(*Each);
            In.CharsNoSpaces += E.DocCharsWithoutSpaces;
            In.CharsWithSpaces += E.DocCharsWithSpaces;
            In.Words += E.DocWords;
        }
    } else {
        In.CharsNoSpaces = B.CharsWithoutSpaces;
        In.CharsWithSpaces = B.CharsWithSpaces;
        In.Words = B.Words;
    }
    // Unlike the counts, the file size stays the sum of the selected documents even while text is
    // selected.
    In.FileSize = FbFileSize(V.SeveralSelected ? Selected : std::vector<TDoc*>{Doc});
    In.WritingMs = Doc->EditingTime;
    In.TypedChars = Doc->TypedCharCount;
    V.SpeedShown = !WritingSpeedText(In.WritingMs, In.TypedChars).empty();
    V.HasTarget = In.HasTarget = HasWritingTarget(*Doc);
    if (V.HasTarget) {
        V.TargetReached = WritingTargetReached(*Doc);
        V.TargetAmount = In.TargetAmount = Doc->FileState.WritingTarget;
        // A reached target reports its full amount: with a target of 500 and a count of 530 the
        // progress reads 500.
        V.TargetProgress = In.TargetProgress = V.TargetReached ? V.TargetAmount : FbTargetProgress(*Doc);
        In.TargetUnit = Doc->FileState.WritingTargetKind;
    }
    In.Zoom = V.Zoom;
    // Comes last because the texts are made from the finished input record.
    V.Texts = StatusPanelTexts(In);
    return V;
}

// Builds the bars and connects them once; the container's presence makes a second call do nothing.
// The container is built before the connections because the blink timer needs the status bar as
// its parent.
void InstallFrameBars() {
    TMainForm* Form = MainForm();
    if (!Form || Fb().Container) return;
    // The Document Bar's metrics follow the screen's resolution.
    if (ScreenDpi > 0 && ScreenDpi != 96) ScaleDocBarMetrics(ScreenDpi);
    FbBuildContainer(*Form);
    FbConnectStatusBar();
    FbConnectDocBar();
    FbConnectMenus();
    TMainFormHooks& H = MainFormHooks();
    H.RefreshStatusBar = [] { FbRefreshStatusBar(); };
    H.RefreshDocBar = [] { FbRefreshDocBar(); };
    H.RebuildMenuLists = [] { FbRebuildMenus(); };
    ToolsCommandServices().RunCustomizeStatusBar = [] { RunCustomizeStatusBar(); };
    // Kind 1 is a running progress message and must not be overwritten. Otherwise a text is shown
    // as kind 2, and an empty one clears the message with kind 0.
    H.StatusMessageChanged = [](const std::string& Text) {
        if (TStatusBar* Bar = MainStatusBar())
            if (Bar->MessageKind() != 1) Bar->SetMessage(Text.empty() ? 0 : 2, Text);
    };
    // Makes the first refresh create the document buttons.
    Fb().RebuildPending = true;
    Form->RequestUIUpdate();
}

// Takes the hooks away before the bars' pointers, so that nothing calls into a state already
// emptied.
void RemoveFrameBars() {
    TFrameBarsState& S = Fb();
    if (!S.Container) return;
    TMainFormHooks& H = MainFormHooks();
    H.RefreshStatusBar = nullptr;
    H.RefreshDocBar = nullptr;
    H.RebuildMenuLists = nullptr;
    H.StatusMessageChanged = nullptr;
    ToolsCommandServices().RunCustomizeStatusBar = nullptr;
    // Must run before the state is reset below, which discards the saved handlers.
    SetFeedbackHandlers(S.SavedFeedback);
    StatusBarShowsCounts() = nullptr;
    IdleWork().StepZoom = nullptr;
    IdleWork().ActivateDropDoc = nullptr;
    IdleWork().SetIdleStep(TIdleStep::DocBarIdle, nullptr);
    IdleWork().SetIdleStep(TIdleStep::DocBarDropRefusal, nullptr);
    StatusBarHooks() = TStatusBarHooks{};
    FoundInstancesHooks() = TFoundInstancesHooks{};
    DocBarHooks() = TDocBarHooks{};
    DocumentMenuSources() = TDocumentMenuSources{};
    SetMainStatusBar(nullptr);
    SetMainDocBar(nullptr);
    // Back to the unscaled metrics, so a later installation scales from the base values and not
    // from scaled ones.
    DocBarMetrics() = TDocBarMetrics{};
    // Frees the instances menu and forgets the widgets without deleting them, as they belong to
    // the window. The empty container pointer allows a new installation.
    S = TFrameBarsState{};
}

// ---- The frame's progress display ----------------------------------------------

void TMainForm::BeginProgress(int32_t Maximum, const std::string& Message) {
    TStatusBar* Bar = MainStatusBar();
    if (!Bar) return;
    // Keeps the present message so that EndProgress can bring it back; each call therefore needs
    // its matching EndProgress.
    PushStatusMessage();
    Bar->SetProgressRange(0, Maximum);
    Bar->SetMessage(1, Message);
    // Paints at once, because a long operation may not return to the event loop before it ends.
    Bar->repaint();
}

void TMainForm::EndProgress() {
    TStatusBar* Bar = MainStatusBar();
    if (!Bar) return;
    // The progress kind must go first: while it is set, the StatusMessageChanged hook ignores new
    // texts, and a message restored through it would be lost.
    Bar->SetMessage(0, std::string());
    PopStatusMessage();
}

} // namespace qv
