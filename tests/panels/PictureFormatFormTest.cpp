// The Picture dialog on pictures of documents read from RTF: wrapping styles
// with their traced polygons, merged values of several pictures, positions that
// keep the picture in place, the locked aspect, the scale limits and the
// information block; and the picture format command applying it as one edit.
#include "panels/PictureFormatForm.h"

#include "commands/FormatObjectCommands.h"
#include "commands/PictureCommandServices.h"
#include "document/DocGraphic.h"
#include "document/Par.h"
#include "document/PasteData.h"
#include "document/Sections.h"
#include "files/DocOpen.h"
#include "files/rtf/RtfWords.h"
#include "foundation/MsgBox.h"
#include "foundation/NumEditControlsW.h"
#include "foundation/Options.h"
#include "foundation/Files.h"
#include "foundation/PNG.h"
#include "foundation/Units.h"
#include "foundation/Utils.h"
#include "tests/TestSupport.h"
#include "tests/commands/CommandTestSupport.h"
#include "tests/document/EditTestSupport.h"
#include "tests/files/WriterTestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QRadioButton>

#include <gtest/gtest.h>


namespace qv {
namespace QV_FILE_NS {

// Each byte becomes two hex digits, so the string gets its full length first and RtfBytesToHex
// writes straight into it; 3 bytes need 6 characters.
std::string PfHex(const std::string& Bytes) {
    std::string Hex(Bytes.size() * 2, '0');
    RtfBytesToHex(reinterpret_cast<const uint8_t*>(Bytes.data()), int32_t(Bytes.size()), Hex.data());
    return Hex;
}

// An 8 x 8 PNG picture drawn W x H twips.
std::string PfPngRtf(int32_t W, int32_t H) {
    TPNGImage Png;
    Png.SetSize(8, 8, 24);
    // The left four columns are black and the right four white, so the picture is not one flat
    // colour.
    for (int32_t Y = 0; Y < 8; ++Y)
        for (int32_t X = 0; X < 8; ++X) Png.SetPixelColor(X, Y, X < 4 ? 0x000000 : 0xFFFFFF);
    TMemory Bytes;
    Png.SaveToStream(Bytes);
    return "{\\pict\\pngblip\\picwgoal" + std::to_string(W) + "\\pichgoal" + std::to_string(H) + " " +
           PfHex(Bytes.AsText()) + "}";
}

std::string PfMetafileRtf() { return "{\\pict\\wmetafile8 " + PfHex(test::ReadFile(test::DataPath("metafile-word.wmf"))) + "}"; }

class PictureFormat : public test::TCommandFixture {
protected:
    std::unique_ptr<TDoc> Doc;
    uint8_t SavedUnit = 0;
    // Options is shared by the whole test program, so the unit is saved here and put back in
    // TearDown. With inches set before a form is made, the tests can compare edit texts such as
    // 1.5".
    void SetUp() override {
        TCommandFixture::SetUp();
        SavedUnit = Options.General.Measurements;
        Options.General.Measurements = 1;   // inches
        InstallFormatObjectCommands();
    }
    // The active document is cleared before Doc is destroyed, so the global pointer never refers
    // to a freed document. The services are reset because a test may have installed a lambda that
    // refers to its own local variables.
    void TearDown() override {
        SetActiveDoc(nullptr);
        Doc.reset();
        PictureCommandServices() = TPictureCommandServices{};
        Options.General.Measurements = SavedUnit;
        TCommandFixture::TearDown();
    }
    // The document is paginated at the end because the position test reads PageRect, which comes
    // from the layout.
    void Open(const std::string& Body) {
        Doc = test::MakeEditableDoc();
        ASSERT_TRUE(OpenRtfText(*Doc, "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs24 " + Body + "}"));
        Doc->SetSwitch(dsHeadless, false);
        SetActiveDoc(Doc.get());
        Doc->PaginateAll();
    }
    // The pointers stay owned by Doc->Shapes, and the list must not outlive the document.
    std::vector<TShape*> AllShapes() {
        std::vector<TShape*> List;
        for (const auto& S : Doc->Shapes) List.push_back(S.get());
        return List;
    }
    // The form edits these copies while the shapes in the document stay as they are until Apply.
    // Props[I] belongs to Shapes[I], so both lists must keep the same order and length.
    static std::vector<TShapeProps> Copies(const std::vector<TShape*>& Shapes) {
        std::vector<TShapeProps> Props(Shapes.size());
        for (size_t I = 0; I < Shapes.size(); ++I) Props[I].Assign(Shapes[I]->Props);
        return Props;
    }
    // Applies the copies as the command does and lays the document out again.
    void Apply(const std::vector<TShape*>& Shapes, const std::vector<TShapeProps>& Props) {
        // The edit receives plain pointers to the list, the mode and the data, so all three are
        // locals that live through the PerformEdit call.
        std::vector<TShape*> List = Shapes;
        TFormatShapesData Data;
        Data.Props = Props;
        uint8_t Mode = 0;
        Doc->PerformEdit(85, {&List, &Mode, &Data});
        Doc->PaginateAll();
    }
};

TEST_F(PictureFormat, TightTracesAPolygonAndSquareDropsBehindText) {
    Open("a" + PfPngRtf(1440, 1440) + "b\\par");
    std::vector<TShape*> Shapes = AllShapes();
    ASSERT_EQ(Shapes.size(), 1u);
    // There is no polygon at the start, so the one found after choosing tight must come from that
    // choice.
    ASSERT_FALSE(Shapes[0]->Props.HasWrapPolygon());
    std::vector<TShapeProps> Props = Copies(Shapes);
    TShpFormatForm F(Shapes, Props);
    EXPECT_EQ(F.windowTitle(), "Picture");
    EXPECT_EQ(F.SelectedWrapPicture(), 0);
    EXPECT_FALSE(F.HorAlignBtn->isEnabled()) << "in line: no position";
    EXPECT_TRUE(F.ZoomPageBox->isEnabled());
    // The number of a wrapping picture in the form differs from the WrapKind stored: picture 2
    // stores 4, picture 1 stores 2, picture 5 stores 3 and picture 0 stores 0.
    F.ChooseWrapStyle(2);   // tight
    EXPECT_EQ(F.SelectedWrapPicture(), 2);
    EXPECT_EQ(Props[0].WrapKind, 4);
    EXPECT_TRUE(Props[0].HasWrapPolygon()) << "traced from the picture";
    EXPECT_EQ(Props[0].GetProp(spBehindDocument), 1);
    // Which of the two buttons is enabled is left open; one is enough to show that a floating
    // picture has a position.
    EXPECT_TRUE(F.HorAlignBtn->isEnabled() || F.HorAbsBtn->isEnabled());
    EXPECT_FALSE(F.ZoomPageBox->isEnabled());
    EXPECT_TRUE(F.LDistEdt->isEnabled());
    EXPECT_FALSE(F.TDistEdt->isEnabled()) << "tight wraps at the sides only";
    F.ChooseWrapStyle(1);   // square
    EXPECT_EQ(Props[0].WrapKind, 2);
    // The property must be gone, not merely 0, so the check uses HasProp rather than GetProp.
    EXPECT_FALSE(Props[0].HasProp(spBehindDocument));
    EXPECT_TRUE(F.TDistEdt->isEnabled());
    F.ChooseWrapStyle(5);   // behind text: type 3 with the flag
    EXPECT_EQ(Props[0].WrapKind, 3);
    EXPECT_EQ(F.SelectedWrapPicture(), 5);
    // Pictures 5 and 6 are told apart by spBehindDocument: 5 carries the flag, and choosing 6
    // removes it again.
    F.ChooseWrapStyle(6);
    EXPECT_EQ(F.SelectedWrapPicture(), 6);
    EXPECT_FALSE(Props[0].HasProp(spBehindDocument));
    F.ChooseWrapStyle(0);
    EXPECT_EQ(Props[0].WrapKind, 0);
    EXPECT_FALSE(F.HorAbsBtn->isEnabled());
}

TEST_F(PictureFormat, TwoPicturesShowTheirCommonValues) {
    Open("a" + PfPngRtf(1440, 1440) + "b" + PfPngRtf(2880, 1440) + "c\\par");
    std::vector<TShape*> Shapes = AllShapes();
    ASSERT_EQ(Shapes.size(), 2u);
    std::vector<TShapeProps> Props = Copies(Shapes);
    // The first one floats with square wrapping, the second tight.
    Props[0].SetFloating(*Shapes[0], true);
    Props[0].WrapKind = 2;
    Props[1].SetFloating(*Shapes[1], true);
    Props[1].WrapKind = 4;
    // A twip is 635 EMU, so 720 twips are 457200 EMU or half an inch, while the first picture
    // keeps the default distance.
    Props[1].SetProp(spDxWrapDistLeft, 720 * 635);
    TShpFormatForm F(Shapes, Props);
    EXPECT_EQ(F.windowTitle(), "Pictures (2)");
    // Styles that differ have no common picture to select, which the form reports as -1.
    EXPECT_EQ(F.SelectedWrapPicture(), -1);
    // With mixed styles the top and bottom distances stay enabled too, although tight wrapping
    // alone would disable them.
    for (QWidget* W : std::initializer_list<QWidget*>{F.LDistEdt, F.RDistEdt, F.TDistEdt, F.BDistEdt, F.BothSidesBtn})
        EXPECT_TRUE(W->isEnabled());
    EXPECT_TRUE(F.LDistEdt->text().isEmpty()) << "the left distances differ";
    // 114305 EMU divided by 914400 per inch is 0.125, shown with two decimals as 0.13.
    EXPECT_EQ(F.RDistEdt->text().toStdString(), "0.13\"") << "both keep the default 114305 EMU";
    // The widths are 1440 and 2880 twips, so the box is empty; both heights are 1440, so that box
    // shows one inch.
    EXPECT_TRUE(F.WidthEdit->text().isEmpty());
    EXPECT_EQ(F.HeightEdit->text().toStdString(), "1\"");
    // A distance typed applies to both.
    F.LDistEdt->setText(QStringLiteral("0.5\""));
    EXPECT_EQ(Props[0].GetProp(spDxWrapDistLeft), 720 * 635);
    EXPECT_EQ(Props[1].GetProp(spDxWrapDistLeft), 720 * 635);
    F.ChooseWrapStyle(1);
    EXPECT_EQ(F.SelectedWrapPicture(), 1);
    EXPECT_EQ(Props[1].WrapKind, 2);
}

TEST_F(PictureFormat, AbsolutePositionKeepsTheCentredPictureInPlace) {
    Open("\\qc a" + PfPngRtf(2880, 1440) + "b\\par second\\par");
    std::vector<TShape*> Shapes = AllShapes();
    std::vector<TShapeProps> Props = Copies(Shapes);
    {
        TShpFormatForm F(Shapes, Props);
        F.ChooseWrapStyle(1);
        EXPECT_TRUE(F.HorAlignBtn->isChecked()) << "a centred paragraph gives a centred picture";
        EXPECT_EQ(F.HorAlignBox->currentText(), "Centered");
    }
    Apply(Shapes, Props);
    TShape& S = *Shapes[0];
    ASSERT_NE(S.Props.WrapKind, 0);
    // The rectangle is copied by value, because S refers to the live shape and its PageRect
    // changes with the next layout.
    const TRect Before = S.PageRect;
    ASSERT_GT(Before.Right, Before.Left);
    Props = Copies(Shapes);
    TShpFormatForm F(Shapes, Props);
    // The click turns the alignment into a distance: spPosH becomes 0 and the place the picture
    // had is written to StoredRect.
    F.HorAbsBtn->click();
    EXPECT_EQ(Props[0].GetProp(spPosH), 0);
    EXPECT_EQ(Props[0].GetProp(spPosRelH), 2);
    EXPECT_TRUE(F.HorAbsEdit->isEnabled());
    EXPECT_FALSE(F.HorAlignBox->isEnabled());
    // Centred in the column: it stands half the remaining width into it.
    Doc->UpdateSectionRanges();
    const int32_t TextWidth = Doc->SectionOfPar(0)->PageParams.TextWidth;
    // The box shows hundredths of an inch, and half of one is 7.2 twips, so a tolerance of 8
    // covers the rounding. The stored rectangle on the next line is exact.
    EXPECT_NEAR(F.HorAbsEdit->GetTwips(), (TextWidth - 2880) / 2, 8);
    EXPECT_EQ(Props[0].StoredRect.Left, (TextWidth - 2880) / 2);
    Apply(Shapes, Props);
    EXPECT_EQ(S.PageRect.Left, Before.Left);
    EXPECT_EQ(S.PageRect.Right, Before.Right);
    EXPECT_EQ(S.PageRect.Top, Before.Top);
    // A value typed moves it.
    Props = Copies(Shapes);
    TShpFormatForm G(Shapes, Props);
    G.HorAbsEdit->setText(QStringLiteral("1\""));
    // One inch is 1440 twips; the right edge must move along, or the picture would change its
    // width of 2880.
    EXPECT_EQ(Props[0].StoredRect.Left, 1440);
    EXPECT_EQ(Props[0].StoredRect.Right - Props[0].StoredRect.Left, 2880);
}

TEST_F(PictureFormat, LockedAspectAndScaleLimits) {
    Open("a" + PfPngRtf(5760, 4320) + "b\\par");   // 4 x 3 inches
    std::vector<TShape*> Shapes = AllShapes();
    std::vector<TShapeProps> Props = Copies(Shapes);
    TShpFormatForm F(Shapes, Props);
    F.ChooseWrapStyle(1);
    // The box follows the flag both ways.
    const bool Was = F.LockAspectBox->isChecked();
    F.LockAspectBox->click();
    EXPECT_NE(F.LockAspectBox->isChecked(), Was);
    EXPECT_EQ(Props[0].GetProp(spLockAspectRatio), Was ? 0 : 1);
    if (Was) F.LockAspectBox->click();
    ASSERT_TRUE(F.LockAspectBox->isChecked());
    EXPECT_EQ(Props[0].GetProp(spLockAspectRatio), 1);
    F.WidthEdit->setText(QStringLiteral("2\""));
    // Two inches of an original four give 50%, and the height follows: 4320 * 2880 / 5760 = 2160
    // twips.
    const TRect R = Props[0].StoredRect;
    EXPECT_EQ(R.Right - R.Left, 2880);
    EXPECT_EQ(R.Bottom - R.Top, 2160) << "1.5 inches";
    EXPECT_EQ(F.HeightEdit->text().toStdString(), "1.5\"");
    EXPECT_EQ(F.ScaleXEdit->text().toStdString(), "50%");

    // In line: the scale box refuses 3 percent and OK stays.
    std::vector<TShapeProps> Inline = Copies(Shapes);
    TShpFormatForm G(Shapes, Inline);
    if (!G.LockAspectBox->isChecked()) G.LockAspectBox->click();
    // The number is accepted without a percent sign.
    G.ScaleXEdit->setText(QStringLiteral("50"));
    EXPECT_EQ(Inline[0].ScaleX, 50);
    EXPECT_EQ(Inline[0].ScaleY, 50) << "the locked aspect carries the other scale";
    G.ScaleXEdit->setText(QStringLiteral("3"));
    EXPECT_EQ(Inline[0].ScaleX, 50) << "an invalid value changes nothing";
    {
        // The script answers the message box with OK and records it, so the test can count exactly
        // one refusal.
        TMessageBoxScript Script({mrOk});
        G.Buttons->Buttons[0]->Click();
        EXPECT_EQ(Script.Questions.size(), 1u);
    }
    // The result stays mrNone, so the dialog does not close on the refused value.
    EXPECT_EQ(G.ModalResult(), mrNone);
}

TEST_F(PictureFormat, InformationBlock) {
    Open("a" + PfPngRtf(1440, 1440) + PfMetafileRtf() + "b\\par");
    std::vector<TShape*> Shapes = AllShapes();
    ASSERT_EQ(Shapes.size(), 2u);
    // The expected size is read from the picture's own file, so the test does not depend on how
    // well the PNG was compressed.
    const int64_t PngBytes = GetFileSizeByName(Shapes[0]->Picture->FileName);
    const std::string One = ShpPictureInfo({Shapes[0]});
    EXPECT_EQ(One, "Graphic format: PNG\r\rGraphic file size: " + FormatGroupedNumber(double(PngBytes)) +
                       " bytes\r\rOriginal size in pixels: 8 x 8");
    const std::string Meta = ShpPictureInfo({Shapes[1]});
    // A find result of 0 means that the text begins with this part.
    EXPECT_EQ(Meta.find("Graphic format: metafile\r\r"), 0u);
    EXPECT_EQ(Meta.find("Original size"), std::string::npos) << "a metafile has no pixel size";
    const std::string Both = ShpPictureInfo(Shapes);
    // Several pictures get a count for each format and one total size; the pixel size is left out
    // even though one of them is a PNG.
    EXPECT_EQ(Both.find("Graphic formats: PNG (1), metafile (1)\r\rTotal graphic file size: "), 0u);
    EXPECT_EQ(Both.find("Original size"), std::string::npos);
}

TEST_F(PictureFormat, CommandAppliesOneUndoableEdit) {
    Open("a" + PfPngRtf(1440, 1440) + "b\\par");
    EXPECT_FALSE(CommandManager().IsEnabled(15000));
    // The letter a is at offset 0 and the picture at offset 1, so the range 1 to 2 holds just the
    // picture.
    Doc->SelectRange(0, 1, 0, 2, 0);
    EXPECT_FALSE(CommandManager().IsEnabled(15000)) << "without the dialog";
    int Runs = 0;
    // This function takes the place of the modal dialog: it makes a form on the copies, picks a
    // style on the first run only and returns true as OK would. The second run therefore returns
    // OK with untouched copies.
    PictureCommandServices().RunPictureFormatDialog = [&Runs](const std::vector<TShape*>& Shapes,
                                                              std::vector<TShapeProps>& Props) {
        ++Runs;
        TShpFormatForm F(Shapes, Props);
        if (Runs == 1) F.ChooseWrapStyle(4);   // top and bottom
        return true;
    };
    ASSERT_TRUE(CommandManager().IsEnabled(15000));
    const std::string Before = test::WriteToMemory(*Doc);
    const size_t Steps = Doc->UndoList.size();
    CommandManager().ExecuteCommand(15000);
    ASSERT_EQ(Doc->UndoList.size(), Steps + 1);
    // Wrapping picture 4 is stored as WrapKind 1.
    EXPECT_EQ(Doc->Shapes[0]->Props.WrapKind, 1);
    Doc->Undo(true);
    EXPECT_EQ(Doc->Shapes[0]->Props.WrapKind, 0);
    EXPECT_EQ(test::WriteToMemory(*Doc), Before);
    // OK without a change makes no edit.
    Doc->SelectRange(0, 1, 0, 2, 0);
    // The count is taken after the undo, so the check does not rely on what Undo leaves in the
    // list.
    const size_t Undone = Doc->UndoList.size();
    CommandManager().ExecuteCommand(15000);
    EXPECT_EQ(Runs, 2);
    EXPECT_EQ(Doc->UndoList.size(), Undone);
    EXPECT_EQ(test::WriteToMemory(*Doc), Before);
}

} // namespace QV_FILE_NS
} // namespace qv
