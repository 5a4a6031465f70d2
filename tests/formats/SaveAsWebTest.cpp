// Saving as a web page: the picture names and their folder, the files a user
// keeps in it, the head fields, the options dialog with Cancel and the browser
// preview, the note numbering around the save, and the clipboard's page.
#include "formats/SaveAsWeb.h"
#include "formats/SaveAsWebForm.h"

#include "document/Doc.h"
#include "document/DocGraphic.h"
#include "document/Lists.h"
#include "document/Par.h"
#include "document/Sections.h"
#include "document/Shape.h"
#include "files/HtmlWriter.h"
#include "foundation/Files.h"
#include "foundation/MsgBox.h"
#include "foundation/Options.h"
#include "platform/Shell.h"
#include "tests/foundation/WindowTestSupport.h"
#include "tests/TestSupport.h"
#include "tests/files/FilesTestSupport.h"
#include "tests/files/HtmlTestSupport.h"
#include "tests/files/WriterTestSupport.h"

#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace qv {
namespace QV_FILE_NS {

namespace fs = std::filesystem;

// Exports small documents as web pages and checks both the HTML and the files left beside it:
// picture names, background, list bullets, note numbers, the options dialog, the preview and the
// clipboard's page. Most tests start from ReportDoc, whose two pictures are generated by
// HexOfImage, and then call WriteWebPage directly or go through SaveAsWebPage, the form or
// WriteClipboardWebPage. Pictures are numbered in one run, so a background or a name already taken
// shifts the numbers that follow. Options.SaveAsWeb, the dialog scripts and the desktop opener are
// global, and the fixture resets them around each test.
std::string HexOfImage(const char* Format) {
    QImage Image(4, 3, QImage::Format_RGB32);
    Image.fill(Qt::red);
    QByteArray Bytes;
    QBuffer Buffer(&Bytes);
    Buffer.open(QIODevice::WriteOnly);
    Image.save(&Buffer, Format);
    return Bytes.toHex().toStdString();
}

// A paragraph, a PNG picture, a JPEG picture, and a footnote.
std::unique_ptr<TDoc> ReportDoc() {
    // The blank after each \pichgoal180 ends the control word; without it the PNG data, which
    // starts with the digits 89, would be read as part of the number. The goal sizes are in twips:
    // 240 by 180 is 16 by 12 pixels at 96 dpi, the 4:3 shape of the generated image. The first
    // sentence ends at "report." because the options dialog is expected to offer it as the title.
    return test::ReadRtfText("{\\rtf1 Quarterly report. More text{\\pict\\pngblip\\picw4\\pich3\\picwgoal240\\pichgoal180 " +
                             HexOfImage("PNG") + "} and {\\pict\\jpegblip\\picw4\\pich3\\picwgoal240\\pichgoal180 " +
                             HexOfImage("JPG") + "}\\par second{\\super\\chftn{\\footnote\\pard{\\super\\chftn} note}}\\par}");
}

// Needs an existing folder and replaces an existing file. The one-letter content lets a test see
// later whether the file was written over.
void Touch(const std::string& Path) { std::ofstream(Path) << "x"; }

class SaveAsWeb : public ::testing::Test {
protected:
    // The user's web options as they were before the test; the dialog and several tests write
    // straight into the global ones.
    TSaveAsWebOptions Saved;
    void SetUp() override {
        Saved = Options.SaveAsWeb;
        // Tests rely on these defaults: pictures go into a folder of their own and there is no
        // background colour or picture.
        Options.SaveAsWeb = TSaveAsWebOptions{};
        Options.SaveAsWeb.Author = "Ann";
    }
    void TearDown() override {
        Options.SaveAsWeb = Saved;
        // The scripts and the opener capture locals of their tests by reference, so none may
        // remain set for the next test.
        SaveAsWebDialogScript = nullptr;
        WebPageFileDialogScript = nullptr;
        SetDesktopOpener(nullptr);
    }
};

// An own name is "Img", then digits only, then a picture extension in either case. The rule has to
// be narrow, because a later save deletes files in the picture folder by it: "Img.png" lacks the
// number, "Img01a.png" has a letter in it, and "Img000001.txt" is no picture.
TEST_F(SaveAsWeb, OwnPictureNames) {
    for (const char* Name : {"Img000001.png", "Img1.JPG", "Img16149000001.jpeg", "Img000002.gif"})
        EXPECT_TRUE(IsOwnWebPictureName(Name)) << Name;
    for (const char* Name : {"Img.png", "image1.png", "Img01a.png", "Img000001.txt", "notes.doc", "Img000001"})
        EXPECT_FALSE(IsOwnWebPictureName(Name)) << Name;
    // The prefix is relative to the page, made of its name without folder and extension, and empty
    // when pictures lie beside the page.
    EXPECT_EQ(WebPictureFolderPrefix("/x/Report.htm", true), "Report_files/");
    EXPECT_EQ(WebPictureFolderPrefix("/x/Report.htm", false), "");
}

TEST_F(SaveAsWeb, ReportOffersHtmAndNamesItsPicturesInDocumentOrder) {
    test::TDocumentFolder Folder;
    auto Doc = ReportDoc();
    // The numbers expected below hold only if both pictures were read as shapes.
    ASSERT_EQ(Doc->Shapes.size(), 2u);
    Doc->DocFileName = Folder.File("Report.rtf");
    // The offered name depends on these flags, so bit 0x80 is cleared for this one call. They are
    // put back by hand because the fixture restores only Options.SaveAsWeb.
    const uint16_t Flags = Options.LoadSave.Flags;
    Options.LoadSave.Flags &= uint16_t(~0x80);
    EXPECT_EQ(OfferedWebPageName(*Doc), Folder.File("Report.htm"));
    Options.LoadSave.Flags = Flags;

    const std::string Page = Folder.File("Report.htm");
    // The Greek letter shows that the fields pass from UTF-16 into the page as UTF-8, where it
    // becomes the bytes CE B1.
    TWebPageFields Fields{u"Quarterly \u03b1", u"money", u"Ann"};
    ASSERT_EQ(WriteWebPage(*Doc, Page, Fields), 0);
    EXPECT_TRUE(fs::exists(Folder.File("Report_files/Img000001.png")));
    EXPECT_TRUE(fs::exists(Folder.File("Report_files/Img000002.jpg")));
    const std::string Html = test::ReadFile(Page);
    EXPECT_TRUE(test::Has(Html, "src=\"Report_files/Img000001.png\"")) << Html;
    EXPECT_TRUE(test::Has(Html, "src=\"Report_files/Img000002.jpg\"")) << Html;
    EXPECT_TRUE(test::Has(Html, "<title>Quarterly \xCE\xB1</title>")) << Html;
    EXPECT_TRUE(test::Has(Html, "<meta name=\"keywords\" content=\"money\">")) << Html;
    EXPECT_FALSE(test::Has(Html, "image1")) << Html;
    // The writer names pictures itself again once no page is prepared.
    EXPECT_FALSE(HtmlPagePlan.Prepared);
}

TEST_F(SaveAsWeb, ASecondSaveReplacesOnlyTheProgramsPictures) {
    test::TDocumentFolder Folder;
    auto Doc = ReportDoc();
    const std::string Page = Folder.File("Report.htm");
    // This first save also creates the picture folder, without which Touch could not place its
    // files.
    ASSERT_EQ(WriteWebPage(*Doc, Page, {}), 0);
    Touch(Folder.File("Report_files/notes.txt"));
    Touch(Folder.File("Report_files/Img000009.png"));   // a picture of ours from a longer page
    // The page needs only numbers 1 and 2, so number 9 is not overwritten but has to be deleted.
    // The text file does not have an own picture name and must stay.
    ASSERT_EQ(WriteWebPage(*Doc, Page, {}), 0);
    EXPECT_TRUE(fs::exists(Folder.File("Report_files/notes.txt")));
    EXPECT_FALSE(fs::exists(Folder.File("Report_files/Img000009.png")));
    EXPECT_TRUE(fs::exists(Folder.File("Report_files/Img000001.png")));
    EXPECT_TRUE(fs::exists(Folder.File("Report_files/Img000002.jpg")));
}

TEST_F(SaveAsWeb, WithoutTheFolderANameTakenBesideThePageIsPassedOver) {
    test::TDocumentFolder Folder;
    Options.SaveAsWeb.SepFldr = 0;
    // Beside the page the files belong to the user, so even a name of the program's own pattern is
    // neither deleted nor overwritten there. Number 1 is skipped and the two pictures become 2 and
    // 3, while the file keeps its "x".
    Touch(Folder.File("Img000001.png"));
    auto Doc = ReportDoc();
    const std::string Page = Folder.File("Report.htm");
    ASSERT_EQ(WriteWebPage(*Doc, Page, {}), 0);
    const std::string Html = test::ReadFile(Page);
    EXPECT_TRUE(test::Has(Html, "src=\"Img000002.png\"")) << Html;
    EXPECT_TRUE(test::Has(Html, "src=\"Img000003.jpg\"")) << Html;
    EXPECT_EQ(test::ReadFile(Folder.File("Img000001.png")), "x");
    EXPECT_FALSE(fs::exists(Folder.File("Report_files")));
}

TEST_F(SaveAsWeb, TheBackgroundPictureComesFirstWithItsOwnExtension) {
    test::TDocumentFolder Folder;
    const std::string Background = Folder.File("paper.gif");
    // PNG data under a .gif name: the exported copy takes its extension from the file name and not
    // from the content, hence Img000001.gif.
    QImage(8, 8, QImage::Format_RGB32).save(QString::fromStdString(Background), "PNG");
    Options.SaveAsWeb.BkImg = Background;
    Options.SaveAsWeb.BkClr = 0x00FFFF;
    auto Doc = ReportDoc();
    const std::string Page = Folder.File("Report.htm");
    ASSERT_EQ(WriteWebPage(*Doc, Page, {}), 0);
    const std::string Html = test::ReadFile(Page);
    EXPECT_TRUE(test::Has(Html, "background=\"Report_files/Img000001.gif\"")) << Html;
    EXPECT_TRUE(test::Has(Html, "bgcolor=")) << Html;
    // The background used number 1, so the first picture of the text moves on to 2.
    EXPECT_TRUE(test::Has(Html, "src=\"Report_files/Img000002.png\"")) << Html;
    EXPECT_TRUE(fs::exists(Folder.File("Report_files/Img000001.gif")));
}

// Three paragraphs share one list and thus one bullet shape. It must be named at its first use and
// found again at the others, which ExportNumber, the number given to the shape, makes visible.
TEST_F(SaveAsWeb, APictureBulletUsedManyTimesGetsOneName) {
    auto Doc = test::ReadRtfText(
        "{\\rtf1{\\*\\listtable{\\list\\listtemplateid1{\\listlevel\\levelnfc23{\\leveltext\\'01\\u8226 ?;}{\\levelnumbers;}}"
        "\\listid1}}{\\*\\listoverridetable{\\listoverride\\listid1\\listoverridecount0\\ls1}}"
        "\\pard\\ls1 one\\par\\pard\\ls1 two\\par\\pard\\ls1 three\\par}");
    TAutoList* List = Doc->Pars[0]->List();
    ASSERT_NE(List, nullptr);
    ASSERT_EQ(Doc->Pars[2]->List(), List);
    TShape* Bullet = Doc->AddShape();
    Bullet->Picture->StoreData({}, "png!", 4);
    List->Levels[0].PictureBullet = Bullet;
    TWebPictureNaming Naming;
    // A folder that does not exist holds no names to pass over, so the numbering starts at 1.
    Naming.PageFolder = "/nonexistent-folder/";
    Naming.Prefix = "x_files/";
    AssignWebPictureNames(*Doc, Naming, std::string());
    ASSERT_EQ(Naming.Names.size(), 1u);
    EXPECT_EQ(Naming.Names[0], "x_files/Img000001.png");
    EXPECT_EQ(Bullet->ExportNumber, 1);
}

TEST_F(SaveAsWeb, PictureBulletsAreWrittenBesideThePageOnceAndShownAsHighAsTheirText) {
    test::TDocumentFolder Folder;
    auto Doc = test::ReadRtfText(
        "{\\rtf1{\\*\\listtable{\\list\\listtemplateid1{\\listlevel\\levelnfc23{\\leveltext\\'01\\u8226 ?;}{\\levelnumbers;}}"
        "\\listid1}}{\\*\\listoverridetable{\\listoverride\\listid1\\listoverridecount0\\ls1}}"
        "\\pard\\ls1\\fs24 one\\par\\pard\\ls1\\fs24 two\\par\\pard\\ls1\\fs24 three\\par}");
    TAutoList* List = Doc->Pars[0]->List();
    ASSERT_NE(List, nullptr);
    // A text bullet stands before each item too.
    ASSERT_EQ(WriteWebPage(*Doc, Folder.File("Text.htm"), {}), 0);
    // These three bytes are the round bullet U+2022 in UTF-8, the character the list table
    // defines.
    EXPECT_TRUE(test::Has(test::ReadFile(Folder.File("Text.htm")), "\xE2\x80\xA2")) << test::ReadFile(Folder.File("Text.htm"));
    // Turns the hex text back into the picture's bytes, which are compared with the exported file
    // at the end.
    const std::string Png = QByteArray::fromHex(QByteArray::fromStdString(HexOfImage("PNG"))).toStdString();
    TShape* Bullet = Doc->AddShape();
    Bullet->Picture->StoreData({}, Png.data(), int32_t(Png.size()));
    Bullet->Picture->Kind = pkPng;
    // Twice as wide as high, so that a lost ratio would show. The text is \fs24, which counts half
    // points: 12 points, or 16 pixels at 96 dpi, gives a height of 16 and a width of 32.
    Bullet->Props.GoalWidth = 480;
    Bullet->Props.GoalHeight = 240;
    List->Levels[0].PictureBullet = Bullet;
    Doc->UpdateListNumbers();
    const std::string Page = Folder.File("Bullets.htm");
    ASSERT_EQ(WriteWebPage(*Doc, Page, {}), 0);
    const std::string Html = test::ReadFile(Page);
    // 12-point text: the bullet is 16 pixels high and keeps its 2:1 shape.
    const std::string Tag = "src=\"Bullets_files/Img000001.png\" width=\"32\" height=\"16\">";
    size_t Count = 0;
    // Counts the places where the whole tag stands; each of the three items must show the bullet
    // with the same name and size.
    for (size_t At = Html.find(Tag); At != std::string::npos; At = Html.find(Tag, At + 1)) ++Count;
    EXPECT_EQ(Count, 3u) << Html;
    EXPECT_EQ(test::ReadFile(Folder.File("Bullets_files/Img000001.png")), Png);
    // A single entry in the folder proves that three uses did not write three copies.
    EXPECT_EQ(std::distance(fs::directory_iterator(Folder.File("Bullets_files")), fs::directory_iterator()), 1);
}

// \ftnrstpg restarts the notes on each page, which makes no sense on one long web page. While a
// TWebPageLayout lives, the section numbers its notes on; its destructor puts the old mode back.
TEST_F(SaveAsWeb, NotesNumberOnThroughThePageAndTheRestartsComeBack) {
    auto Doc = test::ReadRtfText("{\\rtf1\\ftnrstpg a{\\super\\chftn{\\footnote\\pard{\\super\\chftn} one}}\\page "
                                 "b{\\super\\chftn{\\footnote\\pard{\\super\\chftn} two}}\\par}");
    ASSERT_FALSE(Doc->Sections.empty());
    const int32_t Before = Doc->Sections[0]->FootnoteSettings.RestartMode;
    // Only the low byte is compared here, but the check after the block takes the whole value, so
    // the remaining bits have to come back too.
    EXPECT_EQ(Before & 0xFF, 2);
    {
        TWebPageLayout Layout(*Doc);
        EXPECT_EQ(Doc->Sections[0]->FootnoteSettings.RestartMode & 0xFF, 0);
        const std::string Html = test::WriteHtmlToMemory(*Doc);
        // With the restart still in force the note after the page break would be 1 again.
        EXPECT_TRUE(test::Has(Html, ">2</a>")) << Html;
    }
    EXPECT_EQ(Doc->Sections[0]->FootnoteSettings.RestartMode, Before);
}

TEST_F(SaveAsWeb, CancelInTheOptionsPutsThemBack) {
    test::TDocumentFolder Folder;
    auto Doc = ReportDoc();
    Doc->DocFileName = Folder.File("Report.rtf");
    const std::string Background = Folder.File("bg.png");
    QImage(4, 4, QImage::Format_RGB32).save(QString::fromStdString(Background), "PNG");
    // Accepts the offered name unchanged, so the options dialog is reached without a real file
    // dialog.
    WebPageFileDialogScript = [](const std::string& Offered) { return Offered; };
    SaveAsWebDialogScript = [&Background](TSaveAsWebForm& F) {
        EXPECT_EQ(F.windowTitle(), "Save As Web Page");
        // The title is the first sentence of the document, not the whole first paragraph.
        EXPECT_EQ(F.TitleEdt->text(), "Quarterly report.");
        EXPECT_EQ(F.AuthorEdt->text(), "Ann");
        EXPECT_EQ(F.BkColorCmbBx->currentText(), "(None)");
        EXPECT_EQ(F.PictEdit->text(), "(None)");
        EXPECT_FALSE(F.ClearPictBtn->isEnabled());
        F.BkColorCmbBx->setCurrentIndex(3);
        // The controls write into Options.SaveAsWeb while the dialog is open, as the checks below
        // confirm; Cancel therefore has to restore the earlier values and cannot simply discard
        // the form.
        F.SepFldrChkBx->click();
        // Sets the picture directly in the options, in place of a file dialog, so Refresh is
        // needed to bring the controls up to date.
        Options.SaveAsWeb.BkImg = Background;
        F.Refresh();
        EXPECT_TRUE(F.ClearPictBtn->isEnabled());
        EXPECT_EQ(F.PictEdit->text(), "bg.png");
        EXPECT_NE(Options.SaveAsWeb.BkClr, UnsetInt32);
        EXPECT_EQ(Options.SaveAsWeb.SepFldr, 0);
        return int(mrCancel);
    };
    const uint16_t Flags = Options.LoadSave.Flags;
    Options.LoadSave.Flags &= uint16_t(~0x80);
    SaveAsWebPage(*Doc);
    Options.LoadSave.Flags = Flags;
    EXPECT_EQ(Options.SaveAsWeb.BkClr, UnsetInt32);
    EXPECT_TRUE(Options.SaveAsWeb.BkImg.empty());
    EXPECT_EQ(Options.SaveAsWeb.SepFldr, 1);
    // Cancel must also stop the save itself, although a page name had already been chosen.
    EXPECT_FALSE(fs::exists(Folder.File("Report.htm")));
}

TEST_F(SaveAsWeb, SaveWritesTheNameOfTheEditAndAMissingBackgroundKeepsTheDialogOpen) {
    test::TDocumentFolder Folder;
    auto Doc = ReportDoc();
    Doc->DocFileName = Folder.File("Report.rtf");
    // Differs from the document's own name in folder, base name and extension, so a page written
    // under the offered name would be noticed.
    const std::string Chosen = Folder.File("web/Page.html");
    fs::create_directories(Folder.File("web"));
    WebPageFileDialogScript = [&Chosen](const std::string&) { return Chosen; };
    // The dialog shown as the user meets it; its real message answered from
    // outside while the message's own loop runs.
    SaveAsWebDialogScript = [&](TSaveAsWebForm& F) {
        // The result of the modal run is handed back as the dialog's result, so it is the second
        // press of the first button that lets the save go on.
        return test::RunShownModal(F, [&] {
            EXPECT_EQ(F.FileName(), Chosen);
            F.KeywordsEdt->setText(QStringLiteral("k1, k2"));
            // Names a file that was never created. It is still accepted into the options and can
            // be cleared; only pressing the save button reports it.
            Options.SaveAsWeb.BkImg = Folder.File("gone.png");
            F.Refresh();
            EXPECT_TRUE(F.ClearPictBtn->isEnabled());
            const std::vector<std::string> Shown = test::ClickAnsweringMessages(F.Buttons->Buttons[0]);
            EXPECT_EQ(Shown, std::vector<std::string>{"Cannot open file \"" + Folder.File("gone.png") + "\"."});
            // Lets a pending close take effect before visibility is checked; the keywords typed
            // before the message must have survived as well.
            for (int I = 0; I < 5; ++I) QCoreApplication::processEvents();
            EXPECT_TRUE(F.isVisible());
            EXPECT_EQ(F.KeywordsEdt->text(), "k1, k2");
            F.ClearPictBtn->click();
            EXPECT_EQ(F.PictEdit->text(), "(None)");
            // Given no answers, it serves only to record questions, and the list has to stay empty
            // now that the missing picture is cleared.
            TMessageBoxScript None;   // nothing more is asked
            QTest::mouseClick(F.Buttons->Buttons[0], Qt::LeftButton);
            EXPECT_TRUE(None.Questions.empty());
        });
    };
    SaveAsWebPage(*Doc);
    ASSERT_TRUE(fs::exists(Chosen));
    EXPECT_TRUE(fs::exists(Folder.File("web/Page_files/Img000001.png")));
    // Unlike after Cancel, the changed options stay, and the same keywords stand in the page's
    // head.
    EXPECT_EQ(Options.SaveAsWeb.KWrds, "k1, k2");
    EXPECT_TRUE(test::Has(test::ReadFile(Chosen), "content=\"k1, k2\""));
}

// Presses the preview button twice on one form and follows the folder that WebPreviewFolder
// reports, with the desktop opener replaced by a recorder so that no browser starts.
TEST_F(SaveAsWeb, PreviewWritesIntoAFreshTemporaryFolderAndOpensIt) {
    auto Doc = ReportDoc();
    std::vector<std::string> Opened;
    SetDesktopOpener([&Opened](const std::string& Url) {
        Opened.push_back(Url);
        return true;
    });
    TSaveAsWebForm F(*Doc);
    // This folder is only a name: the preview takes the file name from it and writes the page
    // elsewhere.
    F.Setup("/somewhere/Report.htm");
    F.PagePreviewBtn->click();
    const std::string First = WebPreviewFolder();
    ASSERT_FALSE(First.empty());
    EXPECT_TRUE(fs::exists(AddTrailingBackslash(First) + "Report.htm"));
    ASSERT_EQ(Opened.size(), 1u);
    EXPECT_NE(Opened[0].find("Report.htm"), std::string::npos);
    // The next preview replaces the folder of the last one.
    Touch(AddTrailingBackslash(First) + "stale.txt");
    F.PagePreviewBtn->click();
    EXPECT_FALSE(fs::exists(AddTrailingBackslash(First) + "stale.txt"));
    // The folder is asked for again, as the second preview need not have the same one. In either
    // case the stale file must be gone from the first.
    EXPECT_TRUE(fs::exists(AddTrailingBackslash(WebPreviewFolder()) + "Report.htm"));
    EXPECT_EQ(Opened.size(), 2u);
}

TEST_F(SaveAsWeb, TheClipboardPageGoesThroughAFreshPrivateFolderWithTickNamesAndNoBackground) {
    test::TDocumentFolder Folder;
    // A colour is set on purpose, since its absence from the clipboard's page means something only
    // if there was one to leave out.
    Options.SaveAsWeb.BkClr = 0x00FF00;
    auto Doc = ReportDoc();
    const std::string Clip = Folder.File("clip/");
    fs::create_directories(Clip);
    Touch(Clip + "Img000001.png");   // left by an earlier copy
    Touch(Clip + "notes.txt");
    // Covers the whole main text. The folder is passed with its trailing slash and already holds
    // files, which must not survive.
    const std::string Html = WriteClipboardWebPage(*Doc, Doc->GetMainTextRange(), 0, Clip);
    EXPECT_TRUE(test::Has(Html, "<!--StartFragment-->")) << Html;
    EXPECT_FALSE(test::Has(Html, "bgcolor")) << Html;
    EXPECT_FALSE(HtmlPagePlan.Prepared);
    // The folder was made anew and private; "clip.htm" was read and removed.
    EXPECT_FALSE(fs::exists(Clip + "notes.txt"));
    EXPECT_FALSE(fs::exists(Clip + "Img000001.png"));
    EXPECT_FALSE(fs::exists(Clip + "clip.htm"));
    // The mask leaves the plain permission bits, and they must be exactly read, write and enter
    // for the owner, with nothing for group or others.
    EXPECT_EQ(fs::status(Clip).permissions() & fs::perms::all, fs::perms::owner_all);
    // Pasting programs do not know the page's folder, so pictures are referred to by a full file
    // address and not by a relative name.
    const size_t At = Html.find("src=\"file://" + Clip + "Img");
    ASSERT_NE(At, std::string::npos) << Html;
    // "Img", the tick count, then the six-digit number; the file lies in the folder.
    const size_t Name = At + 12 + Clip.size();
    const std::string File = Html.substr(Name, Html.find('"', Name) - Name);
    const std::string Number = File.substr(3, File.find('.') - 3);
    // A number longer than six digits shows that something stands before the running number; the
    // last six are still 000001 for the first picture.
    EXPECT_GT(Number.size(), 6u) << File;
    EXPECT_EQ(Number.substr(Number.size() - 6), "000001");
    EXPECT_TRUE(fs::exists(Clip + File)) << File;

    // The page's pictures are still in the folder at this point, so it has to be removed together
    // with its contents.
    RemoveClipboardFolder(Clip);
    EXPECT_FALSE(fs::exists(Clip));

    // A temporary folder cleaned away while the program runs is made again, private.
    EXPECT_FALSE(WriteClipboardWebPage(*Doc, Doc->GetMainTextRange(), 0, Folder.File("gone/clip/")).empty());
    // Looks at the parent and not at "clip" itself: every folder that had to be made anew must be
    // closed to others.
    EXPECT_EQ(fs::status(Folder.File("gone")).permissions() & fs::perms::all, fs::perms::owner_all);
}

// Preparing the clipboard folder empties it, which would be destructive if its name led somewhere
// else. A link or a plain file in its place must therefore give an empty page and be left as it
// is, by the writing as well as by the removal.
TEST_F(SaveAsWeb, TheClipboardFolderIsRefusedWhenALinkOrAFileHasItsName) {
    test::TDocumentFolder Folder;
    auto Doc = ReportDoc();
    const std::string Elsewhere = Folder.File("elsewhere/");
    fs::create_directories(Elsewhere);
    Touch(Elsewhere + "keep.txt");
    const std::string Link = Folder.File("clip");
    fs::create_directory_symlink(Elsewhere, Link);
    // The trailing slash matters: on POSIX systems a path ending in one is resolved through the
    // link, so a check of the path as passed would see the folder behind it.
    EXPECT_EQ(WriteClipboardWebPage(*Doc, Doc->GetMainTextRange(), 0, Link + "/"), "");
    RemoveClipboardFolder(Link + "/");
    EXPECT_TRUE(fs::is_symlink(Link));
    std::vector<std::string> Left;
    for (const auto& E : fs::directory_iterator(Elsewhere)) Left.push_back(E.path().filename().string());
    EXPECT_EQ(Left, std::vector<std::string>{"keep.txt"}) << "nothing deleted or written through the link";

    const std::string Plain = Folder.File("plain");
    Touch(Plain);
    // A file with the folder's name is not replaced by a folder; its "x" must still be there.
    EXPECT_EQ(WriteClipboardWebPage(*Doc, Doc->GetMainTextRange(), 0, Plain + "/"), "");
    EXPECT_EQ(test::ReadFile(Plain), "x");
}

TEST_F(SaveAsWeb, ThePreviewImageShowsTheColourAndAFrame) {
    // Pure blue reveals swapped channels: in a value laid out with blue in the high byte, reading
    // it the other way round would give red.
    Options.SaveAsWeb.BkClr = int32_t(RGB(0, 0, 255));
    const QImage Image = DrawWebBackgroundPreview(120, 80, 1.0);
    EXPECT_EQ(Image.size(), QSize(120, 80));
    // The point lies midway across and near the lower edge, inside the frame, where the plain
    // background shows; the corner pixel must differ from it.
    EXPECT_EQ(QColor(Image.pixel(60, 75)), QColor(0, 0, 255));
    EXPECT_NE(QColor(Image.pixel(0, 0)), QColor(0, 0, 255));   // the frame
}

} // namespace QV_FILE_NS
} // namespace qv
