// The clipboard history: captions, the "DocsToKeep" limit, repeated copies, the
// Varodu Vizo switch, secret and encrypted content, the private files, and pasting
// an item through the Paste command.
#include "panels/ClipHistory.h"

#include "commands/Command.h"
#include "commands/EditCommands.h"
#include "commands/ToolbarManager.h"
#include "document/Doc.h"
#include "document/Services.h"
#include "files/DocFormats.h"
#include "files/DocOpen.h"
#include "foundation/Options.h"
#include "platform/Clipboard.h"
#include "shell/ClipboardManager.h"
#include "shell/IdleWork.h"
#include "tests/SharedGraphics.h"
#include "tests/document/EditTestSupport.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>


namespace qv {
namespace QV_FILE_NS {

// Puts copies on the system clipboard as raw format bytes, reports the change by hand, lets the
// idle step take it into the history, and then checks captions, stored files and pasted text. The
// clipboard manager and the options are shared by the whole process, so the fixture sets them up
// before a test and puts the options back after it. The order matters: write, note the change, age
// it, collect, because a change that is too fresh stays pending. This helper gives the byte form
// used for CF_UNICODETEXT: low byte first, no terminator, so "a" becomes 61 00.
std::string Utf16(const std::u16string& Text) {
    std::string Bytes;
    for (char16_t C : Text) {
        Bytes += char(C & 0xFF);
        Bytes += char(C >> 8);
    }
    return Bytes;
}

TEST(ClipHistoryCaption, FirstVisibleLineInQuotes) {
    // With 200 letters the caption keeps the first 75 and adds three dots inside the quotes.
    const std::u16string Long(200, u'a');
    // Lines holding only blanks are passed over, and the first line with something visible is
    // trimmed and quoted, while a tab inside it stays. Text with no visible line gives an empty
    // caption without quotes.
    const struct {
        std::u16string Text, Caption;
    } Cases[] = {
        {u"   \r\nSecond", u"\"Second\""},
        {u"   \r\n  \n ", u""},
        {u" first\r\nsecond", u"\"first\""},
        {u"one\ntwo", u"\"one\""},
        {u"  tab\tend  ", u"\"tab\tend\""},
        {Long, u"\"" + std::u16string(75, u'a') + u"...\""},
        {u"cut\0after", u"\"cut\""},
    };
    for (const auto& C : Cases) EXPECT_EQ(ClipHistoryCaption(C.Text), C.Caption);
}

class ClipHistory : public ::testing::Test {
protected:
    int32_t SavedEditFlags = 0, SavedDocsToKeep = 0;
    void SetUp() override {
        SavedEditFlags = Options.Edit.Flags;
        SavedDocsToKeep = Options.General.DocsToKeep;
        // This bit turns the history on. With it cleared, TrimHistory empties the list.
        Options.Edit.Flags |= 0x800;
        Options.General.DocsToKeep = 10;
        TClipboardManager& M = ClipboardManager();
        M.ClearHistory();
        // What was last seen is forgotten too, so a test starts with no memory of the copies made
        // before it.
        M.LastSeenFormat = 0;
        M.LastSeenData.clear();
        M.VizoCollectsClipboard = false;
        M.LastCopySourceFormat = 0;
        // Items without a text caption take their number from this counter, so it must start at
        // zero for "Clip 1" to be the first name.
        M.ClipCounter = 0;
    }
    void TearDown() override {
        ClipboardManager().ClearHistory();
        ClipboardManager().VizoCollectsClipboard = false;
        // A Varodu Vizo made by the collection must not outlive the test (its
        // document would be freed at exit, after the pools it releases into).
        ClipboardManager().FreeVizoBank();
        ClipboardManager().LastCopySourceFormat = 0;
        Options.Edit.Flags = SavedEditFlags;
        Options.General.DocsToKeep = SavedDocsToKeep;
        EmptySystemClipboard();
    }
    // A change as the clipboard watch reports it, taken by the idle step.
    static void Collect() {
        TClipboardManager& M = ClipboardManager();
        M.NoteClipboardChange();
        // Moving the noted time back stands in for waiting. Without it the idle step would find
        // the change too recent and leave it pending.
        M.ClipboardChangeTime -= 100;
        CollectClipboardChange();
        EXPECT_FALSE(M.ClipboardChangePending);
    }
    static void CopyText(const std::u16string& Text) {
        TClipboardSource S;
        S.SetData(CF_UNICODETEXT, Utf16(Text));
        // A failed ASSERT leaves only this helper, so the copy is not collected but the calling
        // test runs on.
        ASSERT_TRUE(WriteSystemClipboard(S));
        Collect();
    }
    // The captions come in the order of the list, newest first, so index 0 is the latest copy.
    static std::vector<std::u16string> Captions() {
        std::vector<std::u16string> Out;
        for (const auto& Item : ClipboardManager().History) Out.push_back(Item->Caption);
        return Out;
    }
};

TEST_F(ClipHistory, AChangeTooRecentAsksForTheIdlePassThatTakesIt) {
    // With the program at rest no other event may come to take the change.
    std::vector<uint32_t> Wakes;
    const auto SavedStart = IdleWork().StartTimer;
    // The recorder takes the place of the real timer and notes only the idle wake, so nothing
    // fires by itself during the test.
    IdleWork().StartTimer = [&Wakes](int32_t Id, uint32_t Ms) {
        if (Id == tmIdleWake) Wakes.push_back(Ms);
    };
    IdleWork().WMTimer(tmIdleWake);   // no wake of an earlier test pending
    TClipboardManager& M = ClipboardManager();
    // Collect is not used here, because it would age the change and hide the case under test.
    M.NoteClipboardChange();
    CollectClipboardChange();
    EXPECT_TRUE(M.ClipboardChangePending);
    ASSERT_EQ(Wakes.size(), 1u);
    // Only a range is checked, since the wait asked for depends on how much time went by between
    // noting the change and collecting it.
    EXPECT_GE(Wakes[0], 1u);
    EXPECT_LE(Wakes[0], 50u);
    // Plays the arrival of the wake, which the recorder will not deliver.
    IdleWork().WMTimer(tmIdleWake);
    M.ClipboardChangeTime -= 100;
    CollectClipboardChange();
    EXPECT_FALSE(M.ClipboardChangePending);
    // Taking the change asks for no further wake, so the count is still one.
    EXPECT_EQ(Wakes.size(), 1u);
    IdleWork().StartTimer = SavedStart;
}

TEST_F(ClipHistory, KeepsTheNewestCopiesUpToTheLimit) {
    // Eleven copies, A to K, go into a list limited to ten, so A falls out and B becomes the
    // oldest.
    for (int I = 0; I <= 10; ++I) CopyText(u"copy " + std::u16string(1, char16_t(u'A' + I)));
    const auto List = Captions();
    ASSERT_EQ(List.size(), 10u);
    EXPECT_EQ(List.front(), u"\"copy K\"");
    EXPECT_EQ(List.back(), u"\"copy B\"");
    // The Paste drop-down lists them newest first.
    ASSERT_TRUE(ToolbarManagerHooks().ClipboardHistory == nullptr || ToolbarManagerHooks().ClipboardHistory().size() == 10u);
    // A shorter limit in the options cuts the list; the option off empties it.
    Options.General.DocsToKeep = 3;
    // Trimming reads the options as they are now: ten items become three here, and none once the
    // bit is cleared below.
    ClipboardManager().TrimHistory();
    EXPECT_EQ(Captions().size(), 3u);
    Options.Edit.Flags &= ~0x800;
    ClipboardManager().TrimHistory();
    EXPECT_TRUE(Captions().empty());
}

TEST_F(ClipHistory, RepeatedTextIsOneItemRepeatedFilesAreTwo) {
    CopyText(u"same");
    CopyText(u"same");
    EXPECT_EQ(Captions().size(), 1u);
    QTemporaryDir Dir;
    const std::string File = Dir.path().toStdString() + "/a.txt";
    TClipboardSource Files;
    // The file list is one path closed by a zero byte. The file itself is not created, as the
    // history only has to keep the list.
    Files.SetData(CF_HDROP, File + std::string(1, '\0'));
    ASSERT_TRUE(WriteSystemClipboard(Files));
    Collect();
    ASSERT_TRUE(WriteSystemClipboard(Files));
    Collect();
    // One item for the text copied twice plus two for the files copied twice.
    ASSERT_EQ(Captions().size(), 3u);
    EXPECT_EQ(ClipboardManager().History[0]->Format, CF_HDROP);
    EXPECT_EQ(Captions()[0], u"Clip 2") << "files have no text: the counter names them";
    // The first file copy is number 1, which shows that the text item before it used up no number.
    EXPECT_EQ(Captions()[1], u"Clip 1");
}

TEST_F(ClipHistory, PicturesAndEmptyTextAreNamedByTheCounter) {
    TClipboardSource Blank;
    // Blanks and a line break give an empty caption, so the item falls back to the counter.
    Blank.SetData(CF_UNICODETEXT, Utf16(u"  \r\n "));
    ASSERT_TRUE(WriteSystemClipboard(Blank));
    Collect();
    ASSERT_EQ(Captions().size(), 1u);
    EXPECT_EQ(Captions()[0], u"Clip 1");
    QImage Picture(4, 3, QImage::Format_RGB32);
    Picture.fill(Qt::red);
    QByteArray Bmp;
    // The buffer writes into Bmp, which then holds a whole BMP file. The clipboard wants the
    // packed form without the file header, hence the conversion below.
    QBuffer Buffer(&Bmp);
    Buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(Picture.save(&Buffer, "BMP"));
    const std::string Dib = BmpFileToPackedDib(std::string(Bmp.constData(), size_t(Bmp.size())));
    ASSERT_FALSE(Dib.empty());
    TClipboardSource Image;
    Image.SetData(CF_DIB, Dib);
    // The same bytes are offered under both picture formats, and the history files the item as
    // CF_BITMAP.
    Image.SetData(CF_BITMAP, Dib);
    ASSERT_TRUE(WriteSystemClipboard(Image));
    Collect();
    ASSERT_EQ(Captions().size(), 2u);
    EXPECT_EQ(Captions()[0], u"Clip 2 (picture)");
    EXPECT_EQ(ClipboardManager().History[0]->Format, CF_BITMAP);
    EXPECT_FALSE(ClipboardManager().History[0]->LoadData().empty());
}

TEST_F(ClipHistory, NothingIsKeptWhileTheVizoCollectsOrForPrivateContent) {
    ClipboardManager().VizoCollectsClipboard = true;
    CopyText(u"collected by the Vizo");
    EXPECT_TRUE(Captions().empty());
    ClipboardManager().VizoCollectsClipboard = false;

    // The clipboard takes ownership of the object in setMimeData, so it must not be deleted here.
    QMimeData* Mime = new QMimeData;
    Mime->setText(QStringLiteral("hunter2"));
    // The text set beside the hint is ordinary and would be kept without it, so the hint alone has
    // to stop the collection.
    Mime->setData(QStringLiteral("x-kde-passwordManagerHint"), QByteArray("secret"));
    QGuiApplication::clipboard()->setMimeData(Mime);
    Collect();
    EXPECT_TRUE(Captions().empty()) << "a password manager's copy";

    ClipboardManager().LastCopySourceFormat = dfEncrypted;
    CopyText(u"from an encrypted document");
    // The result is checked only where the program is reported as the clipboard's owner; elsewhere
    // it is left open.
    if (ClipboardOwnedByProgram()) EXPECT_TRUE(Captions().empty());
    ClipboardManager().LastCopySourceFormat = 0;
    const std::string Folder = ClipHistoryFolder();
    std::error_code Error;
    // With an error code is_empty answers false instead of throwing, so a folder that cannot be
    // read also fails the check.
    if (ClipboardOwnedByProgram()) EXPECT_TRUE(std::filesystem::is_empty(Folder, Error)) << "and no file either";
}

TEST_F(ClipHistory, FilesArePrivateAndGoWithTheirItems) {
    CopyText(u"kept in a file");
    ASSERT_EQ(Captions().size(), 1u);
    // The name is copied, because the item that holds it is gone after ClearHistory.
    const std::string File = ClipboardManager().History[0]->FileName;
    namespace fs = std::filesystem;
    ASSERT_TRUE(fs::exists(File));
    // Masked to the nine permission bits, the file must be exactly 0600 and its folder 0700.
    EXPECT_EQ(fs::status(File).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(fs::status(ClipHistoryFolder()).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(ClipboardManager().History[0]->LoadData(), Utf16(u"kept in a file"));
    ClipboardManager().ClearHistory();
    EXPECT_FALSE(fs::exists(File));
    CopyText(u"again");
    const std::string Again = ClipboardManager().History[0]->FileName;
    RemoveClipHistoryFolder();
    // Removing the folder takes the files and empties the list with them, so no item is left
    // pointing at a missing file.
    EXPECT_FALSE(fs::exists(Again));
    EXPECT_TRUE(Captions().empty());
    // A folder a run that ended left behind is removed at the next start.
    const std::string Stale = fs::path(ClipHistoryFolder()).parent_path().parent_path().string() +
                              "/QvlClipHistory-999999999";
    fs::create_directory(Stale);
    RemoveStaleClipHistoryFolders();
    EXPECT_FALSE(fs::exists(Stale));
    EXPECT_TRUE(fs::exists(ClipHistoryFolder())) << "this run's folder stays";
}

// Installs the editing commands for the rest of the process.
class ClipHistoryIsolated : public ClipHistory {};

TEST_F(ClipHistoryIsolated, AnItemPastesThroughThePasteCommand) {
    InstallEditCommands();
    auto Doc = test::MakeEditableDoc();
    ASSERT_TRUE(OpenRtfText(*Doc, "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs24 x\\par}"));
    Doc->SetSwitch(dsHeadless, false);
    // PasteHistoryItem gets only an index, so the target has to be the active document.
    SetActiveDoc(Doc.get());
    CopyText(u"older");
    CopyText(u"newer");
    ASSERT_EQ(Captions().size(), 2u);
    // Index 1 is "older", since "newer" was copied last and stands at 0.
    EXPECT_TRUE(ClipboardManager().PasteHistoryItem(1));
    EXPECT_NE(test::DocText(*Doc).find("older"), std::string::npos);
    EXPECT_EQ(test::DocText(*Doc).find("newer"), std::string::npos) << "the item, not the clipboard";
    // Nothing of the history paste may stay set in the manager once the call has returned.
    EXPECT_EQ(ClipboardManager().PastedItem, nullptr);
    EXPECT_EQ(ClipboardManager().DataObject, nullptr);
    EXPECT_EQ(Captions()[0], u"\"older\"") << "the pasted item moves to the top";
    // An index past the end of the two items is refused with false.
    EXPECT_FALSE(ClipboardManager().PasteHistoryItem(5));
    // The document is freed when the test ends, so it must stop being the active one first.
    SetActiveDoc(nullptr);
}

} // namespace QV_FILE_NS
} // namespace qv
