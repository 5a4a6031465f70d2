// DOCX packages: finding the parts, paragraph and run properties, styles and
// lists, fields, bookmarks, notes, tables, sections, pictures, our own comment
// values, and the shared corpus (real and damaged files) opening without a crash.
#include "document/BorderSets.h"
#include "document/ContentStream.h"
#include "document/Doc.h"
#include "document/Fields.h"
#include "document/Lists.h"
#include "document/Par.h"
#include "document/Sections.h"
#include "document/Services.h"
#include "document/Shape.h"
#include "document/Styles.h"
#include "document/TabManager.h"
#include "document/TableRow.h"
#include "files/DocOpen.h"
#include "formats/DocxInternal.h"
#include "foundation/FontManager.h"
#include "foundation/MsgBox.h"
#include "foundation/PNG.h"
#include "foundation/Zip.h"
#include "tests/TestSupport.h"
#include "tests/files/FilesTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

namespace qv {
namespace QV_FILE_NS {

using namespace qv::test;

// ---------------------------------------------------------------------------
// A package in memory: stored members, the content types and the document part.

void PutLe(std::string& S, uint32_t V, int Bytes) {
    // The low byte goes first, as ZIP fields require: 0x04034B50 in 4 bytes becomes 50 4B 03 04.
    // Bits above the asked width are dropped without notice, so the caller picks a width that
    // holds the value, and Bytes must stay at 4 or less because a 32-bit value cannot be shifted
    // further.
    for (int I = 0; I < Bytes; ++I) S += char((V >> (8 * I)) & 0xFF);
}

// Builds the archive in one pass. Each member's local header and data go to Out while its
// directory record collects in Central, which is appended after the last member and followed by
// the end record. Members keep the given order, names are not checked for duplicates, and an empty
// list gives just the 22-byte end record.
std::string StoredZip(const std::vector<std::pair<std::string, std::string>>& Members) {
    std::string Out, Central;
    for (const auto& Member : Members) {
        // Plain references: the lambda below captures them (C++20 allows capturing
        // structured bindings, clang only from version 16).
        const std::string& Name = Member.first;
        const std::string& Data = Member.second;
        // Taken before the local header is written, because the directory record must point at the
        // start of that header. The first member gets 0, the second 30 plus the length of the
        // first name plus the length of the first data.
        const uint32_t Offset = uint32_t(Out.size());
        const uint32_t Crc = Crc32Update(0, Data.data(), Data.size());
        // One field sequence serves both record kinds, since the central record repeats the local
        // one with extra fields around it. The fixed part is 30 bytes for a local header and 46
        // for a central record, and the name follows it. Adding a field to one kind alone needs
        // the IsCentral test, or the other kind shifts and becomes unreadable.
        auto Header = [&](std::string& S, bool IsCentral) {
            PutLe(S, IsCentral ? 0x02014B50 : 0x04034B50, 4);
            if (IsCentral) PutLe(S, 20, 2);
            PutLe(S, 20, 2);
            PutLe(S, 0, 2);          // flags
            PutLe(S, 0, 2);          // stored
            PutLe(S, 0, 2);          // time
            PutLe(S, 0x21, 2);       // date
            PutLe(S, Crc, 4);
            // The compressed and the plain size are the same number because the data is stored as
            // it is. This also means a member's bytes can be found unchanged in the finished
            // archive, which the damaged picture test depends on.
            PutLe(S, uint32_t(Data.size()), 4);
            PutLe(S, uint32_t(Data.size()), 4);
            PutLe(S, uint32_t(Name.size()), 2);
            PutLe(S, 0, 2);
            if (IsCentral) {
                PutLe(S, 0, 2);
                PutLe(S, 0, 2);
                PutLe(S, 0, 2);
                PutLe(S, 0, 4);
                PutLe(S, Offset, 4);
            }
            S += Name;
        };
        Header(Out, false);
        Out += Data;
        Header(Central, true);
    }
    // Must be read before Central is appended, as the end record gives the place where the
    // directory begins.
    const uint32_t CentralAt = uint32_t(Out.size());
    Out += Central;
    PutLe(Out, 0x06054B50, 4);
    PutLe(Out, 0, 2);
    PutLe(Out, 0, 2);
    // The count is written twice, for this disk and for the whole archive. Two bytes hold at most
    // 65535 members.
    PutLe(Out, uint32_t(Members.size()), 2);
    PutLe(Out, uint32_t(Members.size()), 2);
    PutLe(Out, uint32_t(Central.size()), 4);
    PutLe(Out, CentralAt, 4);
    PutLe(Out, 0, 2);
    return Out;
}

// Starts with a space so that it can follow an element name directly, as in "<w:styles" + WordNs +
// ">". Each part is an XML document of its own, so each root element has to bind the w and r
// prefixes again.
const char* const WordNs =
    " xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\""
    " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";

// Collects the pieces of a package as plain XML text, which Build turns into archive bytes. Tests
// set the fields directly and add parts through the methods. Nothing is escaped or checked, so a
// test can also describe markup that a reader has to refuse or ignore.
struct TDocx {
    std::string Body;
    // An empty value leaves out the Override for the main part, so that a reader has just the
    // member name to go by.
    std::string MainType = "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml";
    // Written without a leading slash, as archive members are named; Build adds the slash for the
    // PartName. DocumentRels goes to the relationships member of word/document.xml whatever stands
    // here, so a test that needs relationships keeps this default.
    std::string MainName = "word/document.xml";
    std::string DocumentRels;   // Relationship elements of the document part
    // Further parts: member name, content type (empty: no Override), text.
    std::vector<std::tuple<std::string, std::string, std::string>> Parts;

    // Kind is the tail of the content type: "wordprocessingml.styles+xml" gets the common prefix
    // put before it. An empty Kind must stay empty, because Build takes that as the sign to write
    // no Override, as for a PNG member. Returning the object lets calls be chained.
    TDocx& Part(const std::string& Name, const std::string& Kind, const std::string& Text) {
        Parts.emplace_back(Name, Kind.empty() ? "" : "application/vnd.openxmlformats-officedocument." + Kind, Text);
        return *this;
    }
    // Wraps the inner markup in the root element, so callers pass just the style elements. The
    // member name is fixed, so a second call on the same package would add a second member of that
    // name; put all styles into one call.
    TDocx& Styles(const std::string& Inner) {
        return Part("word/styles.xml", "wordprocessingml.styles+xml", std::string("<w:styles") + WordNs + ">" + Inner + "</w:styles>");
    }
    TDocx& Numbering(const std::string& Inner) {
        return Part("word/numbering.xml", "wordprocessingml.numbering+xml",
                    std::string("<w:numbering") + WordNs + ">" + Inner + "</w:numbering>");
    }
    // Leaves the object unchanged, so it can be called again after more parts are added. The
    // content types text has to be complete before the member list is made, since the list copies
    // it.
    std::string Build() const {
        std::string Types = "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                            "<Default Extension=\"xml\" ContentType=\"application/xml\"/>";
        if (!MainType.empty()) Types += "<Override PartName=\"/" + MainName + "\" ContentType=\"" + MainType + "\"/>";
        for (const auto& [Name, Kind, Text] : Parts)
            if (!Kind.empty()) Types += "<Override PartName=\"/" + Name + "\" ContentType=\"" + Kind + "\"/>";
        Types += "</Types>";
        // The content types come first and the main part second. The drawing and VML prefixes are
        // bound to short placeholder names, which is enough for the body to be well-formed when it
        // uses them.
        std::vector<std::pair<std::string, std::string>> Members = {
            {"[Content_Types].xml", Types},
            {MainName, std::string("<w:document") + WordNs +
                           " xmlns:wp=\"wp\" xmlns:a=\"a\" xmlns:pic=\"pic\" xmlns:v=\"v\" xmlns:o=\"o\" xmlns:mc=\"mc\"><w:body>" +
                           Body + "</w:body></w:document>"}};
        // The member is left out altogether when there are no relationships, so most tests also
        // cover a document part without one.
        if (!DocumentRels.empty())
            Members.push_back({"word/_rels/document.xml.rels",
                               "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" +
                                   DocumentRels + "</Relationships>"});
        for (const auto& [Name, Kind, Text] : Parts) Members.push_back({Name, Text});
        return StoredZip(Members);
    }
};

// Names the format outright instead of having it detected, so a failure comes from the DOCX reader
// itself. Ok may be null when the test looks just at the document.
std::unique_ptr<TDoc> ReadDocx(const TDocx& Package, bool* Ok = nullptr) { return ReadBytesAs(dfDocx, Package.Build(), {}, Ok); }

std::unique_ptr<TDoc> ReadBody(const std::string& Body, bool* Ok = nullptr) {
    TDocx P;
    P.Body = Body;
    return ReadDocx(P, Ok);
}

// The properties go before the runs, the place WordprocessingML gives them. Runs is inserted as
// raw markup, so it may hold fields, bookmarks or drawings as well as runs, or be empty for an
// empty paragraph.
std::string P(const std::string& Runs, const std::string& PPr = "") {
    return "<w:p>" + (PPr.empty() ? "" : "<w:pPr>" + PPr + "</w:pPr>") + Runs + "</w:p>";
}
// No xml:space is written, so spaces at either end of Text are trimmed on reading: " one" arrives
// as "one". A test that needs them writes its run by hand. Text is not escaped, so it must not
// hold a bare & or <.
std::string R(const std::string& Text, const std::string& RPr = "") {
    return "<w:r>" + (RPr.empty() ? "" : "<w:rPr>" + RPr + "</w:rPr>") + "<w:t>" + Text + "</w:t></w:r>";
}

// The format of the character at Offset (the document answers for the caret
// position after it).
TCharFormat FormatOf(TDoc& Doc, int32_t Par, int32_t Offset) { return Doc.GetParCharFormat(Par, Offset + 1); }

// Nth counts from 0 among the fields of this kind only: the && leaves Nth alone until the kind
// matches. With kinds bookmark, field, field and Nth 1, the first field lowers Nth to 0 and the
// second is returned. Gives null when there are too few. The document keeps ownership, so the
// pointer must not outlive it.
TField* FieldOfKind(TDoc& Doc, uint8_t Kind, int Nth = 0) {
    for (auto& F : Doc.Fields)
        if (F->Kind == Kind && Nth-- == 0) return F.get();
    return nullptr;
}

// ---------------------------------------------------------------------------
// The package

TEST(DocxPackage, MainPartIsFoundByContentTypeOrByItsUsualName) {
    // Each row leaves one way to find the main part. The "word/other.xml" rows belong together:
    // with the content type the unusual name opens, without it nothing points to the part and
    // opening must fail.
    struct TCase {
        const char* Type;
        const char* Name;
        bool Opens;
    } Cases[] = {
        {"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml", "word/document.xml", true},
        {"application/vnd.openxmlformats-officedocument.wordprocessingml.template.main+xml", "word/document.xml", true},
        {"application/vnd.ms-word.document.macroEnabled.main+xml", "word/document.xml", true},
        {"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml", "word/other.xml", true},
        {"", "word/document.xml", true},      // no Override: the usual member
        {"", "word/other.xml", false},        // neither
    };
    for (const TCase& C : Cases) {
        TDocx Package;
        Package.MainType = C.Type;
        Package.MainName = C.Name;
        Package.Body = P(R("Hello"));
        bool Ok = false;
        auto Doc = ReadDocx(Package, &Ok);
        EXPECT_EQ(Ok, C.Opens) << C.Type << " " << C.Name;
        if (C.Opens) {
            // MainText prints control characters as their code in angle brackets and puts "|"
            // between paragraphs. Here <2> is the mark that ends a paragraph, so one paragraph
            // holding Hello reads "Hello<2>".
            EXPECT_EQ(MainText(*Doc), "Hello<2>") << C.Type << " " << C.Name;
        }
    }
}

TEST(DocxPackage, TargetsAreResolvedInsideThePackageOnly) {
    // A target is taken relative to the folder of its owner, and an empty result means it is
    // refused. "./a/./b/../c.png" under word/ drops the dots and the b, giving word/a/c.png. A
    // leading slash starts at the package root, as does an empty owner. Climbing above the root, a
    // drive letter or a file: scheme gives the empty string.
    struct TCase {
        const char* Owner;
        const char* Target;
        const char* Member;
    } Cases[] = {
        {"word/document.xml", "media/image1.png", "word/media/image1.png"},
        {"word/document.xml", "../customXml/item.xml", "customXml/item.xml"},
        {"word/document.xml", "./a/./b/../c.png", "word/a/c.png"},
        {"word/document.xml", "/word/media/x.png", "word/media/x.png"},
        {"word/document.xml", "..\\..\\etc\\passwd", ""},
        {"word/document.xml", "../../x.png", ""},
        {"word/document.xml", "C:/Windows/x.png", ""},
        {"word/document.xml", "file:///etc/passwd", ""},
        {"", "word/document.xml", "word/document.xml"},
    };
    for (const TCase& C : Cases)
        EXPECT_EQ(docx::TDocxPackage::ResolveTarget(C.Owner, C.Target), C.Member) << C.Owner << " + " << C.Target;
}

TEST(DocxPackage, EmptyOrBrokenPackagesFailWithoutCrash) {
    // The inputs fail at different depths: no bytes at all, a lone local header signature, a
    // proper archive whose content types name no main part, and one whose content types are not
    // XML.
    for (const std::string& Bytes : {std::string(), std::string("PK\x03\x04"), StoredZip({{"[Content_Types].xml", "<Types/>"}}),
                                     StoredZip({{"[Content_Types].xml", "not xml"}})}) {
        // Starts as true so that the check also fails if the reader returns without setting it.
        bool Ok = true;
        auto Doc = ReadBytesAs(dfDocx, Bytes, {}, &Ok);
        EXPECT_FALSE(Ok);
    }
}

// ---------------------------------------------------------------------------
// Text, runs and paragraphs

TEST(DocxBody, TextIsTrimmedUnlessSpacesArePreserved) {
    // The same kind of text with and without xml:space. " a " loses both spaces, while " b " keeps
    // them because its element asks for it.
    auto Doc = ReadBody(P("<w:r><w:t> a </w:t></w:r>") + P("<w:r><w:t xml:space=\"preserve\"> b </w:t></w:r>"));
    EXPECT_EQ(MainText(*Doc), "a<2>| b <2>");
}

TEST(DocxBody, SpecialCharactersAndBreaks) {
    // One run mixes text with special elements, so the result also proves that their order is
    // kept. In turn: tab 9, line break 7, page break 8, non-breaking hyphen 12, soft hyphen 15,
    // and then the paragraph's own mark 2.
    auto Doc = ReadBody(P("<w:r><w:t>a</w:t><w:tab/><w:t>b</w:t><w:br/><w:t>c</w:t><w:br w:type=\"page\"/>"
                          "<w:noBreakHyphen/><w:softHyphen/></w:r>"));
    EXPECT_EQ(MainText(*Doc), "a<9>b<7>c<8><12><15><2>");
}

TEST(DocxBody, RunToggles) {
    // A toggle without a value means on, so the element's mere presence is not enough to tell: "0"
    // and "off" must turn it off again.
    struct TCase {
        const char* RPr;
        int32_t Bold;
    } Cases[] = {{"<w:b/>", 1}, {"<w:b w:val=\"true\"/>", 1}, {"<w:b w:val=\"0\"/>", 0}, {"<w:b w:val=\"off\"/>", 0}};
    for (const TCase& C : Cases) {
        auto Doc = ReadBody(P(R("x", C.RPr)));
        EXPECT_EQ(FormatOf(*Doc, 0, 0)[csBold], C.Bold) << C.RPr;
    }
}

TEST(DocxBody, RunPropertiesAndTheirLimits) {
    // The first run mixes values out of range with valid ones, to show that a refused property
    // does not take its neighbours with it. The second has values that are accepted for the same
    // size and scale properties.
    auto Doc = ReadBody(P(R("a", "<w:sz w:val=\"1\"/><w:w w:val=\"700\"/><w:position w:val=\"-3\"/>"
                                 "<w:u w:val=\"wavyDouble\" w:color=\"FF0000\"/><w:color w:val=\"00FF00\"/>") +
                          R("b", "<w:sz w:val=\"30\"/><w:w w:val=\"50\"/><w:highlight w:val=\"yellow\"/><w:vertAlign w:val=\"superscript\"/>")));
    const TCharFormat A = FormatOf(*Doc, 0, 0);
    EXPECT_EQ(A[csSize], 20);                    // 1 is ignored, the default stays
    EXPECT_EQ(A[csScale], 100);                  // 700 is ignored
    // The position is given in half-points, so -3 is one and a half points down; the fraction is
    // dropped toward zero, giving -1 and not -2.
    EXPECT_EQ(A[csOffset], -1);
    EXPECT_EQ(A[csUnderline], 43);
    // File colours are written red, green, blue, while the stored number has red in its lowest
    // byte, so FF0000 becomes 0x0000FF. The pure green of the text colour looks the same either
    // way, which is why this line and the yellow highlight (FFFF00 to 0x00FFFF) are the ones that
    // prove the swap.
    EXPECT_EQ(A[csUnderlineColor], 0x0000FF);
    EXPECT_EQ(A[csTextColor], 0x00FF00);
    const TCharFormat B = FormatOf(*Doc, 0, 1);
    EXPECT_EQ(B[csSize], 30);
    EXPECT_EQ(B[csScale], 50);
    EXPECT_EQ(B[csHighlight], 0x00FFFF);
    EXPECT_EQ(B[csScript], 1);
}

TEST(DocxBody, RunFontsTakeTheirSetFromTheFontTable) {
    // Names compare in any case; a face in the ANSI set or missing from the table
    // takes the default set, as without a table.
    TDocx Package;
    // The charset values are hexadecimal: A1 is 161. The value "zz" cannot be read as a number and
    // ends up at the default set 1, as do the ANSI entry and the face that the table does not
    // list.
    Package.Part("word/fontTable.xml", "wordprocessingml.fontTable+xml",
                 std::string("<w:fonts") + WordNs + ">"
                 "<w:font w:name=\"Webdings\"><w:charset w:val=\"02\"/><w:family w:val=\"decorative\"/></w:font>"
                 "<w:font w:name=\"Quenvale Greek\"><w:charset w:val=\"A1\"/></w:font>"
                 "<w:font w:name=\"Quenvale Plain\"><w:charset w:val=\"00\"/></w:font>"
                 "<w:font w:name=\"Quenvale Odd\"><w:charset w:val=\"zz\"/></w:font></w:fonts>");
    const std::string Sign = "\xEF\x82\xA7";   // U+F0A7
    auto Face = [](const char* Name) { return std::string("<w:rFonts w:ascii=\"") + Name + "\"/>"; };
    // The first face is written in lower case while the table has a capital, which tests the
    // comparison of names. The last run uses w:sym, which carries its font name in its own
    // attribute and must get the set from the table too.
    Package.Body = P(R(Sign, Face("webdings")) + R(Sign, Face("Quenvale Greek")) + R(Sign, Face("Quenvale Plain")) +
                     R(Sign, Face("Quenvale Odd")) + R(Sign, Face("Quenvale Unlisted")) +
                     "<w:r><w:sym w:font=\"Webdings\" w:char=\"F03D\"/></w:r>");
    auto Doc = ReadDocx(Package);
    ASSERT_TRUE(Doc);
    const int32_t Sets[] = {SymbolCharset, 161, 1, 1, 1, SymbolCharset};
    for (int32_t I = 0; I < 6; ++I) {
        const TRegFont* Font = FontManager().Font(FormatOf(*Doc, 0, I)[csFont]);
        ASSERT_TRUE(Font) << I;
        EXPECT_EQ(Font->Charset, Sets[I]) << Font->FaceName;
    }
}

TEST(DocxBody, ParagraphSpacingIndentsAndAlignment) {
    // The first paragraph sets contradicting or special values, the second an unusable line height
    // of 0.
    auto Doc = ReadBody(P(R("a"), "<w:spacing w:line=\"300\" w:lineRule=\"exact\" w:beforeAutospacing=\"1\" w:after=\"100\"/>"
                                  "<w:ind w:left=\"720\" w:hanging=\"360\" w:firstLine=\"100\"/><w:jc w:val=\"both\"/>") +
                        P(R("b"), "<w:spacing w:line=\"0\"/>"));
    const TParFormat& A = Doc->Par(0)->ParFormat;
    EXPECT_EQ(GetParFormatField(A, paLineRule), 0);
    // An exact height is stored as a negative number under rule 0: 300 becomes -300. A positive
    // value would mean something else, so the sign must survive any change here.
    EXPECT_EQ(GetParFormatField(A, paLineSpacing), -300);
    EXPECT_EQ(GetParFormatField(A, paSpaceBefore), -20);
    EXPECT_EQ(GetParFormatField(A, paSpaceAfter), 100);
    EXPECT_EQ(GetParFormatField(A, paLeftIndent), 720);
    EXPECT_EQ(GetParFormatField(A, paFirstIndent), -360);   // hanging wins
    EXPECT_EQ(GetParFormatField(A, paAlignment), 3);
    const TParFormat& B = Doc->Par(1)->ParFormat;
    // A height of 0 is ignored and the paragraph keeps single spacing: rule 1 with 240, where 240
    // units make one line.
    EXPECT_EQ(GetParFormatField(B, paLineRule), 1);
    EXPECT_EQ(GetParFormatField(B, paLineSpacing), 240);
}

TEST(DocxBody, ParagraphBordersAndClearTabs) {
    TDocx Package;
    // The style brings two tab stops and the paragraph clears the one at 1440. What must remain is
    // the inherited stop at 2880 with its dot leader, so the paragraph's list is merged with the
    // style's and does not replace it.
    Package.Styles("<w:style w:type=\"paragraph\" w:styleId=\"T\"><w:name w:val=\"Tabbed\"/><w:pPr><w:tabs>"
                   "<w:tab w:val=\"left\" w:pos=\"1440\"/><w:tab w:val=\"right\" w:pos=\"2880\" w:leader=\"dot\"/></w:tabs></w:pPr></w:style>");
    Package.Body = P(R("a"), "<w:pStyle w:val=\"T\"/><w:tabs><w:tab w:val=\"clear\" w:pos=\"1440\"/></w:tabs>"
                             "<w:pBdr><w:top w:val=\"single\" w:sz=\"4\" w:space=\"1\" w:color=\"FF0000\"/></w:pBdr>");
    auto Doc = ReadDocx(Package);
    const TParFormat& F = Doc->Par(0)->ParFormat;
    const TTabTable* Tabs = TabManager().TabList(GetParFormatField(F, paTabs));
    ASSERT_TRUE(Tabs);
    // A hard check, because the lines after it index the first stop.
    ASSERT_EQ(Tabs->Count(), 1);
    EXPECT_EQ(TabStopPosition(Tabs->Stops[0]), 2880);
    EXPECT_EQ(UnpackTabStop(Tabs->Stops[0]).Leader, tlDots);
    const TBorderSet& Set = GetBorderSet(GetParFormatField(F, paBorders));
    EXPECT_EQ(Set.Borders[bsTop].Type, btSingle);
    // Border widths come in eighths of a point and distances in points, and both are stored in
    // twentieths of a point: 4 eighths are half a point, so 10, and a distance of 1 point is 20.
    EXPECT_EQ(Set.Borders[bsTop].Width, 10);
    EXPECT_EQ(Set.Borders[bsTop].Distance, 20);
    EXPECT_EQ(Set.Borders[bsTop].Color, 0x0000FF);
}

// ---------------------------------------------------------------------------
// Styles, defaults, settings and lists

TEST(DocxStyles, StylesResolveAlongTheirBasesWithDefaults) {
    TDocx Package;
    // Base stands first but Normal carries the default attribute, so a reader that takes the first
    // style as default is caught by the second paragraph. Child names a following style that does
    // not exist, and Orphan a base that does not exist.
    Package.Styles(
        "<w:docDefaults><w:rPrDefault><w:rPr><w:sz w:val=\"22\"/></w:rPr></w:rPrDefault></w:docDefaults>"
        "<w:style w:type=\"paragraph\" w:styleId=\"Base\"><w:name w:val=\"Base\"/><w:rPr><w:b/></w:rPr></w:style>"
        "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/></w:style>"
        "<w:style w:type=\"paragraph\" w:styleId=\"Child\"><w:name w:val=\"Child\"/><w:basedOn w:val=\"Base\"/>"
        "<w:next w:val=\"Nowhere\"/><w:pPr><w:jc w:val=\"center\"/></w:pPr></w:style>"
        "<w:style w:type=\"paragraph\" w:styleId=\"Orphan\"><w:name w:val=\"Orphan\"/><w:basedOn w:val=\"Missing\"/></w:style>"
        "<w:style w:type=\"character\" w:styleId=\"Em\"><w:name w:val=\"Emphasis\"/><w:rPr><w:i/></w:rPr></w:style>");
    Package.Body = P(R("a") + R("b", "<w:rStyle w:val=\"Em\"/>"), "<w:pStyle w:val=\"Child\"/>") + P(R("c"));
    auto Doc = ReadDocx(Package);
    const TStyleList& Styles = *Doc->Styles;
    const int32_t Child = Styles.IndexOfName("Child");
    const int32_t Base = Styles.IndexOfName("Base");
    // A hard check, since -1 turned into size_t would index far outside the style list.
    ASSERT_GE(Child, 0);
    EXPECT_EQ(Styles.Items[size_t(Child)]->BasedOn, Base);
    // A following style that cannot be found falls back to the style itself, whereas a missing
    // base gives -1, meaning no base.
    EXPECT_EQ(Styles.Items[size_t(Child)]->NextStyle, Child);
    EXPECT_EQ(Styles.Items[size_t(Styles.IndexOfName("Orphan"))]->BasedOn, -1);
    EXPECT_EQ(GetParFormatField(Doc->Par(0)->ParFormat, paStyle), Child);
    EXPECT_EQ(GetParFormatField(Doc->Par(0)->ParFormat, paAlignment), 1);
    const TCharFormat A = FormatOf(*Doc, 0, 0);
    // Bold comes from Base by way of Child, and size 22 from the document defaults, which no style
    // here overrides. Italic belongs to the character style of the second run, so it must be
    // absent here and present one character later.
    EXPECT_EQ(A[csBold], 1);
    EXPECT_EQ(A[csSize], 22);
    EXPECT_EQ(A[csItalic], 0);
    EXPECT_EQ(FormatOf(*Doc, 0, 1)[csItalic], 1);
    // The paragraph without a style takes Normal, which has no bold. It would be 1 if Base had
    // been taken for the default.
    EXPECT_EQ(FormatOf(*Doc, 1, 0)[csBold], 0);
}

TEST(DocxStyles, SettingsAreClampedAndOwnValuesRead) {
    // A number below or above the limits is moved to the nearest limit, 15 or 31680. Text that is
    // no number is treated differently: it leaves the default of 720.
    for (const auto& [Value, Expected] : std::vector<std::pair<const char*, int32_t>>{{"5", 15}, {"40000", 31680}, {"x", 720}}) {
        TDocx Package;
        Package.Body = P(R("a"));
        Package.Part("word/settings.xml", "wordprocessingml.settings+xml",
                     std::string("<w:settings") + WordNs + "><w:defaultTabStop w:val=\"" + Value + "\"/></w:settings>");
        EXPECT_EQ(ReadDocx(Package)->DefaultTab, Expected) << Value;
    }
    // Our own values in comments: in the exact form only, checked before use.
    TDocx Package;
    Package.Body = P(R("a"));
    // The form has one space on each side of the value. A has both and gives 1234. B lacks the
    // space in front and is not recognised, so its key stays 0. C lacks the space at the end, and
    // the last character is cut in its place, leaving 123.
    Package.Styles("<w:style w:type=\"paragraph\" w:styleId=\"A\"><w:name w:val=\"A\"/><!-- qdx:hotKey=1234 --></w:style>"
                   "<w:style w:type=\"paragraph\" w:styleId=\"B\"><w:name w:val=\"B\"/><!--qdx:hotKey=1234--></w:style>"
                   "<w:style w:type=\"paragraph\" w:styleId=\"C\"><w:name w:val=\"C\"/><!-- qdx:hotKey=1234--></w:style>");
    Package.Part("docProps/app.xml", "extended-properties+xml",
                 "<Properties><Company>Acme</Company><!-- qdx:tblSelType=99 --></Properties>");
    auto Doc = ReadDocx(Package);
    const TStyleList& S = *Doc->Styles;
    EXPECT_EQ(S.Items[size_t(S.IndexOfName("A"))]->HotKey, 1234u);
    EXPECT_EQ(S.Items[size_t(S.IndexOfName("B"))]->HotKey, 0u);
    EXPECT_EQ(S.Items[size_t(S.IndexOfName("C"))]->HotKey, 123u);
    EXPECT_EQ(Doc->DocProps.Company, u"Acme");
    EXPECT_EQ(Doc->FileState.TableSelectionKind, 0);   // 99 is no kind
}

TEST(DocxStyles, ListsFromNumbering) {
    TDocx Package;
    // Instance 1 points to an existing definition and instance 2 to number 99, which is not there.
    // The ids 7 and 1 differ on purpose, so mixing up definition ids with instance ids would show.
    Package.Numbering(
        "<w:abstractNum w:abstractNumId=\"7\"><w:lvl w:ilvl=\"0\"><w:start w:val=\"3\"/><w:numFmt w:val=\"lowerRoman\"/>"
        "<w:lvlText w:val=\"%1.%2.\"/><w:pPr><w:ind w:left=\"720\" w:hanging=\"360\"/></w:pPr></w:lvl></w:abstractNum>"
        "<w:num w:numId=\"1\"><w:abstractNumId w:val=\"7\"/></w:num>"
        "<w:num w:numId=\"2\"><w:abstractNumId w:val=\"99\"/></w:num>");
    // The second paragraph asks for level 12 of instance 5. Numbering levels run from 0 to 8 and
    // no such instance is defined, so both values are unusable.
    Package.Body = P(R("a"), "<w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"1\"/></w:numPr>") +
                   P(R("b"), "<w:numPr><w:ilvl w:val=\"12\"/><w:numId w:val=\"5\"/></w:numPr>");
    auto Doc = ReadDocx(Package);
    // One list is made per instance, not per definition, so the instance with the missing
    // definition still gets a list. It keeps the levels of a freshly made TAutoList, as checked
    // below.
    ASSERT_EQ(Doc->Lists.size(), 2u);
    const TAutoList& List = *Doc->Lists[0];
    EXPECT_EQ(List.Levels[0].StartNumber, 3);
    EXPECT_EQ(List.Levels[0].NumberStyle, nsLowerRoman);
    // Placeholders are replaced by control characters in the text. %1 becomes character 0, and %2
    // does so too: on level 0 it would name a deeper level, and it does not come out as character
    // 1.
    EXPECT_EQ(List.Levels[0].LevelText, (WideString{char16_t(0), u'.', char16_t(0), u'.'}));
    EXPECT_EQ(Doc->Lists[1]->Levels[0].NumberStyle, TAutoList().Levels[0].NumberStyle);
    const TParFormat& A = Doc->Par(0)->ParFormat;
    EXPECT_EQ(GetParFormatField(A, paList), List.Ref());
    // The paragraph has no indents of its own; these come from the list level, with the hanging
    // 360 turned into a first-line indent of -360.
    EXPECT_EQ(GetParFormatField(A, paLeftIndent), 720);
    EXPECT_EQ(GetParFormatField(A, paFirstIndent), -360);
    EXPECT_EQ(GetParFormatField(Doc->Par(1)->ParFormat, paList), 0);   // an unknown id: no list
}

// A paragraph of a numbered style that names numbering id 0 (or an id no list
// has) is taken out of the style's list: it shows no number and does not count,
// so the style's next paragraph goes on from the last numbered one.
TEST(DocxStyles, AParagraphsOwnNumberingIdThatNamesNoListKeepsItOutOfItsStylesList) {
    TDocx Package;
    Package.Numbering(
        "<w:abstractNum w:abstractNumId=\"1\"><w:lvl w:ilvl=\"0\"><w:start w:val=\"1\"/><w:numFmt w:val=\"decimal\"/>"
        "<w:lvlText w:val=\"%1.\"/></w:lvl></w:abstractNum><w:num w:numId=\"2\"><w:abstractNumId w:val=\"1\"/></w:num>");
    // The style names just the numbering id and no level, as a style for a simple list may do; the
    // paragraphs must still be numbered on level 0.
    Package.Styles(
        "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/></w:style>"
        "<w:style w:type=\"paragraph\" w:styleId=\"ListNumber\"><w:name w:val=\"List Number\"/><w:basedOn w:val=\"Normal\"/>"
        "<w:pPr><w:numPr><w:numId w:val=\"2\"/></w:numPr></w:pPr></w:style>");
    const std::string Style = "<w:pStyle w:val=\"ListNumber\"/>";
    auto NumId = [](const char* Id) { return std::string("<w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"") + Id + "\"/></w:numPr>"; };
    // The style is named first and the paragraph's own numbering after it, so the ids 0 and 9 must
    // override id 2 from the style. Three such paragraphs stand between the numbered ones, so if
    // one of them counted silently, the last number would be more than 2.
    Package.Body = P(R("one"), Style) + P(R("zero"), Style + NumId("0")) + P(R("unknown"), Style + NumId("9")) +
                   P(R("empty"), Style + NumId("0")) + P(R("two"), Style);
    auto Doc = ReadDocx(Package);
    // The numbers are worked out here, so this has to come before ListNumberText is asked.
    Doc->UpdateListNumbers();
    const std::vector<WideString> Expected = {u"1.", u"", u"", u"", u"2."};
    for (size_t I = 0; I < Expected.size(); ++I) {
        WideString Text = Doc->Pars[I]->ListNumberText();
        // The number may be followed by a tab or a space that separates it from the text. At most
        // one is removed, and the test for empty text must come first because back() needs at
        // least one character.
        if (!Text.empty() && (Text.back() == u'\t' || Text.back() == u' ')) Text.pop_back();
        EXPECT_EQ(Text, Expected[I]) << "paragraph " << I;
    }
}

// Three instances of one definition: an instance's own level replaces the copied
// one, a restart value becomes its start, and each instance counts on its own.
TEST(DocxStyles, NumberingInstancesTakeTheirOverridesAndCountOnTheirOwn) {
    TDocx Package;
    // Instance 2 replaces level 0 altogether, instance 3 changes start values only, and instance 4
    // does both at once. In instance 4 the replaced level says 2 and the restart 7, and the
    // restart has to win although it is written before the level.
    Package.Numbering(
        "<w:abstractNum w:abstractNumId=\"4\"><w:lvl w:ilvl=\"0\"><w:start w:val=\"1\"/><w:numFmt w:val=\"decimal\"/>"
        "<w:lvlText w:val=\"%1.\"/></w:lvl><w:lvl w:ilvl=\"1\"><w:start w:val=\"1\"/><w:numFmt w:val=\"lowerLetter\"/>"
        "<w:lvlText w:val=\"%2)\"/></w:lvl></w:abstractNum>"
        "<w:num w:numId=\"1\"><w:abstractNumId w:val=\"4\"/></w:num>"
        "<w:num w:numId=\"2\"><w:abstractNumId w:val=\"4\"/><w:lvlOverride w:ilvl=\"0\"><w:lvl w:ilvl=\"0\">"
        "<w:start w:val=\"1\"/><w:numFmt w:val=\"upperLetter\"/><w:lvlText w:val=\"%1:\"/></w:lvl></w:lvlOverride></w:num>"
        "<w:num w:numId=\"3\"><w:abstractNumId w:val=\"4\"/><w:lvlOverride w:ilvl=\"1\"><w:startOverride w:val=\"5\"/>"
        "</w:lvlOverride><w:lvlOverride w:ilvl=\"0\"><w:startOverride w:val=\"-3\"/></w:lvlOverride></w:num>"
        "<w:num w:numId=\"4\"><w:abstractNumId w:val=\"4\"/><w:lvlOverride w:ilvl=\"0\"><w:startOverride w:val=\"7\"/>"
        "<w:lvl w:ilvl=\"0\"><w:start w:val=\"2\"/><w:numFmt w:val=\"lowerRoman\"/><w:lvlText w:val=\"%1.\"/></w:lvl>"
        "</w:lvlOverride></w:num>");
    auto Item = [](int NumId, int Level) {
        return P(R("item"), "<w:numPr><w:ilvl w:val=\"" + std::to_string(Level) + "\"/><w:numId w:val=\"" +
                                std::to_string(NumId) + "\"/></w:numPr>");
    };
    // Instances 1 and 2 alternate, so a counter shared through the common definition would give 1,
    // B, 3 instead of 1, A, 2, B. The final item of instance 1 checks that the others in between
    // did not disturb its count.
    Package.Body = Item(1, 0) + Item(2, 0) + Item(1, 0) + Item(2, 0) + Item(3, 1) + Item(3, 1) + Item(4, 0) + Item(1, 0);
    auto Doc = ReadDocx(Package);
    ASSERT_EQ(Doc->Lists.size(), 4u);
    EXPECT_EQ(Doc->Lists[0]->Levels[0].NumberStyle, nsDecimal);   // the definition itself is untouched
    EXPECT_EQ(Doc->Lists[2]->Levels[0].StartNumber, 0);              // a negative restart is cut to 0
    Doc->UpdateListNumbers();
    // Instance 3 begins level 1 at 5, the letter e, and goes on with f. Instance 4 begins at 7 in
    // its own lower roman style, giving vii. The last item is the third of instance 1.
    const std::vector<WideString> Expected = {u"1.", u"A:", u"2.", u"B:", u"e)", u"f)", u"vii.", u"3."};
    for (size_t I = 0; I < Expected.size(); ++I) {
        WideString Text = Doc->Pars[I]->ListNumberText();
        if (!Text.empty() && (Text.back() == u'\t' || Text.back() == u' ')) Text.pop_back();
        EXPECT_EQ(Text, Expected[I]) << "item " << I;
    }
}

// ---------------------------------------------------------------------------
// Fields, hyperlinks, bookmarks and notes

TEST(DocxFields, ComplexAndSimpleFields) {
    // Three shapes of a field: a complete one, one without a separator and therefore without a
    // result, and the simple element that holds its code in an attribute. The spaces around PAGE
    // and AUTHOR must not hinder recognising the type.
    auto Doc = ReadBody(P("<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText> PAGE </w:instrText></w:r>"
                          "<w:r><w:fldChar w:fldCharType=\"separate\"/></w:r>" + R("7") +
                          "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r>") +
                        P("<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText>NUMPAGES</w:instrText></w:r>"
                          "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r>") +
                        P("<w:fldSimple w:instr=\" AUTHOR \">" + R("Me") + "</w:fldSimple>"));
    EXPECT_EQ(MainText(*Doc), "7<2>| <2>|Me<2>");
    TField* Page = FieldOfKind(*Doc, fkField, 0);
    ASSERT_TRUE(Page);
    EXPECT_EQ(Page->FieldType, ftPage);
    TField* Pages = FieldOfKind(*Doc, fkField, 1);
    ASSERT_TRUE(Pages);
    EXPECT_EQ(Pages->FieldType, ftNumPages);   // made at its end; its empty result is one space
    EXPECT_EQ(FieldOfKind(*Doc, fkField, 2)->FieldType, ftAuthor);
    // An empty string means that no paragraph was found broken. Tests that build nested or unusual
    // structures end with this check, because the visible text can be right while the marks inside
    // it are not.
    EXPECT_EQ(FirstBrokenParagraph(*Doc), "");
}

TEST(DocxFields, FieldsNestedPastTheKeptLevelsKeepTheirText) {
    // Each field opens inside the result of the one before it and adds one digit there, so the
    // digits appear in order, 0 to 9 twice. All twenty end marks then follow together.
    std::string Runs;
    for (int I = 0; I < 20; ++I)
        Runs += "<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText>PAGE</w:instrText></w:r>"
                "<w:r><w:fldChar w:fldCharType=\"separate\"/></w:r>" + R(std::to_string(I % 10));
    for (int I = 0; I < 20; ++I) Runs += "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r>";
    auto Doc = ReadBody(P(Runs) + P(R("after")));
    // The text of all twenty levels is kept although just 16 fields are made. The ends of the four
    // others have to be matched as well, or they would close fields still open, and the second
    // paragraph shows that reading goes on normally afterwards.
    EXPECT_EQ(MainText(*Doc), "01234567890123456789<2>|after<2>");
    int32_t Made = 0;
    for (auto& F : Doc->Fields) Made += F->Kind == fkField;
    EXPECT_EQ(Made, 16);
    EXPECT_EQ(FirstBrokenParagraph(*Doc), "");
}

// A check box whose result holds only its bookmarks, in a paragraph of its own
// after another: its end stays after its start, so saving it writes a whole field.
TEST(DocxFields, ACheckBoxWithOnlyBookmarksInItsResultEndsInItsOwnParagraph) {
    // The leading paragraph matters: without it there would be no earlier paragraph into which the
    // end mark could wrongly fall.
    auto Doc = ReadBody(P(R("before")) +
                        P("<w:r><w:fldChar w:fldCharType=\"begin\"><w:ffData><w:checkBox/></w:ffData></w:fldChar></w:r>"
                          "<w:r><w:instrText> FORMCHECKBOX </w:instrText></w:r>"
                          "<w:r><w:fldChar w:fldCharType=\"separate\"/></w:r>"
                          "<w:bookmarkStart w:id=\"8\" w:name=\"__Fieldmark__1\"/><w:bookmarkEnd w:id=\"8\"/>"
                          "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r>" + R("ticked")));
    TField* Box = FieldOfKind(*Doc, fkField, 0);
    ASSERT_TRUE(Box);
    // The paragraphs that hold the field's start and end marks.
    int32_t StartPar = -1, EndPar = -1;
    // Searches the raw content because the position of both marks is the point here. Both numbers
    // start at -1, so a mark that is not found fails the comparison.
    for (int32_t Par = 0; Par < Doc->ParCount(); ++Par) {
        const TMemory& C = Doc->Par(Par)->Content;
        for (int32_t I = 0; I + ContentItemSize <= C.Size; ++I) {
            // Content mixes plain text bytes with items of ContentItemSize bytes that begin with a
            // zero byte. A byte other than zero is text and is stepped over singly.
            if (C.Data[I] != 0) continue;
            // The byte after the zero tells the kind of item, and the value behind it leads to the
            // field. Marks of other fields, such as the bookmark, are passed over by comparing
            // with Box.
            if (IsFieldMarkCode(C.Data[I + 1]) && FieldOfRef(ItemValueAt(C.Data + I)) == Box)
                (C.Data[I + 1] == icFieldStart ? StartPar : EndPar) = Par;
            // Steps over the rest of the item, the loop's own increment adding the last byte.
            // Otherwise zero bytes within the stored reference would be taken for the start of
            // further items.
            I += ContentItemSize - 1;
        }
    }
    EXPECT_EQ(StartPar, 1);
    EXPECT_EQ(EndPar, 1);
    EXPECT_EQ(FirstBrokenParagraph(*Doc), "");
}

TEST(DocxFields, HyperlinksAndBookmarks) {
    TDocx Package;
    Package.DocumentRels = "<Relationship Id=\"rId5\" Type=\"hyperlink\" Target=\"http://example.com/\" TargetMode=\"External\"/>";
    // The bookmark starts before the link in the first paragraph and ends at the very start of the
    // second. The second hyperlink has an anchor and no runs, so its empty result becomes one
    // space, the one seen after "link" in the text.
    Package.Body = P("<w:bookmarkStart w:id=\"3\" w:name=\"Here\"/><w:hyperlink r:id=\"rId5\">" + R("link") +
                     "</w:hyperlink><w:hyperlink w:anchor=\"Here\"></w:hyperlink>") +
                   P("<w:bookmarkEnd w:id=\"3\"/>" + R("x"));
    auto Doc = ReadDocx(Package);
    EXPECT_EQ(MainText(*Doc), "link <2>|x<2>");
    TField* Link = FieldOfKind(*Doc, fkField, 0);
    ASSERT_TRUE(Link);
    EXPECT_EQ(Link->FieldType, ftHyperlink);
    AnsiString Address, Bookmark;
    ParseHyperlinkFieldCode(Link->CodeText, Address, Bookmark, nullptr);
    EXPECT_EQ(Address, "http://example.com/");
    ParseHyperlinkFieldCode(FieldOfKind(*Doc, fkField, 1)->CodeText, Address, Bookmark, nullptr);
    EXPECT_EQ(Bookmark, "Here");
    // Comes before the bookmark is looked up and its range is read, since both are asked of the
    // index.
    Doc->RebuildFieldIndex();
    TField* Mark = Doc->FindBookmark("Here");
    ASSERT_TRUE(Mark);
    // An end at the start of a new paragraph closes in the paragraph before it.
    EXPECT_EQ(Mark->Range.End.Par, 0);
    EXPECT_EQ(FirstBrokenParagraph(*Doc), "");
}

TEST(DocxFields, NotesWithAutomaticAndCustomMarks) {
    TDocx Package;
    // Three notes: a separator, which is not a real note and must not appear in the story, one
    // with an automatic mark in its text and one without. The text " one" loses its space because
    // its run does not preserve it.
    Package.Part("word/footnotes.xml", "wordprocessingml.footnotes+xml",
                 std::string("<w:footnotes") + WordNs + ">"
                 "<w:footnote w:type=\"separator\" w:id=\"-1\"><w:p><w:r><w:t>x</w:t></w:r></w:p></w:footnote>"
                 "<w:footnote w:id=\"1\"><w:p><w:r><w:footnoteRef/></w:r>" + R(" one", "") + "</w:p></w:footnote>"
                 "<w:footnote w:id=\"2\"><w:p>" + R("two") + "</w:p></w:footnote></w:footnotes>");
    // For the custom mark, the "*" sits in the same run as the reference, directly behind it. The
    // run must therefore be read in order, with its text becoming the result of the reference.
    Package.Body = P(R("a") + "<w:r><w:footnoteReference w:id=\"1\"/></w:r>" +
                     "<w:r><w:footnoteReference w:customMarkFollows=\"1\" w:id=\"2\"/><w:t>*</w:t></w:r>" + R("b"));
    auto Doc = ReadDocx(Package);
    // The automatic reference shows as character 16. The custom one leaves no such character, just
    // its "*".
    EXPECT_EQ(MainText(*Doc), "a<16>*b<2>");
    EXPECT_EQ(StoryText(*Doc, stFootnotes), "<16>one<2>|two<2>");
    EXPECT_EQ(Doc->FileState.NoteSeparators & 1, 0);   // the separator note has no separator
    TField* Custom = FieldOfKind(*Doc, fkNoteRef, 1);
    ASSERT_TRUE(Custom);
    EXPECT_EQ(Custom->NoteFlags & nfAutoNumbered, 0);
    Doc->RebuildFieldIndex();
    EXPECT_EQ(Custom->Range.End.Offset - Custom->Range.Start.Offset, 1);   // its result is "*"
    EXPECT_EQ(FirstBrokenParagraph(*Doc), "");
}

// ---------------------------------------------------------------------------
// Tables and sections

std::string Tc(const std::string& Text, const std::string& TcPr = "") {
    // Each cell gets a paragraph even when Text is empty, as WordprocessingML requires a cell to
    // contain one. The mark of that paragraph becomes the cell mark <4> in the expected texts.
    return "<w:tc>" + (TcPr.empty() ? "" : "<w:tcPr>" + TcPr + "</w:tcPr>") + P(R(Text)) + "</w:tc>";
}

TEST(DocxTables, GridSpansMergesAndHeights) {
    // The first cell spans two grid columns and starts a vertical merge that the second row
    // continues. Both rows have the height 400, exact in one and without a rule in the other.
    auto Doc = ReadBody("<w:tbl><w:tblGrid><w:gridCol w:w=\"1000\"/><w:gridCol w:w=\"2000\"/><w:gridCol w:w=\"3000\"/></w:tblGrid>"
                        "<w:tr><w:trPr><w:trHeight w:val=\"400\" w:hRule=\"exact\"/></w:trPr>" +
                        Tc("a", "<w:gridSpan w:val=\"2\"/><w:vMerge w:val=\"restart\"/>") + Tc("b") + "</w:tr>"
                        "<w:tr><w:trPr><w:trHeight w:val=\"400\"/></w:trPr>" + Tc("", "<w:gridSpan w:val=\"2\"/><w:vMerge/>") +
                        Tc("c") + "</w:tr></w:tbl>" + P(R("after")));
    ASSERT_EQ(Doc->TableRows.size(), 2u);
    const TTableRow& First = *Doc->TableRows[0];
    ASSERT_EQ(First.Cells.size(), 2u);
    // Cells store the position of their right edge, not their width: 1000 + 2000 = 3000 for the
    // spanning cell, and another 3000 makes 6000.
    EXPECT_EQ(First.Cells[0].RightEdge, 3000);
    EXPECT_EQ(First.Cells[1].RightEdge, 6000);
    // An exact height is stored as negative, a minimum height as positive, so the two rows differ
    // by sign alone.
    EXPECT_EQ(First.Format.Height, -400);
    // The cell that starts the merge has both flags and a continuing one has just Merged, so
    // FirstMerged tells them apart.
    EXPECT_TRUE(First.Cells[0].FirstMerged && First.Cells[0].Merged);
    const TTableRow& Second = *Doc->TableRows[1];
    EXPECT_EQ(Second.Format.Height, 400);
    EXPECT_TRUE(Second.Cells[0].Merged && !Second.Cells[0].FirstMerged);
    EXPECT_EQ(MainText(*Doc), "a<4>|b<4>|<5>|<4>|c<4>|<5>|after<2>");
    EXPECT_EQ(GetParFormatField(Doc->Par(0)->ParFormat, paTableLevel), 1);
    // Row ends count as paragraphs. The first row takes 0 to 2 and the second 3 to 5, so 6 is the
    // paragraph after the table, at level 0.
    EXPECT_EQ(GetParFormatField(Doc->Par(6)->ParFormat, paTableLevel), 0);
    EXPECT_EQ(FirstBrokenParagraph(*Doc), "");
}

TEST(DocxTables, NoGridNestedTablesAndTooManyCells) {
    std::string Cells;
    for (int I = 0; I < 70; ++I) Cells += Tc(std::to_string(I));
    // The second cell of the first table holds a nested table followed by a paragraph. The other
    // table is one row of 70 cells, more than a row can hold. Neither has a grid or any widths.
    auto Doc = ReadBody("<w:tbl><w:tr>" + Tc("x") + "<w:tc><w:tbl><w:tr>" + Tc("in") + "</w:tr></w:tbl>" + P(R("y")) +
                        "</w:tc></w:tr></w:tbl><w:tbl><w:tr>" + Cells + "</w:tr></w:tbl>");
    // Two rows, not three: the nested table makes no row of its own.
    ASSERT_EQ(Doc->TableRows.size(), 2u);
    const TTableRow& First = *Doc->TableRows[0];
    // Without a grid or widths each column gets 180, so edges fall at 180 and 360. The table is
    // then given a width of 5000, which is the full 100 percent in fiftieths of a percent.
    EXPECT_EQ(First.Cells[0].RightEdge, 180);
    EXPECT_EQ(First.Cells[1].RightEdge, 360);
    EXPECT_EQ(First.PercentWidth, 5000);
    EXPECT_EQ(ParText(*Doc, 1), "in<2>");   // the nested table is a plain paragraph of the cell
    EXPECT_EQ(ParText(*Doc, 2), "y<4>");
    const TTableRow& Wide = *Doc->TableRows[1];
    ASSERT_EQ(Wide.Cells.size(), size_t(MaxCellsPerRow));
    // The last cell kept reaches to where the 70th would have ended, 12600, so the row does not
    // get narrower by the cells that were joined.
    EXPECT_EQ(Wide.Cells.back().RightEdge, 70 * 180);
    // The text of the cells past the last one is kept in it.
    std::string All = MainText(*Doc);
    // Text 62 ends in a paragraph mark, not a cell mark, because it is already inside the last
    // cell together with those after it. Just the final text, 69, carries the cell mark, followed
    // by the end of the row.
    EXPECT_NE(All.find("62<2>|63<2>"), std::string::npos);
    EXPECT_NE(All.find("69<4>|<5>"), std::string::npos);
    EXPECT_EQ(FirstBrokenParagraph(*Doc), "");
}

TEST(DocxTables, TableStyleConditionalFormatting) {
    TDocx Package;
    // The style names itself as its base, so following the bases has to stop at a style already
    // seen, or reading would not end.
    Package.Styles("<w:style w:type=\"table\" w:styleId=\"Grid\"><w:name w:val=\"Grid\"/><w:basedOn w:val=\"Grid\"/>"
                   "<w:tblPr><w:tblBorders><w:insideH w:val=\"double\" w:sz=\"8\"/></w:tblBorders></w:tblPr>"
                   "<w:tblStylePr w:type=\"firstRow\"><w:rPr><w:b/></w:rPr></w:tblStylePr></w:style>");
    // The first row declares itself a first row through the leading 1 of its cnfStyle value. The
    // second has no such element and must not get the conditional bold.
    Package.Body = "<w:tbl><w:tblPr><w:tblStyle w:val=\"Grid\"/></w:tblPr><w:tblGrid><w:gridCol w:w=\"500\"/></w:tblGrid>"
                   "<w:tr><w:trPr><w:cnfStyle w:val=\"100000000000\"/></w:trPr>" + Tc("h") + "</w:tr><w:tr>" + Tc("d") +
                   "</w:tr></w:tbl>";
    auto Doc = ReadDocx(Package);
    ASSERT_EQ(Doc->TableRows.size(), 2u);
    EXPECT_EQ(Doc->TableRows[0]->Format.Borders[4].Style, btDouble);
    EXPECT_EQ(FormatOf(*Doc, 0, 0)[csBold], 1);
    // Paragraph 2 is the second row's text: 0 is the first cell and 1 the end of its row.
    EXPECT_EQ(FormatOf(*Doc, 2, 0)[csBold], 0);
}

TEST(DocxSections, SectionsHeadersAndBreakKinds) {
    TDocx Package;
    Package.DocumentRels = "<Relationship Id=\"h1\" Type=\"header\" Target=\"header1.xml\"/>";
    Package.Part("word/header1.xml", "wordprocessingml.header+xml", std::string("<w:hdr") + WordNs + ">" + P(R("Head")) + "</w:hdr>");
    // Properties inside a paragraph end the section there, while those standing directly in the
    // body belong to the last section. The two sets give different values, so a swap would be
    // noticed.
    Package.Body = P(R("one"), "<w:sectPr><w:pgMar w:top=\"-1440\" w:left=\"1000\"/></w:sectPr>") + P(R("two")) +
                   "<w:sectPr><w:headerReference w:type=\"default\" r:id=\"h1\"/><w:type w:val=\"continuous\"/>"
                   "<w:pgSz w:w=\"16838\" w:h=\"11906\" w:orient=\"landscape\"/><w:titlePg/></w:sectPr>";
    auto Doc = ReadDocx(Package);
    ASSERT_EQ(Doc->Sections.size(), 2u);
    const TSection& First = *Doc->Sections[0];
    // The negative top margin loses its sign when stored.
    EXPECT_EQ(First.PageParams.TopMargin, 1440);
    EXPECT_EQ(First.PageParams.LeftMargin, 1000);
    // The file writes the break type with the section that begins after the break, but the
    // document keeps it with the section before it. So "continuous", written in the second set of
    // properties, is expected on the first section.
    EXPECT_EQ(First.SectFormat.BreakKind, sbContinuous);
    const TSection& Second = *Doc->Sections[1];
    EXPECT_EQ(Second.PageParams.PageWidth, 16838);
    EXPECT_EQ(Second.PageParams.Orientation, 1);
    EXPECT_EQ(Second.PageParams.TitlePage, 1);
    ASSERT_TRUE(Second.HeaderFooters[hfHeader]);
    EXPECT_EQ(StoryText(*Doc, stHeadersFooters), "Head<2>");
    // The paragraph that ends the first section closes with mark 3 in place of 2.
    EXPECT_EQ(MainText(*Doc), "one<3>|two<2>");
    EXPECT_EQ(FirstBrokenParagraph(*Doc), "");
}

// ---------------------------------------------------------------------------
// Pictures

std::string TinyPng() {
    // Twice as wide as high, which the VML size test depends on when it expects equal scales for 2
    // by 1 inches. The result is the encoded file as a string of bytes, ready to be stored as a
    // package member.
    TPNGImage Png;
    Png.SetSize(96, 48, 24);
    for (int32_t Y = 0; Y < 48; ++Y)
        for (int32_t X = 0; X < 96; ++X) Png.SetPixelColor(X, Y, 0x336699);
    TMemory Bytes;
    Png.SaveToStream(Bytes);
    return Bytes.AsText();
}

TEST(DocxPictures, InlineAnchoredLinkedPicturesAndRules) {
    TDocx Package;
    // One target inside the package, one linked file and one path that climbs out of the package.
    // The last must be treated as a missing picture.
    Package.DocumentRels = "<Relationship Id=\"p\" Type=\"image\" Target=\"media/p.png\"/>"
                           "<Relationship Id=\"x\" Type=\"image\" Target=\"file:///pics/my%20cat.png\" TargetMode=\"External\"/>"
                           "<Relationship Id=\"out\" Type=\"image\" Target=\"../../../outside.png\"/>";
    Package.Part("word/media/p.png", "", TinyPng());
    auto Blip = [](const char* Id) {
        return std::string("<a:graphic><a:graphicData><pic:pic><pic:blipFill><a:blip r:embed=\"") + Id +
               "\"/></pic:blipFill></pic:pic></a:graphicData></a:graphic>";
    };
    // One picture case per paragraph: inline with an extent of 0, anchored, linked, outside the
    // package, and a horizontal rule. The anchored one gives both a square and a tight wrap, and
    // the tight one must win although it comes second.
    Package.Body = P("<w:r><w:drawing><wp:inline><wp:extent cx=\"0\" cy=\"0\"/>" + Blip("p") + "</wp:inline></w:drawing></w:r>") +
                   P("<w:r><w:drawing><wp:anchor behindDoc=\"1\" relativeHeight=\"5\"><wp:extent cx=\"1000\" cy=\"500\"/>"
                     "<wp:positionH relativeFrom=\"page\"><wp:align>center</wp:align></wp:positionH>"
                     "<wp:positionV relativeFrom=\"paragraph\"><wp:posOffset>6350</wp:posOffset></wp:positionV>"
                     "<wp:wrapSquare wrapText=\"left\"/><wp:wrapTight><wp:wrapPolygon><wp:start x=\"0\" y=\"0\"/>"
                     "<wp:lineTo x=\"1\" y=\"2\"/></wp:wrapPolygon></wp:wrapTight>" + Blip("p") + "</wp:anchor></w:drawing></w:r>") +
                   P("<w:r><w:drawing><wp:inline>" + Blip("x") + "</wp:inline></w:drawing></w:r>") +
                   P("<w:r><w:drawing><wp:inline>" + Blip("out") + "</wp:inline></w:drawing></w:r>") +
                   P("<w:r><w:pict><v:rect o:hr=\"t\" fillcolor=\"red\" o:hralign=\"center\"/></w:pict></w:r>");
    auto Doc = ReadDocx(Package);
    ASSERT_GE(Doc->Shapes.size(), 3u);
    const TShape* InlineShape = nullptr;
    const TShape* FloatingShape = nullptr;
    const TShape* RuleShape = nullptr;
    // Sorts the shapes by kind, as their order in the list is not assumed. The rule test comes
    // first, then the anchor test; what remains is inline. If a kind occurs more than once, the
    // last one is kept.
    for (auto& S : Doc->Shapes) (S->IsHorizontalRule() ? RuleShape : S->AnchorField ? FloatingShape : InlineShape) = S.get();
    ASSERT_TRUE(InlineShape && FloatingShape && RuleShape);
    const TShape& Inline = *InlineShape;
    EXPECT_EQ(Inline.Props.ScaleX, 100);   // an extent of 0 keeps the scale
    EXPECT_EQ(Inline.Props.WrapKind, 0);
    const TShape& Floating = *FloatingShape;
    EXPECT_EQ(Floating.Props.WrapKind, 4);   // tight before square
    EXPECT_EQ(Floating.Props.GetProp(spPosH), 2);
    EXPECT_EQ(Floating.Props.GetProp(spPosRelH), 1);
    EXPECT_EQ(Floating.Props.GetProp(spPosRelV), 2);
    EXPECT_EQ(Floating.Props.GetProp(spBehindDocument), 1);
    // The start point and one further point give a count of 1, not 2.
    EXPECT_EQ(Floating.Props.WrapPointCount(), 1);
    ASSERT_TRUE(Floating.AnchorField);
    EXPECT_EQ(Floating.AnchorField->Kind, fkAnchored);
    TField* Linked = nullptr;
    for (auto& F : Doc->Fields)
        if (F->Kind == fkField && F->FieldType == 67) Linked = F.get();
    ASSERT_TRUE(Linked);
    // A linked picture turns into a field that names the file, and %20 in the target is decoded to
    // a space.
    EXPECT_EQ(Linked->CodeText, u"INCLUDEPICTURE \"file:///pics/my cat.png\"");
    const TShape& Rule = *RuleShape;
    EXPECT_TRUE(Rule.IsHorizontalRule());
    // The markup gives no width for the rule, so this is the value it gets by default.
    EXPECT_EQ(Rule.Props.GetProp(spPctHR), 1000);
    EXPECT_EQ(Rule.Props.GetProp(spAlignHR), 1);
    EXPECT_EQ(Rule.Props.GetProp(spFillColor), 0x0000FF);
    EXPECT_EQ(ParText(*Doc, 3), "<2>");   // the target outside the package is missing
    EXPECT_EQ(FirstBrokenParagraph(*Doc), "");
}

TEST(DocxBody, TextBoxesAndDropCapsBecomeParagraphText) {
    // The drawing in the first branch is empty and the fallback holds the text, so the reader has
    // to go into the fallback to find the two boxes.
    const std::string Box = "<w:r><mc:AlternateContent><mc:Choice><w:drawing/></mc:Choice><mc:Fallback><w:pict><v:shape>"
                            "<v:textbox><w:txbxContent>" + P(R("box1")) + P(R("box2")) +
                            "</w:txbxContent></v:textbox></v:shape></w:pict></mc:Fallback></mc:AlternateContent></w:r>";
    auto Doc = ReadBody(P(R("before") + Box + R("after")) + P(R("D"), "<w:framePr w:dropCap=\"drop\" w:lines=\"3\"/>") + P(R("rop")));
    // The box splits its host paragraph. "box1" continues the line begun by "before", each box
    // paragraph keeps its own end, and "after" goes on as a new paragraph. The framed paragraph
    // with D is joined to the next one, making "Drop".
    EXPECT_EQ(MainText(*Doc), "beforebox1<2>|box2<2>|after<2>|Drop<2>");
    TField* Cap = FieldOfKind(*Doc, fkDropCap);
    ASSERT_TRUE(Cap && Cap->DropCapData);
    // The first byte holds the kind of drop cap and the second the number of lines, here 3.
    EXPECT_EQ(Cap->DropCapData->Data[0], 1);
    EXPECT_EQ(Cap->DropCapData->Data[1], 3);
    EXPECT_EQ(FirstBrokenParagraph(*Doc), "");
}

// A drawing group's boxes keep their text, each read where the group stands as a
// lone box is, in the group's order (a group inside the group too); the drawing of
// the other branch is not read a second time.
TEST(DocxBody, TextBoxesOfADrawingGroupBecomeParagraphText) {
    auto Shape = [](const std::string& Text) {
        return "<v:shape><v:textbox><w:txbxContent>" + P(R(Text)) + "</w:txbxContent></v:textbox></v:shape>";
    };
    // Both branches carry text, but "drawn" must not turn up in the result. The empty shape
    // between the boxes adds no paragraph, and the inner group is read at its place, between "one"
    // and "three".
    const std::string Group = "<w:r><mc:AlternateContent><mc:Choice><w:drawing><wps:txbx><w:txbxContent>" + P(R("drawn")) +
                              "</w:txbxContent></wps:txbx></w:drawing></mc:Choice><mc:Fallback><w:pict><v:group>" +
                              Shape("one") + "<v:shape/>" + "<v:group>" + Shape("two") + "</v:group>" + Shape("three") +
                              "</v:group></w:pict></mc:Fallback></mc:AlternateContent></w:r>";
    auto Doc = ReadBody(P(R("before") + Group + R("after")));
    EXPECT_EQ(MainText(*Doc), "beforeone<2>|two<2>|three<2>|after<2>");
    EXPECT_EQ(FirstBrokenParagraph(*Doc), "");
}

TEST(DocxPictures, VmlSizesScaleThePicture) {
    TDocx Package;
    Package.DocumentRels = "<Relationship Id=\"p\" Type=\"image\" Target=\"media/p.png\"/>";
    Package.Part("word/media/p.png", "", TinyPng());
    auto Vml = [](const char* Style) {
        return P(std::string("<w:r><w:pict><v:shape style=\"") + Style + "\"><v:imagedata r:id=\"p\"/></v:shape></w:pict></w:r>");
    };
    // The first style gives the width twice. The checks below expect the same horizontal scale as
    // for 2in alone, so the first width counts and the later 9pt is ignored.
    Package.Body = Vml("width:2in;height:1in;width:9pt") + Vml("width:2in");
    auto Doc = ReadDocx(Package);
    ASSERT_EQ(Doc->Shapes.size(), 2u);
    const TShapeProps& Both = Doc->Shapes[0]->Props;
    const TShapeProps& WidthOnly = Doc->Shapes[1]->Props;
    EXPECT_GT(Both.ScaleX, 100);
    EXPECT_EQ(Both.ScaleY, Both.ScaleX);   // 2 by 1 inches for a picture twice as wide as high
    EXPECT_EQ(WidthOnly.ScaleX, Both.ScaleX);
    // With no height given, the vertical scale stays at 100 and does not follow the width.
    EXPECT_EQ(WidthOnly.ScaleY, 100);
}

TEST(DocxPictures, ADamagedPictureIsDroppedAndTheRestRead) {
    TDocx Package;
    Package.DocumentRels = "<Relationship Id=\"p\" Type=\"image\" Target=\"media/p.png\"/>";
    const std::string Png = TinyPng();
    Package.Part("word/media/p.png", "", Png);
    Package.Body = P(R("a") + "<w:r><w:pict><v:shape><v:imagedata r:id=\"p\"/></v:shape></w:pict></w:r>") + P(R("b"));
    std::string Bytes = Package.Build();
    // Finding the picture by its bytes works because members are stored without compression.
    const size_t At = Bytes.find(Png);
    ASSERT_NE(At, std::string::npos);
    // Changes one byte in the middle of the data and leaves the length alone, so all offsets still
    // fit and the archive can be read. Just this member fails its check, and the document must
    // open with both texts and without the shape.
    Bytes[At + Png.size() / 2] ^= 0x55;   // the stored checksum no longer fits
    bool Ok = false;
    auto Doc = ReadBytesAs(dfDocx, Bytes, {}, &Ok);
    EXPECT_TRUE(Ok);
    EXPECT_EQ(MainText(*Doc), "a<2>|b<2>");
    EXPECT_TRUE(Doc->Shapes.empty());
}

// ---------------------------------------------------------------------------
// Real files

// The child's part of test::OpenFileInOwnProcess: skipped in an ordinary run.
TEST(OwnProcessOpen, FileNamedByTheParent) {
    // The parent hands over the path in an environment variable, and its absence is what marks an
    // ordinary run.
    const char* Path = std::getenv(test::OwnProcessFileVariable);
    if (!Path) GTEST_SKIP() << "run only as the child of OpenFileInOwnProcess";
    test::OpenTheFileNamedByTheParent(Path);
}

TEST(DocxCorpus, EveryCorpusFileOpensOrFailsWithAMessage) {
    // The corpus lies outside the source tree, so the test is skipped where it is not present.
    const std::filesystem::path Root = "/work/shared/corpus";
    if (!std::filesystem::exists(Root / "docx")) GTEST_SKIP() << "no shared corpus here";
    TScratchFolder Scratch;
    const std::filesystem::path Temp = Scratch.Path();
    // Damaged packages: each in a process of its own, opened or refused with a
    // message, never crashing or hanging.
    for (const auto& Entry : std::filesystem::directory_iterator(Root / "malformed/docx")) {
        // Files are opened from a copy in the scratch folder, so nothing done while opening can
        // alter the shared corpus.
        const std::filesystem::path Copy = Temp / Entry.path().filename();
        std::filesystem::copy_file(Entry.path(), Copy, std::filesystem::copy_options::overwrite_existing);
        // A crash or hang ends the child and arrives here as an outcome, so the loop goes on to
        // the next file and the failure names the one that caused it.
        const int Outcome = test::OpenFileInOwnProcess(Copy.string());
        EXPECT_TRUE(Outcome == test::opOpened || Outcome == test::opRefusedWithMessage)
            << Entry.path().filename().string() << ": " << Outcome;
    }
    for (const char* Folder : {"docx"})
        for (const auto& Entry : std::filesystem::directory_iterator(Root / Folder)) {
            const std::filesystem::path Copy = Temp / Entry.path().filename();
            std::filesystem::copy_file(Entry.path(), Copy, std::filesystem::copy_options::overwrite_existing);
            bool Ok = false;
            TOpenResult Result;
            TMessageBoxScript Script({});
            // The format is detected here, not given, because the corpus holds files whose content
            // does not match their name.
            auto Doc = OpenFileAs(dfDetect, Copy.string(), &Ok, &Result);
            const std::string Name = Entry.path().filename().string();
            if (Ok) {
                EXPECT_EQ(FirstBrokenParagraph(*Doc), "") << Name;
                // A DOC file under a DOCX name opens as DOC; macro-enabled packages as DOCX.
                const bool DocInside = Name == "cpansearch.perl.org_src_tobyink_acme-rundoc-0.001_word-lib_hello_world.docm";
                if (std::string(Folder) == "docx") EXPECT_EQ(Doc->FormatId, DocInside ? dfDoc : dfDocx) << Name;
            } else {
                // A refusal needs a message, and the checks that follow permit it for a single
                // encrypted file. A further file in the corpus that rightly cannot be opened has
                // to be added here.
                EXPECT_FALSE(Result.ErrorMessage.empty()) << Name;
                EXPECT_EQ(Name, "bug53475-password-is-solrcell.docx");
                EXPECT_NE(Result.ErrorMessage.find("cannot be opened because it is encrypted"), std::string::npos)
                    << Result.ErrorMessage;
            }
        }
}

} // namespace QV_FILE_NS
} // namespace qv
