// An OpenDocument text package read from memory into a headless document: it
// never crashes, and every paragraph it leaves behind holds a whole, valid
// content stream.
//
// An input that starts like a ZIP archive is opened as it is. Any other input is
// taken as the text of the package's members, separated by zero bytes
// (content.xml, styles.xml, settings.xml, meta.xml, META-INF/manifest.xml) and
// stored with the "mimetype" member into a package with correct checksums first,
// so that mutations reach the XML walk instead of stopping at the archive's CRCs.
#include "fuzz/FuzzDocSupport.h"
#include "fuzz/FuzzZipSupport.h"

#include <string>
#include <utility>
#include <vector>

namespace {

std::string FuzzOdtPackage(const uint8_t* Data, size_t Size) {
    static const char* const Names[] = {"content.xml", "styles.xml", "settings.xml", "meta.xml", "META-INF/manifest.xml"};
    std::vector<std::pair<std::string, std::string>> Members = {{"mimetype", "application/vnd.oasis.opendocument.text"}};
    size_t Start = 0;
    for (size_t Part = 0; Part < 5 && Start <= Size; ++Part) {
        size_t End = Start;
        while (End < Size && Data[End] != 0) ++End;
        Members.push_back({Names[Part], std::string(reinterpret_cast<const char*>(Data) + Start, End - Start)});
        Start = End + 1;
    }
    return qv::FuzzStoredZip(Members);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    if (Size >= 4 && Data[0] == 'P' && Data[1] == 'K' && Data[2] == 3 && Data[3] == 4) {
        qv::OpenFuzzDocument(qv::dfOdt, Data, Size, {});
        return 0;
    }
    const std::string Package = FuzzOdtPackage(Data, Size);
    qv::OpenFuzzDocument(qv::dfOdt, reinterpret_cast<const uint8_t*>(Package.data()), Package.size(), {});
    return 0;
}
