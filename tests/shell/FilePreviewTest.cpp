// The preview panel of the file dialogs and the preview windows: the three
// kinds of a document preview, files that show "(None)", the template dialog's
// own kind, the password of an encrypted document asked once for the preview
// and the open after it, pictures fitted and the sizeable picture window, and
// every file of the shared corpus previewed without a crash.
#include "document/Doc.h"
#include "files/DocOpen.h"
#include "foundation/Encrypt.h"
#include "foundation/FontManager.h"
#include "foundation/Locale.h"
#include "foundation/Settings.h"
#include "shell/EncPswdForOpeningForm.h"
#include "shell/ExOpenDlg.h"
#include "shell/FilePreviewForm.h"
#include "shell/TemplateDlg.h"
#include "tests/shell/ShellTestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QToolButton>
#include <QLineEdit>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <vector>

namespace qv::test {
namespace QV_FILE_NS {

// Shared ground for the preview tests. A test sets the preview kind in Options, builds a panel
// with MakePanel, calls PreviewFile, then reads the outcome from Previewed, FrameCaption and
// PreviewDoc. The dialogs and windows that would wait for a user are answered through global
// script hooks, and passwords are remembered outside the panel, so both are cleared between tests.
class FilePreview : public TShellFixture {
protected:
    void SetUp() override {
        TShellFixture::SetUp();
        CreateSharedGraphics();
        InstallEncPasswordServices();
    }
    void TearDown() override {
        // The hooks are globals whose lambdas often capture a test's locals by reference. They
        // must be emptied here, since those locals are gone once the test body has returned.
        TOpenDialog::ScriptedRun = nullptr;
        EncPasswordDialogScript = nullptr;
        PreviewWindowScript = nullptr;
        // Both remembered passwords outlive the panel and document that used them. One left over
        // could open a later test's encrypted file without a question and upset its count of
        // questions.
        ForgetPreviewPassword();
        ClearRunPassword();
        FreeMainFileDialogs();
        TShellFixture::TearDown();
    }
    // A panel as a dialog places it.
    static std::unique_ptr<TFilePreviewPanel> MakePanel(bool Pictures = false) {
        auto Panel = std::make_unique<TFilePreviewPanel>(nullptr, nullptr);
        Panel->PictureMode = Pictures;
        // The width of 260 is the bound that the picture test later checks the scaled picture
        // against, so the two numbers change together.
        Panel->Place(QRect(0, 0, 260, 420));
        return Panel;
    }
    // The text is converted to UTF-8 so that the tests can search it with plain string literals.
    static std::string Text(TDoc& Doc) {
        WideString W = Doc.GetMultiParRangeTextW(Doc.GetMainTextRange(), 0);
        return WideToUtf8(W);
    }
};

TEST_F(FilePreview, ADocumentInItsThreeKinds) {
    const std::string File = Scratch.File("letter.rtf");
    // The info group gives a title, an author and a creation time but no subject. The missing
    // subject is what makes the properties list show "Subject:\t(None)" further down.
    WriteFile(File, "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}{\\info{\\title Harvest report}{\\author Ann Lee}"
                    "{\\creatim\\yr2024\\mo3\\dy5\\hr10\\min0}}\\f0 The harvest was good.\\par}");
    Options.Internal.OpenDlgPreview = prvReadable;
    auto Panel = MakePanel();
    Panel->PreviewFile(File);
    ASSERT_TRUE(Panel->Previewed);
    ASSERT_NE(Panel->PreviewDoc(), nullptr);
    // An empty caption goes with a successful preview; a failed one reads "(None)".
    EXPECT_EQ(Panel->FrameCaption(), "");
    EXPECT_NE(Text(*Panel->PreviewDoc()).find("The harvest was good."), std::string::npos);
    EXPECT_EQ(Panel->PreviewDoc()->ViewMode, 1);
    EXPECT_FALSE(Panel->PreviewBtn->isHidden());
    // Kept until the page layout has been rendered, so that the two images can be compared.
    const QImage Readable = Panel->RenderPreview();
    ASSERT_FALSE(Readable.isNull());

    // The kind box writes the setting and previews the same file again.
    Panel->KindBox->setCurrentIndex(prvPageLayout);
    // Only the box was touched, so this proves that its change handler wrote the setting. Index
    // and kind share the same numbers, which is why a prv constant can serve as the index.
    EXPECT_EQ(Options.Internal.OpenDlgPreview, prvPageLayout);
    ASSERT_TRUE(Panel->Previewed);
    EXPECT_EQ(Panel->PreviewDoc()->ViewMode, 0);
    EXPECT_LT(Panel->PreviewDoc()->Zoom, 100);   // a whole page in a narrow panel
    const QImage Page = Panel->RenderPreview();
    ASSERT_FALSE(Page.isNull());
    // Catches a kind change that updates the setting and ViewMode but still draws the old picture.
    EXPECT_NE(Page, Readable);

    Panel->KindBox->setCurrentIndex(prvProperties);
    ASSERT_TRUE(Panel->Previewed);
    const std::string Lines = Text(*Panel->PreviewDoc());
    // For the creation time only the label is looked for, so the test does not depend on how the
    // date is written.
    for (const char* Expected : {"Title:\tHarvest report", "Author:\tAnn Lee", "Subject:\t(None)", "Created on:"})
        EXPECT_NE(Lines.find(Expected), std::string::npos) << Expected << " in " << Lines;
    EXPECT_TRUE(Panel->PreviewBtn->isHidden());   // no full preview of the properties
}

TEST_F(FilePreview, ReadableTextStartsInsideThePanel) {
    // A line that starts with a broad capital: its first column of ink must not
    // be the panel's first column (text cut at the left edge).
    const std::string File = Scratch.File("wide.rtf");
    // RTF counts font sizes in half points, so \fs40 is 20 point text.
    WriteFile(File, "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs40 WWW MMM\\par}");
    for (uint8_t Kind : {prvReadable, prvProperties}) {
        Options.Internal.OpenDlgPreview = Kind;
        auto Panel = MakePanel();
        Panel->PreviewFile(File);
        ASSERT_TRUE(Panel->Previewed);
        const QImage Image = Panel->RenderPreview();
        int FirstInk = -1;
        // Columns are scanned from the left, and the outer condition ends the search at the first
        // one with a dark pixel. A blank image leaves FirstInk at -1, which fails the check below
        // just as ink in column 0 does.
        for (int X = 0; X < Image.width() && FirstInk < 0; ++X)
            for (int Y = 0; Y < Image.height(); ++Y)
                if (qGray(Image.pixel(X, Y)) < 128) {
                    FirstInk = X;
                    break;
                }
        EXPECT_GT(FirstInk, 0) << "kind " << int(Kind);
    }
}

TEST_F(FilePreview, ReadableTextFitsBetweenThePanelsEdges) {
    // Long lines must wrap inside the paint box: ink in its last columns is text
    // running on under the scroll bar, where the user cannot read it.
    const std::string File = Scratch.File("long.rtf");
    std::string Body;
    // All twelve sentences go into a single paragraph, so every line break in the preview has to
    // come from wrapping.
    for (int I = 0; I < 12; ++I) Body += "Mix the flour, the sugar and the butter, then fold in the sliced apples. ";
    WriteFile(File, "{\\rtf1\\ansi{\\fonttbl{\\f0 Times New Roman;}}\\f0\\fs24 " + Body + "\\par}");
    for (const bool Centred : {true, false}) {
        const uint16_t Saved = Options.View.Flags;
        Options.View.Flags = uint16_t(Centred ? (Saved | 0x2) : (Saved & ~0x2));   // centred draft view
        Options.Internal.OpenDlgPreview = prvReadable;
        auto Panel = MakePanel();
        Panel->PreviewFile(File);
        ASSERT_TRUE(Panel->Previewed);
        const QImage Image = Panel->RenderPreview();
        // The view flags have to stay in force until the image is rendered, so they are put back
        // only after it.
        Options.View.Flags = Saved;
        // The start values lie outside the image on opposite sides, so the first dark pixel
        // replaces both. Without ink LastInk stays -1 and the assertion after the loop stops the
        // test. This scan has no early exit, because the last column is wanted too.
        int FirstInk = Image.width(), LastInk = -1;
        for (int X = 0; X < Image.width(); ++X)
            for (int Y = 0; Y < Image.height(); ++Y)
                if (qGray(Image.pixel(X, Y)) < 128) {
                    FirstInk = std::min(FirstInk, X);
                    LastInk = std::max(LastInk, X);
                }
        ASSERT_GE(LastInk, 0);
        EXPECT_GT(FirstInk, 0) << "centred " << Centred;
        // In an image 240 pixels wide the last ink may be in column 235 at most, which leaves four
        // clear columns at the right edge.
        EXPECT_LT(LastInk, Image.width() - 4) << "centred " << Centred << ", ink from " << FirstInk << " in "
                                               << Image.width();
    }
}

TEST_F(FilePreview, APlainTextFileShowsOnlyItsCreationTime) {
    const std::string File = Scratch.File("notes.txt");
    WriteFile(File, "just some notes\n");
    Options.Internal.OpenDlgPreview = prvProperties;
    auto Panel = MakePanel();
    Panel->PreviewFile(File);
    ASSERT_TRUE(Panel->Previewed);
    const std::string Lines = Text(*Panel->PreviewDoc());
    // Position 0 means the list begins with this line, not merely that it contains it.
    EXPECT_EQ(Lines.find("Created on:"), 0u) << Lines;
    for (const char* Absent : {"Title:", "Author:", "Last modified", "Revision"})
        EXPECT_EQ(Lines.find(Absent), std::string::npos) << Absent;
}

TEST_F(FilePreview, WhatCannotBeReadShowsNone) {
    std::filesystem::create_directories(Scratch.File("folder"));
    // A link with a document's extension that leads to a folder: the name looks readable, but
    // there is no file behind it.
    std::filesystem::create_symlink(Scratch.File("folder"), Scratch.File("link.rtf"));
    const std::string Good = WriteRtf("good.rtf", "fine");
    Options.Internal.OpenDlgPreview = prvReadable;
    auto Panel = MakePanel();
    for (const std::string& Path : {Scratch.File("missing.rtf"), Scratch.File("*.rtf"), Scratch.File("link.rtf")}) {
        // A good file goes first each time, so every failure has to clear a preview that
        // succeeded. A panel that kept its old state would be caught here.
        Panel->PreviewFile(Good);
        ASSERT_TRUE(Panel->Previewed);
        Panel->PreviewFile(Path);
        EXPECT_FALSE(Panel->Previewed) << Path;
        EXPECT_EQ(Panel->FrameCaption(), "(None)") << Path;
        EXPECT_TRUE(Panel->PreviewBtn->isHidden());
    }
    // Kind 0 previews nothing.
    Options.Internal.OpenDlgPreview = prvNone;
    // A fresh panel is needed for the null check below, as the first one has already previewed
    // documents.
    auto Off = MakePanel();
    Off->PreviewFile(Good);
    EXPECT_EQ(Off->PreviewDoc(), nullptr);
    EXPECT_EQ(Off->FrameCaption(), "(None)");
}

TEST_F(FilePreview, TheTemplateDialogKeepsItsOwnKind) {
    Options.Internal.OpenDlgPreview = prvReadable;
    Options.Internal.TemplateDlgPreview = prvReadable;
    // Not one of the kinds used here; it remains if the scripted run never happens, and the check
    // on Shown then fails.
    uint8_t Shown = 255;
    // Stands in for the user: it reads the kind the dialog opened with, picks another, and returns
    // false as a cancelled dialog would. The kind chosen must be stored even though no file is.
    TOpenDialog::ScriptedRun = [&](TOpenDialog&) {
        TFilePreviewPanel* Panel = MainFileDialogs().OpenDocDlg->PreviewPanel();
        Shown = uint8_t(Panel->KindBox->currentIndex());
        Panel->KindBox->setCurrentIndex(prvPageLayout);
        return false;
    };
    std::string Template;
    EXPECT_FALSE(ChooseTemplateFile(Template, "Create Document From Template"));
    EXPECT_EQ(Shown, prvReadable);
    EXPECT_EQ(Options.Internal.TemplateDlgPreview, prvPageLayout);
    EXPECT_EQ(Options.Internal.OpenDlgPreview, prvReadable);
    // The dialog object is shared with the ordinary open command. If it still pointed at the
    // template setting, a later kind change there would be written to the wrong place.
    EXPECT_EQ(MainFileDialogs().OpenDocDlg->PreviewKindSetting, nullptr);
}

TEST_F(FilePreview, AnEncryptedDocumentAsksItsPasswordOnceForThePreviewAndTheOpen) {
    const std::string File = Scratch.File("secret.cod");
    // The password here must match the one the script types below, or neither the preview nor the
    // open can read the text.
    WriteFile(File, EncryptDocument("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 hidden words\\par}", "opensesame", false));
    int Asked = 0;
    EncPasswordDialogScript = [&](TEncPswdForOpeningForm& Form) {
        ++Asked;
        Form.PasswordEdt->setText(QStringLiteral("opensesame"));
        return int(mrOk);
    };
    Options.Internal.OpenDlgPreview = prvReadable;
    auto Panel = MakePanel();
    Panel->PreviewFile(File);
    ASSERT_TRUE(Panel->Previewed);
    EXPECT_NE(Text(*Panel->PreviewDoc()).find("hidden words"), std::string::npos);
    EXPECT_EQ(Asked, 1);

    // A separate document opened through the normal path. Asked must still be 1 afterwards, which
    // shows that the password given for the preview was used again.
    TDoc Doc(true);
    TDocOpeningOptions Request;
    Request.FileName = File;
    TOpenFlags Flags;
    Flags.NoCopyQuestion = true;
    ASSERT_TRUE(OpenDocument(Doc, Request, Flags));
    EXPECT_EQ(Asked, 1);
    EXPECT_NE(Text(Doc).find("hidden words"), std::string::npos);

    // Cancelling the question of another preview shows "(None)".
    ForgetPreviewPassword();
    EncPasswordDialogScript = [&](TEncPswdForOpeningForm&) { return int(mrCancel); };
    auto Second = MakePanel();
    Second->PreviewFile(File);
    EXPECT_EQ(Second->FrameCaption(), "(None)");
}

TEST_F(FilePreview, PicturesAreFittedAndAWidePictureOpensMaximised) {
    const std::string File = Scratch.File("wide.png");
    QImage Wide(4000, 800, QImage::Format_RGB32);
    Wide.fill(Qt::darkGreen);
    ASSERT_TRUE(Wide.save(QString::fromStdString(File)));
    auto Panel = MakePanel(true);
    Panel->PreviewFile(File);
    ASSERT_TRUE(Panel->Previewed);
    EXPECT_TRUE(Panel->KindBox->isHidden());
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // What follows the dimensions in the label is not compared.
    EXPECT_EQ(Panel->SizeLbl->text().toStdString().rfind(" (4000x800), ", 0), 0u);
    ASSERT_FALSE(Panel->ScaledPicture().isNull());
    EXPECT_LE(Panel->ScaledPicture().width(), 260);
    // A picture that already fits its box gives back a null image, meaning there is nothing to
    // scale.
    EXPECT_EQ(FitPreviewBitmap(QImage(50, 40, QImage::Format_RGB32), QSize(100, 100)).isNull(), true);
    // Shrinking 1000 x 1 to a width of 100 would leave a height of 0.1 pixels; the result is held
    // at 2 so that a thin picture does not vanish.
    EXPECT_EQ(FitPreviewBitmap(QImage(1000, 1, QImage::Format_RGB32), QSize(100, 100)).height(), 2);

    // At 4000 pixels the picture is far wider than 1280, so it starts maximised and below 100
    // percent. The 300 x 200 picture fits and starts as a normal window.
    const TPicturePreviewSize First = PicturePreviewFirstSize(QSize(4000, 800), QSize(1280, 900), QSize(16, 40));
    EXPECT_TRUE(First.Maximized);
    EXPECT_LT(First.ZoomPercent, 100);
    EXPECT_FALSE(PicturePreviewFirstSize(QSize(300, 200), QSize(1280, 900), QSize(16, 40)).Maximized);

    std::string Caption;
    bool Maximized = false;
    // Title and window state are copied while the window exists, because the checks run only after
    // ShowFullPreview has returned.
    PreviewWindowScript = [&](QWidget& Window) {
        Caption = Window.windowTitle().toStdString();
        Maximized = (Window.windowState() & Qt::WindowMaximized) != 0;
    };
    Panel->ShowFullPreview();
    EXPECT_TRUE(Maximized);
    int Zoom = 0;
    ASSERT_EQ(std::sscanf(Caption.c_str(), "Preview (zoom: %d%%)", &Zoom), 1) << Caption;
    EXPECT_GT(Zoom, 0);
    EXPECT_LT(Zoom, 100);
}

// In a process of its own: after other tests of the folder it once waited on
// something left behind, which this shard's run must never do. A process for
// each folder of the corpus, so that no one runs for minutes.
class FilePreviewCorpusIsolated : public FilePreview, public testing::WithParamInterface<std::string> {};

TEST_P(FilePreviewCorpusIsolated, EveryFileOfTheFolderIsPreviewedInEveryKind) {
    const std::filesystem::path Root = CorpusPath("");
    if (!std::filesystem::exists(Root)) GTEST_SKIP() << "no corpus";
    // Other test programs may hold the corpus files: a private copy of each is
    // previewed. A password asked is refused.
    EncPasswordDialogScript = [](TEncPswdForOpeningForm&) { return int(mrCancel); };
    std::vector<std::filesystem::path> Files;
    // "top" takes only the files lying directly in the root, while the other names are walked with
    // their subfolders. No file is therefore previewed under two parameters.
    if (GetParam() == "top") {
        for (const auto& Entry : std::filesystem::directory_iterator(Root))
            if (Entry.is_regular_file()) Files.push_back(Entry.path());
    } else {
        ASSERT_TRUE(std::filesystem::exists(Root / GetParam())) << GetParam();
        for (const auto& Entry : std::filesystem::recursive_directory_iterator(Root / GetParam()))
            if (Entry.is_regular_file()) Files.push_back(Entry.path());
    }
    // One panel serves every file and kind, so whatever a damaged file leaves behind in it meets
    // the next one.
    auto Panel = MakePanel();
    for (const std::filesystem::path& File : Files) {
        // Only the file name goes into the copy's name, so files of the same name from different
        // subfolders share one path. That works because each copy is removed before the next is
        // made, and overwriting is allowed as well.
        const std::string Copy = Scratch.File("corpus-" + File.filename().string());
        std::filesystem::copy_file(File, Copy, std::filesystem::copy_options::overwrite_existing);
        for (uint8_t Kind : {prvReadable, prvPageLayout, prvProperties}) {
            Options.Internal.OpenDlgPreview = Kind;
            // The same path is previewed three times running while the kind is set behind the
            // box's back. The remembered path is dropped so that each call previews afresh.
            Panel->ForgetLastPath();
            Panel->PreviewFile(Copy);
            // A corpus file may fail to preview; what is required is that the caption agrees with
            // Previewed.
            EXPECT_EQ(Panel->FrameCaption(), Panel->Previewed ? "" : "(None)") << File;
            if (Panel->Previewed) Panel->RenderPreview();
        }
        std::filesystem::remove(Copy);
    }
    // An empty folder would otherwise pass without having previewed anything.
    EXPECT_FALSE(Files.empty());
}

// Every folder of the corpus is named: a new one fails the test below until
// it is added here.
const char* const FpCorpusFolders[] = {"top", "doc", "docx", "html", "malformed", "odt", "rtf", "txt", "wri"};

// The folder name becomes the test's name suffix. GoogleTest accepts only letters, digits and
// underscores there, so a folder with a hyphen or a dot would need a different name generator.
INSTANTIATE_TEST_SUITE_P(Corpus, FilePreviewCorpusIsolated,
                         testing::ValuesIn(std::vector<std::string>(std::begin(FpCorpusFolders), std::end(FpCorpusFolders))),
                         [](const testing::TestParamInfo<std::string>& Info) { return Info.param; });

TEST_F(FilePreview, EveryFolderOfTheCorpusIsPreviewed) {
    const std::filesystem::path Root = CorpusPath("");
    if (!std::filesystem::exists(Root)) GTEST_SKIP() << "no corpus";
    // Only folders directly under the root are compared, since the parameterised test walks their
    // subfolders itself. The search compares text, not pointers, because the name sought is a
    // std::string.
    for (const auto& Entry : std::filesystem::directory_iterator(Root))
        if (Entry.is_directory())
            EXPECT_NE(std::find(std::begin(FpCorpusFolders), std::end(FpCorpusFolders), Entry.path().filename().string()),
                      std::end(FpCorpusFolders))
                << Entry.path();
}

TEST_F(FilePreview, ThePasswordDialogRefusesAnEmptyPasswordAndCloseRemembersIt) {
    TEncPswdForOpeningForm Form;
    EXPECT_EQ(Form.PasswordEdt->maxLength(), 64);
    EXPECT_EQ(Form.CancelCaption(), "Cancel");
    Form.ButtonClick(Form.Buttons->Buttons[0]);   // OK with nothing typed
    // The form must stay open after the refusal, so no result may be set.
    EXPECT_EQ(Form.ModalResult(), mrNone);
    ASSERT_EQ(Script->Questions.size(), 1u);
    EXPECT_EQ(Script->Questions[0].Text, "Please specify a non-blank password.");
    EXPECT_TRUE(RunPassword().empty());

    Form.PasswordEdt->setText(QStringLiteral("tulip"));
    // A real click rather than setChecked, so that the box's click handling runs: it renames the
    // second button and sets the lowest bit of ReuseEncPass.
    Form.MemChkBx->click();
    EXPECT_EQ(Form.CancelCaption(), "Close");
    EXPECT_TRUE(Options.LoadSave.ReuseEncPass & 1);
    // This is the second button, now captioned "Close", not OK. Pressing it must still store the
    // typed password for the run.
    Form.ButtonClick(Form.Buttons->Buttons[1]);
    // Held only enciphered.
    ASSERT_FALSE(RunPassword().empty());
    EXPECT_EQ(RunPassword().find("tulip"), std::string::npos);
    EXPECT_EQ(EncryptionManager().DecryptText(RunPassword()), "tulip");

    // The next encrypted document opens with it, without a question.
    const std::string File = Scratch.File("tulip.cod");
    WriteFile(File, EncryptDocument("{\\rtf1\\ansi\\f0 spring\\par}", "tulip", false));
    // Being called at all is the failure here: the password stored by the form above has to open
    // the file.
    EncPasswordDialogScript = [](TEncPswdForOpeningForm&) -> int {
        ADD_FAILURE() << "asked again";
        return mrCancel;
    };
    TDoc Doc(true);
    TDocOpeningOptions Request;
    Request.FileName = File;
    TOpenFlags Flags;
    Flags.NoCopyQuestion = true;
    EXPECT_TRUE(OpenDocument(Doc, Request, Flags));
}

} // namespace QV_FILE_NS
} // namespace qv::test
