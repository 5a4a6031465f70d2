// The Clip Library pane: the empty folder, thumbnails in "Symbols", the tree
// rebuilt only after a change, the drag threshold and the drag's data, Delete,
// and the drop of a clip on a document checked against the library.
#include "panels/ClipLibPanel.h"

#include "commands/Command.h"
#include "document/Doc.h"
#include "foundation/Options.h"
#include "foundation/Units.h"
#include "layout/DocFormMouse.h"
#include "tests/SharedGraphics.h"
#include "tests/commands/CommandTestSupport.h"

#include <QApplication>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>


namespace qv {
namespace QV_FILE_NS {

namespace fs = std::filesystem;

// Runs the Clip Library pane on a temporary folder and looks at its tree, its list and what it
// passes on. A test writes clip files, names one of them as the recent clip, and calls Refresh,
// which raises the change mark and lets the pane look at the disk; the recent clip then decides
// which folder and row are selected. Library, preview cache and options are shared by the process,
// so the fixture resets them around a test. Drags, drops and the delete command end in recorders
// instead of real work. This helper makes the folders first, since a stream cannot, and the file
// is closed by the end of the statement.
void PutFile(const fs::path& Path, const std::string& Bytes) {
    fs::create_directories(Path.parent_path());
    std::ofstream(Path, std::ios::binary) << Bytes;
}

class ClipLibPane : public ::testing::Test {
protected:
    QTemporaryDir Dir;
    fs::path Root;
    TClipLibraryOptions Saved;
    int32_t SavedEditFlags = 0;
    std::unique_ptr<TClipLibPanel> Panel;
    void SetUp() override {
        Saved = Options.ClipLib;
        SavedEditFlags = Options.Edit.Flags;
        Root = fs::path(Dir.path().toStdString()) / "Clip Library";
        Options.ClipLib.ClipLibFolder = Root.string();
        Options.ClipLib.RecentClip.clear();
        Options.ClipLib.Flags = 3;
        // Without a root the next refresh reads the folder from the start instead of comparing it
        // with the tree of an earlier test.
        ClipLibrary().Root.reset();
        InlinePreviewCache().Clear();
        // The pane is made last, when the options already name the temporary folder.
        Panel = std::make_unique<TClipLibPanel>();
        Panel->resize(260, 600);
        Panel->show();
    }
    void TearDown() override {
        // The pane goes first, before the tree whose folders it gives out through CurrentFolder.
        Panel.reset();
        ClipLibrary().Root.reset();
        InlinePreviewCache().Clear();
        Options.ClipLib = Saved;
        Options.Edit.Flags = SavedEditFlags;
        // The drag test's runner refers to a local variable of that test, so it must not stay
        // installed.
        TClipListBox::DragRunner() = nullptr;
    }
    void Refresh() {
        // The mark only asks the pane to look again. Whether the tree is rebuilt depends on what
        // is found on the disk.
        PaneChangeMarks().ClipLibraryChanged = true;
        RefreshClipLibraryPane(*Panel);
    }
};

TEST_F(ClipLibPane, AnEmptyFolderShowsNone) {
    Refresh();
    ASSERT_NE(Panel->CurrentFolder(), nullptr);
    EXPECT_EQ(Panel->FolderTree->topLevelItem(0)->text(0), "Clip Library");
    // The placeholder is a real row, so the count is 1 and not 0 for an empty folder.
    ASSERT_EQ(Panel->ClipList->count(), 1);
    EXPECT_EQ(Panel->ClipList->item(0)->text(), "(None)");
    EXPECT_FALSE(Panel->ClipList->isEnabled());
    EXPECT_FALSE(Panel->PreviewBtn->isVisibleTo(Panel.get()));
    // The placeholder must not be recorded as the recent clip.
    EXPECT_TRUE(Options.ClipLib.RecentClip.empty());
}

TEST_F(ClipLibPane, SymbolsShowThumbnailsWithoutThePreviewPanel) {
    PutFile(Root / "Symbols" / "Symbol (#00065).rtf", "{\\rtf1\\ansi A\\par}");
    PutFile(Root / "Symbols" / "Symbol (#00066).rtf", "{\\rtf1\\ansi B\\par}");
    // Naming the second of the two files shows that the row comes from the option and is not just
    // the first one.
    Options.ClipLib.RecentClip = (Root / "Symbols" / "Symbol (#00066).rtf").string();
    Refresh();
    ASSERT_NE(Panel->CurrentFolder(), nullptr);
    EXPECT_EQ(Panel->CurrentFolder()->Name, "Symbols");
    EXPECT_TRUE(Panel->ThumbnailMode);
    EXPECT_EQ(Panel->ClipList->gridSize().width(), ScaleToUIFont(35));
    EXPECT_EQ(Panel->ClipList->currentRow(), 1) << "the recent clip is selected";
    EXPECT_FALSE(Panel->PreviewPanel->isVisibleTo(Panel.get()));
    EXPECT_TRUE(Panel->ThumbnailsChkBx->isVisibleTo(Panel.get()));
}

TEST_F(ClipLibPane, TheTreeIsRebuiltOnlyAfterAChange) {
    PutFile(Root / "Images" / "Deep" / "a.rtf", "{\\rtf1 a\\par}");
    Options.ClipLib.RecentClip = (Root / "Images" / "Deep" / "a.rtf").string();
    Refresh();
    EXPECT_EQ(Panel->TreeBuilds, 1);
    EXPECT_EQ(Panel->CurrentFolder()->Name, "Deep");
    // The current item is "Deep", so its parent must be "Images"; a null parent would mean a
    // top-level item.
    QTreeWidgetItem* Images = Panel->FolderTree->currentItem()->parent();
    ASSERT_NE(Images, nullptr);
    EXPECT_TRUE(Images->isExpanded()) << "the way to the recent clip's folder is open";
    Refresh();
    EXPECT_EQ(Panel->TreeBuilds, 1) << "nothing changed";
    // A new file in a known folder is enough for a rebuild; no folder has to change.
    PutFile(Root / "Images" / "Deep" / "b.rtf", "{\\rtf1 b\\par}");
    Refresh();
    EXPECT_EQ(Panel->TreeBuilds, 2);
    EXPECT_EQ(Panel->ClipList->count(), 2);
    // The folder is compared by name, as the selection has to be found again after the rebuild.
    EXPECT_EQ(Panel->CurrentFolder()->Name, "Deep");
}

TEST_F(ClipLibPane, ADragNeedsThePlatformDistanceAndCarriesThePath) {
    Options.Edit.Flags |= 0x1;
    PutFile(Root / "Images" / "a.rtf", "{\\rtf1 a\\par}");
    Options.ClipLib.RecentClip = (Root / "Images" / "a.rtf").string();
    Refresh();
    // The distance belongs to the whole application and must be put back. This local hides the
    // fixture's Saved, which holds the library options.
    const int Saved = QApplication::startDragDistance();
    QApplication::setStartDragDistance(10);
    std::string Carried;
    // The runner replaces the real drag and keeps the bytes stored under the library's own MIME
    // type.
    TClipListBox::DragRunner() = [&Carried](QMimeData* Data) {
        const QByteArray Bytes = Data->data(QString::fromLatin1(ClipLibraryMimeType));
        Carried.assign(Bytes.constData(), size_t(Bytes.size()));
    };
    // Mouse events of an item view arrive at its viewport, and the item rectangle is in viewport
    // coordinates as well.
    QWidget* View = Panel->ClipList->viewport();
    const QPoint At = Panel->ClipList->visualItemRect(Panel->ClipList->item(0)).center();
    QTest::mousePress(View, Qt::LeftButton, {}, At);
    QTest::mouseMove(View, At + QPoint(6, 0));
    EXPECT_EQ(Panel->ClipList->DragsStarted, 0) << "a 6-pixel jitter is a click";
    // The distance counts from the press, not from the last move: this step is only 6 pixels, but
    // 12 in all, which passes the limit of 10.
    QTest::mouseMove(View, At + QPoint(12, 0));
    QTest::mouseRelease(View, Qt::LeftButton, {}, At + QPoint(12, 0));
    QApplication::setStartDragDistance(Saved);
    EXPECT_EQ(Panel->ClipList->DragsStarted, 1);
    EXPECT_EQ(Carried, (Root / "Images" / "a.rtf").string());
}

TEST_F(ClipLibPane, ADropInsertsOnlyFilesOfTheLibrary) {
    PutFile(Root / "Images" / "a.rtf", "{\\rtf1 a\\par}");
    PutFile(fs::path(Dir.path().toStdString()) / "outside.rtf", "{\\rtf1 x\\par}");
    std::vector<std::string> Inserted;
    auto SavedHook = DocFormMouseHooks().DropFiles;
    // The recorder reports success without inserting, so a true result below means the path was
    // accepted and handed on.
    DocFormMouseHooks().DropFiles = [&Inserted](TDoc&, const std::vector<std::string>& Files, int32_t Mode) {
        EXPECT_EQ(Mode, 1);
        Inserted.insert(Inserted.end(), Files.begin(), Files.end());
        return true;
    };
    TDoc Doc(true);
    EXPECT_TRUE(DropClipOnDocument(Doc, (Root / "Images" / "a.rtf").string()));
    // This path begins with the library folder but climbs out of it, to a file that does exist.
    // Comparing only the start of the text would let it through.
    EXPECT_FALSE(DropClipOnDocument(Doc, (Root / "Images" / ".." / ".." / "outside.rtf").string()));
    EXPECT_FALSE(DropClipOnDocument(Doc, (fs::path(Dir.path().toStdString()) / "outside.rtf").string()));
    // A folder inside the library is refused too, since only a file can be dropped as a clip.
    EXPECT_FALSE(DropClipOnDocument(Doc, (Root / "Images").string()));
    EXPECT_FALSE(DropClipOnDocument(Doc, ""));
    DocFormMouseHooks().DropFiles = SavedHook;
    // One entry for five calls: the four refused paths must not reach the hook at all.
    ASSERT_EQ(Inserted.size(), 1u);
    EXPECT_EQ(fs::path(Inserted[0]).filename(), "a.rtf");
}

// Installs a recording editing group for the rest of the process.
class ClipLibPaneIsolated : public ClipLibPane {};

TEST_F(ClipLibPaneIsolated, DeleteRunsTheDeleteClipCommand) {
    std::vector<int32_t> Ran;
    auto Group = std::make_unique<test::TRecordingGroup>();
    Group->Log = &Ran;
    // The manager takes over the group, which still writes to the local Ran through Log. It is
    // removed at the end of the test, before Ran is gone.
    CommandManager().SetGroup(cmgEditInsert, std::move(Group));
    PutFile(Root / "Images" / "a.rtf", "{\\rtf1 a\\par}");
    PutFile(Root / "Images" / "b.rtf", "{\\rtf1 b\\par}");
    Options.ClipLib.RecentClip = (Root / "Images" / "a.rtf").string();
    Refresh();
    Panel->ClipList->setFocus();
    QTest::keyClick(Panel->ClipList, Qt::Key_Delete);
    // Exactly one command has to run for one key press.
    EXPECT_EQ(Ran, (std::vector<int32_t>{5205}));
    // The recording group deletes nothing, so both clips are still listed and the row must not
    // have moved.
    EXPECT_EQ(Panel->ClipList->currentRow(), 0) << "the key does not reach the list";
    CommandManager().SetGroup(cmgEditInsert, nullptr);
}

} // namespace QV_FILE_NS
} // namespace qv
