// Pictures in saved DOC files: inline pictures with their PICF and BLIP in the
// "Data" stream, floating pictures with their anchors and the drawing group,
// horizontal rules and picture bullets, read back through the DOC reader.
#include "document/Doc.h"
#include "document/DocGraphic.h"
#include "document/Fields.h"
#include "document/Lists.h"
#include "document/Par.h"
#include "document/Sections.h"
#include "document/Shape.h"
#include "files/DocOpen.h"
#include "files/DocWriter.h"
#include "formats/OfficeArt.h"
#include "formats/WinWordWriter.h"
#include "foundation/Constants.h"
#include "foundation/FontManager.h"
#include "foundation/Locale.h"
#include "foundation/MsgBox.h"
#include "foundation/PNG.h"
#include "platform/CompoundFile.h"
#include "platform/Dib.h"
#include "platform/Jpeg.h"
#include "tests/TestSupport.h"
#include "tests/document/DocDump.h"
#include "tests/files/FilesTestSupport.h"
#include "tests/files/WriterTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace qv {
namespace QV_FILE_NS {

// Builds small documents with pictures, writes them as DOC files in memory and checks the result
// twice: as raw bytes in the streams of the compound file, and as a document after reading it
// back. WpStreams splits a file into its streams, WpRecords lists the OfficeArt records in a
// range, and WpProps unpacks the property table of one of them. RoundTrip then shows that a
// document once read back is written the same from there on. Numbers in the files are
// little-endian; WpGet32 and WpGet16 check no bounds, so an offset must lie inside the string.
uint32_t WpGet32(const std::string& S, size_t At) {
    return uint32_t(uint8_t(S[At])) | (uint32_t(uint8_t(S[At + 1])) << 8) | (uint32_t(uint8_t(S[At + 2])) << 16) |
           (uint32_t(uint8_t(S[At + 3])) << 24);
}
// The cast to uint8_t keeps bytes from 0x80 up from being extended with their sign. Bytes 02 04
// give 0x0402, which is 1026.
uint16_t WpGet16(const std::string& S, size_t At) { return uint16_t(uint8_t(S[At]) | (uint8_t(S[At + 1]) << 8)); }

// FIB pairs read here.
constexpr int WpDggInfo = 50, WpPlcSpaMom = 40, WpPlcSpaHdr = 41;

// The streams of one DOC file. The FIB at the start of "WordDocument" holds pairs of offset and
// length from byte 154 on, 8 bytes a pair: pair 50 has its offset at 554 and its length at 558.
// The offsets read by Block point into the table stream.
struct TWpStreams {
    std::string Word, Table, Data;
    uint32_t Fc(int Pair) const { return WpGet32(Word, 154 + 8 * size_t(Pair)); }
    uint32_t Lcb(int Pair) const { return WpGet32(Word, 158 + 8 * size_t(Pair)); }
    // A length of 0 gives an empty string, which is how an absent structure shows.
    std::string Block(int Pair) const { return Table.substr(Fc(Pair), Lcb(Pair)); }
    uint32_t CcpText() const { return WpGet32(Word, 76); }
};

// Expects the table stream under the name "1Table". "Data" is optional, and a file without it
// leaves the member empty.
TWpStreams WpStreams(const std::string& File) {
    TCompoundFile C(File);
    TWpStreams S{C.ReadStream("WordDocument"), C.ReadStream("1Table"), {}};
    if (C.HasStream("Data")) S.Data = C.ReadStream("Data");
    return S;
}

// The OfficeArt records of a buffer range, with their nesting flattened in order.
struct TWpRecord {
    // Data is the offset of the record's body in the string that was walked, and Length counts the
    // body without its 8-byte header.
    uint16_t Instance, Type;
    size_t Data, Length;
};
// A container is listed before its children, and these before its next sibling. The recursion gets
// the container's own end as its limit, so children cannot run on into what follows it.
void WpWalk(const std::string& S, size_t From, size_t To, std::vector<TWpRecord>& Out) {
    art::TRecord R;
    for (size_t At = From; art::ReadRecord(S, At, To, R); At = size_t(R.Data + R.Length)) {
        Out.push_back({R.Instance, R.Type, size_t(R.Data), size_t(R.Length)});
        if (R.IsContainer()) WpWalk(S, size_t(R.Data), size_t(R.Data + R.Length), Out);
    }
}
// The records of a whole block; a byte between top-level records (the drawing
// labels of the drawing group) is passed over.
std::vector<TWpRecord> WpRecords(const std::string& S, size_t From, size_t To) {
    std::vector<TWpRecord> Out;
    for (size_t At = From; At < To;) {
        art::TRecord R;
        // Moves on one byte at a time until a record can be read again, so a stray label byte does
        // not end the list.
        if (!art::ReadRecord(S, At, To, R)) {
            ++At;
            continue;
        }
        WpWalk(S, At, size_t(R.Data + R.Length), Out);
        At = size_t(R.Data + R.Length);
    }
    return Out;
}
// The simple properties of an FOPT record.
std::map<uint16_t, uint32_t> WpProps(const std::string& S, const TWpRecord& R) {
    // Instance is the number of properties, each 6 bytes long: a 16-bit id, then a 32-bit value.
    // Flag bits stay in the id, so a property that refers to a BLIP or has complex data is looked
    // up as 0x4104 or 0x8383. Complex data lies behind the entries and is not read here.
    std::map<uint16_t, uint32_t> Out;
    for (uint16_t I = 0; I < R.Instance; ++I) Out[WpGet16(S, R.Data + 6 * I)] = WpGet32(S, R.Data + 6 * I + 2);
    return Out;
}

// A PNG or JPEG file of the given pixel size with a pattern of colours.
std::string WpPng(int32_t Width, int32_t Height) {
    // The multipliers make neighbouring pixels differ: (1,0) gets 7919 and (0,1) gets 104729. The
    // mask keeps the value to 24 bits.
    TPNGImage Png;
    Png.SetSize(Width, Height, 24);
    for (int32_t Y = 0; Y < Height; ++Y)
        for (int32_t X = 0; X < Width; ++X) Png.SetPixelColor(X, Y, uint32_t(X * 7919 + Y * 104729) & 0xFFFFFF);
    TMemory Bytes;
    Png.SaveToStream(Bytes);
    return Bytes.AsText();
}
// The loss in encoding does not matter: tests compare the stored file byte for byte and never go
// back to these pixels.
std::string WpJpeg(int32_t Width, int32_t Height) {
    TDib Dib;
    Dib.SetSize(Width, Height, 24);
    for (size_t I = 0; I < Dib.Bits.size(); ++I) Dib.Bits[I] = uint8_t(I * 37);
    return EncodeJpeg(Dib, 90);
}

// Width and Height are the goal size in twips and need not match the pixels of the file. The shape
// is not in the text until the caller puts an item with its reference into a paragraph.
TShape* WpPicture(TDoc& Doc, const std::string& Bytes, uint8_t Kind, int32_t Width, int32_t Height) {
    TShape* Shape = Doc.AddShape();
    Shape->Picture->StoreData("", Bytes.data(), int32_t(Bytes.size()));
    Shape->Picture->Kind = Kind;
    Shape->Props.GoalWidth = Width;
    Shape->Props.GoalHeight = Height;
    return Shape;
}

// A floating picture anchored by a field of its own; its marks go into a stream.
TField* WpFloat(TDoc& Doc, TShape* Shape, int32_t Wrap, const TRect& Rect) {
    // Field and shape point at each other, and both links are needed to get from the text to the
    // picture and back. The caller must put a start and an end item of the returned field into the
    // text.
    Shape->Props.WrapKind = Wrap;
    Shape->Props.StoredRect = Rect;
    TField* Anchor = Doc.AddField(fkAnchored);
    Anchor->FieldObject = Shape;
    Shape->AnchorField = Anchor;
    return Anchor;
}

std::unique_ptr<TDoc> WpNewDoc() { return std::make_unique<TDoc>(true); }

std::string WpWrite(TDoc& Doc) { return test::WriteToMemory(Doc, 0, nullptr, dfDoc); }

// Failures are recorded as expectations and do not stop the test, so the caller goes on with
// whatever was read.
std::unique_ptr<TDoc> WpRead(const std::string& Bytes) {
    bool Ok = false;
    TOpenFlags Flags;
    Flags.NoPrompts = true;
    auto Doc = test::ReadBytesAs(dfDoc, Bytes, Flags, &Ok);
    EXPECT_TRUE(Ok);
    EXPECT_EQ(test::FirstBrokenParagraph(*Doc), "");
    return Doc;
}

// The shapes of a document that stand in its text, inline ones by their items
// and floating ones by their anchor fields, in text order.
std::vector<TShape*> WpShapesInText(TDoc& Doc) {
    std::vector<TShape*> Out;
    for (auto& P : Doc.Pars) {
        // A byte other than 0 is text and is stepped over alone. A 0 starts an item of
        // ContentItemSize bytes with its kind in the second byte, and is skipped whole so that its
        // value is not taken for text.
        const uint8_t* D = P->Content.Data;
        for (int32_t I = 0; I + ContentItemSize <= P->Content.Size;) {
            if (D[I] != 0) {
                ++I;
                continue;
            }
            const int32_t V = ItemValueAt(D + I);
            if (D[I + 1] == icShape) Out.push_back(RefTarget<TShape>(V));
            // Counted at the start item alone; the end item refers to the same field and would add
            // the shape twice.
            if (D[I + 1] == icFieldStart)
                if (TField* F = FieldOfRef(V); F && F->Kind == fkAnchored) Out.push_back(F->FieldObject);
            I += ContentItemSize;
        }
    }
    return Out;
}

class WordBinaryPictures : public testing::Test {
protected:
    void SetUp() override {
        CreateSharedGraphics();
        // The code page is global, so the old one is kept for TearDown. A fixed one makes the
        // results independent of the machine's locale.
        FOldCodePage = DefaultCodePage;
        DefaultCodePage = 1252;
    }
    void TearDown() override {
        DefaultCodePage = FOldCodePage;
    }

    // Written, read back, written again and again: the second and third files are
    // the same bytes and their documents dump alike.
    std::unique_ptr<TDoc> RoundTrip(TDoc& Doc) {
        // The first file is not compared, because writing may normalise what the document held,
        // such as a size above the limit. From the document read back onwards nothing may change
        // any more.
        auto Back = WpRead(WpWrite(Doc));
        const std::string Second = WpWrite(*Back);
        auto Again = WpRead(Second);
        const std::string Third = WpWrite(*Again);
        EXPECT_TRUE(Second == Third) << "writing the document read back gives other bytes";
        EXPECT_EQ(test::DumpWholeDoc(*Back), test::DumpWholeDoc(*Again));
        return Back;
    }

private:
    int32_t FOldCodePage = 0;
};

TEST_F(WordBinaryPictures, InlinePictureRecordsAndSizes) {
    // The size given to the shape, and what the file must hold for it: GoalX and GoalY in twips,
    // Mx and My as scale in thousandths.
    struct TCase {
        int32_t Width, Height;
        uint8_t Kind;
        uint16_t GoalX, GoalY, Mx, My;
    };
    // 31680 twips are 22 inches. 40000 is brought down to that by 0.792, the height follows (20000
    // x 0.792 = 15840), and the scale makes up for it: 1000 / 0.792 = 1263, rounded.
    const TCase Cases[] = {
        {1000, 500, pkPng, 1000, 500, 1000, 1000},
        {40000, 20000, pkPng, 31680, 15840, 1263, 1263},   // shrunk by 0.792, scaled up to match
        {600, 900, pkJpeg, 600, 900, 1000, 1000},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Width);
        // The pixel sizes have the proportions of the goal sizes: 20 x 10 for 1000 x 500, 8 x 12
        // for 600 x 900.
        const std::string File = C.Kind == pkPng ? WpPng(20, 10) : WpJpeg(8, 12);
        test::TStreamBuilder B;
        auto Doc = WpNewDoc();
        TShape* Shape = WpPicture(*Doc, File, C.Kind, C.Width, C.Height);
        Shape->Props.SetProp(spLockAspectRatio, 1);
        B.AppendFormats().Run("a").Item(icShape, Shape->Ref()).Run("b").Mark();
        Doc->Pars[0]->SetContent(B.Data(), B.Size());
        const TWpStreams S = WpStreams(WpWrite(*Doc));
        EXPECT_TRUE(WpGet16(S.Word, 10) & 0x0008);   // fHasPic
        ASSERT_GE(S.Data.size(), 68u);
        // The only picture record starts the "Data" stream and fills it.
        EXPECT_EQ(WpGet32(S.Data, 0), S.Data.size());
        // The PICF header is 68 bytes long and gives its own length here; the shape's records
        // start right behind it. The 100 in the next field is the mapping mode for an OfficeArt
        // shape.
        EXPECT_EQ(WpGet16(S.Data, 4), 68);
        EXPECT_EQ(WpGet16(S.Data, 6), 100);
        EXPECT_EQ(WpGet16(S.Data, 28), C.GoalX);
        EXPECT_EQ(WpGet16(S.Data, 30), C.GoalY);
        EXPECT_EQ(WpGet16(S.Data, 32), C.Mx);
        EXPECT_EQ(WpGet16(S.Data, 34), C.My);
        const auto Records = WpRecords(S.Data, 68, S.Data.size());
        std::vector<uint16_t> Types;
        for (const auto& R : Records) Types.push_back(R.Type);
        const uint16_t Blip = C.Kind == pkPng ? art::rtBlipPng : art::rtBlipJpeg;
        // The BLIP is not in this list: the FBSE is no container, so the walk does not go into it,
        // and the BLIP is read by its offset further down.
        EXPECT_EQ(Types, (std::vector<uint16_t>{art::rtSpContainer, art::rtFsp, art::rtFopt, 0xF010, art::rtFbse}));
        EXPECT_EQ(Records[1].Instance, art::ShapePictureFrame);
        const auto Props = WpProps(S.Data, Records[2]);
        EXPECT_EQ(Props.at(0x007F), 0x00E10080u);   // aspect ratio locked
        // 0x4104 is the picture property 0x0104 with the bit for a BLIP reference. The reference
        // counts from 1, so 1 is the first BLIP.
        EXPECT_EQ(Props.at(0x4104), 1u);
        // The BLIP follows the FBSE inside it, and its length covers UID, tag and file.
        const TWpRecord& Fbse = Records[4];
        // 36 bytes of fixed fields, 8 of BLIP header, 16 of UID and 1 of tag make 61 in front of
        // the file. The size field in the FBSE counts from the BLIP header on, hence 25, and the
        // BLIP's own length leaves the header out, hence 17.
        EXPECT_EQ(Fbse.Length, File.size() + 61);
        EXPECT_EQ(WpGet32(S.Data, Fbse.Data + 20), File.size() + 25);
        art::TRecord Pic;
        ASSERT_TRUE(art::ReadRecord(S.Data, Fbse.Data + 36, S.Data.size(), Pic));
        EXPECT_EQ(Pic.Type, Blip);
        EXPECT_EQ(Pic.Length, File.size() + 17);
        // Taken up to the end of the stream, so it also shows that nothing follows the picture
        // file.
        EXPECT_EQ(S.Data.substr(size_t(Pic.Data + 17)), File);

        auto Back = WpRead(WpWrite(*Doc));
        const auto Shapes = WpShapesInText(*Back);
        ASSERT_EQ(Shapes.size(), 1u);
        EXPECT_EQ(Shapes[0]->Picture->Kind, C.Kind);
        EXPECT_EQ(Shapes[0]->Picture->ReadData(), File);
        EXPECT_EQ(Shapes[0]->Props.GoalWidth, C.GoalX);
        // Thousandths become whole percent, rounded: (1263 + 5) / 10 = 126. The goal size stays at
        // the limit, so the enlarged size lives on in the scale.
        EXPECT_EQ(Shapes[0]->Props.ScaleX, (C.Mx + 5) / 10);
        EXPECT_EQ(Shapes[0]->Props.GetProp(spLockAspectRatio), 1);
        EXPECT_EQ(test::MainText(*Back), "a<10>b<2>");
    }
}

TEST_F(WordBinaryPictures, ScaledAndFittedPicturesKeepTheirScale) {
    test::TStreamBuilder B;
    auto Doc = WpNewDoc();
    TShape* Half = WpPicture(*Doc, WpPng(4, 4), pkPng, 1440, 1440);
    Half->Props.ScaleX = 50;
    Half->Props.ScaleY = 200;
    TShape* Fitted = WpPicture(*Doc, WpPng(4, 4), pkPng, 20000, 10000);
    // The scale fitted to the page is kept apart from ScaleX and ScaleY, which are not set for
    // this shape.
    Fitted->Props.FitToPage = 1;
    Fitted->Props.FitToPageScale = 40;
    B.AppendFormats().Item(icShape, Half->Ref()).Item(icShape, Fitted->Ref()).Mark();
    Doc->Pars[0]->SetContent(B.Data(), B.Size());
    const TWpStreams S = WpStreams(WpWrite(*Doc));
    // The first record's length is also the offset of the second, as the records follow each other
    // without a gap.
    const size_t Second = WpGet32(S.Data, 0);
    EXPECT_EQ(S.Data[44], 0);
    EXPECT_EQ(S.Data[Second + 44], 1);   // the fit-to-page mark
    // The 40 percent of FitToPageScale stand in the ordinary scale field, as thousandths. That is
    // why they come back in ScaleX below, together with the mark.
    EXPECT_EQ(WpGet16(S.Data, Second + 32), 400);
    auto Back = RoundTrip(*Doc);
    const auto Shapes = WpShapesInText(*Back);
    ASSERT_EQ(Shapes.size(), 2u);
    EXPECT_EQ(Shapes[0]->Props.ScaleX, 50);
    EXPECT_EQ(Shapes[0]->Props.ScaleY, 200);
    EXPECT_EQ(Shapes[0]->Props.FitToPage, 0);
    EXPECT_EQ(Shapes[1]->Props.FitToPage, 1);
    EXPECT_EQ(Shapes[1]->Props.ScaleX, 40);
}

TEST_F(WordBinaryPictures, HorizontalRuleIsARectangleWithoutBlip) {
    test::TStreamBuilder B;
    auto Doc = WpNewDoc();
    TShape* Rule = Doc->AddShape();
    Rule->Props.GoalWidth = 2000;
    // Counted in tenths of a percent, so 500 is half of the available width.
    Rule->Props.SetProp(spPctHR, 500);
    Rule->Props.SetProp(spAlignHR, 1);
    Rule->Props.SetProp(spDxHeightHR, 45);
    Rule->Props.SetProp(spFillColor, 0x00FF00);
    SetHorizontalLineProps(Rule->Props);
    Rule->MakeFillColorPicture();
    B.AppendFormats().Run("above").Mark();
    Doc->Pars[0]->SetContent(B.Data(), B.Size());
    test::TStreamBuilder R;
    R.AppendFormats().Item(icShape, Rule->Ref()).Mark();
    test::AddStreamPar(*Doc, stMain, R);

    const TWpStreams S = WpStreams(WpWrite(*Doc));
    EXPECT_EQ(WpGet16(S.Data, 28), 2000);
    EXPECT_EQ(WpGet16(S.Data, 30), 45);
    const auto Records = WpRecords(S.Data, 68, S.Data.size());
    std::vector<uint16_t> Types;
    for (const auto& Rec : Records) Types.push_back(Rec.Type);
    // Against an ordinary picture there is a second property table for the rule's settings, and no
    // FBSE at the end.
    EXPECT_EQ(Types, (std::vector<uint16_t>{art::rtSpContainer, art::rtFsp, art::rtFopt, art::rtTertiaryFopt, 0xF010}));
    EXPECT_EQ(Records[1].Instance, 1);   // a rectangle
    EXPECT_EQ(WpProps(S.Data, Records[2]).at(0x0181), 0x00FF00u);
    const auto Tertiary = WpProps(S.Data, Records[3]);
    // Boolean properties share one value: the upper half tells which bits count and the lower half
    // gives their state. 0x3800 in both halves switches the same three bits on.
    EXPECT_EQ(Tertiary.at(0x03BF), 0x38003800u);
    EXPECT_EQ(Tertiary.at(0x0393), 500u);
    EXPECT_EQ(WpGet32(S.Data, Records[4].Data), 0x80000000u);

    auto Back = RoundTrip(*Doc);
    const auto Shapes = WpShapesInText(*Back);
    ASSERT_EQ(Shapes.size(), 1u);
    EXPECT_TRUE(Shapes[0]->IsHorizontalRule());
    EXPECT_EQ(Shapes[0]->Props.GetProp(spPctHR), 500);
    EXPECT_EQ(Shapes[0]->Props.GetProp(spAlignHR), 1);
    EXPECT_EQ(Shapes[0]->Props.GetProp(spFillColor), 0x00FF00);
}

TEST_F(WordBinaryPictures, OneFloatingPictureDrawingGroup) {
    test::TStreamBuilder B;
    auto Doc = WpNewDoc();
    const std::string File = WpPng(6, 3);
    TShape* Shape = WpPicture(*Doc, File, pkPng, 1800, 900);
    TField* Anchor = WpFloat(*Doc, Shape, 2, TRect{100, 200, 1900, 1100});
    Shape->Props.WrapSide = 1;
    B.AppendFormats().Run("ab").Item(icFieldStart, Anchor->Ref()).Item(icFieldEnd, Anchor->Ref()).Run("cd").Mark();
    Doc->Pars[0]->SetContent(B.Data(), B.Size());

    const TWpStreams S = WpStreams(WpWrite(*Doc));
    // Without a floating picture in a header, the header's anchor table has length 0.
    EXPECT_EQ(S.Lcb(WpPlcSpaHdr), 0u);
    const std::string Spa = S.Block(WpPlcSpaMom);
    // A table of n anchors has n + 1 character positions of 4 bytes and then n entries of 26. For
    // one anchor that is 8 + 26, with the entry starting at byte 8.
    ASSERT_EQ(Spa.size(), 8u + 26u);
    EXPECT_EQ(WpGet32(Spa, 0), 2u);              // the anchor's CP
    EXPECT_EQ(WpGet32(Spa, 4), S.CcpText());     // the end of the text
    // The entry begins with the shape id, then left, top, right and bottom, 4 bytes each, which
    // puts the bottom at 24 and the flags at 28.
    EXPECT_EQ(WpGet32(Spa, 8), 1026u);
    EXPECT_EQ(WpGet32(Spa, 12), 100u);
    EXPECT_EQ(WpGet32(Spa, 24), 1100u);
    // From the low end, after one bit left at 0: two bits each for what the horizontal and
    // vertical positions refer to, four bits for the wrap kind (2), then the wrap side (1).
    EXPECT_EQ(WpGet16(Spa, 28), (2u << 1) | (2u << 3) | (2u << 5) | (1u << 9));

    const std::string Dgg = S.Block(WpDggInfo);
    const auto Records = WpRecords(Dgg, 0, Dgg.size());
    ASSERT_GE(Records.size(), 3u);
    EXPECT_EQ(Records[0].Type, art::rtDggContainer);
    const TWpRecord& Fdgg = Records[1];
    ASSERT_EQ(Fdgg.Type, 0xF006);
    // 16 bytes of counters and 8 for each cluster of shape ids; one drawing this small needs one
    // cluster.
    ASSERT_EQ(Fdgg.Length, 24u);
    // The count of clusters is stored one too high, so 2 means a single cluster.
    EXPECT_EQ(WpGet32(Dgg, Fdgg.Data + 4), 2u);    // cidcl
    EXPECT_EQ(WpGet32(Dgg, Fdgg.Data + 8), 2u);    // cspSaved
    EXPECT_EQ(WpGet32(Dgg, Fdgg.Data + 12), 1u);   // cdgSaved
    EXPECT_EQ(WpGet32(Dgg, Fdgg.Data + 16), 1u);
    // Ids used in the cluster: 1024, 1025 and 1026. The field before it names the drawing that
    // owns the cluster.
    EXPECT_EQ(WpGet32(Dgg, Fdgg.Data + 20), 3u);
    int Fbses = 0, Drawings = 0;
    std::vector<uint32_t> Spids;
    for (const auto& R : Records) {
        if (R.Type == art::rtFbse) {
            // Unlike an inline picture, whose BLIP sits inside its FBSE, a floating one has its
            // BLIP in another stream, and the entry just says where.
            ++Fbses;
            // The BLIP lies in "WordDocument" at the entry's delay offset.
            const uint32_t Delay = WpGet32(Dgg, R.Data + 28);
            art::TRecord Pic;
            ASSERT_TRUE(art::ReadRecord(S.Word, Delay, S.Word.size(), Pic));
            EXPECT_EQ(Pic.Type, art::rtBlipPng);
            EXPECT_EQ(S.Word.substr(size_t(Pic.Data + 17), File.size()), File);
        }
        if (R.Type == 0xF008) {
            ++Drawings;
            EXPECT_EQ(R.Instance, 1);   // dgid
        }
        if (R.Type == art::rtFsp) Spids.push_back(WpGet32(Dgg, R.Data));
    }
    EXPECT_EQ(Fbses, 1);
    EXPECT_EQ(Drawings, 1);
    // In file order: the group that holds the shapes, the picture, and last the background, which
    // took its id before the picture did.
    EXPECT_EQ(Spids, (std::vector<uint32_t>{1024, 1026, 1025}));

    auto Back = RoundTrip(*Doc);
    const auto Shapes = WpShapesInText(*Back);
    ASSERT_EQ(Shapes.size(), 1u);
    EXPECT_EQ(Shapes[0]->Props.WrapKind, 2);
    EXPECT_EQ(Shapes[0]->Props.WrapSide, 1);
    EXPECT_EQ(Shapes[0]->Props.StoredRect, (TRect{100, 200, 1900, 1100}));
    EXPECT_EQ(Shapes[0]->Picture->ReadData(), File);
    // The anchor leaves no character in the text, so "ab" and "cd" meet.
    EXPECT_EQ(test::MainText(*Back), "abcd<2>");
}

TEST_F(WordBinaryPictures, WrapPolygonIsClosedWithItsFirstPoint) {
    test::TStreamBuilder B;
    auto Doc = WpNewDoc();
    TShape* Shape = WpPicture(*Doc, WpPng(4, 4), pkPng, 1000, 1000);
    TField* Anchor = WpFloat(*Doc, Shape, 4, TRect{0, 0, 1000, 1000});
    const int32_t Points[4][2] = {{0, 0}, {21600, 100}, {20000, 21600}, {50, 21000}};
    for (const auto& P : Points) Shape->Props.AddWrapPoint(P[0], P[1]);
    B.AppendFormats().Run("x").Item(icFieldStart, Anchor->Ref()).Item(icFieldEnd, Anchor->Ref()).Mark();
    Doc->Pars[0]->SetContent(B.Data(), B.Size());

    const TWpStreams S = WpStreams(WpWrite(*Doc));
    const std::string Dgg = S.Block(WpDggInfo);
    const auto Records = WpRecords(Dgg, 0, Dgg.size());
    const TWpRecord* Opt = nullptr;
    for (const auto& R : Records)
        if (R.Type == art::rtFopt && WpProps(Dgg, R).count(0x8383)) Opt = &R;
    ASSERT_TRUE(Opt);
    const auto Props = WpProps(Dgg, *Opt);
    // For a property with complex data the value is that data's length in bytes: a 6-byte array
    // header and five points of 8 bytes, 46 in all.
    EXPECT_EQ(Props.at(0x8383), 5u * 8 + 6);
    // Complex data starts behind the last 6-byte entry. Its header gives the number of points
    // first and the size of one point at byte 4.
    const size_t Array = Opt->Data + 6 * Opt->Instance;
    EXPECT_EQ(WpGet16(Dgg, Array), 5);
    EXPECT_EQ(WpGet16(Dgg, Array + 4), 8);
    EXPECT_EQ(WpGet32(Dgg, Array + 6 + 4 * 8), 0u);         // the first point again
    EXPECT_EQ(WpGet32(Dgg, Array + 6 + 1 * 8), 21600u);
    // The array ends exactly where the record does, so no other complex data follows.
    EXPECT_EQ(Array + 6 + 5 * 8, Opt->Data + Opt->Length);

    auto Back = RoundTrip(*Doc);
    const auto Shapes = WpShapesInText(*Back);
    ASSERT_EQ(Shapes.size(), 1u);
    // The closing point belongs to the file format alone; the reader takes it off again, or each
    // round trip would add one.
    ASSERT_EQ(Shapes[0]->Props.WrapPointCount(), 4);
    EXPECT_EQ(Shapes[0]->Props.WrapPoint(2).X, 20000);
    EXPECT_EQ(Shapes[0]->Props.WrapKind, 4);
}

TEST_F(WordBinaryPictures, HeaderPicturesHaveADrawingOfTheirOwn) {
    const std::string Hex = [] {
        const std::string Png = WpPng(3, 3);
        static const char* Digits = "0123456789abcdef";
        std::string Out;
        // The character is unsigned on purpose: a signed one from 0x80 up would give a negative
        // index into Digits.
        for (unsigned char C : Png) {
            Out += Digits[C >> 4];
            Out += Digits[C & 15];
        }
        return Out;
    }();
    // A floating picture in RTF, 500 twips square, with its left edge as the one thing that
    // varies. Pict below is the same image inline, which must not appear in an anchor table.
    auto Shp = [&](int Left) {
        return "{\\shp{\\*\\shpinst\\shpleft" + std::to_string(Left) + "\\shptop0\\shpright" + std::to_string(Left + 500) +
               "\\shpbottom500\\shpwr2{\\sp{\\sn shapeType}{\\sv 75}}{\\sp{\\sn pib}{\\sv {\\pict\\pngblip\\picwgoal500"
               "\\pichgoal500 " + Hex + "}}}}}";
    };
    const std::string Pict = "{\\pict\\pngblip\\picwgoal300\\pichgoal300 " + Hex + "}";
    bool Ok = false;
    auto Doc = test::ReadRtfText("{\\rtf1{\\header\\pard Head " + Shp(100) + Pict + "\\par}\\pard Body " + Shp(200) +
                                     Shp(900) + " end\\par}",
                                 {}, &Ok);
    ASSERT_TRUE(Ok);
    const TWpStreams S = WpStreams(WpWrite(*Doc));
    const std::string Header = S.Block(WpPlcSpaHdr), Main = S.Block(WpPlcSpaMom);
    ASSERT_EQ(Header.size(), 8u + 26u);
    // Two anchors: three character positions (12 bytes) and two entries of 26. The ids therefore
    // stand at 12 and 38.
    ASSERT_EQ(Main.size(), 12u + 2 * 26u);
    // Positions in the header's table count from the start of the header story, not of the
    // document.
    EXPECT_EQ(WpGet32(Header, 0), 5u);   // "Head " in the header story
    EXPECT_EQ(WpGet32(Header, 8), 2049u);
    EXPECT_EQ(WpGet32(Main, 12), 1026u);
    EXPECT_EQ(WpGet32(Main, 12 + 26), 1027u);
    const std::string Dgg = S.Block(WpDggInfo);
    std::vector<uint16_t> Dgids;
    std::vector<uint32_t> Spids;
    for (const auto& R : WpRecords(Dgg, 0, Dgg.size())) {
        if (R.Type == 0xF008) Dgids.push_back(R.Instance);
        if (R.Type == art::rtFsp) Spids.push_back(WpGet32(Dgg, R.Data));
        if (R.Type == 0xF006) {
            EXPECT_EQ(WpGet32(Dgg, R.Data + 4), 3u);   // two clusters
            // The first cluster belongs to drawing 2, the main text's, and the second to drawing
            // 1, the header's. The last field counts the second cluster's ids, 2048 and 2049.
            EXPECT_EQ(WpGet32(Dgg, R.Data + 16), 2u);
            EXPECT_EQ(WpGet32(Dgg, R.Data + 24), 1u);
            EXPECT_EQ(WpGet32(Dgg, R.Data + 28), 2u);
        }
    }
    EXPECT_EQ(Dgids, (std::vector<uint16_t>{2, 1}));
    EXPECT_EQ(Spids, (std::vector<uint32_t>{1024, 1026, 1027, 1025, 2048, 2049}));

    auto Back = RoundTrip(*Doc);
    int HeaderFloating = 0, HeaderInline = 0, MainFloating = 0;
    for (TShape* Shape : WpShapesInText(*Back)) {
        // A wrap kind of 0 means inline; the story is looked at just for floating pictures, as the
        // document has one inline picture, in the header.
        if (Shape->Props.WrapKind != 0) (Shape->StoryKind == HeaderFooterStoryKind ? HeaderFloating : MainFloating)++;
        else ++HeaderInline;
    }
    EXPECT_EQ(HeaderFloating, 1);
    EXPECT_EQ(MainFloating, 2);
    EXPECT_EQ(HeaderInline, 1);
    EXPECT_EQ(test::StoryText(*Back, stHeadersFooters), test::StoryText(*Doc, stHeadersFooters));
}

TEST_F(WordBinaryPictures, APictureUsedTwiceIsWrittenForEachUse) {
    test::TStreamBuilder B;
    auto Doc = WpNewDoc();
    const std::string File = WpJpeg(10, 10);
    TShape* First = WpPicture(*Doc, File, pkJpeg, 720, 720);
    TShape* Second = Doc->AddShape();
    // With a file name and no bytes the shape refers to the picture file already stored for First,
    // so First has to be filled before.
    Second->Picture->StoreData(First->Picture->FileName, nullptr, 0);
    Second->Picture->Kind = pkJpeg;
    Second->Props.GoalWidth = Second->Props.GoalHeight = 1440;
    TShape* Floating = Doc->AddShape();
    Floating->Picture->StoreData(First->Picture->FileName, nullptr, 0);
    Floating->Picture->Kind = pkJpeg;
    Floating->Props.GoalWidth = Floating->Props.GoalHeight = 720;
    TField* Anchor = WpFloat(*Doc, Floating, 1, TRect{0, 0, 720, 720});
    B.AppendFormats().Item(icShape, First->Ref()).Run(" and ").Item(icShape, Second->Ref())
        .Item(icFieldStart, Anchor->Ref()).Item(icFieldEnd, Anchor->Ref()).Mark();
    Doc->Pars[0]->SetContent(B.Data(), B.Size());
    // Each inline picture's shape has an id of its own, none of them 0 (which
    // other readers take as no shape at all) and none a floating shape's.
    const TWpStreams S = WpStreams(WpWrite(*Doc));
    std::set<uint32_t> InlineIds;
    for (size_t At = 0; At + 68 <= S.Data.size();) {
        const size_t Size = WpGet32(S.Data, At);
        // Also keeps the loop going forward: a length of 0 would leave At where it is.
        ASSERT_GT(Size, 68u);
        const auto Records = WpRecords(S.Data, At + 68, At + Size);
        ASSERT_GE(Records.size(), 2u);
        ASSERT_EQ(Records[1].Type, art::rtFsp);
        const uint32_t Id = WpGet32(S.Data, Records[1].Data);
        EXPECT_GT(Id, 0u);
        // Ids of floating shapes start at 1024 with the first cluster, so smaller ones cannot
        // clash with them.
        EXPECT_LT(Id, 1024u);
        InlineIds.insert(Id);
        At += Size;
    }
    EXPECT_EQ(InlineIds.size(), 2u);
    auto Back = RoundTrip(*Doc);
    const auto Shapes = WpShapesInText(*Back);
    ASSERT_EQ(Shapes.size(), 3u);
    std::set<TShape*> Distinct(Shapes.begin(), Shapes.end());
    // One picture file, yet three shapes after reading: sharing the image must not merge its uses.
    EXPECT_EQ(Distinct.size(), 3u);
    for (TShape* Shape : Shapes) {
        EXPECT_EQ(Shape->Picture->Kind, pkJpeg);
        EXPECT_EQ(Shape->Picture->ReadData(), File);
    }
    EXPECT_EQ(Shapes[1]->Props.GoalWidth, 1440);
    EXPECT_EQ(Shapes[2]->Props.WrapKind, 1);
}

TEST_F(WordBinaryPictures, PictureBulletsTravelHiddenInTheirMarker) {
    test::TStreamBuilder B;
    auto Doc = WpNewDoc();
    const std::string Dot = WpPng(2, 2), Star = WpPng(3, 3);
    TAutoList* List = Doc->AddList();
    TShape* Pictures[2] = {WpPicture(*Doc, Dot, pkPng, 150, 150), WpPicture(*Doc, Star, pkPng, 200, 200)};
    for (int L = 0; L < 2; ++L) {
        List->Levels[size_t(L)].NumberStyle = 23;
        List->Levels[size_t(L)].LevelText = u"\xF0B7";
        List->Levels[size_t(L)].PictureBullet = Pictures[L];
    }
    B.AppendFormats().Run("one").Mark();
    Doc->Pars[0]->SetContent(B.Data(), B.Size());
    SetParFormatField(Doc->Pars[0]->ParFormat, paList, List->Ref());
    SetParFormatField(Doc->Pars[0]->ParFormat, paListLevel, 0);
    test::TStreamBuilder B2;
    B2.AppendFormats().Run("two").Mark();
    TPar& Last = test::AddStreamPar(*Doc, stMain, B2);
    SetParFormatField(Last.ParFormat, paList, List->Ref());
    SetParFormatField(Last.ParFormat, paListLevel, 1);
    // Done before the copy is taken, so a difference found after writing can come from the writing
    // alone.
    Last.Normalize();
    const std::string LastBefore = Last.Content.AsText();

    const std::string File = WpWrite(*Doc);
    // The document is as it was; its bullet pictures are now marked hidden.
    EXPECT_EQ(Last.Content.AsText(), LastBefore);
    EXPECT_TRUE(Pictures[0]->Flags & sfHiddenPictureBullet);
    const TWpStreams S = WpStreams(File);
    // Both picture characters carry sprmCFVanish in their runs: count the runs
    // of the character pages whose properties hold sprmCPicLocation and
    // sprmCFVanish together.
    int Hidden = 0;
    // Pair 12 is the table of character property pages: n + 1 file positions, then n page numbers,
    // all of 4 bytes, so n is (size - 4) / 8.
    const std::string Bte = S.Block(12);
    const size_t Pages = (Bte.size() - 4) / 8;
    for (size_t K = 0; K < Pages; ++K) {
        // A page number counts blocks of 512 bytes. The last byte of a page holds its number of
        // runs.
        const std::string Fkp = S.Word.substr(size_t(WpGet32(Bte, 4 * (Pages + 1) + 4 * K)) * 512, 512);
        const int Runs = uint8_t(Fkp[511]);
        for (int R = 0; R < Runs; ++R) {
            // Behind the Runs + 1 positions comes one byte for each run, the place of its
            // properties in units of 2 bytes. 0 stands for a run without any.
            const size_t At = size_t(uint8_t(Fkp[size_t(4 * (Runs + 1) + R)])) * 2;
            if (At == 0) continue;
            const std::string Props = Fkp.substr(At + 1, uint8_t(Fkp[At]));
            // The codes are 0x6A03 for the picture location and 0x083C for hidden text, stored low
            // byte first; the 1 behind the second switches it on.
            if (Props.find("\x03\x6A") != std::string::npos && Props.find(std::string("\x3C\x08\x01", 3)) != std::string::npos)
                ++Hidden;
        }
    }
    EXPECT_EQ(Hidden, 2);

    auto Back = RoundTrip(*Doc);
    // The hidden pictures and the bookmark that marked them are gone from the text again and live
    // on in the list levels alone.
    EXPECT_EQ(test::MainText(*Back), "one<2>|two<2>");
    EXPECT_FALSE(Back->FindBookmark(PictureBulletsName));
    ASSERT_EQ(Back->Lists.size(), 1u);
    const TAutoList& Read = *Back->Lists[0];
    for (int L = 0; L < 2; ++L) {
        const TShape* Bullet = Read.Levels[size_t(L)].PictureBullet;
        ASSERT_TRUE(Bullet) << L;
        EXPECT_EQ(Bullet->Picture->ReadData(), L == 0 ? Dot : Star);
        EXPECT_EQ(Bullet->Props.GoalWidth, L == 0 ? 150 : 200);
    }
    EXPECT_FALSE(Read.Levels[2].PictureBullet);
    EXPECT_TRUE(WpShapesInText(*Back).empty());
}

TEST_F(WordBinaryPictures, ManyFloatingShapesKeepDistinctIds) {
    // More shapes than one cluster of ids holds, in the main text and a header.
    std::string Body;
    const std::string Png = WpPng(1, 1);
    static const char* Digits = "0123456789abcdef";
    std::string Hex;
    for (unsigned char C : Png) {
        Hex += Digits[C >> 4];
        Hex += Digits[C & 15];
    }
    const std::string Shp = "{\\shp{\\*\\shpinst\\shpleft0\\shptop0\\shpright15\\shpbottom15\\shpwr3{\\sp{\\sn shapeType}"
                            "{\\sv 75}}{\\sp{\\sn pib}{\\sv {\\pict\\pngblip\\picwgoal15\\pichgoal15 " + Hex + "}}}}}";
    // 1030 pictures plus the group and the background need 1032 ids, more than the 1024 of one
    // cluster.
    for (int I = 0; I < 1030; ++I) Body += Shp;
    bool Ok = false;
    auto Doc = test::ReadRtfText("{\\rtf1{\\header\\pard H" + Shp + "\\par}\\pard " + Body + "\\par}", {}, &Ok);
    ASSERT_TRUE(Ok);
    const TWpStreams S = WpStreams(WpWrite(*Doc));
    std::set<uint32_t> Anchored;
    for (int Pair : {WpPlcSpaMom, WpPlcSpaHdr}) {
        const std::string Plc = S.Block(Pair);
        // An anchor takes 4 bytes of position and 26 of entry; the one extra position is taken off
        // first.
        const size_t Count = (Plc.size() - 4) / 30;
        // insert reports false for an id already in the set, and the set is shared by both tables,
        // so a clash between header and main text shows as well.
        for (size_t I = 0; I < Count; ++I) EXPECT_TRUE(Anchored.insert(WpGet32(Plc, 4 * (Count + 1) + 26 * I)).second);
    }
    EXPECT_EQ(Anchored.size(), 1031u);
    const std::string Dgg = S.Block(WpDggInfo);
    std::set<uint32_t> Drawn;
    uint32_t Clusters = 0;
    for (const auto& R : WpRecords(Dgg, 0, Dgg.size())) {
        if (R.Type == art::rtFsp) EXPECT_TRUE(Drawn.insert(WpGet32(Dgg, R.Data)).second);
        if (R.Type == 0xF006) Clusters = WpGet32(Dgg, R.Data + 4) - 1;
    }
    EXPECT_EQ(Drawn.size(), 1031u + 3);   // with the two groups and the background
    for (uint32_t Id : Anchored) EXPECT_TRUE(Drawn.count(Id)) << Id;
    EXPECT_EQ(Clusters, 3u);   // two for the main drawing, one for the header's
    // The header's cluster is the third, so its ids, from 3072 on, are the highest.
    EXPECT_EQ(*Anchored.rbegin() / 1024, 3u);
}

TEST_F(WordBinaryPictures, UnreadablePictureFileFailsTheSave) {
    test::TStreamBuilder B;
    auto Doc = WpNewDoc();
    TShape* Shape = WpPicture(*Doc, WpPng(2, 2), pkPng, 300, 300);
    B.AppendFormats().Item(icShape, Shape->Ref()).Mark();
    Doc->Pars[0]->SetContent(B.Data(), B.Size());
    // A picture that never got its bytes has nothing to read.
    TShape* Empty = Doc->AddShape();
    // The kind says PNG, but StoreData was never called, so the writer meets the failure while it
    // fetches the file.
    Empty->Picture->Kind = pkPng;
    test::TStreamBuilder B2;
    B2.AppendFormats().Item(icShape, Empty->Ref()).Mark();
    test::AddStreamPar(*Doc, stMain, B2);
    TMemory Out;
    TDocSavingOptions R;
    R.ToMemory = 1;
    R.Output = &Out;
    R.Format = dfDoc;
    R.Range = Doc->GetMainTextRange();
    // Answers for the message boxes that may come up, so that the test does not wait for a user.
    TMessageBoxScript Script({mrOk, mrCancel});
    // The first picture is readable, yet one that is not makes the whole save report failure.
    EXPECT_EQ(WriteDocument(*Doc, R), WriteFailed);
}

} // namespace QV_FILE_NS
} // namespace qv
