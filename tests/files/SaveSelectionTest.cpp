// Saving part of a document: a selection to its own file, pictures under
// running names and in every picture file type, and clips inside the clip library.
#include "document/DocGraphic.h"
#include "document/Shape.h"
#include "files/SaveCommands.h"
#include "files/SaveSelection.h"
#include "foundation/FontManager.h"
#include "foundation/Files.h"
#include "foundation/MsgBox.h"
#include "foundation/Options.h"
#include "foundation/PNG.h"
#include "tests/TestSupport.h"
#include "tests/files/WriterTestSupport.h"

#include <gtest/gtest.h>

namespace qv {
namespace QV_FILE_NS {

using test::TStreamBuilder;

// Runs the save commands against a scratch folder and checks the files that land there, by their
// full bytes where these are known and by their signatures elsewhere. The dialogs are hooks in
// global service tables: a script object puts its lambda in on construction and clears it in its
// destructor, so a test keeps the script alive across the calls it is to answer. Picture naming
// and the options are shared by the whole process, which is why the fixture resets the first and
// tests put back options such as the clip folder.
bool SelectionFileStartsWith(const std::string& Text, const std::string& Head) { return Text.compare(0, Head.size(), Head) == 0; }

// Encodes the same pixels anew on each call; tests compare saved files with a second call's
// result, which holds as long as the encoder gives equal bytes for equal pixels. The pixels (0,0),
// (1,1) and (2,2) differ in colour from the rest.
std::string SelectionTestPng() {
    TPNGImage Png;
    Png.SetSize(4, 3, 24);
    for (int32_t Y = 0; Y < 3; ++Y)
        for (int32_t X = 0; X < 4; ++X) Png.SetPixelColor(X, Y, X == Y ? 0xFF0000 : 0x00FF00);
    TMemory Bytes;
    Png.SaveToStream(Bytes);
    return Bytes.AsText();
}

// A paragraph "Look: <picture> here." with the picture selected.
TShape& AddSelectedPicture(TDoc& Doc) {
    TShape* Shape = Doc.AddShape();
    const std::string Png = SelectionTestPng();
    Shape->Picture->StoreData({}, Png.data(), int32_t(Png.size()));
    Shape->Picture->Kind = pkPng;
    // 15 units for each pixel both ways (4 x 15 = 60, 3 x 15 = 45), so the picture keeps its
    // proportions.
    Shape->Props.GoalWidth = 60;
    Shape->Props.GoalHeight = 45;
    TStreamBuilder B;
    B.AppendFormats().Run("Look: ").Item(icShape, Shape->Ref()).Run(" here.").Mark();
    Doc.Pars[0]->SetContent(B.Data(), B.Size());
    // "Look: " fills offsets 0 to 5, so the picture stands at offset 6 and the range 6 to 7 holds
    // it alone. The earlier content of the first paragraph is gone by now.
    Doc.SelectRange(0, 6, 0, 7, 0);
    return *Shape;
}

// Answers the picture dialog from a list, the first call with the first path and so on; a call
// beyond the end of the list counts as cancelled. The lambda keeps a pointer to this object, so a
// script must stay where it was built.
struct TPictureDialogScript {
    std::vector<std::string> Answers;   // chosen paths; an empty one cancels
    std::vector<TPictureDialogRequest> Offered;
    int32_t Type = pftPng;
    TPictureDialogScript(std::vector<std::string> A, int32_t T = pftPng) : Answers(std::move(A)), Type(T) {
        SelectionSaveServices().RunPictureDialog = [this](TPictureDialogRequest& R) {
            // Recorded before the answer is filled in, so Offered holds the name and title the
            // command proposed, also for a cancelled dialog.
            Offered.push_back(R);
            if (Offered.size() > Answers.size() || Answers[Offered.size() - 1].empty()) return false;
            R.FileName = Answers[Offered.size() - 1];
            R.Type = Type;
            return true;
        };
    }
    // Clears the hook instead of putting back an earlier one: a second script built in the same
    // scope takes over for good.
    ~TPictureDialogScript() { SelectionSaveServices().RunPictureDialog = nullptr; }
};

// The same for the save dialog, with a path and a format per answer. An empty path does not cancel
// here; running out of answers does.
struct TSaveDialogAnswers {
    std::vector<std::pair<std::string, int32_t>> Answers;
    std::vector<TSaveDialogRequest> Offered;
    explicit TSaveDialogAnswers(std::vector<std::pair<std::string, int32_t>> A) : Answers(std::move(A)) {
        SaveServices().RunSaveDialog = [this](TSaveDialogRequest& R) {
            Offered.push_back(R);
            if (Offered.size() > Answers.size()) return false;
            R.FileName = Answers[Offered.size() - 1].first;
            R.Format = Answers[Offered.size() - 1].second;
            return true;
        };
    }
    ~TSaveDialogAnswers() { SaveServices().RunSaveDialog = nullptr; }
};

class SaveSelection : public testing::Test {
protected:
    void SetUp() override {
        CreateSharedGraphics();
        // Running names carry over from one SavePicture call to the next, so without the reset an
        // earlier test's last name would decide what this one gets.
        PictureNaming() = TPictureNaming{};
    }
};

TEST_F(SaveSelection, SelectionIsWrittenAsItsOwnDocument) {
    test::TScratchFolder Folder;
    auto Doc = test::TextDoc("Alpha beta gamma");
    Doc->SelectRange(0, 6, 0, 10, 0);
    const std::string Text = Folder.File("part.txt");
    ASSERT_TRUE(SaveSelectionToFile(*Doc, Text, dfText));
    // In the document's own text encoding (UTF-8 with its mark by default).
    EXPECT_EQ(test::ReadFile(Text), "\xEF\xBB\xBF" "beta");
    const std::string Rtf = Folder.File("part.rtf");
    ASSERT_TRUE(SaveSelectionToFile(*Doc, Rtf, dfRtf));
    const std::string Written = test::ReadFile(Rtf);
    EXPECT_TRUE(SelectionFileStartsWith(Written, "{\\rtf"));
    EXPECT_NE(Written.find("beta"), std::string::npos);
    EXPECT_EQ(Written.find("Alpha"), std::string::npos);
    // The document itself keeps its name and state.
    EXPECT_TRUE(Doc->DocFileName.empty() || Doc->DocFileName != Rtf);
    EXPECT_FALSE(Doc->FileState.SavingSelection);

    // Two separate ranges need the clip container; without one nothing is written.
    Doc->Selection->SetRangeCount(2);
    *Doc->Selection->GetRange(1) = *Doc->Selection->GetRange(0);
    // The second range began as a copy of the first (6 to 10, "beta"); with offsets 0 to 5 it now
    // covers "Alpha".
    Doc->Selection->GetRange(1)->Start.Offset = 0;
    Doc->Selection->GetRange(1)->End.Offset = 5;
    EXPECT_FALSE(SaveSelectionToFile(*Doc, Folder.File("two.rtf"), dfRtf));
    EXPECT_FALSE(FileExists(Folder.File("two.rtf")));
    // With one, its document is written without its final paragraph mark.
    SelectionSaveServices().MakeSelectionContainer = [](TDoc&) { return test::TextDoc("beta Alpha"); };
    // Set on the source document, not on the container's. The expected bytes below have no mark in
    // front, so they show that the source's encoding is the one used.
    Doc->TextEncoding = teUtf8;
    EXPECT_TRUE(SaveSelectionToFile(*Doc, Folder.File("two.txt"), dfText));
    SelectionSaveServices().MakeSelectionContainer = nullptr;
    EXPECT_EQ(test::ReadFile(Folder.File("two.txt")), "beta Alpha");

    // The encoding chosen in the conversion question is for this file only.
    const int32_t SavedOption = Options.LoadSave.TxtEncoding;
    Options.LoadSave.TxtEncoding = -1;
    // Stands in for the user's choice by changing the document itself, so the save has to put both
    // values back; the last two checks of the test look for that.
    SaveServices().RunConversionDialog = [](TDoc& D, const WideString&) {
        D.TextEncoding = teUtf16LE;
        D.LineBreakStyle = lbLf;
        return true;
    };
    Doc->SelectRange(0, 6, 0, 10, 0);
    EXPECT_TRUE(SaveSelectionToFile(*Doc, Folder.File("wide.txt"), dfText));
    SaveServices().RunConversionDialog = nullptr;
    Options.LoadSave.TxtEncoding = SavedOption;
    // The length is given because the text holds zero bytes, at the first of which a plain literal
    // would end: 2 bytes of mark and 4 characters of 2 bytes make 10.
    EXPECT_EQ(test::ReadFile(Folder.File("wide.txt")), std::string("\xFF\xFE" "b\0e\0t\0a\0", 10));
    EXPECT_EQ(Doc->TextEncoding, teUtf8);
    EXPECT_EQ(Doc->LineBreakStyle, lbCrLf);
}

TEST_F(SaveSelection, PicturesAreWrittenInEveryFileType) {
    test::TScratchFolder Folder;
    auto Doc = test::TextDoc("x");
    TShape& Shape = AddSelectedPicture(*Doc);
    // At is where the signature stands in the file; in an EMF it comes 40 bytes into the header,
    // in the other types at the start.
    const struct {
        int32_t Type;
        std::string Head;
        size_t At;
    } Cases[] = {
        {pftBmp, "BM", 0}, {pftEmf, " EMF", 40}, {pftWmf, "\xD7\xCD\xC6\x9A", 0},
        {pftJpg, "\xFF\xD8", 0}, {pftGif, "GIF8", 0}, {pftPng, "\x89PNG", 0},
    };
    for (const auto& Case : Cases) {
        const std::string Path = Folder.File("p." + PictureFileExtension(Case.Type));
        ASSERT_TRUE(SavePictureFile(*Shape.Picture, Path, Case.Type)) << Case.Type;
        const std::string Bytes = test::ReadFile(Path);
        // Checked first, since substr throws when its start lies past the end of a short file.
        ASSERT_GT(Bytes.size(), Case.At + Case.Head.size()) << Case.Type;
        EXPECT_EQ(Bytes.substr(Case.At, Case.Head.size()), Case.Head) << Case.Type;
    }
    // A PNG picture saved as PNG is its stored file.
    EXPECT_EQ(test::ReadFile(Folder.File("p.png")), SelectionTestPng());
    // The BMP holds the picture's pixels: 4 x 3, reduced to a palette.
    const std::string Bmp = test::ReadFile(Folder.File("p.bmp"));
    // A BMP has a 14-byte file header, then the info header with the width at 4, the height at 8
    // and the bit count at 14, hence offsets 18, 22 and 28. The low byte is enough for values this
    // small.
    EXPECT_EQ(uint8_t(Bmp[18]), 4);
    EXPECT_EQ(uint8_t(Bmp[22]), 3);
    EXPECT_LE(uint8_t(Bmp[28]), 8);
}

TEST_F(SaveSelection, PictureNamesCountOnFromTheChosenName) {
    test::TScratchFolder Folder;
    auto Doc = test::TextDoc("x");
    TShape& Shape = AddSelectedPicture(*Doc);
    TPictureDialogScript Dialog({Folder.File("Photo07.png")});
    ASSERT_TRUE(SavePicture(*Doc, Shape, true, 3));
    EXPECT_TRUE(FileExists(Folder.File("Photo07.png")));
    test::WriteFile(Folder.File("Photo08.png"), "taken");
    // The script has no second answer, so a dialog here would count as cancelled and the call
    // would fail. Success means the name came from counting on: 08 is taken, so 09 is used, then
    // 10.
    ASSERT_TRUE(SavePicture(*Doc, Shape, false, 3));
    ASSERT_TRUE(SavePicture(*Doc, Shape, false, 3));
    EXPECT_EQ(test::ReadFile(Folder.File("Photo08.png")), "taken");
    EXPECT_EQ(test::ReadFile(Folder.File("Photo09.png")), SelectionTestPng());
    EXPECT_TRUE(FileExists(Folder.File("Photo10.png")));

    // A name without digits for several pictures starts its own numbering at 1;
    // the next dialog offers it.
    TPictureDialogScript Again({Folder.File("Trip.png"), std::string()});
    ASSERT_TRUE(SavePicture(*Doc, Shape, true, 2));
    EXPECT_TRUE(FileExists(Folder.File("Trip.png")));
    EXPECT_FALSE(SavePicture(*Doc, Shape, true, 2));
    ASSERT_EQ(Again.Offered.size(), 2u);
    // "Trip" without digits counts as number 1, so the next name offered is 2, written with two
    // digits.
    EXPECT_EQ(ExtractFileName(Again.Offered[1].FileName), "Trip02.png");
    EXPECT_EQ(Again.Offered[1].Title, "Save Picture As");
}

TEST_F(SaveSelection, ClipNamesAndFreeNames) {
    auto Doc = test::TextDoc("First one. Second sentence here. Third: a/b.");
    // From inside a sentence past its end: up to that sentence's end.
    Doc->SelectRange(0, 18, 0, 40, 0);
    // The selection starts at "sentence" (18) and runs into "Third: " (40), but the name stops
    // before the full stop at 31.
    EXPECT_EQ(ClipNameFromSelection(*Doc), "sentence here");
    // Characters a file name cannot hold become spaces; trailing punctuation goes.
    Doc->SelectRange(0, 33, 0, 44, 0);
    // The colon becomes a space beside the one already there, which gives the two spaces after
    // "Third"; the slash becomes the single space between a and b.
    EXPECT_EQ(ClipNameFromSelection(*Doc), "Third  a b");

    test::TScratchFolder Folder;
    test::WriteFile(Folder.File("Clip 1.rtf"), "x");
    test::WriteFile(Folder.File("Clip 2.rtf"), "x");
    // Numbers are tried in place of %d until no such file exists: 1 and 2 are taken, so 3.
    EXPECT_EQ(NextFreeName(Folder.File("Clip %d.rtf")), Folder.File("Clip 3.rtf"));
}

TEST_F(SaveSelection, ClipsOutsideTheClipLibraryAreRefused) {
    test::TScratchFolder Folder;
    const std::string SavedFolder = Options.ClipLib.ClipLibFolder;
    Options.ClipLib.ClipLibFolder = Folder.File("Clips");
    Options.ClipLib.AddTextClip_RecentFolder.clear();
    auto Doc = test::TextDoc("Keep this phrase. More.");
    Doc->SelectRange(0, 0, 0, 17, 0);
    {
        // The first answer lies outside the clip folder and must bring one message and the dialog
        // again; the second lies inside and ends the command.
        TSaveDialogAnswers Dialog({{Folder.File("outside.rtf"), dfRtf}, {Folder.File("Clips/inside.rtf"), dfRtf}});
        TMessageBoxScript Script({mrOk});
        AddToClipLibrary(*Doc);
        ASSERT_EQ(Dialog.Offered.size(), 2u);
        EXPECT_EQ(Dialog.Offered[0].Title, "Add To Clip Library");
        // The 17 selected characters are "Keep this phrase." and the name drops the full stop.
        EXPECT_EQ(ExtractFileName(Dialog.Offered[0].FileName), "Keep this phrase.rtf");
        ASSERT_EQ(Script.Questions.size(), 1u);
        EXPECT_EQ(Script.Questions[0].Text, "Clips must be saved to the \"" + Options.ClipLib.ClipLibFolder +
                                                "\" folder, or any of its subfolders.");
    }
    EXPECT_FALSE(FileExists(Folder.File("outside.rtf")));
    EXPECT_TRUE(FileExists(Folder.File("Clips/inside.rtf")));
    EXPECT_TRUE(FolderExists(Folder.File("Clips/Images")));
    EXPECT_TRUE(FolderExists(Folder.File("Clips/Tables")));
    EXPECT_EQ(Options.ClipLib.RecentClip, Folder.File("Clips/inside.rtf"));

    // A selected picture becomes a picture clip, offered in "Images".
    AddSelectedPicture(*Doc);
    {
        TPictureDialogScript Pictures({Folder.File("Clips/Images/Clip 1.png")});
        AddToClipLibrary(*Doc);
        ASSERT_EQ(Pictures.Offered.size(), 1u);
        EXPECT_EQ(Pictures.Offered[0].FileName, Folder.File("Clips/Images/Clip 1.png"));
    }
    EXPECT_EQ(test::ReadFile(Folder.File("Clips/Images/Clip 1.png")), SelectionTestPng());
    Options.ClipLib.ClipLibFolder = SavedFolder;
}

} // namespace
} // namespace qv
