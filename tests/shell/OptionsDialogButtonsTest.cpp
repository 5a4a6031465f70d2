// The Options dialog's buttons that open other dialogs ("F&ormats &&
// Templates..." on the dialog's copy of the options, "Address &Books..."), and
// a program start-up that installs the picture, horizontal-line and document
// format dialogs and rebuilds the bars' font boxes after a change of fonts.
#include "tests/shell/ShellTestSupport.h"

#include "commands/Command.h"
#include "commands/CommandBarParts.h"
#include "commands/EditCommands.h"
#include "commands/PictureCommandServices.h"
#include "commands/ToolsCommands.h"
#include "panels/DocFmtAssocForm.h"
#include "printing/AddrBookFrm.h"
#include "shell/Main.h"
#include "shell/MainForm.h"
#include "shell/OptionsEditorForm.h"
#include "tests/foundation/WindowTestSupport.h"

#include <QComboBox>
#include <QPushButton>

#include <gtest/gtest.h>

namespace qv {
namespace QV_FILE_NS {

class OptionsButtons : public test::TShellFixture {};

TEST_F(OptionsButtons, FormatsAndAddressBooksOpenTheirDialogs) {
    Options.General.DefDocTemplates.DefDocFmt = 0;
    TOptionsEditorForm F;
    ASSERT_TRUE(F.FormatsBtn->isEnabled());
    bool Shown = false;
    test::WhenShown<TDocFmtAssocForm>([&Shown](TDocFmtAssocForm* D) {
        Shown = true;
        D->CmbBx->setCurrentIndex(1);
        emit D->CmbBx->activated(1);
        D->Buttons->Buttons[0]->click();
    });
    F.FormatsBtn->click();   // a missing template's report is answered by the fixture's script
    EXPECT_TRUE(Shown);
    EXPECT_EQ(F.Opt.General.DefDocTemplates.DefDocFmt, 1) << "the dialog edits the options' copy";
    EXPECT_EQ(Options.General.DefDocTemplates.DefDocFmt, 0) << "until OK";
    bool Books = false;
    test::WhenShown<TManageAddrBookFrm>([&Books](TManageAddrBookFrm* D) {
        Books = true;
        D->close();
    });
    F.AddrBooksBtn->click();
    EXPECT_TRUE(Books);
}

class PictureDialogsStartUpIsolated : public test::TStartUpFixture {};

TEST_F(PictureDialogsStartUpIsolated, StartUpInstallsTheDialogsAndRebuildsFontBoxes) {
    bool Installed = false, InsertLine = false, FormatsCommand = false, DropCap = false, BoxesRebuilt = false;
    ProgramParts().StartupDone = [&] {
        Installed = bool(PictureCommandServices().RunPictureFormatDialog) &&
                    bool(PictureCommandServices().RunHorizontalLineDialog) && bool(ToolsCommandServices().RunDocFormatsDialog);
        InsertLine = CommandManager().IsEnabled(3590);
        FormatsCommand = CommandManager().IsEnabled(643);
        DropCap = bool(EditCommandServices().RunDropCapDialog);
        CommandBarFontBoxesStale = true;
        if (MainForm()) MainForm()->RefreshUI();
        BoxesRebuilt = !CommandBarFontBoxesStale;
    };
    RunProgram({"-dls", "-dss", "-sd"});
    EXPECT_TRUE(Installed);
    EXPECT_TRUE(InsertLine);
    EXPECT_TRUE(FormatsCommand);
    EXPECT_TRUE(DropCap);
    EXPECT_TRUE(BoxesRebuilt);
}

} // namespace QV_FILE_NS
} // namespace qv
