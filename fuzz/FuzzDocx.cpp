// A DOCX package read from memory into a headless document: it never crashes, and
// every paragraph it leaves behind holds a whole, valid content stream.
//
// An input that starts like a ZIP archive is opened as it is. Any other input is
// taken as the text of the package's parts, separated by zero bytes (document,
// styles, numbering, footnotes, endnotes, the document's relationships, a header,
// settings, the font table), and stored into a package with correct checksums
// first, so that mutations reach the XML readers instead of stopping at the
// archive's CRCs.
#include "fuzz/FuzzDocSupport.h"
#include "fuzz/FuzzZipSupport.h"

#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace {

std::string FuzzDocxPackage(const uint8_t* Data, size_t Size) {
    static const char* const Names[] = {"word/document.xml", "word/styles.xml",   "word/numbering.xml",
                                        "word/footnotes.xml", "word/endnotes.xml", "word/_rels/document.xml.rels",
                                        "word/header1.xml",   "word/settings.xml", "word/fontTable.xml"};
    static const char* const Kinds[] = {"document.main", "styles",   "numbering", "footnotes", "endnotes",
                                        "",              "header",   "settings",  "fontTable"};
    std::string Types = "<Types>";
    std::vector<std::pair<std::string, std::string>> Members(1);
    size_t Start = 0;
    for (size_t Part = 0; Part < std::size(Names) && Start <= Size; ++Part) {
        size_t End = Start;
        while (End < Size && Data[End] != 0) ++End;
        Members.push_back({Names[Part], std::string(reinterpret_cast<const char*>(Data) + Start, End - Start)});
        if (*Kinds[Part])
            Types += std::string("<Override PartName=\"/") + Names[Part] +
                     "\" ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml." + Kinds[Part] + "+xml\"/>";
        Start = End + 1;
    }
    Types += "</Types>";
    Members[0] = {"[Content_Types].xml", Types};
    return qv::FuzzStoredZip(Members);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    if (Size >= 4 && Data[0] == 'P' && Data[1] == 'K' && Data[2] == 3 && Data[3] == 4) {
        qv::OpenFuzzDocument(qv::dfDocx, Data, Size, {});
        return 0;
    }
    const std::string Package = FuzzDocxPackage(Data, Size);
    qv::OpenFuzzDocument(qv::dfDocx, reinterpret_cast<const uint8_t*>(Package.data()), Package.size(), {});
    return 0;
}
