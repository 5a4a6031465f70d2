// The menus' special items after the program's own start-up: the Undo and Redo
// items name their operations and the bookmark and section items follow the
// document. A whole program run, so a process of its own.
#include "tests/shell/ShellTestSupport.h"

#include "commands/Menus.h"
#include "document/Doc.h"
#include "document/Editing.h"
#include "shell/Main.h"

namespace qv::test {
namespace QV_FILE_NS {

class MenuStateStartUpIsolated : public test::TStartUpFixture {};

TEST_F(MenuStateStartUpIsolated, SpecialItemsReadTheActiveDocument) {
    bool HadDoc = false;
    std::string UndoBefore, UndoAfter, RedoAfterUndo;
    bool BookmarksBefore = true, BookmarksAfter = false;
    int32_t BreakKind = 0;
    ProgramParts().StartupDone = [&] {
        TDoc* Doc = CurrentDoc();
        const TMenuStateHooks& H = MenuStateHooks();
        if (!Doc || !H.UndoOperationName || !H.HasBookmarks || !H.SectionBreakKindAtCaret) return;
        HadDoc = true;
        UndoBefore = H.UndoOperationName(false);
        BookmarksBefore = H.HasBookmarks();
        WideString Typed = u"Two words";
        int32_t Flags = isUnicodeText;
        Doc->PerformEdit(13, {&Typed, &Flags});
        UndoAfter = H.UndoOperationName(false);
        Doc->Undo(true);
        RedoAfterUndo = H.UndoOperationName(true);
        BreakKind = H.SectionBreakKindAtCaret();
        Doc->Redo();
        Doc->SelectRange(0, 0, 0, 3, 0);
        AnsiString Name = "mark";
        Doc->PerformEdit(28, {&Name});
        BookmarksAfter = H.HasBookmarks();
    };
    RunProgram({"-dls", "-dss", "-sd"});
    ASSERT_TRUE(HadDoc) << "start-up installs the menus' answers";
    EXPECT_EQ(UndoBefore, "");
    EXPECT_EQ(UndoAfter, "text input");
    EXPECT_EQ(RedoAfterUndo, "text input");
    EXPECT_EQ(BreakKind, -1) << "no section break at the caret";
    EXPECT_FALSE(BookmarksBefore);
    EXPECT_TRUE(BookmarksAfter);
}

} // namespace QV_FILE_NS
} // namespace qv::test
