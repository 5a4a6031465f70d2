// The walk of every command the program offers (debug builds, for the test
// driver): see shell/CommandWalk.h.
#include "shell/CommandWalk.h"

#ifndef NDEBUG

#include "commands/Command.h"
#include "commands/HotKeys.h"
#include "commands/MenuResources.h"
#include "commands/Menus.h"
#include "document/Doc.h"
#include "document/Services.h"
#include "foundation/MsgDlg.h"
#include "foundation/Utils.h"
#include "panels/ControlBoard.h"
#include "panels/ControlBoardSettings.h"
#include "platform/Application.h"
#include "shell/DocDisp.h"
#include "shell/Emergency.h"
#include "shell/MainForm.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QStyleHints>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>

#include <unistd.h>

namespace qv {

namespace {

// The bars' value boxes run with the value a user would choose.
void CwRunValued(int32_t Id) {
    switch (Id) {
    case 212100: {   // font box
        const AnsiString Name = "Liberation Sans";
        CommandManager().ExecuteValuedCommand(Id, &Name);
        return;
    }
    case 209050: {   // style box
        const AnsiString Name = "Heading 1";
        CommandManager().ExecuteValuedCommand(Id, &Name);
        return;
    }
    case 212200: {   // size box: 14 points
        const int32_t HalfPoints = 28;
        CommandManager().ExecuteValuedCommand(Id, &HalfPoints);
        return;
    }
    case 206100: {   // zoom box
        const int32_t Percent = 150;
        CommandManager().ExecuteValuedCommand(Id, &Percent);
        return;
    }
    case 209150: {   // outline level box
        const int32_t Level = 1;
        CommandManager().ExecuteValuedCommand(Id, &Level);
        return;
    }
    default: CommandManager().ExecuteCommand(Id); return;
    }
}

// ---------------------------------------------------------------------------
// The ids and where the program offers them

using TCwSources = std::map<int32_t, std::vector<std::string>>;

void CwAdd(TCwSources& Ids, int32_t Id, const std::string& Source) {
    if (Id == 0 || Id == cmToolbarSeparator || Id == cmToolbarRowBreak) return;
    std::vector<std::string>& List = Ids[Id];
    if (std::find(List.begin(), List.end(), Source) == List.end()) List.push_back(Source);
}

// An item that heads a submenu opens it and runs nothing; an item whose
// caption the menu sets at run time without a hint of its own stands for a list
// the menu fills (the recent documents, the favorites, the windows).
void CwAddMenuItems(TCwSources& Ids, const TMenuItem& Item, const std::string& Name) {
    for (size_t I = 0; I < Item.Count(); ++I) {
        const TMenuItem& Child = Item[I];
        if (!Child.IsSeparator()) {
            const bool Head = Child.Count() > 0;
            const bool List = !Head && Child.Caption == "?" && CommandManager().GetHint(Child.Tag, false, true, false).empty();
            CwAdd(Ids, Child.Tag, std::string(Head ? "submenu " : List ? "list " : "menu ") + Name);
        }
        CwAddMenuItems(Ids, Child, Name);
    }
}

// Why an id runs nothing of its own where the program offers it, empty when it
// is a command somewhere.
std::string CwNotACommand(const std::vector<std::string>& Sources) {
    bool Head = false, List = false;
    for (const std::string& S : Sources) {
        if (S.rfind("submenu ", 0) == 0) Head = true;
        else if (S.rfind("list ", 0) == 0) List = true;
        else return std::string();
    }
    return Head ? "heads a submenu" : List ? "a list the menu fills at run time" : std::string();
}

std::string CwOneLine(std::string Text) {
    for (char& C : Text)
        if (C == '\r' || C == '\n' || C == '\t') C = ' ';
    return Text;
}

TCwSources CwCollectIds() {
    TCwSources Ids;
    for (const std::string& Name : MenuResourceNames()) {
        TMenu Menu(true);
        LoadMenuResource(Menu, Name);
        CwAddMenuItems(Ids, Menu, Name);
    }
    for (int I = 0; I < CommandCategoryCount; ++I) {
        const TCommandCategory& Category = CommandCategory(I);
        for (int32_t K = 0; K < Category.Count; ++K)
            CwAdd(Ids, Category.Ids[K], "bar " + CwOneLine(Category.Name ? Category.Name : ""));
    }
    const THotKeyManager& Keys = HotKeyManager();
    for (size_t I = 0; I < Keys.Commands.size() && I < Keys.Keys.size(); ++I)
        CwAdd(Ids, Keys.Commands[I], "key " + THotKeyManager::KeyCodeToText(Keys.Keys[I]));
    for (int Pane = 0; Pane < ControlBoardPaneCount; ++Pane)
        for (int32_t Id : ControlBoardPaneCommands(Pane))
            CwAdd(Ids, Id, std::string("pane ") + ControlBoardPanes[size_t(Pane)].Caption);
    return Ids;
}

int CwPaneOf(const std::vector<std::string>& Sources) {
    for (const std::string& S : Sources) {
        if (S.rfind("pane ", 0) != 0) continue;
        for (int Pane = 0; Pane < ControlBoardPaneCount; ++Pane)
            if (S.substr(5) == ControlBoardPanes[size_t(Pane)].Caption) return Pane;
    }
    return -1;
}

// ---------------------------------------------------------------------------
// What a command may change

size_t CwHash(const std::string& Bytes) { return std::hash<std::string>()(Bytes); }

WideString CwParText(TDoc& Doc, int32_t Par) {
    TDocRange Range;
    Range.Start.Par = Range.End.Par = Par;
    Range.Start.Offset = 0;
    Range.End.Offset = Doc.ParLength(Par);
    return Doc.GetMultiParRangeTextW(Range, 0);
}

struct TCwDocState {
    int32_t UndoIndex = 0;
    size_t UndoSize = 0;
    uint32_t Serial = 0;
    uint8_t Modified = 0;
    int32_t Pars = 0;
    size_t Text = 0;
    bool operator==(const TCwDocState&) const = default;
};

TCwDocState CwDocState(TDoc& Doc) {
    TCwDocState S;
    S.UndoIndex = Doc.UndoIndex;
    S.UndoSize = Doc.UndoList.size();
    S.Serial = Doc.LastOperationSerial();
    S.Modified = Doc.Modified;
    S.Pars = Doc.ParCount();
    WideString All;
    for (int32_t P = 0; P < Doc.ParCount(); ++P) All += CwParText(Doc, P);
    S.Text = std::hash<WideString>()(All);
    return S;
}

std::vector<int32_t> CwSelection(TDoc& Doc) {
    std::vector<int32_t> S = {Doc.Caret.Par, Doc.Caret.Offset, Doc.SelectionAnchor.Par, Doc.SelectionAnchor.Offset,
                              int32_t(Doc.ShapeSelection.size()), Doc.EditedHeaderFooter ? 1 : 0,
                              Doc.ActiveShape ? 1 : 0};
    if (Doc.HasSelection())
        for (int32_t I = 0; I < Doc.Selection->RangeCount(); ++I) {
            const TDocRange* R = Doc.Selection->GetRange(I);
            S.insert(S.end(), {R->Start.Par, R->Start.Offset, R->End.Par, R->End.Offset});
        }
    return S;
}

bool CwIsOwnWindow(QWidget* W) {
    return W && W->isVisible() && W->isWindow() && W->windowType() != Qt::ToolTip && W->windowType() != Qt::Popup &&
           !(MainForm() && W == MainForm()->Widget());
}

std::vector<QWidget*> CwTopLevels() {
    std::vector<QWidget*> List;
    for (QWidget* W : QApplication::topLevelWidgets())
        if (CwIsOwnWindow(W)) List.push_back(W);
    std::sort(List.begin(), List.end());
    return List;
}

size_t CwClipboard() {
    const QMimeData* Data = QGuiApplication::clipboard()->mimeData();
    if (!Data) return 0;
    std::string All;
    for (const QString& Format : Data->formats()) {
        All += Format.toStdString();
        const QByteArray Bytes = Data->data(Format);
        All.append(Bytes.constData(), size_t(Bytes.size()));
    }
    return CwHash(All);
}

struct TCwState {
    std::vector<TDoc*> Docs;
    TDoc* Active = nullptr;
    TCwDocState Doc;
    std::vector<int32_t> Selection;
    uint8_t Checked = 0;
    std::vector<QWidget*> Windows;
    QImage Image;
    size_t Clipboard = 0;
};

// ---------------------------------------------------------------------------
// Describing and closing the windows a command opens

std::string CwDescribe(QWidget* W) {
    if (auto* Box = qobject_cast<TMessageDlgForm*>(W)) {
        std::string Text = Box->TextLbl ? Box->TextLbl->text().toStdString() : std::string();
        if (Text.size() > 160) Text = Text.substr(0, 160) + "...";
        return "message \"" + CwOneLine(Text) + "\"";
    }
    std::string Title = W->windowTitle().toStdString();
    if (Title.empty()) Title = W->accessibleName().toStdString();
    return std::string(W->windowType() == Qt::Popup ? "popup" : "window") + " \"" + CwOneLine(Title) + "\" (" +
           W->metaObject()->className() + ")";
}

void CwSendEscape(QWidget* W) {
    QWidget* Target = QApplication::focusWidget();
    if (!Target || (Target != W && !W->isAncestorOf(Target))) Target = W;
    QKeyEvent Press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QKeyEvent Release(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(Target, &Press);
    if (QPointer<QWidget> Still = Target) QApplication::sendEvent(Target, &Release);
}

struct TCwWalk {
    TCommandWalkPlan Plan;
    std::function<void(const std::string&)> Log;
    std::function<void()> Done;
    std::vector<std::pair<int32_t, std::vector<std::string>>> Ids;
    std::map<int32_t, std::string> Skipped;
    size_t Next = 0;
    std::string Path;
    TDoc* Doc = nullptr;
    TCwDocState Baseline;
    // The command under way.
    int32_t Id = 0;
    bool Running = false;
    TCwState Before;
    std::vector<std::string> Events;
    std::map<QWidget*, int> Tries;
    std::vector<QPointer<QWidget>> Closing;
    int SettleRounds = 0;
    // Programs the command started (the desktop's opener, say) that are still
    // running: what they answer is the command's outcome.
    int ChildrenBefore = 0;
    int ChildWaits = 0;
    int BusyTicks = 0;
    bool ActionQueued = false;
    bool Escalate = false;
    QTimer* Watcher = nullptr;
    // Figures.
    int Walked = 0, Disabled = 0, LeftOut = 0, Menus = 0, AlreadyOn = 0, Nothing = 0, Exceptions = 0;
};

TCwWalk* CurrentWalk = nullptr;

void CwLog(const std::string& Line) {
    if (CurrentWalk && CurrentWalk->Log) CurrentWalk->Log(Line);
}

// Closes what stands open: a popup or a modal window first (the innermost),
// then windows the command left beside the main window. True while something
// is still open.
// A message is answered No where it asks, else Cancel (its Escape), as a user
// who wants nothing to happen answers it. Once a window would not close on its
// Escape, the question it then asks ("cancel all of it?") is answered Yes
// where it offers no Cancel: that is the way out a user takes.
void CwAnswer(TCwWalk& W, QWidget* Window) {
    if (auto* Box = qobject_cast<TMessageDlgForm*>(Window)) {
        auto Shown = [Box](int Button) {
            QPushButton* B = Box->Buttons[size_t(Button)];
            return B && B->isVisible() ? B : nullptr;
        };
        if (W.Escalate && Shown(mbYes) && !Shown(mbCancel)) {
            W.Events.push_back("answered Yes");
            Shown(mbYes)->click();
            return;
        }
        if (QPushButton* No = Shown(mbNo)) {
            No->click();
            return;
        }
    }
    CwSendEscape(Window);
}

// Closes what stands open: a popup or a modal window first (the innermost),
// then windows the command left beside the main window. The closing itself
// runs from the event loop, so that a question it asks finds the walk ready
// to answer it. True while something is still open.
bool CwCloseOpenWindows(TCwWalk& W, bool AlsoModeless) {
    if (W.ActionQueued) return true;
    QWidget* Top = QApplication::activePopupWidget();
    if (!Top) Top = QApplication::activeModalWidget();
    if (!Top && AlsoModeless) {
        for (QWidget* Window : CwTopLevels())
            if (!std::binary_search(W.Before.Windows.begin(), W.Before.Windows.end(), Window)) {
                Top = Window;
                break;
            }
    }
    if (!Top) return false;
    int& Tries = W.Tries[Top];
    if (Tries == 0) W.Events.push_back(CwDescribe(Top));
    ++Tries;
    if (Tries >= 2 && !qobject_cast<TMessageDlgForm*>(Top)) W.Escalate = true;
    if (Tries == 7) W.Events.push_back("stuck " + CwDescribe(Top));
    W.ActionQueued = true;
    const QPointer<QWidget> Target = Top;
    const int Try = Tries;
    CallAfter(0, [Target, Try] {
        if (!CurrentWalk) return;
        CurrentWalk->ActionQueued = false;
        if (!Target || !Target->isVisible()) return;
        if (Try <= 3) {
            CwAnswer(*CurrentWalk, Target);
        } else if (Try <= 6) {
            if (auto* Dialog = qobject_cast<QDialog*>(Target.data())) Dialog->reject();
            else Target->close();
        } else {
            Target->hide();
        }
    });
    return true;
}

std::string CwPlaceContext(TCwWalk& W);
void CwStep();

TDoc* CwFindWalkDoc(TCwWalk& W) {
    if (!DocDispatcher()) return nullptr;
    for (TDoc* D : DocDispatcher()->Documents())
        if (D->DocFileName == W.Path) return D;
    return nullptr;
}

// The walk document as it was opened, the only document, active, with nothing
// else open, and no mode left on that would change what the next command does.
std::string CwRestore(TCwWalk& W, bool Reloaded = false) {
    TDocDispatcher* D = DocDispatcher();
    if (!D) return "no dispatcher";
    W.Doc = CwFindWalkDoc(W);
    if (W.Doc && (Reloaded || !(CwDocState(*W.Doc) == W.Baseline))) {
        D->RemoveDoc(W.Doc, true);
        W.Doc = nullptr;
    }
    const std::vector<TDoc*> Docs = D->Documents();
    for (TDoc* Other : Docs)
        if (Other != W.Doc && !Other->FileState.VizoBank && D->Contains(Other)) D->RemoveDoc(Other, true);
    if (!W.Doc) {
        D->OpenDoc(W.Path, 7, odfNotRecent);
        W.Doc = CwFindWalkDoc(W);
        if (!W.Doc) return "could not open " + W.Path + " again";
        W.Baseline = CwDocState(*W.Doc);
    }
    if (ActiveDoc() != W.Doc) D->ActivateDoc(*W.Doc);
    TCommandManager& M = CommandManager();
    TCurrentDocScope Scope(W.Doc);
    if (CommandHooks().MouseMode && CommandHooks().MouseMode() != 0) M.ExecuteCommand(700);
    // "Close Print Preview" toggles, as Print Preview does, and is enabled with
    // any document: run only in the preview, it does not open one.
    if (W.Doc->PrintPreview && M.IsEnabled(cmClosePrintPreview)) M.ExecuteCommand(cmClosePrintPreview);
    if (W.Doc->EditedHeaderFooter && M.IsEnabled(cmCloseHeaderFooter)) M.ExecuteCommand(cmCloseHeaderFooter);
    if (CommandHooks().IsChecked && CommandHooks().IsChecked(cmFullScreen) == 1) M.ExecuteCommand(cmFullScreen);
    std::string Error = CwPlaceContext(W);
    if (!Error.empty() && !Reloaded) {
        // What the undo list does not hold (collapsed headings, say) goes with
        // the document: it is opened again.
        return CwRestore(W, true);
    }
    return Error;
}

std::string CwPlaceContext(TCwWalk& W) {
    TDoc& Doc = *W.Doc;
    const WideString Needle = W.Plan.Context == "table" ? u"North" : u"quick";
    for (int32_t P = 0; P < Doc.ParCount(); ++P) {
        const WideString Text = CwParText(Doc, P);
        const size_t At = Text.find(Needle);
        if (At == WideString::npos) continue;
        if ((W.Plan.Context == "table") != Doc.IsTablePar(P)) continue;
        const int32_t Offset = int32_t(At);
        if (W.Plan.Context == "word") {
            Doc.SelectRange(P, Offset, P, Offset + int32_t(Needle.size()), 0);
            if (!Doc.HasSingleSelection()) return "the word was not selected";
        } else {
            Doc.ClearSelection(0);
            Doc.MoveCaretTo(P, Offset + 2, 0, 0x7FFFFFFF);
            if (Doc.HasSelection() || Doc.Caret.Par != P) return "the caret was not placed";
        }
        return std::string();
    }
    return "no place for the context \"" + W.Plan.Context + "\"";
}

TCwState CwSnapshot(TCwWalk& W, bool WithImage) {
    TCwState S;
    if (DocDispatcher()) S.Docs = DocDispatcher()->Documents();
    S.Active = ActiveDoc();
    TDoc* Doc = CwFindWalkDoc(W);
    if (Doc) {
        S.Doc = CwDocState(*Doc);
        S.Selection = CwSelection(*Doc);
    }
    if (CommandHooks().IsChecked) S.Checked = CommandHooks().IsChecked(W.Id);
    S.Windows = CwTopLevels();
    S.Clipboard = CwClipboard();
    if (WithImage && MainForm()) S.Image = MainForm()->Widget()->grab().toImage();
    return S;
}

// Where two pictures of the main window differ: "WxH at X,Y", empty when equal.
std::string CwImageChange(const QImage& A, const QImage& B) {
    if (A.size() != B.size()) return "resized";
    int Left = A.width(), Top = A.height(), Right = -1, Bottom = -1;
    for (int Y = 0; Y < A.height(); ++Y) {
        const auto* RowA = reinterpret_cast<const QRgb*>(A.constScanLine(Y));
        const auto* RowB = reinterpret_cast<const QRgb*>(B.constScanLine(Y));
        if (std::equal(RowA, RowA + A.width(), RowB)) continue;
        for (int X = 0; X < A.width(); ++X)
            if (RowA[X] != RowB[X]) {
                Left = std::min(Left, X);
                Right = std::max(Right, X);
            }
        Top = std::min(Top, Y);
        Bottom = std::max(Bottom, Y);
    }
    if (Right < 0) return std::string();
    return std::to_string(Right - Left + 1) + "x" + std::to_string(Bottom - Top + 1) + " at " +
           std::to_string(Left) + "," + std::to_string(Top);
}

std::string CwHintOf(int32_t Id) {
    std::string Hint = CommandManager().GetHint(Id, false, true, false);
    return CwOneLine(Hint.empty() ? "?" : Hint);
}

std::string CwJoin(const std::vector<std::string>& List, const char* Separator) {
    std::string Out;
    for (const std::string& S : List) Out += (Out.empty() ? "" : Separator) + S;
    return Out;
}

void CwFinish(TCwWalk& W) {
    // The program is left as the walk found it: the document open, unchanged.
    if (!W.Path.empty()) {
        if (const std::string Error = CwRestore(W); !Error.empty()) CwLog("walk error: " + Error);
    }
    CwLog("walk " + W.Plan.Context + " summary: " + std::to_string(W.Ids.size()) + " ids, " +
          std::to_string(W.Walked) + " run, " + std::to_string(W.Disabled) + " disabled, " +
          std::to_string(W.LeftOut) + " left out, " + std::to_string(W.Menus) + " submenus or lists, " +
          std::to_string(W.AlreadyOn) + " already on, " + std::to_string(W.Nothing) + " did nothing, " +
          std::to_string(W.Exceptions) + " raised");
    CwLog("walk done");
    SetApplicationExceptionHook([](const std::exception& Error) { HandleApplicationException(Error); });
    if (W.Watcher) W.Watcher->deleteLater();
    std::function<void()> Done = std::move(W.Done);
    delete CurrentWalk;
    CurrentWalk = nullptr;
    if (Done) Done();
}

// The programs this one started that are still running (the desktop's opener
// reports a failure only when it ends).
int CwRunningChildren() {
    std::ifstream List("/proc/self/task/" + std::to_string(getpid()) + "/children");
    int Count = 0;
    std::string Pid;
    while (List >> Pid) ++Count;
    return Count;
}

// After the command: windows closed, the programs it started ended, the event
// loop given a few turns, then the state compared with the one before.
void CwAfter() {
    TCwWalk& W = *CurrentWalk;
    if (W.Running) {
        CallAfter(20, CwAfter);
        return;
    }
    if (CwCloseOpenWindows(W, true)) {
        CallAfter(20, CwAfter);
        return;
    }
    // Up to ten seconds for what the command started to end and be answered.
    if (CwRunningChildren() > W.ChildrenBefore && W.ChildWaits++ < 500) {
        CallAfter(20, CwAfter);
        return;
    }
    if (W.SettleRounds++ < 2) {
        CallAfter(5, CwAfter);
        return;
    }
    W.Watcher->stop();
    const TCwState After = CwSnapshot(W, true);
    std::vector<std::string> Changes;
    if (After.Docs != W.Before.Docs || After.Active != W.Before.Active) Changes.push_back("documents");
    else if (!(After.Doc == W.Before.Doc)) Changes.push_back("document");
    if (After.Docs == W.Before.Docs && After.Selection != W.Before.Selection) Changes.push_back("selection");
    if (After.Checked != W.Before.Checked) Changes.push_back("tick " + std::to_string(After.Checked));
    if (After.Clipboard != W.Before.Clipboard) Changes.push_back("clipboard");
    if (const std::string View = CwImageChange(W.Before.Image, After.Image); !View.empty())
        Changes.push_back("view " + View);
    for (const std::string& E : W.Events) Changes.push_back(E);
    const bool Raised = std::any_of(W.Events.begin(), W.Events.end(),
                                    [](const std::string& E) { return E.rfind("exception", 0) == 0; });
    if (Raised) ++W.Exceptions;
    // Choosing the option that is on already (a ticked item of a group) leaves
    // everything as it was.
    const bool AlreadyOn = Changes.empty() && W.Before.Checked == 1;
    if (AlreadyOn) ++W.AlreadyOn;
    else if (Changes.empty()) ++W.Nothing;
    CwLog("walk " + W.Plan.Context + " " + std::to_string(W.Id) + " \"" + CwHintOf(W.Id) + "\": " +
          (AlreadyOn ? std::string("already on") : Changes.empty() ? std::string("NOTHING") : CwJoin(Changes, "; ")));
    CallAfter(0, CwStep);
}

void CwRun() {
    TCwWalk& W = *CurrentWalk;
    const int Pane = CwPaneOf(W.Ids[W.Next - 1].second);
    if (Pane >= 0) ShowControlBoardPane(Pane);
    TCommandManager& M = CommandManager();
    if (!M.IsEnabled(W.Id)) {
        ++W.Disabled;
        CwLog("walk " + W.Plan.Context + " " + std::to_string(W.Id) + " \"" + CwHintOf(W.Id) + "\": disabled, " +
              CwOneLine(M.GetDisableReasonText()));
        CallAfter(0, CwStep);
        return;
    }
    W.Before = CwSnapshot(W, true);
    ++W.Walked;
    W.Events.clear();
    W.Tries.clear();
    W.SettleRounds = 0;
    W.ChildrenBefore = CwRunningChildren();
    W.ChildWaits = 0;
    W.BusyTicks = 0;
    W.Escalate = false;
    std::fprintf(stderr, "walk %s %d\n", W.Plan.Context.c_str(), int(W.Id));
    W.Watcher->start(25);
    // An exception of the body goes on to the program's own handler (and the
    // walk's record of it); the step after the command runs in any case.
    struct TRunning {
        bool& Flag;
        ~TRunning() { Flag = false; }
    } Running{W.Running};
    W.Running = true;
    CallAfter(20, CwAfter);
    if (W.Id >= cmgFirstValued) CwRunValued(W.Id);
    else M.ExecuteCommand(W.Id);
}

void CwStep() {
    TCwWalk& W = *CurrentWalk;
    if (W.Next >= W.Ids.size()) {
        CwFinish(W);
        return;
    }
    const auto& [Id, Sources] = W.Ids[W.Next++];
    W.Id = Id;
    if (auto It = W.Skipped.find(Id); It != W.Skipped.end()) {
        ++W.LeftOut;
        CwLog("walk " + W.Plan.Context + " " + std::to_string(Id) + " \"" + CwHintOf(Id) + "\": left out, " + It->second);
        CallAfter(0, CwStep);
        return;
    }
    if (const std::string Why = CwNotACommand(Sources); !Why.empty()) {
        ++W.Menus;
        CwLog("walk " + W.Plan.Context + " " + std::to_string(Id) + " \"" + CwHintOf(Id) + "\": not run, " + Why);
        CallAfter(0, CwStep);
        return;
    }
    if (const std::string Error = CwRestore(W); !Error.empty()) {
        CwLog("walk error: " + Error);
        W.Next = W.Ids.size();
        CallAfter(0, CwStep);
        return;
    }
    // The layout and the bars catch up before the picture of the window is taken.
    CallAfter(10, CwRun);
}

} // namespace

void StartCommandWalk(TCommandWalkPlan Plan, std::function<void(const std::string&)> Log,
                      std::function<void()> Done) {
    auto* W = new TCwWalk;
    CurrentWalk = W;
    W->Plan = std::move(Plan);
    W->Log = std::move(Log);
    W->Done = std::move(Done);
    for (const auto& [Id, Reason] : W->Plan.Skipped) W->Skipped[Id] = Reason;
    // QV_WALK_IDS (ids separated by commas) walks only those, to look into one.
    const char* Only = std::getenv("QV_WALK_IDS");
    const std::string OnlyIds = Only ? "," + std::string(Only) + "," : std::string();
    for (auto& [Id, Sources] : CwCollectIds())
        if (OnlyIds.empty() || OnlyIds.find("," + std::to_string(Id) + ",") != std::string::npos)
            W->Ids.emplace_back(Id, std::move(Sources));
    const int Parts = std::max(1, W->Plan.Parts), Part = std::clamp(W->Plan.Part, 1, Parts);
    const size_t All = W->Ids.size();
    W->Ids.erase(W->Ids.begin() + std::ptrdiff_t(All * size_t(Part) / size_t(Parts)), W->Ids.end());
    W->Ids.erase(W->Ids.begin(), W->Ids.begin() + std::ptrdiff_t(All * size_t(Part - 1) / size_t(Parts)));
    for (const auto& [Id, Sources] : W->Ids)
        CwLog("offered " + std::to_string(Id) + " \"" + CwHintOf(Id) + "\": " + CwJoin(Sources, ", "));
    TDoc* Doc = ActiveDoc();
    if (!Doc || Doc->DocFileName.empty()) {
        CwLog("walk error: no document to walk");
        CwFinish(*W);
        return;
    }
    W->Path = Doc->DocFileName;
    W->Doc = Doc;
    W->Baseline = CwDocState(*Doc);
    // A blinking caret would change the picture of the window between two looks.
    QGuiApplication::styleHints()->setCursorFlashTime(0);
    W->Watcher = new QTimer;
    QObject::connect(W->Watcher, &QTimer::timeout, [] {
        if (!CurrentWalk || !CurrentWalk->Running) return;
        TCwWalk& Walk = *CurrentWalk;
        // A command that holds the program for long says so on the error output.
        if (++Walk.BusyTicks % 200 == 0) {
            std::string Windows;
            for (QWidget* Top : QApplication::topLevelWidgets())
                if (Top->isVisible()) Windows += " [" + CwDescribe(Top) + "]";
            std::fprintf(stderr, "walk busy in %d:%s\n", int(Walk.Id), Windows.c_str());
        }
        CwCloseOpenWindows(Walk, true);
    });
    SetApplicationExceptionHook([](const std::exception& Error) {
        if (CurrentWalk) CurrentWalk->Events.push_back("exception \"" + CwOneLine(Error.what()) + "\"");
        HandleApplicationException(Error);
    });
    CallAfter(0, CwStep);
}

} // namespace qv

#else

namespace qv {
void StartCommandWalk(TCommandWalkPlan, std::function<void(const std::string&)>, std::function<void()> Done) {
    if (Done) Done();
}
} // namespace qv

#endif
