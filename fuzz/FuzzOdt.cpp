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
#include "foundation/Zip.h"

#include <string>
#include <utility>
#include <vector>

namespace {

void FuzzOdtPut(std::string& S, uint32_t V, int Bytes) {
    for (int I = 0; I < Bytes; ++I) S += char((V >> (8 * I)) & 0xFF);
}

std::string FuzzOdtStoredZip(const std::vector<std::pair<std::string, std::string>>& Members) {
    std::string Out, Central;
    for (const auto& [Name, Data] : Members) {
        const uint32_t Offset = uint32_t(Out.size());
        const uint32_t Crc = qv::Crc32Update(0, Data.data(), Data.size());
        for (int Pass = 0; Pass < 2; ++Pass) {
            std::string& S = Pass == 0 ? Out : Central;
            FuzzOdtPut(S, Pass == 0 ? 0x04034B50 : 0x02014B50, 4);
            if (Pass == 1) FuzzOdtPut(S, 20, 2);
            for (uint32_t V : {20u, 0u, 0u, 0u, 0x21u}) FuzzOdtPut(S, V, 2);
            FuzzOdtPut(S, Crc, 4);
            FuzzOdtPut(S, uint32_t(Data.size()), 4);
            FuzzOdtPut(S, uint32_t(Data.size()), 4);
            FuzzOdtPut(S, uint32_t(Name.size()), 2);
            FuzzOdtPut(S, 0, 2);
            if (Pass == 1) {
                for (int K = 0; K < 3; ++K) FuzzOdtPut(S, 0, 2);
                FuzzOdtPut(S, 0, 4);
                FuzzOdtPut(S, Offset, 4);
            }
            S += Name;
            if (Pass == 0) S += Data;
        }
    }
    const uint32_t CentralAt = uint32_t(Out.size());
    Out += Central;
    FuzzOdtPut(Out, 0x06054B50, 4);
    FuzzOdtPut(Out, 0, 4);
    FuzzOdtPut(Out, uint32_t(Members.size()), 2);
    FuzzOdtPut(Out, uint32_t(Members.size()), 2);
    FuzzOdtPut(Out, uint32_t(Central.size()), 4);
    FuzzOdtPut(Out, CentralAt, 4);
    FuzzOdtPut(Out, 0, 2);
    return Out;
}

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
    return FuzzOdtStoredZip(Members);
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
