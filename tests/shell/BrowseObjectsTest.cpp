// Browsing as the running program connects it: the floating chooser picks the
// browse object and goes away, Next and Previous by repetition and by overlong
// sentence drive the Overused Words window, and the valued Go To command opens
// the Go To window on its target. The editing group and the shell's windows are
// installed program-wide, so a process of its own.
#include "tests/shell/ShellTestSupport.h"

#include "commands/Command.h"
#include "commands/EditCommands.h"
#include "commands/EditUnits.h"
#include "commands/ValuedCommands.h"
#include "document/Services.h"
#include "foundation/Options.h"
#include "platform/Clipboard.h"
#include "proofing/OverusedWordsCheck.h"
#include "proofing/OverusedWordsForm.h"
#include "shell/EditCommandsWindow.h"
#include "shell/FloatingToolbarForm.h"
#include "shell/GoToFrm.h"
#include "tests/files/FilesTestSupport.h"

#include <QLabel>
#include <QListWidget>
#include <QTabWidget>

namespace qv::test {
namespace QV_FILE_NS {

// Runs commands by number against a document parsed from a short RTF body and checks the windows
// and the selection that result. SetUp copies the program-wide services, hooks and browse object
// before the install calls, and TearDown puts them back once the windows and the document are
// gone. A test calls Open first, so that the commands find an active document with the caret at
// its start. BrowseObject() is the shared state: it decides what commands 4226 (Next) and 4225
// (Previous) look for.
class BrowseObjectsIsolated : public TShellFixture {
protected:
    std::unique_ptr<TDoc> Doc;
    TEditUnitServices SavedServices;
    TValuedCommandHooks SavedValued;
    uint8_t SavedBrowse = 0;

    void SetUp() override {
        TShellFixture::SetUp();
        SavedServices = EditUnitServices();
        SavedValued = ValuedCommandHooks();
        SavedBrowse = BrowseObject();
        InstallEditCommands();
        InstallValuedCommands();
        ConnectEditCommandsToShell();
        InstallFloatingWindows();
    }
    void TearDown() override {
        FreeEditCommandWindows();
        FreeFloatingToolbars();
        // The active pointer is cleared before Doc is destroyed, so nothing can reach the document
        // through it afterwards.
        SetActiveDoc(nullptr);
        Doc.reset();
        EditUnitServices() = SavedServices;
        ValuedCommandHooks() = SavedValued;
        BrowseObject() = SavedBrowse;
        ShownRepetition() = TRepetitionResult{};
        SetClipboardChangedHandler(nullptr);
        TShellFixture::TearDown();
    }
    // Detaches the old document before the assignment to Doc destroys it, so a test may call this
    // again while windows made for the first document stay open.
    void Open(const std::string& Body) {
        SetActiveDoc(nullptr);
        Doc = ReadRtfText("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\lang1033 " + Body + "}");
        ASSERT_TRUE(Doc);
        SetActiveDoc(Doc.get());
        MakePos(0, 0, Doc->Caret);
    }
    std::string RangeText(int32_t I) { return Doc->GetRangeText(*Doc->Selection->GetRange(I)); }
};

TEST_F(BrowseObjectsIsolated, ChooserPicksTheObjectAndGoesAway) {
    Open("text\\par");
    ASSERT_TRUE(CommandManager().IsEnabled(4227));
    CommandManager().ExecuteCommand(4227);
    TFloatingToolbar* Chooser = BrowseObjectToolbar();
    ASSERT_TRUE(Chooser);
    EXPECT_TRUE(Chooser->isVisible());
    CommandManager().ExecuteCommand(4240);
    EXPECT_EQ(BrowseObject(), 10);
    EXPECT_FALSE(Chooser->isVisible());
}

TEST_F(BrowseObjectsIsolated, NextRepetitionAndNextOverlongSentence) {
    Open("apple pie\\par pear tart or pear cake\\par apple juice with apple cider\\par");
    // Counted in words, the two pears are 3 apart and the apples of the last paragraph are 3
    // apart, but the first apple is 7 from the next one. With 5 as the limit, the first hit is
    // therefore the pears in paragraph 1.
    Options.OverusedWords.MinDistance = 5;
    Options.OverusedWords.Flags = 0;
    BrowseObject() = 10;
    ASSERT_TRUE(CommandManager().IsEnabled(4226)) << int(CommandManager().Reason());
    CommandManager().ExecuteCommand(4226);
    TOverusedWordsForm* Form = OverusedWordsFormIfMade();
    ASSERT_TRUE(Form);
    EXPECT_TRUE(Form->isVisible());
    EXPECT_EQ(Form->PgCtrl->currentIndex(), 0);
    // One range for each of the two pears.
    ASSERT_EQ(Doc->Selection->RangeCount(), 2);
    EXPECT_EQ(RangeText(0), "pear");
    EXPECT_EQ(Doc->Selection->GetRange(0)->Start.Par, 1);
    // Next again goes on to the apples of the third paragraph; Previous comes back.
    CommandManager().ExecuteCommand(4226);
    EXPECT_EQ(Doc->Selection->GetRange(0)->Start.Par, 2);
    CommandManager().ExecuteCommand(4225);
    EXPECT_EQ(Doc->Selection->GetRange(0)->Start.Par, 1);

    Open("Short one here. Now five words are here. End.\\par");
    // The sentences have 3, 5 and 1 words, so this also shows that a sentence of exactly the set
    // size counts as overlong.
    Form->SentSizeEdt->setValue(5);
    BrowseObject() = 11;
    CommandManager().ExecuteCommand(4226);
    EXPECT_EQ(Form->PgCtrl->currentIndex(), 2);
    ASSERT_TRUE(Doc->HasSelection());
    EXPECT_EQ(RangeText(0).substr(0, 8), "Now five");
}

TEST_F(BrowseObjectsIsolated, ValuedGoToOpensTheWindowOnItsTarget) {
    Open("one\\par two\\par");
    ASSERT_TRUE(CommandManager().IsEnabled(203600)) << int(CommandManager().Reason());
    uint8_t Kind = gtFootnote;
    CommandManager().ExecuteValuedCommand(203600, &Kind);
    TGoToForm* Form = GoToFormIfMade();
    ASSERT_TRUE(Form);
    EXPECT_TRUE(Form->isVisible());
    EXPECT_EQ(Form->Target(), gtFootnote);
    EXPECT_EQ(Form->NumLbl->text().toStdString(), "&Enter footnote number:");
    Kind = gtParagraph;
    CommandManager().ExecuteValuedCommand(203600, &Kind);
    // The second call must retarget the existing window; a new one would give another pointer.
    EXPECT_EQ(GoToFormIfMade(), Form) << "made once and kept";
    EXPECT_EQ(Form->Target(), gtParagraph);
}

} // namespace QV_FILE_NS
} // namespace qv::test
