// A DOCX package read from memory into a headless document: it never crashes, and
// every paragraph it leaves behind holds a whole, valid content stream.
//
// An input that starts like a ZIP archive is opened as it is. Any other input is
// taken as the text of the package's parts, separated by zero bytes (document,
// styles, numbering, footnotes, endnotes, the document's relationships, a header,
// settings), and stored into a package with correct checksums first, so that
// mutations reach the XML readers instead of stopping at the archive's CRCs.
#include "fuzz/FuzzDocSupport.h"
#include "foundation/Zip.h"

#include <string>
#include <utility>
#include <vector>

namespace {

void FuzzDocxPut(std::string& S, uint32_t V, int Bytes) {
    for (int I = 0; I < Bytes; ++I) S += char((V >> (8 * I)) & 0xFF);
}

std::string FuzzDocxStoredZip(const std::vector<std::pair<std::string, std::string>>& Members) {
    std::string Out, Central;
    for (const auto& [Name, Data] : Members) {
        const uint32_t Offset = uint32_t(Out.size());
        const uint32_t Crc = qv::Crc32Update(0, Data.data(), Data.size());
        for (int Pass = 0; Pass < 2; ++Pass) {
            std::string& S = Pass == 0 ? Out : Central;
            FuzzDocxPut(S, Pass == 0 ? 0x04034B50 : 0x02014B50, 4);
            if (Pass == 1) FuzzDocxPut(S, 20, 2);
            for (uint32_t V : {20u, 0u, 0u, 0u, 0x21u}) FuzzDocxPut(S, V, 2);
            FuzzDocxPut(S, Crc, 4);
            FuzzDocxPut(S, uint32_t(Data.size()), 4);
            FuzzDocxPut(S, uint32_t(Data.size()), 4);
            FuzzDocxPut(S, uint32_t(Name.size()), 2);
            FuzzDocxPut(S, 0, 2);
            if (Pass == 1) {
                for (int K = 0; K < 3; ++K) FuzzDocxPut(S, 0, 2);
                FuzzDocxPut(S, 0, 4);
                FuzzDocxPut(S, Offset, 4);
            }
            S += Name;
            if (Pass == 0) S += Data;
        }
    }
    const uint32_t CentralAt = uint32_t(Out.size());
    Out += Central;
    FuzzDocxPut(Out, 0x06054B50, 4);
    FuzzDocxPut(Out, 0, 4);
    FuzzDocxPut(Out, uint32_t(Members.size()), 2);
    FuzzDocxPut(Out, uint32_t(Members.size()), 2);
    FuzzDocxPut(Out, uint32_t(Central.size()), 4);
    FuzzDocxPut(Out, CentralAt, 4);
    FuzzDocxPut(Out, 0, 2);
    return Out;
}

std::string FuzzDocxPackage(const uint8_t* Data, size_t Size) {
    static const char* const Names[] = {"word/document.xml", "word/styles.xml",   "word/numbering.xml",
                                        "word/footnotes.xml", "word/endnotes.xml", "word/_rels/document.xml.rels",
                                        "word/header1.xml",   "word/settings.xml"};
    static const char* const Kinds[] = {"document.main", "styles", "numbering", "footnotes", "endnotes", "", "header", "settings"};
    std::string Types = "<Types>";
    std::vector<std::pair<std::string, std::string>> Members(1);
    size_t Start = 0;
    for (size_t Part = 0; Part < 8 && Start <= Size; ++Part) {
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
    return FuzzDocxStoredZip(Members);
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
