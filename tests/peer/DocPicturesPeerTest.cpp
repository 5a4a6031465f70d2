// DOC files with pictures that we write, read by outside programs: antiword
// reads the text without an error, and LibreOffice keeps the inline, floating
// and header pictures at their sizes.
#include "document/Doc.h"
#include "document/DocGraphic.h"
#include "document/Fields.h"
#include "document/Par.h"
#include "document/Sections.h"
#include "document/Shape.h"
#include "files/DocWriter.h"
#include "formats/WinWordWriter.h"
#include "foundation/PNG.h"
#include "layout/LineLayout.h"
#include "platform/Dib.h"
#include "platform/Jpeg.h"
#include "tests/RunProgram.h"
#include "tests/TestSupport.h"
#include "tests/document/DocumentTestSupport.h"
#include "tests/peer/DocPeerSupport.h"

#include <gtest/gtest.h>

#include <regex>

namespace qv {
namespace QV_FILE_NS {

using test::TStreamBuilder;

// Builds a document with inline, floating and header pictures and a horizontal rule, saves it as
// DOC and checks what two outside programs read from it. DppPicture makes the shapes, DppAppend
// adds finished paragraphs, and DppDoc joins them for both tests. Shapes and fields have to exist
// before the paragraph that names them, since the text holds only their Ref(). Antiword is asked
// for the text alone, while LibreOffice's flat ODF is searched for text, frame sizes and image
// data.
TShape* DppPicture(TDoc& Doc, bool Jpeg, int32_t Width, int32_t Height) {
    std::string Bytes;
    if (Jpeg) {
        TDib Dib;
        Dib.SetSize(32, 32, 24);
        // The cast keeps the low byte, so the values wrap: index 19 gives 247 and index 20 gives
        // 4. The bitmap thus has varied content instead of one flat colour.
        for (size_t I = 0; I < Dib.Bits.size(); ++I) Dib.Bits[I] = uint8_t(I * 13);
        Bytes = EncodeJpeg(Dib, 90);
    } else {
        TPNGImage Image;
        Image.SetSize(48, 24, 24);
        TMemory M;
        Image.SaveToStream(M);
        Bytes = M.AsText();
    }
    TShape* Shape = Doc.AddShape();
    Shape->Picture->StoreData("", Bytes.data(), int32_t(Bytes.size()));
    Shape->Picture->Kind = Jpeg ? pkJpeg : pkPng;
    // Goal sizes are in twips, 1440 to the inch: 2160 by 1440 is the 1.5 x 1 inch that the
    // LibreOffice test looks for. They are independent of the pixel size set above.
    Shape->Props.GoalWidth = Width;
    Shape->Props.GoalHeight = Height;
    return Shape;
}

// Adds a paragraph at the end of the given story and fills it from the builder, which must already
// hold its closing Mark().
TPar& DppAppend(TDoc& Doc, int32_t Story, const TStreamBuilder& B) {
    TPar* P = Doc.AddPar(Story);
    P->SetContent(B.Data(), B.Size());
    return *P;
}

// An inline PNG of 1 x 0.5 inch, an inline JPEG of 1.5 x 1 inch, a floating PNG
// of 2 x 1 inch with square wrap, a horizontal rule and a header with a
// 0.5 x 0.25 inch PNG.
std::unique_ptr<TDoc> DppDoc() {
    EnsureLayoutGraphics();
    auto Doc = std::make_unique<TDoc>(true);
    TShape* Png = DppPicture(*Doc, false, 1440, 720);
    TShape* Jpeg = DppPicture(*Doc, true, 2160, 1440);
    TStreamBuilder A;
    A.AppendFormats().Run("Inline pictures ").Item(icShape, Png->Ref()).Run(" and ").Item(icShape, Jpeg->Ref()).Mark();
    // The new document already has a first paragraph, so this text fills it; the later ones are
    // appended and follow in call order.
    Doc->Pars[0]->SetContent(A.Data(), A.Size());

    TShape* Floating = DppPicture(*Doc, false, 2880, 1440);
    Floating->Props.WrapKind = 2;
    Floating->Props.StoredRect = TRect{0, 0, 2880, 1440};
    TField* Anchor = Doc->AddField(fkAnchored);
    // Field and shape point at each other: the field leads to the picture, and the picture back to
    // its place in the text.
    Anchor->FieldObject = Floating;
    Floating->AnchorField = Anchor;
    TStreamBuilder B;
    // The text holds only the anchor field's start and end, with no icShape item, which is what
    // sets this picture apart from the inline ones.
    B.AppendFormats().Run("Floating picture here").Item(icFieldStart, Anchor->Ref()).Item(icFieldEnd, Anchor->Ref())
        .Run(" with text around it.").Mark();
    DppAppend(*Doc, stMain, B);

    TShape* Rule = Doc->AddShape();
    Rule->Props.GoalWidth = 4000;
    Rule->Props.SetProp(spPctHR, 1000);
    SetHorizontalLineProps(Rule->Props);
    Rule->MakeFillColorPicture();
    TStreamBuilder C;
    C.AppendFormats().Item(icShape, Rule->Ref()).Mark();
    DppAppend(*Doc, stMain, C);
    TStreamBuilder D;
    D.AppendFormats().Run("After the rule").Mark();
    DppAppend(*Doc, stMain, D);

    TShape* Logo = DppPicture(*Doc, false, 720, 360);
    // The header's content lies between the start and end of this field, and the section refers to
    // the field, not to the paragraph.
    TField* Header = Doc->AddField(fkStory);
    TStreamBuilder H;
    H.AppendFormats().Item(icFieldStart, Header->Ref()).Run("Running head ").Item(icShape, Logo->Ref())
        .Item(icFieldEnd, Header->Ref()).Mark();
    DppAppend(*Doc, stHeadersFooters, H);
    Doc->Sections[0]->HeaderFooters[hfHeader] = Header;
    // Done last, when every field and paragraph is in place, so that the index and the section
    // ranges cover all of them.
    Doc->RebuildFieldIndex();
    Doc->UpdateSectionRanges();
    return Doc;
}

TEST(DocPicturesPeer, AntiwordReadsTheText) {
    if (!test::ProgramInstalled("antiword")) GTEST_SKIP() << "antiword is not installed";
    test::TScratchFolder Scratch;
    auto Doc = DppDoc();
    const std::string File = test::SaveAsDocFile(*Doc, Scratch.File("pictures.doc"));
    ASSERT_FALSE(File.empty());
    std::string Output;
    ASSERT_EQ(test::RunProgram({"antiword", "-m", "UTF-8.txt", "-w", "0", File}, &Output), 0) << Output;
    // The header's "Running head" is not among the expected texts here; only the LibreOffice test
    // looks for it.
    for (const char* Text : {"Inline pictures", "Floating picture here", "with text around it.", "After the rule"})
        EXPECT_NE(Output.find(Text), std::string::npos) << Text << "\n" << Output;
}

TEST(DocPicturesPeer, LibreOfficeKeepsThePicturesAndTheirSizes) {
    if (!test::ProgramInstalled("soffice")) GTEST_SKIP() << "LibreOffice is not installed";
    test::TScratchFolder Scratch;
    auto Doc = DppDoc();
    const std::string File = test::SaveAsDocFile(*Doc, Scratch.File("pictures.doc"));
    ASSERT_FALSE(File.empty());
    std::string Output;
    // A profile inside the scratch folder keeps the run apart from the user's own LibreOffice
    // settings and from an instance that is already open.
    const int Code = test::RunProgram({"soffice", "-env:UserInstallation=file://" + Scratch.File("profile"), "--headless",
                                       "--convert-to", "fodt", "--outdir", Scratch.File("out"), File},
                                      &Output);
    ASSERT_EQ(Code, 0) << Output;
    const std::string F = test::ReadFile(Scratch.File("out/pictures.fodt"));
    ASSERT_FALSE(F.empty()) << Output;
    for (const char* Text : {"Inline pictures", "Floating picture here", "After the rule", "Running head"})
        EXPECT_NE(F.find(Text), std::string::npos) << Text;
    // Every picture with its data, at its size.
    const std::regex Frame("<draw:frame [^>]*svg:width=\"([0-9.]+)in\" svg:height=\"([0-9.]+)in\"");
    // The pattern needs width directly followed by height, both in inches. A frame written in
    // another way is not collected and shows up below as a missing size.
    std::vector<std::pair<double, double>> Sizes;
    for (auto It = std::sregex_iterator(F.begin(), F.end(), Frame); It != std::sregex_iterator(); ++It)
        Sizes.push_back({std::stod((*It)[1]), std::stod((*It)[2])});
    // Allows a difference of under 0.01 inch on each side, so a width of 1.496 still counts as
    // 1.5, but the JPEG's own 0.33 does not.
    auto Has = [&](double W, double H) {
        for (const auto& [X, Y] : Sizes)
            if (std::abs(X - W) < 0.01 && std::abs(Y - H) < 0.01) return true;
        return false;
    };
    // Each at the size we set, not that of its pixels (the PNGs' make 0.5 x 0.25,
    // the JPEG's 0.33 x 0.33 inch).
    EXPECT_TRUE(Has(1, 0.5)) << "inline PNG";
    EXPECT_TRUE(Has(1.5, 1)) << "inline JPEG";
    EXPECT_TRUE(Has(2, 1)) << "floating PNG";
    // Three pictures in the body and one in the header. The header picture is covered only by this
    // count, as its goal of 0.5 x 0.25 inch equals its pixel size and would prove nothing. Further
    // frames do no harm.
    EXPECT_GE(Sizes.size(), 4u);
    // Counted apart from the frames, since a frame could keep its size and still have lost its
    // image.
    size_t Images = 0;
    for (size_t At = F.find("<office:binary-data>"); At != std::string::npos; At = F.find("<office:binary-data>", At + 1))
        ++Images;
    EXPECT_GE(Images, 4u);
}

} // namespace QV_FILE_NS
} // namespace qv
