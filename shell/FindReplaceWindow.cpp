// The Find and Replace window in the running program.
#include "shell/FindReplaceWindow.h"

#include "commands/CheckedState.h"
#include "commands/Command.h"
#include "commands/EditUnits.h"
#include "commands/FormatCommandServices.h"
#include "document/Doc.h"
#include "document/Services.h"
#include "foundation/DialogSupport.h"
#include "foundation/Feedback.h"
#include "foundation/Options.h"
#include "layout/HoverPreview.h"
#include "panels/FindPanel.h"
#include "proofing/FindForm.h"
#include "proofing/FindOperations.h"
#include "proofing/FindPattern.h"
#include "shell/Main.h"
#include "shell/MainForm.h"
#include "shell/SpellingShell.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>

namespace qv {

namespace {

// Bit of Options.Edit.Flags that answers the UseFindPanel checked state below.
constexpr uint32_t FrFindPaneBit = 0x200000;

// Esc while a search runs (the form of the main window's hot key 50 here).
class TFrEscapeFilter : public QObject {
public:
    // Armed by the RegisterEscape hook and cleared by UnregisterEscape or by the first Esc that
    // cancels a search. The filter itself stays installed between searches, so this flag is what
    // makes it act.
    bool Registered = false;
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        if (Registered && Event->type() == QEvent::KeyPress &&
            static_cast<QKeyEvent*>(Event)->key() == Qt::Key_Escape && FindState().SearchRunning) {
            // Only a request: the key press is swallowed so that the focused widget does not act
            // on it too, and the search itself has to notice SearchCancelled. Without a running
            // search Esc goes on as usual.
            FindState().SearchCancelled = true;
            Registered = false;
            return true;
        }
        return QObject::eventFilter(Watched, Event);
    }
};

// Made and installed on the first call and kept from then on. That call must come after the
// QApplication exists, because the initialiser runs once and installs nothing when qApp is null.
TFrEscapeFilter* FrEscape() {
    static TFrEscapeFilter* Filter = [] {
        auto* F = new TFrEscapeFilter;
        if (qApp) qApp->installEventFilter(F);
        return F;
    }();
    return Filter;
}

// Holds 0 or 1 rather than a nesting count: repeated busy calls push one override cursor, and the
// first call with false restores it.
int FrBusyDepth = 0;

// Opens the window on a tab. The search text is taken from the document only when flag 0x8 is set
// and FindTextFromDocument succeeds; otherwise null is passed. Text is a local, so the pointer is
// good only during the call.
void FrOpen(int32_t Tab) {
    TDoc* Doc = ActiveDoc();
    WideString Text;
    const bool Take = Doc && (Options.Edit.Flags & 0x8) && FindTextFromDocument(*Doc, Text);
    ShowFindReplace(Tab, Take ? &Text : nullptr);
}

// The editing hooks below call this before they search or flip an option, so that entries standing
// in the window count. Does nothing when there is no form.
void FrTakeBoxes() {
    if (TFindReplaceForm* F = FindReplaceForm()) F->TakeBoxes();
}

} // namespace

void CreateFindReplaceWindow() { CreateFindReplaceForm(); }
void FreeFindReplaceWindow() {
    // The callbacks are cleared before the form is freed, so none of these three can be called
    // while it goes or afterwards.
    SetWordOccurrenceFinder(nullptr);
    FormatCommandServices().EditFindFormat = nullptr;
    SetFindMainWindowRect(nullptr);
    FreeFindReplaceForm();
}

// Meant to run once: a second call would wrap another layer round the BeforeSave and Setting
// hooks, which both chain to whatever was installed before.
void InstallFindReplace() {
    CreateFindReplaceForm();
    LoadFindReplaceSettings(OptionsHolder().FindReplace);
    auto Previous = std::move(OptionsHolder().Hooks.BeforeSave);
    // The earlier hook runs first, then the find settings are put into the options, in time for
    // the save that follows.
    OptionsHolder().Hooks.BeforeSave = [Previous = std::move(Previous)] {
        if (Previous) Previous();
        SaveFindReplaceSettings(OptionsHolder().FindReplace);
    };
    SetFindTargetDocument([] { return ActiveDoc(); });
    SetFindCommandRunner([](int32_t Id) { CommandManager().ExecuteCommand(Id); });
    SetFindMainWindowRect([] {
        TMainForm* Main = MainForm();
        return Main && Main->Widget() ? Main->Widget()->frameGeometry() : QRect();
    });
    // The format buttons' font, paragraph and language.
    FormatCommandServices().EditFindFormat = [](int32_t Id) { RunFindFormatCommand(Id); };

    TFindHost& H = FindReplaceOps().Host;
    H.Quiet = CommandsQuiet;
    // The histories keep every item while the program starts (reopened
    // documents and the stored histories arrive then).
    H.StartingUp = [] { return ProgramState().Starting; };
    // The find window is left out so that it stays usable while the other visible windows are
    // disabled during a search.
    H.EnableWindows = [](bool Enable) {
        for (QWidget* W : QApplication::topLevelWidgets())
            if (W->isVisible() && W != FindReplaceForm()) W->setEnabled(Enable);
    };
    H.RegisterEscape = [] { FrEscape()->Registered = true; };
    H.UnregisterEscape = [] { FrEscape()->Registered = false; };
    H.ProcessEvents = [] {
        // The document is fetched once, so the state is pushed on and popped from the same one
        // even if an event activates another in between.
        TDoc* Doc = ActiveDoc();
        if (Doc) Doc->PushStateOn(dsHoldPainting);
        QApplication::processEvents();
        if (Doc) Doc->PopState();
    };
    H.BusyCursor = [](bool Busy) {
        if (Busy && FrBusyDepth == 0) {
            QApplication::setOverrideCursor(Qt::WaitCursor);
            FrBusyDepth = 1;
        } else if (!Busy && FrBusyDepth > 0) {
            QApplication::restoreOverrideCursor();
            FrBusyDepth = 0;
        }
    };
    H.StartProgress = [](const std::string& Text, int32_t Steps) { BeginProgressFeedback(Steps, Text); };
    H.ProgressPosition = [](int32_t Position) { SetProgressFeedback(Position); };
    H.EndProgress = [] { EndProgressFeedback(false); };
    H.PlaySound = [](int32_t Event) { PlayEventSound(Event); };
    H.PasteClipboard = [](TDoc&) { CommandManager().ExecuteCommand(3360); };
    H.FocusDocument = [](TDoc& Doc) {
        if (auto& Focus = EditUnitServices().FocusDocWindow) Focus(Doc);
    };

    TEditUnitServices& S = EditUnitServices();
    S.ShowFindReplace = [](int32_t Page, const WideString* Text) { ShowFindReplace(Page, Text); };
    S.RunFindCommand = [](TDoc* Doc, int32_t Action) {
        if (!Doc) return;
        FrTakeBoxes();
        FindReplaceOps().RunCommand(*Doc, Action, [](int32_t Tab) { FrOpen(Tab); }, false);
    };
    // Flips the given bit and leaves the others: 0x05 with Bit 0x04 becomes 0x01, and a second
    // call brings 0x05 back.
    S.ToggleFindOption = [](uint8_t Bit) {
        FrTakeBoxes();
        FindReplaceOps().OptionByte() ^= Bit;
        if (TFindReplaceForm* F = FindReplaceForm()) F->UpdateControls(false);
    };
    S.BrowseFind = [](TDoc& Doc, bool Forward) {
        FrTakeBoxes();
        TFindReplaceOps& Ops = FindReplaceOps();
        // With nothing usable to search for, command 3640 runs in place of the search.
        if (!Ops.CheckFind(true)) {
            CommandManager().ExecuteCommand(3640);
            return;
        }
        // Bits is a reference to the live option byte. The direction is forced there for this one
        // search and the saved byte put back, so browsing backwards does not change the direction
        // chosen in the window.
        uint8_t& Bits = Ops.OptionByte();
        const uint8_t Saved = Bits;
        Bits = uint8_t(Forward ? Bits & ~foBackward : Bits | foBackward);
        Ops.FindNext(Doc);
        Bits = Saved;
        Doc.ForgetFindStartPos();
    };

    // The checked states of the option commands.
    auto PreviousSetting = CheckedStateHooks().Setting;
    // Answers four names itself and hands any other to the hook installed before, or gives 0 when
    // there was none.
    CheckedStateHooks().Setting = [PreviousSetting](const std::string& Name) -> int32_t {
        const uint8_t Bits = FindReplaceOps().OptionByte();
        if (Name == "FindWholeWords") return (Bits & foWholeWords) ? 1 : 0;
        if (Name == "FindExactMatch") return (Bits & foExactMatch) ? 1 : 0;
        if (Name == "FindWildcards") return (Bits & foWildcards) ? 1 : 0;
        if (Name == "UseFindPanel") return (Options.Edit.Flags & FrFindPaneBit) ? 1 : 0;
        return PreviousSetting ? PreviousSetting(Name) : 0;
    };

    // The occurrences of the selected word are found by the matcher.
    SetWordOccurrenceFinder([](TDoc& Doc, int32_t Par, const WideString& Word, std::vector<TDocRange>& Hits) {
        FindWordOccurrences(Doc, Par, Word, Hits);
    });
}

} // namespace qv
