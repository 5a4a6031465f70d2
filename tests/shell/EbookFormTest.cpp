// The "Save As eBook" dialog and command 231: validation, the remembered
// metadata (also through the packed "EbookMeta" setting), the cover choice, the
// margins and font exception dialogs, Cancel restoring the options, and the
// outside converter started with the book's path as one argument.
#include "tests/shell/ShellTestSupport.h"

#include "commands/FileCommands.h"
#include "document/Doc.h"
#include "document/Fields.h"
#include "files/DocOpen.h"
#include "document/Par.h"
#include "document/Shape.h"
#include "formats/Ebook.h"
#include "foundation/Zip.h"
#include "foundation/Options.h"
#include "foundation/Utils.h"
#include "shell/EbookForm.h"
#include "tests/files/FilesTestSupport.h"
#include "tests/files/WriterTestSupport.h"
#include "platform/Shell.h"

#include <QBuffer>
#include <QIcon>
#include <QImage>
#include <QTest>
#include <QUrl>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

namespace qv {
namespace QV_FILE_NS {

// Runs the book dialog, its two side dialogs and the converter against a small RTF document with a
// title and an author. Some tests build a form directly and call its handlers. Others put a
// function in the dialog runner hooks, and the command then calls it where the user would act. The
// remembered metadata is a program-wide list, so the fixture sets it aside and empties it before a
// test and puts it back afterwards. The hooks are program-wide too and are cleared first in the
// teardown, because the functions in them may refer to the test that set them.
class EbookFormFixture : public test::TShellFixture {
protected:
    std::vector<TEbookMetaEntry> SavedMeta;
    std::unique_ptr<TDoc> Doc;
    void SetUp() override {
        TShellFixture::SetUp();
        SavedMeta = OptionsHolder().EbookMeta;
        // With an empty list the first prefill has to come from the document itself and not from a
        // book remembered earlier.
        OptionsHolder().EbookMeta.clear();
        bool Ok = false;
        Doc = test::ReadRtfText("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}{\\info{\\title Doc Title}{\\author Ann Author}}"
                                "\\f0 Body text.\\par}",
                                {}, &Ok);
        // A fatal failure here keeps the test body from running, so the tests may use Doc without
        // checking it. TearDown still runs and restores the list.
        ASSERT_TRUE(Ok);
        // Only the name is set; nothing is written to the disk here. The suggested book name
        // follows from it, story.rtf giving story.epub, and a test that needs the file writes it
        // itself.
        Doc->DocFileName = Scratch.File("story.rtf");
    }
    void TearDown() override {
        EbookDialogRunner = nullptr;
        EbookSaveDialogRunner = nullptr;
        EbookPictureDialogRunner = nullptr;
        OptionsHolder().EbookMeta = SavedMeta;
        Doc.reset();
        TShellFixture::TearDown();
    }
};

TEST_F(EbookFormFixture, ValidationOfTitleAndDate) {
    TEbookForm Form(*Doc);
    Form.SetOptions({});
    // The title is still empty here, so this call asks the first of the four questions counted
    // below.
    EXPECT_FALSE(Form.ValidateInput());
    Form.TitleEdt->setText("T");
    // A month of one digit, a month past 12 and a year of two digits: each must be refused on its
    // own, with the title already valid.
    for (const char* Bad : {"2012-7", "2012-13-01", "12"}) {
        Form.DateEdt->setText(Bad);
        EXPECT_FALSE(Form.ValidateInput()) << Bad;
    }
    // The date may stop at the year or the month, and it may be left out altogether.
    for (const char* Good : {"2012-07", "2012", "2012-07-31", ""}) {
        Form.DateEdt->setText(Good);
        EXPECT_TRUE(Form.ValidateInput()) << Good;
    }
    const auto Texts = QuestionTexts();
    // One question for the missing title and one for each of the three bad dates make four; the
    // four good dates add none.
    ASSERT_EQ(Texts.size(), 4u);
    EXPECT_EQ(Texts[0], "Please specify book title.");
    EXPECT_EQ(Texts[1], "Publication date must be in the form YYYY, YYYY-MM, or YYYY-MM-DD.");
    // The date is written as typed.
    Form.DateEdt->setText("2012-07");
    EXPECT_EQ(Form.GetOptions().Date, u"2012-07");
}

TEST_F(EbookFormFixture, LongPrefilledFieldsShowTheirBeginning) {
    TEbookForm Form(*Doc);
    TSaveDocAsEbook_Options O;
    O.Title = u"Title";
    O.Subject = u"A subject far longer than the field can show in one line, so that only part of it is seen";
    Form.SetOptions(O);
    // Setting the text of a line edit leaves the cursor at its end, and the field scrolls to the
    // cursor. A long subject would then show its tail, so the form has to move the cursor back to
    // 0.
    for (QLineEdit* E : Form.Edits) EXPECT_EQ(E->cursorPosition(), 0) << E->text().toStdString();
}

TEST_F(EbookFormFixture, PrefillAndRememberedMetadataRoundTrip) {
    // Nothing is remembered yet, so the title and the author come from the info group of the RTF
    // text.
    TSaveDocAsEbook_Options First = PrefillEbookOptions(*Doc, EbookMetaKey(*Doc), Scratch.File("out.epub"));
    EXPECT_EQ(First.Title, u"Doc Title");
    EXPECT_EQ(First.Author, u"Ann Author");
    // Ten characters is the length of YYYY-MM-DD. Checking the length keeps the test independent
    // of the day it runs on.
    EXPECT_EQ(First.Date.size(), 10u);
    First.Publisher = u"House";
    First.Rights = u"All rights";
    First.Subject = u"Only this book";
    RememberEbookOptions(EbookMetaKey(*Doc), First);
    EXPECT_EQ(Options.LoadSave.Ebook_LastSavedDoc, Doc->DocFileName);
    // Through the packed setting and back.
    test::WriteFile(Doc->DocFileName, "{\\rtf1 x}");   // entries of files that are gone are dropped
    const std::vector<uint8_t> Packed = PackEbookMeta(OptionsHolder().EbookMeta);
    ASSERT_FALSE(Packed.empty());
    // The unpacked copy replaces the list, so what is read next has really passed through the
    // packed bytes.
    OptionsHolder().EbookMeta = UnpackEbookMeta(Packed);
    // The key is the same document's, so the fields that belong to this one book, such as the
    // subject, come back as well.
    TSaveDocAsEbook_Options Again = PrefillEbookOptions(*Doc, EbookMetaKey(*Doc), "");
    EXPECT_EQ(Again.Publisher, u"House");
    EXPECT_EQ(Again.Subject, u"Only this book");
    // Another document gets publisher and rights of the last book only.
    TDoc Other(true);
    Other.DocFileName = Scratch.File("other.rtf");
    TSaveDocAsEbook_Options Next = PrefillEbookOptions(Other, EbookMetaKey(Other), Scratch.File("other.epub"));
    // This document has no title of its own, so the title is the file name without its extension.
    EXPECT_EQ(Next.Title, u"other");
    EXPECT_EQ(Next.Publisher, u"House");
    EXPECT_EQ(Next.Rights, u"All rights");
    EXPECT_TRUE(Next.Subject.empty());
}

TEST_F(EbookFormFixture, NoneStoresAnEmptyCoverBookmark) {
    TEbookForm Form(*Doc);
    ASSERT_EQ(Form.CoverCmbBx->itemText(0), "(None)");
    EXPECT_EQ(Form.CoverCmbBx->currentIndex(), 0);
    // The document has no picture and "(None)" is already selected, so applying reports that there
    // was nothing to do and, as checked below, no bookmark appears.
    EXPECT_FALSE(Form.ApplyCoverChoice());   // unchanged: nothing happens
    // The bookmark is looked up through the field index, so the index is brought up to date before
    // the search.
    Doc->RebuildFieldIndex();
    EXPECT_EQ(Doc->FindBookmark("_ebook_cover"), nullptr);
}

// A small PNG as hex digits. The cover test decodes them to bytes for a file, while the preview
// test puts them straight into the \pict group, where RTF takes picture data in hex.
const char* const EfPng =
    "89504e470d0a1a0a0000000d4948445200000004000000040802000000269309290000001049444154789c63f8cfc000470cc47100ae930ff1d"
    "05f239e0000000049454e44ae426082";

// The cover list shows a thumbnail of each picture beside its name.
TEST_F(EbookFormFixture, TheCoverListShowsThumbnailsOfThePictures) {
    // One plain colour makes a single pixel enough to tell the thumbnail from the empty tile.
    QImage Red(8, 8, QImage::Format_RGB32);
    Red.fill(QColor(255, 0, 0));
    QByteArray Png;
    QBuffer Buffer(&Png);
    Buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(Red.save(&Buffer, "PNG"));
    bool Ok = false;
    // The goal sizes are in twips, 1440 to the inch, so the picture of 8 by 8 pixels is shown at
    // about 2.8 by 3.5 inches.
    auto Pictured = test::ReadRtfText(std::string("{\\rtf1\\ansi \\pard Text {\\pict\\pngblip\\picw8\\pich8"
                                                  "\\picwgoal4000\\pichgoal5000 ") + Png.toHex().toStdString() + "}\\par}",
                                      {}, &Ok);
    ASSERT_TRUE(Ok);
    TEbookForm Form(*Pictured);
    Form.show();
    // The three items are "(None)", the one picture and "Load from file...". The picture is
    // preselected without any bookmark having been set.
    ASSERT_EQ(Form.CoverCmbBx->count(), 3);
    EXPECT_EQ(Form.CoverCmbBx->currentIndex(), 1);
    EXPECT_EQ(Form.CoverCmbBx->itemText(1), "Picture 1 (paragraph 1)");
    const QSize Side = Form.CoverCmbBx->iconSize();
    // The icon must be taller than a line of text, or the picture could not be made out in the
    // list.
    EXPECT_GT(Side.height(), Form.fontMetrics().height());
    const QImage None = Form.CoverCmbBx->itemIcon(0).pixmap(Side).toImage();
    const QImage Thumb = Form.CoverCmbBx->itemIcon(1).pixmap(Side).toImage();
    ASSERT_FALSE(Thumb.isNull());
    const QPoint Middle(Thumb.width() / 2, Thumb.height() / 2);
    // The picture fills the middle of its tile; "(None)" shows the list's colour there.
    EXPECT_EQ(QColor(Thumb.pixel(Middle)).red(), 255);
    EXPECT_EQ(QColor(Thumb.pixel(Middle)).green(), 0);
    EXPECT_EQ(None.pixel(Middle), Form.palette().color(QPalette::Base).rgb());
}

TEST_F(EbookFormFixture, CoverLoadedFromAFileBecomesTheFirstParagraphAndUndoesAtOnce) {
    std::string Png;
    // Two hex digits make one byte. The test on I + 1 keeps the loop from taking half a pair at
    // the end of the string.
    for (size_t I = 0; I + 1 < std::strlen(EfPng); I += 2) Png += char(std::stoi(std::string(EfPng + I, 2), nullptr, 16));
    const std::string Picture = Scratch.File("cover picture.png");
    test::WriteFile(Picture, Png);
    const int ParsBefore = Doc->ParCount();
    TEbookForm Form(*Doc);
    // Last is the place of the loading item for now. Once a file is picked, the file's own item
    // takes this index and the loading item moves to Last + 1.
    const int Last = Form.CoverCmbBx->count() - 1;
    ASSERT_EQ(Form.CoverCmbBx->itemText(Last), "Load from file...");
    // Cancelled: the selection stays.
    EbookPictureDialogRunner = [] { return std::string(); };
    // The handler is called with the index the user would have picked. An empty path from the
    // runner stands for a cancelled picture dialog.
    Form.CoverCmbBxChange(Last);
    EXPECT_EQ(Form.CoverCmbBx->currentIndex(), 0);
    EXPECT_EQ(Form.CoverCmbBx->count(), Last + 1);
    // A picture: one file item in front of the last, selected; picking again
    // reuses it. The document is not changed yet.
    EbookPictureDialogRunner = [&] { return Picture; };
    Form.CoverCmbBxChange(Last);
    // The loading item has moved, so its index is taken anew. With no pictures in the document the
    // list grows from 2 items to 3 on the first pick and stays at 3 on the second.
    Form.CoverCmbBxChange(Form.CoverCmbBx->count() - 1);
    EXPECT_EQ(Form.CoverCmbBx->count(), Last + 2);
    EXPECT_EQ(Form.CoverCmbBx->currentIndex(), Last);
    EXPECT_EQ(Form.FileItem(), Last);
    EXPECT_EQ(Doc->ParCount(), ParsBefore);
    Form.TitleEdt->setText("T");
    EXPECT_TRUE(Form.ValidateInput());
    ASSERT_TRUE(Form.ApplyCoverChoice());
    ASSERT_EQ(Doc->ParCount(), ParsBefore + 1);
    EXPECT_EQ(Doc->ParLength(0), 2);   // the picture and its mark
    EXPECT_EQ(GetParFormatField(Doc->Pars[0]->ParFormat, paAlignment), 1);
    // The covers are listed from the document again, which shows that the choice is stored there
    // and not just held by the form.
    const std::vector<TAvailableCover> Covers = ListAvailableCovers(*Doc);
    ASSERT_FALSE(Covers.empty());
    EXPECT_TRUE(Covers[0].Chosen);
    EXPECT_EQ(Covers[0].Par, 0);
    ASSERT_TRUE(Covers[0].Picture);
    EXPECT_TRUE(Covers[0].Picture->Props.FitToPage);
    // The book's cover is that picture, as a JPEG.
    std::string Error;
    ASSERT_TRUE(SaveDocAsEbook(*Doc, Scratch.File("covered.epub"), Form.GetOptions(), &Error)) << Error;
    TUnpackedZip Zip(Scratch.File("covered.epub"), "");
    bool Jpeg = false;
    // The picture was loaded as a PNG, so finding the two bytes that start a JPEG shows that it
    // was converted for the book.
    for (int I = 0; I < Zip.Count(); ++I)
        if (Zip.Names(I) == "Ops/images/cover.jpg") Jpeg = Zip.ReadMember(I).substr(0, 2) == "\xFF\xD8";
    EXPECT_TRUE(Jpeg);
    // One undo takes the cover away again.
    Doc->Undo(false);
    EXPECT_EQ(Doc->ParCount(), ParsBefore);
    // A file that went missing is refused.
    std::filesystem::remove(Picture);
    // The same call succeeded while the file was there, so the path is checked again at each
    // validation and not just when the picture is picked.
    EXPECT_FALSE(Form.ValidateInput());
    EXPECT_EQ(QuestionTexts().back(), "Cannot open file \"" + Picture + "\".");
}

// The preview shows the cover chosen in the dialog at that moment; the document
// keeps the choice it had (the bookmark, the text, the undo history).
TEST_F(EbookFormFixture, PreviewAppliesTheCoverChoiceAndTakesItBack) {
    bool Ok = false;
    Doc = test::ReadRtfText(std::string("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0{\\pict\\pngblip\\picw4\\pich4"
                                        "\\picwgoal4000\\pichgoal5000 ") +
                                EfPng + "}\\par Body text.\\par}",
                            {}, &Ok);
    ASSERT_TRUE(Ok);
    std::vector<std::string> Opened;
    // Takes the place of the desktop: it notes the address and reports success, so no reader is
    // started.
    SetDesktopOpener([&Opened](const std::string& Url) {
        Opened.push_back(Url);
        return true;
    });
    // The opener refers to the local list Opened. A destructor removes it even when an ASSERT
    // leaves the test early, and since this object is declared after the list, it goes before the
    // list does.
    struct TOpenerReset {
        ~TOpenerReset() { SetDesktopOpener(nullptr); }
    } OpenerReset;
    // Answers in words, so that a failed check tells a preview that never opened from a book
    // without a cover. The address is turned back into a local path by QUrl, which also undoes its
    // percent escapes.
    auto CoverOfPreview = [&Opened]() {
        const std::string Prefix = "file://";
        if (Opened.empty() || Opened.back().compare(0, Prefix.size(), Prefix) != 0) return std::string("not opened");
        TUnpackedZip Zip(QUrl(QString::fromStdString(Opened.back())).toLocalFile().toStdString(), "");
        for (int I = 0; I < Zip.Count(); ++I)
            if (Zip.Names(I) == "Ops/images/cover.jpg") return std::string("cover");
        return std::string("no cover");
    };
    TEbookForm Form(*Doc);
    Form.TitleEdt->setText("T");
    ASSERT_EQ(Form.CoverCmbBx->currentIndex(), 1) << "the picture at the start is the cover";
    // The whole document as written and the length of its undo list are kept, to show later that a
    // preview leaves neither changed.
    const std::string Before = test::WriteToMemory(*Doc);
    const size_t Steps = Doc->UndoList.size();
    // "(None)" for the preview only.
    Form.CoverCmbBx->setCurrentIndex(0);
    Form.PreviewBtnClick();
    EXPECT_EQ(CoverOfPreview(), "no cover");
    EXPECT_EQ(test::WriteToMemory(*Doc), Before);
    EXPECT_EQ(Doc->UndoList.size(), Steps);
    Doc->RebuildFieldIndex();
    EXPECT_EQ(Doc->FindBookmark("_ebook_cover"), nullptr);
    // The list stands on item 0, but ChosenItem still names the choice the document holds. That
    // difference is what lets a later save see that there is something to apply.
    EXPECT_EQ(Form.ChosenItem, 1);
    // Back to the picture: the preview has its cover, and saving later still
    // applies the "(None)" choice once.
    Form.CoverCmbBx->setCurrentIndex(1);
    Form.PreviewBtnClick();
    EXPECT_EQ(CoverOfPreview(), "cover");
    Form.CoverCmbBx->setCurrentIndex(0);
    EXPECT_TRUE(Form.ApplyCoverChoice());
    EXPECT_EQ(Doc->UndoList.size(), Steps + 1) << "one step for the whole choice";
    Doc->RebuildFieldIndex();
    // A picture at the start counts as the cover without a bookmark, so choosing no cover has to
    // be recorded, and here the bookmark does appear.
    EXPECT_NE(Doc->FindBookmark("_ebook_cover"), nullptr);
    Doc->Undo(true);
    EXPECT_EQ(test::WriteToMemory(*Doc), Before);
}

TEST_F(EbookFormFixture, FontOptionShowsExceptionsOnlyForEmbedding) {
    for (int Option : {0, 1, 2}) {
        Options.LoadSave.EbookFntSave = Option;
        TEbookForm Form(*Doc);
        // The form is never shown, so isVisible would be false in all three cases. isVisibleTo
        // tells whether the button would appear if the form did.
        EXPECT_EQ(Form.EmbedExBtn->isVisibleTo(&Form), Option == 2) << Option;
    }
}

TEST_F(EbookFormFixture, CancelRestoresTheOptionsTheDialogChanged) {
    // The flag is cleared first, so that the dialog has something to change and Cancel something
    // to put back. The cast keeps the inverted mask within the 16 bits of the flags.
    Options.LoadSave.Flags &= uint16_t(~0x400);
    EbookSaveDialogRunner = [this](const std::string& Suggested) {
        EXPECT_EQ(ExtractFileName(Suggested), "story.epub");
        return Scratch.File("book.epub");
    };
    EbookDialogRunner = [](TStdDlgForm& Form) {
        auto& F = dynamic_cast<TEbookForm&>(Form);
        F.MargChkBx->setChecked(true);
        // Checking the box from code does not count as a click in Qt, so the handler that writes
        // the option is called by hand.
        F.MargChkBxClick();
        EXPECT_TRUE(Options.LoadSave.Flags & 0x400);   // at once
        return int(mrCancel);
    };
    SaveAsEbookCommand(*Doc);
    // The option is back to its value from before the command, and although a file name had been
    // chosen, no book was written.
    EXPECT_FALSE(Options.LoadSave.Flags & 0x400);
    EXPECT_FALSE(std::filesystem::exists(Scratch.File("book.epub")));
}

TEST_F(EbookFormFixture, SaveWritesTheBookAndRemembersItsMetadata) {
    // The hook is emptied first, so finding it set below proves that the installation did it.
    FileCommandServices().SaveAsEbook = nullptr;
    InstallEbookExport();
    ASSERT_TRUE(FileCommandServices().SaveAsEbook);
    EbookSaveDialogRunner = [this](const std::string&) { return Scratch.File("book.epub"); };
    EbookDialogRunner = [](TStdDlgForm& Form) {
        auto& F = dynamic_cast<TEbookForm&>(Form);
        // The fifth edit is the publisher, as the stored metadata shows below. The title is left
        // as it was prefilled.
        F.Edits[4]->setText("Publisher Ltd");
        return int(mrOk);
    };
    FileCommandServices().SaveAsEbook(*Doc);
    EXPECT_TRUE(std::filesystem::exists(Scratch.File("book.epub")));
    TSaveDocAsEbook_Options Stored = PrefillEbookOptions(*Doc, EbookMetaKey(*Doc), "");
    EXPECT_EQ(Stored.Publisher, u"Publisher Ltd");
    EXPECT_EQ(Stored.Title, u"Doc Title");
}

TEST_F(EbookFormFixture, PageMarginsDialogChecksNumbersAndStoresPoints) {
    TEbookPgMargForm Form;
    Form.TopEdt->setText("1.5");
    Form.LeftEdt->setText("abc");
    Form.RightEdt->setText("0");
    Form.BottomEdt->setText("2");
    // Left holds letters, so the click asks a question; the next click, with a negative number,
    // has to ask a second one.
    Form.ButtonClick(Form.Buttons->Buttons[0]);
    EXPECT_EQ(QuestionTexts().back(), "The specified number is invalid.");
    Form.LeftEdt->setText("-1");
    Form.ButtonClick(Form.Buttons->Buttons[0]);
    EXPECT_EQ(QuestionTexts().size(), 2u);
    // A comma is accepted as the decimal sign, but the setting is written with a point: "1,25"
    // becomes "1.25". The unit is stored as its index in the list.
    Form.LeftEdt->setText("1,25");
    Form.UnitCmbBx->setCurrentIndex(4);
    Form.Store();
    EXPECT_EQ(Options.LoadSave.EbookMargL, "1.25");
    EXPECT_EQ(Options.LoadSave.EbookMargT, "1.5");
    EXPECT_EQ(Options.LoadSave.EbookMargUnit, 4);
}

TEST_F(EbookFormFixture, EmbedExceptionsKeepStoredNamesChecked) {
    Options.LoadSave.EbookFntEmbedEx = LinesToBarList("Nowhere Font\r\n");
    // The name is stored before the form is built. No such font is expected on the machine, so the
    // form has to list it from the setting; otherwise Store would drop it.
    TEbookEmbedForm Form;
    bool Found = false;
    for (int I = 0; I < Form.LstBx->count(); ++I)
        if (Form.LstBx->item(I)->text() == "Nowhere Font") {
            Found = true;
            EXPECT_EQ(Form.LstBx->item(I)->checkState(), Qt::Checked);
        }
    EXPECT_TRUE(Found);
    Form.Store();
    // The stored list comes back exactly as it was, so none of the other fonts in the list was
    // checked.
    EXPECT_EQ(BarListToLines(Options.LoadSave.EbookFntEmbedEx), "Nowhere Font\r\n");
}

// The converter: a stub in the program's folder that writes its arguments, one
// a line, to a file beside it.
TEST_F(EbookFormFixture, ConverterGetsTheBookPathAsOneArgument) {
    // Quotes, spaces, a semicolon and a command substitution in one file name. A shell that got
    // this name unquoted would split it and run the touch.
    const std::string Book = Scratch.File("odd \"name\"; $(touch pwned) 'x'.epub");
    EXPECT_EQ(EbookConverterPath(), "");
    EXPECT_FALSE(ConvertEpubToMobi(Book));   // nothing to start, nothing fetched
    const std::string Stub = Scratch.File("kindlegen");
    const std::string Log = Scratch.File("args.txt");
    // The arguments go to a temporary file that is then renamed, so once the log exists under its
    // own name it is complete and the waiting test cannot read half of it.
    test::WriteFile(Stub, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" + Log + ".tmp\"\nmv \"" + Log +
                              ".tmp\" \"" + Log + "\"\n");
    // The stub is run as a program, so it needs the right to execute.
    std::filesystem::permissions(Stub, std::filesystem::perms::owner_all);
    ASSERT_EQ(EbookConverterPath(), Stub);
    ASSERT_TRUE(ConvertEpubToMobi(Book));
    // The converter runs on its own after the call has returned, so the test looks for the log up
    // to 100 times, 50 ms apart, about five seconds in all.
    for (int I = 0; I < 100 && !std::filesystem::exists(Log); ++I) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // One argument gives one line. A name split at its spaces would have left several.
    EXPECT_EQ(test::ReadFile(Log), Book + "\n");
    EXPECT_FALSE(std::filesystem::exists(Scratch.File("pwned")));
    // The touch would have worked in the current folder of whatever process ran it, so both the
    // scratch folder and the test's own folder are looked at.
    EXPECT_FALSE(std::filesystem::exists("pwned"));
}

// A desktop with no e-book reader: its opener starts and ends with an error, and
// Preview in eBook Reader says so instead of doing nothing.
TEST_F(EbookFormFixture, PreviewWithoutAReaderSaysSo) {
    test::TFakeDesktopOpener Desktop(Scratch.Path(), 4);
    TEbookForm Form(*Doc);
    Form.TitleEdt->setText("T");
    // The answer is queued before the click, so that it is ready whenever the message comes up.
    Answer({mrOk});
    Form.PreviewBtnClick();
    // The error is known only after the opener has ended, which is later than the click returns.
    // The wait keeps events running for up to ten seconds until the message is asked.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !Script->Questions.empty(); }, 10000)) << "nothing was said";
    EXPECT_EQ(QuestionTexts(), std::vector<std::string>{"Sorry, but Quenvale cannot detect an EPUB reader in your system, "
                                                        "or there are problems with running it."});
    EXPECT_NE(Desktop.Opened().find(".epub"), std::string::npos) << Desktop.Opened();
}

} // namespace QV_FILE_NS
} // namespace qv
