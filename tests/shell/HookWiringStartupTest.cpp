// What users meet through hooks that the program's own start-up fills: each test
// runs the real start-up (nothing here installs a hook of the program) and uses
// the feature the way a user does, through its command, its menu or its dialog.
// A whole program run, so each test has a process of its own.
#include "tests/shell/ShellTestSupport.h"

#include "commands/CheckedState.h"
#include "commands/Command.h"
#include "commands/CommandBarBand.h"
#include "document/Doc.h"
#include "document/Fields.h"
#include "document/Par.h"
#include "document/Sections.h"
#include "document/Services.h"
#include "document/Styles.h"
#include "foundation/PageNumForm.h"
#include "foundation/StrEditForm.h"
#include "layout/DocForm.h"
#include "layout/DocFormMouse.h"
#include "layout/SplitView.h"
#include "proofing/SpellcheckManager.h"
#include "layout/TypingPopupForm.h"
#include "platform/Application.h"
#include "platform/Locale.h"
#include "panels/EditStyleForm.h"
#include "panels/InsertSymbolForm.h"
#include "panels/InsertSymbolWindow.h"
#include "panels/ListPaneRefresh.h"
#include "files/SaveSelection.h"
#include "shell/DocumentMenus.h"
#include "shell/Main.h"
#include "shell/MainForm.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>
#include <functional>

namespace qv::test {
namespace QV_FILE_NS {

namespace fs = std::filesystem;

class HookWiringIsolated : public test::TStartUpFixture {
protected:
    // Runs the program; Body runs once start-up is done, with its new document.
    void RunWithDocument(const std::function<void(TDoc&)>& Body) {
        bool Ran = false;
        ProgramParts().StartupDone = [&] {
            if (TDoc* Doc = ActiveDoc()) {
                Ran = true;
                Body(*Doc);
            }
        };
        RunProgram({"-dls", "-dss", "-sd"});
        EXPECT_TRUE(Ran) << "start-up made no document";
    }
    // Types the text as the keyboard would.
    static void Type(TDoc& Doc, const std::u16string& Text) {
        for (char16_t C : Text) Doc.Window->EnterTypedCodePoint(C);
    }
    // The program finds its compiled English lexicons beside itself.
    void GiveSpellcheckers() {
        const std::string Built = fs::read_symlink("/proc/self/exe").parent_path().string() + "/Spellcheck/";
        fs::create_directories(Scratch.Path() + "Spellcheck");
        for (const char* Name : {"english.zlx", "us.zlx"})
            fs::copy_file(Built + Name, Scratch.Path() + "Spellcheck/" + Name);
    }
    // Calls Act with the first shown top-level widget of type T, from the event
    // loop of whatever modal window runs then.
    template <class T> static void WhenShown(std::function<void(T&)> Act) {
        auto* Poll = new QTimer;
        QObject::connect(Poll, &QTimer::timeout, [Poll, Act] {
            for (QWidget* W : QApplication::topLevelWidgets())
                if (auto* Form = qobject_cast<T*>(W); Form && Form->isVisible()) {
                    Poll->stop();
                    Poll->deleteLater();
                    Act(*Form);
                    return;
                }
        });
        Poll->start(20);
    }
};

// Right-clicking a misspelt word: the menu's ticks show the spelling options as
// they are, and its items run their commands (Ignore All accepts the word, Clear
// Ignored Words flags it again; each is disabled where it has nothing to act on).
TEST_F(HookWiringIsolated, SpellingMenuTicksItsOptionsAndRunsItsCommands) {
    GiveSpellcheckers();
    int SpellAsYouTypeTick = -1, UnderlineTick = -1;
    bool IgnoreAllFound = false, FlaggedBefore = false, FlaggedAfter = true, IgnoreAllOnGoodWord = true;
    std::string GoodWordReason, ClearReason;
    bool ClearBefore = true, ClearAfter = false, FlaggedAgain = false;
    RunWithDocument([&](TDoc& Doc) {
        SpellcheckManager();   // what the end of start-up finds right after this
        Type(Doc, u"a hosue here");
        // On a word spelt right, Ignore All has nothing to act on.
        Doc.PlaceCaret(TDocPos{0, 10, 0, 0}, 0);
        IgnoreAllOnGoodWord = CommandManager().IsEnabled(813);
        GoodWordReason = CommandManager().GetDisableReasonText();
        Doc.PlaceCaret(TDocPos{0, 4, 0, 0}, 0);
        TMisspellingState Before;
        FlaggedBefore = DocFormMouseHooks().MisspellingAtCaret(Doc, Before) && Before.Misspelled;
        Doc.Window->MouseInput->ShowSpellingMenu(Doc.Caret);
        QMenu* Shown = nullptr;
        for (QWidget* W : QApplication::topLevelWidgets())
            if (auto* Menu = qobject_cast<QMenu*>(W); Menu && Menu->isVisible() && !Menu->actions().isEmpty()) Shown = Menu;
        if (!Shown) return;
        QAction* IgnoreAll = nullptr;
        std::function<void(QMenu&)> Walk = [&](QMenu& Menu) {
            for (QAction* A : Menu.actions()) {
                if (A->menu()) Walk(*A->menu());
                if (A->data().toInt() == 813) IgnoreAll = A;
                if (A->data().toInt() == 825) SpellAsYouTypeTick = A->isChecked();
                if (A->data().toInt() == 828) UnderlineTick = A->isChecked();
            }
        };
        Walk(*Shown);
        IgnoreAllFound = IgnoreAll != nullptr;
        ClearBefore = CommandManager().IsEnabled(814);
        ClearReason = CommandManager().GetDisableReasonText();
        if (IgnoreAll) IgnoreAll->trigger();
        Shown->hide();
        TMisspellingState After;
        FlaggedAfter = DocFormMouseHooks().MisspellingAtCaret(Doc, After) && After.Misspelled;
        // Clear Ignored Words has a word to clear now, and the word is flagged again.
        ClearAfter = CommandManager().IsEnabled(814);
        CommandManager().ExecuteCommand(814);
        TMisspellingState Cleared;
        FlaggedAgain = DocFormMouseHooks().MisspellingAtCaret(Doc, Cleared) && Cleared.Misspelled;
    });
    EXPECT_TRUE(FlaggedBefore) << "the word was not flagged to begin with";
    EXPECT_FALSE(IgnoreAllOnGoodWord);
    EXPECT_EQ(GoodWordReason, "no misspelt word selected");
    EXPECT_EQ(SpellAsYouTypeTick, 1);
    EXPECT_EQ(UnderlineTick, 1);
    ASSERT_TRUE(IgnoreAllFound);
    EXPECT_FALSE(FlaggedAfter) << "Ignore All did not reach the spellchecker";
    EXPECT_FALSE(ClearBefore);
    EXPECT_EQ(ClearReason, "the list of ignored words is empty");
    EXPECT_TRUE(ClearAfter);
    EXPECT_TRUE(FlaggedAgain) << "Clear Ignored Words left the word ignored";
}

// English text marked as French: the background check finds the language that
// marks fewest words, asks, and on Yes sets the text's language to it. (Its scan
// once stood still on a word before its place and held the program for ever.)
TEST_F(HookWiringIsolated, TextMarkedWithTheWrongLanguageIsNoticed) {
    // A user of US English, whose spellchecker is given.
    test::TEnvOverride Locale("LC_ALL", "en_US.UTF-8");
    GiveSpellcheckers();
    // Yes to the question; the note on a dictionary package to install may come first.
    Answer({mrYes, mrYes});
    auto WrongLanguageQuestions = [this] {
        return std::count_if(Script->Questions.begin(), Script->Questions.end(), [](const TMessageBoxQuestion& Q) {
            return Q.Text.find("wrong language") != std::string::npos;
        });
    };
    int32_t Before = 0, After = 0;
    RunWithDocument([&](TDoc& Doc) {
        SpellcheckManager();
        Type(Doc, u"the quick brown fox jumps over the lazy dog while the small cat sleeps in the warm "
                  u"afternoon sun beside the old wooden house near the quiet river and the green meadow");
        Doc.SelectRange(0, 0, 0, Doc.ParLength(0) - 1, 0);
        TCharFormat French;
        CharFormatClear(French);
        French[csLanguage] = 1036;
        uint8_t Flags = 0;
        Doc.PerformEdit(2, {nullptr, nullptr, &French, &Flags});
        Doc.PlaceCaret(TDocPos{0, 0, 0, 0}, 0);
        Before = Doc.LanguageAt(0, 4);
        // The background work asks after 5 s without activity.
        const auto Until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (WrongLanguageQuestions() == 0 && std::chrono::steady_clock::now() < Until) {
            ProcessPendingEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        After = Doc.LanguageAt(0, 4);
    });
    EXPECT_EQ(WrongLanguageQuestions(), 1) << "the wrong-language question was never asked";
    EXPECT_EQ(Before, 1036);
    EXPECT_EQ(PrimaryLangId(uint16_t(After)), PrimaryLangId(1033));
}

// Select All (Ctrl+A) in the Highlight mode highlights what it selects, as a
// table selection in that mode does.
TEST_F(HookWiringIsolated, SelectAllInTheHighlightModeHighlightsTheText) {
    int32_t Before = 0, After = 0;
    RunWithDocument([&](TDoc& Doc) {
        Type(Doc, u"some text");
        Before = Doc.GetCommonCharFormat(Doc.GetMainTextRange())[csHighlight];
        CommandManager().ExecuteCommand(704);
        CommandManager().ExecuteCommand(3740);
        After = Doc.GetCommonCharFormat(Doc.GetMainTextRange())[csHighlight];
        CommandManager().ExecuteCommand(700);
    });
    EXPECT_NE(After, Before);
    EXPECT_NE(After, UnsetInt32) << "part of the text only";
}

// Insert > Bookmark refuses a name a bookmark cannot have, and one in use, with
// the dialog staying open; a good name makes the bookmark.
TEST_F(HookWiringIsolated, NewBookmarkChecksTheName) {
    std::vector<std::string> StayedOpen, Made;
    RunWithDocument([&](TDoc& Doc) {
        Type(Doc, u"mark these words");
        for (const char* Name : {"these", "1abc", "a\"b c", "these", "good one"}) {
            Doc.SelectRange(0, 5, 0, 10, 0);
            // The name is typed and OK pressed; a dialog still open a moment
            // later refused it and is cancelled.
            WhenShown<TStrEditForm>([&StayedOpen, Name](TStrEditForm& Form) {
                Form.StrEdt->setText(QString::fromUtf8(Name));
                Form.Buttons->Buttons[0]->click();
                QTimer::singleShot(100, &Form, [&StayedOpen, &Form, Name] {
                    if (!Form.isVisible()) return;
                    StayedOpen.push_back(Name);
                    Form.Buttons->Buttons[1]->click();
                });
            });
            CommandManager().ExecuteCommand(4531);
        }
        Doc.RebuildFieldIndex();
        for (TField* B : Doc.Bookmarks) Made.push_back(WideToAnsi(B->CodeText));
    });
    EXPECT_EQ(StayedOpen, (std::vector<std::string>{"1abc", "a\"b c", "these"}));
    EXPECT_EQ(Made, (std::vector<std::string>{"good_one", "these"}));
    EXPECT_EQ(Script->Questions.size(), 3u) << "each refusal says why";
}

// Insert > Page Numbers...: the dialog's choice makes the footer with a page
// number in it, and one Undo takes it all away.
TEST_F(HookWiringIsolated, PageNumbersMakeAFooterWithAPageFieldInOneUndoStep) {
    bool DialogShown = false, FooterMade = false, PageField = false, StillEditing = false, GoneAfterUndo = false;
    RunWithDocument([&](TDoc& Doc) {
        Type(Doc, u"text");
        WhenShown<TPageNumForm>([&DialogShown](TPageNumForm& Form) {
            DialogShown = true;
            Form.Buttons->Buttons[0]->click();
        });
        CommandManager().ExecuteCommand(15750);
        auto Footer = [&Doc]() -> TField* {
            for (int32_t Slot : {hfFooter, hfFirstFooter, hfEvenFooter})
                if (TField* Story = Doc.Sections.front()->HeaderFooters[size_t(Slot)]) return Story;
            return nullptr;
        };
        if (TField* Story = Footer()) {
            FooterMade = true;
            TDocRange Range;
            Doc.GetFieldRange(*Story, Range);
            for (const auto& F : Doc.Fields)
                if (F && F->Kind == fkField && F->FieldType == ftPage && F->Range.Start.Par >= Range.Start.Par &&
                    F->Range.End.Par <= Range.End.Par)
                    PageField = true;
        }
        // The footer stays in editing, the caret in it.
        StillEditing = Doc.EditedHeaderFooter && Doc.EditedHeaderFooter == Doc.Sections.front()->HeaderFooters[hfFooter] &&
                       Doc.StoryOfPar(Doc.Caret.Par) == stHeadersFooters;
        if (Doc.EditedHeaderFooter) CommandManager().ExecuteCommand(7200);
        CommandManager().ExecuteCommand(3840);
        GoneAfterUndo = Footer() == nullptr;
    });
    EXPECT_TRUE(DialogShown);
    EXPECT_TRUE(FooterMade);
    EXPECT_TRUE(PageField);
    EXPECT_TRUE(StillEditing);
    EXPECT_TRUE(GoneAfterUndo);
}

// The context bars of the band follow the caret: a list, Spotlight, a split window.
TEST_F(HookWiringIsolated, ContextBarsFollowTheDocument) {
    std::vector<std::string> Missing;
    RunWithDocument([&](TDoc& Doc) {
        Type(Doc, u"item");
        auto Shows = [&Doc](int Bar) {
            MainForm()->RefreshUI();
            return CommandBarBand() && (CommandBarBand()->VisibleSet & (1u << Bar)) != 0;
        };
        CommandManager().ExecuteCommand(9320);   // bullets
        if (!Shows(16)) Missing.push_back("bulleted list");
        CommandManager().ExecuteCommand(9321);   // numbering
        if (!Shows(17)) Missing.push_back("numbered list");
        // Spotlight: its settings are asked the first time (OK).
        WhenShown<TStdDlgForm>([](TStdDlgForm& Form) { Form.Buttons->Buttons[0]->click(); });
        CommandManager().ExecuteCommand(8120);
        if (!Shows(26)) Missing.push_back("Spotlight");
        CommandManager().ExecuteCommand(8120);
        CommandManager().ExecuteCommand(8125);   // split
        if (!Shows(27) || !SplitOpen(Doc)) Missing.push_back("split");
        CommandManager().ExecuteCommand(8125);
    });
    EXPECT_EQ(Missing, std::vector<std::string>{});
}

// The clip library as users meet it while typing and from the Symbols window:
// "*name" lists the clips of that name under the caret, and a symbol added to
// the library is announced to the Clip Library pane.
TEST_F(HookWiringIsolated, TypedClipNamesAndSymbolClipsReachTheClipLibrary) {
    bool Listed = false, PaneToldOfSymbol = false, SymbolWritten = false;
    RunWithDocument([&](TDoc& Doc) {
        const std::string Library = Options.ClipLib.ClipLibFolder;
        fs::create_directories(Library + "/Letters");
        WriteFile(Library + "/Letters/Letterhead.rtf", "{\\rtf1\\ansi letterhead\\par}");
        Options.ClipLib.Flags |= 0x4;   // "Replace clip names As-You-Type"
        Type(Doc, u"see *Lett");
        Listed = ClipNamePopupShown();
        HideClipNamePopup();

        CommandManager().ExecuteCommand(3580);   // the Symbols window
        TInsertSymbolForm* Symbols = InsertSymbolForm();
        if (!Symbols) return;
        PaneChangeMarks().ClipLibraryChanged = false;
        Symbols->ExportSymbol(true);
        SymbolWritten = fs::exists(Library + "/Symbols") && !fs::is_empty(Library + "/Symbols");
        PaneToldOfSymbol = PaneChangeMarks().ClipLibraryChanged;
        Symbols->hide();
    });
    EXPECT_TRUE(Listed) << "typing \"*Lett\" showed no clips";
    EXPECT_TRUE(SymbolWritten);
    EXPECT_TRUE(PaneToldOfSymbol);
}

// Saving stores the document's writing statistics; a selection saved to a file
// refreshes the recent-documents menu; the style dialog's "List..." opens the
// list format dialog.
TEST_F(HookWiringIsolated, SavingStoresWritingStatisticsAndRefreshesTheFileLists) {
    // Beside the test program, made the documents folder: a document in the
    // temporary folder is saved with Save As, and the build folder itself may lie there.
    const fs::path Folder = fs::read_symlink("/proc/self/exe").parent_path() / "hook-wiring-save";
    fs::create_directories(Folder);
    const std::string File = (Folder / "stats.rtf").string();
    WriteFile(File, "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 text\\par}");
    bool Stored = false, RecentStale = false, ListButton = false;
    ProgramParts().StartupDone = [&] {
        TDoc* Doc = ActiveDoc();
        if (!Doc || !Doc->Window) return;
        Options.LoadSave.Flags |= 0x80;
        Options.LoadSave.DocFolder = Folder.string() + "/";
        Type(*Doc, u"more ");
        CommandManager().ExecuteCommand(180);
        for (const TWritingDataEntry& E : OptionsHolder().WritingData)
            if (E.Path == File && E.Values[1] > 0) Stored = true;

        CommandManager().StateFlags &= ~sfRecentStale;
        if (SelectionSaveServices().FileListsChanged) SelectionSaveServices().FileListsChanged();
        RecentStale = (CommandManager().StateFlags & sfRecentStale) != 0;

        if (Doc->Styles && Doc->Styles->At(0)) {
            TEditStyleForm Form(*Doc->Styles->At(0), 0, 0);
            Form.show();
            ListButton = Form.ListBtn->isEnabled();
            Form.hide();
        }
    };
    RunProgram({"-dls", "-dss", File, "-sd"});
    fs::remove_all(Folder);
    EXPECT_TRUE(Stored) << "no writing statistics for the saved file";
    EXPECT_TRUE(RecentStale);
    EXPECT_TRUE(ListButton) << "the style dialog's \"List...\" is greyed";
}

} // namespace QV_FILE_NS
} // namespace qv::test
