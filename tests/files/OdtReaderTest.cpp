// OpenDocument text packages: lengths, colours and names, styles with their
// inheritance, properties, lists, notes, fields, bookmarks, sections and master
// pages, pictures, settings and metadata, encrypted and damaged packages, and the
// shared corpus opening without a crash.
#include "document/Doc.h"
#include "document/Fields.h"
#include "document/Line.h"
#include "document/Lists.h"
#include "document/Par.h"
#include "document/Sections.h"
#include "document/Services.h"
#include "document/Shape.h"
#include "document/Styles.h"
#include "document/TabManager.h"
#include "files/DocOpen.h"
#include "formats/OdtReader.h"
#include "foundation/FontManager.h"
#include "foundation/Locale.h"
#include "foundation/MsgBox.h"
#include "foundation/PNG.h"
#include "foundation/Zip.h"
#include "tests/TestSupport.h"
#include "tests/files/FilesTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>

namespace qv {
namespace QV_FILE_NS {

using namespace qv::test;

// ---------------------------------------------------------------------------
// A package in memory: stored members with their checksums.

void OdtPut(std::string& S, uint32_t V, int Bytes) {
    // Lowest byte first, as zip files want it: 0x04034B50 in 4 bytes gives 50 4B 03 04, the "PK"
    // at the start of a package. Bits above the given byte count are dropped.
    for (int I = 0; I < Bytes; ++I) S += char((V >> (8 * I)) & 0xFF);
}

// Builds a zip file by hand. One pass over the members fills two strings side by side, the local
// headers with their data and the central directory; the directory then goes behind the data,
// followed by the end record. Nothing is compressed, so a test can find and change document text
// in the finished bytes. The members keep their order, which lets the mimetype come first.
std::string OdtZip(const std::vector<std::pair<std::string, std::string>>& Members) {
    std::string Out, Central;
    for (const auto& [Name, Data] : Members) {
        // Taken before the local header is written, because the directory entry has to point at
        // the start of that header. It is 0 for the first member.
        const uint32_t Offset = uint32_t(Out.size());
        const uint32_t Crc = Crc32Update(0, Data.data(), Data.size());
        // The two kinds of header share most of their fields in the same order, so one body writes
        // both: pass 0 the local header, pass 1 the directory entry with its additional fields.
        for (int Pass = 0; Pass < 2; ++Pass) {
            std::string& S = Pass == 0 ? Out : Central;
            OdtPut(S, Pass == 0 ? 0x04034B50 : 0x02014B50, 4);
            // The directory entry alone starts with the version of the program that made it, 20
            // for 2.0.
            if (Pass == 1) OdtPut(S, 20, 2);
            // Version needed, flags, method, time and date. Method 0 means stored, and 0x21 is the
            // first valid date, 1 January 1980: month 1 shifted by 5 bits, plus day 1.
            for (uint32_t V : {20u, 0u, 0u, 0u, 0x21u}) OdtPut(S, V, 2);
            OdtPut(S, Crc, 4);
            // Packed and unpacked size, equal because the data is stored as it is.
            OdtPut(S, uint32_t(Data.size()), 4);
            OdtPut(S, uint32_t(Data.size()), 4);
            OdtPut(S, uint32_t(Name.size()), 2);
            // The length of the extra field, which is empty here.
            OdtPut(S, 0, 2);
            if (Pass == 1) {
                // Comment length, disk number and internal attributes, followed by four bytes of
                // external attributes and the offset of the local header.
                for (int K = 0; K < 3; ++K) OdtPut(S, 0, 2);
                OdtPut(S, 0, 4);
                OdtPut(S, Offset, 4);
            }
            S += Name;
            // The data follows its local header; a directory entry ends with the name.
            if (Pass == 0) S += Data;
        }
    }
    // Has to be read before the directory is appended, since the end record gives the place where
    // the directory starts.
    const uint32_t CentralAt = uint32_t(Out.size());
    Out += Central;
    OdtPut(Out, 0x06054B50, 4);
    // One four-byte zero covers two fields of two bytes: this disk's number and the disk on which
    // the directory starts.
    OdtPut(Out, 0, 4);
    // The number of members on this disk, then the number in the whole archive.
    OdtPut(Out, uint32_t(Members.size()), 2);
    OdtPut(Out, uint32_t(Members.size()), 2);
    OdtPut(Out, uint32_t(Central.size()), 4);
    OdtPut(Out, CentralAt, 4);
    // The length of the archive comment. A reader looks for the end record from the end of the
    // file, so nothing may follow it.
    OdtPut(Out, 0, 2);
    return Out;
}

// The prefixes are the usual ones, but they are bound to short made-up names and not to the
// standard's namespace URIs. The reader can therefore know the elements by their prefixes alone,
// and a new prefix used in a test belongs in this list.
const char* const OdtNs = " xmlns:office=\"o\" xmlns:style=\"s\" xmlns:text=\"t\" xmlns:table=\"tb\" xmlns:draw=\"d\""
                          " xmlns:fo=\"f\" xmlns:svg=\"sv\" xmlns:xlink=\"x\" xmlns:number=\"n\" xmlns:dc=\"dc\""
                          " xmlns:meta=\"m\" xmlns:config=\"c\"";

// The parts of an OpenDocument package as XML fragments. A test fills in what it needs and Build
// wraps the fragments in their documents. The strings are inserted as they are, so they must be
// well-formed and already escaped.
struct TOdt {
    std::string Body;             // inside office:text
    std::string AutoStyles;       // content.xml's automatic styles
    std::string CommonStyles;     // styles.xml's office:styles
    std::string StylesAuto;       // styles.xml's automatic styles (page layouts)
    std::string MasterStyles;     // styles.xml's master pages
    std::string FontFaces;        // content.xml's font faces
    std::string Settings;         // inside office:settings; empty: no settings.xml
    std::string Meta;             // inside office:meta; empty: no meta.xml
    // Kept as a member so that a test can set another type, as the one for templates does.
    std::string Mimetype = "application/vnd.oasis.opendocument.text";
    // Further members as path and content, such as pictures or a manifest.
    std::vector<std::pair<std::string, std::string>> Extra;

    // Puts the mimetype first, then the content and the styles, which are present even when their
    // fragments are empty. Settings and metadata become members just when they have text, so an
    // empty string tests a package without them. The object is not changed, and a test may build
    // it again after altering a field.
    std::string Build() const {
        std::vector<std::pair<std::string, std::string>> M = {
            {"mimetype", Mimetype},
            {"content.xml", std::string("<office:document-content") + OdtNs + "><office:font-face-decls>" + FontFaces +
                                "</office:font-face-decls><office:automatic-styles>" + AutoStyles +
                                "</office:automatic-styles><office:body><office:text>" + Body +
                                "</office:text></office:body></office:document-content>"},
            {"styles.xml", std::string("<office:document-styles") + OdtNs + "><office:styles>" + CommonStyles +
                               "</office:styles><office:automatic-styles>" + StylesAuto +
                               "</office:automatic-styles><office:master-styles>" + MasterStyles +
                               "</office:master-styles></office:document-styles>"}};
        if (!Settings.empty())
            M.push_back({"settings.xml", std::string("<office:document-settings") + OdtNs + "><office:settings>" + Settings +
                                             "</office:settings></office:document-settings>"});
        if (!Meta.empty())
            M.push_back({"meta.xml", std::string("<office:document-meta") + OdtNs + "><office:meta>" + Meta +
                                         "</office:meta></office:document-meta>"});
        for (const auto& E : Extra) M.push_back(E);
        return OdtZip(M);
    }
};

// Reads the package as dfOdt without format detection, so these tests do not depend on how the
// type is recognised. Ok may be left out when a test judges by the document alone.
std::unique_ptr<TDoc> ReadOdtPackage(const TOdt& Package, bool* Ok = nullptr) { return ReadBytesAs(dfOdt, Package.Build(), {}, Ok); }

// The short way for tests that need no more than text and automatic styles. The package then has
// no named styles, no master page and no settings.
std::unique_ptr<TDoc> ReadOdtBody(const std::string& Body, const std::string& AutoStyles = "") {
    TOdt P;
    P.Body = Body;
    P.AutoStyles = AutoStyles;
    return ReadOdtPackage(P);
}

// Props holds complete property elements, and a null Parent leaves the parent attribute out. The
// style's start tag comes first and contains the string's first '>'; the outline test relies on
// that to insert more attributes.
std::string ParStyle(const char* Name, const char* Props, const char* Parent = nullptr) {
    return std::string("<style:style style:name=\"") + Name + "\" style:family=\"paragraph\"" +
           (Parent ? std::string(" style:parent-style-name=\"") + Parent + "\"" : "") + ">" + Props + "</style:style>";
}

// Signed, so that it can be compared with plain integer literals without mixing signs.
int32_t SectionCount(const TDoc& Doc) { return int32_t(Doc.Sections.size()); }

// N counts from 0 among the fields of this kind: the countdown stands last in the condition, so
// other kinds and empty slots do not use it up. The result is null when there are too few, and the
// document keeps ownership of the field.
TField* NthField(const TDoc& Doc, uint8_t Kind, int N = 0) {
    for (const auto& F : Doc.Fields)
        if (F && F->Kind == Kind && N-- == 0) return F.get();
    return nullptr;
}

// ---------------------------------------------------------------------------
// Values

TEST(OdtValues, LengthsInTwips) {
    // An inch has 1440 twips, so 2.54cm is 1440 and -5mm is -283.5, kept as -283. A bare number
    // and one with an unknown unit count as twips, with halves going to the even neighbour: 1.5
    // and 2.5 both give 2, 3.5 gives 4. Malformed text gives 0. For 0.7874in the expected 1138 is
    // what 0.79 x 1440 = 1137.6 rounds to.
    const std::pair<const char16_t*, int32_t> Cases[] = {
        {u"12pt", 240}, {u"0.5in", 720}, {u"2.54cm", 1440}, {u"0.7874in", 1138}, {u"-0.25in", -360}, {u"1.5", 2},
        {u"2.5", 2},    {u"abc", 0},     {u"1.2.3cm", 0},   {u"", 0},            {u"3.5", 4},
        // Millimetres and picas: an A4 page of 210.01 x 297 mm, 20 mm margins, 1 pc = 12 pt.
        {u"210.01mm", 11906}, {u"297mm", 16838}, {u"20mm", 1134}, {u"-5mm", -283}, {u"2pc", 480}, {u"10px", 10}};
    for (const auto& [Text, Twips] : Cases) EXPECT_EQ(odt::OdtLengthToTwips(Text), Twips) << WideToUtf8(Text);
    // The unit is reported apart from the value, so a caller can tell a percentage from a length.
    // An unknown unit such as px is reported as none.
    EXPECT_EQ(odt::ParseOdtLength(u"150%").Unit, odt::ouPercent);
    EXPECT_EQ(odt::ParseOdtLength(u"10mm").Unit, odt::ouMillimetre);
    EXPECT_EQ(odt::ParseOdtLength(u"10px").Unit, odt::ouNone);
    EXPECT_DOUBLE_EQ(odt::ParseOdtLength(u"-1.25pt").Value, -1.25);
}

TEST(OdtValues, ColoursNumberFormatsAndNames) {
    // The text is in the order red, green, blue without a '#', while the number holds red in its
    // lowest byte: 00ff80 becomes 0x80FF00. Lower-case digits are accepted.
    EXPECT_EQ(odt::ParseOdtColor(u"FF0000"), 0x0000FF);
    EXPECT_EQ(odt::ParseOdtColor(u"00ff80"), 0x80FF00);
    // Text that is not made of six hexadecimal digits gives the automatic colour. "ransparent" is
    // "transparent" short of its first character, just as a colour here is short of its '#'.
    for (const char16_t* Bad : {u"", u"ransparent", u"GG0000", u"123456789"}) EXPECT_EQ(odt::ParseOdtColor(Bad), ColorAutomatic);
    // The case decides between a and A and between i and I. Empty and unknown formats fall back to
    // 0, the code of plain digits.
    const std::pair<const char16_t*, int32_t> Formats[] = {{u"a", 1}, {u"A", 2}, {u"i", 3}, {u"I", 4}, {u"1", 0}, {u"", 0}, {u"x", 0}};
    for (const auto& [Text, Code] : Formats) EXPECT_EQ(odt::OdtNumFormatCode(Text), Code);
    // An id of 0 stands for the empty name and for unknown ones alike, so a caller cannot tell the
    // two apart.
    EXPECT_EQ(odt::OdtNameId(""), 0);
    EXPECT_EQ(odt::OdtNameId("always"), 1);
    EXPECT_EQ(odt::OdtNameId("zxx"), 189);
    EXPECT_EQ(odt::OdtNameId("content:qdx"), 5);
    EXPECT_EQ(odt::OdtNameId("text:unknown"), 0);
}

// ---------------------------------------------------------------------------
// Styles and properties

TEST(OdtStyles, FontSizesResolveAlongTheBasedOnChain) {
    TOdt P;
    // Percentages refer to the parent, or to the default style where there is none. Big is 150% of
    // Ten's 10pt, which is 15pt. Half is 50% of the default 20pt, and More is 120% of that 10pt,
    // which is 12pt.
    P.CommonStyles = "<style:default-style style:family=\"paragraph\"><style:text-properties fo:font-size=\"20pt\"/></style:default-style>" +
                     ParStyle("Ten", "<style:text-properties fo:font-size=\"10pt\"/>") +
                     ParStyle("Big", "<style:text-properties fo:font-size=\"150%\"/>", "Ten") +
                     ParStyle("Half", "<style:text-properties fo:font-size=\"50%\"/>") +
                     ParStyle("More", "<style:text-properties fo:font-size=\"120%\"/>", "Half") +
                     ParStyle("Fourteen", "<style:text-properties fo:font-size=\"14pt\"/>") +
                     ParStyle("Cm", "<style:text-properties fo:font-size=\"1cm\"/>", "Ten");
    for (const char* Name : {"Big", "More", "Fourteen", "Cm"}) P.Body += std::string("<text:p text:style-name=\"") + Name + "\">x</text:p>";
    auto Doc = ReadOdtPackage(P);
    // In these strings a control character shows as its code in angle brackets and a bar separates
    // paragraphs: <2> ends a paragraph, <3> ends one with a section break, <9> is a tab and <7> a
    // line break.
    EXPECT_EQ(MainText(*Doc), "x<2>|x<2>|x<2>|x<2>");
    // Sizes are stored in half points, so 15pt reads 30.
    EXPECT_EQ(CharFormatOf(*Doc, 0, 0)[csSize], 30);
    EXPECT_EQ(CharFormatOf(*Doc, 1, 0)[csSize], 24);
    EXPECT_EQ(CharFormatOf(*Doc, 2, 0)[csSize], 28);
    // A font size in centimetres is not taken over: the paragraph keeps the 10pt of its parent
    // Ten, where 1cm would be about 28pt.
    EXPECT_EQ(CharFormatOf(*Doc, 3, 0)[csSize], 20);
    EXPECT_GE(Doc->Styles->IndexOfDisplayName("Big"), 0);
}

TEST(OdtStyles, LineHeightsUnderlinesAndColours) {
    // The styles cover the three ways to give a line height, and underlines whose look depends on
    // style, width and type together.
    const std::string Auto =
        ParStyle("P1", "<style:paragraph-properties fo:line-height=\"115%\"/>") +
        ParStyle("P2", "<style:paragraph-properties fo:line-height=\"0.5cm\"/>") +
        ParStyle("P3", "<style:paragraph-properties style:line-spacing=\"0.1cm\" fo:text-align=\"end\"/>") +
        "<style:style style:name=\"T1\" style:family=\"text\"><style:text-properties style:text-underline-style=\"solid\" "
        "style:text-underline-width=\"bold\" fo:color=\"#FF0000\" fo:background-color=\"transparent\"/></style:style>"
        "<style:style style:name=\"T2\" style:family=\"text\"><style:text-properties style:text-underline-style=\"solid\" "
        "style:text-underline-type=\"double\"/></style:style>"
        "<style:style style:name=\"T3\" style:family=\"text\"><style:text-properties style:text-underline-style=\"wave\" "
        "style:text-underline-type=\"double\" fo:font-weight=\"600\" style:text-position=\"super 58%\"/></style:style>"
        "<style:style style:name=\"T4\" style:family=\"text\"><style:text-properties style:text-underline-style=\"zigzag\" "
        "fo:font-weight=\"350\"/></style:style>";
    auto Doc = ReadOdtBody("<text:p text:style-name=\"P1\">a<text:span text:style-name=\"T1\">b</text:span>"
                           "<text:span text:style-name=\"T2\">c</text:span><text:span text:style-name=\"T3\">d</text:span>"
                           "<text:span text:style-name=\"T4\">e</text:span>f</text:p>"
                           "<text:p text:style-name=\"P2\">g</text:p><text:p text:style-name=\"P3\">h</text:p>",
                           Auto);
    const TParFormat& F1 = Doc->Par(0)->ParFormat;
    // A single line is 240, so 115% gives 240 x 1.15 = 276. Line rule 1 marks the value as a
    // multiple.
    EXPECT_EQ(GetParFormatField(F1, paLineSpacing), 276);
    EXPECT_EQ(GetParFormatField(F1, paLineRule), 1);
    // A fixed height is stored as a negative number: 0.5cm is 283 twips, with rule 0.
    EXPECT_EQ(GetParFormatField(Doc->Par(1)->ParFormat, paLineSpacing), -283);
    EXPECT_EQ(GetParFormatField(Doc->Par(1)->ParFormat, paLineRule), 0);
    // Additional spacing is put on top of a single line: 0.1cm is 57 twips, and 240 + 57 = 297.
    EXPECT_EQ(GetParFormatField(Doc->Par(2)->ParFormat, paLineSpacing), 297);
    EXPECT_EQ(GetParFormatField(Doc->Par(2)->ParFormat, paAlignment), 2);
    const TCharFormat B = CharFormatOf(*Doc, 0, 1);
    // Solid with bold width is one underline code of its own, 6. Solid with the double type is 3,
    // and a double wave is 43.
    EXPECT_EQ(B[csUnderline], 6);
    EXPECT_EQ(B[csTextColor], 0x0000FF);
    // A transparent background is stored as "no highlight", a value of its own and not a colour.
    EXPECT_EQ(B[csHighlight], HighlightNone);
    EXPECT_EQ(CharFormatOf(*Doc, 0, 2)[csUnderline], 3);
    const TCharFormat D = CharFormatOf(*Doc, 0, 3);
    EXPECT_EQ(D[csUnderline], 43);
    // A numeric weight of 600 counts as bold, while the 350 of style T4 does not.
    EXPECT_EQ(D[csBold], 1);
    EXPECT_EQ(D[csScript], 1);
    EXPECT_EQ(CharFormatOf(*Doc, 0, 4)[csUnderline], CharFormatOf(*Doc, 0, 0)[csUnderline]);   // unknown: as inherited
    EXPECT_EQ(CharFormatOf(*Doc, 0, 4)[csBold], 0);   // a light weight is not bold
    EXPECT_EQ(CharFormatOf(*Doc, 0, 5)[csTextColor], CharFormatOf(*Doc, 0, 0)[csTextColor]);   // the span's colour ends with it
}

TEST(OdtStyles, TabStopsMoveWithTheIndentUnlessTheSettingsSayNot) {
    // Reads the same styled paragraph with different settings. Empty settings leave settings.xml
    // out of the package, which tests the default.
    auto Read = [](const std::string& Settings) {
        TOdt P;
        P.CommonStyles = ParStyle("Tabbed", "<style:paragraph-properties fo:margin-left=\"0.5in\"><style:tab-stops>"
                                            "<style:tab-stop style:position=\"0cm\"/><style:tab-stop style:position=\"50pt\" "
                                            "style:type=\"right\" style:leader-text=\".\"/></style:tab-stops></style:paragraph-properties>");
        P.Body = "<text:p text:style-name=\"Tabbed\">a<text:tab/>b</text:p>";
        P.Settings = Settings;
        return ReadOdtPackage(P);
    };
    // The paragraph format holds a reference to a shared tab table, which may be null when there
    // are no stops. An entry packs more than the position, so the position has to be extracted.
    auto StopsOf = [](const TDoc& Doc) {
        const TTabTable* Table = TabManager().TabList(GetParFormatField(Doc.Par(0)->ParFormat, paTabs));
        std::vector<int32_t> Out;
        if (Table)
            for (uint32_t S : Table->Stops) Out.push_back(TabStopPosition(S));
        return Out;
    };
    auto Missing = Read("");
    // Without the setting, positions count from the indent: 50pt is 1000 twips, plus the 720 of
    // the half-inch indent. The stop at 0cm is not kept.
    EXPECT_EQ(StopsOf(*Missing), std::vector<int32_t>{1720});
    EXPECT_EQ(ParText(*Missing, 0), "a<9>b<2>");
    auto Fixed = Read("<config:config-item-set config:name=\"ooo:configuration-settings\"><config:config-item "
                      "config:name=\"TabsRelativeToIndent\" config:type=\"boolean\">false</config:config-item></config:config-item-set>");
    // With the setting false, the position counts from the margin and stays 1000.
    EXPECT_EQ(StopsOf(*Fixed), std::vector<int32_t>{1000});
}

TEST(OdtStyles, OutlineNumberingAndFonts) {
    TOdt P;
    // The name that styles use differs from the real font. The family attribute is a list with
    // quotes and a fallback, from which the first name is wanted without its quotes.
    P.FontFaces = "<style:font-face style:name=\"Liberation Serif1\" svg:font-family=\"'Liberation Serif', serif\"/>";
    P.CommonStyles = ParStyle("Heading_20_1", "<style:text-properties style:font-name=\"Liberation Serif1\"/>") +
                     "<text:outline-style style:name=\"Outline\"><text:outline-level-style text:level=\"1\" style:num-format=\"1\" "
                     "style:num-suffix=\".\"/><text:outline-level-style text:level=\"2\" style:num-format=\"a\" "
                     "text:display-levels=\"2\"/><text:outline-level-style text:level=\"10\" style:num-format=\"I\"/>"
                     "</text:outline-style>";
    // The first '>' ends the start tag of the heading style, so the attributes land in that style.
    // This has to happen before Standard is put in front, or they would go to Standard.
    P.CommonStyles.insert(P.CommonStyles.find('>'), " style:default-outline-level=\"1\" style:display-name=\"Heading 1\"");
    P.CommonStyles = ParStyle("Standard", "") + P.CommonStyles;
    P.Body = "<text:h text:style-name=\"Heading_20_1\" text:outline-level=\"1\">Title</text:h><text:p>body</text:p>";
    auto Doc = ReadOdtPackage(P);
    ASSERT_EQ(Doc->Lists.size(), 1u);
    const TAutoList& List = *Doc->Lists[0];
    // In a label, a character whose code is a level index holds the place of that level's number.
    // The first one is a zero character, so the length must be given, or the string would end
    // before it starts.
    EXPECT_EQ(List.Levels[0].LevelText, WideString(u"\u0000.", 2));
    // Two display levels put the number of the level above in front, joined by a full stop.
    EXPECT_EQ(List.Levels[1].LevelText, WideString(u"\u0000.\u0001", 3));
    EXPECT_EQ(List.Levels[1].NumberStyle, nsLowerLetter);
    // The numbering belongs to the heading style through its default outline level, so the list is
    // looked up in the style's own paragraph format.
    const int32_t Heading = Doc->Styles->IndexOfDisplayName("Heading 1");
    ASSERT_GE(Heading, 0);
    EXPECT_EQ(ListOfRef(GetParFormatField(Doc->Styles->Items[size_t(Heading)]->ParFormat, paList)), &List);
    // Outline levels are stored from 0, one less than in the file, and 9 stands for body text.
    EXPECT_EQ(GetParFormatField(Doc->Par(0)->ParFormat, paOutlineLevel), 0);
    EXPECT_EQ(GetParFormatField(Doc->Par(1)->ParFormat, paOutlineLevel), 9);
    const TRegFont* Font = FontManager().Font(CharFormatOf(*Doc, 0, 0)[csFont]);
    ASSERT_TRUE(Font);
    EXPECT_EQ(Font->FaceName, "Liberation Serif");
}

// ---------------------------------------------------------------------------
// Text

TEST(OdtText, SpacesTabsAndLineBreaks) {
    // The counts check the limits of the blank element: 3 gives three blanks, 0 and the excessive
    // 70000 give none, and an element without a count gives one.
    auto Doc = ReadOdtBody("<text:p>a<text:s text:c=\"3\"/>b<text:s text:c=\"0\"/>c<text:s text:c=\"70000\"/>d<text:s/>e</text:p>"
                           "<text:p text:style-name=\"J\">one<text:line-break/>two<text:line-break/>three</text:p>"
                           "<text:h text:outline-level=\"2\">H</text:h><text:p text:outline-level=\"0\">P</text:p>",
                           ParStyle("J", "<style:paragraph-properties fo:text-align=\"justify\"/>"));
    // In the justified paragraph a tab is expected in front of the first line break, but not in
    // front of the second.
    EXPECT_EQ(MainText(*Doc), "a   bcd e<2>|one<9><7>two<7>three<2>|H<2>|P<2>");
    EXPECT_EQ(GetParFormatField(Doc->Par(2)->ParFormat, paOutlineLevel), 1);
    // An outline level of 0 lies below the file format's range and is taken as the first level.
    EXPECT_EQ(GetParFormatField(Doc->Par(3)->ParFormat, paOutlineLevel), 0);
    // The check returns the empty string when it finds nothing wrong. It is made in addition to
    // the text comparison, which cannot show damage inside a paragraph.
    EXPECT_EQ(FirstBrokenParagraph(*Doc), "");
}

TEST(OdtText, UnicodeBeyondTheBasicPlaneAndSoftHyphensAreKept) {
    // The literal is split after the soft hyphen (C2 AD), because the letter b would otherwise be
    // read as one more hexadecimal digit of the escape.
    auto Doc = ReadOdtBody("<text:p>a\xC2\xAD" "b\xF0\x9F\x98\x80\xE2\x80\x94</text:p>");
    const std::string Text = ParText(*Doc, 0);
    EXPECT_EQ(Text.substr(0, 5), "a<15>");
    // The emoji's two surrogate halves both stay.
    int Unicode = 0;
    // <17> marks a Unicode character. A lower bound is enough here, because the dash behind the
    // emoji may be kept in the same way.
    for (size_t At = Text.find("<17>"); At != std::string::npos; At = Text.find("<17>", At + 1)) ++Unicode;
    EXPECT_GE(Unicode, 2);
}

TEST(OdtText, TablesBecomeParagraphs) {
    auto Doc = ReadOdtBody("<text:p>before</text:p><table:table><table:table-column/><table:table-row><table:table-cell>"
                           "<text:p>A1</text:p></table:table-cell><table:table-cell><text:p>B1</text:p></table:table-cell>"
                           "</table:table-row><table:table-row><table:table-cell><text:p>A2</text:p></table:table-cell>"
                           "<table:table-cell><text:p>B2</text:p></table:table-cell></table:table-row></table:table>");
    // The cells follow each other row by row, each cell with a paragraph of its own.
    EXPECT_EQ(MainText(*Doc), "before<2>|A1<2>|B1<2>|A2<2>|B2<2>");
    EXPECT_EQ(FirstBrokenParagraph(*Doc), "");
}

TEST(OdtText, ListsHeadersAndContinuation) {
    const std::string Style = "<text:list-style style:name=\"L1\"><text:list-level-style-number text:level=\"1\" style:num-format=\"1\" "
                              "style:num-suffix=\")\"><style:list-level-properties text:list-level-position-and-space-mode=\"label-alignment\">"
                              "<style:list-level-label-alignment text:label-followed-by=\"space\" fo:margin-left=\"0.5in\" "
                              "fo:text-indent=\"-0.25in\"/></style:list-level-properties></text:list-level-style-number>"
                              "<text:list-level-style-bullet text:level=\"2\" text:bullet-char=\"*\"/></text:list-style>";
    // The five lists differ in how they go on: the first has an id, the second merely uses the
    // same style, the third continues the one before it, the fourth names the first by its id, and
    // the fifth names an id that does not exist.
    auto Doc = ReadOdtBody("<text:list text:style-name=\"L1\" xml:id=\"a\"><text:list-item><text:p>one</text:p><text:p>more</text:p>"
                           "</text:list-item><text:list-header><text:p>head</text:p></text:list-header></text:list>"
                           "<text:list text:style-name=\"L1\"><text:list-item><text:p>two</text:p></text:list-item></text:list>"
                           "<text:list text:style-name=\"L1\" text:continue-numbering=\"true\"><text:list-item><text:p>three</text:p>"
                           "</text:list-item></text:list>"
                           "<text:list text:continue-list=\"a\"><text:list-item><text:p>four</text:p></text:list-item></text:list>"
                           "<text:list text:continue-list=\"nothing\"><text:list-item><text:p>five</text:p></text:list-item></text:list>",
                           Style);
    EXPECT_EQ(MainText(*Doc), "one<2>|more<2>|head<2>|two<2>|three<2>|four<2>|five<2>");
    // The paragraph format holds a reference, which is resolved to the list itself. Null means
    // that the paragraph has no label.
    auto ListOf = [&](int32_t Par) { return ListOfRef(GetParFormatField(Doc->Par(Par)->ParFormat, paList)); };
    ASSERT_EQ(Doc->Lists.size(), 2u);
    // Plain pointers for comparison; the document owns the lists and must outlive them.
    TAutoList* First = Doc->Lists[0].get();
    TAutoList* Second = Doc->Lists[1].get();
    EXPECT_EQ(ListOf(0), First);
    EXPECT_EQ(ListOf(1), nullptr);   // the item's second paragraph: indents, no number
    // The half-inch indent of the list level, 720 twips, applies to the item's second paragraph
    // even though it has no label.
    EXPECT_EQ(GetParFormatField(Doc->Par(1)->ParFormat, paLeftIndent), 720);
    EXPECT_EQ(ListOf(2), nullptr);
    EXPECT_EQ(GetParFormatField(Doc->Par(2)->ParFormat, paLeftIndent), 720);
    EXPECT_EQ(ListOf(3), Second);    // same style, not continued: a list of its own
    // Continued numbering joins the list directly before it.
    EXPECT_EQ(ListOf(4), Second);
    // The id reaches back past the second list to the first one, although this list names no
    // style.
    EXPECT_EQ(ListOf(5), First);
    // With an unknown id and no style name there is nothing to take a list from, so the paragraph
    // stays without one.
    EXPECT_EQ(ListOf(6), nullptr);
    EXPECT_EQ(GetParFormatField(Doc->Par(0)->ParFormat, paFirstIndent), -360);
    // The place of the number followed by the suffix; the length is needed because of the zero
    // character in front.
    EXPECT_EQ(First->Levels[0].LevelText, WideString(u"\u0000)", 2));
    EXPECT_EQ(First->Levels[0].Follow, lfSpace);
    EXPECT_EQ(First->Levels[1].NumberStyle, nsFirstBullet);
    EXPECT_EQ(First->Levels[1].LevelText, u"*");
}

// A list header names its own paragraphs only: the items of a list nested in it
// are numbered items.
TEST(OdtText, ItemsOfAListInsideAListHeaderKeepTheirLabels) {
    // Both levels have bullets, so a label of either level shows that a paragraph counts as an
    // item.
    const std::string Style = "<text:list-style style:name=\"L1\"><text:list-level-style-bullet text:level=\"1\" text:bullet-char=\"a\"/>"
                              "<text:list-level-style-bullet text:level=\"2\" text:bullet-char=\"b\"/></text:list-style>";
    auto Doc = ReadOdtBody("<text:list text:style-name=\"L1\"><text:list-header><text:p>head</text:p><text:list><text:list-item>"
                           "<text:p>inner</text:p></text:list-item></text:list><text:p>tail</text:p></text:list-header>"
                           "<text:list-item><text:p>outer</text:p></text:list-item></text:list>",
                           Style);
    EXPECT_EQ(MainText(*Doc), "head<2>|inner<2>|tail<2>|outer<2>");
    // The nested list names no style. It belongs to the list around it as its second level and
    // does not make a list of its own.
    ASSERT_EQ(Doc->Lists.size(), 1u);
    const TAutoList* List = Doc->Lists[0].get();
    auto ListOf = [&](int32_t Par) { return ListOfRef(GetParFormatField(Doc->Par(Par)->ParFormat, paList)); };
    EXPECT_EQ(ListOf(0), nullptr);
    EXPECT_EQ(ListOf(1), List);
    // Levels are stored from 0, so 1 is the second level.
    EXPECT_EQ(GetParFormatField(Doc->Par(1)->ParFormat, paListLevel), 1);
    EXPECT_EQ(ListOf(2), nullptr);   // the header's own paragraph after the nested list
    EXPECT_EQ(ListOf(3), List);
}

// Bullets written by word processors that keep the Symbol face's bullet at its
// private character: the face's declared symbol set makes the sign drawable.
TEST(OdtText, BulletsOfASymbolSetFaceAreInThatSet) {
    TOdt P;
    // Only the first face declares a symbol character set; Arial is there as the counterpart. The
    // styles use the name Symbol1, which differs from the family Symbol, so the character set must
    // be found through the declaration.
    P.FontFaces = "<style:font-face style:name=\"Symbol1\" svg:font-family=\"Symbol\" style:font-charset=\"x-symbol\"/>"
                  "<style:font-face style:name=\"Arial\" svg:font-family=\"Arial\"/>";
    // The bullet's bytes EF 82 B7 are the private-use character U+F0B7, which has a meaning just
    // in a symbol font.
    P.AutoStyles = "<text:list-style style:name=\"L1\"><text:list-level-style-bullet text:level=\"1\" text:bullet-char=\"\xEF\x82\xB7\">"
                   "<style:text-properties style:font-name=\"Symbol1\"/></text:list-level-style-bullet>"
                   "<text:list-level-style-bullet text:level=\"2\" text:bullet-char=\"-\"><style:text-properties "
                   "style:font-name=\"Arial\"/></text:list-level-style-bullet></text:list-style>";
    P.Body = "<text:list text:style-name=\"L1\"><text:list-item><text:p>one</text:p></text:list-item></text:list>";
    auto Doc = ReadOdtPackage(P);
    ASSERT_EQ(Doc->Lists.size(), 1u);
    const TListLevel& Symbol = Doc->Lists[0]->Levels[0];
    EXPECT_EQ(Symbol.LevelText, u"\uF0B7");
    // An unset font would mean that the level's own text properties were lost. The test stops
    // here, because the next check needs a real font.
    ASSERT_NE(Symbol.CharFormat[csFont], UnsetInt32);
    EXPECT_TRUE(IsSymbolFont(Symbol.CharFormat[csFont]));
    const TListLevel& Text = Doc->Lists[0]->Levels[1];
    ASSERT_NE(Text.CharFormat[csFont], UnsetInt32);
    EXPECT_FALSE(IsSymbolFont(Text.CharFormat[csFont]));
}

// Headings of an outline level without numbering start at their indent, not
// at the tab stop that would follow a label.
TEST(OdtText, HeadingsOfAnUnnumberedOutlineLevelStartAtTheMargin) {
    TOdt P;
    P.CommonStyles = ParStyle("Standard", "") +
                     "<style:style style:name=\"Heading_20_1\" style:display-name=\"Heading 1\" style:family=\"paragraph\" "
                     "style:default-outline-level=\"1\"/><style:style style:name=\"Heading_20_2\" style:display-name=\"Heading 2\" "
                     "style:family=\"paragraph\" style:default-outline-level=\"2\"/><text:outline-style style:name=\"Outline\">";
    // The two levels have the same layout and differ in the number format alone: it is empty for
    // level 1, which means no number, and "1" for level 2.
    for (const char* Level : {"1", "2"})
        P.CommonStyles += std::string("<text:outline-level-style text:level=\"") + Level + "\" style:num-format=\"" +
                          (Level[0] == '1' ? "" : "1") + "\"><style:list-level-properties text:list-level-position-and-space-mode="
                          "\"label-alignment\"><style:list-level-label-alignment text:label-followed-by=\"listtab\" "
                          "text:list-tab-stop-position=\"0.5in\" fo:text-indent=\"-0.5in\" fo:margin-left=\"0.5in\"/>"
                          "</style:list-level-properties></text:outline-level-style>";
    P.CommonStyles += "</text:outline-style>";
    P.Body = "<text:h text:style-name=\"Heading_20_1\" text:outline-level=\"1\">Plain</text:h>"
             "<text:h text:style-name=\"Heading_20_2\" text:outline-level=\"2\">Numbered</text:h>";
    auto Doc = ReadOdtPackage(P);
    ASSERT_EQ(Doc->Lists.size(), 1u);
    // The file asks for a tab after the label on both levels. On the level without a number it
    // must be dropped, or the heading would move to the tab stop.
    EXPECT_EQ(Doc->Lists[0]->Levels[0].Follow, lfNothing);
    EXPECT_EQ(Doc->Lists[0]->Levels[1].Follow, lfTab);
    TDoc& D = *Doc;
    // Lines exist after pagination only, and their positions are in pixels of the zoom, so the
    // view and the zoom are set first.
    D.ViewMode = 0;
    D.SetZoom(100);
    D.PaginateAll();
    ASSERT_FALSE(D.Par(0)->Lines.empty());
    ASSERT_FALSE(D.Par(1)->Lines.empty());
    // The indent of 0.5in and the first line's -0.5in cancel out, which puts the text at the
    // margin. At 96 pixels an inch, the half inch of the numbered heading is 48.
    EXPECT_EQ(D.Par(0)->Lines.front()->OffsetToX(0), 0);
    EXPECT_EQ(D.Par(1)->Lines.front()->OffsetToX(0), 48);   // the numbered level's label tabs to half an inch
    D.FreePages();
}

// A heading without a style of its own takes the heading style of its level,
// which files name with the blank written as "_20_".
TEST(OdtText, AHeadingWithoutAStyleTakesItsLevelsHeadingStyle) {
    TOdt P;
    P.CommonStyles = ParStyle("Standard", "") +
                     "<style:style style:name=\"Heading_20_2\" style:display-name=\"Heading 2\" style:family=\"paragraph\" "
                     "style:default-outline-level=\"2\"><style:text-properties fo:font-size=\"20pt\"/></style:style>";
    P.Body = "<text:h text:outline-level=\"2\">Title</text:h><text:p>Body</text:p>";
    auto Doc = ReadOdtPackage(P);
    // The lookup is by the style's name with a real blank, so the "_20_" must have been decoded.
    const int32_t Heading = Doc->Styles->IndexOfName("Heading 2");
    ASSERT_GE(Heading, 0);
    // The style is checked as well as the size: a copied font size alone would not make the
    // paragraph follow its style. 20pt reads 40 in half points.
    EXPECT_EQ(GetParFormatField(Doc->Par(0)->ParFormat, paStyle), Heading);
    EXPECT_EQ(CharFormatOf(*Doc, 0, 0)[csSize], 40);
    // The plain paragraph shows that the heading style goes to headings alone.
    EXPECT_NE(GetParFormatField(Doc->Par(1)->ParFormat, paStyle), Heading);
}

TEST(OdtText, FootnoteWithoutLabelShowsTheAutomaticMark) {
    const std::string Auto = ParStyle("Indented", "<style:paragraph-properties fo:text-indent=\"-0.2in\"/>");
    // Three notes: a footnote without a label, an endnote with a label of its own and an empty
    // body, and a note that does not say which kind it is.
    auto Doc = ReadOdtBody("<text:p>See<text:note text:id=\"n1\" text:note-class=\"footnote\"><text:note-citation>1</text:note-citation>"
                           "<text:note-body><text:p text:style-name=\"Indented\">Note text</text:p></text:note-body></text:note>"
                           " here<text:note text:note-class=\"endnote\"><text:note-citation text:label=\"*\">*</text:note-citation>"
                           "<text:note-body/></text:note><text:note><text:note-body><text:p>no class</text:p></text:note-body></text:note></text:p>",
                           Auto);
    // The first note shows the automatic number, <16>, and the second its label as ordinary text.
    // The note without a class leaves nothing behind, not even its text.
    EXPECT_EQ(MainText(*Doc), "See<16> here*<2>");
    // The mark is superscript, and the blank after it is not: the raised format must end with the
    // mark.
    EXPECT_EQ(CharFormatOf(*Doc, 0, 3)[csScript], 1);
    EXPECT_EQ(CharFormatOf(*Doc, 0, 4)[csScript], 0);
    // The first line of this note hangs to the left, so a tab follows the number and brings the
    // text to the indent. A note without such an indent has no tab.
    EXPECT_EQ(StoryText(*Doc, stFootnotes), "<16><9>Note text<2>");
    // An empty body still gives a whole note: number, blank and paragraph end.
    EXPECT_EQ(StoryText(*Doc, stEndnotes), "<16> <2>");
    TField* Ref = NthField(*Doc, fkNoteRef);
    // A reference in the text and the note's own field are linked to each other. The test stops if
    // the link is absent, since the lines below use the reference.
    ASSERT_TRUE(Ref && Ref->LinkedField);
    EXPECT_TRUE(Ref->NoteFlags & nfAutoNumbered);
    // A label given in the file switches the automatic numbering off.
    EXPECT_FALSE(NthField(*Doc, fkNoteRef, 1)->NoteFlags & nfAutoNumbered);
    EXPECT_EQ(NthField(*Doc, fkNoteText, 1)->IsEndnote, 1);
    EXPECT_EQ(FirstBrokenParagraph(*Doc), "");
}

// A file written with line ends and indents has tabs between the paragraphs of
// a note; they are no text, and the note's text is shown under the page.
TEST(OdtText, IndentsBetweenTheParagraphsOfANoteAreNoText) {
    auto Doc = ReadOdtBody("<text:p>See<text:note text:id=\"n1\" text:note-class=\"footnote\"><text:note-citation>1</text:note-citation>\n"
                           "\t\t\t<text:note-body>\n\t\t\t\t<text:p>Note text</text:p>\n\t\t\t\t<text:p>More</text:p>\n\t\t\t</text:note-body>\n"
                           "\t\t</text:note>.</text:p>");
    // The paragraphs have no hanging indent, so a <9> in this string would be white space of the
    // file taken as text.
    EXPECT_EQ(StoryText(*Doc, stFootnotes), "<16>Note text<2>|More<2>");
    TDoc& D = *Doc;
    D.ViewMode = 0;
    D.SetZoom(100);
    // The lines of the note are made when the pages are laid out. Before that, the check on Lines
    // below would say nothing.
    D.PaginateAll();
    const TPar* Note = D.Par(D.FirstParOfStory(stFootnotes));
    ASSERT_TRUE(Note);
    // A note that was not placed on a page would have no lines.
    EXPECT_FALSE(Note->Lines.empty());
    EXPECT_EQ(FirstBrokenParagraph(D), "");
    // Releases the pages made above, as a last step once the lines have been looked at.
    D.FreePages();
}

TEST(OdtText, FieldsCarryTheirCodesAndResults) {
    TOdt P;
    // N1 is a date with long day, month and year; N2 is a time with short minutes and a morning or
    // afternoon sign. The fields refer to them by name.
    P.AutoStyles = "<number:date-style style:name=\"N1\"><number:day number:style=\"long\"/><number:text>.</number:text>"
                   "<number:month number:style=\"long\"/><number:text>.</number:text><number:year number:style=\"long\"/>"
                   "</number:date-style><number:time-style style:name=\"N2\"><number:hours/><number:text>:</number:text>"
                   "<number:minutes number:style=\"short\"/><number:am-pm/></number:time-style>";
    // The bars are text of the paragraph and keep the results of the fields apart. The time has no
    // stored result, and one date names a data style that does not exist.
    P.Body = "<text:p><text:page-number style:num-format=\"i\">iv</text:page-number>|<text:date style:data-style-name=\"N1\">01.02.2024"
             "</text:date>|<text:time style:data-style-name=\"N2\"/>|<text:date style:data-style-name=\"none\">x</text:date>|"
             "<text:file-name text:display=\"full\">f.odt</text:file-name>|<text:chapter text:outline-level=\"2\">C</text:chapter>|"
             "<text:sender-city>Town</text:sender-city>|<text:a xlink:href=\"https://example.org/a#b\">link</text:a></text:p>";
    auto Doc = ReadOdtPackage(P);
    // The time without a result shows a blank, so the field still has something to stand for.
    EXPECT_EQ(MainText(*Doc), "iv|01.02.2024| |x|f.odt|C|Town|link<2>");
    std::vector<std::string> Codes;
    for (const auto& F : Doc->Fields)
        if (F && F->Kind == fkField) Codes.push_back(WideToUtf8(F->CodeText));
    // Eight elements give seven fields: the sender's city is kept as plain text.
    ASSERT_EQ(Codes.size(), 7u);
    EXPECT_EQ(Codes[0], "PAGE \\* roman");
    // Long day, month and year become dd, MM and yyyy, with the literal full stops between them.
    EXPECT_EQ(Codes[1], "DATE \\@ \"dd.MM.yyyy\"");
    // Short minutes give a single m, and the sign for morning and afternoon becomes tt.
    EXPECT_EQ(Codes[2], "TIME \\@ \"hh:mtt\"");
    // The unknown data style leaves the picture empty, but the field and its shown text stay.
    EXPECT_EQ(Codes[3], "DATE \\@ \"\"");
    EXPECT_EQ(Codes[4], "FILENAME \\p");
    AnsiString Address, Bookmark;
    // The address is split at the '#': the part behind it becomes the bookmark within the target.
    ParseHyperlinkFieldCode(Utf8ToWide(Codes[6]), Address, Bookmark, nullptr);
    EXPECT_EQ(Address, "https://example.org/a");
    EXPECT_EQ(Bookmark, "b");
    // Offset 31 is the first letter of "link", behind 30 characters of results and bars and the
    // bar before it. The underline of links comes from the program's options, so no fixed code is
    // expected.
    EXPECT_EQ(CharFormatOf(*Doc, 0, 31)[csUnderline], Options.Edit.HLinkULine);
}

TEST(OdtText, BookmarksAcrossParagraphs) {
    // One bookmark marks a point, and one runs from the first paragraph into the second. The last
    // end mark has no start and must be ignored.
    auto Doc = ReadOdtBody("<text:p><text:bookmark text:name=\"here\"/>a<text:bookmark-start text:name=\"span\"/>b</text:p>"
                           "<text:p>c<text:bookmark-end text:name=\"span\"/><text:bookmark-end text:name=\"none\"/></text:p>");
    EXPECT_EQ(MainText(*Doc), "ab<2>|c<2>");
    // The bookmarks are in the order of their starts, so index 1 is the one that spans both
    // paragraphs.
    ASSERT_TRUE(NthField(*Doc, fkBookmark, 1));
    EXPECT_EQ(NthField(*Doc, fkBookmark, 1)->CodeText, u"span");
    EXPECT_EQ(FirstBrokenParagraph(*Doc), "");
}

TEST(OdtText, ATwoColumnSectionGivesThreeSections) {
    const std::string Auto = "<style:style style:name=\"Sect1\" style:family=\"section\"><style:section-properties>"
                             "<style:columns fo:column-count=\"2\" fo:column-gap=\"0.5in\"><style:column style:rel-width=\"1*\"/>"
                             "<style:column style:rel-width=\"1*\"/><style:column-sep style:width=\"1pt\"/></style:columns>"
                             "</style:section-properties></style:style>";
    auto Doc = ReadOdtBody("<text:p>before</text:p><text:section text:name=\"S\" text:style-name=\"Sect1\"><text:p>in1</text:p>"
                           "<text:p>in2</text:p></text:section><text:p>after</text:p>",
                           Auto);
    // A section start ends the paragraph before it with a section break, and a section end does
    // the same to its last paragraph. Two breaks thus make three sections, the last of which ends
    // with the document.
    EXPECT_EQ(MainText(*Doc), "before<3>|in1<2>|in2<3>|after<2>");
    ASSERT_EQ(SectionCount(*Doc), 3);
    EXPECT_EQ(Doc->Sections[0]->SectFormat.ColumnCount, 1);
    EXPECT_EQ(Doc->Sections[1]->SectFormat.ColumnCount, 2);
    // The separator element in the columns turns on the line between them.
    EXPECT_EQ(Doc->Sections[1]->SectFormat.LineBetween, 1);
    // After the section the text goes back to one column, and it does so without a new page.
    EXPECT_EQ(Doc->Sections[2]->SectFormat.ColumnCount, 1);
    EXPECT_EQ(Doc->Sections[2]->SectFormat.BreakKind, sbContinuous);
    EXPECT_EQ(FirstBrokenParagraph(*Doc), "");
}

// The break kind of a section is that of the break that ends it: the text after a
// section goes on on the same page, also after a section that opens the document;
// a new page style after a section starts a new page.
TEST(OdtText, SectionsEndWithoutAPageBreakAndNewPageStylesBreakThePage) {
    struct TCase {
        const char* Body;
        const char* Text;
        std::vector<uint8_t> Kinds;   // of the sections carried by the breaks, in order
        int32_t Pages;
    };
    // In the third case x and a end with continuous breaks, because a section starts and ends
    // there. The break after y is a new page, since z names another page style. The last section
    // has no break of its own, so there is one kind fewer than there are sections.
    const std::vector<TCase> Cases = {
        {"<text:section text:name=\"A\"><text:p>a1</text:p><text:p>a2</text:p></text:section>"
         "<text:section text:name=\"B\"><text:p>b1</text:p></text:section>",
         "a1<2>|a2<3>|b1<2>", {sbContinuous}, 1},
        {"<text:section text:name=\"A\"><text:p>a1</text:p></text:section><text:p>after</text:p>",
         "a1<3>|after<2>", {sbContinuous}, 1},
        {"<text:p>x</text:p><text:section text:name=\"A\"><text:p>a</text:p></text:section><text:p>y</text:p>"
         "<text:p text:style-name=\"P1\">z</text:p>",
         "x<3>|a<3>|y<3>|z<2>", {sbContinuous, sbContinuous, sbNewPage}, 2},
        {"<text:section text:name=\"A\"><text:p>a</text:p></text:section><text:p text:style-name=\"P1\">z</text:p>",
         "a<3>|z<2>", {sbNewPage}, 2},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Body);
        TOdt P;
        // Both master pages use the same layout, so a new page comes from the change of page style
        // and not from a different page size.
        P.StylesAuto = "<style:page-layout style:name=\"pm1\"><style:page-layout-properties fo:page-width=\"8.5in\" "
                       "fo:page-height=\"11in\"/></style:page-layout>";
        P.MasterStyles = "<style:master-page style:name=\"Standard\" style:page-layout-name=\"pm1\"/>"
                         "<style:master-page style:name=\"Wide\" style:page-layout-name=\"pm1\"/>";
        P.AutoStyles = "<style:style style:name=\"P1\" style:family=\"paragraph\" style:master-page-name=\"Wide\"/>";
        P.Body = C.Body;
        auto Doc = ReadOdtPackage(P);
        EXPECT_EQ(MainText(*Doc), C.Text);
        std::vector<uint8_t> Kinds;
        // The paragraphs of the main text come first in the document. Paragraphs that end with an
        // ordinary mark have no section break and are passed over.
        for (int32_t I = 0; I < Doc->StoryParCounts[stMain]; ++I)
            if (const TSection* S = Doc->Par(I)->SectionBreak()) Kinds.push_back(S->SectFormat.BreakKind);
        EXPECT_EQ(Kinds, C.Kinds);
        // The page count is known after the layout, and it shows that the break kinds have their
        // effect.
        Doc->PaginateAll();
        EXPECT_EQ(Doc->PageCount(), C.Pages);
        EXPECT_EQ(FirstBrokenParagraph(*Doc), "");
    }
}

TEST(OdtText, MasterPagesGiveSectionsHeadersAndPageNumbering) {
    TOdt P;
    // pm1 is an upright page with a header style. pm2 lies on its side, has three columns and
    // counts in small roman numerals.
    P.StylesAuto = "<style:page-layout style:name=\"pm1\"><style:page-layout-properties fo:page-width=\"8.5in\" fo:page-height=\"11in\" "
                   "fo:margin-top=\"1in\" fo:margin-left=\"1in\" fo:margin-right=\"1in\" style:num-format=\"1\"/><style:header-style>"
                   "<style:header-footer-properties fo:min-height=\"0in\" fo:margin-bottom=\"0.2in\"/></style:header-style></style:page-layout>"
                   "<style:page-layout style:name=\"pm2\"><style:page-layout-properties fo:page-width=\"11in\" fo:page-height=\"8.5in\" "
                   "style:print-orientation=\"landscape\" style:num-format=\"i\"><style:columns fo:column-count=\"3\"/>"
                   "</style:page-layout-properties></style:page-layout>";
    P.MasterStyles = "<style:master-page style:name=\"Standard\" style:page-layout-name=\"pm1\"><style:header><text:p>Head "
                     "<text:page-number>1</text:page-number></text:p></style:header><style:footer-left><text:p>even</text:p>"
                     "</style:footer-left></style:master-page><style:master-page style:name=\"Wide\" style:page-layout-name=\"pm2\"/>";
    P.CommonStyles = ParStyle("Breaking", "<style:paragraph-properties fo:break-before=\"page\"/>");
    P.AutoStyles = "<style:style style:name=\"P1\" style:family=\"paragraph\" style:master-page-name=\"Wide\"/>";
    // The second paragraph changes the page style; the third breaks the page without naming one.
    P.Body = "<text:p>one</text:p><text:p text:style-name=\"P1\">two</text:p><text:p text:style-name=\"Breaking\">three</text:p>";
    auto Doc = ReadOdtPackage(P);
    EXPECT_EQ(MainText(*Doc), "one<3>|two<3>|three<2>");
    ASSERT_EQ(SectionCount(*Doc), 3);
    const TSection& First = *Doc->Sections[0];
    // 8.5 x 1440 = 12240 twips.
    EXPECT_EQ(First.PageParams.PageWidth, 12240);
    // The file's top margin ends where the header begins, so with a header it becomes the header's
    // distance. The text starts lower by the header's minimum height of 0 and its bottom margin of
    // 0.2in, which is 288 twips.
    EXPECT_EQ(First.PageParams.HeaderDistance, 1440);
    EXPECT_EQ(First.PageParams.TopMargin, 1440 + 288);
    // A footer for left pages needs even and odd pages to differ, which turns facing pages on.
    EXPECT_EQ(First.PageParams.FacingPages, 1);
    ASSERT_TRUE(First.HeaderFooters[hfHeader]);
    EXPECT_TRUE(First.HeaderFooters[hfEvenFooter]);
    const TSection& Wide = *Doc->Sections[1];
    EXPECT_EQ(Wide.PageParams.Orientation, 1);
    // 3 is the code of small roman numerals, the same as for "i" in the table of number formats
    // above.
    EXPECT_EQ(Wide.PageNumberStyle, 3);
    EXPECT_EQ(Wide.PageNumberStart, 1);   // lower-case roman after Arabic restarts
    EXPECT_EQ(Wide.SectFormat.ColumnCount, 3);
    EXPECT_EQ(Wide.SectFormat.EqualColumns, 1);
    EXPECT_EQ(Wide.SectFormat.BreakKind, sbNewPage);
    // The master page without a header gives an empty one, not the section's before.
    ASSERT_TRUE(Wide.HeaderFooters[hfHeader]);
    EXPECT_NE(Wide.HeaderFooters[hfHeader], First.HeaderFooters[hfHeader]);
    // The stories stand section by section. The second section has two empty ones in place of
    // those of its page style, so it does not inherit the first section's. The third was started
    // by a page break without a style and is back on Standard, with "Head 1" and "even" again.
    EXPECT_EQ(StoryText(*Doc, stHeadersFooters), "Head 1<2>|even<2>|<2>|<2>|Head 1<2>|even<2>");
    EXPECT_EQ(FirstBrokenParagraph(*Doc), "");
}

// A file whose only page style is not called "Standard" (as other writers make
// them): a page break that names no page style keeps the header and the page
// size of the page style in force, in a paragraph and before a table alike.
TEST(OdtText, PageBreaksWithoutAStandardPageStyleKeepThePageStyleInForce) {
    TOdt P;
    P.StylesAuto = "<style:page-layout style:name=\"PL0\"><style:page-layout-properties fo:page-width=\"21cm\" "
                   "fo:page-height=\"29.7cm\"/></style:page-layout>";
    // MP0 is the sole page style, so a page break without a style cannot fall back to one named
    // Standard.
    P.MasterStyles = "<style:master-page style:name=\"MP0\" style:page-layout-name=\"PL0\"><style:header><text:p>Head</text:p>"
                     "</style:header></style:master-page>";
    P.AutoStyles = "<style:style style:name=\"P1\" style:family=\"paragraph\" style:master-page-name=\"MP0\">"
                   "<style:paragraph-properties fo:break-before=\"page\"/></style:style>"
                   "<style:style style:name=\"P2\" style:family=\"paragraph\"><style:paragraph-properties "
                   "fo:break-before=\"page\"/></style:style><style:style style:name=\"T1\" style:family=\"table\">"
                   "<style:table-properties fo:break-before=\"page\"/></style:style>";
    // The first paragraph asks for a page break too, but nothing stands before it, so it makes no
    // empty page. The table carries its break in its own style.
    P.Body = "<text:p text:style-name=\"P1\">one</text:p><text:p text:style-name=\"P2\">two</text:p>"
             "<table:table table:style-name=\"T1\"><table:table-row><table:table-cell><text:p>three</text:p>"
             "</table:table-cell></table:table-row></table:table>";
    auto Doc = ReadOdtPackage(P);
    EXPECT_EQ(MainText(*Doc), "one<3>|two<3>|three<2>");
    ASSERT_EQ(SectionCount(*Doc), 3);
    for (int I = 0; I < 3; ++I) {
        SCOPED_TRACE(I);
        const TSection& S = *Doc->Sections[size_t(I)];
        // 21cm is 11905.5 twips, stored as 11906, and 29.7cm is 16838.
        EXPECT_EQ(S.PageParams.PageWidth, 11906);
        EXPECT_EQ(S.PageParams.PageHeight, 16838);
        EXPECT_TRUE(S.HeaderFooters[hfHeader]);
    }
    // Each of the three sections has a header of its own with the same text.
    EXPECT_EQ(StoryText(*Doc, stHeadersFooters), "Head<2>|Head<2>|Head<2>");
    EXPECT_EQ(FirstBrokenParagraph(*Doc), "");
}

// Long tables name an automatic style in every cell, and their files hold
// thousands of those styles: each is found by name at once (the whole list was
// walked for every cell, minutes for a 500-page file), and of two styles with
// one name the first counts.
TEST(OdtText, TableStylesAreFoundAmongThousands) {
    constexpr int Cells = 12000;
    TOdt P;
    P.MasterStyles = "<style:master-page style:name=\"Standard\"/><style:master-page style:name=\"Other\"/>";
    // These two names occur again at the end of the list with the opposite content: here Br names
    // a page style and Same does not. A lookup that takes the last one would put the break before
    // the wrong table.
    P.AutoStyles = "<style:style style:name=\"Br\" style:family=\"table\" style:master-page-name=\"Other\"/>"
                   "<style:style style:name=\"Same\" style:family=\"table\"/>";
    std::string Rows;
    // Each row has one cell with a style of its own, which gives 12000 lookups among more than
    // 12000 styles.
    for (int I = 0; I < Cells; ++I) {
        const std::string Name = "ce" + std::to_string(I);
        P.AutoStyles += "<style:style style:name=\"" + Name + "\" style:family=\"table-cell\"/>";
        Rows += "<table:table-row><table:table-cell table:style-name=\"" + Name + "\"><text:p>c</text:p>"
                "</table:table-cell></table:table-row>";
    }
    P.AutoStyles += "<style:style style:name=\"Same\" style:family=\"table\" style:master-page-name=\"Other\"/>"
                    "<style:style style:name=\"Br\" style:family=\"table\"/>";
    P.Body = "<text:p>one</text:p><table:table table:style-name=\"Same\">" + Rows +
             "</table:table><table:table table:style-name=\"Br\"><table:table-row><table:table-cell><text:p>two</text:p>"
             "</table:table-cell></table:table-row></table:table>";
    // The steady clock does not jump when the system time is set.
    const auto Start = std::chrono::steady_clock::now();
    auto Doc = ReadOdtPackage(P);
    const double Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
    // The limit leaves room for slow machines. Walking the list for each cell would take about
    // 12000 x 12000 / 2 = 72 million name comparisons.
    EXPECT_LT(Seconds, 30.0);
    // Only the second table starts a page style: the first "Same" names none, the first "Br" does.
    std::string Expected = "one<2>|";
    // Starts at 1 because the last cell is added below: its paragraph ends with <3>, the break in
    // front of the second table.
    for (int I = 1; I < Cells; ++I) Expected += "c<2>|";
    EXPECT_EQ(MainText(*Doc), Expected + "c<3>|two<2>");
    EXPECT_EQ(SectionCount(*Doc), 2);
    EXPECT_EQ(FirstBrokenParagraph(*Doc), "");
}

// A first-page style names the page style that follows it: the next page takes that one.
TEST(OdtText, PageBreaksAfterAFirstPageStyleTakeTheStyleItNames) {
    TOdt P;
    P.MasterStyles = "<style:master-page style:name=\"MP0\"><style:header><text:p>Default</text:p></style:header>"
                     "</style:master-page><style:master-page style:name=\"MPF0\" style:next-style-name=\"MP0\"><style:header>"
                     "<text:p>First</text:p></style:header></style:master-page>";
    // P1 starts the document on the first-page style. P2 breaks the page without naming a style,
    // so the next one has to come from the page style in force.
    P.AutoStyles = "<style:style style:name=\"P1\" style:family=\"paragraph\" style:master-page-name=\"MPF0\"/>"
                   "<style:style style:name=\"P2\" style:family=\"paragraph\"><style:paragraph-properties "
                   "fo:break-before=\"page\"/></style:style>";
    P.Body = "<text:p text:style-name=\"P1\">one</text:p><text:p text:style-name=\"P2\">two</text:p>"
             "<text:p text:style-name=\"P2\">three</text:p>";
    auto Doc = ReadOdtPackage(P);
    ASSERT_EQ(SectionCount(*Doc), 3);
    // MPF0 names MP0 as its successor, which gives the second page the header "Default". MP0 names
    // none, so the third page stays with it.
    EXPECT_EQ(StoryText(*Doc, stHeadersFooters), "First<2>|Default<2>|Default<2>");
}

TEST(OdtText, MarksOutsideParagraphsOfStoriesKeepTheFieldsWhole) {
    TOdt P;
    // The header holds a page number outside of a paragraph, and in the footer a bookmark starts
    // behind the last paragraph and is never ended.
    P.MasterStyles = "<style:master-page style:name=\"Standard\"><style:header><text:page-number>1</text:page-number>"
                     "</style:header><style:footer><text:p>F</text:p><text:bookmark-start text:name=\"b\"/></style:footer>"
                     "</style:master-page>";
    // The note has a bookmark behind its last paragraph, where no text can carry it.
    P.Body = "<text:p>a<text:note text:note-class=\"footnote\"><text:note-citation>1</text:note-citation><text:note-body>"
             "<text:p>n</text:p><text:bookmark text:name=\"after\"/></text:note-body></text:note></text:p>";
    auto Doc = ReadOdtPackage(P);
    EXPECT_EQ(MainText(*Doc), "a<16><2>");
    EXPECT_EQ(StoryText(*Doc, stFootnotes), "<16>n<2>");
    // Just the footer gives a paragraph; the header had no paragraph for its page number.
    EXPECT_EQ(StoryText(*Doc, stHeadersFooters), "F<2>");
    // The stray page number's text went with its paragraph, and the field with it.
    for (const auto& F : Doc->Fields) EXPECT_FALSE(F && F->Kind == fkField) << WideToUtf8(F->CodeText);
    EXPECT_TRUE(NthField(*Doc, fkBookmark));   // a mark alone follows the note's last paragraph
    EXPECT_EQ(FirstBrokenParagraph(*Doc), "");
}

// Makes a picture of 384 x 384 pixels, which is 4 inches at 96 pixels an inch. The bytes come back
// in a string, since the package members are strings.
std::string BigPng() {
    TPNGImage Png;
    Png.SetSize(384, 384, 24);
    TMemory Bytes;
    Png.SaveToStream(Bytes);
    return Bytes.AsText();
}

TEST(OdtText, FramedPicturesAreScaledToTheirFrame) {
    TOdt P;
    P.Extra.push_back({"Pictures/p.png", BigPng()});
    // Four frames: two show the same picture at different sizes, one written with "./" in front,
    // one points out of the package, and one holds text.
    P.Body = "<text:p>a<draw:frame svg:width=\"2in\" svg:height=\"1in\"><draw:image xlink:href=\"Pictures/p.png\"/></draw:frame>"
             "<draw:frame svg:width=\"80in\" svg:height=\"80in\"><draw:image xlink:href=\"./Pictures/p.png\"/></draw:frame>"
             "<draw:frame svg:width=\"1in\" svg:height=\"1in\"><draw:image xlink:href=\"../outside.png\"/></draw:frame>"
             "<draw:frame svg:width=\"1in\" svg:height=\"1in\"><draw:text-box><text:p>boxed</text:p></draw:text-box></draw:frame>b</text:p>"
             "<text:p>c</text:p>";
    auto Doc = ReadOdtPackage(P);
    // Each <10> is a picture. The frame that points outside leaves none, and the text of the box
    // follows as a paragraph behind the one that holds the frame.
    EXPECT_EQ(MainText(*Doc), "a<10><10>b<2>|boxed<2>|c<2>");
    ASSERT_EQ(Doc->Shapes.size(), 2u);
    const TShapeProps& Small = Doc->Shapes[0]->Props;
    // The percentages below refer to this width, 4 x 1440 = 5760 twips, so the test stops if it
    // differs.
    ASSERT_EQ(Small.GoalWidth, 5760);
    // 2 of 4 inches are 50%, and 1 of 4 inches is 25%: the two directions are scaled separately.
    EXPECT_EQ(Small.ScaleX, 50);
    EXPECT_EQ(Small.ScaleY, 25);
    // 80 of 4 inches would be 2000%, but the scale stops at 1000.
    EXPECT_EQ(Doc->Shapes[1]->Props.ScaleX, 1000);
}

TEST(OdtText, TableOfContentsLinksFindTheirHeadings) {
    TOdt P;
    // The links aim at names that occur nowhere else in the file, so the headings have to be found
    // in another way and given bookmarks.
    P.Body = "<text:table-of-content text:name=\"TOC\"><text:table-of-content-source text:outline-level=\"10\"/><text:index-body>"
             "<text:index-title><text:p>Contents</text:p></text:index-title>"
             "<text:p><text:a xlink:href=\"#__RefHeading__1_x|outline\">One</text:a></text:p>"
             "<text:p><text:a xlink:href=\"#__RefHeading__2_x|outline\">Two</text:a></text:p></text:index-body></text:table-of-content>"
             "<text:h text:outline-level=\"1\">One</text:h><text:p>body</text:p><text:h text:outline-level=\"2\">Two</text:h>";
    auto Doc = ReadOdtPackage(P);
    EXPECT_EQ(MainText(*Doc), "Contents<2>|One<2>|Two<2>|One<2>|body<2>|Two<2>");
    // The field of the contents starts before the links inside it, which makes it the first of its
    // kind.
    TField* Toc = NthField(*Doc, fkField);
    ASSERT_TRUE(Toc);
    // The file asks for ten outline levels, and the code is limited to nine.
    EXPECT_EQ(Toc->CodeText, u"TOC \\h \\o \"1-9\"");
    std::vector<std::string> Targets;
    for (const auto& F : Doc->Fields)
        if (F && F->Kind == fkField && F->FieldType == ftHyperlink) {
            AnsiString Address, Bookmark;
            ParseHyperlinkFieldCode(F->CodeText, Address, Bookmark, nullptr);
            Targets.push_back(Bookmark);
        }
    // The names from the file are replaced by h1 and h2, in the order of the links.
    EXPECT_EQ(Targets, (std::vector<std::string>{"h1", "h2"}));
    EXPECT_EQ(CharFormatOf(*Doc, 1, 0)[csUnderline], CharFormatOf(*Doc, 0, 0)[csUnderline]);   // no link look in the TOC
    EXPECT_EQ(FirstBrokenParagraph(*Doc), "");
}

// ---------------------------------------------------------------------------
// Settings, metadata and the package

TEST(OdtPackage, ViewSettingsAndMetadata) {
    TOdt P;
    P.Body = "<text:p>x</text:p>";
    // The zoom factor is not a number. The bad value must not keep the rest of the package from
    // being read.
    P.Settings = "<config:config-item-set config:name=\"ooo:view-settings\"><config:config-item-map-indexed config:name=\"Views\">"
                 "<config:config-item-map-entry><config:config-item config:name=\"ZoomType\">3</config:config-item>"
                 "<config:config-item config:name=\"ZoomFactor\">big</config:config-item></config:config-item-map-entry>"
                 "</config:config-item-map-indexed></config:config-item-set>";
    // The initial creator becomes the author and the other creator the last author. Blanks around
    // the title are cut off, and the keywords are joined with a comma.
    P.Meta = "<dc:title> The title </dc:title><meta:initial-creator>Ann</meta:initial-creator><dc:creator>Bob</dc:creator>"
             "<meta:keyword>one</meta:keyword><meta:keyword>two</meta:keyword><meta:creation-date>2020-05-06T07:08:09</meta:creation-date>"
             "<meta:generator>x</meta:generator>";
    auto Doc = ReadOdtPackage(P);
    EXPECT_EQ(Doc->DocProps.Title, u"The title");
    EXPECT_EQ(Doc->DocProps.Author, u"Ann");
    EXPECT_EQ(Doc->DocProps.LastAuthor, u"Bob");
    EXPECT_EQ(Doc->DocProps.Keywords, u"one, two");
    // A zero would mean that the creation date was not understood; the exact value is not
    // compared.
    EXPECT_NE(Doc->DocProps.CreationTime, 0);
}

TEST(OdtPackage, EncryptedAndDamagedPackagesAreReportedNotReadAsEmpty) {
    TOdt Encrypted;
    Encrypted.Body = "<text:p>secret</text:p>";
    // The encryption entry in the manifest is what makes the package count as encrypted; the
    // content itself is readable here.
    Encrypted.Extra.push_back({"META-INF/manifest.xml", "<manifest:manifest><manifest:file-entry manifest:full-path=\"content.xml\">"
                                                       "<manifest:encryption-data/></manifest:file-entry></manifest:manifest>"});
    // Opens from memory and hands back both the result and the success flag. Options points into
    // Bytes without a copy, so the string has to live until OpenDocument returns. The local
    // Options hides the program's options of the same name.
    auto Open = [](const std::string& Bytes, TOpenResult& Result, bool& Ok) {
        auto Doc = std::make_unique<TDoc>(true);
        TDocOpeningOptions Options;
        Options.FromMemory = 1;
        Options.Format = dfOdt;
        Options.Data = reinterpret_cast<const uint8_t*>(Bytes.data());
        Options.Size = int32_t(Bytes.size());
        Ok = OpenDocument(*Doc, Options, {}, &Result);
        return Doc;
    };
    TMessageBoxScript Script({});
    TOpenResult Result;
    // Starts as true, so that the false expected below must come from the opening.
    bool Ok = true;
    Open(Encrypted.Build(), Result, Ok);
    EXPECT_FALSE(Ok);
    EXPECT_NE(Result.ErrorMessage.find("cannot be opened because it is encrypted."), std::string::npos) << Result.ErrorMessage;

    TOdt Damaged;
    Damaged.Body = "<text:p>first</text:p><text:p>second</text:p>";
    std::string Bytes = Damaged.Build();
    // The member is stored uncompressed, so its text can be found in the package. Replacing one
    // letter keeps the sizes and offsets valid and breaks the checksum alone.
    const size_t At = Bytes.find("second");
    ASSERT_NE(At, std::string::npos);
    Bytes[At] = 'S';   // the stored checksum no longer fits
    // Cleared, so that the message of the encrypted package cannot pass for the one expected now.
    Result = {};
    Open(Bytes, Result, Ok);
    EXPECT_FALSE(Ok);   // without a window the file counts as failed
    EXPECT_NE(Result.ErrorMessage.find("is damaged. Only part of it could be read."), std::string::npos) << Result.ErrorMessage;
}

// A zip bomb (a member packed far beyond what any document packs) is refused
// whole as a damaged file, with one message whichever package holds it.
TEST(OdtPackage, AZipBombIsRefusedAsDamagedInEveryPackageFormat) {
    // 3 << 20 is 3 MiB of blanks, which pack down to a tiny fraction of that.
    const std::string Bomb = "<x>" + std::string(3 << 20, ' ') + "</x>";
    struct TCase {
        const char* Name;
        int32_t Format;
        std::vector<std::pair<std::string, std::string>> Members;
    };
    const TCase Cases[] = {
        {"ODT", dfOdt, {{"mimetype", "application/vnd.oasis.opendocument.text"}, {"content.xml", Bomb}}},
        {"DOCX",
         dfDocx,
         {{"[Content_Types].xml",
           "<Types><Override PartName=\"/word/document.xml\" "
           "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/></Types>"},
          {"word/document.xml", Bomb}}},
    };
    for (const TCase& Case : Cases) {
        // A new folder for each case, so that the members of one package do not end up in the
        // other.
        TScratchFolder Scratch;
        for (const auto& [Name, Data] : Case.Members) {
            // Member names such as word/document.xml contain a folder, which must exist before the
            // file is written.
            std::filesystem::create_directories(std::filesystem::path(Scratch.File("parts/" + Name)).parent_path());
            WriteFile(Scratch.File("parts/" + Name), Data);
        }
        // Needs a packer that compresses; OdtZip above stores its members and would give a file as
        // large as the text.
        ASSERT_TRUE(ZipFolder(Scratch.File("parts"), Scratch.File("bomb.zip")));
        const std::string Bytes = ReadFile(Scratch.File("bomb.zip"));
        // Makes sure that the package is a bomb at all: below 100000 bytes for over 3 million
        // bytes of text is a ratio of more than 30 to 1.
        ASSERT_LT(Bytes.size(), 100000u);
        auto Doc = std::make_unique<TDoc>(true);
        TDocOpeningOptions Options;
        Options.FromMemory = 1;
        Options.Format = Case.Format;
        Options.Data = reinterpret_cast<const uint8_t*>(Bytes.data());
        Options.Size = int32_t(Bytes.size());
        TOpenResult Result;
        TMessageBoxScript Script({});
        EXPECT_FALSE(OpenDocument(*Doc, Options, {}, &Result)) << Case.Name;
        // The reason stands behind the first line end. The comparison begins there, so the first
        // line of the message is left open.
        const size_t Line = Result.ErrorMessage.find('\r');
        ASSERT_NE(Line, std::string::npos) << Case.Name << ": " << Result.ErrorMessage;
        EXPECT_EQ(Result.ErrorMessage.substr(Line + 1), "The file is damaged, or it is not a document in the format it was read as.")
            << Case.Name;
        // The document has a single paragraph, which shows that no part of the content was taken
        // over.
        EXPECT_EQ(Doc->ParCount(), 1) << Case.Name;
    }
}

TEST(OdtPackage, TemplatesAreDetectedAsOpenDocumentText) {
    TOdt P;
    // The type for templates differs from that of documents by its ending, and no format is named
    // when opening, so the detection has to accept it.
    P.Mimetype = "application/vnd.oasis.opendocument.text-template";
    P.Body = "<text:p>from a template</text:p>";
    TScratchFolder Scratch;
    const std::string Path = (std::filesystem::path(Scratch.Path()) / "t.ott").string();
    // The stream is a temporary and closes at the end of the statement, so the file is complete
    // before it is opened. Binary mode keeps the zip bytes unchanged.
    std::ofstream(Path, std::ios::binary) << P.Build();
    bool Ok = false;
    auto Doc = OpenFileAs(dfDetect, Path, &Ok);
    ASSERT_TRUE(Ok);
    EXPECT_EQ(Doc->FormatId, dfOdt);
    EXPECT_EQ(MainText(*Doc), "from a template<2>");
}

// The web form another office program writes when it turns a web page into a text
// document: read as the text it holds, never as plain text (whose encoding
// question would also stop a batch conversion).
TEST(OdtPackage, TheWebFormIsDetectedAsOpenDocumentText) {
    const std::string Path = test::DataPath("readers/text-web.odt");
    bool Ok = false;
    // In place before the opening, so that a question about the encoding would be found in
    // Questions below.
    TMessageBoxScript Script({});
    auto Doc = OpenFileAs(dfDetect, Path, &Ok);
    ASSERT_TRUE(Ok);
    EXPECT_EQ(Doc->FormatId, dfOdt);
    EXPECT_TRUE(Script.Questions.empty());
    const std::string Text = MainText(*Doc);
    EXPECT_NE(Text.find("Heading of the page"), std::string::npos) << Text;
    EXPECT_NE(Text.find("First paragraph from the web."), std::string::npos) << Text;
    // A zip file starts with "PK", so finding it would mean that the package was read as plain
    // text.
    EXPECT_EQ(Text.find("PK"), std::string::npos) << Text;
}

// ---------------------------------------------------------------------------
// Real files

TEST(OdtCorpus, EveryCorpusFileOpensOrFailsWithAMessage) {
    const std::filesystem::path Root = "/work/shared/corpus";
    // Machines without the corpus skip the test, so it does not count as failed there.
    if (!std::filesystem::exists(Root / "odt")) GTEST_SKIP() << "no shared corpus here";
    TScratchFolder Scratch;
    const std::filesystem::path Temp = Scratch.Path();
    // The files that may fail to open; a failure of another file is an error, even with a message.
    const std::set<std::string> Encrypted = {"encrypted-with-pwd_hello.odt", "PasswordProtected.odt"};
    // Damaged packages: each in a process of its own, opened or refused with a
    // message, never crashing or hanging.
    for (const auto& Entry : std::filesystem::directory_iterator(Root / "malformed/odt")) {
        // The program gets a copy in the scratch folder, which leaves the shared files untouched.
        const std::filesystem::path Copy = Temp / Entry.path().filename();
        std::filesystem::copy_file(Entry.path(), Copy, std::filesystem::copy_options::overwrite_existing);
        // In a process of its own a crash ends that process and not the test run, and it can be
        // reported with the file's name.
        const int Outcome = test::OpenFileInOwnProcess(Copy.string());
        EXPECT_TRUE(Outcome == test::opOpened || Outcome == test::opRefusedWithMessage)
            << Entry.path().filename().string() << ": " << Outcome;
    }
    for (const char* Folder : {"odt"})
        for (const auto& Entry : std::filesystem::directory_iterator(Root / Folder)) {
            const std::filesystem::path Copy = Temp / Entry.path().filename();
            std::filesystem::copy_file(Entry.path(), Copy, std::filesystem::copy_options::overwrite_existing);
            bool Ok = false;
            TOpenResult Result;
            TMessageBoxScript Script({});
            auto Doc = OpenFileAs(dfDetect, Copy.string(), &Ok, &Result);
            const std::string Name = Entry.path().filename().string();
            if (Ok) {
                EXPECT_EQ(FirstBrokenParagraph(*Doc), "") << Name;
                if (std::string(Folder) == "odt") EXPECT_EQ(Doc->FormatId, dfOdt) << Name;
            } else {
                // A refusal without a message would leave the user with no reason, so the message
                // is required even for the encrypted files.
                EXPECT_FALSE(Result.ErrorMessage.empty()) << Name;
                if (std::string(Folder) == "odt") EXPECT_TRUE(Encrypted.count(Name)) << Name << ": " << Result.ErrorMessage;
            }
        }
}

// What LibreOffice's text conversion shows of a few corpus files, paragraph by
// paragraph (it is the reference reader of these files).
TEST(OdtCorpus, TextMatchesTheReferenceReader) {
    const std::filesystem::path Root = "/work/shared/corpus/odt";
    if (!std::filesystem::exists(Root)) GTEST_SKIP() << "no shared corpus here";
    TScratchFolder Scratch;
    struct TCase {
        const char* File;
        std::vector<std::string> Contains;   // paragraphs (or their starts) in the main text
    };
    // The accented letters are single bytes such as E9, the form in which MainText gives them, and
    // not UTF-8. The parts are searched for in the text, so they need not be whole paragraphs.
    const TCase Cases[] = {
        {"DUMMY.odt", {"A text before footnote<16>.", "A text before endnote<16>."}},
        {"endnote.odt", {"Some text<16> with an endnote."}},
        {"bookmark.odt", {"Lettre \xE0 \xC9lise (cf. page 1)."}},
        {"base_text.odt", {"odfdo Test Case Document<2>|This is the first paragraph.<2>|This is the second paragraph.<2>",
                           "Level 2 Title<2>", "This is the last paragraph with diacritical signs: \xE9\xE8<3>",
                           "This is the second paragraph with an external link inside."}},
    };
    for (const TCase& C : Cases) {
        const std::filesystem::path Copy = std::filesystem::path(Scratch.Path()) / C.File;
        std::filesystem::copy_file(Root / C.File, Copy, std::filesystem::copy_options::overwrite_existing);
        bool Ok = false;
        auto Doc = OpenFileAs(dfDetect, Copy.string(), &Ok);
        // Stops at a file that does not open, since comparing its text would merely add misleading
        // failures.
        ASSERT_TRUE(Ok) << C.File;
        const std::string Text = MainText(*Doc);
        // The message holds the file, the part that was not found and the whole text, which is
        // enough to see the difference without running the test again.
        for (const std::string& Part : C.Contains) EXPECT_NE(Text.find(Part), std::string::npos) << C.File << ": " << Part << "\n" << Text;
    }
}

} // namespace QV_FILE_NS
} // namespace qv
