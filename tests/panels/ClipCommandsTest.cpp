// The clip commands on the pane's clip (insert, delete with its question and the
// neighbour chosen after, rename with the name check, the states), the Clip
// Library Options dialog, and the favourites: the folder list and its rows,
// adding with and without the folder question, one link per target, and Remove
// Obsolete.
#include "panels/ClipCommands.h"

#include "commands/Command.h"
#include "commands/EditUnits.h"
#include "commands/ValuedCommands.h"
#include "document/Doc.h"
#include "document/Par.h"
#include "files/DocOpen.h"
#include "foundation/Links.h"
#include "foundation/MsgBox.h"
#include "foundation/Options.h"
#include "panels/ClipLibPanel.h"
#include "panels/ControlBoard.h"
#include "panels/FavoritesForms.h"
#include "panels/ListPaneRefresh.h"
#include "tests/TestSupport.h"
#include "tests/commands/CommandTestSupport.h"
#include "tests/document/EditTestSupport.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace qv {
namespace QV_FILE_NS {

namespace fs = std::filesystem;

// Runs the clip and favourites commands on real files in a temporary folder and checks the disk,
// the options and the change marks afterwards. One fixture builds a library of three clips and
// shows its pane with b.rtf selected; the other starts from an empty favourites folder filled with
// link files. Options are shared by the whole process, so both fixtures save and restore what they
// alter. Modal dialogs block the command, so a zero timer is queued beforehand and works the
// dialog from inside its event loop.
void Put(const fs::path& Path, const std::string& Bytes) {
    fs::create_directories(Path.parent_path());
    std::ofstream(Path, std::ios::binary) << Bytes;
}

// The main text's characters without marks.
std::string Text(const TDoc& Doc) {
    std::string Out;
    // The main text's paragraphs stand at the front of Pars, so their count is the limit for this
    // loop.
    for (int32_t I = 0; I < Doc.StoryParCounts[stMain]; ++I)
        for (int32_t K = 0; K < Doc.Pars[size_t(I)]->Text.Size; ++K)
            if (Doc.Pars[size_t(I)]->TextBytes().Data[K] >= 32) Out += char(Doc.Pars[size_t(I)]->TextBytes().Data[K]);
    return Out;
}

class ClipCommands : public ::testing::Test {
protected:
    // Declared first and therefore destroyed last, after the members that refer to its path.
    QTemporaryDir Dir;
    fs::path Root;
    TClipLibraryOptions Saved;
    // The desktop's trash of a home of our own.
    test::TEnvOverride Home{"HOME", nullptr};
    // Both variables are needed: XDG_DATA_HOME, where set, takes precedence over the data folder
    // under HOME, and deleted clips would land in the user's own trash.
    test::TEnvOverride Trash{"XDG_DATA_HOME", nullptr};
    int32_t SavedEditFlags = 0;
    // Created without a parent, so TearDown has to delete it.
    QWidget* Pane = nullptr;
    decltype(TEditUnitServices::EditName) SavedEditName;

    void SetUp() override {
        Home.Set(Dir.path().toStdString().c_str());
        Trash.Set((Dir.path().toStdString() + "/data").c_str());
        SavedEditFlags = Options.Edit.Flags;
        Options.Edit.Flags &= ~0x20;   // no smart spaces round the inserted clip
        Saved = Options.ClipLib;
        SavedEditName = EditUnitServices().EditName;
        Root = fs::path(Dir.path().toStdString()) / "Clip Library";
        Options.ClipLib.ClipLibFolder = Root.string();
        // Each clip's text ends with its own letter, which shows later which file was inserted.
        for (const char* Name : {"a.rtf", "b.rtf", "c.rtf"})
            Put(Root / "Images" / Name, std::string("{\\rtf1\\ansi clip ") + Name[0] + "\\par}");
        // The middle clip is the current one, so it has a neighbour on either side for the delete
        // case.
        Options.ClipLib.RecentClip = (Root / "Images" / "b.rtf").string();
        // Drops the library already loaded, so that it is read again from the folder just set.
        ClipLibrary().Root.reset();
        RegisterClipLibraryPane();
        Pane = ControlBoardPaneClass(cbpClipLibrary).Create(nullptr);
        Pane->resize(260, 500);
        // The pane must be visible, not merely exist: some of the commands are disabled while it
        // is hidden.
        Pane->show();
        Refresh();
    }
    void TearDown() override {
        // The pane goes first, while the library it lists is still there.
        delete Pane;
        ClipLibrary().Root.reset();
        Options.ClipLib = Saved;
        Options.Edit.Flags = SavedEditFlags;
        EditUnitServices().EditName = SavedEditName;
    }
    void Refresh() {
        // The clips were written straight to disk with no command to report them, so the mark is
        // raised by hand before the refresh.
        PaneChangeMarks().ClipLibraryChanged = true;
        RefreshClipLibraryPane(*ClipLibPanel());
    }
};

TEST_F(ClipCommands, StatesNeedAClipOfTheLibraryInTheShownPane) {
    auto Doc = test::MakeEditableDoc();
    Doc->InitNew();
    // The pane has to have taken up the recent clip from the options; the states below depend on
    // it.
    ASSERT_EQ(ClipLibPanel()->SelectedClip(), (Root / "Images" / "b.rtf").string());
    for (int32_t Id : {5200, 5205, 5210, 5212, 5213}) EXPECT_TRUE(ClipCommandEnabled(Doc.get(), Id)) << Id;
    // The options dialog concerns the library as a whole, so it needs no document.
    EXPECT_TRUE(ClipCommandEnabled(nullptr, 5215));
    Pane->hide();
    EXPECT_FALSE(ClipCommandEnabled(Doc.get(), 5205)) << "the pane is not shown";
    EXPECT_TRUE(ClipCommandEnabled(Doc.get(), 5200)) << "inserting needs the clip only";
    // A clip named outside the library is never acted on.
    Put(fs::path(Dir.path().toStdString()) / "outside.rtf", "{\\rtf1 x\\par}");
    // The path begins with the library folder's text yet leads out of it through "..", so
    // comparing beginnings would not be enough. The file does exist, so its absence cannot be the
    // reason for the refusal.
    Options.ClipLib.RecentClip = (Root / ".." / "outside.rtf").string();
    EXPECT_FALSE(ClipCommandEnabled(Doc.get(), 5200));
    EXPECT_TRUE(CurrentClipPath().empty());
}

TEST_F(ClipCommands, InsertPutsTheClipAtTheCaret) {
    auto Doc = test::MakeEditableDoc();
    ASSERT_TRUE(OpenRtfText(*Doc, "{\\rtf1\\ansi xy\\par}"));
    Doc->SetSwitch(dsHeadless, false);
    // The caret goes between x and y, so the result shows the clip's place as well as its text.
    MakePos(0, 1, Doc->Caret);
    RunClipCommand(Doc.get(), 5200);
    // "x", then "clip b", then "y". Smart spaces are off in SetUp; otherwise blanks could appear
    // round the clip.
    EXPECT_EQ(Text(*Doc), "xclip by");
}

TEST_F(ClipCommands, QuickTablesOpensTheTablesFolderAndSaysWhereTheyLive) {
    // This folder is made after the pane's last refresh, so the command must find it without help
    // from the test.
    Put(Root / "Tables" / "grid.rtf", "{\\rtf1\\ansi grid\\par}");
    const TViewOptions SavedView = Options.View;
    Options.View.ControlBoard = 1;
    Options.View.DisCBTabs = 0;
    auto Doc = test::MakeEditableDoc();
    Doc->InitNew();
    EXPECT_TRUE(ClipCommandEnabled(Doc.get(), 5260));
    TMessageBoxScript Script({mrOk});
    RunClipCommand(Doc.get(), 5260);
    // Restored before the assertions, since a failed one leaves the test at once.
    Options.View = SavedView;
    ASSERT_TRUE(ClipLibPanel()->CurrentFolder());
    // Folder paths carry a slash at the end, clip paths do not.
    EXPECT_EQ(ClipLibPanel()->CurrentFolder()->Path, (Root / "Tables").string() + "/");
    EXPECT_EQ(ClipLibPanel()->SelectedClip(), (Root / "Tables" / "grid.rtf").string());
    ASSERT_EQ(Script.Questions.size(), 1u);
    EXPECT_EQ(Script.Questions[0].Text,
              "Quick Tables are stored under the \"Tables\" folder of the Clip Library. They can be inserted directly "
              "from the Clip Library panel. Quick Tables can be also edited as any other clip of the Clip Library.");
}

TEST_F(ClipCommands, DeleteAsksThenChoosesTheNeighbour) {
    // Where the desktop has no trash for the folder, the toolkit may make one in
    // the current folder: keep that inside the test's folder.
    const QString SavedCurrent = QDir::currentPath();
    QDir::setCurrent(Dir.path());
    // The destructor puts the current folder back on every way out, including failed assertions
    // and the early return below.
    struct TBack {
        QString Path;
        ~TBack() { QDir::setCurrent(Path); }
    } Back{SavedCurrent};
    {
        TMessageBoxScript Script({mrNo});
        RunClipCommand(nullptr, 5205);
        ASSERT_EQ(Script.Questions.size(), 1u);
        // The question names the clip without its extension.
        EXPECT_EQ(Script.Questions[0].Text, "Are you sure that you want to delete the \"b\" clip?");
    }
    EXPECT_TRUE(fs::exists(Root / "Images" / "b.rtf"));
    // Cleared so that the later check proves the delete itself raised the mark.
    PaneChangeMarks().ClipLibraryChanged = false;
    // The second answer is used only if the trash refuses the file and an error box follows.
    TMessageBoxScript Script({mrYes, mrOk});
    RunClipCommand(nullptr, 5205);
    if (Script.Questions.size() == 2u) {
        // The trash refused the file: it stays, and the user is told.
        EXPECT_EQ(Script.Questions[1].Text.find("Unable to delete clip"), 0u);
        EXPECT_TRUE(fs::exists(Root / "Images" / "b.rtf"));
        EXPECT_EQ(Options.ClipLib.RecentClip, (Root / "Images" / "b.rtf").string());
        // The rest needs a delete that went through, so it ends here where the desktop has no
        // usable trash.
        return;
    }
    EXPECT_FALSE(fs::exists(Root / "Images" / "b.rtf"));
    EXPECT_EQ(Options.ClipLib.RecentClip, (Root / "Images" / "c.rtf").string()) << "the next clip";
    EXPECT_TRUE(PaneChangeMarks().ClipLibraryChanged);
    // The pane still lists the deleted clip; without a refresh the next delete would start from
    // the old list and selection.
    Refresh();
    {
        TMessageBoxScript Last({mrYes});
        RunClipCommand(nullptr, 5205);
    }
    // c.rtf was the last row, so there is no next clip and the choice falls back to a.rtf.
    EXPECT_EQ(Options.ClipLib.RecentClip, (Root / "Images" / "a.rtf").string()) << "the previous one after the last";
}

TEST_F(ClipCommands, RenameKeepsTheExtensionAndAsksAgainAfterAClash) {
    std::vector<std::string> Offered;
    // The first answer clashes with a.rtf, the second is free, so the name has to be asked for
    // twice.
    std::vector<std::string> Answers{"a", "new name"};
    // Takes the place of the name dialog and ignores the checking function passed to it, so the
    // clash must be caught by the command itself after the dialog returns.
    EditUnitServices().EditName = [&](std::string& Name, const std::string& Caption, int32_t,
                                      const std::function<bool(std::string&)>&) {
        EXPECT_EQ(Caption, "Rename Clip");
        Offered.push_back(Name);
        // Running out of answers acts as Cancel, so a command that kept asking would still come to
        // an end.
        if (Answers.empty()) return false;
        Name = Answers.front();
        Answers.erase(Answers.begin());
        return true;
    };
    TMessageBoxScript Script({mrOk});
    RunClipCommand(nullptr, 5212);
    ASSERT_EQ(Offered.size(), 2u);
    // The name is offered without ".rtf"; the command adds it again, as the file found below
    // shows.
    EXPECT_EQ(Offered[0], "b");
    ASSERT_EQ(Script.Questions.size(), 1u) << "the clash with a.rtf";
    EXPECT_TRUE(fs::exists(Root / "Images" / "new name.rtf"));
    EXPECT_FALSE(fs::exists(Root / "Images" / "b.rtf"));
    EXPECT_EQ(Options.ClipLib.RecentClip, (Root / "Images" / "new name.rtf").string());
}

TEST_F(ClipCommands, OptionsDialogStoresTheReplaceFlagAtOnce) {
    // Bits 1 and 2 are set and 4 is clear, so the box starts unticked and the final 7 shows that
    // the other two were kept.
    Options.ClipLib.Flags = 3;
    PaneChangeMarks().ClipLibraryChanged = false;
    bool Seen = false;
    // RunClipCommand does not return until the dialog closes, so the checks are queued before it
    // and run while it is open.
    QTimer::singleShot(0, [&Seen] {
        auto* F = qobject_cast<TOrganizeClipLibForm*>(QApplication::activeModalWidget());
        if (!F) return;
        Seen = true;
        EXPECT_EQ(F->windowTitle(), "Clip Library Options");
        EXPECT_FALSE(F->ReplaceChkBx->isChecked());
        F->ReplaceChkBx->click();
        EXPECT_EQ(Options.ClipLib.Flags & 0x4, 0x4) << "before Close";
        F->CloseBtn->click();
    });
    RunClipCommand(nullptr, 5215);
    // The checks in the timer are skipped if another window is active; this makes sure they ran.
    EXPECT_TRUE(Seen);
    EXPECT_EQ(Options.ClipLib.Flags, 3 | 0x4);
    EXPECT_TRUE(PaneChangeMarks().ClipLibraryChanged);
}

TEST_F(ClipCommands, DocumentClipsPreviewTheirPageNotOneCharacter) {
    Put(Root / "Images" / "long.rtf", "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs40 Wide text across the line\\par "
                                      "and a second paragraph\\par}");
    const QImage Preview = ClipDocumentPreview((Root / "Images" / "long.rtf").string(), 200, 120);
    ASSERT_FALSE(Preview.isNull());
    EXPECT_EQ(Preview.size(), QSize(200, 120));
    // Ink in many columns: the text of the line, not one centred character.
    int Columns = 0;
    // Goes column by column and stops at the first dark pixel, so a column counts once however
    // much ink it has.
    for (int X = 0; X < Preview.width(); ++X)
        for (int Y = 0; Y < Preview.height(); ++Y)
            if (qGray(Preview.pixel(X, Y)) < 128) {
                ++Columns;
                break;
            }
    EXPECT_GT(Columns, 60);
    // The group for the picture and the document itself are never closed, and the data stops after
    // a few bytes.
    Put(Root / "Images" / "damaged.rtf", "{\\rtf1\\ansi{\\pict\\pngblip 89504e47");
    Put(Root / "Images" / "empty.txt", "");
    // An empty file gives a null image, not an empty page of the size asked for.
    EXPECT_TRUE(ClipDocumentPreview((Root / "Images" / "empty.txt").string(), 200, 120).isNull());
    // A damaged file (a picture cut off in its data) shows no preview rather than
    // a blank or broken one, and takes nothing down with it.
    EXPECT_TRUE(ClipDocumentPreview((Root / "Images" / "damaged.rtf").string(), 200, 120).isNull());
}

// ---------------------------------------------------------------------------

class Favorites : public test::TCommandFixture {
protected:
    QTemporaryDir Dir;
    fs::path Folder;
    std::string SavedFolder, SavedLast;
    void SetUp() override {
        TCommandFixture::SetUp();
        InstallValuedCommands();
        SavedFolder = Options.Internal.FavoritesFolder;
        SavedLast = Options.Internal.LastFavSubfolder;
        Folder = fs::path(Dir.path().toStdString()) / "Favorites";
        fs::create_directories(Folder);
        Options.Internal.FavoritesFolder = Folder.string();
        // With no folder remembered, a choice made earlier cannot influence which row is selected.
        Options.Internal.LastFavSubfolder.clear();
    }
    void TearDown() override {
        Options.Internal.FavoritesFolder = SavedFolder;
        Options.Internal.LastFavSubfolder = SavedLast;
        TCommandFixture::TearDown();
    }
    // Writes a small document outside the favourites folder and returns its full path, so links
    // have a real target.
    std::string Document(const std::string& Relative) {
        const fs::path P = fs::path(Dir.path().toStdString()) / "docs" / Relative;
        Put(P, "{\\rtf1 x\\par}");
        return P.string();
    }
};

TEST_F(Favorites, FolderRowsAreIndentedByLevel) {
    fs::create_directories(Folder / "A" / "B");
    const std::vector<std::string> List = ListFavoritesFolders();
    // The folders are relative paths with a slash at the end, parents before children; the empty
    // entry is the favourites folder itself.
    ASSERT_EQ(List, (std::vector<std::string>{"", "A/", "A/B/"}));
    EXPECT_EQ(FavoritesFolderRowText(List[0]), "Favorites");
    EXPECT_EQ(FavoritesFolderRowText(List[1]), "     A");
    // A level adds five blanks, so B, two levels down, has ten, and only the last part of the path
    // is shown.
    EXPECT_EQ(FavoritesFolderRowText(List[2]), "          B");
}

TEST_F(Favorites, WithoutSubfoldersNothingIsAskedAndEachTargetHasOneLink) {
    const std::string Report = Document("Report.rtf");
    const std::string Other = Document("other/Report.rtf");
    EXPECT_TRUE(AddDocumentsToFavorites({Report}));
    // Adding the same document again still reports success though no new link is made. No timer is
    // queued here, so a folder dialog would hold the call up.
    EXPECT_TRUE(AddDocumentsToFavorites({Report}));
    ASSERT_TRUE(fs::exists(Folder / "Report.rtf.desktop"));
    EXPECT_EQ(ResolveShellLink((Folder / "Report.rtf.desktop").string()), Report);
    EXPECT_FALSE(fs::exists(Folder / "Report.rtf (2).desktop")) << "the same document twice: the same link";
    EXPECT_TRUE(AddDocumentsToFavorites({Other}));
    // The number goes between the document's name and the link's extension. It is the target that
    // decides, not the file name: both documents are called Report.rtf.
    ASSERT_TRUE(fs::exists(Folder / "Report.rtf (2).desktop")) << "another Report.rtf gets its own";
    EXPECT_EQ(ResolveShellLink((Folder / "Report.rtf (2).desktop").string()), Other);
}

TEST_F(Favorites, WithSubfoldersTheChosenFolderTakesTheLink) {
    // One subfolder is enough for the command to ask where the link should go.
    fs::create_directories(Folder / "A");
    // The remembered folder is stored in the form the folder list uses, so it can be matched to
    // row 1.
    Options.Internal.LastFavSubfolder = "A/";
    const std::string Report = Document("Report.rtf");
    std::vector<std::string> Rows;
    QTimer::singleShot(0, [&Rows] {
        auto* F = qobject_cast<TAddToFavFrm*>(QApplication::activeModalWidget());
        if (!F) return;
        for (int I = 0; I < F->FolderList->count(); ++I) Rows.push_back(F->FolderList->item(I)->text().toStdString());
        EXPECT_EQ(F->FolderList->currentRow(), 1) << "the folder chosen last";
        // Button 0 accepts the dialog; button 1, used further down, cancels it.
        F->Buttons->Buttons[0]->click();
    });
    EXPECT_TRUE(AddDocumentsToFavorites({Report}));
    EXPECT_EQ(Rows, (std::vector<std::string>{"Favorites", "     A"}));
    EXPECT_TRUE(fs::exists(Folder / "A" / "Report.rtf.desktop"));

    // A single-shot timer fires once, so the second dialog needs one of its own.
    QTimer::singleShot(0, [] {
        if (auto* F = qobject_cast<TAddToFavFrm*>(QApplication::activeModalWidget())) F->Buttons->Buttons[1]->click();
    });
    EXPECT_FALSE(AddDocumentsToFavorites({Document("Else.rtf")})) << "Cancel adds nothing";
    EXPECT_FALSE(fs::exists(Folder / "Else.rtf.desktop"));
}

TEST_F(Favorites, RemoveObsoleteDeletesOnlyLinksWithoutTargets) {
    fs::create_directories(Folder / "Keep");
    const std::string Live = Document("Live.rtf");
    ASSERT_TRUE(CreateShellLink((Folder / "Live.rtf.desktop").string(), Live, "", "", ""));
    // The target was never written, so this link is obsolete from the start. It lies in a
    // subfolder, which shows that the clean-up goes below the top folder.
    ASSERT_TRUE(CreateShellLink((Folder / "Keep" / "Gone.rtf.desktop").string(), Live + ".missing", "", "", ""));
    Put(Folder / "Broken.desktop", "\x01\x02 not a link");
    Put(Folder / "notes.txt", "mine");
    // The two are the link without a target and the unreadable one.
    EXPECT_EQ(RemoveObsoleteFavorites(), 2);
    EXPECT_TRUE(fs::exists(Folder / "Live.rtf.desktop"));
    EXPECT_FALSE(fs::exists(Folder / "Keep" / "Gone.rtf.desktop"));
    EXPECT_FALSE(fs::exists(Folder / "Broken.desktop")) << "a link that cannot be read has no target";
    // Keep has just lost its one link, and even then the empty folder is not removed.
    EXPECT_TRUE(fs::is_directory(Folder / "Keep")) << "folders stay";
    EXPECT_TRUE(fs::exists(Folder / "notes.txt")) << "only links go";
}

TEST_F(Favorites, TheVizoAndUnsavedDocumentsAreRefused) {
    auto Doc = test::MakeEditableDoc();
    Doc->InitNew();
    Doc->FileState.VizoBank = true;
    // The document exists on disk, so a refusal cannot come from a missing file.
    Doc->DocFileName = Document("Varodu Vizo.rtf");
    TMessageBoxScript Script({mrOk, mrOk});
    AddToFavoritesCommand(*Doc);
    // Cleared before the second try, so that only the untitled switch can be the reason for that
    // refusal.
    Doc->FileState.VizoBank = false;
    Doc->SetSwitch(dsUntitled, true);
    AddToFavoritesCommand(*Doc);
    ASSERT_EQ(Script.Questions.size(), 2u);
    EXPECT_EQ(Script.Questions[0].Text, "The Varodu Vizo cannot be added to Favorites.");
    EXPECT_NE(Script.Questions[1].Text.find("newly created"), std::string::npos);
    // One row means no subfolder was made, and the empty folder means neither try left a link
    // behind.
    EXPECT_TRUE(ListFavoritesFolders().size() == 1u && fs::is_empty(Folder));
}

} // namespace QV_FILE_NS
} // namespace qv
