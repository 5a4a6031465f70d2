// The editing commands that reach files: Insert file puts the chosen documents
// into the text as one undo step, Save selection writes the selection as a
// document of its own and Save picture the selected pictures; their dialogs are
// scripted.
#include "commands/EditCommands.h"
#include "commands/EditUnits.h"
#include "commands/FileCommands.h"

#include "document/DocGraphic.h"
#include "document/Shape.h"
#include "files/DocFormats.h"
#include "files/SaveCommands.h"
#include "files/SaveSelection.h"
#include "foundation/Files.h"
#include "foundation/FontManager.h"
#include "foundation/Options.h"
#include "foundation/PNG.h"
#include "tests/TestSupport.h"
#include "tests/commands/CommandTestSupport.h"
#include "tests/document/EditTestSupport.h"
#include "tests/files/FilesTestSupport.h"
#include "tests/files/WriterTestSupport.h"

#include <gtest/gtest.h>

namespace qv::test {
namespace QV_FILE_NS {

// The blank at the end closes the \f0 control word, so the body that follows is read as text. The
// outer group is left open: whoever appends a body must also add the closing brace.
const char* const FileCmdRtfHead = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 ";

// Returns the bytes of a 3 by 2 PNG built in memory. The two pixels with X equal to Y, (0,0) and
// (1,1), differ from the white rest, so the picture is not uniform.
std::string FileCmdPng() {
    TPNGImage Png;
    Png.SetSize(3, 2, 24);
    for (int32_t Y = 0; Y < 2; ++Y)
        for (int32_t X = 0; X < 3; ++X) Png.SetPixelColor(X, Y, X == Y ? 0x0000FF : 0xFFFFFF);
    TMemory Bytes;
    Png.SaveToStream(Bytes);
    return Bytes.AsText();
}

// Runs the file-reaching editing commands with dialogs replaced by lambdas. SetUp copies the
// shared options and services and then empties the dialogs, so a command is unavailable until its
// test scripts one; Open supplies the document, and the lambdas record what they were asked.
// TearDown puts the copies back, which also drops lambdas that hold this fixture or a test's
// locals.
class EditFileCommands : public TCommandFixture {
protected:
    std::unique_ptr<TDoc> Doc;
    TScratchFolder Folder;
    TOptions SavedOptions;
    TFileCommandServices SavedFileServices;
    TSaveServices SavedSaveServices;
    TSelectionSaveServices SavedSelectionServices;
    std::vector<TOpenDocRequest> OpenAsked;

    void SetUp() override {
        TCommandFixture::SetUp();
        CreateSharedGraphics();
        SavedOptions = Options;
        SavedFileServices = FileCommandServices();
        SavedSaveServices = SaveServices();
        SavedSelectionServices = SelectionSaveServices();
        // Emptied after the copies above are taken. The tests rely on this when they first check
        // that a command without its dialog is refused.
        FileCommandServices() = TFileCommandServices{};
        SaveServices().RunSaveDialog = nullptr;
        SelectionSaveServices().RunPictureDialog = nullptr;
        PictureNaming() = TPictureNaming{};
        InstallEditCommands();
    }
    void TearDown() override {
        // The active document is let go before it is destroyed, so the shared pointer does not
        // outlive it.
        SetActiveDoc(nullptr);
        Doc.reset();
        Options = SavedOptions;
        FileCommandServices() = SavedFileServices;
        SaveServices() = SavedSaveServices;
        SelectionSaveServices() = SavedSelectionServices;
        SetClipboardChangedHandler(nullptr);
        TCommandFixture::TearDown();
    }
    void Open(const std::string& Body) {
        // The assignment below destroys the previous document, so it must not be the active one at
        // that moment.
        SetActiveDoc(nullptr);
        Doc = ReadRtfText(std::string(FileCmdRtfHead) + Body + "\\par}");
        ASSERT_TRUE(Doc);
        // The tests count undo steps and run Undo, so the document that was read is taken out of
        // headless mode.
        Doc->SetSwitch(dsHeadless, false);
        SetActiveDoc(Doc.get());
    }
    // The Open dialog answers with these files (none: Cancel).
    void ScriptOpenDialog(std::vector<std::string> Files, int32_t FilterIndex = 9) {
        // The files and the filter are captured by value because the dialog is asked after this
        // method has returned; the fixture is captured for OpenAsked, which records the request
        // even when the answer is Cancel.
        FileCommandServices().RunOpenDialog = [this, Files, FilterIndex](TOpenDocRequest& R) {
            OpenAsked.push_back(R);
            if (Files.empty()) return false;
            R.Files = Files;
            R.FilterIndex = FilterIndex;
            return true;
        };
    }
    // The text of a document's first paragraph without its mark.
    static std::string Body(const TDoc& D) {
        std::string Text = ParText(D, 0);
        // ParText writes the end mark as the three characters "<2>"; "beta<2>" becomes "beta", and
        // a text without the mark is returned as it is.
        if (Text.size() >= 3 && Text.compare(Text.size() - 3, 3, "<2>") == 0) Text.resize(Text.size() - 3);
        return Text;
    }
    bool Enabled(int32_t Id) { return CommandManager().IsEnabled(Id); }
    uint8_t Reason() { return CommandManager().Reason(); }
    void Run(int32_t Id) { CommandManager().ExecuteCommand(Id); }
};

TEST_F(EditFileCommands, InsertFileBringsTextAndFormatsAsOneUndoStep) {
    Open("Hello world");
    EXPECT_FALSE(Enabled(3620)) << "no open dialog: not available";
    EXPECT_EQ(Reason(), drNotAvailableYet);

    const std::string Part = Folder.File("part.rtf");
    // The last brace closes the group the head opened. The blank before it belongs to the text and
    // separates "lean" from "world" after the insertion.
    WriteFile(Part, std::string(FileCmdRtfHead) + "{\\b bold} {\\i lean} }");
    ScriptOpenDialog({Part}, 1);
    MakePos(0, 6, Doc->Caret);
    // Two pictures of the state are kept, the RTF that would be written and the dump of the
    // document, and Undo has to restore both.
    const std::string Rtf = WriteToMemory(*Doc), Dump = DumpDoc(*Doc);
    const int32_t Steps = Doc->UndoIndex;
    ASSERT_TRUE(Enabled(3620)) << int(Reason());
    // Any value but -1 would do here: it lets the check below see that the command resets the
    // encoding.
    Options.LoadSave.TxtEncoding = 5;
    Run(3620);
    ASSERT_EQ(OpenAsked.size(), 1u);
    EXPECT_EQ(OpenAsked[0].Title, "Insert File");
    EXPECT_EQ(Options.LoadSave.TxtEncoding, -1) << "the encoding question comes again for the inserted files";
    EXPECT_EQ(Body(*Doc), "Hello bold lean world");
    // "Hello " fills offsets 0 to 5, so "bold" starts at 6 and "lean" at 11; 7 and 12 lie inside
    // them and 2 in the old text.
    EXPECT_TRUE(CharFormatOf(*Doc, 0, 7)[csBold] != 0);
    EXPECT_FALSE(CharFormatOf(*Doc, 0, 2)[csBold] != 0);
    EXPECT_TRUE(CharFormatOf(*Doc, 0, 12)[csItalic] != 0);
    EXPECT_EQ(Doc->UndoIndex, Steps + 1);
    Run(3840);
    EXPECT_EQ(WriteToMemory(*Doc), Rtf);
    EXPECT_EQ(DumpDoc(*Doc), Dump);

    // Cancel leaves the document untouched.
    ScriptOpenDialog({});
    Run(3620);
    EXPECT_EQ(DumpDoc(*Doc), Dump);
}

TEST_F(EditFileCommands, InsertFileTakesEveryFileOrOnlyTheFirstOverSeveralRanges) {
    const std::string First = Folder.File("one.txt"), Second = Folder.File("two.txt");
    WriteFile(First, "ONE");
    WriteFile(Second, "TWO");
    Open("ab cd");
    ScriptOpenDialog({First, Second});
    MakePos(0, 2, Doc->Caret);
    const std::string Rtf = WriteToMemory(*Doc);
    Run(3620);
    const std::string Both = Body(*Doc);
    ASSERT_NE(Both.find("ONE"), std::string::npos) << Both;
    EXPECT_LT(Both.find("ONE"), Both.find("TWO")) << "every file in the dialog's order: " << Both;
    Run(3840);
    EXPECT_EQ(WriteToMemory(*Doc), Rtf) << "one Undo takes back every inserted file";

    // Two selected ranges: only the first file goes in.
    Doc->SelectRange(0, 0, 0, 1, 0);
    // The list must have two entries before the second can be filled. In "ab cd" the ranges are
    // "a" (0 to 1) and "c" (3 to 4).
    Doc->Selection->SetRangeCount(2);
    RangeFromOffsets(0, 3, 0, 4, *Doc->Selection->GetRange(1));
    Run(3620);
    const std::string Text = Body(*Doc);
    EXPECT_NE(Text.find("ONE"), std::string::npos) << Text;
    EXPECT_EQ(Text.find("TWO"), std::string::npos) << Text;
}

TEST_F(EditFileCommands, SaveSelectionWritesADocumentThatReadsBack) {
    Open("Alpha {\\b beta} gamma");
    // Nothing is selected either, yet the missing dialog is the reason given: it outranks the
    // empty selection, which shows as 7 once the dialog exists.
    EXPECT_FALSE(Enabled(3680));
    EXPECT_EQ(Reason(), drNotAvailableYet);
    std::vector<TSaveDialogRequest> Offered;
    const std::string Target = Folder.File("sel.rtf");
    SaveServices().RunSaveDialog = [&](TSaveDialogRequest& R) {
        Offered.push_back(R);
        R.FileName = Target;
        R.Format = dfRtf;
        return true;
    };
    EXPECT_FALSE(Enabled(3680)) << "nothing selected";
    EXPECT_EQ(Reason(), 7);
    // Offsets 6 to 10 of "Alpha beta gamma" are the bold word, so the file read back must hold
    // both its text and its format.
    Doc->SelectRange(0, 6, 0, 10, 0);
    const std::string Dump = DumpDoc(*Doc);
    ASSERT_TRUE(Enabled(3680)) << int(Reason());
    Run(3680);
    ASSERT_EQ(Offered.size(), 1u);
    EXPECT_EQ(Offered[0].Title, "Save Selection As");
    auto Back = OpenFileAs(dfRtf, Target);
    ASSERT_TRUE(Back);
    EXPECT_EQ(Body(*Back), "beta");
    EXPECT_TRUE(CharFormatOf(*Back, 0, 1)[csBold] != 0);
    EXPECT_EQ(DumpDoc(*Doc), Dump) << "the document itself is not changed";
    // Saving a selection is not Save As: the document keeps its own file name.
    EXPECT_NE(Doc->DocFileName, Target);
}

TEST_F(EditFileCommands, SavePictureWritesTheSelectedPicture) {
    Open("Look here");
    std::vector<TPictureDialogRequest> Offered;
    const std::string Target = Folder.File("shot.png");
    SelectionSaveServices().RunPictureDialog = [&](TPictureDialogRequest& R) {
        Offered.push_back(R);
        R.FileName = Target;
        R.Type = pftPng;
        return true;
    };
    EXPECT_FALSE(Enabled(3700)) << "no picture selected";
    EXPECT_EQ(Reason(), 0);

    TShape* Shape = Doc->AddShape();
    const std::string Png = FileCmdPng();
    // The encoded bytes are stored as they are and the kind is set by hand, so the shape holds
    // exactly what the last check compares with.
    Shape->Picture->StoreData({}, Png.data(), int32_t(Png.size()));
    Shape->Picture->Kind = pkPng;
    Shape->Props.GoalWidth = 45;
    Shape->Props.GoalHeight = 30;
    TStreamBuilder B;
    B.AppendFormats().Run("Look ").Item(icShape, Shape->Ref()).Run(" here").Mark();
    // SetContent replaces the whole paragraph, which is why the builder also adds the end mark.
    Doc->Pars[0]->SetContent(B.Data(), B.Size());
    // The selection holds text on both sides of the shape, so the command has to find the picture
    // in a mixed selection.
    Doc->SelectRange(0, 0, 0, 7, 0);
    ASSERT_TRUE(Enabled(3700)) << int(Reason());
    Run(3700);
    ASSERT_EQ(Offered.size(), 1u);
    EXPECT_EQ(Offered[0].Title, "Save Picture As");
    // Equal bytes mean that the stored PNG is written out unchanged, not encoded again.
    EXPECT_EQ(ReadFile(Target), Png);
}

} // namespace QV_FILE_NS
} // namespace qv::test
