// The clip library: rescan results on a tree made here, hidden entries, link
// loops, the prefix search, and the preview cache (pictures, document clips,
// changed files, damaged files).
#include "panels/ClipLibrary.h"

#include "foundation/Options.h"
#include "tests/SharedGraphics.h"

#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>


namespace qv {
namespace QV_FILE_NS {

namespace fs = std::filesystem;

// Builds small clip folders on disk, scans them, and checks the tree, the prefix search and the
// previews. Rescan compares the disk with the tree it holds and answers 0 for no change, 1 when
// only files changed and 2 for a first scan or changed folders. Folder pointers stay good after 0
// or 1 but must be looked up again after 2. Previews are drawn on request for a path and its
// folder, and stay cached until a rescan finds the file changed. Tests therefore write first,
// rescan next and fetch folders last, on a library and cache that the fixture clears.
void WriteFile(const fs::path& Path, const std::string& Bytes) {
    fs::create_directories(Path.parent_path());
    std::ofstream(Path, std::ios::binary) << Bytes;
}

void WritePicture(const fs::path& Path, int Width, int Height) {
    fs::create_directories(Path.parent_path());
    QImage Picture(Width, Height, QImage::Format_RGB32);
    // One solid colour other than white makes the whole picture count as drawn, so Drawn measures
    // its full scaled size.
    Picture.fill(Qt::blue);
    ASSERT_TRUE(Picture.save(QString::fromStdString(Path.string()), "PNG"));
}

// Pixels of the preview that are not white: the drawn part.
QRect Drawn(const QImage& Preview) {
    // The box starts as a null rectangle, and joining a pixel to it gives just that pixel. An
    // entirely white preview therefore returns size 0 by 0.
    QRect Box;
    for (int Y = 0; Y < Preview.height(); ++Y)
        for (int X = 0; X < Preview.width(); ++X)
            if (Preview.pixel(X, Y) != qRgb(255, 255, 255)) Box |= QRect(X, Y, 1, 1);
    return Box;
}

class ClipLibraryTree : public ::testing::Test {
protected:
    QTemporaryDir Dir;
    fs::path Root;
    std::string SavedFolder, SavedRecent;
    void SetUp() override {
        SavedFolder = Options.ClipLib.ClipLibFolder;
        SavedRecent = Options.ClipLib.RecentClip;
        Root = fs::path(Dir.path().toStdString()) / "Clip Library";
        Options.ClipLib.ClipLibFolder = Root.string();
        // Dropping the root makes the next Rescan a first scan, whatever an earlier test had
        // loaded.
        ClipLibrary().Root.reset();
        InlinePreviewCache().Clear();
    }
    void TearDown() override {
        ClipLibrary().Root.reset();
        InlinePreviewCache().Clear();
        Options.ClipLib.ClipLibFolder = SavedFolder;
        Options.ClipLib.RecentClip = SavedRecent;
    }
    static std::vector<std::string> Names(const TClipMatches& Matches) {
        std::vector<std::string> Out;
        // Folder matches end in a slash, which leaves an empty filename. For ".../Arrows/" the
        // parent path is ".../Arrows", and its filename gives "Arrows".
        for (const auto& M : Matches) Out.push_back(fs::path(M.first).filename().string().empty()
                                                        ? fs::path(M.first).parent_path().filename().string()
                                                        : fs::path(M.first).filename().string());
        return Out;
    }
};

TEST_F(ClipLibraryTree, RescanTellsFilesFromFolders) {
    TClipLibrary& Library = ClipLibrary();
    EXPECT_EQ(Library.Rescan(), 2) << "the first scan";
    EXPECT_TRUE(fs::is_directory(Root / "Images")) << "a missing root gets its Images folder";
    EXPECT_EQ(Library.Rescan(), 0);
    WriteFile(Root / "Images" / "a.txt", "a");
    TClipLibFolder* Images = Library.Root->FindByPath((Root / "Images").string());
    ASSERT_NE(Images, nullptr);
    EXPECT_EQ(Library.Rescan(), 1);
    // The lookup ignores both letter case and a closing slash, as "images/" finds the folder
    // "Images". Equal pointers prove that a file change updates the folder in place.
    EXPECT_EQ(Library.Root->FindByPath((Root / "images/").string()), Images) << "the old folder objects stay";
    ASSERT_EQ(Images->Files.size(), 1u);
    EXPECT_EQ(Images->Files[0].Name, "a.txt");
    fs::create_directory(Root / "Tables");
    EXPECT_EQ(Library.Rescan(), 2);
    // The number of folders is the same after a rename, so a comparison by count alone would miss
    // it.
    fs::rename(Root / "Tables", Root / "Charts");
    EXPECT_EQ(Library.Rescan(), 2) << "a renamed folder";
    fs::remove(Root / "Charts");
    EXPECT_EQ(Library.Rescan(), 2) << "a removed folder";
    // Hidden entries never appear.
    WriteFile(Root / ".hidden.rtf", "x");
    WriteFile(Root / ".secret" / "in.rtf", "x");
    // Hidden entries do not count as a change either, so the result is 0 although two files were
    // added.
    EXPECT_EQ(Library.Rescan(), 0);
    EXPECT_TRUE(Library.Root->Files.empty());
    // Count covers folders and not files: "Images" is the only one, and the hidden folder is left
    // out.
    EXPECT_EQ(Library.Root->Count(), 1);
    Images = Library.Root->FindByPath((Root / "Images").string());   // the tree was made anew
    EXPECT_TRUE(IsInImagesClipFolder(Images));
    // The root contains the Images folder but does not itself count as part of it.
    EXPECT_FALSE(IsInImagesClipFolder(Library.Root.get()));
}

TEST_F(ClipLibraryTree, LinksBackIntoTheTreeAreNotFollowed) {
    fs::create_directories(Root / "Images" / "Deep");
    // Following this link would lead from the root through "Images" and "Deep" back to the root
    // without end.
    fs::create_directory_symlink(Root, Root / "Images" / "Deep" / "loop");
    fs::create_directory_symlink(Root / "Images", Root / "again");
    WriteFile(Root / "Images" / "Deep" / "x.rtf", "{\\rtf1 x}");
    EXPECT_EQ(ClipLibrary().Rescan(), 2);
    const TClipLibFolder* Deep = ClipLibrary().Root->FindByPath((Root / "Images" / "Deep").string());
    ASSERT_NE(Deep, nullptr);
    // The file x.rtf lies in this folder, but Count looks at subfolders, so only a followed link
    // could make it more than 0.
    EXPECT_EQ(Deep->Count(), 0) << "the link to the root is left out";
    // A link that was left out must not look like a new folder at the next scan, or the tree would
    // be rebuilt each time.
    EXPECT_EQ(ClipLibrary().Rescan(), 0);
}

TEST_F(ClipLibraryTree, SearchByPrefix) {
    WriteFile(Root / "Images" / "Arrow.rtf", "x");
    WriteFile(Root / "Misc" / "arc.png", "x");
    // This name contains "ar" but does not begin with it, so it must stay out of the results.
    WriteFile(Root / "Misc" / "bar.rtf", "x");
    fs::create_directories(Root / "Arrows");
    fs::create_directories(Root / "Misc" / "ARCHIVE");
    ClipLibrary().Rescan();
    TClipMatches Files, Folders, Current;
    // The number selects what is searched: 1 gives files and 2 folders, both through the whole
    // tree, while 3 gives files of the current folder only.
    SearchClipsByPrefix(ClipLibrary().Root.get(), "ar", 1, Files);
    auto FileNames = Names(Files);
    // Sorting makes the check independent of the order in which folders are visited. Capitals sort
    // before small letters, so "Arrow.rtf" comes ahead of "arc.png".
    std::sort(FileNames.begin(), FileNames.end());
    EXPECT_EQ(FileNames, (std::vector<std::string>{"Arrow.rtf", "arc.png"}));
    SearchClipsByPrefix(ClipLibrary().Root.get(), "ar", 2, Folders);
    auto FolderNames = Names(Folders);
    std::sort(FolderNames.begin(), FolderNames.end());
    EXPECT_EQ(FolderNames, (std::vector<std::string>{"ARCHIVE", "Arrows"}));
    // The current folder is taken from the recent clip, here "Misc". "Arrow.rtf" in "Images"
    // matches the prefix too but lies outside it.
    Options.ClipLib.RecentClip = (Root / "Misc" / "bar.rtf").string();
    SearchClipsByPrefix(ClipLibrary().Root.get(), "AR", 3, Current);
    EXPECT_EQ(Names(Current), (std::vector<std::string>{"arc.png"})) << "only the current folder";
}

TEST_F(ClipLibraryTree, PicturePreviewsAndTheirHint) {
    // The sizes below are worked out for a cell of 40, so another cell size stops the test here.
    ASSERT_EQ(TInlinePreviewCache::CellSize(), 40);
    WritePicture(Root / "Images" / "wide.png", 400, 100);
    WritePicture(Root / "Symbols" / "wide.png", 400, 100);
    WritePicture(Root / "Images" / "small.png", 8, 6);
    ClipLibrary().Rescan();
    TClipLibFolder* Images = ClipLibrary().Root->FindByPath((Root / "Images").string());
    TClipLibFolder* Symbols = ClipLibrary().Root->FindByPath((Root / "Symbols").string());
    TInlinePreviewCache& Cache = InlinePreviewCache();
    const std::string Wide = (Root / "Images" / "wide.png").string();
    const QImage Preview = Cache.GetPreview(Wide, Images);
    EXPECT_EQ(Preview.size(), QSize(40, 40));
    // The longer side is fitted to the cell: 400 to 40 is a tenth, so 100 becomes 10.
    EXPECT_EQ(Drawn(Preview).size(), QSize(40, 10));
    EXPECT_EQ(Cache.GetPictureHint(Wide), "wide.png\rSize: 400x100 pixels");
    // The room is 40 - 10 = 30, so the width 400 becomes 30 and the height 100 becomes 7.5,
    // rounded to 8.
    EXPECT_EQ(Drawn(Cache.GetPreview((Root / "Symbols" / "wide.png").string(), Symbols)).size(), QSize(30, 8))
        << "ten pixels less room in Symbols";
    // A small picture is centred and not enlarged: (40 - 8) / 2 = 16 from the left and (40 - 6) /
    // 2 = 17 from the top.
    EXPECT_EQ(Drawn(Cache.GetPreview((Root / "Images" / "small.png").string(), Images)), QRect(16, 17, 8, 6));
    EXPECT_TRUE(Cache.GetPictureHint((Root / "Images" / "none.png").string()).empty());
}

TEST_F(ClipLibraryTree, ARewrittenFileGetsANewPreviewEvenAtTheSameTimeOfDay) {
    const fs::path File = Root / "Images" / "clip.png";
    WritePicture(File, 20, 20);
    const auto Time = fs::last_write_time(File);
    ClipLibrary().Rescan();
    TClipLibFolder* Images = ClipLibrary().Root->FindByPath((Root / "Images").string());
    // The image itself is not needed; the call is made to fill the cache.
    InlinePreviewCache().GetPreview(File.string(), Images);
    ASSERT_TRUE(InlinePreviewCache().IsCached(File.string()));
    EXPECT_EQ(ClipLibrary().Rescan(), 0);
    EXPECT_TRUE(InlinePreviewCache().IsCached(File.string())) << "an unchanged clip keeps its preview";
    WritePicture(File, 30, 10);
    // Exactly one day later the clock time is the same, so a comparison that left out the date
    // would take the file for unchanged.
    fs::last_write_time(File, Time + std::chrono::hours(24));
    EXPECT_EQ(ClipLibrary().Rescan(), 1);
    EXPECT_FALSE(InlinePreviewCache().IsCached(File.string()));
    // Images can still be used because the rescan answered 1. The new 30 by 10 picture fits the
    // cell and is drawn at its own size, which the old 20 by 20 one could not give.
    EXPECT_EQ(Drawn(InlinePreviewCache().GetPreview(File.string(), Images)).size(), QSize(30, 10));
}

TEST_F(ClipLibraryTree, DocumentClipsShowTheirFirstCharacter) {
    WriteFile(Root / "Symbols" / "smile.rtf", "{\\rtf1\\ansi{\\fonttbl{\\f0 DejaVu Sans;}}\\f0\\uc1\\u9786?\\par}");
    WriteFile(Root / "Symbols" / "empty.rtf", "{\\rtf1\\ansi\\par}");
    ClipLibrary().Rescan();
    TClipLibFolder* Symbols = ClipLibrary().Root->FindByPath((Root / "Symbols").string());
    const std::string Smile = (Root / "Symbols" / "smile.rtf").string();
    const QImage Preview = InlinePreviewCache().GetPreview(Smile, Symbols);
    // Only a lower bound is checked, since the exact width depends on the fonts installed.
    EXPECT_GT(Drawn(Preview).width(), 5) << "the character is drawn";
    EXPECT_TRUE(InlinePreviewCache().IsCached(Smile));
    // The hint with the size in pixels is for pictures, so a document clip has none.
    EXPECT_TRUE(InlinePreviewCache().GetPictureHint(Smile).empty());
    const std::string Empty = (Root / "Symbols" / "empty.rtf").string();
    InlinePreviewCache().GetPreview(Empty, Symbols);
    EXPECT_FALSE(InlinePreviewCache().IsCached(Empty)) << "nothing to show: a blank cell, not cached";
}

TEST_F(ClipLibraryTree, DamagedFilesGiveBlankCells) {
    // The correct PNG signature is followed by rubbish, so the file looks like a picture at its
    // start and fails only when it is decoded.
    WriteFile(Root / "Images" / "broken.png", std::string("\x89PNG\r\n\x1a\n garbage", 17));
    WriteFile(Root / "Images" / "broken.emf", std::string(100, '\x01'));
    WriteFile(Root / "Images" / "broken.jpg", "\xFF\xD8\xFF not really");
    const fs::path Malformed = "/work/shared/corpus/malformed";
    std::error_code Error;
    fs::create_directories(Root / "Damaged");
    // The larger set of damaged files is used only where that folder exists. Its files are copied
    // into one flat folder, so a later file replaces an earlier one of the same name.
    if (fs::is_directory(Malformed, Error))
        for (const auto& Entry : fs::recursive_directory_iterator(Malformed, Error))
            if (Entry.is_regular_file())
                fs::copy_file(Entry.path(), Root / "Damaged" / Entry.path().filename(),
                              fs::copy_options::overwrite_existing, Error);
    ClipLibrary().Rescan();
    int Files = 0;
    // One level of subfolders is enough, because the files above lie directly in "Images" or
    // "Damaged".
    for (const auto& Sub : ClipLibrary().Root->Subfolders)
        for (const TClipLibFile& F : Sub->Files) {
            // The folder's Path already ends in a slash, so the file name is simply added to it.
            const QImage Preview = InlinePreviewCache().GetPreview(Sub->Path + F.Name, Sub.get());
            EXPECT_EQ(Preview.size(), QSize(40, 40)) << F.Name;
            ++Files;
        }
    // The three files written here must at least have been visited; otherwise the loop would pass
    // on an empty tree.
    EXPECT_GE(Files, 3);
    // The blank cell is returned but not stored, so a damaged file does not take up a place in the
    // cache.
    EXPECT_FALSE(InlinePreviewCache().IsCached((Root / "Images" / "broken.png").string()));
}

TEST(ClipIconCache, SharesIconsByExtension) {
    TClipIconCache Cache;
    Cache.GetIcon("/tmp/a.rtf");
    // The extension is compared without regard to case, so this call shares the icon of a.rtf, and
    // three calls leave two entries.
    Cache.GetIcon("/tmp/B.RTF");
    Cache.GetIcon("/tmp/a.png");
    EXPECT_EQ(Cache.Count(), 2u);
    Cache.GetIcon("/tmp/a.ico");
    Cache.GetIcon("/tmp/b.ico");
    EXPECT_EQ(Cache.Count(), 4u) << "icon files each have their own";
}

} // namespace QV_FILE_NS
} // namespace qv
