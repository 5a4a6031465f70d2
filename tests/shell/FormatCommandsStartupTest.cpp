// The formatting, mouse-mode and tools commands in a real start-up: the program's
// own start-up installs their groups, Ctrl+B formats the new document's text as
// one undo step, and Format Brush reaches the main window's mouse mode. A whole
// program run, so a process of its own.
#include "tests/shell/ShellTestSupport.h"

#include "commands/Command.h"
#include "commands/HotKeys.h"
#include "commands/ToolsCommands.h"
#include "document/Doc.h"
#include "document/Editing.h"
#include "document/FormattingEdits.h"
#include "document/Lists.h"
#include "document/Par.h"
#include "foundation/MsgBox.h"
#include "panels/FontFormatForm.h"
#include "platform/Application.h"
#include "shell/Main.h"
#include "shell/MainForm.h"

namespace qv::test {
namespace QV_FILE_NS {

class FormatCommandsStartUpIsolated : public test::TStartUpFixture {};

TEST_F(FormatCommandsStartUpIsolated, StartUpInstallsTheFormattingGroupsAndMouseModes) {
    bool Groups = false, Bold = false, OneStep = false, BrushMode = false, FormMode = false, BrushOff = false, TemplateRefused = false;
    bool SimpleFirst = false, DemotedFromGallery = false, NumberOutline = false;
    ProgramParts().StartupDone = [&] {
        TCommandManager& M = CommandManager();
        Groups = !M.GroupMissingFor(9080) && !M.GroupMissingFor(12120) && !M.GroupMissingFor(15550);
        TDoc* Doc = CurrentDoc();
        if (!Doc) return;
        Doc->TypeText(WideString(u"word"), 0);
        Doc->SelectRange(0, 0, 0, 4, 0);
        const size_t Steps = Doc->UndoList.size();
        // Ctrl+B as the user presses it.
        HotKeyManager().RunKey(0x04 | (uint32_t('B') << 8));
        TDocPos Pos;
        Pos.Par = 0;
        Pos.Offset = 1;
        Bold = Doc->GetCharFormatAt(Pos)[csBold] == 1;
        OneStep = Doc->UndoList.size() == Steps + 1;
        M.ExecuteCommand(cmFormatBrush);
        BrushMode = MainMouseMode() == 2 && CommandHooks().IsChecked && CommandHooks().IsChecked(cmFormatBrush) == 1;
        FormMode = MainForm() && MainForm()->MouseMode == 2;
        M.ExecuteCommand(cmFormatBrush);
        BrushOff = MainMouseMode() == 0;
        // A bulleted item demoted (Alt+Shift+Right's command) takes the built-in
        // gallery's all-bullet outline for its other levels.
        Doc->SelectRange(0, 0, 0, 0, 0);
        M.ExecuteCommand(9320);
        const TAutoList* Simple = Doc->Pars[0]->List();
        SimpleFirst = Simple && Simple->SingleLevel && Simple->IsBulletLevel(0);
        M.ExecuteCommand(9341);
        const TAutoList* Outline = Doc->Pars[0]->List();
        const TAutoList* Gallery = FindGalleryOutlineList(true);
        if (Outline && Gallery) {
            DemotedFromGallery = !Outline->SingleLevel && GetParFormatField(Doc->Pars[0]->ParFormat, paListLevel) == 1;
            for (int32_t L = 1; L < ListLevelCount; ++L)
                DemotedFromGallery = DemotedFromGallery && Outline->IsBulletLevel(L) &&
                                     Outline->Levels[size_t(L)].LevelText == Gallery->Levels[size_t(L)].LevelText;
            // Not the fallback, which repeats the first level's bullet.
            DemotedFromGallery = DemotedFromGallery && Outline->Levels[1].LevelText != Outline->Levels[0].LevelText;
        }
        const TAutoList* Numbers = FindGalleryOutlineList(false);
        NumberOutline = Numbers && !Numbers->SingleLevel;
        for (int32_t L = 0; Numbers && L < ListLevelCount; ++L) NumberOutline = NumberOutline && !Numbers->IsBulletLevel(L);
        // The dialogs' "Default..." button reaches the template of new documents;
        // No leaves it alone.
        if (FormatDialogServices().ChangeTemplate) {
            TMessageBoxScript Script({mrNo});
            bool Changed = false;
            TemplateRefused = !FormatDialogServices().ChangeTemplate("Make it the default?", [&](TDoc&) { Changed = true; }) &&
                              !Changed && Script.Questions.size() == 1 &&
                              Script.Questions[0].Text.find("Make it the default?") == 0;
        }
    };
    RunProgram({"-dls", "-dss", "-sd"});
    EXPECT_TRUE(Groups);
    EXPECT_TRUE(Bold);
    EXPECT_TRUE(OneStep);
    EXPECT_TRUE(BrushMode);
    EXPECT_TRUE(FormMode);
    EXPECT_TRUE(BrushOff);
    EXPECT_TRUE(TemplateRefused);
    EXPECT_TRUE(SimpleFirst);
    EXPECT_TRUE(DemotedFromGallery);
    EXPECT_TRUE(NumberOutline);
}

} // namespace QV_FILE_NS
} // namespace qv::test
