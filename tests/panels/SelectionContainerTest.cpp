// Saving a selection that is not one plain range of its document: several
// ranges, or text with a picture, go through a copy in a document of its own.
#include "panels/SelectionContainer.h"

#include "document/Doc.h"
#include "document/DocGraphic.h"
#include "document/Shape.h"
#include "files/DocFormats.h"
#include "files/DocOpen.h"
#include "files/SaveSelection.h"
#include "foundation/FontManager.h"
#include "foundation/Options.h"
#include "tests/TestSupport.h"
#include "tests/document/DocDump.h"
#include "tests/document/EditTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace qv {
namespace QV_FILE_NS {

// Adds the closing \par itself, so RtfBody is the text of the last paragraph without its mark.
std::unique_ptr<TDoc> ScDoc(const std::string& RtfBody) {
    auto Doc = test::MakeEditableDoc();
    EXPECT_TRUE(OpenRtfText(*Doc, "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs24 " + RtfBody + "\\par}"));
    Doc->SetSwitch(dsHeadless, false);
    return Doc;
}

bool ScHas(const std::string& Text, const std::string& Part) { return Text.find(Part) != std::string::npos; }

class SelectionContainer : public testing::Test {
protected:
    test::TScratchFolder Folder;
    decltype(SelectionSaveServices().MakeSelectionContainer) SavedService;
    int32_t SavedEditFlags = 0;
    void SetUp() override {
        CreateSharedGraphics();
        // The service in place is noted before InstallSelectionContainer puts in its own, and
        // TearDown gives it back.
        SavedService = SelectionSaveServices().MakeSelectionContainer;
        SavedEditFlags = Options.Edit.Flags;
        InstallSelectionContainer();
    }
    void TearDown() override {
        SelectionSaveServices().MakeSelectionContainer = SavedService;
        Options.Edit.Flags = SavedEditFlags;
    }
};

TEST_F(SelectionContainer, SeveralRangesAreSavedAndTheSourceStaysAsItWas) {
    auto Doc = ScDoc("one two three");
    Options.Edit.Flags |= 0x20;   // smart cut and paste on: the copy still holds the ranges exactly
    // In "one two three" these ranges are "one" (0 to 3) and, below, "three" (8 to 13); "two" and
    // the spaces around it stay outside.
    Doc->Selection->SetSingleRange(0, 0, 0, 3);
    TDocRange Second;
    TDocPos A, B;
    MakePos(0, 8, A);
    MakePos(0, 13, B);
    MakeRange(A, B, Second);
    Doc->Selection->InsertRange(1, Second);
    Doc->SelectionChanged();
    // Cleared so that the check at the end can tell whether saving marked the source as changed.
    Doc->SetModified(false);
    // Taken after the selection is set, just before the save, so any difference later comes from
    // the save.
    const std::string Before = test::DumpWholeDoc(*Doc);

    const std::string Path = Folder.File("two.txt");
    Doc->TextEncoding = teUtf8;
    ASSERT_TRUE(SaveSelectionToFile(*Doc, Path, dfText));
    const std::string Written = test::ReadFile(Path);
    // Each range in a paragraph of its own, nothing added at their edges.
    EXPECT_EQ(Written, "one\r\nthree");

    EXPECT_EQ(test::DumpWholeDoc(*Doc), Before);
    EXPECT_EQ(Doc->Selection->RangeCount(), 2);
    EXPECT_FALSE(Doc->Modified);
    // The option is global. If the copy works with it turned off for a moment, it must be on again
    // afterwards.
    EXPECT_NE(Options.Edit.Flags & 0x20, 0);
}

TEST_F(SelectionContainer, TextWithAPictureIsSavedWithThePicture) {
    auto Doc = ScDoc("Look: {\\pict\\pngblip\\picw4\\pich3\\picwgoal600\\pichgoal450 "
                     "89504e470d0a1a0a0000000d49484452000000040000000308020000003b9639"
                     "910000000f49444154789c6360f8cf8040383900e93d0bf54706b06600000000"
                     "49454e44ae426082"
                     "} here.");
    // Makes sure the picture was read as a shape; otherwise the save would be tested on text
    // alone.
    ASSERT_EQ(Doc->Shapes.size(), 1u);
    // Takes the paragraph without its mark. This is one plain range, and only the picture in it
    // calls for the copy.
    Doc->SelectRange(0, 0, 0, Doc->ParLength(0) - 1, 0);
    const std::string Path = Folder.File("picture.rtf");
    ASSERT_TRUE(SaveSelectionToFile(*Doc, Path, dfRtf));
    const std::string Written = test::ReadFile(Path);
    EXPECT_TRUE(ScHas(Written, "\\pict")) << "the picture was left out";
    EXPECT_TRUE(ScHas(Written, "Look:"));
    EXPECT_TRUE(ScHas(Written, "here."));

    auto Back = test::MakeEditableDoc();
    // Reads the result back, because the \pict keyword alone doesn't show that the picture's data
    // can still be loaded.
    ASSERT_TRUE(OpenRtfText(*Back, Written));
    EXPECT_EQ(Back->Shapes.size(), 1u);
}

} // namespace QV_FILE_NS
} // namespace qv
