// DOCX that we write, checked by outside programs: every part is well-formed XML
// (xmllint), the content types come first and pictures are stored (zipinfo), and
// LibreOffice reads the texts, styles, run and paragraph formats, the table with
// its merge, the note, the header, the bookmark, the field result and the
// picture's size, from DOCX and from DOC.
#include "document/Doc.h"
#include "document/DocGraphic.h"
#include "document/Fields.h"
#include "document/Lists.h"
#include "document/Par.h"
#include "document/Sections.h"
#include "document/Shape.h"
#include "document/Styles.h"
#include "document/TableRow.h"
#include "files/DocWriter.h"
#include "formats/WinWordWriter.h"
#include "foundation/FontManager.h"
#include "foundation/PNG.h"
#include "foundation/Zip.h"
#include "layout/LineLayout.h"
#include "tests/RunProgram.h"
#include "tests/TestSupport.h"
#include "tests/document/DocumentTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace qv {
namespace QV_FILE_NS {

using test::TStreamBuilder;

// Builds documents in memory, saves them with WriteDocument and lets other programs judge the
// files. Fields, lists, shapes, table rows and sections are created first, because their Ref()
// values go as items into a TStreamBuilder; AppendPar then makes each finished stream a paragraph
// of a story and returns it, so that the caller can set its ParFormat. When all paragraphs are in,
// the field index and section ranges are brought up to date, and only then do the tests ask for
// the main text range and save. The results are read as a zip listing, as XML parts or as
// LibreOffice's flat ODF.
TPar& AppendPar(TDoc& Doc, int32_t Story, const TStreamBuilder& B) {
    TPar* P = Doc.AddPar(Story);
    P->SetContent(B.Data(), B.Size());
    return *P;
}

// A shape holding a small PNG of Width x Height twips.
TShape* PeerPicture(TDoc& Doc, int32_t Width, int32_t Height) {
    // The sizes come in twips, and 15 twips make one pixel at 96 dpi: 180 x 180 twips gives an
    // image of 12 x 12 pixels. A side below 15 twips would divide down to 0 pixels.
    TPNGImage Image;
    Image.SetSize(Width / 15, Height / 15, 24);
    TMemory Bytes;
    Image.SaveToStream(Bytes);
    TShape* Picture = Doc.AddShape();
    Picture->Picture->StoreData("", Bytes.Data, Bytes.Size);
    Picture->Picture->Kind = pkPng;
    // The goal size stays in twips and the scale is 100 percent, so the picture is shown at
    // exactly the size asked for, whatever the pixel count was rounded to.
    Picture->Props.GoalWidth = Width;
    Picture->Props.GoalHeight = Height;
    Picture->Props.ScaleX = Picture->Props.ScaleY = 100;
    return Picture;
}

// A heading, formatted runs, an indented centred paragraph, a bookmark, a PAGE
// field, a footnote, a header, a 2 x 2 table whose first column is merged and a
// 1 x 0.5 inch picture.
std::unique_ptr<TDoc> PeerDoc() {
    EnsureLayoutGraphics();
    auto Doc = std::make_unique<TDoc>(true);
    // The list is emptied so that the positions are known: Normal becomes style 0 and Heading 1
    // becomes style 1. NextStyle, BasedOn and paStyle below refer to styles by these positions, so
    // a style added ahead of them would break the links.
    Doc->Styles->Items.clear();
    TStyle* Normal = Doc->Styles->Add("Normal");
    Normal->BuiltInId = 0;
    Normal->NextStyle = 0;
    Normal->CharFormat = DefaultCharFormat;
    Normal->ParFormat = DefaultParFormat;
    SetParFormatField(Normal->ParFormat, paStyle, 0);
    TStyle* Heading = Doc->Styles->Add("Heading 1");
    Heading->BuiltInId = 1;
    Heading->BasedOn = 0;
    Heading->CharFormat[csBold] = 1;
    // Character sizes are in half-points: 32 is 16 pt, and the 28 used for "arialword" further
    // down is the 14 pt that the LibreOffice check looks for.
    Heading->CharFormat[csSize] = 32;

    TStreamBuilder H;
    H.AppendFormats().Item(csBold, 1).Item(csSize, 32).Run("Peer heading").Mark();
    // A new document already has one paragraph. The heading fills it instead of being appended,
    // otherwise the text would start with an empty paragraph.
    Doc->Pars[0]->SetContent(H.Data(), H.Size());
    SetParFormatField(Doc->Pars[0]->ParFormat, paStyle, 1);

    // The fields have to exist before the paragraph is built, since the stream marks the start and
    // the end of each with the field's Ref().
    TField* Mark = Doc->AddField(fkBookmark);
    Mark->CodeText = u"peermark";
    TField* Page = Doc->AddField(fkField, ftPage);
    Page->CodeText = u"PAGE";
    TField* Ref = Doc->AddField(fkNoteRef);
    TField* Note = Doc->AddField(fkNoteText);
    // The note's mark in the main text and its body in the footnote story are two fields that
    // point at each other. Both directions are set by hand here, so a change to one needs the same
    // change to the other.
    Ref->LinkedField = Note;
    Note->LinkedField = Ref;
    Ref->NoteFlags = nfAutoNumbered;
    TStreamBuilder A;
    // Each format is switched on before its word and off after it, so the spaces between the words
    // stay plain and each word becomes a run of its own. The footnote mark is a special character
    // for the automatic number, not a typed digit, raised as superscript inside the Ref field.
    A.AppendFormats().Run("Plain ").Item(csBold, 1).Run("boldword").Item(csBold, 0).Run(" ").Item(csItalic, 1)
        .Run("italicword").Item(csItalic, 0).Run(" ").Item(csUnderline, ulSingle).Run("underword").Item(csUnderline, 0)
        .Run(" ").Item(csFont, FontManager().ArialFont).Item(csSize, 28).Run("arialword")
        .Item(csFont, DefaultCharFormat[csFont]).Item(csSize, 24).Run(" ")
        .Item(icFieldStart, Mark->Ref()).Run("marked").Item(icFieldEnd, Mark->Ref()).Run(" page ")
        .Item(icFieldStart, Page->Ref()).Run("7").Item(icFieldEnd, Page->Ref())
        .Item(icFieldStart, Ref->Ref()).Item(csScript, 1).Item(icSpecialChar, tcAutoNoteNumber).Item(csScript, 0)
        .Item(icFieldEnd, Ref->Ref()).Mark();
    AppendPar(*Doc, stMain, A);

    TStreamBuilder C;
    C.AppendFormats().Run("Centred and indented").Mark();
    TPar& Centred = AppendPar(*Doc, stMain, C);
    SetParFormatField(Centred.ParFormat, paAlignment, 1);
    SetParFormatField(Centred.ParFormat, paLeftIndent, 1440);
    SetParFormatField(Centred.ParFormat, paSpaceBefore, 240);

    // Each cell is a paragraph that ends with icCellEnd instead of a paragraph mark, and each row
    // closes with one more paragraph that holds only icRowEnd. All of them carry table level 1.
    // The texts come out as "mergedcell" and "cellb1" in the first row, then an empty cell and
    // "cellb2".
    for (int R = 0; R < 2; ++R) {
        TTableRow* Row = Doc->AddTableRow();
        for (int Col = 0; Col < 2; ++Col) {
            TStreamBuilder B;
            B.AppendFormats().Run(R == 0 ? (Col == 0 ? "mergedcell" : "cellb1") : (Col == 0 ? "" : "cellb2")).Item(icCellEnd, 0);
            SetParFormatField(AppendPar(*Doc, stMain, B).ParFormat, paTableLevel, 1);
            // The first column gets 3000 and the second 6000: the value is a running position in
            // twips and not the width of the single cell.
            TTableCell Cell{3000 * (Col + 1)};
            if (Col == 0) {
                // Both cells of the first column are marked Merged, but only the one in row 0 is
                // also FirstMerged and holds the text. This is the pair that must come back as one
                // cell spanning two rows.
                Cell.FirstMerged = R == 0;
                Cell.Merged = 1;
            }
            Row->Cells.push_back(Cell);
        }
        TStreamBuilder E;
        // The row-end item is what ties the paragraphs before it to their TTableRow, so it carries
        // the Ref() of the row created at the top of this pass.
        E.Item(icRowEnd, Row->Ref());
        SetParFormatField(AppendPar(*Doc, stMain, E).ParFormat, paTableLevel, 1);
    }

    TPNGImage Image;
    // 96 x 48 pixels at 15 twips each are the 1440 x 720 twips set as the goal size below, that is
    // 1 x 0.5 inch, which the check later expects as svg:width and svg:height.
    Image.SetSize(96, 48, 24);
    TMemory Bytes;
    Image.SaveToStream(Bytes);
    TShape* Picture = Doc->AddShape();
    Picture->Picture->StoreData("", Bytes.Data, Bytes.Size);
    Picture->Picture->Kind = pkPng;
    Picture->Props.GoalWidth = 1440;
    Picture->Props.GoalHeight = 720;
    Picture->Props.ScaleX = Picture->Props.ScaleY = 100;
    TStreamBuilder P;
    P.AppendFormats().Run("Picture ").Item(icShape, Picture->Ref()).Mark();
    AppendPar(*Doc, stMain, P);

    // The number shown in front of the note's text is a field nested inside the note's own field.
    // The order of the ends matters: the number closes first, then the text follows, then the note
    // closes.
    TField* Number = Doc->AddField(fkNoteNumber);
    TStreamBuilder N;
    N.AppendFormats().Item(icFieldStart, Note->Ref()).Item(icFieldStart, Number->Ref())
        .Item(icSpecialChar, tcAutoNoteNumber).Item(icFieldEnd, Number->Ref()).Run(" Peer note text")
        .Item(icFieldEnd, Note->Ref()).Mark();
    AppendPar(*Doc, stFootnotes, N);
    TField* Header = Doc->AddField(fkStory);
    TStreamBuilder HS;
    HS.AppendFormats().Item(icFieldStart, Header->Ref()).Run("Peer running head").Item(icFieldEnd, Header->Ref()).Mark();
    AppendPar(*Doc, stHeadersFooters, HS);
    // The header's text lives in its own story; this entry is what attaches it to the first
    // section.
    Doc->Sections[0]->HeaderFooters[hfHeader] = Header;
    // Runs after the last paragraph, because the fields and the sections are located by where
    // their items stand in the finished text.
    Doc->RebuildFieldIndex();
    Doc->UpdateSectionRanges();
    return Doc;
}

// Checks the package from outside in two passes: first the order and the storage method from
// zipinfo's listing, then every part that is not a picture through xmllint.
TEST(DocxPeer, PartsAreWellFormedAndPicturesStored) {
    if (!test::ProgramInstalled("xmllint") || !test::ProgramInstalled("zipinfo")) GTEST_SKIP() << "xmllint or zipinfo missing";
    test::TScratchFolder Scratch;
    auto Doc = PeerDoc();
    Doc->FileState.WritePath = Scratch.File("peer.docx");
    TDocSavingOptions R;
    R.Range = Doc->GetMainTextRange();
    R.Format = dfDocx;
    R.Flags = dsfCopy;
    ASSERT_EQ(WriteDocument(*Doc, R), WriteSucceeded);

    std::string Listing;
    ASSERT_EQ(test::RunProgram({"zipinfo", Scratch.File("peer.docx")}, &Listing), 0) << Listing;
    const size_t First = Listing.find("[Content_Types].xml");
    ASSERT_NE(First, std::string::npos) << Listing;
    // The first ".xml" anywhere in the listing must be the ending of the content types entry
    // itself, 15 characters after its start. If another XML part were listed earlier, the first
    // hit would lie before it.
    EXPECT_EQ(Listing.find(".xml"), First + std::string("[Content_Types]").size()) << Listing;
    const size_t Png = Listing.find("word/media/image1.png");
    ASSERT_NE(Png, std::string::npos) << Listing;
    // This check is needed beside the next one: a failed rfind gives npos, the largest size_t,
    // which would pass the "greater than" comparison.
    EXPECT_NE(Listing.rfind(" stor ", Png), std::string::npos) << Listing;
    // zipinfo prints the method before the name on the same line. The nearest " stor " before the
    // picture's name must therefore come after the last line break, or it belongs to another
    // entry.
    EXPECT_GT(Listing.rfind(" stor ", Png), Listing.rfind("\n", Png - 1)) << Listing;

    TUnpackedZip Zip(Scratch.File("peer.docx"), Scratch.File("parts/"));
    ASSERT_GT(Zip.Count(), 6);
    int Checked = 0;
    for (int I = 0; I < Zip.Count(); ++I) {
        const std::string& Name = Zip.Names(I);
        // Pictures are not XML, so xmllint would reject them.
        if (Name.find("/media/") != std::string::npos) continue;
        ASSERT_TRUE(Zip.ExtractFile(Name));
        std::string Output;
        // The entry's name is handed to xmllint unchanged, so it has to be a path that xmllint can
        // open.
        EXPECT_EQ(test::RunProgram({"xmllint", "--noout", Name}, &Output), 0) << Name << ": " << Output;
        ++Checked;
    }
    // Guards against a loop that passes because it skipped nearly everything.
    EXPECT_GE(Checked, 9);
}

// Saves the peer document in Format, has LibreOffice convert it to flat ODF and
// looks for what it must have kept.
void CheckLibreOfficeReads(int32_t Format, const std::string& Name) {
    // Name must have the stem "peer", because LibreOffice names its output after the input and the
    // result is read from out/peer.fodt. The ASSERTs leave only this function, so a caller must
    // not rely on the file after the call.
    test::TScratchFolder Scratch;
    auto Doc = PeerDoc();
    Doc->FileState.WritePath = Scratch.File(Name);
    TDocSavingOptions R;
    R.Range = Doc->GetMainTextRange();
    R.Format = Format;
    R.Flags = dsfCopy;
    ASSERT_EQ(WriteDocument(*Doc, R), WriteSucceeded);
    std::string Output;
    // A profile inside the scratch folder keeps the run apart from the user's settings and from a
    // LibreOffice that is already open, which would otherwise take over the request.
    const int Code = test::RunProgram({"soffice", "-env:UserInstallation=file://" + Scratch.File("profile"), "--headless",
                                       "--convert-to", "fodt", "--outdir", Scratch.File("out"), Scratch.File(Name)},
                                      &Output);
    ASSERT_EQ(Code, 0) << Output;
    const std::string F = test::ReadFile(Scratch.File("out/peer.fodt"));
    // An exit code of 0 does not prove that a file was written, so the output must have content
    // before anything is searched in it.
    ASSERT_FALSE(F.empty()) << Output;
    for (const char* Text : {"Peer heading", "boldword", "italicword", "underword", "arialword", "Centred and indented",
                             "mergedcell", "cellb1", "cellb2", "Peer note text", "Peer running head"})
        EXPECT_NE(F.find(Text), std::string::npos) << Text;
    // From here on the searches look for ODF attributes in the whole flat file, automatic styles
    // included; they do not tie a format to a particular word.
    EXPECT_NE(F.find("style:display-name=\"Heading 1\""), std::string::npos);
    EXPECT_NE(F.find("fo:font-weight=\"bold\""), std::string::npos);
    EXPECT_NE(F.find("fo:font-style=\"italic\""), std::string::npos);
    EXPECT_NE(F.find("style:text-underline-style=\"solid\""), std::string::npos);
    EXPECT_NE(F.find("style:font-name=\"Arial\""), std::string::npos);
    EXPECT_NE(F.find("fo:font-size=\"14pt\""), std::string::npos);
    EXPECT_NE(F.find("fo:text-align=\"center\""), std::string::npos);
    // The left indent of 1440 twips is exactly one inch.
    EXPECT_NE(F.find("fo:margin-left=\"1in\""), std::string::npos);
    // The space before is 240 twips, or 0.1667 inch. In whole hundredths of a millimetre that is
    // 4.23 mm, which converts back to 0.1665 inch, so the exact value would not be found.
    EXPECT_NE(F.find("fo:margin-top=\"0.1665in\""), std::string::npos);
    EXPECT_NE(F.find("table:number-rows-spanned=\"2\""), std::string::npos);
    EXPECT_NE(F.find("<text:note "), std::string::npos);
    EXPECT_NE(F.find("text:name=\"peermark\""), std::string::npos);
    // The page number is recounted by the reader: the field itself must be there.
    EXPECT_NE(F.find("<text:page-number"), std::string::npos);
    EXPECT_NE(F.find("svg:width=\"1in\" svg:height=\"0.5in\""), std::string::npos);
}

// What the first peer document leaves out: a numbered list, a list with a
// picture bullet, a hyperlink, a drop cap, a horizontal rule and a second,
// landscape section.
std::unique_ptr<TDoc> PeerListsAndSectionsDoc() {
    auto Doc = PeerDoc();
    TAutoList* Numbers = Doc->AddList();
    Numbers->SingleLevel = 1;
    // The character with code 0 stands for the number of level 0, and the dot follows it. It is
    // built with the count constructor because a literal beginning with a zero character would end
    // there and give an empty text.
    Numbers->Levels[0].LevelText = std::u16string(1, char16_t(0)) + u".";
    TAutoList* Pictured = Doc->AddList();
    Pictured->SingleLevel = 1;
    Pictured->Levels[0].NumberStyle = nsFirstBullet;
    Pictured->Levels[0].LevelText = u"\u2022";
    // The bullet's picture is an eighth of an inch square; the level also keeps an ordinary bullet
    // character as its text.
    Pictured->Levels[0].PictureBullet = PeerPicture(*Doc, 180, 180);
    for (const char* Text : {"First numbered", "Second numbered", "Pictured bullet"}) {
        TStreamBuilder B;
        B.AppendFormats().Run(Text).Mark();
        TPar& P = AppendPar(*Doc, stMain, B);
        // The first letter picks the list: only "Pictured bullet" starts with P, the other two
        // share Numbers and so count on from each other.
        SetParFormatField(P.ParFormat, paList, (Text[0] == 'P' ? Pictured : Numbers)->Ref());
        SetParFormatField(P.ParFormat, paListLevel, 0);
        SetParFormatField(P.ParFormat, paLeftIndent, 720);
        // A negative first indent lets the label hang: it starts at 720 - 360 = 360 twips, while
        // the following lines start at 720.
        SetParFormatField(P.ParFormat, paFirstIndent, -360);
    }
    TField* Link = Doc->AddField(fkField, ftHyperlink);
    Link->CodeText = u"HYPERLINK \"http://example.org/peer\"";
    TStreamBuilder L;
    L.AppendFormats().Run("See ").Item(icFieldStart, Link->Ref()).Run("the peer link").Item(icFieldEnd, Link->Ref()).Mark();
    AppendPar(*Doc, stMain, L);

    TField* Drop = Doc->AddField(fkDropCap);
    // The data is a packed record, so the order and the width of these appends are its layout. The
    // second byte is the line count that returns as style:lines="3".
    Drop->DropCapData = std::make_unique<TMemory>();
    Drop->DropCapData->AppendByte(1);    // dropped in the text
    Drop->DropCapData->AppendByte(3);    // three lines
    Drop->DropCapData->AppendWord(144);
    Drop->DropCapData->AppendInt(720);
    TStreamBuilder D;
    // Only the "O" is inside the drop cap field. The rest of the word stands after it, which is
    // why the test searches for "nce upon a peer time".
    D.AppendFormats().Item(icFieldStart, Drop->Ref()).Run("O").Item(icFieldEnd, Drop->Ref()).Run("nce upon a peer time").Mark();
    AppendPar(*Doc, stMain, D);

    TShape* Rule = Doc->AddShape();
    Rule->Props.SetProp(spFHorizRule, 1);
    Rule->Props.SetProp(spPctHR, 500);
    Rule->Props.SetProp(spAlignHR, 1);
    Rule->Props.SetProp(spDxHeightHR, 30);
    Rule->MakeFillColorPicture();
    TStreamBuilder R;
    // The rule has no text of its own: it is a shape, anchored by an icShape item like the
    // pictures.
    R.AppendFormats().Item(icShape, Rule->Ref()).Mark();
    AppendPar(*Doc, stMain, R);

    TSection& First = *Doc->Sections[0];
    TSection* Next = Doc->AddSection(1);
    // The second section starts as a copy of the first. Turning it needs both steps, the
    // orientation flag and the exchange of width and height.
    Next->Assign(First);
    Next->PageParams.Orientation = 1;
    std::swap(Next->PageParams.PageWidth, Next->PageParams.PageHeight);
    TStreamBuilder S1;
    // The paragraph ends with a section break in place of a mark, and the break carries the
    // section that ends there. What is appended after it belongs to the second section.
    S1.AppendFormats().Run("End of the portrait section").Item(icSectionBreak, First.Ref());
    AppendPar(*Doc, stMain, S1);
    TStreamBuilder S2;
    S2.AppendFormats().Run("Landscape section text").Mark();
    AppendPar(*Doc, stMain, S2);
    // PeerDoc has made the first two calls already, but fields, paragraphs and a section have been
    // added since, so they are repeated. The list numbers come last, once every list paragraph is
    // in place.
    Doc->RebuildFieldIndex();
    Doc->UpdateSectionRanges();
    Doc->UpdateListNumbers();
    return Doc;
}

TEST(DocxPeer, LibreOfficeReadsListsLinksDropCapsRulesAndSections) {
    if (!test::ProgramInstalled("soffice")) GTEST_SKIP() << "LibreOffice is not installed";
    test::TScratchFolder Scratch;
    auto Doc = PeerListsAndSectionsDoc();
    Doc->FileState.WritePath = Scratch.File("lists.docx");
    TDocSavingOptions R;
    R.Range = Doc->GetMainTextRange();
    R.Format = dfDocx;
    R.Flags = dsfCopy;
    ASSERT_EQ(WriteDocument(*Doc, R), WriteSucceeded);
    std::string Output;
    ASSERT_EQ(test::RunProgram({"soffice", "-env:UserInstallation=file://" + Scratch.File("profile"), "--headless",
                                "--convert-to", "fodt", "--outdir", Scratch.File("out"), Scratch.File("lists.docx")},
                               &Output),
              0) << Output;
    const std::string F = test::ReadFile(Scratch.File("out/lists.fodt"));
    ASSERT_FALSE(F.empty()) << Output;
    for (const char* Text : {"First numbered", "Second numbered", "Pictured bullet", "the peer link", "nce upon a peer time",
                             "End of the portrait section", "Landscape section text"})
        EXPECT_NE(F.find(Text), std::string::npos) << Text;
    // Both numbered paragraphs in one list numbered "1.", "2.", ...
    EXPECT_NE(F.find("<text:list-level-style-number text:level=\"1\""), std::string::npos);
    // The level text of code 0 plus a dot must arrive as a decimal number with "." as its suffix.
    EXPECT_NE(F.find("style:num-suffix=\".\" style:num-format=\"1\""), std::string::npos);
    EXPECT_NE(F.find("<text:list-level-style-image"), std::string::npos) << "the picture bullet";
    EXPECT_NE(F.find("xlink:href=\"http://example.org/peer\""), std::string::npos);
    EXPECT_NE(F.find("<style:drop-cap style:lines=\"3\""), std::string::npos);
    // Both orientations must be present, since a lost section break would leave a single page
    // layout.
    EXPECT_NE(F.find("style:print-orientation=\"landscape\""), std::string::npos) << "the second section";
    EXPECT_NE(F.find("style:print-orientation=\"portrait\""), std::string::npos);
}

TEST(DocxPeer, LibreOfficeReadsWhatWeWrote) {
    if (!test::ProgramInstalled("soffice")) GTEST_SKIP() << "LibreOffice is not installed";
    CheckLibreOfficeReads(dfDocx, "peer.docx");
}

// The same document saved in the Word binary form.
TEST(DocxPeer, LibreOfficeReadsTheDocWeWrote) {
    if (!test::ProgramInstalled("soffice")) GTEST_SKIP() << "LibreOffice is not installed";
    CheckLibreOfficeReads(dfDoc, "peer.doc");
}

} // namespace QV_FILE_NS
} // namespace qv
