// E-books we write, checked by epubcheck: books of small documents covering no
// headings, nested headings, size splitting, footnotes and endnotes, a cover
// picture, uneven and merged tables, HTML lists and manual lists, small caps,
// symbol glyphs, embedded fonts and each kind of link must have no error.
#include "document/Doc.h"
#include "foundation/Options.h"
#include "formats/Ebook.h"
#include "tests/RunProgram.h"
#include "tests/TestSupport.h"
#include "tests/files/FilesTestSupport.h"
#include "tests/peer/EpubCheck.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

namespace qv {
namespace QV_FILE_NS {

// Makes small RTF documents, loads each through the RTF reader, saves it as an e-book and hands
// all the files to epubcheck together. A name from EpBooks drives each step: EpBody looks up its
// RTF body, EpRtf puts the shared header around it, and the test uses the name for the file, the
// trace and the choice of save options. The options are global, so the test resets them for each
// book and puts the user's values back at the end. This constant is the picture's data as hex
// digits, the form in which an RTF \pict group holds it.
const char* const EpPng =
    "89504e470d0a1a0a0000000d4948445200000004000000040802000000269309290000001049444154789c63f8cfc000470cc47100ae930ff1d"
    "05f239e0000000049454e44ae426082";

// Gives every body the same header, so bodies can rely on its numbers: \f1 is Arial, \f2 the
// Symbol font, and \s1 to \s3 are the heading styles. The closing brace of the document is added
// here, so the braces inside Body must balance.
std::string EpRtf(const std::string& Body) {
    return "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\froman Times New Roman;}{\\f1\\fswiss Arial;}{\\f2\\fnil\\fcharset2 Symbol;}}"
           "{\\stylesheet{\\s0 Normal;}{\\s1\\b\\fs32 heading 1;}{\\s2\\b\\fs28 heading 2;}{\\s3\\b\\fs24 heading 3;}}" +
           Body + "}";
}

// Declared ahead because the test below uses it, while its definition needs the table of bodies
// further down.
std::string EpBody(const std::string& Name);

// Each name needs a body in EpBodies, except "ManualLists", which EpBody maps to another entry. A
// new name without a body makes the lookup throw.
const char* const EpBooks[] = {"NoHeadings", "NestedHeadings", "SizeSplitting", "Notes", "Cover", "CoverInsideTheText",
                               "Tables", "Lists", "NestedBulletsAndNumbers", "ManualLists", "EmbeddedFonts",
                               "SmallCapsAndSymbols", "Links"};

// Every book is written first, then all are checked in one run of epubcheck.
TEST(EbookPeer, EpubcheckFindsNoErrorInAnyBook) {
    if (test::EpubCheckJar().empty()) GTEST_SKIP() << "epubcheck is not installed";
    // Puts the global options back in a destructor, so this also happens when an ASSERT leaves the
    // test in the middle of the loop.
    struct TRestore {
        TLoadSaveOptions Saved = Options.LoadSave;
        ~TRestore() { Options.LoadSave = Saved; }
    } Restore;
    test::TScratchFolder Folder;
    std::vector<std::string> Books;
    for (const std::string Name : EpBooks) {
        SCOPED_TRACE(Name);
        // Starts every book from default options. Without this, the font setting made for
        // "EmbeddedFonts" would still hold for "SmallCapsAndSymbols" and "Links", which come after
        // it.
        Options.LoadSave = TLoadSaveOptions{};
        if (Name == "EmbeddedFonts") Options.LoadSave.EbookFntSave = 2;
        if (Name == "ManualLists") Options.LoadSave.EbookForceManualLists = 1;
        bool Read = false;
        auto Doc = test::ReadRtfText(EpRtf(EpBody(Name)), {}, &Read);
        // A body that cannot be read, or a book that cannot be saved, ends the test at once, so
        // epubcheck runs only when all the books exist. The trace set above tells which name it
        // was.
        ASSERT_TRUE(Read);
        TSaveDocAsEbook_Options O;
        O.Title = u"Peer book";
        O.Author = u"A. Writer";
        O.Date = u"2012-07";
        Books.push_back(Folder.File(Name + ".epub"));
        std::string Error;
        ASSERT_TRUE(SaveDocAsEbook(*Doc, Books.back(), O, &Error)) << Error;
    }
    // The result has an entry only for books with errors, so an empty map passes. ADD_FAILURE does
    // not stop the loop, and each bad book is reported with its own messages.
    for (const auto& [Book, Messages] : test::EpubCheckErrors(Books)) ADD_FAILURE() << Book << "\n" << Messages;
}

std::string EpLongText() {
    std::string Body;
    // Each of the 1400 paragraphs has 380 letters plus " z", 382 characters, which makes 534,800
    // in all. There is no heading among them, so nothing but the size can cause a split. The 380
    // letters also form one unbroken word.
    for (int I = 0; I < 1400; ++I) Body += "\\pard " + std::string(380, 'y') + " z\\par";
    return Body;
}

// Holds the RTF bodies by book name, without the header that EpRtf adds. In the lists, \ls picks
// an entry of the override table, which leads to the list with that \listid, and \ilvl picks the
// level, counted from 0. In the tables, \clvmgf starts a vertical merge and \clvmrg continues it,
// while rows with different \cellx positions give the uneven columns. A list body has to bring its
// own list tables, as the shared header has none.
const std::map<std::string, std::string>& EpBodies() {
    static const std::map<std::string, std::string> Bodies = {
        {"NoHeadings", std::string("\\pard Plain text.\\par\\pard {\\b Bold} and {\\i italic}.\\par")},
        {"NestedHeadings", std::string("\\pard\\s1 One\\par\\pard Text\\par\\pard\\s2 One.One\\par\\pard\\s3 Deep\\par"
                                                     "\\pard More\\par\\pard\\s1 Two\\par\\pard End\\par")},
        {"SizeSplitting", EpLongText()},
        {"Notes", std::string("\\pard A{\\super\\chftn{\\footnote\\pard{\\super\\chftn} Foot.}} B"
                                            "{\\super\\chftn{\\footnote\\ftnalt\\pard{\\super\\chftn} End.}}\\par")},
        {"Cover", std::string("\\pard{\\pict\\pngblip\\picw4\\pich4\\picwgoal4000\\pichgoal5000 ") + EpPng +
                                    "}\\par\\pard Text after the cover.\\par\\pard{\\pict\\pngblip\\picw4\\pich4 " + EpPng +
                                    "} inline\\par"},
        // The first large picture stands among words further down: it is the cover
        // the dialog offers, and the book gets it.
        {"CoverInsideTheText", std::string("\\pard Opening words.\\par\\pard Second paragraph.\\par\\pard Before ") +
                                   "{\\pict\\pngblip\\picw4\\pich4\\picwgoal4000\\pichgoal5000 " + EpPng +
                                   "} after.\\par\\pard Closing words.\\par"},
        {"Tables", std::string("\\pard\\trowd\\cellx2000\\cellx4000\\pard\\intbl A\\cell B\\cell\\row"
                                             "\\trowd\\cellx3000\\pard\\intbl C\\cell\\row"
                                             "\\trowd\\clvmgf\\cellx2000\\cellx4000\\pard\\intbl M\\cell N\\cell\\row"
                                             "\\trowd\\clvmrg\\cellx2000\\cellx4000\\pard\\intbl \\cell O\\cell\\row\\pard After\\par")},
        {"Lists", std::string("{\\*\\listtable{\\list\\listtemplateid1{\\listlevel\\levelnfc0\\levelstartat1"
                                            "{\\leveltext\\'02\\'00.;}{\\levelnumbers\\'01;}\\fi-360\\li720}\\listid1}}"
                                            "{\\*\\listoverridetable{\\listoverride\\listid1\\ls1}}"
                                            "\\pard\\ls1\\fi-360\\li720 First\\par\\pard\\ls1\\fi-360\\li720 Second\\par")},
        {"NestedBulletsAndNumbers",
         std::string("{\\*\\listtable{\\list\\listtemplateid1{\\listlevel\\levelnfc0\\levelstartat1"
                     "{\\leveltext\\'02\\'00.;}{\\levelnumbers\\'01;}\\fi-360\\li720}\\listid1}"
                     "{\\list\\listtemplateid2{\\listlevel\\levelnfc23\\levelstartat1{\\leveltext\\'01\\'b7;}{\\levelnumbers;}"
                     "\\f2\\fi-360\\li720}{\\listlevel\\levelnfc23\\levelstartat1{\\leveltext\\'01\\'a7;}{\\levelnumbers;}"
                     "\\f2\\fi-360\\li1440}{\\listlevel\\levelnfc23\\levelstartat1{\\leveltext\\'01\\'b7;}{\\levelnumbers;}"
                     "\\f2\\fi-360\\li2160}\\listid2}}"
                     "{\\*\\listoverridetable{\\listoverride\\listid1\\ls1}{\\listoverride\\listid2\\ls2}}"
                     "\\pard\\ls1\\fi-360\\li720 One\\par\\pard\\ls1\\fi-360\\li720 Two\\par"
                     "\\pard\\ls2\\fi-360\\li720 A\\par\\pard\\ls2\\ilvl1\\fi-360\\li1440 B\\par"
                     "\\pard\\ls2\\ilvl2\\fi-360\\li2160 C\\par\\pard\\ls2\\fi-360\\li720 D\\par"
                     "\\pard\\trowd\\cellx3000\\pard\\intbl\\ls2\\fi-360\\li720 In a cell\\cell\\row"
                     "\\pard\\ls1\\fi-360\\li720 Three\\par")},
        {"EmbeddedFonts", std::string("\\pard\\f1 Sans text. {\\b Bold} {\\i italic}\\par\\pard\\f0 Serif text.\\par")},
        {"SmallCapsAndSymbols", std::string("\\pard {\\scaps Small Caps} and {\\f2 abc} and \\'b7 x\\par")},
        {"Links", std::string("{\\*\\bkmkstart target}Target{\\*\\bkmkend target}\\par"
                                            "\\pard {\\field{\\*\\fldinst HYPERLINK \"http://example.com\"}{\\fldrslt web}} "
                                            "{\\field{\\*\\fldinst HYPERLINK \"www.example.com\"}{\\fldrslt www}} "
                                            "{\\field{\\*\\fldinst HYPERLINK \"a@example.com\"}{\\fldrslt mail}} "
                                            "{\\field{\\*\\fldinst HYPERLINK \"ftp://example.com\"}{\\fldrslt ftp}} "
                                            "{\\field{\\*\\fldinst HYPERLINK \\\\l \"target\"}{\\fldrslt inside}} "
                                            "{\\field{\\*\\fldinst PAGEREF target \\\\h}{\\fldrslt 1}}\\par")}};
    // The map is static: it is built at the first call and lives until the program ends, so the
    // returned reference stays valid.
    return Bodies;
}


// "ManualLists" shares the body of "NestedBulletsAndNumbers"; the two books differ only by the
// EbookForceManualLists option that the test sets. For any other name the body is taken directly,
// and at() throws when there is none.
std::string EpBody(const std::string& Name) {
    // The same lists, all written as text.
    return EpBodies().at(Name == "ManualLists" ? std::string("NestedBulletsAndNumbers") : Name);
}

} // namespace QV_FILE_NS
} // namespace qv
